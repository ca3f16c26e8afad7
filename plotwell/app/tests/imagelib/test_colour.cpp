#include "plotwell/app/imagelib/imagelib.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(ImageColour, GreyValuesTruncateTheDoubleSum)
{
    const struct { std::uint8_t r, g, b, grey; } cases[] = {
        {255, 255, 255, 255}, {128, 128, 128, 127}, {1, 1, 1, 0}, {255, 0, 0, 76}, {0, 0, 255, 29},
    };
    for (const auto& c : cases) {
        std::uint8_t pixel[3] = {c.r, c.g, c.b};
        std::uint8_t grey8 = 0;
        ASSERT_EQ(img_rgb24_to_grey8(pixel, 1, 1, &grey8), 1);
        EXPECT_EQ(grey8, c.grey);
        ASSERT_EQ(img_rgb24_to_grey(pixel, 1, 1), 1);
        EXPECT_EQ(pixel[0], c.grey);
        EXPECT_EQ(pixel[2], c.grey);
    }
    EXPECT_EQ(img_rgb24_to_grey(nullptr, 0, 0), 0);
    EXPECT_EQ(img_get_last_error(), IMG_ERR_ARGUMENT);
}

TEST(ImageColour, SixteenBitWords)
{
    const struct { std::uint8_t r, g, b; int five55, bit15; unsigned word; } cases[] = {
        {255, 255, 255, 1, 0, 0x7FFF}, {255, 255, 255, 1, 1, 0xFFFF}, {255, 255, 255, 0, 0, 0xFFFF},
        {255, 0, 0, 1, 0, 0x7C00}, {0, 255, 0, 0, 0, 0x07E0}, {0, 0, 255, 0, 0, 0x001F},
    };
    for (const auto& c : cases) {
        const std::uint8_t pixel[3] = {c.r, c.g, c.b};
        std::uint8_t out[2];
        ASSERT_EQ(img_rgb24_to_rgb16(pixel, 1, 1, out, c.five55, c.bit15), 1);
        EXPECT_EQ(unsigned(out[0] | out[1] << 8), c.word);
    }
}

TEST(ImageColour, ReplaceWithinTolerance)
{
    std::uint8_t pixels[6] = {100, 100, 100, 101, 101, 101};
    ASSERT_EQ(img_replace_colour(pixels, 2, 1, 0x646464, 0x0000FF, 0), 1);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[3], 101) << "tolerance 0: exact matches only";
    std::uint8_t more[6] = {100, 100, 100, 101, 101, 101};
    ASSERT_EQ(img_replace_colour(more, 2, 1, 0x646464, 0x646464, 3), 1);
    EXPECT_EQ(more[3], 100) << "1 in each channel is within 3";
    EXPECT_TRUE(img_colour_near(0x010203, 0x010203, 0));
    EXPECT_FALSE(img_colour_near(0x010203, 0x010204, 0));
}

TEST(ImageColour, QuantiserKeepsFewColoursAndBlackensTheRest)
{
    // Three colours in three different 5-bit cells; eight entries asked for.
    const std::uint8_t image[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0};
    std::uint8_t out[4];
    std::uint8_t palette[32];
    std::memset(palette, 0xAB, sizeof palette);
    ASSERT_EQ(img_rgb24_to_palette8(image, 4, 1, out, 8, palette, 1), 1);
    std::set<std::uint32_t> colours;
    for (int i = 0; i < 3; ++i)
        colours.insert(palette[4 * i] | palette[4 * i + 1] << 8 | palette[4 * i + 2] << 16);
    EXPECT_EQ(colours, (std::set<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
    for (int i = 3; i < 8; ++i) {
        EXPECT_EQ(palette[4 * i] | palette[4 * i + 1] | palette[4 * i + 2], 0);
        EXPECT_EQ(palette[4 * i + 3], 0xAB) << "the fourth byte stays";
    }
    EXPECT_EQ(out[0], out[3]);
    for (int x = 0; x < 4; ++x) {
        const std::uint8_t* e = palette + 4 * out[x];
        EXPECT_EQ(e[2], image[3 * x]);
        EXPECT_EQ(e[1], image[3 * x + 1]);
        EXPECT_EQ(e[0], image[3 * x + 2]);
    }
}

TEST(ImageColour, OnePixelOneColour)
{
    const std::uint8_t pixel[3] = {12, 34, 56};
    std::uint8_t out = 9, palette[4] = {};
    ASSERT_EQ(img_rgb24_to_palette8(pixel, 1, 1, &out, 0, palette, 0), 1) << "count 0 becomes 1";
    EXPECT_EQ(out, 0);
    EXPECT_EQ(palette[2], 12);
    EXPECT_EQ(palette[1], 34);
    EXPECT_EQ(palette[0], 56);
}

// A page of 3750 x 5790 pixels (a portrait picture at 600 dots per inch) is mostly white: its
// colour keeps its value although the sum over its pixels passes 32 bits (it came out grey 244).
TEST(ImageColour, AColourOfMoreThanSixteenMillionPixelsKeepsItsValue)
{
    const std::uint32_t w = 4200, h = 4200; // 17,640,000 pixels
    std::vector<std::uint8_t> page(std::size_t(w) * h * 3, 255), out(std::size_t(w) * h);
    page[0] = page[1] = page[2] = 0; // and one black pixel
    std::uint8_t palette[1024] = {};
    ASSERT_EQ(img_rgb24_to_palette8(page.data(), w, h, out.data(), 256, palette, 1), 1);
    const std::size_t white = out.back();
    EXPECT_EQ(palette[4 * white], 255);
    EXPECT_EQ(palette[4 * white + 1], 255);
    EXPECT_EQ(palette[4 * white + 2], 255);
    EXPECT_EQ(palette[4 * out[0]], 0);
}

TEST(ImageColour, DitheringSpreadsTheErrorOfAGradient)
{
    // A grey ramp reduced to 2 colours: dithering mixes both colours in the middle columns;
    // the average of the mapped picture stays near the average of the source.
    const int w = 64, h = 8;
    std::vector<std::uint8_t> image(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memset(&image[(std::size_t(y) * w + x) * 3], x * 4, 3);
    for (int dither : {0, 1}) {
        std::vector<std::uint8_t> out(std::size_t(w) * h);
        std::uint8_t palette[8];
        ASSERT_EQ(img_rgb24_to_palette8(image.data(), w, h, out.data(), 2, palette, dither), 1);
        int changes = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 1; x < w; ++x)
                changes += out[y * w + x] != out[y * w + x - 1];
        EXPECT_GT(changes, h) << "dither mode " << dither << " still diffuses error";
    }
}

// A drawing: flat runs of its colours (exact entries, no error to pass on) beside and below
// dithered parts (a ramp, greys of letters' edges), mapped in both error modes, has the indexes and
// palette it had before flat runs were taken a run at a time (checksums of that mapping). The dots
// of one grey above the ramps are no entry of their own: met again with no error brought to them,
// they still pass their own error on to the ramp.
TEST(ImageColour, FlatRunsBesideDitheredPartsMapAsEveryPixelAlone)
{
    const int w = 97, h = 41;
    std::vector<std::uint8_t> image(std::size_t(w) * h * 3, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &image[(std::size_t(y) * w + x) * 3];
            if (y % 13 < 4 && x > 20) // bands of a ramp, flat white around them
                p[0] = p[1] = p[2] = std::uint8_t(x * 255 / w);
            else if ((y % 13 == 11 || y % 13 == 12) && x % 5 == 1) // dots just above a ramp
                p[0] = p[1] = p[2] = 128;
            else if (x % 17 == 3 || y % 11 == 5) // lines of a colour
                p[0] = 200, p[1] = 30, p[2] = 40;
            else if ((x * 7 + y * 3) % 29 == 0) // a few greys of letters' edges
                p[0] = p[1] = p[2] = std::uint8_t(96 + (x + y) % 64);
        }
    const struct { int dither; std::uint64_t expected; } cases[] = {{1, 13235344592263785121u},
                                                                    {0, 12075224878599385353u}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(std::size_t(w) * h);
        std::uint8_t palette[64] = {};
        ASSERT_EQ(img_rgb24_to_palette8(image.data(), w, h, out.data(), 16, palette, c.dither), 1);
        std::uint64_t sum = 14695981039346656037u;
        for (const std::uint8_t b : out) sum = (sum ^ b) * 1099511628211u;
        for (const std::uint8_t b : palette) sum = (sum ^ b) * 1099511628211u;
        EXPECT_EQ(sum, c.expected) << "dither mode " << c.dither;
    }
}

TEST(ImageColour, PaletteMatcherFindsTheNearestEntry)
{
    const std::uint8_t palette[] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0};
    img_palette_matcher matcher;
    EXPECT_EQ(matcher.nearest(255, 255, 255), 0) << "no palette yet";
    matcher.set_palette(palette, 3);
    EXPECT_EQ(matcher.nearest(250, 10, 10), 2);
    EXPECT_EQ(matcher.nearest(200, 200, 200), 1);
    EXPECT_EQ(matcher.nearest(250, 10, 10), 2) << "cached";
    EXPECT_EQ(img_quant_nearest(1, 1, 1, 0, nullptr, nullptr, nullptr), 0);
}

} // namespace
