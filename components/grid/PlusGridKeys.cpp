// TPlusStringGrid: the keyboard (key down, characters, key up), moving on after Enter and Tab
// navigation. The framework grid still does the plain cell movement; the grid adds its rules
// before and after it. Every move ends on the base cell of a merged range.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/PlusGridSearchPanel.h"

#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/WinMessageBox.h"

#include <algorithm>

namespace {

// Relies on the Windows key codes being consecutive: Page Up, Page Down, End, Home, Left, Up,
// Right, Down run from VK_PRIOR to VK_DOWN. End and Home therefore count here too, which
// KeyScrollsViewOnly and the disjunct row selection depend on.
bool IsArrowOrPage(WORD key)
{
    return key >= VK_PRIOR && key <= VK_DOWN;
}

} // namespace

// ---------------------------------------------------------------- small functions

int TPlusStringGrid::FirstNavigableCol()
{
    // With nodes and no fixed column, column 0 is passed over, so moves to the start of a row land
    // on column 1.
    return FixedCols() == 0 && HasNodes() ? 1 : FixedCols();
}

// Counts how many of the fixed right columns are on screen. ColCount() leaves hidden columns out
// while fixedRightCols_ counts them, so code working in display columns must subtract this number
// instead of the field.
int TPlusStringGrid::VisibleFixedRightColCount() const
{
    if (HiddenColCount == 0)
        return st_->fixedRightCols_;
    int count = 0;
    const int total = ColCount() + HiddenColCount;
    // Walks the last real columns. With 8 columns shown, 2 hidden and 2 fixed at the right, total
    // is 10 and real columns 8 and 9 are tested; if 9 is hidden the answer is 1.
    for (int real = std::max(0, total - st_->fixedRightCols_); real < total; ++real)
        if (!IsColumnHidden(real))
            ++count;
    return count;
}

// The meaning depends on the mode: with goEditing on, a cell counts only if it may be edited,
// otherwise it is enough that it is not fixed. A column of width 0 never counts, and the indexes
// are display indexes, checked here, so callers may pass any value.
bool TPlusStringGrid::IsNavigableCell(int col, int row)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount() || ColWidths(col) <= 0)
        return false;
    if (!Options().Contains(goEditing))
        return !IsFixedCell(col, row) && col >= TBaseGrid::FixedCols();
    return col >= TBaseGrid::FixedCols() && CanEditCellAt(col, row);
}

// Returns a display column, or -1 when the row has no such cell or lies outside the grid. Callers
// must handle -1 before moving.
int TPlusStringGrid::FirstNavigableColInRow(int row)
{
    for (int c = 0; c < ColCount(); ++c)
        if (IsNavigableCell(c, row))
            return c;
    return -1;
}

int TPlusStringGrid::LastNavigableColInRow(int row)
{
    for (int c = ColCount() - 1; c >= 0; --c)
        if (IsNavigableCell(c, row))
            return c;
    return -1;
}

// Asks the handlers in the order row, column, cell, and passes one shared allow flag through them.
// A later handler sees the answer of an earlier one and can overturn it, so the value left at the
// end counts.
bool TPlusStringGrid::CellChangingAllowed(int oldCol, int oldRow, int newCol, int newRow)
{
    bool allow = true;
    if (newRow != oldRow && OnRowChanging)
        OnRowChanging(this, oldRow, newRow, allow);
    if (newCol != oldCol && OnColChanging)
        OnColChanging(this, oldCol, newCol, allow);
    // AdvanceToNextCell asks OnCellChanging itself, with the cell the advance began in, and sets
    // advancing_ during its move so that the handler is not asked a second time here.
    if (!st_->advancing_ && (newCol != oldCol || newRow != oldRow) && OnCellChanging)
        OnCellChanging(this, oldRow, oldCol, newRow, newCol, allow);
    return allow;
}

// ---------------------------------------------------------------- WM_KEYDOWN
//
// A key down passes the grid's steps in order; a step that ends the key returns true (it has
// fired OnKeyDown where the key counts as consumed, or handed the key to the framework). What no
// step ends goes to the framework grid (plain cell movement), and the steps after it act on the
// cell the key moved to.

void TPlusStringGrid::WMKeyDown(TMessage& m)
{
    WORD key = m.CharCode();
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    // The selection before the key is the reference for telling whether SelectionChanged is due.
    // KeyUp compares against the same field, so it has to be set before any step can move the
    // cell.
    st_->keySelection_ = Selection();
    // Taken before any move, because KeyMovesHomeOrEnd puts this left column back after a row move
    // when KeepHorizScroll asks for it.
    const int leftBefore = LeftCol();

    if (KeyScrollsViewOnly(key)) {
        m.Result = 1;
        return;
    }
    if (KeyStartsOrRefusesEdit(m, key, shift))
        return;
    // False means the grid's life flag went down while a handler ran. No member may be touched
    // after that, so this returns at once without setting a result.
    if (!KeyOperatesCellControl(key))
        return;
    if (KeyMovesHomeOrEnd(m, key, shift, leftBefore))
        return;
    if (KeyScrollsRowSelectSideways(m, key, shift))
        return;
    // Tab ends here and does not reach the framework's own handling, which would otherwise move
    // the cell a second time. TabNavigate raises OnKeyDown for it instead.
    if (key == VK_TAB && Options().Contains(goTabs)) {
        TabNavigate(shift.Contains(ssShift));
        const TGridRect now = Selection();
        if (!(now == st_->keySelection_))
            SelectionChanged(now.Left, now.Top, now.Right, now.Bottom);
        return;
    }
    if (KeySkipsFixedCells(key, shift))
        return;
    // The row has to be there before the framework handles the key, otherwise Down on the last
    // data row would have nowhere to go.
    if (key == VK_DOWN && IsLastDataRow(Row()) && Navigation()->AppendOnArrowDown)
        AppendRowAtEnd();

    m.SetCharCode(key);
    Inherited(m);
    // Read back from the message, so the steps below act on the key as the framework and its
    // handlers left it, not on the one that came in.
    key = m.CharCode();

    TMouseActions* actions = MouseActions();
    // Read after the framework's move, so it names the row the key arrived at. With persistent row
    // selection the real row is used in place of the display row.
    const int rowForSelection = actions->DisjunctRowSelect() && actions->RowSelectPersistent ? DisplayToRealRow(Row())
                                                                                               : Row();
    // Clipboard keys come before the row keys: Shift+Delete is a cut and must not go on to the row
    // deletion below, which only excludes Alt.
    if (KeyRunsClipboardShortcut(key, shift))
        return;
    if (KeyRunsUndoShortcut(key, shift))
        return;
    if (KeyInsertsRow(key, shift))
        return;
    if (shift.Contains(ssCtrl) && key == 'A' && (Options().Contains(goRowSelect) || Options().Contains(goRangeSelect))) {
        SelectAllByKey();
    } else if (IsArrowOrPage(key)) {
        KeepDisjunctRowsAfterMove(shift, rowForSelection);
    } else if (key == VK_SPACE && actions->DisjunctRowSelect()) {
        SetRowSelected(rowForSelection, !GetRowSelected(rowForSelection));
    } else if (key == VK_DELETE && Navigation()->AllowDeleteRow && !shift.Contains(ssAlt) &&
               RowCount() - st_->fixedFooters_ - FixedRows() >= 1) {
        // A refusal by OnCanDeleteRow ends the key, with no selection report.
        if (!DeleteRowByKey())
            return;
    } else if (key == VK_RETURN || key == VK_F2) {
        // The cell's state is stored before the editor changes anything, so there is something to
        // compare with or go back to.
        StoreCellSnapshot(Col(), Row());
        if (key == VK_F2)
            EditKeyHook();
    }
    const TGridRect now = Selection();
    if (!(now == st_->keySelection_)) {
        SelectionChanged(now.Left, now.Top, now.Right, now.Bottom);
        // Updating the reference keeps KeyUp from reporting the same change again.
        st_->keySelection_ = now;
    }
}

// The key is passed by value, so a handler that changes it does not affect the caller: the key
// counts as used whatever the handler does.
void TPlusStringGrid::EndKeyConsumed(TMessage& m, WORD key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    m.Result = 0;
}

// In this mode the paging keys, Home, End, Up and Down move the view and leave the current cell
// alone. The key is used up even when the view is already at its limit, and OnKeyDown is not
// raised. Left and Right keep their usual handling.
bool TPlusStringGrid::KeyScrollsViewOnly(WORD key)
{
    if (!Navigation()->MoveScrollOnly || !IsArrowOrPage(key) || key == VK_LEFT || key == VK_RIGHT)
        return false;
    const int visible = VisibleRowCount();
    switch (key) {
    // With 1 fixed row and 10 visible, a top row of 25 goes to 15, while a top row of 8 is not
    // above 11 and goes straight to row 1.
    case VK_PRIOR: SetTopRowChecked(TopRow() > visible + FixedRows() ? TopRow() - visible : FixedRows()); break;
    case VK_NEXT:
        if (TopRow() + visible < RowCount())
            SetTopRowChecked(std::min(TopRow() + visible, RowCount() - visible));
        break;
    case VK_END: SetTopRowChecked(RowCount() - visible); break;
    case VK_HOME: SetTopRowChecked(FixedRows()); break;
    case VK_UP:
        if (TopRow() > FixedRows())
            SetTopRowChecked(TopRow() - 1);
        break;
    case VK_DOWN:
        if (TopRow() + visible < RowCount())
            SetTopRowChecked(TopRow() + 1);
        break;
    default: break;
    }
    return true;
}

// Settles Enter, F2 and Ctrl+F before any movement. Opening the editor does not end the key: the
// method then still returns false and the key goes on through the later steps. True is returned
// only where the cell refuses the edit or the form takes the key.
bool TPlusStringGrid::KeyStartsOrRefusesEdit(TMessage& m, WORD key, TShiftState shift)
{
    TMouseActions* actions = MouseActions();
    const bool enterOrF2 = key == VK_RETURN || key == VK_F2;
    if (actions->EditOnDblClickOnly() && enterOrF2) {
        const bool saved = actions->RangeSelectAndEdit;
        // RangeSelectAndEdit is raised only while the cell is asked and the editor opened, then
        // gets its old value back, so that the block below sees the setting as it was configured.
        actions->RangeSelectAndEdit = true;
        if (CanEditCellAt(Col(), Row())) {
            SetOptions(Options() + TGridOptions{goEditing});
            ShowInplaceEditor();
        }
        actions->RangeSelectAndEdit = saved;
    }
    // Cells are selected as ranges until Enter or F2 turns goEditing on. The cell is asked first,
    // so a refused cell leaves the option off.
    if (actions->RangeSelectAndEdit && !Options().Contains(goEditing) && enterOrF2) {
        if (!CanEditCellAt(Col(), Row())) {
            EndKeyConsumed(m, key, shift);
            return true;
        }
        SetOptions(Options() + TGridOptions{goEditing});
        ShowInplaceEditor();
    }
    if (key == 'F' && shift.Contains(ssCtrl) && st_->searchFooter_->Visible() && st_->searchPanel_ &&
        st_->searchPanel_->Edit->CanFocus())
        st_->searchPanel_->Edit->SetFocus();
    if (enterOrF2 && Options().Contains(goEditing) && !CanEditCellAt(Col(), Row())) {
        EndKeyConsumed(m, key, shift);
        return true;
    }
    // Here Enter has nothing to edit and no control to operate. If the form previews keys, the
    // framework gets the message so that the form can see it; otherwise the key ends here.
    if (key == VK_RETURN && !CanEditCellAt(Col(), Row()) && !IsClickableControlCell(Col(), Row())) {
        TForm* form = GetParentForm(this);
        if (form && form->KeyPreview) {
            Inherited(m);
            return true;
        }
        EndKeyConsumed(m, key, shift);
        return true;
    }
    return false;
}

// Lets Space or Enter work the check box, radio or button in the current cell. A true result does
// not mean the key was used: it goes on to the next step. Only a grid that went away during a
// handler gives false.
bool TPlusStringGrid::KeyOperatesCellControl(WORD key)
{
    if ((key != VK_SPACE && key != VK_RETURN) || !IsClickableControlCell(DisplayToRealColumn(Col()), Row()))
        return true;
    const int real = DisplayToRealColumn(Col());
    const int row = Row();
    // Editing must be on, or available through RangeSelectAndEdit, and the cell itself must agree.
    // Check boxes and radios can be exempted from this by their AlwaysActive settings, buttons
    // cannot.
    const bool operable =
        (Options().Contains(goEditing) || MouseActions()->RangeSelectAndEdit) && CanEditCell(real, row);
    const TCellType type = GetCellType(real, row);
    const bool check = type == ctCheckBox || type == ctDataCheckBox || type == ctVirtCheckBox || type == ctRowCheckBox;
    // Fetched before any handler runs, because the handlers called below may destroy the grid; the
    // flag can still be read after that.
    const auto alive = Life();
    if (key == VK_SPACE && check && (operable || ControlLook()->CheckAlwaysActive)) {
        CellControlKey(Col(), row);
        // Checked before the row is marked as modified, since both SetRowModified and RepaintCell
        // need a living grid.
        if (!*alive)
            return false;
        if (ShowModified()->Enabled) {
            SetRowModified(row, true);
            RepaintCell(0, row);
        }
    } else if (key == VK_SPACE && type == ctRadio && (operable || ControlLook()->RadioAlwaysActive)) {
        CellControlKey(Col(), row);
    } else if (key == VK_SPACE && type == ctRadioButton && (operable || ControlLook()->RadioAlwaysActive)) {
        if (SelectRadioButton(real, row, true) && OnRadioButtonClick)
            OnRadioButtonClick(this, real, row);
    } else if (type == ctButton || type == ctBitButton) {
        if (operable)
            DoButtonClick(real, row);
    }
    if (!*alive)
        return false;
    RepaintCell(Col(), Row());
    return true;
}

// Applies the configured meaning of Home and End. With Ctrl held, or with a setting not handled
// here, it returns false and the framework moves the cell. Each move goes to the base cell of a
// merged range.
bool TPlusStringGrid::KeyMovesHomeOrEnd(TMessage& m, WORD key, TShiftState shift, int leftBefore)
{
    if ((key != VK_HOME && key != VK_END) || shift.Contains(ssCtrl))
        return false;
    TNavigation* nav = Navigation();
    const bool home = key == VK_HOME;
    switch (nav->HomeEndKey) {
    case heFirstLastCell: {
        const TPoint base = home ? BaseCellOf(FixedCols(), FixedRows()) : BaseCellOf(ColCount() - 1, RowCount() - 1);
        MoveColRow(base.X, base.Y, true, true);
        EndKeyConsumed(m, key, shift);
        return true;
    }
    case heFirstLastRow: {
        // With one fixed row and no other, the clamp below would get the bounds 1 and 0, which
        // std::clamp does not allow. Such a grid is handed to the framework first.
        if (FixedRowAlways && RowCount() == 1) {
            Inherited(m);
            return true;
        }
        const int oldRow = Row();
        // End stops above the footers: with 20 rows and 2 footers it goes to row 17.
        int row = home ? FixedRows() : RowCount() - st_->fixedFooters_ - 1;
        row = std::clamp(row, FixedRows(), RowCount() - 1);
        const TPoint base = BaseCellOf(Col(), row);
        if (shift.Contains(ssShift) && Options().Contains(goRangeSelect)) {
            // The anchor stays put (third argument false), then the selection is set to whole rows
            // between the old and the new row. From row 5, Shift+Home with 1 fixed row selects
            // rows 1 to 5.
            MoveColRow(base.X, base.Y, false, true);
            SetSelection(TGridRect{TBaseGrid::FixedCols(), std::min(oldRow, base.Y), ColCount() - 1,
                                   std::max(oldRow, base.Y)});
        } else {
            MoveColRow(base.X, base.Y, true, true);
            if (MouseActions()->DisjunctRowSelect())
                ClearRowSelection();
        }
        // The move shows the last data row but need not show the footers under it, so the view is
        // set to the last full page.
        if (!home && st_->fixedFooters_ > 0)
            SetTopRowChecked(RowCount() - VisibleRowCount());
        EndKeyConsumed(m, key, shift);
        // Moving the cell can scroll sideways; in row select mode the former left column is put
        // back after the handler has run.
        if (Options().Contains(goRowSelect) && nav->KeepHorizScroll)
            SetLeftCol(leftBefore);
        return true;
    }
    case heFirstLastColumn:
        // A whole row is selected, so there is no single column to go to; the framework decides.
        if (Options().Contains(goRowSelect))
            return false;
        if (FixedRowAlways && RowCount() == 1) {
            Inherited(m);
            return true;
        }
        if (shift.Contains(ssShift) && Options().Contains(goRangeSelect)) {
            // Extending with Shift stops before the fixed right columns, while the plain move
            // below aims at the last column.
            const int to = home ? FixedCols() : ColCount() - st_->fixedRightCols_ - 1;
            MoveColRow(to, Row(), false, true);
            RepaintRow(Row());
        } else {
            const TPoint base = home ? BaseCellOf(FirstNavigableCol(), Row()) : BaseCellOf(ColCount() - 1, Row());
            MoveColRow(base.X, base.Y, true, false);
            SetLeftCol(home ? std::max(FixedCols(), base.X) : ColCount() - VisibleColCount());
        }
        EndKeyConsumed(m, key, shift);
        return true;
    }
    return false;
}

// When not all columns fit, Left and Right scroll a row-select grid by one column. With
// LeftRightRowSelect off, the key scrolls and ends here. With it on, a plain arrow is passed on
// without scrolling, and Ctrl with an arrow scrolls and is passed on too.
bool TPlusStringGrid::KeyScrollsRowSelectSideways(TMessage& m, WORD key, TShiftState shift)
{
    if (!Options().Contains(goRowSelect) || (key != VK_LEFT && key != VK_RIGHT) ||
        VisibleColCount() + TBaseGrid::FixedCols() >= ColCount())
        return false;
    TNavigation* nav = Navigation();
    if (nav->LeftRightRowSelect && !shift.Contains(ssCtrl))
        return false;
    if (key == VK_LEFT && LeftCol() > TBaseGrid::FixedCols())
        SetLeftCol(LeftCol() - 1);
    else if (key == VK_RIGHT && LeftCol() + VisibleColCount() < ColCount())
        SetLeftCol(LeftCol() + 1);
    if (nav->LeftRightRowSelect)
        return false;
    EndKeyConsumed(m, key, shift);
    return true;
}

// Acts only if the neighbouring cell in the arrow's direction is a fixed cell inside the data
// area; any other move is left to the framework. The key is used up even when no free cell
// follows, and then the current cell stays.
bool TPlusStringGrid::KeySkipsFixedCells(WORD key, TShiftState shift)
{
    if (!Navigation()->SkipFixedCells || (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN))
        return false;
    const bool rtl = UseRightToLeftAlignment();
    // In a right-to-left grid the columns run the other way on screen, so Left raises the column
    // index and Right lowers it.
    const int dx = key == VK_LEFT ? (rtl ? 1 : -1) : key == VK_RIGHT ? (rtl ? -1 : 1) : 0;
    const int dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
    const int minCol = FixedCols(), maxCol = ColCount() - st_->fixedRightCols_ - 1;
    const int minRow = FixedRows(), maxRow = RowCount() - st_->fixedFooters_ - 1;
    int c = Col() + dx, r = Row() + dy;
    if (!(c >= minCol && c <= maxCol && r >= minRow && r <= maxRow && IsFixedCell(c, r)))
        return false;
    // Exactly one of dx and dy is non-zero, so each turn gets closer to an edge and the loop ends.
    // From column 3, with 4 and 5 fixed, Right arrives at 6.
    while (c >= minCol && c <= maxCol && r >= minRow && r <= maxRow && IsFixedCell(c, r)) {
        c += dx;
        r += dy;
    }
    if (c >= minCol && c <= maxCol && r >= minRow && r <= maxRow) {
        const TPoint base = BaseCellOf(c, r);
        MoveColRow(base.X, base.Y, true, true);
    }
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    return true;
}

// Maps both key families, Ctrl+X, C, V and the Insert and Delete ones, to one action. Ctrl is
// tested first, so Ctrl+Shift+Insert copies. A recognised shortcut is used up even when a handler
// refuses it, so it cannot fall through to inserting or deleting a row.
bool TPlusStringGrid::KeyRunsClipboardShortcut(WORD key, TShiftState shift)
{
    if (!Navigation()->AllowClipboardShortCuts)
        return false;
    const bool ctrl = shift.Contains(ssCtrl);
    enum { None, Cut, Copy, Paste } action = None;
    if (ctrl && key == 'X')
        action = Cut;
    else if (ctrl && key == 'V')
        action = Paste;
    else if (ctrl && (key == 'C' || key == VK_INSERT))
        action = Copy;
    else if (shift.Contains(ssShift) && key == VK_INSERT)
        action = Paste;
    else if (shift.Contains(ssShift) && key == VK_DELETE)
        action = Cut;
    if (action == None)
        return false;
    bool allow = true;
    if (action == Cut && OnClipboardCut)
        OnClipboardCut(this, allow);
    if (action == Copy && OnClipboardCopy)
        OnClipboardCopy(this, allow);
    if (action == Paste && OnClipboardPaste)
        OnClipboardPaste(this, allow);
    if (allow) {
        if (action == Cut)
            CutSelectionToClipboard();
        else if (action == Copy)
            CopySelectionToClipboard();
        else
            PasteFromClipboard();
    }
    return true;
}

// Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo. Alt rules the shortcut out because AltGr arrives as
// Ctrl with Alt and is used for typing characters on many keyboards.
bool TPlusStringGrid::KeyRunsUndoShortcut(WORD key, TShiftState shift)
{
    TPlusGridUndoRedo* undo = UndoRedo();
    if (!undo || !shift.Contains(ssCtrl) || shift.Contains(ssAlt))
        return false;
    const bool redo = key == 'Y' || (key == 'Z' && shift.Contains(ssShift));
    if (!redo && key != 'Z')
        return false;

    if (redo ? undo->Redo() : undo->Undo()) {
        // A step may touch any cell, so the whole grid is reported as changed and redrawn.
        CellsChanged(TRect(0, 0, ColCount(), RowCount()));
        Invalidate();
    }
    // a step refused (its row hidden) or dropped (its row removed) is told, not passed over
    if (!undo->Notice().empty())
        MessageBox(Handle(), undo->Notice(), redo ? "Redo" : "Undo", MB_OK | MB_ICONINFORMATION);
    return true;
}

// Plain Insert adds a row before or after the current one, as InsertPosition says. A refusal by
// OnCanInsertRow still returns true, so the key is used up and nothing else happens.
bool TPlusStringGrid::KeyInsertsRow(WORD key, TShiftState shift)
{
    TNavigation* nav = Navigation();
    if (key != VK_INSERT || !nav->AllowInsertRow || shift.Contains(ssCtrl) || shift.Contains(ssShift) ||
        shift.Contains(ssAlt))
        return false;
    bool canInsert = true;
    if (OnCanInsertRow)
        OnCanInsertRow(this, Row(), canInsert);
    if (!canInsert)
        return true;
    int inserted;
    if (nav->InsertPosition == pInsertAfter) {
        // The real index is worked out before the insertion, while the display row still maps to
        // the old rows. With nothing hidden and row 5 current, the new row is 6; OnAutoInsertRow
        // gets this real index.
        inserted = DisplayToRealRow(Row()) + 1;
        InsertRows(Row() + 1, 1);
        if (Row() + 1 < RowCount())
            SetRow(Row() + 1);
    } else {
        inserted = DisplayToRealRow(Row());
        InsertRows(Row(), 1);
    }
    if (OnAutoInsertRow)
        OnAutoInsertRow(this, inserted);
    Modified = true;
    return true;
}

// Selects the data area only, leaving out fixed rows and columns, fixed right columns and footers.
// A grid without data cells gives a reversed range and nothing is done.
void TPlusStringGrid::SelectAllByKey()
{
    const TGridRect all{FirstNavigableCol(), FixedRows(), ColCount() - st_->fixedRightCols_ - 1,
                        RowCount() - st_->fixedFooters_ - 1};
    if (all.Right < all.Left || all.Bottom < all.Top)
        return;
    if (MouseActions()->DisjunctRowSelect())
        for (int r = all.Top; r <= all.Bottom; ++r)
            SetRowSelected(r, true);
    SelectAllHook(all);
    // the current cell stays where it was, so what is typed next goes into the cell the person
    // was on and the status line keeps naming it
    SetSelectionAroundCurrent(all);
}

// A plain move leaves only the row arrived at selected. Shift adds every row of the current range,
// and Ctrl adds the row arrived at; neither clears the rows selected before.
void TPlusStringGrid::KeepDisjunctRowsAfterMove(TShiftState shift, int rowForSelection)
{
    if (!MouseActions()->DisjunctRowSelect())
        return;
    if (!shift.Contains(ssShift) && !shift.Contains(ssCtrl))
        ClearRowSelection();
    if (shift.Contains(ssShift)) {
        const TGridRect s = Selection();
        for (int r = s.Top; r <= s.Bottom; ++r)
            SetRowSelected(r, true);
    } else {
        SetRowSelected(rowForSelection, true);
    }
}

// Returns false only when the handler refused, in which case nothing has changed.
bool TPlusStringGrid::DeleteRowByKey()
{
    bool canDelete = true;
    if (OnCanDeleteRow)
        OnCanDeleteRow(this, Row(), canDelete);
    if (!canDelete)
        return false;
    const int row = Row();
    // The last remaining data row is emptied and kept, so that the grid still has a row to stand
    // on, unless FixedRowAlways permits a grid of just its fixed rows.
    if (RowCount() - st_->fixedFooters_ - FixedRows() == 1 && !FixedRowAlways)
        ClearRows(row, 1);
    else
        RemoveRows(row, 1);
    if (OnAutoDeleteRow)
        OnAutoDeleteRow(this, row);
    // After the removal another row lies under the cursor, perhaps inside a merged range. The cell
    // is put on its base first, and the snapshot is then taken of that cell.
    SnapToBaseCell();
    StoreCellSnapshot(Col(), Row());
    Modified = true;
    return true;
}

// ---------------------------------------------------------------- KeyDown, KeyUp

void TPlusStringGrid::KeyDown(WORD& key, TShiftState shift)
{
    // Tab from the in-place editor ends the edit and moves on as Tab in the grid does
    if (key == VK_TAB && Options().Contains(goTabs) && InplaceEditor() && InplaceEditor()->Focused()) {
        // Closing the editor comes first because LastValidationPassed is read right after it. On a
        // refused value the cell stays, and the Tab is dropped either way.
        HideInplaceEditor();
        if (LastValidationPassed)
            TabNavigate(shift.Contains(ssShift));
        key = 0;
        return;
    }
    // a key that moves the current cell away from the edited one ends that edit first, with
    // the text typed; a text refused by validation keeps the edit open and the cell current
    const bool movesAway = key == VK_PRIOR || key == VK_NEXT || key == VK_LEFT || key == VK_RIGHT ||
                           ((key == VK_HOME || key == VK_END) && shift.Contains(ssCtrl));
    // Up, Down and plain Home and End are not in movesAway, so they do not end an in-place edit
    // here. A key set to 0 stops all further handling.
    if (movesAway && Editing && !SpecialEditorOpen) {
        TPlusInplaceEdit* editor = GetInplaceEditor();
        if (editor && editor->Focused() && !editor->EndEditForMove()) {
            key = 0;
            return;
        }
    }
    // the same for a special editor that passed the key on (a picker's field keys): its value
    // goes into its own cell before the grid moves
    if ((movesAway || key == VK_UP || key == VK_DOWN) && Editing && SpecialEditorOpen)
        EndEditBeforeMove();
    // The cell before the move. The wrap-round, the stepping over disabled rows and the collapsing
    // of the selection below all compare with it, so it must be set before the framework moves
    // anything.
    st_->keyDownCell_ = TPoint(Col(), Row());
    const bool plainMove = !shift.Contains(ssShift) && !shift.Contains(ssAlt) &&
                           (movesAway || key == VK_UP || key == VK_DOWN || key == VK_HOME || key == VK_END);
    // Raised for the whole time the framework handles the key; each path must lower it again, as
    // KeyPress does around its own call.
    ++st_->inputDepth_;
    // Page Down and Ctrl+End stop on the last data row: the framework's own step would aim past
    // it, at a footer row, which never becomes the current cell, and the cell would not move
    const int lastDataRow = RowCount() - st_->fixedFooters_ - 1;
    // With 20 rows, 1 footer and 10 visible, the last data row is 18; Page Down from row 12 would
    // aim at 22 and is handled here. The step counts as at least 1, even if no full row is
    // visible.
    const bool toLastDataRow = st_->fixedFooters_ > 0 && lastDataRow >= FixedRows() &&
                               ((key == VK_NEXT && Row() + std::max(1, VisibleRowCount()) > lastDataRow) ||
                                (key == VK_END && shift.Contains(ssCtrl)));
    if (toLastDataRow) {
        // Skips the base grid's movement but still runs the key handling of the control above it.
        // A handler may set the key to 0 there, and then nothing moves.
        TCustomControl::KeyDown(key, shift);
        if (key != 0) {
            // The view is scrolled by a scroll bar message, and the current cell is then moved
            // separately to the last data row. With Shift in a range-select grid the anchor stays,
            // so the selection grows.
            Perform(WM_VSCROLL, key == VK_NEXT ? SB_PAGEDOWN : SB_BOTTOM, 0);
            const TPoint target = BaseCellOf(Col(), lastDataRow);
            if (target.X != Col() || target.Y != Row())
                MoveColRow(target.X, target.Y, !(shift.Contains(ssShift) && Options().Contains(goRangeSelect)), true);
        }
    } else {
        TBaseGrid::KeyDown(key, shift);
    }
    --st_->inputDepth_;
    // a move without Shift that leaves the current cell where it was (Ctrl+End on the last row
    // after select all) ends the selection all the same, so a paste or typing that follows goes
    // to the current cell the status line names
    if (plainMove && Col() == st_->keyDownCell_.X && Row() == st_->keyDownCell_.Y &&
        !Options().Contains(goRowSelect) && !MouseActions()->DisjunctRowSelect()) {
        const TGridRect s = Selection();
        if (s.Left != s.Right || s.Top != s.Bottom)
            SetSelection(TGridRect{Col(), Row(), Col(), Row()});
    }
    TNavigation* nav = Navigation();
    // At an edge the cursor wraps to the opposite side; with caSnake it also changes the row or
    // column. The test uses the cell before the key, so merely arriving at the edge does not wrap.
    if (nav->CursorAdvance != caDefault) {
        const bool snake = nav->CursorAdvance == caSnake;
        const int lastDataCol = ColCount() - st_->fixedRightCols_ - 1;
        const int lastDataRow = RowCount() - st_->fixedFooters_ - 1;
        int col = Col(), row = Row();
        switch (key) {
        case VK_LEFT:
            if (st_->keyDownCell_.X == FixedCols()) {
                // With data columns 1 to 5 and caSnake, Left in column 1 of row 4 goes to column 5
                // of row 3. In the first data row it wraps within that row.
                col = lastDataCol;
                if (snake && row > FixedRows())
                    --row;
            }
            break;
        case VK_UP:
            if (st_->keyDownCell_.Y == FixedRows()) {
                row = lastDataRow;
                if (snake && col > FixedCols())
                    --col;
            }
            break;
        case VK_RIGHT:
            if (st_->keyDownCell_.X == ColCount() - 1) {
                col = FixedCols();
                if (snake && row < lastDataRow)
                    ++row;
            }
            break;
        case VK_DOWN:
            if (st_->keyDownCell_.Y == RowCount() - 1) {
                row = FixedRows();
                if (snake && col < lastDataCol)
                    ++col;
            }
            break;
        default: break;
        }
        // A grid without data rows or columns can yield an index outside the grid; such a target
        // is dropped.
        if ((col != Col() || row != Row()) && col >= 0 && row >= 0 && col < ColCount() && row < RowCount()) {
            const TPoint base = BaseCellOf(col, row);
            MoveColRow(base.X, base.Y, true, true);
        }
    }
    // disabled rows are stepped over; with no enabled row that way the cell stays
    if (RowDisablingUsed && nav->SkipDisabledRows && (key == VK_UP || key == VK_DOWN) &&
        (Row() == st_->keyDownCell_.Y || !GetRowEnabled(Row()))) {
        // The search starts at the cell before the key, not at the one the framework chose, so it
        // also works when the framework did not move. With rows 4 and 5 disabled, Down from 3 ends
        // on 6.
        int found = -1;
        if (key == VK_UP) {
            for (int r = st_->keyDownCell_.Y - 1; r >= FixedRows() && found < 0; --r)
                if (GetRowEnabled(r))
                    found = r;
        } else {
            for (int r = st_->keyDownCell_.Y + 1; r < RowCount() && found < 0; ++r)
                if (GetRowEnabled(r))
                    found = r;
        }
        // With no enabled row that way, the target is the starting row, which takes back a move
        // onto a disabled one.
        const int target = found >= 0 ? found : st_->keyDownCell_.Y;
        if (target != Row()) {
            const TPoint base = BaseCellOf(Col(), target);
            MoveColRow(base.X, base.Y, true, true);
        }
    }
}

void TPlusStringGrid::KeyUp(WORD& key, TShiftState shift)
{
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_END || (key >= VK_LEFT && key <= VK_DOWN) ||
        key == VK_INSERT || key == VK_DELETE)
        LookupText = "";
    // The framework gets the key by reference and may change it, so the tests below use this copy.
    const WORD pressed = key;
    TBaseGrid::KeyUp(key, shift);
    const bool arrow = pressed >= VK_LEFT && pressed <= VK_DOWN;
    const bool tab = pressed == VK_TAB && Options().Contains(goTabs);
    // In this mode the editor follows the cursor: it opens on the cell the arrow or Tab arrived
    // at. Cells with a clickable control are left out.
    if (Navigation()->AlwaysEdit && (arrow || tab) && !IsClickableControlCell(Col(), Row()))
        ShowInplaceEditor();
    if (arrow || pressed == VK_TAB) {
        const TGridRect now = Selection();
        // Reports only what WMKeyDown has not reported yet, by comparing with the selection stored
        // there.
        if (!(now == st_->keySelection_)) {
            SelectionChanged(now.Left, now.Top, now.Right, now.Bottom);
            st_->keySelection_ = now;
        }
    }
}

// ---------------------------------------------------------------- characters

void TPlusStringGrid::WMChar(TMessage& m)
{
    // the message carries the UTF-16 character; the key handlers see its byte of the code page
    // ('?' for one the code page lacks) and the editor gets the character itself
    const WORD code = m.CharCode();
    const unsigned char c = code < 32 ? static_cast<unsigned char>(code) : static_cast<unsigned char>(CodePageByte(code));
    // a letter beyond the first 65,536 comes as two characters: the second follows the first
    // into the editor that the first opened
    if (code >= 0xDC00 && code <= 0xDFFF) {
        TWinControl* editor = Editing && ActiveEditor ? ActiveEditor : nullptr;
        if (!editor && EditorMode() && InplaceEditor() && InplaceEditor()->Visible())
            editor = InplaceEditor();
        if (editor && editor->HandleAllocated()) {
            // The second half of a surrogate pair goes straight to the editor window. It means
            // nothing by itself, so it raises no OnKeyPress. With no editor open it takes the
            // normal path below.
            SendMessage(editor->Handle(), WM_CHAR, m.WParam, m.LParam);
            return;
        }
    }
    TMouseActions* actions = MouseActions();
    const String text = GetCellText(DisplayToRealColumn(Col()), Row());
    // A cell whose HTML holds a control is not typed into; the character is used up.
    if (EnableHTML && UpperCase(text).find("<CONTROL") != String::npos) {
        m.Result = 1;
        return;
    }
    if (actions->EditOnDblClickOnly() && CanEditCellAt(Col(), Row()))
        SetOptions(Options() + TGridOptions{goEditing});
    // 3, 22 and 24 are the characters of Ctrl+C, Ctrl+V and Ctrl+X. WMKeyDown has already carried
    // out the shortcut, so they must not be handled as typing.
    if (Navigation()->AllowClipboardShortCuts && GetKeyState(VK_CONTROL) < 0 && (c == 3 || c == 22 || c == 24))
        return;
    // The first typed character turns a range-select grid into an editing one. Tab, Escape and
    // anything with Ctrl held are excluded so that they keep their own meaning.
    if (actions->RangeSelectAndEdit && c != 9 && c != 27 && GetKeyState(VK_CONTROL) >= 0 &&
        CanEditCellAt(Col(), Row()) && !IsClickableControlCell(Col(), Row())) {
        char copy = char(c);
        if (OnKeyPress)
            OnKeyPress(this, copy);
        EditStartKey = char16_t(code);
        SetOptions(Options() + TGridOptions{goEditing});
        ScrollInView(Col(), Row());
        Inherited(m);
        return;
    }
    // Typing means Backspace or a printable character; other control characters go on unchanged.
    if (Options().Contains(goEditing) && c != 9 && (c == 8 || c >= 32)) {
        char typed = char(c);
        if (OnKeyPress)
            OnKeyPress(this, typed);
        // A handler that sets the character to 0 rejects it, and no editor is opened.
        if (typed == 0)
            return;
        // a character the handler changed goes on as that one
        const char16_t start = typed == char(c) ? char16_t(code) : CodePageCharacter(typed);
        EditStartKey = start;
        // A cell with a clickable control has no text to type into, so the character ends after
        // OnKeyPress has seen it.
        if (IsClickableControlCell(Col(), Row()))
            return;
        // the framework grid opens the editor with the character
        m.SetCharCode(start);
        if (!EditorMode() || !InplaceEditor() || !InplaceEditor()->Visible()) {
            // The snapshot must be taken before the editor opens with the character, while the
            // cell still has its old text. If the editor is already showing, the edit has its
            // snapshot and this is skipped.
            StoreCellSnapshot(Col(), Row());
            TBaseGrid::WndProc(m);
            return;
        }
    }
    Inherited(m);
}

void TPlusStringGrid::KeyPress(char& key)
{
    TNavigation* nav = Navigation();
    if (key == 27) {
        // The saved text is put back before the handler runs, so OnKeyPress already finds the
        // restored cell.
        if (Options().Contains(goEditing) && ValidationPending)
            RestoreSavedCellText();
        if (OnKeyPress)
            OnKeyPress(this, key);
        return;
    }
    // Enter on a read-only cell that does not advance is shown to the handler and then dropped
    // before the framework gets it.
    if (key == '\r' && !nav->AdvanceOnEnter && !CanEditCellAt(Col(), Row())) {
        if (OnKeyPress)
            OnKeyPress(this, key);
        key = 0;
        return;
    }
    const bool editorHasFocus = InplaceEditor() && InplaceEditor()->Focused();
    if (key == '\r' && (editorHasFocus || IsClickableControlCell(Col(), Row())) && nav->AdvanceOnEnter) {
        // The editor is closed first, so the move starts from a finished edit. With
        // AdvanceAutoEdit on, the key is not cleared and goes on to the framework, with the new
        // cell current.
        HideInplaceEditor();
        AdvanceToNextCell(Col(), Row(), Editing, false, true, false, false);
        if (!nav->AdvanceAutoEdit) {
            if (OnKeyPress)
                OnKeyPress(this, key);
            key = 0;
            return;
        }
    }
    // In a read-only sorted grid typing searches the sorted column. Incremental mode gathers the
    // characters and Backspace removes the last one; otherwise each character is a search of its
    // own.
    if (!Options().Contains(goEditing) && nav->AutoGotoWhenSorted && key != '\r' && key != 27) {
        if (nav->AutoGotoIncremental) {
            if (key == 8) {
                if (!LookupText.empty())
                    LookupText.pop_back();
            } else {
                LookupText += key;
            }
            st_->searchAge_ = 0;
        } else {
            LookupText = String(1, key);
        }
        const int found = LookupInSortedColumn(AnsiUpperCase(LookupText));
        if (found < 0) {
            // After a miss the text is emptied, so the next character starts a new search instead
            // of extending one that cannot match.
            LookupText = "";
        } else {
            const TPoint base = BaseCellOf(Col(), found);
            MoveColRow(base.X, base.Y, true, true);
        }
    }
    ++st_->inputDepth_;
    TBaseGrid::KeyPress(key);
    --st_->inputDepth_;
}

// ---------------------------------------------------------------- moving on after Enter

void TPlusStringGrid::AdvanceToNextCell(int col, int row, bool doEdit, bool recursing, bool forward, bool autoEdit,
                                        bool force)
{
    TNavigation* nav = Navigation();
    if (!nav->AdvanceOnEnter && !force)
        return;
    // Editing has to be on before a target is judged, because cells that cannot be edited are only
    // passed over when goEditing is set.
    if (MouseActions()->RangeSelectAndEdit && !Options().Contains(goEditing))
        SetOptions(Options() + TGridOptions{goEditing});
    if (!recursing) {
        st_->advanceOrigin_ = TPoint(col, row);
        st_->navigationDepth_ = 0;
    }
    // a grid where no cell may be edited is walked once round, then the cell stays
    if (++st_->navigationDepth_ > ColCount() * RowCount() + 1) {
        if (st_->advanceOrigin_.X >= 0 && st_->advanceOrigin_.Y >= 0 && st_->advanceOrigin_.X < ColCount() &&
            st_->advanceOrigin_.Y < RowCount()) {
            const TPoint base = BaseCellOf(st_->advanceOrigin_.X, st_->advanceOrigin_.Y);
            MoveColRow(base.X, base.Y, true, true);
        }
        return;
    }
    const TPoint start(col, row);
    EditStartKey = 0;
    // The span is the number of further cells beyond the base, so 0 means a single cell; negative
    // values are treated as 0.
    const TPoint span = MergeSpanOf(BaseCellOf(col, row).X, BaseCellOf(col, row).Y);
    const int spanX = std::max(0, span.X), spanY = std::max(0, span.Y);
    const int lastDataRow = RowCount() - st_->fixedFooters_ - 1;
    const int lastDataCol = ColCount() - st_->fixedRightCols_ - 1;
    TPoint target = start;
    if (forward && nav->AdvanceDirection() == adLeftRight) {
        // With 8 columns and 1 fixed at the right, the last data column is 6. From column 4 with
        // one more merged column, 5 is less than 6 and the target is 6, past the whole merged
        // range.
        if (col + spanX < ColCount() - VisibleFixedRightColCount() - 1) {
            target = TPoint(col + spanX + 1, row);
        } else if (row < lastDataRow) {
            target = TPoint(FirstNavigableCol(), row + 1);
        } else if (nav->AdvanceInsert()) {
            bool canAdd = true;
            if (OnCanAddRow)
                OnCanAddRow(this, canAdd);
            // If adding a row is refused, the advance goes back to the start of the same last row.
            target = TPoint(FirstNavigableCol(), row);
            if (canAdd) {
                InsertRows(RowCount() - st_->fixedFooters_, 1);
                target.Y = row + 1;
                if (OnAutoAddRow)
                    OnAutoAddRow(this, RowCount() - st_->fixedFooters_ - 1);
                bool editable = false;
                for (int c = FixedCols(); c < ColCount() && !editable; ++c)
                    editable = CanEditCellAt(c, target.Y);
                // A new row without an editable cell must end the advance here. Otherwise the walk
                // would cross it, add another row and so on, with the limit above growing along
                // with the grid.
                if (!editable)
                    return;
            }
        } else if (nav->AdvanceOnEnterLoop) {
            target = TPoint(FirstNavigableCol(), FixedRows());
        }
    } else if (forward) {
        // The merged range counts as a whole: if it reaches the last data row, the advance goes on
        // at the top of the next column.
        if (row + spanY >= lastDataRow) {
            if (col + 1 != ColCount() - st_->fixedRightCols_) {
                target = TPoint(col + 1 >= ColCount() ? FirstNavigableCol() : col + 1, FixedRows());
            } else if (nav->AdvanceInsert()) {
                SetColCount(ColCount() + 1);
                target = TPoint(col + spanX + 1, FixedRows());
                if (OnAutoInsertCol)
                    OnAutoInsertCol(this, ColCount() - st_->fixedRightCols_ - 1);
            } else {
                target = TPoint(FirstNavigableCol(), FixedRows());
            }
            Invalidate();
        } else {
            target = TPoint(col, row + spanY + 1);
        }
    } else if (nav->AdvanceDirection() == adLeftRight) {
        if (col > FirstNavigableCol())
            target = TPoint(col - 1, row);
        else if (row > FixedRows())
            target = TPoint(lastDataCol, row - 1);
        else
            target = TPoint(lastDataCol, lastDataRow);
    } else {
        if (row > FixedRows())
            target = TPoint(col, row - 1);
        else if (col > FirstNavigableCol())
            target = TPoint(col - 1, lastDataRow);
        else
            target = TPoint(lastDataCol, lastDataRow);
    }
    target.X = std::clamp(target.X, 0, ColCount() - 1);
    target.Y = std::clamp(target.Y, 0, RowCount() - 1);
    target = BaseCellOf(target.X, target.Y);
    if (!CanEditCellAt(target.X, target.Y) && Options().Contains(goEditing)) {
        // The target becomes the next starting point. The origin and the counter stay as they are.
        AdvanceToNextCell(target.X, target.Y, doEdit, true, forward, autoEdit, force);
        return;
    }
    const TPoint origin = st_->advanceOrigin_;
    int newRow = target.Y, newCol = target.X;
    bool allow = true;
    // The handler may send the advance to another cell or forbid it. Its answer is clamped to the
    // data area and taken to the base cell of a merged range before use.
    if (OnAutoAdvance)
        OnAutoAdvance(this, origin.Y, origin.X, newRow, newCol, allow);
    newCol = std::clamp(newCol, TBaseGrid::FixedCols(), ColCount() - 1);
    newRow = std::clamp(newRow, TBaseGrid::FixedRows(), RowCount() - 1);
    const TPoint dest = BaseCellOf(newCol, newRow);
    // Must be set before the move and cleared after it, because CellChangingAllowed stays silent
    // about the cell change while it is on.
    st_->advancing_ = true;
    if (allow && OnCellChanging)
        OnCellChanging(this, origin.Y, origin.X, dest.Y, dest.X, allow);
    if (allow)
        MoveColRow(dest.X, dest.Y, true, true);
    st_->advancing_ = false;
    if (!doEdit)
        return;
    if ((autoEdit && nav->AdvanceAutoEdit) || IsClickableControlCell(Col(), Row())) {
        if (!CanEditCellAt(Col(), Row()))
            return;
        if (!IsClickableControlCell(Col(), Row()))
            ShowInplaceEditor();
    }
    // Only reached with doEdit set: the row selection then follows the advance and holds the new
    // row alone.
    if (MouseActions()->DisjunctRowSelect()) {
        ClearRowSelection();
        SetRowSelected(Row(), true);
    }
}

// ---------------------------------------------------------------- Tab navigation

void TPlusStringGrid::TabMoveTo(int col, int row)
{
    col = std::clamp(col, 0, ColCount() - 1);
    row = std::clamp(row, 0, RowCount() - 1);
    const TPoint base = BaseCellOf(col, row);
    st_->programmaticMove_ = true;
    MoveColRow(std::max(base.X, TBaseGrid::FixedCols()), std::max(base.Y, TBaseGrid::FixedRows()), true, true);
    st_->programmaticMove_ = false;
}

void TPlusStringGrid::TabPassToParent()
{
    // Posted rather than sent, so the parent handles the Tab only after the current key has been
    // dealt with.
    if (Parent() && Navigation()->TabToNextAtEnd)
        PostMessage(Parent()->Handle(), WM_KEYDOWN, VK_TAB, 0);
}

// Going back starts from the base of the merged range, so one step leaves the whole range. From
// the first data row it wraps round to the last one.
void TPlusStringGrid::TabStepBackward()
{
    const int lastCol = ColCount() - VisibleFixedRightColCount() - 1;
    const int lastRow = RowCount() - st_->fixedFooters_ - 1;
    const int firstCol = FirstNavigableCol();
    const TPoint base = BaseCellOf(Col(), Row());
    if (Navigation()->TabAdvanceDirection == adTopBottom) {
        if (Row() > FixedRows())
            TabMoveTo(Col(), base.Y - 1);
        else
            TabMoveTo(Col() > firstCol ? Col() - 1 : lastCol, lastRow);
        return;
    }
    const int rowAbove = Row() > FixedRows() ? Row() - 1 : lastRow;
    if (Col() > firstCol) {
        // Cells covered by a merged range are skipped, since moving to one would only lead to its
        // base cell.
        for (int c = base.X - 1; c >= firstCol; --c)
            if (IsNavigableCell(c, Row()) && IsBaseOrPlainCell(c, Row())) {
                TabMoveTo(c, Row());
                return;
            }
        const int col = LastNavigableColInRow(rowAbove);
        if (col >= 0)
            TabMoveTo(col, rowAbove);
        return;
    }
    for (int c = lastCol; c >= TBaseGrid::FixedCols(); --c)
        if (IsNavigableCell(c, rowAbove)) {
            TabMoveTo(c, rowAbove);
            return;
        }
}

// Goes down past the merged range, then to the top of the next column. After the last data cell it
// returns to the first one and offers the Tab to the parent.
void TPlusStringGrid::TabStepForwardDown(int rangeRight, int rangeBottom)
{
    const int lastCol = ColCount() - VisibleFixedRightColCount() - 1;
    const int lastRow = RowCount() - st_->fixedFooters_ - 1;
    if (rangeBottom + 1 <= lastRow) {
        TabMoveTo(Col(), rangeBottom + 1);
    } else if (Col() < lastCol) {
        TabMoveTo(rangeRight + 1 <= lastCol ? rangeRight + 1 : Col() + 1, FixedRows());
    } else {
        TabMoveTo(FirstNavigableCol(), FixedRows());
        TabPassToParent();
    }
}

void TPlusStringGrid::TabStepForwardInRow(int rangeRight)
{
    const int lastCol = ColCount() - VisibleFixedRightColCount() - 1;
    const int lastRow = RowCount() - st_->fixedFooters_ - 1;
    for (int c = rangeRight + 1; c <= lastCol; ++c)
        if (IsNavigableCell(c, Row())) {
            TabMoveTo(c, Row());
            return;
        }
    if (Row() < lastRow) {
        const int col = FirstNavigableColInRow(Row() + 1);
        // A row without a navigable cell is still entered, at its first unfixed column, so that
        // TabNavigate can go on from there. The handlers are asked before the move, and a refusal
        // leaves the cell where it is.
        if (CellChangingAllowed(Col(), Row(), col < 0 ? FixedCols() : col, Row() + 1))
            TabMoveTo(col < 0 ? FixedCols() : col, Row() + 1);
    } else {
        const int col = FirstNavigableColInRow(FixedRows());
        if (col >= 0)
            TabMoveTo(col, FixedRows());
        TabPassToParent();
    }
}

// Used when the current range already reaches the last data column. The first suitable cell in any
// row below is taken; if there is none, the cell does not move.
void TPlusStringGrid::TabStepToNextRow()
{
    const int lastCol = ColCount() - VisibleFixedRightColCount() - 1;
    const int lastRow = RowCount() - st_->fixedFooters_ - 1;
    const int firstCol = FirstNavigableCol();
    for (int row = Row() + 1; row <= lastRow; ++row)
        for (int c = firstCol; c <= lastCol; ++c)
            if (IsBaseOrPlainCell(c, row) && IsNavigableCell(c, row)) {
                TabMoveTo(c, row);
                return;
            }
}

void TPlusStringGrid::TabStepPastLastCell()
{
    TNavigation* nav = Navigation();
    // Leaving the grid at its end takes priority over growing it: a row is added only when
    // TabToNextAtEnd is off and AdvanceInsert() allows it.
    if (nav->TabToNextAtEnd || !nav->AdvanceInsert()) {
        TabMoveTo(TBaseGrid::FixedCols(), FixedRows());
    } else {
        bool canAdd = true;
        if (OnCanAddRow)
            OnCanAddRow(this, canAdd);
        if (canAdd) {
            InsertRows(RowCount() - st_->fixedFooters_, 1);
            // After the insertion the new row is the last one above the footers. With 11 rows then
            // and 1 footer, that is row 9.
            TabMoveTo(TBaseGrid::FixedCols(), RowCount() - st_->fixedFooters_ - 1);
            if (OnAutoAddRow)
                OnAutoAddRow(this, RowCount() - st_->fixedFooters_ - 1);
        } else {
            TabMoveTo(TBaseGrid::FixedCols(), FixedRows());
        }
    }
    TabPassToParent();
}

void TPlusStringGrid::TabStep(bool backward)
{
    if (backward) {
        TabStepBackward();
        return;
    }
    const int lastCol = ColCount() - VisibleFixedRightColCount() - 1;
    const int lastRow = RowCount() - st_->fixedFooters_ - 1;
    const TPoint base = BaseCellOf(Col(), Row());
    const TPoint span = MergeSpanOf(base.X, base.Y);
    // Last column and row of the merged range. A base in column 2 with a span of 1 gives 3; a
    // single cell gives its own column.
    const int rangeRight = base.X + std::max(0, span.X);
    const int rangeBottom = base.Y + std::max(0, span.Y);
    if (Navigation()->TabAdvanceDirection == adTopBottom)
        TabStepForwardDown(rangeRight, rangeBottom);
    else if (rangeRight + 1 <= lastCol)
        TabStepForwardInRow(rangeRight);
    else if (Row() < lastRow)
        TabStepToNextRow();
    else
        TabStepPastLastCell();
}

void TPlusStringGrid::TabNavigate(bool backward)
{
    // WMKeyDown ends the Tab before the framework could raise this event, and the in-place editor
    // calls this method directly, so it is raised here. A handler that changes the key cancels the
    // step.
    if (OnKeyDown) {
        WORD key = VK_TAB;
        OnKeyDown(this, key, backward ? TShiftState{ssShift} : TShiftState{});
        if (key != VK_TAB)
            return;
    }
    // A call that arrives again while a step from this same cell is under way is ignored. A
    // negative X means that no step is under way, which is why the field is reset at the end.
    if (st_->lastTabCell_ == TPoint(Col(), Row()))
        return;
    const bool outermost = st_->lastTabCell_.X < 0;
    if (outermost)
        st_->navigationDepth_ = 0;
    st_->lastTabCell_ = TPoint(Col(), Row());
    const TPoint startCell(Col(), Row());
    TabStep(backward);
    // cells that may not be edited are passed over, at most once round the grid
    const bool moved = !(TPoint(Col(), Row()) == startCell);
    if (Options().Contains(goEditing) && moved && !CanEditCellAt(Col(), Row()) &&
        ++st_->navigationDepth_ < ColCount() * RowCount()) {
        st_->lastTabCell_ = TPoint(-1, -1);
        TabNavigate(backward);
    }
    // The editor opens on the cell where the Tab came to rest, and also when the cell did not
    // move.
    if (outermost || !moved) {
        if (Navigation()->AdvanceAutoEdit && Options().Contains(goEditing) && !IsClickableControlCell(Col(), Row()) &&
            CanEditCellAt(Col(), Row()))
            ShowInplaceEditor();
    }
    st_->lastTabCell_ = TPoint(-1, -1);
    if (Navigation()->AlwaysEdit && CanFocus() && !Editing)
        SetFocus();
}

// Runs the base grid's own click handling at a point just inside the cell. The mouse handlers are
// detached meanwhile, so the application does not see a click nobody made, and must be put back
// afterwards.
void TPlusStringGrid::SimulateCellClick(int col, int row)
{
    const TRect r = CellRect(col, row);
    st_->programmaticMove_ = true;
    auto down = OnMouseDown;
    auto up = OnMouseUp;
    OnMouseDown = nullptr;
    OnMouseUp = nullptr;
    TBaseGrid::MouseDown(mbLeft, TShiftState{}, r.Left + 2, r.Top + 2);
    TBaseGrid::MouseUp(mbLeft, TShiftState{}, r.Left + 2, r.Top + 2);
    OnMouseDown = down;
    OnMouseUp = up;
    st_->programmaticMove_ = false;
}

// Adds a data row above the footers. With 10 rows and 1 footer it is inserted at index 9, which is
// also the index OnAutoAddRow gets once the count is 11.
void TPlusStringGrid::AppendRowAtEnd()
{
    bool canAdd = true;
    if (OnCanAddRow)
        OnCanAddRow(this, canAdd);
    if (!canAdd)
        return;
    InsertRows(RowCount() - st_->fixedFooters_, 1);
    // With footers the cell is moved onto the new row here; without them the move is left to the
    // framework, which handles the Down key next.
    if (st_->fixedFooters_ > 0)
        SetRow(std::min(Row() + 1, RowCount() - st_->fixedFooters_ - 1));
    if (OnAutoAddRow)
        OnAutoAddRow(this, RowCount() - st_->fixedFooters_ - 1);
}
