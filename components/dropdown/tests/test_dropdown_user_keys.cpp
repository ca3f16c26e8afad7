// Drop-downs on a shown form driven by key presses and clicks as a user makes them: the
// clipboard keys of the value edit, Tab out of the edit, keys typed ahead of an opening pop-up,
// the date-time picker's calendar keys and the track bar's Esc.
#include "components/dropdown/PlusCalculatorDropdown.h"
#include "components/dropdown/PlusColorPickerDropDown.h"
#include "components/dropdown/PlusCustomGridDropDown.h"
#include "components/dropdown/PlusDateTimePicker.h"
#include "components/dropdown/PlusDetailDropDown.h"
#include "components/dropdown/PlusDropDown.h"
#include "components/dropdown/PlusImagePickerDropDown.h"
#include "components/dropdown/PlusMemoDropDown.h"
#include "components/dropdown/PlusMultiColumnDropDown.h"
#include "components/dropdown/PlusTimePickerDropDown.h"
#include "components/dropdown/PlusTrackBarDropDown.h"
#include "platform/testing/quelm_test_support.h"

#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using quelmtest::WaitFor;

// A shown form with a money drop-down "$ 1,234.50 net" and a plain edit after it.
struct UserKeysForm {
    TForm* form = New<TForm>(nullptr);
    // The form owns both edits, so the destructor deletes only the form. The members stand in this
    // order because the two edits need form in their initializers.
    TPlusCustomDropDown* d = new TPlusCustomDropDown(form);
    TEdit* next = new TEdit(form);
    std::vector<String> events;
    UserKeysForm()
    {
        form->SetBounds(100, 100, 400, 200);
        d->SetParent(form);
        d->SetBounds(20, 20, 200, 21);
        d->TabOrder = 0;
        next->SetParent(form);
        next->SetBounds(20, 60, 100, 21);
        next->TabOrder = 1;
        // Rule, precision, prefix and suffix are set before the text, so "1234.5" goes in under
        // the money rule and becomes "1,234.50" with the prefix and suffix around it.
        d->SetEditRule(erMoney);
        d->SetPrecision(2);
        d->SetTextPrefix("$ ");
        d->SetTextSuffix(" net");
        d->SetText("1234.5");
        form->Show();
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
        d->SetFocus();
        // The key tests send their events to the edit's host and count on the focus being there,
        // so the constructor waits for the active window first and then for the focus.
        EXPECT_TRUE(WaitFor([&] { return d->Focused(); }));
    }
    ~UserKeysForm() { delete form; }
    void Log(const char* what, bool allow)
    {
        // Copies what and allow, so the handler outlives this call. Calling Log again for the same
        // event replaces the handler, which is how a test turns a refusal into a permission.
        auto log = [this, what, allow](TObject* sender, const String& value, bool& a) {
            EXPECT_EQ(sender, d);
            events.push_back(String(what) + ":" + value);
            a = allow;
        };
        (String(what) == "copy" ? d->OnCopyText : d->OnCutText) = log;
    }
    void Ctrl(Qt::Key k) { QTest::keyClick(d->Host(), k, Qt::ControlModifier); }
};

// Reads the system clipboard as UTF-8, so the tests compare what other programs would receive,
// without the edit's own view of it.
String ClipboardText() { return QApplication::clipboard()->text().toStdString(); }

TEST(DropDownClipboard, CopyAndCutRaiseTheirOwnEventWithTheSelectedValue)
{
    UserKeysForm f;
    f.Log("copy", true);
    f.Log("cut", true);
    // Known content goes in first; text left over from an earlier test could otherwise pass for a
    // successful copy.
    QApplication::clipboard()->setText("before");
    f.d->SelectValue();
    f.Ctrl(Qt::Key_C);
    EXPECT_EQ(ClipboardText(), "1,234.50");
    EXPECT_EQ(f.events, (std::vector<String>{"copy:1,234.50"}));

    // part of the value: the event sees that part only
    f.events.clear();
    // Positions count the whole text with its prefix. In "$ 1,234.50 net" the value starts at 2
    // and the comma is at 3, so three characters from 4 are "234".
    f.d->SetSelStart(4);
    f.d->SetSelLength(3);
    f.Ctrl(Qt::Key_C);
    EXPECT_EQ(ClipboardText(), "234");
    EXPECT_EQ(f.events, (std::vector<String>{"copy:234"}));

    // the copy that a cut makes raises no copy event of its own
    f.events.clear();
    f.d->SelectValue();
    f.Ctrl(Qt::Key_X);
    EXPECT_EQ(f.events, (std::vector<String>{"cut:1,234.50"}));
    EXPECT_EQ(ClipboardText(), "1,234.50");
    EXPECT_EQ(f.d->GetText(), "");
    // What is left is the prefix "$ " followed by the suffix " net", hence the two spaces.
    EXPECT_EQ(f.d->EditText(), "$  net");

    // and a later copy is heard again
    f.events.clear();
    QTest::keyClicks(f.d->Host(), "77");
    f.d->SelectValue();
    f.Ctrl(Qt::Key_C);
    EXPECT_EQ(f.events, (std::vector<String>{"copy:77"}));
    EXPECT_EQ(ClipboardText(), "77");
}

TEST(DropDownClipboard, AVetoKeepsTheClipboardAndTheValue)
{
    UserKeysForm f;
    f.Log("copy", false);
    f.Log("cut", false);
    QApplication::clipboard()->setText("before");
    f.d->SelectValue();
    f.Ctrl(Qt::Key_C);
    EXPECT_EQ(ClipboardText(), "before");
    // The refused copy has left the selection in place, so the cut offers its event the same
    // value, as the list of events below confirms.
    f.Ctrl(Qt::Key_X);
    EXPECT_EQ(ClipboardText(), "before");
    EXPECT_EQ(f.d->GetText(), "1,234.50") << "a refused cut removes nothing";
    EXPECT_EQ(f.events, (std::vector<String>{"copy:1,234.50", "cut:1,234.50"}));

    // a refused cut leaves copies unblocked
    f.events.clear();
    f.Log("copy", true);
    f.Ctrl(Qt::Key_C);
    EXPECT_EQ(f.events, (std::vector<String>{"copy:1,234.50"}));
    EXPECT_EQ(ClipboardText(), "1,234.50");
}

TEST(DropDownClipboard, ACutOfAReadOnlyValueDoesNothing)
{
    UserKeysForm f;
    f.Log("cut", true);
    f.Log("copy", true);
    f.d->SetReadOnly(true);
    QApplication::clipboard()->setText("before");
    f.d->SelectValue();
    // Called directly instead of through Ctrl+X, so the method itself is shown to stop at
    // read-only, before it raises either event.
    f.d->CutToClipboard();
    EXPECT_TRUE(f.events.empty());
    EXPECT_EQ(ClipboardText(), "before");
    EXPECT_EQ(f.d->GetText(), "1,234.50");
}

TEST(DropDownTab, TabLeavesTheMoneyAndCalculatorEdits)
{
    UserKeysForm f;
    // Made on the form that is already shown, as the third and last stop of the Tab order, so one
    // Tab from here must go round to the first edit.
    auto* calc = new TPlusCalculatorDropdown(f.form);
    calc->SetParent(f.form);
    calc->SetBounds(20, 100, 200, 21);
    calc->TabOrder = 2;
    calc->SetFloatValue(42.5);

    // arrows stay the edit's own
    f.d->SetSelStart(4);
    f.d->SetSelLength(0);
    QTest::keyClick(f.d->Host(), Qt::Key_Left);
    EXPECT_TRUE(f.d->Focused());
    EXPECT_EQ(f.d->SelStart(), 3);

    // The focus moves through the event loop, so each step is waited for. The check of the value
    // shows that the Tab key was used for moving only.
    QTest::keyClick(f.d->Host(), Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return f.next->Focused(); }));
    EXPECT_EQ(f.d->GetText(), "1,234.50") << "no tab character in the value";
    QTest::keyClick(f.next->Host(), Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return calc->Focused(); }));
    QTest::keyClick(calc->Host(), Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return f.d->Focused(); })) << "round to the first";
    QTest::keyClick(f.d->Host(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return calc->Focused(); }));
    EXPECT_EQ(calc->GetFloatValue(), 42.5);
}

// A shown form with a track-bar drop-down (0 to 20) holding 7.
struct UserKeysTrack {
    TForm* form = New<TForm>(nullptr);
    // Declared after form, which its initializer uses and which owns it.
    TPlusTrackBarDropDown* t = new TPlusTrackBarDropDown(form);
    UserKeysTrack()
    {
        form->SetBounds(100, 100, 400, 200);
        t->SetParent(form);
        t->SetBounds(20, 20, 200, 21);
        t->SetMax(20);
        // Starts at 7, away from both ends of the range, so the steps in the tests are not cut off
        // by a limit.
        t->SetPosition(7);
        form->Show();
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
        t->SetFocus();
        EXPECT_TRUE(WaitFor([&] { return t->Focused(); }));
    }
    ~UserKeysTrack() { delete form; }
    QWidget* Popup() const { return t->DropDownForm()->Host(); }
    // Alt+Down, then the pop-up has the keyboard (a user typing at a slow pace)
    void OpenAndWait()
    {
        QTest::keyClick(t->Host(), Qt::Key_Down, Qt::AltModifier);
        // An ASSERT that fails here returns only from this helper. The calling test goes on and
        // reports its own failures as well.
        ASSERT_TRUE(t->IsDroppedDown());
        // Both conditions are needed: Type sends its key to the focused widget, which may still be
        // missing when the window has just become active.
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == Popup() && QApplication::focusWidget(); }));
    }
    // a key where the keyboard is now
    static void Type(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
};

TEST(TrackBarEscape, EscGivesBackTheNumberShownAtOpening)
{
    UserKeysTrack f;
    QTest::keyClick(f.t->Host(), Qt::Key_Down);
    EXPECT_EQ(f.t->Position(), 8) << "Down on the closed edit steps";
    f.OpenAndWait();
    f.Type(Qt::Key_Right);
    f.Type(Qt::Key_Right);
    // The slider writes to the edit while the pop-up is still open, so Esc has something to undo:
    // 8 at opening, 10 after two steps, 8 again.
    EXPECT_EQ(f.t->GetText(), "10");
    f.Type(Qt::Key_Escape);
    EXPECT_FALSE(f.t->IsDroppedDown());
    EXPECT_EQ(f.t->GetText(), "8");
    EXPECT_EQ(f.t->Position(), 8);

    // Return keeps the slider's number, and the next Esc goes back to that one
    QTest::qWait(300);
    f.OpenAndWait();
    f.Type(Qt::Key_Right);
    f.Type(Qt::Key_Return);
    EXPECT_FALSE(f.t->IsDroppedDown());
    EXPECT_EQ(f.t->Position(), 9);
    QTest::qWait(300);
    // Opened at 9, the number that Return accepted. Two steps left show 7, and Esc returns to 9,
    // not to the 8 of the first opening.
    f.OpenAndWait();
    f.Type(Qt::Key_Left);
    f.Type(Qt::Key_Left);
    EXPECT_EQ(f.t->Position(), 7);
    f.Type(Qt::Key_Escape);
    EXPECT_EQ(f.t->Position(), 9);
    EXPECT_EQ(f.t->GetText(), "9");
}

TEST(TypedAhead, AltDownRightReturnInOneBurstMovesTheTrackBarAndAccepts)
{
    UserKeysTrack f;
    std::vector<String> seen;
    // Records the edit's text at the moment of each change, so the list shows both how often the
    // event fires and that the text is already up to date by then.
    f.t->OnTrackChange = [&](TObject*) { seen.push_back(f.t->GetText()); };
    // the three keys reach the edit before the pop-up can take the keyboard
    QTest::keyClick(f.t->Host(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(f.t->Host(), Qt::Key_Right);
    QTest::keyClick(f.t->Host(), Qt::Key_Return);
    // The Return sent to the edit has closed the pop-up, and the step to the right was made
    // exactly once: 7 became 8 with a single event.
    EXPECT_FALSE(f.t->IsDroppedDown());
    EXPECT_EQ(f.t->Position(), 8);
    EXPECT_EQ(f.t->GetText(), "8");
    EXPECT_EQ(seen, (std::vector<String>{"8"}));
    // Lets the pop-up's pending activation run; a late one must neither show the window again nor
    // move the number.
    QTest::qWait(50);
    EXPECT_FALSE(f.t->DropDownForm()->Visible()) << "the pop-up stays closed";
    EXPECT_EQ(f.t->Position(), 8);

    // Esc typed ahead cancels back to the number at opening
    QTest::qWait(300);
    QTest::keyClick(f.t->Host(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(f.t->Host(), Qt::Key_Left);
    QTest::keyClick(f.t->Host(), Qt::Key_Left);
    QTest::keyClick(f.t->Host(), Qt::Key_Escape);
    EXPECT_FALSE(f.t->IsDroppedDown());
    // Two steps left would make 6 out of 8; the cancel brings back the 8 held when the pop-up
    // opened.
    EXPECT_EQ(f.t->Position(), 8);
}

// A key as the user presses it: a named key with modifiers, or a character.
struct UserKey {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    // When this is not 0, PressOn sends the character and leaves out key and mods.
    char ch = 0;
};
const UserKey kAltDown{Qt::Key_Down, Qt::AltModifier};

void PressOn(QWidget* w, const UserKey& k)
{
    if (k.ch)
        QTest::keyClick(w, k.ch);
    else
        QTest::keyClick(w, k.key, k.mods);
}

struct TypeAheadCase {
    const char* name;
    // Returns a configured drop-down owned by the form it is given. Parent and bounds are set by
    // RunTypeAhead, so the factories need not do it.
    std::function<TPlusCustomDropDown*(TForm*)> make;
    // The first key goes to the closed edit. The others go either to the edit or to the focused
    // widget, depending on the kind of run.
    std::vector<UserKey> keys; // the first one opens the pop-up
    // the value the user chose, when the edit does not show it as text
    std::function<String(TPlusCustomDropDown*)> value = nullptr;
};

template <class D, class Item>
void TypeAheadRows(D* d)
{
    d->Columns()->Add()->Header = "City";
    d->Columns()->Add()->Header = "Country";
    static const char* const cities[][2] = {{"Arles", "France"}, {"Brno", "Czechia"}, {"Osaka", "Japan"}};
    for (const auto& city : cities) {
        // The two drop-downs built this way have item classes of their own with the same members,
        // which is why the class is a template parameter.
        auto* it = static_cast<Item*>(d->Items()->Add());
        it->Text()->Add(city[0]);
        it->Text()->Add(city[1]);
    }
    // The list is refreshed after the rows are in, and only then is a row selected. Starting on
    // row 0 lets a single Down choose something different.
    d->UpdateLookupList();
    d->SetItemIndex(0);
}

TCustomImageList* TypeAheadImages(TForm* form)
{
    // Owned by the form, so nobody has to free the list. Each pass of the loop adds one 16 by 16
    // picture in a plain colour.
    auto* images = new TImageList(16, 16, form);
    for (TColor c : {TColor(0x3050E0), TColor(0x30A040), TColor(0xD08020)}) {
        TBitmap b;
        b.SetSize(16, 16);
        b.Canvas()->Brush->Color = c;
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        images->Add(&b, nullptr);
    }
    return images;
}

// The edit's text and whether the pop-up is open, after the keys.
struct TypeAheadOutcome {
    String text;
    bool open;
    // The defaulted comparison covers text and open together, so a run with the right text but a
    // pop-up left open counts as different.
    bool operator==(const TypeAheadOutcome&) const = default;
};
// gtest finds this function by its name and argument type and uses it in failure messages, so it
// has to stay in the same namespace as the struct.
void PrintTo(const TypeAheadOutcome& o, std::ostream* os) { *os << '"' << o.text << '"' << (o.open ? " open" : " closed"); }

// Runs one case on a fresh form, either in a burst with all keys sent to the edit, or slowly with
// each key sent to the widget that has the focus. The value from before the keys comes back
// through the last parameter.
TypeAheadOutcome RunTypeAhead(const TypeAheadCase& c, bool burst, String& before)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 300);
    TPlusCustomDropDown* d = c.make(form);
    d->SetParent(form);
    d->SetBounds(20, 20, 200, 21);
    form->Show();
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
    d->SetFocus();
    EXPECT_TRUE(WaitFor([&] { return d->Focused(); }));
    // Uses the case's own reader when there is one, and otherwise the whole text of the edit.
    auto value = [&] { return c.value ? c.value(d) : d->EditText(); };
    before = value();
    PressOn(d->Host(), c.keys[0]);
    EXPECT_TRUE(d->IsDroppedDown());
    // Only the slow run waits for the pop-up to become active. In a burst the next key follows at
    // once, while the activation may still be under way.
    if (!burst)
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == d->DropDownForm()->Host(); }));
    for (size_t i = 1; i < c.keys.size(); ++i) {
        if (burst) {
            PressOn(d->Host(), c.keys[i]); // still where the keyboard was before the opening
        } else {
            // The focus is asked for again at each key, and the short wait lets the effects of one
            // key settle before the next.
            PressOn(QApplication::focusWidget(), c.keys[i]);
            QTest::qWait(10);
        }
    }
    // Taken straight after the last key and compared again 100 ms later. The second reading also
    // requires the window to be visible, so a state that says open over a hidden pop-up fails.
    TypeAheadOutcome now{value(), d->IsDroppedDown()};
    QTest::qWait(100); // the pop-up's late activation changes nothing
    EXPECT_EQ(now, (TypeAheadOutcome{value(), d->IsDroppedDown() && d->DropDownForm()->Visible()}));
    delete form;
    return now;
}

class TypedAheadEveryDropDown : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(TypedAheadEveryDropDown, KeysTypedAheadOfThePopupDoWhatTheyDoAtASlowPace)
{
    String before, ignored;
    const TypeAheadOutcome slow = RunTypeAhead(GetParam(), false, before);
    // The slow run is the yardstick, so it must have changed something; if the keys did nothing at
    // all, the comparison with the burst would prove nothing.
    EXPECT_NE(slow.text, before) << "the keys choose something at a slow pace";
    EXPECT_FALSE(slow.open);
    const TypeAheadOutcome burst = RunTypeAhead(GetParam(), true, ignored);
    EXPECT_EQ(burst, slow);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TypedAheadEveryDropDown,
    ::testing::Values(
        TypeAheadCase{"TrackBar",
                      [](TForm* f) {
                          // Starts at 3, so one Right moves the slider by a step before Return
                          // accepts.
                          auto* t = new TPlusTrackBarDropDown(f);
                          t->SetPosition(3);
                          return t;
                      },
                      {kAltDown, {Qt::Key_Right}, {Qt::Key_Return}}},
        TypeAheadCase{"Memo",
                      [](TForm* f) {
                          // Closed by Alt+Up, which closes without cancelling, so the characters
                          // typed into the memo are kept.
                          auto* m = new TPlusMemoDropDown(f);
                          m->SetMemoText(TStringList{"note"});
                          return m;
                      },
                      {kAltDown, {Qt::Key_X, Qt::NoModifier, 'x'}, {Qt::Key_Y, Qt::NoModifier, 'y'},
                       {Qt::Key_Up, Qt::AltModifier}}},
        TypeAheadCase{"Calculator",
                      [](TForm* f) {
                          // The keys multiply the starting 4 by 3 and accept. The case compares
                          // the two runs and does not spell out the product.
                          auto* c = new TPlusCalculatorDropdown(f);
                          c->SetFloatValue(4);
                          return c;
                      },
                      {kAltDown, {Qt::Key_Asterisk, Qt::NoModifier, '*'}, {Qt::Key_3, Qt::NoModifier, '3'},
                       {Qt::Key_Return}}},
        TypeAheadCase{"TimePicker",
                      [](TForm* f) {
                          auto* t = new TPlusTimePickerDropDown(f);
                          // PageUp moves the hour on by one, from 10 to 11, so the time text
                          // differs from the one at the start.
                          t->SetTime(EncodeTime(10, 20, 30, 0));
                          // a walking hand sets the hour only when its walk ends
                          t->Clock()->SetAnimation(false);
                          return t;
                      },
                      {kAltDown, {Qt::Key_PageUp}, {Qt::Key_Return}}},
        TypeAheadCase{"Detail",
                      [](TForm* f) {
                          auto* d = new TPlusDetailDropDown(f);
                          for (const char* c : {"Apple", "Banana", "Cherry"})
                              d->Items()->Add()->SetCaption(c);
                          // The first item is selected, so Down goes from "Apple" to the next one.
                          d->SetItemIndex(0);
                          return d;
                      },
                      {kAltDown, {Qt::Key_Down}, {Qt::Key_Return}}},
        TypeAheadCase{"ColourList",
                      [](TForm* f) {
                          auto* p = new TPlusColorPickerDropDown(f);
                          p->AddStandardColors();
                          // Begins on a known colour from the list; the reader below then compares
                          // the colour's number before and after.
                          p->SetSelectedColor(clBlack);
                          return p;
                      },
                      {kAltDown, {Qt::Key_Down}, {Qt::Key_Return}},
                      [](TPlusCustomDropDown* d) {
                          return IntToStr(static_cast<TPlusColorPickerDropDown*>(d)->SelectedColor());
                      }},
        TypeAheadCase{"ImagePicker",
                      [](TForm* f) {
                          auto* p = new TPlusImagePickerDropDown(f);
                          p->SetImages(TypeAheadImages(f));
                          p->AddImageListItems();
                          for (int i = 0; i < 3; ++i)
                              p->Items()->GetItem(i)->SetCaption(String(1, char('A' + i)));
                          // The captions are A, B and C in the order of the images, and the
                          // selection starts at index 0. The reader returns the index, so a move
                          // to the second picture shows as 1.
                          p->SetItemIndex(0);
                          return p;
                      },
                      {kAltDown, {Qt::Key_Down}, {Qt::Key_Return}},
                      [](TPlusCustomDropDown* d) {
                          return IntToStr(static_cast<TPlusImagePickerDropDown*>(d)->ItemIndex());
                      }},
        TypeAheadCase{"MultiColumn",
                      [](TForm* f) {
                          auto* d = new TPlusMultiColumnDropDown(f);
                          TypeAheadRows<TPlusMultiColumnDropDown, PlusMultiColumnDropDown::TDropDownItem>(d);
                          return d;
                      },
                      {kAltDown, {Qt::Key_Down}, {Qt::Key_Return}}},
        TypeAheadCase{"Grid",
                      [](TForm* f) {
                          auto* d = new TPlusGridDropDown(f);
                          TypeAheadRows<TPlusGridDropDown, PlusCustomGridDropDown::TDropDownItem>(d);
                          return d;
                      },
                      {kAltDown, {Qt::Key_Down}, {Qt::Key_Return}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The calendar the date field opens, when it is shown.
QCalendarWidget* ShownCalendar(TPlusDateTimePicker* p)
{
    // Searches all levels below the picker and skips calendars that exist but are hidden. Returns
    // nullptr when none is on the screen, which the tests use as the sign for closed.
    for (QCalendarWidget* c : p->Host()->findChildren<QCalendarWidget*>())
        if (c->isVisible())
            return c;
    return nullptr;
}

TEST(DateTimePickerKeys, AltDownAndF4OpenTheCalendar)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 300);
    auto* p = new TPlusDateTimePicker(form);
    p->SetParent(form);
    p->SetBounds(20, 20, 240, 23);
    p->SetKind(dkDate);
    p->SetDateTime(EncodeDate(2026, 12, 10));
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
    p->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return p->Focused(); }));

    // Both keys go through the same steps. The date is set back at the end of each pass, so the
    // second key also starts from the 10th.
    for (const UserKey& opening : {kAltDown, UserKey{Qt::Key_F4}}) {
        PressOn(p->Host(), opening);
        ASSERT_TRUE(WaitFor([&] { return ShownCalendar(p) != nullptr; })) << "the calendar opens";
        // Plain Down steps a field of the date, so Alt+Down could have done both; the unchanged
        // date shows that it only opened the calendar.
        EXPECT_EQ(p->Date(), EncodeDate(2026, 12, 10)) << "no field is stepped";
        // a day picked with the keys in the calendar
        QCalendarWidget* calendar = ShownCalendar(p);
        // Compares the windows and not the widgets, because the keyboard focus may be on a child
        // inside the calendar.
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == calendar->window(); }));
        // Right goes from the 10th to the 11th, and Return takes that day and closes the calendar.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return ShownCalendar(p) == nullptr; }));
        EXPECT_EQ(p->Date(), EncodeDate(2026, 12, 11));
        p->SetDateTime(EncodeDate(2026, 12, 10));
        // The next opening key is sent to the picker, so the focus must have come back from the
        // calendar first.
        ASSERT_TRUE(WaitFor([&] { return p->Focused(); }));
    }

    // Esc closes the calendar and keeps the date; plain Down still steps the field
    PressOn(p->Host(), kAltDown);
    ASSERT_TRUE(WaitFor([&] { return ShownCalendar(p) != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return ShownCalendar(p) == nullptr; }));
    EXPECT_EQ(p->Date(), EncodeDate(2026, 12, 10));
    ASSERT_TRUE(WaitFor([&] { return p->Focused(); }));
    const TDateTime before = p->Date();
    QTest::keyClick(p->Host(), Qt::Key_Down);
    // Checks only that the date has changed, since which field steps depends on where the caret
    // is.
    EXPECT_NE(p->Date(), before);
    EXPECT_EQ(ShownCalendar(p), nullptr);
    delete form;
}

TEST(ColourListScrollBar, TheListShowsItsScrollBarBesideTheItems)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 300);
    auto* p = new TPlusColorPickerDropDown(form);
    p->SetParent(form);
    p->SetBounds(20, 20, 200, 21);
    p->AddStandardColors();
    p->SetItemIndex(0);
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
    p->SetFocus();
    PressOn(p->Host(), kAltDown);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == p->DropDownForm()->Host(); }));
    TPlusCustomItemSelector* list = p->ItemSelector();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Items()->Count(), 16);
    const TSize panel = list->GetPanelSize();
    EXPECT_GT(panel.cy, list->ClientHeight()) << "16 rows are taller than the 200-pixel pop-up";
    EXPECT_TRUE(list->VertScrollBarVisible());
    EXPECT_GE(list->ClientWidth(), panel.cx) << "the bar comes beside the items, not over them";
    // The width is the largest of the minimum of 80, the items' own width and the edit's width.
    // The bar's width comes on top, so that it takes nothing from the items.
    EXPECT_EQ(p->DropDownForm()->Width(), std::max({80, panel.cx, p->Width()}) + GetSystemMetrics(SM_CXVSCROLL))
        << "the pop-up as wide as the edit at least, and grown by the bar";

    QScrollBar* bar = nullptr;
    // The list may also have hidden or horizontal bars; only a visible vertical one counts as the
    // bar the user sees.
    for (QScrollBar* b : list->Host()->findChildren<QScrollBar*>())
        if (b->isVisible() && b->orientation() == Qt::Vertical)
            bar = b;
    ASSERT_NE(bar, nullptr) << "the user sees the scroll bar";
    // a click on its lower arrow scrolls by a row; End scrolls down to White
    EXPECT_EQ(list->ScrollPosition(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, quelmtest::ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center());
    EXPECT_TRUE(WaitFor([&] { return list->ScrollPosition() > 0; }));
    // One click on the arrow moves the list by the height of an item, taken here from the first
    // item.
    EXPECT_EQ(list->ScrollPosition(), list->Items()->Items(0)->ItemRect.Height());
    EXPECT_TRUE(p->IsDroppedDown());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(p->ItemIndex(), 15);
    const TRect last = list->Items()->Items(15)->ItemRect;
    // Item rectangles are in list coordinates, so the scroll position is subtracted to see where
    // the last row ends in the visible area.
    EXPECT_LE(last.Bottom - list->ScrollPosition(), list->ClientHeight()) << "White in view";
    // The native bar and the list each keep a position; after scrolling by the keyboard they must
    // still agree.
    EXPECT_EQ(bar->value(), list->ScrollPosition());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(p->IsDroppedDown());
    EXPECT_EQ(p->SelectedColor(), TColor(clWhite));
    delete form;
}

TEST(GridDropDownRelays, LinksAndColumnMovesInTheListReachTheDropDown)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 300);
    auto* d = new TPlusGridDropDown(form);
    d->SetParent(form);
    d->SetBounds(20, 20, 240, 21);
    d->Columns()->Add()->Header = "City";
    d->Columns()->Add()->Header = "Country";
    // The first cell holds a link as markup. The event handlers receive its target, "go:berlin",
    // and not the visible word.
    static const char* const cities[][2] = {
        {"<a href=\"go:berlin\">Berlin</a>", "DE"}, {"Arles", "FR"}, {"Paris", "FR"}};
    for (const auto& city : cities) {
        auto* it = d->Items()->Add();
        it->Text()->Add(city[0]);
        it->Text()->Add(city[1]);
    }
    d->UpdateLookupList();
    d->ColumnMoving = true;
    std::vector<String> events;
    bool ignoredActivation = false;
    // The handler gets the row first and then the column, while the log writes the column first:
    // "enter 0,1" is column 0, row 1.
    d->OnGridAnchorEnter = [&](TObject*, int row, int col, const String& a) {
        events.push_back("enter " + IntToStr(col) + "," + IntToStr(row) + " " + a);
    };
    d->OnGridAnchorExit = [&](TObject*, int, int, const String&) { events.push_back("exit"); };
    d->OnGridAnchorClick = [&](TObject*, int row, int col, String a, bool& autoHandle) {
        events.push_back("click " + IntToStr(col) + "," + IntToStr(row) + " " + a);
        // Read inside the handler, because the flag is raised only while the handler runs; after
        // the click the test finds it cleared again.
        ignoredActivation = d->DropDownForm()->IgnoreActivation;
        autoHandle = false;
    };
    d->OnGridColumnMoving = [&](TObject*, int col, bool& allow) {
        events.push_back("column moving " + IntToStr(col));
        // Refuses the move, so the check at the end finds the columns in their old order.
        allow = false;
    };
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
    d->SetFocus();
    PressOn(d->Host(), kAltDown);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == d->DropDownForm()->Host(); }));
    auto* list = d->GetGrid();
    EXPECT_FALSE(d->BalloonReady());

    // the pointer over the pop-up's window, at a point of the list
    QWidget* popup = d->DropDownForm()->Host();
    // The mouse events go to the pop-up's window, so points of the list are converted to that
    // window's coordinates first.
    auto at = [&](QPoint p) { return list->Host()->mapTo(popup, p); };
    auto moveTo = [&](QPoint p) {
        // Sent to the native window and then delivered by processEvents, so that the event log is
        // up to date when moveTo returns.
        QTest::mouseMove(popup->windowHandle(), at(p));
        QApplication::processEvents();
    };
    // Row 0 is the header, so row 1 is the line with the link. The other cell, column 1 in row 3,
    // holds plain text and is the place to leave the link for.
    const TRect link = list->CellRect(0, 1);
    const TRect plain = list->CellRect(1, 3);
    const int y = (link.Top + link.Bottom) / 2;
    int linkX = -1;
    // Walks one pixel at a time until the first event arrives, because the place of the link
    // within the cell depends on the font. The initial -1 means that it was not found.
    for (int x = link.Left + 1; x < link.Right && linkX < 0; ++x) {
        moveTo(QPoint(x, y));
        if (!events.empty())
            linkX = x;
    }
    ASSERT_GE(linkX, 0) << "the link is found by walking across its cell";
    EXPECT_TRUE(d->BalloonReady()) << "set up by the first move over the list";
    // Leaving the link first produces the exit event, so the log starts with enter and exit before
    // the click adds its own entries. The click lands 2 pixels inside the link.
    moveTo(QPoint(plain.Left + 8, (plain.Top + plain.Bottom) / 2));
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, at(QPoint(linkX + 2, y)));
    auto has = [&](const char* e) { return std::find(events.begin(), events.end(), String(e)) != events.end(); };
    // ASSERT, because the next two lines index into the list.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "enter 0,1 go:berlin");
    EXPECT_EQ(events[1], "exit");
    EXPECT_TRUE(has("click 0,1 go:berlin"));
    EXPECT_TRUE(ignoredActivation) << "a window the handler opens leaves the pop-up open";
    EXPECT_FALSE(d->DropDownForm()->IgnoreActivation);

    // a header dragged onto the next column asks first; the refusal keeps the columns
    if (!d->IsDroppedDown()) {
        QTest::qWait(300);
        PressOn(d->Host(), kAltDown);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == d->DropDownForm()->Host(); }));
    }
    events.clear();
    const TRect h0 = list->CellRect(0, 0), h1 = list->CellRect(1, 0);
    const QPoint from((h0.Left + h0.Right) / 2, (h0.Top + h0.Bottom) / 2);
    const QPoint to((h1.Left + h1.Right) / 2, (h1.Top + h1.Bottom) / 2);
    QTest::mousePress(popup->windowHandle(), Qt::LeftButton, {}, at(from));
    // Five moves in equal parts from the middle of one header to the middle of the next, since a
    // single jump would be less like a drag. The last one, 5/5, ends exactly on the target.
    for (int i = 1; i <= 5; ++i)
        moveTo(from + (to - from) * i / 5);
    QTest::mouseRelease(popup->windowHandle(), Qt::LeftButton, {}, at(to));
    EXPECT_TRUE(has("column moving 0"));
    // The first header is still "City", so the refusal has kept the column where it was.
    EXPECT_EQ(list->Cells(0, 0), "City");
    delete form;
}

} // namespace

// Return while the clock's hand walks to the next hour accepts that hour at once; the hand
// stops with the pop-up and writes nothing after it has closed. Esc during a walk keeps the
// time of opening, also later.
TEST(TimePickerAnimation, ClosingDuringAWalkEndsItWithoutLaterWrites)
{
    for (const bool accept : {true, false}) {
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(100, 100, 400, 300);
        auto* t = new TPlusTimePickerDropDown(form);
        t->SetParent(form);
        t->SetBounds(20, 20, 200, 21);
        t->SetTime(EncodeTime(10, 20, 30, 0));
        // The test depends on the animation being on by default; without a walking hand there
        // would be nothing to interrupt.
        ASSERT_TRUE(t->Clock()->Animation());
        form->Show();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
        t->SetFocus();
        PressOn(t->Host(), kAltDown);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == t->DropDownForm()->Host(); }));
        PressOn(QApplication::focusWidget(), {Qt::Key_PageUp});
        // Makes sure that the closing key below arrives in the middle of a walk and not after its
        // end.
        ASSERT_TRUE(t->Clock()->AnimationTimer()->Enabled()) << "the hand walks";
        PressOn(QApplication::focusWidget(), {accept ? Qt::Key_Return : Qt::Key_Escape});
        EXPECT_FALSE(t->IsDroppedDown());
        // PageUp aims at the next hour. Return takes that target, 11, although the hand has not
        // arrived, and Esc goes back to 10.
        const String want = accept ? "11:20:30" : "10:20:30";
        EXPECT_EQ(t->GetText(), want) << accept;
        int written = 0;
        // Attached only after the pop-up has closed, so the change made by accepting is not
        // counted and any count means a late write.
        t->OnTimeChange = [&](TObject*) { ++written; };
        QTest::qWait(150); // longer than a walk takes
        EXPECT_EQ(t->GetText(), want) << accept;
        EXPECT_EQ(written, 0) << accept;
        EXPECT_FALSE(t->Clock()->AnimationTimer()->Enabled());
        delete form;
    }
}

// In the time picker's open pop-up the time field has the keyboard; Alt+Up and Alt+Down there
// close the pop-up (as in the edit) and step no hour: the time stays what it was, use after use.
TEST(TimePickerAltArrows, AltUpAndDownInTheOpenTimeFieldCloseThePopupAndKeepTheHour)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 300);
    auto* t = new TPlusTimePickerDropDown(form);
    t->SetParent(form);
    t->SetBounds(20, 20, 200, 21);
    t->SetTime(EncodeTime(10, 20, 30, 0));
    // Puts the time field into the pop-up, the widget whose arrow keys are tested here.
    t->ShowTimePicker = true;
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
    // Three rounds on the same picker, so a change of the hour or a state left over from one
    // closing would show in the next round.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
        t->SetFocus();
        PressOn(t->Host(), kAltDown);
        ASSERT_TRUE(WaitFor([&] { return t->IsDroppedDown() && QApplication::activeWindow() == t->DropDownForm()->Host(); }));
        // The focused widget must be the time field itself; a key sent elsewhere could close the
        // pop-up without testing the field.
        ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->inherits("QDateTimeEdit"));
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        EXPECT_TRUE(WaitFor([&] { return !t->IsDroppedDown(); })) << key;
        EXPECT_EQ(t->GetText(), "10:20:30") << key;
    }
    delete form;
}

// The drop-downs that complete from a list, typed into one key at a time: once the text matches
// nothing it stays as typed with the caret at its end, and the next keys go on from there
// (Backspace, Delete and a selection work as in an edit).
TEST(CompletionThatStopsMatching, TheTypedTextStaysWithTheCaretAtItsEnd)
{
    struct Step {
        const char* keys; // characters; '\b' Backspace, '\x7f' Delete, '\x01' Ctrl+A, '\x02' End
        // The whole text of the edit, including the part the completion has added after the caret.
        const char* text;
        // With a completion the caret stays behind the typed letters and the added part follows
        // it: "Paris" with caret 1 means that only the P was typed.
        int caret;
    };
    struct Case {
        const char* name;
        std::function<TPlusCustomDropDown*(TForm*)> make;
        std::vector<Step> steps;
    };
    // Starts on "Bremen", so the first step has to clear the text with Ctrl+A and Backspace before
    // it types.
    const auto detail = [](TForm* f) -> TPlusCustomDropDown* {
        auto* d = new TPlusDetailDropDown(f);
        for (const char* c : {"Arles", "Bremen", "Paris"})
            d->Items()->Add()->SetCaption(c);
        d->SetItemIndex(1);
        return d;
    };
    const auto multi = [](TForm* f) -> TPlusCustomDropDown* {
        auto* d = new TPlusMultiColumnDropDown(f);
        TypeAheadRows<TPlusMultiColumnDropDown, PlusMultiColumnDropDown::TDropDownItem>(d);
        return d;
    };
    const auto grid = [](TForm* f) -> TPlusCustomDropDown* {
        auto* d = new TPlusGridDropDown(f);
        TypeAheadRows<TPlusGridDropDown, PlusCustomGridDropDown::TDropDownItem>(d);
        return d;
    };
    // the rows of TypeAheadRows: Arles, Brno, Osaka
    const std::vector<Case> cases{
        {"detail", detail, {{"\x01\bP", "Paris", 1}, {"a", "Paris", 2}, {"x", "Pax", 3}, {"y", "Paxy", 4},
                            {"\b\b", "Pa", 2}, {"r", "Paris", 3}, {"\x02 \xB5", "Paris \xB5", 7}}},
        {"multi-column", multi, {{"\x01\bB", "Brno", 1}, {"a", "Ba", 2}, {"d", "Bad", 3}, {"\b", "Ba", 2},
                                 {"\x02 \xB5", "Ba \xB5", 4}}},
        {"grid", grid, {{"\x01\bO", "Osaka", 1}, {"x", "Ox", 2}, {"y", "Oxy", 3}, {"\x01\x7f" "a", "arles", 1},
                        {"\x02 \xB5", "arles \xB5", 7},
                        {"\b\b\b", "arle", 4}}},
    };
    for (const Case& c : cases) {
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(100, 100, 400, 300);
        TPlusCustomDropDown* d = c.make(form);
        d->SetParent(form);
        d->SetBounds(20, 20, 200, 21);
        form->Show();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
        d->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return d->Focused(); }));
        // Collects the keys of all steps so far, because each step continues from the state the
        // one before it has left.
        String typed;
        for (const Step& s : c.steps) {
            for (const char* k = s.keys; *k; ++k) {
                switch (*k) {
                case '\b': QTest::keyClick(d->Host(), Qt::Key_Backspace); break;
                case '\x7f': QTest::keyClick(d->Host(), Qt::Key_Delete); break;
                case '\x01': QTest::keyClick(d->Host(), Qt::Key_A, Qt::ControlModifier); break;
                case '\x02': QTest::keyClick(d->Host(), Qt::Key_End); break;
                default:
                    // The cast matters where char is signed: the byte 0xB5 would be negative there
                    // and pass as less than 0x80.
                    if ((unsigned char)*k < 0x80)
                        QTest::keyClick(d->Host(), *k);
                    else // a letter of the code page beyond ASCII
                        QTest::sendKeyEvent(QTest::Click, d->Host(), Qt::Key(uchar(*k)), QString(QChar(uchar(*k))),
                                            Qt::NoModifier);
                    break;
                }
            }
            typed += s.keys;
            EXPECT_EQ(d->EditText(), s.text) << c.name << " after " << typed;
            EXPECT_EQ(d->SelStart(), s.caret) << c.name << " after " << typed;
        }
        delete form;
    }
}

// The text fields of the drop-downs take every letter a European user types or pastes, around
// letters of the code page and in the middle of the text; a number field refuses them.
TEST(DropDownUserKeys, TextFieldsTakeLettersBeyondTheCodePage)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 200);
    auto* multi = new TPlusMultiColumnDropDown(form);
    auto* detail = new TPlusDetailDropDown(form);
    auto* plain = new TPlusCustomDropDown(form);
    auto* upper = new TPlusCustomDropDown(form);
    auto* number = new TPlusCustomDropDown(form);
    // The five fields differ in what they do with typed text: two complete from a list, one is
    // plain, one turns letters into capitals and one takes whole numbers.
    upper->SetEditRule(erUpperCase);
    number->SetEditRule(erInteger);
    int y = 10;
    for (TPlusCustomDropDown* d : std::initializer_list<TPlusCustomDropDown*>{multi, detail, plain, upper, number}) {
        d->SetParent(form);
        d->SetBounds(10, y, 200, 21);
        y += 30;
    }
    multi->Columns()->Add()->Header = "Name";
    // The entry is the same word without its special letters, so the typed text has no match in
    // the list and must come through unchanged.
    multi->Items()->Add()->Text()->Add("lodz");
    multi->UpdateLookupList();
    // Matches the first letters typed, G, d and a, so a completion can be on offer when the ń
    // arrives. That letter must replace the offered rest and not be lost.
    detail->Items()->Add()->SetCaption("Gdansk");
    form->Show();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
    auto type = [](TPlusCustomDropDown* d, const QString& text) {
        for (QChar c : text) {
            // The character travels as the event's text, with no key code, so letters without a
            // key of their own can be sent as well.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(d->Host(), &press);
            QApplication::sendEvent(d->Host(), &release);
        }
        QApplication::processEvents();
    };
    struct Case {
        TPlusCustomDropDown* d;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {multi, "łódź", "łódź"},   {detail, "Gdańsk", "Gdańsk"}, {plain, "Ωμέγα ok", "Ωμέγα ok"},
        {upper, "żółw", "ŻÓŁW"},   {number, "1ł2", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.d->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return c.d->Focused(); }));
        type(c.d, QString::fromUtf8(c.typed));
        // Read as UTF-16 and compared as UTF-8, so letters beyond the code page are compared as
        // they are.
        EXPECT_EQ(QString::fromStdU16String(c.d->WideText()).toStdString(), c.shown);
    }
    // typed in the middle and pasted: the letters around stay
    plain->SetFocus();
    // Replaces what the loop has typed into this field before the test of inserting begins.
    plain->SelectAll();
    type(plain, QString::fromUtf8("Łź"));
    // Position 1 lies between the two letters, so the o goes in the middle and "Łź" becomes "Łoź".
    plain->SetSelStart(1);
    type(plain, "o");
    EXPECT_EQ(QString::fromStdU16String(plain->WideText()).toStdString(), "Łoź");
    QGuiApplication::clipboard()->setText(QString::fromUtf8("ść"));
    // Position 3 is the end of "Łoź", so the pasted letters are appended there.
    plain->SetSelStart(3);
    QTest::keyClick(plain->Host(), Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(QString::fromStdU16String(plain->WideText()).toStdString(), "Łoźść");
    delete form;
}

// A whole-number field holding 4 with "1.5" typed in real key events and left with Tab: the field
// shows 4 again, the balloon naming "1.5" and saying it takes whole numbers only stays up past the
// focus change (shown before the edit let the focus go, it went with it) and goes with the next key
// elsewhere; typed again, Esc puts 4 back without leaving.
TEST(DropDownUserKeys, AWholeNumberLeftHoldingADecimalSeparatorIsSaidInABalloon)
{
    UserKeysForm f;
    // The fixture sets up a money field, so prefix, suffix and rule are replaced before the whole
    // number goes in.
    f.d->SetTextPrefix("");
    f.d->SetTextSuffix("");
    f.d->SetEditRule(erInteger);
    f.d->SetIntValue(4);
    std::vector<String> said;
    // Collects each refusal, so the test can check that typing raises none and that leaving the
    // field raises exactly one.
    f.d->OnRefusedText = [&](TObject*, const String& why) { said.push_back(why); };
    f.d->SelectAll();
    QTest::keyClicks(f.d->Host(), "1.5");
    EXPECT_TRUE(said.empty()) << "no key refused";
    QTest::keyClick(f.d->Host(), Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return f.next->Focused(); }));
    // Leaving has put the last valid number back; the refused "1.5" lives on only in the message.
    EXPECT_EQ(f.d->GetText(), "4");
    EXPECT_EQ(f.d->GetFloatValue(), 4);
    ASSERT_EQ(said.size(), 1u);
    // Five characters are the text 1.5 with its two quotation marks.
    EXPECT_EQ(said[0].substr(0, 5), "\"1.5\"") << said[0];
    EXPECT_NE(said[0].find("takes whole numbers only"), String::npos) << said[0];
    EXPECT_EQ(f.d->Balloon().Text, said[0]);
    // Handles the events still waiting after the change of focus, so a balloon that goes with the
    // old focus would be gone by the next line.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.d->Balloon().Shown);
    QTest::keyClick(f.next->Host(), Qt::Key_7);
    EXPECT_FALSE(f.d->Balloon().Shown);
    f.d->SetFocus();
    EXPECT_TRUE(WaitFor([&] { return f.d->Focused(); }));
    f.d->SelectAll();
    QTest::keyClicks(f.d->Host(), "1.5");
    // While the field keeps the focus the text stays as typed; it is put back on leaving or, as
    // here, by Esc.
    EXPECT_EQ(f.d->GetText(), "1.5");
    QTest::keyClick(f.d->Host(), Qt::Key_Escape);
    EXPECT_EQ(f.d->GetText(), "4");
    // After Esc the field holds a number again, so leaving it has nothing more to refuse.
    EXPECT_FALSE(f.d->HoldsNoNumber());
}
