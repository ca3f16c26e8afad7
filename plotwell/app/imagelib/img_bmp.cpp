/*
 * Decodes BMP data from a stream into a top-down memory image and encodes such an image back,
 * plain or as RLE8. Reading goes through read_bmp: headers, refusals, masks, colour table, the gap
 * before the pixels, then bmp_rows; a run-length picture branches off to read_rle, which rewinds
 * and feeds rle_decoder byte by byte. The stream position is shared by these steps, so their order
 * must follow the file layout. Failures travel through the status reference with a null or zero
 * result in most paths, and a finished image is handed over by release().
 */
#include "plotwell/app/imagelib/img_bmp.h"
#include "plotwell/app/imagelib/img_bitmaps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The readers size the picture from width, height and bits; file_size and image_size are not
// consulted. The masks array holds values only when masks_in_header is true.
struct bmp_headers {
    std::uint8_t type[2];
    std::uint32_t file_size;
    std::uint32_t data_offset;
    std::uint32_t header_size;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t planes;
    std::uint16_t bits;
    std::uint32_t compression;
    std::uint32_t image_size;
    std::uint32_t colours_used;
    // the bit-field masks that headers of 52 bytes and more (the 108- and 124-byte ones) hold
    bool masks_in_header;
    std::uint32_t masks[3];
};

// 0 when both headers were read, else the code.
std::int32_t read_headers(img_stream& s, bmp_headers& h)
{
    // 14 bytes of file header plus 40 of info header, so the indexes below are offsets from the
    // start of the file. The first part is read alone so that data without the BM mark is refused
    // before more is consumed.
    std::uint8_t b[54];
    if (!s.read_exactly(b, 14))
        return IMG_ERR_READ;
    if (b[0] != 'B' || b[1] != 'M')
        return IMG_ERR_INVALID;
    if (!s.read_exactly(b + 14, 40))
        return IMG_ERR_READ;
    // Builds the value byte by byte, lowest first, so neither host byte order nor alignment
    // matters: 36 04 00 00 (hex) gives 0x436 = 1078.
    auto u32 = [&](int at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
               std::uint32_t(b[at + 3]) << 24;
    };
    auto u16 = [&](int at) { return std::uint16_t(b[at] | b[at + 1] << 8); };
    h.type[0] = b[0];
    h.type[1] = b[1];
    h.file_size = u32(2);
    h.data_offset = u32(10);
    h.header_size = u32(14);
    h.width = std::int32_t(u32(18));
    // Kept signed, because a negative height marks rows stored top-down; read_bmp passes the sign
    // on to bmp_rows.
    h.height = std::int32_t(u32(22));
    h.planes = u16(26);
    h.bits = u16(28);
    h.compression = u32(30);
    h.image_size = u32(34);
    h.colours_used = u32(46);
    // A longer header is read to its end, so that the colour table or the masks that follow it are
    // found; its masks are kept.
    h.masks_in_header = false;
    if (h.header_size > 40) {
        std::uint8_t m[12];
        // A 108-byte header has 68 bytes left: 12 are read as masks and 56 skipped. A 44-byte
        // header has only 4 left, too few for three masks, so masks_in_header stays false.
        const std::uint32_t in_header = std::min<std::uint32_t>(h.header_size - 40, 12);
        if (!s.read_exactly(m, in_header) || !s.skip(std::int64_t(h.header_size) - 40 - in_header))
            return IMG_ERR_READ;
        if (in_header == 12) {
            h.masks_in_header = true;
            for (int i = 0; i < 3; ++i)
                h.masks[i] = std::uint32_t(m[4 * i]) | std::uint32_t(m[4 * i + 1]) << 8 |
                             std::uint32_t(m[4 * i + 2]) << 16 | std::uint32_t(m[4 * i + 3]) << 24;
        }
    }
    return 0;
}

std::int64_t colour_count(const bmp_headers& h)
{
    // Keeps the shift below in range for any 16-bit value of bits.
    if (h.bits > 31)
        return 0;
    // Zero colours used means the full table, such as 16 entries for 4 bits. The 64-bit result
    // keeps a huge stored count from turning negative.
    return h.colours_used ? std::int64_t(h.colours_used) : (std::int64_t(1) << h.bits);
}

std::int64_t abs_height(const bmp_headers& h)
{
    // Widened before negating, since the most negative 32-bit height has no positive 32-bit
    // counterpart.
    return h.height < 0 ? -std::int64_t(h.height) : std::int64_t(h.height);
}

// Reads `count` table entries into a 256-entry table (excess entries are read and dropped).
bool read_table(img_stream& s, std::int64_t count, std::uint8_t* table)
{
    // `table` must have room for 1024 bytes. A count of 300 reads 1024 bytes into it and skips the
    // other 176, leaving the stream just after the stored table.
    const std::int64_t kept = std::min<std::int64_t>(count, 256);
    if (!s.read_exactly(table, kept * 4))
        return false;
    return s.skip((count - kept) * 4);
}

// Moves to the pixel data: forward by reading, backward by seeking. False when the data
// cannot be reached.
bool reach_data(img_stream& s, const bmp_headers& h, bool allow_back)
{
    // The position depends on what has been consumed so far, so this must run after the masks and
    // the table are read.
    const std::int64_t here = s.tell();
    const std::int64_t offset = h.data_offset;
    if (offset > here)
        return s.skip(offset - here);
    if (offset < here)
        return allow_back && s.seek(offset, SEEK_SET);
    return true;
}

// The decoder of run-length data: a state machine fed one byte at a time, writing into a
// bottom-up picture of 8-bit indexes or 24-bit colours.
struct rle_decoder {
    // The caller owns this buffer and fills it beforehand: pixels that the data skips keep what is
    // there. The fields up to table_count are set by position in read_rle, so their order matters.
    std::uint8_t* out;
    std::int64_t width, height;
    int bits, depth;
    const std::uint8_t* table;
    int table_count;
    // Row y counts from the top of the output and starts at the last row, because the data begins
    // with the bottom one. Its initializer uses height, which therefore has to be declared before
    // it.
    std::int64_t x = 0, y = height - 1;
    // Counts consumed bytes, pads included. Codes start at odd counts, and decode relies on that
    // parity to tell an escape from a pad.
    std::int64_t read_count = 0;
    // st names what the next byte is: 0 a count, 1 the value to repeat, 3 the code after an
    // escape, 4 absolute data, 5 and 6 the horizontal and vertical parts of a skip. run is the
    // length of a repeat or the pixels still due in an absolute run.
    int st = 0, run = 0;
    bool pad_due = false;
    // A run is at most 255 pixels, as its length comes from one byte, so 256 entries suffice here
    // and in row_pixels.
    std::uint8_t run_buffer[256] = {};
    std::uint8_t row_pixels[256 * 3] = {};

    enum class step { more, done, read_pad };

    // Emits `pixels` pixels of the packed data (8 bits: bytes; 4 bits: nibbles, high first).
    void emit_pixels(const std::uint8_t* data, std::int64_t pixels)
    {
        // Outside the picture nothing is written, but x still advances, so the position stays
        // consistent until an end of line resets it.
        if (y < 0 || y >= height || x >= width) {
            x += pixels;
            return;
        }
        // Clips at the right edge: at width 10 and x 8, a run of 5 stores 2 pixels and x becomes
        // 13.
        const std::int64_t stored = std::min(pixels, width - x);
        std::uint8_t indexes[256];
        img_dib_row_to_index8(data, indexes, std::uint32_t(stored), bits);
        const int n = depth == 24 ? 3 : 1;
        std::uint8_t* row = out + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(n);
        // Depth 8 keeps the indexes; depth 24 looks them up in the colour table first.
        if (depth == 8) {
            std::memcpy(row, indexes, std::size_t(stored));
        } else {
            img_dib_row_to_rgb24(indexes, row_pixels, std::uint32_t(stored), 8, table, table_count,
                                 nullptr);
            std::memcpy(row, row_pixels, std::size_t(stored) * 3);
        }
        x += pixels;
    }

    // The code after an escape byte: end of line, end of picture, a skip, or an absolute run.
    step escape(std::uint8_t byte)
    {
        if (byte == 0) {
            --y;
            x = 0;
            st = 0;
        } else if (byte == 1) {
            return step::done;
        } else if (byte == 2) {
            st = 5;
        } else {
            // Codes 3 to 255 are themselves the pixel count. Data is padded to an even number of
            // bytes: 3 pixels of 8 bits take 3 bytes and a pad, 5 pixels of 4 bits take 3 bytes
            // and a pad, 7 take 4 bytes and none.
            run = byte;
            pad_due = bits == 8 ? (byte % 2 == 1) : (byte % 4 == 1 || byte % 4 == 2);
            st = 4;
        }
        return step::more;
    }

    // One byte of an absolute run; read_pad when the run ended on a pad byte still to read.
    step absolute(std::uint8_t byte)
    {
        if (bits == 8) {
            emit_pixels(&byte, 1);
            if (--run <= 0) {
                st = 0;
                // The pad is requested explicitly here, so decode consumes it whatever its value.
                if (pad_due)
                    return step::read_pad;
            }
        } else {
            // One byte holds two pixels; when a single pixel is left, only the high nibble counts.
            // A zero pad after the run is dropped by the parity test in decode.
            emit_pixels(&byte, run >= 2 ? 2 : 1);
            run -= 2;
            if (run <= 0)
                st = 0;
        }
        return step::more;
    }

    // Handles one byte as one state change. decode filters out zeros in state 0 first, so a count
    // arriving here is at least 1.
    step take(std::uint8_t byte)
    {
        switch (st) {
        case 0:
            run = byte;
            st = 1;
            break;
        case 1:
            // 8 bits: run copies of the byte; 4 bits: the two nibbles alternate.
            std::memset(run_buffer, byte, sizeof run_buffer);
            emit_pixels(run_buffer, run);
            st = 0;
            break;
        case 2:
            st = 3;
            break;
        case 3:
            return escape(byte);
        case 4:
            return absolute(byte);
        case 5:
            x += byte;
            st = 6;
            break;
        case 6:
            // Moving on in bottom-up data means moving up in the output, hence the subtraction.
            // The skipped pixels are left untouched.
            y -= byte;
            st = 0;
            break;
        }
        return step::more;
    }

    // Reads to the end-of-picture code; IMG_OK or the status of the fault.
    std::int32_t decode(img_thread_state* state, img_stream& s)
    {
        // No starting row equals -1, so the first byte already triggers a progress report; after
        // that one is made only when y changes.
        std::int64_t last_reported = -1;
        for (;;) {
            std::uint8_t byte;
            // Counted before the read, so the first byte has count 1, which is odd.
            ++read_count;
            if (!s.read1(byte))
                return IMG_ERR_READ;
            if (y != last_reported) {
                last_reported = y;
                if (!img_progress(state, height - y - 1, height))
                    return IMG_ERR_CANCELLED;
            }
            // A zero at an odd count is the escape byte of a two-byte code; at an even count it
            // is the pad after an absolute run.
            if (st == 0 && byte == 0) {
                // With 4 bits, 00 05 and three data bytes use counts 1 to 5; the zero pad has
                // count 6, is even and is ignored, and the next code starts at 7.
                if (read_count % 2 == 1)
                    st = 3;
                continue;
            }
            const step next = take(byte);
            if (next == step::done)
                return IMG_OK;
            if (next == step::read_pad) {
                std::uint8_t pad;
                // The pad must be counted too, or the following escapes would fall on even counts
                // and be taken for pads.
                ++read_count;
                if (!s.read1(pad))
                    return IMG_ERR_READ;
            }
        }
    }
};

// Headers, colour table and the palette handed back at depth 8 of a run-length file; IMG_OK
// or the status of the fault. `table_count` is the number of colours the table holds.
std::int32_t read_rle_front(img_stream& s, int depth, std::uint8_t* palette, bmp_headers& h,
                            std::uint8_t* table, int& table_count)
{
    std::int32_t status = IMG_OK;
    // read_bmp has already consumed the headers, so reading starts over. A failed rewind leaves
    // status at IMG_OK, which is why it is replaced by a read error.
    if (!s.rewind() || (status = read_headers(s, h)) != 0)
        return status ? status : IMG_ERR_READ;
    const std::int64_t count = colour_count(h);
    if (!read_table(s, count, table))
        return IMG_ERR_READ;
    table_count = int(std::min<std::int64_t>(count, 256));
    // The caller's palette must hold 256 four-byte entries. Those past the table repeat entry 0,
    // so every index has a defined colour.
    if (depth == 8) {
        std::memcpy(palette, table, std::size_t(table_count) * 4);
        for (int i = table_count; i < 256; ++i)
            std::memcpy(palette + 4 * i, palette, 4);
    }
    // Bottom-up only: run-length files cannot be stored top-down.
    if (!reach_data(s, h, false) || h.width <= 0 || h.height <= 0)
        return IMG_ERR_INVALID;
    return IMG_OK;
}

// Run-length data (RLE8 with 8 bits, RLE4 with 4 bits) decoded at depth 8 or 24.
std::uint8_t* read_rle(img_thread_state* state, img_stream& s, std::int32_t& status, int depth,
                       std::uint8_t* palette, std::int32_t* out_width, std::int32_t* out_height)
{
    bmp_headers h{};
    std::uint8_t table[1024] = {};
    int table_count = 0;
    if ((status = read_rle_front(s, depth, palette, h, table, table_count)) != IMG_OK)
        return nullptr;
    const std::int64_t width = h.width, height = h.height;
    const int n = depth == 24 ? 3 : 1;
    std::size_t bytes;
    if (!img_image_bytes(width, height, n, bytes)) {
        status = IMG_ERR_INVALID;
        return nullptr;
    }
    // A run or a skip of two to four bytes covers at most 255 x 255 pixels (and the end mark
    // leaves the rest blank): a picture of more than 16384 pixels per stored byte is refused.
    if (!img_stream_can_hold(s, width * height, 16384)) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    // The buffer object keeps the memory through the early returns below; only release() passes it
    // to the caller.
    img_global_buffer image;
    if (!image.allocate(std::int64_t(bytes))) {
        status = IMG_ERR_MEMORY;
        return nullptr;
    }
    *out_width = std::int32_t(width);
    *out_height = std::int32_t(height);
    // Pixels never reached by the data show colour 0. Table entries are blue, green, red, while
    // the image is red, green, blue, so the bytes are reversed.
    if (depth == 24) {
        const std::uint8_t fill[3] = {table[2], table[1], table[0]};
        for (std::size_t i = 0; i < bytes; i += 3)
            std::memcpy(image.data() + i, fill, 3);
    }
    rle_decoder decoder{image.data(), width, height, h.bits, depth, table, table_count};
    if ((status = decoder.decode(state, s)) != IMG_OK)
        return nullptr;
    return image.release();
}

// The three bit-field masks of a 16- or 32-bit picture: in the longer headers, else after the header.
bool read_masks(img_stream& s, const bmp_headers& h, std::uint32_t* masks)
{
    // Header masks were already consumed by read_headers; otherwise the stream must still stand
    // right behind the header, before any table is read.
    if (h.masks_in_header) {
        std::memcpy(masks, h.masks, sizeof h.masks);
        return true;
    }
    return s.read4(masks[0]) && s.read4(masks[1]) && s.read4(masks[2]);
}

// The colour table of a picture of 8 bits or fewer, and the palette handed back below depth 24.
bool read_plain_table(img_stream& s, const bmp_headers& h, int depth, std::uint8_t* palette,
                      std::uint8_t* table, int& table_count)
{
    const std::int64_t count = colour_count(h);
    // 16-bit pixels carry their colours; a table there is skipped with the rest of the gap.
    if (h.bits <= 8) {
        // At depth 24 reach_data may move either way, so reading can stop at 256 entries. At lower
        // depths it cannot go back, so the whole stored table is passed over.
        if (!read_table(s, depth == 24 ? std::min<std::int64_t>(count, 256) : count, table))
            return false;
        table_count = int(std::min<std::int64_t>(count, 256));
    }
    // read_bmp has refused more than 8 bits at these depths, so the table was loaded above. A
    // 16-colour file fills entries 0 to 15, and 16 to 255 repeat entry 0.
    if (depth != 24) {
        std::memcpy(palette, table, std::size_t(table_count) * 4);
        for (int i = table_count; i < 256; ++i)
            std::memcpy(palette + 4 * i, palette, 4);
    }
    return true;
}

// The stored rows of an uncompressed picture, converted row by row to the asked depth.
struct bmp_rows {
    // out_row is the byte length of an output row, stride that of a stored row with its padding;
    // the two often differ.
    std::uint8_t* image;
    std::int64_t width, height;
    int bits, depth;
    std::int64_t out_row, stride;
    const std::uint8_t* table;
    int table_count;
    const std::uint32_t* masks;

    std::int32_t read(img_thread_state* state, img_stream& s, bool bottom_up) const
    {
        // Stored rows go through a buffer of stride bytes, since their padding might not fit in
        // the output row.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
        for (std::int64_t i = 0; i < height; ++i) {
            const std::int64_t target = bottom_up ? height - 1 - i : i;
            if (!img_progress(state, height - 1 - target, height))
                return IMG_ERR_CANCELLED;
            if (!s.read_exactly(row.data(), stride))
                return IMG_ERR_READ;
            std::uint8_t* out = image + std::size_t(target) * std::size_t(out_row);
            // At depth 1 the stored picture has 1 bit per pixel, as read_bmp refuses more bits
            // than the depth, so the packed bits are copied without the row padding.
            if (depth == 24)
                img_dib_row_to_rgb24(row.data(), out, std::uint32_t(width), bits, table, table_count, masks);
            else if (depth == 1)
                std::memcpy(out, row.data(), std::size_t(out_row));
            else
                img_dib_row_to_index8(row.data(), out, std::uint32_t(width), bits);
        }
        return IMG_OK;
    }
};

// Decodes from the current stream position. The checks run before anything is allocated, and the
// output sizes are set only once the image memory exists.
std::uint8_t* read_bmp(img_thread_state* state, img_stream& s, std::int32_t& status, int depth,
                       std::uint8_t* palette, std::int32_t* out_width, std::int32_t* out_height)
{
    bmp_headers h{};
    if ((status = read_headers(s, h)) != 0)
        return nullptr;
    if (h.width <= 0 || h.height == 0) {
        status = IMG_ERR_INVALID;
        return nullptr;
    }
    // Run-length compression counts only with its matching bit count; a mismatch, such as
    // compression 1 with 4 bits, is refused further down.
    const bool rle = (h.compression == 1 && h.bits == 8) || (h.compression == 2 && h.bits == 4);
    // Pictures are never reduced in colour: depth 8 takes 1, 4 or 8 bits, depth 1 takes only 1
    // bit, and anything deeper needs depth 24.
    if (depth != 24 && (h.bits > 8 || h.bits > depth)) {
        status = IMG_ERR_DEPTH;
        return nullptr;
    }
    if (rle) {
        if (depth == 1) {
            status = IMG_ERR_DEPTH;
            return nullptr;
        }
        return read_rle(state, s, status, depth, palette, out_width, out_height);
    }
    if (h.compression == 1 || h.compression == 2 || h.compression > 3 ||
        (depth != 24 && h.compression != 0)) {
        status = IMG_ERR_INVALID;
        return nullptr;
    }
    std::uint32_t masks[3] = {};
    const bool with_masks = h.compression == 3;
    // Masks come directly after the header fields, so they have to be read before the table.
    if (with_masks && !read_masks(s, h, masks)) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    const int bits = h.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        status = IMG_ERR_INVALID;
        return nullptr;
    }
    std::uint8_t table[1024] = {};
    int table_count = 0;
    if (!read_plain_table(s, h, depth, palette, table, table_count)) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    if (!reach_data(s, h, depth == 24)) {
        status = IMG_ERR_INVALID;
        return nullptr;
    }
    const std::int64_t width = h.width, height = abs_height(h);
    const int n = depth == 24 ? 3 : 1;
    // Depth 1 rounds up to whole bytes: 10 pixels take 2.
    const std::int64_t out_row = depth == 1 ? (width + 7) / 8 : width * n;
    std::size_t bytes;
    // Both the byte size and the pixel count must pass. The first call is repeated last because
    // each call writes bytes, and the allocation needs the value for out_row.
    if (!img_image_bytes(out_row, height, 1, bytes) || !img_image_bytes(width, height, 1, bytes) ||
        !img_image_bytes(out_row, height, 1, bytes)) {
        status = IMG_ERR_INVALID;
        return nullptr;
    }
    // Stored rows are rounded up to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes.
    const std::int64_t stride = ((width * bits + 31) / 32) * 4;
    // Checked before allocating, so a short file that claims a huge picture is refused without
    // claiming the memory.
    if (!img_stream_can_hold(s, stride * height, 1)) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    img_global_buffer image;
    if (!image.allocate(std::int64_t(bytes))) {
        status = IMG_ERR_MEMORY;
        return nullptr;
    }
    *out_width = std::int32_t(width);
    *out_height = std::int32_t(height);
    const bmp_rows rows{image.data(), width, height, bits, depth, out_row, stride, table, table_count,
                        with_masks ? masks : nullptr};
    if ((status = rows.read(state, s, h.height > 0)) != IMG_OK)
        return nullptr;
    return image.release();
}

std::int64_t write_plain(img_thread_state* state, img_stream& s, std::int32_t& status,
                         const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                         int bits, int colours, const std::uint8_t* palette,
                         const std::int32_t* resolution)
{
    // These depths carry their colours in the pixels. Zeroing the count also keeps the palette
    // loop from touching a palette that may be null here.
    if (bits == 16 || bits == 24)
        colours = 0;
    const std::uint64_t stride = ((std::uint64_t(width) * bits + 31) >> 5) * 4;
    const std::uint64_t image_size = stride * height;
    const std::uint64_t offset = 54 + 4 * std::uint64_t(colours);
    // The file header stores sizes in 32 bits. With both sides limited to 0x7FFFFFFF by
    // img_write_bmp, the 64-bit product itself cannot wrap.
    if (image_size + offset > 0xFFFFFFFFull) {
        status = IMG_ERR_ARGUMENT;
        return 0;
    }
    bool ok = s.write_n("BM", 2) && s.write4(std::uint32_t(offset + image_size)) && s.write2(0) &&
              s.write2(0) && s.write4(std::uint32_t(offset));
    // The height is written as positive, which declares bottom-up rows and must match the order of
    // the loop below.
    ok = ok && s.write4(40) && s.write4(width) && s.write4(height) && s.write2(1) &&
         s.write2(std::uint16_t(bits)) && s.write4(0) && s.write4(std::uint32_t(image_size)) &&
         s.write4(resolution ? std::uint32_t(resolution[0]) : 0) &&
         s.write4(resolution ? std::uint32_t(resolution[1]) : 0) && s.write4(std::uint32_t(colours)) &&
         s.write4(std::uint32_t(colours));
    for (int i = 0; ok && i < colours; ++i) {
        const std::uint8_t entry[4] = {palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], 0};
        ok = s.write_n(entry, 4);
    }
    if (!ok) {
        status = IMG_ERR_WRITE;
        return s.size();
    }
    // Source rows are packed without padding: 10 pixels take 2 bytes at 1 bit, 5 at 4 bits and 30
    // at 24 bits, where the stored row has 32.
    const std::uint64_t source_row = bits == 1   ? (std::uint64_t(width) + 7) / 8
                                     : bits == 4 ? (std::uint64_t(width) + 1) / 2
                                                 : std::uint64_t(width) * (bits / 8);
    // Starts zeroed, and only the first source_row bytes are overwritten, so the padding is
    // written as zeros.
    std::vector<std::uint8_t> row(std::size_t(stride), 0);
    for (std::uint32_t i = 0; i < height; ++i) {
        const std::uint8_t* in = pixels + std::size_t(height - 1 - i) * source_row;
        std::memcpy(row.data(), in, std::size_t(source_row));
        // Swaps the copy into the file's blue, green, red order and leaves the caller's pixels
        // unchanged.
        if (bits == 24)
            exchange_red_blue24(row.data(), width, 1);
        if (!s.write_n(row.data(), std::int64_t(stride))) {
            status = IMG_ERR_WRITE;
            break;
        }
        if (!img_progress(state, i, height)) {
            status = IMG_ERR_CANCELLED;
            break;
        }
    }
    return s.size();
}

// Needs a seekable stream: the file size and data size are known only after encoding, so
// placeholders are written first and patched at the end.
std::int64_t write_rle8(img_stream& s, std::int32_t& status, const std::uint8_t* pixels,
                        std::uint32_t width, std::uint32_t height, int colours,
                        const std::uint8_t* palette, const std::int32_t* resolution)
{
    const std::int64_t start = s.tell();
    const std::uint32_t offset = 54 + 4 * std::uint32_t(colours);
    bool ok = s.write_n("BM", 2) && s.write4(0) && s.write2(0) && s.write2(0) && s.write4(offset);
    ok = ok && s.write4(40) && s.write4(width) && s.write4(height) && s.write2(1) && s.write2(8) &&
         s.write4(1) && s.write4(0xFFFFFFFFu) &&
         s.write4(resolution ? std::uint32_t(resolution[0]) : 0) &&
         s.write4(resolution ? std::uint32_t(resolution[1]) : 0) && s.write4(std::uint32_t(colours)) &&
         s.write4(std::uint32_t(colours));
    for (int i = 0; ok && i < colours; ++i) {
        const std::uint8_t entry[4] = {palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], 0};
        ok = s.write_n(entry, 4);
    }
    if (!ok) {
        status = IMG_ERR_WRITE;
        return 0;
    }
    // Rows are encoded with an even pixel count; an odd row repeats its last pixel, so the
    // writer never reads past the source row.
    const std::uint32_t padded = width + width % 2;
    std::vector<std::uint8_t> row(padded);
    std::vector<std::uint8_t> encoded;
    // Enough for the longest encoding of a row: two bytes per pixel when each becomes a run of
    // one, plus four bytes of end marks.
    encoded.reserve(std::size_t(padded) * 2 + 8);
    std::uint64_t data_bytes = 0;
    for (std::uint32_t i = 0; i < height; ++i) {
        const std::uint8_t* in = pixels + std::size_t(height - 1 - i) * width;
        std::memcpy(row.data(), in, width);
        if (padded != width)
            row[width] = in[width - 1];
        encoded.clear();
        std::uint32_t x = 0;
        while (x < padded) {
            // n becomes the length of a stretch without equal neighbours. In A B C D D D the scan
            // meets the second D at n = 4 and steps back to 3, leaving both Ds for a run: 00 03 A
            // B C 00, then 03 D.
            std::uint32_t n = 1;
            if (x + 1 < padded - 1) {
                while (x + n < padded - 1) {
                    if (row[x + n] == row[x + n - 1]) {
                        --n;
                        break;
                    }
                    if (n == 255) {
                        // 254 is even, so a stretch cut here needs no pad byte.
                        n = 254;
                        break;
                    }
                    ++n;
                }
            }
            // Lengths 0, 1 and 2 after an escape byte mean end of line, end of picture and skip,
            // so shorter stretches must be written as runs.
            if (n > 2) {
                encoded.push_back(0);
                encoded.push_back(std::uint8_t(n));
                encoded.insert(encoded.end(), row.begin() + x, row.begin() + x + n);
                // Keeps each code at an even offset, which the parity test in rle_decoder depends
                // on.
                if (n % 2)
                    encoded.push_back(0);
                x += n;
            } else {
                const std::uint8_t p = row[x];
                // Counted afresh from x, so it is at least 1 even when the scan stepped n back to
                // 0, and the loop always advances.
                std::uint32_t count = 0;
                while (x + count < padded && count < 255 && row[x + count] == p)
                    ++count;
                encoded.push_back(std::uint8_t(count));
                encoded.push_back(p);
                x += count;
            }
        }
        // Every row ends with 00 00; the last is followed by 00 01, without which decode would run
        // on to a read error.
        encoded.push_back(0);
        encoded.push_back(0);
        if (i + 1 == height) {
            encoded.push_back(0);
            encoded.push_back(1);
        }
        if (!s.write_n(encoded.data(), std::int64_t(encoded.size()))) {
            status = IMG_ERR_WRITE;
            return 0;
        }
        data_bytes += encoded.size();
    }
    const std::uint64_t file_size = data_bytes + 4 * std::uint64_t(colours) + 54;
    const std::int64_t end = s.tell();
    // Offsets 2 and 34 are the file size and data size fields, taken relative to where this
    // picture began. The final seek puts the stream back behind the data.
    if (file_size > 0xFFFFFFFFull || !s.seek(start + 2, SEEK_SET) ||
        !s.write4(std::uint32_t(file_size)) || !s.seek(start + 34, SEEK_SET) ||
        !s.write4(std::uint32_t(data_bytes)) || !s.seek(end, SEEK_SET)) {
        status = IMG_ERR_WRITE;
        return 0;
    }
    return s.size();
}

} // namespace

// Returns red, green, blue bytes at depth 24, one index per byte at depth 8 and packed bits at
// depth 1. Below depth 24 the palette must have room for 1024 bytes.
std::uint8_t* img_read_bmp(img_input handle, std::int32_t* width, std::int32_t* height,
                           int depth, std::uint8_t* palette)
{
    return img_reader_entry(handle, width, height, [&](img_thread_state* state, img_stream& s,
                                        std::int32_t& status) -> std::uint8_t* {
        std::int32_t w = 0, h = 0;
        if (depth != 1 && depth != 8 && depth != 24) {
            status = IMG_ERR_ARGUMENT;
            return nullptr;
        }
        if (depth != 24 && !palette) {
            status = IMG_ERR_ARGUMENT;
            return nullptr;
        }
        // The local sizes stay 0 if decoding fails before the image is allocated, and that is then
        // what the caller gets.
        std::uint8_t* image = read_bmp(state, s, status, depth, palette, &w, &h);
        if (width)
            *width = w;
        if (height)
            *height = h;
        return image;
    });
}

// Expects pixels top-down in rows without padding, and palette entries of four bytes in blue,
// green, red order.
std::int64_t img_write_bmp(img_output handle, const std::uint8_t* pixels, std::uint32_t width,
                           std::uint32_t height, int bits, int colours,
                           const std::uint8_t* palette, int rle, const std::int32_t* resolution)
{
    return img_writer_entry(handle, [&](img_thread_state* state, img_stream& s,
                                        std::int32_t& status) -> std::int64_t {
        colours = std::clamp(colours, 0, 256);
        // The size fields are read back as signed, so a height above 0x7FFFFFFF would come back
        // negative and mean top-down rows.
        if (!pixels || !width || !height || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
            status = IMG_ERR_ARGUMENT;
            return 0;
        }
        // The bits argument is not consulted on this path: the pixels must be one index per byte.
        if (rle) {
            if (!palette) {
                status = IMG_ERR_ARGUMENT;
                return 0;
            }
            return write_rle8(s, status, pixels, width, height, colours, palette, resolution);
        }
        if ((bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24) ||
            (bits <= 8 && !palette)) {
            status = IMG_ERR_ARGUMENT;
            return 0;
        }
        return write_plain(state, s, status, pixels, width, height, bits, colours, palette,
                           resolution);
    });
}
