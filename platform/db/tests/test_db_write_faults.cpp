// Writes to a database file whose disk fills, turns read-only or fails: the error names the file
// and the cause, a transaction the engine gave up commits no part of it, and the connection
// writes again once the cause is gone.
#include "platform/db/DBTables.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

const char* kWriteFaultSchema = R"sql(
CREATE TABLE RUNS (RUNID INTEGER NOT NULL, NAME VARCHAR(200), CONSTRAINT RUNS_PK PRIMARY KEY (RUNID));
CREATE TABLE DETAILS (RUNID INTEGER NOT NULL, TEXT VARCHAR(400),
  CONSTRAINT DETAILS_FK_1 FOREIGN KEY (RUNID) REFERENCES RUNS (RUNID));
INSERT INTO RUNS VALUES (1, 'first');
)sql";

class DatabaseWriteFaults : public ::testing::Test {
protected:
    void Open(const String& path)
    {
        path_ = path;
        WriteStringToFile(path_, "");
        db_.SetDatabaseName("WriteFaults");
        db_.Params.Add("SERVER NAME=" + path_);
        db_.Open();
    }

    int Count(const String& table)
    {
        TQuery q;
        q.SetDatabase(&db_);
        q.SQL.SetText("SELECT COUNT(*) FROM " + table);
        q.Open();
        return q.Fields(0)->AsInteger();
    }

    // A run and its detail rows in one transaction; the message of the error that ended it.
    String CopyInOneTransaction(int runId, int details, const String& text)
    {
        try {
            db_.StartTransaction();
            db_.ExecSql("INSERT INTO RUNS VALUES (?, 'copy')", {Variant(runId)});
            for (int i = 0; i < details; ++i)
                db_.ExecSql("INSERT INTO DETAILS VALUES (?, ?)", {Variant(runId), Variant(ToQString(text))});
            db_.Commit();
        } catch (const EDBEngineError& e) {
            if (db_.InTransaction())
                db_.Rollback();
            EXPECT_EQ(e.Errors(0).ErrorCode, kErrCannotWrite) << e.Message();
            return e.Message();
        }
        return String();
    }

    quelmtest::TempDir dir_;
    String path_;
    TDatabase db_;
};

TEST_F(DatabaseWriteFaults, EachFaultAtEachStepNamesTheFileAndStoresNothingOfTheTransaction)
{
    Open(dir_.file("faults.vantor"));
    ExecuteSqlScript(db_, kWriteFaultSchema);
    struct Case {
        TDatabaseWriteFault::TKind kind;
        const char* cause;
    } const cases[] = {{TDatabaseWriteFault::Full, "its disk is full"},
                       {TDatabaseWriteFault::ReadOnly, "read-only"},
                       {TDatabaseWriteFault::IoError, "input/output error"},
                       {TDatabaseWriteFault::Vanished, "cannot be reached"}};
    int runId = 2;
    for (const Case& c : cases) {
        // steps: the run, two detail rows, the commit
        for (int step = 1; step <= 4; ++step, ++runId) {
            SCOPED_TRACE(String(c.cause) + ", step " + IntToStr(step));
            String message;
            {
                TDatabaseWriteFault fault(step, c.kind);
                message = CopyInOneTransaction(runId, 2, "detail");
                EXPECT_TRUE(fault.Struck());
            }
            EXPECT_NE(message.find("\"" + path_ + "\""), String::npos) << message;
            EXPECT_NE(message.find(c.cause), String::npos) << message;
            EXPECT_EQ(Count("RUNS"), 1);
            EXPECT_EQ(Count("DETAILS"), 0);
            EXPECT_FALSE(db_.InTransaction());
            // the cause gone, the same work is stored whole
            EXPECT_EQ(CopyInOneTransaction(runId, 2, "detail"), "");
            EXPECT_EQ(Count("RUNS"), 2);
            EXPECT_EQ(Count("DETAILS"), 2);
            db_.ExecSql("DELETE FROM DETAILS");
            db_.ExecSql("DELETE FROM RUNS WHERE RUNID<>1");
        }
    }
}

// A statement after the one that failed (the rest of a copy that goes on) must not be
// committed alone once the engine gave the transaction up.
TEST_F(DatabaseWriteFaults, NothingIsWrittenAloneAfterTheEngineGaveTheTransactionUp)
{
    Open(dir_.file("lost.vantor"));
    ExecuteSqlScript(db_, kWriteFaultSchema);
    db_.StartTransaction();
    db_.ExecSql("INSERT INTO RUNS VALUES (2, 'copy')");
    {
        TDatabaseWriteFault fault(1, TDatabaseWriteFault::Full);
        EXPECT_THROW(db_.ExecSql("INSERT INTO DETAILS VALUES (2, 'x')"), EDBEngineError);
    }
    EXPECT_THROW(db_.ExecSql("INSERT INTO RUNS VALUES (3, 'later')"), EDBEngineError);
    EXPECT_THROW(db_.Commit(), EDBEngineError);
    db_.Rollback();
    EXPECT_EQ(Count("RUNS"), 1);
    db_.ExecSql("INSERT INTO RUNS VALUES (3, 'later')");
    EXPECT_EQ(Count("RUNS"), 2);
}

// The same on a disk that really fills: a small memory file system, where the machine lets a
// test mount one (as root).
TEST_F(DatabaseWriteFaults, AReallyFullDiskIsNamedAndFreedRoomWritesAgain)
{
    const String mountPoint = dir_.file("small-disk");
    ForceDirectories(mountPoint);
    const std::string where = FileNameToOs(mountPoint).SystemBytes();
    if (::mount("quelm-test", where.c_str(), "tmpfs", 0, "size=256k") != 0)
        QUELM_SKIP_ROOT_ONLY() << "no file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{where};
    {
        Open(PathJoin(mountPoint, "full.vantor"));
        ExecuteSqlScript(db_, kWriteFaultSchema);
    }
    const std::string filler = where + "/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }
    const String message = CopyInOneTransaction(2, 400, String(300, 'd'));
    EXPECT_NE(message.find("\"" + path_ + "\""), String::npos) << message;
    EXPECT_NE(message.find("its disk is full"), String::npos) << message;
    EXPECT_EQ(Count("RUNS"), 1);
    EXPECT_EQ(Count("DETAILS"), 0);
    std::remove(filler.c_str());
    EXPECT_EQ(CopyInOneTransaction(2, 40, String(300, 'd')), "");
    EXPECT_EQ(Count("DETAILS"), 40);
    db_.Close();
}

} // namespace
