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
#include <memory>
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

std::vector<line_read> read_by_blocks(const std::string& file, line_form form, const std::string& bytes)
{
    std::vector<line_read> lines;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    text_source source(file);
    data_line_reader reader(f, source, form);
    char* text = nullptr;
    size_t length = 0;
    while (reader.next(text, length)) {
        EXPECT_EQ(text[length], 0);
        // The room after the line may be read (the address checker tells of a byte that may not),
        // and a line of the block has room for a whole step of the splitter.
        volatile char touched = 0;
        for (size_t i = 1; i <= reader.room(); ++i)
            touched = text[length + i];
        static_cast<void>(touched);
        if (form == line_form::bytes && !(bytes.size() >= 1 && (bytes[0] == '\xFF' || bytes[0] == '\xFE')))
            EXPECT_GE(reader.room(), 63u);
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
            EXPECT_EQ(read_by_blocks(file, form, bytes), read_by_lines(file, form))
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

// Every way of splitting rows this processor has, the plain one first.
std::vector<row_split_way> row_split_ways()
{
    std::vector<row_split_way> ways = {row_split_way::plain};
    for (row_split_way way : {row_split_way::sse2, row_split_way::avx2})
        if (way <= widest_row_split_way())
            ways.push_back(way);
    return ways;
}

const char* way_name(row_split_way way)
{
    return way == row_split_way::plain ? "plain" : way == row_split_way::sse2 ? "sse2" : "avx2";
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
    for (row_split_way way : row_split_ways()) {
        SCOPED_TRACE(way_name(way));
        for (const std::string& row : rows) {
            std::string whole = row;
            std::vector<char*> all;
            split_fields(whole.data(), all, ' ', 0);
            for (size_t wanted = 1; wanted <= all.size() + 1; ++wanted) {
                std::string copy = row;
                std::vector<char*> some;
                std::vector<size_t> lengths;
                split_data_row(way, data_row{copy.data(), copy.size()}, some, wanted, &lengths);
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
        split_data_row(way, data_row{with_nul.data(), with_nul.size()}, fields, 10);
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_STREQ(fields[1], "lm");
    }
}

// A row split by each way of whole blocks, from its own buffer of exactly its bytes, its NUL and the
// room it is given after them (so that a read past them is an error of the address checker), as
// the plain way splits it: the same fields at the same places, of the same lengths, and the same
// bytes left in the buffer (the room's as they were).
void expect_split_as_plain(row_split_way way, const std::string& row, size_t wanted, size_t room)
{
    const auto split = [&row, wanted, room](row_split_way by, std::unique_ptr<char[]>& text, std::vector<size_t>& at,
                                            std::vector<size_t>& lengths) {
        text = std::make_unique<char[]>(row.size() + 1 + room);
        std::memcpy(text.get(), row.data(), row.size());
        for (size_t i = 0; i < room; ++i)
            text[row.size() + 1 + i] = " a\t'\0b"[i % 6]; // what a split must not take for the row's
        std::vector<char*> fields;
        split_data_row(by, data_row{text.get(), row.size(), by == row_split_way::plain ? 0 : room}, fields, wanted,
                       &lengths);
        at.clear();
        for (char* field : fields)
            at.push_back(static_cast<size_t>(field - text.get()));
    };
    std::unique_ptr<char[]> plain_text, way_text;
    std::vector<size_t> plain_at, way_at, plain_lengths, way_lengths;
    split(row_split_way::plain, plain_text, plain_at, plain_lengths);
    split(way, way_text, way_at, way_lengths);
    const auto shown = [&] {
        std::string text;
        for (unsigned char c : row)
            text += c >= 0x20 && c < 0x7f ? std::string(1, char(c)) : "\\x" + std::to_string(c);
        return std::string(way_name(way)) + " \"" + text + "\" wanted " + std::to_string(wanted) + " room " +
               std::to_string(room);
    };
    EXPECT_EQ(way_at, plain_at) << shown();
    EXPECT_EQ(way_lengths, plain_lengths) << shown();
    EXPECT_EQ(std::memcmp(way_text.get(), plain_text.get(), row.size() + 1 + room), 0) << shown();
}

TEST(DataReading, BlockWaysSplitAsThePlainWay)
{
    std::vector<std::string> rows = {
        "",
        " ",
        "\t",
        "x",
        "one_field_longer_than_a_block_of_thirty_two_bytes",
        "  \t 1 \t\t 2   3 \t ",
        "\t\tlead and trail  \t",
        "a\rb c\r",
        "\r",
        "a\vb\fc\nd\te f",
        // bytes beside the five control characters that are white space, and beyond ASCII
        "a\x08" "b \x0e c\x1f\x7f \x80\xff\xa0 K\xc3\xb6ln \x01",
        // quotes that begin a field (in the first block, across one, at its last byte) and that
        // stand inside one
        "'a b' \"c d\" `e f` g",
        "x y 'it''s' z",
        "1234567890123456789012345678901 'quoted across the block' after",
        "123456789012345 \"at the sixteenth byte\" after",
        "a'b c\"d e`f 'open to the end",
        "'' \"\" `` w",
        "x \"q",
        // a NUL inside the row, in a field, between fields and in each of the first blocks
        std::string("ab\0cd ef", 9),
        std::string("ab \0 cd", 7),
        std::string("0123456789012345678901234567890123456789 x\0 y", 46),
        std::string("\0", 1),
    };
    // Fields and blanks across every place of a 16-, 32- and 64-byte block, at the row's end and short of it.
    for (size_t lead = 0; lead <= 65; ++lead)
        for (size_t width : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65}) {
            const std::string field(width, 'w');
            rows.push_back(std::string(lead, ' ') + field + " " + field + "\t" + field);
            rows.push_back(std::string(lead, 'v') + "  " + field + "  ");
        }
    // Rows made at random of the bytes that matter most, in runs, up to a few blocks long.
    std::mt19937 random(20261216);
    const std::string bytes = std::string("abcdefghij0123456789.-  \t\r\v\f\n'\"`\x01\x08\x0e\x1f\xe9") + std::string(1, '\0');
    for (int n = 0; n < 3000; ++n) {
        std::string row;
        const size_t length = random() % 100;
        while (row.size() < length) {
            // NUL bytes and quotes seldom (a row that ends early or goes the plain way early tells little)
            char c = bytes[random() % bytes.size()];
            if ((c == '\0' || c == '\'' || c == '"' || c == '`') && random() % 8 != 0)
                c = 'q';
            row.append(1 + random() % 6, c);
        }
        rows.push_back(row.substr(0, length));
    }
    for (row_split_way way : row_split_ways()) {
        if (way == row_split_way::plain)
            continue;
        for (const std::string& row : rows) {
            std::string whole(row.c_str()); // (the row ends at a NUL)
            std::vector<char*> all;
            split_fields(whole.data(), all, ' ', 0);
            // no room after the row, room for part of a step, and room for a whole one
            for (size_t room : {0, 20, 63}) {
                for (size_t wanted = 1; wanted <= all.size() + 1; ++wanted)
                    expect_split_as_plain(way, row, wanted, room);
                expect_split_as_plain(way, row, 1000000, room);
            }
        }
    }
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
