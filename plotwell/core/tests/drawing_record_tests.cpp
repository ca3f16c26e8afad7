// A drawing kept as its calls (drawing_record): made again, the calls are the very calls of the
// drawing, in order, with their arguments, each under the context (the settings the device reads)
// it was made under (a band of a picture replayed draws what the drawing drew); a record past its
// room keeps nothing.
#include "plotwell/core/drawing_record.h"
#include "plotwell/core/tests/plot_kinds.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace plotwell;

namespace {

// The log of the calls the drawing makes through a record in front of a recording device, the
// log of the record replayed on another, and whether the record kept the drawing whole.
struct recorded_drawing {
    std::string direct, replayed, replayed_again;
    bool complete = false, drawn = false;
    std::string error;
};
recorded_drawing draw_recorded(const std::string& call, std::size_t most_bytes,
                               drawing_record::context_reader context = nullptr)
{
    recorded_drawing out;
    plotwell_test::drawing d(call);
    drawing_record record(d.device, most_bytes, std::move(context));
    d.ps.gr = &record;
    out.drawn = d.run();
    out.error = d.error;
    out.direct = d.log();
    out.complete = record.complete();
    recording_device again(1000, 700), third(1000, 700);
    record.replay(again);
    record.replay(third);
    out.replayed = again.log();
    out.replayed_again = third.log();
    return out;
}

// Empty where the logs are the same, else their first line that differs.
std::string first_difference(const std::string& actual, const std::string& expected)
{
    std::istringstream a(actual), e(expected);
    std::string la, le;
    for (int line = 1;; ++line) {
        const bool ga = static_cast<bool>(std::getline(a, la)), ge = static_cast<bool>(std::getline(e, le));
        if (!ga && !ge) return "";
        if (!ga || !ge || la != le)
            return "line " + std::to_string(line) + ": " + (ga ? la : "(end)") + " instead of " + (ge ? le : "(end)");
    }
}

} // namespace

// Every plot kind (lines, dashes, steps, markers of every look, bars and hatched bars, areas, texts
// with raised parts and letters beyond ASCII, pictures, legends, logarithmic axes, many series),
// and a page of two graphs from a job: the replay makes the calls of the drawing, every one (the
// measures and picture reads among them), each time it is made.
TEST(DrawingRecord, AReplayMakesTheDrawingsCallsAgainInOrder)
{
    struct drawing_case {
        std::string name, settings, data, job;
    };
    std::vector<drawing_case> cases;
    for (const plotwell_kinds::plot_kind& k : plotwell_kinds::plot_kinds(0.05)) cases.push_back({k.name, k.settings, k.data, ""});
    cases.push_back({"texts-beyond-latin-1",
                     "X_AXIS 0 10\nY_AXIS 0 10\nTITLE_1 Düngung – „Sickerwasser“ 5 ‰ für 3 € in Łódź\n"
                     "X_TEXT Tage^P2^P seit Erdős\nLEGEND 'Meßstelle ő'\nXY_COLUMNS 1,2\n",
                     "1 1\n5 7\n9 3\n", ""});
    cases.push_back({"job-page-of-two-graphs", "X_AXIS 0 10\nY_AXIS 0 10\nXY_COLUMNS 1,2\n", "1 1\n5 7\n9 3\n",
                     "XY -c s.set d.dat -V 0,0,50,100\nXY -c s.set d.dat -V 50,0,100,100\nTITLE 'Über alles' 50m,10 3\n"});
    for (const drawing_case& c : cases) {
        SCOPED_TRACE(c.name);
        plotwell_test::work_folder work;
        work.write("s.set", c.settings);
        work.write("d.dat", c.data);
        work.write("j.job", c.job);
        const recorded_drawing r = draw_recorded(c.job.empty() ? "xy -c s.set d.dat" : "xy -j j.job", 64 << 20);
        ASSERT_TRUE(r.drawn) << r.error;
        EXPECT_TRUE(r.complete);
        EXPECT_GT(r.direct.size(), 100u);
        EXPECT_EQ(first_difference(r.replayed, r.direct), "");
        EXPECT_EQ(first_difference(r.replayed_again, r.direct), "");
    }
}

// A record is given a room: a drawing past it is drawn whole on the device all the same, and the
// record drops every call it had kept (a replay makes none).
TEST(DrawingRecord, ARecordPastItsRoomKeepsNothing)
{
    plotwell_test::work_folder work;
    const plotwell_kinds::plot_kind lines = plotwell_kinds::plot_kinds(0.05).front();
    work.write("s.set", lines.settings);
    work.write("d.dat", lines.data);
    const recorded_drawing roomy = draw_recorded("xy -c s.set d.dat", 64 << 20);
    ASSERT_TRUE(roomy.drawn) << roomy.error;
    ASSERT_TRUE(roomy.complete);

    const recorded_drawing cramped = draw_recorded("xy -c s.set d.dat", 2048);
    ASSERT_TRUE(cramped.drawn) << cramped.error;
    EXPECT_FALSE(cramped.complete);
    EXPECT_EQ(first_difference(cramped.direct, roomy.direct), "");
    EXPECT_EQ(cramped.replayed, "");

    // (a context that holds is kept once)
    plotwell_test::drawing d("xy -c s.set d.dat");
    drawing_record steady(d.device, 64 << 20, [](std::vector<double>& values) { values = {3.0, 4.0}; });
    d.ps.gr = &steady;
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_TRUE(steady.complete());
    EXPECT_EQ(steady.context(), (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(steady.context_count(), 1u);
    EXPECT_GT(steady.call_count(), 10u);
    EXPECT_GT(steady.bytes(), steady.call_count());
}

// A drawing whose context changes between its calls is kept whole all the same, with each context
// it was in: the replay hands each to the writer just before the first call made in it (after
// as many calls as the drawing had made when it changed), one that comes back included.
TEST(DrawingRecord, ARecordKeepsEachContextItsCallsWereMadeIn)
{
    plotwell_test::work_folder work;
    const plotwell_kinds::plot_kind lines = plotwell_kinds::plot_kinds(0.05).front();
    work.write("s.set", lines.settings);
    work.write("d.dat", lines.data);
    plotwell_test::drawing d("xy -c s.set d.dat");
    int reads = 0;
    std::vector<std::pair<long long, double>> changed; // (calls made before, the new value)
    drawing_record record(d.device, 64 << 20, [&](std::vector<double>& values) {
        ++reads;
        const double value = reads < 20 ? 1.0 : reads < 40 ? 2.0 : 1.0;
        if (changed.empty() || changed.back().second != value) changed.emplace_back(d.device.call_count(), value);
        values.assign(1, value);
    });
    d.ps.gr = &record;
    ASSERT_TRUE(d.run()) << d.error;
    ASSERT_GT(reads, 60);
    EXPECT_TRUE(record.complete());
    EXPECT_EQ(record.context_count(), 3u);
    EXPECT_EQ(record.context(), std::vector<double>{1.0});

    recording_device again(1000, 700);
    std::vector<std::pair<long long, double>> written;
    record.replay(again, [&](const std::vector<double>& values) {
        ASSERT_EQ(values.size(), 1u);
        written.emplace_back(again.call_count(), values[0]);
    });
    EXPECT_EQ(written, changed);
    EXPECT_EQ(first_difference(again.log(), d.log()), "");
    // (without a writer the calls alone)
    recording_device plain(1000, 700);
    record.replay(plain);
    EXPECT_EQ(first_difference(plain.log(), d.log()), "");
}

namespace {
// A device that reads the drawing's settings as it draws, as the picture devices read the x axis's
// range for markers sized in x units: each marker, rectangle and colour notes the range it was
// drawn under.
class range_reading_device : public recording_device {
public:
    explicit range_reading_device(const plot_settings* settings) : recording_device(1000, 700), settings_(settings) {}
    std::string seen;
    void gr_marker(double x, double y, int number, double size) override
    {
        note("marker");
        recording_device::gr_marker(x, y, number, size);
    }
    void gr_rectangle(double x1, double y1, double x2, double y2) override
    {
        note("rectangle");
        recording_device::gr_rectangle(x1, y1, x2, y2);
    }
    void gr_set_colour(int index) override
    {
        note("colour");
        recording_device::gr_set_colour(index);
    }

private:
    void note(const char* call)
    {
        std::ostringstream out;
        out << call << " under x " << settings_->x_axis.min << ".." << settings_->x_axis.max << "\n";
        seen += out.str();
    }
    const plot_settings* settings_;
};
} // namespace

// The charts whose settings change while they are drawn are kept whole and replayed under the
// settings of each call: bars (their x range widened by a bar's room at each end once the page is
// open), shape markers of a settings file whose axes are scaled from the data (the shapes are read
// with the settings, before the range is known), markers sized in x units, and a job page of graphs
// with ranges of their own. A replay that made the calls under the settings the drawing ended with
// (or a record dropped as soon as they changed) fails here.
TEST(DrawingRecord, ChartsWhoseSettingsChangeAsTheyAreDrawnReplayUnderTheSettingsOfEachCall)
{
    struct drawing_case {
        std::string name, settings, job;
    };
    const std::string data = "1 2 3\n2 5 1\n3 7 4\n4 3 6\n5 8 2\n6 1 5\n";
    const std::vector<drawing_case> cases{
        {"bars", "XY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_BARS ALL\nTITLE_1 Säulen – € ‰\n", ""},
        {"stacked-hatched-bars", "XY_COLUMNS 1,2 1,3\nX_AXIS 0 7\nDRAW_LINES 0 0\nDRAW_BARS ALL\nSTACK_DATA\nPATTERNS 1,3 2,5\n", ""},
        {"shape-markers-on-scaled-axes", "XY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_MARKERS 20 7\nLEGEND Form Scheibe\n", ""},
        {"markers-in-x-units", "XY_COLUMNS 1,2 1,3\nDRAW_LINES 0 1\nDRAW_MARKERS 20,0.4 7,0.3\n", ""},
        {"job-page-of-graphs-with-ranges-of-their-own", "XY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_MARKERS 20,0.4 7,0.3\n",
         "XY -c s.set d.dat -V 0,0,50,100\nXY -c b.set d.dat -V 50,0,100,100\nXY -c w.set d.dat -V 50,50,100,100\n"
         "TITLE 'Über alles' 50m,10 3\n"},
    };
    for (const drawing_case& c : cases) {
        SCOPED_TRACE(c.name);
        plotwell_test::work_folder work;
        work.write("s.set", c.settings);
        work.write("b.set", cases[0].settings);
        work.write("w.set", "X_AXIS 0 40\n" + c.settings);
        work.write("d.dat", data);
        work.write("marker.20", "2\n0 5 1\n-1 -1 1 -1 1 1 -1 1 -1 -1\n2 4 0\n0 -1.5 1.5 0 0 1.5 -1.5 0\n");
        plot_settings ps;
        range_reading_device device(&ps);
        ps.gr = &device;
        ps.app.xy_call_line = c.job.empty() ? "xy -c s.set d.dat" : "xy -j j.job";
        if (!c.job.empty()) work.write("j.job", c.job);
        ps.app.clock = [] { return static_cast<std::time_t>(1041854400); };
        drawing_record record(device, 64 << 20, [&ps](std::vector<double>& values) {
            values.assign({ps.x_axis.min, ps.x_axis.max});
        });
        ps.gr = &record;
        ASSERT_NO_THROW(render_graph(ps));
        ASSERT_TRUE(record.complete());
        // (the range did change as the chart was drawn)
        EXPECT_GT(record.context_count(), 1u);
        ASSERT_GT(device.seen.size(), 100u);

        range_reading_device again(&ps);
        record.replay(again, [&ps](const std::vector<double>& values) {
            ps.x_axis.min = values.at(0);
            ps.x_axis.max = values.at(1);
        });
        EXPECT_EQ(first_difference(again.seen, device.seen), "");
        EXPECT_EQ(first_difference(again.log(), device.log()), "");
    }
}

namespace {
// A recording device that also notes the bits of every number it is handed (the log rounds them
// to six digits): a replay that hands on a number that differs in its last bit, a negative zero
// for a zero or another NaN differs here.
class exact_device : public recording_device {
public:
    exact_device() : recording_device(1000, 700) {}
    std::string exact;

    void gr_set_viewport(double x1, double y1, double x2, double y2) override
    {
        note("viewport", {x1, y1, x2, y2});
        recording_device::gr_set_viewport(x1, y1, x2, y2);
    }
    void gr_set_window(double x1, double y1, double x2, double y2) override
    {
        note("window", {x1, y1, x2, y2});
        recording_device::gr_set_window(x1, y1, x2, y2);
    }
    void gr_move_to(double x, double y) override { note("move", {x, y}); }
    void gr_line_to(double x, double y) override { note("line", {x, y}); }
    void gr_polyline(int n, const float* xs, const float* ys) override { note_points("polyline", n, xs, ys); }
    void gr_fill_area(int n, const float* xs, const float* ys) override { note_points("fill", n, xs, ys); }
    void gr_rectangle(double x1, double y1, double x2, double y2) override { note("rectangle", {x1, y1, x2, y2}); }
    void gr_circle(double x, double y, double radius) override { note("circle", {x, y, radius}); }
    void gr_marker(double x, double y, int number, double size) override { note("marker", {x, y, size}, {number}); }
    void gr_markers(int n, const float* xs, const float* ys, int number, double size, double world_size) override
    {
        note("markers", {size, world_size}, {number});
        note_points("at", n, xs, ys);
    }
    void gr_bars(const bar_sequence& bars, int colour, bool outline, double outline_width) override
    {
        note("bars", {outline_width}, {colour, outline ? 1 : 0, static_cast<int>(bars.size())});
        for (const bar_rectangle& b : bars) note("bar", {b.x1, b.y1, b.x2, b.y2});
    }
    void gr_set_colour(int index) override { note("colour", {}, {index}); }
    void gr_define_colour(int index, double red, double green, double blue) override
    {
        note("define_colour", {red, green, blue}, {index});
    }
    void gr_set_fill_pattern(int pattern) override { note("pattern", {}, {pattern}); }
    void gr_set_line_type(int type) override { note("line_type", {}, {type}); }
    void gr_set_line_width(double width) override { note("line_width", {width}); }
    void gr_set_fill_style(int style) override { note("fill_style", {}, {style}); }
    void gr_set_marker_world_size(double size) override { note("world_size", {size}); }
    void gr_set_marker_scale(double factor) override { note("scale", {factor}); }
    void gr_set_text_angle(double angle) override { note("angle", {angle}); }
    void gr_set_char_height(double height) override { note("height", {height}); }
    void gr_set_escape_char(char c) override { note("escape", {}, {static_cast<unsigned char>(c)}); }

private:
    void note(const char* call, std::initializer_list<double> numbers, std::initializer_list<int> ints = {})
    {
        exact += call;
        char text[32];
        for (const int i : ints) {
            std::snprintf(text, sizeof text, " %d", i);
            exact += text;
        }
        for (const double v : numbers) {
            std::snprintf(text, sizeof text, " %016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
            exact += text;
        }
        exact += '\n';
    }
    void note_points(const char* call, int n, const float* xs, const float* ys)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%s %d", call, n);
        exact += text;
        for (int i = 0; i < n; ++i) {
            std::snprintf(text, sizeof text, " %08x,%08x", std::bit_cast<std::uint32_t>(xs[i]), std::bit_cast<std::uint32_t>(ys[i]));
            exact += text;
        }
        exact += '\n';
    }
};
} // namespace

// The record keeps a call in a few bytes (a number it had just before or the one before that in
// none, one a float holds in four; a list of points it kept before once; a bar's far sides as its
// near sides and its width): a replay hands on every number as it was given, to the bit, whatever
// came before it: zeros of both signs, NaNs, infinities, the least and the largest numbers, ints
// past a byte and negative, settings taken in turn, lists of points like one kept before but for
// a point, empty and negative counts, bars of widths that round otherwise at every bar.
TEST(DrawingRecord, AReplayHandsOnEveryNumberAsItWasGiven)
{
    exact_device direct;
    drawing_record record(direct, 64 << 20);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // (a NaN of its own bits too: one through a float would lose them)
    const double payload = std::bit_cast<double>(std::uint64_t{0x7FF8000000000123u});
    const double odd[] = {0.1, -0.0, 0.0, 1e300, 5e-324, nan, -nan, payload, inf, -inf, 1 / 3.0, 0.5, 0.5f, -2.0, 0.1};
    for (std::size_t k = 0; k + 3 < std::size(odd); ++k) {
        record.gr_set_viewport(odd[k], odd[k + 1], odd[k + 2], odd[k + 3]);
        record.gr_set_window(odd[k + 3], odd[k + 2], odd[k + 1], odd[k]);
        record.gr_move_to(odd[k], odd[k + 1]);
        record.gr_line_to(odd[k + 1], odd[k]);
        record.gr_circle(odd[k], odd[k + 2], odd[k + 1]);
        record.gr_marker(odd[k + 1], odd[k], static_cast<int>(k) - 5, odd[k + 3]);
        record.gr_define_colour(static_cast<int>(k * 40), odd[k], odd[k + 2], odd[k + 1]);
    }
    // (settings again, and two taken in turn, as the axes' pen and a grid's)
    for (const double width : {0.3, 0.8, 0.3, 0.8, 0.8, 1 / 3.0, 0.3, 1 / 3.0, -0.0, 0.0, -0.0}) {
        record.gr_set_line_width(width);
        record.gr_set_marker_scale(width * 2);
        record.gr_set_text_angle(-width);
        record.gr_set_char_height(width);
        record.gr_set_marker_world_size(width);
    }
    for (const int i : {1, 3, 1, 3, 3, -5, 70000, 255, 256, -1, 0, 1, 2147483647, -2147483647 - 1}) {
        record.gr_set_line_type(i);
        record.gr_set_colour(i);
        record.gr_set_fill_style(i);
        record.gr_set_fill_pattern(i);
    }
    for (const char c : {'^', '\xE9', '\0', '^'}) record.gr_set_escape_char(c);
    // (point lists: one kept before, one like it but for its last point, none, a negative count)
    std::vector<float> xs(40), ys(40), other_ys(40);
    for (int i = 0; i < 40; ++i) {
        xs[i] = static_cast<float>(i / 7.0);
        ys[i] = static_cast<float>(std::sin(i));
        other_ys[i] = ys[i];
    }
    other_ys[39] = std::nextafter(ys[39], 2.0f);
    record.gr_polyline(40, xs.data(), ys.data());
    record.gr_polyline(40, xs.data(), other_ys.data());
    record.gr_markers(40, ys.data(), xs.data(), 7, 0.25, 0);
    record.gr_fill_area(40, other_ys.data(), ys.data());
    record.gr_polyline(0, xs.data(), ys.data());
    record.gr_polyline(-3, xs.data(), ys.data());
    record.gr_markers(1, xs.data() + 5, ys.data(), 20, nan, -0.0);
    record.gr_fill_area_of(40, [&](int i, float& x, float& y) {
        x = other_ys[static_cast<std::size_t>(i)];
        y = xs[static_cast<std::size_t>(i)];
    });
    // (bars as a series makes them, then sideways ones of two heights in turn, others of no number
    // and wider ones)
    std::vector<bar_rectangle> bars;
    for (int i = 0; i < 300; ++i) {
        const double across = static_cast<float>(i / 299.0), lo = across - 0.00123 * 1.6666;
        bars.push_back(bar_rectangle{lo, 0.25, lo + 0.00123, static_cast<float>(std::cos(i))});
    }
    for (int i = 0; i < 20; ++i) bars.push_back(bar_rectangle{0.0, i / 3.0, -0.0 + i, i / 3.0 + (i % 2 ? 0.1 : 0.25)});
    bars.push_back(bar_rectangle{nan, inf, -inf, payload});
    bars.push_back(bar_rectangle{1e300, -1e300, 5e-324, -0.0});
    record.gr_bars(bar_sequence(bars), 5, true, 0.3);
    record.gr_bars(bar_sequence(bars), 300, false, nan);
    record.gr_bars(bar_sequence(std::vector<bar_rectangle>{}), 2, false, 0.3);
    ASSERT_TRUE(record.complete());
    ASSERT_GT(direct.exact.size(), 10000u);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        exact_device again;
        record.replay(again);
        EXPECT_EQ(first_difference(again.exact, direct.exact), "");
        EXPECT_EQ(first_difference(again.log(), direct.log()), "");
    }
}

// A list of points is found among those kept before by a hash of its values, whatever their
// count: one whose hash is that of a shorter list kept last (two values picked for it) is compared
// with no more than the record holds, and kept whole (the comparison read past the stream's last
// block).
TEST(DrawingRecord, AListOfTheHashOfAShorterOneKeptLastIsKeptWhole)
{
    std::vector<float> short_xs(32), short_ys(32), long_xs(4096), long_ys(4096);
    for (std::size_t i = 0; i < short_ys.size(); ++i) {
        short_xs[i] = static_cast<float>(i);
        short_ys[i] = static_cast<float>(i) / 4;
    }
    short_ys[30] = std::bit_cast<float>(std::uint32_t{0x9541058Cu});
    short_ys[31] = std::bit_cast<float>(std::uint32_t{0x6F1F12F5u});
    for (std::size_t i = 0; i < long_xs.size(); ++i) {
        long_xs[i] = static_cast<float>(i) / 8;
        long_ys[i] = static_cast<float>(i % 7);
    }
    exact_device direct;
    drawing_record record(direct, 1 << 20);
    record.gr_polyline(32, short_xs.data(), short_ys.data());
    record.gr_polyline(4096, long_xs.data(), long_ys.data());
    ASSERT_TRUE(record.complete());
    exact_device again;
    record.replay(again);
    EXPECT_EQ(first_difference(again.exact, direct.exact), "");
}

// A bar's far side is kept as its near side and a width where their sum makes it again; a sum of
// two NaNs is the one or the other as the compiler orders it, in the record's writing and its
// reading each its own way: bars whose sides are NaNs of either sign and payload, after a width
// of no number, replay to the bit, and the bars after them too (a NaN came back as the other).
TEST(DrawingRecord, BarsOfNoNumbersReplayToTheBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double payload = std::bit_cast<double>(std::uint64_t{0x7FF8000000000123u});
    const double sides[] = {nan, -nan, payload, -payload, 1.0};
    for (const double width_far : sides)
        for (const double near : sides)
            for (const double far : sides) {
                SCOPED_TRACE(std::to_string(std::bit_cast<std::uint64_t>(width_far)) + " " +
                             std::to_string(std::bit_cast<std::uint64_t>(near)) + " " +
                             std::to_string(std::bit_cast<std::uint64_t>(far)));
                const std::vector<bar_rectangle> bars = {
                    {1, 1, width_far, width_far}, {near, near, far, far}, {0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 1, 1}};
                exact_device direct;
                drawing_record record(direct, 1 << 20);
                record.gr_bars(bar_sequence(bars), 1, false, 0);
                exact_device again;
                record.replay(again);
                EXPECT_EQ(first_difference(again.exact, direct.exact), "");
            }
}

// Drawings of many calls keep them in the room a picture drawn in bands gives its record (512 kB
// where the data are small), and replay them to the bit: a job page of two graphs of 1,000 bars
// (each x tick sets the pen's width and type), and 32 series of 2,000 markers or points of a line
// against one x column. (Each took more than the room as a call of 56 bytes and every point.)
TEST(DrawingRecord, DrawingsOfManyCallsFitTheRoomOfAPicturesBands)
{
    std::string bars, columns = "XY_COLUMNS", lines = "DRAW_LINES", markers = "DRAW_MARKERS", rows;
    for (int i = 1; i <= 1000; ++i)
        bars += std::to_string(i) + " " + std::to_string(1 + i * 7 % 9) + " " + std::to_string(1 + i * 5 % 8) + "\n";
    for (int k = 2; k <= 33; ++k) {
        columns += " 1," + std::to_string(k);
        lines += " 0";
        markers += " 7";
    }
    for (int row = 0; row < 2000; ++row) {
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", 1 + 999 * row / 1999.0);
        rows += value;
        for (int k = 0; k < 32; ++k) {
            std::snprintf(value, sizeof value, " %.5g", std::pow(10.0, -1 + 3 * (k + 0.5 + 0.3 * std::sin(row / 7.0 + k)) / 32));
            rows += value;
        }
        rows += "\n";
    }
    const std::string axes = "X_AXIS 1 1000 ! ! ! 1\nY_AXIS 0.1 100 ! ! ! 1\nLEGEND ALL\n" + columns + "\n";
    const struct {
        std::string name, call, settings, data, job;
    } cases[] = {
        {"job page of 1,000 bars a graph", "xy -j j.job", "XY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_BARS ALL\n", bars,
         "XY -c s.set d.dat -V 0,0,100,50\nXY -c s.set d.dat -V 0,50,100,100\nTITLE 'Über alles' 50m,10 3\n"},
        {"32 series of 2,000 markers", "xy -c s.set d.dat", axes + lines + "\n" + markers + "\nMARKER_SIZE 0.25\n", rows, ""},
        {"32 series of 2,000 points of a line", "xy -c s.set d.dat", axes, rows, ""},
    };
    constexpr std::size_t kRoom = 512 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plotwell_test::work_folder work;
        work.write("s.set", c.settings);
        work.write("d.dat", c.data);
        work.write("j.job", c.job);
        plot_settings ps;
        exact_device direct;
        drawing_record record(direct, kRoom);
        ps.gr = &record;
        ps.app.xy_call_line = c.call;
        ps.app.clock = [] { return static_cast<std::time_t>(1041854400); };
        ASSERT_NO_THROW(render_graph(ps));
        ASSERT_TRUE(record.complete());
        EXPECT_LE(record.bytes(), kRoom);
        EXPECT_GT(record.call_count(), 700u);
        exact_device again;
        record.replay(again);
        EXPECT_EQ(first_difference(again.exact, direct.exact), "");
    }
}
