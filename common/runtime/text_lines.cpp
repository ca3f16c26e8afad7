#include "common/runtime/text_lines.h"

#include "common/runtime/shared_routines.h"

#include "platform/rtl/Invariant.h"

#include <cstdint>
#include <cstring>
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

// Whether any of the n bytes at p is beyond ASCII, looked at eight at a time.
bool has_byte_beyond_ascii(const char* p, std::size_t n)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return (any & 0x8080808080808080u) != 0;
}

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
    for (;;) {
#if defined(__GLIBC__)
        // The bytes the stream has read ahead are looked at where they lie, up to the line feed
        // (the stream's read position moves as getc_unlocked would move it byte by byte).
        char* const ahead = file->_IO_read_ptr;
        char* const ahead_end = file->_IO_read_end;
        if (ahead < ahead_end) {
            any = true;
            char* const feed = static_cast<char*>(std::memchr(ahead, '\n', static_cast<std::size_t>(ahead_end - ahead)));
            const std::size_t take = static_cast<std::size_t>((feed ? feed : ahead_end) - ahead);
            if (take > limit - line.size()) {
                // as far as a byte-by-byte read goes: the first byte beyond the limit
                file->_IO_read_ptr = ahead + (limit - line.size()) + 1;
                funlockfile(file);
                line_too_long(line, source, limit);
            }
            beyond_ascii = beyond_ascii || has_byte_beyond_ascii(ahead, take);
            line.append(ahead, take);
            file->_IO_read_ptr = feed ? feed + 1 : ahead_end;
            if (feed)
                break;
            continue;
        }
#endif
        // the stream reads on (or tells the end)
        if ((c = getc_unlocked(file)) == EOF)
            break;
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
            line = source.decoder.DecodeToString(line); // drops the byte order mark
        return true;
    }
    if (beyond_ascii && source.decoder.Encoding() == TOutsideEncoding::Undecided)
        source.decoder.DecodeToString(line);
    line.erase(0, bytes_before_line_text(source.line, line.data(), line.size()));
    return true;
}
