// quelmgui's remaining windows as a person uses them, each opened from the main window: a number
// typed wrong in the locations editor, archiving a run, moving a run to another project, opening
// another database, the project summary, a graph from a template, the detailed output options;
// the start on a corrupt database and on a database server of another version. Each journey
// changes something, saves or applies it, and the test looks at the database or the files.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

class QuelmguiWindowsJourney : public ::testing::Test {
protected:
    QuelmguiWindowsJourney() { run.SetEnv("KERNEL_DEADLINE_MS", std::to_string(kKernelMs)); }

    // see QuelmguiJourney: a calculation on a loaded machine may take long
    static constexpr int kKernelMs = 120000;
    static constexpr int kWithKernelMs = kKernelMs + 60000;

    journey::Journey run{QUELMGUI_PROGRAM};

    fs::path Data() const { return run.Home() / ".local/share/quelm"; }
    fs::path WindowsDatabase() const { return Data() / "Projects.vantor"; }

    std::string WindowsQuery(const fs::path& database, const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(database, sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    std::string WindowsQuery(const std::string& sql) const { return WindowsQuery(WindowsDatabase(), sql); }
    // Every value of the first row, joined by "|".
    std::string WindowsRow(const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(WindowsDatabase(), sql);
        std::string joined;
        for (const std::string& value : rows.empty() ? std::vector<std::string>() : rows[0])
            joined += value + "|";
        return joined;
    }

    // Runs a statement on the user's database before the program starts.
    void WindowsChange(const std::string& sql) const
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("windows-journey"));
            db.setDatabaseName(QString::fromStdString(WindowsDatabase().string()));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QString::fromStdString(sql))) << sql;
        }
        QSqlDatabase::removeDatabase(QStringLiteral("windows-journey"));
    }

    // The user's database, a copy of the demo, made before the start.
    void PlaceTheDemoDatabase() const
    {
        fs::create_directories(Data());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, WindowsDatabase(), fs::copy_options::overwrite_existing);
    }
};

std::string WindowsFileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Latitude of the location of run 1 (the one the editor opens on; unlocked here) is typed wrong: letters
// do not go in at all; a text of number characters that is no number is named after Tab, and after
// OK the caret is still in Latitude with the text selected, so what is typed next replaces it there
// (not in Altitude): a number past the range of a real number is named the same way, and so is
// one other than zero too small to tell from zero (never taken as 0), and one typed with a decimal comma is named with what the comma does in a
// number (it groups thousands: never read as the decimal point). Closing the editor stores the
// corrected latitude.
TEST_F(QuelmguiWindowsJourney, AWrongNumberKeepsTheFocusInItsField)
{
    const std::string location = "(SELECT LOCATIONCODE FROM RUNS WHERE RUNID = 1)";
    PlaceTheDemoDatabase();
    WindowsChange("UPDATE LOCATIONS SET LOCKED = 'No' WHERE LOCATIONCODE = " + location);
    const std::string altitude = WindowsQuery("SELECT ALTITUDE FROM LOCATIONS WHERE LOCATIONCODE = " + location);
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
menu Edit > Locations...
window - Locations$
click name=edtLatitude
key Ctrl+A
type 5x1.2
text name=edtLatitude is ^51\.2$
key Ctrl+A
type 5e1.2
key Tab
window ^Error$
text class=QLabel is ^'5e1\.2' is not a valid floating point value
shot refused
click class=QAbstractButton text=^OK$
window - Locations$
shot after-ok
type 1e999
key Tab
window ^Error$
text class=QLabel is ^'1e999' is not a valid floating point value
click class=QAbstractButton text=^OK$
window - Locations$
type 1e-999
key Tab
window ^Error$
text class=QLabel is ^'1e-999' is not a valid floating point value .*too small to tell from zero
click class=QAbstractButton text=^OK$
window - Locations$
click name=edtLatitude
key Ctrl+A
type 52,05
text name=edtLatitude is ^52,05$
key Tab
window ^Error$
text class=QLabel is ^'52,05' is not a valid floating point value .*"," groups thousands by threes
click class=QAbstractButton text=^OK$
window - Locations$
type 52.05
key Tab
click name=btnClose
window ^Confirm$
click class=QAbstractButton text=^Yes$
gone - Locations$
window ^RavuzAVEDE .*Database:
)" + kExitConfirmed);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(WindowsQuery("SELECT LATITUDE FROM LOCATIONS WHERE LOCATIONCODE = " + location), "52.05")
        << result.Describe();
    EXPECT_EQ(WindowsQuery("SELECT ALTITUDE FROM LOCATIONS WHERE LOCATIONCODE = " + location), altitude);
}

// A database file that is no database, or a database cut short, named in the settings: the
// message names the file, the file is left as it was, and the program ends after the messages.
TEST_F(QuelmguiWindowsJourney, ACorruptDatabaseEndsTheProgramAfterItsMessage)
{
    std::string demo = WindowsFileText(QUELM_DEMO_DATABASE_FILE);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"no database", std::string(4096, '\x5a')}, {"cut short", demo.substr(0, demo.size() / 3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journey::Journey start{QUELMGUI_PROGRAM};
        const fs::path database = start.Home() / ".local/share/quelm/Projects.vantor";
        fs::create_directories(database.parent_path());
        std::ofstream(database, std::ios::binary) << c.bytes;

        const journey::JourneyResult result = start.Run(R"(
window ^Error$
text class=QLabel is \Q)" + database.string() + R"(\E
click class=QAbstractButton text=^OK$
window ^Error$
text class=QLabel is ^You are not connected to a database
# the program must be gone within 3 s of the last OK
timeout 3000
click class=QAbstractButton text=^OK$
)", {}, 20000);
        EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
        EXPECT_LT(result.exitStatus, 128) << result.Describe();
        EXPECT_FALSE(result.ShowedWindow("quelmgui", "Database:")) << result.Describe();
        EXPECT_EQ(WindowsFileText(database), c.bytes);
    }
}

// A database server of another version registered on the machine: the installation check (its
// window is never shown; its messages are) says so, and the program ends without a main window.
TEST_F(QuelmguiWindowsJourney, TheInstallationCheckNamesAServerOfAnotherVersion)
{
    const fs::path registry = run.Root() / "registry";
    fs::create_directories(registry);
    fs::copy_file(fs::path(QUELMGUI_PROGRAM).parent_path() / "HKEY_LOCAL_MACHINE.ini",
                  registry / "HKEY_LOCAL_MACHINE.ini");
    std::ofstream(registry / "HKEY_LOCAL_MACHINE.ini", std::ios::app)
        << "\n[SOFTWARE\\Kestrix\\Vantor\\CurrentVersion]\n\"Version\"=\"WI-V6.0.1.6\"\n";
    run.SetEnv("QUELM_REGISTRY_DIR", registry.string());

    const journey::JourneyResult result = run.Run(R"(
window ^Error$
text class=QLabel is ^A different version of Vantor is already installed
click class=QAbstractButton text=^OK$
window ^Error$
text class=QLabel is ^Vantor installation not finished
click class=QAbstractButton text=^OK$
)", {}, 20000);
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    EXPECT_EQ(result.exitStatus, 1) << result.Describe();
    EXPECT_FALSE(result.ShowedWindow("quelmgui", "Database:")) << result.Describe();
}

// Run 1 calculated, then archived from Runs > Archive Selected Run... into the folder the window
// starts in (the work folder): its input, summary, output and meteo files are copied there.
TEST_F(QuelmguiWindowsJourney, ArchivesACalculatedRun)
{
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateTheFirstRun + R"(
menu Runs > Archive Selected Run...
window - Archive Run: 1$
click name=btnArchive
window ^Information$
text class=QLabel is ^Finished archiving\.$
click class=QAbstractButton text=^OK$
window - Archive Run: 1$
text name=btnClose is ^Close$
shot archived
click name=btnClose
gone - Archive Run:
)" + kMainWindow + kExitConfirmed, {}, kWithKernelMs);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    const fs::path archive = Data() / "Projects" / "Projects_Run1";
    for (const char* file : {"1.qmi", "1.sum", "1.out"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(archive / file)) << result.Describe();
        EXPECT_EQ(WindowsFileText(archive / file), WindowsFileText(Data() / "Projects" / file));
    }
}

// Run 1 moved from Runs > Move Selected Run to other Project... to the second project: stored
// there, and the main window goes with it to that project, on the moved run.
TEST_F(QuelmguiWindowsJourney, MovesARunToAnotherProject)
{
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
menu Runs > Move Selected Run to other Project...
window - Move Run to Other Project$
text name=edtRunID is ^1$
focus name=cbxProjects
key Down
text name=cbxProjects is ^Further demonstration runs
shot chosen
click name=btnClose
gone - Move Run to Other Project$
window ^RavuzAVEDE .*Database: .*Project: Further demonstration runs$
text name=edtRunName is ^Maize on Vellmark loam$
)" + kExitConfirmed, {}, 30000);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(WindowsQuery("SELECT PROJECTID FROM RUNS WHERE RUNID = 1"), "2") << result.Describe();
    EXPECT_EQ(WindowsQuery("SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1"), "2");
}

// The Move window's project list opened with a click and left with Tab: the list closes as the
// focus leaves it, so that Enter then presses "Move" (the default) and the window closes with the
// run where it was. (Under X the open list holds the keyboard and Tab reaches the list itself: that
// way is held by StdCtrls.TabInAnOpenListTakesTheMarkedItemClosesTheListAndMovesOn.)
TEST_F(QuelmguiWindowsJourney, TheMoveWindowsProjectListClosesWhenTabLeavesIt)
{
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
menu Runs > Move Selected Run to other Project...
window - Move Run to Other Project$
text name=cbxProjects is ^Demonstration project
click name=cbxProjects
shot list-open
key Tab
shot list-after-tab
key Return
gone - Move Run to Other Project$
)" + kMainWindow + R"(menu Runs > Move Selected Run to other Project...
window - Move Run to Other Project$
focus name=cbxProjects
key Alt+Down
key Tab
key Return
gone - Move Run to Other Project$
)" + kMainWindow + kExitConfirmed, {}, 30000);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(WindowsQuery("SELECT PROJECTID FROM RUNS WHERE RUNID = 1"), "1") << result.Describe();
}

// File > Open RAVUZAVEDE database... on another file: after the warning and the file dialog the
// main window shows that database, and the settings name it for the next start.
TEST_F(QuelmguiWindowsJourney, OpensAnotherDatabaseFromTheFileMenu)
{
    // beside the user's database, where the file dialog opens
    PlaceTheDemoDatabase();
    const fs::path other = Data() / "Other.vantor";
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, other);
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
menu File > Open RAVUZAVEDE database...
window ^Warning$
text class=QLabel is ^This is for advanced users only
click class=QAbstractButton text=^Yes$
window ^Open RavuzAVEDE database$
# the file name's completion is picked from the list that opens under it, which opens the file
type O
key Down Return
gone ^Open RavuzAVEDE database$
window ^RavuzAVEDE .*Database: .*Other\.vantor
shot other-database
)" + kExitConfirmed, {}, 30000);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    const std::string settings = WindowsFileText(run.Home() / ".config/quelm/HKEY_CURRENT_USER.ini");
    EXPECT_NE(settings.find("Other.vantor"), std::string::npos) << settings << result.Describe();
    EXPECT_EQ(WindowsQuery(other, "SELECT COUNT(*) FROM RUNS"), "5");
}

// The project summary from Reports (second choice; the button waits for a calculated run): the window lists the project's runs, and
// "Show in Internet Browser" writes the summary as an HTML page into the user's report folder.
// On a desktop whose opener has no web browser to hand it to, the message names the page and
// says why; once a browser is there, the opener gets the page.
TEST_F(QuelmguiWindowsJourney, ShowsTheProjectSummaryAndWritesItsPage)
{
    run.SetEnv("QUELM_JOURNEY_UID", std::to_string(::getuid()));
    // the desktop: its opener notes what it is handed; it knows a browser once one is installed
    const fs::path desktop = run.Root() / "desktop";
    fs::create_directories(desktop);
    const auto program = [&desktop](const char* name, const std::string& body) {
        std::ofstream(desktop / name) << "#!/bin/sh\n" << body;
        fs::permissions(desktop / name, fs::perms::owner_all);
    };
    program("xdg-open", "echo \"$1\" > '" + (desktop / "opened.part").string() + "'\n/bin/mv '" +
                            (desktop / "opened.part").string() + "' '" + (desktop / "opened").string() + "'\n");
    program("xdg-mime", "[ -e '" + (desktop / "browser").string() + "' ] && echo browser.desktop\nexit 0\n");
    run.SetEnv("PATH", desktop.string());
    run.SetEnv("BROWSER", "");
    run.SetEnv("QUELM_JOURNEY_DESKTOP", desktop.string());
    // a restricted run's summary holds the block of the project summary
    PlaceTheDemoDatabase();
    WindowsChange("UPDATE RUNS SET ISRESTRICTEDRUN = 'Yes' WHERE RUNID = 1");
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateTheFirstRun + R"(
click name=btnReports
window - Report options$
click text=^Report of all runs in project
click name=btnOK
window - Overview of results of MORVA runs in project: Demonstration project$
find name=grdSummary
shot summary
click name=btnShowInBrowser
file ${TMPDIR}/quelm-${QUELM_JOURNEY_UID}/RAZADEZORAZaridivUzidozi.htm
# no browser here to show the page in
window ^Error$
text class=QLabel is ^Could not start RAZADEZORAZaridivUzidozi\.htm\s+There is no program on this machine to show web pages \(a web browser\)\.\s+The page was written to the folder ".*/quelm-\d+"\.$
shot no-browser
click class=QAbstractButton text=^OK$
window - Overview of results
touch ${QUELM_JOURNEY_DESKTOP}/browser
click name=btnShowInBrowser
file ${QUELM_JOURNEY_DESKTOP}/opened
click name=btnClose
gone - Overview of results
)" + kMainWindow + kExitConfirmed, {}, kWithKernelMs);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    const std::string page = WindowsFileText(run.Temp() / ("quelm-" + std::to_string(::getuid())) /
                                             "RAZADEZORAZaridivUzidozi.htm");
    EXPECT_NE(page.find("Project summary report of project: Demonstration project"), std::string::npos) << page;
    EXPECT_EQ(WindowsFileText(desktop / "opened"),
              (run.Temp() / ("quelm-" + std::to_string(::getuid())) / "RAZADEZORAZaridivUzidozi.htm").string() + "\n");
}

// The Alt shortcuts of the summary's and the archive window's buttons, pressed while the grid or
// the folder tree has the focus, as a person clicks into them first: Alt+C closes the summary,
// Alt+A archives the run.
TEST_F(QuelmguiWindowsJourney, AltShortcutsWorkFromTheSummaryGridAndTheArchiveTree)
{
    PlaceTheDemoDatabase();
    WindowsChange("UPDATE RUNS SET ISRESTRICTEDRUN = 'Yes' WHERE RUNID = 1");
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateTheFirstRun + R"(
click name=btnReports
window - Report options$
click text=^Report of all runs in project
click name=btnOK
window - Overview of results of MORVA runs in project: Demonstration project$
click name=grdSummary at 120,30
focused name=grdSummary
key Alt+C
gone - Overview of results
)" + kMainWindow + R"(
menu Runs > Archive Selected Run...
window - Archive Run: 1$
click name=DirectoryListBox at 60,10
focused name=DirectoryListBox
key Alt+A
)" + kArchiveFinishedAndClosed + kMainWindow + kExitConfirmed, {}, kWithKernelMs);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(fs::exists(Data() / "Projects" / "Projects_Run1" / "1.qmi")) << result.Describe();
}

// A run with many detail rows copied with the Copy button: the progress window shows and its
// count of copied rows climbs while the copy runs (the copy gave the program no time to put the
// window on the screen, so no count ever showed), and the copy has every row.
TEST_F(QuelmguiWindowsJourney, TheCopyProgressWindowCountsWhileARunIsCopied)
{
    PlaceTheDemoDatabase();
    WindowsChange("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                  "INSERT INTO RUNPRINTOUTPUTDEPTHS SELECT 1, 100 + i * 0.01 FROM n");
    const std::string depthsOfRun1 = WindowsQuery("SELECT COUNT(*) FROM RUNPRINTOUTPUTDEPTHS WHERE RUNID = 1");
    // The copy of 60,000 rows takes seconds, many more in the sanitizer build on a busy machine.
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
click name=btnCopy
window - Copy progress$
timeout 90000
text name=edtRecordsCopied is ^[1-9]\d{3,}$
shot copy-progress
text name=edtRecordsCopied is ^[1-9]\d{4,}$
gone - Copy progress$
timeout 10000
)" + kMainWindow + R"(text name=edtRunName is ^copy_Maize on Vellmark loam$
)" + kExitConfirmed, {}, 180000);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(WindowsQuery("SELECT COUNT(*) FROM RUNPRINTOUTPUTDEPTHS D JOIN RUNS R ON R.RUNID = D.RUNID "
                           "WHERE R.NAME = 'copy_Maize on Vellmark loam'"),
              depthsOfRun1)
        << result.Describe();
}

// A graph of run 1 drawn with a template: Graphs > User Defined Graphs..., a variable chosen,
// "Graph Using Templ...", a template and Graph: the graph job file is written with the template's
// settings and plotwell shows it.
TEST_F(QuelmguiWindowsJourney, DrawsAGraphWithATemplate)
{
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateTheFirstRun + R"(
menu Graphs > User Defined Graphs...
window - User Defined Graphs$
dblclick name=DBgrdVariables at 150,28
click name=btnGraphUsingTemplate
window - Use Template With Graph$
find name=grdTemplates
shot templates
click name=btnGraph
file ${QUELM_JOURNEY_OUT}/graph-shown
click name=btnClose
gone - Use Template With Graph$
window - User Defined Graphs$
close
gone - User Defined Graphs$
)" + kMainWindow + kExitConfirmed + R"(
[plotwell]
window ^plotwell
shot plotwell
touch ${QUELM_JOURNEY_OUT}/graph-shown
close
)", {}, kWithKernelMs);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(result.ShowedWindow("plotwell", "plotwell")) << result.Describe();
    const std::string job = WindowsFileText(Data() / "Projects" / "UserDefinedGraph.set");
    EXPECT_FALSE(job.empty()) << result.Describe();
}

// The data of a chosen variable exported from Graphs > User Defined Graphs, "Export to file ...",
// under a name typed into the save dialog (beyond ASCII): rowsift writes the file. A FIFO and a
// link that leads nowhere as the name are refused with a message naming them; the window does
// not wait for a reader that never comes.
TEST_F(QuelmguiWindowsJourney, ExportsTheGraphDataAndRefusesAFifo)
{
    fs::create_directories(run.Home());
    const fs::path fifo = run.Home() / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(run.Home() / "gone" / "data.txt", run.Home() / "dangling.txt");
    const auto exportTo = [](const std::string& name) {
        return "click name=btnExport\nwindow ^Save Export as$\nkey Ctrl+A\npace 60\ntype " + name +
               "\npace 0\ntext name=fileNameEdit is ^" + name + "$\nkey Return\n";
    };
    const std::string refused = "window ^Error$\ntext class=QLabel is not exported\nshot refused\n"
                                "click class=QAbstractButton text=^OK$\nwindow - User Defined Graphs$\n";
    const journey::JourneyResult result =
        run.Run(kMainWindow + kCalculateTheFirstRun + "menu Graphs > User Defined Graphs...\n"
                "window - User Defined Graphs$\ndblclick name=DBgrdVariables at 150,28\n" +
                    exportTo("Daten K\xC3\xB6ln.txt") + "window - User Defined Graphs$\n" + exportTo("dangling.txt") +
                    refused + exportTo("pipe.txt") +
                    // the dialog asks before it replaces a name that exists
                    "window ^Confirm$\nclick class=QAbstractButton text=Yes\n" + refused +
                    "close\ngone - User Defined Graphs$\n" + kMainWindow + kExitConfirmed,
                {}, kWithKernelMs);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    const std::string data = WindowsFileText(run.Home() / "Daten K\xC3\xB6ln.txt");
    EXPECT_GT(std::count(data.begin(), data.end(), '\n'), 2) << data;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(run.Home() / "dangling.txt"));
}

// The detailed output options from the Output Control page: a variable chosen for output by a
// double click is stored for the run when the window closes.
TEST_F(QuelmguiWindowsJourney, ChoosesAnOutputVariableInTheDetailedOutputOptions)
{
    PlaceTheDemoDatabase();
    const std::string chosen = "SELECT * FROM RUNPRINTVARIABLES WHERE RUNID = 1";
    const std::string before = WindowsRow(chosen);
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
click name=qt_tabwidget_tabbar at 248,10
find name=btnDetailedOutputOptions
click name=btnDetailedOutputOptions
window - Detailed Output Options$
dblclick name=DBgrdVariables at 150,28
shot chosen
close
gone - Detailed Output Options$
)" + kMainWindow + kExitConfirmed, {}, 30000);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_NE(WindowsRow(chosen), before) << result.Describe();
}

} // namespace

namespace {

// The main window's menus and buttons, and the journeys that drive each:
//   File > Open RAVUZAVEDE database...          OpensAnotherDatabaseFromTheFileMenu
//   File > Exit                                  every journey (kExitConfirmed)
//   Edit > each catalogue editor                 OpensAndClosesEveryEditorOfTheMenusAndTheRunsChoices
//   View > Input File                            TheFileViewerScrollsARunsInputFile
//   View > Summary/Detailed Output, Log, Error   DrivesEveryOtherCommandOfTheMainWindow
//   Calculate > Calculate Selected Runs (F9)     CalculatesTheTwoRunsChosenInTheRunList (F9), below (menu)
//   Graphs > User Defined Graphs...              ShowsAUserDefinedGraphInPlotwell, DrawsAGraphWithATemplate
//   Graphs > Graph Templates...                  OpensAndClosesEveryEditorOfTheMenusAndTheRunsChoices
//   Runs > Delete Output, Select All, Deselect All  below; CalculatesTheTwoRunsChosenInTheRunList
//   Runs > Archive Selected Run...               ArchivesACalculatedRun
//   Runs > Move Selected Run to other Project... MovesARunToAnotherProject
//   Help > QUELM User Support > both, About      below
//   buttons Exit, Calculate, Projects, Runs Wizard, Copy, Graphs user defined, the initial
//   conditions' two                              below
//   button Reports                               ShowsTheProjectSummaryAndWritesItsPage
//   Comments..., the run name                    EscapeClosesTheCommentWindowAndKeepsTheText, QuelmguiTyping
//   the "..." buttons of the run's choices       OpensAndClosesEveryEditorOfTheMenusAndTheRunsChoices
//   Detailed output options ...                  ChoosesAnOutputVariableInTheDetailedOutputOptions
//   the run list: double click                   CalculatesTheTwoRunsChosenInTheRunList
//
// Every command of that list not driven elsewhere, in one session: run 1 calculated with the
// Calculate button; its summary, output, log and error files viewed; the windows of the buttons
// opened and closed; About and the two user-support links; Calculate Selected Runs from the menu
// with no run chosen; all runs chosen; run 1's output deleted; run 1 copied; the Exit button.
TEST_F(QuelmguiWindowsJourney, DrivesEveryOtherCommandOfTheMainWindow)
{
    struct Window {
        const char* opener;
        const char* title; // a pattern of the title
        const char* closer;
        const char* shown; // a part of the title as shown
    } const windows[] = {
        {"menu View > Summary Output File", "^File view of: .*/1\\.sum$", "click name=btnClose", "1.sum"},
        {"menu View > Detailed Output File", "^File view of: .*/1\\.out$", "click name=btnClose", "1.out"},
        {"menu View > Log File", "^File view of: .*/1\\.log$", "click name=btnClose", "1.log"},
        {"click name=btnUserDefinedGraphs", " - User Defined Graphs$", "close", "User Defined Graphs"},
        // on the Scenario page (the calculation showed the Run Status page)
        {"click name=qt_tabwidget_tabbar at 30,10\nclick name=btnInitialConditionsPest", " - Initial Conditions for Parent Pesticide$", "close",
         "Initial Conditions for Parent Pesticide"},
        {"click name=btnInitialConditionsGroundWater", " - Initial Groundwater Level$", "close", "Initial Groundwater Level"},
        {"click name=btnProjects", " - Projects$", "close", "- Projects"},
        {"click name=btnCreateRunsWizard", " - Runs Wizard$", "close", "Runs Wizard"},
        {"menu Help > About RAVUZAVEDE 2.1.2...", " - About$", "click name=btnClose", "- About"},
    };
    std::string script = kMainWindow + R"(
menu Runs > Deselect All Runs for execution
dblclick name=grdRuns at 150,28
timeout ${KERNEL_DEADLINE_MS}
click name=btnCalculate
text name=txtResultsDetailed is ^Available$
timeout 10000
)";
    for (const Window& w : windows)
        script += std::string(w.opener) + "\nwindow " + w.title + "\n" + w.closer + "\ngone " + w.title + "\n" +
                  kMainWindow;
    script += R"(
menu Help > QUELM User Support > QUELM website...
menu Help > QUELM User Support > QUELM Theory Document...
menu Calculate > Calculate Selected Runs
window ^Error$
text class=QLabel is ^No runs selected in this project
click class=QAbstractButton text=^OK$
window ^RavuzAVEDE .*Database:
menu Runs > Select All Runs for execution
menu Runs > Delete Output of Selected Run
click name=qt_tabwidget_tabbar at 530,10
text name=txtResultsSummary is ^NotAvailable$
click name=btnCopy
click name=qt_tabwidget_tabbar at 30,10
text name=edtRunName is ^copy_Maize on Vellmark loam$
click name=btnExit
window ^Confirm$
click class=QAbstractButton text=^Yes$
)";
    const journey::JourneyResult result = run.Run(script, {}, kWithKernelMs);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    for (const Window& w : windows)
        EXPECT_TRUE(result.ShowedWindow("quelmgui", w.shown)) << w.shown;
    EXPECT_EQ(WindowsQuery("SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1 AND SELECTEDFOREXECUTION <> 'Yes' "
                           "AND NAME NOT LIKE 'copy_%'"),
              "0")
        << result.Describe();
    EXPECT_EQ(WindowsQuery("SELECT RESULTSSUMMARY || ',' || RESULTSDETAILED FROM RUNS WHERE RUNID = 1"),
              "NotAvailable,NotAvailable");
    EXPECT_FALSE(fs::exists(Data() / "Projects" / "1.sum"));
    EXPECT_EQ(WindowsQuery("SELECT COUNT(*) FROM RUNS WHERE NAME = 'copy_Maize on Vellmark loam' AND PROJECTID = 1"),
              "1");
}

} // namespace
