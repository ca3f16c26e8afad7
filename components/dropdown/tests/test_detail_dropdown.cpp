// The detail drop-down on a real (offscreen) edit: completion while typing, Return and Esc,
// the item index rules, the list keys while open and closed, and the type-ahead.
#include "components/dropdown/PlusDetailDropDown.h"
#include "platform/testing/quelm_test_support.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using quelmtest::WaitFor;

struct DetailFixture {
    TForm* form = New<TForm>(nullptr);
    TPlusDetailDropDown* d = new TPlusDetailDropDown(form);
    int selects = 0, changes = 0;
    DetailFixture()
    {
        form->SetBounds(100, 100, 400, 300);
        d->SetParent(form);
        d->SetBounds(20, 20, 200, 21);
        // The captions matter to the tests: Apple and Apricot share "Ap", so a third letter
        // decides between them, and each of the others has a first letter of its own. Their order
        // gives the indexes 0 to 5 used throughout.
        for (const char* c : {"Apple", "Apricot", "Banana", "Cherry", "Damson", "Elder"}) {
            TDetailItem* it = d->Items()->Add();
            it->SetCaption(c);
            it->Notes = String("<i>") + c + " notes</i>";
        }
        d->OnSelect = [this](TObject*) { ++selects; };
        d->OnChange = [this](TObject*) { ++changes; };
        form->Show();
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
        d->SetFocus();
    }
    ~DetailFixture() { delete form; }
    // After a completion the selection is the part that was added, so this shows where the typed
    // letters end.
    String Selected() const { return d->EditText().substr(size_t(d->SelStart()), size_t(d->SelLength())); }
    void Open()
    {
        d->ShowDropDown();
        EXPECT_TRUE(WaitFor([&] { return d->IsDroppedDown() && d->DropDownForm()->Visible(); }));
    }
};

struct DetailCompletionCase {
    const char* name;
    const char* keys; // '\b' is Backspace
    const char* text;
    const char* selected;
    int itemIndex;
};

class DetailCompletion : public ::testing::TestWithParam<DetailCompletionCase> {};

TEST_P(DetailCompletion, TypingCompletesFromTheCaptions)
{
    const DetailCompletionCase& c = GetParam();
    DetailFixture f;
    // Keys go in one at a time because each works on the result of the one before. After "ap" the
    // text is "apple" with "ple" selected, and the next letter replaces that tail.
    for (const char* k = c.keys; *k; ++k) {
        if (*k == '\b')
            QTest::keyClick(f.d->Host(), Qt::Key_Backspace);
        else
            QTest::keyClick(f.d->Host(), *k);
    }
    EXPECT_EQ(f.d->EditText(), c.text);
    EXPECT_EQ(f.Selected(), c.selected);
    EXPECT_EQ(f.d->ItemIndex(), c.itemIndex);
    EXPECT_EQ(f.selects, 0) << "completion fires no OnSelect";
}

// In "ap\b" Backspace removes the selected "ple" and nothing is completed again, but item 0 stays
// chosen. In "bx" the "b" chose Banana, 2; the "x" then replaces the completed tail, matches no
// caption and leaves the index at 2.
INSTANTIATE_TEST_SUITE_P(
    Table, DetailCompletion,
    ::testing::Values(DetailCompletionCase{"PrefixCompletes", "ap", "apple", "ple", 0},
                      DetailCompletionCase{"TheUsersCaseIsKept", "apr", "apricot", "icot", 1},
                      DetailCompletionCase{"BackspaceSwitchesCompletionOff", "ap\b", "ap", "", 0},
                      DetailCompletionCase{"TheNextLetterSwitchesItOn", "ap\b\bp", "apple", "ple", 0},
                      DetailCompletionCase{"NoCaptionKeepsTheTypedText", "bx", "bx", "", 2}),
    [](const auto& info) { return String(info.param.name); });

// Completion needs the caret at the end of the text: typing inside it keeps the text as typed,
// whether or not the letters before the caret start a caption.
TEST(DetailDropDown, TypingInsideTheTextKeepsWhatFollowsTheCaret)
{
    DetailFixture f;
    f.d->SetTextDirect("xyz");
    f.d->SetSelStart(1);
    f.d->SetSelLength(0);
    QTest::keyClick(f.d->Host(), 'q');
    EXPECT_EQ(f.d->EditText(), "xqyz");
    // "Ban" plus the typed "a" does start Banana, so the "3" behind the caret is all that prevents
    // a completion here.
    f.d->SetTextDirect("Ban3");
    f.d->SetSelStart(3);
    f.d->SetSelLength(0);
    QTest::keyClick(f.d->Host(), 'a');
    EXPECT_EQ(f.d->EditText(), "Bana3");
}

TEST(DetailDropDown, ReturnTakesOnlyAnExactCaption)
{
    DetailFixture f;
    // Return compares with case, unlike the completion, so "banana" chooses nothing.
    f.d->SetTextDirect("banana");
    QTest::keyClick(f.d->Host(), Qt::Key_Return);
    EXPECT_EQ(f.d->ItemIndex(), -1);
    EXPECT_EQ(f.selects, 0);
    f.d->SetTextDirect("Banana");
    // Setting the text may count as a change too, so the counter restarts to catch what Return
    // itself causes.
    f.changes = 0;
    QTest::keyClick(f.d->Host(), Qt::Key_Return);
    EXPECT_EQ(f.d->ItemIndex(), 2);
    EXPECT_EQ(f.selects, 1);
    EXPECT_GE(f.changes, 1);
}

TEST(DetailDropDown, ItemIndexRules)
{
    DetailFixture f;
    f.d->SetItemIndex(3);
    EXPECT_EQ(f.d->EditText(), "Cherry");
    EXPECT_EQ(f.Selected(), "Cherry");
    EXPECT_EQ(f.selects, 1);
    f.d->SetItemIndex(3);
    EXPECT_EQ(f.selects, 1) << "the same index fires nothing";
    // 9 is past the last item and -2 is below the "no item" value, so both are ignored. -1 is
    // valid: it clears the text, yet fires no OnSelect.
    f.d->SetItemIndex(9);
    f.d->SetItemIndex(-2);
    EXPECT_EQ(f.d->ItemIndex(), 3);
    f.d->SetItemIndex(-1);
    EXPECT_EQ(f.d->EditText(), "");
    EXPECT_EQ(f.d->ItemIndex(), -1);
    EXPECT_EQ(f.selects, 1);
}

TEST(DetailDropDown, ListKeysTakeEachItemAndEscRestores)
{
    DetailFixture f;
    // closed: Up and Down step the own list
    QTest::keyClick(f.d->Host(), Qt::Key_Down);
    EXPECT_EQ(f.d->ItemIndex(), 0);
    QTest::keyClick(f.d->Host(), Qt::Key_Down);
    EXPECT_EQ(f.d->ItemIndex(), 1);
    f.Open();
    TPlusCustomItemSelector* list = f.d->ItemSelector();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items()->Count(), 6);
    EXPECT_EQ(list->ItemIndex(), 1);
    f.d->SetSelStart(2);
    QTest::keyClick(f.d->Host(), Qt::Key_Down);
    EXPECT_EQ(f.d->ItemIndex(), 2);
    EXPECT_EQ(f.d->EditText(), "Banana");
    EXPECT_TRUE(f.d->IsDroppedDown());
    // A page is 4 items here: 2 + 4 = 6 is held at the last index, 5, and Page Up from there gives
    // 5 - 4 = 1.
    QTest::keyClick(f.d->Host(), Qt::Key_PageDown);
    EXPECT_EQ(f.d->ItemIndex(), 5) << "a page of visible items, held at the last";
    QTest::keyClick(f.d->Host(), Qt::Key_PageUp);
    EXPECT_EQ(f.d->ItemIndex(), 1);
    QTest::keyClick(f.d->Host(), Qt::Key_End);
    EXPECT_EQ(f.d->ItemIndex(), 5);
    QTest::keyClick(f.d->Host(), Qt::Key_Escape);
    EXPECT_FALSE(f.d->IsDroppedDown());
    EXPECT_EQ(f.d->ItemIndex(), 1) << "the item chosen at opening comes back";

    // a click on an item takes it and closes
    QTest::qWait(300);
    f.Open();
    // The list pointer comes from the first opening, so the test also relies on the same selector
    // serving the second one.
    const TRect r = list->Items()->Items(4)->ItemRect;
    QTest::mouseClick(list->Panel()->Host(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
    EXPECT_FALSE(f.d->IsDroppedDown());
    EXPECT_EQ(f.d->ItemIndex(), 4);
    EXPECT_EQ(f.d->EditText(), "Damson");
}

TEST(DetailDropDown, CancelWithNoItemChosenAtOpeningKeepsTheSteppedOne)
{
    DetailFixture f;
    f.Open();
    // The pop-up opened at -1, so the two keys step to 0 and 1. Esc has no earlier item to bring
    // back, and the index does not return to -1.
    QTest::keyClick(f.d->Host(), Qt::Key_Down);
    QTest::keyClick(f.d->Host(), Qt::Key_Down);
    EXPECT_EQ(f.d->ItemIndex(), 1);
    QTest::keyClick(f.d->Host(), Qt::Key_Escape);
    EXPECT_EQ(f.d->ItemIndex(), 1);
}

TEST(DetailDropDown, TypeAheadBuildsTheSearchForHalfASecond)
{
    DetailFixture f;
    f.Open(); // loads the list
    f.d->HideDropDown(false);
    // Key-down messages alone put no character into the edit, so the text can come just from the
    // item found. "D" already finds Damson and "DA" finds it again, which is why OnSelect fires
    // once for two keys.
    f.d->Perform(WM_KEYDOWN, 'D', 0);
    f.d->Perform(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(f.d->SearchText(), "DA");
    EXPECT_EQ(f.d->ItemIndex(), 4);
    EXPECT_EQ(f.selects, 1);
    EXPECT_EQ(f.Selected(), "Damson") << "the caption fully selected";
    EXPECT_TRUE(WaitFor([&] { return f.d->SearchText().empty(); }, 1000));
    // Once the search has run out, "E" starts afresh and finds Elder; added to the old letters it
    // would be "DAE", which starts no caption.
    f.d->Perform(WM_KEYDOWN, 'E', 0);
    EXPECT_EQ(f.d->SearchText(), "E");
    EXPECT_EQ(f.d->ItemIndex(), 5);
}

} // namespace
