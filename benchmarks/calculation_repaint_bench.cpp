// What the main window's repaints cost a calculation, run by run: the window as F9 leaves it
// between two kernels (on the run status page, in the look quelmgui starts with), invalidated,
// its menus and panels disabled and the kernel's progress window shown, the messages handled
// (the paint the kernel's wait makes), then all of it undone and the messages handled again (the
// paint before the next run). calculation_repaint_bench [rounds] [demo database]: each round
// times 20 such runs; the median and the spread of the rounds' processor time (and wall time)
// per run are reported.
#include "benchmarks/BenchInstallation.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"
#include "gui/windows/Main.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinLook.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Processor time of this process in ms.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TQApplication app(argc, argv);
    ApplyStandardLook();
    const int rounds = BenchCount(argc, argv, 1, 5, "calculation_repaint_bench");
    TBenchInstallation installation(argc > 2 ? argv[2] : nullptr);

    std::unique_ptr<TdmQuelm> module(New<TdmQuelm>(nullptr));
    if (!module->dbDatabase->Connected()) {
        std::fprintf(stderr, "calculation_repaint_bench: the demo database did not open\n");
        return 1;
    }
    std::unique_ptr<TfrmMain> window(New<TfrmMain>(nullptr));
    window->Show();
    Application->ProcessMessages();
    window->PageControl1->SetActivePage(window->tsRunStatus);
    Application->ProcessMessages();

    constexpr int kRuns = 20;
    std::vector<double> cpuMs, wallMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = CpuMs();
        for (int i = 0; i < kRuns; ++i) {
            window->Invalidate();
            window->SetKernelBusy(true);
            Application->ProcessMessages();
            window->SetKernelBusy(false);
            Application->ProcessMessages();
        }
        cpuMs.push_back((CpuMs() - cpu) / kRuns);
        wallMs.push_back(timer.nsecsElapsed() / 1e6 / kRuns);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("rounds: %d of %d runs\n", rounds, kRuns);
    std::printf("a run's repaints, processor time: median %.2f ms (%.2f to %.2f)\n", median(cpuMs),
                *std::min_element(cpuMs.begin(), cpuMs.end()), *std::max_element(cpuMs.begin(), cpuMs.end()));
    std::printf("                  wall time:      median %.2f ms\n", median(wallMs));
    window->Hide();
    window.reset();
    Application->OnException = nullptr;
    Application->OnIdle = nullptr;
    return 0;
}
