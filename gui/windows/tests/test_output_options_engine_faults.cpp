// The output options window's double click under a disk that fills, fails or turns read-only at
// each file step of the engine through the commit: a variable toggled, and the vertical profiles
// switched on together with the first output date they need. Judge: the engine's own file layer
// failing, and a connection of its own reading the file after each step: the change is stored
// whole or not at all, the grid, the dates and the count shown are the file's, the box names the
// file and the cause, and the same double click goes through once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/engine_fault_steps.h"

#include "gui/windows/DetailedOutputOptions2.h"

#include "platform/framework/Forms.h"

#include <algorithm>

namespace {

class OutputOptionsUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        DataModuleTest::SetUp();
    }
    void TearDown() override
    {
        if (window) {
            window->Close();
            Application->ProcessMessages();
            delete window;
            window = nullptr;
        }
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    // The window on run 1, opened once (its activation copies the run's choice).
    void OpenOnce()
    {
        if (window)
            return;
        ASSERT_NO_FATAL_FAILURE(MakeRunCurrent(1, 1));
        OpenOrRefresh(module->tblOptOutputDepthTypeCodes);
        window = New<TfrmDetailedOutputOptions2>(nullptr);
        window->Show();
        Application->ProcessMessages();
    }
    void DoubleClick(const char* category, const char* variable)
    {
        ASSERT_TRUE(module->tblRunPrintCategories->Locate("CATEGORYCODE", Variant(category), 0));
        ASSERT_TRUE(module->tblRunPrintVariablesDictionary->Locate("VARIABLENAME", Variant(variable), 0));
        window->DBgrdVariablesDblClick(nullptr);
    }
    // The category's variables with their choice, and the run's output dates: as the file holds
    // them, and as the window shows them (read as they stand, no refresh).
    String Stored(const char* category)
    {
        return ReadByOwnConnection(
            databaseFile,
            String("SELECT IFNULL((SELECT GROUP_CONCAT(V, ',') FROM (SELECT VARIABLENAME || '=' || "
                   "SELECTEDFORPRINT AS V FROM RunPrintVariablesDictionary WHERE CATEGORYCODE = '") +
                category +
                "' ORDER BY VARIABLENAME)), '') || '|' || (SELECT COUNT(*) FROM RunPrintVertProfDates WHERE RUNID = 1)");
    }
    String Shown(const char* category)
    {
        EXPECT_TRUE(module->tblRunPrintCategories->Locate("CATEGORYCODE", Variant(category), 0));
        TTable* dictionary = module->tblRunPrintVariablesDictionary;
        std::vector<String> rows;
        dictionary->DisableControls();
        for (dictionary->First(); !dictionary->Eof(); dictionary->Next())
            rows.push_back(dictionary->FieldByName("VARIABLENAME")->AsString() + "=" +
                           dictionary->FieldByName("SELECTEDFORPRINT")->AsString());
        dictionary->EnableControls();
        std::sort(rows.begin(), rows.end());
        String text;
        for (const String& row : rows)
            text += (text.empty() ? "" : ",") + row;
        return text + "|" + IntToStr(module->tblPrintVertProfDates2->RecordCount());
    }

    TfrmDetailedOutputOptions2* window = nullptr;
};

} // namespace

TEST_F(OutputOptionsUnderEngineFaults, ADoubleClickIsStoredWholeOrNotAtAllAndTheWindowShowsWhatTheFileHolds)
{
    struct Case {
        const char* name;
        const char* category;
        const char* variable;
        const char* reset; // SQL that puts the state before the click back
        std::vector<String> boxes; // what a click that is stored shows
    } const cases[] = {
        {"a variable toggled", "QuelmWaterBalance", "AvoLiqSol",
         "UPDATE RunPrintVariablesDictionary SET SELECTEDFORPRINT = ' ' WHERE VARIABLENAME = 'AvoLiqSol'",
         {}},
        {"the profiles switched on with their first date", "QuelmVerticalProfiles", "PreHea_Vprf",
         "UPDATE RunPrintVariablesDictionary SET SELECTEDFORPRINT = ' ' WHERE CATEGORYCODE = "
         "'QuelmVerticalProfiles'; DELETE FROM RunPrintVertProfDates WHERE RUNID = 1",
         {"Switching a \"Quelm Vertical Profiles\" variable on/off switches them ALL on/off.",
          "No output dates for Vertical Profiles added yet, added the last day of simulation of this run."}},
    };
    for (const Case& c : cases) {
        auto before = [&] {
            OpenOnce();
            for (const String& sql : SplitString(c.reset, ';'))
                module->dbDatabase->ExecSql(sql);
            module->tblRunPrintVariablesDictionary->Refresh();
            module->tblPrintVertProfDates2->Refresh();
            window->CountSelectedForOutput();
            boxes.Clear();
            if (!c.boxes.empty())
                boxes.Answer("OK"); // the question of the profiles
        };
        auto click = [&] { Application->Guard([&] { DoubleClick(c.category, c.variable); }); };
        before();
        const String old = Stored(c.category);
        ASSERT_EQ(Shown(c.category), old);
        click();
        const String changed = Stored(c.category);
        ASSERT_NE(changed, old) << c.name;
        ASSERT_EQ(BoxTexts(), c.boxes) << c.name;
        int kept = 0;
        ForEachEngineFaultStep(
            c.name, before,
            [&](const TArmEngineFault& arm) {
                arm(true);
                click();
            },
            [&](const TEngineFaultTry& done) {
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                EXPECT_EQ(module->tblRunPrintVariablesDictionary->State(), dsBrowse);
                EXPECT_EQ(module->tblPrintVertProfDates2->State(), dsBrowse);
                const String stored = Stored(c.category);
                EXPECT_TRUE(stored == old || stored == changed) << "part of the change stored: " << stored;
                EXPECT_EQ(Shown(c.category), stored) << "the window does not show what the file holds";
                const String selected = ReadByOwnConnection(
                    databaseFile, "SELECT COUNT(*) FROM RunPrintVariablesDictionary WHERE UPPER(SelectedForPrint) = 'YES'");
                EXPECT_EQ(window->StatusBar1->SimpleText(), "Number of selected variables: " + selected);
                std::vector<String> texts = BoxTexts();
                if (texts == c.boxes) {
                    EXPECT_EQ(stored, changed) << "a failed write was passed over silently";
                    return;
                }
                if (!c.boxes.empty() && !texts.empty() && texts[0] == c.boxes[0])
                    texts.erase(texts.begin()); // the question
                ASSERT_TRUE(ToldFailureOnce(texts, databaseFile, done));
                EXPECT_EQ(stored, old) << "a change the file holds was told as failed: " << texts[0];
                kept += stored == old ? 1 : 0;
            });
        EXPECT_GT(kept, 0) << c.name << ": no step failed the change";
        // the cause gone, the same double click stores the change
        before();
        click();
        EXPECT_EQ(Stored(c.category), changed) << c.name;
        EXPECT_EQ(Shown(c.category), changed) << c.name;
        EXPECT_EQ(BoxTexts(), c.boxes) << c.name;
    }
}
