#pragma once
// The measuring pass a CSV file of very wide records takes before it is read: its records counted
// and the bytes each column's texts take in the grid, as the reading stores them (the store takes
// each column's room once).
#include "platform/framework/GridKernels.h"

#include <cstddef>
#include <string_view>
#include <vector>

struct TCsvMeasured {
    int records = 0;          // counted up to `most` past the `skip` first
    std::vector<size_t> bytes; // of each column, the records past the `skip` first
};

// The pass over `text` (UTF-8 where `utf8`, else the code page's; line breaks marked with tildes
// where `tildeLineBreaks`): one scan of the text on the kernels' way `path`, or with `byRecords`
// each record split as the reading splits it and its fields measured one by one (the way the scan
// is held against). `most`: the records measured at most (0: all). `window`: the bytes the scan
// reads through a room of its own at a time, as it reads a mapped file (0: in place; at least 128).
TCsvMeasured MeasureCsvColumns(std::string_view text, char delimiter, bool utf8, bool tildeLineBreaks, int skip,
                               int most, TKernelPath path, bool byRecords, size_t window = 0);
