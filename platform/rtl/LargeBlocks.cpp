#include "platform/rtl/LargeBlocks.h"

#include "platform/rtl/PlainPaths.h"

#include <algorithm>
#include <sys/mman.h>

namespace {

constexpr size_t kLargeBlockPage = 4096;

// The bytes mapped for a block of `bytes`: whole pages, or the whole of its last large page
// where that adds an eighth at most.
size_t LargeBlockMapped(size_t bytes)
{
    size_t mapped = (bytes + kLargeBlockPage - 1) & ~(kLargeBlockPage - 1);
    const size_t whole = (bytes + kLargeBlockSize - 1) & ~(kLargeBlockSize - 1);
    if (whole - bytes <= bytes / 8)
        mapped = whole;
    return mapped;
}

bool LargeBlockMaps(size_t bytes) { return bytes >= kLargeBlockSize && !PlainPaths(); }

} // namespace

void* TakeLargeBlock(size_t bytes)
{
    if (!LargeBlockMaps(bytes))
        return ::operator new(bytes);
    // mapped with a large page's room to spare, the part before the first large page's start
    // and the part past the block's last page given back
    const size_t mapped = LargeBlockMapped(bytes);
    void* const raw =
        mmap(nullptr, mapped + kLargeBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = uintptr_t(raw), data = (start + kLargeBlockSize - 1) & ~(kLargeBlockSize - 1);
    if (data > start)
        munmap(raw, data - start);
    if (start + kLargeBlockSize > data)
        munmap(reinterpret_cast<void*>(data + mapped), start + kLargeBlockSize - data);
#ifdef MADV_HUGEPAGE
    // (a last part short of a large page in small pages)
    madvise(reinterpret_cast<void*>(data), mapped & ~(kLargeBlockSize - 1), MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(data);
}

void GiveLargeBlock(void* data, size_t bytes) noexcept
{
    if (!LargeBlockMaps(bytes))
        ::operator delete(data);
    else if (data)
        munmap(data, LargeBlockMapped(bytes));
}

void TPagesAhead::GiveBack(const void* data, size_t used, size_t room)
{
    if (data != readyAt || room != readyRoom) {
        // not the block made ready: it is known nothing of
        readyAt = nullptr;
        readyRoom = ready = 0;
        return;
    }
    if (used >= ready)
        return;
#ifdef MADV_DONTNEED
    const uintptr_t base = uintptr_t(data);
    const uintptr_t from = (base + used + kLargeBlockPage - 1) & ~uintptr_t(kLargeBlockPage - 1);
    const uintptr_t end = (base + std::min(ready, room)) & ~uintptr_t(kLargeBlockPage - 1);
    if (end > from && !PlainPaths())
        madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
#endif
    ready = used;
}

void TPagesAhead::Extend(const void* data, size_t used, size_t room)
{
    // (32 KB: a file of 50 columns read into the grid keeps two blocks a column filling, and at
    // 256 KB the pages made ready ahead of them came to 14 MB, the most of its peak past the plain
    // program's; the calls are still a few hundred a column)
    constexpr size_t kStretch = size_t(32) << 10;
    if (data != readyAt || room != readyRoom) {
        readyAt = data;
        readyRoom = room;
        ready = 0;
    }
    if (used <= ready)
        return;
    const size_t to = std::min(room, used + kStretch);
#ifdef MADV_POPULATE_WRITE
    const uintptr_t base = uintptr_t(data);
    const uintptr_t from = (base + ready + kLargeBlockPage - 1) & ~uintptr_t(kLargeBlockPage - 1);
    const uintptr_t end = (base + to) & ~uintptr_t(kLargeBlockPage - 1);
    if (end > from && !PlainPaths())
        madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE); // (a refusal: faults as before)
    // (ready up to the last whole page made ready: the bytes past it, in a page not yet ready,
    // come with the next stretch rather than by a fault)
    ready = std::max(used, end > base ? size_t(end - base) : size_t(0));
#else
    ready = to;
#endif
}
