#include "components/dropdown/PlusTrackBarDropDown.h"

#include "platform/rtl/TypedNumbers.h"

#include <cmath>

TPlusTrackBarDropDown::TPlusTrackBarDropDown(TComponent* AOwner) : TPlusCustomDropDown(AOwner)
{
    CreateDropDownForm();
    SetEditorEnabled(false);
    DropDownEnabled = true;
    SetEditRule(erInteger);
    DropDownHeader()->SetVisible(false);
    DropDownFooter()->SetVisible(false);
    ReshowForShadow = true;
    SetText("0");
}

void TPlusTrackBarDropDown::CreateDropDownForm()
{
    TPlusCustomDropDown::CreateDropDownForm();
    if (!form_)
        return;
    if (!trackBar_) {
        trackBar_ = new TTrackBar(this);
        trackBar_->SetParent(form_);
        trackBar_->SetBounds(0, 0, trackBar_->Width(), 40);
    }
    trackBar_->OnChange = [this](TObject*) { TrackBarChanged(); };
}

void TPlusTrackBarDropDown::SetMin(int v)
{
    if (v > max_)
        return; // the slider refuses a minimum above its maximum
    min_ = v;
    if (trackBar_) {
        trackBar_->SetMin(v);
        min_ = trackBar_->Min();
    }
    SetSigned(min_ < 0); // (a range below 0 takes a sign typed or pasted: it was refused)
}

void TPlusTrackBarDropDown::SetMax(int v)
{
    if (v < min_)
        return; // the slider refuses a maximum below its minimum
    max_ = v;
    if (trackBar_) {
        trackBar_->SetMax(v);
        max_ = trackBar_->Max();
    }
}

void TPlusTrackBarDropDown::SetPosition(int v)
{
    position_ = v;
    if (trackBar_) {
        trackBar_->SetPosition(v); // clamped into the range; a change writes the text
        position_ = trackBar_->Position();
    }
    if (!followingText_)
        heldPosition_ = position_;
    if (!followingText_ && GetText() != IntToStr(position_))
        SetTextDirect(IntToStr(position_));
}

void TPlusTrackBarDropDown::SetFrequency(int v)
{
    frequency_ = v;
    if (trackBar_)
        trackBar_->SetFrequency(v);
}

void TPlusTrackBarDropDown::SetPageSize(int v)
{
    pageSize_ = v;
    if (trackBar_)
        trackBar_->SetPageSize(v);
}

void TPlusTrackBarDropDown::BeforeDropDown()
{
    TPlusCustomDropDown::BeforeDropDown();
    form_->DeactivateCancels = false;
    trackBar_->SetMin(min_);
    trackBar_->SetMax(max_);
    trackBar_->SetPosition(position_);
    trackBar_->SetPageSize(pageSize_);
    trackBar_->SetFrequency(frequency_);
    trackBar_->SetWidth(Width());
    SetDropDownControl(trackBar_);
}

void TPlusTrackBarDropDown::TrackBarChanged()
{
    position_ = trackBar_->Position();
    if (!followingText_) {
        heldPosition_ = position_;
        SetTextDirect(IntToStr(position_));
    }
    if (OnTrackChange)
        OnTrackChange(this);
}

void TPlusTrackBarDropDown::Change()
{
    TPlusCustomDropDown::Change();
    // a text that is no whole number read as every typed number is ("1,000" is 1000; an empty
    // edit while typing, "1,5" or "2.5" none) leaves the position alone. The slider follows a
    // typed whole number within its range (one past it is refused as the field is left, the position
    // kept: brought to the range's end, 2147483647 was held as the largest), and the edit keeps the text as typed: a number
    // past the range written back as the range's end in the middle of typing put the caret before
    // it, and the keys that followed made another text ("1,500.25" went on as ".2510")
    double x = 0;
    if (ReadTypedNumber(GetText(), x) == NumberRead::Ok && x == std::trunc(x) && x >= min_ && x <= max_ &&
        int(x) != position_) {
        followingText_ = true;
        SetPosition(int(x));
        followingText_ = false;
    }
}

void TPlusTrackBarDropDown::DoExit()
{
    TPlusCustomDropDown::DoExit();
    if (!RefusesTextOnExit || !EditorEnabled() || ReadOnly())
        return;
    if (const String why = NoPositionWhy(); !why.empty()) {
        // (the slider had followed the text's beginning: "2147483647" left it at 214748)
        SetPosition(heldPosition_);
        SetText(IntToStr(position_));
        SayRefused(why, true);
    } else {
        heldPosition_ = position_;
    }
}

String TPlusTrackBarDropDown::NoPositionWhy() const
{
    const String t = GetText();
    double x = 0;
    String why;
    if (ReadTypedNumber(t, x, &why) != NumberRead::Ok)
        return TypedNumberRefusal(t, why);
    if (x != std::trunc(x) || x < min_ || x > max_)
        return "\"" + t + "\" is not taken: the slider holds a whole number from " + IntToStr(min_) + " to " +
               IntToStr(max_);
    return String();
}

void TPlusTrackBarDropDown::KeyDown(WORD& Key, TShiftState Shift)
{
    TPlusCustomDropDown::KeyDown(Key, Shift);
    if (EditorEnabled() || GetKeyState(VK_MENU) < 0 || Shift.Contains(ssAlt))
        return;
    if (Key == VK_UP && position_ - frequency_ >= min_)
        SetPosition(position_ - frequency_);
    else if (Key == VK_DOWN && position_ + frequency_ <= max_)
        SetPosition(position_ + frequency_);
}

void TPlusTrackBarDropDown::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TPlusCustomDropDown::MouseDown(b, s, x, y);
    if (DropDownEnabled && !EditorEnabled()) {
        lastX_ = x;
        dragging_ = true;
    }
}

void TPlusTrackBarDropDown::MouseMove(TShiftState s, int x, int y)
{
    TPlusCustomDropDown::MouseMove(s, x, y);
    if (!dragging_ || !DropDownEnabled || EditorEnabled() || pageSize_ == 0)
        return;
    const int delta = (x - lastX_) / pageSize_;
    lastX_ = x;
    if (delta != 0)
        SetPosition(position_ + delta);
}

void TPlusTrackBarDropDown::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    TPlusCustomDropDown::MouseUp(b, s, x, y);
    dragging_ = false;
}
