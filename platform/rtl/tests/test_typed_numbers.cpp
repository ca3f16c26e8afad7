// The one reading of a typed number. Each row's value is what the text means by the rules of a
// number typed into the program (a full stop before the fraction, commas grouping the digits of
// the whole part by threes, a sign, an exponent, blanks around it), written by hand.
#include "platform/rtl/TypedNumbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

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
    {"\x96" "3", true, -3, ""},          // the en dash other programs write for a minus
    {"2.5e\x96" "3", true, 2.5e-3, ""},
    {"1,025", true, 1025, ""},            // a later group may begin with 0
    {"0.125", true, 0.125, ""},
    {"0,125", false, 0, "a group beginning with 0"}, // a lone 0 groups no thousands
    {"-0,125", false, 0, "a group beginning with 0"},
    {"01,000", false, 0, "a group beginning with 0"},
    {"0,500.5", false, 0, "a group beginning with 0"},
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

// The program's separators for a person whose own decimal separator is the comma: no comma is
// read, whatever it could group.
const TypedRow kCommaPersonRows[] = {
    {"0,125", false, 0, "\".\" is the decimal separator here"},
    {"2,500", false, 0, "\".\" is the decimal separator here"},
    {"1,000,000", false, 0, "\".\" is the decimal separator here"},
    {"2,5", false, 0, "\".\" is the decimal separator here"},
    {"1,500.25", false, 0, "\".\" is the decimal separator here"},
    {"1e5,000", false, 0, "\".\" is the decimal separator here"},
    {"0.125", true, 0.125, ""},
    {"2500", true, 2500, ""},
    {"-7.5", true, -7.5, ""},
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
    ExpectRows(kCommaPersonRows, std::size(kCommaPersonRows), TNumberSeparators{'.', ',', true});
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

// A number other than zero too small to tell from zero is refused as one too large is, never
// taken as 0; zero written small is zero, and the smallest doubles are numbers.
TEST(TypedNumbers, ANumberTooSmallToTellFromZeroIsRefused)
{
    double value = 1;
    String why;
    EXPECT_EQ(ReadTypedNumber("1e-400", value, &why, {'.', ','}), NumberRead::OutOfRange);
    EXPECT_EQ(value, 0);
    EXPECT_NE(why.find("too small to tell from zero"), String::npos) << why;
    EXPECT_EQ(ReadTypedNumber("-0.0001e-99999", value, nullptr, {'.', ','}), NumberRead::OutOfRange);
    EXPECT_TRUE(std::signbit(value));
    EXPECT_EQ(ReadTypedNumber("2e-324", value, nullptr, {'.', ','}), NumberRead::OutOfRange);
    EXPECT_EQ(ReadTypedNumber("0.000e-400", value, nullptr, {'.', ','}), NumberRead::Ok);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ReadTypedNumber("0e99999", value, nullptr, {'.', ','}), NumberRead::Ok);
    EXPECT_EQ(ReadTypedNumber("5e-324", value, nullptr, {'.', ','}), NumberRead::Ok);
    EXPECT_EQ(value, std::numeric_limits<double>::denorm_min());
}

// The person's own decimal separator: the one a program recorded, else the environment's.
TEST(TypedNumbers, ACommaIsRefusedWhereThePersonsDecimalSeparatorIsTheComma)
{
    const TFormatSettings saved = FormatSettings();
    double value = 0;
    String why;
    SetPersonDecimalSeparator(',');
    EXPECT_TRUE(CurrentNumberSeparators().commaRefused);
    EXPECT_FALSE(ProgramNumberSeparators().commaRefused);
    EXPECT_EQ(ReadTypedNumber("0,410", value, &why), NumberRead::NotANumber);
    EXPECT_EQ(TypedNumberRefusal("0,410", why),
              "\"0,410\" is no number here: \".\" is the decimal separator here, and \",\" is taken in no number");
    EXPECT_EQ(ReadTypedNumber("0.41", value), NumberRead::Ok);
    EXPECT_EQ(value, 0.41);
    // where the program itself takes the comma, it is the person's and the program's
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    EXPECT_EQ(ReadTypedNumber("0,410", value), NumberRead::Ok);
    EXPECT_EQ(value, 0.41);
    FormatSettings() = saved;
    SetPersonDecimalSeparator('.');
    EXPECT_FALSE(CurrentNumberSeparators().commaRefused);
    SetPersonDecimalSeparator(0);
}

namespace {

// A number made by the generator: its parts, the value they mean (read from the generator's own
// plain form by the C library), and texts a person types or pastes for it.
struct GeneratedNumber {
    bool negative = false;
    std::string whole;    // digits, at least one
    std::string fraction; // 0 to 8 digits
    int exponent = 0;
    bool exponentTyped = false;
};

std::string Digits(std::mt19937_64& random, size_t count, bool leadingNonZero)
{
    std::string digits;
    for (size_t i = 0; i < count; ++i)
        digits.push_back(char('0' + (i == 0 && leadingNonZero ? 1 + random() % 9 : random() % 10)));
    return digits;
}

GeneratedNumber Generate(std::mt19937_64& random)
{
    GeneratedNumber n;
    n.negative = random() % 2;
    const int shape = int(random() % 6);
    if (shape == 0)
        n.whole = "0";
    else if (shape == 1)
        n.whole = random() % 2 ? "9223372036854775808" : "1000000000000000000"; // 2^63 and 1e18
    else
        n.whole = Digits(random, 1 + random() % 19, true);
    n.fraction = Digits(random, random() % 9, false);
    n.exponentTyped = random() % 3 == 0;
    if (n.exponentTyped) {
        static const int kExponents[] = {0, 5, -5, 290, 308, 309, 330, -300, -320, -323, -330, -400, 400};
        n.exponent = kExponents[random() % std::size(kExponents)];
    }
    return n;
}

// The value of the number by the C library (ERANGE: beyond the range of a double, or other than
// zero and below its smallest), written plain.
NumberRead Reference(const GeneratedNumber& n, double& value)
{
    const std::string plain = std::string(n.negative ? "-" : "") + n.whole + "." + n.fraction + "0e" +
                              std::to_string(n.exponent);
    errno = 0;
    value = std::strtod(plain.c_str(), nullptr);
    const bool zero = (n.whole + n.fraction).find_first_not_of('0') == std::string::npos;
    if (std::isinf(value) || (value == 0 && !zero))
        return NumberRead::OutOfRange;
    return NumberRead::Ok;
}

std::string Grouped(const std::string& whole)
{
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(whole[i]);
    }
    return out;
}

} // namespace

// Numbers of every shape the generator makes, each typed plain, grouped by threes, with the
// en dash for its minus, with blanks around, and with a decimal comma, judged by the rule: a
// number's value, a refusal of a number past the range (too large, or other than zero too small),
// a comma grouping thousands only where it is followed by a group of three and the first group
// does not begin with 0, and no comma at all from a person whose decimal separator is the comma.
TEST(TypedNumbers, GeneratedNumbersReadAsTheirValueOrAreRefused)
{
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 400; ++i) {
        const GeneratedNumber n = Generate(random);
        double expected = 0;
        const NumberRead reference = Reference(n, expected);
        const std::string sign = n.negative ? (i % 2 ? "-" : "\x96") : (i % 3 ? "" : "+");
        const std::string tail =
            (n.fraction.empty() ? std::string() : "." + n.fraction) + (n.exponentTyped ? "e" + std::to_string(n.exponent) : "");
        const bool groupable = n.whole.size() > 3 && n.whole[0] != '0';
        struct Shape {
            std::string text;
            bool holdsComma;
        };
        const Shape shapes[] = {
            {sign + n.whole + tail, false},
            {" " + sign + n.whole + tail + "\t", false},
            {sign + (groupable ? Grouped(n.whole) : n.whole) + tail, groupable},
        };
        for (const bool commaPerson : {false, true}) {
            const TNumberSeparators separators{'.', ',', commaPerson};
            for (const Shape& shape : shapes) {
                SCOPED_TRACE("\"" + shape.text + "\"" + (commaPerson ? " from a comma person" : ""));
                double value = 7;
                String why;
                const NumberRead read = ReadTypedNumber(shape.text, value, &why, separators);
                if (commaPerson && shape.holdsComma) {
                    EXPECT_EQ(read, NumberRead::NotANumber);
                    EXPECT_NE(why.find("\".\" is the decimal separator here"), String::npos) << why;
                    continue;
                }
                ASSERT_EQ(read, reference) << why;
                if (reference == NumberRead::Ok)
                    EXPECT_EQ(value, expected);
                else
                    EXPECT_FALSE(why.empty());
            }
            // the same digits with a decimal comma, as a person of the comma types them
            if (!n.fraction.empty() && !n.exponentTyped) {
                const std::string text = sign + n.whole + "," + n.fraction;
                SCOPED_TRACE("\"" + text + "\"" + (commaPerson ? " from a comma person" : ""));
                double value = 7;
                const NumberRead read = ReadTypedNumber(text, value, nullptr, separators);
                const bool groups = !commaPerson && n.whole.size() <= 3 && n.whole[0] != '0' && n.fraction.size() == 3;
                if (!groups) {
                    EXPECT_EQ(read, NumberRead::NotANumber);
                    EXPECT_EQ(value, 0);
                } else {
                    EXPECT_EQ(read, NumberRead::Ok);
                    const double thousands = std::strtod((n.whole + n.fraction).c_str(), nullptr);
                    EXPECT_EQ(value, n.negative ? -thousands : thousands);
                }
            }
        }
    }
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

// The environment's decimal separator is its numeric locale's; a locale the C library lacks
// ("de_DE.UTF-8" on a machine where it was never made) leaves it unknown, and a comma is then
// refused rather than read as grouping ("2,500" was 2500 for the German person on such a machine).
TEST(TypedNumbers, TheEnvironmentsSeparatorIsItsLocalesOrTheCommaWhereTheLocaleIsMissing)
{
    const char* before = std::getenv("LC_ALL");
    const std::string kept = before ? before : "";
    struct row {
        const char* name;
        char separator;
    } const rows[] = {{"C", '.'}, {"POSIX", '.'}, {"C.UTF-8", '.'}, {"xx_QQ.UTF-8", ','}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        setenv("LC_ALL", r.name, 1);
        EXPECT_EQ(EnvironmentDecimalSeparator(), r.separator);
    }
    if (before) setenv("LC_ALL", kept.c_str(), 1);
    else unsetenv("LC_ALL");
}

// Each fault of a refused text, said in its words: the message is the same whether the reader
// composes it (why) or the caller asks for it from the fault the reader told (Why()).
TEST(TypedNumbers, EachFaultIsSaidInItsWords)
{
    struct FaultRow {
        const char* text;
        TNumberSeparators separators;
        NumberFault fault;
        const char* message;
    };
    const FaultRow rows[] = {
        {" \t ", {'.', ','}, NumberFault::Blanks, "\" \t \" is no number here: nothing but blanks is typed"},
        {"0,410", {'.', ',', true}, NumberFault::CommaRefused,
         "\"0,410\" is no number here: \".\" is the decimal separator here, and \",\" is taken in no number"},
        {"12,34", {'.', ','}, NumberFault::GroupedBadly,
         "\"12,34\" is no number here: \".\" is the decimal separator, and \",\" groups thousands by threes"},
        {"1,2345", {'.', ','}, NumberFault::GroupedBadly,
         "\"1,2345\" is no number here: \".\" is the decimal separator, and \",\" groups thousands by threes"},
        {"1234,567", {'.', ','}, NumberFault::GroupedBadly,
         "\"1234,567\" is no number here: \".\" is the decimal separator, and \",\" groups thousands by threes"},
        {"8438,622", {',', '.'}, NumberFault::None, ""},
        {"8438.622", {',', '.'}, NumberFault::GroupedBadly,
         "\"8438.622\" is no number here: \",\" is the decimal separator, and \".\" groups thousands by threes"},
        {"0,125", {'.', ','}, NumberFault::GroupBeginsWithZero,
         "\"0,125\" is no number here: a group beginning with 0 groups no thousands: \".\" is the decimal separator"},
        {"x1", {'.', ','}, NumberFault::CannotBegin, "\"x1\" is no number here: \"x\" cannot begin a number"},
        {"-", {'.', ','}, NumberFault::NoDigit, "\"-\" is no number here: it holds no digit"},
        {".", {'.', ','}, NumberFault::NoDigit, "\".\" is no number here: it holds no digit"},
        {"1e", {'.', ','}, NumberFault::ExponentWithoutDigits, "\"1e\" is no number here: the exponent \"e\" has no digits"},
        {"1e5.5", {'.', ','}, NumberFault::DecimalInExponent,
         "\"1e5.5\" is no number here: the decimal separator \".\" cannot stand in the exponent"},
        {"1.5.5", {'.', ','}, NumberFault::DecimalTwice, "\"1.5.5\" is no number here: the decimal separator \".\" stands twice"},
        {"1.5,000", {'.', ','}, NumberFault::GroupAfterDecimal,
         "\"1.5,000\" is no number here: \",\" groups the digits before the decimal separator \".\" only"},
        {"1,5", {'.', '.'}, NumberFault::NoSeparatorHere,
         "\"1,5\" is no number here: \",\" is no separator here: \".\" is the decimal separator"},
        {"1.5", {',', '\''}, NumberFault::NoSeparatorHere,
         "\"1.5\" is no number here: \".\" is no separator here: \",\" is the decimal separator, \"'\" groups thousands"},
        {"1 5", {'.', ','}, NumberFault::BlankInside, "\"1 5\" is no number here: a blank stands inside it"},
        {"17/03/2024", {'.', ','}, NumberFault::CannotStand, "\"17/03/2024\" is no number here: \"/\" cannot stand in a number"},
        {"1e-400", {'.', ','}, NumberFault::TooSmall,
         "\"1e-400\" is no number here: it is too small to tell from zero: the smallest number is 5E-324"},
        {"-1e400", {'.', ','}, NumberFault::TooLarge,
         "\"-1e400\" is no number here: it lies beyond the largest number, 1.79769313486232E308"},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        double value = 0;
        TNumberRefusal refusal;
        const NumberRead read = ReadTypedNumber(row.text, value, refusal, row.separators);
        EXPECT_EQ(refusal.fault, row.fault);
        EXPECT_EQ(read == NumberRead::Ok, row.fault == NumberFault::None);
        if (row.fault == NumberFault::None) {
            EXPECT_TRUE(refusal.Why().empty());
            continue;
        }
        EXPECT_EQ(TypedNumberRefusal(row.text, refusal), row.message);
        String why;
        ReadTypedNumber(row.text, value, &why, row.separators);
        EXPECT_EQ(TypedNumberRefusal(row.text, why), row.message);
    }
}

// The fault the reader tells and the words it composes agree for every text of up to five
// characters of digits, both separators, signs (the en dash among them), an exponent's letter, a
// blank and a letter, with either separator the decimal one and from a person of the comma: the
// same reading, the same value, and the words of the fault the words composed.
TEST(TypedNumbers, TheFaultToldAndTheWordsComposedAgreeForEveryShortText)
{
    const std::vector<std::string> pieces = {"0", "1", "5", ",", ".", "-", "+", "e", " ", "\x96", "x"};
    const TNumberSeparators separatorSets[] = {{'.', ','}, {',', '.'}, {'.', ',', true}};
    std::vector<std::string> texts = {""};
    for (size_t length = 0, from = 0; length < 5; ++length) {
        const size_t to = texts.size();
        for (size_t k = from; k < to; ++k)
            for (const std::string& p : pieces)
                texts.push_back(texts[k] + p);
        from = to;
    }
    ASSERT_EQ(texts.size(), size_t(1 + 11 + 121 + 1331 + 14641 + 161051));
    for (const TNumberSeparators& separators : separatorSets)
        for (const std::string& text : texts) {
            double told = 1, composed = 2;
            TNumberRefusal refusal;
            String why;
            const NumberRead byFault = ReadTypedNumber(text, told, refusal, separators);
            const NumberRead byWords = ReadTypedNumber(text, composed, &why, separators);
            ASSERT_EQ(byFault, byWords) << "\"" << text << "\"";
            ASSERT_TRUE(told == composed && std::signbit(told) == std::signbit(composed)) << "\"" << text << "\"";
            ASSERT_EQ(refusal.Refused(), byFault != NumberRead::Ok) << "\"" << text << "\"";
            ASSERT_EQ(refusal.Why(), why) << "\"" << text << "\"";
            ASSERT_EQ(PlainTypedNumber(text, separators).empty(), byFault == NumberRead::NotANumber) << "\"" << text << "\"";
        }
}

// A number of a few digits and a small power of ten is read to the same double as the full
// conversion of the C library reads it (to the last bit, the sign of a zero too): numbers of 1 to
// 19 digits with the decimal separator anywhere among them or none, leading and trailing zeros,
// with and without an exponent of up to 30 either way, and digits around 2^53 and 10^22.
TEST(TypedNumbers, AShortNumberIsReadToTheDoubleOfTheFullConversion)
{
    std::mt19937_64 random(20261218);
    const auto expectSameDouble = [](const std::string& text) {
        double full = 0;
        const char* last = text.data() + text.size();
        const auto [end, ec] = std::from_chars(text.data(), last, full);
        ASSERT_TRUE(end == last && ec == std::errc()) << text;
        double read = 7;
        ASSERT_EQ(ReadTypedNumber(text, read, nullptr, TNumberSeparators{'.', ','}), NumberRead::Ok) << text;
        ASSERT_EQ(std::memcmp(&read, &full, sizeof read), 0) << text << ": " << read << ", not " << full;
    };
    for (const char* text : {"9007199254740992", "9007199254740993", "9007199254740991.5", "900719925474099.25",
                             "1e22", "1e23", "9007199254740992e22", "9007199254740992e-22", "0.1", "0.3", "-0", "-0.0e5",
                             "0.0000000000000000000001", "123456789012345678", "4.35", "1.7976931348623157e308"})
        expectSameDouble(text);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(random() % 19);
        std::string text = random() % 4 == 0 ? "-" : "";
        const int point = int(random() % (digits + 2)) - 1; // -1: none
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += d == 0 ? "0." : ".";
            const int zeros = random() % 5 == 0;
            text += char('0' + (zeros ? 0 : random() % 10));
        }
        if (random() % 2)
            text += "e" + std::to_string(int(random() % 61) - 30);
        expectSameDouble(text);
    }
}

// A number past a double's range is told too small or too large by its size, whatever the sign of
// its exponent or whether it has one: many digits before a negative exponent ("1" and 400 zeros,
// then "e-50": 10^350) are too large, and a fraction of many zeros ("0.", 399 zeros, "1": 10^-400)
// too small. The C locale's reader says the same: out of range for the one, zero for the other.
TEST(TypedNumbers, ANumberPastTheRangeIsToldBySizeNotByItsExponentsSign)
{
    const std::string zeros(400, '0');
    const double inf = std::numeric_limits<double>::infinity();
    struct SizeRow {
        std::string text;
        NumberRead read;
        double value;
        NumberFault fault;
    };
    const SizeRow rows[] = {
        {"1" + zeros + "e-50", NumberRead::OutOfRange, inf, NumberFault::TooLarge},
        {"-1" + zeros + "e-50", NumberRead::OutOfRange, -inf, NumberFault::TooLarge},
        {"1" + zeros + ".5e-91", NumberRead::OutOfRange, inf, NumberFault::TooLarge},
        {"1" + zeros + "e-95", NumberRead::Ok, 1e305, NumberFault::None},
        {"0." + zeros.substr(1) + "1", NumberRead::OutOfRange, 0.0, NumberFault::TooSmall},
        {"-0." + zeros.substr(1) + "1", NumberRead::OutOfRange, -0.0, NumberFault::TooSmall},
        {"0." + zeros + "1e+60", NumberRead::OutOfRange, 0.0, NumberFault::TooSmall},
        {"0." + zeros + "1e+90", NumberRead::Ok, 1e-311, NumberFault::None},
        {"0." + zeros + "1e800", NumberRead::OutOfRange, inf, NumberFault::TooLarge},
        {"1e400", NumberRead::OutOfRange, inf, NumberFault::TooLarge},
        {"1e-400", NumberRead::OutOfRange, 0.0, NumberFault::TooSmall},
        {"1" + zeros, NumberRead::OutOfRange, inf, NumberFault::TooLarge},
    };
    for (const SizeRow& row : rows) {
        const size_t n = row.text.size();
        SCOPED_TRACE(n <= 20 ? row.text
                             : row.text.substr(0, 8) + "..." + row.text.substr(n - 8) + " (" + std::to_string(n) +
                                   " characters)");
        double value = 7;
        TNumberRefusal refusal;
        EXPECT_EQ(ReadTypedNumber(row.text, value, refusal, TNumberSeparators{'.', ','}), row.read);
        EXPECT_EQ(refusal.fault, row.fault);
        EXPECT_EQ(std::memcmp(&value, &row.value, sizeof value), 0) << value << ", not " << row.value;
        double plain = 7;
        const NumberRead byC = ReadRealNumber(row.text, plain);
        if (row.fault == NumberFault::TooLarge)
            EXPECT_EQ(byC, NumberRead::OutOfRange);
        else
            EXPECT_TRUE(byC == NumberRead::Ok && plain == std::fabs(row.value)) << plain;
    }
}
