#pragma once
// Basic types of the run-time library: the single-byte String, the wide string,
// the base object, and conversions to Qt's text. What takes or gives a QString needs the
// platform_rtl library; the rest works without the toolkit (platform_rtl_base).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/OsName.h"

class QString;

// Single-byte text as the system keeps it: Windows-1252 bytes (ASCII, Latin-1 and the
// 0x80..0x9F printable characters of the code page).
using String = std::string;
// UTF-16 text of the wide-string routines and the component library's wide cells.
using WideString = std::u16string;

// Base of every class the system derives "from the framework's base object".
class TObject {
public:
    virtual ~TObject() = default;
};

// Conversions between the system code page and Qt/UTF-8/UTF-16 text. Characters that the
// code page cannot hold become '?'.
QString ToQString(const String& s);
String FromQString(const QString& s);
String Utf8ToString(const std::string& utf8);
std::string StringToUtf8(const String& s);
WideString StringToWide(const String& s);
String WideToString(const WideString& w);
QString WideToQString(const WideString& w);
WideString QStringToWide(const QString& s);

// A text that lost characters on its way into the code page (a folder "Łódź" read from the system,
// the database or a file dialog is "?ód?" inside) is remembered whole, with each of its path parts
// that lost some: the conversions above do it. A message naming such a text shows it whole
// (MessageTextToUtf8: the code-page text as UTF-8 with each such name given back where it stands
// between characters that are no part of a name), and a file name made of such parts opens the file
// of the whole name (FileNameToOs). A text of one or two question marks alone is not remembered;
// question marks alone are given back only as a part of a path ("/x/?????/y"); of two names that
// read alike inside, the newest wins.
std::string MessageTextToUtf8(const String& text);
// The same for a text shown in a window's title bar.
QString MessageTextToQString(const String& text);
// A text kept for later (a setting naming a file): the text remembered whole, or the text with each
// of its path parts that was remembered whole given back, as UTF-8; otherwise the text as it is.
std::string WholeTextToUtf8(const String& text);
void RememberCodePageLoss(const String& folded, const std::u32string& codePoints);

// ---- Text at the boundary with the world outside the programs ----
// Everything that crosses into or out of the programs converts here: files people bring, the
// database, the clipboard, file names, metafile text records. Inside, narrow strings stay in the
// code page above.

// Whether a character (or every character of a text) has a byte of the code page.
bool FitsCodePage(char32_t c);
bool FitsCodePage(const QString& s);
bool FitsCodePage(const WideString& w);
// One character: its byte of the code page ('?' when it has none; ask FitsCodePage first), and
// the character of a code-page byte.
char CodePageByte(char32_t c);
char16_t CodePageCharacter(char byte);

// How bytes brought from outside are to be read: UTF-8 when they start with a UTF-8 byte order
// mark, or are valid UTF-8 holding at least one multi-byte sequence; otherwise code-page bytes, so
// that files written on the old platform keep working.
enum class TOutsideEncoding { Undecided, CodePage, Utf8 };

// Decides for one text read whole. Pure ASCII is `Undecided` (both readings agree).
TOutsideEncoding DetectOutsideEncoding(std::string_view bytes);

// A file read line by line decides once, on the first line that tells (a byte order mark or the
// first line with a byte past ASCII), and reads every later line the same way.
class TOutsideTextDecoder {
public:
    TOutsideTextDecoder() = default;
    explicit TOutsideTextDecoder(TOutsideEncoding known) : encoding_(known) {}
    // The text of one line (or chunk) as Unicode; a leading byte order mark of the first line is dropped.
    QString Decode(std::string_view bytes);
    // The same as code-page bytes; characters the code page lacks become '?'.
    String DecodeToString(std::string_view bytes);
    TOutsideEncoding Encoding() const { return encoding_; }

private:
    std::string_view Settle(std::string_view bytes);
    TOutsideEncoding encoding_ = TOutsideEncoding::Undecided;
    bool first_ = true;
};

// UTF-8 and the wide (UTF-16) text of the component library's wide cells; an invalid byte of the
// UTF-8 becomes U+FFFD.
WideString Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(const WideString& w);
// The code-page form of a wide text for sorting and filtering among code-page texts: a character
// beyond the code page gives its base letter ("\u0141\u00F3d\u017A" -> "L\xF3dz"), '?' when it has
// none.
String WideToCodePageFolded(const WideString& w);

// Text brought from outside (a settings file, the database) made code-page text where it is known
// what the text cannot keep: a character the code page lacks becomes what `shown` gives for it
// (CodePageBaseLetter: its base letter, "\u0141" -> 'L'; without one, '?') and is noted with the
// place it first stood at, so that one warning names each such character and what shows instead.
class TCodePageFolding {
public:
    explicit TCodePageFolding(char (*shown)(char32_t) = nullptr) : shown_(shown) {}
    String Fold(std::string_view utf8, long line); // the place: "on line <line>"
    String Fold(std::string_view utf8, const String& place);
    String Fold(const WideString& text, const String& place);
    bool Empty() const { return letters_.empty(); }
    // `lead`, then each character noted in the order met ("U+0141 on line 3 is shown as "L"",
    // twelve at most, then how many more) and a full stop; empty when nothing was lost.
    String Describe(const String& lead) const;

private:
    struct TLetter {
        char32_t code;
        String place;
        char shown;
    };
    template <class Place>
    char Note(char32_t c, const Place& place);
    template <class Place>
    String FoldUtf8(std::string_view utf8, const Place& place);
    char (*shown_)(char32_t);
    std::vector<TLetter> letters_;
};
// The base letter of a character the code page lacks ("\u0141" -> 'L', "\u017A" -> 'z'), '?' when it
// has none (needs the toolkit: platform_rtl).
char CodePageBaseLetter(char32_t c);

// A message of the programs on standard error (batch use, no display to show it on): written as
// UTF-8, with a line break added when the text has none at its end.
void WriteStandardError(const String& text);

// A text read whole that starts with a UTF-16 byte order mark (little or big endian, as
// spreadsheets save "Unicode text") becomes UTF-8 behind a UTF-8 byte order mark, so that the rule
// above reads it as UTF-8; other bytes are left as they are. True when it converted.
bool Utf16TextToUtf8(std::string& bytes);

// One-shot forms for a text read whole (UTF-16 with its byte order mark too).
QString DecodeOutsideText(std::string_view bytes);
String OutsideTextToString(std::string_view bytes);

// File names, paths and environment values: inside, a narrow name is code-page text like any
// other (Qt's names convert with ToQString/FromQString); the system's own calls (open, stat,
// getenv, exec) take and give UTF-8 bytes, held as a TOsName (platform/rtl/OsName.h) so that the
// two never mix. A name from the system that is not UTF-8 reads as code-page bytes. A name that
// lost characters inside is given back whole (see above), unless only a file named with the
// question marks themselves is there.
// FileNameToOs: OsName.h.
String FileNameFromOs(std::string_view osName);
String FileNameFromOs(const TOsName& osName);

// Bytes of a metafile's (or font's) character set, decoded with that set's code page (Western,
// Central European, Cyrillic, Greek, Turkish, Hebrew, Arabic, Baltic, Vietnamese, Thai, and the East
// Asian double-byte sets). The default and unknown sets read as the system code page; the symbol and
// OEM sets keep each byte as the code point of the same number (a glyph code of the font).
QString CharsetBytesToQString(int charSet, std::string_view bytes);
