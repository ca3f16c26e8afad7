// The spin edit and the edit-button editors, driven through real key and mouse events.
#include "components/grid/PSGEdit.h"
#include "components/grid/asgspin.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/DateUtils.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct EditorFixture : ::testing::Test {
    EditorFixture()
    {
        saved = FormatSettings();
        FormatSettings().DecimalSeparator = '.';
        FormatSettings().ThousandSeparator = ',';
        FormatSettings().DateSeparator = '/';
        FormatSettings().TimeSeparator = ':';
        FormatSettings().ShortDateFormat = "dd/mm/yyyy";
        FormatSettings().LongTimeFormat = "hh:nn:ss";
        form.SetBounds(0, 0, 300, 200);
    }
    ~EditorFixture() override
    {
        TPopupMenu::ChooseHook = nullptr;
        FormatSettings() = saved;
    }
    template <class T>
    T* Make()
    {
        auto* c = new T(&form);
        c->SetParent(&form);
        c->SetBounds(10, 10, 140, 24);
        return c;
    }
    void Focus(TWinControl* c)
    {
        form.Show();
        QApplication::setActiveWindow(form.Host());
        c->SetFocus();
    }
    static void Key(TWinControl* c, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(c->Host(), k, m); }
    static void Place(TCustomEdit* e, int start, int length = 0)
    {
        e->SetSelStart(start);
        e->SetSelLength(length);
    }
    TFormatSettings saved;
    TForm form{nullptr};
};

} // namespace

TEST_F(EditorFixture, IntegerSpinStepsWithinItsLimitsAndReadsBadTextSafely)
{
    auto* spin = Make<TPsgSpinEdit>();
    EXPECT_EQ(spin->Text(), "0");
    Focus(spin);
    struct Case {
        int min, max, start, inc;
        Qt::Key key;
        String expected;
    } cases[] = {
        {0, 100, 100, 1, Qt::Key_Up, "100"},    // held at the upper limit
        {0, 100, 0, 1, Qt::Key_Down, "0"},      // and at the lower
        {0, 0, 100, 1, Qt::Key_Up, "101"},      // equal limits: none
        {0, 0, -5, 1, Qt::Key_Down, "-6"},
        {0, 100, 50, 5, Qt::Key_PageUp, "55"},  // page keys step by Increment too
        {0, 100, 50, 5, Qt::Key_PageDown, "45"},
        {0, 100, 98, 5, Qt::Key_Up, "100"},
    };
    for (const Case& c : cases) {
        spin->MinValue = c.min;
        spin->MaxValue = c.max;
        spin->Increment = c.inc;
        spin->SetText(IntToStr(c.start));
        Key(spin, c.key);
        EXPECT_EQ(spin->Text(), c.expected) << c.start << " key " << c.key;
    }
    int keyDowns = 0;
    spin->OnKeyDown = [&](TObject*, WORD& k, TShiftState) { keyDowns += k == VK_UP; };
    Key(spin, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(keyDowns, 0) << "the stepping keys never reach OnKeyDown";

    spin->MinValue = 7;
    spin->MaxValue = 100;
    spin->SetValue(42);
    spin->SetText("abc");
    EXPECT_EQ(spin->Value(), 42) << "a text that is no number reads as the value held before";
    spin->SetText("  ");
    EXPECT_EQ(spin->Value(), 0);
    spin->SetReadOnly(true);
    spin->SetText("10");
    spin->StepUp(false);
    EXPECT_EQ(spin->Text(), "10") << "a read-only spin does not step";
}

TEST_F(EditorFixture, TypedCharactersFollowTheTypeSeparatorsAndSignRules)
{
    auto* spin = Make<TPsgSpinEdit>();
    Focus(spin);
    struct Case {
        TPsgSpinType type;
        int precision;
        char decimal;
        String text;
        int selStart, selLength;
        Qt::Key key;
        String expected;
    } cases[] = {
        {sptNormal, 0, '.', "12", 2, 0, Qt::Key_5, "125"},
        {sptNormal, 0, '.', "12", 2, 0, Qt::Key_A, "12"},
        {sptNormal, 0, '.', "12", 2, 0, Qt::Key_Period, "12."},    // as typed; leaving refuses it
        {sptNormal, 0, '.', "12", 1, 0, Qt::Key_Comma, "1,2"},
        {sptNormal, 0, '.', "12", 2, 0, Qt::Key_Minus, "12-"},     // a sign as typed; taking it refuses it
        {sptNormal, 0, '.', "12", 0, 0, Qt::Key_Minus, "-12"},     // one in front
        {sptNormal, 0, '.', "-12", 0, 0, Qt::Key_Minus, "--12"},   // a second one too
        {sptNormal, 0, '.', "-12", 0, 1, Qt::Key_Minus, "-12"},    // typed over the selected one
        {sptNormal, 0, '.', "12", 2, 0, Qt::Key_Colon, "12"},      // time separator outside times
        {sptNormal, 0, '.', "12", 2, 0, Qt::Key_Slash, "12"},      // date separator outside dates
        {sptFloat, 0, '.', "1.5", 3, 0, Qt::Key_Period, "1.5."},   // a second separator as typed
        {sptFloat, 0, '.', "1.5", 1, 1, Qt::Key_Period, "1.5"},    // over the existing one
        {sptFloat, 0, '.', "15", 1, 0, Qt::Key_Period, "1.5"},
        {sptFloat, 0, '.', "15", 1, 0, Qt::Key_Comma, "1,5"},      // taken as typed, read when taken
        {sptFloat, 0, ',', "15", 1, 0, Qt::Key_Comma, "1,5"},      // the forced decimal comma
        {sptFloat, 0, ',', "15", 1, 0, Qt::Key_Period, "1.5"},     // a point groups thousands then
        {sptFloat, 0, ',', "1,5", 3, 0, Qt::Key_Comma, "1,5,"},
        {sptFloat, 2, '.', "1.25", 4, 0, Qt::Key_7, "1.25"},       // precision reached
        {sptFloat, 2, '.', "1.25", 3, 1, Qt::Key_7, "1.27"},       // over a selected digit
        {sptFloat, 2, '.', "1.25", 0, 0, Qt::Key_3, "31.25"},      // left of the separator
        {sptFloat, 0, '.', "1.5", 2, 0, Qt::Key_Minus, "1.-5"},
        {sptTime, 0, '.', "10:20:30", 8, 0, Qt::Key_Colon, "10:20:30"}, // a third separator
        {sptTime, 0, '.', "10:20", 5, 0, Qt::Key_Colon, "10:20:"},
        {sptDate, 0, '.', "15/03", 5, 0, Qt::Key_Slash, "15/03/"},
        {sptDate, 0, '.', "15/03", 5, 0, Qt::Key_Colon, "15/03"},
        // the usual separators between a date's fields go in as its own ("25.12.2027")
        {sptDate, 0, '.', "15", 2, 0, Qt::Key_Period, "15/"},
        {sptDate, 0, '.', "15/03", 5, 0, Qt::Key_Minus, "15/03/"},
        {sptDate, 0, ',', "15", 2, 0, Qt::Key_Period, "15/"},
    };
    for (const Case& c : cases) {
        FormatSettings().DecimalSeparator = c.decimal;
        FormatSettings().ThousandSeparator = c.decimal == ',' ? '.' : ',';
        spin->MinValue = spin->MaxValue = 0;
        spin->MinFloatValue = spin->MaxFloatValue = 0;
        spin->SetSpinType(c.type);
        spin->SetPrecision(c.precision);
        spin->SetText(c.text);
        Place(spin, c.selStart, c.selLength);
        Key(spin, c.key);
        EXPECT_EQ(spin->Text(), c.expected) << c.text << " at " << c.selStart << " key " << c.key << " type " << c.type;
    }
    spin->SetSpinType(sptNormal);
    spin->EditorEnabled = false;
    spin->SetText("12");
    Place(spin, 2);
    Key(spin, Qt::Key_3);
    Key(spin, Qt::Key_Backspace);
    EXPECT_EQ(spin->Text(), "12") << "a disabled editor takes no typing";
    Key(spin, Qt::Key_Up);
    EXPECT_EQ(spin->Text(), "13") << "but steps";
}

// A number loaded from outside the range shows as it is and steps from itself: a step towards
// the range goes on from it, one away from it stays, and a typed number between it and the range
// counts as within. A cell holding -5 showed 0 and one Up wrote 0.10.
TEST_F(EditorFixture, ALoadedNumberOutsideTheRangeShowsAndStepsFromItself)
{
    auto* spin = Make<TPsgSpinEdit>();
    Focus(spin);
    struct Case {
        TPsgSpinType type;
        double loaded;
        Qt::Key key;
        String shown, stepped;
    } cases[] = {
        {sptFloat, -5, Qt::Key_Up, "-5.00", "-4.90"},
        {sptFloat, -5, Qt::Key_Down, "-5.00", "-5.00"},
        {sptFloat, 150, Qt::Key_Down, "150.00", "149.90"},
        {sptFloat, 150, Qt::Key_PageUp, "150.00", "150.00"},
        {sptFloat, 99.95, Qt::Key_Up, "99.95", "100.00"},
        {sptNormal, -5, Qt::Key_Up, "-5", "-4"},
        {sptNormal, 250, Qt::Key_Down, "250", "249"},
        {sptNormal, 250, Qt::Key_Up, "250", "250"},
    };
    for (const Case& c : cases) {
        spin->SetSpinType(c.type);
        spin->SetPrecision(c.type == sptFloat ? 2 : 0);
        if (c.type == sptFloat)
            spin->LoadFloatValue(c.loaded);
        else
            spin->LoadValue(int(c.loaded));
        EXPECT_EQ(spin->Text(), c.shown) << c.loaded;
        Key(spin, c.key);
        EXPECT_EQ(spin->Text(), c.stepped) << c.loaded << " key " << c.key;
    }
    spin->SetSpinType(sptFloat);
    spin->SetPrecision(2);
    spin->LoadFloatValue(-5);
    for (const auto& [value, within] : {std::pair{-5.0, true}, {-3.0, true}, {100.0, true}, {-5.01, false},
                                        {100.01, false}})
        EXPECT_EQ(spin->InRange(value), within) << value;
    spin->SetSpinType(sptFloat); // a new start forgets the loaded number
    spin->SetFloatValue(-5);
    EXPECT_EQ(spin->Text(), "0.00");
    EXPECT_FALSE(spin->InRange(-3));
}

// A value typed outside the range is refused as the edit is left, said (a balloon and the event
// naming the text and the range) and kept as typed to be put right, never brought to the range's
// end (150 typed over a range of 0 to 100 was left as 100); Esc puts back the value held before.
// One within the range is left as typed.
TEST_F(EditorFixture, AValueTypedOutsideTheRangeIsRefusedWhenTheEditIsLeft)
{
    auto* spin = Make<TPsgSpinEdit>();
    auto* other = Make<TPsgSpinEdit>();
    other->SetBounds(10, 50, 140, 24);
    std::vector<String> said;
    spin->OnValueRefused = [&](TObject*, const String& why) { said.push_back(why); };
    spin->OnValueClamped = [&](TObject*, const String& typed, const String&) { said.push_back("clamped " + typed); };
    struct Case {
        TPsgSpinType type;
        const char* typed;
        bool refused;
    } cases[] = {
        {sptNormal, "150", true},
        {sptNormal, "-7", true},
        {sptNormal, "42", false},
        {sptFloat, "150", true},
        {sptFloat, "100.01", true},
        {sptFloat, "99.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        said.clear();
        spin->SetSpinType(c.type);
        spin->SetPrecision(c.type == sptFloat ? 2 : 0);
        spin->MinValue = 0;
        spin->MaxValue = 100;
        spin->MinFloatValue = 0;
        spin->MaxFloatValue = 100;
        spin->SetValue(41);
        spin->SetFloatValue(41);
        Focus(spin);
        spin->SelectAll();
        QTest::keyClicks(spin->Host(), QString::fromLatin1(c.typed));
        other->SetFocus();
        EXPECT_EQ(spin->Text(), c.typed) << "kept as typed";
        if (!c.refused) {
            EXPECT_TRUE(said.empty()) << said.front();
            EXPECT_EQ(c.type == sptFloat ? spin->FloatValue() : spin->Value(), std::atof(c.typed));
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "\"" + String(c.typed) + "\" is no number here: it lies outside the field's range, 0 to 100");
        EXPECT_EQ(spin->Balloon().Text, said[0]);
        EXPECT_EQ(c.type == sptFloat ? spin->FloatValue() : spin->Value(), 41) << "the value held before";
        // shown as the focus left, it stays for the person to read, past the turn of the event
        // loop, and goes with the first key typed elsewhere (it stayed up while the next field
        // was edited)
        EXPECT_TRUE(spin->Balloon().Shown);
        QCoreApplication::processEvents();
        EXPECT_TRUE(spin->Balloon().Shown);
        QTest::keyClick(other->Host(), Qt::Key_7);
        EXPECT_FALSE(spin->Balloon().Shown);
        Focus(spin);
        Key(spin, Qt::Key_Escape);
        EXPECT_EQ(spin->Text(), c.type == sptFloat ? "41.00" : "41") << "Esc puts back the value held";
    }
}

// A second decimal separator or a sign in the middle of a decimal spin's number goes in as typed
// and Return says why the text is no number, where a beep alone let "1.5." go on as 1.5 and
// "1.5+1.25" as 1.5125 unheard.
TEST_F(EditorFixture, ASeparatorANumberSpinRefusesIsSaid)
{
    auto* spin = Make<TPsgSpinEdit>();
    for (const char* typed : {"1.5.", "1.5+1.25", "1.5-2"}) {
        spin->SetSpinType(sptFloat);
        spin->SetPrecision(0);
        spin->MaxValue = 100000;
        spin->MaxFloatValue = 100000;
        Focus(spin);
        spin->SelectAll();
        QTest::keyClicks(spin->Host(), QString::fromLatin1(typed));
        EXPECT_EQ(spin->Text(), typed);
        Key(spin, Qt::Key_Return);
        EXPECT_EQ(spin->Balloon().Text.rfind("\"" + String(typed) + "\" is no number here", 0), 0u)
            << spin->Balloon().Text;
    }
}

TEST_F(EditorFixture, FloatDateAndTimeStepByTheFieldUnderTheCaret)
{
    auto* spin = Make<TPsgSpinEdit>();
    Focus(spin);
    spin->SetSpinType(sptFloat);
    spin->SetPrecision(2);
    spin->SetFloatValue(1.25);
    EXPECT_EQ(spin->Text(), "1.25");
    Key(spin, Qt::Key_Up);
    EXPECT_EQ(spin->Text(), "1.35");
    Key(spin, Qt::Key_PageDown);
    EXPECT_EQ(spin->Text(), "0.35");
    Key(spin, Qt::Key_PageDown);
    EXPECT_EQ(spin->Text(), "0.00") << "clamped at MinFloatValue";
    spin->SetText("x");
    EXPECT_EQ(spin->FloatValue(), spin->MinFloatValue);

    spin->SetSpinType(sptDate);
    struct DateCase {
        String text;
        int caret;
        bool up;
        String expected;
    } dates[] = {
        {"15/03/2024", 4, true, "15/04/2024"},
        {"15/03/2024", 7, true, "15/03/2025"},
        {"15/03/2024", 0, true, "16/03/2024"},
        {"01/03/2024", 1, false, "29/02/2024"},
        {"31/01/2023", 3, true, "28/02/2023"}, // the month's last day at most
        {"15/03/2024", 8, false, "15/03/2023"},
    };
    for (const DateCase& c : dates) {
        spin->SetText(c.text);
        Place(spin, c.caret);
        Key(spin, c.up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(spin->Text(), c.expected) << c.text << " at " << c.caret;
        EXPECT_EQ(spin->SelStart(), c.caret) << "the caret stays in its field";
    }
    spin->SetText("29/02/2024");
    Place(spin, 8);
    EXPECT_THROW(spin->StepUp(false), EConvertError) << "no 29 February in 2025";
    spin->MinDateValue = EncodeDate(2024, 1, 1);
    spin->MaxDateValue = EncodeDate(2024, 12, 31);
    spin->SetText("31/12/2024");
    Place(spin, 0);
    Key(spin, Qt::Key_Up);
    EXPECT_EQ(spin->Text(), "31/12/2024");

    spin->MinDateValue = spin->MaxDateValue = 0;
    spin->SetSpinType(sptTime);
    struct TimeCase {
        String text;
        int caret;
        bool up;
        String expected;
    } times[] = {
        {"00:00:00", 0, false, "23:00:00"},
        {"23:30:00", 1, true, "00:30:00"},
        {"10:59:00", 3, true, "11:00:00"},
        {"10:00:00", 4, false, "09:59:00"},
        {"10:00:59", 6, true, "10:01:00"},
        {"00:00:00", 7, false, "23:59:59"},
    };
    for (const TimeCase& c : times) {
        spin->SetText(c.text);
        Place(spin, c.caret);
        Key(spin, c.up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(spin->Text(), c.expected) << c.text << " at " << c.caret;
    }
    spin->SetText("nonsense");
    EXPECT_EQ(spin->TimeValue(), 0.0);
    spin->ShowSeconds = false;
    spin->SetTimeValue(EncodeTime(9, 5, 0, 0));
    EXPECT_EQ(spin->Text(), "9:05");
}

TEST_F(EditorFixture, SpinButtonsLayOutAndRepeatWhileHeld)
{
    auto* pair = new TPsgSpinButton(&form);
    pair->SetParent(&form);
    pair->SetBounds(0, 0, 15, 25);
    EXPECT_EQ(pair->UpButton()->Height(), 12);
    EXPECT_EQ(pair->DownButton()->Top(), 11);
    EXPECT_EQ(pair->DownButton()->Height(), 14);
    pair->SetDirection(spHorizontal);
    EXPECT_EQ(pair->Width(), 20);
    EXPECT_EQ(pair->DownButton()->Left(), 0);
    EXPECT_EQ(pair->UpButton()->Left(), 11);

    auto* spin = Make<TPsgSpinEdit>();
    spin->MaxValue = 1000;
    Focus(spin);
    TPlusTimerSpeedButton* up = spin->Button()->UpButton();
    ASSERT_EQ(up->Parent(), spin->Button());
    EXPECT_GE(up->Width(), 10);
    QTest::mouseClick(up->Host(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(spin->Text(), "1") << "a short click steps once, at release";
    QTest::mousePress(up->Host(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::qWait(200);
    EXPECT_EQ(spin->Text(), "1") << "no repeat before 400 ms";
    QTRY_VERIFY_WITH_TIMEOUT(spin->Value() >= 3, 5000); // 400 ms, then 100 ms steps
    const int held = spin->Value();
    QTest::mouseRelease(up->Host(), Qt::LeftButton, {}, QPoint(4, 4));
    const int released = spin->Value();
    EXPECT_GE(released, held + 1) << "and once more at release";
    QTest::qWait(300);
    EXPECT_EQ(spin->Value(), released) << "the repeat stops with the release";
    QTest::mouseClick(spin->Button()->DownButton()->Host(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(spin->Value(), released - 1);
    EXPECT_TRUE(spin->Focused()) << "pressing a button leaves the focus on the edit";
}

TEST_F(EditorFixture, UnitEditSplitsTheValueAtTheFirstMatchingUnit)
{
    auto* edit = Make<TPsgUnitEditBtn>();
    struct Case {
        std::vector<String> units;
        String value;
        String text, unit;
    } cases[] = {
        {{"kg", "g"}, "12kg", "12", "kg"},
        {{"kg", "g"}, "12g", "12", "g"},
        {{"kg", "g"}, "12 lb", "old", "u"},  // nothing matches: both kept
        {{"g", "kg"}, "3kg", "3k", "g"},     // list order wins
        {{"m"}, "m", "", "m"},
        {{"m"}, "mm", "old", "u"},           // the first occurrence must end the value
        {{}, "5kg", "old", "u"},
    };
    for (const Case& c : cases) {
        edit->Units()->Clear();
        for (const String& u : c.units)
            edit->Units()->Add(u);
        edit->SetText("old");
        edit->SetUnitID("u");
        edit->SetValueWithUnit(c.value);
        EXPECT_EQ(edit->Text(), c.text) << c.value;
        EXPECT_EQ(edit->UnitID(), c.unit) << c.value;
        EXPECT_EQ(edit->GetValueWithUnit(), c.text + c.unit);
    }
    EXPECT_TRUE(edit->RightAlign());
    EXPECT_EQ(edit->UnitSpace(), 20);
}

TEST_F(EditorFixture, UnitChooserAndButtonFireTheirEventsInOrder)
{
    auto* edit = Make<TPsgUnitEditBtn>();
    edit->Units()->Add("kg");
    edit->Units()->Add("g");
    edit->SetUnitID("kg");
    Focus(edit);
    std::vector<String> events;
    edit->OnClickBtn = [&](TObject* s) { events.push_back(s == edit ? "click(edit)" : "click(other)"); };
    edit->OnUnitChanged = [&](TObject*, String u) { events.push_back("unit " + u); };
    int choose = 0;
    std::vector<String> captions;
    TPopupMenu::ChooseHook = [&](TPopupMenu* m) -> TMenuItem* {
        captions.clear();
        for (int i = 0; i < m->Items()->Count(); ++i)
            captions.push_back(m->Items()->Items(i)->Caption());
        return m->Items()->Items(choose);
    };
    choose = 0; // the unit already shown
    QTest::mouseClick(edit->ButtonHolder()->Button()->Host(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(captions, (std::vector<String>{"kg", "g"}));
    choose = 1;
    Key(edit, Qt::Key_F4);
    Key(edit, Qt::Key_F4, Qt::AltModifier); // nothing
    EXPECT_EQ(events, (std::vector<String>{"click(edit)", "click(edit)", "unit g"}));
    EXPECT_EQ(edit->GetValueWithUnit(), "0g");
    edit->Perform(WM_COMMAND, 3, 0); // outside the units
    edit->Perform(WM_COMMAND, MAKEWPARAM(1, EN_CHANGE), 0);
    EXPECT_EQ(edit->UnitID(), "g");
}

TEST_F(EditorFixture, EditButtonFiresOnReleaseAndF4AndKeepsTypingOutWhenDisabled)
{
    auto* edit = Make<TPsgEditBtn>();
    edit->SetButtonCaption("...");
    Focus(edit);
    std::vector<TObject*> senders;
    edit->OnClickBtn = [&](TObject* s) { senders.push_back(s); };
    TPlusSpeedButton* button = edit->ButtonHolder()->Button();
    QTest::mousePress(button->Host(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(senders.empty());
    QTest::mouseRelease(button->Host(), Qt::LeftButton, {}, QPoint(200, 200)); // outside
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], edit->ButtonHolder());
    Key(edit, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(senders.size(), 1u) << "Ctrl+F4 is not the button";
    edit->OnKeyDown = [](TObject*, WORD& k, TShiftState) {
        if (k == VK_F4)
            k = 0;
    };
    Key(edit, Qt::Key_F4);
    EXPECT_EQ(senders.size(), 1u) << "OnKeyDown took the key";
    edit->OnKeyDown = nullptr;
    Key(edit, Qt::Key_F4);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[1], edit);

    edit->SetText("ab");
    Place(edit, 2);
    Key(edit, Qt::Key_C);
    EXPECT_EQ(edit->Text(), "abc");
    edit->EditorEnabled = false;
    Key(edit, Qt::Key_D);
    EXPECT_EQ(edit->Text(), "abc");
    QTest::mouseClick(button->Host(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(senders.size(), 3u) << "the button still works";

    // the holder sits at the right edge and the text keeps clear of it
    EXPECT_EQ(edit->ButtonHolder()->Left() + edit->ButtonHolder()->Width(), edit->Width() - 5);
    RECT r{};
    edit->Perform(EM_GETRECT, 0, LPARAM(&r));
    EXPECT_EQ(r.right, edit->ClientWidth() - edit->ButtonHolder()->Width() - 5);
    edit->SetBounds(10, 10, 140, 4);
    EXPECT_EQ(edit->Height(), edit->MinimumHeight()) << "grows back to its minimum height";
}

// Pictures of the editors for a person to look at: QUELM_SHOTS=dir writes them there.
TEST_F(EditorFixture, EditorsRenderForALook)
{
    const char* dir = std::getenv("QUELM_SHOTS");
    auto* spin = Make<TPsgSpinEdit>();
    spin->SetSpinType(sptFloat);
    spin->SetPrecision(2);
    spin->SetFloatValue(12.5);
    auto* date = Make<TPsgSpinEdit>();
    date->SetBounds(10, 40, 140, 24);
    date->SetSpinType(sptDate);
    date->SetDateValue(EncodeDate(2024, 3, 15));
    auto* btn = Make<TPsgEditBtn>();
    btn->SetBounds(10, 70, 140, 24);
    btn->SetButtonCaption("...");
    btn->SetText("C:\\data");
    auto* unit = Make<TPsgUnitEditBtn>();
    unit->SetBounds(10, 100, 140, 24);
    unit->Units()->Add("kg");
    unit->SetText("12.5");
    unit->SetUnitID("kg");
    auto* hspin = Make<TPsgSpinEdit>();
    hspin->SetBounds(160, 10, 120, 24);
    hspin->SetDirection(spHorizontal);
    hspin->SetValue(42);
    form.Show();
    QApplication::processEvents();
    const QImage shot = form.Host()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (dir)
        shot.save(QString::fromUtf8(dir) + "/editors.png");
}

// A whole-number spin holding 40, typed into and left, in both conventions: the text stays as
// typed; a grouping is read ("1,500" is 1500); a decimal separator or a separator no grouping puts
// there is refused with a beep, a balloon and the event naming the reason, the value read stays
// 40 (the separator refused at the key made 15 of "1.5"), and Esc puts 40 back. Return says it
// too, the edit keeping the focus.
TEST_F(EditorFixture, AWholeNumberSpinKeepsASeparatorAsTypedAndRefusesWhatIsNoWholeNumber)
{
    auto* spin = Make<TPsgSpinEdit>();
    auto* other = Make<TPsgSpinEdit>();
    other->SetBounds(10, 50, 140, 24);
    std::vector<String> said;
    spin->OnValueRefused = [&](TObject*, const String& why) { said.push_back(why); };
    struct Case {
        char decimal;
        const char* typed;
        const char* why; // the start of the reason; "" when taken
        int value;
    } cases[] = {
        {'.', "1.5", "\"1.5\" is no number here: this field takes whole numbers only, and \".\"", 40},
        {'.', "1,5", "\"1,5\" is no number here: \".\" is the decimal separator, and \",\" groups", 40},
        {'.', "1.500", "\"1.500\" is no number here: this field takes whole numbers only", 40},
        {'.', "-12,34,5", "\"-12,34,5\" is no number here", 40},
        {'.', "1,500", "", 1500},
        {'.', "-2,000", "", -2000},
        {',', "1,5", "\"1,5\" is no number here: this field takes whole numbers only, and \",\"", 40},
        {',', "1.5", "\"1.5\" is no number here: \",\" is the decimal separator, and \".\" groups", 40},
        {',', "1.500", "", 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.typed) + " with \"" + String(1, c.decimal) + "\" for decimals");
        FormatSettings().DecimalSeparator = c.decimal;
        FormatSettings().ThousandSeparator = c.decimal == ',' ? '.' : ',';
        said.clear();
        spin->SetSpinType(sptNormal);
        spin->MinValue = -100000;
        spin->MaxValue = 100000;
        spin->SetValue(40);
        Focus(spin);
        spin->SelectAll();
        QTest::keyClicks(spin->Host(), QString::fromLatin1(c.typed));
        EXPECT_EQ(spin->Text(), c.typed) << "every key taken";
        other->SetFocus();
        EXPECT_EQ(spin->Text(), c.typed) << "kept as typed";
        EXPECT_EQ(spin->Value(), c.value);
        EXPECT_EQ(spin->NoNumberWhy().substr(0, std::string(c.why).size()), c.why);
        if (!*c.why) {
            EXPECT_TRUE(said.empty()) << said.front();
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].substr(0, std::string(c.why).size()), c.why);
        EXPECT_EQ(spin->Balloon().Text, said[0]);
        EXPECT_TRUE(spin->Balloon().Shown);
        Focus(spin);
        Key(spin, Qt::Key_Return);
        EXPECT_EQ(said.size(), 2u) << "Return says it again";
        EXPECT_TRUE(spin->Focused());
        Key(spin, Qt::Key_Escape);
        EXPECT_EQ(spin->Text(), "40") << "Esc puts back the value held";
        EXPECT_FALSE(spin->Balloon().Shown);
        Key(spin, Qt::Key_Up);
        EXPECT_EQ(spin->Text(), "41");
    }
}

// A date or time spin left on a text that is no date or time says why (a beep, a balloon and
// the event), and keeps the text to be put right; Return says it too (it was left without a
// word, the value read quietly the earliest date or midnight).
TEST_F(EditorFixture, ADateOrTimeSpinSaysWhyATextIsNoDateOrTime)
{
    auto* spin = Make<TPsgSpinEdit>();
    auto* other = Make<TPsgSpinEdit>();
    other->SetBounds(10, 50, 140, 24);
    std::vector<String> said;
    spin->OnValueRefused = [&](TObject*, const String& why) { said.push_back(why); };
    const struct {
        TPsgSpinType type;
        const char* typed;
        const char* why; // the start of the reason; "" when taken
    } cases[] = {
        {sptDate, "31/02/2021", "\"31/02/2021\" is no date here: a date is typed as \"31/12/2030\" is"},
        {sptDate, "29/02/2024", ""},
        {sptTime, "21:73:05", "\"21:73:05\" is no time here: a time is typed as \"23:59:58\" is"},
        {sptTime, "21:43:05", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        said.clear();
        spin->SetSpinType(c.type);
        Focus(spin);
        spin->SelectAll();
        QTest::keyClicks(spin->Host(), QString::fromLatin1(c.typed));
        other->SetFocus();
        EXPECT_EQ(spin->Text(), c.typed) << "kept as typed";
        if (!*c.why) {
            EXPECT_TRUE(said.empty()) << said.front();
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].substr(0, std::string(c.why).size()), c.why) << said[0];
        EXPECT_EQ(spin->Balloon().Text, said[0]);
        Focus(spin);
        Key(spin, Qt::Key_Return);
        EXPECT_EQ(said.size(), 2u) << "Return says it again";
    }
}
