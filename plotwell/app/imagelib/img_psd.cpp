/*
 * Turns the merged image of a PSD file into an 8-bit indexed or a 24-bit picture, and writes
 * either kind back uncompressed. Reading follows the order of the file, as each helper leaves the
 * stream where the next one starts: header, palette, resources, the layer section (skipped),
 * compression, pixels. psd_reader then fills the image buffer one stored channel after another and
 * sets the caller's status where it fails. The file keeps its channels apart while the images here
 * interleave them, so both directions step through the samples with a stride.
 */
#include "plotwell/app/imagelib/img_psd.h"
#include "plotwell/app/imagelib/img_colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The count is compared with what is left, not added to the position, so a huge value cannot
// overflow a sum; a negative one is refused.
bool remaining_at_least(img_stream& s, std::int64_t bytes)
{
    return bytes >= 0 && bytes <= s.size() - s.tell();
}

// Decodes one PackBits row of `input` into `row` (cut at the row's length). False when a run
// needs more input than the row's count.
bool unpack_bits(const std::uint8_t* input, std::size_t count, std::uint8_t* row, std::size_t length)
{
    std::size_t in = 0, out = 0;
    while (in < count) {
        // The header byte is signed: 0 to 127 announces n + 1 literal bytes, -1 to -127 repeats
        // the next byte 1 - n times, and -128 is passed over. So 0xFD is -3 and stands for four
        // copies.
        const int n = std::int8_t(input[in++]);
        if (n >= 0) {
            const std::size_t literal = std::size_t(n) + 1;
            if (in + literal > count)
                return false;
            // `kept` limits what is written, not what is consumed: `in` moves past the whole
            // literal even when the row is full, so the next header is still found in its place.
            const std::size_t kept = std::min(literal, length - out);
            std::memcpy(row + out, input + in, kept);
            out += kept;
            in += literal;
        } else if (n != -128) {
            if (in >= count)
                return false;
            const std::size_t repeat = std::size_t(1 - n);
            const std::size_t kept = std::min(repeat, length - out);
            std::memset(row + out, input[in++], kept);
            out += kept;
        }
    }
    return true;
}

// The sizes, the channel count and `packbits` have to be set before read_channels runs. `status`
// refers to the caller's variable, so a failure shows there too.
struct psd_reader {
    img_thread_state* state;
    img_stream& s;
    std::int32_t& status;
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    bool packbits = false;
    std::vector<std::uint16_t> counts; // row byte counts, channel by channel

    // Reads channels 0 .. used - 1 into `out` with the given stride; rows of `row_bytes`.
    bool read_channels(int used, std::uint8_t* out, int stride, std::size_t row_bytes,
                       bool bits_to_indexes)
    {
        std::vector<std::uint8_t> row(row_bytes);
        std::vector<std::uint8_t> packed;
        if (packbits) {
            // The table of row counts covers all channels of the file, also those beyond `used`,
            // and stands before the first packed row, so it is read whole. With 4 channels of 100
            // rows it is 400 counts, 800 bytes, checked against the rest of the file before the
            // vector grows.
            const std::int64_t total = std::int64_t(channels) * height;
            if (!remaining_at_least(s, total * 2)) {
                status = IMG_ERR_READ;
                return false;
            }
            counts.resize(std::size_t(total));
            for (auto& c : counts)
                if (!s.read2_be(c)) {
                    status = IMG_ERR_READ;
                    return false;
                }
            // One buffer sized for the longest row serves them all. max_element needs a table that
            // is not empty, which the header's check of channels and height ensures.
            packed.resize(*std::max_element(counts.begin(), counts.end()) + std::size_t(1));
        }
        const std::int64_t progress_total = std::int64_t(used) * height;
        for (int c = 0; c < used; ++c) {
            for (std::uint32_t r = 0; r < height; ++r) {
                if (packbits) {
                    const std::size_t count = counts[std::size_t(c) * height + r];
                    // A row that unpacks to fewer than row_bytes then ends in zeros, not in bytes
                    // of the row before.
                    std::fill(row.begin(), row.end(), 0);
                    if (!s.read_exactly(packed.data(), std::int64_t(count)) ||
                        !unpack_bits(packed.data(), count, row.data(), row_bytes)) {
                        status = IMG_ERR_READ;
                        return false;
                    }
                } else if (!s.read_exactly(row.data(), std::int64_t(row_bytes))) {
                    status = IMG_ERR_READ;
                    return false;
                }
                // Successive channels fall between each other: with width 10 and stride 3, row 2
                // of channel 1 starts at byte 61 and goes on at 64. Bits are taken from the top
                // down, so pixel 10 is bit 5 of row[1].
                std::uint8_t* target = out + std::size_t(r) * width * stride + c;
                for (std::uint32_t x = 0; x < width; ++x)
                    target[std::size_t(x) * stride] =
                        bits_to_indexes ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
                // With several channels the count runs on across them: of 3 channels with 100
                // rows, row 5 of the third is step 205 of 300.
                const bool more = used == 1 ? img_progress(state, r, height)
                                            : img_progress(state, std::int64_t(c) * height + r, progress_total);
                if (!more) {
                    status = IMG_ERR_CANCELLED;
                    return false;
                }
            }
        }
        return true;
    }
};

struct psd_header {
    std::uint16_t channels = 0, bits = 0, mode = 0;
    std::uint32_t height = 0, width = 0;
};

// The fixed header; IMG_OK or the status of the fault.
std::int32_t read_psd_header(img_stream& s, psd_header& h)
{
    std::uint8_t signature[4];
    std::uint16_t version;
    if (!s.read_exactly(signature, 4) || std::memcmp(signature, "8BPS", 4) != 0 ||
        !s.read2_be(version) || version != 1)
        return IMG_ERR_NOT_PSD;
    if (!s.skip(6) || !s.read2_be(h.channels) || !s.read4_be(h.height) || !s.read4_be(h.width) ||
        !s.read2_be(h.bits) || !s.read2_be(h.mode))
        return IMG_ERR_READ;
    // One bit per sample goes with mode 0 and no other mode. Refusing zero sizes and channels here
    // lets the later code count on at least one row and one row count.
    if ((h.bits != 1 && h.bits != 8) || (h.bits == 1) != (h.mode == 0) || h.width == 0 || h.height == 0 ||
        h.channels == 0)
        return IMG_ERR_PSD_MODE;
    return IMG_OK;
}

// The colour mode data: a grey ramp for bitmap, grey, indexed and duotone files, then the
// stored palette of the first three when the section holds one.
bool read_psd_palette(img_stream& s, std::uint16_t mode, std::uint8_t* pal)
{
    std::uint32_t length;
    if (!s.read4_be(length) || !remaining_at_least(s, length))
        return false;
    // The ramp goes in first, so it stays where the section is shorter than 768 bytes, and for
    // mode 8 whatever its section holds. `pal` needs room for 1024 bytes.
    if (mode == 0 || mode == 1 || mode == 2 || mode == 8) {
        for (int i = 0; i < 256; ++i) {
            pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = std::uint8_t(i);
            pal[4 * i + 3] = 0;
        }
    }
    if ((mode == 0 || mode == 1 || mode == 2) && length >= 768) {
        std::uint8_t rgb[768];
        if (!s.read_exactly(rgb, 768))
            return false;
        // The file holds 256 reds, then the greens, then the blues, while `pal` takes blue, green,
        // red and an unused byte per entry. Entry 5 gets its red from rgb[5] and its blue from
        // rgb[517].
        for (int i = 0; i < 256; ++i) {
            pal[4 * i + 2] = rgb[i];
            pal[4 * i + 1] = rgb[256 + i];
            pal[4 * i] = rgb[512 + i];
        }
        length -= 768;
    }
    return s.skip(length);
}

// Image resources: every block starts with "8BIM"; they are walked to the section's end.
bool read_psd_resources(img_stream& s)
{
    std::uint32_t length;
    if (!s.read4_be(length) || !remaining_at_least(s, length))
        return false;
    // The section is read whole before the walk, so the stream already stands at its end when the
    // walk stops early.
    std::vector<std::uint8_t> resources(length);
    if (!s.read_exactly(resources.data(), length))
        return false;
    for (std::size_t at = 0; at < resources.size();) {
        if (resources.size() - at < 7 || std::memcmp(&resources[at], "8BIM", 4) != 0)
            return false;
        const std::size_t name = resources[at + 6];
        // The name is a length byte and its characters, padded to an even total: length 0 takes 2
        // bytes, 3 takes 4 and 4 takes 6.
        std::size_t next = at + 6 + ((name + 2) & ~std::size_t(1));
        if (next + 4 > resources.size())
            break;
        const std::int32_t size = std::int32_t(std::uint32_t(resources[next]) << 24 |
                                               std::uint32_t(resources[next + 1]) << 16 |
                                               std::uint32_t(resources[next + 2]) << 8 |
                                               resources[next + 3]);
        // A negative size ends the walk without an error, as does a size field cut off above; a
        // wrong signature or a rest of under 7 bytes fails the file.
        if (size < 0)
            break;
        at = next + 4 + ((std::size_t(size) + 1) & ~std::size_t(1));
    }
    return true;
}

// Whether the file's colour mode and compression can be read at the asked depth.
std::int32_t check_psd_mode(std::uint16_t mode, std::uint16_t compression, int depth)
{
    // Depth 8 takes the modes read as one channel, which a palette can show; modes 3 and 4 have to
    // be asked for at depth 24.
    if (depth == 8 && mode != 0 && mode != 1 && mode != 2 && mode != 8)
        return IMG_ERR_DEPTH;
    if (depth == 24 && mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 4 && mode != 8)
        return IMG_ERR_PSD_MODE;
    if (mode == 0 && compression == 0)
        return IMG_ERR_PSD_MODE;
    return IMG_OK;
}

// One channel of indexes (or of bits), kept as indexes at depth 8, expanded to 24 bits otherwise.
bool read_psd_indexed(psd_reader& reader, std::uint16_t mode, int depth, std::uint8_t* pal,
                      std::size_t row_bytes, std::uint8_t* image)
{
    const std::size_t pixels = std::size_t(reader.width) * reader.height;
    std::vector<std::uint8_t> indexes(pixels);
    if (!reader.read_channels(1, indexes.data(), 1, row_bytes, mode == 0))
        return false;
    // A set bit is black. At depth 8 the palette is rewritten with entry 0 white and the rest
    // black, replacing what read_psd_palette put there; at depth 24 the pixels become 0 or 255
    // directly, without the palette.
    if (mode == 0) {
        if (depth == 8) {
            std::memset(pal, 0, 1024);
            std::memset(pal, 255, 4);
        } else {
            for (std::size_t i = 0; i < pixels; ++i)
                std::memset(image + 3 * i, indexes[i] ? 0 : 255, 3);
            return true;
        }
    }
    if (depth == 8)
        std::memcpy(image, indexes.data(), pixels);
    else
        img_index8_to_rgb24(indexes.data(), image, reader.width, reader.height, pal);
    return true;
}

// CMYK pixels (four bytes) to RGB (three), in place from the start.
void psd_cmyk_to_rgb(std::uint8_t* p, std::size_t pixels)
{
    // Going forwards makes this work in place: pixel i is written no further than byte 3 * i + 2,
    // inside or before its own four bytes, which are read by then. Samples are stored inverted,
    // 255 meaning no ink, so each is scaled by k: c = 200 and k = 128 give 25600 / 255 = 100.
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned c = p[4 * i], m = p[4 * i + 1], y = p[4 * i + 2], k = p[4 * i + 3];
        p[3 * i] = std::uint8_t(c * k / 255);
        p[3 * i + 1] = std::uint8_t(m * k / 255);
        p[3 * i + 2] = std::uint8_t(y * k / 255);
    }
}

std::uint8_t* read_psd(img_thread_state* state, img_stream& s, std::int32_t& status, int depth,
                       std::uint8_t* palette, std::int32_t* out_width, std::int32_t* out_height)
{
    psd_header h;
    if ((status = read_psd_header(s, h)) != IMG_OK)
        return nullptr;
    const std::uint16_t mode = h.mode;
    const std::uint32_t width = h.width, height = h.height;
    *out_width = std::int32_t(width);
    *out_height = std::int32_t(height);

    std::uint8_t own_palette[1024];
    // At depth 24 the palette serves only the conversion, so a local one is used and the caller's
    // may be null.
    std::uint8_t* pal = depth == 8 ? palette : own_palette;
    std::uint32_t length;
    std::uint16_t compression;
    if (!read_psd_palette(s, mode, pal) || !read_psd_resources(s) || !s.read4_be(length) ||
        !remaining_at_least(s, length) || !s.skip(length) || !s.read2_be(compression) || compression > 1) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    if ((status = check_psd_mode(mode, compression, depth)) != IMG_OK)
        return nullptr;
    const int used = mode == 3 ? 3 : (mode == 4 ? 4 : 1);
    std::size_t bytes;
    // The buffer has to fit the larger of the stored and the final pixel: grey at depth 24 arrives
    // as 1 byte and ends as 3, CMYK arrives as 4 and is cut to 3 at the end.
    if (h.channels < used || !img_image_bytes(width, height, std::max(used, depth / 8), bytes)) {
        status = IMG_ERR_PSD_MODE;
        return nullptr;
    }
    // Two stored bytes of PackBits repeat a byte at most 128 times.
    const std::int64_t coded_row = mode == 0 ? (std::int64_t(width) + 7) / 8 : std::int64_t(width);
    if (!img_stream_can_hold(s, coded_row * height * used, compression == 1 ? 64 : 1)) {
        status = IMG_ERR_READ;
        return nullptr;
    }
    img_global_buffer image;
    if (!image.allocate(std::int64_t(bytes))) {
        status = IMG_ERR_MEMORY;
        return nullptr;
    }
    psd_reader reader{state, s, status};
    reader.width = width;
    reader.height = height;
    reader.channels = h.channels;
    reader.packbits = compression == 1;
    const std::size_t row_bytes = mode == 0 ? (std::size_t(width) + 7) / 8 : width;
    if (used == 1)
        return read_psd_indexed(reader, mode, depth, pal, row_bytes, image.data()) ? image.release() : nullptr;
    if (!reader.read_channels(used, image.data(), used, row_bytes, false))
        return nullptr;
    // The conversion has to come before the resize, which cuts the buffer from four bytes a pixel
    // to three.
    if (mode == 4) {
        const std::size_t pixels = std::size_t(width) * height;
        psd_cmyk_to_rgb(image.data(), pixels);
        if (!image.grow(std::int64_t(pixels) * 3)) {
            status = IMG_ERR_MEMORY;
            return nullptr;
        }
    }
    return image.release();
}

} // namespace

std::uint8_t* img_read_psd(img_input handle, std::int32_t* width, std::int32_t* height,
                           int depth, std::uint8_t* palette)
{
    return img_reader_entry(handle, width, height, [&](img_thread_state* state, img_stream& s,
                                        std::int32_t& status) -> std::uint8_t* {
        if ((depth != 8 && depth != 24) || (depth == 8 && !palette)) {
            status = IMG_ERR_ARGUMENT;
            return nullptr;
        }
        // The sizes are handed over even when the image is null, so a failure after the header
        // still tells the dimensions; before it they are 0.
        std::int32_t w = 0, h = 0;
        std::uint8_t* image = read_psd(state, s, status, depth, palette, &w, &h);
        if (width)
            *width = w;
        if (height)
            *height = h;
        return image;
    });
}

std::int64_t img_write_psd(img_output handle, const std::uint8_t* pixels, std::uint32_t width,
                           std::uint32_t height, int depth, const std::uint8_t* palette, double dots_per_inch)
{
    return img_writer_entry(handle, [&](img_thread_state* state, img_stream& s,
                                        std::int32_t& status) -> std::int64_t {
        if (!pixels || width == 0 || height == 0 || !(depth == 24 || (depth == 8 && palette))) {
            status = IMG_ERR_ARGUMENT;
            return 0;
        }
        const int channels = depth == 24 ? 3 : 1;
        bool ok = s.write_n("8BPS", 4) && s.write2_be(1) && s.write_n("\0\0\0\0\0\0", 6) &&
                  s.write2_be(std::uint16_t(channels)) && s.write4_be(height) && s.write4_be(width) &&
                  s.write2_be(8) && s.write2_be(depth == 24 ? 3 : 2);
        if (ok && depth == 8) {
            std::uint8_t map[768];
            for (int i = 0; i < 256; ++i) {
                map[i] = palette[4 * i + 2];
                map[256 + i] = palette[4 * i + 1];
                map[512 + i] = palette[4 * i];
            }
            ok = s.write4_be(768) && s.write_n(map, 768);
        } else if (ok) {
            ok = s.write4_be(0);
        }
        if (dots_per_inch >= 1) {
            // the resolution resource: 16.16 fixed pixels per inch across and down, shown in inches
            const std::uint32_t fixed = std::uint32_t(std::lround(std::min(dots_per_inch, 32767.0) * 65536));
            // The length 28 is made up of 4 bytes of signature, 2 of id, 2 of empty padded name, 4
            // of size and 16 of data; it has to change with them.
            ok = ok && s.write4_be(28) && s.write_n("8BIM", 4) && s.write2_be(0x03ED) && s.write2_be(0) &&
                 s.write4_be(16) && s.write4_be(fixed) && s.write2_be(1) && s.write2_be(1) && s.write4_be(fixed) &&
                 s.write2_be(1) && s.write2_be(1);
        } else {
            ok = ok && s.write4_be(0);
        }
        // An empty layer section, then compression 0, so the rows follow as they are.
        ok = ok && s.write4_be(0) && s.write2_be(0);
        if (!ok) {
            status = IMG_ERR_WRITE;
            return s.size();
        }
        std::vector<std::uint8_t> row(width);
        // The interleaved picture is walked once per channel, since the file wants whole planes. A
        // failed write breaks only the row loop; the status then skips the progress call and ends
        // this loop.
        for (int c = 0; c < channels && !status; ++c) {
            for (std::uint32_t r = 0; r < height; ++r) {
                const std::uint8_t* in = pixels + std::size_t(r) * width * channels + c;
                for (std::uint32_t x = 0; x < width; ++x)
                    row[x] = in[std::size_t(x) * channels];
                if (!s.write_n(row.data(), width)) {
                    status = IMG_ERR_WRITE;
                    break;
                }
            }
            if (!status && !img_progress(state, depth == 24 ? std::int64_t(height) * c : height,
                                         depth == 24 ? 3 * std::int64_t(height) : height))
                status = IMG_ERR_CANCELLED;
        }
        return s.size();
    });
}
