// Folders made and removed under the faults a disk gives: each folder made is a write step of the
// file layer and each removal a delete step, so that the tables of the writers can fail them.
// Judged by the file system read back after each step: a folder tree is made whole or not at all,
// a removal that fails leaves the folder, and a file that cannot be made for want of its folder
// names the folder and the cause.
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Every entry below a folder, as paths relative to it, sorted.
std::vector<std::string> FolderTree(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

String FolderFaultMessage(const std::function<void()>& write)
{
    try {
        write();
    } catch (const EInOutError& e) {
        return e.Message();
    }
    return String();
}

} // namespace

// ForceDirectories of three missing levels and CreateDir of one, the Nth step failing for every
// N and each error: the tree is as it was or whole, the error is the one the disk gave, and a
// file written into the folder afterwards names the folder and that cause.
TEST(FolderFaults, AFolderTreeIsMadeWholeOrNotAtAllAndItsCauseIsToldAtTheNextWrite)
{
    quelmtest::TempDir dir;
    quelmtest::WriteFileBytes(dir.file("kept.txt"), "kept");
    const struct {
        const char* name;
        String top; // the first level made
        String folder; // code-page text: "ö" is one byte here, two on disk
        std::function<bool(const String&)> make;
        int steps;
    } makers[] = {
        {"ForceDirectories", dir.str() + "/K\xF6ln", dir.str() + "/K\xF6ln/a/b",
         [](const String& f) { return ForceDirectories(f); }, 3},
        {"CreateDir", dir.str() + "/one", dir.str() + "/one", [](const String& f) { return CreateDir(f); }, 1},
    };
    const std::vector<std::string> before = FolderTree(dir.path());
    for (const auto& maker : makers) {
        for (const int error : {ENOSPC, EIO, EROFS}) {
            for (int step = 1; step <= maker.steps + 1; ++step) {
                SCOPED_TRACE(std::string(maker.name) + ", " + std::strerror(error) + ", step " + std::to_string(step));
                bool made = false;
                bool struck = false;
                int madeError = 0;
                {
                    TFileWriteFault fault(step, error);
                    made = maker.make(maker.folder);
                    madeError = errno;
                    struck = fault.Struck();
                    EXPECT_EQ(fault.Steps(), std::min(step, maker.steps));
                }
                EXPECT_EQ(made, !struck);
                if (made) {
                    EXPECT_TRUE(DirectoryExists(maker.folder));
                    EXPECT_EQ(FolderNotMadeReason(maker.folder), "");
                    fs::remove_all(FileNameToOs(maker.top).SystemPath());
                    EXPECT_EQ(FolderTree(dir.path()), before);
                    continue;
                }
                EXPECT_EQ(madeError, error);
                EXPECT_EQ(FolderTree(dir.path()), before); // no level of it stays
                const String file = maker.folder + "/x.qmi";
                const String message = FolderFaultMessage([&] { WriteStringToFile(file, "x"); });
                EXPECT_EQ(message, "Cannot create file \"" + file + "\": the folder \"" + maker.folder +
                                       "\" could not be made: " + std::strerror(error));
            }
        }
    }
    // a tree made once the cause is gone needs no step and tells nothing
    ASSERT_TRUE(ForceDirectories(makers[0].folder));
    {
        TFileWriteFault fault(1, ENOSPC);
        EXPECT_TRUE(ForceDirectories(makers[0].folder));
        EXPECT_EQ(fault.Steps(), 0);
    }
    EXPECT_EQ(FolderNotMadeReason(makers[0].folder), "");
}

// RemoveDir is a delete step: a failing one keeps the folder and gives the disk's error.
TEST(FolderFaults, AFolderWhoseRemovalFailsStays)
{
    quelmtest::TempDir dir;
    const String folder = dir.file("empty");
    ASSERT_TRUE(CreateDir(folder));
    for (const int error : {EROFS, EIO, EACCES}) {
        TFileDeleteFault fault(1, error);
        EXPECT_FALSE(RemoveDir(folder));
        EXPECT_EQ(errno, error);
        EXPECT_TRUE(fault.Struck());
        EXPECT_TRUE(DirectoryExists(folder));
    }
    EXPECT_TRUE(RemoveDir(folder));
    EXPECT_FALSE(DirectoryExists(folder));
}

// The private temporary folder that cannot be made: a file written there names it and the cause.
TEST(FolderFaults, APrivateTempFolderThatCannotBeMadeIsNamedWithItsCause)
{
    quelmtest::TempDir dir;
    const char* earlier = std::getenv("TMP");
    const std::string kept = earlier ? earlier : "";
    setenv("TMP", dir.str().c_str(), 1);
    for (const int error : {ENOSPC, EIO, EROFS}) {
        SCOPED_TRACE(std::strerror(error));
        String folder;
        {
            TFileWriteFault fault(1, error);
            folder = GetPrivateTempDir();
            EXPECT_TRUE(fault.Struck());
        }
        EXPECT_FALSE(DirectoryExists(folder));
        const String page = folder + "Report.htm";
        EXPECT_EQ(FolderFaultMessage([&] { WriteStringToFile(page, "<p>"); }),
                  "Cannot create file \"" + page + "\": the folder \"" + ExcludeTrailingPathDelimiter(folder) +
                      "\" could not be made: " + std::strerror(error));
    }
    const String folder = GetPrivateTempDir();
    EXPECT_TRUE(DirectoryExists(folder));
    WriteStringToFile(folder + "Report.htm", "<p>");
    if (earlier)
        setenv("TMP", kept.c_str(), 1);
    else
        unsetenv("TMP");
}

// A real read-only file system as the judge of the faults above: the same words and no level made.
TEST(FolderFaults, AReadOnlyDiskRefusesTheTreeWithTheSameWords)
{
    quelmtest::TempDir dir;
    const std::string where = dir.file("ro");
    fs::create_directory(where);
    if (::mount("quelm-test", where.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        QUELM_SKIP_ROOT_ONLY() << "no read-only file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{where};
    const String folder = where + "/a/b";
    EXPECT_FALSE(ForceDirectories(folder));
    EXPECT_EQ(errno, EROFS);
    EXPECT_TRUE(fs::is_empty(where));
    const String file = folder + "/1.qmi";
    EXPECT_EQ(FolderFaultMessage([&] { WriteStringToFile(file, "x"); }),
              "Cannot create file \"" + file + "\": the folder \"" + folder + "\" could not be made: " +
                  std::strerror(EROFS));
}
