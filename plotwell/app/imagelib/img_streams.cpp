/*
 * Opens, reads, writes and closes the library's file and memory handles, manages the growable
 * block images are returned in, and fills rectangles and unpacks packed bits. An open function
 * creates a block, enters it in a process-wide set under a lock, and stamps two marks once its
 * source is ready. A codec wraps the block in an img_stream, which branches on the block's kind
 * and keeps its position in the FILE or in the block itself. Closing reads the position or size
 * first, then closes the stream, then removes and deletes the block, so a handle is dead after its
 * close call.
 */
#include "plotwell/app/imagelib/img_streams.h"
#include "platform/rtl/System.h"
#include "platform/rtl/RegularFiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace {

// Guards the contents of live_blocks(), since handles may be opened, checked and closed on
// different threads.
std::mutex live_lock;
// The set is a function-local static, so it exists from the first call on, even if that call comes
// during static initialisation. Callers hold live_lock while they use the reference.
std::set<const img_stream_block*>& live_blocks()
{
    static std::set<const img_stream_block*> blocks;
    return blocks;
}

// Registers the block before it has a kind or marks, so until open_file or open_memory finishes,
// check() still rejects it.
img_stream_block* new_block()
{
    auto* block = new (std::nothrow) img_stream_block();
    if (!block)
        return nullptr;
    std::lock_guard<std::mutex> lock(live_lock);
    live_blocks().insert(block);
    return block;
}

// The address leaves the set before the memory is freed; the other order would let check() find a
// block that is already gone and read its marks.
void delete_block(img_stream_block* block)
{
    {
        std::lock_guard<std::mutex> lock(live_lock);
        live_blocks().erase(block);
    }
    delete block;
}

void mark(img_stream_block* block, const char* name)
{
    // strncpy writes no terminator when the name has 260 characters or more, so the byte after
    // them is set by hand. Longer names are cut in file_name, but the file was opened by the full
    // name.
    std::strncpy(block->file_name, name ? name : "", 260);
    block->file_name[260] = 0;
    block->first_mark = IMG_STREAM_FIRST_MARK;
    block->second_mark = IMG_STREAM_SECOND_MARK;
}

bool open_file(img_stream_block* block, const char* name, bool writable)
{
    // a picture is read only from a regular file (a FIFO nobody writes would stop the program)
    if (!name || !*name || (!writable && !NotARegularFileReason(name).empty()))
        return false;
    // Writing uses "wb+", which empties an existing file and also allows the output to be read
    // back.
    block->file = std::fopen(FileNameToOs(name).SystemChars(), writable ? "wb+" : "rb");
    if (!block->file)
        return false;
    block->kind = 1;
    block->writable = writable ? 1 : 0;
    block->written_extent = 0;
    mark(block, name);
    return true;
}

img_stream_block* open_handle(const char* name, bool writable)
{
    // Without a thread state the open fails at once and records no error.
    if (!img_get_thread_state())
        return nullptr;
    img_stream_block* block = new_block();
    if (!block) {
        img_set_last_error(IMG_ERR_MEMORY);
        return nullptr;
    }
    // open_file leaves the cause to its caller, which deletes the block, so a failed open leaves
    // no entry in the live set.
    if (!open_file(block, name, writable)) {
        delete_block(block);
        img_set_last_error(IMG_ERR_OPEN);
        return nullptr;
    }
    return block;
}

// The block refers to the caller's memory and does not own it: the memory must outlive the handle,
// and closing does not free it. A null base is accepted only with size 0.
img_stream_block* open_memory(const void* base, std::int64_t size, bool writable)
{
    if (!img_get_thread_state())
        return nullptr;
    if ((!base && size > 0) || size < 0) {
        img_set_last_error(IMG_ERR_ARGUMENT);
        return nullptr;
    }
    img_stream_block* block = new_block();
    if (!block) {
        img_set_last_error(IMG_ERR_MEMORY);
        return nullptr;
    }
    block->kind = 2;
    // The const is dropped because inputs and outputs share one field; for an input, writable
    // stays 0 and write() refuses before touching the memory.
    block->memory_base = static_cast<std::uint8_t*>(const_cast<void*>(base));
    block->memory_size = size;
    block->writable = writable ? 1 : 0;
    mark(block, "");
    return block;
}

} // namespace

img_input img_open_file_input(const char* file_name)
{
    return open_handle(file_name, false);
}

img_output img_open_file_output(const char* file_name)
{
    return open_handle(file_name, true);
}

img_input img_open_memory_input(const void* data, std::int64_t size)
{
    return open_memory(data, size, false);
}

img_output img_open_memory_output(void* base, std::int64_t size)
{
    return open_memory(base, size, true);
}

// Gives the furthest byte reached by writing, not the current position; null and file handles give
// 0.
std::int64_t img_memory_written(img_output handle)
{
    return handle && handle->kind == 2 ? handle->written_extent : 0;
}

int img_seek_input(img_input handle, std::int32_t offset, int origin)
{
    if (!img_get_thread_state())
        return 0;
    if (!handle) {
        img_set_last_error(IMG_ERR_ARGUMENT);
        return 0;
    }
    return img_stream(handle).seek(offset, origin) ? 1 : 0;
}

std::int64_t img_close_input(img_input handle)
{
    if (!img_get_thread_state())
        return 0;
    if (!handle) {
        img_set_last_error(IMG_ERR_ARGUMENT);
        return 0;
    }
    img_stream stream(handle);
    // The position must be taken before close(), which clears the FILE pointer and would make
    // tell() return 0.
    const std::int64_t position = stream.tell();
    stream.close();
    delete_block(handle);
    return position;
}

std::int64_t img_close_output(img_output handle)
{
    if (!img_get_thread_state())
        return 0;
    if (!handle) {
        img_set_last_error(IMG_ERR_ARGUMENT);
        return 0;
    }
    img_stream stream(handle);
    // size() needs the open FILE, so it comes before close().
    const std::int64_t size = stream.size();
    // (the bytes still buffered go out here: where they, or any before them, could not be
    // written, as on a full disk, the output failed)
    const bool closed = stream.close();
    // The block goes even when closing failed, so the caller must not close the handle again after
    // an IMG_ERR_WRITE.
    delete_block(handle);
    if (!closed) {
        img_set_last_error(IMG_ERR_WRITE);
        return 0;
    }
    return size;
}

// The order matters: membership in the live set is tested by address alone, and only then are the
// marks read, because a closed handle points to freed memory.
bool img_stream::check() const
{
    if (!block_)
        return false;
    {
        std::lock_guard<std::mutex> lock(live_lock);
        if (!live_blocks().count(block_))
            return false;
    }
    if (block_->first_mark != IMG_STREAM_FIRST_MARK || block_->second_mark != IMG_STREAM_SECOND_MARK)
        return false;
    if (block_->kind == 1)
        return block_->file != nullptr;
    return block_->kind == 2;
}

// May return fewer bytes than asked for at the end of the data, and returns 0 for a count of zero
// or less. read_exactly turns a short count into failure.
std::int64_t img_stream::read(void* buffer, std::int64_t count)
{
    if (!block_ || count <= 0)
        return 0;
    if (block_->kind == 1) {
        if (!block_->file)
            return 0;
        return std::int64_t(std::fread(buffer, 1, std::size_t(count), block_->file));
    }
    if (block_->kind != 2)
        return 0;
    // A memory output can be read back only as far as it was written. With 30 bytes written and
    // the position at 20, a read of 50 returns 10.
    const std::int64_t end = block_->writable ? block_->written_extent : block_->memory_size;
    if (block_->position >= end)
        return 0;
    const std::int64_t n = std::min(count, end - block_->position);
    std::memcpy(buffer, block_->memory_base + block_->position, std::size_t(n));
    block_->position += n;
    return n;
}

// Assembles the value from single bytes, so the result does not depend on the machine's byte
// order: 0x34, 0x12 gives 0x1234. On a short read the value is left unchanged.
bool img_stream::read2(std::uint16_t& value)
{
    std::uint8_t b[2];
    if (!read_exactly(b, 2))
        return false;
    value = std::uint16_t(b[0] | b[1] << 8);
    return true;
}

bool img_stream::read4(std::uint32_t& value)
{
    std::uint8_t b[4];
    if (!read_exactly(b, 4))
        return false;
    // Each byte is widened to unsigned before shifting; as a plain int, a byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
            std::uint32_t(b[3]) << 24;
    return true;
}

bool img_stream::read2_be(std::uint16_t& value)
{
    std::uint8_t b[2];
    if (!read_exactly(b, 2))
        return false;
    value = std::uint16_t(b[0] << 8 | b[1]);
    return true;
}

bool img_stream::read4_be(std::uint32_t& value)
{
    std::uint8_t b[4];
    if (!read_exactly(b, 4))
        return false;
    value = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
            std::uint32_t(b[3]);
    return true;
}

// Reads instead of seeking, because a file seek past the end can succeed, while a read there comes
// up short and reports the missing data. 10000 bytes go as 4096, 4096 and 1808. A negative count
// returns false.
bool img_stream::skip(std::int64_t count)
{
    std::uint8_t buffer[4096];
    while (count > 0) {
        const std::int64_t n = std::min<std::int64_t>(count, sizeof buffer);
        if (!read_exactly(buffer, n))
            return false;
        count -= n;
    }
    return count == 0;
}

// In memory the target must lie in 0..memory_size, the end included, and a refused seek leaves the
// position alone. write() relies on this range when it computes the room left.
bool img_stream::seek(std::int64_t offset, int origin)
{
    if (!block_)
        return false;
    if (block_->kind == 1)
        return block_->file && fseeko(block_->file, off_t(offset), origin) == 0;
    if (block_->kind != 2)
        return false;
    std::int64_t base = 0;
    if (origin == SEEK_CUR)
        base = block_->position;
    else if (origin == SEEK_END)
        base = block_->writable ? block_->written_extent : block_->memory_size;
    // For an output SEEK_END counts from the written extent, so a positive offset may move beyond
    // it: with 30 of 100 bytes written, offset 20 gives position 50.
    const std::int64_t target = base + offset;
    if (target < 0 || target > block_->memory_size)
        return false;
    block_->position = target;
    return true;
}

std::int64_t img_stream::tell() const
{
    if (!block_)
        return 0;
    if (block_->kind == 1)
        return block_->file ? std::int64_t(ftello(block_->file)) : 0;
    return block_->position;
}

// For a file the end is found by seeking there and back, so the caller's position is kept.
std::int64_t img_stream::size()
{
    if (!block_)
        return 0;
    if (block_->kind == 2)
        return block_->writable ? block_->written_extent : block_->memory_size;
    if (block_->kind != 1 || !block_->file)
        return 0;
    if (block_->writable)
        std::fflush(block_->file);
    const off_t here = ftello(block_->file);
    if (fseeko(block_->file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(block_->file);
    fseeko(block_->file, here, SEEK_SET);
    return std::int64_t(end);
}

// A memory write is all or nothing: if the bytes do not fit, none are copied and the position
// stays. A file write may have stored part of the data when it returns false.
bool img_stream::write(const void* buffer, std::int64_t element_size, std::int64_t count)
{
    if (!block_ || !block_->writable || element_size <= 0 || count < 0)
        return false;
    if (count == 0)
        return true;
    if (block_->kind == 1) {
        return block_->file &&
               std::fwrite(buffer, std::size_t(element_size), std::size_t(count), block_->file) ==
                   std::size_t(count);
    }
    if (block_->kind != 2)
        return false;
    const std::int64_t bytes = element_size * count;
    // Compares with the room left instead of adding to the position, so the sum cannot overflow.
    if (bytes > block_->memory_size - block_->position)
        return false;
    std::memcpy(block_->memory_base + block_->position, buffer, std::size_t(bytes));
    block_->position += bytes;
    // The maximum keeps the extent when earlier bytes are rewritten: after 100 bytes, going back
    // to 10 and writing 4 leaves position 14 and extent 100.
    block_->written_extent = std::max(block_->written_extent, block_->position);
    return true;
}

bool img_stream::write2(std::uint16_t value)
{
    const std::uint8_t b[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
    return write_n(b, 2);
}

bool img_stream::write4(std::uint32_t value)
{
    const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                               std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    return write_n(b, 4);
}

bool img_stream::write2_be(std::uint16_t value)
{
    const std::uint8_t b[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
    return write_n(b, 2);
}

bool img_stream::write4_be(std::uint32_t value)
{
    const std::uint8_t b[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                               std::uint8_t(value >> 8), std::uint8_t(value)};
    return write_n(b, 4);
}

// Closes the FILE but leaves the block to delete_block. A second call on a file returns false
// because the pointer is cleared; a memory block has nothing to close and returns true.
bool img_stream::close()
{
    if (!block_)
        return false;
    if (block_->kind == 1) {
        if (!block_->file)
            return false;
        // (a file written: every write reached the file, the last buffered ones included)
        const bool written = !block_->writable || (std::fflush(block_->file) == 0 && !std::ferror(block_->file));
        // fclose stands first in the condition so that the file is closed even when flushing
        // failed.
        const bool ok = std::fclose(block_->file) == 0 && written;
        block_->file = nullptr;
        return ok;
    }
    return block_->kind == 2;
}

// Drops the old block first, so after a refused or failed request the buffer is empty. The new
// bytes are zero, and a request for 0 bytes still gets one, so a null pointer always means
// failure.
bool img_global_buffer::allocate(std::int64_t bytes)
{
    free();
    if (bytes < 0 || bytes > max_bytes)
        return false;
    data_ = static_cast<std::uint8_t*>(std::calloc(std::size_t(bytes ? bytes : 1), 1));
    return data_ != nullptr;
}

// Keeps the contents but does not clear the added bytes. On failure the old block remains valid;
// on success it may have moved, so pointers taken from data() earlier must be fetched again.
bool img_global_buffer::grow(std::int64_t bytes)
{
    if (bytes < 0 || bytes > max_bytes)
        return false;
    void* grown = std::realloc(data_, std::size_t(bytes ? bytes : 1));
    if (!grown)
        return false;
    data_ = static_cast<std::uint8_t*>(grown);
    return true;
}

bool img_global_buffer::free()
{
    if (!data_)
        return false;
    std::free(data_);
    data_ = nullptr;
    return true;
}

// Afterwards the destructor frees nothing, and the block must be given back through the static
// release() or another call that ends in std::free.
std::uint8_t* img_global_buffer::release()
{
    std::uint8_t* data = data_;
    data_ = nullptr;
    return data;
}

void img_global_buffer::release(void* block)
{
    std::free(block);
}

bool img_stream_can_hold(img_stream& s, std::int64_t needed, std::int64_t ratio)
{
    // A file position may lie beyond the end, so a negative remainder counts as nothing left.
    const std::int64_t remaining = std::max<std::int64_t>(s.size() - s.tell(), 0);
    if (needed <= 0)
        return true;
    ratio = std::max<std::int64_t>(ratio, 1);
    // Division rounded up without an addition that could overflow: 10 bytes at ratio 3 need (10 -
    // 1) / 3 + 1 = 4 stored bytes.
    return (needed - 1) / ratio + 1 <= remaining;
}

int img_fill_rect(std::uint8_t* image, std::uint32_t image_width, std::uint32_t image_height,
                  std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                  std::uint32_t colour, int bytes_per_pixel)
{
    img_thread_state* state = img_get_thread_state();
    if (!state)
        return 0;
    return img_run<int>(state, [&](img_error_scope& scope) -> int {
        if (!image || (bytes_per_pixel != 3 && bytes_per_pixel != 4)) {
            scope.code = IMG_ERR_ARGUMENT;
            return 0;
        }
        // Clip in 64-bit arithmetic so that x + width cannot wrap.
        std::uint64_t w = width, h = height;
        // In an image 10 wide, x = 8 with width 5 is cut to 2 columns. A rectangle wholly outside
        // draws nothing and counts as success.
        if (std::uint64_t(x) + w > image_width) {
            if (x >= image_width)
                return 1;
            w = image_width - x;
        }
        if (std::uint64_t(y) + h > image_height) {
            if (y >= image_height)
                return 1;
            h = image_height - y;
        }
        const std::uint8_t c[4] = {std::uint8_t(colour), std::uint8_t(colour >> 8),
                                   std::uint8_t(colour >> 16), std::uint8_t(colour >> 24)};
        // When the bytes of a pixel are equal, as in 0x808080, memset can fill whole rows. The
        // fourth byte matters only for 32-bit images.
        const bool equal = c[0] == c[1] && c[1] == c[2] && (bytes_per_pixel == 3 || c[2] == c[3]);
        const std::uint64_t stride = std::uint64_t(image_width) * bytes_per_pixel;
        if (equal && x == 0 && y == 0 && w == image_width && h == image_height) {
            std::memset(image, c[0], stride * image_height);
            return 1;
        }
        for (std::uint64_t row = 0; row < h; ++row) {
            std::uint8_t* p = image + (y + row) * stride + std::uint64_t(x) * bytes_per_pixel;
            if (equal) {
                std::memset(p, c[0], w * bytes_per_pixel);
            } else {
                for (std::uint64_t i = 0; i < w; ++i, p += bytes_per_pixel)
                    std::memcpy(p, c, std::size_t(bytes_per_pixel));
            }
            // Progress is reported after the row is drawn, so a cancelled fill leaves the rows up
            // to this one changed.
            if (!img_progress(state, std::int64_t(row), std::int64_t(h))) {
                scope.code = IMG_ERR_CANCELLED;
                return 0;
            }
        }
        return 1;
    });
}

int img_unpack_bits(const std::uint8_t* packed, std::uint32_t width, std::uint32_t height,
                    int bits, std::uint8_t* output)
{
    img_thread_state* state = img_get_thread_state();
    if (!state)
        return 0;
    return img_run<int>(state, [&](img_error_scope& scope) -> int {
        if (!packed || !output || bits <= 0 || bits > 8) {
            scope.code = IMG_ERR_ARGUMENT;
            return 0;
        }
        const std::uint64_t count = std::uint64_t(width) * height;
        if (bits == 8) {
            std::memcpy(output, packed, count);
            return 1;
        }
        const unsigned mask = (1u << bits) - 1;
        std::uint64_t bit = 0;
        for (std::uint64_t i = 0; i < count; ++i, bit += bits) {
            // A value may straddle two bytes: take 16 bits starting at its byte.
            const std::uint64_t byte = bit / 8;
            const unsigned offset = unsigned(bit % 8);
            unsigned word = unsigned(packed[byte]) << 8;
            // The second byte is read only when the value reaches into it, so the last value does
            // not read past the packed data. With 3 bits, the third value starts at bit 6, takes 2
            // bits from byte 0 and 1 from byte 1, and is shifted down by 16 - 6 - 3 = 7.
            if (offset + bits > 8)
                word |= packed[byte + 1];
            output[i] = std::uint8_t((word >> (16 - offset - bits)) & mask);
        }
        return 1;
    });
}
