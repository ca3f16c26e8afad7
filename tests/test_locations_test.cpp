// A test program finds what it drives in the table of the build folder that holds it, from any
// working folder; a table it cannot use (none above it, or one written for another build folder,
// as in a build folder moved or copied) is refused with a message that names the folders.
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void WriteTable(const fs::path& folder, const std::string& text)
{
    fs::create_directories(folder);
    std::ofstream(folder / "quelm-test-locations.txt", std::ios::binary) << text;
}

} // namespace

TEST(TestLocations, ATableIsUsedOnlyInTheBuildFolderItWasWrittenFor)
{
    quelmtest::TempDir temp;
    // a tree whose path has spaces and letters beyond ASCII
    const fs::path top = temp.path() / "Ablage K\xC3\xB6ln mit Leerzeichen";
    const fs::path build = top / "build";
    const fs::path program = build / "bin";
    const std::string plotwell = (program / "plotwell").string();
    fs::create_directories(program);
    fs::create_directories(top / "original");

    struct Case {
        const char* what;
        std::string table;          // empty: none is written
        const char* problemNames;   // empty: the table is used
    };
    const Case cases[] = {
        {"its own folder", "QUELM_TEST_BUILD_DIR\t" + build.string() + "\nPLOTWELL_EXE\t" + plotwell + "\n", ""},
        {"moved from a folder that is gone", "QUELM_TEST_BUILD_DIR\t" + (top / "gone").string() + "\n", "/gone"},
        {"copied from a folder that is still there", "QUELM_TEST_BUILD_DIR\t" + (top / "original").string() + "\n",
         "/original"},
        {"written by a build that named no folder", "PLOTWELL_EXE\t" + plotwell + "\n", "(not named)"},
        {"no table", "", "or a folder above it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(build / "quelm-test-locations.txt");
        if (!c.table.empty())
            WriteTable(build, c.table);
        const quelmtest::LocationTable table = quelmtest::ReadLocationTable(program);
        if (*c.problemNames == '\0') {
            EXPECT_EQ(table.problem, "");
            EXPECT_EQ(table.paths.at("PLOTWELL_EXE"), plotwell);
        } else {
            EXPECT_NE(table.problem.find(c.problemNames), std::string::npos) << table.problem;
            EXPECT_NE(table.problem.find(c.table.empty() ? program.string() : build.string()), std::string::npos)
                << table.problem;
        }
    }
}

// The table this build wrote serves its own test programs.
TEST(TestLocations, TheBuildsOwnTableServesItsPrograms)
{
    const quelmtest::LocationTable table =
        quelmtest::ReadLocationTable(fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(table.problem, "");
    EXPECT_TRUE(fs::exists(fs::path(table.paths.at("QUELM_SOURCE_DIR")) / "tests" / "test_locations_test.cpp"));
}
