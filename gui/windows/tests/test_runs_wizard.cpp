// The runs wizard on a copy of the demo database: the runs generated from the demo scenario
// table, each of which the stand-in kernel calculates; the crop and location choice kept in
// the database by record key (names with an apostrophe, names shared by two records); the
// project page that cannot finish without a project; the list moves.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "gui/windows/CreateRunsWizard.h"
#include "CommonUnits/GeneralUnits/InputFile.h"
#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"

#include "platform/db/SqliteFileFaults.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/DateUtils.h"

#include <QProcess>

#include <cerrno>
#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;

class RunsWizardTest : public DataModuleTest {
protected:
    void TearDown() override
    {
        wizard.reset();
        Screen->SetCursor(crDefault);
        SetRunAndWaitPollPeriod(100);
        DataModuleTest::TearDown();
    }
    void Open()
    {
        wizard.reset(New<TfrmCreateRunsWizard>(nullptr));
        wizard->Show();
        Application->ProcessMessages();
    }
    // Selects the named items of the list, as the user's clicks do.
    void Pick(TListBox* list, std::initializer_list<const char*> names)
    {
        for (int i = 0; i < list->Items()->Count(); ++i)
            list->SetSelected(i, false);
        for (const char* name : names) {
            const int index = list->Items()->IndexOf(name);
            ASSERT_GE(index, 0) << name;
            list->SetSelected(index, true);
        }
    }
    String Items(TListBox* list) { return list->Items()->CommaText(); }
    String Marks(const String& table, const String& key)
    {
        return Value("SELECT GROUP_CONCAT(" + key + " || '=' || MORVASELECTED, ',') FROM (SELECT * FROM " + table +
                     " WHERE MORVASELECTED IN (1, 2) ORDER BY " + key + ")");
    }
    // Crops and locations chosen, on to the project page.
    void ChooseAndGoToProject(std::initializer_list<const char*> crops, std::initializer_list<const char*> locations)
    {
        Pick(wizard->CropsSrcList, crops);
        wizard->btnCropsInclude->Click();
        wizard->btnNext->Click();
        Pick(wizard->LocationsSrcList, locations);
        wizard->btnLocationsInclude->Click();
        wizard->btnNext->Click();
        ASSERT_EQ(wizard->ActivePage(), wizard->pnlMiscellaneous);
        wizard->btnNext->Click();
        ASSERT_EQ(wizard->ActivePage(), wizard->pnlProjectSpecs);
    }

    std::unique_ptr<TfrmCreateRunsWizard> wizard;
};

} // namespace

TEST_F(RunsWizardTest, GeneratesTheDefinedPairsAndEachRunCalculates)
{
    Open();
    EXPECT_EQ(wizard->Caption(), "RavuzAVEDE 2.1.2 - Runs Wizard");
    EXPECT_FALSE(wizard->btnBack->Enabled());
    EXPECT_FALSE(wizard->btnNext->Enabled()); // no crop chosen yet
    EXPECT_FALSE(wizard->btnFinish->Enabled());
    EXPECT_EQ(Items(wizard->CropsSrcList), "Maize,Potatoes,\"Spring cereals\""); // sorted names
    // two crops and three locations, of which four pairs are defined
    ChooseAndGoToProject({"Maize", "Potatoes"}, {"Vellmark polder", "Torrsund heath", "Kelvaro upland"});
    EXPECT_TRUE(wizard->btnFinish->Enabled());
    EXPECT_FALSE(wizard->btnNext->Enabled());
    EXPECT_EQ(wizard->edtProjectName->Text(), "Project");
    wizard->edtProjectName->SetText("Wizard's runs");
    const int projectsBefore = Count("SELECT COUNT(*) FROM Projects");
    boxes.Clear();
    wizard->btnFinishClick(nullptr);
    EXPECT_EQ(wizard->ModalResult(), mrOk);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Generated 4 runs");

    EXPECT_EQ(Count("SELECT COUNT(*) FROM Projects"), projectsBefore + 1);
    const String project = Value("SELECT MAX(PROJECTID) FROM Projects");
    EXPECT_EQ(Value("SELECT DESCRIPTION FROM Projects WHERE PROJECTID=" + project), "Wizard's runs");
    EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsString(), project); // shown after
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(NAME || ':' || IRRIGATIONSCHEMECODE || ':' || CULTIVATIONSEQUENCECODE, ',') "
                    "FROM (SELECT * FROM Runs WHERE PROJECTID=" + project + " ORDER BY NAME)"),
              "Maize-Kelvaro:MORVA:Maize,Maize-Vellmark:No:Maize,Potatoes-Torrsund:MORVA:Potatoes,"
              "Potatoes-Vellmark:MORVA:Potatoes");
    // the fixed options, the choices of the miscellaneous page and the pair's location values
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(DISTINCT ISRESTRICTEDRUN || SELECTEDFOREXECUTION || OPTHYD || DETAILEDOUTPUT "
                    "|| OPTDELTIMPRNCODE || DELTIMPRN || MAXITSWA || OPTHYSTERESISCODE || SUBSTANCECODE || "
                    "APPLICATIONSCHEMECODE || OPTDELTIMEVT) FROM Runs WHERE PROJECTID=" + project),
              "YesYesOnLineNoMonth3030NoPARAPARA_Spring1Year");
    EXPECT_EQ(Value("SELECT ZGRWLEVSTA FROM Runs WHERE NAME='Potatoes-Torrsund' AND PROJECTID=" + project), "-300");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM Runs r JOIN OptDelTimEvts o ON o.OptDelTimEvt='1Year' WHERE r.PROJECTID=" +
                    project + " AND r.TIMSTART=o.TIMSTART AND r.TIMEND=o.TIMEND"),
              "4");

    // each generated run calculates with the stand-in kernel of the build
    SetRunAndWaitPollPeriod(10);
    const fs::path built = fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / "Quelmmodel";
    ASSERT_TRUE(fs::exists(built));
    if (!fs::exists(fs::symlink_status(FileNameToOs(GetKernelExeName()).SystemPath())))
        fs::create_symlink(fs::canonical(built), FileNameToOs(GetKernelExeName()).SystemPath());
    TQuery runs;
    runs.SetDatabase(module->dbDatabase);
    runs.SQL.SetText("SELECT RUNID, NAME FROM Runs WHERE PROJECTID=" + project + " ORDER BY RUNID");
    runs.Open();
    int calculated = 0;
    for (; !runs.Eof(); runs.Next()) {
        const int runId = runs.FieldByName("RUNID")->AsInteger();
        {
            TInputFile writer(runId, InputFilePath(runId));
            writer.WriteInputFile();
        }
        EXPECT_EQ(RunKernel(InputFileName(runId), rwHidden).State, rsSucceeded) << runs.FieldByName("NAME")->AsString();
        EXPECT_TRUE(SummaryFileExists(runId));
        ++calculated;
    }
    EXPECT_EQ(calculated, 4);
}

TEST_F(RunsWizardTest, ChoiceIsKeptInTheDatabaseEvenAfterCancel)
{
    Open();
    Pick(wizard->CropsSrcList, {"Potatoes"});
    wizard->btnCropsInclude->Click();
    wizard->btnNext->Click();
    EXPECT_EQ(Marks("Crops", "CROPCODE"), "Cereals=1,Maize=1,Potatoes=2");
    wizard->SetModalResult(mrCancel);
    wizard.reset();

    Open();
    EXPECT_EQ(Items(wizard->CropsDstList), "Potatoes");
    EXPECT_TRUE(wizard->btnNext->Enabled());
    // "<<" gives everything back; leaving the page stores it
    wizard->btnCropsExcludeAll->Click();
    EXPECT_EQ(Items(wizard->CropsDstList), "");
    EXPECT_FALSE(wizard->btnNext->Enabled());
    wizard->CropsSave();
    EXPECT_EQ(Marks("Crops", "CROPCODE"), "Cereals=1,Maize=1,Potatoes=1");
}

TEST_F(RunsWizardTest, RecordsAreMarkedByKeyWhateverTheirNames)
{
    // a name with an apostrophe, and two records of one name
    ExecSql("theDatabase", "UPDATE Crops SET NAME='Farmer''s maize' WHERE CROPCODE='Maize'");
    ExecSql("theDatabase", "UPDATE Crops SET NAME='Farmer''s maize' WHERE CROPCODE='Potatoes'");
    Open();
    EXPECT_EQ(Items(wizard->CropsSrcList), "\"Farmer's maize\",\"Farmer's maize\",\"Spring cereals\"");
    wizard->CropsSrcList->SetSelected(0, true);
    wizard->btnCropsInclude->Click();
    wizard->btnNext->Click();
    EXPECT_EQ(boxes.Count(), 0);
    const String marks = Marks("Crops", "CROPCODE");
    EXPECT_TRUE(marks == "Cereals=1,Maize=2,Potatoes=1" || marks == "Cereals=1,Maize=1,Potatoes=2") << marks;
}

TEST_F(RunsWizardTest, CodesOutsideTheCodePageReachTheRunsWhole)
{
    // a code written by another tool with letters the code page lacks (the key change cascades)
    ExecSql("theDatabase", "UPDATE OptDelTimEvts SET OPTDELTIMEVT='1 rok ' || char(321, 243, 100, 378) "
                           "WHERE OPTDELTIMEVT='1Year'");
    Open();
    ChooseAndGoToProject({"Maize"}, {"Vellmark polder"});
    boxes.Clear();
    wizard->btnFinishClick(nullptr);
    EXPECT_EQ(boxes.Last().Text, "Generated 1 run");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Runs WHERE NAME='Maize-Vellmark' AND "
                    "OPTDELTIMEVT='1 rok ' || char(321, 243, 100, 378)"),
              1);
}

TEST_F(RunsWizardTest, FinishNeedsAProjectWhenAddingToAnExistingOne)
{
    Open();
    ChooseAndGoToProject({"Maize"}, {"Vellmark polder"});
    EXPECT_FALSE(wizard->cbxProjectDescriptions->Enabled());
    EXPECT_EQ(wizard->cbxProjectDescriptions->Items()->Strings(0), "Demonstration project (ID=1)");
    wizard->rdgrpProject->SetItemIndex(1);
    wizard->rdgrpProjectClick(nullptr);
    EXPECT_TRUE(wizard->cbxProjectDescriptions->Enabled());
    EXPECT_TRUE(wizard->btnFinish->Enabled()); // the first project is chosen

    const int runs = Count("SELECT COUNT(*) FROM Runs");
    wizard->cbxProjectDescriptions->SetItemIndex(-1);
    wizard->rdgrpProjectClick(nullptr);
    EXPECT_FALSE(wizard->btnFinish->Enabled());
    boxes.Clear();
    wizard->btnFinishClick(nullptr);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Runs"), runs);
    EXPECT_EQ(wizard->ModalResult(), mrNone);
    ASSERT_EQ(boxes.Count(), 1);

    // the second project gets the run
    wizard->cbxProjectDescriptions->SetItemIndex(1);
    wizard->rdgrpProjectClick(nullptr);
    boxes.Clear();
    wizard->btnFinishClick(nullptr);
    EXPECT_EQ(boxes.Last().Text, "Generated 1 run");
    EXPECT_EQ(Value("SELECT PROJECTID FROM Runs WHERE NAME='Maize-Vellmark'"), "2");
}

TEST_F(RunsWizardTest, NoDefinedPairIsAWarningAndTheProjectNameKeepsItsAccents)
{
    Open();
    ChooseAndGoToProject({"Spring cereals"}, {"Vellmark polder"});
    wizard->edtProjectName->SetText("Proj\xe9t");
    EXPECT_EQ(wizard->edtProjectName->Text(), "Proj\xe9t");
    boxes.Clear();
    wizard->btnFinishClick(nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "No runs were found in the combination you selected");
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Warning);
}

TEST_F(RunsWizardTest, MovesKeepTheSelectionNearWhereItWas)
{
    Open();
    TListBox* src = wizard->CropsSrcList;
    TListBox* dst = wizard->CropsDstList;
    // several items arrive in reverse order; the source selects the first moved index, clamped
    Pick(src, {"Potatoes", "Spring cereals"});
    wizard->btnCropsInclude->Click();
    EXPECT_EQ(Items(dst), "\"Spring cereals\",Potatoes");
    EXPECT_EQ(Items(src), "Maize");
    EXPECT_EQ(wizard->GetFirstSelection(src), 0);
    EXPECT_TRUE(wizard->btnCropsExclude->Enabled());
    EXPECT_TRUE(wizard->btnNext->Enabled());
    wizard->btnCropsIncludeAll->Click();
    EXPECT_EQ(Items(src), "");
    EXPECT_FALSE(wizard->btnCropsInclude->Enabled());
    EXPECT_FALSE(wizard->btnCropsIncludeAll->Enabled());
    EXPECT_EQ(dst->Items()->Count(), 3);
    // back to the crops from the locations page, which stores the locations
    wizard->btnNext->Click();
    Pick(wizard->LocationsSrcList, {"Kelvaro upland"});
    wizard->btnLocationsInclude->Click();
    wizard->btnBackClick(nullptr);
    EXPECT_EQ(wizard->ActivePage(), wizard->pnlCrops);
    EXPECT_EQ(Marks("Locations", "LOCATIONCODE"), "Kelvaro=2,Torrsund=1,Vellmark=1");
}

// The runs after the first are written together; each must be stored as a run that is posted on
// its own through the runs table (its defaults, the rules of a post, its detail rows) would be.
// Files that deleted runs left bear the next numbers (a project delete whose file removal was
// stopped): the batch passes those numbers over, the files stay untouched, and the box says which
// numbers were passed over and why.
TEST_F(RunsWizardTest, NumbersWhoseFilesStayArePassedOverAndSaid)
{
    const String work = GetWorkDir();
    ForceDirectories(work);
    ASSERT_EQ(Value("SELECT MAX(RUNID) FROM Runs"), "5");
    const char* const left[] = {"6.qmi", "7.out", "9.sum", "9.ERR", "60.qmi"};
    for (const char* name : left)
        WriteStringToFile(JoinPath(work, name), "left by a deleted run");
    Open();
    ChooseAndGoToProject({"Maize", "Potatoes"}, {"Vellmark polder", "Torrsund heath", "Kelvaro upland"});
    boxes.Clear();
    wizard->btnFinishClick(nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Generated 4 runs\r3 run numbers were passed over (6, 7, 9): files in \"" + work +
                                     "\" bear them, left by deleted runs. The files are kept; no run takes them as its own.");
    const String project = Value("SELECT MAX(PROJECTID) FROM Projects");
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(RUNID) FROM (SELECT RUNID FROM Runs WHERE PROJECTID=" + project +
                    " ORDER BY RUNID)"),
              "8,10,11,12");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM CNTSYSEQL WHERE RUNID IN (8, 10, 11, 12)"), "8");
    for (const char* name : left)
        EXPECT_EQ(ReadTextFile(JoinPath(work, name)).rfind("left by a deleted run", 0), 0u) << name;
}

TEST_F(RunsWizardTest, EachRunOfTheBatchIsStoredAsARunPostedOnItsOwn)
{
    Open();
    ChooseAndGoToProject({"Maize", "Potatoes"}, {"Vellmark polder", "Torrsund heath", "Kelvaro upland"});
    boxes.Clear();
    wizard->btnFinishClick(nullptr);
    ASSERT_EQ(boxes.Last().Text, "Generated 4 runs");
    const String project = Value("SELECT MAX(PROJECTID) FROM Projects");
    std::vector<String> made;
    {
        TQuery ids;
        ids.SetDatabase(module->dbDatabase);
        ids.SQL.SetText("SELECT RUNID FROM Runs WHERE PROJECTID=" + project + " ORDER BY RUNID");
        for (ids.Open(); !ids.Eof(); ids.Next())
            made.push_back(ids.Fields(0)->AsString());
    }
    ASSERT_EQ(made.size(), 4u);
    // the shown runs are those of the new project, the last made current
    EXPECT_EQ(module->tblRuns->RecordCount(), 4);
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsString(), made.back());

    // the judge: each run posted again the way a single run is, with the values of its pair
    TTable* runs = module->tblRuns;
    const char* const pairColumns[] = {"NAME",          "TIMSTART",      "TIMEND",
                                       "LOCATIONCODE",  "CULTIVATIONSEQUENCECODE", "IRRIGATIONSCHEMECODE",
                                       "SUBSTANCECODE", "APPLICATIONSCHEMECODE",   "OPTDELTIMEVT",
                                       "ZGRWLEVSTA"};
    std::vector<std::pair<String, String>> judged; // generated, posted
    for (const String& id : made) {
        TQuery source;
        source.SetDatabase(module->dbDatabase);
        source.SQL.SetText("SELECT * FROM Runs WHERE RUNID=" + id);
        source.Open();
        runs->Insert();
        const String posted = runs->FieldByName("RUNID")->AsString();
        runs->FieldByName("PROJECTID")->SetAsString(project);
        for (const char* column : pairColumns)
            runs->FieldByName(column)->SetValue(source.FieldByName(column)->Value());
        for (auto [column, text] : {std::pair{"ISRESTRICTEDRUN", "Yes"}, {"SELECTEDFOREXECUTION", "Yes"},
                                    {"OPTHYD", "OnLine"}, {"DETAILEDOUTPUT", "No"}, {"OPTDELTIMPRNCODE", "Month"},
                                    {"OPTHYSTERESISCODE", "No"}})
            runs->FieldByName(column)->SetAsString(text);
        runs->FieldByName("DELTIMPRN")->SetAsInteger(30);
        runs->FieldByName("DELTIMSWAMIN")->SetAsFloat(1e-7);
        runs->FieldByName("GWLTOL")->SetAsFloat(1.0);
        runs->FieldByName("MAXITSWA")->SetAsInteger(30);
        runs->FieldByName("PREHEAWETDRYMIN")->SetAsFloat(0.2);
        runs->FieldByName("CREATIONDATE")->SetAsDateTime(Date());
        module->ConfirmOff();
        runs->Post();
        judged.emplace_back(id, posted);
    }
    // every column but the number and the change token, and every detail row
    const String columns = Value("SELECT GROUP_CONCAT('quote(' || name || ')', ' || ''|'' || ') FROM "
                                 "pragma_table_info('RUNS') WHERE name NOT IN ('RUNID', 'CHANGEDETECTION')");
    auto row = [&](const String& id) { return Value("SELECT " + columns + " FROM Runs WHERE RUNID=" + id); };
    auto details = [&](const String& id) {
        String all;
        for (const char* table : {"RUNPRINTVARIABLES", "RUNPRINTOUTPUTDEPTHS", "CNTSYSEQL", "CNTSYSNEQ"}) {
            const String cells = Value(String("SELECT GROUP_CONCAT('quote(' || name || ')', ' || '','' || ') FROM "
                                              "pragma_table_info('") + table + "') WHERE name <> 'RUNID'");
            all += String(table) + ":" +
                   Value("SELECT GROUP_CONCAT(r, ';') FROM (SELECT " + cells + " AS r FROM " + table +
                         " WHERE RUNID=" + id + " ORDER BY 1)") + "\n";
        }
        return all;
    };
    for (const auto& [generated, posted] : judged) {
        SCOPED_TRACE("run " + generated);
        EXPECT_EQ(row(generated), row(posted));
        EXPECT_EQ(details(generated), details(posted));
        EXPECT_NE(details(generated).find("CNTSYSNEQ:0.0,0.0;50.0,0.0"), String::npos) << details(generated);
    }
    // each run has a change token of its own
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT CHANGEDETECTION) FROM Runs WHERE PROJECTID=" + project +
                    " AND CHANGEDETECTION <> ''"),
              8);
}

// What SQLite's own shell reads of the file: the stored truth, read by a program apart from ours.
String WizardShellValue(const String& database, const String& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QString::fromStdString(FileNameToOs(database).SystemBytes()),
                                            QString::fromStdString(sql)});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return "<sqlite3 failed: " + shell.readAllStandardError().toStdString() + ">";
    return String(shell.readAllStandardOutput().trimmed().toStdString());
}

class RunsWizardFileFaultTest : public RunsWizardTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        RunsWizardTest::SetUp();
    }
};

// A batch that fails on a full disk (inside the engine's own writes, the commit's included)
// stores nothing and leaves the project shown before the current one, with its runs shown.
TEST_F(RunsWizardFileFaultTest, AFullDiskStoresNothingAndKeepsTheProjectShown)
{
    const String storedQuery = "SELECT COUNT(*) || '/' || (SELECT COUNT(*) FROM Projects) || '/' || "
                               "(SELECT COUNT(*) FROM CntSysEql) FROM Runs";
    const String stored = Value(storedQuery);
    const String lastRun = Value("SELECT MAX(RUNID) FROM Runs");
    const String lastProject = Value("SELECT MAX(PROJECTID) FROM Projects");
    module->tblProjects->Open();
    LocateIntegerKey(module->tblProjects, 1);
    module->tblRuns->Open();
    const int shownRuns = module->tblRuns->RecordCount();
    Open();
    ChooseAndGoToProject({"Maize", "Potatoes"}, {"Vellmark polder", "Torrsund heath", "Kelvaro upland"});
    // Finish with the disk full from the given write of the engine on (a full disk refuses only
    // the writes that need new room); the writes counted
    auto finish = [&](int failingStep, bool* struck) {
        LocateIntegerKey(module->tblProjects, 1);
        boxes.Clear();
        TSqliteFileFault full(failingStep, ENOSPC, TSqliteFileFault::Write);
        Application->Guard([&] { wizard->btnFinishClick(nullptr); });
        *struck = full.Struck();
        return full.Steps();
    };
    for (bool intoProject2 : {false, true}) {
        if (intoProject2) {
            wizard->rdgrpProject->SetItemIndex(1);
            wizard->rdgrpProjectClick(nullptr);
            wizard->cbxProjectDescriptions->SetItemIndex(1);
        }
        // the steps of the whole batch, counted on a batch that is undone after
        bool struck = false;
        const int steps = finish(std::numeric_limits<int>::max(), &struck);
        ASSERT_EQ(boxes.Last().Text, "Generated 4 runs");
        module->dbDatabase->ExecSql("DELETE FROM Runs WHERE RUNID > " + lastRun);
        module->dbDatabase->ExecSql("DELETE FROM Projects WHERE PROJECTID > " + lastProject);
        module->tblProjects->Refresh();
        ASSERT_EQ(Value(storedQuery), stored);
        ASSERT_GT(steps, 3);
        int failures = 0;
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(String(intoProject2 ? "into project 2" : "a new project") + ", step " + IntToStr(step));
            finish(step, &struck);
            if (!struck) { // a write that needed no new room
                module->dbDatabase->ExecSql("DELETE FROM Runs WHERE RUNID > " + lastRun);
                module->dbDatabase->ExecSql("DELETE FROM Projects WHERE PROJECTID > " + lastProject);
                module->tblProjects->Refresh();
                continue;
            }
            ++failures;
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_NE(boxes.Last().Text.find("full"), String::npos) << boxes.Last().Text;
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(Value(storedQuery), stored);
            EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsInteger(), 1);
            EXPECT_EQ(module->tblRuns->RecordCount(), shownRuns);
            EXPECT_EQ(module->tblRuns->State(), dsBrowse);
            if (Value(storedQuery) != stored) { // undone for the next step
                module->dbDatabase->ExecSql("DELETE FROM Runs WHERE RUNID > " + lastRun);
                module->dbDatabase->ExecSql("DELETE FROM Projects WHERE PROJECTID > " + lastProject);
                module->tblProjects->Refresh();
            }
        }
        EXPECT_GT(failures, 0);
    }
}

// A batch whose writes fail from a step on, reads too, for as long as the box is shown (a disk
// that stays bad): the wizard stays open, the box names the cause and says that nothing of the batch
// is stored, and the main window shows no run the file lacks (as the sqlite3 shell reads the file):
// the runs of the project shown before, or, while the file cannot be read, none, in its list and
// its Edit Run name alike.
TEST_F(RunsWizardFileFaultTest, ABatchOnADiskThatStaysBadShowsOnlyTheStoredRunsBehindTheWizard)
{
    module->tblProjects->Open();
    LocateIntegerKey(module->tblProjects, 1);
    module->tblRuns->Open();
    // the main window's list of runs and its Edit Run name, linked after the run's detail tables
    // (which fail first to read a disk that fails)
    TForm mainWindow(nullptr);
    auto* list = new TDBGrid(&mainWindow);
    list->SetParent(&mainWindow);
    list->SetDataSource(module->dsRuns);
    auto* name = new TDBEdit(&mainWindow);
    name->SetParent(&mainWindow);
    name->SetDataSource(module->dsRuns);
    name->SetDataField("NAME");
    const int titleRows = list->RowCount() - module->tblRuns->RecordCount();
    Open();
    ChooseAndGoToProject({"Maize", "Potatoes"}, {"Vellmark polder", "Torrsund heath", "Kelvaro upland"});
    const String storedBefore = WizardShellValue(databaseFile, "SELECT GROUP_CONCAT(RUNID || ':' || PROJECTID) FROM RUNS");
    auto undo = [&] {
        module->dbDatabase->ExecSql("DELETE FROM Runs WHERE RUNID > 5");
        module->dbDatabase->ExecSql("DELETE FROM Projects WHERE PROJECTID > 2");
        module->tblProjects->Refresh();
        LocateIntegerKey(module->tblProjects, 1);
        OpenOrRefresh(module->tblRuns);
    };
    int closed = 0;
    for (bool intoProject2 : {false, true}) {
        if (intoProject2) {
            wizard->rdgrpProject->SetItemIndex(1);
            wizard->rdgrpProjectClick(nullptr);
            wizard->cbxProjectDescriptions->SetItemIndex(1);
        }
        int steps = 0;
        {
            TSqliteFileFault count(std::numeric_limits<int>::max(), EIO, TSqliteFileFault::Sync | TSqliteFileFault::Lock);
            Application->Guard([&] { wizard->btnFinishClick(nullptr); });
            steps = count.Steps();
        }
        undo();
        ASSERT_GT(steps, 2);
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(String(intoProject2 ? "into project 2" : "a new project") + ", step " + IntToStr(step));
            boxes.Clear();
            wizard->SetModalResult(mrNone);
            {
                TSqliteFileFault fault(step, EIO, TSqliteFileFault::Sync | TSqliteFileFault::Lock);
                Application->Guard([&] { wizard->btnFinishClick(nullptr); });
                Application->ProcessMessages();
            }
            ASSERT_EQ(boxes.Count(), 1);
            const String told = boxes.Last().Text;
            EXPECT_NE(told.find("input/output error"), String::npos) << told;
            EXPECT_NE(told.find(String("\rNo run of this batch is stored") + (intoProject2 ? ":" : " nor the project \"")),
                      String::npos)
                << told;
            EXPECT_EQ(wizard->ModalResult(), mrNone);
            EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsString(), "1");
            // what the main window shows while the box is up: the stored runs, or none
            if (module->tblRuns->Active()) {
                EXPECT_EQ(ShownRuns(), (std::vector<int>{1, 2, 3})) << told;
                EXPECT_EQ(list->RowCount(), titleRows + 3) << told;
                EXPECT_EQ(name->Text(), module->tblRuns->FieldByName("NAME")->AsString()) << told;
            } else {
                ++closed;
                EXPECT_LE(list->RowCount(), titleRows + 1) << told;
                EXPECT_EQ(name->Text(), "") << told;
            }
            // the file as the shell reads it, once a reader has put back what a commit cut short left
            Value("SELECT COUNT(*) FROM RUNS");
            EXPECT_EQ(WizardShellValue(databaseFile, "SELECT GROUP_CONCAT(RUNID || ':' || PROJECTID) FROM RUNS"), storedBefore);
            undo();
        }
    }
    EXPECT_GT(closed, 0) << "no read failed after a batch";
}
