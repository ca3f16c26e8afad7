// The point pipeline and the plot driver's refusals, seen in the polylines the drawing sends.
#include "plotwell/core/data_stage.h"
#include "plotwell/core/shared_routines.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

using namespace plotwell;
using plotwell_test::drawing;
using plotwell_test::log_lines;
using plotwell_test::work_folder;

namespace {

// Draws `data` with the settings lines (axes fixed to 0..10 so that a value v is drawn at v / 10).
std::vector<std::string> polylines(const std::string& settings, const std::string& data, std::string* error = nullptr)
{
    work_folder folder;
    folder.write("s.set", "X_AXIS 0 10\nY_AXIS 0 10\n" + settings);
    folder.write("d.dat", data);
    drawing d("xy -c s.set d.dat");
    if (!d.run()) {
        if (error) *error = d.error;
        return {};
    }
    return log_lines(d.log(), "gr_polyline");
}

} // namespace

TEST(DataStage, PointPipelineCases)
{
    struct pipeline_case {
        const char* what;
        const char* settings;
        const char* data;
        std::vector<std::string> lines;
    } cases[] = {
        {"tiny values become 0, huge ones the clamp value", "XY_COLUMNS 1,2\n", "1 1e-40\n2 1e39\n",
         {"gr_polyline 2 0.1 0 0.2 50"}},
        {"a missing value breaks an interrupted line", "XY_COLUMNS 1,2\nINTERRUPT_LINES 1\n", "1 1\n2 -\n3 3\n4 4\n",
         {"gr_polyline 2 0.1 0.1 0.1 0.1", "gr_polyline 2 0.3 0.3 0.4 0.4"}},
        {"without INTERRUPT_LINES the line joins the points", "XY_COLUMNS 1,2\n", "1 1\n2 -\n3 3\n4 4\n",
         {"gr_polyline 3 0.1 0.1 0.3 0.3 0.4 0.4"}},
        {"stacked series add up", "XY_COLUMNS 1,2 1,3 1,4\nSTACK_DATA\n", "1 1 1 1\n",
         {"gr_polyline 2 0.1 0.1 0.1 0.1", "gr_polyline 2 0.1 0.2 0.1 0.2", "gr_polyline 2 0.1 0.3 0.1 0.3"}},
        {"a cumulative series draws running sums", "XY_COLUMNS 1,2\nCUMULATIVE 1\n", "1 1\n2 2\n3 3\n",
         {"gr_polyline 3 0.1 0.1 0.2 0.3 0.3 0.6"}},
        {"a value below the detection limit is multiplied", "XY_COLUMNS 1,2\nDETECTION_VALUE 0.5\n", "1 <5\n2 >5\n",
         {"gr_polyline 2 0.1 0.25 0.2 0.5"}},
        {"without DETECTION_VALUE a prefixed value is no point", "XY_COLUMNS 1,2\n", "1 <5\n2 4\n",
         {"gr_polyline 2 0.2 0.4 0.2 0.4"}},
        {"rows with the error value are passed over", "XY_COLUMNS 1,2\nERROR_VALUE -99\n", "1 1\n2 -99\n3 3\n",
         {"gr_polyline 2 0.1 0.1 0.3 0.3"}},
        {"the scaling factor multiplies y", "XY_COLUMNS 1,2\nSCALING_FACTOR 2\n", "1 1\n2 2\n",
         {"gr_polyline 2 0.1 0.2 0.2 0.4"}},
        {"skipped and empty rows", "XY_COLUMNS 1,2\nSKIP #\n", "# header\n\n1 1\n2 2\n", {"gr_polyline 2 0.1 0.1 0.2 0.2"}},
    };
    for (const pipeline_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(polylines(c.settings, c.data, &error), c.lines) << error;
    }
}

// Lines ended by a carriage return alone (old editors' files) are lines: such a file draws as the
// same rows ended by LF or CR LF do, on the scaling pass and on the drawing pass, with and without
// settings.
TEST(DataStage, LinesEndedByACarriageReturnAloneAreRows)
{
    const std::string rows[] = {"1 2 3", "", "2 4 1", "3 1 5", "4 3 2"};
    const auto joined = [&](const std::string& end) {
        std::string text;
        for (const std::string& r : rows) text += r + end;
        return text;
    };
    for (const char* call : {"xy d.dat", "xy -c s.set d.dat"}) {
        SCOPED_TRACE(call);
        std::vector<std::string> logs;
        for (const std::string end : {"\n", "\r\n", "\r"}) {
            work_folder folder;
            folder.write("s.set", "XY_COLUMNS 1,2 1,3\n");
            folder.write("d.dat", joined(end));
            drawing d(call);
            ASSERT_TRUE(d.run()) << d.error;
            logs.push_back(d.log());
            EXPECT_EQ(log_lines(d.log(), "gr_polyline").size(), 2u);
        }
        EXPECT_EQ(logs[1], logs[0]);
        EXPECT_EQ(logs[2], logs[0]);
    }
}

// The line reader forgets the streams closed since, once it reads a file from its start (it kept
// what it knew of every stream ever read), while what it knows of a stream still open goes on: its
// name and its line count.
TEST(DataStage, LineReaderForgetsClosedStreams)
{
    work_folder folder;
    folder.write("kept.dat", "a\nb\nc\n");
    folder.write("other.dat", "1\n2\n");
    std::FILE* kept = std::fopen("kept.dat", "rb");
    ASSERT_NE(kept, nullptr);
    std::string line;
    ASSERT_TRUE(read_text_line(kept, line));
    // many open at once, so that each stream is a stream of its own
    std::vector<std::FILE*> others;
    for (int i = 0; i < 200; ++i) {
        others.push_back(std::fopen("other.dat", "rb"));
        ASSERT_NE(others.back(), nullptr);
        ASSERT_TRUE(read_text_line(others.back(), line));
    }
    EXPECT_GE(streams_known_to_line_reader(), 201u);
    for (std::FILE* f : others) std::fclose(f);
    std::FILE* last = std::fopen("other.dat", "rb");
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(read_text_line(last, line));
    EXPECT_EQ(line, "1");
    EXPECT_EQ(streams_known_to_line_reader(), 2u);
    std::fclose(last);
    EXPECT_NE(stream_file_name(kept).find("kept.dat"), std::string::npos);
    ASSERT_TRUE(read_text_line(kept, line));
    EXPECT_EQ(line, "b");
    std::fclose(kept);
}

TEST(DataStage, SeriesOfADataFileWithoutSettings)
{
    work_folder folder;
    folder.write("five.dat", "1 2 3 4 5\n2 3 4 5 6\n");
    drawing five("xy five.dat");
    ASSERT_TRUE(five.run()) << five.error;
    EXPECT_EQ(five.ps.series_count, 4);
    EXPECT_EQ(log_lines(five.log(), "gr_polyline").size(), 4u);

    std::string row, row2;
    for (int i = 0; i < 40; ++i) {
        row += std::to_string(i) + " ";
        row2 += std::to_string(i + 1) + " ";
    }
    folder.write("wide.dat", row + "\n" + row2 + "\n");
    drawing wide("xy wide.dat");
    ASSERT_TRUE(wide.run()) << wide.error;
    EXPECT_EQ(wide.ps.series_count, 32);
}

TEST(DataStage, RefusalsOfThePlotDriver)
{
    struct refusal {
        const char* settings;
        const char* data;
        const char* message;
    } cases[] = {
        {"X_AXIS 0 10 ! ! ! 1\nY_AXIS 0 10\nXY_COLUMNS 1,2\n", "1 1\n", "logscale x-axis <=0 not allowed\n"},
        {"X_AXIS 5 5\nY_AXIS 0 10\nXY_COLUMNS 1,2\n", "1 1\n", "x-axis: minimum and maximum are equal (5); this is not allowed\n"},
        {"Y_AXIS 0 1e999\nXY_COLUMNS 1,2\n", "1 1\n", "Y_AXIS: the value 1e999 is not a finite number\n"},
        {"XY_COLUMNS 1,2 3,4\nSTACK_DATA\n", "1 1 1 1\n", "For STACKED_DATA all x-values must be subtracted from the same data column\n"},
        {"XY_COLUMNS 1,2 1,3\nSTACK_DATA\nYAXIS_NUMBER 1 2\n", "1 1 1\n", "with option -a you can't use the right y-axis\n"},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.settings);
        work_folder folder;
        folder.write("s.set", r.settings);
        folder.write("d.dat", r.data);
        drawing d("xy -c s.set d.dat");
        EXPECT_FALSE(d.run());
        EXPECT_EQ(d.error, r.message);
    }
    work_folder folder;
    folder.write("skipped.dat", "* only\n* comments\n");
    drawing d("xy skipped.dat");
    EXPECT_FALSE(d.run());
    EXPECT_EQ(d.error, "input file is empty\n");
}

TEST(DataStage, GivenRangesStillCountTheRows)
{
    work_folder folder;
    folder.write("s.set", "X_AXIS 0 10\nY1_AXIS 0 5\nXY_COLUMNS 1,2\n");
    folder.write("d.dat", "1 1\n2 2\n3 3\n");
    drawing d("xy -c s.set d.dat");
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.point_count, 3);
    EXPECT_EQ(d.ps.x_axis.max, 10);
}

TEST(DataStage, DataLinesOfTheCallAreSelected)
{
    work_folder folder;
    folder.write("run.out", "1 a 5\n2 b 6\n3 a 7\n");
    drawing d("xy -data \"run.out 1 3 2 a\" -data \"run.out 1 3\"");
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(folder.read("data.xy"), "1\t5\t1\t5\n3\t7\t2\t6\n-\t-\t3\t7\n");
    EXPECT_EQ(log_lines(d.log(), "gr_polyline").size(), 2u);
}

TEST(DataStage, DataLinesOfTheCallSelectAsThoseOfASettingsFile)
{
    // a second line with the "!" x rule shares the x column of the first
    work_folder folder;
    folder.write("f", "1 10\n2 20\n3 30\n");
    folder.write("s.set", "DATA f 1 2\nDATA f ! 2 1 +1\n");
    drawing call("xy -data \"f 1 2\" -data \"f ! 2 1 +1\"");
    ASSERT_TRUE(call.run()) << call.error;
    const std::string selected = folder.read("data.xy");
    drawing file("xy -c s.set");
    ASSERT_TRUE(file.run()) << file.error;
    EXPECT_EQ(folder.read("data.xy"), selected);
    std::vector<std::string> lines = log_lines(call.log(), "gr_polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines, log_lines(file.log(), "gr_polyline"));
    EXPECT_EQ(call.ps.x_column[1], 1);
    EXPECT_EQ(call.ps.y_column[1], 3);
}

TEST(DataStage, MarkersAreDrawnAtEveryPoint)
{
    work_folder folder;
    folder.write("d.dat", "1 1\n2 2\n3 3\n");
    drawing d("xy -m d.dat");
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_TRUE(log_lines(d.log(), "gr_polyline").empty());
    EXPECT_EQ(log_lines(d.log(), "gr_marker").size(), 3u + 0u);
}

TEST(ExpressionCurves, PointsOnALogarithmicAxis)
{
    work_folder folder;
    folder.write("s.set", "DRAW_EXPRESSION X*2 1 1000 3\nX_AXIS 1 1000 3 ! ! 1\n");
    drawing d("xy -c s.set");
    ASSERT_TRUE(d.run()) << d.error;
    std::vector<std::string> lines = log_lines(d.log(), "gr_polyline");
    ASSERT_EQ(lines.size(), 1u);
    // x 1, 10, 100, 1000 on the decades; y 2 .. 2000 on the autoscaled axis 0 .. 2000
    EXPECT_EQ(lines[0], "gr_polyline 4 0 0.001 0.333333 0.01 0.666667 0.1 1 1");
}

// A curve that counts its points gives the same drawing every time: a drawing starts with its own
// evaluator variables at 0, whatever an earlier drawing left in them.
TEST(ExpressionCurves, EachDrawingStartsWithItsVariablesAtZero)
{
    work_folder folder;
    folder.write("s.set", "DRAW_EXPRESSION N=N+1 1 3 3\n");
    drawing d("xy -c s.set");
    ASSERT_TRUE(d.run()) << d.error;
    const double count = d.ps.evaluator_variables['N'];
    EXPECT_GE(count, 3);
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.evaluator_variables['N'], count);
    std::vector<std::string> lines = log_lines(d.log(), "gr_polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
}

TEST(ExpressionCurves, OnlyCurvesOnAnAutoscaledLogarithmicAxis)
{
    // the x range comes from the curve (1 .. 1000), not from data that do not exist
    work_folder folder;
    folder.write("s.set", "DRAW_EXPRESSION X*2 1 1000 3\nX_AXIS ! ! ! ! ! 1\n");
    drawing d("xy -c s.set");
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.x_axis.min, 1);
    EXPECT_EQ(d.ps.x_axis.max, 1000);
    std::vector<std::string> lines = log_lines(d.log(), "gr_polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 26), "gr_polyline 4 0 0.001 0.33");

    // a curve that reaches 0 on that axis is still refused
    work_folder zero;
    zero.write("s.set", "DRAW_EXPRESSION X*2 0 1000 3\nX_AXIS ! ! ! ! ! 1\n");
    drawing z("xy -c s.set");
    EXPECT_FALSE(z.run());
    EXPECT_EQ(z.error, "logscale x-axis <=0 not allowed\n");
}

TEST(ExpressionCurves, StackingRefusals)
{
    struct refusal {
        const char* settings;
        const char* call;
        const char* message;
    } cases[] = {
        {"DRAW_EXPRESSION X 0 10 1000\nDRAW_EXPRESSION X 0 10 500\nSTACK_DATA\n", "xy -c s.set",
         "illegal use of ADD option: different number of x-values in EXPRESSIONS\n"},
        {"XY_COLUMNS 1,2\nDRAW_EXPRESSION X 0 10\nDRAW_EXPRESSION X 0 10\nSTACK_DATA\n", "xy -c s.set d.dat",
         "illegal use of ADD option: combination of data series and expressions\n"},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.settings);
        work_folder folder;
        folder.write("s.set", r.settings);
        folder.write("d.dat", "1 1\n2 2\n");
        drawing d(r.call);
        EXPECT_FALSE(d.run());
        EXPECT_EQ(d.error, r.message);
    }
    work_folder folder;
    folder.write("s.set", "XY_COLUMNS 1,2\nDRAW_EXPRESSION X 0 10\nSTACK_DATA\n");
    folder.write("d.dat", "1 1\n2 2\n");
    drawing one("xy -c s.set d.dat");
    EXPECT_TRUE(one.run()) << one.error;
    EXPECT_EQ(log_lines(one.log(), "gr_polyline").size(), 2u);
}

TEST(DataStage, LaterDrawingsTakeTheColumnsFromTheFirstDataRow)
{
    work_folder folder;
    folder.write("three.dat", "1 2 3\n2 3 4\n");
    folder.write("four.dat", "# x a b c\n1 2 3 4\n");
    folder.write("none.dat", "# nothing\n\n");
    drawing d("xy three.dat");
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.series_count, 2);
    EXPECT_EQ(d.ps.reload_mark, 0);
    d.ps.app.xy_call_line = "xy -s # four.dat";
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.series_count, 3);
    d.ps.app.xy_call_line = "xy -s # none.dat";
    EXPECT_FALSE(d.run());
    EXPECT_EQ(d.error, "input file is empty\n");
}

// Values near the largest double: the axis labels are numbers (the ticks were i times the span,
// which passed the largest double and read "INF"), and 1e308 is drawn near the top of a frame
// that reaches 1.04e308 (it was cut to the largest float and drawn at the bottom).
TEST(DataStage, ValuesNearTheLargestDoubleKeepTheirPlaceAndLabels)
{
    work_folder folder;
    folder.write("huge.dat", "1 1e300\n2 -1e300\n3 1e308\n4 5\n");
    folder.write("s.set", "DATA huge.dat 1 2\n");
    drawing d("xy -c s.set");
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.log().find("INF"), std::string::npos) << d.log();
    std::vector<std::string> labels;
    for (const std::string& t : log_lines(d.log(), "gr_text")) labels.push_back(t);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "gr_text \"1.04E+308\""), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "gr_text \"5.9E+307\""), labels.end());
    const std::vector<std::string> lines = log_lines(d.log(), "gr_polyline");
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream in(lines[0]);
    std::string call;
    int count = 0;
    in >> call >> count;
    ASSERT_EQ(count, 4);
    std::vector<double> y;
    for (int i = 0; i < count; ++i) {
        double px = 0, py = 0;
        in >> px >> py;
        y.push_back(py);
    }
    EXPECT_NEAR(y[2], 1e308 / 1.05e308, 0.02); // near the top, not at the bottom
    EXPECT_LT(y[0], 0.02);
}

// Values far below the smallest float: drawn where they are on the axis scaled to them (they
// were made zero on the way and drawn below the frame, which stayed empty).
TEST(DataStage, ValuesBelowTheFloatRangeAreDrawnWhereTheyAre)
{
    work_folder folder;
    folder.write("tiny.dat", "1 1e-300\n2 1.5e-300\n3 2e-300\n4 -3e-320\n");
    folder.write("s.set", "DATA tiny.dat 1 2\nY1_AXIS -1e-300 2e-300 3\n");
    drawing d("xy -c s.set");
    ASSERT_TRUE(d.run()) << d.error;
    const std::vector<std::string> lines = log_lines(d.log(), "gr_polyline");
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream in(lines[0]);
    std::string call;
    int count = 0;
    in >> call >> count;
    ASSERT_EQ(count, 4);
    std::vector<double> y;
    for (int i = 0; i < count; ++i) {
        double px = 0, py = 0;
        in >> px >> py;
        y.push_back(py);
    }
    EXPECT_NEAR(y[0], 2.0 / 3, 0.01);
    EXPECT_NEAR(y[1], 2.5 / 3, 0.01);
    EXPECT_NEAR(y[2], 1.0, 0.01);
    EXPECT_NEAR(y[3], 1.0 / 3, 0.01);
}

// A data file without one readable number is named; the drawing is not made.
TEST(DataStage, DataWithoutNumbersIsNamed)
{
    work_folder folder;
    folder.write("noise.dat", std::string("\x01\x02 abc \xff\xfe\n\x7f\x13 x y\nq r\n", 20));
    folder.write("d.dat", "x y\n");
    folder.write("s.set", "DATA noise.dat 1 2\nDATA d.dat 1 2\nDATA noise.dat 1 3\n");
    drawing d("xy -c s.set");
    EXPECT_FALSE(d.run());
    EXPECT_EQ(d.error, "no data in noise.dat, d.dat\n");
}

// Settings, data and job files in UTF-8 (with or without a byte order mark) draw the same texts as
// the same files in the code page: "Köln", not "KÃ¶ln".
TEST(DataStage, TextsOfUtf8AndCodePageFilesDrawTheSame)
{
    const std::string title_cp = "Niederschlag K\xF6ln (\xB0" "C, \xB5g/l)";
    const std::string title_utf8 = "Niederschlag K\xC3\xB6ln (\xC2\xB0" "C, \xC2\xB5g/l)";
    struct form { const char* name; std::string bom, title, data_name; };
    const form forms[] = {{"code page", "", title_cp, "K\xF6ln"},
                          {"UTF-8", "", title_utf8, "K\xC3\xB6ln"},
                          {"UTF-8 with mark", "\xEF\xBB\xBF", title_utf8, "K\xC3\xB6ln"}};
    std::vector<std::string> logs;
    for (const form& f : forms) {
        work_folder folder;
        folder.write("d.dat", f.bom + "* " + f.data_name + "\n1 2 " + f.data_name + "\n2 3 Bonn\n3 1 " + f.data_name + "\n");
        folder.write("s.set", f.bom + "TITLE_1 " + f.title + "\nY_TEXT " + f.title + "\nDATA d.dat 1 2 3 " + f.data_name + "\n");
        drawing d("xy -c s.set");
        ASSERT_TRUE(d.run()) << f.name << ": " << d.error;
        EXPECT_NE(d.log().find("\"" + title_cp + "\""), std::string::npos) << f.name << "\n" << d.log();
        logs.push_back(d.log());
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(logs[2], logs[0]);
    // the condition on the town's name picked the rows of Köln: two points
    EXPECT_NE(logs[0].find("gr_polyline 2 "), std::string::npos) << logs[0];
}

// Whole numbers of settings lines past the range kept for them are an error that names the number
// and the line (they were cut to the range without a word).
TEST(DataStage, SettingsNumbersOutOfRangeNameTheLine)
{
    struct number_case { const char* line; const char* message; };
    const number_case cases[] = {
        {"XY_COLUMNS 1,99999999999999999999", "the number 99999999999999999999 in the settings line \"XY_COLUMNS 1,99999999999999999999\" is out of range\n"},
        {"XY_COLUMNS 2147483648,2", "the number 2147483648 in the settings line \"XY_COLUMNS 2147483648,2\" is out of range\n"},
        {"XY_COLUMNS 1,-1073741825", "the number -1073741825 in the settings line \"XY_COLUMNS 1,-1073741825\" is out of range\n"},
    };
    for (const number_case& c : cases) {
        work_folder folder;
        folder.write("d.dat", "1 2\n");
        folder.write("s.set", std::string(c.line) + "\n");
        drawing d("xy -c s.set d.dat");
        EXPECT_FALSE(d.run()) << c.line;
        EXPECT_EQ(d.error, c.message);
    }
    EXPECT_EQ(plotwell::to_int(" +12abc"), 12);
    EXPECT_EQ(plotwell::to_int("x"), 0);
    EXPECT_EQ(plotwell::to_int("-1073741824"), -1073741824);
}

// The numbers of data words: the plain decimals of the quick way (up to 15 digits and 22 decimals)
// come out as the full reader (std::from_chars) reads them, to the last bit, and every other word
// too.
TEST(DataStage, DataWordsReadAsTheFullReaderReadsThem)
{
    plot_settings ps;
    ps.x_column[0] = 1;
    ps.y_column[0] = 2;
    const std::string words[] = {
        "0", "-0", "7", "+7", "-7.", ".5", "-.5", "12abc", "0.1", "0.3", "2.675", "1.005", "-123.456789",
        "123456789012345", "1234567890123456", "9007199254740993", "0.0000000000000000000001", "0.00000000000000000000001",
        "99999999999999.9", "1e5", "1.5E-3", "0x10", "3.14159265358979", "3.141592653589793", "000000000000000000012.5",
        "4.35", "0.000001", "1.7976931348623157e308", "2.2250738585072014e-308", "12345.678901234567890123"};
    std::vector<std::string> all(std::begin(words), std::end(words));
    // decimals of the random walk's kind and of every length up to the quick way's limits
    std::uint64_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const int digits = 1 + static_cast<int>((seed >> 33) % 17), point = static_cast<int>((seed >> 20) % (digits + 1));
        std::string w = (seed >> 60) & 1 ? "-" : "";
        std::uint64_t r = seed;
        for (int k = 0; k < digits; ++k) {
            if (k == point) w += '.';
            r = r * 2862933555777941757u + 3037000493u;
            w += static_cast<char>('0' + (r >> 59) % 10);
        }
        all.push_back(w);
    }
    for (const std::string& w : all) {
        std::string x = "1", y = w;
        std::vector<char*> fields{x.data(), y.data()};
        double px = 0, py = 0;
        ASSERT_EQ(read_point(ps, fields, 0, px, py), 1) << w;
        const char* text = w.c_str() + (w[0] == '+');
        double expected = 0;
        const auto read = std::from_chars(text, text + std::strlen(text), expected);
        // a word the decimal reader stops early in ("0x10") is the C library's, hexadecimal included
        if (read.ec == std::errc::result_out_of_range || *read.ptr == 'x' || *read.ptr == 'X')
            expected = c_strtod(text);
        EXPECT_EQ(std::memcmp(&py, &expected, sizeof py), 0) << w << " read as " << py << ", the full reader gives " << expected;
    }
}

// The data rows are read by the rules of every file people bring: an endless line (a device) ends
// the drawing at the longest line with a message naming the file and the line, whether the axes
// are scaled from the data or given; a file saved as UTF-16 (either byte order, with its mark)
// draws what the same rows in ASCII draw.
TEST(DataStage, DataRowsKeepTheLineLimitAndTheFilesEncoding)
{
    for (const char* axes : {"", "X_AXIS 0 10\nY_AXIS 0 10\n"}) {
        work_folder folder;
        folder.write("s.set", std::string("XY_COLUMNS 1,2\n") + axes);
        drawing d("xy -c s.set /dev/zero");
        EXPECT_FALSE(d.run());
        EXPECT_EQ(d.error, "line 1 of /dev/zero is longer than 16777216 bytes\n") << axes;
    }
    const std::string rows = "# level\n1 2\n2 4.5\n\n3 -1\n";
    auto utf16 = [&](bool big_endian) {
        std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : rows) {
            const char pair[2] = {big_endian ? '\0' : c, big_endian ? c : '\0'};
            out.append(pair, 2);
        }
        return out;
    };
    const std::string settings = "SKIP #\n";
    const std::vector<std::string> ascii = polylines(settings, rows);
    ASSERT_FALSE(ascii.empty());
    EXPECT_EQ(polylines(settings, utf16(false)), ascii);
    EXPECT_EQ(polylines(settings, utf16(true)), ascii);
}

// Labels beyond ASCII from a UTF-8 file and from a code-page file, with rows enough to fill the
// stream's buffer many times over, some ASCII and some ended by CR LF between them, each file
// read twice (the labels counted, then kept) and the second in the first's place once that is
// closed: every label is drawn as the code-page text the line reader makes of its row.
TEST(DataStage, LabelsBeyondAsciiOfUtf8AndCodePageFiles)
{
    work_folder folder;
    std::string utf8, code_page;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        const bool ascii = i % 7 == 3, crlf = i % 5 == 1;
        utf8 += n + " 1 " + (ascii ? "Dung" : "D\xC3\xBCngung\xC2\xB5") + n + (crlf ? "\r\n" : "\n");
        // (the second file begins with an ASCII row: its first row beyond ASCII comes in a stretch)
        code_page += n + " 2 " + (ascii || i == 0 ? "Gross" : "Gr\xF6\xDF" "e") + n + (crlf ? "\r\n" : "\n");
        expected.push_back(std::string("gr_text \"") + (ascii ? "Dung" : "D\xFCngung\xB5") + n + "\"");
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        expected.push_back(std::string("gr_text \"") + (i % 7 == 3 || i == 0 ? "Gross" : "Gr\xF6\xDF" "e") + n + "\"");
    }
    folder.write("u.dat", utf8);
    folder.write("c.dat", code_page);
    folder.write("s.set", "X_AXIS 0 3000\nY_AXIS 0 3\nNO_AXIS\nNO_LEGEND\nXY_COLUMNS 1,2\nDRAW_LINES 0\n"
                          "DRAW_LABELS u.dat 1 2 3\nDRAW_LABELS c.dat 1 2 3\n");
    drawing d("xy -c s.set u.dat");
    ASSERT_TRUE(d.run()) << d.error;
    const std::vector<std::string> texts = log_lines(d.log(), "gr_text");
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i], expected[i]) << "label " << i;
}
