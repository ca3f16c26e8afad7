// A run's files, as every action that deletes them or gives a run number tells them: the kinds the
// program and the model write for a run (in the letter case they write, and a writer's partial
// copy), beside files of other names that bear the run's number, which are a person's and stay.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "platform/testing/quelm_test_support.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>

namespace {

// Written for a run by the program and the model: "<RunID>" followed by these.
const char* const kRunFileKindsOf[] = {".qmi", ".bot", ".sum", ".out", ".log", ".err"};
// A person's files beside them, bearing the number; hidden ones are never named.
const char* const kOtherFilesOf[] = {".csv", ".OUT", ".htm", ".ERR", ".Log", ".qmi.bak", ".out~", ".sum.txt"};

class RunFileRuleTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
        work = GetWorkDir();
    }
    void Touch(const String& name) { quelmtest::WriteFileBytes(JoinPath(work, name), name); }
    bool Exists(const String& name) { return FileExists(JoinPath(work, name)); }
    // Every kind of run file of the run, a writer's partial one, and the person's files beside.
    void PutFilesOf(int runId)
    {
        const String id = IntToStr(runId);
        for (const char* kind : kRunFileKindsOf)
            Touch(id + kind);
        Touch("." + id + ".out.part-Ab12Cd");
        for (const char* other : kOtherFilesOf)
            Touch(id + other);
        Touch("." + id + ".csv.part-Ab12Cd");
    }
    // The run's files are gone, the others are all there, and the box named each other file.
    void ExpectOnlyRunFilesGone(int runId, const String& told)
    {
        const String id = IntToStr(runId);
        for (const char* kind : kRunFileKindsOf)
            EXPECT_FALSE(Exists(id + kind)) << id + kind;
        EXPECT_FALSE(Exists("." + id + ".out.part-Ab12Cd"));
        for (const char* other : kOtherFilesOf) {
            EXPECT_TRUE(Exists(id + other)) << id + other;
            EXPECT_NE(told.find(id + other), String::npos) << id + other << " in: " << told;
        }
        EXPECT_TRUE(Exists("." + id + ".csv.part-Ab12Cd"));
        EXPECT_NE(told.find("that the program did not write are kept"), String::npos) << told;
    }
    int NewRunNumber()
    {
        module->tblRuns->Insert();
        const int id = module->tblRuns->FieldByName("RUNID")->AsInteger();
        module->tblRuns->Cancel();
        return id;
    }

    String work;
};

// The actions that delete a run's files: each deletes every kind of them (and the partial copy),
// keeps every other file that bears the number, and names those.
TEST_F(RunFileRuleTest, EveryDeleteTakesEveryKindOfRunFileAndNamesTheOtherFilesItKeeps)
{
    for (int run : {2, 4, 5, 20})
        PutFilesOf(run);
    // Delete Output of run 2
    MakeRunCurrent(1, 2);
    module->DeleteRunFiles();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text.rfind("Deleted output files for Run : 2\r", 0), 0u) << boxes.Last().Text;
    ExpectOnlyRunFilesGone(2, boxes.Last().Text);

    // the delete of run 20's neighbour 5 touches no file of run 20 (nor of 4)
    boxes.Clear();
    MakeRunCurrent(2, 5);
    module->ConfirmOff();
    module->tblRuns->Delete();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text.rfind("Run 5 and its files are deleted.\r", 0), 0u) << boxes.Last().Text;
    ExpectOnlyRunFilesGone(5, boxes.Last().Text);
    for (const char* kind : kRunFileKindsOf)
        EXPECT_TRUE(Exists(String("4") + kind) && Exists(String("20") + kind)) << kind;

    // project 2 with its run 4
    boxes.Clear();
    ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(2), 0));
    module->ConfirmOff();
    module->tblProjects->Delete();
    ASSERT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 2"), 0);
    ASSERT_EQ(boxes.Count(), 1);
    ExpectOnlyRunFilesGone(4, boxes.Last().Text);
    for (const char* kind : kRunFileKindsOf)
        EXPECT_TRUE(Exists(String("20") + kind)) << kind;
}

// A new run ("+") and the wizard's batch pass over a number that any one kind of run file bears
// (the partial copy too), and take one that only a person's files bear.
TEST_F(RunFileRuleTest, ANumberOneRunFileBearsIsPassedOverAndOneOtherFilesBearIsTaken)
{
    MakeRunCurrent(1, 1);
    std::vector<String> kinds(std::begin(kRunFileKindsOf), std::end(kRunFileKindsOf));
    kinds.push_back(".out.part-Zz9876");
    for (const String& kind : kinds) {
        SCOPED_TRACE(kind);
        const String name = kind.rfind(".out.part", 0) == 0 ? ".6" + kind : "6" + kind;
        Touch(name);
        for (const char* other : kOtherFilesOf)
            Touch(String("7") + other);
        EXPECT_EQ(NewRunNumber(), 7);
        std::vector<int> passedOver;
        EXPECT_EQ(module->NewRunIds(3, &passedOver), (std::vector<int>{7, 8, 9}));
        EXPECT_EQ(passedOver, (std::vector<int>{6}));
        DeleteFile(JoinPath(work, name));
        EXPECT_EQ(NewRunNumber(), 6);
    }
}

// A new run takes its number when it is stored: one that another user stored, or that run files
// came to bear, while it was typed gives way to the next free one; what was typed is stored, the
// name the number gave follows it, and the person is told why.
TEST_F(RunFileRuleTest, ANewRunWhoseNumberWasTakenWhileItWasTypedIsStoredUnderTheNextFreeOne)
{
    MakeRunCurrent(1, 1);
    auto insert = [&](const String& name) {
        module->tblRuns->Insert();
        if (!name.empty())
            module->tblRuns->FieldByName("NAME")->SetAsString(name);
        module->tblRuns->FieldByName("LOCATIONCODE")->SetAsString("Hallmo");
        module->tblRuns->FieldByName("TIMSTART")->SetAsDateTime(EncodeDate(2001, 1, 1));
        module->tblRuns->FieldByName("TIMEND")->SetAsDateTime(EncodeDate(2001, 12, 31));
        return module->tblRuns->FieldByName("RUNID")->AsInteger();
    };
    auto post = [&] {
        boxes.Clear();
        module->ConfirmOff();
        module->tblRuns->Post();
        return module->tblRuns->FieldByName("RUNID")->AsInteger();
    };
    ASSERT_EQ(insert("Typed while 6 was taken"), 6);
    // the other user's run 6, then run files of 7 (a deleted run's)
    for (const char* sql : {"CREATE TEMP TABLE OTHERS AS SELECT * FROM RUNS WHERE RUNID = 1",
                            "UPDATE OTHERS SET RUNID = 6, NAME = 'The other user''s'", "INSERT INTO RUNS SELECT * FROM OTHERS"})
        module->dbDatabase->ExecSql(sql);
    Touch("7.sum");
    EXPECT_EQ(post(), 8);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Run number 6 was taken by another user while the new run was typed: it is stored as run 8, "
                                 "with everything typed.");
    EXPECT_EQ(Value("SELECT NAME FROM RUNS WHERE RUNID = 8"), "Typed while 6 was taken");
    EXPECT_EQ(Value("SELECT NAME FROM RUNS WHERE RUNID = 6"), "The other user's");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES WHERE RUNID = 8"), 1);

    ASSERT_EQ(insert(""), 9);
    Touch(".9.qmi.part-x1Y2z3");
    EXPECT_EQ(post(), 10);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Run number 9 is borne by run files in \"" + work +
                                     "\" that no run owns: it is stored as run 10, with everything typed.");
    EXPECT_EQ(Value("SELECT NAME FROM RUNS WHERE RUNID = 10"), "Run 10");

    // the box gives the reason of this run's number, not of the run before it
    ASSERT_EQ(insert(""), 11);
    for (const char* sql : {"UPDATE OTHERS SET RUNID = 11", "INSERT INTO RUNS SELECT * FROM OTHERS"})
        module->dbDatabase->ExecSql(sql);
    EXPECT_EQ(post(), 12);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Run number 11 was taken by another user while the new run was typed: it is stored as run 12, "
                                 "with everything typed.");

    // a number nobody took is kept, without a word
    ASSERT_EQ(insert("Nothing in the way"), 13);
    EXPECT_EQ(post(), 13);
    EXPECT_EQ(boxes.Count(), 0);
}

// Another user moved the run shown to another project, or deleted the project shown: a copy of the
// run and a new run say what happened (not a rule about rows or references), and nothing is stored.
TEST_F(RunFileRuleTest, ACopyOfAMovedRunAndANewRunOfADeletedProjectSayWhatHappened)
{
    MakeRunCurrent(1, 1);
    const int runs = Count("SELECT COUNT(*) FROM RUNS");
    module->dbDatabase->ExecSql("UPDATE RUNS SET PROJECTID = 2 WHERE RUNID = 1");
    try {
        module->CopyCurrentRun();
        ADD_FAILURE() << "copied";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Run 1 was moved to project 2 by another user, so it is no longer in this project and "
                               "is not copied here.");
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS"), runs);

    MakeRunCurrent(2, 4);
    for (const char* sql : {"DELETE FROM CNTSYSEQL WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = 2)",
                            "DELETE FROM CNTSYSNEQ WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = 2)",
                            "DELETE FROM RUNPRINTOUTPUTDEPTHS WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = 2)",
                            "DELETE FROM RUNPRINTVARIABLES WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = 2)",
                            "DELETE FROM RUNPRINTVERTPROFDATES WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = 2)",
                            "DELETE FROM RUNS WHERE PROJECTID = 2", "DELETE FROM PROJECTLAST WHERE PROJECTID = 2",
                            "DELETE FROM PROJECTS WHERE PROJECTID = 2"})
        module->dbDatabase->ExecSql(sql);
    const String description = module->tblProjects->FieldByName("DESCRIPTION")->AsString();
    try {
        module->tblRuns->Insert();
        ADD_FAILURE() << "a run was begun in a deleted project";
    } catch (const EProjectDeletedElsewhere& e) {
        EXPECT_EQ(e.Message(), "Project \"" + description + "\" (2) was deleted by another user, so no run can be made in it.");
    }
    EXPECT_EQ(module->tblRuns->State(), dsBrowse);
}

// Another program, deaf to the references, deleted rows the run's scenario names: they are named,
// and F9 refuses the run with a message naming them, before any input file is written.
TEST_F(RunFileRuleTest, ARunWhoseScenarioRowsAreGoneIsRefusedWithThemNamed)
{
    MakeRunCurrent(1, 2);
    EXPECT_EQ(module->MissingScenarioRows(2), std::vector<String>{});
    module->dbDatabase->ExecSql("PRAGMA foreign_keys = OFF");
    module->dbDatabase->ExecSql("DELETE FROM LOCATIONS WHERE LOCATIONCODE = 'Torrsund'");
    module->dbDatabase->ExecSql("DELETE FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE = 'PARA_Emerg'");
    module->dbDatabase->ExecSql("PRAGMA foreign_keys = ON");
    EXPECT_EQ(module->MissingScenarioRows(2),
              (std::vector<String>{"location \"Torrsund\"", "application scheme \"PARA_Emerg\""}));
    EXPECT_EQ(module->MissingScenarioRows(1), std::vector<String>{});
    try {
        module->CalculateRun(TdmQuelm::TRunOptions{}, TdmQuelm::TCalculationView{});
        ADD_FAILURE() << "calculated";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Run 2 is not calculated: its scenario names location \"Torrsund\" and application scheme "
                               "\"PARA_Emerg\", which are no longer in the database.");
    }
    EXPECT_FALSE(FileExists(InputFilePath(2)));
}

// A work folder that cannot be listed stops each action before it changes anything, with a message
// that names the folder and the cause.
TEST_F(RunFileRuleTest, AWorkFolderThatCannotBeListedStopsEveryActionBeforeItBegins)
{
    // the work folder's name taken by a plain file: no folder to list
    ASSERT_TRUE(RemoveDir(work));
    quelmtest::WriteFileBytes(work, "not a folder");
    const String cause = "the work folder \"" + work + "\", which holds the runs' files, cannot be listed (Not a directory).";
    auto expectStopped = [&](const std::function<void()>& action, const String& stopped) {
        try {
            action();
            ADD_FAILURE() << "not stopped: " << stopped;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), stopped + ": " + cause);
        }
    };
    MakeRunCurrent(1, 2);
    expectStopped([&] { module->DeleteRunFiles(); }, "The output files of run 2 are not deleted");
    expectStopped(
        [&] {
            module->ConfirmOff();
            module->tblRuns->Delete();
        },
        "Run 2 is not deleted");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE RUNID = 2"), 1);
    expectStopped([&] { module->tblRuns->Insert(); }, "No new run is made");
    EXPECT_EQ(module->tblRuns->State(), dsBrowse);
    expectStopped([&] { module->NewRunIds(3); }, "No runs are made");
    expectStopped(
        [&] {
            module->ConfirmOff();
            module->tblProjects->Delete();
        },
        "Project 1 is not deleted");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = 1"), 1);
}

// The listing a new run's number was chosen from serves its check when it is stored only while the
// work folder's names are as listed: every change of a name (made, removed, renamed, the folder's
// access changed) since, or one too close before the listing to be told from a later one, has the
// folder listed again; a file written in place changes no name.
TEST_F(RunFileRuleTest, AListingHoldsOnlyWhileNoNameOfTheFolderChanged)
{
    Touch("3.out");
    Touch("4.qmi");
    constexpr long long seconds = 1000000000LL;
    // the folder as listed some seconds after its last change
    auto listedLater = [&] {
        TFolderStamp stamp = StampFolder(work);
        stamp.taken = std::max(stamp.taken, std::max(stamp.changed, stamp.statusChanged) + 3 * seconds);
        return stamp;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool holds;
    };
    const Case cases[] = {
        {"nothing", [] {}, true},
        {"a run file written in place", [&] { std::ofstream(FileNameToOs(JoinPath(work, "3.out")).SystemPath(), std::ios::app) << "longer now"; }, true},
        {"a run file made", [&] { Touch("5.sum"); }, false},
        {"a writer's partial copy made", [&] { Touch(".6.out.part-Ab12Cd"); }, false},
        {"a run file removed", [&] { DeleteFile(JoinPath(work, "4.qmi")); }, false},
        {"a run file renamed", [&] { RenameFile(JoinPath(work, "3.out"), JoinPath(work, "7.out")); }, false},
        {"the folder's access changed", [&] { ::chmod(FileNameToOs(work).SystemChars(), 0700); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TFolderStamp then = listedLater();
        c.change();
        EXPECT_EQ(FolderUnchangedSince(then, StampFolder(work)), c.holds);
    }
    // a listing right after a change may share its time with a change after it: it never holds
    EXPECT_FALSE(FolderUnchangedSince(StampFolder(work), StampFolder(work)));
    // another folder, or one that cannot be looked at
    const TFolderStamp then = listedLater();
    TFolderStamp other = StampFolder(JoinPath(work, "..")), missing = StampFolder(JoinPath(work, "gone"));
    EXPECT_FALSE(FolderUnchangedSince(then, other));
    EXPECT_FALSE(FolderUnchangedSince(then, missing));
    EXPECT_FALSE(FolderUnchangedSince(missing, missing));
}

} // namespace
