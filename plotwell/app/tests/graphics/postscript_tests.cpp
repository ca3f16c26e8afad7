// The PostScript back end: prolog copy, page set-up and the text of each primitive.
#include "plotwell/app/graphics/graphics_state.h"
#include "plotwell/app/graphics/postscript_back_end.h"
#include "plotwell/app/graphics/text_fonts.h"
#include "plotwell/core/plot_settings.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace {
// A PostScript page on a temporary folder. The constructor writes a tiny prolog there and points
// the settings at it, but leaves the workstation closed, so a test can still change settings or
// remove the prolog before it calls gr_open_workstation.
struct ps_page {
    quelmtest::TempDir dir;
    plotwell::plot_graphics gr;
    // Members are built in the order they are declared, so gr has to stand before ps, which is
    // constructed from it.
    plotwell::plot_settings ps{gr};
    std::string out;
    explicit ps_page(const std::string& prolog_version = "2.1.7", double divisor = 1.0)
    {
        // The prolog holds just what opening it acts on: a bounding box to replace, a version to
        // compare, and a dash array with a trailing word that must not reach the page.
        quelmtest::WriteFileBytes(dir.file("pscinit.xy"), "%!PS\n%%BoundingBox: 0 0 1 1\n%%BeginProcSet: test " +
                                                                prolog_version + "\n/LT2 [20 10] def junk\n/Other 1 def\n");
        gr.settings = &ps;
        gr.settings_folder = dir.str();
        ps.postscript_output = 1;
        ps.postscript_portrait = 1;
        ps.dash_divisor = divisor;
        out = dir.file("out.ps");
        ps.postscript_file_name = out;
    }
    std::string close()
    {
        // The closing operators reach the file when the workstation closes, so the file is read
        // after that.
        gr.gr_close_workstation();
        return quelmtest::ReadFileBytes(out);
    }
    // Cuts off the copied prolog and the set-up, so that searches see drawing operators alone.
    // Without the start operator find gives npos and substr throws, which fails the test.
    std::string body(const std::string& all) { return all.substr(all.find("IntlsePge")); }
};
} // namespace

TEST(PostScript, PrologIsCopiedWithBoundingBoxAndDashArraysRewritten)
{
    // Dash lengths are divided by the factor: with 0.5, the prolog's [20 10] becomes [40 20 ].
    ps_page page("2.1.7", 0.5);
    page.gr.gr_open_workstation();
    const std::string all = page.close();
    EXPECT_NE(all.find("%%BoundingBox:  22 22 567 812\n"), std::string::npos);
    EXPECT_NE(all.find("/LT2 [40 20 ] def\n"), std::string::npos);
    EXPECT_EQ(all.find("junk"), std::string::npos);
    EXPECT_NE(all.find(" 300 2 22 22 2273 3295\nIntlsePge\n"), std::string::npos);
    EXPECT_NE(all.find("/#copies 1 def\n/SAVEOBJ save def\n"), std::string::npos);
    // 21 is the length of the expected ending, 14 characters and 7 with their newlines; change
    // both together.
    EXPECT_EQ(all.substr(all.size() - 21), "RstClpRctngle\nShwPge\n");
}

TEST(PostScript, AnotherPrologVersionStopsTheDrawing)
{
    for (const char* version : {"2.1.6", ""}) {
        ps_page page(version);
        try {
            // The version is compared while the workstation opens, so a wrong prolog shows up as
            // an exception before anything is drawn.
            page.gr.gr_open_workstation();
            FAIL() << "version '" << version << "' accepted";
        } catch (const plotwell::plot_error& e) {
            EXPECT_STREQ(e.what(), "wrong version of pscinit.xy (needs 2.1.7)\n");
        }
    }
}

// A dash length the -wp factor divides past what a page holds is refused, and no page is left.
TEST(PostScript, ADashLengthPastThePageStopsTheDrawing)
{
    // 20 divided by 1e-6 is 2e7. The message is expected to name the length as it stands in the
    // prolog, 20, which is what a user can look up.
    ps_page page("2.1.7", 1e-6);
    try {
        page.gr.gr_open_workstation();
        FAIL() << "a dash of 2e7 units written";
    } catch (const plotwell::plot_error& e) {
        EXPECT_NE(std::string(e.what()).find("the dash length 20 in pscinit.xy"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(page.out));
}

TEST(PostScript, MissingPrologIsReported)
{
    ps_page page;
    std::remove(page.dir.file("pscinit.xy").c_str());
    // The prolog is deleted and the folder setting emptied as well, so the folder no longer leads
    // to it.
    page.gr.settings_folder.clear();
    EXPECT_THROW(page.gr.gr_open_workstation(), plotwell::plot_error);
}

TEST(PostScript, LongPolylinesGoInBlocksOfTwoHundred)
{
    struct row { int n; std::vector<std::string> counts; };
    // 450 points split into 200, 200 and 50. 400 points fill two blocks exactly and must not be
    // followed by an empty third one.
    for (const row& r : {row{450, {"200\nCrtePth\n", "200\nAppndPth\n", "50\nAppndPth\n"}},
                         row{400, {"200\nCrtePth\n", "200\nAppndPth\n"}}}) {
        ps_page page;
        page.gr.gr_open_workstation();
        // A window as large as the page makes a world unit a device unit. The points then lie two
        // columns apart, and none is dropped as a repeat of its neighbour.
        page.gr.gr_set_window(0, 0, 2273, 3295);
        std::vector<float> xs(r.n), ys(r.n);
        for (int i = 0; i < r.n; ++i) xs[i] = float(i * 2), ys[i] = 100;
        page.gr.gr_polyline(r.n, xs.data(), ys.data());
        const std::string all = page.body(page.close());
        std::size_t at = 0;
        for (const std::string& c : r.counts) {
            // The search goes on behind the last match, so the blocks have to come in this order.
            at = all.find(c, at);
            ASSERT_NE(at, std::string::npos) << r.n << ": " << c;
            at += c.size();
        }
        EXPECT_EQ(all.find("AppndPth", at), std::string::npos);
    }
}

TEST(PostScript, APolygonOnOnePointKeepsFirstAndLast)
{
    ps_page page;
    page.gr.gr_open_workstation();
    page.gr.gr_set_window(0, 0, 2273, 3295);
    // All three points fall on one device unit. The middle one may go, but two must remain for a
    // path that can be closed and filled.
    const float xs[] = {1, 1.001f, 1.002f}, ys[] = {1, 1, 1};
    page.gr.gr_fill_area(3, xs, ys);
    const std::string all = page.body(page.close());
    EXPECT_NE(all.find("2\nCrtePth\nClsePth\nFllArea\n"), std::string::npos);
}

TEST(PostScript, ColoursAreWrittenOnlyWhenTheyChange)
{
    ps_page page;
    page.gr.gr_open_workstation();
    page.gr.gr_define_colour(5, 1, 0, 0);
    // Two numbers with the same red, green and blue: the comparison is of the colour written, not
    // of its number.
    page.gr.gr_define_colour(6, 1, 0, 0);
    page.gr.gr_set_colour(5);
    page.gr.gr_set_colour(6);
    const std::string all = page.body(page.close());
    std::size_t n = 0;
    for (std::size_t at = all.find("StRGBClr"); at != std::string::npos; at = all.find("StRGBClr", at + 1)) ++n;
    EXPECT_EQ(n, 1u);
    EXPECT_NE(all.find("1 0 0\nStRGBClr\n"), std::string::npos);
}

TEST(PostScript, TextsAreEscapedAndAccentsUseTheLatinOneFont)
{
    ps_page page;
    page.gr.gr_set_escape_char('#');
    page.gr.gr_open_workstation();
    page.gr.gr_set_window(0, 0, 100, 100);
    page.gr.gr_set_char_height(2);
    page.gr.gr_move_to(10, 10);
    page.gr.gr_text("f(x)");
    // The escape, C, a letter and a mark make one character: a with a grave accent is 224 in
    // Latin-1, octal 340.
    page.gr.gr_text("#Ca`");
    const std::string all = page.body(page.close());
    EXPECT_NE(all.find("(f\\(x\\))\n"), std::string::npos);
    EXPECT_NE(all.find("(\\340)\n"), std::string::npos);
    EXPECT_NE(all.find("/Helvetica-ISOLatin1 exch definefont pop\n"), std::string::npos);
    EXPECT_NE(all.find("-35 "), std::string::npos) << "font key 15 + 20";
}

TEST(PostScript, TextWidthsComeFromTheMetricTables)
{
    ps_page page;
    page.gr.gr_set_escape_char('#');
    page.gr.gr_open_workstation();
    page.gr.gr_set_char_height(2);
    const double ratio = page.gr.viewport_height_pct() / page.gr.viewport_width_pct();
    // Three glyphs count, a, u with diaeresis and b; the escape sequence adds no width of its own.
    const double expected = (0.383 + 0.4 + 0.383) * page.gr.char_height() * ratio * 1.453;
    EXPECT_NEAR(page.gr.gr_text_width("a#Cu\"b"), expected, 1e-6);
    page.close();
}

TEST(PostScript, CirclesAndRectangles)
{
    ps_page page;
    page.gr.gr_open_workstation();
    page.gr.gr_set_fill_style(2);
    page.gr.gr_circle(0.5, 0.5, 1);
    page.gr.gr_set_fill_style(1);
    page.gr.gr_rectangle(0, 0, 1, 1);
    const std::string all = page.body(page.close());
    // The radius follows the page height: 0.475 x 3295 is 1565, where the width would give 1080.
    EXPECT_NE(all.find("NwPth\n1136 1648 1565 0 360 arc\nfill\n"), std::string::npos) << "radius 47.5 x 32.95\n" << all;
    EXPECT_NE(all.find("0 0\n2273 0\n2273 3295\n0 3295\n0 0\n5\nCrtePth\nPlyLne\n"), std::string::npos);
}

TEST(PostScript, EscapingKeepsOctalEscapes)
{
    // The backslash before the blank and 101 stays single, the one before c is doubled, brackets
    // get a backslash and the tab becomes a blank.
    EXPECT_EQ(plotwell::postscript_escape("a\\ 101[b]\\c\tz"), "a\\ 101\\[b\\]\\\\c z");
}

// On PostScript a batch of markers writes the marker once as a procedure and calls it at each pixel
// of a marker, once a pixel; the page's state is written again after it.
TEST(PostScript, MarkersOfABatchCallOneProcedureOncePerPixel)
{
    ps_page page;
    page.gr.gr_open_workstation();
    page.gr.gr_set_window(0, 0, 100, 100);
    page.gr.gr_set_colour(2);
    // In x the points lie at 227.3, 227.32, 454.6, 227.3 and 681.9 units, so three pixels remain.
    // The fourth point repeats the first with another between them, so comparing neighbours alone
    // would not find it.
    const float xs[] = {10, 10.001f, 20, 10, 30}, ys[] = {10, 10.001f, 20, 10, 30};
    page.gr.gr_markers(5, xs, ys, 7, 1, 0);
    page.gr.gr_set_line_width(1.0);
    const std::string all = page.body(page.close());
    ASSERT_NE(all.find("/PwMk {gsave translate\n1\nStIntrrStle\nNwPth\n0 0 31 0 360 arc\nfill\ngrestore} def\n"),
              std::string::npos) << all;
    std::size_t calls = 0;
    // The blank before the name matches the calls and passes over the definition, which has a
    // slash there.
    for (std::size_t at = all.find(" PwMk\n"); at != std::string::npos; at = all.find(" PwMk\n", at + 1)) ++calls;
    EXPECT_EQ(calls, 3u) << all;
    EXPECT_NE(all.find(" PwMk\n0\nStIntrrStle\n0 0 0\nStRGBClr\n1.000000\nStLneWdth\n1\nStLneTpe\n"), std::string::npos) << all;
}

namespace {
// The rectangles of a PostScript body: x1, y1, x2, y2 of each "NwPth" path of four or five points.
std::vector<std::array<long, 4>> written_rectangles(const std::string& body)
{
    std::vector<std::array<long, 4>> out;
    for (std::size_t at = body.find("NwPth\n"); at != std::string::npos; at = body.find("NwPth\n", at + 1)) {
        // 120 characters are ample for five points of up to four digits a coordinate.
        std::istringstream in(body.substr(at + 6, 120));
        long x[5], y[5];
        int n = 0;
        while (n < 5 && (in >> x[n] >> y[n])) ++n;
        // Corners 0 and 2 are opposite, and min and max make the result independent of the
        // direction drawn. A circle gives two pairs before the word arc and is skipped.
        if (n >= 4) out.push_back({std::min(x[0], x[2]), std::min(y[0], y[2]), std::max(x[0], x[2]), std::max(y[0], y[2])});
    }
    return out;
}
} // namespace

// Bars narrower than a device unit are written once a column: the frames of such bars that
// overlap as one frame over their union (their fills lie under the frame), the fills alone as one
// fill; wider bars as they come.
TEST(PostScript, DenseBarsAreWrittenOnceAColumn)
{
    for (const bool outline : {true, false}) {
        ps_page page;
        page.gr.gr_open_workstation();
        std::vector<plotwell::bar_rectangle> bars;
        // About nine bars share a column, each some 0.05 units wide.
        const int count = 20000; // the page is 2273 units wide
        for (int i = 0; i < count; ++i) {
            const double x = (i + 0.5) / count, top = 0.5 + 0.3 * std::sin(i * 0.01) + 0.05 * std::sin(i * 1.7);
            bars.push_back({x - 0.2 / count, 0.2, x + 0.2 / count, top});
        }
        bars.push_back({0.4, 0.1, 0.6, 0.3}); // a wide bar over the frames before it
        page.gr.gr_bars(bars, 2, outline, 1.5);
        const std::vector<std::array<long, 4>> written = written_rectangles(page.body(page.close()));
        SCOPED_TRACE(outline ? "with frames" : "fills only");
        // One rectangle a column would be about 2273, so the limit of 5000 leaves room for columns
        // that need more than one.
        EXPECT_LT(written.size(), static_cast<std::size_t>(count / 4));
        // every bar lies within a written rectangle of its column
        for (int i = 0; i < count; i += 97) {
            const long column = std::lround(bars[static_cast<std::size_t>(i)].x1 * 2273);
            const long top = std::lround(bars[static_cast<std::size_t>(i)].y2 * 3295);
            bool covered = false;
            // 659 is the foot of the bars, 0.2 x 3295.
            for (const auto& r : written) covered = covered || (r[0] <= column && r[2] >= column && r[1] <= 659 && r[3] >= top);
            EXPECT_TRUE(covered) << "bar " << i;
        }
        // The wide bar came last and must be written last, since later painting covers earlier:
        // 0.4 x 2273 is 909 and 0.6 x 2273 is 1364.
        EXPECT_EQ(written.back(), (std::array<long, 4>{909, 330, 1364, 988}));
    }
}

// A solid line keeps of the points running up and down one device column the first, the lowest,
// the highest and the last; a dashed line keeps them all.
TEST(PostScript, ASolidLineKeepsTheEndsOfEachColumn)
{
    std::vector<float> xs, ys;
    for (int i = 0; i < 1000; ++i) {
        // x runs from 1136.5 to about 1138.8 units; roughly the first 220 points stay below 1137,
        // in the column counted below.
        xs.push_back(0.5f + i * 1e-6f);
        ys.push_back(static_cast<float>(0.5 + 0.2 * std::sin(i * 0.7)));
    }
    // Dashes are laid out along the length of the path, so leaving out points of a dashed line
    // would shift them.
    for (const int type : {1, 2}) {
        ps_page page;
        page.gr.gr_open_workstation();
        page.gr.gr_set_line_type(type);
        page.gr.gr_polyline(static_cast<int>(xs.size()), xs.data(), ys.data());
        const std::string all = page.body(page.close());
        std::size_t points = 0;
        for (std::size_t at = all.find("\n1136 "); at != std::string::npos; at = all.find("\n1136 ", at + 1)) ++points;
        if (type == 1) EXPECT_LE(points, 4u) << all.substr(0, 400);
        else EXPECT_GT(points, 100u);
    }
}
