/*
 * Checks the grid's text helpers: telling and extracting numbers, splitting and searching text,
 * capitalizing names, and reading cell references, dates and links. Several helpers take their
 * separators from the shared format settings, so tests that depend on particular ones hold a
 * SeparatorsScope, which puts the former settings back when the test ends. The search functions
 * count positions from 1 and return 0 when nothing is found.
 */
#include "components/grid/TextRoutines.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

namespace {

// Plays a user with other separators for one test and restores the settings after it.
class SeparatorsScope {
public:
    // The settings are copied before the body changes them. The date separator is set as well, to
    // '/' unless the caller passes another.
    SeparatorsScope(char decimal, char thousand, char date = '/') : saved_(FormatSettings())
    {
        FormatSettings().DecimalSeparator = decimal;
        FormatSettings().ThousandSeparator = thousand;
        FormatSettings().DateSeparator = date;
    }
    ~SeparatorsScope() { FormatSettings() = saved_; }

private:
    TFormatSettings saved_;
};

TEST(TextRoutines, ClampToLimitsTreatsZeroAsNoLimit)
{
    struct Case { int value, min, max, expected; };
    // A limit of 0 is open: 5 with minimum 10 and maximum 0 becomes 10. Equal limits do not
    // restrict either, so 5 stays 5 between 3 and 3.
    const Case cases[] = {{5, 10, 0, 10}, {5, 3, 3, 5}, {50, 0, 20, 20}, {-7, 0, 0, -7}, {15, 10, 20, 15}, {25, 10, 20, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(ClampToLimits(c.value, c.min, c.max), c.expected) << c.value << " " << c.min << " " << c.max;
}

TEST(TextRoutines, NumberKindsWithCommaThousands)
{
    SeparatorsScope scope('.', ',');
    struct Case { const char* text; int kind; };
    // Thousands need full groups of three, so "1,23,456" is no number, and they may not be
    // combined with an exponent. A plus sign is accepted only after the E, while a lone minus
    // already counts as an integer.
    const Case cases[] = {
        {"-12", nkInteger}, {"-", nkInteger}, {"12-", nkNoNumber}, {"1,234.5", nkDecimal},
        {"1,23,456", nkNoNumber}, {"1e5", nkExponent}, {"-1E-5", nkExponent}, {"e5", nkNoNumber},
        {"1e", nkNoNumber}, {"+5", nkNoNumber}, {"1.2.3", nkNoNumber}, {"", nkNoNumber},
        {"12.5", nkDecimal}, {"1,234,567", nkDecimal}, {"abc", nkNoNumber}, {"1e5e6", nkNoNumber},
        {"1E+5", nkExponent}, {"1,000e5", nkNoNumber},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNumberKind(c.text), c.kind) << c.text;
}

TEST(TextRoutines, NumberKindsUnderDecimalComma)
{
    SeparatorsScope scope(',', '.');
    EXPECT_EQ(GetNumberKind("1.234,5"), nkDecimal);
    EXPECT_EQ(GetNumberKind("1,5"), nkDecimal);
    EXPECT_EQ(GetNumberKind("1,2,3"), nkNoNumber);
}

// Judge: the toolkit's own grouping of the US and German locales. Every number it groups is well
// grouped whole and with a fraction; the same text with a digit taken from one group after a
// separator, or moved into the fraction, is not. A few texts a person types by mistake besides.
TEST(TextRoutines, ThousandSeparatorsInPlacesNoGroupingPutsThem)
{
    struct Locale { QLocale locale; char thousand, decimal; };
    const Locale locales[] = {{QLocale(QLocale::English, QLocale::UnitedStates), ',', '.'},
                              {QLocale(QLocale::German, QLocale::Germany), '.', ','}};
    for (const Locale& l : locales) {
        // Without this check, a locale that groups with another character would leave the loop
        // over separators with nothing to test.
        ASSERT_EQ(l.locale.groupSeparator(), QString(QChar(l.thousand)));
        for (qlonglong n : {1LL, 12LL, 999LL, 1000LL, 1500LL, 12345LL, 123456LL, 1234567LL, 987654321012LL,
                            -1500LL, -1234567LL}) {
            const std::string grouped = l.locale.toString(n).toStdString();
            EXPECT_FALSE(ThousandSeparatorMisplaced(grouped, l.thousand, l.decimal)) << grouped;
            const std::string fraction = grouped + l.decimal + "25";
            EXPECT_FALSE(ThousandSeparatorMisplaced(fraction, l.thousand, l.decimal)) << fraction;
            // Each separator is tried in turn: "1,234,567" gives "1,34,567" and then "1,234,67".
            // The second text puts a separator behind the decimal sign, as in "1,234,567.2,5".
            // Numbers below 1000 have no separator and skip this loop.
            for (size_t at = grouped.find(l.thousand); at != std::string::npos; at = grouped.find(l.thousand, at + 1)) {
                std::string short_group = grouped;
                short_group.erase(at + 1, 1);
                EXPECT_TRUE(ThousandSeparatorMisplaced(short_group, l.thousand, l.decimal)) << short_group;
                std::string in_fraction = grouped + l.decimal + "2" + l.thousand + "5";
                EXPECT_TRUE(ThousandSeparatorMisplaced(in_fraction, l.thousand, l.decimal)) << in_fraction;
            }
        }
    }
    for (const char* typed : {"1,5", "12,34,5", ",500", "1,", "1234,567", "1,500.0,1", "-1,5", "1,5e3", "1,,500"})
        EXPECT_TRUE(ThousandSeparatorMisplaced(typed, ',', '.')) << typed;
    // Here "1,500e3" passes because only the places of the separators are judged; GetNumberKind
    // refuses the similar "1,000e5".
    for (const char* typed : {"1,500", "-12,345.5", "1,500e3", "15", "1.5", ""})
        EXPECT_FALSE(ThousandSeparatorMisplaced(typed, ',', '.')) << typed;
    EXPECT_TRUE(ThousandSeparatorMisplaced("1.5", '.', ','));
    EXPECT_FALSE(ThousandSeparatorMisplaced("1,5", '.', ','));
}

TEST(TextRoutines, ExtractNumberTextNormalisesFormattedCells)
{
    SeparatorsScope scope('.', ',');
    struct Case { const char* text; const char* expected; };
    // Parentheses mean a negative amount, so " (5) " becomes "-5". Units, currency signs and
    // thousand separators are dropped, but an exponent stays.
    const Case cases[] = {
        {" (5) ", "-5"}, {"-5", "-5"}, {"12 kg", "12"}, {"$ 12", "12"}, {"", ""},
        {"1,234.50", "1234.50"}, {"USD -3.5", "-3.5"}, {"1.5E3", "1.5E3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractNumberText(c.text), c.expected) << c.text;
}

TEST(TextRoutines, ExtractNumberTextUnderDecimalComma)
{
    SeparatorsScope scope(',', '.');
    // The result has a point as its decimal sign even when the user's settings say comma.
    EXPECT_EQ(ExtractNumberText("(1.234,50)"), "-1234.50");
    EXPECT_EQ(ExtractNumberText("3,25 m"), "3.25");
}

TEST(TextRoutines, PairedDelimitersOfCsvText)
{
    EXPECT_EQ(CollapseDoubledChar('"', "a\"\"b"), "a\"b");
    // Pairs are taken from the left: of three quotes the first two become one and the third stays,
    // which leaves two.
    EXPECT_EQ(CollapseDoubledChar('"', "a\"\"\"b"), "a\"\"b");
    EXPECT_EQ(CollapseDoubledChar('"', "plain"), "plain");
    int pos = -1;
    // The quotes at 3 and 4 form a pair and are skipped, so the single one at 6 is found.
    EXPECT_EQ(FindUnpairedChar('"', "ab\"\"c\"d", pos), 6);
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(FindUnpairedChar('"', "abc\"", pos), 4);
    EXPECT_EQ(FindUnpairedChar('"', "a\"\"b", pos), 0);
    EXPECT_EQ(FindUnpairedChar('"', "", pos), 0);
    EXPECT_EQ(CountUnpairedChars('"', "a\"b\"c\"\"d\""), 3);
    EXPECT_EQ(CountCharOccurrences(',', "a,b,,c"), 3);
}

TEST(TextRoutines, PositionsAndSplitting)
{
    String text = "a,b,c", head;
    SplitAtDelimiter(text, ",", head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(text, "b,c");
    text = "abc";
    // Without a delimiter the text stays whole and head is emptied, so the "a" from the first
    // split does not survive.
    SplitAtDelimiter(text, ",", head);
    EXPECT_EQ(head, "");
    EXPECT_EQ(text, "abc");

    int pos = 42;
    // A failed search leaves the position variable alone; callers have to look at the return
    // value.
    EXPECT_EQ(FindCharPos('z', "abc", pos), 0);
    EXPECT_EQ(pos, 42);
    EXPECT_EQ(FindCharPos('c', "abc", pos), 3);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(PosWithResult("", "abc", pos), 0);
    EXPECT_EQ(UpperCasePos("<BLI", "x<blink>y"), 2);
    String masked = "secret";
    FillWithChar(masked, '*');
    EXPECT_EQ(masked, "******");

    struct Rect { int Left, Top, Right, Bottom; } rect{1, 2, 3, 4};
    // The column comes first, then the row, and the right and bottom edges belong to the
    // rectangle: column 1, row 4 is inside, column 4 is beyond Right = 3.
    EXPECT_TRUE(CellInGridRect(rect, 1, 4));
    EXPECT_FALSE(CellInGridRect(rect, 4, 2));
}

TEST(TextRoutines, CapitalizeWordsForNames)
{
    struct Case { const char* text; const char* expected; };
    // The rest of each word is lowered, so "JOHN" becomes "John". Roman numerals are raised only
    // as whole words: "iii" becomes "III", but "isaac" keeps its small letters after the first.
    const Case cases[] = {
        {"mcdonald", "McDonald"}, {"henry iii", "Henry III"}, {"JOHN SMITH", "John Smith"},
        {"o'brien-smith", "O'Brien-Smith"}, {"ronald mcdonald", "Ronald McDonald"}, {"", ""},
        {"louis ii", "Louis II"}, {"isaac", "Isaac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CapitalizeWords(c.text), c.expected) << c.text;
}

TEST(TextRoutines, RCCellReferences)
{
    struct Point { int X = -1, Y = -1; } cell;
    EXPECT_TRUE(ParseRCCellRef("r12c3", cell));
    // The row is written first but goes to Y, the column to X; the letters may be in either case.
    EXPECT_EQ(cell.X, 3);
    EXPECT_EQ(cell.Y, 12);
    Point untouched;
    for (const char* bad : {"R1C", "X1C2", "R1X2", "RaC2", "R1Cb", ""}) {
        // "R1Cb" fails only at the column, after a valid row, and X must still hold its initial
        // -1.
        EXPECT_FALSE(ParseRCCellRef(bad, untouched)) << bad;
        EXPECT_EQ(untouched.X, -1);
    }
}

TEST(TextRoutines, DatesInBothOrders)
{
    int y, m, d;
    struct Case { const char* text; bool dmy; int year, month, day; };
    // Two-digit years up to 25 fall in the 2000s and from 26 on in the 1900s, so "25" is 2025 but
    // "26" is 1926.
    const Case cases[] = {
        {"31.12.99", true, 1999, 12, 31}, {"1-2-25", true, 2025, 2, 1}, {"2/1/26", false, 1926, 2, 1},
        {"1/2/2004", true, 2004, 2, 1}, {"12/31/1999", false, 1999, 12, 31}, {"5/6/00", false, 2000, 5, 6},
    };
    for (const Case& c : cases) {
        const TDateTime dt = c.dmy ? ParseDateDMY(c.text) : ParseDateMDY(c.text);
        DecodeDate(dt, y, m, d);
        EXPECT_EQ(y, c.year) << c.text;
        EXPECT_EQ(m, c.month) << c.text;
        EXPECT_EQ(d, c.day) << c.text;
    }
    // Text that does not have three numeric parts gives 0, whereas three numbers that form no real
    // date, such as 31 April, raise.
    EXPECT_EQ(ParseDateMDY("1/2"), 0);
    EXPECT_EQ(ParseDateMDY("abc"), 0);
    EXPECT_EQ(ParseDateDMY("a/2/3"), 0);
    EXPECT_THROW(ParseDateDMY("31/4/2004"), EConvertError);
}

TEST(TextRoutines, LooksLikeDateNeedsTwoSeparators)
{
    // There must be something before and between the separators, so "/1/2" and "1//2" are refused.
    // These four lines use the settings already in force; the scope below switches to '.'.
    EXPECT_TRUE(LooksLikeDate("1/2/3"));
    EXPECT_FALSE(LooksLikeDate("/1/2"));
    EXPECT_FALSE(LooksLikeDate("1//2"));
    EXPECT_FALSE(LooksLikeDate("12/5"));
    SeparatorsScope scope(',', '.', '.');
    EXPECT_TRUE(LooksLikeDate("1.2.2004"));
}

TEST(TextRoutines, DateSeriesSteps)
{
    int y, m, d;
    // The first three arguments are steps in years, months and days. In the calls that succeed,
    // the last one equals the distance in days to the result, 31 from 15 December to 15 January.
    DecodeDate(AddDateStep(0, 1, 0, EncodeDate(2003, 12, 15), 31), y, m, d);
    EXPECT_EQ(EncodeDate(y, m, d), EncodeDate(2004, 1, 15));
    EXPECT_EQ(AddDateStep(0, -1, 0, EncodeDate(2004, 1, 15), -31), EncodeDate(2003, 12, 15));
    EXPECT_EQ(AddDateStep(0, 0, -1, EncodeDate(2004, 3, 1), -1), EncodeDate(2004, 2, 29));
    EXPECT_EQ(AddDateStep(1, 0, 0, EncodeDate(2004, 3, 1), 365), EncodeDate(2005, 3, 1));
    EXPECT_EQ(AddDateStep(0, 1, 1, EncodeDate(2004, 3, 1), 32), EncodeDate(2004, 4, 2));
    // The day of the month is kept, not shortened: a month after 31 January would be 31 February,
    // which raises.
    EXPECT_THROW(AddDateStep(0, 1, 0, EncodeDate(2004, 1, 31), 29), EConvertError);
    EXPECT_THROW(AddDateStep(1, 0, 0, EncodeDate(2004, 2, 29), 366), EConvertError);
}

TEST(TextRoutines, UrlDetectionAndScheme)
{
    EXPECT_TRUE(IsUrlText("see http://x.org"));
    EXPECT_TRUE(IsUrlText("mailto:a@b.c"));
    EXPECT_FALSE(IsUrlText("MAILTO:a@b.c"));
    String t = "http://x.org/a";
    StripUrlScheme(t);
    EXPECT_EQ(t, "x.org/a");
    t = "mailto:a@b.c";
    StripUrlScheme(t);
    EXPECT_EQ(t, "a@b.c");
    t = "plain";
    StripUrlScheme(t);
    EXPECT_EQ(t, "plain");
}

TEST(TextRoutines, WrapUrlInAnchor)
{
    String result = "untouched";
    EXPECT_FALSE(WrapUrlInAnchor("no link here", "HTTP://", result));
    EXPECT_EQ(result, "untouched");
    ASSERT_TRUE(WrapUrlInAnchor("see http://x.org/a now", "HTTP://", result));
    EXPECT_EQ(result, "see <a href=\"http://x.org/a\">http://x.org/a</a> now");
    // The link ends before the '?', so the query stays behind the anchor as plain text. Angle
    // brackets outside the link are escaped to keep them from being read as tags.
    ASSERT_TRUE(WrapUrlInAnchor("a<b> www.q.nl?x=1", "WWW.", result));
    EXPECT_EQ(result, "a&lt;b&gt; <a href=\"www.q.nl\">www.q.nl</a>?x=1");
    ASSERT_TRUE(WrapUrlInAnchor("MAILTO:me@x.org", "MAILTO:", result));
    EXPECT_EQ(result, "<a href=\"MAILTO:me@x.org\">MAILTO:me@x.org</a>");
}

TEST(TextRoutines, OemTextEndsAtZeroByte)
{
    // The explicit lengths are needed to get the zero byte into the string; a plain literal would
    // end at it. The conversion turns 0x82 into 0xE9 and drops the zero byte and all after it.
    String text("\x82t\x82", 3);
    text += String("\0tail", 5);
    OemToAnsiText(text);
    EXPECT_EQ(text, "\xE9t\xE9");
}

TEST(TextRoutines, CharacterClassesFollowTheSeparators)
{
    SeparatorsScope scope(',', '.');
    EXPECT_TRUE(IsNumberChar(','));
    EXPECT_TRUE(IsNumberChar('.'));
    EXPECT_FALSE(IsNumberChar('+'));
    EXPECT_TRUE(IsSignedNumberChar('+'));
    // The comma is the decimal separator here and IsNumberChar accepts it, yet IsFloatChar does
    // not.
    EXPECT_FALSE(IsFloatChar(','));
    EXPECT_TRUE(IsWordBreakChar('\''));
    EXPECT_EQ(LowerAsciiChar('Q'), 'q');
    // Only ASCII letters are lowered; a byte above 0x7F comes back unchanged.
    EXPECT_EQ(LowerAsciiChar('\xC9'), '\xC9');
}

} // namespace
