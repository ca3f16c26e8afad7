#pragma once
// A number pasted into a cell editor or spin that holds numbers, taken before it goes in: the
// same reading as a typed number (ReadTypedNumber), with what a paste brings from other programs.
#include "platform/rtl/SysUtils.h"

class TCustomEdit;

// The clipboard's text of a paste into a number editor, in the code page with the minus signs
// of other programs (U+2212, the dashes, the small and full-width hyphen-minus) as "-", as the
// events of a paste see it.
String PastedNumberText();
// Takes a pasted text for a number editor: the blanks and line end around it go (" 7 " is 7).
// False, with why (the message naming the text as pasted and the reason), when the text can be no
// part of a number here: a character no number holds (a letter, a blank or a no-break space
// between digits, as in "1 000" copied from a spreadsheet), a comma from a person whose decimal
// separator is the comma, or nothing but blanks. Such a paste puts nothing in, and the editor
// keeps its text. A text of the characters of numbers goes in as pasted and is read whole with
// the text around it when the edit ends, as typed keys are ("1.5" pasted after "123" in a
// whole-number editor is refused there).
bool TakePastedNumber(String& text, String& why);
// Says a refused paste: a beep and a balloon over the edit.
void SayRefusedPaste(TCustomEdit* edit, const String& why);
