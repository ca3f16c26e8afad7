// Pictures from files: a picture that several lines of a drawing draw is read once, and each of
// its placements paints what it paints when it is the only one.
#include "plotwell/app/graphics/pictures.h"
#include "plotwell/app/tests/graphics/graphics_test_support.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using plotwell::picture_target;
using plotwell::test::gdi_page;

namespace {

// A 24-bit BMP of w x h whose pixels the function gives (0xRRGGBB), rows from the bottom.
std::string bmp(int w, int h, std::uint32_t (*pixel)(int x, int y))
{
    const int row = (w * 3 + 3) / 4 * 4;
    std::string out = "BM";
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 255);
    };
    put(static_cast<std::uint32_t>(54 + row * h), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(w), 4);
    put(static_cast<std::uint32_t>(h), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(static_cast<std::uint32_t>(row * h), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) put(pixel(x, y), 3); // blue, green, red
        out.append(static_cast<std::size_t>(row - w * 3), '\0');
    }
    return out;
}

} // namespace

TEST(GdiPictures, APictureOfSeveralLinesIsReadOnceADrawingAndEachPlacementPaintsAsAlone)
{
    quelmtest::TempDir dir;
    const std::string file = dir.file("p.bmp");
    // stripes of red and blue on white, with a green square (the transparent colour below)
    quelmtest::WriteFileBytes(file, bmp(40, 30, [](int x, int y) -> std::uint32_t {
                                  if (x > 10 && x < 20 && y > 10 && y < 20) return 0x00FF00;
                                  return (x / 4) % 3 == 0 ? 0xFF0000u : (x / 4) % 3 == 1 ? 0x0000FFu : 0xFFFFFFu;
                              }));
    struct placement {
        const char* name;
        picture_target target;
        int transparent, filter;
    };
    auto at = [&](int left, int top, int right, int bottom) {
        picture_target t;
        t.file_name = file;
        t.left = left;
        t.top = top;
        t.right = right;
        t.bottom = bottom;
        return t;
    };
    std::vector<placement> placements = {
        {"stretched", at(0, 0, 90, 60), -1, 0},
        {"shrunk", at(100, 0, 120, 15), -1, 0},
        {"transparent green", at(130, 0, 210, 60), 4, 0},
        {"filtered", at(0, 70, 60, 110), -1, 2},
        {"tiles", at(70, 70, 150, 110), -1, 0},
        {"cut", at(160, 70, 210, 110), -1, 0},
    };
    placements[4].target.tiles = 2;
    placements[5].target.crop_left = 0.25;
    placements[5].target.crop_width = 0.5;
    const int width = 220, height = 120;
    auto colours = [](gdi_page& page) {
        plotwell::colour_table t;
        t.entries[0] = {255, 255, 255};
        t.entries[1] = {0, 0, 0};
        t.entries[4] = {0, 255, 0};
        page.gr.gr_set_colour_table(t);
    };
    // each placement alone, on a layer of its own
    std::vector<QImage> alone;
    for (const placement& p : placements) {
        gdi_page page(width, height);
        colours(page);
        page.gr.draw_bitmap(p.target, p.transparent, p.filter, 0);
        alone.push_back(*page.dc.Image());
    }
    // all of them in one drawing, the file changed after the first drew
    gdi_page all(width, height);
    colours(all);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        all.gr.draw_bitmap(placements[i].target, placements[i].transparent, placements[i].filter, 0);
        if (i == 0) quelmtest::WriteFileBytes(file, bmp(40, 30, [](int, int) -> std::uint32_t { return 0; }));
    }
    for (std::size_t i = 0; i < placements.size(); ++i) {
        SCOPED_TRACE(placements[i].name);
        const picture_target& t = placements[i].target;
        int differ = 0, painted = 0;
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x) {
                differ += (alone[i].pixel(x, y) & 0xFFFFFF) != all.pixel(x, y);
                painted += (alone[i].pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(painted, 0);
    }
    // the next drawing reads the file again
    all.gr.gr_close_workstation();
    all.gr.gr_open_workstation();
    all.gr.gr_set_viewport(0, 0, width, height);
    all.gr.draw_bitmap(placements[0].target, -1, 0, 0);
    EXPECT_EQ(all.pixel(5, 5), 0x000000u);
}

// The opaque parts of pictures that metafiles and PostScript pages copy one by one: together they
// are exactly the pixels not of the key colour, none twice (shapes, holes, stripes, noise, one
// pixel, nothing shown, all shown).
TEST(GdiPictures, OpaquePartsCoverExactlyThePixelsNotOfTheKeyColour)
{
    struct shape {
        const char* name;
        int width, height;
        bool (*shown)(int x, int y);
    };
    const shape shapes[] = {
        {"disc", 21, 17, [](int x, int y) { return (x - 10) * (x - 10) + (y - 8) * (y - 8) < 50; }},
        {"ring", 20, 20, [](int x, int y) { const int d = (x - 10) * (x - 10) + (y - 10) * (y - 10); return d < 90 && d > 20; }},
        {"stripes", 13, 9, [](int x, int) { return x % 3 != 1; }},
        {"noise", 31, 23, [](int x, int y) { return ((x * 7919 + y * 104729) ^ (x * y)) % 5 < 2; }},
        {"one pixel", 1, 1, [](int, int) { return true; }},
        {"nothing", 6, 4, [](int, int) { return false; }},
        {"all", 7, 5, [](int, int) { return true; }},
    };
    const std::uint32_t key = 0x00FFFF; // yellow (red | green << 8 | blue << 16)
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.name);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 3);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x)) * 3];
                // shown pixels differ from the key in one channel only, some of them
                p[0] = 255, p[1] = 255, p[2] = s.shown(x, y) ? static_cast<std::uint8_t>(1 + (x + y) % 3) : 0;
            }
        std::vector<int> covered(pixels.size() / 3, 0);
        for (const RECT& r : plotwell::opaque_rectangles(pixels.data(), s.width, s.height, key)) {
            ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= s.width &&
                        r.bottom <= s.height);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) ++covered[static_cast<std::size_t>(y * s.width + x)];
        }
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                EXPECT_EQ(covered[static_cast<std::size_t>(y * s.width + x)], s.shown(x, y) ? 1 : 0) << x << ", " << y;
    }
}
