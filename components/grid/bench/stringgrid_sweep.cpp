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
//     (object name Grid) over a model that keeps the file's cells in one block of bytes, row after
//     row, with the offsets of the cells (no QVariant and no string object a cell, no proxy), and a
//     status line (object name Status) that reads as the demo's ("Rows shown: N of N; cell C,R:
//     text"). A click on a column's header sorts the rows by it as a header click sorts the grid by
//     default: cells in the grid's automatic order (empty cells, numbers, dates, then texts: ASCII
//     by its bytes, other texts by their letters with the accents set aside, then their bytes),
//     rows equal in the column by the columns after it in turn, rows equal in all of them in their
//     order. A vector of row numbers is sorted stably by the column's keys, each made once, then
//     each run of rows that tie by the next column's keys, made for those rows only.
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

// The cells of a CSV file, row after row in one block of bytes (quotes taken off), and the end of
// each cell's bytes.
class CsvModel : public QAbstractTableModel {
public:
    // Reads the file a megabyte at a time: fields split at commas and line ends, a quoted field
    // taken whole (its commas, line breaks and doubled quotes).
    bool Read(const char* path)
    {
        const int fd = open(path, O_RDONLY);
        if (fd < 0)
            return false;
        struct stat info{};
        if (fstat(fd, &info) != 0 || uint64_t(info.st_size) >= UINT32_MAX) { // the offsets are of four bytes
            close(fd);
            return false;
        }
        bytes_.reserve(size_t(info.st_size));
        std::vector<uint32_t> headerEnds;
        size_t fieldsInRow = 0;
        bool header = true;
        const auto endField = [&] {
            ++fieldsInRow;
            (header ? headerEnds : ends_).push_back(uint32_t(bytes_.size()));
        };
        const auto endRow = [&] {
            if (header) {
                columns_ = int(fieldsInRow);
                header_.assign(bytes_.begin(), bytes_.end());
                headerEnds_ = headerEnds;
                bytes_.clear();
                header = false;
            } else {
                // short rows are filled with empty cells, long ones cut
                for (; fieldsInRow < size_t(columns_); ++fieldsInRow)
                    ends_.push_back(uint32_t(bytes_.size()));
                ends_.resize(ends_.size() - (fieldsInRow - size_t(columns_)));
                ++rows_;
            }
            fieldsInRow = 0;
        };
        enum { Start, Plain, Quoted, QuoteInQuoted, AfterCr } state = Start;
        std::vector<char> chunk(size_t(1) << 20);
        bool any = false; // a field begun on the current line
        for (;;) {
            const ssize_t got = read(fd, chunk.data(), chunk.size());
            if (got <= 0)
                break;
            for (const char* p = chunk.data(), *end = p + got; p < end; ++p) {
                const char c = *p;
                if (state == Quoted) {
                    if (c == '"')
                        state = QuoteInQuoted;
                    else
                        bytes_.push_back(c);
                    continue;
                }
                if (state == QuoteInQuoted && c == '"') {
                    bytes_.push_back('"');
                    state = Quoted;
                    continue;
                }
                if (state == AfterCr && c == '\n') {
                    state = Start;
                    continue;
                }
                if (c == ',') {
                    endField();
                    state = Start;
                    any = true;
                } else if (c == '\n' || c == '\r') {
                    endField();
                    endRow();
                    state = c == '\r' ? AfterCr : Start;
                    any = false;
                } else if (c == '"' && state == Start) {
                    state = Quoted;
                    any = true;
                } else {
                    bytes_.push_back(c);
                    state = Plain;
                    any = true;
                }
            }
        }
        close(fd);
        if (any || state == Quoted || state == QuoteInQuoted) {
            endField();
            endRow();
        }
        order_.resize(size_t(rows_));
        for (int i = 0; i < rows_; ++i)
            order_[size_t(i)] = i;
        return columns_ > 0;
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
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= int(headerEnds_.size()))
            return QAbstractTableModel::headerData(section, orientation, role);
        const uint32_t from = section ? headerEnds_[size_t(section) - 1] : 0;
        return QString::fromUtf8(header_.data() + from, qsizetype(headerEnds_[size_t(section)] - from));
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
    std::string_view Cell(int row, int col) const
    {
        const size_t i = size_t(row) * size_t(columns_) + size_t(col);
        const uint32_t from = i ? ends_[i - 1] : 0;
        return std::string_view(bytes_.data() + from, ends_[i] - from);
    }
    // The kinds of cells in the grid's automatic order: empty cells, numbers, dates, then texts.
    enum : uint8_t { kEmpty, kNumber, kDate, kText, kUnmade };
    // A text's key holds where its bytes lie (the cell's own, or its folded form's), so that two
    // keys compare without a look at the cells' offsets.
    struct Key {
        double value = 0;    // a number's or a date's
        uint32_t from = 0;   // a text's bytes: in the cells' block, or in the column's folded texts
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
            k.from = uint32_t(t.data() - bytes_.data());
            k.length = uint32_t(t.size());
            if (!std::all_of(t.begin(), t.end(), [](char c) { return uint8_t(c) < 0x80; })) {
                const std::string folded = Folded(t);
                if (column.folded.size() + folded.size() >= UINT32_MAX) { // (the offsets are of four bytes)
                    std::fprintf(stderr, "the folded texts of a column pass 4 GB\n");
                    std::abort();
                }
                k.folded = true;
                k.from = uint32_t(column.folded.size());
                k.length = uint32_t(folded.size());
                column.folded += folded;
            }
        }
        return k;
    }
    std::string_view TextOf(const ColumnKeys& column, const Key& k) const
    {
        return std::string_view((k.folded ? column.folded.data() : bytes_.data()) + k.from, k.length);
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
    // A number as the grid reads one typed into a cell: blanks around it, a sign, the whole part's
    // digits (grouped by threes with commas, or not grouped), a full stop and digits, an exponent.
    // "12,500" is 12500; "1234,567" and "1,5" are texts.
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
        size_t n = 0, i = 0;
        if (t[0] == '+' || t[0] == '-') {
            if (t[0] == '-')
                plain[n++] = '-';
            ++i;
        }
        int digits = 0, group = 0; // the whole part's digits, and those since the last comma
        bool grouped = false;
        for (; i < t.size(); ++i) {
            if (digit(t[i])) {
                plain[n++] = t[i];
                ++digits;
                if (++group > 3 && grouped)
                    return false;
            } else if (t[i] == ',') {
                if (group == 0 || (grouped ? group != 3 : group > 3))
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
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            plain[n++] = 'e';
            if (++i < t.size() && (t[i] == '+' || t[i] == '-'))
                plain[n++] = t[i++];
            int exponent = 0;
            for (; i < t.size() && digit(t[i]); ++i, ++exponent)
                plain[n++] = t[i];
            if (exponent == 0)
                return false;
        }
        if (i != t.size())
            return false;
        const auto [end, error] = std::from_chars(plain, plain + n, v);
        if (error == std::errc::result_out_of_range) // (beyond a double: its signed infinity, as the grid)
            v = plain[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return end == plain + n;
    }
    // dd/mm/yyyy of a day that exists, as days counted in one line (their order is the dates').
    static bool Date(std::string_view t, double& v)
    {
        if (t.size() != 10 || t[2] != '/' || t[5] != '/')
            return false;
        int d = 0, m = 0, y = 0;
        if (std::from_chars(t.data(), t.data() + 2, d).ec != std::errc() ||
            std::from_chars(t.data() + 3, t.data() + 5, m).ec != std::errc() ||
            std::from_chars(t.data() + 6, t.data() + 10, y).ec != std::errc() || m < 1 || m > 12 || d < 1)
            return false;
        static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0))
            return false;
        v = y * 372.0 + m * 31.0 + d;
        return true;
    }

    std::vector<char> bytes_, header_;
    std::vector<uint32_t> ends_, headerEnds_;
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
