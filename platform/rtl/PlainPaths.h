#pragma once
// The one switch of the fast paths. The large-block store (LargeBlocks.h), the grid's sort keys
// (radix sorts, the number readers that read the store in place), the grids' byte-search and bit
// kernels (GridKernels.h, which also take a narrower vector width when asked), rowsift's splitting
// of a data row (a narrower width when asked, too) and the metafile player's clear of the vector
// registers before each record each have a plain way that gives the same results; with
// QUELM_PLAIN_PATHS=1 in the environment every one of them takes its plain way, so that a fault
// can be chased without them. Read once, at the first call: a program
// keeps its choice while it runs (a block taken one way is given back the same way).
bool PlainPaths();
