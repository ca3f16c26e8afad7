// Numbers of data rows and settings lines read the one way numbers from outside are read: "0x10"
// is 16, a number beyond the range of a double has no value (an expression gives "-" and a numeric
// condition fails, where "inf" was written and the condition held) and is said with its file and
// line; a settings number beyond the range is refused naming the line.
#include "rowsift/row_selection.h"
#include "common/runtime/shared_routines.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class OutsideNumberRows : public ::testing::Test {
protected:
    // Runs the settings in the test's folder; the output, or the fatal message.
    std::string run(const std::string& settings, std::vector<std::string>* warnings = nullptr)
    {
        quelmtest::WriteFileBytes(dir.file("set.txt"), settings);
        data_selection_setup s;
        s.settings = std::fopen(dir.file("set.txt").c_str(), "r");
        s.output_path = dir.file("out.txt");
        s.temp_folder = dir.str();
        if (warnings)
            s.on_warning = [warnings](const std::string& text) { warnings->push_back(text); };
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        std::string result;
        try {
            run_data_selection(std::move(s));
            result = quelmtest::ReadFileBytes(dir.file("out.txt"));
        } catch (const fatal_error_exception& e) {
            result = e.what();
        }
        std::filesystem::current_path(previous);
        return result;
    }

    quelmtest::TempDir dir;
};

TEST_F(OutsideNumberRows, NumbersBeyondTheRangeHaveNoValueAndAreSaid)
{
    quelmtest::WriteFileBytes(dir.file("data.txt"), "1 0x10 5\n2 1e99999 5\n3 -1e400 7\n4 12 1e99999\n5 1e-99999 9\n");
    std::vector<std::string> warnings;
    EXPECT_EQ(run("data.txt 1 $2+1 3 +4\n", &warnings), "1\t17\n2\t-\n3\t-\n5\t1\n");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "line 2 of data.txt: the number 1e99999 lies beyond the range of a double and was taken "
                           "as no number (3 such numbers in all)\n");
    // divisibility reads the whole part, within the range of the whole numbers
    quelmtest::WriteFileBytes(dir.file("whole.txt"), "1 99999999999999999999\n2 12\n");
    warnings.clear();
    EXPECT_EQ(run("whole.txt 1 2 2 %3\n", &warnings), "2\t12\n");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("line 1 of whole.txt"), std::string::npos) << warnings[0];
}

TEST_F(OutsideNumberRows, ComputedValuesBeyondTheRangeAreWrittenAsFormattedAndSaid)
{
    quelmtest::WriteFileBytes(dir.file("data.txt"), "* head\n1 1e308 2\n2 5 2\n3 -1e308 2\n");
    std::vector<std::string> warnings;
    // the second settings line's y is the output's fourth column
    EXPECT_EQ(run("data.txt 1 2\ndata.txt 1 $2*10 3 =2\n", &warnings),
              "1\t1e308\t1\tinf\n2\t5\t2\t50\n3\t-1e308\t3\t-inf\n");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "line 2 of data.txt: the value of $2*10 in column 4 of the output lies beyond the range of "
                           "a double and was written as inf (2 such values in all)\n");
    // a constant of five million digits, shortened in the message (all digits would be a column number)
    const std::string constant = "1" + std::string(5000000, '0') + ".0";
    warnings.clear();
    EXPECT_EQ(run("data.txt ! " + constant + "\n", &warnings), "inf\ninf\ninf\n");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "line 2 of data.txt: the value of " + constant.substr(0, 40) +
                               "... in column 1 of the output lies beyond the range of a double and was written as "
                               "inf (3 such values in all)\n");
    // values within the range say nothing, also where they come near its end
    warnings.clear();
    EXPECT_EQ(run("data.txt 1 $2/10\n", &warnings), "1\t1e+307\n2\t0.5\n3\t-1e+307\n");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(OutsideNumberRows, SettingsNumberBeyondTheRangeIsRefused)
{
    quelmtest::WriteFileBytes(dir.file("data.txt"), "1 2\n");
    EXPECT_EQ(run("data.txt 1 2 2 +1e99999\n"),
              "column 5 in line 1 of rowsift settings file is out of range: +1e99999\n");
    EXPECT_EQ(run("data.txt 1 2 2 =-0x1p99999\n"),
              "column 5 in line 1 of rowsift settings file is out of range: =-0x1p99999\n");
    // a column number of a million digits is shown by its beginning
    EXPECT_EQ(run("data.txt 1 " + std::string(1000000, '7') + "\n"),
              "y column in line 1 of rowsift settings file is out of range: " + std::string(40, '7') + "...\n");
}

} // namespace
