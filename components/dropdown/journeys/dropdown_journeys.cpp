// The drop-down demo driven as a person drives it: the built program starts in a fresh home and
// a journey script presses keys on its shown form; the test reads what the form then shows.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// Alt+Down, Right and Return in one burst: the last two reach the form before the track bar's
// pop-up has the keyboard, and still move the slider one step and accept it (7 becomes 8).
TEST(DropDownDemoJourney, TrackBarTakesKeysTypedAheadOfItsPopup)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^Drop-down editors$
focus name=TrackBar
key Alt+Down Right Return
text name=Status is ^Track bar accepted: 8$
shot trackbar_burst
key Alt+Down Left Left Escape
text name=Status is ^Track bar cancelled, back to 8$
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Alt+Down opens the date field's calendar; Right and Return there take the next day.
TEST(DropDownDemoJourney, DateFieldOpensItsCalendarOnAltDown)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^Drop-down editors$
focus name=DateTime
key Alt+Down
find class=QCalendarWidget
key Right Return
text name=DateTime is 11
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Script lines that press keys in the open pop-up (the active window, as a person sees it) and
// then come back to the form, where the values are read.
std::string InPopup(const std::string& keys)
{
    return "window ^$\nkey " + keys + "\nwindow ^Drop-down editors$\n";
}

// From the demo's 7, Right pressed in the open pop-up once it is there, three times, each
// press read back at once: 8, 9, 10; Return accepts 10.
TEST(DropDownDemoJourney, TrackBarTakesTheFirstKeyAtAPersonsPace)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    std::string script = "window ^Drop-down editors$\n"
                         "focus name=TrackBar\n"
                         "text name=TrackBar is ^7$\n"
                         "key Alt+Down\n"
                         "window ^$\n"
                         "find class=QSlider\n"
                         "shot trackbar_open\n"
                         "window ^Drop-down editors$\n";
    for (const char* expected : {"8", "9", "10"})
        script += InPopup("Right") + "text name=TrackBar is ^" + expected + "$\n";
    script += InPopup("Return") + "text name=Status is ^Track bar accepted: 10$\nclose\n";
    const journey::JourneyResult result = run.Run(script);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Shift with Left, Right, Home, End and Ctrl+Left/Right moves the caret's end of the selection
// and keeps the other end where it was, in each drop-down's value edit: three Shift+Left from
// the end select three characters (not one), Shift+Right gives one back from the left, Shift+Home
// reaches the value's start from the same anchor. Ctrl+C puts each selection on the clipboard.
TEST(DropDownDemoJourney, ShiftKeysExtendAndShrinkTheSelectionFromTheCaretsSide)
{
    struct Case {
        const char* name;
        const char* threeLeft; // after End and three Shift+Left
        const char* oneBack;   // then Shift+Right
        const char* toStart;   // then Shift+Home
        const char* wordLeft;  // End, then Ctrl+Shift+Left
    };
    const std::vector<Case> cases{
        {"Money", "\\.50", "50", "1,234\\.50", "50"},
        {"RangeList", "4,7", ",7", "1-4,7", "7"},
        {"Calculator", "\\.50", "50", "42\\.50", "50"},
        {"Grid", "ris", "is", "Paris", "Paris"},
    };
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    std::string script = "window ^Drop-down editors$\n";
    for (const Case& c : cases) {
        script += std::string("focus name=") + c.name + "\n";
        script += "key End\nkey Shift+Left Shift+Left Shift+Left\nkey Ctrl+C\n";
        script += std::string("clipboard is ^") + c.threeLeft + "$\n";
        script += "key Shift+Right\nkey Ctrl+C\n";
        script += std::string("clipboard is ^") + c.oneBack + "$\n";
        script += "key Shift+Home\nkey Ctrl+C\n";
        script += std::string("clipboard is ^") + c.toStart + "$\n";
        script += "key End\nkey Ctrl+Shift+Left\nkey Ctrl+C\n";
        script += std::string("clipboard is ^") + c.wordLeft + "$\n";
    }
    script += "focus name=Money\nkey End\nkey Shift+Left Shift+Left Shift+Left\nkey Ctrl+X\n"
              "text name=Status is ^Cut \"\\.50\"$\nclipboard is ^\\.50$\ntext name=Money is ^1,234$\n";
    script += "shot selection\nclose\n";
    const journey::JourneyResult result = run.Run(script);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Esc gives back the value shown when the pop-up opened: the calculator's "Error" goes, the date
// moved to in the calendar goes back, the track bar's number comes back.
TEST(DropDownDemoJourney, EscGivesBackTheValueShownAtOpening)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^Drop-down editors$
focus name=Calculator
key Alt+Down
type /0=
text name=Calculator is ^Error$
key Escape
text name=Calculator is ^42\.50$
text name=Status is ^Calculator cancelled, back to 42\.50$
focus name=DateTime
key Alt+Down
find class=QCalendarWidget
key Right Right Right Right Right Right Right
text name=DateTime is 17
key Escape
text name=DateTime is 10
focus name=TrackBar
key Alt+Down Right Right Escape
text name=Status is ^Track bar cancelled, back to 7$
text name=TrackBar is ^7$
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// A click on the clock's face at three sends the hour hand walking there; Return accepts that
// hour, and the hand writes nothing after the pop-up has closed: the edit keeps the accepted
// time while the user goes on to the colour list, whose pop-up is as wide as its edit.
TEST(DropDownDemoJourney, TimePickerAcceptsWhereTheHandGoesAndWritesNothingAfterClosing)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^Drop-down editors$
focus name=Time
key Alt+Down
window ^$
click name=Clock at 130,85
key Return
window ^Drop-down editors$
text name=Status is ^Time accepted: 03:20:30$
text name=Time is ^03:20:30$
focus name=ColourList
key Alt+Down
window ^$
shot colour_list_open
key Escape
window ^Drop-down editors$
text name=Time is ^03:20:30$
text name=Status is ^Colour cancelled, back to #008000$
text name=Time is ^03:20:30$
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Tab on the open clock of the time drop-down, from its face or from its time field, closes the
// pop-up with the time it shows taken, as Return does, and the focus goes on to the next field:
// no clock stays open over the other fields.
TEST(DropDownDemoJourney, TabClosesTheTimeClockAndGoesOn)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^Drop-down editors$
focus name=Time
key Alt+Down
window ^$
key Up
key Tab
window ^Drop-down editors$
hidden name=Clock
text name=Status is ^Time accepted
focus name=Time
key Alt+Down
window ^$
click class=QDateTimeEdit
key Tab
window ^Drop-down editors$
hidden name=Clock
shot tab_closed_the_clock
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Letters typed into a drop-down's text field go in and show as they are, those of the code page
// and those beyond it alike. The value is read back and copied to the clipboard.
TEST(DropDownDemoJourney, EveryLetterTypedGoesIn)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^Drop-down editors$
focus name=Note
text name=Note is ^Köln$
key End
type  é ß µ °C €5
text name=Note is ^Köln é ß µ °C €5$
type ŁΩ
key Ctrl+A Ctrl+C
clipboard is ^Köln é ß µ °C €5ŁΩ$
text name=Note is ^Köln é ß µ °C €5ŁΩ$
shot letters_beyond_the_code_page
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// A whole date or time typed over the value after Ctrl+A or Home, with separators or without,
// is what the field then holds; the date of the date and time field goes on into its time, and
// the time field of the time drop-down's pop-up gives the drop-down the time typed there.
TEST(DropDownDemoJourney, AWholeDateOrTimeTypedIsTheValue)
{
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^Drop-down editors$
focus name=DateFlat
key Ctrl+A
type 25/12/2027
key Tab
text name=DateFlat is ^25/12/2027$
focus name=DateFlat
key Home
type 03052021
key Tab
text name=DateFlat is ^03/05/2021$
focus name=DateTime
key Ctrl+A
type 25/12/2027 09:08:07
key Tab
text name=DateTime is ^25/12/2027$
text name=DateTimeTime is ^09:08:07$
focus name=Time
key Alt+Down
window ^$
click class=QDateTimeEdit
key Ctrl+A
type 09:08:07
shot time_typed_in_popup
key Return
window ^Drop-down editors$
text name=Time is ^09:08:07$
key Alt+Down
window ^$
click class=QDateTimeEdit
key Home
type 214305
key Return
window ^Drop-down editors$
text name=Time is ^21:43:05$
shot whole_values_typed
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// A letter beyond the first 65,536 typed into a drop-down's text field stays whole, and so do
// the letters typed after it.
TEST(DropDownDemoJourney, LettersBeyondTheFirst65536StayWholeInTheTextFields)
{
    std::string script = "window ^Drop-down editors$\n";
    for (const char* name : {"Memo", "Detail", "Multi", "Grid", "Narrowing"})
        script += std::string("focus name=") + name + "\nkey Ctrl+A\ntype 😀x\ntext name=" + name + " is ^😀x$\n";
    script += "shot letters_beyond_65536\nclose\n";
    journey::Journey run{DROPDOWN_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(script);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

} // namespace

// ---------------------------------------------------------------- every drop-down kind

// One action of a person on a drop-down of the demo and what the program shows afterwards.
struct KindStep {
    enum Kind { Keys, Type, Pick } kind;
    std::string what;   // the keys (Keys, and Pick: the keys in the open pop-up) or the text
    std::string widget; // whose text is read afterwards ("Status" for the report of a pick)
    std::string shows;  // the pattern it then reads like
};
struct KindRow {
    const char* name;   // the drop-down's name on the form
    std::vector<KindStep> steps;
};

KindStep Keys(std::string keys, std::string widget, std::string shows)
{
    return {KindStep::Keys, std::move(keys), std::move(widget), std::move(shows)};
}
KindStep Type(std::string text, std::string widget, std::string shows)
{
    return {KindStep::Type, std::move(text), std::move(widget), std::move(shows)};
}
KindStep Pick(std::string keys, std::string widget, std::string shows)
{
    return {KindStep::Pick, std::move(keys), std::move(widget), std::move(shows)};
}

// The script of a row: typed ahead (pace 0: the keys of a pick follow Alt+Down at once, before
// the pop-up has the keyboard) or at a person's pace (the keys of a pick go into the shown
// pop-up). Tab at the end leaves the value as it was.
std::string KindScript(const KindRow& row, int pace)
{
    std::string s = "window ^Drop-down editors$\npace " + std::to_string(pace) + "\n";
    s += std::string("focus name=") + row.name + "\nfocused name=" + row.name + "\n";
    std::string last;
    for (const KindStep& step : row.steps) {
        switch (step.kind) {
        case KindStep::Keys: s += "key " + step.what + "\n"; break;
        case KindStep::Type: s += "type " + step.what + "\n"; break;
        case KindStep::Pick: {
            // "type <text>, <keys>": the text typed in the pop-up, then the keys
            std::string keys = step.what, typed;
            if (keys.rfind("type ", 0) == 0) {
                const size_t comma = keys.find(", ");
                typed = "type " + keys.substr(5, comma - 5) + "\n";
                keys = keys.substr(comma + 2);
            }
            if (pace == 0 && typed.empty())
                s += "key Alt+Down " + keys + "\n";
            else if (pace == 0)
                s += "key Alt+Down\n" + typed + "key " + keys + "\n";
            else
                s += "key Alt+Down\nwindow ^$\n" + typed + "key " + keys + "\nwindow ^Drop-down editors$\n";
            break;
        }
        }
        s += "text name=" + step.widget + " is " + step.shows + "\n";
        if (step.widget == row.name)
            last = step.shows;
    }
    s += std::string("key Tab\n");
    if (!last.empty())
        s += std::string("text name=") + row.name + " is " + last + "\n";
    s += "shot " + std::string(row.name) + "_" + std::to_string(pace) + "\nclose\n";
    return s;
}

// Every kind of drop-down on the demo, each with what a person does to it: a text that matches
// and one that matches nothing, Backspace, Esc, Alt+Down and a pick in the pop-up, Return, Tab;
// the value is read back from the edit or from the program's report of the pick.
const std::vector<KindRow>& KindRows()
{
    static const std::vector<KindRow> rows{
        {"Note", {Keys("End", "Note", "^Köln$"), Type(" µg", "Note", "^Köln µg$"), Keys("Backspace", "Note", "^Köln µ$"),
                  Keys("Escape", "Note", "^Köln µ$"), Pick("Return", "Note", "^Köln µ$")}},
        {"Money", {Keys("Ctrl+A", "Money", "^1,234\\.50$"), Type("99", "Money", "^99$"),
                   Keys("Backspace", "Money", "^9$"), Type("x", "Money", "^9$"), Pick("Return", "Money", "^9")}},
        {"TrackBar", {Pick("Right Return", "Status", "^Track bar accepted: 8$"),
                      Pick("Left Left Escape", "Status", "^Track bar cancelled, back to 8$"),
                      Keys("Escape", "TrackBar", "^8$")}},
        {"Memo", {Pick("End x Alt+Up", "Memo", "x")}},
        {"Calculator", {Pick("type 85, Return", "Status", "^Calculator accepted: 85\\.00$"),
                        Pick("type /0=, Escape", "Status", "^Calculator cancelled, back to 85\\.00$"),
                        Keys("Escape", "Calculator", "^85\\.00$")}},
        {"Time", {Pick("PgUp Return", "Status", "^Time accepted: 11:20:30$"),
                  Pick("Alt+Down", "Time", "^11:20:30$"), Pick("PgUp Escape", "Time", "^11:20:30$"),
                  Keys("Escape", "Time", "^11:20:30$")}},
        {"ColourList", {Pick("Down Return", "Status", "^Colour accepted: #[0-9A-F]{6}$"),
                        Pick("Down Down Escape", "Status", "^Colour cancelled, back to #[0-9A-F]{6}$")}},
        {"Detail", {Keys("Ctrl+A Backspace", "Detail", "^$"), Type("ch", "Detail", "^cherry$"),
                    Type("x", "Detail", "^chx$"), Type("y", "Detail", "^chxy$"), Keys("Backspace", "Detail", "^chx$"),
                    Keys("Escape", "Detail", "^chx$"), Pick("Home Return", "Status", "^Detail chose: Apple$"),
                    Keys("Return", "Detail", "^Apple$")}},
        {"ImagePicker", {Pick("Right Return", "Status", "^Image chose: Orange$"),
                         Pick("Left Escape", "Status", "^Image chose: Orange$")}},
        {"Multi", {Keys("Ctrl+A Backspace", "Multi", "^$"), Type("B", "Multi", "^Berlin$"), Type("a", "Multi", "^Ba$"),
                   Type("d", "Multi", "^Bad$"), Keys("End", "Multi", "^Bad$"), Type(" µ", "Multi", "^Bad µ$"),
                   Keys("Backspace Backspace Backspace", "Multi", "^Ba$"), Type("r", "Multi", "^Bar$"),
                   Pick("Down Return", "Multi", "^Arles$"), Keys("Escape", "Multi", "^Arles$")}},
        {"Grid", {Keys("Ctrl+A Backspace", "Grid", "^$"), Type("P", "Grid", "^Paris$"), Type("a", "Grid", "^Paris$"),
                  Type("x", "Grid", "^Pax$"), Type("y", "Grid", "^Paxy$"), Keys("Backspace", "Grid", "^Pax$"),
                  Keys("Escape", "Grid", "^$"), Type("q", "Grid", "^quito$"), Keys("Return", "Grid", "^Quito$"),
                  Pick("Down Return", "Grid", "^[A-Z][a-z]+$")}},
    };
    return rows;
}

// The table typed ahead, and at a person's pace for a sample of its rows (two rows, another two
// every hour, so that each is walked at that pace now and then while CI stays short);
// QUELM_JOURNEY_EVERY_ROW_PACED=1 walks every row at that pace.
TEST(DropDownDemoJourney, EveryDropDownKindKeepsWhatIsTypedAndPicked)
{
    const std::vector<KindRow>& rows = KindRows();
    const size_t sample = size_t(std::time(nullptr) / 3600) % rows.size();
    const bool everyRowPaced = std::getenv("QUELM_JOURNEY_EVERY_ROW_PACED") != nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        const KindRow& row = rows[i];
        for (const int pace : {0, 150}) {
            if (pace > 0 && !everyRowPaced && i != sample && i != (sample + rows.size() / 2) % rows.size())
                continue;
            SCOPED_TRACE(std::string(row.name) + " at pace " + std::to_string(pace));
            journey::Journey run{DROPDOWN_DEMO_PROGRAM};
            const journey::JourneyResult result = run.Run(KindScript(row, pace));
            EXPECT_EQ(result.exitStatus, 0) << result.Describe();
            EXPECT_FALSE(result.driverFailed) << result.Describe();
        }
    }
}

namespace {

// Whole dates and times typed on each keyboard layout as its keys send them (Shift for ":" and
// "/" on a German keyboard, for every digit on a French one, AltGr where a layout needs it), over
// the value after Ctrl+A or Home, and in a burst: the fields hold what was typed. A bare Shift
// ended the typed entry, so that the shifted separator after it skipped a field (09:08:07 became
// 09:20:08 in the time drop-down's pop-up, and the German "/" kept the old year).
TEST(DropDownDemoJourney, WholeDatesAndTimesTypedOnEachLayoutAreTheValue)
{
    for (const char* layout : {"us", "de", "fr", "ch"}) {
        SCOPED_TRACE(layout);
        journey::Journey run{DROPDOWN_DEMO_PROGRAM};
        const journey::JourneyResult result = run.Run(std::string("layout ") + layout + R"(
window ^Drop-down editors$
focus name=DateFlat
key Ctrl+A
type 25/12/2027
key Tab
text name=DateFlat is ^25/12/2027$
focus name=DateFlat
key Home
type 03/05/2021
key Tab
text name=DateFlat is ^03/05/2021$
focus name=DateTime
key Ctrl+A
type 14/12/2030 09:08:07
key Tab
text name=DateTime is ^14/12/2030$
text name=DateTimeTime is ^09:08:07$
focus name=DateTimeTime
key Ctrl+A
type 21:43:05
key Tab
text name=DateTimeTime is ^21:43:05$
focus name=Time
key Alt+Down
window ^$
click class=QDateTimeEdit
key Ctrl+A
type 09:08:07
key Return
window ^Drop-down editors$
text name=Time is ^09:08:07$
shot typed_on_layout
focus name=Time
key Alt+Down
window ^$
click class=QDateTimeEdit
key Home
type 23:58:01
key Return
window ^Drop-down editors$
text name=Time is ^23:58:01$
focus name=Time
key Alt+Down
window ^$
click class=QDateTimeEdit
key Ctrl+A
type 21:43:05
key Return
window ^Drop-down editors$
text name=Time is ^21:43:05$
close
)");
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_FALSE(result.driverFailed) << result.Describe();
    }
}

// Plays the script <make> writes for each keyboard (US, German) and each way of writing numbers
// (as in the US, "1,234.50", and as in Germany, "1.234,50", the demo's --decimal-comma), each in a
// program of its own that starts on the demo's window.
void PlayOnEachLayoutAndConvention(const std::function<std::string(const std::string& layout, bool decimalComma)>& make)
{
    for (const char* layout : {"us", "de"}) {
        for (const bool comma : {false, true}) {
            SCOPED_TRACE(std::string(layout) + (comma ? " --decimal-comma" : ""));
            journey::Journey run{DROPDOWN_DEMO_PROGRAM};
            std::vector<std::string> args;
            if (comma)
                args.push_back("--decimal-comma");
            const journey::JourneyResult result =
                run.Run(std::string("layout ") + layout + "\nwindow ^Drop-down editors$\n" + make(layout, comma), args);
            EXPECT_EQ(result.exitStatus, 0) << result.Describe();
            EXPECT_FALSE(result.driverFailed) << result.Describe();
        }
    }
}

// The money field typed on the US and the German keyboard, with numbers written as in the US
// ("1,234.50") and as in Germany ("1.234,50"): the decimal separator of the convention makes
// 1.50; a text with the other of "," and "." ("1,5" in the US) is refused as the field is left,
// the reason shown and the earlier value shown again, where "1,5" was stored as 15.00 (the ","
// dropped, first unheard, then with a word).
TEST(DropDownDemoJourney, AMoneyValueIsReadInTheUsersConventionOrRefusedWithAReason)
{
    struct Convention {
        const char* decimal; // as typed
        const char* other;
        const char* stored;  // the field's text after 1<decimal>5 and Tab
        const char* held;    // the field's text before (1234.5), shown again after a refusal
    };
    const Convention conventions[] = {
        {".", ",", "^1\\.50$", "^1,234\\.50$"},
        {",", ".", "^1,50$", "^1\\.234,50$"},
    };
    PlayOnEachLayoutAndConvention([&](const std::string& layout, bool comma) {
        const Convention& c = conventions[comma ? 1 : 0];
        const std::string other = comma ? "\\." : ",";
        return std::string("focus name=Money\nkey Ctrl+A\ntype 1") + c.other + "5\nkey Tab\n" +
               "text name=Status is ^\"1" + other + "5\" is no number here: \n" + "text name=Money is " + c.held +
               "\nfocus name=Money\nkey Ctrl+A\ntype 1" + c.decimal + "5\nkey Tab\n" + "text name=Money is " +
               c.stored + "\nshot money_" + layout + "\nclose\n";
    });
}

// The plain number fields typed on the US and German keyboards in both conventions: a thousand
// separator where it groups thousands is read ("1,500.25" is 1500.25); a text with one no grouping
// puts there ("1,5", "12,34,5") is refused as the field is left, said on the status line with the
// number the field keeps, and that number is shown again ("1,5" was shown as 15.00 on leaving the
// field, then read as 15 by the program; the digits after a separator too near another joined a
// group: "12,34,5" became 12,345). The whole-number field refuses "1.5" on leaving, with a balloon
// and the reason, its value staying 4 and shown (the separator refused at the key made 15 of it, a
// value nobody typed); Esc before leaving puts 4 back; "1,500" (a grouping) is taken as 1500.
TEST(DropDownDemoJourney, ASeparatorANumberFieldCannotReadIsSaid)
{
    PlayOnEachLayoutAndConvention([](const std::string& layout, bool comma) {
        const std::string t = comma ? "." : ",", d = comma ? "," : ".";
        auto re = [](const std::string& x) { return x == "." ? std::string("\\.") : x; };
        std::string s = "focus name=Number\nkey Ctrl+A\ntype 1" + t + "500" + d + "25\nkey Tab\n" +
                        "text name=Number is ^1500" + re(d) + "25$\n";
        // a program reading the field gets the number it held, not the 15 of "1,5"
        s += "focus name=Number\nkey Ctrl+A\ntype 1" + t + "5\nkey Tab\n" + "text name=Status is ^\"1" + re(t) +
             "5\" is no number.*; the field's value stays 1500" + re(d) + "25$\n" + "text name=Number is ^1500" +
             re(d) + "25$\nshot number_refused_" + layout + "\n";
        s += "focus name=Number\nkey Ctrl+A\ntype 12" + t + "34" + t + "5\nkey Tab\n" + "text name=Status is ^\"12" +
             re(t) + "34" + re(t) + "5\" is no number here: .*; the field's value stays 1500" + re(d) + "25$\n";
        s += "focus name=Whole\nkey Ctrl+A\ntype 1" + d + "5\nkey Tab\n" + "text name=Whole is ^4$\n" +
             "text name=Status is ^\"1" + re(d) + "5\" is no number here: this field takes whole numbers only, and \"" +
             re(d) + "\" is the decimal separator; the field's value stays 4$\n" +
             "text class=QWidget is takes whole numbers only\nshot whole_refused_" + layout + "\n";
        s += "focus name=Whole\nkey Ctrl+A\ntype 1" + d + "5\nkey Escape\ntext name=Whole is ^4$\n";
        s += "focus name=Whole\nkey Ctrl+A\ntype 1" + t + "500\nkey Tab\ntext name=Whole is ^1" + re(t) + "500$\n";
        // the value taken is 1500: the next text refused says so
        s += "focus name=Whole\nkey Ctrl+A\ntype 7" + t + "5\nkey Return\n" + "text name=Status is ^\"7" + re(t) +
             "5\" is no number here: .*; the field's value stays 1500$\n";
        return s + "close\n";
    });
}

// The whole-number spin from 0 to 100 on the US and German keyboards in both conventions: "1.5"
// stays as typed and is refused with the reason on the status line and in a balloon, the value
// staying 50 (the separator refused at the key made 15 of it); Esc puts 50 back; a grouping is
// read ("1,500" is 1500, brought to 100 and said).
TEST(DropDownDemoJourney, AWholeNumberSpinKeepsADecimalSeparatorAsTypedAndRefusesIt)
{
    PlayOnEachLayoutAndConvention([](const std::string& layout, bool comma) {
        const std::string t = comma ? "." : ",", d = comma ? "," : ".";
        auto re = [](const std::string& x) { return x == "." ? std::string("\\.") : x; };
        std::string s = "focus name=Spin\nkey Ctrl+A\ntype 1" + d + "5\nkey Tab\ntext name=Spin is ^1" + re(d) +
                        "5$\ntext name=Status is ^\"1" + re(d) +
                        "5\" is no number here: this field takes whole numbers only, and \"" + re(d) +
                        "\" is the decimal separator; the field's value stays 50$\n"
                        "text class=QWidget is takes whole numbers only\nshot spin_refused_" +
                        layout + "\n";
        s += "focus name=Spin\nkey Escape\ntext name=Spin is ^50$\n";
        s += "focus name=Spin\nkey Ctrl+A\ntype 1" + t + "5\nkey Tab\ntext name=Status is ^\"1" + re(t) +
             "5\" is no number here: .*groups thousands by threes; the field's value stays 50$\n";
        s += "focus name=Spin\nkey Ctrl+A\ntype 1" + t + "500\nkey Tab\ntext name=Spin is ^1" + re(t) + "500$\n" +
             "text name=Status is ^\"1" + re(t) +
             "500\" is no number here: it lies outside the field's range, 0 to 100; the field's value stays 50$\n" +
             "focus name=Spin\nkey Escape\ntext name=Spin is ^50$\n";
        return s + "close\n";
    });
}

// A spin edit from 0 to 100 left with a value typed past either end refuses it and says so on the
// status line (and in a balloon), keeping the text to be put right and the value held before (it
// held the range's end); one typed within the range stays as typed.
TEST(DropDownDemoJourney, ASpinValueTypedOutsideItsRangeIsSaidWhenLeft)
{
    for (const char* layout : {"us", "de"}) {
        SCOPED_TRACE(layout);
        journey::Journey run{DROPDOWN_DEMO_PROGRAM};
        const std::string script = std::string("layout ") + layout +
                                   "\nwindow ^Drop-down editors$\n"
                                   "focus name=Spin\nkey Ctrl+A\ntype 150\nkey Tab\n"
                                   "text name=Spin is ^150$\n"
                                   "text name=Status is ^\"150\" is no number here: it lies outside the field's "
                                   "range, 0 to 100; the field's value stays 50$\n"
                                   "text class=QWidget is lies outside the field's range\nshot spin_refused\n"
                                   // the balloon goes with the first key typed in another field
                                   "focus name=Number\nkey Ctrl+A\ntype 3\nshot spin_balloon_gone\n"
                                   "focus name=Spin\nkey Ctrl+A\ntype -7\nkey Tab\n"
                                   "text name=Status is ^\"-7\" is no number here: it lies outside the field's "
                                   "range, 0 to 100; the field's value stays 50$\n"
                                   "focus name=Spin\nkey Ctrl+A\ntype 42\nkey Tab\n"
                                   "text name=Spin is ^42$\nclose\n";
        const journey::JourneyResult result = run.Run(script);
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_FALSE(result.driverFailed) << result.Describe();
    }
}

} // namespace
