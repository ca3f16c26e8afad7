// The one way rowsift and plotwell read a number from outside: a table of words and what each
// program reads in them.
#include "common/runtime/outside_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kNo = std::numeric_limits<double>::quiet_NaN();     // no number
constexpr double kBeyond = std::numeric_limits<double>::infinity();  // beyond the double range

struct number_case {
    const char* word;
    double rowsift; // the value, kNo or +-kBeyond
    double plotwell;
};

class OutsideNumbers : public ::testing::TestWithParam<number_case> {};

void expect_read(shared_variant variant, const char* word, double expected)
{
    double value = -1;
    const NumberRead read = read_outside_number(variant, word, value);
    if (std::isnan(expected)) {
        EXPECT_EQ(read, NumberRead::NotANumber) << word;
        EXPECT_EQ(value, 0) << word;
    } else if (std::isinf(expected)) {
        EXPECT_EQ(read, NumberRead::OutOfRange) << word;
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << word;
    } else {
        EXPECT_EQ(read, NumberRead::Ok) << word;
        EXPECT_EQ(value, expected) << word;
    }
}

TEST_P(OutsideNumbers, EachProgramReadsTheWord)
{
    expect_read(shared_variant::rowsift, GetParam().word, GetParam().rowsift);
    expect_read(shared_variant::plotwell, GetParam().word, GetParam().plotwell);
}

INSTANTIATE_TEST_SUITE_P(Table, OutsideNumbers, ::testing::Values(
    number_case{"12", 12, 12},
    number_case{"-12.375", -12.375, -12.375},
    number_case{"+.5", 0.5, 0.5},
    number_case{"-.5e1", -5, -5},
    number_case{"5.", 5, 5},
    number_case{"12abc", 12, 12},                    // the longest numeric beginning
    number_case{"1.2.3", 1.2, 1.2},
    number_case{"1e5x", 1e5, 1e5},
    number_case{"1.5e", 1.5, 1.5},
    number_case{"0x10", 16, 16},                     // hexadecimal, as the C library reads it (plotwell drew 0)
    number_case{"-0x1p3", -8, -8},
    number_case{"0x1p99999", kBeyond, kBeyond},      // beyond the range: no value (plotwell drew 0)
    number_case{"1e99999", kBeyond, kBeyond},        // (rowsift wrote inf, plotwell stopped)
    number_case{"-1e400", -kBeyond, -kBeyond},
    number_case{"1e-99999", 0, 0},                   // below the smallest double: the nearest, 0
    number_case{"4.9e-324", 4.9e-324, 4.9e-324},
    number_case{"1.7976931348623157e308", 1.7976931348623157e308, 1.7976931348623157e308},
    number_case{"12345678901234567890123", 12345678901234567890123.0, 12345678901234567890123.0},
    number_case{" 12", kNo, 12},                     // plotwell passes over leading blanks
    number_case{"\t-3", kNo, -3},
    number_case{"inf", kNo, kNo},                    // starts like no number
    number_case{"nan", kNo, kNo},
    number_case{"-inf", kNo, kNo},
    number_case{"x12", kNo, kNo},
    number_case{"+-1", kNo, kNo},
    number_case{".", kNo, kNo},
    number_case{"-", kNo, kNo},
    number_case{"", kNo, kNo}));

// The grid's reading of a cell: a decimal number that fills the text, nothing else.
TEST(WholeDecimal, ReadsOnlyADecimalNumberThatFillsTheText)
{
    const std::string nines(400, '9');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    const struct {
        std::string text;
        double expected; // the value, kNo or +-kBeyond
    } cases[] = {
        {"12", 12}, {"+12", 12}, {"-12.5", -12.5}, {".5", 0.5}, {"5.", 5}, {"-1.5E-3", -1.5e-3},
        {"1e99999", kBeyond}, {"-1e400", -kBeyond}, {nines, kBeyond},
        {"1e-99999", 0}, {tiny, 0}, {"4.9e-324", 4.9e-324}, {"1e99999999999", kBeyond}, {"-0", -0.0},
        {"9007199254740993", 9007199254740992.0}, {"1e22", 1e22}, {"1e23", 1e23}, {"0.1", 0.1},
        {"123456789012345678901", 123456789012345678901.0}, {"1e0000000000000000000005", 1e5},
        {"0x10", kNo}, {"0x1p3", kNo}, {"inf", kNo}, {"-inf", kNo}, {"nan", kNo}, {"1,5", kNo},
        {" 12", kNo}, {"12 ", kNo}, {"12abc", kNo}, {"1.2.3", kNo}, {"1e", kNo}, {"1e+", kNo},
        {"+-1", kNo}, {"--1", kNo}, {".", kNo}, {"-", kNo}, {"", kNo}, {"e5", kNo},
        {"\xB2", kNo}, {"5\xB0", kNo}, {"\xEF\xBC\x91", kNo}, // superscript two, 5 degrees, a full-width 1
    };
    for (const auto& c : cases) {
        double value = -1;
        const NumberRead read = read_whole_decimal(c.text, value);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(read, NumberRead::NotANumber) << c.text;
            EXPECT_EQ(value, 0) << c.text;
        } else if (std::isinf(c.expected)) {
            EXPECT_EQ(read, NumberRead::OutOfRange) << c.text;
            EXPECT_EQ(value, c.expected) << c.text;
        } else {
            EXPECT_EQ(read, NumberRead::Ok) << c.text;
            EXPECT_EQ(value, c.expected) << c.text;
        }
    }
    // a text that is a part of a longer one: the reading stops at its end
    double value = 0;
    EXPECT_EQ(read_whole_decimal(std::string_view("12345", 2), value), NumberRead::Ok);
    EXPECT_EQ(value, 12);
}

} // namespace
