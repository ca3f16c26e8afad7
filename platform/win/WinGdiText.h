#pragma once
// What the texts of a program drawn from the font files came to (WinGdiText.cpp): in a program
// that starts the toolkit's graphical part only for its first font, a text whose font is measured
// from its file is drawn straight from that file, without the toolkit's font database.

// The faces set up so far in this run to draw texts from their files (one for each file and size).
int FacesDrawnFromFontFiles();
