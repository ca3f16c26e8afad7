// A calculation whose kernel the user stops: the run is stored as not calculated with words that
// say it was stopped, the runs calculated before it keep their results, and the calculation ends.
#include "CommonUnits/GeneralUnits/tests/kernel_run_fixture.h"

#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"

#include "platform/rtl/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class StoppedRunsTest : public KernelRunDataModuleTest {
protected:
    void SetUp() override
    {
        KernelRunDataModuleTest::SetUp();
        // every run takes a moment, so that the stop comes while the kernel runs
        setenv("QUELMMODEL_DELAY_MS", "300", 1);
    }
    void TearDown() override
    {
        unsetenv("QUELMMODEL_DELAY_MS");
        KernelRunDataModuleTest::TearDown();
    }
    // A run's results, error text and selection as stored.
    String RunState(int runId)
    {
        return Value("SELECT RESULTSSUMMARY || '|' || RESULTSDETAILED || '|' || RESULTSREPORT || '|' || "
                     "COALESCE(MODELERRORTEXT, '') || '|' || SELECTEDFOREXECUTION FROM RUNS WHERE RUNID=" +
                     IntToStr(runId));
    }
};

} // namespace

TEST_F(StoppedRunsTest, AStoppedRunIsNotCalculatedAndTheRunsBeforeItKeepTheirResults)
{
    const String untouched = RunState(3);
    module->dbDatabase->ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION='Yes' WHERE RUNID IN (1, 2, 3)");
    module->tblRuns->Refresh();
    TdmQuelm::TCalculationView view;
    std::vector<int> asked; // the runs whose kernel the window was asked about
    view.StopKernel = [&](int runId, unsigned) {
        if (asked.empty() || asked.back() != runId)
            asked.push_back(runId);
        return runId == 2;
    };
    module->CalculateSelectedRuns(view);

    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    EXPECT_EQ(RunState(1), "Available|Available|No|| ");
    const String words = "Run 2 was stopped by the user before the model ended; it is not calculated.";
    EXPECT_EQ(RunState(2), "NotAvailable|NotAvailable|No|" + words + "|Yes");
    EXPECT_FALSE(OutputFileExists(2));
    EXPECT_FALSE(SummaryFileExists(2));
    // the calculation ended at the stop: the third run is as it was, still chosen
    EXPECT_EQ(RunState(3), untouched.substr(0, untouched.rfind('|')) + "|Yes");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Warning);
    EXPECT_EQ(boxes.Last().Text, words);
}

// What the stopped kernel had written cannot be removed (a read-only or failing disk): the person
// is told which files stay and why, and the run is still stored as not calculated.
TEST_F(StoppedRunsTest, AStoppedRunsOutputThatCannotBeRemovedIsNamedWithTheCause)
{
    for (const int error : {EROFS, EIO, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        module->dbDatabase->ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION='Yes' WHERE RUNID IN (1, 2)");
        module->tblRuns->Refresh();
        boxes.Clear();
        std::unique_ptr<TFileDeleteFault> fault;
        TdmQuelm::TCalculationView view;
        view.StopKernel = [&](int runId, unsigned) {
            if (runId != 2)
                return false;
            if (!fault) {
                // what the kernel had written by then, and a disk that now refuses to delete
                WriteStringToFile(OutputFilePath(2), "partial output");
                WriteStringToFile(SummaryFilePath(2), "partial summary");
                fault = std::make_unique<TFileDeleteFault>(1, error);
            }
            return true;
        };
        module->CalculateSelectedRuns(view);
        fault.reset();
        const String words = "Run 2 was stopped by the user before the model ended; it is not calculated.";
        EXPECT_EQ(RunState(2), "NotAvailable|NotAvailable|No|" + words + "|Yes");
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Error);
        const String cause = std::strerror(error);
        EXPECT_EQ(boxes.Last().Text, words + "\rWhat the model had written of it in \"" + GetWorkDir() +
                                         "\" could not be removed: 2.out (" + cause + "), 2.sum (" + cause +
                                         "). It is not the run's output.");
        EXPECT_TRUE(OutputFileExists(2));
        EXPECT_TRUE(SummaryFileExists(2));
    }
}
