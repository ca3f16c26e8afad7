/*
 * Draws the buffered points of the data series, single data labels and the legend of a graph.
 * Points gather in one buffer per series, and a flush turns them into lines and markers and may
 * carry the last point over so that the line goes on. The legend works in steps: it is measured,
 * placed from its position codes, measured and placed again with a smaller font if it would run
 * off the right edge, and then drawn entry by entry. Measuring and drawing share one geometry
 * record and the same spacing constants, so a change of spacing in one needs the same change in
 * the other.
 */
#include "plotwell/core/data_set_legend.h"

#include "plotwell/core/map_classes.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/chart_frame.h"
#include "plotwell/core/plot_utilities.h"
#include "plotwell/core/shared_routines.h"

#include <algorithm>
#include <cmath>

namespace plotwell {

// The world size is handed over again before each marker, not once for the batch, so the call
// equals n separate pairs of calls. A world size of 0 leaves that setting untouched.
void graphics_layer::gr_markers(int n, const float* xs, const float* ys, int number, double size, double world_size)
{
    for (int k = 0; k < n; ++k) {
        if (world_size != 0) gr_set_marker_world_size(world_size);
        gr_marker(xs[k], ys[k], number, size);
    }
}

// With `carry`, the last point drawn becomes the first of the next batch, so the two polylines
// join without a gap: after 500 points, point 499 moves to slot 0 and `fill` is 1. Without it the
// buffers are left empty, and the next point starts a new line.
void flush_data_set_points(plot_settings& ps, bool carry)
{
    graphics_layer& gr = *ps.gr;
    const bool device_lines = ps.app.printing || ps.app.metafile;
    for (int i = 0; i < ps.series_count; ++i) {
        series_buffer& b = ps.buffers[i];
        if (b.fill == 0) continue;
        int n = b.fill;
        // A polyline needs two points, so a lone point is doubled into slot 1, which the buffer
        // must have room for. Only `n` becomes 2; the markers below go by `b.fill`, so the point
        // still gets one marker.
        if (n == 1) {
            b.x[1] = b.x[0];
            b.y[1] = b.y[0];
            n = 2;
        }
        gr.gr_set_colour(ps.line_colour[i]);
        if (ps.line_type[i]) {
            gr.gr_set_line_width(ps.state.line_width_base * ps.line_width * (device_lines ? 1.0 : 1.5));
            gr.gr_set_line_type(ps.line_type[i]);
            gr.gr_polyline(n, b.x.data(), b.y.data());
        }
        if (ps.marker[i]) {
            gr.gr_set_line_width(device_lines ? ps.state.line_width_base * 0.7 : ps.state.line_width_base / 1.5);
            gr.gr_markers(b.fill, b.x.data(), b.y.data(), ps.marker[i], ps.marker_scale[i], ps.marker_size[i]);
        }
        if (carry && b.fill > 1) {
            b.x[0] = b.x[b.fill - 1];
            b.y[0] = b.y[b.fill - 1];
            b.fill = 1;
            b.carried = true;
        } else {
            b.fill = 0;
            b.carried = false;
        }
    }
}

// The point is turned into percentages of the axis ranges, or of the map's rectangle when a map is
// drawn, and the text is placed from there. The height is set before the switch because the width
// measured there depends on it.
void draw_data_label(plot_settings& ps, double x, double y, const std::string& text, const label_item& item)
{
    graphics_layer& gr = *ps.gr;
    const axis_settings& xa = ps.x_axis;
    const axis_settings& ya = item.left_axis ? ps.y1_axis : ps.y2_axis;
    double xmin = ps.draw_map ? ps.map_x1 : xa.min, xmax = ps.draw_map ? ps.map_x2 : xa.max;
    double ymin = ps.draw_map ? ps.map_y1 : ya.min, ymax = ps.draw_map ? ps.map_y2 : ya.max;
    double px = 100 * (xa.log_scale ? log_fraction(ps, x, xmin, xmax) : linear_fraction(x, xmin, xmax));
    double py = 100 * (ya.log_scale ? log_fraction(ps, y, ymin, ymax) : linear_fraction(y, ymin, ymax));
    const double size = item.height, off = item.offset;
    gr.gr_set_colour(item.colour);
    if (item.position == 't') gr.gr_set_text_angle(90);
    gr.gr_set_char_height(size);
    // the text's width places it only when it ends at the point or is centred on it
    const auto width = [&] { return gr.gr_text_width(text); };
    switch (item.position) {
    case 'r':
        gr.gr_move_to(px - off - width(), py - size / 2);
        break;
    case 'm': {
        double ty = py + off;
        // A centred label goes above the point unless its top would reach 100. With py 98, offset
        // 1 and size 3 the sum is 100.8, so the text moves below the point, to 98 - 2.1 - 1 =
        // 94.9.
        if (py + off + 0.6 * size >= 100) {
            ty = py - 0.7 * size - off;
            if (ty <= 0.5 * size && py - off >= 0) ty = py - off + 1.2 * size;
        }
        gr.gr_move_to(px - width() / 2, ty);
        break;
    }
    // The text is turned by 90 degrees, so its width counts upwards: if it would end above 100 it
    // is put below the point, ending `off` under it. The shift of 0.35 of the height centres the
    // turned letters on the point, as their baseline lies to their right.
    case 't': {
        double ty = py + off;
        const double w = width();
        if (ty + w > 100) ty = py - off - w;
        gr.gr_move_to(px + 0.35 * size, ty);
        break;
    }
    default:
        gr.gr_move_to(px + off, py - size / 2);
        break;
    }
    gr.gr_text(text);
    // The angle stays in the graphics layer, so it is put back for whatever text comes next.
    if (item.position == 't') gr.gr_set_text_angle(0);
}

static bool is_area_upper(const plot_settings& ps, int i)
{
    if (ps.area_all) return true;
    for (int a = 0; a < ps.area_count; ++a)
        if (ps.area_upper[a] == i) return true;
    return false;
}

// Such a series gets no legend entry of its own. One that is the lower edge of one area and the
// upper edge of another keeps its entry.
static bool is_area_lower_only(const plot_settings& ps, int i)
{
    bool lower = false;
    for (int a = 0; a < ps.area_count; ++a)
        if (ps.area_lower[a] == i) lower = true;
    return lower && !is_area_upper(ps, i);
}

static std::string entry_text(const plot_settings& ps, int entry)
{
    // Negative entries stand for deviation items and must be caught before they index the series
    // arrays. They have no text here, so they add nothing to a column's width.
    if (entry < 0) return std::string();
    const std::string& t = ps.legend_text[entry];
    if (ps.y1_only) return t;
    return (ps.y_axis[entry] ? "(<-)  " : "(->)  ") + t;
}

// Collects the entries and works out the legend's size at `text_scale`, without drawing. It leaves
// the text height changed, since widths can only be measured at the height they will be drawn in;
// the caller sets it back.
legend_geometry measure_legend_columns(plot_settings& ps, double text_scale)
{
    legend_geometry g;
    for (int i = 0; i < ps.series_count; ++i)
        if (!ps.legend_text[i].empty() && !is_area_lower_only(ps, i)) g.entries.push_back(i);
    // A deviation item d is stored as -1 - d, so item 0 becomes -1 and item 2 becomes -3. This
    // keeps it apart from series 0, and the same formula turns it back when its sample is drawn.
    for (size_t d = 0; d < ps.deviation_items.size(); ++d)
        if (ps.deviation_items[d].legend) g.entries.push_back(-1 - static_cast<int>(d));
    // At least one column, as the count is a divisor below.
    g.columns = std::max(1, ps.legend_columns_fitted > 0 ? ps.legend_columns_fitted : ps.legend_columns);
    g.column_widths.assign(g.columns, 0);
    g.text_height = 0.85 * ps.base_text_height * text_scale * ps.legend_row_scale;
    set_text_height(ps, g.text_height);
    // These hold only if the whole set of series has bars, or markers, and no lines, including
    // series without a legend text. One series with a line gives all columns the long line sample.
    g.bar_only = g.marker_only = ps.series_count > 0;
    for (int i = 0; i < ps.series_count; ++i) {
        if (!(ps.bars[i] && !ps.line_type[i])) g.bar_only = false;
        if (!(ps.marker[i] && !ps.line_type[i])) g.marker_only = false;
    }
    for (size_t n = 0; n < g.entries.size(); ++n) {
        double w = ps.gr->gr_text_width(entry_text(ps, g.entries[n]));
        // Entries fill the legend row by row, so entry n belongs to column n % columns, and each
        // column is as wide as its widest text.
        double& c = g.column_widths[n % g.columns];
        c = std::max(c, w);
    }
    for (double w : g.column_widths) g.total_width += w;
    const double t = g.text_height / ps.font_factor;
    if (g.bar_only) g.sample_width = 0.8 * t * ps.legend_width;
    else if (g.marker_only) g.sample_width = 2.0 * ps.legend_width;
    else g.sample_width = 6 * ps.legend_width;
    // Two columns with texts of 30 together and samples of 6 take 30 + 12 + 2 + 3 = 47: 2 for the
    // margins and 3 for the gap between columns.
    g.width = g.total_width + g.columns * g.sample_width + 2 + (g.columns - 1) * 3;
    // Rounded up: 7 entries in 3 columns give (7 + 2) / 3 = 3 rows.
    g.rows = (static_cast<int>(g.entries.size()) + g.columns - 1) / g.columns;
    if (ps.central_legend) {
        g.height = (g.rows - 1 + 1.65) * 2 * t;
    } else {
        g.height = (g.rows - 1 + 1.85) * 3.6 * ps.char_width * ps.legend_row_scale;
        if (!legend_box_on(ps) && !ps.legend_pos_given) g.height -= 2;
    }
    return g;
}

// A position code: a number, or a letter with an optional number added; a final 'm' or 'r' aligns.
static double position_code(const std::string& code, double number_base, char letter, double letter_value,
                            char& align)
{
    align = 0;
    std::string c = code;
    // The final letter is an alignment only if something stands before it, so "45r" is 45 aligned
    // right, while a lone "m" or "r" is left whole for the caller to deal with.
    if (!c.empty() && (c.back() == 'm' || c.back() == 'r') && c.size() > 1) {
        align = c.back();
        c.pop_back();
    }
    if (c.empty()) return number_base;
    if (is_number(c)) return to_double(c);
    // With the left edge of the frame at 10, "L5m" gives 10 + 5 = 15, aligned on its middle.
    if (c[0] == letter) return letter_value + (c.size() > 1 ? to_double(c.substr(1)) : 0);
    (void)number_base;
    return letter_value;
}

// Gives the left edge `x` and upper edge `top`. Heights grow upwards, so the usual place above the
// frame adds the legend's own height to the frame's top.
void place_legend(plot_settings& ps, const legend_geometry& g, double& x, double& top)
{
    const bool box = legend_box_on(ps);
    if (!ps.legend_pos_given && !ps.central_legend) {
        x = ps.state.frame_left + (box ? 1 : 0);
        top = g.height + ps.state.frame_top + 1.5 + (ps.x_top ? 5 : 0) + (box ? 0 : 2);
        return;
    }
    // y code
    const std::string& yc = ps.legend_y;
    char align = 0;
    std::string c = yc;
    if (c.size() > 1 && c.back() == 'm') {
        align = 'm';
        c.pop_back();
    }
    double add = 0;
    auto rest = [&](size_t from) { return c.size() > from ? to_double(c.substr(from)) : 0.0; };
    if (!c.empty() && c[0] == 'T') top = (ps.central_legend ? 100 : ps.state.frame_top) + rest(1);
    else if (!c.empty() && c[0] == 'B') top = (ps.central_legend ? g.height : ps.state.frame_bottom + g.height) + rest(1);
    else if (c == "m" || (!c.empty() && c[0] == 'm')) top = (ps.central_legend ? 50 : ps.state.frame_bottom + ps.state.frame_height / 2) + rest(1);
    else top = to_double(c) + add;
    // `top` is the upper edge, so centring raises it by half the height: a legend 12 high centred
    // on 50 has its top at 56.
    if (align == 'm' || yc == "m") top += g.height / 2;
    // x code
    char xalign = 0;
    double xv = 0;
    std::string xc = ps.legend_x;
    // The single letters are tested first because position_code takes a lone letter as a position,
    // not as an alignment.
    if (xc == "m") {
        xv = ps.state.frame_left + ps.state.frame_width / 2;
        xalign = 'm';
    } else if (xc == "r") {
        xv = ps.state.frame_left + ps.state.frame_width;
        xalign = 'r';
    } else if (!xc.empty() && xc[0] == 'L') {
        xv = position_code(xc, 0, 'L', ps.state.frame_left, xalign);
    } else if (!xc.empty() && xc[0] == 'R') {
        xv = position_code(xc, 0, 'R', ps.state.frame_left + ps.state.frame_width, xalign);
    } else {
        xv = position_code(xc, 0, '#', 0, xalign);
    }
    // The box is drawn from x - 1 to x + width. Adding 1 therefore puts its left side exactly on
    // the position asked for.
    if (xalign == 'm') x = xv - g.width / 2;
    else if (xalign == 'r') x = xv - g.width - (box ? 1 : 0);
    else x = xv + (box ? 1 : 0);
}

// Draws the sample centred on height `y`: a bar or error bar for a deviation item, a filled strip
// for an area, otherwise a line.
void draw_legend_sample(plot_settings& ps, const legend_geometry& g, double x, double y, int entry)
{
    graphics_layer& gr = *ps.gr;
    const double lw = ps.legend_width;
    if (entry < 0) {
        const deviation_item& d = ps.deviation_items[-1 - entry];
        double bw = 0.8 * g.text_height / ps.font_factor * lw / ((g.bar_only || g.marker_only) ? 1.3 : 1);
        double hh = 0.55 * g.text_height / ps.font_factor;
        double cx = x + 3 * lw;
        gr.gr_set_colour(d.colour);
        gr.gr_set_line_type(1);
        if (d.style == 1 || d.style == 3) {
            gr.gr_set_fill_style(2);
            gr.gr_rectangle(cx - bw / 2, y - hh, cx + bw / 2, y + hh);
        }
        if (d.style == 2 || d.style == 3) {
            if (d.style == 3) gr.gr_set_colour(1);
            gr.gr_set_fill_style(1);
            gr.gr_rectangle(cx - bw / 2, y - hh, cx + bw / 2, y + hh);
            gr.gr_set_fill_style(2);
        }
        if (d.style == 0) {
            double len = (g.bar_only || g.marker_only) ? 3 : 6 * lw;
            draw_segment(ps, x, y, len, 0);
            draw_segment(ps, x, y - 1.25 * hh, 0, 2.5 * hh);
            draw_segment(ps, x + len, y - 1.25 * hh, 0, 2.5 * hh);
        }
        return;
    }
    if (is_area_upper(ps, entry)) {
        int lower = -1, colour = ps.area_colour[entry];
        // The loop runs on after a match, so the last area with this upper series decides the
        // colour and lower series. When all series form areas, the lower one is simply the series
        // before; for series 0 that is -1, which the range test below catches.
        for (int a = 0; a < ps.area_count; ++a)
            if (ps.area_upper[a] == entry) {
                lower = ps.area_lower[a];
                colour = ps.area_colour_of[a];
            }
        if (ps.area_all) lower = entry - 1;
        gr.gr_set_colour(colour);
        gr.gr_set_fill_style(2);
        gr.gr_rectangle(x, y - 0.6, x + 6 * lw, y + 0.6);
        gr.gr_set_colour(1);
        // DRAW_AREA takes any number for its lower series; one outside the series has no line
        const bool lower_is_series = lower >= 0 && lower < int(ps.line_type.size());
        int lower_type = lower_is_series ? ps.line_type[lower] : ps.line_type[entry];
        if (lower_type) {
            gr.gr_set_line_type(lower_type);
            gr.gr_move_to(x, y);
            gr.gr_line_to(x, y - 0.6);
            gr.gr_line_to(x + 6 * lw, y - 0.6);
            gr.gr_line_to(x + 6 * lw, y);
        }
        // The strip's upper edge is drawn even for a series without a line, then with type 1,
        // whereas the lower edge is left out when its type is 0.
        int upper_type = ps.line_type[entry] ? ps.line_type[entry] : 1;
        gr.gr_set_line_type(upper_type);
        gr.gr_move_to(x, y);
        gr.gr_line_to(x, y + 0.6);
        gr.gr_line_to(x + 6 * lw, y + 0.6);
        gr.gr_line_to(x + 6 * lw, y);
        gr.gr_set_line_type(1);
        return;
    }
    gr.gr_set_line_type(ps.line_type[entry] ? ps.line_type[entry] : 1);
    draw_segment(ps, x, y, 6 * lw, 0);
    gr.gr_set_line_type(1);
}

void draw_legend(plot_settings& ps)
{
    graphics_layer& gr = *ps.gr;
    const double axis_width = 0.8 * ps.state.line_width_base * ps.legend_line_width;
    gr.gr_set_line_width(axis_width);
    if (ps.draw_map || ps.matrix_plot) {
        // maps and matrices show their classes, right of the frame
        if (ps.classes.empty() && ps.extra_classes.empty()) return;
        double top = ps.state.frame_bottom + ps.state.frame_height;
        // a legend title above a frame that reaches the top of the graph region would be cut off:
        // the legend moves down just enough to show it
        if (!ps.matrix_title.empty() && !ps.central_legend)
            top = std::min(top, ps.state.layout_height - 1.8 * ps.text_height * 0.85 / ps.font_factor);
        draw_class_legend(ps, ps.state.frame_left + ps.state.frame_width + 2, top, 5 * ps.char_width);
        return;
    }
    // A single entry whose text is just "1" gets no legend.
    if (ps.legend_entries == 1 && ps.legend_text[0] == "1") return;
    legend_geometry g = measure_legend_columns(ps);
    if (g.entries.empty()) return;
    const bool box = legend_box_on(ps);
    double x, top;
    place_legend(ps, g, x, top);
    // A legend in its usual place above the frame that would run past the picture's right edge
    // takes a smaller font, just small enough for its texts to end inside the picture (measured
    // anew at each size: a small font's width does not shrink in proportion).
    const double right = ps.state.layout_width - 0.5;
    double scale = 1;
    for (int tries = 0; tries < 6 && !ps.legend_pos_given && !ps.central_legend && x + g.width > right &&
                        g.total_width > 0 && scale > 0.3;
         ++tries) {
        // Only the texts are taken to shrink. With x 10, right 99.5, width 110 and texts of 90,
        // the fixed part is 20 and the new scale (99.5 - 10 - 20) / 90 = 0.77. The factor 0.97
        // makes each try at least 3% smaller, down to 0.3, and the legend is placed again because
        // its height changed too.
        const double fixed = g.width - g.total_width;
        scale = std::max(0.3, scale * std::min(0.97, (right - x - fixed) / g.total_width));
        g = measure_legend_columns(ps, scale);
        place_legend(ps, g, x, top);
    }
    const double t = g.text_height / ps.font_factor;
    const bool device_lines = ps.app.printing || ps.app.metafile;
    double inset = box ? 0 : 1;
    // The background comes first, as it would cover the box and entries. Without a box it is drawn
    // 1 smaller on each side.
    if (ps.legend_background) {
        gr.gr_set_colour(ps.legend_background);
        gr.gr_set_fill_style(2);
        gr.gr_rectangle(x - 1 + inset, top - g.height + inset, x + g.width - inset, top - inset);
    }
    if (box) {
        gr.gr_set_colour(1);
        gr.gr_set_fill_style(1);
        gr.gr_rectangle(x - 1, top - g.height, x + g.width, top);
        gr.gr_set_fill_style(2);
    }
    if (!ps.central_legend) top += 1;

    // Starting at 1 keeps the division below from dividing by zero. If there are only markers,
    // their sizes are shown relative to the largest: 4 and 1 become 1 and 0.25, the latter raised
    // to 0.4 so that it stays visible.
    double largest_marker = 1;
    if (g.marker_only)
        for (int i = 0; i < ps.series_count; ++i) largest_marker = std::max(largest_marker, ps.marker_size[i]);

    for (size_t n = 0; n < g.entries.size(); ++n) {
        int entry = g.entries[n];
        int r = static_cast<int>(n) / g.columns, k = static_cast<int>(n) % g.columns;
        double cx = 0;
        for (int j = 0; j < k; ++j) cx += g.column_widths[j];
        // The row distance must match the one used for the height in measure_legend_columns, or
        // rows run out of the box.
        double y = ps.central_legend ? top - (r + 0.85) * 2 * t
                                     : top - (r + 0.85) * 3.6 * ps.char_width * ps.legend_row_scale - 1.6;
        double sx = x + cx + k * (g.sample_width + 3);
        if (entry >= 0) gr.gr_set_colour(ps.line_colour[entry]);
        bool sample = entry < 0 || ps.line_type[entry] || is_area_upper(ps, entry);
        if (sample) {
            // The same width as the curve has in flush_data_set_points, so sample and curve look
            // alike.
            if (entry >= 0 && ps.line_type[entry])
                gr.gr_set_line_width(ps.state.line_width_base * ps.line_width * (device_lines ? 1.0 : 1.5));
            else
                gr.gr_set_line_width(axis_width);
            draw_legend_sample(ps, g, sx, y, entry);
        }
        if (entry >= 0 && ps.bars[entry]) {
            double bw = 0.8 * t * ps.legend_width, bh = 1.1 * t;
            double bx = (g.bar_only || g.marker_only) ? sx : sx + g.sample_width / 2 - bw / 2;
            gr.gr_set_colour(ps.bar_colour[entry]);
            gr.gr_set_fill_style(2);
            gr.gr_rectangle(bx, y - bh / 2, bx + bw, y + bh / 2);
            if ((ps.vector_output() || ps.barlines) && !ps.no_barlines) {
                gr.gr_set_colour(1);
                gr.gr_set_line_width(ps.state.line_width_base / 1.5);
                gr.gr_set_fill_style(1);
                gr.gr_rectangle(bx, y - bh / 2, bx + bw, y + bh / 2);
                gr.gr_set_fill_style(2);
            }
        }
        gr.gr_set_colour(1);
        set_text_height(ps, g.text_height);
        // This is `sx` plus the sample's width plus 1, the text's distance from its sample.
        gr.gr_move_to(x + cx + k * 3 + 1 + (k + 1) * g.sample_width, y - 0.5 * t);
        gr.gr_text(entry_text(ps, entry));
        if (entry >= 0 && ps.marker[entry]) {
            double mx = g.marker_only ? x + cx + k * (3 + g.sample_width) + g.sample_width / 2
                                      : x + cx + 3 * ps.legend_width + k * (6 * ps.legend_width + 3);
            // The text was written in colour 1, so the series colour is set again for the marker.
            gr.gr_set_colour(ps.line_colour[entry]);
            gr.gr_marker(mx, y, ps.marker[entry], std::max(ps.marker_size[entry] / largest_marker, 0.4));
        }
    }
    // For a legend that is not central, top - 1 undoes the 1 added above, so the value kept is the
    // legend's upper edge, 1 lower when there is no box.
    if (!ps.legend_pos_given) ps.legend_bottom = top - 1 - (box ? 0 : 1);
    set_text_height(ps, ps.base_text_height);
}

} // namespace plotwell
