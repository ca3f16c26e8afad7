#pragma once
// The caption label that a control carries beside it (the drop-down edits, the date-time picker,
// the grid's combo): where it goes and how it follows its control.
#include "platform/framework/StdCtrls.h"

// Where an attached caption label goes. One type for the combo and the drop-down edits, so that
// both can be used in one unit: the combo places its label by the first thirteen values; the
// two right-aligned placements above and below (lpTopRight, lpBottomRight) are the drop-downs'.
enum TLabelPosition {
    lpLeftTop, lpLeftCenter, lpLeftBottom, lpTopLeft, lpBottomLeft, lpLeftTopLeft, lpLeftCenterLeft,
    lpLeftBottomLeft, lpTopCenter, lpBottomCenter, lpRightTop, lpRightCenter, lpRighBottom,
    lpTopRight, lpBottomRight
};

// The top-left corner of a caption label of labelWidth x labelHeight pixels placed at `position`
// beside a control at `control` (in its parent's coordinates), `margin` pixels apart. Every
// control with an attached label places it so; each measures its caption in its own way.
TPoint LabelPlace(TLabelPosition position, const TRect& control, int labelWidth, int labelHeight, int margin);

// Puts a label of width x height beside `control` at `position` and shows it when the control is.
void PlaceControlLabel(TLabel* label, TControl* control, TLabelPosition position, int width, int height, int margin);

// How a drop-down edit's label looks: its font (the control's own when the label follows it),
// whether it is transparent, and where it goes.
struct TControlLabelLook {
    TFont* font;
    bool transparent;
    TLabelPosition position;
    int margin;
};

// Brings a drop-down edit's label up to date: on the control's parent (nothing more while there
// is none), in the look's font and transparency, as wide as its text and as high as a line of
// that font, beside the control.
void UpdateControlLabel(TLabel* label, TControl* control, const TControlLabelLook& look);
