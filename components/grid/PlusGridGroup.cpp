// Grouping: header rows (node rows) above each run of equal values of a column, optional
// summary rows, the grouped column taken out and put back; the column calculations and the
// plain sort grouping runs first.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/TextRoutines.h"

#include <algorithm>
#include <numeric>

namespace {

// Differs from every cell text in practice, so that the first row always opens a group.
const String kNoPrevious("\xFF\xFE");

} // namespace

// ---------------------------------------------------------------- sorting for grouping

void TPlusStringGrid::SortByColumn(int col)
{
    // Only the rows between the fixed rows and the footers take part. With 10 rows, 1 fixed and 1
    // footer these are rows 1 to 8; with fewer than two such rows there is nothing to sort.
    const int first = TBaseGrid::FixedRows();
    const int last = RowCount() - st_->fixedFooters_ - 1;
    if (col < 0 || col >= TotalColCount() || last - first < 1)
        return;
    const int n = last - first + 1;
    struct Key {
        String text;
        double number = 0;
        bool isNumber = false;
    };
    // Each cell is read and parsed once here, so the comparison works on ready keys and not on the
    // cells.
    std::vector<Key> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Key& k = keys[size_t(i)];
        k.text = GetCellText(col, first + i);
        const String trimmed = Trim(k.text);
        // (a number beyond the range of a double sorts as its signed infinity, past every other)
        k.isNumber = !trimmed.empty() && trimmed != "-" && GetNumberKind(trimmed) != nkNoNumber &&
                     ReadFormattedNumber(trimmed, k.number) != NumberRead::NotANumber;
    }
    // After the sort, order[i] is the old place, counted from first, of the row that ends up at
    // place i.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the two operands instead of negating the result. Equal keys still compare
    // as not less either way, so the stable sort keeps their order, and texts come before numbers.
    const bool descending = st_->sortSettings_->Direction == sdDescending;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Key& ka = keys[size_t(descending ? b : a)];
        const Key& kb = keys[size_t(descending ? a : b)];
        if (ka.isNumber && kb.isNumber)
            return ka.number < kb.number;
        if (ka.isNumber != kb.isNumber)
            return ka.isNumber; // numbers before texts
        return CompareStr(ka.text, kb.text) < 0;
    });
    BeginUpdate();
    // ranges over several rows cannot follow rows that part: they are split first
    SplitMergesOverRows(first, last);
    // The heights are collected in the new order while the rows are still in their old places.
    // With order {2, 0, 1} and first 1, the height for row 1 is read from row 3.
    std::vector<int> heights(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        heights[size_t(i)] = RowHeights(first + order[size_t(i)]);
    PermuteStoreRows(first, order);
    for (int i = 0; i < n; ++i)
        if (RowHeights(first + i) != heights[size_t(i)])
            SetRowHeights(first + i, heights[size_t(i)]);
    st_->sortSettings_->Column = col;
    EndUpdate();
    CellsChanged(TRect(0, first, ColCount() - 1, last));
}

// ---------------------------------------------------------------- grouping

void TPlusStringGrid::GiveGroupColors(const TGroupRowColors& colors, int col, int row, bool cellOnly, bool asSet)
{
    // With asSet a colour is stored as it was set, so a system colour stays one; otherwise it is
    // resolved to its RGB value. A colour of clNone leaves what the cell or row already has.
    const auto value = [&](TColor v) { return asSet ? v : ColorToRGB(v); };
    // The cell form is for merged rows, where one cell stands for the whole range; the row form is
    // for rows left unmerged.
    if (cellOnly) {
        if (colors.Color != clNone)
            SetColors(col, row, value(colors.Color));
        if (colors.ColorTo != clNone)
            SetColorsTo(col, row, value(colors.ColorTo));
        if (colors.TextColor != clNone)
            SetFontColors(col, row, value(colors.TextColor));
        return;
    }
    if (colors.Color != clNone)
        SetRowColor(row, value(colors.Color));
    if (colors.ColorTo != clNone)
        SetRowColorTo(row, value(colors.ColorTo));
    if (colors.TextColor != clNone)
        SetRowFontColor(row, value(colors.TextColor));
}

TPlusStringGrid::TGroupRowColors TPlusStringGrid::GroupHeaderColors() const
{
    const TGrouping& g = *st_->grouping_;
    return {g.HeaderColor, g.HeaderColorTo, g.HeaderTextColor};
}

TPlusStringGrid::TGroupRowColors TPlusStringGrid::GroupSummaryColors() const
{
    const TGrouping& g = *st_->grouping_;
    return {g.SummaryColor, g.SummaryColorTo, g.SummaryTextColor};
}

void TPlusStringGrid::RecordGroupColumn(int col)
{
    // Everything Ungroup needs to rebuild the column is kept here, because GroupRowsByColumn
    // removes it afterwards. col is a real column, and a hidden one has no shown width, so its
    // saved width is taken.
    GroupColumn = col;
    GroupColumnWidth = IsColumnHidden(col) ? SavedColumnWidth(col) : ColWidths(RealToDisplayColumn(col));
    if (TBaseGrid::FixedRows() > 0)
        GroupColumnHeader = GetRawCell(col, 0);
    if (st_->fixedFooters_ > 0)
        GroupColumnFooter = GetRawCell(col, RowCount() - 1);
    // InsertGroupRows opens a group for each run of equal texts. Unsorted values A, B, A therefore
    // give three groups, and sorted ones give two.
    if (st_->sortSettings_->AutoSortForGrouping) {
        st_->sortSettings_->Column = col;
        SortByColumn(col);
    }
}

void TPlusStringGrid::InsertGroupRows(int col)
{
    const TGrouping& g = *st_->grouping_;
    const int fixedRows = TBaseGrid::FixedRows();
    // The header text goes to column 1, or to column 2 when column 1 is the grouped one. Once the
    // grouped column is removed, the text stands in column 1 in both cases.
    const int hc = col == 1 ? 2 : 1;
    // last is the row of the header whose group is still open, or -1 before the first one. prev
    // holds the text of the row just passed.
    int last = -1;
    String prev = kNoPrevious;
    int r = fixedRows;
    // closes the group whose header is at `last` before the row at r opens the next one: the
    // summary of the group before goes above that header
    auto closeGroup = [&] {
        // Take one fixed row and the values A, A, B. Header A at row 1 gets span 3, itself and two
        // rows. When B, with its header at row 4, is closed, the summary of A is inserted at row 4
        // and B's header moves to row 5. The span leaves the summary out, so it is always found at
        // header plus span; Ungroup depends on this. The first header has no group above it and so
        // gets no summary row here.
        if (last > fixedRows && g.Summary) {
            InsertRows(last, 1, true);
            MarkSummaryRow(DisplayToRealRow(last));
            if (!(g.MergeSummary && g.Summary))
                GiveGroupColors(GroupSummaryColors(), 0, last, false, false);
            ++last;
            AddNode(DisplayToRealRow(last), r - last + 1);
            ++r;
        } else {
            AddNode(DisplayToRealRow(last), r - last);
        }
    };
    while (r <= RowCount() - 1 - st_->fixedFooters_) {
        const String t = GetRawCell(col, r);
        if (t != prev) {
            if (last != -1)
                closeGroup();
            // The new row takes the place of the data row, which moves down by one. That is why r
            // is stepped past the header before prev is read from it.
            InsertRows(r, 1, true);
            SetCellText(hc, r, t);
            // Merged headers get their colours in MergeGroupRows, when the column is gone and the
            // range has its final width.
            if (!g.MergeHeader)
                GiveGroupColors(GroupHeaderColors(), 0, r, false, false);
            last = r;
            ++r;
        }
        if (r < RowCount() - 1)
            prev = GetRawCell(col, r);
        ++r;
    }
    if (last == -1) {
        AddNode(DisplayToRealRow(fixedRows), r - 1);
    } else {
        // No further header follows to close the last group, so it is closed here.
        closeGroup();
        if (!g.MergeHeader)
            GiveGroupColors(GroupHeaderColors(), 0, last, false, true);
    }
    // The summary of a group is otherwise inserted when the next group is closed. The last group
    // has no next one, so its summary is added after its final row, above the footers.
    if (g.Summary) {
        InsertRows(r, 1, true);
        MarkSummaryRow(DisplayToRealRow(r));
        if (!(g.MergeSummary && g.Summary))
            GiveGroupColors(GroupSummaryColors(), 0, r, false, true);
    }
}

void TPlusStringGrid::MergeGroupRows()
{
    // Runs after the grouped column is removed, because the ranges go up to the last column. They
    // start at column 1, since column 0 keeps the node marks: with 5 columns, columns 1 to 4 are
    // merged.
    const TGrouping& g = *st_->grouping_;
    if (!g.MergeHeader && !(g.MergeSummary && g.Summary))
        return;
    for (int row = TBaseGrid::FixedRows(); row < RowCount(); ++row) {
        const bool node = IsNodeRow(row);
        if (node && g.MergeHeader) {
            MergeCellRange(1, row, ColCount() - 1, 1);
            GiveGroupColors(GroupHeaderColors(), 1, row, true, false);
        } else if (!node && g.MergeSummary && g.Summary && (row == RowCount() - 1 || IsNodeRow(row + 1)) &&
                   IsSummaryRow(row)) {
            MergeCellRange(1, row, ColCount() - 1, 1);
            GiveGroupColors(GroupSummaryColors(), 1, row, true, true);
        }
    }
}

void TPlusStringGrid::StashHiddenGroupTexts(int col)
{
    // InsertGroupRows walks over shown rows only, so a hidden row cannot be relied on to have its
    // value in a header. Its own text is kept on the row before the column goes; a row with too
    // few cells is marked as having none.
    for (TGridItem* item : st_->hiddenRows_) {
        item->HasGroupText = col < item->LineCount();
        item->GroupText = item->HasGroupText ? item->LineText(col) : String();
    }
}

void TPlusStringGrid::RestoreHiddenGroupTexts(int col, int headerCol)
{
    // Must run after the column is back but before Ungroup deletes the header rows, because it
    // searches them for rows that have no text of their own.
    for (TGridItem* item : st_->hiddenRows_) {
        String text = item->GroupText;
        if (!item->HasGroupText) {
            // a row hidden while grouped belongs to the group of the nearest header above it
            int d = RealToDisplayRow(item->Idx) - 1;
            while (d >= TBaseGrid::FixedRows() && !IsNodeRow(d))
                --d;
            if (d >= TBaseGrid::FixedRows())
                text = GetRawCell(headerCol, d);
        }
        // A row that has too few cells for this column is left as it is. The kept text is dropped
        // in any case, so that it cannot turn up in a later grouping.
        if (col < item->Items->Count())
            item->Items->Put(col, text);
        item->HasGroupText = false;
        item->GroupText.clear();
    }
}

void TPlusStringGrid::GroupRowsByColumn(int col)
{
    // column 0 carries the node marks, so it cannot be the grouped column
    if (col < std::max(1, TBaseGrid::FixedCols()) || col >= TotalColCount())
        return;
    // Only one column is grouped at a time. Ungroup puts the earlier column back first, so col is
    // then counted in the layout that includes it.
    if (GroupColumn != -1)
        Ungroup();
    // Three columns are the least that works: column 0 for the nodes, the grouped one, and one
    // left to carry the header text.
    if (RowCount() <= TBaseGrid::FixedRows() || TotalColCount() < 3)
        return;
    BeginUpdate();
    try {
        // The order matters. The column is recorded and sorted while rows and columns are still
        // plain, the headers are built from its cells, the texts of hidden rows are saved, and
        // only then is the column removed. Merging comes last because it needs the final number of
        // columns.
        RecordGroupColumn(col);
        InsertGroupRows(col);
        StashHiddenGroupTexts(col);
        RemoveCols(col, 1);
        MergeGroupRows();
        // Removing the column can leave the focus outside the grid, in which case it goes to the
        // first cell that is not fixed.
        if (Col() >= ColCount() || Row() >= RowCount())
            FocusCell(TBaseGrid::FixedCols(), TBaseGrid::FixedRows());
        SetRowChecked(TBaseGrid::FixedRows());
    } catch (...) {
        // BeginUpdate has to be matched on the failing path too, or the grid would stay in its
        // updating state.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TPlusStringGrid::Ungroup()
{
    // -1 means that nothing is grouped, and column 0 cannot be the grouped one.
    if (GroupColumn <= 0)
        return;
    TGrouping& g = *st_->grouping_;
    // Columns may have been removed while the grid was grouped, so the place is limited to the end
    // of those that are left.
    GroupColumn = std::min(GroupColumn, TotalColCount());
    BeginUpdate();
    try {
        // Collapsed groups are opened first, because the walk below goes over shown rows and would
        // miss the rest.
        ExpandAllNodes();
        // Putting column 1 back pushes the header text from column 1 to 2; with any other grouped
        // column the text stays in column 1.
        const int hc = GroupColumn == 1 ? 2 : 1;
        InsertCols(GroupColumn, 1);
        const int display = RealToDisplayColumn(GroupColumn);
        if (display >= 0 && display < ColCount())
            SetColWidths(display, GroupColumnWidth);
        if (TBaseGrid::FixedRows() > 0)
            SetCellText(GroupColumn, 0, GroupColumnHeader);
        if (st_->fixedFooters_ > 0)
            SetCellText(GroupColumn, RowCount() - 1, GroupColumnFooter);
        RestoreHiddenGroupTexts(GroupColumn, hc);
        // value is the text of the header passed last, and each row below it gets that text back
        // until the next header comes.
        String value;
        int r = TBaseGrid::FixedRows();
        while (r <= RowCount() - 1 - st_->fixedFooters_) {
            if (!IsNodeRow(r)) {
                SetCellText(GroupColumn, r, value);
                ++r;
                continue;
            }
            if (g.Summary) {
                // The span has to be read while the node still exists. With a header at row 1 and
                // a span of 3 the summary is at row 4; it is deleted before the header, so r stays
                // valid.
                const int s = GetNodeSpan(r);
                const int summary = r + s;
                if (s > 0 && summary < RowCount() - st_->fixedFooters_ && IsSummaryRow(summary)) {
                    if (g.MergeSummary)
                        UnmergeCellRange(1, summary);
                    ClearRect(0, summary, TotalColCount() - 1, summary);
                    DeleteRowRange(summary, 1, true);
                }
            }
            // Read before the row is cleared and deleted, since the header is where the group's
            // value is kept.
            value = GetRawCell(hc, r);
            RemoveNode(DisplayToRealRow(r));
            if (g.MergeHeader)
                UnmergeCellRange(1, r);
            // Cleared even though it is about to be deleted: when it is the only row left, it
            // stays and has to be blank.
            ClearRect(0, r, TotalColCount() - 1, r);
            if (RowCount() - 1 <= TBaseGrid::FixedRows()) {
                // the grid keeps one row below the fixed rows
                break;
            }
            // r is not advanced, because the next row has moved up into this place.
            DeleteRowRange(r, 1, true);
        }
        GroupColumn = -1;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    Invalidate();
}

// ---------------------------------------------------------------- sub-grouping

int TPlusStringGrid::GetNodeValue(int row)
{
    // SubGroupRowsByColumn stores the sub-grouped column in the node's CellVariant, and SubUngroup
    // uses it to tell its own headers from others. Rows without a node give -1.
    const TCellGraphic* g = IsNodeRow(row) ? GetCellGraphicOf(0, row) : nullptr;
    return g ? g->CellVariant : -1;
}

void TPlusStringGrid::GiveHeaderColors(int col, int row, bool cellOnly)
{
    GiveGroupColors(GroupHeaderColors(), col, row, cellOnly, false);
}

void TPlusStringGrid::GiveSummaryColors(int col, int row, bool cellOnly)
{
    GiveGroupColors(GroupSummaryColors(), col, row, cellOnly, false);
}

void TPlusStringGrid::SubGroupRowsByColumn(int col)
{
    // the sub-header text goes one column to the right of the sub-grouped one
    if (col < TBaseGrid::FixedCols() || col < 1 || col + 1 >= TotalColCount())
        return;
    const TGrouping& g = *st_->grouping_;
    BeginUpdate();
    try {
        // A new sub-header is still plain in this sense until makeSubNode turns it into a node,
        // and the loop below relies on that.
        auto plain = [&](int row) { return !IsNodeRow(row) && !IsSummaryRow(row); };
        auto makeSubNode = [&](int row, int span) {
            AddNode(DisplayToRealRow(row), span);
            if (TCellGraphic* node = GetCellGraphicOf(0, row))
                node->CellVariant = col;
        };
        auto header = [&](int row) {
            if (g.MergeHeader) {
                MergeCellRange(col + 1, row, ColCount() - (col + 1), 1);
                GiveHeaderColors(col + 1, row, true);
            } else {
                GiveHeaderColors(col + 1, row, false);
            }
        };
        // last is the row where the current section began: a new sub-header, a group header or a
        // summary row. r starts one below the first row, which in a grouped grid is the group
        // header.
        int last = -1;
        String prev = kNoPrevious;
        int r = TBaseGrid::FixedRows() + 1;
        while (r < RowCount() - st_->fixedFooters_) {
            const String t = GetCellText(col, r);
            if (t != prev || !plain(r)) {
                // A sub-header becomes a node only here, when its end is known. With the values x,
                // x, y in rows 2 to 4, the header for x goes in at row 2. The y then stands at row
                // 5, so x gets a span of 3, itself and two rows.
                if (last != -1 && plain(last))
                    makeSubNode(last, r - last);
                if (plain(r)) {
                    InsertRowInNode(DisplayToRealRow(r), 0);
                    SetCellText(col + 1, r, t);
                    header(r);
                }
                last = r;
                ++r;
            }
            // Takes the text of the current row as the one to compare with and empties the cell,
            // since the sub-header now shows it. Directly after a new sub-header this handles the
            // row that was pushed down.
            if (r < RowCount() && plain(r - 1)) {
                prev = GetCellText(col, r);
                SetCellText(col, r, String());
                ++r;
            } else {
                prev = kNoPrevious; // after a header or summary row the next row opens a sub-group
            }
        }
        // If the walk ended with a summary row, that row has already closed the last sub-group.
        // Otherwise the last one is still open and gets its node here.
        if (last == -1 || !IsSummaryRow(last)) {
            if (last == -1) {
                InsertRowInNode(DisplayToRealRow(r), 0);
                makeSubNode(r, 2);
                SetCellText(col + 1, r, GetCellText(col, r + 1));
                ++r;
                SetCellText(col, r, String());
            } else if (plain(last)) {
                makeSubNode(last, r - last);
                header(last);
            }
            // footer rows keep their cells
            if (r < RowCount() - st_->fixedFooters_ && plain(r - 1)) {
                prev = GetCellText(col, r);
                SetCellText(col, r, String());
                ++r;
            }
            if (g.Summary) {
                InsertRows(r, 1, true);
                MarkSummaryRow(DisplayToRealRow(r));
                if (g.MergeSummary) {
                    MergeCellRange(col + 1, r, ColCount() - (col + 1), 1);
                    GiveSummaryColors(col + 1, r, true);
                } else {
                    GiveSummaryColors(col + 1, r, false);
                }
            }
        }
        SetRowChecked(TBaseGrid::FixedRows());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TPlusStringGrid::SubUngroup(int col)
{
    if (col < 0 || col + 1 >= TotalColCount())
        return;
    BeginUpdate();
    try {
        // As in Ungroup, rows in collapsed nodes would be missed by the walk, so everything is
        // expanded first.
        ExpandAllNodes();
        String value;
        int r = TBaseGrid::FixedRows();
        while (r <= RowCount() - 1 - st_->fixedFooters_) {
            // Only nodes made for this column are taken out; the others keep their headers. The
            // text is read before the row goes, and r stays put because the next row moves up.
            if (IsNodeRow(r) && GetNodeValue(r) == col) {
                value = GetCellText(col + 1, r);
                RemoveNode(DisplayToRealRow(r));
                if (st_->grouping_->MergeHeader)
                    UnmergeCellRange(col + 1, r);
                RemoveRowInNode(DisplayToRealRow(r));
            } else if (IsNodeRow(r) || IsSummaryRow(r)) {
                ++r; // header and summary rows keep their cells
            } else {
                // The text of the sub-header above returns to the cell that SubGroupRowsByColumn
                // emptied.
                SetCellText(col, r, value);
                ++r;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    Invalidate();
}

// ---------------------------------------------------------------- column calculations

namespace {

// The number of a cell for a calculation, read as the sort and the filter read it; false for a
// cell that holds none (" 7", "0x1F", "abc"). An empty cell and "-" count as 0. A number beyond the
// range of a double counts as its signed infinity: the result then says that it is out of range,
// where leaving the cell out would give a plainly wrong one.
bool CellNumber(TPlusStringGrid& grid, int col, int row, bool real, double& value)
{
    // real selects how row is counted: as a number among all rows, hidden ones included, or as a
    // shown row.
    const String text = real ? grid.GetAllCells(col, row) : grid.GetCellText(col, row);
    value = 0;
    if (text.empty() || text == "-")
        return true;
    return ReadCellNumber(text, value);
}

} // namespace

double TPlusStringGrid::ColumnSum(int col, int fromRow, int toRow)
{
    if (col < 0 || col >= TotalColCount() || fromRow < 0)
        return 0;
    // A toRow past the last shown data row switches the whole loop to real row numbers, and hidden
    // rows are then counted as well. Otherwise i is a shown row.
    const bool real = toRow > LastShownDataRow();
    toRow = std::min(toRow, real ? GetAllRowCount() - 1 : RowCount() - 1);
    double sum = 0;
    for (int i = fromRow; i <= toRow; ++i) {
        const int d = real ? RealToDisplayRow(i) : i;
        const bool hidden = real && IsRowHidden(i);
        // While the grid is grouped, header and summary rows are left out. A hidden row is taken
        // without these tests, as they need a shown row.
        const bool counts = hidden || GroupColumn == -1 || (!IsNodeRow(d) && !IsSummaryRow(d));
        // Of a merged range only the base cell is added, so that its value is not counted several
        // times.
        if (!counts || (!hidden && !IsBaseOrPlainCell(col, d)))
            continue;
        double value = 0;
        if (CellNumber(*this, col, real ? i : d, real, value))
            sum += value;
    }
    return sum;
}

double TPlusStringGrid::ColumnAverage(int col, int fromRow, int toRow)
{
    // Divides by the number of rows asked for, not by the number of cells that hold a number: 2,
    // abc, 4 gives 6 / 3 = 2. A range without rows gives 0.
    const int n = toRow - fromRow + 1;
    return n > 0 ? ColumnSum(col, fromRow, toRow) / n : 0;
}

double TPlusStringGrid::ColumnExtreme(int col, int fromRow, int toRow, bool largest)
{
    if (col < 0 || col >= TotalColCount() || fromRow < 0 || fromRow >= RowCount())
        return 0;
    const bool real = toRow > LastShownDataRow();
    toRow = std::min(toRow, real ? GetAllRowCount() - 1 : RowCount() - 1);
    // The search starts from the cell in fromRow, so a range that ends before it begins returns
    // that cell's value.
    double result = GetCellFloat(col, fromRow);
    for (int i = fromRow; i <= toRow; ++i) {
        const int d = real ? RealToDisplayRow(i) : i;
        const bool hidden = real && IsRowHidden(i);
        if (!(hidden || GroupColumn == -1 || (!IsNodeRow(d) && !IsSummaryRow(d))))
            continue;
        // Empty cells count as 0 here as well: the smallest of 5, an empty cell and 8 is 0.
        double value = 0;
        if (CellNumber(*this, col, real ? i : d, real, value))
            result = largest ? std::max(result, value) : std::min(result, value);
    }
    return result;
}

double TPlusStringGrid::ColumnMin(int col, int fromRow, int toRow)
{
    return ColumnExtreme(col, fromRow, toRow, false);
}

double TPlusStringGrid::ColumnMax(int col, int fromRow, int toRow)
{
    return ColumnExtreme(col, fromRow, toRow, true);
}
