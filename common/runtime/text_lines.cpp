#include "common/runtime/text_lines.h"

#include "common/runtime/shared_routines.h"

#include "platform/rtl/Invariant.h"

#include <stdio.h>

bool read_text_line(std::FILE* file, std::string& line, text_source& source, line_form form, std::size_t limit)
{
    QUELM_INVARIANT(file != nullptr, "a line is read from an open file");
    QUELM_INVARIANT(limit > 0, "the line limit leaves room for a line");
    line.clear();
    bool any = false;
    bool beyond_ascii = false;
    int c = 0;
    flockfile(file);
    while ((c = getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() >= limit) {
            funlockfile(file);
            line.clear();
            line.shrink_to_fit();
            fatal_error("line %ld of %s is longer than %zu bytes\n", source.line + 1,
                        source.name.empty() ? "the input" : source.name.c_str(), limit);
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
