/*
 * Checks buttons, labels, edits, check boxes and combo boxes both through the framework's classes
 * and through the Qt widgets beneath them. A test builds its own form, gives it controls and
 * attaches handlers that count or log events, then acts through framework calls or simulated
 * input. Much of it turns on who made a change: an edit and a check box report changes made in
 * code, a combo box only those of the user. The modal form and the open list also need the event
 * loop to run, so the order of timers, event processing and checks matters there.
 */
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// One form is shown modally three times, ended by a click, by Escape and by Return. The results
// alternate, which shows that none is left over from the run before.
TEST(StdCtrls, ButtonsCloseTheirModalFormWithTheirResult)
{
    TForm form(nullptr);
    auto* ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetCaption("OK");
    ok->ModalResult = mrOk;
    // Makes Return press this button; the Cancel flag below does the same for Escape. Those keys
    // are sent to the form, not to a button.
    ok->SetDefault(true);
    auto* cancel = new TButton(&form);
    cancel->SetParent(&form);
    cancel->SetCaption("Cancel");
    cancel->ModalResult = mrCancel;
    cancel->Cancel = true;
    std::vector<String> log;
    ok->OnClick = [&](TObject*) { log.push_back("ok clicked, result " + IntToStr(form.ModalResult())); };
    EXPECT_EQ(ok->Widget()->text(), "OK");

    // ShowModal does not return until the form closes, so the click has to be queued beforehand;
    // the zero timer fires once the modal loop runs.
    QTimer::singleShot(0, [&] { QTest::mouseClick(ok->Widget(), Qt::LeftButton); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(log, (std::vector<String>{"ok clicked, result 1"})); // the result is set before OnClick
    QTimer::singleShot(0, [&] { QTest::keyClick(form.Host(), Qt::Key_Escape); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    QTimer::singleShot(0, [&] { QTest::keyClick(form.Host(), Qt::Key_Return); });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST(StdCtrls, LabelsEditsAndCheckBoxes)
{
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    // A single ampersand marks the accelerator and is not shown, a double one stands for a real
    // ampersand. With ShowAccelChar off, the caption appears as written.
    label->SetCaption("&Name && title:");
    EXPECT_EQ(label->Widget()->text(), "Name & title:");
    label->SetShowAccelChar(false);
    EXPECT_EQ(label->Widget()->text(), "&Name && title:");

    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    // Setting the text in code counts as a change here, unlike in a combo box.
    edit->SetText("abc");
    EXPECT_EQ(changes, 1);
    edit->SetMaxLength(4);
    // Puts the caret after "abc", so the typed letters are appended: x makes four characters, the
    // limit, and y and z are refused.
    QTest::keyClick(edit->Host(), Qt::Key_End);
    QTest::keyClicks(edit->Host(), "xyz");
    EXPECT_EQ(edit->Text(), "abcx");
    EXPECT_EQ(edit->MaxLength(), 4);

    auto* box = new TCheckBox(&form);
    box->SetParent(&form);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    EXPECT_TRUE(box->Checked());
    box->SetChecked(true); // no change, no click
    // Five pixels from the left edge the click lands on the box itself. It is the second OnClick:
    // the first came from SetChecked(true), and repeating that call added none.
    QTest::mouseClick(box->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, box->Widget()->height() / 2));
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(GetParentForm(box), &form);

    // a box in a colour of its own covers what lies below it with that colour, caption included
    auto* below = new TLabel(&form);
    below->SetParent(&form);
    below->SetBounds(0, 40, 120, 20);
    below->SetCaption("WWWWWWWWWWWWWWWWWWWW");
    box->SetBounds(0, 40, 120, 20);
    // The label was made after the box and would otherwise lie on top of it.
    box->BringToFront();
    box->SetColor(clYellow);
    form.Show();
    const QImage shot = form.Host()->grab().toImage();
    // The point lies inside the shared rectangle (x 0 to 119, y 40 to 59), well to the right of
    // the check mark, where the label's row of W would show through a box that did not fill its
    // background.
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::yellow));
}

// A box made as a drop-down list has no editor; made editable later, it gets one whose typing is
// a change, as a box made editable from the start.
TEST(StdCtrls, ComboBoxMadeAsAListGetsItsEditorWhenMadeEditable)
{
    TForm form(nullptr);
    auto* combo = new TComboBox(&form, csDropDownList);
    combo->SetParent(&form);
    EXPECT_EQ(combo->Style(), csDropDownList);
    EXPECT_EQ(combo->Widget()->lineEdit(), nullptr);
    combo->Items()->Add("Alpha");
    // In a list-only box, setting a text selects the item that matches it without regard to case.
    combo->SetText("alpha");
    EXPECT_EQ(combo->ItemIndex(), 0);

    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    // The handler is already attached, so the final count of 1 also shows that changing the style
    // fires no OnChange. The selected text moves into the editor, where the typed x follows it.
    combo->SetStyle(csDropDown);
    ASSERT_NE(combo->Widget()->lineEdit(), nullptr);
    QTest::keyClicks(combo->Widget()->lineEdit(), "x");
    EXPECT_EQ(combo->Text(), "Alphax");
    EXPECT_EQ(changes, 1);
}

TEST(StdCtrls, ComboBoxItemsReachTheWidget)
{
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetStyle(csDropDownList);
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(combo->DropDownCount(), 8);

    TObject marker;
    combo->Items()->Add("Alpha");
    combo->Items()->AddObject("Beta", &marker);
    // Inserting at the front moves Alpha to 1 and Beta to 2, and Beta's object must move along
    // with it.
    combo->Items()->Insert(0, "First");
    EXPECT_EQ(combo->Widget()->count(), 3);
    EXPECT_EQ(combo->Widget()->itemText(0), "First");
    EXPECT_EQ(combo->Items()->Objects(2), &marker);
    EXPECT_EQ(combo->Items()->IndexOf("beta"), 2);
    EXPECT_EQ(combo->ItemIndex(), -1) << "adding items selects nothing";
    EXPECT_EQ(combo->Text(), "");

    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "Alpha");
    // Item 1 is the selected one, so replacing its text must also change what the closed box
    // shows.
    combo->Items()->Put(1, "Changed");
    EXPECT_EQ(combo->Widget()->currentText(), "Changed");
    combo->SetText("BETA");
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(changes, 0) << "selecting in code is no user change";
    // Three items make 0 to 2 the valid indexes.
    EXPECT_THROW(combo->Items()->Get(3), EStringListError);

    // Moves from item 2 to item 1 as a user would, which gives the first OnChange.
    QTest::keyClick(combo->Widget(), Qt::Key_Up);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(changes, 1);

    combo->SetDropDownCount(3);
    EXPECT_EQ(combo->Widget()->maxVisibleItems(), 3);
    // The control keeps the 0 it was given, but the widget is set to at least one visible row.
    combo->SetDropDownCount(0);
    EXPECT_EQ(combo->DropDownCount(), 0);
    EXPECT_EQ(combo->Widget()->maxVisibleItems(), 1);

    combo->Items()->Delete(0);
    EXPECT_EQ(combo->Items()->Count(), 2);
    // Clearing the list also drops the selection and the text.
    combo->Items()->Clear();
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
}

// Tab and Shift+Tab pressed in a box's open list (the list holds the keyboard, as it does on a
// desktop) take the item the list marks, as Return does, and close the list (the focus then moves on
// as from the closed box: the journey of the Move window and the program under X show it); Escape
// closes it keeping the box's item, as before.
TEST(StdCtrls, TabInAnOpenListTakesTheMarkedItemClosesTheListAndMovesOn)
{
    TForm form(nullptr);
    auto* before = new TEdit(&form);
    before->SetParent(&form);
    before->SetBounds(10, 10, 100, 21);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(10, 40, 200, 21);
    auto* after = new TButton(&form);
    after->SetParent(&form);
    after->SetBounds(10, 70, 75, 25);
    for (const char* item : {"First", "Second", "Third"})
        combo->Items()->Add(item);
    combo->SetItemIndex(0);
    std::vector<String> events;
    combo->OnChange = [&](TObject*) { events.push_back("change to " + combo->Text()); };
    combo->OnCloseUp = [&](TObject*) { events.push_back("close up"); };
    form.Show();
    // The list can only open over a window that is on screen, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
    QApplication::processEvents();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The row made current in the open list before the key is pressed; it is not yet the box's
        // item.
        int marked;
        int item; // the box's item after the key
        std::vector<String> events;
    };
    // The cases share one box, whose item goes from 0 to 1, 2, 2 and 2. The list closes before the
    // change is reported, and no change is reported if the item stays the same. Escape leaves item
    // 2 although row 0 is marked.
    const Case cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, 1, 1, {"close up", "change to Second"}},
        {Qt::Key_Backtab, Qt::ShiftModifier, 2, 2, {"close up", "change to Third"}},
        {Qt::Key_Tab, Qt::NoModifier, 2, 2, {"close up"}}, // the item it holds: no change
        {Qt::Key_Escape, Qt::NoModifier, 0, 2, {"close up"}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<char[]> keyName(QTest::toString(c.key)); // (the caller's to free)
        SCOPED_TRACE(keyName.get());
        combo->SetFocus();
        QApplication::processEvents();
        // Cleared after the focus has settled, so that only events of this opening and key are
        // compared.
        events.clear();
        combo->Widget()->showPopup();
        QAbstractItemView* list = combo->Widget()->view();
        ASSERT_TRUE(list->isVisible());
        // Marks the row in the view alone, as moving through the open list would; the box takes it
        // over only on a key that accepts it.
        list->setCurrentIndex(list->model()->index(c.marked, 0));
        QTest::keyClick(list, c.key, c.modifiers);
        // Lets any work queued by the key finish before the list and the events are checked.
        QApplication::processEvents();
        EXPECT_FALSE(list->isVisible()) << "the list stayed open";
        EXPECT_EQ(combo->ItemIndex(), c.item);
        EXPECT_EQ(events, c.events);
    }
}

TEST(StdCtrls, EditableComboBoxKeepsTypedText)
{
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    // A box made without a style is editable.
    EXPECT_EQ(combo->Style(), csDropDown);
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    // Each typed character is a change of its own.
    QTest::keyClicks(combo->Widget()->lineEdit(), "ab");
    EXPECT_EQ(changes, 2);
    // Adding an item must neither replace the typed text nor select anything.
    combo->Items()->Add("x");
    EXPECT_EQ(combo->Text(), "ab");
    EXPECT_EQ(combo->ItemIndex(), -1);
    // By default Qt's editable combo box adds the typed text to its list on Return, so this checks
    // that it is kept from doing so.
    QTest::keyClick(combo->Widget()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->Items()->Count(), 1) << "Enter adds no item";
    // Unlike adding an item, clearing the list also removes text the user typed.
    combo->Items()->Clear();
    EXPECT_EQ(combo->Text(), "");
}
