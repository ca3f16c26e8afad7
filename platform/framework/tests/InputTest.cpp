// Qt's input as the messages a control receives, in the order the system and the framework
// send them.
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One received message without its LPARAM, which carries positions and key data that the expected
// lists do not spell out.
struct Rec {
    UINT msg;
    WPARAM w;
    bool operator==(const Rec& o) const { return msg == o.msg && w == o.w; }
};

// Makes failed comparisons readable; a message with no case here is printed as its decimal number.
std::string Name(UINT msg)
{
    switch (msg) {
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_DEADCHAR: return "WM_DEADCHAR";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_SYSCHAR: return "WM_SYSCHAR";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return "WM_MBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
    case WM_CANCELMODE: return "WM_CANCELMODE";
    case WM_PASTE: return "WM_PASTE";
    default: return std::to_string(msg);
    }
}

// Lets gtest print a Rec, so WM_CHAR with 'a' shows as WM_CHAR(61). The stream is set back to
// decimal because std::hex would otherwise stay in force for whatever is printed next.
std::ostream& operator<<(std::ostream& os, const Rec& r)
{
    return os << Name(r.msg) << "(" << std::hex << r.w << std::dec << ")";
}

// Limits the record to input messages. The tests compare whole sequences, so painting, focus or
// mouse-move traffic would make them fail at random. A message added here should get a case in
// Name as well, or failures show only its number.
bool Recorded(UINT msg)
{
    switch (msg) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_DEADCHAR: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
    case WM_SYSCHAR: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MOUSEWHEEL: case WM_CAPTURECHANGED:
    case WM_CANCELMODE: case WM_PASTE:
        return true;
    default: return false;
    }
}

// A control that takes every key and records what reaches its window procedure.
class TRecorder : public TCustomControl {
public:
    explicit TRecorder(TComponent* owner) : TCustomControl(owner) {}
    std::vector<Rec> seen;
    // Filled in step with seen, so equal indexes mean the same message as long as both are cleared
    // together.
    std::vector<LPARAM> data;
    // Records before passing the message on, so messages sent while this one is being handled
    // appear after it in the list.
    void WndProc(TMessage& m) override
    {
        if (Recorded(m.Msg)) {
            // The wheel distance is the signed high word of WParam. Towards the user it arrives as
            // 0xFF88; going through int16_t gives -120 again, which then compares equal to
            // WPARAM(-120). The low word with the key flags is dropped.
            seen.push_back(Rec{m.Msg, m.Msg == WM_MOUSEWHEEL ? WPARAM(int16_t(HIWORD(m.WParam))) : m.WParam});
            data.push_back(m.LParam);
        }
        // Claims Tab, the arrows and the rest for the control, so that they arrive as key messages
        // and do not move the focus. It returns at once so that the base class cannot replace the
        // answer.
        if (m.Msg == WM_GETDLGCODE) {
            m.Result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
            return;
        }
        TCustomControl::WndProc(m);
    }
};

// An edit that records too (its own handling turns Ctrl+V into WM_PASTE).
class TRecordingEdit : public TEdit {
public:
    explicit TRecordingEdit(TComponent* owner) : TEdit(owner) {}
    std::vector<Rec> seen;
    void WndProc(TMessage& m) override
    {
        // Recorded ahead of the base call, which is why WM_PASTE is listed after the key message
        // whose handling sends it.
        if (Recorded(m.Msg))
            seen.push_back(Rec{m.Msg, m.WParam});
        TEdit::WndProc(m);
    }
};

// Sends a full press and release. sendEvent delivers at once and does not take ownership, so the
// events can live on the stack and the messages are recorded by the time this returns.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    if (mods != Qt::NoModifier) { // the modifiers are let go too (Qt keeps the last key's)
        // Goes to the top-level window and not to the control; no expected list has a message for
        // it.
        QKeyEvent up(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
        QApplication::sendEvent(w->window(), &up);
    }
}

// Sends a left-button event with a timestamp of the caller's choosing, so double-click timing is
// tested without waiting. The position is the same each time, which leaves time as the only
// difference between two presses.
void Mouse(QWidget* w, QEvent::Type type, quint64 time)
{
    const QPoint at(7, 8);
    // Qt reports the buttons held after the event, so a release of the only button carries none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    e.setTimestamp(time);
    QApplication::sendEvent(w, &e);
}

// One row of the table: the input to send to the control's widget and the complete message
// sequence it must cause.
struct InputCase {
    const char* name;
    std::function<void(QWidget*)> input;
    std::vector<Rec> expected;
};

// One wheel step away from the user. The opposite step is written WPARAM(-120) in the table
// because a negative constant may not be narrowed to an unsigned member inside braces.
const WPARAM kWheel = WPARAM(120);

} // namespace

TEST(Input, QtInputArrivesAsTheSystemsMessagesInItsOrder)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* c = new TRecorder(&form);
    c->SetParent(&form);
    c->SetBounds(10, 10, 200, 100);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));

    // The key code names the key whatever the shift state, while the character follows the text,
    // but Qt's text is not passed on blindly. Ctrl+1 and Delete come with text yet give no
    // WM_CHAR, and Ctrl+Enter comes with 13 but gives 10. Ctrl+C gives 3, which is 'C' (0x43) with
    // only its low five bits kept. Alt alone turns the messages into their SYS forms; Ctrl and Alt
    // together do not.
    const std::vector<InputCase> cases = {
        {"letter", [](QWidget* w) { Key(w, Qt::Key_A, Qt::NoModifier, "a"); },
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"shift letter", [](QWidget* w) { Key(w, Qt::Key_A, Qt::ShiftModifier, "A"); },
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'}, {WM_KEYUP, 'A'}}},
        {"ctrl letter: a control character", [](QWidget* w) { Key(w, Qt::Key_C, Qt::ControlModifier, "\x03"); },
         {{WM_KEYDOWN, 'C'}, {WM_CHAR, 3}, {WM_KEYUP, 'C'}}},
        {"ctrl digit: no character", [](QWidget* w) { Key(w, Qt::Key_1, Qt::ControlModifier, "1"); },
         {{WM_KEYDOWN, '1'}, {WM_KEYUP, '1'}}},
        {"alt letter: system key", [](QWidget* w) { Key(w, Qt::Key_F, Qt::AltModifier, "f"); },
         {{WM_SYSKEYDOWN, 'F'}, {WM_SYSCHAR, 'f'}, {WM_SYSKEYUP, 'F'}}},
        {"ctrl+alt (AltGr) character", [](QWidget* w) { Key(w, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@"); },
         {{WM_KEYDOWN, 'Q'}, {WM_CHAR, '@'}, {WM_KEYUP, 'Q'}}},
        {"enter", [](QWidget* w) { Key(w, Qt::Key_Return, Qt::NoModifier, "\r"); },
         {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}},
        {"ctrl+enter: line feed", [](QWidget* w) { Key(w, Qt::Key_Return, Qt::ControlModifier, "\r"); },
         {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 10}, {WM_KEYUP, VK_RETURN}}},
        {"escape", [](QWidget* w) { Key(w, Qt::Key_Escape, Qt::NoModifier, "\x1b"); },
         {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}, {WM_KEYUP, VK_ESCAPE}}},
        {"backspace", [](QWidget* w) { Key(w, Qt::Key_Backspace, Qt::NoModifier, "\b"); },
         {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}, {WM_KEYUP, VK_BACK}}},
        {"tab to a control that wants it", [](QWidget* w) { Key(w, Qt::Key_Tab, Qt::NoModifier, "\t"); },
         {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYUP, VK_TAB}}},
        {"delete: no character", [](QWidget* w) { Key(w, Qt::Key_Delete, Qt::NoModifier, "\x7f"); },
         {{WM_KEYDOWN, VK_DELETE}, {WM_KEYUP, VK_DELETE}}},
        {"arrow", [](QWidget* w) { Key(w, Qt::Key_Left, Qt::ShiftModifier, ""); },
         {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}},
        {"function key", [](QWidget* w) { Key(w, Qt::Key_F5, Qt::NoModifier, ""); },
         {{WM_KEYDOWN, VK_F5}, {WM_KEYUP, VK_F5}}},
        {"keypad digit", [](QWidget* w) { Key(w, Qt::Key_7, Qt::KeypadModifier, "7"); },
         {{WM_KEYDOWN, VK_NUMPAD7}, {WM_CHAR, '7'}, {WM_KEYUP, VK_NUMPAD7}}},
        {"dead key, then the composed letter",
         [](QWidget* w) {
             // The dead key has no text from Qt, yet its accent is expected as WM_DEADCHAR 0xB4.
             // The next key keeps its own code, 'E', and only its character is the composed 0xE9.
             Key(w, Qt::Key_Dead_Acute, Qt::NoModifier, "");
             Key(w, Qt::Key_E, Qt::NoModifier, QString(QChar(0xE9)));
         },
         {{WM_KEYDOWN, 0xDE}, {WM_DEADCHAR, 0xB4}, {WM_KEYUP, 0xDE}, {WM_KEYDOWN, 'E'}, {WM_CHAR, 0xE9},
          {WM_KEYUP, 'E'}}},
        {"composed text of an input method",
         [](QWidget* w) {
             QInputMethodEvent e;
             // The five UTF-8 bytes are two characters, U+00FC and U+20AC. Each becomes a WM_CHAR
             // of its own, with no key down or up around it.
             e.setCommitString(QString::fromUtf8("\xC3\xBC\xE2\x82\xAC"));
             QApplication::sendEvent(w, &e);
         },
         {{WM_CHAR, 0xFC}, {WM_CHAR, 0x20AC}}},
        {"left click",
         [](QWidget* w) {
             // The flags tell what is held once the event has happened: MK_LBUTTON on the press, 0
             // on the release. The capture change follows the release because handling it ends the
             // capture.
             QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
             QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
         },
         {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_CAPTURECHANGED, 0}}},
        {"right click with ctrl",
         [](QWidget* w) {
             // Ctrl is still held at the release, so its flag stays while the button's goes. There
             // is no WM_CAPTURECHANGED, unlike with the left button.
             QTest::mousePress(w, Qt::RightButton, Qt::ControlModifier, QPoint(5, 6));
             QTest::mouseRelease(w, Qt::RightButton, Qt::ControlModifier, QPoint(5, 6));
         },
         {{WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL}, {WM_RBUTTONUP, MK_CONTROL}}},
        {"middle click with shift",
         [](QWidget* w) {
             QTest::mousePress(w, Qt::MiddleButton, Qt::ShiftModifier, QPoint(5, 6));
             QTest::mouseRelease(w, Qt::MiddleButton, Qt::ShiftModifier, QPoint(5, 6));
         },
         {{WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT}, {WM_MBUTTONUP, MK_SHIFT}}},
        {"double click (press, release, press, double click, release from Qt)",
         [](QWidget* w) {
             // The second press and the double click share the time 5200, 200 ms after the first
             // press, and must merge into one WM_LBUTTONDBLCLK. Passing both on would show a
             // WM_LBUTTONDOWN too many.
             Mouse(w, QEvent::MouseButtonPress, 5000);
             Mouse(w, QEvent::MouseButtonRelease, 5050);
             Mouse(w, QEvent::MouseButtonPress, 5200);
             Mouse(w, QEvent::MouseButtonDblClick, 5200);
             Mouse(w, QEvent::MouseButtonRelease, 5250);
         },
         {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_CAPTURECHANGED, 0}, {WM_LBUTTONDBLCLK, MK_LBUTTON},
          {WM_LBUTTONUP, 0}, {WM_CAPTURECHANGED, 0}}},
        {"double click event alone",
         [](QWidget* w) { Mouse(w, QEvent::MouseButtonDblClick, 9000); },
         {{WM_LBUTTONDBLCLK, MK_LBUTTON}}},
        {"two presses too far apart in time",
         [](QWidget* w) {
             // The presses are 10000 ms apart, so the second is a plain WM_LBUTTONDOWN again.
             // Timestamps also rise from case to case: 20000 is far enough from the 9000 used
             // above that the first press does not pair with that one.
             Mouse(w, QEvent::MouseButtonPress, 20000);
             Mouse(w, QEvent::MouseButtonRelease, 20010);
             Mouse(w, QEvent::MouseButtonPress, 30000);
             Mouse(w, QEvent::MouseButtonRelease, 30010);
         },
         {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_CAPTURECHANGED, 0}, {WM_LBUTTONDOWN, MK_LBUTTON},
          {WM_LBUTTONUP, 0}, {WM_CAPTURECHANGED, 0}}},
        {"wheel away from the user, then towards",
         [](QWidget* w) {
             const QPoint at(20, 20), g = w->mapToGlobal(at);
             // The pixel delta is left empty and the angle delta holds the distance; 120 is one
             // step of an ordinary wheel.
             QWheelEvent up(at, g, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(w, &up);
             QWheelEvent down(at, g, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(w, &down);
         },
         {{WM_MOUSEWHEEL, kWheel}, {WM_MOUSEWHEEL, WPARAM(-120)}}},
    };
    for (const InputCase& k : cases) {
        // Each case is compared from an empty list, so messages left by an earlier case cannot
        // leak into it.
        c->seen.clear();
        k.input(c->Host());
        // EXPECT lets the remaining cases run after a failure, and the name tells which one
        // failed.
        EXPECT_EQ(c->seen, k.expected) << k.name;
    }

    // key data: the keypad's decimal key carries its scan code (bit 22 set), the main '.' not;
    // Alt sets bit 29, a release bits 30 and 31
    c->seen.clear();
    // The loop above cleared only seen, so data still holds the entries of every case. Both must
    // be empty for the indexes below to line up.
    c->data.clear();
    Key(c->Host(), Qt::Key_Period, Qt::KeypadModifier, ".");
    Key(c->Host(), Qt::Key_Period, Qt::NoModifier, ".");
    Key(c->Host(), Qt::Key_X, Qt::AltModifier, "x");
    // Three keys give three messages each: 0 to 2 are the keypad's decimal key, 3 to 5 the main
    // '.', 6 to 8 Alt+X. The assertion also guards the indexing that follows.
    ASSERT_EQ(c->data.size(), 9u);
    EXPECT_EQ(c->seen[0], (Rec{WM_KEYDOWN, VK_DECIMAL}));
    EXPECT_TRUE(c->data[0] & (LPARAM(1) << 22));
    EXPECT_FALSE(c->data[3] & (LPARAM(1) << 22));
    EXPECT_TRUE(c->data[6] & (LPARAM(1) << 29));
    // Entry 8 is the release of X. Comparing with the whole mask demands both bits; a plain truth
    // test would pass with just one of them set.
    EXPECT_EQ(c->data[8] & (LPARAM(3) << 30), LPARAM(3) << 30);
}

TEST(Input, TheMouseIsCapturedWhileAButtonIsDown)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* c = new TRecorder(&form);
    c->SetParent(&form);
    c->SetBounds(10, 10, 200, 100);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));

    QTest::mousePress(c->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The capture is checked from both sides, as the system's window handle and as the control's
    // own property.
    EXPECT_EQ(GetCapture(), c->Handle());
    EXPECT_TRUE(c->MouseCapture());
    QTest::mouseRelease(c->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    const std::vector<Rec> expected = {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_CAPTURECHANGED, 0}};
    EXPECT_EQ(c->seen, expected) << "the release's handling lets the capture go";

    // without csCaptureMouse a press takes no capture
    c->ControlStyle >> csCaptureMouse;
    // Same press as before, so the style flag is the only thing that can make the difference.
    QTest::mousePress(c->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    // Lets the button go so that the test does not end with it still down.
    QTest::mouseRelease(c->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// A modal window shown from a press (a question asked as a grid's row is left) takes the mouse:
// the control that held it is told to cancel its mode and lets it go, or the clicks meant for the
// modal window went to the blocked one.
TEST(Input, AModalWindowShownWhileTheMouseIsHeldTakesIt)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* c = new TRecorder(&form);
    c->SetParent(&form);
    c->SetBounds(10, 10, 200, 100);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));

    QTest::mousePress(c->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // No release is sent after the press, so the control still holds the mouse when the dialog
    // appears. Without the capture the rest would prove nothing, hence the assertion.
    ASSERT_EQ(GetCapture(), c->Handle());
    QDialog question;
    // Modality has to be set before the window is shown; Qt does not apply a change to a visible
    // window.
    question.setModal(true);
    // show returns at once, whereas exec would wait in its own loop until the dialog closed.
    question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
    EXPECT_EQ(GetCapture(), nullptr);
    // The cancel comes first and the loss of the capture after it. No WM_LBUTTONUP is listed: the
    // press is broken off and not completed.
    const std::vector<Rec> expected = {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_CANCELMODE, 0}, {WM_CAPTURECHANGED, 0}};
    EXPECT_EQ(c->seen, expected);
    // Closed before the next dialog opens, so that the second check starts without a modal window.
    question.close();

    // a modal window shown while nothing holds the mouse tells no one
    c->seen.clear();
    QDialog other;
    other.setModal(true);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The capture already went with the first dialog, so this one causes neither WM_CANCELMODE nor
    // WM_CAPTURECHANGED.
    EXPECT_TRUE(c->seen.empty());
}

TEST(Input, PasteKeysBecomeThePasteMessage)
{
    TForm form(nullptr);
    auto* edit = new TRecordingEdit(&form);
    edit->SetParent(&form);
    QGuiApplication::clipboard()->setText("clip");
    // 0x16 is the control character for V: 0x56 with only its low five bits kept.
    Key(edit->Host(), Qt::Key_V, Qt::ControlModifier, "\x16");
    // The paste falls between WM_CHAR and WM_KEYUP, so it is sent while the press is still being
    // handled and does not wait for the release.
    const std::vector<Rec> ctrlV = {{WM_KEYDOWN, 'V'}, {WM_CHAR, 0x16}, {WM_PASTE, 0}, {WM_KEYUP, 'V'}};
    EXPECT_EQ(edit->seen, ctrlV);
    edit->seen.clear();
    // Insert has no text, so this route reaches WM_PASTE without a WM_CHAR before it.
    Key(edit->Host(), Qt::Key_Insert, Qt::ShiftModifier, "");
    const std::vector<Rec> shiftIns = {{WM_KEYDOWN, VK_INSERT}, {WM_PASTE, 0}, {WM_KEYUP, VK_INSERT}};
    EXPECT_EQ(edit->seen, shiftIns);
    // Both routes really insert the text, and the second paste adds to the first instead of
    // replacing it.
    EXPECT_EQ(edit->Text(), "clipclip");
}
