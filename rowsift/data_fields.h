#pragma once
// The fields and numbers of a data row, read at the speed of the data: the row split in place as
// split_fields splits it, the number a field begins with as the C library reads it, and a value
// written as "%g" writes it.
#include "common/runtime/outside_numbers.h"
#include "platform/rtl/KernelPath.h"

#include <cstddef>
#include <vector>

// Splits text in place as split_fields(text, fields, ' ', 0) does (white space separates, a field
// that begins with a quote runs to the same quote), but stops after the first `wanted` fields
// (wanted > 0): the fields given are the first ones of the whole split, as they are there.
void split_data_row(char* text, std::vector<char*>& fields, std::size_t wanted);
// The same for a text of length bytes, text[length] being its NUL (it may hold NUL bytes before,
// where it ends as well); lengths, when given, gets the length of each field. Only the bytes up to
// that NUL are read.
void split_data_row(char* text, std::size_t length, std::vector<char*>& fields, std::size_t wanted,
                    std::vector<std::size_t>* lengths = nullptr);

// A row in a buffer that may be read for `room` bytes past its NUL (bytes of no use to the row,
// which its split never changes): a split then reads whole blocks where they lie, even across the
// row's end.
struct data_row {
    char* text;
    std::size_t length; // text[length] is its NUL
    std::size_t room = 0;
};
void split_data_row(data_row row, std::vector<char*>& fields, std::size_t wanted,
                    std::vector<std::size_t>* lengths = nullptr);

// The ways a row is split, all giving the same fields and leaving the same bytes: a byte (or eight)
// at a time, the reference; or the white space of a whole block of 16 or 32 bytes found at once.
// (The program's one choice of way for its kernels: platform/rtl/KernelPath.h.)
using row_split_way = TKernelPath;
// The widest way the processor and the build allow.
inline row_split_way widest_row_split_way()
{
    return WidestKernelPath();
}
// The way split_data_row takes, chosen at the first call: plain with QUELM_PLAIN_PATHS=1, else the
// widest, or a narrower one asked for by QUELM_KERNEL_PATH=plain|sse2.
inline row_split_way chosen_row_split_way()
{
    return KernelPath();
}
// split_data_row the given way (one the processor has), so that the ways are held side by side.
void split_data_row(row_split_way way, data_row row, std::vector<char*>& fields, std::size_t wanted,
                    std::vector<std::size_t>* lengths = nullptr);
// The chosen way itself, for a loop over many rows that splits each without the checks and the
// choice of split_data_row (the row ends with its NUL, wanted is above 0).
using row_splitter = void (*)(const data_row& row, std::vector<char*>& fields, std::size_t wanted,
                              std::vector<std::size_t>* lengths);
row_splitter chosen_row_splitter();

// The longest text format_g writes, with its NUL.
constexpr std::size_t kFormatGSize = 32;
// Writes value as snprintf's "%g" does in the C locale, with a NUL after it; returns the length.
std::size_t format_g(double value, char* out);
