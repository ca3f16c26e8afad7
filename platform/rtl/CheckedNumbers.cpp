#include "platform/rtl/CheckedNumbers.h"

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
        // Too small to tell from zero is zero; too large is out of range.
        bool tiny = true;
        for (const char* p = first; p < end && *p != 'e' && *p != 'E'; ++p)
            if (*p >= '1' && *p <= '9') {
                const char* e = p;
                while (e < end && *e != 'e' && *e != 'E')
                    ++e;
                tiny = e < end && e[1] == '-';
                break;
            }
        if (!tiny)
            return NumberRead::OutOfRange;
        read = 0;
    }
    if (!std::isfinite(read) || read < lo || read > hi)
        return NumberRead::OutOfRange;
    value = read;
    return NumberRead::Ok;
}
