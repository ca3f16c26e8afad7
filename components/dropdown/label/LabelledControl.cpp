/*
 * Works out where a caption label sits beside its control and brings the label in line with it. An
 * update moves the label to the control's parent, applies the look, measures the caption and
 * passes the size on for placement, which is plain arithmetic on the control's bounds. Nothing is
 * remembered between calls, so a control that moves or hides needs another call.
 */
#include "components/dropdown/label/LabelledControl.h"

#include "platform/win/WinGdi.h"

TPoint LabelPlace(TLabelPosition position, const TRect& control, int labelWidth, int labelHeight, int margin)
{
    const int L = control.Left, T = control.Top, W = control.Width(), H = control.Height();
    const int w = labelWidth, lh = labelHeight, m = margin;
    // A control at top 10 and 21 high with a label 13 high gives 10 + 8 / 2 = 14. A label taller
    // than its control gets a negative offset and sticks out at both ends.
    const int centred = T + (H - lh) / 2, middle = L + (W - w) / 2;
    const int above = T - lh - m, below = T + H + m, bottom = T + H - lh;
    const int leftOf = L - w - m, rightOf = L + W + m, rightAligned = L + W - w;
    switch (position) {
    case lpLeftTop: return TPoint(leftOf, T);
    case lpLeftCenter: return TPoint(leftOf, centred);
    case lpLeftBottom: return TPoint(leftOf, bottom);
    case lpTopLeft: return TPoint(L, above);
    case lpBottomLeft: return TPoint(L, below);
    case lpLeftTopLeft: return TPoint(L - m, T);
    case lpLeftCenterLeft: return TPoint(L - m, centred);
    case lpLeftBottomLeft: return TPoint(L - m, bottom);
    case lpTopCenter: return TPoint(middle, above);
    case lpBottomCenter: return TPoint(middle, below);
    case lpRightTop: return TPoint(rightOf, T);
    case lpRightCenter: return TPoint(rightOf, centred);
    case lpRighBottom: return TPoint(rightOf, bottom);
    case lpTopRight: return TPoint(rightAligned, above);
    case lpBottomRight: return TPoint(rightAligned, below);
    }
    // A value outside the enumeration is placed like lpLeftTop.
    return TPoint(leftOf, T);
}

void PlaceControlLabel(TLabel* label, TControl* control, TLabelPosition position, int width, int height, int margin)
{
    const TPoint at = LabelPlace(position, control->BoundsRect(), width, height, margin);
    label->SetBounds(at.X, at.Y, width, height);
    label->SetVisible(control->Visible());
}

void UpdateControlLabel(TLabel* label, TControl* control, const TControlLabelLook& look)
{
    if (label->Parent() != control->Parent())
        label->SetParent(control->Parent());
    if (!label->Parent())
        return;
    label->SetTransparent(look.transparent);
    label->Font()->Assign(look.font);
    label->Font()->Changed();
    TCanvas c;
    HDC dc = CreateCompatibleDC(nullptr);
    c.SetHandle(dc);
    c.Font->Assign(label->Font());
    const int w = c.TextWidth(label->DisplayText());
    // Must come before the placement below, which reads this height back from the label. Measuring
    // fixed letters keeps it the same for every caption, even an empty one.
    label->SetHeight(c.TextHeight("Ag")); // the label is as high as its text
    // The canvas outlives the device context, so it gives up the handle before that is deleted.
    c.SetHandle(nullptr);
    DeleteDC(dc);
    PlaceControlLabel(label, control, look.position, w, label->Height(), look.margin);
}
