// The data module's writes to the project database under a disk that fills, turns read-only or
// fails, at every write step of each: the error names the file and the cause, the tables show
// what the file holds (a failed insert or copy is gone, nothing of it stored), no question
// about saving comes, and the same work succeeds once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include <limits>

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
    // The rows of the runs table as shown, by key.
    std::vector<int> ShownRuns()
    {
        std::vector<int> ids;
        TTable* runs = module->tblRuns;
        for (runs->First(); !runs->Eof(); runs->Next())
            ids.push_back(runs->FieldByName("RUNID")->AsInteger());
        return ids;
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
                                 {TDatabaseWriteFault::IoError, "input/output error"}};

// Each write site of the module, run from the first run of project 1.
struct WriteSite {
    const char* name;
    std::function<void(TdmQuelm&)> write;
};

TEST_F(DatabaseWriteFaultTable, EveryWriteStepOfEverySiteFailsWholeAndWorksOnceTheCauseIsGone)
{
    const WriteSite sites[] = {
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
    };
    for (const WriteSite& site : sites) {
        ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(1), 0));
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
                ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(1), 0));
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
            ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(1), 0));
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

} // namespace
