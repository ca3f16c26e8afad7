// Frame layout, titles, legend placement and the title block, seen in plot_settings and in the log.
#include "plotwell/core/tests/plot_test_support.h"
#include "plotwell/core/chart_frame.h"
#include "plotwell/core/plot_utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace plotwell;
using plotwell_test::drawing;
using plotwell_test::log_lines;
using plotwell_test::work_folder;

namespace {

struct drawn {
    work_folder folder;
    drawing d;
    drawn(const std::string& settings, const std::string& data = "1 1 2\n2 2 3\n", const std::string& call = "xy -c s.set d.dat")
        : d(call)
    {
        folder.write("s.set", settings);
        folder.write("d.dat", data);
        ok = d.run();
    }
    bool ok = false;
};

double number_after(const std::string& line, int index)
{
    std::istringstream in(line);
    std::string name;
    in >> name;
    double v = 0;
    for (int i = 0; i <= index; ++i) in >> v;
    return v;
}

} // namespace

TEST(ChartFrame, FrameEdgesForTitlesAndFixedSize)
{
    struct frame_case {
        const char* settings;
        double top, bottom, left, width;
    } cases[] = {
        {"XY_COLUMNS 1,2\nTITLE_1 one\nTITLE_2 two\n", 100 - 13.2, -1, -1, -1},
        // without titles the top numbers of the y axes keep the room of 0.8 characters + 0.5 above the frame
        {"XY_COLUMNS 1,2\n", 100 - (0.8 * 2.95 + 0.5), -1, -1, -1},
        {"XY_COLUMNS 1,2\nFIXED_SIZE\n", 72.44, 12.5, 17, 66},
    };
    for (const frame_case& c : cases) {
        SCOPED_TRACE(c.settings);
        drawn g(c.settings);
        ASSERT_TRUE(g.ok) << g.d.error;
        EXPECT_NEAR(g.d.ps.state.frame_top, c.top, 1e-9);
        if (c.bottom >= 0) EXPECT_NEAR(g.d.ps.state.frame_bottom, c.bottom, 1e-9);
        if (c.left >= 0) EXPECT_NEAR(g.d.ps.state.frame_left, c.left, 1e-9);
        if (c.width >= 0) EXPECT_NEAR(g.d.ps.state.frame_width, c.width, 1e-9);
    }
}

TEST(ChartFrame, InwardTicksLetTheBottomMarginShrink)
{
    drawn outward("XY_COLUMNS 1,2\nTICS_INSIDE 0\n"), inward("XY_COLUMNS 1,2\nTICS_INSIDE 1\n"),
        y_only("XY_COLUMNS 1,2\nTICS_INSIDE 2\n");
    ASSERT_TRUE(outward.ok && inward.ok && y_only.ok);
    EXPECT_NEAR(outward.d.ps.state.frame_bottom - inward.d.ps.state.frame_bottom, 1.0, 1e-9);
    EXPECT_NEAR(outward.d.ps.state.frame_bottom, y_only.d.ps.state.frame_bottom, 1e-9);
}

TEST(ChartFrame, LongTitleIsShrunkToTheFrame)
{
    std::string title(100, 'W');
    drawn g("XY_COLUMNS 1,2\nTITLE_1 " + title + "\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    const std::string& log = g.d.log();
    size_t at = log.find("gr_text_width \"" + title + "\"");
    ASSERT_NE(at, std::string::npos);
    double w = std::atof(log.substr(log.find("->", at) + 2).c_str());
    size_t h = log.find("gr_set_char_height", at);
    double shrunk = number_after(log.substr(h, log.find('\n', h) - h), 0);
    // the text is measured at the base height, then written at the height that makes it 0.98 of the frame
    EXPECT_NEAR(w * shrunk / g.d.ps.base_text_height, 0.98 * g.d.ps.state.frame_width, 1e-3);
}

TEST(ChartFrame, ZeroLinesAndGraphRatio)
{
    drawn g("XY_COLUMNS 1,2\nZERO_LINE 3\nX_AXIS -5 5\nY_AXIS -10 10\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    const std::string& log = g.d.log();
    EXPECT_NE(log.find("gr_set_window 0 0 1 1\ngr_set_colour 1\ngr_set_line_width 2.66667\ngr_set_line_type 1\n"
                       "gr_move_to 0.5 0\ngr_line_to 0.5 1\ngr_move_to 0 0.5\ngr_line_to 1 0.5\n"),
              std::string::npos);

    // GRAPH_RATIO 1 on a range twice as wide as high makes the frame twice as wide as high on the page
    drawn ratio("XY_COLUMNS 1,2\nGRAPH_RATIO 1\nX_AXIS 0 20\nY_AXIS 0 10\n");
    ASSERT_TRUE(ratio.ok) << ratio.d.error;
    const plot_settings& p = ratio.d.ps;
    EXPECT_NEAR(p.state.frame_width * 1000 / (p.state.frame_height * 700), 2.0, 1e-9);
}

namespace {
// A map printed on an A4 page at 300 dots per inch (2480 x 3508 dots) at the xy call's scale: the
// frame's viewport in dots, and the messages shown.
struct printed_map {
    work_folder folder;
    recording_device device{2480, 3508};
    plot_settings ps{device};
    std::vector<std::string> messages;
    bool ok = false;
    double width = 0, height = 0; // the frame's viewport in dots

    // A map of 100 m cells; with `graph_ratio` instead an xy graph over 0..100 x columns by 0..100 x
    // rows metres drawn with that GRAPH_RATIO.
    printed_map(int columns, int rows, const std::string& scale, bool printing = true, double graph_ratio = 0)
    {
        std::string map = "ncols " + std::to_string(columns) + "\r\nnrows " + std::to_string(rows) +
                          "\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 100\r\nnodata_value -1\r\n";
        for (int r = 0; r < rows; ++r) map += std::to_string(columns) + "*" + std::to_string(1 + r % 9) + "\r\n";
        folder.write("m.asc", map);
        folder.write("d.dat", "10 10\n20 30\n");
        if (graph_ratio != 0)
            folder.write("m.set", "X_AXIS 0 " + std::to_string(100 * columns) + "\nY1_AXIS 0 " + std::to_string(100 * rows) +
                                      "\nGRAPH_RATIO " + std::to_string(graph_ratio) + "\n");
        else
            folder.write("m.set", "DRAW_MAP ! m.asc\nMATRIX_CLASS 2 0 < 5 low\nMATRIX_CLASS 3 5 <= 10 high\n");
        ps.app.xy_call_line = std::string("xy -c m.set") + (graph_ratio != 0 ? " d.dat" : "") +
                              (scale.empty() ? std::string() : " -scale " + scale);
        ps.app.printing = printing;
        ps.app.dots_per_inch = printing ? 300 : 96;
        ps.app.show_message = [this](const std::string& m) { messages.push_back(m); };
        try {
            render_graph(ps);
            ok = true;
        } catch (const plot_error& e) {
            messages.push_back(e.what());
        }
        // the frame's viewport is the one set right after the first pass of the axes
        const std::string& log = device.log();
        const size_t at = log.find("gr_set_marker_scale 1.5\ngr_set_viewport ");
        if (at == std::string::npos) return;
        const std::string line = log.substr(at + 24, log.find('\n', at + 24) - at - 24);
        width = number_after(line, 2) - number_after(line, 0);
        height = number_after(line, 3) - number_after(line, 1);
    }
};
} // namespace

TEST(PrintScale, AMapPrintedAtAScaleMeasuresOneScaleOfItsSizeOnPaper)
{
    // 1000 m by 500 m at 1:10000 is 10 cm by 5 cm: 1181 by 591 dots
    printed_map p(10, 5, "10000");
    ASSERT_TRUE(p.ok) << (p.messages.empty() ? "" : p.messages.back());
    EXPECT_TRUE(p.messages.empty()) << p.messages.front();
    EXPECT_NEAR(p.width, 10 / 2.54 * 300, 0.5);
    EXPECT_NEAR(p.height, 5 / 2.54 * 300, 0.5);
    // on the screen the scale means nothing: the frame fills the room as without it
    printed_map screen(10, 5, "10000", false), plain(10, 5, "", false);
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_NEAR(screen.width, plain.width, 1e-6);
    EXPECT_GT(screen.width, 400);
}

TEST(PrintScale, AScaleThatDoesNotFitNamesTheDirectionAndTheLargestScaleThatFits)
{
    // a map's frame has the map's shape, so both directions are full at once and x is named; a
    // graph drawn twice as wide as its ranges are (GRAPH_RATIO 2) is full in y first
    struct case_row {
        int columns, rows;
        double graph_ratio;
        char direction;
    } cases[] = {{10, 5, 0, 'x'}, {5, 30, 0, 'x'}, {10, 5, 2, 'y'}, {10, 5, 0.5, 'x'}};
    for (const case_row& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << " ratio " << c.graph_ratio);
        printed_map unscaled(c.columns, c.rows, "", true, c.graph_ratio);
        printed_map p(c.columns, c.rows, "500", true, c.graph_ratio); // far too large a picture for the page
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.messages.size(), 1u);
        const std::string head = std::string("Unable to scale the print in ") + c.direction + "-direction!\nMapscale is ";
        ASSERT_EQ(p.messages[0].substr(0, head.size()), head);
        // the frame keeps the size it has without a scale
        EXPECT_NEAR(p.width, unscaled.width, 1e-6);
        EXPECT_NEAR(p.height, unscaled.height, 1e-6);
        // the scale named is the largest that fits: a little smaller still shows the message, a
        // little larger fits and fills the frame in that direction
        const double largest = std::atof(p.messages[0].c_str() + head.size());
        printed_map fits(c.columns, c.rows, std::to_string(largest * 1.001), true, c.graph_ratio);
        EXPECT_TRUE(fits.messages.empty()) << fits.messages.front();
        EXPECT_NEAR(c.direction == 'x' ? fits.width : fits.height, c.direction == 'x' ? unscaled.width : unscaled.height,
                    0.01 * (c.direction == 'x' ? unscaled.width : unscaled.height));
        printed_map too_large(c.columns, c.rows, std::to_string(largest * 0.999), true, c.graph_ratio);
        EXPECT_EQ(too_large.messages.size(), 1u);
    }
}

TEST(DataSetLegend, OnlyEntryWithItsDefaultTextIsNotDrawn)
{
    drawn g("XY_COLUMNS 1,2\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    EXPECT_TRUE(log_lines(g.d.log(), "gr_rectangle").size() == 1u); // the page only, no legend box
    EXPECT_EQ(g.d.ps.legend_bottom, 0);

    drawn named("XY_COLUMNS 1,2\nLEGEND rain\n");
    ASSERT_TRUE(named.ok);
    EXPECT_EQ(log_lines(named.d.log(), "gr_text \"rain\"").size(), 1u);
}

TEST(DataSetLegend, EntriesFillRowsColumnByColumn)
{
    drawn g("XY_COLUMNS 1,2 1,3 1,2\nLEGEND a b c\nLEGEND_COLUMNS 2\n", "1 1 2\n2 2 3\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    const std::string& log = g.d.log();
    auto position_of = [&](const char* text) {
        size_t at = log.find(std::string("gr_text \"") + text + "\"");
        size_t move = log.rfind("gr_move_to", at);
        return std::make_pair(number_after(log.substr(move, log.find('\n', move) - move), 0),
                              number_after(log.substr(move, log.find('\n', move) - move), 1));
    };
    auto a = position_of("a"), b = position_of("b"), c = position_of("c");
    EXPECT_EQ(a.first, c.first);  // the third entry opens the second row in the first column
    EXPECT_GT(a.second, c.second);
    EXPECT_EQ(a.second, b.second);
    EXPECT_GT(b.first, a.first);
}

TEST(DataSetLegend, ArrowsOnlyWhenBothAxesAreUsed)
{
    drawn left("XY_COLUMNS 1,2 1,3\nLEGEND a b\n");
    ASSERT_TRUE(left.ok);
    EXPECT_EQ(log_lines(left.d.log(), "gr_text \"a\"").size(), 1u);
    drawn both("XY_COLUMNS 1,2 1,3\nLEGEND a b\nYAXIS_NUMBER 1 2\n");
    ASSERT_TRUE(both.ok) << both.d.error;
    EXPECT_EQ(log_lines(both.d.log(), "gr_text \"(<-)  a\"").size(), 1u);
    EXPECT_EQ(log_lines(both.d.log(), "gr_text \"(->)  b\"").size(), 1u);
}

TEST(DataSetLegend, LabelsAreTakenFromTheirFile)
{
    drawn g("XY_COLUMNS 1,2\nX_AXIS 0 10\nY_AXIS 0 100\nDRAW_LABELS lab.txt 1 2 3 1 0 2 m\n");
    // no label file yet: the drawing ends naming it
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.d.error, "Cannot open lab.txt\n");
    g.folder.write("lab.txt", "5 50 middle\n5 99 top\n");
    g.d.device.clear_log();
    ASSERT_TRUE(g.d.run()) << g.d.error;
    const std::string& log = g.d.log();
    // "m" at y = 99 goes below the point: 99 - 0.7 * 2
    size_t at = log.find("gr_text \"top\"");
    size_t move = log.rfind("gr_move_to", at);
    EXPECT_NEAR(number_after(log.substr(move, at - move), 1), 99 - 1.4, 1e-9);
}

// Items over one file share its reading; the labels still come item after item, each item's in
// the order of its rows, the data file's ("!") among them.
TEST(DataSetLegend, LabelItemsDrawItemAfterItemInTheirRowsOrder)
{
    drawn g("XY_COLUMNS 1,2\nX_AXIS 0 10\nY_AXIS 0 100\nDRAW_LABELS lab.txt 1 2 3\nDRAW_LABELS ! 1 2 3\n"
            "DRAW_LABELS lab.txt 2 1 4\nDRAW_LABELS other.txt 1 2 2\nDRAW_LABELS lab.txt 1 2 4\n",
            "1 10 d1\n2 20 d2\n");
    EXPECT_FALSE(g.ok);
    g.folder.write("lab.txt", "1 10 a b\nnumber no x y\n2 20 c\n3 30 e f\n");
    g.folder.write("other.txt", "4 40\n");
    g.d.device.clear_log();
    ASSERT_TRUE(g.d.run()) << g.d.error;
    std::vector<std::string> texts;
    for (const std::string& l : log_lines(g.d.log(), "gr_text")) texts.push_back(l.substr(8));
    const std::vector<std::string> expected = {"\"a\"", "\"c\"", "\"e\"", "\"d1\"", "\"d2\"", "\"b\"", "\"f\"",
                                               "\"40\"", "\"b\"", "\"f\""};
    // (the axis numbers come after them)
    const auto first = std::find(texts.begin(), texts.end(), expected[0]);
    ASSERT_GE(texts.end() - first, static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

// Deviation items too: each file read once for its items, the bars drawn item after item.
TEST(DataSetLegend, DeviationItemsDrawItemAfterItemInTheirRowsOrder)
{
    drawn g("XY_COLUMNS 1,2\nX_AXIS 0 10\nY_AXIS 0 100\nNO_LEGEND\nDRAW_DEV dev.txt 1 2 3 1 3 1\nDRAW_DEV ! 1 2 2 1 4 1\n"
            "DRAW_DEV dev.txt 1 3 2 1 5 1\n",
            "5 50\n");
    EXPECT_FALSE(g.ok);
    g.folder.write("dev.txt", "1 10 20\nx 1 2\n2 30 40\n");
    g.d.device.clear_log();
    ASSERT_TRUE(g.d.run()) << g.d.error;
    std::vector<double> lefts; // of the bars (the page's and the frame's rectangles start at 0)
    for (const std::string& l : log_lines(g.d.log(), "gr_rectangle"))
        if (number_after(l, 0) > 0.05) lefts.push_back(number_after(l, 0));
    const std::vector<double> expected = {0.09, 0.19, 0.49, 0.09, 0.19};
    ASSERT_EQ(lefts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(lefts[i], expected[i], 1e-9) << i;
}

// The label items draw a million labels at most together, the deviation items a million bars:
// past that the drawing is refused before anything of theirs is drawn, naming the file and line.
// A label longer than 16 letters weighs as many labels as it has letters over 16.
TEST(DataSetLegend, ItemsOfMoreThanAMillionLabelsOrBarsAreRefused)
{
    const std::string labels_refused =
        "DRAW_LABELS: the label items have more labels to draw than the picture takes (1000000 labels of up to 16 "
        "letters and 12 pixels high, fewer longer or larger ones); 32 items over lab.txt (s.set, line 5: "
        "\"DRAW_LABELS lab.txt 1 2 3\")\n";
    struct bound_case {
        const char* line;
        std::string message;
        const char* drawn;
        int rows;       // of the file under the 32 items
        int letters;    // of each label
    } cases[] = {
        {"DRAW_LABELS lab.txt 1 2 3", labels_refused, "gr_text \"L", 31251, 1}, // 32 x 31251 = 1000032
        {"DRAW_LABELS lab.txt 1 2 3", labels_refused, "gr_text \"L", 31251, 16},
        // 32 x 7813 labels of 64 letters weigh 4 x 250016
        {"DRAW_LABELS lab.txt 1 2 3", labels_refused, "gr_text \"L", 7813, 64},
        // 32 x 251 labels of 2000 letters weigh 125 x 8032
        {"DRAW_LABELS lab.txt 1 2 3", labels_refused, "gr_text \"L", 251, 2000},
        {"DRAW_DEV lab.txt 1 2 2 1 2 1",
         "DRAW_DEV: the deviation items have more than 1000000 bars to draw; 32 items over lab.txt (s.set, line 5: "
         "\"DRAW_DEV lab.txt 1 2 2 1 2 1\")\n",
         "gr_rectangle 0.09", 31251, 1},
    };
    for (const bound_case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + ", labels of " + std::to_string(c.letters) + " letters");
        std::string settings = "XY_COLUMNS 1,2\nX_AXIS 0 10\nY_AXIS 0 100\n* the items\n";
        for (int i = 0; i < 32; ++i) settings += std::string(c.line) + "\n";
        drawn g(settings);
        const std::string row = "1 2 " + std::string(static_cast<std::size_t>(c.letters), 'L') + "\n";
        std::string rows;
        for (int i = 0; i < c.rows; ++i) rows += row;
        g.folder.write("lab.txt", rows);
        g.d.device.clear_log();
        EXPECT_FALSE(g.d.run());
        EXPECT_EQ(g.d.error, c.message);
        EXPECT_EQ(g.d.log().find(c.drawn), std::string::npos);
    }
}

// The labels of a PostScript page count at their height in the screen's pixels, as a picture of the
// same page counts them: its device units are 1/300 inch, and counted as pixels they made labels of
// a size the screen draws a million of weigh thirty times as much (31,251 labels 76 units high: 8
// million; at 96 per inch 24 pixels, 260,000). Labels large on paper as well are still refused.
TEST(DataSetLegend, PostScriptLabelsCountAtTheirSizeOnTheScreen)
{
    std::string rows;
    for (int i = 0; i < 31251; ++i) rows += "1 2 L\n";
    const struct {
        const char* call;
        const char* height; // of the viewport, in per cent
        bool drawn;
    } cases[] = {
        {"xy -c s.set d.dat", "30", false}, {"xy -p -c s.set d.dat", "30", true}, {"xy -p -c s.set d.dat", "60", false},
        {"xy -p -c s.set d.dat", "2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + ", height " + c.height);
        drawn g("XY_COLUMNS 1,2\nX_AXIS 0 10\nY_AXIS 0 100\nDRAW_LABELS lab.txt 1 2 3 1 1 " + std::string(c.height) + "\n",
                "1 1 2\n2 2 3\n", c.call);
        g.folder.write("lab.txt", rows);
        g.d.device.clear_log();
        g.d.run(); // (a PostScript page ends with the note that it was written)
        EXPECT_EQ(g.d.error.find("DRAW_LABELS: the label items have more labels") == std::string::npos, c.drawn)
            << g.d.error;
        EXPECT_EQ(g.d.log().find("gr_text \"L\"") != std::string::npos, c.drawn);
    }
}

TEST(TitleBlock, DrawBoxWritesTheBlockWithTheClocksStamps)
{
    setenv("TZ", "UTC", 1);
    tzset();
    drawn g("XY_COLUMNS 1,2\nDRAW_BOX\nCITY A very long city name\nINSTITUTE Lab\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    const std::string& log = g.d.log();
    EXPECT_EQ(log_lines(log, "gr_text \"Mo Jan 6 2003\"").size(), 1u);
    EXPECT_EQ(log_lines(log, "gr_text \"12:00:00\"").size(), 1u);
    EXPECT_EQ(log_lines(log, "gr_text \"Lab\"").size(), 1u);
    std::vector<std::string> city = log_lines(log, "gr_text_width \"A very long city name\"");
    ASSERT_EQ(city.size(), 2u);
    EXPECT_NEAR(std::atof(city[1].substr(city[1].rfind("->") + 2).c_str()), 9.0, 1e-6);
    // no titles 3 and 4: the five fixed lines of the block and no separator
    size_t block = log.find("gr_rectangle 0 0 100 100", log.find("gr_rectangle 0 0 100 100") + 1);
    ASSERT_NE(block, std::string::npos);
    EXPECT_EQ(log_lines(log.substr(block, log.find("gr_text", block) - block), "gr_line_to").size(), 5u);
}

// Long institute and department names keep inside the block's left cell (0..10, centred at 5) in a
// smaller font: before, they were cut at the picture's left edge ("rde-Inst.").
TEST(TitleBlock, LongInstituteAndDepartmentNamesKeepInsideTheirCell)
{
    // (both keywords take at most 19 characters)
    const std::string institute = "WLandesbeh\xF6rde-Inst", department = "WWWBodenkunde K\xF6ln";
    drawn g("XY_COLUMNS 1,2\nDRAW_BOX\nINSTITUTE " + institute + "\nDEPARTMENT " + department + "\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    const std::string& log = g.d.log();
    for (const std::string& text : {institute, department}) {
        SCOPED_TRACE(text);
        const std::vector<std::string> widths = log_lines(log, "gr_text_width \"" + text + "\"");
        ASSERT_FALSE(widths.empty());
        EXPECT_LE(std::atof(widths.back().substr(widths.back().rfind("->") + 2).c_str()), 9.0 + 1e-6);
        const size_t at = log.find("gr_text \"" + text + "\"");
        ASSERT_NE(at, std::string::npos);
        const size_t move = log.rfind("gr_move_to", at);
        EXPECT_GE(number_after(log.substr(move, at - move), 0), 0.5 - 1e-6) << "the text starts inside the cell";
    }
}

TEST(PlotUtilities, SmallUtilities)
{
    EXPECT_EQ(int_to_string(0), "0");
    EXPECT_EQ(int_to_string(-45), "-45");
    EXPECT_EQ(int_to_string(64), "64");
    EXPECT_EQ(file_base_name("d:\\data\\run12.out"), "run12");
    EXPECT_EQ(file_base_name("run12"), "run12");
    EXPECT_EQ(file_base_name("a.b.c"), "a");
    EXPECT_EQ(file_base_name("/work/x.set"), "x");
    EXPECT_FALSE(file_exists(""));
    std::string s = "abc";
    reverse_string(s);
    EXPECT_EQ(s, "cba");

    setenv("TZ", "UTC", 1);
    tzset();
    recording_device device;
    plot_settings ps(device);
    ps.app.clock = [] { return static_cast<std::time_t>(1041854400 + 3 * 3600 + 4 * 60 + 5); };
    EXPECT_EQ(format_date_stamp(ps, true), "Mo Jan 6 2003");
    EXPECT_EQ(format_date_stamp(ps, false), "Ma 6 Jan 2003");
    EXPECT_EQ(format_time_stamp(ps), "15:04:05");

    work_folder folder;
    folder.write("three.txt", "a\nb\nc");
    std::FILE* f = std::fopen(folder.file("three.txt").c_str(), "rb");
    EXPECT_EQ(count_lines(f), 2);
    EXPECT_EQ(std::fgetc(f), 'a'); // rewound
    std::fclose(f);
}

TEST(PageTexts, TextLinesArePlacedRelativeToTheFrame)
{
    drawn g("XY_COLUMNS 1,2\nFONT COLOR_3 TIMES_ROMAN BOLD\nTEXT hello Lm,T2 3\nTEXT lonely\nTEXT right rr,Bm\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    const plot_settings& p = g.d.ps;
    const std::string& log = g.d.log();
    size_t at = log.find("gr_text \"hello\"");
    ASSERT_NE(at, std::string::npos);
    size_t move = log.rfind("gr_move_to", at);
    double width = 5 * 0.6 * 3.0 * 0.7; // five characters of height 3 on the 1000 x 700 device
    EXPECT_NEAR(number_after(log.substr(move, at - move), 0), p.state.frame_left - width / 2, 1e-3);
    EXPECT_NEAR(number_after(log.substr(move, at - move), 1), p.state.frame_top + 2, 1e-3);
    EXPECT_NE(log.rfind("gr_set_colour 4", move), std::string::npos);
    EXPECT_EQ(p.font_times, 1);
    EXPECT_EQ(p.bold, 1);
    EXPECT_EQ(log.find("gr_text \"lonely\""), std::string::npos);
    size_t r = log.find("gr_text \"right\"");
    size_t rmove = log.rfind("gr_move_to", r);
    EXPECT_NEAR(number_after(log.substr(rmove, r - rmove), 0), p.state.frame_left + p.state.frame_width - 5 * 0.6 * 3.0 * 0.7, 1e-3);
    EXPECT_NEAR(number_after(log.substr(rmove, r - rmove), 1), p.state.frame_bottom - 3.0 / p.font_factor / 2, 1e-3);
}

// The numbers of a y axis stand at least half their height apart: a thousand given intervals
// label every 32nd tick (the stride doubling from 1), while 20 intervals keep every number.
TEST(ChartFrame, YAxisNumbersStandHalfTheirHeightApart)
{
    const auto numbers = [](const std::string& log) {
        std::vector<std::string> texts;
        for (const std::string& l : log_lines(log, "gr_text")) texts.push_back(l.substr(9, l.size() - 10));
        return texts;
    };
    drawn dense("XY_COLUMNS 1,2\nX_AXIS 0.5 1.5 1\nY_AXIS 0 1000 1000\n");
    ASSERT_TRUE(dense.ok) << dense.d.error;
    std::vector<std::string> y;
    for (const std::string& t : numbers(dense.d.log()))
        if (t != "0.5" && t != "1.5") y.push_back(t);
    std::vector<std::string> expected;
    for (int v = 0; v <= 1000; v += 32) expected.push_back(std::to_string(v));
    EXPECT_EQ(y, expected);
    drawn plain("XY_COLUMNS 1,2\nX_AXIS 0.5 1.5 1\nY_AXIS 0 100 20\n");
    ASSERT_TRUE(plain.ok) << plain.d.error;
    y.clear();
    for (const std::string& t : numbers(plain.d.log()))
        if (t != "0.5" && t != "1.5") y.push_back(t);
    expected.clear();
    for (int v = 0; v <= 100; v += 5) expected.push_back(std::to_string(v));
    EXPECT_EQ(y, expected);
}

TEST(ChartFrame, LeftAxisOnTheRightSide)
{
    drawn g("XY_COLUMNS 1,2\nY1_RIGHT\nY1_TEXT depth\n");
    ASSERT_TRUE(g.ok) << g.d.error;
    const plot_settings& p = g.d.ps;
    EXPECT_EQ(p.y1_right, 1);
    EXPECT_NEAR(p.state.frame_left, 4, 1e-9); // no left labels and no left text
    EXPECT_EQ(p.y2_text, "depth");
    EXPECT_GT(p.state.right_label_width, 0);
    drawn own("XY_COLUMNS 1,2 1,3\nY1_RIGHT\nYAXIS_NUMBER 1 2\n");
    ASSERT_TRUE(own.ok) << own.d.error;
    EXPECT_EQ(own.d.ps.y1_right, 0);
}

TEST(ChartFrame, DefaultPlotAreaAndTitleMargins)
{
    struct area_case {
        const char* what;
        int portrait, landscape, printing, given;
        double x1, y1, x2, y2;
    } cases[] = {
        {"screen", 0, 0, 0, 0, 0, 0, 100, 100},
        {"portrait PostScript", 1, 0, 0, 0, 10, 55, 90, 95},
        {"landscape PostScript", 0, 1, 0, 0, 5, 10, 95, 90},
        {"printer without orientation", 0, 0, 1, 0, 0, 0, 100, 100},
        {"given with -V", 1, 0, 0, 1, 1, 2, 3, 4},
    };
    for (const area_case& c : cases) {
        SCOPED_TRACE(c.what);
        recording_device device;
        plot_settings ps(device);
        ps.postscript_portrait = c.portrait;
        ps.postscript_landscape = c.landscape;
        ps.postscript_output = c.portrait || c.landscape;
        ps.app.printing = c.printing;
        ps.viewport_given = c.given;
        if (c.given) {
            ps.viewport_x1 = 1;
            ps.viewport_y1 = 2;
            ps.viewport_x2 = 3;
            ps.viewport_y2 = 4;
        }
        set_default_viewport(ps);
        EXPECT_EQ(ps.viewport_x1, c.x1);
        EXPECT_EQ(ps.viewport_y1, c.y1);
        EXPECT_EQ(ps.viewport_x2, c.x2);
        EXPECT_EQ(ps.viewport_y2, c.y2);
        EXPECT_EQ(ps.state.layout_width, 100);
    }

    recording_device device;
    plot_settings ps(device);
    ps.top_margin = 7;
    extend_title_margins(ps, "T5", 1);
    EXPECT_EQ(ps.top_margin, 7); // 6.4 < 7
    extend_title_margins(ps, "T5", 2);
    EXPECT_NEAR(ps.top_margin, 7.8, 1e-12);
    extend_title_margins(ps, "B1", 5);
    EXPECT_NEAR(ps.bottom_margin, 1.0, 1e-12);
    extend_title_margins(ps, "X9", 5);
    EXPECT_NEAR(ps.top_margin, 7.8, 1e-12);
}

TEST(MarkerFiles, UserShapesAndPicturesAreReadOncePerDrawing)
{
    work_folder folder;
    folder.write("marker.21", "2\n3 3 0\n0 0\n1 0\n0 1\n5 2 1\n-1 -1\n1 1\n");
    folder.write("s.set", "XY_COLUMNS 1,2 1,3\nDRAW_MARKERS 21 31,1,7\nDRAW_MARKERS 21 21\n");
    folder.write("d.dat", "1 1 2\n2 2 3\n");
    drawing d("xy -c s.set d.dat");
    d.ps.app.settings_folder = folder.path();
    ASSERT_TRUE(d.run()) << d.error;
    std::vector<std::string> shapes = log_lines(d.log(), "gr_define_marker_shape");
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0], "gr_define_marker_shape 1 2 4 0 3 0 0 1 0 0 1 6 1 2 -1 -1 1 1");
    EXPECT_EQ(log_lines(d.log(), "load_bitmap_file").size(), 1u);
    EXPECT_TRUE(log_lines(d.log(), "gr_define_marker_picture").empty()); // no picture codecs on this device
}

TEST(PageTexts, DateAndTimeArePlacedLikeMapItems)
{
    plotwell_test::work_folder folder;
    folder.write("d.dat", "0 0\n10 10\n");
    folder.write("s.set", "XY_COLUMNS 1,2\nDRAW_DATE Rr,T 2\nDRAW_TIME Lm,B5m\n");
    plotwell_test::drawing d("xy -c s.set d.dat");
    ASSERT_TRUE(d.run()) << d.error;
    const plot_settings& ps = d.ps;
    const double left = ps.state.frame_left, right = ps.state.frame_left + ps.state.frame_width;
    const double bottom = ps.state.frame_bottom, top = ps.state.frame_bottom + ps.state.frame_height;
    // the point where each stamp is written, and its measured width
    auto placed = [&](const std::string& text, double& x, double& y, double& width) {
        std::istringstream log(d.log());
        std::string line, move;
        width = -1;
        while (std::getline(log, line)) {
            if (line.rfind("gr_text_width \"" + text + "\"", 0) == 0) width = std::stod(line.substr(line.find("->") + 2));
            if (line.rfind("gr_move_to", 0) == 0) move = line;
            if (line == "gr_text \"" + text + "\"") break;
        }
        std::istringstream m(move.substr(10));
        m >> x >> y;
    };
    double x, y, w;
    placed("Mo Jan 6 2003", x, y, w);
    ASSERT_GT(w, 0);
    EXPECT_NEAR(x + w, right, 1e-3); // "r": right-aligned on the right edge
    EXPECT_NEAR(y, top - 2, 1e-3);   // "T": the height taken off the top
    placed(format_time_stamp(ps), x, y, w);
    ASSERT_GT(w, 0);
    EXPECT_NEAR(x, left - w / 2, 1e-3);  // "Lm": centred on the left edge
    EXPECT_NEAR(y, bottom + 5 - 3.0 / 2, 1e-3); // "B5m": 5 above the bottom, centred on its height
}

// A legend above the frame shows every entry whole inside the picture: one too long for the
// picture's width takes a smaller font that ends it before the right edge (the quelmgui graph's
// "...boundary (ug.L-1)" ran past it), and one of more rows than two fifths of the height take
// fits in more columns (of 32 entries in one column the upper ones were beyond the top edge).
TEST(DataSetLegend, EveryEntryShowsWholeInsideThePicture)
{
    std::string long_text = "Substance concentration leaching at the lower boundary (\xB5g.L-1) in the K\xF6ln field";
    long_text += ", " + long_text;
    std::string many_columns = "XY_COLUMNS", many_names = "LEGEND", many_data;
    for (int i = 0; i < 32; ++i) {
        many_columns += " 1," + std::to_string(i + 2);
        many_names += " 'series " + std::to_string(i + 1) + "'";
    }
    for (int row = 1; row <= 2; ++row) {
        many_data += std::to_string(row);
        for (int i = 0; i < 32; ++i) many_data += " " + std::to_string(row * (i + 1));
        many_data += "\n";
    }
    const struct {
        const char* name;
        std::string settings, data;
        std::vector<std::string> entries;
    } cases[] = {
        {"one long entry", "XY_COLUMNS 1,2\nLEGEND '" + long_text + "'\nTITLE_1 graph\n", "1 1\n2 2\n", {long_text}},
        {"32 entries", many_columns + "\n" + many_names + "\n", many_data, [] {
             std::vector<std::string> names;
             for (int i = 0; i < 32; ++i) names.push_back("series " + std::to_string(i + 1));
             return names;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawn g(c.settings, c.data);
        ASSERT_TRUE(g.ok) << g.d.error;
        const std::string& log = g.d.log();
        const double W = g.d.ps.state.layout_width, H = g.d.ps.state.layout_height;
        for (const std::string& entry : c.entries) {
            SCOPED_TRACE(entry);
            const size_t at = log.find("gr_text \"" + entry + "\"");
            ASSERT_NE(at, std::string::npos) << "the entry is drawn";
            const size_t move = log.rfind("gr_move_to", at);
            const double x = number_after(log.substr(move, at - move), 0), y = number_after(log.substr(move, at - move), 1);
            const std::vector<std::string> widths = log_lines(log.substr(0, at), "gr_text_width \"" + entry + "\"");
            ASSERT_FALSE(widths.empty());
            const double width = std::atof(widths.back().substr(widths.back().rfind("->") + 2).c_str());
            EXPECT_LE(x + width, W) << "the entry ends inside the picture";
            EXPECT_GE(x, 0);
            EXPECT_LT(y, H - 1) << "the entry's row is inside the picture";
            EXPECT_GT(y, g.d.ps.state.frame_top) << "the entry stands above the frame";
        }
    }
}
