// The string grid's cell editing: which editor a cell gets, opening a special editor over the
// cell, writing each editor's value back, validation of edited values, selecting cells while
// editing, and the editor objects the grid owns.
#include "components/grid/GridEditors.h"
#include "components/grid/CellText.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/PlusGridState.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/asgcheck.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/PlusRichEdit.h"
#include "components/grid/PsgUni.h"
#include "components/grid/TextRoutines.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win/WinHooks.h"
#include "platform/win/WinLayered.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypedNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The register of external editor kinds, one for the whole program and keyed by the editor type's
// number. It lives inside the function so that it exists from the first call on, even when an
// editor kind registers itself during static initialisation, before the other globals of this code
// are set up.
std::map<int, TPlusStringGrid::TExternalEditorClass>& ExternalEditorClasses()
{
    static std::map<int, TPlusStringGrid::TExternalEditorClass> classes;
    return classes;
}

// Splits the editor types into two roads. For the types listed here CanEditShow answers true and
// the base grid shows its in-place editor; other types are opened by ShowCellEditor and written
// back by CommitCellEditor. A new type that is meant for the in-place editor has to be added here.
bool IsDefaultEditorType(TEditorType t)
{
    switch (t) {
    case edNormal: case edNumeric: case edPositiveNumeric: case edFloat: case edCapital: case edMixedCase:
    case edPassword: case edLowerCase: case edUpperCase: case edValidChars: case edPositiveFloat: return true;
    default: return false;
    }
}

// These editors hold their text as wide characters. SelectCell sends a pending validation for them
// to ValidateWideCell with WideEditText, where other types go to ValidateCell with the cell's
// stored text.
bool IsUnicodeEditorType(TEditorType t)
{
    return t == edUniEdit || t == edUniComboEdit || t == edUniComboList || t == edUniEditBtn || t == edUniMemo;
}

// A range test, so it depends on the order of the enumeration: any type declared between
// edTrackbarDropDown and edPlusGridDropDown counts as external and is looked up in the register.
// edDateTimeEdit lies apart and is named by itself.
bool IsExternalType(TEditorType t)
{
    return (t >= edTrackbarDropDown && t <= edPlusGridDropDown) || t == edDateTimeEdit;
}

// The integer at the start of the text: decimal, or hexadecimal after "$"; 0 when there is none.
int LeadingInteger(const String& text)
{
    // Leading spaces are skipped, then either "$" or a sign is taken, not both. Reading stops at
    // the first character that is no digit, so "12 pcs" gives 12, "$1F" gives 31, "-7x" gives -7
    // and "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool hex = false, negative = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // The value is checked after each digit, so before this line it is at most 0x7FFFFFFF and
        // the multiplication by 16 cannot overflow the 64-bit variable. Longer numbers stop at the
        // end of the int range: "3000000000" gives INT32_MAX, "-3000000000" gives INT32_MIN.
        value = value * (hex ? 16 : 10) + d;
        if (value > 0x7FFFFFFFLL)
            return negative ? INT32_MIN : INT32_MAX;
    }
    return int(negative ? -value : value);
}

} // namespace

// ---------------------------------------------------------------- editor choice

UINT TPlusStringGrid::GridEditDoneMessage()
{
    // Windows gives the same number for the same string throughout the session, so one
    // registration is kept for all grids. The call returns 0 when it fails, which is why Dispatch
    // also tests that the message is not 0.
    static const UINT message = RegisterWindowMessage("GridEditDone");
    return message;
}

void TPlusStringGrid::GetEditorType(int col, int row, TEditorType& editor)
{
    // The type goes in and out: the caller fills it with a default first, and a handler that does
    // not touch it leaves that default in force.
    if (OnGetEditorType)
        OnGetEditorType(this, col, row, editor);
}

bool TPlusStringGrid::CellHasNoEditor(int col, int row)
{
    // Asks the event with a type of its own and leaves ActiveEditorType alone, so a cell can be
    // tested before it becomes the current one. Without a handler the answer is that the cell has
    // an editor.
    if (!OnGetEditorType)
        return false;
    TEditorType editor = edNormal;
    OnGetEditorType(this, col, row, editor);
    return editor == edNone;
}

bool TPlusStringGrid::EditorWantsTab()
{
    // A validation handler makes the answer true even where goTabs is off. EndEditAndMove deals
    // with that case: once the edit has ended it hands the Tab on to the form.
    return Options().Contains(goTabs) || OnCellValidate || OnCellValidateWide;
}

void TPlusStringGrid::RegisterExternalEditor(TEditorType type, TExternalEditorClass editorClass)
{
    // A second registration for the same type replaces the first. Editors already created stay in
    // use by their grids, but the callbacks are looked up again at each use, so the new ones then
    // work on the old controls.
    ExternalEditorClasses()[int(type)] = std::move(editorClass);
}

// Gives this grid's own control for an external type, created at the first request and kept from
// then on. Callers have to allow for null, which comes back for a type without a registration or
// without a Create function.
TWinControl* TPlusStringGrid::ExternalEditor(TEditorType type)
{
    auto found = st_->externalEditors_.find(int(type));
    if (found != st_->externalEditors_.end())
        return found->second;
    auto cls = ExternalEditorClasses().find(int(type));
    if (cls == ExternalEditorClasses().end() || !cls->second.Create)
        return nullptr;
    TWinControl* editor = cls->second.Create(this);
    if (editor) {
        editor->SetVisible(false);
        editor->SetEnabled(false);
    }
    // A null result of Create is stored too, so Create is not tried again for this type in this
    // grid. A type that was not registered is not stored, and so can still be registered later.
    st_->externalEditors_[int(type)] = editor;
    return editor;
}

// Called when the base grid wants to show its in-place editor. It takes the texts needed for
// undoing and validating, chooses the editor type, and answers true only if the in-place editor is
// to appear. A special editor is opened from inside this call and the answer is then false, or
// both editors would lie over the cell. During a running edit the choice is not made again.
bool TPlusStringGrid::CanEditShow()
{
    if (EditShowInhibit)
        return false;
    bool result = TBaseGrid::CanEditShow();
    if (HasState(csDesigning))
        return result;
    // A merged range keeps its text in its base cell, so the control test and the editor event ask
    // about that cell and not about a covered one.
    const TPoint base = BaseCellOf(DisplayToRealColumn(Col()), Row());
    if (result && !Editing && IsClickableControlCell(base.X, base.Y))
        return false;
    if (result && !Editing) {
        LoadingEditorText = true;
        SavedCellText = GetCurrentCellText();
        EditStartText = GetCurrentCellText();
        // ValidateNarrow and ValidateWideCell check and write this cell, not the current one,
        // since the current cell may have moved on by the time a pending validation runs. The
        // column is kept as a real column, which still names the same data when the display order
        // changes.
        st_->snapshotCell_ = TPoint(DisplayToRealColumn(Col()), Row());
        ActiveEditorType = DefaultEditor;
        GetEditorType(base.X, base.Y, ActiveEditorType);
        // a data check box is operated as the cell's control, never edited: no editor opens and
        // the grid is not left believing one is open (the next cell's editor would write its
        // text here)
        if (ActiveEditorType == edNone || ActiveEditorType == edDataCheckBox) {
            LoadingEditorText = false;
            return false;
        }
        // Set before the editor is opened: taking the focus can bring further calls here, and with
        // Editing set they skip this block instead of starting a second edit.
        Editing = true;
        if (st_->focusHelper_->Enabled)
            ShowEditFrame();
        if (IsDefaultEditorType(ActiveEditorType)) {
            InplaceEditorInUse = true;
        } else {
            const TPoint b = BaseCellOf(Col(), Row());
            ShowCellEditor(b.X, b.Y);
            EditStarted = true;
            result = false;
        }
        LoadingEditorText = false;
    }
    // Reached with true for the in-place editor only; ShowCellEditor sets ValidationPending itself
    // for the special ones.
    if (result) {
        EditStarted = true;
        ValidationPending = true;
    }
    return result;
}

TInplaceEdit* TPlusStringGrid::CreateEditor() { return new TPlusInplaceEdit(this); }

// Null as long as no in-place editor has been created, so callers test the result.
TPlusInplaceEdit* TPlusStringGrid::GetInplaceEditor() { return dynamic_cast<TPlusInplaceEdit*>(InplaceEditor()); }

// ---------------------------------------------------------------- editor objects

namespace {

// Creates an editor at its first use and then returns the same one from its slot. It is hidden and
// disabled before it gets its parent, so it does not flash up at a default position; the Open
// method that uses it places and shows it.
template <typename T>
T* MakeEditor(TPlusStringGrid* grid, T*& slot)
{
    if (!slot) {
        slot = new T(grid);
        slot->SetVisible(false);
        slot->SetEnabled(false);
        slot->SetParent(grid);
    }
    return slot;
}

} // namespace

TGridCombo* TPlusStringGrid::ComboEditor() { return MakeEditor(this, st_->comboEditor_); }
TGridUniCombo* TPlusStringGrid::UniComboEditor() { return MakeEditor(this, st_->uniComboEditor_); }
TGridEditBtn* TPlusStringGrid::EditBtnEditor() { return MakeEditor(this, st_->editBtnEditor_); }
TGridUnitEditBtn* TPlusStringGrid::UnitEditBtnEditor()
{
    // Whether the editor is new has to be asked before MakeEditor fills the slot. The handler is
    // then connected once, and a handler the program puts in its place later is not overwritten at
    // the next opening.
    const bool created = !st_->unitEditBtnEditor_;
    MakeEditor(this, st_->unitEditBtnEditor_);
    if (created)
        st_->unitEditBtnEditor_->OnUnitChanged = [this](TObject* sender, String unit) { UnitChanged(sender, unit); };
    return st_->unitEditBtnEditor_;
}
TGridUniEdit* TPlusStringGrid::UniEditor() { return MakeEditor(this, st_->uniEditor_); }
TGridUniEditBtn* TPlusStringGrid::UniEditBtnEditor() { return MakeEditor(this, st_->uniEditBtnEditor_); }
TGridUniMemo* TPlusStringGrid::UniMemoEditor() { return MakeEditor(this, st_->uniMemoEditor_); }
TGridCheckBox* TPlusStringGrid::CheckBoxEditor() { return MakeEditor(this, st_->checkBoxEditor_); }
TGridButton* TPlusStringGrid::ButtonEditor() { return MakeEditor(this, st_->buttonEditor_); }

TGridSpin* TPlusStringGrid::GetSpinEditor()
{
    const bool created = !st_->spinEditor_;
    MakeEditor(this, st_->spinEditor_);
    if (created)
        st_->spinEditor_->SetBorderStyle(bsNone);
    return st_->spinEditor_;
}

TGridDatePicker* TPlusStringGrid::GetDatePicker()
{
    // Unlike the editors made by MakeEditor this one gets no parent here; OpenDateTimeEditor sets
    // it at each opening.
    if (!st_->datePicker_) {
        st_->datePicker_ = new TGridDatePicker(this);
        st_->datePicker_->SetVisible(false);
        st_->datePicker_->SetEnabled(false);
        // The event gets a text made with TimeToStr or DateToStr, while the commit methods write
        // the picker's own Text(). With a special picker format the two can differ, so the event's
        // text is no promise of what will be stored.
        st_->datePicker_->OnChange = [this](TObject*) {
            if (!OnEditChange)
                return;
            const String value = st_->datePicker_->Kind() == dtkTime ? TimeToStr(st_->datePicker_->Time())
                                                                     : DateToStr(st_->datePicker_->Date());
            OnEditChange(this, Col(), Row(), value);
        };
    }
    return st_->datePicker_;
}

// ---------------------------------------------------------------- showing a special editor

void TPlusStringGrid::ResolveEditorColors(int col, int row, TColor& color, TFont* font)
{
    ResolveCellEditorColors(*this, col, row, color, font);
}

void TPlusStringGrid::DoGetEditorProp(int col, int row, TEditLink* editLink)
{
    // The Open methods call this at different moments. For spin editors and the narrow combo it
    // comes before the value is loaded, so items filled in by the handler are there when the
    // cell's text is looked up. For date, time and unit editors it comes after the value has been
    // set.
    if (OnGetEditorProp)
        OnGetEditorProp(this, col, row, editLink);
}

// Where and how a special editor opens: the cell's rectangle (of its merged range), its size
// inside the grid lines, the cell's colour and font, and the text the editor starts from.
struct TPlusStringGrid::CellEditorPlace {
    TRect r;
    // Index into the data, for reading and writing the cell. The rectangle was computed from the
    // display column instead, and the two numbers need not be equal.
    int realCol = 0;
    int row = 0;
    int w = 0;
    int h = 0;
    TColor colour = clWindow;
    mutable TFont font; // editors Assign from it through a non-const pointer
    // The text as GetEditText gives it, which may have lost its HTML tags. Wide text stays in its
    // stored form and has to be decoded before it is shown.
    String editText;
};

// Opens the special editor chosen in ActiveEditorType over a cell given by its display column. It
// collects place, colours and text once, then leaves the rest to the Open method of the type.
// CommitCellEditor is its counterpart and must handle the same types, or an editor opens that is
// never written back.
void TPlusStringGrid::ShowCellEditor(int col, int row)
{
    ValidationPending = true;
    SpecialEditorOpen = true;
    // Remembered so that HideInplaceEditor writes into the cell the editor was opened on, even if
    // the current cell has changed in the meantime.
    SpecialEditorCell = TPoint(col, row);
    EditingDonePending = true;
    CellEditorPlace at;
    at.r = InMergedRange(DisplayToRealColumn(col), row) ? MergedCellRect(DisplayToRealColumn(col), row)
                                                         : CellRect(col, row);
    if (BiDiMode != bdLeftToRight)
        at.r.Left += 1;
    at.realCol = DisplayToRealColumn(col);
    at.row = row;
    // One pixel is left free at the right and at the bottom for the grid line: a cell from 10 to
    // 75 gives a width of 64. The shift for right-to-left grids comes earlier, so it narrows the
    // editor and does not push it over the line.
    at.w = at.r.Right - at.r.Left - 1;
    at.h = at.r.Bottom - at.r.Top - 1;
    ResolveEditorColors(col, Row(), at.colour, &at.font);
    // Cleared so that the previous editor is not taken for this one. The Open methods set it
    // again, except the check box's; while it is null, balloon tips go to the in-place editor.
    ActiveEditor = nullptr;
    if (ActiveEditorType != edCustom)
        EditValid = true;
    at.editText = GetEditText(col, row);
    const TPoint loadedBase = BaseCellOf(at.realCol, row);
    // The stored text before anything is typed. NarrowEditorValue returns it when the editor is
    // back at what it showed at first, even if a paste has changed the cell in between.
    st_->editorLoadedRaw_ = GetRawCell(loadedBase.X, loadedBase.Y);

    switch (ActiveEditorType) {
    case edSpinEdit:
    case edFloatSpinEdit:
    case edTimeSpinEdit:
    case edDateSpinEdit: OpenSpinEditor(at); break;
    case edComboEdit:
    case edComboList: OpenComboEditor(at); break;
    case edEditBtn:
    case edNumericEditBtn:
    case edFloatEditBtn: OpenEditBtnEditor(at); break;
    case edCheckBox: OpenCheckBoxEditor(at); break;
    case edDateEdit:
    case edDateEditUpDown:
    case edTimeEdit: OpenDateTimeEditor(at); break;
    case edCustom: ShowEditLink(col, row, at.r); break;
    case edButton: OpenButtonEditor(at); break;
    case edUnitEditBtn: OpenUnitEditBtnEditor(at); break;
    case edUniEdit:
    case edUniMemo: OpenUniEditor(at); break;
    case edUniComboEdit:
    case edUniComboList: OpenUniComboEditor(at); break;
    case edUniEditBtn: OpenUniEditBtnEditor(at); break;
    case edRichEdit: OpenRichTextEditor(at); break;
    default:
        if (IsExternalType(ActiveEditorType))
            OpenExternalEditor(at);
        break;
    }
    // The key is good for one opening. Left in place, it would be typed again into the next
    // editor, one opened by a mouse click for instance.
    EditStartKey = '\0';
}

void TPlusStringGrid::PlaceCellEditor(TWinControl* editor, const CellEditorPlace& at)
{
    editor->SetBounds(at.r.Left, at.r.Top, at.w, at.h);
    editor->SetVisible(true);
    editor->SetEnabled(true);
    editor->SetColor(at.colour);
}

// Passes the typed character that opened the editor on to it. The Open methods call it after the
// loaded value has been recorded, so the character counts as a change by the user and is written
// back.
void TPlusStringGrid::ReplayEditStartKey(TWinControl* editor)
{
    if (EditStartKey == '\0')
        return;
    // the key that opened the editor is its first: a date or time typed from it replaces the
    // whole value
    if (auto* picker = dynamic_cast<TDateTimePicker*>(editor))
        picker->SelectWholeText();
    // at once, ahead of the keys typed after it that are still waiting
    SendMessage(editor->Handle(), WM_CHAR, WPARAM(EditStartKey), 0);
}

void TPlusStringGrid::FocusCellEditor(TWinControl* editor)
{
    if (editor->CanFocus())
        editor->SetFocus();
    // Set even if the control could not take the focus, since validation tips use it to find the
    // open editor. Editing is set again here because the focus change just before may run other
    // code.
    ActiveEditor = editor;
    Editing = true;
}

// The cell's wide text, which an OnGetEditWideText handler may replace for editing. The caller
// records what the editor then shows, so a replaced text is not written back unless the user
// changes it.
WideString TPlusStringGrid::EditorWideText(const CellEditorPlace& at)
{
    WideString value = GetWideCellText(*this, at.realCol, at.row);
    if (OnGetEditWideText)
        OnGetEditWideText(this, at.realCol, at.row, value);
    return value;
}

void TPlusStringGrid::OpenSpinEditor(const CellEditorPlace& at)
{
    TGridSpin* spin = GetSpinEditor();
    spin->Recreate();
    PlaceCellEditor(spin, at);
    spin->ExcelStyleDecimalSeparator = ExcelStyleDecimalSeparator;
    DoGetEditorProp(at.realCol, at.row, EditLink);
    // Marks the changes that follow as loading and not as typing. It has to be reset before the
    // first key is replayed.
    LoadingEditorText = true;
    if (ActiveEditorType == edSpinEdit) {
        spin->SetSpinType(sptNormal);
        // The spin may show something other than the cell: "12 pcs" opens as 12 and an empty cell
        // as 0. That does no harm to the cell, since closing without a change writes nothing.
        spin->LoadValue(LeadingInteger(at.editText));
    } else if (ActiveEditorType == edFloatSpinEdit) {
        spin->SetSpinType(sptFloat);
        // the cell's number read as a typed one (a text that is none, such as "1,5", starts at 0);
        // a number beyond the range of a double starts the editor at the end of its range on that
        // side (the cell keeps its text unless the value is changed)
        double v = 0;
        if (ReadFormattedNumber(at.editText, v) == NumberRead::OutOfRange)
            spin->SetFloatValue(std::copysign(std::numeric_limits<double>::max(), v));
        else
            spin->LoadFloatValue(v);
    } else if (ActiveEditorType == edTimeSpinEdit) {
        spin->SetSpinType(sptTime);
        spin->SetText(at.editText);
    } else {
        spin->SetSpinType(sptDate);
        // An empty cell or a text that is no date starts at the present day. The reset to Now also
        // covers whatever a failed conversion may have left in the variable.
        TDateTime d = 0;
        if (at.editText.empty() || !TryStrToDate(at.editText, d))
            d = Now();
        spin->SetDateValue(d);
    }
    LoadingEditorText = false;
    // Taken from the spin after loading, not from the cell, so that CommitSpinEditor compares like
    // with like: text shown at the start against text shown at the end.
    st_->editorLoadedValue_ = spin->Text();
    FocusCellEditor(spin);
    ReplayEditStartKey(spin);
    // A step asked for before the editor was open is carried out now. It follows the recording of
    // the loaded value, so the stepped value differs from it and is stored.
    if (SpinUpPending)
        spin->StepUp(false);
    if (SpinDownPending)
        spin->StepDown(false);
    SpinUpPending = SpinDownPending = false;
}

void TPlusStringGrid::OpenComboEditor(const CellEditorPlace& at)
{
    const TRect& r = at.r;
    TGridCombo* combo = ComboEditor();
    Editing = true;
    DoGetEditorProp(at.realCol, at.row, EditLink);
    // The combo stays at zero size while its style and item are set, and gets the cell's size
    // further down. The event called just before may have filled its items, which the lookups
    // below need.
    combo->SetBounds(r.Left, r.Top, 0, 0);
    combo->SetEnabled(true);
    combo->SetDroppedDown(false);
    combo->SetStyle(ActiveEditorType == edComboEdit ? csDropDown : csDropDownList);
    bool preselected = false;
    LoadingEditorText = true;
    if (ActiveEditorType == edComboEdit) {
        // With -1 the message sets the height of the selection field and not of the list items.
        // Six pixels less than the cell leave room for the borders: a height of 22 gives a field
        // of 16.
        combo->Perform(CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(at.h - 6));
        combo->SetBounds(r.Left, r.Top, at.w, at.h);
        combo->SetText(at.editText);
        if (IsWideCellText(at.editText))
            combo->SetWideText(DecodeWideCellText(at.editText));
        // EditorItemIndex is a fallback for a combo with no item selected, with -1 meaning that
        // none is given.
        if (EditorItemIndex != -1 && combo->ItemIndex() == -1)
            combo->SetItemIndex(EditorItemIndex);
        combo->SetColor(at.colour);
        combo->SetMaxLength(MaxComboLength);
    } else {
        // A drop-down list can show only its own items, so the cell's text is looked up among
        // them. The full cell text is used and not editText, whose tags may have been removed.
        combo->SetItemIndex(combo->Items()->IndexOf(GetCellText(at.realCol, at.row)));
        if (combo->ItemIndex() == -1) {
            if (EditorItemIndex == -1) {
                if (combo->Items()->Count() > 0) {
                    combo->SetItemIndex(0);
                    // The first item was chosen by the grid and not by the user. It is noted here
                    // because the change events are to run only once the combo is visible and has
                    // been dropped or closed.
                    preselected = true;
                }
            } else {
                combo->SetItemIndex(EditorItemIndex);
            }
        }
        combo->SetBounds(r.Left, r.Top, at.w, at.h);
        combo->SetColor(at.colour);
    }
    LoadingEditorText = false;
    // Recorded after a possible preselection. If the user leaves the list at the first item shown
    // for a text not in it, NarrowEditorValue sees no change and returns the cell's old text.
    st_->editorLoadedWide_ = GetControlWideText(combo);
    combo->SetVisible(true);
    const bool lookFlat = !(Look() == glStandard || Look() == glClassic);
    combo->SetFlat(lookFlat);
    combo->SetEtched(lookFlat);
    // Automatic sizing wins over a fixed width; a DropWidth of 0 leaves the list at its own
    // default.
    if (Navigation()->AutoComboDropSize)
        combo->AutoDropWidth();
    else if (combo->DropWidth() > 0)
        combo->Perform(CB_SETDROPPEDWIDTH, WPARAM(combo->DropWidth()), 0);
    if (combo->CanFocus())
        combo->SetFocus();
    combo->SetDroppedDown(MouseActions()->DirectComboDrop);
    if (preselected) {
        if (OnComboChange)
            OnComboChange(this, at.realCol, at.row, 0, combo->Items()->Strings(0));
        if (OnComboObjectChange)
            OnComboObjectChange(this, at.realCol, at.row, 0, combo->Items()->Strings(0),
                                combo->Items()->Objects(0));
    }
    // a typed key starts the text anew, as in every other editor
    if (EditStartKey != '\0' && ActiveEditorType == edComboEdit)
        combo->SelectAll();
    ReplayEditStartKey(combo);
    ActiveEditor = combo;
}

void TPlusStringGrid::OpenEditBtnEditor(const CellEditorPlace& at)
{
    TGridEditBtn* edit = EditBtnEditor();
    edit->Recreate();
    LoadingEditorText = true;
    edit->SetText(at.editText);
    if (IsWideCellText(at.editText))
        edit->SetWideText(DecodeWideCellText(at.editText));
    LoadingEditorText = false;
    // The wide text is recorded because the narrow one would not show a change between two letters
    // that are both missing from the code page.
    st_->editorLoadedWide_ = edit->WideText();
    edit->SetMaxLength(GetEditLimit());
    PlaceCellEditor(edit, at);
    FocusCellEditor(edit);
    ReplayEditStartKey(edit);
}

// Shows the cell's text as the caption of a box that starts unchecked; the text does not decide
// the check state. CommitCellEditor only hides this editor, so closing it writes no value.
void TPlusStringGrid::OpenCheckBoxEditor(const CellEditorPlace& at)
{
    TGridCheckBox* box = CheckBoxEditor();
    box->Recreate();
    box->SetBounds(at.r.Left, at.r.Top, at.w, at.h);
    box->SetCaption(at.editText);
    box->SetEnabled(true);
    box->SetChecked(false);
    box->SetColor(at.colour); // the box covers the cell's own drawing of the text
    box->SetVisible(true);
    if (box->CanFocus())
        box->SetFocus();
    Editing = true;
}

// One picker serves time, date with a drop-down calendar and date with up-down buttons. The time
// branch returns early; the rest is for dates. An empty or unreadable text starts at the present
// moment.
void TPlusStringGrid::OpenDateTimeEditor(const CellEditorPlace& at)
{
    TGridDatePicker* picker = GetDatePicker();
    picker->SetParent(this);
    picker->Recreate();
    TDateTime d = Now();
    if (ActiveEditorType == edTimeEdit) {
        TDateTime t = 0;
        if (!at.editText.empty() && TryStrToTime(at.editText, t))
            d = t;
        picker->SetKind(dtkTime);
        picker->SetTime(d);
        PlaceCellEditor(picker, at);
        DoGetEditorProp(at.realCol, at.row, EditLink);
        st_->editorLoadedValue_ = picker->Text();
        // Comes after the event, which may have changed the picker, and before the key is
        // replayed. The commit methods then ask ValueToWrite whether there is something to store.
        picker->ValueLoaded();
        FocusCellEditor(picker);
        ReplayEditStartKey(picker);
        return;
    }
    if (!at.editText.empty()) {
        // With this handler the date is the handler's alone: the built-in reading and the limits
        // below are left out, and a handler that sets nothing leaves Now.
        if (OnCustomStrToDate) {
            OnCustomStrToDate(this, at.editText, d);
        } else if (TryStrToDateTime(at.editText, d) || TryStrToDate(at.editText, d)) {
            // A limit of 0 means none. A stored date outside is moved to a day within the limits:
            // with a MaxDate of 45000 the value 45010 opens as 44999, and with a MinDate of 44000
            // the value 43990 opens as 44001.
            if (picker->MaxDate() != 0 && d > picker->MaxDate())
                d = picker->MaxDate() - 1;
            if (picker->MinDate() != 0 && d <= picker->MinDate())
                d = picker->MinDate() + 1;
        } else {
            // Set again, since the failed conversions took the variable as their output.
            d = Now();
        }
    }
    picker->SetKind(dtkDate);
    picker->SetDateMode(ActiveEditorType == edDateEditUpDown ? dmUpDown : dmComboBox);
    picker->SetDateTime(d);
    DoGetEditorProp(at.realCol, at.row, EditLink);
    picker->SetBounds(at.r.Left, at.r.Top, at.w, at.h);
    picker->SetEnabled(true);
    picker->SetVisible(true);
    picker->SetColor(at.colour);
    st_->editorLoadedValue_ = picker->Text();
    picker->ValueLoaded();
    FocusCellEditor(picker);
    ReplayEditStartKey(picker);
}

void TPlusStringGrid::OpenButtonEditor(const CellEditorPlace& at)
{
    TGridButton* button = ButtonEditor();
    button->Recreate();
    // One pixel larger on each side, so that the button covers the grid lines too. With Left 10
    // and a width of 64 it runs from 9 to 75.
    button->SetBounds(at.r.Left - 1, at.r.Top - 1, at.w + 2, at.h + 2);
    button->SetCaption(at.editText);
    button->SetVisible(true);
    button->SetEnabled(true);
    FocusCellEditor(button);
}

void TPlusStringGrid::OpenUnitEditBtnEditor(const CellEditorPlace& at)
{
    TGridUnitEditBtn* edit = UnitEditBtnEditor();
    edit->Recreate();
    edit->SetBounds(at.r.Left, at.r.Top, at.w, edit->Height());
    edit->SetMaxLength(GetEditLimit());
    LoadingEditorText = true;
    // a text that ends in none of the units is the value alone
    edit->SetUnitID(String());
    // a wide cell shows its letters (its code-page view splits off the unit)
    const bool wide = IsWideCellText(at.editText);
    const WideString letters = wide ? DecodeWideCellText(at.editText) : WideString();
    const String shown = wide ? WideToString(letters) : at.editText;
    // The plain text goes in first, then SetValueWithUnit splits it into value and unit. The order
    // matters for a text it cannot split, which is in the editor already.
    edit->SetText(shown);
    edit->SetValueWithUnit(shown);
    // The unit's letters are cut from the end of the wide text: 5 letters with the unit "cm" leave
    // the first 3. The smaller of both lengths is taken, as an unsigned subtraction with a unit
    // longer than the text would wrap to a huge number.
    if (wide)
        edit->SetWideText(letters.substr(0, letters.size() - std::min(letters.size(), edit->UnitID().size())));
    LoadingEditorText = false;
    // Recorded before the event runs, so a value that the handler puts into the editor counts as a
    // change and is written at the end.
    st_->editorLoadedValue_ = edit->GetValueWithUnit();
    DoGetEditorProp(at.realCol, at.row, EditLink);
    edit->SetVisible(true);
    edit->SetEnabled(true);
    edit->SetColor(at.colour);
    FocusCellEditor(edit);
    edit->SetBounds(at.r.Left, at.r.Top, at.w, at.h);
    ReplayEditStartKey(edit);
}

void TPlusStringGrid::OpenUniEditor(const CellEditorPlace& at)
{
    TCustomUNIEdit* edit = ActiveEditorType == edUniEdit ? static_cast<TCustomUNIEdit*>(UniEditor())
                                                         : static_cast<TCustomUNIEdit*>(UniMemoEditor());
    if (ActiveEditorType == edUniEdit)
        UniEditor()->Recreate();
    else
        UniMemoEditor()->Recreate();
    // The editor is set in by the cell's text offset and one pixel more. With an offset of 2, Left
    // 10 and a width of 64 it starts at 13 and is 58 wide, so 3 pixels stay free on both sides. In
    // very small cells the size stops at 1 and does not become negative.
    edit->SetBounds(at.r.Left + XYOffset.X + 1, at.r.Top + XYOffset.Y + 1, std::max(1, at.w - 2 * XYOffset.X - 2),
                    std::max(1, at.h - 2 * XYOffset.Y - 2));
    edit->SetVisible(true);
    edit->SetEnabled(true);
    edit->SetColor(at.colour);
    edit->Font()->Assign(&at.font);
    edit->SetWideText(EditorWideText(at));
    st_->editorLoadedWide_ = edit->WideText();
    FocusCellEditor(edit);
    if (ActiveEditorType == edUniMemo && !edit->WideText().empty())
        edit->SelectAll();
    ReplayEditStartKey(edit);
}

void TPlusStringGrid::OpenUniComboEditor(const CellEditorPlace& at)
{
    TGridUniCombo* combo = UniComboEditor();
    Editing = true;
    combo->SetBounds(at.r.Left, at.r.Top, 0, 0);
    combo->SetDroppedDown(false);
    combo->SetEnabled(true);
    combo->SetStyle(ActiveEditorType == edUniComboEdit ? csDropDown : csDropDownList);
    const WideString t = EditorWideText(at);
    if (ActiveEditorType == edUniComboList)
        combo->SetItemIndex(combo->WideItems()->IndexOf(t));
    // Where no item is selected, one is chosen before the text is set, so that the cell's text set
    // below has the last word.
    if (combo->ItemIndex() == -1 && combo->WideItems()->Count() > 0)
        combo->SetItemIndex(EditorItemIndex == -1 ? 0 : EditorItemIndex);
    combo->SetBounds(at.r.Left, at.r.Top, at.w, at.h);
    combo->SetWideText(t);
    // Read back from the combo and not copied from t, because a list may show an item where the
    // text is not among its items. The commit then compares with what was really shown.
    st_->editorLoadedWide_ = combo->WideText();
    combo->SetColor(at.colour);
    combo->SetVisible(true);
    combo->Font()->Assign(&at.font);
    const bool lookFlat = !(Look() == glStandard || Look() == glClassic);
    combo->SetFlat(lookFlat);
    combo->SetEtched(lookFlat);
    if (Navigation()->AutoComboDropSize)
        combo->AutoDropWidth();
    if (combo->CanFocus())
        combo->SetFocus();
    combo->SetDroppedDown(MouseActions()->DirectComboDrop);
    if (combo->DropWidth() > 0)
        combo->Perform(CB_SETDROPPEDWIDTH, WPARAM(combo->DropWidth()), 0);
    ActiveEditor = combo;
    // a typed key starts the text anew, as in every other editor
    if (EditStartKey != '\0' && ActiveEditorType == edUniComboEdit) {
        combo->SelectAll();
        ReplayEditStartKey(combo);
    }
}

void TPlusStringGrid::OpenUniEditBtnEditor(const CellEditorPlace& at)
{
    TGridUniEditBtn* edit = UniEditBtnEditor();
    edit->Recreate();
    PlaceCellEditor(edit, at);
    edit->Font()->Assign(&at.font);
    edit->SetWideText(EditorWideText(at));
    st_->editorLoadedWide_ = edit->WideText();
    FocusCellEditor(edit);
    ReplayEditStartKey(edit);
}

void TPlusStringGrid::OpenRichTextEditor(const CellEditorPlace& at)
{
    const TRect& r = at.r;
    TPlusRichEdit* edit = GetRichEditEditor();
    edit->RecreateWindow();
    edit->SetParent(this);
    edit->SetBorderStyle(bsNone);
    edit->SetHideSelection(false);
    edit->SetBounds(r.Left, r.Top, at.w, at.h);
    DoGetEditorProp(at.realCol, at.row, EditLink);
    // Held until the last step, so the user sees the finished editor and not the loading,
    // selecting and colouring. Each lock needs its UnlockUpdates at the end.
    edit->LockUpdates();
    LoadingEditorText = true;
    LoadRichEditFromCell(at.realCol, at.row, edit);
    LoadingEditorText = false;
    if (Navigation()->EditSelectAll)
        edit->SelectAll();
    edit->SetVisible(true);
    edit->SetEnabled(true);
    // A margin of 2 pixels between the editor's edge and its text: a cell of 100 by 20 gives a
    // text area from 2,2 to 98,18. It is measured in the editor's own coordinates, so the cell's
    // position does not enter.
    RECT formatRect{2, 2, r.Right - r.Left - 2, r.Bottom - r.Top - 2};
    edit->Perform(EM_SETRECT, 0, LPARAM(&formatRect));
    edit->SetColor(at.colour);
    FocusCellEditor(edit);
    ReplayEditStartKey(edit);
    edit->UnlockUpdates();
}

// Opens a registered editor through its callbacks. If there is no control for the type, nothing is
// opened. This method does not place or show the control: the Load callback gets the rectangle and
// the colour and has to do that before the focus is set.
void TPlusStringGrid::OpenExternalEditor(const CellEditorPlace& at)
{
    TWinControl* editor = ExternalEditor(ActiveEditorType);
    if (!editor)
        return;
    Editing = true;
    DoGetEditorProp(at.realCol, at.row, EditLink);
    const auto& cls = ExternalEditorClasses()[int(ActiveEditorType)];
    LoadingEditorText = true;
    if (cls.Load)
        cls.Load(editor, this, at.realCol, at.row, TRect(at.r.Left, at.r.Top, at.r.Left + at.w, at.r.Top + at.h),
                 at.colour);
    LoadingEditorText = false;
    // Both forms of the value are kept for ExternalEditorUnchanged. A kind without a Value
    // callback has an empty text here.
    st_->editorLoadedValue_ = cls.Value ? cls.Value(editor) : String();
    st_->editorLoadedWide_ = ExternalEditorWideValue(editor);
    FocusCellEditor(editor);
    ReplayEditStartKey(editor);
}

// ---------------------------------------------------------------- writing the value back

void TPlusStringGrid::SetCellFromEditor(int col, int row, const String& value)
{
    // The column is a real one, so the base class's method is called by name: this class's
    // SetEditText expects a display column and would convert it a second time.
    TStringGrid::SetEditText(col, row, value);
    SetCellText(col, row, value);
}

// Ends the special editor of the given display cell: it writes the value back by the rules of the
// type, hides the editor and reports the end of the edit. With EditCancelled set the editor is
// only hidden, and the cell gets its saved text back if it was changed on the way.
void TPlusStringGrid::CommitCellEditor(int col, int row)
{
    SpecialEditorOpen = false;
    // Stops SelectCell from ending the edit again if a handler moves the current cell while the
    // value is being written.
    Committing = true;
    const int realCol = DisplayToRealColumn(col);
    EditStartKey = '\0';
    // an edit ended by Esc writes nothing: the cell's stored text stays byte for byte
    const bool cancelled = EditCancelled;
    EditCancelled = false;
    const TPoint base = BaseCellOf(realCol, row);
    // Writes a narrow value unless the edit was cancelled, and returns the editor so that
    // EndOpenCellEditor can hide it. The parameter is the finished cell text, so unchanged and
    // wide texts must be dealt with before the call.
    auto text = [&](auto editor, String value) {
        if (!cancelled)
            SetCellFromEditor(realCol, row, value);
        return static_cast<TWinControl*>(editor);
    };
    auto wide = [&](auto editor) {
        // left with the text it was loaded with (a list's first item shown for a text not in it
        // too): the cell keeps its own
        if (!cancelled && editor->WideText() != st_->editorLoadedWide_)
            WriteWideEditorValue(realCol, row, editor->WideText());
        return static_cast<TWinControl*>(editor);
    };
    switch (ActiveEditorType) {
    case edSpinEdit:
    case edFloatSpinEdit:
    case edTimeSpinEdit:
    case edDateSpinEdit:
        // A cancelled edit does not go through the commit method, which would store the value; the
        // editor is just hidden.
        if (cancelled)
            EndOpenCellEditor([&] { return static_cast<TWinControl*>(GetSpinEditor()); });
        else
            CommitSpinEditor(realCol, row);
        break;
    case edComboEdit:
    case edComboList:
        EndOpenCellEditor([&] {
            return text(ComboEditor(), NarrowEditorValue(realCol, row, ComboEditor(), ComboEditor()->Text()));
        });
        break;
    case edEditBtn:
    case edNumericEditBtn:
    case edFloatEditBtn:
        EndOpenCellEditor([&] {
            return text(EditBtnEditor(), NarrowEditorValue(realCol, row, EditBtnEditor(), EditBtnEditor()->Text()));
        });
        break;
    case edCheckBox:
        // The box holds no value for the cell, so there is nothing to write.
        HideCellEditor(CheckBoxEditor());
        Editing = false;
        break;
    case edDateEdit:
    case edDateEditUpDown:
    case edTimeEdit:
        if (cancelled)
            EndOpenCellEditor([&] { return static_cast<TWinControl*>(GetDatePicker()); });
        else if (ActiveEditorType == edTimeEdit)
            CommitTimePicker(realCol, row);
        else
            CommitDatePicker(realCol, row);
        break;
    case edCustom: CommitEditLink(col, row); break;
    case edButton: EndOpenCellEditor([&] { return static_cast<TWinControl*>(ButtonEditor()); }); break;
    case edUnitEditBtn:
        EndOpenCellEditor([&] {
            // the value it was loaded with (a text that is no value with a unit too) is not written
            TGridUnitEditBtn* edit = UnitEditBtnEditor();
            const String value = edit->GetValueWithUnit();
            if (value == st_->editorLoadedValue_)
                return static_cast<TWinControl*>(edit);
            // Value and unit are joined again in wide form to see whether the code page can hold
            // them. If not, the narrow value would lose letters, so the wide form is stored
            // through EditedCellText.
            const WideString letters = edit->WideText() + StringToWide(edit->UnitID());
            if (!FitsCodePage(letters)) {
                const TPoint base = BaseCellOf(realCol, row);
                return text(edit, EditedCellText(GetRawCell(base.X, base.Y), letters));
            }
            return text(edit, value);
        });
        break;
    case edUniEdit: EndOpenCellEditor([&] { return wide(UniEditor()); }); break;
    case edUniMemo: EndOpenCellEditor([&] { return wide(UniMemoEditor()); }); break;
    case edUniEditBtn: EndOpenCellEditor([&] { return wide(UniEditBtnEditor()); }); break;
    case edUniComboEdit:
    case edUniComboList: EndOpenCellEditor([&] { return wide(UniComboEditor()); }); break;
    case edRichEdit: EndOpenCellEditor([&] { return CommitRichTextEditor(realCol, row); }); break;
    default:
        if (IsExternalType(ActiveEditorType))
            EndOpenCellEditor([&] { return cancelled ? ExternalEditor(ActiveEditorType) : CommitExternalEditor(realCol, row); });
        break;
    }
    // (an editor that wrote the cell as it went, a paste into an edit with a button, is undone
    // to the text the cell had when the edit began)
    if (cancelled && GetRawCell(base.X, base.Y) != SavedCellText)
        SetRawCell(base.X, base.Y, SavedCellText);
    // ShowCellEditor sets this flag, so the end is reported once for each opening, after the value
    // has been stored.
    if (ActiveEditorType != edNormal && EditingDonePending)
        DoEditingDone(realCol, row);
    Committing = false;
    EditingDonePending = false;
}

// Finds the text to store for an editor that also has a narrow text. An unchanged editor gives the
// raw text from the start of the edit, and one that shows what the cell holds gives that raw text,
// so neither is encoded anew. A changed text is stored wide if the cell was wide or the code page
// cannot hold it, and otherwise as the narrow value.
String TPlusStringGrid::NarrowEditorValue(int realCol, int row, TWinControl* editor, const String& value)
{
    const TPoint base = BaseCellOf(realCol, row);
    const String raw = GetRawCell(base.X, base.Y);
    const WideString shown = GetControlWideText(editor);
    // back at the text it was loaded with (a paste that wrote the cell undone): the cell's text of
    // when the edit began
    if (shown == st_->editorLoadedWide_)
        return st_->editorLoadedRaw_;
    if (shown == DecodeWideCellText(raw))
        return raw;
    return IsWideCellText(raw) || !FitsCodePage(shown) ? EditedCellText(raw, shown) : value;
}

// The text the current cell would get if the open editor ended now. Nothing is written.
String TPlusStringGrid::EditorCellText(TWinControl* editor)
{
    return NarrowEditorValue(DisplayToRealColumn(Col()), Row(), editor, editor->Text());
}

WideString TPlusStringGrid::ExternalEditorWideValue(TWinControl* editor)
{
    const auto& cls = ExternalEditorClasses()[int(ActiveEditorType)];
    return cls.WideValue ? cls.WideValue(editor) : GetControlWideText(editor);
}

bool TPlusStringGrid::ExternalEditorUnchanged(TWinControl* editor, const String& value)
{
    // The narrow value alone is not enough: two different letters outside the code page can become
    // the same narrow text, and that change would be missed.
    return value == st_->editorLoadedValue_ && ExternalEditorWideValue(editor) == st_->editorLoadedWide_;
}

String TPlusStringGrid::ExternalEditorCellText(TWinControl* editor, const String& value, int realCol, int row)
{
    const TPoint base = BaseCellOf(realCol, row);
    const String raw = GetRawCell(base.X, base.Y);
    if (ExternalEditorUnchanged(editor, value))
        return raw;
    const WideString shown = ExternalEditorWideValue(editor);
    // The wide text replaces the value only where the value is just its narrowed form. An editor
    // may return something other than what it displays; then the returned value is what counts.
    if (!FitsCodePage(shown) && WideToString(shown) == value)
        return EditedCellText(raw, shown);
    return value;
}

// Takes the editor's present value as its loaded one. From then on ExternalEditorUnchanged answers
// true until the value changes again, so a value set by code and not by the user is not written as
// an edit.
void TPlusStringGrid::ReloadExternalEditorValue()
{
    TWinControl* editor = ExternalEditor(ActiveEditorType);
    const auto& cls = ExternalEditorClasses()[int(ActiveEditorType)];
    if (editor && cls.Value) {
        st_->editorLoadedValue_ = cls.Value(editor);
        st_->editorLoadedWide_ = ExternalEditorWideValue(editor);
    }
}

void TPlusStringGrid::ShowEditorCellText(TWinControl* editor, const String& cellText)
{
    if (IsWideCellText(cellText))
        SetControlWideText(editor, DecodeWideCellText(cellText));
    else
        editor->SetText(cellText);
}

void TPlusStringGrid::HideCellEditor(TWinControl* editor)
{
    editor->SetVisible(false);
    editor->SetEnabled(false);
}

// Runs the write-back at most once for each edit. Editing is cleared before the callback, because
// writing and hiding can run handlers that end the edit again; such a call then returns at the
// first test. A null result means there is no editor to hide.
void TPlusStringGrid::EndOpenCellEditor(const std::function<TWinControl*()>& writeBack)
{
    if (!Editing)
        return;
    Editing = false;
    if (TWinControl* editor = writeBack())
        HideCellEditor(editor);
}

void TPlusStringGrid::WriteWideEditorValue(int realCol, int row, const WideString& value)
{
    if (OnSetEditWideText)
        OnSetEditWideText(this, realCol, row, value);
    SetEditedWideCellText(*this, realCol, row, value);
}

// Stores the spin's value by its type, or leaves the cell alone with a beep if the typed text
// cannot be read. The order of the tests matters: an unchanged text comes first, then a permitted
// empty one, and only then is the text read as a number, time or date. The editor is hidden in
// every case.
void TPlusStringGrid::CommitSpinEditor(int realCol, int row)
{
    Editing = false;
    TGridSpin* spin = GetSpinEditor();
    TDateTime parsed = 0;
    if (spin->Text() == st_->editorLoadedValue_) {
        // left as it was loaded: the cell keeps its text, even one outside the editor's range
    } else if (spin->AllowEmptyValue && Trim(spin->Text()).empty())
        SetCellText(realCol, row, String());
    else if (ActiveEditorType == edSpinEdit) {
        // a decimal separator, or a thousand separator no grouping puts there, makes no whole
        // number: the cell keeps its own
        if (spin->NoNumberWhy().empty())
            SetCellInteger(realCol, row, spin->Value());
        else
            MessageBeep(0);
    } else if (ActiveEditorType == edFloatSpinEdit) {
        // a text that is no number ("2,5") is never written as another value: the cell keeps its own
        if (spin->NoNumberWhy().empty())
            SetCellFloat(realCol, row, spin->FloatValue());
        else
            MessageBeep(0);
    } else if (ActiveEditorType == edTimeSpinEdit) {
        // a text that reads as no time is never written
        if (TryStrToTime(spin->Text(), parsed))
            SetCellFromEditor(realCol, row, spin->Text());
        else
            MessageBeep(0);
    } else if (TryStrToDate(spin->Text(), parsed))
        SetCellDate(realCol, row, spin->DateValue());
    else
        MessageBeep(0); // nor one that reads as no date: the cell keeps its own
    HideCellEditor(spin);
}

void TPlusStringGrid::CommitDatePicker(int realCol, int row)
{
    TGridDatePicker* picker = GetDatePicker();
    // An unchecked picker stands for no date, so it empties the cell even when its value was not
    // changed. A checked one writes only if ValueToWrite says so.
    if (!picker->Checked || picker->ValueToWrite())
        SetCellFromEditor(realCol, row, picker->Checked ? picker->Text() : String());
    Editing = false;
    HideCellEditor(picker);
}

void TPlusStringGrid::CommitTimePicker(int realCol, int row)
{
    TGridDatePicker* picker = GetDatePicker();
    // These settings are shared by the whole program. The picker's format stands in them while the
    // cell is written, so that time conversions made by the writing or its handlers use the same
    // format, for example "hh:nn". The old format is put back on both ways out, also when a
    // handler throws.
    TFormatSettings& settings = FormatSettings();
    const String saved = settings.LongTimeFormat;
    if (!picker->Format().empty())
        settings.LongTimeFormat = picker->Format();
    try {
        if (picker->ValueToWrite())
            SetCellFromEditor(realCol, row, picker->Text());
    } catch (...) {
        settings.LongTimeFormat = saved;
        throw;
    }
    settings.LongTimeFormat = saved;
    HideCellEditor(picker);
    Editing = false;
}

TWinControl* TPlusStringGrid::CommitRichTextEditor(int realCol, int row)
{
    TPlusRichEdit* edit = GetRichEditEditor();
    // an editor closed without a change leaves the cell's text as it was
    if (edit->Perform(EM_GETMODIFY, 0, 0)) {
        String text;
        RichEditToCellText(edit, text);
        SetCellFromEditor(realCol, row, text);
    }
    return edit;
}

TWinControl* TPlusStringGrid::CommitExternalEditor(int realCol, int row)
{
    TWinControl* editor = ExternalEditor(ActiveEditorType);
    if (!editor)
        return nullptr;
    const auto& cls = ExternalEditorClasses()[int(ActiveEditorType)];
    // A Commit callback takes over the whole writing, including the decision whether anything
    // changed. Without it the Value callback is used with the checks here, and with neither the
    // editor is simply hidden.
    if (cls.Commit)
        cls.Commit(editor, this, realCol, row);
    else if (cls.Value) {
        // left with the value it was loaded with: the cell keeps its own text
        const String value = cls.Value(editor);
        if (!ExternalEditorUnchanged(editor, value))
            SetCellFromEditor(realCol, row, ExternalEditorCellText(editor, value, realCol, row));
    }
    return editor;
}

void TPlusStringGrid::RestoreSavedCellText()
{
    SetCellText(DisplayToRealColumn(Col()), Row(), SavedCellText);
    SetCellText(Col(), Row(), GetCellText(Col(), Row()));
}

// ---------------------------------------------------------------- showing, hiding, done

void TPlusStringGrid::ShowInplaceEditor()
{
    const int realCol = DisplayToRealColumn(Col());
    if (IsClickableControlCell(realCol, Row()))
        return;
    // The cell is brought into view first, as the editor takes its place from the cell's
    // rectangle. Only a cell above or to the left of the visible part needs this here.
    if (Row() < TopRow())
        SetTopRow(Row());
    if (Col() < LeftCol())
        SetLeftCol(Col());
    SavedCellText = GetCurrentCellText();
    ShowEditor();
}

// Ends whatever edit is running, by the in-place editor or a special one. It can be called at any
// time: with no edit open it only hides the frame and forgets a cancel request, which would
// otherwise hit the next edit.
void TPlusStringGrid::HideInplaceEditor()
{
    HideEditFrame();
    if (!Editing) {
        EditCancelled = false;
        return;
    }
    HideEditor();
    // a special editor writes into the cell it was opened on, also where the current cell has
    // moved on while it stayed open
    if (SpecialEditorOpen && SpecialEditorCell.X >= 0)
        CommitCellEditor(SpecialEditorCell.X, SpecialEditorCell.Y);
    else if (SpecialEditorOpen || !IsDefaultEditorType(ActiveEditorType))
        CommitCellEditor(Col(), Row());
    EditCancelled = false;
    Editing = false;
    // The current cell is selected once more. Nothing moves, but a validation still pending can
    // run, and goEditing is set again to suit the cell. Editing is already off, so SelectCell does
    // not come back here.
    SelectCell(Col(), Row());
}

void TPlusStringGrid::DoEditingDone(int col, int row)
{
    if (OnEditingDone)
        OnEditingDone(this);
    Editing = false;
    // OnEditingDone runs at once, while OnEditCellDone follows through a posted message, when the
    // present message has been dealt with and the editor is closed. Without a window there is
    // nobody to post to, and asking for the handle would create one.
    if (HandleAllocated())
        PostMessage(Handle(), GridEditDoneMessage(), WPARAM(col), LPARAM(row));
}

void TPlusStringGrid::Dispatch(TMessage& message)
{
    if (message.Msg == GridEditDoneMessage() && message.Msg != 0) {
        if (OnEditCellDone)
            OnEditCellDone(this, int(message.WParam), int(message.LParam));
        // Where a double click alone starts an edit, goEditing was switched on for this edit and
        // is taken away again here, so the next key does not open an editor.
        if (MouseActions()->EditOnDblClickOnly()) {
            HideInplaceEditor();
            Editing = false;
            TGridOptions options = Options();
            options >> goEditing;
            SetOptions(options);
        }
        return;
    }
    if (message.Msg == WM_CHAR && !Editing && Options().Contains(goEditing)) {
        const WORD c = message.CharCode();
        // Printable characters only: Return is 13 and Esc 27, and neither should be typed into an
        // editor. The key is stored before the message is passed on, since that is what opens the
        // editor.
        if (c >= 32)
            EditStartKey = char16_t(c);
    }
    DispatchScrollMessages(message);
    // If no special editor took the key, the in-place editor has dealt with it in its own way, or
    // no editor opened. It must not wait for a later one.
    if (message.Msg == WM_CHAR && !SpecialEditorOpen)
        EditStartKey = '\0';
}

// ---------------------------------------------------------------- navigation after an edit

void TPlusStringGrid::EndEditAndMove(WORD key, TShiftState shift)
{
    // Cleared before the moves below, so that SelectCell does not validate the finished edit
    // again.
    ValidationPending = false;
    if (key == VK_ESCAPE)
        EditCancelled = true;
    HideInplaceEditor();
    EditCancelled = false;
    // VK_LEFT to VK_DOWN are the four arrow keys. The key goes to the base grid as a copy, because
    // KeyDown takes it by reference and may change it, while the original is still needed below.
    if (key == VK_TAB || (key >= VK_LEFT && key <= VK_DOWN)) {
        WORD k = key;
        TBaseGrid::KeyDown(k, shift);
    }
    const bool alwaysEdit = Navigation()->AlwaysEdit;
    // Switched off while the focus returns and the cell advances, as each of these could open the
    // next editor at once. The setting is put back afterwards.
    Navigation()->AlwaysEdit = false;
    if (CanFocus())
        SetFocus();
    // Return moves on only with AdvanceOnEnter, as it does from the default editor
    if (key == VK_RETURN)
        AdvanceToNextCell(Col(), Row(), false, false, true, true, false);
    Navigation()->AlwaysEdit = alwaysEdit;
    // without goTabs, Tab takes the focus on from the grid to the next (Shift: previous) control
    // of the form, as it does from the grid itself
    if (key == VK_TAB && !Options().Contains(goTabs) && Focused()) {
        // The dialog key belongs to the outermost window, so the parents are followed up to the
        // top. Focused() is asked first: a handler may have moved the focus already, and a second
        // step would then skip a control.
        TWinControl* top = this;
        while (top->Parent())
            top = top->Parent();
        top->Perform(CM_DIALOGKEY, VK_TAB, 0);
    }
}

// Goes one cell on and wraps at the ends of the row and of the grid, leaving out the fixed cells.
// In a grid of 5 columns and 3 rows with one fixed of each, the cell after (4,2) is (1,1), and
// backwards from (1,1) it is (4,2).
void TPlusStringGrid::TabToNextCell(bool backwards)
{
    int c = Col(), r = Row();
    if (backwards) {
        if (--c < FixedCols()) {
            c = ColCount() - 1;
            if (--r < FixedRows())
                r = RowCount() - 1;
        }
    } else if (++c >= ColCount()) {
        c = FixedCols();
        if (++r >= RowCount())
            r = FixedRows();
    }
    FocusCell(c, r, true);
}

void TPlusStringGrid::AdvanceToNextCell(int col, int row, bool doEdit, bool forward)
{
    // the grid's advance: merged ranges stepped over, cells that may not be edited passed by
    AdvanceToNextCell(col, row, doEdit, false, forward, true, true);
}

// ---------------------------------------------------------------- current cell text

String TPlusStringGrid::GetCurrentCellText()
{
    // The raw stored text, wide encoding and tags included. It is what a cancelled edit puts back,
    // so no conversion may be applied to it.
    const TPoint base = BaseCellOf(DisplayToRealColumn(Col()), Row());
    return GetRawCell(base.X, base.Y);
}

void TPlusStringGrid::SetCurrentCellText(const String& text)
{
    const TPoint base = BaseCellOf(DisplayToRealColumn(Col()), Row());
    SetCellText(base.X, base.Y, text);
}

void TPlusStringGrid::SetCurrentCellEditText(const String& text)
{
    const TPoint base = BaseCellOf(Col(), Row());
    SetEditText(base.X, base.Y, text);
}

String TPlusStringGrid::DoEllipsClick(const String& s)
{
    // The handler changes this copy in place; without a handler the text comes back as it was.
    String result = s;
    if (OnEllipsClick)
        OnEllipsClick(this, DisplayToRealColumn(Col()), Row(), result);
    return result;
}

String TPlusStringGrid::GetEditText(int col, int row)
{
    LoadingEditorText = true;
    const int realCol = DisplayToRealColumn(col);
    if (TPlusInplaceEdit* editor = GetInplaceEditor()) {
        TAlignment h = taLeftJustify;
        TVAlignment v = vtaTop;
        GetCellAlignment(realCol, row, h, v);
        editor->SetVAlign(h == taRightJustify);
    }
    const TPoint base = BaseCellOf(realCol, row);
    String text = TStringGrid::GetEditText(base.X, base.Y);
    // (a text without a tag stays where it is: no second whole copy of a large cell)
    if (!EditWithTags && text.find('<') != String::npos && !IsWideCellText(text))
        text = HtmlToPlainText(text);
    return text;
}

void TPlusStringGrid::SetEditText(int col, int row, const String& value)
{
    // Takes a display column, so callers that hold a real column must use the base class's method.
    // The text goes to the base cell of a merged range.
    const TPoint base = BaseCellOf(DisplayToRealColumn(col), row);
    TStringGrid::SetEditText(base.X, base.Y, value);
    CellTextChanged(base.X, base.Y);
}

// ---------------------------------------------------------------- the cell checker and the edit frame

void TPlusStringGrid::SetCellChecker(TPlusStringGridCheck* checker)
{
    if (st_->cellChecker_ == checker)
        return;
    // The free notification lets the grid hear when the checker is destroyed. The old one is
    // withdrawn before the new one is asked for, so the grid is tied to one checker at a time.
    if (st_->cellChecker_)
        RemoveFreeNotification(st_->cellChecker_);
    st_->cellChecker_ = checker;
    if (st_->cellChecker_)
        FreeNotification(st_->cellChecker_);
}

// ---------------------------------------------------------------- the edit frame follows its grid

namespace {

// The grid whose edit frame shows (one in the program at a time), and the window hook that moves
// that frame along when any window of the program moves or changes its size.
TPlusStringGrid* plusGridActiveFrameGrid = nullptr;
HHOOK plusGridWindowHook = nullptr;
// Set while the frame is being moved. Moving it sends the same position messages that the hook
// reacts to, and without this flag the hook would call itself without end.
bool plusGridMovingFrame = false;

LRESULT PlusGridWindowHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    TPlusStringGrid* grid = plusGridActiveFrameGrid;
    if (code == HC_ACTION && sent && grid && !plusGridMovingFrame &&
        (sent->message == WM_WINDOWPOSCHANGING || sent->message == WM_WINDOWPOSCHANGED)) {
        // the frame's own moves come back through the hook: they are not followed again
        const TGridFocusWindow* frame = grid->EditFrameWindow();
        // HandleAllocated is asked before Handle, because asking for the handle could create the
        // window from inside the hook.
        if (!(frame && frame->HandleAllocated() && sent->hwnd == frame->Handle())) {
            plusGridMovingFrame = true;
            grid->MoveEditFrame();
            plusGridMovingFrame = false;
        }
    }
    return CallNextHookEx(plusGridWindowHook, code, wParam, lParam);
}

} // namespace

TPlusStringGrid* ActiveFrameGrid() { return plusGridActiveFrameGrid; }

// Draws the frame as a layered window around the current cell and shows it. The picture is built
// anew at each call, so the method serves for the first showing, for moving and for a changed cell
// size alike; MoveEditFrame relies on this.
void TPlusStringGrid::ShowEditFrame()
{
    if (!st_->editFrameWindow_ || !HandleAllocated())
        return;
    const TPoint base = BaseCellOf(Col(), Row());
    // The span counts the cells beyond the first and is held at 0 or more for a cell that is not
    // merged, so first and last are then the same cell. The larger edges are taken below, in case
    // the last cell has an empty rectangle.
    const TPoint span = MergeSpanOf(Col(), Row());
    const TRect first = CellRect(base.X, base.Y);
    const TRect last = CellRect(base.X + std::max(0, span.X), base.Y + std::max(0, span.Y));
    const TRect r(first.Left, first.Top, std::max(first.Right, last.Right), std::max(first.Bottom, last.Bottom));
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    // a blurred, light blue rounded frame 4 pixels outside the cell, 5 at its right and bottom
    const int w = r.Width() + 9, h = r.Height() + 9;
    st_->editFrameWindow_->HandleNeeded();
    const HWND window = st_->editFrameWindow_->Handle();
    ShowWindow(window, SW_HIDE);
    TBitmap mask, picture;
    DrawRoundRectMask(&mask, w, h, 4, 5, 3);
    picture.PixelFormat = pf24bit;
    picture.SetSize(w, h);
    FillRectColor(picture.Canvas(), TRect(0, 0, w, h), TColor(0xFDD397));
    TGridAlphaMask alpha;
    alpha.BuildFromMask(&mask, &picture, TColor(0xFFFF));
    // An opacity for the whole picture, 230 of 255, which works on top of the transparency of the
    // single pixels from the mask.
    alpha.MaskOpacity = 230;
    POINT at{r.Left - 4, r.Top - 4};
    ::ClientToScreen(Handle(), &at);
    POINT from{0, 0};
    SIZE size{w, h};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha.MaskOpacity, AC_SRC_ALPHA};
    UpdateLayeredWindow(window, nullptr, &at, &size, alpha.Canvas()->Handle(), &from, 0, &blend, ULW_ALPHA);
    // only the ring belongs to the window: the cell itself stays clickable
    HRGN ring = CreateRectRgn(0, 0, w, h);
    // With a cell of 64 by 20 the window is 73 by 29 and the hole runs from 4,4 to 68,24. What
    // remains is a ring 4 pixels wide at the left and top and 5 at the right and bottom.
    HRGN inner = CreateRectRgn(4, 4, 4 + r.Width(), 4 + r.Height());
    CombineRgn(ring, ring, inner, RGN_DIFF);
    DeleteObject(inner);
    // After this call the region belongs to the system and must not be deleted here, unlike the
    // inner one above.
    SetWindowRgn(window, ring, TRUE);
    // The frame is placed and later shown without being activated, so the focus stays with the
    // cell's editor.
    SetWindowPos(window, HWND_TOPMOST, at.x, at.y, w, h, SWP_NOACTIVATE);
    plusGridActiveFrameGrid = this;
    if (!plusGridWindowHook)
        plusGridWindowHook = SetWindowsHookEx(WH_CALLWNDPROC, PlusGridWindowHook, nullptr, 0);
    // a grid out of sight shows no frame
    if (IsWindowVisible(Handle()))
        ShowWindow(window, SW_SHOWNOACTIVATE);
}

void TPlusStringGrid::MoveEditFrame()
{
    // A frame that is not showing stays hidden: the hook calls this for many window moves, and
    // ShowEditFrame by itself would bring it up.
    if (!st_->editFrameWindow_ || !st_->editFrameWindow_->HandleAllocated() ||
        !IsWindowVisible(st_->editFrameWindow_->Handle()))
        return;
    ShowEditFrame();
}

void TPlusStringGrid::HideEditFrame()
{
    // Another grid may have taken over the frame in the meantime; its entry is left alone.
    if (plusGridActiveFrameGrid == this)
        plusGridActiveFrameGrid = nullptr;
    if (st_->editFrameWindow_ && st_->editFrameWindow_->HandleAllocated())
        ShowWindow(st_->editFrameWindow_->Handle(), SW_HIDE);
}

// ---------------------------------------------------------------- validation

bool TPlusStringGrid::ValidateCell(const String& value) { return ValidateNarrow(value); }

namespace {

// The editor kinds whose text is a plain number that may hold thousand separators.
bool TakesThousandSeparators(TEditorType type)
{
    // The spin editors are missing because CommitSpinEditor reads their numbers, and edEditBtn
    // because its text is free.
    return type == edNumeric || type == edPositiveNumeric || type == edFloat || type == edPositiveFloat ||
           type == edNumericEditBtn || type == edFloatEditBtn;
}

} // namespace

// Checks the edited value once and stores it, or puts the old text back and keeps the edit going.
// It returns true at once if nothing is pending or a check is already running, since writing the
// cell and moving the selection lead back here. ValidatedText carries the resulting text to the
// caller.
bool TPlusStringGrid::ValidateNarrow(const String& value)
{
    if (!ValidationPending || st_->validating_) {
        ValidatedText = value;
        return true;
    }
    // Cleared before any handler runs; only refuse sets it again, so a value that passed is not
    // checked twice.
    ValidationPending = false;
    st_->validating_ = true;
    // The cell noted when the edit began. The current cell is used only while none has been noted,
    // which a negative column shows.
    const TPoint cell = st_->snapshotCell_.X >= 0 ? st_->snapshotCell_ : TPoint(DisplayToRealColumn(Col()), Row());
    bool valid = true;
    String s = value;
    String numberRefusal;
    // a refused value never stays in the cell: it gets its text from before the edit, and the
    // edit goes on on that cell
    auto refuse = [&] {
        LastValidationPassed = false;
        SetCellText(cell.X, cell.Y, EditStartText);
        ValidationPending = true;
        // Negative if the column is not displayed; the grid then stays where it is. The move back
        // can run SelectCell, whose validation returns at once because validating_ is set.
        const int displayCol = RealToDisplayColumn(cell.X);
        if (displayCol >= 0 && (Col() != displayCol || Row() != cell.Y))
            MoveColRow(displayCol, cell.Y, true, true);
    };
    try {
        // (a cell's own text that holds letters beyond the code page was never typed in a number
        // editor: it is not judged here)
        if (value != EditStartText && TakesThousandSeparators(ActiveEditorType) && !Trim(s).empty() &&
            !IsWideCellText(s)) {
            // the text is read whole as a typed number ("1,000" is a thousand, stored without its
            // separator); one it cannot read is refused and said, never stored as another value
            // ("2,5" was stored as 25)
            const TFormatSettings& fs = FormatSettings();
            const bool whole = ActiveEditorType == edNumeric || ActiveEditorType == edPositiveNumeric ||
                               ActiveEditorType == edNumericEditBtn;
            const bool positive = ActiveEditorType == edPositiveNumeric || ActiveEditorType == edPositiveFloat;
            double number = 0;
            String why;
            const NumberRead read = ReadTypedNumber(s, number, &why);
            const bool exponent = s.find_first_of("eE") != String::npos;
            // A whole number field refuses the decimal separator itself, so with a point as
            // separator "3.0" is refused although its value is whole. The comparison with trunc
            // catches the rest, such as "1e-1".
            if (read == NumberRead::Ok && whole && (s.find(fs.DecimalSeparator) != String::npos || number != std::trunc(number)))
                why = "this field takes whole numbers only, and \"" + String(1, fs.DecimalSeparator) +
                      "\" is the decimal separator";
            else if (read == NumberRead::Ok && whole && std::fabs(number) > 9007199254740992.0)
                why = "it lies beyond the largest whole number this field holds";
            else if (read == NumberRead::Ok && positive && number < 0)
                why = "this field takes no negative number";
            else if (read == NumberRead::Ok)
                why.clear();
            if (!why.empty())
                numberRefusal = TypedNumberRefusal(s, why);
            else if (whole && exponent)
                s = IntToStr(static_cast<int64_t>(number)); // "1e5" is written as its digits
            else if (fs.ThousandSeparator != fs.DecimalSeparator)
                s.erase(std::remove(s.begin(), s.end(), fs.ThousandSeparator), s.end());
        }
        if (!numberRefusal.empty()) {
            // the editor keeps the text as typed, to be put right
            valid = false;
            refuse();
            MessageBeep(0);
            // The tip points at the editor in use, a special one if open and otherwise the
            // in-place one. There may be none, for example when a validation runs after the editor
            // is gone.
            TWinControl* target = SpecialEditorOpen && ActiveEditor ? ActiveEditor : InplaceEditor();
            if (target) {
                EDITBALLOONTIP tip;
                tip.pszTitle = "Not a number";
                tip.pszText = numberRefusal.c_str();
                tip.ttiIcon = int(ieWarning);
                target->Perform(EM_SHOWBALLOONTIP, 0, LPARAM(&tip));
            }
        } else if (value != EditStartText) {
            // Kept off while the checker and the handler run, so that a Return pressed in a
            // message box they show does not also move the grid on.
            const bool advance = Navigation()->AdvanceOnEnter;
            Navigation()->AdvanceOnEnter = false;
            // The order is fixed: correction first, then the handler, then error marking, each
            // working on the text the one before left. Marking also runs on a value the handler
            // refused.
            if (st_->cellChecker_ && st_->cellChecker_->AutoCorrect)
                s = st_->cellChecker_->Correct(cell.X, cell.Y, s);
            if (OnCellValidate)
                OnCellValidate(this, cell.X, cell.Y, s, valid);
            if (st_->cellChecker_ && st_->cellChecker_->AutoMarkError)
                s = st_->cellChecker_->MarkError(cell.X, cell.Y, s);
            Navigation()->AdvanceOnEnter = advance;
            if (valid) {
                // the edit wrote the cell as it went: the text from before is the start text
                if (TPlusGridUndoRedo* undo = UndoRedo(); undo && s != EditStartText)
                    undo->AddChange(cell.X, cell.Y, EditStartText, s);
                SetCellText(cell.X, cell.Y, s);
                CellsChanged(TRect(cell.X, cell.Y, cell.X, cell.Y));
            } else {
                // A refused value that the handler did not replace is reported as the old text.
                // One it did replace stays in s and reaches the caller through ValidatedText,
                // though the cell holds the old text.
                if (s == value)
                    s = EditStartText;
                refuse();
                if (!InvalidEntryTitle.empty() || !InvalidEntryText.empty()) {
                    TWinControl* target = SpecialEditorOpen && ActiveEditor ? ActiveEditor : InplaceEditor();
                    if (target) {
                        EDITBALLOONTIP tip;
                        tip.pszTitle = InvalidEntryTitle.c_str();
                        tip.pszText = InvalidEntryText.c_str();
                        tip.ttiIcon = int(InvalidEntryIcon);
                        target->Perform(EM_SHOWBALLOONTIP, 0, LPARAM(&tip));
                    }
                }
            }
        }
    } catch (...) {
        st_->validating_ = false;
        throw;
    }
    if (valid) {
        LastValidationPassed = true;
        // The stored text becomes the new starting point, so a further check of the same value
        // finds no change and calls no handler.
        EditStartText = GetRawCell(cell.X, cell.Y);
        HideEditFrame();
    }
    ValidatedText = s;
    st_->validating_ = false;
    return valid;
}

// The counterpart of ValidateNarrow for the Unicode editors, with its own event and its result in
// WideEditText. A refusal puts the old text back and leaves the validation pending, but here the
// selection is not moved back and no tip is shown.
bool TPlusStringGrid::ValidateWideCell(const WideString& value)
{
    if (!ValidationPending || st_->validating_)
        return true;
    ValidationPending = false;
    st_->validating_ = true;
    const TPoint cell = st_->snapshotCell_.X >= 0 ? st_->snapshotCell_ : TPoint(DisplayToRealColumn(Col()), Row());
    bool valid = true;
    WideString s = value;
    const WideString before = DecodeWideCellText(EditStartText);
    try {
        // an editor that still shows what it was loaded with (a list's item for a text not in
        // it) leaves the cell as it was
        if (value != before && !(IsUnicodeEditorType(ActiveEditorType) && value == st_->editorLoadedWide_)) {
            if (OnCellValidateWide)
                OnCellValidateWide(this, cell.X, cell.Y, s, valid);
            if (valid) {
                const String old = EditStartText;
                SetEditedWideCellText(*this, cell.X, cell.Y, s);
                // Read back in stored form, since the storing decides between narrow and wide. The
                // undo entry is made from these stored texts and left out if they are equal.
                EditStartText = GetRawCell(cell.X, cell.Y);
                if (TPlusGridUndoRedo* undo = UndoRedo(); undo && EditStartText != old)
                    undo->AddChange(cell.X, cell.Y, old, EditStartText);
            } else {
                SetCellText(cell.X, cell.Y, EditStartText);
                ValidationPending = true;
            }
        }
    } catch (...) {
        st_->validating_ = false;
        throw;
    }
    // An accepted text is handed back as it stands after the handler. A refused one becomes the
    // text from before the edit, unless the handler put another in its place.
    WideEditText = valid ? s : (s == value ? before : s);
    st_->validating_ = false;
    return valid;
}

// ---------------------------------------------------------------- selecting cells while editing

void TPlusStringGrid::DoCellChanging(int col, int row, bool& allow)
{
    // The handlers share one flag, so a later one sees an earlier refusal and can change it.
    // OnCellChanging takes the row before the column, unlike the parameters of this method.
    // Selecting the current cell again raises none of them.
    if (row != Row() && OnRowChanging)
        OnRowChanging(this, Row(), row, allow);
    if (col != Col() && OnColChanging)
        OnColChanging(this, Col(), col, allow);
    if (!(col == Col() && row == Row()) && OnCellChanging)
        OnCellChanging(this, Row(), Col(), row, col, allow);
}

void TPlusStringGrid::RepaintActiveCellHeaders(int oldCol, int oldRow, int newCol, int newRow)
{
    // Only the fixed row and the fixed column next to the data are repainted, at the old and the
    // new position.
    if (FixedRows() > 0) {
        RepaintCell(oldCol, FixedRows() - 1);
        RepaintCell(newCol, FixedRows() - 1);
    }
    if (FixedCols() > 0) {
        RepaintCell(FixedCols() - 1, oldRow);
        RepaintCell(FixedCols() - 1, newRow);
    }
}

// Decides whether the current cell may move to the given display cell. It ends a special editor
// still open elsewhere, turns unselectable cells away, sets goEditing to suit the target, runs a
// pending validation and the changing events, and then lets the base grid decide. False leaves the
// current cell where it is.
bool TPlusStringGrid::SelectCell(int col, int row)
{
    if (InternalMove)
        return true;
    if (!Parent())
        return true;
    bool allow = true;
    bool result = false;
    if (col < 0 || row < 0)
        return false;
    // a special editor still open as the current cell moves (a click or a key that its editor
    // passed on) ends its edit on its own cell first
    if (Editing && SpecialEditorOpen && !Committing && !(col == SpecialEditorCell.X && row == SpecialEditorCell.Y)) {
        if (IsExternalType(ActiveEditorType)) {
            const auto& cls = ExternalEditorClasses()[int(ActiveEditorType)];
            TWinControl* editor = ExternalEditor(ActiveEditorType);
            // The drop-down is closed before the edit ends, so that it does not stay open over an
            // editor that is already hidden.
            if (cls.ClosePopup && editor)
                cls.ClosePopup(editor);
        }
        HideInplaceEditor();
    }
    const int realTarget = DisplayToRealColumn(col);
    if (IsCoveredCell(realTarget, row) && !Options().Contains(goRangeSelect)) {
        const TPoint base = BaseCellOf(realTarget, row);
        const int baseCol = RealToDisplayColumn(base.X);
        // A covered cell cannot be current on its own, so the grid moves to the base cell and
        // refuses the move that was asked for. If the base cell is current already there is
        // nothing to do, and a negative column means that it is not displayed. With goRangeSelect
        // covered cells are let through.
        if (baseCol >= 0 && !(baseCol == Col() && base.Y == Row())) {
            MoveColRow(baseCol, base.Y, true, true);
            RepaintCell(baseCol, base.Y);
            if (MouseActions()->DirectEdit)
                ShowEditor();
        }
        return false;
    }
    if (col == 0 && NodeCount > 0 && !Options().Contains(goRowSelect))
        return false;
    if (Navigation()->SkipDisabledRows && RowDisablingUsed && !GetRowEnabled(row))
        return false;
    // Position and selection are copied before the base grid changes them; the repainting at the
    // end needs the old ones.
    const TPoint old(Col(), Row());
    const TRect selRect(Selection().Left, Selection().Top, Selection().Right, Selection().Bottom);
    String t = GetCellText(realTarget, row);
    TInplaceEdit* editor = InplaceEditor();
    const bool editorFocused = editor && editor->Visible() && editor->Focused();

    // editing follows the target cell: on for cells that may be edited, off for the others
    if (IsClickableControlCell(realTarget, row)) {
        bool canEdit = CanEditCell(realTarget, row);
        // AlwaysEditing remembers that editing is wanted while goEditing is off for a cell that
        // may not be edited. Going from an editable cell to a locked one switches goEditing off
        // and this on; the next editable cell reads it and switches goEditing on again.
        if (!AlwaysEditing)
            AlwaysEditing = !canEdit && (Options().Contains(goEditing) || MouseActions()->RangeSelectAndEdit);
        if (!Options().Contains(goEditing) && !Options().Contains(goRowSelect) && canEdit) {
            EditingSwitchedByGrid = true;
            TGridOptions o = Options();
            o << goEditing;
            SetOptions(o);
        }
    } else {
        bool canEdit = Options().Contains(goEditing) || AlwaysEditing;
        if (canEdit)
            canEdit = CanEditCell(realTarget, row);
        if (canEdit && MouseActions()->DirectEdit) {
            ActiveEditorType = DefaultEditor;
            if (CellHasNoEditor(realTarget, row))
                canEdit = false;
        }
        if (MouseActions()->EditOnDblClickOnly())
            canEdit = false;
        if (canEdit) {
            AlwaysEditing = false;
            if (!Options().Contains(goEditing)) {
                EditingSwitchedByGrid = true;
                TGridOptions o = Options();
                // Row selection gives way here, because with goRowSelect the base grid would not
                // edit single cells.
                if (o.Contains(goRowSelect) && MouseActions()->RangeSelectAndEdit)
                    o >> goRowSelect;
                o << goEditing;
                SetOptions(o);
            }
        } else if (Options().Contains(goEditing) && !(ValidationPending && Editing)) {
            AlwaysEditing = true;
            EditingSwitchedByGrid = true;
            TGridOptions o = Options();
            o >> goEditing;
            SetOptions(o);
        }
    }

    // Two orders of work. With nothing to check, or the in-place editor still focused, the events
    // are asked first and a refusal ends the call. Otherwise the old cell is validated first and
    // the events follow, whatever the outcome, but they cannot turn a failed validation into a
    // move.
    if (!ValidationPending || editorFocused) {
        DoCellChanging(col, row, allow);
        if (IsFixedCell(realTarget, row) || !allow)
            return false;
        result = TBaseGrid::SelectCell(col, row);
        // the default editor that moves along chooses its editor again for the new cell
        if (result && editorFocused && Editing && !SpecialEditorOpen && !(col == old.X && row == old.Y))
            Editing = false;
    } else {
        // Kept from before the validation, because storing a value can run handlers that change
        // SavedCellText. It is put back at the end if the move is refused.
        const String keep = SavedCellText;
        // a validation left pending by the edit of another cell (ended by a key that moved on)
        // has nothing to check here: it would write this cell's text into that one
        const TPoint current(DisplayToRealColumn(Col()), Row());
        if (st_->snapshotCell_.X >= 0 && (st_->snapshotCell_.X != current.X || st_->snapshotCell_.Y != current.Y)) {
            ValidationPending = false;
            result = true;
        } else if (!Editing && !editorFocused && editor && editor->Visible() && !SpecialEditorOpen &&
                   DecodeWideCellText(GetCurrentCellText()) != GetControlWideText(editor)) {
            // the edit has ended and the cell no longer holds what its editor showed: the program
            // wrote the cell since, and that value is not the typed one to check (refusing it
            // would put the old text back over it and open an editor on this cell under the next
            // key, meant for the cell being moved to)
            ValidationPending = false;
            result = true;
        } else if (IsUnicodeEditorType(ActiveEditorType)) {
            // the wide text is the Unicode editors' own: any other editor on a wide cell has its
            // value in the cell, or writes it when it ends
            result = ValidateWideCell(WideEditText);
        } else {
            result = ValidateCell(GetCurrentCellText());
        }
        DoCellChanging(col, row, allow);
        if (!allow)
            result = false;
        if (result) {
            result = TBaseGrid::SelectCell(col, row);
        } else {
            t = keep;
            // the refused value's editor opens again on the cell that keeps the focus
            if (!Editing)
                PostMessage(Handle(), WM_KEYDOWN, VK_F2, 0);
        }
    }

    if (ActiveCellShow()) {
        RepaintActiveCellHeaders(old.X, old.Y, col, row);
        // The selection may begin elsewhere than at the old current cell; its headers are then
        // repainted as well.
        if (selRect.Left != old.X && selRect.Top != old.Y)
            RepaintActiveCellHeaders(selRect.Left, selRect.Top, col, row);
    }
    if (ActiveRowShow()) {
        RepaintRow(row);
        RepaintRow(selRect.Top);
    }
    if (SelectionRectangle())
        Invalidate();
    if (!HasState(csLoading) && row != LastUpdatedRow && OnRowUpdate) {
        OnRowUpdate(this, LastUpdatedRow, row);
        LastUpdatedRow = row;
    }
    // After a move this is the text of the new current cell, ready for an edit starting there.
    // After a refusal it is still that of the cell which stays current.
    SavedCellText = t;
    return result;
}
