#pragma once
// Texts measured straight from the font files, for a picture written while the toolkit's
// graphical part has not started (starting it and its font database only to measure a few labels
// costs more memory than the rest of such a run).
#include "platform/win/WinGdi.h"

#include <cstddef>
#include <string>

// The width of a text in the font, each character's advance (where `each` is given) and the
// font's height, as the toolkit measures them with the font drawn hinted and without kerning,
// from the file the toolkit draws the font's face (or its stand-in, WinStandardFonts.h) from.
// False where that cannot be told from the font's file alone: a face that is not installed or is
// drawn with a faked style, a set cell height or width, a font whose layout tables the file
// cannot tell (layout varied by the font's axes), a character whose glyph a layout feature the
// toolkit applies by default may substitute or move (a ligature's first letter, a letter of
// another form in some language) or that the font's classes call a mark, a character the font
// lacks, a control character, a soft hyphen, a combining mark or a character from the Hebrew
// block up other than the punctuation and currency signs of texts ("–", "„“", "‰", "€") and "™".
bool MeasureFromFontFile(const LOGFONT& font, const char16_t* text, std::size_t count, int* width, int* height,
                         int* each = nullptr);

// A text on a context measured from its font's file, where the toolkit's graphical part has not
// started and the context draws nowhere (a picture being written): its size and, where `each` is
// given, each character's advance. False where the toolkit measures it (and is started for it).
bool MeasuredWithoutToolkit(HDC dc, const char16_t* text, std::size_t count, SIZE* size, int* each = nullptr);

// The file the texts of a font are measured from (the one the toolkit draws it from), where the
// font's face, or its stand-in, is installed in its style as such; empty where it is not, or the
// size or style is one the file cannot tell.
std::string MeasuredFontFile(const LOGFONT& font);

// The file (and the face in it) a font is drawn from, where its texts are measured from that file
// (MeasureFromFontFile answers for the characters it measures): false where they are not.
bool MeasuredFaceFile(const LOGFONT& font, std::string& file, int& index);

// Whether choosing the files of the faces measured has loaded the font configuration in this run
// (a face the index of the files chosen did not hold).
bool FontConfigurationLoadedForFiles();
