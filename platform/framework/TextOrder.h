#pragma once
// The order in which a person reads texts sorted: a key whose bytes compare in that order.
#include <string>

// The key of a text (UTF-16) for sorting among texts: its letters with their accents set aside
// (Ä and Å as A, Ø as O, Ł as L, ß as ss, Æ as AE), then, after a byte below every letter, the
// text itself, both in UTF-8 (whose bytes compare in the order of the code points); upper case
// with <upper>. So Äpfel sorts with Apfel, Łódź with Lodz, and a text of another script after the
// Latin letters, by its code points.
std::string LetterOrderKey(const std::u16string& text, bool upper);

// The two parts of that key: the letters and the text (upper case with <upper>), each in UTF-8.
void LetterOrderKeyParts(const std::u16string& text, bool upper, std::string& letters, std::string& whole);
