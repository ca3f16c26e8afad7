#include "platform/db/SqlText.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace sqltext {

namespace {

// A byte of a name as SQLite reads names and ":name" parameters: a letter, a digit, _ or $, or a
// byte of a letter beyond ASCII.
bool IsNameChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) || c == '_' || c == '$' || byte >= 0x80;
}

} // namespace

size_t QuotedOrCommentEnd(const String& text, size_t i, bool& comment)
{
    comment = false;
    if (i >= text.size())
        return i;
    const char c = text[i];
    if (c == '\'' || c == '"') {
        // a doubled quote inside ends this text and starts the next one at once: the two read
        // as one, whole
        const size_t end = text.find(c, i + 1);
        return end == String::npos ? text.size() : end + 1;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '-' && next == '-') {
        comment = true;
        return std::min(text.find('\n', i), text.size());
    }
    if (c == '/' && next == '*') {
        comment = true;
        const size_t end = text.find("*/", i + 2);
        return end == String::npos ? text.size() : end + 2;
    }
    return i;
}

bool CopyQuotedOrComment(const String& text, size_t& i, String& out)
{
    bool comment = false;
    const size_t stop = QuotedOrCommentEnd(text, i, comment);
    if (stop == i)
        return false;
    out.append(text, i, stop - i);
    i = stop;
    return true;
}

String MarkParameters(const String& text, std::vector<String>& names)
{
    names.clear();
    String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (CopyQuotedOrComment(text, i, out))
            continue;
        const char c = text[i];
        if (c == ':' && i + 1 < text.size() && IsNameChar(text[i + 1])) {
            size_t j = i + 1;
            while (j < text.size() && IsNameChar(text[j]))
                ++j;
            names.push_back(text.substr(i + 1, j - i - 1));
            out += '?';
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

namespace {

// The quoted text that starts at <j> ('...', a doubled quote standing for one) read into <value>;
// <end> is past its closing quote. False when it is not closed.
bool ReadQuotedValue(const String& sql, size_t j, String& value, size_t& end)
{
    size_t k = j + 1;
    while (k < sql.size()) {
        if (sql[k] == '\'') {
            if (k + 1 < sql.size() && sql[k + 1] == '\'') {
                value += '\'';
                k += 2;
                continue;
            }
            end = k + 1;
            return true;
        }
        value += sql[k++];
    }
    return false;
}

// The whole number that starts at <j> read into <number>, <end> past it: one a 64-bit integer
// holds, not the start of a real or a name.
bool ReadComparedWholeNumber(const String& sql, size_t j, qlonglong& number, size_t& end)
{
    size_t k = j;
    while (k < sql.size() && std::isdigit(static_cast<unsigned char>(sql[k])))
        ++k;
    if (k < sql.size() && (IsNameChar(sql[k]) || sql[k] == '.'))
        return false;
    if (ReadWholeNumber(std::string_view(sql).substr(j, k - j), number) != NumberRead::Ok)
        return false;
    end = k;
    return true;
}

} // namespace

String LiftComparedValues(const String& sql, std::vector<Variant>& binds)
{
    String out;
    out.reserve(sql.size());
    std::vector<Variant> lifted;
    size_t nextBind = 0;
    bool afterWhere = false;
    int depth = 0;
    for (size_t i = 0; i < sql.size();) {
        if (CopyQuotedOrComment(sql, i, out))
            continue;
        const char c = sql[i];
        if (c == '?') {
            if (nextBind == binds.size())
                return sql;
            lifted.push_back(binds[nextBind++]);
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (IsNameChar(c)) {
            size_t j = i;
            while (j < sql.size() && IsNameChar(sql[j]))
                ++j;
            if (depth == 0 && j - i == 5 && SameText(sql.substr(i, 5), "WHERE"))
                afterWhere = true;
            out.append(sql, i, j - i);
            i = j;
            continue;
        } else if (c == '=' && afterWhere) {
            size_t before = out.size();
            while (before > 0 && out[before - 1] == ' ')
                --before;
            size_t j = i + 1;
            while (j < sql.size() && sql[j] == ' ')
                ++j;
            const bool afterName = before > 0 && (IsNameChar(out[before - 1]) || out[before - 1] == '"');
            String value;
            qlonglong number = 0;
            size_t end = 0;
            if (afterName && j < sql.size() && sql[j] == '\'' && ReadQuotedValue(sql, j, value, end)) {
                lifted.push_back(ToQString(value));
                out += "=?";
                i = end;
                continue;
            }
            if (afterName && j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])) &&
                ReadComparedWholeNumber(sql, j, number, end)) {
                lifted.push_back(QVariant(number));
                out += "=?";
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    if (nextBind != binds.size())
        return sql;
    binds = std::move(lifted);
    return out;
}

std::vector<String> SplitScript(const String& script)
{
    std::vector<String> statements;
    String current;
    const auto finish = [&] {
        String statement = Trim(current);
        if (!statement.empty())
            statements.push_back(std::move(statement));
        current.clear();
    };
    for (size_t i = 0; i < script.size();) {
        bool comment = false;
        const size_t stop = QuotedOrCommentEnd(script, i, comment);
        if (stop != i) {
            if (comment)
                current += ' '; // a comment parts the words beside it, as SQLite reads it
            else
                current.append(script, i, stop - i);
            i = stop;
            continue;
        }
        if (script[i] == ';')
            finish();
        else
            current += script[i];
        ++i;
    }
    finish();
    return statements;
}

} // namespace sqltext
