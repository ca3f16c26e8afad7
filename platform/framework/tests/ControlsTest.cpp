#include "platform/framework/Controls.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ControlHost.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/testing/quelm_test_support.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Logs the messages and events it sees; paints a red square.
class ControlProbe : public TCustomControl {
public:
    explicit ControlProbe(TComponent* owner) : TCustomControl(owner) {}
    std::vector<String> log;
    bool swallowKeys = false;
    bool failPaint = false;
    int paints = 0;

    void KeyDown(WORD& key, TShiftState shift) override
    {
        log.push_back("keydown " + IntToStr(key) + (shift.Contains(ssCtrl) ? " ctrl" : ""));
        if (swallowKeys)
            key = 0;
    }
    void KeyPress(char& key) override { log.push_back("char " + IntToStr(static_cast<unsigned char>(key))); }
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override
    {
        log.push_back(Format("down %d %d,%d%s", {int(b), x, y, String(s.Contains(ssDouble) ? " double" : "")}));
    }
    void Click() override { log.push_back("click"); }
    bool DoMouseWheelDown(TShiftState, TPoint) override
    {
        log.push_back("wheeldown");
        return true;
    }
    void Paint() override
    {
        ++paints;
        if (failPaint)
            throw Exception("paint failed");
        Canvas()->Brush->Color = clRed;
        Canvas()->FillRect(Rect(0, 0, 10, 10));
    }
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL) {
            log.push_back(Format("scroll %d %d", {int(m.ScrollCode()), m.ScrollPos()}));
            SetScrollPos(Handle(), m.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, 7, TRUE);
            return;
        }
        if (m.Msg == WM_GETDLGCODE) {
            m.Result = DLGC_WANTARROWS;
            return;
        }
        TCustomControl::Dispatch(m);
    }
};

struct Shown {
    Shown()
    {
        form.SetClientWidth(200);
        form.SetClientHeight(150);
        probe = new ControlProbe(&form);
        probe->SetParent(&form);
        probe->SetBounds(10, 10, 100, 80);
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
        probe->SetFocus();
        QApplication::processEvents();
    }
    TForm form{nullptr};
    ControlProbe* probe = nullptr;
};

} // namespace

TEST(Controls, KeyPressGivesKeyDownThenCharEvenWhenTheKeyWasSwallowed)
{
    Shown s;
    s.probe->swallowKeys = true;
    QTest::keyClick(s.probe->Host(), Qt::Key_A);
    QTest::keyClick(s.probe->Host(), Qt::Key_Return);
    QTest::keyClick(s.probe->Host(), Qt::Key_Down);
    QTest::keyClick(s.probe->Host(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(s.probe->log, (std::vector<String>{"keydown 65", "char 97", "keydown 13", "char 13", "keydown 40",
                                                 "keydown 17 ctrl", "keydown 67 ctrl", "char 3"}));
}

TEST(Controls, MouseGivesDownClickAndDoubleClickRecords)
{
    Shown s;
    QTest::mouseClick(s.probe->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseDClick(s.probe->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    ASSERT_GE(s.probe->log.size(), 3u);
    EXPECT_EQ(s.probe->log[0], "down 0 5,6");
    EXPECT_EQ(s.probe->log[1], "click");
    EXPECT_NE(std::find(s.probe->log.begin(), s.probe->log.end(), "down 0 7,8 double"), s.probe->log.end());
    s.probe->log.clear();
    QWheelEvent wheel(QPointF(5, 5), QPointF(s.probe->Host()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.probe->Host(), &wheel);
    EXPECT_EQ(s.probe->log, (std::vector<String>{"wheeldown", "wheeldown"}));
}

TEST(Controls, PaintRunsOnInvalidateAndAtOnceDrawingShowsInTheImage)
{
    Shown s;
    TControlHost* host = s.probe->ControlHost();
    host->PaintPending();
    const int before = s.probe->paints;
    s.probe->Invalidate();
    s.probe->Update();
    EXPECT_EQ(s.probe->paints, before + 1);
    EXPECT_EQ(host->SurfaceImage()->pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(host->SurfaceImage()->pixelColor(50, 50), ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    // at once: a blue line outside any paint
    s.probe->Canvas()->Pen->Color = clBlue;
    s.probe->Canvas()->MoveTo(0, 40);
    s.probe->Canvas()->LineTo(90, 40);
    EXPECT_EQ(host->SurfaceImage()->pixelColor(30, 40), QColor(0, 0, 255));
    QApplication::processEvents(); // the context goes back after the event
    EXPECT_EQ(s.probe->Canvas()->Handle(), nullptr);
    EXPECT_EQ(s.probe->paints, before + 1); // showing it needed no paint
}

namespace {

// The form while a shown control is laid out again: a line drawn on it at once, then its scroll
// bars shown and its size changed with painting held (what was drawn stays, what is new shows
// blank), then painted.
std::vector<QImage> LaidOutPictures()
{
    Shown s;
    TControlHost* host = s.probe->ControlHost();
    host->PaintPending();
    s.probe->Canvas()->Pen->Color = clBlue;
    s.probe->Canvas()->MoveTo(0, 40);
    s.probe->Canvas()->LineTo(90, 40);
    QApplication::processEvents(); // (the context goes back after the event)
    host->SetRedraw(false);
    ShowScrollBar(s.probe->Handle(), SB_VERT, TRUE);
    s.probe->SetBounds(10, 10, 130, 110);
    ShowScrollBar(s.probe->Handle(), SB_HORZ, TRUE);
    std::vector<QImage> pictures;
    pictures.push_back(s.form.Host()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    host->SetRedraw(true);
    QApplication::processEvents();
    pictures.push_back(s.form.Host()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    return pictures;
}

} // namespace

// The pictures as this run draws them, saved where QUELM_LAYOUT_PICTURES names. Run only by the
// judge below, with the plain ways.
TEST(Controls, DISABLED_SaveThePlainWaysLayoutPictures)
{
    const QString folder = qEnvironmentVariable("QUELM_LAYOUT_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    const std::vector<QImage> pictures = LaidOutPictures();
    for (size_t i = 0; i < pictures.size(); ++i)
        ASSERT_TRUE(pictures[i].save(folder + "/" + QString::number(i) + ".png"));
}

// A control laid out again while shown (scroll bars, size) shows the line drawn before while
// painting is held (the plain ways, which make a surface at each size passed through, keep less of
// it), and once painted what the plain ways show, in a fresh process.
TEST(Controls, ALaidOutControlShowsAsThePlainWay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(quelmtest::RunDisabledTestAlone("Controls.DISABLED_SaveThePlainWaysLayoutPictures",
                                                 {{"QUELM_PLAIN_PATHS", "1"}, {"QUELM_LAYOUT_PICTURES", folder.path().toStdString()}}));
    const std::vector<QImage> mine = LaidOutPictures();
    const QImage plainHeld(folder.path() + "/0.png");
    for (const QImage& held : {mine[0], plainHeld})
        EXPECT_EQ(held.pixelColor(40, 50), QColor(0, 0, 255)) << "the line drawn before stays while painting is held";
    EXPECT_EQ(mine[1].pixelColor(40, 50), ColorRefToQColor(GetSysColor(COLOR_BTNFACE))) << "painted over";
    EXPECT_TRUE(QImage(folder.path() + "/1.png").convertToFormat(QImage::Format_RGB32) == mine[1]) << "painted";
}

// A control's image of its own made smaller by a scroll bar shown, then as large again once it goes,
// stays in the same pixels: what was drawn stays where it was while painting is held, what the
// smaller one did not cover shows blank (as an image made anew would), and once painted all of it
// shows the control's painting.
TEST(Controls, AnImageMadeSmallerAndLargerAgainStaysInItsPixels)
{
    Shown s;
    TControlHost* host = s.probe->ControlHost();
    host->PaintPending();
    s.probe->Canvas()->Pen->Color = clBlue; // (drawn at once: the control keeps an image of its own)
    s.probe->Canvas()->MoveTo(0, 40);
    s.probe->Canvas()->LineTo(100, 40);
    QApplication::processEvents();
    ASSERT_TRUE(host->HasSurface());
    const QSize whole = host->SurfaceImage()->size();
    const uchar* const pixels = host->SurfaceImage()->constBits();
    const QColor blue(0, 0, 255), white(255, 255, 255);
    host->SetRedraw(false);
    ShowScrollBar(s.probe->Handle(), SB_VERT, TRUE);
    const QImage* smaller = host->SurfaceImage();
    ASSERT_LT(smaller->width(), whole.width() - 4);
    EXPECT_EQ(smaller->pixelColor(smaller->width() - 2, 40), blue) << "what was drawn stays";
    if (!PlainPaths())
        EXPECT_EQ(smaller->constBits(), pixels) << "the same pixels";
    ShowScrollBar(s.probe->Handle(), SB_VERT, FALSE);
    const QImage* larger = host->SurfaceImage();
    ASSERT_EQ(larger->size(), whole);
    EXPECT_EQ(larger->pixelColor(10, 40), blue) << "what was drawn stays";
    EXPECT_EQ(larger->pixelColor(whole.width() - 2, 40), white) << "what the smaller image did not cover is blank";
    if (!PlainPaths())
        EXPECT_EQ(larger->constBits(), pixels) << "the same pixels";
    host->SetRedraw(true);
    QApplication::processEvents();
    host->PaintPending();
    const QImage painted = host->SurfaceImage()->copy();
    EXPECT_EQ(painted.pixelColor(5, 5), QColor(255, 0, 0));
    for (const QPoint at : {QPoint(10, 40), QPoint(whole.width() - 2, 40), QPoint(whole.width() - 2, whole.height() - 2)})
        EXPECT_EQ(painted.pixelColor(at), ColorRefToQColor(GetSysColor(COLOR_BTNFACE))) << at.x() << "," << at.y();
}

// A control's image of its own through a run of sizes (scroll bars shown and hidden, the control
// made smaller and larger by small and large steps, past the largest it had), its pixels written
// after each: at every size each pixel the image had before holds what it held, each other one is
// blank, however the image came to its size. A copy of the image taken before a change of size
// keeps its pixels however the image is drawn on after it.
TEST(Controls, AnImageThroughARunOfSizesKeepsItsPixelsAndBlanksTheRest)
{
    Shown s;
    s.form.SetClientWidth(700);
    s.form.SetClientHeight(600);
    TControlHost* host = s.probe->ControlHost();
    host->PaintPending();
    s.probe->Canvas()->MoveTo(0, 5); // (drawn at once: the control keeps an image of its own)
    s.probe->Canvas()->LineTo(50, 5);
    QApplication::processEvents();
    ASSERT_TRUE(host->HasSurface());
    host->SetRedraw(false);
    auto pixel = [](int x, int y, int step) { return 0xFF000000u | ((uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(step) * 97u) & 0xFFFFFF); };
    auto write = [&](int step) {
        QImage* image = host->SurfaceImage();
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                image->setPixel(x, y, pixel(x, y, step));
        return image->copy();
    };
    QImage before = write(0);
    struct Change {
        int width, height;
        int bars; // 1 a vertical scroll bar, 2 a horizontal one
    };
    const Change changes[] = {{100, 80, 1}, {100, 80, 3}, {100, 80, 2}, {100, 80, 0}, {97, 79, 0}, {99, 80, 0},
                              {100, 80, 0}, {60, 80, 0},  {100, 80, 0}, {40, 30, 0},  {100, 80, 0}, {300, 200, 1},
                              {290, 210, 0}, {300, 150, 0}, {310, 200, 0}, {150, 150, 2}, {300, 200, 0}, {1, 1, 0},
                              {300, 200, 3}, {600, 500, 0}, {599, 500, 1}, {600, 499, 2}, {300, 500, 0}, {600, 500, 0}};
    // (one change at a time: the image takes each size it passes through, made anew on the plain
    // paths as soon as it changes)
    int step = 0, reused = 0;
    auto change = [&](const std::function<void()>& make, const std::string& what) {
        ++step;
        // (a copy of the image at every fourth step, kept while the image changes size and is drawn on)
        const QImage kept = step % 4 == 0 ? *host->SurfaceImage() : QImage();
        const QImage keptPixels = kept.copy();
        const uchar* const bitsBefore = host->SurfaceImage()->constBits();
        make();
        const QImage* image = host->SurfaceImage();
        ASSERT_FALSE(image->isNull());
        reused += image->size() != before.size() && image->constBits() == bitsBefore;
        const QImage now = image->copy();
        int wrong = 0;
        QString first;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) {
                const bool had = x < before.width() && y < before.height();
                const QRgb want = had ? before.pixel(x, y) : qRgb(255, 255, 255);
                if (now.pixel(x, y) != want && wrong++ == 0)
                    first = QString("%1,%2 of %3x%4").arg(x).arg(y).arg(now.width()).arg(now.height());
            }
        EXPECT_EQ(wrong, 0) << "step " << step << " (" << what << "), first at " << first.toStdString();
        before = write(step);
        if (!kept.isNull())
            EXPECT_TRUE(kept == keptPixels) << "a copy changed at step " << step;
    };
    int bars = 0;
    for (const Change& c : changes) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + ", bars " + std::to_string(c.bars);
        if (s.probe->Width() != c.width || s.probe->Height() != c.height)
            change([&] { s.probe->SetBounds(10, 10, c.width, c.height); }, what);
        for (const int bar : {SB_VERT, SB_HORZ}) {
            const int flag = bar == SB_VERT ? 1 : 2;
            if ((bars & flag) != (c.bars & flag))
                change([&] { ShowScrollBar(s.probe->Handle(), bar, (c.bars & flag) != 0); }, what);
        }
        bars = c.bars;
    }
    if (!PlainPaths())
        EXPECT_GT(reused, 4) << "the image stayed in its pixels through changes of size";
    host->SetRedraw(true);
}

namespace {

// Fills its client area with `fill`, then draws a diagonal line.
class FillProbe : public TCustomControl {
public:
    explicit FillProbe(TComponent* owner) : TCustomControl(owner) {}
    TColor fill = clRed;
    void Paint() override
    {
        Canvas()->Brush->Color = fill;
        Canvas()->FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
        Canvas()->Pen->Color = clBlack;
        Canvas()->MoveTo(0, 0);
        Canvas()->LineTo(ClientWidth(), ClientHeight());
    }
};

// A control that paints every pixel as it is shown, and afterwards only those left of x = 60,
// the rest its window's own (as a grid leaves its border to be drawn at once).
class PartProbe : public FillProbe {
public:
    explicit PartProbe(TComponent* owner) : FillProbe(owner) { ControlStyle << csOpaque; }
    bool whole = true;
    void Paint() override
    {
        Canvas()->Brush->Color = fill;
        Canvas()->FillRect(Rect(0, 0, whole ? ClientWidth() : 60, ClientHeight()));
    }
};

// What the window shows, as the window system takes it.
QImage WhatTheWindowShows(TForm& form)
{
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(form.Host()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The form as a control is painted in parts, painted whole at once, scrolled, drawn on at once and
// painted again, then a second control drawn on at once while all of it waits to be painted (as a
// grid draws its border at the end of an update) and while part of it does; with each picture
// whether the control drawn on last kept an image of its own.
std::vector<std::pair<QImage, bool>> PaintedInPartsPictures()
{
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(150);
    auto* probe = new FillProbe(&form);
    probe->SetParent(&form);
    probe->SetBounds(10, 10, 100, 80);
    auto* other = new PartProbe(&form);
    other->SetParent(&form);
    other->SetBounds(115, 10, 80, 80);
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
    TControlHost* host = probe->ControlHost();
    std::vector<std::pair<QImage, bool>> pictures;
    const auto take = [&] { pictures.emplace_back(WhatTheWindowShows(form), host->HasSurface()); };
    const auto drawAtOnce = [](TCustomControl* control, int x) {
        control->Canvas()->Pen->Color = clBlue;
        control->Canvas()->MoveTo(x, 0);
        control->Canvas()->LineTo(x, 80);
    };
    take();
    probe->fill = clYellow;
    const RECT part{20, 20, 60, 50};
    InvalidateRect(probe->Handle(), &part, TRUE);
    take();
    probe->fill = clAqua;
    probe->Invalidate();
    probe->Update();
    take();
    probe->fill = clLime;
    const RECT below{0, 30, 100, 80};
    ScrollWindow(probe->Handle(), 0, -20, &below, &below);
    take();
    probe->Canvas()->Pen->Color = clBlue;
    probe->Canvas()->MoveTo(0, 40);
    probe->Canvas()->LineTo(90, 40);
    take();
    probe->fill = clFuchsia;
    InvalidateRect(probe->Handle(), &part, TRUE);
    take();
    host = other->ControlHost();
    other->whole = false;
    other->fill = clYellow;
    other->Invalidate();
    drawAtOnce(other, 5);
    drawAtOnce(other, 70);
    take();
    other->fill = clLime;
    const RECT top{0, 0, 80, 40};
    InvalidateRect(other->Handle(), &top, TRUE);
    drawAtOnce(other, 10);
    take();
    return pictures;
}

} // namespace

// The pictures as this run shows them, saved where QUELM_PARTS_PICTURES names. Run only by the
// judge below, with the plain ways.
TEST(Controls, DISABLED_SaveThePlainWaysPartsPictures)
{
    const QString folder = qEnvironmentVariable("QUELM_PARTS_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    const auto pictures = PaintedInPartsPictures();
    for (size_t i = 0; i < pictures.size(); ++i)
        ASSERT_TRUE(pictures[i].first.save(folder + "/" + QString::number(i) + ".png"));
}

// A control painted straight into what the window shows (no image of its own until something is
// drawn on it at once) shows, step by step, what the plain ways show in a fresh process.
TEST(Controls, AControlPaintedWithoutItsOwnImageShowsAsThePlainWay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(quelmtest::RunDisabledTestAlone("Controls.DISABLED_SaveThePlainWaysPartsPictures",
                                                 {{"QUELM_PLAIN_PATHS", "1"}, {"QUELM_PARTS_PICTURES", folder.path().toStdString()}}));
    const auto mine = PaintedInPartsPictures();
    ASSERT_EQ(mine.size(), 8u);
    for (size_t i = 0; i < mine.size(); ++i) {
        const QImage plain = QImage(folder.path() + "/" + QString::number(i) + ".png").convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(plain == mine[i].first) << "picture " << i;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // until the line drawn at once the control keeps no image; from then on it does
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FALSE(mine[i].second) << "picture " << i;
        EXPECT_TRUE(mine[4].second);
    }
    EXPECT_EQ(mine[5].first.pixelColor(10 + 70, 10 + 40), QColor(0, 0, 255)) << "the line drawn at once shows";
    EXPECT_EQ(mine[5].first.pixelColor(10 + 30, 10 + 25), QColor(255, 0, 255)) << "painted again in part";
    EXPECT_EQ(mine[5].first.pixelColor(10 + 80, 10 + 20), QColor(0, 255, 255)) << "kept from before the line";
    // the second control, drawn on at once while all of it waits, keeps no image still; drawn on
    // while a part of it waits, it does
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_FALSE(mine[6].second);
        EXPECT_TRUE(mine[7].second);
    }
    const QColor blue(0, 0, 255), yellow(255, 255, 0), lime(0, 255, 0);
    EXPECT_EQ(mine[6].first.pixelColor(115 + 5, 10 + 20), yellow) << "painted over where it paints";
    EXPECT_EQ(mine[6].first.pixelColor(115 + 70, 10 + 20), blue) << "drawn at once where it does not";
    EXPECT_EQ(mine[7].first.pixelColor(115 + 10, 10 + 20), lime) << "painted over where it waits";
    EXPECT_EQ(mine[7].first.pixelColor(115 + 10, 10 + 60), blue) << "drawn at once where nothing waits";
    EXPECT_EQ(mine[7].first.pixelColor(115 + 5, 10 + 60), yellow) << "kept from before";
    EXPECT_EQ(mine[7].first.pixelColor(115 + 70, 10 + 20), blue) << "kept from before, drawn at once";
}

TEST(Controls, ExceptionsInPaintReachTheApplicationHandler)
{
    Shown s;
    std::vector<String> seen;
    Application->OnException = [&](TObject* sender, Exception* e) {
        seen.push_back(e->Message());
        EXPECT_EQ(sender, s.probe);
    };
    s.probe->failPaint = true;
    s.probe->Invalidate();
    s.probe->Update();
    Application->OnException = nullptr;
    EXPECT_EQ(seen, (std::vector<String>{"paint failed"}));
}

TEST(Controls, ScrollBarsSendScrollMessagesAndTheWindowPlacesThem)
{
    Shown s;
    HWND h = s.probe->Handle();
    ShowScrollBar(h, SB_VERT, TRUE);
    EXPECT_EQ(s.probe->ClientWidth(), 100 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 50;
    info.nPage = 10;
    info.nPos = 3;
    SetScrollInfo(h, SB_VERT, &info, TRUE);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 3);
    auto* bar = s.probe->Host()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(s.probe->log.back(), "scroll 1 4");
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 7); // where the window put it
    EXPECT_EQ(bar->value(), 7);
    EXPECT_EQ(s.probe->Perform(WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTARROWS));
    EXPECT_EQ(SendMessage(h, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTARROWS));
}

TEST(Controls, TimerFiresAndItsExceptionsAreHandled)
{
    TTimer timer(nullptr);
    int fired = 0;
    std::vector<String> seen;
    Application->OnException = [&](TObject*, Exception* e) { seen.push_back(e->Message()); };
    timer.SetInterval(5);
    timer.SetOnTimer([&](TObject*) {
        if (++fired == 2)
            throw Exception("tick");
    });
    QElapsedTimer clock;
    clock.start();
    while (fired < 3 && clock.elapsed() < 2000)
        QTest::qWait(5);
    timer.SetEnabled(false);
    Application->OnException = nullptr;
    EXPECT_GE(fired, 3);
    EXPECT_EQ(seen, (std::vector<String>{"tick"}));
}

TEST(Controls, AlignedControlsFillTheirParent)
{
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto make = [&](TAlign align, int w, int h) {
        auto* c = new ControlProbe(&form);
        c->SetBounds(0, 0, w, h);
        c->Align = align;
        c->SetParent(&form);
        return c;
    };
    ControlProbe* top = make(alTop, 10, 30);
    ControlProbe* bottom = make(alBottom, 10, 20);
    ControlProbe* left = make(alLeft, 50, 10);
    ControlProbe* client = make(alClient, 10, 10);
    form.SetClientHeight(240); // a resize places them again
    EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 30));
    EXPECT_EQ(bottom->BoundsRect(), TRect(0, 220, 300, 240));
    EXPECT_EQ(left->BoundsRect(), TRect(0, 30, 50, 220));
    EXPECT_EQ(client->BoundsRect(), TRect(50, 30, 300, 220));
}
