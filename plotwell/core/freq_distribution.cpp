/*
 * Counts the grid cells of one or more maps by value class and writes what a second xy call needs
 * to draw the result: numbered data files and freqdist.job, or a text file of percentiles.
 * run_frequency_distribution settles the kind of run and the window, then hands the maps one by
 * one to evaluate_map_distribution, which chooses classes, counts cells and writes the outputs.
 * Automatic classes need a pass over the map for its range before the counting pass; classes from
 * the settings need the counting pass alone. A run_state carries the open job file, the legend and
 * the last map's totals from map to map, so a cumulative chart can be finished after the last one.
 */
#include "plotwell/core/freq_distribution.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/data_file_readers.h"
#include "plotwell/core/data_selection.h"
#include "plotwell/core/shared_routines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace plotwell {

namespace {
// Whether the line starts with the keyword, in any case.
bool line_starts_with(const std::string& line, const char* keyword)
{
    // The keyword must be given in capitals, since the line's head is the side that is converted.
    // It is a bare prefix test: with END, a line starting "Ending" matches as well.
    const size_t n = std::char_traits<char>::length(keyword);
    if (line.size() < n) return false;
    std::string head = line.substr(0, n);
    to_upper_string(head);
    return head == keyword;
}
} // namespace

// Reads lines of the form MATRIX_CLASS colour lower operator upper [label]. The words are gathered
// first and interpreted afterwards, because the open upper end is accepted on the last class kept,
// which is known only once the lines are counted.
freq_classes read_freqdist_classes(const std::vector<std::string>& lines)
{
    freq_classes c;
    std::vector<std::vector<std::string>> class_lines;
    for (const std::string& l : lines) {
        std::vector<std::string> w = split_fields(l, ' ', 6);
        if (w.size() < 5) continue;
        std::string k = w[0];
        to_upper_string(k);
        if (k == "MATRIX_CLASS") class_lines.push_back(w);
    }
    // Classes past the 32nd are dropped, and the 32nd then counts as the last one for the open end
    // below.
    const size_t n = std::min<size_t>(class_lines.size(), 32);
    for (size_t q = 0; q < n; ++q) {
        const std::vector<std::string>& w = class_lines[q];
        freq_class f;
        f.colour = to_int(w[1]);
        std::string lower = w[2];
        // A bound written "=5" takes the value 5 itself into the class; a plain "5" leaves it out,
        // unless close_class_gaps adds it later.
        if (!lower.empty() && lower[0] == '=') {
            f.lower_included = true;
            lower = lower.substr(1);
        }
        f.lower = static_cast<float>(to_double(lower));
        f.upper = static_cast<float>(to_double(w[4]));
        // An upper bound "!" or one equal to the lower bound makes a class of a single value. The
        // comparison is made after rounding to float, as the cell values are floats too.
        f.exact = w[4] == "!" || (is_number(w[4]) && is_number(lower) && f.lower == f.upper);
        if (f.exact) f.upper = f.lower;
        f.upper_included = w[3].find('=') != std::string::npos;
        // The operator gives direction and upper bound together: "<=" is an ascending class with
        // its upper value included, while an operator without "<" is read as descending, from a
        // higher first bound down to a lower second one.
        f.ascending = w[3].find('<') != std::string::npos;
        // The word "-" opens the range at the outer end of the first or last class. freq_class_of
        // then ignores the bound on that side, so the number read from "-" has no effect there.
        if (q == 0 && w[2] == "-") c.first_open = true;
        if (q + 1 == n && w[4] == "-") c.last_open = true;
        if (w.size() > 5) f.label = w[5].substr(0, 79);
        c.classes.push_back(f);
    }
    c.from_settings = !c.classes.empty();
    // This has to follow the loop, as a class can be joined to its neighbour only when both are
    // known.
    close_class_gaps(c);
    return c;
}

// Gives a shared bound that neither neighbour claims to the later class: for 0 to 10 and 10 to 20,
// both without their bounds, the value 10 goes to the second. This is done when the classes form
// an unbroken chain; one pair whose bounds differ leaves the whole set as written.
void close_class_gaps(freq_classes& c)
{
    auto& k = c.classes;
    for (size_t i = 0; i + 1 < k.size(); ++i)
        if (k[i].upper != k[i + 1].lower) return;
    for (size_t i = 0; i + 1 < k.size(); ++i)
        if (!k[i].upper_included) k[i + 1].lower_included = true;
}

// Takes the rounded range and step count of round_axis_range and brings the count to between 2 and
// 7 for a frequency chart. The other kinds use the same rounded range but cut it into count
// classes.
freq_classes make_automatic_classes(double minimum, double maximum, distribution_kind kind, int count)
{
    double lo, hi;
    int k = round_axis_range(minimum, maximum, lo, hi, 2);
    if (k < 1) k = 1;
    bool above = true;
    while (k >= 8) {
        // An odd count gets one more step of the same width so that it can be halved evenly, at
        // the top the first time, then at the bottom and so on. For 17 steps over 0 to 170: hi
        // becomes 180 and 18 steps halve to 9 of width 20; then lo becomes -20 and 10 steps halve
        // to 5 of width 40.
        if (k % 2 != 0) {
            const double step = (hi - lo) / k;
            if (above) hi += step;
            else lo -= step;
            above = !above;
            ++k;
        }
        k /= 2;
    }
    // One step becomes 2 and two become 4. A count that was halved above is at least 4 and is not
    // touched here.
    if (k < 3) k *= 2;
    const int n = kind == distribution_kind::frequency ? k : std::max(1, count);
    freq_classes c;
    for (int i = 0; i < n; ++i) {
        freq_class f;
        f.ascending = true;
        f.upper_included = true;
        // Bounds are worked out from the index rather than by adding up a width, so the upper
        // bound of one class and the lower bound of the next come from the same expression and are
        // the same float. No value can fall between two classes.
        f.lower = static_cast<float>(lo + i * (hi - lo) / n);
        f.upper = static_cast<float>(lo + (i + 1) * (hi - lo) / n);
        // Classes include their upper bound, so the lowest value of the range would belong to none
        // if the first class did not include its lower bound as well.
        if (i == 0) {
            f.lower_included = true;
            f.lower = static_cast<float>(lo);
        }
        if (i == n - 1) f.upper = static_cast<float>(hi);
        c.classes.push_back(f);
    }
    if (kind != distribution_kind::frequency) {
        // The writer of the cumulative rows prints the lower bound of each class, so without this
        // extra class the rows would stop one class width short of hi. A cell equal to hi is still
        // counted in the class before, which includes its upper bound and is tried first.
        freq_class end; // the closing value of the cumulative rows
        end.lower = end.upper = static_cast<float>(hi);
        end.exact = true;
        c.classes.push_back(end);
    }
    return c;
}

// Returns the index of the first class that holds v, or -1 when none does. Where classes overlap
// or share an included bound, the earlier one wins, so their order is part of the result.
int freq_class_of(const freq_classes& c, float v)
{
    const int n = static_cast<int>(c.classes.size());
    for (int i = 0; i < n; ++i) {
        const freq_class& f = c.classes[static_cast<size_t>(i)];
        if (f.exact) {
            if (v == f.lower) return i;
            continue;
        }
        // The open flags hold for the outer ends alone: with first_open the test on the lower
        // bound passes for any value, with last_open the one on the upper bound.
        const bool first_open = i == 0 && c.first_open, last_open = i == n - 1 && c.last_open;
        bool low, up;
        if (f.ascending) {
            low = v > f.lower || (v == f.lower && f.lower_included) || first_open;
            up = v < f.upper || (v == f.upper && f.upper_included) || last_open;
        } else {
            low = v < f.lower || (v == f.lower && f.lower_included) || first_open;
            up = v > f.upper || (v == f.upper && f.upper_included) || last_open;
        }
        if (low && up) return i;
    }
    return -1;
}

// Finds the class in which the running share of cells passes a percentage and interpolates between
// its bounds. With 1 cell in 0 to 10 and 3 in 10 to 20, the shares run 25, 100; for 40 percent the
// part is (40 - 25) / 75 = 0.2 and the value 12. The percentages must be in ascending order,
// because next moves forward only.
std::vector<double> percentile_values(const freq_classes& c, const distribution_counts& d,
                                      const std::vector<double>& percentages)
{
    std::vector<double> values(percentages.size(), 0.0);
    // Without counted cells the results stay 0, and the division by d.cells below is not reached.
    if (d.cells == 0) return values;
    size_t next = 0;
    long running = 0;
    double previous = 0;
    for (size_t i = 0; i < c.classes.size() && next < percentages.size(); ++i) {
        running += i < d.counts.size() ? d.counts[i] : 0;
        const double p = running * 100.0 / d.cells;
        // The comparison is strict: a percentage equal to the running share waits for the next
        // class that holds cells and gets its lower bound. One class may answer several
        // percentages, hence the inner loop.
        while (next < percentages.size() && percentages[next] < p) {
            const freq_class& f = c.classes[i];
            const double share = p > previous ? (percentages[next] - previous) / (p - previous) : 0;
            values[next] = f.lower + share * (f.upper - f.lower);
            ++next;
        }
        previous = p;
    }
    // 100 percent is the largest counted value; a percentage never exceeded gets it too
    for (size_t k = 0; k < percentages.size(); ++k)
        if (percentages[k] >= 100 || k >= next) values[k] = d.largest;
    return values;
}

namespace {

// Owns the open map file, so that it is closed on each way out of for_each_cell: the early return,
// the end of the rows, or an exception.
struct map_reading {
    std::FILE* file = nullptr;
    grid_header header;
    ~map_reading()
    {
        if (file) std::fclose(file);
    }
};

// Calls use(v) for every non-missing cell of the map inside the window.
template <class F>
void for_each_cell(plot_settings& ps, const std::string& map_name, double wx1, double wy1, double wx2, double wy2, F use)
{
    map_reading r;
    r.header = read_grid_header_for_drawing(ps.shared, map_name, r.file, true);
    const grid_header& h = r.header;
    if (h.ncols < 1 || h.nrows < 1) return;
    grid_row_reader reader(r.file, h, ps.skip_string);
    reader.keep_short_rows(map_name, ps.app.show_message);
    const float missing = reader.missing();
    std::vector<float> cells;
    // The row counter also advances for rows skipped by the window test, which keeps top in step
    // with the row just read.
    for (int row = 0; reader.next_row(cells, true); ++row) {
        const double top = h.y_top - row * h.cell_height;
        // A cell belongs to the window by its top left corner, not by its overlap. The window
        // holds y above wy1 up to and including wy2, and x from wx1 up to but not including wx2,
        // so a cell lying on the border of two adjoining windows is counted in one of them.
        if (!(top > wy1) || top > wy2) continue;
        for (int c = 0; c < h.ncols; ++c) {
            const double left = h.x_left + c * h.cell_width;
            if (left < wx1 || left >= wx2) continue;
            const float v = cells[static_cast<size_t>(c)];
            if (v != missing) use(v);
        }
    }
}

// Labels end in a space because write_frequency_chart strings them together inside one quoted
// list. The settings' own label comes first, then a single value as "5", an open end as ">20" or
// "<10" (the signs swap for descending classes), and otherwise "10-20".
std::string class_axis_label(const freq_classes& c, size_t i)
{
    const freq_class& f = c.classes[i];
    if (!f.label.empty()) return format_text("\"%s\" ", f.label.c_str());
    if (f.exact) return format_text("%g ", static_cast<double>(f.lower));
    if (i + 1 == c.classes.size() && c.last_open) return format_text("%c%g ", f.ascending ? '>' : '<', static_cast<double>(f.lower));
    if (i == 0 && c.first_open) return format_text("%c%g ", f.ascending ? '<' : '>', static_cast<double>(f.upper));
    return format_text("%g-%g ", static_cast<double>(f.lower), static_cast<double>(f.upper));
}

} // namespace

namespace {

// What one run keeps from map to map.
struct run_state {
    distribution_kind kind = distribution_kind::frequency;
    // True when the maps come from the XY calls of a job file, false when the one map already
    // drawn is evaluated.
    bool job = false;
    std::FILE* job_file = nullptr;
    // Set once the head of the cumulative chart is in the job file; it also tells the end of the
    // run whether there is a chart to finish.
    bool cumulative_started = false;
    // Collects the map names of a cumulative run. It is written after the last map, when the list
    // is complete.
    std::string legend;
    // The count and sum of the map evaluated last, from which the title of the cumulative chart
    // takes its average.
    long last_cells = 0;
    float last_total = 0;
    // Holds positions counted from 0 among the XY calls of the job file. Calls without a map still
    // take up a position, so these numbers can run ahead of the map numbers.
    std::vector<int> evaluated; // the XY line of every evaluated map
};

struct graph_texts {
    std::string colours, colour_file, title;
    bool bold = false;
    int cumulative_classes = 2000;
};

// Picks the settings that are passed on to the chart. A keyword given twice keeps its last value.
graph_texts read_graph_texts(const std::vector<std::string>& lines)
{
    graph_texts g;
    for (const std::string& l : lines) {
        std::vector<std::string> w = split_fields(l, ' ', 200);
        if (w.empty()) continue;
        std::string k = w[0];
        to_upper_string(k);
        // The text is cut from the raw line, not put together from the words, so its spacing stays
        // as written. This counts on the keyword beginning in the first column: "COLORS " takes up
        // positions 0 to 6.
        if (k.compare(0, 6, "COLORS") == 0) g.colours = l.size() > 7 ? l.substr(7) : std::string();
        else if (k == "BOLD") g.bold = true;
        else if (k == "COLORFILE" && w.size() > 1) g.colour_file = w[1];
        else if (k == "MATRIX_TITLE") {
            g.title.clear();
            for (size_t i = 1; i < w.size(); ++i) g.title += (i > 1 ? " " : "") + w[i];
        } else if (k == "NR_CUMCLASSES" && w.size() > 1 && is_number(w[1])) {
            // The lower limit keeps at least one class; the upper one bounds the number of rows in
            // the data file.
            g.cumulative_classes = std::clamp(to_int(w[1]), 1, 100000);
        }
    }
    return g;
}

// The map's window, as its cells are read and as the outputs name it.
struct map_window {
    // x1 <= x2 and y1 <= y2 hold here, because run_frequency_distribution sorts each pair before
    // it calls.
    double x1, y1, x2, y2;
};

// The classes of one map: from the settings, or spread over the map's range. `nothing` when
// there is nothing to count (one class only, or a frequency map of one value).
struct map_classes_found {
    freq_classes classes;
    bool nothing = false;
};

// Settings classes apply to the frequency kind; cumulative and percentile runs spread their
// classes over the map's range even when MATRIX_CLASS lines are present.
map_classes_found choose_map_classes(plot_settings& ps, distribution_kind kind, const std::string& map_name,
                                     const std::vector<std::string>& settings_lines, const map_window& w,
                                     int cumulative_classes)
{
    // Percentiles are interpolated within a class, so the class width limits their precision;
    // hence a fine division unless the caller asks for another.
    const int percentile_classes = ps.percentile_samples >= 1 ? ps.percentile_samples : 10000;
    map_classes_found found;
    if (kind == distribution_kind::frequency) found.classes = read_freqdist_classes(settings_lines);
    if (found.classes.from_settings) {
        found.nothing = found.classes.classes.size() == 1;
        return found;
    }
    bool any = false;
    float lo = 0, hi = 0;
    if (ps.app.progress) ps.app.progress("Scaling Classes", "", 0);
    // An extra pass over the map for its smallest and largest value. The first cell sets both, so
    // the starting zeros do not enter the range; if the window holds no cell they remain, and lo
    // == hi then gives a frequency map nothing to draw.
    for_each_cell(ps, map_name, w.x1, w.y1, w.x2, w.y2, [&](float v) {
        if (!any) lo = hi = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        any = true;
    });
    found.nothing = kind == distribution_kind::frequency && lo == hi;
    if (!found.nothing) {
        // Cumulative and percentile runs go on with a map of one value, which needs a range of
        // some width: a map of 5s is classed over 5 to 6.
        if (lo == hi) hi = lo + 1;
        found.classes = make_automatic_classes(lo, hi, kind,
                                               kind == distribution_kind::percentiles ? percentile_classes : cumulative_classes);
    }
    return found;
}

distribution_counts count_map_cells(plot_settings& ps, const std::string& map_name, const freq_classes& classes,
                                    const map_window& w)
{
    distribution_counts d;
    d.counts.assign(classes.classes.size() + 1, 0);
    if (ps.app.progress) ps.app.progress("Counting frequency of values in classes...", "", 0);
    for_each_cell(ps, map_name, w.x1, w.y1, w.x2, w.y2, [&](float v) {
        const int i = freq_class_of(classes, v);
        // Cells outside the classes are left out of the cell count, the sum and the largest value
        // too, so percentages and the average refer to the classed cells and not to the whole
        // window.
        if (i < 0) return;
        ++d.counts[static_cast<size_t>(i)];
        ++d.cells;
        d.total += v;
        d.largest = std::max(d.largest, v);
    });
    return d;
}

std::string average_cell_text(const distribution_counts& d)
{
    // Gives 0 for a map without counted cells instead of dividing by zero.
    return format_text("%g", d.cells ? static_cast<double>(d.total) / d.cells : 0.0);
}

// Percentiles go to their own file, map after map.
void write_map_percentiles(plot_settings& ps, int m, const std::string& map_name, const freq_classes& classes,
                           const distribution_counts& d, const map_window& w)
{
    if (d.cells == 0 && ps.app.show_message) ps.app.show_message("no values found\n");
    const std::string name = ps.percentile_file.empty() ? std::string("Percentiles.out") : ps.percentile_file;
    // The first map starts the file afresh and the following ones append, so a run replaces the
    // results of an earlier run but keeps those of its own maps.
    std::FILE* p = open_file_or_fail(ps.shared, name, m == 1 ? "w" : "a");
    std::fprintf(p, "* %s\n", map_name.c_str());
    std::fprintf(p, "* coordinates: %s %s %s %s\n", format_text("%g", w.x1).c_str(), format_text("%g", w.y1).c_str(),
                 format_text("%g", w.x2).c_str(), format_text("%g", w.y2).c_str());
    std::fprintf(p, "* average gridcell value (of %ld gridcells): %s\n", d.cells, average_cell_text(d).c_str());
    const std::vector<double> values = percentile_values(classes, d, ps.percentiles);
    for (size_t k = 0; k < values.size(); ++k)
        std::fprintf(p, "percentile %s = %s\n", format_text("%g", ps.percentiles[k]).c_str(), format_text("%g", values[k]).c_str());
    std::fclose(p);
}

// A cumulative map is one more line of the run's single chart; the chart's head is written with the first.
void write_map_cumulative(plot_settings& ps, run_state& run, const std::string& map_name, const std::string& data_name,
                          std::FILE* data, const freq_classes& classes, const distribution_counts& d,
                          const std::vector<std::string>& settings_lines)
{
    std::FILE* job = run.job_file;
    const double share = d.cells ? 100.0 / d.cells : 0;
    if (d.cells == 0 && ps.app.show_message) ps.app.show_message("no values found\n");
    for (size_t i = 0; i < classes.classes.size(); ++i)
        std::fprintf(data, "%s\t%s\n", format_text("%g", static_cast<double>(classes.classes[i].lower)).c_str(),
                     format_text("%g", d.counts[i] * share).c_str());
    // The head goes out once, before the first data line. The CUMDIST and COLORFILE lines are
    // therefore taken from the first evaluated map; those of later maps have no effect on the
    // chart. Its leading "1" is the section name that the xy line selects with -i 1.
    if (!run.cumulative_started) {
        run.cumulative_started = true;
        std::fputs("1\ny_axis 0 100 5\ndraw_grid 1\nno_fixed_size\nTitle_1 Cumulative frequency distribution\n", job);
        run.legend = "legend ";
        for (const std::string& l : settings_lines) {
            if (line_starts_with(l, "CUMDIST")) {
                std::vector<std::string> included;
                expand_include_line(ps, included, l, settings_lines);
                for (const std::string& i : included) std::fprintf(job, "%s\n", i.c_str());
            } else if (line_starts_with(l, "COLORFILE")) {
                std::vector<std::string> w = split_fields(l, ' ', 2);
                if (w.size() > 1) std::fprintf(job, "colorfile %s\n", w[1].c_str());
            }
        }
    }
    run.legend += map_name + " ";
    std::fprintf(job, "data %s 1 2\n", data_name.c_str());
}

// The data of a frequency chart: one row per class, its share in its own column, its count last.
void write_frequency_rows(std::FILE* data, const distribution_counts& d, size_t n)
{
    const double share = d.cells ? 100.0 / d.cells : 0;
    // The share stands in a column of its own so that each class can be drawn as a separate series
    // with its own colour; "-" fills the other columns. For class 2 of 3 with 30 of 60 cells the
    // row is 2, -, 50, -, 30.
    for (size_t i = 0; i < n; ++i) {
        std::string row = format_text("%d\t", static_cast<int>(i) + 1);
        for (size_t k = 0; k < i; ++k) row += "- ";
        row += format_text("%g ", d.counts[i] * share);
        for (size_t k = i + 1; k < n; ++k) row += "- ";
        row += format_text("%ld\n", d.counts[i]);
        std::fputs(row.c_str(), data);
    }
}

// The job lines of a frequency chart: a bar per class, labelled with its share.
void write_frequency_chart(plot_settings& ps, std::FILE* job, const std::string& map_name, const std::string& data_name,
                           const freq_classes& classes, const distribution_counts& d, const graph_texts& g,
                           const std::vector<std::string>& settings_lines)
{
    const size_t n = classes.classes.size();
    std::fprintf(job, "title_1 Frequency distribution of %s.\n", map_name.c_str());
    std::fputs("no_fixed_size\n", job);
    std::string axis = format_text("x_axis %d %d ! ! '", 1, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) axis += class_axis_label(classes, i);
    std::fprintf(job, "%s'\n", axis.c_str());
    // Column 1 of the data file holds the class number, so the share of class i (from 0) is in
    // column i + 2: three classes give "1,2 1,3 1,4".
    std::string columns = "xy_columns ";
    for (size_t i = 0; i < n; ++i) columns += format_text("1,%d ", static_cast<int>(i) + 2);
    std::fprintf(job, "%s\n", columns.c_str());
    // Column n + 2 comes after the n share columns and holds the counts, so with three classes the
    // labels refer to column 5.
    for (size_t i = 0; i < n; ++i)
        std::fprintf(job, "draw_labels %s 1 %d %d ! ! 5 m5.5\n", data_name.c_str(), static_cast<int>(i) + 2,
                     static_cast<int>(n) + 2);
    std::string bars = "draw_bars ";
    // Automatic classes spread their colours over 1 to 8: five classes get 1, 3, 5, 7 and 8. The
    // last is written apart because the formula would give 9 for it, and because a single class
    // would divide by n - 1 = 0.
    for (size_t i = 0; i < n; ++i) {
        if (classes.from_settings) bars += format_text("%d ", classes.classes[i].colour);
        else if (i + 1 < n) bars += format_text("%d ", static_cast<int>(i * 8 / (n - 1) + 1));
        else bars += "8";
    }
    std::fprintf(job, "%s\n", bars.c_str());
    std::fputs("no_legend\ny_axis 0\njustify_xlabels\njustify_bars\n", job);
    if (!g.title.empty()) std::fprintf(job, "x_text %s\n", g.title.c_str());
    if (!g.colour_file.empty()) std::fprintf(job, "colorfile %s\n", g.colour_file.c_str());
    if (!g.colours.empty()) std::fprintf(job, "colors %s\n", g.colours.c_str());
    if (g.bold) std::fputs("bold\n", job);
    std::string lines = "draw_lines";
    for (size_t i = 0; i < n; ++i) lines += " 0";
    std::fprintf(job, "%s\n", lines.c_str());
    // The margin shrinks as bars are added: 4 classes give 1 / (4 + 1) = 0.2.
    std::fprintf(job, "x_margin %s\n", format_text("%g", 1.0 / (n + n / 4.0)).c_str());
    std::fprintf(job, "nr_bars %d\n", static_cast<int>(n));
    std::fprintf(job, "title_2 [%%] (of %ld gridcells); average gridcell value is %s\n", d.cells,
                 average_cell_text(d).c_str());
    std::fputs("draw_grid 1\nchar_width 1.3\n", job);
    // Pattern and bitmap lines, and the included FREQDIST settings, are passed on with settings
    // classes only. They come after the lines written above, in the order of the settings.
    if (classes.from_settings) {
        for (const std::string& l : settings_lines) {
            if (line_starts_with(l, "BITMAP_COLOR") || line_starts_with(l, "PATTERNS")) {
                std::fprintf(job, "%s\n", l.c_str());
            } else if (line_starts_with(l, "FREQDIST")) {
                // settings of the distribution chart: a file, or a section of a file or of these settings
                std::vector<std::string> included;
                expand_include_line(ps, included, l, settings_lines);
                for (const std::string& i : included) std::fprintf(job, "%s\n", i.c_str());
            }
        }
    }
    // Closes the section that evaluate_map_distribution opened with the map number.
    std::fputs("end\n", job);
}

// Evaluates one map as map number m and writes its outputs.
void evaluate_map_distribution(plot_settings& ps, run_state& run, int m, const std::string& map_name,
                               const std::vector<std::string>& settings_lines, double wx1, double wy1, double wx2,
                               double wy2)
{
    const distribution_kind kind = run.kind;
    const map_window window{wx1, wy1, wx2, wy2};
    if (ps.app.progress) ps.app.progress(format_text("          Evaluating %s...          ", map_name.c_str()), "", 0);
    const graph_texts g = read_graph_texts(settings_lines);
    const map_classes_found found = choose_map_classes(ps, kind, map_name, settings_lines, window, g.cumulative_classes);
    const freq_classes& classes = found.classes;
    // With nothing to count the second pass over the map is saved and the counts stay empty; the
    // branch on found.nothing below must come before any use of the classes' rows.
    const distribution_counts d = found.nothing ? distribution_counts{} : count_map_cells(ps, map_name, classes, window);
    run.last_cells = d.cells;
    run.last_total = d.total;

    // This kind returns before a data file is opened, as its results go to the percentile file and
    // add nothing to the job file.
    if (kind == distribution_kind::percentiles) {
        write_map_percentiles(ps, m, map_name, classes, d, window);
        return;
    }
    std::FILE* job = run.job_file;
    // The number in the name must be the map number m, because the xy lines written by
    // run_frequency_distribution build the same name from it.
    const std::string data_name = format_text("frqdst%d.out", m);
    std::FILE* data = open_file_or_fail(ps.shared, data_name, "w");
    if (kind == distribution_kind::cumulative) {
        write_map_cumulative(ps, run, map_name, data_name, data, classes, d, settings_lines);
        std::fclose(data);
        return;
    }
    std::fprintf(job, "%d\n", m);
    // Instead of bars, the section draws a message on a plain 0 to 1 frame with the axes off. The
    // two data rows give the xy call something to read.
    if (found.nothing) {
        std::fputs("0 0\n1 0\n", data);
        std::fputs("no_axis\nx_axis 0 1\ny_axis 0 1\n", job);
        if (classes.classes.size() == 1) std::fputs("text 'only 1 class is defined' m,52 2.5 \n", job);
        else std::fputs("text 'minimum and maximum' m,52 2.5 \ntext 'value are equal' m,48 2.5 \n", job);
        std::fputs("xy_columns 1,2\nend\n", job);
        std::fclose(data);
        return;
    }
    if (d.cells == 0 && ps.app.show_message) ps.app.show_message("no values found\n");
    write_frequency_rows(data, d, classes.classes.size());
    std::fclose(data);
    write_frequency_chart(ps, job, map_name, data_name, classes, d, g, settings_lines);
}

// The settings lines of a job call: its file from its section (the line equal to the section name
// up to a line beginning with END), comments and empty lines dropped.
std::vector<std::string> call_settings(const plot_settings& ps, const std::string& file, const std::string& section)
{
    std::vector<std::string> lines;
    std::FILE* f = open_file_if_present(ps.shared, file, "r");
    // A settings file that is not there gives no lines rather than an error; the call may still
    // name its map itself or through -cmd.
    if (!f) return lines;
    // The file is read whole before it is searched, since an INCLUDE line is expanded with all raw
    // lines at hand, also those outside the section.
    std::vector<std::string> raw;
    std::string text;
    while (read_text_line(f, text)) raw.push_back(text);
    std::fclose(f);
    // Without a section name the whole file counts, and lines beginning with END do not stop the
    // reading.
    bool inside = section.empty();
    for (std::string line : raw) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '*') continue;
        if (!inside) {
            // The match is exact, including case and leading blanks; trailing blanks have been cut
            // off. The name line itself is not kept.
            inside = line == section;
            continue;
        }
        if (!section.empty() && line_starts_with(line, "END")) break;
        if (line_starts_with(line, "INCLUDE")) expand_include_line(ps, lines, line, raw);
        else lines.push_back(line);
    }
    return lines;
}

} // namespace

// Moves the viewports of a job page onto an even grid. The number of different left edges gives
// the columns and that of different lower edges the rows; a viewport keeps its approximate place
// but takes the size of a grid cell. Left edges 2 and 48 make two columns, starting at 0 and 50.
void snap_viewports(std::vector<std::string>& viewports)
{
    std::vector<std::array<double, 4>> v;
    std::vector<double> xs, ys;
    for (const std::string& s : viewports) {
        std::vector<std::string> p = split_fields(s, ',', 8);
        // Parts missing from a viewport text keep these defaults, the full page.
        std::array<double, 4> r{0, 0, 100, 100};
        for (size_t i = 0; i < 4 && i < p.size(); ++i) r[i] = to_double(p[i]);
        v.push_back(r);
        if (std::find(xs.begin(), xs.end(), r[0]) == xs.end()) xs.push_back(r[0]);
        if (std::find(ys.begin(), ys.end(), r[1]) == ys.end()) ys.push_back(r[1]);
    }
    const int columns = std::max<int>(1, static_cast<int>(xs.size())), rows = std::max<int>(1, static_cast<int>(ys.size()));
    auto snap = [](double value, int count) {
        for (int j = 0; j < count; ++j) {
            const double start = j * 100.0 / count, next = (j + 1) * 100.0 / count;
            // Takes the first column whose midpoint lies beyond the value. With two columns the
            // midpoints are 25 and 75, so 48 goes to 50; a value past the last midpoint falls
            // through to the last column.
            if ((start + next) / 2 > value) return start;
        }
        return (count - 1) * 100.0 / count;
    };
    for (size_t k = 0; k < v.size(); ++k) {
        const double x1 = snap(v[k][0], columns), y1 = snap(v[k][1], rows);
        viewports[k] = format_text("%g,%g,%g,%g", x1, y1, x1 + 100.0 / columns, y1 + 100.0 / rows);
    }
}

// the XY calls of a job file, each as its words
static std::vector<std::vector<std::string>> read_job_xy_calls(plot_settings& ps, const std::string& job_file_name)
{
    std::FILE* f = open_file_or_fail(ps.shared, job_file_name, "r");
    std::string line;
    std::vector<std::vector<std::string>> calls;
    while (read_text_line(f, line)) {
        std::vector<std::string> w = split_fields(line, ' ', 127);
        if (w.empty()) continue;
        std::string k = w[0];
        to_upper_string(k);
        if (k == "XY") calls.push_back(w);
    }
    std::fclose(f);
    return calls;
}

// Runs the evaluation for the drawn map, or for the maps of a job file when a name is given, and
// returns how many maps were evaluated. When both flags are set, percentiles take precedence over
// cumulative.
int run_frequency_distribution(plot_settings& ps, const std::vector<std::string>& settings_lines, bool cumulative,
                               bool percentiles, const std::string& job_file_name)
{
    run_state run;
    run.kind = percentiles ? distribution_kind::percentiles
               : cumulative ? distribution_kind::cumulative
                            : distribution_kind::frequency;
    run.job = !job_file_name.empty();
    double wx1 = std::min(ps.map_x1, ps.map_x2), wx2 = std::max(ps.map_x1, ps.map_x2);
    double wy1 = std::min(ps.map_y1, ps.map_y2), wy2 = std::max(ps.map_y1, ps.map_y2);
    // The zoomed part shown on the screen replaces the window of the settings; its corners may
    // come in either order as well.
    if (ps.app.zoom_shown) {
        wx1 = std::min(ps.app.zoom_x1, ps.app.zoom_x2);
        wx2 = std::max(ps.app.zoom_x1, ps.app.zoom_x2);
        wy1 = std::min(ps.app.zoom_y1, ps.app.zoom_y2);
        wy2 = std::max(ps.app.zoom_y1, ps.app.zoom_y2);
    }
    // Opened before the try block, whose handler closes it and passes the exception on. It stays
    // open over all maps, because their sections are written to it one after another.
    run.job_file = open_file_or_fail(ps.shared, "freqdist.job", "w");
    int maps = 0;
    std::vector<std::string> viewports;
    try {
        if (!run.job) {
            if (ps.map.file_name.empty()) fatal_error("no map has been drawn\n");
            if (run.kind == distribution_kind::cumulative)
                std::fputs("xy -c freqdist.job -i 1 -t -V 0,0,100,100\n", run.job_file);
            else if (run.kind == distribution_kind::frequency)
                std::fprintf(run.job_file, "xy -c freqdist.job -i %d frqdst%d.out %s -V %s,%s,%s,%s\n", 1, 1, "", "0",
                             "0", "100", "100");
            evaluate_map_distribution(ps, run, 1, ps.map.file_name, settings_lines, wx1, wy1, wx2, wy2);
            maps = 1;
        } else {
            const std::vector<std::vector<std::string>> calls = read_job_xy_calls(ps, job_file_name);
            for (size_t c = 0; c < calls.size(); ++c) {
                std::vector<std::string> w = calls[c];
                std::string section, settings, viewport, cmd;
                take_option_argument(section, w, "-i");
                take_option_argument(settings, w, "-c");
                take_option_argument(viewport, w, "-V");
                // the call's command lines come after its settings file, as when the call is drawn
                std::vector<std::string> cmd_lines;
                // The loop counts on each pass taking one -cmd out of w; if the option stayed
                // there, the loop would not end.
                while (std::find(w.begin(), w.end(), "-cmd") != w.end()) {
                    take_option_argument(cmd, w, "-cmd");
                    if (!cmd.empty()) cmd_lines.push_back(cmd);
                }
                // Drops the options left over, so that w[1], if there is one, is the map name. The
                // search starts after w[0], the XY word, which exists because empty lines were not
                // collected.
                w.erase(std::remove_if(w.begin() + 1, w.end(), [](const std::string& s) { return !s.empty() && s[0] == '-'; }),
                        w.end());
                std::vector<std::string> lines =
                    settings.empty() ? std::vector<std::string>() : call_settings(ps, settings, section);
                lines.insert(lines.end(), cmd_lines.begin(), cmd_lines.end());
                std::string map;
                if (w.size() > 1) {
                    map = expand_environment_path(w[1]);
                } else {
                    // Without a map in the call itself the last DRAW_MAP line decides. As the
                    // command lines stand after the file's lines, a -cmd overrides the settings
                    // file. A "!" in the name's place is passed over.
                    for (const std::string& l : lines) {
                        std::vector<std::string> d = split_fields(l, ' ', 8);
                        std::string k = d.empty() ? std::string() : d[0];
                        to_upper_string(k);
                        if (k == "DRAW_MAP" && d.size() > 2 && d[2] != "!") map = expand_environment_path(d[2]);
                    }
                }
                if (map.empty()) continue; // a call without a map is passed over
                // Counted after the test for a map, so map numbers run without gaps and
                // viewports[k - 1] belongs to map k.
                ++maps;
                run.evaluated.push_back(static_cast<int>(c));
                viewports.push_back(viewport.empty() ? std::string("0,0,100,100") : viewport);
                evaluate_map_distribution(ps, run, maps, map, lines, wx1, wy1, wx2, wy2);
            }
            // The xy lines of a job come after the sections, because the grid can be worked out
            // only when the viewports of all evaluated maps are known.
            if (run.kind == distribution_kind::frequency) {
                snap_viewports(viewports);
                for (int k = 1; k <= maps; ++k)
                    std::fprintf(run.job_file, "xy -c freqdist.job -i %d frqdst%d.out %s -V %s\n", k, k, "",
                                 viewports[static_cast<size_t>(k - 1)].c_str());
            }
        }
        // Completes the one cumulative section after the last map. If no map was evaluated there
        // is no head either, and nothing is added.
        if (run.kind == distribution_kind::cumulative && run.cumulative_started) {
            // The title gives the count and average of the last map, not of all maps together;
            // without cells it is left out, which also avoids the division.
            if (run.last_cells)
                std::fprintf(run.job_file, "title_2 [%%] (of %ld gridcells); average gridcell value is %s\n", run.last_cells,
                             format_text("%g", static_cast<double>(run.last_total) / run.last_cells).c_str());
            std::fprintf(run.job_file, "%s\nend\n", run.legend.c_str());
            // For a single drawn map this line was already written at the top of the job file, so
            // it is added here for a job only.
            if (run.job) std::fputs("xy -c freqdist.job -i 1 -t -V 0,0,100,100\n", run.job_file);
        }
    } catch (...) {
        std::fclose(run.job_file);
        throw;
    }
    std::fclose(run.job_file);
    if (ps.app.progress_done) ps.app.progress_done();
    if (run.kind == distribution_kind::percentiles) {
        // A percentile run has written nothing to the job file, which was closed above, so it is
        // removed instead of being left behind empty.
        std::remove("freqdist.job");
        const std::string name = ps.percentile_file.empty() ? std::string("Percentiles.out") : ps.percentile_file;
        if (ps.app.show_message) ps.app.show_message(format_text("Percentiles are written to %s", name.c_str()));
    }
    return maps;
}

} // namespace plotwell
