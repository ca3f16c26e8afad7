/*
 * Draws and runs an edit whose button opens a pop-up window with an optional header bar, hosted
 * control and footer bar. The edit keeps its text rules in value_: a handler copies the edit's
 * state in with PullValue, lets value_ work, and writes the result back with PushValue.
 * ShowDropDown refreshes the bars, sizes and places the pop-up and then shows it; HideDropDown
 * remembers its size, hides it and may restore the text. Keys and wheel turns that reach the
 * pop-up are passed back to the edit. The bars work on copies of the drop-down's looks, which
 * UpdateBars renews.
 */
#include "components/dropdown/PlusDropDown.h"
#include "platform/rtl/TypedNumbers.h"

#include "components/grid/TextRoutines.h"
#include "components/grid/asgspin.h"
#include "platform/rtl/WideText.h"
#include "platform/win/WinWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// ============================================================================================
// drawing routines
// ============================================================================================

#include "components/grid/HtmlRender.h"
#include "platform/framework/Clipbrd.h"
#include "platform/win/WinFrameControl.h"
#include "platform/win/WinGdi.h"

namespace {

// A colour holds red in its lowest byte, then green, then blue, so 0xFF0000 is pure blue. System
// colours must go through ColorToRGB before these three helpers can take them apart.
int RedOf(TColor c) { return int(c & 0xFF); }
int GreenOf(TColor c) { return int((c >> 8) & 0xFF); }
int BlueOf(TColor c) { return int((c >> 16) & 0xFF); }
// Clamping keeps a channel that was computed past 255 or below 0 from spilling into its neighbour.
TColor MakeColor(int r, int g, int b)
{
    return TColor(std::clamp(r, 0, 255) | (std::clamp(g, 0, 255) << 8) | (std::clamp(b, 0, 255) << 16));
}
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double x) { return int(std::nearbyint(x)); }

// the image list as the mini-HTML renderer wants it
class TImageListImages : public THtmlImages {
public:
    explicit TImageListImages(TCustomImageList* list) : list_(list) {}
    int Count() const override { return list_->Count(); }
    int Width() const override { return list_->Width(); }
    int Height() const override { return list_->Height(); }
    void Draw(TCanvas* c, int x, int y, int i, bool enabled) override { list_->Draw(c, x, y, i, enabled); }
    void GetBitmap(int i, TBitmap* b) override { list_->GetBitmap(i, b); }

private:
    // Borrowed: the list must outlive this adapter, which DrawHtmlCaption makes for the length of
    // one call.
    TCustomImageList* list_;
};

} // namespace

// Paints Steps solid stripes from FromColor towards ToColor. The last stripe is one step short of
// the end colour: with 80 steps a channel going from 0 to 255 ends at 79 * 255 / 80, rounded to
// 252.
void DrawGradient(TCanvas* Canvas, TColor FromColor, TColor ToColor, int Steps, TRect R, bool Horizontal)
{
    if (!Canvas)
        return;
    // Steps is a divisor below, so zero and negative counts become one stripe in FromColor.
    if (Steps <= 0)
        Steps = 1;
    const TColor f = ColorToRGB(FromColor), t = ColorToRGB(ToColor);
    const int dR = RedOf(t) - RedOf(f), dG = GreenOf(t) - GreenOf(f), dB = BlueOf(t) - BlueOf(f);
    // One pixel is taken off the running length because each stripe is drawn one pixel longer than
    // its share. A width of 101 becomes 100, so 80 stripes are 1.25 apart; the last starts at 99
    // and ends at 101, the original edge.
    if (Horizontal)
        --R.Right;
    else
        --R.Bottom;
    const double s = (Horizontal ? R.Right - R.Left : R.Bottom - R.Top) / double(Steps);
    for (int i = 0; i < Steps; ++i) {
        const TColor c = MakeColor(RedOf(f) + RoundEven(double(i) * dR / Steps),
                                   GreenOf(f) + RoundEven(double(i) * dG / Steps),
                                   BlueOf(f) + RoundEven(double(i) * dB / Steps));
        Canvas->Pen->Color = c;
        Canvas->Brush->Color = c;
        Canvas->Brush->Style = bsSolid;
        const int start = RoundEven(i * s);
        // The extra pixel makes neighbouring stripes overlap, so that rounding the starts leaves
        // no gaps. A later stripe paints over the surplus of the one before.
        const int end = start + RoundEven(s) + 1;
        if (Horizontal)
            Canvas->Rectangle(R.Left + start, R.Top, R.Left + end, R.Bottom);
        else
            Canvas->Rectangle(R.Left, R.Top + start, R.Right, R.Top + end);
    }
}

TColor BlendColor(TColor Color1, TColor Color2, int Percent)
{
    if (Percent >= 100)
        return Color1;
    if (Percent <= 0)
        return Color2;
    const TColor a = ColorToRGB(Color1), b = ColorToRGB(Color2);
    const double p = Percent / 100.0;
    return MakeColor(RoundEven(p * RedOf(a) + (1 - p) * RedOf(b)), RoundEven(p * GreenOf(a) + (1 - p) * GreenOf(b)),
                     RoundEven(p * BlueOf(a) + (1 - p) * BlueOf(b)));
}

// Changes each channel by a percentage of itself: 200 with -10 becomes 180. The factor is capped
// at 100 percent, so a positive shift leaves a channel above zero as it is. A channel at zero has
// nothing to scale and takes the shift itself, 30 for +30 and 0 for a negative one.
TColor ShiftColor(TColor Color, int DR, int DG, int DB)
{
    const TColor c = ColorToRGB(Color);
    auto shift = [](int ch, int d) {
        if (ch == 0)
            return std::max(0, d);
        return RoundEven(std::min(100, d + 100) / 100.0 * ch);
    };
    return MakeColor(shift(RedOf(c), DR), shift(GreenOf(c), DG), shift(BlueOf(c), DB));
}

// Fills and frames a box; clNone switches a part off. With ColorTo the fill is a gradient, without
// it a plain fill in Color, and with neither only the border is drawn. The flag is turned round
// for DrawGradient, which asks for horizontal where this asks for vertical.
void DrawGradientBox(TCanvas* Canvas, TRect R, TColor Color, bool Vertical, int BorderWidth, TColor BorderColor,
                     TColor ColorTo)
{
    if (!Canvas)
        return;
    if (ColorTo != clNone)
        DrawGradient(Canvas, Color, ColorTo, 80, R, !Vertical);
    else if (Color != clNone) {
        Canvas->Brush->Style = bsSolid;
        Canvas->Brush->Color = Color;
        Canvas->Pen->Color = Color;
        Canvas->FillRect(R);
    }
    if (BorderColor != clNone && BorderWidth > 0) {
        // A clear brush, since Rectangle would otherwise fill the inside and cover the gradient
        // just drawn.
        Canvas->Brush->Style = bsClear;
        Canvas->Pen->Color = BorderColor;
        Canvas->Pen->Width = BorderWidth;
        Canvas->Rectangle(R);
        // The canvas goes on to other drawing code, which expects a pen of width 1.
        Canvas->Pen->Width = 1;
    }
}

void DrawImageAndText(TCanvas* Canvas, TRect R, const String& Text, int ImageIndex, TCustomImageList* Images)
{
    if (!Canvas)
        return;
    bool image = false;
    if (ImageIndex >= 0 && Images) {
        Images->Draw(Canvas, R.Left + 4, R.Top + (R.Height() - Images->Height()) / 2, ImageIndex, true);
        // The text starts 4 pixels after an image that is itself 4 pixels in: a 16 pixel image
        // moves it 24 pixels right. Text beside an image is aligned left, text alone is centred.
        R.Left += 4 + Images->Width() + 4;
        image = true;
    }
    if (!Text.empty()) {
        RECT r = R;
        // The canvas font has to be selected into the device context before the API draws with the
        // raw handle; the canvas does that only when asked.
        Canvas->RequiredState();
        DrawText(Canvas->Handle(), Text.c_str(), -1, &r,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (image ? 0 : DT_CENTER));
    }
}

TSize GetTextSize(TCanvas* Canvas, const String& Text)
{
    if (Text.empty() || !Canvas)
        return TSize{0, 0};
    // DT_CALCRECT draws nothing and writes the measured size into the rectangle. As the rectangle
    // starts at 0, 0, its right and bottom are the width and height.
    RECT r{0, 0, 1000, 500};
    Canvas->RequiredState();
    DrawText(Canvas->Handle(), Text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    return TSize{int(r.right), int(r.bottom)};
}

// Cuts Text to the longest beginning that is narrower than MaxWidth together with the dots, if
// wanted. A text that fits as a whole comes back unchanged, and so does one for which not even the
// dots alone have room.
void FitTextToWidth(TCanvas* Canvas, const String& Text, int MaxWidth, String& Result, bool Ellipsis)
{
    Result = Text;
    if (GetTextSize(Canvas, Text).cx <= MaxWidth)
        return;
    // The longest beginning (shorter than the text) that fits, found by doubling and halving over
    // measured beginnings: a text of a million characters costs what its shown part costs.
    const auto fits = [&](size_t keep) {
        return GetTextSize(Canvas, Text.substr(0, keep) + (Ellipsis ? "..." : "")).cx < MaxWidth;
    };
    if (!fits(0))
        return;
    // An empty text cannot get here: it measures 0, so it either fitted above or MaxWidth is
    // negative and fits(0) has failed. The subtraction therefore does not wrap.
    const size_t longest = Text.size() - 1;
    // From here on, good is a length known to fit and bad one known, or by definition taken, not
    // to. For 1000 letters of which 40 fit, the probes 16 and 32 succeed and 64 fails; halving
    // between 32 and 64 then tries 48, 40, 44, 42 and 41 and ends with 40.
    size_t good = 0, bad = longest + 1;
    for (size_t probe = std::min<size_t>(16, longest); good < longest; probe = std::min(longest, probe * 2)) {
        if (!fits(probe)) {
            bad = probe;
            break;
        }
        good = probe;
    }
    // If the doubling reached the last allowed length, bad is just one above good and this loop
    // does not run.
    while (bad - good > 1) {
        const size_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    Result = Text.substr(0, good) + (Ellipsis ? "..." : "");
}

// Measures the mini-HTML text inside R and, with Draw set, paints it too. Size receives the extent
// in both cases, so a caller can measure first, shift R and call again to draw, as
// TPlusHeader::Paint does for centring.
void DrawHtmlCaption(TCanvas* Canvas, const String& Text, TRect R, TSize& Size, bool Draw, TCustomImageList* Images)
{
    Size = TSize{0, 0};
    if (!Canvas || Text.empty())
        return;
    THtmlDrawArgs args;
    // Declared outside the if block because args.Images holds only the bare pointer; the adapter
    // has to live until DrawHtml returns.
    std::unique_ptr<TImageListImages> images;
    if (Images) {
        images = std::make_unique<TImageListImages>(Images);
        args.Images = images.get();
    }
    args.HitX = 0;
    args.HitY = 0;
    args.FocusLink = -1;
    args.MeasureOnly = !Draw;
    args.LinkColor = 0xFF0000;
    args.HoverBrushColor = clNone;
    args.HoverFontColor = clNone;
    args.ShadowColor = 0x808080;
    THtmlDrawResult result;
    DrawHtml(Canvas, Text, R, args, result);
    Size = TSize{result.ExtentX, result.ExtentY};
}

String UpperCaseUnless(const String& Text, bool Keep) { return Keep ? Text : AnsiUpperCase(Text); }

// Finds the top left corner of the pop-up from the edit's screen position p. With p.Y at 700, an
// edit 21 high and a pop-up 200 high, a screen of 1080 puts it below at 720, over the edit's last
// pixel row. On a screen of 900 the automatic position puts it above, at 500.
TPoint DropDownPlacement(TPoint p, int editHeight, int popupWidth, int popupHeight, TDropPosition position,
                         int screenHeight, const TRect& workArea)
{
    const bool below = position == dpDown || (position == dpAuto && p.Y + popupHeight < screenHeight);
    TPoint at{p.X, below ? p.Y + editHeight - 1 : p.Y - popupHeight};
    // A pop-up running over the right edge is pushed back: at X 1850 with width 200 and a work
    // area ending at 1920 it moves to 1720. One that starts beyond that edge, as on a screen
    // further right, is left where it is.
    if (workArea.Left >= 0 && at.X + popupWidth > workArea.Right && at.X < workArea.Right)
        at.X = workArea.Right - popupWidth;
    return at;
}

// ============================================================================================
// looks
// ============================================================================================

TPlusButtonAppearance::TPlusButtonAppearance()
{
    font_->Name = "Tahoma";
    // The checked look is the hot look with red and green lowered by ten percent; a blue shift of
    // 0 keeps blue. Both lines read the hot colours, so those must have their values first.
    ColorChecked = ShiftColor(ColorHot, -10, -10, 0);
    ColorCheckedTo = ShiftColor(ColorHotTo, -10, -10, 0);
}

// The colour fields are plain members that tell nobody when they are written. Code that sets them
// directly calls this once at the end, as ApplyColorStyle does.
void TPlusButtonAppearance::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TPlusButtonAppearance::Assign(TPersistent* Source)
{
    auto* s = dynamic_cast<TPlusButtonAppearance*>(Source);
    // A source of another class, or a null one, is left to the base class to deal with.
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    BorderColor = s->BorderColor;
    BorderColorHot = s->BorderColorHot;
    BorderColorDown = s->BorderColorDown;
    BorderColorDisabled = s->BorderColorDisabled;
    BorderColorChecked = s->BorderColorChecked;
    Color = s->Color;
    ColorTo = s->ColorTo;
    ColorDisabled = s->ColorDisabled;
    ColorDisabledTo = s->ColorDisabledTo;
    ColorDown = s->ColorDown;
    ColorDownTo = s->ColorDownTo;
    ColorHot = s->ColorHot;
    ColorHotTo = s->ColorHotTo;
    ColorChecked = s->ColorChecked;
    ColorCheckedTo = s->ColorCheckedTo;
    Gradient = s->Gradient;
    Changed();
}

void THeaderButton::Assign(TPersistent* Source)
{
    auto* s = dynamic_cast<THeaderButton*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    // The fields are written directly and not through the setters, so that the collection hears of
    // one change and not of one per property.
    caption_ = s->caption_;
    ImageIndex = s->ImageIndex;
    enabled_ = s->enabled_;
    width_ = s->width_;
    Height = s->Height;
    Changed(false);
}

// Setting the same value again does nothing, here and in the next two setters, so that listeners
// are not told of changes that did not happen.
void THeaderButton::SetCaption(const String& v)
{
    if (v != caption_) {
        caption_ = v;
        Changed(false);
    }
}

void THeaderButton::SetEnabled(bool v)
{
    if (v != enabled_) {
        enabled_ = v;
        Changed(false);
    }
}

void THeaderButton::SetWidth(int v)
{
    if (v != width_) {
        width_ = v;
        Changed(false);
    }
}

void TFooterButton::Assign(TPersistent* Source)
{
    THeaderButton::Assign(Source);
    // A plain THeaderButton is accepted as a source as well; ModalResult then keeps the value it
    // had.
    if (auto* s = dynamic_cast<TFooterButton*>(Source))
        ModalResult = s->ModalResult;
}

// The collection's hook for a changed item. It passes the news to OnChange, from where the owning
// THeaderAppearance raises OnButtonsChange.
void THeaderButtons::Update(TCollectionItem*)
{
    if (OnChange)
        OnChange(this);
}

THeaderAppearance::THeaderAppearance(TPersistent* Owner)
    : THeaderAppearance(Owner, std::make_unique<THeaderButtons>(nullptr))
{
    font_->Name = "Tahoma";
}

THeaderAppearance::THeaderAppearance(TPersistent* Owner, std::unique_ptr<THeaderButtons> buttons)
    : buttons_(std::move(buttons)), owner_(Owner)
{
    // The lambda keeps a bare this. That holds because the buttons belong to this object and go
    // with it.
    buttons_->OnChange = [this](TObject*) {
        if (OnButtonsChange)
            OnButtonsChange(this);
    };
}

void THeaderAppearance::Changed()
{
    if (OnChange)
        OnChange(this);
}

void THeaderAppearance::SetVisible(bool v)
{
    if (v != visible_) {
        visible_ = v;
        Changed();
    }
}

// Copies only between objects with the same class name: a header will not take over a footer's
// looks or the reverse, and such a call changes nothing and raises no error.
void THeaderAppearance::Assign(TPersistent* Source)
{
    auto* s = dynamic_cast<THeaderAppearance*>(Source);
    if (!s || s->ClassName() != ClassName())
        return;
    Color = s->Color;
    ColorTo = s->ColorTo;
    Caption = s->Caption;
    font_->Assign(s->font_.get());
    GradientDirection = s->GradientDirection;
    SetVisible(s->Visible());
    Height = s->Height;
    BorderColor = s->BorderColor;
    BorderWidth = s->BorderWidth;
    ImageIndex = s->ImageIndex;
    buttons_->Assign(s->buttons_.get());
    ButtonAlignment = s->ButtonAlignment;
}

TFooterAppearance::TFooterAppearance(TPersistent* Owner)
    : THeaderAppearance(Owner, std::make_unique<TFooterButtons>(Owner))
{
    // The constructor used here sets no font name, unlike the public header constructor, so the
    // footer takes the name of a freshly made default font.
    font_->Name = TFont().Name;
}

void TFooterAppearance::Assign(TPersistent* Source)
{
    THeaderAppearance::Assign(Source);
    if (auto* s = dynamic_cast<TFooterAppearance*>(Source))
        SizeGrip = s->SizeGrip;
}

// ============================================================================================
// bar buttons and bars
// ============================================================================================

TPlusButton::TPlusButton(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 23, 22);
    ParentFont = true;
    Font()->Name = "Tahoma";
}

// Sizes the button to its caption plus a margin of 4 pixels left and right and 2 above and below:
// a caption of 40 by 13 without an image gives 48 by 17. CreateButtons calls it before applying
// fixed widths and heights, which would otherwise be overwritten.
void TPlusButton::SizeToContent()
{
    if (!Appearance)
        return;
    // measured on a canvas of its own: the button's size changes below
    TCanvas c;
    HDC dc = CreateCompatibleDC(nullptr);
    c.SetHandle(dc);
    c.Font->Assign(Appearance->Font());
    TSize s = GetTextSize(&c, Caption());
    // The canvas must let go of the device context before that is deleted.
    c.SetHandle(nullptr);
    DeleteDC(dc);
    if (images_ && ImageIndex >= 0) {
        s.cx = std::max<int>(s.cx, images_->Width());
        s.cy = std::max<int>(s.cy, images_->Height());
    }
    SetHeight(s.cy + 4);
    SetWidth(s.cx + 8);
}

void TPlusButton::Paint()
{
    if (Parent()) {
        // the bar's background shows around the button
        Canvas()->Brush->Color = Parent()->Color();
    }
    DrawButton(Canvas());
}

void TPlusButton::DrawButton(TCanvas* c)
{
    if (!Appearance)
        return;
    // The order of the tests ranks the states: disabled beats pressed, pressed beats checked, and
    // checked beats hot or focused. A button pressed but with the mouse dragged off it falls
    // through to the later looks, which shows that letting go there will not press it.
    TColor from, to, border;
    if (!Enabled()) {
        from = Appearance->ColorDisabled, to = Appearance->ColorDisabledTo, border = Appearance->BorderColorDisabled;
    } else if (pressed_ && inside_) {
        from = to = Appearance->ColorDown, border = Appearance->BorderColorDown;
    } else if (down_) {
        from = to = Appearance->ColorChecked, border = Appearance->BorderColorChecked;
    } else if (inside_ || Focused()) {
        from = to = Appearance->ColorHot, border = Appearance->BorderColorHot;
    } else {
        from = Appearance->Color, to = Appearance->ColorTo, border = Appearance->BorderColor;
    }
    DrawGradientBox(c, ClientRect(), from, Appearance->Gradient == gdVertical, 1, border, to);
    c->Brush->Style = bsClear;
    c->Font->Assign(Appearance->Font());
    DrawImageAndText(c, ClientRect(), Caption(), ImageIndex, images_);
}

// While the mouse is over the button a timer polls the cursor, so that the hot look ends even when
// no leave message comes. The flag is set only if Windows granted the timer, and it keeps a second
// one from being started.
void TPlusButton::StartHotTimer()
{
    if (!hotTimer_ && SetTimer(Handle(), HotTimerId, 1, nullptr))
        hotTimer_ = true;
}

void TPlusButton::StopHotTimer()
{
    if (hotTimer_)
        KillTimer(Handle(), HotTimerId);
    hotTimer_ = false;
}

// Compares the real cursor position with the button and sends itself the matching enter or leave
// message. Perform works at once, so inside_ and the timer are up to date when this returns.
void TPlusButton::UpdateTracking()
{
    if (!Enabled())
        return;
    POINT p;
    GetCursorPos(&p);
    const TPoint q = ScreenToClient(TPoint{p.x, p.y});
    const bool over = q.X >= 0 && q.Y >= 0 && q.X < Width() && q.Y < Height();
    Perform(over ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
}

// Sets the checked state by three rules. With GroupIndex and Style both 0 the button cannot stay
// down. With Style 1 it switches freely on its own. Otherwise it belongs to a group, where a
// button that is down comes up through this call only if AllowAllUp is set.
void TPlusButton::SetDown(bool v)
{
    if (GroupIndex == 0 && Style == 0)
        v = false;
    if (Style == 1) {
        down_ = v;
        Invalidate();
        return;
    }
    if (v == down_ || (down_ && !AllowAllUp))
        return;
    // The state has to change before the siblings are told, because they look at the sender's
    // down_ to decide whether to come up.
    down_ = v;
    Invalidate();
    if (v && Parent()) {
        TWinControl* parent = Parent();
        // The message goes to the parent's controls, this button included; the receiver ignores
        // its own message and those of other groups.
        for (int i = 0; i < parent->ControlCount(); ++i)
            parent->Controls(i)->Perform(CM_BUTTONPRESSED, WPARAM(GroupIndex), LPARAM(this));
    }
}

void TPlusButton::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_MOUSEENTER:
        if (HasState(csDesigning))
            break;
        // The flag is set even while the button is disabled, but only an enabled one is repainted,
        // as the disabled look does not depend on it.
        inside_ = true;
        if (Enabled())
            Invalidate();
        StartHotTimer();
        break;
    case CM_MOUSELEAVE:
        if (HasState(csDesigning))
            break;
        StopHotTimer();
        inside_ = false;
        if (Enabled())
            Invalidate();
        break;
    case WM_TIMER:
        // The poll started by StartHotTimer: once the cursor is outside, the timer stops and the
        // hot look goes. The message ends here and is not passed on.
        if (m.WParam == HotTimerId) {
            POINT p;
            GetCursorPos(&p);
            const TPoint q = ScreenToClient(TPoint{p.x, p.y});
            if (q.X < 0 || q.Y < 0 || q.X >= ClientWidth() || q.Y >= ClientHeight()) {
                StopHotTimer();
                inside_ = false;
                if (Enabled())
                    Invalidate();
            }
            return;
        }
        break;
    case WM_KEYDOWN:
        if (m.WParam == VK_RETURN || m.WParam == VK_SPACE) {
            Invalidate();
            // Tells Click to leave out the inherited click, so a key press sets the modal result
            // and may close the drop-down without raising the click event from there.
            internalClick_ = true;
            // Click can close the drop-down and run handlers that destroy this button. If that
            // happened, no member may be touched any more, not even to clear the flag.
            const auto life = Life();
            Click();
            if (!*life)
                return;
            internalClick_ = false;
        }
        break;
    case CM_DIALOGCHAR:
        if (Enabled() && IsAccel(WORD(m.WParam), Caption())) {
            Click();
            // A nonzero result marks the accelerator as used. The message belongs to the caller,
            // so this is valid even if Click destroyed the button.
            m.Result = 1;
            return;
        }
        break;
    case CM_BUTTONPRESSED: {
        auto* sender = reinterpret_cast<TPlusButton*>(m.LParam);
        if (sender != this && int(m.WParam) == GroupIndex && GroupIndex != 0) {
            // Another button of the same group went down, so this one comes up. It is done
            // directly on down_, since SetDown would refuse to release it without AllowAllUp.
            if (sender && sender->down_ && down_) {
                down_ = false;
                Invalidate();
            }
            // The group shares one setting: the others take over AllowAllUp from whichever button
            // reported last.
            if (sender)
                AllowAllUp = sender->AllowAllUp;
        }
        return;
    }
    case WM_ERASEBKGND:
        m.Result = 1;
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(m);
    if (m.Msg == CM_ENABLEDCHANGED || m.Msg == CM_FOCUSCHANGED)
        Invalidate();
}

void TPlusButton::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    // pressed_ says the mouse button is held, inside_ that the cursor is over the button, and
    // dragging_ that the press began here. They are set before the inherited call, so a mouse-down
    // handler already sees the pressed state.
    if (b == mbLeft && Enabled() && !HasState(csDesigning)) {
        pressed_ = true;
        inside_ = true;
        dragging_ = true;
        Invalidate();
    }
    TCustomControl::MouseDown(b, s, x, y);
}

void TPlusButton::MouseMove(TShiftState s, int x, int y)
{
    TCustomControl::MouseMove(s, x, y);
    if (HasState(csDesigning))
        return;
    // During a press the messages keep coming with places outside the button. inside_ follows
    // them, so the pressed look goes and comes back as the cursor leaves and returns.
    if (dragging_) {
        const bool over = x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
        if (over != inside_) {
            inside_ = over;
            Invalidate();
        }
    } else if (!inside_) {
        UpdateTracking();
    }
}

void TPlusButton::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    pressed_ = false;
    Invalidate();
    if (dragging_ && !HasState(csDesigning)) {
        dragging_ = false;
        const bool over = x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
        // A grouped button switches only if the mouse is let go over it. For the others inside_ is
        // cleared first, and UpdateTracking below sets it again if the cursor is still there.
        if (GroupIndex != 0) {
            if (over)
                SetDown(!down_);
        } else {
            inside_ = false;
            if (Style == 1)
                SetDown(!down_);
        }
        UpdateTracking();
    }
    TCustomControl::MouseUp(b, s, x, y);
}

// Hands ModalResult to the form that holds the button and then closes the drop-down, unless the
// result is 0 or 4. The values 2, 3, 5, 7 and 9 close it with Cancel set, which makes HideDropDown
// put the cancelled text back: 1 keeps the choice, 2 drops it.
void TPlusButton::Click()
{
    if (TForm* f = GetParentForm(this))
        f->SetModalResult(ModalResult);
    // Copied before the drop-down closes, so that the decision does not depend on a member that
    // handlers could change.
    const int mr = ModalResult;
    const bool cancel = mr == 2 || mr == 3 || mr == 5 || mr == 7 || mr == 9;
    // Closing runs the application's handlers, which may destroy the button; the inherited click
    // must not follow in that case.
    const auto life = Life();
    if (dropDown_ && mr != 0 && mr != 4)
        dropDown_->HideDropDown(cancel);
    if (!*life)
        return;
    if (!internalClick_)
        TCustomControl::Click();
}

// The header and footer constructors meet in a common one that takes the appearance object and the
// footer flag. The flag decides which settings and events of the drop-down are used, and it makes
// the casts to TPlusFooter valid.
TPlusHeader::TPlusHeader(TComponent* AOwner) : TPlusHeader(AOwner, std::make_unique<THeaderAppearance>(nullptr), false)
{
}

TPlusHeader::TPlusHeader(TComponent* AOwner, std::unique_ptr<THeaderAppearance> a, bool footer)
    : TCustomControl(AOwner), footer_(footer), appearance_(std::move(a))
{
    appearance_->OnChange = [this](TObject*) { AppearanceChanged(); };
}

TPlusFooter::TPlusFooter(TComponent* AOwner) : TPlusHeader(AOwner, std::make_unique<TFooterAppearance>(nullptr), true)
{
}

// Runs whenever the bar's own appearance copy reports a change and carries visibility and height
// over to the control.
void TPlusHeader::AppearanceChanged()
{
    SetVisible(appearance_->Visible());
    SetHeight(appearance_->Height);
}

// Connects the bar to a drop-down and copies that drop-down's header or footer looks into its own.
// It is a copy, so a later change shows only after another call; UpdateBars makes one at each
// opening. Null disconnects the bar and drops the image list.
void TPlusHeader::SetPlusDropDown(TPlusCustomDropDown* d)
{
    dropDown_ = d;
    if (!d) {
        Images = nullptr;
        return;
    }
    Images = d->Images();
    if (footer_)
        appearance_->Assign(d->DropDownFooter());
    else
        appearance_->Assign(d->DropDownHeader());
}

// Gives the drop-down's own button collection and not the copy in appearance_, so the created
// buttons always follow the current definitions.
THeaderButtons* TPlusHeader::ItemsOfDropDown() const
{
    if (!dropDown_)
        return nullptr;
    return footer_ ? static_cast<THeaderButtons*>(dropDown_->DropDownFooter()->Buttons())
                   : dropDown_->DropDownHeader()->Buttons();
}

void TPlusHeader::UpdateButtons()
{
    if (dropDown_)
        CreateButtons();
}

TPlusButton* TPlusHeader::Button(int i) const
{
    if (i < 0 || i >= int(buttons_.size()))
        throw Exception("Index out of bounds in list read access");
    return buttons_[size_t(i)];
}

// The bar keeps bare pointers to its buttons, so each is deleted and taken out of the list
// together. CreateButtons relies on the empty list, or the old buttons would stay beside the new
// ones.
void TPlusHeader::ClearButtons()
{
    while (!buttons_.empty()) {
        delete buttons_.back();
        buttons_.pop_back();
    }
}

// The area for buttons inside the bar. A footer showing its size grip gives up 12 more pixels on
// the right: at a width of 200 the area runs from 2 to 186.
TRect TPlusHeader::GetButtonsRect() const
{
    TRect r = ClientRect();
    if (footer_) {
        const bool grip = static_cast<const TPlusFooter*>(this)->ShowSizeGrip();
        return TRect(r.Left + 2, r.Top + 2, r.Right - 2 - (grip ? 12 : 0), r.Bottom - 2);
    }
    return TRect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 3);
}

TRect TPlusHeader::GetCaptionRect() const
{
    // Without buttons there is nothing to measure from, and the caller gets a rectangle of -1
    // values. Paint asks only when there are buttons.
    if (buttons_.empty())
        return TRect(-1, -1, -1, -1);
    TRect r = GetButtonsRect();
    // With buttons aligned right the last one created stands furthest left, so the caption ends 2
    // pixels before it.
    r.Right = buttons_.back()->Left() - 2;
    return r;
}

// Throws the old buttons away and builds new ones from the drop-down's collection. Pointers to
// earlier buttons are invalid after this call.
void TPlusHeader::CreateButtons()
{
    THeaderButtons* items = ItemsOfDropDown();
    if (!items)
        return;
    ClearButtons();
    const int h = GetButtonsRect().Height();
    for (int i = 0; i < items->Count(); ++i) {
        THeaderButton* item = items->Items(i);
        auto* b = new TPlusButton(this);
        b->SetParent(this);
        // Here only footer buttons learn of the drop-down, so that Click can close it according to
        // their ModalResult.
        if (footer_)
            b->SetPlusDropDown(dropDown_);
        b->Appearance = dropDown_->ButtonAppearance();
        b->SetCaption(item->Caption());
        b->SetImages(Images);
        b->ImageIndex = item->ImageIndex;
        b->SetEnabled(item->Enabled());
        if (auto* f = dynamic_cast<TFooterButton*>(item))
            b->ModalResult = f->ModalResult;
        b->SizeToContent();
        // A width or height above 0 in the item overrides the measured one; 0 means fit to the
        // content. Whatever the source, the height is then limited to the button area.
        if (item->Width() > 0)
            b->SetWidth(item->Width());
        if (item->Height > 0)
            b->SetHeight(item->Height);
        if (b->Height() > h)
            b->SetHeight(h);
        // The place in the collection, which ButtonClick passes to the application as the button
        // number.
        b->Tag = i;
        b->OnClick = [this](TObject* s) { ButtonClick(s); };
        buttons_.push_back(b);
    }
    ArrangeButtons();
}

// Puts the buttons side by side without gaps. Aligned right, the place moves leftwards, so the
// first item ends up at the far right: three buttons of 50 pixels in an area ending at 198 start
// at 148, 98 and 48. Aligned left, they run in collection order.
void TPlusHeader::ArrangeButtons()
{
    const TRect a = GetButtonsRect();
    int x = appearance_->ButtonAlignment == baRight ? a.Right : a.Left;
    for (TPlusButton* b : buttons_) {
        // A button too high to be centred is held at the top of the area and does not start above
        // it.
        const int top = std::max<int>(a.Top, (a.Bottom - b->Height()) / 2);
        if (appearance_->ButtonAlignment == baRight) {
            x -= b->Width();
            b->SetBounds(x, top, b->Width(), b->Height());
        } else {
            b->SetBounds(x, top, b->Width(), b->Height());
            x += b->Width();
        }
    }
}

// Brings the looks, captions and enabled states of the existing buttons up to date without
// rebuilding them, so pointers to them stay valid. Buttons without a matching item keep their
// caption, and sizes are not measured again.
void TPlusHeader::RefreshButtons()
{
    THeaderButtons* items = ItemsOfDropDown();
    for (int i = 0; i < int(buttons_.size()); ++i) {
        TPlusButton* b = buttons_[size_t(i)];
        b->Appearance = dropDown_ ? dropDown_->ButtonAppearance() : nullptr;
        b->SetImages(Images);
        if (items && i < items->Count()) {
            b->SetCaption(items->Items(i)->Caption());
            b->ImageIndex = items->Items(i)->ImageIndex;
            b->SetEnabled(items->Items(i)->Enabled());
        }
    }
    ArrangeButtons();
}

void TPlusHeader::ButtonClick(TObject* Sender)
{
    auto* b = dynamic_cast<TPlusButton*>(Sender);
    if (!b || !dropDown_)
        return;
    // Taken by reference from the drop-down, so a handler assigned after the buttons were made is
    // still found.
    const auto& ev = footer_ ? dropDown_->OnDropDownFooterButtonClick : dropDown_->OnDropDownHeaderButtonClick;
    if (ev)
        ev(dropDown_, b->Tag);
}

void TPlusHeader::Dispatch(TMessage& m)
{
    TCustomControl::Dispatch(m);
    // The places depend on the new client size, so this comes after the inherited handling.
    if (m.Msg == WM_SIZE)
        ArrangeButtons();
}

// The grip needs three things: it is switched on in the looks, a drop-down is connected, and that
// drop-down may be resized.
bool TPlusFooter::ShowSizeGrip() const
{
    return Appearance()->SizeGrip && dropDown_ && dropDown_->DropDownSizeable;
}

void TPlusFooter::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TPlusHeader::MouseDown(b, s, x, y);
    // The grip resizes the pop-up: its bottom-right corner follows the mouse while the button
    // is held.
    sizing_ = b == mbLeft && ShowSizeGrip() && x > Width() - 12 && y > Height() - 15 && Parent();
    if (sizing_) {
        // The starting point is kept in screen coordinates. The footer moves as the pop-up grows,
        // so places relative to it would shift under the mouse.
        grabAt_ = ClientToScreen(TPoint{x, y});
        grabSize_ = TSize{Parent()->Width(), Parent()->Height()};
        SetMouseCapture(true);
    }
}

void TPlusFooter::MouseMove(TShiftState s, int x, int y)
{
    TPlusHeader::MouseMove(s, x, y);
    const bool inZone = ShowSizeGrip() && x > Width() - 12 && y > Height() - 15;
    SetCursor(inZone || sizing_ ? crSizeNWSE : crDefault);
    if (!sizing_ || !Parent())
        return;
    const TPoint p = ClientToScreen(TPoint{x, y});
    TWinControl* form = Parent();
    // The size always comes from the start of the drag and not from the last move, so errors do
    // not add up. Grabbed at screen X 500 with a width of 200, a mouse at 530 gives 230. The lower
    // limits of 80 and 50 are the ones AdaptDropDownSize uses.
    form->SetBounds(form->Left(), form->Top(), std::max(80, int(grabSize_.cx + p.X - grabAt_.X)),
                    std::max(50, int(grabSize_.cy + p.Y - grabAt_.Y)));
    // OnSizing leads to DropDownFormShown of the drop-down, where its content can adapt to the new
    // size.
    if (auto* f = dynamic_cast<TDropDownForm*>(form); f && f->OnSizing)
        f->OnSizing(f);
}

void TPlusFooter::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    TPlusHeader::MouseUp(b, s, x, y);
    // The mouse is released only if the grip had taken it.
    if (sizing_)
        SetMouseCapture(false);
    sizing_ = false;
}

void TPlusHeader::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    // A handler for the background replaces the whole painting: border, image, caption and grip
    // are then left to it as well.
    if (OnDrawBackGround) {
        OnDrawBackGround(this, c, r);
        return;
    }
    THeaderAppearance* a = appearance_.get();
    if (a->ColorTo != clNone)
        DrawGradient(c, a->Color, a->ColorTo, 80, r, a->GradientDirection == gdHorizontal);
    else if (a->Color != clNone) {
        c->Brush->Style = bsSolid;
        c->Brush->Color = a->Color;
        c->FillRect(r);
    }
    if (a->BorderColor != clNone && a->BorderWidth > 0) {
        c->Pen->Width = a->BorderWidth;
        c->Pen->Color = a->BorderColor;
        // The line towards the content is drawn in any case. The other three sides are added only
        // if the pop-up has no border of its own, which would otherwise stand right beside them.
        const bool allSides =
            !dropDown_ || dropDown_->DropDownBorderWidth < 1 || dropDown_->DropDownBorderColor == clNone;
        if (!footer_) {
            c->MoveTo(r.Left, r.Bottom - 1);
            c->LineTo(r.Right, r.Bottom - 1);
            if (allSides) {
                c->MoveTo(r.Left, r.Bottom - 1);
                c->LineTo(r.Left, r.Top);
                c->LineTo(r.Right, r.Top);
                c->LineTo(r.Right, r.Bottom - 1);
            }
        } else {
            c->MoveTo(r.Left, r.Top);
            c->LineTo(r.Right, r.Top);
            if (allSides) {
                c->MoveTo(r.Left, r.Top);
                c->LineTo(r.Left, r.Bottom);
                c->LineTo(r.Right, r.Bottom);
                c->LineTo(r.Right, r.Top);
            }
        }
        c->Pen->Width = 1;
        c->Brush->Style = bsClear;
        // A second, paler line inside the border, made of 20 percent border colour and 80 percent
        // white. It leaves out the side where the border line itself runs.
        c->Pen->Color = BlendColor(a->BorderColor, 0xFFFFFF, 20);
        TRect inner = r;
        if (footer_)
            inner.Top += a->BorderWidth;
        else
            inner.Bottom -= a->BorderWidth;
        c->Rectangle(inner);
    }
    TRect content(r.Left + a->BorderWidth, r.Top + a->BorderWidth, r.Right - a->BorderWidth, r.Bottom - a->BorderWidth);
    if (a->ImageIndex >= 0 && Images) {
        const int x = content.Left + 4;
        Images->Draw(c, x, content.Top + (content.Height() - Images->Height()) / 2, a->ImageIndex, true);
        content.Left = x + Images->Width() + 4;
    }
    String text = a->Caption;
    // The handler may change the text for this painting only; the caption in the looks stays as it
    // is.
    if (OnGetText)
        OnGetText(this, text);
    if (!text.empty()) {
        if (!buttons_.empty())
            content.Right = GetCaptionRect().Right;
        c->Font->Assign(a->Font());
        c->Brush->Style = bsClear;
        TSize size;
        // The first call only measures. If the text is lower than its area, the area's top moves
        // down by half the difference before the second call draws; a taller text starts at the
        // top.
        DrawHtmlCaption(c, text, content, size, false, Images);
        if (size.cy < content.Height())
            content.Top += (content.Height() - size.cy) / 2;
        DrawHtmlCaption(c, text, content, size, true, Images);
    }
    if (footer_ && static_cast<TPlusFooter*>(this)->ShowSizeGrip()) {
        const int l = r.Right - a->BorderWidth - 16, b = r.Bottom;
        auto dot = [&](int x, int y, TColor col) {
            c->Pen->Color = col;
            c->Brush->Style = bsSolid;
            c->Brush->Color = col;
            c->Rectangle(x, y, x + 2, y + 2);
        };
        // Six dots in a triangle towards the bottom right corner. They are drawn in white first
        // and again in the dark colour one pixel up and to the left, so that a light edge stays
        // visible below and to the right.
        const int pts[6][2] = {{5, -4}, {9, -4}, {13, -4}, {13, -8}, {13, -12}, {9, -8}};
        for (auto& p : pts)
            dot(l + p[0], b + p[1], 0xFFFFFF);
        const TColor dark = a->BorderColor == clNone ? TColor(0x808080) : a->BorderColor;
        for (auto& p : pts)
            dot(l + p[0] - 1, b + p[1] - 1, dark);
    }
}

// ============================================================================================
// the drop-down button
// ============================================================================================

TPlusDropDownSpeedButton::TPlusDropDownSpeedButton(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetTakesFocus(false); // a press leaves the focus in the edit
}

void TPlusDropDownSpeedButton::Dispatch(TMessage& m)
{
    if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
        // One branch serves both messages, as entering sets the flag and leaving clears it; the
        // colours are picked in Paint.
        hot_ = m.Msg == CM_MOUSEENTER;
        Invalidate();
    }
    TCustomControl::Dispatch(m);
}

void TPlusDropDownSpeedButton::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseDown(b, s, x, y);
    if (b != mbLeft || !Enabled())
        return;
    Down = true;
    Invalidate();
    // the pop-up opens on the press, not on the release
    auto* holder = dynamic_cast<TDropDownEditButton*>(Owner());
    // The press goes through the holding TDropDownEditButton to the drop-down's ButtonPressed,
    // which decides whether to open.
    if (holder && holder->OnButtonPress)
        holder->OnButtonPress(holder);
}

void TPlusDropDownSpeedButton::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    Down = false;
    Invalidate();
    TCustomControl::MouseUp(b, s, x, y);
}

void TPlusDropDownSpeedButton::Paint()
{
    TCanvas* c = Canvas();
    auto* holder = dynamic_cast<TDropDownEditButton*>(Owner());
    const TRect r = ClientRect();
    // Draws the arrow as if in a box of 16 by 17, centred in the real button. In a button of 16 by
    // 23 the shift is 0 and 3, so the corners are at 5,10 and 11,10 and 8,13.
    auto arrow = [&](TColor col) {
        c->Pen->Color = col;
        c->Brush->Style = bsSolid;
        c->Brush->Color = col;
        const int dx = (r.Width() - 16) / 2, dy = (r.Height() - 17) / 2;
        c->Polygon({TPoint{5 + dx, 7 + dy}, TPoint{11 + dx, 7 + dy}, TPoint{8 + dx, 10 + dy}});
    };
    // There are three faces, tried in this order: a coloured one if the holder has a face colour,
    // then the glyph if there is one, and last the classic raised button.
    if (holder && holder->FaceColor != clNone) {
        TColor face = holder->FaceColor, arrowColor = holder->ArrowColor;
        if (hot_ && holder->FaceColorHot != clNone)
            face = holder->FaceColorHot;
        if (hot_ && holder->ArrowColorHot != clNone)
            arrowColor = holder->ArrowColorHot;
        // Tested after the hot colours, so a pressed button shows the pressed ones even while the
        // mouse is over it. A state colour of clNone leaves the earlier choice.
        if (Down && holder->FaceColorDown != clNone)
            face = holder->FaceColorDown;
        if (Down && holder->ArrowColorDown != clNone)
            arrowColor = holder->ArrowColorDown;
        c->Brush->Style = bsSolid;
        c->Brush->Color = face;
        c->Pen->Color = face;
        c->FillRect(r);
        // The button covers the right part of the edit, so it draws the line between itself and
        // the text in the edit's border colour.
        if (holder->DropDown && holder->DropDown->BorderColor() != clNone) {
            c->Pen->Color = holder->DropDown->BorderColor();
            c->MoveTo(0, 0);
            c->LineTo(0, r.Bottom);
        }
        arrow(arrowColor == clNone ? TColor(clBlack) : arrowColor);
        return;
    }
    if (!glyph_->Empty()) {
        c->Brush->Color = clBtnFace;
        c->Pen->Color = 0x808080;
        c->Rectangle(r);
        c->Draw(0, 0, glyph_.get());
        return;
    }
    // the classic face: raised, sunken while pressed
    const bool enabled = Enabled() && !(holder && holder->DropDown && holder->DropDown->ReadOnly());
    c->Brush->Style = bsSolid;
    c->Brush->Color = hot_ && enabled ? TColor(0xF0E6DC) : TColor(clBtnFace);
    c->FillRect(r);
    RECT rr = r;
    DrawEdge(c->Handle(), &rr, Down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    arrow(enabled ? TColor(clBlack) : TColor(clGrayText));
}

TDropDownEditButton::TDropDownEditButton(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetTakesFocus(false);
    button_ = new TPlusDropDownSpeedButton(this);
    button_->SetParent(this);
    button_->ButtonStyle = bsDropDown;
    // Called on the base class, so that the starting size is taken as given; the override below
    // would put ButtonWidth in place of the width.
    TCustomControl::SetBounds(0, 0, 16, 25);
    button_->SetBounds(0, 0, 16, 25);
}

// The width asked for is ignored: ButtonWidth alone decides. To change the width, set ButtonWidth
// first and then call this. The inner button always fills the holder.
void TDropDownEditButton::SetBounds(int l, int t, int w, int h)
{
    (void)w;
    TCustomControl::SetBounds(l, t, ButtonWidth, h);
    if (button_)
        button_->SetBounds(0, 0, ButtonWidth, h);
}

void TDropDownEditButton::SetEnabled(bool v)
{
    TCustomControl::SetEnabled(v);
    if (button_) {
        button_->SetEnabled(v);
        button_->Invalidate();
    }
}

// ============================================================================================
// the pop-up window
// ============================================================================================

namespace {
// The pop-up's background and border, behind the bars and the hosted control.
class TDropDownBackground : public TCustomControl {
public:
    explicit TDropDownBackground(TDropDownForm* form) : TCustomControl(form), form_(form) { SetTakesFocus(false); }

protected:
    void Paint() override { form_->PaintBackground(Canvas()); }

private:
    // The form this control sits on, and also its owner, so the pointer lives as long as the
    // control.
    TDropDownForm* form_;
};
} // namespace

// Leaves the border out of the client area, so that the aligned header, footer and hosted control
// do not cover it. A form without a drop-down has no border to leave out.
TRect TDropDownForm::ClientRect() const
{
    TRect r = TPopupForm::ClientRect();
    if (PlusDropDown) {
        const int bw = std::max(0, PlusDropDown->DropDownBorderWidth);
        r = TRect(r.Left + bw, r.Top + bw, r.Right - bw, r.Bottom - bw);
    }
    return r;
}

TDropDownForm::TDropDownForm(TComponent* AOwner) : TPopupForm(AOwner)
{
    background_ = new TDropDownBackground(this);
    background_->SetParent(this);
    // the served drop-down decides about closing
    TPopupForm::DeactivateCloses = false;
    // Esc goes through the drop-down's own key handling, which closes the pop-up with Cancel and
    // restores the text. KeyPreview lets the form see keys that are meant for its child controls.
    EscapeCloses = false;
    KeyPreview = true;
}

TDropDownForm::~TDropDownForm()
{
    // Called here, while the object is still a complete TDropDownForm, so that the handlers of its
    // destruction find it whole.
    DoDestroy();
}

bool TDropDownForm::Showing() const { return TForm::Showing(); }

void TDropDownForm::CreateParams(TCreateParams& params)
{
    TPopupForm::CreateParams(params);
    // Keeps the pop-up above the other windows, including the form that holds the edit.
    params.ExStyle |= WS_EX_TOPMOST;
    // The shadow is a style of the window class, read when the window is created, so the wanted
    // state is set or cleared here each time.
    if (ShadowEnabled)
        params.WindowClass.style |= CS_DROPSHADOW;
    else
        params.WindowClass.style &= ~DWORD(0x20000); // CS_DROPSHADOW
}

void TDropDownForm::ApplyShadow()
{
    if (!HandleAllocated())
        return; // the window is created with the wanted class style
    const LONG style = GetWindowLong(Handle(), GCL_STYLE);
    SetWindowLong(Handle(), GCL_STYLE, ShadowEnabled ? style | LONG(CS_DROPSHADOW) : style & ~LONG(CS_DROPSHADOW));
}

void TDropDownForm::Dispatch(TMessage& m)
{
    // While IgnoreActivation is set, the popup form's own handling of activation is skipped, and
    // with it the closing below.
    if (m.Msg == WM_ACTIVATE && IgnoreActivation) {
        TForm::Dispatch(m);
        return;
    }
    if (m.Msg == WM_NCHITTEST) {
        // only the bottom-right corner sizes, and only with GripSizing
        const TPoint p = ScreenToClient(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
        m.Result = GripSizing && p.X > Width() - 10 && p.Y > Height() - 10 ? HTBOTTOMRIGHT : HTNOWHERE;
        return;
    }
    if (m.Msg == WM_GETDLGCODE) {
        m.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        return;
    }
    // A plain Tab or Shift+Tab, without Ctrl or Alt, is offered to the drop-down first; the
    // argument says whether Shift is down. If the drop-down uses it, the result of 1 stops the
    // usual move of the focus.
    if (m.Msg == CM_DIALOGKEY && m.CharCode() == VK_TAB && PlusDropDown && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0 && PlusDropDown->DropDownFormTab(GetKeyState(VK_SHIFT) < 0)) {
        m.Result = 1;
        return;
    }
    // Noted before the inherited call, which may hide the form itself; a pop-up that was or has
    // become hidden needs no closing.
    const bool wasVisible = Visible();
    TPopupForm::Dispatch(m);
    if (m.Msg == WM_ACTIVATE && LOWORD(m.WParam) == WA_INACTIVE && wasVisible && Visible()) {
        // When deactivated, the message names the window that becomes active. If that window is a
        // child of the pop-up or is owned by it, directly or through others, as a list opened
        // inside it can be, the pop-up stays open.
        for (HWND w = GetParent(reinterpret_cast<HWND>(m.LParam)); w; w = GetParent(w))
            if (w == Handle())
                return;
        if (PlusDropDown)
            PlusDropDown->HideDropDown(DeactivateCancels);
        else
            SetVisible(false);
        return;
    }
    if (m.Msg == WM_SIZE && background_) {
        // The background spans the whole window with the border and not just ClientRect, since it
        // is what paints the border.
        background_->SetBounds(0, 0, Width(), Height());
        background_->Invalidate();
    }
}

void TDropDownForm::KeyDown(WORD& key, TShiftState shift)
{
    TForm::KeyDown(key, shift);
    // A key that the inherited handlers used arrives here as 0 and is not passed to the edit.
    if (key && OnFormKeyDown)
        OnFormKeyDown(this, key, shift);
}

void TDropDownForm::KeyUp(WORD& key, TShiftState shift)
{
    TForm::KeyUp(key, shift);
    if (key && OnFormKeyUp)
        OnFormKeyUp(this, key, shift);
}

void TDropDownForm::KeyPress(char& key)
{
    TForm::KeyPress(key);
    if (key && OnFormKeyPress)
        OnFormKeyPress(this, key);
}

bool TDropDownForm::DoMouseWheelDown(TShiftState shift, TPoint pos)
{
    const bool r = TForm::DoMouseWheelDown(shift, pos);
    // The drop-down hears of the turn whatever the inherited call returned, and the result is
    // still the inherited one.
    if (PlusDropDown)
        PlusDropDown->DropDownFormWheelDown();
    return r;
}

bool TDropDownForm::DoMouseWheelUp(TShiftState shift, TPoint pos)
{
    const bool r = TForm::DoMouseWheelUp(shift, pos);
    if (PlusDropDown)
        PlusDropDown->DropDownFormWheelUp();
    return r;
}

void TDropDownForm::PaintBackground(TCanvas* Canvas)
{
    TPlusCustomDropDown* d = PlusDropDown;
    if (!d || !Canvas)
        return;
    const int bw = d->DropDownBorderWidth;
    TRect full(0, 0, Width(), Height());
    // The fill stays inside the border and leaves the strip to the pen below.
    TRect r(bw, bw, Width() - bw, Height() - bw);
    if (d->DropDownColor != clNone && d->DropDownColorEnd != clNone)
        DrawGradient(Canvas, d->DropDownColor, d->DropDownColorEnd, 80, r,
                     d->DropDownGradientDirection == gdHorizontal);
    else if (d->DropDownColor != clNone) {
        Canvas->Brush->Style = bsSolid;
        Canvas->Brush->Color = d->DropDownColor;
        Canvas->FillRect(r);
    }
    if (bw >= 1 && d->DropDownBorderColor != clNone) {
        Canvas->Brush->Style = bsClear;
        Canvas->Pen->Width = bw;
        Canvas->Pen->Color = d->DropDownBorderColor;
        // A thick pen is centred on its line, so the start moves in by half the width: a border of
        // 3 starts at 1. Without this, part of the line would fall outside the window.
        Canvas->Rectangle(full.Left + bw / 2, full.Top + bw / 2, full.Right, full.Bottom);
        Canvas->Pen->Width = 1;
    }
}

// Brings both bars in line with the drop-down's settings. A bar is created the first time it is
// wanted and from then on shown or hidden, not destroyed. Call it before the pop-up is sized and
// again when the looks change while it is open.
void TDropDownForm::UpdateBars()
{
    TPlusCustomDropDown* d = PlusDropDown;
    if (!d)
        return;
    if (header_) {
        header_->SetPlusDropDown(d);
        header_->UpdateButtons();
        header_->SetVisible(d->DropDownHeader()->Visible());
    } else if (d->DropDownHeader()->Visible()) {
        header_ = new TPlusHeader(this);
        header_->SetParent(this);
        // Height and buttons are set before Align, so the bar already has its final height when it
        // takes its place at the edge.
        header_->SetHeight(d->DropDownHeader()->Height);
        header_->SetPlusDropDown(d);
        header_->UpdateButtons();
        header_->Align = alTop;
    }
    if (header_) {
        // Copied at each update, so handlers assigned to the drop-down after the bar was made take
        // effect too.
        header_->OnDrawBackGround = d->OnDrawHeader;
        header_->OnGetText = d->OnGetHeaderText;
    }
    if (footer_) {
        footer_->SetPlusDropDown(d);
        footer_->UpdateButtons();
        footer_->SetVisible(d->DropDownFooter()->Visible());
    } else if (d->DropDownFooter()->Visible()) {
        footer_ = new TPlusFooter(this);
        footer_->SetParent(this);
        footer_->SetHeight(d->DropDownFooter()->Height);
        footer_->SetPlusDropDown(d);
        footer_->UpdateButtons();
        footer_->Align = alBottom;
    }
    if (footer_) {
        footer_->OnDrawBackGround = d->OnDrawFooter;
        footer_->OnGetText = d->OnGetFooterText;
    }
    Realign();
}

// ============================================================================================
// the drop-down edit base
// ============================================================================================

TPlusCustomDropDown::TPlusCustomDropDown(TComponent* AOwner) : TCustomMaskEdit(AOwner)
{
    // keys typed between the opening key and the pop-up taking the keyboard belong to the pop-up
    ForwardKeysTypedAhead(this, [this]() -> TForm* {
        if (!droppedDown_ || !form_ || !form_->Visible() || HasState(csDestroying))
            return nullptr;
        return form_;
    });
    // The three looks must exist before the pop-up, the button and the colour style further down,
    // which read or write them.
    header_ = std::make_unique<THeaderAppearance>(this);
    footer_ = std::make_unique<TFooterAppearance>(this);
    buttonAppearance_ = std::make_unique<TPlusButtonAppearance>();
    header_->OnChange = [this](TObject*) { AppearanceChanged(); };
    footer_->OnChange = [this](TObject*) { AppearanceChanged(); };
    TabStop = true;
    DropDownBorderColor = clBlack;
    SetBounds(Left(), Top(), 200, 21);
    // Virtual calls from this constructor run the versions of this class, not a descendant's
    // override. A descendant that needs its own set-up has to call it from its own constructor.
    CreateDropDownForm();
    CreateDropDownButton();
    SetReadOnly(false);
    SetText("");
    // Reads OnPasteText at the time of the paste, so a handler assigned later is found; without
    // one, allow keeps the value it came with.
    value_.OnPasteText = [this](const String& v, bool& allow) {
        if (OnPasteText)
            OnPasteText(this, v, allow);
    };
    SetSelectionColorStyle(1);
    ApplyColorStyle(4);
    labelFont_ = std::make_unique<TFont>();
    labelFont_->OnChange = [this](TObject*) {
        if (label_)
            UpdateLabel();
        if (HasState(csDesigning) && !HasState(csLoading))
            ParentFont = false;
    };
    constructing_ = false;
}

TPlusCustomDropDown::~TPlusCustomDropDown()
{
    if (form_) {
        // The pop-up is cut loose before it is deleted: with the back pointer and OnHide gone,
        // closing it cannot call into a drop-down that is half destroyed.
        form_->PlusDropDown = nullptr;
        form_->OnHide = nullptr;
        delete form_;
        form_ = nullptr;
    }
}

void TPlusCustomDropDown::Assign(TPersistent* Source)
{
    auto* s = dynamic_cast<TPlusCustomDropDown*>(Source);
    if (!s)
        return;
    // Copies behaviour and looks. The text, the events and the hosted control are not taken over.
    ShowFocusLook = s->ShowFocusLook;
    ReshowForShadow = s->ReshowForShadow;
    DropDownEnabled = s->DropDownEnabled;
    DropDownColor = s->DropDownColor;
    DropDownColorEnd = s->DropDownColorEnd;
    DropDownGradientDirection = s->DropDownGradientDirection;
    DropDownBorderColor = s->DropDownBorderColor;
    DropDownBorderWidth = s->DropDownBorderWidth;
    DropDownShadow = s->DropDownShadow;
    // The setters are used because a changed size must also drop the size the user had dragged the
    // pop-up to.
    SetDropDownWidth(s->dropDownWidth_);
    SetDropDownHeight(s->dropDownHeight_);
    DropDownSizeable = s->DropDownSizeable;
    value_.EditRule = s->value_.EditRule;
    ReturnAsTab = s->ReturnAsTab;
    KeypadDecimalSeparator = s->KeypadDecimalSeparator;
    value_.IntegerDigitLimit = s->value_.IntegerDigitLimit;
    value_.Precision = s->value_.Precision;
    value_.TextPrefix = s->value_.TextPrefix;
    value_.TextSuffix = s->value_.TextSuffix;
    ForwardOnKeyDown = s->ForwardOnKeyDown;
    EscapeSelectsValue = s->EscapeSelectsValue;
    value_.AllowedChars = s->value_.AllowedChars;
    value_.Signed = s->value_.Signed;
    value_.AutoThousands = s->value_.AutoThousands;
    buttonAppearance_->Assign(s->buttonAppearance_.get());
    header_->Assign(s->header_.get());
    footer_->Assign(s->footer_.get());
    DropPosition = s->DropPosition;
    FlatStyle = s->FlatStyle;
    SetDropDownButtonWidth(s->buttonWidth_);
    SetDropDownButtonHint(s->buttonHint_);
    editorEnabled_ = s->editorEnabled_;
    // The glyph and caption live on the inner button, so both drop-downs must have one.
    if (button_ && s->button_) {
        button_->SpeedButton()->Glyph()->Assign(s->button_->SpeedButton()->Glyph());
        button_->SpeedButton()->ButtonCaption = s->button_->SpeedButton()->ButtonCaption;
    }
    images_ = s->images_;
    selectionStyle_ = s->selectionStyle_;
    SelectionColor = s->SelectionColor;
    SelectionColorTo = s->SelectionColorTo;
}

// ---------------------------------------------------------------- value text

bool TPlusCustomDropDown::TakesWideCharacters() const
{
    // Only the plain text rules can hold letters outside the code page. Numbers, passwords and
    // masked input work on code-page characters alone.
    const TDropDownEditRule rule = EditRule();
    return !IsMasked() && (rule == erText || rule == erUpperCase || rule == erLowerCase);
}

bool TPlusCustomDropDown::HoldsWideLetters() const { return !FitsCodePage(WideText()); }

namespace {
// The edit counts places in UTF-16 code units, the code-page view in letters (a letter beyond
// the first 65,536 takes two units and one letter).
int DropDownUnitsOfLetters(const WideString& text, int letters)
{
    // For a letter a, a surrogate pair and a letter b, two letters make 1 + 2 = 3 units. Letters
    // beyond the end of the text count as one unit each.
    int units = 0;
    for (int i = 0; i < letters; ++i) {
        const bool pair = size_t(units) + 1 < text.size() && text[size_t(units)] >= 0xD800 &&
                          text[size_t(units)] <= 0xDBFF && text[size_t(units) + 1] >= 0xDC00 &&
                          text[size_t(units) + 1] <= 0xDFFF;
        units += pair ? 2 : 1;
    }
    return units;
}

// The way back: a low surrogate right after a high one adds no letter, so 3 units of a letter and
// a pair make 2 letters. A place inside the pair counts the pair as a whole. Units past the end
// count as one letter each.
int DropDownLettersOfUnits(const WideString& text, int units)
{
    int letters = 0;
    for (int i = 0; i < units && size_t(i) < text.size(); ++i)
        if (!(text[size_t(i)] >= 0xDC00 && text[size_t(i)] <= 0xDFFF && i > 0 && text[size_t(i) - 1] >= 0xD800 &&
              text[size_t(i) - 1] <= 0xDBFF))
            ++letters;
    return letters + std::max(0, units - int(text.size()));
}

size_t DropDownLetterCount(const WideString& text) { return size_t(DropDownLettersOfUnits(text, int(text.size()))); }
} // namespace

// Loads the edit's text, selection and length limit into value_, with places counted in letters.
// value_ does not follow the edit by itself, so this comes before work that depends on what is
// shown; PushValue carries the result back.
void TPlusCustomDropDown::PullValue()
{
    value_.EditText = TCustomEdit::Text();
    const WideString wide = WideText();
    const int start = TCustomEdit::SelStart(), length = TCustomEdit::SelLength();
    value_.SelStart = DropDownLettersOfUnits(wide, start);
    // Taken as the difference of two converted places, so a pair inside the selection counts as
    // one letter and start plus length still meets the right end.
    value_.SelLength = DropDownLettersOfUnits(wide, start + length) - value_.SelStart;
    // Remembers which end of the selection the caret is on, so that extending with Shift continues
    // from the same side after PushValue.
    value_.CaretAtStart = length > 0 && TCustomEdit::SelCaret() == start;
    value_.MaxLength = MaxLength();
}

void TPlusCustomDropDown::Change()
{
    // Counted before the inherited call runs the handlers. PushValue compares the count to learn
    // whether a change was reported while it was replacing text.
    ++changeCount_;
    TCustomMaskEdit::Change();
}

// Writes value_ back to the edit: text first, then selection, then the modified flag. The flag is
// raised only if value_ became modified since the caller noted wasModified, so passing true means
// never raise it here.
void TPlusCustomDropDown::PushValue(bool wasModified)
{
    const String old = TCustomEdit::Text();
    // a change handler may set the value anew: what is to be shown is taken first
    const String now = value_.EditText;
    const int selStart = value_.SelStart, selLength = value_.SelLength;
    const bool caretAtStart = value_.CaretAtStart;
    if (now != old) {
        const auto ascii = [](const String& t) {
            return std::all_of(t.begin(), t.end(), [](char c) { return (unsigned char)c < 0x80; });
        };
        bool replaced = false;
        // letters beyond the code page show as '?' in both texts: with one character a position,
        // only the changed middle is replaced and those letters around it stay
        const WideString wide = WideText();
        const bool wideKept = HoldsWideLetters() && DropDownLetterCount(wide) == old.size();
        // Replacing a part works with one byte per letter, as the places in the strings are then
        // places in the edit. Otherwise the whole text is set further down.
        if ((ascii(old) && ascii(now)) || wideKept) {
            // Only the changed middle is replaced, as the edit does for a typed character, so
            // that a change handler sees the caret after it.
            size_t p = 0;
            // p counts the equal letters at the front and q those at the back. From 1234 to 12534
            // both are 2, so a 5 goes in at place 2 and nothing is removed.
            while (p < old.size() && p < now.size() && old[p] == now[p])
                ++p;
            size_t q = 0;
            // The back may not reach into the front already matched. From 11 to 111, p is 2 and q
            // stays 0, so exactly one 1 is inserted.
            while (q < old.size() - p && q < now.size() - p && old[old.size() - 1 - q] == now[now.size() - 1 - q])
                ++q;
            const unsigned changes = changeCount_;
            const int from = DropDownUnitsOfLetters(wide, int(p));
            Perform(EM_SETSEL, WPARAM(from), LPARAM(DropDownUnitsOfLetters(wide, int(old.size() - q))));
            const String middle = now.substr(p, now.size() - q - p);
            // The 1 makes the replacement undoable, and the edit reports the change as it does for
            // typing, which runs the handlers before this call returns.
            Perform(EM_REPLACESEL, 1, LPARAM(middle.c_str()));
            // a change handler that rewrote the text or placed the caret itself (a completion
            // that selects its tail, a text that matched nothing with the caret at its end)
            // keeps what it did
            const int caret = int(from + middle.size());
            // Stops only if a change was reported and the text or the caret is not what this
            // replacement leaves behind. Going on would put the old selection over the handler's
            // own.
            if (changes != changeCount_ && (TCustomEdit::Text() != now || TCustomEdit::SelStart() != caret ||
                                            TCustomEdit::SelLength() != 0))
                return;
            replaced = TCustomEdit::Text() == now;
        }
        // Also reached when the edit did not end up with the wanted text, for example because a
        // length limit cut it; then the text is set as a whole.
        if (!replaced)
            TCustomEdit::SetText(now);
    }
    // Read again, because the text has changed and the letter places in value_ belong to the new
    // one.
    const WideString shown = WideText();
    const int start = DropDownUnitsOfLetters(shown, selStart);
    const int length = DropDownUnitsOfLetters(shown, selStart + selLength) - start;
    if (caretAtStart && length > 0) // the anchor at the end, the caret at the start
        Perform(EM_SETSEL, WPARAM(start + length), LPARAM(start));
    else {
        TCustomEdit::SetSelStart(start);
        TCustomEdit::SetSelLength(length);
    }
    if (value_.Modified && !wasModified)
        TCustomEdit::SetModified(true);
}

// Works on a copy of value_ holding the edit's current text. That keeps the method const and does
// not disturb the typing state that value_ carries between keys.
String TPlusCustomDropDown::GetText() const
{
    TDropDownValueText v = value_;
    v.EditText = TCustomMaskEdit::Text();
    return v.GetText();
}

// Sets the value as the application does: value_ turns it into the shown text, and the edit counts
// as unmodified afterwards. For a change that should count as an edit use SetFloatValue,
// SetIntValue or SetValueModified.
void TPlusCustomDropDown::SetText(const String& Value)
{
    value_.SetText(Value);
    SetTextDirect(value_.EditText);
    TCustomEdit::SetModified(false);
}

void TPlusCustomDropDown::SetTextDirect(const String& Value)
{
    // Text set from outside has nothing to do with what was being typed, so value_ drops that
    // state before the new text goes in.
    value_.ForgetTyping();
    TCustomMaskEdit::SetText(Value);
}

double TPlusCustomDropDown::GetFloatValue() const
{
    TDropDownValueText v = value_;
    v.EditText = TCustomMaskEdit::Text();
    return v.GetFloatValue();
}

bool TPlusCustomDropDown::HoldsNoNumber() const
{
    TDropDownValueText v = value_;
    v.EditText = TCustomMaskEdit::Text();
    return v.HoldsNoNumber();
}

// Unlike SetText, this leaves the field marked as modified. The current text is pulled first so
// that value_ starts from what is shown.
void TPlusCustomDropDown::SetFloatValue(double x)
{
    PullValue();
    const String lastSet = value_.LastSetText();
    value_.SetFloatValue(x);
    SetTextDirect(value_.EditText);
    SetValueModified(true);
    (void)lastSet;
}

void TPlusCustomDropDown::SetIntValue(int64_t n)
{
    PullValue();
    value_.SetIntValue(n);
    SetTextDirect(value_.EditText);
    SetValueModified(true);
}

// There are two flags, one in value_ and one in the edit. Both are set here so that they do not
// drift apart.
void TPlusCustomDropDown::SetValueModified(bool v)
{
    value_.Modified = v;
    TCustomEdit::SetModified(v);
}

void TPlusCustomDropDown::SelectValue()
{
    PullValue();
    value_.SelectValue();
    PushValue(true);
}

// Converts the shown text to the new rule. The password rule also hides the letters and turns off
// selecting by Esc; leaving that rule shows the letters again but does not turn EscapeSelectsValue
// back on.
void TPlusCustomDropDown::SetEditRule(TDropDownEditRule r)
{
    if (r == value_.EditRule)
        return;
    PullValue();
    value_.SetEditRule(r);
    SetPasswordChar(r == erPassword ? '*' : 0);
    if (r == erPassword)
        EscapeSelectsValue = false;
    SetTextDirect(value_.EditText);
}

void TPlusCustomDropDown::SetTextPrefix(const String& v)
{
    // The value must be read while the old prefix still stands, because GetText takes that one
    // off. Shown as $5, a new prefix of USD and a blank gives USD 5.
    const String value = GetText();
    value_.TextPrefix = v;
    SetTextDirect(v + value + value_.TextSuffix);
}

void TPlusCustomDropDown::SetTextSuffix(const String& v)
{
    const String value = GetText();
    value_.TextSuffix = v;
    SetTextDirect(value_.TextPrefix + value + v);
}

void TPlusCustomDropDown::SetPrecision(int v)
{
    PullValue();
    value_.SetPrecision(v);
    // An unchanged text is not written again, which would forget the typing state for nothing.
    if (value_.EditText != TCustomEdit::Text())
        SetTextDirect(value_.EditText);
}

// ---------------------------------------------------------------- properties

void TPlusCustomDropDown::SetEditorEnabled(bool v)
{
    // Without the editor a click anywhere opens the list. Double-clicks are switched off then, so
    // that the second of two quick clicks also counts as a plain click.
    editorEnabled_ = v;
    if (v)
        ControlStyle << csDoubleClicks;
    else
        ControlStyle >> csDoubleClicks;
}

void TPlusCustomDropDown::SetBorderColor(TColor c)
{
    if (c == borderColor_)
        return;
    borderColor_ = c;
    Invalidate();
    // The button is a window of its own and draws its left line in this colour, so it needs its
    // own repaint.
    if (button_)
        button_->SpeedButton()->Invalidate();
}

void TPlusCustomDropDown::SetDropDownWidth(int v)
{
    // A new width discards the one the user dragged, which ShowDropDown would otherwise prefer.
    // Setting the same width again keeps it. The height works alike.
    if (v != dropDownWidth_)
        userWidth_ = -1;
    dropDownWidth_ = v;
}

void TPlusCustomDropDown::SetDropDownHeight(int v)
{
    if (v != dropDownHeight_)
        userHeight_ = -1;
    dropDownHeight_ = v;
}

void TPlusCustomDropDown::SetDropDownButtonWidth(int v)
{
    if (!button_ || v == buttonWidth_)
        return;
    buttonWidth_ = v;
    button_->ButtonWidth = v;
    AdjustHeightAndButton();
}

void TPlusCustomDropDown::SetDropDownButtonHint(const String& v)
{
    if (v == buttonHint_)
        return;
    buttonHint_ = v;
    if (button_) {
        // Both the holder and the inner button get the hint, since the inner one covers the holder
        // and receives the mouse.
        button_->SetHint(v);
        button_->ShowHint = !v.empty();
        button_->SpeedButton()->SetHint(v);
        button_->SpeedButton()->ShowHint = !v.empty();
    }
}

void TPlusCustomDropDown::SetDropDownControl(TControl* c)
{
    if (c == control_)
        return;
    control_ = c;
    // Asks to be told when the control is destroyed; Notification then clears the pointer.
    if (c)
        c->FreeNotification(this);
    PlaceDropDownControl();
}

String TPlusCustomDropDown::LabelCaption() const { return label_ ? label_->Caption() : String(); }

void TPlusCustomDropDown::SetLabelCaption(const String& v)
{
    // The label is created with the first caption and not before. It is placed on the edit's
    // parent, beside the edit, and its clicks come back through DoLabelClick and DoLabelDblClick.
    if (!label_) {
        label_ = new TLabel(this);
        label_->FreeNotification(this);
        label_->SetParent(Parent());
        label_->OnClick = [this](TObject*) { DoLabelClick(); };
        label_->OnDblClick = [this](TObject*) { DoLabelDblClick(); };
        label_->Font()->Assign(labelFont_.get());
        label_->ParentFont = ParentFont;
        label_->SetFocusControl(this);
    }
    label_->SetCaption(v);
    UpdateLabel();
}

void TPlusCustomDropDown::SetLabelTransparent(bool v)
{
    labelTransparent_ = v;
    UpdateLabel();
}

void TPlusCustomDropDown::SetLabelAlwaysEnabled(bool v)
{
    labelAlwaysEnabled_ = v;
    if (label_ && v)
        label_->SetEnabled(true);
}

void TPlusCustomDropDown::SetLabelFont(TFont* f)
{
    if (!ParentFont)
        labelFont_->Assign(f);
    UpdateLabel();
}

void TPlusCustomDropDown::Loaded()
{
    // Size, font and enabled state have their final values only after loading, so the text area,
    // the button and the label are brought in line here.
    TCustomMaskEdit::Loaded();
    // Kept because UpdateLabel uses it to choose between the edit's font and the label's own.
    parentFontAtLoad_ = ParentFont;
    UpdateEditRect();
    AdjustHeightAndButton();
    if (button_)
        button_->SetEnabled(Enabled());
    if (label_ && !labelAlwaysEnabled_)
        label_->SetEnabled(Enabled());
    UpdateLabel();
    if (label_ && ParentFont)
        label_->Font()->Assign(Font());
}

void TPlusCustomDropDown::Notification(TComponent* component, TOperation operation)
{
    TCustomMaskEdit::Notification(component, operation);
    // The pointers below belong to components that can be destroyed on their own. Clearing them
    // here is what makes the null tests elsewhere sufficient.
    if (operation != opRemove)
        return;
    if (component == label_)
        label_ = nullptr;
    if (component == control_)
        control_ = nullptr;
    if (component == DropDownFocusControl)
        DropDownFocusControl = nullptr;
    if (component == images_)
        images_ = nullptr;
    if (component == form_)
        form_ = nullptr;
}

void TPlusCustomDropDown::SetLabelPosition(TLabelPosition p)
{
    labelPosition_ = p;
    UpdateLabel();
}

void TPlusCustomDropDown::SetLabelMargin(int m)
{
    labelMargin_ = m;
    UpdateLabel();
}

void TPlusCustomDropDown::DoLabelClick()
{
    if (OnLabelClicked)
        OnLabelClicked(this);
}

void TPlusCustomDropDown::DoLabelDblClick()
{
    if (OnLabelDoubleClicked)
        OnLabelDoubleClicked(this);
}

void TPlusCustomDropDown::UpdateLabel()
{
    if (label_)
        UpdateControlLabel(label_, this,
                           {parentFontAtLoad_ ? Font() : labelFont_.get(), labelTransparent_, labelPosition_, labelMargin_});
}

void TPlusCustomDropDown::SetBounds(int l, int t, int w, int h)
{
    TCustomMaskEdit::SetBounds(l, t, w, h);
    // The label stands beside the edit and has to follow each move or change of size.
    if (label_ && label_->Parent())
        UpdateLabel();
}

// ---------------------------------------------------------------- layout

int TPlusCustomDropDown::MinEditHeight()
{
    // Measured on a device context of its own, so no window of the edit is needed yet. A font 16
    // high against a screen font of 13 gives 16 + 13 / 4 = 19.
    TCanvas c;
    HDC dc = CreateCompatibleDC(nullptr);
    c.SetHandle(dc);
    c.Font->Assign(Font());
    const int own = c.TextHeight("Ag");
    TFont screenFont;
    c.Font->Assign(&screenFont);
    const int screen = c.TextHeight("Ag");
    c.SetHandle(nullptr);
    DeleteDC(dc);
    return own + std::min(own, screen) / 4;
}

void TPlusCustomDropDown::AdjustHeightAndButton()
{
    const int minH = MinEditHeight();
    if (Height() < minH) {
        // The new height comes back as WM_SIZE, whose handler calls this method again, so the
        // button is placed in that second run.
        SetHeight(minH);
        return;
    }
    if (button_) {
        // The amounts leave room for the frame. With a single border that is not flat, an edit of
        // 200 by 21 and a button 16 wide, the button lands at 182, 1 with a height of 17.
        const int b = BorderStyle() == bsNone ? 2 : (FlatStyle ? 3 : 4);
        const int t = FlatStyle ? 1 : -1;
        if (BorderStyle() == bsSingle)
            button_->SetBounds(Width() - button_->ButtonWidth - b / 2, t + 1 + (b == 4 ? 1 : 0), button_->ButtonWidth,
                               Height() - b);
        else
            button_->SetBounds(Width() - button_->ButtonWidth, 1, button_->ButtonWidth, Height() - 2);
        UpdateEditRect();
    }
    Invalidate();
}

void TPlusCustomDropDown::UpdateEditRect()
{
    RECT r;
    if (BorderStyle() == bsNone)
        r = RECT{2, 3, 0, 0};
    else
        r = RECT{1, 1, 0, 0};
    // The text area ends 3 pixels before the button, so long text scrolls and does not run
    // underneath it.
    r.right = ClientWidth() - (button_ ? button_->ButtonWidth : 0) - 3;
    r.bottom = ClientHeight() + 1;
    editRect_ = TRect(r.left, r.top, r.right, r.bottom);
    // Sets the area without repainting. The message works only on multi-line edits, which is why
    // CreateParams asks for that style.
    Perform(EM_SETRECTNP, 0, LPARAM(&r));
}

void TPlusCustomDropDown::CreateParams(TCreateParams& params)
{
    TCustomMaskEdit::CreateParams(params);
    // The multi-line style is there for the text rectangle, and clipping the children keeps the
    // edit from painting over its button.
    params.Style |= DWORD(WS_CLIPCHILDREN) | DWORD(ES_MULTILINE);
    // one line that scrolls, not a wrapping block
    params.Style |= ES_AUTOHSCROLL;
}

void TPlusCustomDropDown::CreateWnd()
{
    TCustomMaskEdit::CreateWnd();
    // A new window starts with the default text area, so it is set again after each creation.
    UpdateEditRect();
}

// ---------------------------------------------------------------- the button and the pop-up

void TPlusCustomDropDown::CreateDropDownButton()
{
    if (button_)
        return;
    button_ = new TDropDownEditButton(this);
    button_->DropDown = this;
    button_->SetParent(this);
    button_->OnButtonPress = [this](TObject*) { ButtonPressed(); };
    UpdateDropDownButton();
}

void TPlusCustomDropDown::UpdateDropDownButton()
{
    button_->ButtonWidth = buttonWidth_;
    button_->SetBounds(button_->Left(), button_->Top(), buttonWidth_, 17);
    button_->SetVisible(true);
    button_->FocusControl = this;
    AdjustHeightAndButton();
}

// Creates the pop-up once, hidden, and ties its events to this drop-down. A second call finds
// form_ set and does nothing.
void TPlusCustomDropDown::CreateDropDownForm()
{
    if (form_)
        return;
    form_ = new TDropDownForm(this);
    form_->PlusDropDown = this;
    form_->SetVisible(false);
    form_->SetBounds(0, 0, std::max(1, dropDownWidth_), std::max(1, dropDownHeight_));
    // HideDropDown also calls DropDownFormHidden. The flag is cleared inside, so whichever comes
    // first does the work and the other finds nothing to do.
    form_->OnHide = [this](TObject*) {
        if (droppedDown_)
            DropDownFormHidden();
    };
    form_->OnFormKeyPress = [this](TObject*, char& k) { DropDownFormKeyPress(k); };
    form_->OnFormKeyDown = [this](TObject*, WORD& k, TShiftState s) { DropDownFormKeyDown(k, s); };
    form_->OnFormKeyUp = [this](TObject*, WORD& k, TShiftState s) { DropDownFormKeyUp(k, s); };
    form_->OnDestroy = [this](TObject*) { DropDownFormDestroyed(); };
    form_->OnSizing = [this](TObject*) { DropDownFormShown(); };
    form_->OnClose = [](TObject*, TCloseAction&) {};
}

// Opens the pop-up on a press. A press on the button also takes the activation from an open pop-up
// and so closes it; a press within 250 ms of that is therefore taken as the closing one and does
// not open it again.
void TPlusCustomDropDown::ButtonPressed()
{
    if (!form_ || form_->Visible())
        return;
    const DWORD tick = form_->DeactivationTick();
    // The unsigned subtraction stays right when the tick counter wraps round; a tick of 0 means
    // there is nothing to compare with.
    if (tick != 0 && GetTickCount() - tick <= 250)
        return;
    ShowDropDown();
}

void TPlusCustomDropDown::BeforeDropDown()
{
    if (OnBeforeDropDown)
        OnBeforeDropDown(this);
}

void TPlusCustomDropDown::FocusDropDownControl()
{
    if (DropDownFocusControl && DropDownFocusControl->TabStop && DropDownFocusControl->CanFocus() &&
        !DropDownFocusControl->Focused())
        DropDownFocusControl->SetFocus();
}

void TPlusCustomDropDown::PlaceDropDownControl()
{
    if (!form_ || !control_)
        return;
    control_->SetParent(form_);
    control_->SetTop(header_->Visible() ? header_->Height + 2 : DropDownBorderWidth);
    // The control fills the open pop-up; while the pop-up is hidden it keeps the size its
    // drop-down gives it, from which the pop-up takes its size at the next opening.
    control_->Align = placing_ ? alClient : alNone;
}

// Sizes the pop-up. An explicit width wins, then that of the hosted control, then that of the
// edit. Without an explicit height the parts are added up: borders of 1, a header of 25 and a
// control of 150 give 177. The result is at least 80 by 50.
void TPlusCustomDropDown::AdaptDropDownSize()
{
    if (!form_)
        return;
    const bool control = control_ && control_->Visible();
    const int w = dropDownWidth_ > 0 ? dropDownWidth_ : control ? control_->Width() : Width();
    int h = dropDownHeight_;
    if (h <= 0) {
        h = 2 * DropDownBorderWidth;
        if (header_->Visible())
            h += header_->Height;
        if (footer_->Visible())
            h += footer_->Height;
        if (control)
            h += control_->Height();
    }
    form_->SetBounds(form_->Left(), form_->Top(), std::max(80, w), std::max(50, h));
}

// Opens the pop-up in a fixed order: text noted, bars updated, size found, control placed,
// position computed, application asked, window shown. It does nothing if the pop-up is already
// open or the edit is disabled or read-only.
void TPlusCustomDropDown::ShowDropDown()
{
    if (!form_ || form_->Visible() || !Enabled() || ReadOnly())
        return;
    // Taken before BeforeDropDown and its handler, which may already change the text.
    textAtOpening_ = GetText();
    BeforeDropDown();
    form_->ShadowEnabled = DropDownShadow;
    form_->UpdateBars();
    form_->ApplyShadow();
    form_->SetBounds(Left(), Top(), form_->Width(), form_->Height());
    // Must come before the control is placed: once aligned to fill the pop-up, the control no
    // longer has the size the pop-up should take from it.
    AdaptDropDownSize();
    placing_ = true;
    PlaceDropDownControl();
    placing_ = false;
    if (auto* wc = dynamic_cast<TWinControl*>(control_)) {
        // Assigned at each opening, replacing handlers the control had, so that keys pressed in it
        // reach the edit.
        wc->OnKeyDown = [this](TObject*, WORD& k, TShiftState s) { DropDownControlKeyDown(k, s); };
        wc->OnKeyUp = [this](TObject*, WORD& k, TShiftState s) { DropDownControlKeyUp(k, s); };
        wc->OnKeyPress = [this](TObject*, char& k) { DropDownControlKeyPress(k); };
    }
    const TPoint p = Parent() ? Parent()->ClientToScreen(TPoint{Left(), Top()}) : ClientToScreen(TPoint{0, 0});
    // Starts as the whole screen, which remains in force if the system does not supply the work
    // area.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    const TPoint at = DropDownPlacement(p, Height(), form_->Width(), form_->Height(), DropPosition,
                                        GetSystemMetrics(SM_CYSCREEN), TRect(work.left, work.top, work.right, work.bottom));
    bool accept = true;
    if (OnDropDown)
        OnDropDown(this, accept);
    // A refusal leaves here before the window is shown; droppedDown_ stays false, so no closing
    // events follow.
    if (!accept)
        return;
    // A size remembered from the last closing, which the user may have dragged, goes before the
    // computed one; -1 means there is none.
    const int w = userWidth_ != -1 ? userWidth_ : form_->Width();
    const int h = userHeight_ != -1 ? userHeight_ : form_->Height();
    form_->SetPopupParent(GetParentForm(this));
    form_->SetBounds(at.X, at.Y, w, h);
    form_->Show();
    // Set only after Show. The keys typed ahead are handed to the pop-up once this flag is set.
    droppedDown_ = true;
    form_->Realign();
    FocusDropDownControl();
}

// Closes the pop-up. The order matters to handlers: OnBeforeCloseUp still finds it open, and
// OnDropUp comes last, when the focus is back and, after a cancel, the old text is restored.
void TPlusCustomDropDown::HideDropDown(bool Cancel)
{
    if (!form_ || !form_->Visible())
        return;
    if (OnBeforeCloseUp)
        OnBeforeCloseUp(this);
    userWidth_ = form_->Width();
    userHeight_ = form_->Height();
    const auto life = Life();
    // a pop-up that closes while active hands the activation back to the form of the edit
    const bool wasActive = form_->ActiveLook();
    // Hiding runs handlers that may destroy this drop-down; the check after it protects the member
    // accesses that follow.
    form_->SetVisible(false);
    if (!*life)
        return;
    if (TForm* owner = GetParentForm(this); owner && wasActive && owner->Visible())
        owner->Show();
    if (droppedDown_)
        DropDownFormHidden();
    Application->CancelHint();
    // SetText also clears the modified flag.
    if (Cancel)
        SetText(CancelledText());
    if (OnDropUp)
        OnDropUp(this, Cancel);
}

void TPlusCustomDropDown::DropDownFormHidden()
{
    // Cleared first, so that events raised by the steps below cannot lead in here again.
    droppedDown_ = false;
    // Takes the control out of the alignment, so that it has a size of its own from which the next
    // opening can measure.
    if (control_ && control_->Parent() == form_)
        control_->Align = alNone;
    // Gives the keyboard back to the edit, unless the edit takes no focus, has it already or is
    // being destroyed.
    if (TabStop && CanFocus() && !Focused() && !HasState(csDestroying))
        SetFocus();
}

void TPlusCustomDropDown::AppearanceChanged()
{
    // Bars of a closed pop-up are left alone, as ShowDropDown updates them anyway.
    if (form_ && droppedDown_)
        form_->UpdateBars();
}

// Keys from the pop-up are replayed to the edit as window messages, so they run through the same
// rules as typed ones. The character is turned from its code-page byte into the UTF-16 form
// EditChar expects. The key data is 0, so the keypad's decimal key is not recognised on this way.
void TPlusCustomDropDown::DropDownFormKeyPress(char& Key) { Perform(WM_CHAR, WPARAM(CodePageCharacter(Key)), 0); }
void TPlusCustomDropDown::DropDownFormKeyDown(WORD& Key, TShiftState) { Perform(WM_KEYDOWN, Key, 0); }
void TPlusCustomDropDown::DropDownFormKeyUp(WORD& Key, TShiftState) { Perform(WM_KEYUP, Key, 0); }
void TPlusCustomDropDown::DropDownControlKeyDown(WORD& Key, TShiftState) { Perform(WM_KEYDOWN, Key, 0); }
void TPlusCustomDropDown::DropDownControlKeyUp(WORD& Key, TShiftState) { Perform(WM_KEYUP, Key, 0); }
void TPlusCustomDropDown::DropDownControlKeyPress(char& Key) { Perform(WM_CHAR, WPARAM(CodePageCharacter(Key)), 0); }

// ---------------------------------------------------------------- keys

void TPlusCustomDropDown::KeyDown(WORD& Key, TShiftState Shift)
{
    TCustomMaskEdit::KeyDown(Key, Shift);
    if (inKeyDown_)
        return; // the key-down handler applied the Alt rule already
    // Alt with Up or Down toggles the list. This copy of the rule serves calls that do not come
    // through EditKeyDown, which has its own and sets inKeyDown_.
    if (Shift.Contains(ssAlt) && (Key == VK_UP || Key == VK_DOWN)) {
        if (IsDroppedDown())
            HideDropDown(false);
        else
            ShowDropDown();
    }
}

void TPlusCustomDropDown::KeyPress(char& Key)
{
    TCustomMaskEdit::KeyPress(Key);
    // Return is dropped after the handlers have seen it, so no line break gets into the edit,
    // which is a multi-line one underneath.
    if (Key == '\r')
        Key = 0;
}

// Handles WM_KEYDOWN. With the editor on, value_ gets the key first; if it does not use it, the
// edit handles the key and value_ corrects the result afterwards. Only then do Return, Esc and F4
// act on the pop-up. With the editor off, the edit itself sees little more than the stepping keys.
void TPlusCustomDropDown::EditKeyDown(TMessage& m)
{
    WORD key = WORD(m.WParam);
    const bool alt = GetKeyState(VK_MENU) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    bool altRule = false;
    if (alt && (key == VK_UP || key == VK_DOWN)) {
        altRule = true;
        if (IsDroppedDown())
            HideDropDown(false);
        else
            ShowDropDown();
    }
    // Passes the key on. inKeyDown_ tells KeyDown that the Alt rule has been applied; without it
    // the list would open and close again on the same key.
    auto inherited = [&] {
        inKeyDown_ = altRule;
        TCustomMaskEdit::Dispatch(m);
        inKeyDown_ = false;
    };
    if (editorEnabled_ || !Enabled()) {
        // Ctrl with Tab or Return is left to the edit and the form and touches neither the value
        // nor the pop-up.
        if (ctrl && (key == VK_TAB || key == VK_RETURN)) {
            inherited();
            return;
        }
        // a number kept as typed that is no number is said, as leaving the field says it (a
        // Return that moves on leaves it), once the edit has had the key: its key down took the
        // balloon away at once
        String returnWhy;
        if (key == VK_RETURN && !IsMasked() && !ReturnAsTab) {
            PullValue();
            returnWhy = value_.NoNumberWhy();
        }
        if (key == VK_RETURN && ReturnAsTab) {
            // From here on the key counts as Tab, so the Return branch further down does not run.
            // The request to move the focus is posted to the outermost window, so it takes effect
            // after this key has been dealt with.
            key = VK_TAB;
            m.WParam = VK_TAB;
            if (Visible()) {
                TWinControl* top = this;
                while (top->Parent())
                    top = top->Parent();
                PostMessage(top->Handle(), CM_DIALOGKEY, VK_TAB, 0);
            }
        }
        if (!IsMasked()) {
            PullValue();
            // True means value_ did what the key asks. The result is written back and the message
            // emptied, so that the edit does not act on the key a second time.
            if (value_.KeyDown(key, shift)) {
                PushValue(true);
                m.WParam = 0;
                m.Result = 0;
                if (!returnWhy.empty())
                    SayRefused(returnWhy, false);
                return;
            }
        }
        // The inherited handling runs the application's handlers, and one of them may destroy the
        // edit.
        const auto life = Life();
        inherited();
        if (!*life)
            return;
        if (!IsMasked()) {
            // Pulled a second time because the edit has moved the caret or changed the text
            // meanwhile; working on the earlier copy would undo that.
            PullValue();
            value_.AfterKeyDown(key);
            PushValue(true);
        }
        if (key == VK_RETURN) {
            HideDropDown(false);
            if (!returnWhy.empty())
                SayRefused(returnWhy, false);
        } else if (key == VK_ESCAPE)
            HideDropDown(true);
        else if (key == VK_F4) {
            if (form_ && form_->Visible())
                HideDropDown(false);
            else
                ShowDropDown();
        }
        return;
    }
    // The editor is off: the text cannot be typed in, but the keys that open and close the list
    // still work unless the field is read-only.
    if (!ReadOnly()) {
        if (key == VK_RETURN)
            HideDropDown(false);
        else if (key == VK_ESCAPE)
            HideDropDown(true);
        else if (key == VK_F4) {
            if (form_ && form_->Visible())
                HideDropDown(false);
            else
                ShowDropDown();
        }
    }
    if (key == VK_RETURN || key == VK_ESCAPE)
        inherited();
    else if (altRule || key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT) {
        // the descendants' own stepping keys still reach KeyDown
        WORD k = key;
        // Set here as well, since this call goes straight to KeyDown and the Alt rule has already
        // run above.
        inKeyDown_ = true;
        KeyDown(k, KeyDataToShiftState(m.LParam));
        inKeyDown_ = false;
    }
}

// Handles WM_CHAR, sorting out special cases first: letters outside the code page, Return, Esc,
// the keypad's decimal key, masked or read-only fields. What remains goes through KeyPress, where
// it can be changed or dropped, and then to value_, which applies the edit rule.
void TPlusCustomDropDown::EditChar(TMessage& m)
{
    if (!editorEnabled_)
        return; // the character is ignored entirely
    // The message carries the UTF-16 character: one of the code page is typed as its byte, one
    // outside it is refused with a beep (once for a pair of surrogates) and nothing goes in.
    const WORD code = WORD(m.WParam);
    if (code >= 32 && !FitsCodePage(char32_t(code)) && TakesWideCharacters() && !ReadOnly()) {
        // a letter beyond the code page goes in as the edit takes it (the rule's case applied)
        WORD c = code;
        if (EditRule() == erUpperCase)
            c = WideUpperCase(WideString(1, char16_t(code)))[0];
        else if (EditRule() == erLowerCase)
            c = WideLowerCase(WideString(1, char16_t(code)))[0];
        m.WParam = c;
        // Straight to the edit's own window procedure: KeyPress takes a single byte and could not
        // carry this letter.
        TCustomEdit::DefaultHandler(m);
        SetValueModified(true);
        return;
    }
    if (code >= 32 && !FitsCodePage(char32_t(code)) && !IsMasked() && !ReadOnly()) {
        // The second half of a surrogate pair is dropped silently, so the pair D83D DE00 beeps
        // once, at D83D.
        if (code < 0xDC00 || code > 0xDFFF)
            MessageBeep(0);
        m.Result = 0;
        return;
    }
    char ch = code < 32 ? char(code) : CodePageByte(code);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (ch == '\r' && ctrl) {
        // Ctrl+Return is swallowed and puts no line break into the text.
        m.WParam = 0;
        m.Result = 1;
        return;
    }
    if (ch == '\r') {
        char k = '\r';
        // Return calls OnKeyPress, but what the handler does to the character has no effect here,
        // as the message is emptied in any case.
        if (OnKeyPress)
            OnKeyPress(this, k);
        m.WParam = 0;
        if (!ForwardOnKeyDown && Parent()) {
            // Posted, not sent, so the parent acts on Return after the edit has finished with it.
            // With ForwardOnKeyDown set, WantSpecialKey can do the forwarding instead.
            PostMessage(Parent()->Handle(), WM_KEYDOWN, VK_RETURN, 0);
            PostMessage(Parent()->Handle(), WM_KEYUP, VK_RETURN, 0);
        }
        return;
    }
    if (ch == 27 && !ForwardOnKeyDown && Parent()) {
        PostMessage(Parent()->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessage(Parent()->Handle(), WM_KEYUP, VK_ESCAPE, 0);
    }
    // Without EscapeSelectsValue the edit gets the Esc character. With it the character ends
    // below, as WantSpecialKey has done the selecting.
    if (ch == 27 && !EscapeSelectsValue) {
        TCustomMaskEdit::Dispatch(m);
        return;
    }
    if (ch == 27)
        return;
    // the numeric keypad's decimal key (bit 6 of its scan code) types the decimal separator
    if (KeypadDecimalSeparator && (ch == '.' || ch == ',') && (m.LParam & (LPARAM(1) << 22)))
        m.WParam = WPARAM(uint8_t(ch = FormatSettings().DecimalSeparator));
    // A mask checks its own characters, and a read-only field takes none, so value_ stays out of
    // both cases.
    if (IsMasked() || ReadOnly()) {
        TCustomMaskEdit::Dispatch(m);
        return;
    }
    // the dynamic key press first (descendants and OnKeyPress may change or drop it)
    KeyPress(ch);
    if (ch == 0)
        return;
    // These control characters are commands of the edit, not text, and go straight to it; value_
    // would look at them as typed letters.
    if (ch == 1 || ch == 3 || ch == 22 || ch == 24 || ch == 26) { // Ctrl+A, C, V, X, Z
        m.WParam = WPARAM(uint8_t(ch));
        TCustomEdit::DefaultHandler(m);
        return;
    }
    PullValue();
    // Noted before typing, so that PushValue marks the edit as modified only if this character
    // made the difference.
    const bool wasModified = value_.Modified;
    value_.TypeChar(ch, ctrl);
    PushValue(wasModified);
    if (!value_.RefusedWhy.empty())
        SayRefused(value_.RefusedWhy, false);
}

// Tells the user why a text was refused, by a beep, a balloon and OnRefusedText. The balloon needs
// a visible edit to point at; the event is raised in any case. focusLeaving says that the edit is
// just losing the focus.
void TPlusCustomDropDown::SayRefused(const String& why, bool focusLeaving)
{
    MessageBeep(0);
    if (Showing())
        ShowWarningBalloon(this, "Not a number", why, focusLeaving);
    if (OnRefusedText)
        OnRefusedText(this, why);
}

// Decides who gets Esc and Return before the form treats them as dialog keys. A result of 1 claims
// the key for the edit.
void TPlusCustomDropDown::WantSpecialKey(TMessage& m)
{
    TForm* form = GetParentForm(this);
    if (!form)
        return;
    const WORD key = m.CharCode();
    if (key == VK_ESCAPE && !IsMasked() && !ReadOnly()) {
        // Esc takes back a number kept as typed that is no number ("1.5" in a whole number):
        // the field shows the number it held before, and the key goes no further
        PullValue();
        const bool wasModified = value_.Modified;
        if (value_.RestoreHeldNumber()) {
            PushValue(wasModified);
            // The balloon that named the refused number has lost its subject once the earlier
            // number is back.
            Perform(EM_HIDEBALLOONTIP, 0, 0);
            SelectValue();
            m.Result = 1;
            return;
        }
    }
    // Forms with KeyPreview look at the keys themselves, so Esc is not turned into a selection
    // there.
    if (key == VK_ESCAPE && EscapeSelectsValue && !form->KeyPreview) {
        SelectValue();
        SetValueModified(false);
        m.Result = 0;
        if (Parent() && ForwardOnKeyDown) {
            // the parent hears of Esc as well
        }
    } else if (key == VK_RETURN && ForwardOnKeyDown && !form->KeyPreview && Parent() && Parent()->Focused()) {
        PostMessage(Parent()->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        PostMessage(Parent()->Handle(), WM_KEYUP, VK_RETURN, 0);
    }
    TCustomMaskEdit::Dispatch(m);
    // While the list is open Esc is meant for it. Claiming the key here, after the inherited call,
    // keeps a dialog from closing along with the list.
    if (key == VK_ESCAPE && IsDroppedDown())
        m.Result = 1;
}

String TPlusCustomDropDown::SelectedValueText() const
{
    const String value = GetText();
    // The edit counts places with the prefix, the value without it. With a prefix of $ and a blank
    // before 1250, a selection of two from place 3 becomes place 1 and gives 25.
    const int from = TCustomEdit::SelStart() - int(value_.TextPrefix.size());
    const int n = TCustomEdit::SelLength();
    // A selection that starts inside the prefix, starts after the value or is empty yields no
    // text. One that runs into the suffix is cut at the end of the value.
    if (from < 0 || from >= int(value.size()) || n <= 0)
        return String();
    return value.substr(size_t(from), size_t(n));
}

void TPlusCustomDropDown::CopyToClipboardChecked(TMessage& m)
{
    bool allow = true;
    // During a cut the application has already been asked through OnCutText, so a copy sent as
    // part of it does not ask again. The flag holds for one copy only.
    if (OnCopyText && !copyBlocked_)
        OnCopyText(this, SelectedValueText(), allow);
    copyBlocked_ = false;
    if (allow)
        TCustomMaskEdit::Dispatch(m);
}

void TPlusCustomDropDown::CutToClipboardChecked(TMessage& m)
{
    if (!editorEnabled_ || ReadOnly())
        return;
    bool allow = true;
    copyBlocked_ = true;
    if (OnCutText)
        OnCutText(this, SelectedValueText(), allow);
    const auto life = Life();
    if (allow)
        TCustomMaskEdit::Dispatch(m);
    // The cut can change the text and so run handlers that destroy the edit; the flag is cleared
    // only if it is still there.
    if (*life)
        copyBlocked_ = false;
}

void TPlusCustomDropDown::WndProc(TMessage& m)
{
    TCustomMaskEdit::WndProc(m);
    // The button draws a grey arrow for a read-only edit, so it has to be repainted when that
    // state changes.
    if (m.Msg == EM_SETREADONLY && button_)
        button_->SpeedButton()->Invalidate();
}

// Routes window messages. Keys, characters and clipboard commands go to their own handlers; for
// the rest the edit acts first and the drop-down adjusts text, selection or looks afterwards.
// Losing the focus is the exception, where the text is put right before the edit hears of it.
void TPlusCustomDropDown::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_KEYDOWN:
        EditKeyDown(m);
        return;
    case WM_CHAR:
        EditChar(m);
        return;
    case CM_WANTSPECIALKEY:
        WantSpecialKey(m);
        return;
    case WM_GETDLGCODE:
        // Of the special keys the edit asks for the arrows only: Tab moves the focus on and
        // Return and Esc are offered to the form first (CM_WANTSPECIALKEY claims them while
        // they matter). It keeps asking for characters, so that a typed letter is never taken
        // for a label's accelerator.
        TCustomMaskEdit::Dispatch(m);
        m.Result = DLGC_WANTARROWS | (m.Result & (DLGC_WANTCHARS | DLGC_HASSETSEL));
        return;
    case WM_SETFOCUS:
        TCustomMaskEdit::Dispatch(m);
        if (editorEnabled_) {
            // On entering, either the value is selected or, for decimal numbers, the caret is put
            // before the decimals. The edit has already handled the message, so its own caret
            // placement does not override this.
            if (AutoSelect)
                SelectValue();
            else if (EditRule() == erFloat || EditRule() == erMoney) {
                PullValue();
                value_.CaretBeforeDecimals();
                PushValue(true);
            }
        } else
            Invalidate();
        return;
    case WM_KILLFOCUS: {
        String refused;
        if (!IsMasked()) {
            PullValue();
            const bool wasModified = value_.Modified;
            // Finishes the typed text while the edit still has the focus, so code that runs on
            // leaving sees the final text. It is written back only if it changed.
            value_.FocusLost();
            if (value_.EditText != TCustomEdit::Text())
                PushValue(wasModified);
            refused = value_.RefusedWhy;
        }
        // Losing the focus runs application code, which may close the form and destroy this edit.
        const auto life = Life();
        TCustomMaskEdit::Dispatch(m);
        if (!*life)
            return;
        // said once the edit has let the focus go, so that the balloon stays up
        if (!refused.empty())
            SayRefused(refused, true);
        if (!editorEnabled_)
            Invalidate();
        return;
    }
    case WM_COPY:
        CopyToClipboardChecked(m);
        return;
    case WM_CUT:
        CutToClipboardChecked(m);
        return;
    case WM_PASTE:
        if (IsMasked() || ReadOnly() || !editorEnabled_) {
            TCustomMaskEdit::Dispatch(m);
            return;
        }
        if (TakesWideCharacters() && !FitsCodePage(Clipboard()->AsWideText())) {
            TCustomMaskEdit::Dispatch(m); // the edit's own paste keeps every letter
            SetValueModified(true);
            return;
        }
        PullValue();
        // A reason left from earlier typing would otherwise be reported for this paste.
        value_.RefusedWhy.clear();
        // (a number's minus sign of another program is a minus, and the blanks around it go, as
        // spreadsheets copy them: pasted after the value they had made it no number)
        if (const String clip = TypedNumberText(Clipboard()->AsWideText());
            value_.IsNumericRule() && !clip.empty() && Trim(clip).empty()) {
            double x = 0;
            String why;
            ReadTypedNumber(clip, x, &why);
            SayRefused(TypedNumberRefusal(clip, why), false); // blanks alone are no number
            return;
        }
        // An accepted paste may set the modified flag; a refused one passes true, so the flag
        // stays as it was.
        if (value_.Paste(value_.IsNumericRule() ? Trim(TypedNumberText(Clipboard()->AsWideText()))
                                                : Clipboard()->AsText()))
            PushValue(false);
        else
            PushValue(true);
        if (!value_.RefusedWhy.empty())
            SayRefused(value_.RefusedWhy, false); // a refused paste says why, naming the text
        return;
    case WM_LBUTTONUP:
        TCustomMaskEdit::Dispatch(m);
        if (!IsMasked() && editorEnabled_) {
            PullValue();
            // A mouse selection can reach into the prefix or suffix; on release it is drawn back
            // to the value.
            value_.KeepSelectionInValue();
            PushValue(true);
        }
        return;
    case WM_SIZE:
        TCustomMaskEdit::Dispatch(m);
        AdjustHeightAndButton();
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        TCustomMaskEdit::Dispatch(m);
        // Repaints only when the state really changes, as the border depends on whether the mouse
        // is over the edit.
        if (Enabled() && mouseOver_ != (m.Msg == CM_MOUSEENTER)) {
            mouseOver_ = m.Msg == CM_MOUSEENTER;
            Invalidate();
        }
        return;
    case CM_ENABLEDCHANGED:
        TCustomMaskEdit::Dispatch(m);
        if (button_)
            button_->SetEnabled(Enabled());
        return;
    default:
        TCustomMaskEdit::Dispatch(m);
    }
}

void TPlusCustomDropDown::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomMaskEdit::MouseDown(b, s, x, y);
    // With the editor off the whole field acts as the button, including the 250 ms rule in
    // ButtonPressed.
    if (b == mbLeft && !editorEnabled_)
        ButtonPressed();
}

void TPlusCustomDropDown::DoEnter()
{
    TCustomMaskEdit::DoEnter();
    UpdateEditRect();
    Invalidate();
}

void TPlusCustomDropDown::DoExit()
{
    TCustomMaskEdit::DoExit();
    Invalidate();
}

bool TPlusCustomDropDown::DoMouseWheelDown(TShiftState shift, TPoint pos)
{
    const bool r = TCustomMaskEdit::DoMouseWheelDown(shift, pos);
    // The turn steps the selection through the virtual SelectNext, which descendants with a list
    // override.
    SelectNext();
    return r;
}

bool TPlusCustomDropDown::DoMouseWheelUp(TShiftState shift, TPoint pos)
{
    const bool r = TCustomMaskEdit::DoMouseWheelUp(shift, pos);
    SelectPrevious();
    return r;
}

// ---------------------------------------------------------------- looks

void TPlusCustomDropDown::PaintWindow(HDC dc)
{
    TCustomMaskEdit::PaintWindow(dc);
    TCanvas c;
    c.SetHandle(dc);
    // A field without an editor shows the focus as a highlighted box over the text area, with the
    // value drawn again in the highlight colour because the box covers what the edit painted.
    if (!editorEnabled_ && Focused() && ShowFocusLook && FocusDraw) {
        TRect r(2, 2, Width() - buttonWidth_ - 1, Height() - 2);
        c.Pen->Color = clBlack;
        c.Brush->Color = clHighlight;
        c.Rectangle(r);
        r.Left += 2;
        r.Right -= 3;
        c.Font->Assign(Font());
        c.Font->Color = clHighlightText;
        c.Brush->Style = bsClear;
        RECT rr = r;
        c.RequiredState();
        DrawText(dc, GetText().c_str(), -1, &rr, DT_SINGLELINE | DT_VCENTER);
    }
    // The device context belongs to the caller, so the canvas only lets go of it. The border is
    // drawn last, over what is there.
    c.SetHandle(nullptr);
    if (!Enabled() || FlatStyle || borderColor_ != clNone || FocusBorderColor != clNone)
        DrawBorder(dc);
}

// Picks one border: grey for a disabled edit if wanted, the border colour, the flat look, or the
// focus colour. If only a focus colour is set, an edit without the focus gets no border from here.
void TPlusCustomDropDown::DrawBorder(HDC dc)
{
    if (HasState(csDesigning))
        return;
    RECT r{0, 0, Width(), Height()};
    auto frame = [dc](const RECT& rr, TColor color) {
        HBRUSH b = CreateSolidBrush(ColorToColorRef(color));
        FrameRect(dc, &rr, b);
        DeleteObject(b);
    };
    if (!Enabled() && DisabledBorder) {
        frame(r, 0xC0C0C0);
    } else if (borderColor_ != clNone && (!Focused() || FocusBorderColor == clNone)) {
        frame(r, borderColor_);
    } else if (FocusBorderColor == clNone) {
        // the flat look: a sunken edge while the mouse is over the edit or it is the active
        // control, the parent's colour otherwise
        TForm* form = GetParentForm(this);
        const bool active = mouseOver_ || (form && form->ActiveControl() == this) || Focused();
        const TColor c = active ? TColor(clBtnFace) : (Parent() ? Parent()->Color() : TColor(clBtnFace));
        if (active) {
            // BF_ADJUST shrinks the rectangle by the edge, so the frame lies one pixel further in.
            // The inactive branch paints the same two pixel rings in the parent's colour, which
            // makes the edge disappear.
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            frame(r, c);
        } else {
            frame(r, c);
            InflateRect(&r, -1, -1);
            frame(r, c);
        }
    } else if (Focused()) {
        frame(r, FocusBorderColor);
    }
    if (button_)
        button_->SpeedButton()->Focused = mouseOver_ || Focused();
}

// Neither method draws: both ask for a repaint, and PaintWindow then shows the present state.
void TPlusCustomDropDown::DrawFocus() { Invalidate(); }
void TPlusCustomDropDown::PaintBorder() { Invalidate(); }

// Reads places 0, 1, 6 and 9 of the set, so it must hold at least ten colours. The edit's border
// and the button's share place 1.
void TPlusCustomDropDown::ApplyColorSet(const TControlColorSet& Colors)
{
    if (button_) {
        button_->FaceColor = Colors.Colors[0];
        button_->FaceColorHot = Colors.Colors[9];
        button_->FaceColorDown = Colors.Colors[6];
        button_->FaceBorderColor = Colors.Colors[1];
        button_->SpeedButton()->Invalidate();
    }
    SetBorderColor(Colors.Colors[1]);
}

void TPlusCustomDropDown::SetSelectionColorStyle(uint8_t Style)
{
    selectionStyle_ = Style;
    switch (Style) {
    case 1: SelectionColor = 0xD7FFFD, SelectionColorTo = 0x58D4FC; break;
    case 2: SelectionColor = 0xFDF8F1, SelectionColorTo = 0xFCEFD5; break;
    case 3: SelectionColor = 0xFCEBDC, SelectionColorTo = 0xFCDBC1; break;
    // Other styles keep the colours set before, which lets the application use its own with style
    // 0.
    default: break;
    }
}

void TPlusCustomDropDown::DrawSelection(TCanvas* Canvas, TRect R, int Kind, int Extra)
{
    (void)Extra;
    // The first two colours come from the fields, so changes made after choosing a style are used;
    // the remaining tones belong to the style. Style 0 is a plain box, and styles above 3 draw
    // nothing.
    switch (selectionStyle_) {
    case 0:
        Canvas->Brush->Color = SelectionColor;
        Canvas->Pen->Color = SelectionColor;
        Canvas->Rectangle(R);
        break;
    case 1:
        DrawOfficeButtonFrame(Canvas, SelectionColor, SelectionColorTo, clNone, clNone, 0xF4FEFF, 0xCAF8FF, 0xC3D9DF,
                              0x8DD7D3, 0x58D4FC, R, Kind);
        break;
    case 2:
        DrawOfficeButtonFrame(Canvas, SelectionColor, SelectionColorTo, clNone, clNone, 0xFDFBF6, 0xFDF5E7, 0xFCEDCB,
                              0xFDDE99, clNone, R, Kind);
        break;
    case 3:
        DrawOfficeButtonFrame(Canvas, SelectionColor, SelectionColorTo, clNone, clNone, 0xFDF4EB, 0xFDEADB, 0xE0C5AE,
                              0xCEA27D, clNone, R, Kind);
        break;
    default: break;
    }
}

void TPlusCustomDropDown::DrawButtonFace(TCanvas* Canvas, TColor Color, bool Vertical, TRect R, int Steps,
                                         TColor ColorTo)
{
    DrawGradient(Canvas, Color, ColorTo, Steps, R, !Vertical);
}

namespace {
// The style tables below fill these fields by position, so the order of the members here must not
// change without the tables.
struct TStyleColors {
    TColor dropColor, dropEnd, dropBorder;
    TColor barColor, barTo, barFont, barBorder;
    TColor btnColor, btnTo;
};
// The button colours from ColorHot on, shared by the styles of one family.
struct TButtonStateColors {
    TColor hot, hotTo, borderHot, down, downTo, borderDown, disabled, disabledTo, checked, checkedTo, borderChecked;
};
// The set used by styles that give none of their own: ApplyColorStyle starts from it, and a style
// replaces it where needed.
const TButtonStateColors kOfficeButtons{0xEBFDFF, 0xACECFF, 0x99CEDB, 0xAAD9FF, 0x6EBBFF, 0x42AEFE,
                                        0xF2F2F2, 0xB6B6B6, 0x76AFF1, 0x4190F3, 0x45667B};
const TButtonStateColors kModernButtons{0xF5E6D9, 0xF0D5BC, 0xE3B98F, 0xEBCDB0, 0xE2B58C, 0xC98A50,
                                        0xF4F4F4, 0xE6E6E6, 0xEBCDB0, 0xE2B58C, 0xC98A50};
} // namespace

// Sets the pop-up, bar and button colours from one of the built-in tables. Style 8 and numbers
// above 15 are only remembered and leave the colours alone; 13 to 15 share one table. The colours
// written here replace any the application set earlier.
void TPlusCustomDropDown::ApplyColorStyle(uint8_t Style)
{
    virelStyle_ = Style;
    if (Style == 8 || Style > 15)
        return;
    TStyleColors s{};
    TButtonStateColors b = kOfficeButtons;
    switch (Style) {
    case 0: s = {0xFFFFFF, clNone, clNone, 0xFCE1CB, 0xE0A57D, 0x5C3400, 0xE0A57D, 0xFCE1CB, 0xE0A57D}; break;
    case 1: s = {0xFFFFFF, clNone, clNone, 0xECE2E1, 0xB39698, 0x400040, 0xB39698, 0xECE2E1, 0xB39698}; break;
    case 2: s = {0xFFFFFF, clNone, clNone, 0xCFF0EA, 0x8CC0B1, 0x214F3F, 0x8CC0B1, 0xCFF0EA, 0x8CC0B1}; break;
    case 3: s = {0xFAF3EE, 0xF0E4DC, 0xB08C74, 0xFFF4EB, 0xEDD2BE, 0x6F3F1E, 0xD2B49C, 0xFFF4EB, 0xEDD2BE};
            b = {0xE9F8FF, 0xB6E3FF, 0x8FC6E8, 0x8ED1FF, 0x4CA8F4, 0x3C8AD0, 0xF2F2F2, 0xC8C8C8, 0x9CC8F0, 0x6AA8E6, 0x4E6E88};
            break;
    case 4: s = {0xF3E5DA, 0xF0DED0, clNone, 0xFFEFE3, 0xFFD2AF, 0x723708, 0xFFD2AF, 0xFFEFE3, 0xFFDDC4}; break;
    case 5: s = {0xFFFFFF, clNone, clNone, 0xF2F1F0, 0xC9C2BD, 0x303030, 0xC9C2BD, 0xF2F1F0, 0xC9C2BD}; break;
    case 6: s = {0xFFFFFF, clNone, clNone, clBtnFace, clBtnFace, clBtnText, clBtnShadow, clBtnFace, clBtnFace};
            b = {clBtnFace, clBtnFace, clHighlight, clHighlight, clHighlight, clHighlight, clBtnFace, clBtnFace,
                 clActiveCaption, clActiveCaption, clHighlight};
            break;
    case 7: s = {0xFDF8F1, 0xF7EBDA, clNone, 0xFFFFFF, 0xDFEDF0, 0x5C534C, 0xDFEDF0, 0xFFFFFF, 0xDFEDF0}; break;
    case 9: s = {0xF9F8F8, 0xE4E2DF, clNone, 0xF9F8F8, 0xE4E2DF, 0x424242, 0xBFBFBF, 0xF9F8F8, 0xE4E2DF}; break;
    case 10: s = {0xFFFFFF, clNone, 0x979797, 0xF6F6F6, 0xE9E9E9, 0x303030, 0x979797, 0xF6F6F6, 0xE9E9E9};
             b = {0xFCF0E4, 0xF8DEC4, 0xE0B58A, 0xF5DBC4, 0xEFC8A5, 0xC7915A, 0xF5F5F5, 0xE2E2E2, 0xF5DBC4, 0xEFC8A5, 0xB37C46};
             break;
    case 11: s = {0xFFFFFF, clNone, 0x979797, 0x4A4A4A, 0x303030, 0xFFFFFF, 0x202020, 0x5A5A5A, 0x404040};
             b = {0x7A7A7A, 0x606060, 0x202020, 0x9A6A3A, 0x7A4A1A, 0x301000, 0x6E6E6E, 0x5A5A5A, 0x9A6A3A, 0x7A4A1A, 0x301000};
             break;
    case 12: s = {0xFFFFFF, clNone, clBtnShadow, clBtnFace, clNone, clBtnText, clBtnShadow, clBtnFace, clNone};
             b = {clHighlight, clNone, clHighlight, clActiveCaption, clNone, clHighlight, clBtnFace, clNone,
                  clActiveCaption, clNone, clHighlight};
             break;
    default: // 13 to 15
        s = {0xFFFFFF, 0xF1EFED, 0xEDEDEC, 0xFBFAFA, 0xF1EFED, 0x3C3C3C, 0xDCDAD8, 0xFDFDFD, 0xF1EFED};
        b = kModernButtons;
        break;
    }
    DropDownColor = s.dropColor;
    DropDownColorEnd = s.dropEnd;
    DropDownBorderColor = s.dropBorder;
    // Header and footer always get the same colours; the casts give the list a common element
    // type.
    for (THeaderAppearance* a : {static_cast<THeaderAppearance*>(header_.get()),
                                 static_cast<THeaderAppearance*>(footer_.get())}) {
        a->Color = s.barColor;
        a->ColorTo = s.barTo;
        a->Font()->Color = s.barFont;
        a->BorderColor = s.barBorder;
    }
    TPlusButtonAppearance* ba = buttonAppearance_.get();
    ba->Color = s.btnColor;
    ba->ColorTo = s.btnTo;
    ba->BorderColor = clNone;
    ba->ColorHot = b.hot;
    ba->ColorHotTo = b.hotTo;
    ba->BorderColorHot = b.borderHot;
    ba->ColorDown = b.down;
    ba->ColorDownTo = b.downTo;
    ba->BorderColorDown = b.borderDown;
    ba->ColorDisabled = b.disabled;
    ba->ColorDisabledTo = b.disabledTo;
    ba->ColorChecked = b.checked;
    ba->ColorCheckedTo = b.checkedTo;
    ba->BorderColorChecked = b.borderChecked;
    // The button colours were written directly, so listeners are told once, after the last one.
    ba->Changed();
    if (form_)
        form_->Invalidate();
}
