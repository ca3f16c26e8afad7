/*
 * Runs a combo box that carries its own caption label, keeps hover and focus state for its look,
 * and picks list items by typed characters. Dispatch feeds that state: the base class handles each
 * message, and the mouse and focus flags, label and colours follow. Whatever changes the label's
 * text, font or place, or the combo's bounds, ends in UpdateLabel, which measures and places the
 * label again. The class's own colour changes call TCustomComboBox::SetColor directly, so that
 * they are not recorded as the loaded colour.
 */
#include "components/grid/PsgCombo.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinWindow.h"

TPsgCustomCombo::TPsgCustomCombo(TComponent* owner) : TCustomComboBox(owner), labelFont_(std::make_unique<TFont>()) {}

TPsgCustomCombo::~TPsgCustomCombo()
{
    // the label lives on the combo's parent: it goes with the combo
    delete label_;
    label_ = nullptr;
}

// Without a parent colour to take, the combo goes back to loadedColor_. That is clWindow until a
// colour is set during loading, so one set later does not survive a change of the flat look.
void TPsgCustomCombo::SetFlat(bool on)
{
    if (flat_ == on)
        return;
    flat_ = on;
    if (flat_ && FlatParentColor && Parent())
        TCustomComboBox::SetColor(Parent()->Color());
    else
        TCustomComboBox::SetColor(loadedColor_);
    Invalidate();
}

void TPsgCustomCombo::SetEtched(bool on)
{
    if (etched_ == on)
        return;
    etched_ = on;
    Invalidate();
}

void TPsgCustomCombo::SetButtonWidth(int width)
{
    if (width < 14 || width > 32)
        return;
    buttonWidth_ = width;
    Invalidate();
}

void TPsgCustomCombo::SetFocusLabel(bool on) { focusLabel_ = on; }

void TPsgCustomCombo::SetBorderColor(TColor color)
{
    if (borderColor_ == color)
        return;
    borderColor_ = color;
    Invalidate();
}

// A width of 0 or less is only stored: no message goes out and the list keeps the width it has.
// Loaded sends a stored positive width again.
void TPsgCustomCombo::SetDropWidth(int width)
{
    dropWidth_ = width;
    if (width > 0)
        Perform(CB_SETDROPPEDWIDTH, WPARAM(width), 0);
}

String TPsgCustomCombo::LabelCaption() const { return label_ ? label_->Caption() : String(); }

void TPsgCustomCombo::CreateLabel()
{
    if (label_)
        return;
    // The label has no owner, so the destructor must delete it. If the combo has no parent yet,
    // UpdateLabel attaches the label on a later call.
    label_ = new TLabel(nullptr);
    if (Parent())
        label_->SetParent(Parent());
    label_->Font()->Assign(ParentFont ? Font() : labelFont_.get());
}

void TPsgCustomCombo::SetLabelCaption(const String& caption)
{
    CreateLabel();
    label_->SetCaption(caption);
    UpdateLabel();
}

void TPsgCustomCombo::SetLabelPosition(TLabelPosition position)
{
    labelPosition_ = position;
    UpdateLabel();
}

void TPsgCustomCombo::SetLabelMargin(int margin)
{
    labelMargin_ = margin;
    UpdateLabel();
}

// While ParentFont is on, the given font is ignored, and the label keeps the font it got from the
// combo in CreateLabel.
void TPsgCustomCombo::SetLabelFont(TFont* font)
{
    if (!ParentFont && font)
        labelFont_->Assign(font);
    UpdateLabel();
}

void TPsgCustomCombo::UpdateLabel()
{
    if (!label_)
        return;
    if (!label_->Parent() && Parent())
        label_->SetParent(Parent());
    // Starting again from labelFont_ also takes off the bold that an earlier call added for the
    // focus.
    if (!ParentFont)
        label_->Font()->Assign(labelFont_.get());
    if (focused_ && focusLabel_)
        label_->Font()->Style << fsBold;
    label_->Font()->Changed();
    // the caption's extent in the label's font
    TBitmap measure;
    // DT_CALCRECT only measures and draws nothing, so a bitmap of one pixel is enough to supply a
    // canvas.
    measure.SetWidth(1);
    measure.SetHeight(1);
    measure.Canvas()->Font->Assign(label_->Font());
    RECT r{0, 0, 1000, 255};
    // DT_HIDEPREFIX keeps a prefix ampersand out of the width: "&Name" measures like "Name". An
    // empty caption still gets a height of at least 1 below.
    DrawText(measure.Canvas()->Handle(), label_->Caption().c_str(), -1, &r, DT_CALCRECT | DT_HIDEPREFIX);
    const int w = int(r.right - r.left), lh = std::max(int(r.bottom - r.top), 1);
    label_->SetBounds(label_->Left(), label_->Top(), w, lh);
    PlaceControlLabel(label_, this, labelPosition_, w, lh, labelMargin_);
}

void TPsgCustomCombo::SetColor(TColor color)
{
    if (HasState(csLoading))
        loadedColor_ = color;
    TCustomComboBox::SetColor(color);
}

void TPsgCustomCombo::SetVisible(bool v)
{
    TCustomComboBox::SetVisible(v);
    if (label_)
        label_->SetVisible(v);
}

void TPsgCustomCombo::SetEnabled(bool v)
{
    const bool changed = v != Enabled();
    // Disabling a flat combo keeps its colour and ParentColor before the parent's colour replaces
    // them; enabling puts them back. A kept colour of clNone means nothing was kept, and the
    // colour stays. While loading, none of this happens.
    if (changed && flat_ && !HasState(csLoading)) {
        if (!v) {
            disabledKeptColor_ = Color();
            disabledKeptParentColor_ = ParentColor;
            ParentColor = true;
            if (Parent())
                TCustomComboBox::SetColor(Parent()->Color());
        } else if (disabledKeptColor_ != clNone) {
            ParentColor = disabledKeptParentColor_;
            TCustomComboBox::SetColor(disabledKeptColor_);
        }
    }
    TCustomComboBox::SetEnabled(v);
    if (changed && label_ && !LabelAlwaysEnabled) {
        label_->SetEnabled(v);
        UpdateLabel();
    }
}

void TPsgCustomCombo::SetBounds(int left, int top, int width, int height)
{
    TCustomComboBox::SetBounds(left, top, width, height);
    if (!HasState(csDestroying))
        UpdateLabel();
}

void TPsgCustomCombo::Loaded()
{
    TCustomComboBox::Loaded();
    if (dropWidth_ > 0)
        Perform(CB_SETDROPPEDWIDTH, WPARAM(dropWidth_), 0);
    if (!(FlatParentColor && !flat_))
        TCustomComboBox::SetColor(loadedColor_);
    if (label_ && !LabelAlwaysEnabled)
        label_->SetEnabled(Enabled());
    UpdateLabel();
    // Must come after the colour is settled above, because FocusLost returns to this value. Until
    // then it is clNone, and FocusLost leaves the colour alone.
    normalColor_ = Color();
}

void TPsgCustomCombo::MouseMove(TShiftState shift, int x, int y)
{
    TCustomComboBox::MouseMove(shift, x, y);
    // With a width of 100 and a button of 19, x from 82 to 99 is on the button. Only crossing its
    // edge repaints, not every move.
    const bool onButton = Width() - buttonWidth_ < x && x < Width();
    if (onButton != mouseOnButton_) {
        mouseOnButton_ = onButton;
        Invalidate();
    }
}

void TPsgCustomCombo::FocusGained()
{
    // Set before UpdateLabel, which reads it to decide on bold.
    focused_ = true;
    if (FocusColor != clNone)
        TCustomComboBox::SetColor(FocusColor);
    if (focusLabel_)
        UpdateLabel();
    Invalidate();
}

void TPsgCustomCombo::FocusLost()
{
    focused_ = false;
    if (FocusColor != clNone && normalColor_ != clNone)
        TCustomComboBox::SetColor(normalColor_);
    if (focusLabel_)
        UpdateLabel();
    Invalidate();
}

void TPsgCustomCombo::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case CM_MOUSEENTER:
        TCustomComboBox::Dispatch(message);
        if (Enabled() && !mouseIn_) {
            mouseIn_ = true;
            Invalidate();
            if (AutoFocus && !HasState(csDesigning) && CanFocus())
                SetFocus();
        }
        break;
    case CM_MOUSELEAVE:
        TCustomComboBox::Dispatch(message);
        if (Enabled())
            mouseIn_ = false;
        mouseOnButton_ = false;
        Invalidate();
        break;
    case WM_SETFOCUS:
        typed_.clear();
        TCustomComboBox::Dispatch(message);
        FocusGained();
        break;
    case WM_KILLFOCUS:
        typed_.clear();
        TCustomComboBox::Dispatch(message);
        FocusLost();
        break;
    case CN_COMMAND: {
        const UINT code = HIWORD(message.WParam);
        TCustomComboBox::Dispatch(message);
        if (code == CBN_DROPDOWN || code == CBN_CLOSEUP) {
            // Only the button strip is repainted: with a client width of 100 and a button of 19, x
            // from 81 up to 100.
            RECT r{ClientWidth() - buttonWidth_, 0, ClientWidth(), ClientHeight()};
            InvalidateRect(Handle(), &r, FALSE);
        }
        if (code == CBN_CLOSEUP && OnDropUp)
            OnDropUp(this);
        break;
    }
    default: TCustomComboBox::Dispatch(message); break;
    }
}

void TPsgCustomCombo::DefaultHandler(TMessage& message)
{
    const WORD code = message.CharCode();
    // Printable characters are handled here and never reach the native list's own search. Control
    // codes such as Enter (13) and Backspace (8) pass on.
    if (message.Msg == WM_CHAR && Style() == csDropDownList && code >= 32 && code != 127) {
        if (!SelectByTypedCharacter(CodePageByte(code)))
            MessageBeep(0);
        return;
    }
    TCustomComboBox::DefaultHandler(message);
}

// With Bear, Bird and Cat and Bear selected, "b" starts after the current item and selects Bird. A
// quick "i" makes "BI", starts at the current item and stays on Bird; a quick second "b" instead
// would wrap round to Bear. Both sides are upper-cased, so case does not matter.
bool TPsgCustomCombo::SelectByTypedCharacter(char c)
{
    // characters typed within two double-click times of each other belong to one search
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps round to 0.
    if (typed_.empty() || now - typedAt_ > 2 * GetDoubleClickTime())
        typed_.clear();
    typedAt_ = now;
    typed_ += c;
    const String wanted = AnsiUpperCase(typed_);
    const bool sameLetter = wanted.find_first_not_of(wanted[0]) == String::npos;
    // the same letter again steps on to the next item that begins with it
    const String prefix = sameLetter ? wanted.substr(0, 1) : wanted;
    const int count = Items()->Count();
    const int current = ItemIndex();
    const int first = current < 0 ? 0 : sameLetter ? current + 1 : current;
    // With an empty list the loop does not run, so there is no division by a count of 0. When
    // first equals count, the remainder wraps to item 0.
    for (int k = 0; k < count; ++k) {
        const int i = (first + k) % count;
        const String item = AnsiUpperCase(Items()->Strings(i));
        if (item.compare(0, prefix.size(), prefix) != 0)
            continue;
        // A match on the current item counts as found but sends no selection message.
        if (i != current) {
            SetItemIndex(i);
            // the owner hears of it as of a selection the person made in the list
            if (TWinControl* p = Parent())
                p->Perform(WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), LPARAM(Host()));
            else
                Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), LPARAM(Host()));
        }
        return true;
    }
    return false;
}
