#pragma once
// The code of a source file as the source rules read it: comments gone (their line breaks kept, so
// that a line number still names the line), and each string and character literal replaced by the
// stand-in the rule gives, so that neither a comment nor a text can look like a call.
#include <algorithm>
#include <string>
#include <string_view>

inline std::string SourceCodeText(const std::string& text, std::string_view stringStandIn, std::string_view charStandIn)
{
    std::string code;
    code.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            code += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = std::min(text.find("*/", i + 2), text.size());
            code.append(size_t(std::count(text.begin() + long(i), text.begin() + long(end), '\n')), '\n');
            i = end == text.size() ? end : end + 1;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            for (++i; i < text.size() && text[i] != quote && text[i] != '\n'; ++i)
                if (text[i] == '\\')
                    ++i;
            code += quote == '"' ? stringStandIn : charStandIn;
        } else {
            code += text[i];
        }
    }
    return code;
}
