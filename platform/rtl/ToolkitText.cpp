// The run-time library's conversions to and from the toolkit's text (QString). The code page,
// UTF-8 and UTF-16 conversions themselves are in System.cpp, which needs no toolkit.
#include "platform/rtl/System.h"

#include <QList>
#include <QString>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

QString ToQString(const String& s)
{
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (char b : s)
        out.append(QChar(CodePageCharacter(b)));
    return out;
}

String FromQString(const QString& s)
{
    // one pass over the UTF-16 units, pairs of surrogates taken together: no whole copy of the
    // text as 32-bit characters (four times its length) on the way
    String out;
    out.reserve(static_cast<size_t>(s.size()));
    const qsizetype n = s.size();
    const QChar* units = s.constData();
    bool lost = false;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = units[i].unicode();
        if (units[i].isHighSurrogate() && i + 1 < n && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        }
        const char b = CodePageByte(c);
        lost = lost || (b == '?' && c != U'?');
        out.push_back(b);
    }
    if (lost)
        RememberCodePageLoss(out, s.toStdU32String());
    return out;
}

QString MessageTextToQString(const String& text)
{
    return QString::fromStdString(MessageTextToUtf8(text));
}

QString WideToQString(const WideString& w)
{
    // the characters as they are: a leading U+FEFF or U+FFFE is text here, no byte order mark
    // (QString::fromUtf16 would drop the one and read the whole text byte-swapped after the other)
    return QString(reinterpret_cast<const QChar*>(w.data()), static_cast<qsizetype>(w.size()));
}

WideString QStringToWide(const QString& s)
{
    return WideString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

bool FitsCodePage(const QString& s)
{
    return FitsCodePage(QStringToWide(s));
}

QString TOutsideTextDecoder::Decode(std::string_view bytes)
{
    bytes = Settle(bytes);
    if (encoding_ == TOutsideEncoding::Utf8)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return ToQString(String(bytes));
}

QString DecodeOutsideText(std::string_view bytes)
{
    std::string utf8(bytes);
    if (Utf16TextToUtf8(utf8))
        return TOutsideTextDecoder().Decode(utf8);
    return TOutsideTextDecoder().Decode(bytes);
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

// The converter of a code page to UTF-16, opened once for each thread: opening one loads the
// converter's module, which cost more than converting a text of a metafile record (a picture of a
// few thousand texts spent seconds in it). -1 when the code page has no converter.
iconv_t CharsetConverter(const char* name)
{
    struct TConverters {
        std::map<std::string, iconv_t> open;
        ~TConverters()
        {
            for (const auto& [code, cd] : open)
                if (cd != reinterpret_cast<iconv_t>(-1))
                    iconv_close(cd);
        }
    };
    thread_local TConverters converters;
    auto [it, fresh] = converters.open.try_emplace(name, reinterpret_cast<iconv_t>(-1));
    if (fresh)
        it->second = iconv_open("UTF-16LE", name);
    return it->second;
}

} // namespace

QString CharsetBytesToQString(int charSet, std::string_view bytes)
{
    const char* name = CharsetCodePageName(charSet);
    if (name[0] == '-')
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (name[0] == 0 || bytes.empty())
        return ToQString(String(bytes));
    const iconv_t cd = CharsetConverter(name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return ToQString(String(bytes));
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh start: no state left by the last text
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
    const size_t units = (out.size() * sizeof(char16_t) - dstLeft) / sizeof(char16_t);
    return QString::fromUtf16(out.data(), static_cast<qsizetype>(units));
}

char CodePageBaseLetter(char32_t c)
{
    // letters with a stroke have no decomposition
    static const std::pair<char32_t, char> kStroked[] = {{0x141, 'L'}, {0x142, 'l'}, {0x110, 'D'}, {0x111, 'd'},
                                                         {0x126, 'H'}, {0x127, 'h'}, {0x131, 'i'}, {0x166, 'T'},
                                                         {0x167, 't'}};
    for (const auto& [letter, plain] : kStroked)
        if (letter == c)
            return plain;
    const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    if (!parts.isEmpty() && parts.at(0).unicode() < 0x250 && FitsCodePage(char32_t(parts.at(0).unicode())))
        return CodePageByte(char32_t(parts.at(0).unicode()));
    return '?';
}

String WideToCodePageFolded(const WideString& w)
{
    String folded;
    for (char32_t c : WideToQString(w).toUcs4())
        folded.push_back(FitsCodePage(c) ? CodePageByte(c) : CodePageBaseLetter(c));
    return folded;
}
