/*
 * Reads grid maps, binary or text, and vignette files. read_grid_header_for_drawing tells the two
 * map kinds apart by the first four bytes, fills a grid_header and leaves the file at the first
 * data row. A grid_row_reader made from that file and header then delivers one row per next_row
 * call, so nothing else may move the file in between except through resume. Unusable headers end
 * in fatal_error, while a map that runs out of rows makes next_row return false.
 * read_vignette_file stands apart and loads all its groups at once.
 */
#include "plotwell/core/data_file_readers.h"

#include "common/runtime/outside_numbers.h"

#include "plotwell/core/data_stage.h"
#include "plotwell/core/shared_routines.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace plotwell {

namespace {

// End of file and a read cut short both count as failure.
bool read_bytes(std::FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

float le_float(const unsigned char* b)
{
    // Putting the value together from single bytes makes the result independent of the machine's
    // byte order: 00 00 80 3F gives 0x3F800000, which is 1.0.
    std::uint32_t v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                      static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The result is an int from 0 to 65535; signed cells need a cast to 16 bits afterwards.
int le_u16(const unsigned char* b) { return b[0] | b[1] << 8; }

size_t cell_bytes(cell_type t)
{
    switch (t) {
    case cell_type::float32: return 4;
    case cell_type::int16:
    case cell_type::uint16: return 2;
    default: return 1;
    }
}

std::string upper(std::string s)
{
    to_upper_string(s);
    return s;
}

// A header keyword of a text map, or 0.
int header_keyword(const std::string& word)
{
    const std::string w = upper(word);
    if (w == "NCOLS") return 1;
    if (w == "NROWS") return 2;
    // Testing three letters lets both the CORNER and the CENTER spelling through; the caller looks
    // at the rest of the word.
    if (w.compare(0, 3, "XLL") == 0) return 3;
    if (w.compare(0, 3, "YLL") == 0) return 4;
    if (w == "CELLSIZE") return 5;
    if (w == "NODATA_VALUE") return 6;
    return 0;
}

int checked_count(const std::string& value, const char* what, const std::string& file)
{
    const double v = to_double(value);
    // The negated comparison also rejects NaN, and the upper limit keeps the value within the
    // range of the cast to int.
    if (!is_number(value) || !(v >= 1) || v > max_grid_cells_per_side)
        fatal_error("%s in %s is %s: it must be a whole number from 1 to %d\n", what, file.c_str(), value.c_str(),
                    max_grid_cells_per_side);
    return static_cast<int>(v);
}

double checked_number(const std::string& value, const char* what, const std::string& file)
{
    const double v = to_double(value);
    if (!is_number(value) || !std::isfinite(v)) fatal_error("%s in %s is no number (%s)\n", what, file.c_str(), value.c_str());
    return v;
}

} // namespace

// Looks the code up in a table of pairs, one code for plain and one for compressed rows of each
// cell type. The exact comparison works because a float holds these whole numbers without
// rounding. When no code matches, the outputs keep their values, and the header reader goes on to
// treat the file as a text map.
bool binary_type_code(float code, cell_type& cells, bool& compressed)
{
    static const struct {
        float plain, packed;
        cell_type type;
    } codes[] = {{-9999, -99999, cell_type::float32}, {-9998, -99998, cell_type::int16}, {-9997, -99997, cell_type::uint16},
                 {-9996, -99996, cell_type::int8},    {-9995, -99995, cell_type::uint8}};
    for (const auto& c : codes) {
        if (code == c.plain || code == c.packed) {
            cells = c.type;
            compressed = code == c.packed;
            return true;
        }
    }
    return false;
}

// The open file goes back to the caller through the reference, placed on the first data row. Text
// maps are opened twice, first in binary mode to examine the line ends and then in text mode to
// read them.
grid_header read_grid_header_for_drawing(const shared_context& context, const std::string& name, std::FILE*& file,
                                         bool rect_given)
{
    grid_header h;
    file = open_file_or_fail(context, name, "rb");
    unsigned char head[24];
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (got >= 4 && binary_type_code(le_float(head), h.cells, h.compressed)) {
        h.type_code = le_float(head);
        h.binary = true;
        if (got < 24) fatal_error("the header of the binary map %s is cut short\n", name.c_str());
        // After the type code come columns and rows as 16-bit numbers, then the left edge, the
        // bottom edge, the cell size and the missing value as floats. One size serves both
        // directions, so cells are square.
        h.ncols = le_u16(head + 4);
        h.nrows = le_u16(head + 6);
        h.x_left = le_float(head + 8);
        h.y_bottom = le_float(head + 12);
        h.cell_width = h.cell_height = le_float(head + 16);
        h.nodata = le_float(head + 20);
        h.nodata_given = true;
        if (h.ncols < 1 || h.nrows < 1)
            fatal_error("the binary map %s has %d columns and %d rows\n", name.c_str(), h.ncols, h.nrows);
        // A NaN cell size fails the comparison with 0 and is refused here too.
        if (!std::isfinite(h.x_left) || !std::isfinite(h.y_bottom) || !std::isfinite(h.cell_width) || !(h.cell_width > 0))
            fatal_error("the binary map %s has no usable corner or cell size\n", name.c_str());
        h.data_offset = 24;
        h.header_lines = 6;
        // The far edges follow from the cell count: a left edge of 100 with 50 columns of 10 gives
        // a right edge of 600.
        h.x_right = h.x_left + h.ncols * h.cell_width;
        h.y_top = h.y_bottom + h.nrows * h.cell_height;
        return h;
    }
    // a text map must end its lines with a carriage return and a line feed
    std::rewind(file);
    std::string first;
    int ch;
    while ((ch = std::fgetc(file)) != EOF && ch != '\n') first += static_cast<char>(ch);
    // The check needs the binary mode, since a text stream on Windows drops the carriage return. A
    // file without any line feed passes.
    if (ch == '\n' && (first.empty() || first.back() != '\r'))
        fatal_error("The map is in UNIX-format: transform the file with mapfix -cao mapfilename\n");
    std::fclose(file);
    file = open_file_or_fail(context, name, "r");
    std::string line;
    int examined = 0;
    bool centre_x = false, centre_y = false;
    long offset = 0;
    // At most six keyword lines are taken. Blank lines and lines starting with * between them are
    // not counted, but they move offset on, so it ends up behind the last line that is not data.
    while (examined < 6 && read_text_line(file, line)) {
        const std::string copy = line;
        size_t i = copy.find_first_not_of(" \t");
        if (i == std::string::npos || copy[i] == '*') {
            offset = std::ftell(file);
            continue;
        }
        std::vector<std::string> w = split_fields(copy, ' ', 3);
        const int k = w.empty() ? 0 : header_keyword(w[0]);
        if (k == 0) break; // the rows begin
        ++examined;
        ++h.header_lines;
        offset = std::ftell(file);
        if (w.size() < 2) fatal_error("header line \"%s\" of %s has no value\n", copy.c_str(), name.c_str());
        const std::string& v = w[1];
        switch (k) {
        case 1: h.ncols = checked_count(v, "NCOLS", name); break;
        case 2: h.nrows = checked_count(v, "NROWS", name); break;
        case 3:
            h.x_left = checked_number(v, "XLL", name);
            // Only noted here, because CELLSIZE may come on a later line; the half cell is taken
            // off after the loop.
            centre_x = upper(w[0]).compare(3, 6, "CENTER") == 0;
            break;
        case 4:
            h.y_bottom = checked_number(v, "YLL", name);
            centre_y = upper(w[0]).compare(3, 6, "CENTER") == 0;
            break;
        case 5:
            h.cell_width = h.cell_height = checked_number(v, "CELLSIZE", name);
            if (!(h.cell_width > 0)) fatal_error("CELLSIZE in %s must be above 0 (%s)\n", name.c_str(), v.c_str());
            break;
        case 6:
            h.nodata = static_cast<float>(checked_number(v, "NODATA_VALUE", name));
            h.nodata_given = true;
            break;
        }
    }
    // Five keyword lines are enough, so the missing value may be left out. With fewer, the
    // coordinates have to come from the caller, as rect_given tells.
    if (!(h.header_lines > 4 || rect_given))
        fatal_error("map without header needs coordinate arguments with DRAW_MAP command\n");
    if (h.header_lines > 0 && (h.ncols < 1 || h.nrows < 1))
        fatal_error("the header of %s names no NCOLS and NROWS\n", name.c_str());
    // With XLLCENTER 5 and a cell size of 10 the left edge becomes 0.
    if (centre_x) h.x_left -= h.cell_width / 2;
    if (centre_y) h.y_bottom -= h.cell_height / 2;
    h.x_right = h.x_left + h.ncols * h.cell_width;
    h.y_top = h.y_bottom + h.nrows * h.cell_height;
    h.data_offset = offset;
    // The loop may have read the first data row to find that the header was over, so the file goes
    // back to where that row starts. Without a header that is the top of the file.
    std::fseek(file, offset, SEEK_SET);
    return h;
}

grid_row_reader::grid_row_reader(std::FILE* file, const grid_header& header, const std::string& skip_string)
    : file_(file), header_(header), skip_(skip_string)
{
    // A header without a missing value gets -9999, which then also fills cells that a short row
    // leaves open.
    missing_ = header.nodata_given ? header.nodata : -9999.0f;
}

grid_row_reader::position grid_row_reader::next_position() const
{
    // Before the first text row the reader has still to pass the leading skipped lines and decide
    // on compression: no position to resume from yet.
    if (!header_.binary && first_) return position{};
    // The compression flag travels with the offset because it is decided on the first row only and
    // resume does not look at that row again.
    return position{std::ftell(file_), row_, text_compressed_};
}

bool grid_row_reader::resume(const position& at)
{
    // The reader's own state changes only after the seek has worked. Clearing first_ afterwards
    // keeps next_text_row from passing over skipped lines and deciding on compression a second
    // time.
    if (at.offset < 0 || std::fseek(file_, at.offset, SEEK_SET) != 0) return false;
    row_ = at.row;
    text_compressed_ = at.text_compressed;
    first_ = false;
    return true;
}

// Turns the fatal error for a text row with too few values into a message through warn; the cells
// not given stay missing.
void grid_row_reader::keep_short_rows(const std::string& file_name, std::function<void(const std::string&)> warn)
{
    keep_short_rows_ = true;
    file_name_ = file_name;
    warn_ = std::move(warn);
}

// Shares the file name and the message function with keep_short_rows, so the later of the two
// calls decides where messages go. Short text rows stay fatal unless keep_short_rows is called as
// well.
void grid_row_reader::say_numbers_beyond_range(const std::string& file_name, std::function<void(const std::string&)> say)
{
    file_name_ = file_name;
    warn_ = std::move(say);
}

bool grid_row_reader::next_row(std::vector<float>& cells, bool store)
{
    // Filling the row beforehand gives it the size that the readers index into and makes each cell
    // they do not reach a missing one. Without store the caller's cells are left untouched and the
    // row is only passed over.
    if (store) cells.assign(static_cast<size_t>(header_.ncols), missing_);
    return header_.binary ? next_binary_row(cells, store) : next_text_row(cells, store);
}

namespace {

// A cell of a text map: its number, or the missing value for a word that is no number and for a
// number beyond the range of the float cells (never an infinity in its place), which sets beyond.
float text_map_cell(const std::string& word, float missing, bool* beyond)
{
    double v = 0;
    const NumberRead read = read_outside_number(shared_variant::plotwell, word.c_str(), v);
    if (read == NumberRead::NotANumber) return missing;
    // A number can fit a double and still be too large for a cell: 1e39 lies beyond the float
    // limit of about 3.4e38 and becomes missing. The flag is only ever set here, so it gathers the
    // answer for a whole row.
    if (read == NumberRead::OutOfRange || std::fabs(v) > std::numeric_limits<float>::max()) {
        if (beyond) *beyond = true;
        return missing;
    }
    return static_cast<float>(v);
}

} // namespace

// Unpacks count*value fields from left to right: with 6 columns, 3*5 7 2*0 gives 5 5 5 7 0 0. A
// field without a star stands for one cell. The return value is the number of cells filled, at
// most ncols, which the caller compares with ncols to find short rows; cells must already hold
// ncols elements.
int expand_compressed_row(const std::vector<std::string>& fields, int ncols, float missing, std::vector<float>& cells,
                          bool* beyond)
{
    int filled = 0;
    for (const std::string& f : fields) {
        if (filled >= ncols) break;
        const size_t star = f.find('*');
        long count = 1;
        std::string value = f;
        if (star != std::string::npos) {
            const double c = to_double(f.substr(0, star));
            // The count is limited before the cast, so a huge one fills the row at most and a
            // negative one or NaN fills nothing.
            count = c >= 0 && c <= ncols ? static_cast<long>(c) : (c > ncols ? ncols : 0);
            value = f.substr(star + 1);
        }
        const float v = text_map_cell(value, missing, beyond);
        for (long k = 0; k < count && filled < ncols; ++k) cells[static_cast<size_t>(filled++)] = v;
    }
    return filled;
}

bool grid_row_reader::next_text_row(std::vector<float>& cells, bool store)
{
    if (first_) {
        // the first data row decides whether the rows are compressed
        first_ = false;
        bool found = false;
        while (read_text_line(file_, line_)) {
            // Skipped lines ahead of the first row are not counted as rows, unlike those that come
            // later.
            if (!skip_.empty() && line_.compare(0, skip_.size(), skip_) == 0) continue;
            found = true;
            break;
        }
        if (!found) return false;
        // Settled once for the whole map. A later row without a star still reads correctly as
        // compressed, since each plain field then counts for one cell.
        text_compressed_ = line_.find('*') != std::string::npos;
    } else if (!read_text_line(file_, line_)) {
        return false;
    }
    ++row_;
    if (!store) return true;
    // Within the data a skipped line takes up a row, and its cells all stay missing.
    if (!skip_.empty() && line_.compare(0, skip_.size(), skip_) == 0) return true;
    const int ncols = header_.ncols;
    std::vector<std::string> fields = split_fields(line_, ' ', ncols);
    bool beyond = false;
    // Called after the cells are converted, as beyond is set only then. beyond_said_ belongs to
    // the reader, so one message serves for the whole map and not one for each row.
    auto say_beyond = [&] {
        if (!beyond || beyond_said_ || !warn_) return;
        beyond_said_ = true;
        warn_(format_text("row %d of %s holds a number beyond the range of a map cell; the cell is missing\n", row_ + 1,
                          file_name_.c_str()));
    };
    if (text_compressed_) {
        const int filled = expand_compressed_row(fields, ncols, missing_, cells, &beyond);
        say_beyond();
        if (filled < ncols && keep_short_rows_) {
            if (warn_) warn_(format_text("nr of values in a line of %s is %d instead of %d\n", file_name_.c_str(), filled, ncols));
        } else if (filled < ncols) {
            // The error text shows the first three fields, and a short row may have fewer.
            auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
            fatal_error("%d values in a line of mapfile instead of %d;ac=%d;%s;%s;%s;\n", filled, ncols,
                        static_cast<int>(fields.size()), field(0).c_str(), field(1).c_str(), field(2).c_str());
        }
        return true;
    }
    if (static_cast<int>(fields.size()) < ncols) {
        if (!keep_short_rows_) fatal_error("not enough columns on line %d of data file\n", row_);
        if (warn_)
            warn_(format_text("nr of strings in a line of %s is %d instead of %d\n", file_name_.c_str(),
                              static_cast<int>(fields.size()), ncols));
    }
    // Stops at the shorter of the two lengths; cells after the last field keep the missing value
    // from next_row.
    for (int i = 0; i < ncols && i < static_cast<int>(fields.size()); ++i)
        cells[static_cast<size_t>(i)] = text_map_cell(fields[i], missing_, &beyond);
    say_beyond();
    return true;
}

// Reads one cell of the header's type and widens it to float. Signed types go through a cast to
// their own width to get the sign back: the 16-bit value 65534 becomes -2. On a short read the
// value is left as it was.
bool grid_row_reader::read_cell(float& value)
{
    unsigned char b[4];
    const size_t n = cell_bytes(header_.cells);
    if (!read_bytes(file_, b, n)) return false;
    switch (header_.cells) {
    case cell_type::float32: value = le_float(b); break;
    case cell_type::int16: value = static_cast<float>(static_cast<std::int16_t>(le_u16(b))); break;
    case cell_type::uint16: value = static_cast<float>(le_u16(b)); break;
    case cell_type::int8: value = static_cast<float>(static_cast<std::int8_t>(b[0])); break;
    case cell_type::uint8: value = static_cast<float>(b[0]); break;
    }
    return true;
}

bool grid_row_reader::next_binary_row(std::vector<float>& cells, bool store)
{
    const int ncols = header_.ncols;
    int filled = 0;
    float v = 0;
    if (header_.compressed) {
        // runs of a count byte and one cell until the row is full; a run passing the row's end
        // fills the rest of the row only
        while (filled < ncols) {
            unsigned char count;
            if (!read_bytes(file_, &count, 1) || !read_cell(v)) return false;
            if (filled + count > ncols && keep_short_rows_ && warn_) warn_("error in compressed binary file\n");
            for (int k = 0; k < count && filled < ncols; ++k) {
                if (store) cells[static_cast<size_t>(filled)] = v;
                ++filled;
            }
        }
    } else if (!store) {
        // Plain rows all have the same length, so one seek passes over a row without reading its
        // cells.
        if (std::fseek(file_, static_cast<long>(cell_bytes(header_.cells)) * ncols, SEEK_CUR) != 0) return false;
        // a seek past the end is only found by the next read
        const int c = std::fgetc(file_);
        if (c == EOF) return false;
        // The byte belongs to the next row and has to be there for the next read.
        std::ungetc(c, file_);
    } else {
        for (; filled < ncols; ++filled) {
            if (!read_cell(v)) return false; // a row cut short ends the map
            cells[static_cast<size_t>(filled)] = v;
        }
    }
    // Reached only by complete rows, so a row cut short does not move the count.
    ++row_;
    return true;
}

// Each group is a line with a colour, a number of points and an optional type, followed by one
// line per point: 3 2 and two lines of coordinates make a group of colour 3, type 1 and two
// points. Blank lines are passed over between groups, but inside a group each line counts as a
// point.
std::vector<vignette_group> read_vignette_file(const shared_context& context, const std::string& name)
{
    std::vector<vignette_group> groups;
    std::FILE* f = open_file_or_fail(context, name, "r");
    std::string line;
    while (read_text_line(f, line)) {
        std::vector<std::string> w = split_fields(line, ' ', 4);
        if (w.empty()) continue;
        if (w.size() < 2 || !is_number(w[0]) || !is_number(w[1])) {
            std::fclose(f);
            fatal_error("%s: a group needs a colour and a number of points (\"%s\")\n", name.c_str(), line.c_str());
        }
        vignette_group g;
        g.colour = to_int(w[0]);
        const double count = to_double(w[1]);
        g.type = w.size() > 2 && is_number(w[2]) ? to_int(w[2]) : 1;
        // The limit is tested on the double, before the cast to long, and keeps a damaged count
        // from filling memory. The file is closed first because fatal_error does not come back
        // here.
        if (!(count >= 0) || count > 10000000) {
            std::fclose(f);
            fatal_error("%s: %s points in a group is out of range\n", name.c_str(), w[1].c_str());
        }
        for (long k = 0; k < static_cast<long>(count); ++k) {
            if (!read_text_line(f, line)) {
                std::fclose(f);
                fatal_error("%s ends inside a group of %ld points\n", name.c_str(), static_cast<long>(count));
            }
            std::vector<std::string> p = split_fields(line, ' ', 3);
            // Both lists grow on every line, with 0 for a coordinate that is absent, so xs and ys
            // stay equally long.
            g.xs.push_back(p.size() > 0 ? static_cast<float>(to_double(p[0])) : 0.0f);
            g.ys.push_back(p.size() > 1 ? static_cast<float>(to_double(p[1])) : 0.0f);
        }
        groups.push_back(std::move(g));
    }
    std::fclose(f);
    return groups;
}

} // namespace plotwell
