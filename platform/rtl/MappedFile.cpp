// Read-only mappings of files, safe against a file cut short under them.
//
// A mapped page past the end of its file raises SIGBUS when touched. Instead of checking the
// file's size before each read (which another program may change just after), a handler of
// SIGBUS puts zero pages in place of the mapping from the faulting page to its end and lets the
// read go on: the reader reads zeros there (which a picture's records' checks refuse or draw as
// nothing, and which a text reader stops at) and the mapping says it changed and from where. A fault outside the mappings goes to the handler that
// was there before, as if this one had never been installed.
#include "platform/rtl/MappedFile.h"

#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/System.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mappings the handler knows: a slot each, read by the handler without a lock.
struct TMappingSlot {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<size_t> length{0};
    std::atomic<bool> cut{false};
    std::atomic<size_t> cutFrom{SIZE_MAX}; // (the first byte read as zero in place of the file's)
    std::atomic<bool> taken{false};
};

// The slot's mapping was cut short from `offset` on (the lowest such place is kept).
void NoteMappingCut(TMappingSlot& slot, size_t offset)
{
    size_t was = slot.cutFrom.load(std::memory_order_relaxed);
    while (offset < was && !slot.cutFrom.compare_exchange_weak(was, offset, std::memory_order_acq_rel))
        ;
    slot.cut.store(true, std::memory_order_release);
}
constexpr int kMappingSlots = 64;
TMappingSlot mappingSlots[kMappingSlots];
std::uintptr_t mappedPageSize = 4096;
struct sigaction busBefore {};

void OnBusFault(int sig, siginfo_t* info, void*)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TMappingSlot& slot : mappingSlots) {
        const std::uintptr_t start = slot.start.load(std::memory_order_acquire);
        const size_t length = slot.length.load(std::memory_order_acquire);
        if (start == 0 || at < start || at - start >= length)
            continue;
        const std::uintptr_t page = at & ~(mappedPageSize - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), start + length - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            NoteMappingCut(slot, size_t(page > start ? page - start : 0));
            return; // the read is made again, of zeros
        }
        break;
    }
    // Not a fault of a mapping: the handler before takes it (the default one ends the program
    // when the faulting read is made again; a signal sent by a program is sent again).
    ::sigaction(SIGBUS, &busBefore, nullptr);
    if (info->si_code <= 0)
        ::raise(sig);
}

void InstallBusHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            mappedPageSize = std::uintptr_t(page);
        struct sigaction action {};
        action.sa_sigaction = OnBusFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &busBefore);
    });
}

} // namespace

std::unique_ptr<TMappedFile> TMappedFile::Open(const char* fileName, size_t limit)
{
    if (!fileName || !*fileName)
        return nullptr;
    struct stat st {};
    const int fd = OpenToReadWithoutWaiting(FileNameToOs(fileName), st);
    if (fd < 0)
        return nullptr;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || std::uint64_t(st.st_size) > limit) {
        ::close(fd);
        return nullptr;
    }
    InstallBusHandler();
    int slot = 0;
    for (bool expected = false; slot < kMappingSlots; ++slot, expected = false)
        if (mappingSlots[slot].taken.compare_exchange_strong(expected, true))
            break;
    if (slot == kMappingSlots) {
        ::close(fd);
        return nullptr; // as many mappings as the handler follows: this file is read
    }
    const size_t size = size_t(st.st_size);
    // at an address aligned to a release block (a room reserved a block larger, the file mapped
    // over it at the block's boundary and the rest given back), so that the blocks let go are the
    // system's large pages
    void* data = MAP_FAILED;
    if (size >= kReleaseBlock) {
        void* room = ::mmap(nullptr, size + kReleaseBlock, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room != MAP_FAILED) {
            const auto start = reinterpret_cast<std::uintptr_t>(room);
            const std::uintptr_t aligned = (start + kReleaseBlock - 1) & ~std::uintptr_t(kReleaseBlock - 1);
            data = ::mmap(reinterpret_cast<void*>(aligned), size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
            if (data == MAP_FAILED) {
                ::munmap(room, size + kReleaseBlock);
            } else {
                if (aligned > start)
                    ::munmap(room, aligned - start);
                const std::uintptr_t end = (aligned + size + mappedPageSize - 1) & ~(mappedPageSize - 1);
                if (start + size + kReleaseBlock > end)
                    ::munmap(reinterpret_cast<void*>(end), start + size + kReleaseBlock - end);
            }
        }
    }
    if (data == MAP_FAILED)
        data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        mappingSlots[slot].taken.store(false);
        return nullptr;
    }
    TMappingSlot& s = mappingSlots[slot];
    s.cut.store(false);
    s.cutFrom.store(SIZE_MAX);
    s.length.store(size, std::memory_order_release);
    s.start.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
    return std::unique_ptr<TMappedFile>(new TMappedFile(static_cast<std::uint8_t*>(data), size, slot, fd));
}

TMappedFile::~TMappedFile()
{
    TMappingSlot& s = mappingSlots[slot_];
    s.start.store(0, std::memory_order_release);
    s.length.store(0, std::memory_order_release);
    ::munmap(data_, size_);
    ::close(fd_);
    s.taken.store(false, std::memory_order_release);
}

std::uint32_t TMappedFile::ReadU32(size_t offset) const
{
    constexpr size_t kWindow = size_t(64) << 10;
    if (offset >= size_ || size_ - offset < 4)
        return 0;
    if (offset < windowAt_ || offset - windowAt_ + 4 > window_.size()) {
        window_.resize(kWindow);
        size_t got = 0;
        while (got < kWindow) {
            const ssize_t n = ::pread(fd_, window_.data() + got, kWindow - got, off_t(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        window_.resize(got);
        windowAt_ = offset;
        if (got < 4) {
            // (the file ends before the mapping does: cut short)
            NoteMappingCut(mappingSlots[slot_], offset + got);
            return 0;
        }
    }
    const std::uint8_t* at = window_.data() + (offset - windowAt_);
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

bool TMappedFile::Patch(size_t offset, const void* bytes, size_t size)
{
    if (offset > size_ || size > size_ - offset || offset + size > mappedPageSize)
        return false;
    if (::mprotect(data_, std::min<size_t>(mappedPageSize, size_), PROT_READ | PROT_WRITE) != 0)
        return false;
    std::memcpy(data_ + offset, bytes, size);
    return true;
}

size_t TMappedFile::Release(size_t from, size_t to, bool last) const
{
    // up to a block's boundary in the address space (the mapping may start anywhere in a block),
    // or to the last page of the walk where it ended
    const auto page = [&](size_t offset) { return (offset + mappedPageSize - 1) & ~(mappedPageSize - 1); };
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data_);
    to = std::min(to, size_);
    const size_t begin = std::max(page(from), mappedPageSize);
    const std::uintptr_t blockEnd = (start + to) & ~std::uintptr_t(kReleaseBlock - 1);
    const size_t end = last ? page(to) : blockEnd > start ? size_t(blockEnd - start) : 0;
    if (to <= begin || begin >= end)
        return from;
    ::madvise(data_ + begin, end - begin, MADV_DONTNEED);
    return end;
}

bool TMappedFile::Changed() const
{
    return mappingSlots[slot_].cut.load(std::memory_order_acquire);
}

bool TMappedFile::ReadAt(size_t offset, void* to, size_t n) const
{
    if (offset > size_ || n > size_ - offset)
        return false;
    auto* into = static_cast<std::uint8_t*>(to);
    size_t got = 0;
    while (got < n) {
        const ssize_t read = ::pread(fd_, into + got, n - got, off_t(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0) {
            NoteMappingCut(mappingSlots[slot_], offset + got);
            return false;
        }
        got += size_t(read);
    }
    return true;
}

size_t TMappedFile::IntactBytes() const
{
    const TMappingSlot& slot = mappingSlots[slot_];
    if (!slot.cut.load(std::memory_order_acquire))
        return size_;
    // (the file's end asked for again only where the cut moved: the file may have become shorter
    // since without a read noticing, but the bytes there are then not read yet either)
    const size_t from = slot.cutFrom.load(std::memory_order_acquire);
    if (from != intactFor_) {
        intactFor_ = from;
        intact_ = std::min(size_, from);
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_size >= 0)
            intact_ = std::min<std::uint64_t>(intact_, std::uint64_t(st.st_size));
    }
    return intact_;
}
