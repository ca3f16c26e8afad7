// The bitmap formats of picture export: crop, grey, scale, colour depth and the writers.
#include "plotwell/app/export_settings_dialogs.h"
#include "plotwell/app/gfl/gfl155.h"
#include "plotwell/app/imagelib/imagelib.h"
#include "plotwell/app/picture_export.h"
#include "plotwell/app/plot_app.h"
#include "platform/rtl/System.h"
#include "platform/win/WinBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace plotwell {

namespace {
using gfl_init_proc = GFL_ERROR (*)();
using gfl_enable_lzw_proc = void (*)(GFL_BOOL);
using gfl_default_params_proc = void (*)(GFL_SAVE_PARAMS*);
using gfl_format_index_proc = std::int32_t (*)(const char*);
using gfl_save_proc = GFL_ERROR (*)(const char*, const GFL_BITMAP*, const GFL_SAVE_PARAMS*);
using gfl_error_string_proc = const char* (*)(GFL_ERROR);
using gfl_exit_proc = void (*)();

bool write_gif(const std::string& file_name, const std::vector<std::uint8_t>& pixels, int width, int height,
               const std::uint8_t* palette, bool colour, bool transparent, double dpi,
               std::string& error)
{
    gif_library gif;
    if (!gif.loaded()) {
        error = "GIF pictures cannot be written: libgfl155 is not available.";
        return false;
    }
    static const char* const names[] = {"gflLibraryInit", "gflEnableLZW", "gflGetDefaultSaveParams", "gflGetFormatIndexByName",
                                        "gflSaveBitmap", "gflGetErrorString", "gflLibraryExit"};
    void* procs[7];
    for (int i = 0; i < 7; ++i) {
        procs[i] = gif.symbol(names[i]);
        if (!procs[i]) {
            error = std::string("Unable to load ") + (i == 0 ? "glfLibraryInit" : names[i]);
            return false;
        }
    }
    reinterpret_cast<gfl_init_proc>(procs[0])();
    reinterpret_cast<gfl_enable_lzw_proc>(procs[1])(1);
    GFL_SAVE_PARAMS params{};
    reinterpret_cast<gfl_default_params_proc>(procs[2])(&params);
    params.FormatIndex = reinterpret_cast<gfl_format_index_proc>(procs[3])("gif");
    params.Compression = 1;
    GFL_COLORMAP map{};
    for (int i = 0; i < 256; ++i) {
        map.Red[i] = palette[i * 4 + 2];
        map.Green[i] = palette[i * 4 + 1];
        map.Blue[i] = palette[i * 4];
    }
    GFL_BITMAP bitmap{};
    bitmap.Type = colour ? GFL_COLORS : GFL_GREY;
    bitmap.Width = width;
    bitmap.Height = height;
    bitmap.BytesPerLine = static_cast<std::uint32_t>(width);
    bitmap.ComponentsPerPixel = 1;
    bitmap.BitsPerComponent = 8;
    bitmap.Xdpi = bitmap.Ydpi = static_cast<std::uint16_t>(std::lround(std::clamp(dpi, 1.0, 65535.0)));
    bitmap.TransparentIndex = transparent ? 0 : -1;
    bitmap.ColorUsed = 256;
    bitmap.ColorMap = &map;
    bitmap.Data = const_cast<std::uint8_t*>(pixels.data());
    // (the library opens the name it is given as the system names the file)
    const GFL_ERROR e = reinterpret_cast<gfl_save_proc>(procs[4])(FileNameToOs(file_name).SystemChars(), &bitmap, &params);
    if (e != GFL_NO_ERROR) error = std::string("GflError :") + reinterpret_cast<gfl_error_string_proc>(procs[5])(e);
    reinterpret_cast<gfl_exit_proc>(procs[6])();
    return e == GFL_NO_ERROR;
}
// Rows top to bottom-1, columns left to right-1 of a bitmap `width` pixels wide as RGB bytes.
bool read_rgb_rows(HBITMAP bitmap, HDC dc, int width, int height, int left, int top, int right, int bottom,
                   std::vector<std::uint8_t>& pixels)
{
    if (!dc) return false;
    const std::size_t columns = static_cast<std::size_t>(right - left);
    pixels.resize(columns * static_cast<std::size_t>(bottom - top) * 3);
    constexpr int band = 32;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> rows(row_bytes * band);
    BITMAPINFO info{};
    for (int y = top; y < bottom; y += band) {
        const int count = std::min(band, bottom - y);
        info.bmiHeader = BITMAPINFOHEADER{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (GetDIBits(dc, bitmap, static_cast<UINT>(y), static_cast<UINT>(count), rows.data(), &info, DIB_RGB_COLORS) != count)
            return false;
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* in = rows.data() + static_cast<std::size_t>(k) * row_bytes + static_cast<std::size_t>(left) * 4;
            std::uint8_t* out = pixels.data() + (static_cast<std::size_t>(y - top + k) * columns) * 3;
            for (std::size_t x = 0; x < columns; ++x) { // blue, green, red and a zero in
                out[3 * x] = in[4 * x + 2];
                out[3 * x + 1] = in[4 * x + 1];
                out[3 * x + 2] = in[4 * x];
            }
        }
    }
    return true;
}

// The rows top to bottom-1, columns left to right-1 of a 32-bit bitmap as RGB bytes, made in the
// bitmap's own pixels (three bytes of every four, each row moved to the front): the picture is
// not copied. Null when the bitmap is not a 32-bit picture of that size (its rows are then read
// as a copy).
std::uint8_t* rgb_rows_in_place(HBITMAP bitmap, int width, int height, int left, int top, int right, int bottom)
{
    if (!bitmap || bitmap->isDibSection()) return nullptr;
    QImage& image = bitmap->image;
    const bool rgb = image.format() == QImage::Format_RGB888;
    if ((!rgb && image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) ||
        image.width() != width || image.height() != height)
        return nullptr;
    std::uint8_t* base = image.bits();
    if (!base) return nullptr;
    const std::size_t columns = static_cast<std::size_t>(right - left);
    const std::size_t stride = static_cast<std::size_t>(image.bytesPerLine());
    std::uint8_t* out = base;
    if (rgb) { // the rows are red, green and blue already: only moved together
        for (int y = top; y < bottom; ++y, out += columns * 3)
            std::memmove(out, base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left) * 3, columns * 3);
        return base;
    }
    // (each byte written lies before every byte still to be read: the rows only move forward)
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* in = base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left) * 4;
        for (std::size_t x = 0; x < columns; ++x, in += 4, out += 3) { // blue, green, red and a fourth byte in
            const std::uint8_t b = in[0], g = in[1], r = in[2];
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
    return base;
}

// The palette: the colours the drawing used (every table colour at depth 8), or greys. Returns
// the number of entries.
int export_palette(const plot_graphics& gr, bool colour, int depth, std::uint8_t* palette)
{
    int entries = 0;
    const auto& table = gr.colours();
    for (int i = 0; i < 256; ++i) {
        if (colour) {
            if (depth != 8 && !gr.colours_used()[static_cast<std::size_t>(i)]) continue;
            palette[entries * 4 + 0] = static_cast<std::uint8_t>(table[static_cast<std::size_t>(i)][2]);
            palette[entries * 4 + 1] = static_cast<std::uint8_t>(table[static_cast<std::size_t>(i)][1]);
            palette[entries * 4 + 2] = static_cast<std::uint8_t>(table[static_cast<std::size_t>(i)][0]);
        } else {
            palette[entries * 4 + 0] = palette[entries * 4 + 1] = palette[entries * 4 + 2] = static_cast<std::uint8_t>(i);
        }
        ++entries;
    }
    return entries;
}

// The rows a writer gets: RGB, 8-bit indexes or 16-bit pixels, and their size.
struct picture_rows {
    std::vector<std::uint8_t> copy; // RGB rows read out of the bitmap or scaled
    std::vector<std::uint8_t> out;  // the rows converted for the writer
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0;
};

// The part of a picture width x height that the drawing reached: left, top, right, bottom.
struct crop_box {
    int left, top, right, bottom;
};
crop_box drawn_box(const plot_graphics& gr, int width, int height)
{
    const drawn_extent_box& e = gr.drawn_extent;
    if (!e.empty() && (e.min_x > 0 || e.max_x < width || e.min_y > 0 || e.max_y < height)) {
        const int l = std::max(e.min_x, 0), t = std::max(e.min_y, 0);
        const int r = std::min(e.max_x, width), b = std::min(e.max_y, height);
        if (r > l && b > t) return {l, t, r, b};
    }
    return {0, 0, width, height};
}

// The drawn part of the picture as RGB rows, read from the bitmap a band of rows at a time (the
// whole bitmap is never copied at once): the bitmap's own pixels where they can hold the rows,
// else a copy. Null when the bitmap cannot be read.
std::uint8_t* drawn_rgb_rows(const plot_graphics& gr, HBITMAP bitmap, HDC dc, picture_rows& p)
{
    const int width = p.width, height = p.height;
    const auto [left, top, right, bottom] = drawn_box(gr, width, height);
    std::uint8_t* rgb = rgb_rows_in_place(bitmap, width, height, left, top, right, bottom);
    if (!rgb) {
        if (!read_rgb_rows(bitmap, dc, width, height, left, top, right, bottom, p.copy))
            return nullptr;
        rgb = p.copy.data();
    }
    p.width = right - left;
    p.height = bottom - top;
    return rgb;
}

// Greys, scaling and the conversion to the writer's depth; the palette becomes the one of
// 8-bit indexes (256 entries) where it is used.
void convert_rows(std::uint8_t* rgb, const bitmap_export_settings& s, int depth, std::uint8_t* palette,
                  int& entries, picture_rows& p)
{
    if (!s.colour) img_rgb24_to_grey(rgb, p.width, p.height);
    if (s.scale > 1 && depth != 8) {
        const int w2 = static_cast<int>(p.width * s.scale), h2 = static_cast<int>(p.height * s.scale);
        std::vector<std::uint8_t> big(static_cast<std::size_t>(w2) * h2 * 3);
        img_resize_rgb24(rgb, p.width, p.height, big.data(), w2, h2, 0xFFFFFFFFu);
        p.copy.swap(big);
        rgb = p.copy.data();
        p.width = w2;
        p.height = h2;
    }
    p.data = rgb;
    if (depth == 8) {
        p.out.resize(static_cast<std::size_t>(p.width) * p.height);
        if (s.colour) {
            img_rgb24_to_palette8(rgb, p.width, p.height, p.out.data(), 256, palette, 1);
        } else {
            img_rgb24_to_grey8(rgb, p.width, p.height, p.out.data());
            for (int i = 0; i < 256; ++i) palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<std::uint8_t>(i);
        }
        entries = 256;
        if (s.scale > 1) {
            const int w2 = static_cast<int>(p.width * s.scale), h2 = static_cast<int>(p.height * s.scale);
            std::vector<std::uint8_t> big(static_cast<std::size_t>(w2) * h2);
            img_resize_palette8(p.out.data(), p.width, p.height, big.data(), w2, h2, 256, palette);
            p.out.swap(big);
            p.width = w2;
            p.height = h2;
        }
        p.data = p.out.data();
    } else if (depth == 16) {
        p.out.resize(static_cast<std::size_t>(p.width) * p.height * 2);
        img_rgb24_to_rgb16(rgb, p.width, p.height, p.out.data(), 1, 1);
        p.data = p.out.data();
    }
}

// The resolution of the picture in dots per inch, and in pixels per metre (PNG, BMP).
double picture_dpi(const bitmap_export_settings& s) { return s.dots_per_inch > 0 ? s.dots_per_inch : 96.0; }
std::uint32_t pixels_per_metre(const bitmap_export_settings& s)
{
    return static_cast<std::uint32_t>(std::lround(std::min(picture_dpi(s), 1e6) / 0.0254));
}

// The name a message gives the file written: the one the user asked for.
const std::string& shown_name(const bitmap_export_settings& s, const std::string& file_name)
{
    return s.shown_name.empty() ? file_name : s.shown_name;
}

// The written file closed; false (with the reason) where the image library failed on it, or the
// file could not be written whole (`file_name`: the name the message gives).
bool close_picture_output(img_output output, const std::string& file_name, std::string& error)
{
    std::int32_t status = img_get_last_error();
    img_close_output(output);
    if (status == 0) status = img_get_last_error();
    if (status != 0) {
        error = format_text("Cannot write %s (image library error %d)", file_name.c_str(), status);
        return false;
    }
    return true;
}

// The rows through the image library's writer of the type.
bool write_picture_file(const std::string& file_name, const bitmap_export_settings& s, const picture_rows& p,
                        int depth, int entries, std::uint8_t* palette, std::string& error)
{
    const std::uint8_t* data = p.data;
    const int width = p.width, height = p.height;
    // the resolution in each format's own unit: pixels per metre (PNG, BMP), per inch (TIFF, JPEG)
    const double dpi = picture_dpi(s);
    const std::uint32_t per_metre = pixels_per_metre(s);
    const std::int32_t bmp_resolution[2] = {static_cast<std::int32_t>(per_metre), static_cast<std::int32_t>(per_metre)};
    const std::uint32_t png_resolution[3] = {per_metre, per_metre, 1};
    const auto per_inch = static_cast<std::uint32_t>(std::lround(std::clamp(dpi, 1.0, 65535.0)));
    const std::uint32_t inch_resolution[3] = {per_inch, per_inch, 2};
    const std::uint32_t jpeg_density[3] = {per_inch, per_inch, 1};

    img_output output = img_open_file_output(file_name.c_str());
    if (!output) {
        error = "Cannot open " + shown_name(s, file_name);
        return false;
    }
    switch (s.type) {
    case TYPE_BMP:
        img_write_bmp(output, data, width, height, depth, depth == 8 ? entries : 0, depth == 8 ? palette : nullptr,
                      depth == 8 ? 1 : 0, bmp_resolution);
        break;
    case TYPE_JPEG: img_write_jpeg(output, data, width, height, 25, 0, 24, jpeg_density); break;
    case TYPE_PNG:
        if (depth == 8) {
            img_set_write_transparency(s.transparent ? 1 : 0);
            if (s.transparent) img_set_transparent_colour(0, palette[2], palette[1], palette[0], 0);
            img_write_png(output, data, width, height, width, 8, entries, palette, 3, 0, 0, png_resolution);
            img_set_write_transparency(0);
        } else {
            img_write_png(output, data, width, height, static_cast<std::uint32_t>(width) * 3, 8, entries, palette, 2, 0,
                          0, png_resolution);
        }
        break;
    case TYPE_PCX: img_write_pcx(output, data, width, height, depth, palette, dpi); break;
    case TYPE_PSD: img_write_psd(output, data, width, height, depth, palette, dpi); break;
    case TYPE_TIFF: img_write_tiff(output, data, width, height, depth, palette, 7, inch_resolution); break;
    case TYPE_TGA: img_write_tga(output, data, width, height, depth == 8 ? 8 : 24, palette); break;
    default: break;
    }
    return close_picture_output(output, shown_name(s, file_name), error);
}
// The rows of a picture drawn a band at a time, each kept as how it differs from the row above
// (the bytes XOR the row above's), with runs of 16 or more equal bytes left out: a drawing's rows
// are mostly like their neighbours, so that the picture takes a small part of its pixels' room.
// Each row is a list of parts (equal bytes, differing bytes and their XOR) up to its end.
class row_differences {
public:
    explicit row_differences(std::size_t row_bytes) : above_(row_bytes, 0), changes_(row_bytes, 0), row_(row_bytes, 0) {}

    void add(const std::uint8_t* row)
    {
        const std::size_t n = above_.size();
        if (std::memcmp(row, above_.data(), n) == 0) { // (most rows of a drawing)
            segment(n, nullptr, 0);
            ++rows_;
            return;
        }
        const std::uint8_t* above = above_.data();
        std::uint8_t* x = changes_.data();
        std::size_t i = 0;
        while (i < n) {
            const std::size_t changed_from = i + equal_from(row, above, i, n);
            // (a run of fewer than 16 equal bytes stays among the differing ones: it costs less there)
            std::size_t end = changed_from;
            while (end < n) {
                const std::size_t next = end + 1, equal = equal_from(row, above, next, n);
                if (equal >= 16 || next + equal == n) {
                    end = next;
                    break;
                }
                end = next + equal;
            }
            for (std::size_t k = changed_from; k < end; ++k) {
                x[k - changed_from] = row[k] ^ above[k];
                // (the first row is set against nothing: its bytes do not count as changes)
                differing_ += rows_ > 0 && row[k] != above[k];
            }
            segment(changed_from - i, x, end - changed_from);
            i = end;
        }
        std::memcpy(above_.data(), row, n);
        ++rows_;
    }

    // Whether at most one byte in 128 differs from the byte above it.
    bool mostly_alike() const { return differing_ <= std::uint64_t(above_.size()) * rows_ / 128; }

    // Row r, asked for in order from row 0 (again from row 0 for another pass); null otherwise.
    const std::uint8_t* row(std::uint32_t r)
    {
        if (r == 0) {
            read_chunk_ = 0;
            read_ = 0;
            next_ = 0;
            std::fill(row_.begin(), row_.end(), std::uint8_t{0});
        }
        if (r != next_ || r >= rows_) return nullptr;
        std::size_t i = 0;
        while (i < row_.size()) {
            std::uint32_t same = 0, changed = 0;
            const std::uint8_t* bytes = next_segment(same, changed);
            i += same;
            for (std::size_t k = 0; k < changed; ++k) row_[i + k] ^= bytes[k];
            i += changed;
        }
        ++next_;
        return row_.data();
    }

private:
    // The number of bytes from i on (to n at most) where a and b are equal, eight at a time.
    static std::size_t equal_from(const std::uint8_t* a, const std::uint8_t* b, std::size_t i, std::size_t n)
    {
        std::size_t k = i;
        for (; k + 8 <= n; k += 8) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, a + k, 8);
            std::memcpy(&wb, b + k, 8);
            if (wa != wb) break;
        }
        while (k < n && a[k] == b[k]) ++k;
        return k - i;
    }

    // A part of a row kept: the count of equal bytes, then the differing bytes' count and their
    // XOR, whole in one block of the store (blocks of 256 kB: a store that grows does not copy
    // what it holds, nor take twice its room for a while).
    void segment(std::size_t same, const std::uint8_t* changed, std::size_t count)
    {
        const std::size_t bytes = 8 + count;
        if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
            const std::size_t size = std::max<std::size_t>(bytes, 256 * 1024);
            blocks_.push_back(block{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]), 0, size});
        }
        block& b = blocks_.back();
        std::uint8_t* out = b.bytes.get() + b.used;
        const auto head = static_cast<std::uint32_t>(same), length = static_cast<std::uint32_t>(count);
        std::memcpy(out, &head, 4);
        std::memcpy(out + 4, &length, 4);
        if (count) std::memcpy(out + 8, changed, count);
        b.used += bytes;
    }
    const std::uint8_t* next_segment(std::uint32_t& same, std::uint32_t& count)
    {
        while (read_ >= blocks_[read_chunk_].used) {
            ++read_chunk_;
            read_ = 0;
        }
        const std::uint8_t* at = blocks_[read_chunk_].bytes.get() + read_;
        std::memcpy(&same, at, 4);
        std::memcpy(&count, at + 4, 4);
        read_ += 8 + std::size_t(count);
        return at + 8;
    }

    struct block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t used, size;
    };
    std::vector<std::uint8_t> above_, changes_, row_;
    std::vector<block> blocks_;
    std::uint64_t differing_ = 0;
    std::uint32_t rows_ = 0, next_ = 0;
    std::size_t read_chunk_ = 0, read_ = 0;
};
} // namespace

// Whether more than one byte in 16 of the rows top to bottom-1 of the band differs from the byte
// above it (the band's first row is set against nothing): a picture of that much detail is left to
// the libpng writer, whose search for earlier strings packs it tighter than runs do.
bool dense_band(const QImage& image, int top, int bottom, int left, std::size_t row_bytes)
{
    std::uint64_t differing = 0, compared = 0;
    for (int y = top + 1; y < bottom; ++y) {
        const std::uint8_t* row = image.constScanLine(y) + static_cast<std::size_t>(left) * 3;
        const std::uint8_t* above = image.constScanLine(y - 1) + static_cast<std::size_t>(left) * 3;
        compared += row_bytes;
        if (std::memcmp(row, above, row_bytes) == 0) continue;
        for (std::size_t i = 0; i < row_bytes; ++i) differing += row[i] != above[i];
    }
    return differing * 16 > compared;
}

bool export_png_in_bands(HBITMAP band, int band_rows, const std::function<bool(int top)>& draw,
                         const std::function<void()>& drawn, const std::string& file_name,
                         const bitmap_export_settings& s, int width, int height, std::string& error)
{
    const plot_graphics& gr = plot_app().layer;
    const std::string& shown = shown_name(s, file_name);
    if (!band || band->image.format() != QImage::Format_RGB888 || band->image.width() != width || band_rows <= 0 ||
        band->image.height() < band_rows) {
        error = "Cannot draw the picture to write " + shown;
        return false;
    }
    QImage& image = band->image;
    std::optional<crop_box> box;
    // The rows go as they are drawn into the PNG's own packing of runs (img_png_runs), or, where the
    // first band is dense with detail or the PNG is to hold more than the runs' writer writes, into
    // a store of differences for the libpng writer.
    std::optional<img_png_runs> packed;
    std::optional<row_differences> rows;
    for (int top = 0; top < (box ? box->bottom : height); top += band_rows) {
        // (each band starts black, as a whole new picture does: the first as the band came, from
        // CreateBitmap, the later ones cleared: clearing the first again wrote all its bytes twice)
        if (top > 0) std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
        if (!draw(top)) return false;
        if (!box) {
            // the drawing's reach is known once it has been drawn
            box = drawn_box(gr, width, height);
            const auto columns = static_cast<std::size_t>(box->right - box->left);
            if (img_png_runs_usable() && !dense_band(image, std::max(top, box->top) - top,
                                                     std::min(top + band_rows, box->bottom) - top, box->left, columns * 3))
                packed.emplace(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(box->bottom - box->top), 3);
            else
                rows.emplace(columns * 3);
        }
        for (int y = std::max(top, box->top); y < std::min(top + band_rows, box->bottom); ++y) {
            const std::uint8_t* row = image.constScanLine(y - top) + static_cast<std::size_t>(box->left) * 3;
            if (packed)
                packed->add(row);
            else
                rows->add(row);
        }
    }
    const auto columns = static_cast<std::uint32_t>(box->right - box->left);
    const auto lines = static_cast<std::uint32_t>(box->bottom - box->top);
    const std::uint32_t per_metre = pixels_per_metre(s);
    const std::uint32_t png_resolution[3] = {per_metre, per_metre, 1};
    std::uint8_t palette[1024] = {};
    const int entries = export_palette(gr, true, 24, palette);
    // (the band goes before the writer's buffers come: the two are not held at once)
    if (drawn) drawn();
    img_output output = img_open_file_output(file_name.c_str());
    if (!output) {
        error = "Cannot open " + shown;
        return false;
    }
    if (packed)
        img_write_png_runs(output, *packed, entries, palette, png_resolution);
    else
        img_write_png_rows(output, [&](std::uint32_t r) { return rows->row(r); }, rows->mostly_alike(), columns, lines,
                           columns * 3, 8, entries, palette, 2, 0, 0, png_resolution);
    return close_picture_output(output, shown, error);
}

bool export_picture(HBITMAP bitmap, const std::string& file_name, HDC dc, const bitmap_export_settings& s, int width,
                    int height, std::string& error)
{
    CPlotApp& app = plot_app();
    const plot_graphics& gr = app.layer;
    int depth = s.type == TYPE_JPEG ? 24 : s.depth;
    // 16-bit pictures only fit the BMP writer; the others write 24 bits instead of an empty file.
    if (depth == 16 && s.type != TYPE_BMP) depth = 24;
    if (s.type == TYPE_GIF) depth = 8;

    std::uint8_t palette[1024] = {};
    int entries = export_palette(gr, s.colour, depth, palette);
    picture_rows p;
    p.width = width;
    p.height = height;
    std::uint8_t* rgb = drawn_rgb_rows(gr, bitmap, dc, p);
    if (!rgb) {
        error = "Cannot read the picture to write " + shown_name(s, file_name);
        return false;
    }
    convert_rows(rgb, s, depth, palette, entries, p);
    if (s.type == TYPE_GIF)
        return write_gif(file_name, p.out, p.width, p.height, palette, s.colour, s.transparent,
                         s.dots_per_inch > 0 ? s.dots_per_inch : p.width / 8.0, error);
    return write_picture_file(file_name, s, p, depth, entries, palette, error);
}

} // namespace plotwell
