#include "platform/rtl/RegularFiles.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>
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
        const int fd = OpenToReadWithoutWaiting(TOsName::FromSystem(c.path), info);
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

// A file is read whole whatever its size says: files of sizes about the reading steps, one at the
// limit, one past it (refused), and a file that tells the size 0 but holds text (as the kernel's
// own files do), read up to the limit.
TEST(ReadRegularFile, ReadsTheWholeFileUpToTheLimit)
{
    quelmtest::TempDir dir;
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(100000)}) {
        std::vector<std::uint8_t> written(size);
        for (size_t i = 0; i < size; ++i)
            written[i] = std::uint8_t(i * 7 + 1);
        const String path = (dir.path() / ("file" + std::to_string(size))).string();
        {
            std::FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(out);
            if (size)
                ASSERT_EQ(std::fwrite(written.data(), 1, size, out), size);
            std::fclose(out);
        }
        std::vector<std::uint8_t> read;
        ASSERT_TRUE(ReadRegularFile(path, read, 100000)) << size;
        EXPECT_EQ(read, written) << size;
        if (size > 1) {
            String why;
            EXPECT_FALSE(ReadRegularFile(path, read, size - 1, &why)) << size;
            EXPECT_NE(why.find("larger"), String::npos) << why;
        }
    }
    std::vector<std::uint8_t> status;
    ASSERT_TRUE(ReadRegularFile("/proc/self/status", status, size_t(1) << 20));
    EXPECT_EQ(std::string(status.begin(), status.begin() + 5), "Name:");
    EXPECT_GT(status.size(), 100u);
    ASSERT_TRUE(ReadRegularFile("/proc/self/status", status, 3));
    EXPECT_EQ(std::string(status.begin(), status.end()), "Nam");
}
