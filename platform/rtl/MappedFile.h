#pragma once
// The one way a file is mapped to be read: a read-only mapping that another program cannot turn
// into a fault of this one by cutting the file short under it. Every reader that maps a file (the
// metafiles, the grid's CSV files) maps it through this.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A regular file mapped read-only (private to this process) for as long as the object lives.
// Another program that cuts the file short while it is mapped does not end this one: the part
// past the new end reads as zero bytes from then on, and Changed() tells it.
class TMappedFile {
public:
    // The mapping of the whole of `fileName`; null when it is not a regular file, is empty, is
    // larger than `limit` bytes or cannot be mapped (the caller then reads it as before).
    static std::unique_ptr<TMappedFile> Open(const char* fileName, size_t limit);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    const std::uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // Writes `size` bytes at `offset`: the page that holds them becomes this process's own copy
    // (the file is not changed) and is never let go. False when the page cannot be made writable.
    bool Patch(size_t offset, const void* bytes, size_t size);
    // Lets the whole blocks of kReleaseBlock bytes (of the address space) within [from, to) go
    // from memory: they are read again from the file (from the system's cache) when next touched.
    // The first page (the header, perhaps patched) is kept. Returns where the next release starts:
    // the end of the last block let go, or `from` when none was (the bytes of a block begun are
    // let go with the next release that reaches its end); `last`: the whole pages up to `to` go
    // too, the walk having ended there.
    size_t Release(size_t from, size_t to, bool last = false) const;
    // The little-endian word at `offset` as the file holds it, read from the file through a window
    // of its bytes instead of from the mapping: a walk over the records' first bytes that reads
    // them so maps none of the file's pages into this process, each of which cost far more than
    // its bytes' copy (0 past the file's end; a file cut short reads 0 past its new end, as the
    // mapping does, and says it changed).
    std::uint32_t ReadU32(size_t offset) const;
    // (a large page's worth: the system maps the cached pages of a file in such blocks where they
    // are aligned, and lets a whole one go without first breaking its mapping into small pages)
    static constexpr size_t kReleaseBlock = size_t(2) << 20;
    // Whether the file became shorter than the mapping while it was mapped.
    bool Changed() const;
    // Reads the `n` bytes at `offset` as the file holds them now into `to`, without touching the
    // mapping; false where the file no longer holds them all (it was cut short: Changed() then
    // says so) or cannot be read.
    bool ReadAt(size_t offset, void* to, size_t n) const;
    // The bytes from the start of the mapping that still hold the file's own: all of them unless
    // the file was cut short, else those before the first that reads zero in place of the file's
    // and before the file's present end.
    size_t IntactBytes() const;

private:
    TMappedFile(std::uint8_t* data, size_t size, int slot, int fd) : data_(data), size_(size), slot_(slot), fd_(fd) {}
    std::uint8_t* data_;
    size_t size_;
    int slot_;
    int fd_; // (open while the mapping lives: ReadU32 reads through it)
    mutable std::vector<std::uint8_t> window_;
    mutable size_t windowAt_ = 0;
    mutable size_t intactFor_ = SIZE_MAX, intact_ = 0; // (IntactBytes for the cut known last)
};
