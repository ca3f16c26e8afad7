#include "components/grid/FilterMatch.h"

#include "components/grid/TextRoutines.h"
#include "platform/framework/GridKernels.h"

#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// String comparisons of a term look at no more than this many characters.
constexpr size_t kMaxCompareLength = 255;

// Sign of (text - value): numbers when both are numbers and neither a date (the cell read as the
// sort reads it), a text cell after a number value, date-times when both are date-times,
// otherwise bytes of at most 255 characters.
int CompareWithValue(const char* text, const String& value)
{
    double numText = 0, numValue = 0;
    TDateTime dateText = 0, dateValue = 0;
    const bool valueIsDate = ParseDateTimeText(value, dateValue);
    const bool textIsDate = ParseDateTimeText(text, dateText);
    // (the value and the cell read as a typed number, as the sort reads a cell: " 7" and "+3" are
    // numbers, "1,5" and "0x1F" texts)
    const bool valueIsNumber = !valueIsDate && ReadCellNumber(value, numValue);
    const bool textIsNumber = !textIsDate && ReadCellNumber(text, numText);
    if (valueIsNumber && textIsNumber)
        return numText < numValue ? -1 : (numText > numValue ? 1 : 0);
    // a text beside a number stands after every number, as the sort puts it
    if (valueIsNumber && !textIsDate && *text != 0)
        return 1;
    if (valueIsDate && textIsDate)
        return dateText < dateValue ? -1 : (dateText > dateValue ? 1 : 0);
    const int c = std::strncmp(value.c_str(), text, kMaxCompareLength);
    return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

// The value after a comparison sign. It ends at a blank, the end of the term or, outside
// quotes, at "&" or "|". After ">" a single blank inside quotes that follows a value
// character belongs to the value ("New York"); after "<" every blank ends it.
String ReadComparisonValue(const char* p, bool greaterBlankRule)
{
    while (*p == ' ')
        ++p;
    String value;
    bool inQuotes = false;
    bool first = true;
    char last = 0;
    for (; *p != 0; ++p) {
        const char c = *p;
        if (c == ' ') {
            if (greaterBlankRule && inQuotes && last != 0 && last != ' ' && last != '"') {
                value.push_back(c);
                last = c;
                continue;
            }
            break;
        }
        if (!inQuotes && (c == '&' || c == '|'))
            break;
        if (c == '"') {
            inQuotes = !inQuotes;
            if (first) {
                first = false;
                last = c;
                continue;
            }
        }
        first = false;
        value.push_back(c);
        last = c;
    }
    if (last == '"' && !value.empty() && value.back() == '"')
        value.pop_back();
    return value;
}

// Pattern matching with "*" re-enters the full term procedure for the rest of the term on
// every suffix of the text. The result for a (rest, suffix) pair is pure, and "some suffix
// from position i on holds" is "position i holds or some suffix from i + 1 on holds"; each
// rest keeps that table, so long texts with many "*" take polynomial time.
class Matcher {
public:
    Matcher(const char* term, const char* text)
        : term_(term), text_(text), textLength_(std::strlen(text))
    {
    }

    // nested: the rest of a pattern after "*"; its "!" does not negate again.
    bool Condition(const char* term, const char* text, bool nested);

private:
    bool Pattern(const char* term, const char* text, bool nested);
    bool AnySuffix(const char* term, const char* text);

    struct SuffixTable {
        size_t lowest = 0;      // any[j] is known for j >= lowest
        std::vector<char> any;  // any[textLength_ + 1] is the "no suffix" sentinel
    };

    const char* term_;
    const char* text_;
    size_t textLength_;
    std::unordered_map<size_t, SuffixTable> suffixes_; // by offset of the rest in the term
};

bool Matcher::AnySuffix(const char* term, const char* text)
{
    // element references of an unordered_map survive the insertions of nested calls, which
    // only ever use rests further on in the term
    SuffixTable& table = suffixes_[static_cast<size_t>(term - term_)];
    if (table.any.empty()) {
        table.any.assign(textLength_ + 2, 0);
        table.lowest = textLength_ + 1;
    }
    const size_t from = static_cast<size_t>(text - text_);
    while (table.lowest > from) {
        const size_t j = table.lowest - 1;
        table.any[j] = table.any[j + 1] || Condition(term, text_ + j, true);
        table.lowest = j;
    }
    return table.any[from] != 0;
}

bool Matcher::Condition(const char* term, const char* text, bool nested)
{
    bool hasGt = false, hasLt = false, gtResult = true, ltResult = true;
    const char* gt = std::strchr(term, '>');
    const char* lt = std::strchr(term, '<');
    if (gt != nullptr) {
        const char* p = gt + 1;
        const bool orEqual = *p == '=';
        if (orEqual)
            ++p;
        const int c = CompareWithValue(text, ReadComparisonValue(p, true));
        gtResult = orEqual ? c >= 0 : c > 0;
        hasGt = true;
    }
    if (lt != nullptr) {
        const char* p = lt + 1;
        const bool orEqual = *p == '=';
        if (orEqual)
            ++p;
        const int c = CompareWithValue(text, ReadComparisonValue(p, false));
        ltResult = orEqual ? c <= 0 : c < 0;
        hasLt = true;
    }
    if (std::strchr(term, '!') != nullptr) {
        if (gt == nullptr)
            hasGt = true;
        if (lt == nullptr)
            hasLt = true;
    }
    // "^" and "&" reach a term only inside quotes; the expression level splits at them.
    if (std::strchr(term, '^') != nullptr && (hasGt || hasLt))
        return gtResult || ltResult;
    if (std::strchr(term, '&') != nullptr && hasGt && hasLt)
        return gtResult && ltResult;
    if (gt != nullptr && gtResult)
        return true;
    if (lt != nullptr && ltResult)
        return true;
    return Pattern(term, text, nested);
}

// A "!" anywhere in the term negates the match of the whole term; it matches nothing itself.
bool Matcher::Pattern(const char* term, const char* text, bool nested)
{
    const bool negate = !nested && std::strchr(term, '!') != nullptr;
    bool ok = true;
    while (ok && !(*term == 0 && *text == 0)) {
        switch (*term) {
        case '!':
        case '"':
            ++term;
            break;
        case '*': {
            while (*term == '*')
                ++term;
            const bool any = AnySuffix(term, text);
            return negate ? !any : any;
        }
        case '?':
            ok = *text != 0;
            if (ok) {
                ++term;
                ++text;
            }
            break;
        default:
            ok = *term == *text;
            if (ok) {
                ++term;
                ++text;
            }
            break;
        }
    }
    return negate ? !ok : ok;
}

void Combine(bool& acc, char pending, bool value)
{
    switch (pending) {
    case 0:
        acc = value;
        break;
    case '&':
        acc = acc && value;
        break;
    case ';':
    case '^':
    case '|':
        acc = acc || value;
        break;
    default: // "(": the empty operand after a group is dropped
        break;
    }
}

const TCharSet& ExpressionChars()
{
    static const TCharSet chars = [] {
        TCharSet s;
        for (unsigned char c : {'&', '(', ';', '^', '|'})
            s.set(c);
        return s;
    }();
    return chars;
}

bool TakeWord(const String& s, uint16_t& value)
{
    int v = 0;
    if (!TryStrToInt(s, v) || v < 0 || v > 0xFFFF)
        return false;
    value = static_cast<uint16_t>(v);
    return true;
}

} // namespace

bool MatchFilterExpression(const String& condition, const String& text, bool caseSensitive)
{
    String cond = RemoveSpacesOutsideQuotes(Trim(condition));
    if (!cond.empty() && cond[0] == '=')
        cond.erase(0, 1);
    bool acc = true;
    char pending = 0;
    int k = 0;
    char found;
    while ((found = FirstSetCharOutsideQuotes(ExpressionChars(), cond, k)) != 0) {
        bool value;
        if (cond[0] == '(') {
            // a group without its ")" runs to the end of the condition
            int e = MatchingParenPos(cond);
            if (e == 0)
                e = static_cast<int>(cond.size()) + 1;
            value = MatchFilterExpression(cond.substr(1, e - 2), text, caseSensitive);
            cond.erase(0, std::min<size_t>(e, cond.size()));
        } else {
            value = MatchFilterTerm(cond.substr(0, k - 1), text, caseSensitive);
            cond.erase(0, k);
        }
        Combine(acc, pending, value);
        pending = found;
    }
    Combine(acc, pending, MatchFilterTerm(cond, text, caseSensitive));
    return acc;
}

bool TFilterPattern::Compile(const String& condition, bool caseSensitive)
{
    String cond = RemoveSpacesOutsideQuotes(Trim(condition));
    if (!cond.empty() && cond[0] == '=')
        cond.erase(0, 1);
    for (char c : cond)
        if (std::strchr("&(;^|<>!\"", c) || c == '\0')
            return false;
    caseSensitive_ = caseSensitive;
    for (int c = 0; c < 256; ++c)
        upper_[c] = caseSensitive ? static_cast<unsigned char>(c)
                                  : static_cast<unsigned char>(AnsiUpperCase(String(1, char(c)))[0]);
    if (!caseSensitive)
        cond = AnsiUpperCase(cond);
    segments_.clear();
    star_ = false;
    std::string segment;
    for (char c : cond) {
        if (c == '*') {
            star_ = true;
            segments_.push_back(segment);
            segment.clear();
        } else {
            segment.push_back(c);
        }
    }
    segments_.push_back(segment);
    asciiFold_ = true;
    for (int c = 0; c < 128; ++c)
        asciiFold_ &= upper_[c] == (caseSensitive || c < 'a' || c > 'z' ? c : c - 32);
    contains_ = segments_.size() == 3 && segments_[0].empty() && segments_[2].empty() &&
                segments_[1].find('?') == std::string::npos;
    return true;
}

bool TFilterPattern::Contains(const unsigned char* text, size_t size) const
{
    const std::string& part = segments_[1];
    const size_t m = part.size();
    if (m == 0)
        return true;
    if (m > size)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(part.data());
    // a text of a cell's inline length, sixteen places at once: the places where the part's first
    // and last bytes stand are found together, and only those are read further
    if (size <= 16 && m <= 16 && asciiFold_) {
        alignas(16) unsigned char buf[32] = {};
        std::memcpy(buf, text, size);
        bool ascii = true;
        unsigned places = KernelShortPlaces(KernelPath(), buf, size, m, p[0], p[m - 1], !caseSensitive_, ascii);
        if (ascii) {
            for (; places; places &= places - 1) {
                const unsigned at = unsigned(__builtin_ctz(places));
                size_t j = 1;
                while (j + 1 < m && upper_[buf[at + j]] == p[j])
                    ++j;
                if (j + 1 >= m)
                    return true;
            }
            return false;
        }
    }
    const size_t lastStart = size - m;
    if (caseSensitive_) {
        if (size > 64)
            return std::string_view(reinterpret_cast<const char*>(text), size).find(part) != std::string_view::npos;
        for (size_t i = 0; i <= lastStart; ++i) {
            if (text[i] != p[0])
                continue;
            size_t j = 1;
            while (j < m && text[i + j] == p[j])
                ++j;
            if (j == m)
                return true;
        }
        return false;
    }
    for (size_t i = 0; i <= lastStart; ++i) {
        if (upper_[text[i]] != p[0])
            continue;
        size_t j = 1;
        while (j < m && upper_[text[i + j]] == p[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

bool TFilterPattern::SegmentAt(const std::string& segment, const unsigned char* text) const
{
    for (size_t i = 0; i < segment.size(); ++i)
        if (segment[i] != '?' && static_cast<unsigned char>(segment[i]) != text[i])
            return false;
    return true;
}

size_t TFilterPattern::FindSegment(const std::string& segment, const unsigned char* text, size_t from,
                                   size_t size) const
{
    if (segment.empty())
        return from;
    if (segment.size() > size)
        return std::string_view::npos;
    const std::string_view view(reinterpret_cast<const char*>(text), size);
    if (segment.find('?') == std::string::npos)
        return view.find(segment, from);
    for (size_t at = from; at + segment.size() <= size; ++at)
        if (SegmentAt(segment, text + at))
            return at;
    return std::string_view::npos;
}

bool TFilterPattern::Matches(std::string_view text) const
{
    // the text ends at a zero byte, as a zero-terminated text does (short texts read inline)
    if (text.size() <= 32) {
        size_t end = 0;
        while (end < text.size() && text[end] != '\0')
            ++end;
        text = text.substr(0, end);
    } else if (const void* zero = std::memchr(text.data(), 0, text.size())) {
        text = text.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - text.data()));
    }
    return MatchesWhole(text);
}

bool TFilterPattern::MatchesWhole(std::string_view text) const
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
    if (contains_)
        return Contains(t, text.size());
    if (!caseSensitive_) {
        buffer_.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            buffer_[i] = static_cast<char>(upper_[t[i]]);
        t = reinterpret_cast<const unsigned char*>(buffer_.data());
    }
    const size_t n = text.size();
    if (!star_)
        return segments_[0].size() == n && SegmentAt(segments_[0], t);
    // the first part at the start, the last at the end, the others leftmost in between (the
    // leftmost place of a part leaves the most room for those after it)
    const std::string& first = segments_.front();
    const std::string& last = segments_.back();
    if (first.size() + last.size() > n || !SegmentAt(first, t) || !SegmentAt(last, t + n - last.size()))
        return false;
    size_t pos = first.size();
    const size_t end = n - last.size();
    for (size_t i = 1; i + 1 < segments_.size(); ++i) {
        const size_t at = FindSegment(segments_[i], t, pos, end);
        if (at == std::string_view::npos)
            return false;
        pos = at + segments_[i].size();
    }
    return true;
}

bool MatchFilterTerm(const String& term, const String& text, bool caseSensitive)
{
    if (caseSensitive)
        return MatchFilterCondition(term.c_str(), text.c_str());
    const String upperTerm = AnsiUpperCase(term);
    const String upperText = AnsiUpperCase(text);
    return MatchFilterCondition(upperTerm.c_str(), upperText.c_str());
}

bool MatchFilterCondition(const char* term, const char* text)
{
    Matcher matcher(term, text);
    return matcher.Condition(term, text, false);
}

bool ParseDateTimeText(const String& text, TDateTime& value)
{
    const TFormatSettings& fs = FormatSettings();
    const String format = UpperCase(fs.ShortDateFormat);
    // order of the three components by their first letter in the format
    struct Slot { char letter; size_t pos; } parts[3] = {{'D', format.find('D')}, {'M', format.find('M')}, {'Y', format.find('Y')}};
    for (Slot& s : parts)
        if (s.pos == String::npos)
            s.pos = 0;
    std::stable_sort(std::begin(parts), std::end(parts), [](const Slot& a, const Slot& b) { return a.pos < b.pos; });

    uint16_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    auto assign = [&](char letter, uint16_t v) {
        if (letter == 'D')
            day = v;
        else if (letter == 'M')
            month = v;
        else
            year = v;
    };
    String rest = text;
    for (int i = 0; i < 2; ++i) {
        const size_t p = rest.find(fs.DateSeparator);
        uint16_t v = 0;
        if (p == String::npos || !TakeWord(rest.substr(0, p), v))
            return false;
        assign(parts[i].letter, v);
        rest.erase(0, p + 1);
    }
    rest = Trim(rest);
    String timePart;
    const size_t blank = rest.find(' ');
    String last = rest;
    if (blank != String::npos) {
        timePart = rest.substr(blank);
        last = rest.substr(0, blank);
    }
    uint16_t v = 0;
    if (!TakeWord(last, v))
        return false;
    assign(parts[2].letter, v);
    if (day > 31 || month > 12)
        return false;
    if (!timePart.empty()) {
        size_t p = timePart.find(fs.TimeSeparator);
        if (p == String::npos || !TakeWord(TrimLeft(timePart.substr(0, p)), hour) || hour > 23)
            return false;
        timePart.erase(0, p + 1);
        p = timePart.find(fs.TimeSeparator);
        if (p != String::npos) {
            if (!TakeWord(timePart.substr(0, p), minute) || !TakeWord(timePart.substr(p + 1), second) || second > 60)
                return false;
        } else if (!TakeWord(timePart, minute)) {
            return false;
        }
        if (minute > 59)
            return false;
    }
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        return false;
    value = date + time;
    return true;
}

String NormalizeDecimalText(const char* text)
{
    const TFormatSettings& fs = FormatSettings();
    String result;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == fs.DecimalSeparator)
            result.push_back('.');
        else if (*p != fs.ThousandSeparator)
            result.push_back(*p);
    }
    return result;
}

String RemoveSpacesOutsideQuotes(const String& text)
{
    String result;
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"')
            inQuotes = !inQuotes;
        if (c == ' ' && !inQuotes)
            continue;
        result.push_back(c);
    }
    return result;
}

int MatchingParenPos(const String& text)
{
    int open = 0, close = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++open;
        else if (text[i] == ')') {
            ++close;
            if (close == open)
                return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

char FirstSetCharOutsideQuotes(const TCharSet& chars, const String& text, int& index)
{
    bool inQuotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && chars.test(c)) {
            index = static_cast<int>(i) + 1;
            return text[i];
        }
    }
    index = -1;
    return 0;
}
