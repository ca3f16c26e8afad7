// The modifier keys as a message handler sees them: the state of the input being handled, and for
// a posted message the state when it was posted, however soon the key is let go afterwards.
#include "platform/win/WinWindow.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Target : public QWidget, public IMessageTarget {
public:
    LRESULT DeliverMessage(UINT msg, WPARAM, LPARAM) override
    {
        if (msg == WM_USER) {
            handled = true;
            shiftSeen = GetKeyState(VK_SHIFT) < 0;
        }
        return 0;
    }
    bool handled = false;
    bool shiftSeen = false;
};

} // namespace

TEST(KeyState, APostedMessageSeesTheModifiersOfWhenItWasPosted)
{
    Target target;
    target.resize(50, 50);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QTest::keyPress(target.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    PostMessage(&target, WM_USER, 0, 0);
    QTest::keyRelease(target.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "let go";
    QTRY_VERIFY(target.handled);
    EXPECT_TRUE(target.shiftSeen) << "Shift was down when the message was posted";

    target.handled = false;
    PostMessage(&target, WM_USER, 0, 0);
    QTRY_VERIFY(target.handled);
    EXPECT_FALSE(target.shiftSeen);
}
