/*
 * Builds and tears down the string grid and runs its core: row and column counts, typed access to
 * cell text, copying between grids, and following window and form size changes. Settings and
 * helper objects live in one TState object created with the grid, and callbacks wired in the
 * constructor turn their changes into repaints, applied headers or merged columns. Typed cell
 * accessors check the position first, then work on the cell's text or its properties record.
 * Shrinking a dimension clears the leaving cells before the base class takes the new count.
 * Several setters hold back while the grid loads, and Loaded catches up on headers, widths and
 * requested fixed counts.
 */
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"
#include "components/grid/PlusGridEditLink.h"

#include "components/grid/HtmlRender.h"
#include "components/grid/TextRoutines.h"

#include "platform/framework/Forms.h"

#include "platform/framework/Graphics.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <locale.h>

namespace {

// Strict 32-bit integer: blanks, an optional sign, then decimal digits or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; the whole text must be consumed.
bool ParseStrictInt(const String& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    // A sign or prefix with nothing after it, such as "-" or "0x", ends here. A lone "0" is not
    // taken for a prefix and is read as decimal zero.
    if (i >= text.size())
        return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        // Character tests such as isdigit are undefined for negative values, which a plain char
        // may hold for bytes above 127.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps the 64-bit product from overflowing however long the
        // text is. The limit is one above INT32_MAX so that 2147483648 can still become the
        // negative -2147483648.
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    // Catches the one magnitude the loop lets through for the minus sign's sake: "2147483648"
    // fails here, "-2147483648" passes.
    if (signedValue > INT32_MAX || signedValue < INT32_MIN)
        return false;
    // The output is written only on success, so a failed parse leaves the caller's variable as it
    // was.
    value = int(signedValue);
    return true;
}

// The one conversion of a float format, or false when the pattern holds anything a single
// floating-point argument cannot safely fill.
bool SafeFloatFormat(const String& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // "%%" prints a percent sign and takes no argument, so the pair is skipped without being
        // counted.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        ++i;
        while (i < format.size() && String("-+ 0#").find(format[i]) != String::npos)
            ++i;
        // The width may have three digits. In "%1000f" the loop stops before the fourth digit, and
        // that digit then fails the test for a conversion letter. The precision below is held to
        // two digits in the same way.
        int digits = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])) && ++digits <= 3)
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            digits = 0;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])) && ++digits <= 2)
                ++i;
        }
        // A '*' would make printf read an int and an 'L' a long double, neither of which is
        // passed. Both are refused here because they are not one of the six letters.
        if (i >= format.size() || String("fFeEgG").find(format[i]) == String::npos)
            return false;
        ++conversions;
    }
    // With no conversion the number would not appear in the text, and a second one would read an
    // argument that was not passed.
    return conversions == 1;
}

} // namespace

// Runs from the grid's own initializer list: the TBaseGrid part already exists, so HasState can be
// called, but the grid's st_ is not set yet. A helper that receives the grid pointer must
// therefore not reach for st_ in its constructor.
TPlusStringGrid::TState::TState(TPlusStringGrid* grid)
    : cellNode_(std::make_unique<TCellNode>(grid)),
      cellControlList_(std::make_unique<TControlList>()), controlLook_(std::make_unique<TControlLook>(grid)),
      progressAppearance_(std::make_unique<TGridProgressAppearance>()),
      showModified_(std::make_unique<TShowModified>()), bands_(std::make_unique<TBands>()),
      sizeWhileTyping_(std::make_unique<TSizeWhileTyping>()),
      columnSize_(std::make_unique<TColumnSize>(grid)), htmlSettings_(std::make_unique<THTMLSettings>()),
      printSettings_(std::make_unique<TPrintSettings>(grid)),
      dragScrollOptions_(std::make_unique<TDragScrollOptions>()),
      searchFooter_(std::make_unique<TSearchFooter>(grid, grid->HasState(csDesigning) && !grid->HasState(csLoading))),
      syncGrid_(std::make_unique<TSyncGrid>(grid)), focusHelper_(std::make_unique<TFocusHelper>(grid)),
      officeHint_(std::make_unique<TPlusHintInfo>()), rowIndicator_(std::make_unique<TBitmap>()),
      autoMergeColumns_(std::make_unique<TIntList>(-1, -1)), columnOrder_(std::make_unique<TIntList>(-1, -1)),
      initialColWidths_(std::make_unique<TIntList>(-1, -1)), filterValues_(std::make_unique<TStringList>()),
      grouping_(std::make_unique<TGrouping>()), sortSettings_(std::make_unique<TSortSettings>(grid)),
      backGround_(std::make_unique<TBackGround>(grid)), mouseActions_(std::make_unique<TMouseActions>()),
      navigation_(std::make_unique<TNavigation>()), sortIndexList_(std::make_unique<TSortIndexList>()),
      fixedFont_(std::make_unique<TFont>()), activeCellFont_(std::make_unique<TFont>()),
      columnHeaders_(std::make_unique<TStringList>()), rowHeaders_(std::make_unique<TStringList>()),
      rowModified_(std::make_unique<TIntList>(-1, -1)), rowDisabled_(std::make_unique<TIntList>(-1, -1)),
      selectedRowOrder_(std::make_unique<TIntList>(-1, -1)),
      filter_(std::make_unique<TFilter>(grid))
{
}

// The unique_ptr members delete their helpers here, which requires the helper types to be complete
// at this point.
TPlusStringGrid::TState::~TState() = default;

// Creates the state, sets the defaults, wires the helpers' callbacks and, at run time, hooks into
// the owning form. The callbacks capture this, so a helper must not fire one after the grid is
// gone.
TPlusStringGrid::TPlusStringGrid(TComponent* owner) : TBaseGrid(owner), st_(std::make_unique<TState>(this))
{
    st_->columnVisible_.fill(true);
    FixedLookColors.From = TColor(0xFFFFFF);
    FixedLookColors.To = ColorToRGB(clBtnFace);
    GridColorSet.Colors[0] = GridColorSet.Colors[1] = clNone;
    st_->progressAppearance_->OnChange = [this](TObject*) { Invalidate(); };
    st_->searchFooter_->OnChange = [this](TObject*) { UpdateSearchPanel(); };
    st_->showModified_->OnChange = [this](TObject* sender) { ShowModifiedChanged(sender); };
    // Name and style are set before OnChange is attached, so these defaults do not trigger the
    // repaint callback. The active cell font below follows the same order.
    st_->fixedFont_->Name = "Tahoma";
    st_->fixedFont_->Style = TFontStyles() << fsBold;
    st_->fixedFont_->OnChange = [this](TObject*) { Invalidate(); };
    st_->activeCellFont_->Style = TFontStyles() << fsBold;
    st_->activeCellFont_->OnChange = [this](TObject*) { Invalidate(); };
    st_->bands_->OnChange = [this](TObject* sender) { BandsChanged(sender); };
    st_->columnHeaders_->OnChange = [this](TStringList&) {
        ColumnHeadersChanging();
        ApplyColumnHeaders();
    };
    st_->rowHeaders_->OnChange = [this](TStringList&) { ApplyRowHeaders(); };
    // Existing merges are split before the listed columns are merged again; otherwise a column
    // taken off the list would stay merged.
    st_->autoMergeColumns_->OnListChange = [this](TObject*, int, int) {
        SplitAllMergedCells();
        MergeListedColumns();
    };
    // Ignoring duplicates works together with sorting: a string list looks for an existing equal
    // entry only while it is sorted.
    st_->filterValues_->Duplicates = dupIgnore;
    st_->filterValues_->SetSorted(true);
    st_->mouseActions_->OnSettingsChange = [this](TObject*) { Invalidate(); };
    // This helper is built without a grid pointer, so it asks for the design state through the
    // callback and gets the answer in the reference parameter.
    st_->mouseActions_->OnQueryDesigning = [this](TObject*, bool& designing) { designing = HasState(csDesigning); };
    ControlStyle << csAcceptsControls;
    SetRowCount(10);
    SetDefaultRowHeight(22);
    // Set by hand because SetDefaultRowHeight copies its value into the fixed row height only at
    // design time.
    st_->fixedRowHeight_ = DefaultRowHeight();
    WordWrap = true;
    SetScrollBars(ssBoth);
    SetWidth(400);
    SetHeight(250);
    st_->scrollWidth_ = GetSystemMetrics(SM_CXVSCROLL);
    InitialLeftCol = LeftCol();
    InitialTopRow = TopRow();
    if (!HasState(csDesigning))
        st_->editFrameWindow_ = new TGridFocusWindow(this);
    // a grid on a form at run time follows the form's size changes (SizeWithForm, stretching)
    if (auto* form = dynamic_cast<TForm*>(owner); form && !HasState(csDesigning)) {
        // The form has one resize handler, so the previous one is kept: OwnerFormResize calls it
        // and the destructor puts it back. The separate flag is needed because the saved handler
        // may itself be empty.
        st_->savedFormResize_ = form->OnResize;
        st_->formResizeKept_ = true;
        form->OnResize = [this](TObject* sender) { OwnerFormResize(sender); };
        // Starting size from which OwnerFormResize works out how far the form has grown or shrunk.
        OwnerFormWidth = form->Width();
        OwnerFormHeight = form->Height();
    }
}

// Unhooks the grid from its surroundings first, then stores the column widths while the columns
// still exist, and frees the hidden rows last.
TPlusStringGrid::~TPlusStringGrid()
{
    // The edit frame is hidden only when it currently belongs to this grid, so another grid's
    // frame stays up.
    if (ActiveFrameGrid() == this)
        HideEditFrame();
    // The hook installed on the form holds a pointer to this grid, so a form that lives on must
    // get its earlier handler back. A form already being destroyed is left alone.
    if (st_->formResizeKept_ && !HasState(csDesigning))
        if (auto* form = dynamic_cast<TForm*>(Owner()); form && !form->HasState(csDestroying))
            form->OnResize = st_->savedFormResize_;
    StopDragScrollTimer();
    if (st_->columnSize_->Save) {
        // Destructors are noexcept by default, so an exception escaping from the store would end
        // the program.
        try {
            StoreColumnWidths();
        } catch (...) {
            // a layout store that cannot be written loses this layout, not the grid
        }
    }
    // From here on OwnerFormResize and CreateWnd return at once, so a late call does no work on a
    // half-destroyed grid.
    st_->destroying_ = true;
    // hidden rows give their records back to the grid's bookkeeping, which frees them
    st_->hiddenRows_.DropPending([this](TObject* object) {
        if (auto* record = dynamic_cast<TCellProperties*>(object))
            ReleaseCellProperties(record);
    });
    for (TGridItem* item : st_->hiddenRows_)
        FreeGridItem(item);
    // The items were deleted in the loop above, so the list now holds only dangling pointers,
    // which must go.
    st_->hiddenRows_.clear();
}

// Deletes a hidden row's item after handing its cell records to ReleaseCellProperties. Attached
// objects of other types are not touched by the loop, and null is accepted.
void TPlusStringGrid::FreeGridItem(TGridItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < item->LineCount(); ++i)
        if (auto* record = dynamic_cast<TCellProperties*>(item->LineObject(i)))
            ReleaseCellProperties(record);
    delete item;
}

// Who owns the attached object depends on the cell type. Image lists and balloons own CellData
// outright, picture-like types only when CellCreated is set, and icons keep theirs in CellData2.
// For the check box and radio button types, CellAngle equal to 1 marks ownership. Types that fall
// to the default free nothing, so a new type that owns data needs its own case.
TCellGraphic::~TCellGraphic()
{
    switch (CellType) {
    case ctBitmap:
    case ctRadio:
    case ctPicture:
    case ctFilePicture:
    case ctBitButton:
        if (CellCreated)
            delete CellData;
        break;
    case ctImages:
    case ctBalloon:
        delete CellData;
        break;
    case ctIcon:
        if (CellCreated)
            delete CellData2;
        break;
    case ctCheckBox:
    case ctDataCheckBox:
    case ctRadioButton:
        if (CellAngle == 1)
            delete CellData;
        break;
    default:
        break;
    }
}

void TCellGraphic::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCellGraphic*>(source);
    // A null source, a source of another type or the object itself leaves the values unchanged.
    if (!other || other == this)
        return;
    CellType = other->CellType;
    CellVAlign = other->CellVAlign;
    CellHAlign = other->CellHAlign;
    CellIndex = other->CellIndex;
    CellTransparent = other->CellTransparent;
    CellValue = other->CellValue;
    CellAngle = other->CellAngle;
    CellBoolean = other->CellBoolean;
    CellErrFrom = other->CellErrFrom;
    CellErrLen = other->CellErrLen;
    CellText = other->CellText;
    CellCreated = other->CellCreated;
    CellColor = other->CellColor;
    CellColor2 = other->CellColor2;
}

// Computes the drawn size of a picture in a cell, with CellIndex taken off both sides as a margin.
// Here CellAngle is the fitting mode: 1 stretches, 2 fits while keeping proportions, 3 keeps the
// natural size if it fits and stretches otherwise, 4 does the same but shrinks in proportion, and
// other values give the natural size. A 200 by 100 picture in a 104 by 104 cell with CellIndex 4
// and mode 2 has factors 0.5 and 1, giving 100 by 50.
TSize TCellGraphic::FitPictureSize(int width, int height) const
{
    int pw = 0, ph = 0;
    if (auto* picture = dynamic_cast<TPicture*>(CellData)) {
        pw = picture->Width();
        ph = picture->Height();
    } else if (auto* file = dynamic_cast<TFilePicture*>(CellData)) {
        pw = file->Width();
        ph = file->Height();
    }
    const int w = width - CellIndex, h = height - CellIndex;
    // An empty or missing picture has size 0. The factor 1 avoids a division by zero, whose
    // infinite result times 0 would not be a number.
    const double fx = pw > 0 ? double(w) / pw : 1.0;
    const double fy = ph > 0 ? double(h) / ph : 1.0;
    // The smaller factor decides, so the picture fits in both directions. The limiting side takes
    // the available length exactly and only the other side is rounded.
    auto keepAspect = [&](double ax, double ay) {
        if (ax >= ay)
            return TSize{int(std::lround(pw * ay)), h};
        return TSize{w, int(std::lround(ph * ax))};
    };
    switch (CellAngle) {
    case 1:
        return TSize{w, h};
    case 2:
        return keepAspect(fx, fy);
    case 3:
        return w >= pw && h >= ph ? TSize{pw, ph} : TSize{w, h};
    case 4:
        if (w >= pw && h >= ph)
            return TSize{pw, ph};
        // Capping at 1 keeps a side with room to spare from asking for enlargement. A 50 by 200
        // picture in 100 by 100 has factors 2, capped to 1, and 0.5, so it comes out 25 by 100.
        return keepAspect(std::min(fx, 1.0), std::min(fy, 1.0));
    default:
        return TSize{pw, ph};
    }
}

void TGrouping::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TGrouping*>(source);
    if (!other || other == this)
        return;
    GroupCountFormat = other->GroupCountFormat;
    HeaderColor = other->HeaderColor;
    HeaderColorTo = other->HeaderColorTo;
    HeaderTextColor = other->HeaderTextColor;
    HeaderUnderline = other->HeaderUnderline;
    MergeHeader = other->MergeHeader;
    MergeSummary = other->MergeSummary;
    ShowGroupCount = other->ShowGroupCount;
    SummaryColor = other->SummaryColor;
    SummaryColorTo = other->SummaryColorTo;
    SummaryTextColor = other->SummaryTextColor;
    SummaryLine = other->SummaryLine;
}

// ---------------------------------------------------------------- dimensions

void TPlusStringGrid::SetRowCount(int value)
{
    // The grid keeps at least one row, so zero and negative counts become 1.
    value = std::max(1, value);
    // The clean-up needs the old row count, so it has to finish before the base class takes the
    // new one. Going from 10 rows to 6 clears rows 6 to 9 and passes a shift of 4 for the hidden
    // rows.
    if (value < RowCount()) {
        // the rows that leave take their cells with them
        const bool moving = RowsMoving;
        RowsMoving = false;
        // Merged areas reaching across the new last row are split first, so that no span points at
        // rows that are about to go.
        SplitMergesCutBy(0, value, TotalColCount() - 1, RowCount() - 1);
        // The store can hold more columns than the grid counts, and the leaving rows must be
        // cleared in those as well.
        ClearRect(0, value, std::max(TotalColCount(), StoreColCount()) - 1, RowCount() - 1);
        RowsMoving = moving;
        TruncateStoreRows(value);
        // hidden rows keep their place among the rows that stay: each moves up by the shown
        // rows that left before it
        ShiftHiddenForRemoval(DisplayToRealRow(value), RowCount() - value);
        // Selection flags past the new end are dropped, unless persistent row selection is to
        // remember them.
        if (int(st_->selectedRows_.size()) > value && !st_->mouseActions_->RowSelectPersistent)
            st_->selectedRows_.resize(size_t(value));
    }
    TBaseGrid::SetRowCount(value);
    DisplayRowLimit = value;
    // A fixed count that once did not fit is tried again. With 3 fixed rows requested, a grid cut
    // to 2 rows and later grown to 5 gets its 3 back.
    if (FixedRowAlways && RequestedFixedRows < RowCount())
        SetFixedRows(RequestedFixedRows);
    HighestRowCount = std::max(HighestRowCount, value);
}

// The value counts shown columns, while the store and the visibility flags use real column
// indexes, so the cut-off point is converted first. As with rows, the clean-up runs before the
// base class changes the count.
void TPlusStringGrid::SetColCount(int value)
{
    value = std::max(1, value);
    if (value < ColCount()) {
        // the columns from the first one that leaves take their cells with them, hidden ones
        // among them included
        const int total = TotalColCount();
        // With five columns of which real column 1 is hidden, a new count of 2 keeps real columns
        // 0 and 2. Display column 2 is real column 3, so clearing starts there and column 1 stays
        // hidden.
        const int first = DisplayToRealColumn(value);
        const bool moving = RowsMoving;
        RowsMoving = false;
        ClearRect(first, 0, std::max(total, StoreColCount()) - 1, RowCount() - 1);
        RowsMoving = moving;
        // Hidden columns that leave are marked visible and taken off the hidden count. Otherwise
        // the count would include columns that no longer exist, and a column added later at that
        // index would start out hidden. The flag table is read only up to index 511.
        for (int c = first; c < std::min(total, 512); ++c)
            if (!st_->columnVisible_[size_t(c)]) {
                st_->columnVisible_[size_t(c)] = true;
                --HiddenColCount;
            }
        if (!st_->hiddenRows_.empty())
            SplitHiddenMerges();
        // Hidden rows keep their cells in items of their own, which must lose the same columns.
        // Cutting from the end leaves the indexes of the remaining cells unchanged.
        for (TGridItem* item : st_->hiddenRows_)
            while (item->Items->Count() > first) {
                // The record is released before Delete drops the slot that refers to it.
                if (auto* record = dynamic_cast<TCellProperties*>(item->Items->Objects(item->Items->Count() - 1)))
                    ReleaseCellProperties(record);
                item->Items->Delete(item->Items->Count() - 1);
            }
    }
    TBaseGrid::SetColCount(value);
    if (FixedColAlways && RequestedFixedCols < ColCount())
        SetFixedCols(RequestedFixedCols);
    HighestColCount = std::max(HighestColCount, value);
}

// Reports one fixed row under FixedRowAlways even when the base class has none. Code that needs
// the count really set, such as Assign, Loaded and SetFixedRowHeight, asks TBaseGrid directly.
int TPlusStringGrid::FixedRows() const
{
    const int rows = TBaseGrid::FixedRows();
    return rows == 0 && FixedRowAlways ? 1 : rows;
}

int TPlusStringGrid::FixedCols() const
{
    const int cols = TBaseGrid::FixedCols();
    return cols == 0 && FixedColAlways ? 1 : cols;
}

// Under FixedRowAlways at least one row stays scrollable: asking for 5 in a grid of 3 rows applies
// 2. The request itself is remembered as 5, so SetRowCount can apply it once there is room. While
// loading nothing is remembered, because Loaded takes the request from the base class.
void TPlusStringGrid::SetFixedRows(int value)
{
    int rows = value;
    if (FixedRowAlways && value >= RowCount())
        rows = RowCount() - 1;
    TBaseGrid::SetFixedRows(rows);
    if (!Loading())
        RequestedFixedRows = value;
}

// Follows the same rule as SetFixedRows, with SetColCount applying the remembered request later.
void TPlusStringGrid::SetFixedCols(int value)
{
    int cols = value;
    if (FixedColAlways && value >= ColCount())
        cols = ColCount() - 1;
    TBaseGrid::SetFixedCols(cols);
    if (!Loading())
        RequestedFixedCols = value;
}

void TPlusStringGrid::SetDefaultRowHeight(int value)
{
    TBaseGrid::SetDefaultRowHeight(value);
    if (HasState(csDesigning))
        st_->fixedRowHeight_ = value;
    // A floating footer follows the default height; its visible panel is one pixel lower than a
    // row.
    if (st_->floatingFooter_) {
        st_->floatingFooter_->FooterHeight = value;
        if (st_->footerPanel_ && st_->floatingFooter_->Visible())
            st_->footerPanel_->SetHeight(value - 1);
    }
}

void TPlusStringGrid::SetFixedRowHeight(int value)
{
    // The value is stored even during loading, when the row heights themselves are not touched
    // yet.
    st_->fixedRowHeight_ = value;
    if (Loading())
        return;
    if (value == DefaultRowHeight()) {
        SetDefaultRowHeight(value);
        return;
    }
    // Uses the base count, so a fixed row that FixedRows only reports because of FixedRowAlways is
    // not resized.
    for (int r = 0; r < TBaseGrid::FixedRows(); ++r)
        SetRowHeights(r, value);
}

void TPlusStringGrid::SetFixedColWidth(int value)
{
    // A width equal to the default does nothing, so this call does not bring back fixed columns
    // that were widened one by one.
    if (Loading() || value == DefaultColWidth())
        return;
    for (int c = 0; c < TBaseGrid::FixedCols(); ++c)
        SetColWidths(c, value);
}

void TPlusStringGrid::SetFixedFooters(int value)
{
    st_->fixedFooters_ = value;
    Invalidate();
}

void TPlusStringGrid::SetFixedRightCols(int value)
{
    st_->fixedRightCols_ = value;
    Invalidate();
}

void TPlusStringGrid::InvalidateUnlessUpdating()
{
    // Inside an update block the repaint is skipped, so the code that ends the block is
    // responsible for it.
    if (UpdateCount == 0)
        Invalidate();
}

void TPlusStringGrid::SetVAlignment(TVAlignment value)
{
    st_->vAlignment_ = value;
    // The flag value is derived from the alignment and must change along with it; anything other
    // than centre or bottom gives 0.
    VAlignFlags = value == vtaCenter ? 4 : value == vtaBottom ? 8 : 0;
    InvalidateUnlessUpdating();
}

void TPlusStringGrid::SetWordWrap(bool value)
{
    WordWrap = value;
    InvalidateUnlessUpdating();
}

void TPlusStringGrid::SetShowSelection(bool value)
{
    if (value == ShowSelection)
        return;
    ShowSelection = value;
    Invalidate();
}

void TPlusStringGrid::SetFlat(bool value)
{
    st_->flat_ = value;
    if (!Loading())
        Invalidate();
}

// ---------------------------------------------------------------- cells

bool TPlusStringGrid::IsValidCell(int col, int row) const
{
    // The accessors below share this test. A setter given a position outside the grid does
    // nothing, while the getters answer 0 for numbers and clNone for a colour.
    return col >= 0 && row >= 0 && col < GetAllColCount() && row < RowCount();
}

void TPlusStringGrid::RepaintCellAt(int col, int row)
{
    if (UpdateCount == 0)
        InvalidateCell(col, row);
}

void TPlusStringGrid::SetCellInteger(int col, int row, int value)
{
    if (IsValidCell(col, row))
        SetCellText(col, row, std::to_string(value));
}

// An empty cell, a lone "-" and a position outside the grid read as 0. Other text must be a
// complete integer once trimmed: "$1F" gives 31, while "12a" throws.
int TPlusStringGrid::GetCellInteger(int col, int row)
{
    String text = IsValidCell(col, row) ? Trim(GetCellText(col, row)) : String();
    if (text.empty() || text == "-")
        text = "0";
    int value = 0;
    if (!ParseStrictInt(text, value))
        throw EPlusGridError("Cell does not contain integer value");
    return value;
}

String TPlusStringGrid::FormatFloatValue(double value) const
{
    // FloatFormat can be changed from outside, and a pattern that does not match the single double
    // passed below would make snprintf undefined. The reference keeps the temporary string alive
    // until the method returns.
    const String& format = SafeFloatFormat(FloatFormat) ? FloatFormat : String("%.2f");
    char buffer[512];
    // written in the C locale: the process's locale (a German one writes "7,00") never puts its
    // decimal separator into a number, which takes the one of the format settings below
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // uselocale switches the calling thread only, so other threads keep their locale. If the C
    // locale could not be created, both the switch and the restore are skipped.
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(nullptr);
    const int n = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    if (cLocale)
        uselocale(previous);
    // snprintf returns the length the full text would have had, not what it wrote. The pattern
    // "%600f" returns 600, but only the 511 characters in the buffer are taken. A negative result
    // means failure and gives empty text.
    String text = n < 0 ? String() : String(buffer, size_t(std::min(n, int(sizeof buffer) - 1)));
    const char separator = FormatSettings().DecimalSeparator;
    if (separator != '.')
        for (char& c : text)
            if (c == '.')
                c = separator;
    return text;
}

void TPlusStringGrid::SetCellFloat(int col, int row, double value)
{
    if (IsValidCell(col, row))
        SetCellText(col, row, FormatFloatValue(value));
}

double TPlusStringGrid::GetCellFloat(int col, int row)
{
    // the number the cell shows, read as a typed one ("1,5" is none: no value other than the one
    // shown); a number beyond the range of a double is none either: no infinity leaves the accessor
    double value = 0;
    if (IsValidCell(col, row) && ReadFormattedNumber(GetCellText(col, row), value) != NumberRead::Ok)
        throw EPlusGridError("Cell does not contain a float value");
    return value;
}

void TPlusStringGrid::SetCellDate(int col, int row, TDateTime value)
{
    // A date of zero or below empties the cell, unless WriteZeroDates asks for it to be written
    // out.
    if (IsValidCell(col, row))
        SetCellText(col, row, value > 0 || WriteZeroDates ? DateToStr(value) : String());
}

void TPlusStringGrid::SetColors(int col, int row, TColor value)
{
    if (!IsValidCell(col, row))
        return;
    EnsureCellProperties(col, row)->SetBrushColor(value);
    RepaintCellAt(col, row);
}

// Reading looks the record up without asking for one to be made, as the setters do, so a cell
// without a record reports clNone.
TColor TPlusStringGrid::GetColors(int col, int row) const
{
    const TCellProperties* record = IsValidCell(col, row) ? CellProperties(col, row) : nullptr;
    return record ? record->BrushColor() : clNone;
}

void TPlusStringGrid::SetColorsTo(int col, int row, TColor value)
{
    if (!IsValidCell(col, row))
        return;
    EnsureCellProperties(col, row)->SetBrushColorTo(value);
    RepaintCellAt(col, row);
}

void TPlusStringGrid::SetFontColors(int col, int row, TColor value)
{
    if (!IsValidCell(col, row))
        return;
    EnsureCellProperties(col, row)->FontColor = value;
    RepaintCellAt(col, row);
}

String TPlusStringGrid::GetVersion() const
{
    const uint32_t version = 0x03040200;
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

// ---------------------------------------------------------------- lifecycle

void TPlusStringGrid::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TPlusStringGrid*>(source);
    if (!other || other == this)
        return;
    Font()->Assign(other->Font());
    SetActiveCellColor(other->st_->activeCellColor_);
    SetActiveCellColorTo(other->st_->activeCellColorTo_);
    SetActiveCellFont(other->ActiveCellFont());
    SetActiveCellShow(other->st_->activeCellShow_);
    SetActiveRowShow(other->ActiveRowShow());
    Align = other->Align;
    AutoNumAlign = other->AutoNumAlign;
    AutoFilterUpdate = other->AutoFilterUpdate;
    st_->mouseActions_->Assign(other->st_->mouseActions_.get());
    st_->navigation_->Assign(other->st_->navigation_.get());
    st_->grouping_->Assign(other->st_->grouping_.get());
    st_->searchFooter_->Assign(other->st_->searchFooter_.get());
    st_->printSettings_->Assign(other->st_->printSettings_.get());
    st_->htmlSettings_->Assign(other->st_->htmlSettings_.get());
    st_->bands_->Assign(other->st_->bands_.get());
    CellNode()->Assign(other->CellNode());
    st_->sortSettings_->Assign(other->st_->sortSettings_.get());
    st_->dragScrollOptions_->Assign(other->st_->dragScrollOptions_.get());
    st_->columnSize_->Assign(other->st_->columnSize_.get());
    st_->syncGrid_->Assign(other->st_->syncGrid_.get());
    st_->focusHelper_->Assign(other->st_->focusHelper_.get());
    st_->officeHint_->Assign(other->st_->officeHint_.get());
    // Copied before the counts because SetRowCount, SetFixedRows and FixedRows all consult it.
    FixedRowAlways = other->FixedRowAlways;
    SetColCount(other->ColCount());
    SetRowCount(other->RowCount());
    // Must follow the counts, since the clamping compares against them. The source's base value is
    // read because its FixedRows may report an implied 1.
    SetFixedRows(other->TBaseGrid::FixedRows());
    SetFixedCols(other->TBaseGrid::FixedCols());
    // Defaults come before the single column widths and row heights set further down, so that the
    // individual sizes have the last word.
    SetDefaultColWidth(other->DefaultColWidth());
    SetDefaultRowHeight(other->DefaultRowHeight());
    SetFixedRowHeight(other->FixedRowHeight());
    SetFixedColWidth(other->FixedColWidth());
    InvalidEntryIcon = other->InvalidEntryIcon;
    SetOptions(other->Options());
    for (int c = 0; c < ColCount(); ++c)
        SetColWidths(c, other->ColWidths(c));
    // Assigning the list runs its OnChange handler, which applies the headers to the grid, so the
    // column count has to be settled by now.
    st_->columnHeaders_->Assign(*other->st_->columnHeaders_);
    for (int r = 0; r < RowCount(); ++r)
        SetRowHeights(r, other->RowHeights(r));
    ScrollSynch = other->ScrollSynch;
    ScrollHints = other->ScrollHints;
    SetScrollBarAlways(other->st_->scrollBarAlways_);
    SetScrollProportional(other->st_->scrollProportional_);
    SetScrollBars(other->st_->scrollBarsValue_);
    SetScrollColor(other->st_->scrollColor_);
    SetScrollType(other->st_->scrollType_);
    SetScrollWidth(other->st_->scrollWidth_);
    // Cell texts come last, once the size and layout can take them, and they overwrite any header
    // text applied earlier at the same position.
    CopyCellsFrom(other);
}

void TPlusStringGrid::CopyCellsFrom(TPersistent* source)
{
    auto* other = dynamic_cast<TPlusStringGrid*>(source);
    if (!other || other == this)
        return;
    // what a text cell stream of the whole grid carries: its size, the column widths and
    // every non-empty cell text, read in through the load-cell hook
    SetColCount(other->ColCount());
    SetRowCount(other->RowCount());
    for (int c = 0; c < ColCount(); ++c)
        SetColWidths(c, other->ColWidths(c));
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            // Both grids convert the shown column with their own mapping, because they may hide
            // different columns. Empty source cells are passed over, so text already in this grid
            // at such a position stays.
            const String text = other->GetRawCell(other->DisplayToRealColumn(c), r);
            if (!text.empty())
                LoadCellText(DisplayToRealColumn(c), r, text);
        }
    CellsChanged(TRect(0, 0, ColCount(), RowCount()));
}

// Finishes what the setters left undone during loading. Saved column widths are restored before
// StoreInitialColWidths runs, so the restored widths are the ones recorded as initial.
void TPlusStringGrid::Loaded()
{
    TBaseGrid::Loaded();
    ApplyColumnHeaders();
    ApplyRowHeaders();
    if (st_->columnSize_->Save)
        RestoreColumnWidths();
    // SetFixedRows and SetFixedCols remember no request while loading, so the loaded counts are
    // taken over here.
    RequestedFixedRows = TBaseGrid::FixedRows();
    RequestedFixedCols = TBaseGrid::FixedCols();
    MinRowHeight = DefaultRowHeight();
    MinColumnWidth = 10;
    HighestRowCount = RowCount();
    LoadedOnce = true;
    // The base option is exchanged for the grid's own AlwaysEdit setting, so only one of the two
    // keeps the editor open.
    if (Options().Contains(goAlwaysShowEditor)) {
        SetOptions(Options() >> goAlwaysShowEditor);
        st_->navigation_->AlwaysEdit = true;
    }
    st_->searchFooter_->SetAutoThemeAdapt(false);
    UpdateScrollBarsAlways(false);
    StoreInitialColWidths();
    ResetColumnOrder();
}

void TPlusStringGrid::CreateWnd()
{
    if (st_->destroying_)
        return;
    TBaseGrid::CreateWnd();
    if (!Parent())
        return;
    // A grid created in code is not streamed, so Loaded does not run for it; restoring here covers
    // that case too.
    if (st_->columnSize_->Save)
        RestoreColumnWidths();
    // Flat scroll bars belong to the window, so their type, width and colour are applied again
    // whenever a new window is created.
    if (st_->scrollType_ != ssNormal && !Loading()) {
        InitFlatScrollBars();
        ApplyFlatScrollWidth();
        ApplyFlatScrollColor();
    }
}

void TPlusStringGrid::SetBounds(int left, int top, int width, int height)
{
    // Rounds the height down to whole rows. With rows of 22, a height of 250 and no scroll bar, h
    // is 248, of which 242 is whole rows, and the result is 246. Passing 246 again gives 246, so
    // repeated calls do not shrink the grid further. The test for a positive row height prevents a
    // division by zero.
    if (IntegralHeight && UpdateCount == 0 && DefaultRowHeight() > 0) {
        // Room for the horizontal scroll bar is set aside only when some columns do not fit in
        // view.
        const int s = VisibleColCount() + FixedCols() < ColCount() ? GetSystemMetrics(SM_CYHSCROLL) : 0;
        const int b = 2; // the grid's single border
        const int h = height - s - b;
        height = h - (h % DefaultRowHeight()) + s + 2 * b;
    }
    TBaseGrid::SetBounds(left, top, width, height);
    PaintLookBorder();
}

void TPlusStringGrid::Resize()
{
    TBaseGrid::Resize();
    if (OnResizeGrid)
        OnResizeGrid(this);
    // A gradient is spread over the grid's whole area, so a new size changes it everywhere and not
    // only in the newly exposed part.
    if (st_->backGround_->IsGradient() && st_->backGround_->ColorTo() != clNone)
        Invalidate();
    UpdateScrollBarsAlways(false);
    ScrollBarsUpdated();
    if (HasState(csDesigning))
        Invalidate();
}

// Stands in for the form's own resize handler: it resizes the grid first, then calls the saved
// handler, and stretches the column last so that it sees the final width.
void TPlusStringGrid::OwnerFormResize(TObject* sender)
{
    if (HasState(csDesigning) || st_->destroying_)
        return;
    if (auto* form = dynamic_cast<TForm*>(sender); form && SizeWithForm) {
        const int w = Width() + form->Width() - OwnerFormWidth;
        const int h = Height() + form->Height() - OwnerFormHeight;
        // A size that would reach zero or less is refused and the reference size is kept, so the
        // grid recovers exactly. With a grid of 400 on a form of 800, shrinking the form to 300
        // would give -100 and is skipped; growing it to 700 then gives 300.
        if (w > 0 && h > 0) {
            SetBounds(Left(), Top(), w, h);
            OwnerFormWidth = form->Width();
            OwnerFormHeight = form->Height();
        }
    }
    if (st_->savedFormResize_) {
        try {
            st_->savedFormResize_(sender);
        } catch (...) {
            // the form's own handler may fail; the grid still follows the form
        }
    }
    if (st_->columnSize_->Stretch())
        StretchColumn(st_->columnSize_->StretchColumn);
}

String TPlusStringGrid::GetEditMask(int col, int row)
{
    String value = EditMaskText;
    // The handler receives the common mask by reference and may replace it for this cell; without
    // a handler the common mask applies.
    if (OnGetEditMask)
        OnGetEditMask(this, col, row, value);
    return value;
}

// The search starts at the control itself, so a form is its own answer and the nearest enclosing
// form wins. Null, or a control outside any form, gives null.
TForm* TPlusStringGrid::FindParentForm(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* form = dynamic_cast<TForm*>(c))
            return form;
    return nullptr;
}

// ---------------------------------------------------------------- settings with their own setters

void TPlusStringGrid::SetHighlightColor(TColor value)
{
    if (value == st_->highlightColor_)
        return;
    st_->highlightColor_ = value;
    // The renderer takes the two highlight colours as a pair, so a change to one has to pass along
    // the other's current value.
    SetHtmlHighlightColors(st_->highlightColor_, st_->highlightTextColor_);
    Invalidate();
}

void TPlusStringGrid::SetHighlightTextColor(TColor value)
{
    if (value == st_->highlightTextColor_)
        return;
    st_->highlightTextColor_ = value;
    SetHtmlHighlightColors(st_->highlightColor_, st_->highlightTextColor_);
    Invalidate();
}

void TPlusStringGrid::SetActiveCellShow(bool value)
{
    st_->activeCellShow_ = value;
    Invalidate();
}

void TPlusStringGrid::SetActiveCellColor(TColor value)
{
    st_->activeCellColor_ = value;
    Invalidate();
}

void TPlusStringGrid::SetActiveCellColorTo(TColor value)
{
    st_->activeCellColorTo_ = value;
    Invalidate();
}

// The font is copied into the grid's own object and the caller keeps the one passed in. Null
// leaves the current font as it is.
void TPlusStringGrid::SetActiveCellFont(TFont* value)
{
    if (value)
        st_->activeCellFont_->Assign(value);
    Invalidate();
}

void TPlusStringGrid::SetShowDesignHelper(bool value)
{
    if (value == st_->showDesignHelper_)
        return;
    st_->showDesignHelper_ = value;
    Invalidate();
}

void TPlusStringGrid::SetBackGround(TBackGround* value)
{
    // Copies the settings rather than adopting the object, so the grid pointer and ownership set
    // up in TState stay intact.
    if (value)
        st_->backGround_->Assign(value);
    Invalidate();
}

// Unlike the setters for font and background, null has a meaning here: it replaces the indicator
// with an empty bitmap.
void TPlusStringGrid::SetRowIndicator(TBitmap* value)
{
    if (value)
        st_->rowIndicator_->Assign(value);
    else
        st_->rowIndicator_ = std::make_unique<TBitmap>();
    // Only column 0 of the current row is repainted, which spares a redraw of the whole grid.
    RepaintCell(0, Row());
}
