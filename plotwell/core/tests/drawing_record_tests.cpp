// A drawing kept as its calls (drawing_record): made again, the calls are the very calls of the
// drawing, in order, with their arguments (a band of a picture replayed draws what the drawing
// drew); a record past its room, or whose context changes while it is made, keeps nothing.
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
// record drops every call it had kept (a replay makes none). So does a drawing whose context (what
// the device reads beside the calls) changes between two calls.
TEST(DrawingRecord, ARecordPastItsRoomOrWhoseContextChangesKeepsNothing)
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

    int calls = 0;
    const recorded_drawing unsteady = draw_recorded("xy -c s.set d.dat", 64 << 20, [&calls](std::vector<double>& values) {
        ++calls;
        values.assign(1, calls < 20 ? 1.0 : 2.0);
    });
    ASSERT_TRUE(unsteady.drawn) << unsteady.error;
    EXPECT_FALSE(unsteady.complete);
    EXPECT_EQ(first_difference(unsteady.direct, roomy.direct), "");
    EXPECT_EQ(unsteady.replayed, "");

    // (a context that holds is the one the record keeps)
    plotwell_test::drawing d("xy -c s.set d.dat");
    drawing_record steady(d.device, 64 << 20, [](std::vector<double>& values) { values = {3.0, 4.0}; });
    d.ps.gr = &steady;
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_TRUE(steady.complete());
    EXPECT_EQ(steady.context(), (std::vector<double>{3.0, 4.0}));
    EXPECT_GT(steady.call_count(), 10u);
    EXPECT_GT(steady.bytes(), steady.call_count());
}
