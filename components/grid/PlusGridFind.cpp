// Finding text in the cells of the string grid, the incremental lookup in the sort column and
// the search footer panel.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"
#include "components/grid/PlusGridSearchPanel.h"

#include "components/grid/DrawRoutines.h"
#include "components/grid/FilterMatch.h"
#include "components/grid/HtmlUtils.h"

#include <algorithm>

// ---------------------------------------------------------------- the panel

namespace {

// The footer's button pictures: small arrows, a cross and a marker pen, drawn once per button.
enum class Glyph { Down, Up, Close, Highlight };

// Paints one picture into the 12 by 12 bitmap that the caller owns. The background is filled
// before the pen and brush take the glyph's colour, because the same brush does both jobs.
void DrawGlyph(TBitmap* bmp, Glyph kind, TColor color)
{
    bmp->SetSize(12, 12);
    TCanvas* c = bmp->Canvas();
    // Fuchsia is the transparent key, so a glyph drawn in that colour would vanish from the
    // button.
    c->Brush->Color = clFuchsia;
    c->FillRect(TRect(0, 0, 12, 12));
    bmp->Transparent = true;
    bmp->SetTransparentColor(clFuchsia);
    c->Pen->Color = color;
    c->Brush->Color = color;
    switch (kind) {
    case Glyph::Down: {
        c->Polygon({TPoint(2, 4), TPoint(9, 4), TPoint(5, 9)});
        break;
    }
    case Glyph::Up: {
        c->Polygon({TPoint(2, 8), TPoint(9, 8), TPoint(5, 3)});
        break;
    }
    case Glyph::Close:
        // The second pass repeats both diagonals one pixel to the right, which makes the strokes
        // two pixels wide. LineTo leaves out its end point, so the first pass covers columns 2 to
        // 9 in both directions.
        for (int d = 0; d < 2; ++d) {
            c->MoveTo(2 + d, 2);
            c->LineTo(10 + d, 10);
            c->MoveTo(9 + d, 2);
            c->LineTo(1 + d, 10);
        }
        break;
    case Glyph::Highlight:
        // The marker keeps its own yellow and black whatever colour was passed in.
        c->Brush->Color = clYellow;
        c->Pen->Color = clBlack;
        c->Rectangle(TRect(1, 3, 11, 9));
        break;
    }
}

// Makes the panel both owner and parent of the button, so the button is shown inside the panel and
// goes away with it. The close button gets a dark grey glyph, the others a navy one.
TPlusGridButton* MakeButton(TSearchPanel* panel, Glyph kind)
{
    auto* b = new TPlusGridButton(panel);
    b->SetParent(panel);
    TBitmap glyph;
    DrawGlyph(&glyph, kind, kind == Glyph::Close ? TColor(0x404040) : clNavy);
    b->SetGlyph(&glyph);
    return b;
}

} // namespace

// Builds the child controls and forwards their events to the panel's own callbacks, which may stay
// unset because each is tested before its call. The panel starts with height 0 and takes up no
// room until its owner gives it a height.
TSearchPanel::TSearchPanel(TComponent* owner) : TPanel(owner)
{
    SetBevelOuter(bvNone);
    SetBorderWidth(0);
    Align = alBottom;
    SetHeight(0);
    CloseButton = MakeButton(this, Glyph::Close);
    CloseButton->SetFlat(true);
    CloseButton->OnClick = [this](TObject* s) {
        if (OnExitClick)
            OnExitClick(s);
    };
    Edit = new TEdit(this);
    Edit->SetParent(this);
    // This handler uses the three buttons created further down, so the edit's text must not change
    // before they exist.
    Edit->OnChange = [this](TObject* s) {
        const bool any = !Edit->Text().empty();
        ForwardButton->SetEnabled(any);
        BackwardButton->SetEnabled(any);
        HighlightButton->SetEnabled(any);
        if (OnEditChange)
            OnEditChange(s);
    };
    // Return finds the next match, Ctrl+Return the previous one
    Edit->OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) {
        if (key != VK_RETURN)
            return;
        // Clearing the key marks Return as handled, even when no callback is set.
        key = 0;
        if (shift.Contains(ssCtrl)) {
            if (OnBackwardClick)
                OnBackwardClick(s);
        } else if (OnForwardClick) {
            OnForwardClick(s);
        }
    };
    ForwardButton = MakeButton(this, Glyph::Down);
    ForwardButton->OnClick = [this](TObject* s) {
        if (OnForwardClick)
            OnForwardClick(s);
    };
    BackwardButton = MakeButton(this, Glyph::Up);
    BackwardButton->OnClick = [this](TObject* s) {
        if (OnBackwardClick)
            OnBackwardClick(s);
    };
    HighlightButton = MakeButton(this, Glyph::Highlight);
    // As a check button it keeps its pressed state, which the grid reads through Down() to decide
    // whether matches are to be marked.
    HighlightButton->SetStyle(tasCheck);
    HighlightButton->OnClick = [this](TObject* s) {
        if (OnHighlightClick)
            OnHighlightClick(s);
    };
    // The edit starts out empty, so the buttons start in the state that its change handler would
    // give them.
    ForwardButton->SetEnabled(false);
    BackwardButton->SetEnabled(false);
    HighlightButton->SetEnabled(false);
    MatchCase = new TPlusCheckBox(this);
    MatchCase->SetParent(this);
    LayoutControls();
}

// Places the controls from left to right at fixed offsets. It reads the panel's width and the
// Visible state of the controls, so both must be set before the call.
void TSearchPanel::LayoutControls()
{
    const bool mirrored = BiDiMode == bdRightToLeft;
    auto place = [&](TControl* c, int left, int top, int width, int height) {
        // For right-to-left reading the offset counts from the other edge: in a panel 600 wide,
        // the close button with left 5 and width 14 lands at 600 - 14 - 5 = 581.
        if (mirrored)
            left = Width() - width - left;
        c->SetBounds(left, top, width, height);
    };
    place(CloseButton, 5, 7, 14, 14);
    place(Edit, 25, 6, 110, Edit->Height() > 0 ? Edit->Height() : 21);
    place(ForwardButton, 140, 5, 90, ForwardButton->Visible() ? 23 : 0);
    place(BackwardButton, 235, 5, 90, BackwardButton->Visible() ? 23 : 0);
    place(HighlightButton, 330, 5, 90, HighlightButton->Visible() ? 23 : 0);
    // The check box moves into the highlight button's place at 330 when that button is hidden.
    // Hidden controls get height 0.
    place(MatchCase, HighlightButton->Visible() ? 425 : 330, 8, 120, MatchCase->Visible() ? 18 : 0);
}

// Fills the background with a gradient if ColorTo is set, else with the plain colour, and then
// draws the line along the top edge last so that the fill doesn't cover it.
void TSearchPanel::Paint()
{
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    if (ColorTo != clNone) {
        FillGradient(c, Color(), ColorTo, 32, r, false);
    } else {
        c->Brush->Color = Color();
        c->FillRect(r);
    }
    c->Pen->Color = LineColor;
    c->MoveTo(r.Left, r.Top);
    c->LineTo(r.Right, r.Top);
}

// ---------------------------------------------------------------- searching

bool TPlusStringGrid::CellMatchesSearch(int ACol, int ARow)
{
    // Relies on searchOptions_ and searchText_, which SearchCells sets before its scan, so this
    // test has no meaning on its own before a search has begun.
    const bool matchCase = st_->searchOptions_.Contains(soMatchCase);
    // When hidden columns are included the scan already counts real columns. Otherwise it counts
    // displayed ones, which have to be translated first.
    const int col = st_->searchOptions_.Contains(soIncludeHiddenColumns) ? ACol : DisplayToRealColumn(ACol);
    String text = st_->searchOptions_.Contains(soIncludeHiddenRows) ? GetAllCells(col, ARow) : GetCellText(col, ARow);
    if (st_->searchOptions_.Contains(soIgnoreHTML))
        text = HtmlToPlainText(text);
    // An expression decides the match alone, so the start and full match options have no effect on
    // it. One that raises an exception counts as no match and the scan goes on.
    if (st_->searchOptions_.Contains(soMatchExpression)) {
        try {
            return MatchFilterExpression(st_->searchText_, text, matchCase);
        } catch (const Exception&) {
            return false;
        }
    }
    // Only the cell's text is folded here, since SearchCells has already folded the search text.
    if (!matchCase)
        text = AnsiUpperCase(text);
    // A search text of just two quote characters asks for empty cells. It must be tested before
    // the substring search, which would look for the quotes themselves.
    if (st_->searchText_ == "\"\"")
        return text.empty();
    const size_t p = text.find(st_->searchText_);
    bool hit = st_->searchOptions_.Contains(soMatchStart) ? p == 0 : p != String::npos;
    if (st_->searchOptions_.Contains(soMatchFull))
        hit = hit && text == st_->searchText_;
    return hit;
}

// Scans a rectangle of cells from the one next to Start and stops at the first match. Found is set
// to (-1, -1) up front, so every early return reports no match.
void TPlusStringGrid::SearchCells(TPoint Start, const String& Text, TPoint& Found, TCellSearchOptions Options)
{
    Found = TPoint(-1, -1);
    st_->searchOptions_ = Options;
    st_->searchText_ = Options.Contains(soMatchCase) ? Text : AnsiUpperCase(Text);
    const int fixedCols = TBaseGrid::FixedCols(), fixedRows = TBaseGrid::FixedRows();
    // A grid that consists of fixed columns or fixed rows alone is not searched, even with
    // soIncludeFixed.
    if (ColCount() == fixedCols || ColCount() == 0 || GetAllRowCount() == fixedRows || RowCount() == 0)
        return;
    int c1, c2, r1, r2;
    if (Options.Contains(soIncludeFixed)) {
        c1 = 0, c2 = ColCount() - 1, r1 = 0, r2 = RowCount() - 1;
    } else {
        c1 = fixedCols, c2 = ColCount() - st_->fixedRightCols_ - 1;
        r1 = fixedRows, r2 = RowCount() - st_->fixedFooters_ - 1;
    }
    // The range is narrowed in steps and later steps override earlier ones: the selection replaces
    // the fixed-cell bounds, and a single row or column replaces whatever was worked out before
    // it, including the hidden counts.
    if (Options.Contains(soSelectionOnly)) {
        const TGridRect s = Selection();
        c1 = s.Left, c2 = s.Right, r1 = s.Top, r2 = s.Bottom;
    }
    if (Options.Contains(soIncludeHiddenColumns))
        c2 += HiddenColCount;
    if (Options.Contains(soIncludeHiddenRows))
        r2 += HiddenRowCount();
    if (Options.Contains(soCurrentRowOnly))
        r1 = r2 = Row();
    else if (Options.Contains(soPresetRow))
        r1 = r2 = PresetRow;
    if (Options.Contains(soCurrentColumnOnly))
        c1 = c2 = Col();
    else if (Options.Contains(soPresetColumn))
        c1 = c2 = PresetColumn;
    // Also catches a current or preset row or column of -1.
    if (c1 > c2 || r1 > r2 || c1 < 0 || r1 < 0)
        return;

    // the scan order as one line of positions: outer lines (rows or columns), inner cells
    const bool byRow = Options.Contains(soRowByRow);
    // Each cell gets one number, outer line times inner length plus inner offset, so both
    // directions and both orders share one loop. The 64-bit type keeps rows times columns from
    // overflowing an int.
    const bool backward = Options.Contains(soBackward);
    const int o1 = byRow ? r1 : c1, o2 = byRow ? r2 : c2;
    const int i1 = byRow ? c1 : r1, i2 = byRow ? c2 : r2;
    const int64_t inner = i2 - i1 + 1;
    const int64_t total = int64_t(o2 - o1 + 1) * inner;
    int64_t at;
    // (-1, -1) means there is no earlier match, so the scan covers the whole range, from its last
    // cell when going backward.
    if (Start.X == -1 && Start.Y == -1) {
        at = backward ? total - 1 : 0;
    } else if (!backward && Start.X > c2 && Start.Y > r2) {
        // A start beyond the far corner in both directions wraps round to the opposite end of the
        // range.
        at = 0;
    } else if (backward && Start.X < c1 && Start.Y < r1) {
        at = total - 1;
    } else {
        // The start cell itself is skipped. With rows 1 to 3 and columns 1 to 4, row by row, a
        // start at column 4, row 1 gives 0 * 4 + 4 = 4, which is column 1 of row 2. Backward from
        // column 1, row 2 gives 4 + 0 - 1 = 3, which is column 4 of row 1.
        const int so = byRow ? Start.Y : Start.X, si = byRow ? Start.X : Start.Y;
        if (!backward) {
            // A start line before the range begins at its first cell, while one after it leaves
            // nothing to scan. The backward branch mirrors this.
            if (so < o1)
                at = 0;
            else if (so > o2)
                return;
            else
                at = int64_t(so - o1) * inner + std::clamp<int64_t>(si - i1 + 1, 0, inner);
        } else {
            if (so > o2)
                at = total - 1;
            else if (so < o1)
                return;
            else
                at = int64_t(so - o1) * inner + std::clamp<int64_t>(si - i1, 0, inner) - 1;
        }
    }
    for (; at >= 0 && at < total; at += backward ? -1 : 1) {
        // Turns the position back into a cell: the quotient is the outer line, the remainder the
        // inner offset.
        const int o = o1 + int(at / inner), i = i1 + int(at % inner);
        const int col = byRow ? i : o, row = byRow ? o : i;
        if (st_->excludedColumns_->HasValue(col))
            continue;
        NotifyProgress(1, row);
        if (!CellMatchesSearch(col, row))
            continue;
        LastFoundCell = TPoint(col, row);
        Found = LastFoundCell;
        if (Options.Contains(soAutoGoto)) {
            int target = row;
            // With hidden rows included, row counts real rows, so it must be translated to a
            // displayed row before the cursor can move there.
            if (Options.Contains(soIncludeHiddenRows) && HiddenRowCount() > 0) {
                // Walks up to the nearest visible node row whose state is set and expands it, so
                // that the hidden match can come into view. The index is taken afterwards because
                // expanding shifts the displayed rows.
                if (IsRowHidden(row))
                    for (int r = row - 1; r >= 0; --r)
                        if (!IsRowHidden(r) && IsNodeRow(RealToDisplayRow(r)) && GetNodeState(RealToDisplayRow(r))) {
                            ExpandNode(RealToDisplayRow(r));
                            break;
                        }
                target = DisplayRowIndex(row);
            }
            // A match that still has no displayed row leaves the cursor where it is, though Found
            // reports it.
            if (target >= 0 && target < RowCount()) {
                if (st_->mouseActions_->DisjunctRowSelect()) {
                    ClearRowSelection();
                    SetRowSelected(target, true);
                    SetRow(target);
                } else {
                    SetRow(target);
                    // With hidden columns included, col can lie beyond the displayed columns; then
                    // only the row moves.
                    if (col < ColCount())
                        SetCol(col);
                }
            }
        }
        return;
    }
}

// Wraps SearchCells in progress notices: 0 before the scan, 1 from the scan for each cell tested,
// then 2 for no match or 4 for a match.
void TPlusStringGrid::FindCellFrom(TPoint Start, const String& Text, TPoint& Found, TCellSearchOptions Options)
{
    NotifyProgress(0, -1);
    SearchCells(Start, Text, Found, Options);
    NotifyProgress(Found.X < 0 ? 2 : 4, -1);
    if (Options.Contains(soAutoGoto) && Found.X >= 0) {
        const int step = 1;
        // A match on the last visible line is moved up by one row, provided the grid has more rows
        // than fit.
        if (Row() == TopRow() + VisibleRowCount() - 1 && RowCount() > VisibleRowCount() + TBaseGrid::FixedRows())
            SetTopRowChecked(TopRow() + step);
    }
}

// Returns the first row whose plain cell text begins with Text, or -1. Only the cell's side is
// folded, so Text has to arrive in upper case: "AB" finds "abel" through its first two characters.
// The scan is linear and doesn't depend on the rows being in order.
int TPlusStringGrid::LookupInSortedColumn(const String& Text)
{
    if (RowCount() <= 1)
        return -1;
    const TSortSettings& s = *st_->sortSettings_;
    // The first non-fixed column serves when no sorting is shown. Otherwise it is the sort column
    // or, with the index shown, the first column of the sort index if that has entries.
    int col = TBaseGrid::FixedCols();
    if (s.Show && !s.IndexShow)
        col = s.Column;
    else if (s.Show && st_->sortIndexList_->Count() > 0)
        col = st_->sortIndexList_->ColumnAt(0);
    if (col < 0)
        return -1;
    for (int r = TBaseGrid::FixedRows(); r < RowCount(); ++r)
        if (AnsiUpperCase(GetCellPlainText(col, r).substr(0, Text.size())) == Text)
            return r;
    return -1;
}

// ---------------------------------------------------------------- the footer's handlers

TCellSearchOptions TPlusStringGrid::SearchFooterOptions()
{
    // Reads the panel's buttons without testing the panel, so callers must make sure that it
    // exists.
    const TSearchFooter& sf = *st_->searchFooter_;
    TCellSearchOptions options;
    options << soAutoGoto;
    // While marking is on, cells are compared as plain text, so that tags inside a cell don't
    // break up a match.
    if (st_->searchPanel_->HighlightButton->Down())
        options << soIgnoreHTML;
    if (st_->searchPanel_->MatchCase->Checked())
        options << soMatchCase;
    if (sf.SearchActiveColumnOnly)
        options << soCurrentColumnOnly;
    if (sf.SearchMatchStart)
        options << soMatchStart;
    if (sf.SearchDirection == sdLeftRight)
        options << soRowByRow;
    if (sf.SearchColumn >= 0 && sf.SearchColumn < ColCount()) {
        options << soPresetColumn;
        // The option only says that a column is preset; SearchCells takes the number from this
        // member, so the two must be set together. If soCurrentColumnOnly is set as well, it wins
        // there.
        PresetColumn = sf.SearchColumn;
    }
    return options;
}

void TPlusStringGrid::SearchFooterEditChange(TObject*)
{
    if (!st_->searchPanel_)
        return;
    const String text = st_->searchPanel_->Edit->Text();
    // The event's handler can clear this flag to take over the search itself.
    bool defaultSearch = true;
    if (OnSearchEditChange)
        OnSearchEditChange(this, text, defaultSearch);
    const TSearchFooter& sf = *st_->searchFooter_;
    if (!defaultSearch || !sf.AutoSearch)
        return;
    TCellSearchOptions options = SearchFooterOptions();
    if (sf.SearchFixedCells)
        options << soIncludeFixed;
    if (sf.SearchHiddenRows)
        options << soIncludeHiddenRows;
    TColor color = clWindow;
    const bool highlighting = st_->searchPanel_->HighlightButton->Down();
    // The old marks go before the search, also when the edit has just been emptied.
    if (highlighting)
        RemoveSearchHighlights();
    if (!text.empty()) {
        TPoint found;
        // Each change of the text searches from the beginning again, so a longer text can still
        // match the cell found for the shorter one.
        FindCellFrom(TPoint(-1, -1), text, found, options);
        // Find next continues from here; a miss stores (-1, -1), which makes it start over.
        LastFoundCell = found;
        DoSearchFooterAction(text, found.X, found.Y, saFindFirst);
        if (found.X < 0) {
            color = clRed;
        } else {
            ScrollInView(found.X, found.Y);
            if (highlighting || sf.AlwaysHighLight)
                HighlightSearchText(text);
        }
    }
    if (st_->searchPanel_->Edit->Color() != color) {
        st_->searchPanel_->Edit->SetColor(color);
        st_->searchPanel_->Edit->Invalidate();
    }
}

// Shared by both buttons and the Return key, and continues from LastFoundCell.
void TPlusStringGrid::SearchFooterFind(bool backward)
{
    if (!st_->searchPanel_)
        return;
    const String text = st_->searchPanel_->Edit->Text();
    const TSearchFooter& sf = *st_->searchFooter_;
    // Without AutoSearch the typed text has not been searched yet, so a changed text starts from
    // the beginning. With it, the edit's handler has already set the cell to continue from.
    if (!sf.AutoSearch && text != st_->footerSearchText_)
        LastFoundCell = TPoint(-1, -1);
    st_->footerSearchText_ = text;
    TCellSearchOptions options = SearchFooterOptions();
    if (backward)
        options << soBackward;
    TPoint found;
    FindCellFrom(LastFoundCell, text, found, options);
    // A miss stores (-1, -1), so the next press wraps round to the other end of the range.
    LastFoundCell = found;
    if (found.X >= 0)
        ScrollInView(found.X, found.Y);
    DoSearchFooterAction(text, found.X, found.Y, backward ? saFindPrevious : saFindNext);
    st_->searchPanel_->Invalidate();
}

void TPlusStringGrid::SearchFooterFindNext(TObject*) { SearchFooterFind(false); }

void TPlusStringGrid::SearchFooterFindPrevious(TObject*) { SearchFooterFind(true); }

void TPlusStringGrid::SearchFooterClose(TObject*)
{
    if (OnSearchFooterClose)
        OnSearchFooterClose(this);
    // The setting is changed first because UpdateSearchPanel reads it to hide the panel and drop
    // the marks.
    st_->searchFooter_->SetVisible(false);
    UpdateSearchPanel();
}

void TPlusStringGrid::SearchFooterHighlight(TObject*)
{
    if (!st_->searchPanel_)
        return;
    // the marks of an earlier text go first, so that only the edit's text stays marked
    RemoveSearchHighlights();
    const String text = st_->searchPanel_->Edit->Text();
    if (st_->searchPanel_->HighlightButton->Down() && !text.empty())
        HighlightSearchText(text);
    Invalidate();
}

// A negative SearchColumn marks the whole grid, otherwise just that column. RemoveSearchHighlights
// chooses in the same way, so that it reaches the cells marked here.
void TPlusStringGrid::HighlightSearchText(const String& text)
{
    const bool matchCase = st_->searchPanel_ && st_->searchPanel_->MatchCase->Checked();
    const int column = st_->searchFooter_->SearchColumn;
    if (column < 0)
        HighlightInGrid(false, matchCase, text);
    else
        HighlightInColumn(false, matchCase, text, column);
}

void TPlusStringGrid::RemoveSearchHighlights()
{
    const int column = st_->searchFooter_->SearchColumn;
    if (column < 0)
        RemoveAllHighlights(false);
    else
        UnHighlightColumn(false, column);
}

// Brings the panel in line with the footer settings. It is created when the footer is first shown,
// and hiding it later only collapses it, so the edit's text survives.
void TPlusStringGrid::UpdateSearchPanel()
{
    if (Loading())
        return;
    const TSearchFooter& sf = *st_->searchFooter_;
    // the marks of the footer's search go with it (with AlwaysHighLight they are redone by the
    // next search)
    if (st_->searchPanel_ &&
        ((st_->searchPanel_->HighlightButton->Down() && st_->searchPanel_->Visible() && !sf.Visible()) ||
         sf.AlwaysHighLight))
        RemoveAllHighlights(false);
    if (!st_->searchPanel_) {
        if (!sf.Visible())
            return;
        st_->searchPanel_ = new TSearchPanel(this);
        st_->searchPanel_->SetParent(this);
        st_->searchPanel_->OnEditChange = [this](TObject* s) { SearchFooterEditChange(s); };
        st_->searchPanel_->OnForwardClick = [this](TObject* s) { SearchFooterFindNext(s); };
        st_->searchPanel_->OnBackwardClick = [this](TObject* s) { SearchFooterFindPrevious(s); };
        st_->searchPanel_->OnExitClick = [this](TObject* s) { SearchFooterClose(s); };
        st_->searchPanel_->OnHighlightClick = [this](TObject* s) { SearchFooterHighlight(s); };
        // The event comes before the colours, font and captions are applied, so the settings below
        // replace any of these that a handler gives the panel directly.
        if (OnCreatedSearchFooter)
            OnCreatedSearchFooter(this);
    }
    TSearchPanel& p = *st_->searchPanel_;
    p.SetColor(sf.Color());
    p.ColorTo = sf.ColorTo();
    p.LineColor = GridLineColor();
    p.Font()->Assign(sf.Font());
    p.ForwardButton->SetCaption(sf.FindNextCaption());
    p.BackwardButton->SetCaption(sf.FindPrevCaption());
    p.HighlightButton->SetCaption(sf.HighLightCaption());
    p.MatchCase->SetCaption(sf.MatchCaseCaption());
    auto hint = [](TControl* c, const String& text) {
        c->SetHint(text);
        c->ShowHint = !text.empty();
    };
    hint(p.CloseButton, sf.HintClose());
    hint(p.ForwardButton, sf.HintFindNext());
    hint(p.BackwardButton, sf.HintFindPrev());
    hint(p.HighlightButton, sf.HintHighlight());
    p.HighlightButton->SetVisible(sf.ShowHighLight());
    p.CloseButton->SetVisible(sf.ShowClose());
    p.MatchCase->SetVisible(sf.ShowMatchCase());
    p.MatchCase->SetTransparent(true);
    p.BackwardButton->SetVisible(sf.ShowFindPrev());
    p.ForwardButton->SetVisible(sf.ShowFindNext());
    p.SetWidth(ClientWidth());
    p.SetHeight(sf.Visible() ? 32 : 0);
    // The top depends on the height set just above, which is 0 for a hidden footer.
    p.SetTop(ClientHeight() - p.Height());
    p.SetVisible(sf.Visible());
    // Comes after the width and the visibility are set, since the layout reads both.
    p.LayoutControls();
    // The panel takes room at the bottom, so a current row on the last visible line is scrolled up
    // by one.
    if (sf.Visible() && Row() >= TopRow() + VisibleRowCount() - 1)
        SetTopRowChecked(TopRow() + 1);
}
