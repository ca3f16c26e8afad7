// The PNG writer of runs: its files read back through libpng with the pixels they were made of,
// every chunk's CRC and the zlib stream (its checksum, its exact end) checked apart, on sizes from
// one pixel to rows of 98,304 bytes and on rows either side of the reach of a match one row back.
#include "plotwell/app/tests/imagelib/imagelib_test_helpers.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

namespace {

using imgtest::bytes;

enum class content { blank, white, chart, noise, high_noise, stripes, ramp, slope };

const char* content_name(content c)
{
    switch (c) {
    case content::blank: return "blank";
    case content::white: return "white";
    case content::chart: return "chart";
    case content::noise: return "noise";
    case content::high_noise: return "high noise";
    case content::stripes: return "stripes";
    case content::ramp: return "ramp";
    case content::slope: return "slope";
    }
    return "";
}

// Pixels of the content, `channels` bytes each.
bytes make_pixels(content c, std::uint32_t width, std::uint32_t height, int channels)
{
    const std::size_t row = std::size_t(width) * std::size_t(channels);
    bytes p(row * height, 0);
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* r = p.data() + row * y;
        for (std::size_t i = 0; i < row; ++i) {
            const std::size_t x = i / std::size_t(channels);
            std::uint8_t v = 0;
            switch (c) {
            case content::blank: v = 0; break;
            case content::white: v = 255; break;
            case content::chart: {
                // a white page, a frame, a sloping line two pixels wide and a few grey dots of text
                v = 255;
                if (x == 2 || x + 3 == width || y == 1 || y + 2 == height) v = 0;
                const std::size_t line = std::size_t(y) * width / std::max<std::uint32_t>(height, 1);
                if (x >= line && x < line + 2) v = std::uint8_t(40 + 60 * (i % std::size_t(channels)));
                if (y % 17 == 5 && x % 29 < 4) v = 128;
                break;
            }
            case content::noise: v = std::uint8_t(random()); break;
            case content::high_noise: v = std::uint8_t(144 + random() % 112); break;
            case content::stripes: v = std::uint8_t((x / 5) % 2 ? 200 : 20); break;
            // rows that differ from the row above by the same bytes every row (matched one row
            // back where that is in reach), though no two neighbouring bytes are alike
            case content::ramp: v = std::uint8_t((i * i * 7) % 251 + y * ((i * 13) % 17)); break;
            case content::slope: v = std::uint8_t(x + y); break;
            }
            r[i] = v;
        }
    }
    return p;
}

// The bytes of a PNG of the rows through the runs' writer; empty where it failed.
std::string runs_png(const bytes& pixels, std::uint32_t width, std::uint32_t height, int channels, std::int32_t& error)
{
    img_png_runs packed(width, height, channels);
    const std::size_t row = std::size_t(width) * std::size_t(channels);
    for (std::uint32_t y = 0; y < height; ++y) packed.add(pixels.data() + row * y);
    std::string file(pixels.size() + pixels.size() / 8 + 65536, '\0');
    img_output out = img_open_memory_output(file.data(), std::int64_t(file.size()));
    const std::uint32_t resolution[3] = {3780, 3780, 1};
    const bytes palette = imgtest::test_palette();
    img_write_png_runs(out, packed, channels == 3 ? 7 : 0, palette.data(), resolution);
    error = img_get_last_error();
    file.resize(std::size_t(img_memory_written(out)));
    img_close_output(out);
    return error ? std::string() : file;
}

// The same rows through the libpng writer.
std::string libpng_png(const bytes& pixels, std::uint32_t width, std::uint32_t height, int channels)
{
    std::string file(pixels.size() + pixels.size() / 8 + 65536, '\0');
    img_output out = img_open_memory_output(file.data(), std::int64_t(file.size()));
    img_write_png(out, pixels.data(), width, height, width * std::uint32_t(channels), 8, 0, nullptr, channels == 3 ? 2 : 0,
                  0, 0, nullptr);
    file.resize(std::size_t(img_get_last_error() ? 0 : img_memory_written(out)));
    img_close_output(out);
    return file;
}

// The pixels libpng reads from the file (its simplified reader), in the channels given.
bytes libpng_pixels(const std::string& file, int channels, std::uint32_t& width, std::uint32_t& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    bytes out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return out;
}

std::uint32_t be32(const std::string& s, std::size_t at)
{
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

// The file's chunks checked one by one (each CRC; nothing after IEND) and its zlib stream whole:
// inflated to exactly `raw_bytes`, its Adler-32 right and its last byte the IDATs' last. Returns
// the chunks' types in order and the stream's size.
std::string check_chunks(const std::string& file, std::size_t raw_bytes, std::size_t& stream_bytes)
{
    std::string types, stream;
    EXPECT_EQ(file.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = be32(file, at);
        if (at + 12 + length > file.size()) break;
        const std::string type = file.substr(at + 4, 4);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4);
        EXPECT_EQ(crc, be32(file, at + 8 + length)) << "the CRC of " << type;
        if (type == "IDAT") stream += file.substr(at + 8, length);
        // (the IDATs in a row named once: how many there are is the writer's choice)
        if (!(type == "IDAT" && types.size() >= 4 && types.compare(types.size() - 4, 4, "IDAT") == 0))
            types += (types.empty() ? "" : ",") + type;
        at += 12 + length;
        if (type == "IEND") break;
    }
    EXPECT_EQ(at, file.size()) << "bytes after IEND or a chunk cut short";
    stream_bytes = stream.size();
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    bytes raw(raw_bytes + 16);
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = raw.data();
    z.avail_out = static_cast<uInt>(raw.size());
    // (Z_STREAM_END only with the right Adler-32)
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.total_out, raw_bytes);
    EXPECT_EQ(z.total_in, stream.size()) << "the stream ends before the last IDAT byte";
    if (stream.size() >= 4) EXPECT_EQ(adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(z.total_out)), be32(stream, stream.size() - 4));
    inflateEnd(&z);
    return types;
}

TEST(PngRuns, WrittenPixelsReadBackThroughLibpngAsLibpngsOwnFileDoes)
{
    struct shape {
        std::uint32_t width, height;
        int channels;
    };
    // (16,383 .. 16,385 and 32,766 .. 32,768 bytes a row: a match one row back reaches 32,768
    // bytes, a row and its filter byte; 22000 x 130, 30000 and 32768 wide: rows of 66,000, 90,000
    // and 98,304 bytes, more than a stored block holds)
    const shape shapes[] = {{1, 1, 3},     {1, 1, 1},     {2, 1, 3},     {1, 2, 3},     {3, 3, 3},       {7, 5, 1},
                            {1600, 40, 3}, {800, 60, 3},  {16383, 3, 1}, {16384, 3, 1}, {16385, 3, 1},   {32766, 3, 1},
                            {32767, 3, 1}, {32768, 3, 1}, {22000, 130, 3}, {30000, 6, 3}, {32768, 70, 3}};
    const content contents[] = {content::blank, content::white,   content::chart, content::noise,
                                content::high_noise, content::stripes, content::ramp,  content::slope};
    for (const shape& s : shapes)
        for (const content c : contents) {
            // (the largest shapes with the kinds of rows that differ most: enough for their cases)
            if (std::size_t(s.width) * s.height * std::size_t(s.channels) > 4000000 && c != content::chart &&
                c != content::noise && c != content::ramp)
                continue;
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(s.channels) + " " +
                         content_name(c));
            const bytes pixels = make_pixels(c, s.width, s.height, s.channels);
            std::int32_t error = 0;
            const std::string ours = runs_png(pixels, s.width, s.height, s.channels, error);
            ASSERT_EQ(error, 0);
            std::size_t stream = 0;
            const std::string types =
                check_chunks(ours, std::size_t(s.height) * (std::size_t(s.width) * std::size_t(s.channels) + 1), stream);
            EXPECT_EQ(types, s.channels == 3 ? "IHDR,PLTE,pHYs,tIME,IDAT,IEND" : "IHDR,pHYs,tIME,IDAT,IEND");
            std::uint32_t w = 0, h = 0;
            EXPECT_TRUE(libpng_pixels(ours, s.channels, w, h) == pixels) << "our file read back";
            EXPECT_EQ(w, s.width);
            EXPECT_EQ(h, s.height);
            const std::string theirs = libpng_png(pixels, s.width, s.height, s.channels);
            ASSERT_FALSE(theirs.empty());
            EXPECT_TRUE(libpng_pixels(theirs, s.channels, w, h) == pixels) << "libpng's file read back";
            // runs pack as tight as deflate's search (a little more room allowed), and rows the
            // codes would not shorten go stored, hardly larger than they are
            // (rows of bytes that only repeat at a distance, as a slope or a pattern, are what the
            // search finds and runs do not: not a chart's rows)
            if (c != content::ramp && c != content::noise && c != content::high_noise && c != content::slope)
                EXPECT_LE(ours.size(), theirs.size() * 3 / 2 + 200);
            EXPECT_LE(stream, pixels.size() + std::size_t(s.height) * 60 + 64);
        }
}

// A match one row back is taken where the row above is in reach (32,768 bytes back at the most)
// and not past it: rows that differ from the row above by the same bytes pack to a fraction of
// their size within reach; beyond it the stream still inflates (no distance past the window) to
// the pixels.
TEST(PngRuns, RowsAsTheRowAboveAreMatchedWithinTheWindowOnly)
{
    for (const std::uint32_t width : {32766u, 32767u, 32768u, 32769u}) {
        SCOPED_TRACE(width);
        const bytes pixels = make_pixels(content::ramp, width, 8, 1);
        std::int32_t error = 0;
        const std::string ours = runs_png(pixels, width, 8, 1, error);
        ASSERT_EQ(error, 0);
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(libpng_pixels(ours, 1, w, h) == pixels);
        const bool in_reach = width + 1 <= img_png_runs::kWindow;
        std::size_t stream = 0;
        check_chunks(ours, std::size_t(8) * (width + 1), stream);
        if (in_reach) EXPECT_LT(ours.size(), pixels.size() / 4);
    }
}

// Pictures whose rows change kind from row to row, so that every way of packing a row follows
// every other: a row as the one above (its difference all zeros), as the row two above (rows that
// alternate), noise (a stored row), runs of about n x 258 bytes, and a few words of bytes set at
// places some 32,768 bytes apart (matches back to literals, in rows stored or as zeros, at the
// window's edge). Each file reads back to its pixels, its stream checked whole.
TEST(PngRuns, RowsOfEveryKindInTurnReadBack)
{
    std::mt19937 random(11);
    const bytes word = {17, 250, 3, 99, 42, 180, 7, 66, 128, 5, 222, 31};
    for (int picture = 0; picture < 40; ++picture) {
        // (widths either side of the reach of a match one row back, and of a run's longest match)
        static const std::uint32_t widths[] = {1, 86, 87, 259, 700, 5461, 10922, 10923, 16384, 32769};
        const std::uint32_t width = widths[std::size_t(picture) % std::size(widths)];
        const int channels = picture % 3 == 0 ? 1 : 3;
        const std::size_t row = std::size_t(width) * std::size_t(channels);
        const auto height = static_cast<std::uint32_t>(std::clamp<std::size_t>(600000 / row, 3, 120));
        bytes pixels(row * height, 255);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* r = pixels.data() + row * y;
            switch (random() % 6) {
            case 0:
                if (y > 0) std::memcpy(r, r - row, row);
                break;
            case 1:
                if (y > 1) std::memcpy(r, r - 2 * row, row);
                break;
            case 2:
                for (std::size_t i = 0; i < row; ++i) r[i] = std::uint8_t(random());
                break;
            case 3:
                for (std::size_t i = 0; i < row;) {
                    const std::size_t length = (1 + random() % 3) * 258 + random() % 7 - 3;
                    const auto v = std::uint8_t(random() % 4 * 80);
                    for (std::size_t k = 0; k < length && i < row; ++k) r[i++] = v;
                }
                break;
            default:
                if (y > 0) std::memcpy(r, r - row, row);
                break;
            }
            // the words some 32,768 bytes apart through the picture, across the rows
            for (std::size_t at = std::size_t(random() % 32768); at < row * height; at += 32768 - 4 + random() % 9)
                if (at / row == y)
                    for (std::size_t k = 0; k < word.size() && at + k < row * (y + 1); ++k) pixels[at + k] = word[k];
        }
        SCOPED_TRACE(std::to_string(picture) + ": " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                     std::to_string(channels));
        std::int32_t error = 0;
        const std::string ours = runs_png(pixels, width, height, channels, error);
        ASSERT_EQ(error, 0);
        std::size_t stream = 0;
        check_chunks(ours, std::size_t(height) * (row + 1), stream);
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(libpng_pixels(ours, channels, w, h) == pixels);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
}

// A file whose rows are not all given, or that does not fit its output, is not written.
TEST(PngRuns, MissingRowsAndAShortOutputFail)
{
    const bytes pixels = make_pixels(content::chart, 300, 40, 3);
    {
        img_png_runs packed(300, 40, 3);
        for (int y = 0; y < 39; ++y) packed.add(pixels.data() + std::size_t(y) * 900);
        bytes memory(1 << 20);
        img_output out = img_open_memory_output(memory.data(), std::int64_t(memory.size()));
        EXPECT_EQ(img_write_png_runs(out, packed, 0, nullptr, nullptr), 0);
        EXPECT_NE(img_get_last_error(), 0);
        img_close_output(out);
    }
    std::size_t whole = 0;
    {
        img_png_runs packed(300, 40, 3);
        for (int y = 0; y < 40; ++y) packed.add(pixels.data() + std::size_t(y) * 900);
        bytes memory(1 << 20);
        img_output out = img_open_memory_output(memory.data(), std::int64_t(memory.size()));
        whole = std::size_t(img_write_png_runs(out, packed, 0, nullptr, nullptr));
        ASSERT_EQ(img_get_last_error(), 0);
        img_close_output(out);
    }
    for (const std::size_t room : {std::size_t(0), std::size_t(33), whole / 2, whole - 1}) {
        img_png_runs packed(300, 40, 3);
        for (int y = 0; y < 40; ++y) packed.add(pixels.data() + std::size_t(y) * 900);
        bytes memory(room + 1);
        img_output out = img_open_memory_output(memory.data(), std::int64_t(room));
        EXPECT_EQ(img_write_png_runs(out, packed, 0, nullptr, nullptr), 0) << room;
        EXPECT_NE(img_get_last_error(), 0) << room;
        img_close_output(out);
    }
}

} // namespace
