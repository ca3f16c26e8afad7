/*
 * Checks the conversions between numbers and text, the Format directives, the string routines and
 * the assertion errors. Most tests compare a result with a literal; two compare many values with
 * what the C library's printf gives, leaving out the cases where the two differ by rule. The
 * conversions read their separators from settings shared by the whole process, and one test also
 * switches the C locale. Tests that change either one save it first and put it back at the end,
 * since the tests after them expect the decimal point.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct FloatCase {
    double value;
    const char* text;
};

TEST(FloatToStr, GeneralFormatWith15SignificantDigits)
{
    // The table holds both edges of the plain notation: 999999999999999 has 15 digits and stays
    // plain while 1e15 takes an exponent, and 0.0001 stays plain while 1e-5 does not. The sum 0.1
    // + 0.2 is 0.30000000000000004 in binary and shows as 0.3 at 15 digits.
    const FloatCase cases[] = {
        {0, "0"}, {5, "5"}, {-3, "-3"}, {0.5, "0.5"}, {0.25, "0.25"}, {90, "90"},
        {1e-5, "1E-5"}, {2.5e-7, "2.5E-7"}, {0.0001, "0.0001"}, {0.00012, "0.00012"},
        {1e15, "1E15"}, {999999999999999.0, "999999999999999"}, {1e20, "1E20"},
        {3000000000.0, "3000000000"}, {1.0 / 3.0, "0.333333333333333"}, {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"}, {-1.5e-10, "-1.5E-10"}, {123456.789, "123456.789"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// The digits of the general format are those of the exact binary value rounded to the
// precision, whether they come from the shortest round-trip text or the exact expansion.
TEST(FloatToStr, DigitsAreTheExactValueRounded)
{
    // A fixed seed gives the same values on each run, so a failure can be repeated. It must not be
    // zero, as these shifts and xors would then yield zero forever.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; ++i) {
        // Gives 0.1 up to just under 1.1, so x is always positive and its printed text has no sign
        // to shift the digit positions used below.
        const double mantissa = static_cast<double>(next() % 1000000007ull) / 1000000007.0 + 0.1;
        const int scale = static_cast<int>(next() % 41) - 20;
        // Every third value is rounded to four decimals, which mixes numbers of short decimal text
        // with those that need all their digits.
        const double x = (i % 3 == 0 ? std::round(mantissa * 1e4) / 1e4 : mantissa) * std::pow(10.0, scale);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", x);
        // An exact tie at the 16th digit rounds away from zero here, to even in printf.
        char exact[80];
        std::snprintf(exact, sizeof exact, "%.60e", x);
        // In "d.ddd..." the first digit is at index 0 and the second at 2, so index 16 is the 16th
        // significant digit. A 5 there followed only by zeros is an exact tie.
        const std::string tail = std::string(exact).substr(16, 45);
        if (tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5')
            continue;
        // Both texts are read back as numbers because their notation differs, as in 1E20 against
        // 1e+20.
        EXPECT_EQ(std::strtod(FloatToStr(x).c_str(), nullptr), std::strtod(expected, nullptr)) << exact;
    }
    // Rounding half away from zero of values whose shortest text is longer than the precision.
    EXPECT_EQ(FloatToStrF(0.125, ffGeneral, 2, 0), "0.13");
    EXPECT_EQ(FloatToStrF(2.675, ffGeneral, 3, 0), "2.67"); // 2.67499999... in binary
    EXPECT_EQ(FloatToStrF(1.5, ffGeneral, 1, 0), "2");
    // Seventeen digits show the binary error that fifteen hide.
    EXPECT_EQ(FloatToStrF(0.1 + 0.2, ffGeneral, 17, 0), "0.30000000000000004");
}

TEST(FloatToStrF, ExponentFixedAndNumberForms)
{
    // The third argument counts significant digits and the fourth the least digits of the
    // exponent. 1234.5 is an exact tie at four digits and goes up to 1.235; with 0 in the next
    // call the exponent is not padded.
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1.235E+03");
    EXPECT_EQ(FloatToStrF(-0.00012, ffExponent, 3, 0), "-1.20E-4");
    EXPECT_EQ(FloatToStrF(3.14159, ffFixed, 15, 2), "3.14");
    EXPECT_EQ(FloatToStrF(0.0, ffFixed, 8, 1), "0.0");
    EXPECT_EQ(FloatToStrF(0.004, ffFixed, 8, 2), "0.00");
    EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1,234,567.89");
    EXPECT_EQ(FloatToStrF(1e20, ffGeneral, 15, 4), "1E20");
}

TEST(FormatFloat, PicturePatterns)
{
    EXPECT_EQ(FormatFloat("0.00", 3.14159), "3.14");
    // The value .25 is an exact tie at one decimal and rounds away from zero, to .3.
    EXPECT_EQ(FormatFloat("#,##0.0", 1234567.25), "1,234,567.3");
    EXPECT_EQ(FormatFloat("0.###", 2.5), "2.5");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(FormatFloat("0", -0.4), "0");
    EXPECT_EQ(FormatFloat("0.0E+00", 12345.0), "1.2E+04");
    // The part after the semicolon formats negative values and supplies its own marking, so no
    // minus sign is added.
    EXPECT_EQ(FormatFloat("0.0;(0.0)", -2.0), "(2.0)");
}

TEST(Format, DirectivesOfTheFramework)
{
    EXPECT_EQ(Format("%s - %s", {"Quelm", "Main"}), "Quelm - Main");
    // Precision on an integer is a least number of digits, filled with zeros: 5 becomes 05.
    EXPECT_EQ(Format("%.2d-%s-%.4d", {5, "Mar", 2001}), "05-Mar-2001");
    EXPECT_EQ(Format("%5d|%-5d|", {42, 42}), "   42|42   |");
    EXPECT_EQ(Format("%x %.4x", {255, 255}), "FF 00FF");
    EXPECT_EQ(Format("%f %.3f", {2.0, 1.23456}), "2.00 1.235");
    EXPECT_EQ(Format("%g", {0.00001}), "1E-5");
    // Without a precision, %e writes 15 significant digits and at least three exponent digits.
    EXPECT_EQ(Format("%e", {1234.5}), "1.23450000000000E+003");
    // The number before the colon picks the argument, counted from 0.
    EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
    // The star takes the width from the list, ahead of the value: 4 is the width and 7 is printed.
    EXPECT_EQ(Format("%*d", {4, 7}), "   7");
    EXPECT_EQ(Format("100%%", {}), "100%");
    // An argument of the wrong type and a missing argument both throw.
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
}

// Conversions where the framework's Format and the C library's printf agree (decimal and
// upper-case hexadecimal integers, fixed reals, texts; width, left alignment, precision),
// over values that reach the signs, zero and the ends of 32 bits.
TEST(Format, AgreesWithPrintfWhereTheLanguagesMeet)
{
    const char* integerFormats[] = {"%d", "%5d", "%-6d|", "%.3d", "%8.4d", "%-8.4d|", "%x", "%.6x", "%9x"};
    // Paired by index with the table above, so the two must be changed together. They differ only
    // in the X, since Format writes %x in upper case.
    const char* printfIntegerFormats[] = {"%d", "%5d", "%-6d|", "%.3d", "%8.4d", "%-8.4d|", "%X", "%.6X", "%9X"};
    const int integers[] = {0, 7, -7, 42, 65535, -100000, INT32_MAX, INT32_MIN + 1};
    for (size_t k = 0; k < std::size(integerFormats); ++k)
        for (int v : integers) {
            char want[64];
            std::snprintf(want, sizeof want, printfIntegerFormats[k], v);
            EXPECT_EQ(Format(integerFormats[k], {v}), want) << integerFormats[k] << " of " << v;
        }
    for (int v : integers) {
        char want[64];
        // Negative values wrap to 32 bits: -7 reads as 4294967289.
        std::snprintf(want, sizeof want, "%u", static_cast<unsigned>(v));
        EXPECT_EQ(Format("%u", {v}), want) << v;
    }
    const char* realFormats[] = {"%.0f", "%.1f", "%.3f", "%10.2f", "%-10.4f|"};
    for (const char* f : realFormats)
        // No exact binary ties (ours rounds them away from zero, printf to even) and no negative
        // value that rounds to zero (printf keeps its sign, ours writes 0).
        for (double v : {0.0, 1.4, -2.26, 1234.5678, 0.001, 99999.995}) {
            char want[64];
            std::snprintf(want, sizeof want, f, v);
            EXPECT_EQ(Format(f, {v}), want) << f << " of " << v;
        }
    // Width and precision count bytes, as in printf: "%.2s" keeps two bytes, and "%6.3s" turns
    // "Quelm" into three blanks and "Que".
    const char* textFormats[] = {"%s", "%8s", "%-8s|", "%.2s", "%6.3s", "[%-6.3s]"};
    for (const char* f : textFormats)
        for (const char* v : {"", "a", "Quelm", "Grüße"}) {
            char want[64];
            std::snprintf(want, sizeof want, f, v);
            EXPECT_EQ(Format(f, {v}), want) << f << " of " << v;
        }
}

TEST(Conversions, ParseIntegersAndReals)
{
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_EQ(StrToInt(" -7"), -7);
    // The dollar sign marks a hexadecimal number.
    EXPECT_EQ(StrToInt("$FF"), 255);
    EXPECT_THROW(StrToInt("4 2"), EConvertError);
    // The digits are valid, but the value is above 2147483647, the largest 32-bit integer.
    EXPECT_THROW(StrToInt("3000000000"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloat(" 1.5e3 "), 1500.0);
    EXPECT_DOUBLE_EQ(StrToFloat("-.25"), -0.25);
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
    EXPECT_THROW(StrToFloat("inf"), EConvertError);
    EXPECT_THROW(StrToFloat(""), EConvertError);
    // Past the range of a double: an overflow is no valid value, an underflow reads as zero.
    const std::string hundreds(400, '0');
    // The size of the whole value counts, not the exponent alone: 0.0000001e400 is 1e393, still
    // too large.
    for (const std::string& overflow : std::vector<std::string>{"1e999", "-1e999", "1E+400", "1" + hundreds, "0.0000001e400", "2e308"})
        EXPECT_THROW(StrToFloat(overflow), EConvertError) << overflow;
    // A zero mantissa stays zero whatever its exponent, so 0e999 is no overflow. The comparison
    // holds for negative zero too, so the sign of -1e-999 is not checked.
    for (const std::string& underflow : std::vector<std::string>{"1e-999", "-1e-999", "0." + hundreds + "1", "1000e-400", "0e999", "0.0e99999999999999999999"})
        EXPECT_EQ(StrToFloat(underflow), 0.0) << underflow;
    try {
        StrToFloat("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
}

TEST(Conversions, IgnoreTheCLocaleOfTheUser)
{
    // A user locale with a decimal comma must not change any conversion.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the text setlocale returns may be overwritten by the next call.
    std::string saved = previous ? previous : "C";
    // The first locale that is installed takes effect and ends the chain; if none is, the locale
    // stays as it was and the checks still run.
    bool haveCommaLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE") ||
                           std::setlocale(LC_ALL, "fr_FR.UTF-8") || std::setlocale(LC_ALL, "nl_NL.UTF-8");
    EXPECT_EQ(FloatToStr(2.5), "2.5");
    EXPECT_EQ(Format("%.2f", {2.5}), "2.50");
    EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
    EXPECT_EQ(FormatFloat("0.00", 2.5), "2.50");
    std::setlocale(LC_ALL, saved.c_str());
    if (!haveCommaLocale)
        GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked under the current locale only";
}

TEST(Conversions, ProcessSettingsChooseTheSeparator)
{
    // FormatSettings() gives access to the settings of the process themselves, so a copy is kept
    // to restore them.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(2.5), "2,5");
    EXPECT_DOUBLE_EQ(StrToFloat("2,5"), 2.5);
    FormatSettings() = saved;
}

TEST(TextRoutines, CopyPosReplaceAndCase)
{
    // Positions count from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(Pos("lo", "hello"), 4);
    EXPECT_EQ(Pos("x", "hello"), 0);
    EXPECT_EQ(Copy("hello", 2, 3), "ell");
    // A start of 0 is taken as 1, and a start past the end gives an empty text.
    EXPECT_EQ(Copy("hello", 0, 2), "he");
    EXPECT_EQ(Copy("hello", 9, 2), "");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
    EXPECT_EQ(StringReplace("A-b-c", "a", "x", rfIgnoreCase), "x-b-c");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(Trim("  a b \t"), "a b");
    EXPECT_EQ(AnsiUpperCase("\xe9t\xe9"), "\xc9T\xc9");
    // UpperCase changes only ASCII letters, while AnsiUpperCase above also raises the code-page
    // letter \xe9 to \xc9.
    EXPECT_EQ(UpperCase("\xe9t\xe9"), "\xe9T\xe9");
    EXPECT_TRUE(SameText("Yes", "YES"));
    // With case ignored, c against D decides; by plain byte values "abc" would come after "ABD".
    EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(Assertions, ReportUnitAndLine)
{
    try {
        // The empty message makes the report fall back to "Assertion failed" before the unit and
        // line.
        Assert(false, "", "CommonUnits\\GeneralUnits\\secOutput", 37);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "Assertion failed (CommonUnits\\GeneralUnits\\secOutput, line 37)");
    }
    EXPECT_NO_THROW(Assert(true, "x", "u", 1));
    EXPECT_THROW(Abort(), EAbort);
}

} // namespace

TEST(Conversions, FloatWithExplicitSettingsIgnoresTheProcessSeparator)
{
    // Taken before the process separator changes, so this copy is independent of it.
    TFormatSettings dot = FormatSettings();
    dot.DecimalSeparator = '.';
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("4.5", v, dot));
    EXPECT_DOUBLE_EQ(v, 4.5);
    EXPECT_FALSE(TryStrToFloat("4,5", v, dot));
    // Without a settings argument the process settings apply, so the text refused just above is
    // now accepted.
    EXPECT_TRUE(TryStrToFloat("4,5", v));
    FormatSettings() = saved;
}
