#include "platform/rtl/RegularFiles.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The open that the file readers share: a FIFO nobody writes does not hold it; what the file is
// comes with the descriptor; reads wait for their bytes again once asked to.
TEST(OpenToReadWithoutWaiting, TellsWhatTheFileIsWithoutWaitingForAWriter)
{
    quelmtest::TempDir dir;
    const std::string regular = dir.file("Gr\xC3\xBC\xC3\x9F" "e.txt"), fifo = dir.file("pipe");
    quelmtest::WriteFileBytes(regular, "12 34\n");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        bool opens;
        bool isFifo;
    } cases[] = {{regular, true, false}, {fifo, true, true}, {dir.file("missing"), false, false}};
    for (const auto& c : cases) {
        struct stat info {};
        const auto start = std::chrono::steady_clock::now();
        const int fd = OpenToReadWithoutWaiting(c.path, info);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.path;
        ASSERT_EQ(fd >= 0, c.opens) << c.path;
        if (fd < 0) {
            EXPECT_EQ(errno, ENOENT);
            continue;
        }
        EXPECT_EQ(S_ISFIFO(info.st_mode), c.isFifo) << c.path;
        EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ReadBlocking(fd);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ::close(fd);
    }
}
