/*
 * Builds the framework's standard controls on Qt widgets: labels, buttons, edits, memos, check,
 * combo, list and group boxes and scroll bars. Host classes turn Qt's events into Windows-style
 * messages or calls on the control; its Dispatch answers the ones it knows, and DefaultHandler
 * does the standard work of an edit, combo, list or scroll bar. Changes go to the parent as
 * WM_COMMAND or scroll messages, and the control raises its events when they come back in their
 * CN_ form. The edit lays out and paints its own text, while the other controls leave drawing to
 * Qt. Flags such as applying mark work handed back to the widget, so that it is not reported as a
 * new action of the user.
 */
#include "platform/framework/StdCtrls.h"

#include "platform/framework/ControlHost.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinToolTip.h"

#include <QKeySequence>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include "platform/win/WinFrameControl.h"
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

class TLabelHost : public QLabel, public TControlHostLink {
public:
    void CaptionChanged() override
    {
        // The cast gives null while the base constructor still runs, because the object is not yet
        // a TLabel then; a caption change at that moment is simply passed over.
        if (auto* label = dynamic_cast<TLabel*>(control_))
            label->ApplyText();
    }
};

namespace {

// A paste into a field of the code page: the letters it can hold go in, and the person is told
// which were left out (a paste is not dropped whole for one letter).
QString StdCtrlsPasteThatFits(const QString& text)
{
    // kept collects what goes into the field, left the refused letters for the message, each named
    // once. Where the code page lacks Ж, the text "aЖbЖ" gives kept "ab" and left "Ж".
    QString kept;
    QString left;
    // The walk goes by whole code points, so a character stored as two UTF-16 units is kept or
    // refused as one and is never cut in half.
    for (const char32_t c : text.toUcs4()) {
        const QString letter = QString::fromUcs4(&c, 1);
        if (FitsCodePage(c))
            kept += letter;
        else if (!left.contains(letter))
            left += (left.isEmpty() ? QString() : QStringLiteral(" ")) + letter;
    }
    if (!left.isEmpty())
        MessageDlg(FromQString(QStringLiteral("This field cannot hold %1 of the pasted text; the rest was pasted.")
                                   .arg(left)),
                   mtInformation, {mbOK}, 0);
    // This may be empty when no letter fits; the edit's WM_PASTE then inserts nothing and leaves
    // the selection alone.
    return kept;
}

// Qt's clicked signal becomes TButton::Click. The key presses that count as a click for the form,
// the accelerator, Return and Esc, come by another way: as dialog messages to TButton::Dispatch.
class TButtonHost : public QPushButton, public TControlHostLink {
public:
    TButtonHost()
    {
        QObject::connect(this, &QPushButton::clicked, [this] {
            if (auto* button = dynamic_cast<TButton*>(control_))
                Application->Guard([button] { button->Click(); }, button);
        });
    }
    // the caption's accelerator works through CM_DIALOGCHAR only, not as a shortcut of Qt's
    void CaptionChanged() override
    {
        // The text goes in first, because QPushButton takes a shortcut from an '&' in its text;
        // clearing the shortcut before setText would leave Qt's own accelerator in force beside
        // CM_DIALOGCHAR.
        setText(ToQString(control_->Caption()));
        setShortcut(QKeySequence());
    }
};

// Listens to toggled and not to clicked, so a change of the tick made by code through SetChecked
// runs Click as well. Setting the state the box already has emits nothing and so runs nothing.
class TCheckBoxHost : public QCheckBox, public TControlHostLink {
public:
    TCheckBoxHost()
    {
        QObject::connect(this, &QCheckBox::toggled, [this] {
            if (auto* box = dynamic_cast<TCheckBox*>(control_))
                Application->Guard([box] { box->Click(); }, box);
        });
    }
    // the caption's accelerator works through CM_DIALOGCHAR only, not as a shortcut of Qt's
    void CaptionChanged() override
    {
        // As with the button, the shortcut can only be cleared after setText, which derives one
        // from the caption.
        setText(ToQString(control_->Caption()));
        setShortcut(QKeySequence());
    }

protected:
    // Tab and Shift+Tab go the framework's way before Qt's focus chain sees them
    bool event(QEvent* e) override
    {
        // An exception must not travel through Qt's event delivery, so it is reported here; the
        // answer true tells Qt that the event has been dealt with.
        try {
            if (control_ && TControlInput::TabPress(this, e))
                return true;
        } catch (...) {
            Application->HandleException(control_);
            return true;
        }
        return QCheckBox::event(e);
    }
    // Return, Esc, the arrows and the page keys go the framework's way, as in every control: to
    // the control's key handling when it asks for them, else to the form; Space ticks the box
    // as the platform's check box does
    void keyPressEvent(QKeyEvent* e) override
    {
        const int k = e->key();
        // Only these keys are offered to the framework first. If KeyPress does not take one of
        // them, or the key is another one such as Space, the check box handles it itself.
        const bool navigation = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape ||
                                k == Qt::Key_Up || k == Qt::Key_Down ||
                                k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_PageUp ||
                                k == Qt::Key_PageDown || k == Qt::Key_End || k == Qt::Key_Home;
        if (navigation && control_) {
            try {
                if (TControlInput::KeyPress(this, e))
                    return;
            } catch (...) {
                Application->HandleException(control_);
                return;
            }
        }
        QCheckBox::keyPressEvent(e);
    }
};

// The items of a combo box, kept in the widget itself; an item's object rides in its user data.
class TComboBoxStrings : public TStrings {
public:
    // Holds no list of its own: the items live in the QComboBox, which is not owned here. Indexes
    // pass through Checked first, since Qt would quietly accept an index out of range where the
    // framework's lists raise an error.
    explicit TComboBoxStrings(QComboBox* box) : box_(box) {}
    int Count() const override { return box_->count(); }
    String Get(int index) const override { return FromQString(box_->itemText(Checked(index))); }
    void Put(int index, const String& s) override { box_->setItemText(Checked(index), ToQString(s)); }
    TObject* GetObject(int index) const override
    {
        // The pointer is stored as a plain number and is not owned. An item without an object has
        // no such value, which reads as 0 and so as null. CB_GETITEMDATA and CB_SETITEMDATA use
        // the same slot, so item data and object overwrite each other.
        return reinterpret_cast<TObject*>(box_->itemData(Checked(index)).value<quintptr>());
    }
    void PutObject(int index, TObject* object) override
    {
        box_->setItemData(Checked(index), QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    }
    void Insert(int index, const String& s) override
    {
        // An index equal to Count() is allowed and appends.
        if (index < 0 || index > Count())
            throw EStringListError(Format("List index out of bounds (%d)", {index}));
        // Qt selects the first item put into an empty box; the framework does not.
        const int selected = box_->currentIndex();
        // The typed text has to be saved before the insertion. With "abc" typed over an empty
        // list, Qt selects the new first item and shows its text; taking the selection away
        // empties the field, and the saved "abc" is then put back.
        const QString text = box_->currentText();
        box_->insertItem(index, ToQString(s));
        // With an item already selected nothing needs undoing: Qt moves the current index along
        // when a row is put in before it.
        if (selected < 0) {
            box_->setCurrentIndex(-1);
            if (box_->isEditable())
                box_->setEditText(text);
        }
    }
    void Delete(int index) override { box_->removeItem(Checked(index)); }
    void Clear() override
    {
        box_->clear();
        if (box_->isEditable())
            box_->clearEditText();
    }

private:
    // Gives the index back when it is valid, so the callers can check it within the call that uses
    // it.
    int Checked(int index) const
    {
        if (index < 0 || index >= Count())
            throw EStringListError(Format("List index out of bounds (%d)", {index}));
        return index;
    }
    QComboBox* box_;
};

} // namespace

// The combo's keyboard goes in a circle: a key event becomes a message to the control, and the
// control's DefaultHandler gives it back through ApplyKey for Qt's own handling. SetStyle and
// DefaultHandler cast the widget to this class, so a combo control must be created with this host.
class TComboBoxHost : public QComboBox, public TControlHostLink {
public:
    TComboBoxHost()
    {
        setAttribute(Qt::WA_InputMethodEnabled);
        // Qt emits activated only for a choice of the user's. Selecting an item from code
        // therefore sends no CBN_SELCHANGE, and code that wants the notice has to send it, as
        // LeaveOpenListByTab does.
        QObject::connect(this, &QComboBox::activated, this, [this] { Notify(CBN_SELCHANGE); });
    }
    // Has to run each time the box becomes editable, because Qt then makes a new line edit that
    // has neither the filter nor the connection.
    void ConnectEditor()
    {
        if (!lineEdit())
            return;
        // In an editable box the line edit has the keyboard, so its keys, releases and input
        // method events are caught by eventFilter and sent to the control as messages.
        lineEdit()->installEventFilter(this);
        // edits the control's own handling did not make (a context menu) are changes too
        QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            // While applying is set, DefaultHandler is making the edit and sends the notice
            // itself; without this test a typed letter would be announced twice.
            if (!applying)
                Notify(CBN_EDITCHANGE);
        });
    }
    // Hands a key to the widget itself (the combo's own handling).
    void ApplyKey(QKeyEvent* e)
    {
        // With applying set, the event overrides and the filter stand aside and let events reach
        // Qt. Otherwise a key passed on by Qt in the course of this call could become a message
        // again and come back here.
        applying = true;
        QComboBox::keyPressEvent(e);
        applying = false;
    }
    void Notify(UINT code)
    {
        if (auto* box = dynamic_cast<TCustomComboBox*>(control_))
            box->Notify(code);
    }
    bool applying = false;

    void showPopup() override
    {
        // The notice goes out before the list opens, so a handler can still fill the items that
        // are about to be shown. The box is opened only if the control is still attached
        // afterwards. Installing the filter again at each opening is harmless, as Qt keeps one
        // entry per filter object.
        Notify(CBN_DROPDOWN);
        if (!control_)
            return;
        // Tab and Shift+Tab reach the open list (it holds the keyboard): they are watched there
        view()->installEventFilter(this);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        // The list is hidden before CBN_CLOSEUP is sent, so a handler of the notice deals with a
        // box whose list has already been put away.
        QComboBox::hidePopup();
        Notify(CBN_CLOSEUP);
    }

protected:
    bool event(QEvent* e) override
    {
        try {
            // A Tab that is being applied belongs to the widget; any other is first offered to the
            // framework's focus handling.
            if (!applying && TControlInput::TabPress(this, e))
                return true;
            return QComboBox::event(e);
        } catch (...) {
            Application->HandleException(control_);
            return true;
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // A false answer from KeyPress means that the key was not taken, and Qt's combo handles it
        // as usual.
        if (applying || !TControlInput::KeyPress(this, e))
            QComboBox::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (applying)
            QComboBox::keyReleaseEvent(e);
        else
            TControlInput::KeyRelease(this, e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override { TControlInput::InputMethod(this, e); }
    // Tab (or Shift+Tab) in the open list takes the item it marks, as Return does, closes the list
    // and moves the focus on as Tab does from the closed box (the list stayed open over the window
    // while the focus had gone).
    bool LeaveOpenListByTab(QKeyEvent* k)
    {
        if ((k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) || !view()->isVisible())
            return false;
        // The marked row is read before the list is hidden. With item 1 current and item 3 marked,
        // the list closes, item 3 is selected, CBN_SELCHANGE goes out and the focus moves on. With
        // no row marked, or the current one, the notice is left out.
        const int marked = view()->currentIndex().row();
        const bool changed = marked >= 0 && marked != currentIndex();
        hidePopup();
        if (changed) {
            setCurrentIndex(marked);
            // setCurrentIndex does not emit activated, so this notice has to be sent by hand.
            Notify(CBN_SELCHANGE);
        }
        // A new key event is aimed at the box itself, since the first one was meant for the list.
        // It passes through event() and TabPress as a Tab on the closed box does, which is why the
        // list must be hidden by now.
        QKeyEvent tab(QEvent::KeyPress, k->key(), k->modifiers(), k->text());
        QCoreApplication::sendEvent(this, &tab);
        return true;
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only key presses in the list are looked at, and LeaveOpenListByTab answers false for
        // keys other than Tab, so the arrows, Return and Esc still work the list in Qt's way.
        if (watched == view() && e->type() == QEvent::KeyPress && !applying && control_)
            return LeaveOpenListByTab(static_cast<QKeyEvent*>(e));
        // Events that are being applied pass to the line edit untouched; this is how a key the
        // control has already handled finally reaches the text.
        if (watched != lineEdit() || applying || !control_)
            return false;
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            // The answer decides whether the line edit sees the key: true, when the framework took
            // it, keeps it away. Releases and input method events below are kept away in either
            // case.
            return TControlInput::KeyPress(this, k);
        }
        case QEvent::KeyRelease: TControlInput::KeyRelease(this, static_cast<QKeyEvent*>(e)); return true;
        case QEvent::InputMethod: TControlInput::InputMethod(this, static_cast<QInputMethodEvent*>(e)); return true;
        default: return false;
        }
    }
};

// The search starts at the control itself, so a form given here is its own answer. Null, or a
// control whose chain of parents holds no form, gives null.
TForm* GetParentForm(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* form = dynamic_cast<TForm*>(c))
            return form;
    return nullptr;
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* owner) : TControl(owner, new TLabelHost) {}

QLabel* TLabel::Widget() const { return static_cast<QLabel*>(Host()); }

// Takes the accelerator marks out of the caption: '&' is dropped and the character after it kept,
// so "&&" leaves one '&'. "R&&D &files&" becomes "R&D files", the lone '&' at the end being
// dropped too.
String TLabel::DisplayText() const
{
    const String& c = Caption();
    if (!showAccelChar_)
        return c;
    String shown;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i] == '&' && i + 1 < c.size())
            ++i;
        else if (c[i] == '&')
            continue;
        shown.push_back(c[i]);
    }
    return shown;
}

void TLabel::ApplyText()
{
    Widget()->setText(ToQString(DisplayText()));
}

void TLabel::SetShowAccelChar(bool on)
{
    showAccelChar_ = on;
    ApplyText();
}

void TLabel::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    const Qt::Alignment h = alignment == taCenter ? Qt::AlignHCenter
                          : alignment == taRightJustify ? Qt::AlignRight
                                                        : Qt::AlignLeft;
    Widget()->setAlignment(h | Qt::AlignTop);
}

// The label asks to be told when its target is destroyed, and Notification then clears the
// pointer; without that, an accelerator would reach for a control that is gone. The early return
// keeps the same target from being registered twice.
void TLabel::SetFocusControl(TWinControl* control)
{
    if (control == focusControl_)
        return;
    if (focusControl_)
        focusControl_->RemoveFreeNotification(this);
    focusControl_ = control;
    if (control)
        control->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation == opRemove && component == focusControl_)
        focusControl_ = nullptr;
}

void TLabel::Dispatch(TMessage& message)
{
    // All conditions must hold for the label to take the character: an accelerator that is shown,
    // an enabled label and a target that can take the focus now. Otherwise the message goes on to
    // the base class, and Result 1 marks it as taken.
    if (message.Msg == CM_DIALOGCHAR && focusControl_ && showAccelChar_ && Enabled() &&
        IsAccel(message.CharCode(), Caption()) && focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        message.Result = 1;
        return;
    }
    TControl::Dispatch(message);
}

void TLabel::SetTransparent(bool on)
{
    // The fill colour is worked out even when the background stays unpainted, so the palette is
    // right if the label becomes opaque later. Auto-fill is what decides whether the colour is
    // painted.
    transparent_ = on;
    QPalette palette = Widget()->palette();
    // a label in its parent's colour shows the parent's background as the parent shows it
    const bool likeParent = Parent() && Parent()->Host() && (ParentColor || Color() == Parent()->Color());
    const QColor fill = likeParent
                            ? Parent()->Host()->palette().color(Parent()->Host()->backgroundRole())
                            : ColorRefToQColor(ColorToColorRef(Color()));
    palette.setColor(QPalette::Window, fill);
    Widget()->setPalette(palette);
    Widget()->setAutoFillBackground(!on);
}

bool TLabel::WordWrap() const { return Widget()->wordWrap(); }
void TLabel::SetWordWrap(bool wrap) { Widget()->setWordWrap(wrap); }

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner, new TButtonHost)
{
    TabStop = true;
    // Qt turns on auto-default for buttons in a dialog, which lets Return press the focused
    // button. Here Return goes through CM_DIALOGKEY and default_, so Qt's own rule is switched
    // off.
    Widget()->setAutoDefault(false);
}

QPushButton* TButton::Widget() const { return static_cast<QPushButton*>(Host()); }

void TButton::SetDefault(bool on)
{
    // The flag and Qt's setting serve different ends: Dispatch looks at default_ to answer Return,
    // while Qt uses its own for the frame of the default button. They have to be changed together.
    default_ = on;
    Widget()->setDefault(on);
}

void TButton::Dispatch(TMessage& m)
{
    if (m.Msg == CM_DIALOGCHAR && IsAccel(m.CharCode(), Caption()) && CanFocus()) {
        Click();
        m.Result = 1;
        return;
    }
    // Return presses the default button and Esc the cancel button, but only with no shift key
    // held, so Ctrl+Return for one is left to others. A button that cannot take the focus lets the
    // key pass on.
    if (m.Msg == CM_DIALOGKEY && KeyDataToShiftState(m.LParam).Empty() &&
        ((m.CharCode() == VK_RETURN && default_) || (m.CharCode() == VK_ESCAPE && Cancel)) && CanFocus()) {
        Click();
        m.Result = 1;
        return;
    }
    TWinControl::Dispatch(m);
}

void TButton::Click()
{
    // The form's modal result is set before the base's Click runs, so code run by the click finds
    // it in place and can still replace it, for instance to keep the dialog open.
    if (ModalResult != mrNone)
        if (TForm* form = GetParentForm(this))
            form->SetModalResult(ModalResult);
    TWinControl::Click();
}

// ---------------------------------------------------------------- TCustomEdit

namespace {
// A bare surface without text of its own, because TCustomEdit lays out and paints the text. A
// plain widget gets no input method events unless the attribute asks for them.
class TEditHost : public TControlHost {
public:
    TEditHost()
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
        setCursor(Qt::IBeamCursor);
    }
};

String SOf(const QString& s) { return FromQString(s); }

// The edit's text from a narrow text of the code page, built once in its place: no copy of the
// narrow text on the way (a cell's text may be a hundred megabytes).
QString EditTextFromCodePage(const char* p)
{
    // A null pointer stands for empty text. The length comes from strlen, so the text ends at its
    // first zero byte.
    if (!p)
        return QString();
    const size_t n = std::strlen(p);
    // One byte of the code page becomes exactly one UTF-16 unit, so the final length is known
    // beforehand. The string is left uninitialized because the loop writes each of its n places.
    QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
    QChar* to = out.data();
    for (size_t i = 0; i < n; ++i)
        to[i] = QChar(CodePageCharacter(p[i]));
    return out;
}

// Whether the narrow text shows as the edit's text, compared in place.
bool EditTextEqualsCodePage(const String& narrow, const QString& text)
{
    // Lengths can be compared directly, since a byte stands for one character. The characters
    // themselves are compared, so an edit that holds a letter beyond the code page is not equal to
    // any narrow text, and SetText will then replace it.
    if (qsizetype(narrow.size()) != text.size())
        return false;
    const QChar* q = text.constData();
    for (size_t i = 0; i < narrow.size(); ++i)
        if (q[i].unicode() != CodePageCharacter(narrow[i]))
            return false;
    return true;
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
} // namespace

TCustomEdit::TCustomEdit(TComponent* owner)
    : TWinControl(owner, new TEditHost), canvas_(std::make_unique<TCanvas>())
{
    TabStop = true;
    // The base's colour setter is named outright, so a derived class's override is not what runs
    // while the edit is still being built.
    TControl::SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
    // The edit fills its whole client area in PaintWindow, hence opaque. Without csSetCaption,
    // giving the control a name does not write that name into its text.
    ControlStyle << csOpaque;
    ControlStyle >> csSetCaption;
    Host()->setFont(EditFont());
}

TCustomEdit::~TCustomEdit() = default;

// Layout, caret and selection are all measured with this font, so it has to match the one
// PaintWindow draws with. Without a font handle Qt's default font serves.
QFont TCustomEdit::EditFont() const
{
    HFONT h = Font()->Handle();
    return h ? h->QtFont() : QFont();
}

// Read from the style bits and not from the class, so the answer is right only once ApplyStyle has
// run; the memo's constructor calls it for this reason.
bool TCustomEdit::Multi() const { return (es_ & ES_MULTILINE) != 0; }

void TCustomEdit::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.WinClassName = "EDIT";
    // ES_AUTOHSCROLL means that lines do not wrap: Lines() wraps a multi-line edit exactly when
    // the bit is missing, and the memo takes the bit out again for word wrap.
    params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    params.Style |= alignment_ == taRightJustify ? ES_RIGHT : alignment_ == taCenter ? ES_CENTER : ES_LEFT;
    if (borderStyle_ == bsSingle)
        params.ExStyle |= WS_EX_CLIENTEDGE;
    if (passwordChar_)
        params.Style |= ES_PASSWORD;
    if (readOnly_)
        params.Style |= ES_READONLY;
    if (charCase_ == ecUpperCase)
        params.Style |= ES_UPPERCASE;
    if (charCase_ == ecLowerCase)
        params.Style |= ES_LOWERCASE;
    if (!hideSelection_)
        params.Style |= ES_NOHIDESEL;
}

void TCustomEdit::CreateWindowHandle(const TCreateParams& params)
{
    // the window starts from its creation parameters: styles, a fresh formatting rectangle,
    // the caret at the start
    ApplyStyle(params.Style);
    formatRectSet_ = false;
    scrollX_ = 0;
    firstLine_ = 0;
    anchor_ = caret_ = 0;
    TWinControl::CreateWindowHandle(params);
}

void TCustomEdit::CreateWnd()
{
    // While this flag is up, EN_CHANGE does not reach Change(), so creating the window does not
    // look like an edit by the user. It is taken down when creation throws as well, or later
    // changes would go unreported.
    creating_ = true;
    try {
        TWinControl::CreateWnd();
    } catch (...) {
        creating_ = false;
        throw;
    }
    creating_ = false;
    // The window exists from here on, so HasBar can answer, and the kept properties are given to
    // it as messages: bars, length limit, modified flag and password character.
    ShowScrollBar(Handle(), SB_VERT, HasBar(SB_VERT));
    ShowScrollBar(Handle(), SB_HORZ, HasBar(SB_HORZ));
    SyncBars();
    Perform(EM_LIMITTEXT, WPARAM(maxLength_), 0);
    Perform(EM_SETMODIFY, modified_ ? 1 : 0, 0);
    // Comes after ApplyStyle, which puts in '*' for a password edit that has no mask yet. With '#'
    // as the property, the mask is '*' for a moment and '#' from here on.
    if (passwordChar_)
        Perform(EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
    Invalidate();
}

void TCustomEdit::ApplyStyle(DWORD style)
{
    // The low 16 bits of a window style belong to the window class, so es_ holds just the ES_
    // flags of the edit. A null password_ means that the text is shown as it is.
    es_ = style & 0xFFFF;
    if ((es_ & ES_PASSWORD) && !Multi()) {
        if (password_.isNull())
            password_ = QChar(u'*');
    } else if (!(es_ & ES_PASSWORD)) {
        password_ = QChar();
    }
    // A multi-line edit does not mask its text, whatever the style says.
    if (Multi())
        password_ = QChar();
    Invalidate();
}

String TCustomEdit::Text() const { return SOf(text_); }

WideString TCustomEdit::WideText() const { return QStringToWide(text_); }

WideString TCustomEdit::ShownText() const
{
    return FitsCodePage(text_) ? StringToWide(Text()) : WideText();
}

// WM_SETTEXT carries text of the code page, so wide text is stored directly and the steps of that
// message are repeated here: caret and scroll to the start, modified and undo cleared, then the
// notices. Text equal to the present one changes nothing and sends nothing.
void TCustomEdit::SetWideText(const WideString& text)
{
    const QString q = WideToQString(text);
    if (q == text_)
        return;
    text_ = q;
    anchor_ = caret_ = 0;
    scrollX_ = 0;
    firstLine_ = 0;
    modified_ = false;
    canUndo_ = false;
    typing_ = false;
    Invalidate();
    SyncBars();
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TCustomEdit::SetText(const String& text)
{
    // Setting the text the edit already shows keeps the caret, the undo step and the modified
    // flag, and raises no change event.
    if (EditTextEqualsCodePage(text, text_))
        return;
    Perform(WM_SETTEXT, 0, LPARAM(text.c_str()));
    Perform(CM_TEXTCHANGED, 0, 0);
}

int TCustomEdit::GetTextLen() const { return int(text_.size()); }

void TCustomEdit::SetMaxLength(int length)
{
    // A negative length counts as 0, which EM_LIMITTEXT takes as no practical limit. Text already
    // in the edit is not shortened; the limit is applied when something is inserted.
    maxLength_ = std::max(0, length);
    Perform(EM_LIMITTEXT, WPARAM(maxLength_), 0);
}

void TCustomEdit::SetReadOnly(bool on)
{
    readOnly_ = on;
    Perform(EM_SETREADONLY, on ? 1 : 0, 0);
}

void TCustomEdit::SetPasswordChar(char c)
{
    if (c == passwordChar_)
        return;
    passwordChar_ = c;
    Perform(EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
}

void TCustomEdit::SetAlignment(TAlignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    // The style bits are changed here as well as through the new window, so the layout is right
    // even if no window is created at this point.
    es_ = (es_ & ~DWORD(ES_RIGHT | ES_CENTER)) |
          (alignment == taRightJustify ? ES_RIGHT : alignment == taCenter ? ES_CENTER : ES_LEFT);
    RecreateWnd();
    Invalidate();
}

void TCustomEdit::SetCharCase(TEditCharCase charCase)
{
    if (charCase == charCase_)
        return;
    charCase_ = charCase;
    es_ = (es_ & ~DWORD(ES_UPPERCASE | ES_LOWERCASE)) |
          (charCase == ecUpperCase ? ES_UPPERCASE : charCase == ecLowerCase ? ES_LOWERCASE : 0);
    RecreateWnd();
    // Text already there is converted once; what is inserted later is converted in
    // ReplaceSelection by the style bits. Going back to ecNormal leaves the letters as they are.
    if (charCase != ecNormal)
        SetText(SOf(charCase == ecUpperCase ? text_.toUpper() : text_.toLower()));
}

void TCustomEdit::SetBorderStyle(TBorderStyle style)
{
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    RecreateWnd();
    Invalidate();
}

void TCustomEdit::SetHideSelection(bool on)
{
    hideSelection_ = on;
    es_ = on ? (es_ & ~DWORD(ES_NOHIDESEL)) : (es_ | ES_NOHIDESEL);
    RecreateWnd();
    Invalidate();
}

bool TCustomEdit::Modified() const { return const_cast<TCustomEdit*>(this)->Perform(EM_GETMODIFY, 0, 0) != 0; }
void TCustomEdit::SetModified(bool on) { Perform(EM_SETMODIFY, on ? 1 : 0, 0); }

// The position is asked for by message, so that code that handles the control's messages has a
// say. The cast is there because Perform is not const.
int TCustomEdit::SelStart() const
{
    DWORD start = 0;
    const_cast<TCustomEdit*>(this)->Perform(EM_GETSEL, WPARAM(&start), 0);
    return int(start);
}

// Sets both ends to start and so drops the selection. To select a range, set the start first and
// the length after it.
void TCustomEdit::SetSelStart(int start) { Perform(EM_SETSEL, WPARAM(start), LPARAM(start)); }

int TCustomEdit::SelLength() const
{
    DWORD start = 0, end = 0;
    const_cast<TCustomEdit*>(this)->Perform(EM_GETSEL, WPARAM(&start), LPARAM(&end));
    // EM_GETSEL gives the smaller index first whichever way the selection was made, so the
    // difference is not negative.
    return int(end - start);
}

void TCustomEdit::SetSelLength(int length)
{
    const int start = SelStart();
    Perform(EM_SETSEL, WPARAM(start), LPARAM(start + length));
}

String TCustomEdit::SelText() const
{
    const int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    return SOf(text_.mid(a, b - a));
}

// The 0 means that the replacement takes no undo step. Notices are sent as for any other change of
// the text.
void TCustomEdit::SetSelText(const String& text) { Perform(EM_REPLACESEL, 0, LPARAM(text.c_str())); }
// An end of -1 stands for the end of the text, so the anchor lands at 0 and the caret behind the
// last character.
void TCustomEdit::SelectAll() { Perform(EM_SETSEL, 0, LPARAM(-1)); }
void TCustomEdit::ClearSelection() { Perform(WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { Perform(WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { Perform(WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { Perform(WM_PASTE, 0, 0); }
void TCustomEdit::Undo() { Perform(WM_UNDO, 0, 0); }
bool TCustomEdit::CanUndo() const { return canUndo_; }
void TCustomEdit::ClearUndo() { Perform(EM_EMPTYUNDOBUFFER, 0, 0); }
void TCustomEdit::Clear() { SetText(String()); }

// QRect's right() and bottom() name the last pixel inside, TRect's Right and Bottom the first one
// outside. A left of 2 and a width of 100 give right() 101 and so Right 102.
TRect TCustomEdit::FormatRect() const
{
    const QRect r = Format();
    return TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

// ---- layout

int TCustomEdit::LineHeight() const
{
    // Kept at 1 or more, as the layout and scrolling code divides by it.
    return std::max(1, QFontMetrics(EditFont()).height());
}

QRect TCustomEdit::DefaultFormatRect() const
{
    // The sunken edge takes 2 pixels on each side when it lies in the client area, and a single
    // line starts 1 pixel lower. A bordered single-line edit of 121 by 21 without margins gets
    // left 2, top 3, width 117 and height 16.
    const int border = EdgeInClient() ? 2 : 0;
    QRect r(border + leftMargin_, border + (Multi() ? 0 : 1), ClientWidth() - 2 * border - leftMargin_ - rightMargin_,
            ClientHeight() - 2 * border - (Multi() ? 0 : 1));
    if (!Multi()) {
        // a single line stands at the top of the window (centred when the window is lower than a line)
        const int h = LineHeight();
        if (r.height() < h)
            r.setTop(std::max(0, (ClientHeight() - h) / 2));
    }
    return r.normalized();
}

QRect TCustomEdit::Format() const
{
    // A rectangle set by EM_SETRECT holds until it is taken back by a null one, by EM_SETMARGINS
    // or by a new window; until then a change of size does not alter it.
    return formatRectSet_ ? formatRect_ : DefaultFormatRect();
}

// The masked text has as many characters as the real one, so positions in text_ can be used to
// measure and draw it.
QString TCustomEdit::Shown() const
{
    if (password_.isNull())
        return text_;
    return QString(text_.size(), password_);
}

std::vector<TCustomEdit::Line> TCustomEdit::Lines() const
{
    // Each entry is a start and a length in text_, without the line break. There is at least one
    // entry even for empty text, and callers index the list relying on that. Text ending in a
    // break has an empty last line: "a\r\n" gives {0,1} and {3,0}. Nothing is cached, so callers
    // pass the list on.
    std::vector<Line> lines;
    if (!Multi()) {
        lines.push_back(Line{0, int(text_.size())});
        return lines;
    }
    const bool wrap = !(es_ & ES_AUTOHSCROLL);
    const QFontMetrics fm(EditFont());
    const int width = std::max(1, Format().width());
    int start = 0;
    const int n = int(text_.size());
    while (true) {
        int end = start;
        while (end < n && text_[end] != u'\r' && text_[end] != u'\n')
            ++end;
        // one paragraph [start, end): wrapped at spaces when the edit wraps
        int from = start;
        // (the line's characters are measured as it grows, never the whole rest of the paragraph:
        // a long paragraph is laid out in time that grows with its length, not with its square)
        while (wrap && from < end) {
            // A line takes at least one character even if that one is too wide, so the loop moves
            // on however narrow the edit is.
            int fit = from + 1;
            while (fit < end && fm.horizontalAdvance(text_.mid(from, fit + 1 - from)) <= width)
                ++fit;
            if (fit >= end && (end - from > 1 || fm.horizontalAdvance(text_.mid(from, 1)) <= width))
                break; // the rest fits on this line
            // The break falls behind the last space that fits, which stays at the end of its line.
            // With room for 7 characters, "ab cd ef" gives fit 7 and brk 6: the lines are "ab cd "
            // and "ef". Without a space the word is cut at fit.
            int brk = fit;
            for (int i = fit; i > from; --i)
                if (text_[i - 1] == u' ') {
                    brk = i;
                    break;
                }
            lines.push_back(Line{from, brk - from});
            from = brk;
        }
        lines.push_back(Line{from, end - from});
        if (end >= n)
            break;
        // CR LF counts as one break of two characters, a lone CR or LF as a break of one.
        start = end + ((text_[end] == u'\r' && end + 1 < n && text_[end + 1] == u'\n') ? 2 : 1);
        if (start > n)
            break;
    }
    return lines;
}

int TCustomEdit::LineOf(int index, const std::vector<Line>& lines) const
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        const bool last = i + 1 == lines.size();
        // An index at the end of a line belongs to it only if the next line starts later. For
        // wrapped lines {0,6} and {6,2}, index 6 is in the second; for "ab\r\ncd", index 2 is
        // still in the first.
        if (index < l.start + l.length || (index == l.start + l.length && (last || lines[i + 1].start > index)))
            return int(i);
        // This catches an index inside a line break, such as 3 in "ab\r\ncd", which counts to the
        // line before it.
        if (!last && index < lines[i + 1].start)
            return int(i);
    }
    return std::max(0, int(lines.size()) - 1);
}

// Gives the client x at which the line begins, with alignment and horizontal scrolling worked in.
// A line wider than the rectangle begins at its left edge, as the spare room is held at 0 or more.
// The line index must be valid.
int TCustomEdit::LineLeft(int lineIndex, const std::vector<Line>& lines) const
{
    const QRect f = Format();
    const Line& l = lines[size_t(lineIndex)];
    const int w = QFontMetrics(EditFont()).horizontalAdvance(Shown().mid(l.start, l.length));
    int x = f.left();
    if (es_ & ES_RIGHT)
        x += std::max(0, f.width() - w);
    else if (es_ & ES_CENTER)
        x += std::max(0, (f.width() - w) / 2);
    return x - scrollX_;
}

// The result is a client coordinate, not a bare width. An index outside the line is clamped, so a
// position within the line break counts as the line's end.
int TCustomEdit::Advance(int lineIndex, int index, const std::vector<Line>& lines) const
{
    const Line& l = lines[size_t(lineIndex)];
    const int n = std::clamp(index - l.start, 0, l.length);
    return LineLeft(lineIndex, lines) + QFontMetrics(EditFont()).horizontalAdvance(Shown().mid(l.start, n));
}

// The point can lie outside the visible part: a line above the first shown one has a y above the
// formatting rectangle.
QPoint TCustomEdit::PosOf(int index) const
{
    const auto lines = Lines();
    const int li = LineOf(index, lines);
    return QPoint(Advance(li, index, lines), Format().top() + (li - firstLine_) * LineHeight());
}

int TCustomEdit::CharAt(int x, int y, int* lineOut) const
{
    const auto lines = Lines();
    const QRect f = Format();
    // A point above the rectangle means the line before the first visible one, so dragging the
    // mouse upwards out of the text scrolls it. The clamp below holds the result within the lines
    // there are.
    int li = firstLine_ + (y < f.top() ? -1 : (y - f.top()) / LineHeight());
    if (!Multi())
        li = 0;
    li = std::clamp(li, 0, int(lines.size()) - 1);
    if (lineOut)
        *lineOut = li;
    const Line& l = lines[size_t(li)];
    const QFontMetrics fm(EditFont());
    const QString shown = Shown();
    const int left = LineLeft(li, lines);
    int best = l.start;
    // Looks for the gap between characters nearest to x: the first character whose middle lies
    // right of x is the one the caret goes before. With a left of 2 and characters 10 wide, x 13
    // passes the first middle at 7, stops at the second at 17 and gives index 1.
    for (int i = 0; i <= l.length; ++i) {
        const int xi = left + fm.horizontalAdvance(shown.mid(l.start, i));
        const int xn = i < l.length ? left + fm.horizontalAdvance(shown.mid(l.start, i + 1)) : xi;
        best = l.start + i;
        if (x < (xi + xn) / 2 || i == l.length)
            break;
    }
    return best;
}

void TCustomEdit::ScrollCaret()
{
    const QRect f = Format();
    const auto lines = Lines();
    const int li = LineOf(caret_, lines);
    if (Multi()) {
        const int visible = std::max(1, f.height() / LineHeight());
        if (li < firstLine_)
            firstLine_ = li;
        else if (li >= firstLine_ + visible)
            firstLine_ = li - visible + 1;
        firstLine_ = std::clamp(firstLine_, 0, std::max(0, int(lines.size()) - 1));
    }
    if (Multi() && !(es_ & ES_AUTOHSCROLL)) {
        scrollX_ = 0;
        SyncBars();
        return;
    }
    // horizontally by a quarter of the width at a time
    const int x = Advance(li, caret_, lines) + scrollX_ - f.left();
    // x is the caret's place in the unscrolled line, as scrollX_ has been added back. In a width
    // of 100, a caret at 130 sets scrollX_ to 55 and stands at 75; going back to 40 sets it to 15
    // and stands at 25. The quarter in hand saves scrolling at each key.
    const int w = std::max(1, f.width());
    if (x - scrollX_ > w)
        scrollX_ = x - w + std::max(1, w / 4);
    else if (x < scrollX_)
        scrollX_ = std::max(0, x - w / 4);
    if (text_.isEmpty())
        scrollX_ = 0;
    SyncBars();
}

// ---- scroll bars

bool TCustomEdit::HasBar(int bar) const
{
    // The bars belong to the window, so without a handle there are none, and a single-line edit
    // has none in any case.
    return Multi() && HandleAllocated() && (style_ & (bar == SB_VERT ? DWORD(WS_VSCROLL) : DWORD(WS_HSCROLL)));
}

// The layout, the painting and WM_NCCALCSIZE all ask this, so they agree on who accounts for the
// edge. With a bar present the edge is left to the non-client area.
bool TCustomEdit::EdgeInClient() const
{
    return borderStyle_ == bsSingle && !HasBar(SB_VERT) && !HasBar(SB_HORZ);
}

int TCustomEdit::LastTopLine(int lineCount) const
{
    const int visible = std::max(1, Format().height() / LineHeight());
    return std::max(0, lineCount - visible);
}

int TCustomEdit::WidestLine() const
{
    const QFont font = EditFont();
    // The cached width is kept together with the text and font it was measured for and is used
    // only while both are the same, so no code that changes them has to reset it. A negative
    // widest_ means not measured yet.
    if (widest_ >= 0 && widestFont_ == font && widestText_ == text_)
        return widest_;
    const QFontMetrics fm(font);
    int widest = 0;
    const int n = int(text_.size());
    // Splits at the same breaks as Lines() but does not wrap, since the width matters only to an
    // edit that scrolls sideways.
    for (int start = 0; start <= n;) {
        int end = start;
        while (end < n && text_[end] != u'\r' && text_[end] != u'\n')
            ++end;
        widest = std::max(widest, fm.horizontalAdvance(text_.mid(start, end - start)));
        if (end >= n)
            break;
        start = end + ((text_[end] == u'\r' && end + 1 < n && text_[end + 1] == u'\n') ? 2 : 1);
    }
    widest_ = widest;
    widestText_ = text_;
    widestFont_ = font;
    return widest_;
}

void TCustomEdit::SyncBars()
{
    // Has to be called after changes of the text, the scroll position or the size, as the bars
    // hold copies of these values.
    if (!HasBar(SB_VERT) && !HasBar(SB_HORZ))
        return;
    const QRect f = Format();
    if (HasBar(SB_VERT)) {
        const int count = int(Lines().size());
        const int visible = std::max(1, f.height() / LineHeight());
        SCROLLINFO v;
        v.fMask = SIF_ALL;
        v.nMin = 0;
        // nMax is the last line's index, not the count, and the bar takes the page off by itself:
        // 20 lines with 5 visible give nMax 19 and nPage 5, so the thumb reaches 15 at most, which
        // is LastTopLine.
        v.nMax = std::max(0, count - 1);
        v.nPage = UINT(visible);
        v.nPos = firstLine_;
        SetScrollInfo(Handle(), SB_VERT, &v, TRUE);
        // When all lines fit, the bar is greyed and not hidden, so the width of the text area does
        // not change.
        EnableScrollBar(Handle(), SB_VERT, count > visible ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
    if (HasBar(SB_HORZ)) {
        // a wrapping edit never scrolls sideways; one line wider than the window does, with room
        // for the caret after its last character
        const int width = std::max(1, f.width());
        const int widest = (es_ & ES_AUTOHSCROLL) ? WidestLine() + 2 : 0;
        SCROLLINFO h;
        h.fMask = SIF_ALL;
        h.nMin = 0;
        // If the text is narrower than the view, the range equals one page and the thumb has
        // nowhere to go.
        h.nMax = std::max(width, widest) - 1;
        h.nPage = UINT(width);
        h.nPos = scrollX_;
        SetScrollInfo(Handle(), SB_HORZ, &h, TRUE);
        EnableScrollBar(Handle(), SB_HORZ, widest > width ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
}

// Moves the view and leaves the caret where it is. The furthest position is the one SyncBars lets
// the thumb reach: a widest line of 300 with a view of 100 gives 302 - 100 = 202 sideways.
void TCustomEdit::ScrollBarMessage(int bar, TMessage& m)
{
    if (!HasBar(bar))
        return;
    const QRect f = Format();
    const bool vertical = bar == SB_VERT;
    const int line = vertical ? 1 : std::max(1, QFontMetrics(EditFont()).averageCharWidth());
    const int page = vertical ? std::max(1, f.height() / LineHeight()) : std::max(1, f.width());
    const int last = vertical ? LastTopLine(int(Lines().size()))
                              : ((es_ & ES_AUTOHSCROLL) ? std::max(0, WidestLine() + 2 - page) : 0);
    int pos = vertical ? firstLine_ : scrollX_;
    switch (m.ScrollCode()) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = last; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // the bar's own position: the message's 16 bits would cut a wide text short
        SCROLLINFO track;
        track.fMask = SIF_TRACKPOS;
        GetScrollInfo(Handle(), bar, &track);
        pos = track.nTrackPos;
        break;
    }
    // Other codes, SB_ENDSCROLL among them, need no work, as the position was already applied
    // during the scrolling.
    default: return;
    }
    pos = std::clamp(pos, 0, last);
    if (vertical)
        firstLine_ = pos;
    else
        scrollX_ = pos;
    Invalidate();
    SyncBars();
}

void TCustomEdit::ScrollLines(int delta)
{
    firstLine_ = std::clamp(firstLine_ + delta, 0, LastTopLine(int(Lines().size())));
    Invalidate();
    SyncBars();
}

// The base class is asked first, so a handler that takes the wheel keeps the edit from scrolling.
// The answer is true only when the event has been used.
bool TCustomEdit::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    if (TWinControl::DoMouseWheelDown(shift, mousePos))
        return true;
    if (!Multi() || firstLine_ >= LastTopLine(int(Lines().size())))
        return false; // nothing more to show: the parent may scroll
    UINT lines = 3;
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    ScrollLines(int(lines));
    return true;
}

bool TCustomEdit::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (TWinControl::DoMouseWheelUp(shift, mousePos))
        return true;
    if (!Multi() || firstLine_ <= 0)
        return false;
    UINT lines = 3;
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    ScrollLines(-int(lines));
    return true;
}

// ---- changes

void TCustomEdit::Notify(UINT code)
{
    // The code travels in the high word and the host in lParam. A control without a parent has
    // nobody to send the message back to it, so it sends itself the CN_ form that Dispatch
    // expects.
    if (TWinControl* p = Parent())
        p->Perform(WM_COMMAND, MAKEWPARAM(0, int(code)), LPARAM(Host()));
    else
        Perform(CN_COMMAND, MAKEWPARAM(0, int(code)), LPARAM(Host()));
}

// The anchor is the fixed end and the caret the moving one, so the anchor may be the larger.
// Positions outside the text are clamped, so callers may pass the results of their arithmetic
// unchecked.
void TCustomEdit::SetSel(int anchor, int caret)
{
    const int n = int(text_.size());
    anchor_ = std::clamp(anchor, 0, n);
    caret_ = std::clamp(caret, 0, n);
    ScrollCaret();
    Invalidate();
}

// Without extend the anchor follows the caret and the selection is gone; with it the anchor stays
// and the selection grows or shrinks.
void TCustomEdit::MoveCaret(int to, bool extend)
{
    SetSel(extend ? anchor_ : to, to);
}

// Typing, deleting, pasting and EM_REPLACESEL all come through here, so the rules on line breaks,
// letter case and length are kept in one place. user marks an action at the keyboard or clipboard,
// which earns a beep when nothing fits; undo says how the change is remembered.
void TCustomEdit::ReplaceSelection(const QString& inserted, bool user, TUndoKind undo)
{
    QString add = inserted;
    if (!Multi()) {
        // a single line takes the text up to its first line break
        const qsizetype brk = add.indexOf(QRegularExpression("[\r\n]"));
        if (brk >= 0)
            add.truncate(brk);
    }
    // The case is converted before the length is checked, because the conversion can lengthen the
    // text: a German sharp s becomes two letters in upper case.
    if (es_ & ES_UPPERCASE)
        add = add.toUpper();
    else if (es_ & ES_LOWERCASE)
        add = add.toLower();
    const int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    // The selected characters make room, since they are about to go. With a limit of 10, a text of
    // 8 and 2 of them selected, 10 - 6 = 4 may be inserted; of six characters four remain and
    // EN_MAXTEXT is sent.
    const int room = limit_ - (int(text_.size()) - (b - a));
    if (int(add.size()) > room) {
        add.truncate(std::max(0, room));
        Notify(EN_MAXTEXT);
        // When a user's input finds no room at all, the selection is left in place and nothing
        // else is reported.
        if (add.isEmpty() && user) {
            MessageBeep(0);
            return;
        }
    }
    // With nothing to insert and nothing selected there is no change, so no undo step is spent and
    // no notice sent.
    if (add.isEmpty() && a == b)
        return;
    if (undo != TUndoKind::None) {
        // a run of typed keys is taken back as a whole: the text before its first key stays
        if (!(undo == TUndoKind::Typing && typing_ && canUndo_)) {
            // The step keeps the whole old text, not the difference. For typing it is taken at the
            // first key only: after "a", "b" and "c" typed in a row, undo brings back the text
            // before "a".
            undoText_ = text_;
            undoCaret_ = caret_;
            canUndo_ = true;
        }
        typing_ = undo == TUndoKind::Typing;
    }
    text_.replace(a, b - a, add);
    // Caret, modified flag and scrolling are settled before the notices go out, so a handler sees
    // the finished state.
    anchor_ = caret_ = a + int(add.size());
    modified_ = true;
    ScrollCaret();
    Invalidate();
    // A handler of EN_UPDATE may destroy the control. The flag outlives it, and no member is
    // touched again once it says that the control is gone.
    const auto alive = Life();
    Notify(EN_UPDATE);
    if (*alive)
        Notify(EN_CHANGE);
}

int TCustomEdit::WordLeft(int from) const
{
    // First back over what lies between words, then over the word itself. In "foo, bar" the caret
    // goes from 8 to 5 and from there to 0.
    int i = from;
    while (i > 0 && !IsWordChar(text_[i - 1]))
        --i;
    while (i > 0 && IsWordChar(text_[i - 1]))
        --i;
    return i;
}

int TCustomEdit::WordRight(int from) const
{
    const int n = int(text_.size());
    // The mirror image ends at the start of the next word and not at the end of this one: from 0
    // in "foo, bar" it goes to 3 over the word and on to 5.
    int i = from;
    while (i < n && IsWordChar(text_[i]))
        ++i;
    while (i < n && !IsWordChar(text_[i]))
        ++i;
    return i;
}

// The edit's balloon is a tracking balloon tool tip whose stem points at the caret's foot; it
// goes with the next key, a click, the loss of the focus, EM_HIDEBALLOONTIP, or after the tool
// tip's automatic auto-pop time.
void TCustomEdit::ShowBalloon(const String& title, const String& text, int icon)
{
    balloon_ = TBalloon{title, text, icon, true};
    if (!Host() || !Host()->isVisible())
        return;
    TOOLINFO ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = Host();
    ti.uId = 1;
    // The tip window is made at the first balloon and used again for later ones. The host is its
    // parent, so it goes when the edit's window goes.
    if (!balloonTip_) {
        balloonTip_ = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Host(), nullptr,
                                     nullptr, nullptr);
        ti.lpszText = const_cast<char*>("");
        SendMessage(balloonTip_, TTM_ADDTOOL, 0, LPARAM(&ti));
        SendMessage(balloonTip_, TTM_SETMAXTIPWIDTH, 0, 300);
    }
    // A balloon still showing is taken down before its text, title and place are changed, and is
    // put up again when all three are set.
    SendMessage(balloonTip_, TTM_TRACKACTIVATE, FALSE, LPARAM(&ti));
    ti.lpszText = const_cast<char*>(text.c_str());
    SendMessage(balloonTip_, TTM_UPDATETIPTEXT, 0, LPARAM(&ti));
    SendMessage(balloonTip_, TTM_SETTITLE, WPARAM(icon), LPARAM(title.c_str()));
    const QPoint at = Host()->mapToGlobal(PosOf(caret_) + QPoint(0, LineHeight()));
    SendMessage(balloonTip_, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x(), at.y()));
    SendMessage(balloonTip_, TTM_TRACKACTIVATE, TRUE, LPARAM(&ti));
    // Each showing has a number, and the timer hides the balloon only if its own number is still
    // the latest. When a second balloon follows the first, the first timer finds 2 where it kept 1
    // and leaves the new balloon alone.
    const int showing = ++balloonShowing_;
    const std::shared_ptr<bool> life = Life();
    // Ten times the double-click time: 500 ms give 5 seconds. The timer is tied to the tip window,
    // and life is tested before any member is read, so an edit destroyed in the meantime is not
    // touched.
    QTimer::singleShot(int(10 * GetDoubleClickTime()), balloonTip_, [this, life, showing] {
        if (*life && showing == balloonShowing_)
            HideBalloon();
    });
}

namespace {

// Watches the program's input from the next turn of the event loop on, past the key or click that
// moved the focus (a click gives the focus before the widget under it gets the press), and hides
// the edit's balloon at the first key, click or wheel. A child of the edit's window, so that it
// goes with the edit.
class BalloonUntilNextInput : public QObject {
public:
    explicit BalloonUntilNextInput(TCustomEdit* edit) : QObject(edit->Host()), edit_(edit)
    {
        QTimer::singleShot(0, this, [this] { qApp->installEventFilter(this); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Moving the mouse or releasing a key does not count. The answer is false in each case, so
        // the input still reaches the widget it was meant for.
        const QEvent::Type t = event->type();
        if (t == QEvent::KeyPress || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
            t == QEvent::Wheel) {
            // The filter is removed first, so one watcher hides the balloon once. The object is
            // still within its own event filter here, so it is deleted later and not at once.
            qApp->removeEventFilter(this);
            edit_->Perform(EM_HIDEBALLOONTIP, 0, 0);
            deleteLater();
        }
        return false;
    }

private:
    TCustomEdit* edit_;
};

} // namespace

void TCustomEdit::HideBalloonAtNextInput()
{
    // Nobody keeps the pointer: the watcher is a child of the host and deletes itself after the
    // first input.
    new BalloonUntilNextInput(this);
}

void TCustomEdit::HideBalloon()
{
    // The mark is cleared even when no tip window was ever made, because ShowBalloon sets it for
    // an edit that is not visible too. The window itself is kept for the next balloon.
    balloon_.Shown = false;
    if (!balloonTip_)
        return;
    TOOLINFO ti;
    ti.hwnd = Host();
    ti.uId = 1;
    SendMessage(balloonTip_, TTM_TRACKACTIVATE, FALSE, LPARAM(&ti));
}

// ---- messages

void TCustomEdit::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND:
        // Only EN_CHANGE raises the event; the other notices need nothing here.
        if (HIWORD(m.WParam) == EN_CHANGE && !creating_)
            Change();
        break;
    case CM_ENTER:
        // Entering by keyboard selects the whole line. With the left button down the focus came
        // from a click, and selecting everything would get in the way of the caret it is about to
        // place.
        if (AutoSelect && !Multi() && !(GetKeyState(VK_LBUTTON) & 0x8000))
            SelectAll();
        TWinControl::Dispatch(m);
        break;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(m);
        // The base class has taken over the font first; then line height and widths differ, so the
        // scroll position and bars are worked out again.
        ScrollCaret();
        break;
    default: TWinControl::Dispatch(m); break;
    }
}

// The edit's own handling of the navigation and deletion keys. Shift extends the selection from
// the anchor and Ctrl widens the step to a word or the whole text. Characters, Backspace and
// Return come separately, through CharDefault.
void TCustomEdit::KeyDownDefault(TMessage& m)
{
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    const bool ext = shift.Contains(ssShift), ctrl = shift.Contains(ssCtrl);
    const auto lines = Lines();
    const int li = LineOf(caret_, lines);
    const int n = int(text_.size());
    const bool hasSel = anchor_ != caret_;
    switch (m.CharCode()) {
    case VK_LEFT:
    case VK_UP:
        if (m.CharCode() == VK_UP && Multi()) {
            // The caret goes up by position and not by column: its x is looked up in the line
            // above with CharAt, so it lands under the same spot with letters of unequal width. On
            // the first line a press without Shift only drops the selection.
            if (li > 0)
                MoveCaret(CharAt(Advance(li, caret_, lines), Format().top() + (li - 1 - firstLine_) * LineHeight(),
                                 nullptr),
                          ext);
            else if (!ext)
                MoveCaret(caret_, false);
        } else if (ctrl) {
            MoveCaret(WordLeft(caret_), ext);
        } else if (hasSel && !ext) {
            // With a selection and no Shift, the arrow goes to the selection's near edge and not
            // one character on.
            MoveCaret(std::min(anchor_, caret_), false);
        } else {
            // CR LF is stepped over as one. In "ab\r\ncd" the caret at 4 would come to 3, between
            // the two, and is moved on to 2; the right arrow goes from 2 to 4 in the same way.
            int to = caret_ - 1;
            if (to > 0 && text_[to] == u'\n' && text_[to - 1] == u'\r')
                --to;
            MoveCaret(std::max(0, to), ext);
        }
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (m.CharCode() == VK_DOWN && Multi()) {
            if (li + 1 < int(lines.size()))
                MoveCaret(CharAt(Advance(li, caret_, lines), Format().top() + (li + 1 - firstLine_) * LineHeight(),
                                 nullptr),
                          ext);
            else if (!ext)
                MoveCaret(caret_, false);
        } else if (ctrl) {
            MoveCaret(WordRight(caret_), ext);
        } else if (hasSel && !ext) {
            MoveCaret(std::max(anchor_, caret_), false);
        } else {
            int to = caret_ + 1;
            if (to < n && text_[to - 1] == u'\r' && text_[to] == u'\n')
                ++to;
            MoveCaret(std::min(n, to), ext);
        }
        break;
    case VK_HOME:
        MoveCaret(ctrl || !Multi() ? 0 : lines[size_t(li)].start, ext);
        break;
    case VK_END:
        MoveCaret(ctrl || !Multi() ? n : lines[size_t(li)].start + lines[size_t(li)].length, ext);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (Multi()) {
            // The view and the caret's line both move by a page. firstLine_ is changed before
            // CharAt is asked, because the y given to it counts from the new first line.
            const int page = std::max(1, Format().height() / LineHeight());
            const int target = std::clamp(li + (m.CharCode() == VK_NEXT ? page : -page), 0, int(lines.size()) - 1);
            firstLine_ = std::clamp(firstLine_ + (m.CharCode() == VK_NEXT ? page : -page), 0,
                                    std::max(0, int(lines.size()) - 1));
            MoveCaret(CharAt(Advance(li, caret_, lines), Format().top() + (target - firstLine_) * LineHeight(), nullptr),
                      ext);
        }
        break;
    case VK_DELETE:
        // Shift+Delete is the old key for cutting, as Shift+Insert below is for pasting and
        // Ctrl+Insert for copying. They go out as messages, like the Ctrl letters in CharDefault.
        if (ext && !ctrl) {
            Perform(WM_CUT, 0, 0);
        } else if (!(es_ & ES_READONLY)) {
            // With nothing selected, the character or word after the caret is selected first by
            // moving the anchor, and then removed like any selection. CR LF goes as a whole. At
            // the end of the text nothing happens.
            if (!hasSel) {
                int to = ctrl ? WordRight(caret_) : caret_ + 1;
                if (!ctrl && to < n && text_[to - 1] == u'\r' && text_[to] == u'\n')
                    ++to;
                if (caret_ >= n)
                    break;
                anchor_ = std::min(n, to);
            }
            // Counted as typing, so a run of deletions is undone in one step together with the
            // keys typed around it.
            ReplaceSelection(QString(), true, TUndoKind::Typing);
        }
        break;
    case VK_INSERT:
        if (ext && !ctrl)
            Perform(WM_PASTE, 0, 0);
        else if (ctrl && !ext)
            Perform(WM_COPY, 0, 0);
        break;
    default: break;
    }
}

void TCustomEdit::CharDefault(TMessage& m)
{
    const char16_t c = char16_t(m.CharCode());
    const bool readOnly = (es_ & ES_READONLY) != 0;
    switch (c) {
    case 1: SelectAll(); return;             // Ctrl+A
    case 3: Perform(WM_COPY, 0, 0); return;  // Ctrl+C
    case 22: Perform(WM_PASTE, 0, 0); return; // Ctrl+V
    case 24: Perform(WM_CUT, 0, 0); return;  // Ctrl+X
    case 26: Perform(WM_UNDO, 0, 0); return; // Ctrl+Z
    case 8:
        if (readOnly)
            return;
        // Backspace selects the character before the caret by moving the anchor and then removes
        // the selection, taking CR LF as one. At the start of the text there is nothing to remove.
        if (anchor_ == caret_) {
            if (caret_ == 0)
                return;
            int from = caret_ - 1;
            if (from > 0 && text_[from] == u'\n' && text_[from - 1] == u'\r')
                --from;
            anchor_ = from;
        }
        ReplaceSelection(QString(), true, TUndoKind::Typing);
        return;
    case 0x7F: // Ctrl+Backspace: the word before the caret
        if (readOnly)
            return;
        if (anchor_ == caret_)
            anchor_ = WordLeft(caret_);
        ReplaceSelection(QString(), true, TUndoKind::Typing);
        return;
    case '\r':
    case '\n':
        // A single line cannot take a break, so the key only beeps; a multi-line edit stores the
        // break as CR LF, which the rest of the code treats as one.
        if (!Multi()) {
            MessageBeep(0);
            return;
        }
        if (!readOnly)
            ReplaceSelection(QStringLiteral("\r\n"), true, TUndoKind::Typing);
        return;
    case '\t':
        if (Multi() && !readOnly)
            ReplaceSelection(QStringLiteral("\t"), true, TUndoKind::Typing);
        return;
    default: break;
    }
    // What is left of the control characters would show as rubbish in the text and is dropped
    // without a beep.
    if (c < 32)
        return;
    if (readOnly) {
        MessageBeep(0);
        return;
    }
    // The digit style is enforced on typed characters; a refused one leaves the text and the
    // selection as they were.
    if ((es_ & ES_NUMBER) && !(c >= '0' && c <= '9')) {
        ShowBalloon("Unacceptable Character", "You can only type a number here.", TTI_ERROR);
        MessageBeep(0);
        return;
    }
    ReplaceSelection(QString(QChar(c)), true, TUndoKind::Typing);
}

// the text as a whole: set, length, read
bool TCustomEdit::TextMessage(TMessage& m)
{
    // Each of these message groups answers true when it took the message, and DefaultHandler asks
    // them in turn until one does.
    switch (m.Msg) {
    case WM_SETTEXT: {
        const char* p = reinterpret_cast<const char*>(m.LParam);
        text_ = QString(); // the old text goes before the new one is made
        text_ = EditTextFromCodePage(p);
        if (limit_ < int(text_.size()) && false)
            text_.truncate(limit_);
        anchor_ = caret_ = 0;
        scrollX_ = 0;
        firstLine_ = 0;
        modified_ = false;
        canUndo_ = false;
        typing_ = false;
        Invalidate();
        SyncBars();
        Notify(EN_UPDATE);
        Notify(EN_CHANGE);
        m.Result = 1;
        break;
    }
    // The length is that of the text in the code page, in bytes and without the closing zero, to
    // match what WM_GETTEXT copies.
    case WM_GETTEXTLENGTH: m.Result = LRESULT(SOf(text_).size()); break;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(m.LParam);
        // wParam is the size of the buffer with the closing zero included. For "Hello" and a size
        // of 5, "Hell" and a zero are written and the answer is 4. A size of 0 writes nothing.
        const size_t room = size_t(m.WParam);
        if (!buffer || room == 0)
            break;
        const String t = SOf(text_);
        const size_t k = std::min(room - 1, t.size());
        std::copy_n(t.data(), k, buffer);
        buffer[k] = 0;
        m.Result = LRESULT(k);
        break;
    }
    default: return false;
    }
    return true;
}

// the mouse: caret, selection by dragging, a word by a double click
bool TCustomEdit::MouseMessage(TMessage& m)
{
    const int n = int(text_.size());
    switch (m.Msg) {
    case WM_LBUTTONDOWN: {
        if (balloon_.Shown)
            HideBalloon();
        // The focus comes before the caret and the drag flag, and the order matters: taking the
        // focus may select the whole text, and WM_SETFOCUS clears selecting_. Both would undo the
        // lines below if it came later.
        if (!Focused() && CanFocus())
            SetFocus();
        const bool ext = (m.Keys() & MK_SHIFT) != 0;
        MoveCaret(CharAt(m.XPos(), m.YPos(), nullptr), ext);
        selecting_ = true;
        break;
    }
    case WM_MOUSEMOVE:
        // Both are tested: the drag must have begun in this edit, and the button must still be
        // down, in case its release went elsewhere.
        if (selecting_ && (m.Keys() & MK_LBUTTON))
            MoveCaret(CharAt(m.XPos(), m.YPos(), nullptr), true);
        break;
    case WM_LBUTTONUP:
        selecting_ = false;
        break;
    case WM_LBUTTONDBLCLK: {
        // The word grows to both sides from the place clicked. Between two characters that belong
        // to no word both ends stay there, and only the caret is set.
        const int at = CharAt(m.XPos(), m.YPos(), nullptr);
        int a = at, b = at;
        while (a > 0 && IsWordChar(text_[a - 1]))
            --a;
        while (b < n && IsWordChar(text_[b]))
            ++b;
        SetSel(a, b);
        break;
    }
    default: return false;
    }
    return true;
}

// the clipboard and undo
bool TCustomEdit::ClipboardMessage(TMessage& m)
{
    switch (m.Msg) {
    case WM_COPY:
        // Masked text does not go to the clipboard, and WM_CUT below refuses it on the same
        // ground, so a cut cannot remove text that was not copied.
        if (anchor_ != caret_ && password_.isNull())
            QGuiApplication::clipboard()->setText(
                text_.mid(std::min(anchor_, caret_), std::abs(anchor_ - caret_)));
        break;
    case WM_CUT:
        if (anchor_ != caret_ && password_.isNull() && !(es_ & ES_READONLY)) {
            // Cutting is a copy followed by a clear, each sent as a message of its own; the clear
            // makes the one undo step.
            Perform(WM_COPY, 0, 0);
            Perform(WM_CLEAR, 0, 0);
        }
        break;
    case WM_CLEAR:
        if (anchor_ != caret_ && !(es_ & ES_READONLY))
            ReplaceSelection(QString(), true, TUndoKind::Step);
        break;
    case WM_PASTE:
        if (!(es_ & ES_READONLY)) {
            QString text = QGuiApplication::clipboard()->text();
            // Controls that take wide characters get the clipboard's text whole. For the others
            // the letters beyond the code page are left out and named to the user.
            if (!TakesWideCharacters() && !FitsCodePage(text))
                text = StdCtrlsPasteThatFits(text);
            if (!text.isEmpty())
                ReplaceSelection(text, true, TUndoKind::Step);
        }
        break;
    case WM_UNDO:
    case EM_UNDO:
        if (canUndo_) {
            typing_ = false;
            // The two texts change places, so a second undo brings the change back: "ab" with "a"
            // remembered becomes "a" with "ab" remembered, and then the other way round.
            std::swap(text_, undoText_);
            std::swap(caret_, undoCaret_);
            // The remembered caret is held within the text it now belongs to. typing_ is off, so
            // the next key starts a step of its own.
            caret_ = std::min(caret_, int(text_.size()));
            anchor_ = caret_;
            modified_ = true;
            ScrollCaret();
            Invalidate();
            Notify(EN_UPDATE);
            Notify(EN_CHANGE);
            m.Result = 1;
        }
        break;
    case EM_CANUNDO: m.Result = canUndo_ ? 1 : 0; break;
    case EM_EMPTYUNDOBUFFER:
        canUndo_ = typing_ = false;
        undoText_.clear();
        break;
    default: return false;
    }
    return true;
}

// the selection, the modified flag, the limit, the password character and read-only
bool TCustomEdit::StateMessage(TMessage& m)
{
    const int n = int(text_.size());
    switch (m.Msg) {
    case EM_GETSEL: {
        // The pointers receive the full positions, and either may be null. The result packs both
        // into 16 bits each, so there a position beyond 65535 reads as 65535.
        const DWORD a = DWORD(std::min(anchor_, caret_)), b = DWORD(std::max(anchor_, caret_));
        if (m.WParam)
            *reinterpret_cast<DWORD*>(m.WParam) = a;
        if (m.LParam)
            *reinterpret_cast<DWORD*>(m.LParam) = b;
        m.Result = MAKELONG(int(std::min<DWORD>(a, 0xFFFF)), int(std::min<DWORD>(b, 0xFFFF)));
        break;
    }
    case EM_SETSEL: {
        const int start = int(intptr_t(m.WParam)), end = int(m.LParam);
        // A start of -1 and an end below 0 mean different things: the first drops the selection
        // where the caret is, the second reaches to the end of the text. So (0, -1) selects all.
        if (start == -1) { // no selection; the caret stays
            SetSel(caret_, caret_);
            break;
        }
        SetSel(start, end < 0 ? n : end);
        break;
    }
    case EM_REPLACESEL: {
        const char* p = reinterpret_cast<const char*>(m.LParam);
        // A wParam other than 0 makes the replacement an undo step. It is not a user's action, so
        // text that does not fit at all still removes the selection and does not beep.
        ReplaceSelection(p ? ToQString(String(p)) : QString(), false, m.WParam != 0 ? TUndoKind::Step : TUndoKind::None);
        break;
    }
    case EM_GETMODIFY: m.Result = modified_ ? 1 : 0; break;
    case EM_SETMODIFY: modified_ = m.WParam != 0; break;
    // 0 lifts the limit to the largest value used here, and larger requests are cut to it, so that
    // the room worked out in ReplaceSelection stays within an int.
    case EM_LIMITTEXT: limit_ = m.WParam == 0 ? 0x7FFFFFFE : int(std::min<WPARAM>(m.WParam, 0x7FFFFFFE)); break;
    case EM_GETLIMITTEXT: m.Result = limit_; break;
    case EM_SETPASSWORDCHAR:
        if (!Multi()) {
            // The mask, the edit's flags and the window style change together. WM_STYLECHANGED
            // rebuilds the flags from style_, so a bit missing there would be lost at the next
            // change of style. A character of 0 shows the text again.
            password_ = m.WParam ? QChar(char16_t(m.WParam)) : QChar();
            es_ = m.WParam ? (es_ | ES_PASSWORD) : (es_ & ~DWORD(ES_PASSWORD));
            style_ = m.WParam ? (style_ | ES_PASSWORD) : (style_ & ~DWORD(ES_PASSWORD));
            ScrollCaret();
            Invalidate();
        }
        break;
    case EM_GETPASSWORDCHAR: m.Result = password_.isNull() ? 0 : password_.unicode(); break;
    case EM_SETREADONLY:
        // Set in both places for the same reason: es_ is what the editing code asks, and style_ is
        // what a later change of style starts from.
        es_ = m.WParam ? (es_ | ES_READONLY) : (es_ & ~DWORD(ES_READONLY));
        style_ = m.WParam ? (style_ | ES_READONLY) : (style_ & ~DWORD(ES_READONLY));
        Invalidate();
        m.Result = 1;
        break;
    default: return false;
    }
    return true;
}

// the formatting rectangle and the margins
bool TCustomEdit::FormatRectMessage(TMessage& m)
{
    switch (m.Msg) {
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(m.LParam)) {
            const QRect f = Format();
            *r = RECT{f.left(), f.top(), f.right() + 1, f.bottom() + 1};
        }
        break;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (auto* r = reinterpret_cast<const RECT*>(m.LParam)) {
            // The counterpart of EM_GETRECT above: the RECT's far edges lie outside, the QRect's
            // inside, hence the 1 taken off.
            formatRect_ = QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1));
            formatRectSet_ = true;
        } else {
            formatRectSet_ = false;
        }
        ScrollCaret();
        // EM_SETRECTNP differs only in that this request for a repaint is left out.
        if (m.Msg == EM_SETRECT)
            Invalidate();
        break;
    case EM_SETMARGINS:
        // wParam says which of the two margins to set, and the other one stays. A value of
        // EC_USEFONTINFO gives 1 pixel here. A rectangle set before is dropped, because the
        // margins work through the default one.
        if (m.WParam & EC_LEFTMARGIN)
            leftMargin_ = LOWORD(uintptr_t(m.LParam)) == EC_USEFONTINFO ? 1 : LOWORD(uintptr_t(m.LParam));
        if (m.WParam & EC_RIGHTMARGIN)
            rightMargin_ = HIWORD(uintptr_t(m.LParam)) == EC_USEFONTINFO ? 1 : HIWORD(uintptr_t(m.LParam));
        formatRectSet_ = false;
        ScrollCaret();
        Invalidate();
        break;
    case EM_GETMARGINS: m.Result = MAKELONG(leftMargin_, rightMargin_); break;
    case EM_SCROLLCARET: ScrollCaret(); Invalidate(); m.Result = 1; break;
    default: return false;
    }
    return true;
}

// lines and positions
bool TCustomEdit::LineMessage(TMessage& m)
{
    const int n = int(text_.size());
    switch (m.Msg) {
    case EM_GETLINECOUNT: m.Result = LRESULT(Lines().size()); break;
    case EM_GETFIRSTVISIBLELINE: m.Result = Multi() ? firstLine_ : 0; break;
    case EM_LINEFROMCHAR: {
        // A negative index asks for the line where the selection starts; an index past the text
        // counts as its end.
        const int index = int(intptr_t(m.WParam)) < 0 ? std::min(anchor_, caret_) : int(intptr_t(m.WParam));
        m.Result = LineOf(std::min(index, n), Lines());
        break;
    }
    case EM_LINEINDEX: {
        const auto lines = Lines();
        // Here a negative number means the caret's line, not the selection's start as in
        // EM_LINEFROMCHAR. A line beyond the last gives -1.
        const int li = int(intptr_t(m.WParam)) < 0 ? LineOf(caret_, lines) : int(intptr_t(m.WParam));
        m.Result = li < int(lines.size()) ? lines[size_t(li)].start : -1;
        break;
    }
    case EM_LINELENGTH: {
        const auto lines = Lines();
        const int index = int(intptr_t(m.WParam));
        m.Result = lines[size_t(LineOf(index < 0 ? caret_ : std::min(index, n), lines))].length;
        break;
    }
    case EM_GETLINE: {
        const auto lines = Lines();
        const int li = int(m.WParam);
        auto* buffer = reinterpret_cast<char*>(m.LParam);
        if (li < 0 || li >= int(lines.size()) || !buffer)
            break;
        // the first WORD of the buffer gives its size; the line is not terminated
        const size_t room = *reinterpret_cast<WORD*>(buffer);
        const String line = SOf(text_.mid(lines[size_t(li)].start, lines[size_t(li)].length));
        const size_t k = std::min(room, line.size());
        std::copy_n(line.data(), k, buffer);
        m.Result = LRESULT(k);
        break;
    }
    case EM_LINESCROLL:
        if (Multi()) {
            // Scrolling by message may go on until only the last line is left in view, further
            // than the bar or the wheel goes, which stop at a full page.
            firstLine_ = std::clamp(firstLine_ + int(m.LParam), 0, std::max(0, int(Lines().size()) - 1));
            Invalidate();
            SyncBars();
        }
        m.Result = 1;
        break;
    case EM_POSFROMCHAR: {
        const int index = int(m.WParam);
        // Only characters that exist have a position; the end of the text, where the caret can
        // stand, gives -1.
        if (index < 0 || index >= n) {
            m.Result = -1;
            break;
        }
        const QPoint p = PosOf(index);
        m.Result = MAKELONG(p.x(), p.y());
        break;
    }
    case EM_CHARFROMPOS: {
        const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) {
            m.Result = -1;
            break;
        }
        int line = 0;
        const int index = CharAt(x, y, &line);
        // The character's index is in the low word and its line in the high word.
        m.Result = MAKELONG(index, line);
        break;
    }
    default: return false;
    }
    return true;
}

void TCustomEdit::DefaultHandler(TMessage& m)
{
    // the edit window's procedure needs the window: a message to it creates it first
    HandleNeeded();
    if (TextMessage(m) || MouseMessage(m) || ClipboardMessage(m) || StateMessage(m) || FormatRectMessage(m) ||
        LineMessage(m))
        return;
    switch (m.Msg) {
    case WM_GETDLGCODE:
        // These answers tell the form which keys to leave to the edit: characters and arrows in
        // any case, and all keys, Return among them, for a multi-line edit. The memo trims the
        // answer in its Dispatch.
        m.Result = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (Multi() ? DLGC_WANTALLKEYS : 0);
        break;
    case WM_KEYDOWN:
        // Pressing Shift, Ctrl or Alt alone is not input yet, so the balloon stays up.
        if (balloon_.Shown && m.WParam != VK_SHIFT && m.WParam != VK_CONTROL && m.WParam != VK_MENU)
            HideBalloon();
        KeyDownDefault(m);
        break;
    case WM_CHAR:
        if (balloon_.Shown)
            HideBalloon();
        CharDefault(m);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (m.Msg == WM_KILLFOCUS && balloon_.Shown)
            HideBalloon();
        selecting_ = false;
        typing_ = false; // typing after the focus comes back is a step of its own
        Invalidate();
        Notify(m.Msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
        break;
    case EM_SHOWBALLOONTIP:
        if (auto* tip = reinterpret_cast<const EDITBALLOONTIP*>(m.LParam)) {
            // Missing strings are replaced by empty ones, as the String parameters cannot be made
            // from null.
            ShowBalloon(tip->pszTitle ? tip->pszTitle : "", tip->pszText ? tip->pszText : "", tip->ttiIcon);
            m.Result = 1;
        }
        break;
    case WM_NCCALCSIZE:
        // the edge lies inside the client area, unless scroll bars stand within it
        if (!EdgeInClient())
            TWinControl::DefaultHandler(m);
        break;
    case WM_VSCROLL: ScrollBarMessage(SB_VERT, m); break;
    case WM_HSCROLL: ScrollBarMessage(SB_HORZ, m); break;
    case EM_HIDEBALLOONTIP:
        HideBalloon();
        m.Result = 1;
        break;
    case WM_STYLECHANGED:
        // Whether the edit is multi-line is settled at its creation: that bit comes from the
        // present flags, while the other styles follow the window's new style.
        if (m.WParam == WPARAM(GWL_STYLE))
            ApplyStyle((es_ & ES_MULTILINE) | (style_ & ~DWORD(ES_MULTILINE)));
        break;
    case WM_SIZE:
        // A new width can wrap the lines differently and a new height shows more or fewer of them,
        // so the caret is brought into view again and the bars are adjusted.
        ScrollCaret();
        break;
    default: TWinControl::DefaultHandler(m); break;
    }
}

namespace {
// Draws the edit's text with every character it holds (the canvas's single-byte text would turn
// characters beyond the code page into '?').
void EditTextOut(TCanvas* c, int x, int y, const QString& text)
{
    c->TextOut(x, y, String()); // brings the canvas's font, colours and mode into the context
    TextOutW(c->Handle(), x, y, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
}
} // namespace

void TCustomEdit::PaintWindow(HDC dc)
{
    TCanvas* c = canvas_.get();
    // The canvas only borrows the device context for this call. It is taken away again at the end
    // and on an exception, so the canvas does not keep a context that is no longer valid.
    c->SetHandle(dc);
    try {
        const TRect client = ClientRect();
        c->Brush->Style = bsSolid;
        c->Brush->Color = Color();
        c->FillRect(client);
        if (EdgeInClient()) {
            RECT r = client;
            DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        }
        c->Font->Assign(Font());
        if (!Enabled())
            c->Font->Color = clGrayText;
        const QRect f = Format();
        const auto lines = Lines();
        const QString shown = Shown();
        const int h = LineHeight();
        // Without the focus the selection is hidden unless the style says otherwise, although
        // anchor_ and caret_ still hold it.
        const bool showSel = anchor_ != caret_ && (Focused() || (es_ & ES_NOHIDESEL));
        const int s0 = std::min(anchor_, caret_), s1 = std::max(anchor_, caret_);
        const QFontMetrics fm(EditFont());
        // Text scrolled sideways or cut off at the foot must not run over the edge and the
        // margins, so drawing is held to the formatting rectangle. Selecting a region copies it,
        // which is why it can be deleted at once.
        const HRGN clip = CreateRectRgn(f.left(), f.top(), f.right() + 1, f.bottom() + 1);
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
        for (int li = firstLine_; li < int(lines.size()); ++li) {
            const int y = f.top() + (li - firstLine_) * h;
            if (y > f.bottom())
                break;
            const Line& l = lines[size_t(li)];
            const int left = LineLeft(li, lines);
            // A clear brush draws the letters without their background, so they do not wipe out
            // what lies beneath.
            c->Brush->Style = bsClear;
            EditTextOut(c, left, y, shown.mid(l.start, l.length));
            if (showSel && s0 < l.start + l.length && s1 > l.start) {
                // The part of the selection that falls on this line: for a line from 4 to 9 and a
                // selection from 2 to 6 it is 4 to 6. That part is filled and written a second
                // time in the highlight colours, over the line already drawn.
                const int a = std::max(s0, l.start), b = std::min(s1, l.start + l.length);
                const int xa = left + fm.horizontalAdvance(shown.mid(l.start, a - l.start));
                const int xb = left + fm.horizontalAdvance(shown.mid(l.start, b - l.start));
                c->Brush->Style = bsSolid;
                c->Brush->Color = clHighlight;
                c->FillRect(TRect(xa, y, xb, y + h));
                const TColor text = c->Font->Color;
                c->Font->Color = clHighlightText;
                c->Brush->Style = bsClear;
                EditTextOut(c, xa, y, shown.mid(a, b - a));
                // The text colour goes back for the lines that follow, which may be the grey of a
                // disabled edit.
                c->Font->Color = text;
            }
        }
        if (Focused() && Enabled()) {
            // The caret is a drawn line and part of the painting, so a move shows only after
            // Invalidate, which SetSel calls.
            const QPoint p = PosOf(caret_);
            c->Pen->Color = clWindowText;
            c->Pen->Width = 1;
            c->MoveTo(p.x(), p.y());
            c->LineTo(p.x(), p.y() + h);
        }
        SelectClipRgn(dc, nullptr);
    } catch (...) {
        c->SetHandle(nullptr);
        throw;
    }
    c->SetHandle(nullptr);
}

// ---------------------------------------------------------------- TCustomMemo

namespace {
// The lines of a memo as a string list over its text.
class TMemoStrings : public TStrings {
public:
    // Keeps no lines of its own: each access splits the memo's whole text, and a Get does so
    // twice, as Checked counts the lines too. Loops over a long memo cost accordingly. Changes
    // rebuild the text and pass it through SetText.
    explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}
    int Count() const override { return int(Split().size()); }
    String Get(int index) const override { return Split().at(Checked(index)); }
    void Put(int index, const String& s) override
    {
        auto lines = Split();
        lines.at(Checked(index)) = s;
        Join(lines);
    }
    TObject* GetObject(int) const override { return nullptr; }
    void PutObject(int, TObject*) override {}
    void Insert(int index, const String& s) override
    {
        auto lines = Split();
        // An index equal to the count adds the line at the end.
        if (index < 0 || index > int(lines.size()))
            throw EStringListError(Format("List index out of bounds (%d)", {index}));
        lines.insert(lines.begin() + index, s);
        Join(lines);
    }
    void Delete(int index) override
    {
        auto lines = Split();
        lines.erase(lines.begin() + Checked(index));
        Join(lines);
    }
    void Clear() override { memo_->SetText(String()); }

private:
    size_t Checked(int index) const
    {
        if (index < 0 || index >= Count())
            throw EStringListError(Format("List index out of bounds (%d)", {index}));
        return size_t(index);
    }
    std::vector<String> Split() const
    {
        std::vector<String> lines;
        const String text = memo_->Text();
        // Empty text has no lines, and a break at the very end adds none: "a\r\nb\r\n" gives "a"
        // and "b". The edit's own Lines() counts one more there, the empty line behind the last
        // break, so Count and EM_GETLINECOUNT can differ.
        if (text.empty())
            return lines;
        size_t start = 0;
        while (start <= text.size()) {
            const size_t brk = text.find('\n', start);
            if (brk == String::npos) {
                if (start < text.size())
                    lines.push_back(text.substr(start));
                break;
            }
            size_t end = brk;
            if (end > start && text[end - 1] == '\r')
                --end;
            lines.push_back(text.substr(start, end - start));
            start = brk + 1;
        }
        return lines;
    }
    void Join(const std::vector<String>& lines)
    {
        // The last line is ended with a break too, which Split leaves out of account, so splitting
        // and joining give the same lines back. SetText puts the caret at the start and drops the
        // undo step whenever the text differs.
        String text;
        for (const String& l : lines)
            text += l + "\r\n";
        memo_->SetText(text);
    }
    TCustomMemo* memo_;
};
} // namespace

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this))
{
    SetBounds(0, 0, 185, 89);
    AutoSelect = false;
    // the window is multi-line from the start (its creation makes it so again)
    TCreateParams params;
    // Within this constructor the call reaches the memo's CreateParams and not that of a class
    // derived from it, so the multi-line flag is in es_ before any window exists and Multi()
    // answers rightly.
    CreateParams(params);
    ApplyStyle(params.Style);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::CreateParams(TCreateParams& params)
{
    TCustomEdit::CreateParams(params);
    params.Style |= ES_MULTILINE | ES_WANTRETURN;
    // The base class has just set the bit for any edit; taking it out is what makes Lines() wrap.
    // The base must therefore be called first.
    if (wordWrap_)
        params.Style &= ~DWORD(ES_AUTOHSCROLL);
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth)
        params.Style |= WS_VSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
        params.Style |= WS_HSCROLL;
}

void TCustomMemo::Dispatch(TMessage& m)
{
    if (m.Msg == WM_GETDLGCODE) {
        // The edit's answer is taken first and then adjusted. Without WantReturns the claim to all
        // keys is withdrawn, so Return can go to the form's default button; Tab is claimed by
        // WantTabs alone.
        TCustomEdit::Dispatch(m);
        if (WantTabs)
            m.Result |= DLGC_WANTTAB;
        else
            m.Result &= ~LRESULT(DLGC_WANTTAB);
        if (!WantReturns)
            m.Result &= ~LRESULT(DLGC_WANTALLKEYS);
        return;
    }
    TCustomEdit::Dispatch(m);
}

void TCustomMemo::SetWordWrap(bool on)
{
    if (on == wordWrap_)
        return;
    wordWrap_ = on;
    // Wrapping is a style bit read at creation, so the new window brings it into es_ through
    // CreateWindowHandle, with the caret and the scroll position back at the start.
    RecreateWnd();
    Invalidate();
}

void TCustomMemo::SetScrollBars(TScrollStyle bars)
{
    scrollBars_ = bars;
    RecreateWnd();
}

TPoint TCustomMemo::CaretPos() const
{
    auto* self = const_cast<TCustomMemo*>(this);
    DWORD start = 0, end = 0;
    self->Perform(EM_GETSEL, WPARAM(&start), LPARAM(&end));
    const int line = int(self->Perform(EM_LINEFROMCHAR, WPARAM(-1), 0));
    const int lineStart = int(self->Perform(EM_LINEINDEX, WPARAM(line), 0));
    return TPoint(int(start) - lineStart, line);
}

// ---------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, new TCheckBoxHost)
{
    TabStop = true;
}

void TCheckBox::Dispatch(TMessage& m)
{
    if (m.Msg == CM_DIALOGCHAR && IsAccel(m.CharCode(), Caption()) && CanFocus()) {
        SetFocus();
        // The new state makes Qt emit toggled, which runs Click, so the accelerator has the effect
        // of a mouse click without calling Click here.
        SetChecked(!Checked());
        m.Result = 1;
        return;
    }
    // The base class goes first, so that Color() already gives the new colour when the palette is
    // built from it.
    TWinControl::Dispatch(m);
    if (m.Msg == CM_COLORCHANGED) {
        // once coloured, the box is opaque, as a native box is: it paints its whole area in its
        // colour, over whatever its parent drew below it
        QPalette palette = Widget()->palette();
        palette.setColor(QPalette::Window, ColorRefToQColor(ColorToColorRef(Color())));
        Widget()->setPalette(palette);
        Widget()->setBackgroundRole(QPalette::Window);
        Widget()->setAutoFillBackground(true);
    }
}

QCheckBox* TCheckBox::Widget() const { return static_cast<QCheckBox*>(Host()); }
bool TCheckBox::Checked() const { return Widget()->isChecked(); }
// Click runs from here as well when the state really changes, by way of the host's toggled signal;
// handlers must expect it from code that only sets the box.
void TCheckBox::SetChecked(bool on) { Widget()->setChecked(on); }

// ---------------------------------------------------------------- TComboBox

// ---------------------------------------------------------------- TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner, TComboBoxStyle style)
    : TWinControl(owner, new TComboBoxHost)
{
    TabStop = true;
    // The list of items works on the widget and has to exist before item messages arrive, because
    // ItemMessage adds, inserts, deletes and clears through it.
    items_ = std::make_unique<TComboBoxStrings>(Widget());
    SetStyle(style);
    SetDropDownCount(8);
}

TCustomComboBox::~TCustomComboBox() = default;

QComboBox* TCustomComboBox::Widget() const { return static_cast<QComboBox*>(Host()); }
int TCustomComboBox::ItemIndex() const { return Widget()->currentIndex(); }
void TCustomComboBox::SetItemIndex(int index)
{
    // An index past the last item takes the selection away and raises no error.
    Widget()->setCurrentIndex(index < Widget()->count() ? index : -1);
}
void TCustomComboBox::SetDropDownCount(int count)
{
    dropDownCount_ = count;
    // Qt gets at least 1, while the property keeps the number it was given.
    Widget()->setMaxVisibleItems(count > 0 ? count : 1);
}
String TCustomComboBox::Text() const { return FromQString(Widget()->currentText()); }

WideString TCustomComboBox::WideText() const { return QStringToWide(Widget()->currentText()); }

void TCustomComboBox::SetWideText(const WideString& text)
{
    // An editable box takes any text. In a plain list the text can only pick an item: the first
    // that matches, case ignored, and if none does, findText gives -1 and the selection is
    // removed. SetText follows the same rule.
    if (Widget()->isEditable())
        Widget()->setEditText(WideToQString(text));
    else
        Widget()->setCurrentIndex(Widget()->findText(WideToQString(text), Qt::MatchFixedString));
}

WideString TCustomComboBox::WideItem(int index) const
{
    if (index < 0 || index >= Widget()->count())
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    return QStringToWide(Widget()->itemText(index));
}

void TListBox::PutWideItem(int index, const WideString& text)
{
    if (index < 0 || index >= Widget()->count())
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    Widget()->item(index)->setText(WideToQString(text));
}

void TCustomComboBox::PutWideItem(int index, const WideString& text)
{
    if (index < 0 || index >= Widget()->count())
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    Widget()->setItemText(index, WideToQString(text));
}

void TCustomComboBox::InsertWideItem(int index, const WideString& text)
{
    // The empty item goes in through items_, which checks the index and keeps Qt from selecting
    // the first item of an empty box. The wide text is written afterwards, since Insert takes only
    // text of the code page.
    items_->Insert(index, String());
    Widget()->setItemText(index, WideToQString(text));
}

void TCustomComboBox::SetText(const String& text)
{
    if (Widget()->isEditable())
        Widget()->setEditText(ToQString(text));
    else
        Widget()->setCurrentIndex(Widget()->findText(ToQString(text), Qt::MatchFixedString));
}

void TCustomComboBox::SetStyle(TComboBoxStyle style)
{
    style_ = style;
    const bool editable = style != csDropDownList;
    // csDropDown and csSimple are both editable, so going from one to the other leaves the widget
    // as it is and keeps its line edit.
    if (editable == Widget()->isEditable())
        return;
    Widget()->setEditable(editable);
    if (editable) {
        // Qt would otherwise add the typed text to the items on Return. The new line edit also
        // needs its event filter and its length limit again, as it knows nothing of the former
        // one's.
        Widget()->setInsertPolicy(QComboBox::NoInsert);
        static_cast<TComboBoxHost*>(Widget())->ConnectEditor();
        SetMaxLength(maxLength_);
    }
}

bool TCustomComboBox::DroppedDown() const { return const_cast<TCustomComboBox*>(this)->Perform(CB_GETDROPPEDSTATE, 0, 0) != 0; }
void TCustomComboBox::SetDroppedDown(bool on) { Perform(CB_SHOWDROPDOWN, on ? 1 : 0, 0); }

void TCustomComboBox::SetMaxLength(int length)
{
    // Kept in the field too, because a box without a line edit cannot take it now; SetStyle
    // applies it when one is made.
    maxLength_ = std::max(0, length);
    Perform(CB_LIMITTEXT, WPARAM(maxLength_), 0);
}

int TCustomComboBox::SelStart() const
{
    DWORD start = 0;
    const_cast<TCustomComboBox*>(this)->Perform(CB_GETEDITSEL, WPARAM(&start), 0);
    return int(start);
}

int TCustomComboBox::SelLength() const
{
    DWORD start = 0, end = 0;
    const_cast<TCustomComboBox*>(this)->Perform(CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
    return int(end - start);
}

void TCustomComboBox::SetSelStart(int start) { Perform(CB_SETEDITSEL, 0, MAKELPARAM(start, start)); }
void TCustomComboBox::SetSelLength(int length)
{
    const int start = SelStart();
    Perform(CB_SETEDITSEL, 0, MAKELPARAM(start, start + length));
}
String TCustomComboBox::SelText() const
{
    QLineEdit* line = Widget()->lineEdit();
    return line ? FromQString(line->selectedText()) : String();
}
// The high word of -1 is read back as a signed 16-bit number and stands for the end of the text.
void TCustomComboBox::SelectAll() { Perform(CB_SETEDITSEL, 0, MAKELPARAM(0, -1)); }

void TCustomComboBox::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.WinClassName = "COMBOBOX";
    params.Style |= DWORD(WS_VSCROLL) | DWORD(CBS_AUTOHSCROLL) |
                    (style_ == csDropDownList ? CBS_DROPDOWNLIST : style_ == csSimple ? CBS_SIMPLE : CBS_DROPDOWN);
}

void TCustomComboBox::Notify(UINT code)
{
    if (TWinControl* p = Parent())
        p->Perform(WM_COMMAND, MAKEWPARAM(0, int(code)), LPARAM(Host()));
    else
        Perform(CN_COMMAND, MAKEWPARAM(0, int(code)), LPARAM(Host()));
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Select()
{
    // OnSelect takes the place of the change event: with it assigned, a choice from the list does
    // not call Change, so OnChange stays silent unless the text is edited.
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TCustomComboBox::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TCustomComboBox::Dispatch(TMessage& m)
{
    if (m.Msg == CN_COMMAND) {
        switch (HIWORD(m.WParam)) {
        case CBN_SELCHANGE: {
            // A click handler may destroy the box, for example by closing its form; Select is
            // called only if the control still exists.
            const auto alive = Life();
            Click();
            if (*alive)
                Select();
            break;
        }
        case CBN_EDITCHANGE: Change(); break;
        case CBN_DROPDOWN: DropDown(); break;
        case CBN_CLOSEUP: CloseUp(); break;
        default: break;
        }
        // The notices end here; the base class does not see a combo's CN_COMMAND.
        return;
    }
    TWinControl::Dispatch(m);
}

// the items of the list: count, selection, adding, deleting, reading and finding
bool TCustomComboBox::ItemMessage(TMessage& m)
{
    QComboBox* box = Widget();
    auto itemText = [&](WPARAM i) { return FromQString(box->itemText(int(i))); };
    auto find = [&](WPARAM start, const char* text, bool exact) -> LRESULT {
        const QString wanted = ToQString(String(text ? text : ""));
        const int n = box->count();
        // The search begins behind the given item and goes round to it last: with 5 items and a
        // start of 3 the order is 4, 0, 1, 2, 3. A start of -1 begins at the first item. In an
        // empty list the loop does not run, so there is no division by 0.
        const int first = int(intptr_t(start)) < 0 ? 0 : int(start) + 1;
        for (int k = 0; k < n; ++k) {
            const int i = (first + k) % n;
            const QString item = box->itemText(i);
            // Case is ignored in both searches; the exact one compares the whole item, the other
            // only its beginning.
            if (exact ? item.compare(wanted, Qt::CaseInsensitive) == 0 : item.startsWith(wanted, Qt::CaseInsensitive))
                return i;
        }
        return CB_ERR;
    };
    switch (m.Msg) {
    case CB_GETCOUNT: m.Result = box->count(); break;
    case CB_GETCURSEL: m.Result = box->currentIndex() < 0 ? CB_ERR : box->currentIndex(); break;
    case CB_SETCURSEL:
        // An index outside the list clears the selection and answers CB_ERR, also when clearing
        // was the purpose. No CBN_SELCHANGE follows from either branch.
        if (int(intptr_t(m.WParam)) < 0 || int(m.WParam) >= box->count()) {
            box->setCurrentIndex(-1);
            m.Result = CB_ERR;
        } else {
            box->setCurrentIndex(int(m.WParam));
            m.Result = LRESULT(m.WParam);
        }
        break;
    case CB_ADDSTRING:
        items_->Add(m.LParam ? String(reinterpret_cast<const char*>(m.LParam)) : String());
        m.Result = box->count() - 1;
        break;
    case CB_INSERTSTRING: {
        // A negative index appends; one past the end is refused before Insert could raise an
        // exception.
        const int at = int(intptr_t(m.WParam)) < 0 ? box->count() : int(m.WParam);
        if (at > box->count()) {
            m.Result = CB_ERR;
            break;
        }
        items_->Insert(at, m.LParam ? String(reinterpret_cast<const char*>(m.LParam)) : String());
        m.Result = at;
        break;
    }
    case CB_DELETESTRING:
        if (int(m.WParam) < 0 || int(m.WParam) >= box->count()) {
            m.Result = CB_ERR;
            break;
        }
        items_->Delete(int(m.WParam));
        // The answer is the number of items that are left.
        m.Result = box->count();
        break;
    case CB_RESETCONTENT: items_->Clear(); break;
    case CB_GETLBTEXTLEN:
        m.Result = int(m.WParam) < box->count() ? LRESULT(itemText(m.WParam).size()) : CB_ERR;
        break;
    case CB_GETLBTEXT: {
        if (int(m.WParam) >= box->count() || !m.LParam) {
            m.Result = CB_ERR;
            break;
        }
        const String t = itemText(m.WParam);
        auto* buffer = reinterpret_cast<char*>(m.LParam);
        // The message carries no buffer size: the caller must provide room for the length
        // CB_GETLBTEXTLEN gives, plus one for the closing zero.
        std::copy_n(t.data(), t.size(), buffer);
        buffer[t.size()] = 0;
        m.Result = LRESULT(t.size());
        break;
    }
    case CB_FINDSTRING: m.Result = find(m.WParam, reinterpret_cast<const char*>(m.LParam), false); break;
    case CB_FINDSTRINGEXACT: m.Result = find(m.WParam, reinterpret_cast<const char*>(m.LParam), true); break;
    case CB_SELECTSTRING:
        m.Result = find(m.WParam, reinterpret_cast<const char*>(m.LParam), false);
        // Selecting by message moves the current item without a notice, like CB_SETCURSEL.
        if (m.Result != CB_ERR)
            box->setCurrentIndex(int(m.Result));
        break;
    case CB_GETITEMDATA:
        m.Result = int(m.WParam) < box->count() ? LRESULT(box->itemData(int(m.WParam)).value<quintptr>()) : CB_ERR;
        break;
    case CB_SETITEMDATA:
        if (int(m.WParam) >= box->count()) {
            m.Result = CB_ERR;
            break;
        }
        box->setItemData(int(m.WParam), QVariant::fromValue(quintptr(m.LParam)));
        break;
    default: return false;
    }
    return true;
}

// the drop-down list and the edit field: shown, selection, limit, heights and widths
bool TCustomComboBox::DropDownMessage(TMessage& m)
{
    QComboBox* box = Widget();
    QLineEdit* line = box->lineEdit();
    switch (m.Msg) {
    case CB_SHOWDROPDOWN:
        // The list's state is compared first, so asking for what is already so opens or closes
        // nothing and sends no second notice.
        if (m.WParam && !box->view()->isVisible())
            box->showPopup();
        else if (!m.WParam && box->view()->isVisible())
            box->hidePopup();
        m.Result = 1;
        break;
    case CB_GETDROPPEDSTATE: m.Result = box->view() && box->view()->isVisible() ? 1 : 0; break;
    case CB_LIMITTEXT:
        // 0 means the largest length, 32767, which is also the cap on larger values. Without a
        // line edit the message is still answered with 1.
        if (line)
            line->setMaxLength(m.WParam == 0 ? 32767 : int(std::min<WPARAM>(m.WParam, 32767)));
        m.Result = 1;
        break;
    case CB_GETEDITSEL: {
        DWORD a = 0, b = 0;
        if (line) {
            // Without a selection both ends are the cursor's position, so SelStart follows the
            // cursor and SelLength is 0.
            a = DWORD(line->hasSelectedText() ? line->selectionStart() : line->cursorPosition());
            b = DWORD(line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition());
        }
        if (m.WParam)
            *reinterpret_cast<DWORD*>(m.WParam) = a;
        if (m.LParam)
            *reinterpret_cast<DWORD*>(m.LParam) = b;
        m.Result = MAKELONG(int(a), int(b));
        break;
    }
    case CB_SETEDITSEL:
        if (!line) {
            m.Result = CB_ERR;
            break;
        }
        {
            const int n = int(line->text().size());
            // Both words are read as signed numbers: a negative start removes the selection, a
            // negative end means the end of the text. For "hello", (1, -1) selects from 1 to 5.
            // Ends beyond the text are cut to its length.
            const int a = int(int16_t(LOWORD(uintptr_t(m.LParam)))), b = int(int16_t(HIWORD(uintptr_t(m.LParam))));
            if (a < 0) {
                line->deselect();
            } else {
                const int from = std::min(a, n), to = b < 0 ? n : std::min(b, n);
                line->setSelection(from, to - from);
            }
        }
        m.Result = 1;
        break;
    case CB_SETITEMHEIGHT: itemHeight_ = int(m.LParam); break;
    case CB_GETITEMHEIGHT: m.Result = itemHeight_; break;
    case CB_SETDROPPEDWIDTH:
        box->view()->setMinimumWidth(int(m.WParam));
        m.Result = LRESULT(m.WParam);
        break;
    case CB_GETDROPPEDWIDTH: m.Result = std::max(box->view()->minimumWidth(), box->width()); break;
    case CB_GETDROPPEDCONTROLRECT:
        if (auto* r = reinterpret_cast<RECT*>(m.LParam)) {
            // In screen coordinates, from the top of the closed box to the foot of the list
            // beneath it.
            const QPoint g = box->mapToGlobal(QPoint(0, 0));
            *r = RECT{g.x(), g.y(), g.x() + box->width(), g.y() + box->height() + box->view()->height()};
        }
        m.Result = 1;
        break;
    default: return false;
    }
    return true;
}

void TCustomComboBox::DefaultHandler(TMessage& m)
{
    // The item and drop-down groups come first; what follows is the keyboard, the clipboard and
    // the text as a whole.
    if (ItemMessage(m) || DropDownMessage(m))
        return;
    auto* host = static_cast<TComboBoxHost*>(Widget());
    QComboBox* box = Widget();
    QLineEdit* line = box->lineEdit();
    switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS; break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // The lambda is the way back to Qt: a key that is to have the widget's own effect goes
        // through ApplyKey, which keeps it from becoming a message again.
        TextControlKeyDown(*this, m, [host](QKeyEvent* e) { host->ApplyKey(e); });
        break;
    }
    case WM_CHAR: {
        const char16_t c = char16_t(m.CharCode());
        switch (c) {
        case 1: if (line) line->selectAll(); return;
        case 3: Perform(WM_COPY, 0, 0); return;
        case 22: Perform(WM_PASTE, 0, 0); return;
        case 24: Perform(WM_CUT, 0, 0); return;
        case 26: Perform(WM_UNDO, 0, 0); return;
        default: break;
        }
        if (!line) {
            if (c >= 32) { // the list's own search by the typed text
                // A list without an edit field searches by the key event's text, so the character
                // is wrapped in an event with no real key code.
                QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
                host->ApplyKey(&e);
            }
            return;
        }
        if (c != 8 && c < 32)
            return;
        // The line edit's textEdited is held back meanwhile, and the two notices are then sent
        // once and in order, EDITUPDATE before EDITCHANGE.
        host->applying = true;
        if (c == 8)
            line->backspace();
        else
            line->insert(QString(QChar(c)));
        host->applying = false;
        Notify(CBN_EDITUPDATE);
        Notify(CBN_EDITCHANGE);
        break;
    }
    case WM_COPY: if (line) line->copy(); break;
    case WM_CUT:
    case WM_CLEAR:
    case WM_PASTE:
    case WM_UNDO:
        if (line && !line->isReadOnly()) {
            QString pasted;
            // The clipboard is read, and any message about refused letters shown, before applying
            // is set; keys pressed during that dialog are thus not mistaken for applied ones.
            if (m.Msg == WM_PASTE) {
                pasted = QGuiApplication::clipboard()->text();
                if (!TakesWideCharacters() && !FitsCodePage(pasted))
                    pasted = StdCtrlsPasteThatFits(pasted);
            }
            // The notice is sent only if the text really changed: an undo with nothing to take
            // back or a cut without a selection stays silent.
            const QString before = line->text();
            host->applying = true;
            if (m.Msg == WM_CUT)
                line->cut();
            else if (m.Msg == WM_CLEAR)
                line->del();
            else if (m.Msg == WM_PASTE)
                line->insert(pasted);
            else
                line->undo();
            host->applying = false;
            if (line->text() != before)
                Notify(CBN_EDITCHANGE);
        }
        break;
    case WM_SETTEXT:
        SetText(m.LParam ? String(reinterpret_cast<const char*>(m.LParam)) : String());
        m.Result = 1;
        break;
    case WM_GETTEXTLENGTH: m.Result = LRESULT(Text().size()); break;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(m.LParam);
        if (!buffer || m.WParam == 0)
            break;
        const String t = Text();
        const size_t k = std::min(size_t(m.WParam) - 1, t.size());
        std::copy_n(t.data(), k, buffer);
        buffer[k] = 0;
        m.Result = LRESULT(k);
        break;
    }
    default: TWinControl::DefaultHandler(m); break;
    }
}

// ---------------------------------------------------------------- TGroupBox

namespace {

class TGroupBoxHost : public QGroupBox, public TControlHostLink {
public:
    void CaptionChanged() override { setTitle(ToQString(control_->Caption())); }
};

} // namespace

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, new TGroupBoxHost)
{
    // Lets the box be the parent of other controls that are placed on it.
    ControlStyle << csAcceptsControls;
    SetBounds(0, 0, 185, 105);
}

QGroupBox* TGroupBox::Widget() const { return static_cast<QGroupBox*>(Host()); }

TRect TGroupBox::ClientRect() const
{
    // The area inside the frame and below the title. With a font height of 16, a box of 185 by 105
    // gives 2, 18, 183, 103. The lower bounds keep a very small box from giving a rectangle turned
    // inside out.
    TRect r(0, 0, Width(), Height());
    r.Top += Widget()->fontMetrics().height();
    r.Left += 2;
    r.Top += 2;
    r.Right = std::max(r.Left, r.Right - 2);
    r.Bottom = std::max(r.Top, r.Bottom - 2);
    return r;
}

// ---------------------------------------------------------------- TListBox

namespace {

// Keys and button presses reach the control as messages (WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN,
// WM_LBUTTONUP...), so that a WindowProc or OnKeyDown sees them; a button message follows the
// list's own handling of the press or release (the item under the mouse is current by then),
// and the list's own key handling runs last, in the control's DefaultHandler.
class TListBoxHost : public QListWidget, public TControlHostLink {
public:
    // The click events are raised straight from Qt's signals and not from the button messages, so
    // a press on the empty part of the list, where there is no item, raises neither of them.
    TListBoxHost()
    {
        QObject::connect(this, &QListWidget::itemClicked, [this] {
            if (control_ && control_->OnClick)
                Application->Guard([this] { control_->OnClick(control_); }, control_);
        });
        QObject::connect(this, &QListWidget::itemDoubleClicked, [this] {
            if (control_ && control_->OnDblClick)
                Application->Guard([this] { control_->OnDblClick(control_); }, control_);
        });
    }
    // Hands a key to the list's own handling (moving the current item, searching by text).
    void ApplyKey(QKeyEvent* e)
    {
        // While this is set, keyPressEvent hands the key to the list and makes no message of it.
        applying_ = true;
        QListWidget::keyPressEvent(e);
        applying_ = false;
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (applying_ || !TControlInput::KeyPress(this, e))
            QListWidget::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override { TControlInput::KeyRelease(this, e); }
    void mousePressEvent(QMouseEvent* e) override
    {
        QListWidget::mousePressEvent(e);
        Button(e, e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QListWidget::mouseReleaseEvent(e);
        Button(e, e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP);
    }

private:
    void Button(QMouseEvent* e, UINT msg)
    {
        // Other buttons have no message here; the list has already handled them in its own way.
        if (!control_ || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton))
            return;
        UINT keys = 0;
        // These are the buttons still held after the event, so on a release the button that went
        // up is no longer among them.
        if (e->buttons() & Qt::LeftButton)
            keys |= MK_LBUTTON;
        if (e->buttons() & Qt::RightButton)
            keys |= MK_RBUTTON;
        if (e->modifiers() & Qt::ShiftModifier)
            keys |= MK_SHIFT;
        if (e->modifiers() & Qt::ControlModifier)
            keys |= MK_CONTROL;
        const QPoint at = e->position().toPoint(); // in the viewport: the list's client area
        // The coordinates are packed as signed 16-bit values, so a release to the left of the list
        // or above it arrives as a negative position.
        SendToControl(msg, keys, MAKELPARAM(WORD(int16_t(at.x())), WORD(int16_t(at.y()))));
    }

    bool applying_ = false;
};

// The items of a list box, kept in the widget; an item's object rides in its user data.
class TListBoxStrings : public TStrings {
public:
    // sorted_ refers to the list box's own flag, so a change by SetSorted counts from the next Add
    // without telling this object. The flag must outlive it, which holds as the list box owns
    // both.
    TListBoxStrings(QListWidget* list, const bool& sorted) : list_(list), sorted_(sorted) {}
    int Count() const override { return list_->count(); }
    String Get(int index) const override { return FromQString(list_->item(Checked(index))->text()); }
    void Put(int index, const String& s) override { list_->item(Checked(index))->setText(ToQString(s)); }
    TObject* GetObject(int index) const override
    {
        return reinterpret_cast<TObject*>(list_->item(Checked(index))->data(Qt::UserRole).value<quintptr>());
    }
    void PutObject(int index, TObject* object) override
    {
        list_->item(Checked(index))->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    }
    int Add(const String& s) override
    {
        int index = Count();
        // Items that compare equal keep their order of arrival: adding "pear" to "apple" and
        // "Pear" gives index 2. Only Add looks for the place; Insert puts the item where it is
        // told, even in a sorted list.
        if (sorted_) {
            // after the last item that does not sort behind it (case-blind)
            index = 0;
            while (index < Count() && CompareText(Get(index), s) <= 0)
                ++index;
        }
        Insert(index, s);
        return index;
    }
    void Insert(int index, const String& s) override
    {
        if (index < 0 || index > Count())
            throw EStringListError(Format("List index out of bounds (%d)", {index}));
        auto* item = new QListWidgetItem(ToQString(s));
        // A list whose widget carries this property gets items with an empty tick box. A widget
        // without it reads as false.
        if (list_->property("checkable").toBool()) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        list_->insertItem(index, item);
    }
    // takeItem hands the item over to the caller, so it has to be deleted here. The object stored
    // with it is not.
    void Delete(int index) override { delete list_->takeItem(Checked(index)); }
    void Clear() override { list_->clear(); }

private:
    int Checked(int index) const
    {
        if (index < 0 || index >= Count())
            throw EStringListError(Format("List index out of bounds (%d)", {index}));
        return index;
    }
    QListWidget* list_;
    const bool& sorted_;
};

} // namespace

TListBox::TListBox(TComponent* owner) : TListBox(owner, new TListBoxHost) {}

// Lets a derived class bring its own widget. DefaultHandler then finds no TListBoxHost and leaves
// keys and characters to the base class.
TListBox::TListBox(TComponent* owner, QListWidget* host) : TWinControl(owner, host)
{
    TabStop = true;
    // the list follows the mouse itself while a button is held
    ControlStyle >> csCaptureMouse;
    items_ = std::make_unique<TListBoxStrings>(Widget(), sorted_);
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    Widget()->setSelectionMode(QAbstractItemView::SingleSelection);
}

TListBox::~TListBox() = default;

void TListBox::DefaultHandler(TMessage& m)
{
    auto* host = dynamic_cast<TListBoxHost*>(Widget());
    // ApplyKey exists only in this file's host, so only there can a key be given back to the list;
    // other messages have no special handling here.
    if (!host || (m.Msg != WM_KEYDOWN && m.Msg != WM_CHAR)) {
        TWinControl::DefaultHandler(m);
        return;
    }
    if (m.Msg == WM_CHAR) {
        const char16_t c = char16_t(m.CharCode());
        if (c >= 32) { // the list's search by the typed text
            QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
            host->ApplyKey(&e);
        }
        return;
    }
    const WORD vk = m.CharCode();
    const bool moves = vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME ||
                       vk == VK_END || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_SPACE;
    // Only the keys that move or mark are passed to the list. The rest, Return for one, end here
    // without effect.
    if (!moves)
        return;
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    // The event is built anew, so Shift and Ctrl must be carried over: with several items
    // selectable they decide whether the selection is extended or replaced.
    Qt::KeyboardModifiers mods;
    if (shift.Contains(ssShift))
        mods |= Qt::ShiftModifier;
    if (shift.Contains(ssCtrl))
        mods |= Qt::ControlModifier;
    QKeyEvent e(QEvent::KeyPress, QtKeyOfVirtualKey(vk), mods);
    host->ApplyKey(&e);
}

QListWidget* TListBox::Widget() const { return static_cast<QListWidget*>(Host()); }
int TListBox::ItemIndex() const { return Widget()->currentRow(); }

void TListBox::SetItemIndex(int index)
{
    // Taking the current row away does not by itself promise an empty selection, so both are
    // cleared.
    if (index < 0 || index >= Widget()->count()) {
        Widget()->setCurrentRow(-1);
        Widget()->clearSelection();
        return;
    }
    Widget()->setCurrentRow(index);
}

void TListBox::SetMultiSelect(bool on)
{
    multiSelect_ = on;
    Widget()->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TListBox::Selected(int index) const
{
    const QListWidgetItem* item = Widget()->item(index);
    // The widget gives null for a row that does not exist, which serves as the range check.
    if (!item)
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    return item->isSelected();
}

void TListBox::SetSelected(int index, bool on)
{
    QListWidgetItem* item = Widget()->item(index);
    if (!item)
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    item->setSelected(on);
}

// -1 says that the list does not allow several selected items; 0 would mean that it does and none
// is selected.
int TListBox::SelCount() const { return multiSelect_ ? int(Widget()->selectedItems().size()) : -1; }

void TListBox::SetSorted(bool on)
{
    sorted_ = on;
    // Sorts what is there once. Items added later find their place in TListBoxStrings::Add, and
    // switching the flag off leaves the order as it is.
    if (on)
        Widget()->sortItems();
}

// The bar's value is a row number as long as the view scrolls by items, which is the default of
// Qt's list view.
int TListBox::TopIndex() const { return Widget()->verticalScrollBar()->value(); }
void TListBox::Clear() { items_->Clear(); }

void TListBox::SetColor(TColor color)
{
    TWinControl::SetColor(color);
    QPalette palette = Widget()->palette();
    // Item views paint their background in the palette's Base colour and not in Window, so the
    // control's colour has to be put there too.
    palette.setColor(QPalette::Base, ColorRefToQColor(ColorToColorRef(color)));
    Widget()->setPalette(palette);
}

// ---------------------------------------------------------------- TScrollBar

// The QScrollBar's own actions become the system scroll bar's notifications; the widget is put
// back where the control's Position says after each of them (a dragged thumb excepted).
class TScrollBarHost : public QScrollBar, public TControlHostLink {
public:
    TScrollBarHost() : QScrollBar(Qt::Horizontal)
    {
        // The actions of arrows, trough and thumb reach the control as scroll codes. The control
        // decides on the position; the widget only proposes one.
        QObject::connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { Action(action); });
        QObject::connect(this, &QAbstractSlider::sliderReleased, this, [this] { ThumbReleased(); });
    }
    bool applying = false;

protected:
    bool event(QEvent* e) override
    {
        try {
            return QScrollBar::event(e);
        } catch (...) {
            Application->HandleException(control_);
            return true;
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        pressed_ = true;
        QScrollBar::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Must be read before Qt handles the release, which lets go of the thumb. Only a release
        // on an arrow or the trough sends the end of scrolling from here, or a dragged thumb would
        // end it twice.
        const bool thumb = isSliderDown();
        const bool pressed = pressed_;
        pressed_ = false;
        QScrollBar::mouseReleaseEvent(e);
        // a released thumb ends its scrolling in ThumbReleased
        if (pressed && !thumb)
            Tell(SB_ENDSCROLL, 0);
    }
    // Left to the parent, which may scroll its content while the mouse happens to be over the bar.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
    void keyPressEvent(QKeyEvent* e) override
    {
        // QScrollBar's own key handling is not used at all: the keys come back as WM_KEYDOWN in
        // the control's DefaultHandler, and those not taken go on to the parent widget.
        if (!TControlInput::KeyPress(this, e))
            e->ignore();
    }
    void keyReleaseEvent(QKeyEvent* e) override { TControlInput::KeyRelease(this, e); }

private:
    TScrollBar* Bar() const { return dynamic_cast<TScrollBar*>(control_); }
    void Tell(UINT code, int position)
    {
        if (TScrollBar* bar = Bar())
            Application->Guard([bar, code, position] { bar->Notify(code, position); }, bar);
    }
    void Action(int action)
    {
        // Settings made by ShowPosition are not actions of the user's.
        if (applying || !Bar())
            return;
        UINT code = SB_ENDSCROLL;
        switch (action) {
        case SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case SliderSingleStepSub: code = SB_LINEUP; break;
        case SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case SliderPageStepSub: code = SB_PAGEUP; break;
        case SliderToMinimum: code = SB_TOP; break;
        case SliderToMaximum: code = SB_BOTTOM; break;
        case SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        // Only a dragged thumb has a position to report. For the steps the control works out the
        // new one itself from its small and large change.
        Tell(code, code == SB_THUMBTRACK ? sliderPosition() : 0);
        // the bar stands where the control's handling put it; a dragged thumb follows the mouse
        if (TScrollBar* bar = Bar(); bar && code != SB_THUMBTRACK)
            setSliderPosition(bar->Position());
    }
    void ThumbReleased()
    {
        if (!Bar())
            return;
        // The final position comes first, then the end of the scrolling, and only then is the
        // widget put where the control's Position stands, since the tracking left it under the
        // mouse. The control is looked up anew, as a handler may have detached it.
        Tell(SB_THUMBPOSITION, sliderPosition());
        Tell(SB_ENDSCROLL, 0);
        if (TScrollBar* bar = Bar())
            bar->ShowPosition();
    }
    bool pressed_ = false;
};

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner, new TScrollBarHost)
{
    TabStop = true;
    SetTakesFocus(true);
    ShowPosition();
    SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
}

QScrollBar* TScrollBar::Widget() const { return static_cast<QScrollBar*>(Host()); }

void TScrollBar::CreateWnd()
{
    TWinControl::CreateWnd();
    SetTakesFocus(TabStop);
}

void TScrollBar::SetKind(TScrollBarKind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    Widget()->setOrientation(kind == sbVertical ? Qt::Vertical : Qt::Horizontal);
    // The bar is laid on its side by exchanging its sizes: 121 by 17 becomes 17 by 121 at the same
    // corner.
    SetBounds(Left(), Top(), Height(), Width());
}

// As with the system's bar, the page takes up part of the range, so the position cannot reach the
// maximum: for 0 to 100 and a page of 10 it ends at 91. With a page of 0 or 1 it reaches 100.
int TScrollBar::TopPosition() const { return std::max(min_, max_ - std::max(pageSize_ - 1, 0)); }

int TScrollBar::TrackPosition() const { return Widget()->sliderPosition(); }

void TScrollBar::SetPageSize(int value)
{
    value = std::clamp(value, 0, max_ - min_ + 1);
    if (value == pageSize_)
        return;
    pageSize_ = value;
    const int old = position_;
    // A larger page lowers the highest position and can push the present one down: at 95 in 0 to
    // 100, a page of 10 moves it to 91 and raises the change event.
    position_ = std::clamp(position_, min_, TopPosition());
    ShowPosition();
    if (position_ != old)
        Change();
}

void TScrollBar::SetParams(int position, int min, int max)
{
    // Tested before any field is touched, so a refused range leaves the bar as it was.
    if (max < min)
        throw EInvalidOperation("Scrollbar property out of range");
    const int old = position_;
    min_ = min;
    max_ = max;
    // The page is fitted to the new range before the position, because TopPosition depends on it.
    pageSize_ = std::min(pageSize_, max - min + 1);
    position_ = std::clamp(position, min_, TopPosition());
    ShowPosition();
    if (position_ != old)
        Change();
}

void TScrollBar::ShowPosition()
{
    auto* host = static_cast<TScrollBarHost*>(Widget());
    host->applying = true;
    // Qt does not count the page as part of the range, so its maximum is the highest position and
    // not max_. The range has to be set before the value, which Qt would otherwise cut to the old
    // range.
    host->setRange(min_, TopPosition());
    host->setPageStep(std::max(1, pageSize_));
    host->setSingleStep(1);
    host->setValue(position_);
    host->applying = false;
}

void TScrollBar::Notify(UINT code, int position)
{
    const UINT msg = kind_ == sbVertical ? WM_VSCROLL : WM_HSCROLL;
    // The message has 16 bits for the position; DoScroll reads a larger one from the thumb.
    const WPARAM w = MAKEWPARAM(int(code), position & 0xFFFF);
    // The parent gets the plain message; a bar without one sends itself the CN_ form, which
    // Dispatch turns into DoScroll.
    if (TWinControl* p = Parent())
        p->Perform(msg, w, LPARAM(Host()));
    else
        Perform(CN_BASE + msg, w, LPARAM(Host()));
}

void TScrollBar::DoScroll(TMessage& m)
{
    // Works out where the code leads, lets Scroll change the result through its reference, and
    // then sets it. SB_ENDSCROLL changes nothing on its own, but OnScroll still hears of it.
    const auto code = TScrollCode(m.ScrollCode());
    int position = position_;
    switch (code) {
    case scLineUp: position -= smallChange_; break;
    case scLineDown: position += smallChange_; break;
    case scPageUp: position -= largeChange_; break;
    case scPageDown: position += largeChange_; break;
    case scPosition:
    case scTrack:
        // the message carries 16 bits; a wider range is read from the thumb itself
        position = min_ >= -0x8000 && TopPosition() <= 0x7FFF ? m.ScrollPos() : TrackPosition();
        // The 16 bits are used only if the whole range fits them: 0 to 1000 comes from the
        // message, 0 to 100000 from the thumb.
        break;
    case scTop: position = min_; break;
    case scBottom: position = TopPosition(); break;
    default: break;
    }
    // Limited before the handler sees it, so a step at either end of the range reports the end and
    // not a position beyond it.
    position = std::clamp(position, min_, TopPosition());
    // The scroll handler may destroy the bar, so the position is set only if it still exists.
    const auto alive = Life();
    Scroll(code, position);
    if (*alive)
        SetPosition(position);
}

void TScrollBar::Scroll(TScrollCode code, int& position)
{
    if (OnScroll)
        OnScroll(this, code, position);
}

void TScrollBar::Change()
{
    if (OnChange)
        OnChange(this);
}

void TScrollBar::Dispatch(TMessage& m)
{
    if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
        DoScroll(m);
        m.Result = 0;
        return;
    }
    TWinControl::Dispatch(m);
}

void TScrollBar::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    // Claims the arrows for the bar, which the form would otherwise use to move the focus.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_KEYDOWN: {
        // the keys of the system's scroll bar; the bar's direction does not matter
        UINT code = 0xFFFF;
        switch (m.CharCode()) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
        }
        // 0xFFFF means that the key is none of the bar's. Keys do not pass through the widget's
        // actions, so the widget is brought to the new position here, if the control outlived its
        // handler.
        if (code != 0xFFFF) {
            const auto alive = Life();
            Notify(code, 0);
            if (*alive)
                ShowPosition();
        }
        return;
    }
    case WM_KEYUP:
        switch (m.CharCode()) {
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        // Letting go of a scrolling key ends the scrolling, as letting go of the mouse does.
        case VK_END: Notify(SB_ENDSCROLL, 0); return;
        default: break;
        }
        break;
    default: break;
    }
    TWinControl::DefaultHandler(m);
}

void TScrollBar::PaintTo(HDC dc, int x, int y)
{
    // There is nothing to draw on without a context or its painter.
    if (!dc || !dc->Painter())
        return;
    QImage image(Widget()->size(), QImage::Format_ARGB32_Premultiplied);
    // The widget is first drawn into a transparent image and then laid over the target, so places
    // it leaves unpainted keep what the context already shows there.
    image.fill(Qt::transparent);
    Widget()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    QPainter* p = dc->Painter();
    // The painter belongs to the context, so its composition mode is put back for whoever draws
    // next. The coordinates given are logical ones and are converted for the device.
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(dc->ToDevice(x, y), image);
    p->restore();
    dc->Flush();
}
