/*
 * Draws bars, the filled areas between series, and deviation bars read from data files. The bar
 * and area routines take points already held in the series buffers as axis fractions and hand the
 * graphics layer a callable that computes each bar or corner on demand, so no second list of
 * shapes is built. Deviation bars skip those buffers: their rows are read from file, counted and
 * kept first, then mapped through the axis settings one bar at a time. The routines share the
 * graphics layer's current colour, fill style and line width, which they change as they draw.
 */
#include "plotwell/core/bars_and_areas.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/data_stage.h"
#include "plotwell/core/settings_language.h"
#include "plotwell/core/shared_routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plotwell {

namespace {

// A nonzero y_axis entry picks y1_axis for the series, zero picks y2_axis.
const axis_settings& value_axis(const plot_settings& ps, int series)
{
    return ps.y_axis[series] ? ps.y1_axis : ps.y2_axis;
}

// The first point of a buffer that this chunk draws as a bar: a point carried over from the last
// chunk (to keep lines joined) has had its bar already.
int first_new_point(const series_buffer& b) { return b.carried ? 1 : 0; }

} // namespace

// The outline step leaves its own colour and fill style behind, so both are set again at the start
// of each bar; setting them once before the loop would spoil the bars after the first outlined
// one.
void graphics_layer::gr_bars(const bar_sequence& bars, int colour, bool outline, double outline_width)
{
    for (const bar_rectangle& b : bars) {
        gr_set_fill_style(2);
        gr_set_colour(colour);
        gr_set_line_type(1);
        gr_rectangle(b.x1, b.y1, b.x2, b.y2);
        if (outline) {
            gr_set_colour(1);
            gr_set_line_width(outline_width);
            gr_set_fill_style(1);
            gr_rectangle(b.x1, b.y1, b.x2, b.y2);
        }
    }
}

// Where a bar without another one below it starts, as an axis fraction. A logarithmic axis has no
// zero, so the end with the smaller value serves: fraction 0, or 1 when the axis is reversed. On a
// linear axis it is the place of zero, for -5 to 15 (0 + 5) / 20 = 0.25. The result is not cut to
// 0..1: an axis from 10 to 20 gives -1.
double bar_base(const plot_settings& ps, double axis_min, double axis_max, int log_scale)
{
    if (log_scale) return axis_min > axis_max ? 1.0 : 0.0;
    (void)ps;
    return linear_fraction(0.0, axis_min, axis_max);
}

void fill_between_series(plot_settings& ps)
{
    graphics_layer& gr = *ps.gr;
    const int count = std::min(ps.area_count, max_series);
    if (count <= 0) return;
    gr.gr_set_fill_style(2);
    for (int a = ps.skip_first_stack ? 1 : 0; a < count; ++a) {
        // A negative p means there is no lower series and the area goes down to a level instead; a
        // negative q has no such meaning and the pair is passed over.
        const int p = ps.area_lower[a], q = ps.area_upper[a];
        // series numbers outside the call's series draw nothing
        if (q < 0 || q >= ps.series_count || p >= ps.series_count) continue;
        const series_buffer& upper = ps.buffers[q];
        if (upper.fill == 0) continue;
        // the polygon: the level's two ends (or the lower series' points), the upper series'
        // points backwards, and its first point again
        float base = 0;
        const series_buffer* lower = nullptr;
        if (p < 0) {
            const axis_settings& ya = value_axis(ps, q);
            double level = axis_fraction(ps, ya.log_scale, 0.0, ya.min, ya.max);
            // When zero lies outside the axis the area ends at fraction 0, the axis minimum: for
            // 10 to 20 zero maps to -1, for -20 to -10 to 2, and both become 0.
            if (level < 0 || level > 1) level = 0;
            base = static_cast<float>(level);
        } else {
            lower = &ps.buffers[p];
            if (lower->fill == 0) continue;
            // One point on each side makes a line at most, not an area.
            if (lower->fill == 1 && upper.fill == 1) continue;
        }
        const int below = lower ? lower->fill : 2;
        // Corner i of the polygon, computed when asked for. With no lower series and three upper
        // points, below is 2 and six corners are requested: 0 and 1 are the level under x[0] and
        // x[2], 2 to 4 are upper points 2, 1, 0, and 5 wraps round to corner 0. Running the upper
        // points backwards keeps the outline from crossing itself.
        const auto point = [&upper, lower, base, below](int i, float& x, float& y) {
            if (i == below + upper.fill) i = 0; // the first point again
            if (i >= below) {
                const int j = upper.fill - 1 - (i - below);
                x = upper.x[j];
                y = upper.y[j];
            } else if (lower) {
                x = lower->x[i];
                y = lower->y[i];
            } else {
                x = upper.x[i == 0 ? 0 : upper.fill - 1];
                y = base;
            }
        };
        gr.gr_set_colour(ps.area_colour_of[a]);
        gr.gr_fill_area_of(below + upper.fill + 1, point);
    }
}

void draw_bars(plot_settings& ps)
{
    graphics_layer& gr = *ps.gr;
    int bar_series = 0;
    for (int s = 0; s < ps.series_count; ++s)
        if (ps.bars[s]) ++bar_series;
    if (bar_series == 0) return;
    const double w = ps.bar_width;
    // Bars of neighbouring series are shifted by two thirds of a bar width, so they overlap by a
    // third. The offset is half the width of the whole group, counted in bar widths: three series
    // give (2 * 2/3 + 1) / 2 = 7/6, then 1/2 and -1/6, so the group reaches from -7/6 to 7/6
    // around its point.
    double offset = ((bar_series - 1) * 2.0 / 3.0 + 1) / 2.0;
    const bool centred = ps.stack_data || ps.justify_bars;
    const bool outline = (ps.hardcopy_output() || ps.barlines) && !ps.no_barlines;
    for (int s = 0; s < ps.series_count; ++s) {
        if (!ps.bars[s]) continue;
        const series_buffer& b = ps.buffers[s];
        if (!(s == 0 && ps.skip_first_stack)) {
            const series_buffer* below = (ps.stack_data && s > 0) ? &ps.buffers[s - 1] : nullptr;
            // The index i counts new bars only, so first is added to reach the buffer index. The
            // offset is captured by value, as it moves on for the next series.
            const int first = first_new_point(b);
            // each bar is made as it is drawn, from the point it stands for
            const auto bar_of = [&, below, first, offset](std::size_t i) {
                const int j = first + static_cast<int>(i);
                double start;
                // A stacked bar starts at the point with the same index in the series just before,
                // whether or not that one is drawn as bars, and ends at its own value; the buffers
                // must therefore hold summed values in matching order. Past the end of the lower
                // buffer the ordinary base is used.
                if (below && j < below->fill) start = ps.horizontal_bars ? below->x[j] : below->y[j];
                else if (ps.xaxis_bars) start = 0;
                else if (ps.horizontal_bars) start = bar_base(ps, ps.x_axis.min, ps.x_axis.max, ps.x_axis.log_scale);
                else {
                    const axis_settings& ya = value_axis(ps, s);
                    start = bar_base(ps, ya.min, ya.max, ya.log_scale);
                }
                const double across = ps.horizontal_bars ? b.y[j] : b.x[j];
                const double end = ps.horizontal_bars ? b.x[j] : b.y[j];
                const double lo = centred ? across - w / 2 : across - w * offset;
                return ps.horizontal_bars ? bar_rectangle{start, lo, end, lo + w} : bar_rectangle{lo, start, lo + w, end};
            };
            const int count = b.fill - first;
            // An empty buffer marked as carried gives -1, which would become a huge size once cast
            // to size_t.
            if (count > 0)
                gr.gr_bars(bar_sequence(static_cast<std::size_t>(count), bar_of), ps.bar_colour[s], outline,
                           ps.state.line_width_base / 1.5);
        }
        // Also done for a first series that is not drawn, since it was counted in bar_series and
        // keeps its place in the group.
        offset -= 2.0 / 3.0;
    }
    gr.gr_set_fill_style(2);
}

namespace {

// Unlike axis_fraction this does not cut the result to +-50. On a logarithmic axis a value of zero
// or less is a fatal error, except zero with logzero set, which gives 0.
double map_value(const plot_settings& ps, const axis_settings& a, double v)
{
    return a.log_scale ? log_fraction(ps, v, a.min, a.max) : linear_fraction(v, a.min, a.max);
}

} // namespace

// Maps the three values to fractions and draws one bar. For a horizontal item the position belongs
// to the y axis and low and high to the x axis. Style 0 or less is a line with end caps, 1 a plain
// filled box, 2 a box filled with colour 0 and outlined in the item's colour, and higher styles a
// box in the item's colour outlined in colour 1.
void draw_deviation_bar(plot_settings& ps, double position, double low, double high, const deviation_item& item)
{
    graphics_layer& gr = *ps.gr;
    const int bars = ps.nr_bars ? ps.nr_bars : 50;
    const axis_settings& ya = item.left_axis ? ps.y1_axis : ps.y2_axis;
    double p, lo, hi;
    if (item.horizontal) {
        p = map_value(ps, ya, position);
        lo = map_value(ps, ps.x_axis, low);
        hi = map_value(ps, ps.x_axis, high);
    } else {
        p = map_value(ps, ps.x_axis, position);
        lo = map_value(ps, ya, low);
        hi = map_value(ps, ya, high);
    }
    // a cap or half thickness across a horizontal bar is scaled so that it looks as long as across a
    // vertical one
    double aspect = 1;
    // Across a horizontal bar lengths are fractions of the frame height, not its width. In a frame
    // twice as wide as high the factor is 2, which gives the same length on the page.
    if (item.horizontal) {
        const double h = ps.state.frame_height * ps.gr->page_height_pct();
        if (h > 0) aspect = ps.state.frame_width * ps.gr->page_width_pct() / h;
    }
    gr.gr_set_colour(item.colour);
    auto segment = [&](double a1, double b1, double a2, double b2) {
        // a along the bar, b across it
        if (item.horizontal) { gr.gr_move_to(a1, b1); gr.gr_line_to(a2, b2); }
        else { gr.gr_move_to(b1, a1); gr.gr_line_to(b2, a2); }
    };
    if (item.style <= 0) {
        // Half the cap length. With the default of 50 bars it is 1/150 of the frame, while the
        // half thickness of a box below is 1/100, so a cap spans two thirds of a box's width.
        const double c = 1.0 / (3.0 * bars) * aspect;
        gr.gr_set_line_width(ps.state.line_width_base * ps.line_width);
        gr.gr_set_line_type(1);
        segment(lo, p, hi, p);
        segment(lo, p - c, lo, p + c);
        segment(hi, p - c, hi, p + c);
        return;
    }
    const double t = 1.0 / (2.0 * bars) * aspect;
    auto box = [&] {
        if (item.horizontal) gr.gr_rectangle(lo, p - t, hi, p + t);
        else gr.gr_rectangle(p - t, lo, p + t, hi);
    };
    gr.gr_set_line_width(1);
    gr.gr_set_fill_style(2);
    if (item.style == 2) gr.gr_set_colour(0);
    box();
    if (item.style == 1) return;
    gr.gr_set_fill_style(1);
    gr.gr_set_colour(item.style == 2 ? item.colour : 1);
    box();
    gr.gr_set_fill_style(2);
}

// Each file is read for all the items over it at once: first to count the bars, at most
// max_deviation_bars in all (past that the drawing is refused before a bar is drawn, naming the line
// of the first item over the file then read), then to keep them; they are drawn item after item,
// each item's in the order of its rows.
void draw_deviation_items(plot_settings& ps)
{
    const std::vector<deviation_item>& items = ps.deviation_items;
    std::vector<std::vector<std::size_t>> groups; // the items over one file
    for (std::size_t k = 0; k < items.size(); ++k) {
        // A group holds indices into items, and its first entry stands for the file name of all of
        // them.
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const std::vector<std::size_t>& o) { return items[o[0]].file_name == items[k].file_name; });
        if (g == groups.end()) groups.push_back({k});
        else g->push_back(k);
    }
    std::string line, work;
    std::vector<char*> words;
    // hands each bar of the group's file to `take` (item, position, low, high)
    const auto read_bars = [&](const std::vector<std::size_t>& over, const auto& take) {
        const deviation_item& first = items[over[0]];
        const bool own_data = first.file_name == ps.data_file_name && ps.data_file;
        // The data file that is already open is reused, rewound before and after reading and left
        // open for its owner; a file opened here is closed here, also when take stops the reading
        // early.
        std::FILE* f = own_data ? ps.data_file : open_file_or_fail(ps.shared, first.file_name, "r");
        if (own_data) std::rewind(f);
        std::size_t needed = 0;
        // The 0 in the list keeps negative column numbers from turning into a huge count when cast
        // to size_t.
        for (const std::size_t k : over)
            needed = std::max(needed, static_cast<std::size_t>(std::max({items[k].position_column, items[k].low_column, items[k].high_column, 0})) + 1);
        bool whole = true;
        while (whole && read_data_line(ps, f, line)) {
            split_row(line, work, words, needed);
            for (const std::size_t k : over) {
                const deviation_item& item = items[k];
                const int largest = std::max({item.position_column, item.low_column, item.high_column});
                // Columns count from 1. An item with an unset column, a row too short for the item
                // or a word that is not a number drops that one bar, and the other items still get
                // their turn on the same row.
                if (item.position_column < 1 || item.low_column < 1 || item.high_column < 1) continue;
                if (static_cast<int>(words.size()) < largest) continue;
                const char* pw = words[item.position_column - 1];
                const char* lw = words[item.low_column - 1];
                const char* hw = words[item.high_column - 1];
                if (!is_number(pw) || !is_number(lw) || !is_number(hw)) continue;
                if (!take(k, to_double(pw), to_double(lw), to_double(hw))) {
                    whole = false;
                    break;
                }
            }
        }
        if (own_data) std::rewind(f);
        else std::fclose(f);
        return whole;
    };
    long long total = 0;
    for (const std::vector<std::size_t>& over : groups) {
        // The total runs on over all groups, so the limit holds for the drawing as a whole and not
        // for one file.
        if (read_bars(over, [&](std::size_t, double, double, double) { return ++total <= max_deviation_bars; })) continue;
        const deviation_item& first = items[over[0]];
        const settings_line_scope scope(first.settings_line);
        fatal_error("DRAW_DEV: the deviation items have more than %lld bars to draw; %zu item%s over %s (%s)\n",
                    max_deviation_bars, over.size(), over.size() == 1 ? "" : "s", first.file_name.c_str(),
                    settings_line_place(ps).c_str());
    }
    // Filled only after the count has passed, which bounds the memory taken. Reading goes by file
    // but drawing by item: with items 0 and 2 over one file and 1 over another, the bars are read
    // in the order 0, 2, 1 and drawn 0, 1, 2.
    std::vector<std::vector<double>> found(items.size()); // position, low and high of each bar
    for (const std::vector<std::size_t>& over : groups)
        read_bars(over, [&](std::size_t k, double position, double low, double high) {
            found[k].insert(found[k].end(), {position, low, high});
            return true;
        });
    for (std::size_t k = 0; k < items.size(); ++k)
        for (std::size_t j = 0; j + 2 < found[k].size(); j += 3)
            draw_deviation_bar(ps, found[k][j], found[k][j + 1], found[k][j + 2], items[k]);
    ps.gr->gr_set_colour(1);
    ps.gr->gr_set_line_width(ps.state.line_width_base);
}

} // namespace plotwell
