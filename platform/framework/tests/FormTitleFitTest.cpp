// A small window is as wide as its title, also when the title is given or changed while the
// window shows (a caption set when it opens, a count in the title of a window of progress).
#include "platform/framework/Forms.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(FormTitleFit, ATitleGivenWhileTheWindowShowsFitsItsFrame)
{
    const String title = "RavuzAVEDE 2.1.2 - Archive Run: 1234 of the project Demonstration project";
    struct Case {
        const char* when;
        TFormBorderStyle style;
        bool onShow; // given by the window's show handler, else once it shows
    } const cases[] = {{"a dialog's show handler", bsDialog, true},
                       {"a dialog once shown", bsDialog, false},
                       {"a fixed window once shown", bsSingle, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        TForm form(nullptr);
        form.SetBorderStyle(c.style);
        form.SetBounds(0, 0, 160, 90);
        form.SetCaption("Small");
        if (c.onShow)
            form.OnShow = [&](TObject*) { form.SetCaption(title); };
        form.Show();
        if (!c.onShow)
            form.SetCaption(title);
        EXPECT_GE(form.Host()->frameGeometry().width(), form.TitleWidth()) << form.Host()->frameGeometry().width();
        form.Hide();
    }
}

} // namespace
