#pragma once
// A number written in a word that comes from outside (a field of a data row, a word of a settings
// line), read the one way rowsift and plotwell read it.
//
// A word is a number when it starts like one (is_number: a digit; or '+', '-' or '.' before a
// digit; or a sign, a point and a digit; plotwell passes over leading blanks first). Its value is
// the longest numeric beginning, as the C library reads it in the C locale: "12abc" is 12, "1.2.3"
// is 1.2, "0x10" is the hexadecimal 16 and "0x1p3" is 8. A value beyond the largest double
// ("1e99999", "0x1p99999") has no value: the caller says so with the word's line and leaves it out
// (never goes on with an infinity or a 0 in its place). A value below the smallest double reads as
// the nearest one (0 for "1e-99999").
#include "common/runtime/shared_routines.h"

#include "platform/rtl/CheckedNumbers.h"

#include <cstddef>
#include <string_view>

// Ok with the value; NotANumber when the word is no number by the rule (value 0); OutOfRange when
// its value lies beyond the largest double (value the signed infinity).
NumberRead read_outside_number(shared_variant variant, const char* word, double& value);

// A decimal number that fills the whole text, the component library's grid's way of reading a
// cell: an optional sign, digits with at most one full stop among them, an optional exponent (e or
// E, an optional sign, digits); no blanks, no hexadecimal, no "inf" or "nan", nothing after it.
// Ok with its value (below the smallest double: the nearest, 0 for "1e-99999"); OutOfRange beyond
// the largest double (value the signed infinity, so that an order or a sum still places it past
// every number); NotANumber otherwise (value 0).
NumberRead read_whole_decimal(std::string_view text, double& value);

// The number that text begins with (no rule on how it starts), read as read_outside_number reads
// it: Ok, OutOfRange, or NotANumber when the C library reads no number there.
NumberRead read_leading_number(const char* text, double& value);

// A decimal number without sign that fills [first, last) (digits, an optional point and digits, an
// optional exponent with its digits) read exactly as strtod reads it, when it is short enough to
// be read without a long calculation (at most 19 digits, a power of ten up to 22); false otherwise.
bool read_short_decimal(const char* first, const char* last, double& value);
