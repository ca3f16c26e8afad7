// The bytes of a picture, in memory or mapped from its file.
#include "platform/win/WinMappedFile.h"

#include <algorithm>
#include <cstring>

void TMetafileBytes::Own(std::vector<std::uint8_t>&& bytes)
{
    mapping_.reset();
    owned_ = std::move(bytes);
    // Taken after the move, because data_ must point into the buffer owned_ now holds.
    data_ = owned_.data();
    size_ = owned_.size();
}

void TMetafileBytes::Map(std::shared_ptr<TMappedFile> mapping, size_t size)
{
    // Clearing alone would keep the vector's capacity, so the shrink asks for that memory back.
    owned_.clear();
    owned_.shrink_to_fit();
    mapping_ = std::move(mapping);
    data_ = mapping_ ? mapping_->Data() : nullptr;
    size_ = mapping_ ? std::min(size, mapping_->Size()) : 0;
}

bool TMetafileBytes::Patch(size_t offset, const void* bytes, size_t size)
{
    // Subtracting avoids the overflow that offset + size could have: with 100 bytes held, offset
    // 98 and size 4, 4 > 2 refuses the write.
    if (offset > size_ || size > size_ - offset)
        return false;
    if (mapping_)
        return mapping_->Patch(offset, bytes, size);
    std::memcpy(owned_.data() + offset, bytes, size);
    return true;
}
