// Fixed random sequences of the string grid's structure operations, checked after each
// operation by the same rules the fuzz target applies.
#include "components/grid/fuzz/stringgrid_ops.h"

#include <gtest/gtest.h>
#include <random>

TEST(PlusGridSequences, RandomOperationSequencesKeepTheInvariants)
{
    std::mt19937 random(20261210);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> bytes(size_t(40 + random() % 200));
        for (auto& b : bytes)
            b = uint8_t(random());
        stringgrid_ops::Run(bytes.data(), bytes.size());
    }
    SUCCEED();
}

// Sequences the fuzzer found, each a fault once fixed.
TEST(PlusGridSequences, FoundSequencesKeepTheInvariants)
{
    const std::vector<std::vector<uint8_t>> found = {
        // rows hidden, a filter on, a range merged over shown rows, the filter off: the rows
        // coming back between the range's rows left its lower cells without their base
        {0x03, 0x08, 0x04, 0x00, 0x00, 0x02, 0x02, 0xfb, 0x00, 0x00, 0xfe, 0xf3, 0x06, 0x01, 0x00, 0x00,
         0x00, 0x47, 0x30, 0x00, 0x1d, 0x02, 0xfb, 0x00, 0x00, 0x00, 0x30},
    };
    for (const auto& bytes : found)
        stringgrid_ops::Run(bytes.data(), bytes.size());
    SUCCEED();
}
