// Marker symbols and circles.
#include "plotwell/app/graphics/markers.h"
#include "plotwell/app/graphics/postscript_back_end.h"

#include "plotwell/core/plot_settings.h"
#include "platform/rtl/PlainPaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace plotwell {

namespace {

// The device pixels at which markers of a batch were drawn: a bit per pixel of the page where the
// batch has markers enough to be worth it, else a set of the pixels (the page's bits, cleared
// whole, are up to a megabyte for a handful of markers); a set for pixels beyond the page.
// QUELM_PLAIN_PATHS=1: the page's bits for every batch.
class markers_pixel_set {
public:
    markers_pixel_set(double width, double height, int markers)
        : width_(static_cast<long long>(std::clamp(width, 0.0, 20000.0))),
          height_(static_cast<long long>(std::clamp(height, 0.0, 20000.0)))
    {
        const auto words = static_cast<std::size_t>((width_ * height_ + 63) / 64);
        // (a pixel in the set takes some 32 bytes)
        constexpr std::size_t kSetBytes = 32;
        if (PlainPaths() || words * sizeof(std::uint64_t) <= static_cast<std::size_t>(std::max(markers, 0)) * kSetBytes)
            bits_.resize(words);
    }
    // Adds the pixel; false when it was there already.
    bool insert(long long x, long long y)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            const auto i = static_cast<std::size_t>(y * width_ + x);
            if (bits_.empty()) return page_.insert(i).second;
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            if (bits_[i / 64] & bit) return false;
            bits_[i / 64] |= bit;
            return true;
        }
        return beyond_.insert(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(y)).second;
    }

private:
    long long width_, height_;
    std::vector<std::uint64_t> bits_;
    std::unordered_set<std::size_t> page_;
    std::unordered_set<std::uint64_t> beyond_;
};

// Filled circles of one colour stamped on a picture: the pixels one circle paints (its fill and its
// outline, found by drawing it once on a picture of its own) are marked at every place, and the
// marked pixels are painted at the end as runs along the rows, in the circles' colour. The circle
// is drawn from whole device points, so one at another pixel paints the same pixels moved there.
// The points of circles at different pixels may differ by a rounding (a few shapes in all): each
// shape is drawn once; a circle of yet another shape when many are known (the far ones, held at
// the coordinates' limits) is drawn as it is.
class circle_stamp {
public:
    // (over the picture's rows top to top + height: a picture drawn a band at a time is stamped a
    // band at a time)
    circle_stamp(int width, int height, int top)
        : width_(std::max(width, 0)), height_(std::max(height, 0)), top_(top),
          words_((static_cast<std::size_t>(width_) + 63) / 64),
          bits_(words_ * static_cast<std::size_t>(height_))
    {
    }
    // Marks the circle with these device points centred on (px, py); false when its shape is not
    // one of the shapes stamped (and no more are taken).
    bool mark(const std::vector<POINT>& points, long long px, long long py)
    {
        if (points.size() < 3) return false;
        moved_.clear();
        for (const POINT& p : points) {
            const long long dx = p.x - px, dy = p.y - py;
            if (dx < -4096 || dx > 4096 || dy < -4096 || dy > 4096) return false;
            moved_.push_back(POINT{static_cast<LONG>(dx), static_cast<LONG>(dy)});
        }
        const shape* found = nullptr;
        for (const shape& k : shapes_)
            if (k.points.size() == moved_.size() &&
                std::equal(moved_.begin(), moved_.end(), k.points.begin(),
                           [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; })) {
                found = &k;
                break;
            }
        if (!found) {
            if (shapes_.size() >= 16) return false;
            shapes_.push_back(shape{moved_, spans_of(moved_)});
            found = &shapes_.back();
        }
        if (found->spans.empty()) return false;
        for (const span& s : found->spans) {
            const long long y = py + s.dy - top_;
            if (y < 0 || y >= height_) continue;
            const long long x1 = std::max<long long>(px + s.x1, 0), x2 = std::min<long long>(px + s.x2, width_ - 1);
            if (x1 > x2) continue;
            std::uint64_t* row = &bits_[static_cast<std::size_t>(y) * words_];
            for (long long x = x1; x <= x2;) {
                const std::size_t word = static_cast<std::size_t>(x / 64);
                const int from = static_cast<int>(x % 64);
                const int to = static_cast<int>(std::min<long long>(x2 - static_cast<long long>(word) * 64, 63));
                const std::uint64_t high = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
                row[word] |= high & ~((std::uint64_t{1} << from) - 1);
                x = static_cast<long long>(word + 1) * 64;
            }
            marked_ = true;
        }
        return true;
    }
    // Paints the marked pixels on the context with the brush, a fill for each run along a row.
    void paint(HDC dc, HBRUSH brush) const
    {
        if (!marked_) return;
        for (int y = 0; y < height_; ++y) {
            const std::uint64_t* row = &bits_[static_cast<std::size_t>(y) * words_];
            int start = -1;
            for (int x = 0; x <= width_; ++x) {
                const bool on = x < width_ && ((row[static_cast<std::size_t>(x) / 64] >> (x % 64)) & 1);
                if (on && start < 0) start = x;
                if (!on && start >= 0) {
                    const RECT r{start, y + top_, x, y + top_ + 1};
                    FillRect(dc, &r, brush);
                    start = -1;
                }
                if (!on && x + 64 <= width_ && x % 64 == 0 && row[static_cast<std::size_t>(x) / 64] == 0) x += 63;
            }
        }
    }

private:
    struct span {
        long long dy, x1, x2;
    };
    struct shape {
        std::vector<POINT> points;
        std::vector<span> spans;
    };
    // The pixels the polygon of these points (around 0, 0) paints, as runs along its rows.
    static std::vector<span> spans_of(const std::vector<POINT>& points)
    {
        std::vector<span> spans;
        LONG left = points[0].x, right = left, top = points[0].y, bottom = top;
        for (const POINT& p : points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        const int margin = 2;
        DeviceContext picture(static_cast<int>(right - left) + 2 * margin + 1, static_cast<int>(bottom - top) + 2 * margin + 1);
        picture.Image()->fill(Qt::white);
        std::vector<POINT> moved;
        for (const POINT& p : points) moved.push_back(POINT{p.x - left + margin, p.y - top + margin});
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
        HGDIOBJ old_pen = SelectObject(&picture, pen), old_brush = SelectObject(&picture, brush);
        SetPolyFillMode(&picture, ALTERNATE);
        Polygon(&picture, moved.data(), static_cast<int>(moved.size()));
        SelectObject(&picture, old_pen);
        SelectObject(&picture, old_brush);
        DeleteObject(pen);
        DeleteObject(brush);
        const QImage& image = *picture.Image();
        for (int y = 0; y < image.height(); ++y) {
            int start = -1;
            for (int x = 0; x <= image.width(); ++x) {
                const bool on = x < image.width() && (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
                if (on && start < 0) start = x;
                if (!on && start >= 0) {
                    spans.push_back(span{y + top - margin, start + left - margin, x - 1 + left - margin});
                    start = -1;
                }
            }
        }
        return spans;
    }
    int width_, height_, top_;
    std::size_t words_;
    std::vector<std::uint64_t> bits_;
    std::vector<shape> shapes_; // the shapes met so far (at most 16)
    std::vector<POINT> moved_;
    bool marked_ = false;
};

// The rows a shape marker (20-29) paints about the pixel it is placed at: from top to bottom rows
// from that pixel's row, and `margin` rows more each way (known: false where they are not known).
struct shape_rows {
    bool known = false;
    long long top = 0, bottom = 0, margin = 0;

    // Whether the marker at the pixel row py lies wholly above or below the band of `rows` rows
    // from `band_top` (a marker placed far out, near the coordinates' limits, is drawn as it is).
    bool beyond_band(long long py, int band_top, int rows) const;
};
// (the farthest rows from its pixel, and from row 0, at which a shape marker's rows are known: the
// device points of the shape and of the marker lie well within the coordinates' limits, 32700)
constexpr long long kShapeFar = 16000;

bool shape_rows::beyond_band(long long py, int band_top, int rows) const
{
    return known && py >= -kShapeFar && py <= kShapeFar &&
           (py + bottom + margin < band_top || py + top - margin >= static_cast<long long>(band_top) + rows);
}

// A device coordinate as the whole pixel it falls in (far values are held at a far pixel).
long long markers_pixel_of(double v)
{
    if (!(v == v)) return 0;
    return static_cast<long long>(std::floor(std::clamp(v, -1e9, 1e9)));
}

} // namespace

void plot_graphics::gr_circle(double x, double y, double r)
{
    const double rr = 0.475 * r;
    if (ps_output()) {
        if (!ps_file_) return;
        const double radius = rr / window_height_ * viewport_height_pct_ * 100;
        const double cx = device_x(x), cy = device_y(y);
        const auto within = [](double v) { return std::fabs(v) <= ps_coordinate_limit; };
        if (within(radius) && within(cx) && within(cy)) {
            ps_write("NwPth\n%.0f %.0f %.0f 0 360 arc\n", cx, cy, radius);
            ps_write(fill_style_ == 2 ? "fill\n" : "stroke\n");
            return;
        }
        // a circle reaching past what a page holds is the polygon the screen draws of it, its
        // points held at the far edge as there
    }
    circle_offsets(rr);
    float xs[17], ys[17];
    for (int i = 0; i < 17; ++i) {
        xs[i] = static_cast<float>(x + circle_dx_[i]);
        ys[i] = static_cast<float>(y + circle_dy_[i]);
    }
    if (fill_style_ == 2) gr_fill_area(17, xs, ys);
    else gr_polyline(17, xs, ys);
}

void plot_graphics::circle_offsets(double rr)
{
    if (rr == circle_r_ && viewport_height_pct_ == circle_vh_ && viewport_width_pct_ == circle_vw_) return;
    circle_r_ = rr;
    circle_vh_ = viewport_height_pct_;
    circle_vw_ = viewport_width_pct_;
    const double pi = 3.14159265358979;
    for (int i = 0; i < 17; ++i) {
        const double angle = i * 22.5 * pi / 180;
        circle_dx_[i] = static_cast<float>(-std::cos(angle) * rr * viewport_height_pct_ / viewport_width_pct_);
        circle_dy_[i] = static_cast<float>(std::sin(angle) * rr);
    }
}

std::vector<POINT> plot_graphics::circle_marker_points(long long px, long long py, double radius)
{
    // as marker_at_pixel places the circle and gr_circle and gdi_polygon compute its points
    const double saved_x1 = vp_x1_, saved_y1 = vp_y1_;
    vp_x1_ = static_cast<double>(px);
    vp_y1_ = page_height_pct_ * 100 - static_cast<double>(py);
    circle_offsets(0.475 * radius);
    float xs[17], ys[17];
    for (int i = 0; i < 17; ++i) {
        xs[i] = static_cast<float>(0.0 + circle_dx_[i]);
        ys[i] = static_cast<float>(0.0 + circle_dy_[i]);
    }
    std::vector<POINT> kept = gdi_device_points(17, xs, ys);
    keep_column_ends(kept);
    vp_x1_ = saved_x1;
    vp_y1_ = saved_y1;
    return kept;
}

void plot_graphics::marker_world_extent(double size, double& w, double& h) const
{
    if (marker_world_size_ > 0) {
        const double range = settings ? settings->x_axis.max - settings->x_axis.min : 1;
        w = marker_world_size_ / (range != 0 ? range : 1) * window_width_;
        h = w * viewport_width_pct_ / viewport_height_pct_;
    } else {
        h = window_height_ * marker_scale_ / 50 * size;
        w = h * viewport_height_pct_ / viewport_width_pct_;
    }
}

bool plot_graphics::marker_in_one_colour(int number) const
{
    switch (number) {
    case 1: case 2: case 4: case 7: case 8: case 9: case 11: case 12: case 17: case 18: case 19:
        return !colour_picture[static_cast<std::size_t>(current_colour_)].in_use;
    case 13: case 14: case 15: case 16:
        // the arrow's head is in the text colour on hard copies without colour
        return !colour_picture[static_cast<std::size_t>(current_colour_)].in_use &&
               ((!ps_output() && !printing && !exporting) || colour_hardcopy() || current_colour_ == 1);
    default:
        return false; // open shapes, user shapes and pictures paint over what lies below in two colours
    }
}

// (the rows of shape `number`'s points, placed as marker_at_pixel places them, at pixel 0 of the
// band's first row)
bool plot_graphics::shape_marker_rows(int number, double w, double h, long long& top, long long& bottom, long long& margin)
{
    const double saved_x1 = vp_x1_, saved_y1 = vp_y1_;
    vp_x1_ = 0;
    vp_y1_ = page_height_pct_ * 100 - band_top;
    bool any = false, far = false;
    top = bottom = 0;
    for (const marker_polygon& p : marker_shapes_[static_cast<std::size_t>(number - 20)]) {
        const std::size_t n = std::min(p.xs.size(), p.ys.size());
        for (std::size_t k = 0; k < n; ++k) {
            const float fx = static_cast<float>(0 + p.xs[k] * w), fy = static_cast<float>(0 + p.ys[k] * h);
            // (a point of no number is placed at the page's row 0, wherever the marker is)
            if (!std::isfinite(fy)) far = true;
            const long long y = gdi_device_point(fx, fy).y - static_cast<long long>(band_top);
            top = any ? std::min(top, y) : y;
            bottom = any ? std::max(bottom, y) : y;
            any = true;
        }
    }
    vp_x1_ = saved_x1;
    vp_y1_ = saved_y1;
    if (far || top < -kShapeFar || bottom > kShapeFar || static_cast<long long>(band_top) + top <= -32700 ||
        static_cast<long long>(band_top) + bottom >= 32700)
        return false;
    // (a wide pen's joins reach past the points: a mitred one up to five widths; and a row more
    // for the rounding of the points at another pixel)
    const double pen = line_width_ >= 1 ? std::ceil(std::min(line_width_, 1e6)) : 1;
    margin = 5 * static_cast<long long>(pen) + 4;
    return true;
}

void plot_graphics::gr_marker(double x, double y, int number, double size)
{
    const int saved_type = line_type_, saved_fill = fill_style_, saved_colour = current_colour_;
    const double saved_width = line_width_;
    double w, h;
    marker_world_extent(size, w, h);
    gr_set_line_width(1.0);
    gr_set_line_type(1);
    const long long px = markers_pixel_of(device_x(x)), py = markers_pixel_of(device_y(y));
    // (a shape marker wholly above or below the band of a picture drawn a band at a time is passed
    // over, as one of a list is: gr_markers; a picture marker is passed over where it is drawn)
    shape_rows shape;
    if (number >= 20 && number <= 29 && !ps_output() && band_rows > 0)
        shape.known = shape_marker_rows(number, w, h, shape.top, shape.bottom, shape.margin);
    if (!shape.beyond_band(py, band_top, band_rows))
        marker_at_pixel(static_cast<double>(px), static_cast<double>(py), number, size, w, h, current_colour_);
    gr_set_fill_style(saved_fill);
    gr_set_colour(saved_colour);
    gr_set_line_width(saved_width);
    gr_set_line_type(saved_type);
    marker_world_size_ = 0;
}

// Every marker is drawn centred on the device pixel its point falls in, so that markers on one pixel
// paint the same pixels: of those only the first is drawn when the marker paints in one colour (a
// second paints nothing new, whatever was drawn between), else only the first of those that follow
// each other. On PostScript the marker is written once as a procedure that each marker calls with
// its place.
void plot_graphics::gr_markers(int n, const float* xs, const float* ys, int number, double size, double world_size)
{
    if (n <= 0) return;
    const int saved_type = line_type_, saved_fill = fill_style_, saved_colour = current_colour_;
    const double saved_width = line_width_;
    if (world_size != 0) gr_set_marker_world_size(world_size);
    double w, h;
    marker_world_extent(size, w, h);
    gr_set_line_width(1.0);
    gr_set_line_type(1);
    const int colour = current_colour_;
    const bool any_order = marker_in_one_colour(number);
    markers_pixel_set drawn(page_width_pct_ * 100, page_height_pct_ * 100, n);
    long long last_x = 0, last_y = 0;
    bool first = true;
    // PostScript: the marker as a procedure of its place
    const bool procedure = ps_output() && ps_file_ && n > 1;
    bool defined = false;
    // pictures: filled circles in one colour with a solid fill are stamped
    std::unique_ptr<circle_stamp> stamp;
    if (any_order && (number == 7 || number == 12) && !ps_output() && !palette_device && forced_pattern_ == 0 &&
        fill_pattern_[static_cast<std::size_t>(colour)] == 0 && n > 1 && targets_are_pictures()) {
        const QImage* image = targets().front()->Image();
        bool same = true;
        for (HDC dc : targets()) same = same && dc->Image()->size() == image->size();
        if (same) stamp = std::make_unique<circle_stamp>(image->width(), image->height(), band_top);
    }
    const double circle_radius = number == 7 ? h : h / 5;
    // A picture drawn a band of rows at a time: past the first band (whose drawing also finds the
    // reach of the whole drawing), a circle wholly above or below the band paints none of it, and
    // its points are not worked out: the circles are worked out about once for all the bands, not
    // once a band. (Its reach is that of a circle of the same radius, and a pixel or two more for
    // the rounding that makes shapes differ.)
    long long reach = -1;
    if (stamp && band_top > 0 && band_rows > 0) {
        reach = 0;
        for (const POINT& p : circle_marker_points(0, band_top, circle_radius))
            reach = std::max(reach, std::llabs(static_cast<long long>(p.y) - band_top));
        reach += 3;
    }
    // Shape markers (20-29): a marker whose rows lie wholly above or below the band is passed over
    // (after the markers it follows on its pixel are counted, so that those drawn are the ones drawn
    // whole), in the first band too: a marker drawn on a picture does not widen the reach of the
    // drawing (drawn_extent), which only the texts, lines and rectangles do. Its rows are those of
    // the shape's device points placed at a pixel of the band's first row, moved with the marker's
    // pixel: a pen's width and a few more for its joins and the rounding of the points at another
    // pixel beyond them. A shape whose points reach near the coordinates' limits, where they are
    // held, or a marker placed there, is drawn as it is.
    shape_rows shape;
    if (number >= 20 && number <= 29 && !ps_output() && band_rows > 0)
        shape.known = shape_marker_rows(number, w, h, shape.top, shape.bottom, shape.margin);
    for (int k = 0; k < n; ++k) {
        const long long px = markers_pixel_of(device_x(xs[k])), py = markers_pixel_of(device_y(ys[k]));
        if (reach >= 0 && (py + reach < band_top || py - reach >= static_cast<long long>(band_top) + band_rows)) continue;
        if (any_order ? !drawn.insert(px, py) : (!first && px == last_x && py == last_y)) continue;
        first = false;
        last_x = px;
        last_y = py;
        if (shape.beyond_band(py, band_top, band_rows)) continue;
        if (!procedure) {
            if (!stamp || !stamp->mark(circle_marker_points(px, py, circle_radius), px, py))
                marker_at_pixel(static_cast<double>(px), static_cast<double>(py), number, size, w, h, colour);
            continue;
        }
        if (!defined) {
            defined = true;
            char* text = nullptr;
            std::size_t length = 0;
            std::FILE* page = ps_file_;
            ps_file_ = open_memstream(&text, &length);
            if (ps_file_) {
                const drawn_extent_box extent = drawn_extent;
                marker_at_pixel(0, 0, number, size, w, h, colour);
                drawn_extent = extent;
                std::fclose(ps_file_);
            }
            ps_file_ = page;
            const std::string open = "/PwMk {gsave translate\n", close = "grestore} def\n";
            ps_put(open.data(), open.size());
            if (text) ps_put(text, length);
            ps_put(close.data(), close.size());
            std::free(text);
        }
        char text[64];
        char* out = ps_rounded(text, ps_coordinate(static_cast<double>(px)));
        *out++ = ' ';
        out = ps_rounded(out, ps_coordinate(static_cast<double>(py)));
        std::memcpy(out, " PwMk\n", 6);
        ps_put(text, static_cast<std::size_t>(out + 6 - text));
        drawn_extent.widen(static_cast<double>(px), static_cast<double>(py));
    }
    if (stamp) {
        // the state the circles are drawn in: fill style 2 in their colour, line width 1
        gr_set_fill_style(2);
        gr_set_colour(colour);
        for (HDC dc : targets()) stamp->paint(dc, brushes_[static_cast<std::size_t>(colour)]);
    }
    if (defined) {
        // the procedure's state changes end with its grestore: the next settings are written again
        ps_force_colour_ = true;
        last_line_width_ = -1;
        last_line_type_ = -1;
    }
    gr_set_fill_style(saved_fill);
    gr_set_colour(saved_colour);
    gr_set_line_width(saved_width);
    gr_set_line_type(saved_type);
    marker_world_size_ = 0;
}

void plot_graphics::marker_at_pixel(double px, double py, int number, double size, double w, double h, int colour)
{
    // world (0, 0) moves to the pixel's corner for the marker's drawing
    const double saved_x1 = vp_x1_, saved_y1 = vp_y1_;
    vp_x1_ = px;
    vp_y1_ = ps_output() ? py : page_height_pct_ * 100 - py;
    const double x = 0, y = 0;
    const int background = settings ? settings->graph_background : 0;
    const bool mono_hardcopy = (ps_output() || printing || exporting) && !colour_hardcopy();
    auto poly = [&](std::initializer_list<std::pair<double, double>> pts, bool fill, bool close) {
        std::vector<float> xs, ys;
        for (auto& p : pts) {
            xs.push_back(static_cast<float>(p.first));
            ys.push_back(static_cast<float>(p.second));
        }
        if (close) {
            xs.push_back(xs.front());
            ys.push_back(ys.front());
        }
        if (fill) gr_fill_area(static_cast<int>(xs.size()), xs.data(), ys.data());
        else gr_polyline(static_cast<int>(xs.size()), xs.data(), ys.data());
    };
    // An open shape hides what lies below: filled with the graph background, outlined in the colour.
    auto open_shape = [&](std::initializer_list<std::pair<double, double>> pts) {
        gr_set_colour(background);
        gr_set_fill_style(2);
        poly(pts, true, false);
        gr_set_colour(colour);
        poly(pts, false, true);
    };
    auto filled_shape = [&](std::initializer_list<std::pair<double, double>> pts) {
        gr_set_fill_style(2);
        poly(pts, true, false);
    };
    auto plus = [&] {
        draw_segment(x - w / 2, y, w, 0);
        draw_segment(x, y - h / 2, 0, h);
    };
    auto cross = [&] {
        draw_segment(x - w / 2.8, y + h / 2.8, 2 * w / 2.8, -2 * h / 2.8);
        draw_segment(x - w / 2.8, y - h / 2.8, 2 * w / 2.8, 2 * h / 2.8);
    };
    const double s5 = 2.23607, s25 = 4.472136;
    auto triangle = {std::pair{x - w / s5, y + h / s25}, std::pair{x + w / s5, y + h / s25}, std::pair{x, y - h / 2}};
    auto square = {std::pair{x - w / 2.4, y - h / 2.4}, std::pair{x - w / 2.4, y + h / 2.4}, std::pair{x + w / 2.4, y + h / 2.4},
                   std::pair{x + w / 2.4, y - h / 2.4}};
    auto diamond = {std::pair{x - w / 2.4, y}, std::pair{x, y - h / 2.4}, std::pair{x + w / 2.4, y}, std::pair{x, y + h / 2.4}};
    auto star4 = {std::pair{x - w / 2, y}, std::pair{x - w / 6, y + h / 6}, std::pair{x, y + h / 2}, std::pair{x + w / 6, y + h / 6},
                  std::pair{x + w / 2, y}, std::pair{x + w / 6, y - h / 6}, std::pair{x, y - h / 2}, std::pair{x - w / 6, y - h / 6},
                  std::pair{x - w / 2, y}};
    auto star_diag = {std::pair{x - w / 2.8, y + h / 2.8}, std::pair{x, y + h / 4.3}, std::pair{x + w / 2.8, y + h / 2.8},
                      std::pair{x + w / 4.3, y}, std::pair{x + w / 2.8, y - h / 2.8}, std::pair{x, y - h / 4.3},
                      std::pair{x - w / 2.8, y - h / 2.8}, std::pair{x - w / 4.3, y}, std::pair{x - w / 2.8, y + h / 2.8}};
    auto arrow = [&](double sx, double sy, double ex, double ey, std::initializer_list<std::pair<double, double>> head) {
        draw_segment(sx, sy, ex - sx, ey - sy);
        gr_set_colour(mono_hardcopy ? 1 : colour);
        filled_shape(head);
        gr_set_colour(colour);
    };
    switch (number) {
    case 1: plus(); break;
    case 2: plus(); cross(); break;
    case 3:
        gr_set_colour(background);
        gr_set_fill_style(2);
        gr_circle(x, y, h);
        gr_set_colour(colour);
        gr_set_fill_style(1);
        gr_circle(x, y, h);
        break;
    case 4: cross(); break;
    case 5: open_shape(square); break;
    case 6: open_shape(triangle); break;
    case 7: gr_set_fill_style(2); gr_circle(x, y, h); break;
    case 8: filled_shape(square); break;
    case 9: filled_shape(triangle); break;
    case 10: open_shape(diamond); break;
    case 11: filled_shape(diamond); break;
    case 12: gr_set_fill_style(2); gr_circle(x, y, h / 5); break;
    case 13: arrow(x, y + 0.9 * h, x, y + 0.2 * h, {{x, y}, {x - 0.15 * w, y + 0.3 * h}, {x + 0.15 * w, y + 0.3 * h}, {x, y}}); break;
    case 14: arrow(x, y - 0.9 * h, x, y - 0.2 * h, {{x, y}, {x - 0.15 * w, y - 0.3 * h}, {x + 0.15 * w, y - 0.3 * h}, {x, y}}); break;
    case 15: arrow(x - 0.9 * w, y, x - 0.2 * w, y, {{x, y}, {x - 0.3 * w, y + 0.15 * h}, {x - 0.3 * w, y - 0.15 * h}, {x, y}}); break;
    case 16: arrow(x + 0.9 * w, y, x + 0.2 * w, y, {{x, y}, {x + 0.3 * w, y + 0.15 * h}, {x + 0.3 * w, y - 0.15 * h}, {x, y}}); break;
    case 17: filled_shape(star4); break;
    case 18: filled_shape(star_diag); break;
    case 19: filled_shape(star4); filled_shape(star_diag); break;
    default:
        if (number >= 20 && number <= 29) {
            for (const marker_polygon& p : marker_shapes_[number - 20]) {
                const int n = static_cast<int>(std::min(p.xs.size(), p.ys.size()));
                if (n == 0) continue;
                std::vector<float> xs(n), ys(n);
                for (int k = 0; k < n; ++k) {
                    xs[k] = static_cast<float>(x + p.xs[k] * w);
                    ys[k] = static_cast<float>(y + p.ys[k] * h);
                }
                gr_set_colour(p.colour < 0 ? colour : p.colour);
                if (p.mode == 2) {
                    gr_polyline(n, xs.data(), ys.data());
                } else {
                    gr_set_fill_style(2);
                    gr_fill_area(n, xs.data(), ys.data());
                    if (p.mode == 1) {
                        gr_set_colour(1);
                        gr_polyline(n, xs.data(), ys.data());
                    }
                }
            }
        } else if (number >= 30 && number <= 39) {
            picture_marker(x, y, number - 30, size);
        }
        break;
    }
    vp_x1_ = saved_x1;
    vp_y1_ = saved_y1;
}

} // namespace plotwell
