#pragma once
// The fields and numbers of a data row, read at the speed of the data: the row split in place as
// split_fields splits it, the number a field begins with as the C library reads it, and a value
// written as "%g" writes it.
#include "common/runtime/outside_numbers.h"

#include <cstddef>
#include <vector>

// Splits text in place as split_fields(text, fields, ' ', 0) does (white space separates, a field
// that begins with a quote runs to the same quote), but stops after the first `wanted` fields
// (wanted > 0): the fields given are the first ones of the whole split, as they are there.
void split_data_row(char* text, std::vector<char*>& fields, std::size_t wanted);
// The same for a text of length bytes, text[length] being its NUL (it may hold NUL bytes before,
// where it ends as well); lengths, when given, gets the length of each field.
void split_data_row(char* text, std::size_t length, std::vector<char*>& fields, std::size_t wanted,
                    std::vector<std::size_t>* lengths = nullptr);

// The longest text format_g writes, with its NUL.
constexpr std::size_t kFormatGSize = 32;
// Writes value as snprintf's "%g" does in the C locale, with a NUL after it; returns the length.
std::size_t format_g(double value, char* out);
