// What a person types is what quelmgui keeps: the first keys typed into a field of a record not yet
// in edit all go in (the run editor, the root density grid), a value a database check refuses
// leaves the focus in its field with the text selected, a database that cannot be upgraded all the
// way is left as it was. (A number past its range and a decimal comma: quelmgui_journeys_windows.)
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

class QuelmguiKeptJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};

    fs::path KeptDatabase() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }

    std::string KeptQuery(const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(KeptDatabase(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }

    // The user's database, a copy of the demo, made before the first start.
    void KeptDatabaseFromTheDemo()
    {
        fs::create_directories(KeptDatabase().parent_path());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, KeptDatabase());
    }
};

// A database of an older version that this program cannot bring all the way up to its own (it lacks
// the statements of the step from 78): after the question the message names both versions, the
// program ends, and the file is the same bytes as before.
TEST_F(QuelmguiKeptJourney, AnOlderDatabaseItCannotUpgradeIsLeftAsItWas)
{
    KeptDatabaseFromTheDemo();
    journey::ChangeDatabase(KeptDatabase(), "UPDATE DBINFO SET DBVERSION = 77");
    const auto bytes = [this] {
        std::ifstream in(KeptDatabase(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    const journey::JourneyResult result = run.Run(R"(
window ^Confirm$
text class=QLabel is needs updating
click class=QAbstractButton text=^OK$
window ^Error$
text class=QLabel is ^This database with version 77 cannot be upgraded by this version of .* to database version 89: the statements of the step from version 78 to 79 are not part of this program
shot not-upgraded
click class=QAbstractButton text=^OK$
window ^Error$
text class=QLabel is ^You are not connected to a database
click class=QAbstractButton text=^OK$
)", {}, 20000);
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    EXPECT_FALSE(result.ShowedWindow("quelmgui", "Database:")) << result.Describe();
    EXPECT_TRUE(bytes() == before) << result.Describe();
}

// The run editor's fields that the run's lock covers take every key typed while run 1 is not yet
// in edit (each is posted with the navigator before the next), and a date is corrected with
// Backspace: what is posted is what the field shows. (The first key used to put the run in edit,
// which locked and unlocked these fields and took the focus away: "25" was stored as 2.)
TEST_F(QuelmguiKeptJourney, TheRunEditorsFieldsTakeEveryKeyFromTheBrowseState)
{
    KeptDatabaseFromTheDemo();
    // the hysteresis option opens the last field of the list
    journey::ChangeDatabase(KeptDatabase(), "UPDATE RUNS SET OPTHYSTERESISCODE = 'DryWet' WHERE RUNID = 1");
    const struct {
        int tab;            // x of the tab in the tab bar
        const char* field;  // the edit
        const char* keys;   // key steps, then the text typed
        const char* typed;
        const char* column; // what is stored, as SQL reads it
        const char* stored;
    } rows[] = {
        {130, "edtAmaSysEnd", "Ctrl+A", "0.002", "AMASYSEND", "0.002"},
        {130, "dbedtTimStart", "Ctrl+A", "02/01/2000", "date(TIMSTART)", "2000-01-02"},
        {130, "dbedtTimEnd", "End Backspace Backspace Backspace Backspace", "2004", "date(TIMEND)", "2004-12-31"},
        {395, "edtDelTimSwaMin", "Ctrl+A", "0.001", "DELTIMSWAMIN", "0.001"},
        {395, "edtDelTimSwaMax", "Ctrl+A", "0.25", "DELTIMSWAMAX", "0.25"},
        {395, "edtThetaTol", "Ctrl+A", "0.002", "THETATOL", "0.002"},
        {395, "edtMaxItSwa", "Ctrl+A", "25", "MAXITSWA", "25"},
        {395, "edtPreHeaWetDryMin", "Ctrl+A", "0.35", "PREHEAWETDRYMIN", "0.35"},
    };
    std::string script = kMainWindow;
    for (const auto& r : rows)
        script += "click name=qt_tabwidget_tabbar at " + std::to_string(r.tab) + ",10\nclick name=" + r.field +
                  "\nkey " + r.keys + "\ntype " + r.typed + "\ntext name=" + r.field + " is " + r.typed +
                  "$\nclick class=QToolButton text=^\u2713$\n";
    script += "shot posted\n" + kExitConfirmed;
    const journey::JourneyResult result = run.Run(script);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    for (const auto& r : rows)
        EXPECT_EQ(KeptQuery(std::string("SELECT ") + r.column + " FROM RUNS WHERE RUNID = 1"), r.stored) << r.field;
}

// The root density grid shows its cell editor always: the keys typed into a cell of a record not
// in edit all go in ("12" was stored as 2, "0.9" as .9), a new row keeps its typed depth, and a
// cancelled cell shows the record again, after which Close closes (it said "Dataset not in edit
// or insert mode").
TEST_F(QuelmguiKeptJourney, TheRootDensityGridKeepsEveryKeyAndCancelsAsOtherGridsDo)
{
    KeptDatabaseFromTheDemo();
    journey::ChangeDatabase(KeptDatabase(), "UPDATE CROPS SET LOCKED = 'No'");
    journey::ChangeDatabase(KeptDatabase(), "UPDATE CULTIVATIONSEQUENCES SET LOCKED = 'No'");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
menu Edit > Crop Calendars...
window - Crop Calendars?$
click name=btnCrops
window - Crops$
text name=edtCode is ^Maize$
click name=BitBtn3
window - Root Density$
click name=grdRoot at 230,47
type 12
click class=QToolButton text=^\x{2713}$
click name=grdRoot at 230,66
type 0.9
click class=QToolButton text=^\x{2713}$
click class=QToolButton text=^\+$
click name=grdRoot at 90,66
type 0.75
key Tab
type 0.3
click class=QToolButton text=^\x{2713}$
click name=grdRoot at 230,28
type 7
click class=QToolButton text=^\x{2717}$
shot cancelled
click name=btnClose
gone - Root Density$
window - Crops$
click name=btnClose
gone - Crops$
window - Crop Calendars?$
click name=btnClose
gone - Crop Calendars?$
)" + kMainWindow + kExitConfirmed);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    const auto rows = journey::QueryDatabase(
        KeptDatabase(), "SELECT RELATIVEDEPTH, ROOTDENSITY FROM CROPROOTDENSITIES WHERE CROPCODE = 'Maize' ORDER BY 1");
    std::string stored;
    for (const auto& row : rows)
        stored += row.at(0) + ":" + row.at(1) + " ";
    EXPECT_EQ(stored, "0:1 0.5:12 0.75:0.3 1:0.9 ") << result.Describe();
}

// A post that a database check refuses leaves the focus in the field it names, on its page, with
// its text selected: what is typed after the message replaces it there. Run 1's print time step 0,
// a new run without its location and then without its start date, a location's max ponding -1.
TEST_F(QuelmguiKeptJourney, ARefusedPostPutsTheFocusInTheFieldItNames)
{
    const std::string location = "(SELECT LOCATIONCODE FROM RUNS WHERE RUNID = 1)";
    KeptDatabaseFromTheDemo();
    journey::ChangeDatabase(KeptDatabase(), "UPDATE LOCATIONS SET LOCKED = 'No' WHERE LOCATIONCODE = " + location);
    const std::string refused = R"(
window ^Error$
text class=QLabel is ^%s
click class=QAbstractButton text=^OK$
)";
    const auto refusal = [&refused](const std::string& text) {
        std::string steps = refused;
        steps.replace(steps.find("%s"), 2, text);
        return steps;
    };
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
click name=qt_tabwidget_tabbar at 250,10
click name=dbedtDelTimPrn
key Ctrl+A
type 0
click class=QToolButton text=^\x{2713}$
)" + refusal("DELTIMPRN must be at least 1") + kMainWindow + R"(
type 5
text name=dbedtDelTimPrn is ^5$
click class=QToolButton text=^\x{2713}$
click class=QToolButton text=^\+$
click class=QToolButton text=^\x{2713}$
)" + refusal("Field 'LOCATIONCODE' must have a value") + kMainWindow + R"(
key Down
text name=cbLocations is .
click class=QToolButton text=^\x{2713}$
)" + refusal("Field 'TIMSTART' must have a value") + kMainWindow + R"(
type 01/01/2001
text name=dbedtTimStart is ^01/01/2001$
shot start-date-typed
click class=QToolButton text=^\x{2717}$
menu Edit > Locations...
window - Locations$
click name=edtZPndMax
key Ctrl+A
type -1
click class=QToolButton text=^\x{2713}$
)" + refusal("ZPNDMAX must be at least 0") + R"(window - Locations$
type 0.5
text name=edtZPndMax is ^0\.5$
click class=QToolButton text=^\x{2713}$
click name=btnClose
gone - Locations$
)" + kMainWindow + kExitConfirmed);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(KeptQuery("SELECT DELTIMPRN FROM RUNS WHERE RUNID = 1"), "5") << result.Describe();
    EXPECT_EQ(KeptQuery("SELECT ZPNDMAX FROM LOCATIONS WHERE LOCATIONCODE = " + location), "0.5");
    EXPECT_EQ(KeptQuery("SELECT COUNT(*) FROM RUNS WHERE TIMSTART IS NULL OR NAME LIKE 'Run %'"), "0");
}

// A new crop calendar whose "Repeat Crop Calendar" box is cleared is refused on posting, with the
// box ticked again and the record still in edit; the next post stores "Yes", what the box shows.
TEST_F(QuelmguiKeptJourney, ARefusedRepeatBoxIsTickedAndStoredAsShown)
{
    KeptDatabaseFromTheDemo();
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
menu Edit > Crop Calendars...
window - Crop Calendars?$
click class=QToolButton text=^\+$
click name=edtCode
key Ctrl+A
type NewCal
click name=edtName
key Ctrl+A
type New calendar
click name=chkbxRepeatCrops
click class=QToolButton text=^\x{2713}$
window ^Error$
text class=QLabel is ^Repeat crop calendar must be checked for
click class=QAbstractButton text=^OK$
window - Crop Calendars?$
shot refused-and-ticked
click class=QToolButton text=^\x{2713}$
click name=btnClose
gone - Crop Calendars?$
)" + kMainWindow + kExitConfirmed);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(KeptQuery("SELECT REPEATCROPS FROM CULTIVATIONSEQUENCES WHERE CULTIVATIONSEQUENCECODE = 'NewCal'"), "Yes")
        << result.Describe();
}

// The lower boundary's description is shown read-only: keys typed into it change neither what it
// shows nor the database (it used to take typing and drop it without a word when the window
// closed).
TEST_F(QuelmguiKeptJourney, TheLowerBoundarysDescriptionTakesNoTyping)
{
    KeptDatabaseFromTheDemo();
    const std::string before = KeptQuery("SELECT group_concat(DESCRIPTION, '|') FROM LBONAMES");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
click name=btnLocations
window - Locations$
click name=btnLBOs
window - Lower Boundary Conditions$
click name=edtLBO
type xµ
key End
key Backspace
type yµ
text name=edtLBO is ^(?!.*[xy]µ)
shot read-only-description
)" + kCloseLowerBoundariesAndExit);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(KeptQuery("SELECT group_concat(DESCRIPTION, '|') FROM LBONAMES"), before);
}

} // namespace
