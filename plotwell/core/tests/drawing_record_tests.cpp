// A drawing kept as its calls (drawing_record): made again, the calls are the very calls of the
// drawing, in order, with their arguments, each under the context (the settings the device reads)
// it was made under (a band of a picture replayed draws what the drawing drew); a record past its
// room keeps nothing.
#include "plotwell/core/drawing_record.h"
#include "plotwell/core/tests/plot_kinds.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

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
