// A form's painting under TQApplication, the application the programs make (the other framework
// tests run under a plain QApplication, where a form's window paints whenever it is asked): the
// loop's paints wait for the frame's end, a handler's repaint is made at once.
#include "platform/framework/Forms.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

struct ShownForm {
    ShownForm()
    {
        form->SetClientWidth(200);
        form->SetClientHeight(150);
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form->Host()));
        counter = std::make_unique<PaintCounter>(form->Host());
    }
    ~ShownForm() { delete form; }
    TForm* form = new TForm(nullptr);
    std::unique_ptr<PaintCounter> counter;
};

// Runs an event loop of its own (the paints wait only in a running loop) until `done` or 5 s.
void RunLoopUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Two repaints in a row, the second well within a frame of the first, from a handler of each kind
// the loop runs: each is made at once.
TEST(FormFrames, HandlerRepaintIsMadeAtOnce)
{
    enum class From { Timer, Idle };
    for (const From from : {From::Timer, From::Idle}) {
        SCOPED_TRACE(from == From::Timer ? "timer" : "idle handler");
        ShownForm s;
        int atOnce = -1;
        bool ran = false;
        const auto twice = [&] {
            if (ran)
                return;
            ran = true;
            const int before = s.counter->paints;
            s.form->Host()->repaint();
            s.form->Host()->repaint();
            atOnce = s.counter->paints - before;
        };
        const int key = 0;
        if (from == From::Timer)
            QTimer::singleShot(0, s.form->Host(), twice);
        else
            Application->AddIdleHandler(&key, twice);
        RunLoopUntil([&] { return ran; });
        Application->RemoveIdleHandler(&key);
        EXPECT_EQ(atOnce, 2);
    }
}

// Updates the loop delivers in quick succession are painted, the last of them too, once the
// updates stop; a window hidden or freed while its paint waits is not painted after that.
TEST(FormFrames, LoopPaintsShowTheLastUpdate)
{
    {
        ShownForm s;
        int ticks = 0;
        int paintsAtLastUpdate = 0; // a paint counted past this came after the last update
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            s.form->Host()->update();
            paintsAtLastUpdate = s.counter->paints;
            if (++ticks == 40)
                tick.stop();
        });
        tick.start(1);
        RunLoopUntil([&] { return ticks == 40 && s.counter->paints > paintsAtLastUpdate; });
        ASSERT_EQ(ticks, 40);
        EXPECT_GT(s.counter->paints, paintsAtLastUpdate) << "the last update was never painted";
    }
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed" : "hidden");
        ShownForm s;
        bool ended = false;
        QTimer::singleShot(0, s.form->Host(), [&] {
            // a paint made at once, then one the loop asks for within the frame: it waits
            s.form->Host()->repaint();
            s.form->Host()->update();
            QTimer::singleShot(0, [&] {
                if (freed) {
                    delete s.form;
                    s.form = nullptr;
                } else {
                    s.form->Hide();
                }
                QTimer::singleShot(50, [&] { ended = true; });
            });
        });
        RunLoopUntil([&] { return ended; });
        EXPECT_TRUE(ended);
        if (!freed) {
            // shown again, it is painted again
            const int before = s.counter->paints;
            s.form->Show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(s.form->Host()));
            RunLoopUntil([&] { return s.counter->paints > before; });
            EXPECT_GT(s.counter->paints, before);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TQApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
