// The command-line driver and the defaults file, run as a user would run them.
#include "platform/testing/quelm_test_locations.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using plotwell_test::drawing;
using plotwell_test::log_lines;
using plotwell_test::work_folder;

namespace {
// Runs the built program through the shell and checks its exit code, log and error text, then
// draws in process to check the defaults in xy_def.set. The arguments reach the shell unquoted, so
// a test can redirect with 2>. A run that does not exit normally gives -1, which no exit code
// equals.
int run(const std::string& arguments)
{
    // the program's path quoted for the shell: the build folder may lie in a folder named with spaces
    std::string program = "'";
    // A quote in the path closes the quoted string, adds an escaped quote and reopens it: it's
    // becomes 'it'\''s'.
    for (const char c : std::string(PLOTWELL_RENDER_EXE))
        program += c == '\'' ? std::string("'\\''") : std::string(1, c);
    int status = std::system((program + "' " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(CommandLineDriver, WritesTheLogAndReportsRefusals)
{
    work_folder folder;
    folder.write("d.dat", "1 2\n2 3\n");
    EXPECT_EQ(run("--log out.log --page 800x600 xy d.dat 2> err.txt"), 0);
    std::string log = folder.read("out.log");
    // The searched line is 21 characters with its newline, so it must end the log.
    EXPECT_EQ(log.rfind("gr_close_workstation\n"), log.size() - 21);
    EXPECT_EQ(log_lines(log, "gr_polyline").size(), 1u);
    EXPECT_NE(log.find("gr_set_viewport 0 0 800 600"), std::string::npos);

    EXPECT_EQ(run("--log out2.log xy -c missing.set d.dat 2> err.txt"), 1);
    EXPECT_EQ(folder.read("err.txt"), "Cannot open missing.set\n");
    EXPECT_EQ(run("--page 0x5 xy d.dat 2> err.txt"), 2);
}

TEST(DefaultsFile, IsReadFromTheSettingsFolderBeforeEveryCall)
{
    work_folder folder;
    quelmtest::TempDir settings;
    quelmtest::WriteFileBytes(settings.file("xy_def.set"), "XY_COLUMNS 1,3\nLINE_WIDTH 2\n");
    folder.write("d.dat", "1 2 30\n2 3 40\n");
    drawing d("xy d.dat");
    d.ps.app.settings_folder = settings.str();
    ASSERT_TRUE(d.run()) << d.error;
    // Without the defaults the three columns of d.dat would give two series, so one series on
    // column 3 shows that xy_def.set was read.
    EXPECT_EQ(d.ps.series_count, 1);
    EXPECT_EQ(d.ps.y_column[0], 3);
    EXPECT_EQ(d.ps.line_width, 2);

    // An unknown command in the defaults refuses the drawing, though the call itself is unchanged.
    quelmtest::WriteFileBytes(settings.file("xy_def.set"), "NO_SUCH_THING\n");
    drawing bad("xy d.dat");
    bad.ps.app.settings_folder = settings.str();
    EXPECT_FALSE(bad.run());
    EXPECT_EQ(bad.error, "command NO_SUCH_THING is not recognized or has no effect\n");
}
