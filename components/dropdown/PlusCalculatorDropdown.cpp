/*
 * Draws and runs a calculator attached to an edit field, whose text is at once the field's value
 * and the calculator's display. The panel half lays its keys out on a grid, paints them and turns
 * a mouse press and release on one key into a click with that key's index. The drop-down half
 * turns clicks, keys typed in the edit and keys typed in the open pop-up into the same few steps:
 * Operator, Percent and CompleteCalculation. These combine running_, the result so far, with the
 * display according to pending_, the operation that waits for its second number. newValue_ says
 * that the next digit replaces the display, and typing_ that the display holds a number as typed,
 * not yet formatted.
 */
#include "components/dropdown/PlusCalculatorDropdown.h"

#include "platform/rtl/TypedNumbers.h"
#include "platform/win/WinGdi.h"

#include <charconv>
#include <cmath>

namespace {
// Red goes into the lowest byte and blue into the third: Rgb(95, 145, 154) is 0x9A915F. The
// hexadecimal colours below are in this order too, with blue first as written.
TColor Rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }
// Read on each call, so a change of the format settings counts from the next key on.
char CalcDecimalSep() { return FormatSettings().DecimalSeparator; }
char CalcThousandSep() { return FormatSettings().ThousandSeparator; }
// This text is also a state: the methods below recognise a failed calculation by comparing the
// display with it, so it must stay a text that is not a number.
const char* const kError = "Error";
} // namespace

// ---------------------------------------------------------------- keys and looks

void TButtonItem::Assign(TPersistent* Source)
{
    // Left, Top, Width, Height and Special keep the target's values. In a panel with the full set
    // of keys, LayoutButtons works out the rectangle.
    auto* s = dynamic_cast<TButtonItem*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    Caption = s->Caption;
    CaptionColor = s->CaptionColor;
    Tag = s->Tag;
    ImageIndex = s->ImageIndex;
    Enabled = s->Enabled;
    Name = s->Name;
}

TButtonAppearance::TButtonAppearance()
    : Color(Rgb(95, 145, 154)), ColorTo(Rgb(112, 161, 176)), ColorHot(Rgb(28, 111, 159)),
      ColorHotTo(Rgb(68, 194, 213)), ColorDown(Rgb(8, 47, 75)), ColorDownTo(Rgb(20, 181, 173)),
      GlowColorHot(Rgb(68, 194, 213)), GlowColorDown(Rgb(68, 194, 213)),
      ColorChecked(ShiftColor(0xF5F0E1, -10, -10, 0)), ColorCheckedTo(ShiftColor(0xF9D2B2, -10, -10, 0)),
      ColorDisabled(ShiftColor(0xFFFFFF, -5, -5, -5)), ColorDisabledTo(ShiftColor(0xFFFFFF, -5, -5, -5))
{
    font_->SetSize(10);
    font_->Style << fsBold;
    font_->Color = clBlack;
}

// Assign and the calculator's ApplyColorStyle call this once, after the last colour is set, so a
// listener does not react to a half-copied look.
void TButtonAppearance::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TButtonAppearance::Assign(TPersistent* Source)
{
    auto* s = dynamic_cast<TButtonAppearance*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    Color = s->Color, ColorTo = s->ColorTo, ColorHot = s->ColorHot, ColorHotTo = s->ColorHotTo;
    ColorDown = s->ColorDown, ColorDownTo = s->ColorDownTo;
    GlowColorHot = s->GlowColorHot, GlowColorDown = s->GlowColorDown, ShineColor = s->ShineColor;
    BorderColor = s->BorderColor, BorderColorHot = s->BorderColorHot, BorderColorDown = s->BorderColorDown;
    TextColor = s->TextColor, SpecialTextColor = s->SpecialTextColor;
    ColorChecked = s->ColorChecked, ColorCheckedTo = s->ColorCheckedTo;
    ColorDisabled = s->ColorDisabled, ColorDisabledTo = s->ColorDisabledTo;
    BorderColorChecked = s->BorderColorChecked;
    // The font's content is copied, not the pointer, so each appearance goes on owning its font.
    // OnChange is not copied either: the target tells its own listener.
    font_->Assign(s->font_.get());
    Changed();
}

// Paints from the back to the front: the glow outside the key, the lower half, the upper half with
// its shine, the light inner lines and last the border. Later steps draw over earlier ones, so the
// order matters. An empty rectangle or a missing canvas draws nothing, and clNone as the glow
// colour leaves the glow out.
void DrawGlossyButton(TCanvas* Canvas, TRect R, TColor BorderColor, TColor InnerLineColor, TColor Color,
                      TColor ColorTo, TColor GlowColor, TColor ShineColor)
{
    if (!Canvas || R.Width() <= 0 || R.Height() <= 0)
        return;
    const int l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
    const int m = t + (b - t) / 2;
    if (GlowColor != clNone) {
        // the glow: bands fading from the key's edge outwards
        for (int i = 8; i >= 1; --i) {
            // fading into what lies under the key (white where nothing does)
            const TColor under = Canvas->Brush->Color == clNone ? TColor(0xFFFFFF) : Canvas->Brush->Color;
            // The weight of the glow is an integer: 1 * 50 / 9 = 5 for the outermost band (i = 8),
            // rising to 8 * 50 / 9 = 44 for the one next to the key (i = 1).
            const TColor c = BlendColor(GlowColor, under, (9 - i) * 50 / 9);
            Canvas->Brush->Style = bsClear;
            Canvas->Pen->Color = c;
            Canvas->RoundRect(l - i, t - i, r + i, b + i, 6, 6);
        }
    }
    // The lower half starts at m and the upper half, drawn after it, ends at m + 1, so the two
    // overlap by a row and leave no seam between them.
    DrawGradient(Canvas, Color, ColorTo, 32, TRect(l, m, r + 1, b + 1), false);
    // the upper half: the colour under a shine that fades towards the middle
    DrawGradient(Canvas, BlendColor(ShineColor, Color, 63), BlendColor(ShineColor, Color, 35), 16,
                 TRect(l, t, r + 1, m + 1), false);
    Canvas->Pen->Color = 0xFFFFFF;
    Canvas->MoveTo(l, t + 1);
    Canvas->LineTo(r, t + 1);
    Canvas->Pen->Color = InnerLineColor;
    Canvas->MoveTo(l + 1, t + 2);
    Canvas->LineTo(l + 1, b - 2);
    Canvas->LineTo(r - 1, b - 2);
    Canvas->LineTo(r - 1, t + 1);
    Canvas->Brush->Style = bsClear;
    Canvas->Pen->Color = BorderColor;
    Canvas->Rectangle(l, t, r, b - 1);
    if (GlowColor != clNone) {
        Canvas->Pen->Color = BlendColor(GlowColor, BorderColor, 40);
        Canvas->Rectangle(l, t, r, b - 1);
    }
}

// ---------------------------------------------------------------- the panel

TCustomButtonPanel::TCustomButtonPanel(TComponent* AOwner)
    : TCustomControl(AOwner), buttons_(std::make_unique<TButtonItems>(this)),
      appearance_(std::make_unique<TButtonAppearance>())
{
    // A panel of its own repaints with each change of its look. One that serves a calculator does
    // not: BeforeDropDown hands it the look ahead of each opening.
    appearance_->OnChange = [this](TObject*) {
        if (!Calculator)
            Invalidate();
    };
    SetColor(clWhite);
}

void TCustomButtonPanel::SetImages(TCustomImageList* v)
{
    images_ = v;
    LayoutButtons();
}

TRect TCustomButtonPanel::GetButtonArea() const
{
    TRect r = ClientRect();
    return TRect(r.Left + offsetX_, r.Top + offsetY_, r.Right - offsetX_, r.Bottom - offsetY_);
}

// Gives the size at which any of the keys would fit: the largest image and the largest caption are
// sought separately over all keys, and the margins are added on both sides.
TSize TCustomButtonPanel::GetButtonSize()
{
    int iw = 0, ih = 0, cw = 0, ch = 0;
    Canvas()->Font->Assign(Font());
    for (int i = 0; i < buttons_->Count(); ++i) {
        TButtonItem* b = buttons_->Items(i);
        if (images_ && b->ImageIndex >= 0)
            iw = std::max(iw, images_->Width()), ih = std::max(ih, images_->Height());
        // With DT_CALCRECT nothing is drawn; DrawText writes the size the caption needs into r,
        // and the values here are only a start.
        RECT r{0, 0, 1000, 500};
        // DrawText works on the raw device context, so the canvas has to select its font there
        // first, or the caption would be measured in another font.
        Canvas()->RequiredState();
        DrawText(Canvas()->Handle(), b->Caption.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
        cw = std::max(cw, int(r.right)), ch = std::max(ch, int(r.bottom));
    }
    // The gap separates an image from a caption, so it counts only when some key has an image and
    // some key a caption.
    const int gap = iw > 0 && cw > 0 ? captionGap_ : 0;
    // Side by side the widths add up and the larger height counts; stacked it is the other way
    // round. With a 16 wide image, a 30 wide caption, a gap of 4 and margins of 5 the width is 60
    // beside each other and 40 stacked.
    if (ButtonLayout == ilCaptionLeft || ButtonLayout == ilCaptionRight)
        return TSize{2 * keyOffsetX_ + iw + gap + cw, 2 * keyOffsetY_ + std::max(ch, ih)};
    return TSize{std::max(cw, iw) + 2 * keyOffsetX_, 2 * keyOffsetY_ + ih + gap + ch};
}

void TCustomButtonPanel::ClearButtons() { buttons_->Clear(); }

void TCustomButtonPanel::ResetButtons()
{
    ClearButtons();
    CreateDefaultButtons();
}

// Fills an empty collection only, so a second call changes nothing; ResetButtons clears the keys
// first for that reason.
void TCustomButtonPanel::CreateDefaultButtons()
{
    if (buttons_->Count() > 0)
        return;
    struct Key {
        const char* caption;
        const char* name;
        int tag;
        bool special;
    };
    // The order is fixed, because LayoutButtons places the keys by their index here. The third
    // value becomes the Tag, the code PressKey acts on: 0 to 9 are the digits themselves, 10 to 13
    // the four operations.
    static const Key keys[] = {
        {"", "BTN_ON", 30, false},       {"Back", "BTN_BACK", 31, true}, {"CE", "BTN_CE", 32, true},
        {"C", "BTN_C", 16, true},        {"MC", "BTN_MC", 33, true},     {"MR", "BTN_MR", 34, true},
        {"MS", "BTN_MS", 35, true},      {"M+", "BTN_M+", 36, true},     {"0", "BTN_0", 0, false},
        {"1", "BTN_1", 1, false},        {"4", "BTN_4", 4, false},       {"7", "BTN_7", 7, false},
        {"8", "BTN_8", 8, false},        {"5", "BTN_5", 5, false},       {"2", "BTN_2", 2, false},
        {"+/-", "BTN_+/-", 14, false},   {".", "BTN_.", 15, false},      {"3", "BTN_3", 3, false},
        {"6", "BTN_6", 6, false},        {"9", "BTN_9", 9, false},       {"/", "BTN_/", 13, true},
        {"*", "BTN_*", 12, true},        {"-", "BTN_-", 11, true},       {"+", "BTN_+", 10, true},
        {"=", "BTN_=", 17, true},        {"1/x", "BTN_1/x", 38, false},  {"%", "BTN_%", 18, false},
        {"sqrt", "BTN_sqrt", 37, true},
    };
    for (const Key& k : keys) {
        TButtonItem* b = buttons_->Add();
        b->Caption = k.caption;
        b->Name = k.name;
        b->Tag = k.tag;
        b->Special = k.special;
        if (k.special)
            b->CaptionColor = 128;
    }
    LayoutButtons();
}

void TCustomButtonPanel::LayoutButtons()
{
    // The layout below addresses indexes 0 to 27, so a panel with fewer keys is left as it is.
    if (buttons_->Count() < 28)
        return;
    const TRect a = GetButtonArea();
    const int s = 4;
    const int W = (a.Width() - 8) / 6, H = (a.Height() - 4) / 5;
    const int x0 = a.Left, y0 = a.Top, y1 = y0 + H + s;
    auto place = [&](int index, int left, int top, int w, int h) {
        TButtonItem* b = buttons_->Items(index);
        b->Left = left, b->Top = top, b->Width = w, b->Height = h;
    };
    place(0, x0, y0, W, H);
    // Neighbours within a group are W - 1 apart and share a border line; a gap of s sets off the
    // memory keys on the left and the operations on the right. The rows overlap by a pixel in the
    // same way. From x0 = 0 and W = 36 the columns start at 0, 40, 75, 110, 150 and 185.
    const int x1 = x0 + W + s, x2 = x1 + W - 1, x3 = x2 + W - 1, x4 = x3 + W + s, x5 = x4 + W - 1;
    // Each row of this table is a column of the panel, from top to bottom, as indexes into the
    // default keys: {11, 10, 9, 8} is 7, 4, 1, 0.
    const int columns[6][4] = {{4, 5, 6, 7}, {11, 10, 9, 8}, {12, 13, 14, 15},
                               {19, 18, 17, 16}, {20, 21, 22, 23}, {27, 26, 25, 24}};
    const int xs[6] = {x0, x1, x2, x3, x4, x5};
    for (int c = 0; c < 6; ++c)
        for (int row = 0; row < 4; ++row)
            place(columns[c][row], xs[c], y1 + row * (H - 1), W, H);
    // The three wide keys of the top row share what lies right of the first key, and the last one
    // takes the remainder of the division. With W = 36 and x0 = 0, right is 221 and xa 40, so w3
    // is 173 / 3 = 57 and the third key runs from 162 to 221, 59 wide.
    const int right = x5 + W, xa = x0 + W + s, w3 = (right - xa - 8) / 3;
    place(1, xa, y0, w3, H);
    place(2, xa + w3 + s, y0, w3, H);
    const int left3 = xa + 2 * (w3 + s);
    place(3, left3, y0, right - left3, H);
}

// Keys of a group overlap by a pixel, and there the lower index wins. The result is -1 between the
// keys and outside them, which SetHot takes as no key.
int TCustomButtonPanel::ButtonAtPos(int x, int y) const
{
    for (int i = 0; i < buttons_->Count(); ++i) {
        const TRect r = buttons_->Items(i)->Rect();
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            return i;
    }
    return -1;
}

void TCustomButtonPanel::Paint()
{
    TCanvas* c = Canvas();
    c->Brush->Style = bsSolid;
    c->Brush->Color = Color();
    c->FillRect(ClientRect());
    if (!Calculator) {
        c->Brush->Style = bsClear;
        c->Pen->Color = clBlack;
        c->Rectangle(ClientRect());
    }
    // The key under the mouse is drawn last, since its glow reaches over its neighbours and would
    // be covered by those painted after it.
    for (int i = 0; i < buttons_->Count(); ++i)
        if (i != hot_)
            DrawButton(i, c);
    if (hot_ >= 0)
        DrawButton(hot_, c);
}

void TCustomButtonPanel::DrawButton(int Index, TCanvas* c)
{
    if (Index < 0 || Index >= buttons_->Count())
        return;
    TButtonItem* b = buttons_->Items(Index);
    const TRect r = b->Rect();
    if (r.Left < 0 || r.Top < 0 || b->Width <= 0)
        return;
    TButtonAppearance* a = appearance_.get();
    TColor border = a->BorderColor, from = a->Color, to = a->ColorTo, glow = clNone;
    // Pressed goes before hot, because a key held down normally has the mouse over it as well.
    if (Index == pressed_)
        border = a->BorderColorDown, from = a->ColorDown, to = a->ColorDownTo, glow = a->GlowColorDown;
    else if (Index == hot_)
        border = a->BorderColorHot, from = a->ColorHot, to = a->ColorHotTo, glow = a->GlowColorHot;
    // DrawGlossyButton takes the brush colour as the ground its glow fades into, so it has to be
    // the panel's colour before the call.
    c->Brush->Color = Color();
    DrawGlossyButton(c, r, border, Rgb(199, 224, 231), from, to, glow, a->ShineColor);
    c->Font->Assign(a->Font());
    c->Font->Color = b->Special ? a->SpecialTextColor : a->TextColor;
    c->Brush->Style = bsClear;
    TRect content(r.Left + keyOffsetX_, r.Top + keyOffsetY_, r.Right - keyOffsetX_, r.Bottom - keyOffsetY_);
    int iw = 0;
    if (images_ && b->ImageIndex >= 0) {
        iw = images_->Width();
        images_->Draw(c, content.Left, content.Top + (content.Height() - images_->Height()) / 2, b->ImageIndex,
                      b->Enabled);
    }
    if (!b->Caption.empty()) {
        // Beside an image the caption starts at the image's right edge and is left-aligned;
        // without one it is centred over the whole key, margins included.
        RECT tr = iw > 0 ? RECT{content.Left + iw, content.Top, content.Right, content.Bottom} : RECT(r);
        c->RequiredState();
        DrawText(c->Handle(), b->Caption.c_str(), -1, &tr,
                 DT_SINGLELINE | DT_VCENTER | (iw > 0 ? DT_LEFT : DT_CENTER));
    }
}

// The 8 pixels around the key are the reach of the glow's outermost band; with less, traces of the
// glow would stay when a key stops being hot or pressed. An index out of range is ignored, so
// callers may pass the -1 of no key.
void TCustomButtonPanel::InvalidateButton(int Index)
{
    if (Index < 0 || Index >= buttons_->Count())
        return;
    TRect r = buttons_->Items(Index)->Rect();
    RECT rr{r.Left - 8, r.Top - 8, r.Right + 8, r.Bottom + 8};
    InvalidateRect(Handle(), &rr, TRUE);
}

void TCustomButtonPanel::DoButtonClick(int Index)
{
    if (OnButtonClick)
        OnButtonClick(this, Index);
}

// -1 means no key. Any other index must be one of the collection's, as ButtonAtPos gives it, and a
// disabled key leaves the state as it was. Both the old and the new key are repainted.
void TCustomButtonPanel::SetHot(int index)
{
    if (index == hot_ || (index >= 0 && !buttons_->Items(index)->Enabled))
        return;
    const int old = hot_;
    hot_ = index;
    InvalidateButton(old);
    if (index >= 0)
        InvalidateButton(index);
}

void TCustomButtonPanel::SetPressed(int index)
{
    if (index == pressed_ || (index >= 0 && !buttons_->Items(index)->Enabled))
        return;
    const int old = pressed_;
    pressed_ = index;
    InvalidateButton(old);
    if (index >= 0)
        InvalidateButton(index);
}

void TCustomButtonPanel::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseDown(b, s, x, y);
    const int i = ButtonAtPos(x, y);
    if (i >= 0 && buttons_->Items(i)->Enabled)
        SetPressed(i);
}

void TCustomButtonPanel::MouseMove(TShiftState s, int x, int y)
{
    TCustomControl::MouseMove(s, x, y);
    const int i = ButtonAtPos(x, y);
    if (i < 0 || !buttons_->Items(i)->Enabled)
        SetHot(-1);
    else
        SetHot(i);
}

void TCustomButtonPanel::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseUp(b, s, x, y);
    if (pressed_ < 0)
        return;
    // The index is kept because SetPressed(-1) clears it, and the key is released before the click
    // is handled. Letting go over another key or beside the keys is no click.
    const int was = pressed_;
    SetPressed(-1);
    if (ButtonAtPos(x, y) == was)
        DoButtonClick(was);
}

void TCustomButtonPanel::Dispatch(TMessage& m)
{
    // Once the mouse has left, no further move arrives to clear the hot key, so the leave message
    // does it. A new size moves every key of the grid.
    TCustomControl::Dispatch(m);
    if (m.Msg == CM_MOUSELEAVE)
        SetHot(-1);
    else if (m.Msg == WM_SIZE)
        LayoutButtons();
}

// ---------------------------------------------------------------- the calculator drop-down

TPlusCalculatorDropdown::TPlusCalculatorDropdown(TComponent* AOwner)
    : TPlusCustomDropDown(AOwner), calcAppearance_(std::make_unique<TButtonAppearance>())
{
    DropDownColor = 0xFFFFFF;
    SetDropDownWidth(230);
    DropDownHeader()->SetVisible(false);
    DropDownFooter()->SetVisible(false);
    SetEditRule(erFloat);
    SetPrecision(2);
    CreateDropDownForm();
    ApplyColorStyle(4);
}

void TPlusCalculatorDropdown::CreateDropDownForm()
{
    TPlusCustomDropDown::CreateDropDownForm();
    // The panel is made once, however often this is called, and only when the base has a form to
    // put it in.
    if (!form_ || panel_)
        return;
    panel_ = new TCustomButtonPanel(this);
    panel_->SetParent(form_);
    panel_->SetTakesFocus(false); // keys go to the pop-up, which hands them to the calculator
    // Being set, this takes away the panel's own border and its repainting on each change of look.
    panel_->Calculator = this;
    panel_->SetHeight(150);
    panel_->CreateDefaultButtons();
    SetDropDownControl(panel_);
    panel_->OnButtonClick = [this](TObject*, int index) { CalcButtonClick(index); };
}

void TPlusCalculatorDropdown::BeforeDropDown()
{
    TPlusCustomDropDown::BeforeDropDown();
    form_->DeactivateCancels = false;
    panel_->ButtonAppearance()->Assign(calcAppearance_.get());
    panel_->SetColor(DropDownColor);
    panel_->SetWidth(DropDownWidth() > 0 ? DropDownWidth() : Width());
    panel_->LayoutButtons();
    // The first digit after opening replaces the display and starts with a whole number. running_
    // and pending_ are not reset here, so an operation begun in the edit goes on in the pop-up.
    newValue_ = true;
    divisor_ = 0;
    closed_ = false;
}

void TPlusCalculatorDropdown::ApplyColorStyle(uint8_t Style)
{
    // The base comes first, because the calculator's look is derived below from the button colours
    // of the style. The panel gets the result in BeforeDropDown.
    TPlusCustomDropDown::ApplyColorStyle(Style);
    if (!calcAppearance_)
        return;
    TPlusButtonAppearance* s = ButtonAppearance();
    TButtonAppearance* a = calcAppearance_.get();
    a->BorderColor = s->BorderColor == clNone ? TColor(0x808080) : s->BorderColor;
    a->BorderColorHot = s->BorderColorHot;
    a->BorderColorDown = s->BorderColorDown;
    a->Color = s->Color;
    a->ColorTo = s->ColorTo;
    a->ColorDown = s->ColorDown;
    a->ColorDownTo = s->ColorDownTo;
    a->ColorHot = s->ColorHot;
    a->ColorHotTo = s->ColorHotTo;
    a->ColorDisabled = s->ColorDisabled;
    a->ColorDisabledTo = s->ColorDisabledTo;
    a->BorderColorChecked = s->BorderColorDisabled;
    a->ColorChecked = s->ColorDisabledTo;
    a->ColorCheckedTo = s->ColorHotTo;
    if (Style >= 13 && Style <= 15)
        a->GlowColorDown = a->GlowColorHot = s->ColorHot;
    else {
        a->GlowColorDown = Rgb(68, 194, 213);
        a->GlowColorHot = s->ColorDownTo;
    }
    a->Changed();
}

void TPlusCalculatorDropdown::SetShowThousandSeparator(bool v)
{
    if (v == showThousands_)
        return;
    showThousands_ = v;
    // The value crosses the change of rule as a number: read while the old format holds and
    // written back under the new one.
    const double x = GetFloatValue();
    SetEditRule(v ? erMoney : erFloat);
    SetFloatValue(x);
}

// ApplyPendingOperation and Percent ask DisplayNoNumberWhy first, so that a text that is no number
// is refused with a message there and does not end in the exception.
double TPlusCalculatorDropdown::DisplayNumber() const
{
    // read as a typed number ("1,500.25", "1e5"); a sign alone is 0, and a display that is no
    // number raises the conversion error with the reason
    const String t = GetText();
    if (t == "-" || t == "+" || Trim(t).empty())
        return 0;
    double v = 0;
    String why;
    if (ReadTypedNumber(t, v, &why) != NumberRead::Ok)
        throw EConvertError(TypedNumberRefusal(t, why));
    return v;
}

// An empty answer means there is nothing to refuse, not that a number is shown: a sign alone, a
// blank display and the error text give it too. Callers that must tell a failed calculation apart
// compare with kError themselves.
String TPlusCalculatorDropdown::DisplayNoNumberWhy() const
{
    const String t = GetText();
    if (t == "-" || t == "+" || Trim(t).empty() || t == kError)
        return String();
    double v = 0;
    String why;
    if (ReadTypedNumber(t, v, &why) == NumberRead::Ok)
        return String();
    return TypedNumberRefusal(t, why);
}

bool TPlusCalculatorDropdown::HoldsNumber() const
{
    return NoValueWhy().empty();
}

// The stricter question, whether the display can be taken as the field's value. A failed
// calculation is tested first, then a text that is no number, then too many decimals: with a
// precision of 2, 1.255 is refused although it is a number. A precision of 0 or less sets no limit
// here.
String TPlusCalculatorDropdown::NoValueWhy() const
{
    const String t = GetText();
    if (t == kError)
        return "The calculation has no result: " + (errorWhy_.empty() ? String("it failed") : errorWhy_);
    if (String why = DisplayNoNumberWhy(); !why.empty())
        return why;
    double v = 0;
    if (Precision() > 0 && t != "-" && t != "+" && !Trim(t).empty() && ReadTypedNumber(t, v) == NumberRead::Ok &&
        !HeldAtDecimals(v, Precision()))
        return TypedNumberRefusal(t, "the field holds " + IntToStr(Precision()) +
                                         (Precision() == 1 ? " decimal" : " decimals") + " at most");
    return String();
}

// The result so far is dropped, and the reason is kept for NoValueWhy to give when the value is
// asked for. With newValue_ set, the next digit replaces the error text.
void TPlusCalculatorDropdown::ShowError(const String& why)
{
    running_ = 0;
    errorWhy_ = why;
    SetText(kError);
    newValue_ = true;
}

// Does not round: a value the precision can hold gets the display's format, any other is written
// in full. With a precision of 2, 0.5 is formatted, while 1 / 8 shows as 0.125, which NoValueWhy
// then refuses as the field's value.
void TPlusCalculatorDropdown::ShowNumber(double value)
{
    if (Precision() <= 0 || HeldAtDecimals(value, Precision())) {
        SetFloatValue(value);
        return;
    }
    // Without a format to_chars writes the shortest text that reads back as the same double, so
    // the next operation goes on with the exact value. 64 characters are more than that takes.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    // (the display's own setting writes its format)
    SetTextDirect(TextPrefix() + String(buffer, size_t(written.ptr - buffer)) + TextSuffix());
    SetValueModified(true);
}

// Puts the text in as typed, between prefix and suffix, with the caret behind its last character
// and nothing selected. KeyPress relies on this, as it appends the next key only with the caret
// there.
void TPlusCalculatorDropdown::StartTypedNumber(const String& typed)
{
    SetTextDirect(TextPrefix() + typed + TextSuffix());
    SetSelStart(int(TextPrefix().size() + typed.size()));
    SetSelLength(0);
    newValue_ = false;
    typing_ = true;
    SetValueModified(true);
}

void TPlusCalculatorDropdown::AppendTyped(char c)
{
    StartTypedNumber(GetText() + String(1, c));
}

// Does nothing to a display that was not typed, so a second call is harmless. A text that is no
// number stays as it is, but no longer counts as being typed.
void TPlusCalculatorDropdown::EndTypedNumber()
{
    // the number typed shown in the display's format, as an operation shows its result
    if (typing_ && GetText() != kError && DisplayNoNumberWhy().empty()) {
        const String t = GetText();
        double v = 0;
        // (a number of more decimals than the format's stays as typed, refused when taken)
        if (t != "-" && t != "+" && !Trim(t).empty() && ReadTypedNumber(t, v) == NumberRead::Ok &&
            (Precision() <= 0 || HeldAtDecimals(v, Precision())))
            SetFloatValue(v);
    }
    typing_ = false;
}

// "0.00" counts as zero as well. A text with a minus sign does not, so that "-0" is not taken for
// an untouched display and replaced by the next digit.
bool TPlusCalculatorDropdown::DisplayIsZero() const
{
    const String t = GetText();
    if (t == "0")
        return true;
    double x = 0;
    return !t.empty() && t != kError && ReadTypedNumber(t, x) == NumberRead::Ok && x == 0 &&
           t.find('-') == String::npos;
}

// A MaxLength of 0 means no limit.
bool TPlusCalculatorDropdown::DisplayFull() const
{
    return MaxLength() > 0 && int(GetText().size()) >= MaxLength();
}

// Works from left to right, without precedence: for 2 + 3 * 4 the "+" finds nothing pending and
// takes 2 into running_, the "*" adds 3 to make 5, and "=" multiplies by 4 to show 20. pending_ is
// 0 for plus, 1 for times, 2 for minus and 3 for divide; with any other value, such as -1, the
// display becomes the result.
void TPlusCalculatorDropdown::ApplyPendingOperation()
{
    typing_ = false;
    if (GetText().empty() || GetText() == kError)
        SetText("0");
    if (const String why = DisplayNoNumberWhy(); !why.empty()) {
        // the text stays as typed, to be put right: never calculated as another number
        SayRefused(why, false);
        return;
    }
    // The calculation runs in long double, which may hold more than a double can. What counts
    // below is whether the result is still finite as the double that is shown.
    const long double a = DisplayNumber();
    long double r = running_;
    switch (pending_) {
    case 0: r = running_ + a; break;
    case 1: r = running_ * a; break;
    case 2: r = running_ - a; break;
    case 3:
        if (a == 0) {
            ShowError("it divides by zero");
            return;
        }
        r = running_ / a;
        break;
    default: r = a; break;
    }
    // an overflow is an error as well: no infinite value is ever shown or kept
    if (!std::isfinite(double(r))) {
        ShowError("its result lies beyond the largest number");
        return;
    }
    running_ = r;
    ShowNumber(double(running_));
    newValue_ = true;
}

void TPlusCalculatorDropdown::Operator(int op)
{
    // The waiting operation is finished with the number shown before the new one takes its place;
    // the other way round, 2 + 3 * would multiply 2 by 3.
    ApplyPendingOperation();
    pending_ = op;
}

void TPlusCalculatorDropdown::CompleteCalculation()
{
    if (GetText() == kError) {
        // the failed calculation stays shown and said: never taken as 0
        SayRefused(NoValueWhy(), false);
        return;
    }
    // pending_ is left standing here, so the same operation can still be completed once the text
    // is put right.
    if (!DisplayNoNumberWhy().empty()) {
        ApplyPendingOperation(); // (says why)
        return;
    }
    ApplyPendingOperation();
    if (GetText().empty())
        SetText("0");
    pending_ = -1;
    // The next calculation starts from the number as the display reads. After an error running_
    // stays at the 0 ShowError gave it.
    if (GetText() != kError)
        running_ = DisplayNumber();
}

// Replaces the display by that percentage of running_ and leaves the operation waiting: 200 + 10 %
// shows 20, and "=" then gives 220.
void TPlusCalculatorDropdown::Percent()
{
    if (GetText().empty() || GetText() == kError)
        SetText("0");
    if (pending_ < 0) {
        // a percentage of nothing: "%" takes one of the number an operation waits with
        ShowError("\"%\" gives a percentage of the number before an operation, and none was typed");
        return;
    }
    if (const String why = DisplayNoNumberWhy(); !why.empty()) {
        SayRefused(why, false);
        return;
    }
    const long double x = DisplayNumber();
    const double p = double(running_ * x / 100);
    if (!std::isfinite(p)) {
        ShowError("its result lies beyond the largest number");
        return;
    }
    SetText(::Format("%g", {p}));
}

// The key's Tag decides what happens, not its index or caption, so those may change without
// touching PressKey.
void TPlusCalculatorDropdown::CalcButtonClick(int Index)
{
    if (!panel_ || Index < 0 || Index >= panel_->Buttons()->Count())
        return;
    PressKey(panel_->Buttons()->Items(Index)->Tag);
}

// Carries out a panel key by its code. Digits are entered by arithmetic on the display's value,
// unlike in KeyPress, which collects them as text, and divisor_ remembers the decimal place: 0 in
// the whole part, then 10, 100 and so on after the point.
void TPlusCalculatorDropdown::PressKey(int code)
{
    BeforeCalculatorInput();
    // An operation, a change of sign or a clear ends the decimals, so the next digit belongs to a
    // whole part again.
    if ((code >= 10 && code <= 14) || (code >= 16 && code <= 18))
        divisor_ = 0;
    // A full display refuses digits, sign and point, while operations and the memory keys still
    // work.
    if ((code <= 9 || code == 14 || code == 15) && DisplayFull())
        return;
    if (code >= 0 && code <= 9) {
        const double v = GetFloatValue();
        // A zero is replaced only while no point was pressed: after "0" and the point divisor_ is
        // 10, so the digit goes on as a decimal.
        if ((v == 0 && divisor_ == 0) || newValue_) {
            SetText(IntToStr(code));
            newValue_ = false;
        } else if (divisor_ == 0) {
            SetFloatValue(v * 10 + code);
        } else {
            // For 3.25 the point sets divisor_ to 10, the 2 gives 3 + 2 / 10 = 3.2 and the 5 gives
            // 3.2 + 5 / 100 = 3.25.
            SetFloatValue(v + double(code) / divisor_);
            // divisor_ stops at 1000000000, which still fits a 32-bit integer.
            if (divisor_ < 1000000000)
                divisor_ *= 10;
        }
    } else {
        switch (code) {
        case 10: Operator(0); break;
        case 11: Operator(2); break;
        case 12: Operator(1); break;
        case 13: Operator(3); break;
        case 14: {
            String t = GetText();
            if (t.find('-') != String::npos)
                t.erase(0, 1);
            else
                t = "-" + t;
            SetText(t);
            break;
        }
        case 15:
            if (GetText().find(CalcDecimalSep()) == String::npos)
                SetText(GetText() + CalcDecimalSep());
            // From here divisor_ carries the point, even where the display goes back to "0" below:
            // the point and then 5 on a fresh value give 0 + 5 / 10 = 0.5.
            divisor_ = 10;
            if (newValue_)
                SetText("0");
            newValue_ = false;
            break;
        // The three clearing keys do the same: display, result and waiting operation go, while
        // memory_ stays until its own key clears it.
        case 16:
        case 30:
        case 32:
            SetText("0");
            running_ = 0;
            pending_ = -1;
            break;
        case 17: CompleteCalculation(); break;
        case 18: Percent(); break;
        case 31:
            // Works on the plain value, not on the formatted text, so the zeros of the format need
            // not be deleted first: 12.50 is taken as "12.5" and becomes "12.". While an operation
            // waits the key does nothing.
            if (pending_ == -1) {
                String t = FloatToStr(GetFloatValue());
                if (!t.empty())
                    t.pop_back();
                SetText(t);
            }
            break;
        case 33: memory_ = 0; break;
        case 34: SetFloatValue(double(memory_)); break;
        case 35: memory_ = DisplayNumber(); break;
        case 36: memory_ = DisplayNumber() + memory_; break;
        case 37:
            if (GetFloatValue() >= 0)
                ShowNumber(std::sqrt(GetFloatValue()));
            else
                ShowError("a negative number has no square root");
            break;
        case 38:
            // A divisor can be so small that its reciprocal is infinite: 1 / 1e-310 is beyond the
            // largest double. Such a result is treated as an error, like a division by 0.
            if (GetFloatValue() != 0 && std::isfinite(1 / GetFloatValue()))
                ShowNumber(1 / GetFloatValue());
            else
                ShowError("it divides by zero");
            break;
        default: break;
        }
    }
    SetValueModified(true);
}

// Handles a character typed in the edit. Setting Key to 0 marks it as used up; what is left at the
// end goes to the base, which edits at the caret. The order of the tests matters: operations
// first, then the filter of allowed keys, then the start of a new number, then the number under
// way.
void TPlusCalculatorDropdown::KeyPress(char& Key)
{
    const bool popupClosed = closed_ || (form_ && !form_->Visible());
    // a sign right after the exponent's letter of a number being typed is the exponent's ("1e-400"
    // was 1e minus 400)
    const String typedSoFar = GetText();
    const bool exponentSign = (Key == '-' || Key == '+') && typing_ && !typedSoFar.empty() &&
                              (typedSoFar.back() == 'e' || typedSoFar.back() == 'E');
    if (popupClosed && !exponentSign) {
        switch (Key) {
        case '\r':
        case '=': CompleteCalculation(); break;
        case '%': Percent(); break;
        case '*': Operator(1); break;
        case '+': Operator(0); break;
        case '-': Operator(2); break;
        case '/': Operator(3); break;
        case 'C':
        case 'c':
            // running_ may keep its old value: with pending_ at -1 the next operation takes the
            // display instead.
            SetText("0");
            newValue_ = true;
            typing_ = false;
            pending_ = -1;
            break;
        default: break;
        }
        // Return and "C" are not listed because the filter below does not let them through either
        // and sets them to 0.
        if (Key == '+' || Key == '-' || Key == '*' || Key == '/' || Key == '%' || Key == '=') {
            Key = 0; // an operation, never a character of the display
            return;
        }
    }
    const bool digit = Key >= '0' && Key <= '9';
    const bool exponent = Key == 'e' || Key == 'E';
    // the clipboard and editing keys of the edit (Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+A, Ctrl+Z) pass
    const bool editKey = Key == 1 || Key == 3 || Key == 22 || Key == 24 || Key == 26;
    if (!(Key == '\b' || Key == '-' || Key == '+' || digit || exponent || Key == CalcDecimalSep() ||
          Key == CalcThousandSep() || editKey)) {
        Key = 0;
        return;
    }
    // (a key typed over the whole display selected begins a number too: ".5" over 3.25 is 0.5,
    // its point was refused as the display's second and "5" taken alone)
    const int shownLength = int(TextPrefix().size() + GetText().size() + TextSuffix().size());
    // The selection counts as whole with or without the prefix and suffix: for "3.25" followed by
    // " kg" it must start at 0 and reach at least position 4 of 7.
    const bool wholeSelected = SelLength() > 0 && SelStart() <= int(TextPrefix().size()) &&
                               SelStart() + SelLength() >= shownLength - int(TextSuffix().size());
    // typing_ protects a zero that is part of a number under way. Without it the 5 of 0.05 would
    // replace the "0.0" already typed.
    const bool startsNumber = newValue_ || (DisplayIsZero() && !typing_) || wholeSelected;
    if (startsNumber && digit) {
        // the digit as typed, unformatted: the decimal point typed next is the number's own
        StartTypedNumber(String(1, Key));
        Key = 0;
        return;
    }
    if (startsNumber && Key == CalcDecimalSep()) {
        StartTypedNumber("0" + String(1, Key));
        Key = 0;
        return;
    }
    // Deleting the last character leaves "0" and not an empty display. As it no longer counts as
    // typed, the next digit replaces it.
    if (Key == '\b' && GetText().size() == 1) {
        SetText("0");
        typing_ = false;
        Key = 0;
        SetSelStart(int(TextPrefix().size()) + 1);
        SetSelLength(0);
        return;
    }
    if (!popupClosed && (Key == '-' || Key == '+')) {
        // with the pop-up open the pop-up's key takes the operation
        if (Key == '-')
            TPlusCustomDropDown::KeyPress(Key);
        else
            Key = 0;
        return;
    }
    const String shown = GetText();
    // Only with the caret at the end can a key be appended to the typed text; anywhere else the
    // edit has to insert it at the caret.
    const bool atEnd = SelLength() == 0 && SelStart() == int(TextPrefix().size() + shown.size());
    const bool inExponent = shown.find_first_of("eE") != String::npos;
    if (typing_ && atEnd && (Key == CalcDecimalSep() && shown.find(CalcDecimalSep()) != String::npos && !inExponent)) {
        MessageBeep(0); // a second decimal point
        Key = 0;
        return;
    }
    if (typing_ && atEnd && digit && DisplayFull()) {
        Key = 0;
        return;
    }
    if (typing_ && atEnd && (exponent || Key == CalcThousandSep() || Key == '-' || Key == '+' || digit ||
                             Key == CalcDecimalSep())) {
        // the number being typed takes each key as typed (a digit, the point, an exponent, a
        // thousand separator, a sign after the exponent's letter): it is read whole when it is
        // used, and refused with why when it is none ("2,5"), never read with a character
        // dropped ("1e5" was 15)
        if ((Key == '-' || Key == '+') && !(shown.back() == 'e' || shown.back() == 'E')) {
            MessageBeep(0);
            Key = 0;
            return;
        }
        AppendTyped(Key);
        Key = 0;
        return;
    }
    // A number character that gets this far goes in at the caret, or into a display that is not
    // being typed. An exponent, a thousand separator or a plus sign is refused there.
    if (exponent || Key == CalcThousandSep() || Key == '+') {
        MessageBeep(0);
        Key = 0;
        return;
    }
    if (Key == CalcDecimalSep() && shown.find(CalcDecimalSep()) != String::npos) {
        MessageBeep(0);
        Key = 0;
        return;
    }
    // An edited display counts as typed from now on, so that EndTypedNumber formats it when the
    // value is taken.
    if (digit || Key == CalcDecimalSep())
        typing_ = true;
    TPlusCustomDropDown::KeyPress(Key);
}

void TPlusCalculatorDropdown::DropDownFormKeyPress(char& Key)
{
    TPlusCustomDropDown::DropDownFormKeyPress(Key);
    BeforeCalculatorInput();
    if (Key == CalcDecimalSep() && GetText().find(CalcDecimalSep()) == String::npos)
        SetText(GetText() + CalcDecimalSep());
    const bool digit = Key >= '0' && Key <= '9';
    if (digit && DisplayFull())
        return;
    switch (Key) {
    case '\r':
        // The calculation is finished before the pop-up closes, so that the field is left with the
        // result and not with the last number entered.
        CompleteCalculation();
        HideDropDown(false);
        break;
    case 27: HideDropDown(true); break;
    case '%': Percent(); break;
    case '*': Operator(1); break;
    case '+': Operator(0); break;
    case '-': Operator(2); break;
    case '/': Operator(3); break;
    case '=': CompleteCalculation(); break;
    case 'C':
    case 'c':
        SetText("0");
        running_ = 0;
        newValue_ = true;
        pending_ = -1;
        break;
    default:
        if (digit && (DisplayIsZero() || newValue_))
            newValue_ = false;
        break;
    }
}

void TPlusCalculatorDropdown::DropDownFormKeyDown(WORD& Key, TShiftState Shift)
{
    // a key that takes the value takes the number typed in the display's format
    if (Key == VK_RETURN || Key == VK_TAB || Key == VK_F4)
        EndTypedNumber();
    // A typed number is formatted before this call, since the base may act on the key with the
    // text it finds.
    TPlusCustomDropDown::DropDownFormKeyDown(Key, Shift);
    if (Key == VK_TAB || Key == VK_F4)
        HideDropDown(false);
    else if (Key == VK_BACK) {
        // Taking away the last character leaves "0", so this key does not empty the display.
        String t = GetText();
        if (!t.empty())
            t.pop_back();
        if (t.empty() || t == kError)
            t = "0";
        SetText(t);
    }
}

void TPlusCalculatorDropdown::Dispatch(TMessage& m)
{
    // a key that takes the value, or leaving the edit, takes the number typed in the display's
    // format ("85" as "85.00"), as an operation shows its result
    if ((m.Msg == WM_KEYDOWN && (m.WParam == VK_RETURN || m.WParam == VK_TAB)) || m.Msg == CM_EXIT) {
        // Return, Tab or leaving the edit with a number typed after an operation ends the
        // calculation, as "=" does: "-0.25" typed over 41 leaves 40.75, "1.5+1.25" 2.75, never
        // the number shown while the operation waited
        const bool operand = typing_ && pending_ >= 0;
        // operand had to be worked out before this call, which clears typing_; asked afterwards it
        // would be false each time.
        EndTypedNumber();
        if (operand)
            CompleteCalculation();
    }
    // GetKeyState is negative while the button is down. On entry by a click the value is not
    // selected, so the click can place the caret.
    if (m.Msg == CM_ENTER && AutoSelect && GetKeyState(VK_LBUTTON) >= 0)
        SelectValue();
    TPlusCustomDropDown::Dispatch(m);
    // Tested after the base has handled the key, as the text is deleted there; an emptied display
    // becomes "0".
    if (m.Msg == WM_KEYDOWN && m.WParam == VK_DELETE && (GetText().empty() || GetText() == kError))
        SetText("0");
}
