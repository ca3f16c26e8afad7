/*
 * Drives a scroll bar with simulated clicks, drags and keys and compares the position the control
 * reports, the value its Qt widget shows and the events it fires. ShownBar puts a bar on a visible
 * form and logs its events, so a test acts on the widget and then reads the log. Other tests build
 * their own bars, to let a parent take over the scroll message, to try the limits of range and
 * page, and to paint into a memory device context. OnScroll comes first and may alter the target,
 * OnChange follows if the position moved, and EndScroll comes last.
 */
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The code's numeric value is the index, so the names must stand in the order of the enumeration;
// the nine entries serve the values 0 (LineUp) to 8 (EndScroll).
const char* CodeName(TScrollCode code)
{
    static const char* names[] = {"LineUp", "LineDown", "PageUp", "PageDown", "Position",
                                  "Track",  "Top",      "Bottom", "EndScroll"};
    return names[code];
}

// A vertical bar of 0..100 with a page of 10 on a shown form; every OnScroll and OnChange is
// logged as "<code> <position>" and "change <position>".
struct ShownBar {
    // Stands before the bar because members are initialised in the order of declaration and the
    // bar's constructor takes the form's address.
    TForm form{nullptr};
    TScrollBar* bar = new TScrollBar(&form);
    std::vector<String> log;

    ShownBar()
    {
        form.SetBounds(0, 0, 200, 260);
        bar->SetParent(&form);
        bar->SetKind(sbVertical);
        bar->SetBounds(10, 10, 17, 200);
        bar->SetParams(50, 0, 100);
        // The page limits how far the position can go (100 - 10 + 1 = 91), while the large change
        // below is the step of a click on the track.
        bar->SetPageSize(10);
        bar->SetLargeChange(10);
        // Both handlers are attached after range, position and page are set, so this setup leaves
        // no entries and a test can compare the log whole.
        bar->OnScroll = [this](TObject*, TScrollCode code, int& pos) {
            log.push_back(String(CodeName(code)) + " " + IntToStr(pos));
        };
        // The event brings no position, so it is read from the bar: "change 51" also shows that
        // the bar already held 51 when the event fired.
        bar->OnChange = [this](TObject*) { log.push_back("change " + IntToStr(bar->Position())); };
        form.Show();
    }
    // The destructor's body runs before the members are destroyed, so the log still exists for
    // events that closing the form may cause.
    ~ShownBar() { form.Close(); }

    QRect Part(QStyle::SubControl part) const { return quelmtest::ScrollBarPart(bar->Widget(), part); }
};

} // namespace

TEST(ScrollBar, MouseOnArrowsTrackAndThumb)
{
    struct Case {
        const char* what;
        QStyle::SubControl part;
        int position;
        std::vector<String> log;
    };
    // A bar starts at 50 in each case: an arrow moves it by the small change of 1, the track by
    // the large change of 10.
    const Case cases[] = {
        {"lower arrow", QStyle::SC_ScrollBarAddLine, 51, {"LineDown 51", "change 51", "EndScroll 51"}},
        {"upper arrow", QStyle::SC_ScrollBarSubLine, 49, {"LineUp 49", "change 49", "EndScroll 49"}},
        {"track below the thumb", QStyle::SC_ScrollBarAddPage, 60, {"PageDown 60", "change 60", "EndScroll 60"}},
        {"track above the thumb", QStyle::SC_ScrollBarSubPage, 40, {"PageUp 40", "change 40", "EndScroll 40"}},
    };
    for (const Case& c : cases) {
        // A new bar for each case, so that neither position nor log carries over.
        ShownBar f;
        QTest::mouseClick(f.bar->Widget(), Qt::LeftButton, {}, f.Part(c.part).center());
        EXPECT_EQ(f.bar->Position(), c.position) << c.what;
        EXPECT_EQ(f.bar->Widget()->value(), c.position) << c.what << ": the thumb shows the position";
        EXPECT_EQ(f.log, c.log) << c.what;
    }

    // the thumb dragged past the end stops at the last place a page can start (100 - 10 + 1)
    ShownBar f;
    QScrollBar* w = f.bar->Widget();
    // Taken before the drag, since the thumb's rectangle moves with the position.
    const QPoint grip = f.Part(QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(w, Qt::LeftButton, {}, grip);
    QTest::mouseMove(w, grip + QPoint(0, 20));
    const int dragged = f.bar->Position();
    // How many positions 20 pixels make depends on the style's thumb and track, so only the
    // direction is checked.
    EXPECT_GT(dragged, 50) << "the position follows the thumb while it moves";
    // 400 pixels lead well beyond the bar's 200, so the position has to be held at its limit.
    QTest::mouseMove(w, grip + QPoint(0, 400));
    QTest::mouseRelease(w, Qt::LeftButton, {}, grip + QPoint(0, 400));
    EXPECT_EQ(f.bar->Position(), 91);
    EXPECT_EQ(f.log.front(), "Track " + IntToStr(dragged));
    // Only the last four entries are fixed. The release reports Position and EndScroll but no
    // second change, because the drag had already brought the bar to 91.
    const std::vector<String> end(f.log.end() - 4, f.log.end());
    EXPECT_EQ(end, (std::vector<String>{"Track 91", "change 91", "Position 91", "EndScroll 91"}));
}

// A bar whose range is wider than a scroll message's 16 bits: the thumb dragged with the mouse
// past 32,767 ends where it stands, reported so while it moves and where it is let go.
TEST(ScrollBar, TheThumbDraggedOverAWideRangeEndsWhereItStands)
{
    ShownBar f;
    // The new range can move the thumb and alter its length, so the grip is measured only after
    // it, and the log is cleared before the drag.
    f.bar->SetParams(0, 0, 200000);
    f.bar->SetPageSize(10);
    QScrollBar* w = f.bar->Widget();
    const QPoint grip = f.Part(QStyle::SC_ScrollBarSlider).center();
    const QRect track = f.Part(QStyle::SC_ScrollBarGroove);
    // Three quarters down the track aims at roughly 150,000 of 200,000. Cut to 16 bits, 150,000
    // would come out as 18,928, so a lost upper half would show clearly.
    const QPoint far(grip.x(), track.top() + track.height() * 3 / 4);
    f.log.clear();
    QTest::mousePress(w, Qt::LeftButton, {}, grip);
    QTest::mouseMove(w, far);
    const int at = w->sliderPosition();
    // Without this the test could pass on a position that fits 16 bits and so prove nothing.
    ASSERT_GT(at, 32767);
    EXPECT_EQ(f.bar->Position(), at) << "the position follows the thumb while it moves";
    QTest::mouseRelease(w, Qt::LeftButton, {}, far);
    EXPECT_EQ(f.bar->Position(), at);
    EXPECT_EQ(w->value(), at);
    const std::vector<String> end(f.log.end() - 2, f.log.end());
    EXPECT_EQ(end, (std::vector<String>{"Position " + IntToStr(at), "EndScroll " + IntToStr(at)}));
}

TEST(ScrollBar, KeysWhileFocused)
{
    struct Case {
        Qt::Key key;
        int position;
    };
    ShownBar f;
    // The window is made active first, as a widget has the keyboard focus only in an active
    // window.
    QApplication::setActiveWindow(f.form.Host());
    f.bar->SetFocus();
    ASSERT_TRUE(f.bar->Focused());
    // The cases share one bar and each starts where the last one ended: 50, 51, 52, 51, 61, 51,
    // 91, 0, 0. Their order therefore matters. The last key finds the bar at its minimum and must
    // still report the end of the scroll.
    for (const Case c : {Case{Qt::Key_Down, 51}, Case{Qt::Key_Right, 52}, Case{Qt::Key_Up, 51},
                         Case{Qt::Key_PageDown, 61}, Case{Qt::Key_PageUp, 51}, Case{Qt::Key_End, 91},
                         Case{Qt::Key_Home, 0}, Case{Qt::Key_Left, 0}}) {
        f.log.clear();
        QTest::keyClick(f.bar->Widget(), c.key);
        EXPECT_EQ(f.bar->Position(), c.position) << c.key;
        EXPECT_EQ(f.bar->Widget()->value(), c.position) << c.key;
        ASSERT_FALSE(f.log.empty());
        EXPECT_EQ(f.log.back(), "EndScroll " + IntToStr(c.position)) << "the key's release ends the scroll";
    }
}

TEST(ScrollBar, OnScrollChoosesTheTarget)
{
    ShownBar f;
    // Replaces the logging handler. The position comes by reference, so writing 70 overrides the
    // 51 that the arrow would have given.
    f.bar->OnScroll = [](TObject*, TScrollCode code, int& pos) {
        if (code == scLineDown)
            pos = 70;
    };
    QTest::mouseClick(f.bar->Widget(), Qt::LeftButton, {}, f.Part(QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(f.bar->Position(), 70);
    EXPECT_EQ(f.bar->Widget()->value(), 70);
}

TEST(ScrollBar, ParentThatHandlesTheMessageDecides)
{
    // a parent that takes the scroll message itself gets the bar's window and the code (the
    // message of the bar's direction), and the bar stays where the parent puts it
    struct Case {
        TScrollBarKind kind;
        UINT msg;
    };
    for (const Case c : {Case{sbVertical, WM_VSCROLL}, Case{sbHorizontal, WM_HSCROLL}}) {
        TForm form(nullptr);
        auto* bar = new TScrollBar(&form);
        bar->SetParent(&form);
        bar->SetKind(c.kind);
        // Starting at 5, the parent's step of 3 gives 8, where the bar's own step of 1 would give
        // 6; the result tells who moved it.
        bar->SetParams(5, 0, 20);
        std::vector<String> seen;
        // The former procedure is copied into the lambda before the new one is assigned, so other
        // messages can still be passed on to it.
        form.WindowProc = [&, old = form.WindowProc](TMessage& m) {
            if ((m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL) && HWND(m.LParam) == bar->Handle()) {
                seen.push_back((m.Msg == c.msg ? "code " : "wrong message, code ") + IntToStr(int(m.ScrollCode())));
                if (m.ScrollCode() == SB_LINEDOWN)
                    bar->SetPosition(bar->Position() + 3);
                // Returning without calling the former procedure is what marks the message as
                // taken by the parent.
                return;
            }
            old(m);
        };
        form.Show();
        QScrollBar* w = bar->Widget();
        QTest::mouseClick(w, Qt::LeftButton, {}, quelmtest::ScrollBarPart(w, QStyle::SC_ScrollBarAddLine).center());
        EXPECT_EQ(bar->Position(), 8) << c.msg;
        EXPECT_EQ(w->value(), 8) << c.msg;
        // 1 is SB_LINEDOWN and 8 is SB_ENDSCROLL. A message of the other direction would have left
        // a different text here.
        EXPECT_EQ(seen, (std::vector<String>{"code 1", "code 8"})) << c.msg;
        if (const char* dir = std::getenv("QUELM_SHOTS"))
            w->grab().save(QString::fromUtf8(dir) + (c.kind == sbVertical ? "/scroll_bar_v.png" : "/scroll_bar_h.png"));
        form.Close();
    }
}

TEST(ScrollBar, RangeRules)
{
    TScrollBar bar(nullptr);
    EXPECT_EQ(bar.Kind(), sbHorizontal);
    EXPECT_GT(bar.Width(), bar.Height());
    bar.SetKind(sbVertical);
    EXPECT_GT(bar.Height(), bar.Width()) << "turning the bar swaps its sides";
    EXPECT_THROW(bar.SetParams(0, 10, 5), EInvalidOperation);
    EXPECT_EQ(bar.Max(), 100) << "a refused range changes nothing";

    struct Case {
        int page, set, expected;
    };
    // With a page the highest position is max - page + 1, so a page of 20 gives 100 - 20 + 1 = 81.
    // Without a page it is the maximum itself, 100. A page of 500 is cut to 101, which leaves only
    // position 0.
    for (const Case c : {Case{0, 150, 100}, Case{0, -3, 0}, Case{20, 100, 81}, Case{20, 81, 81},
                         Case{500, 40, 0}}) {
        bar.SetPageSize(c.page);
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.expected) << "page " << c.page << ", set " << c.set;
    }
    EXPECT_EQ(bar.PageSize(), 101) << "a page is never larger than the range";
    int changes = 0;
    // Counting starts here, so the changes made by the cases above stay out of it.
    bar.OnChange = [&](TObject*) { ++changes; };
    bar.SetPageSize(10);
    // 95 is held at 100 - 10 + 1 = 91, the first change; the larger page below then moves the
    // limit to 71, the second.
    bar.SetPosition(95);
    EXPECT_EQ(bar.Position(), 91);
    bar.SetPageSize(30); // a larger page pulls the position back into reach
    EXPECT_EQ(bar.Position(), 71);
    EXPECT_EQ(changes, 2);
    bar.SetSmallChange(0);
    EXPECT_EQ(bar.SmallChange(), 1);
}

TEST(ScrollBar, PaintsIntoADeviceContext)
{
    TScrollBar bar(nullptr);
    bar.SetKind(sbVertical);
    bar.SetBounds(0, 0, 17, 80);
    DeviceContext dc(40, 100);
    RECT all{0, 0, 40, 100};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(&dc, &all, white);
    DeleteObject(white);
    bar.PaintTo(&dc, 20, 10);
    const QImage* image = dc.Image();
    ASSERT_TRUE(image);
    int changed = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool differs = QColor(image->pixel(x, y)) != QColor(Qt::white);
            // The 17 by 80 bar painted at (20, 10) covers x from 20 to 36 and y from 10 to 89.
            const bool inside = x >= 20 && x < 37 && y >= 10 && y < 90;
            (inside ? changed : outside) += differs ? 1 : 0;
        }
    // Parts of the bar may be white themselves, so a quarter of its 1,360 pixels, 340, is enough
    // to show it was drawn.
    EXPECT_GT(changed, 17 * 80 / 4) << "the bar is drawn at (20, 10)";
    EXPECT_EQ(outside, 0) << "and nowhere else";
}
