// The accessors of TPlusStringGrid's private state.
#include "components/grid/PlusGridState.h"
#include "components/grid/PlusGridEditLink.h"

// Gives the rest of the program access to the grid's settings and running state, which live in one
// private object behind st_. Setters for colours, flags and alignment hand the field to
// SetAndRepaint, except SetHideLastRow, which only stores. Setters for settings objects assign
// into the object already held instead of swapping the pointer. The methods at the end do real
// work: they add and remove rows or columns for a step, reporting new rows by key, and merge the
// base grid's hidden rows with those recorded in st_. Everything here dereferences st_ unchecked
// where it uses it, so that object must exist first.
TColor TPlusStringGrid::HighlightColor() const { return st_->highlightColor_; }
TColor TPlusStringGrid::HighlightTextColor() const { return st_->highlightTextColor_; }
TColor TPlusStringGrid::ActiveCellColor() const { return st_->activeCellColor_; }
TColor TPlusStringGrid::ActiveCellColorTo() const { return st_->activeCellColorTo_; }
TPlusStringGridCheck* TPlusStringGrid::CellChecker() const { return st_->cellChecker_; }
TGridFocusWindow* TPlusStringGrid::EditFrameWindow() const { return st_->editFrameWindow_; }
bool TPlusStringGrid::ShowDesignHelper() const { return st_->showDesignHelper_; }
int TPlusStringGrid::FixedRowHeight() const { return st_->fixedRowHeight_; }
int TPlusStringGrid::FixedFooters() const { return st_->fixedFooters_; }
int TPlusStringGrid::FixedRightCols() const { return st_->fixedRightCols_; }
TVAlignment TPlusStringGrid::VAlignment() const { return st_->vAlignment_; }
TColor TPlusStringGrid::SelectionColor() const { return st_->selectionColor_; }
// The field itself is passed along with the new value, so storing and repainting happen in one
// call. A setter that wrote the field directly would leave the old colour on screen until
// something else caused a repaint.
void TPlusStringGrid::SetSelectionColor(TColor value) { SetAndRepaint(st_->selectionColor_, value); }
TColor TPlusStringGrid::SelectionColorTo() const { return st_->selectionColorTo_; }
void TPlusStringGrid::SetSelectionColorTo(TColor value) { SetAndRepaint(st_->selectionColorTo_, value); }
bool TPlusStringGrid::SelectionColorMixer() const { return st_->selectionColorMixer_; }
void TPlusStringGrid::SetSelectionColorMixer(bool value) { SetAndRepaint(st_->selectionColorMixer_, value); }
TColor TPlusStringGrid::SelectionMirrorColor() const { return st_->selectionMirrorColor_; }
void TPlusStringGrid::SetSelectionMirrorColor(TColor value) { SetAndRepaint(st_->selectionMirrorColor_, value); }
TColor TPlusStringGrid::SelectionMirrorColorTo() const { return st_->selectionMirrorColorTo_; }
void TPlusStringGrid::SetSelectionMirrorColorTo(TColor value) { SetAndRepaint(st_->selectionMirrorColorTo_, value); }
TColor TPlusStringGrid::SelectionTextColor() const { return st_->selectionTextColor_; }
void TPlusStringGrid::SetSelectionTextColor(TColor value) { SetAndRepaint(st_->selectionTextColor_, value); }
bool TPlusStringGrid::SelectionRectangle() const { return st_->selectionRectangle_; }
void TPlusStringGrid::SetSelectionRectangle(bool value) { SetAndRepaint(st_->selectionRectangle_, value); }
bool TPlusStringGrid::SelectionResizer() const { return st_->selectionResizer_; }
void TPlusStringGrid::SetSelectionResizer(bool value) { SetAndRepaint(st_->selectionResizer_, value); }
TAlignment TPlusStringGrid::DefaultAlignment() const { return st_->defaultAlignment_; }
void TPlusStringGrid::SetDefaultAlignment(TAlignment value) { SetAndRepaint(st_->defaultAlignment_, value); }
TColor TPlusStringGrid::BorderColor() const { return st_->borderColor_; }
bool TPlusStringGrid::Flat() const { return st_->flat_; }
// Hands out a bare pointer through get(), so st_ keeps ownership and callers must not delete the
// result. The same holds for the other getters here that end in get().
TBands* TPlusStringGrid::Bands() const { return st_->bands_.get(); }
TGrouping* TPlusStringGrid::Grouping() const { return st_->grouping_.get(); }
TSortSettings* TPlusStringGrid::SortSettings() const { return st_->sortSettings_.get(); }
TBackGround* TPlusStringGrid::BackGround() const { return st_->backGround_.get(); }
TSizeWhileTyping* TPlusStringGrid::SizeWhileTyping() const { return st_->sizeWhileTyping_.get(); }
TColumnSize* TPlusStringGrid::ColumnSize() const { return st_->columnSize_.get(); }
// Assigns into the settings object that st_ already holds, so a pointer obtained earlier from
// ColumnSize() still refers to the live object, and the caller keeps ownership of value.
// columnSize_ is dereferenced without a test and must have been created before this runs.
void TPlusStringGrid::SetColumnSize(TColumnSize* value) { st_->columnSize_->Assign(value); }
THTMLSettings* TPlusStringGrid::HTMLSettings() const { return st_->htmlSettings_.get(); }
void TPlusStringGrid::SetHTMLSettings(THTMLSettings* value) { st_->htmlSettings_->Assign(value); }
TPrintSettings* TPlusStringGrid::PrintSettings() const { return st_->printSettings_.get(); }
void TPlusStringGrid::SetPrintSettings(TPrintSettings* value) { st_->printSettings_->Assign(value); }
TDragScrollOptions* TPlusStringGrid::DragScrollOptions() const { return st_->dragScrollOptions_.get(); }
TSearchFooter* TPlusStringGrid::SearchFooter() const { return st_->searchFooter_.get(); }
TSyncGrid* TPlusStringGrid::SyncGrid() const { return st_->syncGrid_.get(); }
TFocusHelper* TPlusStringGrid::FocusHelper() const { return st_->focusHelper_.get(); }
TPlusHintInfo* TPlusStringGrid::OfficeHint() const { return st_->officeHint_.get(); }
TBitmap* TPlusStringGrid::RowIndicator() const { return st_->rowIndicator_.get(); }
TIntList* TPlusStringGrid::AutoMergeColumns() const { return st_->autoMergeColumns_.get(); }
TIntList* TPlusStringGrid::ColumnOrder() const { return st_->columnOrder_.get(); }
TIntList* TPlusStringGrid::InitialColWidths() const { return st_->initialColWidths_.get(); }
TStringList* TPlusStringGrid::FilterValues() const { return st_->filterValues_.get(); }
TMouseActions* TPlusStringGrid::MouseActions() const { return st_->mouseActions_.get(); }
TNavigation* TPlusStringGrid::Navigation() const { return st_->navigation_.get(); }
TSortIndexList* TPlusStringGrid::SortIndexList() const { return st_->sortIndexList_.get(); }
TFont* TPlusStringGrid::FixedFont() const { return st_->fixedFont_.get(); }
TFont* TPlusStringGrid::ActiveCellFont() const { return st_->activeCellFont_.get(); }
TStringList* TPlusStringGrid::ColumnHeaders() const { return st_->columnHeaders_.get(); }
TStringList* TPlusStringGrid::RowHeaders() const { return st_->rowHeaders_.get(); }
TIntList* TPlusStringGrid::RowModifiedFlags() const { return st_->rowModified_.get(); }
TIntList* TPlusStringGrid::RowDisabledFlags() const { return st_->rowDisabled_.get(); }
TIntList* TPlusStringGrid::SelectedRowOrder() const { return st_->selectedRowOrder_.get(); }
bool TPlusStringGrid::ActiveCellShow() const { return st_->activeCellShow_; }
// The container's unsigned size is cast to int to match the other row counts and keep later
// subtraction signed.
int TPlusStringGrid::HiddenRowCount() const { return int(st_->hiddenRows_.size()); }
// Accepts 0 to 512 and answers 0 for anything else, so 512 reads the table while 513 and -1 do
// not. The range test has to come before the cast, because -1 turned into size_t would be a huge
// index.
int TPlusStringGrid::SavedColumnWidth(int real) const { return real >= 0 && real < 513 ? st_->savedColWidths_[size_t(real)] : 0; }
TCellNode* TPlusStringGrid::CellNode() const { return st_->cellNode_.get(); }
TControlList* TPlusStringGrid::CellControlList() const { return st_->cellControlList_.get(); }
TScrollBar* TPlusStringGrid::CellScrollBar() const { return st_->cellScrollBar_; }
TPoint TPlusStringGrid::ScrollBarCell() const { return st_->scrollBarCell_; }
TGridLook TPlusStringGrid::Look() const { return st_->look_; }
bool TPlusStringGrid::AutoThemeAdapt() const { return st_->autoThemeAdapt_; }
TControlLook* TPlusStringGrid::ControlLook() const { return st_->controlLook_.get(); }
void TPlusStringGrid::SetControlLook(TControlLook* value) { st_->controlLook_->Assign(value); }
TGridProgressAppearance* TPlusStringGrid::ProgressAppearance() const { return st_->progressAppearance_.get(); }
TShowModified* TPlusStringGrid::ShowModified() const { return st_->showModified_.get(); }
TIntList* TPlusStringGrid::RowOrderList() const { return st_->rowOrderList_.get(); }
TIntList* TPlusStringGrid::ExcludedColumns() const { return st_->excludedColumns_.get(); }
// Returns a reference to the string inside st_, not a copy, so a caller that holds on to it sees
// later changes. Copy it to keep the earlier value for a comparison.
const String& TPlusStringGrid::EditorLoadedValue() const { return st_->editorLoadedValue_; }
const WideString& TPlusStringGrid::EditorLoadedWide() const { return st_->editorLoadedWide_; }
TStringList* TPlusStringGrid::LookupItems() const { return st_->lookupItems_.get(); }
bool TPlusStringGrid::FilterDropDownAuto() const { return st_->filterDropDownAuto_; }
TGridDropTarget* TPlusStringGrid::DropTarget() const { return st_->dropTarget_.get(); }
TDragCellsWindow* TPlusStringGrid::DragCellsWindow() const { return st_->dragCellsWindow_; }
TScrollStyle TPlusStringGrid::ScrollBars() const { return st_->scrollBarsValue_; }
TScrollBarAlways TPlusStringGrid::ScrollBarAlways() const { return st_->scrollBarAlways_; }
TScrollType TPlusStringGrid::ScrollType() const { return st_->scrollType_; }
TColor TPlusStringGrid::ScrollColor() const { return st_->scrollColor_; }
int TPlusStringGrid::ScrollWidth() const { return st_->scrollWidth_; }
bool TPlusStringGrid::ScrollProportional() const { return st_->scrollProportional_; }
TSearchPanel* TPlusStringGrid::SearchPanel() const { return st_->searchPanel_; }
TFilter* TPlusStringGrid::Filter() const { return st_->filter_.get(); }
TFilterDropDown* TPlusStringGrid::FilterDropDown() const { return st_->filterDropDown_.get(); }
bool TPlusStringGrid::FilterActive() const { return st_->filterActive_; }
int TPlusStringGrid::FilterDropDownRow() const { return st_->filterDropDownRow_; }
bool TPlusStringGrid::AutoSize() const { return st_->autoSize_; }
TFooterPanel* TPlusStringGrid::FooterPanel() const { return st_->footerPanel_; }
bool TPlusStringGrid::HideLastRow() const { return st_->hideLastRow_; }
// Only stores the flag. Unlike the setters built on SetAndRepaint, nothing is redrawn from here.
void TPlusStringGrid::SetHideLastRow(bool value) { st_->hideLastRow_ = value; }
int TPlusStringGrid::TickCount() const { return st_->tickCount_; }
bool TPlusStringGrid::BlinkPhase() const { return st_->blinkPhase_; }
bool TPlusStringGrid::Panning() const { return st_->panning_; }
TPoint TPlusStringGrid::PanAnchor() const { return st_->panAnchor_; }
int TPlusStringGrid::ZoomLevel() const { return st_->zoomLevel_; }
BYTE TPlusStringGrid::MouseZone() const { return st_->mouseZone_; }
UINT TPlusStringGrid::WheelMessage() const { return st_->wheelMessage_; }
TPoint TPlusStringGrid::SnapshotCell() const { return st_->cellSnapshot_; }
const String& TPlusStringGrid::SnapshotText() const { return st_->cellSnapshotText_; }
// Row indexes start at 0 and the fixed footers take up the bottom rows. With 10 rows and 2 footers
// the match is 10 - 2 - 1 = 7, leaving rows 8 and 9 as footers.
bool TPlusStringGrid::IsLastDataRow(int row) const { return row == RowCount() - st_->fixedFooters_ - 1; }
TPoint TPlusStringGrid::HoverFixedCell() const { return st_->hoverFixedCell_; }
unsigned TPlusStringGrid::SortDuration() const { return st_->sortDuration_; }
bool TPlusStringGrid::SelectionResizing() const { return st_->selectionResizing_; }
TPoint TPlusStringGrid::ListViewHoverCell() const { return st_->listViewHover_; }
TPoint TPlusStringGrid::HotButtonCell() const { return st_->hotButton_; }
TPoint TPlusStringGrid::LinkHoverCell() const { return st_->linkHover_; }
int TPlusStringGrid::LinkHoverAnchor() const { return st_->linkHoverAnchor_; }
const String& TPlusStringGrid::EnteredAnchor() const { return st_->enteredAnchor_; }
bool TPlusStringGrid::DragCandidate() const { return st_->dragCandidate_; }
int TPlusStringGrid::FilterListColumn() const { return st_->filterListColumn_; }
TListBox* TPlusStringGrid::FilterList() const { return st_->filterList_; }
TPopupButton* TPlusStringGrid::MoveIndicator() const { return st_->moveIndicator_; }
TPoint TPlusStringGrid::MoveTarget() const { return st_->moveTarget_; }
bool TPlusStringGrid::SpinUpPressed() const { return st_->spinUpMark_; }
bool TPlusStringGrid::SpinDownPressed() const { return st_->spinDownMark_; }
int TPlusStringGrid::HeaderIndex() const { return st_->headerIndex_; }
bool TPlusStringGrid::FixedColSizing() const { return st_->fixedColActive_; }
bool TPlusStringGrid::FixedColSizingHover() const { return st_->fixedColHover_; }
bool TPlusStringGrid::SizingHintShown() const { return st_->sizingHintShown_; }
TPoint TPlusStringGrid::DownPoint() const { return st_->downPoint_; }
void TPlusStringGrid::SetBorderColor(TColor value)
{
    SetAndRepaint(st_->borderColor_, value);
    // Runs after the new colour has been stored, so the border is not drawn with the old one. No
    // condition guards it, so it also runs when the same colour is set again.
    PaintLookBorder();
}
void TPlusStringGrid::RemoveRowsAddedByStep(const std::vector<int>& rows)
{
    RemoveRowSet(rows);
}

// Appends rows and returns their keys in row order. With 5 rows and a count of 3, first is 5, the
// grid grows to 8, and the keys of rows 5, 6 and 7 come back. A zero or negative count returns an
// empty list.
std::vector<uint64_t> TPlusStringGrid::AddRowsOfStep(int count)
{
    // Must be read before the resize, since afterwards the old end of the grid can no longer be
    // told from RowCount().
    const int first = RowCount();
    SetRowCount(first + std::max(0, count));
    std::vector<uint64_t> keys;
    keys.reserve(size_t(std::max(0, count)));
    // The bound is the grid's actual row count, not first + count, so keys are asked only for rows
    // that exist.
    for (int r = first; r < RowCount(); ++r)
        keys.push_back(RowKey(r));
    return keys;
}

std::vector<uint64_t> TPlusStringGrid::InsertRowsOfStep(int at, int count)
{
    // A position outside the present rows means append. This covers at equal to RowCount() and an
    // empty grid, where no position is valid.
    if (at < 0 || at >= RowCount())
        return AddRowsOfStep(count);
    // The difference from this count tells how many rows really arrived. Inserting 2 at row 4 of
    // 10 gives 12 - 10 = 2, so the keys of rows 4 and 5 are collected.
    const int before = RowCount();
    InsertRows(at, std::max(0, count));
    std::vector<uint64_t> keys;
    keys.reserve(size_t(RowCount() - before));
    for (int r = at; r < at + (RowCount() - before); ++r)
        keys.push_back(RowKey(r));
    return keys;
}

// Expects column indexes in ascending order without repeats. For {2, 3, 4, 7} it calls
// RemoveCols(7, 1) and then RemoveCols(2, 3). Working from the right keeps the indexes still to be
// handled valid, as removing a column shifts only those to its right.
void TPlusStringGrid::RemoveColsAddedByStep(const std::vector<int>& cols)
{
    // runs of neighbouring columns go at once, the rightmost run first
    for (size_t end = cols.size(); end > 0;) {
        size_t begin = end - 1;
        // The begin > 0 test comes first so that cols[begin - 1] is never read before the start of
        // the list.
        while (begin > 0 && cols[begin - 1] + 1 == cols[begin])
            --begin;
        if (cols[begin] >= 0)
            RemoveCols(cols[begin], int(end - begin));
        // The next run ends where this one began. As begin is always below end, each pass shortens
        // the rest and the loop finishes.
        end = begin;
    }
}

// A row counts as hidden if either the base grid or the records in hiddenRows_ say so. The records
// are consulted only when the base grid answers no.
bool TPlusStringGrid::RowKeyHidden(uint64_t key) const
{
    return TBaseGrid::RowKeyHidden(key) || st_->hiddenRows_.RecordHoldsRowKey(key);
}
// Answers the same question as RowKeyHidden for many keys at once, so a change to the rule in one
// must be made in the other. Results are matched by position, which needs both lists to follow the
// order of keys.
std::vector<char> TPlusStringGrid::RowKeysHidden(std::span<const uint64_t> keys) const
{
    std::vector<char> hidden = TBaseGrid::RowKeysHidden(keys);
    const std::vector<char> records = st_->hiddenRows_.RecordsHoldRowKeys(keys);
    // Each entry becomes 1 if either source is nonzero, so {0, 1, 0} merged with {0, 0, 1} gives
    // {0, 1, 1}.
    for (size_t k = 0; k < hidden.size(); ++k)
        hidden[k] = hidden[k] || records[k];
    return hidden;
}

int TPlusStringGrid::LastShownDataRow() const
{
    // The null test comes before Visible() because there may be no floating footer. With 10 rows
    // the result is 9, or 8 while the footer is visible; with no rows it is negative, so callers
    // must check before using it as an index. fixedFooters_ plays no part here, unlike in
    // IsLastDataRow.
    return RowCount() - 1 - (st_->floatingFooter_ && st_->floatingFooter_->Visible() ? 1 : 0);
}
