// Ctrl+Del in a data grid under a disk that fills, fails or turns read-only at each file step of
// the engine through the commit. Judge: the engine's own file layer failing, and a connection of
// its own reading the file after each step: the row is deleted from the file and the grid, or stays
// in both, the box names the file and the cause, and the same keys delete it once the cause is gone.
#include "platform/dbctrls/DBGrids.h"
#include "platform/framework/Forms.h"

#include "platform/db/DBTables.h"
#include "platform/db/SqliteFileFaults.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinMessageBox.h"
#include "platform/testing/quelm_test_support.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace {

class GridDeleteUnderEngineFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults();
        WriteStringToFile(path, "");
        db.SetDatabaseName("GridDeleteFaults");
        db.Params.Add("SERVER NAME=" + path);
        db.Open();
        ExecuteSqlScript(db, "CREATE TABLE RUNS (RUNID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), NOTES TEXT);");
        runs.DatabaseName = "GridDeleteFaults";
        runs.TableName = "RUNS";
        runs.IndexFieldNames = "RUNID";
        source.SetDataSet(&runs);
        grid = new TDBGrid(&form);
        grid->SetParent(&form);
        grid->SetBounds(0, 0, 400, 200);
        grid->SetDataSource(&source);
        grid->SetOptions(grid->Options() << dgEditing << dgConfirmDelete);
        form.Show();
    }
    // Three runs, the second current; a long text, so that a delete writes several pages.
    void ThreeRuns()
    {
        runs.Close();
        db.ExecSql("DELETE FROM RUNS");
        for (int id : {1, 2, 3})
            db.ExecSql("INSERT INTO RUNS VALUES (?, ?, ?)",
                       {Variant(id), Variant(QStringLiteral("Lauf %1 in Łódź").arg(id)), Variant(QString(20000, QChar('n')))});
        runs.Open();
        runs.Locate("RUNID", Variant(2), 0);
        boxes.Clear();
        boxes.Answer("OK"); // "Delete record?"
    }
    String StoredRuns()
    {
        TDatabase other;
        other.SetDatabaseName("GridDeleteFaultsJudge");
        other.Params.Add("SERVER NAME=" + path);
        other.Open();
        TQuery q;
        q.SetDatabase(&other);
        q.SQL.SetText("SELECT GROUP_CONCAT(RUNID, ',') FROM (SELECT RUNID FROM RUNS ORDER BY RUNID)");
        q.Open();
        return q.Fields(0)->AsString();
    }
    // The rows the grid shows (its data set's), the current one kept.
    String ShownRuns()
    {
        String shown;
        const int current = runs.RecIndex();
        runs.DisableControls();
        for (runs.First(); !runs.Eof(); runs.Next())
            shown += (shown.empty() ? "" : ",") + runs.FieldByName("RUNID")->AsString();
        runs.MoveToRecord(current);
        runs.EnableControls();
        return shown;
    }
    void CtrlDel() { QTest::keyClick(grid->Host(), Qt::Key_Delete, Qt::ControlModifier); }

    quelmtest::TempDir dir;
    const String path = dir.file("grid.vantor");
    TDatabase db;
    TTable runs;
    TDataSource source;
    TForm form{nullptr};
    TDBGrid* grid = nullptr;
    TMessageBoxInterceptor boxes;
};

struct Fault {
    int error;
    const char* cause;
    unsigned operations;
    bool once;
};
const Fault kFaults[] = {{ENOSPC, "its disk is full", TSqliteFileFault::Write, false},
                         {EIO, "input/output error", TSqliteFileFault::All, true},
                         {EROFS, "read-only", TSqliteFileFault::All, true}};

} // namespace

TEST_F(GridDeleteUnderEngineFaults, CtrlDelDeletesTheRowFromFileAndGridOrFromNeither)
{
    ThreeRuns();
    int steps = 0;
    {
        TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
        CtrlDel();
        steps = count.Steps();
    }
    ASSERT_EQ(StoredRuns(), "1,3");
    ASSERT_GT(steps, 0);
    std::vector<std::string> kinds;
    for (const Fault& fault : kFaults)
        kinds.push_back(std::strerror(fault.error));
    int kept = 0;
    quelmtest::ForEachFaultStep("Ctrl+Del", steps, kinds, [&](size_t kind, int step) {
        const Fault& error = kFaults[kind];
        ThreeRuns();
        {
            TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
            CtrlDel();
        }
        EXPECT_FALSE(db.InTransaction());
        const String stored = StoredRuns();
        EXPECT_TRUE(stored == "1,2,3" || stored == "1,3") << stored;
        EXPECT_EQ(ShownRuns(), stored);
        ASSERT_GE(boxes.Count(), 1);
        EXPECT_EQ(boxes.Boxes()[0].Text, "Delete record?");
        if (boxes.Count() == 1) {
            EXPECT_EQ(stored, "1,3") << "a failed delete was passed over silently";
            return;
        }
        ASSERT_EQ(boxes.Count(), 2);
        const String told = boxes.Last().Text;
        EXPECT_NE(told.find("\"" + path + "\""), String::npos) << told;
        EXPECT_NE(told.find(error.cause), String::npos) << told;
        if (stored == "1,2,3") {
            ++kept;
            EXPECT_EQ(runs.FieldByName("RUNID")->AsInteger(), 2) << "the row that stays is current";
        }
    });
    EXPECT_GT(kept, 0);
    // the cause gone, the same keys delete it
    ThreeRuns();
    CtrlDel();
    EXPECT_EQ(StoredRuns(), "1,3");
    EXPECT_EQ(ShownRuns(), "1,3");
}
