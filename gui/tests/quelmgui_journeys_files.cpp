// quelmgui's files as a person meets them: the file viewer on a run's file, and a project
// database that cannot be written.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

// After the message about the database: the user is offered another file, cancels, and the
// program ends without a connection.
const std::string kNoOtherDatabaseChosen = R"(window ^Open RavuzAVEDE database$
click class=QAbstractButton text=^Cancel$
window ^Error$
text class=QLabel is ^You are not connected to a database
click class=QAbstractButton text=^OK$
)";

class QuelmguiFilesJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};

    fs::path UsersDatabase() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }
};

TEST_F(QuelmguiFilesJourney, TheFileViewerScrollsARunsInputFile)
{
    const journey::JourneyResult result = run.Run(R"(
window ^RavuzAVEDE .*Database:
menu View > Input File
window ^File view of: .*\.qmi$
find name=Memo_File
find class=QScrollBar
shot viewer
click name=btnClose
gone ^File view of:
window ^RavuzAVEDE .*Database:
)" + kExitConfirmed);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
}

TEST_F(QuelmguiFilesJourney, AReadOnlyDatabaseIsNamedWhenTheProgramStarts)
{
    // the user's database is read-only: named at the start, before anything is written, and the
    // user is asked for another file (cancelled here: the program ends without a connection)
    fs::create_directories(UsersDatabase().parent_path());
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, UsersDatabase());
    fs::permissions(UsersDatabase(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const journey::JourneyResult result = run.Run(R"(
window ^Error$
text class=QLabel is cannot be written
text class=QLabel is \Q)" + UsersDatabase().string() + R"(\E
click class=QAbstractButton text=^OK$
)" + kNoOtherDatabaseChosen);
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    EXPECT_EQ(result.exitStatus, 1) << result.Describe(); // ended for want of a database, not aborted
    EXPECT_EQ(result.standardError.find("readonly database"), std::string::npos) << result.Describe();
}

// The user's database path is no regular file (a link to a share that is not mounted, a link
// loop, a FIFO, a folder, a link to a device): the start names the path and why, offers the choice
// of another file (cancelled here), and leaves the path as it was; no demo database is put there.
TEST_F(QuelmguiFilesJourney, ADatabasePathThatIsNoFileIsNamedAndLeftAsItWas)
{
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* why;
    } cases[] = {
        {"link to an unmounted share", [](const fs::path& p) { fs::create_symlink("/mnt/not-mounted/Projects.vantor", p); },
         "symbolic link whose target does not exist"},
        {"link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, "loop"},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "FIFO"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "folder"},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "device"},
    };
    for (const auto& c : cases) {
        journey::Journey start{QUELMGUI_PROGRAM};
        const fs::path database = start.Home() / ".local/share/quelm/Projects.vantor";
        fs::create_directories(database.parent_path());
        c.make(database);
        const auto kind = fs::symlink_status(database).type();
        const fs::path target = fs::is_symlink(database) ? fs::read_symlink(database) : fs::path();
        const journey::JourneyResult result = start.Run(R"(
window ^Error$
text class=QLabel is \Q)" + database.string() + R"(\E
text class=QLabel is )" + c.why + R"(
shot path-is-no-file
click class=QAbstractButton text=^OK$
)" + kNoOtherDatabaseChosen);
        EXPECT_FALSE(result.driverFailed || result.timedOut) << c.what << result.Describe();
        EXPECT_EQ(result.exitStatus, 1) << c.what << result.Describe();
        EXPECT_EQ(fs::symlink_status(database).type(), kind) << c.what;
        if (!target.empty())
            EXPECT_EQ(fs::read_symlink(database), target) << c.what;
        EXPECT_FALSE(fs::exists(database.string() + ".part")) << c.what;
    }
}

} // namespace
