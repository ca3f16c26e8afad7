// Pictures from files, picture fills and picture markers.
#include "plotwell/app/graphics/pictures.h"
#include "platform/rtl/System.h"

#include "plotwell/app/imagelib/imagelib.h"
#include "plotwell/core/plot_settings.h"

#if __has_include("platform/win/WinEmfWriter.h")
#include "platform/win/WinEmfWriter.h"
#define PLOTWELL_CODED_PICTURES 1
#else
#define PLOTWELL_CODED_PICTURES 0
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace plotwell {

namespace {
// A bitmap in a memory context for the length of one copy.
struct memory_picture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    memory_picture(HDC target, const std::uint8_t* pixels, int width, int height)
    {
        bitmap = img_rgb24_to_hbitmap(pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), nullptr, target);
        if (!bitmap) return;
        dc = CreateCompatibleDC(target);
        previous = SelectObject(dc, bitmap);
    }
    ~memory_picture()
    {
        if (dc) {
            SelectObject(dc, previous);
            DeleteDC(dc);
        }
        if (bitmap) DeleteObject(bitmap);
    }
};

// The device rectangle a picture of W x H pixels takes in its target: the target's box, narrowed to
// the picture's aspect where the target keeps it from its height or width, set at the right or
// bottom edge where it is aligned there.
struct pictures_box {
    int x, y, width, height;
};
pictures_box pictures_placed_box(const picture_target& placement, int W, int H)
{
    const double aspect = static_cast<double>(W) / H;
    pictures_box box{placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top};
    if (placement.aspect_from_height || placement.align_right) {
        box.width = static_cast<int>((placement.bottom - placement.top) * aspect);
        if (placement.align_right) box.x = placement.right - box.width;
    }
    if (placement.aspect_from_width || placement.align_bottom) {
        box.height = static_cast<int>((placement.right - placement.left) / aspect);
        if (placement.align_bottom) box.y = placement.bottom - box.height;
    }
    return box;
}
} // namespace

void blit_rgb24(HDC dc, const std::uint8_t* pixels, int pixel_width, int pixel_height, int x, int y, int width, int height)
{
    if (!dc || !pixels || pixel_width <= 0 || pixel_height <= 0 || width <= 0 || height <= 0) return;
    memory_picture m(dc, pixels, pixel_width, pixel_height);
    if (!m.dc) return;
    if (width == pixel_width && height == pixel_height) BitBlt(dc, x, y, width, height, m.dc, 0, 0, SRCCOPY);
    else StretchBlt(dc, x, y, width, height, m.dc, 0, 0, pixel_width, pixel_height, SRCCOPY);
}

void blit_rgb24_transparent(HDC dc, const std::uint8_t* pixels, int pixel_width, int pixel_height, int x, int y,
                            std::uint32_t colour)
{
    if (!dc || !pixels || pixel_width <= 0 || pixel_height <= 0) return;
    memory_picture m(dc, pixels, pixel_width, pixel_height);
    if (!m.dc) return;
    TransparentBlt(dc, x, y, pixel_width, pixel_height, m.dc, 0, 0, pixel_width, pixel_height, colour);
}

std::vector<RECT> opaque_rectangles(const std::uint8_t* pixels, int width, int height, std::uint32_t key)
{
    if (!pixels) return {};
    const std::uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
    return shown_rectangles(width, height, [&](int x, int y) {
        const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return !(p[0] == kr && p[1] == kg && p[2] == kb);
    });
}

std::vector<RECT> shown_rectangles(int width, int height, const std::function<bool(int x, int y)>& shown)
{
    std::vector<RECT> done;
    if (width <= 0 || height <= 0) return done;
    // the rectangles that reach the row above, by their left edge (runs of a row do not overlap)
    std::vector<RECT> open, next;
    for (int y = 0; y < height; ++y) {
        std::size_t above = 0;
        next.clear();
        for (int x = 0; x < width;) {
            const auto keyed = [&](int at) { return !shown(at, y); };
            if (keyed(x)) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < width && !keyed(x)) ++x;
            while (above < open.size() && open[above].left < left) done.push_back(open[above++]);
            if (above < open.size() && open[above].left == left && open[above].right == x) {
                RECT grown = open[above++];
                grown.bottom = y + 1;
                next.push_back(grown);
            } else {
                next.push_back(RECT{left, y, x, y + 1});
            }
        }
        done.insert(done.end(), open.begin() + static_cast<std::ptrdiff_t>(above), open.end());
        open.swap(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

std::string ps_picture_body(const std::uint8_t* pixels, int width, int height, long long key)
{
    std::string s;
    if (!pixels || width <= 0 || height <= 0) return s;
    char text[160];
    if (key >= 0) {
        const std::vector<RECT> parts = opaque_rectangles(pixels, width, height, static_cast<std::uint32_t>(key));
        if (parts.empty()) return s;
        const RECT& first = parts.front();
        if (parts.size() > 1 || first.left != 0 || first.top != 0 || first.right != width || first.bottom != height) {
            // the clip of the opaque parts: a path of their rectangles, taken from lists of a few
            // thousand (an array holds at most 65535 elements)
            s += "newpath\n";
            constexpr std::size_t per_list = 4000;
            for (std::size_t from = 0; from < parts.size(); from += per_list) {
                s += "/PwR {";
                const std::size_t to = std::min(parts.size(), from + per_list);
                for (std::size_t i = from; i < to; ++i) {
                    const RECT& r = parts[i];
                    std::snprintf(text, sizeof text, "%s%ld %ld %ld %ld", (i - from) % 8 == 0 ? "\n" : " ",
                                  static_cast<long>(r.left), static_cast<long>(height - r.bottom),
                                  static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
                    s += text;
                }
                s += "} cvlit def\n0 4 PwR length 1 sub {PwR exch 4 getinterval aload pop 4 2 roll moveto\n"
                     "1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath} for\n";
            }
            s += "clip newpath\n";
        }
    }
    std::snprintf(text, sizeof text, "%d %d scale\n/PwRows {\n", width, height);
    s += text;
    static const char digits[] = "0123456789abcdef";
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * row_bytes;
        s += '<';
        for (std::size_t i = 0; i < row_bytes; ++i) {
            if (i > 0 && i % 36 == 0) s += '\n';
            s += digits[row[i] >> 4];
            s += digits[row[i] & 15];
        }
        s += ">\n";
    }
    std::snprintf(text, sizeof text,
                  "} cvlit def /PwRow 0 def\n%d %d 8 [%d 0 0 %d 0 %d] {PwRows PwRow get /PwRow PwRow 1 add def} false 3 colorimage\n",
                  width, height, width, -height, height);
    s += text;
    return s;
}

namespace {

const char* picture_kind_name(std::int32_t type)
{
    switch (type) {
    case IMG_TYPE_BMP: return "BMP";
    case IMG_TYPE_GIF: return "GIF";
    case IMG_TYPE_JPEG: return "JPEG";
    case IMG_TYPE_PNG: return "PNG";
    case IMG_TYPE_PCX: return "PCX";
    case IMG_TYPE_TIFF: return "TIFF";
    case IMG_TYPE_WMF: return "WMF";
    case IMG_TYPE_EMF: return "EMF";
    case IMG_TYPE_PSD: return "PSD";
    case IMG_TYPE_TGA: return "TGA";
    default: return "picture";
    }
}

} // namespace

std::vector<std::uint8_t> plot_graphics::load_bitmap_file(const std::string& name, int& width, int& height)
{
    const std::shared_ptr<const std::vector<std::uint8_t>> pixels = decoded_bitmap(name, width, height);
    return pixels ? *pixels : std::vector<std::uint8_t>();
}

HBITMAP plot_graphics::decoded_picture_bitmap(const std::string& name, HDC target)
{
    for (decoded_picture& d : decoded_pictures_) {
        if (d.name != name) continue;
        if (!d.bitmap) {
            HBITMAP made = img_rgb24_to_hbitmap(d.pixels->data(), static_cast<std::uint32_t>(d.width),
                                                static_cast<std::uint32_t>(d.height), nullptr, target);
            if (!made) return nullptr;
            d.bitmap = std::shared_ptr<void>(made, [](void* b) { DeleteObject(static_cast<HBITMAP>(b)); });
        }
        return static_cast<HBITMAP>(d.bitmap.get());
    }
    return nullptr;
}

std::shared_ptr<const std::vector<std::uint8_t>> plot_graphics::decoded_bitmap(const std::string& name, int& width,
                                                                               int& height)
{
    width = height = 0;
    last_picture_problem_.clear();
    for (const decoded_picture& d : decoded_pictures_)
        if (d.name == name) {
            width = d.width;
            height = d.height;
            return d.pixels;
        }
    img_input in = img_open_file_input(name.c_str());
    if (!in && !settings_folder.empty()) in = img_open_file_input((settings_folder + "/" + name).c_str());
    if (!in) {
        last_picture_problem_ = "the file cannot be opened";
        return {};
    }
    const std::int32_t type = img_guess_file_type(in);
    std::uint8_t* image = nullptr;
    std::int32_t w = 0, h = 0;
    std::uint8_t palette[1024] = {};
    bool readable_kind = true;
    if (type != IMG_TYPE_UNKNOWN) {
        img_seek_input(in, 0, SEEK_SET);
        switch (type) {
        case IMG_TYPE_BMP: image = img_read_bmp(in, &w, &h, 24, palette); break;
        case IMG_TYPE_JPEG: image = img_read_jpeg(in, &w, &h, 24, palette); break;
        case IMG_TYPE_PNG: image = img_read_png(in, &w, &h, 24, palette); break;
        case IMG_TYPE_PCX: image = img_read_pcx(in, &w, &h, 24, palette); break;
        case IMG_TYPE_PSD: image = img_read_psd(in, &w, &h, 24, palette); break;
        case IMG_TYPE_TGA: image = img_read_tga(in, &w, &h, 24, palette); break;
        default: readable_kind = false; break;
        }
    }
    img_close_input(in);
    if (!image || w <= 0 || h <= 0) {
        if (image) img_free(image);
        if (type == IMG_TYPE_UNKNOWN)
            last_picture_problem_ = "it is no picture of a kind plotwell reads (BMP, JPEG, PNG, PCX, PSD, TGA)";
        else if (!readable_kind)
            last_picture_problem_ = std::string(picture_kind_name(type)) + " pictures are not read here (BMP, JPEG, PNG, PCX, PSD, TGA are)";
        else
            last_picture_problem_ = std::string("the ") + picture_kind_name(type) + " picture is damaged or cut short";
        return {};
    }
    auto pixels = std::make_shared<const std::vector<std::uint8_t>>(image, image + static_cast<std::size_t>(w) * h * 3);
    img_free(image);
    width = w;
    height = h;
    // kept for the next lines of this drawing: the latest pictures up to 512 MB together
    constexpr std::size_t budget = std::size_t{512} << 20;
    std::size_t kept = pixels->size();
    for (auto d = decoded_pictures_.rbegin(); d != decoded_pictures_.rend(); ++d) {
        kept += d->pixels->size();
        if (kept > budget) {
            decoded_pictures_.erase(decoded_pictures_.begin(), d.base());
            break;
        }
    }
    if (pixels->size() <= budget) decoded_pictures_.push_back(decoded_picture{name, pixels, w, h});
    return pixels;
}

void plot_graphics::picture_marker(double x, double y, int index, double size)
{
    if (index < 0 || index >= 10 || !marker_picture_in_use_[index]) return;
    const marker_picture& pic = marker_pictures_[index];
    double w, h;
    if (marker_world_size_ > 0) {
        const double range = settings ? settings->x_axis.max - settings->x_axis.min : 1;
        w = marker_world_size_ / (range != 0 ? range : 1);
    } else {
        h = marker_scale_ / 50 * size;
        w = h * viewport_height_pct_ / viewport_width_pct_;
    }
    const int P = static_cast<int>(w * page_width_pct_ * 100);
    if (P <= 0) return;
    const int Q = static_cast<int>(pic.height / (static_cast<double>(pic.width) / P));
    if (Q <= 0) return;
    const int X = static_cast<int>(x / scale_x_ + vp_x1_);
    // (PostScript's device y runs upward: the picture's rows are placed as on the other devices)
    const int Y = static_cast<int>(page_height_pct_ * 100 - (y / scale_y_ + vp_y1_));
    const int page_w = static_cast<int>(page_width_pct_ * 100), page_h = static_cast<int>(page_height_pct_ * 100);
    if (X + P / 2 < 0 || Y + Q / 2 < 0 || X - P / 2 > page_w || Y - Q / 2 > page_h) return;
    // A picture drawn a band of rows at a time: a marker wholly above or below the band paints none
    // of it (its rows from Y - Q / 2, as many as its place's or, drawn as it is, its picture's) and
    // is neither resampled nor copied, in the first band too (a marker does not widen the reach of
    // the drawing).
    if (!ps_output() && band_rows > 0) {
        const long long top = Y - Q / 2, bottom = top + std::max(Q, pic.height);
        if (bottom + 1 < band_top || top - 1 >= static_cast<long long>(band_top) + band_rows) return;
    }
    // A metafile holds a picture smaller than its place as it is, stretched there by its readers
    // (resampled to the place it took four bytes a pixel of the place: megabytes a marker at the
    // resolutions pictures are exported at), where no clip cuts it.
    if (!ps_output() && exporting && metafile_dc && pic.width < P && pic.height <= Q && P <= page_w && Q <= page_h &&
        (!cutting_at_clip() || (X - P / 2 >= clip_rect_.left && Y - Q / 2 >= clip_rect_.top &&
                                X - P / 2 + P <= clip_rect_.right && Y - Q / 2 + Q <= clip_rect_.bottom))) {
        std::vector<std::uint8_t> own = pic.pixels;
        long long own_key = -1;
        if (pic.transparent >= 0 && pic.transparent <= 255) {
            const auto& c = colour_table_[static_cast<std::size_t>(pic.transparent)];
            own_key = c[0] | (c[1] << 8) | (c[2] << 16);
            img_replace_colour(own.data(), pic.width, pic.height, static_cast<std::uint32_t>(own_key),
                               static_cast<std::uint32_t>(own_key), 2000);
        }
        if (metafile_stretch_keyed(metafile_dc, own.data(), pic.width, pic.height, X - P / 2, Y - Q / 2, P, Q, own_key)) return;
    }
    std::vector<std::uint8_t> pixels;
    int pw = P, ph = Q;
    int at_x = X - P / 2, at_y = Y - Q / 2; // where the pixels' top left corner lies
    // PostScript scales a picture smaller than its place itself: the page holds its own pixels
    const bool scaled_by_page = ps_output() && pic.width < P && pic.height <= Q;
    if (pic.width == P || scaled_by_page) {
        pixels = pic.pixels;
        if (scaled_by_page) pw = pic.width;
        ph = pic.height;
    }
    long long key = -1;
    if (pic.transparent >= 0 && pic.transparent <= 255) {
        const auto& c = colour_table_[static_cast<std::size_t>(pic.transparent)];
        key = c[0] | (c[1] << 8) | (c[2] << 16);
    }
    if (pixels.empty()) {
        // the marker resampled to its place, or, where it is larger than the page, the part of it on
        // the page resampled to its place there
        const bool cut = P > page_w || Q > page_h;
        std::vector<resampled_marker>& made = resampled_markers_[static_cast<std::size_t>(index)];
        auto found = std::find_if(made.begin(), made.end(), [&](const resampled_marker& m) {
            return m.place_width == P && m.place_height == Q && m.key == key && m.cut == cut &&
                   (!cut || (m.place_x == at_x && m.place_y == at_y && m.page_width == page_w && m.page_height == page_h)) &&
                   m.source_width == pic.width && m.source_height == pic.height && m.source == pic.pixels;
        });
        if (found == made.end()) {
            // (the markers made last are kept, up to 128 MB for each picture)
            constexpr std::size_t budget = std::size_t{128} << 20;
            std::size_t held = 0;
            for (auto m = made.rbegin(); m != made.rend(); ++m) {
                held += m->pixels.size();
                if (held > budget) {
                    made.erase(made.begin(), m.base());
                    break;
                }
            }
            made.emplace_back();
            found = std::prev(made.end());
            resampled_marker& kept = *found;
            if (!cut) {
                kept.pixels.resize(static_cast<std::size_t>(P) * Q * 3);
                img_resample(pic.pixels.data(), pic.width, pic.height, kept.pixels.data(), P, Q, 3);
                kept.width = P;
                kept.height = Q;
            } else {
                const int left = std::max(0, at_x), top = std::max(0, at_y);
                const int right = std::min(page_w, at_x + P), bottom = std::min(page_h, at_y + Q);
                if (right > left && bottom > top && pic.width >= 2 && pic.height >= 2) {
                    // the picture's pixels under the place's first and last (a cut of at least two)
                    const auto cut_at = [](int from, int to, int place, int size, std::uint32_t& first, std::uint32_t& last) {
                        first = static_cast<std::uint32_t>(std::clamp<long long>(static_cast<long long>(from) * size / place, 0, size - 2));
                        last = static_cast<std::uint32_t>(std::clamp<long long>(static_cast<long long>(to) * size / place,
                                                                                static_cast<long long>(first) + 1, size - 1));
                    };
                    std::uint32_t sl, sr, st, sb;
                    cut_at(left - at_x, right - 1 - at_x, P, pic.width, sl, sr);
                    cut_at(top - at_y, bottom - 1 - at_y, Q, pic.height, st, sb);
                    kept.pixels.resize(static_cast<std::size_t>(right - left) * (bottom - top) * 3);
                    if (img_crop_resize_rgb24(pic.pixels.data(), pic.width, pic.height, sl, st, sr, sb, kept.pixels.data(),
                                              right - left, bottom - top)) {
                        kept.offset_x = left - at_x;
                        kept.offset_y = top - at_y;
                        kept.width = right - left;
                        kept.height = bottom - top;
                    } else {
                        kept.pixels.clear();
                    }
                }
            }
            if (key >= 0 && !kept.pixels.empty())
                img_replace_colour(kept.pixels.data(), kept.width, kept.height, static_cast<std::uint32_t>(key),
                                   static_cast<std::uint32_t>(key), 2000);
            kept.source = pic.pixels;
            kept.source_width = pic.width;
            kept.source_height = pic.height;
            kept.place_width = P;
            kept.place_height = Q;
            kept.place_x = at_x;
            kept.place_y = at_y;
            kept.page_width = page_w;
            kept.page_height = page_h;
            kept.cut = cut;
            kept.key = key;
        }
        const resampled_marker& kept = *found;
        if (kept.pixels.empty()) return;
        at_x += kept.offset_x;
        at_y += kept.offset_y;
        pw = kept.width;
        // (a band's device shows only its own rows: the marker's other rows are not copied there)
        int first = 0, last = kept.height;
        if (!ps_output() && band_rows > 0) {
            first = std::clamp(band_top - at_y, 0, kept.height);
            last = std::clamp(band_top + band_rows - at_y, first, kept.height);
        }
        if (last <= first) return;
        pixels.assign(kept.pixels.begin() + static_cast<std::ptrdiff_t>(first) * pw * 3,
                      kept.pixels.begin() + static_cast<std::ptrdiff_t>(last) * pw * 3);
        at_y += first;
        ph = last - first;
    } else if (key >= 0) {
        img_replace_colour(pixels.data(), pw, ph, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key), 2000);
    }
    if (ps_output()) {
        if (!ps_file_) return;
        const std::string body = ps_picture_body(pixels.data(), pw, ph, key);
        if (body.empty()) return;
        char place[160];
        if (scaled_by_page)
            std::snprintf(place, sizeof place, "gsave\n%d %d translate\n%d %d div %d %d div scale\n", X - P / 2,
                          static_cast<int>(page_height_pct_ * 100) - (Y - Q / 2) - Q, P, pw, Q, ph);
        else
            std::snprintf(place, sizeof place, "gsave\n%d %d translate\n", at_x,
                          static_cast<int>(page_height_pct_ * 100) - at_y - ph);
        ps_put(place, std::strlen(place));
        ps_put(body.data(), body.size());
        ps_put("grestore\n", 9);
        return;
    }
    for (HDC dc : targets()) gdi_blit_whole(dc, pixels.data(), pw, ph, at_x, at_y, key);
}

void plot_graphics::ps_picture_fill(const std::function<void()>& path)
{
    const int colour = current_colour_;
    const colour_picture_fill& pf = colour_picture[static_cast<std::size_t>(colour)];
    const int pattern = fill_pattern_[static_cast<std::size_t>(colour)];
    if (!ps_file_ || (!(pf.in_use && !pf.pixels.empty()) && pattern == 0)) return;
    const bool picture = pf.in_use && !pf.pixels.empty();
    const int tw = !picture ? 8 : pf.tile_width > 0 ? pf.tile_width : pf.width;
    const int th = !picture ? 8 : pf.tile_height > 0 ? pf.tile_height : pf.height;
    if (tw <= 0 || th <= 0) return;
    char text[200];
    if (!ps_fill_defined_[static_cast<std::size_t>(colour)]) {
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 3);
        if (!picture) {
            // the fill pattern: its clear bits in the colour, its set bits white (rows bottom first)
            const auto rows = pattern_rows(pattern);
            const auto& c = colour_table_[static_cast<std::size_t>(colour)];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    for (int k = 0; k < 3; ++k)
                        tile[static_cast<std::size_t>((y * 8 + x) * 3 + k)] =
                            (rows[static_cast<std::size_t>(7 - y)] & (0x80 >> x)) ? 255 : static_cast<std::uint8_t>(c[static_cast<std::size_t>(k)]);
        } else if (tw == pf.width && th == pf.height) {
            tile = pf.pixels;
        } else {
            img_resize_nearest(pf.pixels.data(), pf.width, pf.height, 3, tile.data(), tw, th);
        }
        const std::string body =
            ps_picture_body(tile.data(), tw, th, picture && pf.transparent >= 0 ? static_cast<long long>(pf.transparent_colour) : -1LL);
        // the tiles as a pattern whose cells start at the page's top left corner, as on the other devices
        std::snprintf(text, sizeof text,
                      "/PwFill%d << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %d %d] /XStep %d /YStep %d\n"
                      "/PaintProc {pop\n",
                      colour, tw, th, tw, th);
        ps_put(text, std::strlen(text));
        ps_put(body.data(), body.size());
        std::snprintf(text, sizeof text, "} >> [1 0 0 1 0 %d] makepattern def\n", static_cast<int>(page_height_pct_ * 100));
        ps_put(text, std::strlen(text));
        ps_fill_defined_[static_cast<std::size_t>(colour)] = true;
    }
    ps_put("gsave\n", 7);
    path();
    std::snprintf(text, sizeof text, "PwFill%d setpattern fill\ngrestore\n", colour);
    ps_put(text, std::strlen(text));
}

void plot_graphics::metafile_blit_keyed(HDC dc, const std::uint8_t* pixels, int width, int height, int x, int y,
                                       std::uint32_t key)
{
    const std::vector<RECT> parts = opaque_rectangles(pixels, width, height, key);
    if (parts.empty()) return;
    const RECT& first = parts.front();
    if (parts.size() == 1 && first.left == 0 && first.top == 0 && first.right == width && first.bottom == height) {
        blit_rgb24(dc, pixels, width, height, x, y, width, height);
        return;
    }
    // Parts about as many as the picture's rows (the outline of a shape) are copied each on its
    // own, which every reader draws; a picture of many holes is copied whole through a clip of its
    // opaque parts, a few bytes a part (a reader that ignores clips draws its holes).
    const std::size_t few = 64 + 4 * static_cast<std::size_t>(height);
    if (parts.size() <= few) {
        std::vector<std::uint8_t> part;
        for (const RECT& r : parts) {
            const int w = r.right - r.left, h = r.bottom - r.top;
            part.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
            img_crop(pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), part.data(),
                     static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top), static_cast<std::uint32_t>(w),
                     static_cast<std::uint32_t>(h), 3);
            blit_rgb24(dc, part.data(), w, h, x + r.left, y + r.top, w, h);
        }
        return;
    }
    HRGN shown = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : parts) {
        HRGN one = CreateRectRgn(x + r.left, y + r.top, x + r.right, y + r.bottom);
        CombineRgn(shown, shown, one, RGN_OR);
        DeleteObject(one);
    }
    HRGN before = CreateRectRgn(0, 0, 0, 0);
    const bool clipped = GetClipRgn(dc, before) == 1;
    if (clipped) CombineRgn(shown, shown, before, RGN_AND);
    SelectClipRgn(dc, shown);
    blit_rgb24(dc, pixels, width, height, x, y, width, height);
    SelectClipRgn(dc, clipped ? before : nullptr);
    DeleteObject(shown);
    DeleteObject(before);
}

bool plot_graphics::metafile_stretch_keyed(HDC dc, const std::uint8_t* pixels, int width, int height, int x, int y,
                                          int place_width, int place_height, long long key)
{
    std::vector<RECT> parts = key >= 0 ? opaque_rectangles(pixels, width, height, static_cast<std::uint32_t>(key))
                                       : std::vector<RECT>{RECT{0, 0, width, height}};
    if (parts.size() > 64 + 4 * static_cast<std::size_t>(height)) return false;
    // (each part's edges where the whole picture's pixel edges fall: parts side by side meet)
    const auto at_x = [&](long long v) { return x + static_cast<int>(v * place_width / width); };
    const auto at_y = [&](long long v) { return y + static_cast<int>(v * place_height / height); };
    std::vector<std::uint8_t> part;
    for (const RECT& r : parts) {
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int left = at_x(r.left), top = at_y(r.top), right = at_x(r.right), bottom = at_y(r.bottom);
        if (right <= left || bottom <= top) continue;
        part.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
        img_crop(pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), part.data(),
                 static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top), static_cast<std::uint32_t>(w),
                 static_cast<std::uint32_t>(h), 3);
        blit_rgb24(dc, part.data(), w, h, left, top, right - left, bottom - top);
    }
    return true;
}

void plot_graphics::gdi_blit_whole(HDC dc, const std::uint8_t* pixels, int width, int height, int x, int y, long long transparent,
                                   const RECT* within)
{
    const auto copy = [&](const std::uint8_t* p, int w, int h, int at_x, int at_y) {
        // (a metafile keeps no transparent copy that readers draw: its opaque parts are copied)
        if (transparent >= 0 && dc == metafile_dc) metafile_blit_keyed(dc, p, w, h, at_x, at_y, static_cast<std::uint32_t>(transparent));
        else if (transparent >= 0) blit_rgb24_transparent(dc, p, w, h, at_x, at_y, static_cast<std::uint32_t>(transparent));
        else blit_rgb24(dc, p, w, h, at_x, at_y, w, h);
    };
    // (a metafile's readers draw pictures past its clip region: a picture is cut to its box there
    // whether or not the clip is on, as in a legend's sample)
    const bool cut_to_box = within && dc == metafile_dc && exporting;
    if (!cutting_at_clip() && !cut_to_box) {
        copy(pixels, width, height, x, y);
        return;
    }
    RECT limit = cutting_at_clip() ? clip_rect_ : *within;
    if (within)
        limit = RECT{std::max(limit.left, within->left), std::max(limit.top, within->top), std::min(limit.right, within->right),
                     std::min(limit.bottom, within->bottom)};
    const long long left = std::max<long long>(x, limit.left), top = std::max<long long>(y, limit.top);
    const long long right = std::min<long long>(static_cast<long long>(x) + width, limit.right);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + height, limit.bottom);
    if (left >= right || top >= bottom) return;
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    if (w == width && h == height) {
        copy(pixels, width, height, x, y);
        return;
    }
    std::vector<std::uint8_t> part(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    img_crop(pixels, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), part.data(),
             static_cast<std::uint32_t>(left - x), static_cast<std::uint32_t>(top - y), static_cast<std::uint32_t>(w),
             static_cast<std::uint32_t>(h), 3);
    copy(part.data(), w, h, static_cast<int>(left), static_cast<int>(top));
}

namespace {

// The rectangles a region is made of (a polygon's region holds a rectangle for each run of rows
// whose ends are alike: asking it pixel by pixel took minutes for an area at 600 dots per inch).
std::vector<RECT> pictures_region_rectangles(HRGN region)
{
    std::vector<RECT> out;
    if (!region) return out;
    for (const QRect& r : region->region) out.push_back(RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    return out;
}

// The region as rectangles cut at columns 64 pixels apart, each as high as the region holds all of
// its columns: an area whose edges slope has a row of its own for each of its rows, which a reader
// drawing it smaller than its pixels draws with streaks across; so cut, only the parts at its
// edges are that thin.
std::vector<RECT> pictures_region_columns(HRGN region)
{
    constexpr int step = 64;
    std::vector<RECT> done;
    std::map<std::pair<int, int>, RECT> open; // by left and right edge
    for (const RECT& band : pictures_region_rectangles(region)) {
        for (int left = band.left; left < band.right;) {
            const int right = std::min<int>(band.right, (left >= 0 ? left / step + 1 : -((-left - 1) / step)) * step);
            const auto at = open.find({left, right});
            if (at != open.end() && at->second.bottom == band.top) {
                at->second.bottom = band.bottom;
            } else {
                if (at != open.end()) done.push_back(at->second);
                open[{left, right}] = RECT{left, band.top, right, band.bottom};
            }
            left = right;
        }
    }
    for (const auto& [edges, r] : open) done.push_back(r);
    return done;
}

// The colour of a pixel of 24-bit RGB as a colour table holds it (blue, green, red).
std::uint32_t pictures_table_colour(const std::uint8_t* p) { return p[2] | (p[1] << 8) | (p[0] << 16); }

// Whether every row of the tile holds at most 256 colours (what one 8-bit picture can show).
bool pictures_rows_of_few_colours(const std::uint8_t* rgb, int width, int height)
{
    std::unordered_map<std::uint32_t, bool> seen;
    for (int y = 0; y < height; ++y) {
        seen.clear();
        for (int x = 0; x < width; ++x) {
            seen.emplace(pictures_table_colour(rgb + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3), true);
            if (seen.size() > 256) return false;
        }
    }
    return true;
}

// One row of 8-bit indexes coded in runs: a run of two or more as its length and index, a stretch
// of three or more pixels each unlike the next as they are (padded to a whole word).
void pictures_code_row(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out)
{
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        int n = 1;
        while (x + n < width && n < 255 && (x + n + 1 >= width || row[x + n] != row[x + n + 1])) ++n;
        if (n < 3) {
            for (int i = 0; i < n; ++i) out.insert(out.end(), {std::uint8_t{1}, row[x + i]});
        } else {
            out.insert(out.end(), {std::uint8_t{0}, static_cast<std::uint8_t>(n)});
            out.insert(out.end(), row + x, row + x + n);
            if (n % 2) out.push_back(0);
        }
        x += n;
    }
}

// The rectangle r of the page covered by the tile (tw x th pixels of 24-bit RGB, each row of at
// most 256 colours, its cells starting at x0, y0) copied into a metafile as pictures of run-length
// coded rows: one for the rectangle where the rows it shows hold 256 colours together, else one
// for each band of rows that do. A few bytes a run: tiles of few colours take a small part of
// their pixels; where the runs take no fewer bytes than the pixels, the rectangle goes as its
// pixels. False where the context keeps no such picture (some bands may be kept).
bool pictures_coded_tiles(HDC dc, const std::uint8_t* rgb, int tw, int th, int x0, int y0, const RECT& r)
{
#if PLOTWELL_CODED_PICTURES
    const int w = r.right - r.left;
    if (w <= 0 || r.bottom <= r.top) return true;
    std::unordered_map<std::uint32_t, std::uint8_t> palette;
    std::vector<std::uint8_t> table;                        // blue, green, red, 0 a colour
    std::vector<std::vector<std::uint8_t>> indexes(static_cast<std::size_t>(th)); // of the tile's rows in the band
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w)), bits, header;
    struct coded_band {
        int top, height;
        std::vector<std::uint8_t> header, bits;
    };
    std::vector<coded_band> coded_bands;
    std::size_t coded_bytes = 0;
    const auto tile_row = [&](int y) { return static_cast<std::size_t>((y - y0) % th); };
    // the rows top .. bottom - 1 as one picture (rows bottom first)
    const auto put = [&](int top, int bottom) {
        bits.clear();
        for (int y = bottom - 1; y >= top; --y) {
            const std::vector<std::uint8_t>& line = indexes[tile_row(y)];
            for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] = line[static_cast<std::size_t>((r.left + x - x0) % tw)];
            pictures_code_row(row.data(), w, bits);
            bits.insert(bits.end(), {std::uint8_t{0}, static_cast<std::uint8_t>(y == top ? 1 : 0)});
        }
        BITMAPINFOHEADER info{};
        info.biSize = sizeof info;
        info.biWidth = w;
        info.biHeight = bottom - top;
        info.biPlanes = 1;
        info.biBitCount = 8;
        info.biCompression = BI_RLE8;
        info.biSizeImage = static_cast<DWORD>(bits.size());
        info.biClrUsed = static_cast<DWORD>(table.size() / 4);
        header.resize(sizeof info);
        std::memcpy(header.data(), &info, sizeof info);
        header.insert(header.end(), table.begin(), table.end());
        coded_bands.push_back(coded_band{top, bottom - top, header, bits});
        coded_bytes += header.size() + bits.size() + 80;
    };
    std::unordered_set<std::uint32_t> fresh;
    // the colours of the tile's row that the band has not yet
    const auto fresh_colours = [&](std::size_t ty) {
        fresh.clear();
        for (int x = 0; x < tw; ++x) {
            const std::uint32_t c = pictures_table_colour(rgb + (ty * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x)) * 3);
            if (!palette.count(c)) fresh.insert(c);
        }
        return fresh.size();
    };
    const auto index_row = [&](std::size_t ty) {
        std::vector<std::uint8_t>& line = indexes[ty];
        line.resize(static_cast<std::size_t>(tw));
        for (int x = 0; x < tw; ++x) {
            const std::uint32_t c = pictures_table_colour(rgb + (ty * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x)) * 3);
            auto found = palette.find(c);
            if (found == palette.end()) {
                found = palette.emplace(c, static_cast<std::uint8_t>(table.size() / 4)).first;
                table.insert(table.end(), {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                           static_cast<std::uint8_t>((c >> 16) & 0xFF), 0});
            }
            line[static_cast<std::size_t>(x)] = found->second;
        }
    };
    const auto start_band = [&] {
        palette.clear();
        table.clear();
        for (std::vector<std::uint8_t>& l : indexes) l.clear();
    };
    int band_top = r.top;
    for (int y = r.top; y < r.bottom; ++y) {
        const std::size_t ty = tile_row(y);
        if (!indexes[ty].empty()) continue;
        if (palette.size() + fresh_colours(ty) > 256) {
            // the band so far is one picture; this row starts the next, which takes in the row
            // above where their colours allow (a reader that rounds the bands' edges apart leaves
            // no gap between them then)
            put(band_top, y);
            start_band();
            band_top = y;
            const std::size_t above = tile_row(y - 1);
            index_row(above);
            if (above != ty && palette.size() + fresh_colours(ty) > 256) start_band();
            else band_top = y - 1;
        }
        index_row(ty);
    }
    put(band_top, r.bottom);
    if (coded_bytes >= static_cast<std::size_t>(w) * static_cast<std::size_t>(r.bottom - r.top) * 4) {
        // (runs that take no fewer bytes than the pixels go as the pixels)
        const int h = r.bottom - r.top;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(&pixels[(static_cast<std::size_t>(y) * w + x) * 3],
                            rgb + (tile_row(r.top + y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>((r.left + x - x0) % tw)) * 3,
                            3);
        blit_rgb24(dc, pixels.data(), w, h, r.left, r.top, w, h);
        return true;
    }
    for (const coded_band& b : coded_bands)
        if (!EnhMetaFileKeepsCodedDib(dc, r.left, b.top, w, b.height, 0, 0, w, b.height, b.header.data(), b.header.size(), b.bits.data(),
                                      b.bits.size(), SRCCOPY))
            return false;
    return true;
#else
    (void)dc, (void)rgb, (void)tw, (void)th, (void)x0, (void)y0, (void)r;
    return false;
#endif
}

} // namespace

void plot_graphics::gdi_picture_fill(const RECT& box, HRGN region)
{
    const colour_picture_fill& pf = colour_picture[current_colour_];
    const int tw = pf.tile_width > 0 ? pf.tile_width : pf.width, th = pf.tile_height > 0 ? pf.tile_height : pf.height;
    if (tw <= 0 || th <= 0 || pf.pixels.empty()) return;
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tw) * th * 3);
    if (tw == pf.width && th == pf.height) tile = pf.pixels;
    else img_resize_nearest(pf.pixels.data(), pf.width, pf.height, 3, tile.data(), tw, th);
    const int x0 = box.left - ((box.left % tw) + tw) % tw, y0 = box.top - ((box.top % th) + th) % th;
    // A metafile holds the tiles of few colours as pictures of coded rows, one for each rectangle
    // they fill, a see-through tile's holes in the plain colour filled under it: the tiles one by
    // one took four bytes a pixel of the page, and a see-through tile a record for each of its parts.
    std::vector<std::uint8_t> flat;
    bool coded = exporting && metafile_dc && brush_pattern_[current_colour_] == 0;
    if (coded) {
        flat = tile;
        if (pf.transparent >= 0) {
            const auto& c = colour_table_[current_colour_];
            const std::uint8_t kr = pf.transparent_colour & 0xFF, kg = (pf.transparent_colour >> 8) & 0xFF,
                               kb = (pf.transparent_colour >> 16) & 0xFF;
            for (std::size_t i = 0; i + 2 < flat.size(); i += 3)
                if (flat[i] == kr && flat[i + 1] == kg && flat[i + 2] == kb) {
                    flat[i] = static_cast<std::uint8_t>(c[0] & 255);
                    flat[i + 1] = static_cast<std::uint8_t>(c[1] & 255);
                    flat[i + 2] = static_cast<std::uint8_t>(c[2] & 255);
                }
        }
        coded = pictures_rows_of_few_colours(flat.data(), tw, th);
    }
    for (HDC dc : targets()) {
        HRGN clip = CreateRectRgn(clip_rect_.left, clip_rect_.top, clip_rect_.right, clip_rect_.bottom);
        if (region) CombineRgn(clip, clip, region, RGN_AND);
        else {
            HRGN r = CreateRectRgn(box.left, box.top, box.right, box.bottom);
            CombineRgn(clip, clip, r, RGN_AND);
            DeleteObject(r);
        }
        gdi_select_clip_region(dc, clip);
        if (coded && dc == metafile_dc) {
            const RECT whole{std::max(box.left, clip_rect_.left), std::max(box.top, clip_rect_.top),
                             std::min(box.right, clip_rect_.right), std::min(box.bottom, clip_rect_.bottom)};
            std::vector<RECT> parts;
            if (!region) {
                parts.push_back(whole);
            } else {
                parts = pictures_region_columns(clip);
            }
            std::vector<std::uint8_t> part;
            for (const RECT& r : parts) {
                if (pictures_coded_tiles(dc, flat.data(), tw, th, x0, y0, r)) continue;
                // (a rectangle past what a coded picture may hold goes as its pixels)
                const int w = r.right - r.left, h = r.bottom - r.top;
                part.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        std::memcpy(&part[(static_cast<std::size_t>(y) * w + x) * 3],
                                    &flat[(static_cast<std::size_t>((r.top + y - y0) % th) * tw + static_cast<std::size_t>((r.left + x - x0) % tw)) * 3],
                                    3);
                blit_rgb24(dc, part.data(), w, h, r.left, r.top, w, h);
            }
            DeleteObject(clip);
            gdi_select_clip_region(dc, clip_on_ ? clip_region_ : nullptr);
            continue;
        }
        if (region && dc == metafile_dc) {
            // Readers draw pictures past a clip region: the polygon's pixels are copied in
            // rectangles of them, each filled with its part of the tiles.
            std::vector<std::uint8_t> part;
            for (const RECT& r : pictures_region_rectangles(clip)) {
                const int w = r.right - r.left, h = r.bottom - r.top;
                part.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int ty = (r.top + y - y0) % th, tx = (r.left + x - x0) % tw;
                        std::memcpy(&part[(static_cast<std::size_t>(y) * w + x) * 3],
                                    &tile[(static_cast<std::size_t>(ty) * tw + tx) * 3], 3);
                    }
                gdi_blit_whole(dc, part.data(), w, h, r.left, r.top,
                               pf.transparent >= 0 ? static_cast<long long>(pf.transparent_colour) : -1LL, &box);
            }
            DeleteObject(clip);
            gdi_select_clip_region(dc, clip_on_ ? clip_region_ : nullptr);
            continue;
        }
        for (int ty = y0; ty < box.bottom; ty += th)
            for (int tx = x0; tx < box.right; tx += tw) {
                gdi_blit_whole(dc, tile.data(), tw, th, tx, ty, pf.transparent >= 0 ? static_cast<long long>(pf.transparent_colour) : -1LL,
                               &box);
            }
        DeleteObject(clip);
        gdi_select_clip_region(dc, clip_on_ ? clip_region_ : nullptr);
    }
}

void plot_graphics::gr_draw_picture(const picture_placement& p)
{
    if (ps_output() && !ps_file_) return;
    picture_target t;
    t.file_name = p.file;
    const double ph = page_height_pct_ * 100;
    if (p.whole_device) {
        t.left = 0;
        t.top = 0;
        t.right = static_cast<int>(page_width_pct_ * 100);
        t.bottom = static_cast<int>(ph);
    } else {
        t.left = static_cast<int>(p.x1 * page_width_pct_);
        t.right = static_cast<int>(p.x2 * page_width_pct_);
        t.top = static_cast<int>(ph - p.y2 * page_height_pct_);
        t.bottom = static_cast<int>(ph - p.y1 * page_height_pct_);
    }
    t.crop_left = p.cut_left;
    t.crop_width = 1 - p.cut_left - p.cut_right;
    t.crop_top = p.cut_top;
    t.crop_height = 1 - p.cut_top - p.cut_bottom;
    draw_bitmap(t, p.transparent_colour, p.option, p.tolerance);
}

void plot_graphics::draw_bitmap(const picture_target& placement, int transparent, int filter, int tolerance)
{
    if (ps_output() && !ps_file_) return;
    int W = 0, H = 0;
    const std::shared_ptr<const std::vector<std::uint8_t>> decoded = decoded_bitmap(placement.file_name, W, H);
    if (!decoded) {
        // The chart is drawn without the picture; the user learns which picture and why.
        const std::string text = "The picture " + placement.file_name + " cannot be drawn: " + last_picture_problem_;
        if (settings && settings->app.show_warning) settings->app.show_warning(text);
        else WriteStandardError(text + "\n");
        return;
    }
    const int L = placement.left, T = placement.top, R = placement.right, B = placement.bottom;
    const int D = R - L;
    std::uint32_t key = 0;
    if (transparent >= 0 && transparent < 256) {
        const auto& c = colour_table_[transparent];
        key = static_cast<std::uint32_t>(c[0] | (c[1] << 8) | (c[2] << 16));
    }
    // the decoded picture is shared with the other lines that draw it: what is changed is a copy
    const std::uint8_t* const picture = decoded->data();
    if (ps_output()) {
        ps_draw_bitmap(placement, transparent >= 0 && transparent < 256 ? static_cast<long long>(key) : -1LL, filter, tolerance,
                       *decoded, W, H);
        return;
    }
    // (a metafile keeps no transparent copy that readers draw: its opaque parts are copied)
    const auto keyed_copy = [&](HDC dc, const std::uint8_t* pixels, int w, int h, int at_x, int at_y) {
        if (dc == metafile_dc) metafile_blit_keyed(dc, pixels, w, h, at_x, at_y, key);
        else blit_rgb24_transparent(dc, pixels, w, h, at_x, at_y, key);
    };
    if (placement.tiles != 0) {
        int tw = W, th = H;
        std::vector<std::uint8_t> tile;
        if (placement.tiles > 1) {
            tw = D / placement.tiles;
            th = static_cast<int>(static_cast<double>(H) / W * tw);
            if (tw <= 0 || th <= 0) return;
            tile.resize(static_cast<std::size_t>(tw) * th * 3);
            img_resize_nearest(picture, W, H, 3, tile.data(), tw, th);
        }
        if (transparent >= 0) {
            if (tile.empty()) tile = *decoded;
            img_replace_colour(tile.data(), tw, th, key, key, tolerance);
        }
        const std::uint8_t* const pixels = tile.empty() ? picture : tile.data();
        for (HDC dc : targets()) {
            IntersectClipRect(dc, L, T, R, B);
            for (int y = T; y < B; y += th)
                for (int x = L; x < R; x += tw) {
                    if (transparent >= 0) keyed_copy(dc, pixels, tw, th, x, y);
                    else blit_rgb24(dc, pixels, tw, th, x, y, tw, th);
                }
            gdi_select_clip_region(dc, clip_on_ ? clip_region_ : nullptr);
        }
        return;
    }
    const auto [x, y, width, height] = pictures_placed_box(placement, W, H);
    if (width <= 0 || height <= 0) return;
    const std::vector<HDC> dcs = targets();
    if (filter != 0) {
        std::vector<std::uint8_t> resampled(static_cast<std::size_t>(width) * height * 3);
        img_resample_filtered(picture, W, H, resampled.data(), width, height, 3, filter - 1);
        const int vw = static_cast<int>(width * placement.crop_width), vh = static_cast<int>(height * placement.crop_height);
        for (HDC dc : dcs) {
            // the visible part is the top-left vw × vh of the resampled picture
            std::vector<std::uint8_t> part(static_cast<std::size_t>(std::max(vw, 1)) * std::max(vh, 1) * 3);
            if (vw > 0 && vh > 0) {
                img_crop(resampled.data(), width, height, part.data(), 0, 0, vw, vh, 3);
                blit_rgb24(dc, part.data(), vw, vh, x, y, vw, vh);
            }
        }
    } else if (transparent >= 0) {
        // (each pixel of the resized picture is one of the picture's: its colours are replaced there)
        std::vector<std::uint8_t> resized(static_cast<std::size_t>(width) * height * 3);
        img_resize_nearest(picture, W, H, 3, resized.data(), width, height);
        img_replace_colour(resized.data(), width, height, key, key, tolerance);
        for (HDC dc : dcs) keyed_copy(dc, resized.data(), width, height, x, y);
    } else if (placement.crop_width != 1 || placement.crop_height != 1) {
        const int cx = static_cast<int>(W * placement.crop_left);
        const int cy = static_cast<int>(H * (1 - placement.crop_top - placement.crop_height));
        const int cw = static_cast<int>(W * placement.crop_width), ch = static_cast<int>(H * placement.crop_height);
        if (cw <= 0 || ch <= 0) return;
        std::vector<std::uint8_t> part(static_cast<std::size_t>(cw) * ch * 3);
        img_crop(picture, W, H, part.data(), std::max(cx, 0), std::max(cy, 0), cw, ch, 3);
        for (HDC dc : dcs) blit_rgb24(dc, part.data(), cw, ch, x, y, width, height);
    } else {
        const int w = static_cast<int>(width * placement.crop_width), h = static_cast<int>(height * placement.crop_height);
        HBITMAP kept = dcs.empty() || w <= 0 || h <= 0 ? nullptr : decoded_picture_bitmap(placement.file_name, dcs.front());
        for (HDC dc : dcs) {
            if (!kept) {
                blit_rgb24(dc, picture, W, H, x, y, w, h);
                continue;
            }
            // the bitmap the picture's other lines copy from too
            HDC memory = CreateCompatibleDC(dc);
            if (!memory) continue;
            HGDIOBJ previous = SelectObject(memory, kept);
            if (w == W && h == H) BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
            else StretchBlt(dc, x, y, w, h, memory, 0, 0, W, H, SRCCOPY);
            SelectObject(memory, previous);
            DeleteDC(memory);
        }
    }
}

void plot_graphics::ps_draw_bitmap(const picture_target& placement, long long key, int filter, int tolerance,
                                   const std::vector<std::uint8_t>& picture, int W, int H)
{
    const int page_h = static_cast<int>(page_height_pct_ * 100);
    const int L = placement.left, T = placement.top, R = placement.right, B = placement.bottom;
    const int D = R - L, E = B - T;
    char text[240];
    // the picture (pw x ph pixels) over the device rectangle x, y (its top), w, h
    const auto put = [&](const std::uint8_t* pixels, int pw, int ph, long long transparent_key, int x, int y, int w, int h) {
        if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0) return;
        const std::string body = ps_picture_body(pixels, pw, ph, transparent_key);
        if (body.empty()) return;
        std::snprintf(text, sizeof text, "gsave\n%d %d translate\n%d %d div %d %d div scale\n", x, page_h - y - h, w, pw, h, ph);
        ps_put(text, std::strlen(text));
        ps_put(body.data(), body.size());
        ps_put("grestore\n", 9);
    };
    std::vector<std::uint8_t> copy;
    const auto keyed = [&](const std::vector<std::uint8_t>& pixels, int w, int h) -> const std::uint8_t* {
        if (key < 0) return pixels.data();
        copy = pixels;
        img_replace_colour(copy.data(), w, h, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key), tolerance);
        return copy.data();
    };
    if (placement.tiles != 0) {
        int tw = W, th = H;
        std::vector<std::uint8_t> tile;
        if (placement.tiles > 1) {
            tw = D / placement.tiles;
            th = static_cast<int>(static_cast<double>(H) / W * tw);
            if (tw <= 0 || th <= 0) return;
            tile.resize(static_cast<std::size_t>(tw) * th * 3);
            img_resize_nearest(picture.data(), W, H, 3, tile.data(), tw, th);
        } else {
            tile = picture;
        }
        if (D <= 0 || E <= 0) return;
        const std::string body = ps_picture_body(keyed(tile, tw, th), tw, th, key);
        if (body.empty()) return;
        // the tiles as a pattern whose cells start at the rectangle's top left corner
        std::snprintf(text, sizeof text,
                      "/PwPicture << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %d %d] /XStep %d /YStep %d\n"
                      "/PaintProc {pop\n",
                      tw, th, tw, th);
        ps_put(text, std::strlen(text));
        ps_put(body.data(), body.size());
        std::snprintf(text, sizeof text, "} >> [1 0 0 1 %d %d] makepattern def\ngsave PwPicture setpattern %d %d %d %d rectfill grestore\n",
                      L, page_h - T, L, page_h - B, D, E);
        ps_put(text, std::strlen(text));
        return;
    }
    const auto [x, y, width, height] = pictures_placed_box(placement, W, H);
    if (width <= 0 || height <= 0) return;
    if (filter != 0) {
        std::vector<std::uint8_t> resampled(static_cast<std::size_t>(width) * height * 3);
        img_resample_filtered(picture.data(), W, H, resampled.data(), width, height, 3, filter - 1);
        const int vw = static_cast<int>(width * placement.crop_width), vh = static_cast<int>(height * placement.crop_height);
        if (vw <= 0 || vh <= 0) return;
        std::vector<std::uint8_t> part(static_cast<std::size_t>(vw) * vh * 3);
        img_crop(resampled.data(), width, height, part.data(), 0, 0, vw, vh, 3);
        put(part.data(), vw, vh, -1, x, y, vw, vh);
    } else if (key >= 0) {
        put(keyed(picture, W, H), W, H, key, x, y, width, height);
    } else if (placement.crop_width != 1 || placement.crop_height != 1) {
        const int cx = static_cast<int>(W * placement.crop_left);
        const int cy = static_cast<int>(H * (1 - placement.crop_top - placement.crop_height));
        const int cw = static_cast<int>(W * placement.crop_width), ch = static_cast<int>(H * placement.crop_height);
        if (cw <= 0 || ch <= 0) return;
        std::vector<std::uint8_t> part(static_cast<std::size_t>(cw) * ch * 3);
        img_crop(picture.data(), W, H, part.data(), std::max(cx, 0), std::max(cy, 0), cw, ch, 3);
        put(part.data(), cw, ch, -1, x, y, width, height);
    } else {
        put(picture.data(), W, H, -1, x, y, static_cast<int>(width * placement.crop_width),
            static_cast<int>(height * placement.crop_height));
    }
}

} // namespace plotwell
