#pragma once
// The vector of the grids' large tables (the rows of the cell store, the grid's row lists and sort
// keys): its room, once large, lies in blocks of its own in large pages (LargeBlocks.h). Apart from
// the store's header, so that a header naming these vectors does not bring in the store.
#include "platform/rtl/LargeBlocks.h"

template <typename T>
using TGridsVector = TLargeBlockVector<T>;
