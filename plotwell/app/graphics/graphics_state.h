#pragma once
// plotwell's graphics layer: the one device state that the plot core draws through, with its two
// back ends. With `ps_output` every primitive is written to a PostScript file (postscript_back_end);
// otherwise it is drawn on the device contexts that the window, printing and export code prepared
// (gdi_back_end), chosen the same way for every primitive:
//   - exporting: the metafile context when there is one, else the export bitmap context, nothing else;
//   - otherwise: the mirror context first (the main window's off-screen bitmap) when not printing and
//     the main window draws, then the drawing context.
// World (0, 0) is always the viewport's lower-left corner; the window only sets the scale. Device
// coordinates are made by truncation toward zero; GDI device y runs downward from the page top.
// There is one state per program and one drawing at a time.
#include "plotwell/app/graphics/output_file.h"
#include "plotwell/core/graphics_layer.h"
#include "platform/win/WinGdi.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plotwell {

struct plot_settings;

// Truncation to a signed 16-bit device coordinate (values beyond the range wrap).
inline int trunc16(double v) { return static_cast<std::int16_t>(static_cast<long long>(v)); }
// A device coordinate a rounding error short of or past a whole number, taken as that number: the
// page's edge, 937 on a picture 937 pixels high, comes out as 936.9999999999999 and, cut to its
// whole part, would leave the last row unpainted.
inline double snap_to_pixel(double v)
{
    const double whole = std::round(v);
    return std::fabs(v - whole) < 1e-6 ? whole : v;
}

// The smallest and largest device x and y drawn (GDI y downward); picture export crops to it.
struct drawn_extent_box {
    int min_x = 1000000, max_x = -1000000, min_y = 1000000, max_y = -1000000;
    void reset() { *this = drawn_extent_box{}; }
    void widen(double x, double y);
    bool empty() const { return min_x > max_x || min_y > max_y; }
};

// Where a picture goes on the device (device units, y downward) and which part of it shows.
struct picture_target {
    std::string file_name;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool align_right = false, align_bottom = false, aspect_from_height = false, aspect_from_width = false;
    int tiles = 0;
    double crop_left = 0, crop_width = 1, crop_top = 0, crop_height = 1;
};

// A picture that fills the areas of one colour.
struct colour_picture_fill {
    bool in_use = false;
    int transparent = -1;
    int tile_width = 0, tile_height = 0;
    std::uint32_t transparent_colour = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // 24-bit RGB, rows top first
};

// Of the points of a path that run up and down one device column, keeps the first, the lowest, the
// highest and the last: a filled polygon gains no area from such a run, and a solid line or an
// outline draws the column from the lowest to the highest point either way.
void keep_column_ends(std::vector<POINT>& points);

class plot_graphics : public graphics_layer {
public:
    plot_graphics();
    ~plot_graphics() override;
    plot_graphics(const plot_graphics&) = delete;
    plot_graphics& operator=(const plot_graphics&) = delete;

    // ---- device selection (set by the window, printing and export code) ----
    plot_settings* settings = nullptr; // the plot core's record: flags, fonts, colours of the drawing
    HDC draw_dc = nullptr;
    HDC mirror_dc = nullptr;
    HDC metafile_dc = nullptr;
    HDC export_bitmap_dc = nullptr;
    bool printing = false;
    bool exporting = false;
    int target_window = 1;
    bool palette_device = false;
    // The page of a GDI drawing in device units: the printer page while printing, else the drawing
    // rectangle of the window or the export picture.
    RECT drawing_rect{0, 0, 1000, 700};
    RECT printer_page{0, 0, 0, 0};
    // The neutral pen and brush selected before a colour's own are deleted.
    HPEN neutral_pen = nullptr;
    HBRUSH neutral_brush = nullptr;
    std::array<colour_picture_fill, 256> colour_picture;
    // Called when the workstation closes (the application sets its drawing-ready flag there).
    std::function<void()> on_close_workstation;
    // Called once, before the first text is measured or drawn on a device (an export run starts
    // the toolkit's graphical part there); empty afterwards.
    std::function<void()> before_first_text;
    // Plot-area capture: while armed, the next GDI viewport is copied into `captured_plot_area`.
    bool capture_plot_area = false;
    RECT captured_plot_area{0, 0, 0, 0};
    // The settings folder, where the prolog pscinit.xy is also looked for.
    std::string settings_folder;

    drawn_extent_box drawn_extent;
    // The first row of the picture that the device's row 0 shows, where a picture is drawn a band
    // of rows at a time (its contexts' origin moved up as far): clip regions, which are in the
    // device's own pixels, move with it.
    int band_top = 0;
    // The rows of such a band (0 where the picture is drawn whole).
    int band_rows = 0;
    // Whether the device rows top to bottom, and `reach` rows around them, lie wholly above or below
    // the band being drawn, past the first band: such a drawing paints none of it and is passed
    // over. (The first band draws everything: its drawing also finds the reach of the whole.)
    bool beyond_later_band(long long top, long long bottom, long long reach) const
    {
        return band_rows > 0 && band_top > 0 &&
               (bottom + reach < band_top || top - reach >= static_cast<long long>(band_top) + band_rows);
    }

    // ---- graphics_layer ----
    void gr_open_workstation() override;
    void gr_close_workstation() override;
    void gr_abandon_workstation() override;
    void gr_set_viewport(double x1, double y1, double x2, double y2) override;
    void gr_set_window(double x1, double y1, double x2, double y2) override;
    void gr_clipping_off() override;
    void gr_move_to(double x, double y) override;
    void gr_line_to(double x, double y) override;
    void gr_polyline(int n, const float* xs, const float* ys) override;
    void gr_fill_area(int n, const float* xs, const float* ys) override;
    void gr_fill_area_of(int n, const std::function<void(int i, float& x, float& y)>& point) override;
    void gr_rectangle(double x1, double y1, double x2, double y2) override;
    void gr_bars(const bar_sequence& bars, int colour, bool outline, double outline_width) override;
    void gr_circle(double x, double y, double radius) override;
    void gr_marker(double x, double y, int number, double size) override;
    void gr_markers(int n, const float* xs, const float* ys, int number, double size, double world_size) override;
    void gr_text(const std::string& text) override;
    double gr_text_width(const std::string& text) override;
    void gr_draw_picture(const picture_placement& picture) override;
    void gr_set_colour(int index) override;
    void gr_define_colour(int index, double red, double green, double blue) override;
    void gr_set_colour_table(const colour_table& table) override;
    void gr_set_fill_pattern(int pattern) override;
    void gr_define_fill_picture(int index, const rgb_picture& picture) override;
    void gr_set_line_type(int type) override;
    void gr_set_line_width(double width) override;
    void gr_set_fill_style(int style) override;
    void gr_set_marker_world_size(double size) override;
    void gr_set_marker_scale(double factor) override;
    void gr_set_text_angle(double angle) override;
    void gr_set_char_height(double height) override;
    void gr_set_font(const text_font& font) override;
    void gr_set_escape_char(char c) override { escape_char_ = c; }
    std::vector<std::uint8_t> load_bitmap_file(const std::string& name, int& width, int& height) override;
    // Why the last load_bitmap_file gave no picture (empty when it gave one).
    std::string last_picture_problem_;
    // The pictures read in this drawing (most recent last), each decoded once however many lines
    // draw it, as long as they keep within a budget; forgotten when the drawing ends.
    struct decoded_picture {
        std::string name;
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;
        int width = 0, height = 0;
        std::shared_ptr<void> bitmap; // the pixels as a bitmap to copy from, made when first copied whole
    };
    std::vector<decoded_picture> decoded_pictures_;
    std::shared_ptr<const std::vector<std::uint8_t>> decoded_bitmap(const std::string& name, int& width, int& height);
    // The bitmap of a picture decoded_bitmap has kept (null when it keeps none of that name).
    HBITMAP decoded_picture_bitmap(const std::string& name, HDC target);
    void gr_define_marker_shape(int index, const marker_shape_set& shapes) override;
    void gr_define_marker_picture(int index, const marker_picture& picture) override;
    double page_width_pct() const override { return page_width_pct_; }
    double page_height_pct() const override { return page_height_pct_; }
    double viewport_width_pct() const override { return viewport_width_pct_; }
    double viewport_height_pct() const override { return viewport_height_pct_; }

    // Draws a picture file into a device rectangle: transparent is a colour index (-1 none), filter
    // 0 or a resampling filter + 1, tolerance the squared colour distance of the transparent colour.
    void draw_bitmap(const picture_target& target, int transparent, int filter, int tolerance);
    // PostScript: writes the font change when the font or its size changed.
    void gr_select_font();
    // Derives the font number from the font: 11..14 Times, 15..18 Helvetica, 19..22 Courier
    // (plain, bold, italic, bold italic), 23 Math.
    void gr_update_font_number();

    // The drawing's settings that the layer reads as it draws, beyond what its calls hand it (the
    // page's scale and paper, the x axis's range, the background, the outputs): a drawing kept as
    // its calls (drawing_record) keeps the values each call was made under, and its replay puts
    // them back in the settings (settings_write) before the calls made under them.
    void settings_read(std::vector<double>& values) const;
    // Sets the settings that settings_read reads to the values it read.
    void settings_write(const std::vector<double>& values);

    // ---- state read by the application and the tests ----
    bool ps_output() const;
    bool colour_hardcopy() const;
    int current_colour() const { return current_colour_; }
    int line_type() const { return line_type_; }
    double line_width() const { return line_width_; }
    int fill_style() const { return fill_style_; }
    double char_height() const { return char_height_; }
    int font_number() const { return font_number_; }
    bool text_vertical() const { return text_vertical_; }
    double scale_x() const { return scale_x_; }
    double scale_y() const { return scale_y_; }
    const std::array<std::array<int, 3>, 256>& colours() const { return colour_table_; }
    // Colour indexes whose pen or brush was made during the drawing (the export palette).
    const std::array<bool, 256>& colours_used() const { return colour_used_; }
    int font_pixel_height() const { return font_pixels_; }
    // The pattern rows of PAT01..PAT99: eight bytes, bottom row first, leftmost pixel in the high bit.
    static std::array<std::uint8_t, 8> pattern_rows(int number);
    // The Latin-1 code that a base character and a mark compose to, 0 when the pair is unknown.
    static int compose_accented_char(char base, char mark);
    // Releases every pen, brush, font and region the layer made. An object that a device context
    // still holds (one that has stopped being a target, such as the window's picture while the
    // Statistics window or a printer draws) is freed as soon as no context holds it.
    void delete_drawing_objects();
    // World to device (GDI y downward unless PostScript).
    double device_x(double x) const { return x / scale_x_ + vp_x1_; }
    double device_y(double y) const;
    // The escape character of the texts.
    char escape_char() const { return escape_char_; }
    const text_font& font() const { return text_font_; }

    // The dash lengths of line types 2..10 in percent of the page width.
    struct dash_entry { double dashes[3]; double gap; int count; };
    static const dash_entry dash_table[11];

private:
    friend struct gdi_access;
    // ---- shared state ----
    double page_width_pct_ = 10, page_height_pct_ = 7;
    double font_scale_ref_ = 0;
    double vp_x1_ = 0, vp_y1_ = 0, vp_x2_ = 0, vp_y2_ = 0;
    double viewport_width_pct_ = 0, viewport_height_pct_ = 0;
    double font_rounding_ = 1;
    double window_width_ = 1, window_height_ = 1;
    double scale_x_ = 1, scale_y_ = 1;
    double cur_x_ = 0, cur_y_ = 0;
    double text_x_ = 0, text_y_ = 0;
    std::array<std::array<int, 3>, 256> colour_table_{};
    std::array<bool, 256> colour_used_{};
    int current_colour_ = 0;
    int line_type_ = 1, last_line_type_ = -1;
    double line_width_ = 1.0, last_line_width_ = 0.1;
    int fill_style_ = 1;
    bool fill_style_known_ = false;
    double marker_scale_ = 1.0, marker_world_size_ = 0;
    double char_height_ = 1.0, text_char_height_ = 1.0;
    bool text_vertical_ = false;
    int font_number_ = 15;
    bool math_measure_ = false;
    double free_text_height_ = 0;
    std::array<marker_shape_set, 10> marker_shapes_;
    std::array<marker_picture, 10> marker_pictures_;
    std::array<bool, 10> marker_picture_in_use_{};
    // Each picture marker as lately resampled to its places (its transparent colour made exact), with
    // the picture it was made from: a picture drawn band by band draws every marker again in each
    // band, which resampled the whole marker each time (minutes for markers of a few inches at 600
    // dots per inch).
    struct resampled_marker {
        std::vector<std::uint8_t> source, pixels;
        int source_width = 0, source_height = 0;
        // the place (top left only where the marker is cut at the page) and the page
        int place_width = 0, place_height = 0, place_x = 0, place_y = 0, page_width = 0, page_height = 0;
        bool cut = false;
        long long key = -1;
        // the pixels kept: their size, and where they lie in the place
        int width = 0, height = 0, offset_x = 0, offset_y = 0;
    };
    std::array<std::vector<resampled_marker>, 10> resampled_markers_;
    // circle offsets, kept while radius and viewport are unchanged
    double circle_r_ = -1, circle_vh_ = -1, circle_vw_ = -1;
    float circle_dx_[17]{}, circle_dy_[17]{};

    // ---- GDI caches ----
    std::array<HPEN, 256> pens_{};
    std::array<HBRUSH, 256> brushes_{};
    std::array<bool, 256> made_{};
    std::array<int, 256> pen_width_{};
    std::array<int, 256> brush_pattern_{};
    std::array<int, 256> fill_pattern_{};
    int forced_pattern_ = 0;
    text_font text_font_;
    char escape_char_ = 27;
    HBITMAP pattern_bitmap_ = nullptr;
    HRGN clip_region_ = nullptr;
    RECT clip_rect_{0, 0, 0, 0};
    bool clip_on_ = false; // the viewport's clip is selected (not turned off since)
    HFONT font_ = nullptr;
    HFONT previous_font_ = nullptr;
    bool font_made_ = false;
    int font_pixels_ = 0;
    bool font_vertical_ = false, font_bold_ = false, font_italic_ = false;
    std::string font_face_;

    // ---- PostScript state ----
    // The page is written under a temporary name, renamed onto the -S name when it is whole.
    std::FILE* ps_file_ = nullptr;
    std::unique_ptr<temporary_target> ps_target_;
    int ps_last_rgb_[3] = {-1, -1, -1};
    // The colour operands last written for each colour index, with the table entry they stand for.
    std::array<std::string, 256> ps_colour_text_;
    std::array<std::array<int, 3>, 256> ps_colour_text_rgb_{};
    bool ps_force_colour_ = true, ps_force_fill_ = true;
    // The font the next text is shown in (key and size), and the one the page selected last: a
    // font is selected on the page only when a text is shown in another (a label beyond ASCII
    // selected the re-encoded font and then the plain one again, each time).
    int ps_last_font_key_ = 0;
    std::string ps_last_size_ = "0";
    int ps_written_font_key_ = 0;
    std::string ps_written_size_ = "0";
    int ps_last_font_size_ = 0;
    std::array<bool, 24> ps_reencoded_{};
    bool ps_reencode_request_ = false;
    // A text with letters beyond ASCII is drawn wholly in the re-encoded fonts.
    bool ps_latin_text_ = false;
    // The colours whose picture fill the page has defined as a pattern.
    std::array<bool, 256> ps_fill_defined_{};

    // Pens, brushes and fonts deleted while a device context still held them; each is freed once
    // no context holds it (the contexts go, or select other objects).
    std::vector<HGDIOBJ> retired_;

    // ---- helpers ----
    std::vector<HDC> targets() const;
    // Deletes a drawing object of the layer, or keeps it in retired_ while a context holds it.
    void retire(HGDIOBJ object);
    // Frees the retired objects that no context holds any more.
    void free_retired();
    void gdi_set_colour(int index);
    void gdi_dashed_polyline(const std::vector<POINT>& points);
    void gdi_polygon(int n, const float* xs, const float* ys, bool fill);
    // Fills a polygon whose point i `point` gives (gdi_polygon's fill).
    void gdi_fill_polygon(int n, const std::function<void(int i, float& x, float& y)>& point);
    // The device points of a polygon of world points as GDI gets them (a point equal to the one
    // before it left out).
    std::vector<POINT> gdi_device_points(int n, const float* xs, const float* ys) const;
    // The device point of a world point.
    POINT gdi_device_point(float x, float y) const;
    void gdi_rectangle(double x1, double y1, double x2, double y2);
    void gdi_select_clip();
    // Whether shapes are cut at the viewport's clip before they reach the targets: on a metafile,
    // whose clip record some readers ignore (they would draw bars, markers and lines past the frame
    // over the page), with the viewport's clip on.
    bool cutting_at_clip() const { return clip_on_ && exporting && metafile_dc; }
    // The pixels inside the clip, as a rectangle of whole device points (right and bottom inside).
    RECT clip_pixels() const { return RECT{clip_rect_.left, clip_rect_.top, clip_rect_.right - 1, clip_rect_.bottom - 1}; }
    // Draws the polyline on the contexts, cut at the clip where cutting_at_clip (the parts inside,
    // each a polyline of its own).
    void gdi_polyline_out(const std::vector<HDC>& dcs, const POINT* points, std::size_t count);
    // The region (in the picture's pixels) as the context's clip, moved to the band drawn.
    void gdi_select_clip_region(HDC dc, HRGN region) const;
    void gdi_make_font_of(int pixels);
    void gdi_text_ready();
    void gdi_text_out(double x, double y, const std::string& text);
    double gdi_text_extent(const std::string& text);
    void gdi_picture_fill(const RECT& box, HRGN region);
    // Copies a 24-bit picture (rows top first) whole at (x, y), leaving the pixels of the colour
    // `transparent` (red | green << 8 | blue << 16; negative: none) untouched; where
    // cutting_at_clip, only its part inside the clip (and inside `within` when given).
    void gdi_blit_whole(HDC dc, const std::uint8_t* pixels, int width, int height, int x, int y, long long transparent,
                        const RECT* within = nullptr);
    // Copies a picture onto a metafile leaving the pixels of `key` out: its opaque parts each, or,
    // where they are many, the whole picture through a clip of them.
    void metafile_blit_keyed(HDC dc, const std::uint8_t* pixels, int width, int height, int x, int y, std::uint32_t key);
    // Copies a picture onto a metafile stretched over place_width x place_height at (x, y), leaving
    // the pixels of `key` (negative: none) out by copying its opaque parts each; false (nothing
    // copied) where they are too many.
    bool metafile_stretch_keyed(HDC dc, const std::uint8_t* pixels, int width, int height, int x, int y, int place_width,
                                int place_height, long long key);
    void picture_marker(double x, double y, int index, double size);
    // PostScript: fills the path that `path` writes with the tiles of the current colour's picture
    // fill, or else with its fill pattern (defined on the page at its first use).
    void ps_picture_fill(const std::function<void()>& path);
    // PostScript: draws a decoded picture (W x H) as draw_bitmap places it; `key` the colour left
    // transparent (negative: none).
    void ps_draw_bitmap(const picture_target& placement, long long key, int filter, int tolerance,
                        const std::vector<std::uint8_t>& picture, int W, int H);
    // A marker's width and height in world units.
    void marker_world_extent(double size, double& w, double& h) const;
    // Whether every pixel the marker paints is in the current colour (drawing it again over other
    // markers of its look changes nothing).
    bool marker_in_one_colour(int number) const;
    // Draws a marker centred on a device pixel (whole device coordinates), line width 1 and line type
    // 1 set; `colour` is the series colour. The state is left as the shape's drawing leaves it.
    void marker_at_pixel(double px, double py, int number, double size, double w, double h, int colour);
    // A picture drawn a band of rows at a time: the rows the shape marker `number` (20-29) of w x h
    // paints about the pixel it is placed at, from `top` to `bottom` rows from that pixel's row,
    // and `margin` rows more each way for the pen (false where they are not known: the marker is
    // then drawn as it is).
    bool shape_marker_rows(int number, double w, double h, long long& top, long long& bottom, long long& margin);
    // The circle's offsets from its centre (17 points) for the radius rr and the viewport.
    void circle_offsets(double rr);
    // Filled circles of one colour on pictures: the device points of the circle marker centred on
    // a pixel, as marker_at_pixel hands them to GDI (the fill keeps the ends of each column).
    std::vector<POINT> circle_marker_points(long long px, long long py, double radius);
    // Whether every target draws into a picture of its own (no metafile records the drawing).
    bool targets_are_pictures() const;

    void ps_open_page();
    // Drops the page being written: the file is closed and removed.
    void ps_discard_page();
    void ps_write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the path of the points (device units, truncated); `solid` allows leaving out the points
    // inside a run along one device column (a fill, or a line without dashes).
    void ps_write_path(int n, const float* xs, const float* ys, bool solid = true);
    // A rectangle in device units, filled or (fill style 1) outlined.
    void ps_rectangle(double a, double b, double c, double d);
    // Bars on PostScript (gr_bars).
    void ps_bars(const bar_sequence& bars, int colour, bool outline, double outline_width);
    // Writes the text as it stands (no format).
    void ps_put(const char* text, std::size_t length);
    void ps_set_colour();
    void ps_text_segment(double x, double y, const std::string& buffer);
    double ps_text_width(const std::string& text);

    void end_text_segment(std::string& buffer, double x, double y);
    void draw_segment(double x, double y, double dx, double dy)
    {
        gr_move_to(x, y);
        gr_line_to(x + dx, y + dy);
    }
};

} // namespace plotwell
