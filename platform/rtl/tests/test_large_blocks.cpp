#include "platform/rtl/LargeBlocks.h"
#include "platform/rtl/PlainPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <sys/mman.h>

// Blocks on both sides of two megabytes, and around whole large pages
// (just short of them, where the last page is taken whole, and just past them): every entry
// written reads back, through growth from small to large and a copy, and each block is given back.
TEST(LargeBlocks, HoldEveryEntryOnBothSidesOfTwoMegabytes)
{
    constexpr size_t kLarge = kLargeBlockSize;
    for (const size_t bytes : {size_t(4096), kLarge - 8, kLarge, 2 * kLarge - 8, 2 * kLarge + 8, 3 * kLarge + kLarge / 2}) {
        const size_t n = bytes / sizeof(uint64_t);
        TLargeBlockVector<uint64_t> grown;
        for (size_t i = 0; i < n; ++i)
            grown.push_back(i * 2654435761u);
        TLargeBlockVector<uint64_t> sized(n, 0);
        for (size_t i = 0; i < n; ++i)
            sized[i] = grown[i] ^ 1;
        const TLargeBlockVector<uint64_t> copy = sized;
        bool same = copy.size() == n;
        for (size_t i = 0; i < n && same; ++i)
            same = copy[i] == ((i * 2654435761u) ^ 1) && grown[i] == i * 2654435761u;
        EXPECT_TRUE(same) << bytes;
        // a large block starts at a large page, unless every block comes from the heap
        if (bytes >= kLarge && !PlainPaths())
            EXPECT_EQ(uintptr_t(sized.data()) % kLarge, 0u) << bytes;
    }
}

// The pages made ready ahead of a block are given back only for that block and within its room:
// a block taken at the address of one freed before it (the heap gives it back at once) and with
// less room is a block of its own, and the bytes past its room belong to someone else.
TEST(LargeBlocks, PagesGivenBackAreTheBlocksOwnWhereABlockTakesTheAddressOfAnother)
{
    constexpr size_t kPage = 4096;
    // one mapping: the first page the "new" block, the rest its neighbours' bytes
    auto* const map = static_cast<unsigned char*>(
        mmap(nullptr, 8 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    auto neighboursKept = [&] {
        return std::all_of(map + kPage, map + 8 * kPage, [](unsigned char b) { return b == 0xA5; });
    };
    struct Case {
        const char* name;
        size_t oldRoom, newRoom;
    } const cases[] = {
        {"less room at the same address", 8 * kPage, kPage},
        {"the same address and room, used further", 8 * kPage, 8 * kPage},
    };
    for (const Case& c : cases) {
        std::memset(map, 0xA5, 8 * kPage);
        TPagesAhead ahead;
        ahead.Cover(map, 1, c.oldRoom); // (the old block, ready ahead of its first byte)
        if (c.newRoom != c.oldRoom) {
            ahead.GiveBack(map, kPage / 2, c.newRoom);
            EXPECT_TRUE(neighboursKept()) << c.name;
            ahead.Cover(map, 10, c.newRoom);
            ahead.GiveBack(map, 10, c.newRoom);
            EXPECT_TRUE(neighboursKept()) << c.name;
        } else {
            // (the block's own pages past what it holds are given back: zeros; on the plain
            // paths nothing is given back)
            ahead.GiveBack(map, kPage, c.newRoom);
            const unsigned char past = PlainPaths() ? 0xA5 : 0;
            EXPECT_EQ(map[kPage - 1], 0xA5) << c.name;
            EXPECT_EQ(map[kPage], past) << c.name;
            EXPECT_EQ(map[8 * kPage - 1], past) << c.name;
        }
    }
    munmap(map, 8 * kPage);
}

// A block filled a few kilobytes at a time (steps that end anywhere within a page) has every page
// up to what it holds made ready before it is written: the system's own count of the pages
// present, read without touching them, finds none missing at any step (on the plain paths, none
// present at all: no page is made ready).
TEST(LargeBlocks, EveryPageIsMadeReadyAheadOfABlockFilledInSteps)
{
    constexpr size_t kPage = 4096, kPages = 96;
    auto* const map =
        static_cast<unsigned char*>(mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    // the first page below `used` bytes that is not present (SIZE_MAX: none), and how many are
    const auto present = [&](size_t used, size_t& count) {
        std::vector<unsigned char> pages(kPages);
        EXPECT_EQ(mincore(map, kPages * kPage, pages.data()), 0);
        count = size_t(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; }));
        for (size_t page = 0; page < (used + kPage - 1) / kPage; ++page)
            if (!(pages[page] & 1))
                return page;
        return SIZE_MAX;
    };
    const size_t room = (kPages - 1) * kPage; // (the last page is the probe's below)
    if (!PlainPaths()) {
#ifdef MADV_POPULATE_WRITE
        const bool refused = madvise(map + room, kPage, MADV_POPULATE_WRITE) != 0;
#else
        const bool refused = true;
#endif
        if (refused) {
            munmap(map, kPages * kPage);
            GTEST_SKIP() << "the system makes no page ready on request";
        }
    }
    for (const size_t step : {size_t(1000), size_t(5000), size_t(4096), size_t(12345)}) {
        madvise(map, kPages * kPage, MADV_DONTNEED);
        TPagesAhead ahead;
        for (size_t used = step; used <= room; used += step) {
            ahead.Cover(map, used, room);
            size_t count = 0;
            const size_t missing = present(used, count);
            if (PlainPaths()) {
                ASSERT_EQ(count, 0u) << "steps of " << step << ", " << used << " bytes";
            } else {
                ASSERT_EQ(missing, SIZE_MAX) << "steps of " << step << ": page " << missing << " of " << used << " bytes";
            }
        }
    }
    munmap(map, kPages * kPage);
}
