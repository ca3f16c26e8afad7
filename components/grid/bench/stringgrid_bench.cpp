// The string grid against Qt's QTableView over a QAbstractTableModel behind a QSortFilterProxyModel,
// on the same rows x 10 cells, operation by operation. Qt is set up as one who knows it sets it up
// for speed: the model keeps the texts as QStrings and the column of numbers as doubles, the proxy
// compares them in lessThan straight from the model (no QVariant), tests a filter in
// filterAcceptsRow and applies a new one with invalidate(), and the view sees the model
// only once it is filled. Qt runs in four set-ups, and every operation is set against the fastest
// of those that show the same rows after it:
//   qt-sorted    the filters run on the proxy that keeps the sorted order
//   qt-unsorted  the filters run on a proxy that was never sorted
//   qt-detached  the same, with the view let go of the proxy while it filters (the view takes the
//                filtered rows whole instead of hearing of every removed range)
//   qt-plain     no proxy: a model that keeps every column as one block of bytes grown by realloc
//                (amortised) with the end of each cell in four bytes, and the number as a double,
//                and sorts and filters a vector of row indexes with a model reset after each step;
//                it must show the grid's rows after every operation, and the grid's time over its
//                time is the last column of the table
// Operations:
//   fill        the cells written and the view shown
//   paint       one screen at the middle row repainted, headers included (the mean of 100 paints)
//   scroll      1,000 steps down, a repaint after each
//   sort num    by a column of decimal numbers (the grid's default automatic sort format)
//   sort text   by a column of words with a number
//   filter      "contains" on one column, a wildcard pattern on another, each cleared again (a
//               filter and its clearing taken again on each side until they have taken 60 ms of
//               processor time, at most 8 times; the times are the means of the repetitions)
//   jump end    the current cell moved to the last row and shown
// Every operation's outcome is reduced to a digest (the rows' ids in their shown order, the first
// and last rows' cells, the top row shown; for a filter and its clearing the set of rows shown,
// whatever their order; after the fill a hash of every cell as well, made outside its time) and
// the ratio of an operation is printed only when both sides agree on it.
// Each side runs in its own process (so that the memory figures do not mix), several times; the
// sides take turns and the table shows the medians, then the spread of the grid's and the plain
// model's runs, and the processor time each of the two took in each operation (the time counts
// the waits for a busy core too). An operation's time ends before its digest is made.
// Then the same table as a CSV file is opened in grid_demo, which ends once its window has shown
// the first rows, and in a plain Qt program (qt-open: the file mapped with its pages read in at
// once, each cell left where it lies with its start in four bytes), the two in turn, which goes
// first alternating; their processor times, times and peak memory are set against each other, the
// demo's processor time against the grid's fill, and the rows shown and first and last rows of
// both are checked; before the runs, a hash of every cell each side reads (the grid's importer as
// the demo calls it, grid-open, and qt-open --cells) is checked against the table's.
// The table comes in shapes: "table" (the present one), "half-empty" (column 1 empty in about half
// the rows), "long-text" (column 2 texts of 8 to 27 words), "mixed" (column 1 numbers, words and
// empty cells); the proxy set-ups run on "table" only, the plain model on every shape (sorting as
// the grid's automatic format: empty cells, numbers, texts, ties by the next columns). "open" runs
// only the opening of the present table.
//   grid_stringgrid_bench [rows] [repetitions] [shape]  (default 1000000 rows, 3 repetitions, table)
//   grid_stringgrid_bench grid|qt-sorted|qt-unsorted|qt-detached|qt-plain [rows] [shape]   one
//                                                     run of one side, machine-readable lines
//   grid_stringgrid_bench qt-open file.csv [--cells] the plain Qt program opening a file
//   grid_stringgrid_bench grid-open file.csv         the hash of every cell the grid reads from it
// (GRID_BENCH_STOP=NAME ends a side after that operation.)
// A jump that takes longer than 20 s is reported as timed out instead of waited for.
#include "components/grid/PlusGrid.h"
#include "platform/testing/quelm_test_locations.h"

#include "platform/framework/Forms.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int kCols = 10;
const int kSteps = 1000;
const int kPaints = 100; // full repaints of one screen, averaged
const int kNumCol = 1;
const int kTextCol = 2;
const int kContainsCol = 3;
const char* const kContains = "lima";
const int kPatternCol = 4;
const char* const kPattern = "*e*1?3*";
const double kJumpLimitSeconds = 20;

const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                              "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"};

// Memory of the process in MB: resident now, or the peak.
double StatusMB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

// The shapes of the table: the present one; column 1 empty in about half the rows; column 2 long
// texts (8 to 27 words and a number); column 1 of mixed kinds (numbers, words with a number and
// empty cells); and the present table only opened from its CSV file.
enum class Shape { Table, HalfEmpty, LongText, Mixed, Open };

const char* const kShapeNames[] = {"table", "half-empty", "long-text", "mixed", "open"};

bool ParseShape(const char* text, Shape& shape)
{
    for (size_t i = 0; i < std::size(kShapeNames); ++i)
        if (std::strcmp(text, kShapeNames[i]) == 0) {
            shape = Shape(i);
            return true;
        }
    return false;
}

// The longest text of a cell.
const int kCellRoom = 512;

// The table's texts, the same on both sides. Row r (1-based) has the id r in column 0, a
// decimal number in column 1 and a word with a number in column 2, both unique so that a sort
// has one right answer, and words with small numbers in the other columns; the shape changes
// column 1 or 2 (the numbers and texts that are there stay unique).
class TableData {
public:
    explicit TableData(int rows, Shape shape = Shape::Table)
        : shape_(shape), num_(size_t(rows) + 1), text_(size_t(rows) + 1), mix_(size_t(rows) + 1)
    {
        std::mt19937 rng(42);
        std::iota(num_.begin(), num_.end(), 0u);
        std::iota(text_.begin(), text_.end(), 0u);
        std::shuffle(num_.begin() + 1, num_.end(), rng);
        std::shuffle(text_.begin() + 1, text_.end(), rng);
        for (auto& m : mix_)
            m = rng();
    }

    // Writes the text of (col, row) into buf and returns its length.
    int Text(int col, int row, char* buf) const
    {
        char* p = buf;
        switch (col) {
        case 0:
            p = Number(p, unsigned(row));
            break;
        case kNumCol: {
            const uint32_t v = num_[size_t(row)];
            const uint32_t kind = mix_[size_t(row)] >> 28; // 0..15
            if (shape_ == Shape::HalfEmpty && kind < 8)
                break;
            if (shape_ == Shape::Mixed && kind < 5)
                break;
            if (shape_ == Shape::Mixed && kind < 10) {
                p = Word(p, v % 16);
                p = Number(p, v);
                break;
            }
            p = Number(p, v / 100);
            *p++ = '.';
            *p++ = char('0' + v / 10 % 10);
            *p++ = char('0' + v % 10);
            break;
        }
        case kTextCol: {
            const uint32_t v = text_[size_t(row)];
            if (shape_ == Shape::LongText) {
                uint32_t h = mix_[size_t(row)] ^ (v * 0x9E3779B9u);
                const uint32_t words = 8 + h % 20;
                for (uint32_t w = 0; w < words; ++w) {
                    h = h * 1664525u + 1013904223u;
                    p = Word(p, h >> 28);
                    *p++ = ' ';
                }
                p = Number(p, v);
                break;
            }
            p = Word(p, v % 16);
            p = Number(p, v);
            break;
        }
        default: {
            const uint32_t h = mix_[size_t(row)] >> (col * 3);
            p = Word(p, (h + uint32_t(col)) % 16);
            p = Number(p, (h >> 4) % 1000);
            break;
        }
        }
        return int(p - buf);
    }

private:
    static char* Number(char* p, unsigned v)
    {
        char tmp[12];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            *p++ = tmp[--n];
        return p;
    }
    static char* Word(char* p, unsigned i)
    {
        for (const char* w = kWords[i]; *w; ++w)
            *p++ = *w;
        return p;
    }
    Shape shape_;
    std::vector<uint32_t> num_, text_, mix_;
};

// What an operation left: the ids of the rows in their shown order (hashed), their number and
// the first and last rows' cells, or the top row shown.
struct Digest {
    uint64_t hash = 1469598103934665603ull;
    long count = 0;
    std::string first, last;
    void AddId(const std::string& id)
    {
        for (char c : id)
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
        hash = (hash ^ '|') * 1099511628211ull;
        ++count;
    }
    // A cell's bytes, ended by a zero byte.
    void AddCell(std::string_view text)
    {
        for (char c : text)
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
        hash *= 1099511628211ull;
    }
    // The set of ids, whatever their order.
    void AddIdUnordered(const std::string& id)
    {
        uint64_t h = 1469598103934665603ull;
        for (char c : id)
            h = (h ^ uint8_t(c)) * 1099511628211ull;
        hash += h * 0x9E3779B97F4A7C15ull;
        ++count;
    }
    std::string Text() const
    {
        char h[32];
        std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(hash));
        return std::string(h) + " n=" + std::to_string(count) + " first=" + first + " last=" + last;
    }
};

// The processor time of the process since the clock was made.
struct CpuClock {
    static double Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    double start = Now();
    double Ms() const { return Now() - start; }
};

// An operation's time and the processor time the process took meanwhile (on a busy machine the
// processor time tells more: the time counts the waits for the core too).
struct Timing {
    double ms = 0, cpuMs = 0;
    Timing operator+(const Timing& o) const { return Timing{ms + o.ms, cpuMs + o.cpuMs}; }
    Timing operator/(double d) const { return Timing{ms / d, cpuMs / d}; }
};

struct Clock {
    QElapsedTimer t;
    CpuClock cpu;
    Clock() { t.start(); }
    Timing Stop() const { return Timing{double(t.nsecsElapsed()) / 1e6, cpu.Ms()}; }
};

// The side's side of a run: two lines per operation, "opcpu NAME MS" and "op NAME MS DIGEST".
// With GRID_BENCH_STOP=NAME a side ends after that operation (to profile one part alone).
void Emit(const char* op, const Timing& timing, const std::string& digest)
{
    std::printf("opcpu %s %.3f\nop %s %.3f %s\n", op, timing.cpuMs, op, timing.ms, digest.c_str());
    std::fflush(stdout);
    const char* stop = std::getenv("GRID_BENCH_STOP");
    if (stop && std::strcmp(stop, op) == 0)
        _exit(0);
}

// A filter and its clearing, short steps whose single times the machine's noise would swamp:
// taken again until they have taken kShortStepMs of processor time together (at most
// kShortStepRepeats times); the filter's mean time is emitted with the digest of the rows after
// its first application (made outside the times), and the mean time of the clearing returned.
const double kShortStepMs = 60;
const int kShortStepRepeats = 8;

template <class Apply, class Clear, class MakeDigest>
Timing RepeatFilter(const char* op, Apply apply, Clear clear, MakeDigest digest)
{
    Timing applied, cleared;
    std::string first;
    int n = 0;
    do {
        Clock c;
        apply();
        applied = applied + c.Stop();
        if (n == 0)
            first = digest();
        Clock u;
        clear();
        cleared = cleared + u.Stop();
        ++n;
    } while (n < kShortStepRepeats && (applied + cleared).cpuMs < kShortStepMs);
    Emit(op, applied / n, first);
    return cleared / n;
}

// A jump that does not come back in time ends the process with a note instead of a hang.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : thread_([this, seconds] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
              while (!done_ && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (!done_) {
                  std::printf("op jump-end timeout -\n");
                  std::fflush(stdout);
                  _exit(0);
              }
          })
    {
    }
    ~Watchdog()
    {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// ---------------------------------------------------------------- the grid

std::string GridRowText(TPlusStringGrid& grid, int row)
{
    std::string s;
    for (int c = 0; c < kCols; ++c)
        s += (c ? "," : "") + grid.Cells(c, row);
    return s;
}

// The set of rows shown.
std::string GridRowSet(TPlusStringGrid& grid)
{
    Digest d;
    d.hash = 0;
    for (int r = 1; r < grid.RowCount(); ++r)
        d.AddIdUnordered(grid.Cells(0, r));
    return d.Text();
}

std::string GridRows(TPlusStringGrid& grid)
{
    Digest d;
    for (int r = 1; r < grid.RowCount(); ++r)
        d.AddId(grid.Cells(0, r));
    if (grid.RowCount() > 1) {
        d.first = GridRowText(grid, 1);
        d.last = GridRowText(grid, grid.RowCount() - 1);
    }
    return d.Text();
}

// Every cell's bytes, row after row (what a fill wrote, checked outside its time).
uint64_t GridCellsHash(TPlusStringGrid& grid)
{
    Digest d;
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 0; c < kCols; ++c)
            d.AddCell(grid.Cells(c, r));
    return d.hash;
}

std::string CellsText(uint64_t hash)
{
    char text[32];
    std::snprintf(text, sizeof text, " cells=%016llx", static_cast<unsigned long long>(hash));
    return text;
}

int RunGrid(int rows, Shape shape)
{
    const TableData data(rows, shape);
    TForm form(nullptr);
    form.SetClientWidth(800);
    form.SetClientHeight(600);
    auto* grid = new TPlusStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 800, 600);
    form.Show();
    QApplication::processEvents();
    const double before = StatusMB("VmRSS:");

    Clock fill;
    CpuClock fillCpu;
    grid->SetColCount(kCols);
    grid->SetRowCount(rows + 1);
    char buf[kCellRoom];
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const int n = data.Text(c, r, buf);
            grid->SetCells(c, r, std::string_view(buf, size_t(n)));
        }
    QApplication::processEvents();
    const Timing fillMs = fill.Stop();
    const double fillCpuMs = fillCpu.Ms();
    Emit("fill", fillMs, GridRows(*grid) + CellsText(GridCellsHash(*grid)));
    std::printf("cpu fill %.3f\n", fillCpuMs);
    std::printf("mem %.0f\n", StatusMB("VmRSS:") - before);

    grid->SetTopRow(rows / 2);
    grid->Update();
    Clock paint;
    for (int i = 0; i < kPaints; ++i) {
        grid->Invalidate();
        grid->Update();
    }
    Emit("paint", paint.Stop() / kPaints, "top=" + grid->Cells(0, grid->TopRow()));

    Clock scroll;
    for (int i = 0; i < kSteps; ++i) {
        grid->SetTopRow(grid->TopRow() + 1);
        grid->Update();
    }
    Emit("scroll", scroll.Stop(), "top=" + grid->Cells(0, grid->TopRow()));

    auto sort = [&](const char* name, int col) {
        Clock c;
        grid->SortSettings()->Column = col;
        grid->SortSettings()->Direction = sdAscending;
        grid->SortByColumn();
        grid->Update();
        const Timing ms = c.Stop();
        Emit(name, ms, GridRows(*grid));
    };
    sort("sort-num", kNumCol);
    sort("sort-text", kTextCol);

    auto filter = [&](const char* name, int col, const std::string& condition) {
        return RepeatFilter(
            name,
            [&] {
                grid->Filter()->Clear();
                TFilterData* f = grid->Filter()->Add();
                f->Column = int16_t(col);
                f->Condition = condition;
                grid->SetFilterActive(true);
                grid->Update();
            },
            [&] {
                grid->SetFilterActive(false);
                grid->Update();
            },
            [&] { return GridRowSet(*grid); });
    };
    const Timing clear1 = filter("filter-contains", kContainsCol, std::string("*") + kContains + "*");
    const Timing clear2 = filter("filter-pattern", kPatternCol, kPattern);
    Emit("clear-filter", (clear1 + clear2) / 2, GridRowSet(*grid));

    {
        Watchdog watchdog(kJumpLimitSeconds);
        Clock c;
        grid->SetRow(grid->RowCount() - 1);
        grid->Update();
        const Timing ms = c.Stop();
        const int last = grid->RowCount() - 1;
        const bool shown = grid->TopRow() <= last && last < grid->TopRow() + grid->VisibleRowCount();
        Emit("jump-end", ms, grid->Cells(0, grid->Row()) + (shown ? " shown" : " hidden"));
    }
    std::printf("peak %.0f\n", StatusMB("VmHWM:"));
    return 0;
}

// ---------------------------------------------------------------- Qt

// A table model as one who knows Qt writes it for speed: the texts as QStrings row by row, the
// column of decimal numbers kept as doubles (parsed once at fill, shown with their two decimals).
class StringTableModel : public QAbstractTableModel {
public:
    StringTableModel(int rows, int cols, std::vector<QString> cells, std::vector<double> numbers, QObject* parent)
        : QAbstractTableModel(parent), rows_(rows), cols_(cols), cells_(std::move(cells)), numbers_(std::move(numbers))
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : cols_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        if (index.column() == kNumCol)
            return QString::number(numbers_[size_t(index.row())], 'f', 2);
        return Text(index.row(), index.column());
    }
    const QString& Text(int row, int col) const { return cells_[size_t(row) * size_t(cols_) + size_t(col)]; }
    double Number(int row) const { return numbers_[size_t(row)]; }

private:
    int rows_, cols_;
    std::vector<QString> cells_; // the number column's entries stay empty
    std::vector<double> numbers_;
};

// A proxy that compares and filters on the model's own data: doubles and QStrings straight
// from the model in lessThan, the filter condition tested in filterAcceptsRow, and a new
// condition applied with invalidate() (the mapping is made anew instead of patched range by range).
class FastProxy : public QSortFilterProxyModel {
public:
    FastProxy(const StringTableModel* model, QObject* parent) : QSortFilterProxyModel(parent), model_(model)
    {
        setSourceModel(const_cast<StringTableModel*>(model));
    }
    void FilterContains(int col, const QString& text)
    {
        kind_ = Kind::Contains;
        col_ = col;
        text_ = text;
        invalidate();
    }
    void FilterWildcard(int col, const QString& pattern)
    {
        kind_ = Kind::Pattern;
        col_ = col;
        pattern_ = QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive);
        pattern_.optimize();
        invalidate();
    }
    void ClearFilter()
    {
        kind_ = Kind::None;
        invalidate();
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        if (left.column() == kNumCol)
            return model_->Number(left.row()) < model_->Number(right.row());
        return model_->Text(left.row(), left.column()) < model_->Text(right.row(), right.column());
    }
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        switch (kind_) {
        case Kind::None: return true;
        case Kind::Contains: return model_->Text(row, col_).contains(text_, Qt::CaseSensitive);
        case Kind::Pattern: return pattern_.match(model_->Text(row, col_)).hasMatch();
        }
        return true;
    }

private:
    enum class Kind { None, Contains, Pattern };
    const StringTableModel* model_;
    Kind kind_ = Kind::None;
    int col_ = 0;
    QString text_;
    QRegularExpression pattern_;
};

std::string QtRowText(const QAbstractItemModel& m, int row)
{
    std::string s;
    for (int c = 0; c < kCols; ++c)
        s += (c ? "," : "") + m.index(row, c).data().toString().toStdString();
    return s;
}

uint64_t QtCellsHash(const QAbstractItemModel& m)
{
    Digest d;
    const int n = m.rowCount();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < kCols; ++c)
            d.AddCell(m.index(r, c).data().toString().toStdString());
    return d.hash;
}

std::string QtRowSet(const QAbstractItemModel& m)
{
    Digest d;
    d.hash = 0;
    const int n = m.rowCount();
    for (int r = 0; r < n; ++r)
        d.AddIdUnordered(m.index(r, 0).data().toString().toStdString());
    return d.Text();
}

std::string QtRows(const QAbstractItemModel& m)
{
    Digest d;
    const int n = m.rowCount();
    for (int r = 0; r < n; ++r)
        d.AddId(m.index(r, 0).data().toString().toStdString());
    if (n > 0) {
        d.first = QtRowText(m, 0);
        d.last = QtRowText(m, n - 1);
    }
    return d.Text();
}

// Where Qt filters: on the proxy that keeps the sorted order (it sorts the rows it keeps again),
// on a proxy that was never sorted, or on such a proxy with the view let go of it while it
// filters (the view takes the filtered rows whole instead of hearing of every removed range).
enum class QtSetUp { Sorted, Unsorted, Detached };

int RunQt(int rows, QtSetUp setUp, Shape shape)
{
    const TableData data(rows, shape);
    QTableView view;
    view.resize(800, 600);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(22);
    view.show();
    QApplication::processEvents();
    const double before = StatusMB("VmRSS:");

    // the model is filled before the view sees it
    Clock fill;
    CpuClock fillCpu;
    std::vector<QString> cells;
    std::vector<double> numbers;
    cells.reserve(size_t(rows) * kCols);
    numbers.reserve(size_t(rows));
    char buf[kCellRoom];
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const int n = data.Text(c, r, buf);
            if (c == kNumCol) {
                double v = 0;
                std::from_chars(buf, buf + n, v);
                numbers.push_back(v);
                cells.emplace_back();
            } else {
                cells.push_back(QString::fromLatin1(buf, n));
            }
        }
    auto* model = new StringTableModel(rows, kCols, std::move(cells), std::move(numbers), &view);
    auto* proxy = new FastProxy(model, &view);
    view.setModel(proxy);
    QApplication::processEvents();
    const Timing fillMs = fill.Stop();
    const double fillCpuMs = fillCpu.Ms();
    Emit("fill", fillMs, QtRows(*proxy) + CellsText(QtCellsHash(*proxy)));
    std::printf("cpu fill %.3f\n", fillCpuMs);
    std::printf("mem %.0f\n", StatusMB("VmRSS:") - before);

    auto top = [&] { return "top=" + proxy->index(view.rowAt(0), 0).data().toString().toStdString(); };
    // what the grid repaints as one: the cells and the headers (the grid's fixed row and column)
    auto repaint = [&] {
        view.viewport()->repaint();
        view.horizontalHeader()->viewport()->repaint();
        view.verticalHeader()->viewport()->repaint();
    };
    // the grid's row r is the data row r; the view's row r - 1
    view.verticalScrollBar()->setValue(rows / 2 - 1);
    repaint();
    Clock paint;
    for (int i = 0; i < kPaints; ++i)
        repaint();
    Emit("paint", paint.Stop() / kPaints, top());

    Clock scroll;
    for (int i = 0; i < kSteps; ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 1);
        repaint();
    }
    Emit("scroll", scroll.Stop(), top());

    auto sort = [&](const char* name, int col) {
        Clock c;
        proxy->sort(col, Qt::AscendingOrder);
        repaint();
        const Timing ms = c.Stop();
        Emit(name, ms, QtRows(*proxy));
    };
    sort("sort-num", kNumCol);
    sort("sort-text", kTextCol);

    if (setUp != QtSetUp::Sorted) {
        // a proxy that was never sorted takes the view (not timed)
        auto* unsorted = new FastProxy(model, &view);
        view.setModel(unsorted);
        delete proxy;
        proxy = unsorted;
        repaint();
    }
    const bool detach = setUp == QtSetUp::Detached;
    auto change = [&](auto apply) {
        if (detach)
            view.setModel(nullptr);
        apply();
        if (detach)
            view.setModel(proxy);
        repaint();
    };
    auto filter = [&](const char* name, auto apply) {
        return RepeatFilter(
            name, [&] { change(apply); }, [&] { change([&] { proxy->ClearFilter(); }); },
            [&] { return QtRowSet(*proxy); });
    };
    const Timing clear1 =
        filter("filter-contains", [&] { proxy->FilterContains(kContainsCol, QString::fromLatin1(kContains)); });
    const Timing clear2 =
        filter("filter-pattern", [&] { proxy->FilterWildcard(kPatternCol, QString::fromLatin1(kPattern)); });
    Emit("clear-filter", (clear1 + clear2) / 2, QtRowSet(*proxy));

    {
        Watchdog watchdog(kJumpLimitSeconds);
        Clock c;
        const QModelIndex last = proxy->index(proxy->rowCount() - 1, 0);
        view.setCurrentIndex(last);
        repaint();
        const Timing ms = c.Stop();
        const bool shown = view.viewport()->rect().contains(view.visualRect(last));
        Emit("jump-end", ms,
             view.currentIndex().data().toString().toStdString() + (shown ? " shown" : " hidden"));
    }
    std::printf("peak %.0f\n", StatusMB("VmHWM:"));
    return 0;
}

// ---------------------------------------------------------------- Qt, a plain table model

// An array that grows at its end the way one who knows the C library grows a large one: one block
// from malloc, its room doubled by realloc (amortised: a block of its own mapping grows by moving its
// pages, not by copying them), its elements left as they come.
template <typename T>
class GrowingBlock {
public:
    GrowingBlock() = default;
    GrowingBlock(const GrowingBlock&) = delete;
    GrowingBlock& operator=(const GrowingBlock&) = delete;
    GrowingBlock(GrowingBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          room_(std::exchange(other.room_, 0))
    {
    }
    ~GrowingBlock() { std::free(data_); }
    void Reserve(size_t room)
    {
        if (room <= room_)
            return;
        T* const grown = static_cast<T*>(std::realloc(data_, room * sizeof(T)));
        if (!grown)
            throw std::bad_alloc();
        data_ = grown;
        room_ = room;
    }
    // Room for n more at the end, and `slack` past them that may be written over: where they go.
    T* Extend(size_t n, size_t slack = 0)
    {
        if (size_ + n + slack > room_)
            Reserve(std::max(size_ + n + slack, 2 * room_ + 4096 / sizeof(T)));
        T* const at = data_ + size_;
        size_ += n;
        return at;
    }
    void Push(T value) { *Extend(1) = value; }
    size_t Size() const { return size_; }
    const T* Data() const { return data_; }
    const T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    size_t size_ = 0, room_ = 0;
};

// The fastest plain set-up one who knows Qt writes for a large read-only table, with no proxy:
// every column one block of bytes that grows as it fills (GrowingBlock) and the end of each of its
// cells in four bytes, column 1's value read once as a double (no QVariant, no string object a
// cell); the rows shown are a vector of row indexes that a sort or a filter rewrites (stable, like
// the grid's) with a model reset after each step. The texts compare as bytes, which on this table
// is the grid's order; the filters match bytes, as the grid's case-sensitive conditions do.
class PlainTableModel : public QAbstractTableModel {
public:
    PlainTableModel(int rows, int cols, QObject* parent) : QAbstractTableModel(parent), cols_(cols), columns_(size_t(cols))
    {
        for (Column& column : columns_)
            column.ends.Reserve(size_t(rows));
        numbers_.Reserve(size_t(rows));
    }
    // Filling: the cells of a row, column by column, the rows in their order.
    void AppendCell(int col, const char* text, int length)
    {
        Column& column = columns_[size_t(col)];
        // (a short text copied as sixteen bytes, a move or two in line rather than a call: `text`
        // lies in room of kCellRoom bytes, and the block keeps sixteen past its end)
        char* const to = column.bytes.Extend(size_t(length), 16);
        if (length <= 16)
            std::memcpy(to, text, 16);
        else
            std::memcpy(to, text, size_t(length));
        column.ends.Push(uint32_t(column.bytes.Size()));
        if (col == kNumCol) {
            // a number, or NaN for an empty cell or a text (its bytes are the row's)
            double v = std::numeric_limits<double>::quiet_NaN();
            const auto read = std::from_chars(text, text + length, v);
            if (length == 0 || read.ec != std::errc() || read.ptr != text + length)
                v = std::numeric_limits<double>::quiet_NaN();
            numbers_.Push(v);
        }
    }
    void FinishFill()
    {
        shown_.resize(columns_[0].ends.Size());
        std::iota(shown_.begin(), shown_.end(), 0);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(shown_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : cols_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        const int row = shown_[size_t(index.row())];
        if (index.column() == kNumCol && Rank(row) == 2)
            return QString::number(numbers_[size_t(row)], 'f', 2);
        const std::string_view text = Text(row, index.column());
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    // Every cell's bytes in the rows' first order (the fill's check, not timed).
    uint64_t CellsHash() const
    {
        Digest d;
        for (size_t r = 0; r < columns_[0].ends.Size(); ++r)
            for (int c = 0; c < cols_; ++c)
                d.AddCell(Text(int(r), c));
        return d.hash;
    }

    void Sort(int col)
    {
        beginResetModel();
        // as the grid's automatic format: empty cells, then numbers, then texts; ties broken by
        // the next columns (texts, compared as bytes)
        auto nextColumns = [&](int a, int b) {
            for (int c = col + 1; c < cols_; ++c) {
                const int r = Text(a, c).compare(Text(b, c));
                if (r != 0)
                    return r < 0;
            }
            return false;
        };
        if (col == kNumCol)
            std::stable_sort(shown_.begin(), shown_.end(), [&](int a, int b) {
                const int ra = Rank(a), rb = Rank(b);
                const double va = numbers_[size_t(a)], vb = numbers_[size_t(b)];
                if (ra != rb)
                    return ra < rb;
                if (ra == 2 && va != vb)
                    return va < vb;
                if (ra == 5) {
                    const int r = Text(a, kNumCol).compare(Text(b, kNumCol));
                    if (r != 0)
                        return r < 0;
                }
                return nextColumns(a, b);
            });
        else
            std::stable_sort(shown_.begin(), shown_.end(), [&](int a, int b) {
                const int r = Text(a, col).compare(Text(b, col));
                return r != 0 ? r < 0 : nextColumns(a, b);
            });
        endResetModel();
    }
    // "*part*": each row's cell searched for the part.
    void FilterContains(int col, std::string_view part)
    {
        Keep([&](int row) { return Text(row, col).find(part) != std::string_view::npos; });
    }
    // A wildcard pattern ("*" any run of bytes, "?" one byte) matched on each cell's bytes.
    void FilterPattern(int col, std::string_view pattern)
    {
        Keep([&](int row) { return WildcardMatch(pattern, Text(row, col)); });
    }
    void ClearFilter()
    {
        if (unfiltered_.empty())
            return;
        beginResetModel();
        shown_.swap(unfiltered_);
        unfiltered_.clear();
        unfiltered_.shrink_to_fit();
        endResetModel();
    }

private:
    struct Column {
        GrowingBlock<char> bytes;
        GrowingBlock<uint32_t> ends; // the end of each cell's bytes in the block
    };
    // Column 1's class: 0 empty, 2 a number, 5 a text.
    int Rank(int row) const
    {
        if (!std::isnan(numbers_[size_t(row)]))
            return 2;
        return Text(row, kNumCol).empty() ? 0 : 5;
    }
    std::string_view Text(int row, int col) const
    {
        const Column& column = columns_[size_t(col)];
        const uint32_t from = row > 0 ? column.ends[size_t(row) - 1] : 0;
        return std::string_view(column.bytes.Data() + from, column.ends[size_t(row)] - from);
    }
    template <class Test>
    void Keep(Test test)
    {
        beginResetModel();
        if (unfiltered_.empty())
            unfiltered_ = shown_;
        const std::vector<int>& all = unfiltered_;
        shown_.clear();
        for (int row : all)
            if (test(row))
                shown_.push_back(row);
        endResetModel();
    }
    static bool WildcardMatch(std::string_view pattern, std::string_view text)
    {
        size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
        while (t < text.size()) {
            if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
                ++p;
                ++t;
            } else if (p < pattern.size() && pattern[p] == '*') {
                star = p++;
                resume = t;
            } else if (star != std::string_view::npos) {
                p = star + 1;
                t = ++resume;
            } else {
                return false;
            }
        }
        while (p < pattern.size() && pattern[p] == '*')
            ++p;
        return p == pattern.size();
    }

    int cols_;
    std::vector<Column> columns_;    // the rows in their first order
    GrowingBlock<double> numbers_;   // column 1's value by row; NaN: an empty cell or a text
    std::vector<int> shown_;         // the rows shown, in their order
    std::vector<int> unfiltered_;    // while a filter is on: the rows shown before it
};

int RunQtPlain(int rows, Shape shape)
{
    const TableData data(rows, shape);
    QTableView view;
    view.resize(800, 600);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(22);
    view.show();
    QApplication::processEvents();
    const double before = StatusMB("VmRSS:");

    // the model is filled before the view sees it
    Clock fill;
    CpuClock fillCpu;
    auto* model = new PlainTableModel(rows, kCols, &view);
    char buf[kCellRoom];
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < kCols; ++c)
            model->AppendCell(c, buf, data.Text(c, r, buf));
    model->FinishFill();
    view.setModel(model);
    QApplication::processEvents();
    const Timing fillMs = fill.Stop();
    const double fillCpuMs = fillCpu.Ms();
    Emit("fill", fillMs, QtRows(*model) + CellsText(model->CellsHash()));
    std::printf("cpu fill %.3f\n", fillCpuMs);
    std::printf("mem %.0f\n", StatusMB("VmRSS:") - before);

    auto top = [&] { return "top=" + model->index(view.rowAt(0), 0).data().toString().toStdString(); };
    auto repaint = [&] {
        view.viewport()->repaint();
        view.horizontalHeader()->viewport()->repaint();
        view.verticalHeader()->viewport()->repaint();
    };
    view.verticalScrollBar()->setValue(rows / 2 - 1);
    repaint();
    Clock paint;
    for (int i = 0; i < kPaints; ++i)
        repaint();
    Emit("paint", paint.Stop() / kPaints, top());

    Clock scroll;
    for (int i = 0; i < kSteps; ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 1);
        repaint();
    }
    Emit("scroll", scroll.Stop(), top());

    auto step = [&](const char* name, auto apply, bool ordered) {
        Clock c;
        apply();
        repaint();
        const Timing ms = c.Stop();
        Emit(name, ms, ordered ? QtRows(*model) : QtRowSet(*model));
    };
    step("sort-num", [&] { model->Sort(kNumCol); }, true);
    step("sort-text", [&] { model->Sort(kTextCol); }, true);

    auto filter = [&](const char* name, auto apply) {
        return RepeatFilter(
            name,
            [&] {
                apply();
                repaint();
            },
            [&] {
                model->ClearFilter();
                repaint();
            },
            [&] { return QtRowSet(*model); });
    };
    const Timing clear1 = filter("filter-contains", [&] { model->FilterContains(kContainsCol, kContains); });
    const Timing clear2 = filter("filter-pattern", [&] { model->FilterPattern(kPatternCol, kPattern); });
    Emit("clear-filter", (clear1 + clear2) / 2, QtRowSet(*model));

    {
        Watchdog watchdog(kJumpLimitSeconds);
        Clock c;
        const QModelIndex last = model->index(model->rowCount() - 1, 0);
        view.setCurrentIndex(last);
        repaint();
        const Timing ms = c.Stop();
        const bool shown = view.viewport()->rect().contains(view.visualRect(last));
        Emit("jump-end", ms,
             view.currentIndex().data().toString().toStdString() + (shown ? " shown" : " hidden"));
    }
    std::printf("peak %.0f\n", StatusMB("VmHWM:"));
    return 0;
}

// ---------------------------------------------------------------- opening a CSV file

// The table as a CSV file: a header line, then the rows (none of the texts needs quotes).
bool WriteCsv(const std::string& path, int rows, Shape shape)
{
    const TableData data(rows, shape);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputs("id,number,text,c3,c4,c5,c6,c7,c8,c9\n", f);
    std::string line;
    char buf[kCellRoom];
    for (int r = 1; r <= rows; ++r) {
        line.clear();
        for (int c = 0; c < kCols; ++c) {
            if (c)
                line += ',';
            line.append(buf, size_t(data.Text(c, r, buf)));
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

// What grid_demo --summary prints for the table: the rows shown and the first and last rows as
// the demo shows them (its column 0 numbers the rows).
std::string ExpectedCsvSummary(int rows, Shape shape)
{
    const TableData data(rows, shape);
    char buf[kCellRoom];
    auto row = [&](int r) {
        std::string s = std::to_string(r);
        for (int c = 0; c < kCols; ++c)
            s += "," + std::string(buf, size_t(data.Text(c, r, buf)));
        return s;
    };
    return "rows " + std::to_string(rows) + "\nfirst " + row(1) + "\nlast " + row(rows) + "\n";
}

// A plain Qt program that opens the CSV file as one who knows it writes it for speed: the file mapped
// with its pages read in at once (MAP_POPULATE) and its cells left where they lie, the start of
// each in four bytes (the first line the header; the table's texts hold no quotes, so a cell ends
// one byte before the next one starts), the delimiters found sixteen bytes at a time; then the
// view shown. It prints what the demo's --summary prints, and with --cells a hash of every cell
// (the check that it read what the grid reads, outside the timed runs).
class CsvTableModel : public QAbstractTableModel {
public:
    ~CsvTableModel() override
    {
        if (text_)
            munmap(const_cast<char*>(text_), size_);
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : cols_ + 1;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (index.column() == 0)
            return index.row() + 1;
        const std::string_view text = Text(index.row(), index.column() - 1);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section == 0 || section > cols_)
            return QAbstractTableModel::headerData(section, orientation, role);
        const std::string_view text = Cell(size_t(section) - 1);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    // The file mapped and its cells found; false where it cannot be read or a row has another
    // number of cells than the header (or the file reaches 4 GB: the starts are of four bytes).
    bool Open(const char* path)
    {
        const int fd = open(path, O_RDONLY);
        if (fd < 0)
            return false;
        struct stat info{};
        if (fstat(fd, &info) != 0 || info.st_size <= 0 || uint64_t(info.st_size) >= UINT32_MAX) {
            close(fd);
            return false;
        }
        size_ = size_t(info.st_size);
        void* const mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        close(fd);
        if (mapped == MAP_FAILED)
            return false;
        text_ = static_cast<const char*>(mapped);
        // the start of each cell, and after the last the place one past its end's delimiter
        starts_.Push(0);
        size_t cells = 0, firstRowEnd = 0;
        const auto endCell = [&](size_t at, bool line) {
            starts_.Push(uint32_t(at + 1));
            ++cells;
            if (line && firstRowEnd == 0)
                firstRowEnd = cells;
        };
        size_t at = 0;
#if defined(__SSE2__)
        const __m128i comma = _mm_set1_epi8(','), lineEnd = _mm_set1_epi8('\n');
        for (; at + 16 <= size_; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + at));
            const unsigned lines = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineEnd)));
            unsigned marks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma))) | lines;
            while (marks) {
                const unsigned bit = unsigned(__builtin_ctz(marks));
                endCell(at + bit, (lines >> bit) & 1);
                marks &= marks - 1;
            }
        }
#endif
        for (; at < size_; ++at)
            if (text_[at] == ',' || text_[at] == '\n')
                endCell(at, text_[at] == '\n');
        if (text_[size_ - 1] != '\n')
            endCell(size_, true);
        cols_ = int(firstRowEnd);
        if (cols_ == 0 || cells % size_t(cols_) != 0)
            return false;
        rows_ = int(cells / size_t(cols_)) - 1;
        // (every row as wide as the header: each line's end is its last cell's)
        for (size_t row = 1; row * size_t(cols_) < cells; ++row)
            if (text_[starts_[row * size_t(cols_)] - 1] != '\n')
                return false;
        return true;
    }
    std::string RowText(int row) const
    {
        std::string s = std::to_string(row + 1);
        for (int c = 0; c < cols_; ++c)
            s += "," + std::string(Text(row, c));
        return s;
    }
    uint64_t CellsHash() const
    {
        Digest d;
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < cols_; ++c)
                d.AddCell(Text(r, c));
        return d.hash;
    }

private:
    // Cell k of the file (the header's first): from its start to the byte before the next one's.
    std::string_view Cell(size_t k) const
    {
        const uint32_t from = starts_[k];
        return std::string_view(text_ + from, starts_[k + 1] - 1 - from);
    }
    std::string_view Text(int row, int col) const { return Cell((size_t(row) + 1) * size_t(cols_) + size_t(col)); }
    const char* text_ = nullptr;
    size_t size_ = 0;
    GrowingBlock<uint32_t> starts_;
    int cols_ = 0, rows_ = 0;
};

int RunQtOpen(const char* path, bool cells)
{
    auto* model = new CsvTableModel;
    if (!model->Open(path))
        return 1;
    QTableView view;
    view.resize(800, 504);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(22);
    view.setModel(model);
    view.show();
    QApplication::processEvents();
    view.viewport()->repaint();
    const int rows = model->rowCount();
    std::printf("rows %d\n", rows);
    if (rows > 0)
        std::printf("first %s\nlast %s\n", model->RowText(0).c_str(), model->RowText(rows - 1).c_str());
    if (cells)
        std::printf("cells %016llx\n", static_cast<unsigned long long>(model->CellsHash()));
    std::fflush(stdout);
    _exit(0); // (the model's memory is not given back one block at a time)
}

// The grid opening the file as grid_demo does (its importer, the first line the header row, the
// cells from column 1 on): a hash of every cell it holds, printed as the plain program's --cells.
int RunGridOpenCells(const char* path)
{
    TForm form(nullptr);
    auto* grid = new TPlusStringGrid(&form);
    grid->SetParent(&form);
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->SetFixedRows(0);
    grid->SetFixedCols(1);
    grid->SaveFixedCells = false;
    grid->LoadCsvFile(path);
    Digest d;
    for (int r = 1; r < grid->RowCount(); ++r)
        for (int c = 1; c < grid->ColCount(); ++c)
            d.AddCell(grid->Cells(c, r));
    std::printf("cells %016llx\n", static_cast<unsigned long long>(d.hash));
    std::fflush(stdout);
    _exit(0);
}

// The hash of every cell of the table (CsvTableModel::CellsHash).
uint64_t ExpectedCellsHash(int rows, Shape shape)
{
    const TableData data(rows, shape);
    char buf[kCellRoom];
    Digest d;
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < kCols; ++c)
            d.AddCell(std::string_view(buf, size_t(data.Text(c, r, buf))));
    return d.hash;
}

struct ChildRun {
    bool ok = false;
    double peakMB = 0;
    double cpuMs = 0, wallMs = 0;
    std::string out;
};

// Runs a program to its end: its standard output, its processor time (user and system) and the
// time it took.
ChildRun RunChild(const std::vector<std::string>& args)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    Clock wall;
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    for (;;) {
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0)
            break;
        run.out.append(buf, size_t(got));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = wall.Stop().ms;
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// ---------------------------------------------------------------- the runs and the table

struct Side {
    std::map<std::string, std::vector<double>> times, cpu; // by operation
    std::map<std::string, std::string> digests;
    std::vector<double> mem, peak, fillCpu;
    bool consistent = true; // every run gave the same digests
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool RunSide(const std::string& self, const char* side, int rows, Shape shape, Side& out)
{
    const std::string command = self + " " + side + " " + std::to_string(rows) + " " + kShapeNames[int(shape)];
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        if (s.rfind("op ", 0) == 0) {
            const size_t a = s.find(' ', 3);
            const size_t b = s.find(' ', a + 1);
            const std::string op = s.substr(3, a - 3);
            const std::string ms = s.substr(a + 1, b - a - 1);
            const std::string digest = b == std::string::npos ? "" : s.substr(b + 1);
            if (ms != "timeout")
                out.times[op].push_back(std::atof(ms.c_str()));
            auto it = out.digests.find(op);
            if (it == out.digests.end())
                out.digests[op] = ms == "timeout" ? "timeout" : digest;
            else if (it->second != digest)
                out.consistent = false;
        } else if (s.rfind("opcpu ", 0) == 0) {
            const size_t a = s.find(' ', 6);
            if (a != std::string::npos)
                out.cpu[s.substr(6, a - 6)].push_back(std::atof(s.c_str() + a + 1));
        } else if (s.rfind("cpu fill ", 0) == 0) {
            out.fillCpu.push_back(std::atof(s.c_str() + 9));
        } else if (s.rfind("mem ", 0) == 0) {
            out.mem.push_back(std::atof(s.c_str() + 4));
        } else if (s.rfind("peak ", 0) == 0) {
            out.peak.push_back(std::atof(s.c_str() + 5));
        }
    }
    return pclose(pipe) == 0;
}

const char* const kQtSetUps[] = {"qt-sorted", "qt-unsorted", "qt-detached", "qt-plain"};

// "median (min-max)" of a side's times of an operation.
std::string Spread(const std::vector<double>& v, bool fine)
{
    if (v.empty())
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, fine ? "%.2f (%.2f-%.2f)" : "%.0f (%.0f-%.0f)", Median(v),
                  *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    return text;
}

// Opening the CSV file in grid_demo against the plain Qt program, each run in turn (which of the
// two goes first alternating): processor time, time and peak memory of each, and whether both
// showed the rows expected. Before the runs, each side's reading of every cell is checked against
// the table (the grid's importer in this process's child, the plain program with --cells).
struct OpenRuns {
    std::vector<double> cpu, wall, peak, qtCpu, qtWall, qtPeak;
    bool same = true, qtSame = true;
    bool cellsChecked = false, cellsSame = true;
};

bool CheckOpenCells(const std::string& self, const std::string& csv, uint64_t expected, OpenRuns& out)
{
    char line[32];
    std::snprintf(line, sizeof line, "cells %016llx\n", static_cast<unsigned long long>(expected));
    const ChildRun grid = RunChild({self, "grid-open", csv});
    const ChildRun plain = RunChild({self, "qt-open", csv, "--cells"});
    out.cellsChecked = true;
    out.cellsSame = grid.out == line && plain.out.size() >= std::strlen(line) &&
                    plain.out.compare(plain.out.size() - std::strlen(line), std::string::npos, line) == 0;
    if (!out.cellsSame)
        std::printf("cells read: expected %sgrid %splain %s", line, grid.out.c_str(), plain.out.c_str());
    return grid.ok && plain.ok;
}

bool RunOpen(const std::string& self, const std::string& csv, const std::string& expected, OpenRuns& out)
{
    const bool plainFirst = out.cpu.size() % 2 == 1;
    ChildRun open, plain;
    if (plainFirst)
        plain = RunChild({self, "qt-open", csv});
    open = RunChild({GRID_DEMO_PROGRAM, csv, "--summary"});
    if (!plainFirst)
        plain = RunChild({self, "qt-open", csv});
    out.same &= open.out == expected;
    out.qtSame &= plain.out == expected;
    out.cpu.push_back(open.cpuMs);
    out.wall.push_back(open.wallMs);
    out.peak.push_back(open.peakMB);
    out.qtCpu.push_back(plain.cpuMs);
    out.qtWall.push_back(plain.wallMs);
    out.qtPeak.push_back(plain.peakMB);
    return open.ok && plain.ok;
}

void PrintOpen(const OpenRuns& runs, double csvMB, int rows, double fillCpu)
{
    std::printf("\nopen CSV (%.1f MB, %d rows x %d columns) until the window shows: grid_demo against a plain Qt\n"
                "program (the file mapped, its cells read in place), median (min-max) of the runs\n",
                csvMB, rows, kCols);
    std::printf("%-16s %26s %26s %6s\n", "", "grid_demo", "plain Qt", "ratio");
    std::printf("%-16s %26s %26s %6.2f\n", "processor ms", Spread(runs.cpu, false).c_str(),
                Spread(runs.qtCpu, false).c_str(), Median(runs.qtCpu) > 0 ? Median(runs.cpu) / Median(runs.qtCpu) : 0);
    std::printf("%-16s %26s %26s %6.2f\n", "time ms", Spread(runs.wall, false).c_str(),
                Spread(runs.qtWall, false).c_str(), Median(runs.qtWall) > 0 ? Median(runs.wall) / Median(runs.qtWall) : 0);
    std::printf("%-16s %26s %26s %6.2f\n", "peak MB", Spread(runs.peak, false).c_str(),
                Spread(runs.qtPeak, false).c_str(), Median(runs.qtPeak) > 0 ? Median(runs.peak) / Median(runs.qtPeak) : 0);
    if (fillCpu > 0)
        std::printf("%-16s %26.0f %26s %6.2f\n", "grid fill cpu ms", fillCpu, "", Median(runs.cpu) / fillCpu);
    if (runs.cellsChecked)
        std::printf("every cell read: %s\n", runs.cellsSame ? "both sides read the table's cells" : "the sides differ");
    if (!runs.same)
        std::printf("the demo showed other rows\n");
    if (!runs.qtSame)
        std::printf("the plain Qt program showed other rows\n");
}

// Every side runs on the offscreen platform, on a screen of 1280 x 1024 (unless QT_QPA_PLATFORM names
// another), and the sides it starts inherit it. The offscreen platform's own screen, 800 x 600, holds
// no 800 x 600 window with a frame: the grid's form was made narrower to fit it and showed scroll
// bars of its own over part of the grid, which then painted through an image of its own rather than
// into the window, while the Qt view painted its whole 800 x 600.
void UseBenchScreen()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(quelmtest::PlainPath(QUELM_JOURNEY_SCREEN)));
}

int RunBoth(const std::string& self, int rows, int repetitions, Shape shape)
{
    UseBenchScreen();
    // the CSV file the demo opens, written once
    char folder[] = "/tmp/stringgrid_bench_XXXXXX";
    const char* tmp = mkdtemp(folder);
    const std::string csv = tmp ? std::string(tmp) + "/table.csv" : std::string();
    bool ok = tmp && WriteCsv(csv, rows, shape);
    const std::string expected = ExpectedCsvSummary(rows, shape);
    OpenRuns open;
    auto removeCsv = [&] {
        struct stat info{};
        const double mb = !csv.empty() && stat(csv.c_str(), &info) == 0 ? double(info.st_size) / 1e6 : 0;
        if (!csv.empty()) {
            std::remove(csv.c_str());
            rmdir(tmp);
        }
        return mb;
    };
    ok = ok && CheckOpenCells(self, csv, ExpectedCellsHash(rows, shape), open);
    if (shape == Shape::Open) {
        for (int i = 0; i < repetitions && ok; ++i)
            ok &= RunOpen(self, csv, expected, open);
        const double csvMB = removeCsv();
        std::printf("shape open: the table of %d rows opened from its CSV file, %d runs of each side\n", rows,
                    repetitions);
        PrintOpen(open, csvMB, rows, 0);
        if (!ok)
            std::printf("a run failed\n");
        return ok && open.same && open.qtSame && open.cellsSame ? 0 : 1;
    }
    // the proxy set-ups only on the present table; the plain model on every shape
    std::vector<const char*> setUps(std::begin(kQtSetUps), std::end(kQtSetUps));
    if (shape != Shape::Table)
        setUps = {"qt-plain"};

    // the sides take turns, one run of each per repetition
    Side grid;
    std::map<std::string, Side> qt;
    for (int i = 0; i < repetitions && ok; ++i) {
        ok &= RunSide(self, "grid", rows, shape, grid);
        for (const char* setUp : setUps)
            ok &= RunSide(self, setUp, rows, shape, qt[setUp]);
        ok &= RunOpen(self, csv, expected, open);
    }
    const double csvMB = removeCsv();

    std::printf("shape %s: ", kShapeNames[int(shape)]);
    std::printf("%d rows x %d columns, median of %d runs of each side, times in ms; \"Qt best\" is the fastest\n"
                "Qt set-up that shows the same rows as the grid after the operation, \"plain\" the grid's time\n"
                "over the plain model's\n",
                rows, kCols, repetitions);
    std::printf("%-16s %9s %9s %11s %11s %9s %9s %6s %6s\n", "operation", "grid", "qt-sorted", "qt-unsorted",
                "qt-detached", "qt-plain", "Qt best", "ratio", "plain");
    const char* const ops[] = {"fill", "sort-num", "sort-text", "filter-contains", "filter-pattern",
                               "clear-filter", "jump-end", "paint", "scroll"};
    bool allSame = true;
    const Side& plain = qt["qt-plain"];
    for (const char* op : ops) {
        const bool paint = std::strcmp(op, "paint") == 0;
        const auto cell = [&](const Side& side) {
            char text[32];
            const auto found = side.digests.find(op);
            if (found == side.digests.end() || side.times.count(op) == 0)
                std::snprintf(text, sizeof text, "-");
            else if (found->second == "timeout")
                std::snprintf(text, sizeof text, "timeout");
            else
                std::snprintf(text, sizeof text, paint ? "%.2f%s" : "%.0f%s", Median(side.times.at(op)),
                              found->second == grid.digests[op] ? "" : "*");
            return std::string(text);
        };
        double best = -1;
        for (const char* setUp : setUps) {
            const Side& side = qt[setUp];
            const auto found = side.digests.find(op);
            if (found == side.digests.end() || found->second != grid.digests[op] || found->second == "timeout" ||
                side.times.count(op) == 0)
                continue;
            const double t = Median(side.times.at(op));
            if (best < 0 || t < best)
                best = t;
        }
        const bool gridMeasured = grid.digests[op] != "timeout" && grid.times.count(op) > 0;
        std::printf("%-16s %9s %9s %11s %11s %9s ", op, cell(grid).c_str(), cell(qt["qt-sorted"]).c_str(),
                    cell(qt["qt-unsorted"]).c_str(), cell(qt["qt-detached"]).c_str(), cell(plain).c_str());
        // the plain model must show the grid's rows after every operation
        const auto plainDigest = plain.digests.find(op);
        const bool plainSame = gridMeasured && plainDigest != plain.digests.end() &&
                               plainDigest->second == grid.digests[op] && plain.times.count(op) > 0;
        if (best < 0 || !gridMeasured || !plainSame) {
            allSame = false;
            std::printf("%9s %6s %6s  %s: grid %s\n", "-", "-", "-",
                        best < 0 ? "no Qt set-up shows the grid's rows" : "the plain model shows other rows",
                        grid.digests[op].c_str());
            continue;
        }
        const double g = Median(grid.times[op]);
        const double p = Median(plain.times.at(op));
        std::printf(paint ? "%9.2f %6.2f %6.2f\n" : "%9.0f %6.2f %6.2f\n", best, best > 0 ? g / best : 0,
                    p > 0 ? g / p : 0);
    }
    double qtMem = -1, qtPeak = -1;
    for (const char* setUp : setUps) {
        const Side& side = qt[setUp];
        if (!side.mem.empty() && (qtMem < 0 || Median(side.mem) < qtMem))
            qtMem = Median(side.mem);
        if (!side.peak.empty() && (qtPeak < 0 || Median(side.peak) < qtPeak))
            qtPeak = Median(side.peak);
    }
    const auto memoryLine = [&](const char* name, const std::vector<double> Side::*field, double best) {
        const double g = Median(grid.*field), p = Median(plain.*field);
        std::printf("%-16s %9.0f %9.0f %11.0f %11.0f %9.0f %9.0f %6.2f %6.2f\n", name, g, Median(qt["qt-sorted"].*field),
                    Median(qt["qt-unsorted"].*field), Median(qt["qt-detached"].*field), p, best, best > 0 ? g / best : 0,
                    p > 0 ? g / p : 0);
    };
    memoryLine("memory MB", &Side::mem, qtMem);
    memoryLine("peak MB", &Side::peak, qtPeak);
    std::printf("(* marks a Qt time whose rows differ from the grid's; memory is set against the smallest Qt figure)\n");

    // the spread of the grid's and the plain model's runs
    std::printf("\n%-16s %24s %24s\n", "median (min-max)", "grid", "qt-plain");
    for (const char* op : ops) {
        const bool paint = std::strcmp(op, "paint") == 0;
        const auto times = [&](const Side& side) {
            const auto found = side.times.find(op);
            return found == side.times.end() ? std::vector<double>() : found->second;
        };
        std::printf("%-16s %24s %24s\n", op, Spread(times(grid), paint).c_str(), Spread(times(plain), paint).c_str());
    }
    std::printf("%-16s %24s %24s\n", "peak MB", Spread(grid.peak, false).c_str(), Spread(plain.peak, false).c_str());

    // the processor time the process took in each operation: on a busy machine the better figure
    std::printf("\n%-16s %24s %24s %6s\n", "processor ms", "grid", "qt-plain", "plain");
    for (const char* op : ops) {
        const bool paint = std::strcmp(op, "paint") == 0;
        const auto times = [&](const Side& side) {
            const auto found = side.cpu.find(op);
            return found == side.cpu.end() ? std::vector<double>() : found->second;
        };
        const double g = Median(times(grid)), p = Median(times(plain));
        std::printf("%-16s %24s %24s %6.2f\n", op, Spread(times(grid), paint).c_str(),
                    Spread(times(plain), paint).c_str(), p > 0 ? g / p : 0);
    }

    // opening the same table as a CSV file in the demo, against the plain Qt program and the grid's
    // own fill
    PrintOpen(open, csvMB, rows, Median(grid.fillCpu));
    allSame &= open.same && open.qtSame && open.cellsSame;

    bool consistent = grid.consistent;
    for (const char* setUp : setUps)
        consistent &= qt[setUp].consistent;
    if (!consistent) {
        std::printf("the runs of one side did not agree with each other\n");
        allSame = false;
    }
    if (!ok)
        std::printf("a run failed\n");
    return ok && allSame ? 0 : 1;
}

// A count from the command line: digits only, within 1..limit; false for anything else.
bool ParseCount(const char* text, long long limit, int& value)
{
    long long v = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, v);
    if (result.ec != std::errc() || result.ptr != end || v < 1 || v > limit)
        return false;
    value = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "qt-open" && argc > 2) {
        UseBenchScreen();
        QApplication app(argc, argv);
        return RunQtOpen(argv[2], argc > 3 && std::strcmp(argv[3], "--cells") == 0);
    }
    if (mode == "grid-open" && argc > 2) {
        UseBenchScreen();
        TQApplication app(argc, argv);
        return RunGridOpenCells(argv[2]);
    }
    const bool qtSide = mode == "qt-sorted" || mode == "qt-unsorted" || mode == "qt-detached" || mode == "qt-plain";
    const bool side = mode == "grid" || qtSide;
    int rows = 1000000, repetitions = 3;
    Shape shape = Shape::Table;
    const char* rowsArg = side ? (argc > 2 ? argv[2] : nullptr) : (argc > 1 ? argv[1] : nullptr);
    const char* repsArg = side ? nullptr : (argc > 2 ? argv[2] : nullptr);
    const char* shapeArg = side ? (argc > 3 ? argv[3] : nullptr) : (argc > 3 ? argv[3] : nullptr);
    if ((rowsArg && !ParseCount(rowsArg, 50000000, rows)) || (repsArg && !ParseCount(repsArg, 1000, repetitions)) ||
        (shapeArg && !ParseShape(shapeArg, shape)) || (side && shape == Shape::Open)) {
        std::fprintf(stderr,
                     "usage: grid_stringgrid_bench [rows 1..50000000] [repetitions 1..1000] "
                     "[table|half-empty|long-text|mixed|open]\n"
                     "       grid_stringgrid_bench grid|qt-sorted|qt-unsorted|qt-detached|qt-plain [rows] [shape]\n"
                     "       grid_stringgrid_bench qt-open file.csv [--cells]\n"
                     "       grid_stringgrid_bench grid-open file.csv\n");
        return 2;
    }
    if (!side)
        return RunBoth(argv[0], rows, repetitions, shape);
    UseBenchScreen();
    TQApplication app(argc, argv);
    if (mode == "grid")
        return RunGrid(rows, shape);
    if (mode == "qt-plain")
        return RunQtPlain(rows, shape);
    return RunQt(rows,
                 mode == "qt-sorted"     ? QtSetUp::Sorted
                 : mode == "qt-unsorted" ? QtSetUp::Unsorted
                                         : QtSetUp::Detached,
                 shape);
}
