#include "platform/rtl/System.h"

#include <QList>
#include <QString>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

} // namespace

QString ToQString(const String& s)
{
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (unsigned char b : s)
        out.append(QChar(ByteToUnicode(b)));
    return out;
}

String FromQString(const QString& s)
{
    String out;
    out.reserve(static_cast<size_t>(s.size()));
    for (char32_t c : s.toUcs4())
        out.push_back(UnicodeToByte(c));
    return out;
}

String Utf8ToString(const std::string& utf8)
{
    return FromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void WriteStandardError(const String& text)
{
    const std::string utf8 = StringToUtf8(text);
    std::fprintf(stderr, "%s%s", utf8.c_str(), (!utf8.empty() && utf8.back() == '\n') ? "" : "\n");
}

std::string StringToUtf8(const String& s)
{
    return ToQString(s).toStdString();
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
    return FromQString(WideToQString(w));
}

QString WideToQString(const WideString& w)
{
    return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
}

WideString QStringToWide(const QString& s)
{
    return WideString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

bool FitsCodePage(char32_t c)
{
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || UnicodeToByte(c) != '?';
}

bool FitsCodePage(const QString& s)
{
    for (char32_t c : s.toUcs4())
        if (!FitsCodePage(c))
            return false;
    return true;
}

bool FitsCodePage(const WideString& w)
{
    return FitsCodePage(WideToQString(w));
}

char CodePageByte(char32_t c)
{
    return UnicodeToByte(c);
}

char16_t CodePageCharacter(char byte)
{
    return ByteToUnicode(static_cast<unsigned char>(byte));
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Length of the valid UTF-8 sequence at p (1 for ASCII), 0 when the bytes there are not one.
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

} // namespace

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

QString TOutsideTextDecoder::Decode(std::string_view bytes)
{
    bytes = Settle(bytes);
    if (encoding_ == TOutsideEncoding::Utf8)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return ToQString(String(bytes));
}

String TOutsideTextDecoder::DecodeToString(std::string_view bytes)
{
    bytes = Settle(bytes);
    if (encoding_ == TOutsideEncoding::Utf8)
        return FromQString(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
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

QString DecodeOutsideText(std::string_view bytes)
{
    if (Utf16Mark(bytes) != 0) {
        std::string utf8(bytes);
        Utf16TextToUtf8(utf8);
        return TOutsideTextDecoder().Decode(utf8);
    }
    return TOutsideTextDecoder().Decode(bytes);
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

std::string FileNameToOs(const String& name)
{
    return StringToUtf8(name);
}

String FileNameFromOs(std::string_view osName)
{
    return TOutsideTextDecoder().DecodeToString(osName);
}

namespace {

// The converter's name of a font character set's code page; empty for the sets read as the
// system code page, "-" for those that keep their byte values.
const char* CharsetCodePageName(int charSet)
{
    switch (charSet) {
    case 2: return "-";          // symbol
    case 255: return "-";        // OEM: glyph codes of the font
    case 128: return "CP932";    // Shift JIS
    case 129: return "CP949";    // Hangul
    case 130: return "JOHAB";
    case 134: return "CP936";    // GB2312
    case 136: return "CP950";    // Big5
    case 161: return "CP1253";   // Greek
    case 162: return "CP1254";   // Turkish
    case 163: return "CP1258";   // Vietnamese
    case 177: return "CP1255";   // Hebrew
    case 178: return "CP1256";   // Arabic
    case 186: return "CP1257";   // Baltic
    case 204: return "CP1251";   // Cyrillic
    case 222: return "CP874";    // Thai
    case 238: return "CP1250";   // Central European
    default: return "";          // Western, default and unknown sets
    }
}

} // namespace

QString CharsetBytesToQString(int charSet, std::string_view bytes)
{
    const char* name = CharsetCodePageName(charSet);
    if (name[0] == '-')
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (name[0] == 0 || bytes.empty())
        return ToQString(String(bytes));
    const iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return ToQString(String(bytes));
    std::u16string out(bytes.size() * 2 + 4, u'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t dstLeft = out.size() * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break;
        // A byte the code page has no character for (or a cut double-byte pair): the
        // replacement character stands for it and reading goes on after it.
        if (dstLeft < sizeof(char16_t))
            break;
        const char16_t replacement = 0xFFFD;
        std::memcpy(dst, &replacement, sizeof replacement);
        dst += sizeof replacement;
        dstLeft -= sizeof replacement;
        ++in;
        --inLeft;
    }
    // Hebrew and Vietnamese hold back the last letter for a combining mark that may follow.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    iconv_close(cd);
    const size_t units = (out.size() * sizeof(char16_t) - dstLeft) / sizeof(char16_t);
    return QString::fromUtf16(out.data(), static_cast<qsizetype>(units));
}

WideString Utf8ToWide(std::string_view utf8)
{
    return QStringToWide(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string WideToUtf8(const WideString& w)
{
    return WideToQString(w).toStdString();
}

String WideToCodePageFolded(const WideString& w)
{
    QString folded;
    for (char32_t c : WideToQString(w).toUcs4()) {
        if (FitsCodePage(c)) {
            folded += QString::fromUcs4(&c, 1);
            continue;
        }
        // letters with a stroke have no decomposition
        static const std::pair<char32_t, char> kStroked[] = {{0x141, 'L'}, {0x142, 'l'}, {0x110, 'D'}, {0x111, 'd'},
                                                             {0x126, 'H'}, {0x127, 'h'}, {0x131, 'i'}, {0x166, 'T'},
                                                             {0x167, 't'}};
        char base = 0;
        for (const auto& [letter, plain] : kStroked)
            if (letter == c)
                base = plain;
        const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
        if (base)
            folded += QLatin1Char(base);
        else if (!parts.isEmpty() && parts.at(0).unicode() < 0x250 && FitsCodePage(char32_t(parts.at(0).unicode())))
            folded += parts.left(1);
        else
            folded += QLatin1Char('?');
    }
    return FromQString(folded);
}
