#pragma once
// The machinery under the string grid's sorts: readers of plain decimal numbers straight from the
// bytes of a cell, decimals held as whole numbers of one unit, keys built from numbers and the
// first bytes of texts, and the radix sort that orders keys with the rows they belong to. What a
// key means for the grid (styles, classes, the comparison of two cells) stays in PlusGridSort.cpp.
// With PlainPaths() the keys are ordered by a comparison sort (the same order).
#include "platform/framework/GridsStore.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The parts of a text that is only a plain decimal number ("-", digits, the decimal separator
// and digits; `thousands`, where given, between digits of the whole part, three or more apart):
// its digits as one whole number (exact while there are at most 19 of them), how many of them
// there are and how many follow the separator. Read in place, without building a string.
struct TPlainDecimal {
    uint64_t whole = 0;
    size_t digits = 0, places = 0;
    bool negative = false;
};
bool PlainDecimalParts(std::string_view text, TPlainDecimal& d, char separator = '.', char thousands = '\0');

// The value of a plain decimal `text` whose parts are d; one beyond the range of a double is its
// signed infinity, as the full conversion reads it.
bool PlainDecimalOf(std::string_view text, const TPlainDecimal& d, double& value);

// A text that is only a plain decimal number, read without building a string; what
// GetNumberKind and ReadCellNumber make of it (the sort's reading of a cell of the automatic
// style: thousand separators dropped) while the decimal separator is `separator` and the
// thousand separator `thousands` none of "-", the digits and `separator`.
bool PlainDecimalValue(std::string_view text, double& value, char separator = '.', char thousands = '\0');

// The plain decimals of a column as whole numbers of the smallest unit any of them is written
// in (1.5 and 2.25 as 150 and 225 hundredths), four bytes a row, while each fits in 31 bits.
// Two texts of different values give different numbers (none has more than ten digits), and
// their order is the order of the values the full conversion gives.
struct TScaledDecimals {
    static constexpr int32_t kUnread = INT32_MIN;
    static constexpr uint32_t kLargest = INT32_MAX;
    TGridsVector<int32_t> values; // by row; kUnread for a row not read
    size_t places = 0;           // of the unit
    uint64_t largest = 0;        // the largest magnitude held

    // Row i's value; false (nothing changed) where it does not fit.
    bool Add(size_t i, const TPlainDecimal& d)
    {
        static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                               1000000000};
        if (d.digits > 19 || d.whole > kLargest || d.places >= std::size(kPowers))
            return false;
        uint64_t v = d.whole;
        if (d.places > places) {
            // a smaller unit: the numbers held so far made over in it
            const uint64_t factor = kPowers[d.places - places];
            if (largest * factor > kLargest)
                return false;
            for (int32_t& held : values)
                if (held != kUnread)
                    held *= int32_t(factor);
            largest *= factor;
            places = d.places;
        } else {
            v *= kPowers[places - d.places];
            if (v > kLargest)
                return false;
        }
        values[i] = d.negative ? -int32_t(v) : int32_t(v);
        largest = std::max(largest, v);
        return true;
    }
    // The values as the full conversion of their texts gives them (the number and the power of
    // ten are exact doubles: one division rounds their quotient as the conversion rounds the
    // text), NaN for the rows not read; the numbers are given up.
    TGridsVector<double> Doubles();
    // The value of row i as Doubles gives it (a row read).
    double ValueAt(size_t i) const;
};

// Dates written as two digits, the date separator, two digits, the separator and four digits, in
// the order of day and month the short date format gives (the year last), read in place: the
// day number the full conversion gives them. Usable only where no number can hold the separator
// (then such a text is never read as a number first).
class TPlainDateReader {
public:
    explicit TPlainDateReader(const TFormatSettings& fs);
    bool Usable() const { return usable_; }
    // False for any other text and for a date that does not exist (31/02/2003), which the full
    // conversion does not read as a date either.
    bool Read(std::string_view text, int32_t& day) const;

private:
    bool usable_ = false;
    bool dayFirst_ = true;
    char separator_ = '/';
};

// LetterOrderKey(text, upper) for a text whose characters all lie below U+0180 (ASCII, Latin-1
// and Latin Extended-A), put together from the keys of its characters, each made once by
// LetterOrderKey itself (each of these characters changes case and decomposes on its own, and
// none is a mark that could move past another character). False, with `key` untouched, for a
// text holding any other character.
bool LatinLetterOrderKey(std::u16string_view text, bool upper, std::string& key);
// LatinLetterOrderKey of a text of the code page (the key of StringToWide(text)), read from its
// bytes with no wide text made.
bool LatinLetterOrderKeyOfBytes(std::string_view text, bool upper, std::string& key);

// A vector of n copies of v, a large one in room of its own in large pages.
template <typename T>
TGridsVector<T> LargeVector(size_t n, const T& v)
{
    return TGridsVector<T>(n, v);
}

// A key that may be the bytes of a number kept in the same place.
typedef uint64_t __attribute__((may_alias)) TSortKeyBits;

// Keys and the items they belong to ordered together: by key and, among equal keys, by item. A
// digit at a time from the highest bit in which the keys differ (up to eleven bits in a large
// range, fewer in a small one), each range spread by it in place (a digit the same in every key
// of the range is passed over); a range of a few thousand keys that differ in at most 22 bits
// goes through a small room of its own a digit at a time from the lowest (one or two passes
// that stay in the processor's cache), then runs of equal keys by item; a short range by
// insertion. Nothing is taken beyond the keys, the items and that room. With PlainPaths(), a
// comparison sort of the pairs gives the same order.
namespace sort_keys_detail {

// The pairs ordered by a comparison sort (the plain way).
template <typename Key>
void SortPairs(Key* keys, int* items, size_t n)
{
    std::vector<std::pair<Key, int>> pairs(n);
    for (size_t i = 0; i < n; ++i)
        pairs[i] = {keys[i], items[i]};
    std::sort(pairs.begin(), pairs.end());
    for (size_t i = 0; i < n; ++i) {
        keys[i] = pairs[i].first;
        items[i] = pairs[i].second;
    }
}

// A short range by insertion, by key and item.
template <typename Key>
void InsertPairs(Key* k, int* it, size_t m)
{
    for (size_t i = 1; i < m; ++i) {
        const Key key = k[i];
        const int item = it[i];
        size_t j = i;
        for (; j > 0 && (k[j - 1] > key || (k[j - 1] == key && it[j - 1] > item)); --j) {
            k[j] = k[j - 1];
            it[j] = it[j - 1];
        }
        k[j] = key;
        it[j] = item;
    }
}

// Each run of equal keys of a range ordered by item.
template <typename Key>
void SortRunsOfEqualKeys(const Key* k, int* it, size_t m)
{
    for (size_t i = 0; i < m;) {
        size_t j = i + 1;
        while (j < m && k[j] == k[i])
            ++j;
        if (j - i > 1)
            std::sort(it + i, it + j);
        i = j;
    }
}

constexpr int kMostBits = 11;
using TDigitCounts = size_t[size_t(1) << kMostBits];

// A small range whose keys differ in their lowest `bits` bits (at most 2 * kMostBits) through
// `keyRoom` and `itemRoom` a digit at a time from the lowest, then its runs of equal keys by item.
template <typename Key>
void SortSmallRange(Key* k, int* it, size_t m, int bits, std::vector<Key>& keyRoom, std::vector<int>& itemRoom,
                    TDigitCounts& count, TDigitCounts& next)
{
    keyRoom.resize(std::max(keyRoom.size(), m));
    itemRoom.resize(std::max(itemRoom.size(), m));
    const int passes = (bits + kMostBits - 1) / kMostBits;
    const int width = (bits + passes - 1) / passes;
    const size_t digits = size_t(1) << width, mask = digits - 1;
    Key *fromKeys = k, *toKeys = keyRoom.data();
    int *fromItems = it, *toItems = itemRoom.data();
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * width;
        std::fill(count, count + digits, size_t(0));
        for (size_t i = 0; i < m; ++i)
            ++count[size_t(fromKeys[i] >> shift) & mask];
        for (size_t d = 0, at = 0; d < digits; ++d) {
            next[d] = at;
            at += count[d];
        }
        for (size_t i = 0; i < m; ++i) {
            const size_t to = next[size_t(fromKeys[i] >> shift) & mask]++;
            toKeys[to] = fromKeys[i];
            toItems[to] = fromItems[i];
        }
        std::swap(fromKeys, toKeys);
        std::swap(fromItems, toItems);
    }
    if (fromKeys != k) {
        std::copy(fromKeys, fromKeys + m, k);
        std::copy(fromItems, fromItems + m, it);
    }
    SortRunsOfEqualKeys(k, it, m);
}

// A range spread in place by the digit of `width` bits above `shift`, whose counts are in
// `count` (`next` taken as room).
template <typename Key>
void SpreadByDigit(Key* k, int* it, int shift, size_t digits, const TDigitCounts& count, TDigitCounts& next)
{
    const size_t mask = digits - 1;
    size_t at = 0;
    for (size_t d = 0; d < digits; ++d) {
        next[d] = at;
        at += count[d];
    }
    for (size_t d = 0, end = 0; d < digits; ++d) {
        end += count[d];
        while (next[d] < end) {
            Key key = k[next[d]];
            int item = it[next[d]];
            for (size_t to = size_t(key >> shift) & mask; to != d; to = size_t(key >> shift) & mask) {
                const size_t p = next[to]++;
                std::swap(key, k[p]);
                std::swap(item, it[p]);
            }
            k[next[d]] = key;
            it[next[d]] = item;
            ++next[d];
        }
    }
}

} // namespace sort_keys_detail

template <typename Key>
void SortKeysWithItems(Key* keys, int* items, size_t n)
{
    using namespace sort_keys_detail;
    if (PlainPaths())
        return SortPairs(keys, items, n);
    constexpr size_t kShort = 32, kSmall = 4096;
    if (n < 2)
        return;
    // the bits above the highest one in which two keys differ are alike in every key
    Key differ = 0;
    for (size_t i = 1; i < n; ++i)
        differ |= keys[i] ^ keys[0];
    struct Range {
        size_t begin, end;
        int bits; // the keys of the range are alike above their lowest `bits` bits
    };
    std::vector<Range> ranges{{0, n, differ ? int(std::bit_width(differ)) : 0}};
    TDigitCounts count, next;
    std::vector<Key> keyRoom;
    std::vector<int> itemRoom;
    while (!ranges.empty()) {
        const Range r = ranges.back();
        ranges.pop_back();
        const size_t m = r.end - r.begin;
        Key* k = keys + r.begin;
        int* it = items + r.begin;
        if (m <= kShort) {
            InsertPairs(k, it, m);
        } else if (r.bits == 0) {
            std::sort(it, it + m); // the keys are all equal
        } else if (m <= kSmall && r.bits <= 2 * kMostBits) {
            SortSmallRange(k, it, m, r.bits, keyRoom, itemRoom, count, next);
        } else {
            // about a digit for every two or more keys of the range
            const int width = std::min({r.bits, kMostBits, std::max(int(std::bit_width(m)) - 2, 4)});
            const int shift = r.bits - width;
            const size_t digits = size_t(1) << width, mask = digits - 1;
            std::fill(count, count + digits, size_t(0));
            for (size_t i = 0; i < m; ++i)
                ++count[size_t(k[i] >> shift) & mask];
            if (count[size_t(k[0] >> shift) & mask] == m) {
                ranges.push_back(Range{r.begin, r.end, shift});
                continue;
            }
            SpreadByDigit(k, it, shift, digits, count, next);
            for (size_t d = 0, at = r.begin; d < digits; ++d) {
                if (count[d] > 1)
                    ranges.push_back(Range{at, at + count[d], shift});
                at += count[d];
            }
        }
    }
}

// Where the empty cells of a column go among keys that rise as the cells sort: the lowest key
// (0) or the highest (all bits set). An empty cell is of the lowest class, so it comes first
// ascending and last descending, unless the blanks have a place of their own.
struct TBlankPlace {
    bool any = false; // a row is blank
    bool last = false;
    TBlankPlace() = default;
    TBlankPlace(bool anyBlank, bool atEnd) : any(anyBlank), last(atEnd) {}
    template <typename Key>
    Key KeyOf() const
    {
        return last ? Key(~Key(0)) : Key(0);
    }
};

// The stable order of numbers (ascending; descending when target is -1, ties still in their
// order) written into `order`, found by their bits turned so that they rise as the numbers do
// (a -0 as 0); the rows `blanks` marks (where blank.any) are empty cells, placed by `blank` (no
// number's key is the lowest or the highest). `values` is left holding the keys in that order
// (equal keys: equal numbers).
void OrderOfNumbers(TGridsVector<double>& values, int target, std::span<int> order,
                    const TGridsVector<uint8_t>& blanks = {}, TBlankPlace blank = {});
// OrderOfNumbers with the items the numbers go with given in `order` (rising, the i-th that of
// values[i]) instead of their indexes: they are put in the numbers' order.
void OrderNumbersWithItems(TGridsVector<double>& values, int target, std::span<int> order,
                           const TGridsVector<uint8_t>& blanks = {}, TBlankPlace blank = {});

// OrderOfNumbers for numbers held as whole numbers of one unit (their magnitudes below the
// largest int32_t where blanks take the highest key), the rows not read blank; `values` is left
// holding the keys in that order.
void OrderOfScaled(TGridsVector<int32_t>& values, int target, std::span<int> order, TBlankPlace blank = {});

// The first bytes of a text (as many as the key holds) as a number, the first byte highest and
// missing bytes zero: of two texts whose numbers differ, the one with the smaller number compares
// lower as bytes.
template <typename Key = uint64_t>
Key TextPrefixKey(std::string_view text)
{
    unsigned char bytes[sizeof(Key)] = {};
    std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), sizeof bytes));
    Key key = 0;
    for (unsigned char b : bytes)
        key = Key(key << 8) | b;
    return key;
}

// The code page's en dash, which a typed number takes for a minus.
inline constexpr char kEnDash = '\x96';

// A text that the automatic style compares as a text whatever the cell: its first byte is a
// letter that no number can begin with (no digit, sign or separator; an exponent's letter only
// with a letter after it; with beyondAscii, any byte beyond ASCII but the en dash too), none of
// its first three bytes is a date or time separator (so it is no date or time) and it holds no
// "<" (no mark of the search, no wide text).
bool PlainWordText(std::string_view text, const TFormatSettings& fs, bool beyondAscii = false);
