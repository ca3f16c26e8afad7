/*
 * Implements a scrolling cell grid, the edit control that opens over its current cell, and a
 * string grid that keeps its texts in a separate cell store. Columns and rows share one set of
 * methods, which take an axis description and read sizes, fixed count and coordinates through it.
 * Keys, mouse, scroll bars and a drag timer change the current cell, the anchor or the first
 * scrolled cell; those changes invalidate cells, and Paint works out the geometry again from the
 * same fields. The editor loads its text from the grid and reports typed changes back through
 * SetEditText. The string grid plugs in by overriding the edit, draw and line-moved methods, and
 * raises storeGeneration_ before it changes texts, objects or row order in the store. Rows taken
 * out of the store live on in blocks that can give them back later.
 */
#include "platform/framework/Grids.h"
#include "platform/framework/GridsStore.h"

#include "platform/rtl/Invariant.h"
#include "platform/rtl/PlainPaths.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"

#include <QKeyEvent>
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------- in-place editor

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : TCustomMaskEdit(grid), grid_(grid)
{
    // The editor starts hidden; Move shows it once UpdateEditor has a cell rectangle for it.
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
    // The formatting rectangle that BoundsChanged sets with EM_SETRECTNP is honoured by multiline
    // edit controls only, so this style has to stay even though the editor covers a single cell.
    params.Style |= ES_MULTILINE;
}

// Loads text from the program's side. While updating_ is set, Change does not report to the grid,
// so filling the editor is not taken for typing and not written back to the cell.
void TInplaceEdit::SetEditText(const String& text)
{
    updating_ = true;
    try {
        TCustomMaskEdit::SetEditText(text);
    } catch (...) {
        // The flag is dropped on an exception too; if it stayed set, nothing typed afterwards
        // would reach the grid.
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

// Both ends of the requested selection lie at or past the end of the text, so it collapses to a
// caret after the last character with nothing selected.
void TInplaceEdit::Deselect()
{
    Perform(EM_SETSEL, WPARAM(0x7FFFFFFF), LPARAM(-1));
}

// Places the editor over a cell rectangle and shows it. The handle has to exist before
// SetWindowPos, and SetBounds has to come before BoundsChanged, which computes from the new
// Width() and Height().
void TInplaceEdit::Move(const TRect& r)
{
    HandleNeeded();
    SetWindowPos(Handle(), HWND_TOP, r.Left, r.Top, r.Width(), r.Height(), SWP_NOREDRAW);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    BoundsChanged();
    Show();
    // Raising the host widget keeps the editor above its siblings in the grid.
    Host()->raise();
}

void TInplaceEdit::BoundsChanged()
{
    // The text is inset by two pixels at the left, top and right, so a 64 by 24 editor formats
    // into 2, 2, 62, 24. TStringGrid::DrawCell draws at the same offset of two, which keeps the
    // text in place when the editor opens.
    RECT r{2, 2, Width() - 2, Height()};
    Perform(EM_SETRECTNP, 0, LPARAM(&r));
    Perform(EM_SCROLLCARET, 0, 0);
}

// Reloads mask, text and length limit from the grid's current cell. The grid's Col and Row must
// already name the cell to be edited.
void TInplaceEdit::UpdateContents()
{
    const int col = grid_->Col(), row = grid_->Row();
    // The previous cell's text is removed before the mask changes, so that it is not held against
    // a mask meant for another cell.
    SetEditText(String());
    SetEditMask(grid_->GetEditMask(col, row));
    // Cleared before the fetch: if GetEditText throws, Escape must not be able to put the previous
    // cell's text into this one.
    original_ = String();
    original_ = grid_->GetEditText(col, row);
    ShowContents(original_);
    SetMaxLength(grid_->GetEditLimit());
}

void TInplaceEdit::Change()
{
    // User edits go to the grid as they happen, not when the editor closes, so hiding the editor
    // needs no commit step.
    if (!updating_)
        grid_->SetEditText(grid_->Col(), grid_->Row(), EditedText());
    TCustomMaskEdit::Change();
}

// Decides whether a key moves the grid or stays in the text. Left and Right leave the editor just
// when nothing is selected and the caret is at the matching end: with "abc", Left at position 0
// and Right at position 3. With the whole text selected, as after UpdateEditor, they first act
// inside the text.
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
        // Works on a copy, because the calls below can run grid handlers and original_ is replaced
        // whenever the contents are reloaded.
        const String original = original_;
        SetEditText(original);
        // The grid is told separately, since updating_ kept Change from passing the restored text
        // on.
        grid_->SetEditText(grid_->Col(), grid_->Row(), original);
        grid_->HideEditor();
        key = 0;
        return;
    }
    if (KeyGoesToGrid(key, shift)) {
        grid_->KeyDown(key, shift);
        // Cleared after the grid has acted, so that the same key does not also move the caret or
        // reach a handler further on.
        key = 0;
        return;
    }
    // Delete and Shift+Insert change the text without passing through KeyPress, so the grid's
    // permission is asked here.
    if ((key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) && !grid_->CanEditModify()) {
        key = 0;
        return;
    }
    TCustomMaskEdit::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(char& key)
{
    // The grid sees the character first. With goEditing set and goAlwaysShowEditor not set, it
    // consumes Enter to close the editor and returns key as 0, which then falls through the checks
    // below.
    grid_->KeyPress(key);
    // Where char is signed, a byte from 0x80 up would compare as negative and slip under the limit
    // of 32; the cast keeps such letters inside the character check.
    const unsigned char k = static_cast<unsigned char>(key);
    if (k >= 32 && !grid_->CanEditAcceptKey(key)) {
        key = 0;
        MessageBeep(0);
    }
    switch (static_cast<unsigned char>(key)) {
    case 9: case 27: key = 0; break;
    // Enter arrives here when the grid did not consume it, for example with goAlwaysShowEditor. It
    // then switches between the whole text selected and a caret at the end.
    case 13:
        if (SelStart() == 0 && SelLength() == GetTextLen())
            Deselect();
        else
            SelectAll();
        key = 0;
        break;
    // Backspace, Ctrl+V and Ctrl+X arrive as the control characters 8, 22 and 24 and change the
    // text, so they need the same permission as a printable character.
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
        // The base class writes m.Result, so the Tab request is added after it has run.
        if (grid_->Options().Contains(goTabs))
            m.Result |= DLGC_WANTTAB;
        break;
    case WM_PASTE: {
        // a pasted text passes the grid's character check as typed characters do, whole or not at all
        if (!grid_->CanEditModify())
            break;
        const String text = Clipboard()->AsText();
        // Characters below 32, such as line breaks and tabs, skip the grid's check, in line with
        // KeyPress, which asks CanEditAcceptKey from 32 up. One refused character stops the whole
        // paste with a beep.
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
    colWidths_ = TLineSizes(PlainPaths());
    rowHeights_ = TLineSizes(PlainPaths());
    colWidths_.Resize(5, defaultColWidth_);
    rowHeights_.Resize(5, defaultRowHeight_);
    options_ = TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TControl::SetColor(clWindow);
    // Paint fills the cells, the lines and the rest of the client area itself, so the background
    // need not be erased first.
    ControlStyle << csOpaque;
    TabStop = true;
    SetBounds(0, 0, 320, 120);
    UpdateScrollBars();
}

TCustomGrid::~TCustomGrid() = default;

// Each axis names the members that differ between columns and rows, so this->*a.fixed reads
// fixedCols_ with colAxis_ and fixedRows_ with rowAxis_. A change in a method taking a GridAxis
// therefore changes both directions; where they differ, the horizontal flag decides.
const TCustomGrid::GridAxis TCustomGrid::colAxis_{&TCustomGrid::colWidths_, &TCustomGrid::fixedCols_,
                                                   &TCustomGrid::defaultColWidth_, &TGridCoord::X, true};
const TCustomGrid::GridAxis TCustomGrid::rowAxis_{&TCustomGrid::rowHeights_, &TCustomGrid::fixedRows_,
                                                   &TCustomGrid::defaultRowHeight_, &TGridCoord::Y, false};

// An index outside the stored lines yields the default size instead of failing, so geometry loops
// may ask for a line that does not exist.
int TCustomGrid::LineSize(const GridAxis& a, int index) const
{
    const TLineSizes& sizes = this->*a.sizes;
    return index >= 0 && index < sizes.Count() ? sizes[index] : this->*a.defaultSize;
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
    // Sizes below -1 are kept as -1. With grid lines one pixel wide such a line adds -1 + 1 = 0 to
    // the positions that LineStart sums up, so it takes no room.
    size = std::max(-1, size);
    TLineSizes& sizes = this->*a.sizes;
    if (sizes[index] == size)
        return;
    sizes.Set(index, size);
    // lineSizesVersion_ rises with each change of the line sizes or their order in this code, so
    // any new path that writes colWidths_ or rowHeights_ has to raise it as well.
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

// Sets the size for lines added later and gives it to the existing ones too, so widths or heights
// set one by one before this call are lost.
void TCustomGrid::SetDefaultLineSize(const GridAxis& a, int size)
{
    this->*a.defaultSize = size;
    (this->*a.sizes).Fill(size);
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
    // The line width affects both directions, but one call is enough: ColWidthsChanged updates
    // both scroll bars, repaints the whole grid and moves the editor.
    ColWidthsChanged();
}

void TCustomGrid::SetOptions(const TGridOptions& options)
{
    options_ = options;
    // Selecting whole rows and a permanent editor exclude each other, and row selection wins. This
    // must be settled before editorMode_ is derived from the options below.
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

// Changes the number of lines and pulls everything that points at a line back into range. The
// count is at least 1, and an unchanged count returns without an event or repaint.
void TCustomGrid::SetLineCount(const GridAxis& a, int count)
{
    count = std::max(1, count);
    if (count == LineCount(a))
        return;
    int& fixed = this->*a.fixed;
    // At least one line stays outside the fixed ones: shrinking to 3 lines with 3 fixed leaves 2
    // fixed, and shrinking to 1 leaves none. The clamps below rely on this, as they need fixed <=
    // count - 1.
    if (count <= fixed)
        fixed = count - 1;
    // Taken before the resize, because SizeChanged is told the former counts.
    const int oldCols = ColCount(), oldRows = RowCount();
    (this->*a.sizes).Resize(count, this->*a.defaultSize);
    ++lineSizesVersion_;
    // A held selection rectangle could reach beyond the new last line, so the selection falls back
    // to anchor and current cell, which are clamped next.
    heldSelection_ = false;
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

// Unlike SetLineCount, which adjusts its argument, this refuses a count that would leave no
// scrolling line.
void TCustomGrid::SetFixedLines(const GridAxis& a, int count, const char* tooMany)
{
    if (count < 0 || count >= LineCount(a))
        throw EInvalidGridOperation(tooMany);
    this->*a.fixed = count;
    heldSelection_ = false;
    // Cells that the larger fixed part would swallow move to the first line after it. A smaller
    // fixed count leaves all three where they are, since std::max can only raise them.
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
    // Returns the client position of a line's near edge. Fixed lines count from 0, the others from
    // the end of the fixed part with the first scrolled line there. With one fixed column, widths
    // of 64, lines of 1 and column 3 scrolled first, column 3 starts at 65, column 4 at 130 and
    // column 2, out of view, at 0.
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

// Adds up the fixed lines including the grid line after each, so the result is also the position
// where the first scrolled line starts.
int TCustomGrid::FixedExtent(const GridAxis& a) const
{
    int extent = 0;
    for (int i = 0; i < this->*a.fixed; ++i)
        extent += LineSize(a, i) + gridLineWidth_;
    return extent;
}

// Finds the last line in view, either shown whole or at least begun. With a limit of 320, the
// first line at 65, sizes of 64 and lines of 1, cells end at 129, 194, 259 and 324: whole gives
// the third line from the first, begun gives the fourth. If no line qualifies the result is one
// less than the first line.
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
    // When not even the first scrolled line fits, LastVisibleLine returns the line before it,
    // which gives 0 here.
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

// Returns the furthest first line that still lets the last line be seen, by walking back from the
// end while lines fit. With 10 columns of 64, lines of 1 and 255 pixels of space, the widths used
// are 64, 129 and 194; a fourth would need 259, so the result is column 7. The last line counts
// even when it is larger than the space.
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

// Gives an empty rectangle for a cell that does not exist or is scrolled out of view; callers test
// IsEmpty for this. A cell cut by the client edge gets its full rectangle, which reaches past the
// edge.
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

// Finds the cell under a point, or -1 in both coordinates if either axis has none there. Callers
// depend on this pairing: MouseDown tests only X, and a comparison with the fixed count also
// rejects a miss.
TGridCoord TCustomGrid::MouseCoord(int x, int y) const
{
    TGridCoord result{-1, -1};
    if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight())
        return result;
    auto find = [&](const GridAxis& a, int pos) {
        const int lastVisible = LastVisibleLine(a, false), count = LineCount(a);
        // The grid line after a cell belongs to that cell, so a column 64 wide starting at 65 with
        // a line of 1 answers for 65 to 129 and no gap is left between neighbours.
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
    // The area includes the grid lines at the right and bottom, which Paint draws after the cell.
    // No erase is asked for, since Paint fills the cell.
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

// Repaints a block of cells, cut to the cells that exist. Beyond 400 cells one full repaint
// replaces the single requests: 5 columns by 100 rows are 500 cells and take that way, though few
// of them may be in view.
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
    // The editor is a window of its own, so the grid loses the focus while a cell is edited;
    // counting the editor's focus keeps the current cell drawn as focused.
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
    // An axis made up of fixed lines alone is exempt, as it has no scrolled line for topLeft_ to
    // name.
    QUELM_INVARIANT((g.ColCount() <= g.FixedCols() || (g.LeftCol() >= g.FixedCols() && g.LeftCol() < g.ColCount())) &&
                        (g.RowCount() <= g.FixedRows() || (g.TopRow() >= g.FixedRows() && g.TopRow() < g.RowCount())),
                    "the first scrolled column and row follow the fixed ones inside the grid");
}
} // namespace

// Lists the lines to draw: the fixed ones, then those from the first scrolled line to the last one
// begun. With 1 fixed column, column 5 scrolled first and column 8 cut by the edge, that is 0, 5,
// 6, 7, 8.
std::vector<int> TCustomGrid::ShownLines(const GridAxis& a) const
{
    std::vector<int> lines;
    for (int i = 0; i < this->*a.fixed; ++i)
        lines.push_back(i);
    for (int i = topLeft_.*a.coord, last = LastVisibleLine(a, false); i <= last; ++i)
        lines.push_back(i);
    return lines;
}

// Draws in layers: cell backgrounds and contents, then the grid lines, then the area beyond the
// last cells, and last a sizing line in progress. DrawCell gets a prepared canvas and state for
// each cell that meets the clip rectangle.
void TCustomGrid::Paint()
{
    GridsCheckGeometry(*this);
    TCanvas* canvas = Canvas();
    const TRect clip = canvas->ClipRect();
    const std::vector<int> cols = ShownLines(colAxis_), rows = ShownLines(rowAxis_);
    // The shown cells are announced in one go before the loop; TStringGrid overrides this to let
    // its store fetch them together.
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
                // The focused current cell is left out of the selected look, so that it stands out
                // within a range, unless an option asks for it or whole rows are selected.
                if (sel.Contains(c, r) &&
                    (!isCurrent || !focused || options_.Contains(goDrawFocusSelected) || options_.Contains(goRowSelect)))
                    state << gdSelected;
            }
            // Font and brush are set again for each cell, because DrawCell handlers may leave them
            // changed.
            canvas->Font->Assign(Font());
            canvas->Brush->Style = bsSolid;
            // Without default drawing the background is not filled; the brush only carries the
            // colour for the handler to use.
            if (DefaultDrawing) {
                canvas->Brush->Color = fixed ? fixedColor_ : state.Contains(gdSelected) ? clHighlight : Color();
                if (state.Contains(gdSelected))
                    canvas->Font->Color = clHighlightText;
                canvas->FillRect(cell);
            } else {
                canvas->Brush->Color = fixed ? fixedColor_ : Color();
            }
            DrawCell(c, r, cell, state);
            // Drawn after DrawCell so that the cell's contents do not cover it. It is left out in
            // editor mode and with row selection.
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
                    // A line segment counts as fixed if the cell beside it is fixed in either
                    // direction, and that decides both its option and its colour.
                    const bool fixed = fixedAlong || j < this->*other.fixed;
                    if (!options_.Contains(fixed ? fixedLine : line))
                        continue;
                    canvas->Brush->Color = fixed ? clBlack : clSilver;
                    // The segment runs on over the crossing grid line, so no holes stay where
                    // vertical and horizontal lines meet.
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
    // The right strip takes the full height and the bottom strip ends at its left side, so the two
    // do not overlap.
    if (right < ClientWidth())
        canvas->FillRect(TRect(right, 0, ClientWidth(), ClientHeight()));
    if (bottom < ClientHeight())
        canvas->FillRect(TRect(0, bottom, std::min(right, ClientWidth()), ClientHeight()));
    // a sizing line shown before this paint stays shown
    if (sizingLineShown_ && (gridState_ == gsColSizing || gridState_ == gsRowSizing)) {
        // The paint has covered the inverted line, so it is inverted once more directly.
        // DrawSizingLine would also flip sizingLineShown_, and the next erase would then draw a
        // second line.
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
    // A move is allowed unless an OnSelectCell handler clears the flag.
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, can);
    return can;
}

// Spans the anchor and the current cell in whatever order they lie: anchor 4, 2 and current 2, 5
// give columns 2 to 4 and rows 2 to 5. A held rectangle takes the place of that span, and
// goRowSelect then widens either to all columns that are not fixed.
TGridRect TCustomGrid::Selection() const
{
    TGridRect r{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y), std::max(anchor_.X, current_.X),
                std::max(anchor_.Y, current_.Y)};
    if (heldSelection_)
        r = heldRect_;
    if (options_.Contains(goRowSelect)) {
        r.Left = fixedCols_;
        r.Right = ColCount() - 1;
    }
    return r;
}

// Makes the top left of the rectangle the anchor and the bottom right the current cell. Unlike
// MoveColRow it neither asks SelectCell nor scrolls the cell into view.
void TCustomGrid::SetSelection(const TGridRect& r)
{
    // The old selection is read before the fields change, as its cells must be repainted without
    // the highlight.
    const TGridRect old = Selection();
    heldSelection_ = false;
    anchor_ = TGridCoord{std::clamp(r.Left, fixedCols_, ColCount() - 1), std::clamp(r.Top, fixedRows_, RowCount() - 1)};
    current_ = TGridCoord{std::clamp(r.Right, fixedCols_, ColCount() - 1),
                          std::clamp(r.Bottom, fixedRows_, RowCount() - 1)};
    InvalidateGridRect(old);
    InvalidateGridRect(Selection());
}

// Selects a rectangle without moving the current cell, which anchor and current cell alone could
// not express unless it sat in a corner. The rectangle grows to include the current cell: with
// column 3 current, a request for columns 5 to 6 holds 3 to 6.
void TCustomGrid::SetSelectionAroundCurrent(const TGridRect& r)
{
    const TGridRect old = Selection();
    TGridRect held{std::clamp(r.Left, fixedCols_, ColCount() - 1), std::clamp(r.Top, fixedRows_, RowCount() - 1),
                   std::clamp(r.Right, fixedCols_, ColCount() - 1), std::clamp(r.Bottom, fixedRows_, RowCount() - 1)};
    held.Left = std::min(held.Left, current_.X);
    held.Top = std::min(held.Top, current_.Y);
    held.Right = std::max(held.Right, current_.X);
    held.Bottom = std::max(held.Bottom, current_.Y);
    // a Shift move afterwards spans from the current cell, as after a click on it
    anchor_ = current_;
    heldRect_ = held;
    heldSelection_ = true;
    InvalidateGridRect(old);
    InvalidateGridRect(Selection());
}

// Moves the current cell; keys, mouse and drag scrolling end up here. moveAnchor starts a new
// selection, otherwise the old anchor stays and the range stretches, provided goRangeSelect is
// set. show scrolls the cell into view. A cell that does not exist throws.
void TCustomGrid::MoveColRow(int col, int row, bool moveAnchor, bool show)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        throw EInvalidGridOperation("Grid index out of range");
    // The question comes before anything changes, so a refused move leaves selection, editor and
    // view as they were.
    if (!SelectCell(col, row))
        return;
    const TGridRect old = Selection();
    // The editor closes while current_ still names its cell, because HideEditor repaints the cell
    // found there.
    if (!options_.Contains(goAlwaysShowEditor))
        HideEditor();
    heldSelection_ = false;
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

// Moves as the user would, with a Click() afterwards. The click also follows when SelectCell
// refused the move, since MoveColRow does not report that.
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

// Scrolls so that the given cell is the first one after the fixed part. Out-of-range values are
// clamped, not refused, and an unchanged position returns without repaint or event.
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
        // Adds up the rows scrolled over and stops once they fill a page, so a far jump costs no
        // more than a short one. From row 10 to row 13 with rows of 24 and lines of 1, the pixels
        // move by 75.
        for (int i = from; i < to && dy < space; ++i)
            dy += std::max(0, RowHeights(i)) + gridLineWidth_;
        if (dy < space) {
            // the plain way paints what is pending at its old place first; otherwise it moves
            // with the pixels and is painted once, at the next paint
            if (PlainPaths())
                UpdateWindow(Handle());
            // Only the area below the fixed rows moves; these stay where they are.
            const RECT area{0, fixedHeight, ClientWidth(), RowsClientHeight()};
            // Set before the scroll, so that any paint it brings about already draws the rows at
            // their new place.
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
    // The current cell has moved on the screen or gone out of view, so the editor has to follow or
    // hide.
    if (editorMode_)
        UpdateEditor();
}

// Returns the first line needed to bring a line into view with the least scrolling: a fixed line
// needs none, a line before the view becomes the first, and a line behind it ends up last.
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
    // Summed in 64 bits so that very large line sizes cannot overflow. With 100 pixels of space,
    // rows of 24, lines of 1, row 0 first and row 10 wanted, rows 10, 9, 8 and 7 take 99 pixels
    // and row 6 would make it 124, so the view starts at row 7. The last grid line need not fit.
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
    // Both directions go into one call, so the grid scrolls, repaints and reports once.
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

// Moves a line with its size to another place. The size goes first and the ColumnMoved or RowMoved
// call second, so a handler sees the new order; TStringGrid moves its stored cells in that call.
// The current cell keeps its index and does not travel with the line.
void TCustomGrid::MoveLine(const GridAxis& a, int fromIndex, int toIndex)
{
    const int count = LineCount(a);
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= count || toIndex >= count)
        throw EInvalidGridOperation("Grid index out of range");
    if (fromIndex == toIndex)
        return;
    // Closed before the move, because afterwards the same index may hold another line's text.
    HideEditor();
    (this->*a.sizes).Move(fromIndex, toIndex);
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

// Deletes by moving the line to the end and cutting the count: column 2 of 5 goes to index 4, then
// 4 columns remain. Overrides of the moved methods therefore see a deletion as a move first. A
// grid's only line stays, as SetLineCount does not go below 1.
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
    // MulDiv multiplies before it divides and rounds, so a width of 64 scaled by 120 to 96 becomes
    // 80. Both axes change here, and ColWidthsChanged below refreshes for both.
    for (TLineSizes* sizes : {&colWidths_, &rowHeights_})
        sizes->Change([m, d](int size) { return MulDiv(size, m, d); });
    ++lineSizesVersion_;
    ColWidthsChanged();
}

// ---------------------------------------------------------------- scroll bars

bool TCustomGrid::WantsScrollBar(const GridAxis& a) const
{
    // A bar is wanted if its style is enabled and the lines do not all fit, that is, if the view
    // could start later than at the first line that is not fixed.
    const TScrollStyle own = a.horizontal ? ssHorizontal : ssVertical;
    return (scrollBars_ == own || scrollBars_ == ssBoth) && MaxFirstLine(a) > this->*a.fixed;
}

// The bar counts lines, not pixels. With 1 fixed column and 7 as the furthest first column it runs
// from 1 to 7, and with a page of 1 its top value is one the view can really reach.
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
    // Showing or hiding a bar changes the client area, which can come back here through Resize;
    // the flag ends that recursion.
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

// The message holds just 16 bits of the position: 70000 arrives as 4464. The full value is asked
// from the bar and used if its low 16 bits match what was sent, so a value from another moment is
// not taken by mistake.
int TCustomGrid::ThumbPosition(int bar, const TMessage& m) const
{
    const WORD sent = HIWORD(m.WParam);
    SCROLLINFO track;
    track.fMask = SIF_TRACKPOS;
    if (Handle() && GetScrollInfo(Handle(), bar, &track) && WORD(track.nTrackPos & 0xFFFF) == sent)
        return track.nTrackPos;
    return m.ScrollPos();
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
        // Without thumb tracking the view waits for SB_THUMBPOSITION, sent when the thumb is let
        // go.
        if (!options_.Contains(goThumbTracking))
            return;
        pos = ThumbPosition(bar, m);
        break;
    case SB_THUMBPOSITION: pos = ThumbPosition(bar, m); break;
    default: return;
    }
    TGridCoord topLeft = topLeft_;
    topLeft.*a.coord = std::clamp(pos, first, std::max(first, last));
    MoveTopLeft(topLeft.X, topLeft.Y);
    // MoveTopLeft returns early if the position did not change; this call then still puts the
    // thumb back where the view stands.
    UpdateScrollBars();
}

void TCustomGrid::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_VSCROLL: ScrollMessage(SB_VERT, m); break;
    case WM_HSCROLL: ScrollMessage(SB_HORZ, m); break;
    case WM_TIMER:
        // Ticks of other timers, and late ticks after drag scrolling has stopped, go to the base
        // class.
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
                // The line is erased while gridState_ still names the sizing direction, since
                // InvertSizingLine reads it; hence the state is reset after this block.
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
        // Typing a printable character or Backspace on a cell that is not fixed opens the editor.
        // The character is used up here even if the editor did not become visible.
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
    // The base class runs first, so a key handler can set key to 0 and suppress the grid's own
    // action.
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
    // A page key moves the view and the current cell by the same number of rows, so the cell keeps
    // about the same height on the screen.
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
        // Tab runs through the cells that are not fixed and wraps at both ends. With 5 columns, 1
        // of them fixed, it goes from column 4 of row 2 to column 1 of row 3, and from the last
        // cell back to the first.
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
    // Steps over the edge are cut here, so the cases above need no range checks and MoveColRow
    // gets a cell that exists.
    next.X = std::clamp(next.X, fixedCols_, ColCount() - 1);
    next.Y = std::clamp(next.Y, fixedRows_, RowCount() - 1);
    // The view moves before the cell. In the other order FocusCell would first scroll just far
    // enough to show the new cell, and the page move would repaint again.
    if (!(topLeft == topLeft_))
        MoveTopLeft(topLeft.X, std::min(topLeft.Y, MaxTopRow()));
    // Shift leaves the anchor in place and so stretches the selection, provided goRangeSelect is
    // set. No click is raised when the cell stays the same.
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

// The wheel moves the current row, and the view follows if it has to. It returns true on the last
// row as well, so the turn counts as handled there too.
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

// Fills the drawing figures of one axis. With a fixed part of 65, an extent of 320, sizes of 64
// and lines of 1, the cells end at 129, 194, 259 and 324: the third is the last one whole,
// FullVisBoundary is 260 and GridBoundary is cut from 325 to 320. With fixedOnly the scrolled
// cells are left out.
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

// Tells whether a point lies on a line that can be dragged: column borders within the fixed rows,
// row borders within the fixed columns, and columns first if both apply. Index is -1 without a
// match, and SizingPos and SizingOfs are then left untouched.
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
            // Thin lines get a wider zone to grab. With a line width of 1 and a border at 129,
            // positions 126 to 133 match; lines wider than 6 use their own width.
            const int from = lw <= 6 ? line - (7 - lw) / 2 : line;
            const int to = lw <= 6 ? from + 7 : line + lw;
            if (pos >= from && pos <= to) {
                Index = i;
                SizingPos = line;
                // Remembers how far from the border the mouse took hold: grabbing the border at
                // 129 from 127 gives 2, which MouseMove adds back so that the border does not jump
                // to the mouse.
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
    // Inverting the pixels means that drawing the same line twice restores the picture, so it can
    // be erased without a repaint. This holds only if sizingPos_ and gridState_ are the same both
    // times.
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

// Works as a switch: one call shows the line, the next one erases it, and sizingLineShown_ keeps
// track. Callers erase before they change sizingPos_.
void TCustomGrid::DrawSizingLine(const TGridDrawInfo& DrawInfo)
{
    sizingLineShown_ = !sizingLineShown_;
    if (!HandleAllocated())
        return;
    HDC dc = GetDC(Handle());
    InvertSizingLine(dc, DrawInfo);
    ReleaseDC(Handle(), dc);
}

// Allows changes between gsNormal and gsSelecting only; sizing and moving are begun by MouseDown
// with the line or index they need, so they can be neither entered nor cut short here. The drag
// timer follows the state.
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

// Runs on the timer and uses the last known mouse position, so scrolling goes on while the mouse
// is held still at an edge or outside the grid.
void TCustomGrid::DragScrollTick()
{
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // towards the fixed cells, or beyond the last cell shown whole at the far edge
    const auto direction = [](const TGridAxisDrawInfo& axis, int pos) {
        if (pos < axis.FixedBoundary)
            return -1;
        // Scrolling forward needs the mouse at the outermost pixel or beyond, position 319 or more
        // with an extent of 320. Hovering over a cell that is cut off is not enough.
        return pos >= axis.FullVisBoundary && pos >= axis.GridExtent - 1 ? 1 : 0;
    };
    // A column being moved scrolls sideways only and a row being moved up and down only; selecting
    // scrolls both ways.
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
    // If nothing scrolled, the end is reached and the selection stays.
    if (gridState_ != gsSelecting || (topLeft_ == before))
        return;
    // the selection follows to the cell now at the edge scrolled towards
    TGridCoord target = current_;
    // When the first line is larger than the view, LastVisibleLine returns the line before it; the
    // larger of the two keeps the target at the first line.
    for (const auto& [a, direction] : steps) {
        if (direction < 0)
            target.*a->coord = topLeft_.*a->coord;
        else if (direction > 0)
            target.*a->coord = std::max(topLeft_.*a->coord, LastVisibleLine(*a, true));
    }
    // Moves without scrolling into view, because the view has just been set and must not shift a
    // second time in the same tick.
    if (!(target == current_))
        MoveColRow(target.X, target.Y, !options_.Contains(goRangeSelect), false);
}

// Starts whatever the button drag will do. Borders that can be sized are tried first, then moving
// a column or row by its fixed cell, then selecting. The state set here is carried on by MouseMove
// and the drag timer and ended by MouseUp or WM_CANCELMODE.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    clickedCurrent_ = false;
    lastMouse_ = TPoint(x, y);
    // The focus is not taken from the editor, which counts as part of the grid.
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
            // DrawSizingLine toggles, so the flag has to start as false for the call below to show
            // the line.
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
                    // A click on the cell that is already current is only noted; the editor opens
                    // when the button is released, so that a drag can still begin here.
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
        // A point outside the cells gives -1 and fails the comparisons, so the selection waits
        // there for the drag timer. Without goRangeSelect the anchor moves along and a single cell
        // stays selected.
        if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == current_))
            MoveColRow(cell.X, cell.Y, !options_.Contains(goRangeSelect), true);
        break;
    }
    case gsColSizing:
    case gsRowSizing: {
        const bool column = gridState_ == gsColSizing;
        TGridDrawInfo info;
        CalcDrawInfo(info);
        // The old line is erased at its old place before sizingPos_ changes.
        if (sizingLineShown_)
            DrawSizingLine(info);
        const int start = LineStart(column ? colAxis_ : rowAxis_, sizingIndex_);
        // The border cannot go before the start of its own line. Grabbed with an offset of 2, a
        // mouse at 147 puts it at 149; for a column starting at 65 that is a width of 84.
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
    // The state is kept in a local, because gridState_ is reset before the resize or move is
    // carried out and its handlers run.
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
        // A drag down to a size of 1 or less is dropped and the line keeps its former size, so a
        // line cannot be made to vanish with the mouse.
        if (size > 1 && sizingIndex_ >= 0 && sizingIndex_ < LineCount(a))
            SetLineSize(a, sizingIndex_, size);
        TCustomControl::MouseUp(button, shift, x, y);
        return;
    }
    gridState_ = gsNormal;
    if (state == gsColMoving || state == gsRowMoving) {
        const GridAxis& a = state == gsColMoving ? colAxis_ : rowAxis_;
        const int to = MouseCoord(x, y).*a.coord;
        // Letting go outside the cells gives -1 and letting go over the fixed part gives a smaller
        // index than the fixed count; neither moves the line.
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
    // Repainted so that the current cell loses its focused look.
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

// Editor mode alone does not show an editor: editing must be allowed, rows must not be selected as
// a whole, and the current cell must not be a fixed one.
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

// Switches editor mode on even if the editor cannot be shown right now; UpdateEditor decides about
// that and can show it later, for instance once the cell is back in view.
void TCustomGrid::ShowEditor()
{
    editorMode_ = true;
    UpdateEditor();
}

void TCustomGrid::HideEditor()
{
    // With a permanent editor the mode survives hiding, so the next UpdateEditor brings the editor
    // back.
    editorMode_ = options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing);
    if (editor_ && editor_->Visible()) {
        // Asked before hiding, since a hidden window no longer has the focus. The grid takes the
        // focus over, so that keys keep working on it.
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

// Brings the editor in line with the current cell: hidden, or loaded, placed and wholly selected.
// It reloads the text from the grid each time, which is why typed text has to reach the grid at
// once.
void TCustomGrid::UpdateEditor()
{
    if (!CanEditShow()) {
        if (editor_ && editor_->Visible())
            editor_->Hide();
        return;
    }
    const TRect r = CellRect(current_.X, current_.Y);
    // The cell is scrolled out of view. editorMode_ stays set, so MoveTopLeft shows the editor
    // again when the cell returns.
    if (r.IsEmpty()) {
        if (editor_)
            editor_->Hide();
        return;
    }
    // The editor is made on first use through CreateEditor, which lets a derived grid supply its
    // own kind.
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

// ---------------------------------------------------------------- TStringGrid

TStringGrid::TStringGrid(TComponent* owner) : TCustomGrid(owner), store_(std::make_shared<TGridCellStore>()) {}

// The store is held by a shared pointer because blocks from TakeStoreRows hold it too; it lives
// until the last of them is gone, even after the grid.
TStringGrid::~TStringGrid() = default;

String TStringGrid::Cells(int col, int row) const
{
    return String(store_->Text(col, row));
}

// Returns a view into the store without copying. A later write can move the text, so the view must
// not be kept across one; Cells returns a copy for that purpose.
std::string_view TStringGrid::CellView(int col, int row) const
{
    return store_->Text(col, row);
}

void TStringGrid::SetCells(int col, int row, const String& text)
{
    // A String owns its characters outside the store, so no protective copy is needed, unlike in
    // the overload for views.
    WriteCell(col, row, text, false);
}

void TStringGrid::SetCells(int col, int row, std::string_view text)
{
    // (the view may lie in the store's own blocks, which a write may move)
    WriteCell(col, row, text, true);
}

void TStringGrid::WriteCell(int col, int row, std::string_view text, bool mayLieInStore)
{
    // Raised before the range check, so a refused write raises the count as well; a change in the
    // count does not prove that a cell changed.
    ++storeGeneration_;
    if (col < 0 || row < 0)
        throw EInvalidGridOperation("Grid index out of range");
    // (most cells of a table written row after row go next after their column's texts, in room
    // the column has; the others through SetText, which may move the column's block)
    if (!store_->AppendText(col, row, text)) {
        // SetText may move the block the view points into while it is being read, so a text that
        // could lie there is copied first.
        if (mayLieInStore)
            store_->SetText(col, row, String(text), RowCount());
        else
            store_->SetText(col, row, text, RowCount());
    }
    InvalidateCell(col, row);
}

// Writes without asking for a repaint and passes the view on uncopied. The caller therefore has to
// invalidate what it changed, and the text must not lie in this store.
void TStringGrid::StoreCellText(int col, int row, std::string_view text)
{
    ++storeGeneration_;
    if (col < 0 || row < 0)
        throw EInvalidGridOperation("Grid index out of range");
    store_->SetText(col, row, text, RowCount());
}

// Stores a run of texts down one column in a single call and, like StoreCellText, leaves the
// repaint to the caller.
void TStringGrid::StoreColumnTexts(int col, int firstRow, std::span<const std::string_view> texts)
{
    ++storeGeneration_;
    if (col < 0 || firstRow < 0)
        throw EInvalidGridOperation("Grid index out of range");
    store_->SetTexts(col, firstRow, texts, RowCount());
}

void TStringGrid::StoreRecordTexts(int firstCol, int firstRow, size_t fields, std::span<const std::string_view> texts)
{
    ++storeGeneration_;
    if (firstCol < 0 || firstRow < 0)
        throw EInvalidGridOperation("Grid index out of range");
    store_->SetRecordTexts(firstCol, firstRow, fields, texts, RowCount());
}

// Gives the store sizes to reckon with before the texts arrive. storeGeneration_ stays as it is,
// unlike in the methods that store texts.
void TStringGrid::ExpectColumnTexts(int firstCol, std::span<const size_t> bytes)
{
    store_->ExpectTexts(firstCol, RowCount(), bytes);
}

void TStringGrid::ExpectTextsAtMost(size_t bytes)
{
    store_->SetTextsToCome(bytes);
}

void TStringGrid::ExpectColumnBytes(int col, size_t bytes)
{
    store_->ExpectColumnBytes(col, bytes);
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

// Paint calls this once with the lines it is about to draw, before it asks for the first cell.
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

// No repaint is requested, since DrawCell here draws the text alone; a handler that draws from the
// object needs an invalidate from the caller.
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

// Shows one column or row of the grid as a string list. It holds no text of its own: each access
// goes to the grid, so the list follows later changes and its length follows the grid's counts.
class TStringGridStrings : public TStrings {
public:
    TStringGridStrings(TStringGrid* grid, bool column, int index) : grid_(grid), column_(column), index_(index) {}
    int Count() const override { return column_ ? grid_->RowCount() : grid_->ColCount(); }
    String Get(int i) const override { return grid_->Cells(Col(i), Row(i)); }
    void Put(int i, const String& s) override { grid_->SetCells(Col(i), Row(i), s); }
    TObject* GetObject(int i) const override { return grid_->Objects(Col(i), Row(i)); }
    void PutObject(int i, TObject* object) override { grid_->SetObjects(Col(i), Row(i), object); }
    // The length is set by the grid, so adding fills the first empty cell and returns its index,
    // or -1 with nothing stored when none is empty. An empty string therefore does not use up a
    // place.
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
    // Empties the cells and their objects, but the number of entries stays the same.
    void Clear() override
    {
        for (int i = 0; i < Count(); ++i) {
            Put(i, "");
            PutObject(i, nullptr);
        }
    }

private:
    // Turns a list index into a cell. For column 3, entry 5 is column 3, row 5; for row 3 it is
    // column 5, row 3.
    int Col(int i) const { return column_ ? index_ : i; }
    int Row(int i) const { return column_ ? i : index_; }
    TStringGrid* grid_;
    bool column_;
    int index_;
};

} // namespace

// Makes the list for a line on first request and hands out the same one afterwards. lines_ owns
// it, so callers must not delete the pointer. It is tied to the index, so after a move it shows
// whichever line is now there.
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

// The stored text is the starting value, which an OnGetEditText handler may replace before it
// reaches the editor.
String TStringGrid::GetEditText(int col, int row)
{
    String value = Cells(col, row);
    if (OnGetEditText)
        OnGetEditText(this, col, row, value);
    return value;
}

void TStringGrid::SetEditText(int col, int row, const String& value)
{
    // Stored before the event, so that a handler reading the cell finds the new text.
    SetCells(col, row, value);
    TCustomGrid::SetEditText(col, row, value);
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    // The text is drawn before OnDrawCell runs, so a handler paints over it. Without default
    // drawing the handler draws alone.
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

// Takes the marked rows out of the store and returns them as a block; gone[i] stands for row first
// + i. If the store also hands over the row order from before the take, the block can later be put
// back whole, as long as nothing has moved in between. restorable_ names the latest such block.
std::shared_ptr<TStringGrid::TStoreRows> TStringGrid::TakeStoreRows(int first, const std::vector<char>& gone,
                                                                    bool inPlace)
{
    ++storeGeneration_;
    auto block = std::make_shared<TStoreRows>();
    block->store_ = store_;
    block->inPlace_ = inPlace;
    // The rows are about to change, so an earlier block can no longer be returned whole. It writes
    // out its own slots and drops its copy of the former row order.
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
    // The slots were not listed one by one; they can be read from before_ with the help of these
    // marks, and WriteOutSlots lists them when needed.
    if (left)
        block->gone_ = gone;
    return block;
}

// Turns marks and former row order into a plain slot list indexed by row. With first 10 and marks
// 0, 1, 0, 1, 0 the list gets 14 entries, of which 11 and 13 hold slots and the rest kNoSlot. It
// does nothing if the list was already written.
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
    // Assigning a new vector frees the memory, and empty marks tell Slot to read the list from now
    // on.
    gone_ = std::vector<char>();
}

void TStringGrid::TStoreRows::EndWhole()
{
    // The slots have to be written out first, because they are read from before_, which is dropped
    // next.
    WriteOutSlots();
    before_ = TGridsVector<uint32_t>();
}

// Finds a row's slot in either form of the block: through marks and former order, or in the
// written list. A row outside the block, or one already handed on, gives kNoSlot.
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

// Gets a slot for this store from a block. From the same store the slot itself moves over and the
// block's entry becomes kNoSlot, so the block's destructor does not release a slot now in use.
// From another store the row is copied and the block keeps its own.
uint32_t TStringGrid::SlotFromBlock(TStoreRows* block, int row)
{
    if (!block || block->Slot(row) == TGridCellStore::kNoSlot)
        return TGridCellStore::kNoSlot;
    if (block->store_ != store_)
        return store_->CopySlot(*block->store_, block->Slot(row));
    block->EndWhole(); // the block is no longer whole
    return std::exchange(block->slots_[size_t(row)], TGridCellStore::kNoSlot);
}

// Inserts rows at places counted in the finished order, with source naming the block and row for
// each. Nothing happens for an empty list or impossible bounds.
void TStringGrid::InsertStoreRows(int first, int oldCount, const std::vector<int>& places,
                                  const std::function<std::pair<TStoreRows*, int>(size_t k)>& source)
{
    ++storeGeneration_;
    if (places.empty() || first < 0 || oldCount < first)
        return;
    const int added = int(places.size());
    // With 5 old rows the first place may be at most 5 and the second at most 6, because by then
    // one row has been added. Rising places are what makes each given index also the final one.
    for (int k = 0; k < added; ++k)
        QUELM_INVARIANT(places[size_t(k)] >= first + k && places[size_t(k)] < oldCount + k + 1 &&
                            (k == 0 || places[size_t(k)] > places[size_t(k) - 1]),
                        "rows are inserted at rising places within the rows");
    store_->InsertRows(first, oldCount, places, [&](size_t k) {
        const auto [block, row] = source(k);
        return SlotFromBlock(block, row);
    });
}

// Puts the rows of a block back by the cheapest way that fits: the former order as a whole, the
// block's own slots one by one, or copies when the block comes from another store.
void TStringGrid::ReturnStoreRows(int first, int oldCount, const std::vector<char>& gone, TStoreRows& block)
{
    ++storeGeneration_;
    // The whole way is open only if the store's row version is still that of the take and the
    // caller names the same start and number of marks; otherwise the former order would overwrite
    // later changes.
    if (block.store_ == store_ && !block.before_.empty() && block.version_ == store_->RowsVersion() &&
        block.first_ == first && block.marks_ == gone.size() && oldCount <= store_->Rows()) {
        // nothing moved since the take: the rows as they stood come back at once, with the
        // block's slots among them
        store_->RestoreRows(std::move(block.before_));
        // The slots belong to the rows again. Emptying the block in every form keeps its
        // destructor from releasing them and keeps it from being returned whole a second time.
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
    // An in-place block is read by the row's own index, a packed one by the running number of the
    // returned row.
    store_->ReturnRows(first, oldCount, gone,
                       [&](int row, size_t k) { return SlotFromBlock(&block, block.inPlace_ ? row : int(k)); });
}

uint64_t TStringGrid::RowKey(int row) { return store_->RowKey(row); }

int TStringGrid::RowWithKey(uint64_t key) const { return store_->RowWithKey(key); }

std::vector<int> TStringGrid::RowsWithKeys(std::span<const uint64_t> keys) const { return store_->RowsWithKeys(keys); }

bool TStringGrid::StoreHoldsRowKey(uint64_t key) const { return store_->HoldsKey(key); }
std::vector<char> TStringGrid::StoreHoldsRowKeys(std::span<const uint64_t> keys) const { return store_->HoldKeys(keys); }

void TStringGrid::ForgetRowKeys() { store_->ForgetKeys(); }

uint64_t TStringGrid::ColumnKey(int col) { return store_->ColumnKey(col); }

int TStringGrid::ColumnWithKey(uint64_t key) const { return store_->ColumnWithKey(key); }

void TStringGrid::ForgetStoreColumnKey(int col) { store_->ForgetColumnKey(col); }

void TStringGrid::SetStoreRowKey(int row, uint64_t key) { store_->SetRowKey(row, key); }

// Gives 0 for a block that has no store.
uint64_t TStringGrid::TStoreRows::Key(int row) const
{
    return store_ ? store_->SlotKey(Slot(row)) : 0;
}

// Releases the slots still held by the block, from the marks if the list was never written and
// from the list otherwise. Rows given back are no longer in either, which is why the return paths
// clear the entries.
TStringGrid::TStoreRows::~TStoreRows()
{
    if (!store_)
        return;
    std::vector<uint32_t> release;
    for (size_t i = 0; i < gone_.size(); ++i)
        if (gone_[i])
            release.push_back(before_[size_t(first_) + i]);
    release.insert(release.end(), slots_.begin(), slots_.end());
    store_->ReleaseSlots(release);
}

String TStringGrid::TStoreRows::Text(int col, int row) const
{
    const uint32_t slot = Slot(row);
    if (!store_ || slot == TGridCellStore::kNoSlot)
        return String();
    return String(store_->SlotText(col, slot));
}

// Objects sit in the block's own table by column and row, apart from the slots. A place that was
// never set gives null.
TObject* TStringGrid::TStoreRows::Object(int col, int row) const
{
    if (col < 0 || row < 0 || size_t(col) >= objects_.size() || size_t(row) >= objects_[size_t(col)].size())
        return nullptr;
    return objects_[size_t(col)][size_t(row)];
}

// The table grows as needed and columns may differ in length: setting column 2, row 5 in an empty
// block makes three columns, the third with six rows, five of them null.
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

// Called by MoveLine once the width has moved. The store follows before the inherited call raises
// the event, so a handler finds texts and widths in the same order.
void TStringGrid::ColumnMoved(int fromIndex, int toIndex)
{
    MoveStoreColumn(fromIndex, toIndex);
    TCustomGrid::ColumnMoved(fromIndex, toIndex);
}

// The row counterpart: stored cells first, event second.
void TStringGrid::RowMoved(int fromIndex, int toIndex)
{
    ++storeGeneration_;
    store_->MoveRow(fromIndex, toIndex);
    TCustomGrid::RowMoved(fromIndex, toIndex);
}
