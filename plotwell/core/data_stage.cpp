#include "plotwell/core/data_stage.h"

#include "plotwell/core/axis_transforms.h"
#include "plotwell/core/bars_and_areas.h"
#include "plotwell/core/linear_regression.h"
#include "plotwell/core/map_cells.h"
#include "plotwell/core/map_decorations.h"
#include "plotwell/core/page_pictures.h"
#include "plotwell/core/data_set_legend.h"
#include "plotwell/core/settings_language.h"
#include "plotwell/core/shared_routines.h"

#include "common/runtime/outside_numbers.h"
#include "common/runtime/text_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <stdio.h>
#include <unistd.h>

namespace plotwell {

namespace {
// A data row longer than the longest text line: fatal, naming the file and the row's line (the line
// ends before the row are counted where the file can be read again from its start).
[[noreturn]] void data_row_too_long(std::FILE* file, std::size_t consumed)
{
    long line = 1;
    const long at = std::ftell(file);
    if (at >= 0 && static_cast<std::size_t>(at) >= consumed) {
        const off_t start = static_cast<off_t>(static_cast<std::size_t>(at) - consumed);
        std::vector<char> block(1 << 16);
        for (off_t done = 0; done < start;) {
            const ssize_t n = ::pread(fileno(file), block.data(), static_cast<std::size_t>(std::min<off_t>(start - done, 1 << 16)), done);
            if (n <= 0) break;
            line += static_cast<long>(std::count(block.data(), block.data() + n, '\n'));
            done += n;
        }
    }
    const std::string name = stream_file_name(file);
    fatal_error("line %ld of %s is longer than %zu bytes\n", line, name.empty() ? "the input" : name.c_str(), kLongestTextLine);
}

// The rows of the data files: plain ASCII rows are cut from the stream here; a row with a byte
// beyond ASCII or a NUL is the line reader's, which decodes it as the file's encoding decides
// (once the reader has read the file, such a row is decoded here as it would decode it), and
// which reads a file that began with a UTF-16 byte order mark (all its rows go there then, until
// its end). A row longer than the longest text line is fatal, as it is for that reader.
class data_row_cutter {
public:
    // The next row (without its LF), NUL-terminated in a buffer of the cutter; null at the end.
    char* next(std::FILE* file, size_t& length)
    {
        if (file == utf16_) return read_by_line_reader(file, length);
        // (a stream read on from elsewhere, or another file's in its place, starts anew)
        const bool stretch = decoding_ == file && stretch_on(file);
        if (!stretch) decoding_ = nullptr;
        std::size_t n = 0;
        bool odd = false; // a byte beyond ASCII or a NUL
        bool any = false, ended = false;
        flockfile(file);
        for (;;) {
#if defined(__GLIBC__)
            // the bytes the stream holds read, up to the line end, at once
            const char* p = file->_IO_read_ptr;
            const char* e = file->_IO_read_end;
            if (p && p < e) {
                const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
                const std::size_t take = static_cast<std::size_t>((lf ? lf : e) - p);
                append(file, p, take, n, odd);
                file->_IO_read_ptr += take + (lf ? 1 : 0);
                any = true;
                if (lf) {
                    ended = true;
                    break;
                }
                continue;
            }
#endif
            const int c = getc_unlocked(file);
            if (c == EOF) break;
            any = true;
            if (c == '\n') {
                ended = true;
                break;
            }
            const char byte = static_cast<char>(c);
            append(file, &byte, 1, n, odd);
        }
        funlockfile(file);
        if (!any) {
            left_at_ = nullptr;
            return nullptr;
        }
        if (odd) {
            // Within a stretch of rows read here one after the other, once the reader has decoded
            // one, the rows beyond ASCII are decoded here as it decodes them (seeking back made the
            // stream read its buffer again for each such row). A row with a NUL, or one that may
            // begin a file (a byte order mark), is the reader's.
            const unsigned char first = static_cast<unsigned char>(bytes_[0]);
            if (stretch && first != 0xEF && first != 0xFE && first != 0xFF &&
                !std::memchr(bytes_.data(), 0, n)) {
                text_ = decoder_.DecodeToString(std::string_view(bytes_.data(), n && bytes_[n - 1] == '\r' ? n - 1 : n));
                stretch_end(file, ended);
                length = text_.size();
                return text_.data();
            }
            const long consumed = static_cast<long>(n) + (ended ? 1 : 0);
            if (std::fseek(file, -consumed, SEEK_CUR) == 0) {
                char* const row = read_by_line_reader(file, length);
                decoding_ = row && !utf16_ && line_reader_decoder(file, decoder_) ? file : nullptr;
                stretch_end(file, ended);
                return row;
            }
        }
        bytes_[n] = 0;
        length = n;
        stretch_end(file, ended);
        return bytes_.data();
    }

private:
    char* read_by_line_reader(std::FILE* file, size_t& length)
    {
        if (!read_text_line(file, text_)) {
            utf16_ = nullptr;
            return nullptr;
        }
        utf16_ = stream_is_utf16(file) ? file : nullptr;
        length = text_.size();
        return text_.data();
    }
    // Appends bytes to the row, which must stay within the longest text line.
    void append(std::FILE* file, const char* from, std::size_t count, std::size_t& n, bool& odd)
    {
        if (n + count > kLongestTextLine) {
            funlockfile(file);
            data_row_too_long(file, n);
        }
        if (n + count + 1 > bytes_.size()) bytes_.resize(std::max(bytes_.size() * 2, n + count + 1));
        unsigned high = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char b = static_cast<unsigned char>(from[i]);
            high |= b | (b == 0 ? 0x80u : 0u);
        }
        odd = odd || (high & 0x80u);
        std::memcpy(bytes_.data() + n, from, count);
        n += count;
    }
    // Where this cutter left the stream: a stream read on from elsewhere (rewound, read by the
    // line reader, or another file's in its place) is not in the stretch of rows read here.
    bool stretch_on(std::FILE* file) const
    {
#if defined(__GLIBC__)
        return file == left_file_ && fileno(file) == left_descriptor_ && file->_IO_read_ptr == left_at_ &&
               file->_IO_read_end == left_end_ && left_at_ != nullptr;
#else
        (void)file;
        return false;
#endif
    }
    // (`ended`: the row ended in a line feed; after a file's last row no stretch goes on, as the
    // stream may be read again from its start or be another file's)
    void stretch_end(std::FILE* file, bool ended)
    {
        left_file_ = file;
        left_descriptor_ = fileno(file);
#if defined(__GLIBC__)
        left_at_ = ended ? file->_IO_read_ptr : nullptr;
        left_end_ = file->_IO_read_end;
#else
        (void)ended;
#endif
    }
    std::vector<char> bytes_ = std::vector<char>(256);
    std::string text_;
    std::FILE* utf16_ = nullptr;
    std::FILE* decoding_ = nullptr;  // the stream whose rows decoder_ decodes as the reader does
    TOutsideTextDecoder decoder_;
    std::FILE* left_file_ = nullptr; // (stretch_on)
    int left_descriptor_ = -1;
    const char* left_at_ = nullptr;
    const char* left_end_ = nullptr;
};

// A file whose lines end in a carriage return alone (as old editors save them) comes from the
// cutter as one row of several lines: its lines are given out one by one, the rest kept here until
// the file is read on from elsewhere (rewound for the drawing after the scaling).
struct cr_rows {
    std::FILE* file = nullptr;
    long at = -1; // the file's position when the rest was kept
    std::string rest;

    bool pending(std::FILE* f) const { return !rest.empty() && f == file && std::ftell(f) == at; }
};

// The next data row in a buffer of the thread, its line end (CR LF, LF or CR) removed and a NUL
// after it; empty rows and rows that begin with the skip string are passed over; null at the end of
// the data. The row stays valid until the next row is read.
char* next_data_row(const plot_settings& ps, std::FILE* file, size_t& length)
{
    static thread_local data_row_cutter cutter;
    static thread_local cr_rows lines;
    static thread_local std::string line;
    for (;;) {
        size_t n = 0;
        char* row = nullptr;
        if (lines.pending(file)) {
            const size_t cr = lines.rest.find('\r');
            line.assign(lines.rest, 0, cr);
            lines.rest.erase(0, cr == std::string::npos ? std::string::npos : cr + 1);
            row = line.data();
            n = line.size();
        } else {
            lines.rest.clear();
            row = cutter.next(file, n);
            if (!row) return nullptr;
            if (n && row[n - 1] == '\r') --n;
            if (char* cr = static_cast<char*>(std::memchr(row, '\r', n))) {
                lines.rest.assign(cr + 1, static_cast<size_t>(row + n - cr - 1));
                lines.file = file;
                lines.at = std::ftell(file);
                n = static_cast<size_t>(cr - row);
            }
        }
        if (n == 0) continue;
        const std::string& skip = ps.skip_string;
        if (!skip.empty() && n >= skip.size() && std::memcmp(row, skip.data(), skip.size()) == 0) continue;
        row[n] = 0;
        length = n;
        return row;
    }
}

// 10 to the powers a double holds exactly
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The number a plain decimal word starts with ("-12.375"), where its digits make a whole number
// below 2^53 and it has at most 22 decimals: that whole number and the power of ten are exact
// doubles, so their quotient is the correctly rounded value, the one the full reader gives.
// False for every other word (an exponent, more digits, no digits), which the full reader takes.
bool plain_decimal_value(const char* w, double& value)
{
    const bool negative = *w == '-';
    if (negative) ++w;
    std::uint64_t whole = 0;
    int digits = 0, decimals = 0;
    bool any = false;
    for (; *w >= '0' && *w <= '9'; ++w) {
        any = true;
        whole = whole * 10 + static_cast<unsigned>(*w - '0');
        if (whole) ++digits;
    }
    if (*w == '.') {
        for (++w; *w >= '0' && *w <= '9'; ++w) {
            any = true;
            whole = whole * 10 + static_cast<unsigned>(*w - '0');
            if (whole) ++digits;
            ++decimals;
        }
    }
    // an exponent, or a hexadecimal number ("0x10"), is the full reader's
    if (!any || digits > 15 || decimals > 22 || *w == 'e' || *w == 'E' || *w == 'x' || *w == 'X') return false;
    const double v = static_cast<double>(whole) / exact_powers_of_ten[decimals];
    value = negative ? -v : v;
    return true;
}
} // namespace

bool read_data_line(const plot_settings& ps, std::FILE* file, std::string& line)
{
    size_t n = 0;
    const char* row = next_data_row(ps, file, n);
    if (!row) return false;
    line.assign(row, n);
    return true;
}

bool read_data_words(const plot_settings& ps, std::FILE* file, std::vector<char*>& words, size_t maximum)
{
    size_t n = 0;
    char* row = next_data_row(ps, file, n);
    if (!row) return false;
    split_fields(row, words, ' ', static_cast<int>(maximum));
    return true;
}

void split_row(const std::string& row, std::string& work, std::vector<char*>& words, size_t maximum)
{
    work = row;
    split_fields(work.data(), words, ' ', static_cast<int>(maximum));
}

// The number of a data word, read the one way numbers from outside are read ("12abc" is 12, "0x10"
// is 16): false for a word that is no number and for a number beyond the range of a double, whose
// point is left out (the selection that wrote the word has said so with its line).
static bool word_value(const char* w, double& v)
{
    if (!is_number(w)) return false;
    const char* p = w;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    if (plain_decimal_value(p, v)) return true;
    return read_outside_number(shared_variant::plotwell, w, v) == NumberRead::Ok;
}

int read_point(const plot_settings& ps, const std::vector<char*>& words, int series, double& x, double& y)
{
    const int xc = ps.x_column[series], yc = ps.y_column[series];
    if (xc < 1 || yc < 1 || static_cast<int>(words.size()) < std::max(xc, yc)) return 0;
    const char* xw = words[xc - 1];
    const char* yw = words[yc - 1];
    char xp = 0, yp = 0;
    if (ps.detection_given) {
        if (*xw == '<' || *xw == '>') xp = *xw++;
        if (*yw == '<' || *yw == '>') yp = *yw++;
    }
    if (!word_value(xw, x) || !word_value(yw, y)) return 0;
    if (ps.error_value_given && y == ps.error_value) return 0;
    if (xp) x *= xp == '<' ? ps.detection_below : ps.detection_above;
    if (yp) y *= yp == '<' ? ps.detection_below : ps.detection_above;
    return 1;
}

// Values keep their size on the way to the point buffers, which hold fractions of the axes: the
// axes are scaled to the values, small or large, and a value made zero or cut to a smaller one
// would be drawn in the wrong place (values below 1.2e-38 were drawn at zero on an axis scaled to
// them). A value that is no number counts as zero.
static double clamp_float_range(double v)
{
    if (std::isnan(v)) return 0;
    return v;
}

void add_point(plot_settings& ps, double x, double y, int series, bool first)
{
    x = clamp_float_range(x);
    y = clamp_float_range(y * ps.scale_factor[series]);
    if (first) {
        for (series_buffer& b : ps.buffers) {
            b.fill = 0;
            b.cumulative_sum = 0;
            b.stacked = 0;
        }
    }
    series_buffer& b = ps.buffers[series];
    double& value = ps.horizontal_bars ? x : y;
    if (ps.cumulative[series]) {
        value += b.cumulative_sum;
        b.cumulative_sum = value;
    }
    if (ps.stack_data) {
        if (series > 0) value += ps.buffers[series - 1].stacked;
        b.stacked = value;
    }
    const axis_settings& ya = ps.y_axis[series] ? ps.y1_axis : ps.y2_axis;
    b.x[b.fill] = axis_fraction(ps, ps.x_axis.log_scale, x, ps.x_axis.min, ps.x_axis.max);
    b.y[b.fill] = axis_fraction(ps, ya.log_scale, y, ya.min, ya.max);
    ++b.fill;
}

namespace {
// Draws one chunk: areas under everything, then bars, then lines and markers.
void draw_chunk(plot_settings& ps, bool carry)
{
    if (ps.area_count > 0) fill_between_series(ps);
    draw_bars(ps);
    flush_data_set_points(ps, carry);
}
} // namespace

int draw_series_rows(plot_settings& ps, bool first)
{
    static thread_local std::vector<char*> words;
    static thread_local size_t needed = 0;
    const int data_series = ps.series_count - ps.expression_count;
    if (first) {
        int largest = 0;
        for (int i = 0; i < data_series; ++i) largest = std::max({largest, ps.x_column[i], ps.y_column[i]});
        needed = static_cast<size_t>(largest) + 1;
    }
    if (ps.data_file && data_series > 0 && read_data_words(ps, ps.data_file, words, needed)) {
        bool forced = false, full = false;
        for (int i = 0; i < data_series; ++i) {
            series_buffer& b = ps.buffers[i];
            double x, y;
            if (read_point(ps, words, i, x, y)) {
                if (b.restart && ps.interrupt_lines[i]) {
                    b.fill = 0;
                    b.restart = false;
                    b.carried = false;
                }
                add_point(ps, x, y, i, ps.first_point);
                ps.first_point = false;
                if (b.fill >= ps.chunk_size) full = true;
            } else if (ps.interrupt_lines_all && ps.interrupt_lines[i] && ps.line_type[i] != 0 && !b.restart) {
                b.restart = true;
                forced = true;
            }
        }
        if (full || forced) draw_chunk(ps, true);
        return 1;
    }
    // the expression curves, point k of every curve in turn
    size_t longest = 0;
    for (const expression_curve& c : ps.expressions) longest = std::max(longest, c.xs.size());
    for (size_t k = 0; k < longest; ++k) {
        for (size_t e = 0; e < ps.expressions.size(); ++e) {
            const expression_curve& c = ps.expressions[e];
            if (k >= c.xs.size()) continue;
            add_point(ps, c.xs[k], c.ys[k], data_series + static_cast<int>(e), ps.first_point);
            ps.first_point = false;
        }
    }
    draw_chunk(ps, false);
    ps.gr->gr_set_colour(1);
    ps.gr->gr_set_line_type(1);
    ps.gr->gr_set_line_width(ps.state.line_width_base);
    for (expression_curve& c : ps.expressions) {
        std::vector<double>().swap(c.xs);
        std::vector<double>().swap(c.ys);
    }
    return 0;
}

// The labels of the DRAW_LABELS items. Each file is read for all the items over it at once (a
// file of a million rows under 32 items is not read 32 times): first to weigh the labels, which
// are drawn at most max_drawn_labels in all, fewer when they are long or large on the picture
// (past that the drawing is refused before a label is drawn, naming the line of the first item
// over the file then read), then to keep them; they are drawn item after item, each item's in the
// order of its rows.
static void draw_label_items(plot_settings& ps)
{
    graphics_layer& gr = *ps.gr;
    const std::vector<label_item>& items = ps.label_items;
    // the items over one file (the first of them is the first item over it)
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < items.size(); ++k) {
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const std::vector<std::size_t>& o) { return items[o[0]].file_name == items[k].file_name; });
        if (g == groups.end()) groups.push_back({k});
        else g->push_back(k);
    }
    std::string line, work;
    std::vector<char*> words;
    // hands each label of the group's file to `take` (item, x, y, text)
    const auto read_labels = [&](const std::vector<std::size_t>& over, const auto& take) {
        std::size_t needed = 0;
        for (const std::size_t k : over)
            needed = std::max(needed, static_cast<std::size_t>(std::max({items[k].x_column, items[k].y_column, items[k].label_column, 0})) + 1);
        std::FILE* f = open_file_or_fail(ps.shared, items[over[0]].file_name, "r");
        while (read_data_line(ps, f, line)) {
            split_row(line, work, words, needed);
            for (const std::size_t k : over) {
                const label_item& item = items[k];
                const int largest = std::max({item.x_column, item.y_column, item.label_column});
                if (item.x_column < 1 || item.y_column < 1 || item.label_column < 1 || static_cast<int>(words.size()) < largest)
                    continue;
                double x = 0, y = 0;
                if (!word_value(words[item.x_column - 1], x) || !word_value(words[item.y_column - 1], y)) continue;
                if (!take(k, x, y, words[item.label_column - 1])) {
                    std::fclose(f);
                    return false;
                }
            }
        }
        std::fclose(f);
        return true;
    };
    // (a label counts as one up to 12 pixels high; a larger one as the cube of its height over 12:
    // its pixels grow with the square, and large letters are filled as outlines, not copied. A
    // PostScript page's device units are 1/300 inch: its labels are counted at their height in the
    // screen's pixels, as a picture of the same page counts them, not at 300 per inch. A label of
    // more than max_label_letters letters counts as many times more as it has letters more: each
    // is measured, laid out and kept until drawn. A metafile holds a label as one text record
    // whatever its height: its labels count as one each, at any resolution)
    const double pixels_per_unit =
        ps.postscript_output ? (ps.app.dots_per_inch > 0 ? ps.app.dots_per_inch : 96.0) / 300.0 : 1.0;
    std::vector<double> weight(items.size());
    for (std::size_t k = 0; k < items.size(); ++k)
        weight[k] = ps.app.metafile && !ps.postscript_output
                        ? 1.0
                        : std::max(1.0, std::pow(items[k].height * gr.viewport_height_pct() * pixels_per_unit / 12, 3));
    double total = 0;
    for (const std::vector<std::size_t>& over : groups) {
        if (read_labels(over, [&](std::size_t k, double, double, const char* text) {
                const double letters = static_cast<double>(std::strlen(text));
                total += weight[k] * std::max(1.0, letters / static_cast<double>(max_label_letters));
                return total <= static_cast<double>(max_drawn_labels);
            }))
            continue;
        const label_item& first = items[over[0]];
        const settings_line_scope scope(first.settings_line);
        fatal_error("DRAW_LABELS: the label items have more labels to draw than the picture takes (%lld labels of up to "
                    "%d letters and 12 pixels high, fewer longer or larger ones); %zu item%s over %s (%s)\n",
                    max_drawn_labels, max_label_letters, over.size(), over.size() == 1 ? "" : "s", first.file_name.c_str(),
                    settings_line_place(ps).c_str());
    }
    struct found_labels {
        std::vector<double> places;    // x and y of each label
        std::vector<std::size_t> ends; // where each label's text ends in `texts`
        std::string texts;
    };
    std::vector<found_labels> found(items.size());
    for (const std::vector<std::size_t>& over : groups)
        read_labels(over, [&](std::size_t k, double x, double y, const char* text) {
            found_labels& l = found[k];
            l.places.push_back(x);
            l.places.push_back(y);
            l.texts += text;
            l.ends.push_back(l.texts.size());
            return true;
        });
    if (ps.label_clip) gr.gr_clipping_off();
    gr.gr_set_window(0, 0, 100, 100);
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const found_labels& l = found[k];
        for (std::size_t j = 0, from = 0; j < l.ends.size(); from = l.ends[j], ++j) {
            text.assign(l.texts, from, l.ends[j] - from);
            draw_data_label(ps, l.places[2 * j], l.places[2 * j + 1], text, items[k]);
        }
    }
    gr.gr_set_window(0, 0, 1, 1);
    gr.gr_set_colour(1);
}

void run_data_stage(plot_settings& ps)
{
    ps.map_outside = 0;
    if (ps.polygons_present) draw_polygons(ps, true);
    int bar_series = ps.bars_all ? ps.series_count : std::min(ps.bar_series, ps.series_count);
    long nr_bars = ps.nr_bars ? ps.nr_bars : ps.point_count;
    ps.bar_width = nr_bars ? 1.0 / static_cast<double>(nr_bars) / 1.4 : 0;
    if (!ps.stack_data && !ps.justify_bars && bar_series > 0) ps.bar_width /= (bar_series - 1) * 2.0 / 3.0 + 1;
    long chunk = std::min(ps.point_count + 1, max_chunk);
    for (const expression_curve& c : ps.expressions) chunk = std::max(chunk, static_cast<long>(c.xs.size()) + 1);
    ps.chunk_size = std::max(chunk, 2L);
    if (ps.area_all) {
        // every series fills down to the one before it, the first down to zero
        ps.area_count = ps.series_count;
        for (int i = 0; i < ps.series_count; ++i) {
            ps.area_lower[i] = i - 1;
            ps.area_upper[i] = i;
            ps.area_colour_of[i] = i + 2;
        }
    }

    for (int i = 0; i < ps.series_count; ++i) {
        series_buffer& b = ps.buffers[i];
        b.x.assign(static_cast<size_t>(ps.chunk_size) + 1, 0.0f);
        b.y.assign(static_cast<size_t>(ps.chunk_size) + 1, 0.0f);
        b.fill = 0;
        b.cumulative_sum = b.stacked = 0;
        b.restart = false;
        b.carried = false;
    }
    if (!ps.deviation_items.empty()) draw_deviation_items(ps);
    ps.first_point = true;
    if (ps.draw_map && !ps.grid_in_front) draw_map_grid_lines(ps);
    if (ps.draw_map) {
        draw_map(ps);
    } else if (ps.matrix_plot) {
        draw_matrix(ps);
    } else if (ps.vector_plot) {
        draw_vectors(ps);
    } else if (!ps.polygons_only) {
        bool first = true;
        while (draw_series_rows(ps, first)) first = false;
    }
    for (series_buffer& b : ps.buffers) {
        std::vector<float>().swap(b.x);
        std::vector<float>().swap(b.y);
        b.fill = 0;
    }
    if (ps.regressions[0].series_count > 0 || ps.regressions[1].series_count > 0) draw_regression_lines(ps);
    if (ps.polygons_present) draw_polygons(ps, false);
    if (ps.draw_map && (ps.grid_in_front || ps.grid_spacing_x > 0 || ps.grid_spacing_y > 0)) draw_map_grid_lines(ps);
    if (!ps.label_items.empty()) draw_label_items(ps);
}

} // namespace plotwell
