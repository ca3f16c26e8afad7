#pragma once
// A drawing kept as the calls of the graphics layer that made it, to be made again on the layer
// without the plot core: a picture drawn a band of rows at a time draws its first band through a
// drawing_record in front of the device, and each later band by replaying the calls kept (the
// settings are not read again, nor the data, nor the layout worked out once more).
#include "plotwell/core/graphics_layer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace plotwell {

class drawing_record : public graphics_layer {
public:
    // Every call goes on to `target` as it is made, and is kept while the record holds at most
    // `most_bytes` (past that the record is dropped whole: complete() is false from then on).
    // `context`, when given, puts what the target reads beyond the calls themselves (of the
    // drawing's settings) into the values it is handed. The record keeps the context each call is
    // made in: a drawing that changes it between calls (a bar graph's x range widened by its
    // margin once the page is open, markers of a settings file read before the axes are scaled,
    // the graphs of a job page) keeps each context with the first call made in it.
    using context_reader = std::function<void(std::vector<double>& values)>;
    using context_writer = std::function<void(const std::vector<double>& values)>;
    drawing_record(graphics_layer& target, std::size_t most_bytes, context_reader context = nullptr);

    // Whether every call of the drawing is kept (none dropped for size).
    bool complete() const { return complete_; }
    // The context the first call was made in (empty where none is read).
    const std::vector<double>& context() const;
    // How many contexts the calls were made in: 1 for a drawing whose context held (0 where none
    // is read).
    std::size_t context_count() const { return contexts_.size(); }
    // The bytes the record holds.
    std::size_t bytes() const { return bytes_; }
    std::size_t call_count() const { return calls_; }

    // Makes the calls kept again, in order, on `layer` (measures and picture reads among them, as
    // the target had them: their results are not used). Where the record reads a context,
    // `write_context` is handed each context before the calls made in it, the first before any
    // call (the layer is to read the same then as the target did; the caller puts back what it
    // had after the replay). Without it the layer reads what it reads now.
    void replay(graphics_layer& layer, const context_writer& write_context = nullptr) const;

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
    void gr_set_escape_char(char c) override;
    std::vector<std::uint8_t> load_bitmap_file(const std::string& name, int& width, int& height) override;
    void gr_define_marker_shape(int index, const marker_shape_set& shapes) override;
    void gr_define_marker_picture(int index, const marker_picture& picture) override;

    double page_width_pct() const override { return target_.page_width_pct(); }
    double page_height_pct() const override { return target_.page_height_pct(); }
    double viewport_width_pct() const override { return target_.viewport_width_pct(); }
    double viewport_height_pct() const override { return target_.viewport_height_pct(); }

private:
    enum class op : std::uint8_t {
        open, close, abandon, viewport, window, clipping_off, move_to, line_to, polyline, fill_area, fill_area_of,
        rectangle, bars, circle, marker, markers, text, text_width, picture, colour, define_colour, colour_table,
        fill_pattern, fill_picture, line_type, line_width, fill_style, marker_world_size, marker_scale, text_angle,
        char_height, font, escape_char, load_bitmap, marker_shape, marker_picture, context, count_
    };
    static constexpr std::size_t kOps = static_cast<std::size_t>(op::count_);

    // The calls are kept as bytes, a call after the other, in blocks (a record that grows does not
    // copy what it holds, nor take twice its room for a while, and its blocks fit the room the
    // drawing's smaller allocations gave back).
    class byte_blocks {
    public:
        static constexpr std::size_t kBlock = 16 * 1024;
        std::size_t size() const { return size_; }
        void put(const void* bytes, std::size_t n);
        void get(std::size_t at, void* bytes, std::size_t n) const;
        void clear();

    private:
        std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
        std::size_t size_ = 0;
    };

    // The numbers of a call are kept against the two values last kept in their place (the same
    // argument of the same kind of call, or the same side of the bar before): a setting made again,
    // or two taken in turn (the axes' pen and the grid's), takes no bytes; a number a float holds
    // exactly takes four, another eight. A bar's far sides are kept as its near sides and one of
    // the last two widths where they are (the bars of a series are as wide). Writing and reading
    // go through the same steps.
    struct recent_numbers {
        std::uint64_t doubles[kOps][4][2] = {};
        std::int32_t ints[kOps][2][2] = {};
        std::uint64_t bar_sides[4][2] = {};
        // (the two last widths of a bar across, its far side less its near one)
        std::uint64_t bar_widths[2][2] = {};
    };
    class call_reader;

    // Whether a call of at most `most_bytes` may be kept (the room not spent, with a context kept
    // first where it changed since the call before); false drops the record.
    bool keep(std::size_t most_bytes);
    void put_call(op kind, std::initializer_list<std::int32_t> ints = {}, std::initializer_list<double> doubles = {});
    void put_points(int n, const float* xs, const float* ys);
    void put_floats(std::size_t count, const float* values);
    void put_bars(const std::vector<bar_rectangle>& bars);
    void put_varint(std::uint64_t v);
    void ended_call();
    void drop();

    graphics_layer& target_;
    std::size_t most_bytes_;
    context_reader context_;
    std::vector<double> context_now_;
    std::vector<std::vector<double>> contexts_; // in the order the calls were made in them
    bool complete_ = true;
    std::size_t bytes_ = 0, side_bytes_ = 0, calls_ = 0;
    byte_blocks stream_;
    recent_numbers recent_;
    // (the point lists of 32 or more points kept so far, by a hash of their values, where they lie
    // in the stream: the series of a graph drawn against one x column keep their x values once)
    std::unordered_map<std::uint64_t, std::size_t> point_lists_;
    std::vector<std::string> texts_;
    std::vector<picture_placement> placements_;
    std::vector<colour_table> tables_;
    std::vector<rgb_picture> pictures_;
    std::vector<marker_shape_set> shapes_;
    std::vector<text_font> fonts_;
};

} // namespace plotwell
