#include "components/grid/GridSortKeys.h"
#include "components/grid/TextRoutines.h"
#include "platform/framework/TextOrder.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The order a comparison sort gives the pairs (key, item): the order SortKeysWithItems promises.
template <typename Key>
std::vector<std::pair<Key, int>> PairsInOrder(const std::vector<Key>& keys)
{
    std::vector<std::pair<Key, int>> pairs;
    for (size_t i = 0; i < keys.size(); ++i)
        pairs.emplace_back(keys[i], int(i));
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

template <typename Key>
void ExpectKeysOrderedWithItems(const char* name, size_t n, int bits, unsigned distinct, std::mt19937_64& rng)
{
    std::vector<Key> keys(n);
    const Key mask = bits >= int(8 * sizeof(Key)) ? Key(~Key(0)) : Key((Key(1) << bits) - 1);
    std::vector<Key> pool(distinct);
    for (Key& k : pool)
        k = Key(rng()) & mask;
    for (Key& k : keys)
        k = pool[rng() % distinct];
    const auto expected = PairsInOrder(keys);
    std::vector<int> items(n);
    std::iota(items.begin(), items.end(), 0);
    SortKeysWithItems(keys.data(), items.data(), n);
    bool same = true;
    for (size_t i = 0; i < n && same; ++i)
        same = keys[i] == expected[i].first && items[i] == expected[i].second;
    EXPECT_TRUE(same) << name << ": " << n << " keys of " << bits << " bits, " << distinct << " distinct";
}

} // namespace

// Keys in short ranges (insertion), small ones of few bits (the passes from the lowest digit) and
// large ones of many bits (the digits from the highest), all equal, with many ties and none:
// keys and items come out as a comparison sort of the pairs puts them.
TEST(GridSortKeys, KeysAndItemsLandAsAComparisonSortOfThePairsPutsThem)
{
    std::mt19937_64 rng(77);
    struct Case {
        const char* name;
        size_t n;
        int bits;
        unsigned distinct;
    } const cases[] = {
        {"none", 0, 64, 1},          {"one", 1, 64, 1},          {"short", 31, 64, 31},
        {"all equal", 5000, 64, 1},  {"few bits", 4000, 12, 4000}, {"22 bits", 4096, 22, 300},
        {"many ties", 70000, 64, 7}, {"wide", 70000, 64, 70000}, {"40 bits", 20000, 40, 20000},
    };
    for (const Case& c : cases) {
        ExpectKeysOrderedWithItems<uint64_t>(c.name, c.n, c.bits, c.distinct, rng);
        ExpectKeysOrderedWithItems<uint32_t>(c.name, c.n, std::min(c.bits, 32), c.distinct, rng);
    }
}

// A plain decimal read in place has the value the full conversion gives its text; anything else
// (a sign alone, a separator at an end, an exponent, blanks, a plus) is no plain decimal.
TEST(GridSortKeys, PlainDecimalsReadAsTheFullConversionReadsThem)
{
    for (const char* text : {"0", "-0", "7", "-12.5", "0.1", "3.14159265358979323846", "123456789012345",
                             "1234567890123456", "12345678901234567890123", "0.000000000000000000000001",
                             "99999999999999999999.5", "00012.50"}) {
        double value = -1, expected = -2;
        std::from_chars(text, text + std::strlen(text), expected, std::chars_format::general);
        ASSERT_TRUE(PlainDecimalValue(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
    }
    for (const char* text : {"", "-", ".5", "5.", "1.2.3", "1e5", " 1", "1 ", "+1", "--1", "1,5", "0x10"}) {
        double value = 0;
        EXPECT_FALSE(PlainDecimalValue(text, value)) << '"' << text << '"';
    }
    // with a decimal comma, and with thousand separators grouping the digits of the whole part by
    // threes: a text read in place is one the full reading takes for a number, with the same value
    // (the separators dropped); one that groups otherwise ("1,5") is left to the full reading,
    // which takes it for a text
    const struct {
        char separator, thousands;
        std::vector<const char*> plain, other;
    } settings[] = {
        {'.', ',', {"-6,222,466", "1,234,567.25", "12,345,678", "999,999,999,999.5"},
         {"-0,000.5", "0,125", ",5", "5,", "-,5", "1,,000", "1,23,456", "1,000.5,5", "1.5,5", "1234567890,123456,7", "1,5", "12345,678",
          "-6222,466"}},
        {',', '.', {"-2,5", "0,125", "1.234,5", "-1.000", "12.345.678,9", "123456789012345"},
         {"1.5,5,5", ".5", "5.", "1..000", "1.23.456", "1,000.5", "3,14159265358979323846", "12345.678,9"}},
    };
    const TFormatSettings saved = FormatSettings();
    for (const auto& set : settings) {
        FormatSettings().DecimalSeparator = set.separator;
        FormatSettings().ThousandSeparator = set.thousands;
        for (const auto& [texts, plain] : {std::pair{&set.plain, true}, std::pair{&set.other, false}})
            for (const char* text : *texts) {
                double value = -1, expected = -2;
                const uint8_t kind = GetNumberKind(text);
                const bool number = (kind == nkInteger || kind == nkDecimal) && ReadCellNumber(text, expected);
                const bool read = PlainDecimalValue(text, value, set.separator, set.thousands);
                EXPECT_EQ(read, plain) << '"' << text << "\" with " << set.separator << set.thousands;
                if (read) {
                    EXPECT_TRUE(number) << text;
                    EXPECT_EQ(value, expected) << text;
                }
            }
    }
    FormatSettings() = saved;
}

// Decimals of several places held as whole numbers of the smallest unit: their order and their
// values are those of the numbers; one that would not fit in 31 bits is refused and changes nothing.
TEST(GridSortKeys, ScaledDecimalsKeepTheOrderAndValuesOfTheNumbers)
{
    const std::vector<std::string> texts{"2.25", "-1.5", "10", "0.001", "-0.001", "3", "2.250", "-10.5"};
    TScaledDecimals scaled;
    scaled.values = LargeVector(texts.size() + 1, TScaledDecimals::kUnread);
    for (size_t i = 0; i < texts.size(); ++i) {
        TPlainDecimal d;
        ASSERT_TRUE(PlainDecimalParts(texts[i], d)) << texts[i];
        ASSERT_TRUE(scaled.Add(i, d)) << texts[i];
    }
    TPlainDecimal big;
    ASSERT_TRUE(PlainDecimalParts("3000000", big)); // 3e9 thousandths: past 31 bits
    const TGridsVector<int32_t> before = scaled.values;
    EXPECT_FALSE(scaled.Add(texts.size(), big));
    EXPECT_EQ(scaled.values, before);

    std::vector<int> order(texts.size() + 1);
    TGridsVector<int32_t> keys = scaled.values;
    OrderOfScaled(keys, 1, order, TBlankPlace(true, true)); // (the row not read last)
    std::vector<int> expected(texts.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return std::stod(texts[size_t(a)]) < std::stod(texts[size_t(b)]); });
    expected.push_back(int(texts.size()));
    EXPECT_EQ(order, expected);

    const TGridsVector<double> values = scaled.Doubles();
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(values[i], std::stod(texts[i])) << texts[i];
    EXPECT_TRUE(std::isnan(values[texts.size()]));
}

// Numbers ordered by their bits: negative, -0 and 0 as equals (in their order), blanks first or
// last, descending with ties still in their order.
TEST(GridSortKeys, NumbersOrderByValueWithBlanksInTheirPlace)
{
    const std::vector<double> numbers{3.5, -0.0, -2, 0, 1e300, -1e-300, 0, 7};
    const TGridsVector<uint8_t> blanks{0, 0, 0, 0, 0, 0, 1, 0};
    struct Case {
        int target;
        bool blanksLast;
        std::vector<int> order;
    } const cases[] = {
        {1, false, {6, 2, 5, 1, 3, 0, 7, 4}},
        {1, true, {2, 5, 1, 3, 0, 7, 4, 6}},
        {-1, true, {4, 7, 0, 1, 3, 5, 2, 6}},
    };
    for (const Case& c : cases) {
        TGridsVector<double> values(numbers.begin(), numbers.end());
        std::vector<int> order(numbers.size());
        OrderOfNumbers(values, c.target, order, blanks, TBlankPlace(true, c.blanksLast));
        EXPECT_EQ(order, c.order) << "target " << c.target << (c.blanksLast ? ", blanks last" : "");
    }
}

// The first bytes of texts as keys compare as the texts' first bytes do.
TEST(GridSortKeys, TextPrefixKeysCompareAsTheirFirstBytes)
{
    const std::vector<std::string> texts{"", "a", "ab", "abc", "abcdefghij", "abd", "b", "\xE9t\xE9", "\x01", "a\0b"};
    for (const std::string& a : texts)
        for (const std::string& b : texts) {
            const int bytes = std::string_view(a).substr(0, 4).compare(std::string_view(b).substr(0, 4));
            const uint32_t ka = TextPrefixKey<uint32_t>(a), kb = TextPrefixKey<uint32_t>(b);
            // (a text shorter than the key reads as ending in zeros: "a" and "a\0" are one key)
            if (bytes < 0)
                EXPECT_LE(ka, kb) << a << " / " << b;
            else if (bytes > 0)
                EXPECT_GE(ka, kb) << a << " / " << b;
        }
}

// Texts of ASCII, Latin-1 and Latin Extended-A characters (every one alone, then random texts of
// them, among them those that change length as they change case or decompose: ß, ŉ, Ĳ, ¼, ¨):
// their keys put together from their characters' keys are the keys the whole conversion (Qt's
// case mapping and decomposition over the whole text) gives, case counting or not. A text with a
// character past them is left to the whole conversion.
TEST(GridSortKeys, LatinLetterKeysAreTheKeysOfTheWholeConversion)
{
    std::vector<std::u16string> texts;
    for (char16_t c = 0; c < 0x180; ++c)
        texts.emplace_back(1, c);
    const std::u16string often = u"a\u00DF\u0149\u0132\u00BC\u00A8\u00D8\u0141\u0152\u00FF\u00B5 Z\u00EB\u0159";
    std::mt19937 rng(43);
    for (int i = 0; i < 3000; ++i) {
        std::u16string text;
        for (size_t n = 1 + rng() % 12; n > 0; --n)
            text += rng() % 3 == 0 ? often[rng() % often.size()] : char16_t(rng() % 0x180);
        texts.push_back(text);
    }
    for (const bool upper : {false, true})
        for (const std::u16string& text : texts) {
            std::string key = "untouched";
            ASSERT_TRUE(LatinLetterOrderKey(text, upper, key));
            ASSERT_EQ(key, LetterOrderKey(text, upper)) << "text of " << text.size() << " characters, first U+"
                                                        << std::hex << int(text[0]) << (upper ? ", upper" : "");
        }
    std::string key = "untouched";
    EXPECT_FALSE(LatinLetterOrderKey(u"Zo\u00EB \u6771", false, key));
    EXPECT_FALSE(LatinLetterOrderKey(u"e\u0301", true, key)); // (a mark of its own)
    EXPECT_EQ(key, "untouched");
}

// Texts of the code page's bytes (every byte alone, then random texts of them): read from the
// bytes, the key is that of the wide text the code page makes of them, case counting or not; a
// text holding a byte whose character lies past Latin Extended-A (the euro sign, curly quotes)
// gets none.
TEST(GridSortKeys, LatinLetterKeysOfCodePageBytesAreThoseOfTheirWideTexts)
{
    std::vector<std::string> texts;
    for (int b = 0; b < 256; ++b)
        texts.emplace_back(1, char(b));
    std::mt19937 rng(47);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        for (size_t n = 1 + rng() % 12; n > 0; --n)
            text += char(rng() % 4 == 0 ? 0x80 + rng() % 0x80 : rng() % 0x100);
        texts.push_back(text);
    }
    for (const bool upper : {false, true})
        for (const std::string& text : texts) {
            std::string fromBytes = "untouched", fromWide = "untouched";
            const bool read = LatinLetterOrderKeyOfBytes(text, upper, fromBytes);
            ASSERT_EQ(read, LatinLetterOrderKey(StringToWide(text), upper, fromWide)) << "first byte " << int(uint8_t(text[0]));
            ASSERT_EQ(fromBytes, fromWide) << "first byte " << int(uint8_t(text[0])) << (upper ? ", upper" : "");
        }
}

// A date read in place is the day the full conversion gives it, in either order of day and month,
// and no date where the full conversion reads none: every day of the years around the turns of
// the centuries (1900 and 2100 without 29 February, 2000 with it) and at the ends of the range,
// then a table of texts of the right length that are no date.
TEST(GridSortKeys, PlainDatesAreTheDaysTheFullConversionGives)
{
    TFormatSettings fs = FormatSettings();
    for (const bool dayFirst : {true, false}) {
        SCOPED_TRACE(dayFirst ? "day first" : "month first");
        fs.ShortDateFormat = dayFirst ? "dd/mm/yyyy" : "mm/dd/yyyy";
        fs.DateSeparator = '/';
        const TPlainDateReader reader(fs);
        ASSERT_TRUE(reader.Usable());
        int read = 0;
        for (const int from : {1, 1899, 1999, 2099, 9998})
            for (int year = from; year < from + 3 && year <= 9999; ++year)
                for (int month = 1; month <= 12; ++month)
                    for (int day = 1; day <= 31; ++day) {
                        char text[32];
                        std::snprintf(text, sizeof text, "%02d/%02d/%04d", dayFirst ? day : month,
                                      dayFirst ? month : day, year);
                        TDateTime full = 0;
                        const bool exists = TryEncodeDate(year, month, day, full);
                        int32_t got = -1;
                        ASSERT_EQ(reader.Read(text, got), exists) << text;
                        if (exists) {
                            ASSERT_EQ(double(got), full) << text;
                            ++read;
                        }
                    }
        EXPECT_EQ(read, 14 * 365 + 1); // (of the fourteen years 2000 alone is a leap year)
        for (const char* text : {"29/02/1900", "02/29/1900", "31/04/2003", "00/01/2003", "01/00/2003", "32/01/2003", "13/13/2003",
                                 "01/01/0000", "1/02/20034", "01-02-2003", "01/02/20O3", "+1/02/2003", " 1/02/2003",
                                 "01/02/2003 ", "01/02/-003", "0a/02/2003"}) {
            int32_t got = 0;
            EXPECT_FALSE(reader.Read(text, got)) << text;
        }
    }
}
