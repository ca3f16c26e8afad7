#pragma once
// Tests that answer the program's modal windows by script, and what keeps such a test from
// waiting for ever when no step answers: a window the program shows modally and that stays
// unanswered for ModalAnswerDeadline() fails the test that is running and is cancelled, so that
// the program goes on to the test's end and to the next test.
#include "platform/framework/Forms.h"
#include "platform/testing/quelm_test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quelmtest {

// Far above what any answer by script takes, in every build on a loaded machine (the windows'
// tests all together take under two minutes in the checking build); only a window nobody answers
// reaches it. The test of the deadline itself shortens it.
inline std::chrono::milliseconds& ModalAnswerDeadline()
{
    static std::chrono::milliseconds deadline = std::chrono::seconds(90);
    return deadline;
}

// Counts the tests ended in this program: an answer a test arranged and that found no window
// before the test ended is dropped, so that it never answers a window of a later test.
inline int& EndedTests()
{
    static int ended = 0;
    return ended;
}
inline const bool kAnswersEndWithTheirTest = AfterEachTest([] { ++EndedTests(); });

// Runs `action` on the shown window of class T once the program shows it (the next modal loop
// runs it); the action answers the window. A hidden window of the class (one closed, not yet
// freed) is passed over. A window that never shows leaves the test to its deadline.
template <class T>
void WhenShown(std::function<void(T*)> action, int test = -1, int delayMs = 0)
{
    if (test < 0)
        test = EndedTests();
    QTimer::singleShot(delayMs, [action = std::move(action), test] {
        if (test != EndedTests())
            return; // the test that waited for it is over
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* window = dynamic_cast<T*>(Screen->Forms(i)); window && window->Visible()) {
                action(window);
                return;
            }
        WhenShown<T>(action, test, 5);
    });
}

// While a test runs, every modal window (one in its own event loop, as a dialog's exec runs it)
// is watched: one left open past the deadline fails the test, named by its title, and is
// cancelled.
class TModalAnswerDeadline : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!QApplication::instance())
            return;
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Check(); });
        timer_->start(250);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        timer_.reset();
        open_.clear();
    }

private:
    void Check()
    {
        std::erase_if(open_, [](const auto& entry) { return !entry.first || !ModalAndShown(entry.first); });
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!ModalAndShown(window))
                continue;
            auto known = std::find_if(open_.begin(), open_.end(), [&](const auto& e) { return e.first == window; });
            if (known == open_.end()) {
                open_.emplace_back(window, QDeadlineTimer(ModalAnswerDeadline()));
                continue;
            }
            if (!known->second.hasExpired())
                continue;
            ADD_FAILURE() << "The modal window \"" << window->windowTitle().toStdString() << "\" was left unanswered for "
                          << ModalAnswerDeadline().count() << " ms: no step of the test answered it. It is cancelled.";
            open_.erase(known);
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->hide();
            return; // the list of windows changed
        }
    }
    static bool ModalAndShown(const QWidget* window)
    {
        return window->isVisible() && window->testAttribute(Qt::WA_ShowModal);
    }

    std::unique_ptr<QTimer> timer_;
    std::vector<std::pair<QPointer<QWidget>, QDeadlineTimer>> open_;
};

inline const bool kModalAnswersHaveADeadline =
    (::testing::UnitTest::GetInstance()->listeners().Append(new TModalAnswerDeadline), true);

} // namespace quelmtest
