// TPlusStringGrid: the window procedure, focus, cursor, timer and paint messages, the wheel with
// panning and zooming, and the start and end of in-place editing.
//
// The grid's messages arrive at WndProc first; what it does not end goes to the base grid's
// window procedure (the framework grid's handling, then the control's events). Invariant kept by
// every path here: after a message the current cell lies inside the grid and, in a merged
// range, on its base cell.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"
#include "components/grid/PlusInplaceEdit.h"

#include "components/grid/HtmlUtils.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinGdi.h"

#include <algorithm>
#include <cmath>

namespace {

// The pan cursors by direction (x, y each -1, 0 or 1): the grid's cursor resources are stood in
// for by the framework's sizing cursors.
TCursor PanCursor(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return crSizeAll;
    if (dx == 0)
        return crSizeNS;
    if (dy == 0)
        return crSizeWE;
    // Client y grows downwards, so right and up (1, -1) or left and down (-1, 1) lies on the NE-SW
    // diagonal; equal signs lie on the other.
    return (dx > 0) == (dy < 0) ? crSizeNESW : crSizeNWSE;
}

} // namespace

// ---------------------------------------------------------------- version

int TPlusStringGrid::GetVersionNr()
{
    // One byte per part, highest first; GetVersionString takes them apart again with shifts,
    // giving 5.8.7.0. A part above 255 would spill into its neighbour.
    return (5 << 24) | (8 << 16) | (7 << 8) | 0;
}

String TPlusStringGrid::GetVersionString()
{
    const int v = GetVersionNr();
    return IntToStr((v >> 24) & 0xFF) + "." + IntToStr((v >> 16) & 0xFF) + "." + IntToStr((v >> 8) & 0xFF) + "." +
           IntToStr(v & 0xFF) + " Mar, 2009";
}

// ---------------------------------------------------------------- small services

bool TPlusStringGrid::IsHoverFixedCell(int col, int row) const
{
    switch (HoverFixedCells) {
    case hfAll: return (col >= 0 && col < TBaseGrid::FixedCols()) || (row >= 0 && row < TBaseGrid::FixedRows());
    case hfFixedRows: return row < TBaseGrid::FixedRows();
    case hfFixedColumns: return col < TBaseGrid::FixedCols();
    default: return false;
    }
}

// Remembers a cell and its text as they are before an edit; DoEnter and Click refresh it just
// while nothing is being edited. The column is converted to a real index, and a cell outside the
// grid stores an empty text.
void TPlusStringGrid::StoreCellSnapshot(int col, int row)
{
    st_->cellSnapshot_ = TPoint(col, row);
    const int real = DisplayToRealColumn(col);
    st_->cellSnapshotText_ = real >= 0 && row >= 0 && row < RowCount() ? Cells(real, row) : String();
}

TShiftState TPlusStringGrid::KeyboardShift() const
{
    TShiftState shift;
    if (GetKeyState(VK_SHIFT) < 0)
        shift << ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        shift << ssCtrl;
    if (GetKeyState(VK_MENU) < 0)
        shift << ssAlt;
    return shift;
}

void TPlusStringGrid::InvalidateRangeArea(const TGridRect& r)
{
    if (!HandleAllocated())
        return;
    const TRect a = CellRect(r.Left, r.Top), b = CellRect(r.Right, r.Bottom);
    RECT u{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
    InvalidateRect(Handle(), &u, FALSE);
}

void TPlusStringGrid::KeepCellInDataArea()
{
    // With 10 rows, one fixed and one footer, the last data row is 8, so a current row of 9 moves
    // to 8. The max keeps lastRow from falling below the first data row, because std::clamp needs
    // its low bound not above its high one.
    const int lastRow = std::max(FixedRows(), RowCount() - st_->fixedFooters_ - 1);
    const int lastCol = std::max(FixedCols(), ColCount() - st_->fixedRightCols_ - 1);
    const int row = std::clamp(Row(), std::min(FixedRows(), RowCount() - 1), std::min(lastRow, RowCount() - 1));
    const int col = std::clamp(Col(), std::min(FixedCols(), ColCount() - 1), std::min(lastCol, ColCount() - 1));
    if (row != Row())
        SetRow(row);
    if (col != Col())
        SetCol(col);
}

// ---------------------------------------------------------------- the window procedure

void TPlusStringGrid::WndProc(TMessage& m)
{
    // Handled before the destroying test, so panning and the timer are stopped while the window
    // still exists, also when the grid itself is being destroyed.
    if (m.Msg == WM_DESTROY) {
        if (st_->panning_)
            PanEnd();
        KillTimer(Handle(), GridTimerId);
        // the balloon tool tip goes with the window it watches
        if (BalloonToolTip.Exists)
            DoneBalloonHints();
    }
    if (st_->destroying_ || HasState(csDestroying)) {
        Inherited(m);
        return;
    }
    // a lost capture ends a column or row move with its display
    if (m.Msg == WM_CANCELMODE)
        EndMoveDisplay();
    if (m.Msg == CM_DESIGNHITTEST) {
        CMDesignHitTest(m);
        return;
    }
    // The selection before the message; WheelMessageHandled and PanStep compare against it to
    // decide whether SelectionChanged is due.
    st_->wndSelection_ = Selection();

    const bool panKnown = st_->wheelMessage_ != 0 && IntelliPan != ipNone;
    // While panning, each timer message is taken as a pan step, the grid timer's included, so
    // WMTimer's blinking and hovering pause until PanEnd.
    if (m.Msg == WM_TIMER && st_->panning_ && panKnown) {
        PanStep();
        return;
    }
    if (m.Msg == WM_MBUTTONDOWN && panKnown && !st_->panning_ && RowCount() > FixedRows()) {
        PanStart(m);
        return;
    }
    // A press or key ends panning and is then handled as usual. This stands after the start test,
    // so the middle button that stops a pan does not begin a new one.
    if (st_->panning_ && (m.Msg == WM_MBUTTONDOWN || m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN ||
                     m.Msg == WM_KEYDOWN))
        PanEnd();
    if (st_->wheelMessage_ != 0 && m.Msg == st_->wheelMessage_ && !st_->panning_) {
        if (!WheelMessageHandled(m))
            Inherited(m);
        return;
    }

    // A handler may destroy the grid during the message. The shared flag outlives it, and the
    // guard and the code after the switch read it before touching any member.
    const auto alive = Life();
    ++st_->inputDepth_;
    // Lowers the depth on every way out, exceptions included; a depth left too high would switch
    // off the base cell correction below for good.
    struct Leave {
        TPlusStringGrid* grid;
        std::shared_ptr<bool> alive;
        ~Leave()
        {
            if (*alive)
                --grid->st_->inputDepth_;
        }
    } leave{this, alive};
    switch (m.Msg) {
    case WM_CREATE:
        Inherited(m);
        SetTimer(Handle(), GridTimerId, GridTimerPeriod, nullptr);
        SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &st_->wheelLines_, 0);
        // -1 is the Windows setting for one screen at a time, so the visible rows are used, at
        // least one.
        if (st_->wheelLines_ == -1)
            st_->wheelLines_ = std::max(1, VisibleRowCount());
        break;
    case WM_SETFOCUS: WMSetFocus(m); break;
    case WM_KILLFOCUS: WMKillFocus(m); break;
    case WM_SETCURSOR: WMSetCursor(m); break;
    case WM_TIMER: WMTimer(m); break;
    case WM_PAINT:
        // nothing is painted while updates are suspended; EndUpdate repaints the whole grid
        if (UpdateCount > 0) {
            m.Result = 0;
            break;
        }
        Inherited(m);
        break;
    case WM_ERASEBKGND: m.Result = 0; break;
    case WM_KEYDOWN: WMKeyDown(m); break;
    case WM_CHAR: WMChar(m); break;
    case WM_LBUTTONDOWN: WMLButtonDown(m); break;
    case WM_LBUTTONUP: WMLButtonUp(m); break;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(m); break;
    case WM_RBUTTONDOWN: WMRButtonDown(m); break;
    case CM_MOUSELEAVE: CMMouseLeave(m); break;
    case WM_NCPAINT: WMNCPaint(m); break;
    case WM_NOTIFY: WMNotify(m); break;
    case CM_HINTSHOW: {
        auto* info = reinterpret_cast<THintInfo*>(m.LParam);
        // For this message 0 lets the hint appear and 1 holds it back; a missing info holds it
        // back as well.
        m.Result = info && HintShow(*info) ? 0 : 1;
        break;
    }
    case CM_ENABLEDCHANGED:
        Inherited(m);
        Invalidate();
        break;
    case CM_CURSORCHANGED:
        Inherited(m);
        // A change of cursor clears the zone unless keepMouseZone_ was raised beforehand; the flag
        // serves for one message and is lowered here.
        if (!st_->keepMouseZone_)
            st_->mouseZone_ = 0;
        st_->keepMouseZone_ = false;
        break;
    default: Inherited(m); break;
    }
    if (!*alive)
        return;
    // Nested messages leave the cell alone; the correction waits for the outermost one, when the
    // handling inside has finished.
    if (st_->inputDepth_ == 1) {
        // whatever the message did, the current cell rests on the base cell of a merged range
        if (!IsBaseOrPlainCell(Col(), Row()) && Col() < ColCount() && Row() < RowCount()) {
            const TPoint base = BaseCellOf(Col(), Row());
            if (base.X >= TBaseGrid::FixedCols() && base.Y >= TBaseGrid::FixedRows())
                MoveColRow(base.X, base.Y, false, true);
        }
    }
}

// ---------------------------------------------------------------- focus

void TPlusStringGrid::WMSetFocus(TMessage& m)
{
    // The flag is used up by one focus message, which gets no handling at all, not even the base
    // grid's.
    if (st_->ignoreSetFocus_) {
        st_->ignoreSetFocus_ = false;
        return;
    }
    Inherited(m);
    const int realCol = DisplayToRealColumn(Col());
    if (GetCellType(realCol, Row()) == ctCheckBox)
        return;
    TInplaceEdit* editor = InplaceEditor();
    // WParam names the window that lost the focus. When it is the editor itself, the editor is not
    // opened again, or closing it would bring it straight back.
    const bool fromEditor = editor && reinterpret_cast<HWND>(m.WParam) == editor->Handle();
    if (Navigation()->AlwaysEdit && !fromEditor && GridState() != gsRowMoving && GridState() != gsColMoving &&
        ActiveEditorType == edNormal) {
        const bool visible = Col() >= LeftCol() && Col() < LeftCol() + VisibleColCount() && Row() >= TopRow() &&
                             Row() < TopRow() + VisibleRowCount();
        if (visible && CanEditCellAt(Col(), Row())) {
            ShowInplaceEditor();
            m.Result = 0;
            return;
        }
    }
    if (InMergedRange(Col(), Row()))
        InvalidateCell(Col(), Row());
}

void TPlusStringGrid::WMKillFocus(TMessage& m)
{
    // The focus loss caused while an edit is being committed is swallowed here, and DoExit is held
    // back by the same flag, so the commit does not look like leaving the grid.
    if (st_->committing_) {
        m.Result = 1;
        return;
    }
    Inherited(m);
    if (InMergedRange(Col(), Row()))
        InvalidateCell(Col(), Row());
    if (st_->pressedControl_.X >= 0) {
        const TPoint cell = st_->pressedControl_;
        // The field is cleared before the repaint, which would otherwise still find the control
        // pressed.
        st_->pressedControl_ = TPoint(-1, -1);
        RepaintCell(cell.X, cell.Y);
    }
}

void TPlusStringGrid::DoEnter()
{
    if (st_->skipEnter_)
        return;
    // The snapshot is taken even when an enter handler throws, so a failed handler does not leave
    // the snapshot of an older cell.
    try {
        TBaseGrid::DoEnter();
    } catch (...) {
        if (!Editing)
            StoreCellSnapshot(Col(), Row());
        throw;
    }
    if (!Editing)
        StoreCellSnapshot(Col(), Row());
}

void TPlusStringGrid::DoExit()
{
    if (!st_->committing_)
        TBaseGrid::DoExit();
}

void TPlusStringGrid::Click()
{
    TBaseGrid::Click();
    // an edit whose editor has just closed keeps its cell until it is validated
    if (!Editing)
        StoreCellSnapshot(Col(), Row());
}

void TPlusStringGrid::WMSetCursor(TMessage& m)
{
    // Zone 1 shows the vertical arrow, 2 the horizontal one and any other nonzero zone the
    // four-way one; during a column or row resize the base chooses the cursor.
    const int zone = st_->mouseZone_;
    if (zone != 0 && GridState() != gsColSizing && GridState() != gsRowSizing) {
        // the row, column and select-all zones show an arrow pointing into the cells they select
        SetCursor(zone == 2 ? crSizeWE : zone == 1 ? crSizeNS : crSizeAll);
        m.Result = 1;
        return;
    }
    Inherited(m);
}

// ---------------------------------------------------------------- the grid timer

void TPlusStringGrid::WMTimer(TMessage& m)
{
    if (m.WParam != GridTimerId) {
        Inherited(m);
        return;
    }
    ++st_->tickCount_;
    if (Navigation()->AutoGotoIncremental) {
        if (++st_->searchAge_ == 4) {
            LookupText = "";
            st_->searchAge_ = 0;
        }
    }
    // Polls the pointer on each tick and makes the cell under it current, taking the focus too;
    // fixed cells are passed over, and a merged cell is entered by its base.
    if (Hovering && !HasState(csDesigning) && Showing()) {
        POINT p{};
        GetCursorPos(&p);
        const TPoint client = ScreenToClient(TPoint(p.x, p.y));
        if (ClientRect().Contains(client)) {
            int col = -1, row = -1;
            MouseToCell(client.X, client.Y, col, row);
            if (col >= FixedCols() && row >= FixedRows() && col < ColCount() && row < RowCount()) {
                if (CanFocus())
                    SetFocus();
                const TPoint base = BaseCellOf(col, row);
                SetRow(base.Y);
                SetCol(base.X);
            }
        }
    }
    // Flips the phase, then repaints just the cells whose text holds the tag in any letter case.
    // The scrolled cells, the fixed rows and the fixed columns are walked separately, and blinkAt
    // drops indexes outside the grid.
    if (EnableBlink) {
        st_->blinkPhase_ = !st_->blinkPhase_;
        auto blinkAt = [this](int col, int row) {
            if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
                return;
            if (UpperCase(GetCellText(DisplayToRealColumn(col), row)).find("<BLI") != String::npos)
                RepaintCell(col, row);
        };
        for (int r = TopRow(); r < TopRow() + VisibleRowCount(); ++r)
            for (int c = LeftCol(); c < LeftCol() + VisibleColCount() + HiddenColCount; ++c)
                blinkAt(c, r);
        for (int r = 0; r < TBaseGrid::FixedRows(); ++r)
            for (int c = LeftCol(); c < LeftCol() + VisibleColCount(); ++c)
                blinkAt(c, r);
        for (int c = 0; c < TBaseGrid::FixedCols(); ++c)
            for (int r = TopRow(); r < TopRow() + VisibleRowCount(); ++r)
                blinkAt(c, r);
    }
}

// ---------------------------------------------------------------- scrolling

// ---------------------------------------------------------------- wheel

bool TPlusStringGrid::EndEditBeforeMove()
{
    // True means the current cell may move. The default editor may refuse through EndEditForMove,
    // and then the edit stays open; another editor is hidden, the focus goes back to the grid and
    // the answer is true.
    if (!Editing)
        return true;
    if (!SpecialEditorOpen) {
        TPlusInplaceEdit* editor = GetInplaceEditor();
        return !editor || !editor->Visible() || editor->EndEditForMove();
    }
    HideInplaceEditor();
    if (CanFocus())
        SetFocus();
    return true;
}

bool TPlusStringGrid::WheelMessageHandled(TMessage& m)
{
    // an editor other than the default one ends its edit, writing its value, before anything the
    // wheel does to the grid (the framework's own wheel handling hid it without writing)
    if (Editing && SpecialEditorOpen)
        EndEditBeforeMove();
    // A nonzero answer from the parent ends the grid's own part, and the false returned makes
    // WndProc pass the message to the base.
    if (Parent() && Parent()->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0)
        return false;
    const bool down = m.WheelDelta() < 0;
    if ((GetKeyState(VK_CONTROL) < 0 || (m.Keys() & MK_CONTROL)) && IntelliZoom) {
        // Rolling down enlarges the cells and rolling up shrinks them, by wheelLines_ pixels a
        // message.
        ZoomCells(down ? st_->wheelLines_ : -st_->wheelLines_);
        return true;
    }
    if (!EnableWheel)
        return false;
    if (FixedRowAlways && RowCount() == 1) {
        m.Result = 0;
        return true;
    }
    TMouseActions* actions = MouseActions();
    // a wheel that moves the current cell ends the edit of that cell first (a text refused by
    // validation keeps the edit open and the cell current)
    if (actions->WheelAction() != waScroll && !EndEditBeforeMove()) {
        m.Result = 1;
        return true;
    }
    int step = actions->WheelIncrement >= 1 ? actions->WheelIncrement : st_->wheelLines_;
    int target = Row();
    // Scrolling moves the top row and leaves target at the current row; the other actions compute
    // a target row and leave the top row to the grid.
    if (actions->WheelAction() == waScroll) {
        if (down) {
            if (TopRow() < RowCount() - VisibleRowCount())
                SetTopRowChecked(TopRow() + step);
        } else {
            // Keeps the scroll out of the fixed rows: with top row 3, one fixed row and a step of
            // 3, the step becomes 2.
            step = std::min(step, TopRow() - FixedRows());
            if (TopRow() > FixedRows())
                SetTopRowChecked(TopRow() - step);
        }
    } else {
        target = down ? Row() + step : Row() - step;
    }
    const int lastData = std::max(FixedRows(), RowCount() - st_->fixedFooters_ - 1);
    target = std::clamp(target, FixedRows(), lastData);
    if (Col() >= ColCount())
        SetCol(ColCount() - 1);
    if (Col() < FixedCols() && FixedCols() < ColCount())
        SetCol(FixedCols());
    int moved = 0;
    if (target >= 0 && target < RowCount()) {
        const int oldLeft = LeftCol();
        SuspendPaint();
        if (actions->DisjunctRowSelect() && actions->WheelAction() == waMoveSelection)
            ClearRowSelection();
        // Taken before SetRow, so WheelRowsMoved hears the distance asked for, even if the grid
        // ends on another row.
        moved = target - Row();
        if (actions->WheelAction() == waMoveSelection) {
            SetRow(target);
            if (Row() != target) {
                // a row the grid refused: half the way (ties to the even row)
                const int half = int(std::nearbyint((target - Row()) / 2.0));
                const int next = std::clamp(Row() + half, FixedRows(), lastData);
                if (next != Row())
                    SetRow(next);
                if (!down && TopRow() > FixedRows())
                    SetTopRowChecked(TopRow() - 1);
            }
            SnapToBaseCell();
        }
        if (Options().Contains(goRowSelect) && Navigation()->KeepHorizScroll)
            SetLeftCol(oldLeft);
        ResetUpdateCount();
        Invalidate();
    }
    bool handled = true;
    WheelRowsMoved(moved, handled);
    if ((actions->WheelIncrement != 0 || actions->DisjunctRowSelect()) && handled) {
        m.Result = 1;
        if (actions->DisjunctRowSelect()) {
            bool eventHandled = false;
            const TPoint at(m.XPos(), m.YPos());
            if (down && OnMouseWheelDown)
                OnMouseWheelDown(this, KeyboardShift(), at, eventHandled);
            else if (!down && OnMouseWheelUp)
                OnMouseWheelUp(this, KeyboardShift(), at, eventHandled);
        }
    }
    const TGridRect now = Selection();
    if (!(now == st_->wndSelection_))
        SelectionChanged(now.Left, now.Top, now.Right, now.Bottom);
    // With a WheelIncrement of 0 this is false, so WndProc still passes the message to the base
    // grid.
    return actions->WheelIncrement != 0 && handled;
}

bool TPlusStringGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    // When the wheel scrolls or is disabled, the base's row move is skipped and just the event is
    // raised.
    if (MouseActions()->WheelAction() == waScroll || !EnableWheel) {
        bool handled = false;
        if (OnMouseWheelDown)
            OnMouseWheelDown(this, shift, mousePos, handled);
        return handled;
    }
    TMouseActions* actions = MouseActions();
    const bool directEdit = actions->DirectEdit;
    // DirectEdit is off during the base call, which moves the current cell, and its old value
    // returns afterwards.
    actions->DirectEdit = false;
    bool result;
    if (Options().Contains(goRowSelect) && Navigation()->KeepHorizScroll) {
        SuspendPaint();
        const int left = LeftCol();
        result = TBaseGrid::DoMouseWheelDown(shift, mousePos);
        SetLeftCol(left);
        ResetUpdateCount();
        Invalidate();
    } else {
        const bool wasEditing = Editing;
        result = TBaseGrid::DoMouseWheelDown(shift, mousePos);
        if (wasEditing && CanFocus())
            SetFocus();
    }
    actions->DirectEdit = directEdit;
    return result;
}

bool TPlusStringGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (MouseActions()->WheelAction() == waScroll || !EnableWheel) {
        bool handled = false;
        if (OnMouseWheelUp)
            OnMouseWheelUp(this, shift, mousePos, handled);
        return handled;
    }
    TMouseActions* actions = MouseActions();
    const bool directEdit = actions->DirectEdit;
    actions->DirectEdit = false;
    // Stays true when the current cell lies outside the grid, where the base is not called, so the
    // wheel counts as handled.
    bool result = true;
    if (Options().Contains(goRowSelect) && Navigation()->KeepHorizScroll) {
        SuspendPaint();
        const int left = LeftCol();
        result = TBaseGrid::DoMouseWheelUp(shift, mousePos);
        SetLeftCol(left);
        ResetUpdateCount();
        Invalidate();
    } else if (Row() < RowCount() && Col() < ColCount()) {
        const bool wasEditing = Editing;
        result = TBaseGrid::DoMouseWheelUp(shift, mousePos);
        if (wasEditing && CanFocus())
            SetFocus();
    }
    actions->DirectEdit = directEdit;
    return result;
}

void TPlusStringGrid::ZoomCells(int delta)
{
    // A step past the limit is refused whole, not shortened: level 9 plus 3 leaves everything at
    // 9.
    if (st_->zoomLevel_ + delta < -10 || st_->zoomLevel_ + delta > 10)
        return;
    st_->zooming_ = true;
    st_->zoomLevel_ += delta;
    BeginUpdate();
    // Hidden columns, of width 0, stay hidden, and a column that would reach 0 or less keeps its
    // size: 2 with a delta of -3 stays 2. Rows follow the same rule.
    for (int c = 0; c < ColCount(); ++c)
        if (ColWidths(c) > 0 && ColWidths(c) + delta > 0)
            SetColWidths(c, ColWidths(c) + delta);
    for (int r = 0; r < RowCount(); ++r)
        if (RowHeights(r) > 0 && RowHeights(r) + delta > 0)
            SetRowHeights(r, RowHeights(r) + delta);
    EndUpdate();
    st_->zooming_ = false;
}

// ---------------------------------------------------------------- middle-button panning

void TPlusStringGrid::PanStart(TMessage& m)
{
    st_->panning_ = true;
    // Each tick comes back through WndProc to PanStep, about every 10 milliseconds; PanEnd undoes
    // the timer, the capture and the hint setting made here.
    SetTimer(Handle(), PanTimerId, 10, nullptr);
    st_->panAnchor_ = TPoint(m.XPos(), m.YPos());
    SetMouseCapture(true);
    st_->savedShowHint_ = ShowHint;
    ShowHint = false;
    SetCursor(PanCursor(0, 0));
    // the anchor mark: a ring at the press with a dot in its middle
    TCanvas* canvas = Canvas();
    canvas->Pen->Color = clGray;
    canvas->Brush->Style = bsClear;
    // Right and bottom bounds are exclusive in GDI, so -8 to +9 centres a ring 17 pixels wide on
    // the press; the dot below is 5 wide.
    canvas->Ellipse(st_->panAnchor_.X - 8, st_->panAnchor_.Y - 8, st_->panAnchor_.X + 9, st_->panAnchor_.Y + 9);
    canvas->Brush->Style = bsSolid;
    canvas->Brush->Color = clGray;
    canvas->Ellipse(st_->panAnchor_.X - 2, st_->panAnchor_.Y - 2, st_->panAnchor_.X + 3, st_->panAnchor_.Y + 3);
}

void TPlusStringGrid::PanStep()
{
    POINT p{};
    GetCursorPos(&p);
    const TPoint at = ScreenToClient(TPoint(p.x, p.y));
    // Within 5 pixels of the anchor an axis stands still: an offset of 5 gives 0, 6 gives 1. The
    // distance beyond that does not change the speed.
    int dx = at.X < st_->panAnchor_.X - 5 ? -1 : at.X > st_->panAnchor_.X + 5 ? 1 : 0;
    int dy = at.Y < st_->panAnchor_.Y - 5 ? -1 : at.Y > st_->panAnchor_.Y + 5 ? 1 : 0;
    if (IntelliPan == ipHorizontal)
        dy = 0;
    if (IntelliPan == ipVertical)
        dx = 0;
    KeepCellInDataArea();
    if (MouseActions()->WheelAction() == waScroll) {
        int left = LeftCol(), top = TopRow();
        if (dx < 0 && left > FixedCols())
            --left;
        else if (dx > 0 && left < ColCount() - VisibleColCount())
            ++left;
        if (dy < 0 && top > FixedRows())
            --top;
        else if (dy > 0 && top < RowCount() - VisibleRowCount())
            ++top;
        if (left != LeftCol())
            SetLeftCol(left);
        if (top != TopRow())
            SetTopRowChecked(top);
    } else {
        int col = Col(), row = Row();
        if (dx < 0 && col > FixedCols())
            --col;
        else if (dx > 0 && col < ColCount() - st_->fixedRightCols_ - 1)
            ++col;
        if (dy < 0 && row > FixedRows())
            --row;
        else if (dy > 0 && row < RowCount() - st_->fixedFooters_ - 1)
            ++row;
        col = std::min(col, ColCount() - 1);
        row = std::min(row, RowCount() - 1);
        if (col != Col() || row != Row()) {
            // a step onto a merged range lands on its base cell, and goes past it when that
            // would mean standing still
            TPoint base = BaseCellOf(col, row);
            if (base.X == Col() && base.Y == Row()) {
                // A base in column 2 with a span of 2 leads to column 5, the first one past the
                // range. Moving left or up needs no such jump, since one step from the base
                // already leaves the range.
                const TPoint span = MergeSpanOf(base.X, base.Y);
                const int nextCol = dx > 0 ? base.X + std::max(0, span.X) + 1 : col;
                const int nextRow = dy > 0 ? base.Y + std::max(0, span.Y) + 1 : row;
                // If the range reaches the edge of the data, base stays the current cell and the
                // step is dropped.
                if (nextCol < ColCount() - st_->fixedRightCols_ && nextRow < RowCount() - st_->fixedFooters_)
                    base = BaseCellOf(nextCol, nextRow);
            }
            if (!(base.X == Col() && base.Y == Row()))
                MoveColRow(base.X, base.Y, true, true);
        }
    }
    SetCursor(PanCursor(dx, dy));
    const TGridRect now = Selection();
    if (!(now == st_->wndSelection_))
        SelectionChanged(now.Left, now.Top, now.Right, now.Bottom);
}

void TPlusStringGrid::PanEnd()
{
    SetMouseCapture(false);
    KillTimer(Handle(), PanTimerId);
    SetCursor(crDefault);
    ShowHint = st_->savedShowHint_;
    st_->panning_ = false;
    // The square of 16 pixels each way covers the anchor mark, which was drawn straight onto the
    // canvas and goes away with this repaint.
    if (HandleAllocated()) {
        RECT r{st_->panAnchor_.X - 16, st_->panAnchor_.Y - 16, st_->panAnchor_.X + 16, st_->panAnchor_.Y + 16};
        InvalidateRect(Handle(), &r, FALSE);
    }
}

