// The windows about runs and projects on a copy of the demo database: the run archive of a
// run calculated by the stand-in kernel, the report choice, moving a run to another project,
// and choosing a project in the project window.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "gui/windows/Main.h"
#include "gui/windows/CreateRunsWizard.h"
#include "gui/windows/Projects.h"
#include "CommonUnits/GeneralUnits/QuelmStartup.h"
#include "gui/windows/TfrmArchiveDirectory_Unit.h"
#include "gui/windows/TfrmMoveRunToOtherProject_Unit.h"
#include "gui/windows/TfrmReportOptions_Unit.h"
#include "gui/windows/tests/read_only_mount.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/framework/Forms.h"
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinShell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


class RunWindowsTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        SetRunAndWaitPollPeriod(10);
        work = GetWorkDir();
        setenv("TMP", dir.file("tmp").c_str(), 1);
        ForceDirectories(dir.file("tmp"));
        const fs::path built = fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / "Quelmmodel";
        ASSERT_TRUE(fs::exists(built)) << "no kernel built at " << built;
        if (!fs::exists(fs::symlink_status(FileNameToOs(GetKernelExeName()).SystemPath())))
            fs::create_symlink(fs::canonical(built), FileNameToOs(GetKernelExeName()).SystemPath());
        main.reset(New<TfrmMain>(nullptr));
        main->Show();
        Application->ProcessMessages();
        if (!TVersionInfo::SingletonExists())
            TVersionInfo::CreateSingleton(); // the main window frees it when destroyed
        boxes.Clear();
    }
    void TearDown() override
    {
        Application->ProcessMessages();
        main.reset();
        Application->OnException = nullptr;
        Application->OnIdle = nullptr;
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        unsetenv("TMP");
        DataModuleTest::TearDown();
    }
    // Makes the run current and calculates it with the stand-in kernel.
    void Calculate(int runId)
    {
        ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(runId), 0));
        TdmQuelm::TRunOptions options;
        options.WindowMode = rwHidden;
        ASSERT_EQ(module->CalculateRun(options, TdmQuelm::TCalculationView()), rsSucceeded);
    }
    // Runs the action on the shown window of type T once the next modal loop runs.
    template <class T>
    static void WhenShown(std::function<void(T*)> action)
    {
        quelmtest::WhenShown<T>(std::move(action));
    }
    std::vector<String> LogLines(TfrmArchiveDirectory* archive)
    {
        std::vector<String> lines;
        for (int i = 0; i < archive->memoLog->Lines()->Count(); ++i)
            lines.push_back((*archive->memoLog->Lines())[i]);
        return lines;
    }
    std::unique_ptr<TfrmArchiveDirectory> Archive(int runId, const String& folder)
    {
        std::unique_ptr<TfrmArchiveDirectory> archive(New<TfrmArchiveDirectory>(nullptr));
        archive->SetRunID(runId);
        EXPECT_TRUE(archive->DirectoryListBox->SetDirectory(folder));
        archive->DirectoryListBoxClick(archive->DirectoryListBox);
        return archive;
    }
    std::vector<String> FilesIn(const String& folder)
    {
        return FindFiles(folder, "*");
    }

    std::unique_ptr<TfrmMain> main;
    String work;
};

TEST_F(RunWindowsTest, ArchiveCopiesTheFilesOfACalculatedRunAndLogsThem)
{
    Calculate(1); // location with a groundwater-level series, no irrigation
    const String target = dir.file("archives");
    ForceDirectories(target);
    auto archive = Archive(1, target);
    EXPECT_EQ(archive->Caption(), "RavuzAVEDE - Archive Run: 1");
    EXPECT_EQ(archive->edtArchiveDirectory->Text(), target);
    archive->btnArchive->Click();

    const String folder = JoinPath(target, "Projects_Run1");
    const std::vector<String> copied = {"1.qmi", "1.bot", "1.sum", "1.out", "1.log", "Brimvek.met"};
    std::vector<String> expectedLog = {"Archiving to " + folder};
    for (const String& name : copied) {
        expectedLog.push_back("Copied " + name);
        EXPECT_EQ(quelmtest::ReadFileBytes(JoinPath(folder, name)), quelmtest::ReadFileBytes(JoinPath(work, name)))
            << name;
    }
    expectedLog.push_back("FINISHED");
    EXPECT_EQ(LogLines(archive.get()), expectedLog);
    EXPECT_EQ(FilesIn(folder).size(), copied.size());
    EXPECT_EQ(BoxTexts(), std::vector<String>{"Finished archiving."});
    EXPECT_EQ(archive->btnClose->Caption(), "Close");
    EXPECT_EQ(archive->edtArchiveDirectory->Text(), folder);

    // the same run into the same folder again: asked first, Cancel changes nothing
    auto again = Archive(1, target);
    boxes.Clear();
    boxes.Answer("Cancel");
    quelmtest::WriteFileBytes(JoinPath(folder, "extra.txt"), "kept");
    again->btnArchive->Click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "The archive directory '" + folder + "' already exists.\r\rOverwrite existing files ?");
    EXPECT_TRUE(LogLines(again.get()).empty());
    EXPECT_TRUE(FileExists(JoinPath(folder, "extra.txt")));

    // OK empties the folder first and says how many files went
    boxes.Clear();
    boxes.Answer("OK");
    again->btnArchive->Click();
    const std::vector<String> log = LogLines(again.get());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "Deleted 7 file(s)");
    EXPECT_EQ(log[1], "Archiving to " + folder);
    EXPECT_FALSE(FileExists(JoinPath(folder, "extra.txt")));
    EXPECT_EQ(FilesIn(folder).size(), copied.size());
}

TEST_F(RunWindowsTest, ArchiveTakesBoundaryAndIrrigationFilesOnlyWhereTheRunHasThem)
{
    struct Case {
        int run;
        std::vector<String> files;
    };
    const Case cases[] = {
        {1, {"1.qmi", "1.bot", "1.sum", "Brimvek.met"}},      // groundwater-level series, no irrigation
        // automatic irrigation reads no irrigation file
        {3, {"3.qmi", "3.sum", "Olvasto.met"}}, // flux boundary, automatic sprinkler irrigation
        {4, {"4.qmi", "4.sum", "Brimvek.met"}}, // Cauchy boundary, automatic sprinkler irrigation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        std::vector<String> names;
        for (const auto& file : TfrmArchiveDirectory::RunFiles(c.run))
            if (file.Essential)
                names.push_back(file.Name);
        EXPECT_EQ(names, c.files);
    }
}

TEST_F(RunWindowsTest, ArchiveOfARunThatWasNeverCalculatedIsReportedIncomplete)
{
    DeleteAllRunFiles(3, "stopped");
    const String target = dir.file("archives");
    ForceDirectories(target);
    auto archive = Archive(3, target);
    archive->btnArchive->Click();
    const String folder = JoinPath(target, "Projects_Run3");
    auto missing = [&](const String& name) { return "\"" + JoinPath(work, name) + "\" does not exist"; };
    EXPECT_EQ(LogLines(archive.get()),
              (std::vector<String>{"Archiving to " + folder, "Could not copy 3.qmi !!! " + missing("3.qmi"),
                                   "Could not copy 3.sum !!! " + missing("3.sum"),
                                   "Could not copy Olvasto.met !!! " + missing("Olvasto.met"), "FINISHED"}));
    EXPECT_EQ(BoxTexts(), (std::vector<String>{"Archive of this run is missing one or more essential files.\r" +
                                                   missing("3.qmi"),
                                               "Finished archiving with errors."}));
}

// The first, second, ... write of an archive fails in turn, as a disk that fills, turns
// read-only or fails, or a target folder that vanished: every file in the archive is a whole
// copy, the log and the message say which file failed and why.
TEST_F(RunWindowsTest, ArchiveOntoAFailingDiskLeavesOnlyWholeCopies)
{
    Calculate(1);
    const std::vector<String> copied = {"1.qmi", "1.bot", "1.sum", "1.out", "1.log", "Brimvek.met"};
    int archives = 0;
    const int errors[] = {ENOSPC, EROFS, EIO, ENOENT};
    for (int kind = 0; kind < 4; ++kind) {
        const int error = errors[kind];
        bool struck = true;
        for (int step = 1; struck; ++step) {
            SCOPED_TRACE(String(std::strerror(error)) + ", write step " + std::to_string(step));
            ASSERT_LT(step, 60) << "the archive never got through";
            if (!quelmtest::RunsFaultStep(kind, 4, step))
                continue;
            const String target = dir.file("archives" + std::to_string(++archives));
            ForceDirectories(target);
            auto archive = Archive(1, target);
            boxes.Clear();
            {
                TFileWriteFault fault(step, error);
                archive->btnArchive->Click();
                struck = fault.Struck();
            }
            const String folder = JoinPath(target, "Projects_Run1");
            if (struck && !DirectoryExists(folder)) { // the folder's making failed: named with the cause
                ASSERT_EQ(boxes.Count(), 1);
                EXPECT_EQ(BoxTexts()[0], "The archive folder \"" + folder + "\" could not be made: " +
                                             std::strerror(error) + ".\rNothing was archived.");
                continue;
            }
            for (const auto& entry : fs::directory_iterator(FileNameToOs(folder).SystemPath())) {
                const String name = FileNameFromOs(entry.path().filename().string());
                ASSERT_NE(std::find(copied.begin(), copied.end(), name), copied.end()) << name;
                EXPECT_EQ(quelmtest::ReadFileBytes(entry.path().string()), quelmtest::ReadFileBytes(JoinPath(work, name)))
                    << name;
            }
            if (!struck) {
                EXPECT_EQ(FilesIn(folder).size(), copied.size());
                EXPECT_EQ(BoxTexts(), std::vector<String>{"Finished archiving."});
                break;
            }
            const std::vector<String> log = LogLines(archive.get());
            const bool named = std::any_of(log.begin(), log.end(), [&](const String& line) {
                return line.find("Could not copy") == 0 && line.find(folder) != String::npos &&
                       line.find(std::strerror(error)) != String::npos;
            });
            EXPECT_TRUE(named) << log.size();
            ASSERT_EQ(boxes.Count(), 2);
            EXPECT_NE(BoxTexts()[0].find(folder), String::npos) << BoxTexts()[0];
            EXPECT_NE(BoxTexts()[0].find(std::strerror(error)), String::npos) << BoxTexts()[0];
        }
    }
}

// An archive that failed, made again from the same window (whose list shows the archive folder by
// then): it goes where the first meant to, not into a folder of the same name inside it.
TEST_F(RunWindowsTest, ArchiveAgainAfterAFailureWritesWhereTheFirstMeantTo)
{
    Calculate(1);
    const String target = dir.file("archives");
    ForceDirectories(target);
    auto archive = Archive(1, target);
    const String folder = JoinPath(target, "Projects_Run1");
    {
        TFileWriteFault fault(3, EIO);
        archive->btnArchive->Click();
        ASSERT_TRUE(fault.Struck());
    }
    EXPECT_EQ(archive->edtArchiveDirectory->Text(), folder);
    boxes.Clear();
    boxes.Answer("OK");
    archive->btnArchive->Click();
    EXPECT_FALSE(DirectoryExists(JoinPath(folder, "Projects_Run1")));
    EXPECT_EQ(FilesIn(folder), (std::vector<String>{"1.bot", "1.log", "1.out", "1.qmi", "1.sum", "Brimvek.met"}));
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Finished archiving.");
    EXPECT_NE(LogLines(archive.get()).back().find("FINISHED"), String::npos);
}

// A target folder on a read-only file system, and one that was removed after it was chosen:
// the archive folder cannot be made, and the message names it with the cause (not each copy
// with a folder that is not there); nothing is left behind, and with the cause gone the same
// window archives the run.
TEST_F(RunWindowsTest, ArchiveIntoAReadOnlyOrVanishedFolderNamesTheFolderAndWorksOnceTheCauseIsGone)
{
    Calculate(1);
    const struct {
        const char* name;
        const char* cause;
    } cases[] = {{"vanished", "No such file or directory"}, {"read-only", "Read-only file system"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const String target = dir.file(String("archives-") + c.name);
        ForceDirectories(target);
        auto archive = Archive(1, target);
        std::optional<quelmtest::ReadOnlyMount> readOnly;
        if (String(c.name) == "read-only") {
            readOnly.emplace(FileNameToOs(target).SystemPath());
            if (!readOnly->Mounted())
                QUELM_SKIP_ROOT_ONLY() << "no read-only file system can be mounted here: " << readOnly->Problem();
        } else {
            RemoveDir(target);
        }
        boxes.Clear();
        archive->btnArchive->Click();
        const String folder = JoinPath(target, "Projects_Run1");
        const String why = "The archive folder \"" + folder + "\" could not be made: " + c.cause;
        EXPECT_EQ(BoxTexts(), std::vector<String>{why + ".\rNothing was archived."});
        EXPECT_EQ(LogLines(archive.get()), std::vector<String>{why});
        EXPECT_FALSE(DirectoryExists(folder));

        // the cause gone: the same window archives
        if (readOnly)
            ASSERT_TRUE(readOnly->MakeWritable()) << readOnly->Problem();
        else
            ForceDirectories(target);
        boxes.Clear();
        archive->btnArchive->Click();
        EXPECT_EQ(BoxTexts(), std::vector<String>{"Finished archiving."});
        EXPECT_EQ(FilesIn(folder).size(), 6u);
    }
}

TEST_F(RunWindowsTest, ReportChoiceShowsTheRunReportOfTheCurrentRun)
{
    // a run report needs the kernel's report blocks: a summary file in their form
    ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(1), 0));
    quelmtest::WriteFileBytes(SummaryFilePath(1), "* QUELM REPORT: Project_Summary\r\n* End of QUELM REPORT: "
                                                  "Project_Summary\r\n* QUELM REPORT: Header\r\n*  run one\r\n* End of "
                                                  "QUELM REPORT: Header\r\n* QUELM REPORT: Leaching\r\n* End of QUELM "
                                                  "REPORT: Leaching\r\n");
    TShellExecuteRecorder shell;
    WhenShown<TfrmReportOptions>([](TfrmReportOptions* options) {
        EXPECT_EQ(options->Caption(), "RavuzAVEDE 2.1.2 - Report options");
        EXPECT_EQ(options->ReportOptions->ItemIndex(), TfrmReportOptions::RunReport);
        options->btnOK->Click();
    });
    main->btnReportsClick(main.get());
    ASSERT_EQ(shell.Calls().size(), 1u);
    const String privateTemp = JoinPath(dir.file("tmp"), "quelm-" + std::to_string(geteuid()));
    const String page = quelmtest::ReadFileBytes(JoinPath(privateTemp, "RAVUZAVEDEReport.htm"));
    EXPECT_NE(page.find("*&nbsp;&nbsp;run&nbsp;one<BR>"), String::npos);

    // Cancel shows nothing
    WhenShown<TfrmReportOptions>([](TfrmReportOptions* options) { options->btnCancel->Click(); });
    main->btnReportsClick(main.get());
    EXPECT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(boxes.Count(), 0);
}

// ---------------------------------------------------------------- moving a run

class MoveRunTest : public RunWindowsTest {
protected:
    // The move window for run 2 of project 1, as the main window prepares it.
    std::unique_ptr<TfrmMoveRunToOtherProject> Window()
    {
        std::unique_ptr<TfrmMoveRunToOtherProject> move(New<TfrmMoveRunToOtherProject>(nullptr));
        move->edtRunID->SetText("2");
        move->edtRunName->SetText("Potatoes");
        move->CurrentProjectID = "1";
        move->Show();
        move->FormActivate(move.get());
        return move;
    }
    String ProjectOfRun2() { return Value("SELECT PROJECTID FROM RUNS WHERE RUNID=2"); }
};

TEST_F(MoveRunTest, ListsTheProjectsAndPreselectsTheRunsProject)
{
    auto move = Window();
    EXPECT_EQ(move->Caption(), "RavuzAVEDE 2.1.2 - Move Run to Other Project");
    ASSERT_EQ(move->cbxProjects->Items()->Count(), 2);
    EXPECT_EQ((*move->cbxProjects->Items())[0], "Demonstration project (ID=1)");
    EXPECT_EQ((*move->cbxProjects->Items())[1], "Further demonstration runs (ID=2)");
    EXPECT_EQ(move->cbxProjects->ItemIndex(), 0);
}

TEST_F(MoveRunTest, ClosingMovesOnlyToAnotherChosenProject)
{
    struct Case {
        const char* name;
        int choice; // -1: none
        std::function<void(TfrmMoveRunToOtherProject*)> close;
        const char* answer; // to the cancel confirmation, when asked
        String project;     // of run 2 afterwards
        bool open;          // the window stays open
    };
    const Case cases[] = {
        {"Move without changing the selection", 0, [](auto* m) { m->btnClose->Click(); }, nullptr, "1", false},
        {"Move to the other project", 1, [](auto* m) { m->btnClose->Click(); }, nullptr, "2", false},
        {"close box after choosing another project", 1, [](auto* m) { m->Close(); }, nullptr, "2", false},
        {"Cancel after choosing another project, Yes", 1, [](auto* m) { m->btnCancel->Click(); }, "Yes", "1", false},
        {"Cancel after choosing another project, No", 1, [](auto* m) { m->btnCancel->Click(); }, "No", "1", true},
        {"Cancel with the run's own project: not asked", 0, [](auto* m) { m->btnCancel->Click(); }, nullptr, "1",
         false},
        {"no project chosen: nothing happens", -1, [](auto* m) { m->btnClose->Click(); }, nullptr, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module->dbDatabase->ExecSql("UPDATE RUNS SET PROJECTID=1 WHERE RUNID=2");
        boxes.Clear();
        auto move = Window();
        move->cbxProjects->SetItemIndex(c.choice);
        if (c.answer)
            boxes.Answer(c.answer);
        c.close(move.get());
        Application->ProcessMessages();
        EXPECT_EQ(boxes.Count(), c.answer ? 1 : 0);
        if (c.answer)
            EXPECT_EQ(boxes.Last().Text, "Do you want to cancel moving the run to another project ?");
        EXPECT_EQ(ProjectOfRun2(), c.project);
        EXPECT_EQ(move->Visible(), c.open);
        if (c.open)
            EXPECT_EQ(move->cbxProjects->ItemIndex(), c.choice);
    }
}

// (A window of the same class made and never shown, as one whose making failed used to stay, does
// not take the answer meant for the shown one.)
TEST_F(MoveRunTest, MainWindowShowsTheMovedRunInItsNewProject)
{
    ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(2), 0));
    std::unique_ptr<TfrmMoveRunToOtherProject> hidden(New<TfrmMoveRunToOtherProject>(nullptr));
    WhenShown<TfrmMoveRunToOtherProject>([](TfrmMoveRunToOtherProject* move) {
        EXPECT_EQ(move->edtRunID->Text(), "2");
        move->cbxProjects->SetItemIndex(1);
        move->btnClose->Click();
    });
    main->mnuRunsMoveSelectedRunToOtherProject1->Click();
    EXPECT_EQ(ProjectOfRun2(), "2");
    EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsInteger(), 2);
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 2);
    EXPECT_EQ(boxes.Count(), 0);
}

// A copy of run 2, shown in the list and current, deleted by another user (SQLite's own shell on
// the same file, its foreign keys taking the run's detail rows with it) before each of Copy, Move,
// Archive (before its window and while it is open), Delete Output and the graphs: each says that
// run N was deleted by another user and does nothing else (no copy, no archive folder, the run's
// files left to the one who deleted it); the list is read again without the run, and the window
// stays on its project.
TEST_F(MoveRunTest, WorkOnARunAnotherUserDeletedSaysSoAndReadsTheRunsAgain)
{
    int runId = 0;
    auto deleteElsewhere = [&] {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {ToQString(databaseFile),
                     QStringLiteral("PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON; DELETE FROM RUNS WHERE RUNID=%1;")
                         .arg(runId)});
        ASSERT_TRUE(shell.waitForFinished(30000) && shell.exitCode() == 0) << shell.readAllStandardError().toStdString();
    };
    const struct {
        const char* name;
        const char* consequence;
        std::function<void()> act;
    } cases[] = {
        {"copy", "it cannot be copied", [&] { main->btnCopyClick(nullptr); }},
        {"move", "it cannot be moved",
         [&] {
             WhenShown<TfrmMoveRunToOtherProject>([](TfrmMoveRunToOtherProject* move) {
                 move->cbxProjects->SetItemIndex(1);
                 move->btnClose->Click();
             });
             main->mnuRunsMoveSelectedRunToOtherProject1Click(nullptr);
         }},
        {"archive", "it cannot be archived", [&] { main->mnuRunsArchiveSelectedRunClick(nullptr); }},
        {"archive with its window open", "it cannot be archived",
         [&] {
             WhenShown<TfrmArchiveDirectory>([&](TfrmArchiveDirectory* archive) {
                 deleteElsewhere();
                 archive->btnArchive->Click();
                 archive->btnClose->Click();
             });
             main->mnuRunsArchiveSelectedRunClick(nullptr);
         }},
        {"output deleted", "its output files cannot be deleted", [&] { main->Deleteoutputofselectedrun1Click(nullptr); }},
        {"graphs", "its graphs cannot be shown", [&] { main->mnuUserdefinedgraphsClick(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(2), 0));
        runId = module->CopyCurrentRun();
        const String file = JoinPath(work, IntToStr(runId) + ".qmi");
        quelmtest::WriteFileBytes(file, "x");
        if (String(c.name) != "archive with its window open")
            deleteElsewhere();
        const String others = "SELECT COUNT(*) FROM RUNS WHERE RUNID<>" + IntToStr(runId);
        const String runsBefore = Value(others);
        boxes.Clear();
        Application->Guard(c.act, main.get());
        Application->ProcessMessages();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text,
                  "Run " + IntToStr(runId) + " was deleted by another user, so " + c.consequence + ".");
        EXPECT_EQ(Value(others), runsBefore); // no copy made
        EXPECT_EQ(Value("SELECT COUNT(*) FROM RUNS WHERE RUNID=" + IntToStr(runId)), "0");
        EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsInteger(), 1);
        EXPECT_EQ(ShownRuns(), (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(FileExists(file));
        EXPECT_FALSE(DirectoryExists(JoinPath(work, GetDatabaseName() + "_Run" + IntToStr(runId))));
        DeleteFile(file);
    }
}

// The project chosen in the move window deleted by another user (SQLite's own shell, its runs first)
// while the window is open: the box names the project and the run, the run stays where it was and the
// main window on its project.
TEST_F(MoveRunTest, AMoveToAProjectAnotherUserDeletedSaysSoAndMovesNothing)
{
    ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(2), 0));
    WhenShown<TfrmMoveRunToOtherProject>([&](TfrmMoveRunToOtherProject* move) {
        move->cbxProjects->SetItemIndex(1);
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {ToQString(databaseFile), QStringLiteral("PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON; "
                                                             "DELETE FROM RUNS WHERE PROJECTID=2; "
                                                             "DELETE FROM PROJECTS WHERE PROJECTID=2;")});
        ASSERT_TRUE(shell.waitForFinished(30000) && shell.exitCode() == 0) << shell.readAllStandardError().toStdString();
        move->btnClose->Click();
    });
    main->mnuRunsMoveSelectedRunToOtherProject1Click(nullptr);
    Application->ProcessMessages();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Project 2 was deleted by another user, so run 2 cannot be moved to it.");
    EXPECT_EQ(ProjectOfRun2(), "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID=2"), "0");
    EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsInteger(), 1);
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 2);
}

// A modal window that no step answers fails the test at the deadline and is cancelled, instead of
// waiting for ever.
TEST_F(MoveRunTest, AnUnansweredWindowFailsTheTestAtTheDeadline)
{
    ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(2), 0));
    const std::chrono::milliseconds deadline = quelmtest::ModalAnswerDeadline();
    quelmtest::ModalAnswerDeadline() = std::chrono::milliseconds(300);
    EXPECT_NONFATAL_FAILURE(main->mnuRunsMoveSelectedRunToOtherProject1->Click(),
                            "\"RavuzAVEDE 2.1.2 - Move Run to Other Project\" was left unanswered");
    quelmtest::ModalAnswerDeadline() = deadline;
    EXPECT_EQ(ProjectOfRun2(), "1"); // cancelled: the run stays where it is
    EXPECT_EQ(boxes.Count(), 0);
}

// ---------------------------------------------------------------- the project window

TEST_F(RunWindowsTest, DoubleClickOnAProjectChoosesItAndTheMainWindowOpensIt)
{
    WhenShown<TfrmProjects>([](TfrmProjects* projects) {
        EXPECT_EQ(projects->Caption(), "RavuzAVEDE 2.1.2 - Projects");
        ASSERT_TRUE(dmQuelm->tblProjects->Locate("PROJECTID", Variant(2), 0));
        projects->grdProjects->OnDblClick(projects->grdProjects);
    });
    main->btnProjects->Click();
    EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsInteger(), 2);
    EXPECT_EQ(Value("SELECT PROJECTID FROM PROJECTLAST"), "2");
    EXPECT_EQ(module->tblRuns->RecordCount(), 2);
    EXPECT_NE(main->Caption().find("Project: Further demonstration runs"), String::npos) << main->Caption();
}

// A project's description takes at most what its field holds (255 characters) where it is typed or
// pasted, in the projects window and in the runs wizard: a longer text is cut there, not refused
// with a general SQL error when the project is stored.
TEST_F(RunWindowsTest, AProjectDescriptionIsCutToItsFieldWhereItIsTyped)
{
    const QString longText(300, u'd');
    // pasted with the keys a person presses
    auto paste = [&](TEdit* edit) {
        QGuiApplication::clipboard()->setText(longText);
        QTest::keyClick(edit->Host(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit->Host(), Qt::Key_V, Qt::ControlModifier);
        Application->ProcessMessages();
        return edit->Text();
    };
    std::unique_ptr<TfrmProjects> projects(New<TfrmProjects>(nullptr));
    projects->Show();
    Application->ProcessMessages();
    EXPECT_EQ(paste(projects->edtDescription), String(255, 'd'));
    module->tblProjects->Cancel();
    projects.reset();
    std::unique_ptr<TfrmCreateRunsWizard> wizard(New<TfrmCreateRunsWizard>(nullptr));
    wizard->Show();
    Application->ProcessMessages();
    EXPECT_EQ(paste(wizard->edtProjectName), String(255, 'd'));
}

// A project of 702 runs with four files each is deleted: the database change is stored whole,
// then a window shows the removal of the runs' files; its Cancel stops it, the person reads that
// the files left belong to no run, and a new run later passes over every number whose files stay,
// the files kept.
TEST_F(RunWindowsTest, TheFilesOfADeletedProjectAreRemovedWithProgressAndACancelLeavesAConsistentState)
{
    const String columns = Value("SELECT group_concat(name, ', ') FROM pragma_table_info('RUNS') WHERE name NOT IN "
                                 "('RUNID', 'NAME')");
    module->dbDatabase->ExecSql("WITH RECURSIVE s(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM s WHERE i < 1699) "
                                "INSERT INTO RUNS (RUNID, NAME, " + columns + ") SELECT s.i, 'Run ' || s.i, " +
                                columns + " FROM s, (SELECT * FROM RUNS WHERE RUNID = 4)");
    std::vector<String> runIds;
    for (int id : {4, 5})
        runIds.push_back(IntToStr(id));
    for (int id = 1000; id < 1700; ++id)
        runIds.push_back(IntToStr(id));
    for (const String& id : runIds)
        for (const char* extension : {".qmi", ".sum", ".out", ".log"})
            quelmtest::WriteFileBytes(JoinPath(work, id + extension), "x");
    quelmtest::WriteFileBytes(JoinPath(work, "1.qmi"), "run 1 stays");
    bool progressShown = false, projectsWindowClosable = true;
    String progressText;
    TfrmProjects* projectsWindow = nullptr;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Name() == "frmProjectDeleteProgress" && !progressShown) {
                // cancelled once the files are being removed (a slow machine shows the runs too)
                const String text = static_cast<TLabel*>(Screen->Forms(i)->FindComponent("lblProgress"))->Caption();
                if (text.rfind("The project is deleted.", 0) != 0)
                    continue;
                progressShown = true;
                progressText = text;
                projectsWindowClosable = projectsWindow && projectsWindow->CloseQuery();
                static_cast<TButton*>(Screen->Forms(i)->FindComponent("btnCancel"))->Click();
            }
    });
    poke.start(1);
    WhenShown<TfrmProjects>([&](TfrmProjects* projects) {
        projectsWindow = projects;
        ASSERT_TRUE(dmQuelm->tblProjects->Locate("PROJECTID", Variant(2), 0));
        boxes.Answer("Yes");
        projects->navProjects->BtnClick(nbDelete);
        projects->btnOK->Click();
    });
    main->btnProjects->Click();
    poke.stop();
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(projectsWindowClosable) << "the project window stays while the delete runs under it";
    EXPECT_EQ(progressText.rfind("The project is deleted. Removing its runs' files: 0 of 2808", 0), 0u) << progressText;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 2"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = 2"), 0);
    const std::vector<String> texts = BoxTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "The project and its 702 runs are deleted. Removing their files was stopped: 2808 of their "
                        "2808 files stay in \"" + work + "\". They belong to no run, and a new run never takes the number "
                        "of a run whose files stay.");
    EXPECT_TRUE(FileExists(JoinPath(work, "4.sum")));
    EXPECT_TRUE(FileExists(JoinPath(work, "1.qmi")));
    // the next run passes over the numbers of the deleted runs whose files stay, and they stay
    module->tblRuns->Insert();
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 6);
    module->tblRuns->Cancel();
    for (const char* extension : {".qmi", ".sum", ".out", ".log"})
        EXPECT_TRUE(FileExists(JoinPath(work, String("4") + extension))) << extension;
    EXPECT_TRUE(FileExists(JoinPath(work, "1.qmi")));
}

TEST_F(RunWindowsTest, UnpostedNewProjectIsSavedThroughThePromptOrTheWindowStaysOpen)
{
    bool openAfterNo = false;
    int projectsAfterNo = 0;
    std::vector<String> prompts;
    WhenShown<TfrmProjects>([&](TfrmProjects* projects) {
        // No at the save prompt: nothing saved, the window stays open
        projects->navProjects->BtnClick(nbInsert);
        dmQuelm->tblProjects->FieldByName("DESCRIPTION")->SetAsString("Trial & <error>");
        boxes.Answer("No");
        projects->btnOK->Click();
        openAfterNo = projects->Visible();
        projectsAfterNo = Count("SELECT COUNT(*) FROM PROJECTS");
        prompts = BoxTexts();
        // Yes saves it and the window closes on it
        projects->navProjects->BtnClick(nbInsert);
        dmQuelm->tblProjects->FieldByName("DESCRIPTION")->SetAsString("Trial & <error>");
        boxes.Answer("Yes");
        projects->btnOK->Click();
    });
    main->btnProjects->Click();
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(projectsAfterNo, 2);
    EXPECT_EQ(prompts, std::vector<String>{"Save the changed information ?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PROJECTS"), 3);
    EXPECT_EQ(module->tblProjects->FieldByName("DESCRIPTION")->AsString(), "Trial & <error>");
    EXPECT_EQ(Value("SELECT PROJECTID FROM PROJECTLAST"), module->tblProjects->FieldByName("PROJECTID")->AsString());
    EXPECT_EQ(BoxTexts().back(), "No runs yet in project. Create runs with + button first");
}

} // namespace
