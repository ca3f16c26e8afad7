#include "platform/rtl/CheckedNumbers.h"

#include <algorithm>

NumberRead ReadRealNumber(std::string_view text, double& value, double lo, double hi, NumberText form)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    // from_chars takes no '+'; a sign before a sign is no number.
    if (at < text.size() && text[at] == '+') {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            return NumberRead::NotANumber;
    }
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    double read = 0;
    const auto [end, ec] = std::from_chars(first, last, read, std::chars_format::general);
    if (end == first)
        return NumberRead::NotANumber;
    if (form == NumberText::Whole && end != last)
        return NumberRead::NotANumber;
    if (ec == std::errc::result_out_of_range) {
        // Too small to tell from zero is zero; too large is out of range. Which one is told by the
        // power of ten of the first digit other than 0 ("1" and 400 zeros, then "e-50", is too
        // large; "0.", 399 zeros, "1" too small), not by the exponent's sign alone.
        long power = 0; // of the first digit other than 0, before the exponent
        bool found = false, fraction = false;
        const char* p = first;
        for (; p < end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                fraction = true;
            } else if (!found && *p >= '1' && *p <= '9') {
                found = true;
                power = fraction ? power - 1 : 0;
            } else if (!found && fraction) {
                --power; // a 0 of the fraction before the first other digit
            } else if (found && !fraction) {
                ++power;
            }
        }
        if (p < end) {
            // the exponent's digits, held at a size no number of a double's range comes near
            ++p;
            const bool below = p < end && *p == '-';
            if (p < end && (*p == '-' || *p == '+'))
                ++p;
            long exponent = 0;
            for (; p < end && *p >= '0' && *p <= '9'; ++p)
                exponent = std::min(exponent * 10 + (*p - '0'), 1000000000L);
            power += below ? -exponent : exponent;
        }
        if (power >= 0)
            return NumberRead::OutOfRange;
        read = 0;
    }
    if (!std::isfinite(read) || read < lo || read > hi)
        return NumberRead::OutOfRange;
    value = read;
    return NumberRead::Ok;
}
