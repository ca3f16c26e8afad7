/*
 * Checks that window procedure hooks see a widget being moved, resized, shown and hidden, the
 * newest hook first. Both hook functions add their digit and a message letter to one shared
 * string, then pass the call on, so the string holds the messages and the order of the hooks. The
 * test clears it before each step, lets Qt process events and compares it whole, so an extra
 * message fails as well as a missing one.
 */
#include "platform/win/WinHooks.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

// What the hooks saw, in order: "<hook><message>" with m for a move or size change, s and h for
// a show and a hide of the watched window.
std::string winHooksSeen;
QWidget* winHooksWatched = nullptr;
HHOOK winHooksFirst = nullptr, winHooksSecond = nullptr;

void WinHooksNote(char hook, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (sent->hwnd != winHooksWatched)
        return;
    winHooksSeen += hook;
    // Any other message leaves a '?', which no expected string contains.
    winHooksSeen += sent->message == WM_WINDOWPOSCHANGED ? 'm' : sent->message != WM_SHOWWINDOW ? '?'
                    : sent->wParam                       ? 's'
                                                         : 'h';
}

LRESULT WinHooksFirst(int code, WPARAM wParam, LPARAM lParam)
{
    WinHooksNote('1', lParam);
    return CallNextHookEx(winHooksFirst, code, wParam, lParam);
}

LRESULT WinHooksSecond(int code, WPARAM wParam, LPARAM lParam)
{
    // Noted before the call is passed on, so "2" precedes "1"; without CallNextHookEx the first
    // hook would see nothing.
    WinHooksNote('2', lParam);
    return CallNextHookEx(winHooksSecond, code, wParam, lParam);
}

TEST(WinHooks, TheHooksSeeWindowsMoveResizeShowAndHideTheLastSetFirst)
{
    EXPECT_EQ(SetWindowsHookEx(2, WinHooksFirst, nullptr, 0), nullptr) << "only the window procedure hook is made";
    QWidget window;
    window.setGeometry(10, 10, 100, 80);
    winHooksWatched = &window;
    winHooksFirst = SetWindowsHookEx(WH_CALLWNDPROC, WinHooksFirst, nullptr, 0);
    winHooksSecond = SetWindowsHookEx(WH_CALLWNDPROC, WinHooksSecond, nullptr, 0);
    ASSERT_NE(winHooksFirst, nullptr);
    window.show();
    QApplication::processEvents();
    // Drops what the first show logged.
    winHooksSeen.clear();
    window.move(30, 40);
    QApplication::processEvents();
    EXPECT_EQ(winHooksSeen, "2m1m");
    winHooksSeen.clear();
    window.resize(120, 90);
    window.hide();
    window.show();
    QApplication::processEvents();
    // Resize gives 2m1m, hide 2h1h, show 2s1s.
    EXPECT_EQ(winHooksSeen, "2m1m2h1h2s1s");

    EXPECT_TRUE(UnhookWindowsHookEx(winHooksSecond));
    EXPECT_FALSE(UnhookWindowsHookEx(winHooksSecond)) << "a hook taken away is no longer set";
    winHooksSeen.clear();
    window.move(50, 40);
    QApplication::processEvents();
    EXPECT_EQ(winHooksSeen, "1m");
    EXPECT_TRUE(UnhookWindowsHookEx(winHooksFirst));
    winHooksSeen.clear();
    window.move(60, 40);
    QApplication::processEvents();
    EXPECT_EQ(winHooksSeen, "");
    // The window dies with this scope, so the pointer must not outlive it.
    winHooksWatched = nullptr;
}

} // namespace
