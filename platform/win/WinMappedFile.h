#pragma once
// The bytes of a picture: held in memory, or a read-only mapping of the file they were read from,
// so that a large picture is neither copied into memory nor kept there whole while it is played.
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

private:
    TMappedFile(std::uint8_t* data, size_t size, int slot, int fd) : data_(data), size_(size), slot_(slot), fd_(fd) {}
    std::uint8_t* data_;
    size_t size_;
    int slot_;
    int fd_; // (open while the mapping lives: ReadU32 reads through it)
    mutable std::vector<std::uint8_t> window_;
    mutable size_t windowAt_ = 0;
};

// Bytes in memory, or a mapping shared between the pictures made of it.
class TMetafileBytes {
public:
    TMetafileBytes() = default;
    TMetafileBytes(const TMetafileBytes&) = delete;
    TMetafileBytes& operator=(const TMetafileBytes&) = delete;
    const std::uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Holds `bytes` (taken over, without a copy).
    void Own(std::vector<std::uint8_t>&& bytes);
    // Holds the first `size` bytes of `mapping`.
    void Map(std::shared_ptr<TMappedFile> mapping, size_t size);
    // Writes bytes at `offset` (inside the bytes held); false when that could not be done.
    bool Patch(size_t offset, const void* bytes, size_t size);
    // Lets the pages of [from, to) go from memory where the bytes are a mapping (nothing otherwise),
    // as TMappedFile::Release does: returns where the next release starts.
    size_t Release(size_t from, size_t to, bool last = false) const
    {
        return mapping_ ? mapping_->Release(from, to, last) : to;
    }
    // Whether the mapped file was cut short under the picture (false for bytes in memory).
    bool Changed() const { return mapping_ && mapping_->Changed(); }
    bool Mapped() const { return mapping_ != nullptr; }

private:
    std::vector<std::uint8_t> owned_;
    std::shared_ptr<TMappedFile> mapping_;
    const std::uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
