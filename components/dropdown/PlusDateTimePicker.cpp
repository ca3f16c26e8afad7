/*
 * Builds a date picker out of the framework's native one, with a self-painted frame, automatic
 * moves between fields and an embedded second picker for the time of day. A changed value reaches
 * Change, which posts a private message; Dispatch receives it, calls ShiftFocus and only then
 * refreshes before_, the value that the comparison needs. In the date-and-time kind the outer
 * control holds the date and companion_ the time, and GetDateTime joins the two. CreateTimePicker
 * makes the companion and UpdateTimePicker places, fills or frees it, so setters that affect it
 * end in UpdateTimePicker. The caption label is a sibling of the picker, not its child, and has to
 * be moved, enabled and freed by hand.
 */
#include "components/dropdown/PlusDateTimePicker.h"

#include "components/grid/PlusStyleIF.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinUxTheme.h"

#include <algorithm>
#include <cmath>

// The last letter of the format names the field typed last, and only a change of that field leads
// on to the time part. With "dd.MM.yyyy" a changed day gives atNextField and a changed year
// atCompanion. Without a format the order is taken to end with the year, but a changed day or
// month is tested first. Equal dates give atNone.
TAutoTabStep AutoTabStep(const String& Format, int OldYear, int OldMonth, int OldDay, int Year, int Month, int Day)
{
    const bool day = Day != OldDay, month = Month != OldMonth, year = Year != OldYear;
    if (Format.empty()) {
        if (day || month)
            return atNextField;
        return year ? atCompanion : atNone;
    }
    const char last = Format.back();
    bool lastChanged = false;
    if (last == 'd' || last == 'D')
        lastChanged = day;
    else if (last == 'm' || last == 'M')
        lastChanged = month;
    else if (last == 'y' || last == 'Y')
        lastChanged = year;
    if (lastChanged)
        return atCompanion;
    return day || month || year ? atNextField : atNone;
}

// ---------------------------------------------------------------- the plain picker

UINT TCustomDateTimePicker::ShiftFocusMessage()
{
    // Windows gives the same number for the same string during a session, so one registration
    // serves every picker. A failed registration gives 0, which Dispatch has to tell apart from a
    // real message.
    static const UINT message = RegisterWindowMessage("DTPShiftFocus");
    return message;
}

TCustomDateTimePicker::TCustomDateTimePicker(TComponent* AOwner)
    : TDateTimePicker(AOwner), themed_(IsComCtl32V6()), buttonWidth_(GetSystemMetrics(SM_CXVSCROLL) + 2)
{
    // Gives the first change a real value to be compared with.
    before_ = TDateTimePicker::DateTime();
    SetCtl3D(false);
}

void TCustomDateTimePicker::CreateParams(TCreateParams& params)
{
    TDateTimePicker::CreateParams(params);
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

TColor TCustomDateTimePicker::PlainFrameColor() const
{
    // With bsNone the frame is still drawn, but in the parent's colour, so it blends into the
    // surroundings.
    if (borderStyle_ == bsNone && Parent())
        return Parent()->Color();
    return themed_ ? TColor(0xB99D7F) : frameColor_;
}

// Paints over the client edge that CreateParams asks for. The window DC is needed because that
// edge lies outside the client area; its coordinates start at the window's own corner.
void TCustomDateTimePicker::PaintPlainFrame()
{
    const int W = Width(), H = Height();
    HDC dc = GetWindowDC(Handle());
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(PlainFrameColor()));
    HGDIOBJ old = SelectObject(dc, pen);
    auto frame = [dc, W, H] {
        // LineTo leaves out its end point. Starting at H, one below the last row, makes the first
        // stroke cover the lower left corner, which the closing stroke to (0, H - 1) does not
        // draw.
        MoveToEx(dc, 0, H, nullptr);
        LineTo(dc, 0, 0);
        LineTo(dc, W - 1, 0);
        LineTo(dc, W - 1, H - 1);
        LineTo(dc, 0, H - 1);
    };
    frame();
    // the inner line on the left and at the top: the parent's colour for bsSingle, the
    // frame's own (the parent's too) for bsNone
    HPEN inner = nullptr;
    if (Parent() && (borderStyle_ == bsNone || borderStyle_ == bsSingle)) {
        if (borderStyle_ == bsSingle) {
            inner = CreatePen(PS_SOLID, 1, ColorToRGB(Parent()->Color()));
            SelectObject(dc, inner);
        }
        MoveToEx(dc, 1, H - 2, nullptr);
        LineTo(dc, 1, 1);
        LineTo(dc, W - 1, 1);
        // Puts the outer pen back for the strokes that follow, and frees the inner pen from the DC
        // so that it can be deleted at the end.
        SelectObject(dc, pen);
    }
    // what the paint adds on systems from Vista on: the frame again and, without visual
    // styles, a second one inside it
    if (HasGetLocaleInfoEx()) {
        frame();
        if (!IsThemeActive()) {
            // This second frame runs over the inner line drawn above, so without visual styles the
            // frame's colour replaces the parent's there.
            MoveToEx(dc, 1, H, nullptr);
            LineTo(dc, 1, 1);
            LineTo(dc, W - 2, 1);
            LineTo(dc, W - 2, H - 2);
            LineTo(dc, 0, H - 2);
        }
    }
    // A pen must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
    if (inner)
        DeleteObject(inner);
    ReleaseDC(Handle(), dc);
}

void TCustomDateTimePicker::SetBorderStyle(TBorderStyle v)
{
    borderStyle_ = v;
    Invalidate();
}

// The move is posted, not made at once, so that the native control can finish the change it is
// reporting. Until the message arrives before_ must keep the old value, because ShiftFocus finds
// the changed field by comparing with it; in the other case before_ just follows the value.
void TCustomDateTimePicker::Change()
{
    TDateTimePicker::Change();
    // a typed digit changed the value: move on once the message arrives (a value typed field
    // by field moves on by itself)
    if (autoTab_ && !Typing())
        PostMessage(Handle(), ShiftFocusMessage(), 0, 0);
    else
        before_ = TDateTimePicker::DateTime();
}

void TCustomDateTimePicker::Dispatch(TMessage& m)
{
    // The test against 0 keeps a failed registration from catching WM_NULL, whose number is 0.
    if (m.Msg == ShiftFocusMessage() && m.Msg != 0) {
        ShiftFocus();
        // Has to come after ShiftFocus, which would otherwise compare the new value with itself.
        before_ = TDateTimePicker::DateTime();
        return;
    }
    // The inherited handling goes first, so that the plain frame is painted over what it leaves in
    // the non-client area.
    TDateTimePicker::Dispatch(m);
    switch (m.Msg) {
    case WM_NCPAINT:
        if (!Ctl3D())
            PaintPlainFrame();
        break;
    case CM_CTL3DCHANGED: Invalidate(); break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        if (Enabled()) {
            mouseIn_ = m.Msg == CM_MOUSEENTER;
            if (!mouseIn_)
                buttonHover_ = false;
            if (xpOrLater_)
                Invalidate();
        }
        break;
    case WM_MOUSEMOVE: {
        const int x = m.XPos(), w = Width();
        // With a width of 186 and a button width of 19, x counts as over the button from 168 to
        // 185. A repaint follows only when the answer changes, not on each mouse move.
        const bool hover = w - buttonWidth_ < x && x < w;
        if (hover != buttonHover_) {
            buttonHover_ = hover;
            Invalidate();
        }
        break;
    }
    case CM_ENTER:
    case CM_EXIT:
        if (!HasState(csDesigning))
            hasFocus_ = m.Msg == CM_ENTER;
        break;
    default: break;
    }
}

void TCustomDateTimePicker::ShiftFocus()
{
    // Applies to a picker showing a time; the date rules are in the override. Milliseconds are
    // decoded but not compared, so a difference below one second moves nothing.
    if (Kind() != dtkTime)
        return;
    int h0, m0, s0, ms0, h, m, s, ms;
    DecodeTime(TimeOf(before_), h0, m0, s0, ms0);
    DecodeTime(TimeOf(TDateTimePicker::DateTime()), h, m, s, ms);
    if (h != h0 || m != m0 || s != s0)
        SelectNextField();
}

// ---------------------------------------------------------------- the picker with kinds

TPlusDateTimePicker::TPlusDateTimePicker(TComponent* AOwner) : TCustomDateTimePicker(AOwner)
{
    kind_ = dkDateTime;
    TCustomDateTimePicker::SetBorderStyle(bsSingle);
    SetCtl3D(true);
    // The native control knows only a date or a time. The combined kind therefore runs it as a
    // date picker and leaves the time to the companion.
    TDateTimePicker::SetKind(dtkDate);
    focusTimer_ = new TTimer(this);
    focusTimer_->SetEnabled(false);
    focusTimer_->SetInterval(20);
    focusTimer_->SetOnTimer([this](TObject*) { focusTimer_->SetEnabled(false); });
    // Catches changes made directly on the font object, which do not pass through SetLabelFont. At
    // design time such a change also ends ParentFont, since SetLabelFont ignores a new font while
    // that is set.
    labelFont_->OnChange = [this](TObject*) {
        if (label_)
            UpdateLabel();
        if (HasState(csDesigning))
            ParentFont = false;
    };
    CreateTimePicker();
    UpdateTimePicker();
}

void TPlusDateTimePicker::SetLabelTransparent(bool v)
{
    labelTransparent_ = v;
    UpdateLabel();
}

void TPlusDateTimePicker::SetLabelAlwaysEnabled(bool v)
{
    labelAlwaysEnabled_ = v;
    // Only switching the option on acts at once. After switching it off, the label follows the
    // picker again from the next SetEnabled.
    if (label_ && v)
        label_->SetEnabled(true);
    Invalidate();
}

void TPlusDateTimePicker::SetLabelFont(TFont* f)
{
    if (!ParentFont)
        labelFont_->Assign(f);
    UpdateLabel();
}

void TPlusDateTimePicker::Loaded()
{
    TCustomDateTimePicker::Loaded();
    // Loading may have changed the kind, so the time part is created if it is needed and still
    // absent, then brought in line with the loaded properties.
    CreateTimePicker();
    UpdateTimePicker();
    if (!Checked && companion_)
        companion_->SetEnabled(false);
    if (label_ && !labelAlwaysEnabled_)
        label_->SetEnabled(Enabled());
    UpdateLabel();
    if (label_ && ParentFont)
        label_->Font()->Assign(Font());
    parentFontAtLoad_ = ParentFont;
    // A second update is needed because parentFontAtLoad_, which decides between the picker's font
    // and the label's own, has only now received its value.
    UpdateLabel();
}

void TPlusDateTimePicker::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case DTM_SETSYSTEMTIME:
        // with the check box, "no date" clears it and disables the time beside the date
        TCustomDateTimePicker::Dispatch(m);
        if (ShowCheckbox)
            Checked = m.WParam != GDT_NONE;
        // The time part is usable only if the picker is enabled and, where a check box is shown, a
        // date is checked.
        if (companion_ && !HasState(csDesigning))
            companion_->SetEnabled(Enabled() && (Checked || !ShowCheckbox));
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomDateTimePicker::Dispatch(m);
        if (FocusLabel && label_ && !HasState(csLoading)) {
            TFontStyles st = label_->Font()->Style;
            if (m.Msg == WM_SETFOCUS)
                st << fsBold;
            else
                st >> fsBold;
            label_->Font()->Style = st;
            label_->Font()->Changed();
        }
        return;
    case CM_VISIBLECHANGED:
    case CM_SHOWINGCHANGED:
        TCustomDateTimePicker::Dispatch(m);
        // The label belongs to the picker's parent, so hiding the picker does not hide it by
        // itself.
        if (label_)
            label_->SetVisible(Visible());
        return;
    default:
        TCustomDateTimePicker::Dispatch(m);
    }
}

void TPlusDateTimePicker::Change()
{
    int y0, m0, d0, y, m, d;
    // Decoded before the inherited Change runs, because that may overwrite before_ with the new
    // value and the date comparison below would then find no difference.
    DecodeDate(before_, y0, m0, d0);
    TCustomDateTimePicker::Change();
    if (!ShowCheckbox)
        return;
    DecodeDate(TDateTimePicker::DateTime(), y, m, d);
    if (y != y0 || m != m0 || d != d0)
        focusTimer_->SetEnabled(true);
    if (companion_ && !ignoreCompanionCheck_)
        companion_->SetEnabled(Enabled() && Checked);
    ignoreCompanionCheck_ = false;
}

// The label has no owner that would free it, so it is freed here. If its parent has already done
// so, Notification has set label_ to null. The companion is owned by this picker and needs no such
// step.
TPlusDateTimePicker::~TPlusDateTimePicker()
{
    if (label_) {
        label_->SetParent(nullptr);
        delete label_;
        label_ = nullptr;
    }
}

// Going to dkDateTime creates the time part; leaving it lets UpdateTimePicker free it. Setting the
// present kind again does nothing.
void TPlusDateTimePicker::SetKind(TPlusDateTimeKind k)
{
    if (k == kind_)
        return;
    kind_ = k;
    TDateTimePicker::SetKind(k == dkTime ? dtkTime : dtkDate);
    if (k == dkDateTime)
        CreateTimePicker();
    UpdateTimePicker();
}

TDateTime TPlusDateTimePicker::GetDateTime() const
{
    TDateTime own = TDateTimePicker::DateTime();
    if (companion_) {
        // Whole days come from this control and the fraction from the companion: 45000.25 here and
        // 45123.5 there give 45000.5. The result is also written back into the control's own
        // value, even though the method is const, so a read has that side effect.
        own = DateOf(own) + TimeOf(companion_->TDateTimePicker::DateTime());
        const_cast<TPlusDateTimePicker*>(this)->TDateTimePicker::SetDateTime(own);
    }
    return own;
}

namespace {
// whole days plus hours, minutes and seconds (milliseconds dropped)
TDateTime WithoutMilliseconds(TDateTime days, TDateTime timeOfDay)
{
    int h, m, s, ms;
    DecodeTime(TimeOf(timeOfDay), h, m, s, ms);
    return std::trunc(days) + EncodeTime(h, m, s, 0);
}
} // namespace

void TPlusDateTimePicker::SetDateTime(TDateTime Value)
{
    const TDateTime v = WithoutMilliseconds(Value, Value);
    TDateTimePicker::SetDateTime(v);
    CreateTimePicker();
    if (companion_)
        companion_->TDateTimePicker::SetDateTime(v);
    // A value set by code must not look like a typed change to the next automatic move.
    before_ = v;
}

void TPlusDateTimePicker::SetDate(TDateTime Value)
{
    // Replaces the days and keeps the time of day: setting 45001 while the value is 45000.75 gives
    // 45001.75.
    SetDateTime(WithoutMilliseconds(Value, GetDateTime()));
}

TDateTime TPlusDateTimePicker::Time() const
{
    if (kind_ == dkDateTime && companion_)
        return companion_->TDateTimePicker::Time();
    return TDateTimePicker::Time();
}

void TPlusDateTimePicker::SetTime(TDateTime Value)
{
    // The time goes into the control's own value first; UpdateTimePicker then copies that value to
    // the companion.
    TDateTimePicker::SetTime(Value);
    UpdateTimePicker();
}

void TPlusDateTimePicker::SetTimeFormat(const String& v)
{
    if (companion_)
        companion_->SetFormat(v);
    if (kind_ == dkTime)
        SetFormat(v);
    // Must be stored before UpdateTimePicker, which applies the format to the companion and
    // measures the resulting text for its width.
    timeFormat_ = v;
    UpdateTimePicker();
}

void TPlusDateTimePicker::SetAutoTab(bool v)
{
    TCustomDateTimePicker::SetAutoTab(v);
    if (companion_)
        companion_->SetAutoTab(v);
}

void TPlusDateTimePicker::SetBorderStyle(TBorderStyle v)
{
    TCustomDateTimePicker::SetBorderStyle(v);
    UpdateTimePicker();
}

void TPlusDateTimePicker::SetEnabled(bool v)
{
    TCustomDateTimePicker::SetEnabled(v);
    if (companion_)
        companion_->SetEnabled(v && (Checked || !ShowCheckbox));
    if (label_ && !labelAlwaysEnabled_)
        label_->SetEnabled(v);
}

void TPlusDateTimePicker::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TPlusDateTimePicker::DoClick()
{
    if (OnClick)
        OnClick(this);
}

// May be called at any time: it does nothing if the kind needs no time part or one exists already.
// The new picker stays hidden with provisional bounds until UpdateTimePicker places it.
void TPlusDateTimePicker::CreateTimePicker()
{
    if (kind_ != dkDateTime || companion_)
        return;
    companion_ = new TCustomDateTimePicker(this);
    companion_->FreeNotification(this);
    companion_->SetParent(this);
    companion_->SetBounds(0, 0, 90, 17);
    companion_->SetVisible(false);
    companion_->SetEnabled(Enabled());
    companion_->SetKind(dtkTime);
    companion_->SetAutoTab(AutoTab());
    // The companion's events are passed on as the outer picker's, so a user of the control sees
    // one picker. A change of time raises OnChange first and OnTimeChange after it.
    companion_->OnChange = [this](TObject*) {
        DoChange();
        if (OnTimeChange)
            OnTimeChange(this);
    };
    companion_->OnClick = [this](TObject*) { DoClick(); };
    companion_->OnKeyDown = [this](TObject*, WORD& k, TShiftState s) { KeyDown(k, s); };
    companion_->OnKeyPress = [this](TObject*, char& k) { TimePickerKeyPress(k); };
}

namespace {
// The width of a picker's text in its font.
int PickerTextWidth(TFont* font, const String& text)
{
    // Measures on a memory DC, so the picker needs no window for it. The canvas gives up the
    // handle before the DC is deleted.
    TCanvas c;
    HDC dc = CreateCompatibleDC(nullptr);
    c.SetHandle(dc);
    c.Font->Assign(font);
    const int w = c.TextWidth(text);
    c.SetHandle(nullptr);
    DeleteDC(dc);
    return w;
}
} // namespace

int TPlusDateTimePicker::WidthShowingBothParts() const
{
    if (!companion_)
        return Width();
    // the date's frame and text margins, and a gap before the time part
    const int dateWidth = PickerTextWidth(Font(), Text()) + 10;
    // The space right of the time part is kept. With a date text of 70, a width of 200 and a time
    // part 76 wide at 90, the result is 80 + 76 + 34 = 190. A time part reaching past the edge
    // counts as no space.
    const int rightOfTime = Width() - companion_->Left() - companion_->Width();
    return dateWidth + companion_->Width() + std::max(0, rightOfTime);
}

// Brings the companion in line with the kind, value, format, font and size of the picker. The
// order matters: its text is measured only after value and format are set.
void TPlusDateTimePicker::UpdateTimePicker()
{
    if (!companion_)
        return;
    if (companion_->Parent() != this)
        companion_->SetParent(this);
    companion_->SetColor(Color());
    companion_->SetEnabled(Enabled() && (Checked || !ShowCheckbox));
    const bool visible = kind_ == dkDateTime;
    if (!visible) {
        TCustomDateTimePicker* c = companion_;
        // The member is cleared before the delete, so that code running during the destruction
        // finds no companion.
        companion_ = nullptr;
        delete c;
        return;
    }
    companion_->SetVisible(true);
    companion_->TDateTimePicker::SetDateTime(TDateTimePicker::DateTime());
    companion_->SetFormat(timeFormat_);
    companion_->SetFont(Font());
    const int cw = PickerTextWidth(Font(), companion_->Text()) + 31;
    // placed left of the drop button by the platform's look; no bevel here (b = 0)
    const int W = Width(), H = Height(), b = 0;
    if (!HasGetLocaleInfoEx())
        companion_->SetBounds(W - cw - 21, -2, cw, H);
    else if (!IsComCtl32V6())
        companion_->SetBounds(W - cw - 23 - b, -2, cw, H - b);
    else if (!IsThemeActive())
        companion_->SetBounds(W - cw - 21 - b, 2, cw, H - b - 4);
    else
        companion_->SetBounds(W - cw - 34 - b, 1, cw, H - b - 2);
}

String TPlusDateTimePicker::LabelCaption() const { return label_ ? label_->Caption() : String(); }

void TPlusDateTimePicker::SetLabelCaption(const String& v)
{
    // The label is created with the first caption and kept from then on. It gets the picker's
    // parent, so that it can stand outside the picker's bounds.
    if (!label_) {
        label_ = new TLabel(nullptr);
        label_->FreeNotification(this); // the label's parent may free it first
        label_->SetFocusControl(this);
        label_->SetParent(Parent());
        label_->OnClick = [this](TObject*) {
            if (OnLabelClick)
                OnLabelClick(this);
        };
        label_->OnDblClick = [this](TObject*) {
            if (OnLabelDblClick)
                OnLabelDblClick(this);
        };
    }
    label_->SetCaption(v);
    UpdateLabel();
}


void TPlusDateTimePicker::Notification(TComponent* component, TOperation operation)
{
    TCustomDateTimePicker::Notification(component, operation);
    // Clearing the pointers here keeps the destructor and the update methods from using an object
    // already freed elsewhere.
    if (operation == opRemove && component == label_)
        label_ = nullptr;
    if (operation == opRemove && component == companion_)
        companion_ = nullptr;
}

void TPlusDateTimePicker::SetLabelPosition(TLabelPosition p)
{
    labelPosition_ = p;
    UpdateLabel();
}

void TPlusDateTimePicker::SetLabelMargin(int m)
{
    labelMargin_ = m;
    UpdateLabel();
}

void TPlusDateTimePicker::UpdateLabel()
{
    if (label_)
        UpdateControlLabel(label_, this,
                           {parentFontAtLoad_ ? Font() : labelFont_.get(), labelTransparent_, labelPosition_, labelMargin_});
}

void TPlusDateTimePicker::SetBounds(int l, int t, int w, int h)
{
    TCustomDateTimePicker::SetBounds(l, t, w, h);
    // The label's place depends on the picker's bounds, and the time part is laid out from the
    // right edge, so both follow every move or resize.
    UpdateLabel();
    UpdateTimePicker();
}

void TPlusDateTimePicker::LastFieldTyped(bool byItself)
{
    // a date typed whole goes on with the time of day beside it
    if (kind_ != dkDateTime || !companion_ || !companion_->CanFocus())
        return;
    // The focus moves first, then typing continues in the first field of the time part, so a date
    // and a time can be typed in one run.
    companion_->SetFocus();
    companion_->ContinueTypingAtFirstField(byItself);
}

void TPlusDateTimePicker::ShiftFocus()
{
    if (kind_ == dkTime) {
        TCustomDateTimePicker::ShiftFocus();
        return;
    }
    int y0, m0, d0, y, m, d;
    DecodeDate(before_, y0, m0, d0);
    // Only dates are compared, so a change in the time part alone gives atNone. In the date-only
    // kind there is no companion, and after the last field the focus stays where it is.
    DecodeDate(GetDateTime(), y, m, d);
    switch (AutoTabStep(Format(), y0, m0, d0, y, m, d)) {
    case atNextField: SelectNextField(); break;
    case atCompanion:
        if (companion_ && companion_->CanFocus())
            companion_->SetFocus();
        break;
    default: break;
    }
}
