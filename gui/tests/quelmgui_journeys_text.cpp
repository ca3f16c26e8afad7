// Text beyond ASCII in quelmgui, as a person meets it: letters of the code page typed into the
// run's name, the run's comments and a catalogue editor's name are stored as UTF-8 and shown
// again after a restart, while a character the code page lacks is refused as it is typed; a
// stored name with such letters is shown right and keeps them through an edit, and a stored name
// holding a character the code page lacks is shown whole and never written back changed.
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

// The texts of these journeys (UTF-8, as the database keeps them): the code page's letters of
// units and place names, and characters the code page lacks.
const std::string kTextLetters = "µg/l °C m² ß é Köln São Paulo Ålesund";
const std::string kTextOutside = "Ω日Ł";

class QuelmguiTextJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};

    fs::path TextDatabase() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }

    std::string TextQuery(const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(TextDatabase(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }

    // The user's database made before the first start, from the demo database.
    void TextDatabaseFromTheDemo()
    {
        fs::create_directories(TextDatabase().parent_path());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, TextDatabase());
    }
};

// Typed into the run's name, its comments and the location's name (each followed by characters
// the code page lacks, which the edits refuse), stored on leaving, and shown again after a restart.
TEST_F(QuelmguiTextJourney, TypedLettersAreStoredAsUtf8AndShownAfterARestart)
{
    // the demo's locations are locked against changes: the run's own one is opened for the user
    TextDatabaseFromTheDemo();
    journey::ChangeDatabase(TextDatabase(), "UPDATE LOCATIONS SET LOCKED = 'No' WHERE LOCATIONCODE = 'Vellmark'");
    const journey::JourneyResult typed = run.Run(kMainWindow + R"(
text name=edtRunName is ^Maize on Vellmark loam$
click name=edtRunName
key End
type  )" + kTextLetters + R"(
type )" + kTextOutside + R"(
key Tab
click name=btnRunComments
window - Comment$
type Probe: )" + kTextLetters + kTextOutside + R"(
key Escape
gone - Comment$
window ^RavuzAVEDE .*Database:
click name=btnLocations
)" + kSaveTheChanges + R"(window - Locations$
click name=edtName
key End
type  )" + kTextLetters + kTextOutside + R"(
key Tab
shot location-typed
close
)" + kSaveTheChanges + R"(gone - Locations$
window ^RavuzAVEDE .*Database:
shot main-typed
)" + kExitConfirmed);
    ASSERT_EQ(typed.exitStatus, 0) << typed.Describe();
    EXPECT_EQ(TextQuery("SELECT NAME FROM RUNS WHERE RUNID = 1"), "Maize on Vellmark loam " + kTextLetters)
        << typed.Describe();
    EXPECT_EQ(TextQuery("SELECT COMMENTS FROM RUNS WHERE RUNID = 1"), "Probe: " + kTextLetters) << typed.Describe();
    const std::string location =
        TextQuery("SELECT L.NAME FROM LOCATIONS L JOIN RUNS R ON R.LOCATIONCODE = L.LOCATIONCODE WHERE R.RUNID = 1");
    EXPECT_EQ(location, "Vellmark polder " + kTextLetters) << typed.Describe();

    // shown again as stored after a restart
    const journey::JourneyResult shown = run.Run(kMainWindow + R"(
text name=edtRunName is \Q)" + kTextLetters + R"(\E$
shot main-restarted
click name=btnLocations
window - Locations$
text name=edtName is \Q)" + kTextLetters + R"(\E$
shot location-restarted
close
gone - Locations$
window ^RavuzAVEDE .*Database:
)" + kExitConfirmed);
    EXPECT_EQ(shown.exitStatus, 0) << shown.Describe();
}

// A run named by another tool with the code page's letters is shown right and keeps them when
// the user adds to its name; a run whose name holds characters the code page lacks is shown
// whole, takes no typing, and its stored name is the same bytes afterwards.
TEST_F(QuelmguiTextJourney, StoredNamesAreShownRightAndNeverRewrittenWithLettersLost)
{
    TextDatabaseFromTheDemo();
    const std::string letters = "Maïs op Kölner Börde µg";
    const std::string outside = "Łódź " + kTextOutside + " field";
    journey::ChangeDatabase(TextDatabase(), "UPDATE RUNS SET NAME = ? WHERE RUNID = 1", {letters});
    journey::ChangeDatabase(TextDatabase(), "UPDATE RUNS SET NAME = ? WHERE RUNID = 2", {outside});

    const journey::JourneyResult result = run.Run(kMainWindow + R"(
text name=edtRunName is ^\Q)" + letters + R"(\E$
click name=edtRunName
key End
type X
key Tab
shot stored-letters
click name=grdRuns at 150,47
)" + kSaveTheChanges + R"(window ^RavuzAVEDE .*Database:
text name=edtRunName is ^\Q)" + outside + R"(\E$
click name=edtRunName
key End
type Y
key Tab
shot stored-outside
)" + kExitConfirmed);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(TextQuery("SELECT NAME FROM RUNS WHERE RUNID = 1"), letters + "X") << result.Describe();
    EXPECT_EQ(TextQuery("SELECT NAME FROM RUNS WHERE RUNID = 2"), outside) << result.Describe();
}

// Copies of a run and of a location whose names hold characters the code page lacks carry the
// names whole ("copy_" before them), never with '?' in their place.
TEST_F(QuelmguiTextJourney, CopiesKeepNamesOutsideTheCodePageWhole)
{
    TextDatabaseFromTheDemo();
    const std::string outside = "Łódź " + kTextOutside + " " + kTextLetters;
    journey::ChangeDatabase(TextDatabase(), "UPDATE RUNS SET NAME = ? WHERE RUNID = 1", {outside});
    journey::ChangeDatabase(TextDatabase(), "UPDATE LOCATIONS SET NAME = ? WHERE LOCATIONCODE = 'Vellmark'", {outside});

    const journey::JourneyResult result = run.Run(kMainWindow + R"(
text name=edtRunName is ^\Q)" + outside + R"(\E$
click name=btnCopy
text name=edtRunName is ^copy_\Q)" + outside + R"(\E$
shot run-copied
click name=btnLocations
window - Locations$
text name=edtName is ^\Q)" + outside + R"(\E$
click name=btnCopy
text name=edtName is ^copy_\Q)" + outside + R"(\E$
shot location-copied
close
gone - Locations$
window ^RavuzAVEDE .*Database:
)" + kExitConfirmed);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(TextQuery("SELECT COUNT(*) FROM RUNS WHERE NAME = 'copy_" + outside + "'"), "1") << result.Describe();
    EXPECT_EQ(TextQuery("SELECT NAME FROM RUNS WHERE RUNID = 1"), outside);
    EXPECT_EQ(TextQuery("SELECT NAME FROM LOCATIONS WHERE LOCATIONCODE = 'copy_Vellmark'"), "copy_" + outside)
        << result.Describe();
    EXPECT_EQ(TextQuery("SELECT NAME FROM LOCATIONS WHERE LOCATIONCODE = 'Vellmark'"), outside);
}

} // namespace

namespace {

// The user's data folder (and with it the project database and the runs' work folders) in a
// folder whose name holds letters beyond ASCII: the database opens, the window's title names it
// right, and a run's input file is written there.
TEST_F(QuelmguiTextJourney, ADatabaseInAFolderNamedWithAccentsOpens)
{
    const fs::path data = run.Root() / "home" / "José" / "Données";
    fs::create_directories(data);
    run.SetEnv("QUELM_DATA_DIR", data.string());
    const journey::JourneyResult result = run.Run(R"(
window ^RavuzAVEDE .*Database: .*José/Données/Projects\.vantor
shot accented-folder
menu View > Input File
window ^File view of: .*José/Données/.*\.qmi$
close
gone ^File view of:
window ^RavuzAVEDE .*Database:
)" + kExitConfirmed);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(fs::exists(data / "Projects.vantor")) << result.Describe();
}

} // namespace

namespace {

// The project database in a folder whose name the code page cannot hold ("Αθήνα", "Łódź"): each
// message at the start that names the file shows the folder as it is, never as question marks,
// and the file is left the same bytes.
TEST_F(QuelmguiTextJourney, MessagesNameAFolderBeyondTheCodePageAsItIs)
{
    struct Case {
        const char* name;
        const char* folder;
        void (*damage)(const fs::path&);
        const char* says; // after the file's name
    };
    const Case cases[] = {
        {"empty", "Αθήνα", [](const fs::path& db) { std::ofstream(db, std::ios::binary | std::ios::trunc); },
         R"(" is empty: it cannot be opened as a project database)"},
        {"newer", "Łódź", [](const fs::path& db) { journey::ChangeDatabase(db, "UPDATE DBINFO SET DBVERSION = 90"); },
         R"(" is of version 90, newer than this version)"},
        {"missing-column", "Αθήνα",
         [](const fs::path& db) { journey::ChangeDatabase(db, "ALTER TABLE RUNS DROP COLUMN REALFORMAT"); },
         R"(" lacks what this version of .* uses:\s+column REALFORMAT of table RUNS)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journey::Journey fresh{QUELMGUI_PROGRAM}; // a home of its own: no database remembered
        const fs::path data = fresh.Root() / "home" / c.folder;
        fs::create_directories(data);
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, data / "Projects.vantor");
        c.damage(data / "Projects.vantor");
        const auto bytes = [&] {
            std::ifstream in(data / "Projects.vantor", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        const std::string before = bytes();
        fresh.SetEnv("QUELM_DATA_DIR", data.string());
        const journey::JourneyResult result = fresh.Run(std::string(R"(
window ^Error$
text class=QLabel is ^The (file|database) "\Q)") + (data / "Projects.vantor").string() + R"(\E)" + c.says + R"(
shot )" + c.name + R"(
click class=QAbstractButton text=^OK$
if-window ^Open .* database$
close
end-if
window ^Error$
text class=QLabel is ^You are not connected to a database
click class=QAbstractButton text=^OK$
)", {}, 30000);
        EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
        EXPECT_TRUE(bytes() == before) << result.Describe();
    }
}

} // namespace
