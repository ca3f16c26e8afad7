// Many settings lines cost what they hold: thousands of lines on one data file run with a few
// open files (the rows beyond the memory budget share one temporary file), give the table a
// direct count of the data says, and leave no temporary file; a temporary file that cannot be
// made is said with its folder. The real program runs; the judge is the table built here from
// the data's own numbers.
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"

#include "rowsift/tests/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kLines = 3000;
constexpr int kRows = 300;

// Runs rowsift in the folder with at most `open_files` files open at once, as in batch use.
rowsift_test::program_run run_rowsift(const std::string& folder, const std::string& temp, rlim_t open_files)
{
    return rowsift_test::run_program(ROWSIFT_EXE, {"set.txt", "-o", "out.txt"}, folder,
                                     {temp, false, open_files, true});
}

TEST(ManySettingsLines, ThousandsOfLinesRunWithAFewOpenFiles)
{
    quelmtest::TempDir dir;
    quelmtest::TempDir temp;
    std::string data;
    for (int r = 1; r <= kRows; ++r)
        data += std::to_string(r) + " " + std::to_string(r * 3) + "\n";
    quelmtest::WriteFileBytes(dir.file("d.txt"), data);
    // line i takes the rows whose first number is divisible by 1 + i % 7: the lines hold different
    // numbers of rows, so the table is padded with "-"
    std::string settings;
    for (int i = 0; i < kLines; ++i)
        settings += "d.txt 1 $2+" + std::to_string(i) + " 1 %" + std::to_string(1 + i % 7) + "\n";
    quelmtest::WriteFileBytes(dir.file("set.txt"), settings);

    const rowsift_test::program_run run = run_rowsift(dir.str(), temp.str(), 32);
    ASSERT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");

    std::vector<std::vector<int>> taken(kLines);
    for (int i = 0; i < kLines; ++i)
        for (int r = 1; r <= kRows; ++r)
            if (r % (1 + i % 7) == 0)
                taken[static_cast<size_t>(i)].push_back(r);
    std::string table;
    for (int row = 0; row < kRows; ++row) {
        for (int i = 0; i < kLines; ++i) {
            const std::vector<int>& rows = taken[static_cast<size_t>(i)];
            const std::string tab = i == 0 ? "" : "\t";
            if (static_cast<size_t>(row) < rows.size()) {
                const int r = rows[static_cast<size_t>(row)];
                table += tab + std::to_string(r) + "\t" + std::to_string(r * 3 + i);
            } else {
                table += tab + "-\t-";
            }
        }
        table += "\n";
    }
    const std::string output = quelmtest::ReadFileBytes(dir.file("out.txt"));
    EXPECT_EQ(output.size(), table.size());
    EXPECT_TRUE(output == table) << "the table differs from the one the data gives";
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "a temporary file stayed in " << temp.str();
}

TEST(ManySettingsLines, ATemporaryFileThatCannotBeMadeIsSaidWithItsFolder)
{
    quelmtest::TempDir dir;
    std::string data;
    for (int r = 1; r <= kRows; ++r)
        data += std::to_string(r) + " " + std::string(100, 'x') + "\n";
    quelmtest::WriteFileBytes(dir.file("d.txt"), data);
    std::string settings;
    for (int i = 0; i < 100; ++i)
        settings += i % 2 ? "d.txt 1 2\n" : "d.txt 1 2 1 %2\n"; // 2 MB of rows: more than memory keeps
    quelmtest::WriteFileBytes(dir.file("set.txt"), settings);
    const std::string missing = dir.file("no such folder");
    const rowsift_test::program_run run = run_rowsift(dir.str(), missing, 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standard_error.find("Cannot create a temporary file in " + missing + "/: No such file or directory!"),
              std::string::npos)
        << run.standard_error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

} // namespace
