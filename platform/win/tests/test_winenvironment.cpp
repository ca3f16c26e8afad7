/*
 * Tests the text expansion of environment variables, the folder used as the Windows folder, the
 * mapping of program names and the program's own path, against the real process environment and
 * disk. Variables belong to the whole process, so the tests that set them in it also clear or
 * restore them. The last test runs this same program a second time as a child, with a variable
 * telling the child from the parent.
 */
#include "platform/win/WinEnvironment.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/System.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ExpandEnvironmentStrings, SetVariablesExpandAndUnsetOnesStay)
{
    setenv("QUELM_T1", "/tmp/a", 1);
    unsetenv("QUELM_UNSET");
    // An unset name keeps both its percent signs, and its closing sign does not open the next
    // name: "%QUELM_UNSET%%QUELM_T1%" gives "%QUELM_UNSET%/tmp/a".
    const struct {
        String text, expected;
    } cases[] = {
        {"%QUELM_T1%", "/tmp/a"},
        {"x%QUELM_T1%y", "x/tmp/ay"},
        {"%QUELM_UNSET%", "%QUELM_UNSET%"},
        {"%QUELM_UNSET%%QUELM_T1%", "%QUELM_UNSET%/tmp/a"},
        {"50%", "50%"},
        {"%%", "%%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEnvironmentStrings(c.text), c.expected) << c.text;
    unsetenv("QUELM_T1");
}

TEST(Environment, ProgramFileAndWindowsFolder)
{
    EXPECT_TRUE(FileExists(GetModuleFileName()));
    quelmtest::TempDir dir;
    // The value has no trailing slash but the answer has one, and the folder exists after the call
    // although the test never made it.
    setenv("QUELM_WINDIR", (dir.str() + "/win").c_str(), 1);
    EXPECT_EQ(GetWindowsDirectory(), dir.str() + "/win/");
    EXPECT_TRUE(DirectoryExists(dir.str() + "/win"));
    unsetenv("QUELM_WINDIR");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied before the setenv below, which may invalidate the pointer getenv returned; after that
    // the pointer is only tested for null.
    String saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    EXPECT_EQ(GetWindowsDirectory(), dir.str() + "/quelm/");
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(ExecutableFileName, WindowsProgramNamesMapToTheInstalledNames)
{
    EXPECT_EQ(ExecutableFileName("Quelmmodel.exe"), "Quelmmodel");
    EXPECT_EQ(ExecutableFileName("/opt/q/rowsift32.exe"), "/opt/q/rowsift");
    EXPECT_EQ(ExecutableFileName("plotwell"), "plotwell");
    EXPECT_EQ(ExecutableFileName("vantorguard.EXE"), "vantorguard");
}

// The program's file as the program names it, from a folder named beyond ASCII (the system's name
// was taken as the program's, so that a program there found none of its files beside it): this
// test program run again from a link to it in such a folder.
TEST(Environment, ProgramFileInAFolderNamedBeyondAscii)
{
    const String folder = FileNameFromOs("Prüf µ");
    // The child stops here, so it never makes a link or forks again.
    if (std::getenv("QUELM_MODULE_FILE_CHILD")) {
        EXPECT_TRUE(FileExists(GetModuleFileName())) << GetModuleFileName();
        EXPECT_NE(GetModuleFileName().find(folder), String::npos) << GetModuleFileName();
        return;
    }
    // readlink writes no terminator; the zeroed extra byte ends the string.
    char self[PATH_MAX + 1] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, PATH_MAX), 0);
    const std::string here = std::string(self).substr(0, std::string(self).rfind('/'));
    const std::string dir = here + "/Prüf µ " + std::to_string(::getpid()), copy = dir + "/again";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // A hard link, since /proc/self/exe would resolve a symbolic link back to the original folder.
    // It must lie on the same file system, hence beside the program.
    if (::link(self, copy.c_str()) != 0) {
        ::rmdir(dir.c_str());
        GTEST_SKIP() << "no link to the test program can be made beside it";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QUELM_MODULE_FILE_CHILD", "1", 1);
        ::execl(copy.c_str(), copy.c_str(), "--gtest_filter=Environment.ProgramFileInAFolderNamedBeyondAscii",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // If waitpid fails, -1 stays, which does not count as a normal exit, so the test fails.
    int status = -1;
    ::waitpid(child, &status, 0);
    ::unlink(copy.c_str());
    ::rmdir(dir.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
