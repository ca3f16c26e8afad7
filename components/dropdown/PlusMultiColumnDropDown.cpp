/*
 * Ties a multi-column list in a pop-up to the text of an edit. On opening, the grid copies the
 * columns and looks of the drop-down, but reads item texts from it while drawing; grid row r
 * stands for item r - 1. A choice comes back through a row change, a confirmed row or type-ahead
 * and ends in itemIndex_, while filling_ keeps the control's own row moves from counting as
 * choices. Free functions beside them supply lookup completion, style colours and column widths.
 */
#include "components/dropdown/PlusMultiColumnDropDown.h"

#include "platform/win/WinGdi.h"
#include "platform/win/WinWindow.h"

#include <algorithm>
#include <cmath>

namespace PlusMultiColumnDropDown {

// ---------------------------------------------------------------- columns and items

TDropDownColumn::TDropDownColumn(TCollection* c) : TCollectionItem(c) {}

void TDropDownColumn::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TDropDownColumn*>(Source)) {
        Width = s->Width;
        Color = s->Color;
        Alignment = s->Alignment;
        Ellipsis = s->Ellipsis;
        // The font's content is copied into this column's own font object, so later changes to one
        // column's font do not reach the other.
        font_->Assign(s->font_.get());
        ColumnType = s->ColumnType;
        Header = s->Header;
        Wordwrap = s->Wordwrap;
        AutoSize = s->AutoSize;
        return;
    }
    TCollectionItem::Assign(Source);
}

void TDropDownItem::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TDropDownItem*>(Source)) {
        ImageIndex = s->ImageIndex;
        text_->Assign(*s->text_);
        return;
    }
    TCollectionItem::Assign(Source);
}

String TDropDownItem::TextOf(int col) const
{
    // An item may hold fewer texts than there are columns; a missing one, or a negative column,
    // reads as empty.
    return col >= 0 && col < text_->Count() ? text_->Strings(col) : String();
}

// ---------------------------------------------------------------- shared rules

TLookupCompletion CompleteFromLookup(const TStringList* lookup, const String& text, int caret,
                                     const std::function<bool(int)>& usable)
{
    TLookupCompletion r;
    // For the text "ab" a caret of 9 becomes 2 and counts as the end, while -1 becomes 0 and ends
    // the search below.
    caret = std::clamp(caret, 0, int(text.size()));
    // only a caret at the end of the typed text completes: an edit inside it stays as typed
    if (caret != int(text.size()))
        return r;
    const String key = AnsiUpperCase(text.substr(0, size_t(caret)));
    // Set before the search, so a caller learns the typed length even when nothing matches.
    r.TypedLength = int(key.size());
    if (key.empty() || !lookup)
        return r;
    for (int i = 0; i < lookup->Count(); ++i) {
        const String& candidate = lookup->Strings(i);
        // The length test comes first, so a shorter candidate is never compared. Both sides are
        // upper-cased, which makes the match ignore case.
        if (candidate.size() < key.size() || AnsiUpperCase(candidate.substr(0, key.size())) != key)
            continue;
        if (usable && !usable(i))
            continue;
        // The first usable entry in lookup order wins: "be" against "Berlin" gives the text
        // "berlin" with a TypedLength of 2, so the last four letters are the completion.
        r.Matched = true;
        r.Index = i;
        // the user's own letters are kept; the lookup text supplies the rest, at most 255
        r.Text = text.substr(0, key.size()) + candidate.substr(key.size(), 255);
        return r;
    }
    return r;
}

namespace {

// One style's colours. The font colour counts only when fontSet is true; otherwise the header font
// keeps the colour it has.
struct StyleRow {
    uint8_t style;
    TColor header, headerTo;
    bool fontSet;
    TColor font;
    uint8_t sel;
    TColor line;
};

constexpr StyleRow kStyleRows[] = {
    {0, 0xD68759, 0x933803, true, 0xFFFFFF, 1, 0x962D00},  {1, 0xBDA4A5, 0x957475, false, 0, 1, 0x947C7C},
    {2, 0x82C0AF, 0x447A63, false, 0, 1, 0x588060},        {3, 0x808080, 0x808080, false, 0, 1, 0x808080},
    {4, 0xFFEFE3, 0xFFD2AF, true, 0x723708, 1, 0xFFD2AF},  {5, 0xF2F1F0, 0xC9C2BD, true, 0x433C37, 1, 0x5C534C},
    {7, 0xEBEEEF, 0x7E9898, true, 0xFFFFFF, 1, 0x962D00},  {9, 0xF8F7F6, 0xE8E0DB, true, 0x8B4215, 1, 0x74706F},
    {10, 0xFFFDF9, 0xFFFAF0, true, 0, 2, 0xFCF2DA},        {11, 0xFDFBFA, 0xFDF3EB, true, 0, 3, 0xFBD6B8},
};

} // namespace

// Looks the style up in the table first, then in two groups with colours of their own. A number
// that none of them knows, such as 8, or 13 to 15 without laterStyles, changes nothing and does
// not call setSelectionStyle.
void ApplyColumnListStyle(uint8_t Style, const TColumnListLook& look, bool laterStyles,
                          const std::function<void(uint8_t)>& setSelectionStyle)
{
    for (const StyleRow& row : kStyleRows) {
        if (row.style != Style)
            continue;
        look.HeaderColor = row.header;
        look.HeaderColorTo = row.headerTo;
        if (row.fontSet)
            look.HeaderFont->Color = row.font;
        setSelectionStyle(row.sel);
        look.LineColor = look.FixedLineColor = row.line;
        look.SelectionTextColor = 0;
        return;
    }
    if (Style == 6 || Style == 12) {
        look.FixedLineColor = Style == 6 ? 0 : 0x808080;
        look.LineColor = Style == 6 ? 0xC0C0C0 : 0x808080;
        look.HeaderColor = look.HeaderColorTo = clBtnFace;
        // The callback runs before the selection colours are written, so the values set below hold
        // whatever it changes.
        setSelectionStyle(0);
        look.SelectionColor = look.SelectionColorTo = clHighlight;
        look.HeaderFont->Color = 0;
        look.SelectionTextColor = clHighlightText;
        return;
    }
    if (laterStyles && Style >= 13 && Style <= 15) {
        look.LineColor = look.FixedLineColor = 0xEEDDCF;
        look.HeaderColor = Style == 13 ? 0xEDDBCD : Style == 14 ? 0xEDE9E5 : 0x828282;
        // With clNone as the second colour, TPlusColGrid::DrawCell fills the header flat instead
        // of drawing a gradient.
        look.HeaderColorTo = clNone;
        setSelectionStyle(0);
        look.SelectionColor = look.SelectionColorTo = 0x6CD0FF;
        look.HeaderFont->Color = Style == 15 ? 0xD7D7D6 : 0x5B391E;
        look.SelectionTextColor = 0;
    }
}

std::vector<int> ColumnWidthsToFill(const std::vector<int>& widths, int width)
{
    std::vector<int> out;
    if (widths.empty())
        return out;
    // Starting at 1 keeps the division below from hitting zero when the widths add up to 0. It
    // also leaves the result slightly short: {50, 50} for a width of 202 gives a factor of 2 and
    // the widths 100 and 100.
    double total = 1;
    for (int w : widths)
        total += w;
    const double factor = width / total;
    double err = 0;
    for (int w : widths) {
        const double e = w * factor;
        const long r = std::lrint(e); // nearest, ties to even
        // Carries the rounding loss from column to column and hands out a pixel once it passes 1.
        // Three columns that come to 10.4 each get 10, 10 and 11, with 0.2 carried on.
        err += e - double(r);
        if (err > 1.0) {
            out.push_back(int(r) + 1);
            err -= 1.0;
        } else {
            out.push_back(int(r));
        }
    }
    return out;
}

// ---------------------------------------------------------------- the list grid

TPlusColGrid::TPlusColGrid(TComponent* AOwner)
    : TColumnListGrid(AOwner)
{
    SetFixedCols(0);
    SetFixedRows(1);
    TGridOptions o = Options();
    o << goHorzLine;
    o << goRowSelect;
    o >> goRangeSelect;
    o >> goDrawFocusSelected;
    SetOptions(o);
    DefaultDrawing = false;
    // The base grid gets no lines of its own; DrawCellLines draws them inside the cells with
    // lineWidth_.
    TStringGrid::SetGridLineWidth(0);
    SetLeftCol(0); // without fixed columns the first column is the first scrolled one
}

void TPlusColGrid::LoadFromDropDown(TPlusMultiColumnDropDown* d)
{
    if (!d)
        return;
    // Kept beyond this call, because CellContent reads the items through it at each drawing
    // instead of holding a copy.
    dropDown_ = d;
    columns_->Assign(d->Columns());
    SetColCount(std::max(1, columns_->Count()));
    const int n = d->Items()->Count();
    // A grid needs more rows than fixed rows, so the order differs: without items the header goes
    // before the count drops to 1, and with items the count grows before row 0 is fixed. Three
    // items give four rows, with the first item in row 1.
    if (n == 0) {
        SetFixedRows(0);
        SetRowCount(1);
    } else {
        SetRowCount(n + 1);
        SetFixedRows(1);
        SetRow(1);
    }
    for (int i = 0; i < columns_->Count(); ++i)
        SetColWidths(i, columns_->Items(i)->Width);
    LineColor = d->LineColor;
    FixedLineColor = d->FixedLineColor;
    HeaderColor = d->HeaderColor;
    HeaderColorTo = d->HeaderColorTo;
    HeaderHeight = d->HeaderHeight;
    headerFont_->Assign(d->HeaderFont());
    SetImages(d->Images());
    SetDefaultRowHeight(d->DropDownRowHeight);
    // Follows the default row height, so that the header ends with its own height and not that of
    // the item rows.
    SetRowHeights(0, HeaderHeight);
    TGridOptions o = Options();
    if (d->ColumnSizing)
        o << goColSizing;
    else
        o >> goColSizing;
    SetOptions(o);
    AutoSizeColumns();
    AutoSizeRows();
}

void TPlusColGrid::CellContent(int col, int row, String& text, int& image)
{
    image = -1;
    // The header row, and the single blank row of an empty list, have no item behind them and fall
    // back to the grid's own cell text without an image.
    if (!dropDown_ || row < 1 || row - 1 >= dropDown_->Items()->Count()) {
        text = Cells(col, row);
        return;
    }
    const TDropDownItem* item = dropDown_->Items()->Items(row - 1);
    text = item->TextOf(col);
    // Each image column of a row shows the same picture, as the index belongs to the item and not
    // to the column.
    if (col < columns_->Count() && columns_->Items(col)->ColumnType == ctImage)
        image = item->ImageIndex;
}

// Takes only the top left corner from CellRect and the size from the column width and row height,
// so a cell reported smaller still gets its whole area. A cell without a visible area is moved to
// the origin but keeps its size: 80 by 20 gives (0, 0, 80, 20), not an empty rectangle.
TRect TPlusColGrid::GetCellBounds(int ACol, int ARow) const
{
    TRect r = CellRect(ACol, ARow);
    if (r.Width() <= 0 || r.Height() <= 0)
        r = TRect(0, 0, 0, 0);
    r.Right = r.Left + ColWidths(ACol);
    r.Bottom = r.Top + RowHeights(ARow);
    return r;
}

// a cell's grid lines: the fixed lines on the header, the cell lines (LineWidth wide) below it
void TPlusColGrid::DrawCellLines(TCanvas* c, const TRect& r, bool header)
{
    const TGridOptions o = Options();
    int half;
    if (!header) {
        if (lineWidth_ > 0)
            c->Pen->Color = LineColor;
        c->Pen->Width = std::max(1, lineWidth_);
        // Moves the pen's centre inward so that the line falls inside the cell: widths 1 and 2
        // give 1, width 3 gives 2.
        half = (lineWidth_ + 1) / 2;
    } else {
        c->Pen->Color = FixedLineColor;
        c->Pen->Width = 1;
        half = 1;
    }
    // A line width of 0 removes the lines between items, while the header keeps its one-pixel
    // lines.
    if (lineWidth_ > 0 || header) {
        if (o.Contains(header ? goFixedHorzLine : goHorzLine)) {
            c->MoveTo(r.Left - half + 1, r.Bottom - half);
            c->LineTo(r.Right - half + 1, r.Bottom - half);
        }
        if (o.Contains(header ? goFixedVertLine : goVertLine)) {
            c->MoveTo(r.Right - half, r.Bottom - half);
            c->LineTo(r.Right - half, r.Top - half);
        }
    }
}

// Paints a cell in layers: background, grid lines, image, then text. DefaultDrawing is off, so
// whatever is left out here stays unpainted. An OnDropDownDrawItem handler replaces all of it and
// must paint the whole cell.
void TPlusColGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    TCanvas* c = Canvas();
    TPlusMultiColumnDropDown* d = dropDown_;
    if (d && d->OnDropDownDrawItem) {
        d->OnDropDownDrawItem(d, col, row, c, rect);
        return;
    }
    const bool first = col == FixedCols(), last = col == ColCount() - 1;
    // Position of the cell within the row, for DrawSelection: 0 is the only column, 1 the first, 2
    // the last and 3 one between. Three columns give 1, 3, 2.
    const int kind = first && last ? 0 : first ? 1 : last ? 2 : 3;
    TRect r = GetCellBounds(col, row);
    const bool header = row < FixedRows();
    const bool known = col < columns_->Count() && col >= FixedCols();
    TColor background = Color();
    TAlignment alignment = taLeftJustify;
    bool wrap = false, ellipsis = false;
    String text = Cells(col, row);
    int image = -1;
    if (known) {
        const TDropDownColumn* column = columns_->Items(col);
        background = column->Color;
        alignment = column->Alignment;
        wrap = column->Wordwrap;
        ellipsis = column->Ellipsis;
        c->Font->Assign(column->Font());
        if (!header)
            CellContent(col, row, text, image);
    } else {
        c->Font->Assign(headerFont_.get());
    }
    if (d && d->OnDropDownGetItemText)
        d->OnDropDownGetItemText(d, col, row, text);
    const bool selected = !header && state.Contains(gdSelected);
    if (!header && !selected) {
        c->Brush->Style = bsSolid;
        c->Brush->Color = background;
        c->Pen->Color = background;
        c->Pen->Width = 1;
        c->Rectangle(r);
    } else if (selected) {
        if (d)
            d->DrawSelection(c, r, kind, int(background));
        else {
            c->Brush->Color = clActiveCaption;
            c->FillRect(r);
        }
    } else {
        // The column's header replaces the text gathered above, including what
        // OnDropDownGetItemText returned for this cell.
        text = dropDown_ && known ? columns_->Items(col)->Header : String();
        image = -1;
        if (HeaderColor == clNone || HeaderColorTo == clNone) {
            c->Brush->Style = bsSolid;
            c->Brush->Color = HeaderColor;
            c->FillRect(r);
        } else if (d)
            d->DrawButtonFace(c, HeaderColor, true, r, 80, HeaderColorTo);
        else
            DrawGradient(c, HeaderColor, HeaderColorTo, 80, r, false);
    }
    DrawCellLines(c, r, header);
    // Shrinks the area on all four sides, so image and text do not cover the lines just drawn.
    r.Left += lineWidth_, r.Top += lineWidth_, r.Right -= lineWidth_, r.Bottom -= lineWidth_;
    if (d && images_ && image >= 0) {
        // Centres an image lower than the cell, so 16 pixels in 22 start 3 down; a taller one
        // starts at the top edge.
        const int y = images_->Height() < r.Height() ? r.Top + (r.Height() - images_->Height()) / 2 : r.Top;
        images_->Draw(c, r.Left + 2, y, image);
        r.Left += images_->Width() + 4;
    } else {
        r.Left += 2;
    }
    if (text.empty())
        return;
    // A clear brush lets the text stand on the background or gradient already painted instead of
    // filling a box behind it.
    c->Brush->Style = bsClear;
    if (selected && d)
        c->Font->Color = d->SelectionTextColor;
    // A known column has put its own font on the canvas, so the header font must be set again
    // here.
    if (header)
        c->Font->Assign(headerFont_.get());
    // Windows applies DT_VCENTER only together with DT_SINGLELINE, so wrapped text starts at the
    // top of the cell. DT_NOPREFIX shows an ampersand as it is.
    UINT flags = (wrap ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE) | DT_NOPREFIX | DT_EXPANDTABS | DT_VCENTER;
    flags |= alignment == taRightJustify ? DT_RIGHT : alignment == taCenter ? DT_CENTER : DT_LEFT;
    if (ellipsis)
        flags |= DT_END_ELLIPSIS;
    RECT rc = r;
    // DrawText works on the device context directly, so the canvas must have its font and brush
    // selected there first.
    c->RequiredState();
    DrawText(c->Handle(), text.c_str(), -1, &rc, flags);
}

void TPlusColGrid::KeyDown(WORD& Key, TShiftState Shift)
{
    if (AltStepToDropDown(dropDown_, Key, Shift))
        return;
    TStringGrid::KeyDown(Key, Shift);
    // Key is passed by reference, so a Return that the base handling clears no longer selects.
    if (Key == VK_RETURN)
        DoSelect();
}

void TPlusColGrid::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    TStringGrid::MouseUp(b, s, x, y);
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    // Clicks on the header or outside the rows select nothing; row stays -1 if no cell is
    // reported.
    if (row >= FixedRows() && row < RowCount())
        DoSelect();
}

} // namespace PlusMultiColumnDropDown

// ---------------------------------------------------------------- the drop-down

using namespace PlusMultiColumnDropDown;

TPlusMultiColumnDropDown::TPlusMultiColumnDropDown(TComponent* AOwner)
    : TPlusColumnListDropDown(AOwner, true), columns_(std::make_unique<TDropDownColumns>(this)),
      items_(std::make_unique<TDropDownItems>(this))
{
    // A base constructor cannot reach this class's override, so the form is built here, once
    // columns_ and items_ exist.
    CreateDropDownForm();
    InitListLooks();
}

TPlusMultiColumnDropDown::~TPlusMultiColumnDropDown() = default;

void TPlusMultiColumnDropDown::Assign(TPersistent* Source)
{
    TPlusCustomDropDown::Assign(Source);
    auto* s = dynamic_cast<TPlusMultiColumnDropDown*>(Source);
    if (!s)
        return;
    CaseSensitive = s->CaseSensitive;
    DropDownAutoWidth = s->DropDownAutoWidth;
    DropDownRowHeight = s->DropDownRowHeight;
    LineColor = s->LineColor;
    FixedLineColor = s->FixedLineColor;
    ColumnSizing = s->ColumnSizing;
    ColumnSizeWithDropDown = s->ColumnSizeWithDropDown;
    columns_->Assign(s->columns_.get());
    HeaderColor = s->HeaderColor;
    HeaderColorTo = s->HeaderColorTo;
    HeaderHeight = s->HeaderHeight;
    headerFont_->Assign(s->headerFont_.get());
    LookupColumn = s->LookupColumn;
    SelectionTextColor = s->SelectionTextColor;
    items_->Assign(s->items_.get());
    // Copied straight into the field: SetItemIndex would also rewrite the edit's text, which is
    // left as the base Assign made it.
    itemIndex_ = s->itemIndex_;
}

void TPlusMultiColumnDropDown::SetItemIndex(int Value)
{
    // Too large an index is ignored and the old choice stays, while a negative one clears it. With
    // three items, 3 does nothing and -1 empties the text.
    if (Value >= items_->Count())
        return;
    itemIndex_ = Value;
    ShowText(Value < 0 || LookupColumn < 0 ? String() : items_->Items(Value)->TextOf(LookupColumn));
    // an open list follows a choice made in the edit
    if (list_ && IsDroppedDown() && !filling_ && Value >= 0 && list_->Row() != Value + 1 &&
        Value + 1 < list_->RowCount()) {
        // Moving the row fires OnSelectCell, which leads to ListSelectCell and back here; the flag
        // stops that circle.
        filling_ = true;
        list_->SetRow(Value + 1);
        filling_ = false;
    }
}

// ---------------------------------------------------------------- the pop-up

void TPlusMultiColumnDropDown::CreateDropDownForm()
{
    TPlusCustomDropDown::CreateDropDownForm();
    if (!form_)
        return;
    if (!list_) {
        list_ = new TPlusColGrid(this);
        list_->SetParent(form_);
    }
    list_->Bind(this);
    list_->SetBounds(0, 0, list_->Width(), 180);
    list_->SetColor(DropDownColor);
}

void TPlusMultiColumnDropDown::BeforeDropDown()
{
    TPlusCustomDropDown::BeforeDropDown();
    if (!form_ || !list_)
        return;
    form_->DeactivateCancels = false;
    // Stays set until ShowDropDown ends, so filling the grid and placing its row do not change the
    // item.
    filling_ = true;
    // Drops the confirmation of an earlier opening; otherwise HideDropDown could take the current
    // row as chosen without a new one.
    list_->SetConfirmed(false);
    list_->LoadFromDropDown(this);
    TGridOptions o = list_->Options();
    o << goThumbTracking;
    list_->SetOptions(o);
    list_->SetColor(DropDownColor);
    list_->OnSelectCell = [this](TObject*, int, int row, bool&) { ListSelectCell(row); };
    list_->OnSelect = [this](TObject*) { ListSelect(); };
    // Item 2 gives row 3. With no item chosen the sum is 0, which lies in the header, so row 1 is
    // used.
    if (list_->RowCount() > 1)
        list_->SetRow(itemIndex_ + 1 >= list_->FixedRows() && itemIndex_ + 1 < list_->RowCount() ? itemIndex_ + 1 : 1);
    // The item to return to if this opening is cancelled.
    oldItemIndex_ = itemIndex_;
}

void TPlusMultiColumnDropDown::PlaceDropDownControl()
{
    SetDropDownControl(list_);
    TPlusCustomDropDown::PlaceDropDownControl();
}

void TPlusMultiColumnDropDown::ShowDropDown()
{
    TPlusCustomDropDown::ShowDropDown();
    if (list_ && IsDroppedDown()) {
        ColumnsToDropDownWidth();
        // the list shows its first column: a narrow list may have scrolled to its current column
        list_->SetCol(list_->FixedCols());
        list_->SetLeftCol(list_->FixedCols());
        if (list_->RowCount() > 1) {
            // Limited to the last row, in case the index reaches past the rows that were loaded.
            const int row = std::min(itemIndex_ >= 0 ? itemIndex_ + 1 : 1, list_->RowCount() - 1);
            list_->SetRow(row);
            const TRect r = list_->CellRect(list_->FixedCols(), row);
            // An empty rectangle means the row is scrolled out of view. It then becomes the last
            // visible one: row 12 with 8 visible rows gives a top row of 5.
            if (r.Width() <= 0 || r.Height() <= 0)
                list_->SetTopRow(std::max(list_->FixedRows(), row - list_->VisibleRowCount() + 1));
        }
    }
    // Reached even when the pop-up did not open, so row changes count as choices again in either
    // case.
    filling_ = false;
}

void TPlusMultiColumnDropDown::HideDropDown(bool Cancel)
{
    // With no visible pop-up there is nothing to settle, and oldItemIndex_ must not be restored
    // over the current choice.
    if (!form_ || !form_->Visible()) {
        TPlusCustomDropDown::HideDropDown(Cancel);
        return;
    }
    // Closing can run handlers that destroy this control. The local copy outlives it and tells
    // whether members may still be touched.
    const auto life = Life();
    TPlusCustomDropDown::HideDropDown(Cancel);
    if (!*life)
        return;
    // A cancel returns to the item held at opening and a confirmed row becomes the item, row 4
    // giving item 3. A close with neither keeps itemIndex_ as browsing left it.
    if (Cancel)
        SetItemIndex(oldItemIndex_);
    else if (list_ && list_->Confirmed())
        SetItemIndex(list_->Row() - 1);
    oldItemIndex_ = itemIndex_;
}

void TPlusMultiColumnDropDown::ListSelectCell(int row)
{
    // Scrolling with the wheel moves the list without changing the choice, and so do the control's
    // own row moves.
    if (!list_->WheelScrolling() && !filling_) {
        filling_ = true; // the list is moving there already
        SetItemIndex(row - 1);
        filling_ = false;
    }
}

void TPlusMultiColumnDropDown::ListSelect()
{
    // HideDropDown takes the confirmed row only while the form is visible, so the item is set here
    // as well. OnSelect comes last and finds the pop-up closed and the index final.
    if (list_->Confirmed())
        SetItemIndex(list_->Row() - 1);
    const auto life = Life();
    HideDropDown(false);
    if (*life && OnSelect)
        OnSelect(this);
}

// ---------------------------------------------------------------- completion and keys

void TPlusMultiColumnDropDown::StepKey(WORD key, bool)
{
    StepItem(key, items_->Count(), !EditorEnabled());
}

void TPlusMultiColumnDropDown::Dispatch(TMessage& m)
{
    if (m.Msg != WM_KEYDOWN) {
        TPlusCustomDropDown::Dispatch(m);
        return;
    }
    const WORD key = WORD(m.WParam);
    // The base handles the key first and may run code that destroys the control, so the step
    // follows only if it still lives. With Alt held no step is taken.
    const auto life = Life();
    TPlusCustomDropDown::Dispatch(m);
    if (*life && Enabled() && GetKeyState(VK_MENU) >= 0)
        StepKey(key, false);
}

static bool IsListStepKey(WORD key) { return key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN; }

void TPlusMultiColumnDropDown::DropDownControlKeyDown(WORD& Key, TShiftState Shift)
{
    // Without Alt these keys skip the base handling and are left to the list for moving its row.
    if (IsListStepKey(Key) && !Shift.Contains(ssAlt))
        return;
    TPlusCustomDropDown::DropDownControlKeyDown(Key, Shift);
}

void TPlusMultiColumnDropDown::DropDownControlKeyUp(WORD& Key, TShiftState Shift)
{
    if (IsListStepKey(Key) && !Shift.Contains(ssAlt))
        return;
    TPlusCustomDropDown::DropDownControlKeyUp(Key, Shift);
}

void TPlusMultiColumnDropDown::DropDownControlKeyPress(char& Key)
{
    const bool alt = GetKeyState(VK_MENU) < 0;
    const unsigned char k = (unsigned char)Key;
    const bool special = k == 13 || k == 27 || (k >= 33 && k <= 36) || k == 38 || k == 40;
    // Type-ahead is for a list that is only browsed; with goEditing on, typed characters are not
    // searched for.
    if ((!special || alt) && list_ && !list_->Options().Contains(goEditing)) {
        const int a = ListTypeAhead(Key);
        if (a >= 0) {
            // The result is an item index, so the header is added: item 4 is row 5.
            const int r = a + list_->FixedRows();
            if (r < list_->RowCount()) {
                const int top = list_->TopRow();
                if (r > top + list_->VisibleRowCount() || r < top)
                    list_->SetTopRow(r);
                // The selected rest of the completed text must outlast the row move, so the next
                // letter typed can replace it.
                const int selStart = SelStart(), selLength = SelLength();
                filling_ = true; // ItemIndex and the text are set already
                list_->SetCol(0);
                list_->SetRow(r);
                filling_ = false;
                SetSelStart(selStart);
                SetSelLength(selLength);
            }
            return;
        }
    }
    // Without a match the prefix ends here, and the next letter starts a new one.
    lookupEntry_.clear();
}

// Adds the character to the prefix typed so far and searches for the whole; if that fails, the
// character alone starts a new prefix. With "Apple" and "Banana", typing "Ap" and then "B" finds
// nothing for "ApB", but "B" finds "Banana". Returns the item index, or -1 when nothing matched.
int TPlusMultiColumnDropDown::ListTypeAhead(char c)
{
    if (c == '\t')
        return -1;
    if (c == '\b') {
        TypeAheadBackspace();
        return -1;
    }
    lookupEntry_ += c;
    String found;
    int i = FindLookupPrefix(lookupEntry_, found);
    if (i >= 0) {
        // Written directly, since SetItemIndex would move the open list too;
        // DropDownControlKeyPress does that itself.
        itemIndex_ = i;
        ShowText(found);
        SetSelStart(int(lookupEntry_.size()));
        // Selects the part not typed yet: "Be" finding "Berlin" selects 4 letters from position 2.
        // A text shorter than the prefix selects nothing.
        SetSelLength(std::max(0, int(found.size()) - int(lookupEntry_.size())));
        return i;
    }
    i = FindLookupPrefix(String(1, c), found);
    if (i >= 0) {
        itemIndex_ = i;
        ShowText(found);
        lookupEntry_ = String(1, c);
        return i;
    }
    lookupEntry_.clear();
    return -1;
}

int TPlusMultiColumnDropDown::FindLookupPrefix(const String& Text, String& found) const
{
    if (!list_ || Text.empty()) // an empty key matches nothing
        return -1;
    const String key = LookupKeyOf(Text);
    // The first match in item order wins and returns the item's own spelling; found stays
    // untouched when none fits.
    for (int i = 0; i < items_->Count(); ++i) {
        const String t = items_->Items(i)->TextOf(LookupColumn);
        if (StartsWithLookupKey(t, key)) {
            found = t;
            return i;
        }
    }
    return -1;
}
