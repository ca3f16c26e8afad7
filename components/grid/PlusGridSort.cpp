// Sorting of the string grid: the sort settings, the comparison styles and the row sorts.
//
// A sort computes the new order of its rows first and moves them once: the cells of every
// stored column (hidden ones included), the row heights, the row order list and the row flags
// move together, so no row can part from its objects and no row outside the range is touched.
// The order is a stable merge sort over a comparison that is a total order for every style:
// each cell gets a key (a class rank, a number, a text) and keys compare class first. The
// merge sort never indexes outside its range even when an application's comparison event is
// not consistent.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/GridSortKeys.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/TextRoutines.h"

#include "common/runtime/outside_numbers.h"

#include "platform/framework/GridsStore.h"
#include "platform/rtl/WideText.h"
#include "platform/framework/TextOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <cstring>
#include <functional>
#include <string_view>
#include <memory>
#include <utility>
#include <numeric>
#include <span>
#include <unordered_map>

// ---------------------------------------------------------------- TSortSettings

TSortSettings::TSortSettings(TPlusStringGrid* grid)
    : Grid(grid), upGlyph_(std::make_unique<TBitmap>()), downGlyph_(std::make_unique<TBitmap>()),
      indexUpGlyph_(std::make_unique<TBitmap>()), indexDownGlyph_(std::make_unique<TBitmap>())
{
}

TSortSettings::~TSortSettings() = default;

void TSortSettings::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TSortSettings*>(source);
    if (!other || other == this)
        return;
    Show = other->Show;
    IndexShow = other->IndexShow;
    Full = other->Full;
    SingleColumn = other->SingleColumn;
    IgnoreBlanks = other->IgnoreBlanks;
    BlankPos = other->BlankPos;
    AutoFormat = other->AutoFormat;
    Direction = other->Direction;
    upGlyph_->Assign(other->upGlyph_.get());
    downGlyph_->Assign(other->downGlyph_.get());
    indexUpGlyph_->Assign(other->indexUpGlyph_.get());
    indexDownGlyph_->Assign(other->indexDownGlyph_.get());
    NormalCellsOnly = other->NormalCellsOnly;
    FixedCols = other->FixedCols;
    Column = other->Column;
    Row = other->Row;
    AutoColumnMerge = other->AutoColumnMerge;
    IndexColor = other->IndexColor;
    InitSortDirection = other->InitSortDirection;
    UndoSort = other->UndoSort;
    AutoSortForGrouping = other->AutoSortForGrouping;
    headerColor_ = other->headerColor_;
    headerColorTo_ = other->headerColorTo_;
    headerMirrorColor_ = other->headerMirrorColor_;
    headerMirrorColorTo_ = other->headerMirrorColorTo_;
    IndexSortKey = other->IndexSortKey;
}

void TSortSettings::SetRow(int value)
{
    if (Grid && value >= Grid->FixedRows())
        throw Exception("Sort row should be smaller than number of fixed rows");
    Row = value;
}

void TSortSettings::SetShow(bool value)
{
    Show = value;
    if (Grid)
        Grid->Invalidate();
}

void TSortSettings::SetUpGlyph(TBitmap* value) { upGlyph_->Assign(value); }
void TSortSettings::SetDownGlyph(TBitmap* value) { downGlyph_->Assign(value); }
void TSortSettings::SetIndexUpGlyph(TBitmap* value) { indexUpGlyph_->Assign(value); }
void TSortSettings::SetIndexDownGlyph(TBitmap* value) { indexDownGlyph_->Assign(value); }

void TSortSettings::SetHeader(TColor& field, TColor value)
{
    if (field == value)
        return;
    field = value;
    if (Grid && Grid->FixedRows() > 0)
        Grid->RepaintRow(Grid->FixedRows() - 1);
}

// ---------------------------------------------------------------- keys

namespace {

constexpr uint32_t kDescendingBit = 0x80000000u;

// The decimal conversion of the numeric styles: leading blanks, a sign, digits, one full stop
// and an exponent; nothing may follow. A number beyond the range of a double takes its signed
// infinity, so that it sorts past every other; one below the smallest double reads as the nearest.
bool ConvertDecimal(const String& text, double& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    double v = 0;
    if (read_whole_decimal(std::string_view(text).substr(i), v) == NumberRead::NotANumber)
        return false;
    value = v;
    return true;
}

void DeleteFirst(String& text, const String& part)
{
    if (part.empty())
        return;
    const size_t p = text.find(part);
    if (p != String::npos)
        text.erase(p, part.size());
}

// The numeric value of a text by the numeric and financial rules; false when it is no number.
bool NumericValue(String text, const String& prefix, const String& suffix, bool financial, double& value)
{
    DeleteFirst(text, suffix);
    DeleteFirst(text, prefix);
    const TFormatSettings& fs = FormatSettings();
    if (financial)
        text.erase(std::remove(text.begin(), text.end(), fs.ThousandSeparator), text.end());
    if (fs.DecimalSeparator != '.') {
        const size_t p = text.find(fs.DecimalSeparator);
        if (p != String::npos)
            text[p] = '.';
    }
    return ConvertDecimal(text, value);
}

// 1-based position of ch in text, 0 when absent.
size_t PosOf(char ch, const String& text)
{
    const size_t p = text.find(ch);
    return p == String::npos ? 0 : p + 1;
}

bool DigitsAround(const String& text, size_t p)
{
    return p >= 2 && p < text.size() && IsDigitChar(text[p - 2]) && IsDigitChar(text[p]);
}

// Windows-like collation over the system code page: letters compare case-blind first, then
// a lower-case letter sorts before its upper-case form.
String SwapCase(const String& text)
{
    String out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
            c = static_cast<char>(u - 0x20);
        else if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
            c = static_cast<char>(u + 0x20);
    }
    return out;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

template <typename T>
int Compare3(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Ranks of the classes a key can fall in; lower ranks sort first (ascending).
enum : uint8_t { rkEmpty = 0, rkCheck = 1, rkNumber = 2, rkDate = 3, rkTime = 4, rkText = 5 };

// A key as it is built.
struct TSortKey {
    uint8_t rank = rkText;
    bool empty = false; // the text the style compares is empty (blank placement)
    double value = 0;
    String text;   // compared byte-wise (or by the event for ssCustom)
    String second; // tie-breaker of the locale styles
    WideString wide;
    bool cellText = false; // the text compared is the cell's own stored bytes (`text` left empty)
};

// Texts kept one after another in one block of bytes: each as it was added, by its 1-based
// number (0 and numbers past the last read as an empty text). The room asked for ahead is taken
// when the first text comes: a column whose texts are all compared where the store keeps them
// takes none.
class TSortTexts {
public:
    void Reserve(size_t count) { plannedCount_ = std::max(plannedCount_, count); }
    // The number of the text added.
    uint32_t Add(std::string_view text)
    {
        TakePlannedRoom();
        bytes_.append(text);
        PushEnd();
        return uint32_t(ends_.size());
    }
    // The number of a text of `length` bytes whose bytes are written later, through Room.
    uint32_t AddRoom(size_t length)
    {
        TakePlannedRoom();
        bytes_.resize(bytes_.size() + length);
        PushEnd();
        return uint32_t(ends_.size());
    }
    char* Room(uint32_t number) { return bytes_.data() + (number > 1 ? End(number - 2) : 0); }
    void ReserveBytes(size_t bytes) { plannedBytes_ = std::max(plannedBytes_, bytes); }
    std::string_view operator[](uint32_t number) const
    {
        if (number == 0 || number > ends_.size())
            return std::string_view();
        const size_t from = number > 1 ? End(number - 2) : 0;
        return std::string_view(bytes_).substr(from, End(number - 1) - from);
    }
    bool Empty() const { return ends_.empty(); }
    // No text any more; the room stays for the texts added next.
    void Clear()
    {
        bytes_.clear();
        ends_.clear();
        wraps_.clear();
        plannedCount_ = plannedBytes_ = 0;
    }

private:
    void TakePlannedRoom()
    {
        if (plannedCount_ == 0 && plannedBytes_ == 0)
            return;
        ends_.reserve(std::exchange(plannedCount_, 0));
        bytes_.reserve(std::exchange(plannedBytes_, 0));
    }
    // (where each text ends is kept in 32 bits, half the room of a whole size for a column's
    // keys, with the texts at which the ends passed each 4 GiB noted apart: mostly none)
    void PushEnd()
    {
        const size_t end = bytes_.size();
        while ((end >> 32) > wraps_.size())
            wraps_.push_back(ends_.size());
        ends_.push_back(uint32_t(end));
    }
    size_t End(size_t k) const
    {
        const size_t high = wraps_.empty() ? 0
                                           : size_t(std::upper_bound(wraps_.begin(), wraps_.end(), k) - wraps_.begin());
        return (high << 32) | ends_[k];
    }
    std::string bytes_;
    std::vector<uint32_t> ends_;
    std::vector<size_t> wraps_; // by each 4 GiB passed: the first text ending past it
    size_t plannedCount_ = 0, plannedBytes_ = 0;
};

// A key as it is kept: the class, the number and, for a key that compares texts, the index of
// its texts in the column's text tables (texts of numbers and empty cells are not kept).
struct TStoredSortKey {
    double value = 0;
    uint32_t texts = 0; // 1-based; 0: none
    uint8_t rank = rkText;
    bool empty = false;
    bool built = false;
    bool inStore = false; // the text is the stored one of row texts - 1 (from the sort's first row)
};

// The keys and the comparison of one column for one sort (or one public comparison).
class TGridRowSorter {
public:
    // Rows of `order` [begin, end) that tie in the columns ordered so far.
    struct TTieRun {
        size_t begin, end;
    };

    TGridRowSorter(TPlusStringGrid& grid, int first, int count) : grid_(grid), first_(first), count_(count)
    {
        const TFormatSettings& fs = FormatSettings();
        // (thousand separators between the digits of the whole part dropped, as the full
        // reading drops them: "1,5" is 15 where "," groups thousands, one and a half where it
        // is the decimal separator)
        decimal_ = fs.DecimalSeparator;
        thousands_ = fs.ThousandSeparator;
        const std::string_view signs("-0123456789");
        plainDecimals_ = fastPaths_ && decimal_ != '\0' && signs.find(decimal_) == std::string_view::npos &&
                         signs.find(fs.ThousandSeparator) == std::string_view::npos &&
                         fs.ThousandSeparator != decimal_;
    }

    // -1, 0 or 1 for two rows of the column; direction byte as CompareCellsForSort.
    int CompareCells(int col, int row1, BYTE direction, int row2)
    {
        Column& c = ColumnFor(col);
        if (c.style == ssRaw) {
            int res = 0;
            if (grid_.OnRawCompare)
                grid_.OnRawCompare(&grid_, col, row1, row2, res);
            return Sign(res);
        }
        const TStoredSortKey a = KeyOf(c, col, row1);
        const TStoredSortKey b = KeyOf(c, col, row2);
        return CompareStored(c, a, b, direction);
    }

    // The stable order of rows first..first+count-1 by the column (ascending when target is 1,
    // descending when -1) and, with Full, by the columns after it on ties, written into `order`
    // (count entries: the indexes of the rows from first in their new order).
    void OrderByColumn(int col, int target, std::span<int> order)
    {
        const int colCount = grid_.ColCount();
        next_.assign(size_t(std::max(colCount, 0)), -1);
        targets_.assign(next_.size(), int8_t(target));
        if (grid_.SortSettings()->Full)
            for (int c = std::max(col, 0); c + 1 < colCount; ++c)
                next_[size_t(c)] = c + 1;
        OrderFromColumn(col, target, order);
    }

    // The stable order of the rows by the sort index list, as CompareByIndex compares them: by
    // its first column and, with Full, rows equal there by the next entry's column, each column
    // in its own direction; the same order as the row comparison found with every column's keys
    // made once. False, with `order` untouched, for a list that names a column twice or one
    // outside the grid (then the rows take the row comparison).
    bool OrderByIndexList(std::span<int> order)
    {
        const TSortIndexList& list = *grid_.SortIndexList();
        const int colCount = grid_.ColCount();
        if (list.Count() == 0 || colCount <= 0)
            return false;
        next_.assign(size_t(colCount), -1);
        targets_.assign(next_.size(), int8_t(1));
        std::vector<bool> listed(size_t(colCount), false);
        const int entries = grid_.SortSettings()->Full ? list.Count() : 1;
        int first = -1, previous = -1;
        for (int p = 0; p < entries; ++p) {
            const uint32_t entry = static_cast<uint32_t>(list.GetItem(p));
            const int col = static_cast<int>(entry & ~kDescendingBit);
            if (col < 0 || col >= colCount || listed[size_t(col)])
                return false;
            listed[size_t(col)] = true;
            targets_[size_t(col)] = (entry & kDescendingBit) != 0 ? -1 : 1;
            if (previous >= 0)
                next_[size_t(previous)] = col;
            else
                first = col;
            previous = col;
        }
        OrderFromColumn(first, targets_[size_t(first)], order);
        return true;
    }

    // The column whose cells decide between rows equal in col (-1: none, the rows keep their
    // order), and the direction of a column of the sort (1 ascending, -1 descending).
    int Next(int col) const { return col >= 0 && size_t(col) < next_.size() ? next_[size_t(col)] : -1; }
    int TargetOf(int col) const { return col >= 0 && size_t(col) < targets_.size() ? targets_[size_t(col)] : 1; }

    // Two rows by the columns of the sort from col on, each in its own direction: below 0 where
    // row1 goes first.
    int CompareFrom(int col, int row1, int row2)
    {
        for (; col >= 0; col = Next(col)) {
            const int target = TargetOf(col);
            const int r = grid_.ExcludedColumns()->HasValue(col) ? 0 : CompareCells(col, row1, target < 0 ? 1 : 0, row2);
            if (r != 0)
                return target * r;
        }
        return 0;
    }

    // A run of rows equal in col (indexes from first_, rising) put in the order of the columns
    // after it.
    void OrderTiesAfter(std::span<int> run, int col)
    {
        const int next = Next(col);
        if (next >= 0)
            OrderTieRun(run, next, TargetOf(next));
    }

    // OrderByColumn once the columns of the sort are known.
    void OrderFromColumn(int col, int target, std::span<int> order)
    {
        const TSortSettings& s = *grid_.SortSettings();
        const bool full = Next(col) >= 0;
        auto put = [&](const std::vector<int>& found) { std::copy(found.begin(), found.end(), order.begin()); };
        auto byRows = [&](int a, int b) { return CompareFrom(col, a, b); };
        if (col >= grid_.ColCount() || grid_.ExcludedColumns()->HasValue(col))
            return put(Order(byRows));
        Column& c = ColumnFor(col);
        if (c.style == ssRaw || c.style == ssCustom || c.style == ssUnicode)
            return put(Order(byRows));
        // numbers of the automatic style are read from the store and the number format alone
        // (where the shown text is the stored one)
        const bool fromStore = fastPaths_ && c.style == ssAutomatic && (!s.SortOnVirtualCells || c.shownIsStored);
        // every key is needed, built in row order. The numbers come first, as long as every
        // cell is one: then the rows are ordered by them alone, without keys kept for comparing
        int numbers = 0;
        // the plain numbers and words read first in the order the store keeps them (the rows of
        // a sorted grid lie far apart in it); the rest take the full way below. The numbers
        // found are the values of their rows: the others are written over their places (NaN)
        // in row order, past every place still read
        TGridsVector<double> values;
        // the empty cells without a record, by row (none where no cell is one)
        TGridsVector<uint8_t> blanks;
        if (fromStore && OrderFromStore(c, col, target, order, values, blanks))
            return;
        const TBlankPlace blank(!blanks.empty(), s.IgnoreBlanks ? s.BlankPos == blLast : target < 0);
        const bool early = !values.empty();
        // the numbers read from the store went into the keys (the column holds words too)
        const bool keyed = !c.keys.empty();
        auto earlyValue = [&](int i) { return early ? values[size_t(i)] : c.keys[size_t(i)].value; };
        auto plainType = [&](int row) {
            const TCellType type = grid_.GetCellType(col, row);
            return type != ctCheckBox && type != ctDataCheckBox && type != ctVirtCheckBox && type != ctRowCheckBox;
        };
        auto earlyNumber = [&](int i) {
            const int row = first_ + i;
            const bool read = early ? !std::isnan(values[size_t(i)]) : keyed && IsReadNumber(c.keys[size_t(i)]);
            if (!read || (s.SortOnVirtualCells && grid_.Objects(col, row)))
                return false;
            return plainType(row);
        };
        auto earlyBlank = [&](int i) { return blank.any && blanks[size_t(i)] && plainType(first_ + i); };
        for (; numbers < count_; ++numbers) {
            if (earlyNumber(numbers) || earlyBlank(numbers))
                continue;
            grid_.FetchCellsAhead(col, first_ + numbers);
            const bool built = !c.keys.empty() && c.keys[size_t(numbers)].built;
            const TStoredSortKey k = built ? c.keys[size_t(numbers)] : Store(c, col, first_ + numbers);
            if (k.rank != rkNumber || k.empty) {
                // the first other key and the numbers before it stay for the comparisons
                c.keys.resize(static_cast<size_t>(count_));
                for (int i = 0; i < numbers; ++i) {
                    TStoredSortKey& key = c.keys[size_t(i)];
                    if (blank.any && blanks[size_t(i)])
                        key = BlankKey();
                    else if (!keyed)
                        key = NumberKey(values[size_t(i)]);
                    else if (!key.built)
                        key = NumberKey(key.value); // (a read number that passed; the others are built)
                }
                c.keys[size_t(numbers)] = k;
                for (int i = numbers + 1; i < count_; ++i)
                    if (!c.keys[size_t(i)].built) {
                        if (earlyNumber(i))
                            c.keys[size_t(i)] = NumberKey(earlyValue(i));
                        else if (earlyBlank(i))
                            c.keys[size_t(i)] = BlankKey();
                    }
                break;
            }
            if (keyed) {
                c.keys[size_t(numbers)] = k; // (a word follows: the loop ends before the last row)
                continue;
            }
            if (values.empty())
                values = LargeVector(size_t(count_), 0.0);
            values[size_t(numbers)] = k.value;
        }
        if (numbers == count_) {
            // numbers (and blanks) alone: ordered by their bits, without a comparison; with Full,
            // each run of equal numbers is then ordered by the columns after this one (their keys
            // are left in the new order)
            if (values.empty())
                values = LargeVector(size_t(count_), 0.0); // (blanks alone)
            OrderOfNumbers(values, target, order, blanks, blank);
            if (full)
                OrderTiesByNextColumns(order, reinterpret_cast<const TSortKeyBits*>(values.data()), col);
            return;
        }
        values = TGridsVector<double>();
        blanks = TGridsVector<uint8_t>();
        // a column of texts keeps a text for nearly every row: room for them made at once
        if (numbers < count_ && c.keys[size_t(numbers)].rank == rkText) {
            c.texts.Reserve(size_t(count_));
            c.texts.ReserveBytes(size_t(count_) * kTextRoomPerKey);
        }
        OrderByClasses(c, col, target, order);
    }

    // No cell of the column in the sort's rows is a check box, nor (where the sort reads the
    // shown texts) has a record: cells whose texts read as numbers are numbers.
    bool PlainCells(int col)
    {
        const bool records = grid_.SortSettings()->SortOnVirtualCells;
        const int objectRows = grid_.StoreObjectRows(col);
        for (int row = first_; row < first_ + count_; ++row) {
            if (records && row < objectRows && grid_.Objects(col, row))
                return false;
            const TCellType type = grid_.GetCellType(col, row);
            if (type == ctCheckBox || type == ctDataCheckBox || type == ctVirtCheckBox || type == ctRowCheckBox)
                return false;
        }
        return true;
    }

    // The stable order of a column whose every row holds a plain word (wordKeys: the first four
    // bytes of each, by row): by those bytes, then each run that agrees on them by the texts
    // where the store keeps them; with `full`, equal texts by the columns after col. No copy of
    // the texts is made.
    void OrderOfWords(int col, TGridsVector<uint32_t>& wordKeys, const TGridsVector<uint8_t>& blanks,
                      TBlankPlace blank, int target, bool full, std::span<int> order)
    {
        const size_t n = wordKeys.size();
        std::iota(order.begin(), order.end(), 0);
        // (a word begins with a letter: no word's key is the lowest or the highest)
        for (size_t i = 0; i < n; ++i)
            if (blank.any && blanks[i])
                wordKeys[i] = blank.KeyOf<uint32_t>();
            else if (target < 0)
                wordKeys[i] = ~wordKeys[i];
        SortKeysWithItems(wordKeys.data(), order.data(), n);
        auto textOf = [&](int i) { return grid_.CellView(col, first_ + i); };
        auto sortRun = [&](std::vector<int>& run, size_t) {
            if (full && OrderRunOfEqualTexts(run, textOf, col))
                return;
            MergeSort(run, [&](int a, int b) {
                int r = target * Sign(textOf(a).compare(textOf(b)));
                if (r == 0 && full)
                    r = CompareFrom(Next(col), first_ + a, first_ + b);
                return r;
            });
        };
        TGridsVector<uint64_t> keys;
        for (size_t k = 0; k < n;) {
            size_t j = k + 1;
            while (j < n && wordKeys[j] == wordKeys[k])
                ++j;
            if (j - k > 1 && blank.any && blanks[size_t(order[k])]) {
                // the blanks, equal in this column
                if (full)
                    OrderTiesAfter(order.subspan(k, j - k), col);
            } else if (j - k > 1) {
                OrderTextsFrom(order, k, j, sizeof(uint32_t), keys, textOf, target, sortRun);
            }
            k = j;
        }
    }

    // A run of rows that compare equal before column col (indexes from first_, rising) put in
    // the stable order of the columns from col on: a run of numbers and blanks in col by their
    // bits, a long run whose every row holds a plain word in col by the words' bytes (rows of
    // equal words by the columns after), any other of more than a few rows by the classes of its
    // keys in col, a short one by the row comparison.
    void OrderTieRun(std::span<int> run, int col, int target)
    {
        if (col < 0 || col >= grid_.ColCount())
            return; // nothing left to compare: every pair ties, the order stays
        auto byRows = [&](int a, int b) { return CompareFrom(col, first_ + a, first_ + b); };
        // (each column of the ties goes one call deeper: past a few hundred, the rows are
        // compared instead, which takes no deeper call whatever the number of columns)
        struct Deeper {
            int& depth;
            explicit Deeper(int& d) : depth(++d) {}
            ~Deeper() { --depth; }
        } deeper(tieDepth_);
        if (SameStoredTexts(run, col))
            return OrderTiesAfter(run, col); // (every pair ties in col: the order stays there)
        const bool keyed = run.size() >= kNumberTieRun && tieDepth_ <= kDeepestTies;
        if (keyed && OrderTieRunByNumbers(run, col, target))
            return;
        TGridsVector<uint64_t> keys;
        if (!keyed || run.size() < kLongTieRun || !WordKeysIn(col, run, target, keys)) {
            if (keyed && OrderTieRunByClasses(run, col, target))
                return;
            if (run.size() <= kShortTieRun && OrderShortTieRun(run, col))
                return;
            std::vector<int> sorted(run.begin(), run.end());
            MergeSort(sorted, byRows);
            std::copy(sorted.begin(), sorted.end(), run.begin());
            return;
        }
        auto textOf = [&](int i) { return grid_.CellView(col, first_ + i); };
        OrderTextsFrom(run, 0, run.size(), 0, keys, textOf, target, [&](std::vector<int>& part, size_t) {
            if (OrderRunOfEqualTexts(part, textOf, col))
                return;
            MergeSort(part, [&](int a, int b) {
                const int r = target * Sign(textOf(a).compare(textOf(b)));
                return r != 0 ? r : CompareFrom(Next(col), first_ + a, first_ + b);
            });
        }, true);
    }

    // A short run (at most kShortTieRun rows) put in the order of the row comparison from col, as
    // MergeSort puts it (by insertion), with each row's key of col taken once instead of at each
    // comparison; the columns after col are compared only for rows equal in it. False where col's
    // cells are compared by an event or not at all.
    bool OrderShortTieRun(std::span<int> run, int col)
    {
        if (grid_.ExcludedColumns()->HasValue(col))
            return false;
        Column& c = ColumnFor(col);
        if (c.style == ssRaw)
            return false;
        const int target = TargetOf(col), next = Next(col);
        const BYTE direction = target < 0 ? 1 : 0;
        const size_t n = run.size();
        std::array<TStoredSortKey, kShortTieRun> keys;
        std::array<int, kShortTieRun> rows;
        for (size_t i = 0; i < n; ++i) {
            rows[i] = run[i];
            keys[i] = KeyOf(c, col, first_ + run[i]);
        }
        auto before = [&](size_t a, size_t b) {
            int r = target * CompareStored(c, keys[a], keys[b], direction);
            if (r == 0 && next >= 0)
                r = CompareFrom(next, first_ + rows[a], first_ + rows[b]);
            return r < 0;
        };
        std::array<size_t, kShortTieRun> at;
        for (size_t i = 0; i < n; ++i) {
            size_t j = i;
            while (j > 0 && before(i, at[j - 1])) {
                at[j] = at[j - 1];
                --j;
            }
            at[j] = i;
        }
        for (size_t i = 0; i < n; ++i)
            run[i] = rows[at[i]];
        return true;
    }

    // Whether a run as OrderTieRun takes it may be ordered by col's keys without a comparison of
    // rows: the fast paths on, col not excluded, its style one the keys order, and the run's
    // indexes rising (ties keep the order of their rows).
    bool KeyedTieRunColumn(std::span<int> run, int col)
    {
        if (!fastPaths_ || grid_.ExcludedColumns()->HasValue(col) ||
            std::adjacent_find(run.begin(), run.end(), std::greater_equal<int>()) != run.end())
            return false;
        const Column& c = ColumnFor(col);
        return c.style != ssRaw && c.style != ssCustom && c.style != ssUnicode;
    }

    // A run as OrderTieRun takes it put in the order of col as the row comparison puts it, each
    // row's key made once: the rows by the classes of their keys, texts by their bytes eight at a
    // time, numbers, dates and times by their bits, then rows equal in col by the columns after
    // it; no pair of texts is compared again for each pair of rows. False, with the run untouched,
    // in a column whose style compares by an event or by wide texts, one whose keys hold a number
    // that is no number (no order of bits), or a run whose indexes do not rise (the classes keep
    // the order of their rows).
    bool OrderTieRunByClasses(std::span<int> run, int col, int target)
    {
        if (!KeyedTieRunColumn(run, col))
            return false;
        Column& c = ColumnFor(col);
        for (const int i : run) {
            const TStoredSortKey k = KeyOf(c, col, first_ + i);
            if (k.rank != rkText && k.rank != rkEmpty && std::isnan(k.value))
                return false;
        }
        const std::vector<int> rows(run.begin(), run.end());
        OrderByClasses(c, col, target, run, rows);
        return true;
    }

    // A run as OrderTieRun takes it whose every row holds in col a number or an empty cell (as
    // their keys tell) put in the same order by the numbers' bits, without a comparison; then
    // each run of equal keys by the columns after col. False, with the run untouched, for any
    // other run (or one whose indexes do not rise: ties keep their order where the bits sort
    // them by index).
    bool OrderTieRunByNumbers(std::span<int> run, int col, int target)
    {
        if (!KeyedTieRunColumn(run, col))
            return false;
        Column& c = ColumnFor(col);
        const size_t n = run.size();
        TGridsVector<double> values = LargeVector(n, 0.0);
        TGridsVector<uint8_t> blanks;
        for (size_t k = 0; k < n; ++k) {
            const TStoredSortKey key = KeyOf(c, col, first_ + run[k]);
            if (key.rank == rkNumber && !key.empty && !std::isnan(key.value)) {
                values[k] = key.value;
            } else if (key.rank == rkEmpty && key.empty) {
                if (blanks.empty())
                    blanks = LargeVector(n, uint8_t(0));
                blanks[k] = 1;
            } else {
                return false;
            }
        }
        // where an empty cell goes beside a number, as the row comparison puts it
        const BYTE direction = target < 0 ? 1 : 0;
        const bool blanksLast = target * CompareStored(c, BlankKey(), NumberKey(0), direction) > 0;
        OrderNumbersWithItems(values, target, run, blanks, TBlankPlace(!blanks.empty(), blanksLast));
        if (Next(col) < 0)
            return true;
        OrderTiesByNextColumns(run, reinterpret_cast<const TSortKeyBits*>(values.data()), col);
        return true;
    }

    // A run as OrderTieRun takes it whose texts in col (as textOf gives them, compared as bytes)
    // are all the same put in the order of the columns after col; false, with the run untouched,
    // for a short run or one whose texts differ.
    template <typename TextOfIndex>
    bool OrderRunOfEqualTexts(std::vector<int>& run, TextOfIndex textOf, int col)
    {
        if (!fastPaths_ || run.size() < kNumberTieRun)
            return false;
        const std::string_view first = textOf(run.front());
        for (const int i : run)
            if (textOf(i) != first)
                return false;
        OrderTiesAfter(run, col);
        return true;
    }

    // For each run of `ties` (rows of `order`, indexes from first_), whether SameStoredTexts holds
    // for it in col. Where the runs hold many rows, read in a walk down the column (a run's rows
    // lie far apart in the store, in the order of the rows they lie near one another): each run's
    // texts compared with the text of its first row met, which stays where the store keeps it.
    std::vector<uint8_t> RunsOfOneText(std::span<const int> order, const std::vector<TTieRun>& ties, int col)
    {
        std::vector<uint8_t> same(ties.size(), 0);
        size_t rows = 0;
        for (const TTieRun& r : ties)
            rows += r.end - r.begin;
        if (rows < size_t(count_) / 16) {
            for (size_t k = 0; k < ties.size(); ++k)
                same[k] = SameStoredTexts(order.subspan(ties[k].begin, ties[k].end - ties[k].begin), col);
            return same;
        }
        if (!OneTextKeys(col))
            return same;
        const int objectRows = grid_.StoreObjectRows(col);
        TGridsVector<int32_t> runOf = LargeVector(size_t(count_), int32_t(-1));
        for (size_t k = 0; k < ties.size(); ++k) {
            same[k] = ties[k].end - ties[k].begin >= 2;
            for (size_t p = ties[k].begin; p < ties[k].end; ++p)
                runOf[size_t(order[p])] = int32_t(k);
        }
        std::vector<std::string_view> firsts(ties.size());
        std::vector<uint8_t> met(ties.size(), 0);
        for (int i = 0; i < count_; ++i) {
            const int32_t k = runOf[size_t(i)];
            if (k < 0 || !same[size_t(k)])
                continue;
            const int row = first_ + i;
            grid_.FetchCellsAhead(col, row);
            if (row < objectRows) {
                same[size_t(k)] = 0;
                continue;
            }
            const std::string_view text = grid_.CellView(col, row);
            if (!met[size_t(k)]) {
                met[size_t(k)] = 1;
                firsts[size_t(k)] = text;
            } else if (text != firsts[size_t(k)]) {
                same[size_t(k)] = 0;
            }
        }
        return same;
    }

    // The keys of col are made from the cells' stored texts alone, in every row without a record
    // (the automatic style, the shown text the stored one, no row check boxes): two such rows whose
    // texts are the same tie there.
    bool OneTextKeys(int col)
    {
        if (!fastPaths_ || col < 0 || col >= grid_.ColCount() ||
            (col == 0 && grid_.st_->mouseActions_->HotmailRowSelect()))
            return false;
        const Column& c = ColumnFor(col);
        return c.style == ssAutomatic && (!grid_.SortSettings()->SortOnVirtualCells || c.shownIsStored);
    }

    // Every row of the run (indexes from first_) holds in col the same stored text, in a cell whose
    // key is made from that text alone (the automatic style, no record, no check box, the shown
    // text the stored one): then every pair of the run ties in col, whatever its key. False for
    // any other run, and where the fast paths are off.
    bool SameStoredTexts(std::span<const int> run, int col)
    {
        if (run.size() < 2 || !OneTextKeys(col))
            return false;
        // (a row below this one has no record: no graphic, no check box)
        const int objectRows = grid_.StoreObjectRows(col);
        if (first_ + run[0] < objectRows)
            return false;
        const std::string_view text = grid_.CellView(col, first_ + run[0]);
        for (size_t k = 1; k < run.size(); ++k) {
            const int row = first_ + run[k];
            if (row < objectRows || grid_.CellView(col, row) != text)
                return false;
        }
        return true;
    }

    // Every row of the run (indexes from first_) holds in col a text the automatic style compares
    // as its stored bytes: a plain word, in a cell without a record, the case counting. Where so,
    // `keys` holds the run's first keys of OrderTextsFrom (by place in the run; no word is empty):
    // one pass over texts that lie far apart in the store.
    bool WordKeysIn(int col, std::span<const int> run, int target, TGridsVector<uint64_t>& keys)
    {
        const TSortSettings& s = *grid_.SortSettings();
        if (col >= grid_.ColCount() || grid_.ExcludedColumns()->HasValue(col) || s.IgnoreCase ||
            (col == 0 && grid_.st_->mouseActions_->HotmailRowSelect()))
            return false;
        const Column& c = ColumnFor(col);
        if (c.style != ssAutomatic || (s.SortOnVirtualCells && !c.shownIsStored))
            return false;
        const bool records = grid_.StoreObjectRows(col) > 0;
        const TFormatSettings& fs = FormatSettings();
        keys = LargeVector(run.size(), uint64_t(0));
        for (size_t k = 0; k < run.size(); ++k) {
            if (k + kReadAhead < run.size())
                __builtin_prefetch(grid_.CellView(col, first_ + run[k + kReadAhead]).data());
            const int row = first_ + run[k];
            const std::string_view text = grid_.CellView(col, row);
            if ((records && grid_.Objects(col, row)) || !PlainAsciiWord(text, fs))
                return false;
            const uint64_t key = TextPrefixKey(text);
            keys[k] = target < 0 ? ~key : key;
        }
        return true;
    }

    // Each run of equal keys in `order` (indexes of rows from first_; `keys` in that order) put
    // in the stable order of the columns after col.
    template <typename Key>
    void OrderTiesByNextColumns(std::span<int> order, const Key* keys, int col)
    {
        const size_t n = order.size();
        std::vector<TTieRun> ties;
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && keys[j] == keys[i])
                ++j;
            if (j - i > 1)
                ties.push_back(TTieRun{i, j});
            i = j;
        }
        OrderTiesOfRuns(order, ties, col);
    }

    // Runs of rows tied in col (`ties`: where they lie in `order`, their indexes from first_
    // rising) put in the stable order of the columns after it, a column at a time over all the
    // runs: the keys of the rows still tied built in the order of the rows (a walk down the
    // column, not a leap through the store for each row as its run is ordered), each run ordered
    // by that column alone, then the rows tied there too go on to the next column. A long run
    // (kLongTieRun rows or more) goes through the columns on its own, ordered by their keys as a
    // whole; so do all the runs left at a column whose keys do not order the rows by themselves
    // (an event's comparison, wide texts, a number that is none). `ties` is used up.
    void OrderTiesOfRuns(std::span<int> order, std::vector<TTieRun>& ties, int col)
    {
        ++tieWalks_;
        struct Leave {
            int& walks;
            ~Leave() { --walks; }
        } leave{tieWalks_};
        std::vector<TTieRun> still;
        auto ofRun = [&](const TTieRun& r) { return order.subspan(r.begin, r.end - r.begin); };
        for (int next = Next(col); next >= 0 && !ties.empty(); col = next, next = Next(next)) {
            size_t kept = 0;
            for (const TTieRun& r : ties)
                if (r.end - r.begin >= kLongTieRun)
                    OrderTiesAfter(ofRun(r), col);
                else
                    ties[kept++] = r;
            ties.resize(kept);
            if (ties.empty() || grid_.ExcludedColumns()->HasValue(next))
                continue; // (an excluded column: every pair ties there)
            // a run whose rows hold one text in `next` ties there whole: it goes on to the columns
            // after as it is, with no key of the column built for it
            still.clear();
            kept = 0;
            const std::vector<uint8_t> same = RunsOfOneText(order, ties, next);
            for (size_t k = 0; k < ties.size(); ++k)
                if (same[k])
                    still.push_back(ties[k]);
                else
                    ties[kept++] = ties[k];
            ties.resize(kept);
            if (!ties.empty() && !BuildKeysOfTies(order, ties, next)) {
                for (const TTieRun& r : ties)
                    OrderTiesAfter(ofRun(r), col);
                for (const TTieRun& r : still)
                    OrderTiesAfter(ofRun(r), next);
                return;
            }
            const int target = TargetOf(next);
            const BYTE direction = target < 0 ? 1 : 0;
            // (the column alone: the rows tied in it are found after)
            const int after = std::exchange(next_[size_t(next)], -1);
            for (const TTieRun& r : ties) {
                const std::span<int> run = ofRun(r);
                OrderTieRun(run, next, target);
                for (size_t i = 0; i < run.size();) {
                    size_t j = i + 1;
                    while (j < run.size() && CompareCells(next, first_ + run[i], direction, first_ + run[j]) == 0)
                        ++j;
                    if (j - i > 1)
                        still.push_back(TTieRun{r.begin + i, r.begin + j});
                    i = j;
                }
            }
            next_[size_t(next)] = after;
            ties.swap(still);
            // (the rows still tied go on to the columns after this one: its keys, a column's worth,
            // go before the next column's are built; a long run's own walk, within, keeps them for
            // the runs after it)
            if (tieWalks_ == 1)
                ForgetKeys(next);
        }
    }

    // The keys of column col in the rows of the runs, built in the order of the rows; false where
    // the column's keys do not order its rows by themselves (see OrderTiesOfRuns).
    bool BuildKeysOfTies(std::span<const int> order, const std::vector<TTieRun>& ties, int col)
    {
        if (!fastPaths_ || col >= grid_.ColCount())
            return false;
        Column& c = ColumnFor(col);
        if (c.style == ssRaw || c.style == ssCustom || c.style == ssUnicode)
            return false;
        size_t rows = 0;
        for (const TTieRun& r : ties)
            rows += r.end - r.begin;
        bool ordered = true;
        auto build = [&](int i) {
            grid_.FetchCellsAhead(col, first_ + i);
            const TStoredSortKey k = KeyOf(c, col, first_ + i);
            if (k.rank != rkText && k.rank != rkEmpty && std::isnan(k.value))
                ordered = false;
        };
        if (rows < size_t(count_) / 16) {
            // (few rows: their indexes sorted rather than a mark for every row of the column)
            std::vector<int> tied;
            tied.reserve(rows);
            for (const TTieRun& r : ties)
                tied.insert(tied.end(), order.begin() + long(r.begin), order.begin() + long(r.end));
            std::sort(tied.begin(), tied.end());
            for (const int i : tied)
                build(i);
        } else {
            TGridsVector<uint8_t> tied = LargeVector(size_t(count_), uint8_t(0));
            for (const TTieRun& r : ties)
                for (size_t k = r.begin; k < r.end; ++k)
                    tied[size_t(order[k])] = 1;
            for (int i = 0; i < count_; ++i)
                if (tied[size_t(i)])
                    build(i);
        }
        return ordered;
    }

    int CompareByColumn(int col, int row1, int row2)
    {
        const int colCount = grid_.ColCount();
        const TSortSettings& s = *grid_.SortSettings();
        const BYTE direction = s.Direction == sdDescending ? 1 : 0;
        for (int c = col; c < colCount; ++c) {
            const int r = grid_.ExcludedColumns()->HasValue(c) ? 0 : CompareCells(c, row1, direction, row2);
            if (r != 0 || !s.Full)
                return r;
        }
        return 0;
    }

    int CompareByIndex(int position, int row1, int row2)
    {
        const TSortIndexList& list = *grid_.SortIndexList();
        const bool full = grid_.SortSettings()->Full;
        for (int p = position; p < list.Count(); ++p) {
            const uint32_t entry = static_cast<uint32_t>(list.GetItem(p));
            const int col = static_cast<int>(entry & ~kDescendingBit);
            const bool descending = (entry & kDescendingBit) != 0;
            const int r = grid_.ExcludedColumns()->HasValue(col) ? 0 : CompareCells(col, row1, descending ? 1 : 0, row2);
            if (r != 0 || !full)
                return descending ? -r : r;
        }
        return 0;
    }

    // The stable order of rows first..first+count-1 by cmp(row1, row2).
    template <typename Cmp>
    std::vector<int> Order(Cmp cmp)
    {
        std::vector<int> order(static_cast<size_t>(count_));
        std::iota(order.begin(), order.end(), 0);
        MergeSort(order, [&](int a, int b) { return cmp(first_ + a, first_ + b); });
        return order;
    }

    // The stable order of non-blank texts (order: rising indexes whose texts textOf gives),
    // ascending when target is 1, descending when -1: by the bytes from 0 to 7 as numbers, then
    // each run that agrees on them by the next eight, and so on. A short run, and one whose texts
    // all end within the bytes it agrees on, goes to sortRun, which orders it by the whole
    // comparison (it sees the run's indexes in their order so far, and where the run begins in
    // `order`).
    template <typename TextOfIndex, typename SortRun>
    static void OrderTexts(std::span<int> order, TextOfIndex textOf, int target, SortRun sortRun)
    {
        TGridsVector<uint64_t> keys;
        OrderTextsFrom(order, 0, order.size(), 0, keys, textOf, target, sortRun);
    }

    // OrderTexts on order[begin..end), whose texts agree on their first `depth` bytes; `keys`:
    // room for the keys, grown as needed. With keysReady, `keys` holds the range's keys at that
    // depth already (of more than a short run of texts, some longer than the depth).
    template <typename TextOfIndex, typename SortRun>
    static void OrderTextsFrom(std::span<int> order, size_t begin, size_t end, size_t depth,
                               TGridsVector<uint64_t>& keys, TextOfIndex textOf, int target, SortRun sortRun,
                               bool keysReady = false)
    {
        constexpr size_t kShortRun = 64;
        struct Part {
            size_t begin, end, depth;
        };
        std::vector<Part> parts{{begin, end, depth}};
        std::vector<int> run;
        while (!parts.empty()) {
            const Part part = parts.back();
            parts.pop_back();
            const size_t n = part.end - part.begin;
            if (n < 2)
                continue;
            const bool ready = std::exchange(keysReady, false);
            bool longer = ready;
            for (size_t k = part.begin; k < part.end && !longer; ++k)
                longer = textOf(order[k]).size() > part.depth;
            if (!ready && (n <= kShortRun || !longer)) {
                run.assign(order.begin() + long(part.begin), order.begin() + long(part.end));
                sortRun(run, part.begin);
                std::copy(run.begin(), run.end(), order.begin() + long(part.begin));
                continue;
            }
            // ordered in place by the keys and, among equal keys, by index (the indexes of a part
            // rise: it holds equal keys of a part before, in their order)
            int* indexes = order.data() + part.begin;
            if (keys.size() < n)
                keys = LargeVector(std::max(n, keys.size() * 2), uint64_t(0));
            for (size_t k = 0; k < n && !ready; ++k) {
                if (k + kReadAhead < n)
                    __builtin_prefetch(textOf(indexes[k + kReadAhead]).data());
                const std::string_view text = textOf(indexes[k]);
                const uint64_t key = text.size() > part.depth ? TextPrefixKey(text.substr(part.depth)) : uint64_t(0);
                keys[k] = target < 0 ? ~key : key;
            }
            SortKeysWithItems(reinterpret_cast<TSortKeyBits*>(keys.data()), indexes, n);
            for (size_t k = 0; k < n;) {
                size_t j = k + 1;
                while (j < n && keys[j] == keys[k])
                    ++j;
                if (j - k > 1)
                    parts.push_back(Part{part.begin + k, part.begin + j, part.depth + 8});
                k = j;
            }
        }
    }

    // Stable: an element moves before an earlier one only when cmp(later, earlier) < 0. Runs of
    // a few elements are sorted by insertion first, then merged bottom-up; every index either
    // step reads lies inside the run it works on, whatever cmp answers.
    template <typename T, typename Cmp>
    static void MergeSort(std::vector<T>& v, Cmp cmp)
    {
        const size_t n = v.size();
        constexpr size_t kRun = 16;
        for (size_t lo = 0; lo < n; lo += kRun) {
            const size_t hi = std::min(lo + kRun, n);
            for (size_t i = lo + 1; i < hi; ++i) {
                T x = std::move(v[i]);
                size_t j = i;
                while (j > lo && cmp(x, v[j - 1]) < 0) {
                    v[j] = std::move(v[j - 1]);
                    --j;
                }
                v[j] = std::move(x);
            }
        }
        if (n <= kRun)
            return;
        std::vector<T> buffer(n);
        for (size_t width = kRun; width < n; width *= 2) {
            for (size_t lo = 0; lo < n; lo += 2 * width) {
                const size_t mid = std::min(lo + width, n);
                const size_t hi = std::min(lo + 2 * width, n);
                size_t i = lo, j = mid, k = lo;
                // runs already in order are copied whole
                if (mid < hi && !(cmp(v[mid], v[mid - 1]) < 0)) {
                    std::move(v.begin() + long(lo), v.begin() + long(hi), buffer.begin() + long(lo));
                    continue;
                }
                while (i < mid && j < hi)
                    buffer[k++] = cmp(v[j], v[i]) < 0 ? std::move(v[j++]) : std::move(v[i++]);
                while (i < mid)
                    buffer[k++] = std::move(v[i++]);
                while (j < hi)
                    buffer[k++] = std::move(v[j++]);
            }
            v.swap(buffer);
        }
    }

private:
    struct Column {
        int col = -1;
        TSortStyle style = ssAutomatic;
        bool shownIsStored = false; // the shown text of a cell without a record is the stored one
        String prefix, suffix;
        TGridsVector<TStoredSortKey> keys; // by row - first_, built on first use (in large pages)
        // the keys of a column read only for some rows (the ties of the columns before it), by
        // row - first_, while they are few: then they move to `keys` (a key a row would take
        // megabytes for a few thousand ties)
        std::unordered_map<int, TStoredSortKey> fewKeys;
        // the texts of the keys that compare texts, by TStoredSortKey::texts - 1 (seconds only
        // for the style that has them, wides only for the wide style)
        TSortTexts texts, seconds;
        std::vector<WideString> wides;
        TSortKey build;
    };

    // The order of a column whose cells are plain words, dates, or decimals held in four bytes
    // (or empty), read from the store; true where so. Else the values of the plain numbers read
    // (NaN for the other rows; none where no number was read, or where they went into the keys),
    // and the empty cells without a record.
    bool OrderFromStore(Column& c, int col, int target, std::span<int> order, TGridsVector<double>& values,
                        TGridsVector<uint8_t>& blanks)
    {
        const TSortSettings& s = *grid_.SortSettings();
        const bool full = Next(col) >= 0;
        TGridsVector<uint32_t> wordKeys;
        TScaledDecimals scaled;
        TGridsVector<int32_t> dates;
        values = ReadPlainKeys(c, col, wordKeys, scaled, dates, blanks, order);
        const TBlankPlace blank(!blanks.empty(), s.IgnoreBlanks ? s.BlankPos == blLast : target < 0);
        if (!wordKeys.empty()) {
            OrderOfWords(col, wordKeys, blanks, blank, target, full, order);
            return true;
        }
        if (!dates.empty() && PlainCells(col)) {
            // every row a date or empty: ordered by their day numbers
            OrderOfScaled(dates, target, order, blank);
            if (full)
                OrderTiesByNextColumns(order, dates.data(), col);
            return true;
        }
        if (!scaled.values.empty()) {
            // every row a plain decimal held in four bytes or empty: ordered by them alone,
            // unless a cell is a check box or has a record (then as the numbers in OrderByColumn)
            if ((!blank.any || scaled.largest < TScaledDecimals::kLargest) && PlainCells(col)) {
                OrderOfScaled(scaled.values, target, order, blank);
                if (full)
                    OrderTiesByNextColumns(order, scaled.values.data(), col);
                return true;
            }
            values = scaled.Doubles();
        }
        return false;
    }

    // The rows of the column by class, written into `order`: every key built. `rows`: the
    // indexes of the rows to order (rising; as many as `order` holds), every row where empty.
    void OrderByClasses(Column& c, int col, int target, std::span<int> order, std::span<const int> rows = {})
    {
        const TSortSettings& s = *grid_.SortSettings();
        const bool full = Next(col) >= 0;
        const size_t n = rows.empty() ? size_t(count_) : rows.size();
        auto rowAt = [&](size_t k) { return rows.empty() ? int(k) : rows[k]; };
        // the rows by class (the blanks first or last where they have a place of their own),
        // and each class in its own order: texts by their bytes, numbers by their bits, rows
        // equal in this column by the columns after it
        const bool ignoreBlanks = s.IgnoreBlanks;
        const bool blanksLast = s.BlankPos == blLast;
        // (the keys built and counted first: each class laid out in `order` where it goes, its
        // indexes rising, with no room taken beside it)
        size_t sizes[2][rkText + 1] = {}; // [in the blanks' place][rank]
        for (size_t k = 0; k < n; ++k) {
            if (rows.empty())
                grid_.FetchCellsAhead(col, first_ + int(k));
            const TStoredSortKey& key = KeyOf(c, col, first_ + rowAt(k));
            ++sizes[ignoreBlanks && key.empty ? 1 : 0][key.rank];
        }
        std::vector<std::pair<int, int>> classes; // (place, rank) in the order they are put
        auto addPlace = [&](int place) {
            for (int k = 0; k <= rkText; ++k)
                classes.emplace_back(place, target > 0 ? k : rkText - k);
        };
        if (!blanksLast)
            addPlace(1);
        addPlace(0);
        if (blanksLast)
            addPlace(1);
        size_t starts[2][rkText + 1] = {}, next[2][rkText + 1] = {};
        size_t at = 0;
        for (const auto& [place, rank] : classes) {
            starts[place][rank] = next[place][rank] = at;
            at += sizes[place][rank];
        }
        for (size_t k = 0; k < n; ++k) {
            const int i = rowAt(k);
            const TStoredSortKey& key = BuiltKey(c, i);
            const int place = ignoreBlanks && key.empty ? 1 : 0;
            order[next[place][key.rank]++] = i;
        }
        auto textOf = [&](int i) { return KeyText(c, BuiltKey(c, i)); };
        auto byTexts = [&](int a, int b) { return target * CompareStoredTexts(c, BuiltKey(c, a), BuiltKey(c, b)); };
        // the texts alone; with `full`, the runs of equal texts (where they lie in `out`) are kept
        // for the columns after col, which order them all together once the texts are in place
        std::vector<TTieRun> ties;
        auto sortTexts = [&](std::vector<int>& run, size_t at) {
            // (a run of one text, as repeated values give, is in its order already)
            size_t same = 1;
            while (same < run.size() && byTexts(run[0], run[same]) == 0)
                ++same;
            if (same == run.size()) {
                if (full)
                    ties.push_back(TTieRun{at, at + run.size()});
                return;
            }
            MergeSort(run, byTexts);
            if (!full)
                return;
            for (size_t i = 0; i < run.size();) {
                size_t j = i + 1;
                while (j < run.size() && byTexts(run[i], run[j]) == 0)
                    ++j;
                if (j - i > 1)
                    ties.push_back(TTieRun{at + i, at + j});
                i = j;
            }
        };
        for (const auto& [place, rank] : classes) {
            const std::span<int> out(order.data() + starts[place][rank], sizes[place][rank]);
            if (out.size() < 2)
                continue;
            if (rank == rkEmpty) {
                if (full)
                    OrderTiesAfter(out, col); // all equal here
            } else if (rank == rkText) {
                ties.clear();
                OrderTexts(out, textOf, target, sortTexts);
                OrderTiesOfRuns(out, ties, col);
            } else {
                TGridsVector<double> values = LargeVector(out.size(), 0.0);
                for (size_t k = 0; k < out.size(); ++k)
                    values[k] = BuiltKey(c, out[k]).value;
                OrderNumbersWithItems(values, target, out);
                if (full)
                    OrderTiesByNextColumns(out, reinterpret_cast<const TSortKeyBits*>(values.data()), col);
            }
        }
    }

    // The column's cells read in the order the store keeps them: the value of each that reads
    // as a plain number (NaN for the others; none at all when no cell is one), and the key of
    // each plain word, as BuildKey makes them, and the empty cells without a record (`blanks`).
    // Where the case counts a word's key is its text where the store keeps it; else the words'
    // upper-case texts are laid out in the order of the rows (a second pass writes them there),
    // so that ordering them reads them one after another.
    // While every cell read is a plain decimal that fits, the numbers go to `scaled` instead
    // (four bytes a row); the first that does not turns them into values. Once the column is
    // known to need keys (a word among other cells), the numbers read go straight into the keys
    // as read numbers (ReadNumberKey: their cells still to be looked at), and so do the words:
    // no array of values is kept beside the keys. `room`: work room for the reading, its
    // contents lost.
    TGridsVector<double> ReadPlainKeys(Column& c, int col, TGridsVector<uint32_t>& wordKeys, TScaledDecimals& scaled,
                                       TGridsVector<int32_t>& dates, TGridsVector<uint8_t>& blanks,
                                       std::span<int> room)
    {
        TGridsVector<double> early;
        const TSortSettings& s = *grid_.SortSettings();
        const TFormatSettings& fs = FormatSettings();
        const bool checkColumn = col == 0 && grid_.st_->mouseActions_->HotmailRowSelect();
        const bool records = grid_.StoreObjectRows(col) > 0;
        const int last = first_ + count_ - 1;
        size_t words = 0, bytes = 0, blankCount = 0;
        // where the case counts each word is compared where the store keeps it (and the pass takes
        // the words' beginnings too, in case every row holds one); else a word's key holds its
        // length + 1 until its room is taken in row order
        const bool inStore = !s.IgnoreCase;
        bool scaling = true;
        bool dating = dateReader_.Usable(); // every cell read so far a plain date or blank
        bool keyed = false; // the numbers and words go to c.keys
        bool other = false; // a cell that is no word and no blank has been read
        auto wordKey = [&](size_t i, size_t length) {
            TStoredSortKey& k = c.keys[i];
            k = TStoredSortKey();
            k.rank = rkText;
            k.built = true;
            k.inStore = inStore;
            k.texts = uint32_t(inStore ? i + 1 : length + 1);
        };
        size_t numbers = 0; // read so far
        // the numbers and words read so far moved into the keys (a few numbers by way of a list,
        // so that their array is given up before the keys take their room)
        auto toKeys = [&] {
            auto eachNumber = [&](auto visit) {
                for (size_t i = 0; i < scaled.values.size(); ++i)
                    if (scaled.values[i] != TScaledDecimals::kUnread)
                        visit(i, scaled.ValueAt(i));
                for (size_t i = 0; i < early.size(); ++i)
                    if (!std::isnan(early[i]))
                        visit(i, early[i]);
            };
            // (the words so far were taken with their beginnings: their texts stay in the store)
            auto eachWord = [&](auto visit) {
                for (size_t i = 0; i < wordKeys.size(); ++i)
                    if (wordKeys[i] != 0)
                        visit(i);
            };
            if (numbers + words <= size_t(count_) / 16) {
                std::vector<std::pair<size_t, double>> few;
                std::vector<size_t> fewWords;
                few.reserve(numbers);
                fewWords.reserve(words);
                eachNumber([&](size_t i, double v) { few.emplace_back(i, v); });
                eachWord([&](size_t i) { fewWords.push_back(i); });
                scaled.values = TGridsVector<int32_t>();
                early = TGridsVector<double>();
                wordKeys = TGridsVector<uint32_t>();
                c.keys.resize(static_cast<size_t>(count_));
                for (const auto& [i, v] : few)
                    c.keys[i] = ReadNumberKey(v);
                for (size_t i : fewWords)
                    wordKey(i, 0);
            } else {
                c.keys.resize(static_cast<size_t>(count_));
                eachNumber([&](size_t i, double v) { c.keys[i] = ReadNumberKey(v); });
                eachWord([&](size_t i) { wordKey(i, 0); });
            }
            scaled.values = TGridsVector<int32_t>();
            early = TGridsVector<double>();
            wordKeys = TGridsVector<uint32_t>();
            scaling = false;
            keyed = true;
        };
        grid_.ForEachColumnText(col, first_, last, [&](int row, std::string_view view) {
            const size_t i = size_t(row - first_);
            if (view.empty()) {
                if (checkColumn || (records && grid_.Objects(col, row))) {
                    other = true;
                    return;
                }
                if (blanks.empty())
                    blanks = LargeVector(size_t(count_), uint8_t(0));
                blankCount += blanks[i] ? 0 : 1;
                blanks[i] = 1;
                return;
            }
            if (dating) {
                int32_t day;
                if (!checkColumn && dateReader_.Read(view, day)) {
                    if (dates.empty())
                        dates = LargeVector(size_t(count_), TScaledDecimals::kUnread);
                    dates[i] = day;
                    other = true;
                    return;
                }
                // the dates read so far take the full way: no number may join them as held
                // decimals, where their rows would read as blanks
                dating = false;
                if (!dates.empty())
                    scaling = false;
                dates = TGridsVector<int32_t>();
            }
            TPlainDecimal d;
            double v;
            const bool decimal = plainDecimals_ && PlainDecimalParts(view, d, decimal_, thousands_);
            if (scaling) {
                if (decimal) {
                    if (scaled.values.empty())
                        scaled.values = LargeVector(size_t(count_), TScaledDecimals::kUnread);
                    if (scaled.Add(i, d)) {
                        other = true;
                        ++numbers;
                        return;
                    }
                }
                // (the numbers so far stay as they are until a number must join them)
                scaling = false;
            }
            if (decimal && PlainDecimalOf(view, d, v)) {
                other = true;
                ++numbers;
                if (keyed) {
                    c.keys[i] = ReadNumberKey(v);
                    return;
                }
                if (early.empty())
                    early = scaled.values.empty() ? LargeVector(size_t(count_), std::numeric_limits<double>::quiet_NaN())
                                                  : scaled.Doubles();
                early[i] = v;
                return;
            }
            if (checkColumn || view.size() >= UINT32_MAX || (records && grid_.Objects(col, row)) ||
                !PlainAsciiWord(view, fs)) {
                other = true;
                return;
            }
            ++words;
            bytes += view.size();
            if (!keyed && (!inStore || other))
                toKeys();
            if (keyed) {
                wordKey(i, view.size());
                return;
            }
            if (wordKeys.empty())
                wordKeys = LargeVector(size_t(count_), uint32_t(0));
            wordKeys[i] = TextPrefixKey<uint32_t>(view);
        }, room);
        if (!scaling && !scaled.values.empty())
            early = scaled.Doubles();
        if (inStore && words + blankCount == size_t(count_) && words > 0)
            return early; // every row a word or blank: ordered by their texts where they lie
        if (words == 0)
            return early;
        if (!keyed)
            toKeys(); // (the rows that are no word nor blank were cells with records)
        if (inStore)
            return early;
        // the words' rooms in the order of the rows, then their upper-case texts written there
        c.texts.Reserve(words);
        c.texts.ReserveBytes(bytes);
        for (TStoredSortKey& k : c.keys)
            if (k.built && k.rank == rkText)
                k.texts = c.texts.AddRoom(k.texts - 1);
        grid_.ForEachColumnText(col, first_, last, [&](int row, std::string_view view) {
            const TStoredSortKey& k = c.keys[size_t(row - first_)];
            if (!k.built || k.rank != rkText || view.empty())
                return;
            const String upper = UpperCase(String(view));
            std::memcpy(c.texts.Room(k.texts), upper.data(), upper.size());
        }, room);
        return early;
    }

    Column& ColumnFor(int col)
    {
        if (col < 0)
            col = -1;
        const size_t slot = size_t(col + 1);
        if (slot >= columns_.size())
            columns_.resize(slot + 1);
        if (!columns_[slot]) {
            columns_[slot] = std::make_unique<Column>();
            Column& c = *columns_[slot];
            c.keys = std::move(spareKeys_);
            c.texts = std::move(spareTexts_);
            c.col = col;
            const TSortSettings& s = *grid_.SortSettings();
            c.style = s.AutoFormat ? ssAutomatic : (s.IgnoreCase ? ssAlphaNoCase : ssAlphabetic);
            grid_.DoGetFormat(col, c.style, c.prefix, c.suffix);
            c.shownIsStored = col >= 0 && grid_.ShownTextIsStored(col);
        }
        return *columns_[slot];
    }

    // The keys of a column let go (built again where asked for once more): their room, made ready
    // page by page as they were built, goes to the next column whose keys are built.
    void ForgetKeys(int col)
    {
        const size_t slot = size_t(std::max(col, -1) + 1);
        if (slot >= columns_.size() || !columns_[slot])
            return;
        Column& c = *columns_[slot];
        spareKeys_ = std::move(c.keys);
        spareKeys_.clear();
        spareTexts_ = std::move(c.texts);
        spareTexts_.Clear();
        columns_[slot].reset();
    }

    // The key of a row; one outside the range is built again on each call.
    TStoredSortKey KeyOf(Column& c, int col, int row)
    {
        const int i = row - first_;
        if (i >= 0 && i < count_) {
            if (c.keys.empty()) {
                if (c.fewKeys.size() < size_t(count_) / kFewKeysShare) {
                    const auto at = c.fewKeys.find(i);
                    if (at != c.fewKeys.end())
                        return at->second;
                    const TStoredSortKey k = Store(c, col, row);
                    c.fewKeys.emplace(i, k);
                    return k;
                }
                c.keys.resize(static_cast<size_t>(count_));
                for (const auto& [at, k] : c.fewKeys)
                    c.keys[size_t(at)] = k;
                std::unordered_map<int, TStoredSortKey>().swap(c.fewKeys);
                // room for the texts of keys built one by one (the tie-breaks of a column), taken
                // as it is written: no copy of them all each time it fills
                c.texts.Reserve(size_t(count_));
                c.texts.ReserveBytes(size_t(count_) * kTextRoomPerKey);
            }
            TStoredSortKey& k = c.keys[size_t(i)];
            if (!k.built)
                k = Store(c, col, row);
            return k;
        }
        return Store(c, col, row);
    }

    // The key of index i (from first_) that KeyOf has built.
    static const TStoredSortKey& BuiltKey(const Column& c, int i)
    {
        return c.keys.empty() ? c.fewKeys.at(i) : c.keys[size_t(i)];
    }

    // The key Store builds for an empty cell without a record in the automatic style.
    static TStoredSortKey BlankKey()
    {
        TStoredSortKey k;
        k.rank = rkEmpty;
        k.empty = true;
        k.built = true;
        return k;
    }

    // The key Store builds for a cell that reads as the number v.
    static TStoredSortKey NumberKey(double v)
    {
        TStoredSortKey k;
        k.value = v;
        k.rank = rkNumber;
        k.built = true;
        return k;
    }

    // A plain number v read from the store whose cell is still to be looked at (a check box, a
    // record): not built, so that any use of it through KeyOf builds it the full way.
    static TStoredSortKey ReadNumberKey(double v)
    {
        TStoredSortKey k;
        k.value = v;
        k.rank = rkNumber;
        return k;
    }
    static bool IsReadNumber(const TStoredSortKey& k) { return !k.built && k.rank == rkNumber; }

    TStoredSortKey Store(Column& c, int col, int row)
    {
        TSortKey& k = c.build;
        k.rank = rkText;
        k.empty = false;
        k.value = 0;
        k.text.clear();
        k.second.clear();
        k.wide.clear();
        k.cellText = false;
        BuildKey(c, col, row, k);
        TStoredSortKey stored;
        stored.value = k.value;
        stored.rank = k.rank;
        stored.empty = k.empty;
        stored.built = true;
        const int i = row - first_;
        if (k.cellText && (i < 0 || i >= count_))
            k.text.assign(grid_.CellView(col, row));
        if (k.cellText ? i >= 0 && i < count_
                       : fastPaths_ && k.rank == rkText && c.style != ssCustom && c.style != ssUnicode &&
                             c.style != ssAnsiAlphaCase && i >= 0 && i < count_ &&
                             grid_.CellView(col, row) == std::string_view(k.text)) {
            // the text compared is the stored one: compared where the store keeps it, not copied
            stored.inStore = true;
            stored.texts = uint32_t(i + 1);
        } else if (k.rank == rkText || c.style == ssCustom || c.style == ssUnicode) {
            stored.texts = c.texts.Add(k.text);
            if (c.style == ssAnsiAlphaCase)
                c.seconds.Add(k.second);
            if (c.style == ssUnicode)
                c.wides.push_back(std::move(k.wide));
        }
        return stored;
    }

    // The cell's text as it compares: without the search's highlight marks, and a wide text in
    // its code-page form (letters beyond the code page by their base letter).
    String TextOf(int col, int row)
    {
        String text = grid_.SortSettings()->SortOnVirtualCells ? grid_.GetCellText(col, row) : grid_.GetRawCell(col, row);
        if (text.find("<hi>") != String::npos || text.find("<HI>") != String::npos)
            text = RemoveHighlightTags(text, "hi");
        return text;
    }
    // (a wide cell's own text is kept in wide_ for its text key; wideText_ tells it is there)
    String ComparedText(const Column& c, int col, int row)
    {
        String text = TextOf(col, row);
        wideText_ = false;
        if (c.style != ssUnicode && text.size() >= 2 && text[0] == kWideCellMarker[0] && text[1] == kWideCellMarker[1]) {
            wide_ = DecodeWideCellText(text);
            wideText_ = true;
            text = WideToCodePageFolded(wide_);
        }
        return text;
    }
    WideString wide_;
    bool wideText_ = false;
    const WideString* WideOfText() const { return wideText_ ? &wide_ : nullptr; }

    // A text's key. ASCII is its own key; another text's is LetterOrderKey's (its letters with
    // their accents set aside, then its code points): Äpfel sorts with Apfel, Łódź with Lodz,
    // 東京 after every Latin letter (the code page's bytes put Ä and Ø after z, and a wide cell's
    // folding put 東京 as "??" before A). Upper case where the case does not count.
    void TextKey(TSortKey& k, const String& text, bool noCase, const WideString* wide = nullptr)
    {
        k.rank = text.empty() ? rkEmpty : rkText;
        k.empty = text.empty();
        if (!wide && IsAscii(text)) {
            k.text = noCase ? UpperCase(text) : text;
            return;
        }
        const WideString converted = wide ? WideString() : StringToWide(text);
        const WideString& letters = wide ? *wide : converted;
        if (!fastPaths_ || !LatinLetterOrderKey(letters, noCase, k.text))
            k.text = LetterOrderKey(letters, noCase);
    }
    static bool IsAscii(std::string_view text)
    {
        // eight bytes at a time: a byte of 0x80 or more has its top bit set
        const char* p = text.data();
        const char* const end = p + text.size();
        uint64_t high = 0;
        for (; end - p >= 8; p += 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            high |= word;
        }
        for (; p != end; ++p)
            high |= static_cast<unsigned char>(*p);
        return (high & 0x8080808080808080ull) == 0;
    }
    // A plain word compared as the bytes the store keeps: ASCII only, where those bytes are its
    // UTF-8 key too.
    static bool PlainAsciiWord(std::string_view text, const TFormatSettings& fs)
    {
        return PlainWordText(text, fs) && IsAscii(text);
    }

    void DateKey(TSortKey& k, const String& text, double value)
    {
        k.rank = rkDate;
        k.empty = text.empty();
        k.value = value;
    }

    // ssAutomatic: every cell is classed by its own text, so the order is the same whichever
    // row is asked first: empty cells, check boxes, numbers, dates, times, then other texts.
    void AutomaticKey(TSortKey& k, int col, int row, const String& text, bool alphaNumeric, bool noCase)
    {
        if (!alphaNumeric) {
            const TCellType type = grid_.GetCellType(col, row);
            if (type == ctCheckBox || type == ctDataCheckBox || type == ctVirtCheckBox || type == ctRowCheckBox) {
                k.rank = rkCheck;
                k.value = grid_.GetCheckBoxState(col, row) ? 1 : 0;
                return;
            }
        }
        if (text.empty()) {
            TextKey(k, text, noCase, WideOfText());
            return;
        }
        // (a text whose first character no number may begin with is none; the code page's en
        // dash is a minus)
        const TFormatSettings& fs = FormatSettings();
        const char first = text[0];
        const bool mayBeNumber = !fastPaths_ || IsSignedNumberChar(first) || first == fs.DecimalSeparator ||
                                 first == kEnDash || static_cast<unsigned char>(first) <= ' ';
        double v = 0;
        // (read as the filter and the sums read a cell, as a typed number: " 7" and "+3" are
        // numbers, "1,5" a text; a refusal there composes no message)
        if (mayBeNumber && ReadCellNumber(text, v)) {
            k.rank = rkNumber;
            k.value = v;
            return;
        }
        if (!alphaNumeric) {
            const size_t p = PosOf(fs.DateSeparator, text);
            TDateTime dt = 0;
            if (p >= 2 && p <= 3 && p < text.size()) {
                if (DigitsAround(text, p) && TryStrToDateTime(text, dt)) {
                    k.rank = rkDate;
                    k.value = dt;
                    return;
                }
            } else {
                const size_t q = PosOf(fs.TimeSeparator, text);
                if (q >= 2 && q <= 3 && q < text.size() && DigitsAround(text, q) && TryStrToTime(text, dt)) {
                    k.rank = rkTime;
                    k.value = dt;
                    return;
                }
            }
        }
        TextKey(k, text, noCase, WideOfText());
    }

    // The key of a cell of the automatic style read straight from the store's bytes where it is
    // a plain number, date or word or an empty cell; false for any other cell.
    bool StoredBytesKey(const Column& c, int col, int row, TSortKey& k)
    {
        if (c.style != ssAutomatic || !fastPaths_)
            return false;
        const TSortSettings& s = *grid_.SortSettings();
        const std::string_view view = grid_.CellView(col, row);
        auto checkBox = [&] {
            const TCellType type = grid_.GetCellType(col, row);
            return type == ctCheckBox || type == ctDataCheckBox || type == ctVirtCheckBox || type == ctRowCheckBox;
        };
        if (plainDecimals_ && (!s.SortOnVirtualCells || (c.shownIsStored && !grid_.Objects(col, row)))) {
            // a plain number read from the store's bytes (a check box cell is classed as one)
            double v;
            if (PlainDecimalValue(view, v, decimal_, thousands_) && !checkBox()) {
                k.rank = rkNumber;
                k.value = v;
                return true;
            }
        }
        if ((s.SortOnVirtualCells && !c.shownIsStored) || grid_.Objects(col, row) ||
            (col == 0 && grid_.st_->mouseActions_->HotmailRowSelect()))
            return false;
        // a plain date read from the store's bytes: the day the full reading gives it (no
        // number can hold the date separator, so it is read as no number first)
        int32_t day;
        if (dateReader_.Read(view, day)) {
            if (checkBox())
                return false;
            k.rank = rkDate;
            k.value = day;
            return true;
        }
        return StoredTextKey(view, s.IgnoreCase, checkBox, k);
    }

    // StoredBytesKey for a cell that is no number nor date: an empty one, or a text no check box,
    // number, date, time or mark of the search can be. ASCII compares as its stored bytes, where
    // they lie (the key's text is left empty: the cell's own, see TSortKey::cellText); another
    // text of the code page by its letter key.
    template <typename IsCheckBox>
    bool StoredTextKey(std::string_view view, bool noCase, IsCheckBox checkBox, TSortKey& k)
    {
        if (view.empty()) {
            if (checkBox())
                return false;
            k.rank = rkEmpty;
            k.empty = true;
            return true;
        }
        if (PlainAsciiWord(view, FormatSettings())) {
            k.rank = rkText;
            k.empty = false;
            if (noCase)
                k.text = UpperCase(String(view));
            else
                k.cellText = true;
            return true;
        }
        if (view.size() >= 2 && view[0] == kWideCellMarker[0] && view[1] == kWideCellMarker[1])
            return WideWordKey(view.substr(2), noCase, checkBox, k);
        if (!PlainWordText(view, FormatSettings(), true) || checkBox() ||
            !LatinLetterOrderKeyOfBytes(view, noCase, k.text))
            return false;
        k.rank = rkText;
        k.empty = false;
        return true;
    }

    // StoredTextKey for a wide cell (`units`: its code units, high byte first) of Latin letters
    // beyond the code page ("Łukasz"): a letter first, so no number, date or time, and no mark of
    // the search. Its letter key is made from the units as the full way makes it, without the
    // cell's code-page form that way takes to class the text first.
    template <typename IsCheckBox>
    bool WideWordKey(std::string_view units, bool noCase, IsCheckBox checkBox, TSortKey& k)
    {
        const size_t n = units.size() / 2;
        if (n == 0)
            return false;
        wordUnits_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const char16_t u = char16_t(static_cast<unsigned char>(units[2 * i]) << 8 |
                                        static_cast<unsigned char>(units[2 * i + 1]));
            if (u >= 0x180 || u == u'<')
                return false;
            wordUnits_[i] = u;
        }
        const TFormatSettings& fs = FormatSettings();
        const char16_t first = wordUnits_[0];
        const char16_t lower = first | 0x20;
        // (Latin-1's letters begin at U+00C0; × and ÷ are none)
        const bool letter = (lower >= u'a' && lower <= u'z') || (first >= 0xC0 && first != 0xD7 && first != 0xF7);
        if (!letter || (lower == u'e' && (n < 2 || (wordUnits_[1] | 0x20) < u'a' || (wordUnits_[1] | 0x20) > u'z')))
            return false;
        for (size_t i = 0; i < std::min<size_t>(n, 3); ++i)
            if (wordUnits_[i] == static_cast<unsigned char>(fs.DateSeparator) ||
                wordUnits_[i] == static_cast<unsigned char>(fs.TimeSeparator))
                return false;
        if (checkBox() || !LatinLetterOrderKey(wordUnits_, noCase, k.text))
            return false;
        k.rank = rkText;
        k.empty = false;
        return true;
    }
    std::u16string wordUnits_; // WideWordKey's work room

    void BuildKey(Column& c, int col, int row, TSortKey& k)
    {
        if (StoredBytesKey(c, col, row, k))
            return;
        const TSortSettings& s = *grid_.SortSettings();
        String text = ComparedText(c, col, row);
        switch (c.style) {
        case ssAutomatic:
            AutomaticKey(k, col, row, text, false, s.IgnoreCase);
            break;
        case ssAlphaNumeric:
        case ssAlphaNumericNoCase:
            AutomaticKey(k, col, row, text, true, c.style == ssAlphaNumericNoCase);
            break;
        case ssAlphabetic:
        case ssAlphaCase:
            TextKey(k, text, false, WideOfText());
            break;
        case ssAlphaNoCase:
            TextKey(k, text, true, WideOfText());
            break;
        case ssAnsiAlphaCase:
        case ssAnsiAlphaNoCase:
            TextKey(k, AnsiUpperCase(text), false);
            k.empty = text.empty();
            if (c.style == ssAnsiAlphaCase)
                k.second = SwapCase(text);
            break;
        case ssNumeric:
        case ssFinancial:
            NumericStyleKey(c, col, row, text, k);
            break;
        case ssDate:
        case ssDateTime:
        case ssShortDateEU:
        case ssShortDateUS:
        case ssTime:
            DateStyleKey(c.style, text, k);
            break;
        case ssCustom:
            k.text = text;
            k.empty = text.empty();
            break;
        case ssHTML: {
            const String plain = HtmlToPlainText(grid_.GetCellText(col, row));
            TextKey(k, plain, false);
            break;
        }
        case ssImages: {
            k.rank = rkNumber;
            const TCellGraphic* g = grid_.GetCellGraphicOf(col, row);
            k.value = g && g->CellType == ctImageList ? g->CellIndex : -1;
            k.empty = text.empty();
            break;
        }
        case ssCheckBox:
            k.rank = rkCheck;
            k.value = grid_.GetCheckBoxState(col, row) ? 1 : 0;
            k.empty = text.empty();
            break;
        case ssUnicode:
            k.wide = DecodeWideCellText(text);
            k.empty = k.wide.empty();
            break;
        default:
            // a style without a comparison: all cells equal
            k.rank = rkEmpty;
            k.empty = text.empty();
            break;
        }
    }

    // ssNumeric, ssFinancial: the number without the column's prefix and suffix; an empty cell
    // counts as 0, another text comes after the numbers, by its bytes.
    void NumericStyleKey(const Column& c, int col, int row, const String& text, TSortKey& k)
    {
        double v = 0;
        String stripped = text;
        DeleteFirst(stripped, c.suffix);
        DeleteFirst(stripped, c.prefix);
        k.empty = stripped.empty();
        if (NumericValue(text, c.prefix, c.suffix, c.style == ssFinancial, v)) {
            k.rank = rkNumber;
            k.value = v;
        } else if (grid_.GetCellText(col, row).empty()) {
            k.rank = rkNumber;
            k.value = 0;
        } else {
            k.rank = rkText;
            k.text = text;
        }
    }

    // The date and time styles: the day (and time) read by the style's rule, 0 where none reads.
    void DateStyleKey(TSortStyle style, const String& text, TSortKey& k)
    {
        TDateTime dt = 0;
        switch (style) {
        case ssShortDateEU:
        case ssShortDateUS:
            try {
                dt = style == ssShortDateEU ? ParseDateDMY(text) : ParseDateMDY(text);
            } catch (const Exception&) {
                dt = 0;
            }
            break;
        case ssTime:
            if (text.empty() || !TryStrToTime(text, dt))
                dt = 0;
            break;
        default:
            if (text.empty() || !TryStrToDateTime(text, dt))
                dt = 0;
            break;
        }
        DateKey(k, text, dt);
    }

    static std::string_view TextOf(const TSortTexts& table, const TStoredSortKey& k) { return table[k.texts]; }

    // The text a key of the column compares.
    std::string_view KeyText(const Column& c, const TStoredSortKey& k) const
    {
        return k.inStore ? grid_.CellView(c.col, first_ + int(k.texts) - 1) : c.texts[k.texts];
    }

    // Two text keys of the same column: their texts, then the locale styles' tie-breakers.
    int CompareStoredTexts(const Column& c, const TStoredSortKey& a, const TStoredSortKey& b) const
    {
        const int r = Sign(KeyText(c, a).compare(KeyText(c, b)));
        if (r != 0 || c.seconds.Empty())
            return r;
        return Sign(TextOf(c.seconds, a).compare(TextOf(c.seconds, b)));
    }

    int CompareStored(Column& c, const TStoredSortKey& a, const TStoredSortKey& b, BYTE direction)
    {
        int r = CompareKeys(c, a, b);
        const TSortSettings& s = *grid_.SortSettings();
        if (s.IgnoreBlanks && a.empty != b.empty) {
            const bool firstBlank = a.empty;
            r = (firstBlank == (s.BlankPos == blFirst)) ? -1 : 1;
            if (direction == 1)
                r = -r;
        }
        return r;
    }

    int CompareKeys(Column& c, const TStoredSortKey& a, const TStoredSortKey& b)
    {
        switch (c.style) {
        case ssCustom: {
            int res = 0;
            if (grid_.OnCustomCompare)
                grid_.OnCustomCompare(&grid_, String(TextOf(c.texts, a)), String(TextOf(c.texts, b)), res);
            return Sign(res);
        }
        case ssUnicode: {
            static const WideString none;
            const WideString& wa = a.texts > 0 && a.texts <= c.wides.size() ? c.wides[a.texts - 1] : none;
            const WideString& wb = b.texts > 0 && b.texts <= c.wides.size() ? c.wides[b.texts - 1] : none;
            return Sign(WideCompareText(wa, wb));
        }
        default:
            break;
        }
        if (a.rank != b.rank)
            return a.rank < b.rank ? -1 : 1;
        switch (a.rank) {
        case rkEmpty:
            return 0;
        case rkText:
            return CompareStoredTexts(c, a, b);
        default:
            return Compare3(a.value, b.value);
        }
    }

    // how far ahead a pass over texts that lie far apart in the store asks for the next ones
    static constexpr size_t kReadAhead = 12;
    // a run of tied rows from which one of plain words in the next column is ordered by their bytes
    static constexpr size_t kLongTieRun = 256;
    // a run of tied rows from which one of numbers in the next column is ordered by their bits
    // (and one of other keys by their classes)
    static constexpr size_t kNumberTieRun = 24;
    // OrderShortTieRun's most rows: every run too short for the keyed orderings, so that none is
    // merged by the row comparison, which makes both rows' keys anew at each comparison
    static constexpr size_t kShortTieRun = kNumberTieRun - 1;
    // the columns of ties ordered by their keys one within another, at most
    static constexpr int kDeepestTies = 256;
    // the bytes of key texts a column's room is made for at first (a key of letters beyond ASCII
    // holds the text twice)
    static constexpr size_t kTextRoomPerKey = 48;
    // the keys of a column are held by row while fewer than this share of its rows have one (a
    // key held so takes about four times the room of one in the vector of every row's)
    static constexpr size_t kFewKeysShare = 32;

    TPlusStringGrid& grid_;
    int first_;
    int count_;
    // the keys read straight from the store's bytes (plain numbers and words); not on the plain paths
    const bool fastPaths_ = !PlainPaths();
    bool plainDecimals_ = false; // plain decimal texts may be read straight from the store
    char decimal_ = '.', thousands_ = ','; // the separators they are written with
    const TPlainDateReader dateReader_{FormatSettings()};
    std::vector<std::unique_ptr<Column>> columns_; // by column + 1
    int tieWalks_ = 0; // (the walks of OrderTiesOfRuns under way, one within another)
    // (the room of the keys of a column let go, for the next column's: ForgetKeys)
    TGridsVector<TStoredSortKey> spareKeys_;
    TSortTexts spareTexts_;
    // the columns of the sort under way: by column, the one after it (-1: none) and its direction
    std::vector<int> next_;
    std::vector<int8_t> targets_;
    int tieDepth_ = 0; // the columns of ties being ordered one within another
};

// ---------------------------------------------------------------- comparisons

void TPlusStringGrid::DoGetFormat(int ACol, TSortStyle& AStyle, String& aPrefix, String& aSuffix)
{
    if (OnGetFormat)
        OnGetFormat(this, ACol, AStyle, aPrefix, aSuffix);
}

int TPlusStringGrid::CompareCellsForSort(int ACol, int Row1, BYTE Direction, int Row2)
{
    TGridRowSorter sorter(*this, 0, 0);
    return sorter.CompareCells(ACol, Row1, Direction, Row2);
}

int TPlusStringGrid::CompareRowsByColumn(int ACol, int Row1, int Row2)
{
    TGridRowSorter sorter(*this, 0, 0);
    return sorter.CompareByColumn(ACol, Row1, Row2);
}

int TPlusStringGrid::CompareRowsByIndex(int Position, int Row1, int Row2)
{
    TGridRowSorter sorter(*this, 0, 0);
    return sorter.CompareByIndex(Position, Row1, Row2);
}

// ---------------------------------------------------------------- moving rows

void TPlusStringGrid::ResetRowOrderList()
{
    TGridsVector<int32_t>& items = st_->rowOrderList_->Items();
    items.resize(size_t(std::max(RowCount(), 0)));
    std::iota(items.begin(), items.end(), 0);
}

void TPlusStringGrid::ExchangeRows(int Row1, int Row2)
{
    if (Row1 == Row2 || Row1 < 0 || Row2 < 0 || Row1 >= RowCount() || Row2 >= RowCount())
        return;
    const int lo = std::min(Row1, Row2);
    const int hi = std::max(Row1, Row2);
    std::vector<int> order(static_cast<size_t>(hi - lo + 1));
    std::iota(order.begin(), order.end(), 0);
    std::swap(order.front(), order.back());
    ApplyRowOrder(lo, order);
}

namespace {

// The entries of the row order list at rows first.. put in the new order (entry i takes the one
// of row first + order[i] - base).
void MoveOrderListEntries(TIntList& list, int first, std::span<const int> order, int base)
{
    const int n = int(order.size());
    auto at = [&](int i) { return order[size_t(i)] - base; };
    if (!list.OnListChange) {
        int32_t* range = list.Items().data() + first;
        int same = 0; // (a list just made: each row its own number, no copy needed)
        while (same < n && range[same] == first + same)
            ++same;
        if (same == n) {
            for (int i = 0; i < n; ++i)
                range[i] = first + at(i);
        } else {
            const TGridsVector<int32_t> old(range, range + n);
            for (int i = 0; i < n; ++i)
                range[i] = old[size_t(at(i))];
        }
        return;
    }
    std::vector<int> old(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        old[size_t(i)] = list.GetItem(first + i);
    for (int i = 0; i < n; ++i)
        list.SetItem(first + i, old[size_t(at(i))]);
}

// The heights of rows first.. moved with their rows, where they differ.
void MoveRowHeights(TPlusStringGrid& grid, int first, std::span<const int> order, int base)
{
    const int n = int(order.size());
    bool sameHeight = true;
    for (int i = 1; i < n && sameHeight; ++i)
        sameHeight = grid.RowHeights(first + i) == grid.RowHeights(first);
    if (sameHeight)
        return;
    std::vector<int> heights(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        heights[size_t(i)] = grid.RowHeights(first + i);
    for (int i = 0; i < n; ++i) {
        const int height = heights[size_t(order[size_t(i)] - base)];
        if (heights[size_t(i)] != height)
            grid.SetRowHeights(first + i, height);
    }
}

} // namespace

void TPlusStringGrid::ApplyRowOrder(int first, std::span<const int> order, int base)
{
    const int n = int(order.size());
    auto at = [&](int i) { return order[size_t(i)] - base; };
    if (n < 2 || first < 0 || first + n > RowCount())
        return;
    bool moves = false;
    for (int i = 0; i < n && !moves; ++i)
        moves = at(i) != i;
    if (!moves)
        return;
    const int last = first + n - 1;
    TSortSettings& s = *st_->sortSettings_;
    auto permute = [&](auto get, auto set) {
        using V = decltype(get(0));
        std::vector<V> old(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            old[size_t(i)] = get(first + i);
        for (int i = 0; i < n; ++i)
            set(first + i, old[size_t(at(i))]);
    };
    // the order list entries and the tracked row follow their rows (an order found in the list
    // itself is there already)
    TIntList& list = *st_->rowOrderList_;
    if (list.Count() >= last + 1 && order.data() != list.Items().data() + first)
        MoveOrderListEntries(list, first, order, base);
    if (st_->trackedRow_ >= first && st_->trackedRow_ <= last)
        for (int i = 0; i < n; ++i)
            if (first + at(i) == st_->trackedRow_) {
                st_->trackedRow_ = first + i;
                break;
            }
    if (s.SingleColumn) {
        const int col = s.Column;
        if (col < 0 || col >= TotalColCount())
            return;
        permute([&](int r) { return GetCellText(col, r); }, [&](int r, const String& v) { SetCellText(col, r, v); });
        permute([&](int r) { return GetRawObject(col, r); }, [&](int r, TObject* v) { SetRawObject(col, r, v); });
        return;
    }
    // merged ranges over several rows cannot follow rows that part: they are split first (a
    // merged cell holds a record, so rows without any object hold none)
    const int totalCols = TotalColCount();
    bool records = false;
    for (int c = 0; c < totalCols && !records; ++c)
        for (int r = first; r <= std::min(last, StoreObjectRows(c) - 1) && !records; ++r)
            records = GetRawObject(c, r) != nullptr;
    if (records) {
        SplitMergesOverRows(first, last);
    }
    const bool keepCol0 = s.NormalCellsOnly && TBaseGrid::FixedCols() > 0;
    std::vector<String> col0Text;
    std::vector<TObject*> col0Obj;
    if (keepCol0)
        for (int r = first; r <= last; ++r) {
            col0Text.push_back(GetRawCell(0, r));
            col0Obj.push_back(GetRawObject(0, r));
        }
    PermuteStoreRows(first, order, base);
    if (keepCol0)
        for (int r = first; r <= last; ++r) {
            SetRawCell(0, r, col0Text[size_t(r - first)]);
            SetRawObject(0, r, col0Obj[size_t(r - first)]);
        }
    MoveRowHeights(*this, first, order, base);
    if (st_->mouseActions_->DisjunctRowSelect() && st_->navigation_->MoveRowOnSort) {
        const bool persistent = st_->mouseActions_->RowSelectPersistent;
        auto index = [&](int r) { return persistent ? DisplayToRealRow(r) : r; };
        permute([&](int r) { return GetRowSelected(index(r)); },
                [&](int r, bool v) { SetRowSelected(index(r), v); });
    }
    if (st_->showModified_->Enabled)
        permute([&](int r) { return GetRowModified(r); }, [&](int r, bool v) { SetRowModified(r, v); });
}

// ---------------------------------------------------------------- row range sorts

void TPlusStringGrid::SortRowRange(int ACol, int First, int Last)
{
    First = std::max(First, 0);
    Last = std::min(Last, RowCount() - 1);
    if (Last <= First || ACol < 0)
        return;
    const int target = st_->sortSettings_->Direction == sdDescending ? -1 : 1;
    const size_t n = size_t(Last - First + 1);
    // The order is found where the row order list keeps the rows' numbers while that list holds
    // each row's own number there and hears no change (it would take First + the order): no
    // other room is taken for it
    TGridsVector<int32_t>& list = st_->rowOrderList_->Items();
    bool inList = !st_->rowOrderList_->OnListChange && list.size() > size_t(Last);
    for (size_t i = 0; i < n && inList; ++i)
        inList = list[size_t(First) + i] == First + int(i);
    TGridsVector<int> own;
    if (!inList)
        own.resize(n);
    const std::span<int> order = inList ? std::span<int>(list.data() + First, n) : std::span<int>(own);
    try {
        // the keys go before the rows move
        TGridRowSorter sorter(*this, First, int(n));
        sorter.OrderByColumn(ACol, target, order);
    } catch (...) {
        if (inList)
            std::iota(order.begin(), order.end(), First);
        throw;
    }
    if (!inList)
        return ApplyRowOrder(First, order);
    // (the list's numbers are rows, not indexes from First)
    for (int& row : order)
        row += First;
    ApplyRowOrder(First, order, First);
}

void TPlusStringGrid::SortRowRangeByIndex(int First, int Last)
{
    First = std::max(First, 0);
    Last = std::min(Last, RowCount() - 1);
    if (Last <= First || st_->sortIndexList_->Count() == 0)
        return;
    TGridRowSorter sorter(*this, First, Last - First + 1);
    std::vector<int> order(size_t(Last - First + 1));
    std::iota(order.begin(), order.end(), 0);
    if (!sorter.OrderByIndexList(order))
        order = sorter.Order([&](int a, int b) { return sorter.CompareByIndex(0, a, b); });
    ApplyRowOrder(First, order);
}

void TPlusStringGrid::SortRangeByIndex(int First, int Last)
{
    SortRowRangeByIndex(First, Last);
}

void TPlusStringGrid::SortRowsByOrderList(int First, int Last)
{
    First = std::max(First, 0);
    Last = std::min({Last, RowCount() - 1, st_->rowOrderList_->Count() - 1});
    if (Last <= First)
        return;
    std::vector<int> order(static_cast<size_t>(Last - First + 1));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return st_->rowOrderList_->GetItem(First + a) < st_->rowOrderList_->GetItem(First + b);
    });
    ApplyRowOrder(First, order);
}

// ---------------------------------------------------------------- sort entry points

void TPlusStringGrid::RunSort(bool indexed, int first, int last)
{
    GiveBackStoreRoom();
    if (HideLevel > 0)
        st_->sortedWhileFiltered_ = true;
    if (st_->rowOrderList_->Count() != RowCount())
        ResetRowOrderList();
    const int oldRow = Row();
    const int oldTop = TopRow();
    st_->trackedRow_ = oldRow;
    BeginUpdate();
    try {
        if (indexed)
            SortRowRangeByIndex(first, last);
        else
            SortRowRange(st_->sortSettings_->Column, first, last);
    } catch (...) {
        EndUpdate();
        throw;
    }
    if (!st_->mouseActions_->DisjunctRowSelect() || indexed) {
        const int target = st_->navigation_->MoveRowOnSort ? st_->trackedRow_ : oldRow;
        if (target >= 0 && target < RowCount() && target != Row())
            SetRow(target);
    }
    if (!indexed && OnRowUpdate && !st_->navigation_->MoveRowOnSort)
        OnRowUpdate(this, oldRow, Row());
    if (st_->navigation_->KeepScrollOnSort)
        SetTopRowChecked(oldTop);
    EndUpdate();
}

void TPlusStringGrid::SortByColumn()
{
    if (st_->sortSettings_->Column < 0)
        return;
    st_->sortIndexList_->Clear();
    RunSort(false, TBaseGrid::FixedRows(), RowCount() - st_->fixedFooters_ - 1);
}

void TPlusStringGrid::SortByIndex()
{
    if (st_->sortIndexList_->Count() == 0)
        throw EPlusGridError("No indexes specified for indexed sort");
    RunSort(true, TBaseGrid::FixedRows(), RowCount() - st_->fixedFooters_ - 1);
}

namespace {

int NodeLevelOf(TPlusStringGrid& grid, int row)
{
    const TCellProperties* p = grid.CellProperties(0, row);
    return p ? p->NodeLevel : 0;
}

} // namespace

void TPlusStringGrid::SortDeepestNodeGroups(const std::function<void(int first, int last)>& sortRows)
{
    if (st_->rowOrderList_->Count() != RowCount())
        ResetRowOrderList();
    const int last = RowCount() - st_->fixedFooters_ - 1;
    int deepest = -1;
    for (int r = TBaseGrid::FixedRows(); r <= last; ++r)
        if (IsNodeRow(r))
            deepest = std::max(deepest, NodeLevelOf(*this, r));
    if (deepest < 0)
        return;
    BeginUpdate();
    try {
        for (int r = TBaseGrid::FixedRows(); r <= last; ++r)
            if (IsNodeRow(r) && NodeLevelOf(*this, r) == deepest && !GetNodeState(r) && GetNodeSpan(r) > 2)
                sortRows(r + 1, r + GetNodeSpan(r) - 1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TPlusStringGrid::SortNodeGroups()
{
    SortDeepestNodeGroups([this](int first, int last) { SortRowRange(st_->sortSettings_->Column, first, last); });
}

void TPlusStringGrid::SortNodeGroupsByIndex()
{
    SortDeepestNodeGroups([this](int first, int last) { SortRangeByIndex(first, last); });
}

void TPlusStringGrid::SortByIndexList()
{
    BeginUpdate();
    try {
        if (HasNodes())
            SortNodeGroupsByIndex();
        else
            SortByIndex();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TPlusStringGrid::SortAgainAsShown()
{
    const TSortSettings& s = *st_->sortSettings_;
    if (s.IndexShow) {
        if (st_->sortIndexList_->Count() > 0)
            SortByIndexList();
    } else if (s.Column >= 0 && s.Column < ColCount()) {
        if (HasNodes())
            SortNodeGroups();
        else
            SortByColumn();
    }
}

void TPlusStringGrid::RestoreRowOrder()
{
    BeginUpdate();
    try {
        SortRowsByOrderList(0, RowCount() - 1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TPlusStringGrid::SortByHeaderClick(int ACol, bool indexKeyDown)
{
    TSortSettings& s = *st_->sortSettings_;
    bool doSort = !st_->excludedColumns_->HasValue(ACol);
    if (OnCanSort)
        OnCanSort(this, ACol, doSort);
    if (!doSort) {
        RepaintCell(ACol, s.Row);
        return;
    }
    if (st_->rowOrderList_->Count() != RowCount())
        ResetRowOrderList();
    const bool ascending = s.InitSortDirection == sdAscending;
    if (s.IndexShow) {
        TSortIndexList& list = *st_->sortIndexList_;
        if (indexKeyDown) {
            if (list.IndexOfColumn(ACol) >= 0)
                list.ToggleDirection(ACol);
            else
                list.AddIndex(ACol, ascending);
        } else if (list.Count() == 1 && list.ColumnAt(0) == ACol) {
            list.ToggleDirection(ACol);
        } else {
            list.Clear();
            list.AddIndex(ACol, ascending);
        }
        SortByIndexList();
        s.Column = list.Count() > 0 ? list.ColumnAt(0) : -1;
    } else {
        bool restore = false;
        if (s.Column == ACol) {
            restore = s.UndoSort && s.Direction != s.InitSortDirection;
            s.Direction = s.Direction == sdAscending ? sdDescending : sdAscending;
        } else {
            s.Direction = s.InitSortDirection;
            s.Column = ACol;
        }
        if (restore && !HasNodes()) {
            s.Column = -1;
            RestoreRowOrder();
        } else if (HasNodes()) {
            SortNodeGroups();
        } else {
            SortByColumn();
        }
    }
    Invalidate();
    if (OnClickSort)
        OnClickSort(this, s.Column);
}
