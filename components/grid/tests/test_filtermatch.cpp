/*
 * Tests how the grid decides whether a cell's text passes a filter condition, from plain wildcards
 * to comparisons, operators and groups. Most tests first set a LocaleScope, because number and
 * date texts are read by the shared FormatSettings(), and then run a table of rows through
 * CheckCases. Others call the date parser and the small text helpers directly. The last test holds
 * TFilterPattern, the precompiled form, to the answers of MatchFilterExpression.
 */
#include "components/grid/FilterMatch.h"

#include <gtest/gtest.h>

namespace {

// Changes the shared format settings for one block and puts the whole saved copy back on leaving
// it, also when an ASSERT returns early. Scopes may nest: the inner one is destroyed first and
// restores what the outer one had set.
class LocaleScope {
public:
    // saved_ is copied in the initializer list, before the body changes a field. The short date
    // format does not bring its separator along, so a test with dotted dates has to pass dateSep
    // itself.
    LocaleScope(char decimal, char thousand, const char* shortDate, char dateSep = '/', char timeSep = ':')
        : saved_(FormatSettings())
    {
        TFormatSettings& fs = FormatSettings();
        fs.DecimalSeparator = decimal;
        fs.ThousandSeparator = thousand;
        fs.ShortDateFormat = shortDate;
        fs.DateSeparator = dateSep;
        fs.TimeSeparator = timeSep;
    }
    ~LocaleScope() { FormatSettings() = saved_; }

private:
    TFormatSettings saved_;
};

struct FilterCase {
    const char* condition;
    const char* text;
    bool caseSensitive;
    bool expected;
};

// EXPECT rather than ASSERT lets the remaining rows run after a failure. The rows share one check,
// so the message has to name the condition, text and case flag.
void CheckCases(const std::vector<FilterCase>& cases)
{
    for (const FilterCase& c : cases)
        EXPECT_EQ(MatchFilterExpression(c.condition, c.text, c.caseSensitive), c.expected)
            << "condition [" << c.condition << "] text [" << c.text << "] case " << c.caseSensitive;
}

TEST(FilterMatch, WildcardsAndNegation)
{
    LocaleScope locale('.', ',', "d/m/yyyy");
    // A "!" negates its whole term wherever it stands: "ol!d" means not "old", so "old" fails and
    // "cold" passes, and "*!old" rejects "bold" because that ends in "old". An empty condition
    // matches only an empty text, while "*" takes that too.
    CheckCases({
        {"*x", "x", false, true}, {"*x", "abx", false, true}, {"*x", "xa", false, false},
        {"x*", "x", false, true}, {"x*", "xyz", false, true}, {"x*", "ax", false, false},
        {"?", "a", false, true}, {"?", "", false, false}, {"?", "ab", false, false},
        {"", "", false, true}, {"", "a", false, false},
        {"a?c", "abc", false, true}, {"a*c*e", "abcde", false, true}, {"a*c*e", "abcd", false, false},
        {"!*old*", "my old car", false, false}, {"!*old*", "new car", false, true},
        {"ol!d", "old", false, false}, {"ol!d", "cold", false, true}, {"*!old", "bold", false, false},
        {"*!old", "bolder", false, true}, {"a*!b", "axb", false, false}, {"a*!b", "axc", false, true},
        {"abc", "ABC", false, true}, {"abc", "ABC", true, false}, {"ABC", "ABC", true, true},
        {"=abc", "abc", false, true},
        {"*", "", false, true}, {"***", "anything", false, true},
    });
}

TEST(FilterMatch, BlanksAndQuotes)
{
    LocaleScope locale('.', ',', "d/m/yyyy");
    // Blanks outside quotes are dropped from the condition but not from the cell: New York becomes
    // NewYork and no longer matches a cell with the blank. Quotes keep blanks and turn operators
    // and parentheses into ordinary characters.
    CheckCases({
        {"New York", "NewYork", false, true}, {"New York", "New York", false, false},
        {"\"New York\"", "New York", false, true}, {"  abc  ", "abc", false, true},
        {"\"a|b\"", "a|b", false, true}, {"\"a|b\"", "a", false, false},
        {"\"a&b\"", "a&b", false, true}, {"\"(x)\"", "(x)", false, true},
    });
}

TEST(FilterMatch, OperatorsLeftToRightWithGroups)
{
    LocaleScope locale('.', ',', "d/m/yyyy");
    // The rows expected to be false are the ones that prove the order. "a|b&c" on "a" is (true |
    // false) & false, thus false; if "&" bound tighter it would be true.
    CheckCases({
        {"a|b", "a", false, true}, {"a;b", "b", false, true}, {"a^b", "b", false, true},
        {"a^b", "c", false, false}, {"a|b", "ab", false, false},
        // ((a & b) | c) and ((a | b) & c): no precedence
        {"a&b|c", "c", false, true}, {"a*&*b|x", "ab", false, true}, {"a|b&c", "a", false, false},
        {"a*|b*&*c", "ac", false, true}, {"a*|b*&*c", "ab", false, false},
        {"(a|b)&c*", "a", false, false}, {"(a*|b*)&*c", "bc", false, true},
        {"(a&b)|c", "c", false, true}, {"(a&b)|c", "a", false, false},
        {"(a*|x)", "abc", false, true}, {"c|(a*|x)", "abc", false, true},
        // a "(" inside an operand ends it; the rest up to the next operator is dropped
        {"a(b)|c", "a", false, true}, {"a(b)|c", "c", false, true}, {"a(b)|c", "b)", false, false},
        // an unclosed group runs to the end of the condition
        {"(a|b", "b", false, true}, {"(a|b", "c", false, false}, {"((((", "", false, true},
    });
}

TEST(FilterMatch, ComparisonsOfNumbersDatesAndStrings)
{
    LocaleScope locale('.', ',', "d/m/yyyy");
    // Numbers are tried before texts: "10" passes ">5", though as a string it would sort before
    // "5". For ">12:00" against "9:00" the strings decide, '9' after '1', where clock times would
    // give the opposite. With case, 'C' sorts before 'b', so ">b" rejects it.
    CheckCases({
        {">5", "10", false, true}, {">5", "4", false, false}, {">=5", "5", false, true},
        {"<5", "10", false, false}, {"<=5", "5", false, true}, {"<5", "-2.5", false, true},
        {">5", "abc", false, true}, {"<5", "abc", false, false}, {">1,000", "1,500", false, true},
        {">5&<10", "7", false, true}, {">5&<10", "12", false, false}, {">5|<1", "0", false, true},
        {">=1/1/2004", "2/1/2004", false, true}, {">=1/1/2004", "31/12/2003", false, false},
        {"<1/2/2004 12:00", "1/2/2004 11:59", false, true},
        // a time alone is no date-time: strings compare
        {">12:00", "9:00", false, true},
        {">b", "c", false, true}, {">b", "a", false, false}, {">b", "C", true, false}, {">B", "c", true, true},
        {">\"New York\"", "Paris", false, true}, {">\"New York\"", "Amsterdam", false, false},
        // a failed comparison falls back to the pattern match of the whole term
        {"x>5", "3", false, false},
    });
}

// Numbers beyond the range of a double compare as beyond every number, not as their texts; one
// below the smallest compares as 0. A cell is read as the sort reads it: hexadecimal, "inf",
// "nan" and a number with blanks around it are texts, which stand after every number (as the sort
// puts them), and a comma in a full stop locale is a thousand separator ("1,5" is 15).
TEST(FilterMatch, NumbersAtTheEndsOfTheRange)
{
    LocaleScope locale('.', ',', "d/m/yyyy");
    // "7\xB0" passes ">10" because the trailing sign makes the cell a text; reading just its
    // leading 7 would fail the row.
    CheckCases({
        {">5", "1e99999", false, true}, {"<5", "1e99999", false, false},
        {"<-5", "-1e99999", false, true}, {">-5", "-1e99999", false, false},
        {"<1e300", "1e99999", false, false}, {">1e99999", "1", false, false},
        {">-0.5", "1e-99999", false, true}, {"<0.5", "+1e-99999", false, true},
        {"<0.5", " +1e-99999 ", false, true}, {"<1", "0x1F", false, false}, {">5", "0x10", false, true},
        {">5", "inf", false, true}, {"<5", "nan", false, false}, {"<5", " 7", false, false},
        {"<5", "1,5", false, false}, {">5", "1,5", false, true}, {">5", "+7", false, true},
        {">10", "7\xB0", false, true},
    });
}

TEST(FilterMatch, DecimalCommaLocale)
{
    LocaleScope locale(',', '.', "dd.mm.yyyy", '.');
    // The full stop is both thousand and date separator here. "31.1.2004" must fail ">=1.2.2004",
    // which shows a date comparison: as strings, or as numbers with the stops removed, it would
    // pass.
    CheckCases({
        {">5", "4,5", false, false}, {">4", "4,5", false, true}, {">1.000", "1.500,5", false, true},
        {"<2,5", "2,25", false, true}, {">=1.2.2004", "15.2.2004", false, true},
        {">=1.2.2004", "31.1.2004", false, false}, {"*,5", "4,5", false, true},
    });
}

TEST(FilterMatch, LongComparisonValuesAreNotCut)
{
    LocaleScope locale('.', ',', "d/m/yyyy");
    const String longValue(400, 'm');
    // 'z' sorts after 'm' at the first character, so the two opposite operators must give opposite
    // answers on the same operands.
    EXPECT_TRUE(MatchFilterExpression(">" + longValue, "z", false));
    EXPECT_FALSE(MatchFilterExpression("<" + longValue, "z", false));
}

TEST(FilterMatch, ParseDateTimeText)
{
    LocaleScope locale('.', ',', "d/m/y");
    TDateTime v = 0;
    // ASSERT, since the decoding below is meaningless if v was not filled.
    ASSERT_TRUE(ParseDateTimeText("1/2/2004 12:34", v));
    int h, n, s, ms;
    DecodeTime(v, h, n, s, ms);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(n, 34);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(ParseDateTimeText("1/2/2004 12:34:56", v));
    // From here each text breaks one rule: second 60, the 31st of April, month 13, hour 24, a time
    // without minutes, a time without a date, and year 0.
    EXPECT_FALSE(ParseDateTimeText("1/2/2004 12:34:60", v));
    EXPECT_FALSE(ParseDateTimeText("31/4/2004", v));
    EXPECT_FALSE(ParseDateTimeText("1/13/2004", v));
    EXPECT_FALSE(ParseDateTimeText("1/2/2004 24:00", v));
    EXPECT_FALSE(ParseDateTimeText("1/2/2004 12", v));
    EXPECT_FALSE(ParseDateTimeText("12:00", v));
    EXPECT_FALSE(ParseDateTimeText("1/2/0", v));
    // the year stands as written
    ASSERT_TRUE(ParseDateTimeText("1/2/04", v));
    int y, m, d;
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, 1);
    // Under month-first order the same digits mean 1 February; the outer day-first scope would
    // read 2 January.
    LocaleScope us('.', ',', "m/d/yyyy");
    ASSERT_TRUE(ParseDateTimeText("2/1/2004", v));
    EXPECT_EQ(v, EncodeDate(2004, 2, 1));
}

TEST(FilterMatch, HelperRoutines)
{
    EXPECT_EQ(RemoveSpacesOutsideQuotes("a b \"c d\" e"), "ab\"c d\"e");
    // Positions count from 1, so the outer parenthesis closes at 6, after the nested pair; 0
    // reports that none closes it.
    EXPECT_EQ(MatchingParenPos("(a(b))c"), 6);
    EXPECT_EQ(MatchingParenPos("(a"), 0);
    TCharSet set;
    set.set('|');
    int index = 0;
    EXPECT_EQ(FirstSetCharOutsideQuotes(set, "\"a|b\"|c", index), '|');
    // Also counted from 1: the "|" at 3 lies inside the quotes and is skipped. With nothing found
    // the returned character is 0 and the index becomes -1, not 0.
    EXPECT_EQ(index, 6);
    EXPECT_EQ(FirstSetCharOutsideQuotes(set, "abc", index), 0);
    EXPECT_EQ(index, -1);
    LocaleScope locale(',', '.', "d.m.yyyy", '.');
    // The thousand separator goes and the decimal comma becomes a full stop, whatever the locale's
    // own signs are.
    EXPECT_EQ(NormalizeDecimalText("1.234,5"), "1234.5");
}

TEST(FilterMatch, ManyStarsStayFast)
{
    // Thirty "*a" pieces can be spread over 3000 letters in a huge number of ways, and without a
    // final "b" a matcher that backtracks through them all would hardly finish. No time is
    // measured, so such a slowdown shows as a test that hangs.
    const String text(3000, 'a');
    String pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    pattern += "*b";
    EXPECT_FALSE(MatchFilterExpression(pattern, text, true));
    EXPECT_TRUE(MatchFilterExpression(pattern, text + "b", true));
}

} // namespace

// The compiled pattern gives MatchFilterExpression's answer for every plain pattern, and refuses
// the conditions that are more than one.
TEST(FilterPattern, AgreesWithTheExpressionOnPlainPatterns)
{
    // "*part*" is read sixteen bytes at a time in texts of up to sixteen bytes: parts of one to
    // seventeen bytes, at the start, the end and across the sixteenth byte, texts beyond ASCII
    const char* const conditions[] = {"lima", "*lima*", "*e*1?3*", "?", "*", "**", "a*", "*a", "a?c", "*?", " k\xF6ln ",
                                      "=abc", "*\xF6*", "a*b*c", "*ab*ab*", "x y", "a)b", "*a*", "*LiMa*", "*op*",
                                      "*abcdefghijklmnop*", "*abcdefghijklmnopq*", "*ma1*", "*\xD6ln*"};
    const char* const texts[] = {"",       "lima",   "LIMA12", "alima3", "echo123", "e1x3",  "e113",  "a",
                                 "abc",    "aXc",    "K\xD6LN", "k\xF6ln", "abab",   "ababab", "xy",   "a)b",
                                 "acbbc",  "abxabc", "e1?3",   "ee1a3z", "abcdefghijklmnop", "xabcdefghijklmnop",
                                 "ABCDEFGHIJKLMNOPQ", "abcdefghijklmnoP", "limalima", "li", "Xlima\xF6", "\xF6lima1",
                                 "a text much longer than sixty-four bytes, with the part only at its end: LIMA1",
                                 "a text much longer than sixty-four bytes, with no part in it at any place at all"};
    // The expected value comes from MatchFilterExpression itself, so this proves agreement only;
    // the tables above pin down the answers. Each pattern is compiled once and then used on every
    // text, so a match must not disturb the next.
    for (const char* condition : conditions)
        for (bool caseSensitive : {false, true}) {
            TFilterPattern pattern;
            ASSERT_TRUE(pattern.Compile(condition, caseSensitive)) << condition;
            for (const char* text : texts)
                EXPECT_EQ(pattern.Matches(text), MatchFilterExpression(condition, text, caseSensitive))
                    << condition << " on " << text << (caseSensitive ? " (case)" : "");
        }
    // Comparison, negation, operators, groups and quotes are refused. A leading "=", inner blanks
    // and a lone ")" are not: "=abc", "x y" and "a)b" compile in the list above.
    for (const char* condition : {">5", "<3", "!a", "a&b", "a|b", "a;b", "(a)", "\"a b\"", "a^b"}) {
        TFilterPattern pattern;
        EXPECT_FALSE(pattern.Compile(condition, false)) << condition;
    }
}
