#pragma once
// Numbers that come from outside the program (settings, data files, records of a picture, cells of
// a workbook) are read here, with their range checked before they are narrowed to the type the
// program keeps them in. One reader per kind of number:
//   ReadWholeNumber   a whole number written in decimal (column numbers, counts, sizes, offsets);
//   ReadRealNumber    a finite real number in the C locale (coordinates, values);
//   CheckedSum, CheckedProduct, Narrowed
//                     arithmetic on binary fields (a record's offset plus its size, a width times
//                     a height) that says when the result does not fit instead of wrapping.
// A caller that gets NumberRead::OutOfRange reports the value and where it stood; it never goes on
// with a cut or wrapped number.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

enum class NumberRead {
    Ok,
    NotANumber, // the text does not begin with a number (or, for a whole text, holds something else)
    OutOfRange, // a number, but outside the range asked for (or outside every integer type)
};

enum class NumberText {
    Whole,  // the text is the number and nothing else
    Prefix, // the number is the text's longest numeric beginning (the C library's strtol way)
};

// Reads a whole number ("42", "+42", "-42"; leading blanks are passed over) into value when it lies
// in [lo, hi]. value is left unchanged unless the result is Ok. base 16 reads hexadecimal digits
// (without a "0x").
template <class T>
NumberRead ReadWholeNumber(std::string_view text, T& value, T lo = std::numeric_limits<T>::min(),
                           T hi = std::numeric_limits<T>::max(), NumberText form = NumberText::Whole, int base = 10)
{
    static_assert(std::is_integral_v<T>, "whole numbers only");
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (end == first)
        return NumberRead::NotANumber;
    if (form == NumberText::Whole && end != last)
        return NumberRead::NotANumber;
    if (ec == std::errc::result_out_of_range)
        return NumberRead::OutOfRange;
    // The value in the widest signed type, where it fits at all.
    constexpr unsigned long long widest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    long double wide = 0;
    if (negative) {
        if (magnitude > widest + 1)
            return NumberRead::OutOfRange;
        wide = -static_cast<long double>(magnitude);
    } else {
        wide = static_cast<long double>(magnitude);
    }
    if (wide < static_cast<long double>(lo) || wide > static_cast<long double>(hi))
        return NumberRead::OutOfRange;
    if (negative)
        value = magnitude == widest + 1 ? static_cast<T>(std::numeric_limits<long long>::min())
                                        : static_cast<T>(-static_cast<long long>(magnitude));
    else
        value = static_cast<T>(magnitude);
    return NumberRead::Ok;
}

// Reads a real number in the C locale ("1.5", "-2e-3", ".5"; leading blanks passed over) into value
// when it is finite and lies in [lo, hi]. A number beyond the largest double, "inf" and "nan" are
// OutOfRange.
NumberRead ReadRealNumber(std::string_view text, double& value, double lo = -std::numeric_limits<double>::max(),
                          double hi = std::numeric_limits<double>::max(), NumberText form = NumberText::Whole);

// a + b and a * b of integers, or nothing when the result does not fit in T.
template <class T>
std::optional<T> CheckedSum(T a, T b)
{
    T result{};
    if (__builtin_add_overflow(a, b, &result))
        return std::nullopt;
    return result;
}
template <class T>
std::optional<T> CheckedProduct(T a, T b)
{
    T result{};
    if (__builtin_mul_overflow(a, b, &result))
        return std::nullopt;
    return result;
}
// value in the narrower type T, or nothing when it does not fit.
template <class T, class U>
std::optional<T> Narrowed(U value)
{
    T result{};
    if (__builtin_add_overflow(value, U{0}, &result))
        return std::nullopt;
    return result;
}
// value brought into T's range: the nearest value T can hold.
template <class T, class U>
constexpr T Saturated(U value)
{
    if constexpr (std::is_floating_point_v<U>) {
        if (std::isnan(value))
            return T{0};
        if (value <= static_cast<U>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (value >= static_cast<U>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(value);
    } else {
        T result{};
        if (!__builtin_add_overflow(value, U{0}, &result))
            return result;
        return value < U{0} ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
}
