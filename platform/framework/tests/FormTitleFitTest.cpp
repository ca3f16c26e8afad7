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

// A title is left unmeasured where a bound of its width shows it fits: the bound, from the
// application's plain font, is never below the width the title's own font measures, in faces with
// a bold of their own and faces made bold by the toolkit, at point and pixel sizes, for wide and
// narrow letters alike.
TEST(FormTitleFit, TheBoundOfATitleIsNeverBelowItsWidth)
{
    const QFont kept = QApplication::font();
    const auto inPixels = [](const char* family, int pixels) {
        QFont f(QString::fromLatin1(family));
        f.setPixelSize(pixels);
        return f;
    };
    const QFont fonts[] = {QFont("DejaVu Sans", 8),       QFont("DejaVu Serif", 11), QFont("DejaVu Sans Mono", 9),
                           QFont("Liberation Sans", 10),  QFont("Nimbus Sans", 7),   QFont("URW Gothic", 12),
                           QFont("Z003", 10),             QFont("C059", 9),          inPixels("DejaVu Sans", 13),
                           inPixels("Liberation Serif", 9)};
    const char* const captions[] = {"String grid: /tmp/tmp.AbCdEfGhIj/10x200000-dec.csv",
                                    "WWWWWMMMMM@@@@@%%%%%mmmmm",
                                    "iiiiilllll.....|||||fffffjjjjj11111",
                                    "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m \xc3\x86\xc3\x98 \xc3\x9f \xc3\xa9t\xc3\xa9"};
    for (const QFont& font : fonts) {
        SCOPED_TRACE(font.toString().toStdString());
        QApplication::setFont(font);
        for (const char* caption : captions) {
            SCOPED_TRACE(caption);
            for (const TFormBorderStyle style : {bsSizeable, bsDialog}) {
                TForm form(nullptr);
                form.SetBorderStyle(style);
                form.SetCaption(Utf8ToString(caption));
                const int bound = form.TitleWidthBound();
                EXPECT_GT(bound, 0);
                EXPECT_GE(bound, form.TitleWidth());
            }
        }
    }
    // letters beyond Latin-1 (a ligature and a dash of the code page) are measured in the title's font
    TForm form(nullptr);
    form.SetCaption(Utf8ToString("\xc5\x92" "dipe \xe2\x80\x93 \xc3\x85ngstr\xc3\xb6m"));
    EXPECT_EQ(form.TitleWidthBound(), 0);
    QApplication::setFont(kept);
}

} // namespace
