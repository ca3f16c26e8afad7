#include "plotwell/core/data_selection.h"

#include "plotwell/core/settings_language.h"
#include "plotwell/core/shared_routines.h"

#include "rowsift/row_selection.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>
#include <sys/stat.h>

namespace plotwell {

namespace {

std::vector<std::string> read_raw_lines(std::FILE* f, const plot_settings& ps) { return read_text_lines(f, 2047, ps); }

// A line that begins with END, in any case, ends a section.
bool ends_section(const std::string& line)
{
    std::string head = line.substr(0, 3);
    to_upper_string(head);
    return head == "END";
}

std::string first_field(const std::string& line)
{
    std::vector<std::string> w = split_fields(line, ' ', 2);
    return w.empty() ? std::string() : w[0];
}

// The lines after the first line whose first field is `section`, up to the first line that begins
// with END (upper-cased), as they stand. `found` tells whether the section was there.
std::vector<std::string> section_raw_lines(const std::vector<std::string>& raw, const std::string& section, bool& found)
{
    std::vector<std::string> out;
    found = false;
    size_t i = 0;
    for (; i < raw.size(); ++i)
        if (first_field(raw[i]) == section) {
            found = true;
            ++i;
            break;
        }
    for (; found && i < raw.size() && !ends_section(raw[i]); ++i) out.push_back(raw[i]);
    return out;
}

// The lines as the settings reader gives them, made from the lines read (which are given up).
std::vector<std::string> normalised(std::vector<std::string>&& raw)
{
    size_t kept = 0;
    for (size_t i = 0; i < raw.size(); ++i)
        if (next_settings_line(raw[i])) {
            if (i != kept) raw[kept] = std::move(raw[i]);
            ++kept;
        }
    raw.resize(kept);
    return std::move(raw);
}

// Whether a line read is an INCLUDE line (its keyword in any case).
bool names_include(const std::string& line)
{
    return (line[0] == 'I' || line[0] == 'i') && strncasecmp(line.c_str(), "INCLUDE", 7) == 0;
}

std::vector<std::string> normalised(const std::vector<std::string>& raw)
{
    std::vector<std::string> out;
    out.reserve(raw.size());
    std::string line;
    for (const std::string& r : raw) {
        line = r;
        if (next_settings_line(line)) out.push_back(std::move(line));
    }
    return out;
}

// The same lines as the settings reader gives them.
std::vector<std::string> section_lines(const std::vector<std::string>& raw, const std::string& section, bool& found)
{
    return normalised(section_raw_lines(raw, section, found));
}

// The lines of a settings file as the settings reader gives them, where nothing needs them as read
// (no INCLUDE line, no section): a graph draws the first max_series DATA lines, and every reader of
// the lines passes over those after them, so these are read (the reader's limit and the letters
// they lose count as for any line) but not kept. Returns false, with the stream at its start again
// and nothing taken, where an INCLUDE line comes.
bool read_settings_passing_over_data(std::FILE* f, const plot_settings& ps, std::vector<std::string>& lines)
{
    int data_lines = 0;
    bool include = false;
    take_text_lines(f, 2047, ps, [&](std::string& line) {
        if (names_include(line)) {
            include = true;
            return false;
        }
        if (!next_settings_line(line)) return true;
        const bool data = line.size() >= 4 && std::memcmp(line.data(), "DATA", 4) == 0;
        if (!data || ++data_lines <= max_series) lines.push_back(line);
        return true;
    });
    if (!include) return true;
    lines.clear();
    std::rewind(f); // (the reader starts afresh on a stream read from its start)
    return false;
}

// Whether the stream reads a file of its own (one that can be read again from its start).
bool reads_regular_file(std::FILE* f)
{
    struct stat st {};
    return ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// Says of each DATA line that took no row because a column it takes lies past the fields of
// every row of its file which column, file and field count that is: its series would be drawn
// empty without a word. (A file that cannot be read again from its start is not looked at.)
void report_columns_past_fields(plot_settings& ps, const data_selection& engine)
{
    std::map<std::string, int> widest; // the most fields a row of each file looked at has
    for (const selection_entry& e : engine.entries()) {
        const int wanted = std::max(e.x_column, e.y_column);
        if (e.rows > 0 || wanted < 1) continue;
        auto known = widest.find(e.data_file);
        if (known == widest.end()) {
            std::FILE* f = open_file_if_present(ps.shared, e.data_file, "r");
            if (!f) continue;
            int most = -1;
            if (reads_regular_file(f)) {
                most = 0;
                // (read up to a row that has every column a line of this file takes)
                int needed = 0;
                for (const selection_entry& other : engine.entries())
                    if (other.data_file == e.data_file) needed = std::max({needed, other.x_column, other.y_column});
                std::string line;
                while (most < needed && read_text_line(f, line)) {
                    if (line.empty() || (!ps.skip_string.empty() && line.compare(0, ps.skip_string.size(), ps.skip_string) == 0))
                        continue;
                    most = std::max(most, static_cast<int>(split_fields(line, ' ', 200).size()));
                }
            }
            std::fclose(f);
            known = widest.emplace(e.data_file, most).first;
        }
        const int most = known->second;
        if (most < 0 || wanted <= most) continue;
        const int past = e.y_column > most ? e.y_column : e.x_column;
        show_message(ps.shared, "%s",
                     format_text("A DATA line takes column %d of %s, whose rows have at most %d field%s: its series "
                                 "is empty.\n",
                                 past, e.data_file.c_str(), most, most == 1 ? "" : "s")
                         .c_str());
    }
}

} // namespace

void expand_include_line(const plot_settings& ps, std::vector<std::string>& output, const std::string& line,
                         const std::vector<std::string>& raw_settings)
{
    std::vector<std::string> w = split_fields(line, ' ', 2);
    if (w.size() < 2) return;
    std::string file = w[1], section;
    size_t comma = file.find(',');
    if (comma != std::string::npos) {
        section = file.substr(comma + 1);
        file = file.substr(0, comma);
    }
    std::vector<std::string> raw;
    if (std::FILE* f = open_file_if_present(ps.shared, file, "r")) {
        raw = read_raw_lines(f, ps);
        std::fclose(f);
    } else if (!section.empty()) {
        fatal_error("File %s does not exist!", file.c_str());
    } else {
        section = file;
        raw = raw_settings;
    }
    if (section.empty()) {
        for (const std::string& l : raw) output.push_back(l);
        return;
    }
    bool found = false; // a section that is not there copies nothing
    for (const std::string& l : section_raw_lines(raw, section, found)) output.push_back(l);
}

std::vector<std::string> expand_includes(const plot_settings& ps, const std::vector<std::string>& lines,
                                         const std::vector<std::string>& raw_settings)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.compare(0, 7, "INCLUDE") == 0) {
            std::vector<std::string> included;
            expand_include_line(ps, included, line, raw_settings);
            // included lines are read by the settings reader like any other
            for (std::string l : included)
                if (next_settings_line(l)) out.push_back(l);
        } else {
            out.push_back(line);
        }
    }
    return out;
}

std::vector<std::string> merge_winmenu_settings(const plot_settings& ps, const std::vector<std::string>& lines)
{
    std::FILE* f = open_file_if_present(ps.shared, "winmenu.set", "r");
    if (!f) return lines;
    std::vector<std::string> winmenu = read_settings_lines(f, ps);
    std::fclose(f);
    static const char* const keys[] = {"TITLE_1", "TITLE_2", "MATRIX_TITLE", "MATRIX_CLASS", "DRAW_GRID"};
    std::vector<const char*> replaced;
    for (const char* k : keys)
        for (const std::string& l : winmenu)
            if (l.compare(0, std::strlen(k), k) == 0) {
                replaced.push_back(k);
                break;
            }
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        bool drop = false;
        for (const char* k : replaced) drop |= l.compare(0, std::strlen(k), k) == 0;
        if (!drop) out.push_back(l);
    }
    out.insert(out.end(), winmenu.begin(), winmenu.end());
    return out;
}

bool run_plot_data_selection(plot_settings& ps)
{
    std::string settings_name = make_temp_file(ps);
    {
        std::FILE* f = open_file_or_fail(ps.shared, settings_name, "w");
        for (const std::string& l : ps.selection_lines) std::fprintf(f, "%s\n", l.c_str());
        std::fclose(f);
    }
    refresh_shared_context(ps); // data files are also looked for in the current settings folder

    data_selection_setup setup;
    setup.variant = selection_variant::plotwell;
    setup.context = ps.shared;
    setup.variables = &ps.evaluator_variables;
    setup.settings = open_file_or_fail(ps.shared, settings_name, "r");
    setup.settings_name = settings_name;
    setup.output_path = ps.selected_data_name;
    setup.skip_string = ps.skip_string;
    setup.temp_folder = ps.app.temp_folder;
    setup.detection_given = ps.detection_given;
    setup.detection_below = ps.detection_below;
    setup.detection_above = ps.detection_above;
    // What the selection says of the data (a number it cannot read, with its line) is a warning
    // in the "Message" box; the drawing goes on without it.
    setup.on_warning = [&ps](const std::string& text) { show_message(ps.shared, "%s", text.c_str()); };

    bool shown = false;
    long long total = 0;
    int percent = 0;
    long largest_shown = 0;
    setup.on_row_accepted = [&](const selection_progress& p) {
        if (!shown) return;
        int pct = static_cast<int>(p.bytes_read * 100 / total);
        bool changed = false;
        if (pct > percent) {
            percent = pct;
            changed = true;
        }
        if (p.line_rows > largest_shown) {
            largest_shown = p.line_rows;
            changed = true;
        }
        if (changed) ps.app.progress("Data selection. Number of data selected:", format_text("%ld", largest_shown), percent);
    };
    try {
        data_selection engine(std::move(setup));
        engine.read_selection_settings();
        for (const std::string& name : engine.data_file_names()) total += file_size(ps, name);
        if (total > 500000 && ps.app.progress) {
            shown = true;
            ps.app.progress("Data selection. Number of data selected:", "0", 0);
        }
        engine.select_rows();
        report_columns_past_fields(ps, engine);
        if (shown) ps.app.progress("Data selection. Number of data selected:", format_text("%ld", largest_shown), 100);
        engine.merge_output_columns();
        if (shown && ps.app.progress_done) ps.app.progress_done();
        return engine.any_selected();
    } catch (...) {
        if (shown && ps.app.progress_done) ps.app.progress_done();
        throw;
    }
}

void run_selection_or_fail(plot_settings& ps)
{
    if (!run_plot_data_selection(ps))
        fatal_error("no xy-data found, check DATA or EXTRA_DATA settings, and/or data file\n");
}

void prepare_settings_and_data(plot_settings& ps, int kind)
{
    std::vector<std::string> raw;
    std::vector<std::string> lines;
    bool includes = std::any_of(ps.cmd_lines.begin(), ps.cmd_lines.end(), names_include);
    bool taken = false; // the file's lines are in `lines` as the settings reader gives them
    if (!ps.settings_file_name.empty()) {
        std::FILE* f = open_file_or_fail(ps.shared, ps.settings_file_name, "r");
        std::setvbuf(f, nullptr, _IOFBF, std::size_t{1} << 16); // (a settings file may be large)
        if (!ps.section_given && !includes && reads_regular_file(f)) taken = read_settings_passing_over_data(f, ps, lines);
        if (!taken) raw = read_raw_lines(f, ps);
        std::fclose(f);
    }
    if (!taken) {
        includes = includes || std::any_of(raw.begin(), raw.end(), names_include);
        if (ps.section_given) {
            bool found = false;
            lines = section_lines(raw, ps.section_name, found);
            if (!found) fatal_error("%s not found in %s", ps.section_name.c_str(), ps.settings_file_name.c_str());
        } else if (!includes) {
            lines = normalised(std::move(raw)); // (no INCLUDE line will need the lines as read)
        } else {
            lines = normalised(raw);
        }
    }
    for (std::string l : ps.cmd_lines)
        if (next_settings_line(l)) lines.push_back(l);
    // The main graph is the same picture on every output (window, print, export, PostScript):
    // its included settings and the window's edited titles go into each.
    if (ps.app.view_kind == 1) {
        if (includes) lines = expand_includes(ps, lines, raw);
        if (ps.app.winmenu_written) lines = merge_winmenu_settings(ps, lines);
    }
    ps.settings_lines = std::move(lines);
    ps.settings_open = true;
    parse_settings_file(ps, kind, 0);

    const bool data_lines = !ps.data_lines.empty();
    if (kind == 2 && data_lines) {
        if (ps.data_file) std::fclose(ps.data_file);
        ps.data_file = nullptr;
        kind = 1;
    }
    if (kind == 1) {
        if (data_lines) {
            // (rows selected by an earlier drawing of this picture are taken again, with the
            // variables its column expressions set, which the expression curves and a job's later
            // calls go on from: the data may not be there to read again, as standard input or a
            // pipe, or may have changed)
            std::vector<application_state::selection>& kept = ps.app.selections;
            const std::size_t call = static_cast<std::size_t>(std::max(ps.call_number, 0));
            const bool made = ps.app.selection_made && call < kept.size();
            const expression_variables before = ps.evaluator_variables;
            if (made)
                ps.evaluator_variables = kept[call].variables;
            else if (!ps.reuse_selection)
                run_selection_or_fail(ps);
            ps.data_file = open_file_if_present(ps.shared, ps.selected_data_name, "r");
            ps.data_file_size = file_size(ps.data_file);
            if (!ps.data_file) {
                if (made) ps.evaluator_variables = before;
                run_selection_or_fail(ps);
                ps.data_file = open_file_or_fail(ps.shared, ps.selected_data_name, "r");
                ps.data_file_size = file_size(ps.data_file);
            }
            if (kept.size() <= call) kept.resize(call + 1);
            kept[call] = {ps.selected_data_name, ps.evaluator_variables};
        } else if (!ps.polygons_present && ps.expressions.empty() && ps.extra_data_lines.empty() &&
                   !ps.labels_seen && !ps.draw_map) {
            fatal_error("a DATA or XY_COLUMNS setting needed in configuration file\n");
        }
    }
    if (ps.draw_box) ps.box_offset = 0.1 * (ps.x_axis.max - ps.x_axis.min);
}

} // namespace plotwell
