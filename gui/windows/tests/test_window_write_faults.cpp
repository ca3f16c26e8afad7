// The windows' writes to the project database under a disk that fills, turns read-only or fails,
// or a folder that vanished: Copy in the Locations editor, a new location typed into it, and the
// move of a run to another project (also with the failure inside the engine's own file work).
// The person is told the file and the cause, the window shows what the file holds (and a new
// location typed stays as typed, for the same click to store once the cause is gone), no
// question about saving follows, and the same work succeeds once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "gui/windows/CreateRunsWizard.h"
#include "gui/windows/Locations.h"
#include "gui/windows/TfrmMoveRunToOtherProject_Unit.h"

#include "platform/db/SqliteFileFaults.h"
#include "platform/framework/Forms.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Run 2, now in project `home`, moved to the other project by the person's click on Move.
void MoveRun2(const String& home)
{
    std::unique_ptr<TfrmMoveRunToOtherProject> move(New<TfrmMoveRunToOtherProject>(nullptr));
    move->edtRunID->SetText("2");
    move->CurrentProjectID = home;
    move->Show();
    move->FormActivate(move.get());
    move->cbxProjects->SetItemIndex(home == "1" ? 1 : 0);
    move->btnClose->Click();
}

class WindowWriteFaults : public DataModuleTest {
protected:
    void TearDown() override
    {
        Application->ProcessMessages();
        wizard.reset();
        locations.reset();
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    String Stored()
    {
        String all;
        for (const char* table : {"PROJECTS", "LOCATIONS", "DRAINAGES", "LOCATIONLBOGROUNDWATERS", "LOCATIONLBOGROUNDWATERTS",
                                  "LOCATIONLBOFLUXSINES", "LOCATIONLBOHEADS", "RUNS"})
            all += String(table) + "=" + Value(String("SELECT COUNT(*) FROM ") + table) + " ";
        return all + Value("SELECT GROUP_CONCAT(RUNID || ':' || PROJECTID) FROM RUNS");
    }
    std::vector<String> StoredLocations()
    {
        std::vector<String> codes;
        TQuery q;
        q.SetDatabase(module->dbDatabase);
        q.SQL.SetText("SELECT LOCATIONCODE FROM LOCATIONS ORDER BY LOCATIONCODE");
        for (q.Open(); !q.Eof(); q.Next())
            codes.push_back(q.Fields(0)->AsString());
        return codes;
    }
    std::vector<String> ShownLocations()
    {
        std::vector<String> codes;
        TTable* table = module->tblLocations;
        for (table->First(); !table->Eof(); table->Next())
            codes.push_back(table->FieldByName("LOCATIONCODE")->AsString());
        return codes;
    }

    // The runs wizard at its last page: two crops on one location, into a new project.
    void WizardReadyToFinish()
    {
        wizard.reset(New<TfrmCreateRunsWizard>(nullptr));
        wizard->Show();
        Application->ProcessMessages();
        auto pick = [](TListBox* list, const char* name) {
            for (int i = 0; i < list->Items()->Count(); ++i)
                list->SetSelected(i, list->Items()->Strings(i) == name);
        };
        pick(wizard->CropsSrcList, "Maize");
        wizard->btnCropsInclude->Click();
        pick(wizard->CropsSrcList, "Potatoes");
        wizard->btnCropsInclude->Click();
        wizard->btnNext->Click();
        pick(wizard->LocationsSrcList, "Vellmark polder");
        wizard->btnLocationsInclude->Click();
        wizard->btnNext->Click();
        wizard->btnNext->Click();
        wizard->edtProjectName->SetText("Batch");
    }

    std::unique_ptr<TfrmLocations> locations;
    std::unique_ptr<TfrmCreateRunsWizard> wizard;
};

struct WindowSite {
    const char* name;
    std::function<void()> prepare; // before each attempt
    std::function<void()> write;   // a person's action
    bool keepsTyped = false;       // a new record typed by the person, kept as typed after a failure
};

TEST_F(WindowWriteFaults, EachSiteUnderEachFaultTellsTheFileAndShowsWhatIsStored)
{
    locations.reset(New<TfrmLocations>(nullptr));
    locations->Show();
    Application->ProcessMessages();
    String typedCode;
    const WindowSite sites[] = {
        {"location copy",
         [&] {
             // the copy of the attempt before goes
             for (const char* table : {"LOCATIONLBOGROUNDWATERTS", "LOCATIONLBODIRICHLETTS", "LOCATIONLBOGROUNDWATERS",
                                       "LOCATIONLBODIRICHLETS", "LOCATIONLBOFLUXSINES", "LOCATIONLBOQHS",
                                       "LOCATIONLBOHEADS", "DRAINAGES", "LOCATIONS"})
                 module->dbDatabase->ExecSql(String("DELETE FROM ") + table + " WHERE LOCATIONCODE='copy_Sorvik'");
             module->tblLocations->Refresh();
             module->tblLocations->Locate("LOCATIONCODE", Variant(QString("Sorvik")), 0);
         },
         [&] { locations->btnCopy->Click(); }},
        {"new location", [] {},
         [&] {
             typedCode = "Mine" + IntToStr(module->tblLocations->RecordCount());
             module->ConfirmOn();
             locations->navLocations->BtnClick(nbInsert);
             module->tblLocations->FieldByName("LOCATIONCODE")->SetAsString(typedCode);
             locations->navLocations->BtnClick(nbPost);
         },
         true},
        {"runs of the runs wizard", [&] { WizardReadyToFinish(); }, [&] { wizard->btnFinishClick(nullptr); }},
        {"run moved to another project", [] {},
         [&] { MoveRun2(Value("SELECT PROJECTID FROM RUNS WHERE RUNID=2")); }},
    };
    // a lasting fault fails every read too, through the rollback and the error path, until the
    // box is answered
    const struct {
        TDatabaseWriteFault::TKind kind;
        const char* cause;
        TDatabaseWriteFault::TLasting lasting = TDatabaseWriteFault::WritesOnly;
    } kinds[] = {{TDatabaseWriteFault::Full, "its disk is full"},
                 {TDatabaseWriteFault::ReadOnly, "read-only"},
                 {TDatabaseWriteFault::IoError, "input/output error"},
                 {TDatabaseWriteFault::Vanished, "cannot be reached"},
                 {TDatabaseWriteFault::IoError, "input/output error", TDatabaseWriteFault::Lasting},
                 {TDatabaseWriteFault::Vanished, "cannot be reached", TDatabaseWriteFault::Lasting}};
    for (const WindowSite& site : sites) {
        for (const auto& kind : kinds) {
            // the first write steps and the last (the commit)
            int steps = 0;
            site.prepare();
            {
                TDatabaseWriteFault count(std::numeric_limits<int>::max(), kind.kind);
                Application->Guard(site.write);
                steps = count.Steps();
            }
            ASSERT_GT(steps, 0) << site.name;
            for (int step : {1, 2, steps}) {
                if (step > steps)
                    continue;
                SCOPED_TRACE(String(site.name) + ", " + kind.cause + ", step " + IntToStr(step));
                site.prepare();
                const String before = Stored();
                const std::vector<String> shown = ShownLocations();
                const String project = module->tblProjects->Active() ? module->tblProjects->FieldByName("PROJECTID")->AsString() : String();
                boxes.Clear();
                {
                    TDatabaseWriteFault fault(step, kind.kind, kind.lasting);
                    Application->Guard(site.write);
                    Application->ProcessMessages();
                    EXPECT_TRUE(fault.Struck());
                    fault.End(); // the box answered
                }
                // the project shown is the one whose runs are shown (a move the file refused
                // turns to no other project)
                if (module->tblProjects->Active())
                    EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsString(), project);
                ASSERT_EQ(boxes.Count(), 1) << (boxes.Count() ? boxes.Last().Text : String());
                EXPECT_NE(boxes.Last().Text.find("\"" + databaseFile + "\""), String::npos) << boxes.Last().Text;
                EXPECT_NE(boxes.Last().Text.find(kind.cause), String::npos) << boxes.Last().Text;
                EXPECT_TRUE(Stored() == before) << "something of the failed write was stored";
                if (site.keepsTyped) {
                    // the new record stays as typed; the same click stores it once the cause is gone
                    ASSERT_EQ(module->tblLocations->State(), dsInsert);
                    EXPECT_EQ(module->tblLocations->FieldByName("LOCATIONCODE")->AsString(), typedCode);
                    boxes.Clear();
                    Application->Guard([&] { locations->navLocations->BtnClick(nbPost); });
                    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().Text : String());
                    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOCATIONS WHERE LOCATIONCODE='" + typedCode + "'"), "1");
                    EXPECT_EQ(ShownLocations(), StoredLocations());
                } else {
                    EXPECT_EQ(ShownLocations(), shown);
                }
                EXPECT_EQ(module->tblLocations->State(), dsBrowse);
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                // moving on asks nothing
                boxes.Clear();
                module->ConfirmOn();
                PostPendingEdits(module->tblLocations);
                EXPECT_EQ(boxes.Count(), 0);
            }
        }
    }
}

} // namespace

namespace {

class MoveRunUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        DataModuleTest::SetUp();
    }
    String Projects() { return Value("SELECT GROUP_CONCAT(RUNID || ':' || PROJECTID) FROM RUNS"); }
    static int MoveWindows()
    {
        int windows = 0;
        for (int i = 0; i < Screen->FormCount(); ++i)
            windows += dynamic_cast<TfrmMoveRunToOtherProject*>(Screen->Forms(i)) != nullptr;
        return windows;
    }
    void Move()
    {
        MoveRun2(Value("SELECT PROJECTID FROM RUNS WHERE RUNID=2"));
        Application->ProcessMessages();
    }
};

} // namespace

// A run moved to another project with the failure inside the engine's own file work (a full
// disk; an input/output or read-only error once), at every step through the commit: the file
// stays sound, the run is in one project or the other, no transaction stays open, and a failure
// is told with the file and the cause.
TEST_F(MoveRunUnderEngineFaults, TheRunIsMovedWholeOrNotAtAllAndAFailureIsTold)
{
    const String home = Value("SELECT PROJECTID FROM RUNS WHERE RUNID=2");
    const String before = Projects();
    int steps = 0;
    {
        TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
        Application->Guard([&] { Move(); });
        steps = count.Steps();
    }
    const String moved = Projects();
    ASSERT_NE(moved, before);
    ASSERT_GT(steps, 0);
    for (const TEngineFault& error : kEngineFaults)
        for (int step = 1; step <= steps; ++step) {
            if (!RunsEngineFault(error, step, steps))
                continue;
            SCOPED_TRACE(String(std::strerror(error.error)) + ", step " + IntToStr(step) + " of " + IntToStr(steps));
            ExecSql("theDatabase", "UPDATE RUNS SET PROJECTID=" + home + " WHERE RUNID=2");
            ASSERT_EQ(Projects(), before);
            boxes.Clear();
            bool struck = false;
            {
                TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
                Application->Guard([&] { Move(); });
                struck = fault.Struck();
            }
            EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(MoveWindows(), 0) << "a move window failed in its making and stayed behind";
            const String stored = Projects();
            EXPECT_TRUE(stored == before || stored == moved) << stored;
            if (!struck || boxes.Count() == 0) {
                EXPECT_EQ(stored, moved) << "a failed move was passed over silently";
                continue;
            }
            EXPECT_NE(boxes.Last().Text.find("\"" + databaseFile + "\""), String::npos) << boxes.Last().Text;
            EXPECT_NE(boxes.Last().Text.find(error.cause), String::npos) << boxes.Last().Text;
        }
}
