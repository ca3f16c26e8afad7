// Window lifecycle, the framework's notifications in their order, timers by id, registered
// messages, redraw switching and the framework's drag.
#include "platform/testing/quelm_test_support.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ControlHost.h"
#include "platform/framework/StdCtrls.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records the framework messages it gets, by name.
class TLogControl : public TCustomControl {
public:
    // The log is borrowed, so it has to outlive the control, which still writes to it from
    // WM_DESTROY and WM_NCDESTROY.
    explicit TLogControl(TComponent* owner, std::vector<String>* log, String name)
        : TCustomControl(owner), log_(log), name_(std::move(name))
    {
    }
    std::vector<UINT_PTR> timers;
    // Read only in CreateParams, so a value set after the handle exists has no effect until the
    // window is created again.
    DWORD extraStyle = 0;

protected:
    void CreateParams(TCreateParams& params) override
    {
        // The base fills in the parameters first, and the extra bits are then added to its style.
        TCustomControl::CreateParams(params);
        params.Style |= extraStyle;
        Log("CreateParams");
    }
    void CreateWnd() override
    {
        // Logged after the base call, during which WM_CREATE arrives, so "WM_CREATE" stands before
        // "CreateWnd" in the log.
        TCustomControl::CreateWnd();
        Log("CreateWnd");
    }
    void WndProc(TMessage& m) override
    {
        // Messages that aren't in this table leave no trace in the log. The tests compare whole
        // lists, so a name added here can change what they have to expect.
        static const std::map<UINT, const char*> names = {
            {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_NCDESTROY, "WM_NCDESTROY"},
            {CM_ENTER, "CM_ENTER"}, {CM_EXIT, "CM_EXIT"}, {WM_SETFOCUS, "WM_SETFOCUS"},
            {WM_KILLFOCUS, "WM_KILLFOCUS"}, {CM_CANCELMODE, "CM_CANCELMODE"}, {CM_FOCUSCHANGED, "CM_FOCUSCHANGED"},
            {CM_VISIBLECHANGED, "CM_VISIBLECHANGED"}, {CM_ENABLEDCHANGED, "CM_ENABLEDCHANGED"},
            {CM_COLORCHANGED, "CM_COLORCHANGED"}, {CM_FONTCHANGED, "CM_FONTCHANGED"},
            {CM_PARENTFONTCHANGED, "CM_PARENTFONTCHANGED"}, {CM_PARENTCOLORCHANGED, "CM_PARENTCOLORCHANGED"},
            {CM_TEXTCHANGED, "CM_TEXTCHANGED"}, {WM_SETTEXT, "WM_SETTEXT"}, {CM_SHOWINGCHANGED, "CM_SHOWINGCHANGED"},
            {WM_STYLECHANGING, "WM_STYLECHANGING"}, {WM_STYLECHANGED, "WM_STYLECHANGED"},
        };
        // Timer ticks stay out of the log because their number depends on timing; WParam holds the
        // timer's id.
        if (m.Msg == WM_TIMER)
            timers.push_back(m.WParam);
        else if (auto it = names.find(m.Msg); it != names.end())
            Log(it->second);
        // The message is logged before it is handled, so whatever the handling sends on to other
        // controls follows its cause in the log.
        TCustomControl::WndProc(m);
    }

private:
    void Log(const String& what) { log_->push_back(name_ + ":" + what); }
    std::vector<String>* log_;
    String name_;
};

struct WindowFixture : ::testing::Test {
    WindowFixture() { form.SetBounds(0, 0, 300, 200); }
    // Declared before the form and so destroyed after it: controls the form still owns can log
    // while they are being destroyed.
    std::vector<String> log;
    TForm form{nullptr};
};

} // namespace

// Asking the inner control for its handle creates the whole chain of parents first. Recreating the
// parent takes both windows down, the child's before the parent's, and the child's text has to
// survive that.
TEST_F(WindowFixture, CreationRecreationAndDestruction)
{
    auto* panel = new TLogControl(&form, &log, "panel");
    panel->SetParent(&form);
    auto* child = new TLogControl(&form, &log, "child");
    child->SetParent(panel);
    child->extraStyle = WS_CLIPCHILDREN;
    // Setting a parent and a style creates no window; that waits for HandleNeeded.
    EXPECT_FALSE(child->HandleAllocated());
    child->HandleNeeded();
    const std::vector<String> created = {"panel:CreateParams", "panel:WM_CREATE", "panel:CreateWnd",
                                         "child:CreateParams", "child:WM_CREATE", "child:CreateWnd"};
    EXPECT_EQ(log, created) << "parents are created before their children";
    EXPECT_TRUE(GetWindowLong(child->Handle(), GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_TRUE(GetWindowLong(child->Handle(), GWL_STYLE) & WS_CHILD);
    // The class style is read with the same call as the window style; the index GCL_STYLE tells
    // them apart.
    EXPECT_TRUE(GetWindowLong(child->Handle(), GCL_STYLE) & CS_DBLCLKS);

    log.clear();
    child->SetText("kept");
    panel->RecreateWnd();
    const std::vector<String> recreated = {"child:WM_SETTEXT", "child:CM_TEXTCHANGED",
                                           "child:WM_DESTROY", "child:WM_NCDESTROY",
                                           "panel:WM_DESTROY", "panel:WM_NCDESTROY",
                                           "panel:CreateParams", "panel:WM_CREATE", "panel:CreateWnd"};
    // Guards the iterator range below, which needs nine entries. Only that prefix is compared, so
    // what the log holds after the panel's CreateWnd is left open.
    ASSERT_GE(log.size(), recreated.size());
    EXPECT_EQ(std::vector<String>(log.begin(), log.begin() + long(recreated.size())), recreated);
    EXPECT_EQ(child->Text(), "kept");

    log.clear();
    // The present style is read and extended; writing WS_BORDER alone would drop WS_CHILD and the
    // other bits.
    SetWindowLong(child->Handle(), GWL_STYLE, GetWindowLong(child->Handle(), GWL_STYLE) | WS_BORDER);
    // The list is exact, so it also shows that the child had its window back already: creating it
    // on the way would have logged more than these two.
    EXPECT_EQ(log, (std::vector<String>{"child:WM_STYLECHANGING", "child:WM_STYLECHANGED"}));
    EXPECT_TRUE(GetWindowLong(child->Handle(), GWL_STYLE) & WS_BORDER);
}

TEST_F(WindowFixture, PopUpTopMostWindowsFromTheirParameters)
{
    auto* popup = new TLogControl(&form, &log, "popup");
    struct TPopup : TLogControl {
        using TLogControl::TLogControl;
        void CreateParams(TCreateParams& p) override
        {
            TLogControl::CreateParams(p);
            // Assigned rather than OR-ed: the style from the base calls, extraStyle included, is
            // replaced. The extended style and the class style below keep their bits and gain new
            // ones.
            p.Style = WS_POPUP | WS_CLIPCHILDREN;
            p.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
            p.WindowClass.style |= CS_DROPSHADOW;
        }
    };
    delete popup;
    auto* p = new TPopup(&form, &log, "popup");
    // No parent was set, so this window is created as a top-level one.
    p->HandleNeeded();
    // The first two checks look at the Qt flags the styles were turned into, the other three at
    // what the style queries report back.
    EXPECT_TRUE(p->Host()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(p->Host()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(GetWindowLong(p->Handle(), GWL_STYLE) & WS_POPUP);
    EXPECT_TRUE(GetWindowLong(p->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLong(p->Handle(), GCL_STYLE) & CS_DROPSHADOW);
}

TEST_F(WindowFixture, PropertySettersSendTheirNotifications)
{
    auto* panel = new TLogControl(&form, &log, "panel");
    panel->SetParent(&form);
    auto* child = new TLogControl(&form, &log, "child");
    child->SetParent(panel);
    // The child has to follow its parent before the panel changes, or the CM_PARENT notifications
    // would not lead to changes of its own.
    child->ParentFont = true;
    child->ParentColor = true;
    // Whatever the setup logged is dropped, so the list below starts with SetColor.
    log.clear();
    panel->SetColor(clRed);
    panel->Font()->SetSize(14);
    panel->Font()->Changed(); // the font's fields are plain: a change is announced
    panel->SetEnabled(false);
    panel->SetVisible(false);
    panel->SetCaption("title");
    panel->SetCaption("title"); // no change, no message
    // Colour and font each give three entries: the panel's change, the parent notification to the
    // child, and the child's own change. Enabling, visibility and caption are logged for the panel
    // alone, and the second SetCaption adds nothing, which makes ten entries.
    const std::vector<String> want = {
        "panel:CM_COLORCHANGED", "child:CM_PARENTCOLORCHANGED", "child:CM_COLORCHANGED",
        "panel:CM_FONTCHANGED",  "child:CM_PARENTFONTCHANGED",  "child:CM_FONTCHANGED",
        "panel:CM_ENABLEDCHANGED", "panel:CM_VISIBLECHANGED",   "panel:WM_SETTEXT",
        "panel:CM_TEXTCHANGED"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(child->Color(), clRed);
    // Taking over the parent's colour must not count as a colour of its own, which would end the
    // inheritance.
    EXPECT_TRUE(child->ParentColor);
    EXPECT_EQ(child->Font()->Size(), 14);
    EXPECT_FALSE(panel->Enabled());
    EXPECT_TRUE(child->Enabled()) << "a control keeps its own flag inside a disabled parent";
    // Qt's isEnabled gives the effective state, which is false under a disabled parent, unlike the
    // framework's flag checked above.
    EXPECT_FALSE(child->Host()->isEnabled());
}

TEST_F(WindowFixture, FocusMovesSendExitAndEnterInTheFrameworksOrder)
{
    auto* a = new TLogControl(&form, &log, "a");
    a->SetParent(&form);
    a->SetBounds(0, 0, 50, 50);
    auto* panel = new TLogControl(&form, &log, "panel");
    panel->SetParent(&form);
    panel->SetBounds(60, 0, 100, 100);
    auto* b = new TLogControl(&form, &log, "b");
    b->SetParent(panel);
    b->SetBounds(5, 5, 40, 40);
    form.Show();
    QApplication::setActiveWindow(form.Host());
    // Without an active window Qt gives no focus events, so the rest of the test would mean
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    // The first focus is set before the log is cleared, so that only the move from a to b is
    // recorded.
    a->SetFocus();
    log.clear();
    b->SetFocus();
    // The two window messages come first, then the framework's: the old control is cancelled and
    // left, and the new chain is entered from the outside in, the panel before b.
    const std::vector<String> want = {"a:WM_KILLFOCUS", "b:WM_SETFOCUS", "a:CM_CANCELMODE",
                                      "a:CM_EXIT",      "panel:CM_ENTER", "b:CM_ENTER"};
    EXPECT_EQ(log, want);
    log.clear();
    panel->SetFocus(); // from a child to its parent: the parent stays entered
    // There is no panel:CM_ENTER here, because the panel was entered when its child b got the
    // focus.
    EXPECT_EQ(log, (std::vector<String>{"b:WM_KILLFOCUS", "panel:WM_SETFOCUS", "b:CM_CANCELMODE", "b:CM_EXIT"}));
}

TEST_F(WindowFixture, TimersFireByIdUntilKilledOrTheirWindowGoes)
{
    auto* c = new TLogControl(&form, &log, "c");
    c->SetParent(&form);
    // For a timer with a window the caller's id is kept and returned.
    EXPECT_EQ(SetTimer(c->Handle(), 7, 10, nullptr), UINT_PTR(7));
    EXPECT_EQ(SetTimer(c->Handle(), 9, 15, nullptr), UINT_PTR(9));
    // At 10 and 15 ms the first ticks fall due at about 10, 15, 20 and 30 ms, so four of them
    // should include both ids. The 2000 ms are only an upper bound for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->timers.size() >= 4; }, 2000));
    EXPECT_NE(std::count(c->timers.begin(), c->timers.end(), UINT_PTR(7)), 0);
    EXPECT_NE(std::count(c->timers.begin(), c->timers.end(), UINT_PTR(9)), 0);
    EXPECT_TRUE(KillTimer(c->Handle(), 7));
    EXPECT_FALSE(KillTimer(c->Handle(), 7)) << "a killed timer is gone";
    // Lets a tick of timer 7 that was already under way arrive before the list is cleared; after
    // that only timer 9 may appear.
    QTest::qWait(20);
    c->timers.clear();
    // Four intervals of timer 9, and six of the killed timer 7 had it still been running.
    QTest::qWait(60);
    EXPECT_EQ(std::count(c->timers.begin(), c->timers.end(), UINT_PTR(7)), 0);
    EXPECT_NE(std::count(c->timers.begin(), c->timers.end(), UINT_PTR(9)), 0);

    // a freed control's timers and posted messages are dropped
    QPointer<QWidget> host = c->Handle();
    // Queued just before the control goes, so the message is still undelivered when its window is
    // deleted.
    PostMessage(c->Handle(), WM_TIMER, 9, 0);
    delete c;
    // The widget is destroyed together with the control, not at some later turn of the event loop.
    EXPECT_TRUE(host.isNull());
    // Longer than two intervals of timer 9: a tick or the posted message reaching the freed
    // control would happen in this time.
    QTest::qWait(40);
    EXPECT_FALSE(KillTimer(nullptr, 9));

    // a timer without a window calls its procedure with a fresh id
    static int calls = 0;
    // Reset because a static keeps its value when the test is repeated in one process. It is
    // static at all because the timer procedure is a plain function, so its lambda can't capture.
    calls = 0;
    // The id passed in doesn't count without a window; the returned one is needed to kill the
    // timer.
    const UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
    EXPECT_NE(id, UINT_PTR(0));
    EXPECT_TRUE(QTest::qWaitFor([] { return calls > 0; }, 2000));
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(WindowFixture, RegisteredMessagesAndRedrawSwitching)
{
    const UINT a = RegisterWindowMessage("GridEditDone");
    // Registered messages lie in the range from 0xC000 up, clear of the system's and the program's
    // own numbers.
    EXPECT_GE(a, 0xC000u);
    // Names are compared without regard to case, so both spellings give one number.
    EXPECT_EQ(RegisterWindowMessage("grideditdone"), a);
    EXPECT_NE(RegisterWindowMessage("Other"), a);

    auto* c = new TLogControl(&form, &log, "c");
    c->SetParent(&form);
    c->SetBounds(0, 0, 50, 50);
    form.Show();
    // Gets the first paint out of the way, which would otherwise be counted below.
    c->Update();
    TControlHost* host = c->ControlHost();
    const int before = host->PaintCount;
    c->Perform(WM_SETREDRAW, 0, 0);
    c->Invalidate();
    c->Update();
    EXPECT_EQ(host->PaintCount, before) << "no painting while redraw is off";
    c->Perform(WM_SETREDRAW, 1, 0);
    // There is no new Invalidate after redraw is switched on: the single paint comes from the area
    // remembered while it was off.
    c->Update();
    EXPECT_EQ(host->PaintCount, before + 1) << "the area invalidated meanwhile is painted";
}

TEST_F(WindowFixture, DragFromOneControlToAnother)
{
    auto* source = new TLogControl(&form, &log, "source");
    source->SetParent(&form);
    source->SetBounds(0, 0, 50, 50);
    auto* target = new TLogControl(&form, &log, "target");
    target->SetParent(&form);
    target->SetBounds(100, 0, 50, 50);
    form.Show();
    // The drag depends on real positions on the screen, so the form has to be shown first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
    std::vector<TDragState> states;
    TObject* dropped = nullptr;
    TObject* endTarget = nullptr;
    target->OnDragOver = [&](TObject*, TObject* src, int, int, TDragState state, bool& accept) {
        states.push_back(state);
        // The handler decides whether the target takes the drop; OnDragDrop is only expected
        // because this comes out true.
        accept = src == source;
    };
    target->OnDragDrop = [&](TObject*, TObject* src, int, int) { dropped = src; };
    source->OnEndDrag = [&](TObject*, TObject* t, int, int) { endTarget = t; };
    // In automatic mode the mouse press itself starts the drag, with no BeginDrag call.
    source->DragMode = dmAutomatic;
    QTest::mousePress(source->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(source->Dragging());
    // the source has the mouse: moves arrive there in its client coordinates
    QTest::mouseMove(source->Host(), QPoint(110, 10));
    // The target starts at x = 100, so 110 and 115 in the source's coordinates are 10 and 15
    // inside the target.
    QTest::mouseMove(source->Host(), QPoint(115, 12));
    QTest::mouseRelease(source->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(115, 12));
    EXPECT_FALSE(source->Dragging());
    // The first move over the target gives the enter state and the second the move state; the drop
    // adds no leave state.
    EXPECT_EQ(states, (std::vector<TDragState>{dsDragEnter, dsDragMove}));
    EXPECT_EQ(dropped, source);
    // The source learns which control took the drop.
    EXPECT_EQ(endTarget, target);
}

namespace {

// A top-level layered pop-up that paints magenta with a white square in the middle.
class TLayeredPopup : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    void CreateParams(TCreateParams& p) override
    {
        TCustomControl::CreateParams(p);
        // Replaces the base's style, so the window is a plain pop-up without a frame.
        p.Style = WS_POPUP;
        p.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED;
    }
    void Paint() override
    {
        Canvas()->Brush->Color = TColor(RGB(255, 0, 255));
        Canvas()->FillRect(ClientRect());
        Canvas()->Brush->Color = clWhite;
        // Covers x from 10 to 29 and y from 5 to 14. The tests probe (20, 10) for white and (2, 2)
        // for magenta.
        Canvas()->FillRect(TRect(10, 5, 30, 15));
    }
};

// Returns what the window shows, with alpha, after letting pending paints and shape changes
// happen.
QImage ShownPicture(TWinControl* w)
{
    QApplication::processEvents();
    // drawn as the window system would compose it: onto nothing, without a background
    QImage image(w->Host()->size(), QImage::Format_ARGB32_Premultiplied);
    // Pixels the window doesn't draw keep alpha 0, which is how the tests recognise hidden ones.
    image.fill(Qt::transparent);
    // rendering starts at the top-left of what is painted, which the window's shape bounds
    const QRegion shape = w->Host()->mask();
    // An empty mask means that no shape is set, so rendering starts at the origin. Otherwise the
    // offset puts each pixel back at its own window position in the image.
    const QPoint at = shape.isEmpty() ? QPoint() : shape.boundingRect().intersected(w->Host()->rect()).topLeft();
    // DrawChildren without DrawWindowBackground: a filled background would make every pixel
    // opaque.
    w->Host()->render(&image, at, QRegion(), QWidget::DrawChildren);
    // In straight alpha a premultiplied 0x80000080 reads as full blue with alpha 128.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// A layered window shows its per-pixel alpha (premultiplied source bytes) times the constant
// alpha; fully transparent pixels are outside the window's shape, so the mouse goes through.
TEST_F(WindowFixture, LayeredWindowShowsPerPixelAlpha)
{
    auto* w = new TLayeredPopup(&form);
    w->SetBounds(0, 0, 40, 20);
    w->HandleNeeded();
    w->Show();
    DeviceContext source(40, 20);
    auto* bits = reinterpret_cast<quint32*>(source.Image()->bits());
    // The row length in pixels, taken from the image and not from the width, since rows may be
    // padded.
    const int stride = source.Image()->bytesPerLine() / 4;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            bits[y * stride + x] = x < 20 ? 0xFFFF0000u                     // opaque red
                                          : (y < 10 ? 0x80000080u : 0u);  // half blue, nothing
    POINT at{0, 0}, from{0, 0};
    SIZE size{40, 20};
    // A constant alpha of 255 leaves the pixels as they are, and AC_SRC_ALPHA makes their own
    // alpha count.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(w->Handle(), nullptr, &at, &size, &source, &from, 0, &blend, ULW_ALPHA));
    QImage shown = ShownPicture(w);
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(255, 0, 0, 255));
    const QColor half = shown.pixelColor(30, 5);
    // The tolerance of 2 allows for rounding in the premultiplied arithmetic.
    EXPECT_NEAR(half.alpha(), 128, 2);
    EXPECT_EQ(half.red(), 0);
    // The stored blue is 0x80 with alpha 0x80, and dividing the alpha out gives about 255.
    EXPECT_GT(half.blue(), 240);
    EXPECT_EQ(shown.pixelColor(30, 15).alpha(), 0);
    // A half transparent pixel still belongs to the window; only those with alpha 0 fall outside
    // the shape.
    EXPECT_TRUE(w->Host()->mask().contains(QPoint(30, 5)));
    EXPECT_FALSE(w->Host()->mask().contains(QPoint(30, 15)));
    // the constant alpha applies on top
    blend.SourceConstantAlpha = 128;
    // Null position and size leave both as they were; only the picture and its alpha are replaced.
    UpdateLayeredWindow(w->Handle(), nullptr, nullptr, nullptr, &source, &from, 0, &blend, ULW_ALPHA);
    shown = ShownPicture(w);
    EXPECT_NEAR(shown.pixelColor(5, 5).alpha(), 128, 2);
    // Both alphas multiply: 128 * 128 / 255 is about 64, while the opaque red above goes down to
    // 128.
    EXPECT_NEAR(shown.pixelColor(30, 5).alpha(), 64, 2);
    // Saved for looking at; nothing is compared with it.
    shown.save(QString::fromStdString(quelmtest::PicturePath("layered-per-pixel.png")));
}

// A colour key takes the key's pixels out of what the window paints, and out of its shape;
// the constant alpha applies to the rest. The shape follows later paints.
TEST_F(WindowFixture, LayeredWindowColourKeyHidesTheKeyPixels)
{
    auto* w = new TLayeredPopup(&form);
    w->SetBounds(0, 0, 40, 20);
    w->HandleNeeded();
    w->Show();
    // The alpha argument of 0 is ignored because LWA_ALPHA isn't among the flags.
    ASSERT_TRUE(SetLayeredWindowAttributes(w->Handle(), RGB(255, 0, 255), 0, LWA_COLORKEY));
    QImage shown = ShownPicture(w);
    EXPECT_EQ(shown.pixelColor(2, 2).alpha(), 0);             // magenta: keyed out
    EXPECT_EQ(shown.pixelColor(20, 10), QColor(255, 255, 255)); // white: shown
    // The shape follows the paint, so events have to run before the mask is checked.
    QApplication::processEvents();
    EXPECT_FALSE(w->Host()->mask().contains(QPoint(2, 2)));
    EXPECT_TRUE(w->Host()->mask().contains(QPoint(20, 10)));
    // With LWA_ALPHA added the 128 counts, and the white square becomes half transparent while the
    // key stays hidden.
    ASSERT_TRUE(SetLayeredWindowAttributes(w->Handle(), RGB(255, 0, 255), 128, LWA_COLORKEY | LWA_ALPHA));
    shown = ShownPicture(w);
    EXPECT_EQ(shown.pixelColor(2, 2).alpha(), 0);
    EXPECT_NEAR(shown.pixelColor(20, 10).alpha(), 128, 2);
    // another key: magenta shows, white goes
    ASSERT_TRUE(SetLayeredWindowAttributes(w->Handle(), RGB(255, 255, 255), 0, LWA_COLORKEY));
    // The window paints the same picture as before; only the key decides which part of it is seen.
    shown = ShownPicture(w);
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(255, 0, 255));
    EXPECT_EQ(shown.pixelColor(20, 10).alpha(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(w->Host()->mask().contains(QPoint(2, 2)));
    EXPECT_FALSE(w->Host()->mask().contains(QPoint(20, 10)));
}

// A window made with WS_EX_LAYERED shows nothing until it is told how.
TEST_F(WindowFixture, LayeredWindowShowsNothingBeforeItIsToldHow)
{
    auto* w = new TLayeredPopup(&form);
    w->SetBounds(0, 0, 40, 20);
    w->HandleNeeded();
    w->Show();
    // This pixel lies in the white square, so Paint alone would have made it opaque.
    EXPECT_EQ(ShownPicture(w).pixelColor(20, 10).alpha(), 0);
}

namespace {
// A window with a 4-pixel band of its own, painted red, whose bottom-right client corner sizes it.
class TBanded : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // Filled in step with the positions in at: entry n of both belongs to the same message.
    std::vector<std::pair<UINT, WPARAM>> mouse;
    std::vector<POINT> at;

protected:
    void WndProc(TMessage& m) override
    {
        switch (m.Msg) {
        case WM_NCCALCSIZE: {
            auto* r = reinterpret_cast<RECT*>(m.LParam);
            // Takes 4 from each side, so a window of 100 x 60 gets a client area of 92 x 52.
            // Returning without the base call keeps the default frame from being taken off as
            // well.
            InflateRect(r, -4, -4);
            return;
        }
        case WM_NCPAINT: {
            // The base goes first, so the red fill covers what it paints.
            TCustomControl::WndProc(m);
            HDC dc = GetWindowDC(Handle());
            // This is the whole window, not just the band; the client area still has to come out
            // blue, which the test checks at (50, 40).
            RECT all{0, 0, Width(), Height()};
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dc, &all, red);
            // The brush and the window's context were obtained here and are given back here.
            DeleteObject(red);
            ReleaseDC(Handle(), dc);
            return;
        }
        case WM_NCHITTEST: {
            // The position comes in screen coordinates; the macros keep the sign, which matters on
            // a screen left of or above the main one.
            POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            ::ScreenToClient(Handle(), &p);
            // With a client area of 92 x 52 the corner starts beyond x = 82 and y = 42. There is
            // no outer bound, so the band next to it counts too.
            if (p.x > ClientWidth() - 10 && p.y > ClientHeight() - 10) {
                m.Result = HTBOTTOMRIGHT;
                return;
            }
            // Everywhere else the base gives the code.
            break;
        }
        case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP: case WM_LBUTTONDOWN: case WM_LBUTTONUP:
            mouse.emplace_back(m.Msg, m.WParam);
            at.push_back(POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
            if (m.Msg == WM_NCLBUTTONDOWN)
                return; // no system sizing under test
            break;
        default: break;
        }
        TCustomControl::WndProc(m);
    }
    void Paint() override
    {
        Canvas()->Brush->Color = clBlue;
        Canvas()->FillRect(ClientRect());
    }
};
} // namespace

// WM_NCCALCSIZE leaves a band around the client area: client coordinates, children and
// painting start inside it, WM_NCPAINT paints it on the window's context, and the mouse over
// it gives WM_NCHITTEST's code with the non-client messages.
TEST_F(WindowFixture, NonClientBandIsPaintedAndHitTested)
{
    auto* c = new TBanded(&form);
    c->SetParent(&form);
    c->SetBounds(10, 10, 100, 60);
    auto* child = new TLogControl(c, &log, "child");
    child->SetParent(c);
    child->SetBounds(0, 0, 10, 10);
    auto* plain = new TLogControl(&form, &log, "plain");
    // Set before the form is shown, so the border is part of the style when the window is created.
    plain->extraStyle = WS_BORDER;
    plain->SetParent(&form);
    plain->SetBounds(120, 10, 50, 30);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(120, 50, 80, 24);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
    QApplication::processEvents();

    EXPECT_EQ(c->ClientWidth(), 92);
    EXPECT_EQ(c->ClientHeight(), 52);
    // The child's own position stays 0, 0 in client coordinates, while its widget sits 4 pixels in
    // because of the band.
    EXPECT_EQ(child->Host()->pos(), QPoint(4, 4));
    EXPECT_EQ(child->Left(), 0);
    POINT origin{0, 0};
    ClientToScreen(c->Handle(), &origin);
    EXPECT_EQ(QPoint(origin.x, origin.y), c->Host()->mapToGlobal(QPoint(4, 4)));
    RECT client;
    GetClientRect(c->Handle(), &client);
    EXPECT_EQ(client.right, 92);
    const QImage shot = c->Host()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(255, 0, 0));
    // The last pixel of a 100 x 60 window, in the bottom-right of the band.
    EXPECT_EQ(QColor(shot.pixel(99, 59)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(50, 40)), QColor(0, 0, 255));
    // the default frame of a bordered window: one black pixel; an edit keeps its border inside
    EXPECT_EQ(plain->ClientWidth(), 48);
    EXPECT_EQ(QColor(plain->Host()->grab().toImage().pixel(0, 5)), QColor(0, 0, 0));
    // An edit's client width stays the full 80, where the bordered control above lost one pixel on
    // each side.
    EXPECT_EQ(edit->ClientWidth(), 80);

    QTest::mouseClick(c->Host(), Qt::LeftButton, {}, QPoint(2, 30)); // on the band
    QTest::mouseClick(c->Host(), Qt::LeftButton, {}, QPoint(30, 20)); // in the client area
    // This is (88, 48) in client coordinates, past the limits of 82 and 42 in WM_NCHITTEST.
    QTest::mouseClick(c->Host(), Qt::LeftButton, {}, QPoint(92, 52)); // the sizing corner
    // Three clicks with a press and a release each; the entries are indexed below, so the test
    // stops if one is lacking.
    ASSERT_EQ(c->mouse.size(), 6u);
    EXPECT_EQ(c->mouse[0], std::make_pair(UINT(WM_NCLBUTTONDOWN), WPARAM(HTBORDER)));
    EXPECT_EQ(c->mouse[1], std::make_pair(UINT(WM_NCLBUTTONUP), WPARAM(HTBORDER)));
    const QPoint screen = c->Host()->mapToGlobal(QPoint(2, 30));
    EXPECT_EQ(c->at[0].x, screen.x()); // non-client positions are screen positions
    EXPECT_EQ(c->mouse[2].first, UINT(WM_LBUTTONDOWN));
    // 30 and 20 in the window less the band of 4 give 26 and 16.
    EXPECT_EQ(c->at[2].x, 26); // client positions start inside the band
    EXPECT_EQ(c->at[2].y, 16);
    EXPECT_EQ(c->mouse[4], std::make_pair(UINT(WM_NCLBUTTONDOWN), WPARAM(HTBOTTOMRIGHT)));
    // a changed frame is measured again
    SetWindowPos(c->Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Measured from the full window again: shrinking the old client area once more would give 84.
    EXPECT_EQ(c->ClientWidth(), 92);
    c->Host()->grab().toImage().save(QString::fromStdString(quelmtest::PicturePath("window-nonclient-band.png")));
}

// BeginPaint in a paint handler gets the region being painted; outside a paint it takes the
// invalid region, which then counts as painted.
TEST_F(WindowFixture, BeginPaintClipsToTheUpdateRegion)
{
    struct TPainting : TCustomControl {
        using TCustomControl::TCustomControl;
        std::vector<RECT> painted;
        void WndProc(TMessage& m) override
        {
            if (m.Msg == WM_PAINT) {
                PAINTSTRUCT ps;
                // Called before the base handles the message, while the region of this paint is
                // still known.
                BeginPaint(Handle(), &ps);
                painted.push_back(ps.rcPaint);
                EndPaint(Handle(), &ps);
            }
            TCustomControl::WndProc(m);
        }
    };
    auto* c = new TPainting(&form);
    c->SetParent(&form);
    c->SetBounds(0, 0, 100, 80);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
    QApplication::processEvents();
    // Drops the paints from showing the form, so that only the invalidated part is looked at.
    c->painted.clear();
    const RECT part{10, 20, 30, 50};
    InvalidateRect(c->Handle(), &part, FALSE);
    // Paints at once, so the handler has recorded its rectangle before the next line.
    c->Update();
    ASSERT_FALSE(c->painted.empty());
    EXPECT_EQ(c->painted.back().left, 10);
    EXPECT_EQ(c->painted.back().top, 20);
    EXPECT_EQ(c->painted.back().right, 30);
    EXPECT_EQ(c->painted.back().bottom, 50);

    const RECT other{40, 10, 60, 30};
    InvalidateRect(c->Handle(), &other, TRUE);
    PAINTSTRUCT ps;
    // There was no Update in between, so the invalid region is still waiting and BeginPaint takes
    // it over.
    BeginPaint(c->Handle(), &ps);
    EXPECT_EQ(ps.rcPaint.left, 40);
    EXPECT_EQ(ps.rcPaint.bottom, 30);
    // InvalidateRect was called with TRUE, which asks for the background to be erased.
    EXPECT_TRUE(ps.fErase);
    EndPaint(c->Handle(), &ps);
    BeginPaint(c->Handle(), &ps); // nothing is invalid any more
    EXPECT_EQ(ps.rcPaint.right - ps.rcPaint.left, 0);
    EndPaint(c->Handle(), &ps);
}
