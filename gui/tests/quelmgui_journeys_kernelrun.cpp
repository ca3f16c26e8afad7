// quelmgui's calculation and the programs it starts, driven as a person drives them: a kernel that
// hangs (or was stopped with SIGSTOP) stopped with Cancel, Escape or a close box, a kernel that
// shows no progress named in a question; a graph and an export in a data folder whose path holds
// a double quote and a line break; a graph of a metabolite of a metabolite; the archive of a run
// with automatic irrigation.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/MarkedKernels.h"
#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The kernels on this machine whose environment carries the mark, as their pids.
std::vector<pid_t> KernelRunMarkedKernels(const std::string& mark)
{
    return MarkedKernels("QUELM_KERNEL_MARK=" + mark);
}

// Stops (SIGSTOP) the first kernel of the mark, as a person's kill -STOP would, and then makes
// the sign file, for the journey to wait for.
class KernelRunStopper {
public:
    KernelRunStopper(std::string mark, fs::path sign)
        : mark_(std::move(mark)), sign_(std::move(sign)), thread_([this] { Watch(); })
    {
    }
    ~KernelRunStopper()
    {
        done_ = true;
        thread_.join();
    }
    int Stopped() const { return stopped_; }

private:
    void Watch()
    {
        while (!done_ && stopped_ == 0) {
            for (pid_t pid : KernelRunMarkedKernels(mark_))
                if (::kill(pid, SIGSTOP) == 0) {
                    ++stopped_;
                    std::ofstream(sign_) << pid << "\n";
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const std::string mark_;
    const fs::path sign_;
    std::atomic<bool> done_{false};
    std::atomic<int> stopped_{0};
    std::thread thread_;
};

class KernelRunJourney : public ::testing::Test {
protected:
    KernelRunJourney()
    {
        run.SetEnv("QUELM_KERNEL_MARK", mark);
        run.SetEnv("KERNEL_DEADLINE_MS", std::to_string(kKernelMs));
    }

    // see QuelmguiJourney: a calculation on a loaded machine may take long
    static constexpr int kKernelMs = 120000;
    static constexpr int kWithKernelMs = kKernelMs + 60000;

    journey::Journey run{QUELMGUI_PROGRAM};
    const std::string mark = "kernelrun-" + std::to_string(::getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();

    fs::path Database() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }
    // A value of each column of the first row, joined by "|".
    std::string Row(const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(Database(), sql);
        std::string joined;
        for (const std::string& value : rows.empty() ? std::vector<std::string>() : rows[0])
            joined += value + "|";
        return joined;
    }
    std::string RunOneState() const
    {
        return Row("SELECT RESULTSSUMMARY, RESULTSDETAILED, MODELERRORTEXT, SELECTEDFOREXECUTION FROM RUNS "
                   "WHERE RUNID = 1");
    }
};

// Only the first run chosen, then F9.
const std::string kCalculateRunOne = R"(menu Runs > Deselect All Runs for execution
dblclick name=grdRuns at 150,28
key F9
)";

const std::string kStoppedRunOne = R"(window ^Warning$
text class=QLabel is ^Run 1 was stopped by the user before the model ended; it is not calculated\.$
shot stopped_message
click class=QAbstractButton text=^OK$
window ^RavuzAVEDE .*Database:
text name=txtResultsDetailed is ^NotAvailable$
text name=txtResultsSummary is ^NotAvailable$
shot run_not_calculated
)";

const std::string kRunOneStopped = "NotAvailable|NotAvailable|Run 1 was stopped by the user before the model "
                                   "ended; it is not calculated.|Yes|";

// "Export to file ..." of User Defined Graphs under a name typed into the save dialog, in the
// home folder; waits for the file.
std::string ExportTo(const std::string& name)
{
    return "click name=btnExport\nwindow ^Save Export as$\nkey Ctrl+A\npace 60\ntype " + name +
           "\npace 0\ntext name=fileNameEdit is ^" + name + "$\nkey Return\nwindow - User Defined Graphs$\nfile ${HOME}/" +
           name + "\n";
}

// User Defined Graphs closed, then the program.
const std::string kCloseGraphsAndExit = "close\ngone - User Defined Graphs$\n" + kMainWindow + kExitConfirmed;

// plotwell's steps: its graph is shown (the picture saved as <shot>.png), then closed.
std::string PlotwellShowsTheGraph(const std::string& shot)
{
    return "\n[plotwell]\nwindow ^plotwell\nshot " + shot + "\ntouch ${QUELM_JOURNEY_OUT}/graph-shown\nclose\n";
}

std::string KernelRunFileText(const fs::path& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

// A kernel that hangs for good (deaf to interrupts) while the progress window shows: Cancel
// ends it, the run is stored as not calculated and says it was stopped, and the program goes on.
TEST_F(KernelRunJourney, CancelStopsAHangingKernel)
{
    run.SetEnv("QUELMMODEL_FAIL", "hang");
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateRunOne + R"(
window - Calculating$
text name=lblRun is ^Calculating run 1: 
shot progress
click name=btnCancel
)" + kStoppedRunOne + kExitConfirmed);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(RunOneState(), kRunOneStopped);
    EXPECT_EQ(KernelRunMarkedKernels(mark), std::vector<pid_t>{});
}

// A kernel stopped with SIGSTOP: Escape in the progress window asks, No goes on; the progress
// window's close box asks again, No; the main window's close box asks, Yes ends the kernel for
// good and the program is not closed.
TEST_F(KernelRunJourney, EscapeAndTheCloseBoxesAskToStopAKernelStoppedBySigstop)
{
    run.SetEnv("QUELMMODEL_FAIL", "hang");
    fs::create_directories(run.Home());
    KernelRunStopper stopper(mark, run.Home() / "kernel-stopped");
    const std::string question = "window ^Confirm$\ntext class=QLabel is ^Stop the calculation of run 1\\? The run will "
                                 "not be calculated\\.$\n";
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateRunOne + R"(
window - Calculating$
file ${HOME}/kernel-stopped
key Escape
)" + question + R"(shot escape_question
click class=QAbstractButton text=^No$
window - Calculating$
close
)" + question + R"(click class=QAbstractButton text=^No$
window ^RavuzAVEDE .*Database:
close
)" + question + "click class=QAbstractButton text=^Yes$\n" + kStoppedRunOne + kExitConfirmed);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(stopper.Stopped(), 1) << result.Describe();
    EXPECT_EQ(RunOneState(), kRunOneStopped);
    EXPECT_EQ(KernelRunMarkedKernels(mark), std::vector<pid_t>{});
}

// Makes the sign file once the first kernel of the mark has ended (a zombie shows no environment,
// so it counts as ended), for the journey to wait for.
class KernelRunEndWatcher {
public:
    KernelRunEndWatcher(std::string mark, fs::path sign)
        : mark_(std::move(mark)), sign_(std::move(sign)), thread_([this] { Watch(); })
    {
    }
    ~KernelRunEndWatcher()
    {
        done_ = true;
        thread_.join();
    }

private:
    void Watch()
    {
        bool seen = false;
        while (!done_) {
            const bool running = !KernelRunMarkedKernels(mark_).empty();
            if (seen && !running) {
                std::ofstream(sign_) << "ended\n";
                return;
            }
            seen = seen || running;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const std::string mark_;
    const fs::path sign_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Three runs chosen, F9, a kernel of 2.5 s: Escape asks to stop run 1, and the question is
// answered Yes only after that kernel has ended by itself. Run 1 keeps its results, the person
// reads that it had finished, and runs 2 and 3 are not calculated (they stay chosen).
TEST_F(KernelRunJourney, AYesToStopAnsweredAfterTheKernelEndedStopsTheBatchAfterThatRun)
{
    run.SetEnv("QUELMMODEL_DELAY_MS", "2500");
    fs::create_directories(run.Home());
    KernelRunEndWatcher watcher(mark, run.Home() / "kernel-ended");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(key F9
window Multiple run options$
click class=QAbstractButton text=^OK$
window - Calculating$
text name=lblRun is ^Calculating run 1: 
key Escape
window ^Confirm$
text class=QLabel is ^Stop the calculation of run 1\? The run will not be calculated\.$
timeout ${KERNEL_DEADLINE_MS}
file ${HOME}/kernel-ended
timeout 10000
click class=QAbstractButton text=^Yes$
window ^Information$
text class=QLabel is ^Run 1 had finished before the stop was answered: it is calculated and its results are kept\. The calculation stops here: the selected runs after it are not calculated\.$
shot stop_after_the_end
click class=QAbstractButton text=^OK$
window ^RavuzAVEDE .*Database:
gone - Calculating$
)" + kExitConfirmed, {}, kWithKernelMs);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Row("SELECT RESULTSSUMMARY, SELECTEDFOREXECUTION FROM RUNS WHERE RUNID = 1"), "Available| |");
    for (const char* id : {"2", "3"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Row(std::string("SELECT SELECTEDFOREXECUTION, MODELERRORTEXT FROM RUNS WHERE RUNID = ") + id),
                  "Yes||");
        EXPECT_FALSE(fs::exists(run.Home() / ".local/share/quelm/Projects" / (std::string(id) + ".qmi")));
    }
    EXPECT_EQ(KernelRunMarkedKernels(mark), std::vector<pid_t>{});
}

// A run whose number SQLite holds but 32 bits do not: the database is named with the run when it
// opens and not opened, so nothing is calculated; the program ends, with status 1 (its start could
// not finish).
TEST_F(KernelRunJourney, ARunNumberBeyond32BitsIsNamedAtOpenAndNothingIsCalculated)
{
    fs::create_directories(Database().parent_path());
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    journey::ChangeDatabase(Database(), "UPDATE RUNS SET RUNID = 4294967296 WHERE RUNID = 3");
    const journey::JourneyResult result = run.Run(R"(
window ^Error$
text class=QLabel is Run 4294967296 \(RUNS\.RUNID\)
shot run_number_beyond_32_bits
click class=QAbstractButton text=^OK$
)");
    EXPECT_EQ(result.exitStatus, 1) << result.Describe();
    EXPECT_EQ(Row("SELECT COUNT(*) FROM RUNS WHERE RUNID = 4294967296"), "1|");
    EXPECT_FALSE(fs::exists(run.Home() / ".local/share/quelm/Projects/1.qmi"));
}

// A kernel that changes none of its files for the stall period (made short here) is named in a
// question that offers to stop it; Yes stops it.
TEST_F(KernelRunJourney, AKernelWithoutProgressIsNamedAndStoppedOnRequest)
{
    run.SetEnv("QUELMMODEL_FAIL", "hang");
    run.SetEnv("QUELM_KERNEL_STALL_MS", "1500");
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateRunOne + R"(
window - Calculating$
timeout 30000
window ^Confirm$
text class=QLabel is ^The model Quelmmodel calculating run 1 has not changed its files for \d+ s; it may hang\.
shot stall_question
click class=QAbstractButton text=^Yes$
timeout 10000
)" + kStoppedRunOne + kExitConfirmed);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(RunOneState(), kRunOneStopped);
    EXPECT_EQ(KernelRunMarkedKernels(mark), std::vector<pid_t>{});
}

// The data folder's path holds a double quote, a line break and a blank: the kernel calculates,
// plotwell draws the graph of the run, and rowsift exports its data under a name with a quote.
TEST_F(KernelRunJourney, GraphAndExportInADataFolderWithAQuoteAndALineBreak)
{
    const fs::path data = run.Root() / "home" / "data \"q\"\nnext line";
    fs::create_directories(data);
    run.SetEnv("QUELM_DATA_DIR", data.string());
    // (the file dialog reads double quotes as a list of names: none can be typed into a name)
    const std::string name = "it's x.txt";
    const journey::JourneyResult result = run.Run("timeout 60000\n" + kMainWindow + "timeout ${KERNEL_DEADLINE_MS}\n" +
                                                      kCalculateRunOne + R"(text name=txtResultsDetailed is ^Available$
timeout 10000
menu Graphs > User Defined Graphs...
window - User Defined Graphs$
dblclick name=DBgrdVariables at 150,28
click name=btnGraph
file ${QUELM_JOURNEY_OUT}/graph-shown
window - User Defined Graphs$
)" + ExportTo(name) + kCloseGraphsAndExit + PlotwellShowsTheGraph("plotwell"),
                                                  {}, kWithKernelMs);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(result.ShowedWindow("plotwell", "plotwell")) << result.Describe();
    const std::string text = KernelRunFileText(run.Home() / name);
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 2) << result.Describe();
}

// Run 1's substance is a parent with a metabolite that has a metabolite of its own. In User
// Defined Graphs a substance variable is chosen and the parent's data exported; the last
// substance's box is ticked with the keyboard (its row becomes the current one) and its data
// exported; then the middle substance's box is ticked with the mouse while the last row stays
// current, and the graph drawn: it is the middle substance's, the others went off.
TEST_F(KernelRunJourney, GraphsAndExportsOfAMetaboliteAndAMetaboliteOfAMetabolite)
{
    const journey::JourneyResult result = run.Run(kMainWindow + "timeout ${KERNEL_DEADLINE_MS}\n" + kCalculateRunOne +
                                                      R"(text name=txtResultsDetailed is ^Available$
timeout 10000
menu Graphs > User Defined Graphs...
window - User Defined Graphs$
click name=DBgrdCategories at 100,47
dblclick name=DBgrdVariables at 150,28
shot substances_parent
)" + ExportTo("parent.txt") + R"(focus name=clbSubstances
key End
key Space
shot substances_second_metabolite
)" + ExportTo("second.txt") + R"(click name=qt_scrollarea_viewport in=clbSubstances at 9,20
shot substances_metabolite
click name=btnGraph
file ${QUELM_JOURNEY_OUT}/graph-shown
window - User Defined Graphs$
)" + kCloseGraphsAndExit + PlotwellShowsTheGraph("plotwell_metabolite"),
                                                  {}, kWithKernelMs);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.ShowedWindow("quelmgui", "^Error$")) << result.Describe();
    const std::string parent = KernelRunFileText(run.Home() / "parent.txt");
    const std::string second = KernelRunFileText(run.Home() / "second.txt");
    EXPECT_GT(std::count(parent.begin(), parent.end(), '\n'), 2) << result.Describe();
    EXPECT_GT(std::count(second.begin(), second.end(), '\n'), 2) << result.Describe();
    EXPECT_NE(parent, second);
    const std::string job = KernelRunFileText(run.Home() / ".local/share/quelm/Projects/UserDefinedGraph.set");
    EXPECT_NE(job.find("_MET1"), std::string::npos) << job;
    EXPECT_EQ(job.find("_MET2"), std::string::npos) << job;
    EXPECT_EQ(job.find("_PARA"), std::string::npos) << job;
}

// Run 3 has automatic irrigation, which reads no irrigation file: calculated and archived from
// Runs > Archive Selected Run..., the archive finishes without errors.
TEST_F(KernelRunJourney, ArchivesARunWithAutomaticIrrigationWithoutErrors)
{
    const journey::JourneyResult result = run.Run(kMainWindow + R"(menu Runs > Deselect All Runs for execution
dblclick name=grdRuns at 150,66
timeout ${KERNEL_DEADLINE_MS}
key F9
text name=txtResultsDetailed is ^Available$
timeout 10000
menu Runs > Archive Selected Run...
window - Archive Run: 3$
click name=btnArchive
window ^Information$
text class=QLabel is ^Finished archiving\.$
shot archived
click class=QAbstractButton text=^OK$
window - Archive Run: 3$
shot archive_log
click name=btnClose
gone - Archive Run: 3$
)" + kMainWindow + kExitConfirmed, {}, kWithKernelMs);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(fs::exists(run.Home() / ".local/share/quelm/Projects/Projects_Run3/3.qmi")) << result.Describe();
}

// Names typed into the export's save dialog are used as typed: a folder named with double quotes
// (which the file dialog reads as a list of names) receives the file, and the replace question
// names that file; a name pasted with a line break is written under that name.
TEST_F(KernelRunJourney, ExportNamesWithQuotesAndLineBreaksAreUsedAsTyped)
{
    fs::create_directories(run.Home() / "\"Obst\"");
    const std::string typeIntoSaveDialog = "click name=btnExport\nwindow ^Save Export as$\nkey Ctrl+A\npace 60\n"
                                           "type ${HOME}/\"Obst\"/x.txt\npace 0\nkey Return\n";
    const journey::JourneyResult result = run.Run(
        kMainWindow + "timeout ${KERNEL_DEADLINE_MS}\n" + kCalculateRunOne + R"(text name=txtResultsDetailed is ^Available$
timeout 10000
menu Graphs > User Defined Graphs...
window - User Defined Graphs$
dblclick name=DBgrdVariables at 150,28
)" + typeIntoSaveDialog + R"(window - User Defined Graphs$
file ${HOME}/"Obst"/x.txt
)" + typeIntoSaveDialog + R"(window ^Confirm$
text class=QLabel is ^".*/home/"Obst"/x\.txt" already exists\.
shot replace_question
click class=QAbstractButton text=Yes
window - User Defined Graphs$
click name=btnExport
window ^Save Export as$
key Ctrl+A
clipboard set ${HOME}/line\nbreak.txt
key Ctrl+V
shot name_with_line_break
key Return
window - User Defined Graphs$
)" + ExportTo("after.txt") + kCloseGraphsAndExit,
        {}, kWithKernelMs);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_GT(KernelRunFileText(run.Home() / "\"Obst\"" / "x.txt").size(), 10u) << result.Describe();
    EXPECT_FALSE(fs::exists(run.Home() / "Obst")) << "written where the quotes were dropped";
    EXPECT_GT(KernelRunFileText(run.Home() / "line\nbreak.txt").size(), 10u) << result.Describe();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(run.Home()))
        if (entry.path().filename().string()[0] != '.')
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"\"Obst\"", "after.txt", "line\nbreak.txt"})) << result.Describe();
}

// In a data folder whose name holds letters beyond the code page and a line break, the archive
// window starts in the run's work folder and shows its name whole (the line break as its sign in
// the field of one line), as the main window's title does; the archive goes into that folder.
TEST_F(KernelRunJourney, TheArchiveWindowStartsInTheDataFolderBeyondTheCodePage)
{
    const fs::path data = run.Root() / "home" / "Łódź\nzwei";
    fs::create_directories(data);
    run.SetEnv("QUELM_DATA_DIR", data.string());
    const journey::JourneyResult result = run.Run(R"(window ^RavuzAVEDE .*Database: .*/home/Łódź\nzwei/Projects\.vantor
menu Runs > Archive Selected Run...
window - Archive Run: 1$
text name=edtArchiveDirectory is ^.*/home/Łódź↵zwei/Projects$
shot archive_window
click name=btnArchive
window ^Error$
text name=qt_msgbox_label is ^Archive of this run is missing one or more essential files\.\s".*/home/Łódź\nzwei/Projects/1\.qmi" does not exist$
click class=QAbstractButton text=^OK$
window ^Information$
click class=QAbstractButton text=^OK$
window - Archive Run: 1$
text name=edtArchiveDirectory is ^.*/home/Łódź↵zwei/Projects/Projects_Run1$
shot archive_done
click name=btnClose
gone - Archive Run: 1$
)" + kMainWindow + kExitConfirmed);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(fs::is_directory(data / "Projects" / "Projects_Run1")) << result.Describe();
}
