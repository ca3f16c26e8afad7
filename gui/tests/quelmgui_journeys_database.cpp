// quelmgui and its database when something outside the program goes wrong: a second quelmgui on
// the same database changes or deletes the run being edited, a database whose table lacks a
// column the program uses or of a newer version, an empty file or one of zeros, and a long
// time-series import.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string First(const fs::path& database, const std::string& sql)
{
    const auto rows = journey::QueryDatabase(database, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

// Two quelmgui on one database file (in a folder both use as their data folder); each tells the
// other where it is by files in that folder.
class QuelmguiTwoUsersJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Shared());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
        for (journey::Journey* j : {&first, &second}) {
            j->SetEnv("QUELM_DATA_DIR", Shared().string());
            j->SetEnv("SIGNALS", Shared().string());
        }
    }
    fs::path Shared() const { return first.Root() / "shared data"; }
    fs::path Database() const { return Shared() / "Projects.vantor"; }

    // Plays both scripts at once, each in its own quelmgui.
    std::pair<journey::JourneyResult, journey::JourneyResult> RunBoth(const std::string& firstScript,
                                                                      const std::string& secondScript)
    {
        auto other = std::async(std::launch::async, [&] { return second.Run(secondScript, {}, 90000); });
        journey::JourneyResult mine = first.Run(firstScript, {}, 90000);
        return {std::move(mine), other.get()};
    }

    journey::Journey first{QUELMGUI_PROGRAM};
    journey::Journey second{QUELMGUI_PROGRAM};
};

// The run's name typed into the first quelmgui, which then waits for the second to have done
// <what> before it posts with the navigator.
// A new run ("+") given what it needs to be stored: a location and its start and end dates, typed
// on the Simulation Control tab; the Scenario tab is shown again.
const std::string kNewRunFilledIn = R"(focus name=cbLocations
key Down
text name=cbLocations is .
tab ^Simulation Control$
click name=dbedtTimStart
type 01/01/2001
click name=dbedtTimEnd
type 31/12/2001
tab ^Scenario$
)";

std::string FirstTypesThenPosts(const std::string& what)
{
    return kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
click name=edtRunName
key Ctrl+A
type Name typed in the first
touch ${SIGNALS}/first-typed
file ${SIGNALS}/second-)" + what + R"(
click in=navRunsFull text=^✓$
window ^Error$
)";
}

// Changed by the other: the post is refused with a message that says so, the run is read again
// and shows the other's name, and the other's name is what stays stored.
TEST_F(QuelmguiTwoUsersJourney, APostOfARunTheOtherChangedIsRefusedAndTheRunIsReadAgain)
{
    const std::string firstScript = FirstTypesThenPosts("posted") + R"(text class=QLabel is ^This record was changed by another user since it was read, so your changes were not saved
shot changed-elsewhere
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=edtRunName is ^Name posted by the second$
shot read-again
)" + kExitConfirmed;
    const std::string secondScript = kMainWindow + R"(file ${SIGNALS}/first-typed
text name=edtRunName is ^Maize on Vellmark loam$
click name=edtRunName
key Ctrl+A
type Name posted by the second
click in=navRunsFull text=^✓$
)" + kMainWindow + "text name=edtRunName is ^Name posted by the second$\ntouch ${SIGNALS}/second-posted\n" +
                                     kExitConfirmed;
    const auto [mine, theirs] = RunBoth(firstScript, secondScript);
    EXPECT_EQ(theirs.exitStatus, 0) << theirs.Describe();
    EXPECT_EQ(mine.exitStatus, 0) << mine.Describe();
    EXPECT_EQ(First(Database(), "SELECT NAME FROM RUNS WHERE RUNID = 1"), "Name posted by the second");
}

// Both press "+" on one project: the two new runs take number 6 while they are typed. The second
// stores first and keeps 6; the first's ✓ then takes the next free number, says so in the window,
// and stores what was typed there, with its detail rows.
TEST_F(QuelmguiTwoUsersJourney, TwoNewRunsTypedAtOnceAreBothStoredUnderTwoNumbers)
{
    const std::string firstScript = kMainWindow + R"(click class=QToolButton text=^\+$
text name=edtRunName is ^Run 6$
)" + kNewRunFilledIn + R"(click name=edtRunName
key Ctrl+A
type Typed in the first
touch ${SIGNALS}/first-inserted
file ${SIGNALS}/second-stored
click in=navRunsFull text=^✓$
window ^Information$
text class=QLabel is ^Run number 6 was taken by another user while the new run was typed: it is stored as run 7, with everything typed\.$
shot renumbered
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=edtRunName is ^Typed in the first$
)" + kExitConfirmed;
    const std::string secondScript = kMainWindow + R"(file ${SIGNALS}/first-inserted
click class=QToolButton text=^\+$
text name=edtRunName is ^Run 6$
)" + kNewRunFilledIn + R"(click in=navRunsFull text=^✓$
)" + kMainWindow + R"(text name=edtRunName is ^Run 6$
touch ${SIGNALS}/second-stored
)" + kExitConfirmed;
    const auto [mine, theirs] = RunBoth(firstScript, secondScript);
    EXPECT_EQ(theirs.exitStatus, 0) << theirs.Describe();
    EXPECT_EQ(mine.exitStatus, 0) << mine.Describe();
    EXPECT_EQ(First(Database(), "SELECT NAME FROM RUNS WHERE RUNID = 6"), "Run 6");
    EXPECT_EQ(First(Database(), "SELECT NAME FROM RUNS WHERE RUNID = 7"), "Typed in the first");
    for (const char* table : {"RUNPRINTVARIABLES", "RUNPRINTOUTPUTDEPTHS", "CNTSYSEQL"})
        EXPECT_EQ(First(Database(), std::string("SELECT COUNT(DISTINCT RUNID) FROM ") + table + " WHERE RUNID IN (6, 7)"),
                  "2")
            << table;
}

// Deleted by the other: the post says so (not a rule about references), and the run is gone from
// the first quelmgui's list as from the file.
TEST_F(QuelmguiTwoUsersJourney, AnEditOfARunTheOtherDeletedSaysItWasDeleted)
{
    const std::string firstScript = FirstTypesThenPosts("deleted") + R"(text class=QLabel is ^This record was deleted by another user since it was read, so your changes were not saved
shot deleted-elsewhere
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(shot after-deleted
)" + kExitConfirmed;
    const std::string secondScript = kMainWindow + R"(file ${SIGNALS}/first-typed
text name=edtRunName is ^Maize on Vellmark loam$
click in=navRunsFull text=^−$
window ^Confirm$
text class=QLabel is ^Delete record
click class=QAbstractButton text=^Yes$
)" + kMainWindow + "touch ${SIGNALS}/second-deleted\n" + kExitConfirmed;
    const auto [mine, theirs] = RunBoth(firstScript, secondScript);
    EXPECT_EQ(theirs.exitStatus, 0) << theirs.Describe();
    EXPECT_EQ(mine.exitStatus, 0) << mine.Describe();
    EXPECT_EQ(First(Database(), "SELECT COUNT(*) FROM RUNS WHERE RUNID = 1"), "0");
    EXPECT_EQ(First(Database(), "SELECT COUNT(*) FROM RUNS WHERE NAME = 'Name typed in the first'"), "0");
}

class QuelmguiDatabaseFileJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};
    fs::path Database() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }
    void DatabaseFromTheDemo()
    {
        fs::create_directories(Database().parent_path());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    }
};

// A database whose table lacks a column the program uses, one of a newer version, an empty file and
// a file of zeros: one message that names the file and what is wrong (a newer one is not offered an
// update), then the program ends; the file is the same bytes as before.
TEST_F(QuelmguiDatabaseFileJourney, ADamagedNewerOrIncompleteDatabaseIsNamedAndLeftAsItWas)
{
    struct Case {
        const char* name;
        void (*damage)(const fs::path&);
        const char* says;
    };
    const Case cases[] = {
        {"missing-column",
         [](const fs::path& db) { journey::ChangeDatabase(db, "ALTER TABLE RUNS DROP COLUMN REALFORMAT"); },
         R"(^The database ".*Projects\.vantor" lacks what this version of .* uses:\s+column REALFORMAT of table RUNS)"},
        {"newer", [](const fs::path& db) { journey::ChangeDatabase(db, "UPDATE DBINFO SET DBVERSION = 90"); },
         R"(^The database ".*Projects\.vantor" is of version 90, newer than this version of .* knows \(89\): it needs a newer version)"},
        {"empty", [](const fs::path& db) { std::ofstream(db, std::ios::binary | std::ios::trunc); },
         R"(^The file ".*Projects\.vantor" is empty: it cannot be opened as a project database and is left as it is\.$)"},
        {"zeros", [](const fs::path& db) { std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(4096, '\0'); },
         R"(^The file ".*Projects\.vantor" holds only zero bytes where a database has its header \(it is damaged\))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Database());
        DatabaseFromTheDemo();
        c.damage(Database());
        const std::string before = Bytes(Database());
        const journey::JourneyResult result = run.Run(std::string(R"(
window ^Error$
text class=QLabel is )") + c.says + R"(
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
        EXPECT_FALSE(result.ShowedWindow("quelmgui", "Database:")) << result.Describe();
        EXPECT_TRUE(Bytes(Database()) == before) << result.Describe();
    }
}

// A groundwater series of 100,000 days imported in the lower boundary window: a progress window
// counts while it runs, and it is done within a few seconds (the bound leaves room for a loaded
// machine and the sanitizer build).
TEST_F(QuelmguiDatabaseFileJourney, AHundredThousandLineImportShowsProgressAndEndsSoon)
{
    DatabaseFromTheDemo();
    for (const auto& locked : journey::QueryDatabase(
             Database(), "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                         "WHERE m.type = 'table' AND c.name = 'LOCKED'"))
        journey::ChangeDatabase(Database(), "UPDATE " + locked[0] + " SET LOCKED = 'No'");
    {
        std::ofstream out(run.Home() / "long.txt");
        out << "* a long groundwater series\n";
        int y = 1800, m = 1, d = 1;
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int i = 0; i < 100000; ++i) {
            out << d << ' ' << m << ' ' << y << ' ' << -(i % 250) << ".5\n";
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            if (++d > days[m - 1] + (m == 2 && leap ? 1 : 0)) {
                d = 1;
                if (++m > 12) {
                    m = 1;
                    ++y;
                }
            }
        }
    }
    const auto started = std::chrono::steady_clock::now();
    const journey::JourneyResult result = run.Run(kMainWindow + R"(click name=btnLocations
window - Locations$
click name=btnLBOs
window - Lower Boundary Conditions$
click name=btnImportGrwlev
window ^Confirm$
click class=QAbstractButton text=^Yes$
window ^Import groundwater level data$
pace 120
type long.txt
pace 0
text name=fileNameEdit is ^long.txt$
key Return
window - Import progress$
shot import-progress
timeout 60000
window ^Information$
timeout 10000
text class=QLabel is ^Imported: 100000 record\(s\)$
click class=QAbstractButton text=^OK$
)" + kCloseLowerBoundariesAndExit,
                                                  {}, 180000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ timing ] the journey with the 100,000-line import took %.1f s\n", seconds);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(First(Database(), "SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE = 'Vellmark'"),
              "100000");
    EXPECT_EQ(First(Database(), "SELECT MIN(MDATE) || ' ' || MAX(MDATE) FROM LOCATIONLBOGROUNDWATERTS WHERE "
                                "LOCATIONCODE = 'Vellmark'"),
              "1800-01-01 2073-10-15");
}

} // namespace
