// The line reader: line ends, NUL bytes, text beyond ASCII, byte order marks, the length limit and
// the stream's position, whatever the stream's buffer holds of a line.
#include "common/runtime/text_lines.h"
#include "common/runtime/shared_routines.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct line_read {
    std::string text;
    long line = 0;
    long long bytes = 0;
    bool operator==(const line_read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const line_read& r)
{
    out << '"';
    for (unsigned char c : r.text) {
        if (c >= 0x20 && c < 0x7F) out << c;
        else out << "\\x" << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
    }
    return out << "\" line " << r.line << " bytes " << r.bytes;
}

// The lines of a file, read through a stream whose buffer holds `buffer` bytes (0: the default).
std::vector<line_read> read_all(const std::string& file, line_form form, std::size_t buffer,
                                TOutsideEncoding* encoding = nullptr)
{
    std::vector<line_read> lines;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    std::vector<char> own(buffer ? buffer : 1);
    if (buffer) std::setvbuf(f, own.data(), _IOFBF, buffer);
    text_source source("f");
    std::string line = "left over";
    while (read_text_line(f, line, source, form))
        lines.push_back({line, source.line, source.bytes});
    EXPECT_EQ(std::ftell(f), static_cast<long>(quelmtest::ReadFileBytes(file).size()));
    if (encoding) *encoding = text_encoding(source);
    std::fclose(f);
    return lines;
}

struct lines_case {
    const char* name;
    std::string bytes;
    std::vector<line_read> as_bytes;
    std::vector<line_read> as_code_page; // empty: as as_bytes
    TOutsideEncoding encoding;
};

TEST(TextLines, LineEndsMarksAndLettersInAnyBuffer)
{
    using E = TOutsideEncoding;
    const std::string long_line(10000, 'w');
    const std::vector<lines_case> cases = {
        {"empty file", "", {}, {}, E::Undecided},
        {"one line feed", "\n", {{"", 1, 1}}, {}, E::Undecided},
        {"no last line feed", "a b\ncd", {{"a b", 1, 4}, {"cd", 2, 7}}, {}, E::Undecided},
        {"CR LF", "a\r\nb\r\n", {{"a", 1, 3}, {"b", 2, 6}}, {}, E::Undecided},
        {"CR LF without the last feed", "a\r\nb\r", {{"a", 1, 3}, {"b", 2, 6}}, {}, E::Undecided},
        // a carriage return alone ends no line here, and only the one before the feed goes
        {"CR alone inside", "a\rb\r\r\n\r", {{"a\rb\r", 1, 6}, {"", 2, 8}}, {}, E::Undecided},
        {"empty lines", "\n\n\r\n", {{"", 1, 1}, {"", 2, 2}, {"", 3, 4}}, {}, E::Undecided},
        {"NUL bytes", std::string("a\0b\n\0\n", 6), {{std::string("a\0b", 3), 1, 4}, {std::string(1, '\0'), 2, 6}}, {},
         E::Undecided},
        {"UTF-8", "K\xC3\xB6ln\nx\n", {{"K\xC3\xB6ln", 1, 6}, {"x", 2, 8}}, {{"K\xF6ln", 1, 6}, {"x", 2, 8}}, E::Utf8},
        {"UTF-8 told late", "a\nK\xC3\xB6ln\n", {{"a", 1, 2}, {"K\xC3\xB6ln", 2, 8}}, {{"a", 1, 2}, {"K\xF6ln", 2, 8}},
         E::Utf8},
        {"code page", "K\xF6ln\n\xB5g\n", {{"K\xF6ln", 1, 5}, {"\xB5g", 2, 8}}, {}, E::CodePage},
        // the mark is no part of the first line in either form (its bytes still count)
        {"UTF-8 byte order mark", "\xEF\xBB\xBFx\n", {{"x", 1, 5}}, {}, E::Utf8},
        {"a byte order mark alone, CR LF", "\xEF\xBB\xBF\r\n5 7", {{"", 1, 5}, {"5 7", 2, 9}}, {}, E::Utf8},
        {"a code-page letter where a mark could be", "\xFF" "1\n2", {{"\xFF" "1", 1, 3}, {"2", 2, 5}}, {}, E::CodePage},
        {"UTF-16 little-endian", std::string("\xFF\xFE" "a\0\xFC\0\r\0\n\0b\0", 12), {{"a\xC3\xBC", 1, 10}, {"b", 2, 14}},
         {{"a\xFC", 1, 10}, {"b", 2, 14}}, E::Utf8},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0a\0\n", 6), {{"a", 1, 6}}, {}, E::Utf8},
        {"lines longer than any buffer", "1\n" + long_line + "\r\n" + long_line,
         {{"1", 1, 2}, {long_line, 2, 10004}, {long_line, 3, 20005}}, {}, E::Undecided},
    };
    quelmtest::TempDir dir;
    const std::string file = dir.file("lines");
    for (const lines_case& c : cases) {
        quelmtest::WriteFileBytes(file, c.bytes);
        for (std::size_t buffer : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64}})
            for (line_form form : {line_form::bytes, line_form::code_page}) {
                const auto& expected =
                    form == line_form::code_page && !c.as_code_page.empty() ? c.as_code_page : c.as_bytes;
                TOutsideEncoding encoding = E::Undecided;
                EXPECT_EQ(read_all(file, form, buffer, &encoding), expected)
                    << c.name << ", buffer " << buffer << (form == line_form::bytes ? ", bytes" : ", code page");
                EXPECT_EQ(encoding, c.encoding) << c.name;
            }
    }
}

// A line of exactly the limit is read; one byte more ends the reading with the message that names
// the line, wherever the stream's buffer ends (carriage returns count: they are bytes of the line).
TEST(TextLines, TheLimitHoldsAcrossTheStreamsBuffer)
{
    quelmtest::TempDir dir;
    const std::string file = dir.file("long");
    for (const std::string& tail : {std::string("xxxxxx\n"), std::string("xxxxxx"), std::string("xxxxx\r\n")})
        for (std::size_t buffer : {std::size_t{0}, std::size_t{2}, std::size_t{4}, std::size_t{7}}) {
            quelmtest::WriteFileBytes(file, "1 2\nxxxxx\n" + tail + "3 4\n");
            std::FILE* f = std::fopen(file.c_str(), "rb");
            std::vector<char> own(buffer ? buffer : 1);
            if (buffer) std::setvbuf(f, own.data(), _IOFBF, buffer);
            text_source source("long");
            std::string line;
            ASSERT_TRUE(read_text_line(f, line, source, line_form::bytes, 5));
            ASSERT_TRUE(read_text_line(f, line, source, line_form::bytes, 5));
            EXPECT_EQ(line, "xxxxx");
            try {
                read_text_line(f, line, source, line_form::bytes, 5);
                ADD_FAILURE() << tail << " buffer " << buffer;
            } catch (const fatal_error_exception& e) {
                EXPECT_STREQ(e.what(), "line 3 of long is longer than 5 bytes\n");
            }
            EXPECT_TRUE(line.empty());
            std::fclose(f);
        }
}

// The stream stands just after the line read: what is read from it next, by the reader or byte by
// byte, is the next line; a byte put back is read first. A stream that cannot be read ends at once.
TEST(TextLines, TheStreamStandsAfterTheLine)
{
    quelmtest::TempDir dir;
    const std::string file = dir.file("d");
    quelmtest::WriteFileBytes(file, "one\r\ntwo\nthree");
    std::FILE* f = std::fopen(file.c_str(), "rb");
    text_source source("d");
    std::string line;
    ASSERT_TRUE(read_text_line(f, line, source, line_form::bytes));
    EXPECT_EQ(std::ftell(f), 5);
    EXPECT_EQ(std::fgetc(f), 't');
    ASSERT_EQ(std::ungetc('T', f), 'T');
    ASSERT_TRUE(read_text_line(f, line, source, line_form::bytes));
    EXPECT_EQ(line, "Two");
    ASSERT_TRUE(read_text_line(f, line, source, line_form::bytes));
    EXPECT_EQ(line, "three");
    EXPECT_FALSE(read_text_line(f, line, source, line_form::bytes));
    EXPECT_EQ(source.line, 3);
    std::fclose(f);

    std::FILE* folder = std::fopen(dir.str().c_str(), "r");
    ASSERT_NE(folder, nullptr);
    text_source unreadable("folder");
    EXPECT_FALSE(read_text_line(folder, line, unreadable, line_form::bytes));
    EXPECT_EQ(unreadable.line, 0);
    std::fclose(folder);
}

} // namespace
