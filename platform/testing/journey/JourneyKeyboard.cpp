// The keyboard tables of the layouts: for each key of the main block (X key codes 10 to 61, the
// space bar and the key beside the left Shift of a 105-key keyboard), the Qt key and the character
// at each level: none, Shift, AltGr, Shift with AltGr. A dead key has a key and no character; a
// level that types what the key types without AltGr is none. Read off X under Xvfb with each
// layout (journey_keyboard_tests compares what the driver sends with what X sends).
#include "platform/testing/journey/JourneyKeyboard.h"

#include <QChar>

#include <algorithm>
#include <iterator>

namespace journey {

namespace {

// Turns a character into the Qt key events that typing it on a given layout would cause, using one
// static table for each layout. TypedKeys finds the layout by name, scans its rows for the
// character, and derives the modifier keys to hold from the level where it was found. Characters
// below the space and characters the layout lacks take short paths of their own, so an unknown
// layout still yields events. LayoutHas, IsKeyboardLayout and KeyboardLayouts answer questions
// from the same tables. The tables are constant and there is no other shared state, so the
// functions can be called in any order.
struct Level {
    int key;
    char32_t character; // 0: none (a dead key, or no level of its own)
};

// One row of a layout table. TypedKeys takes the first row that matches, so the rows must stay
// sorted by code if the lowest code is to win when a character is on several keys.
struct PhysicalKey {
    int code; // X key code
    // The position carries the meaning: TypedKeys reads index 1 and 3 as Shift held, and index 2
    // and 3 as AltGr held. Index 0 also supplies the key and text of the release event, so it
    // matters even when the character sits on another level.
    Level levels[4];
};

// Only code 94 has anything at the AltGr levels here. Its <, > and | are found earlier, at codes
// 59, 60 and 51, so ¦ is the one character TypedKeys takes from that row.
const PhysicalKey kUS[] = {
    {10, {{0x31, U'1'}, {0x21, U'!'}, {0x0, 0}, {0x0, 0}}},
    {11, {{0x32, U'2'}, {0x40, U'@'}, {0x0, 0}, {0x0, 0}}},
    {12, {{0x33, U'3'}, {0x23, U'#'}, {0x0, 0}, {0x0, 0}}},
    {13, {{0x34, U'4'}, {0x24, U'$'}, {0x0, 0}, {0x0, 0}}},
    {14, {{0x35, U'5'}, {0x25, U'%'}, {0x0, 0}, {0x0, 0}}},
    {15, {{0x36, U'6'}, {0x5e, U'^'}, {0x0, 0}, {0x0, 0}}},
    {16, {{0x37, U'7'}, {0x26, U'&'}, {0x0, 0}, {0x0, 0}}},
    {17, {{0x38, U'8'}, {0x2a, U'*'}, {0x0, 0}, {0x0, 0}}},
    {18, {{0x39, U'9'}, {0x28, U'('}, {0x0, 0}, {0x0, 0}}},
    {19, {{0x30, U'0'}, {0x29, U')'}, {0x0, 0}, {0x0, 0}}},
    {20, {{0x2d, U'-'}, {0x5f, U'_'}, {0x0, 0}, {0x0, 0}}},
    {21, {{0x3d, U'='}, {0x2b, U'+'}, {0x0, 0}, {0x0, 0}}},
    {24, {{0x51, U'q'}, {0x51, U'Q'}, {0x0, 0}, {0x0, 0}}},
    {25, {{0x57, U'w'}, {0x57, U'W'}, {0x0, 0}, {0x0, 0}}},
    {26, {{0x45, U'e'}, {0x45, U'E'}, {0x0, 0}, {0x0, 0}}},
    {27, {{0x52, U'r'}, {0x52, U'R'}, {0x0, 0}, {0x0, 0}}},
    {28, {{0x54, U't'}, {0x54, U'T'}, {0x0, 0}, {0x0, 0}}},
    {29, {{0x59, U'y'}, {0x59, U'Y'}, {0x0, 0}, {0x0, 0}}},
    {30, {{0x55, U'u'}, {0x55, U'U'}, {0x0, 0}, {0x0, 0}}},
    {31, {{0x49, U'i'}, {0x49, U'I'}, {0x0, 0}, {0x0, 0}}},
    {32, {{0x4f, U'o'}, {0x4f, U'O'}, {0x0, 0}, {0x0, 0}}},
    {33, {{0x50, U'p'}, {0x50, U'P'}, {0x0, 0}, {0x0, 0}}},
    {34, {{0x5b, U'['}, {0x7b, U'{'}, {0x0, 0}, {0x0, 0}}},
    {35, {{0x5d, U']'}, {0x7d, U'}'}, {0x0, 0}, {0x0, 0}}},
    {38, {{0x41, U'a'}, {0x41, U'A'}, {0x0, 0}, {0x0, 0}}},
    {39, {{0x53, U's'}, {0x53, U'S'}, {0x0, 0}, {0x0, 0}}},
    {40, {{0x44, U'd'}, {0x44, U'D'}, {0x0, 0}, {0x0, 0}}},
    {41, {{0x46, U'f'}, {0x46, U'F'}, {0x0, 0}, {0x0, 0}}},
    {42, {{0x47, U'g'}, {0x47, U'G'}, {0x0, 0}, {0x0, 0}}},
    {43, {{0x48, U'h'}, {0x48, U'H'}, {0x0, 0}, {0x0, 0}}},
    {44, {{0x4a, U'j'}, {0x4a, U'J'}, {0x0, 0}, {0x0, 0}}},
    {45, {{0x4b, U'k'}, {0x4b, U'K'}, {0x0, 0}, {0x0, 0}}},
    {46, {{0x4c, U'l'}, {0x4c, U'L'}, {0x0, 0}, {0x0, 0}}},
    {47, {{0x3b, U';'}, {0x3a, U':'}, {0x0, 0}, {0x0, 0}}},
    {48, {{0x27, U'\''}, {0x22, U'"'}, {0x0, 0}, {0x0, 0}}},
    {49, {{0x60, U'`'}, {0x7e, U'~'}, {0x0, 0}, {0x0, 0}}},
    {51, {{0x5c, U'\\'}, {0x7c, U'|'}, {0x0, 0}, {0x0, 0}}},
    {52, {{0x5a, U'z'}, {0x5a, U'Z'}, {0x0, 0}, {0x0, 0}}},
    {53, {{0x58, U'x'}, {0x58, U'X'}, {0x0, 0}, {0x0, 0}}},
    {54, {{0x43, U'c'}, {0x43, U'C'}, {0x0, 0}, {0x0, 0}}},
    {55, {{0x56, U'v'}, {0x56, U'V'}, {0x0, 0}, {0x0, 0}}},
    {56, {{0x42, U'b'}, {0x42, U'B'}, {0x0, 0}, {0x0, 0}}},
    {57, {{0x4e, U'n'}, {0x4e, U'N'}, {0x0, 0}, {0x0, 0}}},
    {58, {{0x4d, U'm'}, {0x4d, U'M'}, {0x0, 0}, {0x0, 0}}},
    {59, {{0x2c, U','}, {0x3c, U'<'}, {0x0, 0}, {0x0, 0}}},
    {60, {{0x2e, U'.'}, {0x3e, U'>'}, {0x0, 0}, {0x0, 0}}},
    {61, {{0x2f, U'/'}, {0x3f, U'?'}, {0x0, 0}, {0x0, 0}}},
    {65, {{0x20, U' '}, {0x20, U' '}, {0x0, 0}, {0x0, 0}}},
    {94, {{0x3c, U'<'}, {0x3e, U'>'}, {0x7c, U'|'}, {0xa6, U'¦'}}},
};
// The circumflex and the grave accent exist here only as dead keys, with character 0, so LayoutHas
// is false for ^ and `. TypedKeys then sends ^ as a press of 0x5e and a release of key 0. The
// degree sign is found at code 19 with Shift and AltGr, before the plain Shift level of code 49.
const PhysicalKey kDE[] = {
    {10, {{0x31, U'1'}, {0x21, U'!'}, {0xb9, U'¹'}, {0xa1, U'¡'}}},
    {11, {{0x32, U'2'}, {0x22, U'"'}, {0xb2, U'²'}, {0x215b, U'⅛'}}},
    {12, {{0x33, U'3'}, {0xa7, U'§'}, {0xb3, U'³'}, {0xa3, U'£'}}},
    {13, {{0x34, U'4'}, {0x24, U'$'}, {0xbc, U'¼'}, {0xa4, U'¤'}}},
    {14, {{0x35, U'5'}, {0x25, U'%'}, {0xbd, U'½'}, {0x215c, U'⅜'}}},
    {15, {{0x36, U'6'}, {0x26, U'&'}, {0xac, U'¬'}, {0x215d, U'⅝'}}},
    {16, {{0x37, U'7'}, {0x2f, U'/'}, {0x7b, U'{'}, {0x215e, U'⅞'}}},
    {17, {{0x38, U'8'}, {0x28, U'('}, {0x5b, U'['}, {0x2122, U'™'}}},
    {18, {{0x39, U'9'}, {0x29, U')'}, {0x5d, U']'}, {0xb1, U'±'}}},
    {19, {{0x30, U'0'}, {0x3d, U'='}, {0x7d, U'}'}, {0xb0, U'°'}}},
    {20, {{0xdf, U'ß'}, {0x3f, U'?'}, {0x5c, U'\\'}, {0xbf, U'¿'}}},
    {21, {{0x1001251, 0}, {0x1001250, 0}, {0x100125b, 0}, {0x100125c, 0}}},
    {24, {{0x51, U'q'}, {0x51, U'Q'}, {0x40, U'@'}, {0x3a9, U'Ω'}}},
    {25, {{0x57, U'w'}, {0x57, U'W'}, {0x53, U'ſ'}, {0xa7, U'§'}}},
    {26, {{0x45, U'e'}, {0x45, U'E'}, {0x20ac, U'€'}, {0x20ac, U'€'}}},
    {27, {{0x52, U'r'}, {0x52, U'R'}, {0xb6, U'¶'}, {0xae, U'®'}}},
    {28, {{0x54, U't'}, {0x54, U'T'}, {0x166, U'ŧ'}, {0x166, U'Ŧ'}}},
    {29, {{0x5a, U'z'}, {0x5a, U'Z'}, {0x2190, U'←'}, {0xa5, U'¥'}}},
    {30, {{0x55, U'u'}, {0x55, U'U'}, {0x2193, U'↓'}, {0x2191, U'↑'}}},
    {31, {{0x49, U'i'}, {0x49, U'I'}, {0x2192, U'→'}, {0x49, U'ı'}}},
    {32, {{0x4f, U'o'}, {0x4f, U'O'}, {0xd8, U'ø'}, {0xd8, U'Ø'}}},
    {33, {{0x50, U'p'}, {0x50, U'P'}, {0xde, U'þ'}, {0xde, U'Þ'}}},
    {34, {{0xdc, U'ü'}, {0xdc, U'Ü'}, {0x1001257, 0}, {0x1001258, 0}}},
    {35, {{0x2b, U'+'}, {0x2a, U'*'}, {0x7e, U'~'}, {0xaf, U'¯'}}},
    {38, {{0x41, U'a'}, {0x41, U'A'}, {0xc6, U'æ'}, {0xc6, U'Æ'}}},
    {39, {{0x53, U's'}, {0x53, U'S'}, {0x53, U'ſ'}, {0x1e9e, U'ẞ'}}},
    {40, {{0x44, U'd'}, {0x44, U'D'}, {0xd0, U'ð'}, {0xd0, U'Ð'}}},
    {41, {{0x46, U'f'}, {0x46, U'F'}, {0x110, U'đ'}, {0xaa, U'ª'}}},
    {42, {{0x47, U'g'}, {0x47, U'G'}, {0x14a, U'ŋ'}, {0x14a, U'Ŋ'}}},
    {43, {{0x48, U'h'}, {0x48, U'H'}, {0x126, U'ħ'}, {0x126, U'Ħ'}}},
    {44, {{0x4a, U'j'}, {0x4a, U'J'}, {0x1001260, 0}, {0x1001256, 0}}},
    {45, {{0x4b, U'k'}, {0x4b, U'K'}, {0x138, U'ĸ'}, {0x26, U'&'}}},
    {46, {{0x4c, U'l'}, {0x4c, U'L'}, {0x141, U'ł'}, {0x141, U'Ł'}}},
    {47, {{0xd6, U'ö'}, {0xd6, U'Ö'}, {0x1001259, 0}, {0x1001260, 0}}},
    {48, {{0xc4, U'ä'}, {0xc4, U'Ä'}, {0x1001252, 0}, {0x100125a, 0}}},
    {49, {{0x1001252, 0}, {0xb0, U'°'}, {0x2032, U'′'}, {0x2033, U'″'}}},
    {51, {{0x23, U'#'}, {0x27, U'\''}, {0x2019, U'’'}, {0x1001255, 0}}},
    {52, {{0x59, U'y'}, {0x59, U'Y'}, {0xbb, U'»'}, {0x203a, U'›'}}},
    {53, {{0x58, U'x'}, {0x58, U'X'}, {0xab, U'«'}, {0x2039, U'‹'}}},
    {54, {{0x43, U'c'}, {0x43, U'C'}, {0xa2, U'¢'}, {0xa9, U'©'}}},
    {55, {{0x56, U'v'}, {0x56, U'V'}, {0x201e, U'„'}, {0x201a, U'‚'}}},
    {56, {{0x42, U'b'}, {0x42, U'B'}, {0x201c, U'“'}, {0x2018, U'‘'}}},
    {57, {{0x4e, U'n'}, {0x4e, U'N'}, {0x201d, U'”'}, {0x2019, U'’'}}},
    {58, {{0x4d, U'm'}, {0x4d, U'M'}, {0xb5, U'µ'}, {0xba, U'º'}}},
    {59, {{0x2c, U','}, {0x3b, U';'}, {0xb7, U'·'}, {0xd7, U'×'}}},
    {60, {{0x2e, U'.'}, {0x3a, U':'}, {0x2026, U'…'}, {0xf7, U'÷'}}},
    {61, {{0x2d, U'-'}, {0x5f, U'_'}, {0x2013, U'–'}, {0x2014, U'—'}}},
    {65, {{0x20, U' '}, {0x20, U' '}, {0x0, 0}, {0x0, 0}}},
    {94, {{0x3c, U'<'}, {0x3e, U'>'}, {0x7c, U'|'}, {0x1001268, 0}}},
};
// The digits sit on the Shift level, so typing 1 presses Shift and then key 0x31, while the
// release, coming after Shift is up, reports key 0x26 with the text &.
const PhysicalKey kFR[] = {
    {10, {{0x26, U'&'}, {0x31, U'1'}, {0xb9, U'¹'}, {0xa1, U'¡'}}},
    {11, {{0xc9, U'é'}, {0x32, U'2'}, {0x7e, U'~'}, {0x215b, U'⅛'}}},
    {12, {{0x22, U'"'}, {0x33, U'3'}, {0x23, U'#'}, {0xa3, U'£'}}},
    {13, {{0x27, U'\''}, {0x34, U'4'}, {0x7b, U'{'}, {0x24, U'$'}}},
    {14, {{0x28, U'('}, {0x35, U'5'}, {0x5b, U'['}, {0x215c, U'⅜'}}},
    {15, {{0x2d, U'-'}, {0x36, U'6'}, {0x7c, U'|'}, {0x215d, U'⅝'}}},
    {16, {{0xc8, U'è'}, {0x37, U'7'}, {0x60, U'`'}, {0x215e, U'⅞'}}},
    {17, {{0x5f, U'_'}, {0x38, U'8'}, {0x5c, U'\\'}, {0x2122, U'™'}}},
    {18, {{0xc7, U'ç'}, {0x39, U'9'}, {0x5e, U'^'}, {0xb1, U'±'}}},
    {19, {{0xc0, U'à'}, {0x30, U'0'}, {0x40, U'@'}, {0xb0, U'°'}}},
    {20, {{0x29, U')'}, {0xb0, U'°'}, {0x5d, U']'}, {0xbf, U'¿'}}},
    {21, {{0x3d, U'='}, {0x2b, U'+'}, {0x7d, U'}'}, {0x100125c, 0}}},
    {24, {{0x41, U'a'}, {0x41, U'A'}, {0xc6, U'æ'}, {0xc6, U'Æ'}}},
    {25, {{0x5a, U'z'}, {0x5a, U'Z'}, {0xab, U'«'}, {0x3c, U'<'}}},
    {26, {{0x45, U'e'}, {0x45, U'E'}, {0x20ac, U'€'}, {0xa2, U'¢'}}},
    {27, {{0x52, U'r'}, {0x52, U'R'}, {0xb6, U'¶'}, {0xae, U'®'}}},
    {28, {{0x54, U't'}, {0x54, U'T'}, {0x166, U'ŧ'}, {0x166, U'Ŧ'}}},
    {29, {{0x59, U'y'}, {0x59, U'Y'}, {0x2190, U'←'}, {0xa5, U'¥'}}},
    {30, {{0x55, U'u'}, {0x55, U'U'}, {0x2193, U'↓'}, {0x2191, U'↑'}}},
    {31, {{0x49, U'i'}, {0x49, U'I'}, {0x2192, U'→'}, {0x49, U'ı'}}},
    {32, {{0x4f, U'o'}, {0x4f, U'O'}, {0xd8, U'ø'}, {0xd8, U'Ø'}}},
    {33, {{0x50, U'p'}, {0x50, U'P'}, {0xde, U'þ'}, {0xde, U'Þ'}}},
    {34, {{0x1001252, 0}, {0x1001257, 0}, {0x1001257, 0}, {0x1001258, 0}}},
    {35, {{0x24, U'$'}, {0xa3, U'£'}, {0xa4, U'¤'}, {0x1001254, 0}}},
    {38, {{0x51, U'q'}, {0x51, U'Q'}, {0x40, U'@'}, {0x3a9, U'Ω'}}},
    {39, {{0x53, U's'}, {0x53, U'S'}, {0xdf, U'ß'}, {0x1e9e, U'ẞ'}}},
    {40, {{0x44, U'd'}, {0x44, U'D'}, {0xd0, U'ð'}, {0xd0, U'Ð'}}},
    {41, {{0x46, U'f'}, {0x46, U'F'}, {0x110, U'đ'}, {0xaa, U'ª'}}},
    {42, {{0x47, U'g'}, {0x47, U'G'}, {0x14a, U'ŋ'}, {0x14a, U'Ŋ'}}},
    {43, {{0x48, U'h'}, {0x48, U'H'}, {0x126, U'ħ'}, {0x126, U'Ħ'}}},
    {44, {{0x4a, U'j'}, {0x4a, U'J'}, {0x1001261, 0}, {0x1001262, 0}}},
    {45, {{0x4b, U'k'}, {0x4b, U'K'}, {0x138, U'ĸ'}, {0x26, U'&'}}},
    {46, {{0x4c, U'l'}, {0x4c, U'L'}, {0x141, U'ł'}, {0x141, U'Ł'}}},
    {47, {{0x4d, U'm'}, {0x4d, U'M'}, {0xb5, U'µ'}, {0xba, U'º'}}},
    {48, {{0xd9, U'ù'}, {0x25, U'%'}, {0x1001252, 0}, {0x100125a, 0}}},
    {49, {{0xb2, U'²'}, {0x7e, U'~'}, {0xac, U'¬'}, {0xac, U'¬'}}},
    {51, {{0x2a, U'*'}, {0xb5, U'µ'}, {0x1001250, 0}, {0x1001255, 0}}},
    {52, {{0x57, U'w'}, {0x57, U'W'}, {0x141, U'ł'}, {0x141, U'Ł'}}},
    {53, {{0x58, U'x'}, {0x58, U'X'}, {0xbb, U'»'}, {0x3e, U'>'}}},
    {54, {{0x43, U'c'}, {0x43, U'C'}, {0xa2, U'¢'}, {0xa9, U'©'}}},
    {55, {{0x56, U'v'}, {0x56, U'V'}, {0x201e, U'„'}, {0x201a, U'‚'}}},
    {56, {{0x42, U'b'}, {0x42, U'B'}, {0x201c, U'“'}, {0x2018, U'‘'}}},
    {57, {{0x4e, U'n'}, {0x4e, U'N'}, {0x201d, U'”'}, {0x2019, U'’'}}},
    {58, {{0x2c, U','}, {0x3f, U'?'}, {0x1001251, 0}, {0x1001259, 0}}},
    {59, {{0x3b, U';'}, {0x2e, U'.'}, {0x2022, U'•'}, {0xd7, U'×'}}},
    {60, {{0x3a, U':'}, {0x2f, U'/'}, {0xb7, U'·'}, {0xf7, U'÷'}}},
    {61, {{0x21, U'!'}, {0xa7, U'§'}, {0x1001260, 0}, {0x1001256, 0}}},
    {65, {{0x20, U' '}, {0x20, U' '}, {0x0, 0}, {0x0, 0}}},
    {94, {{0x3c, U'<'}, {0x3e, U'>'}, {0x7c, U'|'}, {0xa6, U'¦'}}},
};
// The accented letters share keys: é is Shift on code 47, so its press carries 0xc9 and its
// release 0xd6 with the text ö. The characters ^, ` and ~ are only dead keys here and take the
// path for characters the layout lacks.
const PhysicalKey kCH[] = {
    {10, {{0x31, U'1'}, {0x2b, U'+'}, {0x7c, U'|'}, {0xa1, U'¡'}}},
    {11, {{0x32, U'2'}, {0x22, U'"'}, {0x40, U'@'}, {0x215b, U'⅛'}}},
    {12, {{0x33, U'3'}, {0x2a, U'*'}, {0x23, U'#'}, {0xa3, U'£'}}},
    {13, {{0x34, U'4'}, {0xc7, U'ç'}, {0xbc, U'¼'}, {0x24, U'$'}}},
    {14, {{0x35, U'5'}, {0x25, U'%'}, {0xbd, U'½'}, {0x215c, U'⅜'}}},
    {15, {{0x36, U'6'}, {0x26, U'&'}, {0xac, U'¬'}, {0x215d, U'⅝'}}},
    {16, {{0x37, U'7'}, {0x2f, U'/'}, {0x7c, U'|'}, {0x215e, U'⅞'}}},
    {17, {{0x38, U'8'}, {0x28, U'('}, {0xa2, U'¢'}, {0x2122, U'™'}}},
    {18, {{0x39, U'9'}, {0x29, U')'}, {0x5d, U']'}, {0xb1, U'±'}}},
    {19, {{0x30, U'0'}, {0x3d, U'='}, {0x7d, U'}'}, {0xb0, U'°'}}},
    {20, {{0x27, U'\''}, {0x3f, U'?'}, {0x1001251, 0}, {0xbf, U'¿'}}},
    {21, {{0x1001252, 0}, {0x1001250, 0}, {0x1001253, 0}, {0x100125c, 0}}},
    {24, {{0x51, U'q'}, {0x51, U'Q'}, {0x40, U'@'}, {0x3a9, U'Ω'}}},
    {25, {{0x57, U'w'}, {0x57, U'W'}, {0x53, U'ſ'}, {0xa7, U'§'}}},
    {26, {{0x45, U'e'}, {0x45, U'E'}, {0x20ac, U'€'}, {0x0, 0}}},
    {27, {{0x52, U'r'}, {0x52, U'R'}, {0xb6, U'¶'}, {0xae, U'®'}}},
    {28, {{0x54, U't'}, {0x54, U'T'}, {0x166, U'ŧ'}, {0x166, U'Ŧ'}}},
    {29, {{0x5a, U'z'}, {0x5a, U'Z'}, {0x2190, U'←'}, {0xa5, U'¥'}}},
    {30, {{0x55, U'u'}, {0x55, U'U'}, {0x2193, U'↓'}, {0x2191, U'↑'}}},
    {31, {{0x49, U'i'}, {0x49, U'I'}, {0x2192, U'→'}, {0x49, U'ı'}}},
    {32, {{0x4f, U'o'}, {0x4f, U'O'}, {0x152, U'œ'}, {0x152, U'Œ'}}},
    {33, {{0x50, U'p'}, {0x50, U'P'}, {0xde, U'þ'}, {0xde, U'Þ'}}},
    {34, {{0xdc, U'ü'}, {0xc8, U'è'}, {0x5b, U'['}, {0x1001258, 0}}},
    {35, {{0x1001257, 0}, {0x21, U'!'}, {0x5d, U']'}, {0x1001254, 0}}},
    {38, {{0x41, U'a'}, {0x41, U'A'}, {0xc6, U'æ'}, {0xc6, U'Æ'}}},
    {39, {{0x53, U's'}, {0x53, U'S'}, {0xdf, U'ß'}, {0x1e9e, U'ẞ'}}},
    {40, {{0x44, U'd'}, {0x44, U'D'}, {0xd0, U'ð'}, {0xd0, U'Ð'}}},
    {41, {{0x46, U'f'}, {0x46, U'F'}, {0x110, U'đ'}, {0xaa, U'ª'}}},
    {42, {{0x47, U'g'}, {0x47, U'G'}, {0x14a, U'ŋ'}, {0x14a, U'Ŋ'}}},
    {43, {{0x48, U'h'}, {0x48, U'H'}, {0x126, U'ħ'}, {0x126, U'Ħ'}}},
    {44, {{0x4a, U'j'}, {0x4a, U'J'}, {0x1001261, 0}, {0x1001262, 0}}},
    {45, {{0x4b, U'k'}, {0x4b, U'K'}, {0x138, U'ĸ'}, {0x26, U'&'}}},
    {46, {{0x4c, U'l'}, {0x4c, U'L'}, {0x141, U'ł'}, {0x141, U'Ł'}}},
    {47, {{0xd6, U'ö'}, {0xc9, U'é'}, {0x1001251, 0}, {0x1001259, 0}}},
    {48, {{0xc4, U'ä'}, {0xc0, U'à'}, {0x7b, U'{'}, {0x100125a, 0}}},
    {49, {{0xa7, U'§'}, {0xb0, U'°'}, {0xac, U'¬'}, {0xac, U'¬'}}},
    {51, {{0x24, U'$'}, {0xa3, U'£'}, {0x7d, U'}'}, {0x1001255, 0}}},
    {52, {{0x59, U'y'}, {0x59, U'Y'}, {0xab, U'«'}, {0x3c, U'<'}}},
    {53, {{0x58, U'x'}, {0x58, U'X'}, {0xbb, U'»'}, {0x3e, U'>'}}},
    {54, {{0x43, U'c'}, {0x43, U'C'}, {0xa2, U'¢'}, {0xa9, U'©'}}},
    {55, {{0x56, U'v'}, {0x56, U'V'}, {0x201e, U'„'}, {0x201a, U'‚'}}},
    {56, {{0x42, U'b'}, {0x42, U'B'}, {0x201c, U'“'}, {0x2018, U'‘'}}},
    {57, {{0x4e, U'n'}, {0x4e, U'N'}, {0x201d, U'”'}, {0x2019, U'’'}}},
    {58, {{0x4d, U'm'}, {0x4d, U'M'}, {0xb5, U'µ'}, {0xba, U'º'}}},
    {59, {{0x2c, U','}, {0x3b, U';'}, {0x2022, U'•'}, {0xd7, U'×'}}},
    {60, {{0x2e, U'.'}, {0x3a, U':'}, {0xb7, U'·'}, {0xf7, U'÷'}}},
    {61, {{0x2d, U'-'}, {0x5f, U'_'}, {0x1001260, 0}, {0x1001256, 0}}},
    {65, {{0x20, U' '}, {0x20, U' '}, {0x0, 0}, {0x0, 0}}},
    {94, {{0x3c, U'<'}, {0x3e, U'>'}, {0x5c, U'\\'}, {0xa6, U'¦'}}},
};


// Ties a name to its table. A pointer to an array does not know the array's length, so the count
// travels with it and bounds each scan.
struct Layout {
    const char* name;
    const PhysicalKey* keys;
    size_t count;
};

// A new layout needs its table and an entry here; the lookups and the list of names follow from
// this array. std::size takes the count from the table itself, so adding or removing a row needs
// no change here.
const Layout kLayouts[] = {
    {"us", kUS, std::size(kUS)},
    {"de", kDE, std::size(kDE)},
    {"fr", kFR, std::size(kFR)},
    {"ch", kCH, std::size(kCH)},
};

// The name must match exactly, including case: "de" is found and "DE" is not. The result points
// into the static array, so it stays valid and the caller must not free it; an unknown name gives
// nullptr.
const Layout* FindLayout(const QString& name)
{
    // The loop variable has to be a reference, because its address is returned; a copy would be
    // gone once the function ends.
    for (const Layout& l : kLayouts)
        if (name == QLatin1String(l.name))
            return &l;
    return nullptr;
}

KeyStroke Stroke(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    KeyStroke s;
    s.type = type;
    s.key = key;
    s.modifiers = modifiers;
    s.text = text;
    return s;
}

// The Qt key of a character on a key of its own: its capital, where a Latin-1 letter has one in
// Latin-1 (µ, ß and ÿ are their own keys), else its capital in Unicode.
int KeyOf(char32_t c)
{
    // Used for characters that have no row in the layout; those that have one take their key from
    // the table.
    if (c < 0x100) {
        // Small and capital letters lie 0x20 apart in these ranges: é, 0xE9, becomes 0xC9. The
        // division sign 0xF7 is left out because it is no letter, and subtracting would turn it
        // into the multiplication sign 0xD7.
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            return int(c - 0x20);
        return int(c);
    }
    // A character with no capital comes back unchanged: ж, 0x436, gives 0x416, while €, 0x20AC,
    // stays as it is.
    return int(QChar::toUpper(c));
}

// Zero means no character, so a dead key yields an empty text and not a string holding a NUL. A
// character above U+FFFF becomes two QChars, so the length of the text is not always 1.
QString TextOf(char32_t c)
{
    return c ? QString::fromUcs4(&c, 1) : QString();
}

} // namespace

// The names come in the order of the layout array, and each of them is accepted by
// IsKeyboardLayout.
QStringList KeyboardLayouts()
{
    QStringList names;
    for (const Layout& l : kLayouts)
        names.append(QLatin1String(l.name));
    return names;
}

bool IsKeyboardLayout(const QString& layout)
{
    return FindLayout(layout) != nullptr;
}

// True if some level of some key types the character, AltGr levels included. A dead key does not
// count, and neither do newline and tab, which TypedKeys sends without looking at the tables.
bool LayoutHas(const QString& layout, char32_t c)
{
    const Layout* l = FindLayout(layout);
    // The test of l comes first in the condition, so an unknown layout skips the loop and ends in
    // false.
    for (size_t k = 0; l && k < l->count; ++k)
        for (const Level& level : l->keys[k].levels)
            if (level.character == c)
                return true;
    return false;
}

// Returns the events in the order they are to be sent: two for a plain key, four with one
// modifier, six with both. For @ on "de" they are AltGr down, 0x40 down with the text @, AltGr up,
// and 0x51 up with the text q.
std::vector<KeyStroke> TypedKeys(const QString& layout, char32_t c)
{
    std::vector<KeyStroke> out;
    const QString text = TextOf(c);
    // This has to come before the search: zero marks empty levels and dead keys in the tables, so
    // searching for it would match one of those.
    if (c < U' ') {
        const int key = c == U'\n' || c == U'\r' ? int(Qt::Key_Return) : c == U'\t' ? int(Qt::Key_Tab) : int(c);
        out.push_back(Stroke(QEvent::KeyPress, key, Qt::NoModifier, text));
        out.push_back(Stroke(QEvent::KeyRelease, key, Qt::NoModifier, text));
        return out;
    }
    const Layout* l = FindLayout(layout);
    // the first key, in the order of the key codes, and its first level that types the character
    const PhysicalKey* found = nullptr;
    // Read only once a row has been found, so the starting value is never taken for a match.
    int level = 0;
    // Both loops test found, so the search stops at the first match and a later key cannot replace
    // it. For < on "us" that is Shift on code 59, not the plain level of code 94.
    for (size_t k = 0; l && k < l->count && !found; ++k)
        for (int i = 0; i < 4 && !found; ++i)
            if (l->keys[k].levels[i].character == c) {
                found = &l->keys[k];
                level = i;
            }
    // An unknown layout also ends here, for each character from the space upwards.
    if (!found) {
        // a character the layout lacks is typed on a spare key mapped to it for the press, which
        // reads as no key once the mapping is gone for the release
        out.push_back(Stroke(QEvent::KeyPress, KeyOf(c), Qt::NoModifier, text));
        out.push_back(Stroke(QEvent::KeyRelease, 0, Qt::NoModifier, QString()));
        return out;
    }
    // Undoes the level order of the tables: 1 is Shift, 2 is AltGr, 3 is both.
    const bool shift = level == 1 || level == 3;
    const bool altGr = level >= 2;
    // The modifiers held before the event being built. As in X key events, a modifier's own press
    // does not show it yet, while its own release still does, so each change to this value comes
    // after the push.
    Qt::KeyboardModifiers down;
    if (shift) {
        out.push_back(Stroke(QEvent::KeyPress, Qt::Key_Shift, down, QString()));
        down |= Qt::ShiftModifier;
    }
    if (altGr) {
        out.push_back(Stroke(QEvent::KeyPress, Qt::Key_AltGr, down, QString()));
        down |= Qt::GroupSwitchModifier;
    }
    // The key comes from the level that was found, so a shifted sign has its own key: ! on "us" is
    // 0x21, not the 0x31 of the unshifted key.
    out.push_back(Stroke(QEvent::KeyPress, found->levels[level].key, down, text));
    // the modifier keys come up first, in the order they went down, then the key, which then reads
    // as without them
    if (shift) {
        // With both modifiers held, this release reports Shift and AltGr, and the AltGr release
        // after it reports AltGr alone.
        out.push_back(Stroke(QEvent::KeyRelease, Qt::Key_Shift, down, QString()));
        down &= ~Qt::ShiftModifier;
    }
    if (altGr) {
        out.push_back(Stroke(QEvent::KeyRelease, Qt::Key_AltGr, down, QString()));
        down &= ~Qt::GroupSwitchModifier;
    }
    // By now no modifier is left, so the plain level supplies both key and text. If that level is
    // a dead key the text is empty: ! on "ch" is Shift on code 35, and its release carries
    // 0x1001257 and no text.
    out.push_back(Stroke(QEvent::KeyRelease, found->levels[0].key, down, TextOf(found->levels[0].character)));
    return out;
}

} // namespace journey
