/*
 * Draws the title strip at the foot of a drawing and supplies small helpers for centred text, date
 * and time stamps, strings and files. draw_title_block works in a window of 0..100 over the whole
 * region, sets a text height before each group of texts, and ends by moving the graph viewport
 * above the strip, so the graph itself has to be drawn after it. Both stamps read the time through
 * one lookup that prefers the drawing's own clock over the system's.
 */
#include "plotwell/core/plot_utilities.h"
#include "platform/rtl/System.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/chart_frame.h"
#include "plotwell/core/shared_routines.h"

#include "common/runtime/text_lines.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace plotwell {

void draw_segment(plot_settings& ps, double x, double y, double dx, double dy)
{
    ps.gr->gr_move_to(x, y);
    ps.gr->gr_line_to(x + dx, y + dy);
}

void draw_centred_text(plot_settings& ps, double x, double y, const std::string& text)
{
    // The width is measured at the text height now in force, so the height has to be set before
    // the call.
    double w = ps.gr->gr_text_width(text);
    ps.gr->gr_move_to(x - w / 2, y);
    ps.gr->gr_text(text);
}

// Centred text in a cell `room` wide: a text wider than the cell is drawn in a font small enough
// to fit it (so nothing of it lies beyond the cell or the picture's edge).
static void draw_centred_text_in(plot_settings& ps, double x, double y, double room, const std::string& text)
{
    const double w = ps.gr->gr_text_width(text);
    // A text 12 wide in a room of 9 gets 9 / 12 = 0.75 of the present height. The smaller height
    // is not undone here, so a caller sets its own height again before the next text.
    if (w > room) set_text_height(ps, room / w * ps.text_height);
    draw_centred_text(ps, x, y, text);
}

void draw_title_block(plot_settings& ps)
{
    graphics_layer& gr = *ps.gr;
    const double ch = ps.base_text_height, f = ps.font_factor;
    // A height of 0 stands for "not given" and becomes a tenth of the viewport: 0 to 80 gives 8.
    if (ps.title_block_height == 0) ps.title_block_height = (ps.viewport_y2 - ps.viewport_y1) * 0.1;
    gr.gr_set_line_width(ps.state.line_width_base);
    gr.gr_set_fill_style(1);
    gr.gr_set_colour(1);
    gr.gr_rectangle(0, 0, 100, 100);
    gr.gr_set_fill_style(2);
    // The block is the strip 0..10 of the region, in the region's window 0..100.
    gr.gr_set_line_width(0.7 * ps.state.line_width_base);
    // The last two arguments are lengths, not an end point. The lines cut the strip at x = 10 and
    // x = 80 and into thirds at 3.33 and 6.67; the rows of text are centred near the middles of
    // those thirds, 8.35, 5 and 1.65.
    draw_segment(ps, 0, 10, 100, 0);
    draw_segment(ps, 10, 6.67, 90, 0);
    draw_segment(ps, 10, 0, 0, 10);
    draw_segment(ps, 80, 3.33, 20, 0);
    draw_segment(ps, 80, 0, 0, 6.67);
    gr.gr_set_line_width(ps.state.line_width_base);
    if (!ps.institute_default) {
        set_text_height(ps, 1.2 * ch);
        draw_centred_text_in(ps, 5, 5.8, 9, ps.institute_text);
    }
    // (the vignette picture of the left cell comes with the picture drawing)
    set_text_height(ps, 0.8 * ch);
    gr.gr_set_colour(1);
    draw_centred_text_in(ps, 5, 2.5, 9, ps.department_text);
    set_text_height(ps, 0.5 * ch);
    double w = gr.gr_text_width(ps.city_text);
    // Scaling to 9 rather than 10 leaves half a unit free on both sides of the cell.
    if (w > 10) set_text_height(ps, 9 / w * ps.text_height);
    draw_centred_text(ps, 5, 0.6, ps.city_text);
    set_text_height(ps, 0.6 * ch);
    double h = ps.text_height;
    gr.gr_move_to(12, 5 - h / 2 / f);
    gr.gr_text(ps.data_file_name);
    if (ps.settings_given) {
        // Without a data file name the settings file name moves up from the bottom row to the
        // middle one.
        gr.gr_move_to(12, ps.data_file_name.empty() ? 5 - h / 2 / f : 1.65 - h / 2 / f);
        gr.gr_text(ps.settings_file_name);
    }
    if (ps.title_given[2] || ps.title_given[3]) {
        // The names start at x = 12, so 14 leaves a gap of 2 after the longer one: widths 20 and
        // 30 put the dividing line at 44.
        double e = gr.gr_text_width(ps.data_file_name) + 14;
        if (ps.settings_given) e = std::max(e, gr.gr_text_width(ps.settings_file_name) + 14);
        if (ps.title_given[2]) fit_text_right(ps, 1, e, 5, ps.title[2]);
        if (ps.title_given[3]) fit_text_right(ps, 1, e, 1.65, ps.title[3]);
        set_text_height(ps, 0.6 * ch);
        draw_segment(ps, e, 0, 0, 6.7);
    }
    draw_centred_text(ps, 90, 5 - h * 0.5 / f, format_date_stamp(ps, true));
    draw_centred_text(ps, 90, 1.65 - h * 0.5 / f, format_time_stamp(ps));
    gr.gr_move_to(12, 8.35 - h / 2 / f);
    gr.gr_text(ps.name_text);
    // This comes last because the coordinates above refer to the full region.
    set_graph_viewport(ps, ps.viewport_x1, ps.viewport_y1 + ps.title_block_height, ps.viewport_x2, ps.viewport_y2, 100);
}

static std::tm local_time(const plot_settings& ps)
{
    std::time_t t = ps.app.clock ? ps.app.clock() : std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    return tm;
}

std::string format_date_stamp(const plot_settings& ps, bool english)
{
    // Indexed by tm_wday, in which 0 is Sunday; the month tables are indexed by tm_mon, in which 0
    // is January.
    static const char* const days_en[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    static const char* const days_nl[] = {"Zo", "Ma", "Di", "Wo", "Do", "Vr", "Za"};
    static const char* const months_en[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const months_nl[] = {"Jan", "Feb", "Mrt", "Apr", "Mei", "Jun",
                                            "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
    std::tm tm = local_time(ps);
    char buf[64];
    if (english)
        std::snprintf(buf, sizeof buf, "%s %s %d %d", days_en[tm.tm_wday], months_en[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
    else
        std::snprintf(buf, sizeof buf, "%s %d %s %d", days_nl[tm.tm_wday], tm.tm_mday, months_nl[tm.tm_mon], tm.tm_year + 1900);
    return buf;
}

std::string format_time_stamp(const plot_settings& ps)
{
    std::tm tm = local_time(ps);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string int_to_string(int value)
{
    std::string out;
    int v = value < 0 ? -value : value;
    // Digits come out lowest first and are reversed at the end: -42 builds "24-" and becomes
    // "-42". The test stands after the body so that 0 still yields one digit.
    do {
        out += static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (value < 0) out += '-';
    reverse_string(out);
    return out;
}

void reverse_string(std::string& text) { std::reverse(text.begin(), text.end()); }

std::string file_base_name(const std::string& path)
{
    size_t start = path.find_last_of("\\/");
    start = start == std::string::npos ? 0 : start + 1;
    // The search starts behind the last folder mark, so a dot in a folder name does not count, and
    // the first dot ends the name: "a.b/run.old.txt" gives "run".
    size_t dot = path.find('.', start);
    return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

long count_lines(std::FILE* stream)
{
    long n = 0;
    std::size_t since = 0; // bytes since the last line end
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, stream)) > 0) {
        for (const char* p = buf; p < buf + got;) {
            const char* end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(buf + got - p)));
            since += static_cast<std::size_t>((end ? end : buf + got) - p);
            if (since > kLongestTextLine) {
                // an endless line (a device) ends here, as the line reader ends it
                const std::string name = stream_file_name(stream);
                fatal_error("line %ld of %s is longer than %zu bytes\n", n + 1, name.empty() ? "the input" : name.c_str(),
                            kLongestTextLine);
            }
            // The rest of the block has no line end; its length stays in since, so a line that
            // spans blocks is still measured whole. A last line without a newline is not counted:
            // "a\nb" gives 1.
            if (!end) break;
            ++n;
            since = 0;
            p = end + 1;
        }
    }
    std::rewind(stream);
    return n;
}

bool file_exists(const std::string& name)
{
    if (name.empty()) return false;
    struct stat st {};
    // Only the success of stat is asked, so a folder counts as existing too.
    return stat(FileNameToOs(name).SystemChars(), &st) == 0;
}

} // namespace plotwell
