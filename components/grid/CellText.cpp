/*
 * Sorts a cell's text into kinds and converts it between its stored byte form, wide text and
 * UTF-8. Text that the code page cannot hold is stored behind a two-byte marker as 16-bit units,
 * so a reader has to test for the marker before treating the bytes as plain characters. The other
 * routines search wide text, or cut, count and recode line breaks. They keep no state between
 * calls.
 */
#include "components/grid/CellText.h"

#include "platform/rtl/SysUtils.h"
#include "components/grid/TextRoutines.h"

#include <cstdint>
#include <cstring>

const char kWideCellMarker[3] = {0x7C, 0x5C, 0};
const char kRtfMarker[3] = {0x7B, 0x5C, 0};

namespace {

bool StartsWithMarker(std::string_view text, const char* marker)
{
    return text.size() >= 2 && text[0] == marker[0] && text[1] == marker[1];
}

String ReplaceAllChars(const String& text, char from, char to)
{
    String r = text;
    for (char& c : r)
        if (c == from)
            c = to;
    return r;
}

} // namespace

// The first match wins, so a leading "=" makes a formula whatever follows, and tags are looked for
// only once both markers are ruled out.
uint8_t GetCellTextKind(std::string_view text, bool htmlAllowed)
{
    if (text.empty())
        return ctkPlain;
    if (text[0] == '=')
        return ctkFormula;
    if (StartsWithMarker(text, kWideCellMarker)) {
        // a wide text is a formula where its plain form would be one: its first character is
        // "=" (the whole code unit, not only its low byte) and more follows (a wide "=" alone
        // stays a wide text)
        if (text.size() > 5 && text[2] == '\0' && text[3] == '=')
            return ctkFormula;
        return ctkWide;
    }
    if (StartsWithMarker(text, kRtfMarker))
        return ctkRtf;
    if (htmlAllowed) {
        // The search is case-sensitive and needs no closing bracket: "<BR" counts, while "<b"
        // alone does not.
        for (const char* tag : {"</", "<B", "<I", "<C"})
            if (text.find(tag) != std::string_view::npos)
                return ctkHtml;
    }
    return ctkPlain;
}

// Text without the marker goes through the code page conversion instead. An odd byte at the end is
// dropped by the division.
WideString DecodeWideCellText(const String& text)
{
    if (!StartsWithMarker(text, kWideCellMarker))
        return StringToWide(text);
    const size_t n = (text.size() - 2) / 2;
    WideString result(n, u'\0');
    for (size_t i = 0; i < n; ++i) {
        // Without the unsigned cast a byte from 0x80 up could turn negative and spoil the sum.
        // Bytes 0x20 0xAC give 0x20 * 256 + 0xAC = 0x20AC.
        const auto hi = static_cast<unsigned char>(text[2 + 2 * i]);
        const auto lo = static_cast<unsigned char>(text[3 + 2 * i]);
        result[i] = static_cast<char16_t>(hi * 256 + lo);
    }
    return result;
}

String EncodeWideCellText(const WideString& text)
{
    String result(kWideCellMarker, 2);
    result.reserve(2 + 2 * text.size());
    for (char16_t unit : text) {
        // High byte first, the order DecodeWideCellText reads.
        result.push_back(static_cast<char>(unit >> 8));
        result.push_back(static_cast<char>(unit & 0xFF));
    }
    return result;
}

bool HasNonAsciiByte(std::string_view bytes)
{
    // eight bytes at a time, their high bits gathered, a stretch before each test
    const char* p = bytes.data();
    size_t n = bytes.size();
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    while (n >= 64) {
        uint64_t any = 0;
        for (int i = 0; i < 8; ++i) {
            uint64_t word;
            std::memcpy(&word, p + 8 * i, 8);
            any |= word;
        }
        if (any & kHigh)
            return true;
        p += 64;
        n -= 64;
    }
    // (the rest a word at a time too, the last word read where it overlaps the one before: most
    // texts asked about are a cell's few bytes)
    uint64_t any = 0, word;
    for (; n >= 8; p += 8, n -= 8) {
        std::memcpy(&word, p, 8);
        any |= word;
    }
    // With 13 bytes the loop above reads 0 to 7 and this word reads 5 to 12; bytes seen twice do
    // not change an OR. The test is on the whole size, as the word would otherwise start before
    // the text.
    if (n > 0 && bytes.size() >= 8) {
        std::memcpy(&word, bytes.data() + bytes.size() - 8, 8);
        any |= word;
    } else {
        for (; n > 0; ++p, --n)
            any |= static_cast<unsigned char>(*p);
    }
    return (any & kHigh) != 0;
}

// Only UTF-8 with a byte above 0x7F is converted; the rest is kept byte for byte. The marked wide
// form is used only when the code page cannot hold the text.
String OutsideTextToCellText(std::string_view bytes, TOutsideEncoding encoding)
{
    if (encoding != TOutsideEncoding::Utf8 || !HasNonAsciiByte(bytes))
        return String(bytes);
    const WideString text = Utf8ToWide(bytes);
    if (FitsCodePage(text))
        return WideToString(text);
    return EncodeWideCellText(text);
}

std::string CellTextToUtf8(const String& text)
{
    if (StartsWithMarker(text, kWideCellMarker))
        return WideToUtf8(DecodeWideCellText(text));
    return StringToUtf8(text);
}

// An empty substr finds nothing, which also keeps subLen - 1 below from wrapping round.
const char16_t* WideStrScan(const char16_t* str, const char16_t* substr)
{
    if (str == nullptr || substr == nullptr || *substr == 0)
        return nullptr;
    const size_t strLen = std::char_traits<char16_t>::length(str);
    const size_t subLen = std::char_traits<char16_t>::length(substr);
    if (subLen > strLen)
        return nullptr;
    for (const char16_t* p = str; p + subLen <= str + strLen; ++p) {
        if (*p == *substr && std::char_traits<char16_t>::compare(p + 1, substr + 1, subLen - 1) == 0)
            return p;
    }
    return nullptr;
}

// Answers a position counted from 1, or 0 for no match.
int WidePos(const WideString& substr, const WideString& s)
{
    const char16_t* hit = WideStrScan(s.c_str(), substr.c_str());
    return hit ? static_cast<int>(hit - s.c_str()) + 1 : 0;
}

// Text without a CR comes back unchanged, even if it holds an LF. "a\r\nb" becomes a, 9, 8, b.
String EncodeLineBreaks(const String& text)
{
    if (text.find('\r') == String::npos)
        return text;
    String r = text;
    for (char& c : r) {
        if (c == '\r')
            c = 9;
        else if (c == '\n')
            c = 8;
        else if (c == 0)
            c = 1;
    }
    return r;
}

String DecodeLineBreaks(const String& text, bool wholeText)
{
    String r = text;
    // Byte 8 is taken as the sign of encoded text; without it a 9 stays an ordinary tab.
    if (r.find('\x08') != String::npos) {
        for (char& c : r) {
            if (c == 9)
                c = '\r';
            else if (c == 8)
                c = '\n';
            else if (c == 1)
                c = 0;
        }
    }
    if (wholeText)
        return r;
    String line;
    CutFirstLine(r, false, line);
    return line;
}

// CR or CR LF ends a line, a lone LF does not. "ab\r\ncd" gives the line "ab" and, with keepRest,
// leaves "cd".
void CutFirstLine(String& text, bool keepRest, String& line)
{
    const size_t cr = text.find('\r');
    if (cr == String::npos) {
        line = text;
        text.clear();
        return;
    }
    line = text.substr(0, cr);
    size_t restStart = cr + 1;
    if (restStart < text.size() && text[restStart] == '\n')
        ++restStart;
    if (keepRest)
        text.erase(0, restStart);
    else
        text.clear();
}

// With 4 bytes and 2 lines allowed, "abcdef\r\ngh\rij" gives "abcd\r\ngh". A text no longer than
// maxLineBytes is returned whole, without counting its lines.
String ShownTextPart(std::string_view text, size_t maxLineBytes, size_t maxLines)
{
    if (text.size() <= maxLineBytes)
        return String(text);
    String out;
    size_t at = 0, lines = 0;
    while (at < text.size() && lines < maxLines) {
        const size_t cr = text.find('\r', at);
        const size_t end = cr == std::string_view::npos ? text.size() : cr;
        const size_t take = std::min(end - at, maxLineBytes);
        if (lines > 0)
            out += "\r\n";
        out.append(text.substr(at, take));
        ++lines;
        if (cr == std::string_view::npos)
            break;
        at = cr + 1 + (cr + 1 < text.size() && text[cr + 1] == '\n' ? 1 : 0);
    }
    return out;
}

int CountTextLines(const String& text, bool multiLine)
{
    if (!multiLine)
        return 1;
    // Counts breaks, so an empty text has one line and a CR at the end adds another.
    return 1 + CountCharOccurrences('\r', text);
}

// Each CR LF pair shrinks to one 0x0B, which VTabToLineBreaks turns back; that routine leaves the
// quotes on.
void QuoteMultiLineText(String& text)
{
    text = '"' + StringReplace(text, "\r\n", "\x0B", rfReplaceAll) + '"';
}

void VTabToLineBreaks(String& text)
{
    if (text.find('\x0B') != String::npos)
        text = StringReplace(text, "\x0B", "\r\n", rfReplaceAll);
}

void TildeToLineBreaks(String& text)
{
    text = StringReplace(text, "~", "\r\n", rfReplaceAll);
    // A text of just "^" stands for an empty one.
    if (text == "^")
        text.clear();
}

String BackslashNToCR(const String& text)
{
    return StringReplace(text, "\\n", "\r", rfReplaceAll);
}

// Swaps byte for byte, so the length stays the same and a CR LF becomes two LFs.
String CRToLF(const String& text)
{
    return ReplaceAllChars(text, '\r', '\n');
}
