// TPlusStringGrid: form controls in HTML cells. CHECK, RADIO and BUTTON tags change in the
// cell's text on a click; EDIT, PASSWORD, MASK and COMBO tags are edited in one real control
// laid over the tag, whose text goes back into the tag's VALUE when the control is left.
// Whatever way the control is left (focus elsewhere, Return, Tab, a click on another tag), the
// value is written back exactly once: FormControlActive guards the commit.
#include "components/grid/HtmlRender.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/PlusGridState.h"

#include <algorithm>

namespace {

// A mouse press enters through CellFormControlMouseDown, which finds the tag under the point with
// HitCellFormControl, a layout of the cell by DrawHtml without painting. CHECK and RADIO tags are
// rewritten in the cell's text at once; the edit types and COMBO go on to ShowCellFormControl.
// That method records cell, tag id and type in FormControlCell, FormControlID and FormControlType,
// and CommitCellFormControl later reads these to know where the text belongs. FormControlCell
// holds a real column and a shown row, so it is mapped again before anything is painted.
bool IsEditType(const String& type)
{
    return type == "EDIT" || type == "PASSWORD" || type == "MASK";
}

} // namespace

// ---------------------------------------------------------------- the two controls

TControlEdit* TPlusStringGrid::FormControlEdit()
{
    // Made on first use and kept hidden. The grid is passed as owner because FormControlKey finds
    // its way back to the grid through Owner().
    if (!st_->formControlEdit_) {
        st_->formControlEdit_ = new TControlEdit(this);
        st_->formControlEdit_->SetVisible(false);
        st_->formControlEdit_->SetParent(this);
    }
    return st_->formControlEdit_;
}

// The same pattern as for the edit: one combo serves all COMBO tags of the grid, so
// ShowCellFormControl has to set it up anew for each tag.
TControlCombo* TPlusStringGrid::FormControlCombo()
{
    if (!st_->formControlCombo_) {
        st_->formControlCombo_ = new TControlCombo(this);
        st_->formControlCombo_->SetVisible(false);
        st_->formControlCombo_->SetParent(this);
    }
    return st_->formControlCombo_;
}

namespace {

// Return and Tab of both controls: the value is committed first, then the focus moves.
template <typename TControl>
bool FormControlKey(TControl* control, char& key)
{
    auto* grid = dynamic_cast<TPlusStringGrid*>(control->Owner());
    // False tells KeyPress to pass the key on to the base class, so ordinary characters reach the
    // control unchanged.
    if (!grid || (key != 13 && key != 9))
        return false;
    // key is a reference and is zeroed to mark it as used up, so the character is copied first for
    // the test further down.
    const char pressed = key;
    key = 0;
    grid->CommitCellFormControl(control);
    if (pressed == 13) {
        if (grid->CanFocus())
            grid->SetFocus();
        return true;
    }
    // Tab goes to the next cell if the grid advances by itself; otherwise it opens the next edit
    // tag in the same cell. The commit has cleared only the active flag and the type, so
    // FormControlCell and FormControlID still name the tag just left.
    if (grid->Navigation()->AdvanceAuto()) {
        if (grid->CanFocus())
            grid->SetFocus();
        grid->AdvanceToNextCell(grid->Col(), grid->Row(), false, false, true, false, true);
    } else {
        grid->ActivateCellFormControl(grid->FormControlCell.X, grid->FormControlCell.Y, grid->FormControlID);
    }
    return true;
}

} // namespace

void TControlEdit::KeyPress(char& key)
{
    if (!FormControlKey(this, key))
        TMaskEdit::KeyPress(key);
}

void TControlEdit::Dispatch(TMessage& message)
{
    // Tab stays with the edit; Return is declined so that it arrives as a character
    if (message.Msg == CM_WANTSPECIALKEY && (message.WParam == VK_TAB || message.WParam == VK_RETURN)) {
        message.Result = message.WParam == VK_TAB ? 1 : 0;
        return;
    }
    TMaskEdit::Dispatch(message);
}

void TControlCombo::KeyPress(char& key)
{
    if (!FormControlKey(this, key))
        TPsgComboBox::KeyPress(key);
}

void TControlCombo::Dispatch(TMessage& message)
{
    // Only Tab is answered here; a query about Return goes on to the base class, whereas the edit
    // answers both itself.
    if (message.Msg == CM_WANTSPECIALKEY && message.WParam == VK_TAB) {
        message.Result = 1;
        return;
    }
    TPsgComboBox::Dispatch(message);
}

// ---------------------------------------------------------------- showing and committing

void TPlusStringGrid::ShowCellFormControl(const String& HTML, const String& CtrlType, int ARow, int ACol,
                                          int DisplayCol, const TRect& Rect, const String& Value,
                                          const String& CtrlID)
{
    // CellFormControlMouseDown calls this for each tag it handles, so CHECK, RADIO and BUTTON
    // leave here before any of the form control state is touched.
    const bool edit = IsEditType(CtrlType);
    if (!edit && CtrlType != "COMBO")
        return;
    // The state is complete before the control is shown and focused, since from then on an exit
    // may call CommitCellFormControl, which relies on it.
    FormControlCell = TPoint(ACol, ARow);
    FormControlID = CtrlID;
    FormControlType = CtrlType;
    FormControlActive = true;
    if (edit) {
        TControlEdit* e = FormControlEdit();
        e->SetWidth(0);
        // One edit serves EDIT, PASSWORD and MASK, so password character and mask are written for
        // each type, also when there is none. Otherwise those of the previous tag would stay.
        e->SetPasswordChar(CtrlType == "PASSWORD" ? '*' : '\0');
        e->SetEditMask(CtrlType == "MASK" ? GetControlProp(HTML, CtrlID) : String());
        e->OnExit = [this](TObject* sender) { CommitCellFormControl(sender); };
        e->SetText(Value);
        e->SetBorderStyle(bsNone);
        // For a tag at (10, 20, 110, 40) the edit starts at (11, 28) and is 96 wide and 14 high,
        // inside the frame drawn for the tag.
        e->SetBounds(Rect.Left + 1, Rect.Top + 8, Rect.Right - Rect.Left - 4, 14);
        e->SetMaxLength(GetControlMaxLen(HTML, CtrlID));
        e->SetParent(this);
        e->SetVisible(true);
        e->BringToFront();
        if (e->CanFocus())
            e->SetFocus();
        return;
    }
    TControlCombo* c = FormControlCombo();
    c->SetWidth(0);
    c->SetFlat(false);
    // For a tag at (10, 20, 110, 40) the combo starts at (9, 24), is 100 wide and keeps its own
    // height.
    c->SetBounds(Rect.Left - 1, Rect.Top + 4, Rect.Right - Rect.Left, c->Height());
    c->OnSelect = [this](TObject* sender) { FormComboSelect(sender); };
    c->SetParent(this);
    // Without a handler the combo is editable, drops 8 items and has an empty list. A handler may
    // change all three, so they are applied to the combo only after the event.
    bool editable = true;
    int dropCount = 8;
    TStringList values;
    if (OnControlComboList)
        OnControlComboList(this, ARow, DisplayCol, CtrlID, CtrlType, Value, &values, editable, dropCount);
    c->Items()->Assign(values);
    c->SetStyle(editable ? csDropDown : csDropDownList);
    // A value that is in the list is also selected there; one that is not is only set as text.
    const int index = c->Items()->IndexOf(Value);
    if (index >= 0)
        c->SetItemIndex(index);
    c->SetText(Value);
    // the open list shows DropCount items; the platform's combo keeps its own edit height
    c->SetDropDownCount(dropCount);
    c->OnExit = [this](TObject* sender) { CommitCellFormControl(sender); };
    c->SetMaxLength(GetControlMaxLen(HTML, CtrlID));
    c->SetVisible(true);
    c->BringToFront();
    c->SetDroppedDown(true);
    if (c->CanFocus())
        c->SetFocus();
}

void TPlusStringGrid::CommitCellFormControl(TObject*)
{
    // The sender is not looked at: the recorded state alone decides what is written. The flag is
    // cleared before anything else because hiding the control or moving the focus below can raise
    // OnExit and come back here.
    if (!FormControlActive)
        return;
    FormControlActive = false;
    String value;
    // The text is read from the cell again rather than kept from the time the control was shown,
    // so changes made to the cell meanwhile are not overwritten.
    String html = GetCellText(FormControlCell.X, FormControlCell.Y);
    if (IsEditType(FormControlType)) {
        value = FormControlEdit()->Text();
        SetControlValue(html, FormControlID, value);
        SetCellText(FormControlCell.X, FormControlCell.Y, html);
        FormControlEdit()->SetVisible(false);
    } else if (FormControlType == "COMBO") {
        value = FormControlCombo()->Text();
        SetControlValue(html, FormControlID, value);
        SetCellText(FormControlCell.X, FormControlCell.Y, html);
        FormControlCombo()->SetDroppedDown(false);
        FormControlCombo()->SetVisible(false);
    }
    // The handler runs when the cell already has the new text and the control is hidden. The type
    // is cleared only afterwards, as the event still passes it.
    if (OnControlEditDone)
        OnControlEditDone(this, FormControlCell.Y, FormControlCell.X, FormControlID, FormControlType, value);
    FormControlType = "";
}

void TPlusStringGrid::FormComboSelect(TObject*)
{
    // Choosing an item is only reported here; the cell keeps its old text until the control is
    // left. An index outside the list is reported with an empty value.
    if (!OnControlComboSelect)
        return;
    TControlCombo* c = FormControlCombo();
    const int index = c->ItemIndex();
    const String value = index >= 0 && index < c->Items()->Count() ? c->Items()->Strings(index) : String();
    OnControlComboSelect(this, FormControlCell.Y, FormControlCell.X, index, FormControlID, value);
}

void TPlusStringGrid::ActivateCellFormControl(int ACol, int ARow, const String& CtrlID)
{
    // CtrlID is the tag just left. The one after it is looked up by id, with -1 as coordinates, to
    // get its type, value and place; if there is none, the focus returns to the grid.
    const String html = GetCellText(ACol, ARow);
    const String next = NextEditControlID(html, CtrlID);
    const int displayCol = RealToDisplayColumn(ACol);
    String id = next, type, value;
    TRect rect;
    if (next.empty() || !HitCellFormControl(displayCol, ARow, -1, -1, id, type, value, rect)) {
        if (CanFocus())
            SetFocus();
        return;
    }
    ShowCellFormControl(html, type, ARow, ACol, displayCol, rect, value, id);
}

// ---------------------------------------------------------------- hit tests and clicks

TRect TPlusStringGrid::HTMLCellTextRect(int displayCol, int row)
{
    const TPoint base = BaseCellOf(displayCol, row);
    const TRect r = MergedCellRect(base.X, base.Y);
    const int w = GridLineWidth();
    const TRect inner(r.Left + w, r.Top + w, r.Right - w, r.Bottom - w);
    return TRect(inner.Left + XYOffset.X, inner.Top + XYOffset.Y, inner.Right - XYOffset.X, inner.Bottom - 1);
}

// Works in two ways: with x of 0 or more it finds the tag under the point, with a negative x the
// tag whose id is passed in ctrlID. The four results are written only when true is returned.
bool TPlusStringGrid::HitCellFormControl(int displayCol, int row, int x, int y, String& ctrlID, String& ctrlType,
                                         String& ctrlValue, TRect& ctrlRect)
{
    if (displayCol < 0 || row < 0 || displayCol >= ColCount() || row >= RowCount())
        return false;
    const String text = GetCellText(DisplayToRealColumn(displayCol), row);
    if (!EnableHTML || !HasControlTag(text))
        return false;
    // the cell's font and wrapping, as the painting lays the text out
    TBitmap measure;
    TCanvas* canvas = measure.Canvas();
    TGridDrawState state;
    TColor colorTo = clNone, mirrorColor = clNone, mirrorColorTo = clNone;
    TAlignment hAlign = taLeftJustify;
    TVAlignment vAlign = vtaTop;
    bool wordWrap = WordWrap;
    TCellGradientDirection direction = GradientVertical;
    canvas->Font->Assign(Font());
    GetCellColors(displayCol, row, state, false, false, true, canvas->Brush, colorTo, mirrorColor, mirrorColorTo,
                  canvas->Font, hAlign, vAlign, wordWrap, direction);
    // The size change is applied as a delta and never goes below 1: size 8 with a delta of -10
    // gives 1.
    if (FontSizeDelta != 0)
        canvas->Font->SetSize(std::max(1, canvas->Font->Size() + FontSizeDelta));
    THtmlDrawArgs args;
    args.HitX = x;
    args.HitY = y;
    args.HitTestOnly = true;
    args.LinkColor = URLColor;
    args.WrapWords = wordWrap;
    THtmlDrawResult result;
    result.ControlID = x < 0 ? ctrlID : String();
    DrawHtml(canvas, text, HTMLCellTextRect(displayCol, row), args, result);
    if (result.ControlType.empty())
        return false;
    ctrlID = result.ControlID;
    ctrlType = result.ControlType;
    ctrlValue = result.ControlValue;
    ctrlRect = result.ControlRect;
    return true;
}

bool TPlusStringGrid::CellFormControlMouseDown(int displayCol, int row, int x, int y)
{
    String id, type, value;
    TRect rect;
    if (!HitCellFormControl(displayCol, row, x, y, id, type, value, rect))
        return false;
    // A tag in a cell that may not be edited counts as not hit, and the press is left to the
    // caller.
    if (!(Options().Contains(goEditing) || EditingSwitchedByGrid) || !CanEditCellQuery(displayCol, row))
        return false;
    const int realCol = DisplayToRealColumn(displayCol);
    FormControlPressed = true;
    // The open control is committed before the text is read below. It may belong to this same
    // cell, and text read earlier would put the old value back when it is stored.
    if (FormControlActive)
        CommitCellFormControl(this);
    String html = GetCellText(realCol, row);
    if (type == "BUTTON") {
        HTMLButtonCell = TPoint(realCol, row);
        HTMLButtonPressed = true;
        RepaintCell(displayCol, row);
    } else if (type == "CHECK") {
        // Any value other than TRUE, an empty one included, turns into TRUE.
        value = value == "TRUE" ? "FALSE" : "TRUE";
        SetControlValue(html, id, value);
        SetCellText(realCol, row, html);
    } else if (type == "RADIO") {
        // The radio tags of the cell are cleared first and the clicked one set afterwards, so
        // clicking the one already chosen leaves it chosen.
        html = ClearRadioControls(html);
        value = "TRUE";
        SetControlValue(html, id, value);
        SetCellText(realCol, row, html);
    }
    if (OnControlClick)
        OnControlClick(this, row, displayCol, id, type, value);
    ShowCellFormControl(html, type, row, realCol, displayCol, rect, value, id);
    return true;
}

bool TPlusStringGrid::CellFormControlMouseUp()
{
    // The result says whether the matching press was taken by a tag, so it is saved before the
    // flag is reset.
    const bool taken = FormControlPressed;
    FormControlPressed = false;
    if (!HTMLButtonPressed)
        return taken;
    // Reset before the repaint, so that the button is no longer marked as pressed when it is
    // painted. The column is mapped back from its real number because the shown order may have
    // changed since the press.
    HTMLButtonPressed = false;
    const int displayCol = RealToDisplayColumn(HTMLButtonCell.X);
    if (displayCol >= 0 && HTMLButtonCell.Y >= 0)
        RepaintCell(displayCol, HTMLButtonCell.Y);
    return taken;
}
