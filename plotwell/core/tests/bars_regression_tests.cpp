// Bar geometry, deviation styles and the regression fit with its report across the drawings of a
// program run.
#include "plotwell/core/linear_regression.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace plotwell;
using plotwell_test::drawing;
using plotwell_test::log_lines;
using plotwell_test::work_folder;

namespace {

// The four numbers of a "gr_rectangle" log line.
std::vector<double> rectangle(const std::string& line)
{
    std::istringstream in(line.substr(line.find(' ') + 1));
    std::vector<double> v(4);
    for (double& x : v) in >> x;
    return v;
}

// The text after the call name of a log line, unquoted.
std::string quoted_text(const std::string& line)
{
    const std::size_t open = line.find('"'), close = line.rfind('"');
    return open == std::string::npos || close <= open ? std::string() : line.substr(open + 1, close - open - 1);
}

// The numbers after the call name of a log line.
std::vector<double> numbers(const std::string& line)
{
    std::istringstream in(line.substr(line.find(' ') + 1));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

} // namespace

// Horizontal bars: the x axis is the value axis, from zero (the bars' start) over the bar values,
// and its labels stand centred under their ticks; every bar has a length on the frame, the
// shortest too; the left axis counts the categories.
TEST(Bars, HorizontalBarsLabelTheirValueAxisFromZero)
{
    work_folder folder;
    folder.write("d.dat", "1 1\n2 2\n5 3\n3 4\n8 5\n");
    folder.write("s.set", "XY_COLUMNS 1,2\nDRAW_BARS ALL\nHORIZONTAL_BARS\nX_TEXT value\n");
    drawing d("xy -c s.set d.dat");
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.x_axis.min, 0);
    EXPECT_EQ(d.ps.x_axis.max, 8);

    int bars = 0;
    for (const std::string& l : log_lines(d.log(), "gr_rectangle")) {
        const std::vector<double> r = rectangle(l);
        if (r[2] > 1.5) continue; // the legend's, in layout units
        ++bars;
        EXPECT_GE(r[0], 0) << l;
        EXPECT_GT(r[2] - r[0], 0.1) << "a bar of value 1 or more is a tenth of the frame long: " << l;
    }
    EXPECT_EQ(bars, 5);

    // the ticks of the x axis (short vertical segments at the frame's bottom) and the labels below
    std::istringstream log(d.log());
    std::vector<double> ticks;
    std::vector<std::pair<std::string, double>> labels; // text and centre
    double move_x = 0, move_y = 0, width = 0, lowest_tick = 1e9;
    for (std::string line; std::getline(log, line);) {
        const std::string call = line.substr(0, line.find(' '));
        if (call == "gr_move_to") {
            const auto v = numbers(line);
            move_x = v[0];
            move_y = v[1];
        } else if (call == "gr_line_to") {
            const auto v = numbers(line);
            if (v[0] == move_x && std::abs(v[1] - move_y) <= 1.5 && v[1] != move_y) {
                ticks.push_back(move_x);
                lowest_tick = std::min({lowest_tick, v[1], move_y});
            }
        } else if (call == "gr_text_width") {
            width = numbers(line.substr(line.rfind("->") + 2)).at(0);
        } else if (call == "gr_text" && move_y < lowest_tick) {
            labels.emplace_back(quoted_text(line), move_x + width / 2);
        }
    }
    std::vector<std::string> texts;
    for (const auto& [text, centre] : labels) {
        if (text == "value") continue;
        texts.push_back(text);
        double nearest = 1e9;
        for (double t : ticks) nearest = std::min(nearest, std::abs(t - centre));
        EXPECT_LT(nearest, 0.05) << "label " << text << " centred at " << centre;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "0.8", "1.6", "2.4", "3.2", "4", "4.8", "5.6", "6.4", "7.2", "8"}));
}

TEST(Bars, TwoSeriesSideBySide)
{
    // NR_BARS 10 and two bar series: w = 1 / 10 / 1.4 / (2/3 + 1); the first series starts 0.833 w
    // left of its x, the second 0.167 w
    work_folder folder;
    folder.write("d.dat", "1 1 1\n2 2 2\n");
    folder.write("s.set", "NR_BARS 10\nX_AXIS 0 10\nY_AXIS 0 4\n");
    drawing d("xy -B -c s.set d.dat");
    ASSERT_TRUE(d.run()) << d.error;
    // the bars are the rectangles in frame units (the legend's lie in layout units)
    std::vector<std::string> bars;
    for (const std::string& l : log_lines(d.log(), "gr_rectangle"))
        if (rectangle(l)[2] <= 1.5) bars.push_back(l);
    ASSERT_EQ(bars.size(), 4u);
    const double w = 1.0 / 10 / 1.4 / (2.0 / 3 + 1);
    EXPECT_NEAR(w, 0.0429, 1e-4);
    // bars 0 and 2 stand at the same x, one per series
    EXPECT_NEAR(rectangle(bars[0])[2] - rectangle(bars[0])[0], w, 1e-5);
    EXPECT_NEAR(rectangle(bars[2])[0] - rectangle(bars[0])[0], w * (5.0 / 6 - 1.0 / 6), 1e-5);
    EXPECT_NEAR(rectangle(bars[1])[0] - rectangle(bars[0])[0], rectangle(bars[3])[0] - rectangle(bars[2])[0], 1e-5);
}

TEST(Bars, ChunksDrawEveryBarOnce)
{
    // the point carried from one chunk to the next keeps lines joined but is not a second bar
    work_folder folder;
    std::string data;
    for (int i = 1; i <= 100005; ++i) data += std::to_string(i) + " 1\n";
    folder.write("d.dat", data);
    folder.write("s.set", "DRAW_BARS 1\nDRAW_LINES 0\nX_AXIS 0 100010\nY_AXIS 0 2\n");
    drawing d("xy -c s.set d.dat");
    ASSERT_TRUE(d.run()) << d.error;
    size_t bars = 0;
    for (const std::string& l : log_lines(d.log(), "gr_rectangle"))
        if (rectangle(l)[2] <= 1.5) ++bars;
    EXPECT_EQ(bars, 100005u);
}

TEST(Regression, UndefinedFitsAreReportedWithoutALine)
{
    struct fit_case {
        const char* data;
        int observations;
        const char* report_line_2;
        bool line;
    } cases[] = {
        {"1 2\n2 4\n3 6\n", 3, "y = 0 + 2x", true},   // exact: R square 1, standard error 0
        {"2 1\n2 3\n2 5\n", 3, "y = 0 + 0x", false},  // all x equal: no slope
        {"1 1\n2 3\n", 2, "y = -1 + 2x", true},       // two points: no standard error
        {"1 4\n2 4\n3 4\n", 3, "y = 4 + 0x", true},   // all y equal: R square 1
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.data);
        work_folder folder;
        folder.write("d.dat", c.data);
        folder.write("s.set", "LIN_REGR1 1\nX_AXIS 0 4\nY_AXIS 0 8\n");
        drawing d("xy -c s.set d.dat");
        ASSERT_TRUE(d.run()) << d.error;
        std::istringstream report(folder.read("lin_regr.xy"));
        std::string l1, l2, l3;
        std::getline(report, l1);
        std::getline(report, l2);
        std::getline(report, l3);
        EXPECT_EQ(l1, "Regression 1:");
        EXPECT_EQ(l2, c.report_line_2);
        EXPECT_EQ(l3, "No. of observations                         = " + std::to_string(c.observations));
        EXPECT_EQ(d.ps.regressions[0].fit.defined, c.line);
        EXPECT_EQ(folder.read("lin_regr.xy").find("nan"), std::string::npos);
    }
}

TEST(Regression, ReportGrowsOverTheProgramRunAndRefusesMixedAxes)
{
    work_folder folder;
    folder.write("d.dat", "1 2 3\n2 4 5\n3 6 8\n");
    folder.write("s.set", "XY_COLUMNS 1,2 1,3\nLIN_REGR1 1 1\n");
    drawing d("xy -c s.set d.dat");
    ASSERT_TRUE(d.run()) << d.error;
    const std::string first = folder.read("lin_regr.xy");
    d.device.clear_log();
    ASSERT_TRUE(d.run()) << d.error; // a repaint appends its report
    EXPECT_EQ(folder.read("lin_regr.xy"), first + first);
    EXPECT_EQ(d.ps.regression_figure, 2);
    // two series: the line in colour 1
    EXPECT_NE(d.log().find("gr_set_colour 1\ngr_move_to 0 "), std::string::npos);

    folder.write("s.set", "XY_COLUMNS 1,2 1,3\nLIN_REGR1 1 1\nYAXIS_NUMBER 1 2\n");
    EXPECT_FALSE(d.run());
    EXPECT_EQ(d.error, "data sets for linear regression only for left or only for right y-axis\n");
}

// A bar series keeps its line (line type 1 by default) whether DRAW_BARS names it or makes every
// series one (ALL), unless DRAW_LINES takes the line away; the flag letter B draws bars without
// lines.
TEST(Bars, BarSeriesKeepTheirLineUnlessTheLettersOrDrawLinesTakeIt)
{
    struct line_case { const char* settings; const char* letters; bool line; };
    const line_case cases[] = {
        {"DRAW_BARS ALL\n", "", true},
        {"DRAW_BARS 1\n", "", true},
        {"DRAW_BARS ALL\nDRAW_LINES 0\n", "", false},
        {"", "-B ", false},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(std::string(c.letters) + c.settings);
        work_folder folder;
        folder.write("d.dat", "1 1\n2 3\n3 2\n");
        folder.write("s.set", std::string("NO_LEGEND\n") + c.settings);
        drawing d(std::string("xy ") + c.letters + "-c s.set d.dat");
        ASSERT_TRUE(d.run()) << d.error;
        int bars = 0;
        for (const std::string& l : log_lines(d.log(), "gr_rectangle")) bars += rectangle(l)[2] <= 1.5;
        EXPECT_EQ(bars, 3);
        EXPECT_EQ(!log_lines(d.log(), "gr_polyline").empty(), c.line);
    }
}
