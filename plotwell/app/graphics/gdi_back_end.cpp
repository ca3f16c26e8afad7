// GDI side of colours, line types, polylines, polygons and rectangles.
#include "plotwell/app/graphics/gdi_back_end.h"
#include "plotwell/app/graphics/postscript_back_end.h"

#include "plotwell/core/plot_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace plotwell {

// Lengths in percent of the page width; the gap grows with the pen width when drawn.
const plot_graphics::dash_entry plot_graphics::dash_table[11] = {
    {{0, 0, 0}, 0, 0},        {{0, 0, 0}, 0, 0},          {{1.0, 0, 0}, 0.55, 1},
    {{0.2, 0, 0}, 0.4, 1},    {{1.0, 0.2, 0}, 0.4, 2},    {{2.0, 0, 0}, 0.4, 1},
    {{0.6, 0.15, 0.15}, 0.4, 3}, {{0.5, 2.0, 0}, 0.4, 2}, {{0.5, 1.2, 0.15}, 0.4, 3},
    {{1.0, 1.0, 0.2}, 0.4, 3}, {{0.1, 0, 0}, 0.55, 1},
};

std::array<std::uint8_t, 8> plot_graphics::pattern_rows(int number)
{
    using rows = std::array<std::uint8_t, 8>;
    switch (number) {
    case 1: return rows{0xff, 0xff, 0xfb, 0xff, 0xff, 0xff, 0xbf, 0xff};
    case 2: return rows{0xfb, 0xff, 0xbf, 0xff, 0xfb, 0xff, 0xbf, 0xff};
    case 4: return rows{0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd};
    case 5: return rows{0xee, 0x55, 0xbb, 0x55, 0xee, 0x55, 0xbb, 0x55};
    case 20: return rows{0xff, 0xff, 0xff, 0x00, 0xff, 0xff, 0xff, 0x00};
    case 60: return rows{0xe7, 0x81, 0x81, 0x00, 0x00, 0x81, 0x81, 0xe7};
    case 99: return rows{0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f, 0x0f};
    default: break;
    }
    rows r{};
    r.fill(0xff);
    if (number < 1 || number > 99) return r;
    if (number < 20) {
        // dot screens: k of the 64 pixels painted, spread by an ordered-dither matrix
        static const int order[8][8] = {
            {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
            {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
            {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
        const int k = number * 3; // 3 % .. 57 % of the pixels
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (order[y][x] < k) r[y] &= static_cast<std::uint8_t>(~(0x80 >> x));
        return r;
    }
    const int kind = (number - 20) / 10, step = (number - 20) % 10;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            const int period = step < 5 ? 4 : 2, width = 1 + (step % 5 >= 3);
            switch (kind) {
            case 0: on = y % period < width; break;                    // horizontal lines
            case 1: on = x % period < width; break;                    // vertical lines
            case 2: on = (x + y) % period < width; break;              // diagonal lines
            case 3: on = (x - y + 8) % period < width; break;          // other diagonal
            case 4: on = y % period < width || x % period < width; break; // grids
            case 5: on = (x + y) % period < width || (x - y + 8) % period < width; break;
            case 6: on = (std::abs(x - 3.5) + std::abs(y - 3.5)) < 1.5 + step * 0.3; break; // diamonds
            default: on = ((x / 2 + y / 2) % 2 == 0) != (step % 2 == 1); break;              // checks
            }
            if (on) r[y] &= static_cast<std::uint8_t>(~(0x80 >> x));
        }
    return r;
}

void plot_graphics::gdi_set_colour(int index)
{
    colour_used_[index] = true;
    const auto& c = colour_table_[index];
    const COLORREF value = palette_device ? (0x01000000u | static_cast<COLORREF>(index)) : RGB(c[0] & 255, c[1] & 255, c[2] & 255);
    const COLORREF text = ((printing || exporting) && !colour_hardcopy()) ? 0 : value;
    const std::vector<HDC> dcs = targets();
    for (HDC dc : dcs) SetTextColor(dc, text);
    const int pattern = forced_pattern_ != 0 ? forced_pattern_ : fill_pattern_[index];
    if (made_[index] && (trunc16(pen_width_[index]) != trunc16(line_width_) || brush_pattern_[index] != pattern)) {
        for (HDC dc : dcs) {
            SelectObject(dc, neutral_brush);
            SelectObject(dc, neutral_pen);
        }
        retire(brushes_[index]);
        retire(pens_[index]);
        brushes_[index] = nullptr;
        pens_[index] = nullptr;
        made_[index] = false;
    }
    if (!made_[index]) {
        if (pattern != 0) {
            if (pattern_bitmap_) DeleteObject(pattern_bitmap_);
            // Clear bits paint in the colour, set bits in the white background.
            const auto rows = pattern_rows(pattern);
            std::uint32_t pixels[64];
            const COLORREF rgb = RGB(c[0] & 255, c[1] & 255, c[2] & 255);
            const std::uint32_t fore = (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    pixels[y * 8 + x] = (rows[7 - y] & (0x80 >> x)) ? 0xFFFFFFu : fore;
            pattern_bitmap_ = CreateBitmap(8, 8, 1, 32, pixels);
            brushes_[index] = CreatePatternBrush(pattern_bitmap_);
        } else {
            brushes_[index] = CreateSolidBrush(value);
        }
        pens_[index] = CreatePen(PS_SOLID, trunc16(line_width_), value);
        made_[index] = true;
        pen_width_[index] = trunc16(line_width_);
        brush_pattern_[index] = pattern;
    }
    for (HDC dc : dcs) {
        SelectObject(dc, pens_[index]);
        SelectObject(dc, brushes_[index]);
    }
}

void plot_graphics::delete_drawing_objects()
{
    for (HDC dc : targets()) {
        SelectObject(dc, neutral_brush);
        SelectObject(dc, neutral_pen);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
    for (int i = 0; i < 256; ++i) {
        retire(pens_[i]);
        retire(brushes_[i]);
        pens_[i] = nullptr;
        brushes_[i] = nullptr;
        made_[i] = false;
    }
    if (pattern_bitmap_) DeleteObject(pattern_bitmap_);
    pattern_bitmap_ = nullptr;
    if (clip_region_) DeleteObject(clip_region_);
    clip_region_ = nullptr;
    retire(font_);
    font_ = nullptr;
    font_made_ = false;
    free_retired();
}

void plot_graphics::retire(HGDIOBJ object)
{
    if (object && !DeleteObject(object)) retired_.push_back(object);
}

void plot_graphics::free_retired()
{
    std::erase_if(retired_, [](HGDIOBJ object) { return DeleteObject(object) != FALSE; });
}

void plot_graphics::gdi_select_clip()
{
    if (clip_region_) DeleteObject(clip_region_);
    clip_region_ = CreateRectRgn(clip_rect_.left, clip_rect_.top, clip_rect_.right, clip_rect_.bottom);
    clip_on_ = true;
    for (HDC dc : targets()) gdi_select_clip_region(dc, clip_region_);
}

namespace {

// The part of the segment a-b inside the box (edges inside), in whole device points; false when
// none of it is.
bool cut_segment_to_box(const POINT& a, const POINT& b, const RECT& box, POINT& from, POINT& to)
{
    const double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = 0, t1 = 1;
    const auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, x0 - box.left) || !edge(dx, box.right - x0) || !edge(-dy, y0 - box.top) || !edge(dy, box.bottom - y0))
        return false;
    const auto at = [&](double t, const POINT& end) {
        if (t == 0) return a;
        if (t == 1) return end;
        // (a point on an edge rounds onto it: the box's edges are whole numbers)
        return POINT{static_cast<LONG>(std::clamp<double>(std::lround(x0 + t * dx), box.left, box.right)),
                     static_cast<LONG>(std::clamp<double>(std::lround(y0 + t * dy), box.top, box.bottom))};
    };
    from = at(t0, b);
    to = at(t1, b);
    return true;
}

// The polygon cut at the box (edges inside), one side of the box after the other; the points of
// the cut polygon are whole device points, a point equal to the one before left out.
std::vector<POINT> cut_polygon_to_box(const std::vector<POINT>& points, const RECT& box)
{
    struct side {
        bool vertical; // x = at, else y = at
        double at;
        bool keep_above; // the inside has the larger coordinates
    };
    const side sides[4] = {{true, double(box.left), true}, {true, double(box.right), false},
                           {false, double(box.top), true}, {false, double(box.bottom), false}};
    struct point {
        double x, y;
    };
    std::vector<point> in, out;
    in.reserve(points.size());
    for (const POINT& p : points) in.push_back(point{double(p.x), double(p.y)});
    for (const side& s : sides) {
        out.clear();
        const auto inside = [&](const point& p) {
            const double v = s.vertical ? p.x : p.y;
            return s.keep_above ? v >= s.at : v <= s.at;
        };
        for (std::size_t i = 0; i < in.size(); ++i) {
            const point& c = in[i];
            const point& previous = in[(i + in.size() - 1) % in.size()];
            const bool c_in = inside(c), p_in = inside(previous);
            if (c_in != p_in) {
                const double t = s.vertical ? (s.at - previous.x) / (c.x - previous.x) : (s.at - previous.y) / (c.y - previous.y);
                out.push_back(s.vertical ? point{s.at, previous.y + t * (c.y - previous.y)}
                                         : point{previous.x + t * (c.x - previous.x), s.at});
            }
            if (c_in) out.push_back(c);
        }
        in.swap(out);
        if (in.empty()) break;
    }
    std::vector<POINT> cut;
    cut.reserve(in.size());
    for (const point& p : in) {
        const POINT q{static_cast<LONG>(std::clamp<double>(std::lround(p.x), box.left, box.right)),
                      static_cast<LONG>(std::clamp<double>(std::lround(p.y), box.top, box.bottom))};
        if (!cut.empty() && cut.back().x == q.x && cut.back().y == q.y) continue;
        cut.push_back(q);
    }
    while (cut.size() > 1 && cut.front().x == cut.back().x && cut.front().y == cut.back().y) cut.pop_back();
    return cut;
}

} // namespace

void plot_graphics::gdi_polyline_out(const std::vector<HDC>& dcs, const POINT* points, std::size_t count)
{
    if (count < 2) return;
    if (band_rows > 0 && band_top > 0) {
        long long top = points[0].y, bottom = top;
        for (std::size_t i = 1; i < count; ++i) {
            top = std::min<long long>(top, points[i].y);
            bottom = std::max<long long>(bottom, points[i].y);
        }
        // (a wide pen's joins reach past the points: a mitred one up to five widths)
        const double pen = line_width_ >= 1 ? std::ceil(std::min(line_width_, 1e6)) : 1;
        if (beyond_later_band(top, bottom, 5 * static_cast<long long>(pen) + 4)) return;
    }
    if (!cutting_at_clip()) {
        for (HDC dc : dcs) Polyline(dc, points, static_cast<int>(count));
        return;
    }
    const RECT box = clip_pixels();
    std::vector<POINT> piece;
    const auto flush = [&] {
        if (piece.size() >= 2)
            for (HDC dc : dcs) Polyline(dc, piece.data(), static_cast<int>(piece.size()));
        piece.clear();
    };
    for (std::size_t i = 1; i < count; ++i) {
        POINT from{}, to{};
        if (!cut_segment_to_box(points[i - 1], points[i], box, from, to)) {
            flush();
            continue;
        }
        if (piece.empty() || piece.back().x != from.x || piece.back().y != from.y) {
            flush();
            piece.push_back(from);
        }
        piece.push_back(to);
        // a segment that leaves the box ends its piece
        if (to.x != points[i].x || to.y != points[i].y) flush();
    }
    flush();
}

void plot_graphics::gdi_select_clip_region(HDC dc, HRGN region) const
{
    if (!region || band_top == 0) {
        SelectClipRgn(dc, region);
        return;
    }
    // (the context keeps a copy of the region selected)
    OffsetRgn(region, 0, -band_top);
    SelectClipRgn(dc, region);
    OffsetRgn(region, 0, band_top);
}

void plot_graphics::gdi_dashed_polyline(const std::vector<POINT>& points)
{
    const std::vector<HDC> dcs = targets();
    if (points.size() < 2 || dcs.empty()) return;
    if (line_type_ <= 1 || line_type_ > 10) {
        gdi_polyline_out(dcs, points.data(), points.size());
        return;
    }
    const dash_entry& d = dash_table[line_type_];
    double factor = page_width_pct_;
    double enlarge = page_width_pct_ * 0.1 < 1 ? 1 / (page_width_pct_ * 0.1) : 1;
    double dashes[3];
    for (int k = 0; k < 3; ++k) dashes[k] = d.dashes[k] * factor * enlarge;
    const double gap = (d.gap * factor + line_width_ * page_width_pct_ / 15) * enlarge;

    std::vector<POINT> list{points[0]};
    bool drawing = true;
    int dash = 0;
    double left = dashes[0];
    auto flush = [&] {
        gdi_polyline_out(dcs, list.data(), list.size());
    };
    for (std::size_t s = 1; s < points.size(); ++s) {
        const double x0 = points[s - 1].x, y0 = points[s - 1].y;
        const double dx = points[s].x - x0, dy = points[s].y - y0;
        const double length = std::sqrt(dx * dx + dy * dy);
        double at = 0;
        while (length - at > left) {
            at += left;
            const double f = length > 0 ? at / length : 0;
            const POINT p{static_cast<LONG>(x0 + trunc16(dx * f)), static_cast<LONG>(y0 + trunc16(dy * f))};
            if (drawing) {
                list.push_back(p);
                flush();
                list.clear();
                dash = (dash + 1) % d.count;
                drawing = false;
                left = gap;
            } else {
                list.assign(1, p);
                drawing = true;
                left = dashes[dash];
            }
        }
        left -= length - at;
        if (drawing) {
            list.push_back(points[s]);
            // a long dash over many vertices is drawn in pieces
            if (list.size() >= 500) {
                flush();
                list.assign(1, points[s]);
            }
        }
    }
    if (drawing) flush();
}

// A filled polygon's points that run up and down one pixel column add no area, and the outline
// they draw there is the column from their lowest to their highest point: of each such run the
// first, the lowest, the highest and the last point are kept (a dense series has thousands of
// points a column). The points come one at a time, so that a polygon need not be held whole.
class column_ends {
public:
    explicit column_ends(std::vector<POINT>& out) : out_(out) {}
    void push(POINT p)
    {
        if (count_ > 0 && p.x == first_.x) {
            if (count_ < 4) some_[count_] = p;
            if (p.y < low_.y) low_ = p, low_at_ = count_;
            if (p.y > high_.y) high_ = p, high_at_ = count_;
            last_ = p;
            ++count_;
            return;
        }
        finish();
        first_ = low_ = high_ = last_ = some_[0] = p;
        low_at_ = high_at_ = 0;
        count_ = 1;
    }
    // Ends the last run.
    void finish()
    {
        if (count_ <= 4) {
            out_.insert(out_.end(), some_, some_ + count_);
        } else {
            out_.push_back(first_);
            const bool low_first = low_at_ <= high_at_;
            for (const bool low : {low_first, !low_first}) {
                const std::size_t at = low ? low_at_ : high_at_;
                const POINT& q = low ? low_ : high_;
                if (at != 0 && at != count_ - 1 && q.y != out_.back().y) out_.push_back(q);
            }
            out_.push_back(last_);
        }
        count_ = 0;
    }

private:
    std::vector<POINT>& out_;
    POINT some_[4]{}; // the first points of the run
    POINT first_{}, low_{}, high_{}, last_{};
    std::size_t low_at_ = 0, high_at_ = 0, count_ = 0;
};

void keep_column_ends(std::vector<POINT>& points)
{
    std::vector<POINT> kept;
    column_ends ends(kept);
    for (const POINT& p : points) ends.push(p);
    ends.finish();
    points.swap(kept);
}

POINT plot_graphics::gdi_device_point(float x, float y) const
{
    const double dx = x / scale_x_ + vp_x1_;
    const double dy = page_height_pct_ * 100 - (y / scale_y_ + vp_y1_);
    auto clamp = [](double v) {
        if (!(v == v)) return 0;
        if (v > 32700) return 32700;
        if (v < -32700) return -32700;
        return static_cast<int>(v);
    };
    return POINT{clamp(dx), clamp(dy)};
}

std::vector<POINT> plot_graphics::gdi_device_points(int n, const float* xs, const float* ys) const
{
    std::vector<POINT> kept;
    kept.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const POINT p = gdi_device_point(xs[i], ys[i]);
        if (!kept.empty() && kept.back().x == p.x && kept.back().y == p.y) continue;
        kept.push_back(p);
    }
    return kept;
}

bool plot_graphics::targets_are_pictures() const
{
    const std::vector<HDC> dcs = targets();
    if (dcs.empty()) return false;
    for (HDC dc : dcs)
        if (!dc || dc->MetaSink || !dc->Image()) return false;
    return true;
}

void plot_graphics::gdi_polygon(int n, const float* xs, const float* ys, bool fill)
{
    if (n <= 0) return;
    if (!fill && line_type_ <= 1 && targets_are_pictures()) {
        // A solid line on pictures is drawn a part of its points at a time (each part from the
        // last point of the one before): the same pixels, without the device points of a long
        // series all at once. A metafile keeps the line as one record.
        constexpr std::size_t part = 4096;
        std::vector<POINT> points;
        points.reserve(std::min(part, static_cast<std::size_t>(n)));
        const std::vector<HDC> dcs = targets();
        const auto draw = [&] {
            if (points.size() >= 2)
                for (HDC dc : dcs) Polyline(dc, points.data(), static_cast<int>(points.size()));
            points.assign(1, points.back());
        };
        for (int i = 0; i < n; ++i) {
            const POINT p = gdi_device_point(xs[i], ys[i]);
            if (!points.empty() && points.back().x == p.x && points.back().y == p.y) continue;
            points.push_back(p);
            if (points.size() == part) draw();
        }
        // the last part, whatever the last point (one on the pixel of the point before it is left out above)
        draw();
        return;
    }
    if (!fill) {
        gdi_dashed_polyline(gdi_device_points(n, xs, ys));
        return;
    }
    gdi_fill_polygon(n, [xs, ys](int i, float& x, float& y) {
        x = xs[i];
        y = ys[i];
    });
}

void plot_graphics::gdi_fill_polygon(int n, const std::function<void(int, float&, float&)>& point)
{
    // the polygon's device points (a point equal to the one before left out) and their box
    std::vector<POINT> kept;
    // the closed outline of a polygon cut at the clip: a cut polygon that is not convex joins its
    // parts inside by edges along the clip's sides, which its own outline would draw as lines
    // there, so it is filled without outline and the outline drawn cut as a line
    std::vector<POINT> outline;
    RECT box{32767, 32767, -32768, -32768};
    {
        column_ends ends(kept);
        POINT last{};
        for (int i = 0; i < n; ++i) {
            float x = 0, y = 0;
            point(i, x, y);
            const POINT p = gdi_device_point(x, y);
            if (i > 0 && last.x == p.x && last.y == p.y) continue;
            last = p;
            ends.push(p);
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        ends.finish();
    }
    if (cutting_at_clip()) {
        // (a polygon of one or two points is a dot or a line of the outline's pen)
        const RECT inside = clip_pixels();
        POINT from{}, to{};
        if (kept.size() >= 3) {
            outline = kept;
            outline.push_back(kept.front());
            kept = cut_polygon_to_box(kept, inside);
        } else if (kept.size() == 2) {
            if (cut_segment_to_box(kept[0], kept[1], inside, from, to)) kept = {from, to};
            else kept.clear();
        } else if (!kept.empty() && !cut_segment_to_box(kept[0], kept[0], inside, from, to)) {
            kept.clear();
        }
        if (kept.empty()) return;
        box = RECT{std::max(box.left, clip_rect_.left), std::max(box.top, clip_rect_.top), std::min(box.right, clip_rect_.right),
                   std::min(box.bottom, clip_rect_.bottom)};
    }
    const double old_width = line_width_;
    gr_set_line_width(1.0);
    const std::vector<HDC> dcs = targets();
    for (HDC dc : dcs) {
        SetPolyFillMode(dc, ALTERNATE);
        if (dc == metafile_dc && exporting && brush_pattern_[current_colour_] != 0) {
            // (a metafile's readers that fill nothing with a pattern brush show the colour under it)
            const auto& c = colour_table_[current_colour_];
            HBRUSH solid = CreateSolidBrush(RGB(c[0] & 255, c[1] & 255, c[2] & 255));
            const HGDIOBJ brush = SelectObject(dc, solid), pen = SelectObject(dc, GetStockObject(NULL_PEN));
            Polygon(dc, kept.data(), static_cast<int>(kept.size()));
            SelectObject(dc, pen);
            SelectObject(dc, brush);
            DeleteObject(solid);
        }
        if (outline.empty()) {
            Polygon(dc, kept.data(), static_cast<int>(kept.size()));
            continue;
        }
        const HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, kept.data(), static_cast<int>(kept.size()));
        SelectObject(dc, pen);
    }
    if (!outline.empty()) gdi_polyline_out(dcs, outline.data(), outline.size());
    gr_set_line_width(old_width);
    const colour_picture_fill& pf = colour_picture[current_colour_];
    if (pf.in_use && !pf.pixels.empty() && kept.size() >= 3) {
        HRGN region = CreatePolygonRgn(kept.data(), static_cast<int>(kept.size()), ALTERNATE);
        gdi_picture_fill(box, region);
        DeleteObject(region);
    }
}

namespace {
// The pixel edge of a rectangle's device coordinate: its whole part, where a coordinate a rounding
// error short of a whole number counts as that number (the page's right edge, 300 on a picture
// 300 pixels wide, comes out as 299.99999999999994 and would leave the last column unpainted).
int rectangle_edge(double v) { return static_cast<int>(snap_to_pixel(v)); }
} // namespace

void plot_graphics::gdi_rectangle(double x1, double y1, double x2, double y2)
{
    const int dx1 = rectangle_edge(device_x(x1)), dx2 = rectangle_edge(device_x(x2));
    const int dy1 = rectangle_edge(device_y(y1)), dy2 = rectangle_edge(device_y(y2));
    if (dx1 < drawn_extent.min_x) drawn_extent.min_x = dx1;
    if (dx2 + 1 > drawn_extent.max_x) drawn_extent.max_x = dx2 + 1;
    if (dy1 + 1 > drawn_extent.max_y) drawn_extent.max_y = dy1 + 1;
    if (dy2 < drawn_extent.min_y) drawn_extent.min_y = dy2;
    if (fill_style_ == 1) {
        gdi_dashed_polyline({POINT{dx1, dy1}, POINT{dx1, dy2}, POINT{dx2, dy2}, POINT{dx2, dy1}, POINT{dx1, dy1}});
        return;
    }
    RECT r{std::min(dx1, dx2), std::min(dy2, dy1), std::max(dx1, dx2), std::max(dy2, dy1)};
    if (beyond_later_band(r.top, r.bottom, 1)) return;
    if (cutting_at_clip()) {
        r = RECT{std::max(r.left, clip_rect_.left), std::max(r.top, clip_rect_.top), std::min(r.right, clip_rect_.right),
                 std::min(r.bottom, clip_rect_.bottom)};
        if (r.left >= r.right || r.top >= r.bottom) return;
    }
    if (brushes_[current_colour_])
        for (HDC dc : targets()) {
            // (a metafile's readers that fill nothing with a pattern brush show the colour under it)
            if (dc == metafile_dc && exporting && brush_pattern_[current_colour_] != 0) {
                const auto& c = colour_table_[current_colour_];
                HBRUSH solid = CreateSolidBrush(RGB(c[0] & 255, c[1] & 255, c[2] & 255));
                FillRect(dc, &r, solid);
                DeleteObject(solid);
            }
            FillRect(dc, &r, brushes_[current_colour_]);
        }
    const colour_picture_fill& pf = colour_picture[current_colour_];
    if (pf.in_use && !pf.pixels.empty()) gdi_picture_fill(r, nullptr);
}

// On a GDI device a bar narrower than a pixel column fills nothing (its rectangle is empty), and its
// frame is a vertical segment of that column. Such frames in one column whose segments overlap are
// drawn as one segment over their union: the same pixels, for thin and wide pens alike, as each
// frame on its own. Without frames such bars would show nothing at all: they are drawn as that
// column, one pixel wide, in their colour (merged the same way). Everything else is drawn as the calls one bar after the other draw it, in their
// order, so that a wider bar still paints over the frames before it.
void plot_graphics::gr_bars(const bar_sequence& bars, int colour, bool outline, double outline_width)
{
    if (bars.empty()) return;
    const auto fill_state = [&] {
        gr_set_fill_style(2);
        gr_set_colour(colour);
        gr_set_line_type(1);
    };
    const auto outline_state = [&] {
        gr_set_colour(1);
        gr_set_line_width(outline_width);
        gr_set_fill_style(1);
    };
    int fill_colour = static_cast<int>(static_cast<std::int16_t>(colour)) % 256;
    if (fill_colour < 0) fill_colour += 256;
    if (ps_output()) {
        ps_bars(bars, colour, outline, outline_width);
        return;
    }
    if (targets().empty() || colour_picture[fill_colour].in_use || (outline && colour_picture[1].in_use)) {
        graphics_layer::gr_bars(bars, colour, outline, outline_width);
        return;
    }
    const double width = line_width_;
    fill_state();
    bool outlining = false; // the state is the frames' (else the fills')
    bool pending = false;   // a column segment not drawn yet
    int column = 0, low = 0, high = 0;
    const auto flush = [&] {
        if (!pending) return;
        pending = false;
        if (outline && !outlining) {
            outline_state();
            outlining = true;
        }
        // without frames the column shows the fills in their colour, one pixel wide
        if (!outline) gr_set_line_width(1.0);
        gdi_dashed_polyline({POINT{column, low}, POINT{column, high}, POINT{column, low}});
    };
    for (const bar_rectangle& b : bars) {
        const int dx1 = rectangle_edge(device_x(b.x1)), dx2 = rectangle_edge(device_x(b.x2));
        const int dy1 = rectangle_edge(device_y(b.y1)), dy2 = rectangle_edge(device_y(b.y2));
        if (dx1 != dx2 && dy1 != dy2) {
            flush();
            if (outlining) {
                fill_state();
                outlining = false;
            }
            gdi_rectangle(b.x1, b.y1, b.x2, b.y2);
        } else {
            // an empty fill: only the drawn extent grows
            if (dx1 < drawn_extent.min_x) drawn_extent.min_x = dx1;
            if (dx2 + 1 > drawn_extent.max_x) drawn_extent.max_x = dx2 + 1;
            if (dy1 + 1 > drawn_extent.max_y) drawn_extent.max_y = dy1 + 1;
            if (dy2 < drawn_extent.min_y) drawn_extent.min_y = dy2;
        }
        const int top = std::min(dy1, dy2), bottom = std::max(dy1, dy2);
        if (!outline && (dx1 != dx2 || dy1 == dy2)) continue;
        if (dx1 == dx2) {
            if (pending && dx1 == column && top <= high && bottom >= low) {
                low = std::min(low, top);
                high = std::max(high, bottom);
                continue;
            }
            flush();
            pending = true;
            column = dx1;
            low = top;
            high = bottom;
            continue;
        }
        flush();
        if (!outlining) {
            outline_state();
            outlining = true;
        }
        gdi_rectangle(b.x1, b.y1, b.x2, b.y2);
    }
    flush();
    // the state the last bar's calls leave
    if (outline) {
        outline_state();
    } else {
        gr_set_line_width(width);
        fill_state();
    }
}

// On PostScript a bar narrower than a device unit has a fill of no width, which its frame covers:
// of such bars only the frames are written, and frames in one column whose segments overlap as one
// frame over their union; without frames the fills of such bars in one column that overlap are
// written as one. Everything else is written as the calls one bar after the other write it.
void plot_graphics::ps_bars(const bar_sequence& bars, int colour, bool outline, double outline_width)
{
    if (!ps_file_ || bars.empty()) return;
    const auto fill_state = [&] {
        gr_set_fill_style(2);
        gr_set_colour(colour);
        gr_set_line_type(1);
    };
    const auto outline_state = [&] {
        gr_set_colour(1);
        gr_set_line_width(outline_width);
        gr_set_fill_style(1);
    };
    fill_state();
    bool outlining = false; // the state is the frames' (else the fills')
    bool pending = false;   // a column not written yet
    double column = 0, low = 0, high = 0;
    const auto flush = [&] {
        if (!pending) return;
        pending = false;
        if (outline && !outlining) {
            outline_state();
            outlining = true;
        }
        ps_rectangle(column, low, column, high);
    };
    for (const bar_rectangle& b : bars) {
        const double a = std::nearbyint(device_x(b.x1)), c = std::nearbyint(device_x(b.x2));
        const double y1 = std::nearbyint(device_y(b.y1)), y2 = std::nearbyint(device_y(b.y2));
        if (a == c && std::isfinite(a) && std::isfinite(y1) && std::isfinite(y2)) {
            const double top = std::max(y1, y2), bottom = std::min(y1, y2);
            if (pending && a == column && bottom <= high && top >= low) {
                low = std::min(low, bottom);
                high = std::max(high, top);
                continue;
            }
            flush();
            pending = true;
            column = a;
            low = bottom;
            high = top;
            continue;
        }
        flush();
        if (outlining) {
            fill_state();
            outlining = false;
        }
        gr_rectangle(b.x1, b.y1, b.x2, b.y2);
        if (!outline) continue;
        outline_state();
        outlining = true;
        gr_rectangle(b.x1, b.y1, b.x2, b.y2);
    }
    flush();
    // the state the last bar's calls leave
    if (outline) outline_state();
    else fill_state();
}

void plot_graphics::gr_polyline(int n, const float* xs, const float* ys)
{
    if (ps_output()) {
        if (!ps_file_) return;
        ps_write("NwPth\n");
        ps_write_path(n, xs, ys, line_type_ <= 1);
        ps_write("PlyLne\n");
        return;
    }
    gdi_polygon(n, xs, ys, false);
}

void plot_graphics::gr_fill_area(int n, const float* xs, const float* ys)
{
    if (ps_output()) {
        if (!ps_file_) return;
        // an area outlined with a dashed line keeps every point (the dashes run along them)
        ps_write_path(n, xs, ys, fill_style_ != 1 || line_type_ <= 1);
        ps_write("ClsePth\nFllArea\n");
        if (fill_style_ != 1 && (colour_picture[static_cast<std::size_t>(current_colour_)].in_use ||
                                 fill_pattern_[static_cast<std::size_t>(current_colour_)] != 0))
            ps_picture_fill([&] {
                ps_write_path(n, xs, ys, true);
                ps_write("ClsePth\n");
            });
        return;
    }
    gdi_polygon(n, xs, ys, true);
}

void plot_graphics::gr_fill_area_of(int n, const std::function<void(int, float&, float&)>& point)
{
    if (ps_output()) {
        graphics_layer::gr_fill_area_of(n, point);
        return;
    }
    if (n > 0) gdi_fill_polygon(n, point);
}

void plot_graphics::gr_rectangle(double x1, double y1, double x2, double y2)
{
    if (!ps_output()) {
        gdi_rectangle(x1, y1, x2, y2);
        return;
    }
    if (!ps_file_) return;
    const double a = device_x(x1), b = device_y(y1), c = device_x(x2), d = device_y(y2);
    ps_rectangle(a, b, c, d);
    if (fill_style_ != 1 && (colour_picture[static_cast<std::size_t>(current_colour_)].in_use ||
                                 fill_pattern_[static_cast<std::size_t>(current_colour_)] != 0))
        ps_picture_fill([&] {
            char text[200];
            char* out = text;
            const auto point = [&](double x, double y, const char* op) {
                out = ps_rounded(out, ps_coordinate(x));
                *out++ = ' ';
                out = ps_rounded(out, ps_coordinate(y));
                const std::size_t n = std::strlen(op);
                std::memcpy(out, op, n);
                out += n;
            };
            point(a, b, " moveto ");
            point(c, b, " lineto ");
            point(c, d, " lineto ");
            point(a, d, " lineto closepath\n");
            ps_put(text, static_cast<std::size_t>(out - text));
        });
}

void plot_graphics::ps_rectangle(double a, double b, double c, double d)
{
    a = ps_coordinate(a);
    b = ps_coordinate(b);
    c = ps_coordinate(c);
    d = ps_coordinate(d);
    // bars come by the million: the path is formatted here and written at once
    char text[400];
    char* out = text;
    const auto append = [&](const char* s) {
        const std::size_t n = std::strlen(s);
        std::memcpy(out, s, n);
        out += n;
    };
    const auto point = [&](double x, double y) {
        out = ps_rounded(out, x);
        *out++ = ' ';
        out = ps_rounded(out, y);
        *out++ = '\n';
    };
    append("NwPth\n");
    point(a, b);
    point(c, b);
    point(c, d);
    point(a, d);
    if (fill_style_ == 1) {
        point(a, b);
        append("5\nCrtePth\nPlyLne\n");
    } else {
        append("4\nCrtePth\nClsePth\nFllArea\n");
    }
    ps_put(text, static_cast<std::size_t>(out - text));
}

} // namespace plotwell
