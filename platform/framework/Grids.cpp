#include "platform/framework/Grids.h"
#include "platform/framework/GridsStore.h"

#include "platform/rtl/Invariant.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"

#include <QKeyEvent>
#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif
#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------- in-place editor

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : TCustomMaskEdit(grid), grid_(grid)
{
    TControl::SetVisible(false);
    SetBorderStyle(bsNone);
    AutoSelect = false;
    TCreateParams params;
    TInplaceEdit::CreateParams(params);
    ApplyStyle(params.Style);
}

void TInplaceEdit::CreateParams(TCreateParams& params)
{
    TCustomMaskEdit::CreateParams(params);
    params.Style |= ES_MULTILINE;
}

void TInplaceEdit::SetEditText(const String& text)
{
    updating_ = true;
    try {
        TCustomMaskEdit::SetEditText(text);
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TInplaceEdit::SetEditWideText(const WideString& text)
{
    updating_ = true;
    try {
        SetWideText(text);
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TInplaceEdit::Deselect()
{
    Perform(EM_SETSEL, WPARAM(0x7FFFFFFF), LPARAM(-1));
}

void TInplaceEdit::Move(const TRect& r)
{
    HandleNeeded();
    SetWindowPos(Handle(), HWND_TOP, r.Left, r.Top, r.Width(), r.Height(), SWP_NOREDRAW);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    BoundsChanged();
    Show();
    Host()->raise();
}

void TInplaceEdit::BoundsChanged()
{
    RECT r{2, 2, Width() - 2, Height()};
    Perform(EM_SETRECTNP, 0, LPARAM(&r));
    Perform(EM_SCROLLCARET, 0, 0);
}

void TInplaceEdit::UpdateContents()
{
    const int col = grid_->Col(), row = grid_->Row();
    SetEditText(String());
    SetEditMask(grid_->GetEditMask(col, row));
    const String text = grid_->GetEditText(col, row);
    original_ = text;
    SetEditText(text);
    SetMaxLength(grid_->GetEditLimit());
}

void TInplaceEdit::Change()
{
    if (!updating_)
        grid_->SetEditText(grid_->Col(), grid_->Row(), EditedText());
    TCustomMaskEdit::Change();
}

bool TInplaceEdit::KeyGoesToGrid(WORD key, TShiftState shift) const
{
    const int start = SelStart(), length = SelLength();
    switch (key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_RETURN: return true;
    case VK_TAB: return grid_->Options().Contains(goTabs) && !shift.Contains(ssAlt);
    case VK_LEFT: return length == 0 && start == 0;
    case VK_RIGHT: return length == 0 && start == GetTextLen();
    case VK_HOME: case VK_END: return shift.Contains(ssCtrl);
    default: return false;
    }
}

void TInplaceEdit::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_ESCAPE) {
        const String original = original_;
        SetEditText(original);
        grid_->SetEditText(grid_->Col(), grid_->Row(), original);
        grid_->HideEditor();
        key = 0;
        return;
    }
    if (KeyGoesToGrid(key, shift)) {
        grid_->KeyDown(key, shift);
        key = 0;
        return;
    }
    if ((key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) && !grid_->CanEditModify()) {
        key = 0;
        return;
    }
    TCustomMaskEdit::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(char& key)
{
    grid_->KeyPress(key);
    const unsigned char k = static_cast<unsigned char>(key);
    if (k >= 32 && !grid_->CanEditAcceptKey(key)) {
        key = 0;
        MessageBeep(0);
    }
    switch (static_cast<unsigned char>(key)) {
    case 9: case 27: key = 0; break;
    case 13:
        if (SelStart() == 0 && SelLength() == GetTextLen())
            Deselect();
        else
            SelectAll();
        key = 0;
        break;
    case 8: case 22: case 24:
        if (!grid_->CanEditModify())
            key = 0;
        break;
    default:
        if (static_cast<unsigned char>(key) >= 32 && !grid_->CanEditModify())
            key = 0;
        break;
    }
    if (key != 0)
        TCustomMaskEdit::KeyPress(key);
}

void TInplaceEdit::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_GETDLGCODE:
        TCustomMaskEdit::Dispatch(m);
        if (grid_->Options().Contains(goTabs))
            m.Result |= DLGC_WANTTAB;
        break;
    case WM_PASTE: {
        // a pasted text passes the grid's character check as typed characters do, whole or not at all
        if (!grid_->CanEditModify())
            break;
        const String text = Clipboard()->AsText();
        if (!std::all_of(text.begin(), text.end(), [this](char c) {
                return static_cast<unsigned char>(c) < 32 || grid_->CanEditAcceptKey(c);
            })) {
            MessageBeep(0);
            break;
        }
        TCustomMaskEdit::Dispatch(m);
        break;
    }
    case WM_CUT:
    case WM_CLEAR:
        if (grid_->CanEditModify())
            TCustomMaskEdit::Dispatch(m);
        break;
    default: TCustomMaskEdit::Dispatch(m); break;
    }
}

// ---------------------------------------------------------------- TCustomGrid

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner)
{
    colWidths_.assign(5, defaultColWidth_);
    rowHeights_.assign(5, defaultRowHeight_);
    options_ = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TControl::SetColor(clWindow);
    ControlStyle << csOpaque;
    TabStop = true;
    SetBounds(0, 0, 320, 120);
    UpdateScrollBars();
}

TCustomGrid::~TCustomGrid() = default;

const TCustomGrid::GridAxis TCustomGrid::colAxis_{&TCustomGrid::colWidths_, &TCustomGrid::fixedCols_,
                                                   &TCustomGrid::defaultColWidth_, &TGridCoord::X, true};
const TCustomGrid::GridAxis TCustomGrid::rowAxis_{&TCustomGrid::rowHeights_, &TCustomGrid::fixedRows_,
                                                   &TCustomGrid::defaultRowHeight_, &TGridCoord::Y, false};

int TCustomGrid::LineSize(const GridAxis& a, int index) const
{
    const std::vector<int>& sizes = this->*a.sizes;
    return index >= 0 && index < int(sizes.size()) ? sizes[size_t(index)] : this->*a.defaultSize;
}

void TCustomGrid::LineSizesChanged(const GridAxis& a)
{
    if (a.horizontal)
        ColWidthsChanged();
    else
        RowHeightsChanged();
}

void TCustomGrid::SetLineSize(const GridAxis& a, int index, int size)
{
    if (index < 0 || index >= LineCount(a))
        throw EInvalidGridOperation("Grid index out of range");
    size = std::max(-1, size);
    int& stored = (this->*a.sizes)[size_t(index)];
    if (stored == size)
        return;
    stored = size;
    ++lineSizesVersion_;
    LineSizesChanged(a);
}

void TCustomGrid::SetColWidths(int col, int width)
{
    SetLineSize(colAxis_, col, width);
}

void TCustomGrid::SetRowHeights(int row, int height)
{
    SetLineSize(rowAxis_, row, height);
}

void TCustomGrid::SetDefaultLineSize(const GridAxis& a, int size)
{
    this->*a.defaultSize = size;
    std::vector<int>& sizes = this->*a.sizes;
    std::fill(sizes.begin(), sizes.end(), size);
    ++lineSizesVersion_;
    LineSizesChanged(a);
}

void TCustomGrid::SetDefaultColWidth(int width)
{
    SetDefaultLineSize(colAxis_, width);
}

void TCustomGrid::SetDefaultRowHeight(int height)
{
    SetDefaultLineSize(rowAxis_, height);
}

void TCustomGrid::SetGridLineWidth(int width)
{
    gridLineWidth_ = std::max(0, width);
    ColWidthsChanged();
}

void TCustomGrid::SetOptions(const TGridOptions& options)
{
    options_ = options;
    if (options_.Contains(goRowSelect))
        options_ >> goAlwaysShowEditor;
    if (options_.Contains(goAlwaysShowEditor))
        editorMode_ = true;
    else if (!options_.Contains(goEditing))
        HideEditor();
    InvalidateGrid();
    UpdateEditor();
}

void TCustomGrid::SetFixedColor(TColor color)
{
    fixedColor_ = color;
    InvalidateGrid();
}

void TCustomGrid::SetScrollBars(TScrollStyle bars)
{
    scrollBars_ = bars;
    UpdateScrollBars();
}

void TCustomGrid::SetLineCount(const GridAxis& a, int count)
{
    count = std::max(1, count);
    if (count == LineCount(a))
        return;
    int& fixed = this->*a.fixed;
    if (count <= fixed)
        fixed = count - 1;
    const int oldCols = ColCount(), oldRows = RowCount();
    (this->*a.sizes).resize(size_t(count), this->*a.defaultSize);
    ++lineSizesVersion_;
    current_.*a.coord = std::clamp(current_.*a.coord, fixed, count - 1);
    anchor_.*a.coord = std::clamp(anchor_.*a.coord, fixed, count - 1);
    topLeft_.*a.coord = std::clamp(topLeft_.*a.coord, fixed, std::max(fixed, count - 1));
    SizeChanged(oldCols, oldRows);
    UpdateScrollBars();
    InvalidateGrid();
}

void TCustomGrid::SetColCount(int count)
{
    SetLineCount(colAxis_, count);
}

void TCustomGrid::SetRowCount(int count)
{
    SetLineCount(rowAxis_, count);
}

void TCustomGrid::SetFixedLines(const GridAxis& a, int count, const char* tooMany)
{
    if (count < 0 || count >= LineCount(a))
        throw EInvalidGridOperation(tooMany);
    this->*a.fixed = count;
    for (TGridCoord* coord : {&current_, &anchor_, &topLeft_})
        coord->*a.coord = std::max(coord->*a.coord, count);
    UpdateScrollBars();
    InvalidateGrid();
}

void TCustomGrid::SetFixedCols(int count)
{
    SetFixedLines(colAxis_, count, "Fixed column count must be less than column count");
}

void TCustomGrid::SetFixedRows(int count)
{
    SetFixedLines(rowAxis_, count, "Fixed row count must be less than row count");
}

// ---------------------------------------------------------------- geometry

int TCustomGrid::LineStart(const GridAxis& a, int index) const
{
    int pos = 0;
    const int lw = gridLineWidth_;
    const int fixed = this->*a.fixed, first = topLeft_.*a.coord;
    if (index < fixed) {
        for (int i = 0; i < index; ++i)
            pos += LineSize(a, i) + lw;
        return pos;
    }
    for (int i = 0; i < fixed; ++i)
        pos += LineSize(a, i) + lw;
    if (index >= first) {
        for (int i = first; i < index; ++i)
            pos += LineSize(a, i) + lw;
    } else {
        for (int i = index; i < first; ++i)
            pos -= LineSize(a, i) + lw;
    }
    return pos;
}

int TCustomGrid::AxisClientExtent(const GridAxis& a) const
{
    return a.horizontal ? ClientWidth() : RowsClientHeight();
}

int TCustomGrid::FixedExtent(const GridAxis& a) const
{
    int extent = 0;
    for (int i = 0; i < this->*a.fixed; ++i)
        extent += LineSize(a, i) + gridLineWidth_;
    return extent;
}

int TCustomGrid::LastVisibleLine(const GridAxis& a, bool full) const
{
    const int limit = AxisClientExtent(a);
    int i = topLeft_.*a.coord;
    int pos = LineStart(a, i);
    for (; i < LineCount(a); ++i) {
        const int end = pos + LineSize(a, i);
        if (full ? end > limit : pos >= limit)
            break;
        pos += LineSize(a, i) + gridLineWidth_;
    }
    return i - 1;
}

int TCustomGrid::VisibleLineCount(const GridAxis& a) const
{
    return std::max(0, LastVisibleLine(a, true) - topLeft_.*a.coord + 1);
}

int TCustomGrid::VisibleColCount() const
{
    return VisibleLineCount(colAxis_);
}

int TCustomGrid::VisibleRowCount() const
{
    return VisibleLineCount(rowAxis_);
}

int TCustomGrid::MaxFirstLine(const GridAxis& a) const
{
    const int fixed = this->*a.fixed;
    const int space = AxisClientExtent(a) - FixedExtent(a);
    int i = LineCount(a) - 1;
    int used = LineSize(a, i);
    while (i - 1 >= fixed && used + gridLineWidth_ + LineSize(a, i - 1) <= space) {
        used += gridLineWidth_ + LineSize(a, i - 1);
        --i;
    }
    return std::max(fixed, i);
}

TRect TCustomGrid::CellRect(int col, int row) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return TRect();
    if (col >= fixedCols_ && (col < topLeft_.X || col > LastVisibleCol(false)))
        return TRect();
    if (row >= fixedRows_ && (row < topLeft_.Y || row > LastVisibleRow(false)))
        return TRect();
    const int x = ColLeft(col), y = RowTop(row);
    return TRect(x, y, x + ColWidths(col), y + RowHeights(row));
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    const TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) const
{
    TGridCoord result{-1, -1};
    if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight())
        return result;
    auto find = [&](const GridAxis& a, int pos) {
        const int lastVisible = LastVisibleLine(a, false), count = LineCount(a);
        const auto within = [&](int i) { return pos >= LineStart(a, i) && pos < LineStart(a, i) + LineSize(a, i) + gridLineWidth_; };
        for (int i = 0; i < this->*a.fixed && i < count; ++i)
            if (within(i))
                return i;
        for (int i = topLeft_.*a.coord; i <= lastVisible && i < count; ++i)
            if (within(i))
                return i;
        return -1;
    };
    result.X = find(colAxis_, x);
    result.Y = find(rowAxis_, y);
    if (result.X < 0 || result.Y < 0)
        return TGridCoord{-1, -1};
    return result;
}

// ---------------------------------------------------------------- repaint

void TCustomGrid::InvalidateCell(int col, int row)
{
    const TRect r = CellRect(col, row);
    if (r.IsEmpty())
        return;
    RECT rr = TRect(r.Left, r.Top, r.Right + gridLineWidth_, r.Bottom + gridLineWidth_);
    InvalidateRect(Handle(), &rr, FALSE);
}

void TCustomGrid::InvalidateCol(int col)
{
    for (int r = 0; r < RowCount(); ++r)
        InvalidateCell(col, r);
}

void TCustomGrid::InvalidateRow(int row)
{
    for (int c = 0; c < ColCount(); ++c)
        InvalidateCell(c, row);
}

void TCustomGrid::InvalidateGrid()
{
    Invalidate();
}

void TCustomGrid::InvalidateGridRect(const TGridRect& g)
{
    const int firstCol = std::max(g.Left, 0), lastCol = std::min(g.Right, ColCount() - 1);
    const int firstRow = std::max(g.Top, 0), lastRow = std::min(g.Bottom, RowCount() - 1);
    if ((lastCol - firstCol + 1) * (lastRow - firstRow + 1) > 400) {
        InvalidateGrid();
        return;
    }
    for (int c = firstCol; c <= lastCol; ++c)
        for (int r = firstRow; r <= lastRow; ++r)
            InvalidateCell(c, r);
}

// ---------------------------------------------------------------- paint

bool TCustomGrid::HasFocusForDrawing() const
{
    return Focused() || (editor_ && editor_->Focused());
}

namespace {
// The geometry that painting and hit-testing rely on.
void GridsCheckGeometry(const TCustomGrid& g)
{
    QUELM_INVARIANT(g.FixedCols() >= 0 && g.FixedCols() <= g.ColCount() && g.FixedRows() >= 0 &&
                        g.FixedRows() <= g.RowCount(),
                    "the fixed columns and rows fit in the grid");
    QUELM_INVARIANT((g.ColCount() == 0 || (g.Col() >= 0 && g.Col() < g.ColCount())) &&
                        (g.RowCount() == 0 || (g.Row() >= 0 && g.Row() < g.RowCount())),
                    "the current cell lies inside the grid");
    QUELM_INVARIANT((g.ColCount() <= g.FixedCols() || (g.LeftCol() >= g.FixedCols() && g.LeftCol() < g.ColCount())) &&
                        (g.RowCount() <= g.FixedRows() || (g.TopRow() >= g.FixedRows() && g.TopRow() < g.RowCount())),
                    "the first scrolled column and row follow the fixed ones inside the grid");
}
} // namespace

std::vector<int> TCustomGrid::ShownLines(const GridAxis& a) const
{
    std::vector<int> lines;
    for (int i = 0; i < this->*a.fixed; ++i)
        lines.push_back(i);
    for (int i = topLeft_.*a.coord, last = LastVisibleLine(a, false); i <= last; ++i)
        lines.push_back(i);
    return lines;
}

void TCustomGrid::Paint()
{
    GridsCheckGeometry(*this);
    TCanvas* canvas = Canvas();
    const TRect clip = canvas->ClipRect();
    const std::vector<int> cols = ShownLines(colAxis_), rows = ShownLines(rowAxis_);
    FetchCellsToPaint(cols, rows);
    const TGridRect sel = Selection();
    const bool focused = HasFocusForDrawing();
    const int lw = gridLineWidth_;
    for (int r : rows) {
        for (int c : cols) {
            const TRect cell(ColLeft(c), RowTop(r), ColLeft(c) + ColWidths(c), RowTop(r) + RowHeights(r));
            TRect visible;
            if (!IntersectRect(visible, TRect(cell.Left, cell.Top, cell.Right + lw, cell.Bottom + lw), clip))
                continue;
            TGridDrawState state;
            const bool fixed = c < fixedCols_ || r < fixedRows_;
            const bool isCurrent = c == current_.X && r == current_.Y;
            if (fixed) {
                state << gdFixed;
            } else {
                if (isCurrent && focused)
                    state << gdFocused;
                if (sel.Contains(c, r) &&
                    (!isCurrent || !focused || options_.Contains(goDrawFocusSelected) || options_.Contains(goRowSelect)))
                    state << gdSelected;
            }
            canvas->Font->Assign(Font());
            canvas->Brush->Style = bsSolid;
            if (DefaultDrawing) {
                canvas->Brush->Color = fixed ? fixedColor_ : state.Contains(gdSelected) ? clHighlight : Color();
                if (state.Contains(gdSelected))
                    canvas->Font->Color = clHighlightText;
                canvas->FillRect(cell);
            } else {
                canvas->Brush->Color = fixed ? fixedColor_ : Color();
            }
            DrawCell(c, r, cell, state);
            if (DefaultDrawing && state.Contains(gdFocused) && !options_.Contains(goRowSelect) && !editorMode_)
                canvas->DrawFocusRect(cell);
        }
    }
    // grid lines
    int right = 0, bottom = 0;
    if (!cols.empty())
        right = ColLeft(cols.back()) + ColWidths(cols.back()) + lw;
    if (!rows.empty())
        bottom = RowTop(rows.back()) + RowHeights(rows.back()) + lw;
    if (lw > 0) {
        canvas->Pen->Width = lw;
        canvas->Brush->Style = bsSolid;
        // the line after each shown cell of one axis, across each shown cell of the other
        const auto drawLines = [&](const GridAxis& a, const std::vector<int>& along, const GridAxis& other,
                                   const std::vector<int>& across, TGridOption line, TGridOption fixedLine) {
            for (int i : along) {
                const bool fixedAlong = i < this->*a.fixed;
                const int pos = LineStart(a, i) + LineSize(a, i);
                for (int j : across) {
                    const bool fixed = fixedAlong || j < this->*other.fixed;
                    if (!options_.Contains(fixed ? fixedLine : line))
                        continue;
                    canvas->Brush->Color = fixed ? clBlack : clSilver;
                    const int from = LineStart(other, j), to = from + LineSize(other, j) + lw;
                    canvas->FillRect(a.horizontal ? TRect(pos, from, pos + lw, to) : TRect(from, pos, to, pos + lw));
                }
            }
        };
        drawLines(colAxis_, cols, rowAxis_, rows, goVertLine, goFixedVertLine);
        drawLines(rowAxis_, rows, colAxis_, cols, goHorzLine, goFixedHorzLine);
    }
    // the rest of the client area
    canvas->Brush->Color = Color();
    canvas->Brush->Style = bsSolid;
    if (right < ClientWidth())
        canvas->FillRect(TRect(right, 0, ClientWidth(), ClientHeight()));
    if (bottom < ClientHeight())
        canvas->FillRect(TRect(0, bottom, std::min(right, ClientWidth()), ClientHeight()));
    // a sizing line shown before this paint stays shown
    if (sizingLineShown_ && (gridState_ == gsColSizing || gridState_ == gsRowSizing)) {
        HDC dc = canvas->Handle();
        TGridDrawInfo info;
        CalcDrawInfo(info);
        InvertSizingLine(dc, info);
    }
}

void TCustomGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    if (OnDrawCell)
        OnDrawCell(this, col, row, rect, state);
}

// ---------------------------------------------------------------- position and selection

bool TCustomGrid::SelectCell(int col, int row)
{
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, can);
    return can;
}

TGridRect TCustomGrid::Selection() const
{
    TGridRect r{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y), std::max(anchor_.X, current_.X),
                std::max(anchor_.Y, current_.Y)};
    if (options_.Contains(goRowSelect)) {
        r.Left = fixedCols_;
        r.Right = ColCount() - 1;
    }
    return r;
}

void TCustomGrid::SetSelection(const TGridRect& r)
{
    const TGridRect old = Selection();
    anchor_ = TGridCoord{std::clamp(r.Left, fixedCols_, ColCount() - 1), std::clamp(r.Top, fixedRows_, RowCount() - 1)};
    current_ = TGridCoord{std::clamp(r.Right, fixedCols_, ColCount() - 1),
                          std::clamp(r.Bottom, fixedRows_, RowCount() - 1)};
    InvalidateGridRect(old);
    InvalidateGridRect(Selection());
}

void TCustomGrid::MoveColRow(int col, int row, bool moveAnchor, bool show)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    if (!SelectCell(col, row))
        return;
    const TGridRect old = Selection();
    if (!options_.Contains(goAlwaysShowEditor))
        HideEditor();
    current_ = TGridCoord{col, row};
    if (moveAnchor || !options_.Contains(goRangeSelect))
        anchor_ = current_;
    if (show)
        ClampInView(col, row);
    InvalidateGridRect(old);
    InvalidateGridRect(Selection());
    if (options_.Contains(goAlwaysShowEditor))
        UpdateEditor();
}

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor)
{
    MoveColRow(col, row, moveAnchor, true);
    Click();
}

void TCustomGrid::SetCol(int col)
{
    if (col != current_.X)
        FocusCell(col, current_.Y, true);
}

void TCustomGrid::SetRow(int row)
{
    if (row != current_.Y)
        FocusCell(current_.X, row, true);
}

void TCustomGrid::SetLeftCol(int col)
{
    MoveTopLeft(col, topLeft_.Y);
}

void TCustomGrid::SetTopRow(int row)
{
    MoveTopLeft(topLeft_.X, row);
}

void TCustomGrid::MoveTopLeft(int col, int row)
{
    col = std::clamp(col, fixedCols_, std::max(fixedCols_, ColCount() - 1));
    row = std::clamp(row, fixedRows_, std::max(fixedRows_, RowCount() - 1));
    if (col == topLeft_.X && row == topLeft_.Y)
        return;
    // a vertical move by less than a page copies what stays in view and paints only the rows
    // that come into view
    bool copied = false;
    if (col == topLeft_.X && Handle() && CanScrollByCopy()) {
        const int fixedHeight = FixedExtent(rowAxis_);
        const int space = RowsClientHeight() - fixedHeight;
        int dy = 0;
        const int from = std::min(row, topLeft_.Y), to = std::max(row, topLeft_.Y);
        for (int i = from; i < to && dy < space; ++i)
            dy += std::max(0, RowHeights(i)) + gridLineWidth_;
        if (dy < space) {
            UpdateWindow(Handle()); // what is pending is painted at its old place first
            const RECT area{0, fixedHeight, ClientWidth(), RowsClientHeight()};
            topLeft_ = TGridCoord{col, row};
            ScrollWindow(Handle(), 0, row > from ? -dy : dy, &area, &area);
            copied = true;
        }
    }
    topLeft_ = TGridCoord{col, row};
    if (!copied)
        InvalidateGrid();
    UpdateScrollBars();
    TopLeftChanged();
    if (editorMode_)
        UpdateEditor();
}

int TCustomGrid::FirstLineShowing(const GridAxis& a, int index) const
{
    const int first = topLeft_.*a.coord;
    if (index < this->*a.fixed)
        return first;
    if (index < first)
        return index;
    // walk back from the line while the lines up to it still fit: the cost is the lines in
    // view, whatever the distance of the move
    const int space = AxisClientExtent(a) - FixedExtent(a);
    int result = index;
    int64_t extent = int64_t(LineSize(a, index)) + gridLineWidth_;
    while (result > first) {
        const int64_t wider = extent + LineSize(a, result - 1) + gridLineWidth_;
        if (wider - gridLineWidth_ > space)
            break;
        extent = wider;
        --result;
    }
    return result;
}

void TCustomGrid::ClampInView(int col, int row)
{
    MoveTopLeft(FirstLineShowing(colAxis_, col), FirstLineShowing(rowAxis_, row));
}

void TCustomGrid::TopLeftChanged()
{
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TCustomGrid::ColWidthsChanged()
{
    UpdateScrollBars();
    InvalidateGrid();
    if (editorMode_)
        UpdateEditor();
}

void TCustomGrid::RowHeightsChanged()
{
    UpdateScrollBars();
    InvalidateGrid();
    if (editorMode_)
        UpdateEditor();
}

void TCustomGrid::ColumnMoved(int fromIndex, int toIndex)
{
    if (OnColumnMoved)
        OnColumnMoved(this, fromIndex, toIndex);
}

void TCustomGrid::RowMoved(int fromIndex, int toIndex)
{
    if (OnRowMoved)
        OnRowMoved(this, fromIndex, toIndex);
}

void TCustomGrid::MoveLine(const GridAxis& a, int fromIndex, int toIndex)
{
    const int count = LineCount(a);
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= count || toIndex >= count)
        throw EInvalidGridOperation("Grid index out of range");
    if (fromIndex == toIndex)
        return;
    HideEditor();
    std::vector<int>& sizes = this->*a.sizes;
    const int size = sizes[size_t(fromIndex)];
    sizes.erase(sizes.begin() + fromIndex);
    sizes.insert(sizes.begin() + toIndex, size);
    ++lineSizesVersion_;
    if (a.horizontal)
        ColumnMoved(fromIndex, toIndex);
    else
        RowMoved(fromIndex, toIndex);
    InvalidateGrid();
}

void TCustomGrid::MoveColumn(int fromIndex, int toIndex)
{
    MoveLine(colAxis_, fromIndex, toIndex);
}

void TCustomGrid::MoveRow(int fromIndex, int toIndex)
{
    MoveLine(rowAxis_, fromIndex, toIndex);
}

void TCustomGrid::DeleteLine(const GridAxis& a, int index)
{
    MoveLine(a, index, LineCount(a) - 1);
    SetLineCount(a, LineCount(a) - 1);
}

void TCustomGrid::DeleteColumn(int col)
{
    DeleteLine(colAxis_, col);
}

void TCustomGrid::DeleteRow(int row)
{
    DeleteLine(rowAxis_, row);
}

void TCustomGrid::ChangeScale(int m, int d)
{
    // the sizes of the columns and rows; the default sizes stay
    if (m == d || d == 0)
        return;
    for (std::vector<int>* sizes : {&colWidths_, &rowHeights_})
        for (int& size : *sizes)
            size = MulDiv(size, m, d);
    ++lineSizesVersion_;
    ColWidthsChanged();
}

// ---------------------------------------------------------------- scroll bars

bool TCustomGrid::WantsScrollBar(const GridAxis& a) const
{
    const TScrollStyle own = a.horizontal ? ssHorizontal : ssVertical;
    return (scrollBars_ == own || scrollBars_ == ssBoth) && MaxFirstLine(a) > this->*a.fixed;
}

void TCustomGrid::SetScrollBarInfo(const GridAxis& a, int bar)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = this->*a.fixed;
    info.nMax = std::max(this->*a.fixed, MaxFirstLine(a));
    info.nPage = 1;
    info.nPos = topLeft_.*a.coord;
    SetScrollInfo(Handle(), bar, &info, TRUE);
}

void TCustomGrid::UpdateScrollBars()
{
    if (updatingBars_ || !Handle())
        return;
    updatingBars_ = true;
    const bool wantV = WantsScrollBar(rowAxis_);
    const bool wantH = WantsScrollBar(colAxis_);
    ShowScrollBar(Handle(), SB_VERT, wantV);
    ShowScrollBar(Handle(), SB_HORZ, wantH);
    SetScrollBarInfo(rowAxis_, SB_VERT);
    SetScrollBarInfo(colAxis_, SB_HORZ);
    updatingBars_ = false;
}

void TCustomGrid::ScrollMessage(int bar, TMessage& m)
{
    const GridAxis& a = bar == SB_VERT ? rowAxis_ : colAxis_;
    int pos = topLeft_.*a.coord;
    const int page = std::max(1, VisibleLineCount(a));
    const int first = this->*a.fixed;
    const int last = MaxFirstLine(a);
    switch (m.ScrollCode()) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = first; break;
    case SB_BOTTOM: pos = last; break;
    case SB_THUMBTRACK:
        if (!options_.Contains(goThumbTracking))
            return;
        pos = m.ScrollPos();
        break;
    case SB_THUMBPOSITION: pos = m.ScrollPos(); break;
    default: return;
    }
    TGridCoord topLeft = topLeft_;
    topLeft.*a.coord = std::clamp(pos, first, std::max(first, last));
    MoveTopLeft(topLeft.X, topLeft.Y);
    UpdateScrollBars();
}

void TCustomGrid::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_VSCROLL: ScrollMessage(SB_VERT, m); break;
    case WM_HSCROLL: ScrollMessage(SB_HORZ, m); break;
    case WM_TIMER:
        if (m.WParam == DragScrollTimerId && dragScrolling_) {
            DragScrollTick();
            break;
        }
        TCustomControl::Dispatch(m);
        break;
    case WM_CANCELMODE:
        // a lost capture ends sizing (the line goes), selecting and moving
        if (gridState_ == gsColSizing || gridState_ == gsRowSizing) {
            if (sizingLineShown_) {
                TGridDrawInfo info;
                CalcDrawInfo(info);
                DrawSizingLine(info);
            }
        }
        StopDragScroll();
        gridState_ = gsNormal;
        TCustomControl::Dispatch(m);
        break;
    case WM_GETDLGCODE:
        m.Result = DLGC_WANTARROWS | (options_.Contains(goTabs) ? DLGC_WANTTAB : 0) |
                   (options_.Contains(goEditing) ? DLGC_WANTCHARS : 0);
        break;
    case WM_CHAR: {
        const WORD c = m.CharCode();
        if (options_.Contains(goEditing) && !editorMode_ && (c == 8 || c >= 32) && !options_.Contains(goRowSelect) &&
            current_.X >= fixedCols_ && current_.Y >= fixedRows_) {
            ShowEditor();
            // the character goes on to the editor, which now holds the whole text selected
            if (editor_ && editor_->Visible()) {
                editor_->SelectAll();
                editor_->Perform(WM_CHAR, m.WParam, m.LParam);
            }
            break;
        }
        TCustomControl::Dispatch(m);
        break;
    }
    default: TCustomControl::Dispatch(m); break;
    }
}

void TCustomGrid::Resize()
{
    UpdateScrollBars();
    TCustomControl::Resize();
}

// ---------------------------------------------------------------- keys, wheel, mouse

void TCustomGrid::KeyDown(WORD& key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    if (key == 0)
        return;
    TGridCoord next = current_;
    TGridCoord topLeft = topLeft_;
    const bool ctrl = shift.Contains(ssCtrl);
    const int page = std::max(1, VisibleRowCount());
    switch (key) {
    case VK_UP: --next.Y; break;
    case VK_DOWN: ++next.Y; break;
    case VK_LEFT: --next.X; break;
    case VK_RIGHT: ++next.X; break;
    case VK_NEXT:
        next.Y += page;
        topLeft.Y += page;
        break;
    case VK_PRIOR:
        next.Y -= page;
        topLeft.Y -= page;
        break;
    case VK_HOME:
        if (ctrl)
            next.Y = fixedRows_;
        else
            next.X = fixedCols_;
        break;
    case VK_END:
        if (ctrl)
            next.Y = RowCount() - 1;
        else
            next.X = ColCount() - 1;
        break;
    case VK_TAB:
        if (!options_.Contains(goTabs))
            return;
        if (shift.Contains(ssShift)) {
            if (--next.X < fixedCols_) {
                next.X = ColCount() - 1;
                if (--next.Y < fixedRows_)
                    next.Y = RowCount() - 1;
            }
        } else if (++next.X >= ColCount()) {
            next.X = fixedCols_;
            if (++next.Y >= RowCount())
                next.Y = fixedRows_;
        }
        break;
    case VK_F2:
        SetEditorMode(true);
        return;
    default: return;
    }
    next.X = std::clamp(next.X, fixedCols_, ColCount() - 1);
    next.Y = std::clamp(next.Y, fixedRows_, RowCount() - 1);
    if (!(topLeft == topLeft_))
        MoveTopLeft(topLeft.X, std::min(topLeft.Y, MaxTopRow()));
    if (!(next == current_))
        FocusCell(next.X, next.Y, !(shift.Contains(ssShift) && options_.Contains(goRangeSelect)));
}

void TCustomGrid::KeyPress(char& key)
{
    TCustomControl::KeyPress(key);
    if (key == '\r' && !options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing)) {
        if (editorMode_)
            HideEditor();
        else
            ShowEditor();
        key = 0;
    }
}

bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    if (TCustomControl::DoMouseWheelDown(shift, mousePos))
        return true;
    if (current_.Y < RowCount() - 1)
        SetRow(current_.Y + 1);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (TCustomControl::DoMouseWheelUp(shift, mousePos))
        return true;
    if (current_.Y > fixedRows_)
        SetRow(current_.Y - 1);
    return true;
}

void TCustomGrid::CalcAxis(TGridAxisDrawInfo& axis, const GridAxis& a, bool fixedOnly) const
{
    const int lw = gridLineWidth_;
    axis.EffectiveLineWidth = lw;
    axis.FixedCellCount = this->*a.fixed;
    axis.GridCellCount = LineCount(a);
    axis.GridExtent = AxisClientExtent(a);
    int line = FixedExtent(a);
    axis.FixedBoundary = line;
    if (fixedOnly) {
        axis.FirstGridCell = axis.FixedCellCount;
        axis.GridBoundary = axis.FullVisBoundary = std::min(line, axis.GridExtent);
        axis.LastFullVisibleCell = axis.FixedCellCount - 1;
        return;
    }
    axis.FirstGridCell = topLeft_.*a.coord;
    axis.LastFullVisibleCell = axis.FirstGridCell - 1;
    axis.FullVisBoundary = line;
    for (int i = axis.FirstGridCell; i < axis.GridCellCount && line < axis.GridExtent; ++i) {
        line += LineSize(a, i);
        if (line <= axis.GridExtent) {
            axis.LastFullVisibleCell = i;
            axis.FullVisBoundary = line + lw;
        }
        line += lw;
    }
    axis.GridBoundary = std::min(line, axis.GridExtent);
    axis.FullVisBoundary = std::min(axis.FullVisBoundary, axis.GridExtent);
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& info) const
{
    GridsCheckGeometry(*this);
    CalcAxis(info.Horz, colAxis_, false);
    CalcAxis(info.Vert, rowAxis_, false);
}

void TCustomGrid::CalcFixedInfo(TGridDrawInfo& info) const
{
    CalcAxis(info.Horz, colAxis_, true);
    CalcAxis(info.Vert, rowAxis_, true);
}

void TCustomGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                  TGridDrawInfo& FixedInfo)
{
    State = gsNormal;
    Index = -1;
    CalcDrawInfo(FixedInfo);
    const auto edge = [&](const TGridAxisDrawInfo& axis, const GridAxis& a, int pos) {
        const int lw = axis.EffectiveLineWidth;
        int line = axis.FixedBoundary;
        for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
            line += LineSize(a, i);
            if (line > axis.GridBoundary)
                break;
            const int from = lw <= 6 ? line - (7 - lw) / 2 : line;
            const int to = lw <= 6 ? from + 7 : line + lw;
            if (pos >= from && pos <= to) {
                Index = i;
                SizingPos = line;
                SizingOfs = line - pos;
                return true;
            }
            line += lw;
        }
        return false;
    };
    if (options_.Contains(goColSizing) && Y >= 0 && Y < FixedInfo.Vert.FixedBoundary && edge(FixedInfo.Horz, colAxis_, X))
        State = gsColSizing;
    else if (options_.Contains(goRowSizing) && X >= 0 && X < FixedInfo.Horz.FixedBoundary &&
             edge(FixedInfo.Vert, rowAxis_, Y))
        State = gsRowSizing;
}

void TCustomGrid::InvertSizingLine(HDC dc, const TGridDrawInfo& info) const
{
    const int rop = SetROP2(dc, R2_NOT);
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    if (gridState_ == gsColSizing) {
        MoveToEx(dc, sizingPos_, 0, nullptr);
        LineTo(dc, sizingPos_, info.Vert.GridBoundary);
    } else {
        MoveToEx(dc, 0, sizingPos_, nullptr);
        LineTo(dc, info.Horz.GridBoundary, sizingPos_);
    }
    SelectObject(dc, pen);
    SetROP2(dc, rop);
}

void TCustomGrid::DrawSizingLine(const TGridDrawInfo& DrawInfo)
{
    sizingLineShown_ = !sizingLineShown_;
    if (!HandleAllocated())
        return;
    HDC dc = GetDC(Handle());
    InvertSizingLine(dc, DrawInfo);
    ReleaseDC(Handle(), dc);
}

void TCustomGrid::SetGridState(TGridState state)
{
    if ((state != gsNormal && state != gsSelecting) || state == gridState_)
        return;
    if (gridState_ != gsNormal && gridState_ != gsSelecting)
        return;
    gridState_ = state;
    if (state == gsSelecting)
        StartDragScroll();
    else
        StopDragScroll();
}

void TCustomGrid::StartDragScroll()
{
    if (!HandleAllocated())
        return;
    SetTimer(Handle(), DragScrollTimerId, DragScrollPeriod, nullptr);
    dragScrolling_ = true;
}

void TCustomGrid::StopDragScroll()
{
    if (dragScrolling_ && HandleAllocated())
        KillTimer(Handle(), DragScrollTimerId);
    dragScrolling_ = false;
}

void TCustomGrid::DragScrollTick()
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // towards the fixed cells, or beyond the last cell shown whole at the far edge
    const auto direction = [](const TGridAxisDrawInfo& axis, int pos) {
        if (pos < axis.FixedBoundary)
            return -1;
        return pos >= axis.FullVisBoundary && pos >= axis.GridExtent - 1 ? 1 : 0;
    };
    const int dx = gridState_ != gsRowMoving ? direction(info.Horz, lastMouse_.X) : 0;
    const int dy = gridState_ != gsColMoving ? direction(info.Vert, lastMouse_.Y) : 0;
    if (dx != 0 || dy != 0)
        TimedScroll(dx, dy);
}

void TCustomGrid::TimedScroll(int directionX, int directionY)
{
    const TGridCoord before = topLeft_;
    const std::pair<const GridAxis*, int> steps[] = {{&colAxis_, directionX}, {&rowAxis_, directionY}};
    TGridCoord topLeft = topLeft_;
    for (const auto& [a, direction] : steps) {
        int& first = topLeft.*a->coord;
        if (direction < 0 && first > this->*a->fixed)
            --first;
        else if (direction > 0 && first < MaxFirstLine(*a))
            ++first;
    }
    MoveTopLeft(topLeft.X, topLeft.Y);
    if (gridState_ != gsSelecting || (topLeft_ == before))
        return;
    // the selection follows to the cell now at the edge scrolled towards
    TGridCoord target = current_;
    for (const auto& [a, direction] : steps) {
        if (direction < 0)
            target.*a->coord = topLeft_.*a->coord;
        else if (direction > 0)
            target.*a->coord = std::max(topLeft_.*a->coord, LastVisibleLine(*a, true));
    }
    if (!(target == current_))
        MoveColRow(target.X, target.Y, !options_.Contains(goRangeSelect), false);
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    clickedCurrent_ = false;
    lastMouse_ = TPoint(x, y);
    if (!Focused() && CanFocus() && !(editor_ && editor_->Focused()))
        SetFocus();
    if (button == mbLeft && gridState_ == gsNormal) {
        TGridDrawInfo info;
        TGridState state = gsNormal;
        int index = -1, pos = 0, ofs = 0;
        CalcSizingState(x, y, state, index, pos, ofs, info);
        if ((state == gsColSizing || state == gsRowSizing) && index >= 0) {
            gridState_ = state;
            sizingIndex_ = index;
            sizingPos_ = pos;
            sizingOfs_ = ofs;
            sizingLineShown_ = false;
            CalcDrawInfo(info);
            DrawSizingLine(info);
        } else {
            const TGridCoord cell = MouseCoord(x, y);
            if (cell.X >= 0) {
                if (cell.Y < fixedRows_ && cell.X >= fixedCols_ && options_.Contains(goColMoving)) {
                    gridState_ = gsColMoving;
                    moveFrom_ = cell.X;
                    StartDragScroll();
                } else if (cell.X < fixedCols_ && cell.Y >= fixedRows_ && options_.Contains(goRowMoving)) {
                    gridState_ = gsRowMoving;
                    moveFrom_ = cell.Y;
                    StartDragScroll();
                } else if (cell.X >= fixedCols_ && cell.Y >= fixedRows_) {
                    if (options_.Contains(goEditing) && cell == current_ && !shift.Contains(ssDouble)) {
                        clickedCurrent_ = true;
                    } else if (shift.Contains(ssShift) && options_.Contains(goRangeSelect)) {
                        MoveColRow(cell.X, cell.Y, false, true);
                    } else {
                        FocusCell(cell.X, cell.Y, true);
                    }
                    gridState_ = gsSelecting;
                    StartDragScroll();
                }
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y)
{
    lastMouse_ = TPoint(x, y);
    switch (gridState_) {
    case gsSelecting: {
        const TGridCoord cell = MouseCoord(x, y);
        if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == current_))
            MoveColRow(cell.X, cell.Y, !options_.Contains(goRangeSelect), true);
        break;
    }
    case gsColSizing:
    case gsRowSizing: {
        const bool column = gridState_ == gsColSizing;
        TGridDrawInfo info;
        CalcDrawInfo(info);
        if (sizingLineShown_)
            DrawSizingLine(info);
        const int start = LineStart(column ? colAxis_ : rowAxis_, sizingIndex_);
        sizingPos_ = std::max(start, (column ? x : y) + sizingOfs_);
        DrawSizingLine(info);
        break;
    }
    default: {
        TCursor cursor = crDefault;
        if (gridState_ == gsNormal) {
            TGridDrawInfo info;
            TGridState state = gsNormal;
            int index = -1, pos = 0, ofs = 0;
            CalcSizingState(x, y, state, index, pos, ofs, info);
            if (state == gsColSizing)
                cursor = crHSplit;
            else if (state == gsRowSizing)
                cursor = crVSplit;
        }
        SetCursor(cursor);
        break;
    }
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    lastMouse_ = TPoint(x, y);
    const TGridState state = gridState_;
    StopDragScroll();
    if (state == gsColSizing || state == gsRowSizing) {
        const bool column = state == gsColSizing;
        const GridAxis& a = column ? colAxis_ : rowAxis_;
        TGridDrawInfo info;
        CalcDrawInfo(info);
        if (sizingLineShown_)
            DrawSizingLine(info);
        const int start = LineStart(a, sizingIndex_);
        sizingPos_ = std::max(start, (column ? x : y) + sizingOfs_);
        gridState_ = gsNormal;
        const int size = sizingPos_ - start;
        if (size > 1 && sizingIndex_ >= 0 && sizingIndex_ < LineCount(a))
            SetLineSize(a, sizingIndex_, size);
        TCustomControl::MouseUp(button, shift, x, y);
        return;
    }
    gridState_ = gsNormal;
    if (state == gsColMoving || state == gsRowMoving) {
        const GridAxis& a = state == gsColMoving ? colAxis_ : rowAxis_;
        const int to = MouseCoord(x, y).*a.coord;
        if (to >= this->*a.fixed && to != moveFrom_)
            MoveLine(a, moveFrom_, to);
    }
    if (state == gsSelecting && clickedCurrent_)
        ShowEditor();
    clickedCurrent_ = false;
    TCustomControl::MouseUp(button, shift, x, y);
}

void TCustomGrid::DoExit()
{
    TCustomControl::DoExit();
    InvalidateCell(current_.X, current_.Y);
}

// ---------------------------------------------------------------- editor

String TCustomGrid::GetEditText(int col, int row)
{
    String value;
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

String TCustomGrid::GetEditMask(int col, int row)
{
    String value;
    if (OnGetEditMask)
        OnGetEditMask(this, col, row, value);
    return value;
}

void TCustomGrid::SetEditText(int col, int row, const String& value)
{
    if (OnSetEditText)
        OnSetEditText(this, col, row, value);
}

bool TCustomGrid::CanEditShow()
{
    return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && editorMode_ &&
           current_.X >= fixedCols_ && current_.Y >= fixedRows_;
}

TInplaceEdit* TCustomGrid::CreateEditor()
{
    return new TInplaceEdit(this);
}

void TCustomGrid::SetEditorMode(bool on)
{
    if (on)
        ShowEditor();
    else
        HideEditor();
}

void TCustomGrid::ShowEditor()
{
    editorMode_ = true;
    UpdateEditor();
}

void TCustomGrid::HideEditor()
{
    editorMode_ = options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing);
    if (editor_ && editor_->Visible()) {
        const bool hadFocus = editor_->Focused();
        editor_->Hide();
        if (hadFocus)
            SetFocus();
        InvalidateCell(current_.X, current_.Y);
    }
}

void TCustomGrid::InvalidateEditor()
{
    if (editorMode_)
        UpdateEditor();
}

void TCustomGrid::UpdateEditor()
{
    if (!CanEditShow()) {
        if (editor_ && editor_->Visible())
            editor_->Hide();
        return;
    }
    const TRect r = CellRect(current_.X, current_.Y);
    if (r.IsEmpty()) {
        if (editor_)
            editor_->Hide();
        return;
    }
    if (!editor_) {
        editor_ = CreateEditor();
        editor_->SetParent(this);
    }
    editor_->UpdateContents();
    editor_->Move(r);
    editor_->SelectAll();
    if (Focused() || Host()->isActiveWindow())
        editor_->SetFocus();
}

// ---------------------------------------------------------------- the cell store

void TGridCellStore::GiveBackRoom()
{
    for (Column& c : columns_) {
        c.bytesAhead.GiveBack(c.bytes.data(), c.bytes.size(), c.bytes.capacity());
        c.withinAhead.GiveBack(c.within.data(), c.within.size() * sizeof(uint16_t),
                               c.within.capacity() * sizeof(uint16_t));
    }
}

namespace {
// A column packs again once its side table holds more than this many texts and an eighth of its
// slots: each text written costs a bounded share of the packing.
constexpr size_t kSideFloor = 1024;
constexpr size_t kPackLimit = UINT32_MAX;
// The room a column's texts first take, before their length is known from the texts themselves.
constexpr size_t kFirstBytes = size_t(64) << 10;
} // namespace

// ---------------------------------------------------------------- a column

void TGridCellStore::Column::Set(uint32_t slot, std::string_view text, size_t expectSlots)
{
    const uint32_t packed = Packed();
    if (slot < packed) {
        if (movedCount == 0 || !Moved(slot)) {
            const uint32_t at = Start(slot);
            const uint32_t length = Start(slot + 1) - at;
            if (length == text.size()) {
                if (length > 0)
                    std::memcpy(bytes.data() + at, text.data(), length);
                return;
            }
            moved[slot >> 6] |= uint64_t(1) << (slot & 63);
            ++movedCount;
        }
        if (text.empty())
            side.erase(slot);
        else
            side[slot].assign(text.data(), text.size());
    } else if (sideBeyond == 0 && bytes.size() + text.size() <= kPackLimit) {
        // past the packed slots (all empty): appended, the slots between left empty
        if (text.empty())
            return;
        if (within.empty()) {
            // room for the slots the grid expects, taken once (pages are touched only as the
            // texts come); for their texts at about this one's length, up to a first stretch:
            // one text is a poor guess (a file's header above its rows), so the block's room
            // for all is reckoned once that stretch is full from the texts it holds
            const size_t room = std::max(expectSlots, size_t(slot) + 1) + 1;
            within.reserve(room);
            groups.reserve((room >> kGroupBits) + 1);
            bytes.reserve(std::min({room * (text.size() + text.size() / 4 + 2), kFirstBytes, kPackLimit}));
            AddStart(0);
        }
        // (a start equal to the last one always fits)
        const uint32_t end = uint32_t(bytes.size());
        while (within.size() <= slot)
            AddStart(end);
        moved.resize((size_t(slot) + 64) / 64, 0);
        if (AddStart(uint32_t(end + text.size()))) {
            Reserve(slot, text.size(), expectSlots);
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytesAhead.Cover(bytes.data(), bytes.size(), bytes.capacity());
            withinAhead.Cover(within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
        } else {
            // too far from its group's start for the block: an empty place there
            AddStart(end);
            moved[slot >> 6] |= uint64_t(1) << (slot & 63);
            ++movedCount;
            side.emplace(slot, std::string(text));
        }
        return;
    } else {
        const auto it = side.find(slot);
        if (text.empty()) {
            if (it != side.end()) {
                side.erase(it);
                --sideBeyond;
            }
            return;
        }
        if (it == side.end()) {
            side.emplace(slot, std::string(text));
            ++sideBeyond;
        } else {
            it->second.assign(text.data(), text.size());
        }
    }
    if (side.size() > kSideFloor && side.size() > size_t(Packed()) / 8 && side.size() > 2 * sideKept)
        Pack();
}

void TGridCellStore::Column::Reserve(uint32_t slot, size_t adding, size_t expectSlots)
{
    if (bytes.capacity() - bytes.size() >= adding)
        return;
    // room for the texts still to come at the length of those so far, an eighth more, and at
    // least half as much again as there was: a column grows by a few copies whatever its first
    // texts were
    const size_t room = std::max(expectSlots, size_t(slot) + 1);
    const size_t perSlot = (bytes.size() + adding) / (size_t(slot) + 1) + 1;
    const size_t want = std::max(bytes.size() + adding + (room - slot) * perSlot + room / 8 * perSlot,
                                 bytes.capacity() + bytes.capacity() / 2);
    bytes.reserve(std::min(want, kPackLimit));
}

namespace {
// A short text copied without a call: two words that may overlap (most cells are a few bytes).
inline void CopyCellBytes(char* to, const char* from, size_t n)
{
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}
} // namespace

size_t TGridCellStore::Column::Append(uint32_t slot, std::span<const std::string_view> texts, size_t expectSlots)
{
    size_t i = 0;
    const size_t n = texts.size();
    // (the first text of a column takes its room, as Set reckons it)
    for (; i < n && within.empty(); ++i) {
        if (slot + i < Packed() || sideBeyond != 0)
            return i;
        Set(uint32_t(slot + i), texts[i], expectSlots);
    }
    size_t total = 0;
    for (size_t k = i; k < n; ++k)
        total += texts[k].size();
    if (i == n || slot + i < Packed() || sideBeyond != 0 || bytes.size() + total > kPackLimit)
        return i;
    // (empty texts at the end stay past the packed slots, as Set leaves them)
    size_t m = n;
    while (m > i && texts[m - 1].empty())
        --m;
    const uint32_t first = uint32_t(slot + i), last = uint32_t(slot + m - 1);
    Reserve(last, total, expectSlots);
    const uint32_t end = uint32_t(bytes.size());
    // (a start equal to the last one always fits)
    while (within.size() <= first)
        AddStart(end);
    moved.resize((size_t(last) + 64) / 64, 0);
    bytes.resize(size_t(end) + total);
    bytesAhead.Cover(bytes.data(), bytes.size(), bytes.capacity());
    char* const base = bytes.data();
    size_t at = end;
    for (size_t k = i; k < m; ++k) {
        const std::string_view text = texts[k];
        if (AddStart(uint32_t(at + text.size()))) {
            CopyCellBytes(base + at, text.data(), text.size());
            at += text.size();
        } else {
            // too far from its group's start for the block: an empty place there
            const uint32_t s = uint32_t(slot + k);
            AddStart(uint32_t(at));
            moved[s >> 6] |= uint64_t(1) << (s & 63);
            ++movedCount;
            side.emplace(s, std::string(text));
        }
    }
    bytes.resize(at);
    withinAhead.Cover(within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
    if (side.size() > kSideFloor && side.size() > size_t(Packed()) / 8 && side.size() > 2 * sideKept)
        Pack();
    return n;
}

void TGridCellStore::Column::Pack()
{
    size_t end = Packed();
    size_t total = 0;
    for (const auto& [slot, text] : side) {
        end = std::max(end, size_t(slot) + 1);
        total += text.size();
    }
    total += bytes.size();
    Column fresh;
    // texts that would take the block past its limit, or their group's starts too far
    std::unordered_map<uint32_t, std::string> kept;
    if (end > 0) {
        fresh.within.reserve(end + 1);
        fresh.groups.reserve((end >> kGroupBits) + 1);
        fresh.bytes.reserve(std::min(total, kPackLimit));
        fresh.AddStart(0);
        for (size_t s = 0; s < end; ++s) {
            const std::string_view text = Text(uint32_t(s));
            const size_t at = fresh.bytes.size();
            if (at + text.size() > kPackLimit || !fresh.AddStart(uint32_t(at + text.size()))) {
                kept.emplace(uint32_t(s), std::string(text));
                fresh.AddStart(uint32_t(at));
            } else {
                fresh.bytes.insert(fresh.bytes.end(), text.begin(), text.end());
            }
        }
    }
    groups.swap(fresh.groups);
    within.swap(fresh.within);
    bytes.swap(fresh.bytes);
    moved.assign((end + 63) / 64, 0);
    for (const auto& entry : kept)
        moved[entry.first >> 6] |= uint64_t(1) << (entry.first & 63);
    movedCount = kept.size();
    side.swap(kept);
    sideBeyond = 0;
    sideKept = side.size();
}

void TGridCellStore::Column::SetObject(uint32_t slot, TObject* object)
{
    if (slot >= objects.size()) {
        if (!object)
            return;
        objects.resize(std::max(size_t(slot) + 1, objects.size() + objects.size() / 2));
    }
    TObject*& place = objects[slot];
    if (place && !object)
        --objectCount;
    else if (!place && object)
        ++objectCount;
    place = object;
    if (objectCount == 0)
        objects = std::vector<TObject*>();
}

// ---------------------------------------------------------------- slots

uint32_t TGridCellStore::NewSlot()
{
    if (!free_.empty()) {
        const uint32_t slot = free_.back();
        free_.pop_back();
        if (slot < keys_.size())
            keys_[slot] = 0;
        return slot;
    }
    if (slotCount_ == kNoSlot)
        throw std::length_error("Grid store full");
    return slotCount_++;
}

void TGridCellStore::GrowRows(size_t count)
{
    if (rows_.size() >= count)
        return;
    ++rowsVersion_;
    if (count > rows_.capacity())
        rows_.reserve(std::max(count, rows_.capacity() + rows_.capacity() / 2));
    while (rows_.size() < count)
        rows_.push_back(NewSlot());
}

void TGridCellStore::ClearObjects(uint32_t slot)
{
    for (Column& column : columns_)
        if (column.objectCount > 0)
            column.SetObject(slot, nullptr);
}

void TGridCellStore::ReleaseSlot(uint32_t slot)
{
    if (slot == kNoSlot || slot >= slotCount_)
        return;
    free_.push_back(slot);
    if (slot < keys_.size())
        keys_[slot] = 0;
    if (free_.size() == slotCount_) {
        // nothing held any more: the columns start again from their first slot
        for (Column& column : columns_)
            column = Column();
        free_.clear();
        keys_.clear();
        slotCount_ = 0;
        return;
    }
    for (Column& column : columns_) {
        if (!column.Text(slot).empty())
            column.Set(slot, {}, 0);
        if (column.objectCount > 0)
            column.SetObject(slot, nullptr);
    }
}

uint32_t TGridCellStore::CopySlot(const TGridCellStore& from, uint32_t slot)
{
    const uint32_t to = NewSlot();
    if (const uint64_t key = from.SlotKey(slot)) {
        if (keys_.size() <= to)
            keys_.resize(size_t(to) + 1, 0);
        keys_[to] = key;
    }
    for (int c = 0; c < from.Cols(); ++c) {
        const std::string_view text = from.SlotText(c, slot);
        if (text.empty())
            continue;
        if (size_t(c) >= columns_.size())
            columns_.resize(size_t(c) + 1);
        columns_[size_t(c)].Set(to, text, 0);
    }
    return to;
}

// ---------------------------------------------------------------- cells

void TGridCellStore::SetText(int col, int row, std::string_view text, int expectRows)
{
    if (col < 0 || row < 0)
        return;
    if (size_t(row) >= rows_.size()) {
        if (text.empty())
            return;
        if (expectRows > row && rows_.capacity() < size_t(expectRows))
            rows_.reserve(size_t(expectRows));
        GrowRows(size_t(row) + 1);
    }
    if (size_t(col) >= columns_.size()) {
        if (text.empty())
            return;
        columns_.resize(size_t(col) + 1);
    }
    columns_[size_t(col)].Set(rows_[size_t(row)], text, size_t(std::max(expectRows, 0)));
}

void TGridCellStore::SetTexts(int col, int firstRow, std::span<const std::string_view> texts, int expectRows)
{
    if (col < 0 || firstRow < 0)
        return;
    size_t last = texts.size();
    while (last > 0 && texts[last - 1].empty())
        --last;
    size_t done = 0;
    if (last > 0) {
        // the rows made and the column added as SetText makes them, for the last text that is
        // not empty
        const size_t lastRow = size_t(firstRow) + last - 1;
        if (lastRow >= rows_.size()) {
            if (expectRows > 0 && size_t(expectRows) > lastRow && rows_.capacity() < size_t(expectRows))
                rows_.reserve(size_t(expectRows));
            GrowRows(lastRow + 1);
        }
        if (size_t(col) >= columns_.size())
            columns_.resize(size_t(col) + 1);
        // rows whose slots follow one another (as a table just filled has them) are appended in
        // one go past the column's packed slots
        const uint32_t slot = rows_[size_t(firstRow)];
        bool consecutive = true;
        for (size_t k = 1; k < last && consecutive; ++k)
            consecutive = rows_[size_t(firstRow) + k] == slot + k;
        if (consecutive)
            done = columns_[size_t(col)].Append(slot, texts.first(last), size_t(std::max(expectRows, 0)));
    }
    for (size_t k = done; k < texts.size(); ++k)
        SetText(col, firstRow + int(k), texts[k], expectRows);
}

void TGridCellStore::FetchCells(const std::vector<int>& cols, const std::vector<int>& rows) const
{
    const auto eachCell = [&](const auto& fetch) {
        for (const int col : cols) {
            if (col < 0 || size_t(col) >= columns_.size())
                continue;
            const Column& column = columns_[size_t(col)];
            const uint32_t packed = column.Packed();
            for (const int row : rows)
                if (row >= 0 && size_t(row) < rows_.size() && rows_[size_t(row)] < packed)
                    fetch(column, rows_[size_t(row)]);
        }
    };
    eachCell([](const Column& column, uint32_t slot) {
        __builtin_prefetch(&column.within[slot]);
        __builtin_prefetch(&column.groups[slot >> Column::kGroupBits]);
    });
    eachCell([](const Column& column, uint32_t slot) { __builtin_prefetch(column.bytes.data() + column.Start(slot)); });
}

void TGridCellStore::ForEachText(int col, int first, int last,
                                 const std::function<void(int row, std::string_view text)>& visit,
                                 std::span<int32_t> room) const
{
    first = std::max(first, 0);
    const int stored = std::min(last, Rows() - 1);
    if (first <= stored) {
        const size_t count = size_t(stored - first + 1);
        const auto from = rows_.begin() + first, to = rows_.begin() + stored + 1;
        if (col < 0 || size_t(col) >= columns_.size() || count < size_t(slotCount_) / 4 || std::is_sorted(from, to)) {
            // few of the column's slots, or rows in the order of their slots: read where they lie
            for (int r = first; r <= stored; ++r)
                visit(r, Text(col, r));
        } else {
            // the row of each slot from the lowest of the rows' slots to the highest, in `room`
            // where it fits
            const auto [low, high] = std::minmax_element(from, to);
            const size_t span = size_t(*high - *low) + 1;
            const uint32_t base = *low;
            TGridsVector<int32_t> own;
            if (room.size() < span)
                own.resize(span);
            const std::span<int32_t> rowOf = room.size() < span ? std::span<int32_t>(own) : room.first(span);
            std::fill(rowOf.begin(), rowOf.end(), -1);
            for (int r = first; r <= stored; ++r)
                rowOf[rows_[size_t(r)] - base] = r;
            // (the column is looked up for every slot: a visit may write to the store)
            for (size_t at = 0; at < span; ++at)
                if (rowOf[at] >= 0)
                    visit(rowOf[at], SlotText(col, uint32_t(base + at)));
        }
    }
    for (int r = std::max(first, stored + 1); r <= last; ++r)
        visit(r, {});
}

uint32_t TGridCellStore::Column::SlotAt(uint32_t at, size_t& group) const
{
    // the last group starting at or before `at` (from `group` on: a few steps ahead, else by
    // halving what lies beyond), then the last slot of it that does
    // (finds close together: two steps taken without a branch, as the next group or the one
    // after it is where the next find most often lies)
    const size_t lastGroup = groups.size() - 1;
    group += group < lastGroup && groups[group + 1] <= at;
    group += group < lastGroup && groups[group + 1] <= at;
    if (group < lastGroup && groups[group + 1] <= at) {
        size_t step = 0;
        while (group < lastGroup && groups[group + 1] <= at && ++step < 8)
            ++group;
        if (step == 8)
            group = size_t(std::upper_bound(groups.begin() + long(group), groups.end(), at) - groups.begin()) - 1;
    }
    const size_t from = group << kGroupBits;
    constexpr size_t kGroup = size_t(1) << kGroupBits;
    // (past 64 KB within the group's last text: every start of the group lies before it)
    const uint32_t offset = std::min<uint32_t>(at - groups[group], UINT16_MAX);
#if defined(__SSE2__)
    static_assert(kGroup == 32);
    if (from + kGroup <= within.size()) {
        // the group's starts compared with the offset all at once, with no branch per start:
        // the slot is the one before the first start past the offset (the group's first start,
        // 0, never is)
        const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
        const __m128i key = _mm_xor_si128(_mm_set1_epi16(int16_t(offset)), bias);
        uint64_t past = 0; // two bits a start
        for (size_t i = 0; i < kGroup; i += 8) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(within.data() + from + i));
            past |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(w, bias), key)))) << (2 * i);
        }
        return uint32_t(from) + (past ? uint32_t(__builtin_ctzll(past)) / 2 - 1 : uint32_t(kGroup - 1));
    }
#endif
    const size_t to = std::min(within.size(), from + kGroup);
    uint32_t before = 0;
    for (size_t i = from + 1; i < to; ++i)
        before += within[i] <= offset;
    return uint32_t(from + before);
}

namespace {
// The bytes at `at` between the first and the last are the needle's (m >= 2; a short needle
// compared in line: a call costs more than its bytes).
inline bool GridsSameWithin(const char* at, std::string_view needle)
{
    const size_t m = needle.size();
    const char* const rest = needle.data() + 1;
    if (m > 16)
        return std::memcmp(at + 1, rest, m - 2) == 0;
    bool same = true;
    for (size_t i = 0; i + 2 < m; ++i)
        same &= at[1 + i] == rest[i];
    return same;
}

// A step of GridsFindAll's scan from p: of the places marked in `places` (bit i: p + i, where the
// needle's first, middle and last bytes stand), the first whose other bytes are the needle's too
// is handed to found (the places after it passed over: the scan goes on where found says);
// answers where the scan goes on, p + step where no place holds the needle.
template <typename Found>
inline const char* GridsTakeFind(const char* begin, const char* p, unsigned places, size_t step,
                                 std::string_view needle, Found& found)
{
    while (places) {
        const char* const at = p + __builtin_ctz(places);
        places &= places - 1;
        if (GridsSameWithin(at, needle))
            return begin + found(size_t(at - begin));
    }
    return p + step;
}

// A scan's look-out for a few other bytes (at most three) as it goes: seen(from, to) is called
// with stretches of offsets, rising, that hold every place of those bytes the scan passed.
struct GridsNoLookOut {
    void operator()(size_t, size_t) const {}
};

#if defined(__x86_64__) && defined(__GNUC__)
// GridsFindAll's scan thirty-two places at a time, where the processor has the instructions for
// it: from p on while a whole step fits before end (m >= 2); answers where it stopped. The places
// where the needle's first, middle and last bytes stand are gathered a batch of steps at a time,
// with no branch for a step that has none or one or two of them, then compared further and handed
// to found in their order (a find's jump passes over the places behind it in the batch). With a
// look-out, the bytes `watch` are looked for in every step too, and the stretch a find jumps to
// past the batch is handed to seen whole.
template <typename Found, typename Seen>
__attribute__((target("avx2"))) const char* GridsFindAllWide(const char* begin, const char* p, const char* end,
                                                             std::string_view needle, Found& found, const char* watch,
                                                             Seen& seen)
{
    const size_t m = needle.size(), mid = m / 2;
    const __m256i first = _mm256_set1_epi8(needle[0]), middle = _mm256_set1_epi8(needle[mid]),
                  last = _mm256_set1_epi8(needle[m - 1]);
    const __m256i w0 = _mm256_set1_epi8(watch ? watch[0] : 0), w1 = _mm256_set1_epi8(watch ? watch[1] : 0),
                  w2 = _mm256_set1_epi8(watch ? watch[2] : 0);
    constexpr size_t kBatch = 512;
    size_t places[kBatch + 32];
    size_t on = size_t(p - begin); // where the last find sent the scan
    while (end - p >= ptrdiff_t(m - 1 + 32)) {
        size_t count = 0;
        do {
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 2048), _MM_HINT_T0);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + mid));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + m - 1));
            unsigned bits = unsigned(_mm256_movemask_epi8(_mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, middle)), _mm256_cmpeq_epi8(c, last))));
            if (watch) {
                const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, w0), _mm256_cmpeq_epi8(a, w1)),
                                                    _mm256_cmpeq_epi8(a, w2));
                if (_mm256_movemask_epi8(any))
                    seen(size_t(p - begin), size_t(p - begin) + 32);
            }
            // (the first two places written whatever the step holds, kept only where they are)
            const size_t at = size_t(p - begin);
            places[count] = at + unsigned(__builtin_ctz(bits | 0x80000000u));
            count += bits != 0;
            bits &= bits - 1;
            places[count] = at + unsigned(__builtin_ctz(bits | 0x80000000u));
            count += bits != 0;
            bits &= bits - 1;
            for (; bits; bits &= bits - 1)
                places[count++] = at + unsigned(__builtin_ctz(bits));
            p += 32;
        } while (end - p >= ptrdiff_t(m - 1 + 32) && count <= kBatch);
        for (size_t k = 0; k < count; ++k) {
            const size_t at = places[k];
            if (at >= on && GridsSameWithin(begin + at, needle))
                on = found(at);
        }
        if (begin + on > p) {
            // a find sent the scan past the steps taken: the bytes it jumps over are not looked at
            if (watch)
                seen(size_t(p - begin), on);
            p = begin + on;
        }
    }
    return p;
}
#endif

// The places of `needle` (not empty) in [from, end), rising: found(at) is called with each
// place's offset from `begin` and gives the offset to go on from (past `at`). Where the needle's
// first, middle and last bytes stand together, sixteen places at a time (thirty-two where the
// processor can), only those places are compared further; a find does not start the scan again.
// With `watch` (three bytes), seen(from, to) gets stretches that hold every place of those bytes
// in [from, end) (thirty-two places at a time where the processor can, else all of it).
template <typename Found, typename Seen = GridsNoLookOut>
void GridsFindAll(const char* begin, const char* from, const char* end, std::string_view needle, Found found,
                  const char* watch = nullptr, Seen seen = Seen())
{
    const size_t m = needle.size();
    const char* p = from;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (m >= 2 && wide)
        p = GridsFindAllWide(begin, p, end, needle, found, watch, seen);
#endif
    if (watch && p < end)
        seen(size_t(p - begin), size_t(end - begin));
#if defined(__SSE2__)
    if (m >= 2) {
        const size_t mid = m / 2;
        const __m128i first = _mm_set1_epi8(needle[0]), middle = _mm_set1_epi8(needle[mid]),
                      last = _mm_set1_epi8(needle[m - 1]);
        while (end - p >= ptrdiff_t(m - 1 + 16)) {
            // (the block is read once: asked for from memory well ahead of its use)
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 2048), _MM_HINT_T0);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + mid));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
            const unsigned places = unsigned(_mm_movemask_epi8(_mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, middle)), _mm_cmpeq_epi8(c, last))));
            p = GridsTakeFind(begin, p, places, 16, needle, found);
        }
    }
#endif
    while (p < end) {
        const void* hit = m == 1 ? std::memchr(p, needle[0], size_t(end - p))
                                 : memmem(p, size_t(end - p), needle.data(), m);
        if (!hit)
            break;
        p = begin + found(size_t(static_cast<const char*>(hit) - begin));
    }
}
} // namespace

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// out[i] = the bit of rows[i] in `bits`, shifted to bit `shift`, eight rows at a time (their bits
// gathered at once); answers how many rows it did.
__attribute__((target("avx2"))) size_t GridsBitsOfRows(const uint32_t* rows, const uint64_t* bits, char* out,
                                                       size_t count, int shift)
{
    // (the bits as 32-bit words: bit b of the vector is bit b % 32 of word b / 32)
    const int* const words = reinterpret_cast<const int*>(bits);
    const __m256i low = _mm256_set1_epi32(31);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + i));
        const __m256i w = _mm256_i32gather_epi32(words, _mm256_srli_epi32(r, 5), 4);
        // each row's bit moved to the top of its lane, the eight tops taken as a byte
        const __m256i top = _mm256_sllv_epi32(w, _mm256_sub_epi32(low, _mm256_and_si256(r, low)));
        const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(top)));
        // (each bit of the byte spread to a byte of its own)
        const uint64_t picked = (uint64_t(mask) * 0x0101010101010101ull) & 0x8040201008040201ull;
        const uint64_t spread = (((picked + 0x7F7F7F7F7F7F7F7Full) >> 7) & 0x0101010101010101ull) << shift;
        std::memcpy(out + i, &spread, 8);
    }
    return i;
}
} // namespace
#endif

std::vector<char> TGridCellStore::RowsHolding(int col, int first, int last,
                                              const std::vector<std::pair<std::string_view, bool>>& needles) const
{
    std::vector<char> holds(size_t(std::max(last - first + 1, 0)), 0);
    first = std::max(first, 0);
    const int stored = std::min(last, Rows() - 1);
    if (col < 0 || size_t(col) >= columns_.size() || first > stored || holds.empty())
        return holds;
    const Column& column = columns_[size_t(col)];
    // found by slot, in the order of the block, then handed to the rows: a bit a slot for each
    // needle, made at its first find (an eighth of a byte a slot instead of a byte)
    std::vector<std::vector<uint64_t>> bySlot(std::min<size_t>(needles.size(), 8));
    auto mark = [&](std::vector<uint64_t>& bits, uint32_t slot) {
        if (bits.empty())
            bits.assign((size_t(slotCount_) + 63) / 64, 0);
        bits[slot >> 6] |= uint64_t(1) << (slot & 63);
    };
    size_t group = 0; // of the last find (the finds of a needle rise)
    const char* begin = column.bytes.data();
    const uint32_t packed = std::min<uint32_t>(column.Packed(), slotCount_);
    const char* end = begin + (packed ? column.Start(packed) : 0);
    // the needles after the first begin with at most three bytes: the first one's scan looks
    // out for those bytes as it goes, and they are looked for only in the stretches it saw them
    // in (rising, apart)
    char watch[3] = {};
    size_t watched = 0;
    bool lookOut = needles.size() > 1 && !needles[0].first.empty();
    for (size_t n = 1; n < needles.size() && n < 8 && lookOut; ++n) {
        const std::string_view needle = needles[n].first;
        lookOut = !needle.empty();
        if (lookOut && std::find(watch, watch + watched, needle[0]) == watch + watched) {
            lookOut = watched < 3;
            if (lookOut)
                watch[watched++] = needle[0];
        }
    }
    for (size_t k = watched; lookOut && k < 3; ++k)
        watch[k] = watch[0];
    std::vector<std::pair<size_t, size_t>> stretches;
    auto seen = [&](size_t from, size_t to) {
        if (!stretches.empty() && from <= stretches.back().second)
            stretches.back().second = std::max(stretches.back().second, to);
        else
            stretches.emplace_back(from, to);
    };
    for (size_t n = 0; n < needles.size() && n < 8; ++n) {
        // (named one by one: a lambda takes no structured binding on every compiler)
        const std::string_view needle = needles[n].first;
        const bool atStart = needles[n].second;
        group = 0;
        auto onFind = [&](size_t found) -> size_t {
            const uint32_t at = uint32_t(found);
            const uint32_t slot = column.SlotAt(at, group);
            const uint32_t start = column.Start(slot), textEnd = column.Start(slot + 1);
            if (at + needle.size() > textEnd || (atStart && at != start)) {
                // across two texts, or not at the start: the next find, in this text or past it
                return atStart ? std::max(textEnd, at + 1) : at + 1;
            }
            if (column.movedCount == 0 || !column.Moved(slot))
                mark(bySlot[n], slot);
            return std::max(textEnd, at + 1); // the rest of this text does not matter
        };
        if (n == 0 && lookOut) {
            GridsFindAll(begin, begin, end, needle, onFind, watch, std::ref(seen));
        } else if (n > 0 && lookOut) {
            // (a place in a stretch: the needle may reach past it)
            for (const auto& [from, to] : stretches)
                GridsFindAll(begin, begin + from, begin + std::min(to + needle.size() - 1, size_t(end - begin)),
                             needle, onFind);
        } else {
            GridsFindAll(begin, begin, end, needle, onFind);
        }
        for (const auto& [slot, text] : column.side)
            if (slot < slotCount_ && (atStart ? text.compare(0, needle.size(), needle) == 0
                                              : text.find(needle) != std::string::npos))
                mark(bySlot[n], slot);
    }
    // (through plain pointers: a byte written may stand for anything, and would have the
    // vectors looked up again at every row)
    const uint32_t* const rows = rows_.data() + first;
    char* const out = holds.data();
    const size_t count = size_t(stored - first + 1);
    bool written = false;
    for (size_t n = 0; n < bySlot.size(); ++n) {
        const uint64_t* const bits = bySlot[n].data();
        if (!bits)
            continue;
        if (!written) {
            size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
            static const bool wide = __builtin_cpu_supports("avx2");
            if (wide)
                i = GridsBitsOfRows(rows, bits, out, count, int(n));
#endif
            for (; i < count; ++i)
                out[i] = char(((bits[rows[i] >> 6] >> (rows[i] & 63)) & 1) << n);
            written = true;
        } else {
            for (size_t i = 0; i < count; ++i)
                out[i] = char(out[i] | ((bits[rows[i] >> 6] >> (rows[i] & 63)) & 1) << n);
        }
    }
    return holds;
}

TObject* TGridCellStore::Object(int col, int row) const
{
    if (col < 0 || row < 0 || size_t(col) >= columns_.size() || size_t(row) >= rows_.size())
        return nullptr;
    return columns_[size_t(col)].Object(rows_[size_t(row)]);
}

void TGridCellStore::SetObject(int col, int row, TObject* object)
{
    if (col < 0 || row < 0)
        return;
    if (!object && (size_t(col) >= columns_.size() || size_t(row) >= rows_.size()))
        return;
    GrowRows(size_t(row) + 1);
    if (size_t(col) >= columns_.size())
        columns_.resize(size_t(col) + 1);
    columns_[size_t(col)].SetObject(rows_[size_t(row)], object);
}

int TGridCellStore::ObjectRows(int col) const
{
    return col >= 0 && size_t(col) < columns_.size() && columns_[size_t(col)].objectCount > 0 ? int(rows_.size()) : 0;
}

void TGridCellStore::ForEachStoredCell(int col1, int row1, int col2, int row2,
                                       const std::function<void(int col, int row)>& visit) const
{
    const int lastCol = std::min(col2, Cols() - 1);
    const int lastRow = std::min(row2, Rows() - 1);
    for (int c = std::max(col1, 0); c <= lastCol; ++c) {
        const Column& column = columns_[size_t(c)];
        if (column.Empty())
            continue;
        for (int r = std::max(row1, 0); r <= lastRow; ++r) {
            const uint32_t slot = rows_[size_t(r)];
            if (!column.Text(slot).empty() || column.Object(slot))
                visit(c, r);
        }
    }
}

void TGridCellStore::ForEachObject(const std::function<void(int col, int row, TObject* object)>& visit) const
{
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (columns_[c].objectCount == 0)
            continue;
        for (size_t r = 0; r < rows_.size(); ++r)
            if (TObject* object = columns_[c].Object(rows_[r]))
                visit(int(c), int(r), object);
    }
}

// ---------------------------------------------------------------- order

void TGridCellStore::MoveColumn(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex == toIndex)
        return;
    if (columnKeys_.size() > size_t(std::min(fromIndex, toIndex))) {
        // the keys move with their columns, also where no cell holds anything yet
        columnKeys_.resize(std::max(columnKeys_.size(), size_t(std::max(fromIndex, toIndex)) + 1), 0);
        const auto keys = columnKeys_.begin();
        if (fromIndex < toIndex)
            std::rotate(keys + fromIndex, keys + fromIndex + 1, keys + toIndex + 1);
        else
            std::rotate(keys + toIndex, keys + fromIndex, keys + fromIndex + 1);
    }
    if (columns_.size() <= size_t(std::min(fromIndex, toIndex)))
        return; // both places are empty
    const size_t needed = size_t(std::max(fromIndex, toIndex)) + 1;
    if (columns_.size() < needed)
        columns_.resize(needed);
    const auto first = columns_.begin();
    if (fromIndex < toIndex)
        std::rotate(first + fromIndex, first + fromIndex + 1, first + toIndex + 1);
    else
        std::rotate(first + toIndex, first + fromIndex, first + fromIndex + 1);
}

void TGridCellStore::MoveRow(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex == toIndex)
        return;
    if (rows_.size() <= size_t(std::min(fromIndex, toIndex)))
        return; // both rows are empty
    GrowRows(size_t(std::max(fromIndex, toIndex)) + 1);
    ++rowsVersion_;
    const auto first = rows_.begin();
    if (fromIndex < toIndex)
        std::rotate(first + fromIndex, first + fromIndex + 1, first + toIndex + 1);
    else
        std::rotate(first + toIndex, first + fromIndex, first + fromIndex + 1);
}

void TGridCellStore::RotateRows(int first, int middle, int last)
{
    if (first < 0 || middle < first || last < middle || first == middle || middle == last)
        return;
    if (rows_.size() <= size_t(first))
        return; // nothing stored in the range
    GrowRows(size_t(last));
    ++rowsVersion_;
    std::rotate(rows_.begin() + first, rows_.begin() + middle, rows_.begin() + last);
}

void TGridCellStore::PermuteRows(int first, std::span<const int> order, int base)
{
    if (first < 0 || order.empty() || rows_.size() <= size_t(first))
        return;
    const size_t n = order.size();
    GrowRows(size_t(first) + n);
    ++rowsVersion_;
    const uint32_t* rows = rows_.data() + first;
    TGridsVector<uint32_t> moved(n);
    for (size_t i = 0; i < n; ++i)
        moved[i] = rows[order[i] - base];
    std::copy(moved.begin(), moved.end(), rows_.begin() + first);
}

void TGridCellStore::TruncateRows(int rowCount)
{
    const size_t keep = size_t(std::max(0, rowCount));
    if (rows_.size() <= keep)
        return;
    const TGridsVector<uint32_t> gone(rows_.begin() + ptrdiff_t(keep), rows_.end());
    rows_.resize(keep);
    ++rowsVersion_;
    for (uint32_t slot : gone)
        ReleaseSlot(slot);
    if (rows_.empty() && free_.empty() && slotCount_ == 0)
        rows_ = TGridsVector<uint32_t>();
}

// ---------------------------------------------------------------- row and column keys

namespace {
// A key no row or column of any grid has had.
uint64_t GridsNewKey()
{
    static std::atomic<uint64_t> lastKey{0};
    return ++lastKey;
}
} // namespace

uint64_t TGridCellStore::ColumnKey(int col)
{
    if (col < 0)
        return 0;
    if (columnKeys_.size() <= size_t(col))
        columnKeys_.resize(size_t(col) + 1, 0);
    if (columnKeys_[size_t(col)] == 0)
        columnKeys_[size_t(col)] = GridsNewKey();
    return columnKeys_[size_t(col)];
}

int TGridCellStore::ColumnWithKey(uint64_t key) const
{
    const auto it = key ? std::find(columnKeys_.begin(), columnKeys_.end(), key) : columnKeys_.end();
    return it == columnKeys_.end() ? -1 : int(it - columnKeys_.begin());
}

void TGridCellStore::ForgetColumnKey(int col)
{
    if (col >= 0 && size_t(col) < columnKeys_.size())
        columnKeys_[size_t(col)] = 0;
}

uint64_t TGridCellStore::RowKey(int row)
{
    if (row < 0)
        return 0;
    GrowRows(size_t(row) + 1);
    const uint32_t slot = rows_[size_t(row)];
    if (keys_.size() <= slot)
        keys_.resize(size_t(slot) + 1, 0);
    if (keys_[slot] == 0)
        keys_[slot] = GridsNewKey();
    return keys_[slot];
}

int TGridCellStore::RowWithKey(uint64_t key) const
{
    return RowsWithKeys(std::span<const uint64_t>(&key, 1)).front();
}

std::vector<int> TGridCellStore::RowsWithKeys(std::span<const uint64_t> keys) const
{
    std::vector<int> rows(keys.size(), -1);
    std::unordered_map<uint64_t, std::vector<size_t>> wanted;
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] != 0)
            wanted[keys[k]].push_back(k);
    for (size_t row = 0; row < rows_.size() && !wanted.empty(); ++row) {
        const uint64_t key = SlotKey(rows_[row]);
        if (key == 0)
            continue;
        if (const auto it = wanted.find(key); it != wanted.end()) {
            for (size_t k : it->second)
                rows[k] = int(row);
            wanted.erase(it);
        }
    }
    return rows;
}

bool TGridCellStore::HoldsKey(uint64_t key) const
{
    return key != 0 && std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void TGridCellStore::SetRowKey(int row, uint64_t key)
{
    if (row < 0 || key == 0)
        return;
    GrowRows(size_t(row) + 1);
    const uint32_t slot = rows_[size_t(row)];
    if (keys_.size() <= slot)
        keys_.resize(size_t(slot) + 1, 0);
    keys_[slot] = key;
}

// ---------------------------------------------------------------- rows out and back

namespace {
// How many of the n marks are set (not zero): eight at a time, a byte of the sum each.
size_t GridsCountMarks(const char* marks, size_t n)
{
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full, kOnes = 0x0101010101010101ull;
    size_t count = 0, i = 0;
    while (i + 8 <= n) {
        uint64_t sums = 0; // (at most 255 words, so that no byte of the sums overflows)
        for (size_t words = 0; words < 255 && i + 8 <= n; ++words, i += 8) {
            uint64_t word;
            std::memcpy(&word, marks + i, 8);
            sums += (((word & kLow) + kLow) | word) >> 7 & kOnes;
        }
        count += GridsByteSum(sums);
    }
    for (; i < n; ++i)
        count += marks[i] != 0;
    return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
// keep[w++] = from[i] for each i below n whose mark is not set, eight rows at a time (the eight
// closed up at once, written whole: keep has room for seven past the last kept, or is from itself
// with w never past i); answers the i it reached.
__attribute__((target("avx2,popcnt"))) size_t GridsKeepUnmarked(const uint32_t* from, const char* marks, size_t n,
                                                                uint32_t* keep, size_t& w)
{
    // for each byte of eight "stays" bits, the places of its set bits, rising
    static constexpr auto kPlaces = [] {
        std::array<uint64_t, 256> places{};
        for (unsigned bits = 0; bits < 256; ++bits) {
            uint64_t packed = 0;
            for (unsigned k = 0, at = 0; k < 8; ++k)
                if (bits >> k & 1)
                    packed |= uint64_t(k) << (8 * at++);
            places[bits] = packed;
        }
        return places;
    }();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned stays =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(marks + i)),
                                                      _mm_setzero_si128()))) & 0xFF;
        const __m256i rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPlaces[stays])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + w), _mm256_permutevar8x32_epi32(rows, order));
        w += size_t(__builtin_popcount(stays));
    }
    return i;
}
#endif
} // namespace

TGridsVector<uint32_t> TGridCellStore::TakeRows(int first, const std::vector<char>& gone, bool byRow,
                                                TGridsVector<uint32_t>* before, bool* leftInBefore)
{
    if (leftInBefore)
        *leftInBefore = false;
    TGridsVector<uint32_t> taken;
    if (first < 0)
        return taken;
    const size_t begin = size_t(first);
    const size_t span = gone.size();
    const bool objects =
        std::any_of(columns_.begin(), columns_.end(), [](const Column& c) { return c.objectCount > 0; });
    // how many rows go, the end of the last and the end of the last the store holds
    const size_t count = GridsCountMarks(gone.data(), span);
    size_t lastMark = span;
    while (lastMark > 0 && !gone[lastMark - 1])
        --lastMark;
    const size_t held = begin < rows_.size() ? std::min(span, rows_.size() - begin) : 0;
    size_t last = std::min(lastMark, held);
    while (last > 0 && !gone[last - 1])
        --last;
    if (last > 0)
        last += begin;
    ++rowsVersion_;
    if (begin >= rows_.size()) {
        if (byRow)
            taken.assign(last, kNoSlot);
        else
            taken.assign(count, kNoSlot);
        return taken;
    }
    // with `before`, where every row that goes has a slot, the rows that stay go to a new vector
    // and the old one is handed over as it stands; else they close up in place. One pass takes
    // the rows that go and moves those that stay
    const bool whole = before && lastMark > 0 && begin + lastMark <= rows_.size();
    TGridsVector<uint32_t> kept;
    if (byRow && !objects) {
        // by row (where more rows go than stay) and nothing to clear: each row is written to
        // both sides with no branch (the side it does not belong to takes it where the next one
        // will be written, so each side has one place to spare, and the rows kept eight where
        // they are closed up eight at a time)
        const size_t stays = rows_.size() - begin - (count - GridsCountMarks(gone.data() + held, span - held));
        uint32_t* keep = rows_.data() + begin;
        if (whole) {
            kept.resize(begin + stays + 8);
            std::copy(rows_.begin(), rows_.begin() + ptrdiff_t(begin), kept.begin());
            keep = kept.data() + begin;
        }
        const bool left = whole && leftInBefore;
        if (!left) {
            taken.reserve(last);
            taken.assign(std::min(begin, last), kNoSlot);
        }
        const uint32_t* const from = rows_.data() + begin;
        const char* const marks = gone.data();
        const size_t marked = last > begin ? last - begin : 0;
        size_t w = 0;
        if (left) {
            size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
            static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
            if (wide)
                i = GridsKeepUnmarked(from, marks, marked, keep, w);
#endif
            for (; i < marked; ++i) {
                keep[w] = from[i];
                w += !marks[i];
            }
            *leftInBefore = true;
        } else {
            for (size_t i = 0; i < marked; ++i) {
                const uint32_t slot = from[i];
                const bool goes = marks[i] != 0;
                taken.push_back(goes ? slot : kNoSlot);
                keep[w] = slot; // (w never passes i: in place, the row at hand or one already read)
                w += !goes;
            }
        }
        // the rows past the last that goes all stay
        const size_t rest = rows_.size() - begin - marked;
        std::copy(from + marked, from + marked + rest, keep + w);
        w += rest;
        if (whole) {
            kept.resize(begin + w);
            before->swap(rows_);
            rows_.swap(kept);
        } else {
            rows_.resize(begin + w);
        }
        return taken;
    }
    if (byRow)
        taken.assign(last, kNoSlot);
    else
        taken.reserve(count);
    if (whole) {
        kept.reserve(rows_.size() - count);
        kept.insert(kept.end(), rows_.begin(), rows_.begin() + ptrdiff_t(begin));
    }
    size_t w = begin;
    auto stay = [&](size_t row) {
        if (whole)
            kept.push_back(rows_[row]);
        else
            rows_[w++] = rows_[row]; // (w never passes row)
    };
    for (size_t i = 0; i < span; ++i) {
        const size_t row = begin + i;
        if (!gone[i]) {
            if (row < rows_.size())
                stay(row);
            continue;
        }
        const uint32_t slot = row < rows_.size() ? rows_[row] : kNoSlot;
        if (slot != kNoSlot && objects)
            ClearObjects(slot);
        if (byRow) {
            if (slot != kNoSlot)
                taken[row] = slot;
        } else {
            taken.push_back(slot);
        }
    }
    for (size_t row = begin + span; row < rows_.size(); ++row)
        stay(row);
    if (whole) {
        before->swap(rows_);
        rows_.swap(kept);
    } else {
        rows_.resize(w);
    }
    return taken;
}

void TGridCellStore::InsertRows(int first, int oldCount, const std::vector<int>& places,
                                const std::function<uint32_t(size_t k)>& slotOf)
{
    if (places.empty() || first < 0 || oldCount < first)
        return;
    GrowRows(size_t(oldCount));
    ++rowsVersion_;
    const size_t added = places.size();
    TGridsVector<uint32_t> rows;
    rows.reserve(rows_.size() + added);
    rows.insert(rows.end(), rows_.begin(), rows_.begin() + first);
    size_t src = size_t(first);
    size_t k = 0;
    for (size_t dst = size_t(first); dst < size_t(oldCount) + added; ++dst) {
        if (k < added && size_t(places[k]) == dst) {
            const uint32_t slot = slotOf(k++);
            rows.push_back(slot == kNoSlot ? NewSlot() : slot);
        } else {
            rows.push_back(src < size_t(oldCount) ? rows_[src++] : NewSlot());
        }
    }
    rows.insert(rows.end(), rows_.begin() + oldCount, rows_.end());
    rows_.swap(rows);
}

void TGridCellStore::ReturnRows(int first, int oldCount, const std::vector<char>& gone,
                                const std::function<uint32_t(int row, size_t k)>& slotOf)
{
    if (first < 0 || oldCount < first)
        return;
    GrowRows(size_t(oldCount));
    ++rowsVersion_;
    const size_t begin = size_t(first);
    const size_t going = size_t(std::count(gone.begin(), gone.end(), char(1)));
    TGridsVector<uint32_t> rows;
    rows.reserve(rows_.size() + going);
    rows.insert(rows.end(), rows_.begin(), rows_.begin() + first);
    size_t src = begin;
    size_t k = 0;
    for (size_t dst = begin; src < size_t(oldCount) || k < going; ++dst) {
        if (dst - begin < gone.size() && gone[dst - begin]) {
            const uint32_t slot = slotOf(int(dst), k++);
            rows.push_back(slot == kNoSlot ? NewSlot() : slot);
        } else {
            rows.push_back(src < size_t(oldCount) ? rows_[src++] : NewSlot());
        }
    }
    rows.insert(rows.end(), rows_.begin() + oldCount, rows_.end());
    rows_.swap(rows);
}

void TGridCellStore::ReturnSlots(int first, int oldCount, const std::vector<char>& gone, TGridsVector<uint32_t>& held,
                                 bool byRow)
{
    if (first < 0 || oldCount < first)
        return;
    const size_t begin = size_t(first);
    const size_t going = size_t(std::count(gone.begin(), gone.end(), char(1)));
    // the rows then end at oldCount + going unless a mark lies past that (the rows between
    // would be fresh ones): that rare case takes the way of one row at a time
    const auto lastMark = std::find(gone.rbegin(), gone.rend(), char(1));
    if (lastMark != gone.rend() && begin + size_t(gone.rend() - lastMark) > size_t(oldCount) + going) {
        ReturnRows(first, oldCount, gone, [&](int row, size_t k) {
            const size_t at = byRow ? size_t(row) : k;
            return at < held.size() ? std::exchange(held[at], kNoSlot) : kNoSlot;
        });
        return;
    }
    GrowRows(size_t(oldCount));
    ++rowsVersion_;
    if (going == 0)
        return;
    const size_t tail = rows_.size() - size_t(oldCount);
    rows_.resize(rows_.size() + going);
    uint32_t* rows = rows_.data();
    // the rows after oldCount move up as a whole, then the others merge from the back: a row
    // is never overwritten before it is read
    std::memmove(rows + oldCount + going, rows + oldCount, tail * sizeof(uint32_t));
    size_t src = size_t(oldCount), k = going;
    bool fresh = false;
    const size_t marks = gone.size();
    for (size_t dst = size_t(oldCount) + going; dst-- > begin;) {
        const size_t i = dst - begin;
        if (i < marks && gone[i]) {
            const size_t at = byRow ? dst : --k;
            const uint32_t slot = at < held.size() ? std::exchange(held[at], kNoSlot) : kNoSlot;
            rows[dst] = slot;
            fresh |= slot == kNoSlot;
        } else {
            rows[dst] = rows[--src];
        }
    }
    // rows that come back with no slot get fresh ones in their order, as one row at a time would
    if (fresh)
        for (size_t dst = begin; dst < size_t(oldCount) + going; ++dst)
            if (rows_[dst] == kNoSlot)
                rows_[dst] = NewSlot();
}

// ---------------------------------------------------------------- TStringGrid

TStringGrid::TStringGrid(TComponent* owner) : TCustomGrid(owner), store_(std::make_shared<TGridCellStore>()) {}

TStringGrid::~TStringGrid() = default;

String TStringGrid::Cells(int col, int row) const
{
    return String(store_->Text(col, row));
}

std::string_view TStringGrid::CellView(int col, int row) const
{
    return store_->Text(col, row);
}

void TStringGrid::SetCells(int col, int row, const String& text)
{
    ++storeGeneration_;
    if (col < 0 || row < 0)
        throw EInvalidGridOperation("Grid index out of range");
    store_->SetText(col, row, text, RowCount());
    InvalidateCell(col, row);
}

void TStringGrid::StoreCellText(int col, int row, std::string_view text)
{
    ++storeGeneration_;
    if (col < 0 || row < 0)
        throw EInvalidGridOperation("Grid index out of range");
    store_->SetText(col, row, text, RowCount());
}

void TStringGrid::StoreColumnTexts(int col, int firstRow, std::span<const std::string_view> texts)
{
    ++storeGeneration_;
    if (col < 0 || firstRow < 0)
        throw EInvalidGridOperation("Grid index out of range");
    store_->SetTexts(col, firstRow, texts, RowCount());
}

void TStringGrid::ForEachColumnText(int col, int first, int last,
                                    const std::function<void(int row, std::string_view text)>& visit,
                                    std::span<int32_t> room) const
{
    store_->ForEachText(col, first, last, visit, room);
}

std::vector<char> TStringGrid::ColumnRowsHolding(int col, int first, int last,
                                                 const std::vector<std::pair<std::string_view, bool>>& needles) const
{
    return store_->RowsHolding(col, first, last, needles);
}

void TStringGrid::GiveBackStoreRoom()
{
    store_->GiveBackRoom();
}

void TStringGrid::FetchCellsAhead(int col, int row) const
{
    store_->FetchAhead(col, row);
}

void TStringGrid::FetchCellsToPaint(const std::vector<int>& cols, const std::vector<int>& rows) const
{
    store_->FetchCells(cols, rows);
}

int TStringGrid::StoreColCount() const
{
    return store_->Cols();
}

int TStringGrid::StoreObjectRows(int col) const
{
    return store_->ObjectRows(col);
}

void TStringGrid::ForEachStoredCell(int col1, int row1, int col2, int row2,
                                    const std::function<void(int col, int row)>& visit) const
{
    store_->ForEachStoredCell(col1, row1, col2, row2, visit);
}

TObject* TStringGrid::Objects(int col, int row) const
{
    return store_->Object(col, row);
}

void TStringGrid::SetObjects(int col, int row, TObject* object)
{
    ++storeGeneration_;
    if (col < 0 || row < 0)
        throw EInvalidGridOperation("Grid index out of range");
    store_->SetObject(col, row, object);
}

void TStringGrid::ForEachObject(const std::function<void(int, int, TObject*)>& visit) const
{
    store_->ForEachObject(visit);
}

namespace {

class TStringGridStrings : public TStrings {
public:
    TStringGridStrings(TStringGrid* grid, bool column, int index) : grid_(grid), column_(column), index_(index) {}
    int Count() const override { return column_ ? grid_->RowCount() : grid_->ColCount(); }
    String Get(int i) const override { return grid_->Cells(Col(i), Row(i)); }
    void Put(int i, const String& s) override { grid_->SetCells(Col(i), Row(i), s); }
    TObject* GetObject(int i) const override { return grid_->Objects(Col(i), Row(i)); }
    void PutObject(int i, TObject* object) override { grid_->SetObjects(Col(i), Row(i), object); }
    int Add(const String& s) override
    {
        for (int i = 0; i < Count(); ++i)
            if (Get(i).empty()) {
                Put(i, s);
                return i;
            }
        return -1;
    }
    void Insert(int, const String&) override { throw EInvalidGridOperation("Cannot insert or delete rows from grid"); }
    void Delete(int) override { throw EInvalidGridOperation("Cannot insert or delete rows from grid"); }
    void Clear() override
    {
        for (int i = 0; i < Count(); ++i) {
            Put(i, "");
            PutObject(i, nullptr);
        }
    }

private:
    int Col(int i) const { return column_ ? index_ : i; }
    int Row(int i) const { return column_ ? i : index_; }
    TStringGrid* grid_;
    bool column_;
    int index_;
};

} // namespace

TStrings* TStringGrid::LineStrings(bool column, int index)
{
    auto& line = lines_[{column, index}];
    if (!line)
        line = std::make_unique<TStringGridStrings>(this, column, index);
    return line.get();
}

TStrings* TStringGrid::Cols(int col)
{
    return LineStrings(true, col);
}

TStrings* TStringGrid::Rows(int row)
{
    return LineStrings(false, row);
}

String TStringGrid::GetEditText(int col, int row)
{
    String value = Cells(col, row);
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

void TStringGrid::SetEditText(int col, int row, const String& value)
{
    SetCells(col, row, value);
    TCustomGrid::SetEditText(col, row, value);
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    if (DefaultDrawing)
        Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    TCustomGrid::DrawCell(col, row, rect, state);
}

void TStringGrid::RotateStoreRows(int first, int middle, int last)
{
    ++storeGeneration_;
    store_->RotateRows(first, middle, last);
}

void TStringGrid::PermuteStoreRows(int first, std::span<const int> order, int base)
{
    ++storeGeneration_;
    store_->PermuteRows(first, order, base);
}

void TStringGrid::TruncateStoreRows(int rowCount)
{
    ++storeGeneration_;
    store_->TruncateRows(rowCount);
}

std::shared_ptr<TStringGrid::TStoreRows> TStringGrid::TakeStoreRows(int first, const std::vector<char>& gone,
                                                                    bool inPlace)
{
    ++storeGeneration_;
    auto block = std::make_shared<TStoreRows>();
    block->store_ = store_;
    block->inPlace_ = inPlace;
    if (const std::shared_ptr<TStoreRows> earlier = restorable_.lock())
        earlier->EndWhole();
    bool left = false;
    block->slots_ = store_->TakeRows(first, gone, inPlace, &block->before_, &left);
    if (!block->before_.empty()) {
        block->version_ = store_->RowsVersion();
        block->first_ = first;
        block->marks_ = gone.size();
        restorable_ = block;
    }
    if (left)
        block->gone_ = gone;
    return block;
}

void TStringGrid::TStoreRows::WriteOutSlots()
{
    if (gone_.empty())
        return;
    // (every row that went lies within the rows before the take)
    size_t end = gone_.size();
    while (end > 0 && !gone_[end - 1])
        --end;
    slots_.assign(end ? size_t(first_) + end : 0, TGridCellStore::kNoSlot);
    for (size_t i = 0; i < end; ++i)
        if (gone_[i])
            slots_[size_t(first_) + i] = before_[size_t(first_) + i];
    gone_ = std::vector<char>();
}

void TStringGrid::TStoreRows::EndWhole()
{
    WriteOutSlots();
    before_ = TGridsVector<uint32_t>();
}

uint32_t TStringGrid::TStoreRows::Slot(int row) const
{
    if (row < 0)
        return TGridCellStore::kNoSlot;
    if (!gone_.empty()) {
        const size_t i = size_t(row) - size_t(first_);
        return row >= first_ && i < gone_.size() && gone_[i] ? before_[size_t(row)] : TGridCellStore::kNoSlot;
    }
    return size_t(row) < slots_.size() ? slots_[size_t(row)] : TGridCellStore::kNoSlot;
}

uint32_t TStringGrid::SlotFromBlock(TStoreRows* block, int row)
{
    if (!block || block->Slot(row) == TGridCellStore::kNoSlot)
        return TGridCellStore::kNoSlot;
    if (block->store_ != store_)
        return store_->CopySlot(*block->store_, block->Slot(row));
    block->EndWhole(); // the block is no longer whole
    return std::exchange(block->slots_[size_t(row)], TGridCellStore::kNoSlot);
}

void TStringGrid::InsertStoreRows(int first, int oldCount, const std::vector<int>& places,
                                  const std::function<std::pair<TStoreRows*, int>(size_t k)>& source)
{
    ++storeGeneration_;
    if (places.empty() || first < 0 || oldCount < first)
        return;
    const int added = int(places.size());
    for (int k = 0; k < added; ++k)
        QUELM_INVARIANT(places[size_t(k)] >= first + k && places[size_t(k)] < oldCount + k + 1 &&
                            (k == 0 || places[size_t(k)] > places[size_t(k) - 1]),
                        "rows are inserted at rising places within the rows");
    store_->InsertRows(first, oldCount, places, [&](size_t k) {
        const auto [block, row] = source(k);
        return SlotFromBlock(block, row);
    });
}

void TStringGrid::ReturnStoreRows(int first, int oldCount, const std::vector<char>& gone, TStoreRows& block)
{
    ++storeGeneration_;
    if (block.store_ == store_ && !block.before_.empty() && block.version_ == store_->RowsVersion() &&
        block.first_ == first && block.marks_ == gone.size() && oldCount <= store_->Rows()) {
        // nothing moved since the take: the rows as they stood come back at once, with the
        // block's slots among them
        store_->RestoreRows(std::move(block.before_));
        block.before_ = TGridsVector<uint32_t>();
        block.slots_ = TGridsVector<uint32_t>();
        block.gone_ = std::vector<char>();
        return;
    }
    block.WriteOutSlots();
    if (block.store_ == store_) {
        // the block's own slots go straight back; a block left with none has none to free
        store_->ReturnSlots(first, oldCount, gone, block.slots_, block.inPlace_);
        if (std::all_of(block.slots_.begin(), block.slots_.end(),
                        [](uint32_t slot) { return slot == TGridCellStore::kNoSlot; }))
            block.slots_ = TGridsVector<uint32_t>();
        return;
    }
    store_->ReturnRows(first, oldCount, gone,
                       [&](int row, size_t k) { return SlotFromBlock(&block, block.inPlace_ ? row : int(k)); });
}

uint64_t TStringGrid::RowKey(int row) { return store_->RowKey(row); }

int TStringGrid::RowWithKey(uint64_t key) const { return store_->RowWithKey(key); }

std::vector<int> TStringGrid::RowsWithKeys(std::span<const uint64_t> keys) const { return store_->RowsWithKeys(keys); }

bool TStringGrid::StoreHoldsRowKey(uint64_t key) const { return store_->HoldsKey(key); }

void TStringGrid::ForgetRowKeys() { store_->ForgetKeys(); }

uint64_t TStringGrid::ColumnKey(int col) { return store_->ColumnKey(col); }

int TStringGrid::ColumnWithKey(uint64_t key) const { return store_->ColumnWithKey(key); }

void TStringGrid::ForgetStoreColumnKey(int col) { store_->ForgetColumnKey(col); }

void TStringGrid::SetStoreRowKey(int row, uint64_t key) { store_->SetRowKey(row, key); }

uint64_t TStringGrid::TStoreRows::Key(int row) const
{
    return store_ ? store_->SlotKey(Slot(row)) : 0;
}

TStringGrid::TStoreRows::~TStoreRows()
{
    if (!store_)
        return;
    for (size_t i = 0; i < gone_.size(); ++i)
        if (gone_[i])
            store_->ReleaseSlot(before_[size_t(first_) + i]);
    for (uint32_t slot : slots_)
        store_->ReleaseSlot(slot);
}

String TStringGrid::TStoreRows::Text(int col, int row) const
{
    const uint32_t slot = Slot(row);
    if (!store_ || slot == TGridCellStore::kNoSlot)
        return String();
    return String(store_->SlotText(col, slot));
}

TObject* TStringGrid::TStoreRows::Object(int col, int row) const
{
    if (col < 0 || row < 0 || size_t(col) >= objects_.size() || size_t(row) >= objects_[size_t(col)].size())
        return nullptr;
    return objects_[size_t(col)][size_t(row)];
}

void TStringGrid::TStoreRows::SetObject(int col, int row, TObject* object)
{
    if (col < 0 || row < 0)
        return;
    if (size_t(col) >= objects_.size())
        objects_.resize(size_t(col) + 1);
    std::vector<TObject*>& column = objects_[size_t(col)];
    if (size_t(row) >= column.size())
        column.resize(size_t(row) + 1, nullptr);
    column[size_t(row)] = object;
}

void TStringGrid::MoveStoreColumn(int fromIndex, int toIndex)
{
    ++storeGeneration_;
    store_->MoveColumn(fromIndex, toIndex);
}

void TStringGrid::ColumnMoved(int fromIndex, int toIndex)
{
    MoveStoreColumn(fromIndex, toIndex);
    TCustomGrid::ColumnMoved(fromIndex, toIndex);
}

void TStringGrid::RowMoved(int fromIndex, int toIndex)
{
    ++storeGeneration_;
    store_->MoveRow(fromIndex, toIndex);
    TCustomGrid::RowMoved(fromIndex, toIndex);
}
