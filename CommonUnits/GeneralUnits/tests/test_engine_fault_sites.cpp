// Writes of the data module that had no engine fault case: the project delete and the stored
// outcome of a calculation, under a disk that fills, fails or turns read-only at each file step
// of the engine through the commit. Judge: the engine's own file layer failing, and a connection
// of its own (and SQLite's shell) reading the file after each step: all or nothing is stored, the
// tables show what the file holds, the message names the file and the cause, and the same work
// goes through once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/engine_fault_steps.h"
#include "CommonUnits/GeneralUnits/tests/kernel_run_fixture.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "platform/db/tests/sqlite3_shell.h"

namespace {

class ProjectDeleteUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults();
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
    }
    String Stored(const String& sql) { return ReadByOwnConnection(databaseFile, sql); }
    // A project of three runs copied from the first project, each run with an input file; the
    // project current.
    void MakeProjectToDelete()
    {
        if (Stored("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = " + IntToStr(kProject)) == "0") {
            TDatabase* db = module->dbDatabase;
            db->ExecSql("CREATE TEMP TABLE P AS SELECT * FROM PROJECTS WHERE PROJECTID = 1");
            db->ExecSql("UPDATE P SET PROJECTID = " + IntToStr(kProject) + ", DESCRIPTION = 'Łódź plots'");
            db->ExecSql("INSERT INTO PROJECTS SELECT * FROM P");
            db->ExecSql("CREATE TEMP TABLE R AS SELECT * FROM RUNS WHERE PROJECTID = 1");
            db->ExecSql("UPDATE R SET PROJECTID = " + IntToStr(kProject) + ", RUNID = RUNID + 100");
            db->ExecSql("INSERT INTO RUNS SELECT * FROM R");
            db->ExecSql("DROP TABLE P");
            db->ExecSql("DROP TABLE R");
        }
        for (const int run : RunsOf(kProject))
            WriteStringToFile(InputFilePath(run), "input");
        module->tblProjects->Refresh();
        ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(kProject), 0));
        module->tblRuns->Refresh();
        boxes.Clear();
        boxes.Answer("Yes"); // "Delete record ?"
    }
    std::vector<int> RunsOf(int project)
    {
        std::vector<int> runs;
        const String ids = Stored("SELECT GROUP_CONCAT(RUNID) FROM (SELECT RUNID FROM RUNS WHERE PROJECTID = " +
                                  IntToStr(project) + " ORDER BY RUNID)");
        for (const String& id : SplitString(ids, ','))
            if (!id.empty())
                runs.push_back(StrToInt(id));
        return runs;
    }
    static constexpr int kProject = 77;
};

} // namespace

// The project and its runs go in one transaction whose commit may fail anywhere: either all of
// them stay, with their files and shown, or all go; the window never shows the project gone
// while the file holds it, and a run whose record stays keeps its files.
TEST_F(ProjectDeleteUnderEngineFaults, TheProjectAndItsRunsGoWholeOrStayAndTheWindowShowsWhichWithTheirFiles)
{
    const std::vector<int> runs{101, 102, 103};
    int failedWhole = 0;
    ForEachEngineFaultStep(
        "project delete", [&] { MakeProjectToDelete(); },
        [&](const TArmEngineFault& arm) {
            ASSERT_EQ(RunsOf(kProject), runs);
            arm(true);
            module->tblProjects->Delete();
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(module->tblProjects->State(), dsBrowse);
            const bool projectStored = Stored("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = 77") == "1";
            const std::vector<int> storedRuns = RunsOf(kProject);
            EXPECT_EQ(storedRuns, projectStored ? runs : std::vector<int>{}) << "not all or nothing: " << done.message;
            // the window shows what the file holds: the project, and the runs of the project shown
            const bool shown = module->tblProjects->Locate("PROJECTID", Variant(kProject), 0);
            EXPECT_EQ(shown, projectStored) << done.message;
            module->tblProjects->Locate("PROJECTID", Variant(shown ? kProject : 1), 0);
            EXPECT_EQ(ShownRuns(), RunsOf(shown ? kProject : 1)) << done.message;
            for (const int run : runs)
                if (projectStored)
                    EXPECT_TRUE(FileExists(InputFilePath(run))) << "the file of a stored run went: " << run;
            if (done.message.empty()) {
                EXPECT_FALSE(projectStored) << "a failed delete was passed over silently";
                return;
            }
            EXPECT_TRUE(done.struck);
            ExpectFileAndCauseNamed(done.message, databaseFile, done);
            failedWhole += projectStored ? 1 : 0;
        });
    EXPECT_GT(failedWhole, 0) << "no step failed the delete itself";
    // the cause gone, the same delete goes through, files and all
    MakeProjectToDelete();
    ASSERT_NO_THROW(module->tblProjects->Delete());
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = 77"), "0");
    EXPECT_EQ(RunsOf(kProject), std::vector<int>{});
    for (const int run : runs)
        EXPECT_FALSE(FileExists(InputFilePath(run))) << run;
    EXPECT_EQ(Sqlite3Shell(databaseFile, "PRAGMA integrity_check"), "ok\n");
}

namespace {

// Runs' results stored under engine faults, and as the window shows them.
class RunsUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults();
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
    }
    // Runs 1 and 2 chosen and not calculated, the others not chosen.
    void ChooseTwoRuns()
    {
        module->dbDatabase->ExecSql(
            "UPDATE RUNS SET SELECTEDFOREXECUTION = CASE WHEN RUNID IN (1, 2) THEN 'Yes' ELSE ' ' END, "
            "RESULTSSUMMARY = 'NotAvailable', RESULTSDETAILED = 'NotAvailable' WHERE PROJECTID = 1");
        module->tblRuns->Refresh();
        boxes.Clear();
    }
    String Stored(const String& sql) { return ReadByOwnConnection(databaseFile, sql); }
    // A run's results and choice as the file holds them, and as the window shows them.
    String StoredRun(int run)
    {
        return ReadByOwnConnection(databaseFile, "SELECT RESULTSSUMMARY || '|' || RESULTSDETAILED || '|' || "
                                                 "SELECTEDFOREXECUTION FROM RUNS WHERE RUNID = " +
                                                     IntToStr(run));
    }
    String ShownRun(int run)
    {
        TTable* runs = module->tblRuns;
        if (!runs->Locate("RUNID", Variant(run), 0))
            return "<none>";
        return runs->FieldByName("RESULTSSUMMARY")->AsString() + "|" + runs->FieldByName("RESULTSDETAILED")->AsString() +
               "|" + runs->FieldByName("SELECTEDFOREXECUTION")->AsString();
    }
};

// The kernel's place holds a stand-in that writes a run's summary and output at once: what is
// under test is what the program stores of the outcome, and the model's own work would be most of
// the table's time.
class CalculationUnderEngineFaults : public RunsUnderEngineFaults {
protected:
    quelmtest::ProgramFolderLock programs{quelmtest::ProgramFolderLock::Alone};
    void SetUp() override
    {
        RunsUnderEngineFaults::SetUp();
        SetRunAndWaitPollPeriod(10);
        namespace fs = std::filesystem;
        fs::remove(FileNameToOs(GetKernelExeName()).SystemPath());
        quelmtest::WriteFileBytes(FileNameToOs(GetKernelExeName()).SystemBytes(), "#!/bin/sh\nrun=${1%.qmi}\necho calculated > \"$run.sum\"\n"
                                                      "echo calculated > \"$run.out\"\n");
        fs::permissions(FileNameToOs(GetKernelExeName()).SystemPath(), fs::perms(0755));
    }
    void TearDown() override
    {
        // the build's kernel back in its place
        namespace fs = std::filesystem;
        fs::remove(FileNameToOs(GetKernelExeName()).SystemPath());
        fs::create_symlink(fs::canonical(fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / "Quelmmodel"),
                           FileNameToOs(GetKernelExeName()).SystemPath());
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        RunsUnderEngineFaults::TearDown();
    }
};

} // namespace

// The first run's kernel has ended; its outcome is posted and stored with the second run's reset
// in one transaction. A failure at any file step from there leaves each run shown as the file
// holds it: never calculated in the window and not in the file.
TEST_F(CalculationUnderEngineFaults, AnOutcomeTheFileDidNotTakeIsNeverShownAsCalculated)
{
    int outcomeLost = 0;
    ForEachEngineFaultStep(
        "outcome of a calculation", [&] { ChooseTwoRuns(); },
        [&](const TArmEngineFault& arm) {
            TdmQuelm::TCalculationView view;
            // from the end of the first run's kernel through its outcome's commit with the
            // second run's reset; then a stop, answered after the first run ended, ends the
            // calculation before the second run's kernel (its outcome would be the same work)
            bool ended = false;
            int stopQuestions = 0;
            view.SetBusy = [&](bool busy) {
                if (!busy && !ended) {
                    ended = true;
                    arm(true);
                }
            };
            view.StopAsked = [&] {
                if (++stopQuestions == 2)
                    arm(false);
                return stopQuestions == 2;
            };
            module->CalculateSelectedRuns(view);
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(module->tblRuns->State(), dsBrowse) << done.message;
            for (const int run : {1, 2})
                EXPECT_EQ(ShownRun(run), StoredRun(run)) << "run " << run << ": " << done.message;
            if (done.message.empty()) {
                EXPECT_EQ(StoredRun(1), "Available|Available| ") << "a failed store was passed over silently";
                EXPECT_EQ(StoredRun(2), "NotAvailable|NotAvailable|Yes");
                return;
            }
            EXPECT_TRUE(done.struck);
            ExpectFileAndCauseNamed(done.message, databaseFile, done);
            outcomeLost += StoredRun(1) == "NotAvailable|NotAvailable|Yes" ? 1 : 0;
        });
    EXPECT_GT(outcomeLost, 0) << "no step failed the first run's outcome";
    // the cause gone, the same calculation stores both outcomes
    ChooseTwoRuns();
    ASSERT_NO_THROW(module->CalculateSelectedRuns({}));
    for (const int run : {1, 2}) {
        EXPECT_EQ(StoredRun(run), "Available|Available| ") << run;
        EXPECT_EQ(ShownRun(run), StoredRun(run)) << run;
    }
    EXPECT_EQ(Sqlite3Shell(databaseFile, "PRAGMA integrity_check"), "ok\n");
}

// The runs whose record claims results their files no longer hold are set right one post at a
// time (the main window does it at open and after a calculation): each run shown as the file
// holds it, whichever post failed.
TEST_F(RunsUnderEngineFaults, ResultsSetRightAreShownAsTheFileHoldsThem)
{
    auto claimResults = [&] {
        module->dbDatabase->ExecSql("UPDATE RUNS SET RESULTSSUMMARY = 'Available', RESULTSDETAILED = 'Available', "
                                    "SELECTEDFOREXECUTION = 'Yes' "
                                    "WHERE RUNID IN (1, 2)");
        module->tblRuns->Refresh();
        module->tblRuns->Locate("RUNID", Variant(1), 0);
        boxes.Clear();
    };
    ForEachEngineFaultStep(
        "results set right", claimResults,
        [&](const TArmEngineFault& arm) {
            arm(true);
            module->ReconcileRunResults();
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(module->tblRuns->State(), dsBrowse) << done.message;
            for (const int run : {1, 2})
                EXPECT_EQ(ShownRun(run), StoredRun(run)) << "run " << run << ": " << done.message;
            if (done.message.empty()) {
                EXPECT_EQ(StoredRun(1), "NotAvailable|NotAvailable|Yes");
                return;
            }
            ExpectFileAndCauseNamed(done.message, databaseFile, done);
        });
}

// A partner record the person changed is saved first when a line of it is inserted (the
// partner's question answered Yes). When the file refuses that save, what was typed in the partner
// stays as typed, in edit mode, and no line is inserted; the same insert saves it once the cause is
// gone.
TEST_F(RunsUnderEngineFaults, APendingPartnerTheFileRefusedStaysAsTyped)
{
    TTable* schemes = module->tblIrrigationSchemes;
    TTable* irrigations = module->tblIrrigations;
    schemes->Open();
    irrigations->Open();
    // a scheme of the person's own (the demo's are locked)
    module->ConfirmOff();
    schemes->Insert();
    schemes->FieldByName("IRRIGATIONTYPECODE")->SetAsString("Sprinkler");
    schemes->Post();
    const String code = schemes->FieldByName("IRRIGATIONSCHEMECODE")->AsString();
    const String stored = "SELECT DESCRIPTION FROM IRRIGATIONSCHEMES WHERE IRRIGATIONSCHEMECODE = '" + code + "'";
    const String before = Stored(stored);
    const QString typed = QStringLiteral("Sprühregen über Łódź");
    auto typeInPartner = [&] {
        if (irrigations->State() != dsBrowse)
            irrigations->Cancel();
        if (schemes->State() != dsBrowse)
            schemes->Cancel();
        module->dbDatabase->ExecSql("UPDATE IRRIGATIONSCHEMES SET DESCRIPTION = ? WHERE IRRIGATIONSCHEMECODE = ?",
                                    {Variant(ToQString(before)), Variant(ToQString(code))});
        schemes->Refresh();
        ASSERT_TRUE(schemes->Locate("IRRIGATIONSCHEMECODE", Variant(ToQString(code)), 0));
        schemes->Edit();
        schemes->FieldByName("DESCRIPTION")->SetValue(Variant(typed));
        boxes.Clear();
        boxes.Answer("Yes");
    };
    int kept = 0;
    ForEachEngineFaultStep(
        "partner saved first", typeInPartner,
        [&](const TArmEngineFault& arm) {
            arm(true);
            irrigations->Insert();
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            const bool saved = Stored(stored) == FromQString(typed);
            EXPECT_TRUE(saved || Stored(stored) == before);
            if (done.message.empty()) {
                EXPECT_TRUE(saved);
                EXPECT_EQ(schemes->State(), dsBrowse);
                EXPECT_EQ(irrigations->State(), dsInsert);
                return;
            }
            ExpectFileAndCauseNamed(done.message, databaseFile, done);
            EXPECT_NE(irrigations->State(), dsInsert) << "a line inserted for a partner the file refused";
            if (!saved) {
                ++kept;
                EXPECT_EQ(schemes->State(), dsEdit) << "what was typed in the partner is gone";
                EXPECT_EQ(schemes->FieldByName("DESCRIPTION")->AsString(), FromQString(typed));
            }
        });
    EXPECT_GT(kept, 0);
    // the cause gone, the same insert saves the partner as typed
    typeInPartner();
    ASSERT_NO_THROW(irrigations->Insert());
    EXPECT_EQ(Stored(stored), FromQString(typed));
    irrigations->Cancel();
}

// The mark a database gets when the person agrees to its first access, at the program's start:
// a mark the file refused is told with the file and the cause, nothing else is changed, and the
// next start asks again and stores it. The steps failed are the mark's: those of a start that
// asks are counted against those of a start that does not, whose reads are the same before.
TEST_F(RunsUnderEngineFaults, TheFirstAccessMarkIsStoredOrToldAndAskedAgain)
{
    const String mark = "SELECT ACCESSED FROM DBINFO";
    auto startOn = [&](const char* accessed) {
        module.reset();
        TDatabase db;
        db.Params.Add("SERVER NAME=" + databaseFile);
        db.Open();
        db.ExecSql(String("UPDATE DBINFO SET ACCESSED = '") + accessed + "'");
        db.Close();
        boxes.Clear();
        boxes.Answer("Yes");
    };
    auto countSteps = [&](const char* accessed) {
        startOn(accessed);
        TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
        module.reset(New<TdmQuelm>(nullptr));
        return count.Steps();
    };
    const int asked = countSteps("No");
    const int first = countSteps("Yes") + 1; // the first step after the question
    ASSERT_GT(asked, first);
    std::vector<std::string> kinds;
    for (const TEngineFault& kind : kEngineFaults)
        kinds.push_back(std::strerror(kind.error));
    int refused = 0;
    quelmtest::ForEachFaultStep("first access", asked - first + 1, kinds, [&](size_t kind, int step) {
        const TEngineFault& error = kEngineFaults[kind];
        startOn("No");
        String message;
        {
            TSqliteFileFault fault(first + step - 1, error.error, error.operations, TSqliteFileFault::AnyFile,
                                   error.once);
            try {
                module.reset(New<TdmQuelm>(nullptr));
            } catch (const Exception& e) {
                message = e.Message();
            }
        }
        ASSERT_EQ(boxes.Count(), 1) << "the question of the first access, and no other box";
        if (message.empty()) {
            EXPECT_EQ(Stored(mark), "Yes");
            EXPECT_TRUE(module->dbDatabase->Connected());
            return;
        }
        EXPECT_NE(message.find("\"" + databaseFile + "\""), String::npos) << message;
        EXPECT_NE(message.find(error.cause), String::npos) << message;
        refused += Stored(mark) == "No" ? 1 : 0;
    });
    EXPECT_GT(refused, 0);
    // the cause gone, the next start asks again and stores the mark
    startOn("No");
    ASSERT_NO_THROW(module.reset(New<TdmQuelm>(nullptr)));
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(Stored(mark), "Yes");
}
