// The settings the layer reads as it draws (settings_read), which a drawing kept as its calls
// keeps with each call and its replay puts back (settings_write): every value read is written
// back to the field it was read from, and a marker drawn under settings put back is the marker
// drawn under them at first.
#include "plotwell/app/tests/graphics/graphics_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using plotwell::test::gdi_page;

namespace {
// The fields settings_read reads, as one value each (the calls on the page count on a PostScript
// page only).
struct read_fields {
    int postscript_output, colour_output, calls_on_page, paper_a3, graph_background;
    float page_scale_x, page_scale_y;
    double x_min, x_max;
    bool operator==(const read_fields&) const = default;
};

read_fields fields_of(const plotwell::plot_settings& s)
{
    return {s.postscript_output, s.colour_output, s.calls_on_page, s.paper_a3, s.graph_background,
            s.page_scale_x,      s.page_scale_y,  s.x_axis.min,    s.x_axis.max};
}
} // namespace

// Each field the layer reads, changed after the settings were read, is as it was once they are
// written back; the others are left as they are. (A field that settings_read reads and
// settings_write leaves out draws the calls of a replay under the settings the drawing ended
// with: the graphs of a job page with ranges of their own, or backgrounds of their own.)
TEST(SettingsContext, EveryValueReadIsWrittenBackToItsField)
{
    struct change {
        std::string field;
        std::function<void(plotwell::plot_settings&)> make;
    };
    const std::vector<change> changes{
        {"postscript_output", [](plotwell::plot_settings& s) { s.postscript_output = 0; }},
        {"colour_output", [](plotwell::plot_settings& s) { s.colour_output = 0; }},
        {"calls_on_page", [](plotwell::plot_settings& s) { s.calls_on_page = 0; }},
        {"paper_a3", [](plotwell::plot_settings& s) { s.paper_a3 = 0; }},
        {"page_scale_x", [](plotwell::plot_settings& s) { s.page_scale_x = 1.0f; }},
        {"page_scale_y", [](plotwell::plot_settings& s) { s.page_scale_y = 1.0f; }},
        {"x_axis.min", [](plotwell::plot_settings& s) { s.x_axis.min = -12.5; }},
        {"x_axis.max", [](plotwell::plot_settings& s) { s.x_axis.max = 1e-7; }},
        {"graph_background", [](plotwell::plot_settings& s) { s.graph_background = 0; }},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.field);
        gdi_page page(200, 100);
        plotwell::plot_settings& s = page.ps;
        // (values unlike the defaults and unlike each other; a scale of a float that a double does
        // not hold in fewer bits)
        s.postscript_output = 1;
        s.colour_output = 1;
        s.calls_on_page = 2;
        s.paper_a3 = 1;
        s.page_scale_x = 0.7f;
        s.page_scale_y = 1.3f;
        s.x_axis.min = 0.1;
        s.x_axis.max = 1234.5678;
        s.graph_background = 6;
        const read_fields before = fields_of(s);
        std::vector<double> values;
        page.gr.settings_read(values);
        c.make(s);
        ASSERT_NE(fields_of(s), before);
        std::vector<double> changed;
        page.gr.settings_read(changed);
        EXPECT_NE(changed, values) << "settings_read does not read the field";
        page.gr.settings_write(values);
        EXPECT_EQ(fields_of(s), before);
        std::vector<double> again;
        page.gr.settings_read(again);
        EXPECT_EQ(again, values);
        s.postscript_output = 0; // (the layer opens no PostScript page as it goes)
    }
}

// A shape marker sized in x units, drawn under another x range and then under the range written
// back, paints what it painted under that range at first.
TEST(SettingsContext, AMarkerInXUnitsDrawnUnderTheRangeWrittenBackPaintsAsAtFirst)
{
    const auto draw = [](gdi_page& page) {
        page.gr.gr_set_window(0, 0, 1, 1);
        page.gr.gr_set_colour(2);
        page.gr.gr_set_marker_world_size(2);
        page.gr.gr_marker(0.5, 0.5, 7, 1);
    };
    const auto painted = [](gdi_page& page) {
        int red = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) red += page.pixel(x, y) == 0xFF0000;
        return red;
    };
    gdi_page first(200, 100), replayed(200, 100), other(200, 100);
    for (gdi_page* page : {&first, &replayed, &other}) {
        page->ps.x_axis.min = 0;
        page->ps.x_axis.max = 20;
    }
    draw(first);
    // (the range does size the marker)
    other.ps.x_axis.max = 80;
    draw(other);
    EXPECT_NE(painted(other), painted(first));
    std::vector<double> values;
    replayed.gr.settings_read(values);
    replayed.ps.x_axis.max = 80; // (as a later graph of a job page leaves it)
    replayed.gr.settings_write(values);
    draw(replayed);
    ASSERT_GT(painted(first), 20);
    EXPECT_EQ(painted(replayed), painted(first));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(replayed.pixel(x, y), first.pixel(x, y)) << x << "," << y;
}
