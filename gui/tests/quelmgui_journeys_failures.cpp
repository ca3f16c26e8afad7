// quelmgui when something outside it fails: the kernel killed while it calculates a run.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/MarkedKernels.h"
#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

// Kills (kill -9) the first kernel whose environment carries the mark, as a person or the
// out-of-memory killer would, and counts it.
class FailuresKernelKiller {
public:
    explicit FailuresKernelKiller(std::string mark) : mark_("QUELM_KILL_MARK=" + std::move(mark)), thread_([this] { Watch(); }) {}
    ~FailuresKernelKiller()
    {
        stop_ = true;
        thread_.join();
    }
    int Killed() const { return killed_; }

private:
    void Watch()
    {
        while (!stop_ && killed_ == 0) {
            for (pid_t pid : quelmgui_steps::MarkedKernels(mark_))
                if (::kill(pid, SIGKILL) == 0)
                    ++killed_;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const std::string mark_;
    std::atomic<bool> stop_{false};
    std::atomic<int> killed_{0};
    std::thread thread_;
};

} // namespace

// F9 on one run; the kernel is killed while it runs. The user is told how the kernel ended, the
// run's detailed results read Error (never Available) and its error text says what happened; the
// run stays chosen for the next calculation.
TEST(QuelmguiFailuresJourney, AKernelKilledWhileItRunsLeavesTheRunInErrorSayingSo)
{
    journey::Journey run{QUELMGUI_PROGRAM};
    const std::string mark = "journey-" + std::to_string(::getpid());
    run.SetEnv("QUELM_KILL_MARK", mark);
    run.SetEnv("QUELMMODEL_DELAY_MS", "600000"); // runs until it is killed
    FailuresKernelKiller killer(mark);
    const journey::JourneyResult result = run.Run(R"(
window ^RavuzAVEDE .*Database:
menu Runs > Deselect All Runs for execution
dblclick name=grdRuns at 150,28
timeout 120000
key F9
window ^Error$
text class=QLabel is stopped by signal 9
shot killed_message
click class=QAbstractButton text=^OK$
timeout 10000
window ^RavuzAVEDE .*Database:
text name=txtResultsDetailed is ^Error$
text name=txtResultsSummary is ^Error$
shot run_in_error
)" + kExitConfirmed, {}, 180000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(killer.Killed(), 1) << result.Describe();
    const auto rows = journey::QueryDatabase(run.Home() / ".local/share/quelm/Projects.vantor",
                                             "SELECT RESULTSSUMMARY, RESULTSDETAILED, MODELERRORTEXT, "
                                             "SELECTEDFOREXECUTION FROM RUNS WHERE RUNID = 1");
    ASSERT_EQ(rows.size(), 1u) << result.Describe();
    EXPECT_EQ(rows[0][0], "Error");
    EXPECT_EQ(rows[0][1], "Error");
    EXPECT_EQ(rows[0][2], "The model was stopped by signal 9 (Killed) before it ended. The output of this run is not complete.");
    EXPECT_EQ(rows[0][3], "Yes");
}
