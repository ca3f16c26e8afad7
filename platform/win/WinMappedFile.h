#pragma once
// The bytes of a picture: held in memory, or a read-only mapping of the file they were read from,
// so that a large picture is neither copied into memory nor kept there whole while it is played.
#include "platform/rtl/MappedFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
