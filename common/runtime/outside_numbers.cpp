#include "common/runtime/outside_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

inline bool outside_numbers_digit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr double kOutsideExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

NumberRead read_outside_number(shared_variant variant, const char* word, double& value)
{
    value = 0;
    if (!is_number(variant, word))
        return NumberRead::NotANumber;
    while (*word == ' ' || *word == '\t')
        ++word;
    return read_leading_number(word, value);
}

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
        if (!outside_numbers_digit(*p))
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
    value = exponent < 0 ? exact / kOutsideExactPowersOfTen[-exponent] : exact * kOutsideExactPowersOfTen[exponent];
    return true;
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
        while (outside_numbers_digit(*p)) {
            ++p;
            digits = true;
        }
        if (*p == '.') {
            ++p;
            while (outside_numbers_digit(*p)) {
                ++p;
                digits = true;
            }
        }
        if (digits) {
            if ((*p == 'e' || *p == 'E')) {
                const char* e = p + 1;
                if (*e == '+' || *e == '-')
                    ++e;
                if (outside_numbers_digit(*e)) {
                    while (outside_numbers_digit(*e))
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


NumberRead read_whole_decimal(std::string_view text, double& value)
{
    // One pass checks the form and gathers the digits: a short number (as read_short_decimal
    // takes it) is read there and then; any other goes to read_leading_number.
    value = 0;
    const char* p = text.data();
    const char* const last = p + text.size();
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '+' || *p == '-'))
        ++p;
    std::uint64_t whole = 0;
    int digits = 0, after_point = 0;
    bool point = false;
    for (; p != last; ++p) {
        if (outside_numbers_digit(*p)) {
            whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
            ++digits;
            after_point += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return NumberRead::NotANumber;
    int exponent = 0;
    bool long_exponent = false;
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p != last && *p == '-';
        if (p != last && (*p == '+' || *p == '-'))
            ++p;
        if (p == last || !outside_numbers_digit(*p))
            return NumberRead::NotANumber;
        for (; p != last && outside_numbers_digit(*p); ++p) {
            if (exponent < 10000)
                exponent = exponent * 10 + (*p - '0');
            else
                long_exponent = true;
        }
        exponent = minus ? -exponent : exponent;
    }
    if (p != last)
        return NumberRead::NotANumber;
    exponent -= after_point;
    if (digits <= 19 && !long_exponent && whole <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // exact whole number and power of ten: one rounding, the correctly rounded value
        const double exact = static_cast<double>(whole);
        const double read = exponent < 0 ? exact / kOutsideExactPowersOfTen[-exponent]
                                         : exact * kOutsideExactPowersOfTen[exponent];
        value = negative ? -read : read;
        return NumberRead::Ok;
    }
    // The form is one that read_leading_number reads whole; it wants the text ended by a zero.
    char held[64];
    std::string long_text;
    const char* ended = held;
    if (text.size() < sizeof held) {
        text.copy(held, text.size());
        held[text.size()] = '\0';
    } else {
        long_text.assign(text);
        ended = long_text.c_str();
    }
    return read_leading_number(ended, value);
}
