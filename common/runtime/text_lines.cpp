#include "common/runtime/text_lines.h"

#include "common/runtime/shared_routines.h"

#include "platform/rtl/Invariant.h"

#include <stdio.h>

namespace {

[[noreturn]] void line_too_long(std::string& line, const text_source& source, std::size_t limit)
{
    line.clear();
    line.shrink_to_fit();
    fatal_error("line %ld of %s is longer than %zu bytes\n", source.line + 1,
                source.name.empty() ? "the input" : source.name.c_str(), limit);
}

// The first bytes of the file: a UTF-16 byte order mark switches the source to UTF-16; otherwise
// the byte read (if any) is the line's first and is handed back in first.
void check_start(std::FILE* file, text_source& source, int& first)
{
    source.start_checked = true;
    first = getc_unlocked(file);
    if (first != 0xFF && first != 0xFE)
        return;
    const int second = getc_unlocked(file);
    if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF)) {
        source.utf16 = true;
        source.utf16_big_endian = first == 0xFE;
        source.decoder = TOutsideTextDecoder(TOutsideEncoding::Utf8);
        source.bytes += 2;
        first = EOF;
        return;
    }
    if (second != EOF)
        ungetc(second, file);
}

bool read_utf16_line(std::FILE* file, std::string& line, text_source& source, line_form form, std::size_t limit)
{
    WideString units;
    bool any = false;
    for (;;) {
        const int a = getc_unlocked(file);
        if (a == EOF)
            break;
        const int b = getc_unlocked(file);
        any = true;
        if (b == EOF)
            break; // an odd last byte is no character
        const char16_t unit = source.utf16_big_endian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
        if (unit == u'\n')
            break;
        if (units.size() * 2 >= limit) {
            funlockfile(file);
            line_too_long(line, source, limit);
        }
        units.push_back(unit);
    }
    funlockfile(file);
    if (!any)
        return false;
    ++source.line;
    source.bytes += static_cast<long long>(units.size()) * 2 + 2;
    if (!units.empty() && units.back() == u'\r')
        units.pop_back();
    line = form == line_form::code_page ? WideToString(units) : WideToUtf8(units);
    return true;
}

} // namespace

bool read_text_line(std::FILE* file, std::string& line, text_source& source, line_form form, std::size_t limit)
{
    QUELM_INVARIANT(file != nullptr, "a line is read from an open file");
    QUELM_INVARIANT(limit > 0, "the line limit leaves room for a line");
    line.clear();
    bool any = false;
    bool beyond_ascii = false;
    int c = 0;
    flockfile(file);
    if (!source.start_checked) {
        int first = EOF;
        check_start(file, source, first);
        if (first != EOF) {
            // the loop below takes it as the line's first byte
            ungetc(first, file);
        }
    }
    if (source.utf16)
        return read_utf16_line(file, line, source, form, limit);
    while ((c = getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() >= limit) {
            funlockfile(file);
            line_too_long(line, source, limit);
        }
        beyond_ascii = beyond_ascii || c >= 0x80;
        line.push_back(static_cast<char>(c));
    }
    funlockfile(file);
    if (!any)
        return false;
    ++source.line;
    source.bytes += static_cast<long long>(line.size()) + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (form == line_form::code_page) {
        if (beyond_ascii || source.line == 1)
            line = source.decoder.DecodeToString(line);
    } else if (beyond_ascii && source.decoder.Encoding() == TOutsideEncoding::Undecided) {
        source.decoder.DecodeToString(line);
    }
    return true;
}
