// The string grid's cell content beyond text: cell graphics, the display text, per-row colours,
// read-only flags, alignment and the reading of hidden rows.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/TextRoutines.h"

#include <algorithm>
#include <cctype>

// ---------------------------------------------------------------- graphics

TCellGraphic* TPlusStringGrid::GetCellGraphicOf(int col, int row) const
{
    if (col < 0 || row < 0)
        return nullptr;
    // Null comes back both for a cell without a graphic and for one whose stored object is of
    // another class, so callers need a single null test.
    return dynamic_cast<TCellGraphic*>(GetCellGraphic(col, row));
}

// Finds the type by precedence: negative coordinates are empty, then row selection claims the
// whole of column 0 whatever graphic is stored there, and only then is the stored graphic asked.
TCellType TPlusStringGrid::GetCellType(int col, int row)
{
    if (col < 0 || row < 0)
        return ctEmpty;
    if (st_->mouseActions_->HotmailRowSelect() && col == 0)
        return ctRowCheckBox;
    if (row >= StoreObjectRows(col))
        return ctEmpty; // (no record: no graphic; a sort asks for every row)
    const TCellGraphic* graphic = GetCellGraphicOf(col, row);
    return graphic ? graphic->CellType : ctEmpty;
}

// Attaches a blank graphic to the cell and hands it back for the Add methods to fill in. An
// invalid cell gives null, which is why each of them tests the result before touching a field.
TCellGraphic* TPlusStringGrid::CreateCellGraphic(int col, int row)
{
    if (!IsValidCell(col, row))
        return nullptr;
    // The old graphic has to go first: once SetCellGraphic puts the new one in its place,
    // RemoveCellGraphic could no longer reach the old one to free it.
    RemoveCellGraphic(col, row);
    auto* graphic = new TCellGraphic;
    SetCellGraphic(col, row, graphic);
    // The column given is a real one; with columns hidden it may be shown at another position, and
    // that is the cell to repaint.
    if (HiddenColCount > 0 && RealToDisplayColumn(col) != col)
        RepaintCell(RealToDisplayColumn(col), row);
    return graphic;
}

// Detaches the cell's graphic, frees it where its type allows, and repaints. False means there was
// nothing to remove.
bool TPlusStringGrid::RemoveCellGraphic(int col, int row)
{
    TCellGraphic* graphic = GetCellGraphicOf(col, row);
    if (!graphic)
        return false;
    // The record lets go of the pointer before the delete below, so it is not left pointing at
    // freed memory.
    TCellProperties* record = CellProperties(col, row);
    if (record)
        record->Graphic = nullptr;
    // Graphics of these two types are only detached here, not deleted; a new type whose object
    // must outlive its cell has to be added to this test.
    if (graphic->CellType != ctVirtCheckBox && graphic->CellType != ctRowCheckBox)
        delete graphic;
    RepaintCell(RealToDisplayColumn(col), row);
    return true;
}

// The type test comes first, so a graphic of another type stays untouched and the answer is false.
// In column 0 under row selection GetCellType reports ctRowCheckBox, so only that type gets as far
// as the removal.
bool TPlusStringGrid::RemoveCellGraphicOfType(int col, int row, TCellType type)
{
    return GetCellType(col, row) == type && RemoveCellGraphic(col, row);
}

void TPlusStringGrid::AddCheckBox(int col, int row, bool checked, bool grayed)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctCheckBox;
        g->CellBoolean = checked;
        // The angle field doubles as the grayed mark for check boxes: 2 when grayed, 0 when not.
        g->CellAngle = grayed ? 2 : 0;
        g->CellHAlign = haBeforeText;
        g->CellVAlign = vaCenter;
    }
}

void TPlusStringGrid::AddDataCheckBox(int col, int row)
{
    // Unlike AddCheckBox, this records no checked state in the graphic.
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctDataCheckBox;
        g->CellHAlign = haBeforeText;
        g->CellVAlign = vaCenter;
    }
}

void TPlusStringGrid::AddProgress(int col, int row, TColor fromColor, TColor toColor)
{
    // Only the two colours are kept; the graphic is given no progress value here.
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctProgress;
        g->CellColor = fromColor;
        g->CellColor2 = toColor;
        g->CellHAlign = haFull;
        g->CellVAlign = vaFull;
    }
}

void TPlusStringGrid::AddProgressPie(int col, int row, TColor color, int value)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctProgressPie;
        g->CellColor = color;
        // The angle field carries the pie's value, held to 0..100: 130 is stored as 100 and -5 as
        // 0.
        g->CellAngle = std::clamp(value, 0, 100);
        g->CellHAlign = haBeforeText;
        g->CellVAlign = vaCenter;
    }
}

void TPlusStringGrid::AddComment(int col, int row, const String& comment)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctComment;
        g->CellText = comment;
        g->CellIndex = 0;
    }
}

void TPlusStringGrid::AddButton(int col, int row, int width, int height, const String& caption, TCellHAlign hAlign,
                                TCellVAlign vAlign)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctButton;
        // Both sizes share one integer, the width in the low 16 bits and the height above it. A
        // button of 80 by 25 gives 25 * 65536 + 80 = 1638480. The height stops at 0x7FFF so that
        // the shift never reaches the sign bit.
        g->CellIndex = (std::clamp(width, 0, 0xFFFF)) | (std::clamp(height, 0, 0x7FFF) << 16);
        g->CellText = caption;
        g->CellHAlign = hAlign;
        g->CellVAlign = vAlign;
    }
}

void TPlusStringGrid::AddRating(int col, int row, int stars, TColor filled, TColor empty)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctRating;
        // The star count travels in the angle field, limited to 0..20.
        g->CellAngle = std::clamp(stars, 0, 20);
        g->CellColor = filled;
        g->CellColor2 = empty;
    }
}

void TPlusStringGrid::AddShape(int col, int row, int shape, TColor color, TColor color2)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctShape;
        // The shape number also uses the angle field; one out of range becomes the nearest end, so
        // 40 is stored as 17.
        g->CellAngle = std::clamp(shape, 0, 17);
        g->CellColor = color;
        g->CellColor2 = color2;
        g->CellHAlign = haBeforeText;
        g->CellVAlign = vaCenter;
    }
}

void TPlusStringGrid::AddRangeIndicator(int col, int row, int maximum, TColor negative, TColor positive,
                                        bool showValue)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctRangeIndicator;
        // A maximum of zero or less is raised to 1, so the stored range is never empty.
        g->CellIndex = std::max(1, maximum);
        g->CellColor = negative;
        g->CellColor2 = positive;
        g->CellBoolean = showValue;
    }
}

void TPlusStringGrid::AddBitmap(int col, int row, TBitmap* bitmap, bool transparent, TCellHAlign hAlign,
                                TCellVAlign vAlign)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctBitmap;
        g->CellData = bitmap;
        g->CellTransparent = transparent;
        g->CellHAlign = hAlign;
        g->CellVAlign = vAlign;
    }
}

void TPlusStringGrid::AddRotated(int col, int row, int angle, const String& text)
{
    if (TCellGraphic* g = CreateCellGraphic(col, row)) {
        g->CellType = ctRotated;
        // In degrees: MeasureCellText turns it into radians to size the rotated box, and treats an
        // angle of 0 as ordinary text.
        g->CellAngle = angle;
        // The text goes into the cell itself, not into CellText as for comments and buttons, so it
        // is measured through the cell's shown text.
        SetCellText(col, row, text);
    }
}

// ---------------------------------------------------------------- text

void TPlusStringGrid::GetDisplText(int col, int row, String& value)
{
    TBaseGrid::GetDisplText(col, row, value);
    if (URLShowInText) {
        static const char* const kPrefixes[] = {"HTTP://", "WWW.", "MAILTO:", "HTTPS://", "NNTP://", "FILE://",
                                                "FTP://"};
        // The upper-case copy serves only the search; the value itself keeps its case.
        String upper = value;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (const char* prefix : kPrefixes)
            if (upper.find(prefix) != String::npos) {
                String wrapped;
                if (WrapUrlInAnchor(value, prefix, wrapped))
                    value = wrapped;
                break;
            }
    }
    // The row is checked against RowCount because GetAllCells passes a real row number, which is
    // bounded by GetAllRowCount instead.
    if (st_->grouping_->ShowGroupCount && col == 1 && row >= 0 && row < RowCount() && IsNodeRow(row)) {
        const TCellGraphic* node = GetCellGraphicOf(0, row);
        // The node's graphic sits in column 0, and its CellErrFrom is taken off the span along
        // with one more row: a span of 6 with CellErrFrom 1 shows " (4)". Without a graphic
        // nothing extra is taken off.
        const int n = GetNodeSpan(row) - (node ? node->CellErrFrom : 0) - 1;
        if (!st_->grouping_->GroupCountFormat.empty())
            value += Format(st_->grouping_->GroupCountFormat, {n});
        else
            value += " (" + std::to_string(n) + ")";
    }
}

String TPlusStringGrid::GetAllCells(int col, int realRow)
{
    if (col < 0 || realRow < 0 || col >= TotalColCount() || realRow >= GetAllRowCount())
        return String();
    // Hidden rows are kept outside the grid under their real index, so they are looked up before
    // any mapping to a display row. The search is linear and runs on every call, which adds up
    // when reading all rows with many hidden.
    for (const TGridItem* item : st_->hiddenRows_)
        if (item->Idx == realRow) {
            String value = col < item->Items->Count() ? item->Items->Strings(col) : String();
            GetDisplText(col, realRow, value);
            return value;
        }
    return GetCellText(col, RealToDisplayRow(realRow));
}

// Same lookup as GetAllCells, for the object beside the text; a hidden row with fewer items than
// the column asked for gives null.
TObject* TPlusStringGrid::GetAllObjects(int col, int realRow)
{
    if (col < 0 || realRow < 0 || col >= TotalColCount() || realRow >= GetAllRowCount())
        return nullptr;
    for (const TGridItem* item : st_->hiddenRows_)
        if (item->Idx == realRow)
            return col < item->Items->Count() ? item->Items->Objects(col) : nullptr;
    return GetRawObject(col, RealToDisplayRow(realRow));
}

// ---------------------------------------------------------------- per-row colours and flags

void TPlusStringGrid::SetRowLook(int row, TColor value, void (*give)(TCellProperties&, TColor),
                                 bool dropEmptyRecords)
{
    if (row < 0 || row >= RowCount())
        return;
    // The loop runs to GetAllColCount, over real columns, so hidden columns take the colour too. A
    // real colour creates records where needed, while clNone skips cells without one, so clearing
    // a row allocates nothing.
    for (int c = TBaseGrid::FixedCols(); c < GetAllColCount(); ++c) {
        if (value != clNone)
            give(*EnsureCellProperties(c, row), value);
        else if (!HasCellProperties(c, row))
            continue;
        else if (dropEmptyRecords && GetCellType(c, row) == ctEmpty && !InMergedRange(c, row))
            ClearCellProperties(c, row);
        else
            give(*CellProperties(c, row), clNone);
    }
    RepaintRow(row);
}

void TPlusStringGrid::SetRowColor(int row, TColor value)
{
    // The setter is passed as a plain function pointer, so this lambda must not capture anything.
    SetRowLook(row, value, [](TCellProperties& p, TColor v) { p.SetBrushColor(v); }, true);
}

void TPlusStringGrid::SetRowColorTo(int row, TColor value)
{
    SetRowLook(row, value, [](TCellProperties& p, TColor v) { p.SetBrushColorTo(v); }, false);
}

void TPlusStringGrid::SetRowFontColor(int row, TColor value)
{
    SetRowLook(row, value, [](TCellProperties& p, TColor v) { p.FontColor = v; }, false);
}

bool TPlusStringGrid::GetReadOnly(int col, int row)
{
    // A cell outside the grid counts as not read-only.
    if (!IsValidCell(col, row))
        return false;
    return EnsureCellProperties(col, row)->ReadOnly;
}

void TPlusStringGrid::SetReadOnly(int col, int row, bool value)
{
    if (IsValidCell(col, row))
        EnsureCellProperties(col, row)->ReadOnly = value;
}

// Settles the alignment in steps, the later ones winning: the grid's defaults, then either the
// number rule or the cell's record, then the event. With AutoNumAlign on, the record's alignment
// is not consulted.
void TPlusStringGrid::GetCellAlignment(int col, int row, TAlignment& hAlign, TVAlignment& vAlign)
{
    hAlign = st_->defaultAlignment_;
    vAlign = st_->vAlignment_;
    if (AutoNumAlign) {
        const String text = Trim(GetCellText(col, row));
        const int kind = GetNumberKind(text);
        // A lone minus sign is kept at the default alignment, however GetNumberKind classes it.
        if (!text.empty() && text != "-" && (kind == nkInteger || kind == nkDecimal || kind == nkExponent))
            hAlign = taRightJustify;
    } else if (const TCellProperties* record = CellProperties(col, row)) {
        hAlign = record->Alignment;
    }
    if (OnGetAlignment)
        OnGetAlignment(this, row, col, hAlign, vAlign);
}

// Layers the look onto the brush and font the caller has prepared: active-cell header, then the
// cell's record, then the event, which has the last word. PrepareMeasureFont calls this as well,
// so fonts set here change the auto-sized widths and heights, and the event also fires while
// measuring.
void TPlusStringGrid::GetCellColor(int col, int row, TGridDrawState state, TBrush* brush, TFont* font)
{
    if (st_->activeCellShow_) {
        const int lastFixedCol = TBaseGrid::FixedCols() - 1;
        const int lastFixedRow = TBaseGrid::FixedRows() - 1;
        // Marks the innermost fixed cells that lead to the current cell. With one fixed column
        // that is column 0 of the current row; with none the index is -1 and matches no column.
        if ((col == lastFixedCol && row == Row()) || (row == lastFixedRow && col == CurrentRealCol())) {
            font->Assign(st_->activeCellFont_.get());
            brush->Color = st_->activeCellColor_;
        }
    }
    if (const TCellProperties* record = CellProperties(col, row)) {
        const TCellType type = GetCellType(col, row);
        // The record's background applies only to these types; cells with other graphics keep the
        // brush as it came, though the font settings below still reach them.
        if ((type == ctIcon || type == ctNone || type == ctImageList || type == ctEmpty || type == ctImages ||
             type == ctComment) &&
            record->BrushColor() != clNone)
            brush->Color = record->BrushColor();
        if (record->FontColor != clNone)
            font->Color = record->FontColor;
        if (record->FontStyle != TFontStyles())
            font->Style = record->FontStyle;
        // Both 0 and 8 count as no size of its own, leaving the font's size as it is.
        if (record->FontSize != 0 && record->FontSize != 8)
            font->SetSize(record->FontSize);
        if (!record->FontName.empty())
            font->Name = record->FontName;
    }
    if (OnGetCellColor)
        OnGetCellColor(this, row, col, state, brush, font);
}

void TPlusStringGrid::DoGetCellBorder(int col, int row, TPen* pen, TCellBorders& borders)
{
    // Group lines start at column 1 and are added to whatever borders the caller passed in. A row
    // that is both node and summary gets both sides, drawn with the summary's pen, since there is
    // one pen and the later setting stays.
    if (GroupColumn != -1 && col >= 1) {
        if (st_->grouping_->HeaderUnderline && IsNodeRow(row)) {
            borders << cbBottom;
            pen->Color = st_->grouping_->HeaderLineColor;
            pen->Width = st_->grouping_->HeaderLineWidth;
        }
        if (st_->grouping_->SummaryLine && IsSummaryRow(row)) {
            borders << cbTop;
            pen->Color = st_->grouping_->SummaryLineColor;
            pen->Width = st_->grouping_->SummaryLineWidth;
        }
    }
    if (OnGetCellBorder)
        OnGetCellBorder(this, row, col, pen, borders);
}
