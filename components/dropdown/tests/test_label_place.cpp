/*
 * Checks where a label goes beside its control. The first two tests call LabelPlace directly with
 * a control rectangle, a label size and a gap, and compare the result with coordinates worked out
 * by hand. The last test goes through real controls on a form, a date picker and a combo box, and
 * compares the edges of label and control, because the label size there depends on the font.
 */
#include "components/dropdown/PlusDateTimePicker.h"
#include "components/grid/PsgCombo.h"
#include "platform/framework/Forms.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// A control at (100, 50), 80 x 21; a label of 40 x 13, 3 pixels apart.
TEST(LabelPlace, EveryPositionAroundAControl)
{
    const TRect control(100, 50, 180, 71);
    // Left is 100 - 40 - 3 = 57 and right 180 + 3 = 183; above is 50 - 13 - 3 = 34 and below 71 +
    // 3 = 74. Centring gives 100 + (80 - 40) / 2 = 120 or 50 + (21 - 13) / 2 = 54. The three
    // places at 97 subtract only the gap and not the label's width.
    const struct {
        TLabelPosition position;
        TPoint at;
    } cases[] = {
        {lpLeftTop, {57, 50}},       {lpLeftCenter, {57, 54}},    {lpLeftBottom, {57, 58}},
        {lpTopLeft, {100, 34}},      {lpBottomLeft, {100, 74}},   {lpLeftTopLeft, {97, 50}},
        {lpLeftCenterLeft, {97, 54}}, {lpLeftBottomLeft, {97, 58}}, {lpTopCenter, {120, 34}},
        {lpBottomCenter, {120, 74}}, {lpRightTop, {183, 50}},     {lpRightCenter, {183, 54}},
        {lpRighBottom, {183, 58}},   {lpTopRight, {140, 34}},     {lpBottomRight, {140, 74}},
    };
    for (const auto& c : cases) {
        const TPoint at = LabelPlace(c.position, control, 40, 13, 3);
        EXPECT_EQ(at.X, c.at.X) << int(c.position);
        EXPECT_EQ(at.Y, c.at.Y) << int(c.position);
    }
}

TEST(LabelPlace, ALabelLargerThanItsControlIsCentredOverIt)
{
    // 30 wider and 9 higher than the control: it stands out by half of that on each side
    const TRect control(100, 50, 180, 71);
    EXPECT_EQ(LabelPlace(lpTopCenter, control, 110, 30, 3).X, 85);
    // Half of the 9 extra pixels is cut to 4, so the label starts at 50 - 4 = 46. The gap plays no
    // part in this direction.
    EXPECT_EQ(LabelPlace(lpLeftCenter, control, 110, 30, 3).Y, 46);
    EXPECT_EQ(LabelPlace(lpRightCenter, control, 110, 30, 0).Y, 46);
}

// Each control measures its caption in its own way; all place the label by the same rule, the
// right-aligned places above and below included.
TEST(LabelPlace, ControlsWithALabelPlaceItRightAlignedAboveAndBelow)
{
    TForm* form = New<TForm>(nullptr);
    auto* picker = new TPlusDateTimePicker(form);
    picker->SetParent(form);
    picker->SetBounds(100, 60, 200, 23);
    picker->SetLabelCaption("Choose a date");
    auto* combo = new TPsgComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(100, 160, 200, 23);
    combo->SetLabelCaption("Size");
    const struct {
        TControl* control;
        TLabel* label;
        std::function<void(TLabelPosition)> place;
    } cases[] = {
        {picker, picker->EditLabel(), [&](TLabelPosition p) { picker->SetLabelPosition(p); }},
        {combo, combo->Label(), [&](TLabelPosition p) { combo->SetLabelPosition(p); }},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.label, nullptr);
        // Only the right edges must agree exactly. Above and below, the strict comparison asks for
        // some gap without fixing its size.
        c.place(lpTopRight);
        EXPECT_EQ(c.label->Left() + c.label->Width(), c.control->Left() + c.control->Width()) << c.control->ClassName();
        EXPECT_LT(c.label->Top() + c.label->Height(), c.control->Top()) << c.control->ClassName();
        c.place(lpBottomRight);
        EXPECT_EQ(c.label->Left() + c.label->Width(), c.control->Left() + c.control->Width()) << c.control->ClassName();
        EXPECT_GT(c.label->Top(), c.control->Top() + c.control->Height()) << c.control->ClassName();
    }
    delete form;
}

} // namespace
