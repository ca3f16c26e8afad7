/*
 * Gives the settings their starting values and finds the axis ranges from the data and the
 * expression curves. reset_series_defaults derives the values of each series from switches such as
 * bars_all, which reset_plot_settings clears, so it belongs after the reset and after those
 * switches are set. autoscale_axes reads the data file once and scales the axes without a given
 * range. evaluate_expression_curves then samples the expressions and widens those ranges, so with
 * data series present it must run second.
 */
#include "plotwell/core/plot_defaults.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/data_stage.h"
#include "plotwell/core/series_keywords.h"
#include "plotwell/core/shared_routines.h"

#include "rowsift/expression_evaluator.h"

#include <algorithm>
#include <set>
#include <cmath>

namespace plotwell {

// The data lines and their count are kept, and the series counts at the end are taken from them,
// so data_line_count must be right before the call.
void reset_plot_settings(plot_settings& ps)
{
    for (axis_settings* a : {&ps.x_axis, &ps.y1_axis, &ps.y2_axis}) {
        a->min = a->max = 0;
        a->min_only = a->range_given = a->min_is_hint = a->intervals_given = a->labels_given = a->log_scale = 0;
        a->minor_ticks = 0;
        a->intervals = 10;
        a->label_room = 0;
        a->labels.clear();
    }
    ps.escape_char = 27;
    // Only raises the value: 12 becomes 20, while 40 stays.
    ps.chars_per_value = std::max(ps.chars_per_value, 20);
    ps.char_width = ps.legend_width = ps.line_width = 1.0;
    ps.axisline_width_x = ps.axisline_width_y = ps.legend_line_width = 1.0;
    ps.grid_horizontal = ps.grid_vertical = 0;
    ps.grid_line_type = 10;
    ps.grid_in_front = 0;
    ps.grid_spacing_x = ps.grid_spacing_y = 0;
    ps.legend_pos_given = 0;
    ps.legend_x.clear();
    ps.legend_y.clear();
    ps.legend_box_mode = -1;
    ps.frame_closed = ps.legendbox = ps.draw_axis_numbers = ps.y1_only = 1;
    ps.draw_axis_forced = 0;
    ps.title_given = {};
    ps.title = {};
    ps.x_top = ps.y1_right = ps.y1_both = ps.logzero = ps.tics_inside = 0;
    ps.legend_columns = 1;
    ps.legend_columns_given = 0;
    ps.zero_line = ps.fixed_width = 0;
    ps.fixed_ytext = 0;
    ps.reverse = ps.range_colours = ps.no_legend = ps.ordination_axis = 0;
    ps.bars_all = ps.area_all = ps.bar_series = ps.area_count = 0;
    ps.bars.fill(0);
    ps.barlines = ps.no_barlines = ps.horizontal_bars = ps.xaxis_bars = ps.skip_first_stack = 0;
    ps.draw_map = ps.matrix_plot = ps.vector_plot = ps.polygons_present = ps.polygons_only = 0;
    ps.map_axissize = ps.matrix_axissize = 0;
    ps.map = map_settings{};
    ps.classes.clear();
    ps.extra_classes.clear();
    ps.first_class_open_below = ps.last_class_open_above = false;
    ps.matrix_def_class = -1;
    ps.map_right = ps.map_bottom = ps.map_rect_given = 0;
    ps.dates_present = ps.texts_present = ps.bitmaps_present = 0;
    ps.graph_background = ps.legend_background = 0;
    ps.font_times = ps.font_courier = ps.font_symbol = ps.bold = ps.italic = 0;
    ps.detection_given = 0;
    ps.detection_below = 0;
    ps.detection_above = 1.0;
    ps.regression = 0;
    ps.regression_1.fill(0);
    ps.regression_2.fill(0);
    ps.nr_bars = 0;
    ps.x_margin = 0;
    ps.title_block_height = 0;
    ps.top_margin = ps.bottom_margin = 0;
    // Until a text is given, a legend entry shows the series number counted from 1, so index 4
    // gets "5".
    for (int i = 0; i < max_legend_texts; ++i) ps.legend_text[i] = std::to_string(i + 1);
    ps.marker_scale.fill(1.0);
    ps.marker_size.fill(0);
    ps.fill_pattern.fill(0);
    for (auto& f : ps.picture_fills) f = plot_settings::picture_fill{};
    ps.error_value_given = 0;
    ps.graph_ratio = 1.0;
    ps.graph_ratio_given = 0;
    ps.x_text.clear();
    ps.y1_text.clear();
    ps.y2_text.clear();
    ps.matrix_title.clear();
    ps.legend_text_room = 0;
    ps.expressions.clear();
    ps.expression_count = 0;
    ps.label_items.clear();
    ps.deviation_items.clear();
    ps.label_clip = 0;
    ps.extra_data_lines.clear();
    ps.selection_lines.clear();
    ps.xy_columns_given = ps.expressions_seen = ps.labels_seen = ps.deviations_seen = 0;
    ps.data_series_share_x = 1;
    ps.interrupt_lines.fill(0);
    // 1 puts a series on the first y axis and 0 on the second.
    ps.y_axis.fill(1);
    ps.percentiles.clear();
    ps.percentile_file = "Percentiles.out";
    ps.percentile_samples = 10000;
    ps.data_file_name.clear();
    ps.data_file_size = 0;
    ps.point_count = 0;
    ps.legend_bottom = 0;
    ps.bar_count = ps.label_offset = 0;
    // This count covers data lines only. The scaling code gets the data series as series_count
    // minus expression_count, so adding an expression has to raise both.
    ps.series_count = ps.data_line_count;
    ps.data_line_total = ps.data_line_count;
}

// Overwrites the arrays for all series, so settings for a single series have to be applied
// afterwards.
void reset_series_defaults(plot_settings& ps)
{
    if (ps.postscript_output) {
        ps.state.line_width_base = 2;
    } else {
        // The width follows the resolution: 144 dots per inch gives 4, and printing or exporting
        // brings that down to about 2.67.
        ps.state.line_width_base = ps.app.dots_per_inch / 72 * 2;
        if (ps.app.printing || ps.app.exporting) ps.state.line_width_base /= 1.5;
    }
    // Applies after either branch; the PostScript width of 2 becomes 3.
    if (ps.postscript_landscape) ps.state.line_width_base *= 1.5;
    ps.x_text.clear();
    ps.y1_text.clear();
    ps.y2_text.clear();
    for (axis_settings* a : {&ps.x_axis, &ps.y1_axis, &ps.y2_axis}) a->label_format = "%G";
    ps.colour_file_name = "xycolor.set";
    const bool mono = monochrome(ps);
    for (int i = 0; i < max_series; ++i) {
        // In monochrome the series differ by line type, which repeats after ten: index 11 gets
        // type 2. Otherwise they differ by colour, starting at 2.
        ps.line_type[i] = ps.markers_only ? 0 : mono ? i % 10 + 1 : 1;
        // Markers repeat after sixteen, so index 16 has marker 1 again.
        ps.marker[i] = (ps.markers_only || ps.lines_and_markers) ? i % 16 + 1 : 0;
        ps.bars[i] = ps.bars_all ? 1 : 0;
        // Has to follow the line type set above, since bars for all series replace the lines.
        if (ps.bars_all) ps.line_type[i] = 0;
        ps.bar_colour[i] = i + 2;
        ps.line_colour[i] = mono ? 1 : i + 2;
        ps.area_colour[i] = i + 2;
        ps.cumulative[i] = ps.cumulative_all;
        ps.regression_1[i] = ps.regression_2[i] = 0;
        ps.scale_factor[i] = 1.0;
        ps.y_axis[i] = 1;
        ps.interrupt_lines[i] = ps.interrupt_lines_all;
    }
}

namespace {

// `set` tells an empty range from one that holds only zero. The first value becomes both ends, so
// 5, 3, 8 gives 3 to 8 and not 0 to 8; with no value both ends read 0.
struct extremes {
    bool set = false;
    double min = 0, max = 0;
    void update(double v)
    {
        if (!set) {
            set = true;
            min = max = v;
        } else if (v >= min) {
            if (v > max) max = v;
        } else {
            min = v;
        }
    }
};

} // namespace

namespace {

// The data files the drawing's series come from, for a message: the call's own data file, or the
// files of the DATA lines (each once).
std::string data_file_names(const plot_settings& ps)
{
    // The call's own file name comes first; otherwise the first word of each data line is listed
    // in order, without repeats.
    if (!ps.data_file_name.empty()) return ps.data_file_name;
    std::vector<std::string> names;
    for (const std::string& line : ps.data_lines) {
        std::vector<std::string> w = split_fields(line, ' ', 2);
        if (!w.empty() && std::find(names.begin(), names.end(), w[0]) == names.end()) names.push_back(w[0]);
    }
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? std::string("the data file") : text;
}

} // namespace

// The category axis of bars, scaled from the data: when the bars stand on a common spacing (every
// place a whole number of steps from the first), the axis runs from the first bar to the last with
// a tick on every step, so that each bar has its label on its tick; the bar margin widens it later.
static void place_ticks_on_bars(axis_settings& a, const std::set<double>& places)
{
    // Any range, minimum, interval, label or log setting of the user takes precedence, and a
    // single place has no spacing to measure.
    if (a.range_given || a.min_only || a.intervals_given || a.labels_given || a.log_scale || places.size() < 2) return;
    const double lo = *places.begin(), hi = *places.rbegin();
    double step = hi - lo;
    // The set is sorted and has no duplicates, so the smallest gap between neighbours is the only
    // step that can fit. Places 1, 2, 4 give step 1 and an axis from 1 to 4 with 3 intervals; for
    // 1, 2, 3.5 the last place lies 2.5 steps along, and the axis is left as it was.
    for (auto it = std::next(places.begin()); it != places.end(); ++it) step = std::min(step, *it - *std::prev(it));
    if (!(step > 0) || !std::isfinite(hi - lo)) return;
    const double steps = (hi - lo) / step;
    // Bars lying very close together would ask for a huge number of ticks; the limit also keeps
    // the interval count well within an int.
    if (steps > 2000) return;
    for (double p : places) {
        const double k = (p - lo) / step;
        // The small margin allows for decimal steps such as 0.1, which binary numbers cannot hold
        // exactly.
        if (std::fabs(k - std::round(k)) > 1e-6) return;
    }
    a.min = lo;
    a.max = hi;
    a.intervals = static_cast<int>(std::lround(steps));
}

// the share of the data file read so far, shown when it grew
static void show_autoscale_progress(plot_settings& ps, long long bytes, int& shown)
{
    // The division relies on the caller showing progress only for files above a certain size, so
    // the size is never zero here.
    int pct = static_cast<int>(static_cast<double>(bytes) / ps.data_file_size * 100);
    if (pct > shown) {
        shown = pct;
        ps.app.progress("Autoscaling:", "", pct);
    }
}

// Horizontal bars start at zero (unless at the frame's edge): their value axis, the x axis,
// reaches zero, so that every bar shows, the shortest too.
static void bars_reach_zero(const plot_settings& ps, extremes& ex, extremes& ey1, extremes& ey2, int data_series)
{
    const axis_settings& xa = ps.x_axis;
    // Only a range that already holds data is extended, since update(0) on an empty one would make
    // it look filled. A log axis is left out because it cannot show zero. Data from 5 to 20
    // becomes 0 to 20, and data from -3 to 4 stays as it is.
    if (ps.horizontal_bars && (ps.bars_all || ps.bar_series > 0) && !ps.xaxis_bars && ex.set && !xa.log_scale) ex.update(0);
    // Vertical bars the same: the y axis of each bar series reaches zero, or the bars of an axis
    // scaled above zero would start below the frame and the shortest would not show at all.
    if (!ps.horizontal_bars && !ps.xaxis_bars)
        for (int i = 0; i < data_series; ++i) {
            if (!ps.bars_all && !ps.bars[static_cast<std::size_t>(i)]) continue;
            // The zero goes to the axis the bar series belongs to; the other axis keeps its range.
            extremes& e = ps.y_axis[i] ? ey1 : ey2;
            const axis_settings& a = ps.y_axis[i] ? ps.y1_axis : ps.y2_axis;
            if (e.set && !a.log_scale) e.update(0);
        }
}

// the axes without a given range are scaled to the data's extremes
static void scale_unset_axes(plot_settings& ps)
{
    if (!ps.x_axis.range_given)
        scale_axis(ps, ps.x_axis.min_only, ps.data_x_min, ps.x_axis.log_scale, ps.data_x_max, 0, ps.x_axis.min_is_hint);
    if (!ps.y1_axis.range_given)
        scale_axis(ps, ps.y1_axis.min_only, ps.data_y1_min, ps.y1_axis.log_scale, ps.data_y1_max, 1, ps.y1_axis.min_is_hint);
    // The second y axis is scaled only when it is in use, or in a vector plot where vector_largest
    // is 0.
    if (!ps.y2_axis.range_given && (!ps.y1_only || (ps.vector_plot && ps.map.vector_largest == 0)))
        scale_axis(ps, ps.y2_axis.min_only, ps.data_y2_min, ps.y2_axis.log_scale, ps.data_y2_max, 2, ps.y2_axis.min_is_hint);
}

void autoscale_axes(plot_settings& ps)
{
    // Progress is shown only for files above 500000 bytes and only when a callback is set.
    const bool progress = ps.data_file_size > 500000 && ps.app.progress;
    if (progress) ps.app.progress("Autoscaling:", "", 0);
    int shown = 0;
    long long bytes = 0;

    extremes ex, ey1, ey2;
    const axis_settings& xa = ps.x_axis;
    const bool x_given = xa.range_given;
    // A given axis may run from high to low, so the limits are sorted for the range test below.
    const double xlo = std::min(xa.min, xa.max), xhi = std::max(xa.min, xa.max);
    const bool log_zero_x = xa.log_scale && ps.logzero;
    const bool log_vectors = ps.vector_plot && ps.map.vector_log;
    // Expressions are numbered after the data series, so this is also the index of the first
    // expression.
    const int data_series = ps.series_count - ps.expression_count;
    // One running sum per series, kept across all rows for the cumulative series.
    std::array<double, max_series> running{};

    std::string line, work;
    std::vector<char*> words;
    ps.point_count = 0;
    long readable = 0;
    // Every series drawn as bars (the axis then keeps a bar's margin at both ends): the places of
    // the bars (their x, or y with horizontal bars), so that the category axis gets a tick and a
    // label on each bar (up to a thousand places).
    const bool all_bars = ps.bars_all != 0 && data_series > 0;
    std::set<double> places;
    bool many_places = false;
    if (ps.data_file && data_series > 0) {
        std::rewind(ps.data_file);
        while (read_data_line(ps, ps.data_file, line)) {
            ++ps.point_count;
            // The line end is counted as one byte, which is close enough for a percentage.
            bytes += static_cast<long long>(line.size()) + 1;
            split_row(line, work, words, 200);
            // Starts again on each row, because stacking adds up the series of one row.
            double stacked = 0;
            for (int i = 0; i < data_series; ++i) {
                double x, y;
                if (!read_point(ps, words, i, x, y)) continue;
                // Counted before the range test, so a file whose points all lie outside the given
                // x range is not reported as having no data.
                ++readable;
                // The scaled value is tested as well, since a large scale factor can overflow a
                // finite number.
                if (!std::isfinite(x) || !std::isfinite(y * ps.scale_factor[i]))
                    fatal_error("data line \"%s\" holds a value that is not a finite number\n", line.c_str());
                // Points outside a given x range affect neither the y ranges nor the running sums
                // nor the bar places.
                if (x_given && (x < xlo || x > xhi)) continue;
                double v = y * ps.scale_factor[i];
                // The values 2, 3, 4 count as 2, 5, 9.
                if (ps.cumulative[i]) {
                    running[i] += v;
                    v = running[i];
                }
                // logarithmic vector lengths: components count by their log10, zeros not at all
                if (log_vectors) {
                    if (i > 0 && y == 0) continue;
                    if (!ps.y_axis[i]) {
                        if (v == 0) continue;
                        // The sign is dropped before the logarithm: 100 counts as 2 and -0.01 as
                        // -2.
                        v = std::log10(std::fabs(v));
                    }
                }
                if (ps.horizontal_bars && !ps.y_axis[i]) many_places = true; // places on two axes
                if (all_bars && !many_places) {
                    // Horizontal bars have their places on the y axis, so the value is stored
                    // instead of x.
                    places.insert(ps.horizontal_bars ? v : x);
                    if (places.size() > 1000) {
                        many_places = true;
                        places.clear();
                    }
                }
                // With logzero on a log x axis, x values of zero or less stay out of the x range,
                // as they have no logarithm.
                if (!log_zero_x || x > 0) ex.update(x);
                if (log_zero_x && !(v > 0) && (ps.y_axis[i] ? !ey1.set : !ey2.set)) continue;
                if (ps.y_axis[i]) {
                    ey1.update(v);
                    if (ps.stack_data) {
                        stacked += v;
                        // The sum can only raise the maximum: 3 and 4 in one row give 7. The
                        // minimum comes from the single values.
                        if (stacked > ey1.max) ey1.max = stacked;
                    }
                } else {
                    ey2.update(v);
                }
            }
            if (progress) show_autoscale_progress(ps, bytes, shown);
        }
        // Leaves the file at its start for the next reader.
        std::rewind(ps.data_file);
        if (readable == 0) {
            // The progress display is closed first, because fatal_error is expected not to return.
            if (progress && ps.app.progress_done) ps.app.progress_done();
            fatal_error("no data in %s\n", data_file_names(ps).c_str());
        }
    }
    if (progress) {
        ps.app.progress("Autoscaling:", "", 100);
        if (ps.app.progress_done) ps.app.progress_done();
    }
    // Has to come before the extremes are stored, because the scaling works from the stored
    // values.
    bars_reach_zero(ps, ex, ey1, ey2, data_series);
    ps.data_x_min = ex.min;
    ps.data_x_max = ex.max;
    ps.data_y1_min = ey1.min;
    ps.data_y1_max = ey1.max;
    ps.data_y2_min = ey2.min;
    ps.data_y2_max = ey2.max;

    // Without data series the expression curves give the ranges (their own x range and their y
    // values): rounding the empty data extremes here would refuse a logarithmic axis for data
    // that do not exist.
    if (data_series <= 0 && !ps.expressions.empty()) return;
    scale_unset_axes(ps);
    // Must follow the scaling, since it replaces the rounded range of the category axis with the
    // places of the bars.
    if (all_bars && !many_places) place_ticks_on_bars(ps.horizontal_bars ? ps.y1_axis : ps.x_axis, places);
}

// A point that cannot be evaluated or is not finite counts as 0, so the curve keeps its full
// number of points.
static double evaluate_curve_point(expression_variables& variables, expression_curve& c, double x)
{
    variables['X'] = x;
    // The evaluator works on a copy, so the curve's own text is unchanged for the next point.
    std::string text = c.text;
    double value = 0;
    if (evaluate_expression(variables, text, value) != 0) return 0;
    if (!std::isfinite(value)) return 0;
    return value;
}

void evaluate_expression_curves(plot_settings& ps)
{
    axis_settings& xa = ps.x_axis;
    const int data_series = ps.series_count - ps.expression_count;
    // Without data the x axis covers the ranges of all the curves: 0 to 10 and 5 to 20 give 0 to
    // 20. A curve with both ends 0 has no range of its own and is passed over; if that holds for
    // every curve, the axis runs from 0 to 100.
    if (!xa.range_given && data_series == 0) {
        bool first = true;
        for (const expression_curve& c : ps.expressions) {
            if (c.from == 0 && c.to == 0) continue;
            if (first) {
                xa.min = c.from;
                xa.max = c.to;
                first = false;
            } else {
                xa.min = std::min(xa.min, c.from);
                xa.max = std::max(xa.max, c.to);
            }
        }
        if (first) {
            xa.min = 0;
            xa.max = 100;
        }
    }
    for (expression_curve& c : ps.expressions) {
        // Curves without a range take over the axis range, so this must come after the axis has
        // been worked out above or by autoscale_axes.
        if (c.from == 0 && c.to == 0) {
            c.from = xa.min;
            c.to = xa.max;
        }
        // The count is of steps, so there is one more point than steps: 4 steps from 0 to 10 give
        // 0, 2.5, 5, 7.5 and 10. At least one step keeps the divisions by n valid.
        int n = std::max(1, c.points);
        c.xs.assign(n + 1, 0);
        c.ys.assign(n + 1, 0);
        for (int j = 0; j <= n; ++j) {
            double x;
            if (xa.log_scale) {
                if (!(c.from > 0) || !(c.to > 0)) fatal_error("logscale %s <=0 not allowed\n", "x-axis");
                // On a log axis the points are evenly spaced in the logarithm: 1 to 100 in 2 steps
                // gives 1, 10 and 100.
                x = std::pow(10.0, std::log10(c.from) + (std::log10(c.to) - std::log10(c.from)) * j / n);
            } else {
                x = c.from + (c.to - c.from) * j / n;
            }
            c.xs[j] = x;
            c.ys[j] = evaluate_curve_point(ps.evaluator_variables, c, x);
        }
    }
    // The curves are sampled in any case; only the scaling, with the checks on stacking, is
    // skipped when every axis in use has a given range.
    bool all_given = xa.range_given && ps.y1_axis.range_given && (ps.y1_only || ps.y2_axis.range_given);
    if (all_given) return;
    if (ps.stack_data) {
        // Stacking adds the curves point by point, so they need equal numbers of points. The loop
        // starts at the second curve, so a single expression passes without a check.
        for (size_t k = 1; k < ps.expressions.size(); ++k) {
            if (data_series > 0)
                fatal_error("illegal use of ADD option: combination of data series and expressions\n");
            if (ps.expressions[k].xs.size() != ps.expressions[k - 1].xs.size())
                fatal_error("illegal use of ADD option: different number of x-values in EXPRESSIONS\n");
        }
    }
    extremes e1, e2;
    if (data_series > 0) {
        // Starting from the ranges already scaled to the data, the curves can widen an axis but
        // not narrow it.
        e1 = {true, ps.y1_axis.min, ps.y1_axis.max};
        e2 = {true, ps.y2_axis.min, ps.y2_axis.max};
    }
    std::vector<double> stacked;
    for (size_t k = 0; k < ps.expressions.size(); ++k) {
        const expression_curve& c = ps.expressions[k];
        // The curve's index in the per-series arrays, where expressions come after the data
        // series.
        int s = data_series + static_cast<int>(k);
        double running = 0;
        if (stacked.size() < c.ys.size()) stacked.resize(c.ys.size(), 0);
        for (size_t j = 0; j < c.ys.size(); ++j) {
            double v = c.ys[j];
            if (ps.cumulative[s]) {
                running += v;
                v = running;
            }
            if (ps.y_axis[s]) {
                if (ps.stack_data) {
                    // Curves on the first y axis are added up at the same point index: values 2
                    // and 3 count as 2 and 5. Curves on the second axis are not stacked.
                    stacked[j] += v;
                    v = stacked[j];
                }
                e1.update(v);
            } else {
                e2.update(v);
            }
        }
    }
    if (!xa.range_given) scale_axis(ps, xa.min_only, xa.min, xa.log_scale, xa.max, 0, xa.min_is_hint);
    // An axis that no curve or data series has touched has no extremes, so it is left as it is.
    if (!ps.y1_axis.range_given && e1.set)
        scale_axis(ps, ps.y1_axis.min_only, e1.min, ps.y1_axis.log_scale, e1.max, 1, ps.y1_axis.min_is_hint);
    if (!ps.y2_axis.range_given && !ps.y1_only && e2.set)
        scale_axis(ps, ps.y2_axis.min_only, e2.min, ps.y2_axis.log_scale, e2.max, 2, ps.y2_axis.min_is_hint);
}

} // namespace plotwell
