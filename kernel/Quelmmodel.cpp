// Quelmmodel: the stand-in model kernel. Command line: Quelmmodel <RunID>.qmi, started in the
// work folder. It writes <RunID>.out, .sum and .log, or the error listing <RunID>.err.
//
// Environment switches for testing the calculation road:
//   QUELMMODEL_DELAY_MS=<n>  wait n milliseconds before calculating (a slow run);
//   QUELMMODEL_FAIL=error    end with a model error listing;
//   QUELMMODEL_FAIL=interrupt / interrupt-empty  end as if stopped from the keyboard
//                            (an error file of 12 lines / an empty one);
//   QUELMMODEL_FAIL=silent   end at once without touching any file (an error file of an
//                            earlier run stays);
//   QUELMMODEL_FAIL=hang     print the start line, then hang for good, deaf to SIGINT and
//                            SIGTERM (only a kill ends it);
//   QUELMMODEL_FAIL=disk-full  every write from the output's first block on fails with "No
//                            space left on device", the error listing's too.
#include "kernel/ModelReports.h"
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/System.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: Quelmmodel <RunID>.qmi\n");
        return 2;
    }
    std::signal(SIGINT, OnInterrupt);

    quelmmodel::RunOptions options;
    options.interrupted = &g_interrupted;
    // a delay that is no number of milliseconds (or one beyond a day) is none
    if (const char* delay = std::getenv("QUELMMODEL_DELAY_MS"))
        if (ReadWholeNumber(delay, options.delayMilliseconds, 0, 86400000) != NumberRead::Ok)
            options.delayMilliseconds = 0;
    if (const char* fail = std::getenv("QUELMMODEL_FAIL"))
        options.failMode = fail;
    try {
        return quelmmodel::RunModel(FileNameFromOs(argv[1]), options);
    } catch (const std::exception& e) {
        WriteStandardError(String("Quelmmodel: ") + e.what());
        return 1;
    }
}
