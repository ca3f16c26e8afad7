// Text beyond ASCII in the narrow controls: a character of the code page that a person types or
// pastes goes in, one typed outside the code page is refused with a beep and nothing inserted
// (never dropped silently, never a '?'), a paste keeps the letters the control can hold and
// names the others, and a control shows its text decoded from the code page.
#include "platform/framework/Forms.h"
#include "platform/framework/Grids.h"
#include "platform/framework/Mask.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Types a text as a keyboard does: one key event a character, with the key of its capital
// letter and the character as the event's text (a character past the basic plane in one event).
void TypeAsKeyboard(QWidget* target, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            one += text[++i];
        const char32_t c = one.toUcs4().value(0);
        const int key = c == U' ' ? int(Qt::Key_Space) : int(QString(one).toUpper().toUcs4().value(0));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

// The code page's letters as UTF-8 (the test's source), in the code page's bytes.
String CodePage(const char* utf8) { return Utf8ToString(utf8); }

struct TextInputFixture : ::testing::Test {
    TextInputFixture() { form.SetBounds(0, 0, 500, 300); }
    void ShowAndFocus(TWinControl* c)
    {
        form.Show();
        QApplication::setActiveWindow(form.Host());
        c->SetFocus();
    }
    TForm form{nullptr};
};

// One narrow text control of each kind, made on the form, with its text as the system reads it.
struct NarrowControl {
    const char* what;
    std::function<TWinControl*(TForm&)> make;
    std::function<String(TWinControl*)> text;
};

const NarrowControl kNarrowControls[] = {
    {"edit", [](TForm& f) -> TWinControl* { auto* e = new TEdit(&f); e->SetParent(&f); e->SetBounds(10, 10, 400, 24); return e; },
     [](TWinControl* c) { return static_cast<TEdit*>(c)->Text(); }},
    {"memo", [](TForm& f) -> TWinControl* { auto* m = new TMemo(&f); m->SetParent(&f); m->SetBounds(10, 10, 400, 100); return m; },
     [](TWinControl* c) { return static_cast<TMemo*>(c)->Text(); }},
    {"mask edit", [](TForm& f) -> TWinControl* { auto* m = new TMaskEdit(&f); m->SetParent(&f); m->SetBounds(10, 10, 400, 24); return m; },
     [](TWinControl* c) { return static_cast<TMaskEdit*>(c)->Text(); }},
    {"combo box", [](TForm& f) -> TWinControl* { auto* b = new TComboBox(&f); b->SetParent(&f); b->SetBounds(10, 10, 400, 24); return b; },
     [](TWinControl* c) { return static_cast<TComboBox*>(c)->Text(); }},
};

TEST_F(TextInputFixture, TypedLettersOfTheCodePageGoInAndOthersAreRefusedWithABeep)
{
    for (const NarrowControl& kind : kNarrowControls) {
        SCOPED_TRACE(kind.what);
        TWinControl* control = kind.make(form);
        ShowAndFocus(control);
        QWidget* host = QApplication::focusWidget() ? QApplication::focusWidget() : control->Host();

        TypeAsKeyboard(host, QString::fromUtf8("µg/l °C m² ß é Köln São Paulo Ålesund €"));
        EXPECT_EQ(kind.text(control), CodePage("µg/l °C m² ß é Köln São Paulo Ålesund €"));

        for (const char* outside : {"Ł", "Ω", "日", "😀"}) {
            SCOPED_TRACE(outside);
            const int beeps = MessageBeepCount();
            TypeAsKeyboard(host, QString::fromUtf8(outside));
            EXPECT_EQ(kind.text(control), CodePage("µg/l °C m² ß é Köln São Paulo Ålesund €"))
                << "nothing inserted, no '?'";
            EXPECT_EQ(MessageBeepCount(), beeps + 1) << "one beep for the refused character";
        }
        delete control;
    }
}

TEST_F(TextInputFixture, ATextSetInTheCodePageIsShownDecoded)
{
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetText(CodePage("Maïs op Kölner Börde µg"));
    ShowAndFocus(edit);
    QTest::keyClick(edit->Host(), Qt::Key_End);
    TypeAsKeyboard(edit->Host(), "X");
    EXPECT_EQ(edit->Text(), CodePage("Maïs op Kölner Börde µgX"));

    auto* box = new TComboBox(&form);
    box->SetParent(&form);
    box->Items()->Add(CodePage("Köln °C"));
    box->SetItemIndex(0);
    EXPECT_EQ(box->Text(), CodePage("Köln °C"));
    EXPECT_EQ(static_cast<QComboBox*>(box->Host())->currentText(), QString::fromUtf8("Köln °C"));
}

// A paste holding letters outside the code page keeps the letters the field can hold and names
// the ones it could not (never a '?', never dropped whole for one letter).
TEST_F(TextInputFixture, PastingKeepsTheLettersTheFieldCanHoldAndNamesTheOthers)
{
    const NarrowControl* pasted[] = {&kNarrowControls[0], &kNarrowControls[1], &kNarrowControls[3]};
    for (const NarrowControl* kind : pasted) {
        SCOPED_TRACE(kind->what);
        TWinControl* control = kind->make(form);
        ShowAndFocus(control);
        TMessageBoxInterceptor boxes;
        QGuiApplication::clipboard()->setText(QString::fromUtf8("Köln µg/l"));
        control->Perform(WM_PASTE, 0, 0);
        EXPECT_EQ(kind->text(control), CodePage("Köln µg/l"));
        EXPECT_EQ(boxes.Count(), 0);

        QGuiApplication::clipboard()->setText(QString::fromUtf8(" Łódź x Ł Ω"));
        control->Perform(WM_PASTE, 0, 0);
        EXPECT_EQ(kind->text(control), CodePage("Köln µg/l ód x  ")) << "the code page's letters pasted, no '?'";
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_NE(boxes.Last().Text.find(Utf8ToString("Ł ź Ω")), String::npos) << boxes.Last().Text;
        delete control;
    }
}

TEST_F(TextInputFixture, TheGridsInPlaceEditorTakesTheCodePagesLetters)
{
    auto* grid = new TStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(10, 10, 400, 200);
    grid->SetOptions(grid->Options() << goEditing);
    ShowAndFocus(grid);
    grid->SetCol(1);
    grid->SetRow(1);
    TypeAsKeyboard(grid->Host(), QString::fromUtf8("K"));
    ASSERT_TRUE(grid->InplaceEditor());
    TypeAsKeyboard(QApplication::focusWidget(), QString::fromUtf8("öln µg"));
    const int beeps = MessageBeepCount();
    TypeAsKeyboard(QApplication::focusWidget(), QString::fromUtf8("Ω"));
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    TypeAsKeyboard(QApplication::focusWidget(), QString::fromUtf8(" °C"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), CodePage("Köln µg °C"));
}

} // namespace
