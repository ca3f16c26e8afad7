// TPlusStringGrid: the mouse. A left press records the mouse state (press point, header index,
// sizing candidate) and gives the press to the framework grid, which selects cells and starts
// sizing and moving columns; mouse moves report sizing and keep the hover looks; the release
// ends sizing and moving and sorts on a click in the header row. Presses on a merged range act
// on its base cell.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/HtmlRender.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/TextRoutines.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinShell.h"
#include "platform/win/WinToolTip.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- the press

namespace {

// Decides from the editor type whether a cell carries up and down buttons. PressCellContent asks
// it when no OnHasSpinEdit handler is assigned; with a handler, the handler's answer counts
// instead.
bool IsSpinType(TEditorType t)
{
    return t == edSpinEdit || t == edFloatSpinEdit || t == edTimeSpinEdit || t == edDateSpinEdit;
}

// The same fallback for combo editors: PressStartsDirectEdit uses it when OnHasComboBox is not
// assigned.
bool IsComboType(TEditorType t)
{
    return t == edComboEdit || t == edComboList || t == edUniComboEdit || t == edUniComboList;
}

} // namespace

// GetKeyState gives a negative value while a key is down. The first hit returns, so Shift and Ctrl
// held together give ssShift alone, and a comparison with TShiftState{ssCtrl} fails for such a
// press. KeyboardShift is the call to use where a press has to be tested for several keys.
TShiftState TPlusStringGrid::PressShift() const
{
    // the events of a press get one key only: Alt before Shift before Ctrl
    if (GetKeyState(VK_MENU) < 0)
        return TShiftState{ssAlt};
    if (GetKeyState(VK_SHIFT) < 0)
        return TShiftState{ssShift};
    if (GetKeyState(VK_CONTROL) < 0)
        return TShiftState{ssCtrl};
    return TShiftState{};
}

// Runs the press as a chain of helpers, where a helper that returns true has dealt with the press
// and ends it. The order matters: the press point is recorded before the first helper that may
// scroll or select, controls and links are asked before the framework selects, and the editor
// opens last, when the current cell is settled.
void TPlusStringGrid::WMLButtonDown(TMessage& m)
{
    MarkPressStart();
    int x = m.XPos(), y = m.YPos();
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (PressEndsBeforeCell(m, x, y, col, row))
        return;
    // The sizing candidate is returned as well as stored, but its offset is worked out later by
    // RecordSizingOffset, after the helpers that can end the press.
    const TPoint sizing = RecordPressPoint(col, row, x, y);
    // Outside the cells nothing below has a cell to work on, so the editor closes and the
    // framework gets the press, unless FixedRowAlways is set.
    if (col < 0 || row < 0) {
        HideInplaceEditor();
        if (!FixedRowAlways)
            Inherited(m);
        return;
    }
    // fixedCell covers the framework's own fixed rows and columns, while IsFixedCell can name
    // further cells. The two are kept apart because a cell of the second kind lies in the
    // framework's scrolling area and must be stopped before the framework selects it.
    const bool fixedCell = row < TBaseGrid::FixedRows() || col < TBaseGrid::FixedCols();
    // From here on col and row are the cell under the mouse and base is the cell that holds the
    // content. For a cell outside merged ranges the code treats the two as equal; cellRect spans
    // the whole merged range.
    const TPoint base = BaseCellOf(col, row);
    const TRect cellRect = MergedCellRect(base.X, base.Y);
    if (MouseActions()->CaretPositioning)
        EditorClickThrough = true;
    // This press is not handed to the framework, so its own sizing and selecting do not start
    // beside the sizing of the fixed edge.
    if (StartFixedEdgeSizing(x, y))
        return;
    if (fixedCell || IsFixedCell(col, row))
        HideInplaceEditor();
    const bool extraFixed = !fixedCell && IsFixedCell(col, row);

    if (col < ColCount() && row < RowCount() && PressCellContent(col, row, x, y, cellRect, fixedCell || extraFixed))
        return;

    // a press inside a merged range acts on its base cell
    if (!fixedCell && InMergedRange(col, row) && !(base.X == col && base.Y == row) && !OnMouseDown) {
        // The message itself is rewritten, so the framework finds the base cell from the new
        // point. With a merged range whose corner is at 40, 20, the press is passed on as 42, 22.
        // An OnMouseDown handler suppresses this and sees the real point. downPoint_ was stored
        // earlier and keeps the real point too.
        x = cellRect.Left + 2;
        y = cellRect.Top + 2;
        m.LParam = MAKELPARAM(x, y);
    }
    if (col >= ColCount() || row >= RowCount()) {
        Inherited(m);
        return;
    }
    // Has to run before the framework gets the press: the offset is measured against the
    // candidate's edges as they were when the button went down.
    RecordSizingOffset(sizing);
    if (PressDisjunctSelection(m, col, row, base))
        return;
    // Cells takes a real column, whereas col and base.X are display columns. The conversion is
    // repeated at each such call; passing a display column would read another column's text as
    // soon as the two orders differ.
    const String text = Cells(DisplayToRealColumn(base.X), base.Y);
    if ((URLShow && IsUrlText(text)) || GetCellTextKind(text, EnableHTML) == 1) {
        if (PressLink(base.X, base.Y, x, y, cellRect))
            return;
    }
    // Comes after the link test, so a link in a header that takes the press neither selects the
    // column nor sets headerIndex_.
    RecordHeaderPress(col, row, x, y, cellRect);

    const int realCol = DisplayToRealColumn(base.X);
    // RangeSelectAndEdit counts as editable although goEditing may be off at this moment, because
    // that mode switches the option on and off while the mouse works. The cell itself still has to
    // agree through CanEditCellQuery.
    bool editable = Options().Contains(goEditing) || MouseActions()->RangeSelectAndEdit;
    if (editable)
        editable = CanEditCellQuery(realCol, base.Y);
    if (PressCheckOrRadio(col, row, x, y, editable))
        return;
    bool hasCombo = false;
    const bool directEdit = PressStartsDirectEdit(col, row, realCol, base.Y, editable, hasCombo);
    const TGridRect sel = Selection();
    // True if the selection is exactly the base cell and the press lies inside it. It has to be
    // read before the framework handles the press, since afterwards the pressed cell would usually
    // be the selected one.
    const bool sameCell = cellRect.Contains(TPoint(x, y)) && sel.Left == base.X && sel.Right == base.X &&
                          sel.Top == base.Y && sel.Bottom == base.Y;
    // a press beside the current cell on a cell that may not be edited selects a range
    if (MouseActions()->RangeSelectAndEdit && !sameCell && !fixedCell && !editable)
        SetOptions(Options() - TGridOptions{goEditing});

    // Such a cell reports its click but is kept from the framework, which would make it the
    // current cell.
    if (extraFixed) {
        if (OnClickCell)
            OnClickCell(this, row, col);
        return;
    }
    // False means the grid was destroyed while the framework handled the press. No member may be
    // touched after that, st_ included.
    if (!PassPressToFramework(m))
        return;
    // whatever the framework selected, the current cell stands on a base cell
    SnapToBaseCell();
    // Selecting a row that is only partly in view can scroll the grid. The top row saved by
    // RecordPressPoint is put back, so the rows stay under the mouse.
    if (MouseActions()->NoScrollOnPartialRow && TopRow() != st_->topAtPress_)
        SetTopRowChecked(st_->topAtPress_);
    // Three pixels on each side count as the edge. For a cell from 100 to 180 these are presses at
    // 103 or less and at 177 or more. On a header with goColSizing such a press means sizing, so
    // it raises no OnClickCell.
    const bool onEdge = x - cellRect.Left <= 3 || cellRect.Right - x <= 3;
    if ((!onEdge || !Options().Contains(goColSizing) || row >= TBaseGrid::FixedRows()) && OnClickCell)
        OnClickCell(this, row, col);
    if (OnCellValidate)
        StoreCellSnapshot(Col(), Row());
    // A merged cell needs its own way to the editor, because the selection was moved to the base
    // cell and the press may have been on another cell of the range. It opens when that cell was
    // already current, or at once with DirectEdit.
    const bool mergedEdit = !fixedCell && InMergedRange(base.X, base.Y) &&
                            (sameCell || MouseActions()->DirectEdit) && editable;
    OpenEditorAfterPress(base, realCol, mergedEdit, !onEdge && directEdit, hasCombo);
}

// Sets the marks that last from press to release. pressMark_ lets WMLButtonUp raise OnClick for
// fixed cells, so a release without a press raises none; buttonDown_ is read by the mouse moves
// and by DrawHotFixedLook. The spin marks are cleared here and set again by PressCellContent when
// a spin half was hit.
void TPlusStringGrid::MarkPressStart()
{
    st_->pressMark_ = true;
    st_->buttonDown_ = true;
    st_->rangeEditMark_ = true;
    st_->spinUpMark_ = false;
    st_->spinDownMark_ = false;
}

// Handles what must win over the pressed cell: the resizer handle and a refusal by OnCanClickCell.
// It runs before the test for a press outside the cells, so the handler can be given -1 for row or
// column.
bool TPlusStringGrid::PressEndsBeforeCell(TMessage& m, int x, int y, int col, int row)
{
    TMouseActions* actions = MouseActions();
    // the selection resizer's handle starts sizing the selection
    if (SelectionResizerHandle().Contains(TPoint(x, y))) {
        StartSelectionResize(m, x, y, true);
        m.Result = 1;
        return true;
    }
    // With the editing option on, a press would go to the editor. Dropping it for a press outside
    // the selection lets the framework start a range; MouseDown switches it on again for a press
    // on the current cell.
    if (actions->RangeSelectAndEdit && Options().Contains(goEditing) && !Selection().Contains(col, row))
        SetOptions(Options() - TGridOptions{goEditing});
    if (OnCanClickCell) {
        bool allow = true;
        OnCanClickCell(this, row, col, allow);
        if (!allow)
            return true;
    }
    // Zone 5 was stored by UpdateMouseZone at the last mouse move. It catches a press that came
    // from the handle although the handle's rectangle, computed anew above, no longer holds the
    // point.
    if (st_->mouseZone_ == 5) {
        StartSelectionResize(m, x, y, false);
        return true;
    }
    return false;
}

// Stores the state later steps compare with: the scroll position for undoing scrolls, the press
// point for the sort and the enhanced move, and the sizing candidate for the hints and sizing
// events. It also drops what an earlier press may have left, such as a drag candidate or a held
// button.
TPoint TPlusStringGrid::RecordPressPoint(int col, int row, int x, int y)
{
    // a plain press on a data cell starts a new disjunct cell selection
    if (MouseActions()->DisjunctCellSelect() && col >= 0 && row >= 0 && !(PressShift() == TShiftState{ssCtrl}) &&
        !(row < TBaseGrid::FixedRows() || col < TBaseGrid::FixedCols() || IsFixedCell(col, row)) &&
        SelectedCells()->Count() > 0) {
        SelectedCells()->Clear();
        Invalidate();
    }
    LookupText = "";
    st_->dragCandidate_ = false;
    st_->pressedControl_ = TPoint(-1, -1);
    st_->leftAtPress_ = LeftCol();
    st_->topAtPress_ = TopRow();

    // the cell left of and above the press: the one whose edge a press near it would size
    int sc = -1, sr = -1;
    // The framework sizes the cell before an edge, also when the press is just past that edge, so
    // the lookup goes 5 pixels left and 4 up. With an edge at x = 100, a press at 102 looks at 97
    // and finds the left column. In row 0 the lookup does not go up and in column 0 it does not go
    // left, as there is no cell there.
    if (row == 0)
        MouseToCell(x - 5, y, sc, sr);
    else if (col != 0)
        MouseToCell(x - 5, y - 4, sc, sr);
    else
        MouseToCell(x, y - 4, sc, sr);
    st_->sizingCandidate_ = TPoint(sc, sr);
    st_->downPoint_ = TPoint(x, y);
    // the list-view header under the mouse shows pressed
    if (Look() == glListView && st_->listViewHover_.X >= 0 &&
        (st_->listViewHover_.X < TBaseGrid::FixedCols() || st_->listViewHover_.Y < TBaseGrid::FixedRows()))
        RepaintCell(st_->listViewHover_.X, st_->listViewHover_.Y);
    return TPoint(sc, sr);
}

// Works from the hover flags that ShowMoveCursor set at the last mouse move, then asks FixedEdgeAt
// again with the press point. If both a column and a row edge are hovered, the column is sized.
// Once an active flag is set, mouse moves update fixedLinePos_ and EndFixedEdgeSizing applies the
// size at the release.
bool TPlusStringGrid::StartFixedEdgeSizing(int x, int y)
{
    if (!st_->fixedColHover_ && !st_->fixedRowHover_)
        return false;
    const bool columns = st_->fixedColHover_;
    const int index = FixedEdgeAt(columns, columns ? x : y);
    if (index < 0 || (columns ? TBaseGrid::FixedCols() : TBaseGrid::FixedRows()) <= 0 || HasState(csDesigning))
        return false;
    (columns ? st_->fixedColActive_ : st_->fixedRowActive_) = true;
    st_->fixedSizingIndex_ = index;
    st_->fixedLinePos_ = columns ? x : y;
    return true;
}

// Keeps how far from the edge the user gripped, so that sizes shown during the drag do not jump by
// that distance. A press at 178 on a column whose right edge is 180 gives an offset of -2. Without
// a candidate the offset is 0.
void TPlusStringGrid::RecordSizingOffset(TPoint sizing)
{
    if (sizing.X >= 0 && sizing.Y >= 0) {
        const TRect candidate = CellRect(sizing.X, sizing.Y);
        st_->sizingOffset_ = TPoint(st_->downPoint_.X - candidate.Right, st_->downPoint_.Y - candidate.Bottom);
    } else {
        st_->sizingOffset_ = TPoint(0, 0);
    }
}

// Prepares the row and column selections in which separate rows or columns can be chosen. It
// records in wasSelected_ whether the pressed one was already selected; ReleaseDisjunct then turns
// it off, which is what makes a second Ctrl click undo the first. It returns true only for the
// Shift case, where the framework has already had the message.
bool TPlusStringGrid::PressDisjunctSelection(TMessage& m, int col, int row, TPoint base)
{
    TMouseActions* actions = MouseActions();
    st_->wasSelected_ = false;
    st_->disjunctCleared_ = false;
    if (actions->DisjunctRowSelect() && row >= TBaseGrid::FixedRows() &&
        (col != 0 || !actions->HotmailRowSelect())) {
        const TShiftState keys = KeyboardShift();
        if (keys.Contains(ssShift)) {
            const TGridRect before = Selection();
            Inherited(m);
            // The framework's press has replaced the selection, so the range is built from the
            // copy taken before it. It spans the old top left corner and the pressed cell: an old
            // corner at 2, 3 and a press at column 1, row 7 give columns 1 to 2 and rows 3 to 7.
            SetSelection(TGridRect{std::min(base.X, before.Left), std::min(base.Y, before.Top),
                                   std::max(base.X, before.Left), std::max(base.Y, before.Top)});
            return true;
        }
        if (keys.Contains(ssCtrl) || actions->DisjunctRowSelectNoCtrl) {
            st_->wasSelected_ = GetRowSelected(actions->RowSelectPersistent ? DisplayToRealRow(row) : row);
        } else {
            // Without Ctrl the press starts a new choice, and the rows chosen before are cleared.
            // Alt keeps them.
            st_->disjunctCleared_ = true;
            if (!keys.Contains(ssAlt))
                ClearRowSelection();
        }
    }
    if (actions->DisjunctColSelect() && col >= TBaseGrid::FixedCols()) {
        if (GetKeyState(VK_CONTROL) < 0) {
            st_->wasSelected_ = GetColSelected(col);
        } else {
            st_->disjunctCleared_ = true;
            ClearColSelection();
        }
    }
    return false;
}

// headerIndex_ is a column for a press in the header row and a row for one in the fixed columns.
// It stays -1 for data cells and for the corner where both meet, and the enhanced move and the
// move events do nothing then.
void TPlusStringGrid::RecordHeaderPress(int col, int row, int x, int y, const TRect& cellRect)
{
    st_->headerIndex_ = -1;
    PressHeaderSelection(col, row);
    if (row < TBaseGrid::FixedRows() && col >= TBaseGrid::FixedCols())
        st_->headerIndex_ = col;
    else if (col < TBaseGrid::FixedCols() && row >= TBaseGrid::FixedRows())
        st_->headerIndex_ = row;
    // The grip point inside the cell, which EnhancedMoveDisplay subtracts from the mouse position
    // to keep the moving header under the mouse at the same spot.
    st_->clickOffset_ = TPoint(x - cellRect.Left, y - cellRect.Top);
}

// Decides whether one press is enough to open the editor, and tells through hasCombo whether the
// cell shows a drop-down button. hasCombo stays false unless DropDownAlwaysVisible is on and the
// press is on a data cell, so other callers' logic must not read it as the cell's editor type.
bool TPlusStringGrid::PressStartsDirectEdit(int col, int row, int realCol, int baseRow, bool editable, bool& hasCombo)
{
    TMouseActions* actions = MouseActions();
    hasCombo = false;
    if (col >= TBaseGrid::FixedCols() && row >= TBaseGrid::FixedRows() && ControlLook()->DropDownAlwaysVisible()) {
        if (OnHasComboBox) {
            OnHasComboBox(this, realCol, baseRow, hasCombo);
        } else {
            TEditorType type = DefaultEditor;
            GetEditorType(realCol, baseRow, type);
            hasCombo = IsComboType(type);
        }
    }
    // Three conditions meet here: a data cell; a cell that may be edited, or a combo cell while
    // EditOnDblClickOnly holds editing back; and a reason to edit at once, either DirectEdit or a
    // visible combo button.
    const bool directEdit = col >= TBaseGrid::FixedCols() && row >= TBaseGrid::FixedRows() &&
                            (editable || (actions->EditOnDblClickOnly() && hasCombo)) &&
                            (actions->DirectEdit || (ControlLook()->DropDownAlwaysVisible() && hasCombo));
    // The old editor is closed now, before the framework moves the current cell, so its text is
    // dealt with while its own cell is still current.
    if (directEdit) {
        HideInplaceEditor();
        if (CanFocus())
            SetFocus();
    }
    return directEdit;
}

// Passes the press on with two settings held still. AlwaysEdit is off during the call, so the
// framework's cell change does not open an editor before OpenEditorAfterPress decides, and with
// KeepHorizScroll the left column is restored under BeginUpdate, so no shifted state is painted.
bool TPlusStringGrid::PassPressToFramework(TMessage& m)
{
    const bool alwaysEdit = Navigation()->AlwaysEdit;
    const bool keepLeft = Options().Contains(goRowSelect) && Navigation()->KeepHorizScroll;
    if (keepLeft)
        BeginUpdate();
    // Handlers run by the framework may free the grid. The flag from Life outlives it, so testing
    // *alive is possible when the members are gone.
    const auto alive = Life();
    if (!SelectionParked) {
        try {
            Navigation()->AlwaysEdit = false;
            Inherited(m);
            if (!*alive)
                return false;
            Navigation()->AlwaysEdit = alwaysEdit;
        } catch (...) {
            if (*alive) {
                // An exception must leave the grid as a normal return does. Without this,
                // AlwaysEdit would stay off and the BeginUpdate above would have no EndUpdate, so
                // the grid would stop painting.
                Navigation()->AlwaysEdit = alwaysEdit;
                if (keepLeft) {
                    SetLeftCol(st_->leftAtPress_);
                    EndUpdate();
                }
            }
            throw;
        }
    }
    if (keepLeft) {
        SetLeftCol(st_->leftAtPress_);
        EndUpdate();
    }
    return true;
}

// Opens the editor in one of two ways, or not at all. A merged cell uses ShowInplaceEditor; a
// direct edit uses ShowEditor and is refused for cells whose control reacts to the click itself.
// An editor that is already open is left alone.
void TPlusStringGrid::OpenEditorAfterPress(TPoint base, int realCol, bool mergedEdit, bool directEdit, bool hasCombo)
{
    if (mergedEdit && !Editing) {
        ShowInplaceEditor();
    } else if (directEdit && !IsClickableControlCell(realCol, base.Y) && !Editing) {
        // With EditOnDblClickOnly the option is normally off. A visible combo button is the
        // exception that still opens with one press, so the option is switched on for it here.
        if (MouseActions()->EditOnDblClickOnly() && hasCombo && !Options().Contains(goEditing)) {
            SetOptions(Options() + TGridOptions{goEditing});
            if (CanFocus())
                SetFocus();
        }
        // The framework may have refused to select the pressed cell, for instance through a
        // handler. Then another cell is current, and opening the editor would edit that one.
        if (base.X == Col() && base.Y == Row()) {
            StoreCellSnapshot(Col(), Row());
            ShowEditor();
        }
    }
}

// Offers the press to what is drawn in the cell, and returns true once something took it. Earlier
// tests win: node glyph, radio group, node column, drag candidate, rating, button. Held fixed
// buttons, spin marks and the glyph in the header row only leave their marks and let the press go
// on. The fixedCell argument also covers the additional fixed cells that IsFixedCell names.
bool TPlusStringGrid::PressCellContent(int col, int row, int x, int y, const TRect& cellRect, bool fixedCell)
{
    TMouseActions* actions = MouseActions();
    const TPoint base = BaseCellOf(col, row);
    const int realCol = DisplayToRealColumn(base.X);
    const bool nodeRow = IsNodeRow(row);
    // fixed cells drawn as buttons are held down until the release
    if (fixedCell && FixedAsButtons && Options().Contains(goFixedVertLine) && Options().Contains(goFixedHorzLine) &&
        !(nodeRow && HitNodeGlyph(row, x))) {
        // This cell is drawn pressed until LetGoPressedButton finds it at the release, repaints it
        // and raises the button click.
        st_->pressedControl_ = TPoint(col, row);
        RepaintCell(col, row);
    }
    // a spin button that is always shown: the half under the press steps the opening editor
    if (ControlLook()->SpinButtonsAlwaysVisible() && !fixedCell) {
        bool hasSpin = false;
        if (OnHasSpinEdit) {
            OnHasSpinEdit(this, realCol, base.Y, hasSpin);
        } else {
            TEditorType type = DefaultEditor;
            GetEditorType(realCol, base.Y, type);
            hasSpin = IsSpinType(type);
        }
        // The spin buttons take the last 18 pixels of the cell. In a cell from 100 to 180 across
        // and 20 to 40 down, x must exceed 162; y up to 30 marks up, and more marks down. The
        // editor does not exist yet, so the direction waits in the pending flags.
        if (hasSpin && x > cellRect.Right - 18) {
            if (y <= cellRect.Top + (cellRect.Bottom - cellRect.Top) / 2)
                st_->spinUpMark_ = true;
            else
                st_->spinDownMark_ = true;
            SpinUpPending = st_->spinUpMark_;
            SpinDownPending = st_->spinDownMark_;
        }
    }
    if (row < TBaseGrid::FixedRows() && col == 0 && nodeRow && HitNodeGlyph(row, x) && actions->NodeAllExpandContract) {
        // No return follows here, so after expanding or contracting the press still counts as a
        // press on the header cell.
        if (IsNodeContracted(row))
            ExpandAllNodes();
        else
            ContractAllNodes();
    }
    if (row >= TBaseGrid::FixedRows() && col == 0 && nodeRow && HitNodeGlyph(row, x)) {
        if (OnMouseDown)
            OnMouseDown(this, mbLeft, PressShift(), x, y);
        if (OnClickCell)
            OnClickCell(this, row, col);
        NodeClick(row, x);
        // A contracted node can leave fewer rows than before, so the row is checked again before
        // it becomes the current one.
        if (actions->MoveRowOnNodeClick && row < RowCount())
            SetRow(row);
        return true;
    }
    if (IsRadioCell(realCol, base.Y) && (CanEditCellAt(realCol, base.Y) || ControlLook()->RadioAlwaysActive)) {
        HideInplaceEditor();
        // Passes the point relative to the cell and not the mouse position, because
        // ClickRadioGroup can scroll the grid when it moves the current cell.
        ClickRadioGroup(realCol, base.Y, x - cellRect.Left, y - cellRect.Top);
        if (CanFocus())
            SetFocus();
        return true;
    }
    // In a grid with nodes the first column belongs to the tree. A press beside the glyph raises
    // the events but selects nothing, unless rows are selected or sized from that column.
    if (col == 0 && row >= TBaseGrid::FixedRows() && HasNodes() && !actions->RowSelect &&
        !Options().Contains(goRowSizing)) {
        if (OnMouseDown)
            OnMouseDown(this, mbLeft, PressShift(), x, y);
        if (OnClickCell)
            OnClickCell(this, row, col);
        return true;
    }
    // a press on the selection (or on a header while headers do not move) may start an OLE drag:
    // the selection stays as it is until the mouse moves or the button comes up
    if (st_->dragDropSettings_ && st_->dragDropSettings_->OleDropSource && col >= TBaseGrid::FixedCols() &&
        (IsCellSelected(base.X, base.Y) || (row < TBaseGrid::FixedRows() && !EnhRowColMove)) &&
        !Options().Contains(goEditing) && !IsButtonCell(realCol, base.Y) && !IsCheckBoxCell(realCol, base.Y) &&
        ((!actions->ColSelect && !actions->AllSelect) || row >= TBaseGrid::FixedRows())) {
        // The outer three pixels stay free for sizing while goColSizing is on; a press there goes
        // on as usual and starts no drag.
        if ((x - cellRect.Left > 3 && cellRect.Right - x > 3) || !Options().Contains(goColSizing)) {
            if (CanFocus())
                SetFocus();
            if (OnMouseDown)
                OnMouseDown(this, mbLeft, PressShift(), x, y);
            // Returning true keeps the press from the framework, so the selection survives for a
            // drag. If no drag follows, SelectDragCandidateOnRelease makes the selection this
            // press would have made.
            st_->dragCandidate_ = true;
            if (OnClickCell)
                OnClickCell(this, row, col);
            return true;
        }
    }
    if (IsRatingCell(realCol, base.Y) && CanEditCellAt(realCol, base.Y)) {
        HideInplaceEditor();
        // one half per 9 pixels from the cell's left edge, halves rounded to the even neighbour
        double rate = std::nearbyint(double(x - cellRect.Left) / 9.0) / 2.0;
        if (DoRatingChange(realCol, base.Y, rate))
            SetCellFloat(realCol, base.Y, rate);
        return true;
    }
    if (IsButtonCell(realCol, base.Y)) {
        HideInplaceEditor();
        if (!fixedCell) {
            // The guard is up just while SelectCell runs, which tells code called from there that
            // the cell is selected for its button and not by a plain press.
            st_->selectGuard_ = true;
            SelectCell(base.X, base.Y);
            st_->selectGuard_ = false;
        }
        TRect button;
        if (GetCellControlRect(base.X, base.Y, button) && button.Contains(TPoint(x, y))) {
            // PressedButtonCell is set by the control code when a button really went down. With
            // the mouse captured, the release comes here even if the button is let go outside the
            // grid; LetGoPressedButton ends the capture.
            if (CellControlMouseDown(base.X, base.Y, x, y) && PressedButtonCell.X >= 0) {
                st_->pressedControl_ = PressedButtonCell;
                SetMouseCapture(true);
            }
            if (OnClickCell)
                OnClickCell(this, row, col);
            return true;
        }
    }
    // A press on a button cell beside its button ends here as well: the cell has been selected,
    // and the press then goes the usual way.
    return false;
}

// Shows the size being dragged, for one of four cases: a fixed column or row sized by this class,
// or a column or row sized by the framework. In the fixed cases the number is the mouse position,
// in the others a size measured from the cell's start. Outside design mode it needs
// HintShowSizing.
void TPlusStringGrid::ShowSizingHint(int x, int y)
{
    if (!HasState(csDesigning) && !HintShowSizing)
        return;
    String text;
    TPoint anchor(0, 0);
    if (st_->fixedColActive_) {
        text = "cw=<b>" + IntToStr(st_->fixedLinePos_) + "</b>";
    } else if (st_->fixedRowActive_) {
        text = "rh=<b>" + IntToStr(st_->fixedLinePos_) + "</b>";
    } else if (GridState() == gsColSizing) {
        anchor = st_->sizingCandidate_.X >= 0 ? TPoint(st_->sizingCandidate_.X, std::max(0, st_->sizingCandidate_.Y))
                                         : TPoint(ColCount() - 1, 0);
        // The grip offset is taken off again. For a column from 100 to 180 gripped at 178 the
        // offset is -2; with the mouse at 198 the hint shows 198 - 100 + 2 = 100, 20 more than the
        // old width of 80. Without the offset it would show 98.
        text = "cw=<b>" + IntToStr(x - CellRect(anchor.X, anchor.Y).Left - st_->sizingOffset_.X) + "</b>";
    } else if (GridState() == gsRowSizing) {
        // A press below the last row has no candidate row; the last row stands in for it, as the
        // last column does above.
        anchor = st_->sizingCandidate_.Y >= 0 ? TPoint(std::max(0, st_->sizingCandidate_.X), st_->sizingCandidate_.Y)
                                         : TPoint(0, RowCount() - 1);
        text = "rh=<b>" + IntToStr(y - CellRect(anchor.X, anchor.Y).Top - st_->sizingOffset_.Y) + "</b>";
    } else {
        return;
    }
    if (!st_->sizingHint_)
        st_->sizingHint_ = new THTMLHintWindow(this);
    TRect r = st_->sizingHint_->CalcHintRect(200, text, nullptr);
    const TRect cell = CellRect(anchor.X, anchor.Y);
    const TPoint at = ClientToScreen(TPoint(cell.Left, cell.Top));
    // CalcHintRect gives a size, with 200 as the width limit. The rectangle is moved so that its
    // corner lies on the candidate's corner in screen coordinates, which is what the hint window
    // expects.
    r = TRect(at.X, at.Y, at.X + r.Right - r.Left, at.Y + r.Bottom - r.Top);
    st_->sizingHint_->SetColor(HintColor);
    st_->sizingHint_->ActivateHint(r, text);
    SizingHintText = text;
    st_->sizingHintShown_ = true;
}

// Finds the fixed column or row whose far edge is within 2 pixels of pos, or gives -1. With widths
// 20 and 30 the edges lie at 20 and 51, because the second column starts at 21: position 22 finds
// column 0, position 53 finds column 1, and position 30 finds none. The scroll position plays no
// part, since fixed cells do not scroll.
int TPlusStringGrid::FixedEdgeAt(bool columns, int pos)
{
    // the far edge of fixed column (row) i lies after the sizes before it and one pixel per line
    const int count = columns ? TBaseGrid::FixedCols() : TBaseGrid::FixedRows();
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const int size = columns ? ColWidths(i) : RowHeights(i);
        if (std::abs(start + size - pos) < 3)
            return i;
        start += size + 1;
    }
    return -1;
}

// Moves the current cell to the radio group first, then presses the control. col is a real column
// and is turned into a display column before the base cell is looked up.
void TPlusStringGrid::ClickRadioGroup(int col, int row, int dx, int dy)
{
    const TPoint base = BaseCellOf(RealToDisplayColumn(col), row);
    if (!(base.X < TBaseGrid::FixedCols() || base.Y < TBaseGrid::FixedRows())) {
        SetCol(base.X);
        SetRow(base.Y);
    }
    // Read after SetCol and SetRow, because these can scroll. The point is rebuilt from the cell's
    // new place, so the same radio button is hit wherever the cell ended up.
    const TRect r = MergedCellRect(base.X, base.Y);
    CellControlMouseDown(base.X, base.Y, r.Left + dx, r.Top + dy);
}

// Follows a link in the pressed cell and returns true if the press is used up. A plain address
// makes the whole cell the link; HTML text is drawn in hit-test mode to find the anchor under the
// point. OnAnchorClick can then stop the opening by setting its last argument to false.
bool TPlusStringGrid::PressLink(int col, int row, int x, int y, const TRect& cellRect)
{
    const int realCol = DisplayToRealColumn(col);
    String text = Cells(realCol, row);
    const bool html = GetCellTextKind(text, EnableHTML) == 1;
    String anchor;
    THtmlDrawResult hit;
    if (!html) {
        anchor = text;
    } else {
        // This rectangle has to match the one the cell's text is painted in, including the room
        // taken by a check box and a scroll bar, or the hit test finds anchors beside their
        // visible place. HoverLink builds the same rectangle and has to be changed together with
        // it.
        TRect tr(cellRect.Left + XYOffset.X + 1, cellRect.Top + XYOffset.Y + 1, cellRect.Right - XYOffset.X,
                 cellRect.Bottom);
        if (IsCheckBoxCell(realCol, row))
            tr.Left += ControlLook()->CheckSize();
        ScrollBarCellHitArea(realCol, row, tr);
        THtmlDrawArgs args;
        args.HitX = x;
        args.HitY = y;
        args.HitTestOnly = true;
        args.LinkColor = URLColor;
        Canvas()->Font->Assign(Font());
        if (DrawHtml(Canvas(), text, tr, args, hit))
            anchor = hit.AnchorUnderPoint;
    }
    if (anchor.empty()) {
        // A cell with form controls, pressed beside any of them, is selected without opening the
        // editor, so its HTML source does not appear for editing.
        if (html && UpperCase(text).find("<CONTROL") != String::npos) {
            if (OnClickCell)
                OnClickCell(this, row, col);
            HideInplaceEditor();
            SetSelection(TGridRect{col, row, col, row});
            return true;
        }
        return false;
    }
    // An anchor opens unless the handler says no, so without a handler links work by themselves.
    bool open = true;
    if (!hit.ControlID.empty()) {
        // a form control takes the press whole: its click, value and edit (PlusGridForms.cpp)
        CellFormControlMouseDown(col, row, x, y);
        return true;
    }
    if (OnAnchorClick)
        OnAnchorClick(this, row, col, anchor, open);
    if (!open)
        return true;
    const String upper = UpperCase(anchor);
    if (upper.find("CELL://") == String::npos) {
        ShellExecute(Application ? Application->Handle() : nullptr, "open", anchor, "", "", SW_SHOWNORMAL);
        return true;
    }
    int refCol = -1, refRow = -1;
    if (anchor.size() > 7 && ParseRCCellRef(anchor.substr(7), refCol, refRow) && refCol >= 0 && refRow >= 0 &&
        refCol < ColCount() && refRow < RowCount()) {
        const TPoint target = BaseCellOf(refCol, refRow);
        MoveColRow(target.X, target.Y, true, true);
        ScrollCellIntoView(target.X, target.Y);
    }
    return true;
}

// Selects everything, whole rows or whole columns for a press on a header. The zone set at the
// last mouse move must agree with the pressed cell, which leaves out node glyphs and sizing edges,
// because UpdateMouseZone gives those no zone. Nothing happens without goRangeSelect.
void TPlusStringGrid::PressHeaderSelection(int col, int row)
{
    TMouseActions* actions = MouseActions();
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    if (!Options().Contains(goRangeSelect))
        return;
    const TGridRect sel = Selection();
    if (col < fixedCols && row < fixedRows && actions->AllSelect && st_->mouseZone_ == 3) {
        if (CanFocus())
            SetFocus();
        ParkSelection();
        const TGridRect all{fixedCols, fixedRows, ColCount() - 1, RowCount() - 1};
        SelectAllClick(all);
        SetSelection(all);
        SelectionParked = false;
        return;
    }
    if (col < fixedCols && row >= fixedRows && actions->RowSelect && st_->mouseZone_ == 2) {
        if (Editing && CanFocus())
            SetFocus();
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        ParkSelection();
        // With Shift the rows run between the pressed one and the old top row. With the old top at
        // 5, a press on row 2 selects 2 to 5 and a press on row 8 selects 5 to 8.
        SetSelection(shift ? TGridRect{fixedCols, std::min(row, sel.Top), ColCount() - 1, std::max(row, sel.Top)}
                           : TGridRect{fixedCols, row, ColCount() - 1, row});
        SelectionParked = false;
        // The anchor is the fixed end for WidenHeaderSelectionByDrag, which stretches the
        // selection from here to the row under the mouse until ResetReleaseMarks sets it back to
        // -1.
        st_->headerDragAnchor_ = row;
        return;
    }
    if (col >= fixedCols && row < fixedRows && actions->ColSelect && st_->mouseZone_ == 1) {
        if (Editing && CanFocus())
            SetFocus();
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        ParkSelection();
        TGridRect r{col, fixedRows, col, RowCount() - 1};
        if (shift) {
            // Unlike the rows above, columns are added to the old range, which never gets smaller:
            // columns 3 to 5 and a press on 7 give 3 to 7, and a press on 4 leaves 3 to 5.
            r.Left = std::min(col, sel.Left);
            r.Right = std::max(col, sel.Right);
        }
        SetSelection(r);
        SelectionParked = false;
        st_->headerDragAnchor_ = col;
    }
}

// Switches a check box or radio button when the press hit its box, and returns true in that case.
// A cell that may not be edited still reacts with CheckAlwaysActive, or in column 0 with
// HotmailRowSelect, where the box stands for the row's selection.
bool TPlusStringGrid::PressCheckOrRadio(int col, int row, int x, int y, bool editable)
{
    TMouseActions* actions = MouseActions();
    if (!(editable || ControlLook()->CheckAlwaysActive || (col == 0 && actions->HotmailRowSelect())))
        return false;
    const TPoint base = BaseCellOf(col, row);
    const int realCol = DisplayToRealColumn(base.X);
    const bool radio = IsRadioButtonCell(realCol, base.Y);
    if (!(radio || IsCheckBoxCell(realCol, base.Y)) || !HitCellCheckBox(realCol, base.Y, x, y))
        return false;
    HideInplaceEditor();
    if (CanFocus())
        SetFocus();
    // Taken before the current cell moves and the control's events run, so the selection below
    // belongs to the row that was pressed.
    const int realRow = RealRowIndex(base.Y);
    // the current cell moves first, so that the control's events see it
    if (!Navigation()->AlwaysEdit && base.X >= TBaseGrid::FixedCols() && base.Y >= TBaseGrid::FixedRows())
        MoveColRow(base.X, base.Y, true, true);
    const auto alive = Life();
    if (radio) {
        if (CellControlMouseDown(base.X, base.Y, x, y) && *alive && OnRadioButtonClick)
            OnRadioButtonClick(this, realCol, base.Y);
    } else {
        CellControlMouseDown(base.X, base.Y, x, y);
    }
    // The grid was freed by a handler. True still ends the press, so WMLButtonDown returns without
    // touching a member.
    if (!*alive)
        return true;
    if (ShowModified()->Enabled) {
        SetRowModified(base.Y, true);
        RepaintCell(0, base.Y);
    }
    // The box in column 0 toggles the selected state of the row. Its real index is used there,
    // while the selection rectangle and the repaint work with the displayed row.
    if (col == 0 && actions->HotmailRowSelect()) {
        SetSelection(TGridRect{TBaseGrid::FixedCols(), base.Y, ColCount() - 1, base.Y});
        SetRowSelected(realRow, !GetRowSelected(realRow));
        if (realRow != base.Y)
            RepaintCell(0, base.Y);
    }
    if (HideFocusRect)
        RepaintCell(base.X, base.Y);
    // A check box in a header row acts for its column: the state it has after the click is copied
    // to the rows below the fixed ones, or selects and deselects them with HotmailRowSelect.
    if (!radio && row < TBaseGrid::FixedRows() && actions->CheckAllCheck) {
        const bool state = GetCheckBoxState(realCol, base.Y);
        for (int r = TBaseGrid::FixedRows(); r < RowCount(); ++r) {
            if (actions->HotmailRowSelect())
                SetRowSelected(RealRowIndex(r), state);
            else
                SetCheckBoxState(realCol, r, state);
        }
        Invalidate();
    }
    // The framework never sees this press, so the events it would have raised are raised here.
    if (OnMouseDown)
        OnMouseDown(this, mbLeft, KeyboardShift(), x, y);
    Click();
    return true;
}

// Adjusts the editing option around the framework's own handling, then opens fixed cells for
// editing. inMouseDown_ is up while the framework's method runs, so code called from there can
// tell it is inside a press.
void TPlusStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // a left press while the grid still selects, sizes or moves as with the button held: the
    // release of the press before never came here (a message shown during that press, a double
    // click without its presses), and the grid would ignore this press and leave an editor open
    // over its cell without the focus; that work ends and the press starts afresh
    if (button == mbLeft && GridState() != gsNormal)
        Perform(WM_CANCELMODE, 0, 0);
    TMouseActions* actions = MouseActions();
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (actions->RangeSelectAndEdit && button == mbLeft && !actions->EditOnDblClickOnly()) {
        // RangeSelectAndEdit keeps editing off so that ranges can be dragged. A second press on
        // the current cell is the sign to edit, and the option is switched on before the framework
        // sees the press.
        if (col == Col() && row == Row() && !Options().Contains(goEditing) && CanEditCellAt(col, row)) {
            SetOptions(Options() + TGridOptions{goEditing});
            st_->inMouseDown_ = true;
            TBaseGrid::MouseDown(button, shift, x, y);
            st_->inMouseDown_ = false;
            ShowInplaceEditor();
            return;
        }
        // Shift with another cell means a range from the current cell to that one, so editing is
        // switched off first.
        if (shift.Contains(ssShift) && !(col == Col() && row == Row()) && Options().Contains(goEditing)) {
            SetOptions(Options() - TGridOptions{goEditing});
            st_->inMouseDown_ = true;
            TBaseGrid::MouseDown(button, shift, x, y);
            st_->inMouseDown_ = false;
            return;
        }
    }
    st_->inMouseDown_ = true;
    try {
        TBaseGrid::MouseDown(button, shift, x, y);
    } catch (...) {
        // The flag must not survive an exception, or later code would believe a press is still
        // running.
        st_->inMouseDown_ = false;
        throw;
    }
    st_->inMouseDown_ = false;
    if (shift.Contains(ssShift) && SelectionRectangle())
        InvalidateRangeArea(Selection());
    // fixed cells edited by a click open the transparent edit over the cell
    if (col < 0 || row < 0)
        return;
    const bool inFixedRow = row < TBaseGrid::FixedRows(), inFixedCol = col < TBaseGrid::FixedCols();
    TRect inner = CellRect(col, row);
    // Four pixels on each side are left to sizing. In a fixed cell from 100 to 180 across and 0 to
    // 22 down, a click edits from 104 to 176 and from 4 to 18. Where the matching sizing option is
    // off, the whole cell opens the edit.
    inner.Left += 4;
    inner.Top += 4;
    inner.Right -= 4;
    inner.Bottom -= 4;
    const bool inside = inner.Contains(TPoint(x, y));
    if (button == mbLeft && inFixedRow && actions->FixedRowsEdit == fceLeftClick) {
        if (!Options().Contains(goColSizing) || inside)
            EditFixedCell(col, row);
        // Ends here even if no edit was opened, so a corner cell that is fixed both ways follows
        // the rule for rows and is not tested again for columns.
        return;
    }
    if (button == mbLeft && inFixedCol && actions->FixedColsEdit == fceLeftClick) {
        if (!Options().Contains(goRowSizing) || inside)
            EditFixedCell(col, row);
        return;
    }
    if (button == mbRight && ((inFixedRow && actions->FixedRowsEdit == fceRightClick) ||
                              (inFixedCol && actions->FixedColsEdit == fceRightClick)))
        EditFixedCell(col, row);
}

// ---------------------------------------------------------------- moving the mouse

void TPlusStringGrid::MouseMove(TShiftState shift, int x, int y)
{
    // A move with the button down and no editor open means a range is being dragged, and the
    // framework selects ranges only when editing is off.
    if (st_->buttonDown_ && MouseActions()->RangeSelectAndEdit && Options().Contains(goEditing) && !Editing)
        SetOptions(Options() - TGridOptions{goEditing});
    const TGridRect before = Selection();
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    TrackHoverCells(col, row, x, y);
    // While the selection is resized with its handle, the framework must not see the moves,
    // because it would start its own selection. Hover tracking has already run.
    if (DragSelectionResizer(col, row))
        return;
    WidenHeaderSelectionByDrag(col, row, y);
    // Runs before ShowMoveCursor and the framework's MouseMove. A zone counts as handled without
    // naming a cursor, so wantedCursor stays crDefault and the framework's cursor is kept.
    bool cursorHandled = UpdateMouseZone(col, row, x, y);
    TCursor wantedCursor = crDefault;
    ShowMoveCursor(col, row, x, y, cursorHandled, wantedCursor);
    DropHintAndBalloonOfOtherCell(col, row);
    if (st_->buttonDown_ && shift.Contains(ssLeft) && OleDragMouseMove(x, y))
        return;
    TBaseGrid::MouseMove(shift, x, y);
    // the framework chose its sizing cursor; the grid's own cursor wins where it has one
    if (cursorHandled && wantedCursor != crDefault && Cursor() != wantedCursor)
        SetCursor(wantedCursor);
    if (Navigation()->KeepHorizScroll && st_->buttonDown_ && GridState() != gsColMoving &&
        LeftCol() != st_->leftAtPress_) {
        // Dragging a selection sideways scrolled the grid. Painting is held back while the left
        // column of the press returns, then the grid is painted once.
        SuspendPaint();
        SetLeftCol(st_->leftAtPress_);
        ResetUpdateCount();
        Invalidate();
    }
    // the current cell never rests inside a merged range while the mouse selects
    if (GridState() == gsSelecting && InMergedRange(Col(), Row()) && !IsBaseOrPlainCell(Col(), Row()))
        SnapToBaseCell();
    ReportSizingAndMoving(x, y);
    EnhancedMoveDisplay(col, row, x, y);
    const TGridRect now = Selection();
    // One call per move, comparing the selection before and after everything above, so moves
    // inside the same cell report nothing.
    if (!(now == before))
        SelectionChanged(now.Left, now.Top, now.Right, now.Bottom);
}

void TPlusStringGrid::TrackHoverCells(int col, int row, int x, int y)
{
    if (col >= 0 && row >= 0 && !HasState(csDesigning)) {
        // The new index is stored before the repaints, so both the row left and the row entered
        // are drawn by the new state. The old row may have been deleted in the meantime, hence its
        // range check.
        if (HoverRow && row != HoverRowIndex) {
            const int old = HoverRowIndex;
            HoverRowIndex = row;
            RepaintRow(row);
            if (old >= 0 && old < RowCount())
                RepaintRow(old);
        }
        HoverScrollBarCell(col, row);
    }
    if (HoverFixedCells != hfNone && !(st_->hoverFixedCell_ == TPoint(col, row))) {
        const TPoint old = st_->hoverFixedCell_;
        st_->hoverFixedCell_ = TPoint(col, row);
        // Of the two cells, only those in the fixed rows or columns have a hover look, so moving
        // about in the data area repaints none of them.
        auto inFixedBand = [this](TPoint c) {
            return c.X >= 0 && c.Y >= 0 && (c.Y < TBaseGrid::FixedRows() || c.X < TBaseGrid::FixedCols());
        };
        if (inFixedBand(old))
            RepaintCell(old.X, old.Y);
        if (inFixedBand(st_->hoverFixedCell_))
            RepaintCell(col, row);
    }
    if (!HasState(csDesigning))
        HoverLooks(col, row, x, y);
}

// Stretches the selection from the top left corner it had at the press. The far corner follows the
// mouse but stops at the origin: from column 2, row 3, the mouse at column 5, row 1 gives columns
// 2 to 5 and row 3 alone. True means the move is used up, also over fixed cells, where the
// selection stays.
bool TPlusStringGrid::DragSelectionResizer(int col, int row)
{
    if (!st_->selectionResizing_ || !st_->buttonDown_)
        return false;
    if (col >= TBaseGrid::FixedCols() && row >= TBaseGrid::FixedRows()) {
        const TGridRect s{st_->resizeOrigin_.Left, st_->resizeOrigin_.Top, std::max(st_->resizeOrigin_.Left, col),
                          std::max(st_->resizeOrigin_.Top, row)};
        if (!(s == Selection())) {
            SetSelection(s);
            Invalidate();
        }
    }
    return true;
}

// Extends a header selection from headerDragAnchor_ to the row or column under the mouse, in
// either direction. With the anchor at 6 and the mouse on row 3, rows 3 to 6 are selected.
void TPlusStringGrid::WidenHeaderSelectionByDrag(int col, int row, int y)
{
    TMouseActions* actions = MouseActions();
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    if (st_->headerDragAnchor_ >= 0 && actions->RowSelect && st_->mouseZone_ == 2 && row >= fixedRows &&
        row <= RowCount() - st_->fixedFooters_) {
        const int to = std::min(RowCount() - 1, std::max(fixedRows, row));
        SetSelection(TGridRect{fixedCols, std::min(st_->headerDragAnchor_, to), ColCount() - 1,
                               std::max(st_->headerDragAnchor_, to)});
        // Scrolls one row per mouse move at the lower border and over the header row. scrolledUp_
        // remembers that the mouse is over the header, so UpdateMouseZone keeps zone 2 there and
        // the drag does not end.
        if (y > Height() - 4)
            SetTopRowChecked(TopRow() + 1);
        else if (fixedRows > 0 && y < RowHeights(0) && TopRow() > fixedRows) {
            SetTopRowChecked(TopRow() - 1);
            st_->scrolledUp_ = true;
        }
    }
    if (st_->headerDragAnchor_ >= 0 && actions->ColSelect && st_->mouseZone_ == 1 && col >= 0) {
        const int to = std::max(fixedCols, col);
        SetSelection(TGridRect{std::min(st_->headerDragAnchor_, to), fixedRows, std::max(st_->headerDragAnchor_, to),
                               RowCount() - 1});
    }
}

// Sorts the mouse position into zones that the next press relies on: 1 for column headers, 2 for
// row headers, 3 for the corner, 5 for the resizer handle, and 0 for the rest. True means the
// position selects from a header. The handle is tested first, as it lies over a cell.
bool TPlusStringGrid::UpdateMouseZone(int col, int row, int x, int y)
{
    if (HasState(csDesigning))
        return false;
    TMouseActions* actions = MouseActions();
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    // The framework leaves its sizing state during the release, before WMLButtonUp looks at it, so
    // the fact that a size was dragged has to be noted during the moves.
    if (GridState() == gsColSizing)
        st_->colSized_ = true;
    if (GridState() == gsRowSizing)
        st_->rowSized_ = true;
    st_->mouseZone_ = 0;
    if (SelectionResizerHandle().Contains(TPoint(x, y))) {
        st_->mouseZone_ = 5;
    } else if (col >= 0 && row >= 0) {
        const int lastRow = RowCount() - 1;
        if (row < fixedRows && col < fixedCols && actions->AllSelect)
            st_->mouseZone_ = 3;
        else if (row < fixedRows && col >= fixedCols && actions->ColSelect && !IsOnColumnSizingEdge(x, y))
            st_->mouseZone_ = 1;
        else if (col < fixedCols && row <= lastRow && (row >= fixedRows || st_->scrolledUp_) && actions->RowSelect &&
                 !IsOnColumnSizingEdge(x, y) && !(IsNodeRow(row) && HitNodeGlyph(row, x)))
            st_->mouseZone_ = 2;
        if (st_->mouseZone_ != 0) {
            st_->keepMouseZone_ = true;
            return true;
        }
    }
    return false;
}

// Chooses the cursor in a fixed order: column edge, row edge, plain link, HTML anchor. It also
// refreshes the hover flags that StartFixedEdgeSizing reads at the next press. cursorHandled and
// wantedCursor tell MouseMove what to set again after the framework has chosen its own cursor.
void TPlusStringGrid::ShowMoveCursor(int col, int row, int x, int y, bool& cursorHandled, TCursor& wantedCursor)
{
    TMouseActions* actions = MouseActions();
    // the edges of fixed columns and rows size them with SizeFixedCol / SizeFixedRow
    const bool onCell = col >= 0 && row >= 0 && !HasState(csDesigning);
    st_->fixedColHover_ = onCell && actions->SizeFixedCol && FixedEdgeAt(true, x) >= 0;
    st_->fixedRowHover_ = onCell && actions->SizeFixedRow && FixedEdgeAt(false, y) >= 0;
    if (st_->fixedColActive_)
        st_->fixedLinePos_ = x;
    if (st_->fixedRowActive_)
        st_->fixedLinePos_ = y;
    auto showCursor = [&](TCursor cursor) {
        cursorHandled = true;
        st_->keepMouseZone_ = true;
        wantedCursor = cursor;
        if (Cursor() != cursor) {
            // The normal cursor is saved just when the first special one appears. Going from a
            // link straight to an edge would otherwise save the hand as the normal cursor, and it
            // would stay for good.
            if (!st_->linkCursorShown_)
                st_->normalCursor_ = Cursor();
            st_->linkCursorShown_ = true;
            SetCursor(cursor);
        }
    };
    if (st_->fixedColHover_ || st_->fixedColActive_)
        showCursor(crHSplit);
    else if (st_->fixedRowHover_ || st_->fixedRowActive_)
        showCursor(crVSplit);
    // a link under the mouse shows the hand
    else if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount() && URLShow &&
             IsUrlText(Cells(DisplayToRealColumn(col), row)) &&
             GetCellTextKind(Cells(DisplayToRealColumn(col), row), EnableHTML) != 1)
        showCursor(crHandPoint);
    else if (!HasState(csDesigning)) {
        // HoverLink is called also when no link is near, since it ends the underlining and raises
        // the exit event for an anchor the mouse has left.
        bool onAnchor = false;
        if (HoverLink(col, row, x, y, onAnchor) && onAnchor)
            showCursor(crHandPoint);
    }
    if (!cursorHandled && st_->linkCursorShown_) {
        st_->linkCursorShown_ = false;
        st_->keepMouseZone_ = true;
        SetCursor(st_->normalCursor_);
    }
}

// Takes back the hint and the balloon once the mouse is in another cell. BalloonCell holds a real
// column, so col is converted before the comparison; a negative col, outside the cells, is
// compared as it is.
void TPlusStringGrid::DropHintAndBalloonOfOtherCell(int col, int row)
{
    if (col != HintCell.X || row != HintCell.Y) {
        Application->CancelHint();
        HintCell = TPoint(-1, -1);
    }
    if (Balloon()->Enable() && !(BalloonCell == TPoint(col >= 0 ? DisplayToRealColumn(col) : col, row))) {
        if (BalloonToolTip.Exists && BalloonCell.X >= 0) {
            SendMessage(BalloonToolTip.Window, TTM_POP, 0, 0);
            ++BalloonToolTip.Pops;
        }
        BalloonCell = TPoint(-1, -1);
    }
}

// Tells the handlers about work in progress. Sizes are measured as in ShowSizingHint, with the
// grip offset removed. A handler that refuses a move ends it with WM_CANCELMODE, which makes the
// framework drop the move before a release can carry it out.
void TPlusStringGrid::ReportSizingAndMoving(int x, int y)
{
    if (st_->fixedColActive_ && OnColumnSizing)
        OnColumnSizing(this, 0, st_->fixedLinePos_);
    if (st_->fixedRowActive_ && OnRowSizing)
        OnRowSizing(this, 0, st_->fixedLinePos_);
    if (GridState() == gsColSizing && OnColumnSizing && st_->sizingCandidate_.X >= 0) {
        const TRect candidate = CellRect(st_->sizingCandidate_.X, std::max(0, st_->sizingCandidate_.Y));
        OnColumnSizing(this, st_->sizingCandidate_.X, x - candidate.Left - st_->sizingOffset_.X);
    }
    if (GridState() == gsRowSizing && OnRowSizing && st_->sizingCandidate_.Y >= 0) {
        const TRect candidate = CellRect(std::max(0, st_->sizingCandidate_.X), st_->sizingCandidate_.Y);
        OnRowSizing(this, st_->sizingCandidate_.Y, y - candidate.Top - st_->sizingOffset_.Y);
    }
    ShowSizingHint(x, y);
    if (GridState() == gsColMoving && st_->headerIndex_ >= 0 && OnColumnMove) {
        bool allow = true;
        OnColumnMove(this, st_->headerIndex_, allow);
        if (!allow)
            Perform(WM_CANCELMODE, 0, 0);
    }
    if (GridState() == gsRowMoving && st_->headerIndex_ >= 0 && OnRowMove) {
        bool allow = true;
        OnRowMove(this, st_->headerIndex_, allow);
        if (!allow)
            Perform(WM_CANCELMODE, 0, 0);
    }
}

// No further move tells the grid that the mouse has gone, so hover marks are cleared here and the
// cells that showed them are repainted. Calling HoverLooks and HoverLink with -1 makes them treat
// the mouse as over no cell.
void TPlusStringGrid::CMMouseLeave(TMessage& m)
{
    Inherited(m);
    st_->mouseZone_ = 0;
    st_->fixedColHover_ = false;
    st_->fixedRowHover_ = false;
    if (HoverFixedCells != hfNone && st_->hoverFixedCell_.X >= 0) {
        const TPoint old = st_->hoverFixedCell_;
        st_->hoverFixedCell_ = TPoint(-1, -1);
        RepaintCell(old.X, old.Y);
    }
    if (HoverRow && HoverRowIndex >= 0) {
        const int old = HoverRowIndex;
        HoverRowIndex = -1;
        RepaintRow(old);
    }
    // the hover looks end with the mouse outside
    HoverLooks(-1, -1, -1, -1);
    bool handled = false;
    HoverLink(-1, -1, -1, -1, handled);
}

// Lets the handlers forbid sizing of a single column or row by turning the framework's answer back
// to gsNormal. The lookup goes 6 pixels back, so that a point just past an edge finds the cell
// before it: with an edge at 100, a point at 102 looks at 96.
void TPlusStringGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                      TGridDrawInfo& FixedInfo)
{
    TBaseGrid::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
    if (State == gsColSizing && OnColumnSize) {
        int col = -1, row = -1;
        MouseToCell(X - 6, Y, col, row);
        if (col >= 0) {
            bool allow = true;
            OnColumnSize(this, col, allow);
            if (!allow)
                State = gsNormal;
        }
    }
    if (State == gsRowSizing && OnRowSize) {
        int col = -1, row = -1;
        MouseToCell(X, Y - 6, col, row);
        if (row >= 0) {
            bool allow = true;
            OnRowSize(this, row, allow);
            if (!allow)
                State = gsNormal;
        }
    }
}

// Asks the base class directly and not the override above, so that testing a mouse position does
// not raise OnColumnSize.
bool TPlusStringGrid::IsOnColumnSizingEdge(int x, int y)
{
    TGridDrawInfo info;
    TGridState state = gsNormal;
    int index = -1, pos = 0, ofs = 0;
    TBaseGrid::CalcSizingState(x, y, state, index, pos, ofs, info);
    return state == gsColSizing;
}

// ---------------------------------------------------------------- columns and rows moved or sized

void TPlusStringGrid::ColumnMoved(int fromIndex, int toIndex)
{
    // Both indexes are converted before the move, as the sort column and the index list hold real
    // columns.
    const int from = DisplayToRealColumn(fromIndex), to = DisplayToRealColumn(toIndex);
    // the release that moved a column does not also sort by the column it landed on
    st_->movedMark_ = true;
    TBaseGrid::ColumnMoved(fromIndex, toIndex);
    // the sort follows its data: the sorted column and the index list move with the columns
    auto follow = [from, to](int c) {
        if (c == from)
            return to;
        if (from < to && c > from && c <= to)
            return c - 1;
        if (from > to && c >= to && c < from)
            return c + 1;
        return c;
    };
    TSortSettings* sort = SortSettings();
    // A negative sort column means there is none, and it stays as it is.
    if (sort->Column >= 0)
        sort->Column = follow(sort->Column);
    TSortIndexList* index = SortIndexList();
    for (int i = 0; i < index->Count(); ++i) {
        const int item = index->GetItem(i);
        // The low 16 bits of an entry hold the column, and the bits above hold other data that
        // must survive. With column 2 becoming 1, the entry 0x10002 turns into 0x10001.
        const int column = item & 0xFFFF;
        index->SetItem(i, (item & ~0xFFFF) | (follow(column) & 0xFFFF));
    }
}

void TPlusStringGrid::RowMoved(int fromIndex, int toIndex)
{
    // the footer row painted by the floating footer stays the last row: a move onto it is
    // ignored, and the row heights the framework grid already moved go back
    if (HideLastRow() && toIndex == RowCount() - 1 && fromIndex != toIndex && fromIndex >= 0 &&
        fromIndex < RowCount()) {
        // Reads the heights as the framework left them and turns them back by one place. Heights
        // 20, 30, 40 in rows 1 to 3 became 30, 40, 20 when row 1 moved to 3; bringing the last to
        // the front gives 20, 30, 40 again. movedMark_ stays off, since no row moved.
        const int first = std::min(fromIndex, toIndex), last = std::max(fromIndex, toIndex);
        std::vector<int> heights;
        for (int r = first; r <= last; ++r)
            heights.push_back(RowHeights(r));
        if (fromIndex < toIndex)
            std::rotate(heights.begin(), heights.end() - 1, heights.end());
        else
            std::rotate(heights.begin(), heights.begin() + 1, heights.end());
        for (int r = first; r <= last; ++r)
            if (RowHeights(r) != heights[size_t(r - first)])
                SetRowHeights(r, heights[size_t(r - first)]);
        return;
    }
    st_->movedMark_ = true;
    TBaseGrid::RowMoved(fromIndex, toIndex);
}

// ---------------------------------------------------------------- the release

void TPlusStringGrid::WMLButtonUp(TMessage& m)
{
    // The marks go first, because the steps below set some of them again. movedMark_ or sizedMark_
    // found set at the end therefore comes from this release. From here the release runs as a
    // chain like the press, where helpers that run handlers report whether the grid still exists.
    ResetReleaseMarks();
    const int x = m.XPos(), y = m.YPos();
    const auto alive = Life();
    if (!EndFixedEdgeSizing(x, y))
        return;
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    const int displayCol = col;
    // Asked before the button is let go, because the button's click can change the cell or the
    // grid.
    const bool onButton = ReleaseIsOnCellButton(col, row, x, y);
    if (!LetGoPressedButton(col, row, x, y))
        return;
    if (st_->sizingHintShown_) {
        st_->sizingHintShown_ = false;
        if (st_->sizingHint_)
            st_->sizingHint_->ReleaseHandle();
    }
    // The button has had its release; the cell must not be selected, moved or sorted as well.
    if (onButton)
        return;
    const bool sizingRelease =
        row >= 0 && row < TBaseGrid::FixedRows() && col >= 0 && Options().Contains(goColSizing) &&
        (GridState() == gsColSizing || Cursor() == crHSplit);
    // Raises OnClick for fixed cells, provided a press came first and the release does not end a
    // column sizing.
    if (OnClick && st_->pressMark_ && !sizingRelease && col >= 0 && row >= 0 &&
        (row < TBaseGrid::FixedRows() || col < TBaseGrid::FixedCols()))
        OnClick(this);
    st_->pressMark_ = false;
    if (!*alive)
        return;
    // The enhanced move ends before Inherited, so that a move that is not allowed is cancelled
    // before the framework would carry it out.
    bool moveEnded = false;
    if (!EndEnhancedMove(moveEnded))
        return;
    if (SelectDragCandidateOnRelease(col, row, x, y))
        return;
    // Has to come before Inherited: it works with the selection made by the drag, while the
    // framework is still in its selecting state.
    ReleaseDisjunct(col, row);
    Inherited(m);
    if (!*alive)
        return;
    if (!EndSelectionResize())
        return;
    SnapToBaseCell();
    // These events come after Inherited, when the new size is in force. sizedMark_ also has to be
    // set, so a press on an edge without a change of width reports no end of sizing.
    if (st_->colSized_ && OnEndColumnSize && st_->sizedMark_ && st_->sizingCandidate_.X >= 0)
        OnEndColumnSize(this, st_->sizingCandidate_.X);
    if (st_->rowSized_ && OnEndRowSize && st_->sizingCandidate_.Y >= 0)
        OnEndRowSize(this, st_->sizingCandidate_.Y);
    st_->colSized_ = false;
    st_->rowSized_ = false;
    // A release that moved or sized something is no click, so neither the control events nor the
    // sort follow.
    if (st_->movedMark_ || st_->sizedMark_ || moveEnded || col < 0 || row < 0)
        return;
    if (col >= TBaseGrid::FixedCols() || SortSettings()->FixedCols) {
        const int realCol = DisplayToRealColumn(col);
        if (IsCheckBoxCell(realCol, row) && OnCheckBoxMouseUp)
            OnCheckBoxMouseUp(this, realCol, row, GetCheckBoxState(realCol, row));
        if (IsRadioCell(realCol, row) && OnRadioMouseUp) {
            int index = -1;
            GetRadioIndex(realCol, row, index);
            OnRadioMouseUp(this, realCol, row, index);
        }
        if (!*alive)
            return;
        // Gets the display column, since the header is found by its place on screen;
        // HeaderSortClick converts it for the sort.
        HeaderSortClick(displayCol, row, x, y);
    }
}

// Ends what belongs to one press. pressMark_ is left out on purpose of the order in WMLButtonUp,
// which still reads it for OnClick and clears it afterwards.
void TPlusStringGrid::ResetReleaseMarks()
{
    st_->movedMark_ = false;
    st_->sizedMark_ = false;
    st_->disjunctCleared_ = false;
    st_->buttonDown_ = false;
    st_->mouseZone_ = 0;
    st_->rangeEditMark_ = false;
    st_->headerDragAnchor_ = -1;
    st_->scrolledUp_ = false;
    CellFormControlMouseUp();
}

// Applies the size dragged for a fixed column or row. True means there was nothing to end or the
// grid is still there; false means a handler freed the grid, and the release must stop.
bool TPlusStringGrid::EndFixedEdgeSizing(int x, int y)
{
    if (!st_->fixedColActive_ && !st_->fixedRowActive_)
        return true;
    const auto alive = Life();
    const bool columns = st_->fixedColActive_;
    // The flags are cleared before the handlers run, so a message handled inside one of them does
    // not find the sizing still active.
    st_->fixedColActive_ = st_->fixedRowActive_ = false;
    st_->fixedColHover_ = st_->fixedRowHover_ = false;
    const int index = st_->fixedSizingIndex_;
    int before = 0;
    for (int i = 0; i < index; ++i)
        before += columns ? ColWidths(i) : RowHeights(i);
    // The size is the distance from the start of the column or row to the mouse. Released before
    // that start, it would be negative, so it stops at 0.
    const int size = std::max(0, (columns ? x : y) - before);
    if (columns) {
        SetColWidths(index, size);
        if (OnEndColumnSize)
            OnEndColumnSize(this, index);
        // OnUpdateColumnSize gets the width by reference and may correct it; a changed value is
        // applied in a second step.
        int width = size;
        if (*alive && OnUpdateColumnSize) {
            OnUpdateColumnSize(this, index, width);
            if (*alive && width != ColWidths(index))
                SetColWidths(index, width);
        }
    } else {
        SetRowHeights(index, size);
        if (OnEndRowSize)
            OnEndRowSize(this, index);
    }
    return *alive;
}

bool TPlusStringGrid::ReleaseIsOnCellButton(int col, int row, int x, int y)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return false;
    const TPoint base = BaseCellOf(col, row);
    if (!IsButtonCell(DisplayToRealColumn(base.X), base.Y))
        return false;
    TRect button;
    return GetCellControlRect(base.X, base.Y, button) && button.Contains(TPoint(x, y));
}

// Lets go of what the press held down: a button cell, or a fixed cell drawn as a button. The two
// exclude each other here, and the first wins. False means a handler freed the grid.
bool TPlusStringGrid::LetGoPressedButton(int col, int row, int x, int y)
{
    const auto alive = Life();
    if (PressedButtonCell.X >= 0) {
        const TPoint base = col >= 0 && row >= 0 ? BaseCellOf(col, row) : TPoint(col, row);
        CellControlMouseUp(base.X, base.Y, x, y);
        if (!*alive)
            return false;
        st_->pressedControl_ = TPoint(-1, -1);
        SetMouseCapture(false);
    } else if (st_->pressedControl_.X >= 0) {
        // a fixed cell drawn as a button
        const TPoint pressed = st_->pressedControl_;
        // Cleared before the repaint, so the cell is drawn raised again. The range check is for
        // rows or columns removed while the button was down.
        st_->pressedControl_ = TPoint(-1, -1);
        if (pressed.X < ColCount() && pressed.Y < RowCount()) {
            RepaintCell(pressed.X, pressed.Y);
            if (pressed.X < TBaseGrid::FixedCols() || pressed.Y < TBaseGrid::FixedRows())
                DoButtonClick(DisplayToRealColumn(pressed.X), pressed.Y);
            if (!*alive)
                return false;
        }
        SetMouseCapture(false);
    }
    return true;
}

bool TPlusStringGrid::EndEnhancedMove(bool& moveEnded)
{
    // an enhanced move ends: dropped with the drag cursor, else called off before the framework
    // grid's release could move anything
    moveEnded = false;
    // The cursor set by EnhancedMoveDisplay tells whether a move with its display is running.
    // Without one of these two cursors the header was not dragged far enough to count, and the
    // framework ends the move alone.
    if (!((GridState() == gsColMoving || GridState() == gsRowMoving) && EnhRowColMove && Screen &&
          (Screen->Cursor() == crDrag || Screen->Cursor() == crNoDrop)))
        return true;
    const auto alive = Life();
    const bool columns = GridState() == gsColMoving;
    // Read before EndMoveDisplay, which sets the cursor back to crDefault and so wipes out the
    // answer.
    const bool dropped = Screen->Cursor() != crNoDrop;
    EndMoveDisplay();
    DragEndHook();
    if (!*alive)
        return false;
    if (!dropped) {
        Perform(WM_CANCELMODE, 0, 0);
        if (columns)
            RepaintRow(0);
        else
            RepaintCol(0);
    }
    moveEnded = true;
    return true;
}

// Makes up for a press that PressCellContent kept from the framework for a possible drag. True is
// returned when a row was switched in disjunct selection and the release ends with it; otherwise
// the selection is set and the release goes on.
bool TPlusStringGrid::SelectDragCandidateOnRelease(int col, int row, int x, int y)
{
    // a press that could have started a drag and did not: the release selects where it is
    if (!st_->dragCandidate_)
        return false;
    st_->dragCandidate_ = false;
    if (col < TBaseGrid::FixedCols() || row < TBaseGrid::FixedRows() || col >= ColCount() || row >= RowCount())
        return false;
    const auto alive = Life();
    TMouseActions* actions = MouseActions();
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (actions->DisjunctRowSelect() && !ctrl)
        ClearRowSelection();
    if (actions->DisjunctRowSelect() && (ctrl || actions->DisjunctRowSelectNoCtrl)) {
        SetRowSelected(row, !GetRowSelected(row));
        if (*alive && OnMouseUp)
            OnMouseUp(this, mbLeft, TShiftState{ssCtrl}, x, y);
        return true;
    }
    const bool indicator = TBaseGrid::FixedCols() > 0;
    // The current row can be marked in the first fixed column, so that cell is repainted for the
    // old row before and for the new row after the selection changes.
    if (indicator)
        RepaintCell(0, Row());
    const TPoint base = BaseCellOf(col, row);
    if (Options().Contains(goRowSelect))
        SetSelection(TGridRect{TBaseGrid::FixedCols(), base.Y, ColCount() - 1, base.Y});
    else
        SetSelection(TGridRect{base.X, base.Y, base.X, base.Y});
    if (indicator)
        RepaintCell(0, Row());
    return false;
}

// Ends the drag of the selection handle. StartSelectionResize copied the old selection to the
// clipboard, so pasting fills the new range with it. An unchanged selection pastes nothing, but
// both events are still raised. False means the grid was freed by a handler.
bool TPlusStringGrid::EndSelectionResize()
{
    // a dragged selection resizer pastes the selection of the press into the new one
    if (!st_->selectionResizing_)
        return true;
    const auto alive = Life();
    st_->selectionResizing_ = false;
    const TGridRect origin = st_->resizeOrigin_, now = Selection();
    if (OnSelectionResize)
        OnSelectionResize(this, origin, now);
    if (!*alive)
        return false;
    if (!(origin == now))
        PasteFromClipboard();
    if (!*alive)
        return false;
    if (OnSelectionResized)
        OnSelectionResized(this, origin, now);
    if (!*alive)
        return false;
    st_->movedMark_ = true; // the release does not sort
    return true;
}

// Completes what PressDisjunctSelection began. The rows or columns of the dragged range are
// selected first, then a pressed one that was selected before is switched off; in the other order
// the range would select it again.
void TPlusStringGrid::ReleaseDisjunct(int col, int row)
{
    TMouseActions* actions = MouseActions();
    if (col < 0 || row < 0)
        return;
    if (actions->DisjunctRowSelect() && (!IsNodeRow(row) || col != 0)) {
        if (!(col == 0 && actions->HotmailRowSelect()))
            SelectRowsInRange(false);
        if (row >= TBaseGrid::FixedRows() && row < RowCount() - st_->fixedFooters_ && st_->wasSelected_)
            SetRowSelected(actions->RowSelectPersistent ? DisplayToRealRow(row) : row, false);
        st_->wasSelected_ = false;
    }
    if (IsNodeRow(row) && Grouping()->AutoSelectGroup && col > 0 && !IsNodeContracted(row)) {
        // A click on an open group's row selects the group. The span counts the node row itself:
        // with the node at row 4 and a span of 3, disjunct selection adds rows 5 and 6, and a
        // plain selection covers rows 4 to 6.
        const int span = GetNodeSpan(row);
        if (actions->DisjunctRowSelect()) {
            for (int r = row + 1; r < row + span && r < RowCount(); ++r)
                SetRowSelected(DisplayToRealRow(r), true);
        } else if (span > 0) {
            SetSelection(TGridRect{TBaseGrid::FixedCols(), row, ColCount() - 1, std::min(RowCount() - 1, row + span - 1)});
        }
    }
    if (actions->DisjunctColSelect()) {
        SelectColsInRange(false);
        if (col >= TBaseGrid::FixedCols() && col < ColCount() - st_->fixedRightCols_ && st_->wasSelected_)
            SetColSelected(col, false);
        st_->wasSelected_ = false;
    }
}

// Sorts after a click in the header row and returns early for clicks that mean something else.
// Press and release must be in the same row, the one named by the sort settings, and more than two
// rows are needed.
void TPlusStringGrid::HeaderSortClick(int displayCol, int row, int x, int y)
{
    // a double click on a header edge sized a column: its release does not sort
    if (st_->sizingClick_) {
        // The mark is used once: it stops this release and is gone for the next click.
        st_->sizingClick_ = false;
        return;
    }
    const TRect r = CellRect(displayCol, row);
    // Sizing edges take 4 pixels at each end. For a header from 100 to 180, releases at 103 and
    // 177 do not sort, while 104 and 176 go on. The button test below takes the last 16 pixels, so
    // with a button x above 164 does not sort.
    if (row == 0 && Options().Contains(goColSizing) && (x - r.Left < 4 || r.Right - x < 4))
        return;
    // the drop-down button and the filter button at a header's right end do not sort
    if (x > r.Right - 16 &&
        (CanShowFixedDropDown(displayCol, row) || ShowsFilterButton(DisplayToRealColumn(displayCol))))
        return;
    int pressCol = -1, pressRow = -1;
    MouseToCell(st_->downPoint_.X, st_->downPoint_.Y, pressCol, pressRow);
    TSortSettings* sort = SortSettings();
    if (row != sort->Row || pressRow != row || TBaseGrid::FixedRows() == 0 || !sort->Show || RowCount() <= 2 ||
        HitCellCheckBox(DisplayToRealColumn(displayCol), row, x, y))
        return;
    HideInplaceEditor();
    // Merged ranges would tie rows together that the sort separates. They are split before it and
    // built anew from the sorted values after it.
    if (sort->AutoColumnMerge)
        SplitAllMergedCells();
    const bool indexKey = GetKeyState(sort->IndexSortKey == ikCtrl ? VK_CONTROL : VK_SHIFT) < 0;
    const bool keepLeft = Navigation()->KeepHorizScroll && Options().Contains(goRowSelect);
    const int left = LeftCol();
    if (keepLeft)
        BeginUpdate();
    const DWORD start = GetTickCount();
    try {
        SortByHeaderClick(DisplayToRealColumn(displayCol), indexKey);
    } catch (...) {
        // Closes the BeginUpdate also when the sort throws, as the grid would otherwise stay
        // without painting.
        if (keepLeft) {
            SetLeftCol(left);
            EndUpdate();
        }
        throw;
    }
    if (keepLeft) {
        SetLeftCol(left);
        EndUpdate();
    }
    st_->sortDuration_ = GetTickCount() - start;
    if (sort->AutoColumnMerge)
        MergeListedColumns();
    // Controls belong to cells whose rows have just changed places, so they are put in place
    // again.
    if (CellControlList()->Count() > 0)
        UpdateCellControls(true);
    SnapToBaseCell();
}

void TPlusStringGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // A column or row dragged past the grid's border keeps its old size, because the framework's
    // sizing is cancelled before it sees the release.
    if (GridState() == gsColSizing && x > Width()) {
        Perform(WM_CANCELMODE, 0, 0);
        return;
    }
    if (GridState() == gsRowSizing && y > Height()) {
        Perform(WM_CANCELMODE, 0, 0);
        return;
    }
    const TGridRect before = Selection();
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    // the filter list opens from the drop-down button at the right of a filter row's header
    if (button == mbLeft && !HasState(csDesigning)) {
        // A second click on the button of the column whose list is open closes the list. Releases
        // elsewhere close it too, as does a column for which no list can be built.
        const int realCol = col >= 0 ? DisplayToRealColumn(col) : -1;
        if (row != FilterDropDownRow() || col < 0 || realCol == st_->filterListColumn_ ||
            !ShowFilterList(x, y, col, row))
            HideFilterList();
    }
    if (button == mbLeft && MouseActions()->DisjunctCellSelect() && col >= 0 && row >= 0 && col < ColCount() &&
        row < RowCount()) {
        const TPoint base = BaseCellOf(col, row);
        if (!IsFixedCell(base.X, base.Y) && base.X >= TBaseGrid::FixedCols() && base.Y >= TBaseGrid::FixedRows() &&
            OnSelectCell) {
            bool canSelect = true;
            OnSelectCell(this, base.X, base.Y, canSelect);
            if (!canSelect)
                return;
        }
        ReleaseDisjunctCells(button, shift, col, row);
    }
    // The right button does not end a column move that the left button began.
    if (GridState() == gsColMoving && button == mbRight)
        return;
    TBaseGrid::MouseUp(button, shift, x, y);
    if (HasState(csDesigning) && button == mbLeft)
        DesignHelperClick(x, y);
    const TGridRect now = Selection();
    if (!(now == before))
        SelectionChanged(now.Left, now.Top, now.Right, now.Bottom);
}

// ---------------------------------------------------------------- double click, right button

void TPlusStringGrid::WMLButtonDblClk(TMessage& m)
{
    int col = -1, row = -1;
    const int x = m.XPos(), y = m.YPos();
    MouseToCell(x, y, col, row);
    // A double click just right of the last column is in no cell. It is taken as one on the last
    // header, so that the right edge of the last column can be reached from both sides.
    if (col < 0 && !FixedRowAlways) {
        col = ColCount() - 1;
        row = 0;
    }
    if (row >= 0 && row < TBaseGrid::FixedRows() && col >= 0 && Options().Contains(goColSizing) &&
        MouseActions()->AutoSizeColOnDblClick) {
        const TRect r = CellRect(col, row);
        // a double click on a header edge sizes the column left of that edge to its text
        int sizeCol = -1;
        // With a header from 100 to 180, a double click at 102 sizes the column before it, and one
        // at 178 or 182 sizes this column. Fixed columns are left out.
        if (std::abs(x - r.Left) < 4 && col - 1 >= TBaseGrid::FixedCols())
            sizeCol = col - 1;
        else if (std::abs(r.Right - x) < 4 && col >= TBaseGrid::FixedCols())
            sizeCol = col;
        if (sizeCol >= 0) {
            // Set even if the handler refuses the sizing, as the release that follows was still no
            // click for the sort.
            st_->sizingClick_ = true;
            bool allow = true;
            if (OnColumnSize)
                OnColumnSize(this, sizeCol, allow);
            if (allow) {
                int width = 0;
                TBitmap measure;
                measure.SetSize(1, 1);
                TCanvas* canvas = measure.Canvas();
                // The widest text of all rows decides, with the header rows measured in their own
                // font. A text 60 pixels wide with an XYOffset.X of 2 gives 60 + 4 + 4 = 68. A
                // column without text keeps its width.
                for (int rr = 0; rr < RowCount(); ++rr) {
                    canvas->Font->Assign(rr < TBaseGrid::FixedRows() ? FixedFont() : Font());
                    width = std::max(width, canvas->TextWidth(Cells(DisplayToRealColumn(sizeCol), rr)));
                }
                if (width > 0)
                    SetColWidths(sizeCol, width + 2 * XYOffset.X + 4);
                if (OnEndColumnSize)
                    OnEndColumnSize(this, sizeCol);
            }
            Inherited(m);
            return;
        }
    }
    // Check boxes, buttons and the like have reacted to the presses already; a double click on
    // them must not open the editor.
    if (col >= 0 && row >= 0 && IsClickableControlCell(col, row)) {
        Inherited(m);
        return;
    }
    Inherited(m);
    // Looked up anew, because handlers run by Inherited can have scrolled or changed the grid.
    int hitCol = -1, hitRow = -1;
    MouseToCell(x, y, hitCol, hitRow);
    if (OnDblClickCell && hitCol >= 0 && hitRow >= 0)
        OnDblClickCell(this, hitRow, hitCol);
    if (MouseActions()->EditOnDblClickOnly() && hitCol >= 0 && hitRow >= 0) {
        TMouseActions* actions = MouseActions();
        const bool saved = actions->RangeSelectAndEdit;
        // Switched on for the duration of the question, so that CanEditCellAt does not refuse
        // because goEditing is off at that moment. The user's setting returns right after it.
        actions->RangeSelectAndEdit = true;
        if (CanEditCellAt(hitCol, hitRow)) {
            SetOptions(Options() + TGridOptions{goEditing});
            ShowInplaceEditor();
        }
        actions->RangeSelectAndEdit = saved;
    }
    if (hitCol >= 0 && hitRow >= 0 &&
        ((hitRow < TBaseGrid::FixedRows() && MouseActions()->FixedRowsEdit == fceDblClick) ||
         (hitCol < TBaseGrid::FixedCols() && MouseActions()->FixedColsEdit == fceDblClick)))
        EditFixedCell(hitCol, hitRow);
}

// Selects the cell under the right button with SelectOnRightClick, after the framework has had the
// message. A press inside the selection leaves it as it is, so a command for the whole range can
// follow.
void TPlusStringGrid::WMRButtonDown(TMessage& m)
{
    const auto alive = Life();
    Inherited(m);
    if (!*alive)
        return;
    int col = -1, row = -1;
    MouseToCell(m.XPos(), m.YPos(), col, row);
    TMouseActions* actions = MouseActions();
    if (actions->SelectOnRightClick && col >= TBaseGrid::FixedCols() && row >= TBaseGrid::FixedRows() &&
        !IsFixedCell(col, row)) {
        const TGridRect s = Selection();
        if (!s.Contains(col, row)) {
            // Moving the current cell can scroll the grid sideways. With KeepHorizScroll the left
            // column is put back.
            const int left = LeftCol();
            const TPoint base = BaseCellOf(col, row);
            MoveColRow(base.X, base.Y, true, true);
            if (Navigation()->KeepHorizScroll)
                SetLeftCol(left);
        } else if (OnSelectCell) {
            bool canSelect = true;
            OnSelectCell(this, col, row, canSelect);
        }
        if (actions->DisjunctRowSelect()) {
            // Ctrl, or the mode that needs no Ctrl, toggles the row; a plain right click makes it
            // the one selected row.
            if (GetKeyState(VK_CONTROL) < 0 || actions->DisjunctRowSelectNoCtrl) {
                SetRowSelected(row, !GetRowSelected(row));
            } else {
                ClearRowSelection();
                SetRowSelected(row, true);
            }
        }
    }
    if (OnRightClickCell)
        OnRightClickCell(this, row, col);
}

// ---------------------------------------------------------------- selection resizer

TRect TPlusStringGrid::SelectionResizerHandle()
{
    // Gives the 6 by 6 pixel square in the selection's last corner, or an empty rectangle when
    // there is nothing to grip: option off, selection outside the grid, or last cell out of view.
    // A corner at 200, 100 gives 194, 94 to 200, 100. Pressing, hovering and painting share this
    // method, so what is drawn is what reacts.
    if (!SelectionResizer() || !SelectionRectangle())
        return TRect();
    const TGridRect s = Selection();
    if (s.Right < 0 || s.Bottom < 0 || s.Right >= ColCount() || s.Bottom >= RowCount())
        return TRect();
    const TRect r = CellRect(s.Right, s.Bottom);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return TRect();
    if (UseRightToLeftAlignment())
        return TRect(r.Left, r.Bottom - 6, r.Left + 6, r.Bottom);
    return TRect(r.Right - 6, r.Bottom - 6, r.Right, r.Bottom);
}

// Keeps the selection of the press as origin and copies it to the clipboard, for
// EndSelectionResize to paste. From then on DragSelectionResizer handles the moves. It returns
// true in each case, since the press is used up.
bool TPlusStringGrid::StartSelectionResize(TMessage& m, int x, int y, bool onHandle)
{
    st_->resizeOrigin_ = Selection();
    CopySelectionToClipboard();
    st_->selectionResizing_ = true;
    const TGridRect sel = Selection();
    const int col = Col(), row = Row();
    if (!Options().Contains(goEditing) && !(onHandle && MouseActions()->RangeSelectAndEdit)) {
        const auto alive = Life();
        // The framework gets the press so that it follows the button, which also makes the cell
        // under the handle current. Selection, column and row were saved above and are put back
        // below. While editing is on this is skipped, because the press would open the editor.
        Inherited(m);
        if (!*alive)
            return true;
    }
    SetSelection(sel);
    SetCol(col);
    SetRow(row);
    // SetCol and SetRow collapse the selection onto the current cell: the origin comes back
    SetSelection(sel);
    // A move without a key or button in its shift state brings cursor and selection up to date at
    // once, through the resizer branch of MouseMove.
    MouseMove(TShiftState{}, x, y);
    return true;
}

void TPlusStringGrid::PaintSelectionResizer()
{
    // Shares the rectangle with the press test. The canvas is used for other painting afterwards,
    // so its brush and pen colours are put back.
    const TRect handle = SelectionResizerHandle();
    if (handle.Right <= handle.Left)
        return;
    TCanvas* canvas = Canvas();
    const TColor brush = canvas->Brush->Color, pen = canvas->Pen->Color;
    canvas->Brush->Style = bsSolid;
    canvas->Brush->Color = clBlack;
    canvas->Pen->Color = clWhite;
    canvas->Rectangle(handle.Left, handle.Top, handle.Right, handle.Bottom);
    canvas->Brush->Color = brush;
    canvas->Pen->Color = pen;
}

// ---------------------------------------------------------------- hover looks

void TPlusStringGrid::HoverLooks(int col, int row, int x, int y)
{
    // Tracks two hover states, the list-view header and the button of a button cell, and repaints
    // just the cells whose state changed. Called with -1 it clears both.
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    auto inFixedBand = [&](TPoint c) { return c.X >= 0 && c.Y >= 0 && (c.X < fixedCols || c.Y < fixedRows); };
    auto repaint = [&](TPoint c) {
        // An old cell can lie outside the grid by now, if rows or columns were removed since the
        // last move.
        if (c.X >= 0 && c.Y >= 0 && c.X < ColCount() && c.Y < RowCount())
            RepaintCell(c.X, c.Y);
    };
    // the list-view header under the mouse is drawn hot
    if (Look() == glListView && !(st_->listViewHover_ == TPoint(col, row))) {
        const TPoint old = st_->listViewHover_;
        st_->listViewHover_ = TPoint(col, row);
        if (inFixedBand(old))
            repaint(old);
        if (inFixedBand(st_->listViewHover_))
            repaint(st_->listViewHover_);
    }
    // the button of a button cell under the mouse is drawn hot
    TPoint hot(-1, -1);
    if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount()) {
        const TPoint base = BaseCellOf(col, row);
        TRect button;
        if (IsButtonCell(DisplayToRealColumn(base.X), base.Y) && GetCellControlRect(base.X, base.Y, button) &&
            button.Contains(TPoint(x, y)))
            hot = base;
    }
    if (!(hot == st_->hotButton_)) {
        const TPoint old = st_->hotButton_;
        // Stored before the repaints, so the old button is drawn normal and the new one hot.
        st_->hotButton_ = hot;
        repaint(old);
        repaint(hot);
    }
}

// Finds the HTML anchor under the point with a hit test that draws nothing, then updates
// underlining, hint and events. The result tells whether there is an anchor; cursorHandled is set
// to true then and otherwise left as the caller passed it.
bool TPlusStringGrid::HoverLink(int col, int row, int x, int y, bool& cursorHandled)
{
    // the anchor under the mouse: the hand cursor, underlining and the enter and exit events
    String anchor;
    int anchorIndex = -1;
    if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount()) {
        const TPoint base = BaseCellOf(col, row);
        const int realCol = DisplayToRealColumn(base.X);
        const String text = Cells(realCol, base.Y);
        if (GetCellTextKind(text, EnableHTML) == 1) {
            const TRect cell = MergedCellRect(base.X, base.Y);
            TRect tr(cell.Left + XYOffset.X + 1, cell.Top + XYOffset.Y + 1, cell.Right - XYOffset.X, cell.Bottom);
            if (IsCheckBoxCell(realCol, base.Y))
                tr.Left += ControlLook()->CheckSize();
            ScrollBarCellHitArea(realCol, base.Y, tr);
            THtmlDrawArgs args;
            args.HitX = x;
            args.HitY = y;
            args.HitTestOnly = true;
            args.LinkColor = URLColor;
            // Text in fixed cells is drawn in another font, and the hit test has to measure with
            // the same one, or the anchors would shift.
            const bool fixed = base.X < TBaseGrid::FixedCols() || base.Y < TBaseGrid::FixedRows();
            Canvas()->Font->Assign(fixed ? FixedFont() : Font());
            THtmlDrawResult hit;
            // A hit on a form control is no link, so it brings neither the hand nor the events.
            if (DrawHtml(Canvas(), text, tr, args, hit) && hit.ControlID.empty() && !hit.AnchorUnderPoint.empty()) {
                anchor = hit.AnchorUnderPoint;
                anchorIndex = hit.MouseLink;
            }
        }
    }
    const TPoint cell = anchor.empty() ? TPoint(-1, -1) : BaseCellOf(col, row);
    // The anchor's index is compared as well as the cell, because one cell can hold several
    // anchors and the underline has to move from one to the next.
    if (URLUnderlineOnHover && (!(cell == st_->linkHover_) || anchorIndex != st_->linkHoverAnchor_)) {
        const TPoint old = st_->linkHover_;
        st_->linkHover_ = cell;
        st_->linkHoverAnchor_ = anchorIndex;
        if (old.X >= 0 && old.X < ColCount() && old.Y < RowCount())
            RepaintCell(old.X, old.Y);
        if (cell.X >= 0)
            RepaintCell(cell.X, cell.Y);
    }
    if (!anchor.empty()) {
        // Another anchor needs another hint, so the text is dropped and the hint that is showing
        // is cancelled.
        if (anchor != st_->anchorHint_) {
            st_->anchorHint_.clear();
            Application->CancelHint();
        }
        cursorHandled = true;
        // The entered anchor is remembered so that OnAnchorEnter comes once, and not with each
        // move across the same anchor.
        if (anchor != st_->enteredAnchor_) {
            st_->enteredAnchor_ = anchor;
            if (OnAnchorEnter)
                OnAnchorEnter(this, row, col, anchor);
        }
        return true;
    }
    if (!st_->enteredAnchor_.empty()) {
        st_->enteredAnchor_.clear();
        if (OnAnchorExit)
            OnAnchorExit(this, row, col, String());
    }
    return false;
}

// ---------------------------------------------------------------- release: disjunct cells, filter list

bool TPlusStringGrid::CanShowFixedDropDown(int col, int row)
{
    // The setting has to be on for the handler to be asked, so OnCanShowFixedDropDown can hide the
    // button for a header but cannot show it against the setting.
    bool allow = ControlLook()->FixedDropDownButton;
    if (allow && OnCanShowFixedDropDown)
        OnCanShowFixedDropDown(this, col, row, allow);
    return allow;
}

// Keeps the list of separately selected cells. A plain click starts it anew with one cell, Ctrl
// toggles the cell, and Shift adds it. Merged ranges are listed by their base cell in the plain
// and Ctrl cases.
void TPlusStringGrid::ReleaseDisjunctCells(TMouseButton button, TShiftState shift, int col, int row)
{
    TIntList* cells = SelectedCells();
    const TPoint base = BaseCellOf(col, row);
    auto repaintListed = [&] {
        for (int i = 0; i < cells->Count(); ++i) {
            const int packed = cells->GetItem(i);
            // An entry holds the column in its low 16 bits and the row above them: 0x00050003 is
            // column 3, row 5. Entries can outlive their cells, so both are checked before the
            // repaint.
            const int c = packed & 0xFFFF, r = (packed >> 16) & 0xFFFF;
            if (c < ColCount() && r < RowCount())
                RepaintCell(c, r);
        }
    };
    (void)button;
    auto fixedAt = [this](int c, int r) {
        return IsFixedCell(c, r) || c < TBaseGrid::FixedCols() || r < TBaseGrid::FixedRows();
    };
    if (fixedAt(base.X, base.Y)) {
        if (!shift.Contains(ssCtrl) && !fixedAt(col, row)) {
            cells->Clear();
            Invalidate();
        }
        return;
    }
    if (shift.Contains(ssShift)) {
        if (!cells->HasValue(PackCell(col, row)))
            cells->Add(PackCell(col, row));
    } else if (shift.Contains(ssCtrl)) {
        if (cells->HasValue(PackCell(base.X, base.Y)))
            cells->RemoveValue(PackCell(base.X, base.Y));
        else
            cells->Add(PackCell(base.X, base.Y));
    } else {
        // Repainted before the list is cleared, since afterwards nobody knows which cells looked
        // selected.
        repaintListed();
        cells->Clear();
        cells->Add(PackCell(base.X, base.Y));
    }
    // a range dragged over joins the list
    const TGridRect s = Selection();
    if (s.Left != s.Right || s.Top != s.Bottom) {
        // The clicked cell is left out, so that a Ctrl click that has just removed it is not
        // undone here. HasValue keeps a cell from being listed twice.
        for (int c = s.Left; c <= s.Right; ++c)
            for (int r = s.Top; r <= s.Bottom; ++r)
                if (!(c == base.X && r == base.Y) && !cells->HasValue(PackCell(c, r)))
                    cells->Add(PackCell(c, r));
        repaintListed();
    }
    RepaintCell(col, row);
}

// Hides the list without freeing it, so ShowFilterList can use it again. Column -1 means no list
// is open, which MouseUp compares with the clicked column.
void TPlusStringGrid::HideFilterList()
{
    if (st_->filterList_ && st_->filterList_->Visible())
        st_->filterList_->SetVisible(false);
    st_->filterListColumn_ = -1;
}

// Opens the list of filter values below the button, or returns false when the point misses the
// button or the column has no list. For a header ending at 200 with its top at 0, x from 185 to
// 196 and y below 19 hit it.
bool TPlusStringGrid::ShowFilterList(int x, int y, int col, int row)
{
    const TRect r = CellRect(col, row);
    if (!(x > r.Right - 16 && x < r.Right - 3 && y < r.Top + 19))
        return false;
    const int realCol = DisplayToRealColumn(col);
    if (!BuildColumnFilterList(realCol))
        return false;
    st_->filterListColumn_ = realCol;
    FilterDropDownCol = realCol;
    if (!st_->filterList_) {
        st_->filterList_ = new TListBox(this);
        st_->filterList_->SetParent(this);
        // a click or Return picks the item, Esc closes the list
        auto own = st_->filterList_->WindowProc;
        // The list's own procedure runs first, so that ItemIndex already names the item just
        // clicked.
        st_->filterList_->WindowProc = [this, own](TMessage& m) {
            own(m);
            const bool pick = m.Msg == WM_LBUTTONUP || (m.Msg == WM_KEYDOWN && m.WParam == VK_RETURN);
            if (!pick && !(m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE))
                return;
            // Read before the list is hidden and the focus goes back to the grid, so that nothing
            // on the way can change the chosen item.
            const int index = st_->filterList_->ItemIndex();
            HideFilterList();
            if (CanFocus())
                SetFocus();
            if (pick && index >= 0)
                FilterListSelect(st_->filterList_, index);
        };
    }
    TFilterDropDown* look = FilterDropDown();
    st_->filterList_->SetColor(look->Color);
    st_->filterList_->Font()->Assign(look->Font());
    st_->filterList_->Items()->Clear();
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font->Assign(look->Font());
    int widest = 0;
    for (int i = 0; i < FilterValues()->Count(); ++i) {
        String item = FilterValues()->Strings(i);
        if (IsWideCellText(item)) {
            // a wide value shows every character it holds
            st_->filterList_->Items()->Add(String());
            st_->filterList_->PutWideItem(st_->filterList_->Items()->Count() - 1, DecodeWideCellText(item));
            widest = std::max(widest, measure.Canvas()->TextWidth(WideToCodePageFolded(DecodeWideCellText(item))));
            continue;
        }
        // An entry may hold more text after an equals sign; the list shows the part before it. The
        // number of items stays the same, so the index passed to FilterListSelect still fits
        // FilterValues.
        const size_t eq = item.find('=');
        if (eq != String::npos)
            item.resize(eq);
        st_->filterList_->Items()->Add(item);
        widest = std::max(widest, measure.Canvas()->TextWidth(item));
    }
    st_->filterList_->SetItemIndex(st_->filterList_->Items()->Count() > 0 ? 0 : -1);
    int width = look->Width, height = look->Height;
    // Fits the list to its content: one line height per item plus the borders, and the widest text
    // plus 8 pixels and the borders. ColumnWidth below overrides the width again.
    if (look->AutoSize) {
        const int itemHeight = measure.Canvas()->TextHeight("gh") + 2;
        height = st_->filterList_->Items()->Count() * itemHeight + 2 * GetSystemMetrics(SM_CYEDGE);
        width = widest + 8 + 2 * GetSystemMetrics(SM_CXEDGE);
    }
    int left = r.Right - 16;
    if (look->ColumnWidth) {
        width = r.Right - r.Left;
        left = r.Left;
    }
    // A list that would stick out on the right is lined up with the column's right edge. In a grid
    // 300 wide, a header ending at 290 and a width of 120 give 274 + 120 = 394, so the list starts
    // at 170. It never starts left of 0.
    if (left + width > Width())
        left = std::max(0, CellRect(col, 0).Right - width);
    st_->filterList_->SetBounds(left, r.Top + 16, width, height);
    st_->filterList_->SetVisible(true);
    if (st_->filterList_->CanFocus())
        st_->filterList_->SetFocus();
    return true;
}

// Paints the background of a header under the mouse and returns true, or returns false so that the
// caller paints the usual look. The pressed colours need both buttonDown_ and pressMark_.
bool TPlusStringGrid::DrawHotFixedLook(TCanvas* canvas, int col, int row, const TRect& rect)
{
    const TPoint cell(col, row);
    const bool listView = Look() == glListView && st_->listViewHover_ == cell;
    const bool hover = HoverFixedCells != hfNone && st_->hoverFixedCell_ == cell && IsHoverFixedCell(col, row);
    if (!listView && !hover)
        return false;
    TControlLook* cl = ControlLook();
    const bool down = st_->buttonDown_ && st_->pressMark_;
    TColor from = down ? cl->FixedGradientDownFrom() : cl->FixedGradientHoverFrom();
    TColor to = down ? cl->FixedGradientDownTo() : cl->FixedGradientHoverTo();
    TColor mirrorFrom = down ? cl->FixedGradientDownMirrorFrom() : cl->FixedGradientHoverMirrorFrom();
    TColor mirrorTo = down ? cl->FixedGradientDownMirrorTo() : cl->FixedGradientHoverMirrorTo();
    TColor border = down ? cl->FixedGradientDownBorder() : cl->FixedGradientHoverBorder();
    // clNone means the control look has no gradient set for this state, so a complete set of
    // colours is used here, border included.
    if (from == clNone) {
        // the list-view look's own hot and pressed header colours
        from = down ? TColor(0xF0D8BC) : TColor(0xFFF2E0);
        to = down ? TColor(0xE8C9A6) : TColor(0xFBE6C8);
        mirrorFrom = mirrorTo = clNone;
        border = TColor(0xD8B690);
    }
    DrawGradientBackground(canvas, rect, from, to == clNone ? from : to, mirrorFrom, mirrorTo, true, border, false,
                           true);
    return true;
}

// ---------------------------------------------------------------- enhanced move display

void TPlusStringGrid::EnhancedMoveDisplay(int col, int row, int x, int y)
{
    // Shows where a dragged header would land. It starts once the mouse has left the press point,
    // so a plain click shows nothing, and it needs a header index recorded by RecordHeaderPress.
    const bool columns = GridState() == gsColMoving;
    if (!(columns || GridState() == gsRowMoving) || !EnhRowColMove || RowCount() <= 1 || st_->fixedColActive_ ||
        st_->fixedRowActive_ || HasState(csDesigning) || (x == st_->downPoint_.X && y == st_->downPoint_.Y) ||
        st_->headerIndex_ < 0)
        return;
    bool allow = true;
    DragStartHook();
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    if (!st_->moveIndicator_) {
        st_->moveIndicator_ = new TPopupButton(this);
        st_->moveIndicator_->SetVisible(false);
    }
    // A column is shown with its own width and the height of the row under the mouse, a row with
    // its own height and the width of the column there. Outside the cells the first row or column
    // gives that size.
    String caption;
    int width = 0, height = 0;
    if (columns && st_->headerIndex_ >= fixedCols && st_->headerIndex_ < ColCount()) {
        caption = Cells(DisplayToRealColumn(st_->headerIndex_), 0);
        width = ColWidths(st_->headerIndex_);
        height = RowHeights(row >= 0 ? row : 0);
    } else if (!columns && st_->headerIndex_ >= fixedRows && st_->headerIndex_ < RowCount()) {
        caption = Cells(0, st_->headerIndex_);
        height = RowHeights(st_->headerIndex_);
        width = ColWidths(col >= 0 ? col : 0);
    } else {
        return;
    }
    // the indicator, or with ShowCells the picture of the moved column or row as far as it is
    // in view, keeps the point where the header was gripped
    const TPoint at = ClientToScreen(TPoint(x - st_->clickOffset_.X, y - st_->clickOffset_.Y));
    // A header that starts at 200 and was gripped at 215 has a grip offset of 15; with the mouse
    // at 300 the indicator starts at 285, in client coordinates.
    st_->moveIndicator_->SetBounds(at.X, at.Y, width, height);
    const bool showCells = DragDropSettings()->ShowCells();
    // The picture is made once per move; later calls just shift its window.
    if (showCells && !st_->dragCellsWindow_)
        ShowCellsPicture(columns ? TGridRect{st_->headerIndex_, 0, st_->headerIndex_, RowCount() - 1}
                                 : TGridRect{0, st_->headerIndex_, ColCount() - 1, st_->headerIndex_},
                         at);
    if (showCells && st_->dragCellsWindow_)
        st_->dragCellsWindow_->SetBounds(at.X, at.Y, st_->dragCellsWindow_->Width(), st_->dragCellsWindow_->Height());
    if (columns) {
        if (col >= fixedCols) {
            st_->moveTarget_ = TPoint(col, 0);
            const TRect r = CellRect(col, 0);
            // The arrows show the side on which the header will be inserted. Dragging column 2
            // over column 1 marks the left edge of column 1; dragging it over column 5 marks the
            // right edge of column 5.
            const int edge = col < st_->headerIndex_ ? r.Left : r.Left + ColWidths(col);
            const bool visible = col - LeftCol() < VisibleColCount() && r.Right > r.Left;
            ShowDropArrow(0, ClientToScreen(TPoint(edge - 5, r.Top - 8)), visible);
            ShowDropArrow(1, ClientToScreen(TPoint(edge - 5, r.Bottom)), visible);
            if (OnColumnMoving)
                OnColumnMoving(this, col, allow);
        }
    } else if (row >= fixedRows && !(row == RowCount() - 1 && HideLastRow())) {
        // the two row arrows point at the drop edge from both sides of the row's first cell
        st_->moveTarget_ = TPoint(0, row);
        const TRect r = CellRect(0, row);
        // The same rule for rows: upper edge when moving up, lower edge when moving down. The
        // floating footer row is no target, which matches RowMoved ignoring a move onto it.
        const int edge = row < st_->headerIndex_ ? r.Top : r.Top + RowHeights(row);
        const bool visible = row - TopRow() < VisibleRowCount() && r.Bottom > r.Top;
        ShowDropArrow(2, ClientToScreen(TPoint(r.Left - 10, edge - 5)), visible);
        ShowDropArrow(3, ClientToScreen(TPoint(r.Right, edge - 5)), visible);
        if (OnRowMoving)
            OnRowMoving(this, row, allow);
    }
    // past the scrolled cells the grid scrolls one column or row per move
    if (columns) {
        int fixedWidth = 0;
        for (int c = 0; c < fixedCols; ++c)
            fixedWidth += ColWidths(c);
        // Over the fixed columns the grid scrolls back, beyond its right border it scrolls on, and
        // in both cases it stops when there is nothing more to show.
        if (x < fixedWidth && LeftCol() > fixedCols) {
            SetLeftCol(LeftCol() - 1);
            Repaint();
        } else if (x > Width() && LeftCol() + VisibleColCount() < ColCount()) {
            SetLeftCol(LeftCol() + 1);
            Repaint();
        }
    } else {
        int fixedHeight = 0;
        for (int r = 0; r < fixedRows; ++r)
            fixedHeight += RowHeights(r);
        if (y < fixedHeight && TopRow() > fixedRows) {
            SetTopRowChecked(TopRow() - 1);
            Repaint();
        } else if (y > Height() && TopRow() + VisibleRowCount() < RowCount()) {
            SetTopRowChecked(TopRow() + 1);
            Repaint();
        }
    }
    TControlLook* cl = ControlLook();
    st_->moveIndicator_->GradFrom = cl->FixedGradientFrom();
    st_->moveIndicator_->GradTo = cl->FixedGradientTo();
    st_->moveIndicator_->GradMirrorFrom = cl->FixedGradientMirrorFrom();
    st_->moveIndicator_->GradMirrorTo = cl->FixedGradientMirrorTo();
    // Without a gradient both ends get the fixed colour, which gives an even surface like the
    // header's.
    if (st_->moveIndicator_->GradFrom == clNone)
        st_->moveIndicator_->GradFrom = st_->moveIndicator_->GradTo = FixedColor();
    st_->moveIndicator_->SetCaption(caption);
    if (st_->moveIndicator_->Visible() != !showCells)
        st_->moveIndicator_->SetVisible(!showCells);
    st_->moveIndicator_->Invalidate();
    // The cursor is more than a display: EndEnhancedMove reads it at the release, and crNoDrop
    // cancels the move.
    if (Screen)
        Screen->SetCursor(allow ? crDrag : crNoDrop);
}

// Removes the indicator, the picture and the arrows, and tells whether one of the first two was
// showing. That has to be found out first, because the steps below remove it.
bool TPlusStringGrid::EndMoveDisplay()
{
    const bool shown = (st_->moveIndicator_ && st_->moveIndicator_->Visible()) || st_->dragCellsWindow_;
    if (st_->moveIndicator_)
        st_->moveIndicator_->SetVisible(false);
    // During an OLE drag the picture window is still in use, so it is kept.
    if (!st_->oleDragging_)
        FreeDragCellsWindow();
    HideDropArrows(true, true);
    st_->moveTarget_ = TPoint(-1, -1);
    // Just the two cursors of the move display are reset; a cursor set by other code stays.
    if (Screen && (Screen->Cursor() == crDrag || Screen->Cursor() == crNoDrop))
        Screen->SetCursor(crDefault);
    return shown;
}
