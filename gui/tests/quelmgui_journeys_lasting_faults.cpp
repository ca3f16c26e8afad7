// quelmgui when its database's disk fails and stays failing until the person has answered what they
// are told (the engine's file layer failing every write, sync and lock from a step of the commit on,
// reads included), and when another user (SQLite's own shell) deletes the run the window shows.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

class QuelmguiLastingFaultsJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};
    fs::path Database() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }
    void SetUp() override
    {
        fs::create_directories(Database().parent_path());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    }
    std::string Value(const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(Database(), sql);
        return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
    }
    // The engine's file layer fails every sync and lock of the program from the sixth the journey
    // meets after touching ${ARMED} on (in a copy of a run: its commit), until it removes ${ARMED}
    // (later copies fail at once, a read first).
    void ArmLastingFault()
    {
        const fs::path armed = run.Root() / "disk-fails";
        run.SetEnv("QUELM_SQLITE_FAULT", "sync+lock:any:6:EIO");
        run.SetEnv("QUELM_SQLITE_FAULT_WHEN", armed.string());
        run.SetEnv("ARMED", armed.string());
    }
};

} // namespace

// Copy in the main window and in the Locations editor on a disk that fails from the copy's commit on,
// reads too, until the box is answered: the box names the file and the cause, and the window shows no
// copy, neither while the disk fails nor after; the run shown is then changed and stored as the
// person types it (no "deleted by another user").
TEST_F(QuelmguiLastingFaultsJourney, ACopyWhoseCommitFailsOnADiskThatStaysBadShowsNoCopy)
{
    ArmLastingFault();
    const std::string runs = Value("SELECT COUNT(*) FROM RUNS");
    const std::string locations = Value("SELECT COUNT(*) FROM LOCATIONS");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
touch ${ARMED}
click name=btnCopy
window ^Error$
text class=QLabel is ^The database ".*Projects\.vantor" cannot be (written|read): the disk gave an input/output error
shot lasting-fault-copy
remove ${ARMED}
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
click name=edtRunName
key End
type  kept
click in=navRunsFull text=^✓$
)" + kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam kept$
menu Edit > Locations...
window - Locations$
text name=edtCode is ^(?!copy_)
touch ${ARMED}
click name=btnCopy
window ^Error$
text class=QLabel is ^The database ".*Projects\.vantor" cannot be (written|read): the disk gave an input/output error
shot lasting-fault-location-copy
remove ${ARMED}
click class=QAbstractButton text=^OK$
window - Locations$
text name=edtCode is ^(?!copy_)
click name=btnClose
gone - Locations$
)" + kExitConfirmed,
                                                  {}, 90000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RUNS"), runs) << result.Describe();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOCATIONS"), locations) << result.Describe();
    EXPECT_EQ(Value("SELECT NAME FROM RUNS WHERE RUNID = 1"), "Maize on Vellmark loam kept");
    EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
}

// Another user deletes the run the window shows (SQLite's shell, on the same file); Move then says
// that the run was deleted by another user, the runs list no longer shows it, and the window stays
// on its project.
TEST_F(QuelmguiLastingFaultsJourney, MoveOfARunAnotherUserDeletedSaysSoAndStaysOnTheProject)
{
    const fs::path signs = run.Root() / "signs";
    fs::create_directories(signs);
    run.SetEnv("SIGNALS", signs.string());
    std::thread other([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(signs / "delete-now") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {QString::fromStdString(Database().string()),
                     QStringLiteral("PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON; DELETE FROM RUNS WHERE RUNID = 1;")});
        shell.waitForFinished(30000);
        std::ofstream(signs / "deleted").put('x');
    });
    const journey::JourneyResult result = run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
touch ${SIGNALS}/delete-now
file ${SIGNALS}/deleted
menu Runs > Move Selected Run to other Project...
window - Move Run to Other Project$
focus name=cbxProjects
key Down
text name=cbxProjects is ^Further demonstration runs
click name=btnClose
window ^Error$
text class=QLabel is ^Run 1 was deleted by another user, so it cannot be moved\.$
shot move-of-a-run-deleted-elsewhere
click class=QAbstractButton text=^OK$
)" + R"(window ^RavuzAVEDE .*Database: .*Project: Demonstration project$
text name=edtRunName is ^Potatoes on Torrsund sand, irrigated$
)" + kExitConfirmed,
                                                  {}, 90000);
    other.join();
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RUNS WHERE RUNID = 1"), "0");
}

namespace {

// Another user (SQLite's shell) runs `sql` on the database once the journey touches
// ${SIGNALS}/delete-now, and touches ${SIGNALS}/deleted when it is done.
std::thread OtherUserOnSign(const fs::path& database, const fs::path& signs, const std::string& sql)
{
    return std::thread([database, signs, sql] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(signs / "delete-now") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {QString::fromStdString(database.string()), QString::fromStdString("PRAGMA busy_timeout=5000; " + sql)});
        shell.waitForFinished(30000);
        std::ofstream(signs / "deleted").put('x');
    });
}

} // namespace

// Another user deletes the project the main window shows: "+" says that the project was deleted by
// another user (not a rule about references) and offers the list of projects; the project chosen
// there is the one the window then shows, its title naming it.
TEST_F(QuelmguiLastingFaultsJourney, ANewRunInAProjectAnotherUserDeletedSaysSoAndOffersTheProjectList)
{
    const fs::path signs = run.Root() / "signs";
    fs::create_directories(signs);
    run.SetEnv("SIGNALS", signs.string());
    std::string sql;
    for (const char* table : {"CNTSYSEQL", "CNTSYSNEQ", "RUNPRINTOUTPUTDEPTHS", "RUNPRINTVARIABLES", "RUNPRINTVERTPROFDATES"})
        sql += std::string("DELETE FROM ") + table + " WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = 1); ";
    sql += "DELETE FROM RUNS WHERE PROJECTID = 1; DELETE FROM PROJECTLAST WHERE PROJECTID = 1; "
           "DELETE FROM PROJECTS WHERE PROJECTID = 1;";
    std::thread other = OtherUserOnSign(Database(), signs, sql);
    const journey::JourneyResult result = run.Run(R"(window ^RavuzAVEDE .*Database: .*Project: Demonstration project$
text name=edtRunName is ^Maize on Vellmark loam$
touch ${SIGNALS}/delete-now
file ${SIGNALS}/deleted
click class=QToolButton text=^\+$
window ^Error$
text class=QLabel is ^Project "Demonstration project" \(1\) was deleted by another user, so no run can be made in it\.\s+Choose another project from the list of projects now\?$
shot new-run-in-a-deleted-project
click class=QAbstractButton text=^Yes$
window - Projects$
text name=edtDescription is ^Further demonstration runs$
shot projects-after-a-deleted-one
click name=btnOK
gone - Projects$
window ^RavuzAVEDE .*Database: .*Project: Further demonstration runs$
text name=edtRunName is ^Potatoes and a cover crop on Sorvik loam$
)" + kExitConfirmed,
                                                  {}, 90000);
    other.join();
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = 1"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RUNS"), "2");
}

// The project window: a description typed and then taken back with Escape leaves the project as
// stored (OK asks nothing, and nothing is stamped as changed); while the window is open the main
// window's title names the project whose runs it lists.
TEST_F(QuelmguiLastingFaultsJourney, EscapeInTheProjectWindowLeavesTheProjectAsStoredAndTheTitleFollowsTheChoice)
{
    const std::string stamped = Value("SELECT MODIFICATIONDATE FROM PROJECTS WHERE PROJECTID = 1");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(click name=btnProjects
window - Projects$
text name=edtDescription is ^Demonstration project$
click name=edtDescription
key End
type  typed
key Escape
text name=edtDescription is ^Demonstration project$
click in=navProjects text=^▶\|$
text name=edtDescription is ^Further demonstration runs$
window ^RavuzAVEDE .*Database: .*Project: Further demonstration runs$
window - Projects$
shot projects-chosen
click name=btnOK
gone - Projects$
window ^RavuzAVEDE .*Database: .*Project: Further demonstration runs$
)" + kExitConfirmed,
                                                  {}, 90000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Value("SELECT DESCRIPTION FROM PROJECTS WHERE PROJECTID = 1"), "Demonstration project");
    EXPECT_EQ(Value("SELECT MODIFICATIONDATE FROM PROJECTS WHERE PROJECTID = 1"), stamped);
}

// The file layer of failures is the journey driver's, never the shipped program's: quelmgui holds
// neither the switch's name nor the layer, and a switch the driver cannot read fails the journey at
// start, named in the report, before any window is shown.
TEST_F(QuelmguiLastingFaultsJourney, TheFaultSwitchIsTheDriversAndAMalformedOneFailsTheJourneyAtStart)
{
    std::ifstream in(fs::path(QUELMGUI_PROGRAM), std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(program.size(), 100000u);
    EXPECT_EQ(program.find("QUELM_SQLITE_FAULT"), std::string::npos);
    EXPECT_EQ(program.find("quelm-faults"), std::string::npos);

    run.SetEnv("QUELM_SQLITE_FAULT", "write:database:0:EIO");
    const journey::JourneyResult result = run.Run(kMainWindow + kExitConfirmed);
    EXPECT_TRUE(result.driverFailed) << result.Describe();
    EXPECT_NE(result.failure.find("QUELM_SQLITE_FAULT=\"write:database:0:EIO\" is not"), std::string::npos)
        << result.Describe();
    EXPECT_TRUE(result.WindowsShown("quelmgui").empty()) << result.Describe();
}
