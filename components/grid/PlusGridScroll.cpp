// The string grid's scrolling: the scroll messages with the position hint, scroll bars that are
// always shown, proportional thumbs, scrolling while something is dragged over the edges,
// stretching one column to fill the width and the reactions to size changes.
//
// The grid's scroll bars count rows and columns: a bar's position is the top row (left column)
// itself, from FixedRows (FixedCols) to the last top row that still fills the window.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"
#include "components/grid/asgcheck.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/framework/StdCtrls.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- window messages

void TPlusStringGrid::DispatchScrollMessages(TMessage& message)
{
    // The three handlers pass their message on to the base grid themselves, at the point where the
    // base has to act, so a case here only breaks; a second dispatch would scroll twice.
    switch (message.Msg) {
    case WM_HSCROLL: WMHScroll(message); break;
    case WM_VSCROLL: WMVScroll(message); break;
    case WM_GETDLGCODE: WMGetDlgCode(message); break;
    default: TBaseGrid::Dispatch(message); break;
    }
}

// Runs for each thumb move, so the window object is made once and then reused and moved.
void TPlusStringGrid::ShowScrollHint(const String& text)
{
    if (!st_->scrollHintWindow_)
        st_->scrollHintWindow_ = std::make_unique<THintWindow>(nullptr);
    TRect r = st_->scrollHintWindow_->CalcHintRect(100, text, nullptr);
    POINT cursor{};
    GetCursorPos(&cursor);
    // The measured rectangle is shifted to the pointer and 10 pixels to its right. With the
    // pointer at (200, 300), a rectangle of (0, 0, 60, 18) becomes (210, 300, 270, 318).
    r = TRect(r.Left + cursor.x + 10, r.Top + cursor.y, r.Right + cursor.x + 10, r.Bottom + cursor.y);
    st_->scrollHintWindow_->SetColor(HintColor);
    st_->scrollHintWindow_->ActivateHint(r, text);
    ScrollHintShown = true;
}

// Gives up the window handle but keeps the hint object, so the next ShowScrollHint can reuse it.
// Before the first hint there is no object, and just the flag is cleared.
void TPlusStringGrid::HideScrollHint()
{
    if (st_->scrollHintWindow_)
        st_->scrollHintWindow_->ReleaseHandle();
    ScrollHintShown = false;
}

String TPlusStringGrid::ScrollHintText() const
{
    return st_->scrollHintWindow_ && st_->scrollHintWindow_->Showing() ? st_->scrollHintWindow_->Caption() : String();
}

// Works in a fixed order: the hint, then the grid's own move to the thumb, then the base grid's
// handling, and last the thumb's size, which needs the left column the base has settled on.
void TPlusStringGrid::WMHScroll(TMessage& message)
{
    const int code = message.ScrollCode();
    // (the thumb's position from the bar itself: the message's 16 bits wrap on a wide grid)
    const int thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? ThumbPosition(SB_HORZ, message)
                                                                         : message.ScrollPos();
    if (ScrollHints == shHorizontal || ScrollHints == shBoth) {
        if (code == SB_ENDSCROLL) {
            HideScrollHint();
        } else if (code == SB_THUMBTRACK) {
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp requires. With 10 columns and 1 fixed the range is 1 to 9, so a thumb at
            // 12 reads 9; with 1 column and 1 fixed it is 1 to 1.
            const int c = std::clamp(thumb, FixedCols(), std::max(FixedCols(), ColCount() - 1));
            String text = "Col : " + std::to_string(c);
            // The handler is called after the default text is built and before the hint appears.
            if (OnScrollHint)
                OnScrollHint(this, c, text);
            ShowScrollHint(text);
        }
    }
    // With ScrollSynch set the cells follow the thumb while it is still being dragged. The same
    // clamp as for the hint keeps the left column and the hint's number in step.
    if (code == SB_THUMBTRACK && ScrollSynch)
        SetLeftCol(std::clamp(thumb, FixedCols(), std::max(FixedCols(), ColCount() - 1)));
    TBaseGrid::Dispatch(message);
    if (code == SB_ENDSCROLL && ColCount() == 1)
        Repaint();
    UpdateFlatHorzScrollBar();
    UpdateFlatVertScrollBar();
    // Done after the base call because it writes LeftCol() back into the bar as the position,
    // together with the page.
    UpdateHorzScrollProportional();
}

void TPlusStringGrid::WMVScroll(TMessage& message)
{
    if (HasState(csDesigning)) {
        TBaseGrid::Dispatch(message);
        return;
    }
    // the scroll bar over a scroll-bar cell scrolls that cell, not the grid
    if (st_->cellScrollBar_ && reinterpret_cast<HWND>(message.LParam) == st_->cellScrollBar_->Handle()) {
        // The LParam of a scroll message is the handle of the scroll bar control that sent it, and
        // null when it comes from the window's own bar. Comparing it with the cell bar's handle
        // tells the two sources apart.
        CellScrollBarScroll(message);
        return;
    }
    const int code = message.ScrollCode();
    // (the thumb's position from the bar itself: the message's 16 bits wrap past 32,767 rows)
    const int thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? ThumbPosition(SB_VERT, message)
                                                                         : message.ScrollPos();
    // Worked out for every scroll code but used for SB_THUMBTRACK alone, by the hint and by the
    // synchronous move below, so both name the same row.
    const int r = std::clamp(thumb, FixedRows(), std::max(FixedRows(), RowCount() - 1));
    if (ScrollHints == shVertical || ScrollHints == shBoth) {
        if (code == SB_ENDSCROLL) {
            HideScrollHint();
        } else if (code == SB_THUMBTRACK) {
            String text = "Row : " + std::to_string(r);
            if (OnScrollHint)
                OnScrollHint(this, r, text);
            ShowScrollHint(text);
        }
    }
    if (code == SB_THUMBTRACK && ScrollSynch)
        SetTopRowChecked(r);
    // While the search footer shows and LastRowAboveSearchFooter() answers true, the message ends
    // here with Result 1. The base grid never sees it, and so cannot take another line down or set
    // its bar.
    if ((code == SB_ENDSCROLL || code == SB_LINEDOWN) && st_->searchFooter_->Visible() && LastRowAboveSearchFooter()) {
        message.Result = 1;
        return;
    }
    TBaseGrid::Dispatch(message);
    // These corrections need the top row the base call has just set. The compared value is the
    // last top row that fills the window: with 100 rows and 20 visible it is 80. If the top row
    // still stands there after a line up, one more step takes it to 79; after a line down or the
    // end of scrolling the last row is brought above the footer.
    if (st_->searchFooter_->Visible()) {
        if (code == SB_LINEUP && RowCount() - VisibleRowCount() == TopRow())
            SetTopRowChecked(TopRow() - 1);
        else if ((code == SB_ENDSCROLL || code == SB_LINEDOWN) && RowCount() - VisibleRowCount() == TopRow())
            KeepLastRowAboveSearchFooter();
    }
    UpdateFlatVertScrollBar();
    UpdateFlatHorzScrollBar();
    UpdateVertScrollProportional();
}

void TPlusStringGrid::WMGetDlgCode(TMessage& message)
{
    // The base answers first and DLGC_WANTCHARS is then added with an OR, so the flags it chose
    // survive. The flag makes a dialog leave character input to the grid, which is wanted here
    // even when the cells cannot be edited.
    TBaseGrid::Dispatch(message);
    if (st_->navigation_->AutoGotoWhenSorted || !Options().Contains(goEditing))
        message.Result |= DLGC_WANTCHARS;
}

// ---------------------------------------------------------------- scroll bar settings

void TPlusStringGrid::SetScrollBars(TScrollStyle value)
{
    // The value is kept here as well as in the base because UpdateHorzScrollProportional reads it
    // to decide whether the horizontal bar may stay visible.
    st_->scrollBarsValue_ = value;
    TBaseGrid::SetScrollBars(value);
}

void TPlusStringGrid::SetScrollBarAlways(TScrollBarAlways value)
{
    st_->scrollBarAlways_ = value;
    // Passing true matters when the new value is saNone: bars that were shown just because of the
    // old setting are then hidden. ScrollBarsUpdated passes false and leaves such bars as they
    // are.
    UpdateScrollBarsAlways(true);
}

void TPlusStringGrid::SetScrollType(TScrollType value)
{
    // Setting up or taking down the flat bars is limited to a real change of type, while the style
    // is applied on every call. Setting up comes before applying, since the second step works on
    // the bars the first prepares.
    if (value != st_->scrollType_) {
        st_->scrollType_ = value;
        if (value == ssNormal)
            DoneFlatScrollBars();
        else {
            InitFlatScrollBars();
            ApplyFlatScrollBars();
        }
    }
    ApplyFlatScrollStyle();
}

void TPlusStringGrid::SetScrollColor(TColor value)
{
    st_->scrollColor_ = value;
    ApplyFlatScrollColor();
}

void TPlusStringGrid::SetScrollWidth(int value)
{
    st_->scrollWidth_ = value;
    ApplyFlatScrollWidth();
}

// Switching on sizes both thumbs at once; switching off has to undo the pages that were set,
// because they stay in the window's bars until something writes them again.
void TPlusStringGrid::SetScrollProportional(bool value)
{
    st_->scrollProportional_ = value;
    if (value) {
        UpdateVertScrollProportional();
        UpdateHorzScrollProportional();
        return;
    }
    if (FlatScrollBarsReady && st_->scrollType_ == ssNormal)
        DoneFlatScrollBars();
    // the thumbs go back to one row (column) each
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO info;
        // SIF_PAGE alone leaves the range and the position of the bar untouched.
        info.fMask = SIF_PAGE;
        info.nPage = 1;
        SetScrollInfo(Handle(), bar, &info, TRUE);
    }
}

// No flat scroll bar library exists on this platform: the look stays that of ordinary bars and
// the calls below find nothing to call, as on a system without it.
void TPlusStringGrid::InitFlatScrollBars() { FlatScrollBarsReady = false; }
void TPlusStringGrid::DoneFlatScrollBars() { FlatScrollBarsReady = false; }
void TPlusStringGrid::ApplyFlatScrollStyle() {}
void TPlusStringGrid::ApplyFlatScrollColor() {}
void TPlusStringGrid::ApplyFlatScrollWidth() {}
void TPlusStringGrid::ShowFlatScrollBar(int, bool) {}
void TPlusStringGrid::UpdateFlatHorzScrollBar() {}
void TPlusStringGrid::UpdateFlatVertScrollBar() {}

// Applies the look first and then the visibility. A bar is asked for when the fixed and the
// visible cells together are fewer than all: 1 + 20 against 100 rows asks for one, 1 + 20 against
// 21 does not.
void TPlusStringGrid::ApplyFlatScrollBars()
{
    ApplyFlatScrollStyle();
    ApplyFlatScrollColor();
    ApplyFlatScrollWidth();
    ShowFlatScrollBar(SB_VERT, VisibleRowCount() + FixedRows() < RowCount());
    UpdateFlatVertScrollBar();
    ShowFlatScrollBar(SB_HORZ, VisibleColCount() + FixedCols() < ColCount());
    UpdateFlatHorzScrollBar();
}

// ---------------------------------------------------------------- proportional thumbs

namespace {

// The page of a bar whose positions run over `steps` places so that the thumb takes the share
// `ratio` of the bar: page / (steps + page) = ratio.
int ProportionalPage(double ratio, int steps)
{
    // With no steps there is nothing to scroll, and a page of 1 is the smallest the callers can
    // work with.
    if (steps <= 0)
        return 1;
    // The equation solved for the page. A ratio of 0.25 over 90 steps gives 22.5 / 0.75 = 30, and
    // 30 / (90 + 30) is 0.25 again. The callers return at ratios from 0.9999 up, so the divisor
    // stays above zero; a negative ratio, from a window narrower than its fixed part, ends at 1
    // through the max.
    return std::max(1, int(std::lround(ratio * steps / (1.0 - ratio))));
}

} // namespace

// Gives the thumb the share of the bar that the visible scrolling width has of the whole scrolling
// width, without changing which positions can be reached. The updatingProportional_ flag turns
// away a call that arrives while SetScrollInfo is still at work in here.
void TPlusStringGrid::UpdateHorzScrollProportional()
{
    if (!st_->scrollProportional_ || Loading() || HasState(csDesigning) || !Handle() || st_->updatingProportional_)
        return;
    const int w = TCustomGrid::GridLineWidth();
    // The fixed and the scrolling part each start with one grid line and add a line per column.
    // The third sum holds bare column widths and serves just the visibility test at the end.
    int fixedW = w, total = w, all = 0;
    for (int c = 0; c < ColCount(); ++c) {
        all += ColWidths(c);
        (c < FixedCols() ? fixedW : total) += ColWidths(c) + w;
    }
    if (total <= 0)
        return;
    // The fixed columns never scroll, so they are taken off the window's width. A client width of
    // 420 with 21 fixed pixels and 1596 scrolling pixels gives 399 / 1596 = 0.25.
    const double ratio = double(ClientWidth() - fixedW) / total;
    // At this share practically everything is visible, and the bar stays as the base grid set it.
    // The test also protects the division in ProportionalPage.
    if (ratio >= 0.9999)
        return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    GetScrollInfo(Handle(), SB_HORZ, &info);
    // The last position a bar can reach is its maximum less the page plus 1, with a page of 0
    // counting as 1. Working back to it keeps repeated calls from drifting: after last = 91 and
    // page = 30 the maximum is 120, and the next call finds 120 - 30 + 1 = 91 again.
    const int last = std::max(info.nMin, info.nMax - std::max(int(info.nPage), 1) + 1);
    const int page = ProportionalPage(ratio, last - info.nMin);
    // The range grows with the page so that the last reachable position stays the last left
    // column.
    info.nMax = last + page - 1;
    info.nPage = UINT(page);
    info.nPos = LeftCol();
    st_->updatingProportional_ = true;
    SetScrollInfo(Handle(), SB_HORZ, &info, TRUE);
    st_->updatingProportional_ = false;
    UpdateFlatHorzScrollBar();
    // Setting a range can bring a bar into view, so it is hidden again when the settings don't ask
    // for it. It stays if a horizontal bar is among the grid's scroll bars and the columns
    // together are at least as wide as the grid.
    if ((st_->scrollBarAlways_ == saNone || st_->scrollBarAlways_ == saVert) &&
        !(all >= Width() && (st_->scrollBarsValue_ == ssHorizontal || st_->scrollBarsValue_ == ssBoth)))
        ShowScrollBar(Handle(), SB_HORZ, FALSE);
}

// The same calculation for rows, with an early return when all of them fit. The loop visits every
// row on each call, and calls come with every vertical scroll, so work added to it is paid for on
// each step through a long grid.
void TPlusStringGrid::UpdateVertScrollProportional()
{
    if (!st_->scrollProportional_ || Loading() || HasState(csDesigning) || !Handle() || st_->updatingProportional_ ||
        VisibleRowCount() + FixedRows() >= RowCount())
        return;
    const int w = TCustomGrid::GridLineWidth();
    // Sums of 64 bits, because the heights of very many rows can pass the range of an int.
    int64_t fixedH = w, total = w;
    for (int r = 0; r < RowCount(); ++r)
        (r < FixedRows() ? fixedH : total) += RowHeights(r) + w;
    if (total == 0)
        return;
    const double ratio = double(ClientHeight() - fixedH) / double(total);
    if (ratio >= 0.9999)
        return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    GetScrollInfo(Handle(), SB_VERT, &info);
    // Recovers the last reachable top row from a range that an earlier call may have widened, as
    // the horizontal version does for the left column.
    const int last = std::max(info.nMin, info.nMax - std::max(int(info.nPage), 1) + 1);
    const int page = ProportionalPage(ratio, last - info.nMin);
    info.nMax = last + page - 1;
    info.nPage = UINT(page);
    info.nPos = TopRow();
    st_->updatingProportional_ = true;
    SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
    st_->updatingProportional_ = false;
    UpdateFlatVertScrollBar();
}

// ---------------------------------------------------------------- scroll bars always shown

void TPlusStringGrid::UpdateScrollBarsAlways(bool hideUnneeded)
{
    // The calls below act on a window, so nothing happens before the handle exists.
    if (!Handle())
        return;
    const bool rowsFit = VisibleRowCount() + FixedRows() >= RowCount();
    const bool colsFit = VisibleColCount() + FixedCols() >= ColCount();
    if (st_->scrollBarAlways_ != saNone) {
        // A bar with nothing to scroll is shown if the setting covers its direction and hidden
        // otherwise. With saHorz and all rows fitting, the vertical bar goes away.
        if (rowsFit)
            ShowScrollBar(Handle(), SB_VERT, st_->scrollBarAlways_ == saVert || st_->scrollBarAlways_ == saBoth);
        if (colsFit)
            ShowScrollBar(Handle(), SB_HORZ, st_->scrollBarAlways_ == saHorz || st_->scrollBarAlways_ == saBoth);
        // A bar kept without need is greyed out. The opposite calls further down enable it again
        // once rows or columns no longer fit; without them it would stay grey after the grid has
        // grown.
        if (rowsFit)
            EnableScrollBar(Handle(), SB_VERT, ESB_DISABLE_BOTH);
        if (colsFit)
            EnableScrollBar(Handle(), SB_HORZ, ESB_DISABLE_BOTH);
        if (!rowsFit)
            EnableScrollBar(Handle(), SB_VERT, ESB_ENABLE_BOTH);
        if (!colsFit)
            EnableScrollBar(Handle(), SB_HORZ, ESB_ENABLE_BOTH);
    } else if (hideUnneeded) {
        if (rowsFit)
            ShowScrollBar(Handle(), SB_VERT, FALSE);
        if (colsFit)
            ShowScrollBar(Handle(), SB_HORZ, FALSE);
    }
}

void TPlusStringGrid::ScrollBarsUpdated()
{
    // the framework sets its bars again after every move and size change
    if (st_->scrollBarAlways_ != saNone)
        UpdateScrollBarsAlways(false);
    // The thumbs come after the visibility. Both calls return at once unless proportional thumbs
    // are switched on.
    UpdateVertScrollProportional();
    UpdateHorzScrollProportional();
}

// ---------------------------------------------------------------- drag scrolling

void TPlusStringGrid::StopDragScrollTimer()
{
    // Deleting a null pointer does nothing, so callers need not test first. Resetting the pointer
    // is what lets DragOver see that it has to make a new timer.
    delete st_->dragScrollTimer_;
    st_->dragScrollTimer_ = nullptr;
}

// Works out afresh on every call which edges the pointer is near and keeps a timer running for as
// long as that set is not empty. The scrolling itself happens in DragScrollTick. The base is
// called on every path, so the decision about accepting the drop is not affected.
void TPlusStringGrid::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    if (!st_->dragScrollOptions_->Active) {
        StopDragScrollTimer();
        TBaseGrid::DragOver(source, x, y, state, accept);
        return;
    }
    // Must be read before the set is cleared on the next line; it tells a pointer that was already
    // in a margin from one that has just come in.
    const bool wasSet = !st_->dragScrollDirection_.Empty();
    st_->dragScrollDirection_ = TDragScrollDirection();
    if (state == dsDragLeave) {
        StopDragScrollTimer();
    } else {
        // The vertical and the horizontal test are independent, so a corner gives two directions
        // at once. With a height of 300 and a bottom margin of 16, y = 285 lies beyond 284 and
        // scrolls down.
        if (y < st_->dragScrollOptions_->TopMargin)
            st_->dragScrollDirection_ << dsdUp;
        else if (y > Height() - st_->dragScrollOptions_->BottomMargin)
            st_->dragScrollDirection_ << dsdDown;
        if (x < st_->dragScrollOptions_->LeftMargin)
            st_->dragScrollDirection_ << dsdLeft;
        else if (x > Width() - st_->dragScrollOptions_->RightMargin)
            st_->dragScrollDirection_ << dsdRight;
        if (st_->dragScrollDirection_.Empty()) {
            StopDragScrollTimer();
        } else if (!st_->dragScrollTimer_) {
            // The first step waits for InitialDelay; DragScrollTick then changes the interval to
            // RepeatDelay for the following ones.
            st_->dragScrollTimer_ = new TTimer(Parent());
            st_->dragScrollTimer_->SetInterval(UINT(st_->dragScrollOptions_->InitialDelay));
            st_->dragScrollTimer_->SetOnTimer([this](TObject*) { DragScrollTick(); });
            st_->dragScrollTimer_->SetEnabled(true);
        } else if (wasSet) {
            // a pointer that moves delays the next step
            st_->dragScrollTimer_->SetInterval(UINT(st_->dragScrollOptions_->InitialDelay));
        }
    }
    TBaseGrid::DragOver(source, x, y, state, accept);
}

void TPlusStringGrid::DragScrollTick()
{
    if (!st_->dragScrollOptions_->Active) {
        StopDragScrollTimer();
        return;
    }
    // From the first tick on the steps come at the repeat rate, until a move of the pointer sets
    // the initial delay again.
    if (st_->dragScrollTimer_)
        st_->dragScrollTimer_->SetInterval(UINT(st_->dragScrollOptions_->RepeatDelay));
    // A copy, so nothing the handler does to it reaches the stored set the next tick starts from.
    TDragScrollDirection direction = st_->dragScrollDirection_;
    if (OnDragScroll) {
        bool canScroll = true;
        OnDragScroll(this, TopRow(), LeftCol(), direction, canScroll);
        // A refusal skips this one step. The timer goes on, and the handler is asked again at the
        // next tick.
        if (!canScroll)
            return;
    }
    // Each direction has its own limit. Upwards the first row below the fixed ones is the end;
    // downwards, with 100 rows and 20 visible, a top row of 79 still moves to 80, where 80 + 20 is
    // no longer below 100.
    if (direction.Contains(dsdUp) && TopRow() > FixedRows())
        SetTopRowChecked(TopRow() - 1);
    if (direction.Contains(dsdDown) && TopRow() + VisibleRowCount() < RowCount())
        SetTopRowChecked(TopRow() + 1);
    if (direction.Contains(dsdLeft) && LeftCol() > FixedCols())
        SetLeftCol(LeftCol() - 1);
    if (direction.Contains(dsdRight) && VisibleColCount() + LeftCol() < ColCount())
        SetLeftCol(LeftCol() + 1);
}

// ---------------------------------------------------------------- stretching and sizing

void TPlusStringGrid::StretchColumn(int col)
{
    if (Loading() || st_->destroying_ || Application->Terminated())
        return;
    // -1 stands for the last column, whatever the column count is at the moment.
    if (col == -1)
        col = ColCount() - 1;
    // In a grid without columns, -1 turns into -1 again. It passes this test and is caught by the
    // count test that follows.
    if (col >= ColCount() || col < -1)
        throw Exception("Stretch column index out of range");
    // Setting a width below can lead back here through ColWidthsChanged. StretchBusy ends that
    // inner call before it changes anything.
    if (ColCount() == 0 || !st_->columnSize_->Stretch() || StretchBusy)
        return;
    StretchBusy = true;
    StretchPending = false;
    // Restores both flags on every way out, including the early return for a single column and an
    // exception. If StretchBusy stayed set, no later stretch would run.
    struct Done {
        TPlusStringGrid* grid;
        ~Done()
        {
            grid->StretchPending = true;
            grid->StretchBusy = false;
        }
    } done{this};
    const int clientRight = ClientWidth();
    if (ColCount() == 1) {
        SetColWidths(col, clientRight);
        return;
    }
    int others = 0;
    for (int c = 0; c < ColCount(); ++c)
        if (c != col)
            others += ColWidths(c);
    // The column takes what the others leave, less one pixel: 500 wide with 380 used gives 119.
    // When the others already fill the width it falls back to the default width, but not while the
    // grid is scrolled sideways.
    if (clientRight > others)
        SetColWidths(col, clientRight - others - 1);
    else if (LeftCol() == FixedCols())
        SetColWidths(col, DefaultColWidth());
}

void TPlusStringGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    if (!Parent() || Loading() || Application->Terminated())
        return;
    // Stretching comes first so that the visible counts read for the bars below belong to the
    // final column widths.
    if (st_->columnSize_->Stretch())
        StretchColumn(st_->columnSize_->StretchColumn);
    TBaseGrid::SizeChanged(oldColCount, oldRowCount);
    ShowFlatScrollBar(SB_VERT, VisibleRowCount() + FixedRows() < RowCount());
    UpdateFlatVertScrollBar();
    ShowFlatScrollBar(SB_HORZ, VisibleColCount() + FixedCols() < ColCount());
    UpdateFlatHorzScrollBar();
}

void TPlusStringGrid::ColWidthsChanged()
{
    // Lets the stretched column take up the difference after another one has changed.
    // StretchColumn clears StretchPending while it sets widths, so its own changes don't start
    // another round.
    if (StretchPending && st_->columnSize_->Stretch())
        StretchColumn(st_->columnSize_->StretchColumn);
    TBaseGrid::ColWidthsChanged();
    ColumnWidthChangedMark = true;
    // Width changes that come from zooming do not count as the grid having been sized.
    if (!st_->zooming_)
        st_->sizedMark_ = true;
    if (AllColSizing && st_->mouseActions_->AllColumnSize && ColumnSizeStartWidth > 0 && SizingCol >= 0 &&
        SizingCol < ColCount()) {
        // The factor by which the dragged column grew is applied to the other columns that are not
        // fixed. From 80 to 120 it is 1.5, and a column of 64 becomes 96.
        const double f = double(ColWidths(SizingCol)) / ColumnSizeStartWidth;
        // Cleared while the other widths are set, because each of them can call this method again
        // and would scale everything once more. It is set back afterwards so that the
        // end-of-sizing block still runs.
        AllColSizing = false;
        for (int c = FixedCols(); c < ColCount(); ++c)
            if (c != SizingCol)
                SetColWidths(c, int(std::lround(ColWidths(c) * f)));
        AllColSizing = true;
    }
    if (AllColSizing) {
        // Copied because a width change made in the handler can run this method again, and that
        // inner run resets SizingCol to -1.
        const int sized = SizingCol;
        if (OnEndColumnSize)
            OnEndColumnSize(this, sized);
        if (sized >= 0 && sized < ColCount()) {
            // The handler may alter this variable through the reference. Just a real difference is
            // written back, with AllColSizing cleared first so that the nested call skips this
            // block.
            int width = ColWidths(sized);
            DoUpdateColumnSize(sized, width);
            if (width != ColWidths(sized)) {
                AllColSizing = false;
                SetColWidths(sized, width);
            }
        }
        SizingCol = -1;
        SizingRow = -1;
    }
    AllColSizing = false;
    UpdateCellControls(false);
    if (st_->columnSize_->Stretch() && st_->scrollProportional_)
        UpdateVertScrollProportional();
    UpdateHorzScrollProportional();
}

void TPlusStringGrid::RowHeightsChanged()
{
    TBaseGrid::RowHeightsChanged();
    // The counterpart of the column scaling: a row dragged from 20 to 30 gives 1.5, and a row of
    // 24 becomes 36. Fixed rows keep their heights, and AllRowSizing is cleared during the loop to
    // stop nested scaling.
    if (AllRowSizing && st_->mouseActions_->AllRowSize && RowSizeStartHeight > 0 && SizingRow >= 0 &&
        SizingRow < RowCount()) {
        const double f = double(RowHeights(SizingRow)) / RowSizeStartHeight;
        AllRowSizing = false;
        for (int r = FixedRows(); r < RowCount(); ++r)
            if (r != SizingRow)
                SetRowHeights(r, int(std::lround(RowHeights(r) * f)));
        AllRowSizing = true;
    }
    if (AllRowSizing) {
        if (OnEndRowSize)
            OnEndRowSize(this, SizingRow);
        SizingCol = -1;
        SizingRow = -1;
    }
    AllRowSizing = false;
    UpdateCellControls(false);
    UpdateVertScrollProportional();
}

// The width goes to the handler by reference; the caller compares it afterwards to see whether it
// was changed. Without a handler it comes back as it was.
void TPlusStringGrid::DoUpdateColumnSize(int col, int& width)
{
    if (OnUpdateColumnSize)
        OnUpdateColumnSize(this, col, width);
}

void TPlusStringGrid::DoUpdateColumnSize2(int col, int& width)
{
    if (OnUpdateColumnSize)
        OnUpdateColumnSize(this, col, width);
}

void TPlusStringGrid::TopLeftChanged()
{
    // The base settles the new position first; the edit frame, the bars and the cell controls are
    // then placed by it.
    TBaseGrid::TopLeftChanged();
    MoveEditFrame();
    ScrollBarsUpdated();
    UpdateCellControls(false);
    // A selection rectangle over more than one row is repainted with the whole grid. An open
    // editor other than edNormal is closed, since the cell under it has moved.
    if (SelectionRectangle() && Selection().Bottom > Selection().Top)
        Invalidate();
    if (Editing && ActiveEditorType != edNormal)
        HideInplaceEditor();
}

// ---------------------------------------------------------------- positions

void TPlusStringGrid::ScreenToCell(TPoint screen, int& col, int& row)
{
    const TPoint p = ScreenToClient(screen);
    MouseToCell(p.X, p.Y, col, row);
}

bool TPlusStringGrid::IsOnSizingEdge(int x, int y)
{
    // Set to -1 beforehand and tested afterwards, so a point outside the cells answers false.
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    if (col < 0 || row < 0)
        return false;
    // The rectangle of the whole merged cell is used, so borders inside a merged cell don't count
    // as edges.
    const TRect r = MergedCellRect(col, row);
    bool answer = false;
    // Within 3 pixels on either side counts: for an edge at 120 that is x from 117 to 123. The
    // comparison with FixedRows() also lets in the first row below the fixed ones.
    if (row <= FixedRows() && Options().Contains(goColSizing))
        answer = std::abs(x - r.Left) < 4 || std::abs(x - r.Right) < 4;
    if (col <= FixedCols() && Options().Contains(goRowSizing))
        answer = std::abs(y - r.Top) < 4 || std::abs(y - r.Bottom) < 4;
    return answer;
}

void TPlusStringGrid::Notification(TComponent* component, TOperation operation)
{
    // A component that is about to go must not be reached through a pointer kept here, so each
    // match is cleared. The synchronised grid is let go through its settings object, and this is
    // skipped during the grid's own destruction.
    if (operation == opRemove) {
        if (GridImages && component == static_cast<TComponent*>(GridImages))
            GridImages = nullptr;
        if (st_->cellChecker_ && component == static_cast<TComponent*>(st_->cellChecker_))
            st_->cellChecker_ = nullptr;
        if (st_->editFrameWindow_ && component == static_cast<TComponent*>(st_->editFrameWindow_))
            st_->editFrameWindow_ = nullptr;
        if (!st_->destroying_ && st_->syncGrid_ && st_->syncGrid_->Grid() && component == st_->syncGrid_->Grid())
            st_->syncGrid_->SetGrid(nullptr);
    }
    TBaseGrid::Notification(component, operation);
}
