/*
 * Applies the general page, font, axis, grid and zoom lines of a settings file to the plot
 * settings, by two routes. apply_switch compares the start of the raw line with a table of
 * prefixes, which suits flags and texts that contain blanks. apply_page_keyword works on a line
 * already split into words and looks up a handler through apply_keyword; the axis keywords all end
 * in apply_axis_keyword. Both routes write straight into the same settings, so where two lines set
 * the same field the later one wins.
 */
#include "plotwell/core/page_keywords.h"
#include "plotwell/core/axis_ticks.h"

#include "plotwell/core/settings_language.h"
#include "plotwell/core/shared_routines.h"
#include "plotwell/core/xy_call.h"

#include <cstring>

namespace plotwell {

namespace {

using switch_handler = void (*)(plot_settings&, const std::string&);

// The handler receives the whole line, not just the rest after the keyword, so the text handlers
// count their columns from the start of the line.
struct switch_entry {
    const char* keyword;
    switch_handler apply;
};

// Order matters: the first switch whose text starts the line takes it.
const switch_entry switches[] = {
    {"NO_PALETTE", [](plot_settings& ps, const std::string&) { ps.no_palette = 1; }},
    {"ESCAPE=", [](plot_settings& ps, const std::string& l) { ps.escape_char = l.size() > 7 ? l[7] : '\0'; }},
    {"STACK_DATA", [](plot_settings& ps, const std::string&) { ps.stack_data = 1; }},
    {"LOGZERO", [](plot_settings& ps, const std::string&) { ps.logzero = 1; }},
    {"FIXED_SIZE", [](plot_settings& ps, const std::string&) { ps.fixed_size = 1; }},
    {"NO_FIXED_SIZE", [](plot_settings& ps, const std::string&) { ps.fixed_size = 0; }},
    {"FIXED_WIDTH", [](plot_settings& ps, const std::string&) { ps.fixed_width = 1; ps.fixed_size = 0; }},
    {"PRINT_PAPERSIZE", [](plot_settings& ps, const std::string&) { ps.print_papersize = 1; }},
    {"PORTRAIT", [](plot_settings& ps, const std::string&) {
         // The shape changes only on a screen-like page at its natural scale, both factors exactly
         // 1. Otherwise the line still counts as taken but does nothing.
         if (!ps.postscript_output && !ps.app.exporting && ps.page_scale_x == 1.0f && ps.page_scale_y == 1.0f)
             apply_page_shape(ps, 'p');
     }},
    {"LANDSCAPE", [](plot_settings& ps, const std::string&) {
         if (!ps.postscript_output && !ps.app.exporting && ps.page_scale_x == 1.0f && ps.page_scale_y == 1.0f)
             apply_page_shape(ps, 'l');
     }},
    {"HELVETICA", [](plot_settings& ps, const std::string&) { ps.font_times = ps.font_courier = 0; }},
    {"TIMES_ROMAN", [](plot_settings& ps, const std::string&) { ps.font_times = 1; }},
    {"COURIER", [](plot_settings& ps, const std::string&) { ps.font_courier = 1; }},
    {"BOLD", [](plot_settings& ps, const std::string&) { ps.bold = 1; }},
    {"NO_BOLD", [](plot_settings& ps, const std::string&) { ps.bold = 0; }},
    {"JUSTIFY_XLABELS", [](plot_settings& ps, const std::string&) { ps.justify_xlabels = 1; }},
    {"JUSTIFY_BARS", [](plot_settings& ps, const std::string&) { ps.justify_bars = 1; }},
    {"HORIZONTAL_BARS", [](plot_settings& ps, const std::string&) { ps.horizontal_bars = 1; }},
    {"SKIP_FIRST_STACK", [](plot_settings& ps, const std::string&) { ps.skip_first_stack = 1; }},
    {"OPEN_GRAPH", [](plot_settings& ps, const std::string&) { ps.frame_closed = 0; }},
    {"XAXIS_BARS", [](plot_settings& ps, const std::string&) { ps.xaxis_bars = 1; }},
    {"YAXIS_BARS", [](plot_settings& ps, const std::string&) { ps.xaxis_bars = 1; }},
    {"MATRIX_AXISSIZE", [](plot_settings& ps, const std::string&) { ps.matrix_axissize = 1; ps.draw_axis_numbers = 0; }},
    {"OPEN_MATRIXLEGEND", [](plot_settings& ps, const std::string&) { ps.open_matrix_legend = 1; }},
    {"MAP_AXISSIZE", [](plot_settings& ps, const std::string&) {
         // Bundles several settings that also have keywords of their own, so a GRAPH_RATIO line
         // after this one replaces the ratio of 1 while the rest stays.
         ps.map_axissize = 1;
         ps.graph_ratio_given = 1;
         ps.graph_ratio = 1.0;
         ps.draw_axis_numbers = 0;
         ps.frame_closed = 0;
     }},
    {"ORDINATION_AXIS", [](plot_settings& ps, const std::string&) { ps.ordination_axis = 1; ps.frame_closed = 0; }},
    {"NO_BARLINES", [](plot_settings& ps, const std::string&) { ps.no_barlines = 1; }},
    {"BARLINES", [](plot_settings& ps, const std::string&) { ps.barlines = 1; }},
    {"X_TOP", [](plot_settings& ps, const std::string&) { ps.x_top = 1; }},
    {"Y1_RIGHT", [](plot_settings& ps, const std::string&) { ps.y1_right = 1; }},
    {"Y1_BOTH", [](plot_settings& ps, const std::string&) { ps.y1_both = 1; }},
    {"X_TEXT", [](plot_settings& ps, const std::string& l) { ps.x_text = text_from_column(l, 8, 63); }},
    {"Y_TEXT", [](plot_settings& ps, const std::string& l) { ps.y1_text = text_from_column(l, 8, 63); }},
    {"Y1_TEXT", [](plot_settings& ps, const std::string& l) { ps.y1_text = text_from_column(l, 9, 63); }},
    {"Y2_TEXT", [](plot_settings& ps, const std::string& l) { ps.y2_text = text_from_column(l, 9, 63); }},
    {"NAME", [](plot_settings& ps, const std::string& l) { ps.name_text = text_from_column(l, 6, 127); }},
    {"CITY", [](plot_settings& ps, const std::string& l) { ps.city_text = text_from_column(l, 6, 49); }},
    {"DEPARTMENT", [](plot_settings& ps, const std::string& l) { ps.department_text = text_from_column(l, 12, 19); }},
    {"INSTITUTE", [](plot_settings& ps, const std::string& l) {
         // Column 11, counted from 1, is the first after the nine letters of the keyword and one
         // separator; the other texts follow the same rule.
         ps.institute_text = text_from_column(l, 11, 19);
         // Tells a text given by the settings from the default one, even if the given text is
         // empty.
         ps.institute_default = 0;
     }},
    {"DRAW_BOX", [](plot_settings& ps, const std::string&) { ps.draw_box = 1; }},
    {"NO_BOX", [](plot_settings& ps, const std::string&) { ps.draw_box = 0; }},
    {"MATRIX_TITLE", [](plot_settings& ps, const std::string& l) {
         // Depends on matrix_plot being set before this line; in other plots the title is dropped,
         // yet the line counts as taken.
         if (ps.matrix_plot) ps.matrix_title = text_from_column(l, 14, 127);
     }},
};

bool page_numeric(const std::vector<std::string>& w, size_t i) { return w.size() > i && is_number(w[i]); }

// There is no bounds check: the caller must know that word i exists. Word 0 is passed along so
// that an error names the keyword.
double number_at(const std::vector<std::string>& w, size_t i) { return finite_number(w[i], w[0].c_str()); }

} // namespace

// True means only that a prefix matched, not that a setting changed, since some handlers ignore
// the line in certain states.
bool apply_switch(plot_settings& ps, const std::string& line)
{
    for (const switch_entry& s : switches) {
        // A line shorter than the keyword compares unequal, so no length check is needed. Longer
        // words match too, as only the start is compared: "BOLDER" would be taken as BOLD.
        if (line.compare(0, std::strlen(s.keyword), s.keyword) == 0) {
            s.apply(ps, line);
            return true;
        }
    }
    return false;
}

// The words after the keyword are minimum, maximum, intervals, minor ticks, labels or format,
// logarithmic flag and, for x only, label room. Word positions are fixed, so "!" has to stand in
// for a skipped one. Fields whose word is absent mostly keep what an earlier line of the same axis
// set.
bool apply_axis_keyword(plot_settings& ps, axis_settings& a, const std::vector<std::string>& w, bool x_axis)
{
    if (w.size() < 2) return false;
    // The two counts start afresh for each line, unlike the range and the flags, so a repeated
    // keyword does not inherit them.
    a.intervals = 10;
    a.minor_ticks = 0;
    if (is_number(w[1])) {
        a.min = number_at(w, 1);
        a.min_only = 1;
        // A trailing "?" makes the minimum a mere hint, but only while no maximum follows.
        if (!w[1].empty() && w[1].back() == '?') a.min_is_hint = 1;
    }
    if (page_numeric(w, 2)) {
        a.max = number_at(w, 2);
        if (!is_number(w[1]))
            fatal_error("maximum %s-scale value but no minimum %s-scale value\n", w[0].c_str(), w[0].c_str());
        // A full range overrides what the minimum alone had set: with "0? 100" the hint is raised
        // above and cleared again here.
        a.range_given = 1;
        a.min_only = 0;
        a.min_is_hint = 0;
    }
    // This also holds when an earlier line gave the range, so a later line may supply just the
    // counts. Without any range words 3 and 4 are ignored.
    if (a.range_given) {
        // counts are 16-bit values: larger ones would only make endless ticks
        if (page_numeric(w, 3)) {
            a.intervals = to_int(w[3]);
            if (a.intervals < 0 || a.intervals > 32767)
                fatal_error("%s: %s intervals are out of range (0 to 32767)\n", w[0].c_str(), w[3].c_str());
            a.intervals_given = 1;
        }
        if (page_numeric(w, 4)) {
            // The word counts the steps within an interval and the field the ticks between them: 5
            // gives 4, 1 gives 0. The word 0 gives -1, the lowest value accepted.
            a.minor_ticks = to_int(w[4]) - 1;
            if (a.minor_ticks < -1 || a.minor_ticks > 32766)
                fatal_error("%s: %s minor ticks are out of range (0 to 32767)\n", w[0].c_str(), w[4].c_str());
        }
    }
    // While a zoom is shown the labels or format of the line are left out, since they belong to
    // the full range.
    if (w.size() > 5 && w[5] != "!" && !ps.app.zoom_shown) {
        if (!w[5].empty() && w[5][0] == '%') {
            a.label_format = w[5].substr(0, 1023);
        } else {
            a.labels.clear();
            // One word holds all the labels, separated by blanks; "-" stands for an empty label,
            // so a tick can stay bare without shifting the others.
            for (std::string& l : split_fields(w[5], ' ', max_axis_labels)) a.labels.push_back(l == "-" ? std::string() : l);
            a.labels_given = 1;
            a.intervals_given = 1;
            int n = static_cast<int>(a.labels.size());
            // An x label belongs to an interval, a y label to an interval's end: five labels make
            // 5 intervals on x but 4 on y. This replaces a count given by word 3.
            a.intervals = x_axis ? n : n - 1;
        }
    }
    if (page_numeric(w, 6)) a.log_scale = to_int(w[6]);
    if (x_axis && page_numeric(w, 7)) a.label_room = static_cast<float>(number_at(w, 7));
    // (a logarithmic flag of an earlier line of the keyword still holds)
    check_axis_tick_marks(ps, a, w[0]);
    // A matrix plot keeps its x range in the map rectangle as well. ZOOM writes the same two
    // fields, so the order of the lines decides.
    if (x_axis && ps.matrix_plot) {
        ps.map_x1 = a.min;
        ps.map_x2 = a.max;
    }
    return true;
}

namespace {

using words = keyword_words;

// The second number picks the target: 1 the axis lines, 2 the legend line, 3 or nothing both.
// Other numbers change neither.
void axisline_width(plot_settings& ps, const words& w)
{
    double f = w.size() > 1 ? number_at(w, 1) : 1.0;
    int which = w.size() > 2 ? to_int(w[2]) : 3;
    if (which == 1 || which == 3) ps.axisline_width_x = ps.axisline_width_y = f;
    if (which == 2 || which == 3) ps.legend_line_width = f;
}

// In a map word 1 is the spacing "x,y"; in other plots it is a mode, 1 horizontal, 2 vertical, 3
// both, and the spacing moves to word 4. Line type and front flag are words 2 and 3 in both cases.
void draw_grid(plot_settings& ps, const words& w)
{
    const size_t n = w.size();
    ps.frame_closed = 1;
    auto spacing = [&](const std::string& word) {
        std::vector<std::string> p = split_fields(word, ',', 200);
        if (p.size() != 2) fatal_error("%s setting needs %d coordinates ','-seperated\n", "DRAW_GRID", 2);
        ps.grid_spacing_x = finite_number(p[0], "DRAW_GRID");
        ps.grid_spacing_y = finite_number(p[1], "DRAW_GRID");
        // A spacing puts the grid in front by default. Word 3 is read after this, so an explicit 0
        // there still sends it back.
        ps.grid_in_front = 1;
    };
    if (ps.draw_map) {
        if (n > 1) spacing(w[1]);
    } else if (n == 1) {
        ps.grid_horizontal = ps.grid_vertical = 1;
    } else {
        int mode = to_int(w[1]);
        ps.grid_horizontal = (mode == 1 || mode == 3);
        ps.grid_vertical = (mode == 2 || mode == 3);
        if (n > 4) spacing(w[4]);
    }
    if (page_numeric(w, 2)) ps.grid_line_type = to_int(w[2]);
    if (page_numeric(w, 3)) ps.grid_in_front = to_int(w[3]);
}

void zoom(plot_settings& ps, const words& w)
{
    // Word 1 is read unchecked; the table's minimum of two words for ZOOM guarantees it.
    std::vector<std::string> p = split_fields(w[1], ',', 200);
    // The count is checked before the early return, so a malformed line is an error even when its
    // rectangle would be ignored.
    if (p.size() != 4) fatal_error("%s setting needs %d coordinates ','-seperated\n", "ZOOM", 4);
    if (ps.app.zoom_shown || ps.allmaps_given) return; // the shown zoom and ALLMAPS win
    ps.map_x1 = finite_number(p[0], "ZOOM");
    ps.map_y1 = finite_number(p[1], "ZOOM");
    ps.map_x2 = finite_number(p[2], "ZOOM");
    ps.map_y2 = finite_number(p[3], "ZOOM");
    ps.map_rect_given = 1;
}

// The axis keywords need at least a minimum (or "!"); the other keywords of one word or a
// missing number take their defaults.
const keyword_entry page_keywords[] = {
    {"X_AXIS", 2, nullptr, [](plot_settings& ps, const words& w) { apply_axis_keyword(ps, ps.x_axis, w, true); }},
    {"Y_AXIS", 2, nullptr, [](plot_settings& ps, const words& w) { apply_axis_keyword(ps, ps.y1_axis, w, false); }},
    {"Y1_AXIS", 2, nullptr, [](plot_settings& ps, const words& w) { apply_axis_keyword(ps, ps.y1_axis, w, false); }},
    {"Y2_AXIS", 2, nullptr, [](plot_settings& ps, const words& w) { apply_axis_keyword(ps, ps.y2_axis, w, false); }},
    {"NO_AXIS", 1, nullptr, [](plot_settings& ps, const words&) { ps.draw_axis_numbers = 0; }},
    {"DRAW_AXIS", 1, nullptr, [](plot_settings& ps, const words&) { ps.draw_axis_forced = 1; }},
    {"GRAPH_RATIO", 1, nullptr,
     [](plot_settings& ps, const words& w) {
         ps.graph_ratio_given = 1;
         // A bare keyword, or a word that is no number, means a ratio of 1.
         ps.graph_ratio = page_numeric(w, 1) ? number_at(w, 1) : 1.0;
     }},
    {"FIXED_YTEXT", 1, nullptr,
     [](plot_settings& ps, const words& w) {
         if (page_numeric(w, 1)) ps.fixed_ytext = number_at(w, 1);
     }},
    {"LEGEND_WIDTH", 1, nullptr, [](plot_settings& ps, const words& w) { ps.legend_width = w.size() > 1 ? number_at(w, 1) : 1.0; }},
    {"LINE_WIDTH", 1, nullptr, [](plot_settings& ps, const words& w) { ps.line_width = w.size() > 1 ? number_at(w, 1) : 1.0; }},
    {"CHAR_WIDTH", 1, nullptr, [](plot_settings& ps, const words& w) { ps.char_width = w.size() > 1 ? number_at(w, 1) : 1.0; }},
    {"AXISLINE_WIDTH", 1, nullptr, axisline_width},
    {"TICS_INSIDE", 1, nullptr, [](plot_settings& ps, const words& w) { ps.tics_inside = page_numeric(w, 1) ? to_int(w[1]) : 3; }},
    {"X_MARGIN", 1, nullptr, [](plot_settings& ps, const words& w) { ps.x_margin = w.size() > 1 ? number_at(w, 1) : 0; }},
    {"DRAW_GRID", 1, nullptr, draw_grid},
    {"ZERO_LINE", 1, nullptr, [](plot_settings& ps, const words& w) { ps.zero_line = page_numeric(w, 1) ? to_int(w[1]) : 1; }},
    {"NO_ZOOM", 1, nullptr, [](plot_settings& ps, const words&) { ps.zoom_allowed = 0; }},
    {"ZOOM", 2, nullptr, zoom},
    {"SKIP", 1, nullptr, [](plot_settings& ps, const words& w) { ps.skip_string = w.size() > 1 ? w[1] : std::string("*"); }},
    {"ERROR_VALUE", 2, nullptr,
     [](plot_settings& ps, const words& w) {
         ps.error_value = number_at(w, 1);
         ps.error_value_given = 1;
     }},
    {"DETECTION_VALUE", 1, nullptr,
     [](plot_settings& ps, const words& w) {
         ps.detection_given = 1;
         // Each limit has its own default: "DETECTION_VALUE 0.5" gives 0.5 below and 1 above, the
         // bare keyword 0 and 1.
         ps.detection_below = page_numeric(w, 1) ? number_at(w, 1) : 0;
         ps.detection_above = page_numeric(w, 2) ? number_at(w, 2) : 1.0;
     }},
};

} // namespace

keyword_table page_keyword_table() { return page_keywords; }

std::span<const char* const> switch_names()
{
    // Built once, on the first call, from the table that apply_switch searches, so the two cannot
    // differ. It must stay static: the returned span points into this vector and would dangle if
    // it were local.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> n;
        for (const switch_entry& s : switches) n.push_back(s.keyword);
        return n;
    }();
    return names;
}

bool apply_page_keyword(plot_settings& ps, const std::vector<std::string>& w)
{
    return apply_keyword(page_keywords, ps, w);
}

} // namespace plotwell
