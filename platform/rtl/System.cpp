#include "platform/rtl/System.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

// The conversions of this unit are written out by hand, without the toolkit's text classes, so
// that a program that needs no window (rowsift's selections) starts without loading the toolkit.
// Those that take or give the toolkit's text are in ToolkitText.cpp.

namespace {

// Code points of Windows-1252 bytes 0x80..0x9F (0 where the code page has no character;
// such bytes map to the C1 control of the same number so the round trip stays lossless).
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t ByteToUnicode(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F)
        return kCp1252High[b - 0x80];
    return b;
}

char UnicodeToByte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at p (1 for ASCII), 0 when the bytes there are not one.
// Noncharacters count as valid; overlong forms, surrogates and code points past U+10FFFF do not.
size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    size_t n = 0;
    char32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) { n = 2; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; c = b & 0x07; }
    else return 0;
    if (left < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

// Calls take(code point) for each character of UTF-8 bytes. A leading byte order mark is
// dropped; each byte that starts no valid sequence reads as one U+FFFD and reading goes on at
// the next byte.
template <typename Take>
void ForEachUtf8CodePoint(std::string_view utf8, Take take)
{
    if (utf8.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        utf8.remove_prefix(kUtf8Bom.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = Utf8SequenceLength(p + i, utf8.size() - i);
        if (n == 0) {
            take(kReplacement);
            ++i;
            continue;
        }
        char32_t c = n == 1 ? p[i] : n == 2 ? (p[i] & 0x1F) : n == 3 ? (p[i] & 0x0F) : (p[i] & 0x07);
        for (size_t k = 1; k < n; ++k)
            c = (c << 6) | (p[i + k] & 0x3F);
        take(c);
        i += n;
    }
}

// Calls take(code point) for each character of UTF-16 text; a surrogate without its partner
// reads as `lone`.
template <typename Take>
void ForEachUtf16CodePoint(const WideString& w, Take take, char32_t lone = kReplacement)
{
    for (size_t i = 0; i < w.size(); ++i) {
        const char16_t u = w[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
            take(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(w[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            take(lone);
        } else {
            take(u);
        }
    }
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}


// The whole text of each conversion that lost characters, by its code-page form: the text and
// each of its path parts that lost some. A message naming such a text shows it whole, and a file
// name made of such parts opens the file of the whole name. The newest half is kept when the
// table is full.
struct TWholeTexts {
    std::mutex lock;
    std::unordered_map<std::string, std::string> byFolded;
    std::deque<std::string> order;
};

TWholeTexts& WholeTexts()
{
    static TWholeTexts* texts = new TWholeTexts; // lives to the end: conversions run at exit too
    return *texts;
}

constexpr size_t kWholeTextsKept = 4096;
constexpr size_t kLongestWholeText = 4096;

// A folded text worth remembering: more than one or two question marks alone, which too many
// other texts hold.
bool WholeTextWorthKeeping(std::string_view folded)
{
    if (folded.size() < 2 || folded.size() > kLongestWholeText)
        return false;
    return folded.find_first_not_of('?') != std::string_view::npos || folded.size() >= 3;
}

void KeepWholeText(TWholeTexts& texts, std::string folded, std::string whole)
{
    if (!WholeTextWorthKeeping(folded))
        return;
    auto found = texts.byFolded.find(folded);
    if (found != texts.byFolded.end()) {
        found->second = std::move(whole); // the newest of two names that fold alike wins
        return;
    }
    if (texts.order.size() >= kWholeTextsKept) {
        for (size_t i = 0; i < kWholeTextsKept / 2; ++i) {
            texts.byFolded.erase(texts.order.front());
            texts.order.pop_front();
        }
    }
    texts.order.push_back(folded);
    texts.byFolded.emplace(std::move(folded), std::move(whole));
}

// `folded` holds one byte for each of `codePoints`; some of them were lost ('?' for another
// character).
void RememberWholeText(const String& folded, const std::u32string& codePoints)
{
    if (folded.size() != codePoints.size() || folded.size() > kLongestWholeText)
        return;
    const auto utf8Of = [&](size_t from, size_t to) {
        std::string out;
        for (size_t i = from; i < to; ++i)
            AppendUtf8(out, codePoints[i]);
        return out;
    };
    TWholeTexts& texts = WholeTexts();
    std::lock_guard<std::mutex> guard(texts.lock);
    KeepWholeText(texts, folded, utf8Of(0, folded.size()));
    size_t start = 0;
    bool lost = false;
    for (size_t i = 0; i <= folded.size(); ++i) {
        if (i == folded.size() || folded[i] == '/') {
            if (lost && (start != 0 || i != folded.size()))
                KeepWholeText(texts, folded.substr(start, i - start), utf8Of(start, i));
            start = i + 1;
            lost = false;
        } else if (folded[i] == '?' && codePoints[i] != U'?') {
            lost = true;
        }
    }
}

template <class Each>
void RememberIfLost(const String& folded, Each each)
{
    if (folded.find('?') == String::npos)
        return;
    std::u32string codePoints;
    codePoints.reserve(folded.size());
    bool lost = false;
    each([&](char32_t c) {
        lost = lost || (c != U'?' && codePoints.size() < folded.size() && folded[codePoints.size()] == '?');
        codePoints.push_back(c);
    });
    if (lost)
        RememberWholeText(folded, codePoints);
}

// A character that may be part of a name: a text found in a message is a name there only
// between characters that are not.
bool NameByte(unsigned char c)
{
    if (c >= 0x80) // the code page's letters, not its quotes, dashes and signs
        return (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8E ||
               c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
           c == '?' || c == '.';
}

String Utf8BytesToString(std::string_view utf8)
{
    String out;
    out.reserve(utf8.size());
    ForEachUtf8CodePoint(utf8, [&](char32_t c) { out.push_back(UnicodeToByte(c)); });
    RememberIfLost(out, [&](auto take) { ForEachUtf8CodePoint(utf8, take); });
    return out;
}

} // namespace

String Utf8ToString(const std::string& utf8)
{
    return Utf8BytesToString(utf8);
}

void WriteStandardError(const String& text)
{
    const std::string utf8 = MessageTextToUtf8(text);
    std::fprintf(stderr, "%s%s", utf8.c_str(), (!utf8.empty() && utf8.back() == '\n') ? "" : "\n");
}

std::string StringToUtf8(const String& s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char b : s)
        AppendUtf8(out, ByteToUnicode(b));
    return out;
}

WideString StringToWide(const String& s)
{
    WideString out;
    out.reserve(s.size());
    for (unsigned char b : s)
        out.push_back(ByteToUnicode(b));
    return out;
}

String WideToString(const WideString& w)
{
    String out;
    out.reserve(w.size());
    ForEachUtf16CodePoint(w, [&](char32_t c) { out.push_back(UnicodeToByte(c)); });
    RememberIfLost(out, [&](auto take) { ForEachUtf16CodePoint(w, take); });
    return out;
}

void RememberCodePageLoss(const String& folded, const std::u32string& codePoints)
{
    RememberIfLost(folded, [&](auto take) {
        for (char32_t c : codePoints)
            take(c);
    });
}

std::string MessageTextToUtf8(const String& text)
{
    if (text.find('?') == String::npos)
        return StringToUtf8(text);
    struct THit {
        size_t at, size;
        std::string whole;
    };
    std::vector<THit> hits;
    {
        TWholeTexts& texts = WholeTexts();
        std::lock_guard<std::mutex> guard(texts.lock);
        std::vector<const std::pair<const std::string, std::string>*> found;
        for (const auto& entry : texts.byFolded)
            if (entry.first.size() <= text.size() && text.find(entry.first) != String::npos)
                found.push_back(&entry);
        // the longest first (a whole path before its parts), then in a fixed order
        std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
            return a->first.size() != b->first.size() ? a->first.size() > b->first.size() : a->first < b->first;
        });
        std::vector<bool> taken(text.size(), false);
        for (const auto* entry : found) {
            const std::string& folded = entry->first;
            for (size_t at = text.find(folded); at != String::npos; at = text.find(folded, at + 1)) {
                const size_t end = at + folded.size();
                const bool startsName = at == 0 || !NameByte(static_cast<unsigned char>(text[at - 1]));
                // a full stop after a name ends the sentence unless a name goes on after it
                const bool endsName = end == text.size() || !NameByte(static_cast<unsigned char>(text[end])) ||
                                      (text[end] == '.' &&
                                       (end + 1 == text.size() || !NameByte(static_cast<unsigned char>(text[end + 1]))));
                // question marks alone are a name only as a part of a path
                const bool marksAlone = folded.find_first_not_of('?') == String::npos;
                const bool pathPart = (at > 0 && text[at - 1] == '/') || (end < text.size() && text[end] == '/');
                if (!startsName || !endsName || (marksAlone && !pathPart) ||
                    std::find(taken.begin() + long(at), taken.begin() + long(end), true) != taken.begin() + long(end))
                    continue;
                std::fill(taken.begin() + long(at), taken.begin() + long(end), true);
                hits.push_back({at, folded.size(), entry->second});
            }
        }
    }
    std::sort(hits.begin(), hits.end(), [](const THit& a, const THit& b) { return a.at < b.at; });
    std::string out;
    size_t next = 0;
    for (const THit& hit : hits) {
        out += StringToUtf8(text.substr(next, hit.at - next));
        out += hit.whole;
        next = hit.at + hit.size;
    }
    out += StringToUtf8(text.substr(next));
    return out;
}

bool FitsCodePage(char32_t c)
{
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || UnicodeToByte(c) != '?';
}

bool FitsCodePage(const WideString& w)
{
    // a surrogate (paired or not) stands for a character beyond the code page
    for (char16_t u : w)
        if (!FitsCodePage(char32_t(u)))
            return false;
    return true;
}

char CodePageByte(char32_t c)
{
    return UnicodeToByte(c);
}

char16_t CodePageCharacter(char byte)
{
    return ByteToUnicode(static_cast<unsigned char>(byte));
}

TOutsideEncoding DetectOutsideEncoding(std::string_view bytes)
{
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        return TOutsideEncoding::Utf8;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    bool multiByte = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8SequenceLength(p + i, bytes.size() - i);
        if (n == 0) return TOutsideEncoding::CodePage;
        multiByte = multiByte || n > 1;
        i += n;
    }
    return multiByte ? TOutsideEncoding::Utf8 : TOutsideEncoding::Undecided;
}

std::string_view TOutsideTextDecoder::Settle(std::string_view bytes)
{
    const bool bom = first_ && bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    first_ = false;
    if (bom) {
        encoding_ = TOutsideEncoding::Utf8;
        return bytes.substr(kUtf8Bom.size());
    }
    if (encoding_ == TOutsideEncoding::Undecided)
        encoding_ = DetectOutsideEncoding(bytes);
    return bytes;
}

String TOutsideTextDecoder::DecodeToString(std::string_view bytes)
{
    bytes = Settle(bytes);
    if (encoding_ == TOutsideEncoding::Utf8)
        return Utf8BytesToString(bytes);
    return String(bytes);
}

namespace {

// 1 for a little-endian UTF-16 byte order mark at the start, 2 for a big-endian one, else 0.
int Utf16Mark(std::string_view bytes)
{
    if (bytes.size() < 2)
        return 0;
    const unsigned char a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
    return a == 0xFF && b == 0xFE ? 1 : a == 0xFE && b == 0xFF ? 2 : 0;
}

} // namespace

bool Utf16TextToUtf8(std::string& bytes)
{
    const int mark = Utf16Mark(bytes);
    if (mark == 0)
        return false;
    const bool big = mark == 2;
    WideString units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned char x = static_cast<unsigned char>(bytes[i]), y = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(big ? char16_t((x << 8) | y) : char16_t((y << 8) | x));
    }
    bytes = "\xEF\xBB\xBF" + WideToUtf8(units);
    return true;
}

String OutsideTextToString(std::string_view bytes)
{
    if (Utf16Mark(bytes) != 0) {
        std::string utf8(bytes);
        Utf16TextToUtf8(utf8);
        return TOutsideTextDecoder().DecodeToString(utf8);
    }
    return TOutsideTextDecoder().DecodeToString(bytes);
}

namespace {

// The whole text (UTF-8) of a code-page text that lost characters: the text remembered whole, or
// the text with each of its path parts that was remembered whole given back. False when none of it
// was remembered.
bool RestoreWholeText(const String& text, std::string& whole)
{
    whole.clear();
    if (text.find('?') == String::npos)
        return false;
    bool restored = false;
    TWholeTexts& texts = WholeTexts();
    std::lock_guard<std::mutex> guard(texts.lock);
    if (const auto found = texts.byFolded.find(text); found != texts.byFolded.end()) {
        whole = found->second;
        return true;
    }
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i != text.size() && text[i] != '/')
            continue;
        const String part = text.substr(start, i - start);
        const auto partFound = part.find('?') == String::npos ? texts.byFolded.end() : texts.byFolded.find(part);
        if (partFound != texts.byFolded.end()) {
            whole += partFound->second;
            restored = true;
        } else {
            whole += StringToUtf8(part);
        }
        if (i != text.size())
            whole += '/';
        start = i + 1;
    }
    return restored;
}

} // namespace

template <class Place>
char TCodePageFolding::Note(char32_t c, const Place& place)
{
    for (const TLetter& letter : letters_)
        if (letter.code == c)
            return letter.shown;
    const char shown = shown_ ? shown_(c) : '?';
    letters_.push_back(TLetter{c, place(), shown});
    return shown;
}

template <class Place>
String TCodePageFolding::FoldUtf8(std::string_view utf8, const Place& place)
{
    String out;
    out.reserve(utf8.size());
    bool lost = false;
    ForEachUtf8CodePoint(utf8, [&](char32_t c) {
        lost = lost || !FitsCodePage(c);
        out.push_back(FitsCodePage(c) ? UnicodeToByte(c) : Note(c, place));
    });
    if (lost) // a name that lost letters as '?' opens its file and shows whole in messages, as ever
        RememberIfLost(out, [&](auto take) { ForEachUtf8CodePoint(utf8, take); });
    return out;
}

String TCodePageFolding::Fold(std::string_view utf8, long line)
{
    return FoldUtf8(utf8, [line] { return "on line " + std::to_string(line); });
}

String TCodePageFolding::Fold(std::string_view utf8, const String& place)
{
    return FoldUtf8(utf8, [&] { return place; });
}

String TCodePageFolding::Fold(const WideString& text, const String& place)
{
    String out;
    out.reserve(text.size());
    bool lost = false;
    ForEachUtf16CodePoint(text, [&](char32_t c) {
        lost = lost || !FitsCodePage(c);
        out.push_back(FitsCodePage(c) ? UnicodeToByte(c) : Note(c, [&] { return place; }));
    });
    if (lost)
        RememberIfLost(out, [&](auto take) { ForEachUtf16CodePoint(text, take); });
    return out;
}

String TCodePageFolding::Describe(const String& lead) const
{
    if (letters_.empty())
        return String();
    constexpr size_t kNamed = 12;
    String text = lead;
    for (size_t i = 0; i < letters_.size(); ++i) {
        if (i == kNamed) {
            text += ", and " + std::to_string(letters_.size() - i) + " more";
            break;
        }
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X ", unsigned(letters_[i].code));
        text += (i ? ", " : "") + String(code) + letters_[i].place + " is shown as \"" + letters_[i].shown + "\"";
    }
    return text + ".";
}

std::string WholeTextToUtf8(const String& text)
{
    std::string whole;
    return RestoreWholeText(text, whole) ? whole : StringToUtf8(text);
}

TOsName FileNameToOs(const String& name)
{
    std::string os = StringToUtf8(name);
    // a name read from the system that lost characters here opens the file of its whole name
    std::string whole;
    if (!RestoreWholeText(name, whole) || whole == os)
        return TOsName(std::move(os));
    // a file whose own name holds the question marks ("a?b", beside no "aΩb") stays itself
    struct stat st {};
    if (::lstat(whole.c_str(), &st) != 0 && ::lstat(os.c_str(), &st) == 0)
        return TOsName(std::move(os));
    return TOsName(std::move(whole));
}

TOsName FileNameToOsUnconverted(const String& name)
{
    return TOsName(name);
}

String FileNameFromOs(std::string_view osName)
{
    return TOutsideTextDecoder().DecodeToString(osName);
}

String FileNameFromOs(const TOsName& osName)
{
    return FileNameFromOs(std::string_view(osName.SystemBytes()));
}

WideString Utf8ToWide(std::string_view utf8)
{
    WideString out;
    out.reserve(utf8.size());
    ForEachUtf8CodePoint(utf8, [&](char32_t c) {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    });
    return out;
}

std::string WideToUtf8(const WideString& w)
{
    std::string out;
    out.reserve(w.size());
    // a surrogate without its partner is written as '?'
    ForEachUtf16CodePoint(w, [&](char32_t c) { AppendUtf8(out, c); }, U'?');
    return out;
}

