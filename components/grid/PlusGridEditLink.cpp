// Custom cell editors: TEditLink, the link through which an application's own control edits
// cells of kind edCustom, the grid's side of driving it (open, focus, commit, the message
// procedure in front of the control), and TGridTransEdit, the borderless edit over a fixed cell.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/PlusGridState.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinWindow.h"

// ---------------------------------------------------------------- TEditLink

TEditLink::TEditLink(TComponent* owner) : TComponent(owner), EditCell(-1, -1) {}

// The form was told in ShowEditLink to notify this link when it goes; taking the notification back
// keeps it from calling a link that no longer exists.
TEditLink::~TEditLink()
{
    if (PopupForm)
        PopupForm->RemoveFreeNotification(this);
}

void TEditLink::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // A popup form freed elsewhere leaves a null pointer here, so EndEdit skips it and the next
    // ShowEditLink builds a new one.
    if (operation == opRemove && component == PopupForm)
        PopupForm = nullptr;
}

void TEditLink::HandleEditKey(TObject* /*sender*/, WORD& key, TShiftState shift)
{
    // The arrow key codes are consecutive, left, up, right, down (0x25 to 0x28), so the range test
    // covers all four; Home is 0x24 and falls just outside it.
    bool ending = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_PRIOR || key == VK_NEXT ||
                  key == VK_END || (key >= VK_LEFT && key <= VK_DOWN);
    if ((key == VK_UP || key == VK_DOWN) && WantKeyUpDown)
        ending = false;
    if ((key == VK_LEFT || key == VK_RIGHT) && WantKeyLeftRight)
        ending = false;
    if (key == VK_END && WantKeyHomeEnd)
        ending = false;
    if ((key == VK_PRIOR || key == VK_NEXT) && WantKeyPriorNext)
        ending = false;
    if (key == VK_RETURN && WantKeyReturn)
        ending = false;
    if (key == VK_ESCAPE && WantKeyEscape)
        ending = false;
    if (!ending || !Grid)
        return;
    // From here the key ends the edit: the value is committed, then the validation verdict decides
    // between moving on and reopening the editor.
    TPlusStringGrid* grid = Grid;
    // Esc puts the saved text back into the control and then takes the same commit path as the
    // other keys, so the cell ends up with its old text.
    if (key == VK_ESCAPE)
        SetEditorValue(grid->SavedCellText);
    String s;
    GetEditorValue(s);
    // ForcedExit is still set from an earlier key at this point, so an EditExit caused by this
    // focus change only writes the value and does not end the edit. The flag is cleared right
    // after.
    if (ForcedExit && grid->CanFocus())
        grid->SetFocus();
    ForcedExit = false;
    grid->CommitCellEditor(grid->Col(), grid->Row());
    // the commit's verdict decides, whatever the reselection of the cell validates afterwards
    const bool passed = grid->LastValidationPassed;
    // The text was read into s above because EndEdit destroys the popup's editor, after which it
    // could not be asked for its value.
    if (EditStyle == esPopup) {
        EndEdit();
        WriteValueToCell(s);
    }
    grid->Editing = false;
    grid->SelectCell(grid->Col(), grid->Row());
    if (passed) {
        if (key == VK_RETURN) {
            grid->AdvanceToNextCell(grid->Col(), grid->Row(), true, false, !shift.Contains(ssShift), true, false);
            key = 0;
        } else if (key == VK_ESCAPE) {
            key = 0;
        } else {
            // The grid's KeyDown takes the key by reference and may change it, so the original is
            // kept for the Tab test further down. Page Up, Page Down and End are not passed on to
            // the grid; they only commit and move the focus.
            const WORD pressed = key;
            if (pressed == VK_TAB || (pressed >= VK_LEFT && pressed <= VK_DOWN))
                grid->KeyDown(key, shift);
            // SetFocus(true) enables the control again when the link is next opened.
            if (TWinControl* control = GetEditControl())
                control->SetEnabled(false);
            // Must be set before the focus moves, so that EditExit writes the value and returns
            // instead of ending the edit a second time.
            ForcedExit = true;
            if (grid->CanFocus())
                grid->SetFocus();
            // Posted rather than sent, so the grid gets F2 only after the handling of the present
            // key has finished.
            if (pressed == VK_TAB && grid->Options().Contains(goTabs) && grid->HandleAllocated())
                PostMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
        }
    } else {
        grid->ShowCellEditor(grid->Col(), grid->Row());
    }
    // A refusal counts for this key only; the next edit starts from a passed state.
    grid->LastValidationPassed = true;
}

void TEditLink::SetFocus(bool value)
{
    TWinControl* control = GetEditControl();
    if (!control)
        return;
    if (value) {
        control->SetVisible(true);
        control->SetEnabled(true);
    }
    // Subclassed guards against hooking twice: the second time the saved procedure would be the
    // hook itself, and LinkControlWndProc would call itself without end. ReleaseEditControl undoes
    // the hook.
    if (EditStyle == esInplace && !Subclassed && Grid) {
        Grid->st_->linkControl_ = control;
        Grid->st_->linkControlProc_ = control->WindowProc;
        TPlusStringGrid* grid = Grid;
        control->WindowProc = [grid](TMessage& m) { grid->LinkControlWndProc(m); };
        Subclassed = true;
    }
    if (value) {
        if (control->CanFocus())
            control->SetFocus();
    } else if (Grid && Grid->CanFocus()) {
        Grid->SetFocus();
    }
}

void TEditLink::SetRect(TRect r)
{
    TWinControl* control = GetEditControl();
    if (!control)
        return;
    // The size is cut by the grid line so the line stays visible: a cell from (10, 20) to (110,
    // 40) with a line width of 1 gives a control of 99 by 19.
    const int line = Grid ? Grid->GridLineWidth() : 1;
    control->SetBounds(r.Left, r.Top, r.Right - r.Left - line, r.Bottom - r.Top - line);
}

void TEditLink::SetVisible(bool value)
{
    if (TWinControl* control = GetEditControl())
        control->SetVisible(value);
}

void TEditLink::ReleaseEditControl()
{
    TWinControl* control = GetEditControl();
    if (!control || EditStyle != esInplace)
        return;
    // The grid holds one saved procedure, so it is put back only if it was taken from this very
    // control.
    if (Subclassed && Grid && Grid->st_->linkControl_ == control) {
        control->WindowProc = Grid->st_->linkControlProc_;
        Grid->st_->linkControl_ = nullptr;
        Grid->st_->linkControlProc_ = nullptr;
    }
    Subclassed = false;
    if (control->HandleAllocated())
        control->SetVisible(false);
}

void TEditLink::WriteValueToCell(const String& s)
{
    if (!Grid)
        return;
    // EditCell is in display coordinates and may be unset (-1, -1) or lie outside a grid that has
    // since shrunk; the current cell is used then. Only the column needs mapping to its real
    // index.
    const bool own = EditCell.X >= 0 && EditCell.X < Grid->ColCount() && EditCell.Y >= 0 && EditCell.Y < Grid->RowCount();
    const int col = own ? EditCell.X : Grid->Col();
    const int row = own ? EditCell.Y : Grid->Row();
    Grid->SetCellFromEditor(Grid->DisplayToRealColumn(col), row, s);
}

void TEditLink::CommitAndRelease()
{
    String s;
    GetEditorValue(s);
    WriteValueToCell(s);
    if (Grid)
        Grid->HideInplaceEditor();
    ReleaseEditControl();
}

void TEditLink::EndEdit()
{
    // The commit has to come first, since it reads the value from the control that DestroyEditor
    // removes. The form is only hidden and serves the next edit.
    CommitAndRelease();
    if (EditStyle == esPopup && PopupForm) {
        DestroyEditor();
        PopupForm->SetVisible(false);
    }
}

void TEditLink::EditExit(TObject*)
{
    String s;
    GetEditorValue(s);
    if (ForcedExit) {
        WriteValueToCell(s);
        return;
    }
    EndEdit();
    if (Grid)
        Grid->st_->ignoreSetFocus_ = true;
}

// ---------------------------------------------------------------- the grid's side

void TPlusStringGrid::LinkControlWndProc(TMessage& m)
{
    if (!st_->linkControlProc_)
        return;
    // The control's own procedure answers first; the flags are then added to its result, so that
    // Tab, Enter and the arrows arrive as keys instead of being used for dialog navigation.
    st_->linkControlProc_(m);
    if (m.Msg == WM_GETDLGCODE && Options().Contains(goTabs))
        m.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
}

void TPlusStringGrid::ShowEditLink(int col, int row, const TRect& cellRect)
{
    TEditLink* link = EditLink;
    if (!link)
        return;
    const int realCol = DisplayToRealColumn(col);
    link->Grid = this;
    link->EditCell = TPoint(col, row);
    TRect r = cellRect;
    if (link->EditStyle == esPopup) {
        if (!link->PopupForm) {
            link->PopupForm = new TForm(link);
            link->PopupForm->SetName("gridform");
            link->PopupForm->FreeNotification(link);
            link->PopupForm->OnDeactivate = [link](TObject* sender) { link->EditExit(sender); };
        }
        TForm* form = link->PopupForm;
        const int width = link->AutoPopupWidth ? cellRect.Right - cellRect.Left : link->PopupWidth;
        TPoint at = ClientToScreen(TPoint(cellRect.Left, cellRect.Top));
        // Both coordinates must be set to count: PopupLeft 200 with PopupTop -1 still opens the
        // form at the cell's corner.
        if (link->PopupLeft != -1 && link->PopupTop != -1)
            at = TPoint(link->PopupLeft, link->PopupTop);
        form->SetBorderStyle(bsNone);
        form->SetFormStyle(fsStayOnTop);
        form->SetBounds(at.X, at.Y, width, link->PopupHeight);
        form->Show();
        link->CreateEditor(form);
        r = TRect(0, 0, width, link->PopupHeight);
    } else {
        link->CreateEditor(this);
    }
    link->SetRect(r);
    link->SetVisible(true);
    TColor color = Color();
    TFont font;
    font.Assign(Font());
    ResolveEditorColors(col, row, color, &font);
    link->SetCellProps(color, Font());
    link->SetProperties();
    DoGetEditorProp(realCol, row, link);
    link->SetEditorValue(GetEditText(col, row));
    link->SetFocus(true);
    Editing = true;
    // Sent last, when the control already has its text and the focus, so the character that
    // started the edit acts as if typed into it.
    if (EditStartKey != '\0') {
        if (TWinControl* control = link->GetEditControl(); control && control->HandleAllocated())
            SendMessage(control->Handle(), WM_CHAR, WPARAM(EditStartKey), 0);
    }
}

void TPlusStringGrid::CommitEditLink(int col, int row)
{
    TEditLink* link = EditLink;
    if (!link) {
        Editing = false;
        return;
    }
    // the value belongs to the cell the link was opened on, even when the current cell moved on
    if (link->Grid == this && link->EditCell.X >= 0 && link->EditCell.X < ColCount() && link->EditCell.Y >= 0 &&
        link->EditCell.Y < RowCount()) {
        col = link->EditCell.X;
        row = link->EditCell.Y;
    }
    String value;
    link->GetEditorValue(value);
    // the edit's value goes through the validation; an unchanged text is written without events
    if (ValidateCell(value))
        SetCellFromEditor(DisplayToRealColumn(col), row, ValidatedText);
    // This happens for a refused value too: the cell stays unwritten and the editor closes, and
    // HandleEditKey opens it again.
    if (link->EditStyle != esPopup)
        link->SetVisible(false);
    link->ReleaseEditControl();
    Editing = false;
}

// ---------------------------------------------------------------- the transparent edit

TGridTransEdit::TGridTransEdit(TComponent* owner) : TCustomEdit(owner)
{
    grid_ = dynamic_cast<TPlusStringGrid*>(owner);
    SetBorderStyle(bsNone);
    SetVisible(false);
}

bool TGridTransEdit::CommitEdit()
{
    if (!grid_) {
        SetVisible(false);
        return true;
    }
    String value = Text();
    bool valid = true;
    if (grid_->OnCellValidate)
        grid_->OnCellValidate(grid_, Col, Row, value, valid);
    if (valid) {
        // Fires before the cell is written, so a handler that reads the cell still finds the old
        // text.
        if (grid_->OnEditingDone)
            grid_->OnEditingDone(grid_);
        grid_->SetCellText(Col, Row, value);
        // DoExit commits only a visible edit, so hiding it here keeps the focus change that
        // follows from committing twice.
        SetVisible(false);
        return true;
    }
    if (CanFocus())
        SetFocus();
    return false;
}

void TGridTransEdit::KeyDown(WORD& key, TShiftState shift)
{
    TCustomEdit::KeyDown(key, shift);
    // Enter commits the edit (no new line, no beep); Esc leaves the cell as it was
    if (key == VK_RETURN) {
        key = 0;
        if (CommitEdit() && grid_ && grid_->CanFocus())
            grid_->SetFocus();
    } else if (key == VK_ESCAPE) {
        key = 0;
        // Hidden before the focus moves; otherwise DoExit would commit the text being abandoned.
        SetVisible(false);
        if (grid_ && grid_->CanFocus())
            grid_->SetFocus();
    }
}

void TGridTransEdit::DoExit()
{
    TCustomEdit::DoExit();
    if (Visible())
        CommitEdit();
}

TGridTransEdit* TPlusStringGrid::TransEdit()
{
    if (!st_->transEdit_) {
        st_->transEdit_ = new TGridTransEdit(this);
        st_->transEdit_->SetParent(this);
        st_->transEdit_->SetVisible(false);
    }
    return st_->transEdit_;
}

void TPlusStringGrid::EditFixedCell(int col, int row)
{
    TGridTransEdit* edit = TransEdit();
    // One edit serves all fixed cells, so pending text must be committed before Col and Row are
    // overwritten; if it is refused, the edit stays where it is.
    if (edit->Visible() && !edit->CommitEdit())
        return;
    const int realCol = DisplayToRealColumn(col);
    bool allow = true;
    if (OnCanEditCell)
        OnCanEditCell(this, row, realCol, allow);
    if (!allow)
        return;
    TRect r = CellRect(col, row);
    // Inset by one pixel on each side: a cell of 64 by 20 gets an edit of 62 by 18.
    r.Left += 1;
    r.Top += 1;
    r.Right -= 1;
    r.Bottom -= 1;
    edit->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    edit->SetText(Cells(realCol, row));
    // The real column is stored, so CommitEdit writes without mapping it again.
    edit->Col = realCol;
    edit->Row = row;
    edit->SetVisible(true);
    if (edit->CanFocus())
        edit->SetFocus();
}
