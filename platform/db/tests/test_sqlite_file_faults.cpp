// Failures inside the engine's own file work (its file layer fails the Nth write, sync, truncate,
// lock or delete of the database, its journal or log, as a disk gives them), reached at every
// step of a transaction through its commit: the commit fails or stores the whole transaction,
// what a new connection reads of the file is all of it or none of it, the file passes the
// engine's own integrity check, and the connection stores the same work once the cause is gone.
#include "platform/db/DBTables.h"
#include "platform/db/SqliteFileFaults.h"
#include "platform/db/tests/sqlite3_shell.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

namespace {

class SqliteFileFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // before the connection opens: it takes the engine's default layer
        path_ = dir_.file("engine-faults.vantor");
        WriteStringToFile(path_, "");
        db_.SetDatabaseName("EngineFaults");
        db_.Params.Add("SERVER NAME=" + path_);
        db_.Open();
        ExecuteSqlScript(db_, "CREATE TABLE RUNS (RUNID INTEGER NOT NULL, NAME VARCHAR(200), CONSTRAINT RUNS_PK "
                              "PRIMARY KEY (RUNID));\n"
                              "CREATE TABLE DETAILS (RUNID INTEGER NOT NULL, TEXT VARCHAR(4000));\n"
                              "INSERT INTO RUNS VALUES (1, 'first');\n");
    }

    // Posts `runs` as a navigator posts it, the engine failing once at file step `step` with
    // `error`: what the failure told (empty where the post went through) and whether it struck.
    static std::pair<String, bool> PostAsTypedFailingAt(TTable& runs, int step, int error)
    {
        String message;
        TSqliteFileFault fault(step, error, TSqliteFileFault::All, TSqliteFileFault::AnyFile, true);
        try {
            runs.PostAsTyped();
        } catch (const EDBEngineError& e) {
            message = e.Message();
        }
        return {message, fault.Struck()};
    }

    // What a connection of its own reads of the file.
    String Read(const String& sql)
    {
        TDatabase other;
        other.SetDatabaseName("EngineFaultsReader");
        other.Params.Add("SERVER NAME=" + path_);
        other.Open();
        TQuery q;
        q.SetDatabase(&other);
        q.SQL.SetText(sql);
        q.Open();
        return q.Fields(0)->AsString();
    }

    // A run with 16 long detail rows (more pages than the engine keeps in memory before it
    // writes), in one transaction; the message of the error that ended it.
    String StoreRun(int runId)
    {
        try {
            db_.StartTransaction();
            db_.ExecSql("INSERT INTO RUNS VALUES (?, 'new')", {Variant(runId)});
            for (int i = 0; i < 16; ++i)
                db_.ExecSql("INSERT INTO DETAILS VALUES (?, ?)", {Variant(runId), Variant(QString(3000, QChar('d')))});
            db_.Commit();
        } catch (const EDBEngineError& e) {
            if (db_.InTransaction())
                db_.Rollback();
            return e.Message();
        }
        return String();
    }

    // Opens the table of runs; with `owner`, its posts run in a transaction of their owner, who
    // stores a detail row after the post and commits, and on a failure there rolls back and takes
    // the posted record back with `takeBack`.
    void OpenRuns(TTable& runs, bool owner, void (TDataSet::*takeBack)())
    {
        runs.SetDatabase(&db_);
        runs.TableName = "RUNS";
        runs.IndexFieldNames = "RUNID";
        if (owner) {
            runs.BeforePost = [this](TDataSet*) { db_.StartTransaction(); };
            runs.OnPostError = [this](TDataSet*, EDatabaseError&, TDataAction&) { RollBack(); };
            runs.AfterPost = [this, takeBack](TDataSet* ds) {
                try {
                    db_.ExecSql("INSERT INTO DETAILS VALUES (?, ?)",
                                {ds->FieldByName("RUNID")->Value(), Variant(QString(3000, QChar('d')))});
                    db_.Commit();
                } catch (...) {
                    RollBack();
                    (ds->*takeBack)();
                    throw;
                }
            };
        }
        runs.Open();
    }
    void RollBack()
    {
        try {
            if (db_.InTransaction())
                db_.Rollback(); // after a failed commit the engine may have ended it already
        } catch (const EDBEngineError&) {
        }
    }

    quelmtest::TempDir dir_;
    String path_;
    TDatabase db_;
};

} // namespace

TEST_F(SqliteFileFaults, AFailureAtAnyFileStepOfACommitStoresAllOrNothingAndTheFileStaysSound)
{
    struct Operation {
        TSqliteFileFault::TOperation operation;
        const char* name;
    } const operations[] = {{TSqliteFileFault::Write, "write"},
                            {TSqliteFileFault::Sync, "sync"},
                            {TSqliteFileFault::Truncate, "truncate"},
                            {TSqliteFileFault::Lock, "lock"},
                            {TSqliteFileFault::Delete, "delete"}};
    struct Error {
        int error;
        const char* cause; // the words of the message
    } const errors[] = {{ENOSPC, "its disk is full"}, {EIO, "input/output error"}, {EROFS, "read-only"}};
    int runId = 2;
    int struckInTotal = 0;
    for (const Operation& op : operations)
        for (const Error& error : errors) {
            for (int step = 1;; ++step, ++runId) {
                SCOPED_TRACE(String(op.name) + ", " + std::strerror(error.error) + ", step " + IntToStr(step));
                ASSERT_LT(step, 400);
                String message;
                bool struck = false;
                {
                    TSqliteFileFault fault(step, error.error, op.operation);
                    message = StoreRun(runId);
                    struck = fault.Struck();
                }
                const String runs = Read("SELECT COUNT(*) FROM RUNS WHERE RUNID = " + IntToStr(runId));
                const String details = Read("SELECT COUNT(*) FROM DETAILS WHERE RUNID = " + IntToStr(runId));
                EXPECT_EQ(Read("PRAGMA integrity_check"), "ok");
                if (!message.empty()) {
                    // told, and nothing of it stored
                    EXPECT_TRUE(struck);
                    EXPECT_NE(message.find("\"" + path_ + "\""), String::npos) << message;
                    // the cause as the system gave it, whichever operation failed (a sync or a
                    // lock on a full disk is a full disk, not an input/output error)
                    EXPECT_NE(message.find(error.cause), String::npos) << message;
                    EXPECT_EQ(runs + "|" + details, "0|0");
                    ++struckInTotal;
                    // the cause gone, the same work is stored whole
                    EXPECT_EQ(StoreRun(runId), "");
                } else {
                    EXPECT_EQ(runs + "|" + details, "1|16") << "a struck " << op.name << " was passed over silently";
                }
                EXPECT_EQ(Read("SELECT COUNT(*) FROM DETAILS WHERE RUNID = " + IntToStr(runId)), "16");
                EXPECT_FALSE(db_.InTransaction());
                if (!struck) {
                    ++runId;
                    break;
                }
            }
        }
    EXPECT_GT(struckInTotal, 15);
}

// The switch of a running program: a malformed value arms nothing and is named; a valid one fails
// the step-th operation of its kinds counted from when its file appears.
// A failure of the file's lock (the first file step of every statement) names what failed: a
// statement that only reads the file "cannot be read" (after a commit that stored its work, the
// person must not take the work for lost), one that writes, or reads inside a transaction whose
// work is then lost, "cannot be written".
TEST_F(SqliteFileFaults, AFailedReadIsToldAsARead)
{
    const struct {
        const char* sql;
        const char* failed;
        bool inTransaction = false;
    } cases[] = {{"SELECT NAME FROM RUNS WHERE NAME <> 'deleted'", "read"},
                 {"SELECT NAME FROM RUNS", "written", true},
                 {"  select count(*) from RUNS", "read"},
                 {"WITH r AS (SELECT RUNID FROM RUNS) SELECT COUNT(*) FROM r", "read"},
                 {"PRAGMA user_version", "read"},
                 {"PRAGMA main.user_version;", "read"},
                 {"PRAGMA user_version=7", "written"},
                 {"UPDATE RUNS SET NAME='x'", "written"},
                 {"WITH r AS (SELECT 9 AS id) INSERT INTO RUNS SELECT id, 'w' FROM r", "written"},
                 {"DELETE FROM RUNS WHERE RUNID=99", "written"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        db_.Close(); // a fresh connection takes the lock at its first statement
        db_.Open();
        if (c.inTransaction)
            db_.StartTransaction();
        String message;
        bool struck = false;
        {
            TSqliteFileFault fault(1, EIO, TSqliteFileFault::Lock, TSqliteFileFault::Database, true);
            try {
                TQuery q;
                q.SetDatabase(&db_);
                q.SQL.SetText(c.sql);
                if (String(c.failed) == "read" || c.inTransaction) // a query
                    q.Open();
                else
                    q.ExecSQL();
            } catch (const EDBEngineError& e) {
                message = e.Message();
            }
            struck = fault.Struck();
        }
        RollBack();
        ASSERT_TRUE(struck);
        EXPECT_EQ(message, "The database \"" + path_ + "\" cannot be " + c.failed +
                               ": the disk gave an input/output error.");
        EXPECT_EQ(Read("SELECT GROUP_CONCAT(RUNID) FROM RUNS"), "1"); // nothing was written
    }
}

TEST_F(SqliteFileFaults, TheEnvironmentSwitchArmsTheLayerOnceItsFileExists)
{
    struct Malformed {
        const char* value;
    };
    for (const Malformed& m : {Malformed{"write:database:1"}, Malformed{"scribble:database:1:EIO"},
                               Malformed{"write:disk:1:EIO"}, Malformed{"write:database:0:EIO"},
                               Malformed{"write:database:99999999999999999999:EIO"}, Malformed{"write:database:1:EPERM"},
                               Malformed{"write:database:1:EIO:twice"}, Malformed{"write:database:1x:EIO"}}) {
        SCOPED_TRACE(m.value);
        setenv("QUELM_SQLITE_FAULT", m.value, 1);
        std::string error;
        EXPECT_FALSE(ArmSqliteFileFaultsFromEnvironment(error));
        EXPECT_NE(error.find(m.value), std::string::npos) << error;
        db_.ExecSql("UPDATE RUNS SET NAME = 'still written' WHERE RUNID = 1");
    }
    const String when = dir_.file("arm-now");
    setenv("QUELM_SQLITE_FAULT", "write+sync:journal+database:1:EIO", 1);
    setenv("QUELM_SQLITE_FAULT_WHEN", when.c_str(), 1);
    std::string error;
    EXPECT_TRUE(ArmSqliteFileFaultsFromEnvironment(error)) << error;
    db_.ExecSql("UPDATE RUNS SET NAME = 'before the file' WHERE RUNID = 1");
    WriteStringToFile(when, "");
    EXPECT_THROW(db_.ExecSql("UPDATE RUNS SET NAME = 'after the file' WHERE RUNID = 1"), EDBEngineError);
    {
        const TSqliteFileFault disarm(0, 0); // the scope's end clears what the switch armed
    }
    unsetenv("QUELM_SQLITE_FAULT");
    unsetenv("QUELM_SQLITE_FAULT_WHEN");
    EXPECT_EQ(Read("SELECT NAME FROM RUNS WHERE RUNID = 1"), "before the file");
}

// A new record a person typed, posted as a navigator posts it, with the engine failing at each
// step of the post through its commit (alone, or in a transaction its owner commits after the post
// and takes the record back from when that fails): the record stays in insert mode with what was
// typed, the rows shown are the rows a connection of its own reads, and posting again once the
// cause is gone stores the record as typed.
TEST_F(SqliteFileFaults, ANewRecordWhoseCommitFailsStaysAsTypedAndIsStoredByTheNextPost)
{
    const String typed = "Łódź, Ærø — typed";
    for (const bool owner : {false, true}) {
        TTable runs;
        OpenRuns(runs, owner, &TDataSet::TakeBackPostedInsert);
        for (const int error : {ENOSPC, EIO, EROFS})
            for (int step = 1;; ++step) {
                SCOPED_TRACE(String(owner ? "in a transaction, " : "alone, ") + std::strerror(error) + ", step " +
                             IntToStr(step));
                ASSERT_LT(step, 100);
                const String stored = Read("SELECT COUNT(*) FROM RUNS");
                runs.Append();
                const int runId = StrToInt(Read("SELECT MAX(RUNID) + 1 FROM RUNS"));
                runs.FieldByName("RUNID")->SetAsInteger(runId);
                runs.FieldByName("NAME")->SetAsString(typed);
                const auto [message, struck] = PostAsTypedFailingAt(runs, step, error);
                EXPECT_EQ(Read("PRAGMA integrity_check"), "ok");
                EXPECT_FALSE(db_.InTransaction());
                if (message.empty()) {
                    EXPECT_EQ(runs.State(), dsBrowse);
                    EXPECT_EQ(Read("SELECT NAME FROM RUNS WHERE RUNID = " + IntToStr(runId)), typed);
                    if (!struck)
                        break;
                    continue; // a step the post did not need to succeed (a lock taken again)
                }
                EXPECT_NE(message.find("\"" + path_ + "\""), String::npos) << message;
                EXPECT_EQ(Read("SELECT COUNT(*) FROM RUNS"), stored);
                EXPECT_EQ(Read("SELECT COUNT(*) FROM DETAILS WHERE RUNID = " + IntToStr(runId)), "0");
                ASSERT_EQ(runs.State(), dsInsert) << message;
                EXPECT_EQ(runs.FieldByName("RUNID")->AsInteger(), runId);
                EXPECT_EQ(runs.FieldByName("NAME")->AsString(), typed);
                EXPECT_EQ(IntToStr(runs.RecordCount()), stored);
                // the cause gone: the same record, posted again, is stored as typed
                ASSERT_NO_THROW(runs.PostAsTyped());
                EXPECT_EQ(runs.State(), dsBrowse);
                EXPECT_EQ(Read("SELECT NAME FROM RUNS WHERE RUNID = " + IntToStr(runId)), typed);
                EXPECT_EQ(Read("SELECT COUNT(*) FROM DETAILS WHERE RUNID = " + IntToStr(runId)), owner ? "1" : "0");
                EXPECT_EQ(IntToStr(runs.RecordCount()), Read("SELECT COUNT(*) FROM RUNS"));
            }
    }
}

// A stored record a person changed, posted as a navigator or a grid posts it, with the engine
// failing at each step of the post through its commit (alone, or in a transaction its owner commits
// after the post and takes the record back from when that fails): the record stays in edit mode
// with what was typed (not the stored values), the other rows shown are as stored, the file holds
// the record as it was (SQLite's own shell reads it so), and posting again once the cause is gone
// stores it as typed.
TEST_F(SqliteFileFaults, AChangedRecordWhoseCommitFailsStaysAsTypedAndIsStoredByTheNextPost)
{
    // (the program's texts are of the code page; the file and the shell's output are UTF-8)
    const String typed = FromQString(QStringLiteral("Ærø, Müller — changed"));
    db_.ExecSql("INSERT INTO RUNS VALUES (2, 'second')");
    for (const bool owner : {false, true}) {
        TTable runs;
        OpenRuns(runs, owner, &TDataSet::TakeBackPostedEdit);
        int failures = 0;
        for (const int error : {ENOSPC, EIO, EROFS})
            for (int step = 1;; ++step) {
                SCOPED_TRACE(String(owner ? "in a transaction, " : "alone, ") + std::strerror(error) + ", step " +
                             IntToStr(step));
                ASSERT_LT(step, 100);
                db_.ExecSql("UPDATE RUNS SET NAME = 'first' WHERE RUNID = 1");
                db_.ExecSql("DELETE FROM DETAILS");
                runs.Refresh();
                ASSERT_TRUE(runs.Locate("RUNID", Variant(1), 0));
                runs.Edit();
                runs.FieldByName("NAME")->SetAsString(typed);
                const auto [message, struck] = PostAsTypedFailingAt(runs, step, error);
                EXPECT_EQ(Read("PRAGMA integrity_check"), "ok");
                EXPECT_FALSE(db_.InTransaction());
                if (message.empty()) {
                    EXPECT_EQ(runs.State(), dsBrowse);
                    EXPECT_EQ(Read("SELECT NAME FROM RUNS WHERE RUNID = 1"), typed);
                    if (!struck)
                        break;
                    continue; // a step the post did not need to succeed
                }
                ++failures;
                EXPECT_NE(message.find("\"" + path_ + "\""), String::npos) << message;
                EXPECT_EQ(Sqlite3Shell(path_, "SELECT RUNID, NAME FROM RUNS ORDER BY RUNID"), "1|first\n2|second\n");
                EXPECT_EQ(Sqlite3Shell(path_, "SELECT COUNT(*) FROM DETAILS"), "0\n");
                ASSERT_EQ(runs.State(), dsEdit) << message;
                EXPECT_TRUE(runs.Modified());
                EXPECT_EQ(runs.FieldByName("RUNID")->AsInteger(), 1);
                EXPECT_EQ(runs.FieldByName("NAME")->AsString(), typed);
                EXPECT_EQ(runs.RecordCount(), 2);
                // the cause gone: the same record, posted again, is stored as typed, once
                ASSERT_NO_THROW(runs.PostAsTyped());
                EXPECT_EQ(runs.State(), dsBrowse);
                EXPECT_EQ(Sqlite3Shell(path_, "SELECT RUNID, NAME FROM RUNS ORDER BY RUNID"),
                          "1|" + ToQString(typed).toStdString() + "\n2|second\n");
                EXPECT_EQ(Sqlite3Shell(path_, "SELECT COUNT(*) FROM DETAILS"), owner ? "1\n" : "0\n");
                ASSERT_TRUE(runs.Locate("RUNID", Variant(2), 0));
                EXPECT_EQ(runs.FieldByName("NAME")->AsString(), "second");
            }
        EXPECT_GT(failures, 0);
    }
}

// A record a person typed, posted by moving to another record (the Down key or a click on
// another row of a grid; the first row for a new one), with the engine failing at each step of
// the post through its commit (alone, or in a transaction its owner commits after the post and
// takes the record back from when that fails): the move does not happen, the record stays in
// edit or insert mode with what was typed, the file holds what it held (SQLite's own shell reads
// it so), and the same move once the cause is gone stores it as typed and then moves.
TEST_F(SqliteFileFaults, ARecordPostedByAMoveWhoseCommitFailsStaysAsTypedAndTheSameMoveStoresIt)
{
    const String typed = FromQString(QStringLiteral("Łódź, Ærø — typed"));
    db_.ExecSql("INSERT INTO RUNS VALUES (2, 'second')");
    // (read by a connection of its own in the table, and by SQLite's own shell at the end)
    static const String kRuns = "SELECT GROUP_CONCAT(RUNID || '|' || NAME || char(10), '') FROM (SELECT * FROM RUNS "
                                "ORDER BY RUNID)";
    const struct Case {
        const char* what;
        TDataSetState mode;
        std::function<void(TTable&)> type; // the record typed, current
        std::function<void(TTable&)> move;
        String stored; // the file's runs once the record is stored, a line each
        int landsOn;   // the run current after the move that stored it
    } cases[] = {
        {"a changed run, Down", dsEdit,
         [&](TTable& runs) {
             ASSERT_TRUE(runs.Locate("RUNID", Variant(1), 0));
             runs.Edit();
             runs.FieldByName("NAME")->SetAsString(typed);
         },
         [](TTable& runs) { runs.Next(); }, "1|" + typed + "\n2|second\n", 2},
        {"a new run, to the first row", dsInsert,
         [&](TTable& runs) {
             runs.Append();
             runs.FieldByName("RUNID")->SetAsInteger(3);
             runs.FieldByName("NAME")->SetAsString(typed);
         },
         [](TTable& runs) { runs.First(); }, "1|first\n2|second\n3|" + typed + "\n", 1},
    };
    for (const Case& c : cases)
        for (const bool owner : {false, true}) {
            TTable runs;
            OpenRuns(runs, owner, c.mode == dsEdit ? &TDataSet::TakeBackPostedEdit : &TDataSet::TakeBackPostedInsert);
            int failures = 0;
            for (const int error : {ENOSPC, EIO, EROFS})
                for (int step = 1;; ++step) {
                    SCOPED_TRACE(String(c.what) + (owner ? ", in a transaction, " : ", alone, ") +
                                 std::strerror(error) + ", step " + IntToStr(step));
                    ASSERT_LT(step, 100);
                    db_.ExecSql("UPDATE RUNS SET NAME = 'first' WHERE RUNID = 1");
                    db_.ExecSql("DELETE FROM RUNS WHERE RUNID = 3");
                    db_.ExecSql("DELETE FROM DETAILS");
                    if (runs.State() != dsBrowse)
                        runs.Cancel();
                    runs.Refresh();
                    c.type(runs);
                    const int typedOn = runs.FieldByName("RUNID")->AsInteger();
                    String message;
                    bool struck = false;
                    {
                        TSqliteFileFault fault(step, error, TSqliteFileFault::All, TSqliteFileFault::AnyFile, true);
                        try {
                            c.move(runs);
                        } catch (const EDBEngineError& e) {
                            message = e.Message();
                        }
                        struck = fault.Struck();
                    }
                    EXPECT_EQ(Read("PRAGMA integrity_check"), "ok");
                    EXPECT_FALSE(db_.InTransaction());
                    if (message.empty()) {
                        EXPECT_EQ(runs.State(), dsBrowse);
                        EXPECT_EQ(Read(kRuns), c.stored);
                        if (!struck)
                            break;
                        continue; // a step the post did not need to succeed
                    }
                    ++failures;
                    EXPECT_NE(message.find("\"" + path_ + "\""), String::npos) << message;
                    EXPECT_EQ(Read(kRuns), "1|first\n2|second\n");
                    EXPECT_EQ(Read("SELECT COUNT(*) FROM DETAILS"), "0");
                    // not moved: the record stays as typed
                    ASSERT_EQ(runs.State(), c.mode) << message;
                    EXPECT_TRUE(runs.Modified());
                    EXPECT_EQ(runs.FieldByName("RUNID")->AsInteger(), typedOn);
                    EXPECT_EQ(runs.FieldByName("NAME")->AsString(), typed);
                    // the cause gone: the same move stores it as typed, then moves
                    ASSERT_NO_THROW(c.move(runs));
                    EXPECT_EQ(runs.State(), dsBrowse);
                    EXPECT_EQ(Read(kRuns), c.stored);
                    EXPECT_EQ(Read("SELECT COUNT(*) FROM DETAILS"), owner ? "1" : "0");
                    EXPECT_EQ(runs.FieldByName("RUNID")->AsInteger(), c.landsOn);
                    EXPECT_EQ(runs.RecordCount(), c.mode == dsInsert ? 3 : 2);
                }
            EXPECT_GT(failures, 0);
            EXPECT_EQ(Sqlite3Shell(path_, "SELECT RUNID, NAME FROM RUNS ORDER BY RUNID"), ToQString(c.stored).toStdString());
        }
}
