#pragma once
// The one choice of the way the programs' byte kernels run (the grids' scans, the CSV reader's
// pass, rowsift's line and field scans, the metafile player's clear of the vector registers). Each
// kernel has a plain way and the ways of the vector registers, all giving the same results; which
// one runs is chosen once for the program:
//  - PlainPaths() (QUELM_PLAIN_PATHS=1): the plain ways, everywhere;
//  - else QUELM_KERNEL_PATH=plain|sse2|avx2 in the environment narrows the choice (never widens it
//    past what the processor has), so that the 16-byte ways are tested on a machine that has wider
//    ones;
//  - else the widest the processor has.
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define QUELM_KERNELS_WIDE 1
#else
#define QUELM_KERNELS_WIDE 0
#endif

enum class TKernelPath : uint8_t { plain, sse2, avx2 };

// The way the program's kernels take (see above), chosen at the first call.
TKernelPath KernelPath();
// The widest way the processor and the build allow.
TKernelPath WidestKernelPath();
// Whether the way `path` gathers and scatters bits as well (the 32-byte way on a processor that
// has those instructions: nearly every one that has the 32-byte registers).
bool KernelGathersBits(TKernelPath path);
const char* KernelPathName(TKernelPath path);
