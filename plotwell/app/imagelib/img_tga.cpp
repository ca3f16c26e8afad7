/*
 * Reads TGA pictures into a packed image with its top row first, and writes uncompressed ones.
 * Reading follows the order of the data in the file: header, id bytes, colour map, then pixels,
 * and each step must consume exactly its own bytes because the next one starts where the stream
 * stands. One value decoder serves both the map entries and the pixels, and a run-length reader
 * sits on top of it. The picture's size is checked against the stream before the buffer is
 * allocated. Colour pixels in memory are in red, green, blue order, while palettes hold four bytes
 * per entry with blue first.
 */
#include "plotwell/app/imagelib/img_tga.h"

#include <cstring>
#include <vector>

namespace {

// Filled field by field from the raw bytes, not by copying memory: the compiler may pad before the
// 16-bit members, so the layout need not match the 18 bytes in the file.
struct tga_header {
    std::uint8_t id_length, map_type, image_type;
    std::uint16_t map_first, map_count;
    std::uint8_t map_bits;
    std::uint16_t width, height;
    std::uint8_t bits, descriptor;
};

// False only on a short read, in which case the header is left untouched. Bytes 8 to 11 are
// consumed but not kept.
bool read_header(img_stream& s, tga_header& h)
{
    std::uint8_t b[18];
    if (!s.read_exactly(b, 18))
        return false;
    h.id_length = b[0];
    h.map_type = b[1];
    h.image_type = b[2];
    h.map_first = std::uint16_t(b[3] | b[4] << 8);
    h.map_count = std::uint16_t(b[5] | b[6] << 8);
    h.map_bits = b[7];
    // Two-byte numbers have the low byte first: 0x80 followed by 0x02 gives 0x0280, a width of
    // 640.
    h.width = std::uint16_t(b[12] | b[13] << 8);
    h.height = std::uint16_t(b[14] | b[15] << 8);
    h.bits = b[16];
    h.descriptor = b[17];
    return true;
}

// The zero defaults matter: a table slot that the colour map never fills stays 0, 0, 0, 0.
struct rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Reads one value of `bits` bits; false on a short read or a size the format does not have.
bool read_value(img_stream& s, int bits, std::uint32_t& raw, rgba& colour, std::int32_t& status)
{
    std::uint8_t b[4];
    switch (bits) {
    case 8:
        if (!s.read_exactly(b, 1))
            break;
        // `raw` is the number itself, used as an index; `colour` is the same value taken as a
        // colour. Both are set each time, and the caller picks the one it needs.
        raw = b[0];
        colour = {b[0], b[0], b[0], 255};
        return true;
    case 15:
    case 16: {
        if (!s.read_exactly(b, 2))
            break;
        const unsigned v = b[0] | b[1] << 8;
        raw = v;
        // Five bits per channel, scaled by 8, so the brightest value 31 becomes 248, not 255. The
        // top bit plays no part in the colour but stays in `raw`.
        colour = {std::uint8_t(((v >> 10) & 31) * 8), std::uint8_t(((v >> 5) & 31) * 8),
                  std::uint8_t((v & 31) * 8), 255};
        return true;
    }
    case 24:
        if (!s.read_exactly(b, 3))
            break;
        raw = b[0] | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16;
        // The bytes are stored blue first, hence the reversed order.
        colour = {b[2], b[1], b[0], 0};
        return true;
    case 32:
        if (!s.read_exactly(b, 4))
            break;
        raw = b[0] | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        colour = {b[2], b[1], b[0], b[3]};
        return true;
    default:
        status = IMG_ERR_TGA_COLOUR_MAP;
        return false;
    }
    // Reached only by the short reads that break out of the switch; an unknown size has already
    // returned with its own status.
    status = IMG_ERR_READ;
    return false;
}

// Pixel source with the run-length packet state kept across pixels and rows.
struct pixel_reader {
    img_stream& s;
    bool rle;
    int bits;
    // Pixels still owed by the current packet; 0 makes the next call read a packet header.
    int remaining = 0;
    bool repeat = false;
    // `raw` and `colour` keep the last value read, which a repeat packet hands out again without
    // touching the stream.
    std::uint32_t raw = 0;
    rgba colour;

    bool next(std::int32_t& status)
    {
        if (!rle)
            return read_value(s, bits, raw, colour, status);
        if (remaining == 0) {
            std::uint8_t header;
            if (!s.read1(header)) {
                status = IMG_ERR_READ;
                return false;
            }
            // Header 131 is a repeat packet of (131 & 127) + 1 = 4 pixels: one value is read here
            // and the next three calls read nothing. Header 2 announces 3 pixels, each with a
            // value of its own.
            repeat = header >= 128;
            remaining = (header & 127) + 1;
            if (repeat && !read_value(s, bits, raw, colour, status))
                return false;
        }
        --remaining;
        if (repeat)
            return true;
        return read_value(s, bits, raw, colour, status);
    }
};

// Whether the image type and pixel size can be read at the asked depth.
std::int32_t check_tga_kind(const tga_header& h, int depth)
{
    // Sizes inside the range but without a decoder, such as 12 bits, pass here and fail in
    // read_value at the first pixel.
    const int type = h.image_type;
    if (depth == 8) {
        if (h.bits > 8 || (type != 1 && type != 3 && type != 9))
            return IMG_ERR_DEPTH;
    } else if (h.bits < 8 || h.bits > 32 ||
               (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)) {
        return IMG_ERR_TGA_COLOUR_MAP;
    }
    return IMG_OK;
}

// The colour map fills table indexes first .. first + count - 1; entries past 255 are read
// and dropped.
bool read_colour_map(img_stream& s, const tga_header& h, rgba* table, std::int32_t& status)
{
    const int entry_bits = h.map_bits;
    if (entry_bits != 8 && entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32) {
        status = IMG_ERR_TGA_COLOUR_MAP;
        return false;
    }
    for (int i = 0; i < h.map_count; ++i) {
        std::uint32_t raw;
        rgba c;
        // An entry is read even when its index is too large, since the pixels begin right after
        // the last entry. With first 250 and count 10, indexes 250 to 255 are stored and the last
        // four entries are dropped.
        if (!read_value(s, entry_bits, raw, c, status))
            return false;
        const int index = h.map_first + i;
        if (index < 256)
            table[index] = c;
    }
    return true;
}

// The palette handed back at depth 8: the colour map, or a grey ramp for a grey picture.
bool fill_palette(const tga_header& h, bool have_map, const rgba* table, std::uint8_t* palette)
{
    // `palette` must have room for 1024 bytes: 256 entries of blue, green, red, alpha.
    if (have_map) {
        std::memset(palette, 0, 1024);
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = table[i].b;
            palette[4 * i + 1] = table[i].g;
            palette[4 * i + 2] = table[i].r;
            palette[4 * i + 3] = table[i].a;
        }
        return true;
    }
    if (h.image_type == 3) {
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = std::uint8_t(i);
            palette[4 * i + 3] = 255;
        }
        return true;
    }
    // An indexed picture without a map has no colours to hand back, so the caller fails the read.
    return false;
}

// Reads the pixels row by row into `image` (indexes at depth 8, colours otherwise).
std::int32_t read_tga_pixels(img_thread_state* state, img_stream& s, const tga_header& h, int depth,
                             const rgba* table, bool have_map, std::uint8_t* image)
{
    const int type = h.image_type;
    const bool mapped = type == 1 || type == 9 || type == 11;
    const int n = depth / 8;
    const std::int64_t width = h.width, height = h.height;
    std::int32_t status = IMG_OK;
    // One reader serves the whole picture, because a packet may run past the end of a row. After
    // check_tga_kind, the types from 9 up are the run-length ones.
    pixel_reader reader{s, type >= 9, h.bits};
    const bool top_first = (h.descriptor & 0x20) != 0;
    for (std::int64_t i = 0; i < height; ++i) {
        // Files stored bottom row first are turned over here: with height 3, the first row in the
        // file goes to row 2 of the image.
        const std::int64_t target = top_first ? i : height - 1 - i;
        std::uint8_t* out = image + std::size_t(target) * std::size_t(width) * n;
        for (std::int64_t x = 0; x < width; ++x) {
            if (!reader.next(status))
                return status;
            if (depth == 8) {
                out[x] = std::uint8_t(reader.raw);
                continue;
            }
            rgba c = reader.colour;
            // An index beyond the table gives an all-zero pixel instead of reading past its 256
            // entries. With no map, the value's own colour is kept.
            if (mapped && have_map)
                c = reader.raw < 256 ? table[reader.raw] : rgba{};
            std::uint8_t* p = out + x * n;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            if (n == 4)
                p[3] = c.a;
        }
        // Progress counts rows as they are read, whatever their place in the image.
        if (!img_progress(state, i, height))
            return IMG_ERR_CANCELLED;
    }
    return IMG_OK;
}

std::uint8_t* read_tga(img_thread_state* state, img_stream& s, std::int32_t& status, int depth,
                       std::uint8_t* palette, std::int32_t* out_width, std::int32_t* out_height)
{
    tga_header h{};
    if (!read_header(s, h)) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    if ((status = check_tga_kind(h, depth)) != IMG_OK)
        return nullptr;
    if (!s.skip(h.id_length)) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    rgba table[256];
    const bool have_map = h.map_type != 0;
    // A map is read whenever the header announces one, even if the pixels don't use it, since it
    // lies between the id bytes and the pixels.
    if (have_map && !read_colour_map(s, h, table, status))
        return nullptr;
    if (depth == 8 && !fill_palette(h, have_map, table, palette)) {
        status = IMG_ERR_TGA_COLOUR_MAP;
        return nullptr;
    }
    const int n = depth / 8;
    const std::int64_t width = h.width, height = h.height;
    std::size_t bytes;
    // The header's size is untrusted input: empty pictures and those whose byte count
    // img_image_bytes refuses stop here, before any allocation.
    if (width == 0 || height == 0 || !img_image_bytes(width, height, n, bytes)) {
        status = IMG_ERR_TGA_COLOUR_MAP;
        return nullptr;
    }
    // A run packet of one byte and one pixel stands for at most 128 pixels.
    if (!img_stream_can_hold(s, width * height * ((h.bits + 7) / 8), h.image_type >= 9 ? 128 : 1)) {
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
    if ((status = read_tga_pixels(state, s, h, depth, table, have_map, image.data())) != IMG_OK)
        return nullptr;
    // Reached only after every row has been read; a failed or cancelled read returns null instead.
    return image.release();
}

} // namespace

std::uint8_t* img_read_tga(img_input handle, std::int32_t* width, std::int32_t* height,
                           int depth, std::uint8_t* palette)
{
    return img_reader_entry(handle, width, height, [&](img_thread_state* state, img_stream& s,
                                        std::int32_t& status) -> std::uint8_t* {
        // Depth 8 needs a palette because fill_palette writes to it without a check of its own.
        if ((depth != 8 && depth != 24 && depth != 32) || (depth == 8 && !palette)) {
            status = IMG_ERR_ARGUMENT;
            return nullptr;
        }
        // The caller's sizes are written on failure too: 0 by 0 if the read stopped before the
        // buffer was allocated, otherwise the header's size.
        std::int32_t w = 0, h = 0;
        std::uint8_t* image = read_tga(state, s, status, depth, palette, &w, &h);
        if (width)
            *width = w;
        if (height)
            *height = h;
        return image;
    });
}

std::int64_t img_write_tga(img_output handle, const std::uint8_t* pixels, std::uint32_t width,
                           std::uint32_t height, int depth, const std::uint8_t* palette)
{
    return img_writer_entry(handle, [&](img_thread_state* state, img_stream& s,
                                        std::int32_t& status) -> std::int64_t {
        // The header has two bytes for each dimension, hence the limit of 65535.
        if (!pixels || width == 0 || height == 0 || width > 65535 || height > 65535 ||
            !(depth == 24 || (depth == 8 && palette))) {
            status = IMG_ERR_ARGUMENT;
            return 0;
        }
        const bool mapped = depth == 8;
        std::uint8_t h[18] = {};
        h[1] = mapped ? 1 : 0;
        h[2] = mapped ? 1 : 2;
        if (mapped) {
            h[5] = 0;
            // The count is stored low byte first: 0 + 1 * 256.
            h[6] = 1; // 256 entries
            h[7] = 24;
        }
        h[12] = std::uint8_t(width);
        h[13] = std::uint8_t(width >> 8);
        h[14] = std::uint8_t(height);
        h[15] = std::uint8_t(height >> 8);
        h[16] = std::uint8_t(depth);
        // Both values contain the 0x20 bit, which read_tga_pixels takes as top row first; this
        // matches the order of the row loop below.
        h[17] = mapped ? 40 : 32;
        bool ok = s.write_n(h, 18);
        if (ok && mapped) {
            std::uint8_t map[768];
            for (int i = 0; i < 256; ++i) {
                // Three of each entry's four bytes are written, already blue first as the file
                // wants them; the fourth is dropped.
                map[3 * i] = palette[4 * i];
                map[3 * i + 1] = palette[4 * i + 1];
                map[3 * i + 2] = palette[4 * i + 2];
            }
            ok = s.write_n(map, 768);
        }
        if (!ok) {
            status = IMG_ERR_WRITE;
            return 0;
        }
        const int n = depth / 8;
        // The channel swap works in place and the caller's pixels are const, so each row is copied
        // first.
        std::vector<std::uint8_t> row(std::size_t(width) * n);
        for (std::uint32_t r = 0; r < height; ++r) {
            // The cast makes the product 64-bit where size_t is: 40000 by 40000 pixels of 3 bytes
            // is 4.8 billion, too much for 32 bits.
            std::memcpy(row.data(), pixels + std::size_t(r) * width * n, row.size());
            if (n == 3)
                for (std::uint32_t x = 0; x < width; ++x)
                    std::swap(row[3 * x], row[3 * x + 2]);
            if (!s.write_n(row.data(), std::int64_t(row.size()))) {
                status = IMG_ERR_WRITE;
                break;
            }
            if (!img_progress(state, r, height)) {
                status = IMG_ERR_CANCELLED;
                break;
            }
        }
        return s.size();
    });
}
