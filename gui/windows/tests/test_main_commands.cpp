// The main window's run list commands and control state on a copy of the demo database, the
// editor window pattern on the main window's own controls and on a small editor of
// locations.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/About.h"
#include "gui/windows/EditorForm.h"
#include "gui/windows/GraphTemplates.h"
#include "gui/windows/Main.h"
#include "CommonUnits/GeneralUnits/QuelmStartup.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"

#include "platform/win/WinShell.h"

#include "platform/framework/Forms.h"

#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Tests here start without a window, so a test can first change the database with SQL and then
// call Open to see how the window loads that state.
class MainCommandsTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Written before a test can open the window, with the path ending in a slash. It points
        // into the test's own directory.
        WriteRegistryString(HKEY_LOCAL_MACHINE, REG_PLOTWELL_DIR, dir.file("plotwell") + "/");
    }
    void TearDown() override
    {
        Application->ProcessMessages(); // drawing contexts of the last event go back first
        // The window works on the data module's tables, so it has to go before the base class
        // takes its part down. In tests that never called Open this deletes a null pointer, which
        // does nothing.
        delete window;
        window = nullptr;
        // Application and Screen outlive a single test, so handlers and cursor are put back here
        // to keep them from reaching into the next one.
        Application->OnException = nullptr;
        Application->OnIdle = nullptr;
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    void Open()
    {
        // Created without an owner, so TearDown has to delete it.
        window = New<TfrmMain>(nullptr);
        window->Show();
        Application->ProcessMessages();
        // The singleton lasts beyond one test, so a later test in the same process finds it there
        // and must not create it again.
        if (!TVersionInfo::SingletonExists())
            TVersionInfo::CreateSingleton();
    }
    String Run(int runId, const String& field)
    {
        return Value("SELECT " + field + " FROM RUNS WHERE RUNID=" + IntToStr(runId));
    }
    // Passes the window along, so Open must have run before. The tests use it for navigator
    // clicks, which they call directly.
    void Guarded(const std::function<void()>& action) { Application->Guard(action, window); }

    // Null until Open and again after TearDown.
    TfrmMain* window = nullptr;
};

TEST_F(MainCommandsTest, OpensOnTheLastProjectWithItsRunsAndCaption)
{
    Open();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(window->Caption(), "RavuzAVEDE 2.1.2 - Database: " + databaseFile + ", Project: Demonstration project");
    EXPECT_EQ(module->tblRuns->RecordCount(), 3);
    EXPECT_EQ(window->grdRuns->DataRowCount(), 3);
    // The expected text comes from the database, so the check does not depend on what the demo run
    // is called.
    EXPECT_EQ(window->grdRuns->CellText(2, 0), Run(1, "NAME"));
    EXPECT_EQ(window->PageControl1->ActivePage(), window->tsScenario);
    EXPECT_TRUE(window->gbxEditRuns->Visible());
    // RUNS holds the location's code while the box shows its name, hence the step through
    // LOCATIONS.
    EXPECT_EQ(window->cbLocations->Text(),
              Value("SELECT NAME FROM LOCATIONS WHERE LOCATIONCODE=(SELECT LOCATIONCODE FROM RUNS WHERE RUNID=1)"));
    EXPECT_FALSE(window->pnlOpeningLastSavedProject->Visible());
    // only parent substances are offered
    for (int i = 0; i < window->cbSubstances->ItemCount(); ++i)
        EXPECT_NE(window->cbSubstances->Item(i), "Parvolin-acid");
    // The item's name is added to the message because a failure inside the loop would not tell
    // which item it was.
    for (TMenuItem* item : {window->CalculateSelectedRuns1, window->ViewInputFile, window->SelectAllRuns1,
                            window->mnuEditLocations})
        EXPECT_TRUE(item->Enabled()) << item->Name();
    for (TMenuItem* item : {window->ViewSummaryOutputFile, window->ViewDetailedOutputFile, window->ViewLogFile,
                            window->ViewErrorFile, window->mnuUserdefinedgraphs})
        EXPECT_FALSE(item->Enabled()) << item->Name();
    EXPECT_FALSE(window->btnReports->Enabled());
}

TEST_F(MainCommandsTest, AProjectWithoutRunsLeavesOnlyProjectsWizardAndExit)
{
    // Both statements must run before Open: the first adds a project that has no runs, the second
    // makes it the last project, which is the one the window opens.
    module->dbDatabase->ExecSql("INSERT INTO PROJECTS (PROJECTID, DESCRIPTION, CREATIONDATE, MODIFICATIONDATE, LOCKED) "
                                "VALUES (7, 'Empty', '2026-01-01', '2026-01-01', 'No')");
    module->dbDatabase->ExecSql("UPDATE PROJECTLAST SET PROJECTID=7");
    Open();
    // Stops the test here if no box came up, since the next line reads the last one.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "No runs yet in project. Create runs with + button first.");
    EXPECT_FALSE(window->gbxEditRuns->Visible());
    EXPECT_TRUE(window->btnProjects->Enabled());
    EXPECT_TRUE(window->btnCreateRunsWizard->Enabled());
    EXPECT_TRUE(window->btnExit->Enabled());
    EXPECT_FALSE(window->btnCalculate->Enabled());
    EXPECT_FALSE(window->btnCopy->Enabled());
    EXPECT_FALSE(window->CalculateSelectedRuns1->Enabled());
    EXPECT_FALSE(window->SelectAllRuns1->Enabled());
}

TEST_F(MainCommandsTest, ARestrictedRunLocksItsScenarioButNotItsNameSubstanceOrOutput)
{
    module->dbDatabase->ExecSql("UPDATE RUNS SET ISRESTRICTEDRUN='Yes' WHERE RUNID=1");
    Open();
    // The list type is spelled out because the controls are of different classes, and a plain
    // braced list of their pointers would have no common type to deduce.
    for (TWinControl* control :
         std::initializer_list<TWinControl*>{window->cbLocations, window->cbCropCalendars, window->dbedtTimStart,
                                             window->edtThetaTol, window->btnInitialConditionsPest,
                                             window->chkRepeatHydrology, window->edtGWLTol})
        EXPECT_FALSE(control->Enabled()) << control->Name();
    EXPECT_EQ(window->cbLocations->Color(), clBtnFace);
    for (TWinControl* control : std::initializer_list<TWinControl*>{window->edtRunName, window->cbSubstances,
                                                                    window->cbApplicationSchemes, window->cbOptHyd,
                                                                    window->edtZFoc})
        EXPECT_TRUE(control->Enabled()) << control->Name();
    module->tblRuns->Next(); // an unrestricted run
    Application->ProcessMessages();
    EXPECT_TRUE(window->cbLocations->Enabled());
    EXPECT_EQ(window->cbLocations->Color(), clWindow);
    // This field stays disabled on an unrestricted run too, so it depends on something besides the
    // restriction. Its colour is nevertheless back to clWindow, which shows that the colour does
    // not simply follow Enabled.
    EXPECT_FALSE(window->edtGWLTol->Enabled());
    EXPECT_EQ(window->edtGWLTol->Color(), clWindow);
}

TEST_F(MainCommandsTest, RunListCommandsChangeTheDatabase)
{
    Open();
    // double click toggles the selection of the current run
    module->tblRuns->Locate("RUNID", Variant(2), 0);
    window->grdRuns->OnDblClick(window->grdRuns);
    // A deselected run holds a single space, not an empty string, and the count below compares
    // with the same value.
    EXPECT_EQ(Run(2, "SELECTEDFOREXECUTION"), " ");
    window->grdRuns->OnDblClick(window->grdRuns);
    EXPECT_EQ(Run(2, "SELECTEDFOREXECUTION"), "Yes");
    window->DeselectAllRuns1->Click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1 AND SELECTEDFOREXECUTION=' '"), 3);
    window->SelectAllRuns1->Click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1 AND SELECTEDFOREXECUTION='Yes'"), 3);

    // copy
    module->tblRuns->Locate("RUNID", Variant(2), 0);
    window->btnCopy->Click();
    // The copy gets key 6 although the project had three runs, so new keys are not the project's
    // run count plus one. The insert further down then gets 7.
    EXPECT_EQ(Run(6, "NAME"), "copy_" + Run(2, "NAME"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES WHERE RUNID=6"),
              Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES WHERE RUNID=2"));
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 6);

    // insert with the navigator: a new key, the default detail rows; the post asks nothing
    boxes.Clear();
    // The boxes were cleared just before, so the count of 0 after the post covers both the insert
    // and the post.
    Guarded([&] { window->navRunsFull->BtnClick(nbInsert); });
    ASSERT_EQ(module->tblRuns->State(), dsInsert);
    // the user fills in what the new run needs, here as run 1 has it
    {
        // A second cursor on the same table: looking up run 1 with tblRuns itself would move it
        // off the record being inserted.
        std::unique_ptr<TTable> first(CloneTable(module->tblRuns));
        first->Locate("RUNID", Variant(1), 0);
        for (int i = 0; i < module->tblRuns->FieldCount(); ++i) {
            TField* field = module->tblRuns->Fields(i);
            // Fills just the required fields that are still empty, so values the insert has
            // already set, such as key and project, are kept. Using the same index on both sides
            // relies on the clone having its fields in the same order.
            if (field->IsNull() && field->Required())
                field->SetValue(first->Fields(i)->Value());
        }
    }
    Guarded([&] { window->navRunsFull->BtnClick(nbPost); });
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Run(7, "NAME"), "Run 7");
    EXPECT_EQ(Run(7, "PROJECTID"), "1");
    EXPECT_GT(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES WHERE RUNID=7"), 0);
    // The post went through without a question, yet confirmation must be on afterwards, as the
    // delete below depends on being asked.
    EXPECT_TRUE(module->ConfirmEnabled());

    // delete with the navigator: the data module asks, the run and its files go
    quelmtest::WriteFileBytes(JoinPath(GetWorkDir(), "7.qmi"), "x");
    // The answer is queued first because the box comes up inside the click.
    boxes.Answer("Yes");
    Guarded([&] { window->navRunsFull->BtnClick(nbDelete); });
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Delete record ?");
    EXPECT_EQ(Run(7, "NAME"), "<none>");
    EXPECT_FALSE(FileExists(JoinPath(GetWorkDir(), "7.qmi")));

    // deleting a run's output removes its files and says so
    module->tblRuns->Locate("RUNID", Variant(1), 0);
    quelmtest::WriteFileBytes(JoinPath(GetWorkDir(), "1.qmi"), "x");
    window->Deleteoutputofselectedrun1->Click();
    EXPECT_FALSE(FileExists(JoinPath(GetWorkDir(), "1.qmi")));
    EXPECT_EQ(boxes.Last().Text, "Deleted output files for Run : 1");
}

TEST_F(MainCommandsTest, RenamingKeepsResultsWhileChangingTheScenarioResetsThem)
{
    // Marks runs 1 and 2 as having results, one for each half of the test: run 1 is renamed, run 2
    // gets another location.
    module->dbDatabase->ExecSql("UPDATE RUNS SET RESULTSSUMMARY='Available', RESULTSDETAILED='Available' WHERE RUNID<=2");
    for (const char* name : {"1.sum", "1.out", "2.sum", "2.out"}) // results whose files exist
        quelmtest::WriteFileBytes(JoinPath(GetWorkDir(), name), "x");
    Open();
    module->tblRuns->Locate("RUNID", Variant(1), 0);
    module->tblRuns->Edit();
    window->edtRunName->SelectAll();
    // Real key events go to the underlying Qt widget, and the selection made before lets the typed
    // text replace the old name.
    QTest::keyClicks(window->edtRunName->Host(), "renamed");
    Guarded([&] { window->navRunsFull->BtnClick(nbPost); });
    EXPECT_EQ(Run(1, "NAME"), "renamed");
    EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Available");

    module->tblRuns->Locate("RUNID", Variant(2), 0);
    module->tblRuns->Edit();
    // A change of scenario, unlike the name above, so the post must reset both result marks of
    // this run.
    module->tblRuns->FieldByName("LOCATIONCODE")->SetAsString("Vellmark");
    Guarded([&] { window->navRunsFull->BtnClick(nbPost); });
    EXPECT_EQ(Run(2, "RESULTSSUMMARY"), "NotAvailable");
    EXPECT_EQ(Run(2, "RESULTSDETAILED"), "NotAvailable");
}

TEST_F(MainCommandsTest, RunNameKeepsTheLettersOfTheCodePage)
{
    Open();
    // The literals are split because a hex escape takes in all hex digits that follow: without the
    // split, "cd" and "C" would become part of the character code. The g after \xb5 is no hex
    // digit and needs no split.
    window->edtRunName->SetText("ab\xe9" "cd \xb5g/l \xb0" "C");
    EXPECT_EQ(window->edtRunName->Text(), "ab\xe9" "cd \xb5g/l \xb0" "C");
    window->edtRunName->SetText("plain");
    EXPECT_EQ(window->edtRunName->Text(), "plain");
    // Drops whatever the typed names left pending in the run, so no edit is open at teardown.
    module->tblRuns->Cancel();
}

TEST_F(MainCommandsTest, FieldRulesOfTheRunEditor)
{
    Open();
    boxes.Clear();
    window->cbSummary->SetChecked(false);
    // Exactly one message: setting the box back to checked must not bring up a second one.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Switching off Summary output not possible yet");
    EXPECT_TRUE(window->cbSummary->Checked());

    // The step field can be edited just for the print choice "Other"; with "Day" it is disabled.
    struct Case {
        const char* print;
        bool stepEnabled;
    } const cases[] = {{"Day", false}, {"Other", true}};
    for (const Case& c : cases) {
        module->dbDatabase->ExecSql(String("UPDATE RUNS SET OPTDELTIMPRNCODE='") + c.print + "' WHERE RUNID=1");
        // The SQL above went past the table, so it has to be read again and put back on run 1
        // before the control state is worked out from it.
        module->tblRuns->Refresh();
        module->tblRuns->Locate("RUNID", Variant(1), 0);
        window->UpdateControlState();
        EXPECT_EQ(window->dbedtDelTimPrn->Enabled(), c.stepEnabled) << c.print;
    }
}

TEST_F(MainCommandsTest, GraphTemplatesAboutBoxAndWebsiteOpen)
{
    Open();
    bool templatesShown = false;
    // Queued before the click because the click runs its own event loop while the window is open:
    // the timer fires in there and closes it. That is why the flag can be checked right after the
    // click.
    QTimer::singleShot(0, [&templatesShown] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* templates = dynamic_cast<TfrmGraphTemplates*>(Screen->Forms(i))) {
                templatesShown = true;
                templates->Close();
            }
    });
    window->GraphTemplates1->Click();
    EXPECT_TRUE(templatesShown);
    QTimer::singleShot(0, [] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* about = dynamic_cast<TfrmAbout*>(Screen->Forms(i)))
                about->Close();
    });
    window->mnuAbout->Click();
    // Has to exist before the click so that it records the shell call.
    TShellExecuteRecorder shell;
    window->mnuQuelmWebsite->Click();
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].File, "https://quelm.example.org/");
}

TEST_F(MainCommandsTest, ClosingAsksAndPostsThePendingRun)
{
    Open();
    module->tblRuns->Edit();
    module->tblRuns->FieldByName("NAME")->SetAsString("closing");
    boxes.Answer("No");
    // FormClose gets the action by reference: caNone on return keeps the window open, an unchanged
    // caHide lets it close.
    TCloseAction action = caHide;
    window->FormClose(window, action);
    EXPECT_EQ(action, caNone);
    EXPECT_EQ(boxes.Last().Text, "Close RavuzAVEDE application ?");
    boxes.Answer("Yes"); // close
    // Answers are used up in the order they are queued, so this one goes to the second question.
    boxes.Answer("Yes"); // save the changed run
    // The refused attempt left caNone behind, so the value is set again to make the next check
    // meaningful.
    action = caHide;
    window->FormClose(window, action);
    EXPECT_EQ(action, caHide);
    EXPECT_EQ(Run(1, "NAME"), "closing");
}

// ---------------------------------------------------------------- the editor pattern

class TLocationsEditor : public TEditorForm {
public:
    // The %s in the caption is replaced by program name and version, giving "RavuzAVEDE 2.1.2 -
    // Locations".
    explicit TLocationsEditor(TComponent* owner) : TEditorForm(owner, "%s - Locations", 310)
    {
        // Names the table whose pending changes closing asks about. The drainages are opened too
        // but are not listed here.
        TablesPostedOnClose = {dmQuelm->tblLocations};
    }
    // Counts the calls of OpenTables, so the test can tell that showing the window opened the
    // tables once.
    int opened = 0;

protected:
    void OpenTables() override
    {
        ++opened;
        OpenOrRefresh(dmQuelm->tblLocations);
        OpenOrRefresh(dmQuelm->tblDrainages);
    }
};

TEST_F(MainCommandsTest, EditorWindowCaptionActivationAndTheSavePrompt)
{
    std::unique_ptr<TLocationsEditor> editor(New<TLocationsEditor>(nullptr));
    EXPECT_EQ(editor->Caption(), "RavuzAVEDE 2.1.2 - Locations");
    editor->Show();
    Application->ProcessMessages();
    EXPECT_EQ(editor->opened, 1);
    EXPECT_TRUE(module->tblLocations->Active());

    module->tblLocations->Locate("LOCATIONCODE", Variant(QString("Vellmark")), 0);
    module->ConfirmOff();
    module->tblLocations->Edit(); // locked records are edited here only with the switch off
    module->tblLocations->FieldByName("ZPNDMAX")->SetAsFloat(0.5);
    // Switched on again before closing, since the save prompt is what the test is after.
    module->ConfirmOn();
    boxes.Answer("No");
    editor->Close();
    EXPECT_TRUE(editor->Visible()); // No discards and keeps the window open
    EXPECT_EQ(boxes.Last().Text, "Save the changed information ?");
    EXPECT_EQ(module->tblLocations->State(), dsBrowse);
    // Still the old value: the 0.5 was discarded and never reached the database.
    EXPECT_EQ(Value("SELECT ZPNDMAX FROM LOCATIONS WHERE LOCATIONCODE='Vellmark'"), "0");
    // The table is back in browse state with nothing to save, so this second attempt closes
    // without an answer being queued.
    editor->Close();
    EXPECT_FALSE(editor->Visible());
}

TEST_F(MainCommandsTest, CopyOfAPredefinedLocationIsUnlockedWithItsChildRowsAndASecondCopyFailsWhole)
{
    // No window is opened in this test, so the table has to be opened by hand.
    OpenOrRefresh(module->tblLocations);
    module->tblLocations->Locate("LOCATIONCODE", Variant(QString("Vellmark")), 0);
    TEditorForm::TCopySpec plan;
    plan.master = module->tblLocations;
    plan.keyField = "LOCATIONCODE";
    plan.nameField = "NAME";
    plan.resetMorvaSelected = true;
    // Rows of DRAINAGES are tied to their location through LOCATIONCODE, so the copied rows must
    // carry the new key.
    plan.children = {{module->tblDrainages, "LOCATIONCODE", true}};
    TEditorForm::CopyRecord(plan);
    // The key gets the prefix "copy_", as does the name, and the table stands on the new record
    // afterwards.
    EXPECT_EQ(module->tblLocations->FieldByName("LOCATIONCODE")->AsString(), "copy_Vellmark");
    EXPECT_EQ(Value("SELECT LOCKED FROM LOCATIONS WHERE LOCATIONCODE='copy_Vellmark'"), "No");
    EXPECT_EQ(Value("SELECT MORVASELECTED FROM LOCATIONS WHERE LOCATIONCODE='copy_Vellmark'"), "0");
    EXPECT_EQ(Value("SELECT NAME FROM LOCATIONS WHERE LOCATIONCODE='copy_Vellmark'"),
              "copy_" + Value("SELECT NAME FROM LOCATIONS WHERE LOCATIONCODE='Vellmark'"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DRAINAGES WHERE LOCATIONCODE='copy_Vellmark'"),
              Count("SELECT COUNT(*) FROM DRAINAGES WHERE LOCATIONCODE='Vellmark'"));

    // Back to the original, because the table stands on the copy. Copying Vellmark once more
    // yields the key copy_Vellmark again, which already exists, so the post fails.
    module->tblLocations->Locate("LOCATIONCODE", Variant(QString("Vellmark")), 0);
    const int locations = Count("SELECT COUNT(*) FROM LOCATIONS");
    EXPECT_THROW(TEditorForm::CopyRecord(plan), EDBEngineError);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONS"), locations);
    EXPECT_EQ(module->tblLocations->State(), dsInsert); // for the user to change the key or cancel
    // Ends the insert that the failed copy left open, before the fixture is taken down.
    module->tblLocations->Cancel();
}

} // namespace
