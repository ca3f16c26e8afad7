// Reading a data file at the speed of the data gives what the line-by-line routines give: the same
// lines (with line numbers, byte counts, encoding and limit), the same fields, the same doubles and
// the same "%g" texts.
#include "rowsift/data_fields.h"
#include "rowsift/data_lines.h"
#include "common/runtime/shared_routines.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

struct line_read {
    std::string text;
    long line = 0;
    long long bytes = 0;
    TOutsideEncoding encoding = TOutsideEncoding::Undecided;
    bool operator==(const line_read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const line_read& r)
{
    return out << '"' << r.text << "\" line " << r.line << " bytes " << r.bytes << " encoding " << int(r.encoding);
}

std::vector<line_read> read_by_lines(const std::string& file, line_form form)
{
    std::vector<line_read> lines;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    text_source source(file);
    std::string line;
    while (read_text_line(f, line, source, form))
        lines.push_back({line, source.line, source.bytes, text_encoding(source)});
    std::fclose(f);
    return lines;
}

std::vector<line_read> read_by_blocks(const std::string& file, line_form form)
{
    std::vector<line_read> lines;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    text_source source(file);
    data_line_reader reader(f, source, form);
    char* text = nullptr;
    size_t length = 0;
    while (reader.next(text, length)) {
        EXPECT_EQ(text[length], 0);
        lines.push_back({std::string(text, length), source.line, source.bytes, text_encoding(source)});
    }
    std::fclose(f);
    return lines;
}

TEST(DataReading, BlocksGiveTheLinesOfTheLineReader)
{
    const std::string beyond_block(1500000, 'w'); // a line across the first block's end
    const std::vector<std::string> files = {
        "",
        "\n",
        "1 2\r\n3 4\n\n5 6",                                  // CR LF, an empty line, no last line feed
        "1 2\n\r\n\r",                                         // a line of a lone CR, and one at the end
        std::string("a\0b c\n\0\nd", 9),                       // NUL bytes inside lines
        "1 K\xC3\xB6ln\n2 \xC2\xB5g/l\n",                      // UTF-8
        "1 K\xF6ln\n2 \xB5g/l\n",                              // the code page
        "\xEF\xBB\xBF" "x 1\n",                                // UTF-8 with its byte order mark
        "ascii first\nthen K\xC3\xB6ln\n",                     // the encoding told late
        "\xFF\xFE" "1\0 \0" "2\0\n\0",                         // UTF-16 (through the line reader)
        "\xFF" "1 2\n3 4\n",                                   // a code-page letter where a mark could be
        "1 2\n" + beyond_block + "\n3 4\n" + beyond_block,
    };
    quelmtest::TempDir dir;
    const std::string file = dir.file("d");
    for (const std::string& bytes : files)
        for (line_form form : {line_form::bytes, line_form::code_page}) {
            quelmtest::WriteFileBytes(file, bytes);
            EXPECT_EQ(read_by_blocks(file, form), read_by_lines(file, form))
                << bytes.substr(0, 40) << " as " << (form == line_form::bytes ? "bytes" : "code page");
        }
}

TEST(DataReading, LineBeyondTheLimitEndsWithTheLineReadersMessage)
{
    quelmtest::TempDir dir;
    const std::string file = dir.file("long");
    for (const std::string& tail : {std::string("xxxxxx\n"), std::string("xxxxxx"), std::string("xxxxx\r\n")}) {
        quelmtest::WriteFileBytes(file, "1 2\nxxxxx\n" + tail + "3 4\n");
        std::FILE* f = std::fopen(file.c_str(), "rb");
        text_source source("long");
        data_line_reader reader(f, source, line_form::bytes, 5);
        char* text = nullptr;
        size_t length = 0;
        ASSERT_TRUE(reader.next(text, length));
        ASSERT_TRUE(reader.next(text, length)); // exactly the limit
        EXPECT_STREQ(text, "xxxxx");
        try {
            reader.next(text, length);
            ADD_FAILURE() << tail;
        } catch (const fatal_error_exception& e) {
            EXPECT_STREQ(e.what(), "line 3 of long is longer than 5 bytes\n");
        }
        std::fclose(f);
    }
}

// A program that writes its rows into a pipe now and then has each row read when it arrives (the
// window's counter follows them), not once a block is full or the pipe closed.
TEST(DataReading, RowsOfAPipeAreReadAsTheyCome)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::FILE* rows = ::fdopen(ends[0], "r");
    std::promise<std::string> first;
    std::future<std::string> arrived = first.get_future();
    std::thread reading([&] {
        text_source source("pipe");
        data_line_reader reader(rows, source, line_form::bytes);
        char* text = nullptr;
        size_t length = 0;
        first.set_value(reader.next(text, length) ? std::string(text, length) : std::string("(end)"));
        while (reader.next(text, length)) {
        }
    });
    ASSERT_EQ(::write(ends[1], "1 2\n3", 5), 5);
    const bool in_time = arrived.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ::close(ends[1]); // ends the reading either way
    reading.join();
    std::fclose(rows);
    ASSERT_TRUE(in_time) << "the row waited for more of the pipe";
    EXPECT_EQ(arrived.get(), "1 2");
}

TEST(DataReading, RowsSplitAsTheWordSplitterSplitsThem)
{
    const std::vector<std::string> rows = {
        "1 2 3",
        "  \t1\t\t2  3  ",
        "'a b' \"c d\" `e f` g",
        "'it''s' x",
        "'unterminated y z",
        "x \"q",
        "a\rb\vc\fd",
        "''  \"\" e",
        "1 'a\r' 2",
        "",
        "   ",
        // fields longer than eight bytes, separators on each side of an eight-byte step, control
        // characters and letters beyond ASCII inside fields
        "abcdefgh ijklmnopq\trstuvwxyz0123456789 x",
        "1234567 12345678 123456789 1234567890123456 12345678901234567",
        "a\x01b\x1f" "cdefghij\x7f klm\x02nopqrs\x80tuv K\xC3\xB6ln",
        "        \t\t\t\t\t\t\t\tfield_after_sixteen_blanks_and_long  end",
        "0.1234 12.3456 99.0000 'quoted field with blanks' 5.5555 6.6666 7.7777 8.8888",
    };
    for (const std::string& row : rows) {
        std::string whole = row;
        std::vector<char*> all;
        split_fields(whole.data(), all, ' ', 0);
        for (size_t wanted = 1; wanted <= all.size() + 1; ++wanted) {
            std::string copy = row;
            std::vector<char*> some;
            std::vector<size_t> lengths;
            split_data_row(copy.data(), copy.size(), some, wanted, &lengths);
            ASSERT_EQ(some.size(), std::min(wanted, all.size())) << row << " wanted " << wanted;
            ASSERT_EQ(lengths.size(), some.size());
            for (size_t i = 0; i < some.size(); ++i) {
                EXPECT_STREQ(some[i], all[i]) << row << " field " << i;
                EXPECT_EQ(lengths[i], std::strlen(some[i])) << row << " field " << i;
            }
        }
    }
    // a row that holds a NUL ends there, as a C text would
    std::string with_nul("abcdefghijk lm\0nop qrs", 23);
    std::vector<char*> fields;
    split_data_row(with_nul.data(), with_nul.size(), fields, 10);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_STREQ(fields[1], "lm");
}

void expect_read_as_strtod(const char* text)
{
    char* end = nullptr;
    const double expected = c_strtod(text, &end);
    double value = -1;
    const NumberRead read = read_leading_number(text, value);
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << ": " << value << " for " << expected;
    EXPECT_EQ(read, end == text ? NumberRead::NotANumber
                                : (std::isinf(expected) ? NumberRead::OutOfRange : NumberRead::Ok))
        << text;
}

TEST(DataReading, NumbersAreTheDoublesOfTheCLibrary)
{
    for (const char* text : {"0", "-0", "+0", "1", "-3", "+4", ".5", "-.25", "+.75", "5.", "007", "1e3", "2E-2", "1e+2",
                             "1e", "1e+", "1.5e-", "3.14159265358979323846264338", "99999999999999999999",
                             "0.1", "0.30000000000000004", "2.2250738585072011e-308", "4.9e-324", "1e-400",
                             "1.7976931348623157e308", "1.8e308", "1e400", "-1e400", "0x1A", "0X1p3", "-0x10", "0x",
                             "12abc", "1.2.3", "1e5e5", "-", "+", ".", "abc", "", "nan", "inf", "--1", "+-1", " 1"})
        expect_read_as_strtod(text);
    // numbers as data files write them
    std::mt19937_64 random(57);
    std::uniform_real_distribution<double> spread(-1000, 1000);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        const int digits = static_cast<int>(random() % 18);
        const int exponent = static_cast<int>(random() % 600) - 300;
        if (i % 3 == 0)
            std::snprintf(text, sizeof text, "%.*f", digits % 8, spread(random));
        else if (i % 3 == 1)
            std::snprintf(text, sizeof text, "%.*e", digits, spread(random) * std::pow(10.0, exponent));
        else
            std::snprintf(text, sizeof text, "%.17g", spread(random) * std::pow(10.0, exponent / 10));
        expect_read_as_strtod(text);
    }
}

TEST(DataReading, ValuesAreWrittenAsPercentG)
{
    std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 1e-4, 1e-5, 0.0001234565, 123456, 123456.5, 999999.5,
                                  1e6, 9999995, 1e16, 1.5e300, 4.9e-324, 2.2250738585072014e-308, 100.0 / 3,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::nan(""), -std::nan("")};
    std::mt19937_64 random(57);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(std::round(static_cast<double>(bits % 2000000) - 1000000) / 1e4);
    }
    for (double value : values) {
        char text[kFormatGSize];
        const size_t length = format_g(value, text);
        EXPECT_EQ(std::string(text, length), format_double("%g", value)) << value;
        EXPECT_EQ(std::strlen(text), length);
    }
}

} // namespace
