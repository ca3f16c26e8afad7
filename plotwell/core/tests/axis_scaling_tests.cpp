// Axis fractions, range rounding, logarithmic ranges and tick labels.
#include "plotwell/core/axis_ticks.h"
#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/plot_defaults.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace plotwell;

namespace {
// The device is declared before the settings because members are built in declaration order and
// `ps` takes the device in its constructor; swapping the two would hand it a device that is not
// yet built.
struct context {
    recording_device device{1000, 700};
    plot_settings ps{device};
};
// Runs `f` and turns its outcome into text, so a refusal and a success can be compared the same
// way: the message of a plot_error, or "(no error)" when `f` returns. An exception of another type
// is not caught here and fails the calling test.
std::string message_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const plot_error& e) {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST(AxisScaling, RoundAxisRangeTable)
{
    // Each row gives the data range, the rounded ends and the interval count. 0 to 95 grows to 100
    // in 10 intervals of 10, while 5 to 95 already lies on steps of 10 and stays, in 9. Equal ends
    // are spread by one to each side (3 becomes 2 to 4), and a reversed range such as 10 to 0
    // keeps its direction.
    struct range_case {
        double lo, hi;
        double out_min, out_max;
        int intervals;
    } cases[] = {
        {0, 1, 0, 1, 10},     {0, 10, 0, 10, 5},     {0, 7, 0, 7, 7},        {0, 95, 0, 100, 10},
        {5, 95, 5, 95, 9},    {0.5, 73.2, 0, 80, 8}, {0, 0.37, 0, 0.4, 4},   {0, 110, 0, 200, 2},
        {3, 3, 2, 4, 2},      {-12, 37, -12, 38, 5}, {10, 0, 10, 0, 5},      {4, 6, 4, 6, 10},
        {1, 4, 1, 4, 3},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.lo << ", " << c.hi << ")");
        double mn, mx;
        EXPECT_EQ(round_axis_range(c.lo, c.hi, mn, mx, 1), c.intervals);
        EXPECT_NEAR(mn, c.out_min, 1e-9);
        EXPECT_NEAR(mx, c.out_max, 1e-9);
    }
}

TEST(AxisScaling, RoundAxisRangeInMultiplesOfTwo)
{
    double mn, mx;
    int m = round_axis_range(0, 7, mn, mx, 2);
    EXPECT_EQ(mn, 0);
    EXPECT_NEAR(mx, 7.0, 1e-9); // 70 units are already a multiple of 2
    EXPECT_EQ(m, 7);
    // 0.37 goes up to 0.4 in 4 intervals, the same result the table above expects for a multiple
    // of 1.
    m = round_axis_range(0, 0.37, mn, mx, 2);
    EXPECT_NEAR(mx, 0.4, 1e-9);
    EXPECT_EQ(m, 4);
}

TEST(AxisScaling, LogAxisRangeTable)
{
    // The ends go outwards to powers of ten and the return value counts the decades between them:
    // 0.03 to 700 becomes 0.01 to 1000, exponents -2 to 3, so 5. A minimum of 10 is expected to
    // move down to 1, but a minimum of 1 stays where it is.
    struct log_case {
        double lo, hi, out_lo, out_hi;
        int decades;
    } cases[] = {{0.03, 700, 0.01, 1000, 5}, {10, 100, 1, 100, 2}, {1, 1000, 1, 1000, 3}, {2, 3, 1, 10, 1},
                 {50, 5e6, 10, 1e7, 6}};
    for (const log_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.lo << ", " << c.hi << ")");
        double lo, hi;
        EXPECT_EQ(log_axis_range(c.lo, c.hi, lo, hi), c.decades);
        // The tolerance is relative because the expected ends run from 0.01 to 1e7; one absolute
        // tolerance would be too loose for the small ends or too strict for the large ones.
        EXPECT_NEAR(lo, c.out_lo, c.out_lo * 1e-12);
        EXPECT_NEAR(hi, c.out_hi, c.out_hi * 1e-12);
    }
    double lo, hi;
    for (double bad : {0.0, -1.0}) {
        EXPECT_EQ(message_of([&] { log_axis_range(bad, 10, lo, hi); }),
                  "error in scaling log-axis because of data less or equal 0\n");
    }
}

TEST(AxisScaling, FractionsAndTheirLimits)
{
    context c;
    EXPECT_EQ(linear_fraction(2, 2, 4), 0);
    EXPECT_EQ(linear_fraction(4, 2, 4), 1);
    // The value 204 lies at (204 - 2) / (4 - 2) = 101 axis lengths, and the result is limited to
    // 50; -1000 would give -501 and is limited to -50. Values outside the axis therefore keep
    // their side but not their distance.
    EXPECT_EQ(axis_fraction(c.ps, 0, 2 + 100 * 2 + 2, 2, 4), 50.0f);
    EXPECT_EQ(axis_fraction(c.ps, 0, -1000, 2, 4), -50.0f);
    // The plain fraction here would be about 5e-10, which a float can hold, so the exact 0 shows
    // that tiny fractions are snapped to the axis start.
    EXPECT_EQ(axis_fraction(c.ps, 0, 2 + 1e-9, 2, 4), 0.0f);
    EXPECT_NEAR(axis_fraction(c.ps, 1, 10, 1, 100), 0.5f, 1e-7);
    EXPECT_EQ(message_of([&] { log_fraction(c.ps, 0, 1, 100); }), "unable to calculate logarithm of 0\n");
    EXPECT_EQ(message_of([&] { log_fraction(c.ps, -1, 1, 100); }), "unable to calculate logarithm of -1\n");
    // With logzero set, a value of 0 no longer stops the drawing but maps to 0, and the positive
    // values share the rest of the axis: the minimum moves from 0 to 0.05 and the maximum stays at
    // 1.
    c.ps.logzero = 1;
    EXPECT_EQ(log_fraction(c.ps, 0, 1, 100), 0);
    EXPECT_NEAR(log_fraction(c.ps, 1, 1, 100), 0.05, 1e-12);
    EXPECT_NEAR(log_fraction(c.ps, 100, 1, 100), 1.0, 1e-12);
}

// The logarithms of an axis's ends are taken once for all its points: each fraction is the one the
// whole formula gives, to the last bit, while four ranges (more than are kept) take turns point by
// point, reversed ranges and logzero among them.
TEST(AxisScaling, LogFractionsAreTheWholeFormulasWhateverRangesTakeTurns)
{
    context c;
    const double ranges[][2] = {{1, 1000}, {0.1, 100}, {1e-300, 1e300}, {1e5, 1e-3}};
    const double values[] = {1, 0.37, 2.5e-7, 10, 999.999, 1e300, 4.9e-324, 123456.789};
    // The same settings serve both passes, so logarithms kept from the first pass are met again
    // with logzero switched on; the squeeze to 0.05..1 must not be part of what is kept.
    for (int logzero = 0; logzero <= 1; ++logzero) {
        c.ps.logzero = logzero;
        for (int round = 0; round < 3; ++round)
            for (double v : values)
                for (const auto& r : ranges) {
                    // The comparison below is exact, so the order of operations matters: an
                    // algebraically equal form, such as one logarithm of a quotient, may round
                    // differently in the last bit and fail.
                    double whole = (std::log10(v) - std::log10(r[0])) / (std::log10(r[1]) - std::log10(r[0]));
                    if (logzero) whole = whole * 0.95 + 0.05;
                    EXPECT_EQ(log_fraction(c.ps, v, r[0], r[1]), whole) << v << " on " << r[0] << ".." << r[1];
                }
    }
}

TEST(AxisScaling, ScaleAxisKeepsGivenMinimumAndHints)
{
    // `given_min` is put on the axis before scaling. In the third row the hint of 0 lies above the
    // data minimum of -5, so the data decides and the axis starts at -5. Equal extremes of 5
    // spread to both sides, but 0.5 spreads upwards only, to 1.5.
    struct hint_case {
        const char* what;
        int keep_min, hint;
        double given_min, data_min, data_max;
        double axis_min, axis_max;
    } cases[] = {
        {"plain minimum stays", 1, 0, 0, 5, 95, 0, 100},
        {"hint kept above data", 1, 1, 0, 5, 95, 0, 100},
        {"hint below data minimum gives way", 1, 1, 0, -5, 95, -5, 95},
        {"equal extremes spread", 0, 0, 0, 5, 5, 4, 6},
        {"equal extremes below one", 0, 0, 0, 0.5, 0.5, 0.5, 1.5},
    };
    for (const hint_case& h : cases) {
        SCOPED_TRACE(h.what);
        context c;
        c.ps.y1_axis.min = h.given_min;
        scale_axis(c.ps, h.keep_min, h.data_min, 0, h.data_max, 1, h.hint);
        EXPECT_NEAR(c.ps.y1_axis.min, h.axis_min, 1e-9);
        EXPECT_NEAR(c.ps.y1_axis.max, h.axis_max, 1e-9);
    }
    context labels;
    // Without given labels, 0 to 95 would be rounded into 10 intervals; the 4 set here must
    // survive, since the labels belong to those intervals.
    labels.ps.x_axis.labels_given = 1;
    labels.ps.x_axis.intervals = 4;
    scale_axis(labels.ps, 0, 0, 0, 95, 0, 0);
    EXPECT_EQ(labels.ps.x_axis.intervals, 4);
}

TEST(AxisScaling, NonFiniteRangesAreRefused)
{
    context c;
    EXPECT_EQ(message_of([&] { scale_axis(c.ps, 0, 0, 0, INFINITY, 1, 0); }), "axis range 0 to inf cannot be drawn\n");
}

TEST(AxisScaling, EveryFiniteRangeEndsInARoundingOrAClearRefusal)
{
    // spans beyond the largest double and spans of a few denormals cannot be rounded; the extremes
    // of the representable numbers that can be are rounded to ends that enclose them
    struct hostile {
        // `refusal` is the whole expected message, or null where the range must be rounded. -1e308
        // to 1e308 is refused because its span of 2e308 exceeds the largest double, about 1.8e308,
        // though both ends are finite; 1e-323 to 4e-323 spans only six of the smallest denormal
        // steps.
        double lo, hi;
        const char* refusal;
    } cases[] = {
        {-1e308, 1e308, "axis range -1e+308 to 1e+308 cannot be drawn\n"},
        {1e308, -1e308, "axis range 1e+308 to -1e+308 cannot be drawn\n"},
        {-1.7976931348623157e308, 0.5e308, "axis range -1.79769e+308 to 5e+307 cannot be drawn\n"},
        {1e-323, 4e-323, "axis range 9.88131e-324 to 3.95253e-323 cannot be drawn\n"},
        {0, 1e308, nullptr},
        {-1e308, -0.9e308, nullptr},
        {1e300, std::nextafter(1e300, 2e300), nullptr},
        {0, 1e-300, nullptr},
        {-4e307, 4e307, nullptr},
    };
    for (const hostile& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.lo << ", " << c.hi << ")");
        for (int k : {1, 2}) {
            double mn = 0, mx = 0;
            int m = 0;
            const std::string error = message_of([&] { m = round_axis_range(c.lo, c.hi, mn, mx, k); });
            if (c.refusal) {
                EXPECT_EQ(error, c.refusal);
                continue;
            }
            EXPECT_EQ(error, "(no error)");
            // Testing the difference covers both ends as well: it is finite only if neither end is
            // infinite or NaN and the span itself does not overflow.
            EXPECT_TRUE(std::isfinite(mx - mn));
            // the rounded ends enclose the data up to the last digits of the unit's division
            const double slack = 1e-12 * std::max(std::fabs(c.lo), std::fabs(c.hi));
            EXPECT_LE(mn, std::min(c.lo, c.hi) + slack);
            EXPECT_GE(mx, std::max(c.lo, c.hi) - slack);
            EXPECT_GE(m, 1);
            EXPECT_LE(m, 11);
        }
    }
}

TEST(AxisScaling, CheckLogAxisNamesTheAxis)
{
    EXPECT_EQ(message_of([] { check_log_axis(1, "x-axis", 0, 10); }), "logscale x-axis <=0 not allowed\n");
    // The first argument switches the check on: with 0 the same range from 0 to 10 passes, as a
    // linear axis may include zero.
    EXPECT_EQ(message_of([] { check_log_axis(0, "x-axis", 0, 10); }), "(no error)");
}

TEST(AxisScaling, ZoomAxisWithManyIntervalsIsHalvedAndExtended)
{
    // 25 decades: one more at the maximum end (26, halved to 13), then one more interval of two
    // decades at the minimum end (14, halved to 7)
    context c;
    c.ps.x_axis.log_scale = 1;
    c.ps.app.zoom_x1 = 1e-5;
    c.ps.app.zoom_x2 = 1e20;
    c.ps.app.zoom_y1 = 0;
    c.ps.app.zoom_y2 = 1;
    c.ps.y1_right = 1;
    set_zoom_axes(c.ps);
    // The final axis runs from exponent -7 to 21, which is 28 decades, so each of the 7 intervals
    // covers 4 of them.
    EXPECT_EQ(c.ps.x_axis.intervals, 7);
    EXPECT_NEAR(std::log10(c.ps.x_axis.min), -7, 1e-9);
    EXPECT_NEAR(std::log10(c.ps.x_axis.max), 21, 1e-9);
    EXPECT_TRUE(c.ps.x_axis.range_given && c.ps.y1_axis.range_given);
    // The right-hand axis was switched on before the call; zooming is expected to turn it off.
    EXPECT_EQ(c.ps.y1_right, 0);
    EXPECT_EQ(c.ps.y1_axis.intervals, 10);
}

TEST(AxisScaling, LabelStrideAndTickLabels)
{
    axis_settings a;
    a.intervals = 12;
    // The second argument is the number of intervals that may go without thinning. The expected
    // strides agree with doubling until the whole-number quotient fits: 21 / 2 gives 10 and
    // passes, 22 / 2 gives 11, so the stride goes on to 4.
    EXPECT_EQ(label_stride(a, 10), 2);
    EXPECT_EQ(label_stride(a, 12), 1);
    a.intervals = 13;
    EXPECT_EQ(label_stride(a, 12), 2);
    a.intervals = 21;
    EXPECT_EQ(label_stride(a, 10), 2);
    a.intervals = 22;
    EXPECT_EQ(label_stride(a, 10), 4);
    // An interval count the user gave is labelled at every tick, however many there are.
    a.intervals_given = 1;
    EXPECT_EQ(label_stride(a, 10), 1);

    axis_settings z;
    z.min = -0.1;
    z.max = 0.1;
    z.intervals = 6;
    // Binary rounding leaves this middle tick slightly off zero, as the next check confirms. The
    // default format would print that remainder as a tiny number in exponent form, so the label
    // has to come out as a plain "0".
    double middle = z.min + 3 * (z.max - z.min) / 6;
    EXPECT_NE(middle, 0.0);
    EXPECT_EQ(linear_tick_label(z, middle, 0), "0");
    z.label_format = "%.2f";
    EXPECT_NE(linear_tick_label(z, middle, 0), "0");

    context c;
    // 27 is the character written \x1b in the expected texts. A label is "10" followed by the
    // exponent between two pairs of that character and P, so the tick at 1 carries exponent 0 and
    // the tick at 1000 carries 3.
    c.ps.escape_char = 27;
    axis_settings l;
    l.min = 1;
    l.max = 1000;
    l.intervals = 3;
    EXPECT_EQ(log_tick_label(c.ps, l, 0), "10\x1bP0\x1bP");
    EXPECT_EQ(log_tick_label(c.ps, l, 3), "10\x1bP3\x1bP");
}

// The labels of whole axes, each tick's value min + i * (max - min) / n: the expected texts are the
// exact decimal values (Python's decimal module) printed with the format, so that rounding noise
// of the binary arithmetic shows up as a difference.
TEST(AxisScaling, TickLabelsAreTheDecimalValuesOfTheirTicks)
{
    // Some rows guard the zero label: -2.8 to 0 must end in "0" or "0.00", without a minus sign
    // left by rounding. In the row from -2 to 0.000001 the last tick is 1e-6, yet "0" is expected,
    // because it is negligible beside the axis length.
    struct axis_case {
        double min, max;
        int n;
        const char* format;
        std::vector<std::string> labels;
    } cases[] = {
        {0.1, 100, 10, "%G", {"0.1", "10.09", "20.08", "30.07", "40.06", "50.05", "60.04", "70.03", "80.02", "90.01", "100"}},
        {0, 1, 10, "%G", {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}},
        {1, 0, 10, "%G", {"1", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0"}},
        {-2.8, 0, 3, "%G", {"-2.8", "-1.86667", "-0.933333", "0"}},
        {-1.9, 0, 12, "%G", {"-1.9", "-1.74167", "-1.58333", "-1.425", "-1.26667", "-1.10833", "-0.95", "-0.791667",
                             "-0.633333", "-0.475", "-0.316667", "-0.158333", "0"}},
        {-2.8, 0, 7, "%.2f", {"-2.80", "-2.40", "-2.00", "-1.60", "-1.20", "-0.80", "-0.40", "0.00"}},
        {0.1, -0.1, 6, "%G", {"0.1", "0.0666667", "0.0333333", "0", "-0.0333333", "-0.0666667", "-0.1"}},
        {-3, -0.003, 8, "%G", {"-3", "-2.62538", "-2.25075", "-1.87613", "-1.5015", "-1.12688", "-0.75225", "-0.377625", "-0.003"}},
        {-2, 0.000001, 6, "%G", {"-2", "-1.66667", "-1.33333", "-1", "-0.666666", "-0.333332", "0"}},
        {0, 1e6, 10, "%G", {"0", "100000", "200000", "300000", "400000", "500000", "600000", "700000", "800000", "900000", "1E+06"}},
        {-3e6, 3e6, 6, "%G", {"-3E+06", "-2E+06", "-1E+06", "0", "1E+06", "2E+06", "3E+06"}},
        {-2.3, -3e6, 7, "%G", {"-2.3", "-428573", "-857144", "-1.28572E+06", "-1.71429E+06", "-2.14286E+06", "-2.57143E+06", "-3E+06"}},
    };
    for (const axis_case& c : cases) {
        axis_settings a;
        a.min = c.min;
        a.max = c.max;
        a.intervals = c.n;
        a.label_format = c.format;
        std::vector<std::string> labels;
        // An axis of n intervals has n + 1 ticks, hence `<=`. Each value comes from
        // linear_tick_value rather than from a formula in the test, so both steps of labelling are
        // covered together.
        for (int i = 0; i <= c.n; ++i) labels.push_back(linear_tick_label(a, linear_tick_value(a, i, c.n, 0), 0));
        EXPECT_EQ(labels, c.labels) << c.min << ".." << c.max << " in " << c.n;
    }

    // logarithmic axes: the exponents log10(min) + i * (log10(max) - log10(min)) / n
    struct log_case {
        // From 0.1 to 100 in 10 intervals the exponent goes from -1 to 2 in steps of 0.3, so ticks
        // may fall between whole decades. A reversed axis counts down, from 3 to -2.
        double min, max;
        int n;
        std::vector<std::string> exponents;
    } log_cases[] = {
        {0.1, 100, 10, {"-1", "-0.7", "-0.4", "-0.1", "0.2", "0.5", "0.8", "1.1", "1.4", "1.7", "2"}},
        {1, 1000, 3, {"0", "1", "2", "3"}},
        {1000, 0.01, 5, {"3", "2", "1", "0", "-1", "-2"}},
        {0.001, 1, 3, {"-3", "-2", "-1", "0"}},
    };
    context ctx;
    ctx.ps.escape_char = 27;
    for (const log_case& c : log_cases) {
        axis_settings a;
        a.min = c.min;
        a.max = c.max;
        a.intervals = c.n;
        a.log_scale = 1;
        std::vector<std::string> labels, expected;
        for (int i = 0; i <= c.n; ++i) {
            labels.push_back(log_tick_label(ctx.ps, a, i));
            expected.push_back("10\x1bP" + c.exponents[static_cast<std::size_t>(i)] + "\x1bP");
        }
        EXPECT_EQ(labels, expected) << c.min << ".." << c.max << " in " << c.n;
    }
}

TEST(AxisScaling, LabelFormatsCannotReadMissingArguments)
{
    // A format is used only if it holds no more than one conversion and that one suits a number.
    // "%s" and "%G%G" are instead copied as plain text with the value appended, giving "%s1" and
    // "%G%G1". "%d" receives a whole number, so 3.4 prints as 3.
    struct format_case {
        const char* format;
        double value;
        std::string text;
    } cases[] = {{"%G", 2.5, "2.5"},       {"%.1f", 2.0, "2.0"},      {"%d days", 3.4, "3 days"},
                 {"%s", 1.0, "%s1"},       {"%G%G", 1.0, "%G%G1"},    {"100%%", 1.0, "100%"},
                 {"x=%8.3e", 1.0, "x=1.000e+00"},
                 {"%999G", 1.0, std::string(99, ' ')},     // cut to 99 characters
                 {"%9999G", 1.0, "%9999G1"}};                 // not formatted into 9999 characters
    for (const format_case& c : cases) EXPECT_EQ(format_tick_value(c.format, c.value), c.text) << c.format;
}

TEST(AxisScaling, SetGraphViewportMapsLayoutPercentOntoTheDevice)
{
    context c;
    // The layout percentages are taken of the 1000 by 700 device: 10 and 90 percent of the width
    // give 100 and 900, 20 and 80 percent of the height give 140 and 560.
    set_graph_viewport(c.ps, 10, 20, 90, 80, 100);
    EXPECT_NE(c.device.log().find("gr_set_viewport 100 140 900 560\ngr_set_window 0 0 100 100\n"), std::string::npos);
    c.device.clear_log();
    // Half the page width is 500 units, centred on the device: 250 to 750. The height keeps its
    // full 700.
    c.ps.page_scale_x = 0.5f;
    set_graph_viewport(c.ps, 0, 0, 100, 100, 1);
    EXPECT_NE(c.device.log().find("gr_set_viewport 250 0 750 700\n"), std::string::npos);
}
