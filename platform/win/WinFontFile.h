#pragma once
// Texts measured straight from the font files, for a picture written while the toolkit's
// graphical part has not started (starting it and its font database only to measure a few labels
// costs more memory than the rest of such a run).
#include "platform/win/WinGdi.h"

#include <cstddef>

// The width of a text in the font, each character's advance (where `each` is given) and the
// font's height, as the toolkit measures them with the font drawn hinted and without kerning.
// False where that cannot be told from the font's file alone: a face that is not installed or is
// drawn with a faked style, a set cell height or width, a font whose layout tables may change
// advances (substitutions, positioning other than kerning and marks), or a character the font
// lacks, a control character, a combining mark or a character from the Hebrew block up.
bool MeasureFromFontFile(const LOGFONT& font, const char16_t* text, std::size_t count, int* width, int* height,
                         int* each = nullptr);

// A text on a context measured from its font's file, where the toolkit's graphical part has not
// started and the context draws nowhere (a picture being written): its size and, where `each` is
// given, each character's advance. False where the toolkit measures it (and is started for it).
bool MeasuredWithoutToolkit(HDC dc, const char16_t* text, std::size_t count, SIZE* size, int* each = nullptr);
