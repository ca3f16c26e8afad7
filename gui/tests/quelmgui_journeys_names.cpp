// Names the code page cannot hold, met again: a project database in a folder "Αθήνα" is remembered
// whole for the next start, window titles name it whole, and viewing a run's input file says which
// letters of the run's texts the file could not keep, as the calculation does.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

// First start on a data folder named beyond the code page, exit; the second start, on another
// data folder, opens the database the first remembered, titled whole; View > Input File warns of
// the run texts the file could not keep and shows the file, titled whole too.
TEST(QuelmguiNamesJourney, ADatabaseInAFolderBeyondTheCodePageIsRememberedAndNamedWhole)
{
    journey::Journey run{QUELMGUI_PROGRAM};
    const fs::path data = run.Root() / "home" / "Αθήνα Łódź";
    fs::create_directories(data);
    run.SetEnv("QUELM_DATA_DIR", data.string());
    const std::string database = (data / "Projects.vantor").string();
    const journey::JourneyResult first = run.Run("timeout 60000\nwindow ^RavuzAVEDE .*Database: \\Q" + database +
                                                 "\\E, Project: \nshot first-start\n" + kExitConfirmed);
    ASSERT_EQ(first.exitStatus, 0) << first.Describe();
    ASSERT_TRUE(fs::exists(data / "Projects.vantor")) << first.Describe();

    journey::ChangeDatabase(data / "Projects.vantor", "UPDATE RUNS SET COMMENTS = ?", {"Agrós Łódź"});
    journey::ChangeDatabase(data / "Projects.vantor", "UPDATE PROJECTS SET DESCRIPTION = ?", {"Ωmega Łąki"});
    const fs::path elsewhere = run.Root() / "home" / "elsewhere";
    fs::create_directories(elsewhere);
    run.SetEnv("QUELM_DATA_DIR", elsewhere.string());
    const journey::JourneyResult second = run.Run("timeout 60000\nwindow ^RavuzAVEDE .*Database: \\Q" + database +
                                                  "\\E, Project: Ωmega Łąki$\n" + R"(shot second-start
timeout 30000
menu View > Input File
window ^Warning$
text class=QLabel is ^Run \d+: The input file holds the characters of the Western code page only; each other character is written as "\?":
text class=QLabel is COMMENTS: U\+0141, U\+017A$
shot input-file-warning
click class=QAbstractButton text=^OK$
window ^File view of: \Q)" + data.string() + R"(/\EProjects/\d+\.qmi$
shot input-file
close
gone ^File view of:
)" + kMainWindow + kExitConfirmed);
    EXPECT_EQ(second.exitStatus, 0) << second.Describe();
    EXPECT_FALSE(fs::exists(elsewhere / "Projects.vantor")) << second.Describe();
}

} // namespace
