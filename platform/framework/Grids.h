#pragma once
// The framework's grids: TCustomGrid (geometry, scrolling, the paint loop, the current cell
// and the selection, keys, wheel and mouse, column and row sizing and moving, the in-place
// editor) and TStringGrid (a text and an object per cell).
//
// Geometry: column c spans ColWidths(c) pixels followed by GridLineWidth pixels of grid line;
// fixed columns stay at the left, the others scroll so that LeftCol follows the fixed ones
// (rows alike). CellRect of a cell out of view is empty; a partly visible cell keeps its full
// width and height.
//
// Paint calls DrawCell for every visible cell that meets the area being painted (fixed rows
// and columns first), draws the grid lines, and fills the rest of the client area with Color.
#include "platform/framework/Controls.h"
#include "platform/framework/GridsVector.h"
#include "platform/framework/Mask.h"
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>
#include <memory>
#include <span>
#include <vector>

enum TGridOption { goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
                   goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
                   goAlwaysShowEditor, goThumbTracking, goFixedColClick, goFixedRowClick, goFixedHotTrack };
using TGridOptions = TSet<TGridOption>;
enum TGridDrawStateFlag { gdSelected, gdFocused, gdFixed, gdHotTrack, gdPressed };
using TGridDrawState = TSet<TGridDrawStateFlag>;
enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

struct TGridCoord {
    int X = 0;
    int Y = 0;
    bool operator==(const TGridCoord& o) const { return X == o.X && Y == o.Y; }
};

// The sizes of a grid's columns or rows. While every line has one size the table keeps that size
// alone (a table of a million rows at the default height costs nothing a row); the first line
// given another size makes it keep one size a line from then on. `perLine` keeps one a line from
// the start (the plain way, which the one-size way is held against).
class TLineSizes {
public:
    explicit TLineSizes(bool perLine = false) : perLine_(perLine) {}
    int Count() const { return count_; }
    int operator[](int index) const { return sizes_.empty() ? size_ : sizes_[size_t(index)]; }
    // Whether the lines share one size and keep none of their own.
    bool OneSize() const { return sizes_.empty() && !perLine_; }
    // The sizes of the lines from `first` to the last: empty where the lines keep no size of their
    // own (then every line has the size of line `first`).
    std::span<const int> From(int first) const
    {
        return std::span<const int>(sizes_).subspan(size_t(std::clamp(first, 0, int(sizes_.size()))));
    }
    void Set(int index, int size)
    {
        if (sizes_.empty() && !perLine_) {
            if (size == size_)
                return;
            sizes_.assign(size_t(count_), size_);
        }
        sizes_[size_t(index)] = size;
    }
    // `count` lines, those added of `size`.
    void Resize(int count, int size)
    {
        if (sizes_.empty() && !perLine_) {
            if (count_ == 0)
                size_ = size; // (no line yet: the lines to come give the one size)
            if (count <= count_ || size == size_) {
                count_ = count;
                return;
            }
            sizes_.assign(size_t(count_), size_);
        }
        sizes_.resize(size_t(count), size);
        count_ = count;
    }
    // Every line of `size`.
    void Fill(int size)
    {
        size_ = size;
        if (perLine_)
            std::fill(sizes_.begin(), sizes_.end(), size);
        else
            sizes_.clear();
    }
    void Move(int fromIndex, int toIndex)
    {
        if (sizes_.empty())
            return;
        const int size = sizes_[size_t(fromIndex)];
        sizes_.erase(sizes_.begin() + fromIndex);
        sizes_.insert(sizes_.begin() + toIndex, size);
    }
    // Each size through `change`.
    template <typename F>
    void Change(F change)
    {
        size_ = change(size_);
        for (int& size : sizes_)
            size = change(size);
    }

private:
    std::vector<int> sizes_; // one a line, or none while they share size_
    int count_ = 0;
    int size_ = 0;
    bool perLine_ = false;
};

// Columns Left..Right and rows Top..Bottom, inclusive.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
    bool operator==(const TGridRect& o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TGetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value)>;
using TSetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, const String& Value)>;
using TMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;

// The drawing information of one axis, in client pixels: the fixed cells' extent with their
// lines, the first scrolled cell and how far the visible cells reach.
struct TGridAxisDrawInfo {
    int EffectiveLineWidth = 0;
    int FixedBoundary = 0;       // end of the fixed cells and their lines
    int GridBoundary = 0;        // end of the last visible cell's line, at most GridExtent
    int GridExtent = 0;          // the client width or height
    int LastFullVisibleCell = 0; // the last cell shown whole
    int FullVisBoundary = 0;     // end of that cell's line
    int FixedCellCount = 0;
    int FirstGridCell = 0;       // LeftCol or TopRow
    int GridCellCount = 0;       // ColCount or RowCount
};
struct TGridDrawInfo {
    TGridAxisDrawInfo Horz;
    TGridAxisDrawInfo Vert;
};

class TCustomGrid;

// The editor a grid places over its current cell: the framework's masked, multi-line edit
// without a border. Keys that move between cells (up, down, page keys, Tab with goTabs, and
// left/right at the ends of the text, Ctrl+Home/End) go to the grid's KeyDown; Escape restores
// the cell's text and hides the editor; each character passes the grid's KeyPress (OnKeyPress,
// Enter opens and closes the editor) and CanEditAcceptKey, and changes only where
// CanEditModify; every change of the text goes to the grid (SetEditText) as it is typed.
class TInplaceEdit : public TCustomMaskEdit {
public:
    explicit TInplaceEdit(TCustomGrid* grid);
    String ClassName() const override { return "TInplaceEdit"; }
    TCustomGrid* Grid() const { return grid_; }
    // The shown text; setting it does not go back to the grid.
    void SetEditText(const String& text);
    // The shown text in every character (a Unicode window's text); setting it does not go back
    // to the grid either.
    void SetEditWideText(const WideString& text);
    void Deselect();
    // Places the editor over `r` (SetWindowPos), then BoundsChanged, and shows it.
    void Move(const TRect& r);
    // Loads the current cell: its mask (GetEditMask), text (GetEditText) and limit (GetEditLimit).
    virtual void UpdateContents();
    bool KeyGoesToGrid(WORD key, TShiftState shift) const;

protected:
    void CreateParams(TCreateParams& params) override;
    // The formatting rectangle after a move: (2, 2, Width - 2, Height), caret in view.
    virtual void BoundsChanged();
    // What a change of the shown text writes into the current cell: the text.
    virtual String EditedText() { return Text(); }
    // Shows the current cell's text as UpdateContents loads it: SetEditText.
    virtual void ShowContents(const String& text) { SetEditText(text); }
    void Change() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Dispatch(TMessage& message) override;

private:
    friend class TCustomGrid;
    TCustomGrid* grid_;
    String original_;
    bool updating_ = false;
};

class TCustomGrid : public TCustomControl {
public:
    explicit TCustomGrid(TComponent* owner);
    ~TCustomGrid() override;
    String ClassName() const override { return "TCustomGrid"; }

    // Size
    int ColCount() const { return colWidths_.Count(); }
    int RowCount() const { return rowHeights_.Count(); }
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetFixedCols(int count);
    void SetFixedRows(int count);
    int DefaultColWidth() const { return defaultColWidth_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultColWidth(int width);  // all columns take it
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const
    {
        return col >= 0 && col < colWidths_.Count() ? colWidths_[col] : defaultColWidth_;
    }
    int RowHeights(int row) const
    {
        return row >= 0 && row < rowHeights_.Count() ? rowHeights_[row] : defaultRowHeight_;
    }
    // The heights of the rows from `first` to the last, for a pass over many rows with no call
    // per row: empty where the rows keep no height of their own (all are RowHeights(first) high).
    std::span<const int> RowHeightsFrom(int first) const { return rowHeights_.From(first); }
    void SetColWidths(int col, int width);
    void SetRowHeights(int row, int height);
    // Changes whenever a column's width or a row's height may have changed (for what is worked out
    // from them and kept).
    uint64_t LineSizesVersion() const { return lineSizesVersion_; }
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width);
    TGridOptions Options() const { return options_; }
    void SetOptions(const TGridOptions& options);
    bool DefaultDrawing = true;
    TColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor color);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle bars);

    // Position
    int Col() const { return current_.X; }
    int Row() const { return current_.Y; }
    void SetCol(int col);
    void SetRow(int row);
    int LeftCol() const { return topLeft_.X; }
    int TopRow() const { return topLeft_.Y; }
    void SetLeftCol(int col);
    void SetTopRow(int row);
    int VisibleColCount() const;
    int VisibleRowCount() const;
    TGridRect Selection() const;
    void SetSelection(const TGridRect& r);
    // selects r while the current cell stays where it is (it must lie inside r); the next move of
    // the current cell or of the anchor ends this selection as any other
    void SetSelectionAroundCurrent(const TGridRect& r);

    // Geometry
    TRect CellRect(int col, int row) const;
    void MouseToCell(int x, int y, int& col, int& row) const;
    TGridCoord MouseCoord(int x, int y) const;

    // Repaints
    virtual void InvalidateCell(int col, int row);
    void InvalidateCol(int col);
    void InvalidateRow(int row);
    void InvalidateGrid();

    // Editor
    bool EditorMode() const { return editorMode_; }
    void SetEditorMode(bool on);
    TInplaceEdit* InplaceEditor() const { return editor_; }
    virtual String GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const String& value);
    virtual String GetEditMask(int col, int row);  // OnGetEditMask; empty: no mask
    virtual int GetEditLimit() { return 0; }       // 0: no limit
    // Whether the editor takes a typed character / may change the text at all.
    virtual bool CanEditAcceptKey(char /*key*/) { return true; }
    virtual bool CanEditModify() { return true; }
    void ShowEditor();
    void HideEditor();

    TGridState GridState() const { return gridState_; }
    // Reloads the shown editor from the current cell (text, mask, limit) and places it again.
    void InvalidateEditor();
    // The drawing information of both axes as the grid stands (fixed cells only: FixedInfo).
    void CalcDrawInfo(TGridDrawInfo& info) const;
    void CalcFixedInfo(TGridDrawInfo& info) const;
    // The position of the sizing line while a column or row is being sized (-1: none).
    int SizingPos() const { return gridState_ == gsColSizing || gridState_ == gsRowSizing ? sizingPos_ : -1; }

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;
    TGetEditEvent OnGetEditText;
    TGetEditEvent OnGetEditMask;
    TSetEditEvent OnSetEditText;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;

    // Moves the current cell (and with moveAnchor the anchor of the selection) when
    // SelectCell allows it, scrolling it into view.
    void FocusCell(int col, int row, bool moveAnchor);
    void MoveColumn(int fromIndex, int toIndex);
    void MoveRow(int fromIndex, int toIndex);
    void DeleteColumn(int col);
    void DeleteRow(int row);

protected:
    void Paint() override;
    // Called by a paint with the columns and rows it is about to draw, before it draws any: a grid
    // that keeps its cells can ask for them to be fetched from memory all at once.
    virtual void FetchCellsToPaint(const std::vector<int>& /*cols*/, const std::vector<int>& /*rows*/) const {}
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    virtual bool SelectCell(int col, int row);
    virtual void TopLeftChanged();
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void ColumnMoved(int fromIndex, int toIndex);
    virtual void RowMoved(int fromIndex, int toIndex);
    virtual void SizeChanged(int /*oldColCount*/, int /*oldRowCount*/) {}
    virtual bool CanEditShow();
    virtual TInplaceEdit* CreateEditor();
    virtual void ChangeScale(int m, int d);
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void DoExit() override;
    void Resize() override;
    void Dispatch(TMessage& message) override;

    // Whether a press at (X, Y) starts sizing: with goColSizing a point inside the fixed rows
    // at the far edge of a scrolled column (from (7 - line width) / 2 pixels before its grid
    // line to 7 pixels after that start; lines wider than 6 pixels: on the line), with
    // goRowSizing a point inside the fixed columns at the far edge of a scrolled row. Fills the
    // state (gsNormal: no sizing), the column or row, the line's position and line - point.
    virtual void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                 TGridDrawInfo& FixedInfo);
    // Shows or hides (every call inverts) the sizing line at SizingPos across the grid.
    virtual void DrawSizingLine(const TGridDrawInfo& DrawInfo);
    // Moves the current cell (the selection's anchor too when MoveAnchor or without
    // goRangeSelect) when SelectCell allows it; with Show it is scrolled into view.
    void MoveColRow(int ACol, int ARow, bool MoveAnchor, bool Show);
    // The drag-scroll timer: identifier 1, every 60 ms while a range is selected or a row or
    // column is moved with the mouse; each tick with the mouse beyond the scrolled cells
    // scrolls one cell that way (the selection follows to the cell now at that edge).
    static constexpr UINT_PTR DragScrollTimerId = 1;
    static constexpr UINT DragScrollPeriod = 60;
    virtual void TimedScroll(int directionX, int directionY);

    // ---- the grid's mouse state set by a descendant
    // A descendant that kept a press for itself may hand it back: gsSelecting makes the mouse
    // select a range from there on (the drag-scroll timer runs as for the grid's own press),
    // gsNormal ends that. Sizing and moving start only from the grid's own press, so other
    // states are not taken.
    void SetGridState(TGridState state);

    // Moves the top-left scrolled cell; TopLeftChanged runs when it changed.
    void MoveTopLeft(int col, int row);
    // Where the thumb of the scroll bar `bar` (SB_VERT, SB_HORZ) stands for a SB_THUMBTRACK or
    // SB_THUMBPOSITION message: the message holds 16 bits of it, which wrap past 32,767 rows or
    // columns, so the bar's own 32-bit track position is read where its low 16 bits are the
    // message's (the thumb is at it); a message sent with a position of its own keeps that one.
    int ThumbPosition(int bar, const TMessage& m) const;
    // Whether a vertical scroll may copy the rows that stay in view instead of painting them
    // again (not when the picture depends on the position in the window).
    virtual bool CanScrollByCopy() const { return true; }
    // The height the rows may fill from the client top: the client height less what a
    // descendant keeps docked over the bottom (rows that end below it are not fully visible).
    virtual int RowsClientHeight() const { return ClientHeight(); }
    // Scrolls so that the cell is fully visible (when it can be).
    void ClampInView(int col, int row);
    void UpdateScrollBars();
    void UpdateEditor();
    bool HasFocusForDrawing() const;

private:
    friend class TInplaceEdit;
    friend class TInplaceEditHost;
    // One axis as the code shared by columns and rows sees it: the sizes, fixed count and
    // default size of its lines, and its coordinate in the current cell, the anchor and the
    // top-left cell.
    struct GridAxis {
        TLineSizes TCustomGrid::*sizes;
        int TCustomGrid::*fixed;
        int TCustomGrid::*defaultSize;
        int TGridCoord::*coord;
        bool horizontal;
    };
    static const GridAxis colAxis_;
    static const GridAxis rowAxis_;
    int LineCount(const GridAxis& a) const { return (this->*a.sizes).Count(); }
    int LineSize(const GridAxis& a, int index) const;
    // The client position of the line's start (as if in view).
    int LineStart(const GridAxis& a, int index) const;
    // The extent the axis' cells may fill: the client width, or RowsClientHeight.
    int AxisClientExtent(const GridAxis& a) const;
    // The fixed lines with their grid lines.
    int FixedExtent(const GridAxis& a) const;
    int LastVisibleLine(const GridAxis& a, bool full) const;
    int VisibleLineCount(const GridAxis& a) const;
    // The first scrolled line of the last page: the smallest that still shows the last line whole.
    int MaxFirstLine(const GridAxis& a) const;
    // The first scrolled line after the least scrolling that shows `index` whole (when it can be).
    int FirstLineShowing(const GridAxis& a, int index) const;
    void LineSizesChanged(const GridAxis& a);
    void SetLineSize(const GridAxis& a, int index, int size);
    void SetDefaultLineSize(const GridAxis& a, int size);
    void SetLineCount(const GridAxis& a, int count);
    void SetFixedLines(const GridAxis& a, int count, const char* tooMany);
    void MoveLine(const GridAxis& a, int fromIndex, int toIndex);
    void DeleteLine(const GridAxis& a, int index);
    bool WantsScrollBar(const GridAxis& a) const;
    void SetScrollBarInfo(const GridAxis& a, int bar);
    std::vector<int> ShownLines(const GridAxis& a) const; // the fixed lines, then the visible ones
    void CalcAxis(TGridAxisDrawInfo& axis, const GridAxis& a, bool fixedOnly) const;
    void InvertSizingLine(HDC dc, const TGridDrawInfo& info) const;
    void StartDragScroll();
    void StopDragScroll();
    void DragScrollTick();
    void InvalidateGridRect(const TGridRect& r);
    void ScrollMessage(int bar, TMessage& m);
    int ColLeft(int col) const { return LineStart(colAxis_, col); } // client x of the column's left edge
    int RowTop(int row) const { return LineStart(rowAxis_, row); }
    int LastVisibleCol(bool full) const { return LastVisibleLine(colAxis_, full); }
    int LastVisibleRow(bool full) const { return LastVisibleLine(rowAxis_, full); }
    int MaxTopRow() const { return MaxFirstLine(rowAxis_); }
    int MaxLeftCol() const { return MaxFirstLine(colAxis_); }

    TLineSizes colWidths_;
    TLineSizes rowHeights_;
    uint64_t lineSizesVersion_ = 0;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    int gridLineWidth_ = 1;
    TGridOptions options_;
    TColor fixedColor_ = clBtnFace;
    TScrollStyle scrollBars_ = ssBoth;
    TGridCoord current_{1, 1};
    TGridCoord anchor_{1, 1};
    // a selection that holds the current cell inside it, not at a corner (select all)
    bool heldSelection_ = false;
    TGridRect heldRect_{};
    TGridCoord topLeft_{1, 1};
    TGridState gridState_ = gsNormal;
    int sizingIndex_ = -1;
    int sizingPos_ = 0;
    int sizingOfs_ = 0;
    bool sizingLineShown_ = false;
    bool dragScrolling_ = false;
    TPoint lastMouse_;
    int moveFrom_ = -1;
    bool editorMode_ = false;
    bool updatingBars_ = false;
    TInplaceEdit* editor_ = nullptr;
    bool clickedCurrent_ = false;
};

class TGridCellStore;

// Text and an object per cell. The store is sparse and reaches beyond ColCount and RowCount
// (the string grid keeps hidden columns there); objects are not owned. Its rows are a vector of
// slot numbers over cells kept by column (GridsStore.h): reordering, taking out and putting back
// rows moves those numbers, never the cells.
class TStringGrid : public TCustomGrid {
public:
    explicit TStringGrid(TComponent* owner);
    ~TStringGrid() override;
    String ClassName() const override { return "TStringGrid"; }
    String Cells(int col, int row) const;
    // The same text without a copy: valid until the cell or the store changes.
    std::string_view CellView(int col, int row) const;
    void SetCells(int col, int row, const String& text);
    // The same for a text the caller keeps elsewhere (a buffer, a file's bytes): written into the
    // store as it lies, with no string made of it first.
    void SetCells(int col, int row, std::string_view text);
    // (a null text empties the cell: SetCells(c, r, {}) comes here, and a String of braces was empty)
    void SetCells(int col, int row, const char* text)
    {
        SetCells(col, row, text ? std::string_view(text) : std::string_view());
    }
    // SetCells without a repaint of the cell: for a load that repaints the whole grid once it
    // has written its cells.
    void StoreCellText(int col, int row, std::string_view text);
    // StoreCellText for rows firstRow, firstRow + 1, ... of one column (texts[k] at row
    // firstRow + k), written at once where the rows were just made.
    void StoreColumnTexts(int col, int firstRow, std::span<const std::string_view> texts);
    // StoreColumnTexts for the columns firstCol, firstCol + 1, ... of records of `fields` texts
    // each lying one after another (record k's text for column firstCol + f at
    // texts[k * fields + f]), at rows firstRow, firstRow + 1, ...
    void StoreRecordTexts(int firstCol, int firstRow, size_t fields, std::span<const std::string_view> texts);
    // Tells the store how many bytes of texts the columns from firstCol on are to hold in the
    // grid's rows (bytes[k] for column firstCol + k), before a load writes them a few rows at a
    // time: a column that holds nothing yet takes its room at once (see
    // TGridCellStore::ExpectTexts).
    void ExpectColumnTexts(int firstCol, std::span<const size_t> bytes);
    // Tells the store that no column's texts grow by more than `bytes` from here on (a file being
    // read: what it may give), SIZE_MAX to take that back: a column's room is reckoned for no more
    // (TGridCellStore::SetTextsToCome).
    void ExpectTextsAtMost(size_t bytes);
    // Tells the store how many bytes of texts column `col` is to hold once filled, where that is
    // known before its texts are written (TGridCellStore::ExpectColumnBytes).
    void ExpectColumnBytes(int col, size_t bytes);
    // Visits the texts of column `col` in rows first..last once each, in the order the store
    // keeps them: the quickest way through a column whose rows were reordered (a sort). `room`:
    // work room the visits leave alone, used where it is large enough (at least last - first + 1
    // entries may do), its contents lost.
    void ForEachColumnText(int col, int first, int last,
                           const std::function<void(int row, std::string_view text)>& visit,
                           std::span<int32_t> room = {}) const;
    // For each row first..last of the column, at [row - first]: bit n set (of the byte taken as
    // unsigned) where its text holds needles[n] (not empty; at most eight), at its start only
    // where the needle's flag says so. The column's texts are searched as one block. (Bytes of
    // the kind a filter's marks are, so that they can become them in place.)
    std::vector<char> ColumnRowsHolding(int col, int first, int last,
                                        const std::vector<std::pair<std::string_view, bool>>& needles) const;
    // Asks for the texts of the column a few rows below `row` to be fetched: a pass down a column
    // calls it once a row, as the rows of a sorted grid lie far apart in the store.
    void FetchCellsAhead(int col, int row) const;
    // Gives back the memory made ready ahead of the texts written (a sort or a filter, which
    // takes work room of its own, calls it first).
    void GiveBackStoreRoom();
    TObject* Objects(int col, int row) const;
    virtual void SetObjects(int col, int row, TObject* object);
    // Every cell of the store that holds an object (for owners that must free them).
    void ForEachObject(const std::function<void(int col, int row, TObject* object)>& visit) const;
    // A column's cells (RowCount lines) and a row's cells (ColCount lines) as string lists:
    // Put and PutObject write the cells, Clear empties them, Add fills the first empty cell
    // (-1 when none is), Insert and Delete raise EInvalidGridOperation.
    TStrings* Cols(int col);
    TStrings* Rows(int row);
    String GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const String& value) override;

    // The store's highest column that holds anything, plus one.
    int StoreColCount() const;
    // Changes with every write to the store (a text, an object, rows or columns moved): what
    // was read from the store while it stays the same still holds.
    uint64_t StoreGeneration() const { return storeGeneration_; }
    // The rows of a stored column that may hold an object: none from this row on.
    int StoreObjectRows(int col) const;
    // Visits the cells of the area col1..col2 x row1..row2 that hold a text or an object, column
    // by column; the store's empty rest of the area is never visited.
    void ForEachStoredCell(int col1, int row1, int col2, int row2,
                           const std::function<void(int col, int row)>& visit) const;
    // Rows taken out of the store together: their cells stay where they are, the block holds them.
    class TStoreRows;
    // The key of a row's record: it stays with the row wherever the row moves or is taken out
    // and put back, and names no other row ever (a row past the store's is given its place in
    // the store to hold one). 0 for a row below 0.
    uint64_t RowKey(int row);
    // The row holding the key (-1: no row of the grid does; it may be taken out, or gone).
    int RowWithKey(uint64_t key) const;
    // The rows of many keys, found in one pass (at [k] the row of keys[k], -1 as above).
    std::vector<int> RowsWithKeys(std::span<const uint64_t> keys) const;
    // A row of the grid or a row taken out of it holds the key.
    bool StoreHoldsRowKey(uint64_t key) const;
    // The same for many keys in one pass (at [k] for keys[k]).
    std::vector<char> StoreHoldsRowKeys(std::span<const uint64_t> keys) const;
    // The rows become new records (a file read over them): no key given so far names any of them.
    void ForgetRowKeys();
    // The key of a stored column, which moves with it (ColumnMoved); -1: no column holds it.
    uint64_t ColumnKey(int col);
    int ColumnWithKey(uint64_t key) const;

protected:
    void FetchCellsToPaint(const std::vector<int>& cols, const std::vector<int>& rows) const override;
    // Moves a stored column (texts and objects) to another index of the store, shifting those
    // between; widths and events are left alone.
    void MoveStoreColumn(int fromIndex, int toIndex);
    // Rotates the stored rows first..last-1 of every column so that row `middle` comes first
    // (texts and objects; heights and events are left alone).
    void RotateStoreRows(int first, int middle, int last);
    // Reorders the stored rows first..first+order.size()-1: new row first+i is old row
    // first+order[i]-base (`order` is a permutation of base..base+n-1).
    void PermuteStoreRows(int first, std::span<const int> order, int base = 0);
    // Drops the stored texts of rows from `rowCount` on; the objects there must already be gone.
    void TruncateStoreRows(int rowCount);
    // Takes the stored texts of the rows from `first` on that `gone` marks (gone[i] for row
    // first + i) into a block and closes up the other rows (texts and objects); the objects of
    // the rows that go must already be gone. The block's row of the k-th row that goes is k, or
    // with `inPlace` the row it stood at.
    std::shared_ptr<TStoreRows> TakeStoreRows(int first, const std::vector<char>& gone, bool inPlace);
    // The way back: of oldCount rows, those from `first` on make room, in their order, for
    // places.size() rows inserted at places[k] (rising, all at `first` or later). Inserted row k
    // takes the texts of row source(k).second of block source(k).first (moved out of it; empty
    // where the block is null) and no objects.
    void InsertStoreRows(int first, int oldCount, const std::vector<int>& places,
                         const std::function<std::pair<TStoreRows*, int>(size_t k)>& source);
    // The exact way back from TakeStoreRows (first, gone, block's inPlace) while the grid has
    // oldCount rows, as many as the take left: the rows `gone` marks take their places again with
    // their texts from the block, without objects; the rows that stayed fill the other places in
    // their order. Needs no list of the rows.
    void ReturnStoreRows(int first, int oldCount, const std::vector<char>& gone, TStoreRows& block);
    // A row filled with a copy of another row's cells (that row gone) takes its key.
    void SetStoreRowKey(int row, uint64_t key);
    // A column moved into place as a new one (or out as a removed one) names no earlier column.
    void ForgetStoreColumnKey(int col);
    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;

private:
    // SetCells' own: `mayLieInStore`, the text may lie in the store's own blocks.
    void WriteCell(int col, int row, std::string_view text, bool mayLieInStore);
    // The string list of a column or a row, made on first use.
    TStrings* LineStrings(bool column, int index);
    // The slot a block's row gives back to the store (moved out of the block), or a copy of it
    // where the block holds another store's rows.
    uint32_t SlotFromBlock(TStoreRows* block, int row);

public:
    class TStoreRows {
    public:
        TStoreRows() = default;
        TStoreRows(const TStoreRows&) = delete;
        TStoreRows& operator=(const TStoreRows&) = delete;
        // The rows still in the block are emptied and their slots freed.
        ~TStoreRows();
        // The text of a cell of the block (empty outside it); the objects of a row are its
        // owner's to keep beside it (SetObject), the block never frees them.
        String Text(int col, int row) const;
        TObject* Object(int col, int row) const;
        void SetObject(int col, int row, TObject* object);
        // The block holds an object in some cell.
        bool HasObjects() const { return !objects_.empty(); }
        // The key of a row of the block (0: none).
        uint64_t Key(int row) const;

    private:
        friend class TStringGrid;
        // The slot of a row of the block (TGridCellStore::kNoSlot: none).
        uint32_t Slot(int row) const;
        // Slots left in before_ written out to slots_.
        void WriteOutSlots();
        // The rows as the take found them let go (the slots written out first).
        void EndWhole();
        std::shared_ptr<TGridCellStore> store_;
        bool inPlace_ = false;
        TGridsVector<uint32_t> slots_; // by row of the block
        // while not empty: the take's marks, and the slots are before_'s at the rows they mark
        // (from first_ on) instead of slots_
        std::vector<char> gone_;
        std::vector<std::vector<TObject*>> objects_;
        // the store's rows as the take found them, while the way back may put them back whole:
        // the store's rows version after the take, and the take's first row and marks
        TGridsVector<uint32_t> before_;
        uint64_t version_ = 0;
        int first_ = 0;
        size_t marks_ = 0;
    };

private:
    std::shared_ptr<TGridCellStore> store_;
    uint64_t storeGeneration_ = 0;
    // the one block that keeps the rows as they stood before its take (a later take ends it)
    std::weak_ptr<TStoreRows> restorable_;
    std::map<std::pair<bool, int>, std::unique_ptr<TStrings>> lines_;
};

using TObjStringGrid = TStringGrid;

QUELM_DECLARE_EXCEPTION(EInvalidGridOperation, Exception)
