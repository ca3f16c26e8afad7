// The main window's commands over all runs under a disk that fails inside the engine's own file
// work, at each step through the commit. Judge: the engine's file layer failing, and a connection
// of its own reading the file after each step: the runs grid is shown again (never left behind
// its "Wait for grid" note), with the runs as the file holds them, and the box names the file and
// the cause.
#include "CommonUnits/GeneralUnits/tests/engine_fault_steps.h"

#include "gui/windows/Main.h"
#include "gui/windows/Projects.h"

#include "platform/framework/Forms.h"

namespace {

class MainWindowUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        DataModuleTest::SetUp();
        WriteRegistryString(HKEY_LOCAL_MACHINE, REG_PLOTWELL_DIR, dir.file("plotwell") + "/");
        window = New<TfrmMain>(nullptr);
        window->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        Application->ProcessMessages();
        delete window;
        window = nullptr;
        Application->OnException = nullptr;
        Application->OnIdle = nullptr;
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    // The selection of the first project's runs: as stored, and as the window shows it.
    String StoredSelection()
    {
        return ReadByOwnConnection(databaseFile, "SELECT GROUP_CONCAT(RUNID || '=' || SELECTEDFOREXECUTION, ',') FROM "
                                                 "(SELECT * FROM RUNS WHERE PROJECTID = 1 ORDER BY RUNID)");
    }
    String ShownSelection()
    {
        String shown;
        TTable* runs = module->tblRuns;
        runs->DisableControls();
        for (runs->First(); !runs->Eof(); runs->Next())
            shown += (shown.empty() ? "" : ",") + runs->FieldByName("RUNID")->AsString() + "=" +
                     runs->FieldByName("SELECTEDFOREXECUTION")->AsString();
        runs->EnableControls();
        return shown;
    }

    TfrmMain* window = nullptr;
};

} // namespace

TEST_F(MainWindowUnderEngineFaults, SelectAllAndDeselectAllThatFailShowTheRunsGridAgainAsTheFileHoldsIt)
{
    struct Command {
        const char* name;
        TMenuItem* item;
        const char* before; // the selection of every run before the command
    } const commands[] = {{"Select All", window->SelectAllRuns1, " "}, {"Deselect All", window->DeselectAllRuns1, "Yes"}};
    for (const Command& command : commands) {
        int failed = 0;
        ForEachEngineFaultStep(
            command.name,
            [&] {
                module->dbDatabase->ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION = ? WHERE PROJECTID = 1",
                                            {Variant(command.before)});
                module->tblRuns->Refresh();
                boxes.Clear();
            },
            [&](const TArmEngineFault& arm) {
                arm(true);
                Application->Guard([&] { command.item->Click(); }, window);
            },
            [&](const TEngineFaultTry& done) {
                EXPECT_TRUE(window->grdRuns->Visible()) << "the grid was left hidden";
                EXPECT_FALSE(window->lblWaitForGrid->Visible());
                EXPECT_EQ(ShownSelection(), StoredSelection());
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                const std::vector<String> texts = BoxTexts();
                if (texts.empty())
                    return;
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_TRUE(done.struck);
                ExpectFileAndCauseNamed(texts[0], databaseFile, done);
                ++failed;
            });
        EXPECT_GT(failed, 0) << command.name << ": no step failed the command";
    }
}

// The project chosen in the projects window is kept as the last one shown: a mark the file
// refused is told with the file and the cause, the mark shown is the stored one, and the next
// choice stores it.
TEST_F(MainWindowUnderEngineFaults, TheLastProjectShownIsStoredOrTold)
{
    const String last = "SELECT PROJECTID FROM PROJECTLAST";
    int refused = 0;
    ForEachEngineFaultStep(
        "last project shown",
        [&] {
            module->dbDatabase->ExecSql("UPDATE PROJECTLAST SET PROJECTID = 1");
            OpenOrRefresh(module->tblProjectLast);
            ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(1), 0));
            boxes.Clear();
        },
        [&](const TArmEngineFault& arm) {
            // the choice made in the window, with the file failing from the double click on
            quelmtest::WhenShown<TfrmProjects>([&arm](TfrmProjects* projects) {
                ASSERT_TRUE(dmQuelm->tblProjects->Locate("PROJECTID", Variant(2), 0));
                arm(true);
                projects->grdProjects->OnDblClick(projects->grdProjects);
            });
            Application->Guard([&] { window->btnProjects->Click(); }, window);
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            const String stored = ReadByOwnConnection(databaseFile, last);
            EXPECT_TRUE(stored == "1" || stored == "2") << stored;
            EXPECT_EQ(module->tblProjectLast->FieldByName("PROJECTID")->AsString(), stored);
            EXPECT_TRUE(window->grdRuns->Visible());
            std::vector<String> texts = BoxTexts();
            if (texts.empty()) {
                EXPECT_EQ(stored, "2") << "a failed write was passed over silently";
                return;
            }
            ASSERT_EQ(texts.size(), 1u);
            ExpectFileAndCauseNamed(texts[0], databaseFile, done);
            refused += stored == "1" ? 1 : 0;
        });
    EXPECT_GT(refused, 0);
}
