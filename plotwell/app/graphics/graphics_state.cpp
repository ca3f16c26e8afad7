// The device state shared by both back ends: workstation, viewport and window, the world-to-device
// mapping, the drawn extent and the colour table.
#include "plotwell/app/graphics/graphics_state.h"

#include "plotwell/app/graphics/postscript_back_end.h"
#include "plotwell/core/plot_settings.h"
#include "platform/rtl/CheckedNumbers.h"

#include <algorithm>
#include <cmath>

namespace plotwell {

// Each side is tested on its own, so the first point after a reset can move both. The far sides
// get one unit more, making them exclusive edges: a point at x = 10 gives min_x 10 and max_x 11. A
// NaN fails each comparison and leaves the box as it was.
void drawn_extent_box::widen(double x, double y)
{
    // (a point far off the page, as of a marker of a huge size, is held at the far end of int)
    if (x < min_x) min_x = Saturated<int>(x);
    if (x > max_x) max_x = Saturated<int>(x + 1.0);
    if (y < min_y) min_y = Saturated<int>(y);
    if (y > max_y) max_y = Saturated<int>(y + 1.0);
}

plot_graphics::plot_graphics()
{
    neutral_pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    neutral_brush = CreateSolidBrush(RGB(0, 0, 0));
}

plot_graphics::~plot_graphics()
{
    // Dropping the page first closes its file without a commit, so a page still open here never
    // replaces the target file.
    ps_discard_page();
    delete_drawing_objects();
    // the neutral objects can only go once no context holds them
    for (HDC dc : targets()) {
        // GDI does not delete a pen or brush that is selected into a context, so stock objects,
        // which need no deletion, take their places.
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
    }
    retire(neutral_pen);
    retire(neutral_brush);
    free_retired();
}

bool plot_graphics::ps_output() const { return settings && settings->postscript_output; }

// Packs nine fields in a fixed order that settings_write reads back by index; the two must change
// together. Without settings the list stays empty, and settings_write ignores it because of its
// size.
void plot_graphics::settings_read(std::vector<double>& values) const
{
    values.clear();
    if (!settings) return;
    const plot_settings& s = *settings;
    // (the calls on the page count only for a PostScript page; the drawing sets them back to 0
    // before it closes the page)
    values.assign({static_cast<double>(s.postscript_output),
            static_cast<double>(s.colour_output),
            s.postscript_output ? static_cast<double>(s.calls_on_page) : 0.0,
            static_cast<double>(s.paper_a3),
            s.page_scale_x,
            s.page_scale_y,
            s.x_axis.min,
            s.x_axis.max,
            static_cast<double>(s.graph_background)});
}

void plot_graphics::settings_write(const std::vector<double>& values)
{
    if (!settings || values.size() != 9) return;
    plot_settings& s = *settings;
    // (each value as settings_read made it of its field: the same field again)
    s.postscript_output = static_cast<int>(values[0]);
    s.colour_output = static_cast<int>(values[1]);
    // The count is taken back only if the restored mode is PostScript; otherwise the list holds a
    // plain 0 and the field keeps its value.
    if (s.postscript_output) s.calls_on_page = static_cast<int>(values[2]);
    s.paper_a3 = static_cast<int>(values[3]);
    s.page_scale_x = static_cast<float>(values[4]);
    s.page_scale_y = static_cast<float>(values[5]);
    s.x_axis.min = values[6];
    s.x_axis.max = values[7];
    s.graph_background = static_cast<int>(values[8]);
}

bool plot_graphics::colour_hardcopy() const { return settings && settings->colour_output; }

// Maps a height above the viewport's lower edge to the device, where GDI counts y downwards and
// PostScript upwards. With a viewport from 100 to 300 and a window height of 1, scale_y_ is 0.005,
// so y = 0.5 gives 200; on a GDI page 800 high that becomes 600.
double plot_graphics::device_y(double y) const
{
    double dy = y / scale_y_ + vp_y1_;
    return ps_output() ? dy : page_height_pct_ * 100 - dy;
}

// An export draws on one context alone, the metafile before the bitmap. Otherwise the mirror may
// be drawn along with draw_dc. The list can be empty, and then the loops over it do nothing.
std::vector<HDC> plot_graphics::targets() const
{
    std::vector<HDC> out;
    if (exporting) {
        if (metafile_dc) out.push_back(metafile_dc);
        else if (export_bitmap_dc) out.push_back(export_bitmap_dc);
        return out;
    }
    if (mirror_dc && !printing && target_window == 1) out.push_back(mirror_dc);
    if (draw_dc) out.push_back(draw_dc);
    return out;
}

void plot_graphics::gr_open_workstation()
{
    if (ps_output()) {
        // From the third call on the page nothing is opened, so the drawing continues on the
        // PostScript page at hand.
        if (settings && settings->calls_on_page > 2) return;
        ps_open_page();
        return;
    }
    free_retired();
    const RECT& r = printing ? printer_page : drawing_rect;
    // Sizes are kept in hundredths, so 800 pixels are stored as 8.0. device_y and gr_set_viewport
    // need this height to turn y over, so the workstation must be opened before a viewport is set.
    page_height_pct_ = (r.bottom - r.top) / 100.0;
    page_width_pct_ = (r.right - r.left) / 100.0;
    const bool a3 = settings && settings->paper_a3;
    const double sx = settings ? settings->page_scale_x : 1.0, sy = settings ? settings->page_scale_y : 1.0;
    // A horizontal scale other than 1.0 takes precedence over a vertical one. If both are 1.0 the
    // reference keeps its earlier value.
    if (sx != 1.0) font_scale_ref_ = a3 ? 46.5 : 32.95;
    else if (sy != 1.0) font_scale_ref_ = a3 ? 32.95 : 22.73;
    drawn_extent.reset();
    for (HDC dc : targets()) {
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        SetBkMode(dc, TRANSPARENT);
    }
}

void plot_graphics::gr_close_workstation()
{
    std::string unwritten;
    if (ps_file_) {
        ps_write("RstClpRctngle\nShwPge\n");
        // The error flag must be read before fclose, after which the stream is gone. fclose has
        // its own result because it flushes the last buffered output and can fail there.
        const bool written = !std::ferror(ps_file_);
        const bool closed = std::fclose(ps_file_) == 0;
        ps_file_ = nullptr;
        // Ownership moves to a local, so the member is empty at once and the temporary target is
        // destroyed at the end of this block, committed or not. The file name is copied out for
        // the message below.
        const std::unique_ptr<temporary_target> target = std::move(ps_target_);
        if (!(written && closed && target && target->commit())) unwritten = target ? target->target : std::string();
    }
    // Fill and marker pictures last for one workstation only; the next drawing has to define them
    // again.
    for (auto& p : colour_picture) p = colour_picture_fill{};
    decoded_pictures_.clear();
    for (int i = 0; i < 10; ++i) {
        if (!marker_picture_in_use_[i]) continue;
        marker_pictures_[i] = marker_picture{};
        marker_picture_in_use_[i] = false;
    }
    if (on_close_workstation) on_close_workstation();
    // The failure is reported last, when the pictures are released and the callback has run.
    if (!unwritten.empty()) fatal_error("Cannot write %s\n", unwritten.c_str());
}

void plot_graphics::gr_abandon_workstation()
{
    // With ps_file_ already null, the close below writes and commits nothing but still clears the
    // pictures and runs the callback.
    ps_discard_page();
    gr_close_workstation();
}

void plot_graphics::ps_discard_page()
{
    if (ps_file_) std::fclose(ps_file_);
    ps_file_ = nullptr;
    ps_target_.reset();
}

void plot_graphics::gr_set_viewport(double x1, double y1, double x2, double y2)
{
    vp_x1_ = x1;
    vp_y1_ = y1;
    vp_x2_ = x2;
    vp_y2_ = y2;
    viewport_width_pct_ = (x2 - x1) / 100;
    viewport_height_pct_ = (y2 - y1) / 100;
    const double sy = settings ? settings->page_scale_y : 1.0;
    if (font_scale_ref_ != 0 && page_height_pct_ != 0)
        font_rounding_ = viewport_height_pct_ * font_scale_ref_ / (sy * page_height_pct_);
    if (ps_output()) {
        if (ps_file_) {
            // The previous clip rectangle is taken back before the new one is set, so the clips do
            // not pile up.
            ps_write("RstClpRctngle\n%.0f %.0f\n%.0f %.0f\nStClpRctngle\n", ps_coordinate(x1), ps_coordinate(y1),
                     ps_coordinate(x2), ps_coordinate(y2));
            gr_select_font();
            ps_last_font_size_ = Saturated<int>(std::nearbyint(char_height_ * viewport_height_pct_));
        }
    } else {
        const double ph = page_height_pct_ * 100;
        // Turning y over swaps the edges: y2 becomes the top and y1 the bottom. On a page 800
        // high, 100 to 300 becomes top 500 and bottom 700.
        clip_rect_ = RECT{trunc16(snap_to_pixel(x1)), trunc16(snap_to_pixel(ph - y2)), trunc16(snap_to_pixel(x2)),
                          trunc16(snap_to_pixel(ph - y1))};
        // A request to capture is served once, by the next viewport set for the screen; printing
        // and exporting leave it pending.
        if (capture_plot_area && !printing && !exporting) {
            captured_plot_area = clip_rect_;
            capture_plot_area = false;
        }
        gdi_select_clip();
    }
    // Each new viewport starts with a unit window, so a caller's own window must be set after the
    // viewport.
    gr_set_window(0, 0, 1, 1);
}

void plot_graphics::gr_set_window(double x1, double y1, double x2, double y2)
{
    window_width_ = x2 - x1;
    window_height_ = y2 - y1;
    // The scale is window units per device unit: a window 50 wide on a viewport 200 wide gives 50
    // / 2 / 100 = 0.25.
    scale_x_ = window_width_ / viewport_width_pct_ / 100;
    scale_y_ = window_height_ / viewport_height_pct_ / 100;
}

void plot_graphics::gr_clipping_off()
{
    if (ps_output()) {
        if (ps_file_) ps_write("RstClpRctngle\n");
        return;
    }
    for (HDC dc : targets()) SelectClipRgn(dc, nullptr);
    clip_on_ = false;
}

void plot_graphics::gr_move_to(double x, double y)
{
    const double dx = device_x(x), dy = device_y(y);
    // The current point is kept unrounded in device units. PostScript gets no output for a move,
    // because gr_line_to writes the start of its segment itself.
    cur_x_ = dx;
    cur_y_ = dy;
    if (!ps_output())
        for (HDC dc : targets()) MoveToEx(dc, trunc16(dx), trunc16(dy), nullptr);
    drawn_extent.widen(dx, dy);
}

void plot_graphics::gr_line_to(double x, double y)
{
    const double dx = device_x(x), dy = device_y(y);
    if (ps_output()) {
        if (ps_file_) {
            // Each segment is a complete path of its own, with both end points followed by their
            // count, 2.
            ps_write("NwPth\n%.0f %.0f\n%.0f %.0f\n2\n", ps_coordinate(cur_x_), ps_coordinate(cur_y_), ps_coordinate(dx),
                     ps_coordinate(dy));
            ps_write("CrtePth\nPlyLne\n");
        }
    } else {
        gdi_dashed_polyline({POINT{trunc16(cur_x_), trunc16(cur_y_)}, POINT{trunc16(dx), trunc16(dy)}});
    }
    drawn_extent.widen(dx, dy);
    // The end becomes the current point only after drawing, since the old one was the start of
    // this segment.
    cur_x_ = dx;
    cur_y_ = dy;
}

void plot_graphics::gr_set_colour_table(const colour_table& table)
{
    for (int i = 0; i < 256; ++i) {
        const rgb_colour& c = table.entries[static_cast<std::size_t>(i)];
        gr_define_colour(i, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
        fill_pattern_[static_cast<std::size_t>(i)] = table.patterns[static_cast<std::size_t>(i)];
    }
    // Fills already defined on the PostScript page used the old colours and patterns, so all are
    // marked for definition again.
    ps_fill_defined_.fill(false);
    palette_device = table.use_palette;
}

void plot_graphics::gr_set_fill_pattern(int pattern) { forced_pattern_ = pattern; }

void plot_graphics::gr_define_fill_picture(int index, const rgb_picture& picture)
{
    if (index < 0 || index > 255) return;
    colour_picture_fill& f = colour_picture[static_cast<std::size_t>(index)];
    // The slot is emptied before the picture is checked, so passing an empty picture removes the
    // earlier one.
    f = colour_picture_fill{};
    ps_fill_defined_[static_cast<std::size_t>(index)] = false;
    if (picture.pixels.empty() || picture.width <= 0 || picture.height <= 0) return;
    f.in_use = true;
    f.transparent = picture.transparent;
    f.width = f.tile_width = picture.width;
    f.height = f.tile_height = picture.height;
    if (picture.transparent >= 0 && picture.transparent < 256) {
        const auto& c = colour_table_[static_cast<std::size_t>(picture.transparent)];
        // The colour is looked up now and packed with red in the low byte, so 255, 128, 0 gives
        // 33023. A later change to the colour table does not reach it.
        f.transparent_colour = static_cast<std::uint32_t>(c[0] | (c[1] << 8) | (c[2] << 16));
    }
    f.pixels = picture.pixels;
}

// The plot core's colour table is made for paper (0 white, 1 black) on every device, so hard copies
// without colour take it as it is instead of inverting a dark screen palette.
void plot_graphics::gr_define_colour(int index, double red, double green, double blue)
{
    if (index < 0 || index > 255) return;
    const double c[3] = {red, green, blue};
    // Values are clamped and then truncated, not rounded: 0.5 becomes 127.
    for (int k = 0; k < 3; ++k) colour_table_[static_cast<std::size_t>(index)][static_cast<std::size_t>(k)] = static_cast<int>(std::clamp(c[k], 0.0, 1.0) * 255);
}

void plot_graphics::gr_set_line_type(int type)
{
    if (type == last_line_type_) return;
    last_line_type_ = type;
    // A type above 10 is remembered as the last request but leaves the line type in force
    // unchanged.
    if (type > 10) return;
    line_type_ = type;
    if (ps_output()) {
        if (ps_file_) ps_write("%d\nStLneTpe\n", type);
    } else {
        // A GDI pen holds style, width and colour together, so the current colour is set again to
        // bring in the new type.
        gdi_set_colour(current_colour_);
    }
}

void plot_graphics::gr_set_line_width(double width)
{
    if (width == last_line_width_) return;
    line_width_ = width;
    last_line_width_ = width;
    if (ps_output()) {
        if (ps_file_) ps_write("%f\nStLneWdth\n", ps_coordinate(width));
    } else {
        gdi_set_colour(current_colour_);
    }
}

void plot_graphics::gr_set_fill_style(int style)
{
    // The style is written only when it changed, is not yet known or is forced. The number on the
    // page is one less than the style.
    if (ps_output() && ps_file_ && (ps_force_fill_ || !fill_style_known_ || style != fill_style_)) {
        if (style == 1) ps_put("0\nStIntrrStle\n", 14);
        else if (style == 2) ps_put("1\nStIntrrStle\n", 14);
        else ps_write("%d\nStIntrrStle\n", style - 1);
        ps_force_fill_ = false;
    }
    fill_style_ = style;
    fill_style_known_ = true;
}

void plot_graphics::gr_set_colour(int index)
{
    // Any index is brought into 0..255: 300 becomes 44 and -1 becomes 255. Narrowing to 16 bits
    // first does not alter the result, as 65536 is a multiple of 256.
    index = static_cast<int>(static_cast<std::int16_t>(index)) % 256;
    if (index < 0) index += 256;
    current_colour_ = index;
    if (ps_output()) ps_set_colour();
    else gdi_set_colour(index);
}

void plot_graphics::gr_set_marker_world_size(double size) { marker_world_size_ = size; }

void plot_graphics::gr_set_marker_scale(double factor) { marker_scale_ = factor; }

void plot_graphics::gr_set_text_angle(double angle)
{
    // Only exactly 90 degrees counts as vertical; every other angle gives upright text.
    text_vertical_ = angle == 90.0;
    if (ps_output()) {
        if (ps_file_) ps_write(text_vertical_ ? "-1.000000 0.000000\nStChrctrUpvctr\n" : "0.000000 1.000000\nStChrctrUpvctr\n");
    } else if (font_made_) {
        // the texts that follow are written in the turned (or upright) font
        gdi_make_font_of(font_pixels_);
    }
}

void plot_graphics::gr_define_marker_shape(int index, const marker_shape_set& shapes)
{
    if (index >= 0 && index < 10) marker_shapes_[index] = shapes;
}

void plot_graphics::gr_define_marker_picture(int index, const marker_picture& picture)
{
    if (index < 0 || index >= 10) return;
    marker_pictures_[index] = picture;
    // The picture is stored even if empty, and this flag tells whether it can be used;
    // gr_close_workstation clears only the slots that are flagged.
    marker_picture_in_use_[index] = !picture.pixels.empty() && picture.width > 0 && picture.height > 0;
}

} // namespace plotwell
