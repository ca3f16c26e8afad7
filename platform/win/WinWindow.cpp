/*
 * Carries the Win32 window calls over to Qt, with a QWidget pointer as the HWND. Messages go to an
 * IMessageTarget found by MessageTargetOf, directly with SendMessage or from the event loop with
 * PostMessage; window timers without a callback and mouse capture report along the same path.
 * Scroll bars, style words and surface scrolling are reached by casting to interfaces that a
 * widget may implement, with a neutral answer or a Qt fallback otherwise. The capture window, the
 * timer list, the registered message names and the target finder are shared by all callers.
 */
#include "platform/win/WinWindow.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>
#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinGdi.h"

namespace {

struct KeyPair {
    int qt;
    WORD vk;
};

// Searched in both directions, and the first match wins. VK_TAB therefore goes back to Key_Tab,
// not Key_Backtab, and VK_RETURN to Key_Return, not Key_Enter; keep those pairs in this order.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB}, {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Select, VK_SELECT}, {Qt::Key_Print, VK_SNAPSHOT}, {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Help, VK_HELP}, {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
};

} // namespace

// Tries the keypad codes, then the ranges, the table and the punctuation keys; a key found in none
// of them gives 0.
WORD VirtualKeyOfQtKey(int qtKey, bool keypad)
{
    // Must come first, as Qt gives a keypad digit the same key value as the one in the main row: 5
    // becomes VK_NUMPAD0 + 5 here and '5' below. Keypad keys not listed, such as Enter, go on to
    // the common rules.
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return WORD(VK_NUMPAD0 + (qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so an offset is
    // enough.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return WORD('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return WORD('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return WORD(VK_F1 + (qtKey - Qt::Key_F1));
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    // Qt names the character typed, while a virtual key names the physical key, so the shifted and
    // plain characters share a code: colon and semicolon both give 0xBA.
    switch (qtKey) { // punctuation keys of a US keyboard
    case Qt::Key_Semicolon: case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Plus: case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma: case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period: case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash: case Qt::Key_Question: return 0xBF;
    default: return 0;
    }
}

// Not a full inverse of VirtualKeyOfQtKey: keypad and punctuation codes give 0, and where several
// Qt keys share a code the first in kKeys is returned.
int QtKeyOfVirtualKey(WORD vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + (vk - VK_F1);
    for (const KeyPair& k : kKeys)
        if (k.vk == vk)
            return k.qt;
    return 0;
}

namespace {
// The modifier keys as they were when the message being handled was posted (see PostMessage).
thread_local std::optional<Qt::KeyboardModifiers> postedModifiers;

// Qt's modifiers do not tell left from right, so both sides answer alike. Mouse buttons come from
// Qt's present state, whatever mods holds, and any key not listed counts as up.
short KeyStateOf(int vk, Qt::KeyboardModifiers mods)
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    bool down = false;
    switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: case VK_LMENU: case VK_RMENU: down = mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    default: break;
    }
    // Only the high bit is used, which makes the result negative while the key is down. The low
    // toggle bit stays 0, also for Caps Lock.
    return down ? short(0x8000) : short(0);
}
} // namespace

short GetKeyState(int vk)
{
    // The state as of the input being handled, not the keyboard's state now: a key handler that
    // runs after the Shift key has already been let go (a quick Shift+Tab) still sees it down.
    return KeyStateOf(vk, postedModifiers ? *postedModifiers : QGuiApplication::keyboardModifiers());
}

// Asks for the modifiers at this moment and passes over postedModifiers, so inside a posted
// message it can differ from GetKeyState.
short GetAsyncKeyState(int vk)
{
    return KeyStateOf(vk, QGuiApplication::queryKeyboardModifiers());
}

namespace {
TMessageTargetFinder targetFinder = nullptr;
} // namespace

// There is one finder for the whole program: a new one replaces the old, and null goes back to
// asking the widget alone.
void SetMessageTargetFinder(TMessageTargetFinder finder)
{
    targetFinder = finder;
}

// The finder goes first, so it can name a separate object as the receiver for a widget. When it
// finds nothing, the widget itself is tried, and null means the window takes no messages.
IMessageTarget* MessageTargetOf(HWND window)
{
    if (!window)
        return nullptr;
    if (targetFinder)
        if (IMessageTarget* found = targetFinder(window))
            return found;
    return dynamic_cast<IMessageTarget*>(window);
}

// Runs the handler before returning and passes back its answer. A window without a target gives 0,
// which cannot be told from a handler that answered 0.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IMessageTarget* target = MessageTargetOf(window))
        return target->DeliverMessage(msg, wParam, lParam);
    return 0;
}

// TRUE means the message was queued, not that it was handled; the handler's answer is lost.
BOOL PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return FALSE;
    // The window can be destroyed before the event loop gets to the message; the guard then reads
    // null and the message is dropped.
    QPointer<QWidget> guard = window;
    // The message is handled with the modifier keys as they are now, as if it had been taken
    // from the queue before the input that follows it.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    QTimer::singleShot(0, window, [guard, msg, wParam, lParam, modifiers] {
        if (!guard)
            return;
        // Puts the former value back on leaving, not just an empty one: a handler that runs its
        // own event loop can have another posted message handled inside it, and must find its own
        // modifiers again afterwards.
        struct Scope {
            std::optional<Qt::KeyboardModifiers> outer = postedModifiers;
            ~Scope() { postedModifiers = outer; }
        } scope;
        postedModifiers = modifiers;
        SendMessage(guard.data(), msg, wParam, lParam);
    });
    return TRUE;
}

namespace {
// Null for a null window or one without scroll bars; each scroll function turns that into its
// failure answer.
IScrollBarHost* BarsOf(HWND window)
{
    return dynamic_cast<IScrollBarHost*>(window);
}
} // namespace

// Returns the position read back from the host after the change, which is the one in force even if
// the host did not take the requested value as it was.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL)
{
    IScrollBarHost* host = BarsOf(window);
    if (!host || !info)
        return 0;
    host->SetBarInfo(bar, *info);
    return host->BarInfo(bar).nPos;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info)
{
    IScrollBarHost* host = BarsOf(window);
    if (!host || !info)
        return FALSE;
    // Only the fields named in the mask are written; the others keep what the caller had in them.
    const UINT mask = info->fMask;
    const SCROLLINFO current = host->BarInfo(bar);
    if (mask & SIF_RANGE) {
        info->nMin = current.nMin;
        info->nMax = current.nMax;
    }
    if (mask & SIF_PAGE)
        info->nPage = current.nPage;
    if (mask & SIF_POS)
        info->nPos = current.nPos;
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = current.nTrackPos;
    return TRUE;
}

// Returns the position from before the change, unlike SetScrollInfo, so it is read first.
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw)
{
    IScrollBarHost* host = BarsOf(window);
    if (!host)
        return 0;
    const int old = host->BarInfo(bar).nPos;
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(window, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND window, int bar)
{
    IScrollBarHost* host = BarsOf(window);
    return host ? host->BarInfo(bar).nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    return SetScrollInfo(window, bar, &info, redraw) >= 0 && BarsOf(window) != nullptr;
}

BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos)
{
    IScrollBarHost* host = BarsOf(window);
    if (!host)
        return FALSE;
    const SCROLLINFO info = host->BarInfo(bar);
    if (minPos)
        *minPos = info.nMin;
    if (maxPos)
        *maxPos = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show)
{
    IScrollBarHost* host = BarsOf(window);
    if (!host)
        return FALSE;
    if (bar == SB_BOTH) {
        host->ShowBar(SB_HORZ, show != 0);
        host->ShowBar(SB_VERT, show != 0);
    } else {
        host->ShowBar(bar, show != 0);
    }
    return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows)
{
    IScrollBarHost* host = BarsOf(window);
    if (!host)
        return FALSE;
    // The bar is enabled or disabled as a whole: disabling a single arrow leaves it enabled.
    host->EnableBar(int(bar), arrows != ESB_DISABLE_BOTH);
    return TRUE;
}

namespace {
// A guarded pointer, so a window destroyed while holding the mouse counts as no capture.
QPointer<QWidget> captureWindow;

// The window holding the mouse lets it go when a modal window blocks its own, as a disabled
// window is told to cancel its mode: held, the mouse would take every click meant for the modal
// window (a question asked from a press in a grid could not be answered with the mouse).
class CaptureBlockWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends WindowBlocked to top-level windows, so the filter sits on the capture widget's
        // window() and compares with that.
        if (event->type() == QEvent::WindowBlocked && captureWindow && watched == captureWindow->window()) {
            // The handler of WM_CANCELMODE may itself release the capture or give it to another
            // window. The copy allows a check that the same window still has it before it is
            // released.
            QWidget* held = captureWindow.data();
            SendMessage(held, WM_CANCELMODE, 0, 0);
            if (captureWindow.data() == held)
                ReleaseCapture();
        }
        // The event is only observed; false lets it continue to the window.
        return false;
    }
};

CaptureBlockWatch& BlockWatch()
{
    static CaptureBlockWatch watch;
    return watch;
}
} // namespace

// Tells the former holder, moves the block watch to the new holder's top-level window, and grabs
// the mouse where the platform allows. Returns the former holder, or null.
HWND SetCapture(HWND window)
{
    HWND old = captureWindow.data();
    // Sent while captureWindow still names the old holder, with the new one in lParam. Setting the
    // same window again sends nothing.
    if (old && old != window)
        SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(window));
    // Taken off before the new filter goes on, so only the window of the current holder is
    // watched, also when both widgets share a top-level window.
    if (captureWindow)
        captureWindow->window()->removeEventFilter(&BlockWatch());
    captureWindow = window;
    if (window)
        window->window()->installEventFilter(&BlockWatch());
    // Qt holds the mouse for a widget while a button is down; a grab beyond that needs a
    // window system
    if (window && QGuiApplication::platformName() != QLatin1String("offscreen"))
        window->grabMouse();
    return old;
}

BOOL ReleaseCapture()
{
    if (captureWindow) {
        QWidget* w = captureWindow.data();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            w->releaseMouse();
        w->window()->removeEventFilter(&BlockWatch());
        // Cleared before the message goes out, so a handler that calls GetCapture gets null and a
        // nested ReleaseCapture does nothing.
        captureWindow = nullptr;
        SendMessage(w, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture()
{
    return captureWindow.data();
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

HWND GetParent(HWND window)
{
    return window ? window->parentWidget() : nullptr;
}

BOOL IsWindowEnabled(HWND window)
{
    return window && window->isEnabled();
}

// Returns whether the window was disabled before, not whether the call worked: enabling a disabled
// window gives TRUE, and enabling it again gives FALSE.
BOOL EnableWindow(HWND window, BOOL enable)
{
    if (!window)
        return FALSE;
    const bool wasDisabled = !window->isEnabled();
    window->setEnabled(enable != 0);
    return wasDisabled;
}

// Returns whether the window was visible before the call, so FALSE is the normal answer when
// showing a hidden one.
BOOL ShowWindow(HWND window, int command)
{
    if (!window)
        return FALSE;
    const bool wasVisible = window->isVisible();
    switch (command) {
    case SW_HIDE: window->hide(); break;
    case SW_MINIMIZE: window->showMinimized(); break;
    case SW_MAXIMIZE: window->showMaximized(); break;
    case SW_RESTORE: window->showNormal(); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: {
        // The attribute is on for this one show and then put back, so a later plain show activates
        // the window as before.
        const bool was = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, was);
        break;
    }
    default: window->show(); break;
    }
    return wasVisible;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    if (!window)
        return FALSE;
    // Negative sizes become 0.
    window->setGeometry(x, y, std::max(0, width), std::max(0, height));
    return TRUE;
}

namespace {
// Goes through MessageTargetOf, so the object that receives a window's messages is also the one
// asked for its style words.
IWindowStyles* StylesOf(HWND window)
{
    return dynamic_cast<IWindowStyles*>(MessageTargetOf(window));
}
} // namespace

// A target with style words of its own answers for any index. Otherwise the style and extended
// style are made up from the widget's present state, and other indexes give 0.
LONG GetWindowLong(HWND window, int index)
{
    if (!window)
        return 0;
    if (IWindowStyles* styles = StylesOf(window))
        return styles->StyleWord(index);
    if (index == GWL_EXSTYLE)
        return window->layoutDirection() == Qt::RightToLeft ? LONG(WS_EX_LAYOUTRTL) : 0;
    if (index == GWL_STYLE) {
        DWORD style = window->isWindow() ? 0 : WS_CHILD;
        if (window->isVisible())
            style |= WS_VISIBLE;
        if (!window->isEnabled())
            style |= WS_DISABLED;
        if (window->windowFlags() & Qt::Popup)
            style |= WS_POPUP;
        return LONG(style);
    }
    return 0;
}

// Returns the former value. A window without IWindowStyles keeps no style word, so nothing changes
// and the answer is 0.
LONG SetWindowLong(HWND window, int index, LONG value)
{
    IWindowStyles* styles = StylesOf(window);
    if (!styles)
        return 0;
    const LONG old = styles->StyleWord(index);
    styles->SetStyleWord(index, value);
    return old;
}

// Markers for SetWindowPos, not widgets. They may be compared but not dereferenced.
const HWND HWND_TOP = nullptr;
const HWND HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t(1));
const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!window)
        return FALSE;
    // Starts from the present geometry, so SWP_NOMOVE or SWP_NOSIZE keeps its half, and a move
    // with a resize reaches the widget as one change.
    QRect g = window->geometry();
    if (!(flags & SWP_NOMOVE))
        g.moveTo(x, y);
    if (!(flags & SWP_NOSIZE))
        g.setSize(QSize(std::max(0, cx), std::max(0, cy)));
    if (g != window->geometry())
        window->setGeometry(g);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            if (window->isWindow()) {
                const bool top = insertAfter == HWND_TOPMOST;
                // Changing a window flag makes Qt hide the window, so it is done only when the
                // flag really differs, and a visible window is shown again.
                if (bool(window->windowFlags() & Qt::WindowStaysOnTopHint) != top) {
                    const bool shown = window->isVisible();
                    window->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                    if (shown)
                        window->show();
                }
            }
            window->raise();
        } else if (insertAfter == HWND_TOP) {
            window->raise();
        } else if (insertAfter == HWND_BOTTOM) {
            window->lower();
        } else if (insertAfter->parentWidget() == window->parentWidget()) {
            // stackUnder works between siblings only, hence the parent test. This branch has to
            // stay last: insertAfter is a real widget only once the marker values are ruled out.
            window->stackUnder(insertAfter);
        }
    }
    // Showing comes after geometry and stacking, so the window appears in its final place.
    if (flags & SWP_SHOWWINDOW)
        window->show();
    if (flags & SWP_HIDEWINDOW)
        window->hide();
    if (flags & SWP_FRAMECHANGED)
        if (auto* framed = dynamic_cast<INonClientWindow*>(window))
            framed->FrameChanged();
    return TRUE;
}

namespace {

// Moves the pixels of `area` by (dx, dy) within it, in place: only what stays in the area is
// moved, row by row in the order that reads each row before it is written over.
void MovePixelsInPlace(QImage& image, const QRect& area, int dx, int dy)
{
    // The part of the target that stays inside the area; `from` is the same size. With rows 0 to
    // 99 and dy = 10, rows 0 to 89 move to 10 to 99, and the last ten are dropped.
    const QRect to = area.translated(dx, dy) & area;
    if (to.isEmpty())
        return;
    const QRect from = to.translated(-dx, -dy);
    const int pixelBytes = image.depth() / 8;
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    const size_t rowBytes = size_t(to.width()) * size_t(pixelBytes);
    const auto move = [&](int i) {
        // With dy = 0 source and target share a row and overlap, which memmove allows and memcpy
        // does not.
        std::memmove(bits + (to.top() + i) * stride + to.left() * pixelBytes,
                     bits + (from.top() + i) * stride + from.left() * pixelBytes, rowBytes);
    };
    // Moving down starts at the bottom: with dy = 1, row 1 goes to row 2 before row 0 overwrites
    // row 1. Moving up needs the opposite order.
    if (dy > 0)
        for (int i = to.height() - 1; i >= 0; --i)
            move(i);
    else
        for (int i = 0; i < to.height(); ++i)
            move(i);
}

} // namespace

// Works out what has to be repainted, moves the remaining pixels, invalidates the rest, and
// finally moves the child widgets. A window without IWindowSurface is simply repainted whole.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    if (!window)
        return FALSE;
    if (auto* surface = dynamic_cast<IWindowSurface*>(window)) {
        // a window without an image of its own has its pixels moved where they show
        const QSize imageless = PlainPaths() ? QSize() : surface->ImagelessSize();
        QImage* image = imageless.isEmpty() ? surface->SurfaceImage() : nullptr;
        QRect area = image ? image->rect() : QRect(QPoint(0, 0), imageless);
        // RECT leaves out its right and bottom edges, while a QRect built from two points includes
        // them, hence the - 1: right = 100 means a last column of 99.
        if (scroll)
            area &= QRect(QPoint(scroll->left, scroll->top), QPoint(scroll->right - 1, scroll->bottom - 1));
        if (clip)
            area &= QRect(QPoint(clip->left, clip->top), QPoint(clip->right - 1, clip->bottom - 1));
        if (!area.isEmpty()) {
            // what waits to be painted in the area moves with the pixels (it is painted once, at
            // its new place); what the move uncovered is painted again
            QRegion pending;
            bool erase = false;
            auto* source = dynamic_cast<IUpdateRegionSource*>(window);
            if (!source || !source->TakeUpdateRegion(&pending, &erase) || !erase)
                pending = QRegion(); // in a paint: what it paints is not the window's to move
            // Three parts: waiting areas outside the scrolled area stay, those inside move along
            // and are cut to it, and the uncovered strip is added. With a 100-row area and dy =
            // -10, rows 90 to 99 are uncovered.
            QRegion invalid = pending - QRegion(area);
            invalid += (pending & area).translated(dx, dy) & area;
            invalid += QRegion(area) - QRegion(area.translated(dx, dy));
            // True when no moved pixel would survive, as when dy is at least the height of the
            // area; the move is then skipped.
            const bool allRepainted = (QRegion(area) - invalid).isEmpty();
            const int pixelBytes = image ? image->depth() / 8 : 0;
            if (!image) {
                if (!allRepainted)
                    surface->MoveShownPixels(area, dx, dy);
            } else if (PlainPaths() || image->depth() % 8 != 0) {
                // The source is copied first because source and target overlap in the same image.
                // This path also serves pixel depths that are not whole bytes, which the row mover
                // cannot address.
                const QImage copy = image->copy(area);
                QPainter p(image);
                p.setClipRect(area);
                p.drawImage(area.topLeft() + QPoint(dx, dy), copy);
                p.end();
            } else if (!allRepainted && pixelBytes > 0) {
                MovePixelsInPlace(*image, area, dx, dy);
            }
            for (const QRect& r : invalid)
                surface->InvalidateArea(&r, true);
            if (image)
                surface->SurfaceChanged(area);
        }
    } else {
        window->update();
    }
    // Children move along only when the whole window is scrolled, with no scroll rectangle given.
    // Top-level children keep their place, as their position is not relative to this window.
    if (!scroll)
        for (QObject* child : window->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
                w->move(w->pos() + QPoint(dx, dy));
    return TRUE;
}

// ---------------------------------------------------------------- timers

namespace {
// The QTimer is owned by its Qt parent, not by this entry. When the window goes, the timer goes
// with it, the guarded pointer reads null and DropDeadTimers removes the entry.
struct WindowTimer {
    QPointer<QWidget> window;
    UINT_PTR id = 0;
    QPointer<QTimer> timer;
};
std::vector<WindowTimer>& Timers()
{
    static std::vector<WindowTimer> timers;
    return timers;
}
// Raised before use, so the first timer without a window gets 0x7F01.
UINT_PTR nextThreadTimerId = 0x7F00;

void DropDeadTimers()
{
    auto& timers = Timers();
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [](const WindowTimer& t) { return t.timer.isNull(); }),
                 timers.end());
}
} // namespace

// Starts a repeating timer that calls proc or, without one, sends WM_TIMER to the window. With a
// null window the id passed in is replaced by a fresh one, which the caller needs for KillTimer.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    DropDeadTimers();
    if (!window)
        id = ++nextThreadTimerId;
    // Setting a timer with a window and id already in use replaces the old one, so the list holds
    // one entry for each pair.
    KillTimer(window, id);
    // the timer belongs to the window's widget: it goes, unfired, when the window goes
    auto* timer = new QTimer(window ? static_cast<QObject*>(window) : QCoreApplication::instance());
    // Intervals below 10 ms are raised to 10, so an elapse of 0 does not flood the event loop.
    timer->setInterval(int(std::max<UINT>(elapse, 10)));
    QPointer<QWidget> guard = window;
    // Kept apart from the guard, which is null both for a timer without a window and for one whose
    // window has gone; only the second must stay silent.
    const bool hasWindow = window != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [guard, hasWindow, id, proc] {
        if (hasWindow && !guard)
            return;
        if (proc)
            proc(guard.data(), WM_TIMER, id, GetTickCount());
        else if (guard)
            SendMessage(guard.data(), WM_TIMER, WPARAM(id), LPARAM(0));
    });
    Timers().push_back(WindowTimer{guard, id, timer});
    timer->start();
    // Zero would mean failure, so a window timer with id 0 answers 1; its entry and its messages
    // keep id 0.
    return hasWindow ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    DropDeadTimers();
    auto& timers = Timers();
    // Window and id must both match, and a null window finds the timers set without one. The loop
    // ends right after the erase, which makes the iterator invalid.
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->window.data() == window && it->id == id) {
            delete it->timer.data();
            timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

// Names are compared without regard to case: "MyMsg" and "MYMSG" share a number. The first name
// gets 0xC000, the next 0xC001, and they hold for the life of the process. A null or empty name
// gives 0.
UINT RegisterWindowMessage(const char* name)
{
    static std::map<QString, UINT> registered;
    if (!name || !*name)
        return 0;
    const QString key = QString::fromUtf8(name).toCaseFolded();
    auto it = registered.find(key);
    if (it != registered.end())
        return it->second;
    const UINT msg = 0xC000 + UINT(registered.size());
    registered.emplace(key, msg);
    return msg;
}

UINT GetDoubleClickTime()
{
    return UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// Counts milliseconds from the first call, not from system start, so only differences mean
// something. The DWORD wraps to 0 after about 49.7 days.
DWORD GetTickCount()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return DWORD(timer.elapsed());
}

namespace {
int beeps = 0;
}

int MessageBeepCount() { return beeps; }

// The kind of beep is not used; each call sounds the same and raises the count that
// MessageBeepCount returns.
BOOL MessageBeep(UINT)
{
    ++beeps;
    QApplication::beep();
    return TRUE;
}
