#include "plotwell/core/drawing_record.h"

#include <algorithm>
#include <utility>

namespace plotwell {

drawing_record::drawing_record(graphics_layer& target, std::size_t most_bytes, context_reader context)
    // (a gigabyte at the most: the places of a call's points and texts are kept in 32 bits)
    : target_(target), most_bytes_(std::min<std::size_t>(most_bytes, std::size_t(1) << 30)), context_(std::move(context))
{
}

void drawing_record::drop()
{
    complete_ = false;
    bytes_ = 0;
    // (the room itself is given back: the drawing goes on without the record)
    std::deque<call>().swap(calls_);
    std::vector<float>().swap(points_);
    std::vector<std::string>().swap(texts_);
    std::vector<bar_rectangle>().swap(bars_);
    std::vector<picture_placement>().swap(placements_);
    std::vector<colour_table>().swap(tables_);
    std::vector<rgb_picture>().swap(pictures_);
    std::vector<marker_shape_set>().swap(shapes_);
    std::vector<text_font>().swap(fonts_);
    std::vector<std::vector<double>>().swap(contexts_);
}

const std::vector<double>& drawing_record::context() const
{
    static const std::vector<double> none;
    return contexts_.empty() ? none : contexts_.front();
}

bool drawing_record::keep(std::size_t more_bytes)
{
    if (!complete_) return false;
    // (a context is kept as a call of its own before the first call made in it)
    bool new_context = false;
    if (context_) {
        // (read into the same values each time: a call costs no allocation)
        context_(context_now_);
        new_context = contexts_.empty() || context_now_ != contexts_.back();
    }
    const std::size_t context_bytes = new_context ? sizeof(call) + context_now_.size() * sizeof(double) : 0;
    if (bytes_ + context_bytes + more_bytes + sizeof(call) > most_bytes_) {
        drop();
        return false;
    }
    bytes_ += context_bytes + more_bytes + sizeof(call);
    if (new_context) {
        add(op::context, 0, 0, 0, 0, 0, 0, contexts_.size());
        contexts_.push_back(context_now_);
    }
    return true;
}

void drawing_record::add(op kind, int i, int j, double a, double b, double c, double d, std::size_t at, std::size_t count)
{
    call k;
    k.kind = kind;
    k.i = i;
    k.j = j;
    k.v[0] = a;
    k.v[1] = b;
    k.v[2] = c;
    k.v[3] = d;
    k.at = static_cast<std::uint32_t>(at);
    k.count = static_cast<std::uint32_t>(count);
    calls_.push_back(k);
}

std::size_t drawing_record::add_points(int n, const float* xs, const float* ys)
{
    const std::size_t at = points_.size();
    if (n <= 0) return at;
    points_.insert(points_.end(), xs, xs + n);
    points_.insert(points_.end(), ys, ys + n);
    return at;
}

void drawing_record::gr_open_workstation()
{
    if (keep(0)) add(op::open);
    target_.gr_open_workstation();
}

void drawing_record::gr_close_workstation()
{
    if (keep(0)) add(op::close);
    target_.gr_close_workstation();
}

void drawing_record::gr_abandon_workstation()
{
    if (keep(0)) add(op::abandon);
    target_.gr_abandon_workstation();
}

void drawing_record::gr_set_viewport(double x1, double y1, double x2, double y2)
{
    if (keep(0)) add(op::viewport, 0, 0, x1, y1, x2, y2);
    target_.gr_set_viewport(x1, y1, x2, y2);
}

void drawing_record::gr_set_window(double x1, double y1, double x2, double y2)
{
    if (keep(0)) add(op::window, 0, 0, x1, y1, x2, y2);
    target_.gr_set_window(x1, y1, x2, y2);
}

void drawing_record::gr_clipping_off()
{
    if (keep(0)) add(op::clipping_off);
    target_.gr_clipping_off();
}

void drawing_record::gr_move_to(double x, double y)
{
    if (keep(0)) add(op::move_to, 0, 0, x, y);
    target_.gr_move_to(x, y);
}

void drawing_record::gr_line_to(double x, double y)
{
    if (keep(0)) add(op::line_to, 0, 0, x, y);
    target_.gr_line_to(x, y);
}

void drawing_record::gr_polyline(int n, const float* xs, const float* ys)
{
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (keep(points * 2 * sizeof(float))) add(op::polyline, n, 0, 0, 0, 0, 0, add_points(n, xs, ys), points);
    target_.gr_polyline(n, xs, ys);
}

void drawing_record::gr_fill_area(int n, const float* xs, const float* ys)
{
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (keep(points * 2 * sizeof(float))) add(op::fill_area, n, 0, 0, 0, 0, 0, add_points(n, xs, ys), points);
    target_.gr_fill_area(n, xs, ys);
}

void drawing_record::gr_fill_area_of(int n, const std::function<void(int i, float& x, float& y)>& point)
{
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (!keep(points * 2 * sizeof(float))) {
        target_.gr_fill_area_of(n, point);
        return;
    }
    // (the points are taken once, kept, and handed on from what was kept)
    const std::size_t at = points_.size();
    points_.resize(at + 2 * points);
    for (std::size_t i = 0; i < points; ++i) point(static_cast<int>(i), points_[at + i], points_[at + points + i]);
    add(op::fill_area_of, n, 0, 0, 0, 0, 0, at, points);
    const float* xs = points_.data() + at;
    const float* ys = xs + points;
    target_.gr_fill_area_of(n, [xs, ys](int i, float& x, float& y) {
        x = xs[i];
        y = ys[i];
    });
}

void drawing_record::gr_rectangle(double x1, double y1, double x2, double y2)
{
    if (keep(0)) add(op::rectangle, 0, 0, x1, y1, x2, y2);
    target_.gr_rectangle(x1, y1, x2, y2);
}

void drawing_record::gr_bars(const bar_sequence& bars, int colour, bool outline, double outline_width)
{
    if (!keep(bars.size() * sizeof(bar_rectangle))) {
        target_.gr_bars(bars, colour, outline, outline_width);
        return;
    }
    // (each bar is made once, kept, and handed on from what was kept)
    const std::size_t at = bars_.size();
    for (const bar_rectangle& bar : bars) bars_.push_back(bar);
    add(op::bars, colour, outline ? 1 : 0, outline_width, 0, 0, 0, at, bars.size());
    const bar_rectangle* kept = bars_.data() + at;
    target_.gr_bars(bar_sequence(bars.size(), [kept](std::size_t i) { return kept[i]; }), colour, outline, outline_width);
}

void drawing_record::gr_circle(double x, double y, double radius)
{
    if (keep(0)) add(op::circle, 0, 0, x, y, radius);
    target_.gr_circle(x, y, radius);
}

void drawing_record::gr_marker(double x, double y, int number, double size)
{
    if (keep(0)) add(op::marker, number, 0, x, y, size);
    target_.gr_marker(x, y, number, size);
}

void drawing_record::gr_markers(int n, const float* xs, const float* ys, int number, double size, double world_size)
{
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (keep(points * 2 * sizeof(float)))
        add(op::markers, n, number, size, world_size, 0, 0, add_points(n, xs, ys), points);
    target_.gr_markers(n, xs, ys, number, size, world_size);
}

void drawing_record::gr_text(const std::string& text)
{
    if (keep(text.size() + sizeof(std::string))) {
        add(op::text, 0, 0, 0, 0, 0, 0, texts_.size());
        texts_.push_back(text);
    }
    target_.gr_text(text);
}

double drawing_record::gr_text_width(const std::string& text)
{
    if (keep(text.size() + sizeof(std::string))) {
        add(op::text_width, 0, 0, 0, 0, 0, 0, texts_.size());
        texts_.push_back(text);
    }
    return target_.gr_text_width(text);
}

void drawing_record::gr_draw_picture(const picture_placement& picture)
{
    if (keep(sizeof(picture_placement) + picture.file.size())) {
        add(op::picture, 0, 0, 0, 0, 0, 0, placements_.size());
        placements_.push_back(picture);
    }
    target_.gr_draw_picture(picture);
}

void drawing_record::gr_set_colour(int index)
{
    if (keep(0)) add(op::colour, index);
    target_.gr_set_colour(index);
}

void drawing_record::gr_define_colour(int index, double red, double green, double blue)
{
    if (keep(0)) add(op::define_colour, index, 0, red, green, blue);
    target_.gr_define_colour(index, red, green, blue);
}

void drawing_record::gr_set_colour_table(const colour_table& table)
{
    if (keep(sizeof(colour_table))) {
        add(op::colour_table, 0, 0, 0, 0, 0, 0, tables_.size());
        tables_.push_back(table);
    }
    target_.gr_set_colour_table(table);
}

void drawing_record::gr_set_fill_pattern(int pattern)
{
    if (keep(0)) add(op::fill_pattern, pattern);
    target_.gr_set_fill_pattern(pattern);
}

void drawing_record::gr_define_fill_picture(int index, const rgb_picture& picture)
{
    if (keep(sizeof(rgb_picture) + picture.pixels.size())) {
        add(op::fill_picture, index, 0, 0, 0, 0, 0, pictures_.size());
        pictures_.push_back(picture);
    }
    target_.gr_define_fill_picture(index, picture);
}

void drawing_record::gr_set_line_type(int type)
{
    if (keep(0)) add(op::line_type, type);
    target_.gr_set_line_type(type);
}

void drawing_record::gr_set_line_width(double width)
{
    if (keep(0)) add(op::line_width, 0, 0, width);
    target_.gr_set_line_width(width);
}

void drawing_record::gr_set_fill_style(int style)
{
    if (keep(0)) add(op::fill_style, style);
    target_.gr_set_fill_style(style);
}

void drawing_record::gr_set_marker_world_size(double size)
{
    if (keep(0)) add(op::marker_world_size, 0, 0, size);
    target_.gr_set_marker_world_size(size);
}

void drawing_record::gr_set_marker_scale(double factor)
{
    if (keep(0)) add(op::marker_scale, 0, 0, factor);
    target_.gr_set_marker_scale(factor);
}

void drawing_record::gr_set_text_angle(double angle)
{
    if (keep(0)) add(op::text_angle, 0, 0, angle);
    target_.gr_set_text_angle(angle);
}

void drawing_record::gr_set_char_height(double height)
{
    if (keep(0)) add(op::char_height, 0, 0, height);
    target_.gr_set_char_height(height);
}

void drawing_record::gr_set_font(const text_font& font)
{
    if (keep(sizeof(text_font))) {
        add(op::font, 0, 0, 0, 0, 0, 0, fonts_.size());
        fonts_.push_back(font);
    }
    target_.gr_set_font(font);
}

void drawing_record::gr_set_escape_char(char c)
{
    if (keep(0)) add(op::escape_char, static_cast<unsigned char>(c));
    target_.gr_set_escape_char(c);
}

std::vector<std::uint8_t> drawing_record::load_bitmap_file(const std::string& name, int& width, int& height)
{
    if (keep(name.size() + sizeof(std::string))) {
        add(op::load_bitmap, 0, 0, 0, 0, 0, 0, texts_.size());
        texts_.push_back(name);
    }
    return target_.load_bitmap_file(name, width, height);
}

void drawing_record::gr_define_marker_shape(int index, const marker_shape_set& shapes)
{
    std::size_t size = sizeof(marker_shape_set);
    for (const marker_polygon& p : shapes) size += sizeof(marker_polygon) + (p.xs.size() + p.ys.size()) * sizeof(float);
    if (keep(size)) {
        add(op::marker_shape, index, 0, 0, 0, 0, 0, shapes_.size());
        shapes_.push_back(shapes);
    }
    target_.gr_define_marker_shape(index, shapes);
}

void drawing_record::gr_define_marker_picture(int index, const marker_picture& picture)
{
    if (keep(sizeof(rgb_picture) + picture.pixels.size())) {
        add(op::marker_picture, index, 0, 0, 0, 0, 0, pictures_.size());
        pictures_.push_back(picture);
    }
    target_.gr_define_marker_picture(index, picture);
}

void drawing_record::replay(graphics_layer& layer, const context_writer& write_context) const
{
    for (const call& k : calls_) {
        // (a call's `at` and `count` place its points only where it has points: a call of bars
        // places its bars with them, and the points may be none)
        const bool has_points = k.kind == op::polyline || k.kind == op::fill_area || k.kind == op::fill_area_of ||
                                k.kind == op::markers;
        static const float no_points[1] = {0};
        const float* xs = has_points && k.count > 0 ? points_.data() + k.at : no_points;
        const float* ys = has_points && k.count > 0 ? xs + k.count : no_points;
        switch (k.kind) {
        case op::open: layer.gr_open_workstation(); break;
        case op::close: layer.gr_close_workstation(); break;
        case op::abandon: layer.gr_abandon_workstation(); break;
        case op::viewport: layer.gr_set_viewport(k.v[0], k.v[1], k.v[2], k.v[3]); break;
        case op::window: layer.gr_set_window(k.v[0], k.v[1], k.v[2], k.v[3]); break;
        case op::clipping_off: layer.gr_clipping_off(); break;
        case op::move_to: layer.gr_move_to(k.v[0], k.v[1]); break;
        case op::line_to: layer.gr_line_to(k.v[0], k.v[1]); break;
        case op::polyline: layer.gr_polyline(k.i, xs, ys); break;
        case op::fill_area: layer.gr_fill_area(k.i, xs, ys); break;
        case op::fill_area_of:
            layer.gr_fill_area_of(k.i, [xs, ys](int i, float& x, float& y) {
                x = xs[i];
                y = ys[i];
            });
            break;
        case op::rectangle: layer.gr_rectangle(k.v[0], k.v[1], k.v[2], k.v[3]); break;
        case op::bars: {
            const bar_rectangle* kept = bars_.data() + k.at;
            layer.gr_bars(bar_sequence(k.count, [kept](std::size_t i) { return kept[i]; }), k.i, k.j != 0, k.v[0]);
            break;
        }
        case op::circle: layer.gr_circle(k.v[0], k.v[1], k.v[2]); break;
        case op::marker: layer.gr_marker(k.v[0], k.v[1], k.i, k.v[2]); break;
        case op::markers: layer.gr_markers(k.i, xs, ys, k.j, k.v[0], k.v[1]); break;
        case op::text: layer.gr_text(texts_[k.at]); break;
        case op::text_width: layer.gr_text_width(texts_[k.at]); break;
        case op::picture: layer.gr_draw_picture(placements_[k.at]); break;
        case op::colour: layer.gr_set_colour(k.i); break;
        case op::define_colour: layer.gr_define_colour(k.i, k.v[0], k.v[1], k.v[2]); break;
        case op::colour_table: layer.gr_set_colour_table(tables_[k.at]); break;
        case op::fill_pattern: layer.gr_set_fill_pattern(k.i); break;
        case op::fill_picture: layer.gr_define_fill_picture(k.i, pictures_[k.at]); break;
        case op::line_type: layer.gr_set_line_type(k.i); break;
        case op::line_width: layer.gr_set_line_width(k.v[0]); break;
        case op::fill_style: layer.gr_set_fill_style(k.i); break;
        case op::marker_world_size: layer.gr_set_marker_world_size(k.v[0]); break;
        case op::marker_scale: layer.gr_set_marker_scale(k.v[0]); break;
        case op::text_angle: layer.gr_set_text_angle(k.v[0]); break;
        case op::char_height: layer.gr_set_char_height(k.v[0]); break;
        case op::font: layer.gr_set_font(fonts_[k.at]); break;
        case op::escape_char: layer.gr_set_escape_char(static_cast<char>(k.i)); break;
        case op::load_bitmap: {
            int width = 0, height = 0;
            layer.load_bitmap_file(texts_[k.at], width, height);
            break;
        }
        case op::marker_shape: layer.gr_define_marker_shape(k.i, shapes_[k.at]); break;
        case op::marker_picture: layer.gr_define_marker_picture(k.i, pictures_[k.at]); break;
        case op::context:
            if (write_context) write_context(contexts_[k.at]);
            break;
        }
    }
}

} // namespace plotwell
