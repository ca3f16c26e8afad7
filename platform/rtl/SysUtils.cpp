/*
 * Turns text into numbers and back: folding and searching of byte strings, integer and real
 * parsing, and the layouts of a real. Parsing rests on the Try functions, which answer by their
 * result and write the value on success; the throwing and defaulting forms wrap them. Real output
 * works on strings of decimal digits, built by ToDecimal or ExactDecimal and rounded by
 * RoundDigits, so the C locale has no say in it. FloatToStrF serves Format, while FormatFloat
 * reads patterns of its own and lays them out through FixedText. Separators come from the shared
 * FormatSettings unless the caller passes settings.
 */
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- exceptions

void Abort()
{
    throw EAbort("Operation aborted");
}

void Assert(bool condition, const String& text, const char* unit, int line)
{
    if (condition)
        return;
    String message = text.empty() ? String("Assertion failed") : text;
    throw EAssertionFailed(message + " (" + (unit ? unit : "") + ", line " + std::to_string(line) + ")");
}

// ---------------------------------------------------------------- format settings

namespace {

// A static inside a function is built at its first use, so initialisers of other statics can
// already ask for the settings.
TFormatSettings& UserSettingsStore()
{
    static TFormatSettings settings;
    return settings;
}

} // namespace

TFormatSettings& FormatSettings()
{
    // The working settings are a copy made at the first call. Until then a change through
    // SetUserFormatSettings is picked up here even without applyNow; afterwards the copy stays as
    // it is unless applyNow is set or a caller writes through the reference.
    static TFormatSettings settings = UserSettingsStore();
    return settings;
}

const TFormatSettings& UserFormatSettings()
{
    return UserSettingsStore();
}

void SetUserFormatSettings(const TFormatSettings& settings, bool applyNow)
{
    UserSettingsStore() = settings;
    if (applyNow)
        FormatSettings() = settings;
}

// ---------------------------------------------------------------- text

namespace {

// Control characters count as blank along with the space, a zero byte included. The parameter is
// unsigned on purpose: an accented letter such as 0xE9 would be negative as a signed char and
// would be trimmed away.
bool IsBlank(unsigned char c)
{
    return c <= ' ';
}

// Bytes above 127 pass through unchanged, so UpperCase, CompareText and SameText treat accented
// letters of different case as different.
char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Letters of the Windows-1252 code page: the upper and lower forms differ by 0x20 in the
// Latin-1 range (except the multiplication and division signs), by 0x10 for S/Z caron and OE.
unsigned char CodePageUpper(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    // 0xE9 becomes 0xC9. The range starts at 0xE0, so the sharp s at 0xDF, which has no capital in
    // this page, stays as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    if (c == 0x9A || c == 0x9C || c == 0x9E)
        return c - 16;
    // The capital of 0xFF lies at 0x9F; subtracting 32 would give 0xDF, the sharp s.
    if (c == 0xFF)
        return 0x9F;
    return c;
}

unsigned char CodePageLower(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    // The range ends at 0xDE because 0xDF is already a small letter, and adding 32 would turn it
    // into 0xFF.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c == 0x8A || c == 0x8C || c == 0x8E)
        return c + 16;
    if (c == 0x9F)
        return 0xFF;
    return c;
}

} // namespace

String Trim(const String& s)
{
    // In text made of blanks alone b runs up to e, the second loop stops at once and the result is
    // empty.
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

String TrimLeft(const String& s)
{
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b]))
        ++b;
    return s.substr(b);
}

String TrimRight(const String& s)
{
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return s.substr(0, e);
}

String UpperCase(const String& s)
{
    String r = s;
    std::transform(r.begin(), r.end(), r.begin(), AsciiUpper);
    return r;
}

String LowerCase(const String& s)
{
    String r = s;
    std::transform(r.begin(), r.end(), r.begin(), AsciiLower);
    return r;
}

String AnsiUpperCase(const String& s)
{
    String r = s;
    for (char& c : r)
        c = static_cast<char>(CodePageUpper(static_cast<unsigned char>(c)));
    return r;
}

String AnsiLowerCase(const String& s)
{
    String r = s;
    for (char& c : r)
        c = static_cast<char>(CodePageLower(static_cast<unsigned char>(c)));
    return r;
}

int CompareText(const String& a, const String& b)
{
    // Letters are folded to capitals, so '_' (0x5F) sorts after them. Bytes are compared as
    // unsigned, which puts accented letters after the ASCII ones. With an equal common part the
    // shorter text comes first. Callers can rely on the sign of the result, not on its size.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        int cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareStr(const String& a, const String& b)
{
    // The library's compare promises just a sign, so it is brought down to -1, 0 or 1 here.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameText(const String& a, const String& b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

String QuotedStr(const String& s)
{
    String r = "'";
    // A quote inside the text is doubled: it's becomes 'it''s'.
    for (char c : s) {
        r.push_back(c);
        if (c == '\'')
            r.push_back('\'');
    }
    r.push_back('\'');
    return r;
}

String IntToStr(int64_t value)
{
    return std::to_string(value);
}

String IntToHex(int64_t value, int digits)
{
    char buf[32];
    // The number of digits is a minimum: 255 with 4 gives 00FF, while -1 with 4 gives sixteen F's,
    // the whole 64-bit pattern.
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

String StringOfChar(char c, int count)
{
    return count > 0 ? String(static_cast<size_t>(count), c) : String();
}

int Pos(const String& sub, const String& s)
{
    // Positions count from 1 and 0 means not found. Without this test an empty sub would be found
    // at the start and reported as 1.
    if (sub.empty())
        return 0;
    size_t p = s.find(sub);
    return p == String::npos ? 0 : static_cast<int>(p) + 1;
}

String Copy(const String& s, int start, int count)
{
    // A start below 1 is moved to 1 without shortening the count: Copy("abc", -1, 2) is "ab". The
    // next test must come before substr, which throws when its position lies past the end; a count
    // reaching too far is simply cut by substr.
    if (start < 1)
        start = 1;
    if (count <= 0 || static_cast<size_t>(start) > s.size())
        return String();
    return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

String StringReplace(const String& s, const String& from, const String& to, int flags)
{
    // An empty needle would be found at every position without moving pos on, and the loop would
    // not end.
    if (from.empty())
        return s;
    const bool all = flags & rfReplaceAll;
    const bool ignoreCase = flags & rfIgnoreCase;
    // Hits are looked for in the folded copies but their positions are used in s. This holds
    // because the folding maps one byte to one byte; a folding that changed the length would cut s
    // in the wrong places.
    const String hay = ignoreCase ? AnsiUpperCase(s) : s;
    const String needle = ignoreCase ? AnsiUpperCase(from) : from;
    String out;
    size_t pos = 0;
    while (true) {
        size_t hit = hay.find(needle, pos);
        if (hit == String::npos)
            break;
        out.append(s, pos, hit - pos);
        out.append(to);
        // The search goes on behind the hit in the source text, so the replacement is not searched
        // again: replacing "a" by "aa" in "aba" gives "aabaa" and ends.
        pos = hit + from.size();
        if (!all)
            break;
    }
    out.append(s, pos, String::npos);
    return out;
}

std::vector<String> SplitString(const String& s, char separator)
{
    std::vector<String> parts;
    size_t start = 0;
    while (true) {
        size_t p = s.find(separator, start);
        if (p == String::npos) {
            // The rest after the last separator is a part even when empty: "" gives one empty
            // part, "a,,b" three parts and "a," two. The result therefore has at least one
            // element.
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

bool StartsText(const String& prefix, const String& s)
{
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(const String& suffix, const String& s)
{
    // The size test comes first because the subtraction would wrap round for a suffix longer than
    // s. An empty suffix matches any text.
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

// ---------------------------------------------------------------- numbers

bool TryStrToInt64(const String& s, int64_t& value)
{
    size_t i = 0;
    // Leading spaces are skipped, but trailing ones are refused by the check of end below: " 42"
    // is read and "42 " is not.
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    // The sign stands before the base mark, so -$10 is -16. The mark is stepped over here because
    // from_chars does not take a prefix in base 16; a mark with nothing behind it fails at the
    // next test.
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    // Read as unsigned so that the magnitude of INT64_MIN, one more than INT64_MAX, fits.
    // from_chars takes no sign for an unsigned type, so a second sign as in "+-5" is refused.
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    // Decimal text must fit the signed range. Hexadecimal text may use all 64 bits as a pattern,
    // so $FFFFFFFFFFFFFFFF is -1.
    if (base == 10) {
        const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        if (magnitude > limit)
            return false;
    }
    // Negating in unsigned arithmetic avoids signed overflow: a magnitude of 9223372036854775808
    // becomes INT64_MIN.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool TryStrToInt(const String& s, int& value)
{
    int64_t v = 0;
    if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) {
        // hexadecimal literals take the 32-bit pattern as it stands ($FFFFFFFF is -1)
        if (TryStrToInt64(s, v) && v >= 0 && v <= 0xFFFFFFFFLL && s.find_first_of("$xX") != String::npos) {
            // Decimal 4294967295 passes the numeric tests above as well; the search for '$' or 'x'
            // is what refuses it. The cast to 32 unsigned bits keeps the pattern, so $80000000
            // becomes INT32_MIN.
            value = static_cast<int32_t>(static_cast<uint32_t>(v));
            return true;
        }
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const String& s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

int StrToIntDef(const String& s, int def)
{
    int v = 0;
    // The default also stands in for a well-formed number that does not fit an int.
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(const String& s)
{
    int64_t v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

bool TryStrToFloat(const String& s, double& value)
{
    return TryStrToFloat(s, value, FormatSettings());
}

namespace {

// Whether the number written in <normal> (an optional '-', digits with at most one '.', an optional
// exponent 'e' with sign and digits) is below one in magnitude: tells a reading out of range apart
// as an underflow (true) or an overflow (false). The decimal exponent of its first significant digit
// decides; a huge exponent is held at a billion, far past either end of a double.
bool BelowOneInMagnitude(const String& normal)
{
    long long digitsBeforePoint = 0, leadingZeros = 0;
    bool point = false, significant = false;
    size_t i = 0;
    for (; i < normal.size() && normal[i] != 'e'; ++i) {
        const char c = normal[i];
        if (c == '.') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (!point)
                ++digitsBeforePoint;
            if (!significant && c == '0')
                ++leadingZeros;
            else
                significant = true;
        }
    }
    // Zeros alone count as below one, whatever exponent follows.
    if (!significant)
        return true;
    long long exponent = 0;
    bool negative = false;
    if (i < normal.size()) {
        ++i;
        if (i < normal.size() && (normal[i] == '+' || normal[i] == '-'))
            negative = normal[i++] == '-';
        for (; i < normal.size(); ++i)
            exponent = std::min(exponent * 10 + (normal[i] - '0'), 1000000000LL);
    }
    // This is the power of ten of the first significant digit. "0.00012e3" has one digit before
    // the point, four leading zeros and exponent 3: 1 - 1 - 4 + 3 = -1, so it is below one (0.12).
    // "12" gives 2 - 1 - 0 = 1 and is not.
    const long long first = digitsBeforePoint - 1 - leadingZeros + (negative ? -exponent : exponent);
    return first < 0;
}

} // namespace

bool TryStrToFloat(const String& s, double& value, const TFormatSettings& settings)
{
    const char decimal = settings.DecimalSeparator;
    String t = Trim(s);
    if (t.empty())
        return false;
    // Only sign, digits, one decimal separator and an exponent are valid.
    String normal;
    normal.reserve(t.size());
    size_t i = 0;
    // A leading plus is dropped rather than copied, because from_chars accepts a minus there but
    // no plus.
    if (t[i] == '+' || t[i] == '-') {
        if (t[i] == '-')
            normal.push_back('-');
        ++i;
    }
    bool digits = false, seenSep = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            normal.push_back(c);
        } else if (c == decimal && !seenSep) {
            // The configured separator is rewritten as the '.' that from_chars expects. With ','
            // configured "1,5" reads as 1.5, while "1.5" stops the loop at the point and is
            // refused as having text left over. Thousands separators are refused in the same way.
            seenSep = true;
            normal.push_back('.');
        } else {
            break;
        }
    }
    // ".5" and "5." each have a digit and are accepted; a lone sign, a lone separator and words
    // such as NAN end here.
    if (!digits)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        normal.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            normal.push_back(t[i++]);
        bool expDigits = false;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            expDigits = true;
            normal.push_back(t[i]);
        }
        if (!expDigits)
            return false;
    }
    if (i != t.size())
        return false;
    double v = 0;
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    if (end != normal.data() + normal.size())
        return false;
    // from_chars leaves v untouched and reports the same error at both ends of the range, so the
    // text itself has to tell them apart: 1e-400 becomes 0 and 1e400 fails.
    if (ec == std::errc::result_out_of_range) {
        // Too small to tell from zero is zero; too large is no valid value.
        if (!BelowOneInMagnitude(normal))
            return false;
        v = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    value = v;
    return true;
}

double StrToFloat(const String& s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError("'" + s + "' is not a valid floating point value");
    return v;
}

double StrToFloatDef(const String& s, double def)
{
    double v = 0;
    return TryStrToFloat(s, v) ? v : def;
}

namespace {

// Decimal digits of |x| rounded to `precision` significant digits, trailing zeros removed,
// and the exponent e of 0.d1d2... x 10^e. Independent of the C locale.
struct Decimal {
    String digits; // empty for zero
    // The point stands before the first digit: 12.5 is "125" with exponent 2, and 0.05 is "5" with
    // exponent -1.
    int exponent = 0;
    bool negative = false;
};

// Exact decimal expansion of |x| (enough digits for every rounding decision below).
Decimal ExactDecimal(double x)
{
    Decimal d;
    // Negative zero is not marked negative, so no "-0" can come from it.
    d.negative = std::signbit(x) && x != 0;
    if (x == 0)
        return d;
    char buf[128];
    // One digit before the point and seventy after it, so a later cut looks at the value's own
    // digits and not at a number already rounded nearby.
    std::snprintf(buf, sizeof buf, "%.70e", std::fabs(x));
    const char* p = buf;
    String digits;
    digits.push_back(*p++);
    if (!(*p == 'e' || *p == 'E'))
        ++p; // the decimal point of whatever locale is active
    while (*p >= '0' && *p <= '9')
        digits.push_back(*p++);
    int e10 = 0;
    if (*p == 'e' || *p == 'E')
        e10 = std::atoi(p + 1);
    d.digits = digits;
    // printf puts the point after the first digit and Decimal before it, hence the one added:
    // 1.25e+01 becomes "125" with exponent 2.
    d.exponent = e10 + 1;
    return d;
}

// Keeps `count` leading digits, rounding half away from zero; trailing zeros removed.
void RoundDigits(Decimal& d, int count)
{
    if (d.digits.empty())
        return;
    // A negative count means that the rounding place lies above the first digit's neighbour, and
    // nothing of the value is left.
    if (count < 0) {
        d.digits.clear();
        return;
    }
    if (static_cast<size_t>(count) < d.digits.size()) {
        // The first digit dropped decides alone, since the digits are of the magnitude and later
        // ones cannot bring a 5 below half. A carry may run through the nines: "996" with exponent
        // 0, cut to two digits, becomes "00", then "100" with exponent 1, and is trimmed to "1",
        // that is 1.0. A count of 0 takes the same way when it rounds up.
        bool up = d.digits[static_cast<size_t>(count)] >= '5';
        d.digits.resize(static_cast<size_t>(count));
        if (up) {
            int i = count - 1;
            while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
                d.digits[static_cast<size_t>(i)] = '0';
                --i;
            }
            if (i < 0) {
                d.digits.insert(d.digits.begin(), '1');
                ++d.exponent;
            } else {
                ++d.digits[static_cast<size_t>(i)];
            }
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Digits of |x| rounded to `precision` significant digits, trailing zeros removed, and the
// exponent e of 0.d1d2... x 10^e. Independent of the C locale.
Decimal ToDecimal(double x, int precision)
{
    precision = std::clamp(precision, 1, 18);
    // Fast path: the shortest text that reads back as x. When it has no more digits than
    // asked for and at most 15 are asked for, rounding the exact value gives the same digits:
    // x lies within half a unit in the last place of that text, far less than half a unit of
    // the 15th significant digit, so no rounding decision can differ.
    if (precision <= 15 && std::isfinite(x) && x != 0) {
        char buf[32];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
        if (ec == std::errc()) {
            Decimal d;
            d.negative = std::signbit(x);
            const char* p = buf;
            for (; p < end && *p != 'e'; ++p)
                if (*p >= '0' && *p <= '9')
                    d.digits.push_back(*p);
            int e10 = 0;
            // More digits than asked for means a real rounding, which is left to the exact
            // expansion below. The '+' of the exponent is stepped over because from_chars does not
            // accept it: 100 is written 1e+02 and gives "1" with exponent 3.
            if (static_cast<int>(d.digits.size()) <= precision && p < end &&
                std::from_chars(p + (p[1] == '+' ? 2 : 1), end, e10).ec == std::errc()) {
                d.exponent = e10 + 1;
                while (!d.digits.empty() && d.digits.back() == '0')
                    d.digits.pop_back();
                return d;
            }
        }
    }
    Decimal d = ExactDecimal(x);
    RoundDigits(d, precision);
    return d;
}

String PlainDigits(const Decimal& d, char decimal)
{
    const int n = static_cast<int>(d.digits.size());
    String r;
    // Three places for the point: "5" with exponent -1 is 0.05, "12" with exponent 4 is 1200, and
    // "125" with exponent 2 is 12.5. The caller deals with zero beforehand; its empty digits would
    // leave a 0 with a bare separator here.
    if (d.exponent <= 0) {
        r = "0";
        r.push_back(decimal);
        r.append(static_cast<size_t>(-d.exponent), '0');
        r += d.digits;
    } else if (d.exponent >= n) {
        r = d.digits + String(static_cast<size_t>(d.exponent - n), '0');
    } else {
        r = d.digits.substr(0, static_cast<size_t>(d.exponent));
        r.push_back(decimal);
        r += d.digits.substr(static_cast<size_t>(d.exponent));
    }
    return r;
}

String ExponentText(int e, bool plusSign, int minDigits)
{
    String r;
    if (e < 0)
        r.push_back('-');
    else if (plusSign)
        r.push_back('+');
    String digits = std::to_string(std::abs(e));
    // The sign is not counted in minDigits: 5 with a plus sign and three digits gives +005.
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return r + digits;
}

String SpecialValue(double x)
{
    if (std::isnan(x))
        return "NAN";
    return x < 0 ? "-INF" : "INF";
}

String InsertThousands(const String& integerPart, char separator)
{
    String r;
    int count = 0;
    // Groups are counted from the right, so the text is built backwards and turned round at the
    // end. The input must be digits without a sign, as a minus would be grouped like a digit;
    // callers put the sign on afterwards.
    for (auto it = integerPart.rbegin(); it != integerPart.rend(); ++it) {
        if (count > 0 && count % 3 == 0)
            r.push_back(separator);
        r.push_back(*it);
        ++count;
    }
    std::reverse(r.begin(), r.end());
    return r;
}

// Fixed notation with exactly `decimals` digits after the separator, rounded half away
// from zero.
String FixedText(double x, int decimals, char decimalSep, bool thousands, char thousandSep)
{
    decimals = std::clamp(decimals, 0, 30);
    // Rounding goes by the value the double holds, not by its short text: 1.005 is stored slightly
    // below that, so two decimals give 1.00.
    Decimal d = ExactDecimal(x);
    // A value below half a unit of the last place rounds to nothing (or up to one unit).
    if (!d.digits.empty() && d.exponent + decimals < 0)
        d.digits.clear();
    else if (!d.digits.empty() && d.exponent + decimals == 0) {
        // The first digit stands just behind the last decimal shown, so it decides between nothing
        // and one unit. 0.006 with two decimals has exponent -2 and becomes "1" with exponent -1,
        // that is 0.01; 0.004 leaves no digits.
        bool up = d.digits[0] >= '5';
        d.digits = up ? "1" : "";
        d.exponent += up ? 1 : 0;
    } else {
        // The exponent is the count of digits before the point, so adding the decimals gives the
        // digits to keep.
        RoundDigits(d, d.exponent + decimals);
    }
    String intPart, frac;
    if (d.digits.empty()) {
        intPart = "0";
        frac.assign(static_cast<size_t>(decimals), '0');
    } else {
        const int n = static_cast<int>(d.digits.size());
        for (int i = 0; i < d.exponent; ++i)
            intPart.push_back(i < n ? d.digits[static_cast<size_t>(i)] : '0');
        if (intPart.empty())
            intPart = "0";
        // Indexes below 0 are the zeros between the point and the first digit, those from n on the
        // zeros that rounding trimmed. 0.05 with two decimals starts at index -1 and gives "05".
        for (int i = d.exponent; i < d.exponent + decimals; ++i)
            frac.push_back(i >= 0 && i < n ? d.digits[static_cast<size_t>(i)] : '0');
    }
    if (thousands)
        intPart = InsertThousands(intPart, thousandSep);
    String r = intPart;
    if (decimals > 0) {
        r.push_back(decimalSep);
        r += frac;
    }
    // A negative value that rounded away shows no sign: -0.004 with two decimals is 0.00.
    if (d.negative && !d.digits.empty())
        r.insert(r.begin(), '-');
    return r;
}

} // namespace

String FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    if (!std::isfinite(value))
        return SpecialValue(value);
    const TFormatSettings& fs = FormatSettings();
    precision = std::clamp(precision, 1, 18);
    switch (format) {
    case ffGeneral: {
        Decimal d = ToDecimal(value, precision);
        if (d.digits.empty())
            return "0";
        String r;
        // Plain notation holds from 0.0001 (exponent -3) up to as many integer digits as the
        // precision. 0.00001 becomes 1E-5, and at precision 15 the value 1e15, with its sixteen
        // digits, becomes 1E15.
        if (d.exponent >= -3 && d.exponent <= precision) {
            r = PlainDigits(d, fs.DecimalSeparator);
        } else {
            r = d.digits.substr(0, 1);
            if (d.digits.size() > 1) {
                r.push_back(fs.DecimalSeparator);
                r += d.digits.substr(1);
            }
            r += "E" + ExponentText(d.exponent - 1, false, 0);
        }
        return d.negative ? "-" + r : r;
    }
    case ffExponent: {
        Decimal d = ToDecimal(value, precision);
        String mant = d.digits.empty() ? String("0") : d.digits;
        // The trimmed zeros are put back so that the mantissa has exactly `precision` digits: 1.5
        // with precision 4 and three exponent digits gives 1.500E+000. Nothing is cut, as
        // ToDecimal returns no more digits than that.
        mant.resize(static_cast<size_t>(precision), '0');
        String r = mant.substr(0, 1);
        if (precision > 1) {
            r.push_back(fs.DecimalSeparator);
            r += mant.substr(1);
        }
        // Zero has no first digit to count from, so its exponent is written as 0 instead of -1.
        r += "E" + ExponentText(d.digits.empty() ? 0 : d.exponent - 1, true, std::clamp(digits, 0, 4));
        return d.negative ? "-" + r : r;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        Decimal d = ToDecimal(value, precision);
        // With more integer digits than the precision covers, the fixed layout would show digits
        // that were not asked for: 123456 at precision 4 comes out as 1.235E+005.
        if (!d.digits.empty() && d.exponent > precision)
            return FloatToStrF(value, ffExponent, precision, 3);
        // round to the significant digits first, then lay out the decimals
        double rounded = value;
        if (!d.digits.empty()) {
            // The point is moved behind the last digit so that the digits can be read as an
            // integer with an exponent: "125" with exponent 2 is written 125e-1.
            String text = d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()));
            std::from_chars(text.data(), text.data() + text.size(), rounded);
            if (d.negative)
                rounded = -rounded;
        }
        int decimals = std::clamp(digits, 0, 18);
        String r = FixedText(rounded, decimals, fs.DecimalSeparator, format != ffFixed, fs.ThousandSeparator);
        if (format == ffCurrency) {
            // The minus is taken off and put back before the currency text, so that it does not
            // end up between that text and the digits.
            bool negative = !r.empty() && r[0] == '-';
            if (negative)
                r.erase(0, 1);
            r = (negative ? "-" : "") + fs.CurrencyString + r;
        }
        return r;
    }
    }
    return String();
}

String FloatToStr(double value)
{
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 prints as 0.3.
    return FloatToStrF(value, ffGeneral, 15, 0);
}

namespace {

struct FloatPattern {
    String prefix, suffix;
    int minInt = 0;       // '0' before the point
    int minFrac = 0;      // '0' after the point
    int maxFrac = 0;      // '0' and '#' after the point
    bool thousands = false;
    bool scientific = false;
    bool expPlus = false;
    int expDigits = 0;
    // Set by the first placeholder or point. Literal text met before that goes to the prefix, and
    // text after it to the suffix.
    bool any = false;
};

FloatPattern ParsePattern(const String& section)
{
    FloatPattern p;
    bool afterPoint = false, inPlaceholders = false, done = false;
    size_t i = 0;
    while (i < section.size()) {
        char c = section[i];
        if (c == '"' || c == '\'') {
            size_t close = section.find(c, i + 1);
            // A quote that is not closed takes the rest of the section as literal text. Quoted
            // text does not end the number, so placeholders may still follow it.
            String literal = section.substr(i + 1, close == String::npos ? String::npos : close - i - 1);
            (p.any ? p.suffix : p.prefix) += literal;
            i = close == String::npos ? section.size() : close + 1;
            continue;
        }
        if (!done && (c == '0' || c == '#')) {
            p.any = inPlaceholders = true;
            if (afterPoint) {
                ++p.maxFrac;
                // A '0' makes the '#' places before it required too: "0.#0" shows two decimals at
                // least.
                if (c == '0')
                    p.minFrac = p.maxFrac;
            } else if (c == '0') {
                // A '#' before the point asks for no digit, but it lets a following ',' switch on
                // grouping: "#,##0" has one required digit and thousands.
                ++p.minInt;
            }
        } else if (!done && c == '.' && !afterPoint) {
            afterPoint = true;
            p.any = true;
        } else if (!done && c == ',' && inPlaceholders) {
            p.thousands = true;
        } else if (!done && (c == 'E' || c == 'e') && p.any && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            p.scientific = true;
            p.expPlus = section[i + 1] == '+';
            i += 2;
            // The loop leaves i behind the last zero of the exponent, which is why the branch
            // continues past the ++i below. "0.00E+00" asks for two exponent digits.
            while (i < section.size() && section[i] == '0') {
                ++p.expDigits;
                ++i;
            }
            done = true;
            continue;
        } else {
            // The first other character after the number part closes it, so in "0 kg 0" the second
            // 0 is plain text.
            if (p.any)
                done = true;
            (p.any ? p.suffix : p.prefix).push_back(c);
        }
        ++i;
    }
    return p;
}

String ApplyPattern(const FloatPattern& p, double value, bool withSign)
{
    const TFormatSettings& fs = FormatSettings();
    double v = std::fabs(value);
    String body;
    if (p.scientific) {
        int intDigits = std::max(1, p.minInt);
        // The required integer digits set the scale: 1234 under "00.0E+0" takes exponent 3 - 1 =
        // 2, a mantissa of 12.34 and the text 12.3E+2.
        int exp = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(v))) - (intDigits - 1);
        double mant = v == 0 ? 0 : v / std::pow(10.0, exp);
        String m = FixedText(mant, p.maxFrac, '.', false, ',');
        // Rounding can add an integer digit: 9.996 under "0.00E+0" first gives 10.00, so the
        // exponent goes up by one and the mantissa is laid out again as 1.00. The size test
        // matters for a text without a point, where find returns npos and the second test is true
        // by itself.
        if (m.size() > static_cast<size_t>(intDigits) && m.find('.') > static_cast<size_t>(intDigits)) {
            ++exp;
            mant = v / std::pow(10.0, exp);
            m = FixedText(mant, p.maxFrac, '.', false, ',');
        }
        body = m;
        size_t point = body.find('.');
        if (point != String::npos) {
            // Optional zeros go first. If the whole fraction went, the point is now last and is
            // dropped; otherwise it becomes the configured separator. Working with '.' until then
            // keeps the search independent of the settings.
            while (body.size() - point - 1 > static_cast<size_t>(p.minFrac) && body.back() == '0')
                body.pop_back();
            if (body.back() == '.')
                body.pop_back();
            else
                body[point] = fs.DecimalSeparator;
        }
        body += "E" + ExponentText(exp, p.expPlus, p.expDigits);
    } else {
        String fixed = FixedText(v, p.maxFrac, '.', false, ',');
        size_t point = fixed.find('.');
        String intPart = fixed.substr(0, point);
        String frac = point == String::npos ? String() : fixed.substr(point + 1);
        while (frac.size() > static_cast<size_t>(p.minFrac) && !frac.empty() && frac.back() == '0')
            frac.pop_back();
        // "#.##" shows 0.5 as .5, with no zero before the point.
        if (intPart == "0" && p.minInt == 0)
            intPart.clear();
        // Padding comes before grouping so that added zeros are grouped too: 12 under "0,000"
        // gives 0,012.
        while (static_cast<int>(intPart.size()) < p.minInt)
            intPart.insert(intPart.begin(), '0');
        if (p.thousands)
            intPart = InsertThousands(intPart, fs.ThousandSeparator);
        body = intPart;
        if (!frac.empty()) {
            body.push_back(fs.DecimalSeparator);
            body += frac;
        }
    }
    // A value rounded to zeros gets no sign. Otherwise the sign stands between the prefix and the
    // digits: -5 under "$0.00" is $-5.00.
    bool nonZero = body.find_first_of("123456789") != String::npos;
    String sign = (withSign && value < 0 && nonZero) ? "-" : "";
    return p.prefix + sign + body + p.suffix;
}

} // namespace

String FormatFloat(const String& format, double value)
{
    if (!std::isfinite(value))
        return SpecialValue(value);
    if (format.empty())
        return FloatToStr(value);
    std::vector<String> sections;
    {
        String current;
        char quote = 0;
        for (char c : format) {
            // Quotes are tracked so that a ';' inside them does not split, and they stay in the
            // section because ParsePattern needs them to know literal text.
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ';') {
                sections.push_back(current);
                current.clear();
                continue;
            }
            current.push_back(c);
        }
        sections.push_back(current);
    }
    // An empty zero section falls back to the first one. A section of text without placeholders
    // shows the text alone here, as a zero without required digits leaves an empty body.
    if (value == 0 && sections.size() >= 3 && !sections[2].empty())
        return ApplyPattern(ParsePattern(sections[2]), 0, false);
    // The negative section has to bring its own mark, as no sign is added: -5 under "0.00;(0.00)"
    // gives (5.00).
    if (value < 0 && sections.size() >= 2 && !sections[1].empty())
        return ApplyPattern(ParsePattern(sections[1]), value, false);
    FloatPattern p = ParsePattern(sections[0]);
    if (!p.any)
        return p.prefix + p.suffix;
    return ApplyPattern(p, value, true);
}

// ---------------------------------------------------------------- Format

namespace {

[[noreturn]] void FormatError(const String& format)
{
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

} // namespace

String Format(const String& format, std::initializer_list<TVarRec> args)
{
    return Format(format, std::vector<TVarRec>(args));
}

namespace {

// One conversion of a format: "%" [index ":"] ["-"] [width] ["." precision] type.
struct FormatConversion {
    bool left = false;
    int width = -1;
    // -1 means that no precision was given, and FloatText then takes its own default. A point
    // without digits gives 0, which is a request for none.
    int precision = -1;
    char type = 0; // lower case
};

String IntegerText(const FormatConversion& conv, const TVarRec& a, const String& format)
{
    if (a.kind() != TVarRec::vtInteger)
        FormatError(format);
    int64_t v = a.asInteger();
    // A negative value is shown by its low 32 bits: -1 becomes 4294967295.
    if (conv.type == 'u' && v < 0)
        v = static_cast<int64_t>(static_cast<uint32_t>(v));
    String digits = std::to_string(v < 0 ? -v : v);
    // The precision is a least number of digits, not counting the sign: -42 under "%.5d" is
    // -00042.
    if (conv.precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<size_t>(conv.precision) - digits.size(), '0');
    return (v < 0 ? "-" : "") + digits;
}

String HexText(const FormatConversion& conv, const TVarRec& a, const String& format)
{
    if (a.kind() != TVarRec::vtInteger)
        FormatError(format);
    int64_t v = a.asInteger();
    // Values that fit 32 bits, signed or unsigned, are shown as 32 bits, so -1 is FFFFFFFF. A
    // value below INT32_MIN such as -2147483649 takes all sixteen digits.
    uint64_t bits = (v >= INT32_MIN && v <= UINT32_MAX) ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(bits));
    String text = buf;
    if (conv.precision > static_cast<int>(text.size()))
        text.insert(0, static_cast<size_t>(conv.precision) - text.size(), '0');
    return text;
}

String FloatText(const FormatConversion& conv, const TVarRec& a, const String& format)
{
    // Kinds must match exactly: an integer argument under "%f" is an error and is not converted.
    if (a.kind() != TVarRec::vtExtended)
        FormatError(format);
    double v = a.asReal();
    int precision = conv.precision;
    // For 'f', 'n' and 'm' the precision is the number of decimals and 18 significant digits are
    // kept; for 'e' and 'g' it is the number of significant digits. The default branch is 'm', the
    // one type left of those ArgumentText sends here.
    switch (conv.type) {
    case 'e': return FloatToStrF(v, ffExponent, precision < 0 ? 15 : precision, 3);
    case 'f': return FloatToStrF(v, ffFixed, 18, precision < 0 ? 2 : precision);
    case 'g': return FloatToStrF(v, ffGeneral, precision < 0 ? 15 : std::max(precision, 1), 3);
    case 'n': return FloatToStrF(v, ffNumber, 18, precision < 0 ? 2 : precision);
    default: return FloatToStrF(v, ffCurrency, 18, precision < 0 ? FormatSettings().CurrencyDecimals : precision);
    }
}

String StringText(const FormatConversion& conv, const TVarRec& a, const String& format)
{
    if (a.kind() != TVarRec::vtString)
        FormatError(format);
    String text = a.asText();
    // The precision cuts, counted in bytes, and does not pad: "abcdef" under "%.3s" is "abc".
    if (conv.precision >= 0 && static_cast<size_t>(conv.precision) < text.size())
        text.resize(static_cast<size_t>(conv.precision));
    return text;
}

String PointerText(const TVarRec& a, const String& format)
{
    if (a.kind() != TVarRec::vtPointer)
        FormatError(format);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.asPointer())));
    return buf;
}

// The argument's text for one conversion, before its width is applied.
String ArgumentText(const FormatConversion& conv, const TVarRec& a, const String& format)
{
    switch (conv.type) {
    case 'd':
    case 'u': return IntegerText(conv, a, format);
    case 'x': return HexText(conv, a, format);
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm': return FloatText(conv, a, format);
    case 's': return StringText(conv, a, format);
    case 'p': return PointerText(a, format);
    default: FormatError(format);
    }
}

// Walks a format, taking the arguments in order (or from an explicit index).
class FormatReader {
public:
    FormatReader(const String& format, const std::vector<TVarRec>& args) : format_(format), args_(args) {}

    String Write()
    {
        String out;
        while (i_ < format_.size()) {
            char c = format_[i_++];
            if (c != '%') {
                out.push_back(c);
                continue;
            }
            if (i_ < format_.size() && format_[i_] == '%') {
                out.push_back('%');
                ++i_;
                continue;
            }
            // The conversion is read in a statement of its own before NextArg, because a '*' takes
            // its argument ahead of the value: "%*d" with 6 and 42 puts 42 behind four blanks. A
            // '%' at the very end fails inside ReadConversion.
            FormatConversion conv = ReadConversion();
            String text = ArgumentText(conv, NextArg(), format_);
            // Width pads and does not cut; the -1 of a missing width is smaller than any size, so
            // nothing is added.
            if (conv.width > static_cast<int>(text.size())) {
                String pad(static_cast<size_t>(conv.width) - text.size(), ' ');
                text = conv.left ? text + pad : pad + text;
            }
            out += text;
        }
        return out;
    }

private:
    const TVarRec& NextArg()
    {
        // This also catches an explicit index past the end. Arguments left over when the format
        // ends are no error.
        if (argIndex_ >= args_.size())
            FormatError(format_);
        return args_[argIndex_++];
    }

    // A run of digits, or "*" taking the value from the next argument.
    bool ReadNumber(int& target)
    {
        if (i_ < format_.size() && format_[i_] == '*') {
            const TVarRec& a = NextArg();
            if (a.kind() != TVarRec::vtInteger)
                FormatError(format_);
            target = static_cast<int>(a.asInteger());
            ++i_;
            return true;
        }
        bool any = false;
        int v = 0;
        while (i_ < format_.size() && format_[i_] >= '0' && format_[i_] <= '9') {
            v = v * 10 + (format_[i_] - '0');
            any = true;
            ++i_;
        }
        // Without digits the target keeps what the caller put there, which is how the defaults -1
        // and 0 survive.
        if (any)
            target = v;
        return any;
    }

    // Reads what follows "%": an argument index moves the argument cursor.
    FormatConversion ReadConversion()
    {
        int number = -1;
        size_t save = i_;
        // Digits here may be an index or a width, and the ':' behind them tells which; without it
        // the position is put back and they are read again as a width. A '*' is left out because
        // reading it would take an argument that putting back the position does not return. The
        // index moves the cursor for later conversions too: "%1:s %0:s" swaps two texts, and "%0:d
        // %d" goes on with the second argument.
        if (i_ < format_.size() && format_[i_] != '*' && ReadNumber(number) && i_ < format_.size() && format_[i_] == ':') {
            argIndex_ = static_cast<size_t>(number);
            ++i_;
        } else {
            i_ = save;
        }
        FormatConversion conv;
        if (i_ < format_.size() && format_[i_] == '-') {
            conv.left = true;
            ++i_;
        }
        ReadNumber(conv.width);
        if (i_ < format_.size() && format_[i_] == '.') {
            ++i_;
            conv.precision = 0;
            ReadNumber(conv.precision);
        }
        if (i_ >= format_.size())
            FormatError(format_);
        conv.type = static_cast<char>(std::tolower(static_cast<unsigned char>(format_[i_++])));
        return conv;
    }

    // Held by reference, so the format and the arguments must outlive the reader; Format uses it
    // up within one expression.
    const String& format_;
    const std::vector<TVarRec>& args_;
    size_t argIndex_ = 0;
    size_t i_ = 0;
};

} // namespace

String Format(const String& format, const std::vector<TVarRec>& args)
{
    return FormatReader(format, args).Write();
}
