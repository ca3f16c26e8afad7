#pragma once
// The fields and numbers of a data row, read at the speed of the data: the row split in place as
// split_fields splits it, the number a field begins with as the C library reads it, and a value
// written as "%g" writes it.
#include "platform/rtl/CheckedNumbers.h"

#include <cstddef>
#include <vector>

// Splits text in place as split_fields(text, fields, ' ', 0) does (white space separates, a field
// that begins with a quote runs to the same quote), but stops after the first `wanted` fields
// (wanted > 0): the fields given are the first ones of the whole split, as they are there.
void split_data_row(char* text, std::vector<char*>& fields, std::size_t wanted);

// The number that text begins with, read as the C library's strtod reads it in the C locale (the
// longest numeric beginning; a decimal number without the library is read to the same double).
// Ok with the value; OutOfRange when the number lies beyond the largest double (value is then the
// infinity strtod gives); NotANumber when the text begins with no number (value 0).
NumberRead read_leading_number(const char* text, double& value);

// A decimal number without sign that fills [first, last) (digits, an optional point and digits, an
// optional exponent with its digits) read exactly as strtod reads it, when it is short enough to
// be read without a long calculation (at most 19 digits, a power of ten up to 22); false otherwise.
bool read_short_decimal(const char* first, const char* last, double& value);

// The longest text format_g writes, with its NUL.
constexpr std::size_t kFormatGSize = 32;
// Writes value as snprintf's "%g" does in the C locale, with a NUL after it; returns the length.
std::size_t format_g(double value, char* out);
