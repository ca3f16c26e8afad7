#pragma once
// Cell text kinds and the stored forms of cell texts: wide (UTF-16) text packed into a
// single-byte cell, the one-line form of the text cell stream and the quoted exchange form
// of clipboard and CSV text. Stateless functions on byte strings that may hold any byte.
#include "platform/rtl/System.h"

#include <cstdint>
#include <string_view>

enum : uint8_t {
    ctkPlain = 0,
    ctkHtml = 1,
    ctkRtf = 2,
    ctkFormula = 3,
    ctkWide = 5,
};

// The two bytes that open a wide cell text ("|\") and a Rich Text Format text ("{\").
extern const char kWideCellMarker[3];
extern const char kRtfMarker[3];

uint8_t GetCellTextKind(std::string_view text, bool htmlAllowed);
// Wide cell text: the marker, then every code unit high byte first. A text without the
// marker is converted from the system code page.
WideString DecodeWideCellText(const String& text);
String EncodeWideCellText(const WideString& text);
// A text brought from outside (a field of a file, clipboard text), in the encoding its source
// was read with, as a cell keeps it: code-page bytes where every character fits the code page,
// the wide form otherwise. Undecided bytes (pure ASCII) and code-page bytes stay as they are.
String OutsideTextToCellText(std::string_view bytes, TOutsideEncoding encoding);
// What a cell text says, in UTF-8 for the world outside: a wide text decoded, any other text from
// the code page.
std::string CellTextToUtf8(const String& text);
// Whether a cell text is in the wide form.
inline bool IsWideCellText(const String& text)
{
    return text.size() >= 2 && text[0] == kWideCellMarker[0] && text[1] == kWideCellMarker[1];
}
// Whether the text holds a byte past ASCII.
bool HasNonAsciiByte(std::string_view bytes);
// First occurrence of substr in the zero-terminated str; null when either is null,
// substr is empty or longer than str.
const char16_t* WideStrScan(const char16_t* str, const char16_t* substr);
int WidePos(const WideString& substr, const WideString& s);

// One-line form: CR -> 9, LF -> 8, 0 -> 1 (only for a text that holds a CR).
String EncodeLineBreaks(const String& text);
// Reverses the one-line form for a text that holds a byte 8; then the whole text, or only
// its first line.
String DecodeLineBreaks(const String& text, bool wholeText);
// line := text up to the first CR; the CR and one LF after it are removed; text keeps the
// rest only when keepRest. A text without CR is all line, and text becomes empty.
void CutFirstLine(String& text, bool keepRest, String& line);
int CountTextLines(const String& text, bool multiLine);
// The part of a plain cell text that a cell can show: its first maxLines lines (lines end at a
// CR, with the LF after it), each cut to its first maxLineBytes bytes (of the code page).
// A text within both is returned as it is.
String ShownTextPart(std::string_view text, size_t maxLineBytes, size_t maxLines);

// Exchange form: CR LF -> byte 11, the whole text in double quotes.
void QuoteMultiLineText(String& text);
void VTabToLineBreaks(String& text);
// CSV import: "~" stands for CR LF; a text that is then "^" becomes empty.
void TildeToLineBreaks(String& text);
String BackslashNToCR(const String& text);
String CRToLF(const String& text);
