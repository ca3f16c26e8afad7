/*
 * Turns lines of settings text into the fields of one plot_settings. Raw lines are first trimmed
 * and filtered, then parse_settings_lines sends the same list through several passes: early ones
 * settle the folder, the page items and the series, a later one applies the remaining keywords,
 * and a last step derives what depends on all of them. The passes talk to each other through ps
 * alone, above all through series_count, expression_count and the "present", "seen" and "given"
 * flags, so their order matters. The defaults file takes the same route with is_defaults set,
 * which switches off the DATA lines and several final steps.
 */
#include "plotwell/core/settings_language.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/chart_frame.h"
#include "plotwell/core/data_stage.h"
#include "plotwell/core/map_cells.h"
#include "plotwell/core/map_keywords.h"
#include "plotwell/core/shared_routines.h"

#include <algorithm>
#include <cstring>

namespace plotwell {

const char* const default_settings_file_name = "xy_def.set";

bool next_settings_line(std::string& line)
{
    // The line feed goes first, so that the carriage return of a CR LF end is then the last
    // character and can go too.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The cut comes before the blank test, so a line whose first 2047 characters are all blank is
    // skipped, whatever follows them.
    if (line.size() > 2047) line.resize(2047);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size() || line[i] == '*') return false;
    // the keyword (up to the first blank) in capitals, in place
    for (size_t k = 0; k < line.size() && !blank(line[k]); ++k)
        if (line[k] >= 'a' && line[k] <= 'z') line[k] = static_cast<char>(line[k] - 'a' + 'A');
    return true;
}

std::vector<std::string> read_settings_lines(std::FILE* file, const plot_settings& ps)
{
    // No length limit is given here because next_settings_line does the cutting.
    std::vector<std::string> lines = read_text_lines(file, std::string::npos, ps);
    size_t kept = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (next_settings_line(lines[i])) {
            // The test avoids moving a string onto itself, which would leave its content
            // unspecified.
            if (i != kept) lines[kept] = std::move(lines[i]);
            ++kept;
        }
    lines.resize(kept);
    return lines;
}

// The column must be at least 1, since column - 1 is the index. For "TITLE_1 Load" column 9 is
// index 8 and gives "Load"; a line of 8 characters or fewer gives an empty text.
std::string text_from_column(const std::string& line, size_t column, size_t longest)
{
    if (line.size() < column) return std::string();
    return line.substr(column - 1, longest);
}

// (a keyword's length is known where it is written: a settings file of a million lines asks this
// a dozen times a line)
template <std::size_t N>
static bool starts_with(const std::string& line, const char (&keyword)[N])
{
    // N counts the literal's closing zero, hence N - 1. This is a prefix test, not a whole-word
    // test: "DATA" also matches a line that begins with "DATA2".
    return line.size() >= N - 1 && std::memcmp(line.data(), keyword, N - 1) == 0;
}

std::string first_word(const std::string& line)
{
    size_t e = line.find_first_of(" \t");
    return line.substr(0, e);
}

// Each data line here is the text after its DATA keyword, and its second word is the x rule. Rules
// "1", "!" and "4" give the column pairs 1,2 then 1,3 then 4,5: the "!" line reuses x column 1 and
// takes the next free column for y.
void assign_data_line_columns(plot_settings& ps, const std::vector<std::string>& data_lines, int series)
{
    // The selection writes one x and one y column per data line, side by side; a line whose x rule
    // is "!" shares the x column written before it and adds only its y column.
    std::string first_x;
    ps.data_series_share_x = 1;
    for (int i = 0; i < series && i < static_cast<int>(data_lines.size()) && i < max_series; ++i) {
        std::vector<std::string> w = split_fields(data_lines[i], ' ', 3);
        std::string xw = w.size() > 1 ? w[1] : std::string();
        // The first line has no x column before it to share, so it takes columns 1 and 2 whatever
        // its rule says.
        if (i == 0) {
            ps.x_column[0] = 1;
            ps.y_column[0] = 2;
            first_x = xw;
        } else if (xw == "!") {
            ps.x_column[i] = ps.x_column[i - 1];
            ps.y_column[i] = ps.y_column[i - 1] + 1;
        } else {
            ps.x_column[i] = ps.y_column[i - 1] + 1;
            ps.y_column[i] = ps.x_column[i] + 1;
        }
        // The flag survives if each x rule is a number and is spelled exactly like the first one.
        // The words are compared as text, so "1" and "1.0" count as different, and a "!" line
        // clears the flag too.
        if (xw != first_x || !is_number(xw)) ps.data_series_share_x = 0;
    }
}

// A keyword that another reader handles must stand in this list, or a settings line using it ends
// in fatal_error. TEXT, DRAW_MAP and MATRIX_YAXIS, for example, were already dealt with by
// pre_scan_line and merely have to get through here.
void check_unknown_keyword(const std::string& keyword, const std::string& line)
{
    static const char* const passed[] = {
        "TEXT", "DRAW_DATE", "DRAW_TIME", "DRAW_BITMAP", "FONT", "DRAW_POLYGON", "POLYGON_BEFORE",
        "POLYGON_AFTER", "POLYGON_LINE", "BITMAP_BEFORE", "BITMAP_AFTER", "MATRIX_YAXIS", "MATRIX_RES",
        "MATRIX_XRES", "MAP_RES", "DRAW_MAP", "EXTRA_DATA", "XY_COLUMNS", "DRAW_EXPRESSION", "VESA",
        "INCLUDE", "FREQDIST", "CUMDIST", "DEFAULT_DIR"};
    if (starts_with(keyword, "DATA")) return;
    for (const char* k : passed)
        if (keyword == k) return;
    fatal_error("command %s is not recognized or has no effect\n", line.c_str());
}

// Columns of the call's own data file: x from column 1, y from columns 2.. of the first data line.
static void columns_from_data_file(plot_settings& ps)
{
    if (!ps.data_file) return;
    std::rewind(ps.data_file);
    std::string line;
    std::vector<std::string> words;
    bool found = false;
    // the rows as the drawing reads them (whatever their line ends)
    while (read_data_line(ps, ps.data_file, line)) {
        words = split_fields(line, ' ', 200);
        // Rows with fewer than two fields or a first field that is not a number are passed over,
        // so heading lines above the figures do no harm.
        if (words.size() >= 2 && is_number(words[0])) {
            found = true;
            break;
        }
    }
    if (!found) fatal_error("input file is empty\n");
    // One field is x and the others are y: a row of 5 fields gives 4 series with y columns 2 to 5,
    // and (4 - 1) / 3 + 1 = 2 legend columns.
    ps.series_count = std::min<int>(static_cast<int>(words.size()) - 1, max_series);
    for (int i = 0; i < ps.series_count; ++i) {
        ps.x_column[i] = 1;
        ps.y_column[i] = i + 2;
    }
    ps.legend_columns = (ps.series_count - 1) / 3 + 1;
    // Goes back to the start, so that the next reader also gets the row examined here.
    std::rewind(ps.data_file);
}

void count_legend_entries(plot_settings& ps)
{
    ps.legend_entries = 0;
    for (int i = 0; i < ps.series_count; ++i)
        if (!ps.legend_text[i].empty()) ++ps.legend_entries;
    for (const deviation_item& d : ps.deviation_items)
        if (d.legend) ++ps.legend_entries;
    // Up to three entries share one column: 3 entries give 1, 4 give 2. With no entries the
    // division truncates to 0 and the result is still 1; the test below raises a given value under
    // 1.
    if (!ps.legend_columns_given) ps.legend_columns = (ps.legend_entries - 1) / 3 + 1;
    if (ps.legend_columns < 1) ps.legend_columns = 1;
}

// With a defaults file, its lines are parsed as kind 2 when word_count is 2 and as kind 1
// otherwise. Without one, the columns may come straight from the data file, unless a map is drawn
// or settings were given.
void read_defaults_file(plot_settings& ps, int word_count)
{
    for (int n = 1; n <= 50; ++n) ps.default_marker[n] = n;
    if (std::FILE* f = open_file_if_present(ps.shared, default_settings_file_name, "r")) {
        std::vector<std::string> lines = read_settings_lines(f, ps);
        std::fclose(f);
        parse_settings_lines(ps, lines, word_count == 2 ? 2 : 1, 1);
        return;
    }
    if (word_count == 2 && !ps.draw_map && !ps.settings_given) columns_from_data_file(ps);
}

void parse_settings_file(plot_settings& ps, int kind, int is_defaults)
{
    // Works on a copy because the passes change ps while they loop over the lines; a handler
    // touching ps.settings_lines would otherwise disturb those loops.
    std::vector<std::string> lines = ps.settings_lines;
    parse_settings_lines(ps, lines, kind, is_defaults);
}

// Handles what must be known before the main pass. Flags such as polygons_present are read by
// settle_series, and the heights of texts and dates go to extend_title_margins.
static void pre_scan_line(plot_settings& ps, const std::string& line, const std::string& key)
{
    if (key == "TEXT" || key == "DRAW_DATE" || key == "DRAW_TIME") {
        std::vector<std::string> w = split_fields(line, ' ', 200);
        bool is_text = key == "TEXT";
        // TEXT has its position in the third word, the date and time keywords in the second. A
        // line too short to hold a position is ignored without a message.
        if (w.size() <= (is_text ? 2u : 1u)) return;
        const std::string& pos = is_text ? w[2] : w[1];
        size_t hi = is_text ? 3 : 2;
        std::vector<std::string> xy = split_fields(pos, ',', 200);
        if (xy.size() != 2) fatal_error("%s setting needs %d coordinates ','-seperated\n", key.c_str(), 2);
        // "TEXT Note 50,105 4" passes on "105" and height 4; without the last word the height is
        // 3.0.
        double height = w.size() > hi ? to_double(w[hi]) : 3.0;
        extend_title_margins(ps, xy[1], height);
        if (is_text) ps.texts_present = 1;
        else ps.dates_present = 1;
    } else if (key == "DRAW_BITMAP") {
        if (split_fields(line, ' ', 3).size() > 1) ps.bitmaps_present = 1;
    } else if (key == "DRAW_POLYGON") {
        if (split_fields(line, ' ', 3).size() > 1) ps.polygons_present = 1;
    } else if (key == "DRAW_MAP") {
        apply_draw_map(ps, split_fields(line, ' ', 8));
    } else if (key == "MATRIX_YAXIS") {
        apply_matrix_yaxis(ps, split_fields(line, ' ', 200));
    }
}

static void add_expression(plot_settings& ps, const std::vector<std::string>& w)
{
    // An expression beyond max_series, or a keyword without one, is dropped silently.
    if (ps.series_count >= max_series || w.size() < 2) return;
    expression_curve c;
    c.text = w[1];
    // For "DRAW_EXPRESSION sin(x) 0 10 200" the range is 0 to 10 with 200 points. A word that is
    // missing or not a number leaves that field at its initial value.
    if (w.size() > 2 && is_number(w[2])) c.from = finite_number(w[2], "DRAW_EXPRESSION");
    if (w.size() > 3 && is_number(w[3])) c.to = finite_number(w[3], "DRAW_EXPRESSION");
    if (w.size() > 4 && is_number(w[4])) {
        c.points = to_int(w[4]);
        if (c.points < 1 || c.points > 1000000)
            fatal_error("DRAW_EXPRESSION: %s points are out of range (1 to 1000000)\n", w[4].c_str());
    }
    ps.expressions.push_back(c);
    // Both counters must rise together, because settle_series subtracts expression_count from
    // series_count to find the data series.
    ++ps.expression_count;
    ++ps.series_count;
}

// DEFAULT_DIR: the last one wins.
static void read_default_dir(plot_settings& ps, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        // Marks this line as the one being read while the scope lives, so that messages such as
        // to_int's can quote it. The scope keeps a pointer, so the line must outlive it.
        const settings_line_scope scope(line);
        if (!starts_with(line, "DEFAULT_DIR")) continue;
        // The keyword and one blank take 12 characters; trailing separators are then removed, so
        // "plots/" becomes "plots".
        std::string dir = line.size() > 12 ? line.substr(12) : std::string();
        while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
        ps.app.settings_folder = dir;
        refresh_shared_context(ps); // files are now also looked for in the new folder
    }
}

// The pre-scan (texts, pictures, polygons, maps) and the DATA lines.
static void pre_scan_lines(plot_settings& ps, const std::vector<std::string>& lines, int is_defaults)
{
    bool data_seen = false;
    for (const std::string& line : lines) {
        const settings_line_scope scope(line);
        if (!is_defaults && starts_with(line, "DATA")) {
            if (ps.data_line_count > 0) continue; // -data lines of the call win
            // The first DATA line of this list discards the data lines collected earlier; the
            // following ones add to the new list.
            if (!data_seen) {
                data_seen = true;
                ps.series_count = 0;
                ps.data_lines.clear();
                ps.data_line_total = 0;
            }
            if (static_cast<int>(ps.data_lines.size()) >= max_series) continue;
            size_t blank = line.find(' ');
            // "DATA a.dat 1 2" is kept as "a.dat 1 2". A keyword with no blank after it adds an
            // empty text and still counts as a series.
            ps.data_lines.push_back(blank == std::string::npos ? std::string() : line.substr(blank + 1));
            ++ps.series_count;
            ++ps.data_line_total;
            continue;
        }
        pre_scan_line(ps, line, first_word(line));
    }
}

// EXTRA_DATA, XY_COLUMNS, DRAW_EXPRESSION; DRAW_DEV and DRAW_LABELS are only noted.
static void read_series_lines(plot_settings& ps, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const settings_line_scope scope(line);
        if (starts_with(line, "EXTRA_DATA")) {
            ps.extra_data_lines.push_back(line.size() > 11 ? line.substr(11) : std::string());
        } else if (starts_with(line, "XY_COLUMNS")) {
            // The first XY_COLUMNS line wins; later ones are ignored.
            if (ps.xy_columns_given) continue;
            ps.xy_columns_given = 1;
            std::vector<std::string> w = split_fields(line, ' ', 200);
            // The number of pairs replaces the series count: "XY_COLUMNS 1,2 1,4" gives two series
            // with x column 1 and y columns 2 and 4.
            ps.series_count = std::min<int>(static_cast<int>(w.size()) - 1, max_series);
            for (int i = 0; i < ps.series_count; ++i) {
                std::vector<std::string> xy = split_fields(w[i + 1], ',', 3);
                if (w[i + 1].find(',') == std::string::npos || xy.size() < 2)
                    fatal_error("no number of y-column given (%s)\n", w[i + 1].c_str());
                ps.x_column[i] = to_int(xy[0]);
                ps.y_column[i] = to_int(xy[1]);
            }
        } else if (starts_with(line, "DRAW_EXPRESSION")) {
            add_expression(ps, split_fields(line, ' ', 200));
        } else if (starts_with(line, "DRAW_DEV")) {
            ps.deviations_seen = 1;
        } else if (starts_with(line, "DRAW_LABELS")) {
            ps.labels_seen = 1;
        }
    }
}

// The series: from the lines above, or from the data file.
static void settle_series(plot_settings& ps, int kind, int is_defaults)
{
    // Three DATA lines and one expression make series_count 4 and expression_count 1, which leaves
    // 3 data series.
    int data_series = ps.series_count - ps.expression_count;
    if (ps.series_count == 0) {
        // With no series at all, polygons alone are enough for a drawing. The next branch refuses
        // a call with nothing to draw, and a call with its own data file takes its columns from
        // there.
        if (kind == 1 && ps.polygons_present && !ps.draw_map && !is_defaults) {
            ps.polygons_only = 1;
        } else if (kind == 1 && !ps.polygons_present && ps.expressions.empty() && !ps.labels_seen &&
                   !ps.deviations_seen && !ps.draw_map && !is_defaults) {
            fatal_error("no information available on xy-columns\n");
        } else if (kind == 2 && !ps.draw_map && !ps.matrix_plot && !(ps.settings_given && is_defaults)) {
            columns_from_data_file(ps);
        }
    } else if ((ps.data_line_count > 0 || !ps.data_lines.empty()) && !ps.xy_columns_given && data_series > 0) {
        // Columns given by XY_COLUMNS take precedence over those derived from the DATA lines.
        assign_data_line_columns(ps, ps.data_lines, data_series);
    }
}

// The main pass: titles, switches and word keywords; anything else must be known to another reader.
static void read_keyword_lines(plot_settings& ps, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const settings_line_scope scope(line);
        if (starts_with(line, "TITLE_")) {
            char digit = line.size() > 6 ? line[6] : '\0';
            // Digits 1 to 4 fill title[0] to title[3]; any other TITLE_ line is ignored without a
            // message.
            if (digit >= '1' && digit <= '4') {
                int n = digit - '1';
                ps.title[n] = text_from_column(line, 9, 127);
                ps.title_given[n] = 1;
            }
            continue;
        }
        // These lines must be stepped over here, or they would go on to the keyword handlers
        // below.
        if (starts_with(line, "DATA") || starts_with(line, "EXTRA_DATA") || starts_with(line, "XY_COLUMNS") ||
            starts_with(line, "DRAW_EXPRESSION") || starts_with(line, "DEFAULT_DIR") || starts_with(line, "INCLUDE"))
            continue;
        if (apply_switch(ps, line)) continue;
        const std::string key = first_word(line);
        std::vector<std::string> words = split_fields(line, ' ', 200);
        if (words.empty()) continue;
        words[0] = key; // the keyword as the reader upper-cased it
        // The first handler that accepts the words ends the search, so the order decides if two of
        // them know the same keyword.
        if (apply_page_keyword(ps, words) || apply_series_keyword(ps, words) || apply_map_keyword(ps, words)) continue;
        check_unknown_keyword(key, line);
    }
}

// A vector plot reads x, y from columns 1 and 2; without a largest component its components
// (columns 3 and 4) are series of the right axis, so that autoscaling finds the largest.
static void set_vector_columns(plot_settings& ps)
{
    ps.no_legend = 1;
    ps.x_column[0] = 1;
    ps.y_column[0] = 2;
    ps.y_axis[0] = 1;
    // Without expressions and without a largest component this ends at 3 series, with y columns 2,
    // 3 and 4; with a largest component one series remains.
    ps.series_count = ps.expression_count + 1;
    if (ps.map.vector_largest == 0) {
        ps.series_count = ps.expression_count + 3;
        for (int i = 1; i <= 2; ++i) {
            ps.x_column[i] = 1;
            ps.y_column[i] = i + 2;
            ps.y_axis[i] = 0;
        }
    }
}

// What follows from all lines together.
static void settle_after_lines(plot_settings& ps, int is_defaults)
{
    if (ps.area_count > 0) {
        // The lower edge of an area loses its legend text unless it is also the upper edge of an
        // area. With areas 1 over 0 and 2 over 1, series 0 loses its text and series 1 keeps it.
        // This has to precede count_legend_entries, which counts the texts that remain.
        for (int a = 0; a < ps.area_count; ++a) {
            int lower = ps.area_lower[a];
            bool also_upper = false;
            for (int b = 0; b < ps.area_count; ++b)
                if (ps.area_upper[b] == lower) also_upper = true;
            if (lower >= 0 && lower < max_series && !also_upper) ps.legend_text[lower].clear();
        }
    }
    count_legend_entries(ps);
    if (ps.series_count == 0 && !ps.deviation_items.empty()) ps.bars_all = 1;
    if (ps.hardcopy_output() && (ps.bars_all || ps.bar_series || ps.area_count || ps.area_all))
        ps.reverse = !ps.reverse;
    if (ps.x_axis.labels_given && ps.justify_xlabels && ps.x_axis.intervals > 0) --ps.x_axis.intervals;
    // Y1_RIGHT and Y1_BOTH put the left axis on the right side; a right axis of its own replaces them.
    if (!ps.y1_only) ps.y1_right = ps.y1_both = 0;
    if (ps.app.zoom_shown && !is_defaults) {
        set_zoom_axes(ps);
        ps.draw_axis_numbers = 1;
    }
    if (ps.draw_map) ps.fixed_size = 0;
    // A negative mode means not yet decided. The defaults file leaves it so, and the later
    // settings fill it in.
    if (!is_defaults && ps.legend_box_mode < 0) ps.legend_box_mode = ps.legendbox;
    if (ps.vector_plot && !is_defaults) set_vector_columns(ps);
    if (!ps.data_lines.empty() || !ps.extra_data_lines.empty()) {
        ps.selection_lines = ps.data_lines;
        // The DATA selections come first and the EXTRA_DATA ones follow, so the first entries keep
        // the order of the series.
        ps.selection_lines.insert(ps.selection_lines.end(), ps.extra_data_lines.begin(), ps.extra_data_lines.end());
    }
    if (ps.postscript_portrait || ps.postscript_landscape) ps.postscript_output = 1;
}

// The order is binding. The folder comes first, so a DEFAULT_DIR line also holds for lines above
// it. Both series passes must finish before settle_series can tell whether anything is to be
// drawn, and settle_after_lines needs the switches and keywords of the main pass.
void parse_settings_lines(plot_settings& ps, const std::vector<std::string>& lines, int kind, int is_defaults)
{
    read_default_dir(ps, lines);
    pre_scan_lines(ps, lines, is_defaults);
    read_series_lines(ps, lines);
    settle_series(ps, kind, is_defaults);
    read_keyword_lines(ps, lines);
    settle_after_lines(ps, is_defaults);
}

std::string settings_line_place(const plot_settings& ps)
{
    const std::string* line = settings_line_being_read();
    if (!line) return "the settings";
    const std::string quoted = "\"" + *line + "\"";
    // (read again only for the message: the lines kept for the drawing have no numbers)
    for (const std::string& name : {ps.settings_file_name, std::string(default_settings_file_name), ps.job_file_name}) {
        if (name.empty()) continue;
        std::FILE* f = open_file_if_present(ps.shared, name, "r");
        if (!f) continue;
        std::string raw;
        long number = 0;
        bool found = false;
        // Each raw line goes through next_settings_line first, because the line sought was trimmed
        // and upper-cased in the same way. Skipped lines still count, so the number is that of the
        // file. If the same line occurs twice, the first place found is reported, with the call's
        // settings file searched first.
        while (!found && read_text_line(f, raw)) {
            ++number;
            found = next_settings_line(raw) && raw == *line;
        }
        std::fclose(f);
        if (found) return name + ", line " + std::to_string(number) + ": " + quoted;
    }
    return "the settings line " + quoted;
}

} // namespace plotwell
