// rowsift's window as a person sees it: a run that goes on comes up with its "Data selection"
// window beside the work, which closes when the run ends, with the table complete.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Opens the writing end of a FIFO once its reader has opened it, waiting at most the deadline.
int open_fifo_for_writing(const fs::path& fifo, std::chrono::seconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void write_rows(int fd, int from, int to)
{
    std::string rows;
    for (int i = from; i <= to; ++i)
        rows += std::to_string(i) + " " + std::to_string(i * 10) + "\n";
    ASSERT_EQ(::write(fd, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
}

TEST(RowsiftWindow, ComesUpBesideARunThatGoesOnAndClosesWithIt)
{
    std::signal(SIGPIPE, SIG_IGN); // a reader that ended early fails the test, not the test program
    journey::Journey run{ROWSIFT_EXE};
    const fs::path rows = run.Root() / "rows";
    ASSERT_EQ(::mkfifo(rows.c_str(), 0600), 0);
    const fs::path seen = run.Out() / "seen";
    quelmtest::WriteFileBytes((run.Root() / "set.txt").string(), rows.string() + " 1 2\n");

    // Rows arrive, then nothing until the window has been seen; then the last ones and the end.
    std::thread data([&] {
        const int fd = open_fifo_for_writing(rows, std::chrono::seconds(30));
        ASSERT_GE(fd, 0) << "rowsift did not open its data file";
        write_rows(fd, 1, 25);
        journey::WaitForFile(seen, 30000);
        write_rows(fd, 26, 30);
        ::close(fd);
    });
    const auto result = run.Run(R"(
window ^Data selection$
shot rowsift-running
touch ${QUELM_JOURNEY_OUT}/seen
gone ^Data selection$
)",
                                {(run.Root() / "set.txt").string(), "-o", (run.Root() / "out.txt").string()});
    data.join();
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_TRUE(result.ShowedWindow("rowsift", "Data selection")) << result.Describe();
    std::string table;
    for (int i = 1; i <= 30; ++i)
        table += std::to_string(i) + "\t" + std::to_string(i * 10) + "\n";
    EXPECT_EQ(quelmtest::ReadFileBytes((run.Root() / "out.txt").string()), table);
}

} // namespace
