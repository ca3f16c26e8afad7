// The drop-down demo driven as a person drives it: the built program starts in a fresh home and
// a journey script presses keys on its shown form; the test reads what the form then shows.
#include "platform/testing/journey/JourneyRunner.h"

#include <gtest/gtest.h>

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
text name=Status is ^Time accepted: 03:20:30$
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Letters of the code page typed into a drop-down's edit go in and show as they are; a letter
// outside it goes nowhere (the edit beeps). The value is read back and copied to the clipboard.
TEST(DropDownDemoJourney, CodePageLettersTypedGoInOthersAreRefused)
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
clipboard is ^Köln é ß µ °C €5$
text name=Note is ^Köln é ß µ °C €5$
shot code_page_letters
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

} // namespace
