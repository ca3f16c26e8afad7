#include "plotwell/core/axis_ticks.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/chart_frame.h"
#include "plotwell/core/plot_utilities.h"
#include "plotwell/core/settings_language.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plotwell {

int label_stride(const axis_settings& axis, int limit)
{
    int s = 1;
    while (!axis.intervals_given && axis.intervals / s > limit) s *= 2;
    return s;
}

long long axis_tick_marks(const axis_settings& a)
{
    const long long per_interval = a.log_scale ? 9 : static_cast<long long>(std::max(a.minor_ticks, 0)) + 1;
    return static_cast<long long>(std::max(a.intervals, 0)) * per_interval;
}

void check_axis_tick_marks(const plot_settings& ps, const axis_settings& a, const std::string& keyword)
{
    const long long marks = axis_tick_marks(a);
    if (marks <= max_axis_tick_marks) return;
    fatal_error("%s: %d intervals of %lld tick marks each make %lld tick marks, more than the %lld an axis can show (%s)\n",
                keyword.c_str(), a.intervals, marks / a.intervals, marks, max_axis_tick_marks, settings_line_place(ps).c_str());
}

// The value of tick i of n on a linear axis (g: the bar margin at each end). The step is taken
// first where i times the span would pass the largest double, so that the ticks of a range near it
// read as numbers.
double linear_tick_value(const axis_settings& a, int i, int n, double g)
{
    const double span = a.max - a.min - 2 * g;
    const double scaled = i * span;
    const double v = a.min + g + (std::isfinite(scaled) ? scaled / n : i * (span / n));
    return clean_tick_value(v, std::max(std::fabs(a.min + g), std::fabs(a.max - g)));
}

std::string linear_tick_label(const axis_settings& a, double value, double g)
{
    double step = a.intervals ? (a.max - a.min - 2 * g) / a.intervals : 0;
    if (a.max - g > 0 && a.min + g < 0 && std::fabs(value) < std::fabs(step) / 1000 && a.label_format == "%G") return "0";
    return format_tick_value(a.label_format, value);
}

std::string log_tick_label(const plot_settings& ps, const axis_settings& a, int i)
{
    const double lo = std::log10(a.min), hi = std::log10(a.max);
    const double e = clean_tick_value(lo + i * (hi - lo) / a.intervals, std::max(std::fabs(lo), std::fabs(hi)));
    std::string esc(1, ps.escape_char);
    return "10" + esc + "P" + format_tick_value(a.label_format, e) + esc + "P";
}

static void axis_pen(plot_settings& ps, double width_factor)
{
    ps.gr->gr_set_line_width(ps.state.line_width_base * 0.8 * width_factor);
    ps.gr->gr_set_line_type(1);
}

static bool grid_lines_now(const plot_settings& ps, int first_pass)
{
    return first_pass ? !ps.grid_in_front : ps.grid_in_front;
}

void draw_vertical_grid_line(plot_settings& ps, int index, int count, double x, double bar_count)
{
    if (!ps.grid_vertical || ps.grid_spacing_x != 0) return;
    if (bar_count == 0 && (index == 0 || index == count)) return;
    ps.gr->gr_set_line_width(ps.state.line_width_base / 3);
    ps.gr->gr_set_line_type(ps.grid_line_type);
    draw_segment(ps, x, ps.state.frame_bottom, 0, ps.state.frame_height);
    ps.gr->gr_set_line_width(ps.state.line_width_base * 0.8);
    ps.gr->gr_set_line_type(1);
}

void draw_horizontal_grid_line(plot_settings& ps, int side, int index, int count, double y)
{
    if (!ps.grid_horizontal || ps.grid_spacing_y != 0) return;
    if (!(side == 1 || (side == 2 && ps.y1_right))) return;
    if (index == 0 || index == count) return;
    ps.gr->gr_set_line_width(ps.state.line_width_base / 3);
    ps.gr->gr_set_line_type(ps.grid_line_type);
    draw_segment(ps, ps.state.frame_left, y, ps.state.frame_width, 0);
    ps.gr->gr_set_line_width(ps.state.line_width_base * 0.8);
    ps.gr->gr_set_line_type(1);
}

// The bar count of a bar margin: 1 / X_MARGIN, else NR_BARS, else the number of data rows; 50
// when that gives 0.
static double bar_margin_count(const plot_settings& ps)
{
    double n = ps.x_margin != 0 ? 1 / ps.x_margin : ps.nr_bars != 0 ? ps.nr_bars : static_cast<double>(ps.point_count);
    return n == 0 ? 50 : n;
}

// The x of tick i of the n intervals of the x axis: a logarithmic axis leaves the share 1 - r of
// the frame to its zero break, a bar margin keeps a bar's room at each end.
static double x_tick_position(const plot_settings& ps, const axis_settings& a, int i, int n, double r, double bars)
{
    const double L = ps.state.frame_left, W = ps.state.frame_width;
    if (a.log_scale) return L + (1 - r) * W + i * r * W / n;
    if (bars != 0) return L + W / (bars + 2) + i * (1 - 2 / (bars + 2)) * W / n;
    return L + i * (W / n);
}

// Whether tick i of the x axis has a label, and the x on which it is centred. Linear ticks off the
// stride s have none. Text labels stand in the interval after their tick (so the last tick has
// none) unless they are justified on it; the list may end before the ticks do.
static bool x_label_centre(const plot_settings& ps, const axis_settings& a, int i, int n, int s, double r, double bars,
                           bool text_labels, double& lx)
{
    if (!a.log_scale && i % s != 0) return false;
    lx = x_tick_position(ps, a, i, n, r, bars);
    if (!text_labels) return true;
    if (static_cast<std::size_t>(i) >= a.labels.size()) return false;
    if (!ps.justify_xlabels) {
        if (i == n) return false;
        double half = ps.state.frame_width / n / 2;
        if (ps.bars_all && bars != 0) half *= 1 - 2 / bars;
        lx += half;
    } else if (n == 1) {
        lx = ps.state.frame_left + ps.state.frame_width / 2;
    }
    return true;
}

// The widest mean width of a character among the labels (the two characters of an escape sequence
// are not drawn as characters).
static double widest_character(const std::vector<std::string>& texts, const std::vector<double>& widths, char escape)
{
    double widest = 0;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        int characters = 0;
        for (std::size_t j = 0; j < texts[k].size(); ++j) {
            if (texts[k][j] == escape && j + 1 < texts[k].size()) ++j;
            else ++characters;
        }
        if (characters > 0) widest = std::max(widest, widths[k] / characters);
    }
    return widest;
}

// the closed frame around a map or a vector plot, or a plot without axis numbers
static void draw_closed_frame(plot_settings& ps)
{
    graphics_layer& gr = *ps.gr;
    double w = ps.state.frame_width;
    if (ps.state.frame_width == 100) {
        double r = (ps.viewport_x2 - ps.viewport_x1) * gr.page_width_pct();
        w = 100 * (r - 1) / r;
    }
    gr.gr_move_to(ps.state.frame_left, ps.state.frame_bottom);
    gr.gr_line_to(ps.state.frame_left, ps.state.frame_top);
    gr.gr_line_to(ps.state.frame_left + w, ps.state.frame_top);
    gr.gr_line_to(ps.state.frame_left + w, ps.state.frame_bottom);
    gr.gr_line_to(ps.state.frame_left, ps.state.frame_bottom);
}

// The scale of the x axis's labels: their widths together fit the frame (set against its height),
// and neighbouring labels keep at least a character's width between them.
static double x_label_scale(plot_settings& ps, const axis_settings& a, int n, int s, double r, double bars, double g,
                            bool text_labels)
{
    graphics_layer& gr = *ps.gr;
    double c = 1;
    double sum = 0;
    std::vector<double> widths(static_cast<std::size_t>(n) + 1, 0.0); // of each tick's label
    std::vector<std::string> texts(widths.size());
    if (text_labels) {
        double widest = 0;
        for (std::size_t k = 0; k < a.labels.size(); ++k) {
            const double w = gr.gr_text_width(a.labels[k]);
            widest = std::max(widest, w);
            if (k < widths.size()) widths[k] = w, texts[k] = a.labels[k];
        }
        sum = widest * (n + 1 - (ps.justify_xlabels ? 0 : 1));
    } else {
        for (int i = 0; i <= n; i += 1) {
            std::string l = a.log_scale ? log_tick_label(ps, a, i)
                                        : linear_tick_label(a, linear_tick_value(a, i, n, g), g);
            double w = gr.gr_text_width(l);
            sum += (i == 0 || i == n) ? w / 2 : w;
            widths[static_cast<std::size_t>(i)] = w;
            texts[static_cast<std::size_t>(i)] = std::move(l);
        }
    }
    sum /= s;
    if (sum > 0.9 * ps.state.frame_height) c = 0.9 * ps.state.frame_height / sum;
    // Neighbouring labels keep at least a character's width between them, whatever the page's
    // shape: the sum above is set against the frame's height, which on a portrait page is
    // longer than the room across it.
    const double space = widest_character(texts, widths, ps.escape_char);
    double previous_x = 0, previous_w = 0;
    bool previous = false;
    for (int i = 0; i <= n; ++i) {
        const double w = widths[static_cast<std::size_t>(i)];
        double lx = 0;
        if (w <= 0 || !x_label_centre(ps, a, i, n, s, r, bars, text_labels, lx)) continue;
        const double needed = (previous_w + w) / 2 + space;
        if (previous && lx - previous_x > 0 && c * needed > lx - previous_x) c = (lx - previous_x) / needed;
        previous = true;
        previous_x = lx;
        previous_w = w;
    }
    return c;
}

// the broken axis at a logarithmic axis's zero
static void draw_log_zero_mark(plot_settings& ps, double ch, double f, double m)
{
    graphics_layer& gr = *ps.gr;
    const double L = ps.state.frame_left, W = ps.state.frame_width, B = ps.state.frame_bottom, H = ps.state.frame_height;
    gr.gr_set_colour(0);
    gr.gr_move_to(L + 0.015 * W, B);
    gr.gr_line_to(L + 0.035 * W, B);
    gr.gr_set_colour(1);
    gr.gr_move_to(L + 0.015 * W, B);
    gr.gr_line_to(L + 0.02 * W, B + 0.02 * H);
    gr.gr_line_to(L + 0.03 * W, B - 0.02 * H);
    gr.gr_line_to(L + 0.035 * W, B);
    double w = gr.gr_text_width("0");
    gr.gr_move_to(L - w / 2, ps.state.frame_bottom - 2 - ch / f + m);
    gr.gr_text("0");
}

// a tick of the x axis and what its label's drawing needs to know
struct x_tick {
    int i, n, s;
    double r, bars, g, x, c, ch, f, m;
    bool text_labels, vertical_labels;
};

// The label of tick i of the x axis: the given text (across or upright), or the tick's value.
static void draw_x_tick_label(plot_settings& ps, const axis_settings& a, const x_tick& t)
{
    graphics_layer& gr = *ps.gr;
    const int i = t.i, n = t.n, s = t.s;
    const double r = t.r, bars = t.bars, g = t.g, x = t.x, c = t.c, ch = t.ch, f = t.f, m = t.m;
    const bool text_labels = t.text_labels, vertical_labels = t.vertical_labels;
    set_text_height(ps, c * ch);
    double ly = ps.x_top ? ps.state.frame_top + 2 - m : ps.state.frame_bottom - 2 - c * ch / f + m;
    std::string label;
    double lx = x;
    if (text_labels) {
        if (!x_label_centre(ps, a, i, n, s, r, bars, true, lx)) {
            set_text_height(ps, ch);
            return;
        }
        label = a.labels[static_cast<std::size_t>(i)];
        if (vertical_labels) {
            double top = ly + c * ch / f;
            double w = gr.gr_text_width(label);
            gr.gr_move_to(lx + 0.35 * ch, top - w);
            gr.gr_text(label);
            set_text_height(ps, ch);
            return;
        }
    } else if (a.log_scale) {
        label = log_tick_label(ps, a, i);
        if (!ps.x_top) ly = ps.state.frame_bottom - 2 - 1.5 * ch / f;
    } else if (n == 1) {
        label = format_tick_value(a.label_format, i == 0 ? a.min : a.max);
    } else {
        label = linear_tick_label(a, linear_tick_value(a, i, n, g), g);
    }
    double w = gr.gr_text_width(label);
    gr.gr_move_to(lx - w / 2, ly);
    gr.gr_text(label);
    set_text_height(ps, ch);
}

// the x axis's text, centred below (or above) the axis
static void draw_x_text(plot_settings& ps, const axis_settings& a, double ch, double f)
{
    graphics_layer& gr = *ps.gr;
    double k = a.log_scale ? 2.5 : 2.0;
    const bool ticks_out = ps.tics_inside == 0 || ps.tics_inside == 2;
    double ty = ps.x_top ? ps.state.frame_top + 10 - ch / f : ps.state.frame_bottom - k * ch / f - 3.2 - (ticks_out ? 1 : 0);
    double w = gr.gr_text_width(ps.x_text);
    gr.gr_move_to(ps.state.frame_left + ps.state.frame_width / 2 - w / 2, ty);
    gr.gr_text(ps.x_text);
}

void draw_x_axis(plot_settings& ps, int first_pass)
{
    graphics_layer& gr = *ps.gr;
    axis_settings& a = ps.x_axis;
    const bool special = ps.draw_map || ps.vector_plot;
    if (first_pass && ps.draw_map) return;
    if (first_pass && ps.vector_plot && !(ps.grid_vertical && !ps.grid_in_front)) return;
    const bool vertical_labels = a.label_room != 0 && a.labels_given && !ps.app.zoom_shown;
    if (!first_pass && vertical_labels) gr.gr_set_text_angle(90);
    set_text_height(ps, ps.base_text_height);
    const double ch = ps.text_height, f = ps.font_factor;
    gr.gr_set_colour(1);
    axis_pen(ps, ps.axisline_width_x);
    const bool axes_on = ps.draw_axis_numbers != 0;

    if (first_pass) {
        ps.bar_count = 0;
        ps.label_offset = 0;
        ps.x_range_before_margin_min = a.min;
        ps.x_range_before_margin_max = a.max;
        if (!a.log_scale && !ps.horizontal_bars && (ps.bars_all || ps.x_margin != 0)) {
            double n = bar_margin_count(ps);
            double g = (a.max - a.min) / n;
            a.min -= g;
            a.max += g;
            ps.bar_count = n;
            ps.label_offset = g;
        }
    } else if (special || !axes_on) {
        if (ps.frame_closed) draw_closed_frame(ps);
        if (!axes_on) {
            gr.gr_set_text_angle(0);
            return;
        }
    }

    double d = 1, m = 0;
    if (ps.tics_inside == 1 || ps.tics_inside == 3) {
        d = -1;
        m = 0.7;
    }
    double y = ps.state.frame_bottom;
    if (ps.x_top) {
        y = ps.state.frame_top;
        d = (ps.tics_inside == 1 || ps.tics_inside == 3) ? 1 : -1;
    }
    if (ps.ordination_axis) y = ps.state.frame_bottom + linear_fraction(0, ps.y1_axis.min, ps.y1_axis.max) * ps.state.frame_height;
    if (!first_pass && ps.frame_closed && !ps.ordination_axis && !special) {
        double opposite = ps.x_top ? ps.state.frame_bottom : ps.state.frame_top;
        draw_segment(ps, ps.state.frame_left, opposite, ps.state.frame_width, 0);
        if (!ps.right_axis_in_use()) {
            double edge = ps.y1_right ? ps.state.frame_left : ps.state.frame_left + ps.state.frame_width;
            draw_segment(ps, edge, ps.state.frame_bottom, 0, ps.state.frame_height);
        }
    }
    if (axes_on) draw_segment(ps, ps.state.frame_left, y, ps.state.frame_width, 0);

    const int n = a.intervals;
    const int s = vertical_labels ? 1 : label_stride(a, 10);
    // with horizontal bars the bar margin is the left axis's
    const double bars = ps.horizontal_bars ? 0 : ps.bar_count;
    const double g = ps.horizontal_bars ? 0 : ps.label_offset;
    const bool text_labels = a.labels_given && !ps.app.zoom_shown;
    double c = 1; // label scale factor

    const double r = ps.logzero ? 0.95 : 1.0;
    if (!first_pass && !ps.ordination_axis && n > 0 && !vertical_labels)
        c = x_label_scale(ps, a, n, s, r, bars, g, text_labels);

    for (int i = 0; i <= n && n > 0; ++i) {
        axis_pen(ps, ps.axisline_width_x);
        if (!a.log_scale && i % s != 0) continue;
        const double x = x_tick_position(ps, a, i, n, r, bars);
        double spacing = ps.state.frame_width / n;
        if (!a.log_scale && bars != 0) spacing *= (1 - 2 / (bars + 2));
        if (grid_lines_now(ps, first_pass)) draw_vertical_grid_line(ps, i, n, x, bars);
        draw_segment(ps, x, y - d, 0, d);
        if (i < n) {
            if (a.log_scale) {
                for (int j = 2; j <= 9; ++j) {
                    double len = (j == 5 ? 0.8 : 0.4) * d;
                    draw_segment(ps, x + r * std::log10(j) * ps.state.frame_width / n, y - len, 0, len);
                }
            } else {
                for (int j = 1; j <= a.minor_ticks; ++j)
                    draw_segment(ps, x + j * spacing / (a.minor_ticks + 1), y - 0.5 * d, 0, 0.5 * d);
            }
        }
        if (first_pass) continue;
        if (ps.ordination_axis && i != 0 && i != n) continue;
        draw_x_tick_label(ps, a, {i, n, s, r, bars, g, x, c, ch, f, m, text_labels, vertical_labels});
    }
    if (first_pass) return;
    if (a.log_scale && ps.logzero) draw_log_zero_mark(ps, ch, f, m);
    gr.gr_set_text_angle(0);
    set_text_height(ps, ps.base_text_height);
    if (!ps.x_text.empty()) draw_x_text(ps, a, ch, f);
}

// the broken axis at a logarithmic y axis's zero, on the axis at x = A
static void draw_y_log_zero_mark(plot_settings& ps, int side, double A, double shift, double ch, double f)
{
    graphics_layer& gr = *ps.gr;
    const double B = ps.state.frame_bottom, H = ps.state.frame_height, W = ps.state.frame_width;
    gr.gr_set_colour(0);
    gr.gr_move_to(A, B + 0.015 * H);
    gr.gr_line_to(A, B + 0.035 * H);
    gr.gr_set_colour(1);
    gr.gr_move_to(A, B + 0.015 * H);
    gr.gr_line_to(A - 0.02 * W, B + 0.02 * H);
    gr.gr_line_to(A + 0.02 * W, B + 0.03 * H);
    gr.gr_line_to(A, B + 0.035 * H);
    double w = gr.gr_text_width("0");
    gr.gr_move_to(side == 1 ? A - 2 + shift - w : A + 2 - shift, B - ch / f / 2);
    gr.gr_text("0");
}

// a y axis's text, upright beside the axis (or at the fixed place given for it)
static void draw_y_text(plot_settings& ps, int side, const std::string& axis_text, double ch, double f)
{
    graphics_layer& gr = *ps.gr;
    const double ratio = unit_ratio(ps);
    double x;
    if (side == 2) x = ps.state.layout_width - 1.2 * ch / f * ratio;
    else if ((ps.fixed_size || ps.fixed_width) && ps.fixed_ytext != 0) x = ps.fixed_ytext + ratio * ch / f;
    else {
        x = ps.state.frame_left - 2.2 * ch / f * ratio;
        if (ps.class_legend_width != 0) x -= ps.legend_pos_given ? 0 : ps.class_legend_width;
        else x -= ps.state.left_label_width;
    }
    gr.gr_set_text_angle(90);
    double len = gr.gr_text_width(axis_text) * (ps.postscript_output ? 1.6 : 1.0);
    gr.gr_move_to(x, ps.state.frame_bottom + ps.state.frame_height / 2 - len / 2);
    gr.gr_text(axis_text);
    gr.gr_set_text_angle(0);
}

void draw_y_axis(plot_settings& ps, int side, axis_settings& a, const std::string& axis_text, int first_pass)
{
    graphics_layer& gr = *ps.gr;
    const bool axes_on = ps.draw_axis_numbers != 0;
    if (first_pass && ps.grid_in_front) return;
    if (!axes_on && !ps.grid_horizontal) return;
    set_text_height(ps, ps.base_text_height);
    const double ch = ps.text_height, f = ps.font_factor;
    gr.gr_set_colour(1);
    axis_pen(ps, ps.axisline_width_y);
    const int n = a.intervals;
    const int s = label_stride(a, 12);
    double A = side == 1 ? ps.state.frame_left : ps.state.frame_left + ps.state.frame_width;
    double d = side == 1 ? -1 : 1;
    double shift = 0;
    if (ps.tics_inside == 2 || ps.tics_inside == 3) {
        d = -d;
        shift = 0.7;
    }
    if (ps.ordination_axis) A = ps.state.frame_left + linear_fraction(0, ps.x_axis.min, ps.x_axis.max) * ps.state.frame_width;
    if (axes_on) draw_segment(ps, A, ps.state.frame_bottom, 0, ps.state.frame_height);

    double bars = 0, g = 0;
    if (first_pass && side == 1 && !a.log_scale && ps.horizontal_bars && (ps.bars_all || ps.x_margin != 0)) {
        bars = bar_margin_count(ps);
        g = (a.max - a.min) / bars;
        a.min -= g;
        a.max += g;
        ps.bar_count = bars;
        ps.label_offset = g;
    } else if (side == 1 && ps.horizontal_bars) {
        bars = ps.bar_count;
        g = ps.label_offset;
    }
    const double r = ps.logzero ? 0.95 : 1.0;
    const bool text_labels = (side == 2 && (ps.y1_right || ps.y1_both)) ? ps.y1_axis.labels_given != 0 : a.labels_given != 0;
    const std::vector<std::string>& labels = (side == 2 && (ps.y1_right || ps.y1_both)) ? ps.y1_axis.labels : a.labels;
    // Numbers closer together than half their height cannot be read, and thousands of them drawn
    // over each other on a large picture take minutes: the label stride doubles until they are
    // half a height apart (text labels, at most 48, are all drawn).
    int label_step = a.log_scale ? 1 : s;
    if (!text_labels && n > 0) {
        const double spacing = (a.log_scale ? r : 1.0) * ps.state.frame_height / n;
        while (label_step < n && spacing * label_step < 0.5 * ch / f) label_step *= 2;
    }
    for (int i = 0; i <= n && n > 0; ++i) {
        axis_pen(ps, ps.axisline_width_y);
        double y;
        double spacing = ps.state.frame_height / n;
        if (a.log_scale) {
            y = ps.state.frame_top - r * ps.state.frame_height + i * r * ps.state.frame_height / n;
        } else {
            if (i % s != 0) continue;
            if (bars != 0) {
                y = ps.state.frame_bottom + ps.state.frame_height / (bars + 2) + i * (1 - 2 / (bars + 2)) * ps.state.frame_height / n;
                spacing *= 1 - 2 / (bars + 2);
            } else {
                y = ps.state.frame_bottom + i * spacing;
            }
        }
        if (grid_lines_now(ps, first_pass)) draw_horizontal_grid_line(ps, side, i, n, y);
        if (!axes_on) continue;
        draw_segment(ps, A, y, d, 0);
        if (i < n) {
            if (a.log_scale) {
                for (int j = 2; j <= 9; ++j)
                    draw_segment(ps, A, y + r * std::log10(j) * ps.state.frame_height / n, (j == 5 ? 0.8 : 0.4) * d, 0);
            } else {
                for (int j = 1; j <= a.minor_ticks; ++j)
                    draw_segment(ps, A, y + j * ps.state.frame_height / n / (a.minor_ticks + 1), 0.5 * d, 0);
            }
        }
        if (first_pass) continue;
        if (ps.ordination_axis && i != 0 && i != n) continue;
        if (i % label_step != 0) continue;
        std::string label;
        if (text_labels) {
            if (static_cast<size_t>(i) >= labels.size()) continue;
            label = labels[i];
        } else if (a.log_scale) {
            label = log_tick_label(ps, a, i);
        } else {
            label = linear_tick_label(a, linear_tick_value(a, i, n, g), g);
        }
        double w = gr.gr_text_width(label);
        double lx = side == 1 ? A - 2 + shift - w : A + 2 - shift;
        gr.gr_move_to(lx, y - ch / f / 2);
        gr.gr_text(label);
    }
    if (first_pass || !axes_on) return;
    if (a.log_scale && ps.logzero) draw_y_log_zero_mark(ps, side, A, shift, ch, f);
    if (!axis_text.empty()) draw_y_text(ps, side, axis_text, ch, f);
}

void draw_left_axis(plot_settings& ps, int first_pass) { draw_y_axis(ps, 1, ps.y1_axis, ps.y1_text, first_pass); }
void draw_right_axis(plot_settings& ps, int first_pass) { draw_y_axis(ps, 2, ps.y2_axis, ps.y2_text, first_pass); }

} // namespace plotwell
