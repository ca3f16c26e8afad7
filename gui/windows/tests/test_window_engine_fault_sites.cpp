// Windows' writes that had no engine fault case, under a disk that fills, fails or turns
// read-only at each file step of the engine through the commit. Judge: the engine's own file
// layer failing, and a connection of its own reading the file after each step: all or nothing is
// stored, the window shows what the file holds, the box names the file and the cause, and the
// same action goes through once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/engine_fault_steps.h"

#include "gui/windows/CreateRunsWizard.h"
#include "gui/windows/DetailedOutputGraphs2.h"
#include "gui/windows/DetailedOutputOptions2.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"

#include "platform/framework/Forms.h"

#include <memory>

namespace {

class WindowsUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        DataModuleTest::SetUp();
    }
    void TearDown() override
    {
        wizard.reset();
        Application->ProcessMessages();
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    String Stored(const String& sql) { return ReadByOwnConnection(databaseFile, sql); }
    // The box of the failure names the file and the cause; returns whether there was one.
    bool ToldFailure(const TEngineFaultTry& done) { return ToldFailureOnce(BoxTexts(), databaseFile, done); }

    // Closes a window the test opened, as the person does, and frees it.
    template <class Window> static void CloseWindow(Window*& window)
    {
        if (!window)
            return;
        window->Close();
        Application->ProcessMessages();
        delete window;
        window = nullptr;
    }

    std::unique_ptr<TfrmCreateRunsWizard> wizard;
};

} // namespace

// The wizard keeps the crops and locations chosen in the database when its page changes: the
// choice is stored whole or not at all, and a page change the file refused stays on the page
// with the choice shown, for Next to store once the cause is gone.
TEST_F(WindowsUnderEngineFaults, TheRunsWizardsChoiceIsStoredWholeOrNotAtAll)
{
    const String marks = "SELECT GROUP_CONCAT(CROPCODE || '=' || MORVASELECTED, ',') FROM "
                         "(SELECT * FROM CROPS WHERE MORVASELECTED IN (1, 2) ORDER BY CROPCODE)";
    auto open = [&] {
        wizard.reset();
        module->dbDatabase->ExecSql("UPDATE CROPS SET MORVASELECTED = 1 WHERE MORVASELECTED = 2");
        wizard.reset(New<TfrmCreateRunsWizard>(nullptr));
        wizard->Show();
        Application->ProcessMessages();
        TListBox* crops = wizard->CropsSrcList;
        for (int i = 0; i < crops->Items()->Count(); ++i)
            crops->SetSelected(i, crops->Items()->Strings(i) == "Maize" || crops->Items()->Strings(i) == "Potatoes");
        wizard->btnCropsInclude->Click();
        boxes.Clear();
    };
    open();
    const String before = Stored(marks);
    wizard->btnNext->Click();
    const String chosen = Stored(marks);
    ASSERT_NE(chosen, before);
    int failed = 0;
    ForEachEngineFaultStep(
        "crops chosen", open,
        [&](const TArmEngineFault& arm) {
            arm(true);
            Application->Guard([&] { wizard->btnNext->Click(); });
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            const String stored = Stored(marks);
            EXPECT_TRUE(stored == before || stored == chosen) << "part of the choice stored: " << stored;
            if (!ToldFailure(done)) {
                EXPECT_EQ(stored, chosen);
                return;
            }
            if (stored == before) {
                ++failed;
                // still on the page, the choice shown; Next stores it now
                EXPECT_EQ(wizard->ActivePage(), wizard->pnlCrops);
                EXPECT_EQ(wizard->CropsDstList->Items()->CommaText(), "Potatoes,Maize");
                boxes.Clear();
                wizard->btnNext->Click();
                EXPECT_EQ(Stored(marks), chosen);
                EXPECT_EQ(wizard->ActivePage(), wizard->pnlLocations);
            }
        });
    EXPECT_GT(failed, 0);
}

// The graph window's choice of variables: a double click selects one, a profile variable chosen
// over time series clears them first (the question answered OK), Clear All clears every one. Each
// is stored whole or not at all, and the window's selection (its count and the buttons it enables)
// is the file's, whichever step failed.
TEST_F(WindowsUnderEngineFaults, TheGraphWindowsChoiceOfVariablesIsStoredWholeOrNotAtAll)
{
    const String selected = "SELECT GROUP_CONCAT(VARIABLENAME, ',') FROM (SELECT VARIABLENAME FROM "
                            "RunPrintVariablesDictionary WHERE UPPER(SELECTEDFORGRAPH) = 'YES' ORDER BY VARIABLENAME)";
    // the run writes the variables chosen below
    ExecSql("theDatabase", "UPDATE RunPrintVariables SET AVOLIQERR='Yes', AVOLIQSOL='Yes', THETA_VPRF='Yes'");
    TfrmDetailedOutputGraphs2* window = nullptr;
    auto doubleClick = [&](const char* category, const char* variable) {
        ASSERT_TRUE(module->tblRunPrintCategories->Locate("CATEGORYCODE", Variant(category), 0));
        ASSERT_TRUE(module->tblRunPrintVariablesDictionary->Locate("VARIABLENAME", Variant(variable), 0));
        window->DBgrdVariablesDblClick(nullptr);
    };
    struct Case {
        const char* name;
        const char* before; // the variables selected before
        std::function<void()> act;
    } const cases[] = {
        {"a variable selected", "AvoLiqSol", [&] { doubleClick("QuelmWaterBalance", "AvoLiqErr"); }},
        {"a profile over time series", "AvoLiqErr,AvoLiqSol",
         [&] {
             boxes.Answer("OK");
             doubleClick("QuelmVerticalProfiles", "Theta_Vprf");
         }},
        {"Clear All", "AvoLiqErr,AvoLiqSol", [&] { window->btnClearAll->Click(); }},
    };
    for (const Case& c : cases) {
        auto open = [&] {
            CloseWindow(window);
            module->dbDatabase->ExecSql("UPDATE RunPrintVariablesDictionary SET SELECTEDFORGRAPH = CASE WHEN "
                                        "INSTR(',' || ? || ',', ',' || VARIABLENAME || ',') > 0 THEN 'Yes' ELSE ' ' END",
                                        {Variant(c.before)});
            ASSERT_NO_FATAL_FAILURE(MakeRunCurrent(2, 4));
            window = New<TfrmDetailedOutputGraphs2>(nullptr);
            window->Show();
            Application->ProcessMessages();
            ASSERT_EQ(Stored(selected), c.before);
            boxes.Clear();
        };
        open();
        c.act();
        const String after = Stored(selected);
        ASSERT_NE(after, c.before) << c.name;
        ForEachEngineFaultStep(
            c.name, open,
            [&](const TArmEngineFault& arm) {
                arm(true);
                Application->Guard(c.act);
            },
            [&](const TEngineFaultTry& done) {
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                const String stored = Stored(selected);
                EXPECT_TRUE(stored == c.before || stored == after) << "part of the choice stored: " << stored;
                const int count = stored.empty() ? 0 : static_cast<int>(SplitString(stored, ',').size());
                EXPECT_EQ(window->SelectedCount, count) << "the window's selection is not the file's";
                EXPECT_EQ(window->btnClearAll->Enabled(), count > 0);
                EXPECT_EQ(module->tblRunPrintVariablesDictionary->State(), dsBrowse);
                std::vector<String> texts = BoxTexts();
                if (!texts.empty() && texts[0].find("cannot be mixed") != String::npos)
                    texts.erase(texts.begin()); // the question of the profile
                if (texts.empty()) {
                    EXPECT_EQ(stored, after) << "a failed write was passed over silently";
                    return;
                }
                EXPECT_EQ(texts.size(), 1u);
                EXPECT_TRUE(done.struck);
                ExpectFileAndCauseNamed(texts[0], databaseFile, done);
            });
    }
    CloseWindow(window);
}

// The output options window copies the run's choice of variables into the dictionary it shows as
// it opens: the copy is stored whole or not at all (a mix of the run's choice and another run's
// would be shown, and written back to the run on closing), and a failure is told.
TEST_F(WindowsUnderEngineFaults, TheOutputOptionsCopyOfTheRunsChoiceIsStoredWholeOrNotAtAll)
{
    const String dictionary = "SELECT GROUP_CONCAT(VARIABLENAME || '=' || SELECTEDFORPRINT, ',') FROM "
                              "(SELECT * FROM RunPrintVariablesDictionary ORDER BY VARIABLENAME)";
    TfrmDetailedOutputOptions2* window = nullptr;
    // the window shown on run 1 (its activation copies the choice once), then the dictionary
    // holding another run's choice; the copy under test is the activation's
    auto anotherRunsChoice = [&] {
        if (!window) {
            module->dbDatabase->ExecSql("UPDATE RunPrintVariables SET EPS = 'No', AVOLIQSOL = 'Yes' WHERE RUNID = 1");
            ASSERT_NO_FATAL_FAILURE(MakeRunCurrent(1, 1));
            OpenOrRefresh(module->tblOptOutputDepthTypeCodes);
            window = New<TfrmDetailedOutputOptions2>(nullptr);
            window->Show();
            Application->ProcessMessages();
        }
        module->dbDatabase->ExecSql("UPDATE RunPrintVariablesDictionary SET SELECTEDFORPRINT = 'Yes'");
        boxes.Clear();
    };
    auto activate = [&] { window->OnActivate(window); };
    anotherRunsChoice();
    const String before = Stored(dictionary);
    activate();
    const String copied = Stored(dictionary);
    ASSERT_NE(copied, before);
    ForEachEngineFaultStep(
        "the run's choice copied", anotherRunsChoice,
        [&](const TArmEngineFault& arm) {
            arm(true);
            Application->Guard(activate);
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            const String stored = Stored(dictionary);
            EXPECT_TRUE(stored == before || stored == copied) << "part of the copy stored";
            if (BoxTexts().empty()) {
                EXPECT_EQ(stored, copied) << "a failed write was passed over silently";
                return;
            }
            EXPECT_TRUE(ToldFailure(done));
        });
    CloseWindow(window);
    EXPECT_EQ(ReadByOwnConnection(databaseFile, "PRAGMA integrity_check"), "ok");
}
