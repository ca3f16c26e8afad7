// Read-only mappings of picture files, safe against a file cut short under them.
//
// A mapped page past the end of its file raises SIGBUS when touched. Instead of checking the
// file's size before each read (which another program may change just after), a handler of
// SIGBUS puts zero pages in place of the mapping from the faulting page to its end and lets the
// read go on: the picture reads zeros there (which its records' checks refuse or draw as
// nothing) and the mapping says it changed. A fault outside the mappings goes to the handler that
// was there before, as if this one had never been installed.
#include "platform/win/WinMappedFile.h"

#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/System.h"

#include <algorithm>
#include <atomic>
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
    std::atomic<bool> taken{false};
};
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
            slot.cut.store(true, std::memory_order_release);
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
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) {
        mappingSlots[slot].taken.store(false);
        return nullptr;
    }
    TMappingSlot& s = mappingSlots[slot];
    s.cut.store(false);
    s.length.store(size, std::memory_order_release);
    s.start.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
    return std::unique_ptr<TMappedFile>(new TMappedFile(static_cast<std::uint8_t*>(data), size, slot));
}

TMappedFile::~TMappedFile()
{
    TMappingSlot& s = mappingSlots[slot_];
    s.start.store(0, std::memory_order_release);
    s.length.store(0, std::memory_order_release);
    ::munmap(data_, size_);
    s.taken.store(false, std::memory_order_release);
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

void TMappedFile::Release(size_t from, size_t to) const
{
    from = std::max<size_t>((from + mappedPageSize - 1) & ~(mappedPageSize - 1), mappedPageSize);
    to = std::min(to, size_) & ~(mappedPageSize - 1);
    if (from < to)
        ::madvise(data_ + from, to - from, MADV_DONTNEED);
}

bool TMappedFile::Changed() const
{
    return mappingSlots[slot_].cut.load(std::memory_order_acquire);
}

void TMetafileBytes::Own(std::vector<std::uint8_t>&& bytes)
{
    mapping_.reset();
    owned_ = std::move(bytes);
    data_ = owned_.data();
    size_ = owned_.size();
}

void TMetafileBytes::Map(std::shared_ptr<TMappedFile> mapping, size_t size)
{
    owned_.clear();
    owned_.shrink_to_fit();
    mapping_ = std::move(mapping);
    data_ = mapping_ ? mapping_->Data() : nullptr;
    size_ = mapping_ ? std::min(size, mapping_->Size()) : 0;
}

bool TMetafileBytes::Patch(size_t offset, const void* bytes, size_t size)
{
    if (offset > size_ || size > size_ - offset)
        return false;
    if (mapping_)
        return mapping_->Patch(offset, bytes, size);
    std::memcpy(owned_.data() + offset, bytes, size);
    return true;
}
