#include "components/grid/GridSortKeys.h"

#include "common/runtime/outside_numbers.h"
#include "platform/framework/TextOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

constexpr double kSortKeysPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

bool PlainDecimalParts(std::string_view text, TPlainDecimal& d, char separator, char thousands)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    d.negative = p != end && *p == '-';
    p += d.negative ? 1 : 0;
    uint64_t whole = 0;
    size_t count = 0;
    const char* group = nullptr; // the last thousand separator
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p - '0');
        if (digit < 10) {
            whole = whole * 10 + digit;
            ++count;
            continue;
        }
        // a thousand separator that groups the whole part by threes (dropped, as the full reading
        // drops it: one to three digits before the first, three between two); a text with one
        // anywhere else is left to the full reading
        if (*p != thousands || thousands == '\0')
            break;
        const size_t run = group ? size_t(p - group - 1) : count;
        if (run == 0 || (group ? run != 3 : run > 3) || (!group && *(p - run) == '0'))
            return false;
        group = p;
    }
    if (count == 0 || (group && p - group != 4))
        return false;
    size_t places = 0;
    if (p != end) {
        if (*p != separator)
            return false;
        const char* const fraction = ++p;
        for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
            whole = whole * 10 + uint64_t(*p - '0');
        places = size_t(p - fraction);
        if (places == 0 || p != end)
            return false;
    }
    d.whole = whole;
    d.places = places;
    d.digits = count + places;
    return true;
}

bool PlainDecimalOf(std::string_view text, const TPlainDecimal& d, double& value)
{
    // up to 15 digits and 22 places: both the number and the power of ten are exact doubles,
    // and one division rounds their quotient as the full conversion rounds the text
    if (d.digits <= 15 && d.places <= 22) {
        const double v = double(d.whole) / kSortKeysPowersOfTen[d.places];
        value = d.negative ? -v : v;
        return true;
    }
    // (beyond the range of a double: the signed infinity, as the full conversion reads it; a
    // text written with another separator or with thousand separators is left to the full
    // conversion)
    return read_whole_decimal(text, value) != NumberRead::NotANumber;
}

bool PlainDecimalValue(std::string_view text, double& value, char separator, char thousands)
{
    TPlainDecimal d;
    return PlainDecimalParts(text, d, separator, thousands) && PlainDecimalOf(text, d, value);
}

TGridsVector<double> TScaledDecimals::Doubles()
{
    TGridsVector<double> doubles = LargeVector(values.size(), std::numeric_limits<double>::quiet_NaN());
    const double unit = kSortKeysPowersOfTen[places];
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != kUnread)
            doubles[i] = double(values[i]) / unit;
    values = TGridsVector<int32_t>();
    return doubles;
}

double TScaledDecimals::ValueAt(size_t i) const
{
    return double(values[i]) / kSortKeysPowersOfTen[places];
}

void OrderOfNumbers(TGridsVector<double>& values, int target, std::span<int> order,
                    const TGridsVector<uint8_t>& blanks, TBlankPlace blank)
{
    std::iota(order.begin(), order.end(), 0);
    OrderNumbersWithItems(values, target, order, blanks, blank);
}

void OrderNumbersWithItems(TGridsVector<double>& values, int target, std::span<int> order,
                           const TGridsVector<uint8_t>& blanks, TBlankPlace blank)
{
    const size_t n = values.size();
    TSortKeyBits* keys = reinterpret_cast<TSortKeyBits*>(values.data());
    const uint64_t flip = target < 0 ? ~uint64_t(0) : 0;
    constexpr uint64_t kSign = uint64_t(1) << 63;
    for (size_t i = 0; i < n; ++i) {
        if (blank.any && blanks[i]) {
            keys[i] = blank.KeyOf<uint64_t>();
            continue;
        }
        const double v = values[i] == 0 ? 0.0 : values[i]; // -0 and 0 compare equal
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        keys[i] = ((u & kSign) ? ~u : (u | kSign)) ^ flip;
    }
    SortKeysWithItems(keys, order.data(), n);
}

void OrderOfScaled(TGridsVector<int32_t>& values, int target, std::span<int> order, TBlankPlace blank)
{
    std::iota(order.begin(), order.end(), 0);
    // (a signed number and its unsigned form may alias)
    uint32_t* keys = reinterpret_cast<uint32_t*>(values.data());
    const uint32_t flip = (target < 0 ? ~uint32_t(0) : 0) ^ 0x80000000u;
    constexpr uint32_t kUnread = uint32_t(INT32_MIN);
    for (size_t i = 0; i < values.size(); ++i)
        keys[i] = blank.any && keys[i] == kUnread ? blank.KeyOf<uint32_t>() : keys[i] ^ flip;
    SortKeysWithItems(keys, order.data(), values.size());
}

TPlainDateReader::TPlainDateReader(const TFormatSettings& fs)
{
    // the order of day, month and year as the full conversion takes it from the short date format
    std::string order;
    for (const char c : fs.ShortDateFormat) {
        const char lower = char(c | 0x20);
        if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos)
            order.push_back(lower);
    }
    if (order.size() != 3)
        order = "mdy";
    const char sep = fs.DateSeparator;
    const bool numberChar = (sep >= '0' && sep <= '9') ||
                            std::string_view("+-.,eE ").find(sep) != std::string_view::npos ||
                            sep == fs.DecimalSeparator || sep == fs.ThousandSeparator || sep == fs.TimeSeparator;
    usable_ = order[2] == 'y' && !numberChar && sep != '\0' && sep != '<';
    dayFirst_ = order[0] == 'd';
    separator_ = sep;
}

bool TPlainDateReader::Read(std::string_view text, int32_t& day) const
{
    if (!usable_ || text.size() != 10 || text[2] != separator_ || text[5] != separator_)
        return false;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned d[8] = {t[0] - 48u, t[1] - 48u, t[3] - 48u, t[4] - 48u, t[6] - 48u, t[7] - 48u, t[8] - 48u, t[9] - 48u};
    if (std::max({d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]}) > 9) // (a byte below '0' wraps past 9)
        return false;
    const int first = int(d[0] * 10 + d[1]), second = int(d[2] * 10 + d[3]);
    const int year = int(d[4] * 1000 + d[5] * 100 + d[6] * 10 + d[7]);
    const int dayOfMonth = dayFirst_ ? first : second, month = dayFirst_ ? second : first;
    // the day number TryEncodeDate gives: days since 30 December 1899, years 1 to 9999
    static constexpr int kDaysBefore[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                               {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
    constexpr int kDaysTo1899 = 693594; // from 1 January of year 1 to 30 December 1899
    if (year < 1 || month < 1 || month > 12 || dayOfMonth < 1)
        return false;
    const int leap = (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 1 : 0;
    const int* const before = kDaysBefore[leap];
    if (dayOfMonth > before[month] - before[month - 1])
        return false;
    const int y = year - 1;
    day = int32_t(y * 365 + y / 4 - y / 100 + y / 400 + before[month - 1] + dayOfMonth - kDaysTo1899);
    return true;
}

namespace {

// The two parts of each character's LetterOrderKey below U+0180: its letters and its text (in
// upper case for [1]); and the character of each byte of the code page (kEnd for one at or past
// U+0180).
struct TLatinKeys {
    static constexpr char16_t kEnd = 0x180;
    std::string letters[2][kEnd], whole[2][kEnd];
    // each part's bytes in one word (the first byte lowest), where every part has at most eight
    struct TPacked {
        uint64_t bytes;
        size_t size;
    };
    TPacked packedLetters[2][kEnd], packedWhole[2][kEnd];
    bool packed = true;
    char16_t ofByte[256];
    TLatinKeys()
    {
        auto pack = [this](const std::string& part, TPacked& to) {
            to = TPacked{0, part.size()};
            if (part.size() > sizeof to.bytes)
                packed = false;
            else
                std::memcpy(&to.bytes, part.data(), part.size());
        };
        for (char16_t c = 0; c < kEnd; ++c)
            for (const bool upper : {false, true}) {
                LetterOrderKeyParts(std::u16string(1, c), upper, letters[upper][c], whole[upper][c]);
                pack(letters[upper][c], packedLetters[upper][c]);
                pack(whole[upper][c], packedWhole[upper][c]);
            }
        for (int b = 0; b < 256; ++b)
            ofByte[b] = std::min(CodePageCharacter(char(b)), kEnd);
    }
};

const TLatinKeys& LatinKeys()
{
    static const TLatinKeys keys;
    return keys;
}

// The key of the characters ofText(i) (i < n): their letters, '\x01', then their whole parts,
// written into key at its length (one growth, no check of room for each part).
template <typename CharacterOf>
void WriteLatinKey(size_t n, CharacterOf ofText, bool upper, std::string& key)
{
    const TLatinKeys& keys = LatinKeys();
    if (keys.packed && std::endian::native == std::endian::little) {
        // each part written as a whole word, the next written over the rest (room for the last's)
        const TLatinKeys::TPacked* const letters = keys.packedLetters[upper];
        const TLatinKeys::TPacked* const whole = keys.packedWhole[upper];
        size_t size = 1;
        for (size_t i = 0; i < n; ++i)
            size += letters[ofText(i)].size + whole[ofText(i)].size;
        key.resize(size + sizeof(uint64_t));
        char* out = key.data();
        for (size_t i = 0; i < n; ++i) {
            const TLatinKeys::TPacked& part = letters[ofText(i)];
            std::memcpy(out, &part.bytes, sizeof part.bytes);
            out += part.size;
        }
        *out++ = '\x01';
        for (size_t i = 0; i < n; ++i) {
            const TLatinKeys::TPacked& part = whole[ofText(i)];
            std::memcpy(out, &part.bytes, sizeof part.bytes);
            out += part.size;
        }
        key.resize(size);
        return;
    }
    const std::string* const letters = keys.letters[upper];
    const std::string* const whole = keys.whole[upper];
    size_t size = 1;
    for (size_t i = 0; i < n; ++i)
        size += letters[ofText(i)].size() + whole[ofText(i)].size();
    key.resize(size);
    char* out = key.data();
    for (size_t i = 0; i < n; ++i) {
        const std::string& part = letters[ofText(i)];
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    *out++ = '\x01';
    for (size_t i = 0; i < n; ++i) {
        const std::string& part = whole[ofText(i)];
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
}

} // namespace

bool LatinLetterOrderKey(std::u16string_view text, bool upper, std::string& key)
{
    for (const char16_t c : text)
        if (c >= TLatinKeys::kEnd)
            return false;
    WriteLatinKey(text.size(), [text](size_t i) { return text[i]; }, upper, key);
    return true;
}

bool LatinLetterOrderKeyOfBytes(std::string_view text, bool upper, std::string& key)
{
    const TLatinKeys& keys = LatinKeys();
    for (const char b : text)
        if (keys.ofByte[static_cast<unsigned char>(b)] >= TLatinKeys::kEnd)
            return false;
    WriteLatinKey(text.size(), [&keys, text](size_t i) { return keys.ofByte[static_cast<unsigned char>(text[i])]; },
                  upper, key);
    return true;
}

bool PlainWordText(std::string_view text, const TFormatSettings& fs, bool beyondAscii)
{
    if (text.empty())
        return false;
    const char first = text[0];
    const char lower = char(first | 0x20);
    const bool letter =
        (lower >= 'a' && lower <= 'z') || (beyondAscii && static_cast<unsigned char>(first) >= 0x80 && first != kEnDash);
    if (!letter || first == fs.ThousandSeparator || first == fs.DecimalSeparator)
        return false;
    if (lower == 'e' && (text.size() < 2 || char(text[1] | 0x20) < 'a' || char(text[1] | 0x20) > 'z'))
        return false;
    for (size_t i = 0; i < std::min<size_t>(text.size(), 3); ++i)
        if (text[i] == fs.DateSeparator || text[i] == fs.TimeSeparator)
            return false;
    return text.find('<') == std::string_view::npos;
}
