// The data shapes of the string grid's sweep (scripts/bench-stringgrid.sh) and its peer: a plain Qt
// program as one who knows Qt writes it for a CSV file, which a person drives as they drive
// grid_demo (the file named on the command line, a click on a column's header, page-downs).
//
//   grid_stringgrid_sweep_bench make FILE ROWS COLUMNS KINDS
//     writes a CSV file of a header line and ROWS rows of COLUMNS fields, the kinds of the columns
//     taken in turn from the comma-separated list KINDS (the first is column 1's, the column the
//     sweep sorts by):
//       int    whole numbers from -1,000,000 to 1,000,000
//       dec    decimals with three places and a full stop
//       comma  decimals with three places and a decimal comma (quoted, as the comma separates fields)
//       date   dates as dd/mm/yyyy from 1950 to 2025
//       name   names with letters beyond ASCII ("Zoë Ångström 12")
//       multi  short notes, 30 % of them quoted over two lines with a comma
//       notes  notes of 12 to 30 words
//       sparse depths with three decimals, half of the rows empty, the values repeating (500 of them)
//       codes  station codes, 300 of them repeating
//     Every value comes from one fixed-seed generator, so a file is the same on each run.
//   grid_stringgrid_sweep_bench view FILE [ORDER]
//     the plain Qt program: a window titled as grid_demo's ("String grid: FILE") with a table view
//     (object name Grid; cells on one line without elision, rows of a fixed height) over a model
//     that reads the file where it lies (mapped): the start of each row and the end of each cell
//     (four bytes a cell), a quoted field shown without its quotes, one with doubled quotes
//     unescaped into a side buffer (no QVariant and no string object a cell, no proxy), and a
//     status line (object name Status) that reads as the demo's ("Rows shown: N of N; cell C,R:
//     text"). A click on a column's header sorts the rows by it as a header click sorts the grid by
//     default: cells in the grid's automatic order (empty cells, numbers as the grid reads a typed
//     number, dates, then texts: ASCII by its bytes, other texts by their letters with the accents
//     set aside, then their bytes), rows equal in the column by the columns after it in turn, rows
//     equal in all of them in their order. A vector of row numbers is sorted stably by the
//     column's keys, each made once, then each run of rows that tie by the next column's keys,
//     made for those rows only.
//     With ORDER, each sort writes there the rows' number and a hash of every row's cells in the
//     order shown (as grid_demo --order writes its own), so that the sweep can check that both
//     sides sorted alike.
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- the shapes

struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t Next()
    {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    }
    int Below(int n) { return int(Next() % uint64_t(n)); }
};

const char* const kFirst[] = {"Zoë", "Ångström", "José", "Łukasz", "Søren", "Çelik", "Müller", "Ørjan",
                              "Émile", "Šárka", "Jürgen", "Ana", "Björk", "Nuño", "Œdipe", "Dvořák"};
const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                              "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"};

void AppendNumber(std::string& out, long long v) { out += std::to_string(v); }

void AppendDecimal(std::string& out, long long thousandths, char separator)
{
    if (thousandths < 0)
        out += '-', thousandths = -thousandths;
    AppendNumber(out, thousandths / 1000);
    char frac[8];
    std::snprintf(frac, sizeof frac, "%c%03lld", separator, thousandths % 1000);
    out += frac;
}

// One field of the kind, as the CSV file holds it.
bool AppendField(std::string& out, const std::string& kind, Random& r, long long row)
{
    if (kind == "int") {
        AppendNumber(out, r.Below(2000001) - 1000000);
    } else if (kind == "dec") {
        AppendDecimal(out, (long long)r.Below(20000001) - 10000000, '.');
    } else if (kind == "comma") {
        out += '"';
        AppendDecimal(out, (long long)r.Below(20000001) - 10000000, ',');
        out += '"';
    } else if (kind == "date") {
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + r.Below(28), 1 + r.Below(12), 1950 + r.Below(76));
        out += date;
    } else if (kind == "name") {
        out += kFirst[r.Below(16)], out += ' ', out += kFirst[r.Below(16)], out += ' ';
        AppendNumber(out, r.Below(100));
    } else if (kind == "multi") {
        if (r.Below(10) < 3) {
            out += "\"note ", AppendNumber(out, row), out += ", first line\nsecond line ", out += kWords[r.Below(16)];
            out += '"';
        } else {
            out += kWords[r.Below(16)], out += ' ', AppendNumber(out, row % 1000);
        }
    } else if (kind == "notes") {
        const int words = 12 + r.Below(19);
        for (int w = 0; w < words; ++w)
            out += w ? " " : "", out += kWords[r.Below(16)];
    } else if (kind == "sparse") {
        if (r.Below(2) == 0)
            AppendDecimal(out, 1000 + (long long)r.Below(500) * 1237 % 250000, '.');
    } else if (kind == "codes") {
        char code[16];
        std::snprintf(code, sizeof code, "ST%03d", r.Below(300));
        out += code;
    } else {
        return false;
    }
    return true;
}

int Make(const char* path, long long rows, int columns, const std::string& kindList)
{
    std::vector<std::string> kinds;
    for (size_t pos = 0;;) {
        const size_t comma = kindList.find(',', pos);
        kinds.push_back(kindList.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return 1;
    std::string line;
    for (int c = 0; c < columns; ++c)
        line += (c ? "," : ""), line += kinds[size_t(c) % kinds.size()], line += std::to_string(c + 1);
    line += '\n';
    Random r;
    for (long long row = 0; row < rows; ++row) {
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += ',';
            if (!AppendField(line, kinds[size_t(c) % kinds.size()], r, row)) {
                std::fprintf(stderr, "unknown kind %s\n", kinds[size_t(c) % kinds.size()].c_str());
                std::fclose(f);
                return 2;
            }
        }
        line += '\n';
        if (line.size() > (1 << 20)) {
            std::fwrite(line.data(), 1, line.size(), f);
            line.clear();
        }
    }
    std::fwrite(line.data(), 1, line.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- the plain Qt program

// The cells of a CSV file read where the file lies (mapped, not copied): the start of each row
// and the end of each of its cells (four bytes a cell), so that a cell is the bytes between the
// end of the one before it (past the comma) and its own end. A quoted field is shown without its
// quotes; one that holds a doubled quote is unescaped once into a side buffer.
class CsvModel : public QAbstractTableModel {
public:
    // Maps the file and walks it once: fields split at commas and line ends, a quoted field taken
    // whole (its commas, line breaks and doubled quotes).
    bool Read(const char* path)
    {
        const int fd = open(path, O_RDONLY);
        if (fd < 0)
            return false;
        struct stat info{};
        // (the ends are of four bytes, the highest bit marking a cell of the side buffer)
        if (fstat(fd, &info) != 0 || info.st_size <= 0 || uint64_t(info.st_size) >= kEscaped) {
            close(fd);
            return false;
        }
        size_ = size_t(info.st_size);
        void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED)
            return false;
        file_ = static_cast<const char*>(mapped);
        madvise(mapped, size_, MADV_SEQUENTIAL);
        const char* const begin = file_;
        const char* const end = file_ + size_;
        const char* p = begin;
        // the header line: the columns' names
        std::vector<std::string> names;
        p = ReadHeader(p, end, names);
        columns_ = int(names.size());
        for (const std::string& name : names)
            header_.push_back(QString::fromUtf8(name.data(), qsizetype(name.size())));
        if (columns_ == 0)
            return false;
        // a row of empty cells has one end a cell, each at the row's start
        ends_.reserve(size_ / 8);
        while (p < end) {
            const uint32_t rowStart = uint32_t(p - begin);
            size_t fields = 0;
            for (;;) {
                const char* fieldEnd;
                if (*p == '"') {
                    // a quoted field: up to its closing quote (a doubled quote stays in it)
                    const char* q = p + 1;
                    bool doubled = false;
                    for (;;) {
                        q = static_cast<const char*>(std::memchr(q, '"', size_t(end - q)));
                        if (!q) {
                            q = end;
                            break;
                        }
                        if (q + 1 < end && q[1] == '"') {
                            doubled = true;
                            q += 2;
                            continue;
                        }
                        ++q;
                        break;
                    }
                    fieldEnd = q;
                    if (fields < size_t(columns_) && doubled)
                        Unescape(ends_.size(), p, fieldEnd);
                    // (anything after the closing quote up to the delimiter belongs to the field)
                    while (fieldEnd < end && *fieldEnd != ',' && *fieldEnd != '\n' && *fieldEnd != '\r')
                        ++fieldEnd;
                } else {
                    fieldEnd = p;
                    while (fieldEnd < end && *fieldEnd != ',' && *fieldEnd != '\n' && *fieldEnd != '\r')
                        ++fieldEnd;
                }
                if (fields < size_t(columns_)) {
                    const bool escaped = !escapes_.empty() && escapes_.back().cell == ends_.size();
                    ends_.push_back(uint32_t(fieldEnd - begin) | (escaped ? kEscaped : 0));
                }
                ++fields;
                p = fieldEnd;
                if (p < end && *p == ',') {
                    ++p;
                    continue;
                }
                break;
            }
            // short rows are filled with empty cells (each ends where the row's last one does,
            // which reads as empty), long ones cut
            for (; fields < size_t(columns_); ++fields)
                ends_.push_back(ends_.back() & ~kEscaped);
            rowStarts_.push_back(rowStart);
            if (p < end && *p == '\r')
                ++p;
            if (p < end && *p == '\n')
                ++p;
        }
        rows_ = int(rowStarts_.size());
        order_.resize(size_t(rows_));
        for (int i = 0; i < rows_; ++i)
            order_[size_t(i)] = i;
        return true;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : columns_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        const std::string_view text = Cell(order_[size_t(index.row())], index.column());
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= int(header_.size()))
            return QAbstractTableModel::headerData(section, orientation, role);
        return header_[size_t(section)];
    }
    std::string_view Shown(int row, int col) const { return Cell(order_[size_t(row)], col); }

    // Sorts the rows by the column, ascending, as the grid's header click does by default: rows
    // equal in the column by the columns after it in turn (each ascending, read by its own cells'
    // kinds), rows equal in all of those keep their order. The rows are sorted by the column's
    // keys, each made once; then each run of rows that tie is sorted by the next column, whose
    // keys are made for those rows only, and so on while rows still tie.
    void SortBy(int col)
    {
        keys_.assign(size_t(columns_), {});
        const auto compare = [&](int c, int a, int b) {
            const ColumnKeys& keys = keys_[size_t(c)];
            const Key& x = keys.keys[size_t(a)];
            const Key& y = keys.keys[size_t(b)];
            if (x.rank != y.rank)
                return x.rank < y.rank ? -1 : 1;
            if (x.rank == kText)
                return TextOf(keys, x).compare(TextOf(keys, y));
            return x.value < y.value ? -1 : (y.value < x.value ? 1 : 0);
        };
        struct Run {
            size_t from, to;
            int col;
        };
        std::vector<Run> runs{{0, size_t(rows_), col}};
        // the whole order changes: the view is reset rather than told where each row went
        beginResetModel();
        while (!runs.empty()) {
            const Run run = runs.back();
            runs.pop_back();
            ColumnKeys& keys = keys_[size_t(run.col)];
            if (keys.keys.empty())
                keys.keys.resize(size_t(rows_));
            for (size_t i = run.from; i < run.to; ++i)
                KeyOf(keys, order_[i], run.col);
            const auto first = order_.begin() + std::ptrdiff_t(run.from), last = order_.begin() + std::ptrdiff_t(run.to);
            std::stable_sort(first, last, [&](int a, int b) { return compare(run.col, a, b) < 0; });
            if (run.col + 1 >= columns_)
                continue;
            for (size_t i = run.from; i < run.to;) {
                size_t j = i + 1;
                while (j < run.to && compare(run.col, order_[i], order_[j]) == 0)
                    ++j;
                if (j - i > 1)
                    runs.push_back({i, j, run.col + 1});
                i = j;
            }
        }
        endResetModel();
        keys_.clear();
    }

    // The texts of every row's cells in the order shown, hashed as grid_demo --order hashes them
    // (64-bit FNV-1a; each cell ended by a zero byte, each row by a line break, carriage returns
    // left out), with the number of rows.
    void WriteOrder(const char* path) const
    {
        uint64_t hash = 0xcbf29ce484222325ull;
        const auto add = [&hash](std::string_view bytes) {
            for (const char c : bytes)
                if (c != '\r')
                    hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
        };
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_; ++c) {
                add(Shown(r, c));
                add(std::string_view("", 1));
            }
            add("\n");
        }
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "rows %d hash %016llx\n", rows_, static_cast<unsigned long long>(hash));
            std::fclose(f);
        }
    }

private:
    static constexpr uint32_t kEscaped = 0x80000000u;
    struct Escape {
        size_t cell;
        uint32_t from, length; // in side_
    };

    std::string_view Cell(int row, int col) const
    {
        const size_t i = size_t(row) * size_t(columns_) + size_t(col);
        const uint32_t end = ends_[i];
        if (end & kEscaped) {
            const auto e = std::lower_bound(escapes_.begin(), escapes_.end(), i,
                                            [](const Escape& x, size_t cell) { return x.cell < cell; });
            return std::string_view(side_.data() + e->from, e->length);
        }
        const uint32_t start = col == 0 ? rowStarts_[size_t(row)] : (ends_[i - 1] & ~kEscaped) + 1;
        if (start >= end)
            return std::string_view();
        std::string_view text(file_ + start, end - start);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        return text;
    }
    // A quoted field from its opening quote to past its closing one, with doubled quotes: its
    // text into the side buffer, as cell `cell`.
    void Unescape(size_t cell, const char* from, const char* to)
    {
        const size_t at = side_.size();
        const char* last = to > from + 1 && to[-1] == '"' ? to - 1 : to;
        for (const char* q = from + 1; q < last; ++q) {
            side_.push_back(*q);
            if (*q == '"' && q + 1 < last && q[1] == '"')
                ++q;
        }
        escapes_.push_back({cell, uint32_t(at), uint32_t(side_.size() - at)});
    }
    // The header line's fields (quotes taken off, doubled quotes made single); returns the start of
    // the line after it.
    static const char* ReadHeader(const char* p, const char* end, std::vector<std::string>& names)
    {
        std::string field;
        bool quoted = false;
        for (; p < end; ++p) {
            const char c = *p;
            if (quoted) {
                if (c == '"' && p + 1 < end && p[1] == '"')
                    field += '"', ++p;
                else if (c == '"')
                    quoted = false;
                else
                    field += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                names.push_back(std::move(field));
                field.clear();
            } else if (c == '\n' || c == '\r') {
                break;
            } else {
                field += c;
            }
        }
        names.push_back(std::move(field));
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
        return p;
    }
    // The kinds of cells in the grid's automatic order: empty cells, numbers, dates, then texts.
    enum : uint8_t { kEmpty, kNumber, kDate, kText, kUnmade };
    // A text's key holds where its bytes lie (the cell's own, or its folded form's), so that two
    // keys compare without a look at the cells' offsets.
    struct Key {
        union {
            double value = 0;   // a number's or a date's
            const char* text;   // an ASCII text's bytes, where the cell lies
            size_t from;        // a folded text's, in the column's folded texts
        };
        uint32_t length = 0;
        uint8_t rank = kUnmade;
        bool folded = false; // a text beyond ASCII: its bytes are its folded form's
    };
    struct ColumnKeys {
        std::vector<Key> keys;
        std::string folded; // the folded forms of the column's texts beyond ASCII, one after another
    };

    const Key& KeyOf(ColumnKeys& column, int row, int col) const
    {
        Key& k = column.keys[size_t(row)];
        if (k.rank != kUnmade)
            return k;
        const std::string_view t = Cell(row, col);
        if (t.empty()) {
            k.rank = kEmpty;
        } else if (Number(t, k.value)) {
            k.rank = kNumber;
        } else if (Date(t, k.value)) {
            k.rank = kDate;
        } else {
            k.rank = kText;
            k.text = t.data();
            k.length = uint32_t(t.size());
            if (!std::all_of(t.begin(), t.end(), [](char c) { return uint8_t(c) < 0x80; })) {
                const std::string folded = Folded(t);
                k.folded = true;
                k.from = column.folded.size();
                k.length = uint32_t(folded.size()); // (a cell's text is below 2 GB, its folded form below 4 GB)
                column.folded += folded;
            }
        }
        return k;
    }
    std::string_view TextOf(const ColumnKeys& column, const Key& k) const
    {
        return std::string_view(k.folded ? column.folded.data() + k.from : k.text, k.length);
    }
    // A text beyond ASCII as a person reads it sorted: its letters with their accents set aside
    // (Ø as O, Ł as L, ß as ss, Æ as AE), a byte below every letter, then the text itself; an
    // ASCII text is its own key.
    static std::string Folded(std::string_view t)
    {
        const QString whole = QString::fromUtf8(t.data(), qsizetype(t.size()));
        QString letters;
        for (const QChar ch : whole.normalized(QString::NormalizationForm_KD)) {
            if (ch.category() == QChar::Mark_NonSpacing)
                continue;
            switch (ch.unicode()) {
            case 0x00D8: letters += QLatin1Char('O'); break;
            case 0x00F8: letters += QLatin1Char('o'); break;
            case 0x0141: letters += QLatin1Char('L'); break;
            case 0x0142: letters += QLatin1Char('l'); break;
            case 0x0110: letters += QLatin1Char('D'); break;
            case 0x0111: letters += QLatin1Char('d'); break;
            case 0x00DF: letters += QLatin1String("ss"); break;
            case 0x00C6: letters += QLatin1String("AE"); break;
            case 0x00E6: letters += QLatin1String("ae"); break;
            case 0x0152: letters += QLatin1String("OE"); break;
            case 0x0153: letters += QLatin1String("oe"); break;
            default: letters += ch; break;
            }
        }
        std::string key = letters.toStdString();
        key += '\x01';
        key.append(t);
        return key;
    }
    // A number as the grid reads one typed into a cell: blanks around it, a sign ("+", "-" or the
    // en dash word processors write for a minus), the whole part's digits (grouped by threes with
    // commas, the first group of one to three digits not beginning with 0, or not grouped), a full
    // stop and digits, an exponent. "12,500" is 12500; "1234,567", "1,5" and "0,125" are texts. A
    // number beyond the largest double is its signed infinity, one too small to tell from zero is
    // zero, as the grid's sort takes them.
    static bool Number(std::string_view t, double& v)
    {
        while (!t.empty() && uint8_t(t.front()) <= ' ')
            t.remove_prefix(1);
        while (!t.empty() && uint8_t(t.back()) <= ' ')
            t.remove_suffix(1);
        char plain[64];
        if (t.empty() || t.size() >= sizeof plain)
            return false;
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // a sign at i: its length (0 where none), minus or not
        const auto sign = [&t](size_t i, bool& minus) -> size_t {
            minus = false;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
                minus = t[i] == '-';
                return 1;
            }
            if (t.substr(i, 3) == "\xE2\x80\x93") { // the en dash
                minus = true;
                return 3;
            }
            return 0;
        };
        size_t n = 0, i = 0;
        bool minus = false;
        i += sign(0, minus);
        if (minus)
            plain[n++] = '-';
        const size_t whole = i;
        int digits = 0, group = 0; // the whole part's digits, and those since the last comma
        bool grouped = false;
        for (; i < t.size(); ++i) {
            if (digit(t[i])) {
                plain[n++] = t[i];
                ++digits;
                if (++group > 3 && grouped)
                    return false;
            } else if (t[i] == ',') {
                if (group == 0 || (grouped ? group != 3 : group > 3) || (!grouped && t[whole] == '0'))
                    return false;
                grouped = true;
                group = 0;
            } else {
                break;
            }
        }
        if (grouped && group != 3)
            return false;
        int fraction = 0;
        if (i < t.size() && t[i] == '.')
            for (plain[n++] = t[i++]; i < t.size() && digit(t[i]); ++i, ++fraction)
                plain[n++] = t[i];
        if (digits + fraction == 0)
            return false;
        size_t exponentAt = n;
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            plain[n++] = 'e';
            bool negative = false;
            const size_t signLength = sign(++i, negative);
            if (signLength)
                plain[n++] = negative ? '-' : '+';
            i += signLength;
            int exponent = 0;
            for (; i < t.size() && digit(t[i]); ++i, ++exponent)
                plain[n++] = t[i];
            if (exponent == 0)
                return false;
        }
        if (i != t.size())
            return false;
        const auto [end, error] = std::from_chars(plain, plain + n, v);
        if (error == std::errc::result_out_of_range) {
            // too small to tell from zero where the exponent is negative, else beyond the range
            const bool tiny = exponentAt < n && plain[exponentAt + 1] == '-';
            v = tiny ? 0.0 : (minus ? -HUGE_VAL : HUGE_VAL);
        }
        return end == plain + n;
    }
    // dd/mm/yyyy of a day that exists (years 1 to 9999), as days counted in one line (their order
    // is the dates').
    static bool Date(std::string_view t, double& v)
    {
        if (t.size() != 10 || t[2] != '/' || t[5] != '/')
            return false;
        int part[3] = {0, 0, 0};
        for (size_t i = 0, k = 0; i < 10; ++i) {
            if (i == 2 || i == 5) {
                ++k;
                continue;
            }
            if (t[i] < '0' || t[i] > '9')
                return false;
            part[k] = part[k] * 10 + (t[i] - '0');
        }
        const int d = part[0], m = part[1], y = part[2];
        if (m < 1 || m > 12 || d < 1 || y < 1)
            return false;
        static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
            return false;
        v = y * 372.0 + m * 31.0 + d;
        return true;
    }

    const char* file_ = nullptr; // the file, mapped
    size_t size_ = 0;
    std::vector<uint32_t> rowStarts_, ends_;
    std::vector<Escape> escapes_; // by cell
    std::string side_;
    std::vector<QString> header_;
    std::vector<int> order_;
    std::vector<ColumnKeys> keys_; // by column, for the sort under way
    int rows_ = 0, columns_ = 0;
};

int View(int argc, char** argv)
{
    const char* orderFile = argc > 3 ? argv[3] : nullptr;
    QApplication app(argc, argv);
    auto* model = new CsvModel;
    if (!model->Read(argv[2])) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("String grid: ") + QString::fromLocal8Bit(argv[2]));
    window.resize(800, 504);
    auto* status = new QLabel(&window);
    status->setObjectName(QStringLiteral("Status"));
    status->setGeometry(254, 14, 538, 20);
    auto* view = new QTableView(&window);
    view->setObjectName(QStringLiteral("Grid"));
    view->setGeometry(8, 78, 784, 418);
    // (cells on one line, clipped at their edge, as the grid draws them; rows of one height)
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideNone);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setFixedWidth(48);
    view->horizontalHeader()->setFixedHeight(22);
    // (a script's click is given to the widget it names: the header is a widget of its own here)
    view->horizontalHeader()->setObjectName(QStringLiteral("GridHeader"));
    view->horizontalHeader()->setSectionsClickable(true);
    view->setModel(model);
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, view, [view, model, orderFile](int section) {
        model->SortBy(section);
        if (orderFile)
            model->WriteOrder(orderFile);
        view->setCurrentIndex(model->index(0, view->currentIndex().isValid() ? view->currentIndex().column() : 0));
        view->scrollToTop();
    });
    view->setCurrentIndex(model->index(0, 0));
    // the status line as the demo's, polled as the demo polls it
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, status, [status, view, model] {
        const QModelIndex current = view->currentIndex();
        const int rows = model->rowCount();
        const std::string_view cell =
            current.isValid() ? model->Shown(current.row(), current.column()) : std::string_view();
        const QString text = QStringLiteral("Rows shown: %1 of %1; cell %2,%3: ")
                                 .arg(rows)
                                 .arg(current.column() + 1)
                                 .arg(current.row() + 1) +
                             QString::fromUtf8(cell.data(), qsizetype(cell.size()));
        if (status->text() != text)
            status->setText(text);
    });
    poll.start(150);
    window.show();
    view->setFocus();
    const int status_ = app.exec();
    std::fflush(stdout);
    _exit(status_); // (the model's memory is not given back block by block)
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "make") == 0) {
        const long long rows = std::strtoll(argv[3], nullptr, 10);
        const long columns = std::strtol(argv[4], nullptr, 10);
        if (rows < 1 || rows > 100000000 || columns < 1 || columns > 2000000 || rows * columns > 1000000000) {
            std::fprintf(stderr, "rows are 1 to 100000000, columns 1 to 2000000, fields at most 1000000000\n");
            return 2;
        }
        return Make(argv[2], rows, int(columns), argv[5]);
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "view") == 0)
        return View(argc, argv);
    std::fprintf(stderr, "usage: grid_stringgrid_sweep_bench make FILE ROWS COLUMNS KINDS | view FILE [ORDER]\n");
    return 2;
}
