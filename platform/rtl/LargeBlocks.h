#pragma once
// Room for large arrays that fill from their start (a grid's columns of texts, sort keys): blocks
// of their own in large pages, and the pages of a block made ready a stretch ahead of what it
// holds. With PlainPaths() every block comes from the heap and no page is made ready or given
// back ahead (the same contents, without the system calls).
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Room of `bytes` for a block: from two megabytes on mapped on its own, starting at a large
// page, and asked for in large pages where the system gives them (filling a fresh block of 4 MB
// in small pages costs a thousand faults, about 10 ms of a core), then given back whole by
// GiveLargeBlock; a smaller block comes from the heap.
void* TakeLargeBlock(size_t bytes);
void GiveLargeBlock(void* data, size_t bytes) noexcept;
// The size from which TakeLargeBlock maps a block of its own (and aligns it to it).
constexpr size_t kLargeBlockSize = size_t(2) << 20;

// The allocator of the blocks TakeLargeBlock gives.
template <typename T>
struct TLargeBlockAllocator {
    using value_type = T;
    TLargeBlockAllocator() = default;
    template <typename U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(TakeLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* data, size_t n) noexcept { GiveLargeBlock(data, n * sizeof(T)); }
    template <typename U>
    bool operator==(const TLargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A vector whose room, once large, lies in blocks of its own (see TakeLargeBlock).
template <typename T>
using TLargeBlockVector = std::vector<T, TLargeBlockAllocator<T>>;

// The pages of a block filled from its start, made ready a stretch ahead of what it holds (one
// call per 32 KB instead of a fault per page, and no more than that stretch taken beyond its
// end). `ready`: how far the block at `readyAt` of `readyRoom` bytes is ready, kept by the
// caller. A block is known by its start and its room together: a block freed and another taken
// at the same address (a column packed again, a vector grown) is a new block, and nothing is ever
// given back past the room of the block at hand.
struct TPagesAhead {
    const void* readyAt = nullptr;
    size_t readyRoom = 0;
    size_t ready = 0;
    void Cover(const void* data, size_t used, size_t room)
    {
        if (used > ready || data != readyAt || room != readyRoom)
            Extend(data, used, room);
    }
    void Extend(const void* data, size_t used, size_t room);
    // The whole pages made ready past `used`, within the block's `room`, given back (they are
    // made ready again as the block grows into them).
    void GiveBack(const void* data, size_t used, size_t room);
};
