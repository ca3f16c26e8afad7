// quelmgui on a project of many runs: the main window opens on it, a person goes to the last run,
// renames it and posts, the results that runs claim without their files are set right, and F9
// calculates the two runs selected far apart. And on a run whose name another program made
// 20 MB long: shown in part with a note, calculated, and renamed.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

// 60,000 runs: more than a table reads whole when it opens, so the runs list reads its rows in
// pages as they are shown.
constexpr int kLargeProjectRuns = 60000;

std::string LargeFirst(const fs::path& database, const std::string& sql)
{
    const auto rows = journey::QueryDatabase(database, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

// What SQLite's own shell prints for the statements on the file.
std::string ShellRead(const fs::path& database, const std::string& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"),
                                            QString::fromStdString(database.string()), QString::fromStdString(sql)});
    if (!shell.waitForStarted(10000) || !shell.waitForFinished(60000) || shell.exitCode() != 0)
        return "<sqlite3 failed: " + shell.readAllStandardError().toStdString() + ">";
    return shell.readAllStandardOutput().toStdString();
}

class QuelmguiLargeProjectJourney : public ::testing::Test {
protected:
    // The demo project with kLargeProjectRuns copies of its first run (ids from 1000).
    void SetUp() override
    {
        database = run.Home() / ".local/share/quelm/Projects.vantor";
        fs::create_directories(database.parent_path());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, database);
        const std::string columns = LargeFirst(database, "SELECT group_concat(name, ', ') FROM pragma_table_info('RUNS') "
                                                         "WHERE name NOT IN ('RUNID', 'NAME')");
        std::string fromFirst;
        for (size_t at = 0, next; at < columns.size(); at = next + 2) {
            next = columns.find(", ", at);
            if (next == std::string::npos)
                next = columns.size();
            fromFirst += (fromFirst.empty() ? "r." : ", r.") + columns.substr(at, next - at);
        }
        journey::ChangeDatabase(database, "WITH RECURSIVE s(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                                              std::to_string(1000 + kLargeProjectRuns - 1) + ") INSERT INTO RUNS (RUNID, NAME, " +
                                              columns + ") SELECT s.i, 'Run number ' || s.i, " + fromFirst +
                                              " FROM s, RUNS r WHERE r.RUNID = 1");
        // runs far apart, never shown, whose records claim results that have no files
        journey::ChangeDatabase(database, "UPDATE RUNS SET RESULTSSUMMARY = 'Available', RESULTSDETAILED = 'Available' "
                                          "WHERE RUNID IN (1500, 31000, 60999)");
    }

    journey::Journey run{QUELMGUI_PROGRAM};
    fs::path database;
};

TEST_F(QuelmguiLargeProjectJourney, OpensGoesToTheLastRunRenamesItAndSetsClaimedResultsRight)
{
    const std::string last = "Run number " + std::to_string(1000 + kLargeProjectRuns - 1);

    const journey::JourneyResult result = run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
click in=navRunsFull text=^▶\|$
text name=edtRunName is ^)" + last + R"($
shot large-project-last-run
click name=edtRunName
key Ctrl+A
type Løb på Åsen
click in=navRunsFull text=^✓$
click in=navRunsFull text=^\|◀$
text name=edtRunName is ^Maize on Vellmark loam$
)" + kExitConfirmed,
                                                  {}, 120000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(LargeFirst(database, "SELECT COUNT(*) FROM RUNS"), std::to_string(kLargeProjectRuns + 5));
    EXPECT_EQ(LargeFirst(database, "SELECT NAME FROM RUNS WHERE RUNID = " + std::to_string(1000 + kLargeProjectRuns - 1)),
              "Løb på Åsen");
    EXPECT_EQ(LargeFirst(database, "SELECT COUNT(*) FROM RUNS WHERE RESULTSSUMMARY = 'Available' OR "
                                   "RESULTSDETAILED = 'Available'"),
              "0");
}

// F9 with two runs selected, one in the middle of the project and its last: both are calculated
// (the runs between are passed over without being read), and the window is back on the run it
// showed, on its run status page.
TEST_F(QuelmguiLargeProjectJourney, F9CalculatesTheTwoRunsSelectedFarApart)
{
    journey::ChangeDatabase(database, "UPDATE RUNS SET SELECTEDFOREXECUTION = CASE WHEN RUNID IN (30000, 60999) THEN "
                                      "'Yes' ELSE ' ' END");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
timeout 120000
key F9
window Multiple run options$
click class=QAbstractButton text=^OK$
gone - Calculating$
window ^RavuzAVEDE .*Database:
text name=txtRunID is ^1$
text name=txtResultsSummary is ^NotAvailable$
timeout 10000
shot large-project-calculated
)" + kExitConfirmed,
                                                  {}, 240000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(result.ShowedWindow("quelmgui", "Multiple run options")) << result.Describe();
    EXPECT_EQ(LargeFirst(database, "SELECT group_concat(RUNID) FROM (SELECT RUNID FROM RUNS WHERE RESULTSSUMMARY = "
                                   "'Available' ORDER BY RUNID)"),
              "30000,60999");
    const fs::path work = database.parent_path() / "Projects";
    for (const char* id : {"30000", "60999"})
        EXPECT_TRUE(fs::exists(work / (std::string(id) + ".sum"))) << id << "\n" << result.Describe();
    EXPECT_FALSE(fs::exists(work / "1.sum")) << result.Describe();
}

// Run 1's name 20 MB long (more than the program reads of a text): the run editor shows its
// beginning and the note that it is not complete; F9 calculates the run, its input file names it so
// on one short line, and the stored name stays whole; the person's own name then replaces it.
TEST(QuelmguiLongRunNameJourney, ShowsTheNameInPartCalculatesTheRunAndTakesANewName)
{
    journey::Journey run{QUELMGUI_PROGRAM};
    run.SetEnv("KERNEL_DEADLINE_MS", "120000");
    const fs::path database = run.Home() / ".local/share/quelm/Projects.vantor";
    fs::create_directories(database.parent_path());
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, database);
    constexpr int kNameBytes = 20000000;
    journey::ChangeDatabase(database, "UPDATE RUNS SET NAME = 'Maize on Vellmark loam ' || printf('%.*c', " +
                                          std::to_string(kNameBytes - 23) + ", 'x') WHERE RUNID = 1");
    const std::string stored = std::to_string(kNameBytes);
    const journey::JourneyResult result =
        run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam x+ \.\.\. < Not complete, )" + stored +
                    R"( bytes stored >$
shot long-run-name
)" + kCalculateTheFirstRun +
                    R"(tab ^Scenario$
text name=edtRunName is < Not complete, )" + stored + R"( bytes stored >$
click name=edtRunName
key Ctrl+A
type Maize, named again
click in=navRunsFull text=^✓$
text name=edtRunName is ^Maize, named again$
)" + kExitConfirmed,
                {}, 240000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(LargeFirst(database, "SELECT NAME FROM RUNS WHERE RUNID = 1"), "Maize, named again");
    // the input file's line of the name: the part read and the note
    std::ifstream input(database.parent_path() / "Projects" / "1.qmi");
    std::string line, nameLine;
    while (std::getline(input, line))
        if (line.rfind("* NAME = ", 0) == 0)
            nameLine = line;
    EXPECT_EQ(nameLine.substr(0, 33), "* NAME = Maize on Vellmark loam x") << result.Describe();
    EXPECT_LT(nameLine.size(), 4200u);
    EXPECT_NE(nameLine.find("< Not complete, " + stored + " bytes stored >"), std::string::npos);
}

} // namespace

// A settings file that another program left with a value of 50 MB: quelmgui starts, opens the demo
// database, keeps its settings and that value, and ends (the file was parsed at every read of a
// setting: 11 s and 692 MB to start).
TEST(QuelmguiLargeSettingsJourney, StartsAndEndsWithA50MbValueInTheSettings)
{
    journey::Journey run{QUELMGUI_PROGRAM};
    const fs::path settings = run.Home() / ".config/quelm/HKEY_CURRENT_USER.ini";
    fs::create_directories(settings.parent_path());
    const std::string big(50 << 20, 'x');
    std::ofstream(settings) << "; registry store: HKEY_CURRENT_USER\n\n[SOFTWARE\\Elsewhere]\n\"Big\"=\"" << big << "\"\n";
    const journey::JourneyResult result = run.Run(kMainWindow + kExitConfirmed);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    std::ifstream in(settings);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Big\"=\"" + big + "\""), std::string::npos);
    EXPECT_NE(text.find("Projects.vantor"), std::string::npos) << "the database chosen at start is kept";
}

// The delete of a project whose 4,000 runs left 24,000 files: the window that counts the work
// done shows with its whole title and a Cancel, and every file of the project's runs goes.
TEST_F(QuelmguiLargeProjectJourney, AProjectDeleteShowsTheProgressOfItsFiles)
{
    journey::ChangeDatabase(database, "UPDATE RUNS SET PROJECTID = 2 WHERE RUNID BETWEEN 1000 AND 4999");
    const fs::path work = database.parent_path() / "Projects";
    fs::create_directories(work);
    for (int id = 1000; id < 5000; ++id)
        for (const char* extension : {".qmi", ".sum", ".out", ".log", ".bot", ".err"})
            std::ofstream(work / (std::to_string(id) + extension)) << "x\n";
    const journey::JourneyResult result = run.Run(kMainWindow + R"(menu Edit > Projects...
window - Projects$
focus name=grdProjects
key Down
text name=edtDescription is ^Further demonstration runs$
click in=navProjects text=^−$
window ^Confirm$
text class=QLabel is ^Delete record
click class=QAbstractButton text=^Yes$
window - Deleting project$
shot delete_progress
gone - Deleting project$
window - Projects$
close
)" + kMainWindow + kExitConfirmed, {}, 180000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(result.ShowedWindow("quelmgui", "Deleting project")) << result.Describe();
    EXPECT_EQ(LargeFirst(database, "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 2"), "0");
    int left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(work))
        ++left;
    EXPECT_EQ(left, 0);
}

// Cancel in the window of a project delete while its 60,003 runs leave the database: nothing of the
// delete is stored, the box says so, and SQLite's shell finds every run and detail row and a sound
// file.
TEST_F(QuelmguiLargeProjectJourney, CancelWhileAProjectsRunsGoKeepsTheProjectWhole)
{
    const std::string details = "SELECT (SELECT COUNT(*) FROM RUNPRINTOUTPUTDEPTHS) || ' ' || (SELECT COUNT(*) FROM "
                                "CNTSYSEQL) || ' ' || (SELECT COUNT(*) FROM CNTSYSNEQ)";
    // every run of the project has run 1's output depths and contents
    journey::ChangeDatabase(database, "INSERT INTO RUNPRINTOUTPUTDEPTHS (RUNID, OUTPUTDEPTH) SELECT r.RUNID, d.OUTPUTDEPTH "
                                      "FROM RUNS r, RUNPRINTOUTPUTDEPTHS d WHERE d.RUNID = 1 AND r.RUNID >= 1000");
    for (const std::string table : {"CNTSYSEQL", "CNTSYSNEQ"})
        journey::ChangeDatabase(database, "INSERT INTO " + table + " (RUNID, Z, " + table + ") SELECT r.RUNID, d.Z, d." +
                                              table + " FROM RUNS r, " + table + " d WHERE d.RUNID = 1 AND r.RUNID >= 1000");
    const std::string before = ShellRead(database, details);
    {
        std::istringstream counts(before);
        long depths = 0, equilibrium = 0, nonEquilibrium = 0;
        counts >> depths >> equilibrium >> nonEquilibrium;
        ASSERT_GE(depths, 9L * kLargeProjectRuns) << before;
        ASSERT_GE(std::min(equilibrium, nonEquilibrium), 2L * kLargeProjectRuns) << before;
    }
    const journey::JourneyResult result = run.Run(kMainWindow + R"(menu Edit > Projects...
window - Projects$
focus name=grdProjects
text name=edtDescription is ^Demonstration project$
click in=navProjects text=^−$
window ^Confirm$
text class=QLabel is ^Delete record
click class=QAbstractButton text=^Yes$
window - Deleting project$
text name=lblProgress is ^Deleting the project's runs: \d+ of 60003$
shot delete_runs_progress
click name=btnCancel
window ^Information$
text class=QLabel is ^The delete of project 1 was stopped: nothing of it is stored\. The project, its runs and their files are kept as they were\.$
click class=QAbstractButton text=^OK$
window - Projects$
text name=edtDescription is ^Demonstration project$
close
)" + kMainWindow + kExitConfirmed, {}, 180000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(ShellRead(database, "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1"),
              std::to_string(kLargeProjectRuns + 3) + "\n");
    EXPECT_EQ(ShellRead(database, details), before);
    EXPECT_EQ(ShellRead(database, "PRAGMA integrity_check; PRAGMA foreign_key_check;"), "ok\n");
}
