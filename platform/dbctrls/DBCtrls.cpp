#include "platform/dbctrls/DBCtrls.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/ControlHost.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/TypedNumbers.h"
#include "platform/win/WinGdi.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace {

// What a data-aware edit tells (as its hint) while its field holds a text that the code page
// cannot hold: it shows the text whole and takes no typing, so the stored text stays as it is.
const String kDBCtrlsOutsideHint = "This text holds characters that cannot be edited here; it is kept as stored.";

void DBCtrlsMarkOutsideText(TControl* control, bool outside)
{
    if (outside) {
        control->SetHint(kDBCtrlsOutsideHint);
        control->ShowHint = true;
    } else if (control->Hint() == kDBCtrlsOutsideHint) {
        control->SetHint(String());
        control->ShowHint = false;
    }
}

// Brings the pages that hold <control> to the front and gives it the focus: where the person
// corrects a value of its field that was refused.
void DBCtrlsFocusForCorrection(TWinControl* control)
{
    for (TWinControl* parent = control->Parent(); parent; parent = parent->Parent())
        if (auto* sheet = dynamic_cast<TTabSheet*>(parent); sheet && sheet->PageControl())
            sheet->PageControl()->SetActivePage(sheet);
    if (control->CanFocus() && !control->Focused())
        control->SetFocus();
}

} // namespace

String DBTextOutsideSelection(const TCustomEdit& edit)
{
    String text = edit.Text();
    const size_t start = std::min<size_t>(std::max(edit.SelStart(), 0), text.size());
    text.erase(start, std::min<size_t>(std::max(edit.SelLength(), 0), text.size() - start));
    return text;
}

class TDBEdit::TFieldDataLink : public TDataLink {
public:
    explicit TFieldDataLink(TDBEdit* edit) : edit_(edit) {}
    void ActiveChanged() override
    {
        // told on every state change: only opening and closing change what is shown
        if (Active() != wasActive_) {
            wasActive_ = Active();
            edit_->DataChange();
        }
    }
    void LayoutChanged() override { edit_->DataChange(); }
    void RecordChanged(TField* field) override
    {
        // a change of the whole record while the user's typing waits to be posted (going into
        // edit state, another field's change) leaves the typed text and the caret alone
        if (!field && edit_->modified_ && Editing())
            return;
        if (!field || field == edit_->Field())
            edit_->DataChange();
    }
    void EditingChanged() override { edit_->EditingChange(); }
    void UpdateData() override { edit_->UpdateData(); }
    void FocusControl(TField* field) override
    {
        if (field && field == edit_->Field())
            edit_->KeepFocusForCorrection();
    }

private:
    TDBEdit* edit_;
    bool wasActive_ = false;
};

TDBEdit::TDBEdit(TComponent* owner) : TEdit(owner), link_(std::make_unique<TFieldDataLink>(this))
{
    SetColor(clWindow);
    DataChange();
}

TDBEdit::~TDBEdit()
{
    BeginDestroy(); // nothing is shown (and no change fired) any more
    // Leave the source before the edit goes.
    link_->SetDataSource(nullptr);
}

TDataSource* TDBEdit::DataSource() const { return link_->DataSource(); }
void TDBEdit::SetDataSource(TDataSource* source) { link_->SetDataSource(source); }

void TDBEdit::SetDataField(const String& name)
{
    dataField_ = name;
    DataChange();
}

TField* TDBEdit::Field() const
{
    if (!link_->Active() || dataField_.empty())
        return nullptr;
    return link_->DataSet()->FindField(dataField_);
}

void TDBEdit::Change()
{
    UserEdited();
    changeFired_ = true;
    TEdit::Change();
}

void TDBEdit::KeyDown(WORD& key, TShiftState shift)
{
    TEdit::KeyDown(key, shift);
    if (key == VK_RETURN) {
        KeyEnter();
    } else if (key == VK_ESCAPE && modified_) {
        KeyEscape();
        key = 0;
    }
}

void TDBEdit::KeyPress(char& key)
{
    const unsigned char c = static_cast<unsigned char>(key);
    if (c >= 32 && c != 127 && Field() && !Field()->IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    if (c >= 32 && c != 127 && Field())
        key = Field()->TypedText(String(1, key), DBTextOutsideSelection(*this))[0];
    TEdit::KeyPress(key);
}

bool TDBEdit::TakesNumbers() const
{
    TField* field = Field();
    return field && (field->DataType() == ftInteger || field->DataType() == ftFloat);
}

bool TDBEdit::PasteFits() const
{
    TField* field = Field();
    if (!field)
        return true;
    const String text = Clipboard()->AsText();
    return std::all_of(text.begin(), text.end(),
                       [field](char c) { return static_cast<unsigned char>(c) < 32 || field->IsValidChar(c); });
}

void TDBEdit::DoExit()
{
    ExitEdit();
    TEdit::DoExit();
}

void TDBEdit::Dispatch(TMessage& m)
{
    // a text typed or pasted beyond the column's width is cut: the person is told
    if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == EN_MAXTEXT && MaxLength() > 0) {
        const String text =
            ::Format("This field holds at most %d characters; what went beyond them was left out.", {MaxLength()});
        EDITBALLOONTIP tip;
        tip.pszTitle = "Text Too Long";
        tip.pszText = text.c_str();
        tip.ttiIcon = TTI_WARNING;
        Perform(EM_SHOWBALLOONTIP, 0, LPARAM(&tip));
        return;
    }
    // Escape belongs to the edit while it holds an edit (the form's cancel button waits)
    if (m.Msg == CM_WANTSPECIALKEY && m.CharCode() == VK_ESCAPE && modified_) {
        m.Result = 1;
        return;
    }
    if (m.Msg == WM_PASTE && !ReadOnly() && TakesNumbers()) {
        // a number pasted: the minus signs of other programs are a minus and the blanks around it
        // go (the number is read without them); one with a character no number holds is refused
        // with a word that names the text ("1 000" with a no-break space, as spreadsheets copy it)
        const String pasted = TypedNumberText(Clipboard()->AsWideText());
        const String number = Trim(pasted);
        const bool fits = std::all_of(number.begin(), number.end(), [this](char c) { return Field()->IsValidChar(c); });
        if (!fits) {
            double x = 0;
            String why;
            ReadTypedNumber(number, x, &why);
            const String text = TypedNumberRefusal(pasted, why.empty() ? String("the field takes a number") : why);
            MessageBeep(0);
            EDITBALLOONTIP tip;
            tip.pszTitle = "Not a number";
            tip.pszText = text.c_str();
            tip.ttiIcon = TTI_WARNING;
            Perform(EM_SHOWBALLOONTIP, 0, LPARAM(&tip));
            return;
        }
        SetSelText(number);
        return;
    }
    if (m.Msg == WM_PASTE && !ReadOnly() && !PasteFits()) {
        MessageBeep(0);
        return;
    }
    if (m.Msg == WM_PASTE && !ReadOnly() && Field()) {
        // a decimal separator pasted goes in as one typed does
        const String pasted = Clipboard()->AsText();
        const String taken = Field()->TypedText(pasted, DBTextOutsideSelection(*this));
        if (taken != pasted) {
            SetSelText(taken);
            return;
        }
    }
    TEdit::Dispatch(m);
}

void TDBEdit::TakeFieldMaxLength()
{
    // a text field takes at most what its column holds; a limit the window set stays
    TField* field = Field();
    const int width = field && field->DataType() == ftString ? std::max(0, field->Size()) : 0;
    if (MaxLength() != 0 && MaxLength() != fieldMaxLength_)
        return;
    fieldMaxLength_ = width;
    if (MaxLength() != width)
        SetMaxLength(width);
}

void TDBEdit::DataChange()
{
    if (ComponentState() & csDestroying)
        return;
    TField* field = Field();
    const String shown = field ? field->DisplayText() : String();
    // a stored text the code page cannot hold is shown whole (and cannot be edited: EditingChange)
    const bool whole = field && !field->FitsCodePage();
    const bool same = whole ? WideText() == field->AsWideString() : shown == Text();
    TakeFieldMaxLength();
    changeFired_ = false;
    showing_ = true;
    if (whole)
        SetWideText(field->AsWideString());
    else
        SetText(shown);
    showing_ = false;
    // the same text shown again (another record, a post, a cancel) is a change of the shown
    // value too: hidden edits hear of every post through it
    if (same && !changeFired_ && OnChange)
        OnChange(this);
    modified_ = false;
    EditingChange();
}

void TDBEdit::EditingChange()
{
    // Typing is possible while the record can be changed; the dataset goes into edit state
    // at the first change.
    TField* field = Field();
    const bool fits = !field || field->FitsCodePage();
    const bool canEdit = !readOnly_ && field && fits && !field->ReadOnly && link_->DataSet()->CanModify() &&
                         (link_->Editing() || DataSource()->AutoEdit);
    TEdit::SetReadOnly(!canEdit);
    DBCtrlsMarkOutsideText(this, !fits);
}

void TDBEdit::SetReadOnly(bool on)
{
    readOnly_ = on;
    EditingChange();
}

void TDBEdit::UserEdited()
{
    if (showing_)
        return;
    const String typed = Text();
    const int selStart = SelStart(), selLength = SelLength();
    // The typing is the user's from now on: putting the dataset in edit state does not show
    // the record again over it.
    const bool wasModified = modified_;
    modified_ = true;
    bool editing = false;
    try {
        editing = link_->Edit() && Field();
    } catch (...) {
        modified_ = wasModified;
        DataChange();
        throw;
    }
    if (!editing) {
        DataChange();
        return;
    }
    if (Text() != typed) {
        showing_ = true;
        SetText(typed);
        SetSelStart(selStart);
        SetSelLength(selLength);
        showing_ = false;
    }
    modified_ = true;
}

void TDBEdit::UpdateData()
{
    if (!modified_)
        return;
    TField* field = Field();
    if (!field)
        return;
    try {
        field->SetAsString(Text());
    } catch (...) {
        KeepFocusForCorrection();
        throw;
    }
    modified_ = false;
}

void TDBEdit::KeepFocusForCorrection()
{
    DBCtrlsFocusForCorrection(this);
    SelectAll();
}

void TDBEdit::UpdateRecord()
{
    if (modified_)
        link_->UpdateRecord();
}

void TDBEdit::ExitEdit()
{
    // a refused text brings the focus back here (UpdateData) before its message shows
    const bool written = modified_;
    UpdateRecord();
    // the field's own text of what was taken ("1e-999" is 0) shows once the edit is left
    TField* field = Field();
    if (written && !modified_ && field && field->FitsCodePage() && Text() != field->DisplayText())
        DataChange();
}

void TDBEdit::KeyEnter()
{
    UpdateRecord();
    SelectAll();
}

void TDBEdit::KeyEscape()
{
    DataChange();
    SelectAll();
}

// ---------------------------------------------------------------- TFieldDataLink

TField* TFieldDataLink::Field() const
{
    if (!Active() || FieldName.empty())
        return nullptr;
    return DataSet()->FindField(FieldName);
}

bool TFieldDataLink::CanModify() const
{
    TField* field = Field();
    return field && !field->ReadOnly && DataSet()->CanModify();
}

void TFieldDataLink::Connect(TCalls calls)
{
    OnDataChange = std::move(calls.dataChange);
    OnEditingChange = std::move(calls.editingChange);
    OnUpdateData = std::move(calls.updateData);
    OnFocusControl = nullptr;
    if (TWinControl* control = calls.focusForCorrection)
        OnFocusControl = [control] { DBCtrlsFocusForCorrection(control); };
    HoldsUserChange = std::move(calls.holdsUserChange);
}

void TFieldDataLink::Disconnect()
{
    HoldsUserChange = nullptr;
    OnDataChange = nullptr;
    OnEditingChange = nullptr;
    OnActiveChange = nullptr;
    OnFocusControl = nullptr;
    OnUpdateData = nullptr;
    SetDataSource(nullptr);
}

void TFieldDataLink::ActiveChanged()
{
    // told on every state change: only opening and closing change what is shown
    if (Active() == wasActive_)
        return;
    wasActive_ = Active();
    if (OnActiveChange)
        OnActiveChange();
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::LayoutChanged()
{
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    // a change of the whole record leaves a control alone while it holds the user's change,
    // not yet in the field, of a record in edit state
    if (!field && HoldsUserChange && HoldsUserChange() && Editing())
        return;
    if ((!field || field == Field()) && OnDataChange)
        OnDataChange();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::UpdateData()
{
    if (OnUpdateData)
        OnUpdateData();
}

void TFieldDataLink::FocusControl(TField* field)
{
    if (field && field == Field() && OnFocusControl)
        OnFocusControl();
}

// ---------------------------------------------------------------- TDBText

TDBText::TDBText(TComponent* owner) : TLabel(owner), link_(std::make_unique<TFieldDataLink>())
{
    SetShowAccelChar(false);
    link_->Connect({.dataChange = [this] { DataChange(); }});
}

TDBText::~TDBText()
{
    link_->Disconnect();
}

void TDBText::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    DataChange();
}

void TDBText::SetDataField(const String& name)
{
    link_->FieldName = name;
    DataChange();
}

void TDBText::DataChange()
{
    TField* field = link_->Field();
    SetCaption(field ? field->DisplayText() : String());
    // the caption holds the code-page form; a stored text outside the code page is shown whole
    Widget()->setText(WideToQString(ShownText()));
}

WideString TDBText::ShownText() const
{
    TField* field = link_->Field();
    return field && !field->FitsCodePage() ? field->AsWideString() : StringToWide(Caption());
}

// ---------------------------------------------------------------- TDBMemo

TDBMemo::TDBMemo(TComponent* owner) : TMemo(owner), link_(std::make_unique<TFieldDataLink>())
{
    link_->Connect({.dataChange = [this] { DataChange(); },
                    .editingChange = [this] { EditingChange(); },
                    .updateData = [this] { UpdateData(); },
                    .focusForCorrection = this,
                    .holdsUserChange = [this] { return modified_; }});
    DataChange();
}

void TDBMemo::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_ESCAPE && modified_) {
        // Escape drops the change
        DataChange();
        key = 0;
        return;
    }
    TMemo::KeyDown(key, shift);
}

void TDBMemo::DoExit()
{
    UpdateRecord();
    TMemo::DoExit();
}

void TDBMemo::Dispatch(TMessage& m)
{
    // Escape belongs to the memo while it holds a change (the form's cancel button waits)
    if (m.Msg == CM_WANTSPECIALKEY && m.CharCode() == VK_ESCAPE && modified_) {
        m.Result = 1;
        return;
    }
    TMemo::Dispatch(m);
}

void TDBMemo::Change()
{
    UserChanged();
    TMemo::Change();
}

TDBMemo::~TDBMemo()
{
    link_->Disconnect();
}

void TDBMemo::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    DataChange();
}

void TDBMemo::SetDataField(const String& name)
{
    link_->FieldName = name;
    DataChange();
}

void TDBMemo::DataChange()
{
    TField* field = link_->Field();
    modified_ = false;
    showing_ = true;
    if (field && !field->FitsCodePage())
        SetWideText(field->AsWideString()); // shown whole, not edited (EditingChange)
    else
        SetText(field ? field->AsString() : String());
    showing_ = false;
    EditingChange();
}

void TDBMemo::EditingChange()
{
    TField* field = link_->Field();
    const bool fits = !field || field->FitsCodePage();
    const bool canEdit =
        !readOnly_ && fits && link_->CanModify() && (link_->Editing() || link_->DataSource()->AutoEdit);
    TMemo::SetReadOnly(!canEdit);
    DBCtrlsMarkOutsideText(this, !fits);
}

void TDBMemo::SetReadOnly(bool on)
{
    readOnly_ = on;
    EditingChange();
}

void TDBMemo::UserChanged()
{
    if (showing_ || !link_->Field())
        return;
    const String typed = Text();
    const int selStart = SelStart(), selLength = SelLength();
    // The typing is the user's from now on: going into edit state does not show the record
    // again over it.
    const bool wasModified = modified_;
    modified_ = true;
    showing_ = true;
    bool editing = false;
    try {
        editing = link_->Edit();
    } catch (...) {
        showing_ = false;
        modified_ = wasModified;
        DataChange();
        throw;
    }
    showing_ = false;
    if (!editing) {
        DataChange();
        return;
    }
    if (Text() != typed) {
        showing_ = true;
        SetText(typed);
        SetSelStart(selStart);
        SetSelLength(selLength);
        showing_ = false;
    }
    modified_ = true;
}

void TDBMemo::UpdateData()
{
    if (!modified_)
        return;
    if (TField* field = link_->Field())
        field->SetAsString(Text());
    modified_ = false;
}

void TDBMemo::UpdateRecord()
{
    if (modified_)
        link_->UpdateRecord();
}

// ---------------------------------------------------------------- TDBCheckBox

TDBCheckBox::TDBCheckBox(TComponent* owner) : TCheckBox(owner), link_(std::make_unique<TFieldDataLink>())
{
    link_->Connect({.dataChange = [this] { DataChange(); },
                    .editingChange = [this] { EditingChange(); },
                    .focusForCorrection = this});
    DataChange();
}

TDBCheckBox::~TDBCheckBox()
{
    link_->Disconnect();
}

void TDBCheckBox::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    DataChange();
}

void TDBCheckBox::SetDataField(const String& name)
{
    link_->FieldName = name;
    DataChange();
}

void TDBCheckBox::DataChange()
{
    TField* field = link_->Field();
    showing_ = true;
    SetChecked(field && !field->IsNull() && SameText(field->AsString(), ValueChecked));
    showing_ = false;
    EditingChange();
}

void TDBCheckBox::EditingChange()
{
    // a box that cannot change its field does not take the user's clicks
    const bool canEdit = !ReadOnly && link_->CanModify() && (link_->Editing() || link_->DataSource()->AutoEdit);
    Widget()->setAttribute(Qt::WA_TransparentForMouseEvents, !canEdit);
    Widget()->setFocusPolicy(canEdit ? Qt::StrongFocus : Qt::NoFocus);
}

void TDBCheckBox::Click()
{
    // showing the record's value is no click: OnClick fires for the user's changes only
    if (showing_)
        return;
    if (link_->Field()) {
        const bool checked = Checked();
        showing_ = true;
        bool editing = false;
        try {
            editing = !ReadOnly && link_->Edit();
        } catch (...) {
            showing_ = false;
            DataChange();
            throw;
        }
        showing_ = false;
        if (!editing) {
            DataChange();
            return;
        }
        link_->Field()->SetAsString(checked ? ValueChecked : ValueUnchecked);
    }
    TCheckBox::Click();
}

// ---------------------------------------------------------------- TDBLookupComboBox

class TDBLookupComboBox::TListLink : public TDataLink {
public:
    explicit TListLink(TDBLookupComboBox* box) : box_(box) {}
    void ActiveChanged() override { box_->FillList(); }
    void DataSetChanged() override { box_->FillList(); }
    void DataSetScrolled(int) override {}
    void LayoutChanged() override { box_->FillList(); }

private:
    TDBLookupComboBox* box_;
};

class TLookupHost : public QComboBox, public TControlHostLink {
public:
    TLookupHost()
    {
        QObject::connect(this, &QComboBox::activated, [this](int index) {
            if (auto* box = dynamic_cast<TDBLookupComboBox*>(control_)) {
                box->typed_.clear();
                box->typedRefused_ = false;
                box->hintIndex_ = -1;
                update();
                Application->Guard([box, index] { box->UserPicked(index); }, box);
            }
        });
    }
    void showPopup() override
    {
        auto* box = dynamic_cast<TDBLookupComboBox*>(control_);
        if (box && box->OnDropDown)
            Application->Guard([box] { box->OnDropDown(box); }, box);
        // the rows the list shows at most, as set when it drops down
        if (box) {
            setMaxVisibleItems(std::max(1, box->DropDownRows));
            // a refused text the field does not show is not taken on by the keys of the open list
            if (!box->WholeEntriesOnly && box->typedRefused_) {
                box->typed_.clear();
                box->typedRefused_ = false;
            }
        }
        keyMarked_ = -1;
        QComboBox::showPopup();
        // the open list's keys come here first (before the list's own search and its Tab, which
        // would pick the row under the mouse)
        view()->installEventFilter(this);
        MarkRow();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (auto* box = dynamic_cast<TDBLookupComboBox*>(control_); box && box->OnCloseUp)
            Application->Guard([box] { box->OnCloseUp(box); }, box);
    }

protected:
    // Keys typed while the list is open (opened by a click or by the keyboard) go to the field
    // as in the closed box, and the list shows the row they picked; Tab closes the list with the
    // row the arrow keys marked last stored (as Return stores it), else with what was typed (or,
    // with neither, the value as it was, never the row under the mouse) and goes on to the next
    // control.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = dynamic_cast<TDBLookupComboBox*>(control_);
        // the list takes Return before its key comes (as a shortcut): a typed text is taken or
        // refused by the key itself
        if (box && watched == view() && event->type() == QEvent::ShortcutOverride && box->WholeEntriesOnly &&
            !box->typed_.isEmpty()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
        }
        if (!box || watched != view() || event->type() != QEvent::KeyPress || !view()->isVisible())
            return QComboBox::eventFilter(watched, event);
        auto* e = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods != Qt::NoModifier)
            return QComboBox::eventFilter(watched, event);
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: {
            // the list moves its mark as it does by itself; the row it then marks is the keys'
            QAbstractItemView* list = view();
            list->removeEventFilter(this);
            QCoreApplication::sendEvent(list, e);
            list->installEventFilter(this);
            keyMarked_ = list->currentIndex().row();
            box->typed_.clear();
            box->typedRefused_ = false;
            box->hintIndex_ = -1;
            update();
            return true;
        }
        default: break;
        }
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
            QPointer<QComboBox> self(this);
            const int marked = keyMarked_;
            hidePopup();
            if (self && marked >= 0 && marked != currentIndex())
                Application->Guard([box, marked] { box->UserPicked(marked); }, box);
            if (self) {
                QKeyEvent tab(QEvent::KeyPress, e->key(), e->modifiers());
                QCoreApplication::sendEvent(this, &tab);
            }
            return true;
        }
        if (box->WholeEntriesOnly && !box->typed_.isEmpty()) {
            // Return takes or refuses the typed text, never the row the list marks for it;
            // Escape drops it; a key that moves through the list leaves the typing for the list
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
                QPointer<QComboBox> self(this);
                hidePopup();
                if (self)
                    Application->Guard([box] { box->LeaveTyped(); }, box);
                return true;
            }
            if (e->key() == Qt::Key_Escape) {
                box->typed_.clear();
                box->typedRefused_ = false;
                box->hintIndex_ = -1;
                update();
            } else if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp ||
                       e->key() == Qt::Key_PageDown || e->key() == Qt::Key_Home || e->key() == Qt::Key_End) {
                box->typed_.clear();
                box->typedRefused_ = false;
                box->hintIndex_ = -1;
                update();
            }
        }
        const QString text = e->text();
        const bool backspace = e->key() == Qt::Key_Backspace;
        if (!backspace && !(text.size() == 1 && text[0].isPrint()))
            return QComboBox::eventFilter(watched, event);
        if (backspace)
            Application->Guard([box] { box->TypedBackspace(); }, box);
        else
            Application->Guard([box, text] { box->TypeAhead(text); }, box);
        keyMarked_ = -1; // the typed keys picked the row
        MarkRow();
        return true;
    }
    // The open list marks the row of the field, or the first row a text typed and not taken yet
    // begins.
    void MarkRow()
    {
        auto* box = dynamic_cast<TDBLookupComboBox*>(control_);
        const int row = box && box->ShowsTyped() && box->hintIndex_ >= 0 ? box->hintIndex_ : currentIndex();
        if (row >= 0 && view()->isVisible()) {
            const QModelIndex index = model()->index(row, modelColumn());
            view()->setCurrentIndex(index);
            view()->scrollTo(index);
        }
    }
    // A text typed and not taken yet shows in the field as typed (red once it begins no entry).
    void paintEvent(QPaintEvent* e) override
    {
        auto* box = dynamic_cast<TDBLookupComboBox*>(control_);
        if (!box || !box->ShowsTyped()) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText = box->typed_;
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (box->typedRefused_) {
            const QColor red(200, 0, 0);
            painter.setPen(red);
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
                option.palette.setColor(role, red);
        }
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    // Typing into the closed box looks the row up by all that was typed, spaces included ("10 Oct"
    // picks "10 Oct", not the first row after "10"); Backspace takes the last typed character back.
    void keyPressEvent(QKeyEvent* e) override
    {
        auto* box = dynamic_cast<TDBLookupComboBox*>(control_);
        const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const QString text = e->text();
        // a key that reaches the field while its list is open is taken as in the list
        if (box && view()->isVisible() && eventFilter(view(), e))
            return;
        if (box && mods == Qt::NoModifier && !view()->isVisible()) {
            if (e->key() == Qt::Key_Backspace) {
                Application->Guard([box] { box->TypedBackspace(); }, box);
                e->accept();
                return;
            }
            if (box->WholeEntriesOnly && !box->typed_.isEmpty()) {
                if (e->key() == Qt::Key_Escape) {
                    box->typed_.clear();
                    box->typedRefused_ = false;
                    update();
                    e->accept();
                    return;
                }
                if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                    Application->Guard([box] { box->LeaveTyped(); }, box);
            }
            if (text.size() == 1 && text[0].isPrint()) {
                Application->Guard([box, text] { box->TypeAhead(text); }, box);
                e->accept();
                return;
            }
        }
        QComboBox::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        if (auto* box = dynamic_cast<TDBLookupComboBox*>(control_); box && e->reason() != Qt::PopupFocusReason)
            { box->typed_.clear(); box->typedRefused_ = false; }
        QComboBox::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        auto* box = dynamic_cast<TDBLookupComboBox*>(control_);
        if (box && box->WholeEntriesOnly && e->reason() != Qt::PopupFocusReason && !view()->isVisible())
            Application->Guard([box] { box->LeaveTyped(); }, box);
        QComboBox::focusOutEvent(e);
    }

private:
    int keyMarked_ = -1; // the row the arrow keys marked last in the open list, or -1
};

TDBLookupComboBox::TDBLookupComboBox(TComponent* owner)
    : TWinControl(owner, new TLookupHost), link_(std::make_unique<TFieldDataLink>()),
      listLink_(std::make_unique<TListLink>(this))
{
    TabStop = true;
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
    link_->Connect({.dataChange = [this] { DataChange(); },
                    .editingChange = [this] { EditingChange(); },
                    .updateData = [this] { LeaveTyped(); },
                    .focusForCorrection = this});
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    link_->Disconnect();
    listLink_->SetDataSource(nullptr);
}

QComboBox* TDBLookupComboBox::Widget() const { return static_cast<QComboBox*>(Host()); }

void TDBLookupComboBox::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    DataChange();
}

void TDBLookupComboBox::SetDataField(const String& name)
{
    link_->FieldName = name;
    DataChange();
}

TDataSource* TDBLookupComboBox::ListSource() const { return listLink_->DataSource(); }

void TDBLookupComboBox::SetListSource(TDataSource* source)
{
    listLink_->SetDataSource(source);
    FillList();
}

void TDBLookupComboBox::SetKeyField(const String& name)
{
    keyField_ = name;
    FillList();
}

void TDBLookupComboBox::SetListField(const String& name)
{
    listField_ = name;
    FillList();
}

void TDBLookupComboBox::SetColor(TColor color)
{
    TWinControl::SetColor(color);
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Base, ColorRefToQColor(ColorToColorRef(color)));
    palette.setColor(QPalette::Button, ColorRefToQColor(ColorToColorRef(color)));
    Widget()->setPalette(palette);
}

void TDBLookupComboBox::FillList()
{
    showing_ = true;
    Widget()->clear();
    keys_.clear();
    TDataSet* list = listLink_->Active() ? listLink_->DataSet() : nullptr;
    TField* keyField = list && !keyField_.empty() ? list->FindField(keyField_) : nullptr;
    // the list field may name several fields separated by ';': the first is shown
    String shown = listField_;
    if (const auto semi = shown.find(';'); semi != String::npos)
        shown = shown.substr(0, semi);
    TField* listField = list && !shown.empty() ? list->FindField(shown) : keyField;
    if (keyField && listField) {
        const int n = list->RecordCount();
        for (int row = 0; row < n; ++row) {
            keys_.push_back(list->StoredRowValue(row, keyField->Index()));
            // every character of the stored text, also one outside the code page
            Widget()->addItem(WideToQString(listField->WideTextOf(list->StoredRowValue(row, listField->Index()))));
        }
    }
    Widget()->setMaxVisibleItems(std::max(1, DropDownRows));
    showing_ = false;
    DataChange();
}

void TDBLookupComboBox::DataChange()
{
    TField* field = link_->Field();
    key_ = field ? field->Value() : Variant();
    int index = -1;
    if (!VarIsNull(key_))
        for (size_t i = 0; i < keys_.size(); ++i)
            if (!VarIsNull(keys_[i]) && CompareVariants(keys_[i], key_, true) == 0) {
                index = int(i);
                break;
            }
    showing_ = true;
    Widget()->setCurrentIndex(index);
    showing_ = false;
    EditingChange();
}

void TDBLookupComboBox::EditingChange()
{
    const bool canEdit = !ReadOnly && link_->CanModify() && (link_->Editing() || link_->DataSource()->AutoEdit);
    Widget()->setAttribute(Qt::WA_TransparentForMouseEvents, !canEdit);
    Widget()->setFocusPolicy(canEdit ? Qt::StrongFocus : Qt::NoFocus);
}

Variant TDBLookupComboBox::KeyValue() const { return key_; }

void TDBLookupComboBox::SetKeyValue(const Variant& key)
{
    key_ = key;
    int index = -1;
    for (size_t i = 0; i < keys_.size() && !VarIsNull(key); ++i)
        if (CompareVariants(keys_[i], key, true) == 0)
            index = int(i);
    showing_ = true;
    Widget()->setCurrentIndex(index);
    showing_ = false;
}

String TDBLookupComboBox::Text() const { return FromQString(Widget()->currentText()); }
int TDBLookupComboBox::ItemCount() const { return Widget()->count(); }
String TDBLookupComboBox::Item(int index) const { return FromQString(Widget()->itemText(index)); }

void TDBLookupComboBox::SelectItem(int index)
{
    if (index < 0 || index >= ItemCount())
        return;
    showing_ = true;
    Widget()->setCurrentIndex(index);
    showing_ = false;
    UserPicked(index);
}

int TDBLookupComboBox::WholeIndex(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return -1;
    for (int i = 0; i < Widget()->count(); ++i)
        if (Widget()->itemText(i).compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TDBLookupComboBox::BeginningIndex(const QString& text) const
{
    QString begun = text;
    while (!begun.isEmpty() && begun[0].isSpace())
        begun.remove(0, 1);
    if (begun.isEmpty())
        return -1;
    for (int i = 0; i < Widget()->count(); ++i)
        if (Widget()->itemText(i).startsWith(begun, Qt::CaseInsensitive))
            return i;
    return -1;
}

bool TDBLookupComboBox::ShowsTyped() const { return WholeEntriesOnly && !typed_.isEmpty() && WholeIndex(typed_) < 0; }

String TDBLookupComboBox::PendingText() const { return ShowsTyped() ? FromQString(typed_) : String(); }

void TDBLookupComboBox::TypeWhole(const QString& key)
{
    if (typed_.isEmpty())
        typingStartKey_ = key_;
    typed_ += key;
    const int whole = WholeIndex(typed_);
    hintIndex_ = whole >= 0 ? whole : BeginningIndex(typed_);
    const bool wasRefused = typedRefused_;
    typedRefused_ = hintIndex_ < 0 && !typed_.trimmed().isEmpty();
    Widget()->update();
    if (whole >= 0) {
        if (whole != Widget()->currentIndex() || VarIsNull(key_) || CompareVariants(keys_[size_t(whole)], key_, true) != 0)
            UserPicked(whole);
        return;
    }
    // a text that begins no entry is said at the key that made it so ("31 Ap"), and a day taken
    // on the way ("31 Aug" of "31 August") is given back
    if (typedRefused_ && !wasRefused && !key.isEmpty()) {
        MessageBeep(0);
        PutBackTypingStart();
        SayRefused("\"" + FromQString(typed_) + "\" is not one of the list's entries: the field keeps \"" + Text() + "\"");
    }
}

void TDBLookupComboBox::TypedBackspace()
{
    if (!typed_.isEmpty()) {
        typed_.chop(1);
        typedRefused_ = false;
    }
    if (WholeEntriesOnly)
        TypeWhole(QString());
    else if (!typed_.isEmpty())
        TypeAhead(QString());
}

void TDBLookupComboBox::LeaveTyped()
{
    if (!WholeEntriesOnly || typed_.isEmpty())
        return;
    const QString text = typed_;
    const bool begun = BeginningIndex(text) >= 0;
    typed_.clear();
    typedRefused_ = false;
    hintIndex_ = -1;
    Widget()->update();
    if (WholeIndex(text) >= 0)
        return;
    PutBackTypingStart();
    SayRefused("\"" + FromQString(text) + "\" " +
               (begun ? "is only the beginning of an entry of the list" : "is not one of the list's entries") +
               ": the field keeps \"" + Text() + "\"");
}

void TDBLookupComboBox::PutBackTypingStart()
{
    if (CompareVariants(typingStartKey_, key_, true) == 0)
        return;
    for (size_t i = 0; i < keys_.size(); ++i)
        if (CompareVariants(keys_[i], typingStartKey_, true) == 0) {
            showing_ = true;
            Widget()->setCurrentIndex(int(i));
            showing_ = false;
            UserPicked(int(i));
            break;
        }
}

namespace {

// Shows a lookup list's refusal as a tool tip at the next turn of the event loop, and again once
// the key that refused is let go (a tip goes with a key's release and with the focus change the
// key makes); the next key pressed ends it. A child of the list, which it goes with.
class LookupRefusalTip : public QObject {
public:
    LookupRefusalTip(QWidget* list, QString text) : QObject(list), list_(list), text_(std::move(text))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { Show(); });
    }
    ~LookupRefusalTip() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            qApp->removeEventFilter(this);
            deleteLater();
        } else if (event->type() == QEvent::KeyRelease) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                Show();
                deleteLater();
            });
        }
        return false;
    }

private:
    void Show()
    {
        if (list_->isVisible())
            QToolTip::showText(list_->mapToGlobal(QPoint(0, list_->height())), text_, list_);
    }
    QWidget* list_;
    QString text_;
};

} // namespace

void TDBLookupComboBox::SayRefused(const String& why)
{
    new LookupRefusalTip(Widget(), ToQString(why));
    if (OnTextRefused)
        OnTextRefused(this, why);
}

void TDBLookupComboBox::TypeAhead(const QString& key)
{
    if (WholeEntriesOnly) {
        TypeWhole(key);
        return;
    }
    auto find = [this](const QString& prefix) {
        for (int i = 0; i < Widget()->count(); ++i)
            if (Widget()->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
                return i;
        return -1;
    };
    auto whole = [this](const QString& text) {
        for (int i = 0; i < Widget()->count(); ++i)
            if (Widget()->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (typed_.isEmpty()) {
        typingStartKey_ = key_;
        typedRefused_ = false;
    }
    // the typing goes on where it matches a row; after a whole entry, a key that goes on with none
    // starts a new search ("10 Oct", then "5" looks for "5")
    QString wanted = typed_ + key;
    int index = typedRefused_ ? -1 : find(wanted);
    if (index < 0 && !key.isEmpty() && !typedRefused_ && !typed_.isEmpty() && whole(typed_)) {
        typingStartKey_ = key_;
        wanted = key;
        index = find(wanted);
    }
    typed_ = wanted;
    if (index < 0) {
        // never a row that a beginning of the text picked: "31 Apr" kept "31 Aug"
        RefuseTyped();
        return;
    }
    typedRefused_ = false;
    if (index != Widget()->currentIndex() || VarIsNull(key_) || CompareVariants(keys_[size_t(index)], key_, true) != 0)
        UserPicked(index);
}

void TDBLookupComboBox::RefuseTyped()
{
    MessageBeep(0);
    typedRefused_ = true;
    PutBackTypingStart();
    SayRefused("\"" + FromQString(typed_) + "\" is not one of the list's entries: the field keeps \"" + Text() + "\"");
}

void TDBLookupComboBox::UserPicked(int index)
{
    if (showing_ || index < 0 || index >= int(keys_.size()))
        return;
    TField* field = link_->Field();
    if (field && !ReadOnly) {
        bool editing = false;
        try {
            editing = link_->Edit();
        } catch (...) {
            DataChange();
            throw;
        }
        if (!editing) {
            DataChange();
            return;
        }
        field->SetValue(keys_[size_t(index)]);
    }
    key_ = keys_[size_t(index)];
    // the record may show again: keep the pick
    showing_ = true;
    Widget()->setCurrentIndex(index);
    showing_ = false;
    if (TControl::OnClick)
        TControl::OnClick(this);
}

// ---------------------------------------------------------------- TDBNavigator

class TDBNavigator::TNavLink : public TDataLink {
public:
    explicit TNavLink(TDBNavigator* nav) : nav_(nav) {}
    void ActiveChanged() override { nav_->UpdateButtons(); }
    void DataSetChanged() override { nav_->UpdateButtons(); }
    void EditingChanged() override { nav_->UpdateButtons(); }

private:
    TDBNavigator* nav_;
};

namespace {

struct NavButtonInfo {
    const char* glyph;
    const char* hint;
};
// in the order of TNavigateBtn
const NavButtonInfo navButtons[] = {
    {"|\u25C0", "First record"}, {"\u25C0", "Prior record"}, {"\u25B6", "Next record"}, {"\u25B6|", "Last record"},
    {"+", "Insert record"},      {"\u2212", "Delete record"}, {"\u25B2", "Edit record"}, {"\u2713", "Post edit"},
    {"\u2717", "Cancel edit"},   {"\u21BB", "Refresh data"},
};

class TNavButtonHost : public QToolButton, public TControlHostLink {};

} // namespace

TDBNavigator::TDBNavigator(TComponent* owner)
    : TWinControl(owner, new QWidget), link_(std::make_unique<TNavLink>(this))
{
    for (int i = nbFirst; i <= nbRefresh; ++i) {
        visible_ << TNavigateBtn(i);
        auto* host = new TNavButtonHost;
        host->setText(QString::fromUtf8(navButtons[i].glyph));
        host->setToolTip(QString::fromLatin1(navButtons[i].hint));
        host->setFocusPolicy(Qt::NoFocus);
        auto* button = new TWinControl(nullptr, host);
        button->SetHint(navButtons[i].hint);
        button->SetParent(this);
        const auto which = TNavigateBtn(i);
        QObject::connect(host, &QToolButton::clicked, [this, which] {
            Application->Guard([this, which] { BtnClick(which); }, this);
        });
        buttons_.push_back(button);
    }
    SetBounds(0, 0, 240, 25);
    UpdateButtons();
}

TDBNavigator::~TDBNavigator()
{
    link_->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* source)
{
    link_->SetDataSource(source);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const TButtonSet& buttons)
{
    visible_ = buttons;
    for (int i = nbFirst; i <= nbRefresh; ++i)
        buttons_[size_t(i)]->SetVisible(visible_.Contains(TNavigateBtn(i)));
    Arrange();
}

void TDBNavigator::SetShowHint(bool on)
{
    ShowHint = on;
    for (int i = nbFirst; i <= nbRefresh; ++i)
        buttons_[size_t(i)]->Host()->setToolTip(on ? QString::fromLatin1(navButtons[i].hint) : QString());
}

void TDBNavigator::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    Arrange();
}

void TDBNavigator::Arrange()
{
    // the visible buttons share the width; the remainder goes to the first ones
    int count = 0;
    for (int i = nbFirst; i <= nbRefresh; ++i)
        count += visible_.Contains(TNavigateBtn(i)) ? 1 : 0;
    if (count == 0)
        return;
    const int w = Width() / count;
    int extra = Width() - w * count;
    int x = 0;
    for (int i = nbFirst; i <= nbRefresh; ++i) {
        if (!visible_.Contains(TNavigateBtn(i)))
            continue;
        const int bw = w + (extra > 0 ? 1 : 0);
        extra = std::max(0, extra - 1);
        buttons_[size_t(i)]->SetBounds(x, 0, bw, Height());
        x += bw;
    }
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const { return buttons_[size_t(button)]->Enabled(); }
bool TDBNavigator::ButtonVisible(TNavigateBtn button) const { return visible_.Contains(button); }

void TDBNavigator::UpdateButtons()
{
    const bool active = link_->Active();
    TDataSet* ds = active ? link_->DataSet() : nullptr;
    const bool editing = active && link_->Editing();
    const bool canModify = active && ds->CanModify();
    const bool up = active && !ds->Bof() && !editing;
    const bool down = active && !ds->Eof() && !editing;
    const bool empty = !active || ds->IsEmpty();
    const bool state[] = {
        up || (active && !editing && ds->RecNo() > 1),
        up || (active && !editing && ds->RecNo() > 1),
        down || (active && !editing && ds->RecNo() < ds->RecordCount()),
        down || (active && !editing && ds->RecNo() < ds->RecordCount()),
        canModify,
        canModify && !empty,
        canModify && !editing && !empty,
        canModify && editing,
        canModify && editing,
        active && !editing,
    };
    for (int i = nbFirst; i <= nbRefresh; ++i)
        buttons_[size_t(i)]->SetEnabled(state[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    if (!link_->Active())
        return;
    if (BeforeAction)
        BeforeAction(this, button);
    TDataSet* ds = link_->DataSet();
    switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->PostAsTyped(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    case nbDelete:
        if (!ConfirmDelete || MessageDlg("Delete record?", mtConfirmation, mbOKCancel, 0) != mrCancel)
            ds->Delete();
        break;
    }
    if (OnClick)
        OnClick(this, button);
}
