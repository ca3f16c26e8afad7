#pragma once
// Filter conditions: wildcard patterns, negated patterns and comparisons with numbers,
// dates and strings, joined by "&" (and) and ";", "^", "|" (or) strictly from left to
// right, with groups in parentheses. A pure function of the condition, the cell text, the
// case flag and the format settings (decimal, thousand, date and time separators, short
// date format), read on every call.
#include "platform/rtl/DateUtils.h"

#include <bitset>
#include <string_view>
#include <vector>

using TCharSet = std::bitset<256>;

bool MatchFilterExpression(const String& condition, const String& text, bool caseSensitive);
// One term; both sides are upper-cased unless caseSensitive.
bool MatchFilterTerm(const String& term, const String& text, bool caseSensitive);
// One term on zero-terminated texts that are already upper-cased where wanted.
bool MatchFilterCondition(const char* term, const char* text);

// A condition that is a single wildcard pattern ("*" and "?" among plain characters, no
// comparison, negation, quotes or joining of terms), read once and matched on a cell's bytes
// without building strings: the same answer as MatchFilterExpression on the trimmed text.
class TFilterPattern {
public:
    // False when the condition is not such a pattern (MatchFilterExpression must judge it).
    bool Compile(const String& condition, bool caseSensitive);
    // text: the cell's text, its blanks at both ends already taken off.
    bool Matches(std::string_view text) const;
    // The same for a text known to hold no zero byte.
    bool MatchesWhole(std::string_view text) const;
    // The pattern is "*part*" with no "?" and the case counts: the part (not empty), or an empty
    // view.
    std::string_view CaseSensitivePart() const
    {
        return contains_ && caseSensitive_ ? std::string_view(segments_[1]) : std::string_view();
    }

private:
    bool SegmentAt(const std::string& segment, const unsigned char* text) const;
    size_t FindSegment(const std::string& segment, const unsigned char* text, size_t from, size_t size) const;
    // "*part*" with no "?": whether the text holds the part, read in place (upper-cased byte by
    // byte through the table when the case does not count)
    bool Contains(const unsigned char* text, size_t size) const;
    std::vector<std::string> segments_; // the parts between "*", "?" standing for any byte
    bool star_ = false;                 // the pattern holds a "*"
    bool contains_ = false;             // the pattern is "*part*" with no "?"
    bool asciiFold_ = true;             // the table upper-cases ASCII as a..z -> A..Z and nothing else
    bool caseSensitive_ = true;
    unsigned char upper_[256];
    mutable std::string buffer_;
};

// A date with an optional time in the order of the short date format, with the date and
// time separators. The year stands as written.
bool ParseDateTimeText(const String& text, TDateTime& value);
// Decimal separator -> ".", thousand separators removed.
String NormalizeDecimalText(const char* text);
// Removes blanks outside double quotes (a blank is inside after an odd number of quotes).
String RemoveSpacesOutsideQuotes(const String& text);
// The ")" at which the counts of ")" and "(" seen from the start are equal; 0 when none.
int MatchingParenPos(const String& text);
// The first character of text that is in chars and outside quotes, with its 1-based
// position in index; character 0 and index -1 when there is none.
char FirstSetCharOutsideQuotes(const TCharSet& chars, const String& text, int& index);
