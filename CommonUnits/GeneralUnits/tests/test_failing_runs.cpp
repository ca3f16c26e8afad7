// When something outside the program fails: a kernel that dies in the middle of a run, and a
// disk that fails at any write of a calculation or a report. The run's record says what
// happened, and no file that looks whole but is not stays behind.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"
#include "CommonUnits/GeneralUnits/tests/kernel_run_fixture.h"

#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/THtmlReport_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/framework/Forms.h"
#include "platform/testing/quelm_test_support.h"

#include <QTimer>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file's bytes without the run's change mark, which every post of the run renews.
std::string FailingRunsSteady(std::string bytes)
{
    const size_t at = bytes.find("* CHANGEDETECTION = ");
    if (at != std::string::npos)
        bytes.erase(at, bytes.find('\n', at) - at);
    return bytes;
}

class FailingRunsTest : public DataModuleTest {
protected:
    quelmtest::ProgramFolderLock programs{quelmtest::ProgramFolderLock::Shared};
    void SetUp() override
    {
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
        work = GetWorkDir();
        SetRunAndWaitPollPeriod(10);
        const fs::path built = fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / "Quelmmodel";
        ASSERT_TRUE(fs::exists(built)) << "no kernel built at " << built;
        if (!fs::exists(fs::symlink_status(FileNameToOs(GetKernelExeName()).SystemPath())))
            fs::create_symlink(fs::canonical(built), FileNameToOs(GetKernelExeName()).SystemPath());
        // one run selected: nothing is asked
        module->dbDatabase->ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION=' ' WHERE RUNID<>1");
        module->dbDatabase->ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION='Yes' WHERE RUNID=1");
        module->tblRuns->Refresh();
    }
    void TearDown() override
    {
        unsetenv("QUELMMODEL_DELAY_MS");
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    String Run(int runId, const String& field)
    {
        return Value("SELECT " + field + " FROM RUNS WHERE RUNID=" + IntToStr(runId));
    }
    // Every run's result fields and selection, as stored.
    String RunStates()
    {
        return Value("SELECT group_concat(RUNID || '|' || RESULTSSUMMARY || '|' || RESULTSDETAILED || '|' || "
                     "RESULTSREPORT || '|' || COALESCE(MODELERRORTEXT, '') || '|' || SELECTEDFOREXECUTION, ';') "
                     "FROM (SELECT * FROM RUNS ORDER BY RUNID)");
    }
    // The files of the work folder with their bytes.
    std::map<std::string, std::string> WorkFiles()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(FileNameToOs(work).SystemPath()))
            files[entry.path().filename().string()] = quelmtest::ReadFileBytes(entry.path().string());
        return files;
    }
    void ClearWorkFolder()
    {
        for (const auto& entry : fs::directory_iterator(FileNameToOs(work).SystemPath()))
            fs::remove_all(entry.path());
    }

    String work;
    TdmQuelm::TCalculationView view;
};

} // namespace

TEST_F(FailingRunsTest, AKernelKilledWhileItWritesIsAFailedRunThatSaysSo)
{
    setenv("QUELMMODEL_DELAY_MS", "20000", 1);
    int killed = 0;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (const pid_t kernel = RunningKernel(false); kernel && !killed) {
            // half of the output stands when the kernel dies
            quelmtest::WriteFileBytes(FileNameToOs(OutputFilePath(1)).SystemBytes(), "* half of the rows\n");
            ::kill(kernel, SIGKILL);
            ++killed;
        }
    });
    poke.start(20);
    module->CalculateSelectedRuns(view);
    poke.stop();
    ASSERT_EQ(killed, 1);
    const String words = "The model was stopped by signal 9 (Killed) before it ended. The output of this run is not complete.";
    EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Error");
    EXPECT_EQ(Run(1, "RESULTSDETAILED"), "Error"); // the half output is never Available
    EXPECT_EQ(Run(1, "MODELERRORTEXT"), words);
    EXPECT_EQ(Run(1, "SELECTEDFOREXECUTION"), "Yes"); // still to be calculated
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Error);
    EXPECT_EQ(boxes.Last().Text, words);
}

// The first, second, ... write of a calculation fails in turn (input file, its side files and
// the run script) until one gets through: each failure is raised with the file and the reason,
// the run is not calculated, the other runs' records stay as they were, and every file in the
// work folder is one that a whole calculation writes, byte for byte.
TEST_F(FailingRunsTest, AWriteOfACalculationThatFailsAtAnyStepLeavesNoFileThatLooksWhole)
{
    // a run with every side file: weather, irrigation and a groundwater level series
    module->dbDatabase->ExecSql("UPDATE RUNS SET RESULTSSUMMARY='NotAvailable', RESULTSDETAILED='NotAvailable', "
                                "RESULTSREPORT='No', MODELERRORTEXT='' WHERE RUNID=1");
    module->tblRuns->Refresh();
    ClearWorkFolder();
    module->CalculateSelectedRuns(view);
    ASSERT_EQ(Run(1, "RESULTSSUMMARY"), "Available") << Run(1, "MODELERRORTEXT");
    std::map<std::string, std::string> whole = WorkFiles();
    for (const char* kernelFile : {"1.out", "1.sum", "1.log"})
        whole.erase(kernelFile);
    ASSERT_TRUE(whole.count("1.qmi") && whole.count("run.sh"));

    const int errors[] = {ENOSPC, EROFS, EIO, ENOENT};
    for (int kind = 0; kind < 4; ++kind) {
        const int error = errors[kind];
        bool struck = true;
        for (int step = 1; struck; ++step) {
            SCOPED_TRACE(std::string(std::strerror(error)) + ", write step " + std::to_string(step));
            ASSERT_LT(step, 60) << "the calculation never got through";
            if (!quelmtest::RunsFaultStep(kind, 4, step))
                continue;
            module->dbDatabase->ExecSql("UPDATE RUNS SET RESULTSSUMMARY='NotAvailable', RESULTSDETAILED='NotAvailable', "
                                        "RESULTSREPORT='No', MODELERRORTEXT='', SELECTEDFOREXECUTION='Yes' WHERE RUNID=1");
            module->tblRuns->Refresh();
            ClearWorkFolder();
            boxes.Clear();
            const String before = RunStates();
            String message;
            {
                TFileWriteFault fault(step, error);
                try {
                    module->CalculateSelectedRuns(view);
                } catch (const Exception& e) {
                    message = e.Message();
                }
                struck = fault.Struck();
            }
            if (!struck) {
                EXPECT_EQ(message, "");
                EXPECT_EQ(Run(1, "RESULTSSUMMARY"), "Available");
                break;
            }
            EXPECT_NE(message.find("\"" + work + "/"), String::npos) << message;
            EXPECT_NE(message.find(std::strerror(error)), String::npos) << message;
            EXPECT_EQ(RunStates(), before);
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(module->tblRuns->State(), dsBrowse);
            for (const auto& [name, bytes] : WorkFiles()) {
                ASSERT_TRUE(whole.count(name)) << name << " is no file of a whole calculation";
                EXPECT_TRUE(FailingRunsSteady(bytes) == FailingRunsSteady(whole[name])) << name << " is not whole";
            }
            EXPECT_FALSE(FileExists(JoinPath(work, "1.out")));
        }
    }
}

TEST_F(FailingRunsTest, AReportPageThatFailsAtAnyStepKeepsTheEarlierPage)
{
    const String earlier = [] {
        THtmlReport report("Failing", "the earlier page");
        report.Save();
        return quelmtest::ReadFileBytes(FileNameToOs(report.FilePath()).SystemBytes());
    }();
    bool struck = true;
    for (int step = 1; struck; ++step) {
        SCOPED_TRACE("write step " + std::to_string(step));
        ASSERT_LT(step, 10);
        THtmlReport report("Failing", "the new page \xe9");
        String message;
        {
            TFileWriteFault fault(step, ENOSPC);
            try {
                report.Save();
            } catch (const Exception& e) {
                message = e.Message();
            }
            struck = fault.Struck();
        }
        const String page = quelmtest::ReadFileBytes(FileNameToOs(report.FilePath()).SystemBytes());
        if (struck) {
            EXPECT_NE(message.find(report.FilePath()), String::npos) << message;
            EXPECT_NE(message.find(std::strerror(ENOSPC)), String::npos) << message;
            EXPECT_EQ(page, earlier);
        } else {
            EXPECT_NE(page.find("the new page"), String::npos);
        }
        for (const auto& entry : fs::directory_iterator(FileNameToOs(ExtractFileDir(report.FilePath())).SystemPath()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}
