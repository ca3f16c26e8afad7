// The run commands of the data module on a copy of the demo database: selection, result
// states against the work folder, a run's files, the copy of a run, the stored error text,
// and the calculation of the selected runs with the stand-in kernel of the build.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"
#include "CommonUnits/GeneralUnits/tests/kernel_run_fixture.h"

#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/Report_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/framework/Forms.h"
#include "platform/testing/quelm_test_support.h"

#include <QProcess>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class RunCommandsTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
        work = GetWorkDir();
    }
    void Sql(const String& sql) { module->dbDatabase->ExecSql(sql); }
    String Run(int runId, const String& field)
    {
        return Value("SELECT " + field + " FROM RUNS WHERE RUNID=" + IntToStr(runId));
    }
    void GoTo(int runId) { ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(runId), 0)); }
    void Touch(const String& name, const String& text = "x") { quelmtest::WriteFileBytes(JoinPath(work, name), text); }
    bool Exists(const String& name) { return FileExists(JoinPath(work, name)); }

    String work;
};

TEST_F(RunCommandsTest, SelectionTogglesAndSetsAllWithoutTouchingResults)
{
    Sql("UPDATE RUNS SET RESULTSSUMMARY='Available' WHERE RUNID=1");
    struct Case {
        const char* before;
        const char* after;
    } const cases[] = {{"yes", " "}, {"Yes", " "}, {"", "Yes"}, {" ", "Yes"}, {"No", "Yes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Sql(String("UPDATE RUNS SET SELECTEDFOREXECUTION='") + c.before + "' WHERE RUNID=1");
        module->tblRuns->Refresh();
        GoTo(1);
        module->ToggleRunSelection();
        EXPECT_EQ(Run(1, "SELECTEDFOREXECUTION"), c.after);
        EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Available");
    }
    module->SetAllRunsSelected(false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1 AND SELECTEDFOREXECUTION=' '"), 3);
    EXPECT_EQ(module->CountSelectedRuns(), 0);
    // a selection typed but not yet posted is counted (and stored)
    GoTo(2);
    module->tblRuns->Edit();
    module->tblRuns->FieldByName("SELECTEDFOREXECUTION")->SetAsString("Yes");
    EXPECT_EQ(module->CountSelectedRuns(), 1);
    EXPECT_EQ(Run(2, "SELECTEDFOREXECUTION"), "Yes");
    ASSERT_EQ(boxes.Count(), 1); // the question whether to store the typed change
    EXPECT_NE(boxes.Last().Text.find("Save the changed information"), String::npos) << boxes.Last().Text;
    boxes.Clear();
    module->SetAllRunsSelected(true);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1 AND SELECTEDFOREXECUTION='Yes'"), 3);
    EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Available");
    EXPECT_EQ(module->tblRuns->RecNo(), 1);
    EXPECT_EQ(Run(4, "SELECTEDFOREXECUTION"), "Yes"); // another project's runs are not touched
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(RunCommandsTest, ReconcilingKeepsOnlyResultsWhoseFilesExist)
{
    Sql("UPDATE RUNS SET RESULTSSUMMARY='Available', RESULTSDETAILED='Available', RESULTSREPORT='Yes' WHERE PROJECTID=1");
    Touch("1.sum", "* QUELM REPORT: Project_Summary\r\n");
    Touch("1.out");
    Touch("2.sum", "* balances only\r\n");
    module->tblRuns->Refresh();
    GoTo(2);
    module->ReconcileRunResults();
    const char* expected[][3] = {{"Available", "Available", "Yes"},
                                 {"Available", "NotAvailable", "No"},
                                 {"NotAvailable", "NotAvailable", "No"}};
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Run(run, "RESULTSSUMMARY"), expected[run - 1][0]);
        EXPECT_EQ(Run(run, "RESULTSDETAILED"), expected[run - 1][1]);
        EXPECT_EQ(Run(run, "RESULTSREPORT"), expected[run - 1][2]);
    }
    EXPECT_EQ(module->tblRuns->RecNo(), 1);
    EXPECT_TRUE(IsMorvaRun(1));
    EXPECT_FALSE(IsMorvaRun(2));
}

TEST_F(RunCommandsTest, DeletingARunsFilesRemovesEveryFileOfThatRunOnly)
{
    for (const char* name : {"2.qmi", "2.bot", "2.out", "2.sum", "2.log", "2.err", "20.out", "12.qmi"})
        Touch(name);
    Sql("UPDATE RUNS SET RESULTSSUMMARY='Available', RESULTSDETAILED='Available' WHERE RUNID=2");
    module->tblRuns->Refresh();
    GoTo(2);
    module->DeleteRunFiles();
    for (const char* name : {"2.qmi", "2.bot", "2.out", "2.sum", "2.log", "2.err"})
        EXPECT_FALSE(Exists(name)) << name;
    EXPECT_TRUE(Exists("20.out"));
    EXPECT_TRUE(Exists("12.qmi"));
    EXPECT_EQ(Run(2, "RESULTSSUMMARY"), "NotAvailable");
    EXPECT_EQ(Run(2, "RESULTSDETAILED"), "NotAvailable");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Deleted output files for Run : 2");
}

// Delete Output of a run whose only file, its input file, cannot be deleted: the input file is
// named, and nothing is said of results it does not hold.
TEST_F(RunCommandsTest, AnInputFileThatStaysIsNamedWithoutResults)
{
    Touch("2.qmi");
    GoTo(2);
    {
        TFileDeleteFault fault(1, EROFS);
        module->DeleteRunFiles();
    }
    EXPECT_TRUE(Exists("2.qmi"));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "1 files of run 2 in \"" + work + "\" could not be deleted: 2.qmi (Read-only file system).");
}

// Deletes on a disk that refuses them (the file layer fails every delete with EROFS, as a
// read-only folder does): Delete Output names each file that stays and why, and the run keeps
// the results they hold; a deleted run's files that stay are named, and a new run passes their
// number over until they can be removed, then takes it with none of them left.
TEST_F(RunCommandsTest, DeletesThatFailNameTheFilesThatStayAndNoNewRunTakesThem)
{
    for (const char* name : {"2.qmi", "2.out", "2.sum", "6.qmi", "6.sum", "6.out", "60.out"})
        Touch(name);
    Sql("UPDATE RUNS SET RESULTSSUMMARY='Available', RESULTSDETAILED='Available' WHERE RUNID=2");
    module->tblRuns->Refresh();
    GoTo(2);
    {
        TFileDeleteFault fault(1, EROFS);
        module->DeleteRunFiles();
    }
    for (const char* name : {"2.qmi", "2.out", "2.sum"})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_EQ(Run(2, "RESULTSSUMMARY"), "Available");
    EXPECT_EQ(Run(2, "RESULTSDETAILED"), "Available");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Error);
    const String& told = boxes.Last().Text;
    EXPECT_EQ(told.rfind("3 files of run 2 in \"" + work + "\" could not be deleted: ", 0), 0u) << told;
    for (const char* name : {"2.qmi (Read-only file system)", "2.out (Read-only file system)", "The results they hold stay"})
        EXPECT_NE(told.find(name), String::npos) << told;

    // run 5, the last, is deleted while the disk refuses deletes: its files stay and are named
    for (const char* name : {"5.qmi", "5.sum"})
        Touch(name);
    ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(2), 0));
    GoTo(5);
    boxes.Clear();
    auto newRunId = [&] {
        module->tblRuns->Insert();
        const int id = module->tblRuns->FieldByName("RUNID")->AsInteger();
        module->tblRuns->Cancel();
        return id;
    };
    {
        TFileDeleteFault fault(1, EROFS);
        module->ConfirmOff();
        module->tblRuns->Delete();
        EXPECT_EQ(Run(5, "RUNID"), "<none>");
        ASSERT_EQ(boxes.Count(), 1);
        // the files in the order the folder lists them, which is the file system's own
        const String said = boxes.Last().Text;
        const String start = "Run 5 is deleted, but 2 of its files in \"" + work + "\" could not be removed: ";
        const String end = ".\rThey belong to no run: no new run takes the number of a run whose files stay.";
        const String qmi = "5.qmi (Read-only file system)", sum = "5.sum (Read-only file system)";
        EXPECT_TRUE(said == start + qmi + ", " + sum + end || said == start + sum + ", " + qmi + end) << said;
        // neither 5 nor 6 (whose files were left before) is given while their files stay
        EXPECT_EQ(newRunId(), 7);
    }
    EXPECT_TRUE(Exists("5.qmi"));
    EXPECT_TRUE(Exists("6.qmi"));
    // with the disk sound again the files are still kept, and still no run takes their numbers
    EXPECT_EQ(newRunId(), 7);
    for (const char* name : {"5.qmi", "5.sum", "6.qmi"})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_TRUE(Exists("60.out"));
}

// Delete Output and the delete of a run with the disk refusing the delete numbered N and every
// later one, for each N through the run's files and each error a disk gives: the files that stay
// are those the file system still holds, each named with its cause, the others not at all; the
// run's results follow the files that stay; no new run takes the number of a deleted run whose
// files stay.
TEST_F(RunCommandsTest, EveryDeleteOfARunsFilesThatFailsIsNamedAndTheRunFollowsItsFiles)
{
    const std::vector<String> files = {"5.qmi", "5.out", "5.sum"};
    Sql("CREATE TEMP TABLE RUN5 AS SELECT * FROM RUNS WHERE RUNID = 5");
    ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(2), 0));
    for (const int error : {EROFS, EACCES, EIO}) {
        for (int failing = 1; failing <= int(files.size()) + 1; ++failing) {
            for (const bool wholeRun : {false, true}) {
                SCOPED_TRACE(String(std::strerror(error)) + ", delete " + IntToStr(failing) +
                             (wholeRun ? " of the run" : " of its output"));
                for (const String& name : files)
                    Touch(name);
                Sql("UPDATE RUNS SET RESULTSSUMMARY='Available', RESULTSDETAILED='Available' WHERE RUNID=5");
                module->tblRuns->Refresh();
                GoTo(5);
                boxes.Clear();
                int next = 0;
                {
                    TFileDeleteFault fault(failing, error);
                    module->ConfirmOff();
                    if (wholeRun) {
                        module->tblRuns->Delete();
                        module->tblRuns->Insert();
                        next = module->tblRuns->FieldByName("RUNID")->AsInteger();
                        module->tblRuns->Cancel();
                    } else {
                        module->DeleteRunFiles();
                    }
                }
                std::vector<String> stayed;
                for (const String& name : files)
                    if (Exists(name))
                        stayed.push_back(name);
                EXPECT_EQ(stayed.size(), files.size() - std::min<size_t>(files.size(), size_t(failing - 1)));
                ASSERT_EQ(boxes.Count(), wholeRun && stayed.empty() ? 0 : 1);
                const String told = boxes.Count() ? boxes.Last().Text : String();
                for (const String& name : files) {
                    const bool named = told.find(name + " (" + std::strerror(error) + ")") != String::npos;
                    EXPECT_EQ(named, Exists(name)) << name << ": " << told;
                }
                if (wholeRun) {
                    EXPECT_EQ(Run(5, "RUNID"), "<none>");
                    // the number of the deleted run is given again only when its files are gone
                    EXPECT_EQ(next, stayed.empty() ? 5 : 6);
                    Sql("INSERT INTO RUNS SELECT * FROM RUN5");
                } else {
                    const auto kept = [&](const char* name) { return Exists(name) ? "Available" : "NotAvailable"; };
                    EXPECT_EQ(Run(5, "RESULTSSUMMARY"), kept("5.sum"));
                    EXPECT_EQ(Run(5, "RESULTSDETAILED"), kept("5.out"));
                }
                for (const String& name : files)
                    DeleteFile(JoinPath(work, name));
            }
        }
    }
}

TEST_F(RunCommandsTest, CopyOfARestrictedRunIsAnUnrestrictedRunWithItsOwnDetailRows)
{
    module->tblProjects->Locate("PROJECTID", Variant(2), 0);
    GoTo(4);
    Sql("UPDATE RUNS SET RESULTSSUMMARY='Available', RESULTSDETAILED='Available', RESULTSREPORT='Yes' WHERE RUNID=4");
    module->tblRuns->Refresh();
    const char* details[] = {"CNTSYSEQL", "CNTSYSNEQ", "RUNPRINTOUTPUTDEPTHS", "RUNPRINTVARIABLES"};
    std::map<String, int> before;
    for (const char* table : details)
        before[table] = Count(String("SELECT COUNT(*) FROM ") + table + " WHERE RUNID=4");

    const int copy = module->CopyCurrentRun();
    EXPECT_EQ(copy, 6);
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), copy);
    EXPECT_EQ(Run(copy, "NAME"), "copy_" + Run(4, "NAME"));
    EXPECT_EQ(Run(copy, "ISRESTRICTEDRUN"), "No");
    EXPECT_EQ(Run(copy, "RESULTSSUMMARY"), "NotAvailable");
    EXPECT_EQ(Run(copy, "RESULTSDETAILED"), "NotAvailable");
    EXPECT_EQ(Run(copy, "RESULTSREPORT"), "No");
    EXPECT_EQ(Run(copy, "PROJECTID"), "2");
    EXPECT_EQ(Run(copy, "LOCATIONCODE"), Run(4, "LOCATIONCODE"));
    for (const char* table : details) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Count(String("SELECT COUNT(*) FROM ") + table + " WHERE RUNID=" + IntToStr(copy)), before[table]);
        EXPECT_EQ(Count(String("SELECT COUNT(*) FROM ") + table + " WHERE RUNID=4"), before[table]);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CNTSYSEQL a JOIN CNTSYSEQL b ON a.Z=b.Z AND a.RUNID=4 AND b.RUNID=6 "
                    "AND a.CNTSYSEQL=b.CNTSYSEQL"),
              before["CNTSYSEQL"]);
}

// A name outside the code page is copied whole, never as its '?' form.
TEST_F(RunCommandsTest, CopyOfARunKeepsEveryCharacterOfItsName)
{
    struct Case {
        const char* sql; // the name as SQL, by its code points
        const char* utf8;
    } const cases[] = {{"char(321,243,100,378,32,937)", "Łódź Ω"}, {"char(181,103,47,108,32,75,246,108,110)", "µg/l Köln"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        Sql(String("UPDATE RUNS SET NAME=") + c.sql + " WHERE RUNID=1");
        module->tblRuns->Refresh();
        GoTo(1);
        const int copy = module->CopyCurrentRun();
        EXPECT_EQ(StoredText("SELECT NAME FROM RUNS WHERE RUNID=" + IntToStr(copy)), "copy_" + QString::fromUtf8(c.utf8));
        EXPECT_EQ(StoredText("SELECT NAME FROM RUNS WHERE RUNID=1"), QString::fromUtf8(c.utf8));
    }
}

TEST_F(RunCommandsTest, AFailedCopyLeavesNoPartOfIt)
{
    GoTo(1);
    // the copy's name does not fit the field: the post fails after the key was taken
    const int width = module->tblRuns->FieldByName("NAME")->Size();
    Sql("UPDATE RUNS SET NAME='" + String(static_cast<size_t>(width), 'n') + "' WHERE RUNID=1");
    module->tblRuns->Refresh();
    const int runs = Count("SELECT COUNT(*) FROM RUNS");
    const int rows = Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES");
    EXPECT_ANY_THROW(module->CopyCurrentRun());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS"), runs);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES"), rows);
    EXPECT_EQ(module->tblRuns->State(), dsBrowse);
    EXPECT_EQ(module->tblRuns->RecordCount(), 3);
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 1);
}

TEST_F(RunCommandsTest, StoredErrorTextIsCutToFitTheFieldWithItsNote)
{
    const String errorFile = ErrorFilePath(1);
    auto write = [&](size_t length) {
        String text;
        while (text.size() < length)
            text += "error line of the kernel\r\n";
        text.resize(length);
        quelmtest::WriteFileBytes(errorFile, text);
        return text;
    };
    write(1790);
    EXPECT_EQ(module->ModelErrorText(1), ReadTextFile(errorFile)); // 1790 and a line end fit

    const String longText = write(5000);
    const String note = "< Listing not complete, see the Aquenta log file \"" + errorFile + "\" for complete information >";
    EXPECT_EQ(module->ModelErrorText(1), longText.substr(0, 1800) + "\r" + note);

    // a work folder with a very long path: the listing gives way to the note
    String deep = work;
    while (deep.size() < 600)
        deep = JoinPath(deep, "a-folder-with-a-long-name");
    ForceDirectories(deep);
    databaseFile = JoinPath(deep, "Projects.vantor");
    ForceDirectories(GetWorkDir());
    quelmtest::WriteFileBytes(ErrorFilePath(1), longText);
    const String stored = module->ModelErrorText(1);
    EXPECT_LE(stored.size(), 2000u);
    EXPECT_NE(stored.find(ErrorFilePath(1) + "\" for complete information >"), String::npos);
    EXPECT_EQ(stored.substr(0, 100), longText.substr(0, 100));
}

// ---------------------------------------------------------------- calculation with the kernel

class CalculationTest : public RunCommandsTest {
protected:
    quelmtest::ProgramFolderLock programs{quelmtest::ProgramFolderLock::Shared};
    void SetUp() override
    {
        RunCommandsTest::SetUp();
        SetRunAndWaitPollPeriod(10);
        const fs::path built = fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / "Quelmmodel";
        ASSERT_TRUE(fs::exists(built)) << "no kernel built at " << built;
        if (!fs::exists(fs::symlink_status(FileNameToOs(GetKernelExeName()).SystemPath())))
            fs::create_symlink(fs::canonical(built), FileNameToOs(GetKernelExeName()).SystemPath());
        view.AskRunOptions = [this](TdmQuelm::TRunOptions& options) {
            ++asked;
            options = answer;
            return !cancel;
        };
        view.SetBusy = [this](bool on) {
            busy = on;
            busyCalls.push_back(on);
        };
        view.UpdateControlState = [this] { ++updates; };
    }
    void TearDown() override
    {
        unsetenv("QUELMMODEL_FAIL");
        unsetenv("QUELMMODEL_DELAY_MS");
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        RunCommandsTest::TearDown();
    }

    TdmQuelm::TCalculationView view;
    TdmQuelm::TRunOptions answer{rwHidden, false};
    bool cancel = false;
    int asked = 0;
    bool busy = false;
    std::vector<bool> busyCalls;
    int updates = 0;
};

TEST_F(CalculationTest, ThreeRunsWithOneModelErrorAndStopOnErrorOff)
{
    // the second run ends after the weather data: the kernel refuses it
    Sql("UPDATE RUNS SET TIMEND='2007-12-31' WHERE RUNID=2");
    Touch("3.err", "an error file of an earlier calculation\r\n");
    module->tblRuns->Refresh();
    GoTo(3);
    module->CalculateSelectedRuns(view);

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(busyCalls, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_FALSE(busy);
    for (int run : {1, 3}) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Run(run, "RESULTSSUMMARY"), "Available");
        EXPECT_EQ(Run(run, "RESULTSDETAILED"), "Available");
        EXPECT_EQ(Run(run, "MODELERRORTEXT"), "");
        EXPECT_EQ(Run(run, "SELECTEDFOREXECUTION"), " ");
        EXPECT_EQ(Run(run, "RESULTSREPORT"), "No");
        for (const char* ext : {".qmi", ".out", ".sum", ".log"})
            EXPECT_TRUE(Exists(IntToStr(run) + ext)) << ext;
        EXPECT_FALSE(Exists(IntToStr(run) + ".err"));
    }
    EXPECT_EQ(Run(2, "RESULTSSUMMARY"), "Error");
    EXPECT_EQ(Run(2, "RESULTSDETAILED"), "Error");
    EXPECT_EQ(Run(2, "SELECTEDFOREXECUTION"), "Yes");
    EXPECT_EQ(Run(2, "RESULTSREPORT"), "No");
    EXPECT_FALSE(Run(2, "MODELERRORTEXT").empty());
    EXPECT_EQ(Run(2, "MODELERRORTEXT"), ReadTextFile(ErrorFilePath(2)));
    EXPECT_EQ(boxes.Count(), 0); // stop-on-error off: the model error is stored, not shown
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 3);
    EXPECT_FALSE(module->tblRuns->ControlsDisabled());
    EXPECT_EQ(updates, 1);
}

// A run text that the input file's code page cannot hold is written with "?" for the letters it
// lacks: the calculation goes on and a warning names the field and those letters.
TEST_F(CalculationTest, ARunTextTheInputFileCannotHoldIsNamedAndTheRunGoesOn)
{
    Sql("UPDATE RUNS SET SELECTEDFOREXECUTION=' ' WHERE RUNID<>1");
    module->dbDatabase->ExecSql("UPDATE RUNS SET COMMENTS=? WHERE RUNID=1",
                                {Variant(QStringLiteral("Agr\u03CCs \u0141\u00F3d\u017A"))});
    module->tblRuns->Refresh();
    module->CalculateSelectedRuns(view);
    EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Available");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Warning);
    for (const char* part : {"Run 1: ", "COMMENTS: ", "U+03CC", "U+0141", "U+017A"})
        EXPECT_NE(boxes.Last().Text.find(part), String::npos) << part << " in " << boxes.Last().Text;
    EXPECT_EQ(boxes.Last().Text.find("U+00F3"), String::npos) << "\u00F3 is in the code page";
}

TEST_F(CalculationTest, OneSelectedRunAsksNothingAndAModelErrorIsShown)
{
    Sql("UPDATE RUNS SET SELECTEDFOREXECUTION=' ' WHERE RUNID<>2");
    Sql("UPDATE RUNS SET TIMEND='2007-12-31' WHERE RUNID=2");
    module->tblRuns->Refresh();
    module->CalculateSelectedRuns(view);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes.Last().Text, Run(2, "MODELERRORTEXT"));
    EXPECT_EQ(Run(2, "RESULTSSUMMARY"), "Error");
}

TEST_F(CalculationTest, NothingSelectedOrOptionsCancelledChangesNothing)
{
    Sql("UPDATE RUNS SET SELECTEDFOREXECUTION=' ' WHERE PROJECTID=1");
    module->tblRuns->Refresh();
    module->CalculateSelectedRuns(view);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "No runs selected in this project. Select a run by double clicking on the grid.");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(updates, 1);

    Sql("UPDATE RUNS SET SELECTEDFOREXECUTION='Yes' WHERE PROJECTID=1");
    module->tblRuns->Refresh();
    const String modified = Run(1, "MODIFICATIONDATE");
    cancel = true;
    module->CalculateSelectedRuns(view);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(busyCalls.empty());
    EXPECT_FALSE(Exists("1.qmi"));
    EXPECT_EQ(Run(1, "MODIFICATIONDATE"), modified);
}

TEST_F(CalculationTest, AKernelThatCannotBeStartedIsNeverLeftBusy)
{
    // run.sh cannot be written: the launcher raises before anything starts
    fs::create_directory(fs::path(work) / "run.sh");
    module->tblRuns->Refresh();
    GoTo(2);
    EXPECT_THROW(module->CalculateSelectedRuns(view), EInOutError);
    EXPECT_EQ(busyCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(module->tblRuns->State(), dsBrowse);
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 2);
    EXPECT_TRUE(module->ConfirmEnabled());
}

// A run's outcome and the next run's reset are stored together; when the reset is refused, the
// outcome stays stored and the calculation ends there with the error.
TEST_F(CalculationTest, AnOutcomeStaysStoredWhenTheNextRunCannotBeReset)
{
    Sql("CREATE TRIGGER refuse_reset BEFORE UPDATE OF RESULTSSUMMARY ON RUNS "
        "WHEN NEW.RUNID=2 AND NEW.RESULTSSUMMARY='NotAvailable' BEGIN SELECT RAISE(ABORT, 'reset refused'); END");
    module->tblRuns->Refresh();
    EXPECT_THROW(module->CalculateSelectedRuns(view), Exception);
    EXPECT_FALSE(module->dbDatabase->InTransaction());
    EXPECT_EQ(module->tblRuns->State(), dsBrowse);
    EXPECT_FALSE(module->tblRuns->ControlsDisabled()); // the window follows the runs again
    EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Available");
    EXPECT_EQ(Run(1, "SELECTEDFOREXECUTION"), " ");
    EXPECT_TRUE(Exists("1.sum"));
    EXPECT_FALSE(Exists("2.qmi"));
    EXPECT_FALSE(busy);
}

// One value as SQLite's own shell reads it in the file.
String CalculationShellValue(const String& database, const String& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"),
                                            ToQString(database), ToQString(sql)});
    if (!shell.waitForStarted(10000) || !shell.waitForFinished(30000) || shell.exitCode() != 0)
        return "<sqlite3 failed: " + FromQString(QString::fromLocal8Bit(shell.readAllStandardError())) + ">";
    return FromQString(QString::fromLocal8Bit(shell.readAllStandardOutput()).trimmed());
}

// The window hears of a run's stored outcome and of the next run only once that run's kernel
// runs, beside it: while each kernel runs, the run before it is stored as calculated (as
// SQLite's shell reads the file), and the runs' controls and detail rows follow the running run.
TEST_F(CalculationTest, WhileEachKernelRunsTheWindowFollowsItsRunAndTheRunBeforeIsStored)
{
    setenv("QUELMMODEL_DELAY_MS", "100", 1);
    module->tblCntSysEql->Open();
    std::vector<String> seen;
    view.StopKernel = [&](int runId, unsigned) {
        if (seen.empty() || seen.back().rfind("run " + IntToStr(runId) + ":", 0) != 0) {
            const String before = runId > 1 ? CalculationShellValue(databaseFile, "SELECT RESULTSSUMMARY || '/' || "
                                                                                  "SELECTEDFOREXECUTION || '/' FROM RUNS WHERE RUNID=" +
                                                                                      IntToStr(runId - 1))
                                            : String("-");
            seen.push_back("run " + IntToStr(runId) + ": " + (module->tblRuns->ControlsDisabled() ? "held" : "told") +
                           ", details of " + module->tblCntSysEql->FieldByName("RUNID")->AsString() +
                           ", run before " + before);
        }
        return false;
    };
    module->CalculateSelectedRuns(view);
    EXPECT_EQ(seen, (std::vector<String>{"run 1: told, details of 1, run before -",
                                         "run 2: told, details of 2, run before Available/ /",
                                         "run 3: told, details of 3, run before Available/ /"}));
    EXPECT_FALSE(module->tblRuns->ControlsDisabled());
    EXPECT_EQ(Run(3, "RESULTSSUMMARY"), "Available");
}

TEST_F(CalculationTest, AnInterruptedRunStopsTheCalculation)
{
    setenv("QUELMMODEL_DELAY_MS", "20000", 1);
    answer.StopOnError = false; // interruptions stop whatever the choice
    int signalled = 0;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (const pid_t kernel = RunningKernel(); kernel && !signalled) {
            ::kill(kernel, SIGINT);
            ++signalled;
        }
    });
    poke.start(50);
    module->CalculateSelectedRuns(view);
    poke.stop();
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Error");
    EXPECT_EQ(Run(1, "RESULTSDETAILED"), "Error");
    EXPECT_EQ(Run(1, "MODELERRORTEXT"), "Run interrupted, possibly by ^C from keyboard");
    EXPECT_EQ(Run(1, "SELECTEDFOREXECUTION"), "Yes");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Warning);
    EXPECT_EQ(boxes.Last().Text, "Run interrupted, possibly by ^C from keyboard");
    // the loop stopped: the other selected runs were not calculated
    EXPECT_EQ(Run(2, "RESULTSSUMMARY"), "NotAvailable");
    EXPECT_FALSE(Exists("2.qmi"));
    EXPECT_FALSE(busy);
}

} // namespace
