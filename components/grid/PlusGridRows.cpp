// The string grid's structure: real and display indexes, hidden rows and columns, inserting,
// removing, clearing and merging, the row and column selection lists and the update bracket.
//
// Hidden columns stay in the store at their real column; hidden rows leave it and wait in
// TGridItem records (sorted by real index) that hold their texts, their cell records and their
// height. The store keeps every real column, so moving a row moves the cells of hidden columns
// with it.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "platform/rtl/Invariant.h"

#include "components/grid/CellText.h"
#include "components/grid/HtmlUtils.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace {

// Translates between real indexes, which count hidden rows and columns, and display indexes, which
// skip them, and carries out the structural edits that must keep the two in step. Hiding a row
// copies it into a record and deletes it from the store; unhiding inserts an empty row and fills
// it from the record. Row edits split the merged ranges they cut, adjust the records' real
// indexes, move store rows, heights and flags alike, and then set the new count between
// BeginUpdate and EndUpdate. Column visibility and saved widths sit in tables of this many
// entries, so columns beyond them cannot be hidden.
constexpr int kFlagColumns = 512;

// The cells of the area col1..col2 x row1..row2 that the store holds a text or an object for,
// row by row and left to right, found without visiting the empty rest of the area (a grid may
// have millions of rows that were never written).
std::vector<TPoint> PlusGridRowsStoredCells(const TStringGrid& grid, int col1, int row1, int col2, int row2)
{
    // The cells are gathered before the function returns, so a caller may clear or unmerge cells
    // while it walks the result.
    std::vector<TPoint> cells;
    grid.ForEachStoredCell(col1, row1, col2, row2, [&cells](int c, int r) { cells.emplace_back(c, r); });
    std::sort(cells.begin(), cells.end(),
              [](const TPoint& a, const TPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    return cells;
}

} // namespace

// ---------------------------------------------------------------- column mapping

bool TPlusStringGrid::IsColumnHidden(int real) const
{
    // Indexes outside the flag table count as shown, so callers need no range check of their own.
    return real >= 0 && real < kFlagColumns && !st_->columnVisible_[size_t(real)];
}

int TPlusStringGrid::RealToDisplayColumn(int real) const
{
    if (real < 0 || real >= kFlagColumns || HiddenColCount == 0)
        return real;
    // Subtracts the hidden columns to the left. With column 1 hidden, real 3 becomes display 2. A
    // hidden column gets the place it would take if shown, here 1, and UnhideColumns depends on
    // that.
    int hidden = 0;
    for (int i = 0; i < real; ++i)
        if (!st_->columnVisible_[size_t(i)])
            ++hidden;
    return real - hidden;
}

int TPlusStringGrid::DisplayToRealColumn(int display) const
{
    if (display < 0 || display >= kFlagColumns || HiddenColCount == 0)
        return display;
    // the grid's own columns only: a display index beyond the shown ones answers 0
    const int limit = std::min(kFlagColumns, TotalColCount());
    // Counts shown columns until the wanted one is reached. With column 1 hidden, display 1 passes
    // real 0, skips real 1 and answers 2.
    int shown = 0;
    for (int i = 0; i < limit; ++i) {
        if (!st_->columnVisible_[size_t(i)])
            continue;
        if (shown == display)
            return i;
        ++shown;
    }
    return 0;
}

void TPlusStringGrid::HideColumns(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, kFlagColumns - 1);
    bool changed = false;
    for (int i = from; i <= to; ++i) {
        if (!st_->columnVisible_[size_t(i)])
            continue;
        // The sum is the total number of columns and stays constant in this loop, as each hidden
        // column moves one from ColCount to HiddenColCount.
        if (i >= ColCount() + HiddenColCount || ColCount() < 2)
            continue; // beyond the grid, or the last shown column
        // The width has to be saved before the shift below overwrites it. With four shown columns
        // and d = 1, the widths of 2 and 3 then move to 1 and 2, and the last place falls away
        // with the smaller count.
        const int d = RealToDisplayColumn(i);
        st_->savedColWidths_[size_t(i)] = int16_t(ColWidths(d));
        for (int k = d; k <= ColCount() - 2; ++k)
            SetColWidths(k, ColWidths(k + 1));
        ++HiddenColCount;
        st_->columnVisible_[size_t(i)] = false;
        // A current column in the last place would lie outside the grid once the count drops, so
        // it steps left first, though not into the fixed columns.
        if (Col() == ColCount() - 1 && Col() > FixedCols())
            SetCol(Col() - 1);
        TBaseGrid::SetColCount(ColCount() - 1);
        changed = true;
    }
    if (changed)
        Invalidate();
}

void TPlusStringGrid::UnhideColumns(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, kFlagColumns - 1);
    bool changed = false;
    for (int i = from; i <= to; ++i) {
        if (st_->columnVisible_[size_t(i)])
            continue;
        // Undoes HideColumns one column at a time in ascending order, so the columns of the range
        // to the left of i are already shown when its display place is worked out.
        --HiddenColCount;
        st_->columnVisible_[size_t(i)] = true;
        TBaseGrid::SetColCount(ColCount() + 1);
        const int d = RealToDisplayColumn(i);
        // Runs from the right, so that each width is copied before its place is overwritten; the
        // place d is then free for the saved width.
        for (int k = ColCount() - 1; k > d; --k)
            SetColWidths(k, ColWidths(k - 1));
        SetColWidths(d, st_->savedColWidths_[size_t(i)]);
        changed = true;
    }
    if (changed)
        Invalidate();
}

// ---------------------------------------------------------------- row mapping

int TPlusStringGrid::RealToDisplayRow(int real) const
{
    if (st_->hiddenRows_.empty())
        return real;
    // The position found equals the number of hidden rows before `real`. With rows 2 and 5 hidden,
    // real 6 becomes 4; hidden row 5 also gives 4, the place where it would come back.
    const auto it = std::lower_bound(st_->hiddenRows_.begin(), st_->hiddenRows_.end(), real,
                                     [](const TGridItem* item, int idx) { return item->Idx < idx; });
    QUELM_INVARIANT((it == st_->hiddenRows_.begin() || (*(it - 1))->Idx < real) &&
                        (it == st_->hiddenRows_.end() || (*it)->Idx >= real),
                    "the hidden rows are sorted by their real row, each real row hidden at most once");
    return real - int(it - st_->hiddenRows_.begin());
}

int TPlusStringGrid::DisplayToRealRow(int display) const
{
    // Each hidden row at or before the running index pushes it down by one. With rows 2 and 5
    // hidden, display 4 becomes 5 after the first record and 6 after the second. This needs the
    // ascending order, which also allows the early exit.
    int real = display;
    int previous = -1;
    for (const TGridItem* item : st_->hiddenRows_) {
        QUELM_INVARIANT(item->Idx > previous, "the hidden rows are sorted by their real row, each real row hidden at most once");
        previous = item->Idx;
        if (item->Idx <= real)
            ++real;
        else
            break;
    }
    return real;
}

bool TPlusStringGrid::IsRowHidden(int real) const
{
    // The binary search relies on the same ascending order of the records.
    const auto it = std::lower_bound(st_->hiddenRows_.begin(), st_->hiddenRows_.end(), real,
                                     [](const TGridItem* item, int idx) { return item->Idx < idx; });
    return it != st_->hiddenRows_.end() && (*it)->Idx == real;
}

const TGridItem* TPlusStringGrid::HiddenRowItem(int index) const
{
    // The index is a position in the hidden-row list, not a row number; outside the list the
    // answer is null.
    return index >= 0 && index < int(st_->hiddenRows_.size()) ? st_->hiddenRows_[size_t(index)] : nullptr;
}

void TPlusStringGrid::ShiftHiddenForRemoval(int firstGone, int count)
{
    // the shown rows removed are the `count` shown rows from real index firstGone on; each
    // hidden row moves up by those of them that stood before it
    int hiddenSince = 0;
    for (TGridItem* item : st_->hiddenRows_) {
        // Example: rows 3 and 6 are hidden, firstGone is 2 and count is 2, so the shown rows 2 and
        // 4 go. Record 3 has one removed row before it and becomes 2. Record 6 has 6 - 2 - 1 = 3
        // shown rows between, capped at 2, and becomes 4. The subtraction of hiddenSince keeps
        // hidden rows from being counted as removed.
        if (item->Idx > firstGone)
            item->Idx -= std::min(item->Idx - firstGone - hiddenSince, count);
        if (item->Idx >= firstGone)
            ++hiddenSince;
    }
}

// ---------------------------------------------------------------- merges cut by structure changes

namespace {

// A merged range by its base cell and its last cell, both inclusive. Spans count the cells beyond
// the base, so a span of 0 is one line and a negative span means not merged.
struct Range {
    int col, row, lastCol, lastRow;
};

} // namespace

void TPlusStringGrid::SplitMergesAcross(int from, int to, bool rows)
{
    const bool cut = from > to; // a cut between lines `to` and `from`
    const int count = rows ? RowCount() : TotalColCount();
    const int first = std::max(0, cut ? to : from), last = std::min(count - 1, cut ? from : to);
    // Ranges are collected first and unmerged afterwards, since unmerging changes the records this
    // walk reads.
    std::vector<Range> ranges;
    for (int line = first; line <= last; ++line)
        for (int across = 0; across < (rows ? TotalColCount() : RowCount()); ++across) {
            const int c = rows ? across : line, r = rows ? line : across;
            const TCellProperties* record = CellProperties(c, r);
            if (!record || (record->CellSpanX < 0 && record->CellSpanY < 0))
                continue;
            // Any cell of a range leads to its base, whose spans give the full extent; a range is
            // thus found even when its base lies outside the lines walked.
            const TPoint base = record->ResolveBaseCell(c, r);
            const TCellProperties* b = CellProperties(base.X, base.Y);
            if (!b || (rows ? b->CellSpanY : b->CellSpanX) < 0)
                continue;
            const Range range{base.X, base.Y, base.X + b->CellSpanX, base.Y + b->CellSpanY};
            const int low = rows ? range.row : range.col, high = rows ? range.lastRow : range.lastCol;
            const bool split = cut ? (low <= to && high >= from) : !(low >= from && high <= to);
            if (split)
                ranges.push_back(range);
        }
    // A range is listed once for each of its cells that was met, so the test for a remaining merge
    // makes the repeats harmless.
    for (const Range& range : ranges)
        if (IsMergedAcross(range.col, range.row) || IsMergedDown(range.col, range.row))
            UnmergeCellRange(range.col, range.row);
}

void TPlusStringGrid::SplitMergesAcrossRows(int from, int to) { SplitMergesAcross(from, to, true); }

void TPlusStringGrid::SplitMergesAcrossCols(int from, int to) { SplitMergesAcross(from, to, false); }

// The counterpart of SplitMergesAcross for a rectangle: a range that reaches past any side of it
// is split, one wholly inside is left. It visits stored cells alone, which is enough because a
// merged cell has a record in the store.
void TPlusStringGrid::SplitMergesCutBy(int col1, int row1, int col2, int row2)
{
    col1 = std::max(col1, 0);
    row1 = std::max(row1, 0);
    col2 = std::min(col2, TotalColCount() - 1);
    row2 = std::min(row2, RowCount() - 1);
    std::vector<Range> ranges;
    for (const TPoint& cell : PlusGridRowsStoredCells(*this, col1, row1, col2, row2)) {
        const int c = cell.X, r = cell.Y;
        const TCellProperties* record = CellProperties(c, r);
        if (!record || (record->CellSpanX < 0 && record->CellSpanY < 0))
            continue;
        const TPoint base = record->ResolveBaseCell(c, r);
        const TCellProperties* b = CellProperties(base.X, base.Y);
        if (!b || b->CellSpanX < 0)
            continue;
        const Range range{base.X, base.Y, base.X + b->CellSpanX, base.Y + b->CellSpanY};
        // For columns 1..3, a range on columns 2..3 passes this side of the test, while one on
        // 3..4 is split.
        if (!(range.col >= col1 && range.lastCol <= col2 && range.row >= row1 && range.lastRow <= row2))
            ranges.push_back(range);
    }
    for (const Range& range : ranges)
        if (IsMergedAcross(range.col, range.row) || IsMergedDown(range.col, range.row))
            UnmergeCellRange(range.col, range.row);
}

// Stricter than SplitMergesAcrossRows: ranges that run down are split even when they lie wholly
// within these rows. The closing call covers ranges that the rows cut; a merge within a single row
// stays.
void TPlusStringGrid::SplitMergesOverRows(int first, int last)
{
    for (int r = first; r <= last; ++r)
        for (int c = 0; c < TotalColCount(); ++c)
            if (IsMergedDown(c, r)) {
                const TPoint base = BaseCellOf(c, r);
                UnmergeCellRange(base.X, base.Y);
            }
    SplitMergesCutBy(0, first, TotalColCount() - 1, last);
}

void TPlusStringGrid::SplitHiddenMerges()
{
    // a column change cannot follow the ranges of rows that are out of the grid: they come
    // back as single cells
    for (TGridItem* item : st_->hiddenRows_)
        for (int c = 0; c < item->Items->Count(); ++c)
            if (auto* record = dynamic_cast<TCellProperties*>(item->Items->Objects(c))) {
                // The fields are set directly because the row has no place in the store for
                // UnmergeCellRange to work on. Spans of -1 are what the merge tests here read as a
                // single cell.
                record->IsBaseCell = true;
                record->CellSpanX = -1;
                record->CellSpanY = -1;
            }
}

// ---------------------------------------------------------------- hiding rows

void TPlusStringGrid::HideRows(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, GetAllRowCount() - 1);
    if (from > to)
        return;
    // Rows already hidden are passed over, so each row has one record at most. Hiding 3..6 while 4
    // is hidden gathers 3, 5 and 6, which stand at display rows 3, 4 and 5.
    std::vector<int> shown;
    for (int v = from; v <= to; ++v)
        if (!IsRowHidden(v))
            shown.push_back(v);
    // the fixed rows and at least one more row stay shown
    if (shown.empty() || RowCount() - int(shown.size()) <= TBaseGrid::FixedRows())
        return;
    const int j = RealToDisplayRow(shown.front());
    // a merged range goes with the hidden rows only when it lies wholly among them
    SplitMergesAcrossRows(j, j + int(shown.size()) - 1);
    const int total = TotalColCount();
    std::vector<TGridItem*> items;
    for (size_t k = 0; k < shown.size(); ++k) {
        const int d = j + int(k); // the shown rows of the range stand together from j on
        auto* item = new TGridItem;
        item->Idx = shown[k];
        item->Height = RowHeights(d);
        item->Level = 0;
        // Marks rows hidden on behalf of a node, so that UnhideNodeRows can bring back these and
        // leave the others hidden.
        item->ByNode = st_->hidingForNode_;
        item->SetRowKey(RowKey(d));
        // One entry is added per real column, hidden ones included, so the list position is the
        // real column. InsertCols and RemoveCols keep that true while the row is away.
        item->Items->SetCapacity(total);
        // The record has to leave the store together with the text, because DeleteRowRange clears
        // every record it still finds in the rows it drops.
        for (int c = 0; c < total; ++c)
            item->Items->AddObject(GetRawCell(c, d), TakeCellProperties(c, d));
        items.push_back(item);
    }
    // Each record is inserted at its sorted place, as the index conversions search the list by
    // real row.
    for (TGridItem* item : items) {
        const auto at = std::upper_bound(st_->hiddenRows_.begin(), st_->hiddenRows_.end(), item->Idx,
                                         [](int idx, const TGridItem* other) { return idx < other->Idx; });
        st_->hiddenRows_.insert(at, item);
    }
    // Hiding changes no real index, so the other hidden records must not be shifted; hence the
    // false.
    DeleteRowRange(j, int(shown.size()), false);
}

void TPlusStringGrid::UnhideRows(int from, int to)
{
    // The first row of the range must itself be hidden, or nothing happens even if later rows are.
    if (from > to || !IsRowHidden(from))
        return;
    // the records of the range, in real order
    std::vector<TGridItem*> back;
    for (TGridItem* item : st_->hiddenRows_)
        if (item->Idx >= from && item->Idx <= to)
            back.push_back(item);
    if (back.empty())
        return;
    // The records leave the list before the restore, because RealToDisplayRow counts each one
    // still listed as hidden and would place the rows too high.
    st_->hiddenRows_.erase(std::remove_if(st_->hiddenRows_.begin(), st_->hiddenRows_.end(),
                                     [&](TGridItem* item) { return item->Idx >= from && item->Idx <= to; }),
                      st_->hiddenRows_.end());
    RestoreHiddenItems(back);
}

void TPlusStringGrid::UnhideNodeRows(int from, int to)
{
    // Unlike UnhideRows, this does not ask that the first row be hidden, and it passes over rows
    // that were hidden for another reason.
    std::vector<TGridItem*> back;
    for (TGridItem* item : st_->hiddenRows_)
        if (item->ByNode && item->Idx >= from && item->Idx <= to)
            back.push_back(item);
    if (back.empty())
        return;
    st_->hiddenRows_.erase(std::remove_if(st_->hiddenRows_.begin(), st_->hiddenRows_.end(),
                                     [&](TGridItem* item) { return item->ByNode && item->Idx >= from && item->Idx <= to; }),
                      st_->hiddenRows_.end());
    RestoreHiddenItems(back);
}

// Takes over the records, which the caller has already removed from the hidden list, and deletes
// each after copying it back. They must come in ascending real order.
void TPlusStringGrid::RestoreHiddenItems(const std::vector<TGridItem*>& back)
{
    BeginUpdate();
    // each row comes back at the display index its real index has once the rows before it are
    // back; walking in real order, that is its real index minus the records still hidden below
    // it. First the empty rows at their places (a range of the shown rows that a row coming
    // back would cut is split), then their cells, so that the ranges among them come back whole.
    std::vector<int> places;
    // With rows 2, 5 and 6 hidden and 5 and 6 coming back, the list still holds 2, so the places
    // are 4 and 5. The other records already count these rows in their real indexes, so the
    // insertion must not shift them.
    for (TGridItem* item : back) {
        places.push_back(RealToDisplayRow(item->Idx));
        InsertRowRange(places.back(), 1, false);
    }
    for (size_t k = 0; k < back.size(); ++k) {
        TGridItem* item = back[k];
        const int d = places[k];
        SetRowHeights(d, item->Height);
        const int n = item->Items->Count();
        for (int c = 0; c < n; ++c) {
            SetRawCell(c, d, item->Items->Strings(c));
            if (auto* record = dynamic_cast<TCellProperties*>(item->Items->Objects(c)))
                PutCellProperties(c, d, record);
            // The pointer is dropped before the item is deleted, so that the destruction of the
            // item's list cannot reach a record now used by the store.
            item->Items->PutObject(c, nullptr);
        }
        // The row takes back the key it had before hiding instead of the one of the blank row
        // inserted for it.
        SetStoreRowKey(d, item->RowKey());
        delete item;
    }
    EndUpdate();
}

void TPlusStringGrid::UnhideAllRows()
{
    // Starting at the first record meets the condition of UnhideRows that its first row is hidden.
    if (!st_->hiddenRows_.empty())
        UnhideRows(st_->hiddenRows_.front()->Idx, GetAllRowCount() - 1);
}

void TPlusStringGrid::HideRowList(TIntList* rows)
{
    if (!rows || rows->Count() == 0)
        return;
    // The list holds display rows, which shift as soon as one row is hidden, so all of them become
    // real rows first. Fixed rows and rows outside the grid are ignored.
    std::vector<int> reals;
    for (int i = 0; i < rows->Count(); ++i) {
        const int d = rows->GetItem(i);
        if (d >= TBaseGrid::FixedRows() && d < RowCount())
            reals.push_back(DisplayToRealRow(d));
    }
    // Duplicates have to go before the count is compared below, where they would make the request
    // look larger than it is.
    std::sort(reals.begin(), reals.end());
    reals.erase(std::unique(reals.begin(), reals.end()), reals.end());
    if (reals.empty() || RowCount() - int(reals.size()) <= TBaseGrid::FixedRows())
        return;
    const int level = HideLevel;
    // from the bottom up, so that the display rows above stay where they are
    BeginUpdate();
    for (auto it = reals.rbegin(); it != reals.rend(); ++it) {
        // HideRows sets level 0 on a new record, so the level of this batch can be stamped on it
        // only afterwards.
        HideRows(*it, *it);
        for (TGridItem* item : st_->hiddenRows_)
            if (item->Idx == *it)
                item->Level = level;
    }
    // Raised after the whole batch is stamped, so its rows share one level and the next batch gets
    // another.
    ++HideLevel;
    EndUpdate();
}

void TPlusStringGrid::UnhideLastLevel()
{
    if (HideLevel <= 0)
        return;
    // HideRowList leaves HideLevel one above the level it stamped last.
    const int level = HideLevel - 1;
    std::vector<TGridItem*> back;
    for (TGridItem* item : st_->hiddenRows_)
        if (item->Level == level)
            back.push_back(item);
    if (back.empty())
        return;
    st_->hiddenRows_.erase(std::remove_if(st_->hiddenRows_.begin(), st_->hiddenRows_.end(),
                                     [&](TGridItem* item) { return item->Level == level; }),
                      st_->hiddenRows_.end());
    RestoreHiddenItems(back);
}

// ---------------------------------------------------------------- fixed cells

bool TPlusStringGrid::DoIsFixedCell(int col, int row)
{
    // with the "always" flags a grid that has shrunk to its asked fixed rows (columns) is all fixed
    bool fixed = col < FixedCols() || row < FixedRows() || (FixedRowAlways && RowCount() == RequestedFixedRows) ||
                 (FixedColAlways && ColCount() == RequestedFixedCols);
    // The handler is asked about cells not fixed by the rules above, so it can add fixed cells but
    // cannot free those. It receives the row before the column.
    if (!fixed && OnIsFixedCell)
        OnIsFixedCell(this, row, col, fixed);
    return fixed;
}

bool TPlusStringGrid::IsFixedCell(int col, int row)
{
    // Merges are kept by real column while the caller passes a display column, hence the
    // conversion both ways. The base cell decides for the whole merged range, so all cells of a
    // range get the same answer.
    const TPoint base = BaseCellOf(DisplayToRealColumn(col), row);
    const int bc = RealToDisplayColumn(base.X);
    if (base.Y >= RowCount() - st_->fixedFooters_)
        return true;
    if (bc >= ColCount() - st_->fixedRightCols_ && bc < ColCount())
        return true;
    return DoIsFixedCell(bc, base.Y);
}

// ---------------------------------------------------------------- inserting and removing rows

void TPlusStringGrid::InsertRows(int row, int count, bool)
{
    // New rows take real indexes of their own, so hidden rows behind them move down, unlike when a
    // hidden row is put back.
    InsertRowRange(row, count, true);
}

void TPlusStringGrid::InsertRowRange(int row, int count, bool shiftHidden)
{
    // A row equal to the row count is allowed and appends.
    if (count <= 0 || row < 0 || row > RowCount())
        return;
    // hidden rows at or after the new rows' real place move down with the rows below
    if (shiftHidden && !st_->hiddenRows_.empty()) {
        // With row 2 hidden, an insertion at display 2 has real place 3, so the hidden row stays
        // above the new rows. This must be worked out before any record moves.
        const int real = DisplayToRealRow(row);
        for (TGridItem* item : st_->hiddenRows_)
            if (item->Idx >= real)
                item->Idx += count;
    }
    // a range the new rows would cut is split
    if (row > 0 && row < RowCount())
        SplitMergesAcrossRows(row, row - 1);
    const int oldCount = RowCount();
    const int total = TotalColCount();
    // the store rows the grid grows into start empty
    for (int c = 0; c < std::max(total, StoreColCount()); ++c)
        for (int r = oldCount; r < oldCount + count; ++r) {
            if (CellProperties(c, r))
                ClearCellProperties(c, r);
        }
    // Whatever the store still holds below the grid is dropped, so that the rows gained by the
    // larger count carry no old content.
    TruncateStoreRows(oldCount);
    BeginUpdate();
    TBaseGrid::SetRowCount(oldCount + count);
    DisplayRowLimit = RowCount();
    HighestRowCount = std::max(HighestRowCount, RowCount());
    // Brings the blank rows from the end to their place. With 5 rows and 2 inserted at 1, store
    // rows 5 and 6 become 1 and 2, and rows 1..4 become 3..6.
    RotateStoreRows(row, oldCount, oldCount + count);
    // the heights move with their rows; the new rows get the default height
    for (int r = RowCount() - 1; r >= row + count; --r)
        if (RowHeights(r) != RowHeights(r - count))
            SetRowHeights(r, RowHeights(r - count));
    for (int r = row; r < row + count; ++r)
        SetRowHeights(r, DefaultRowHeight());
    // A flag list may be shorter than the grid, and a missing entry reads as 0. A list that ends
    // before the new rows therefore needs no change.
    auto insertFlags = [&](TIntList* list) {
        for (int k = 0; k < count; ++k)
            if (row < list->Count())
                list->Insert(row, 0);
    };
    insertFlags(st_->rowModified_.get());
    if (RowDisablingUsed)
        insertFlags(st_->rowDisabled_.get());
    EndUpdate();
    // While the grid is being destroyed no footer is recalculated and no handler is called.
    if (!st_->destroying_)
        CellsChanged(TRect(0, row, ColCount() - 1, row + count));
}

// A count that runs past the last row is cut down to the rows that exist. Ranges that the removed
// rows cut are split before the records are cleared, as the split reads those records.
void TPlusStringGrid::RemoveRows(int row, int count)
{
    if (row < 0 || row >= RowCount() || count <= 0)
        return;
    count = std::min(count, RowCount() - row);
    SplitMergesAcrossRows(row, row + count - 1);
    ClearCellPropertiesRange(0, row, TotalColCount() - 1, row + count - 1);
    DeleteRowRange(row, count, true);
}

void TPlusStringGrid::DeleteRowRange(int row, int count, bool shiftHidden)
{
    if (row < 0 || row >= RowCount() || count <= 0)
        return;
    count = std::min(count, RowCount() - row);
    // Asked to drop all of 3 rows, it drops 2, and the last one moves up to row 0. A grid with a
    // single row is left alone.
    if (RowCount() - count < 1)
        count = RowCount() - 1; // a grid keeps one row
    if (count <= 0)
        return;
    SplitMergesAcrossRows(row, row + count - 1);
    const int oldCount = RowCount();
    const int newCount = oldCount - count;
    // The current and top rows are noted before the count changes, so that EndRowRemoval can put
    // them back.
    const int keepRow = Row();
    const int keepTop = TopRow();
    BeginUpdate();
    // The real index is worked out from the records as they stand, before the shift changes them.
    if (shiftHidden)
        ShiftHiddenForRemoval(DisplayToRealRow(row), count);
    // the removed rows go to the end of the store, where they are dropped
    std::vector<int> heights;
    heights.reserve(size_t(oldCount - row));
    for (int r = row; r < oldCount; ++r)
        heights.push_back(RowHeights(r));
    // With 6 rows and 2 removed at 1, rows 3, 4 and 5 become 1, 2 and 3 and the removed ones end
    // up at 4 and 5. The heights are rotated in the same way, and those that differ are written.
    RotateStoreRows(row, row + count, oldCount);
    std::rotate(heights.begin(), heights.begin() + count, heights.end());
    for (int r = row; r < newCount; ++r)
        if (RowHeights(r) != heights[size_t(r - row)])
            SetRowHeights(r, heights[size_t(r - row)]);
    // The store may have more columns than the grid, and records there must be cleared too before
    // the rows are cut off.
    const int total = std::max(TotalColCount(), StoreColCount());
    for (int c = 0; c < total; ++c)
        for (int r = newCount; r < oldCount; ++r)
            if (CellProperties(c, r))
                ClearCellProperties(c, r);
    TruncateStoreRows(newCount);
    // per-row lists lose the removed rows, all at once (one at a time moves the rest each time)
    auto dropRange = [&](auto& items) {
        // A list shorter than the grid may end before or within the removed rows, so the end of
        // the erased part is capped at its size.
        if (row < int(items.size()))
            items.erase(items.begin() + row, items.begin() + std::min<ptrdiff_t>(row + count, ptrdiff_t(items.size())));
    };
    if (!st_->mouseActions_->RowSelectPersistent)
        dropRange(st_->selectedRows_);
    dropRange(st_->rowModified_->Items());
    if (RowDisablingUsed)
        dropRange(st_->rowDisabled_->Items());
    EndRowRemoval(newCount, keepRow, keepTop, TRect(0, row, ColCount() - 1, row + count));
}

void TPlusStringGrid::RemoveRowSet(std::vector<int> rows)
{
    // Sorted, free of duplicates and within the grid: the test for a single run compares the
    // distance between the ends with the number of rows and needs all three.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= RowCount(); }), rows.end());
    // When every row is asked for, the first is taken off the list and so row 0 stays.
    if (int(rows.size()) >= RowCount())
        rows.erase(rows.begin()); // a grid keeps one row
    if (rows.empty())
        return;
    // a run of neighbouring rows goes as RemoveRows takes it; one run is that very call
    if (rows.back() - rows.front() + 1 == int(rows.size()))
        return RemoveRows(rows.front(), int(rows.size()));
    const int oldCount = RowCount();
    const int count = int(rows.size());
    const int newCount = oldCount - count;
    const int first = rows.front();
    const int keepRow = Row();
    const int keepTop = TopRow();
    // the runs of neighbouring rows: merged ranges they cut are split, their cells' records go
    for (size_t end = rows.size(); end > 0;) {
        size_t begin = end - 1;
        // Walks back to the start of a run. For rows 1, 3, 4 the runs handled are 3..4 and then
        // 1..1. Nothing moves yet, so the row numbers hold throughout.
        while (begin > 0 && rows[begin - 1] + 1 == rows[begin])
            --begin;
        SplitMergesAcrossRows(rows[begin], rows[end - 1]);
        ClearCellPropertiesRange(0, rows[begin], TotalColCount() - 1, rows[end - 1]);
        end = begin;
    }
    // A mark per row from the first removed one to the end, indexed by row minus `first`; rows
    // above are not affected and take no space.
    std::vector<char> gone(size_t(oldCount - first), 0);
    for (int r : rows)
        gone[size_t(r - first)] = 1;
    BeginUpdate();
    // each hidden row moves up by the removed rows that stood before it (real indexes, walking the
    // hidden rows, sorted by real index, once)
    if (!st_->hiddenRows_.empty()) {
        std::vector<int> hidden;
        for (const TGridItem* item : st_->hiddenRows_)
            hidden.push_back(item->Idx);
        std::vector<int> reals;
        reals.reserve(rows.size());
        // Turns the removed display rows into real rows in one pass, carrying the shift from row
        // to row. With rows 2 and 5 hidden, display rows 1, 3 and 4 become real 1, 4 and 6.
        size_t h = 0;
        int shift = 0;
        for (int d : rows) {
            int real = d + shift;
            while (h < hidden.size() && hidden[h] <= real) {
                ++h;
                ++shift;
                ++real;
            }
            reals.push_back(real);
        }
        // Counts the removed real rows before each record: with 1, 4 and 6 removed, hidden row 2
        // becomes 1 and hidden row 5 becomes 3. The rows were converted beforehand because this
        // changes the indexes they depend on.
        for (TGridItem* item : st_->hiddenRows_)
            item->Idx -= int(std::lower_bound(reals.begin(), reals.end(), item->Idx) - reals.begin());
    }
    // the rows that stay close up and the removed ones go to the end of the store in one move,
    // where they are dropped
    std::vector<int> order;
    // Position i holds the old offset of the row that lands there. With marks 1, 0, 1, 0 the order
    // is 1, 3, 0, 2: the kept rows close up in their old sequence and the removed ones follow.
    order.reserve(gone.size());
    for (size_t i = 0; i < gone.size(); ++i)
        if (!gone[i])
            order.push_back(int(i));
    for (size_t i = 0; i < gone.size(); ++i)
        if (gone[i])
            order.push_back(int(i));
    // The heights are read in the new order before any is written, so no write can disturb a later
    // read.
    std::vector<int> heights;
    heights.reserve(gone.size());
    for (int i : order)
        heights.push_back(RowHeights(first + i));
    PermuteStoreRows(first, order);
    for (int r = first; r < newCount; ++r)
        if (RowHeights(r) != heights[size_t(r - first)])
            SetRowHeights(r, heights[size_t(r - first)]);
    const int total = std::max(TotalColCount(), StoreColCount());
    // Columns whose objects end before the dropped rows are skipped, which saves walking all those
    // rows in each column.
    for (int c = 0; c < total; ++c)
        if (StoreObjectRows(c) > newCount)
            for (int r = newCount; r < oldCount; ++r)
                if (CellProperties(c, r))
                    ClearCellProperties(c, r);
    TruncateStoreRows(newCount);
    // per-row lists lose the removed rows in one pass
    auto dropMarked = [&](auto& items) {
        // Compacts the list in place: `to` trails `from` and takes the entries that stay. A list
        // that ends before the first removed row is left as it is, and entries beyond the marks
        // are kept.
        size_t to = size_t(std::min(first, int(items.size())));
        for (size_t from = to; from < items.size(); ++from)
            if (from - size_t(first) >= gone.size() || !gone[from - size_t(first)])
                items[to++] = items[from];
        items.resize(to);
    };
    if (!st_->mouseActions_->RowSelectPersistent)
        dropMarked(st_->selectedRows_);
    dropMarked(st_->rowModified_->Items());
    if (RowDisablingUsed)
        dropMarked(st_->rowDisabled_->Items());
    EndRowRemoval(newCount, keepRow, keepTop, TRect(0, first, ColCount() - 1, oldCount));
}

// The end of a removal of rows (begun with BeginUpdate): the grid takes its new row count, keeps
// the current and top rows where they still stand (else the last data row), and repaints.
void TPlusStringGrid::EndRowRemoval(int newCount, int keepRow, int keepTop, const TRect& changed)
{
    TBaseGrid::SetRowCount(newCount);
    DisplayRowLimit = RowCount();
    // Footer rows at the bottom are not data, so the current row may not land on them.
    const int lastData = RowCount() - st_->fixedFooters_ - 1;
    if (keepRow <= lastData && keepRow >= TBaseGrid::FixedRows())
        SetRow(keepRow);
    else if (lastData >= TBaseGrid::FixedRows())
        SetRow(lastData);
    // A top row that no longer exists is ignored by the checked setter.
    SetTopRowChecked(keepTop);
    EndUpdate();
    // Reported after the update bracket closes, when count, current row and top row are settled
    // for a handler to read.
    CellsChanged(changed);
}

void TPlusStringGrid::RemoveRowsWithCells(int row, int count)
{
    RemoveRows(row, count);
}

// ---------------------------------------------------------------- inserting and removing columns

void TPlusStringGrid::InsertCols(int col, int count)
{
    if (count <= 0 || col < 0 || col > TotalColCount())
        return;
    // The old total is kept because TotalColCount grows with ColCount below, while the store moves
    // and the flag shift need the number before the insertion.
    const int oldTotal = TotalColCount();
    if (col > 0 && col < oldTotal)
        SplitMergesAcrossCols(col, col - 1);
    // the store columns the grid grows into start empty
    ClearRect(oldTotal, 0, oldTotal + count - 1, RowCount() - 1);
    const int display = RealToDisplayColumn(std::min(col, oldTotal));
    const int dispCol = col >= oldTotal ? ColCount() : display;
    TBaseGrid::SetColCount(ColCount() + count);
    HighestColCount = std::max(HighestColCount, ColCount());
    // Each blank column goes from the end to its place, which pushes the others right and leaves
    // the next blank one place further on. With 4 columns and 2 inserted at 1, the moves are 4 to
    // 1 and 5 to 2.
    for (int k = 0; k < count; ++k) {
        MoveStoreColumn(oldTotal + k, col + k);
        ForgetStoreColumnKey(col + k);
    }
    // Copies from the right so that no entry is overwritten before it is read, keeping visibility
    // and saved widths with their columns.
    for (int i = std::min(oldTotal + count - 1, kFlagColumns - 1); i >= col + count; --i) {
        st_->columnVisible_[size_t(i)] = st_->columnVisible_[size_t(i - count)];
        st_->savedColWidths_[size_t(i)] = st_->savedColWidths_[size_t(i - count)];
    }
    for (int i = col; i < col + count && i < kFlagColumns; ++i) {
        st_->columnVisible_[size_t(i)] = true;
        st_->savedColWidths_[size_t(i)] = 0;
    }
    // An append leaves the column numbers inside the merges of hidden rows valid, so they are
    // split just for an insertion further left.
    if (col < oldTotal)
        SplitHiddenMerges();
    // Hidden rows are outside the store, so their lists get the same empty columns here; otherwise
    // their texts would come back in the wrong columns.
    for (TGridItem* item : st_->hiddenRows_)
        for (int k = 0; k < count; ++k)
            if (col <= item->Items->Count())
                item->Items->Insert(col, String());
    // Widths are held by display column, hence the separate start index, and shift from the right
    // for the same reason as the flags.
    for (int d = ColCount() - 1; d >= dispCol + count; --d)
        SetColWidths(d, ColWidths(d - count));
    for (int d = dispCol; d < dispCol + count && d < ColCount(); ++d)
        SetColWidths(d, DefaultColWidth());
}

void TPlusStringGrid::RemoveCols(int col, int count)
{
    const int total = TotalColCount();
    if (col < 0 || col >= total || count <= 0)
        return;
    count = std::min(count, total - col);
    // The two kinds are counted apart because a shown column reduces ColCount and a hidden one
    // HiddenColCount.
    int shownInRange = 0, hiddenInRange = 0;
    for (int i = col; i < col + count; ++i)
        (IsColumnHidden(i) ? hiddenInRange : shownInRange)++;
    if (shownInRange >= ColCount())
        return; // a grid keeps one shown column
    SplitMergesAcrossCols(col, col + count - 1);
    ClearRect(col, 0, col + count - 1, RowCount() - 1);
    // the widths of the shown columns of the range leave
    for (int i = col + count - 1; i >= col; --i) {
        if (IsColumnHidden(i))
            continue;
        // Going from the right, a shift at d leaves the places of the columns still to come
        // untouched. The visibility flags must still be the old ones here, since the conversion
        // reads them.
        const int d = RealToDisplayColumn(i);
        for (int k = d; k <= ColCount() - 2; ++k)
            SetColWidths(k, ColWidths(k + 1));
    }
    for (int k = 0; k < count; ++k) {
        // After each move the next column to remove has slid into `col`, so the index stays the
        // same. With 5 columns and 2 removed at 1, both moves go from 1 to 4.
        MoveStoreColumn(col, total - 1);
        ForgetStoreColumnKey(total - 1);
    }
    // Flags and saved widths close up over the removed columns, and the entries freed at the end
    // become shown with no saved width.
    for (int i = col; i < kFlagColumns; ++i) {
        const int from = i + count;
        st_->columnVisible_[size_t(i)] = from < kFlagColumns ? st_->columnVisible_[size_t(from)] : true;
        st_->savedColWidths_[size_t(i)] = from < kFlagColumns ? st_->savedColWidths_[size_t(from)] : 0;
    }
    HiddenColCount -= hiddenInRange;
    SplitHiddenMerges();
    for (TGridItem* item : st_->hiddenRows_)
        for (int k = 0; k < count && col < item->Items->Count(); ++k) {
            if (auto* record = dynamic_cast<TCellProperties*>(item->Items->Objects(col)))
                ReleaseCellProperties(record);
            item->Items->Delete(col);
        }
    TBaseGrid::SetColCount(ColCount() - shownInRange);
    CellsChanged(TRect(col, 0, col + count, RowCount() - 1));
}

// ---------------------------------------------------------------- clearing

void TPlusStringGrid::ClearRect(int col1, int row1, int col2, int row2)
{
    if (col2 < col1)
        std::swap(col1, col2);
    if (row2 < row1)
        std::swap(row1, row2);
    col1 = std::max(col1, 0);
    row1 = std::max(row1, 0);
    // The limit takes in store columns beyond the grid, which InsertCols needs to empty the
    // columns it is about to grow into.
    col2 = std::min(col2, std::max(TotalColCount(), StoreColCount()) - 1);
    row2 = std::min(row2, RowCount() - 1);
    // While rows are being moved, merged ranges are left whole and cell records are detached from
    // their cells below instead of being cleared.
    if (!RowsMoving)
        SplitMergesCutBy(col1, row1, col2, row2);
    // only cells the store holds can have anything to clear
    for (const TPoint& cell : PlusGridRowsStoredCells(*this, col1, row1, col2, row2)) {
        const int c = cell.X, r = cell.Y;
        if (CellProperties(c, r)) {
            if (RowsMoving)
                SetObjects(c, r, nullptr);
            else {
                RemoveCellGraphic(c, r);
                ClearCellProperties(c, r);
            }
        }
        if (!st_->destroying_ && !GetRawCell(c, r).empty())
            SetRawCell(c, r, String());
    }
    // Once the whole grid is cleared, the mark that cell properties exist is taken back.
    if (col1 == 0 && row1 == 0 && col2 >= ColCount() - 1 && row2 >= RowCount() - 1)
        CellPropsCreated = false;
    if (!st_->destroying_)
        CellsChanged(TRect(col1, row1, col2, row2));
}

void TPlusStringGrid::TrimRect(int col1, int row1, int col2, int row2)
{
    col1 = std::max(col1, 0);
    row1 = std::max(row1, 0);
    col2 = std::min(col2, TotalColCount() - 1);
    row2 = std::min(row2, RowCount() - 1);
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) {
            const String text = GetCellText(c, r);
            const String trimmed = Trim(text);
            // Cells without blanks at the ends are not written again.
            if (trimmed != text)
                SetCellText(c, r, trimmed);
        }
    CellsChanged(TRect(col1, row1, col2, row2));
}

void TPlusStringGrid::ClearRows(int row, int count)
{
    if (RowCount() <= 0 || ColCount() <= 0 || count <= 0)
        return;
    // The area runs over all real columns, so cells in hidden columns are cleared as well.
    ClearRect(0, row, TotalColCount() - 1, row + count - 1);
}

void TPlusStringGrid::ClearCols(int col, int count)
{
    if (RowCount() <= 0 || ColCount() <= 0 || count <= 0)
        return;
    ClearRect(col, 0, col + count - 1, RowCount() - 1);
}

void TPlusStringGrid::ClearAll()
{
    // Nodes go first and from the bottom, so that rows coming or going below a node do not shift
    // the rows still to be visited.
    if (!st_->destroying_ && NodeCount > 0)
        for (int r = RowCount() - 1; r >= 0; --r)
            if (IsNodeRow(r))
                RemoveNode(r);
    if (RowCount() > 0 && ColCount() > 0)
        ClearRect(0, 0, TotalColCount() - 1, RowCount() - 1);
    if (HiddenColCount > 0)
        Invalidate();
}

void TPlusStringGrid::MergeColumnCells(int col, bool mergeAlone)
{
    if (col < 0 || col >= TotalColCount())
        return;
    const int first = TBaseGrid::FixedRows();
    const int last = RowCount() - st_->fixedFooters_ - 1;
    int start = first, run = 1;
    // Runs one step past the last data row so that the final run is closed too; that step is
    // tested first, before any text is read there. For texts A, A, B in rows 1..3, j = 3 merges
    // rows 1 and 2, and j = 4 closes a run of 1, which needs no merge.
    for (int j = first + 1; j <= last + 1; ++j) {
        const bool ends = j > last || GetCellText(col, j) != GetCellText(col, j - 1) ||
                          (!mergeAlone && !RowsInSameMerge(j - 1, j));
        if (!ends) {
            ++run;
            continue;
        }
        if (run > 1)
            MergeCellRange(col, start, 1, run);
        start = j;
        run = 1;
    }
}

void TPlusStringGrid::SplitColumnCells(int col)
{
    if (col < 0 || col >= TotalColCount())
        return;
    int row = 0;
    while (row < RowCount() - st_->fixedFooters_) {
        if (IsMergedDown(col, row)) {
            const TPoint base = BaseCellOf(col, row);
            // The span has to be read before the range is unmerged. A base at row 3 with span 2
            // covers 3..5, so the walk goes on at row 6.
            const int span = MergeSpanOf(col, row).Y;
            UnmergeCellRange(col, row);
            row = base.Y + span + 1;
        } else {
            ++row;
        }
    }
}

TRect TPlusStringGrid::GetUsedCellsRect()
{
    // The bounds start crossed, so the first text found sets all four. The result is inclusive; a
    // grid without text and one with text in cell 0, 0 alone both give 0, 0, 0, 0.
    int left = ColCount() - 1, top = RowCount() - 1, right = 0, bottom = 0;
    for (int c = 0; c < ColCount(); ++c)
        for (int r = 0; r < RowCount(); ++r)
            if (!GetCellText(c, r).empty()) {
                left = std::min(left, c);
                top = std::min(top, r);
                right = std::max(right, c);
                bottom = std::max(bottom, r);
            }
    if (right < left || bottom < top)
        return TRect(0, 0, 0, 0);
    return TRect(left, top, right, bottom);
}

// ---------------------------------------------------------------- updates and repaints

void TPlusStringGrid::BeginUpdate()
{
    // An invisible grid is neither counted nor frozen. EndUpdate makes the same test, so
    // visibility should not change between the two calls of a pair.
    if (!Visible())
        return;
    ++UpdateCount;
    if (Handle())
        SendMessage(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TPlusStringGrid::EndUpdate()
{
    if (!Visible())
        return;
    // The counter stops at 0, so a surplus EndUpdate cannot make later brackets end too early.
    if (UpdateCount > 0)
        --UpdateCount;
    if (st_->destroying_ || UpdateCount > 0)
        return;
    if (Handle()) {
        SendMessage(Handle(), WM_SETREDRAW, TRUE, 0);
        // Repaint requests were dropped while the bracket was open, so the whole client area is
        // marked now.
        InvalidateRect(Handle(), nullptr, FALSE);
    }
    PaintLookBorder();
}

void TPlusStringGrid::Invalidate()
{
    // A one-time request to skip: the flag is used up by this call, even when an open update would
    // have stopped the repaint anyway.
    if (SkipNextInvalidate) {
        SkipNextInvalidate = false;
        return;
    }
    if (UpdateCount > 0)
        return;
    TBaseGrid::Invalidate();
}

// Takes display indexes and drops the request during an update, since the closing EndUpdate
// repaints everything. RepaintRow and RepaintCol follow the same rule.
void TPlusStringGrid::RepaintCell(int col, int row)
{
    if (UpdateCount == 0 && col >= 0 && row >= 0 && col < ColCount() && row < RowCount())
        InvalidateCell(col, row);
}

void TPlusStringGrid::RepaintRow(int row)
{
    if (UpdateCount == 0 && row >= 0 && row < RowCount())
        InvalidateRow(row);
}

void TPlusStringGrid::RepaintCol(int col)
{
    if (UpdateCount == 0 && col >= 0 && col < ColCount())
        InvalidateCol(col);
}

void TPlusStringGrid::InvalidateCellRect(int left, int top, int right, int bottom)
{
    if (left < 0 || top < 0 || right < 0 || bottom < 0)
        return;
    const TRect r1 = CellRect(left, top);
    // The right end is held near the visible columns, because a column scrolled out of view would
    // give no usable rectangle.
    const TRect r2 = CellRect(std::min(VisibleColCount() + TBaseGrid::FixedCols(), right), bottom);
    // If either corner is out of view the area cannot be worked out, so the whole grid is
    // repainted.
    if (r1.IsEmpty() || r2.IsEmpty()) {
        Repaint();
        return;
    }
    if (!Handle())
        return;
    const RECT area{std::min(r1.Left, r2.Left), std::min(r1.Top, r2.Top), std::max(r1.Right, r2.Right),
                    std::max(r1.Bottom, r2.Bottom)};
    InvalidateRect(Handle(), &area, TRUE);
}

void TPlusStringGrid::CellsChanged(const TRect& r)
{
    // The footer is recalculated first, so that a handler finds its values up to date.
    RecalcFooter(-1);
    if (OnCellsChanged)
        OnCellsChanged(this, r);
}

void TPlusStringGrid::SetTopRowChecked(int row)
{
    // A target outside the scrollable rows, or the row already on top, is quietly ignored, so
    // callers may pass a computed row unchecked.
    if (row >= FixedRows() && row <= RowCount() - 1 && row != TopRow())
        SetTopRow(row);
}

void TPlusStringGrid::ScrollInView(int col, int row)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    // A row out of view is brought to about the middle: with 10 visible rows, row 40 puts row 35
    // on top.
    if (row >= TBaseGrid::FixedRows() && (row < TopRow() || row >= TopRow() + VisibleRowCount()))
        SetTopRowChecked(std::max(TBaseGrid::FixedRows(), row - VisibleRowCount() / 2));
    if (col >= TBaseGrid::FixedCols() && (col < LeftCol() || col >= LeftCol() + VisibleColCount()))
        SetLeftCol(std::clamp(col, TBaseGrid::FixedCols(), ColCount() - 1));
    // the row stands whole above what covers the bottom of the cells (the search footer, a
    // floating footer row)
    if (row < TBaseGrid::FixedRows())
        return;
    const int limit = BottomOfRowsInView();
    // Scrolls one row at a time because rows differ in height. It stops before the wanted row
    // would leave at the top, and the guard ends the loop if scrolling has no further effect.
    for (int guard = VisibleRowCount() + 1; guard > 0 && TopRow() < row; --guard) {
        const TRect rc = CellRect(LeftCol(), row);
        if (rc.Bottom > rc.Top && rc.Bottom <= limit)
            break;
        SetTopRowChecked(TopRow() + 1);
    }
}

int TPlusStringGrid::BottomOfRowsInView()
{
    int bottom = ClientHeight();
    bottom -= SearchPanelHeight();
    // The floating footer shows the last row, so it covers that row's height and one grid line.
    // With a client height of 300, a search panel of 32, a row of 20 and a line of 1, 247 pixels
    // remain.
    if (st_->floatingFooter_ && st_->floatingFooter_->Visible() &&
        st_->floatingFooter_->FooterStyle() == fsFixedLastRow && RowCount() > 0)
        bottom -= RowHeights(RowCount() - 1) + GridLineWidth();
    return bottom;
}

void TPlusStringGrid::SetRowChecked(int row)
{
    if (row >= TBaseGrid::FixedRows() && row < RowCount())
        SetRow(row);
}

// ---------------------------------------------------------------- selection lists and flags

namespace {

// Takes the bounds in either order, as a selection can be extended upward as well as downward.
bool Between(int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); }

} // namespace

bool TPlusStringGrid::GetRowSelected(int row)
{
    if (row < 0 || row >= GetAllRowCount())
        throw EPlusGridError("Invalid row accessed");
    // Without disjunct selection the flag list is not consulted; the grid's selected rectangle
    // alone decides.
    if (!st_->mouseActions_->DisjunctRowSelect()) {
        const TGridRect s = Selection();
        return Between(row, s.Top, s.Bottom);
    }
    // The flag list grows on demand even when it is read, and new entries are not selected.
    if (row >= int(st_->selectedRows_.size()))
        st_->selectedRows_.resize(size_t(row) + 1, false);
    return st_->selectedRows_[size_t(row)];
}

void TPlusStringGrid::SetRowSelected(int row, bool selected)
{
    if ((row >= GetAllRowCount() && TBaseGrid::FixedRows() < RowCount()) || row < 0)
        throw EPlusGridError("Invalid row accessed");
    const int known = int(st_->selectedRows_.size());
    bool allow = true;
    if ((row > known || (row < known && st_->selectedRows_[size_t(row)] != selected)) && OnRowDisjunctSelect)
        OnRowDisjunctSelect(this, row, selected, allow);
    // A refusal by the handler leaves flags and order untouched, and the event after the change is
    // not raised either.
    if (!allow)
        return;
    if (row >= known)
        st_->selectedRows_.resize(size_t(row) + 1, false);
    // With persistent selection the flags are indexed by real row, otherwise by display row;
    // repainting needs the display row in both cases.
    const int shown = st_->mouseActions_->RowSelectPersistent ? RealToDisplayRow(row) : row;
    if (selected) {
        if (!st_->selectedRows_[size_t(row)])
            RepaintRow(shown);
        st_->selectedRows_[size_t(row)] = true;
        // Each selected row stands once in this list, in the order of selection, which the flags
        // alone could not tell.
        if (!st_->selectedRowOrder_->HasValue(row))
            st_->selectedRowOrder_->Add(row);
    } else {
        if (st_->selectedRows_[size_t(row)])
            RepaintRow(shown);
        st_->selectedRows_[size_t(row)] = false;
        st_->selectedRowOrder_->RemoveValue(row);
    }
    if (OnRowDisjunctSelected)
        OnRowDisjunctSelected(this, row);
}

int TPlusStringGrid::SelectedRowCount()
{
    if (!st_->mouseActions_->DisjunctRowSelect()) {
        const TGridRect s = Selection();
        return std::abs(s.Bottom - s.Top) + 1;
    }
    // The flag list can be longer than the grid has rows, and entries beyond the rows must not be
    // counted.
    const size_t n = std::min(st_->selectedRows_.size(), size_t(GetAllRowCount()));
    return int(std::count(st_->selectedRows_.begin(), st_->selectedRows_.begin() + std::ptrdiff_t(n), true));
}

void TPlusStringGrid::ClearRowSelection()
{
    if (st_->selectedRows_.empty())
        return;
    for (size_t r = 0; r < st_->selectedRows_.size(); ++r)
        if (st_->selectedRows_[r]) {
            RepaintRow(int(r));
            st_->selectedRows_[r] = false;
        }
    st_->selectedRowOrder_->Clear();
}

void TPlusStringGrid::SelectRowsInRange(bool all)
{
    const TGridRect s = Selection();
    for (int b = TBaseGrid::FixedRows(); b < RowCount(); ++b) {
        const bool inRange = Between(b, s.Top, s.Bottom);
        // With `all` set, rows outside the range are deselected and the selection is replaced;
        // without it the range is added to what is already selected.
        if (all || inRange)
            SetRowSelected(st_->mouseActions_->RowSelectPersistent ? DisplayToRealRow(b) : b, inRange);
    }
    if (!st_->hiddenRows_.empty())
        Invalidate();
}

void TPlusStringGrid::SelectColsInRange(bool all)
{
    const TGridRect s = Selection();
    for (int b = TBaseGrid::FixedCols(); b < ColCount(); ++b) {
        // The same choice as for rows: `all` replaces the column selection, otherwise the range is
        // added.
        const bool inRange = s.Left <= b && b <= s.Right;
        if (all || inRange)
            SetColSelected(b, inRange);
    }
}

void TPlusStringGrid::SelectSingleCell(int col, int row)
{
    SetSelection(TGridRect{col, row, col, row});
}

void TPlusStringGrid::FocusCell(int col, int row)
{
    MoveColRow(col, row, true, true);
}

bool TPlusStringGrid::GetColSelected(int col)
{
    if (col < 0 || col >= ColCount())
        throw EPlusGridError("Invalid column accessed");
    if (col >= int(st_->selectedCols_.size()))
        st_->selectedCols_.resize(size_t(col) + 1, false);
    return st_->selectedCols_[size_t(col)];
}

void TPlusStringGrid::SetColSelected(int col, bool selected)
{
    if (col < 0 || col >= ColCount())
        throw EPlusGridError("Invalid column accessed");
    // The flags are held by display column and grow when a column beyond them is used.
    if (col >= int(st_->selectedCols_.size()))
        st_->selectedCols_.resize(size_t(col) + 1, false);
    if (st_->selectedCols_[size_t(col)] != selected)
        RepaintCol(col);
    st_->selectedCols_[size_t(col)] = selected;
}

void TPlusStringGrid::ClearColSelection()
{
    if (st_->selectedCols_.empty())
        return;
    for (size_t c = 0; c < st_->selectedCols_.size(); ++c)
        if (st_->selectedCols_[c]) {
            RepaintCol(int(c));
            st_->selectedCols_[c] = false;
        }
}

bool TPlusStringGrid::GetRowModified(int row) const
{
    // A row past the end of the list counts as not modified, so the list need not cover the whole
    // grid.
    return row >= 0 && row < st_->rowModified_->Count() && st_->rowModified_->GetItem(row) == 1;
}

void TPlusStringGrid::SetRowModified(int row, bool value)
{
    if (row < 0 || row >= GetAllRowCount())
        return;
    while (st_->rowModified_->Count() <= row)
        st_->rowModified_->Add(0);
    st_->rowModified_->SetItem(row, value ? 1 : 0);
    RepaintCell(0, row);
}

bool TPlusStringGrid::GetRowEnabled(int row) const
{
    // The list stores disabled rows, so a row without an entry is enabled.
    return !(row >= 0 && row < st_->rowDisabled_->Count() && st_->rowDisabled_->GetItem(row) != 0);
}

void TPlusStringGrid::SetRowEnabled(int row, bool value)
{
    if (row < 0 || row >= RowCount())
        return;
    // From now on inserting and removing rows keeps the disabled list in step; until a row is
    // first set, that work is skipped.
    RowDisablingUsed = true;
    while (st_->rowDisabled_->Count() <= row)
        st_->rowDisabled_->Add(0);
    st_->rowDisabled_->SetItem(row, value ? 0 : 1);
    RepaintRow(row);
}

// ---------------------------------------------------------------- headers

void TPlusStringGrid::SetColumnHeaders(TStrings* value)
{
    st_->columnHeaders_->BeginUpdate();
    if (value)
        st_->columnHeaders_->Assign(*value);
    else
        st_->columnHeaders_->Clear();
    st_->columnHeaders_->EndUpdate();
    // The old captions are emptied first, so none remain when the new list is shorter than the
    // number of columns.
    if (TBaseGrid::FixedRows() > 0)
        for (int c = 0; c < TotalColCount(); ++c)
            SetCellText(c, 0, String());
    ApplyColumnHeaders();
}

void TPlusStringGrid::SetRowHeaders(TStrings* value)
{
    st_->rowHeaders_->BeginUpdate();
    if (value)
        st_->rowHeaders_->Assign(*value);
    else
        st_->rowHeaders_->Clear();
    st_->rowHeaders_->EndUpdate();
    if (HasState(csDesigning) && TBaseGrid::FixedCols() > 0)
        for (int r = 0; r < RowCount(); ++r)
            SetCellText(0, r, String());
    ApplyRowHeaders();
}

void TPlusStringGrid::ApplyColumnHeaders()
{
    if (TBaseGrid::FixedRows() <= 0)
        return;
    // Stops at the shorter of list and grid: surplus captions are ignored, and columns without one
    // keep their text.
    for (int i = 0; i < st_->columnHeaders_->Count() && i < TotalColCount(); ++i)
        SetCellText(i, 0, BackslashNToCR(st_->columnHeaders_->Strings(i)));
}

void TPlusStringGrid::ApplyRowHeaders()
{
    if (TBaseGrid::FixedCols() <= 0)
        return;
    for (int i = 0; i < st_->rowHeaders_->Count() && i < RowCount(); ++i)
        SetCellText(0, i, BackslashNToCR(st_->rowHeaders_->Strings(i)));
}

// ---------------------------------------------------------------- highlights

void TPlusStringGrid::RewriteCellTextsInRange(int firstCol, int firstRow, int lastCol, int lastRow,
                                              const std::function<String(const String&)>& rewrite)
{
    firstRow = std::max(firstRow, 0);
    firstCol = std::max(firstCol, 0);
    lastRow = std::min(lastRow, RowCount() - 1);
    lastCol = std::min(lastCol, TotalColCount() - 1);
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = firstCol; c <= lastCol; ++c) {
            // Cells inside a merged range other than its base are skipped, so the range's text is
            // rewritten once.
            if (!IsBaseOrPlainCell(c, r))
                continue;
            // With a display-text handler the text it supplies is what gets rewritten and stored;
            // otherwise the stored text is used.
            const String cell = OnGetDisplText ? GetCellText(c, r) : GetRawCell(c, r);
            SetCellText(c, r, rewrite(cell));
        }
}

void TPlusStringGrid::HighlightInRange(const String& text, const String& tag, int lastRow, int lastCol, int firstRow,
                                       int firstCol, bool caseSensitive)
{
    // The ends of the area come before its starts in this method's parameters, and
    // UnHighlightInRange uses yet another order, so check the positions when adding a call.
    RewriteCellTextsInRange(firstCol, firstRow, lastCol, lastRow, [&](const String& cell) {
        return InsertHighlightTags(cell, text, tag, caseSensitive);
    });
}

void TPlusStringGrid::UnHighlightInRange(const String& tag, int firstCol, int lastRow, int lastCol, int firstRow)
{
    RewriteCellTextsInRange(firstCol, firstRow, lastCol, lastRow,
                            [&](const String& cell) { return RemoveHighlightTags(cell, tag); });
}

void TPlusStringGrid::HighlightInColumn(bool all, bool caseSensitive, const String& text, int col)
{
    // With `all` the area includes header and footer rows; otherwise it is limited to the data
    // rows between them.
    if (all)
        HighlightInRange(text, "hi", RowCount() - 1, col, 0, col, caseSensitive);
    else
        HighlightInRange(text, "hi", RowCount() - st_->fixedFooters_ - 1, col, FixedRows(), col, caseSensitive);
}

void TPlusStringGrid::HighlightInGrid(bool all, bool caseSensitive, const String& text)
{
    if (all)
        HighlightInRange(text, "hi", RowCount() - 1, ColCount() - 1, 0, 0, caseSensitive);
    else
        HighlightInRange(text, "hi", RowCount() - st_->fixedFooters_ - 1,
                         ColCount() - st_->fixedRightCols_ - 1 + HiddenColCount, FixedRows(), FixedCols(),
                         caseSensitive);
}

void TPlusStringGrid::UnHighlightColumn(bool all, int col)
{
    if (all)
        UnHighlightInRange("hi", col, RowCount() - 1, col, 0);
    else
        UnHighlightInRange("hi", col, RowCount() - st_->fixedFooters_ - 1, col, FixedRows());
}

void TPlusStringGrid::RemoveAllHighlights(bool all)
{
    // The area is given in real columns, so both branches add the hidden columns to the shown
    // count.
    if (all)
        UnHighlightInRange("hi", 0, RowCount() - 1, ColCount() + HiddenColCount - 1, 0);
    else
        UnHighlightInRange("hi", FixedCols(), RowCount() - st_->fixedFooters_ - 1,
                           ColCount() - st_->fixedRightCols_ - 1 + HiddenColCount, FixedRows());
}

// ---------------------------------------------------------------- merging of listed columns

void TPlusStringGrid::SplitAllMergedCells()
{
    for (int c = 0; c < ColCount(); ++c)
        SplitColumnCells(c);
}

void TPlusStringGrid::MergeListedColumns()
{
    // The first listed column merges by its own equal texts; the later ones also stop where
    // RowsInSameMerge separates two rows. The order of the list therefore matters.
    for (int i = 0; i < st_->autoMergeColumns_->Count(); ++i)
        MergeColumnCells(st_->autoMergeColumns_->GetItem(i), i == 0);
}

// ---------------------------------------------------------------- the last row above the search footer

int TPlusStringGrid::SearchPanelHeight() const
{
    return st_->searchFooter_->Visible() ? 32 : 0;
}

bool TPlusStringGrid::LastRowAboveSearchFooter()
{
    // When the last row is not yet scrolled into view there is no position to compare, and the
    // answer is false.
    if (!st_->searchFooter_->Visible() || TopRow() + VisibleRowCount() < RowCount() - 1)
        return false;
    return CellRect(0, RowCount() - 1).Bottom < ClientHeight() - SearchPanelHeight() + 2;
}

void TPlusStringGrid::KeepLastRowAboveSearchFooter()
{
    if (!st_->searchFooter_->Visible())
        return;
    // At most one step per row, so the loop ends even if the last row cannot be brought above the
    // panel.
    for (int guard = 0; guard < RowCount(); ++guard) {
        if (ClientHeight() - SearchPanelHeight() + 2 >= CellRect(0, RowCount() - 1).Bottom || Row() > RowCount() - 1 ||
            TopRow() >= RowCount())
            return;
        // SetTopRowChecked gives no result, so comparing the top row before and after shows
        // whether it had any effect.
        const int top = TopRow();
        SetTopRowChecked(top + 1);
        if (TopRow() == top)
            return; // the grid cannot scroll further
    }
}

// ---------------------------------------------------------------- hidden-row records

void TGridItem::Park(std::shared_ptr<TStringGrid::TStoreRows> block, int index, int cols)
{
    // Points the record at a row of a shared block instead of holding lines of its own. Texts are
    // copied when Lines is first called, so hiding many rows stays cheap.
    lines_.reset();
    parked_ = std::move(block);
    parkedIndex_ = index;
    parkedCols_ = cols;
}

TStringList* TGridItem::Lines() const
{
    if (!lines_)
        lines_ = std::make_unique<TStringList>();
    // Unpacks a parked row on first use: the key and all columns are copied, then this record's
    // share of the block is given up. The key must be read while the block is still held.
    if (parked_) {
        rowKey_ = parked_->Key(parkedIndex_);
        lines_->SetCapacity(parkedCols_);
        for (int c = 0; c < parkedCols_; ++c)
            lines_->AddObject(parked_->Text(c, parkedIndex_), parked_->Object(c, parkedIndex_));
        parked_.reset();
    }
    return lines_.get();
}

String TGridItem::LineText(int col) const
{
    // Reads straight from the block, so looking at a single cell does not unpack the row. A column
    // out of range gives an empty text.
    if (parked_)
        return col >= 0 && col < parkedCols_ ? parked_->Text(col, parkedIndex_) : String();
    return col >= 0 && col < LineCount() ? lines_->Strings(col) : String();
}

TObject* TGridItem::LineObject(int col) const
{
    if (parked_)
        return col >= 0 && col < parkedCols_ ? parked_->Object(col, parkedIndex_) : nullptr;
    return col >= 0 && col < LineCount() ? lines_->Objects(col) : nullptr;
}

uint64_t TGridItem::RowKey() const
{
    return parked_ ? parked_->Key(parkedIndex_) : rowKey_;
}

// ---------------------------------------------------------------- the hidden-row list

bool THiddenRowList::RecordHoldsRowKey(uint64_t key) const
{
    // A key of 0 means no key and so matches no record.
    return key != 0 && std::any_of(items_.begin(), items_.end(),
                                   [key](const TGridItem* item) { return item->RowKey() == key; });
}

std::vector<char> THiddenRowList::RecordsHoldRowKeys(std::span<const uint64_t> keys) const
{
    std::vector<char> held(keys.size(), 0);
    if (items_.empty())
        return held;
    // Collecting the keys once lets many lookups be answered with one pass over the records
    // instead of one pass per key.
    std::unordered_set<uint64_t> recorded;
    for (const TGridItem* item : items_)
        if (const uint64_t key = item->RowKey(); key != 0)
            recorded.insert(key);
    for (size_t k = 0; k < keys.size(); ++k)
        held[k] = keys[k] != 0 && recorded.count(keys[k]) > 0;
    return held;
}

std::vector<TGridItem*>& THiddenRowList::Items() const
{
    if (pending_.empty())
        return items_;
    // Turns the pending levels into real records the first time someone needs them. The records
    // are parked on their block, so even now no cell texts are copied.
    std::vector<TGridItem*> made;
    for (TPendingLevel& p : pending_) {
        p.Expand();
        for (size_t k = 0; k < p.reals.size(); ++k) {
            auto* item = new TGridItem;
            item->Idx = p.reals[k];
            // A level stores either one height per row or a single height that holds for all of
            // them.
            item->Height = p.heights.size() == p.reals.size() ? p.heights[k] : p.heights.front();
            item->Level = p.level;
            item->Park(p.block, p.BlockRow(k), p.cols);
            made.push_back(item);
        }
    }
    pending_.clear();
    // The new records can come from several levels, so they are sorted first and then merged with
    // the existing ones, which are already in order. The index conversions rely on the result
    // being sorted.
    std::stable_sort(made.begin(), made.end(), [](const TGridItem* a, const TGridItem* b) { return a->Idx < b->Idx; });
    std::vector<TGridItem*> merged;
    merged.reserve(items_.size() + made.size());
    std::merge(items_.begin(), items_.end(), made.begin(), made.end(), std::back_inserter(merged),
               [](const TGridItem* a, const TGridItem* b) { return a->Idx < b->Idx; });
    items_.swap(merged);
    return items_;
}

size_t THiddenRowList::size() const
{
    // Pending rows are counted without being turned into records, so asking for the size stays
    // cheap.
    size_t n = items_.size();
    for (const TPendingLevel& p : pending_)
        n += p.Count();
    return n;
}

std::vector<int> THiddenRowList::Reals() const
{
    std::vector<int> reals;
    reals.reserve(size());
    for (const TGridItem* item : items_)
        reals.push_back(item->Idx);
    for (TPendingLevel& p : pending_) {
        p.Expand();
        const size_t middle = reals.size();
        reals.insert(reals.end(), p.reals.begin(), p.reals.end());
        // Both parts are sorted, so a merge suffices: 2, 7 with 4, 5 gives 2, 4, 5, 7. No records
        // are made for this.
        std::inplace_merge(reals.begin(), reals.begin() + ptrdiff_t(middle), reals.end());
    }
    return reals;
}

bool THiddenRowList::TakePending(int level, TPendingLevel& out)
{
    // Hands over the newest pending level whole, so that it can be restored without separate
    // records. It refuses if a made record has the same level, as the pending part would then not
    // be the full batch.
    if (pending_.empty() || pending_.back().level != level)
        return false;
    for (const TGridItem* item : items_)
        if (item->Level == level)
            return false;
    out = std::move(pending_.back());
    pending_.pop_back();
    return true;
}

void THiddenRowList::DropPending(const std::function<void(TObject*)>& release)
{
    // Blocks without objects need no walk. In the others, each object of a hidden row is passed to
    // `release` before the block is let go.
    for (TPendingLevel& p : pending_)
        if (p.block && p.block->HasObjects()) {
            p.Expand();
            for (size_t k = 0; k < p.reals.size(); ++k)
                for (int c = 0; c < p.cols; ++c)
                    if (TObject* object = p.block->Object(c, p.BlockRow(k)))
                        release(object);
        }
    pending_.clear();
}

void THiddenRowList::TPendingLevel::Expand()
{
    // An empty mask means that the row numbers are already listed, so repeated calls do nothing.
    if (mask.empty())
        return;
    reals.clear();
    reals.reserve(maskCount);
    // The offset within the mask is added to the first row: with maskFirst 10 and marks 1, 0, 1,
    // the rows are 10 and 12. They come out in ascending order.
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            reals.push_back(maskFirst + int(i));
    // Assigning a new vector gives the mask's memory back, which clearing it would not do.
    mask = std::vector<char>();
    maskCount = 0;
}
