// What a run does to the file its output replaces, judged by the file system (the bytes, the kind
// and the permissions of what stands at each name afterwards):
//   - a link to a file stays a link, and the file it leads to gets the whole new table (a failed
//     run leaves that file as it was);
//   - an earlier file's permissions are kept by the new one;
//   - a file marked read-only is not replaced: the run fails naming it and the file stays;
//   - a file that may be written in a folder that takes no new file gets the whole table (made in
//     the temp folder first), as an unprivileged user would see it.
#include "platform/testing/quelm_test_locations.h"
#include "rowsift/tests/program_run.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kData = "1 10\n2 20\n";
constexpr const char* kTable = "1\t10\n2\t20\n";
constexpr const char* kEarlier = "an earlier run's table\n";

class OutputReplacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        quelmtest::WriteFileBytes(dir.file("data.txt"), kData);
        quelmtest::WriteFileBytes(dir.file("set.txt"), "data.txt 1 2\n");
        quelmtest::WriteFileBytes(dir.file("broken.txt"), "data.txt 1 2\nmissing.txt 1 2\n");
    }

    rowsift_test::program_run run(const char* settings, const std::string& output)
    {
        return rowsift_test::run_program(ROWSIFT_EXE, {settings, "-o", QString::fromStdString(output)}, dir.str());
    }

    static unsigned mode_of(const std::string& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
    }

    quelmtest::TempDir dir;
};

TEST_F(OutputReplacement, ALinkKeepsItsPlaceAndItsFileGetsTheTable)
{
    fs::create_directory(dir.file("real"));
    quelmtest::WriteFileBytes(dir.file("real/table.txt"), kEarlier);
    fs::create_symlink("real/table.txt", dir.file("link.txt"));

    const rowsift_test::program_run failed = run("broken.txt", "link.txt");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("real/table.txt")), kEarlier);

    const rowsift_test::program_run done = run("set.txt", "link.txt");
    ASSERT_EQ(done.status, 0) << done.standard_error;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(fs::read_symlink(dir.file("link.txt")), "real/table.txt");
    EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("real/table.txt")), kTable);
    // no twin stays beside the file or the link
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), fs::directory_iterator()), 1);
}

TEST_F(OutputReplacement, TheEarlierFilesPermissionsAreKept)
{
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        quelmtest::WriteFileBytes(dir.file("out.txt"), kEarlier);
        ASSERT_EQ(::chmod(dir.file("out.txt").c_str(), mode), 0);
        const rowsift_test::program_run done = run("set.txt", "out.txt");
        ASSERT_EQ(done.status, 0) << done.standard_error;
        EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("out.txt")), kTable);
        EXPECT_EQ(mode_of(dir.file("out.txt")), mode);
    }
}

TEST_F(OutputReplacement, AFileMarkedReadOnlyIsNotReplaced)
{
    quelmtest::WriteFileBytes(dir.file("out.txt"), kEarlier);
    ASSERT_EQ(::chmod(dir.file("out.txt").c_str(), 0444), 0);
    const rowsift_test::program_run refused = run("set.txt", "out.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standard_error.find("Cannot open out.txt!"), std::string::npos) << refused.standard_error;
    EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("out.txt")), kEarlier);
    EXPECT_EQ(mode_of(dir.file("out.txt")), 0444u);
}

// Run as an unprivileged user (through setpriv when the tests run as root, whom no folder refuses).
TEST_F(OutputReplacement, AWritableFileInAFolderThatTakesNoNewFileGetsTheTable)
{
    quelmtest::TempDir temp;
    quelmtest::WriteFileBytes(dir.file("out.txt"), kEarlier);
    ASSERT_EQ(::chmod(dir.file("out.txt").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(temp.str().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.str().c_str(), 0555), 0);
    const bool root = ::geteuid() == 0;
    auto unprivileged = [&](const QStringList& words) {
        rowsift_test::run_options options;
        options.temp = temp.str();
        if (!root)
            return rowsift_test::run_program(ROWSIFT_EXE, words, dir.str(), options);
        QStringList all = {"--reuid=65534", "--regid=65534", "--clear-groups", ROWSIFT_EXE};
        all += words;
        return rowsift_test::run_program("setpriv", all, dir.str(), options);
    };
    // the program must be reachable for that user (it is not in every checkout)
    const rowsift_test::program_run probe = unprivileged({});
    if (probe.standard_error.find("Define outputfile") == std::string::npos) {
        ::chmod(dir.str().c_str(), 0755);
        GTEST_SKIP() << "no run as an unprivileged user here: " << probe.standard_error;
    }
    const rowsift_test::program_run done = unprivileged({"set.txt", "-o", "out.txt"});
    const rowsift_test::program_run refused = unprivileged({"set.txt", "-o", "new.txt"});
    ::chmod(dir.str().c_str(), 0755);
    ASSERT_EQ(done.status, 0) << done.standard_error;
    EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("out.txt")), kTable);
    EXPECT_EQ(mode_of(dir.file("out.txt")), 0666u);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 0)
        << "the twin in the temp folder is gone";
    // a new file cannot be made there at all
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standard_error.find("Cannot open new.txt!"), std::string::npos) << refused.standard_error;
    EXPECT_FALSE(fs::exists(dir.file("new.txt")));
}

} // namespace
