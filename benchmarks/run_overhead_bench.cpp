// What a calculation costs beyond the model kernel: F9 on 200 runs of the demo project (the
// main window's command as the person gives it, the options dialog answered at once: results
// reset, input file written, kernel started and waited for with its progress window up, outcome
// stored, window updated) beside the kernel started directly, at the same idle priority as the
// calculation starts it, on the same input files, one after another, in the same process.
// run_overhead_bench [rounds] [demo database] [runs]: F9 on that many runs (default 200), spread
// evenly over the project, the rest not selected (a project of many runs keeps them); "-" as the
// database makes a new demo one.
// run_overhead_bench [rounds] [demo database] [runs] [calculated runs]: the work folder holds
// the four files (input, output, summary, log) of that many other runs besides, as a work
// folder does where many runs were calculated (default none). The rounds alternate between the two ways; the
// median and the best of each are reported, with the ratios, each round's figures, the ratio
// with the kernels' processor time made equal on both ways (the kernel's own time varies
// between two runs on the same files by as much as the calculation adds), and where the
// calculation's own time goes.
#include "benchmarks/BenchInstallation.h"
#include "CommonUnits/GeneralUnits/InputFile.h"
#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"
#include "gui/windows/Main.h"
#include "gui/windows/TfrmMultipleRunOptions_Unit.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinLook.h"
#include "platform/win/WinVersion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int kRuns = 200; // set from the command line

// CPU time of this process (not of the programs it starts) in ms.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of the programs this process started and waited for, in ms.
double ChildrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The kernel on "<id>.qmi" in the work folder, as a shell starts it at the lowest priority
// (the child takes the priority before it runs the program, as the calculation's launcher
// does: set from outside after the start, the program's own start-up would run at this
// program's priority and win over the calculation on a loaded machine); false when it failed.
bool RunKernelDirectly(const String& kernel, const String& folder, int runId)
{
    const String input = IntToStr(runId) + ".qmi";
    // the system's names, made before the child runs: it shares this memory until it executes
    const TOsName osKernel = FileNameToOs(kernel), osFolder = FileNameToOs(folder), osInput = FileNameToOs(input);
    char* argv[] = {const_cast<char*>(osKernel.SystemChars()), const_cast<char*>(osInput.SystemChars()), nullptr};
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::setpriority(PRIO_PROCESS, 0, 19);
        if (::chdir(osFolder.SystemChars()) == 0)
            ::execve(osKernel.SystemChars(), argv, environ);
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TQApplication app(argc, argv);
    ApplyStandardLook(); // the look quelmgui starts with: its controls paint as the user's do
    const int rounds = BenchCount(argc, argv, 1, 5, "run_overhead_bench");
    kRuns = BenchCount(argc, argv, 3, kRuns, "run_overhead_bench");
    TBenchInstallation installation(argc > 2 && std::string(argv[2]) != "-" ? argv[2] : nullptr);

    const String kernel = GetKernelExeName();
    if (!FileExists(kernel)) {
        std::fprintf(stderr, "run_overhead_bench: no kernel at %s\n", kernel.c_str());
        return 1;
    }
    std::unique_ptr<TdmQuelm> module(New<TdmQuelm>(nullptr));
    if (!module->dbDatabase->Connected()) {
        std::fprintf(stderr, "run_overhead_bench: the demo database did not open\n");
        return 1;
    }
    std::unique_ptr<TfrmMain> window(New<TfrmMain>(nullptr));
    window->Show();
    Application->ProcessMessages();

    // the runs in the project: the demo's own and copies of its first
    TTable* runs = dmQuelm->tblRuns;
    runs->First();
    while (runs->RecordCount() < kRuns) {
        runs->First();
        dmQuelm->CopyCurrentRun();
    }
    // the runs calculated: spread over the project; only they are selected
    std::vector<int> ids;
    const int step = std::max(1, runs->RecordCount() / kRuns);
    for (int row = 0; row < runs->RecordCount() && int(ids.size()) < kRuns; row += step)
        ids.push_back(runs->RowValue(row, runs->FieldByName("RUNID")->Index()).toInt());
    String idList;
    for (int id : ids)
        idList += (idList.empty() ? "" : ",") + IntToStr(id);
    auto selectOnlyThese = [&] {
        dmQuelm->dbDatabase->ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION = CASE WHEN RUNID IN (" + idList +
                                     ") THEN 'Yes' ELSE ' ' END WHERE (RUNID IN (" + idList +
                                     ")) <> (UPPER(SELECTEDFOREXECUTION) = 'YES')");
        runs->Refresh();
    };
    const String workDir = GetWorkDir();
    int otherRuns = 0;
    if (argc > 4 && ReadWholeNumber(argv[4], otherRuns, 0, 1000000) != NumberRead::Ok) {
        std::fprintf(stderr, "run_overhead_bench: the calculated runs must be a whole number from 0 to 1000000\n");
        return 2;
    }
    for (int i = 0; i < otherRuns; ++i)
        for (const char* ext : {".qmi", ".out", ".sum", ".log"})
            WriteStringToFile(JoinPath(workDir, IntToStr(100000000 + i) + ext), String());

    // F9 as the person gives it, with the multiple-run dialog's choice made at once
    auto pressF9 = [&] {
        if (kRuns > 1)
            QTimer::singleShot(0, [] {
                for (int i = 0; i < Screen->FormCount(); ++i)
                    if (auto* options = dynamic_cast<TfrmMultipleRunOptions*>(Screen->Forms(i))) {
                        options->rgWindowType->SetItemIndex(rwMinimized);
                        options->cbxStopOnError->SetChecked(true);
                        options->btnOK->Click();
                    }
            });
        window->CalculateSelectedRuns1->Click();
    };

    // a program that does nothing, started and waited for both ways: the launcher's own cost
    const String nothing = "/bin/true";
    constexpr int kStarts = 20;
    QElapsedTimer startTimer;
    startTimer.start();
    for (int i = 0; i < kStarts; ++i)
        RunAndWait(nothing, {}, workDir, 1);
    const double launcherStartMs = startTimer.nsecsElapsed() / 1e6 / kStarts;
    startTimer.restart();
    for (int i = 0; i < kStarts; ++i)
        RunKernelDirectly(nothing, workDir, 0);
    const double directStartMs = startTimer.nsecsElapsed() / 1e6 / kStarts;

    std::vector<double> calculated, calculatedCpu, calculatedKernelCpu, direct, directKernelCpu, inputFiles, kernelStarts,
        stores, paints;
    for (int round = 0; round < rounds; ++round) {
        auto calculate = [&] {
            selectOnlyThese();
            window->UpdateControlState();
            Application->ProcessMessages();
            QElapsedTimer timer;
            timer.start();
            const double cpu = CpuMs(), kernelCpu = ChildrenCpuMs();
            pressF9();
            calculated.push_back(timer.nsecsElapsed() / 1e6);
            calculatedCpu.push_back(CpuMs() - cpu);
            calculatedKernelCpu.push_back(ChildrenCpuMs() - kernelCpu);
            for (int id : ids)
                if (!FileExists(JoinPath(workDir, IntToStr(id) + ".sum")))
                    std::fprintf(stderr, "run_overhead_bench: run %d gave no summary\n", id);
        };
        auto directly = [&] {
            QElapsedTimer timer;
            timer.start();
            const double kernelCpu = ChildrenCpuMs();
            for (int id : ids)
                if (!RunKernelDirectly(kernel, workDir, id))
                    std::fprintf(stderr, "run_overhead_bench: the kernel failed on run %d\n", id);
            direct.push_back(timer.nsecsElapsed() / 1e6);
            directKernelCpu.push_back(ChildrenCpuMs() - kernelCpu);
        };
        if (round % 2 == 0) {
            calculate();
            directly();
        } else {
            directly();
            calculate();
        }
        // the parts of a run outside the kernel, each alone: the input files, and the
        // kernel started by the launcher instead of directly
        QElapsedTimer timer;
        timer.start();
        {
            // as the calculation writes them: a station's weather file once for all its runs
            const TdmQuelm::TSideFileBatch sideFiles(*dmQuelm);
            for (int id : ids) {
                runs->Locate("RUNID", Variant(id), 0);
                TInputFile writer(id, JoinPath(workDir, IntToStr(id) + ".qmi"));
                writer.WriteInputFile();
            }
        }
        inputFiles.push_back(timer.nsecsElapsed() / 1e6);
        // the outcome stored: a run's results set after its kernel, with the next run's
        // reset in the same transaction (the first run's reset alone)
        timer.restart();
        auto post = [&](int id, const char* value) {
            runs->Locate("RUNID", Variant(id), 0);
            dmQuelm->ConfirmOff();
            runs->Edit();
            runs->FieldByName("RESULTSSUMMARY")->SetAsString(value);
            runs->FieldByName("RESULTSDETAILED")->SetAsString(value);
            runs->FieldByName("MODELERRORTEXT")->SetAsString("");
            dmQuelm->ConfirmOff();
            runs->Post();
        };
        post(ids.front(), "NotAvailable");
        for (size_t i = 0; i < ids.size(); ++i) {
            TdmQuelm::TTransactionScope transaction(dmQuelm->dbDatabase);
            post(ids[i], "Available");
            if (i + 1 < ids.size())
                post(ids[i + 1], "NotAvailable");
            transaction.Commit();
        }
        stores.push_back(timer.nsecsElapsed() / 1e6);
        // the window repainted twice a run
        timer.restart();
        for (size_t i = 0; i < 2 * ids.size(); ++i) {
            window->Invalidate();
            Application->ProcessMessages();
        }
        paints.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        for (int id : ids)
            RunKernel(IntToStr(id) + ".qmi", rwMinimized);
        kernelStarts.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double f9 = Median(calculated), own = Median(direct);
    const double f9Best = *std::min_element(calculated.begin(), calculated.end());
    const double ownBest = *std::min_element(direct.begin(), direct.end());
    std::printf("rounds: %d, runs per round: %d\n", rounds, kRuns);
    std::printf("F9 on %d runs:                         median %8.1f ms, best %8.1f ms\n", kRuns, f9, f9Best);
    std::printf("the kernel directly on the same files: median %8.1f ms, best %8.1f ms\n", own, ownBest);
    // each round's two ways ran side by side: the median of their ratios is least moved by
    // the load that other programs put on the machine in between
    std::vector<double> ratios;
    for (size_t i = 0; i < calculated.size() && i < direct.size(); ++i)
        ratios.push_back(calculated[i] / direct[i]);
    std::printf("ratio (target at most 1.05):                  %8.3f,  of the best %6.3f\n", f9 / own,
                f9Best / ownBest);
    std::printf("median of the rounds' own ratios:             %8.3f\n", Median(ratios));
    // The kernel's own processor time differs between two runs on the same files by a few per
    // cent (the machine's other work, the cores' clocks): as large as the difference measured.
    // Each way's time beyond its kernels' processor time is what it adds to them; F9's ratio
    // with the kernels' time of the direct way in place of its own does not move with the kernel.
    std::vector<double> beyondF9, beyondDirect, evenRatios;
    for (size_t i = 0; i < calculated.size() && i < direct.size(); ++i) {
        beyondF9.push_back(calculated[i] - calculatedKernelCpu[i]);
        beyondDirect.push_back(direct[i] - directKernelCpu[i]);
        evenRatios.push_back((beyondF9.back() + directKernelCpu[i]) / direct[i]);
    }
    std::printf("time beyond the kernels' processor time: F9 median %8.1f ms, directly median %8.1f ms\n",
                Median(beyondF9), Median(beyondDirect));
    std::printf("ratio with the kernels' processor time made equal: median %6.3f\n", Median(evenRatios));
    std::printf("round  F9 wall  kernels' cpu  own cpu | direct wall  kernels' cpu | ratio  made equal\n");
    for (size_t i = 0; i < calculated.size() && i < direct.size(); ++i)
        std::printf("%5zu %8.1f %13.1f %8.1f | %11.1f %13.1f | %5.3f %6.3f\n", i + 1, calculated[i],
                    calculatedKernelCpu[i], calculatedCpu[i], direct[i], directKernelCpu[i], ratios[i], evenRatios[i]);
    std::printf("of which quelmgui's own processor time:       median %8.1f ms\n", Median(calculatedCpu));
    std::printf("the kernels' processor time: in F9 median %8.1f ms, directly median %8.1f ms\n",
                Median(calculatedKernelCpu), Median(directKernelCpu));
    std::printf("each alone: %d input files written:    median %8.1f ms\n", kRuns, Median(inputFiles));
    std::printf("            %d outcomes and resets stored: median %5.1f ms\n", kRuns, Median(stores));
    std::printf("            %d window repaints:        median %8.1f ms\n", 2 * kRuns, Median(paints));
    std::printf("            %d kernels through launcher: median %8.1f ms\n", kRuns, Median(kernelStarts));
    std::printf("a program that does nothing, started and waited for: launcher %.2f ms, directly %.2f ms\n",
                launcherStartMs, directStartMs);
    window->Hide();
    window.reset();
    Application->OnException = nullptr;
    Application->OnIdle = nullptr;
    return 0;
}
