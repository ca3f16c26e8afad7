#include "components/grid/dropdowneditors/GridDropDownEditors.h"


#include "components/grid/CellText.h"
#include "components/grid/PsgUni.h"
#include "platform/rtl/DateUtils.h"

#include <type_traits>

namespace {

TPlusStringGrid* OwningGrid(TComponent* owner)
{
    auto* grid = dynamic_cast<TPlusStringGrid*>(owner);
    if (!grid)
        throw Exception("Invalid class typecast");
    return grid;
}

// What a drop-down's edit shows of its value, every letter kept, without the fixed prefix and
// suffix it stands between.
WideString ShownWideValue(TWinControl* control)
{
    WideString shown = GetControlWideText(control);
    if (auto* dropDown = dynamic_cast<TPlusCustomDropDown*>(control)) {
        const WideString prefix = StringToWide(dropDown->TextPrefix());
        const WideString suffix = StringToWide(dropDown->TextSuffix());
        if (shown.size() >= prefix.size() + suffix.size() && shown.compare(0, prefix.size(), prefix) == 0 &&
            shown.compare(shown.size() - suffix.size(), suffix.size(), suffix) == 0)
            shown = shown.substr(prefix.size(), shown.size() - prefix.size() - suffix.size());
    }
    return shown;
}

// Shows a value with letters beyond the code page between the drop-down's prefix and suffix.
void ShowWideValue(TWinControl* control, const WideString& value)
{
    if (auto* dropDown = dynamic_cast<TPlusCustomDropDown*>(control))
        SetControlWideText(control, StringToWide(dropDown->TextPrefix()) + value + StringToWide(dropDown->TextSuffix()));
    else
        SetControlWideText(control, value);
}

// Ends the edit and gives the focus back to the grid.
void LeaveToGrid(TPlusStringGrid* grid)
{
    grid->HideInplaceEditor();
    if (grid->CanFocus())
        grid->SetFocus();
}

} // namespace

template <class Base>
TGridDropDownEditor<Base>::TGridDropDownEditor(TComponent* owner) : Base(owner), Grid(OwningGrid(owner))
{
}

template <class Base>
bool TGridDropDownEditor<Base>::IsEditingKey(WORD key) const
{
    return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_PRIOR || key == VK_NEXT ||
           key == VK_END || key == VK_UP || key == VK_DOWN;
}

template <class Base>
bool TGridDropDownEditor<Base>::WriteAndValidate()
{
    // the value the editor was loaded with leaves the cell as it was (a value beyond the
    // editor's range shows as its nearest)
    BeforeWrite();
    if (Grid->ExternalEditorUnchanged(this, this->Text()))
        return true;
    if (!HoldsValue()) {
        MessageBeep(0);
        SayNoValue(false);
        return false;
    }
    const String text = CellText();
    Grid->SetCurrentCellText(text);
    if (Grid->ValidateCell(text)) {
        ShowCellText(Grid->GetCurrentCellText());
        return true;
    }
    ShowCellText(Grid->ValidatedText);
    this->Invalidate();
    return false;
}

template <class Base>
String TGridDropDownEditor<Base>::CellText()
{
    return Grid->ExternalEditorCellText(this, this->Text(), Grid->DisplayToRealColumn(Grid->Col()), Grid->Row());
}

template <class Base>
void TGridDropDownEditor<Base>::ShowCellText(const String& text)
{
    if (IsWideCellText(text))
        ShowWideValue(this, DecodeWideCellText(text));
    else
        PutText(text);
}

template <class Base>
void TGridDropDownEditor<Base>::KeyDown(WORD& key, TShiftState shift)
{
    if (!IsEditingKey(key) || (key == VK_DOWN && shift.Contains(ssAlt))) {
        Base::KeyDown(key, shift);
        return;
    }
    if (key == VK_ESCAPE) {
        ShowCellText(Grid->GetCurrentCellText());
        CancelValue();
        Grid->ValidationPending = false;
        Grid->EditCancelled = true;
        LeaveToGrid(Grid);
        key = 0;
        return;
    }
    if (key == VK_RETURN)
        BeforeReturn();
    BeforeWrite();
    if (ValidatesKey(key) && !WriteAndValidate()) {
        this->SelectAll();
        key = 0;
        return;
    }
    if (key == VK_TAB && Grid->EditorWantsTab()) {
        if (!WriteAndValidate()) {
            this->SetSelStart(this->GetTextLen());
            this->SetSelLength(0);
            key = 0;
            return;
        }
        if (Grid->Options().Contains(goTabs)) {
            LeaveToGrid(Grid);
            Grid->TabToNextCell(GetKeyState(VK_SHIFT) < 0 || shift.Contains(ssShift));
            key = 0;
            return;
        }
        PostMessage(Grid->Handle(), WM_KEYDOWN, VK_TAB, 0);
    }
    if (this->DroppedDown()) {
        Grid->HideInplaceEditor();
        if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN)
            key = 0;
    } else if (key == VK_END) {
        Base::KeyDown(key, shift);
        return;
    }
    Grid->EndEditAndMove(key, shift);
    if (Grid->Navigation()->AdvanceOnEnter && Grid->Navigation()->AdvanceAutoEdit)
        Grid->ShowInplaceEditor();
    key = 0;
}

template <class Base>
void TGridDropDownEditor<Base>::KeyPress(char& key)
{
    if (Grid->OnKeyPress)
        Grid->OnKeyPress(this, key);
    if (key == 27 || key == 13 || key == 9)
        key = 0;
    Base::KeyPress(key);
}

template <class Base>
void TGridDropDownEditor<Base>::Change()
{
    Base::Change();
    if (Grid->OnEditChange && !Grid->LoadingEditorText)
        Grid->OnEditChange(Grid, Grid->Col(), Grid->Row(), this->Text());
}

template <class Base>
void TGridDropDownEditor<Base>::DoExit()
{
    // the focus moving into the editor's own pop-up does not end editing: it comes back when
    // the pop-up closes
    if (this->DroppedDown() || (this->DropDownForm() && this->DropDownForm()->Visible())) {
        Base::DoExit();
        return;
    }
    // leaving the control ends editing; a text the validation refuses is not written, the
    // validated one is
    if (Grid->Editing && Grid->ActiveEditor == this)
        BeforeWrite();
    if (Grid->Editing && Grid->ActiveEditor == this && !Grid->ExternalEditorUnchanged(this, this->Text()) &&
        !Grid->ValidateCell(CellText()))
        ShowCellText(Grid->ValidatedText);
    Grid->HideInplaceEditor();
    Base::DoExit();
}

template <class Base>
void TGridDropDownEditor<Base>::PlaceCaretAtMouse()
{
    POINT screen{0, 0};
    GetCursorPos(&screen);
    const TPoint p = this->ScreenToClient(TPoint(int(screen.x), int(screen.y)));
    if (p.X < 0 || p.X > this->Width() || p.Y < 0 || p.Y > this->Height())
        return;
    const LRESULT at = this->Perform(EM_CHARFROMPOS, 0, MAKELPARAM(p.X, p.Y));
    if (at == -1)
        return;
    this->SetSelStart(LOWORD(uintptr_t(at)));
    this->SetSelLength(0);
    Grid->EditorClickThrough = false;
}

template <class Base>
void TGridDropDownEditor<Base>::Dispatch(TMessage& message)
{
    // a drop-down without a text to edit (a picker) hands on to its key handling only the keys
    // that step its value: Tab ends the edit here as in every drop-down editor
    if (message.Msg == WM_KEYDOWN && message.WParam == VK_TAB && !this->EditorEnabled() && IsEditingKey(VK_TAB)) {
        WORD key = WORD(message.WParam);
        KeyDown(key, KeyDataToShiftState(message.LParam));
        if (key == 0)
            return;
    }
    // leaving the editor may reformat a value nobody changed (a number field's format): that
    // still counts as the value it was loaded with
    if (message.Msg == WM_KILLFOCUS && Grid->Editing && Grid->ActiveEditor == this &&
        Grid->ExternalEditorUnchanged(this, this->Text())) {
        Base::Dispatch(message);
        Grid->ReloadExternalEditorValue();
        return;
    }
    Base::Dispatch(message);
    if (message.Msg == WM_SETFOCUS && PositionsCaret() && Grid->EditorClickThrough)
        PlaceCaretAtMouse();
    if (message.Msg == CM_WANTSPECIALKEY) {
        if ((message.WParam == VK_TAB && Grid->EditorWantsTab()) ||
            (ClaimsReturnAndEsc() && (message.WParam == VK_RETURN || message.WParam == VK_ESCAPE)))
            message.Result = 1;
    }
}

template class TGridDropDownEditor<TPlusTrackBarDropDown>;
template class TGridDropDownEditor<TPlusMemoDropDown>;
template class TGridDropDownEditor<TPlusTimePickerDropDown>;
template class TGridDropDownEditor<TPlusCalculatorDropdown>;
template class TGridDropDownEditor<TPlusDetailDropDown>;
template class TGridDropDownEditor<TPlusColorPickerDropDown>;
template class TGridDropDownEditor<TPlusImagePickerDropDown>;
template class TGridDropDownEditor<TPlusMultiColumnDropDown>;
template class TGridDropDownEditor<TCustomPlusGridDropDown>;

// ---------------------------------------------------------------- track bar

void TGridTrackbarDropDown::DropRefusedText()
{
    if (!Grid->Editing || Grid->ActiveEditor != this || Grid->EditCancelled ||
        Grid->ExternalEditorUnchanged(this, Text()) || HoldsValue())
        return;
    SayNoValue(true);
    SetText(Grid->EditorLoadedValue());
}

void TGridTrackbarDropDown::KeyDown(WORD& key, TShiftState shift)
{
    // Tab closes it on the cell's value, as a date or time spin that refuses a text does
    if (key == VK_TAB)
        DropRefusedText();
    TGridDropDownEditor::KeyDown(key, shift);
}

void TGridTrackbarDropDown::DoExit()
{
    if (!DroppedDown() && !(DropDownForm() && DropDownForm()->Visible()))
        DropRefusedText();
    TGridDropDownEditor::DoExit();
}

// ---------------------------------------------------------------- clock

void TGridTimepickerDropDown::KeyDown(WORD& key, TShiftState shift)
{
    if (key != VK_ESCAPE && IsEditingKey(key) && Clock())
        Clock()->StopAnimation(true);
    TGridDropDownEditor::KeyDown(key, shift);
}

// ---------------------------------------------------------------- colour and image pickers

bool TGridColorDropDown::IsEditingKey(WORD key) const
{
    if (DroppedDown())
        return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
    return TGridDropDownEditor::IsEditingKey(key) || key == VK_HOME;
}

String TGridColorDropDown::GetColorValueText() const
{
    if (ColorValueText != cvtNone || SelectedColor() == clNone)
        return ColorValueTextOf(SelectedColor(), ColorValueText);
    if (ColorSelectionStyle() == csList && ItemIndex() >= 0 && ItemIndex() < Colors()->Count())
        return Colors()->Items(ItemIndex())->Caption();
    return ColorValueTextOf(SelectedColor(), cvtHTML);
}

void TGridColorDropDown::CancelValue()
{
    SetSelectedColor(LoadedColor);
    Cancelled = true;
}

bool TGridImageDropDown::IsEditingKey(WORD key) const
{
    if (DroppedDown())
        return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
    return TGridDropDownEditor::IsEditingKey(key);
}

void TGridImageDropDown::CancelValue()
{
    SetItemIndex(LoadedItemIndex);
    Cancelled = true;
}

// ---------------------------------------------------------------- TGridDateTimePicker

TGridDateTimePicker::TGridDateTimePicker(TComponent* owner)
    : TPlusDateTimePicker(owner), Grid(dynamic_cast<TPlusStringGrid*>(owner))
{
}

void TGridDateTimePicker::KeyDown(WORD& key, TShiftState shift)
{
    if (!Grid || (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE)) {
        TPlusDateTimePicker::KeyDown(key, shift);
        return;
    }
    if (key == VK_ESCAPE) {
        SetDateTime(Grid->DateTimeShown);
        Cancelled = true;
        Grid->ValidationPending = false;
        Grid->EditCancelled = true;
        LeaveToGrid(Grid);
        key = 0;
        return;
    }
    if (key == VK_RETURN) {
        LeaveToGrid(Grid);
        if (Grid->Navigation()->AdvanceOnEnter)
            Grid->AdvanceToNextCell(Grid->Col(), Grid->Row(), true, true);
        key = 0;
        return;
    }
    if (key == VK_TAB && Grid->EditorWantsTab()) {
        LeaveToGrid(Grid);
        Grid->TabToNextCell(GetKeyState(VK_SHIFT) < 0 || shift.Contains(ssShift));
        key = 0;
        return;
    }
    // without goTabs Tab writes the value and takes the focus on from the grid, as from the
    // other pickers (the editor stayed open over its cell, without the focus)
    if (key == VK_TAB) {
        Grid->EndEditAndMove(key, GetKeyState(VK_SHIFT) < 0 ? TShiftState{ssShift} : shift);
        key = 0;
        return;
    }
    TPlusDateTimePicker::KeyDown(key, shift);
}

void TGridDateTimePicker::Dispatch(TMessage& message)
{
    // a key of the picker or of its time part passes here before either handles it
    if (message.Msg == CM_CHILDKEY && message.WParam == VK_TAB && Grid && Grid->Editing &&
        Grid->ActiveEditor == this) {
        WORD key = VK_TAB;
        KeyDown(key, GetKeyState(VK_SHIFT) < 0 ? TShiftState{ssShift} : TShiftState{});
        message.Result = 1;
        return;
    }
    TPlusDateTimePicker::Dispatch(message);
}

void TGridDateTimePicker::DoExit()
{
    // left open without the focus, the picker's Esc would never be reached: Esc in the grid or
    // in the editor that a typed key opened there ended the edit with the picker's value
    if (Grid && Grid->Editing && Grid->ActiveEditor == this)
        Grid->HideInplaceEditor();
    TPlusDateTimePicker::DoExit();
}

// ---------------------------------------------------------------- registration

namespace {

// The drop-down made once per grid: hidden, with the grid as owner and parent, its pop-up's
// header and footer button clicks reported by the grid for the current cell.
template <class T>
TWinControl* CreateDropDown(TPlusStringGrid* grid)
{
    auto* editor = new T(grid);
    editor->SetParent(grid);
    editor->OnDropDownHeaderButtonClick = [grid](TObject*, int index) {
        if (grid->OnDropDownHeaderButtonClick)
            grid->OnDropDownHeaderButtonClick(grid, grid->Col(), grid->Row(), index);
    };
    editor->OnDropDownFooterButtonClick = [grid](TObject*, int index) {
        if (grid->OnDropDownFooterButtonClick)
            grid->OnDropDownFooterButtonClick(grid, grid->Col(), grid->Row(), index);
    };
    return editor;
}

// Loading one drop-down over a cell: the grid's colour style, placed on the cell without
// a border, then the editor's own value from the cell (edit text, real column, row).
template <class T>
using TLoadValue = std::function<void(T* editor, TPlusStringGrid* grid, const String& text, int realCol, int row)>;

template <class T>
TPlusStringGrid::TExternalEditorClass DropDownClass(TLoadValue<T> load, std::function<String(T*)> value)
{
    TPlusStringGrid::TExternalEditorClass cls;
    cls.Create = [](TPlusStringGrid* grid) { return CreateDropDown<T>(grid); };
    cls.Load = [load](TWinControl* control, TPlusStringGrid* grid, int realCol, int row, const TRect& r,
                      TColor color) {
        auto* editor = static_cast<T*>(control);
        editor->ApplyColorStyle(grid->CurrentColorStyle);
        editor->SetBounds(r.Left, r.Top, 0, 0);
        editor->SetEnabled(true);
        editor->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        editor->SetColor(color);
        // a wide text reaches the editor's own value as its code-page view, and shows whole
        const String text = grid->GetEditText(grid->Col(), grid->Row());
        load(editor, grid, IsWideCellText(text) ? WideToString(DecodeWideCellText(text)) : text, realCol, row);
        // a text field shows a wide cell's letters (a track bar shows a position)
        if constexpr (!std::is_same_v<T, TGridTrackbarDropDown>)
            if (IsWideCellText(text))
                ShowWideValue(editor, DecodeWideCellText(text));
        editor->SetVisible(true);
    };
    cls.ClosePopup = [](TWinControl* control) {
        auto* editor = static_cast<T*>(control);
        if (editor->DroppedDown())
            editor->HideDropDown(true);
    };
    if (value) {
        cls.Value = [value](TWinControl* control) { return value(static_cast<T*>(control)); };
        if constexpr (!std::is_same_v<T, TGridTrackbarDropDown>)
            cls.WideValue = ShownWideValue;
    }
    return cls;
}

// A picker drop-down: `selected` hears of each choice the user makes (never of the editor's own
// loading of a cell), and `commit` writes a value that Esc did not cancel.
template <class T>
TPlusStringGrid::TExternalEditorClass PickerClass(TLoadValue<T> load,
                                                  std::function<void(TPlusStringGrid* grid, T* editor)> selected,
                                                  std::function<void(T* editor, TPlusStringGrid* grid, int realCol, int row)> commit)
{
    auto cls = DropDownClass<T>(load, nullptr);
    auto create = cls.Create;
    cls.Create = [create, selected](TPlusStringGrid* grid) {
        auto* editor = static_cast<T*>(create(grid));
        editor->OnSelect = [grid, editor, selected](TObject*) {
            if (!grid->LoadingEditorText)
                selected(grid, editor);
        };
        return static_cast<TWinControl*>(editor);
    };
    cls.Commit = [commit](TWinControl* control, TPlusStringGrid* grid, int realCol, int row) {
        auto* editor = static_cast<T*>(control);
        if (!editor->Cancelled)
            commit(editor, grid, realCol, row);
    };
    return cls;
}

int LeadingNumber(const String& text)
{
    int v = 0;
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000; ++i)
        v = v * 10 + (text[i] - '0');
    return negative ? -v : v;
}

template <class T>
String TextOf(T* editor)
{
    return editor->Text();
}

void RegisterTextDropDowns()
{
    TPlusStringGrid::RegisterExternalEditor(
        edTrackbarDropDown, DropDownClass<TGridTrackbarDropDown>(
                                [](TGridTrackbarDropDown* e, TPlusStringGrid*, const String& t, int, int) {
                                    e->SetEditorEnabled(true);
                                    e->RefusesTextOnExit = false; // (the cell refuses it as it closes)
                                    e->SetPosition(LeadingNumber(t));
                                },
                                // a typed position in the slider's own writing ("+3", " 7")
                                [](TGridTrackbarDropDown* e) {
                                    return e->NoPositionWhy().empty() ? IntToStr(e->Position()) : e->Text();
                                }));
    TPlusStringGrid::RegisterExternalEditor(
        edMemoDropDown,
        DropDownClass<TGridMemoDropDown>(
            [](TGridMemoDropDown* e, TPlusStringGrid*, const String& t, int, int) { e->SetText(t); },
            [](TGridMemoDropDown* e) {
                String joined;
                for (int i = 0; i < e->MemoText()->Count(); ++i)
                    joined += e->MemoText()->Strings(i);
                return e->MemoText()->Count() ? joined : e->Text();
            }));
    TPlusStringGrid::RegisterExternalEditor(
        edCalculatorDropDown,
        DropDownClass<TGridCalculatorDropDown>(
            [](TGridCalculatorDropDown* e, TPlusStringGrid*, const String& t, int, int) {
                e->PressKey(16); // an operation pending from the cell edited before is dropped
                e->SetText(t);
            },
            TextOf<TGridCalculatorDropDown>));
    TPlusStringGrid::RegisterExternalEditor(
        edTimePickerDropDown, DropDownClass<TGridTimepickerDropDown>(
                                  [](TGridTimepickerDropDown* e, TPlusStringGrid*, const String& t, int, int) {
                                      e->SetText(t);
                                      e->SetEditorEnabled(true);
                                  },
                                  TextOf<TGridTimepickerDropDown>));
    TPlusStringGrid::RegisterExternalEditor(
        edDetailDropDown, DropDownClass<TGridDetailPickerDropDown>(
                              [](TGridDetailPickerDropDown* e, TPlusStringGrid*, const String& t, int, int) {
                                  e->SetText(t);
                                  e->SetEditorEnabled(true);
                                  const int item = e->Items()->IndexOfCaption(e->Text());
                                  if (item >= 0)
                                      e->SetItemIndex(item);
                              },
                              TextOf<TGridDetailPickerDropDown>));
}

void RegisterColumnDropDowns()
{
    // the application fills the lists while the editor opens (OnGetEditorProp, before this)
    TPlusStringGrid::RegisterExternalEditor(
        edGridDropDown, DropDownClass<TGridGridDropDown>(
                            [](TGridGridDropDown* e, TPlusStringGrid*, const String& t, int, int) {
                                e->SetEditorEnabled(true);
                                e->BeforeLookupUpdate();
                                e->UpdateLookupList();
                                e->SetItemIndex(t.empty() ? 0 : e->IndexOfLookupText(t));
                                e->SetTextDirect(t);
                            },
                            [](TGridGridDropDown* e) { return e->GetText(); }));
    TPlusStringGrid::RegisterExternalEditor(
        edPlusGridDropDown, DropDownClass<TGridPlusGridDropDown>(
                                [](TGridPlusGridDropDown* e, TPlusStringGrid*, const String& t, int, int) {
                                    e->SetEditorEnabled(true);
                                    e->GetGrid()->FixedRowAlways = true;
                                    e->BeforeLookupUpdate();
                                    e->UpdateLookupList();
                                    e->SetTextDirect(t);
                                },
                                TextOf<TGridPlusGridDropDown>));
}

void RegisterColorDropDown()
{
    auto cls = PickerClass<TGridColorDropDown>(
        [](TGridColorDropDown* e, TPlusStringGrid* grid, const String& text, int realCol, int row) {
            // the text that Return writes and validates is the cell's own, never an earlier cell's
            e->SetTextDirect(text);
            e->Cancelled = false;
            e->LoadedColor = grid->GetCellType(realCol, row) == ctShape ? grid->GetShapeColor(realCol, row)
                                                                       : grid->GetColors(realCol, row);
            e->SetSelectedColor(e->LoadedColor);
        },
        [](TPlusStringGrid* grid, TGridColorDropDown* editor) {
            if (grid->OnColorSelect)
                grid->OnColorSelect(grid, grid->Col(), grid->Row(), editor->SelectedColor(),
                                    editor->GetColorValueText());
        },
        [](TGridColorDropDown* editor, TPlusStringGrid* grid, int realCol, int row) {
            TColor color = editor->SelectedColor();
            String value = editor->GetColorValueText();
            if (grid->OnColorSelected)
                grid->OnColorSelected(grid, realCol, row, color, value);
            // no colour has no text: the cell keeps its own
            if (!value.empty())
                grid->SetCellFromEditor(realCol, row, value);
            if (grid->GetCellType(realCol, row) == ctShape)
                grid->SetShapeColor(realCol, row, color);
            else
                grid->SetColors(realCol, row, color);
        });
    TPlusStringGrid::RegisterExternalEditor(edColorPickerDropDown, cls);
}

void RegisterImageDropDown()
{
    auto cls = PickerClass<TGridImageDropDown>(
        [](TGridImageDropDown* e, TPlusStringGrid* grid, const String& text, int realCol, int row) {
            e->Cancelled = false;
            const TCellType type = grid->GetCellType(realCol, row);
            if (type == ctImageList || type == ctDataImage) {
                e->SetImages(grid->GridImages);
                if (e->Items()->Count() == 0)
                    e->AddImageListItems();
                int index = -1;
                if (type == ctImageList)
                    grid->GetCellImageIndex(realCol, row, index);
                else
                    index = grid->GetCellInteger(realCol, row);
                e->SelectImageIndex(index);
            }
            e->LoadedItemIndex = e->ItemIndex();
            // the text that the keys ending the edit write and validate: the caption of the cell's
            // image, else the cell's own text, which a cell without an image thus keeps
            const bool image = type == ctImageList || type == ctDataImage;
            e->SetText(image ? (e->ItemIndex() < 0 ? String() : e->Items()->Items(e->ItemIndex())->Caption()) : text);
        },
        [](TPlusStringGrid* grid, TGridImageDropDown* editor) {
            if (grid->OnImageSelect)
                grid->OnImageSelect(grid, grid->Col(), grid->Row(), editor->GetSelectedImageIndex());
        },
        [](TGridImageDropDown* editor, TPlusStringGrid* grid, int realCol, int row) {
            int index = editor->GetSelectedImageIndex();
            if (grid->OnImageSelected)
                grid->OnImageSelected(grid, realCol, row, index);
            const TCellType type = grid->GetCellType(realCol, row);
            if (type == ctImageList)
                grid->SetCellImageIndex(realCol, row, index);
            else if (type == ctDataImage)
                grid->SetCellFromEditor(realCol, row, IntToStr(index));
        });
    TPlusStringGrid::RegisterExternalEditor(edImagePickerDropDown, cls);
}

void RegisterDateTimePicker()
{
    TPlusStringGrid::TExternalEditorClass dateTime;
    dateTime.Create = [](TPlusStringGrid* grid) -> TWinControl* {
        auto* picker = new TGridDateTimePicker(grid);
        picker->SetParent(grid);
        return picker;
    };
    dateTime.Load = [](TWinControl* control, TPlusStringGrid* grid, int, int, const TRect& r, TColor color) {
        auto* picker = static_cast<TGridDateTimePicker*>(control);
        TDateTime d = 0;
        const String text = grid->GetEditText(grid->Col(), grid->Row());
        if (text.empty() || !TryStrToDateTime(text, d))
            d = Now();
        picker->Cancelled = false;
        picker->SetKind(dkDateTime);
        picker->SetDateTime(d);
        grid->DateTimeShown = d;
        const int h = std::max(picker->Height(), r.Height());
        picker->SetBounds(r.Left, r.Top, r.Width(), h);
        // a column too narrow for the date and the time side by side gets an editor wide enough
        // for both, kept within the grid where it can be (the time part would cover the date)
        const int w = picker->WidthShowingBothParts();
        if (w > r.Width())
            picker->SetBounds(std::max(0, std::min(r.Left, grid->ClientWidth() - w)), r.Top, w, h);
        picker->SetEnabled(true);
        picker->SetVisible(true);
        picker->SetColor(color);
    };
    dateTime.Commit = [](TWinControl* control, TPlusStringGrid* grid, int realCol, int row) {
        auto* picker = static_cast<TGridDateTimePicker*>(control);
        // left with the date and time it opened on, the cell keeps its text (one it could not
        // read, which opened on now, too)
        if (picker->Cancelled || (picker->Checked && DateTimeToStr(picker->DateTime()) == DateTimeToStr(grid->DateTimeShown)))
            return;
        grid->SetCellFromEditor(realCol, row, picker->Checked ? DateTimeToStr(picker->DateTime()) : String());
    };
    TPlusStringGrid::RegisterExternalEditor(edDateTimeEdit, dateTime);
}

} // namespace

void RegisterGridDropDownEditors()
{
    RegisterTextDropDowns();
    RegisterColumnDropDowns();
    RegisterColorDropDown();
    RegisterImageDropDown();
    RegisterDateTimePicker();
}
