/*
 * Turns the text of grid cells into numbers, dates, links and tidied names, and tells what kind of
 * text a cell holds. The character classes at the top are the building blocks: the number
 * routines, the word capitaliser and the link wrapper decide with them where a piece starts or
 * ends. Both readers of decorated numbers begin with FormattedNumberStart, then part ways:
 * ExtractNumberText only rewrites characters, while ReadFormattedNumber hands the piece to a
 * strict reader. Both date parsers share SplitDateText and WindowedYear and differ only in which
 * part is the month. Loops mostly count from 1 to match the positions handed out, so the string
 * index is the counter less one.
 */
#include "components/grid/TextRoutines.h"

#include "platform/rtl/TypedNumbers.h"

#include "common/runtime/outside_numbers.h"
#include "platform/win/WinOem.h"

#include <algorithm>

// ---------------------------------------------------------------- character classes

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

bool IsDigitOrMinus(char c)
{
    return IsDigitChar(c) || c == '-';
}

// Signs are left out on purpose of this class: FormattedNumberStart relies on "-" not matching, so
// that it passes over the sign and remembers it.
bool IsNumberChar(char c)
{
    const TFormatSettings& fs = FormatSettings();
    return IsDigitChar(c) || c == 'E' || c == 'e' || c == fs.ThousandSeparator || c == fs.DecimalSeparator;
}

bool IsSignedNumberChar(char c)
{
    return IsNumberChar(c) || c == '+' || c == '-';
}

// The full stop is fixed here whatever the format settings say, unlike IsNumberChar, which follows
// them.
bool IsFloatChar(char c)
{
    return c == '+' || c == '-' || c == '.' || IsDigitChar(c) || c == 'E' || c == 'e';
}

// The apostrophe and hyphen make CapitalizeWords start a new word inside a name: o'brien becomes
// O'Brien.
bool IsWordBreakChar(char c)
{
    return c == ' ' || c == '\'' || c == ',' || c == '-' || c == '.';
}

// "&" is not in the set, and WrapUrlInAnchor needs that: an escaped angle bracket right after a
// link begins with "&" and so ends the link. "?", "=" and "#" end it too.
bool IsUrlChar(char c)
{
    if (IsDigitChar(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case '%': case '(': case ')': case '-': case '.': case '/': case ':': case '@':
    case '\\': case '_': case '{': case '}':
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- strings and positions

int ClampToLimits(int value, int min, int max)
{
    // Each limit is tested for being positive separately, so with min -5 and max 10 a value of -20
    // stays -20 while 12 becomes 10.
    if (min == max)
        return value;
    if (value < min && min > 0)
        value = min;
    if (value > max && max > 0)
        value = max;
    return value;
}

int IntMax(int a, int b)
{
    return a > b ? a : b;
}

int IntMin(int a, int b)
{
    return a < b ? a : b;
}

// Unlike FindCharPos, this overwrites pos with 0 when nothing is found.
int PosWithResult(const String& substr, const String& text, int& pos)
{
    pos = Pos(substr, text);
    return pos;
}

// Only the text is upper-cased, so a substr holding a lower-case ASCII letter finds nothing.
int UpperCasePos(const String& substr, const String& text)
{
    return Pos(substr, UpperCase(text));
}

int CharPos(char ch, const String& text)
{
    const size_t p = text.find(ch);
    return p == String::npos ? 0 : static_cast<int>(p) + 1;
}

int FindCharPos(char ch, const String& text, int& pos)
{
    const int p = CharPos(ch, text);
    if (p > 0)
        pos = p;
    return p;
}

void SplitAtDelimiter(String& text, const String& delimiter, String& head)
{
    head.clear();
    const int p = Pos(delimiter, text);
    if (p == 0)
        return;
    head = text.substr(0, p - 1);
    // Erasing p characters takes the head (p - 1) and one character more. With a longer delimiter
    // the rest of it stays: "a::b" split at "::" gives head "a" and leaves ":b".
    text.erase(0, p);
}

void FillWithChar(String& text, char ch)
{
    std::fill(text.begin(), text.end(), ch);
}

String CollapseDoubledChar(char ch, const String& text)
{
    if (text.find(ch) == String::npos)
        return text;
    String result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        result.push_back(text[i]);
        // Skipping the partner after copying the first makes pairs count from the left, so four in
        // a row become two.
        if (text[i] == ch && i + 1 < text.size() && text[i + 1] == ch)
            ++i;
    }
    return result;
}

int CountCharOccurrences(char ch, const String& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), ch));
}

// Counts the length of each run of ch and decides when another character ends it: an even run is
// all doubled pairs, an odd one has a single ch left over, whose position is the last of the run.
// In a""b"c the run at 2 and 3 is even and is forgotten at b; the run at 5 is odd, so c gives 5.
int FindUnpairedChar(char ch, const String& text, int& pos)
{
    const int length = static_cast<int>(text.size());
    int run = 0;
    pos = 0;
    for (int i = 1; i <= length; ++i) {
        if (text[i - 1] == ch) {
            // No character follows the last one to end its run, so a ch standing there is taken at
            // once.
            if (i == length) {
                pos = i;
                break;
            }
            ++run;
        } else if (run % 2 == 1) {
            pos = i - 1;
            break;
        } else {
            run = 0;
        }
    }
    return pos;
}

int CountUnpairedChars(char ch, const String& text)
{
    String rest = text;
    int count = 0;
    int p = 0;
    while (FindUnpairedChar(ch, rest, p) > 0) {
        ++count;
        // Dropping everything up to the hit restarts the search with a fresh run. The hit is at
        // least 1, so the copy shrinks on each pass and the loop ends.
        rest.erase(0, p);
    }
    return count;
}

void OemToAnsiText(String& text)
{
    const size_t end = text.find('\0');
    if (end != String::npos)
        text.resize(end);
    // The conversion maps byte to byte, so it can run in place and the length stays right.
    OemToCharBuffA(text.data(), text.data(), static_cast<DWORD>(text.size()));
}

// Bytes outside A to Z, accented letters of the code page among them, come back unchanged.
char LowerAsciiChar(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

namespace {

char UpperAsciiChar(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

// Tells whether tail ends exactly at the 1-based position i. The test i >= n must come first, as
// it keeps the start i - n from going below zero.
bool EndsAt(const String& s, int i, const char* tail)
{
    const int n = static_cast<int>(std::char_traits<char>::length(tail));
    return i >= n && s.compare(i - n, n, tail) == 0;
}

} // namespace

String CapitalizeWords(const String& text)
{
    String s = text;
    const int length = static_cast<int>(s.size());
    bool capNext = true;
    for (int i = 1; i <= length; ++i) {
        char& c = s[i - 1];
        if (IsWordBreakChar(c)) {
            capNext = true;
        } else if (capNext) {
            c = UpperAsciiChar(c);
            capNext = false;
        } else {
            c = LowerAsciiChar(c);
        }
        // "Mc" at the start, or the first " Mc" of the text, capitalises the next letter;
        // so does a last word I or II standing after a blank (Roman numerals).
        if (i == 2 && s.compare(0, 2, "Mc") == 0)
            capNext = true;
        const size_t mc = s.find(" Mc");
        // The index of the blank plus 3 is the 1-based position of the "c". In "ann mcdonald" the
        // blank has index 3, so at i = 6 the next letter, d, is marked for a capital.
        if (mc != String::npos && static_cast<int>(mc) + 3 == i && i > 2)
            capNext = true;
        if (i > length - 3 && (EndsAt(s, i, " I") || EndsAt(s, i, " II")))
            capNext = true;
    }
    return s;
}

bool ParseRCCellRef(const String& text, int& col, int& row)
{
    // The shortest reference is "R1C1", and this also guards the look at s[0].
    if (text.size() < 4)
        return false;
    const String s = UpperCase(text);
    if (s[0] != 'R')
        return false;
    const size_t c = s.find('C', 1);
    if (c == String::npos)
        return false;
    int r = 0, k = 0;
    // Both numbers go into locals first, so a bad column cannot leave the caller with only the row
    // changed. "R12C3" has its C at index 3, giving row 12 and column 3.
    if (!TryStrToInt(s.substr(1, c - 1), r) || !TryStrToInt(s.substr(c + 1), k))
        return false;
    col = k;
    row = r;
    return true;
}

// ---------------------------------------------------------------- numbers

uint8_t GetNumberKind(const String& text)
{
    if (text.empty())
        return nkNoNumber;
    const TFormatSettings& fs = FormatSettings();
    const int length = static_cast<int>(text.size());
    bool intOK = true, decOK = true, expOK = true, hasE = false;
    int decimals = 0, minus = 0, lastSep = 0;
    for (int i = 1; i <= length; ++i) {
        const char c = text[i - 1];
        const bool isE = c == 'e' || c == 'E';
        if (!IsDigitOrMinus(c))
            intOK = false;
        if (isE) {
            if (hasE)
                expOK = false;
            hasE = true;
        }
        if (i > 1 && c == '-') {
            intOK = false;
            decOK = false;
        }
        if (i == 1 && isE)
            expOK = false;
        if (i == length && (isE || c == '+' || c == '-'))
            expOK = false;
        if (!IsDigitOrMinus(c) && c != fs.ThousandSeparator && c != fs.DecimalSeparator)
            decOK = false;
        if (!IsSignedNumberChar(c) || c == fs.ThousandSeparator)
            expOK = false;
        if (c == fs.ThousandSeparator) {
            // Two thousand separators must be at least four positions apart. "1,500,000" has them
            // at 2 and 6 and passes; "1,50,000" has them at 2 and 5 and fails.
            if (lastSep > 0 && i - lastSep < 4)
                decOK = false;
            lastSep = i;
        }
        if (c == fs.DecimalSeparator)
            ++decimals;
        if (c == '-')
            ++minus;
    }
    if (intOK)
        return nkInteger;
    uint8_t kind = nkNoNumber;
    if (decOK && !hasE)
        kind = nkDecimal;
    if (expOK && hasE) {
        kind = nkExponent;
        if (minus == 2) // a signed mantissa with a signed exponent
            minus = 1;
    }
    if (minus > 1 || decimals > 1)
        kind = nkNoNumber;
    return kind;
}

// A formatted cell's text from where its number starts: trimmed, the leading characters that
// begin no number passed over; negative when it is in parentheses or a "-" was among them.
static String FormattedNumberStart(const String& text, bool& negative)
{
    String s = Trim(text);
    negative = !s.empty() && s.front() == '(' && s.back() == ')';
    size_t start = 0;
    // The loop leaves at least one character, so a lone "-" comes back as it is with negative
    // still false, and only a blank text gives an empty result. In "(5)" the bracket is passed
    // over and "5)" is returned, the tail being left to the caller.
    while (s.size() - start >= 2 && !IsNumberChar(s[start])) {
        if (s[start] == '-')
            negative = true;
        ++start;
    }
    return s.substr(start);
}

String ExtractNumberText(const String& text)
{
    if (text.empty())
        return String();
    const TFormatSettings& fs = FormatSettings();
    bool negative = false;
    const String s = FormattedNumberStart(text, negative);
    String result;
    for (char c : s) {
        // This test must come before IsFloatChar, which accepts a full stop: where "." groups
        // thousands, "1.234,5" has to become "1234.5" and not keep the first stop.
        if (c == fs.ThousandSeparator)
            continue;
        if (c == fs.DecimalSeparator)
            result.push_back('.');
        else if (IsFloatChar(c))
            result.push_back(c);
        else
            break;
    }
    if (negative)
        result.insert(result.begin(), '-');
    return result;
}

NumberRead ReadFormattedNumber(const String& text, double& value)
{
    value = 0;
    const TFormatSettings& fs = FormatSettings();
    bool negative = false;
    const String s = FormattedNumberStart(text, negative);
    // the number's characters: digits, the separators, an exponent and its sign
    size_t end = 0;
    // The scan is loose and takes signs and separators in any order, so that a malformed number
    // such as "1.2.3" reaches ReadTypedNumber whole instead of being cut to a valid beginning.
    while (end < s.size() && (IsDigitChar(s[end]) || s[end] == fs.ThousandSeparator || s[end] == fs.DecimalSeparator ||
                              s[end] == 'e' || s[end] == 'E' || s[end] == '+' || s[end] == '-'))
        ++end;
    String number = s.substr(0, end);
    // A text with no number characters at its end point counts as 0 as well: "abc" is passed over
    // up to "c", which leaves number empty.
    if (number.empty() || number == "-")
        return NumberRead::Ok;
    if (negative) {
        if (number.front() == '-' || number.front() == '+')
            return NumberRead::NotANumber; // a second sign
        number.insert(number.begin(), '-');
    }
    return ReadTypedNumber(number, value, nullptr, ProgramNumberSeparators());
}

NumberRead ReadNumberText(std::string_view text, double& value)
{
    // The cast makes bytes from 128 up compare as large values; as signed chars they would be
    // negative and be trimmed like blanks. Control characters are trimmed too.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return read_whole_decimal(text, value);
}

bool ThousandSeparatorMisplaced(std::string_view text, char thousand, char decimal)
{
    if (thousand == decimal || text.find(thousand) == std::string_view::npos)
        return false;
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '-' || text[start] == '+'))
        ++start;
    size_t end = start;
    while (end < text.size() && text[end] != decimal && text[end] != 'E' && text[end] != 'e')
        ++end;
    // past the integer part no separator groups anything
    if (text.find(thousand, end) != std::string_view::npos)
        return true;
    int digits = 0;
    bool grouped = false;
    for (size_t i = start; i < end; ++i) {
        if (text[i] != thousand) {
            ++digits;
            continue;
        }
        // The first group may have one to three digits, each later one before a separator exactly
        // three. In "12,34,5" the second comma finds 2 digits after a group and reports it.
        if (digits == 0 || (grouped && digits != 3) || digits > 3)
            return true;
        grouped = true;
        digits = 0;
    }
    // A separator is known to exist by now, so this checks the last group: "1,500" ends with 3
    // digits and is fine, "1,5" ends with 1.
    return digits != 3;
}

// ---------------------------------------------------------------- dates

namespace {

bool TakeWord(const String& s, uint16_t& value)
{
    int v = 0;
    // The range is checked before narrowing, as 65536 would otherwise turn into 0.
    if (!TryStrToInt(s, v) || v < 0 || v > 0xFFFF)
        return false;
    value = static_cast<uint16_t>(v);
    return true;
}

// Splits "a<sep>b<sep>c" into three 16-bit numbers; yearDigits is the length of c.
bool SplitDateText(const String& text, uint16_t& first, uint16_t& second, uint16_t& third, size_t& yearDigits)
{
    // One separator is chosen for the whole text, "/" before "." before "-", and must occur twice,
    // so "1/2.2020" is refused.
    char sep;
    if (text.find('/') != String::npos)
        sep = '/';
    else if (text.find('.') != String::npos)
        sep = '.';
    else if (text.find('-') != String::npos)
        sep = '-';
    else
        return false;
    const size_t p1 = text.find(sep);
    const size_t p2 = text.find(sep, p1 + 1);
    if (p2 == String::npos)
        return false;
    // The third part is everything after the second separator, so a further separator or a time of
    // day makes the conversion fail and the text is no date.
    const String yearText = text.substr(p2 + 1);
    if (!TakeWord(text.substr(0, p1), first) || !TakeWord(text.substr(p1 + 1, p2 - p1 - 1), second)
        || !TakeWord(yearText, third))
        return false;
    // Trimmed so that a blank after a two-digit year does not count as a third digit and switch
    // off the century rule.
    yearDigits = Trim(yearText).size();
    return true;
}

// Goes by the digits written, not the value: "25" gives 2025 and "26" gives 1926, but "025" stays
// the year 25.
int WindowedYear(uint16_t year, size_t digits)
{
    if (digits > 2)
        return year;
    return year <= 25 ? year + 2000 : year + 1900;
}

} // namespace

TDateTime ParseDateMDY(const String& text)
{
    uint16_t first = 0, second = 0, third = 0;
    size_t digits = 0;
    if (!SplitDateText(text, first, second, third, digits))
        return 0;
    return EncodeDate(WindowedYear(third, digits), first, second);
}

// Takes the first part as the day: "3/4/2024" is 3 April here and 4 March in ParseDateMDY.
TDateTime ParseDateDMY(const String& text)
{
    uint16_t first = 0, second = 0, third = 0;
    size_t digits = 0;
    if (!SplitDateText(text, first, second, third, digits))
        return 0;
    return EncodeDate(WindowedYear(third, digits), second, first);
}

// Checks the shape only: something before the first separator and at least one character between
// the two. It knows just the separator of the format settings, while the parsers accept three, and
// it does not look for digits.
bool LooksLikeDate(const String& text)
{
    const char sep = FormatSettings().DateSeparator;
    const size_t p = text.find(sep);
    if (p == String::npos || p == 0)
        return false;
    const size_t q = text.find(sep, p + 1);
    return q != String::npos && q >= p + 2;
}

// Steps by the calendar when exactly one difference is nonzero; with none or several it adds the
// plain step in days.
TDateTime AddDateStep(int16_t years, int16_t months, int16_t days, TDateTime date, double step)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    if (days != 0 && months == 0 && years == 0)
        return date + days;
    // EncodeDate builds a whole day, so a time of day in date is not carried over here or in the
    // month step, while adding days above keeps it.
    if (years != 0 && months == 0 && days == 0)
        return EncodeDate(year + years, month, day);
    if (months != 0 && years == 0 && days == 0) {
        // A month past either end moves into the neighbouring year: December plus 1 gives 13, so
        // January of the next year; January less 1 gives 0, so December of the year before.
        int m = month + months;
        if (m == 0) {
            m = 12;
            --year;
        } else if (m > 12) {
            m -= 12;
            ++year;
        }
        return EncodeDate(year, m, day);
    }
    return date + step;
}

// ---------------------------------------------------------------- URLs

bool IsUrlText(const String& text)
{
    return text.find("://") != String::npos || text.find("mailto:") != String::npos;
}

void StripUrlScheme(String& text)
{
    size_t p = text.find("://");
    if (p != String::npos) {
        text.erase(0, p + 3);
        return;
    }
    p = text.find("mailto:");
    if (p != String::npos)
        text.erase(0, p + 7);
}

bool WrapUrlInAnchor(const String& text, const String& scheme, String& result)
{
    if (Pos(scheme, UpperCase(text)) == 0)
        return false;
    String r = StringReplace(text, "<", "&lt;", rfReplaceAll);
    r = StringReplace(r, ">", "&gt;", rfReplaceAll);
    // Searched again because escaping lengthens the text and moves the position found above.
    const int start = Pos(scheme, UpperCase(r));
    if (start == 0)
        return false;
    // Stands when no character ends the link, which then runs to the end of the text.
    int finish = static_cast<int>(r.size());
    for (int i = start; i <= static_cast<int>(r.size()); ++i) {
        if (!IsUrlChar(r[i - 1])) {
            finish = i - 1;
            break;
        }
    }
    const String url = r.substr(start - 1, finish - start + 1);
    r.insert(start - 1, "<a href=\"" + url + "\">");
    // The opening tag adds 11 fixed characters (9 before the address, 2 after) plus the address
    // itself, and the visible address follows it, hence twice its length. With the link at
    // position 5 and 10 characters long, the closing tag goes in at index 4 + 20 + 11 = 35.
    r.insert(start - 1 + 2 * url.size() + 11, "</a>");
    result = r;
    return true;
}
