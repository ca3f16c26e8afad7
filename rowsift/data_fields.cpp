#include "rowsift/data_fields.h"

#include "common/runtime/shared_routines.h"

#include "platform/rtl/Invariant.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace {

// What a byte is to the splitter: 0 part of a field, 1 white space, 2 the end of the text.
constexpr std::array<unsigned char, 256> data_fields_classes()
{
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        classes[c] = 1;
    classes[0] = 2;
    return classes;
}
constexpr std::array<unsigned char, 256> kFieldClass = data_fields_classes();

inline unsigned char data_fields_class(char c)
{
    return kFieldClass[static_cast<unsigned char>(c)];
}

inline bool data_fields_digit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

bool read_short_decimal(const char* first, const char* last, double& value)
{
    // digits [. digits] [e [sign] digits], at most 19 digits before the exponent
    std::uint64_t whole = 0;
    int digits = 0;
    int after_point = 0;
    const char* p = first;
    for (bool point = false; p < last; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (!data_fields_digit(*p))
            break;
        if (++digits > 19)
            return false;
        whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
        after_point += point ? 1 : 0;
    }
    int exponent = 0;
    if (p < last) {
        ++p; // the exponent letter
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        if (last - p > 4)
            return false;
        for (; p < last; ++p)
            exponent = exponent * 10 + (*p - '0');
        exponent = negative ? -exponent : exponent;
    }
    // A whole number that a double holds exactly, scaled by a power of ten that it holds exactly:
    // one multiplication or division, rounded once, is the correctly rounded value.
    exponent -= after_point;
    if (whole > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22)
        return false;
    const double exact = static_cast<double>(whole);
    value = exponent < 0 ? exact / kExactPowersOfTen[-exponent] : exact * kExactPowersOfTen[exponent];
    return true;
}

void split_data_row(char* text, std::vector<char*>& fields, std::size_t wanted)
{
    QUELM_INVARIANT(text != nullptr && wanted > 0, "a row is split into the fields that are read");
    fields.clear();
    char* p = text;
    for (;;) {
        while (data_fields_class(*p) == 1)
            ++p;
        if (!*p)
            return;
        const char quote = (*p == '\'' || *p == '"' || *p == '`') ? *p : 0;
        if (quote) {
            char* start = nullptr;
            const bool more = unquote_field_in_place(p, start); // as split_fields
            fields.push_back(start);
            if (!more || fields.size() == wanted)
                return;
            continue;
        }
        char* start = p;
        while (data_fields_class(*p) == 0)
            ++p;
        fields.push_back(start);
        if (!*p)
            return;
        *p++ = 0;
        if (fields.size() == wanted)
            return;
    }
}

NumberRead read_leading_number(const char* text, double& value)
{
    // A decimal number: [sign] digits [. digits] [e [sign] digits], read without the library. A
    // hexadecimal one ("0x1p3") and anything else the library reads its own way.
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char* mantissa = p;
    if (!(p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
        bool digits = false;
        while (data_fields_digit(*p)) {
            ++p;
            digits = true;
        }
        if (*p == '.') {
            ++p;
            while (data_fields_digit(*p)) {
                ++p;
                digits = true;
            }
        }
        if (digits) {
            if ((*p == 'e' || *p == 'E')) {
                const char* e = p + 1;
                if (*e == '+' || *e == '-')
                    ++e;
                if (data_fields_digit(*e)) {
                    while (data_fields_digit(*e))
                        ++e;
                    p = e;
                }
            }
            double read = 0;
            if (read_short_decimal(mantissa, p, read)) {
                value = negative ? -read : read;
                return NumberRead::Ok;
            }
            const auto [end, ec] = std::from_chars(mantissa, p, read, std::chars_format::general);
            if (ec == std::errc() && end == p) {
                value = negative ? -read : read;
                return NumberRead::Ok;
            }
        }
    }
    char* end = nullptr;
    const double read = c_strtod(text, &end);
    if (end == text) {
        value = 0;
        return NumberRead::NotANumber;
    }
    value = read;
    return std::isinf(read) ? NumberRead::OutOfRange : NumberRead::Ok;
}

std::size_t format_g(double value, char* out)
{
    if (std::isfinite(value)) {
        const auto [end, ec] = std::to_chars(out, out + kFormatGSize - 1, value, std::chars_format::general, 6);
        if (ec == std::errc()) {
            *end = 0;
            return static_cast<std::size_t>(end - out);
        }
    }
    const std::string text = format_double("%g", value);
    const std::size_t n = std::min(text.size(), kFormatGSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return n;
}
