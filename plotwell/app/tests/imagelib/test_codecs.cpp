/*
 * Exercises file type detection and the readers and writers of the image formats from both sides.
 * Round trips push known pixels through a writer and the matching reader, while byte strings
 * assembled by small header builders pin down layouts, packings and error codes that the library's
 * own writers would not produce. Fixture files supply pictures encoded elsewhere, compared with
 * the pixels of one reference picture. The last tests starve the writers of room and cancel work
 * through the progress callback. Progress and gamma settings outlive a single call, so the tests
 * that change them set them again before later work depends on them.
 */
#include "plotwell/app/tests/imagelib/imagelib_test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace imgtest;

// Pads the given start to 44 bytes, the least that img_guess_file_type accepts, and returns the
// type it reports. The filler is 0x01 rather than zero, so the padding does not extend a signature
// made of zeros. With a file name the bytes go through a real file, because a memory input has no
// name for the guess to use.
std::int32_t detect(const std::string& bytes44, const std::string& file_name = "")
{
    std::string data = bytes44;
    data.resize(std::max<std::size_t>(data.size(), 44), '\x01');
    if (file_name.empty()) {
        img_input in = img_open_memory_input(data.data(), std::int64_t(data.size()));
        const std::int32_t type = img_guess_file_type(in);
        img_close_input(in);
        return type;
    }
    quelmtest::TempDir dir;
    const std::string path = dir.file(file_name);
    quelmtest::WriteFileBytes(path, data);
    img_input in = img_open_file_input(path.c_str());
    const std::int32_t type = img_guess_file_type(in);
    img_close_input(in);
    return type;
}

TEST(ImageCodecs, DetectionOfEverySignature)
{
    // Starts that contain a zero byte are built with an explicit length, since construction from a
    // plain literal would stop at that zero. After 0x0A the next byte decides: 0, 2, 3 and 5 give
    // type 5, but 4 gives 0.
    const struct { std::string start; std::int32_t type; } cases[] = {
        {"BM", 1}, {"PAX", 9}, {"GIF89a", 2}, {"GIF87a", 2}, {"\xFF\xD8\xFF\xE0", 3},
        {"\xFF\xD8\xFF\xE1", 3}, {std::string("\x0A\x00", 2), 5}, {"\x0A\x02", 5}, {"\x0A\x03", 5},
        {"\x0A\x05", 5}, {"\x0A\x04", 0}, {"MM", 6}, {"II", 6}, {"\x89PNG\r\n\x1A\n", 4},
        {std::string("\x01\x00\x09\x00\x00", 5), 7}, {"\xD7\xCD\xC6\x9A", 7}, {"8BPS", 10},
        {"TLA\x01", 11}, {"TLAU", 12}, {std::string("\x00\x00", 2), 13}, {"xyz", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.start), c.type) << "start " << c.start;
    // This mark sits at offset 40 and fills the last four of the 44 bytes, so the start of the
    // file alone cannot identify the type.
    std::string emf(44, '\x02');
    emf.replace(40, 4, " EMF");
    EXPECT_EQ(detect(emf), 8);
    EXPECT_EQ(img_get_last_error(), 0);
}

TEST(ImageCodecs, DetectionByNameAndShortFiles)
{
    // Two leading zero bytes alone mean type 13. A name ending in .tga, in either case, turns the
    // same bytes into 14, whereas the recognised start BM wins over the name.
    const std::string zeros("\x00\x00\x02", 3);
    EXPECT_EQ(detect(zeros, "picture.TGA"), 14);
    EXPECT_EQ(detect(zeros, "picture.tga"), 14);
    EXPECT_EQ(detect(zeros, "picture.wbmp"), 13);
    EXPECT_EQ(detect(zeros), 13) << "a memory input has no name";
    EXPECT_EQ(detect(std::string("\x00\x01\x01", 3), "mapped.tga"), 0) << "TGA with colour map";
    EXPECT_EQ(detect("BM", "picture.tga"), 1);

    // One byte short of the 44 that are needed: the answer is 0 with a read error, unlike an
    // unknown start of full length, which gives 0 and leaves no error.
    const std::string short_file(43, 'B');
    img_input in = img_open_memory_input(short_file.data(), 43);
    EXPECT_EQ(img_guess_file_type(in), 0);
    EXPECT_EQ(img_get_last_error(), IMG_ERR_READ);
    img_close_input(in);
    EXPECT_EQ(img_guess_file_type(nullptr), 0);
    EXPECT_EQ(img_get_last_error(), IMG_ERR_ARGUMENT);
}

TEST(ImageCodecs, ReadersRefuseUnknownDepthsWithoutReading)
{
    // The data is no valid picture for these readers, so getting the argument error instead of a
    // format error shows that the depth is checked before the content.
    const reader_fn readers[] = {img_read_bmp, img_read_pcx, img_read_tga, img_read_psd,
                                 img_read_png, img_read_jpeg};
    const std::string data(100, 'x');
    for (reader_fn reader : readers) {
        const decoded d = read_memory(data, reader, 16);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, IMG_ERR_ARGUMENT);
    }
}

// --- round trips through our own writers and readers ---------------------------------------

struct own_format {
    // Names the test file and labels the failure messages.
    const char* name;
    // Depth of the pixels handed to the writer; 24 selects rgb_picture and 8 selects
    // index_picture.
    int depth;
    // Takes output, pixels, width, height and palette, and returns the size in bytes; the 24-bit
    // entries ignore the palette.
    std::function<std::int64_t(img_output, const bytes&, int, int, const bytes&)> write;
    reader_fn read;
};

const own_format own_formats[] = {
    {"bmp24", 24, [](img_output o, const bytes& p, int w, int h, const bytes&) {
         return img_write_bmp(o, p.data(), w, h, 24, 0, nullptr, 0, nullptr); }, img_read_bmp},
    {"bmp8", 8, [](img_output o, const bytes& p, int w, int h, const bytes& pal) {
         return img_write_bmp(o, p.data(), w, h, 8, 256, pal.data(), 0, nullptr); }, img_read_bmp},
    {"bmp8rle", 8, [](img_output o, const bytes& p, int w, int h, const bytes& pal) {
         // Differs from bmp8 in the argument after the palette: 1 asks for run-length packing.
         return img_write_bmp(o, p.data(), w, h, 8, 256, pal.data(), 1, nullptr); }, img_read_bmp},
    {"pcx24", 24, [](img_output o, const bytes& p, int w, int h, const bytes&) {
         return img_write_pcx(o, p.data(), w, h, 24, nullptr); }, img_read_pcx},
    {"pcx8", 8, [](img_output o, const bytes& p, int w, int h, const bytes& pal) {
         return img_write_pcx(o, p.data(), w, h, 8, pal.data()); }, img_read_pcx},
    {"tga24", 24, [](img_output o, const bytes& p, int w, int h, const bytes&) {
         return img_write_tga(o, p.data(), w, h, 24, nullptr); }, img_read_tga},
    {"tga8", 8, [](img_output o, const bytes& p, int w, int h, const bytes& pal) {
         return img_write_tga(o, p.data(), w, h, 8, pal.data()); }, img_read_tga},
    {"psd24", 24, [](img_output o, const bytes& p, int w, int h, const bytes&) {
         return img_write_psd(o, p.data(), w, h, 24, nullptr); }, img_read_psd},
    {"psd8", 8, [](img_output o, const bytes& p, int w, int h, const bytes& pal) {
         return img_write_psd(o, p.data(), w, h, 8, pal.data()); }, img_read_psd},
    {"png24", 24, [](img_output o, const bytes& p, int w, int h, const bytes&) {
         // The argument after the height is the byte length of a row, w * 3 here and w for
         // indexes. The later 2 and 3 are the PNG colour types for true colour and for a palette.
         return img_write_png(o, p.data(), w, h, w * 3, 8, 0, nullptr, 2, 0, 0, nullptr); }, img_read_png},
    {"png8", 8, [](img_output o, const bytes& p, int w, int h, const bytes& pal) {
         return img_write_png(o, p.data(), w, h, w, 8, 256, pal.data(), 3, 0, 0, nullptr); }, img_read_png},
};

// Writes each format at several widths and expects the identical pixels back. Odd widths matter
// because some formats pad their rows: a 24-bit BMP row of width 1 grows from 3 bytes to 4, and a
// PCX line of 7 indexes grows to 8. The reader is chosen by the table, so the file needs no
// extension.
TEST(ImageCodecs, LosslessRoundTripsAtOddAndEvenWidths)
{
    quelmtest::TempDir dir;
    const bytes palette = test_palette();
    for (const own_format& f : own_formats) {
        for (int width : {1, 6, 7, 33}) {
            const int height = 3;
            const bytes pixels = f.depth == 24 ? rgb_picture(width, height) : index_picture(width, height);
            const std::string path = dir.file(std::string(f.name) + std::to_string(width));
            const written w = write_file(path, [&](img_output o) { return f.write(o, pixels, width, height, palette); });
            ASSERT_EQ(w.error, 0) << f.name << " width " << width;
            // The writer's return value must match the real length on disk, including any header
            // fields it went back to patch.
            EXPECT_EQ(w.size, std::int64_t(quelmtest::ReadFileBytes(path).size())) << f.name;
            // An 8-bit file is read as indexes and again as colours; for a 24-bit format both
            // passes use the same depth.
            for (int depth : {f.depth, 24}) {
                const decoded d = read_file(path, f.read, depth);
                ASSERT_TRUE(d.ok) << f.name << " width " << width << " depth " << depth << " error " << d.error;
                EXPECT_EQ(d.width, width);
                EXPECT_EQ(d.height, height);
                const bytes expected = depth == f.depth ? pixels : expand(pixels, palette);
                EXPECT_EQ(d.pixels, expected) << f.name << " width " << width << " depth " << depth;
                // The pictures use just the indexes 0 to 15, and a writer may lose the unused
                // fourth byte of an entry, so 16 entries are compared over three bytes each.
                if (depth == 8)
                    for (int i = 0; i < 16; ++i)
                        EXPECT_EQ(0, std::memcmp(&d.palette[4 * i], &palette[4 * i], 3)) << f.name << " entry " << i;
            }
        }
    }
}

// Cuts a good file at several places and requires a clear outcome: either no picture and an error
// code, or a picture and no error. The sole format allowed to succeed is pcx8, whose palette comes
// after the rows, so a cut in the palette still leaves complete pixels.
TEST(ImageCodecs, TruncatedFilesGiveNoImage)
{
    quelmtest::TempDir dir;
    const bytes palette = test_palette();
    for (const own_format& f : own_formats) {
        const int width = 9, height = 7;
        const bytes pixels = f.depth == 24 ? rgb_picture(width, height) : index_picture(width, height);
        const std::string path = dir.file(f.name);
        write_file(path, [&](img_output o) { return f.write(o, pixels, width, height, palette); });
        const std::string whole = quelmtest::ReadFileBytes(path);
        // For pcx8 the file is 128 + 7 × 10 + 769 = 967 bytes. Cutting at 167 falls inside the
        // rows and must fail, while 483 and 966 fall inside the palette block and leave the rows
        // whole.
        for (std::size_t cut : {std::size_t(0), std::size_t(10), whole.size() / 2, whole.size() - 800,
                                whole.size() - 1}) {
            // For a file under 800 bytes the subtraction wraps around to a huge unsigned value;
            // this test drops that cut. The 24-bit BMP, with 54 + 7 × 28 = 250 bytes, is such a
            // file.
            if (cut >= whole.size())
                continue;
            const decoded d = read_memory(whole.substr(0, cut), f.read, 24);
            // A file cut inside the trailing 256-colour palette of PCX still has its rows.
            if (d.ok) {
                EXPECT_EQ(d.error, 0);
                EXPECT_EQ(std::string(f.name), "pcx8") << "cut at " << cut;
            } else {
                EXPECT_NE(d.error, 0) << f.name << " cut at " << cut;
            }
        }
    }
}

TEST(ImageCodecs, BmpOtherDepths)
{
    quelmtest::TempDir dir;
    const bytes palette = test_palette();
    // 1 bit: rows of (width + 7) / 8 bytes, unused bits zero.
    const bytes one_bit = {0b10110000, 0b01000000, 0b11110000};
    const std::string path1 = dir.file("one.bmp");
    ASSERT_EQ(write_file(path1, [&](img_output o) {
                  return img_write_bmp(o, one_bit.data(), 4, 3, 1, 2, palette.data(), 0, nullptr); }).error, 0);
    decoded d = read_file(path1, img_read_bmp, 1);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, one_bit);
    d = read_file(path1, img_read_bmp, 24);
    ASSERT_TRUE(d.ok);
    // The top bit of 0b10110000 is 1, so the pixel takes entry 1, whose red byte is at 4 × 1 + 2 =
    // 6.
    EXPECT_EQ(d.pixels[0], palette[6]) << "first pixel is entry 1";

    // 4 bits.
    const bytes nibbles = {0x12, 0x30, 0x45, 0x60};
    const std::string path4 = dir.file("four.bmp");
    ASSERT_EQ(write_file(path4, [&](img_output o) {
                  return img_write_bmp(o, nibbles.data(), 3, 2, 4, 16, palette.data(), 0, nullptr); }).error, 0);
    d = read_file(path4, img_read_bmp, 8);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (bytes{1, 2, 3, 4, 5, 6}));
    // Depth 1 is valid for the BMP reader, so the refusal here is about this file's 4 bits and
    // carries the depth code rather than the argument code.
    d = read_file(path4, img_read_bmp, 1);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, IMG_ERR_DEPTH);

    // 16 bits: 5-5-5 words from the conversion, read back with the low bits dropped.
    const bytes rgb = rgb_picture(5, 2);
    // The buffer holds just the pixels, 2 bytes each, so a row is 10 bytes with no padding. In the
    // file the row must fill a multiple of 4 and becomes 12.
    bytes words(5 * 2 * 2);
    ASSERT_EQ(img_rgb24_to_rgb16(rgb.data(), 5, 2, words.data(), 1, 1), 1);
    const std::string path16 = dir.file("sixteen.bmp");
    ASSERT_EQ(write_file(path16, [&](img_output o) {
                  return img_write_bmp(o, words.data(), 5, 2, 16, 0, nullptr, 0, nullptr); }).error, 0);
    d = read_file(path16, img_read_bmp, 24);
    ASSERT_TRUE(d.ok);
    // Five bits per channel survive and the lower three come back as zero: 154 returns as 152.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        EXPECT_EQ(d.pixels[i], rgb[i] & 0xF8);

    // The writer refuses a depth of 32 even though the pixel pointer and sizes are usable.
    EXPECT_EQ(write_file(dir.file("x.bmp"), [&](img_output o) {
                  return img_write_bmp(o, rgb.data(), 5, 2, 32, 0, nullptr, 0, nullptr); }).error,
              IMG_ERR_ARGUMENT);
}

// A BMP file with an info header of `header_size` bytes (40, or the newer 108 and 124 that hold
// the bit-field masks inside the header), then the colour table and the rows.
std::string bmp_file(int width, int height, int bits, std::uint32_t compression, const std::string& table,
                     const std::string& data, const std::string& masks = "", std::uint32_t header_size = 40)
{
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // With the 40-byte header the masks form a separate block behind it. With a longer header they
    // are the first 12 bytes of its tail, which lies at the same file position, 54, so both cases
    // build one string placed between the common fields and the colour table.
    std::string after_header = masks;
    if (header_size > 40) {
        // The tail is zero-filled to the declared size, 84 bytes for a 124-byte header. The masks
        // overwrite its start and the alpha mask follows at byte 12.
        after_header = std::string(header_size - 40, '\0');
        after_header.replace(0, masks.size(), masks);
        after_header.replace(12, 4, "\xFF\x00\x00\x00", 4); // an alpha mask too, as the newer headers carry
    }
    // 54 is the 14-byte file header plus the 40 bytes of fields common to these header sizes. A
    // 124-byte header with 16 colours puts the rows at 54 + 84 + 64 = 202.
    const std::uint32_t offset = std::uint32_t(54 + after_header.size() + table.size());
    // All numbers are little-endian. A negative height passes through the unsigned cast unchanged
    // in its bits, and that is how a top-down picture is marked.
    return "BM" + u32(offset + std::uint32_t(data.size())) + u32(0) + u32(offset) + u32(header_size) +
           u32(std::uint32_t(width)) + u32(std::uint32_t(height)) + u16(1) + u16(std::uint16_t(bits)) +
           u32(compression) + u32(std::uint32_t(data.size())) + u32(0) + u32(0) +
           u32(std::uint32_t(table.size() / 4)) + u32(0) + after_header + table + data;
}

// The colour table and the bit-field masks are found after the header whatever size it declares:
// a 16-colour picture as other tools write it (newer 124-byte header, rows top-down) draws its
// own colours, not the header's tail read as a palette; so do the 108- and 40-byte headers.
TEST(ImageCodecs, BmpTableAndMasksFollowHeadersOfEverySize)
{
    std::string table;
    for (int i = 0; i < 16; ++i)
        table += std::string{char(10 * i), char(100 + i), char(250 - i), 0}; // blue, green, red
    // two rows of three pixels, top-down: indexes 1 2 3 over 15 0 7
    const std::string rows("\x12\x30\x00\x00\xF0\x70\x00\x00", 8);
    // Red 0xF800, green 0x07E0 and blue 0x001F, each as four little-endian bytes; they are used
    // with compression 3, the bit-field kind.
    const std::string masks("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
    for (const std::uint32_t header_size : {40u, 108u, 124u}) {
        SCOPED_TRACE(header_size);
        const decoded d = read_memory(bmp_file(3, -2, 4, 0, table, rows, "", header_size), img_read_bmp, 24);
        ASSERT_TRUE(d.ok) << d.error;
        // Expected colours are red first, so index 1 gives 249, 101, 10. Had the tail of a long
        // header been taken as the table, index 1 would have come out black.
        bytes want;
        for (int index : {1, 2, 3, 15, 0, 7})
            want.insert(want.end(), {std::uint8_t(250 - index), std::uint8_t(100 + index), std::uint8_t(10 * index)});
        EXPECT_EQ(d.pixels, want);
        // A single white 5-6-5 pixel with two bytes of padding. The masks must be found both
        // behind a 40-byte header and inside the longer ones, and the green channel keeps six
        // bits, hence 0xFC.
        const decoded m = read_memory(bmp_file(1, 1, 16, 3, "", std::string("\xFF\xFF\x00\x00", 4), masks, header_size),
                                      img_read_bmp, 24);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.pixels, (bytes{0xF8, 0xFC, 0xF8}));
    }
}

TEST(ImageCodecs, BmpTopDownMasksAndRunLengthData)
{
    // Each row is one blue-first pixel and a padding byte. The two files store the same rows in
    // opposite order and differ in the sign of the height, so they must decode to the same
    // picture, with 6, 5, 4 as its top row.
    const std::string bottom_up = bmp_file(1, 2, 24, 0, "", std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8));
    const std::string top_down = bmp_file(1, -2, 24, 0, "", std::string("\x04\x05\x06\x00\x01\x02\x03\x00", 8));
    const decoded a = read_memory(bottom_up, img_read_bmp, 24);
    const decoded b = read_memory(top_down, img_read_bmp, 24);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels, (bytes{6, 5, 4, 3, 2, 1}));

    const std::string masks("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
    const decoded m = read_memory(bmp_file(1, 1, 16, 3, "", std::string("\xFF\xFF\x00\x00", 4), masks),
                                  img_read_bmp, 24);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.pixels, (bytes{0xF8, 0xFC, 0xF8}));

    // RLE4: an absolute run of 5 pixels (3 data bytes, one pad) keeps the pair alignment.
    std::string table;
    for (int i = 0; i < 16; ++i)
        table += std::string{char(i), char(i), char(i), 0};
    // 00 05 announces five literal pixels, packed as 12 34 50, and the 00 after them restores even
    // alignment. 02 77 is a run of two 7s, 00 00 ends the line and 00 01 ends the bitmap. A reader
    // that ignored the pad byte would take 00 02 as an escape code instead of the run.
    const std::string rle4("\x00\x05\x12\x34\x50\x00\x02\x77\x00\x00\x00\x01", 12);
    const decoded r = read_memory(bmp_file(7, 1, 4, 2, table, rle4), img_read_bmp, 8);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pixels, (bytes{1, 2, 3, 4, 5, 7, 7}));

    // Without the end-of-bitmap code: error 3 and no picture.
    const decoded cut = read_memory(bmp_file(7, 1, 4, 2, table, rle4.substr(0, 10)), img_read_bmp, 8);
    // The ten bytes kept still hold the whole row and its end-of-line code, so the refusal comes
    // from the absent end code alone and not from lacking pixels.
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error, IMG_ERR_READ);

    // Hostile sizes are refused before anything is allocated.
    const decoded huge = read_memory(bmp_file(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, "", "x"), img_read_bmp, 24);
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.error, IMG_ERR_INVALID);
    const decoded lots = read_memory(bmp_file(4, 1, 8, 0, std::string(4, '\0'), std::string(4, '\xFF')),
                                     img_read_bmp, 24);
    ASSERT_TRUE(lots.ok) << "indexes beyond the colour table read entry 0";
    // Four bytes of table make a single black entry, and the pixels all ask for index 255. The
    // result is four black pixels of 3 bytes.
    EXPECT_EQ(lots.pixels, bytes(12, 0));
}

TEST(ImageCodecs, BmpRle8WriterLayout)
{
    quelmtest::TempDir dir;
    const bytes palette = test_palette();
    // Two rows of five, an odd width, so that the writer has to fill up each row. Four palette
    // entries take 16 bytes, which puts the packed data at offset 70.
    const bytes pixels = {1, 2, 3, 4, 5, 6, 6, 6, 6, 6};
    const std::string path = dir.file("rle.bmp");
    ASSERT_EQ(write_file(path, [&](img_output o) {
                  return img_write_bmp(o, pixels.data(), 5, 2, 8, 4, palette.data(), 1, nullptr); }).error, 0);
    const std::string file = quelmtest::ReadFileBytes(path);
    // Reads a little-endian number from the file. Each char is made unsigned first, because a
    // negative one would otherwise spread its sign over the higher bytes.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(file[at])) | std::uint32_t(std::uint8_t(file[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(file[at + 2])) << 16 | std::uint32_t(std::uint8_t(file[at + 3])) << 24;
    };
    EXPECT_EQ(u32(2), file.size()) << "file size patched";
    EXPECT_EQ(u32(30), 1u);
    // Only the packed data counts, without the 54 header bytes and the 16 of palette; neither
    // total is known until the rows have been packed.
    EXPECT_EQ(u32(34), file.size() - 54 - 16) << "image size patched";
    const std::string data = file.substr(54 + 16);
    // Bottom row first: six 6s (the odd row repeats its last pixel); then 1 2 3 4 5 5 as an
    // absolute run of five (with its pad byte) and a run of one.
    EXPECT_EQ(data, std::string("\x06\x06\x00\x00\x00\x05\x01\x02\x03\x04\x05\x00\x01\x05\x00\x00\x00\x01", 18));

    // A run count is a single byte, so 300 equal pixels split into 255 and 45, written as FF 09 2D
    // 09, before the end-of-line and end-of-bitmap codes.
    bytes long_row(300, 9);
    const std::string path300 = dir.file("run.bmp");
    write_file(path300, [&](img_output o) {
        return img_write_bmp(o, long_row.data(), 300, 1, 8, 16, palette.data(), 1, nullptr); });
    const std::string run = quelmtest::ReadFileBytes(path300).substr(54 + 64);
    EXPECT_EQ(run, std::string("\xFF\x09\x2D\x09\x00\x00\x00\x01", 8));
}

TEST(ImageCodecs, PcxWriterRunsAndLayout)
{
    quelmtest::TempDir dir;
    const bytes palette = test_palette();
    // A count byte has its two top bits set and holds up to 63 in the rest. 100 equal pixels
    // therefore become 63 and 37: 0xC0 + 63 is 0xFF and 0xC0 + 37 is 0xE5.
    const bytes hundred(100, 7);
    const std::string path = dir.file("runs.pcx");
    write_file(path, [&](img_output o) { return img_write_pcx(o, hundred.data(), 100, 1, 8, palette.data()); });
    std::string file = quelmtest::ReadFileBytes(path);
    EXPECT_EQ(file.substr(128, 4), std::string("\xFF\x07\xE5\x07", 4));
    // Header, packed row, then a marker byte of value 12 and 768 bytes of palette.
    EXPECT_EQ(file.size(), 128u + 4 + 769);
    EXPECT_EQ(file[file.size() - 769], 12);

    // 0xC5 has both top bits set and would be mistaken for a count, so it must be written as a run
    // of one, C1 C5. Smaller values stand alone, and a zero fills the line to six bytes.
    const bytes odd = {0xC5, 1, 2, 3, 4};
    const std::string path5 = dir.file("five.pcx");
    write_file(path5, [&](img_output o) { return img_write_pcx(o, odd.data(), 5, 1, 8, palette.data()); });
    file = quelmtest::ReadFileBytes(path5);
    EXPECT_EQ(std::uint8_t(file[66]), 6) << "bytes per line rounded up to even";
    EXPECT_EQ(file.substr(128, 7), std::string("\xC1\xC5\x01\x02\x03\x04\x00", 7));
    EXPECT_EQ(file.size(), 128u + 7 + 769);
    EXPECT_EQ(write_file(dir.file("bad.pcx"), [&](img_output o) {
                  return img_write_pcx(o, odd.data(), 5, 1, 16, palette.data()); }).error,
              IMG_ERR_ARGUMENT);
}

// Builds the 128-byte header of a run-length packed picture of one row; the zero bytes left in the
// size fields mean that the first and last row are both 0. Only the low byte of a two-byte field
// is written, so widths up to 256 and line lengths up to 255 fit. The width is stored as the last
// column, so 10 becomes 9.
std::string pcx_header(int bits, int planes, int width, int bytes_per_line, int version = 5)
{
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = char(version);
    h[2] = 1;
    h[3] = char(bits);
    h[8] = char(width - 1);
    h[65] = char(planes);
    h[66] = char(bytes_per_line);
    // header palette: entry i = (i*10, i*10+1, i*10+2)
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            h[16 + 3 * i + c] = char(i * 10 + c);
    return h;
}

TEST(ImageCodecs, PcxPlanesAndBitDepths)
{
    // 1 bit, 1 plane, width 10: all ten pixels, black and white whatever the header says.
    const std::string mono = pcx_header(1, 1, 10, 2) + std::string("\xA5\xC1\xC0", 3);
    decoded d = read_memory(mono, img_read_pcx, 8);
    ASSERT_TRUE(d.ok) << d.error;
    // 0xA5 is a plain byte, 10100101, while C1 C0 is a run of one 0xC0, whose two top bits are the
    // ninth and tenth pixels. The other six bits are line filler.
    EXPECT_EQ(d.pixels, (bytes{1, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
    // Entry 1 of the header palette is 10, 11, 12, so 255 shows that the header colours are not
    // used.
    EXPECT_EQ(d.palette[4], 255);
    d = read_memory(mono, img_read_pcx, 24);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels[0], 255);
    EXPECT_EQ(d.pixels[3], 0);

    // 4 planes of 1 bit: plane i gives bit i of the value; colours from the header palette.
    const std::string planar = pcx_header(1, 4, 2, 2) +
                               std::string("\x80\x00\x40\x00\x00\x00\xC1\xC0\x00", 9);
    d = read_memory(planar, img_read_pcx, 8);
    ASSERT_TRUE(d.ok) << d.error;
    // The planes follow each other with 2 bytes each: 80, 40, 00 and C0 in the first bytes. The
    // left pixel is set in planes 0 and 3, giving 1 + 8 = 9, and the right one in planes 1 and 3,
    // giving 2 + 8 = 10.
    EXPECT_EQ(d.pixels, (bytes{1 | 8, 2 | 8}));
    // Entry 9 of the header palette has red 90; the returned palette keeps red at offset 2.
    EXPECT_EQ(d.palette[4 * 9 + 2], 90);

    // 2 bits in one plane decodes too.
    const std::string two = pcx_header(2, 1, 4, 2) + std::string("\x1B\x00", 2);
    d = read_memory(two, img_read_pcx, 8);
    ASSERT_TRUE(d.ok) << d.error;
    // 0x1B is 00 01 10 11 in pairs of bits, leftmost pixel in the top pair.
    EXPECT_EQ(d.pixels, (bytes{0, 1, 2, 3}));

    // 8-bit version 5 without the palette marker reads with a grey ramp.
    std::string grey = pcx_header(8, 1, 2, 2) + std::string("\x05\x06", 2) + std::string(769, '\x01');
    // The 769 trailing bytes have the right length for a palette, but the first is 1 instead of
    // 12. The reader must not take them as colours, so index 5 becomes grey 5.
    d = read_memory(grey, img_read_pcx, 24);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (bytes{5, 5, 5, 6, 6, 6}));

    // These four separate the two codes. A layout the reader cannot give at the asked depth, or at
    // all, is a depth error; a header that contradicts itself, such as 8 bits in version 4 or 2
    // bytes for 9 pixels, is a header error.
    EXPECT_EQ(read_memory(pcx_header(8, 3, 2, 2) + "abcdef", img_read_pcx, 8).error, IMG_ERR_DEPTH);
    EXPECT_EQ(read_memory(pcx_header(8, 1, 2, 2, 4) + "ab", img_read_pcx, 8).error, IMG_ERR_PCX_HEADER);
    EXPECT_EQ(read_memory(pcx_header(8, 2, 2, 2) + "abcd", img_read_pcx, 24).error, IMG_ERR_DEPTH);
    EXPECT_EQ(read_memory(pcx_header(8, 1, 9, 2) + "ab", img_read_pcx, 8).error, IMG_ERR_PCX_HEADER)
        << "lines shorter than the width";
}

// Builds the 18-byte header. Two-byte fields get just their low byte, so the map's first index and
// count and the picture's width and height must stay below 256. In the descriptor, bit 5 (value
// 32) marks rows stored from the top down; with 0 they start at the bottom.
std::string tga_header(int id, int map_type, int type, int first, int count, int map_bits, int w, int h,
                       int bits, int descriptor)
{
    std::string s(18, '\0');
    s[0] = char(id);
    s[1] = char(map_type);
    s[2] = char(type);
    s[3] = char(first);
    s[5] = char(count);
    s[7] = char(map_bits);
    s[12] = char(w);
    s[14] = char(h);
    s[16] = char(bits);
    s[17] = char(descriptor);
    return s;
}

TEST(ImageCodecs, TgaPacketsOrientationAndColourMaps)
{
    // A repeat packet of 100 pixels crossing row ends (10 × 10).
    const std::string rle = tga_header(0, 0, 10, 0, 0, 0, 10, 10, 24, 32) + std::string("\xE3\x0A\x14\x1E", 4);
    // 0xE3 has the repeat bit set and 99 in the rest, meaning 100 copies. One packet thus fills
    // all ten rows, so the reader has to carry its count across row ends. The colour is stored as
    // blue 10, green 20, red 30.
    decoded d = read_memory(rle, img_read_tga, 24);
    ASSERT_TRUE(d.ok) << d.error;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(d.pixels[3 * i] * 65536 + d.pixels[3 * i + 1] * 256 + d.pixels[3 * i + 2], 30 * 65536 + 20 * 256 + 10);

    // The same two-row picture in both orders: the first file declares rows from the bottom, the
    // second from the top. Whatever the order in the file, the reader returns the top row first.
    const std::string rows("\x01\x01\x01\x02\x02\x02", 6);
    const std::string rows_reversed("\x02\x02\x02\x01\x01\x01", 6);
    const decoded bottom = read_memory(tga_header(0, 0, 2, 0, 0, 0, 1, 2, 24, 0) + rows, img_read_tga, 24);
    const decoded top = read_memory(tga_header(0, 0, 2, 0, 0, 0, 1, 2, 24, 32) + rows_reversed, img_read_tga, 24);
    EXPECT_EQ(bottom.pixels, top.pixels);

    // The word 0x7FFF has all three 5-bit channels full, and each becomes 31 × 8 = 248. Its top
    // bit is clear, yet alpha is returned as 255.
    const decoded sixteen = read_memory(tga_header(0, 0, 2, 0, 0, 0, 1, 1, 16, 32) + "\xFF\x7F", img_read_tga, 32);
    EXPECT_EQ(sixteen.pixels, (bytes{248, 248, 248, 255}));
    // A 24-bit file has no alpha to give, and the fourth byte comes back as 0, unlike the 16-bit
    // case above.
    const decoded alpha = read_memory(tga_header(0, 0, 2, 0, 0, 0, 1, 1, 24, 32) + "\x01\x02\x03", img_read_tga, 32);
    EXPECT_EQ(alpha.pixels, (bytes{3, 2, 1, 0}));

    // A colour map from index 16, 16 entries, and an identification field before it.
    std::string map;
    for (int i = 0; i < 16; ++i)
        map += std::string{char(i), char(i + 1), char(i + 2)};
    // The three bytes "abc" are the identification field, which has to be skipped to reach the
    // map. Pixel values count from the map's first index, so 16 means the first stored entry and
    // 31 the last one.
    const std::string mapped = tga_header(3, 1, 1, 16, 16, 24, 2, 1, 8, 32) + "abc" + map + "\x10\x1F";
    d = read_memory(mapped, img_read_tga, 8);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels, (bytes{16, 31}));
    // At depth 8 the indexes keep their values, so the reader places the stored entries from 16
    // upward in the palette: entry 31 is the stored entry 15, with blue 15.
    EXPECT_EQ(d.palette[4 * 31], 15);
    d = read_memory(mapped, img_read_tga, 24);
    ASSERT_TRUE(d.ok);
    // Stored entry 0 is blue 0, green 1, red 2 and entry 15 is blue 15, green 16, red 17, returned
    // red first.
    EXPECT_EQ(d.pixels, (bytes{2, 1, 0, 17, 16, 15}));
    // An indexed picture without a map and a pixel size of 20 bits share one error code, whereas a
    // valid 24-bit file asked for as indexes gets the depth error.
    EXPECT_EQ(read_memory(tga_header(0, 0, 1, 0, 0, 0, 1, 1, 8, 32) + "\x05", img_read_tga, 8).error,
              IMG_ERR_TGA_COLOUR_MAP);
    EXPECT_EQ(read_memory(tga_header(0, 0, 2, 0, 0, 0, 1, 1, 20, 32) + "\x05\x05\x05", img_read_tga, 24).error,
              IMG_ERR_TGA_COLOUR_MAP);
    EXPECT_EQ(read_memory(tga_header(0, 0, 2, 0, 0, 0, 1, 1, 24, 32) + "\x05", img_read_tga, 8).error,
              IMG_ERR_DEPTH);

    quelmtest::TempDir dir;
    const bytes palette = test_palette();
    const bytes four = {0, 1, 2, 3};
    const std::string path = dir.file("two.tga");
    EXPECT_EQ(write_file(path, [&](img_output o) { return img_write_tga(o, four.data(), 2, 2, 8, palette.data()); }).size,
              18 + 768 + 4);
    // The descriptor is 32 + 8: the writer stores rows from the top down and declares 8 in the low
    // bits.
    EXPECT_EQ(quelmtest::ReadFileBytes(path)[17], 40);
}

// Numbers in a PSD file are stored with the high byte first.
std::string be16(int v) { return std::string{char(v >> 8), char(v)}; }
std::string be32(std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// Lays out a whole file: a 26-byte header with the height before the width, an empty colour mode
// block, the resources with their length, an empty layer block, then the compression word and the
// pixel data. A channel's rows are stored together, one channel after the other, and for
// compression 1 the caller puts the row byte counts in front.
std::string psd_file(int channels, int w, int h, int bits, int mode, const std::string& resources,
                     int compression, const std::string& data)
{
    return "8BPS" + be16(1) + std::string(6, '\0') + be16(channels) + be32(h) + be32(w) + be16(bits) +
           be16(mode) + be32(0) + be32(std::uint32_t(resources.size())) + resources + be32(0) +
           be16(compression) + data;
}

TEST(ImageCodecs, PsdModesAndBlocks)
{
    // RGB with an alpha channel, PackBits: counts for 4 channels, only 3 read.
    std::string counts, rows;
    // Each channel row packs into 3 bytes: -1 repeats the next byte twice, and -128 does nothing
    // but still counts towards the row length. The reader has to step over all four counts to find
    // the rows, then stop after red, green and blue; taking three counts would shift the data by
    // two bytes.
    for (int c = 0; c < 4; ++c) {
        counts += be16(3);
        rows += std::string{char(-1), char(10 * (c + 1)), char(0)}; // repeat 2 times value, then a no-op
        rows.back() = char(-128);
    }
    // Both odd-sized parts carry a pad byte: the name is a length byte and two letters, filled to
    // 4, and the 3 bytes of content are filled to 4 as well. Together with the mark, id and length
    // the block is 18 bytes.
    const std::string resource = "8BIM" + be16(1000) + std::string("\x02" "ab\x00", 4) + be32(3) + "xyz" + std::string(1, '\0');
    decoded d = read_memory(psd_file(4, 2, 1, 8, 3, resource, 1, counts + rows), img_read_psd, 24);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels, (bytes{10, 20, 30, 10, 20, 30}));

    // The inks are stored inverted, with 255 meaning no ink. Full magenta alone is therefore 255,
    // 0, 255, 255 and turns into red and blue without green.
    const std::string cmyk = psd_file(4, 1, 1, 8, 4, "", 0, std::string("\xFF\x00\xFF\xFF", 4));
    d = read_memory(cmyk, img_read_psd, 24);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels, (bytes{255, 0, 255}));
    EXPECT_EQ(read_memory(cmyk, img_read_psd, 8).error, IMG_ERR_DEPTH);
    // The codes tell the stages apart: 16 bits per channel is an unsupported mode, a wrong mark
    // inside the resources is a read error, and a wrong mark at the start means the file is no PSD
    // at all.
    EXPECT_EQ(read_memory(psd_file(3, 1, 1, 16, 3, "", 0, std::string(6, '\0')), img_read_psd, 24).error,
              IMG_ERR_PSD_MODE);
    EXPECT_EQ(read_memory(psd_file(3, 1, 1, 8, 3, "8BIX", 0, "abc"), img_read_psd, 24).error, IMG_ERR_READ);
    EXPECT_EQ(read_memory("8BPX" + std::string(30, '\0'), img_read_psd, 24).error, IMG_ERR_NOT_PSD);
    // A run that needs more input than its row's count.
    EXPECT_EQ(read_memory(psd_file(1, 4, 1, 8, 1, "", 1, be16(2) + std::string("\x05\x01", 2)), img_read_psd, 8).error,
              IMG_ERR_READ);
    // Bitmap mode, compressed: 1 is black.
    d = read_memory(psd_file(1, 3, 1, 1, 0, "", 1, be16(2) + std::string("\x00\xA0", 2)), img_read_psd, 24);
    ASSERT_TRUE(d.ok) << d.error;
    // The row holds 2 bytes, a literal count of one and 0xA0, whose top bits are 101. With 1 as
    // black that reads black, white, black.
    EXPECT_EQ(d.pixels, (bytes{0, 0, 0, 255, 255, 255, 0, 0, 0}));

    quelmtest::TempDir dir;
    const bytes rgb = rgb_picture(3, 2);
    // The fixed part is 26 bytes of header, three empty blocks with 4 bytes of length each, and
    // the compression word; 18 is 3 × 2 pixels × 3 bytes, so the data is stored unpacked.
    EXPECT_EQ(write_file(dir.file("small.psd"), [&](img_output o) { return img_write_psd(o, rgb.data(), 3, 2, 24, nullptr); }).size,
              26 + 4 + 4 + 4 + 2 + 18);
}

TEST(ImageCodecs, FixturesFromAnotherEncoder)
{
    const bytes expected = fixture_pixels();
    // The PNG fixtures carry gAMA 0.45455; compared without gamma correction here.
    img_thread_state* state = img_get_thread_state();
    // The setting lives in the thread state and applies to the reads that follow, so it is set
    // before the table of cases runs and raised again only for the brightness check at the end.
    state->png_gamma_correction = 0;
    const struct { const char* file; reader_fn read; int depth; int tolerance; } cases[] = {
        {"rgb24.bmp", img_read_bmp, 24, 0}, {"pal8.bmp", img_read_bmp, 24, 0},
        {"pal8rle.bmp", img_read_bmp, 24, 0}, {"pal8rle.bmp", img_read_bmp, 8, 0},
        {"pal8.bmp", img_read_bmp, 8, 0}, {"rgb24.pcx", img_read_pcx, 24, 0},
        {"pal8.pcx", img_read_pcx, 24, 0}, {"pal8.pcx", img_read_pcx, 8, 0},
        {"rgb24.tga", img_read_tga, 24, 0}, {"rgb24rle.tga", img_read_tga, 24, 0},
        {"pal8.tga", img_read_tga, 24, 0}, {"pal8.tga", img_read_tga, 8, 0},
        {"rgb.psd", img_read_psd, 24, 0}, {"rgbraw.psd", img_read_psd, 24, 0},
        {"rgb24.png", img_read_png, 24, 0}, {"pal8.png", img_read_png, 24, 0},
        {"pal8.png", img_read_png, 8, 0}, {"rgb48.png", img_read_png, 24, 0},
    };
    for (const auto& c : cases) {
        const decoded d = read_file(fixture(c.file), c.read, c.depth);
        ASSERT_TRUE(d.ok) << c.file << " at " << c.depth << ": error " << d.error;
        EXPECT_EQ(d.width, 5);
        EXPECT_EQ(d.height, 3);
        // Indexes are turned into colours with the palette the reader returned. The order of
        // entries chosen by the other encoder does not matter this way, just the colours that
        // result.
        const bytes pixels = c.depth == 8 ? expand(d.pixels, d.palette) : d.pixels;
        ASSERT_EQ(pixels.size(), expected.size()) << c.file;
        // Keeps the largest difference of any byte; with a tolerance of 0 in the table, one byte
        // off by one fails the case.
        int worst = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(pixels[i]) - int(expected[i])));
        EXPECT_LE(worst, c.tolerance) << c.file << " at " << c.depth << ": " << ::testing::PrintToString(pixels);
    }
    // JPEGs of the sharp-edged fixture differ most at the edges; on average they must stay close
    // (the tight colour check is in test_jpeg_colours.cpp).
    for (const char* file : {"rgb.jpg", "cmyk.jpg"}) {
        const decoded d = read_file(fixture(file), img_read_jpeg, 24);
        ASSERT_TRUE(d.ok) << file << ": error " << d.error;
        ASSERT_EQ(d.pixels.size(), expected.size()) << file;
        // The mean over 45 bytes may reach 6, a total of 270, so a few strongly changed edge
        // pixels are allowed while a general colour shift is not.
        double total = 0;
        for (std::size_t i = 0; i < d.pixels.size(); ++i)
            total += std::abs(int(d.pixels[i]) - int(expected[i]));
        EXPECT_LE(total / double(d.pixels.size()), 6.0) << file;
    }
    // Grey fixtures: equal channels at 24 bits.
    const std::pair<const char*, reader_fn> greys[] = {{"grey.jpg", img_read_jpeg}, {"grey.psd", img_read_psd}};
    for (const auto& [file, read] : greys) {
        const decoded d = read_file(fixture(file), read, 24);
        ASSERT_TRUE(d.ok) << file;
        for (std::size_t i = 0; i < d.pixels.size(); i += 3) {
            EXPECT_EQ(d.pixels[i], d.pixels[i + 1]) << file;
            EXPECT_EQ(d.pixels[i], d.pixels[i + 2]) << file;
        }
        const decoded g = read_file(fixture(file), read, 8);
        ASSERT_TRUE(g.ok) << file;
    }
    state->png_gamma_correction = 0;
    // RGBA at 24 bits: the transparent first column is composited over the file's background
    // (white, from its bKGD chunk).
    const decoded rgba = read_file(fixture("rgba.png"), img_read_png, 24);
    ASSERT_TRUE(rgba.ok);
    // i / 3 is the pixel and % 5 its column. Bytes 15 to 17 belong to pixel 5, the first of the
    // second row, and must be white.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rgba.pixels[i], (i / 3) % 5 == 0 ? 255 : expected[i]) << "byte " << i;
    const decoded rgba32 = read_file(fixture("rgba.png"), img_read_png, 32);
    ASSERT_TRUE(rgba32.ok);
    // At depth 32 nothing is composited: byte 3 is the alpha of the first, transparent pixel and
    // byte 7 that of its opaque neighbour.
    EXPECT_EQ(rgba32.pixels[3], 0);
    EXPECT_EQ(rgba32.pixels[7], 255);
    EXPECT_EQ(read_file(fixture("cmyk.jpg"), img_read_jpeg, 8).error, IMG_ERR_DEPTH);
    // With the default correction (screen gamma 2.9) the picture is brightened:
    // 255 × (200 / 255)^(1 / (2.9 × 0.45455)) is 212.
    state->png_gamma_correction = 1;
    const decoded bright = read_file(fixture("rgb24.png"), img_read_png, 24);
    ASSERT_TRUE(bright.ok);
    // Byte 24 is the red of pixel 8, in the middle row, and has the value 200 without correction.
    // The red of the first pixel is 255, an end point of the curve that gamma leaves in place.
    EXPECT_EQ(bright.pixels[24], 212);
    EXPECT_EQ(bright.pixels[0], 255);
    EXPECT_EQ(read_file(fixture("rgb24.png"), img_read_png, 8).error, IMG_ERR_DEPTH);
}

} // namespace

namespace {

// Runs each writer first with ample room, to learn how many bytes it needs, and then with too
// little, when it must leave an error code. The picture is the same in both runs, so the measured
// size is the exact limit.
TEST(ImageCodecs, WriteFailuresAreReported)
{
    using namespace imgtest;
    const bytes rgb = rgb_picture(20, 20);
    const bytes indexes = index_picture(20, 20);
    const bytes palette = test_palette();
    const std::function<std::int64_t(img_output)> writers[] = {
        [&](img_output o) { return img_write_bmp(o, rgb.data(), 20, 20, 24, 0, nullptr, 0, nullptr); },
        [&](img_output o) { return img_write_bmp(o, indexes.data(), 20, 20, 8, 256, palette.data(), 1, nullptr); },
        [&](img_output o) { return img_write_pcx(o, rgb.data(), 20, 20, 24, nullptr); },
        [&](img_output o) { return img_write_tga(o, rgb.data(), 20, 20, 24, nullptr); },
        [&](img_output o) { return img_write_psd(o, rgb.data(), 20, 20, 24, nullptr); },
        [&](img_output o) { return img_write_png(o, rgb.data(), 20, 20, 60, 8, 0, nullptr, 2, 0, 0, nullptr); },
        [&](img_output o) { return img_write_jpeg(o, rgb.data(), 20, 20, 90, 0, 24, nullptr); },
        [&](img_output o) { return img_write_tiff(o, rgb.data(), 20, 20, 24, nullptr, 1, nullptr); },
    };
    for (std::size_t i = 0; i < std::size(writers); ++i) {
        // The raw pixels take 20 × 20 × 3 = 1200 bytes at most, so this is far more than a writer
        // here needs.
        bytes big(100000);
        img_output whole = img_open_memory_output(big.data(), std::int64_t(big.size()));
        writers[i](whole);
        ASSERT_EQ(img_get_last_error(), 0) << "writer " << i;
        // The count belongs to the open output and has to be fetched before it is closed.
        const std::int64_t size = img_memory_written(whole);
        img_close_output(whole);
        // No room and 40 bytes fail at or near the header, half the size fails partway through,
        // and size - 1 lacks just one byte, which catches a writer that ignores the result of its
        // final write.
        for (std::int64_t room : {std::int64_t(0), std::int64_t(40), size / 2, size - 1}) {
            // The extra byte keeps data() a usable pointer when room is 0; the output is still
            // told the smaller size.
            bytes memory(std::size_t(room) + 1);
            img_output out = img_open_memory_output(memory.data(), room);
            writers[i](out);
            // Read before the output is closed, so that closing cannot replace the writer's own
            // code.
            const std::int32_t error = img_get_last_error();
            EXPECT_NE(error, 0) << "writer " << i << " with " << room << " bytes of room";
            img_close_output(out);
        }
    }
}

} // namespace

namespace {

// Stops a read and a write through the progress callback. A cancelled read returns no picture even
// though rows were already decoded, while a cancelled write leaves its partial file behind. The
// source file is written before the callback is installed, so that it is complete.
TEST(ImageCodecs, CancelledReadGivesNoImageAndCode14)
{
    using namespace imgtest;
    quelmtest::TempDir dir;
    const bytes rgb = rgb_picture(4, 6);
    const std::string path = dir.file("c.bmp");
    write_file(path, [&](img_output o) { return img_write_bmp(o, rgb.data(), 4, 6, 24, 0, nullptr, 0, nullptr); });
    // Returning 0 asks the library to stop. Rows 0, 1 and 2 go on and the call for row 3 cancels,
    // so the six rows of the picture are not finished.
    img_set_progress([](std::int32_t row, std::int32_t, std::intptr_t) { return row < 3 ? 1 : 0; }, 0);
    const decoded d = read_file(path, img_read_bmp, 24);
    const written w = write_file(dir.file("c.tga"), [&](img_output o) {
        return img_write_tga(o, rgb.data(), 4, 6, 24, nullptr); });
    // The callback stays installed until it is replaced, so it is removed before the checks;
    // otherwise later tests would be cancelled too.
    img_set_progress(nullptr, 0);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, IMG_ERR_CANCELLED);
    EXPECT_EQ(w.error, IMG_ERR_CANCELLED);
    // The header is 18 bytes and a row 4 × 3 = 12. Four rows are counted, 66 bytes in all, because
    // the callback for row 3 comes after that row has been written.
    EXPECT_EQ(w.size, 18 + 4 * 3 * 4) << "the rows written so far stay in the file";
}

} // namespace
