// Controls in cells: check boxes (stored, bound to the cell text, virtual, row
// selection), radio groups and radio buttons, push buttons, scroll-bar cells,
// ratings and the small queries of shapes, comments, images and balloons. The
// state of every control lives in its cell's graphic or text, so it travels
// with the cell. The mouse and key handling reaches the controls through
// CellControlMouseDown / CellControlMouseUp / CellControlKey.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/TextRoutines.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/WinFrameControl.h"

#include <algorithm>
#include <cmath>

namespace {

// Answers queries about, changes and paints controls that mostly exist as a cell type plus a few
// graphic fields; those fields change meaning with the type, so a field says nothing until the
// type is known. A click comes in with a display column, is mapped to the real column and the
// merge base, hit-tested, checked against CanEditCell, applied, and then reported to the events.
// Radio groups are painted and hit-tested from the same RadioItemRects, so both follow one layout.
// Scroll-bar cells share one live bar: HoverScrollBarCell puts it over a cell, PlaceCellScrollBar
// keeps it there or hides it, and CellScrollBarScroll writes its position back to the cell.
bool IsCheckCellType(TCellType t)
{
    return t == ctCheckBox || t == ctDataCheckBox || t == ctVirtCheckBox || t == ctRowCheckBox;
}

} // namespace

// ---------------------------------------------------------------- check texts
// and events

String TPlusStringGrid::GetCheckTrue(int col, int row)
{
    // CheckTrueText is the default and a handler may replace it for a single cell. Data and
    // virtual check boxes use this text both to read and to write their state, so a handler has to
    // give the same answer for a cell each time; otherwise a box just checked would read back as
    // unchecked.
    String value = CheckTrueText;
    if (OnGetCheckTrue)
        OnGetCheckTrue(this, col, row, value);
    return value;
}

// This text is written when a box is unchecked but is not compared when the state is read: any
// cell text other than the true text counts as unchecked, an empty one included.
String TPlusStringGrid::GetCheckFalse(int col, int row)
{
    String value = CheckFalseText;
    if (OnGetCheckFalse)
        OnGetCheckFalse(this, col, row, value);
    return value;
}

// Without a handler canAdd keeps the value it came with, so the caller must set it beforehand.
// DoCanInsertRow follows the same rule.
void TPlusStringGrid::DoCanAddRow(bool& canAdd)
{
    if (OnCanAddRow)
        OnCanAddRow(this, canAdd);
}

void TPlusStringGrid::DoCanInsertRow(int row, bool& canInsert)
{
    if (OnCanInsertRow)
        OnCanInsertRow(this, row, canInsert);
}

void TPlusStringGrid::DoCheckBoxChange(int col, int row, bool state)
{
    if (OnCheckBoxChange)
        OnCheckBoxChange(this, col, row, state);
}

// The handler gets newRate by reference and may change it as well as refuse it, so the caller has
// to store the value after the call, not the one it passed in. With no handler the change is
// allowed.
bool TPlusStringGrid::DoRatingChange(int col, int row, double& newRate)
{
    bool allow = true;
    if (OnRatingChange)
        OnRatingChange(this, col, row, newRate, allow);
    return allow;
}

// ---------------------------------------------------------------- queries

namespace {

// The merge-resolved cell of (col, row), or false for a cell outside the store.
bool Resolve(TPlusStringGrid* g, int& col, int& row)
{
    // The bounds are tested before BaseCellOf is asked, and on false col and row stay as they
    // were. On success both are overwritten with the base cell of the merged area, so a caller
    // that still needs the original cell must pass copies. Columns are real ones here, hence
    // TotalColCount and not ColCount.
    if (col < 0 || row < 0 || col >= g->TotalColCount() || row >= g->RowCount())
        return false;
    const TPoint base = g->BaseCellOf(col, row);
    col = base.X;
    row = base.Y;
    return true;
}

} // namespace

bool TPlusStringGrid::IsCheckBoxCell(int col, int row)
{
    // Resolve rewrites the local col and row, and && makes sure that has happened before
    // GetCellType reads them. The similar queries below depend on the same order.
    return Resolve(this, col, row) && IsCheckCellType(GetCellType(col, row));
}

bool TPlusStringGrid::IsClickableControlCell(int col, int row)
{
    if (!Resolve(this, col, row))
        return false;
    switch (GetCellType(col, row)) {
    case ctCheckBox:
    case ctDataCheckBox:
    case ctRadio:
    case ctButton:
    case ctVirtCheckBox:
    case ctRowCheckBox:
    case ctRadioButton:
        return true;
    default:
        return false;
    }
}

bool TPlusStringGrid::IsRadioCell(int col, int row)
{
    return Resolve(this, col, row) && GetCellType(col, row) == ctRadio;
}

bool TPlusStringGrid::IsRadioButtonCell(int col, int row)
{
    return Resolve(this, col, row) && GetCellType(col, row) == ctRadioButton;
}

bool TPlusStringGrid::IsButtonCell(int col, int row)
{
    if (!Resolve(this, col, row))
        return false;
    const TCellType t = GetCellType(col, row);
    return t == ctButton || t == ctBitButton;
}

bool TPlusStringGrid::IsRatingCell(int col, int row)
{
    return Resolve(this, col, row) && GetCellType(col, row) == ctRating;
}

bool TPlusStringGrid::IsScrollBarCell(int col, int row)
{
    return Resolve(this, col, row) && GetCellType(col, row) == ctScrollbar;
}

bool TPlusStringGrid::IsScrollBarCellTracking(int col, int row)
{
    if (!Resolve(this, col, row))
        return false;
    const TCellGraphic* g = GetCellGraphicOf(col, row);
    // In a scroll-bar cell CellBoolean says whether the range follows the cell text;
    // CellTextChanged recomputes the range only for cells where it is set.
    return g && g->CellType == ctScrollbar && g->CellBoolean;
}

// The result is -1 both for a cell outside the store and for one without a scroll bar.
int TPlusStringGrid::GetScrollBarCellPosition(int col, int row)
{
    if (!Resolve(this, col, row))
        return -1;
    const TCellGraphic* g = GetCellGraphicOf(col, row);
    return g && g->CellType == ctScrollbar ? g->CellIndex : -1;
}

void TPlusStringGrid::GetScrollBarCellRange(int col, int row, int& page, int& max)
{
    // Both values start at -1, so a cell without a scroll bar also fails the test page < max that
    // the callers use for "there is something to scroll".
    page = max = -1;
    if (!Resolve(this, col, row))
        return;
    // A scroll-bar cell borrows fields of the graphic: CellAngle holds the page and CellErrFrom
    // the maximum. Other cell types use the same fields for other things, so the type test must
    // come first.
    if (const TCellGraphic* g = GetCellGraphicOf(col, row); g && g->CellType == ctScrollbar) {
        page = g->CellAngle;
        max = g->CellErrFrom;
    }
}

TStrings* TPlusStringGrid::GetRadioItems(int col, int row)
{
    if (!Resolve(this, col, row))
        return nullptr;
    const TCellGraphic* g = GetCellGraphicOf(col, row);
    // The result is the list the cell itself works with and not a copy, so changing it changes the
    // captions of the group.
    return g && g->CellType == ctRadio ? dynamic_cast<TStrings*>(g->CellData) : nullptr;
}

bool TPlusStringGrid::GetRadioIndex(int col, int row, int& index)
{
    const TCellGraphic* g = GetCellGraphicOf(col, row);
    if (!g || row >= RowCount())
        return false;
    // The index is filled in for any cell with a graphic, even if the result is then false, so
    // callers must go by the result and not by whether index changed.
    index = g->CellIndex;
    return g->CellType == ctRadio;
}

bool TPlusStringGrid::GetCellComment(int col, int row, String& comment)
{
    const TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (!g || g->CellType != ctComment)
        return false;
    comment = g->CellText;
    return true;
}

TColor TPlusStringGrid::GetShapeColor(int col, int row)
{
    const TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    // For a shape CellIndex holds the colour; clNone stands for a cell that has no shape.
    return g && g->CellType == ctShape ? TColor(g->CellIndex) : clNone;
}

bool TPlusStringGrid::GetCellImageIndex(int col, int row, int& index)
{
    const TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (!GridImages || !g || g->CellType != ctImageList)
        return false;
    index = g->CellIndex;
    return true;
}

bool TPlusStringGrid::GetCellRotation(int col, int row, int& angle)
{
    const TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (!g || g->CellType != ctRotated)
        return false;
    angle = g->CellAngle;
    return true;
}

void TPlusStringGrid::GetCellErrorRange(int col, int row, int& from, int& len)
{
    const TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    // The cell type is not looked at, and a scroll-bar cell keeps its maximum in CellErrFrom, so
    // the range has meaning only for a cell known not to be one. Without a graphic both values are
    // 0.
    from = g ? g->CellErrFrom : 0;
    len = g ? g->CellErrLen : 0;
}

bool TPlusStringGrid::GetCellBalloonInfo(int col, int row, int& icon, String& text, String& title)
{
    const TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (!g)
        return false;
    // A balloon is either the cell's own type or an extra on a check box or radio button, where
    // CellAngle 1 marks it. That is why DrawControlGraphic starts the grayed look of a check box
    // at 2.
    const bool balloon =
        g->CellType == ctBalloon ||
        ((g->CellType == ctCheckBox || g->CellType == ctDataCheckBox || g->CellType == ctRadioButton) &&
         g->CellAngle == 1);
    if (!balloon)
        return false;
    // The list holds the title first and the text second. A missing or shorter list gives empty
    // strings and the call still succeeds, so one entry means a title without text.
    auto* list = dynamic_cast<TStrings*>(g->CellData);
    title = list && list->Count() > 0 ? list->Get(0) : String();
    text = list && list->Count() > 1 ? list->Get(1) : String();
    // Just the low byte of CellIndex is the icon; the cast drops higher bits.
    icon = uint8_t(g->CellIndex);
    return true;
}

// The check state is read and written on the displayed cell: graphic and text
// of one row.
bool TPlusStringGrid::GetCheckBoxState(int col, int row, bool& state)
{
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return false;
    switch (GetCellType(col, row)) {
    case ctCheckBox:
        state = GetCellGraphicOf(col, row)->CellBoolean;
        return true;
    case ctDataCheckBox:
    case ctVirtCheckBox:
        // The state is not stored apart from the text: the box is checked exactly when the cell
        // text equals the true text for this cell.
        state = GetCellText(col, row) == GetCheckTrue(col, row);
        return true;
    case ctRowCheckBox:
        // The state of a row check box belongs to the whole row and is answered for column 0
        // alone.
        if (col != 0)
            return false;
        state = GetRowSelected(row);
        return true;
    default:
        return false;
    }
}

bool TPlusStringGrid::GetCellControlRect(int col, int row, TRect& rect)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return false;
    const TCellGraphic* g = GetCellGraphicOf(DisplayToRealColumn(col), row);
    if (!g)
        return false;
    // CellValue is a floating-point field carrying two packed offsets from the cell's corner: x in
    // the low 16 bits, y in the high ones. CellIndex packs width and height the same way. A
    // CellIndex of 0x00140050, for instance, gives a width of 80 and a height of 20. The shift is
    // done unsigned so that a set top bit does not come out as a negative offset.
    const int v = int(std::lround(g->CellValue));
    const TRect r = CellRect(col, row);
    TRect out;
    out.Left = r.Left + (v & 0xFFFF);
    out.Top = r.Top + int(unsigned(v) >> 16);
    out.Right = out.Left + (g->CellIndex & 0xFFFF);
    out.Bottom = out.Top + int(unsigned(g->CellIndex) >> 16);
    // Full alignment overrides the packed numbers in that direction, so the control grows with its
    // row or column while the stored size stays untouched.
    if (g->CellVAlign == vaFull) {
        out.Top = r.Top;
        out.Bottom = r.Bottom;
    }
    if (g->CellHAlign == haFull) {
        out.Left = r.Left;
        out.Right = r.Right;
    }
    rect = out;
    return true;
}

bool TPlusStringGrid::HitCellCheckBox(int col, int row, int x, int y)
{
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return false;
    const TCellType t = GetCellType(col, row);
    if (!IsCheckCellType(t) && t != ctRadioButton)
        return false;
    // Without the precise check a click anywhere in the cell counts as a hit on the box.
    if (!st_->mouseActions_->PreciseCheckBoxCheck)
        return true;
    const TCellGraphic* g = GetCellGraphicOf(col, row);
    // The rectangle covers the whole merged area, so the box is sought where a merged cell would
    // show it and not just in the base cell.
    const TRect r = MergedCellRect(MapDisplayColumn(col), row);
    const int s = st_->controlLook_->CheckSize();
    // The vertical default is the centre, which also serves a cell without a graphic. With a cell
    // from 100 to 130 and a box of 14 the top is 100 + 16 / 2 = 108.
    int top = r.Top + (r.Bottom - r.Top - s) / 2;
    if (g && g->CellVAlign == vaTop)
        top = r.Top + 2;
    else if (g && g->CellVAlign == vaBottom)
        top = r.Bottom - 2 - s;
    TAlignment h = taLeftJustify;
    TVAlignment v = vtaTop;
    GetCellAlignment(col, row, h, v);
    int left = r.Left + 2;
    if (h == taRightJustify) {
        left = r.Right - 2 - s;
        // In a right-aligned cell the text stands to the right of the box, so the box moves left
        // by the width of the text.
        const String text = GetCellText(col, row);
        if (!text.empty())
            left -= Canvas()->TextWidth(text);
    } else if (h == taCenter) {
        left = r.Left + (r.Right - r.Left - s) / 2;
    }
    // The right and bottom edges are exclusive, so a box of size s accepts exactly s pixels each
    // way.
    return x >= left && x < left + s && y >= top && y < top + s;
}

// ---------------------------------------------------------------- changes

bool TPlusStringGrid::ToggleCheckBox(int col, int row, bool fromUser)
{
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return false;
    const TCellType t = GetCellType(col, row);
    if (!IsCheckCellType(t))
        return false;
    // The edit test concerns the user alone; code calling with fromUser false may toggle a
    // read-only cell. CheckAlwaysActive lifts the test for the user as well.
    if (fromUser && !st_->controlLook_->CheckAlwaysActive && !CanEditCell(col, row))
        return false;
    bool state;
    if (t == ctCheckBox) {
        TCellGraphic* g = GetCellGraphicOf(col, row);
        g->CellBoolean = !g->CellBoolean;
        state = g->CellBoolean;
    } else if (t == ctRowCheckBox) {
        // a row check box shows the row's selection: toggling it selects or
        // deselects the row
        state = !GetRowSelected(row);
        SetRowSelected(row, state);
    } else {
        const String yes = GetCheckTrue(col, row);
        // Any text other than the true text counts as unchecked, so the first toggle of a cell
        // with unrelated text checks it and replaces that text.
        state = GetCellText(col, row) != yes;
        SetCellText(col, row, state ? yes : GetCheckFalse(col, row));
    }
    RepaintCell(RealToDisplayColumn(col), row);
    DoCheckBoxChange(col, row, state);
    // Undo entries are pairs of texts, so the state is recorded as the check texts, the former one
    // first. Checking a box records the pair no, yes; unchecking it records yes, no.
    if (UndoRedo()) {
        const String yes = GetCheckTrue(col, row), no = GetCheckFalse(col, row);
        UndoRedo()->AddChange(col, row, state ? no : yes, state ? yes : no);
    }
    return true;
}

bool TPlusStringGrid::ChangeCheckBoxState(int col, int row, bool state)
{
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return false;
    switch (GetCellType(col, row)) {
    case ctCheckBox: {
        TCellGraphic* g = GetCellGraphicOf(col, row);
        // Unlike ToggleCheckBox this sets a given state, and the change event goes out only when
        // the state really differs. The result tells whether the cell has a check box, not whether
        // anything changed.
        if (g->CellBoolean != state) {
            g->CellBoolean = state;
            DoCheckBoxChange(col, row, state);
            RepaintCell(RealToDisplayColumn(col), row);
        }
        return true;
    }
    case ctDataCheckBox:
    case ctVirtCheckBox: {
        const String yes = GetCheckTrue(col, row);
        // The old state has to be read before SetCellText, since the text is the state; afterwards
        // the comparison below would find no change.
        const bool old = GetCellText(col, row) == yes;
        SetCellText(col, row, state ? yes : GetCheckFalse(col, row));
        if (state != old)
            DoCheckBoxChange(col, row, state);
        return true;
    }
    case ctRowCheckBox:
        if (col != 0)
            return false;
        if (state != GetRowSelected(row)) {
            SetRowSelected(row, state);
            DoCheckBoxChange(col, row, state);
        }
        return true;
    default:
        return false;
    }
}

bool TPlusStringGrid::SetCheckBoxState(int col, int row, bool state)
{
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return false;
    switch (GetCellType(col, row)) {
    case ctCheckBox:
        // The state is set without calling DoCheckBoxChange here, which is the difference from
        // ChangeCheckBoxState. An event handler that corrects a box through this method therefore
        // does not start the event again from here.
        GetCellGraphicOf(col, row)->CellBoolean = state;
        RepaintCell(RealToDisplayColumn(col), row);
        return true;
    case ctDataCheckBox:
    case ctVirtCheckBox:
        SetCellText(col, row, state ? GetCheckTrue(col, row) : GetCheckFalse(col, row));
        return true;
    case ctRowCheckBox:
        if (col != 0)
            return false;
        SetRowSelected(row, state);
        return true;
    default:
        return false;
    }
}

bool TPlusStringGrid::SelectRadioButton(int col, int row, bool fromUser)
{
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return false;
    TCellGraphic* g = GetCellGraphicOf(col, row);
    if (!g || g->CellType != ctRadioButton)
        return false;
    if (fromUser && !st_->controlLook_->CheckAlwaysActive && !CanEditCell(col, row))
        return false;
    // A button that is already checked stays checked, because a radio button is released only by
    // choosing another one. The result is still true, so the click event is raised for such a
    // click too.
    if (!g->CellBoolean) {
        g->CellBoolean = true;
        const int dc = RealToDisplayColumn(col);
        RepaintCell(dc, row);
        // The group is the column: the other radio buttons of the same real column are cleared in
        // all rows, fixed ones included. Only those that were checked are repainted.
        for (int r = 0; r < RowCount(); ++r) {
            if (r == row)
                continue;
            TCellGraphic* other = GetCellGraphicOf(col, r);
            if (other && other->CellType == ctRadioButton && other->CellBoolean) {
                other->CellBoolean = false;
                RepaintCell(dc, r);
            }
        }
    }
    return true;
}

bool TPlusStringGrid::SetRadioIndex(int col, int row, int index)
{
    TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (!g || g->CellType != ctRadio)
        return false;
    g->CellIndex = index;
    // With index -1 the painter checks the item whose caption equals the cell text, so the text
    // has to go as well or the old caption would still show as checked. For other indexes the text
    // is left as it is.
    if (index == -1)
        SetCellText(col, row, String());
    RepaintCell(RealToDisplayColumn(col), row);
    return true;
}

void TPlusStringGrid::SelectRadioGroupItem(int col, int row, bool fromUser)
{
    // Each call moves to the next item and wraps round, which lets a single key step through the
    // whole group.
    TCellGraphic* g = row >= 0 && row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (!g || g->CellType != ctRadio)
        return;
    if (fromUser && !st_->controlLook_->RadioAlwaysActive && !CanEditCell(col, row))
        return;
    auto* items = dynamic_cast<TStrings*>(g->CellData);
    // a group without captions has nothing to select
    if (!items || items->Count() == 0)
        return;
    // Without a stored index the current item is found through the cell text. If the text matches
    // no caption, IndexOf gives -1 and the sum 0, so stepping starts at the first item. In a group
    // of three, index 2 gives 3, which wraps to 0.
    int next = g->CellIndex < 0 ? items->IndexOf(GetCellText(col, row)) + 1 : g->CellIndex + 1;
    if (next >= items->Count() || next < 0)
        next = 0;
    // A CellIndex below -1 is kept as it is; the choice then lives in CellVariant and the cell
    // text, which are written in either case.
    if (g->CellIndex >= -1)
        g->CellIndex = next;
    g->CellVariant = next;
    SetCellText(col, row, items->Get(next));
    RepaintCell(RealToDisplayColumn(col), row);
}

bool TPlusStringGrid::SetRadioButtonState(int col, int row, bool checked)
{
    // Copies are resolved because the original cell is still needed for the repaint below. The
    // other buttons of the column are not touched; CheckRadioButtonInColumn or SelectRadioButton
    // does that.
    int c = col, r = row;
    if (!Resolve(this, c, r))
        return false;
    TCellGraphic* g = GetCellGraphicOf(c, r);
    if (!g || g->CellType != ctRadioButton)
        return false;
    if (g->CellBoolean != checked) {
        g->CellBoolean = checked;
        RepaintCell(RealToDisplayColumn(col), row);
    }
    return true;
}

void TPlusStringGrid::CheckRadioButtonInColumn(int col, int row)
{
    // Going over the rows both sets the wanted button and clears the others. Rows with no radio
    // button are skipped by SetRadioButtonState, and a row outside the grid clears the whole
    // column below the fixed rows.
    for (int r = TBaseGrid::FixedRows(); r < RowCount(); ++r)
        SetRadioButtonState(col, r, r == row);
}

void TPlusStringGrid::SetCellControlDown(int col, int row, bool down)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    // This takes a display column, unlike most setters here. CellBoolean is also the state of
    // check boxes, radio buttons and tracking scroll bars, so calling this on such a cell would
    // change that state; the mouse code calls it for push buttons.
    TCellGraphic* g = GetCellGraphicOf(DisplayToRealColumn(col), row);
    if (g && g->CellType != ctNode)
        g->CellBoolean = down;
    RepaintCell(col, row);
}

void TPlusStringGrid::SetShapeColor(int col, int row, TColor color)
{
    // No repaint is requested here, nor in SetCellImageIndex, so the caller has to see to it that
    // the new value shows.
    TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (g && g->CellType == ctShape)
        g->CellIndex = int(color);
}

void TPlusStringGrid::SetCellImageIndex(int col, int row, int index)
{
    TCellGraphic* g = row < RowCount() ? GetCellGraphicOf(col, row) : nullptr;
    if (GridImages && g && g->CellType == ctImageList)
        g->CellIndex = index;
}

void TPlusStringGrid::SetScrollBarCellPosition(int col, int row, int position)
{
    int c = col, r = row;
    if (!Resolve(this, c, r))
        return;
    TCellGraphic* g = GetCellGraphicOf(c, r);
    if (g && g->CellType == ctScrollbar) {
        g->CellIndex = position;
        RepaintCell(col, row);
    }
}

void TPlusStringGrid::SetScrollBarCellRange(int col, int row, int page, int max)
{
    if (!Resolve(this, col, row))
        return;
    TCellGraphic* g = GetCellGraphicOf(col, row);
    if (g && g->CellType == ctScrollbar) {
        // These are the same borrowed fields that GetScrollBarCellRange reads. The position is not
        // adjusted to the new range here; the scroll bar and the hit area limit it when they use
        // it.
        g->CellAngle = page;
        g->CellErrFrom = max;
    }
}

TControl* TPlusStringGrid::GetCellControl(int col, int row)
{
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return nullptr;
    const TCellProperties* p = CellProperties(col, row);
    return p ? p->Control : nullptr;
}

void TPlusStringGrid::UpdateCellControls(bool recollect)
{
    if (!HandleAllocated())
        return;
    // Collecting visits the whole grid, so it is done on request only. The list is emptied first,
    // as otherwise each control would be entered a second time.
    if (recollect) {
        while (st_->cellControlList_->Count() > 0)
            st_->cellControlList_->Delete(st_->cellControlList_->Count() - 1);
        for (int c = 0; c < ColCount(); ++c)
            for (int r = 0; r < RowCount(); ++r)
                if (const TCellProperties* p = CellProperties(c, r); p && p->Control)
                    st_->cellControlList_->AddControl(c, r, p->Control);
    }
    PlaceCellScrollBar();
}

// ---------------------------------------------------------------- the scroll bar over a
// scroll-bar cell

namespace {

constexpr int CellScrollBarWidth = 17;

// The bar's place at the right edge of a cell, inside its grid lines.
TRect CellScrollBarBounds(const TRect& cell, int lineWidth)
{
    // The width is fixed while the height follows the cell. With the right edge at 100 and a line
    // width of 1 the bar runs from 82 to 99, which is 17 pixels.
    return TRect(cell.Right - CellScrollBarWidth - lineWidth, cell.Top + lineWidth, cell.Right - lineWidth,
                 cell.Bottom - lineWidth);
}

} // namespace

void TPlusStringGrid::HoverScrollBarCell(int col, int row)
{
    const int real = DisplayToRealColumn(col);
    int page = -1, max = -1;
    const bool scrollCell = IsScrollBarCell(real, row);
    if (scrollCell)
        GetScrollBarCellRange(real, row, page, max);
    // A scroll-bar cell whose range leaves nothing to scroll hides the bar as any other cell
    // does, so that the bar never serves one cell while it stands over another.
    if (!scrollCell || page >= max) {
        if (st_->cellScrollBar_)
            st_->cellScrollBar_->SetVisible(false);
        // The cell (-1, -1) means that the bar serves no cell; CellScrollBarScroll ignores
        // messages in that state.
        st_->scrollBarCell_ = TPoint(-1, -1);
        return;
    }
    // The live bar is made the first time a scrollable cell is hovered and then reused for later
    // cells. It starts hidden so that it does not appear before it has its place, and it is kept
    // out of the tab order.
    if (!st_->cellScrollBar_) {
        st_->cellScrollBar_ = new TScrollBar(this);
        st_->cellScrollBar_->SetVisible(false);
        st_->cellScrollBar_->SetKind(sbVertical);
        st_->cellScrollBar_->TabStop = false;
        st_->cellScrollBar_->SetTakesFocus(false);
        st_->cellScrollBar_->SetParent(this);
    }
    TScrollBar* bar = st_->cellScrollBar_;
    // The served cell is kept with its display column, while the calls that read the cell's
    // graphic need the real one. CellScrollBarScroll and PlaceCellScrollBar convert it again.
    st_->scrollBarCell_ = TPoint(col, row);
    const int position = GetScrollBarCellPosition(real, row);
    const TRect b = CellScrollBarBounds(CellRect(col, row), GridLineWidth());
    // Hovering calls this repeatedly, so range and bounds are set only if something differs. The
    // position is left out of the test because it is set in any case below.
    const bool inPlace = bar->Visible() && bar->Left() == b.Left && bar->Top() == b.Top &&
                         bar->Height() == b.Bottom - b.Top && bar->PageSize() == page && bar->Max() == max;
    if (!inPlace) {
        bar->SetParams(position, 0, max);
        bar->SetPageSize(page);
        bar->SetBounds(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
    }
    bar->SetPosition(position);
    bar->SetVisible(true);
}

void TPlusStringGrid::PlaceCellScrollBar()
{
    if (!st_->cellScrollBar_ || !st_->cellScrollBar_->Visible())
        return;
    const int col = st_->scrollBarCell_.X, row = st_->scrollBarCell_.Y;
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    // A cell is in view if it is fixed or lies in the scrolled part. With LeftCol 5 and 10 visible
    // columns that part is columns 5 to 14. The bounds are tested too, since the grid may have
    // become smaller since the bar was placed.
    const bool inView = col >= 0 && row >= 0 && col < ColCount() && row < RowCount() &&
                        (col < fixedCols || (col >= LeftCol() && col < LeftCol() + VisibleColCount())) &&
                        (row < fixedRows || (row >= TopRow() && row < TopRow() + VisibleRowCount()));
    // The bar follows the cell it serves (not the current cell) and goes when that cell leaves
    // the view or holds a scroll bar no more.
    if (!inView || !IsScrollBarCell(DisplayToRealColumn(col), row)) {
        st_->cellScrollBar_->SetVisible(false);
        st_->scrollBarCell_ = TPoint(-1, -1);
        return;
    }
    const TRect b = CellScrollBarBounds(CellRect(col, row), GridLineWidth());
    st_->cellScrollBar_->SetBounds(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
}

void TPlusStringGrid::CellTextChanged(int col, int row)
{
    int c = col, r = row;
    if (!Resolve(this, c, r) || !IsScrollBarCellTracking(c, r))
        return;
    TPoint size;
    // The row height becomes the page and the text height the maximum. A row of 40 with a text of
    // 100 can scroll; with a text of 30 the page is not below the maximum, so the cell counts as
    // having nothing to scroll.
    MeasureCellText(c, RealToDisplayColumn(c), size, true, true, r);
    SetScrollBarCellRange(c, r, RowHeights(r), size.Y);
}

void TPlusStringGrid::ScrollBarCellHitArea(int realCol, int row, TRect& textRect)
{
    if (!IsScrollBarCell(realCol, row))
        return;
    // The text area loses the strip of the bar, and its top moves up by the scroll offset so that
    // a point is matched with the text shown there. With page 20 and maximum 100 the offset is
    // limited to 100 - 19 = 81.
    textRect.Right -= GetSystemMetrics(SM_CXVSCROLL);
    int page = -1, max = -1;
    GetScrollBarCellRange(realCol, row, page, max);
    // the offset the cell is painted with: its position within the range, none without one
    if (page < max)
        textRect.Top -= std::clamp(GetScrollBarCellPosition(realCol, row), 0, std::max(0, max - std::max(page - 1, 0)));
}

int TPlusStringGrid::DrawScrollBarCell(TCanvas* canvas, int realCol, int row, TRect& r)
{
    // This bar is separate from the live one and serves as a stamp: it is set up for each cell in
    // turn and painted into the canvas. Whatever the last cell left in it must therefore be
    // replaced every time.
    if (!st_->paintedScrollBar_) {
        st_->paintedScrollBar_ = new TScrollBar(this);
        st_->paintedScrollBar_->SetKind(sbVertical);
        st_->paintedScrollBar_->TabStop = false;
    }
    TScrollBar* bar = st_->paintedScrollBar_;
    int page = -1, max = -1;
    GetScrollBarCellRange(realCol, row, page, max);
    // A cell with nothing to scroll shows an empty range and its text from the top, never the
    // range of the cell painted before it.
    if (page < max) {
        bar->SetParams(GetScrollBarCellPosition(realCol, row), 0, max);
        bar->SetPageSize(page);
    } else {
        // The page goes to 0 before the range does, so the bar never holds a page larger than its
        // range.
        bar->SetPageSize(0);
        bar->SetParams(0, 0, 0);
    }
    bar->SetBounds(0, 0, bar->Width(), std::max(0, r.Bottom - r.Top));
    // The caller's rectangle is narrowed to what remains for the text, and its new right edge is
    // where the bar is painted. In a cell narrower than the bar it ends at zero width instead of a
    // negative one.
    r.Right = std::max(r.Left, r.Right - bar->Width());
    canvas->RequiredState();
    bar->PaintTo(canvas->Handle(), r.Right, r.Top);
    // The position is read back from the bar, so the caller gets the offset as the bar holds it
    // and not the raw number stored in the cell.
    return bar->Position();
}

void TPlusStringGrid::CellScrollBarScroll(TMessage& message)
{
    message.Result = 1;
    TScrollBar* bar = st_->cellScrollBar_;
    const TPoint cell = st_->scrollBarCell_;
    // With no served cell the column becomes -1, which IsScrollBarCell turns down, so a late
    // scroll message ends here.
    const int real = cell.X >= 0 ? DisplayToRealColumn(cell.X) : -1;
    if (!IsScrollBarCell(real, cell.Y))
        return;
    // the cell's own steps: a line is one pixel of its text, a page ten
    int position = bar->Position();
    switch (message.ScrollCode()) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= 10; break;
    case SB_PAGEDOWN: position += 10; break;
    case SB_THUMBTRACK: position = bar->TrackPosition(); break;
    default: break;
    }
    // The new position may lie outside the range, for example after a line up at 0. Setting it and
    // reading it back leaves the limiting to the bar, and what is stored and reported is what the
    // bar shows.
    bar->SetPosition(position);
    position = bar->Position();
    if (position != GetScrollBarCellPosition(real, cell.Y)) {
        SetScrollBarCellPosition(real, cell.Y, position);
        RepaintCell(cell.X, cell.Y);
    }
    // The event goes out for every scroll message of a valid cell, even if the position did not
    // change.
    if (OnScrollCell)
        OnScrollCell(this, real, cell.Y, position, bar->Min(), bar->Max());
}

void TPlusStringGrid::MoveColumnControls(int fromCol, int toCol)
{
    for (int i = 0; i < st_->cellControlList_->Count(); ++i) {
        TControlItem* item = st_->cellControlList_->ItemAt(i);
        // The moved column takes its controls along and the columns between close the gap. Moving
        // 1 to 3 turns 1 into 3, 2 into 1 and 3 into 2. The branches exclude one another so that
        // an entry is shifted once at most. MoveRowControls does the same for rows.
        if (item->CellCol == fromCol)
            item->CellCol = toCol;
        else if (toCol < fromCol && item->CellCol >= toCol && item->CellCol < fromCol)
            ++item->CellCol;
        else if (toCol >= fromCol && item->CellCol > fromCol && item->CellCol <= toCol)
            --item->CellCol;
    }
    UpdateCellControls(false);
}

void TPlusStringGrid::MoveRowControls(int fromRow, int toRow)
{
    for (int i = 0; i < st_->cellControlList_->Count(); ++i) {
        TControlItem* item = st_->cellControlList_->ItemAt(i);
        if (item->CellRow == fromRow)
            item->CellRow = toRow;
        else if (toRow < fromRow && item->CellRow >= toRow && item->CellRow < fromRow)
            ++item->CellRow;
        else if (toRow >= fromRow && item->CellRow > fromRow && item->CellRow <= toRow)
            --item->CellRow;
    }
    UpdateCellControls(false);
}

void TPlusStringGrid::ScrollCellIntoView(int col, int row)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    // The old scroll position is read before SetCol and SetRow, which may scroll the grid
    // themselves. If the cell is already in view, these values stand.
    int l = LeftCol(), t = TopRow();
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    if (col < LeftCol() || col >= LeftCol() + VisibleColCount()) {
        if (col >= fixedCols)
            SetCol(col);
        // The wanted column lands near the middle: column 50 with 10 visible columns gives 45. It
        // never goes below the fixed columns, which do not scroll.
        l = std::max(fixedCols, col - VisibleColCount() / 2);
    }
    if (row < TopRow() || row >= TopRow() + VisibleRowCount()) {
        if (row >= fixedRows)
            SetRow(row);
        t = std::max(fixedRows, row - VisibleRowCount() / 2);
    }
    // Near the end the first column is held back so that the view stays filled. With 52 columns
    // and 10 visible the limit is 43. The scroll is skipped altogether when all columns fit beside
    // the fixed ones.
    l = std::min(l, ColCount() - VisibleColCount() + 1);
    if (fixedCols + VisibleColCount() < ColCount())
        SetLeftCol(std::clamp(l, fixedCols, ColCount() - 1));
    t = std::min(t, RowCount() - VisibleRowCount() + 1);
    if (fixedRows + VisibleRowCount() >= RowCount())
        return;
    SetTopRowChecked(t);
}

// While parked nothing is painted selected (the framework keeps a selection
// inside the grid).
void TPlusStringGrid::ParkSelection()
{
    // The selection must be saved before it is moved past the last column and row, since
    // RestoreSelection has nothing else to go by. A second call while parked would save the
    // outside position.
    ParkedSelection = Selection();
    TGridRect outside;
    outside.Left = outside.Right = ColCount();
    outside.Top = outside.Bottom = RowCount();
    SetSelection(outside);
    SelectionParked = true;
}

void TPlusStringGrid::RestoreSelection()
{
    SelectionParked = false;
    // Rows or columns may have been removed while the selection was parked, so it is restored only
    // if all its edges still lie in the grid. Otherwise the first cell after the fixed ones is
    // selected.
    if (ParkedSelection.Top < RowCount() && ParkedSelection.Left < ColCount() && ParkedSelection.Bottom < RowCount() &&
        ParkedSelection.Right < ColCount()) {
        SetSelection(ParkedSelection);
        return;
    }
    // If all rows are fixed, the first row after them would lie outside: with 3 rows and 3 fixed
    // ones it would be row 3. Row 0 is taken then, and the same goes for columns.
    const int top = FixedRowAlways && TBaseGrid::FixedRows() == RowCount() ? 0 : TBaseGrid::FixedRows();
    const int left = FixedColAlways && TBaseGrid::FixedCols() == ColCount() ? 0 : TBaseGrid::FixedCols();
    TGridRect one;
    one.Left = one.Right = left;
    one.Top = one.Bottom = top;
    SetSelection(one);
}

// ---------------------------------------------------------------- clicks and
// keys

int TPlusStringGrid::HitRadioItem(int displayCol, int row, int x, int y)
{
    if (displayCol < 0 || row < 0 || displayCol >= ColCount() || row >= RowCount())
        return -1;
    const int col = DisplayToRealColumn(displayCol);
    const TCellGraphic* g = GetCellGraphicOf(col, row);
    if (!g || g->CellType != ctRadio)
        return -1;
    auto* items = dynamic_cast<TStrings*>(g->CellData);
    if (!items)
        return -1;
    const TRect r = CellRect(displayCol, row);
    // For a radio group CellBoolean tells that the items stand side by side. The same flag and
    // cell rectangle must be used for painting, or clicks would land on other items than those
    // shown.
    const std::vector<TRect> boxes = RadioItemRects(Canvas(), r, items, items->Count(), g->CellBoolean);
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].Contains(TPoint(x, y)))
            return int(i);
    return -1;
}

bool TPlusStringGrid::CellControlMouseDown(int displayCol, int row, int x, int y)
{
    if (displayCol < 0 || row < 0 || displayCol >= ColCount() || row >= RowCount())
        return false;
    const int col = DisplayToRealColumn(displayCol);
    const TPoint base = BaseCellOf(col, row);
    const TCellType t = GetCellType(base.X, base.Y);
    switch (t) {
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox:
        if (!HitCellCheckBox(base.X, base.Y, x, y))
            return false;
        // The state is read again after the toggle because the change event has already run and
        // its handler may have altered the cell. A refused toggle raises no click event, yet the
        // click counts as handled.
        if (ToggleCheckBox(base.X, base.Y, true) && OnCheckBoxClick) {
            bool state = false;
            GetCheckBoxState(base.X, base.Y, state);
            OnCheckBoxClick(this, base.X, base.Y, state);
        }
        return true;
    case ctRadioButton:
        if (!HitCellCheckBox(base.X, base.Y, x, y))
            return false;
        if (SelectRadioButton(base.X, base.Y, true) && OnRadioClick)
            OnRadioClick(this, base.X, base.Y, 0);
        return true;
    case ctRadio: {
        TCellGraphic* g = GetCellGraphicOf(base.X, base.Y);
        const int item = HitRadioItem(RealToDisplayColumn(base.X), base.Y, x, y);
        if (item < 0)
            return false;
        // The click hit an item, so it is used up even when the cell may not be changed. The same
        // answer is given below for a locked push button or rating.
        if (!st_->controlLook_->RadioAlwaysActive && !CanEditCell(base.X, base.Y))
            return true;
        auto* items = dynamic_cast<TStrings*>(g->CellData);
        if (g->CellIndex >= -1)
            g->CellIndex = item;
        g->CellVariant = item;
        SetCellText(base.X, base.Y, items->Get(item));
        RepaintCell(RealToDisplayColumn(base.X), base.Y);
        if (OnRadioClick)
            OnRadioClick(this, base.X, base.Y, item);
        return true;
    }
    case ctButton: {
        TRect r;
        if (!GetCellControlRect(RealToDisplayColumn(base.X), base.Y, r) || !r.Contains(TPoint(x, y)))
            return false;
        if (!st_->controlLook_->NoDisabledButtonLook() && !CanEditCell(base.X, base.Y))
            return true;
        // The cell is remembered with its display column, so CellControlMouseUp can compare it
        // directly with the place of release. Nothing is clicked yet; that waits for the release.
        PressedButtonCell = TPoint(RealToDisplayColumn(base.X), base.Y);
        SetCellControlDown(PressedButtonCell.X, base.Y, true);
        return true;
    }
    case ctRating: {
        const TCellGraphic* g = GetCellGraphicOf(base.X, base.Y);
        const TRect r = CellRect(RealToDisplayColumn(base.X), base.Y);
        const int left = r.Left + XYOffset.X - 1;
        // A star takes 18 pixels: a distance of 0 to 17 is star 1, and 40 gives 40 / 18 + 1 = 3.
        // The test x < left is needed because division rounds towards zero, so a distance of -5
        // would also give star 1. CellAngle holds the number of stars.
        const int star = (x - left) / 18 + 1;
        if (x < left || star < 1 || star > g->CellAngle)
            return false;
        if (!CanEditCell(base.X, base.Y))
            return true;
        double rate = star;
        // The rate is stored as cell text and may have been changed by the handler, so it is the
        // variable and not the star that is written.
        if (DoRatingChange(base.X, base.Y, rate))
            SetCellText(base.X, base.Y, FloatToStr(rate));
        return true;
    }
    default:
        return false;
    }
}

bool TPlusStringGrid::CellControlMouseUp(int displayCol, int row, int x, int y)
{
    if (PressedButtonCell.X < 0)
        return false;
    const TPoint pressed = PressedButtonCell;
    // The pressed cell is forgotten before anything else, so no way out of this method leaves a
    // button marked as pressed. The size test after it covers a grid that became smaller between
    // press and release.
    PressedButtonCell = TPoint(-1, -1);
    if (pressed.X >= ColCount() || pressed.Y >= RowCount())
        return true;
    SetCellControlDown(pressed.X, pressed.Y, false);
    TRect r;
    // A click needs the release on the same button; letting go elsewhere just raises it.
    // DoButtonClick comes last, after the button is up again, so nothing here touches the cell
    // once it has run.
    if (displayCol == pressed.X && row == pressed.Y && GetCellControlRect(pressed.X, pressed.Y, r) &&
        r.Contains(TPoint(x, y)))
        DoButtonClick(DisplayToRealColumn(pressed.X), pressed.Y);
    return true;
}

bool TPlusStringGrid::CellControlKey(int displayCol, int row)
{
    if (displayCol < 0 || row < 0 || displayCol >= ColCount() || row >= RowCount())
        return false;
    const int col = DisplayToRealColumn(displayCol);
    switch (GetCellType(col, row)) {
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox:
        // A key needs no hit test, so the control is worked directly; the edit rules for the user
        // and the events are those of a mouse click.
        if (ToggleCheckBox(col, row, true) && OnCheckBoxClick) {
            bool state = false;
            GetCheckBoxState(col, row, state);
            OnCheckBoxClick(this, col, row, state);
        }
        return true;
    case ctRadioButton:
        if (SelectRadioButton(col, row, true) && OnRadioClick)
            OnRadioClick(this, col, row, 0);
        return true;
    case ctRadio: {
        SelectRadioGroupItem(col, row, true);
        int index = -1;
        GetRadioIndex(col, row, index);
        // The item is taken from CellVariant because CellIndex is not updated when it lies below
        // -1. The event is raised even when the selection was refused, and then reports the item
        // stored before.
        if (OnRadioClick)
            OnRadioClick(this, col, row, GetCellGraphicOf(col, row)->CellVariant);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- drawing

namespace {

int StyleBoxSize(TCellControlStyle style, int radioSize)
{
    return style == csClassic || style == csFlat ? radioSize : 16;
}

} // namespace

std::vector<TRect> TPlusStringGrid::RadioItemRects(TCanvas* canvas, const TRect& r, TStrings* items, int count,
                                                   bool horizontal)
{
    TCellControlStyle style = st_->controlLook_->ControlStyle();
    if (style == csTheme)
        style = csClassic;
    const int s = StyleBoxSize(style, st_->controlLook_->RadioSize());
    // The sample "gh" has an ascender and a descender, so the line height suits captions with
    // either. Styles with 16-pixel glyphs raise it to 16 so that items one below the other do not
    // overlap.
    int lh = canvas->TextHeight("gh");
    if (style != csClassic && style != csFlat)
        lh = std::max(lh, 16);
    std::vector<TRect> out;
    int pad = 0;
    for (int i = 0; i < count; ++i) {
        const String text = items && i < items->Count() ? items->Get(i) : String();
        TRect box;
        int textRight;
        if (horizontal) {
            // pad collects the caption widths so far and i * s the glyphs. With s 13 and a first
            // caption of 30, the first box starts at 2 and its text ends at 47; pad is then 34, so
            // the second box starts at 34 + 2 + 13 = 49.
            box.Left = r.Left + pad + 2 + i * s;
            box.Top = r.Top + (r.Bottom - r.Top - s) / 2;
            const int tx = style == csWinXP || style == csVirel || style == csGlyph ? box.Left + 16 : box.Left + s + 2;
            // side by side, each caption keeps a small gap to the next glyph
            const int tw = text.empty() ? 0 : canvas->TextWidth(text);
            textRight = tx + tw;
            pad += text.empty() ? 0 : tw + 4;
        } else if (!text.empty()) {
            box.Left = r.Left + 2;
            box.Top = r.Top + 2 + i * lh;
            const int tx = style == csClassic || style == csFlat    ? box.Left + s + 4
                           : style == csKestrix || style == csTheme ? box.Left + 18
                                                                    : box.Left + 16;
            textRight = tx + canvas->TextWidth(text);
        } else {
            // An item without a caption is centred across the cell, which suits a single radio
            // button or a column of bare glyphs.
            box.Left = r.Left + (r.Right - r.Left - s) / 2;
            box.Top = r.Top + 2 + i * lh;
            textRight = box.Left + s;
        }
        // The rectangle takes in the caption, so a click on the text selects the item too. One
        // rectangle is added per item, even for an item without a caption, and callers rely on the
        // index matching.
        box.Right = std::max(box.Left + s, textRight);
        box.Bottom = box.Top + std::max(s, horizontal ? s : lh);
        out.push_back(box);
    }
    return out;
}

void TPlusStringGrid::DrawCheckBox(TCanvas* canvas, const TRect& r, bool checked, bool enabled, bool grayed)
{
    if (st_->controlLook_->NoDisabledCheckRadioLook() || st_->controlLook_->CheckAlwaysActive)
        enabled = true;
    TCellControlStyle style = st_->controlLook_->ControlStyle();
    const int s = st_->controlLook_->CheckSize();
    if (style == csGlyph) {
        TBitmap* glyph = checked ? st_->controlLook_->CheckedGlyph() : st_->controlLook_->UnCheckedGlyph();
        // Custom glyphs are drawn in their own size from the corner of r. If the needed one is
        // empty the flat style takes over, so the box never goes missing.
        if (!glyph->Empty()) {
            DrawTransparentBitmap(canvas, glyph, canvas->Brush->Color,
                                  TRect(r.Left, r.Top, r.Left + glyph->Width(), r.Top + glyph->Height()));
            return;
        }
        style = csFlat;
    }
    if (style == csKestrix) {
        const TRect box(r.Left, r.Top, r.Left + s, r.Top + s);
        // The canvas belongs to the caller, so the brush and pen colours changed below are put
        // back before returning.
        const TColor savedBrush = canvas->Brush->Color, savedPen = canvas->Pen->Color;
        canvas->Brush->Color = enabled ? clBtnFace : clBtnShadow;
        canvas->Pen->Color = clBtnFace;
        canvas->Rectangle(box);
        // One pen path draws the frame: light up the left side and along the top, then shadow down
        // the right and back along the bottom. The lines continue from the last point, so their
        // order matters.
        canvas->Pen->Color = clBtnHighlight;
        canvas->MoveTo(box.Left, box.Bottom);
        canvas->LineTo(box.Left, box.Top);
        canvas->LineTo(box.Right, box.Top);
        canvas->Pen->Color = clBtnShadow;
        canvas->LineTo(box.Right, box.Bottom);
        canvas->LineTo(box.Left, box.Bottom);
        if (checked) {
            const int h = s / 2;
            canvas->Pen->Color = enabled ? st_->controlLook_->Color() : clGray;
            canvas->Pen->Width = 1;
            // Two short upright strokes and two parallel diagonals, each pair one pixel apart,
            // give the tick its thickness.
            canvas->MoveTo(box.Left + 2, box.Top + h);
            canvas->LineTo(box.Left + 2, box.Bottom - 2);
            canvas->MoveTo(box.Left + 3, box.Top + h - 1);
            canvas->LineTo(box.Left + 3, box.Bottom - 3);
            canvas->MoveTo(box.Left + 2, box.Bottom - 2);
            canvas->LineTo(box.Right - 2, box.Top + 2);
            canvas->MoveTo(box.Left + 3, box.Bottom - 2);
            canvas->LineTo(box.Right - 1, box.Top + 2);
        }
        canvas->Brush->Color = savedBrush;
        canvas->Pen->Color = savedPen;
        return;
    }
    // the drawn styles, with the visual-style and bitmap looks in the classic
    // drawing here
    const int left = r.Left + (r.Right - r.Left - s) / 2;
    const int top = r.Top + (r.Bottom - r.Top - s) / 2;
    UINT flags = DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0) | (grayed ? DFCS_BUTTON3STATE : 0) |
                 (style == csFlat ? DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE);
    RECT wr = TRect(left, top, left + s, top + s);
    canvas->RequiredState();
    DrawFrameControl(canvas->Handle(), &wr, DFC_BUTTON, flags);
}

void TPlusStringGrid::DrawRadioGroup(TCanvas* canvas, const TRect& r, int count, int checkedIndex, bool horizontal,
                                     bool disabled, TStrings* items, int col, int row)
{
    if (st_->controlLook_->NoDisabledCheckRadioLook() || st_->controlLook_->RadioAlwaysActive)
        disabled = false;
    TCellControlStyle style = st_->controlLook_->ControlStyle();
    if (style == csTheme || style == csWinXP || style == csVirel)
        style = csClassic;
    // Both glyphs are required, since with only one of them the checked or the unchecked items
    // would be invisible.
    if (style == csGlyph && (st_->controlLook_->RadioOnGlyph()->Empty() || st_->controlLook_->RadioOffGlyph()->Empty()))
        style = csFlat;
    const int s = StyleBoxSize(style, st_->controlLook_->RadioSize());
    const std::vector<TRect> boxes = RadioItemRects(canvas, r, items, count, horizontal);
    // The text is fetched once before the loop, and only if the checked item has to be found by
    // its caption. Without a list nothing is matched, so index -1 draws a lone radio button as
    // unchecked.
    const String cellText = items && checkedIndex == -1 ? GetCellText(col, row) : String();
    canvas->Brush->Style = bsClear;
    for (int i = 0; i < count; ++i) {
        const String text = items && i < items->Count() ? items->Get(i) : String();
        const bool checked = i == checkedIndex || (checkedIndex == -1 && items && text == cellText);
        const TRect& b = boxes[size_t(i)];
        const int l = b.Left, t = b.Top;
        if (style == csGlyph) {
            TBitmap* glyph = checked ? st_->controlLook_->RadioOnGlyph() : st_->controlLook_->RadioOffGlyph();
            DrawTransparentBitmap(canvas, glyph, canvas->Brush->Color,
                                  TRect(l, t, l + glyph->Width(), t + glyph->Height()));
        } else if (style == csKestrix) {
            const TColor savedBrush = canvas->Brush->Color;
            // Text and glyph background stay transparent for the group; the diamond needs a solid
            // brush to be filled, so the style is switched here and back to clear after the item.
            canvas->Brush->Style = bsSolid;
            canvas->Brush->Color = clBtnFace;
            canvas->Pen->Color = clBtnFace;
            canvas->Polygon({TPoint(l + 2, t + 8), TPoint(l + 8, t + 2), TPoint(l + 14, t + 8), TPoint(l + 8, t + 14)});
            canvas->Pen->Color = checked ? clGray : clWhite;
            canvas->MoveTo(l + 8, t + 14);
            canvas->LineTo(l + 2, t + 8);
            canvas->LineTo(l + 8, t + 2);
            canvas->Pen->Color = checked ? clWhite : clGray;
            canvas->LineTo(l + 14, t + 8);
            canvas->LineTo(l + 8, t + 14);
            if (checked) {
                canvas->Brush->Color = st_->controlLook_->Color();
                canvas->Pen->Color = st_->controlLook_->Color();
                canvas->Polygon(
                    {TPoint(l + 6, t + 8), TPoint(l + 8, t + 6), TPoint(l + 10, t + 8), TPoint(l + 8, t + 10)});
            }
            canvas->Brush->Color = savedBrush;
            canvas->Brush->Style = bsClear;
        } else {
            const int side = style == csFlat ? s + 2 : s;
            RECT wr = TRect(l, t, l + side, t + side);
            canvas->RequiredState();
            DrawFrameControl(canvas->Handle(), &wr, DFC_BUTTON,
                             DFCS_BUTTONRADIO | (style == csFlat ? DFCS_FLAT : 0) | (disabled ? DFCS_INACTIVE : 0) |
                                 (checked ? DFCS_CHECKED : 0));
        }
        if (!text.empty()) {
            int tx, ty;
            if (horizontal) {
                tx = style == csGlyph || style == csWinXP || style == csVirel ? l + 16 : l + s + 2;
                ty = style == csGlyph ? t + 1 : t - 2;
            } else {
                tx = style == csClassic || style == csFlat ? l + s + 4 : style == csKestrix ? l + 18 : l + 16;
                ty = style == csGlyph ? t + 1 : t - 2;
            }
            canvas->TextOut(tx, ty, text);
        }
    }
    canvas->Brush->Style = bsSolid;
}

void TPlusStringGrid::DrawControlGraphic(TCanvas* canvas, TCellGraphic* g, int col, int row, const TRect& cell,
                                         TRect& textRect, const String& text)
{
    const int rc = DisplayToRealColumn(col);
    TAlignment h = taLeftJustify;
    TVAlignment v = vtaTop;
    GetCellAlignment(rc, row, h, v);
    const bool enabled = CanEditCell(rc, row);
    const TRect outer(cell.Left + XYOffset.X - 1, cell.Top + XYOffset.Y - 1, cell.Right - XYOffset.X + 1,
                      cell.Bottom - XYOffset.Y + 1);
    auto vertical = [&](int size) {
        TCellVAlign va = g->CellVAlign;
        // An alignment of this cell that differs from the grid's own setting wins over the one
        // stored in the graphic. If they are equal, the graphic decides.
        if (v != VAlignment())
            va = v == vtaTop ? vaTop : v == vtaCenter ? vaCenter : vaBottom;
        if (va == vaBottom)
            return outer.Bottom - 1 - size;
        // A control taller than the space starts at the top, as centring would push its upper part
        // out of the cell.
        if (va == vaCenter)
            return size >= outer.Bottom - outer.Top ? outer.Top + 1 : outer.Top + (outer.Bottom - outer.Top - size) / 2;
        return outer.Top + 1;
    };
    auto horizontal = [&](int size) {
        if (h == taRightJustify) {
            // Only the stored check box leaves room for text on its right. With the edge at 100, a
            // text of 30 and a box of 13 the left side is 100 - 32 - 13 - 1 = 54.
            const int tw = text.empty() || g->CellType != ctCheckBox ? 0 : canvas->TextWidth(text) + 2;
            return outer.Right - tw - size - 1;
        }
        if (h == taCenter)
            return outer.Left + std::max(0, outer.Right - size - outer.Left) / 2;
        return outer.Left + 1;
    };
    switch (g->CellType) {
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox: {
        const int s = st_->controlLook_->CheckSize();
        const int left = horizontal(s), top = vertical(s);
        bool checked = false;
        if (g->CellType == ctCheckBox)
            checked = g->CellBoolean;
        else if (g->CellType == ctRowCheckBox)
            checked = GetRowSelected(row);
        else
            checked = GetCellText(rc, row) == GetCheckTrue(rc, row);
        // CellAngle 1 marks a balloon on the check box, so the grayed look applies from 2 upwards.
        DrawCheckBox(canvas, TRect(left, top, left + s, top + s), checked, enabled,
                     g->CellType == ctCheckBox && g->CellAngle >= 1 && g->CellAngle != 1);
        // The text is moved past the box for left alignment only, and never back to the left, so a
        // start already further in is kept.
        if (h == taLeftJustify)
            textRect.Left = std::max(textRect.Left, left + s + 1);
        break;
    }
    case ctRadioButton: {
        const int s = st_->controlLook_->RadioSize();
        const int left = horizontal(s) + XYOffset.X, top = vertical(s);
        // The rectangle begins two pixels up and left because RadioItemRects adds two at the top
        // and centres a bare glyph across. With the glyph size s the button comes out at top and
        // at left - 1.
        DrawRadioGroup(canvas, TRect(left - 2, top - 2, left + s, top + s), 1, g->CellBoolean ? 0 : -1, false, !enabled,
                       nullptr, rc, row);
        if (h == taLeftJustify)
            textRect.Left = std::max(textRect.Left, left + s + 4);
        break;
    }
    case ctRadio: {
        auto* items = dynamic_cast<TStrings*>(g->CellData);
        DrawRadioGroup(canvas, cell, items ? items->Count() : 0, g->CellIndex, g->CellBoolean, !enabled, items, rc,
                       row);
        // The captions are already drawn by the group, so the text rectangle is reduced to
        // nothing.
        textRect = TRect(textRect.Left, textRect.Top, textRect.Left, textRect.Top);
        break;
    }
    default:
        break;
    }
}
