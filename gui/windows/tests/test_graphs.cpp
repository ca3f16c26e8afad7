// The user-defined graphs window on a copy of the demo database: the job files it writes for
// a time series, a depth series, a compound variable, a vertical profile and a template
// (golden files beside this test, checked by hand against plotwell's settings language), the
// selection rules of the variables, the rowsift export of a small output file, the start of
// plotwell and the reports of failed starts and exports. The graph itself is drawn by the
// plotwell of the build, in its batch mode.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "gui/windows/DetailedOutputGraphs2.h"
#include "gui/windows/GraphTemplates.h"
#include "gui/windows/GraphUsingTemplate.h"
#include "gui/windows/tests/read_only_mount.h"
#include "platform/testing/quelm_test_support.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"

#include "platform/db/SqliteFileFaults.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinShell.h"

#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

String GraphFixture(const String& name)
{
    return quelmtest::SourceDir() + "/gui/windows/tests/graphs/" + name;
}

// A program of the build, linked where quelmgui looks for it.
void LinkBuiltProgram(const String& program, const String& link)
{
    const fs::path built = fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / program;
    ASSERT_TRUE(fs::exists(built)) << "not built: " << built;
    const fs::path linked = FileNameToOs(link).SystemPath();
    fs::create_directories(linked.parent_path());
    if (!fs::exists(fs::symlink_status(linked)))
        fs::create_symlink(fs::canonical(built), linked);
}

class GraphsTest : public DataModuleTest {
protected:
    // (stand-ins take rowsift's place beside the test program)
    quelmtest::ProgramFolderLock programs{quelmtest::ProgramFolderLock::Alone};
    void SetUp() override
    {
        DataModuleTest::SetUp();
        SetRunAndWaitPollPeriod(10);
        work = GetWorkDir();
        plotwellDir = dir.file("plotwell");
        WriteRegistryString(HKEY_LOCAL_MACHINE, REG_PLOTWELL_DIR, plotwellDir + "/");
        for (const char* out : {"1.out", "4.out"})
            quelmtest::WriteFileBytes(JoinPath(work, out), quelmtest::ReadFileBytes(GraphFixture(out)));
        // every run writes the variables the cases draw
        ExecSql("theDatabase", "UPDATE RunPrintVariables SET AVOLIQERR='Yes', AVOLIQSOL='Yes', EPS='Yes', "
                               "CONLIQLBO='Yes', THETA_VPRF='Yes', PREHEA_VPRF='Yes'");
    }
    void TearDown() override
    {
        CloseWindow();
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    // The window on the run, opened as the main window opens it.
    void Open(int runId, int projectId)
    {
        OpenOrRefresh(module->tblProjects);
        ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(projectId), 0));
        OpenOrRefresh(module->tblRuns);
        ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(runId), 0));
        window = New<TfrmDetailedOutputGraphs2>(nullptr);
        window->Show();
        Application->ProcessMessages();
    }
    void CloseWindow()
    {
        if (!window)
            return;
        window->Close();
        Application->ProcessMessages();
        delete window;
        window = nullptr;
    }
    // A double click on the variable in its category, as the user gives it.
    void DoubleClick(const String& category, const String& variable)
    {
        ASSERT_TRUE(module->tblRunPrintCategories->Locate("CATEGORYCODE", Variant(ToQString(category)), 0));
        ASSERT_TRUE(module->tblRunPrintVariablesDictionary->Locate("VARIABLENAME", Variant(ToQString(variable)), 0))
            << variable;
        window->DBgrdVariablesDblClick(nullptr);
    }
    // The user's check of one item's box: a click on the box does not make it the current item.
    void CheckItem(TCheckListBox* list, int index, bool on)
    {
        list->Widget()->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    String JobFile(bool useTemplate)
    {
        String path;
        window->CreateXYSetFile(useTemplate, path);
        EXPECT_EQ(path, JoinPath(work, "UserDefinedGraph.set"));
        return quelmtest::ReadFileBytes(path);
    }
    String Selected()
    {
        return Value("SELECT GROUP_CONCAT(VARIABLENAME, ',') FROM (SELECT VARIABLENAME FROM "
                     "RunPrintVariablesDictionary WHERE UPPER(SelectedForGraph)='YES' ORDER BY VARIABLENAME)");
    }

    TfrmDetailedOutputGraphs2* window = nullptr;
    String work;
    String plotwellDir;
};

String Golden(const String& name)
{
    return quelmtest::ReadFileBytes(GraphFixture("golden/" + name));
}


TEST_F(GraphsTest, JobFilesOfTheFourKindsOfGraphEqualTheirGoldenFiles)
{
    struct Case {
        const char* golden;
        int run, project;
        std::vector<std::pair<const char*, const char*>> variables; // category, name
        std::function<void(TfrmDetailedOutputGraphs2*)> choose;
    };
    const Case cases[] = {
        {"time_series.set", 1, 1, {{"QuelmWaterBalance", "AvoLiqSol"}, {"QuelmWaterBalance", "AvoLiqErr"}}, nullptr},
        // the second depth is unchecked: the depths keep their columns counted over the whole list
        {"depth_series.set", 1, 1, {{"QuelmSoilState", "Eps"}},
         [this](TfrmDetailedOutputGraphs2* w) { CheckItem(w->clbRealOutputDepths, 1, false); }},
        // checking the second substance unchecks the first
        {"compound.set", 1, 1, {{"QuelmSubstanceBalance", "ConLiqLbo"}},
         [this](TfrmDetailedOutputGraphs2* w) { CheckItem(w->clbSubstances, 1, true); }},
        {"vertical_profile.set", 4, 2, {{"QuelmVerticalProfiles", "Theta_Vprf"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Open(c.run, c.project);
        for (const auto& [category, name] : c.variables)
            DoubleClick(category, name);
        if (c.choose)
            c.choose(window);
        EXPECT_EQ(JobFile(false), Golden(c.golden));
        window->btnClearAllClick(nullptr);
        CloseWindow();
    }
}

// A tick in the substance list unticks the others by the box ticked, whichever row is current;
// the job file then draws the ticked substance: the parent, its metabolite, or the metabolite's own.
TEST_F(GraphsTest, TickingASubstanceUnticksTheOthersAndTheGraphIsOfIt)
{
    Open(1, 1);
    DoubleClick("QuelmSubstanceBalance", "ConLiqLbo");
    window->clbSubstances->SetItemIndex(0); // the parent's row stays current throughout
    for (int ticked : {1, 2, 0}) {
        SCOPED_TRACE(ticked);
        CheckItem(window->clbSubstances, ticked, true);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(window->clbSubstances->Checked(i), i == ticked) << i;
        const String job = JobFile(false);
        const String code = window->clbSubstances->Items()->Strings(ticked);
        EXPECT_NE(job.find("ConLiqLbo_" + code), String::npos) << job;
    }
    EXPECT_EQ(boxes.Count(), 0);
    CloseWindow();
}

TEST_F(GraphsTest, ListsOfTheWindowFollowTheRunAndItsDepthType)
{
    Open(1, 1); // depth type Other: every depth checked
    EXPECT_EQ(window->clbRealOutputDepths->Items()->CommaText(), "0.05,0.15,0.5");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->clbRealOutputDepths->Checked(i));
    EXPECT_EQ(window->clbSubstances->Items()->CommaText(), "PARA,MET1,MET2");
    EXPECT_TRUE(window->clbSubstances->Checked(0));
    EXPECT_FALSE(window->clbSubstances->Checked(1));
    EXPECT_EQ(window->Caption(), "RavuzAVEDE 2.1.2 - User Defined Graphs");
    EXPECT_FALSE(window->btnGraph->Enabled()); // nothing selected
    CloseWindow();

    // depth type All: every depth unchecked; the last profile date checked
    quelmtest::WriteFileBytes(JoinPath(work, "4.out"), "* x\nTime Date/Variable 0.1 0.6\n");
    Open(4, 2);
    EXPECT_EQ(window->clbRealOutputDepths->Items()->Count(), 2);
    EXPECT_FALSE(window->clbRealOutputDepths->Checked(0));
    EXPECT_FALSE(window->clbRealOutputDepths->Checked(1));
    EXPECT_EQ(window->clbVertProfDates->Items()->CommaText(), "01-Jul-2001,30-Nov-2002");
    EXPECT_FALSE(window->clbVertProfDates->Checked(0));
    EXPECT_TRUE(window->clbVertProfDates->Checked(1));

    // a depth variable without any checked depth: no data line, no legend entry, its title part
    DoubleClick("QuelmSoilState", "Eps");
    const String job = JobFile(false);
    EXPECT_EQ(job.find("data "), String::npos) << job;
    EXPECT_NE(job.find("title_2 Depth variable(s): Air-filled porosity (m3.m-3)\n"), String::npos) << job;
    EXPECT_NE(job.find("\nlegend\n"), String::npos) << job;
}

TEST_F(GraphsTest, ProfileAndTimeSeriesVariablesAreNeverMixed)
{
    Open(4, 2);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    EXPECT_EQ(window->SelectedCount, 1);
    EXPECT_FALSE(window->clbVertProfDates->Enabled());

    // Cancel keeps the time series
    boxes.Answer("Cancel");
    DoubleClick("QuelmVerticalProfiles", "Theta_Vprf");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "A vertical profile variable cannot be mixed with another variable.\r\rDo you want "
                                 "to clear the other variable(s) ?");
    EXPECT_EQ(Selected(), "AvoLiqSol");

    // OK clears it and selects the profile; the profile and substance lists come on
    boxes.Answer("OK");
    DoubleClick("QuelmVerticalProfiles", "Theta_Vprf");
    EXPECT_EQ(Selected(), "Theta_Vprf");
    EXPECT_TRUE(window->ProfileFlag);
    EXPECT_TRUE(window->clbVertProfDates->Enabled());
    EXPECT_TRUE(window->clbSubstances->Enabled());

    // a second profile variable joins without a question; a time series asks again
    DoubleClick("QuelmVerticalProfiles", "PreHea_Vprf");
    EXPECT_EQ(boxes.Count(), 2);
    boxes.Answer("OK");
    DoubleClick("QuelmWaterBalance", "AvoLiqErr");
    EXPECT_EQ(boxes.Last().Text, "A normal time series variable cannot be mixed with a vertical profile variable."
                                 "\r\rDo you want to clear the other variable(s) ?");
    EXPECT_EQ(Selected(), "AvoLiqErr");
    // the flags follow the selection: the profile is gone
    EXPECT_FALSE(window->ProfileFlag);
    EXPECT_FALSE(window->SubstanceFlag);

    // a double click on a selected row clears it
    DoubleClick("QuelmWaterBalance", "AvoLiqErr");
    EXPECT_EQ(Selected(), "");
    EXPECT_FALSE(window->btnExport->Enabled());
}

TEST_F(GraphsTest, ChoiceSurvivesTheWindowLessWhatTheRunDoesNotWrite)
{
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    DoubleClick("QuelmSoilState", "Eps");
    CloseWindow();
    ExecSql("theDatabase", "UPDATE RunPrintVariables SET EPS='No' WHERE RUNID=1");
    Open(1, 1);
    EXPECT_EQ(Selected(), "AvoLiqSol");
    EXPECT_EQ(window->SelectedCount, 1);
    EXPECT_EQ(window->StatusBar1->SimpleText(), "Number of selected variables: 1");
    // only the variables the run writes are listed
    ASSERT_TRUE(module->tblRunPrintCategories->Locate("CATEGORYCODE", Variant(QString("QuelmSoilState")), 0));
    EXPECT_FALSE(module->tblRunPrintVariablesDictionary->Locate("VARIABLENAME", Variant(QString("Eps")), 0));
}

TEST_F(GraphsTest, ProfileGraphFailuresSayWhatIsWrong)
{
    Open(4, 2);
    DoubleClick("QuelmVerticalProfiles", "Theta_Vprf");
    String path;
    // no date checked
    CheckItem(window->clbVertProfDates, 1, false);
    try {
        window->CreateXYSetFile(false, path);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Internal error");
    }
    // two substances checked by program (the user's checks allow one)
    window->clbVertProfDates->SetChecked(0, true);
    window->clbSubstances->SetChecked(1, true);
    try {
        window->CreateXYSetFile(false, path);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Internal error: more than one substance selected");
    }
    window->clbSubstances->SetChecked(1, false);
    window->clbVertProfDates->Items()->Clear();
    try {
        window->CreateXYSetFile(false, path);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "No dates for vertical profiles were found, please provide one or more dates and run again.");
    }
}

TEST(GraphJobFile, ProfileColumnsAndTemplateLines)
{
    const std::pair<const char*, int> columns[] = {{"Theta_Vprf", 5},   {"PREHEA_VPRF", 6},     {"tem_vprf", 7},
                                                   {"ConSys_Vprf", 8},  {"ConSysEql_Vprf", 9},  {"ConSysNeq_Vprf", 10},
                                                   {"ConLiq_Vprf", 11}, {"ConGas_Vprf", 12}};
    for (const auto& [name, column] : columns)
        EXPECT_EQ(ProfileColumn(name), column) << name;
    EXPECT_THROW(ProfileColumn("Theta"), Exception);

    EXPECT_EQ(TemplateAxisLine("x_axis", "0", "10", "", "1"), "x_axis 0 10 ! 1");
    EXPECT_EQ(TemplateAxisLine("y1_axis", "0", "1", "0.1", ""), "y1_axis 0 1 0.1 !");

    // one trailing line break goes, never a real character
    const std::pair<const char*, const char*> texts[] = {
        {"draw_grid 3\r\n", "draw_grid 3"}, {"draw_grid 3\n", "draw_grid 3"}, {"draw_grid 3", "draw_grid 3"},
        {"a\r\n\r\n", "a\r\n"},             {"", ""},                         {"\r\n", ""},
    };
    for (const auto& [text, line] : texts)
        EXPECT_EQ(TemplateFreeText(text), line) << text;
}

TEST_F(GraphsTest, TemplateAddsItsAxesAndFreeText)
{
    ExecSql("theDatabase", "UPDATE XYGraphTemplates SET XUSE='Yes', XMIN=0, XMAX=10, XMAJORDIV=NULL, XMINORDIV=1, "
                           "YUSE='No', FREETEXT='draw_grid 3' || char(13) || char(10) WHERE GraphTemplateCode='WaterBalance'");
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    OpenOrRefresh(module->tblXYGraphTemplates);
    ASSERT_TRUE(module->tblXYGraphTemplates->Locate("GRAPHTEMPLATECODE", Variant(QString("WaterBalance")), 0));
    EXPECT_EQ(JobFile(true), Golden("template.set"));

    // both axes off: only the free text; an empty free text is an empty last line
    ExecSql("theDatabase", "UPDATE XYGraphTemplates SET XUSE='No', FREETEXT=NULL WHERE GraphTemplateCode='WaterBalance'");
    module->tblXYGraphTemplates->Refresh();
    const String job = JobFile(true);
    EXPECT_EQ(job.find("x_axis"), String::npos);
    EXPECT_EQ(job.substr(job.size() - 3), "'\n\n") << job;
    CloseWindow();

    // a profile graph with a template using the y axis writes no depth axis of its own
    Open(4, 2);
    DoubleClick("QuelmVerticalProfiles", "Theta_Vprf");
    ASSERT_TRUE(module->tblXYGraphTemplates->Locate("GRAPHTEMPLATECODE", Variant(QString("Leaching")), 0));
    const String profile = JobFile(true);
    EXPECT_NE(profile.find("y1_axis 0 1 10 5\n"), String::npos) << profile;
    EXPECT_EQ(profile.find("y1_axis 1.80"), String::npos) << profile;
    // without the template the depth axis is there, with two decimals
    EXPECT_NE(JobFile(false).find("\ny1_axis 1.80 0 ! ! ! !\n"), String::npos);
}

TEST_F(GraphsTest, GraphStartsPlotwellOnTheJobFileAndAFailedStartIsReported)
{
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    {
        TShellExecuteRecorder shell;
        window->btnGraphClick(nullptr);
        ASSERT_EQ(shell.Calls().size(), 1u);
        const TShellExecuteCall& call = shell.Calls()[0];
        EXPECT_EQ(call.File, JoinPath(plotwellDir, "plotwell"));
        EXPECT_EQ(call.Arguments, (std::vector<String>{"-c", JoinPath(work, "UserDefinedGraph.set")}));
        EXPECT_EQ(call.Directory, work);
        EXPECT_EQ(call.ShowCommand, SW_SHOW);
        EXPECT_EQ(boxes.Count(), 0);
    }
    // no plotwell in its folder: the user hears of it
    window->btnGraphClick(nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "plotwell could not be started: " + JoinPath(plotwellDir, "plotwell") + " was not found.");
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Error);
}

// Another user deletes the output of the run the open window shows, then the run itself: a graph
// says so (not plotwell's or rowsift's "Cannot open"), and nothing is started.
TEST_F(GraphsTest, AGraphOfARunWhoseOutputOrRecordIsGoneSaysSo)
{
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    TShellExecuteRecorder shell;
    ASSERT_TRUE(DeleteFile(OutputFilePath(1)));
    try {
        window->btnGraphClick(nullptr);
        ADD_FAILURE() << "drawn";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The detailed output of run 1 (\"" + OutputFilePath(1) +
                                   "\") is no longer in the work folder (its output was deleted since this window "
                                   "opened), so no graph of it can be drawn or exported. Calculate the run again.");
    }
    for (const char* sql : {"PRAGMA foreign_keys = OFF", "DELETE FROM RUNS WHERE RUNID = 1", "PRAGMA foreign_keys = ON"})
        dmQuelm->dbDatabase->ExecSql(sql);
    boxes.Clear();
    EXPECT_THROW(window->btnGraphClick(nullptr), EAbort);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Run 1 was deleted by another user, so no graph of it can be drawn or exported.");
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(GraphsTest, ExportWritesTheSelectedDataAsATable)
{
    LinkBuiltProgram("rowsift", GetRowsiftExeName());
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    DoubleClick("QuelmSoilState", "Eps");
    CheckItem(window->clbRealOutputDepths, 1, false);
    const String target = dir.file("my export's.txt");
    quelmtest::WriteFileBytes(target, "old contents\n");
    TFileDialogInterceptor dialogs;
    dialogs.Answer(target);
    window->btnExportClick(nullptr);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].Title, "Save Export as");
    EXPECT_EQ(dialogs.Requests()[0].FileName, "RAVUZAVEDEExport.txt");
    EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text;
    EXPECT_EQ(LastRunExitCode(), 0);
    // time, then per data line its x and y: Eps at 0.05 m and 0.5 m, then AvoLiqSol in mm
    EXPECT_EQ(quelmtest::ReadFileBytes(target), quelmtest::ReadFileBytes(GraphFixture("golden/export.txt")));
}

TEST_F(GraphsTest, FailedExportsAreReportedAndNeverPassForDone)
{
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    String job;
    window->CreateXYSetFile(false, job);
    const String target = dir.file("export.txt");

    // rowsift missing (an earlier test of this program may have linked it)
    fs::remove(FileNameToOs(GetRowsiftExeName()).SystemPath());
    quelmtest::WriteFileBytes(target, "an earlier export\n");
    EXPECT_FALSE(ExportGraphData(job, target));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "rowsift could not be started: " + GetRowsiftExeName() +
                                     " was not found; the data were not exported. The earlier file \"" + target +
                                     "\" is kept as it was.");
    // the earlier file is replaced only by a whole new export
    EXPECT_EQ(quelmtest::ReadFileBytes(target), "an earlier export\n");

    // rowsift ends with an error: the output file is gone
    LinkBuiltProgram("rowsift", GetRowsiftExeName());
    DeleteFile(JoinPath(work, "1.out"));
    EXPECT_FALSE(ExportGraphData(job, target));
    ASSERT_EQ(boxes.Count(), 2);
    const String kept = " The earlier file \"" + target + "\" is kept as it was.";
    EXPECT_EQ(boxes.Last().Text, "rowsift ended with exit status 1; the data were not exported." + kept);

    // no row selected: an empty export
    quelmtest::WriteFileBytes(JoinPath(work, "1.out"), "* nothing\nTime Date/Variable\n");
    EXPECT_FALSE(ExportGraphData(job, target));
    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_EQ(boxes.Last().Text, "rowsift wrote no data to \"" + target + "\"; the export failed." + kept);
    EXPECT_EQ(quelmtest::ReadFileBytes(target), "an earlier export\n");
}

// Every way rowsift can come out of an export, with a stand-in script in its place where the
// built one cannot show it: only a rowsift that ended by itself with status 0 and wrote data
// gives an export; every other way is told in words and leaves no file under the export's name
// nor a hidden one beside it. Then the ways plotwell cannot start.
TEST_F(GraphsTest, EveryWayRowsiftEndsIsToldAndOnlyAWholeExportTakesTheName)
{
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    String job;
    window->CreateXYSetFile(false, job);
    const String folder = dir.file("exports");
    ForceDirectories(folder);
    const String target = JoinPath(folder, "export.txt");
    const String rowsift = GetRowsiftExeName();
    // the output's path is the third word, in single quotes
    const String output = "out=$(printf %s \"$3\" | sed \"s/^'//;s/'$//\"); ";
    struct Case {
        const char* way;
        const char* script; // nullptr: the built rowsift, or with a mode the bytes of no program
        mode_t mode;
        const char* words;  // the message; nullptr: none, the export is made
    };
    const Case cases[] = {
        {"normal", nullptr, 0, nullptr},
        {"non-zero status", "exit 2", 0755, "rowsift ended with exit status 2; the data were not exported."},
        {"killed by a signal while writing", "printf '1 2\\n' > \"$out\"; kill -9 $$", 0755,
         "rowsift was stopped by signal 9 (Killed); the data were not exported."},
        {"not found", "", 0, " was not found; the data were not exported."},
        {"not executable", "exit 0", 0644, " is not executable (no permission to run it); the data were not exported."},
        {"dies at start", nullptr, 0755, " is no program this system can run; the data were not exported."},
        {"writes nothing", "exit 0", 0755, "rowsift wrote no data to \""},
        {"fills the disk", "printf '1 2\\n' > \"$out\"; echo 'No space left on device' >&2; exit 1", 0755,
         "rowsift ended with exit status 1; the data were not exported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        fs::remove(FileNameToOs(rowsift).SystemPath());
        if (c.script == nullptr && c.mode == 0) {
            LinkBuiltProgram("rowsift", rowsift);
        } else if (c.script == nullptr) {
            quelmtest::WriteFileBytes(FileNameToOs(rowsift).SystemBytes(), std::string("\x7f" "ELF garbage that no loader takes", 33));
            fs::permissions(FileNameToOs(rowsift).SystemPath(), fs::perms(c.mode));
        } else if (*c.script != '\0') {
            quelmtest::WriteFileBytes(FileNameToOs(rowsift).SystemBytes(), "#!/bin/sh\n" + output + c.script + "\n");
            fs::permissions(FileNameToOs(rowsift).SystemPath(), fs::perms(c.mode));
        }
        quelmtest::WriteFileBytes(target, "an earlier export\n");
        boxes.Clear();
        const bool exported = ExportGraphData(job, target);
        EXPECT_EQ(exported, c.words == nullptr);
        if (c.words == nullptr) {
            EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text;
            EXPECT_GT(FileSize(target), 0);
        } else {
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_NE(boxes.Last().Text.find(c.words), String::npos) << boxes.Last().Text;
            EXPECT_NE(boxes.Last().Text.find("The earlier file \"" + target + "\" is kept as it was."), String::npos);
            // the earlier export as it was, no part of this one
            EXPECT_EQ(quelmtest::ReadFileBytes(target), "an earlier export\n");
        }
        for (const auto& entry : fs::directory_iterator(FileNameToOs(folder).SystemPath()))
            EXPECT_EQ(entry.path().filename().string(), "export.txt");
    }
    fs::remove(FileNameToOs(rowsift).SystemPath());
    LinkBuiltProgram("rowsift", rowsift);

    // plotwell runs beside quelmgui once started; a plotwell that cannot start is told
    const String plotwell = JoinPath(plotwellDir, "plotwell");
    fs::create_directories(FileNameToOs(plotwellDir).SystemPath());
    fs::remove(FileNameToOs(plotwell).SystemPath());
    boxes.Clear();
    window->btnGraphClick(nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "plotwell could not be started: " + plotwell + " was not found.");
    quelmtest::WriteFileBytes(plotwell, "#!/bin/sh\nexit 0\n");
    fs::permissions(FileNameToOs(plotwell).SystemPath(), fs::perms(0644));
    {
        TShellExecuteRecorder shell; // nothing may go to the desktop's opener as a document
        window->btnGraphClick(nullptr);
        EXPECT_TRUE(shell.Calls().empty());
    }
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, "plotwell could not be started: " + plotwell + " is not executable (no permission to run it).");
    fs::remove(FileNameToOs(plotwell).SystemPath());
}

// Graph, Graph with a template and Export under a disk that fills, turns read-only or fails, or
// a folder that vanished, at every write step (the job file, the script rowsift runs from, the
// export put in place), and into a really read-only or removed export folder: the message names
// the file and the cause, plotwell is not started on a job file that was not written, each file
// is whole or not there, and the same command works once the cause is gone.
TEST_F(GraphsTest, GraphAndExportUnderEveryWriteFaultNameTheFileAndWorkOnceTheCauseIsGone)
{
    LinkBuiltProgram("rowsift", GetRowsiftExeName());
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    const String job = JoinPath(work, "UserDefinedGraph.set");
    const String folder = dir.file("exports");
    ForceDirectories(folder);
    const String target = JoinPath(folder, "export.txt");
    TFileDialogInterceptor dialogs;
    struct Site {
        const char* name;
        std::function<void()> write; // the person's command
    };
    std::unique_ptr<TfrmGraphUsingTemplate> chooser(New<TfrmGraphUsingTemplate>(nullptr));
    chooser->GraphsWindow = window;
    OpenOrRefresh(module->tblXYGraphTemplates);
    ASSERT_TRUE(module->tblXYGraphTemplates->Locate("GRAPHTEMPLATECODE", Variant(QString("Leaching")), 0));
    const Site sites[] = {
        {"graph", [&] { window->btnGraphClick(nullptr); }},
        {"graph with a template", [&] { chooser->btnGraphClick(nullptr); }},
        {"export",
         [&] {
             dialogs.Answer(target);
             window->btnExportClick(nullptr);
         }},
    };
    // the files the commands write: the job file, the script rowsift runs from, the export
    const std::vector<String> written = {job, JoinPath(work, "run.sh"), target};
    auto noPartFiles = [&] {
        for (const String& place : {work, folder})
            for (const auto& entry : fs::directory_iterator(FileNameToOs(place).SystemPath()))
                EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    };
    // what a command tells and starts; with `error`, at which write step it fails
    struct Outcome {
        std::vector<String> told;
        size_t started = 0;
        bool struck = false;
    };
    auto attempt = [&](const Site& site, int step, int error) {
        quelmtest::WriteFileBytes(job, "an earlier job\n");
        quelmtest::WriteFileBytes(target, "an earlier export\n");
        boxes.Clear();
        TShellExecuteRecorder shell;
        Outcome outcome;
        {
            TFileWriteFault fault(step, error);
            Application->Guard(site.write);
            outcome.struck = fault.Struck();
        }
        outcome.told = BoxTexts();
        outcome.started = shell.Calls().size();
        return outcome;
    };
    // the export as it is written when nothing fails
    dialogs.Answer(target);
    window->btnExportClick(nullptr);
    ASSERT_EQ(BoxTexts(), std::vector<String>{});
    const String exported = quelmtest::ReadFileBytes(target);
    ASSERT_GT(exported.size(), 0u);
    for (const Site& site : sites) {
        // the job file of the command when nothing fails
        ASSERT_EQ(attempt(site, 0, 0).told, std::vector<String>{}) << site.name;
        const String wholeJob = quelmtest::ReadFileBytes(job);
        for (const int error : {ENOSPC, EROFS, EIO, ENOENT}) {
            for (int step = 1;; ++step) {
                SCOPED_TRACE(String(site.name) + ", " + std::strerror(error) + ", step " + IntToStr(step));
                ASSERT_LT(step, 20);
                const Outcome outcome = attempt(site, step, error);
                noPartFiles();
                if (!outcome.struck) { // the cause gone: the command works
                    EXPECT_EQ(outcome.told, std::vector<String>{});
                    EXPECT_EQ(outcome.started, String(site.name) == "export" ? 0u : 1u);
                    EXPECT_EQ(quelmtest::ReadFileBytes(job), wholeJob);
                    if (String(site.name) == "export")
                        EXPECT_EQ(quelmtest::ReadFileBytes(target), exported);
                    break;
                }
                ASSERT_EQ(outcome.told.size(), 1u);
                const String& told = outcome.told[0];
                EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                        [&](const String& file) { return told.find("\"" + file + "\"") != String::npos; }))
                    << told;
                EXPECT_NE(told.find(std::strerror(error)), String::npos) << told;
                EXPECT_EQ(outcome.started, 0u);
                // each file whole: the earlier job file or the new one, and the earlier export,
                // which only a whole new one replaces
                const String jobNow = quelmtest::ReadFileBytes(job);
                EXPECT_TRUE(jobNow == "an earlier job\n" || jobNow == wholeJob) << jobNow;
                EXPECT_EQ(quelmtest::ReadFileBytes(target), "an earlier export\n");
            }
        }
    }

    // an export folder that was removed, and one on a read-only file system
    const struct {
        const char* name;
        const char* cause;
    } folders[] = {{"vanished", "No such file or directory"}, {"read-only", "Read-only file system"}};
    for (const auto& c : folders) {
        SCOPED_TRACE(c.name);
        std::optional<quelmtest::ReadOnlyMount> readOnly;
        if (String(c.name) == "read-only") {
            readOnly.emplace(FileNameToOs(folder).SystemPath());
            if (!readOnly->Mounted())
                QUELM_SKIP_ROOT_ONLY() << "no read-only file system can be mounted here: " << readOnly->Problem();
        } else {
            fs::remove_all(FileNameToOs(folder).SystemPath());
        }
        boxes.Clear();
        dialogs.Answer(target);
        window->btnExportClick(nullptr);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_NE(boxes.Last().Text.find("\"" + target + "\""), String::npos) << boxes.Last().Text;
        EXPECT_NE(boxes.Last().Text.find(c.cause), String::npos) << boxes.Last().Text;
        EXPECT_NE(boxes.Last().Text.find("the data were not exported"), String::npos) << boxes.Last().Text;
        // the cause gone
        if (readOnly)
            ASSERT_TRUE(readOnly->MakeWritable()) << readOnly->Problem();
        else
            ForceDirectories(folder);
        boxes.Clear();
        dialogs.Answer(target);
        window->btnExportClick(nullptr);
        EXPECT_EQ(BoxTexts(), std::vector<String>{});
        EXPECT_EQ(quelmtest::ReadFileBytes(target), exported);
    }
}

// An export over an earlier one onto a disk that really fills (a small memory file system, filled
// to the last block before the export): the built rowsift cannot write, the one message names the
// file chosen and the full disk and says the earlier export is kept, and it is, whole; with room
// again the export replaces it.
TEST_F(GraphsTest, AnExportOntoAFullDiskKeepsTheEarlierFileAndSaysTheDiskIsFull)
{
    LinkBuiltProgram("rowsift", GetRowsiftExeName());
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    String job;
    window->CreateXYSetFile(false, job);
    const String folder = dir.file("small");
    ForceDirectories(folder);
    quelmtest::ReadOnlyMount disk(FileNameToOs(folder).SystemPath(), false, "256k");
    if (!disk.Mounted())
        QUELM_SKIP_ROOT_ONLY() << "no file system can be mounted here: " << disk.Problem();
    const String target = JoinPath(folder, "export.txt");
    quelmtest::WriteFileBytes(target, "an earlier export\n");
    const std::string filler = FileNameToOs(JoinPath(folder, "filler")).SystemBytes();
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }
    boxes.Clear();
    {
        // rowsift is given a screen it cannot reach: one that put up a box of its own there would
        // die for want of it (signal 6) rather than end with its status
        struct TScreenOfRowsift {
            std::map<std::string, std::optional<std::string>> earlier;
            TScreenOfRowsift()
            {
                for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
                    const char* value = std::getenv(name);
                    earlier[name] = value ? std::optional<std::string>(value) : std::nullopt;
                }
                ::setenv("QT_QPA_PLATFORM", "xcb", 1);
                ::setenv("DISPLAY", ":9999", 1);
                ::unsetenv("WAYLAND_DISPLAY");
            }
            ~TScreenOfRowsift()
            {
                for (const auto& [name, value] : earlier)
                    value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
            }
        } screen;
        EXPECT_FALSE(ExportGraphData(job, target));
    }
    ASSERT_EQ(boxes.Count(), 1);
    const String& told = boxes.Last().Text;
    EXPECT_NE(told.find("rowsift ended with exit status 1"), String::npos) << told;
    EXPECT_NE(told.find("the data were not exported"), String::npos) << told;
    // the file the person chose, not rowsift's hidden one, and the cause, once
    EXPECT_EQ(told.rfind("The file \"" + target + "\" could not be written: the disk of \"" + folder + "\" is full", 0),
              0u)
        << told;
    EXPECT_EQ(told.find(".part-"), String::npos) << told;
    EXPECT_EQ(told.find("is full", told.find("is full") + 1), String::npos) << told;
    EXPECT_NE(told.find("The earlier file \"" + target + "\" is kept as it was."), String::npos) << told;
    EXPECT_EQ(quelmtest::ReadFileBytes(target), "an earlier export\n");
    for (const auto& entry : fs::directory_iterator(FileNameToOs(folder).SystemPath()))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    fs::remove(filler);
    boxes.Clear();
    EXPECT_TRUE(ExportGraphData(job, target));
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_NE(quelmtest::ReadFileBytes(target), "an earlier export\n");
}

TEST_F(GraphsTest, PlotwellDrawsTheJobFilesOfTheWindow)
{
    // the graph window's job files, drawn by the plotwell of the build into pictures
    LinkBuiltProgram("plotwell", JoinPath(plotwellDir, "plotwell"));
    const fs::path shotsFolder = fs::current_path() / "graph_pictures";
    fs::create_directories(shotsFolder);
    const String shots = FileNameFromOs(shotsFolder.string()); // the program's name of it
    struct Case {
        const char* picture;
        int run, project;
        const char* category;
        const char* variable;
    } const cases[] = {
        {"time_series.png", 1, 1, "QuelmWaterBalance", "AvoLiqSol"},
        {"depth_series.png", 1, 1, "QuelmSoilState", "Eps"},
        {"vertical_profile.png", 4, 2, "QuelmVerticalProfiles", "Theta_Vprf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        Open(c.run, c.project);
        DoubleClick(c.category, c.variable);
        String job;
        window->CreateXYSetFile(false, job);
        const String picture = JoinPath(shots, c.picture);
        DeleteFile(picture);
        ASSERT_TRUE(RunAndWait(JoinPath(plotwellDir, "plotwell"), {"-c", job, "-@", picture + ",f,800,560"}, work, 2));
        EXPECT_EQ(LastRunExitCode(), 0);
        EXPECT_GT(FileSize(picture), 1000);
        window->btnClearAllClick(nullptr);
        CloseWindow();
    }
}

TEST_F(GraphsTest, TemplateEditorFiltersCodesAndPostsWithoutAQuestion)
{
    std::unique_ptr<TfrmGraphTemplates> editor(New<TfrmGraphTemplates>(nullptr));
    editor->Show();
    Application->ProcessMessages();
    EXPECT_EQ(editor->Caption(), "RavuzAVEDE 2.1.2 - Graph Templates");
    editor->DBNavigator->BtnClick(nbInsert);
    // an accented letter typed into the code goes at once, with a beep; the name keeps it
    const int beeps = MessageBeepCount();
    editor->DBEdit9->SetText("Dr\xe9ns");
    EXPECT_EQ(editor->DBEdit9->Text(), "Drns");
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    editor->DBEdit10->SetText("Dr\xe9ns per level");
    EXPECT_EQ(editor->DBEdit10->Text(), "Dr\xe9ns per level");
    editor->chkXUse->Click();
    editor->chkYUse->Click();
    boxes.Clear();
    editor->DBNavigator->BtnClick(nbPost);
    EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text;
    EXPECT_EQ(Value("SELECT NAME || '/' || XUSE || '/' || YUSE FROM XYGraphTemplates WHERE GraphTemplateCode='Drns'"),
              "Dr\xe9ns per level/Yes/Yes");

    // an edit left pending is posted when the window closes
    module->tblXYGraphTemplates->Edit();
    module->tblXYGraphTemplates->FieldByName("NAME")->SetAsString("Drains");
    editor->Close();
    Application->ProcessMessages();
    EXPECT_EQ(Value("SELECT NAME FROM XYGraphTemplates WHERE GraphTemplateCode='Drns'"), "Drains");
}

TEST_F(GraphsTest, ChooserDrawsTheGraphWithTheTemplateUnderItsCursor)
{
    Open(1, 1);
    DoubleClick("QuelmWaterBalance", "AvoLiqSol");
    std::unique_ptr<TfrmGraphUsingTemplate> chooser(New<TfrmGraphUsingTemplate>(nullptr));
    chooser->GraphsWindow = window;
    chooser->Show();
    Application->ProcessMessages();
    EXPECT_EQ(chooser->Caption(), "RavuzAVEDE 2.1.2 - Use Template With Graph");
    TShellExecuteRecorder shell;
    for (const char* code : {"Leaching", "WaterBalance"}) {
        ASSERT_TRUE(module->tblXYGraphTemplates->Locate("GRAPHTEMPLATECODE", Variant(QString(code)), 0));
        chooser->btnGraphClick(nullptr);
        const String job = quelmtest::ReadFileBytes(JoinPath(work, "UserDefinedGraph.set"));
        EXPECT_EQ(job.find("x_axis 0 2192 6 5\n") != String::npos, String(code) == "Leaching") << job;
    }
    EXPECT_EQ(shell.Calls().size(), 2u); // the chooser stays open for the next template
    chooser->Close();
}

} // namespace

namespace {

class GraphsUnderEngineFaults : public GraphsTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        GraphsTest::SetUp();
    }
    String Dictionary()
    {
        return Value("SELECT GROUP_CONCAT(VARIABLENAME || '=' || SELECTEDFORPRINT || SELECTEDFORGRAPH, ',') FROM "
                     "(SELECT * FROM RunPrintVariablesDictionary ORDER BY VARIABLENAME)");
    }
};

} // namespace

// The window's copy of the run's choice of variables, written as it opens, under the engine's file
// layer failing at each of its steps through the commit (a full disk; an input/output or read-only
// error once): the person is told the file and the cause, the copy is stored whole or not at all,
// and the file stays sound.
TEST_F(GraphsUnderEngineFaults, TheChoiceCopiedAtOpenIsStoredWholeOrNotAtAll)
{
    const String before = Dictionary();
    int steps = 0;
    {
        // the copy as it is made, counted, then undone for the table below
        TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
        Open(1, 1);
        steps = count.Steps();
    }
    const String after = Dictionary();
    ASSERT_NE(after, before);
    ASSERT_GT(steps, 0);
    CloseWindow();
    for (const TEngineFault& error : kEngineFaults)
        for (int step = 1; step <= steps; ++step) {
            if (!RunsEngineFaultKind(error, step))
                continue;
            SCOPED_TRACE(String(std::strerror(error.error)) + ", step " + IntToStr(step) + " of " + IntToStr(steps));
            module->dbDatabase->ExecSql("UPDATE RunPrintVariablesDictionary SET SelectedForPrint=' ', SelectedForGraph=' '");
            const String reset = Dictionary();
            boxes.Clear();
            bool struck = false;
            {
                TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
                Application->Guard([&] { Open(1, 1); });
                struck = fault.Struck();
            }
            Application->ProcessMessages();
            CloseWindow();
            EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            const String stored = Dictionary();
            EXPECT_TRUE(stored == reset || stored == after) << "a part of the copy was stored";
            if (!struck || boxes.Count() == 0) {
                EXPECT_EQ(stored, after) << "a failed write was passed over silently";
                continue;
            }
            EXPECT_EQ(stored, reset);
            EXPECT_NE(boxes.Last().Text.find("\"" + databaseFile + "\""), String::npos) << boxes.Last().Text;
            EXPECT_NE(boxes.Last().Text.find(error.cause), String::npos) << boxes.Last().Text;
        }
}
