// The one reading of a typed number. Each row's value is what the text means by the rules of a
// number typed into the program (a full stop before the fraction, commas grouping the digits of
// the whole part by threes, a sign, an exponent, blanks around it), written by hand.
#include "platform/rtl/TypedNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TypedRow {
    const char* text;
    bool number;
    double value;
    const char* why; // a part of the refusal's reason
};

const TypedRow kPointRows[] = {
    {"1,000", true, 1000, ""},
    {"1,500.25", true, 1500.25, ""},
    {"12,345", true, 12345, ""},
    {"12,345,678.5", true, 12345678.5, ""},
    {"7.25", true, 7.25, ""},
    {"123.5", true, 123.5, ""},
    {"-0.25", true, -0.25, ""},
    {" 7", true, 7, ""},
    {"7 ", true, 7, ""},
    {"\t-7\t", true, -7, ""},
    {"+3", true, 3, ""},
    {"1e5", true, 1e5, ""},
    {"-2.5E-3", true, -2.5e-3, ""},
    {".5", true, 0.5, ""},
    {"5.", true, 5, ""},
    {"1e-99999", true, 0, ""},
    // a comma that groups no three digits: no number (it was dropped, and "2,5" read as 25)
    {"2,5", false, 0, "groups thousands by threes"},
    {"1,23,456", false, 0, "groups thousands by threes"},
    {"1234,567", false, 0, "groups thousands by threes"},
    {",500", false, 0, "groups thousands by threes"},
    {"1,500,", false, 0, "groups thousands by threes"},
    {"1.234,5", false, 0, "before the decimal separator \".\" only"},
    {"1.5.2", false, 0, "stands twice"},
    {"1.5+1.25", false, 0, "\"+\" cannot stand"},
    {"12 kg", false, 0, "a blank stands inside it"},
    {"0x10", false, 0, "\"x\" cannot stand"},
    {"1e", false, 0, "has no digits"},
    {"e5", false, 0, "cannot begin a number"},
    {"+-3", false, 0, "cannot begin a number"},
    {"-", false, 0, "no digit"},
    {"", false, 0, "blanks"},
    {"  ", false, 0, "blanks"},
    {"inf", false, 0, "cannot begin"},
    {"7,5e3", false, 0, "groups thousands by threes"},
    {"1e5,000", false, 0, "before the decimal separator"},
};

// The same texts where a program set the decimal comma and the full stop as thousand separator.
const TypedRow kCommaRows[] = {
    {"1,000", true, 1, ""},
    {"2,5", true, 2.5, ""},
    {"1.234,5", true, 1234.5, ""},
    {"12.345", true, 12345, ""},
    {"7.25", false, 0, "groups thousands by threes"},
    {"1,500.25", false, 0, "before the decimal separator \",\" only"},
    {"-0,25", true, -0.25, ""},
};

void ExpectRows(const TypedRow* rows, size_t count, TNumberSeparators separators)
{
    for (size_t i = 0; i < count; ++i) {
        const TypedRow& row = rows[i];
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        double value = -1;
        String why;
        const NumberRead read = ReadTypedNumber(row.text, value, &why, separators);
        if (row.number) {
            EXPECT_EQ(read, NumberRead::Ok) << why;
            EXPECT_DOUBLE_EQ(value, row.value);
            EXPECT_FALSE(PlainTypedNumber(row.text, separators).empty());
        } else {
            EXPECT_EQ(read, NumberRead::NotANumber);
            EXPECT_EQ(value, 0);
            EXPECT_NE(why.find(row.why), String::npos) << why;
            EXPECT_TRUE(PlainTypedNumber(row.text, separators).empty());
        }
    }
}

} // namespace

TEST(TypedNumbers, EachTextMeansOneNumberOrIsRefusedWithWhy)
{
    ExpectRows(kPointRows, std::size(kPointRows), TNumberSeparators{'.', ','});
    ExpectRows(kCommaRows, std::size(kCommaRows), TNumberSeparators{',', '.'});
}

// The plain form is what a reader of the C locale takes: written back with a full stop, the
// thousand separators gone, a "+" dropped.
TEST(TypedNumbers, ThePlainFormIsWrittenWithAFullStop)
{
    EXPECT_EQ(PlainTypedNumber("+1,500.25", {'.', ','}), "1500.25");
    EXPECT_EQ(PlainTypedNumber(" -1.234,5 ", {',', '.'}), "-1234.5");
    EXPECT_EQ(PlainTypedNumber("1E5", {'.', ','}), "1e5");
}

TEST(TypedNumbers, ANumberBeyondTheLargestDoubleIsRefusedWithItsSign)
{
    double value = 0;
    String why;
    EXPECT_EQ(ReadTypedNumber("1e400", value, &why, {'.', ','}), NumberRead::OutOfRange);
    EXPECT_EQ(value, std::numeric_limits<double>::infinity());
    EXPECT_NE(why.find("beyond the largest number"), String::npos);
    EXPECT_EQ(ReadTypedNumber("-1e400", value, nullptr, {'.', ','}), NumberRead::OutOfRange);
    EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
}

// The separators are the program's settings, never the user's locale.
TEST(TypedNumbers, TheCurrentSeparatorsAreTheFormatSettings)
{
    const TFormatSettings saved = FormatSettings();
    double value = 0;
    EXPECT_EQ(ReadTypedNumber("1,500.25", value), NumberRead::Ok);
    EXPECT_EQ(value, 1500.25);
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    EXPECT_EQ(ReadTypedNumber("1.500,25", value), NumberRead::Ok);
    EXPECT_EQ(value, 1500.25);
    FormatSettings() = saved;
    EXPECT_EQ(TypedNumberRefusal("2,5", "why"), "\"2,5\" is no number here: why");
}
