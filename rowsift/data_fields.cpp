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

} // namespace

namespace {

// Where the field that begins at p ends: its first white space byte or the end of the text (its
// NUL, at end or before). Eight bytes are looked at a time while eight lie before end: the first
// of them below 0x21 (white space and NUL are) is found in one step and then looked at alone.
inline char* data_field_end(char* p, const char* end)
{
    constexpr std::uint64_t kBelow = 0x2121212121212121ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, p, 8);
        const std::uint64_t low = (eight - kBelow) & ~eight & kHigh;
        if (!low) {
            p += 8;
            continue;
        }
        p += __builtin_ctzll(low) / 8; // the lowest marked byte is below 0x21 (the others may not be)
        if (data_fields_class(*p) != 0)
            return p;
        ++p; // a control character inside the field
    }
    while (data_fields_class(*p) == 0)
        ++p;
    return p;
}

} // namespace

void split_data_row(char* text, std::vector<char*>& fields, std::size_t wanted)
{
    split_data_row(text, std::strlen(text), fields, wanted);
}

void split_data_row(char* text, std::size_t length, std::vector<char*>& fields, std::size_t wanted,
                    std::vector<std::size_t>* lengths)
{
    QUELM_INVARIANT(text != nullptr && wanted > 0, "a row is split into the fields that are read");
    QUELM_INVARIANT(text[length] == 0, "a row ends with its NUL");
    fields.clear();
    if (lengths)
        lengths->clear();
    const char* const end = text + length;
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
            if (lengths)
                lengths->push_back(std::strlen(start));
            if (!more || fields.size() == wanted)
                return;
            continue;
        }
        char* start = p;
        p = data_field_end(p, end);
        fields.push_back(start);
        if (lengths)
            lengths->push_back(static_cast<std::size_t>(p - start));
        if (!*p)
            return;
        *p++ = 0;
        if (fields.size() == wanted)
            return;
    }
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
