// Keys a person presses in shown windows of the catalogue: the Alt shortcut of a button works
// whichever control has the focus, a grid or a folder tree too.
#include "tests/window_catalogue.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "gui/windows/TfrmArchiveDirectory_Unit.h"
#include "gui/windows/TfrmProjectSummary_Unit.h"
#include "platform/framework/FileCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const TWindowEntry& EntryNamed(const TWindowCatalogue& catalogue, const std::string& name)
{
    for (const TWindowEntry& entry : catalogue.Entries())
        if (entry.Name == name)
            return entry;
    throw std::runtime_error("no window " + name + " in the catalogue");
}

// Shows the form modally; once it is active with `focus` focused, `press` runs (its keys go to the
// focused widget) and then `done` decides whether the window is finished (else it is closed by
// the test). False when the window never became ready within the deadline.
bool ShowModalAndPress(TForm* form, const std::function<TWinControl*()>& focus,
                       const std::function<void(QWidget* focused)>& press, const std::function<bool()>& done)
{
    bool pressed = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pressed) {
            TWinControl* target = focus();
            if (form->Host()->isVisible() && target && target->CanFocus()) {
                QApplication::setActiveWindow(form->Host());
                target->SetFocus();
                if (QApplication::focusWidget() == target->Host()) {
                    pressed = true;
                    press(QApplication::focusWidget());
                    return;
                }
            }
        }
        if ((pressed && done()) || clock.elapsed() > 10000) {
            poll.stop();
            if (form->Host()->isVisible())
                form->Close();
        }
    });
    poll.start(10);
    form->ShowModal();
    return pressed;
}

} // namespace

TEST(WindowKeys, AltShortcutsOfButtonsWorkWhereverTheFocusIs)
{
    TWindowCatalogue catalogue;

    // the project summary: Alt+C with the grid focused closes it as its Close button does
    {
        auto* summary = static_cast<TfrmProjectSummary*>(EntryNamed(catalogue, "ProjectSummary").Create());
        EXPECT_TRUE(ShowModalAndPress(
            summary, [summary] { return summary->grdSummary->Visible() ? summary->grdSummary : nullptr; },
            [](QWidget* focused) { QTest::keyClick(focused, Qt::Key_C, Qt::AltModifier); }, [] { return true; }));
        EXPECT_EQ(summary->ModalResult(), mrOk) << "Alt+C in the grid closes the summary";
        delete summary;
    }

    // the archive window starts in the work folder; Alt+A with the folder tree focused archives
    {
        auto* archive = static_cast<TfrmArchiveDirectory*>(EntryNamed(catalogue, "ArchiveDirectory").Create());
        archive->SetRunID(1);
        EXPECT_EQ(archive->edtArchiveDirectory->Text(), GetWorkDir());
        EXPECT_EQ(archive->DirectoryListBox->Directory(), GetWorkDir());
        EXPECT_TRUE(ShowModalAndPress(
            archive, [archive] { return archive->DirectoryListBox; },
            [](QWidget* focused) { QTest::keyClick(focused, Qt::Key_A, Qt::AltModifier); },
            [archive] { return archive->memoLog->Lines()->Count() > 0; }));
        ASSERT_GT(archive->memoLog->Lines()->Count(), 0) << "Alt+A in the folder tree archives";
        EXPECT_EQ(archive->memoLog->Lines()->Strings(0).rfind("Archiving to " + GetWorkDir(), 0), 0u);
        delete archive;
    }
}
