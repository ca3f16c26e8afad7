#include "platform/win/WinMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

// A box with a short text and a long title is wide enough for the title (the text alone made a
// box that cut the title); a long text keeps the width it had.
TEST(MessageBoxPresenter, TheBoxShowsItsTitleWhole)
{
    struct Case {
        const char* caption;
        const char* text;
    } const cases[] = {
        {"RavuzAVEDE 2.1.2 - Delete the selected runs and their output files", "Sure?"},
        {"Confirm", "Sure?"},
        {"Error", "The database file could not be opened because the folder it lies in cannot be written to."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TMessageBoxRequest request;
        request.Kind = TMessageBoxKind::Confirmation;
        request.Caption = c.caption;
        request.Text = c.text;
        request.Buttons = {{"Yes", "&Yes", 6}, {"No", "&No", 7}};
        std::vector<QPushButton*> buttons;
        const auto box = MakeMessageBox(request, &buttons);
        ASSERT_EQ(buttons.size(), 2u);
        box->show();
        QApplication::processEvents();
        QFont bold = box->font();
        bold.setBold(true);
        // the title, the title bar's close button and a margin
        EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 56);
        box->hide();
    }
}
