/*
 * Puts a string grid into the pop-up of a lookup edit and keeps the grid's current row, the chosen
 * item and the edit's text in step. With UseItems the rows are copied from the items at each
 * opening, and the cell objects of column 0 carry the item indexes through sorting and narrowing;
 * without it the grid's own rows are the data. BeforeDropDown prepares the grid and ShowDropDown
 * scrolls and focuses it; choices come back through ListSelectCell and ListSelect, and
 * HideDropDown commits or restores. fromList_ stops the list and the edit from answering each
 * other's moves.
 */
#include "components/dropdown/PlusCustomGridDropDown.h"

#include "platform/win/WinGdi.h"
#include "platform/win/WinWindow.h"

#include <algorithm>
#include <cstdint>

namespace PlusCustomGridDropDown {

namespace {

// The index itself is stored in the pointer, which is not to be dereferenced or freed. Index 0
// becomes a null pointer, so null means the first item and -1 means no item.
TObject* ItemObject(int index) { return reinterpret_cast<TObject*>(intptr_t(index)); }

} // namespace

// ---------------------------------------------------------------- the list grid

TPlusColGrid::TPlusColGrid(TComponent* AOwner)
    : TColumnListGrid(AOwner)
{
    FixedRowAlways = true;
    SetFixedRows(1);
    SetFixedCols(0);
    TGridOptions o = Options();
    o << goHorzLine << goRowSelect;
    o >> goRangeSelect;
    SetOptions(o);
    SetLeftCol(0); // without fixed columns the first column is the first scrolled one
}

void TPlusColGrid::LoadFromDropDown(TCustomPlusGridDropDown* d)
{
    if (!d)
        return;
    // The list keeps a plain pointer to the drop-down and later reads its items through it, in
    // FillFromItems and CellContent.
    dropDown_ = d;
    columns_->Assign(d->Columns());
    const int n = columns_->Count();
    if (ColCount() < n)
        SetColCount(n); // the column count only grows here
    // One row more than the items, for the header. Without UseItems the grid's rows are the data
    // themselves, so their count is left alone.
    if (d->UseItems)
        SetRowCount(d->Items()->Count() + 1);
    for (int i = 0; i < n; ++i)
        SetColWidths(i, columns_->Items(i)->Width);
    LineColor = d->LineColor;
    FixedLineColor = d->FixedLineColor;
    HeaderColor = d->HeaderColor;
    HeaderColorTo = d->HeaderColorTo;
    HeaderHeight = d->HeaderHeight;
    headerFont_->Assign(d->HeaderFont());
    HoverRow = d->HoverRow;
    HoverRowColor = d->HoverRowColor;
    HoverRowColorTo = d->HoverRowColorTo;
    SetImages(d->Images());
    SetDefaultRowHeight(d->DropDownRowHeight);
    // Follows the default height so that the default cannot replace the header's own height.
    SetRowHeights(0, HeaderHeight);
    TGridOptions o = Options();
    auto set = [&o](TGridOption option, bool on) {
        if (on)
            o << option;
        else
            o >> option;
    };
    set(goColSizing, d->ColumnSizing);
    set(goColMoving, d->ColumnMoving);
    set(goRowSizing, d->RowSizing);
    set(goRowMoving, d->RowMoving);
    SetOptions(o);
    // Columns come first, because AutoSizeRows wraps its text at the column widths set here.
    AutoSizeColumns();
    AutoSizeRows();
}

void TPlusColGrid::FillFromItems()
{
    if (!dropDown_)
        return;
    const int n = std::max(1, columns_->Count());
    // Unlike LoadFromDropDown, this also takes surplus columns away, but keeps at least one.
    if (ColCount() != n)
        SetColCount(n);
    for (int i = 0; i < columns_->Count(); ++i) {
        SetCellText(i, 0, columns_->Items(i)->Header);
        // Without the -1, the header's null object would read as item 0.
        SetCellObject(i, 0, ItemObject(-1));
    }
    // the rows are written straight into the store (no cell of the list is merged) and
    // painted once
    TDropDownItems* items = dropDown_->Items();
    // Items beyond the grid's rows are not written, so the caller sets the row count first: with 5
    // items and a RowCount of 4, only 3 items get in.
    const int rows = std::min(items->Count(), RowCount() - 1);
    for (int j = 0; j < rows; ++j) {
        const TDropDownItem* item = items->Items(j);
        for (int i = 0; i < columns_->Count(); ++i)
            SetCells(i, j + 1, item->TextOf(i));
        // Only column 0 carries the item index; ItemOfRowObject reads it back when a sort has put
        // the row elsewhere.
        SetCellObject(0, j + 1, ItemObject(j));
    }
    Invalidate();
}

int TPlusColGrid::ItemOfRowObject(int row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    return int(reinterpret_cast<intptr_t>(GetCellObject(0, row)));
}

// With UseItems the text comes from the items, not from the cells, so LoadFromDropDown can measure
// columns and rows before FillFromItems has written them. Row 1 stands for item 0; the header and
// rows past the items fall back to the cell text with no image.
void TPlusColGrid::CellContent(int col, int row, String& text, int& image)
{
    image = -1;
    TCustomPlusGridDropDown* d = dropDown_;
    if (!d || !d->UseItems || row < 1 || row - 1 >= d->Items()->Count()) {
        text = GetCellText(col, row);
        return;
    }
    const TDropDownItem* item = d->Items()->Items(row - 1);
    text = item->TextOf(col);
    if (col < columns_->Count() && columns_->Items(col)->ColumnType == ctImage)
        image = item->ImageIndex;
}

void TPlusColGrid::KeyDown(WORD& Key, TShiftState Shift)
{
    // This call also marks the list as confirmed when it returns false, and ListSelect takes the
    // current row only from a confirmed list.
    if (AltStepToDropDown(dropDown_, Key, Shift))
        return;
    if (Key == VK_RETURN) {
        // the pick list takes Return itself: the grid's own Return handling never sees it
        Key = 0;
        TPlusStringGrid::KeyDown(Key, Shift);
        // Comes last, since DoSelect leads to ListSelect, which closes the pop-up and runs the
        // user's handler.
        DoSelect();
        return;
    }
    TPlusStringGrid::KeyDown(Key, Shift);
}

void TPlusColGrid::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    TPlusStringGrid::MouseUp(b, s, x, y);
    if (b != mbLeft)
        return;
    int col = -1, row = -1;
    MouseToCell(x, y, col, row);
    // A click on a check box cell takes no row, and neither does one on the header or outside the
    // rows, so the list stays open.
    if (col >= 0 && row >= 0 && IsCheckBoxCell(col, row))
        return;
    if (row >= FixedRows() && row < RowCount())
        DoSelect();
}

void TPlusColGrid::Dispatch(TMessage& m)
{
    // Return was taken on its key press: its character goes nowhere
    if (m.Msg == WM_CHAR && m.WParam == '\r') {
        m.Result = 1;
        return;
    }
    TColumnListGrid::Dispatch(m);
}

} // namespace PlusCustomGridDropDown

// ---------------------------------------------------------------- the drop-down

using namespace PlusCustomGridDropDown;

TCustomPlusGridDropDown::TCustomPlusGridDropDown(TComponent* AOwner)
    : TPlusColumnListDropDown(AOwner, false), columns_(std::make_unique<TDropDownColumns>(this)),
      items_(CreateItems(this)),
      searchFooter_(std::make_unique<TSearchFooter>(this, false)), bands_(std::make_unique<TBands>()),
      navigation_(std::make_unique<TNavigation>()), mouseActions_(std::make_unique<TMouseActions>(this))
{
    navigation_->HomeEndKey = heFirstLastRow;
    // A virtual call made during construction runs this class's version, so a descendant's
    // override of CreateDropDownForm is not reached from here.
    CreateDropDownForm();
    InitListLooks();
}

TCustomPlusGridDropDown::~TCustomPlusGridDropDown() = default;

std::unique_ptr<PlusCustomGridDropDown::TDropDownItems> TCustomPlusGridDropDown::CreateItems(TPersistent* AOwner)
{
    return std::make_unique<PlusCustomGridDropDown::TDropDownItems>(AOwner);
}

void TCustomPlusGridDropDown::Loaded()
{
    TPlusColumnListDropDown::Loaded();
    if (list_ && UseItems)
        list_->FillFromItems();
}

void TCustomPlusGridDropDown::Notification(TComponent* component, TOperation operation)
{
    TPlusColumnListDropDown::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The list holds the same pointer, so both are cleared, or the grid would go on drawing with a
    // destroyed image list.
    if (component == gridImages_) {
        gridImages_ = nullptr;
        if (list_)
            list_->GridImages = nullptr;
    }
    // The list can be destroyed before the drop-down; from then on list_ is null, which is why the
    // other methods test it.
    if (component == list_)
        list_ = nullptr;
}

void TCustomPlusGridDropDown::SetGridImages(TCustomImageList* v)
{
    gridImages_ = v;
    // Asks for the opRemove notice that lets Notification clear the pointer.
    if (v)
        v->FreeNotification(this);
    if (list_)
        list_->GridImages = v;
}

void TCustomPlusGridDropDown::SetStyle(TDropDownStyle v)
{
    style_ = v;
    SetEditorEnabled(v == dsDropDown);
}

// ---------------------------------------------------------------- rows and items

int TCustomPlusGridDropDown::ItemCount() const
{
    if (UseItems)
        return items_->Count();
    return list_ ? std::max(0, list_->RowCount() - list_->FixedRows()) : 0;
}

// Without a list, or for a row past its end, the number comes back unchanged; other rows answer
// with the item index in their cell object, and a negative row with -1.
int TCustomPlusGridDropDown::ItemOfRow(int row) const
{
    if (!list_ || row >= list_->RowCount())
        return row;
    return list_->ItemOfRowObject(row);
}

// Searches by cell object, because after a sort item 0 may stand in row 7. An item whose row is
// narrowed out gives -1.
int TCustomPlusGridDropDown::RowOfItem(int item) const
{
    if (item < 0 || !list_)
        return -1;
    for (int r = list_->FixedRows(); r < list_->RowCount(); ++r)
        if (list_->ItemOfRowObject(r) == item)
            return r;
    return -1;
}

int TCustomPlusGridDropDown::IndexOfRow(int row) const
{
    if (!list_)
        return -1;
    // Without UseItems the index is the row less the fixed rows: with one header row, row 3 is
    // index 2.
    return UseItems ? ItemOfRow(row) : row - list_->FixedRows();
}

void TCustomPlusGridDropDown::RefreshShownItems()
{
    // An empty itemShown_ means that nothing is hidden. Otherwise there is one flag per item: of 4
    // items with rows left for items 0 and 2, the flags are 1, 0, 1, 0. They go stale with the
    // next narrowing, so this runs again before each search.
    itemShown_.clear();
    if (!UseItems || !list_ || list_->HiddenRowCount() == 0)
        return;
    itemShown_.assign(size_t(items_->Count()), 0);
    for (int r = list_->FixedRows(); r < list_->RowCount(); ++r) {
        const int j = list_->ItemOfRowObject(r);
        if (j >= 0 && j < int(itemShown_.size()))
            itemShown_[size_t(j)] = 1;
    }
}

bool TCustomPlusGridDropDown::ItemShown(int item) const
{
    // While nothing is hidden the index is not checked at all, so callers have to pass a valid
    // one.
    return itemShown_.empty() || (item >= 0 && item < int(itemShown_.size()) && itemShown_[size_t(item)]);
}

void TCustomPlusGridDropDown::ClearNarrowing()
{
    if (!list_)
        return;
    list_->NarrowDownRows("", LookupColumn); // also forgets the narrowing text
    list_->ClearFilterLevels();
    itemShown_.clear();
}

// Stores the chosen index and shows its lookup text; a negative value clears the text. An index
// past the end is ignored and leaves the old choice standing. OnSelect is not raised here but in
// ListSelect.
void TCustomPlusGridDropDown::SetItemIndex(int Value)
{
    int row = -1;
    if (UseItems) {
        if (Value >= items_->Count())
            return;
        itemIndex_ = Value;
        ShowText(Value < 0 || LookupColumn < 0 ? String() : items_->Items(Value)->TextOf(LookupColumn));
        // With fromList_ set the choice came from the list, so its row is not moved again.
        if (list_ && IsDroppedDown() && !fromList_)
            row = RowOfItem(Value);
    } else {
        if (!list_) {
            itemIndex_ = Value;
            return;
        }
        // With one header row and a RowCount of 5, index 3 is the last accepted and 4 is ignored.
        // An index already chosen returns before the text is shown.
        if (Value == itemIndex_ || Value + list_->FixedRows() >= list_->RowCount())
            return;
        itemIndex_ = Value;
        ShowText(Value < 0 ? String() : list_->GetCellText(LookupColumn, Value + list_->FixedRows()));
        if (IsDroppedDown() && !fromList_ && Value >= 0)
            row = Value + list_->FixedRows();
    }
    // an open list follows a choice made in the edit
    if (list_ && row >= list_->FixedRows() && row != list_->Row()) {
        // SetRow can raise OnSelectCell, which leads to ListSelectCell; under fromList_ that only
        // notes the row and does not call back into SetItemIndex.
        fromList_ = true;
        list_->SetRow(row);
        fromList_ = false;
    }
}

// ---------------------------------------------------------------- the pop-up

void TCustomPlusGridDropDown::CreateDropDownForm()
{
    TPlusCustomDropDown::CreateDropDownForm();
    if (!form_)
        return;
    if (!list_) {
        // The list is created once and reused when the form is made again. This component owns it,
        // while the form is only its parent window.
        list_ = new TPlusColGrid(this);
        list_->SetParent(form_);
    }
    list_->Bind(this);
    list_->SetBounds(0, 0, list_->Width(), 180);
    list_->SetColor(DropDownColor);
    list_->Navigation()->HomeEndKey = heFirstLastRow;
}

void TCustomPlusGridDropDown::BindRelays()
{
    TPlusColGrid* g = list_;
// Each relay looks for the user's handler when the event fires, so a handler assigned while the
// list is open works at once.
#define QUELM_BIND_RELAY(Own, Grid)                                                                          \
    g->On##Grid = [this](auto&&... a) {                                                                      \
        if (OnGrid##Own)                                                                                     \
            OnGrid##Own(std::forward<decltype(a)>(a)...);                                                    \
    };
    QUELM_GRID_DROPDOWN_RELAYS(QUELM_BIND_RELAY)
#undef QUELM_BIND_RELAY
    // a window that these handlers open must not close the pop-up
    g->OnButtonClick = [this](auto&&... a) {
        form_->IgnoreActivation = true;
        if (OnGridButtonClick)
            OnGridButtonClick(std::forward<decltype(a)>(a)...);
        form_->IgnoreActivation = false;
    };
    g->OnAnchorClick = [this](auto&&... a) {
        form_->IgnoreActivation = true;
        if (OnGridAnchorClick)
            OnGridAnchorClick(std::forward<decltype(a)>(a)...);
        form_->IgnoreActivation = false;
    };
    // relayed as soon as the list offers them
    [this](auto* list) {
        // The test works because `list` has a deduced type: inside a generic lambda, `if
        // constexpr` discards a branch naming an event that the grid class does not declare, where
        // plain code would not compile.
        if constexpr (requires { list->OnAnchorHint; })
            list->OnAnchorHint = [this](auto&&... a) {
                if (OnGridAnchorHint)
                    OnGridAnchorHint(std::forward<decltype(a)>(a)...);
            };
        if constexpr (requires { list->OnGetFloatFormat; })
            list->OnGetFloatFormat = [this](auto&&... a) {
                if (OnGridGetFloatFormat)
                    OnGridGetFloatFormat(std::forward<decltype(a)>(a)...);
            };
    }(g);
    g->OnEllipsClick = [this](auto&&... a) {
        form_->IgnoreActivation = true;
        if (OnGridEllipsClick)
            OnGridEllipsClick(std::forward<decltype(a)>(a)...);
        form_->IgnoreActivation = false;
    };
    g->OnCheckBoxClick = [this](auto&&... a) {
        if (OnGridCheckBoxClick)
            OnGridCheckBoxClick(std::forward<decltype(a)>(a)...);
    };
    // These two handlers are copied as they stand when BindRelays runs, without a relay in
    // between, and the list's event stays empty if none is set.
    g->OnCustomCellDraw = nullptr;
    if (OnGridCustomCellDraw)
        g->OnCustomCellDraw = OnGridCustomCellDraw;
    g->OnCustomCellBkgDraw = nullptr;
    if (OnGridCustomCellBkgDraw)
        g->OnCustomCellBkgDraw = OnGridCustomCellBkgDraw;
    g->OnMouseMove = [this](TObject* Sender, TShiftState s, int x, int y) {
        // BeforeDropDown resets balloonReady_, so an enabled balloon is switched off and on once
        // per opening, at the first mouse move.
        if (!balloonReady_) {
            if (list_->Balloon()->Enable()) {
                list_->Balloon()->SetEnable(false);
                list_->Balloon()->SetEnable(true);
            }
            balloonReady_ = true;
        }
        if (OnGridMouseMove)
            OnGridMouseMove(Sender, s, x, y);
    };
    g->OnTopLeftChanged = [this](TObject*) {
        // Handlers get the drop-down as the sender here, not the list.
        if (OnGridTopLeftChanged)
            OnGridTopLeftChanged(this);
    };
}

void TCustomPlusGridDropDown::BeforeDropDown()
{
    if (form_)
        form_->DeactivateCancels = false;
    if (list_) {
        // Until a key or click confirms a row, closing the list does not take its current row.
        list_->SetConfirmed(false);
        if (UseItems)
            ClearNarrowing(); // the rows are filled anew: none may stay parked by a filter
        // Detached while columns, rows and options are reloaded, so that cell moves caused by this
        // do not reach ListSelectCell and overwrite the chosen item.
        list_->OnSelectCell = nullptr;
        list_->LoadFromDropDown(this);
        list_->SetColor(DropDownColor);
        TSortSettings* sort = list_->SortSettings();
        sort->Show = Sorting != gsNone;
        sort->IndexShow = Sorting == gsMultiColumn;
        balloonReady_ = false;
        list_->OnStartDrag = nullptr;
        list_->OnEndDrag = [this](auto&&...) { form_->IgnoreActivation = false; };
        list_->OnSelect = [this](TObject*) { ListSelect(); };
        BindRelays();
        list_->SearchFooter()->Assign(searchFooter_.get());
        list_->MouseActions()->Assign(mouseActions_.get());
        list_->Navigation()->Assign(navigation_.get());
        list_->Bands()->Assign(bands_.get());
        TGridOptions o = list_->Options();
        o << goThumbTracking;
        if (RowSelect)
            o << goRowSelect;
        else
            o >> goRowSelect;
        if (GridEditable)
            o << goEditing;
        else
            o >> goEditing;
        list_->SetOptions(o);
        list_->GridImages = gridImages_;
        // sorting keeps the chosen item's row the current row
        list_->OnCanSort = [this](TObject* Sender, int ACol, bool& DoSort) {
            if (OnGridCanSort)
                OnGridCanSort(Sender, ACol, DoSort);
            // The item is noted before the rows move, and OnClickSort then finds its new row: if
            // item 4 goes from row 5 to row 2, row 2 becomes current. Without UseItems the rows
            // carry no item index and the current row is left alone.
            sortItemIndex_ = itemIndex_;
        };
        list_->OnClickSort = [this](TObject* Sender, int ACol) {
            const int row = UseItems ? RowOfItem(sortItemIndex_) : -1;
            if (row >= 0) {
                fromList_ = true;
                list_->SetRow(row);
                fromList_ = false;
                selectedRow_ = row;
            }
            if (OnGridClickSort)
                OnGridClickSort(Sender, ACol);
        };
        list_->OnSelectCell = [this](TObject*, int, int row, bool&) { ListSelectCell(row); };
        list_->ApplyColorStyle(VirelStyle());
        if (UseItems) {
            // Runs before the rows are counted and filled, so changes made to the items during
            // this call still reach the list.
            TPlusCustomDropDown::BeforeDropDown();
            list_->SetRowCount(items_->Count() + 1);
            list_->SetFixedRows(1);
            list_->FillFromItems();
        }
        // Filling writes the rows in item order, so a sort already in force is applied again,
        // before the chosen item's row is looked up.
        if (list_->SortSettings()->Column >= 0 && list_->SortSettings()->Show)
            list_->SortByColumn();
        int row;
        if (UseItems) {
            row = RowOfItem(itemIndex_);
        } else {
            String found;
            // Without UseItems the row comes from the edit's text: the first row whose lookup text
            // starts with it, or else the first data row.
            row = FindLookupPrefix(EditText(), found);
            if (row < 0)
                row = list_->FixedRows();
        }
        if (row >= list_->FixedRows() && row < list_->RowCount()) {
            fromList_ = true;
            list_->SetRow(row);
            fromList_ = false;
        }
        RefreshShownItems();
    }
    // This is the choice that HideDropDown returns to when the list is cancelled.
    oldItemIndex_ = itemIndex_;
    if (!UseItems || !list_)
        TPlusCustomDropDown::BeforeDropDown();
}

void TCustomPlusGridDropDown::PlaceDropDownControl()
{
    SetDropDownControl(list_);
    TPlusCustomDropDown::PlaceDropDownControl();
}

void TCustomPlusGridDropDown::ShowDropDown()
{
    TPlusCustomDropDown::ShowDropDown();
    if (!list_)
        return;
    if (!UseItems)
        while (columns_->Count() < list_->ColCount())
            columns_->Add();
    if (!IsDroppedDown())
        return;
    ColumnsToDropDownWidth();
    // the list shows its first column: a narrow list may have scrolled to its current column
    fromList_ = true;
    list_->SetCol(list_->FixedCols());
    fromList_ = false;
    list_->SetLeftCol(list_->FixedCols());
    // Scrolls only when some rows do not fit. With top row 1 and 8 visible rows, a current row of
    // 12 lies out of sight and becomes the top row.
    if (list_->VisibleRowCount() + list_->FixedRows() < list_->RowCount()) {
        const int top = list_->TopRow();
        if (list_->Row() > top + list_->VisibleRowCount() || list_->Row() < top)
            list_->SetTopRow(list_->Row());
    }
    // Return in the edit right after opening takes the row the list shows as current
    selectedRow_ = list_->Row();
    list_->TabStop = true;
    if (list_->CanFocus())
        list_->SetFocus();
}

void TCustomPlusGridDropDown::HideDropDown(bool Cancel)
{
    // Works only while the pop-up is visible, so it has to come before the base call hides it.
    // Cancelling restores the index saved at opening. Otherwise a confirmed list commits
    // selectedRow_, and an unconfirmed one leaves the index as it stands.
    if (form_ && form_->Visible() && list_) {
        if (Cancel)
            SetItemIndex(oldItemIndex_);
        else if (list_->Confirmed() && selectedRow_ >= list_->FixedRows() && selectedRow_ < list_->RowCount())
            SetItemIndex(IndexOfRow(selectedRow_));
        oldItemIndex_ = itemIndex_;
    }
    TPlusCustomDropDown::HideDropDown(Cancel);
}

void TCustomPlusGridDropDown::ListSelectCell(int row)
{
    // Noted even for moves made by code or by the wheel, because HideDropDown reads this row if
    // the list is confirmed later.
    selectedRow_ = row;
    if (fromList_ || list_->WheelScrolling())
        return;
    fromList_ = true; // the list is moving there already
    if (UseItems) {
        SetItemIndex(ItemOfRow(row));
    } else {
        // The text is shown separately because SetItemIndex returns early when this index is
        // already the chosen one.
        ShowText(list_->GetCellText(LookupColumn, row));
        SetItemIndex(row - list_->FixedRows());
    }
    fromList_ = false;
}

void TCustomPlusGridDropDown::ListSelect()
{
    if (list_->Confirmed()) {
        fromList_ = true;
        SetItemIndex(IndexOfRow(list_->Row()));
        fromList_ = false;
        selectedRow_ = list_->Row();
    }
    // Closing can run handlers that destroy the control, so OnSelect is raised only while it still
    // lives.
    const auto life = Life();
    HideDropDown(false);
    if (*life && OnSelect)
        OnSelect(this);
}

void TCustomPlusGridDropDown::DoEnter()
{
    TPlusCustomDropDown::DoEnter();
    // Entering the control starts a new search: rows hidden by the last one come back and the
    // typed entry is dropped.
    ClearNarrowing();
    lookupEntry_.clear();
}

// ---------------------------------------------------------------- completion and keys

bool TCustomPlusGridDropDown::ListEditing() const
{
    return list_ && list_->Options().Contains(goEditing) && list_->Editing;
}

void TCustomPlusGridDropDown::KeyDown(WORD& Key, TShiftState Shift)
{
    // Return in a cell being edited is used up here: the row is taken, and the zeroed key keeps
    // the completion code from handling it as well.
    if (ListEditing() && Key == VK_RETURN && !Shift.Contains(ssShift)) {
        list_->HideInplaceEditor();
        ShowText(list_->GetCellText(LookupColumn, list_->Row()));
        SetItemIndex(IndexOfRow(list_->Row()));
        Key = 0;
        return;
    }
    // VK_PRIOR to VK_DOWN is one unbroken run of key codes: the page keys, End, Home and the four
    // arrows. They leave the typed text behind, so the next character begins a new entry.
    if (LookupColumn >= 0 && items_->Count() > 0 && (Key == VK_ESCAPE || (Key >= VK_PRIOR && Key <= VK_DOWN)))
        lookupEntry_.clear();
    TPlusColumnListDropDown::KeyDown(Key, Shift);
}

void TCustomPlusGridDropDown::KeyUp(WORD& Key, TShiftState Shift)
{
    // Passes over the direct base class, whose KeyUp would settle the completion before the cell
    // editor is dealt with; SettleCompletion follows at the end instead.
    TPlusCustomDropDown::KeyUp(Key, Shift);
    if (ListEditing() && Key == VK_RETURN && !Shift.Contains(ssShift)) {
        if (list_->Col() == LookupColumn)
            HideDropDown(false);
        else
            list_->HideInplaceEditor();
    }
    SettleCompletion();
}

void TCustomPlusGridDropDown::StepKey(WORD key, bool shift)
{
    // Home and End choose rows only in the dsDropDownList style and without Shift; in an edit that
    // takes typing they are left to the caret.
    StepItem(key, ItemCount(), !shift && style_ == dsDropDownList);
}

void TCustomPlusGridDropDown::Dispatch(TMessage& m)
{
    if (m.Msg == WM_KEYDOWN) {
        const WORD key = WORD(m.WParam);
        // Set before the key is dispatched, because HideDropDown commits the row only from a
        // confirmed list.
        if (key == VK_RETURN && list_)
            list_->SetConfirmed(true);
        const auto life = Life();
        TPlusCustomDropDown::Dispatch(m);
        // A negative GetKeyState means the key is down: with Alt held, the arrows do not step the
        // row.
        if (!*life || !Enabled() || GetKeyState(VK_MENU) < 0)
            return;
        if (key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN)
            lookupEntry_.clear();
        StepKey(key, GetKeyState(VK_SHIFT) < 0);
        return;
    }
    if (m.Msg == WM_CHAR) {
        const WORD code = WORD(m.WParam);
        if (code >= 32 && !FitsCodePage(char32_t(code))) {
            TPlusCustomDropDown::Dispatch(m); // refused there, with a beep
            return;
        }
        // Control characters pass through unchanged and others become their code page byte, since
        // TypeAhead works on single chars.
        const char c = code < 32 ? char(code) : CodePageByte(code);
        const auto life = Life();
        TPlusCustomDropDown::Dispatch(m);
        if (!*life)
            return;
        // Return, Esc and other control characters are no search text. An edit that takes typing
        // completes the text itself (Change) while the list is closed, and the search goes on from
        // what stands before the caret: a text that matches nothing stays as typed, and
        // Backspace and Delete work as in any edit
        if (style_ == dsDropDown && EditorEnabled() && !IsDroppedDown() && LookupMethod == lmLookup)
            LookupBeforeCaret();
        else if ((unsigned char)c >= 32 || c == '\b')
            TypeAhead(c);
        if (AutoShowDropDown)
            OpenDropDown();
        return;
    }
    TPlusCustomDropDown::Dispatch(m);
}

static bool IsListNavigationKey(WORD key)
{
    return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN;
}

void TCustomPlusGridDropDown::DropDownControlKeyDown(WORD& Key, TShiftState Shift)
{
    // Navigation keys without Alt are kept from the base handling, but OnGridKeyDown still hears
    // of them.
    if (!IsListNavigationKey(Key) || Shift.Contains(ssAlt))
        TPlusCustomDropDown::DropDownControlKeyDown(Key, Shift);
    if (OnGridKeyDown)
        OnGridKeyDown(this, Key, Shift);
}

void TCustomPlusGridDropDown::DropDownControlKeyUp(WORD& Key, TShiftState Shift)
{
    if (IsListNavigationKey(Key) && !Shift.Contains(ssAlt))
        lookupEntry_.clear();
    else
        TPlusCustomDropDown::DropDownControlKeyUp(Key, Shift);
    if (OnGridKeyUp)
        OnGridKeyUp(this, Key, Shift);
}

void TCustomPlusGridDropDown::DropDownControlKeyPress(char& Key)
{
    const bool alt = GetKeyState(VK_MENU) < 0;
    const unsigned char k = (unsigned char)Key;
    const bool special = k == 13 || k == 27 || (k >= 33 && k <= 36) || k == 38 || k == 40;
    // In an editable list typed characters belong to the cells, so they start no search.
    if ((special && !alt) || !list_ || list_->Options().Contains(goEditing)) {
        lookupEntry_.clear();
    } else {
        // The result is an item index for lmLookup with UseItems, and a grid row otherwise. Item 6
        // sorted into row 2 thus gives target 2, while -1 fails the range check below.
        const int result = TypeAhead(Key);
        // a found item is shown in the row that carries it, wherever sorting put it
        const int target = UseItems && LookupMethod == lmLookup ? RowOfItem(result) : result;
        if (target < list_->FixedRows() || target >= list_->RowCount()) {
            lookupEntry_.clear();
        } else {
            if (list_->VisibleRowCount() + list_->FixedRows() < list_->RowCount())
                list_->SetTopRow(target);
            // ListSelectCell shows the row's text again, which can lose the selection TypeAhead
            // made, so it is saved here and restored for an edit that takes typing.
            const int selStart = SelStart(), selLength = SelLength();
            fromList_ = true;
            list_->SetCol(0);
            list_->SetRow(target);
            fromList_ = false;
            ListSelectCell(target); // the rows under the current row may have changed
            list_->InvalidateRow(target);
            if (style_ == dsDropDown) {
                SetSelStart(selStart);
                SetSelLength(selLength);
            }
        }
    }
    if (OnGridKeyPress)
        OnGridKeyPress(this, Key);
}

int TCustomPlusGridDropDown::TypeAhead(char c)
{
    if (c == '\t')
        return -1;
    if (c == '\b') {
        TypeAheadBackspace();
        return -1;
    }
    lookupEntry_ += c;
    // Only the search key is trimmed; lookupEntry_ keeps the blank. After "New " the search is
    // still for "New", and a following "Y" makes "New Y".
    const String entry = Trim(lookupEntry_);
    if (LookupMethod == lmNarrowDown) {
        if (!list_)
            return -1;
        // An entry of blanks alone brings back all rows.
        if (entry.empty()) {
            ClearNarrowing();
        } else {
            list_->FixedRowAlways = true;
            list_->NarrowDownRows(entry, LookupColumn);
            RefreshShownItems();
        }
        const int first = list_->FixedRows();
        if (first >= list_->RowCount())
            return -1;
        // The first row left supplies the edit's text, with the part beyond the typed length
        // selected.
        if (!entry.empty() && style_ == dsDropDown) {
            const String text = list_->GetCellText(LookupColumn, first);
            ShowText(text);
            SetSelStart(std::min(int(lookupEntry_.size()), int(text.size())));
            SetSelLength(std::max(0, int(text.size()) - int(lookupEntry_.size())));
        }
        return first;
    }
    auto take = [&](int found, const String& text) {
        // FindLookupPrefix returns an item index with UseItems and a grid row without, so the
        // fixed rows come off in the second case: row 3 below one header is index 2.
        itemIndex_ = UseItems ? found : found - list_->FixedRows();
        ShowText(text);
        if (style_ == dsDropDown) {
            // For the entry "Be" and the text "Berlin" the selection starts at 2 and is 4 long.
            // The bounds matter when the entry is longer than the text: "Rome " with its blank
            // against "Rome" gives start 4 and length 0.
            SetSelStart(std::min(int(lookupEntry_.size()), int(text.size())));
            SetSelLength(std::max(0, int(text.size()) - int(lookupEntry_.size())));
        }
    };
    RefreshShownItems();
    String found;
    int i = FindLookupPrefix(entry, found);
    if (i >= 0) {
        take(i, found);
        return i;
    }
    if (style_ != dsDropDownList)
        return -1;
    // In the list style a failed entry starts over with its last character: if "Bx" matches
    // nothing, "x" alone is tried, and only if that fails too is the entry cleared.
    i = FindLookupPrefix(String(1, c), found);
    if (i >= 0) {
        lookupEntry_ = String(1, c);
        take(i, found);
        return i;
    }
    lookupEntry_.clear();
    return -1;
}

void TCustomPlusGridDropDown::LookupBeforeCaret()
{
    const String text = EditText();
    // With "Berlin" completed from "Be" and the caret at 2, the entry becomes "Be", without the
    // selected tail. The clamp keeps substr within the text.
    lookupEntry_ = text.substr(0, size_t(std::clamp(SelStart(), 0, int(text.size()))));
}

// Returns an item index with UseItems, otherwise a grid row, and -1 for no match, which leaves
// `found` untouched. The first match wins among equal texts. With UseItems narrowed-out items are
// skipped by the flags, so RefreshShownItems must have run since the last narrowing.
int TCustomPlusGridDropDown::FindLookupPrefix(const String& Text, String& found) const
{
    if (!list_ || Text.empty()) // an empty key matches nothing
        return -1;
    const String key = LookupKeyOf(Text);
    auto starts = [&](const String& t) { return StartsWithLookupKey(t, key); };
    if (UseItems) {
        for (int i = 0; i < items_->Count(); ++i) {
            const String t = items_->Items(i)->TextOf(LookupColumn);
            if (starts(t) && ItemShown(i)) {
                found = t;
                return i;
            }
        }
        return -1;
    }
    for (int r = list_->FixedRows(); r < list_->RowCount(); ++r) {
        const String t = list_->GetCellText(LookupColumn, r);
        if (starts(t)) {
            found = t;
            return r;
        }
    }
    return -1;
}
