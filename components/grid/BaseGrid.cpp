/*
 * Draws and edits a string grid whose cells can carry a format record and be merged into ranges. A
 * record sits in the object slot of its cell; SetObjects counts the slots that hold it, and a
 * posted sweep frees records that end in no slot and were not taken out by a caller. Text,
 * rectangles, key moves and drawing go through the record to the base cell of its range, so that a
 * range acts as one cell. DrawCell paints through colour and text hooks that a derived class can
 * fill in. Cached view edges let InvalidateCell drop cells out of sight cheaply.
 */
#include "components/grid/BaseGrid.h"

#include "components/grid/CellText.h"
#include "components/grid/DrawRoutines.h"
#include "components/grid/PlusGridUndoRedo.h"

#include <algorithm>
#include <vector>

// ---------------------------------------------------------------- TCellProperties

TCellProperties::TCellProperties(TBaseGrid* grid, int col, int row) : OwningGrid(grid), OwnerCol(col), OwnerRow(row)
{
    // Registering gives the record an entry with a count of 0, which SetObjects needs before it
    // can count slots. A record made without a grid has no entry, so no sweep will free it.
    if (grid)
        grid->RecordCreated(this);
}

// Takes the record off the grid's books but leaves the object slots alone. A record must therefore
// be out of its slots before it is deleted, or a slot would keep a dangling pointer.
TCellProperties::~TCellProperties()
{
    if (OwningGrid)
        OwningGrid->RecordDestroyed(this);
}

// Goes by the position stored in the record and does not search the slots, so OwnerCol and
// OwnerRow have to match the cell for the right one to be repainted.
void TCellProperties::Repaint()
{
    if (OwningGrid)
        OwningGrid->InvalidateCell(OwnerCol, OwnerRow);
}

void TCellProperties::SetBrushColor(TColor color)
{
    brushColor_ = color;
    Repaint();
}

void TCellProperties::SetBrushColorTo(TColor color)
{
    brushColorTo_ = color;
    Repaint();
}

void TCellProperties::SetVAlignment(TVAlignment alignment)
{
    vAlignment_ = alignment;
    Repaint();
}

void TCellProperties::SetWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    Repaint();
}

// Writes the fields directly and not through the setters, so nothing is repainted here. Position
// and spans are copied too: the copy speaks for the source's cell until the caller changes them.
void TCellProperties::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TCellProperties*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    IsBaseCell = s->IsBaseCell;
    CellSpanX = s->CellSpanX;
    CellSpanY = s->CellSpanY;
    OwnerRow = s->OwnerRow;
    OwnerCol = s->OwnerCol;
    // CellObject ends up shared by both records, which is harmless to FreeRecord because it does
    // not delete it. Graphic is left out of the copy: FreeRecord may delete a graphic, and two
    // records holding the same one would delete it twice.
    CellObject = s->CellObject;
    Alignment = s->Alignment;
    BorderColor = s->BorderColor;
    BorderWidth = s->BorderWidth;
    brushColor_ = s->brushColor_;
    BrushStyle = s->BrushStyle;
    FontColor = s->FontColor;
    FontStyle = s->FontStyle;
    FontName = s->FontName;
    FontSize = s->FontSize;
    ReadOnly = s->ReadOnly;
    Editor = s->Editor;
    vAlignment_ = s->vAlignment_;
    wordWrap_ = s->wordWrap_;
    NodeLevel = s->NodeLevel;
    Control = s->Control;
}

// The spans have two meanings. In a base cell they say how far the range reaches beyond it, in a
// covered cell how far back the base lies, and -1 means not merged. In a range of 3 columns by 2
// rows at (2, 3), the cell (4, 4) holds 2 and 1, which leads back to (2, 3).
TPoint TCellProperties::ResolveBaseCell(int col, int row) const
{
    if (!IsBaseCell && CellSpanX != -1 && CellSpanY != -1)
        return TPoint(col - CellSpanX, row - CellSpanY);
    return TPoint(col, row);
}

// ---------------------------------------------------------------- TBaseGrid: life

TBaseGrid::TBaseGrid(TComponent* owner) : TStringGrid(owner)
{
    // DrawCell paints background, lines and text itself, so the framework must not draw them
    // first.
    TStringGrid::DefaultDrawing = false;
    SetGridLineWidth(1);
    SetGridLineColor(0xC0C0C0);
    SetGridFixedLineColor(0x808080);
}

TBaseGrid::~TBaseGrid()
{
    // Set before the slots are emptied, so that doing so posts no sweep that would run after the
    // grid is gone.
    destroying_ = true;
    ClearAllCellProperties();
    FreeOrphanRecords();
    // records that someone took and never gave back are still ours to free
    taken_.clear();
    // Freeing a record erases it from slots_ by way of its destructor, so the pointers are copied
    // out before the loop that frees them.
    std::vector<TCellProperties*> left;
    for (const auto& [record, count] : slots_)
        left.push_back(record);
    for (TCellProperties* record : left)
        FreeRecord(record);
    if (undoRedo_)
        undoRedo_->SetLinkedGrid(nullptr, nullptr);
}

void TBaseGrid::RecordCreated(TCellProperties* record)
{
    slots_.emplace(record, 0);
    // Lets the clearing and repainting code skip the record lookups in a grid where no record was
    // ever made.
    CellPropsCreated = true;
    // a record that ends the event in no slot (and not taken) is freed then
    PostSweep();
}

// One sweep is pending at a time, and FreeOrphanRecords clears the mark as it starts. Without a
// host nothing is posted, and loose records wait for a later sweep or for the destructor.
void TBaseGrid::PostSweep()
{
    if (destroying_ || sweepPosted_ || !Host())
        return;
    sweepPosted_ = true;
    PostCall([this] { FreeOrphanRecords(); });
}

void TBaseGrid::RecordDestroyed(TCellProperties* record)
{
    slots_.erase(record);
    taken_.erase(record);
}

// Empties the slot and leaves the record in the caller's hands. The mark in taken_ holds off the
// sweep until the record is put in a slot again or passed to ReleaseCellProperties. The grid still
// frees it on destruction, so the caller must not use it after that.
TCellProperties* TBaseGrid::TakeCellProperties(int col, int row)
{
    if (col < 0 || row < 0)
        return nullptr;
    TCellProperties* record = CellProperties(col, row);
    if (!record)
        return nullptr;
    // marked before the slot empties, so no sweep can count it as loose
    taken_.insert(record);
    SetObjects(col, row, nullptr);
    return record;
}

// Stores a record the grid already has on its books, or null to empty the slot. The check only
// compares pointers, so an unknown one is turned down without being read.
bool TBaseGrid::PutCellProperties(int col, int row, TCellProperties* record)
{
    if (col < 0 || row < 0 || (record && !slots_.count(record)))
        return false;
    TCellProperties* old = CellProperties(col, row);
    if (old == record)
        return true;
    SetObjects(col, row, record);
    if (record)
        taken_.erase(record);
    // The old record stays alive if it is taken or sits in another slot too. The lookup by count
    // comes before slots_[old], which would otherwise insert an entry for a record the grid does
    // not know.
    if (old && !taken_.count(old) && slots_.count(old) && slots_[old] <= 0)
        FreeRecord(old);
    return true;
}

// Ends a take without putting the record back. If another slot still holds the record, it loses
// its mark and lives on; otherwise it is freed here and the caller's pointer is dead.
void TBaseGrid::ReleaseCellProperties(TCellProperties* record)
{
    if (!record || !taken_.count(record))
        return;
    taken_.erase(record);
    if (slots_.count(record) && slots_[record] <= 0)
        FreeRecord(record);
}

bool TBaseGrid::IsTakenRecord(const TCellProperties* record) const
{
    return record && taken_.count(record) != 0;
}

void TBaseGrid::FreeRecord(TCellProperties* record)
{
    if (!record)
        return;
    // A graphic is deleted with its record only if its class name is TCellGraphic. Other objects
    // are merely referred to, and the pointer to them is dropped.
    if (auto* graphic = dynamic_cast<TPersistent*>(record->Graphic); graphic && graphic->ClassName() == "TCellGraphic")
        delete graphic;
    record->Graphic = nullptr;
    delete record;
}

void TBaseGrid::FreeOrphanRecords()
{
    sweepPosted_ = false;
    // Collected first, because freeing a record erases it from the map that is being walked.
    std::vector<TCellProperties*> orphans;
    for (const auto& [record, count] : slots_)
        if (count <= 0 && !taken_.count(record))
            orphans.push_back(record);
    for (TCellProperties* record : orphans)
        FreeRecord(record);
}

// Keeps the slot counts and leaves the freeing to a sweep, because a swap passes through a count
// of zero. With A and B in two slots, storing B over A takes A to 0 and B to 2; storing A over B
// then brings both to 1, and the sweep finds nothing to free.
void TBaseGrid::SetObjects(int col, int row, TObject* object)
{
    auto* old = dynamic_cast<TCellProperties*>(Objects(col, row));
    // Storing the record that is already there must not change its count. This branch also serves
    // a null stored over an object that is no record, since the cast gives null for that object.
    if (old == object) {
        TStringGrid::SetObjects(col, row, object);
        return;
    }
    if (auto* record = dynamic_cast<TCellProperties*>(object)) {
        const auto it = slots_.find(record);
        // A record that is not on this grid's books is stored but not counted.
        if (it != slots_.end()) {
            ++it->second;
            // stored in a slot again: the grid owns it once more
            taken_.erase(record);
        }
    }
    TStringGrid::SetObjects(col, row, object);
    if (old) {
        const auto it = slots_.find(old);
        if (it != slots_.end() && --it->second <= 0 && !taken_.count(old))
            PostSweep();
    }
}

void TBaseGrid::Notification(TComponent* component, TOperation operation)
{
    TStringGrid::Notification(component, operation);
    // The component is being destroyed, so the pointer is dropped while no one can follow it any
    // more.
    if (operation == opRemove && component && component == static_cast<TComponent*>(undoRedo_))
        undoRedo_ = nullptr;
}

void TBaseGrid::SetUndoRedo(TPlusGridUndoRedo* undoRedo)
{
    if (undoRedo_ == undoRedo)
        return;
    if (undoRedo_)
        RemoveFreeNotification(undoRedo_);
    undoRedo_ = undoRedo;
    if (undoRedo_) {
        // Asks to be told when the component is destroyed; that message arrives in Notification,
        // which clears the pointer.
        FreeNotification(undoRedo_);
        undoRedo_->SetLinkedGrid(this, this);
    }
}

// Deletes from the last index to the first, so that no deletion shifts the rows still to go: with
// 5 and 6, row 6 goes first and 5 still names the right row. The list has to be in ascending
// order. The grid's last remaining row is kept.
void TBaseGrid::RemoveRowsAddedByStep(const std::vector<int>& rows)
{
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        if (*r >= 0 && *r < RowCount() && RowCount() > 1)
            DeleteRow(*r);
}

// Appends the rows at the end and returns their keys in row order. A count below zero adds none
// and gives an empty list.
std::vector<uint64_t> TBaseGrid::AddRowsOfStep(int count)
{
    const int first = RowCount();
    SetRowCount(first + std::max(0, count));
    std::vector<uint64_t> keys;
    for (int r = first; r < RowCount(); ++r)
        keys.push_back(RowKey(r));
    return keys;
}

// Needs ascending indexes for the same reason as the row version, and keeps at least one column.
void TBaseGrid::RemoveColsAddedByStep(const std::vector<int>& cols)
{
    for (auto c = cols.rbegin(); c != cols.rend(); ++c)
        if (*c >= 0 && *c < ColCount() && ColCount() > 1)
            DeleteColumn(*c);
}

std::vector<uint64_t> TBaseGrid::AddColsOfStep(int count)
{
    // Keys go by the total column count, which a derived class may report as larger than ColCount,
    // so the start of the new columns is measured in that count.
    const int first = TotalColCount();
    SetColCount(ColCount() + std::max(0, count));
    std::vector<uint64_t> keys;
    for (int c = first; c < TotalColCount(); ++c)
        keys.push_back(ColumnKey(c));
    return keys;
}

// ---------------------------------------------------------------- TBaseGrid: settings

void TBaseGrid::SetGridLineWidth(int width)
{
    gridLineWidth_ = width;
    // The inherited width stays 0, so cells meet without gaps and DrawCellLines paints the lines
    // inside the cell rectangles. ComputeCellRect counts on this when it adds up bare widths and
    // heights.
    TStringGrid::SetGridLineWidth(0);
    Invalidate();
}

void TBaseGrid::SetGridLineColor(TColor color)
{
    gridLineColor_ = color;
    Invalidate();
}

void TBaseGrid::SetGridFixedLineColor(TColor color)
{
    gridFixedLineColor_ = color;
    Invalidate();
}

void TBaseGrid::SetActiveRowShow(bool show)
{
    if (show == activeRowShow_)
        return;
    activeRowShow_ = show;
    Invalidate();
}

void TBaseGrid::SetActiveRowColor(TColor color)
{
    if (color == activeRowColor_)
        return;
    activeRowColor_ = color;
    Invalidate();
}

// A value of 0 turns the look off and 1 to 3 pick a palette. With a higher value a focused grid
// draws no selection frame.
void TBaseGrid::SetSelectionLook(BYTE look)
{
    if (look == selectionLook_)
        return;
    selectionLook_ = look;
    Invalidate();
}

// ---------------------------------------------------------------- cell records

TCellProperties* TBaseGrid::CellProperties(int col, int row) const
{
    // The slot may hold an object of another kind, for which the cast gives null just as for an
    // empty slot. The position is not checked here; HasCellProperties does that before it looks.
    return dynamic_cast<TCellProperties*>(Objects(col, row));
}

bool TBaseGrid::HasCellProperties(int col, int row) const
{
    return col >= 0 && col < TotalColCount() && row >= 0 && row < RowCount() && CellProperties(col, row) != nullptr;
}

// The format is asked of GetCellFormat, so a derived class decides how a new record looks. The
// mirror colours it returns are not stored.
void TBaseGrid::ApplyDefaultFormat(TCellProperties* record, int col, int row)
{
    TFont font;
    TBrush brush;
    TColor colorTo = clNone, mirrorColor = clNone, mirrorColorTo = clNone;
    TAlignment alignment = taLeftJustify;
    TVAlignment vAlignment = vtaTop;
    bool wordWrap = WordWrap;
    TCellGradientDirection direction = GradientVertical;
    GetCellFormat(col, row, &font, &brush, colorTo, mirrorColor, mirrorColorTo, alignment, vAlignment, wordWrap,
                  direction);
    record->Alignment = alignment;
    record->SetVAlignment(vAlignment);
    record->SetWordWrap(wordWrap);
    record->FontName = font.Name;
    record->FontSize = font.Size();
    record->FontStyle = font.Style;
    record->FontColor = font.Color;
    record->SetBrushColor(brush.Color);
    record->SetBrushColorTo(colorTo);
    record->GradientDirection = direction;
}

TCellProperties* TBaseGrid::EnsureCellProperties(int col, int row)
{
    if (TCellProperties* existing = CellProperties(col, row))
        return existing;
    auto* record = new TCellProperties(this, col, row);
    // The record goes into its slot before it is formatted, so the repaints set off by its setters
    // already find it there.
    SetObjects(col, row, record);
    record->FooterCalcKind = 0;
    ApplyDefaultFormat(record, col, row);
    return record;
}

// Frees the old record at once and not by the sweep, so pointers to it are dead on return. The
// slot is switched first and so never names a freed record. A null record just empties the slot.
void TBaseGrid::ReplaceCellProperties(int col, int row, TCellProperties* record)
{
    TCellProperties* old = CellProperties(col, row);
    SetObjects(col, row, record);
    if (old && old != record)
        FreeRecord(old);
}

void TBaseGrid::ClearCellProperties(int col, int row)
{
    TCellProperties* old = CellProperties(col, row);
    if (!old)
        return;
    // Emptying the slot may post a sweep, but by the time it runs the record is already off the
    // books.
    SetObjects(col, row, nullptr);
    FreeRecord(old);
}

// Both corners belong to the range, so equal corners clear one cell and a second corner before the
// first clears none.
void TBaseGrid::ClearCellPropertiesRange(int col1, int row1, int col2, int row2)
{
    if (!CellPropsCreated)
        return;
    for (int c = col1; c <= col2; ++c)
        for (int r = row1; r <= row2; ++r)
            ClearCellProperties(c, r);
}

void TBaseGrid::ClearAllCellProperties()
{
    if (!CellPropsCreated)
        return;
    // The cells are listed before the first one is cleared, because clearing changes the objects
    // being walked.
    std::vector<std::pair<int, int>> cells;
    ForEachObject([&](int c, int r, TObject* object) {
        if (dynamic_cast<TCellProperties*>(object))
            cells.emplace_back(c, r);
    });
    for (const auto& [c, r] : cells)
        ClearCellProperties(c, r);
}

TObject* TBaseGrid::GetCellObject(int col, int row) const
{
    const TCellProperties* record = CellProperties(col, row);
    return record ? record->CellObject : nullptr;
}

void TBaseGrid::SetCellObject(int col, int row, TObject* object)
{
    // An empty cell carries a space while its record is made and filled, and is emptied again
    // afterwards. The flag remembers this, so that a cell with text is not touched.
    const bool spaced = GetCellText(col, row).empty();
    if (spaced)
        SetCellText(col, row, " ");
    EnsureCellProperties(col, row)->CellObject = object;
    if (spaced)
        SetCellText(col, row, "");
}

TObject* TBaseGrid::GetCellGraphic(int col, int row) const
{
    const TCellProperties* record = CellProperties(col, row);
    return record ? record->Graphic : nullptr;
}

void TBaseGrid::SetCellGraphic(int col, int row, TObject* graphic)
{
    // Once the destructor is running, no new record may be made for a cell.
    if (destroying_)
        return;
    const bool spaced = GetCellText(col, row).empty();
    if (spaced)
        SetCellText(col, row, " ");
    EnsureCellProperties(col, row)->Graphic = graphic;
    if (spaced)
        SetCellText(col, row, "");
}

void TBaseGrid::ResetCell(int col, int row)
{
    // The text goes while the record is still in place, so for a covered cell it is the base
    // cell's text that is emptied. The record itself is left to the sweep.
    SetCellText(col, row, "");
    SetObjects(col, row, nullptr);
}

void TBaseGrid::ResetRow(int row)
{
    // Here the record leaves its slot before the text is written, so the write lands in the row's
    // own cell and not in a base cell in some other row.
    for (int c = 0; c < TotalColCount(); ++c) {
        SetObjects(c, row, nullptr);
        SetCellText(c, row, "");
    }
}

void TBaseGrid::ResetColumn(int col)
{
    // The order is that of ResetRow: with the record gone first, the text of a base cell in
    // another column is left alone.
    for (int r = 0; r < RowCount(); ++r) {
        SetObjects(col, r, nullptr);
        SetCellText(col, r, "");
    }
}

// Reads the base cell's text, so each cell of a range gives the same answer. For rows below
// DisplayRowLimit the display hooks may then change it; they work on a copy, and the stored text
// stays as it is.
String TBaseGrid::GetCellText(int col, int row)
{
    TPoint base(col, row);
    if (const TCellProperties* record = HasCellProperties(col, row) ? CellProperties(col, row) : nullptr)
        base = record->ResolveBaseCell(col, row);
    String text = Cells(base.X, base.Y);
    if (base.Y < DisplayRowLimit) {
        GetDisplText(base.X, base.Y, text);
        // The wide step costs a decoding and an encoding of the text, so it is taken only when a
        // handler is attached.
        if (OnGetDisplWideText) {
            WideString wide = DecodeWideCellText(text);
            GetDisplWideText(base.X, base.Y, wide);
            text = EncodeWideCellText(wide);
        }
    }
    return text;
}

void TBaseGrid::SetCellText(int col, int row, const String& text)
{
    // a cell outside the grid is not written
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return;
    if (const TCellProperties* record = HasCellProperties(col, row) ? CellProperties(col, row) : nullptr) {
        const TPoint base = record->ResolveBaseCell(col, row);
        SetCells(base.X, base.Y, text);
        // Asking for the cell that was named is enough, since InvalidateCell widens the area to
        // its merged range.
        if (Parent())
            InvalidateCell(col, row);
    } else {
        SetCells(col, row, text);
    }
    if (LastRowHidden && row == RowCount() - 1)
        LastRowChanged();
}

// ---------------------------------------------------------------- merged cells

bool TBaseGrid::MergeCellRange(int col, int row, int numCols, int numRows)
{
    if (numCols <= 0 || numRows <= 0) {
        ++MergedRangeCount; // counts, merges nothing
        return true;
    }
    if (col < 0 || row < 0 || col + numCols > TotalColCount() || row + numRows > RowCount())
        return false;
    // The whole range is checked before anything is changed, so a refused merge leaves no cells
    // half marked.
    for (int c = col; c < col + numCols; ++c)
        for (int r = row; r < row + numRows; ++r) {
            const TCellProperties* record = CellProperties(c, r);
            if (record && (record->CellSpanX != -1 || record->CellSpanY != -1))
                return false; // would overlap a merged range
        }
    ++MergedRangeCount;
    for (int c = col; c < col + numCols; ++c)
        for (int r = row; r < row + numRows; ++r) {
            TCellProperties* record = EnsureCellProperties(c, r);
            record->IsBaseCell = c == col && r == row;
            // A range of 3 columns by 2 rows at (2, 3) gives its base the spans 2 and 1. The
            // covered cell (3, 3) gets 1 and 0, and (2, 4) gets 0 and 1.
            if (record->IsBaseCell) {
                record->CellSpanX = numCols - 1;
                record->CellSpanY = numRows - 1;
            } else {
                record->CellSpanX = c - col;
                record->CellSpanY = r - row;
            }
        }
    // Repainting waits until the whole range is marked, because MergedCellRect reads the base's
    // record as well as the cell's own.
    for (int c = col; c < col + numCols; ++c)
        for (int r = row; r < row + numRows; ++r)
            InvalidateCell(c, r);
    return true;
}

void TBaseGrid::UnmergeCellRange(int col, int row)
{
    // a cell outside the grid has no range to split
    if (col < 0 || row < 0 || col >= TotalColCount() || row >= RowCount())
        return;
    // Any cell of the range will do as the argument, since its record leads to the base, and the
    // base knows the extent.
    TCellProperties* record = EnsureCellProperties(col, row);
    const TPoint base = record->ResolveBaseCell(col, row);
    const TCellProperties* baseRecord = CellProperties(base.X, base.Y);
    const int spanX = baseRecord ? baseRecord->CellSpanX : -1;
    const int spanY = baseRecord ? baseRecord->CellSpanY : -1;
    // A cell in no range gives spans of -1, so the loop ends before its first column and no cell
    // is reset.
    std::vector<TPoint> cells;
    for (int c = base.X; c <= base.X + spanX; ++c)
        for (int r = base.Y; r <= base.Y + spanY; ++r)
            cells.emplace_back(c, r);
    for (const TPoint& p : cells) {
        if (TCellProperties* rec = CellProperties(p.X, p.Y)) {
            rec->IsBaseCell = true;
            rec->CellSpanX = -1;
            rec->CellSpanY = -1;
        }
    }
    for (const TPoint& p : cells)
        InvalidateCell(p.X, p.Y);
    --MergedRangeCount;
}

bool TBaseGrid::InMergedRange(int col, int row) const
{
    const TCellProperties* record = HasCellProperties(col, row) ? CellProperties(col, row) : nullptr;
    // A covered cell lies at least one column or row from its base, and the base of such a range
    // reaches at least one beyond itself, so one span above 0 is enough. A 1 by 1 merge stores 0
    // and 0 and is not counted as merged here, though MergeCellRange still refuses to overlap it.
    return record && (record->CellSpanX > 0 || record->CellSpanY > 0);
}

bool TBaseGrid::IsCoveredCell(int col, int row) const
{
    return InMergedRange(col, row) && !CellProperties(col, row)->IsBaseCell;
}

// Asks the base, because a covered cell's own span is a distance. In a range 3 columns wide at (2,
// 3), the cell (2, 4) holds 0 across although it is merged across.
bool TBaseGrid::IsMergedAcross(int col, int row) const
{
    if (!HasCellProperties(col, row))
        return false;
    const TPoint base = CellProperties(col, row)->ResolveBaseCell(col, row);
    const TCellProperties* b = CellProperties(base.X, base.Y);
    return b && b->CellSpanX > 0;
}

bool TBaseGrid::IsMergedDown(int col, int row) const
{
    if (!HasCellProperties(col, row))
        return false;
    const TPoint base = CellProperties(col, row)->ResolveBaseCell(col, row);
    const TCellProperties* b = CellProperties(base.X, base.Y);
    return b && b->CellSpanY > 0;
}

bool TBaseGrid::IsBaseOrPlainCell(int col, int row) const
{
    return HasCellProperties(col, row) ? CellProperties(col, row)->IsBaseCell : true;
}

TPoint TBaseGrid::BaseCellOf(int col, int row) const
{
    return HasCellProperties(col, row) ? CellProperties(col, row)->ResolveBaseCell(col, row) : TPoint(col, row);
}

// Returns true when the cell stands for itself and false when it is covered. Both outputs are
// filled in either way, so a caller can use them without looking at the result.
bool TBaseGrid::LocateBaseCell(int col, int row, int& baseCol, int& baseRow) const
{
    baseCol = col;
    baseRow = row;
    if (!HasCellProperties(col, row))
        return true;
    const TCellProperties* record = CellProperties(col, row);
    const TPoint base = record->ResolveBaseCell(col, row);
    if (record->IsBaseCell || (base.X == col && base.Y == row))
        return true;
    baseCol = base.X;
    baseRow = base.Y;
    return false;
}

// Gives the reach beyond the base and not the size: each cell of a 3 by 2 range answers (2, 1),
// and an unmerged cell answers (0, 0).
TPoint TBaseGrid::MergeSpanOf(int col, int row) const
{
    if (!HasCellProperties(col, row))
        return TPoint(0, 0);
    const TCellProperties* record = CellProperties(col, row);
    if (record->CellSpanX == -1 || record->CellSpanY == -1)
        return TPoint(0, 0);
    const TPoint base = record->ResolveBaseCell(col, row);
    const TCellProperties* b = CellProperties(base.X, base.Y);
    return b ? TPoint(b->CellSpanX, b->CellSpanY) : TPoint(0, 0);
}

// Looks only at columns where both rows lie in ranges that run down. A different base row in even
// one such column makes the answer false, and so does having no such column.
bool TBaseGrid::RowsInSameMerge(int row1, int row2) const
{
    bool found = false;
    for (int c = 0; c < ColCount(); ++c) {
        if (MergeSpanOf(c, row1).Y > 0 && MergeSpanOf(c, row2).Y > 0) {
            found = true;
            if (BaseCellOf(c, row1).Y != BaseCellOf(c, row2).Y)
                return false;
        }
    }
    return found;
}

// ---------------------------------------------------------------- geometry

TRect TBaseGrid::ComputeCellRect(int col, int row) const
{
    // measured from the top-left scrolled cell, so that the cost follows the distance to the
    // view and not the cell's index
    auto span = [](int from, int to, auto&& size) {
        int sum = 0;
        for (int i = from; i < to; ++i)
            sum += size(i);
        return sum;
    };
    auto width = [this](int i) { return ColWidths(i); };
    auto height = [this](int i) { return RowHeights(i); };
    // Scrolled cells are measured from the first one in view, to either side. With LeftCol 5 at x
    // 100 and widths of 60, column 7 starts at 100 + 120 = 220 and column 3 at 100 - 120 = -20.
    // Fixed cells do not scroll and are summed from 0.
    const TRect anchor = CellRect(LeftCol(), TopRow());
    int x, y;
    if (col < FixedCols())
        x = span(0, col, width);
    else
        x = anchor.Left + (col >= LeftCol() ? span(LeftCol(), col, width) : -span(col, LeftCol(), width));
    if (row < FixedRows())
        y = span(0, row, height);
    else
        y = anchor.Top + (row >= TopRow() ? span(TopRow(), row, height) : -span(row, TopRow(), height));
    return TRect(x, y, x + ColWidths(col), y + RowHeights(row));
}

TRect TBaseGrid::MergedCellRect(int col, int row) const
{
    if (HasCellProperties(col, row)) {
        const TCellProperties* record = CellProperties(col, row);
        if (record->CellSpanX != -1 || record->CellSpanY != -1) {
            const TPoint base = record->ResolveBaseCell(col, row);
            const TCellProperties* b = CellProperties(base.X, base.Y);
            QUELM_INVARIANT(!b || b->CellSpanX < 0 || b->CellSpanY < 0 ||
                                (base.X <= col && col <= base.X + b->CellSpanX && base.Y <= row &&
                                 row <= base.Y + b->CellSpanY && base.X + b->CellSpanX < TotalColCount() &&
                                 base.Y + b->CellSpanY < RowCount()),
                            "a merged range stays inside the grid and covers the cells that point at its base");
            // The cells of a range meet without gaps, so its first and last cell united cover it,
            // including parts scrolled out of view.
            if (b && b->CellSpanX >= 0 && b->CellSpanY >= 0)
                return UnionRect(ComputeCellRect(base.X, base.Y),
                                 ComputeCellRect(base.X + b->CellSpanX, base.Y + b->CellSpanY));
            return ComputeCellRect(col, row);
        }
        if (record->Control)
            return ComputeCellRect(col, row);
    }
    // CellRect supplies just the corner here; the size comes from the column width and row height.
    const TRect r = CellRect(col, row);
    return TRect(r.Left, r.Top, r.Left + ColWidths(col), r.Top + RowHeights(row));
}

TPoint TBaseGrid::MergedCellExtent(int col, int row) const
{
    TRect r = ComputeCellRect(col, row);
    if (HasCellProperties(col, row)) {
        const TCellProperties* record = CellProperties(col, row);
        if (record->CellSpanX != -1 || record->CellSpanY != -1)
            r = MergedCellRect(col, row);
    }
    return TPoint(r.Width(), r.Height());
}

int TBaseGrid::FixedColsWidth() const
{
    int w = 0;
    for (int i = 0; i < FixedCols(); ++i)
        w += ColWidths(i);
    return w;
}

int TBaseGrid::FixedRowsHeight() const
{
    int h = 0;
    for (int i = 0; i < FixedRows(); ++i)
        h += RowHeights(i);
    return h;
}

// (in line where it is called: for each cell written, the edges kept are what it answers)
inline const TBaseGrid::ViewEdges& TBaseGrid::ViewEdgesFor(ViewEdges& kept, int rowsHeight, int width) const
{
    // Whatever the edges depend on has to be listed here, because equal values mean the kept
    // answer is used again. An input left out would let stale edges through.
    ViewEdges::Decided now;
    now.topRow = TopRow();
    now.leftCol = LeftCol();
    now.fixedRows = TCustomGrid::FixedRows();
    now.fixedCols = TCustomGrid::FixedCols();
    now.lineWidth = TCustomGrid::GridLineWidth();
    now.rowsHeight = rowsHeight;
    now.width = width;
    now.rows = RowCount();
    now.cols = ColCount();
    // One number stands for the row heights and column widths, which would be too many to compare.
    // A size change that left it alone would go unnoticed here.
    now.sizesVersion = LineSizesVersion();
    if (now == kept.by)
        return kept;
    return ReckonViewEdges(kept, now);
}

const TBaseGrid::ViewEdges& TBaseGrid::ReckonViewEdges(ViewEdges& kept, const ViewEdges::Decided& now) const
{
    // the first scrolled row (column) whose start lies at or past the client's end: it and every
    // one after it are out of view (the line count where none does)
    const auto firstOut = [lw = now.lineWidth](int fixed, int first, int count, int limit, const auto& size) {
        int at = 0;
        for (int i = 0; i < fixed; ++i)
            at += size(i) + lw;
        int line = first;
        for (; line < count && at < limit; ++line)
            at += size(line) + lw;
        return line;
    };
    kept.by = now;
    // With one fixed row, all heights 20, no line width, top row 10 and a height of 100, the fixed
    // row takes 20 and rows 10 to 13 fill the rest up to 100. Row 14 would start at 100 and is the
    // first one out.
    kept.firstRowOut = firstOut(now.fixedRows, now.topRow, now.rows, now.rowsHeight, [this](int i) { return RowHeights(i); });
    kept.firstColOut = firstOut(now.fixedCols, now.leftCol, now.cols, now.width, [this](int i) { return ColWidths(i); });
    return kept;
}

const TBaseGrid::ViewEdges& TBaseGrid::CurrentViewEdges() const
{
    // The edges for the client area are kept apart from those for the control's own size in
    // boundEdges_, so that asking for one does not make the other be reckoned again.
    return ViewEdgesFor(viewEdges_, RowsClientHeight(), ClientWidth());
}

bool TBaseGrid::OutsideEdges(const ViewEdges& edges, int col, int row)
{
    // A fixed row is not tested against the scrolled part, as it stays in place. It can still be
    // outside by its column, which is tested next.
    if (row >= edges.by.fixedRows && (row < edges.by.topRow || row >= edges.firstRowOut))
        return true;
    return col >= edges.by.fixedCols && (col < edges.by.leftCol || col >= edges.firstColOut);
}

bool TBaseGrid::CellSurelyOutOfView(int col, int row) const
{
    // With no window both sizes are 0, so a scrolled cell always counts as out of view. A cell
    // that lies in both the fixed rows and the fixed columns does not.
    const QWidget* const host = Handle();
    return SurelyOutOfViewFor(col, row, host ? host->height() : 0, host ? host->width() : 0);
}

// Only a true answer is certain. A cell inside the control's own size may still lie outside its
// client area, and CellOutOfView is needed to tell.
inline bool TBaseGrid::SurelyOutOfViewFor(int col, int row, int height, int width) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return true;
    // (the lines that start past the control's own height and width start past its client's,
    // which lies within them)
    return OutsideEdges(ViewEdgesFor(boundEdges_, std::max(height, 0), std::max(width, 0)), col, row);
}

bool TBaseGrid::CellOutOfView(int col, int row) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return true;
    return OutsideEdges(CurrentViewEdges(), col, row);
}

void TBaseGrid::InvalidateCell(int col, int row)
{
    const QWidget* const host = Handle();
    if (!host)
        return;
    // a cell that is not part of a merged range and holds no control shows only inside its own
    // rectangle: out of view, it has nothing to repaint (filling many rows stays cheap; in a grid
    // that never made a record, no cell is looked up for one, and a cell below even the
    // control's own height is known out of view without asking for its client area)
    // (its size read from the window at hand, not asked for anew through the control)
    if (!CellPropsCreated && SurelyOutOfViewFor(col, row, host->height(), host->width()))
        return;
    // A cell out of view may belong to a range that still shows in part, so it is dropped only
    // when it has neither a span nor a control.
    if (CellOutOfView(col, row)) {
        if (!CellPropsCreated)
            return;
        const TCellProperties* record = CellProperties(col, row);
        if (!record || (record->CellSpanX == -1 && record->CellSpanY == -1 && !record->Control))
            return;
    }
    const RECT r = MergedCellRect(col, row);
    InvalidateRect(Handle(), &r, TRUE);
}

void TBaseGrid::SnapToBaseCell()
{
    if (!HasCellProperties(Col(), Row()))
        return;
    // The base is worked out before the first move, since after SetCol the current cell is a
    // different one.
    const TPoint base = BaseCellOf(Col(), Row());
    SetCol(base.X);
    SetRow(base.Y);
}

// ---------------------------------------------------------------- virtual hooks

bool TBaseGrid::IsFixedCell(int, int) { return false; }
int TBaseGrid::GetNodeIndent(int) { return 0; }
bool TBaseGrid::HasNodes() { return false; }

// The plain way to draw the text, on one line and centred both ways. The rectangle handed in
// already lies inside the grid lines.
void TBaseGrid::DrawCellText(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState)
{
    const String text = GetCellText(col, row);
    canvas->RequiredState();
    RECT r = rect;
    ::DrawText(canvas->Handle(), text, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

// Called after text is written to the last row while that row is hidden.
void TBaseGrid::LastRowChanged() {}

void TBaseGrid::GetDisplText(int col, int row, String& value)
{
    if (OnGetDisplText)
        OnGetDisplText(this, col, row, value);
}

void TBaseGrid::GetDisplWideText(int col, int row, WideString& value)
{
    if (OnGetDisplWideText)
        OnGetDisplWideText(this, col, row, value);
}

// Gives the grid's own font and colour. These become the format of a new record through
// ApplyDefaultFormat.
void TBaseGrid::GetCellFormat(int, int, TFont* font, TBrush* brush, TColor& colorTo, TColor& mirrorColor,
                              TColor& mirrorColorTo, TAlignment& alignment, TVAlignment& vAlignment, bool& wordWrap,
                              TCellGradientDirection& gradientDirection)
{
    font->Assign(Font());
    brush->Color = Color();
    colorTo = clNone;
    mirrorColor = clNone;
    mirrorColorTo = clNone;
    alignment = taLeftJustify;
    vAlignment = vtaTop;
    wordWrap = WordWrap;
    gradientDirection = GradientVertical;
}

void TBaseGrid::CellTextChanged(int, int) {}
bool TBaseGrid::HasCellBorders() { return false; }

// Empty here, so DrawCell goes on with the values it passed in unless a derived class changes
// them.
void TBaseGrid::GetCellColors(int, int, TGridDrawState&, bool, bool, bool, TBrush*, TColor&, TColor&, TColor&, TFont*,
                              TAlignment&, TVAlignment&, bool&, TCellGradientDirection&)
{
}

int TBaseGrid::MapDisplayColumn(int col) { return col; }
// Record and text code bounds its columns by this count and view code by ColCount, so a derived
// class can hold more columns than it shows.
int TBaseGrid::TotalColCount() const { return ColCount(); }

// ---------------------------------------------------------------- painting

void TBaseGrid::Paint()
{
    TStringGrid::Paint();
    // A new number for the next paint makes the stamps in LastPaintPass out of date, so that
    // covered cells may draw their range again.
    ++PaintPass;
}

bool TBaseGrid::GridFocused() const
{
    // With goDrawFocusSelected set, the selection keeps its focused colours even when the focus is
    // elsewhere.
    return HasFocusForDrawing() || Options().Contains(goDrawFocusSelected);
}

namespace {

struct SelectionPalette {
    TColor color, colorTo, mirror, mirrorTo, innerTop, innerBottom, outer, corner;
};

// Looks 1 to 3 use entries 0 to 2. The values are matched to the fields by position, so the order
// must follow SelectionPalette.
const SelectionPalette kLooks[3] = {
    {0xFDF8F1, 0xFCEFD5, clNone, clNone, 0xFDFBF6, 0xFDF5E7, 0xFDDE99, 0xFCEDCB},
    {0xFCEBDC, 0xFCDBC1, clNone, clNone, 0xFDF4EB, 0xFDEADB, 0xCEA27D, 0xE0C5AE},
    {0xD7FFFD, 0x58D4FC, 0x58D4FC, 0xB3F1FC, 0xF4FEFF, 0xCAF8FF, 0x8DD7D3, 0xC3D9DF},
};
const SelectionPalette kUnfocused = {0xF8F8F8, 0xE5E5E5, clNone, clNone, 0xFBFAFA, 0xF0F0F0, 0xD9D9D9, 0xEFEFEF};

} // namespace

void TBaseGrid::DrawSelectionLookFrame(TCanvas* canvas, int col, const TRect& r)
{
    int left = Selection().Left, right = Selection().Right;
    if (right < left)
        std::swap(left, right);
    // Says where the column lies in a selection several columns wide. For columns 2 to 4, column 2
    // gives 1, column 3 gives 3 and column 4 gives 2; a selection of one column gives 0.
    int kind = 0;
    if (col == left && col < right)
        kind = 1;
    else if (col == right && left < col)
        kind = 2;
    else if (left < col && col < right)
        kind = 3;
    TRect frame = r;
    if (!Options().Contains(goHorzLine))
        frame.Bottom += 1;
    if (!Options().Contains(goVertLine))
        frame.Right += 1;
    if (HasCellBorders()) {
        frame.Left += 1;
        frame.Right -= 1;
        frame.Bottom -= 1;
    }
    if (UseRightToLeftAlignment()) {
        frame.Right += 1;
        frame.Bottom += 1;
    }
    const bool focused = GridFocused();
    const SelectionPalette* palette = nullptr;
    if (!focused)
        palette = &kUnfocused;
    else if (selectionLook_ >= 1 && selectionLook_ <= 3)
        palette = &kLooks[selectionLook_ - 1];
    if (palette)
        DrawOfficeButtonFrame(canvas, palette->color, palette->colorTo, palette->mirror, palette->mirrorTo,
                              palette->innerTop, palette->innerBottom, palette->outer, palette->corner, Color(),
                              frame, kind);
}

void TBaseGrid::DrawCellLines(TCanvas* canvas, int col, const TRect& r, bool fixed)
{
    // the line pen: fixed lines are one pixel wide, and a line width of 0 draws no lines
    int half = 0;
    bool lines = true;
    if (fixed) {
        canvas->Pen->Color = gridFixedLineColor_;
        canvas->Pen->Width = 1;
        half = 1;
    } else if (gridLineWidth_ > 0) {
        canvas->Pen->Color = gridLineColor_;
        canvas->Pen->Width = gridLineWidth_;
        // Keeps a thick line inside the cell, as the pen is centred on its path. A width of 3
        // gives (3 + 1) / 2 = 2, so the line is centred on Bottom - 2 and covers the last three
        // pixel rows.
        half = (gridLineWidth_ + 1) / 2;
    } else {
        lines = false; // no line width, no lines
    }
    // the bottom line
    if (lines && !(col == 0 && HasNodes()) &&
        ((Options().Contains(goHorzLine) && !fixed) || (Options().Contains(goFixedHorzLine) && fixed))) {
        canvas->MoveTo(r.Left - half + 1, r.Bottom - half);
        canvas->LineTo(r.Right - half + 1, r.Bottom - half);
    }
    // the right line, on the left edge for right-to-left grids
    if (lines && ((Options().Contains(goVertLine) && !fixed) || (Options().Contains(goFixedVertLine) && fixed))) {
        if (UseRightToLeftAlignment()) {
            canvas->MoveTo(r.Right - half + 1, r.Bottom - half);
            canvas->LineTo(r.Right - half + 1, r.Top - half);
        } else {
            canvas->MoveTo(r.Right - half, r.Bottom - half);
            canvas->LineTo(r.Right - half, r.Top - half);
        }
    }
}

void TBaseGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    TCanvas* canvas = Canvas();
    // a hidden last row shows only the grid's colour
    if (row == RowCount() - 1 && LastRowHidden) {
        // Brush and pen both take the grid's colour, so the rectangle shows no outline.
        canvas->Brush->Color = Color();
        canvas->Pen->Color = Color();
        canvas->Rectangle(rect);
        return;
    }
    // a covered cell draws its range once per paint, as the base cell
    int baseCol = col, baseRow = row;
    if (!LocateBaseCell(col, row, baseCol, baseRow)) {
        // The base may be scrolled out of view and not be drawn by itself, so the first covered
        // cell met in a paint draws the range. The stamp on the base's record keeps the other
        // covered cells from drawing it again.
        TCellProperties* record = EnsureCellProperties(baseCol, baseRow);
        if (record->LastPaintPass == PaintPass)
            return;
        record->LastPaintPass = PaintPass;
        DrawCell(baseCol, baseRow, rect, state);
        return;
    }
    // fixed cells are never drawn selected
    if (IsFixedCell(col, row)) {
        state << gdFixed;
        state >> gdSelected;
    }
    const bool fixed = state.Contains(gdFixed);
    // the cell's rectangle spans its merged range
    const TRect r = MergedCellRect(col, row);
    // a range that reaches under the fixed cells stays out of them
    const int fixedW = col >= FixedCols() ? FixedColsWidth() : 0;
    // A cell that is itself in a fixed row gets 0 here, as one in a fixed column does for the
    // width, so the clip does not cut it on that side.
    const int fixedH = row >= FixedRows() ? FixedRowsHeight() : 0;
    HRGN clip = nullptr;
    if ((col >= FixedCols() && FixedCols() > 0 && r.Left < fixedW) ||
        (row >= FixedRows() && FixedRows() > 0 && r.Top < fixedH)) {
        // Keeps drawing to the right of the fixed columns and below the fixed rows, where a range
        // scrolled partly under them would otherwise paint over them.
        clip = CreateRectRgn(fixedW, fixedH, Width(), Height());
        canvas->RequiredState();
        SelectClipRgn(canvas->Handle(), clip);
    }
    // start from the grid's font and a thin pen; the cell's colours, font and alignment follow
    canvas->Pen->Width = 1;
    canvas->Font->Assign(Font());
    TColor colorTo = clNone, mirrorColor = clNone, mirrorColorTo = clNone;
    TCellGradientDirection direction = GradientVertical;
    TAlignment alignment = taLeftJustify;
    TVAlignment vAlignment = vtaTop;
    bool wordWrap = WordWrap;
    // The cell's colours come first, and the hover row and then the active row may replace them.
    // Where both apply, the active row wins.
    GetCellColors(col, row, state, false, true, true, canvas->Brush, colorTo, mirrorColor, mirrorColorTo, canvas->Font,
                  alignment, vAlignment, wordWrap, direction);
    canvas->Pen->Color = canvas->Brush->Color;
    // the hover row's colours, unless the cell is selected
    if (row == HoverRowIndex && HoverRow && !state.Contains(gdSelected)) {
        canvas->Brush->Color = HoverRowColor;
        colorTo = HoverRowColorTo;
        mirrorColor = clNone;
        mirrorColorTo = clNone;
        direction = GradientVertical;
    }
    // the active row's colours, except on the current cell when the selection shows
    if (activeRowShow_ && row == Row() && (col != Col() || !ShowSelection) && col >= FixedCols()) {
        // Replaces the mirror colours too; a mirror colour left over from the cell would otherwise
        // decide how the background is painted below.
        canvas->Brush->Color = activeRowColor_;
        colorTo = ActiveRowGradientTo;
        mirrorColor = ActiveRowMirrorFrom;
        mirrorColorTo = ActiveRowMirrorTo;
        canvas->Pen->Color = canvas->Brush->Color;
    }
    // the background: the selection look, a gradient or a mirrored gradient
    const TColor brushColor = canvas->Brush->Color;
    // The selection look takes the place of the gradients. Without it, the mirrored form is used
    // only when mirrorColorTo holds a colour.
    if (state.Contains(gdSelected) && selectionLook_ != 0 && ShowSelection) {
        DrawSelectionLookFrame(canvas, col, r);
    } else if (mirrorColorTo == clNone) {
        FillGradient(canvas, brushColor, colorTo, 64, r, direction == GradientHorizontal);
    } else {
        DrawGradientBackground(canvas, r, brushColor, colorTo, mirrorColor, mirrorColorTo, true, clNone, false, true);
    }
    DrawCellLines(canvas, col, r, fixed);
    // the text goes inside the lines
    TRect inner = r;
    if (fixed) {
        inner.Right -= 1;
        inner.Bottom -= 2;
    } else {
        // The text area shrinks by the line width on each side: a cell 60 wide with lines of 1
        // leaves 58 for the text.
        inner = TRect(r.Left + gridLineWidth_, r.Top + gridLineWidth_, r.Right - gridLineWidth_,
                      r.Bottom - gridLineWidth_);
    }
    canvas->Pen->Width = 1;
    DrawCellText(canvas, col, row, inner, state);
    if (clip) {
        // The clip must come off before the next cell is drawn, or that cell would be cut by this
        // one's region. The canvas keeps its own copy of a region, so ours is deleted here.
        SelectClipRgn(canvas->Handle(), nullptr);
        DeleteObject(clip);
    }
    // The text hook may have left other styles on the shared canvas, and the next cell starts from
    // solid ones.
    canvas->Brush->Style = bsSolid;
    canvas->Pen->Style = psSolid;
}

// ---------------------------------------------------------------- selection, keys, wheel

bool TBaseGrid::SelectCell(int col, int row)
{
    if (UseRightToLeftAlignment()) {
        const bool result = TStringGrid::SelectCell(col, row);
        // In a right-to-left grid the whole grid is repainted, not just the two cells concerned.
        Invalidate();
        return result;
    }
    // The cell being left is repainted as well as the new one, while Col() and Row() still name
    // it. For merged cells this takes in both ranges.
    InvalidateCell(Col(), Row());
    const bool result = TStringGrid::SelectCell(col, row);
    InvalidateCell(col, row);
    return result;
}

void TBaseGrid::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_NEXT && TopRow() + VisibleRowCount() - FixedRows() == RowCount() - 1 && LastRowHidden &&
        RowCount() > 1)
        SetRow(RowCount() - 2);
    if (HasCellProperties(Col(), Row())) {
        const TPoint base = BaseCellOf(Col(), Row());
        const TCellProperties* rec = CellProperties(base.X, base.Y);
        const int spanX = rec ? rec->CellSpanX : -1;
        const int spanY = rec ? rec->CellSpanY : -1;
        switch (key) {
        case VK_LEFT:
            // to the base cell, so that the framework's step lands just before the range
            if (Col() > base.X && Col() > FixedCols() && base.X > 0)
                SetCol(base.X);
            break;
        case VK_UP:
            if (Row() > base.Y && Row() > FixedRows() && base.Y > 0)
                SetRow(base.Y);
            break;
        // Moves to the last column of the range, so that the framework's step leaves it. With a
        // base at column 2 and a span of 2, the cursor goes to 4 and the step to 5. From 2 the
        // step would reach the covered column 3, and SnapToBaseCell would bring it back to 2. An
        // unmerged cell has span -1 and fails the first test.
        case VK_RIGHT:
            if (base.X + spanX >= Col() && Col() < ColCount() - 1 && base.X < ColCount() - 1 &&
                base.X + spanX < ColCount())
                SetCol(base.X + spanX);
            break;
        // Works like the step to the right, with the last row of the range.
        case VK_DOWN:
            if (base.Y + spanY >= Row() && Row() < RowCount() - 1 && base.Y < RowCount() - 1)
                SetRow(base.Y + spanY);
            break;
        default: break;
        }
    }
    TStringGrid::KeyDown(key, shift);
    // A step into a range may land on a covered cell, so the selection is moved on to its base.
    SnapToBaseCell();
}

bool TBaseGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    const bool result = TStringGrid::DoMouseWheelDown(shift, mousePos);
    // With the last row hidden, the selected row can end up below the visible rows; the view then
    // goes down one more row.
    if (VisibleRowCount() < Row() - TopRow() && Row() < RowCount() - 1 && LastRowHidden)
        SetTopRow(TopRow() + 1);
    SnapToBaseCell();
    return result;
}

bool TBaseGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    const bool result = TStringGrid::DoMouseWheelUp(shift, mousePos);
    SnapToBaseCell();
    return result;
}

void TBaseGrid::TopLeftChanged()
{
    TStringGrid::TopLeftChanged();
    // The rectangle of a range depends on the scroll position, so ranges that touch the fixed
    // columns are repainted after a scroll. The bound includes one row past the visible count, to
    // take in a row that shows only in part.
    if (FixedCols() > 0)
        for (int r = TopRow(); r <= TopRow() + VisibleRowCount() && r < RowCount(); ++r)
            for (int c = 0; c < FixedCols(); ++c)
                if (InMergedRange(c, r))
                    InvalidateCell(c, r);
    // The same for the fixed rows, walking the columns in view.
    if (FixedRows() > 0)
        for (int c = LeftCol(); c <= LeftCol() + VisibleColCount() && c < ColCount(); ++c)
            for (int r = 0; r < FixedRows(); ++r)
                if (InMergedRange(c, r))
                    InvalidateCell(c, r);
}

void TBaseGrid::ChangeScale(int m, int d)
{
    TStringGrid::ChangeScale(m, d);
    // The default row height follows the scale m / d, so 24 at 144 / 96 becomes 36. An equal m and
    // d changes nothing, and in the designer the height stays as set.
    if (!HasState(csDesigning) && m != d)
        SetDefaultRowHeight(MulDiv(DefaultRowHeight(), m, d));
}
