#pragma once
// The string grid's vocabulary: cell kinds and alignments, cell graphics, row records, the option
// objects the grid owns (sorting, filter, footer, printing, looks, hints) and the event types.
// TPlusStringGrid itself is in PlusGrid.h.
#include "components/grid/BaseGrid.h"
#include "components/grid/DrawRoutines.h"
#include "components/grid/PlusHintInfo.h"
#include "components/grid/PlusObj.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "platform/rtl/DateUtils.h"

QUELM_DECLARE_EXCEPTION(EPlusGridError, Exception)
// A file that another program cut short while the grid read it: the grid holds the records that
// lay whole before the cut, and the message names the file and how many were read.
QUELM_DECLARE_EXCEPTION(EPlusGridFileCut, EReadError)

class TCustomImageList;
class TTimer;
class THintWindow;
struct THintInfo;

// What a cell's graphic is; ctEmpty is never stored (the answer for a cell without a graphic).
enum TCellType : uint8_t {
    ctBitmap, ctIcon, ctNone, ctImageList, ctCheckBox, ctDataCheckBox, ctRotated, ctDataImage, ctNode, ctRadio,
    ctEmpty, ctImages, ctPicture, ctFilePicture, ctValue, ctProgress, ctComment, ctButton, ctBitButton,
    ctVirtCheckBox, ctRowCheckBox, ctProgressPie, ctSummary, ctRangeIndicator, ctXPProgress, ctInterface,
    ctScrollbar, ctRadioButton, ctBalloon, ctShape, ctRating
};
enum TCellVAlign { vaTop, vaBottom, vaCenter, vaUnderText, vaAboveText, vaFull };
enum TCellHAlign { haLeft, haRight, haCenter, haBeforeText, haAfterText, haFull };
enum TCellBorder { cbTop, cbLeft, cbRight, cbBottom };
using TCellBorders = TSet<TCellBorder>;

// The graphic of one cell, kept in the cell's properties; the grid frees it with them.
class TCellGraphic : public TPersistent {
public:
    TCellGraphic() = default;
    ~TCellGraphic() override;
    String ClassName() const override { return "TCellGraphic"; }
    // Copies everything but the held objects (CellData, CellData2) and CellVariant.
    void Assign(TPersistent* source) override;
    // The drawn size of a picture graphic in a box of width x height (by CellAngle's fit mode).
    TSize FitPictureSize(int width, int height) const;

    TCellType CellType = ctNone;
    TObject* CellData = nullptr;   // or a colour, by type (CellColor)
    TObject* CellData2 = nullptr;  // or a colour, by type (CellColor2)
    TColor CellColor = clNone;     // the colour held in the first data slot
    TColor CellColor2 = clNone;    // the colour held in the second data slot
    TCellVAlign CellVAlign = vaTop;
    TCellHAlign CellHAlign = haLeft;
    int CellIndex = 0;
    bool CellTransparent = false;
    bool CellCreated = false;
    bool CellBoolean = false;
    int CellAngle = 0;
    double CellValue = 0;
    int CellErrFrom = 0;
    int CellErrLen = 0;
    String CellText;
    int CellVariant = 0;
};

// One hidden row: its cells (all real columns, each string with its cell record) and height.
class TGridItem : public TObject {
public:
    TGridItem() = default;
    TGridItem(const TGridItem&) = delete;
    TGridItem& operator=(const TGridItem&) = delete;
    int Idx = 0;
    int Height = 0;
    int Level = 0;
    // Hidden by a contracting node: expanding a node brings back only such rows, so rows hidden
    // otherwise stay hidden inside an expanded node.
    bool ByNode = false;
    // The row's text in the grouped column, taken out of its lines while the grid is grouped by
    // that column (the shown rows keep it in their group's header row).
    bool HasGroupText = false;
    String GroupText;
    // The record's lines, one per real column: the cell's text and its cell record. A record
    // parked with a block of rows (Park) makes its lines from the block when first asked.
    class TLines {
    public:
        explicit TLines(const TGridItem* item) : item_(item) {}
        TStringList* operator->() const { return item_->Lines(); }
        operator TStringList*() const { return item_->Lines(); }

    private:
        const TGridItem* item_;
    };
    const TLines Items{this};
    TStringList* Lines() const;
    // The record stands for row `index` of a block of rows taken out of the store together,
    // with `cols` lines; nothing is copied until the lines are asked for.
    void Park(std::shared_ptr<TStringGrid::TStoreRows> block, int index, int cols);
    bool Parked() const { return parked_ != nullptr; }
    // The block and row the record is parked at (null when it is not parked).
    TStringGrid::TStoreRows* ParkedBlock() const { return parked_.get(); }
    int ParkedIndex() const { return parkedIndex_; }
    // A line's text and record, read from the block while parked (without making the lines).
    int LineCount() const { return parked_ ? parkedCols_ : lines_ ? lines_->Count() : 0; }
    String LineText(int col) const;
    TObject* LineObject(int col) const;
    // The key of the row's record (TStringGrid::RowKey), which it takes back with it.
    uint64_t RowKey() const;
    void SetRowKey(uint64_t key) { rowKey_ = key; }

private:
    mutable uint64_t rowKey_ = 0; // (taken from the block once unparked)
    // made when first asked for: a parked record has none
    mutable std::unique_ptr<TStringList> lines_;
    mutable std::shared_ptr<TStringGrid::TStoreRows> parked_;
    int parkedIndex_ = 0;
    int parkedCols_ = 0;
};

// The grid's hidden rows: records sorted by their real row. The rows that one filter level
// hides are first kept as an index (their real rows, heights and places in one block of
// texts) and become records only when a record is asked for, so that a filter over many rows
// and its clearing make no record per row. Reads and changes through the vector-like
// interface make the pending records first; size() and empty() do not.
class THiddenRowList {
public:
    struct TPendingLevel {
        int level = 0;
        int cols = 0;
        std::shared_ptr<TStringGrid::TStoreRows> block;
        std::vector<int> reals;     // rising
        std::vector<int> blockRows; // the row of each in the block; empty: BlockRow's rule
        std::vector<int> heights;   // one per row, or one for all
        // The block keeps the store's rows where they stood: the k-th row's block row is its
        // real row (else k), when blockRows is empty.
        bool inPlace = false;
        // A level hidden while no other row was may keep a mark per row instead of the lists:
        // row maskFirst + i (its real row) is hidden when mask[i]; maskCount rows are marked.
        int maskFirst = 0;
        std::vector<char> mask;
        size_t maskCount = 0;
        int rowsLeft = 0; // the grid's rows once the level was hidden
        size_t Count() const { return mask.empty() ? reals.size() : maskCount; }
        int BlockRow(size_t k) const
        {
            return !blockRows.empty() ? blockRows[k] : inPlace ? reals[k] : int(k);
        }
        // The marks turned into the list of real rows (nothing to do when listed already).
        void Expand();
    };
    THiddenRowList() = default;
    THiddenRowList(const THiddenRowList&) = delete;
    THiddenRowList& operator=(const THiddenRowList&) = delete;
    std::vector<TGridItem*>& Items() const;
    using iterator = std::vector<TGridItem*>::iterator;
    iterator begin() const { return Items().begin(); }
    iterator end() const { return Items().end(); }
    TGridItem*& operator[](size_t i) const { return Items()[i]; }
    TGridItem*& front() const { return Items().front(); }
    size_t size() const;
    bool empty() const { return size() == 0; }
    void swap(std::vector<TGridItem*>& other) { Items().swap(other); }
    iterator insert(iterator at, TGridItem* item) { return Items().insert(at, item); }
    iterator erase(iterator first, iterator last) { return Items().erase(first, last); }
    void clear() { Items().clear(); }
    // A level hidden as an index; the real rows of every hidden row, rising, without making records.
    void AddPending(TPendingLevel level) { pending_.push_back(std::move(level)); }
    std::vector<int> Reals() const;
    // The pending level `level` taken out (false when that level has records or none is pending).
    bool TakePending(int level, TPendingLevel& out);
    // Drops the pending levels; their blocks' records are passed to `release`.
    void DropPending(const std::function<void(TObject*)>& release);
    // A record (not one pending) holds the row key; pending rows keep theirs in their block.
    bool RecordHoldsRowKey(uint64_t key) const;
    // The same for many keys, going through the records once (at [k] for keys[k]).
    std::vector<char> RecordsHoldRowKeys(std::span<const uint64_t> keys) const;

private:
    mutable std::vector<TGridItem*> items_;
    mutable std::vector<TPendingLevel> pending_;
};

// Grouping options and colours.
class TGrouping : public TPersistent {
public:
    String ClassName() const override { return "TGrouping"; }
    void Assign(TPersistent* source) override;
    bool MergeHeader = false;
    bool MergeSummary = false;
    TColor HeaderColor = clNone;
    TColor HeaderColorTo = clNone;
    TColor HeaderTextColor = clNone;
    bool HeaderUnderline = false;
    TColor HeaderLineColor = clBlue;
    int HeaderLineWidth = 2;
    bool Summary = false;
    TColor SummaryColor = clNone;
    TColor SummaryColorTo = clNone;
    TColor SummaryTextColor = clNone;
    bool SummaryLine = false;
    TColor SummaryLineColor = clBlue;
    int SummaryLineWidth = 2;
    bool ShowGroupCount = false;
    String GroupCountFormat;
    bool AutoSelectGroup = false;
};

enum TSortDirection { sdAscending, sdDescending };
// ---- sorting types (PlusGridSort.cpp)
// How two cells of a column compare; chosen per column by OnGetFormat or detected from the text.
enum TSortStyle {
    ssAutomatic, ssAlphabetic, ssNumeric, ssDate, ssAlphaNoCase, ssAlphaCase, ssShortDateEU, ssShortDateUS,
    ssCustom, ssFinancial, ssAnsiAlphaCase, ssAnsiAlphaNoCase, ssRaw, ssHTML, ssImages, ssCheckBox, ssUnicode,
    ssDateTime, ssTime, ssAlphaNumeric, ssAlphaNumericNoCase
};
enum TSortBlankPosition { blFirst, blLast };
enum TIndexSortKey { ikShift, ikCtrl };
class TPlusStringGrid;

// The sort state and options of a grid: read by the header painting and the sorts.
class TSortSettings : public TPersistent {
public:
    explicit TSortSettings(TPlusStringGrid* grid = nullptr);
    ~TSortSettings() override;
    String ClassName() const override { return "TSortSettings"; }
    // Copies every setting but IgnoreCase and SortOnVirtualCells (glyphs by content).
    void Assign(TPersistent* source) override;
    // Raises Exception "Sort row should be smaller than number of fixed rows" (Row unchanged)
    // for a row at or beyond the grid's FixedRows.
    void SetRow(int value);
    void SetShow(bool value); // invalidates the grid
    TBitmap* UpGlyph() const { return upGlyph_.get(); }
    TBitmap* DownGlyph() const { return downGlyph_.get(); }
    TBitmap* IndexUpGlyph() const { return indexUpGlyph_.get(); }
    TBitmap* IndexDownGlyph() const { return indexDownGlyph_.get(); }
    // The setters copy the given picture; the settings keep their own.
    void SetUpGlyph(TBitmap* value);
    void SetDownGlyph(TBitmap* value);
    void SetIndexUpGlyph(TBitmap* value);
    void SetIndexDownGlyph(TBitmap* value);
    // The header colours of the sorted column; a change repaints the last fixed row.
    TColor HeaderColor() const { return headerColor_; }
    TColor HeaderColorTo() const { return headerColorTo_; }
    TColor HeaderMirrorColor() const { return headerMirrorColor_; }
    TColor HeaderMirrorColorTo() const { return headerMirrorColorTo_; }
    void SetHeaderColor(TColor value) { SetHeader(headerColor_, value); }
    void SetHeaderColorTo(TColor value) { SetHeader(headerColorTo_, value); }
    void SetHeaderMirrorColor(TColor value) { SetHeader(headerMirrorColor_, value); }
    void SetHeaderMirrorColorTo(TColor value) { SetHeader(headerMirrorColorTo_, value); }

    TPlusStringGrid* Grid = nullptr; // not owned
    int Column = -1;
    int Row = 0;
    bool Show = false;
    bool IndexShow = false;
    bool Full = true;
    bool SingleColumn = false;
    bool IgnoreBlanks = false;
    TSortBlankPosition BlankPos = blFirst;
    bool AutoFormat = true;
    TSortDirection Direction = sdAscending;
    bool NormalCellsOnly = false;
    bool FixedCols = false;
    bool AutoColumnMerge = false;
    TColor IndexColor = clYellow;
    TSortDirection InitSortDirection = sdAscending;
    bool UndoSort = false;
    bool SortOnVirtualCells = true;
    bool AutoSortForGrouping = true;
    bool IgnoreCase = false;
    TIndexSortKey IndexSortKey = ikShift;

private:
    void SetHeader(TColor& field, TColor value);
    std::unique_ptr<TBitmap> upGlyph_, downGlyph_, indexUpGlyph_, indexDownGlyph_;
    TColor headerColor_ = clNone;
    TColor headerColorTo_ = clNone;
    TColor headerMirrorColor_ = clNone;
    TColor headerMirrorColorTo_ = clNone;
};

using TGetFormatEvent =
    std::function<void(TObject* Sender, int ACol, TSortStyle& AStyle, String& aPrefix, String& aSuffix)>;
using TCustomCompareEvent = std::function<void(TObject* Sender, const String& str1, const String& str2, int& Res)>;
using TRawCompareEvent = std::function<void(TObject* Sender, int ACol, int Row1, int Row2, int& Res)>;
using TRowUpdateEvent = std::function<void(TObject* Sender, int OldRow, int NewRow)>;
using TCanSortEvent = std::function<void(TObject* Sender, int ACol, bool& DoSort)>;
using TClickSortEvent = std::function<void(TObject* Sender, int ACol)>;

// ---- find types (PlusGridFind.cpp)
enum TCellSearchOption {
    soMatchCase, soMatchFull, soMatchExpression, soRowByRow, soMatchStart, soCurrentRowOnly, soCurrentColumnOnly,
    soIncludeFixed, soAutoGoto, soIgnoreHTML, soBackward, soIncludeHiddenColumns, soPresetColumn, soPresetRow,
    soSelectionOnly, soIncludeHiddenRows
};
using TCellSearchOptions = TSet<TCellSearchOption>;
enum TSearchAction { saFindFirst, saFindPrevious, saFindNext };
using TSearchEditChangeEvent = std::function<void(TObject* Sender, const String& Value, bool& DefaultSearch)>;
using TSearchFooterActionEvent =
    std::function<void(TObject* Sender, const String& Value, int ACol, int ARow, TSearchAction SearchAction)>;
class TSearchPanel;
class TPlusStringGridCheck;
class TFilterPattern;

// ---- auto-size types (PlusGridAutoSize.cpp)
// Places the bounding box (CxCos + CySin wide, CxSin + CyCos high) of a text rotated by Angle
// degrees in R by the alignments; R.Left and R.Top become the point where the text output
// starts.
void PlaceRectForAngle(TRect& R, TAlignment HAlign, TVAlignment VAlign, int CyCos, int CxSin, int CySin, int CxCos,
                       int Angle);

// ---- footer panel types (PlusGridFooter.cpp)
class TPlusStringGrid;
class TFooterPanel;
enum TFooterStyle { fsFixedLastRow, fsColumnPreview, fsCustomPreview, fsCustomPaint };
using TCalcFooterEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value)>;
using TFooterPaintEvent = std::function<void(TObject* Sender, int AColumn, TCanvas* Canvas, TRect ARect)>;

// The floating footer's settings: a strip docked under the cells that shows the grid's last row
// (which then is a fixed footer row the grid does not paint) or a preview of the current row.
// Every setter stores the value and repaints the strip; FooterStyle and Visible also decide
// whether the last row is the grid's fixed footer.
class TFloatingFooter : public TPersistent {
public:
    explicit TFloatingFooter(TPlusStringGrid* grid) : grid_(grid) {}
    String ClassName() const override { return "TFloatingFooter"; }
    // Copies CalculateHiddenRows, Color, Column, CustomTemplate, FooterStyle, ShowHint, then
    // Visible through its setter; BorderColor and OnCalcFooter stay.
    void Assign(TPersistent* source) override;

    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor value);
    bool CalculateHiddenRows = true;
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    int Column() const { return column_; }
    void SetColumn(int value);
    const String& CustomTemplate() const { return customTemplate_; }
    void SetCustomTemplate(const String& value);
    TFooterStyle FooterStyle() const { return footerStyle_; }
    void SetFooterStyle(TFooterStyle value);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    TCalcFooterEvent OnCalcFooter;

    // The strip's height while visible (the grid's DefaultRowHeight keeps it).
    int FooterHeight = 22;
    // Whether the calculations fill the footer row.
    bool Calculate = true;
    void Repaint();

private:
    TPlusStringGrid* grid_;
    TColor borderColor_ = clNone;
    TColor color_ = clBtnFace;
    int column_ = 0;
    String customTemplate_;
    TFooterStyle footerStyle_ = fsFixedLastRow;
    bool showHint_ = false;
    bool visible_ = false;
};

// The strip itself, a child of the grid aligned to its bottom.
class TFooterPanel : public TPanel {
public:
    explicit TFooterPanel(TPlusStringGrid* grid);
    String ClassName() const override { return "TFooterPanel"; }
    // The template with every "<#N>" tag replaced by the current row's text in column N (a tag
    // whose content is no number is dropped).
    String ExpandTemplate(const String& templ);
    // The fixed columns' widths plus those from the grid's left column to its last one.
    int ColumnsWidth();
    // The rectangle mirrored in the client width in right-to-left mode.
    TRect MirrorRect(bool rightToLeft, const TRect& r);
    // The grid column under x (fixed columns first, then from the left column); -1 beyond the last.
    int ColumnAt(int x);
    int HintColumn() const { return hintColumn_; }

protected:
    void Paint() override;
    void WndProc(TMessage& message) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void CreateWnd() override;

private:
    void PaintFixedLastRow(int width);
    void PaintPreviewFrame(const TRect& area);
    TPlusStringGrid* grid_;
    int hintColumn_ = -1;
};

// ---- selection queries and look border types (PlusGridSelection.cpp)
// A pop-up form that never takes activation (the column drag image is shown in one).
class TNoActiveForm : public TForm {
public:
    explicit TNoActiveForm(TComponent* owner);
    String ClassName() const override { return "TNoActiveForm"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
};

// ---- filter types (PlusGridFilter.cpp)
enum TFilterCells { fcVirtual, fcNormal, fcStripHTML, fcCalculated, fcRow };
enum TFilterOperation { foSHORT, foNONE, foAND, foXOR, foOR };

// One filter condition on a column's text.
class TFilterData : public TPersistent {
public:
    String ClassName() const override { return "TFilterData"; }
    void Assign(TPersistent* source) override;
    int16_t Column = 0;
    String Condition;
    bool CaseSensitive = true;
    TFilterCells Data = fcVirtual;
    String Prefix;
    String Suffix;
    TFilterOperation Operation = foSHORT;
};

// The grid's filter conditions, applied in their order.
class TFilter : public TPersistent {
public:
    explicit TFilter(TPlusStringGrid* grid = nullptr) : grid_(grid) {}
    String ClassName() const override { return "TFilter"; }
    int Count() const { return int(items_.size()); }
    TFilterData* Add();
    TFilterData* Items(int index) const; // EListError out of range
    void Clear() { items_.clear(); }
    // The first item of the column, or a new one for it.
    TFilterData* GetColumnFilter(int Col);
    void RemoveColumnFilter(int Col); // every item of the column; repaints its header cell
    bool HasColumnFilter(int Col) const;

private:
    TPlusStringGrid* grid_;
    std::vector<std::unique_ptr<TFilterData>> items_;
};

// The look of the filter drop-down list.
class TFilterDropDown : public TPersistent {
public:
    TFilterDropDown();
    ~TFilterDropDown() override;
    String ClassName() const override { return "TFilterDropDown"; }
    // Copies all but AutoSize.
    void Assign(TPersistent* source) override;
    TFont* Font() const { return font_.get(); }
    TBitmap* Glyph() const { return glyph_.get(); }
    TBitmap* GlyphActive() const { return glyphActive_.get(); }
    void SetGlyph(TBitmap* value);       // copies; fires OnChange
    void SetGlyphActive(TBitmap* value); // copies; fires OnChange
    bool AutoSize = false;
    TColor Color = clWindow;
    bool ColumnWidth = false;
    int Height = 150;
    int Width = 150;
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TBitmap> glyph_, glyphActive_;
};

using TFilterSelectEvent = std::function<void(TObject* Sender, int Column, int ItemIndex, const String& FriendlyName,
                                              String& FilterCondition)>;
using TGetColumnFilterEvent = std::function<void(TObject* Sender, int Column, TStrings* Filter)>;
using TCustomFilterEvent = std::function<void(TObject* Sender, int ARow, bool& AcceptRow)>;

enum TBackGroundDisplay { bdTile, bdFixed, bdGradientHorz, bdGradientVert };
enum TBackGroundCells { bcNormal, bcFixed, bcAll };
// The picture or gradient behind the cells. Every setter stores the value and repaints the
// grid, changed or not; the picture is copied.
class TBackGround : public TPersistent {
public:
    explicit TBackGround(TPlusStringGrid* grid = nullptr);
    ~TBackGround() override;
    String ClassName() const override { return "TBackGround"; }
    void Assign(TPersistent* source) override;
    int Top() const { return top_; }
    void SetTop(int value);
    int Left() const { return left_; }
    void SetLeft(int value);
    TBackGroundDisplay Display() const { return display_; }
    void SetDisplay(TBackGroundDisplay value);
    TBitmap* Bitmap() const { return bitmap_.get(); }
    void SetBitmap(TBitmap* value);
    TBackGroundCells Cells() const { return cells_; }
    void SetCells(TBackGroundCells value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TColor ColorTo() const { return colorTo_; }
    void SetColorTo(TColor value);
    bool HasPicture() const { return bitmap_ && !bitmap_->Empty(); }
    bool IsGradient() const { return display_ == bdGradientHorz || display_ == bdGradientVert; }

private:
    void Changed();
    TPlusStringGrid* grid_;
    int top_ = 0;
    int left_ = 0;
    TBackGroundDisplay display_ = bdTile;
    std::unique_ptr<TBitmap> bitmap_;
    TBackGroundCells cells_ = bcNormal;
    TColor color_ = clWindow;
    TColor colorTo_ = clBtnFace;
};

// Cells grow in height / width while the user types.
class TSizeWhileTyping : public TPersistent {
public:
    String ClassName() const override { return "TSizeWhileTyping"; }
    bool Height = false;
    bool Width = false;
};

enum TColumnSizeLocation { clRegistry, clIniFile };
enum TAutoSizeRows { arAll, arNormal, arFixed };
// Column stretching and where the column layout is stored.
class TColumnSize : public TPersistent {
public:
    explicit TColumnSize(TPlusStringGrid* grid = nullptr) : grid_(grid) {}
    String ClassName() const override { return "TColumnSize"; }
    void Assign(TPersistent* source) override;
    bool Save = false;
    String Key;     // registry key (clRegistry) or ini file name (clIniFile)
    String Section; // registry subkey or ini section of the values
    bool Stretch() const { return stretch_; }
    // Stores the value; a grid with a parent stretches at once.
    void SetStretch(bool value);
    int StretchColumn = -1; // -1: the last column
    bool SynchWithGrid = false;
    bool SynchNormalCellsOnly = false;
    TColumnSizeLocation Location = clRegistry;
    TAutoSizeRows Rows = arAll;

private:
    TPlusStringGrid* grid_;
    bool stretch_ = false;
};

// HTML export settings; kept, copied and streamed with the grid.
class THTMLSettings : public TPersistent {
public:
    THTMLSettings() : ColWidths(std::make_unique<TIntList>(-1, -1)) {}
    String ClassName() const override { return "THTMLSettings"; }
    // Copies every setting but ExportImages.
    void Assign(TPersistent* source) override;
    bool AutoPreview = false;
    bool ConvertSpecialChars = false;
    bool NonBreakingText = false;
    bool SaveColor = true;
    bool SaveFonts = true;
    String FooterFile;
    String HeaderFile;
    int BorderSize = 1;
    int CellSpacing = 0;
    int CellPadding = 0;
    String TableStyle;
    String PrefixTag;
    String SuffixTag;
    String Summary;
    int Width = 100;
    bool XHTML = false;
    bool ExportImages = true;
    std::unique_ptr<TIntList> ColWidths;
};

enum TPrintPosition { ppNone, ppTopLeft, ppTopRight, ppTopCenter, ppBottomLeft, ppBottomRight, ppBottomCenter };
enum TPrintBorders { pbNoborder, pbSingle, pbDouble, pbVertical, pbHorizontal, pbAround, pbAroundVertical,
                     pbAroundHorizontal, pbCustom };
enum TPrinterOrientation { poPortrait, poLandscape };
enum TFitToPage { fpNever, fpGrow, fpShrink, fpAlways, fpCustom };
// Print settings; kept, copied and streamed with the grid.
class TPrintSettings : public TPersistent {
public:
    explicit TPrintSettings(TPlusStringGrid* grid = nullptr);
    String ClassName() const override { return "TPrintSettings"; }
    // Copies every setting (fonts and title lines by content); any other source raises
    // EConvertError "Invalid class typecast".
    void Assign(TPersistent* source) override;
    TPrintPosition Time = ppNone;
    TPrintPosition Date = ppNone;
    TPrintPosition PageNr = ppNone;
    TPrintPosition Title = ppNone;
    String DateFormat = "dd/mm/yyyy";
    String PageNumSep = "/";
    String TitleText;
    TStringList* TitleLines() const { return titleLines_.get(); }
    void SetTitleLines(TStringList* value);
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* value);
    TFont* FixedFont() const { return fixedFont_.get(); }
    void SetFixedFont(TFont* value);
    TFont* HeaderFont() const { return headerFont_.get(); }
    void SetHeaderFont(TFont* value);
    TFont* FooterFont() const { return footerFont_.get(); }
    void SetFooterFont(TFont* value);
    TPrintBorders Borders = pbSingle;
    TPenStyle BorderStyle = psSolid;
    TColor BorderColor = clBlack;
    bool Centered = true;
    bool RepeatFixedRows = false;
    bool RepeatFixedCols = false;
    int FooterSize = 0;
    int HeaderSize = 0;
    int LeftSize = 0;
    int RightSize = 0;
    int ColumnSpacing = 0;
    int RowSpacing = 0;
    int TitleSpacing = 0;
    TPrinterOrientation Orientation = poPortrait;
    String PagePrefix;
    String PageSuffix;
    int PageNumberOffset = 0;
    int MaxPagesOffset = 0;
    int FixedWidth = 0;
    int FixedHeight = 0;
    bool UseFixedHeight = false;
    bool UseFixedWidth = false;
    TFitToPage FitToPage = fpNever;
    String JobName;
    bool NoAutoSize = false;
    bool NoAutoSizeRow = false;
    bool PrintGraphics = false;
    bool UseDisplayFont = true;
    bool UseDefaultOrientation = false;

private:
    std::unique_ptr<TStringList> titleLines_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TFont> fixedFont_;
    std::unique_ptr<TFont> headerFont_;
    std::unique_ptr<TFont> footerFont_;
};

enum TDragScrollDirectionFlag { dsdUp, dsdDown, dsdLeft, dsdRight };
using TDragScrollDirection = TSet<TDragScrollDirectionFlag>;
// Scrolling while something is dragged near the grid's edges.
class TDragScrollOptions : public TPersistent {
public:
    String ClassName() const override { return "TDragScrollOptions"; }
    void Assign(TPersistent* source) override;
    bool Active = false;
    int InitialDelay = 1000; // ms before the first step
    int RepeatDelay = 250;   // ms between the next ones
    int TopMargin = 50;
    int BottomMargin = 50;
    int LeftMargin = 50;
    int RightMargin = 50;
};

enum TScrollType { ssNormal, ssFlat, ssEncarta };
enum TScrollHintType { shNone, shVertical, shHorizontal, shBoth };
enum TScrollBarAlways { saNone, saVert, saHorz, saBoth };

using TCellsChangedEvent = std::function<void(TObject* Sender, const TRect& R)>;
using TGridColorEvent =
    std::function<void(TObject* Sender, int ARow, int ACol, TGridDrawState AState, TBrush* ABrush, TFont* AFont)>;
using TGridAlignEvent =
    std::function<void(TObject* Sender, int ARow, int ACol, TAlignment& HAlign, TVAlignment& VAlign)>;
using TGridBorderEvent =
    std::function<void(TObject* Sender, int ARow, int ACol, TPen* APen, TCellBorders& Borders)>;
using TCustomCellDrawEvent = std::function<void(TObject* Sender, TCanvas* Canvas, int ACol, int ARow,
                                                TGridDrawState AState, TRect ARect, bool Printing)>;
using TIsFixedCellEvent = std::function<void(TObject* Sender, int ARow, int ACol, bool& IsFixed)>;
using TCanEditCellEvent = std::function<void(TObject* Sender, int ARow, int ACol, bool& CanEdit)>;
using TClickCellEvent = std::function<void(TObject* Sender, int ARow, int ACol)>;
using TCheckBoxClickEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool State)>;
using TScrollCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, int ScrollPosition, int ScrollMin, int ScrollMax)>;
using TSearchFooterActionEvent =
    std::function<void(TObject* Sender, const String& Value, int ACol, int ARow, TSearchAction SearchAction)>;
using TButtonClickEvent = std::function<void(TObject* Sender, int ACol, int ARow)>;
using TGridHintEvent = std::function<void(TObject* Sender, int ARow, int ACol, String& hintstr)>;
using TGridWideHintEvent = std::function<void(TObject* Sender, int ARow, int ACol, WideString& hintstr)>;
using TOfficeHintEvent = std::function<void(TObject* Sender, int ACol, int ARow, TPlusHintInfo* OfficeHint)>;
using TIsPasswordCellEvent = std::function<void(TObject* Sender, int ARow, int ACol, bool& IsPassword)>;
using TWordWrapEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& WordWrap)>;
using THasComboEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& HasComboBox)>;
using THasSpinEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& HasSpinEdit)>;
using TGetColumnFilterEvent = std::function<void(TObject* Sender, int Column, TStrings* Filter)>;
using TDateTimeChangeEvent = std::function<void(TObject* Sender, int ACol, int ARow, TDateTime ADateTime)>;
using TGetEditMaskEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value)>;
using TSelectionChanged = std::function<void(TObject* Sender, int ALeft, int ATop, int ARight, int ABottom)>;
using TAutoDeleteRowEvent = std::function<void(TObject* Sender, int ARow)>;
using TRowDisjunctSelectEvent = std::function<void(TObject* Sender, int ARow, bool AState, bool& Allow)>;
using TRowDisjunctSelectedEvent = std::function<void(TObject* Sender, int ARow)>;
using TScrollHintEvent = std::function<void(TObject* Sender, int ARow, String& hintstr)>;
using TDragScrollEvent =
    std::function<void(TObject* Sender, int ATopRow, int ALeftCol, TDragScrollDirection& Direction, bool& CanScroll)>;
using TEndColumnSizeEvent = std::function<void(TObject* Sender, int ACol)>;
using TEndRowSizeEvent = std::function<void(TObject* Sender, int ARow)>;
using TColumnSizeEvent = std::function<void(TObject* Sender, int ACol, int& AWidth)>;
using TGridGradientEvent = std::function<void(TObject* Sender, int ARow, int ACol, TColor& Color, TColor& ColorTo,
                                              TColor& ColorMirror, TColor& ColorMirrorTo,
                                              TCellGradientDirection& GD)>;
enum THoverFixedCells { hfNone, hfFixedRows, hfFixedColumns, hfAll };
enum TIntelliPan { ipVertical, ipHorizontal, ipBoth, ipNone };
enum TInvalidEntryIcon { ieNone, ieInfo, ieWarning, ieError };

// ---- row nodes: the look of node glyphs and tree lines (PlusGridNodes.cpp)
enum TNodeType { cnFlat, cn3D, cnGlyph, cnLeaf, cnXP };
class TPlusStringGrid;
class TCellNode : public TPersistent {
public:
    explicit TCellNode(TPlusStringGrid* grid);
    ~TCellNode() override;
    String ClassName() const override { return "TCellNode"; }
    // Copies all nine properties (the glyphs by content).
    void Assign(TPersistent* source) override;
    TColor Color = clSilver;
    TColor NodeColor = clBlack;
    bool ExpandOne = false;
    TNodeType NodeType() const { return nodeType_; }
    void SetNodeType(TNodeType value);
    TBitmap* ExpandGlyph() const { return expandGlyph_; }
    void SetExpandGlyph(TBitmap* value);
    TBitmap* ContractGlyph() const { return contractGlyph_; }
    void SetContractGlyph(TBitmap* value);
    bool ShowTree() const { return showTree_; }
    void SetShowTree(bool value);
    bool ShowTreeFull() const { return showTreeFull_; }
    void SetShowTreeFull(bool value);
    int NodeIndent() const { return nodeIndent_; }
    void SetNodeIndent(int value);
    TColor TreeColor() const { return treeColor_; }
    void SetTreeColor(TColor value);

private:
    void Changed();
    TPlusStringGrid* grid_;
    TNodeType nodeType_ = cnXP;
    TBitmap* expandGlyph_;
    TBitmap* contractGlyph_;
    bool showTree_ = true;
    bool showTreeFull_ = true;
    int nodeIndent_ = 12;
    TColor treeColor_ = clGray;
};
using TNodeEvent = std::function<void(TObject* Sender, int ARow, int ARowReal, bool& Allow)>;
using TNodeDoneEvent = std::function<void(TObject* Sender, int ARow, int ARowReal)>;

// ---- controls in cells (PlusGridControls.cpp)
using TRadioClickEvent = std::function<void(TObject* Sender, int ACol, int ARow, int AIdx)>;
using TButtonClickEvent = std::function<void(TObject* Sender, int ACol, int ARow)>;
using TRatingChangeEvent = std::function<void(TObject* Sender, int ACol, int ARow, double& NewRate, bool& Allow)>;
using TCanAddRowEvent = std::function<void(TObject* Sender, bool& CanAdd)>;
using TCanInsertRowEvent = std::function<void(TObject* Sender, int ARow, bool& CanInsert)>;
using TGetCheckTextEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value)>;
using TColorSelectEvent = std::function<void(TObject* Sender, int ACol, int ARow, TColor Color, const String& Value)>;
using TImageSelectEvent = std::function<void(TObject* Sender, int ACol, int ARow, int Index)>;

// ---- looks and colour styles (PlusGridLooks.cpp)
enum TGridLook { glStandard, glSoft, glClassic, glVirel, glXP, glListView, glVista, glWin7, glOffice2007, glCustom };
// The look of check boxes and radio buttons in cells (the framework has a TControlStyle of its own).
enum TCellControlStyle { csClassic, csFlat, csWinXP, csKestrix, csVirel, csGlyph, csTheme };
// The colours of fixed cells under the looks above glClassic.
struct TFixedLookColors {
    TColor From = clNone, To = clNone, MirrorFrom = clNone, MirrorTo = clNone;
    TColor HoverFrom = clNone, HoverTo = clNone, HoverMirrorFrom = clNone, HoverMirrorTo = clNone, HoverBorder = clNone;
    TColor DownFrom = clNone, DownTo = clNone, DownMirrorFrom = clNone, DownMirrorTo = clNone, DownBorder = clNone;
};

// The look of the controls and progress bars in cells, and the fixed-cell gradients.
class TControlLook : public TPersistent {
public:
    explicit TControlLook(TPlusStringGrid* grid);
    ~TControlLook() override;
    String ClassName() const override { return "TControlLook"; }
    void Assign(TPersistent* source) override;
    // Back to the constructed colours.
    void ResetColors();

    TColor Color() const { return color_; }
    void SetColor(TColor value) { Store(color_, value); }
    TColor CommentColor() const { return commentColor_; }
    void SetCommentColor(TColor value) { Store(commentColor_, value); }
    TBitmap* CheckedGlyph() const { return checkedGlyph_.get(); }
    void SetCheckedGlyph(TBitmap* value) { CopyGlyph(checkedGlyph_.get(), value); }
    TBitmap* UnCheckedGlyph() const { return unCheckedGlyph_.get(); }
    void SetUnCheckedGlyph(TBitmap* value) { CopyGlyph(unCheckedGlyph_.get(), value); }
    TBitmap* RadioOnGlyph() const { return radioOnGlyph_.get(); }
    void SetRadioOnGlyph(TBitmap* value) { CopyGlyph(radioOnGlyph_.get(), value); }
    TBitmap* RadioOffGlyph() const { return radioOffGlyph_.get(); }
    void SetRadioOffGlyph(TBitmap* value) { CopyGlyph(radioOffGlyph_.get(), value); }
    // These also write the grid's fixed-look colours (see the implementation for which skip
    // clNone and which repaint).
    TColor FixedGradientFrom() const { return gradient_[0]; }
    void SetFixedGradientFrom(TColor value);
    TColor FixedGradientTo() const { return gradient_[1]; }
    void SetFixedGradientTo(TColor value);
    TColor FixedGradientMirrorFrom() const { return gradient_[2]; }
    void SetFixedGradientMirrorFrom(TColor value);
    TColor FixedGradientMirrorTo() const { return gradient_[3]; }
    void SetFixedGradientMirrorTo(TColor value);
    TColor FixedGradientHoverFrom() const { return gradient_[4]; }
    void SetFixedGradientHoverFrom(TColor value);
    TColor FixedGradientHoverTo() const { return gradient_[5]; }
    void SetFixedGradientHoverTo(TColor value);
    TColor FixedGradientHoverMirrorFrom() const { return gradient_[6]; }
    void SetFixedGradientHoverMirrorFrom(TColor value);
    TColor FixedGradientHoverMirrorTo() const { return gradient_[7]; }
    void SetFixedGradientHoverMirrorTo(TColor value);
    TColor FixedGradientHoverBorder() const { return gradient_[8]; }
    void SetFixedGradientHoverBorder(TColor value);
    TColor FixedGradientDownFrom() const { return gradient_[9]; }
    void SetFixedGradientDownFrom(TColor value);
    TColor FixedGradientDownTo() const { return gradient_[10]; }
    void SetFixedGradientDownTo(TColor value);
    TColor FixedGradientDownMirrorFrom() const { return gradient_[11]; }
    void SetFixedGradientDownMirrorFrom(TColor value);
    TColor FixedGradientDownMirrorTo() const { return gradient_[12]; }
    void SetFixedGradientDownMirrorTo(TColor value);
    TColor FixedGradientDownBorder() const { return gradient_[13]; }
    void SetFixedGradientDownBorder(TColor value);
    int CheckSize() const { return checkSize_; }
    void SetCheckSize(int value) { Store(checkSize_, value); }
    int RadioSize() const { return radioSize_; }
    void SetRadioSize(int value) { Store(radioSize_, value); }
    TCellControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TCellControlStyle value) { Store(controlStyle_, value); }
    bool DropDownAlwaysVisible() const { return dropDownAlwaysVisible_; }
    void SetDropDownAlwaysVisible(bool value) { Store(dropDownAlwaysVisible_, value); }
    bool SpinButtonsAlwaysVisible() const { return spinButtonsAlwaysVisible_; }
    void SetSpinButtonsAlwaysVisible(bool value) { Store(spinButtonsAlwaysVisible_, value); }
    bool FlatButton() const { return flatButton_; }
    void SetFlatButton(bool value) { Store(flatButton_, value); }
    bool NoDisabledCheckRadioLook() const { return noDisabledCheckRadioLook_; }
    void SetNoDisabledCheckRadioLook(bool value) { Store(noDisabledCheckRadioLook_, value); }
    bool NoDisabledButtonLook() const { return noDisabledButtonLook_; }
    void SetNoDisabledButtonLook(bool value) { Store(noDisabledButtonLook_, value); }
    int ProgressMarginX() const { return progressMarginX_; }
    void SetProgressMarginX(int value) { Store(progressMarginX_, value); }
    int ProgressMarginY() const { return progressMarginY_; }
    void SetProgressMarginY(int value) { Store(progressMarginY_, value); }
    bool ProgressXP() const { return progressXP_; }
    void SetProgressXP(bool value) { Store(progressXP_, value); }
    // plain fields
    bool FixedDropDownButton = false;
    bool CheckAlwaysActive = false;
    bool RadioAlwaysActive = false;
    TColor ProgressBorderColor = clGray;

private:
    template <typename T>
    void Store(T& field, T value)
    {
        field = value;
        Repaint();
    }
    void Repaint();
    void CopyGlyph(TBitmap* own, TBitmap* value);
    void SetGradient(int index, TColor value, bool skipNone, bool repaint);
    TPlusStringGrid* grid_;
    TColor color_ = clBlack;
    TColor commentColor_ = clRed;
    std::unique_ptr<TBitmap> checkedGlyph_, unCheckedGlyph_, radioOnGlyph_, radioOffGlyph_;
    std::array<TColor, 14> gradient_{};
    int checkSize_ = 15;
    int radioSize_ = 10;
    TCellControlStyle controlStyle_ = csTheme;
    bool dropDownAlwaysVisible_ = false;
    bool spinButtonsAlwaysVisible_ = false;
    bool flatButton_ = false;
    bool noDisabledCheckRadioLook_ = false;
    bool noDisabledButtonLook_ = false;
    int progressMarginX_ = 2;
    int progressMarginY_ = 2;
    bool progressXP_ = false;
};

// The look of progress cells; every change fires OnChange (the grid repaints).
class TGridProgressAppearance : public TPersistent {
public:
    String ClassName() const override { return "TGridProgressAppearance"; }
    void Assign(TPersistent* source) override;
    void Changed();
#define QUELM_PROGRESS_PROPERTY(type, name, initial)                                                          \
public:                                                                                                        \
    type name() const { return name##_; }                                                                      \
    void Set##name(type value)                                                                                 \
    {                                                                                                          \
        if (name##_ == value)                                                                                  \
            return;                                                                                            \
        name##_ = value;                                                                                       \
        Changed();                                                                                             \
    }                                                                                                          \
                                                                                                               \
private:                                                                                                       \
    type name##_ = initial;
    QUELM_PROGRESS_PROPERTY(TColor, CompleteColor, clRed)
    QUELM_PROGRESS_PROPERTY(TColor, CompleteFontColor, clBlue)
    QUELM_PROGRESS_PROPERTY(TColor, UnCompleteColor, clNone)
    QUELM_PROGRESS_PROPERTY(TColor, UnCompleteFontColor, clWindowText)
    QUELM_PROGRESS_PROPERTY(TColor, Level0Color, TColor(0x00FF00))
    QUELM_PROGRESS_PROPERTY(TColor, Level0ColorTo, TColor(0xE1FFE1))
    QUELM_PROGRESS_PROPERTY(TColor, Level1Color, TColor(0x00FFFF))
    QUELM_PROGRESS_PROPERTY(TColor, Level1ColorTo, TColor(0xCAFFFF))
    QUELM_PROGRESS_PROPERTY(TColor, Level2Color, TColor(0x53AAFF))
    QUELM_PROGRESS_PROPERTY(TColor, Level2ColorTo, TColor(0xA8D3FF))
    QUELM_PROGRESS_PROPERTY(TColor, Level3Color, TColor(0x0000FF))
    QUELM_PROGRESS_PROPERTY(TColor, Level3ColorTo, TColor(0xCACAFF))
    QUELM_PROGRESS_PROPERTY(int, Level1Perc, 70)
    QUELM_PROGRESS_PROPERTY(int, Level2Perc, 90)
    QUELM_PROGRESS_PROPERTY(TColor, BorderColor, clBlack)
    QUELM_PROGRESS_PROPERTY(bool, ShowBorder, false)
    QUELM_PROGRESS_PROPERTY(bool, Stacked, false)
    QUELM_PROGRESS_PROPERTY(bool, ShowPercentage, true)
    QUELM_PROGRESS_PROPERTY(bool, CompletionSmooth, true)
    QUELM_PROGRESS_PROPERTY(bool, ShowGradient, true)
    QUELM_PROGRESS_PROPERTY(int, Steps, 11)
#undef QUELM_PROGRESS_PROPERTY
public:
    BYTE Style = 0;
    TNotifyEvent OnChange;
};

// The mark of modified rows.
class TShowModified : public TPersistent {
public:
    String ClassName() const override { return "TShowModified"; }
    void Assign(TPersistent* source) override;
    bool Enabled = false;
    TColor Color() const { return color_; }
    // Stores and fires OnChange, also for an unchanged colour.
    void SetColor(TColor value);
    TNotifyEvent OnChange;

private:
    TColor color_ = clYellow;
};

// ---- hints and balloons (PlusGridHints.cpp)
// The font name of wide-text hints: the grid sets it to its own font's before every hint.
extern String HintFontName;
// A hint window that measures and draws mini-HTML, and encoded wide text on one line.
class THTMLHintWindow : public THintWindow {
public:
    explicit THTMLHintWindow(TComponent* owner);
    String ClassName() const override { return "THTMLHintWindow"; }
    // The measured size of the text, without margins.
    TRect CalcHintRect(int maxWidth, const String& hint, void* data) override;
    // Shown at rect's top-left, the text's size plus 16 (wide text 8) by 4, kept on the screen.
    void ActivateHint(const TRect& rect, const String& hint) override;
    void ActivateHintData(const TRect& rect, const String& hint, void* data) override;
    int TextWidth = 0;
    int TextHeight = 0;
    TRect ShownRect;

protected:
    void Paint() override;

private:
    TSize Measure(const String& hint, int maxWidth);
    WideString wideText_; // the decoded wide text of the current hint
    TBitmap measure_;
};

class TBalloonSettings : public TPersistent {
public:
    String ClassName() const override { return "TBalloonSettings"; }
    // Copies all but Transparency; Enable without its event.
    void Assign(TPersistent* source) override;
    bool Enable() const { return enable_; }
    void SetEnable(bool value); // stores and fires OnEnableChange
    int AutoHideDelay = -1;      // ms; -1 the system's
    TColor BackgroundColor = clNone;
    int InitialDelay = -1;
    int ReshowDelay = -1;
    TColor TextColor = clNone;
    BYTE Transparency = 0; // the balloon's alpha is 255 - Transparency
    TNotifyEvent OnEnableChange;
    bool Created = false;

private:
    bool enable_ = false;
};
using TGridHintEvent = std::function<void(TObject* Sender, int ARow, int ACol, String& HintStr)>;
// Makes a window layered and translucent (alpha 0 clear .. 255 opaque), updated from its own
// picture of r; nothing where the system has no layered windows.
void ShowLayeredWindowAlpha(HWND wnd, TColor colorKey, BYTE alpha, const TRect& r);

// ---- file import and cell exchange events (PlusGridCsv.cpp, PlusGridIO.cpp)
using TGridProgressEvent = std::function<void(TObject* Sender, short progress)>;
using TCellSaveLoadEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value)>;
// ---- clipboard events (PlusGridClipboard.cpp)
using TBeforeCellPasteWideEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, WideString& Value, bool& Allow)>;
using TAfterCellPasteWideEvent = std::function<void(TObject* Sender, int ACol, int ARow, const WideString& Value)>;

// ---- cell editing events and the editor classes the grid owns (PlusGridEditors.cpp)
class TPlusInplaceEdit;
class TGridCombo;
class TGridUniCombo;
class TGridEditBtn;
class TGridUnitEditBtn;
class TGridSpin;
class TGridUniEdit;
class TGridUniEditBtn;
class TGridUniMemo;
class TGridCheckBox;
class TScrollBar;
class TGridButton;
class TGridDatePicker;
class TEditLink;
class TGridTransEdit;
class TPlusRichEdit;
using TGetEditorTypeEvent = std::function<void(TObject* Sender, int ACol, int ARow, TEditorType& AEditor)>;
using TGetEditorPropEvent = std::function<void(TObject* Sender, int ACol, int ARow, TEditLink* AEditLink)>;
using TEditChangeEvent = std::function<void(TObject* Sender, int ACol, int ARow, String Value)>;
using TCellValidateEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value, bool& Valid)>;
using TCellValidateWideEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, WideString& Value, bool& Valid)>;
using TEditCellDoneEvent = std::function<void(TObject* Sender, int ACol, int ARow)>;
using TGetEditWideTextEvent = std::function<void(TObject* Sender, int ACol, int ARow, WideString& Value)>;
using TSetEditWideTextEvent = std::function<void(TObject* Sender, int ACol, int ARow, const WideString& Value)>;
using TCustomStrToDateEvent = std::function<void(TObject* Sender, String Value, TDateTime& ADate)>;
using TComboChangeEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, int AItemIndex, String ASelection)>;
using TComboObjectChangeEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, int AItemIndex, String ASelection, TObject* AObject)>;
using TSpinClickEvent = std::function<void(TObject* Sender, int ACol, int ARow, int AValue, bool UpDown)>;
using TFloatSpinClickEvent = std::function<void(TObject* Sender, int ACol, int ARow, double AValue, bool UpDown)>;
using TDateTimeSpinClickEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TDateTime AValue, bool UpDown)>;
using TEllipsClickEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& S)>;
using TClipboardEvent = std::function<void(TObject* Sender, bool& Allow)>;
using TClipboardPasteCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, String& Value, bool& Allow)>;
using TClipboardAfterPasteCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, String Value)>;
using TDblClickCellEvent = std::function<void(TObject* Sender, int ARow, int ACol)>;
using TRowChangingEvent = std::function<void(TObject* Sender, int OldRow, int NewRow, bool& Allow)>;
using TColChangingEvent = std::function<void(TObject* Sender, int OldCol, int NewCol, bool& Allow)>;
using TCellChangingEvent =
    std::function<void(TObject* Sender, int OldRow, int OldCol, int NewRow, int NewCol, bool& Allow)>;

// ---- HTML form controls, OLE drag and drop, auxiliary edits: their classes follow the grid
// (PlusGridForms.cpp, PlusGridDragDrop.cpp, PlusGridAuxEdits.cpp)
class TControlEdit;
class TControlCombo;
class TDragDropSettings;
class TGridDropTarget;
class TArrowWindow;
class TDragCellsWindow;
using TControlEditDoneEvent = std::function<void(TObject* Sender, int ARow, int ACol, const String& CtrlID,
                                                 const String& CtrlType, const String& CtrlVal)>;
using TControlComboListEvent =
    std::function<void(TObject* Sender, int ARow, int ACol, const String& CtrlID, const String& CtrlType,
                       const String& CtrlVal, TStringList* Values, bool& Edit, int& DropCount)>;
using TControlComboSelectEvent = std::function<void(TObject* Sender, int ARow, int ACol, int ItemIndex,
                                                    const String& CtrlID, const String& CtrlValue)>;
using TOleDragDropEvent = std::function<void(TObject* Sender, int ARow, int ACol, const String& data, bool& Allow)>;
using TOleDragStartEvent = std::function<void(TObject* Sender, int ARow, int ACol)>;
using TOleDragStopEvent = std::function<void(TObject* Sender, int OLEEffect)>;
using TOleDragOverEvent = std::function<void(TObject* Sender, int ARow, int ACol, bool& Allow)>;
using TOleDroppedEvent = std::function<void(TObject* Sender, const TGridRect& ARect)>;
using TOleDropColEvent = std::function<void(TObject* Sender, int ARow, int ACol, int DropCol)>;
using TOleDropFileEvent =
    std::function<void(TObject* Sender, int ARow, int ACol, const String& FileName, bool& Allow)>;
using TOleDropURLEvent = std::function<void(TObject* Sender, int ARow, int ACol, const String& URL, bool& Allow)>;
