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
    // The runs the window shows, in order.
    std::vector<int> ShownRuns()
    {
        std::vector<int> ids;
        TTable* runs = module->tblRuns;
        runs->DisableControls();
        for (runs->First(); !runs->Eof(); runs->Next())
            ids.push_back(runs->FieldByName("RUNID")->AsInteger());
        runs->EnableControls();
        return ids;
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
            arm();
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
            EXPECT_NE(done.message.find("\"" + databaseFile + "\""), String::npos) << done.message;
            EXPECT_NE(done.message.find(done.fault.cause), String::npos) << done.message;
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
