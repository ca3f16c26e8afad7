// The data module's writes to the project database under a disk that fills, turns read-only or
// fails, at every write step of each: the error names the file and the cause, the tables show
// what the file holds (a failed insert or copy is gone, nothing of it stored), no question
// about saving comes, and the same work succeeds once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/InputFile.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TfrmDBUpdate_Unit.h"
#include "CommonUnits/GeneralUnits/THtmlReport_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "platform/db/SqliteFileFaults.h"
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include <QProcess>

namespace {

class DatabaseWriteFaultTable : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
    }

    // What the file holds of the runs and their detail rows, as one text.
    String Stored()
    {
        String all;
        for (const char* table : {"RUNS", "CNTSYSEQL", "CNTSYSNEQ", "RUNPRINTOUTPUTDEPTHS", "RUNPRINTVARIABLES"})
            all += String(table) + "=" + Value(String("SELECT COUNT(*) FROM ") + table) + " ";
        return all + Value("SELECT GROUP_CONCAT(NAME || SELECTEDFOREXECUTION, '|') FROM RUNS");
    }
    std::vector<int> StoredRuns()
    {
        std::vector<int> ids;
        TQuery q;
        q.SetDatabase(module->dbDatabase);
        q.SQL.SetText("SELECT RUNID FROM RUNS WHERE PROJECTID=" +
                      module->tblProjects->FieldByName("PROJECTID")->AsString() + " ORDER BY RUNID");
        for (q.Open(); !q.Eof(); q.Next())
            ids.push_back(q.Fields(0)->AsInteger());
        return ids;
    }
};

struct FaultKind {
    TDatabaseWriteFault::TKind kind;
    const char* cause;
};
const FaultKind kFaultKinds[] = {{TDatabaseWriteFault::Full, "its disk is full"},
                                 {TDatabaseWriteFault::ReadOnly, "read-only"},
                                 {TDatabaseWriteFault::IoError, "input/output error"},
                       {TDatabaseWriteFault::Vanished, "cannot be reached"}};

// Each write site of the module, run from the first run of project 1.
struct WriteSite {
    const char* name;
    std::function<void(TdmQuelm&)> write;
    std::function<void(TdmQuelm&)> prepare = [](TdmQuelm& m) { m.tblRuns->Locate("RUNID", Variant(1), 0); };
};

// The sites: a copy of a run, a new run, a changed run, a deleted run, all runs selected and
// deselected.
std::vector<WriteSite> RunWriteSites()
{
    return {
        {"copy of a run", [](TdmQuelm& m) { m.CopyCurrentRun(); }},
        {"new run",
         [](TdmQuelm& m) {
             std::unique_ptr<TTable> first(CloneTable(m.tblRuns));
             m.tblRuns->Insert();
             // what a person chooses for a new run: the scenario of the first
             for (int i = 0; i < m.tblRuns->FieldCount(); ++i)
                 if (m.tblRuns->Fields(i)->IsNull())
                     m.tblRuns->Fields(i)->SetValue(first->Fields(i)->Value());
             m.ConfirmOff();
             m.tblRuns->Post();
         }},
        {"changed run", [](TdmQuelm& m) { m.ToggleRunSelection(); }},
        {"deleted run",
         [](TdmQuelm& m) {
             m.ConfirmOff();
             m.tblRuns->Delete();
         },
         [](TdmQuelm& m) {
             m.tblRuns->Locate("RUNID", Variant(1), 0);
             m.CopyCurrentRun(); // the run to delete, current
         }},
        // Select All and Deselect All of the main window: one statement for the project's runs,
        // from a project whose runs are all the other way
        {"all runs selected", [](TdmQuelm& m) { m.SetAllRunsSelected(true); },
         [](TdmQuelm& m) { m.SetAllRunsSelected(false); }},
        {"all runs deselected", [](TdmQuelm& m) { m.SetAllRunsSelected(false); },
         [](TdmQuelm& m) { m.SetAllRunsSelected(true); }},
    };
}

TEST_F(DatabaseWriteFaultTable, EveryWriteStepOfEverySiteFailsWholeAndWorksOnceTheCauseIsGone)
{
    const std::vector<WriteSite> sites = RunWriteSites();
    for (const WriteSite& site : sites) {
        site.prepare(*module);
        int steps = 0;
        {
            TDatabaseWriteFault count(std::numeric_limits<int>::max(), TDatabaseWriteFault::Full);
            site.write(*module);
            steps = count.Steps();
        }
        ASSERT_GT(steps, 0) << site.name;
        for (const FaultKind& kind : kFaultKinds) {
            // every step under a full disk; the first ones and the commit under the others
            std::vector<int> failing;
            for (int step = 1; step <= steps; ++step)
                if (kind.kind == TDatabaseWriteFault::Full || step <= 2 || step == steps)
                    failing.push_back(step);
            for (int step : failing) {
                SCOPED_TRACE(String(site.name) + ", " + kind.cause + ", step " + IntToStr(step));
                site.prepare(*module);
                const String before = Stored();
                const std::vector<int> shownBefore = ShownRuns();
                String message;
                {
                    TDatabaseWriteFault fault(step, kind.kind);
                    try {
                        site.write(*module);
                    } catch (const Exception& e) {
                        message = e.Message();
                    }
                    EXPECT_TRUE(fault.Struck());
                }
                EXPECT_NE(message.find("\"" + databaseFile + "\""), String::npos) << message;
                EXPECT_NE(message.find(kind.cause), String::npos) << message;
                EXPECT_TRUE(Stored() == before) << "something of the failed write was stored";
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                EXPECT_EQ(module->tblRuns->State(), dsBrowse);
                EXPECT_EQ(ShownRuns(), shownBefore);
                EXPECT_EQ(BoxTexts(), std::vector<String>{}); // no question about saving, nothing else
                boxes.Clear();
            }
            // the cause gone: the same work, and the next post, succeed and show what is stored
            SCOPED_TRACE(String(site.name) + ", " + kind.cause + ", no fault");
            site.prepare(*module);
            const String before = Stored();
            ASSERT_NO_THROW(site.write(*module));
            EXPECT_FALSE(Stored() == before);
            ASSERT_NO_THROW(module->ToggleRunSelection());
            EXPECT_EQ(ShownRuns(), StoredRuns());
            EXPECT_EQ(BoxTexts(), std::vector<String>{});
            boxes.Clear();
        }
    }
}

// The same sites under a disk that stays bad (an input/output error, a folder that vanished): once
// the fault strikes, every read of the file fails too, through the rollback and the error path,
// until the person has answered what they are told. The runs held then, with no read between, are
// the runs the file holds; nothing of the failed work is stored; and the next change of the run
// shown is stored (not refused as the change of a run another user deleted).
TEST_F(DatabaseWriteFaultTable, ADiskThatStaysBadLeavesTheRunsTheFileHolds)
{
    const FaultKind lasting[] = {{TDatabaseWriteFault::IoError, "input/output error"},
                                 {TDatabaseWriteFault::Vanished, "cannot be reached"}};
    int readsRefused = 0;
    for (const WriteSite& site : RunWriteSites()) {
        site.prepare(*module);
        int steps = 0;
        {
            TDatabaseWriteFault count(std::numeric_limits<int>::max(), TDatabaseWriteFault::Full);
            site.write(*module);
            steps = count.Steps();
        }
        ASSERT_GT(steps, 0) << site.name;
        for (int k = 0; k < 2; ++k)
            for (int step = 1; step <= steps; ++step) {
                // the two kinds take turns over the steps; each fails the last (the commit)
                if ((step + k) % 2 != 0 && step != steps)
                    continue;
                SCOPED_TRACE(String(site.name) + ", " + lasting[k].cause + ", step " + IntToStr(step));
                site.prepare(*module);
                const String before = Stored();
                String message;
                {
                    TDatabaseWriteFault fault(step, lasting[k].kind, TDatabaseWriteFault::Lasting);
                    try {
                        site.write(*module);
                    } catch (const Exception& e) {
                        message = e.Message();
                    }
                    EXPECT_TRUE(fault.Struck());
                    readsRefused += fault.ReadsRefused();
                    fault.End(); // the box answered
                }
                EXPECT_NE(message.find("\"" + databaseFile + "\""), String::npos) << message;
                EXPECT_NE(message.find(lasting[k].cause), String::npos) << message;
                EXPECT_TRUE(Stored() == before) << "something of the failed write was stored";
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                EXPECT_EQ(module->tblRuns->State(), dsBrowse);
                EXPECT_EQ(ShownRuns(), StoredRuns());
                EXPECT_EQ(BoxTexts(), std::vector<String>{});
                // the run shown is stored and takes a change
                const String shownRun = module->tblRuns->FieldByName("RUNID")->AsString();
                EXPECT_NO_THROW(module->ToggleRunSelection());
                EXPECT_NE(Value("SELECT COUNT(*) FROM RUNS WHERE RUNID = " + shownRun), "0");
                EXPECT_EQ(ShownRuns(), StoredRuns());
                boxes.Clear();
            }
    }
    EXPECT_GT(readsRefused, 0) << "no read met the lasting fault";
}

// Project 2 deleted with its runs on a disk that stays bad (reads too) from each write step of the
// delete on, until the box is answered: nothing of the delete is stored, and the project shown is
// project 2 with its own runs, as stored (no other project's title over them). Once the disk is
// sound the delete goes through.
TEST_F(DatabaseWriteFaultTable, AProjectDeleteOnADiskThatStaysBadShowsTheProjectWithItsRuns)
{
    const String runsOf2 = Value("SELECT GROUP_CONCAT(RUNID) FROM RUNS WHERE PROJECTID = 2");
    ASSERT_EQ(runsOf2, "4,5");
    // an input/output error and a vanished folder take turns over the steps
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 200);
        const FaultKind& kind = kFaultKinds[2 + step % 2];
        SCOPED_TRACE(String(kind.cause) + ", step " + IntToStr(step));
        ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(2), 0));
        String message;
        bool struck = false;
        {
            TDatabaseWriteFault fault(step, kind.kind, TDatabaseWriteFault::Lasting);
            try {
                module->ConfirmOff();
                module->tblProjects->Delete();
            } catch (const Exception& e) {
                message = e.Message();
            }
            struck = fault.Struck();
            fault.End(); // the box answered
        }
        if (!struck) { // the disk sound all through: deleted
            EXPECT_GT(step, 3);
            EXPECT_EQ(Value("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = 2"), "0");
            EXPECT_EQ(Value("SELECT COUNT(*) FROM RUNS WHERE RUNID IN (4, 5)"), "0");
            break;
        }
        const String said = message.empty() && boxes.Count() ? boxes.Last().Text : message;
        EXPECT_NE(said.find("\"" + databaseFile + "\""), String::npos) << said;
        EXPECT_NE(said.find(kind.cause), String::npos) << said;
        // the delete's write failed: no read after it is told in its place
        EXPECT_EQ(said.find("cannot be read"), String::npos) << said;
        EXPECT_EQ(Value("SELECT GROUP_CONCAT(RUNID) FROM RUNS WHERE PROJECTID = 2"), runsOf2);
        EXPECT_FALSE(module->dbDatabase->InTransaction());
        EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsInteger(), 2);
        EXPECT_EQ(ShownRuns(), StoredRuns());
        boxes.Clear();
    }
}

class EngineFileFaultTable : public DatabaseWriteFaultTable {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        DatabaseWriteFaultTable::SetUp();
    }
};

// The same sites with the failure inside the engine's own file work (a write, sync, truncate,
// lock or delete of the database or its journal), at every such step through the commit: the
// message names the file and the cause, nothing of the failed work is stored, and the runs shown
// are the runs the file holds, the table browsing, with no question about saving.
TEST_F(EngineFileFaultTable, EveryFileStepOfTheEngineFailsWholeAndTheWindowShowsWhatTheFileHolds)
{
    for (const WriteSite& site : RunWriteSites()) {
        site.prepare(*module);
        int steps = 0;
        {
            TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
            site.write(*module);
            steps = count.Steps();
        }
        ASSERT_GT(steps, 0) << site.name;
        for (const TEngineFault& error : kEngineFaults)
            for (int step = 1; step <= steps; ++step) {
                if (!RunsEngineFault(error, step, steps))
                    continue;
                SCOPED_TRACE(String(site.name) + ", " + std::strerror(error.error) + ", step " + IntToStr(step) +
                             " of " + IntToStr(steps));
                site.prepare(*module);
                const String before = Stored();
                const int deleted = module->tblRuns->FieldByName("RUNID")->AsInteger();
                boxes.Clear();
                String message;
                bool struck = false;
                {
                    TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
                    try {
                        site.write(*module);
                    } catch (const Exception& e) {
                        message = e.Message();
                    }
                    struck = fault.Struck();
                }
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                EXPECT_EQ(module->tblRuns->State(), dsBrowse) << message;
                EXPECT_EQ(ShownRuns(), StoredRuns()) << message;
                if (message.empty()) {
                    // a step the work did not take this time (the engine's pages differ)
                    EXPECT_FALSE(Stored() == before) << "a failed write was passed over silently";
                    continue;
                }
                EXPECT_TRUE(struck);
                EXPECT_NE(message.find("\"" + databaseFile + "\""), String::npos) << message;
                EXPECT_NE(message.find(error.cause), String::npos) << message;
                // nothing of the work stored; or, when the step that failed was a read after the
                // work's commit (a delete's, a selection's), the whole work, shown as stored
                // (checked above)
                const String name = site.name;
                const String otherWay = "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = " +
                                        module->tblProjects->FieldByName("PROJECTID")->AsString() +
                                        " AND SELECTEDFOREXECUTION " + (name == "all runs selected" ? "<>" : "=") +
                                        " 'Yes'";
                const bool readAfterCommit =
                    (name == "deleted run" &&
                     Value("SELECT COUNT(*) FROM RUNS WHERE RUNID = " + IntToStr(deleted)) == "0") ||
                    ((name == "all runs selected" || name == "all runs deselected") && Value(otherWay) == "0");
                EXPECT_TRUE(Stored() == before || readAfterCommit) << "something of the failed write was stored";
                // and the message names what failed: a read after a stored commit that the disk
                // failed is no failed write
                if (readAfterCommit && error.error == EIO)
                    EXPECT_NE(message.find("\" cannot be read: "), String::npos) << message;
                EXPECT_EQ(BoxTexts(), std::vector<String>{});
            }
        boxes.Clear();
    }
    EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
}

// The same sites with the engine's own file work failing from a step on and staying failed (an
// input/output error of every write, sync and lock, reads included) through the rollback and the
// error path, until the person has answered what they are told: the runs held then, with no read
// between, are the runs the file holds, and the run shown takes a change.
TEST_F(EngineFileFaultTable, AnEngineDiskThatStaysBadLeavesTheRunsTheFileHolds)
{
    for (const WriteSite& site : RunWriteSites()) {
        site.prepare(*module);
        int steps = 0;
        {
            TSqliteFileFault count(std::numeric_limits<int>::max(), EIO, TSqliteFileFault::Sync | TSqliteFileFault::Lock);
            site.write(*module);
            steps = count.Steps();
        }
        ASSERT_GT(steps, 0) << site.name;
        // every other step, and the last ones (the commit's)
        for (int step = 1; step <= steps; ++step) {
            if (step % 2 == 0 && step < steps - 2)
                continue;
            SCOPED_TRACE(String(site.name) + ", step " + IntToStr(step) + " of " + IntToStr(steps));
            site.prepare(*module);
            const String before = Stored();
            const String current = module->tblRuns->FieldByName("RUNID")->AsString();
            String message;
            bool struck = false;
            {
                TSqliteFileFault fault(step, EIO, TSqliteFileFault::Sync | TSqliteFileFault::Lock);
                try {
                    site.write(*module);
                } catch (const Exception& e) {
                    message = e.Message();
                }
                struck = fault.Struck();
            } // the box answered: the disk is sound again
            const String shownRun = module->tblRuns->FieldByName("RUNID")->AsString();
            EXPECT_TRUE(struck);
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(module->tblRuns->State(), dsBrowse) << message;
            EXPECT_EQ(ShownRuns(), StoredRuns()) << message;
            if (!message.empty()) {
                EXPECT_NE(message.find("\"" + databaseFile + "\""), String::npos) << message;
                EXPECT_NE(message.find("input/output error"), String::npos) << message;
            }
            // nothing stored: the run shown is the one shown before
            if (Stored() == before)
                EXPECT_EQ(shownRun, current) << message;
            ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(StrToInt(shownRun)), 0));
            EXPECT_NO_THROW(module->ToggleRunSelection()) << message;
            EXPECT_NE(Value("SELECT COUNT(*) FROM RUNS WHERE RUNID = " + shownRun), "0");
            boxes.Clear();
        }
    }
    EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
}

// What SQLite's own shell reads of the file: the stored truth, read by a program apart from ours.
String ShellValue(const String& database, const String& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QString::fromStdString(FileNameToOs(database).SystemBytes()),
                                            QString::fromStdString(sql)});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return "<sqlite3 failed: " + shell.readAllStandardError().toStdString() + ">";
    return String(shell.readAllStandardOutput().trimmed().toStdString());
}

// Posts of a run as a person makes them with the navigator (kept as typed when the file refuses
// them), each under the engine's file work failing from a step on and staying failed until the
// box is answered, then posted again: what is stored then is what the post would have stored with
// no fault, as the sqlite3 shell reads the file. A rename keeps the run's results, a change of the
// scenario resets them, a new run is stored with its detail rows.
TEST_F(EngineFileFaultTable, APostMadeAgainAfterALastingFaultStoresWhatAFirstPostWould)
{
    ASSERT_FALSE(ShellValue(databaseFile, "SELECT 1").empty());
    quelmtest::WriteFileBytes(SummaryFilePath(1), "x");
    quelmtest::WriteFileBytes(OutputFilePath(1), "x");
    struct PostSite {
        const char* name;
        std::function<void(TdmQuelm&, int)> type; // the person's change, numbered
        const char* stored;                         // what the shell reads after the post
        const char* expected;                       // with %d the change's number
    };
    const PostSite sites[] = {
        {"rename",
         [](TdmQuelm& m, int n) {
             m.tblRuns->Edit();
             m.tblRuns->FieldByName("NAME")->SetAsString("Renamed " + IntToStr(n));
             m.tblRuns->FieldByName("DISABLERESULTS")->SetAsString("No"); // as the name field does
         },
         "SELECT NAME || '|' || RESULTSSUMMARY || '|' || RESULTSDETAILED || '|' || DISABLERESULTS FROM RUNS WHERE RUNID = 1",
         "Renamed %d|Available|Available|Yes"},
        {"scenario change",
         [](TdmQuelm& m, int n) {
             m.tblRuns->Edit();
             m.tblRuns->FieldByName("ZFOC")->SetAsFloat(1 + n);
         },
         "SELECT ZFOC || '|' || RESULTSSUMMARY || '|' || RESULTSDETAILED || '|' || DISABLERESULTS FROM RUNS WHERE RUNID = 1",
         "%d.0|NotAvailable|NotAvailable|Yes"},
        {"new run",
         [](TdmQuelm& m, int n) {
             std::unique_ptr<TTable> first(CloneTable(m.tblRuns));
             m.tblRuns->Insert();
             for (int i = 0; i < m.tblRuns->FieldCount(); ++i)
                 if (m.tblRuns->Fields(i)->IsNull())
                     m.tblRuns->Fields(i)->SetValue(first->Fields(i)->Value());
             m.tblRuns->FieldByName("NAME")->SetAsString("New " + IntToStr(n));
         },
         "SELECT COUNT(*) || '|' || (SELECT COUNT(*) FROM RUNPRINTVARIABLES WHERE RUNID IN (SELECT RUNID FROM RUNS "
         "WHERE NAME = 'New %d')) FROM RUNS WHERE NAME = 'New %d'",
         "1|1"},
    };
    auto markAvailable = [&] {
        module->dbDatabase->ExecSql(
            "UPDATE RUNS SET RESULTSSUMMARY = 'Available', RESULTSDETAILED = 'Available' WHERE RUNID = 1");
        module->tblRuns->Refresh();
        ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(1), 0));
    };
    auto format = [](const char* pattern, int n) {
        String text = pattern;
        for (size_t at = text.find("%d"); at != String::npos; at = text.find("%d", at))
            text.replace(at, 2, IntToStr(n));
        return text;
    };
    int n = 0;
    for (const PostSite& site : sites) {
        // without a fault, the post stores what is expected (the judge judged)
        markAvailable();
        site.type(*module, ++n);
        module->ConfirmOff();
        module->tblRuns->PostAsTyped();
        ASSERT_EQ(ShellValue(databaseFile, format(site.stored, n)), format(site.expected, n + (site.name[0] == 's')))
            << site.name;
        int steps = 0;
        {
            markAvailable();
            site.type(*module, ++n);
            TSqliteFileFault count(std::numeric_limits<int>::max(), EIO, TSqliteFileFault::Sync | TSqliteFileFault::Lock);
            module->ConfirmOff();
            module->tblRuns->PostAsTyped();
            steps = count.Steps();
        }
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(String(site.name) + ", step " + IntToStr(step) + " of " + IntToStr(steps));
            markAvailable();
            site.type(*module, ++n);
            String message;
            {
                TSqliteFileFault fault(step, EIO, TSqliteFileFault::Sync | TSqliteFileFault::Lock);
                try {
                    module->ConfirmOff();
                    module->tblRuns->PostAsTyped();
                } catch (const Exception& e) {
                    message = e.Message();
                }
            } // the box answered: the disk is sound again
            EXPECT_NE(message, "") << "the fault was passed over";
            // posted again as the person finds the record: kept as typed, or (a read failed
            // after the commit) stored already
            if (module->tblRuns->State() != dsBrowse) {
                module->ConfirmOff();
                EXPECT_NO_THROW(module->tblRuns->PostAsTyped()) << message;
            }
            EXPECT_EQ(module->tblRuns->State(), dsBrowse);
            EXPECT_EQ(ShellValue(databaseFile, format(site.stored, n)), format(site.expected, n + (site.name[0] == 's')))
                << message;
            boxes.Clear();
        }
    }
    EXPECT_EQ(ShellValue(databaseFile, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(ShellValue(databaseFile, "PRAGMA foreign_key_check"), "");
}

// The files the module writes, each under a disk that fills, turns read-only or fails, or a
// folder that vanished, at every write step: what the person is told names the file and the
// cause, the earlier file stays as it was with no partial file beside it, and the same write
// succeeds once the cause is gone.
struct FileSite {
    const char* name;
    std::function<String()> file; // the file written
    // writes it; what the person is told of a failure (the exception's or the box's text)
    std::function<String(TdmQuelm&)> write;
    std::function<void()> prepare = [] {}; // before each write, so that it writes anew
};

TEST_F(DatabaseWriteFaultTable, EveryFileWriteStepOfEverySiteNamesTheFileAndLeavesTheEarlierOne)
{
    namespace fs = std::filesystem;
    const String station = Value("SELECT L.METEOSTATIONCODE FROM RUNS R JOIN LOCATIONS L ON L.LOCATIONCODE = "
                                 "R.LOCATIONCODE WHERE R.RUNID = 1");
    const String scheme = Value("SELECT MIN(IRRIGATIONSCHEMECODE) FROM IRRIGATIONS");
    WriteRegistryString(HKEY_LOCAL_MACHINE, REG_PLOTWELL_DIR, "/opt/plotwell-a/");
    int settingsValue = 0;
    auto told = [this](const std::function<void()>& write) {
        boxes.Clear();
        try {
            write();
        } catch (const Exception& e) {
            return e.Message();
        }
        return boxes.Count() ? boxes.Last().Text : String();
    };
    const FileSite sites[] = {
        {"input file", [] { return InputFilePath(1); },
         [&](TdmQuelm&) { return told([] { TInputFile(1, InputFilePath(1)).WriteInputFile(); }); }},
        {"weather side file", [&] { return JoinPath(GetWorkDir(), station + ".met"); },
         [&](TdmQuelm& m) { return m.WriteMeteoFile(station).empty() ? m.MeteoFileError() : String(); }},
        {"irrigation side file", [&] { return JoinPath(GetWorkDir(), scheme + ".irr"); },
         [&](TdmQuelm& m) { return told([&] { m.WriteIrrigationFile(scheme); }); }},
        {"report page", [] { return THtmlReport("Faults", "page").FilePath(); },
         [&](TdmQuelm&) { return told([] { THtmlReport("Faults", "page").Save(); }); }},
        {"plotwell.ini", [] { return JoinPath(GetWindowsDirectory(), "plotwell.ini"); },
         [&](TdmQuelm&) { return told([] { SyncPlotIniFile(); }); },
         [&] {
             // plotwell in a new folder each time, so that the file is written
             WriteRegistryString(HKEY_LOCAL_MACHINE, REG_PLOTWELL_DIR, "/opt/plotwell-" + IntToStr(++settingsValue) + "/");
         }},
        {"settings", [] { return RegistryStoreFile(HKEY_CURRENT_USER); },
         [&](TdmQuelm&) {
             ForgetUnkeptRegistryValues();
             return told([&] { WriteRegistryString(HKEY_CURRENT_USER, "Faults", IntToStr(++settingsValue)); });
         }},
    };
    for (const FileSite& site : sites) {
        site.prepare();
        ASSERT_EQ(site.write(*module), "") << site.name; // the earlier file
        const String file = site.file();
        std::string earlier = quelmtest::ReadFileBytes(FileNameToOs(file).SystemBytes());
        const int errors[] = {ENOSPC, EROFS, EIO, ENOENT};
        for (int kind = 0; kind < 4; ++kind) {
            const int error = errors[kind];
            for (int step = 1;; ++step) {
                if (!quelmtest::RunsFaultStep(kind, 4, step))
                    continue;
                SCOPED_TRACE(String(site.name) + ", " + std::strerror(error) + ", step " + IntToStr(step));
                site.prepare();
                String message;
                bool struck = false;
                {
                    TFileWriteFault fault(step, error);
                    message = site.write(*module);
                    struck = fault.Struck();
                }
                if (!struck) { // the cause gone: written
                    EXPECT_EQ(message, "");
                    earlier = quelmtest::ReadFileBytes(FileNameToOs(file).SystemBytes());
                    break;
                }
                // the input file's side files come first, each named when it fails
                const String named = String(site.name) == "input file" ? "\"" + ExtractFileDir(file) + "/" : file;
                EXPECT_NE(message.find(named), String::npos) << message;
                EXPECT_NE(message.find(std::strerror(error)), String::npos) << message;
                if (String(site.name) != "weather side file" && String(site.name) != "irrigation side file")
                    EXPECT_EQ(quelmtest::ReadFileBytes(FileNameToOs(file).SystemBytes()), earlier);
                else // a side file that could not be written is not left for a run to take
                    EXPECT_FALSE(FileExists(file));
                for (const auto& entry : fs::directory_iterator(FileNameToOs(ExtractFileDir(file)).SystemPath()))
                    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
            }
        }
        ForgetUnkeptRegistryValues();
    }
}


// A side file whose new version cannot be written, on a disk that then refuses to delete the earlier
// one too: the message names both, and says the earlier file stays and why.
TEST_F(DatabaseWriteFaultTable, ASideFileThatCannotBeWrittenNorItsEarlierOneRemovedSaysBoth)
{
    const String station = Value("SELECT L.METEOSTATIONCODE FROM RUNS R JOIN LOCATIONS L ON L.LOCATIONCODE = "
                                 "R.LOCATIONCODE WHERE R.RUNID = 1");
    const String scheme = Value("SELECT MIN(IRRIGATIONSCHEMECODE) FROM IRRIGATIONS");
    const struct {
        const char* name;
        String file;
        std::function<String()> write; // what the person is told
    } sites[] = {
        {"weather", JoinPath(GetWorkDir(), station + ".met"),
         [&] { return module->WriteMeteoFile(station).empty() ? module->MeteoFileError() : String(); }},
        {"irrigation", JoinPath(GetWorkDir(), scheme + ".irr"),
         [&] {
             try {
                 module->WriteIrrigationFile(scheme);
             } catch (const Exception& e) {
                 return e.Message();
             }
             return String();
         }},
    };
    for (const auto& site : sites)
        for (const int error : {ENOSPC, EIO}) {
            SCOPED_TRACE(String(site.name) + ", " + std::strerror(error));
            ASSERT_EQ(site.write(), "");
            const std::string earlier = quelmtest::ReadFileBytes(FileNameToOs(site.file).SystemBytes());
            String message;
            {
                TFileWriteFault writes(1, error);
                TFileDeleteFault deletes(1, EROFS);
                message = site.write();
                EXPECT_TRUE(deletes.Struck());
            }
            EXPECT_NE(message.find(site.file), String::npos) << message;
            EXPECT_NE(message.find(std::strerror(error)), String::npos) << message;
            EXPECT_NE(message.find("The earlier file could not be removed either (" + String(std::strerror(EROFS)) +
                                   ")"),
                      String::npos)
                << message;
            EXPECT_EQ(quelmtest::ReadFileBytes(FileNameToOs(site.file).SystemBytes()), earlier);
        }
}

// The import of a lower boundary's series (groundwater levels, pressure heads) under every
// database fault at every write step: the message names the database file and the cause (not a
// line of the file, which is sound), the old series stays and is what the table shows, and the
// same import succeeds once the cause is gone. An import file removed after it was chosen is
// named with the cause too.
TEST_F(DatabaseWriteFaultTable, SeriesImportsUnderEveryDatabaseFaultKeepTheOldSeriesAndWorkOnceTheCauseIsGone)
{
    String answer;
    SetOpenFileDialog([&](TOpenFileRequest& request) {
        request.FileName = answer;
        return true;
    });
    struct Cleanup {
        ~Cleanup() { SetOpenFileDialog(nullptr); }
    } cleanup;
    const String file = dir.file("series.txt");
    WriteStringToFile(file, "* Torrsund\r\n5 2 2002 -100\r\n6 2 2002 -95.5\r\n7 2 2002 -90\r\n");
    module->tblLocations->Open();
    ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("Torrsund"), 0));
    const struct {
        const char* name;
        const char* table;
        TTable* shown;
        std::function<void()> import;
    } imports[] = {
        {"groundwater levels", "LOCATIONLBOGROUNDWATERTS", module->tblLocLboGroundWaterTS,
         [&] { module->ImportGroundwaterLevels("Torrsund"); }},
        {"pressure heads", "LOCATIONLBODIRICHLETTS", module->tblLocLboDirichletTS,
         [&] { module->ImportPressureHeads("Torrsund"); }},
    };
    for (const auto& import : imports) {
        module->tblLocLboGroundWaters->Open();
        module->tblLocLboDirichlets->Open();
        import.shown->Open();
        const String series = String("SELECT COUNT(*) || ':' || IFNULL(GROUP_CONCAT(MDATE, ','), '') FROM ") +
                              import.table + " WHERE LOCATIONCODE='Torrsund'";
        auto shown = [&] {
            import.shown->Refresh();
            return import.shown->RecordCount();
        };
        answer = file;
        int steps = 0;
        {
            TDatabaseWriteFault count(std::numeric_limits<int>::max(), TDatabaseWriteFault::Full);
            boxes.Answer("Yes");
            import.import();
            steps = count.Steps();
        }
        ASSERT_GT(steps, 0) << import.name;
        boxes.Clear();
        for (const FaultKind& kind : kFaultKinds) {
            for (int step = 1; step <= steps; ++step) {
                SCOPED_TRACE(String(import.name) + ", " + kind.cause + ", step " + IntToStr(step));
                // an old series of one day, which the import would replace
                module->dbDatabase->ExecSql(String("DELETE FROM ") + import.table + " WHERE LOCATIONCODE='Torrsund'");
                module->dbDatabase->ExecSql(String("INSERT INTO ") + import.table + " VALUES ('Torrsund', '1999-01-01', -1)");
                const String before = Value(series);
                boxes.Answer("Yes");
                {
                    TDatabaseWriteFault fault(step, kind.kind);
                    import.import();
                    EXPECT_TRUE(fault.Struck());
                }
                ASSERT_EQ(boxes.Count(), 2);
                const String told = boxes.Last().Text;
                EXPECT_EQ(told.rfind("The file \"" + file + "\" was not imported: ", 0), 0u) << told;
                EXPECT_NE(told.find("\"" + databaseFile + "\""), String::npos) << told;
                EXPECT_NE(told.find(kind.cause), String::npos) << told;
                EXPECT_NE(told.find("The existing data are unchanged."), String::npos) << told;
                EXPECT_TRUE(Value(series) == before) << Value(series);
                EXPECT_EQ(shown(), 1);
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                boxes.Clear();
            }
        }
        // the cause gone
        boxes.Answer("Yes");
        import.import();
        EXPECT_EQ(boxes.Last().Text, "Imported: 3 record(s)");
        EXPECT_EQ(Value(series), "3:2002-02-05,2002-02-06,2002-02-07");
        EXPECT_EQ(shown(), 3);
        boxes.Clear();
    }
    // the chosen file gone before it is read
    answer = dir.file("removed.txt");
    const String before = Value("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Torrsund'");
    boxes.Answer("Yes");
    module->ImportGroundwaterLevels("Torrsund");
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text.rfind("The file \"" + answer + "\" cannot be read (", 0), 0u) << boxes.Last().Text;
    EXPECT_NE(boxes.Last().Text.find("The existing data are unchanged."), String::npos) << boxes.Last().Text;
    EXPECT_TRUE(Value("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Torrsund'") == before);
}

// The message of an upgrade that a database fault stopped names the file and the cause and
// sends the person to no support: a disk is the person's to mend.
void ExpectUpgradeFaultTold(const std::vector<String>& texts, const String& file, const char* cause)
{
    const auto told = std::find_if(texts.begin(), texts.end(), [&](const String& text) {
        return text.find("\"" + file + "\"") != String::npos && text.find(cause) != String::npos;
    });
    ASSERT_NE(told, texts.end()) << (texts.empty() ? String() : texts.back());
    EXPECT_EQ(told->find("technical support"), String::npos) << *told;
}

// The version of the database and what the upgrade's steps changed (an SQL text expression),
// as "version:changes"; the connection opened again when the upgrade closed it.
String UpgradeState(TDatabase& db, const String& changes)
{
    if (!db.Connected())
        db.Open();
    TQuery q;
    q.SetDatabase(&db);
    q.SQL.SetText("SELECT (SELECT CAST(DBVERSION AS INTEGER) FROM DBINFO) || ':' || " + changes);
    q.Open();
    return q.Fields(0)->AsString();
}

// A database of version 86 on its own connection, upgraded by three steps of two statements
// each (a row of a log, and the runs): its state is "version:log:runs".
struct ThreeStepUpgrade {
    explicit ThreeStepUpgrade(const String& file)
    {
        TDBConnector(file).ConfigureDatabase(db, "TestConnection");
        db.Open();
        form.SetDatabase(&db);
        db.ExecSql("CREATE TABLE STEPLOG (STEP INTEGER NOT NULL)");
        for (int n = 86; n < TfrmDBUpdate::TargetVersion; ++n)
            form.Memo(n).SetText("INSERT INTO STEPLOG VALUES (" + IntToStr(n) +
                                 ")\n<EXECUTE>\nUPDATE RUNS SET MAXITSWA=" + IntToStr(n - 80) + "\n");
    }
    String State()
    {
        return UpgradeState(db, "(SELECT IFNULL(GROUP_CONCAT(STEP), '') FROM STEPLOG) || ':' || (SELECT MAX(MAXITSWA) "
                                "FROM RUNS)");
    }
    void Reset()
    {
        if (!db.Connected())
            db.Open();
        db.ExecSql("DELETE FROM STEPLOG");
        db.ExecSql("UPDATE RUNS SET MAXITSWA=20");
        db.ExecSql("UPDATE DBINFO SET DBVERSION=86");
    }

    TDatabase db;
    TfrmDBUpdate form{nullptr};
};

// A database of version 76 on its own connection, to be upgraded by the step that runs the
// statements of the updates folder's file (two that change the runs around one the database
// refuses) and by one statement for each later step: its state is "version:maxitswa:thetatol".
struct FileStepUpgrade {
    FileStepUpgrade(const String& installDir, const String& file)
    {
        const String updates = installDir + "/Updates";
        ForceDirectories(updates);
        WriteStringToFile(updates + "/Update_76_77.txt",
                          "UPDATE RUNS SET MAXITSWA=7\nUPDATE NOSUCHTABLE SET X=1\nUPDATE RUNS SET THETATOL=0.002\n");
        TDBConnector(file).ConfigureDatabase(db, "TestConnection");
        db.Open();
        form.SetDatabase(&db);
        for (int n = 77; n < TfrmDBUpdate::TargetVersion; ++n)
            form.Memo(n).SetText("UPDATE DBINFO SET WEBSITE='step " + IntToStr(n) + "'\n");
    }
    String State()
    {
        return UpgradeState(db, "(SELECT MAX(MAXITSWA) FROM RUNS) || ':' || (SELECT MAX(THETATOL) FROM RUNS)");
    }
    void Reset()
    {
        if (!db.Connected())
            db.Open();
        db.ExecSql("UPDATE RUNS SET MAXITSWA=20, THETATOL=0.001");
        db.ExecSql("UPDATE DBINFO SET DBVERSION=76");
    }

    TDatabase db;
    TfrmDBUpdate form{nullptr};
};

// The upgrade of an older database at open under every database fault, at the first, second
// and last write step: the step the fault strikes is stored whole or not at all (the version
// stays where the step began, the steps before it are kept), the message names the database
// file and the cause, no transaction stays open, and the upgrade goes through once the cause is
// gone.
TEST_F(DatabaseWriteFaultTable, UpgradeUnderEveryDatabaseFaultKeepsWholeStepsAndGoesThroughOnceTheCauseIsGone)
{
    module.reset();
    ThreeStepUpgrade upgrade(databaseFile);
    TDatabase& db = upgrade.db;
    TfrmDBUpdate& form = upgrade.form;
    auto state = [&] { return upgrade.State(); };
    auto reset = [&] { upgrade.Reset(); };
    reset();
    int steps = 0;
    {
        TDatabaseWriteFault count(std::numeric_limits<int>::max(), TDatabaseWriteFault::Full);
        form.UpgradeDatabase();
        steps = count.Steps();
    }
    const String upgraded = state();
    ASSERT_GT(steps, 3);
    ASSERT_EQ(upgraded, "89:86,87,88:8");
    for (const FaultKind& kind : kFaultKinds) {
        for (int step : {1, 2, 4, 5, steps}) {
            SCOPED_TRACE(String(kind.cause) + ", step " + IntToStr(step));
            reset();
            boxes.Clear();
            {
                TDatabaseWriteFault fault(step, kind.kind);
                form.UpgradeDatabase();
                EXPECT_TRUE(fault.Struck());
            }
            ExpectUpgradeFaultTold(BoxTexts(), databaseFile, kind.cause);
            if (!db.Connected())
                db.Open();
            EXPECT_FALSE(db.InTransaction());
            // whole steps only: each step writes its log row, the runs and the version (4 writes)
            const int whole = (step - 1) / 4;
            const String expected[] = {"86::20", "87:86:6", "88:86,87:7", "89:86,87,88:8"};
            EXPECT_EQ(state(), expected[whole]);
            // the cause gone
            boxes.Clear();
            form.UpgradeDatabase();
            if (!db.Connected())
                db.Open();
            EXPECT_EQ(state(), upgraded);
        }
    }
}


// The upgrade step that runs the statements of the updates folder's file, under every database
// fault at each of its write steps: none of its statements is kept without the version they
// lead to, the message names the database file and the cause, and the upgrade goes through once
// the cause is gone.
TEST_F(DatabaseWriteFaultTable, UpgradeFileStepUnderEveryDatabaseFaultIsStoredWholeOrNotAtAll)
{
    module.reset();
    FileStepUpgrade upgrade(dir.file("install"), databaseFile);
    TDatabase& db = upgrade.db;
    TfrmDBUpdate& form = upgrade.form;
    auto state = [&] { return upgrade.State(); };
    auto reset = [&] { upgrade.Reset(); };
    reset();
    const String before = state();
    int steps = 0;
    {
        TDatabaseWriteFault count(std::numeric_limits<int>::max(), TDatabaseWriteFault::Full);
        form.UpgradeDatabase();
        steps = count.Steps() - (TfrmDBUpdate::TargetVersion - 77) * 3; // the later steps: statement, version, commit
    }
    const String upgraded = state();
    ASSERT_EQ(upgraded.rfind("89:7:", 0), 0u) << upgraded;
    ASSERT_GE(steps, 4);
    for (const FaultKind& kind : kFaultKinds) {
        // the file's statements, the version (and the commit)
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(String(kind.cause) + ", step " + IntToStr(step));
            reset();
            boxes.Clear();
            {
                TDatabaseWriteFault fault(step, kind.kind);
                EXPECT_NO_THROW(form.UpgradeDatabase());
                EXPECT_TRUE(fault.Struck());
            }
            ExpectUpgradeFaultTold(BoxTexts(), databaseFile, kind.cause);
            EXPECT_EQ(state(), before);
            EXPECT_FALSE(db.InTransaction());
            boxes.Clear();
            form.UpgradeDatabase();
            EXPECT_EQ(state(), upgraded);
        }
    }
}


// The first start's copy of the demo database into the user's data folder under a disk that
// fills, turns read-only or fails, or a folder that vanished: the message names the file and the
// cause, no database and no part of one is left there, the settings do not name it, and the next
// start makes it whole.
TEST_F(DatabaseWriteFaultTable, TheUsersDemoDatabaseCopyIsMadeWholeOrNotAtAll)
{
    const String templateFile = dir.file("template/Projects.vantor");
    ForceDirectories(ExtractFileDir(templateFile));
    CopyFileTo(DemoTemplate(), templateFile, false);
    WriteRegistryString(HKEY_LOCAL_MACHINE, REG_DATABASE, templateFile);
    setenv("QUELM_DATA_DIR", dir.file("data").c_str(), 1);
    struct Cleanup {
        ~Cleanup() { unsetenv("QUELM_DATA_DIR"); }
    } cleanup;
    const String path = DefaultDemoDatabasePath();
    ForceDirectories(ExtractFileDir(path));
    auto firstStart = [&](int step, int error) {
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "");
        DeleteFile(path);
        boxes.Clear();
        TFileWriteFault fault(step, error);
        EXPECT_EQ(ProvideDemoDatabase(), path);
        return fault.Struck();
    };
    // the copy's steps come first (the settings' after them)
    int steps = 0;
    {
        TFileWriteFault count(std::numeric_limits<int>::max(), ENOSPC);
        CopyFileTo(templateFile, dir.file("counted.vantor"), false);
        steps = count.Steps();
    }
    ASSERT_GT(steps, 3);
    for (const int error : {ENOSPC, EROFS, EIO, ENOENT}) {
        for (int step : {1, 2, steps / 2, steps - 1, steps}) {
            SCOPED_TRACE(String(std::strerror(error)) + ", step " + IntToStr(step));
            EXPECT_TRUE(firstStart(step, error));
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_NE(boxes.Last().Text.find(path), String::npos) << boxes.Last().Text;
            EXPECT_NE(boxes.Last().Text.find(std::strerror(error)), String::npos) << boxes.Last().Text;
            EXPECT_EQ(FindFiles(ExtractFileDir(path), "*"), std::vector<String>{});
            EXPECT_EQ(FindFiles(ExtractFileDir(path), ".*"), std::vector<String>{});
            EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), "");
        }
    }
    // the cause gone
    EXPECT_FALSE(firstStart(0, 0));
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(ReadFileToString(path) == ReadFileToString(templateFile));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), path);
}

} // namespace

// The upgrade of `form` with the engine's file work failing at `step` with `error`: whether the
// failure struck. The upgrade raises nothing, leaves no transaction open and the file sound (the
// connection opened again where the upgrade closed it).
static bool UpgradeFailingAt(TDatabase& db, TfrmDBUpdate& form, const TEngineFault& error, int step)
{
    bool struck = false;
    {
        TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
        EXPECT_NO_THROW(form.UpgradeDatabase());
        struck = fault.Struck();
    }
    if (!db.Connected())
        db.Open();
    EXPECT_FALSE(db.InTransaction());
    const String sound = UpgradeState(db, "(SELECT group_concat(integrity_check) FROM pragma_integrity_check)");
    EXPECT_EQ(sound.substr(sound.find(':')), ":ok") << sound;
    return struck;
}

// The upgrade of an older database at open with the failure inside the engine's own file work
// (a full disk; an input/output or read-only error once), at every step of its file work through
// each step's commit: the file stays sound, whole steps only are kept (the version where the last
// whole one left it), no transaction stays open, the person is told the file and the cause, and
// the upgrade goes through once the cause is gone.
TEST_F(EngineFileFaultTable, UpgradeStepsAreKeptWholeOrNotAtAll)
{
    module.reset();
    ThreeStepUpgrade upgrade(databaseFile);
    TDatabase& db = upgrade.db;
    TfrmDBUpdate& form = upgrade.form;
    auto state = [&] { return upgrade.State(); };
    auto reset = [&] { upgrade.Reset(); };
    const std::vector<String> whole = {"86::20", "87:86:6", "88:86,87:7", "89:86,87,88:8"};
    reset();
    int steps = 0;
    {
        TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
        form.UpgradeDatabase();
        steps = count.Steps();
    }
    ASSERT_EQ(state(), whole.back());
    ASSERT_GT(steps, 0);
    for (const TEngineFault& error : kEngineFaults)
        for (int step = 1; step <= steps; ++step) {
            if (!RunsEngineFault(error, step, steps))
                continue;
            SCOPED_TRACE(String(std::strerror(error.error)) + ", step " + IntToStr(step) + " of " + IntToStr(steps));
            reset();
            boxes.Clear();
            const bool struck = UpgradeFailingAt(db, form, error, step);
            const String reached = state();
            EXPECT_NE(std::find(whole.begin(), whole.end(), reached), whole.end()) << reached;
            if (struck && reached != whole.back())
                ExpectUpgradeFaultTold(BoxTexts(), databaseFile, error.cause);
            else
                EXPECT_EQ(reached, whole.back()) << "a failed step was passed over silently";
            // the cause gone
            boxes.Clear();
            form.UpgradeDatabase();
            EXPECT_EQ(state(), whole.back());
        }
}

// A new location, crop, crop of a calendar and soil profile, each posted with the default rows of its
// details, with the failure inside the engine's own file work (a full disk; an input/output or
// read-only error once) at every step through the commit: the file stays sound, the record is
// stored with all its default rows or not at all, no transaction stays open, a failure is told
// with the file and the cause, the new record stays as typed, and the same post stores it once
// the cause is gone.
TEST_F(EngineFileFaultTable, NewRecordsAreStoredWithTheirDefaultRowsOrNotAtAll)
{
    // a location's rows, details first
    static const char* const kLocationTables[] = {"LOCATIONLBOGROUNDWATERTS", "LOCATIONLBODIRICHLETTS",
                                                  "LOCATIONLBOGROUNDWATERS",  "LOCATIONLBODIRICHLETS",
                                                  "LOCATIONLBOFLUXSINES",     "LOCATIONLBOQHS",
                                                  "LOCATIONLBOHEADS",         "DRAINAGES",
                                                  "LOCATIONS"};
    module->tblCultivationSeqs->Open();
    ASSERT_TRUE(module->tblCultivationSeqs->Locate("CULTIVATIONSEQUENCECODE", QString("No"), 0));
    const String calendarId = IntToStr(Count("SELECT MAX(CULTIVATIONSEQUENCEXCROPID) FROM CULTIVATIONSEQUENCEXCROPSA") + 1);
    const struct Site {
        const char* name;
        TTable* table;
        std::function<void()> remove; // the record of the attempt before, with its rows
        std::function<void()> type;   // a new record as the person types it
        String stored;                // the record and its rows, as an SQL text
    } sites[] = {
        {"location", module->tblLocations,
         [&] {
             for (const char* table : kLocationTables)
                 ExecSql("theDatabase", String("DELETE FROM ") + table + " WHERE LOCATIONCODE='Mine'");
         },
         [&] { module->tblLocations->FieldByName("LOCATIONCODE")->SetAsString("Mine"); },
         [] {
             String counts = "''";
             for (const char* table : kLocationTables)
                 counts += String(" || ',' || (SELECT COUNT(*) FROM ") + table + " WHERE LOCATIONCODE='Mine')";
             return counts;
         }()},
        {"crop", module->tblCrops,
         [&] {
             ExecSql("theDatabase", "DELETE FROM CROPROOTDENSITIES WHERE CROPCODE='Crop0'");
             ExecSql("theDatabase", "DELETE FROM CROPS WHERE CROPCODE='Crop0'");
         },
         [] {},
         "(SELECT COUNT(*) FROM CROPS WHERE CROPCODE='Crop0') || ',' || (SELECT COUNT(*) FROM CROPROOTDENSITIES "
         "WHERE CROPCODE='Crop0')"},
        {"crop of a calendar", module->tblCultivationSeqxCropsA,
         [&] {
             ExecSql("theDatabase", "DELETE FROM CULTIVATIONSEQUENCEXCROPSB WHERE CULTIVATIONSEQUENCEXCROPID=" + calendarId);
             ExecSql("theDatabase", "DELETE FROM CULTIVATIONSEQUENCEXCROPSA WHERE CULTIVATIONSEQUENCEXCROPID=" + calendarId);
         },
         [&] { module->tblCultivationSeqxCropsA->FieldByName("CROPCODE")->SetAsString("Maize"); },
         "(SELECT COUNT(*) FROM CULTIVATIONSEQUENCEXCROPSA WHERE CULTIVATIONSEQUENCEXCROPID=" + calendarId +
             ") || ',' || (SELECT COUNT(*) FROM CULTIVATIONSEQUENCEXCROPSB WHERE CULTIVATIONSEQUENCEXCROPID=" +
             calendarId + ")"},
        {"soil profile", module->tblSoilProfiles,
         [&] {
             for (const char* table : {"SOILTORTCURRIE", "SOILTORTMILLQUIRK", "SOILTORTTROEH", "SOILPROFILES"})
                 ExecSql("theDatabase", String("DELETE FROM ") + table + " WHERE SOILPROFILECODE='Soil0'");
         },
         [] {},
         "(SELECT COUNT(*) FROM SOILPROFILES WHERE SOILPROFILECODE='Soil0') || ',' || (SELECT COUNT(*) FROM "
         "SOILTORTCURRIE WHERE SOILPROFILECODE='Soil0') || ',' || (SELECT COUNT(*) FROM SOILTORTMILLQUIRK WHERE "
         "SOILPROFILECODE='Soil0') || ',' || (SELECT COUNT(*) FROM SOILTORTTROEH WHERE SOILPROFILECODE='Soil0')"},
    };
    for (const Site& site : sites) {
        TTable* table = site.table;
        auto prepare = [&] {
            if (table->State() == dsInsert)
                table->Cancel();
            site.remove();
            OpenOrRefresh(table);
            module->ConfirmOff();
            table->Insert();
            site.type();
        };
        auto post = [&] {
            module->ConfirmOff();
            table->PostAsTyped(); // as the navigator's and the grid's posts
        };
        prepare();
        const String before = Value("SELECT " + site.stored);
        int steps = 0;
        {
            TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
            post();
            steps = count.Steps();
        }
        const String after = Value("SELECT " + site.stored);
        ASSERT_NE(after, before) << site.name;
        ASSERT_GT(steps, 0) << site.name;
        for (const TEngineFault& error : kEngineFaults)
            for (int step = 1; step <= steps; ++step) {
                if (!RunsEngineFault(error, step, steps))
                    continue;
                SCOPED_TRACE(String(site.name) + ", " + std::strerror(error.error) + ", step " + IntToStr(step) +
                             " of " + IntToStr(steps));
                prepare();
                ASSERT_EQ(Value("SELECT " + site.stored), before);
                boxes.Clear();
                String message;
                bool struck = false;
                {
                    TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
                    try {
                        post();
                    } catch (const Exception& e) {
                        message = e.Message();
                    }
                    struck = fault.Struck();
                }
                EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                const String stored = Value("SELECT " + site.stored);
                EXPECT_TRUE(stored == before || stored == after) << stored << " " << message;
                if (message.empty()) {
                    EXPECT_EQ(stored, after) << "a failed post was passed over silently";
                    EXPECT_EQ(table->State(), dsBrowse);
                    continue;
                }
                EXPECT_TRUE(struck);
                EXPECT_NE(message.find("\"" + databaseFile + "\""), String::npos) << message;
                EXPECT_NE(message.find(error.cause), String::npos) << message;
                if (stored == before) {
                    // kept as typed; the same post stores it once the cause is gone
                    ASSERT_EQ(table->State(), dsInsert);
                    EXPECT_NO_THROW(post());
                    EXPECT_EQ(Value("SELECT " + site.stored), after);
                }
                EXPECT_EQ(BoxTexts(), std::vector<String>{});
            }
        if (table->State() == dsInsert)
            table->Cancel();
    }
}

// The upgrade step that runs the statements of the updates folder's file, with the failure
// inside the engine's own file work (a full disk; an input/output or read-only error once) at
// every step of its file work through the file step's commit and into the next step's: the file
// stays sound, the file's statements are kept with the version they lead to or not at all (none
// of them is kept by itself once the engine gave the transaction up), no transaction stays open,
// a failure is told with the file and the cause, and the upgrade goes through once the cause is
// gone.
TEST_F(EngineFileFaultTable, UpgradeFileStepIsStoredWithItsVersionOrNotAtAll)
{
    module.reset();
    FileStepUpgrade upgrade(dir.file("install"), databaseFile);
    TDatabase& db = upgrade.db;
    TfrmDBUpdate& form = upgrade.form;
    upgrade.Reset();
    const String before = upgrade.State();
    int steps = 0;
    {
        TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
        form.UpgradeDatabase();
        steps = count.Steps();
    }
    const String upgraded = upgrade.State();
    ASSERT_EQ(upgraded.rfind(IntToStr(TfrmDBUpdate::TargetVersion) + ":7:", 0), 0u) << upgraded;
    const String changed = upgraded.substr(upgraded.find(':'));
    // the steps up to the file step's commit and a few of the next step (the later steps are the
    // other table's)
    {
        db.ExecSql("UPDATE DBINFO SET DBVERSION=77");
        TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
        form.UpgradeDatabase();
        steps -= count.Steps();
    }
    ASSERT_GT(steps, 2);
    int told = 0;
    for (const TEngineFault& error : kEngineFaults)
        for (int step = 1; step <= steps + 4; ++step) {
            if (!RunsEngineFaultKind(error, step))
                continue;
            SCOPED_TRACE(String(std::strerror(error.error)) + ", step " + IntToStr(step) + " of " + IntToStr(steps));
            upgrade.Reset();
            boxes.Clear();
            const bool struck = UpgradeFailingAt(db, form, error, step);
            const String reached = upgrade.State();
            const int version = StrToInt(reached.substr(0, reached.find(':')));
            // version 76 with none of the file's changes, or a later one with all of them
            if (version == 76)
                EXPECT_EQ(reached, before);
            else
                EXPECT_EQ(reached.substr(reached.find(':')), changed) << reached;
            if (struck && reached != upgraded) {
                ExpectUpgradeFaultTold(BoxTexts(), databaseFile, error.cause);
                told += version == 76;
            } else
                EXPECT_EQ(reached, upgraded) << "a failed step was passed over silently";
            // the cause gone
            boxes.Clear();
            form.UpgradeDatabase();
            EXPECT_EQ(upgrade.State(), upgraded);
        }
    EXPECT_GT(told, 0) << "no step failed the file step";
}
