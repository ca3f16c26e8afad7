// quelmgui when its database's disk fails and stays failing until the person has answered what they
// are told (the engine's file layer failing every write, sync and lock from a step of the commit on,
// reads included), and when another user (SQLite's own shell) deletes the run the window shows or
// stores a run while the runs wizard stores its batch.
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
    // The engine's file layer fails every sync and lock of the program from the sixth (or the
    // step-th) the journey meets after touching ${ARMED} on (in a copy of a run: its commit), until
    // it removes ${ARMED} (later copies fail at once, a read first).
    void ArmLastingFault(int step = 6)
    {
        const fs::path armed = run.Root() / "disk-fails";
        run.SetEnv("QUELM_SQLITE_FAULT", "sync+lock:any:" + std::to_string(step) + ":EIO");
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

namespace {

// The runs wizard from the main window, every crop and every location chosen (the demo defines five
// pairs), on to its last page, a new project named "Batch".
const std::string kWizardAtItsLastPage = kMainWindow + R"(click name=btnCreateRunsWizard
window - Runs Wizard$
click name=btnCropsIncludeAll
click name=btnNext
click name=btnLocationsIncludeAll
click name=btnNext
click name=btnNext
click name=edtProjectName
key Ctrl+A
type Batch
)";

} // namespace

// The wizard's batch on a disk that fails from a step of its store on, reads too, until the box is
// answered: the box names the file and the cause and says that no run of the batch nor its project
// is stored; the wizard stays open with its choices (the main window's runs behind it, pictured while
// the box is up and after, are the file's, none while it cannot be read: the table is judged against
// the file by the wizard's fault test); Finish once the disk is sound stores the batch.
TEST_F(QuelmguiLastingFaultsJourney, AWizardBatchOnADiskThatStaysBadShowsOnlyTheStoredRunsBehindTheWizard)
{
    ArmLastingFault(4); // the batch's commit
    const journey::JourneyResult result = run.Run(kWizardAtItsLastPage + R"(touch ${ARMED}
click name=btnFinish
window ^Error$
text class=QLabel is ^The database ".*Projects\.vantor" cannot be (written|read): the disk gave an input/output error.*\s+No run of this batch is stored nor the project "Batch": the database holds what it held before Finish\.
shot lasting-fault-wizard
)" + kMainWindow + R"(text name=edtRunName is ^$
shot lasting-fault-wizard-box-main-window
window ^Error$
remove ${ARMED}
click class=QAbstractButton text=^OK$
window - Runs Wizard$
find name=btnFinish
)" + kMainWindow + R"(shot lasting-fault-wizard-main-window
window - Runs Wizard$
click name=btnFinish
window ^Information$
text class=QLabel is ^Generated 5 runs$
click class=QAbstractButton text=^OK$
gone - Runs Wizard$
window ^RavuzAVEDE .*Project: Batch$
)" + kExitConfirmed,
                                                  {}, 90000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RUNS WHERE PROJECTID = (SELECT PROJECTID FROM PROJECTS WHERE DESCRIPTION = 'Batch')"),
              "5");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PROJECTS WHERE DESCRIPTION = 'Batch'"), "1");
    EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Value("PRAGMA foreign_key_check"), "<none>");
}

namespace {

// Whether the quelmgui whose driver writes its log in `out` ("quelmgui-<pid>.log") has its main
// thread asleep in a timed wait, as the engine waits for a lock another program holds (the event
// loop waits in a poll).
bool WaitsForALock(const fs::path& out)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("quelmgui-", 0) != 0 || entry.path().extension() != ".log")
            continue;
        const std::string pid = name.substr(9, name.size() - 13);
        std::ifstream wchan("/proc/" + pid + "/wchan");
        std::string where;
        std::getline(wchan, where);
        return where.find("nanosleep") != std::string::npos;
    }
    return false;
}

} // namespace

// Another user (SQLite's shell) is storing run 6, the number the wizard's batch would take first,
// as Finish is pressed, and commits while the batch waits for the file: the batch passes over 6 and
// stores its five runs under the next free numbers with their detail rows; the other's run 6 stays
// as stored, and the file stays sound.
TEST_F(QuelmguiLastingFaultsJourney, AWizardBatchRacingAnotherUsersStoreOfItsNumberTakesTheNextFreeOnes)
{
    const fs::path signs = run.Root() / "signs";
    fs::create_directories(signs);
    run.SetEnv("SIGNALS", signs.string());
    std::thread other([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(signs / "at-last-page") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {QString::fromStdString(Database().string())});
        shell.waitForStarted(30000);
        shell.write("PRAGMA busy_timeout=30000;\nBEGIN IMMEDIATE;\n"
                    "CREATE TEMP TABLE t AS SELECT * FROM RUNS WHERE RUNID = 1;\n"
                    "UPDATE t SET RUNID = 6, NAME = 'Stored by the other';\n"
                    "INSERT INTO RUNS SELECT * FROM t;\n.print holding\n");
        while (!shell.readAllStandardOutput().contains("holding") && std::chrono::steady_clock::now() < deadline)
            shell.waitForReadyRead(100);
        std::ofstream(signs / "other-holds").put('x');
        while (!fs::exists(signs / "finishing") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // the commit comes while the batch waits for the file (quelmgui's main thread asleep in
        // the engine's wait for a lock), not before the batch has begun
        while (!WaitsForALock(run.Out()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shell.write("COMMIT;\n.quit\n");
        shell.closeWriteChannel();
        shell.waitForFinished(60000);
    });
    const journey::JourneyResult result = run.Run(kWizardAtItsLastPage + R"(touch ${SIGNALS}/at-last-page
file ${SIGNALS}/other-holds
touch ${SIGNALS}/finishing
click name=btnFinish
timeout 40000
window ^Information$
text class=QLabel is ^Generated 5 runs$
shot wizard-after-another-users-store
click class=QAbstractButton text=^OK$
gone - Runs Wizard$
window ^RavuzAVEDE .*Project: Batch$
)" + kExitConfirmed,
                                                  {}, 90000);
    other.join();
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Value("SELECT NAME || ':' || PROJECTID FROM RUNS WHERE RUNID = 6"), "Stored by the other:1");
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(RUNID) FROM (SELECT RUNID FROM RUNS WHERE PROJECTID = (SELECT PROJECTID FROM "
                    "PROJECTS WHERE DESCRIPTION = 'Batch') ORDER BY RUNID)"),
              "7,8,9,10,11");
    for (const char* table : {"RUNPRINTVARIABLES", "RUNPRINTOUTPUTDEPTHS", "CNTSYSEQL"})
        EXPECT_EQ(Value(std::string("SELECT COUNT(DISTINCT RUNID) FROM ") + table + " WHERE RUNID BETWEEN 7 AND 11"), "5")
            << table;
    EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Value("PRAGMA foreign_key_check"), "<none>");
}

// Another user deletes the location a run names (SQLite's shell, past the references): the run
// editor says, when it shows that run, which row is gone, in the words F9 refuses the run with,
// until a row that is there is picked in its place (and again when the pick is taken back); a run
// whose rows are all there shows no such note.
TEST_F(QuelmguiLastingFaultsJourney, TheRunEditorNamesTheScenarioRowsAnotherUserDeleted)
{
    const fs::path signs = run.Root() / "signs";
    fs::create_directories(signs);
    run.SetEnv("SIGNALS", signs.string());
    std::thread other = OtherUserOnSign(Database(), signs, "DELETE FROM LOCATIONS WHERE LOCATIONCODE = 'Kelvaro';");
    const journey::JourneyResult result = run.Run(R"(window ^RavuzAVEDE .*Database: .*Project: Demonstration project$
text name=edtRunName is ^Maize on Vellmark loam$
hidden name=lblMissingScenarioRows
touch ${SIGNALS}/delete-now
file ${SIGNALS}/deleted
click in=navRunsFull text=^▶\|$
text name=edtRunName is ^Cereals on Kelvaro, no substance$
text name=lblMissingScenarioRows is ^Run 3 cannot be calculated: its scenario names location "Kelvaro", which is no longer in the database\.$
shot run-whose-location-is-gone
focus name=cbLocations
key Down
hidden name=lblMissingScenarioRows
click in=navRunsFull text=^✗$
text name=lblMissingScenarioRows is ^Run 3 cannot be calculated: its scenario names location "Kelvaro", which is no longer in the database\.$
click in=navRunsFull text=^\|◀$
text name=edtRunName is ^Maize on Vellmark loam$
hidden name=lblMissingScenarioRows
)" + kExitConfirmed,
                                                  {}, 90000);
    other.join();
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOCATIONS WHERE LOCATIONCODE = 'Kelvaro'"), "0");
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
