// Each fast way of the program gives the bytes of its plain way (QUELM_PLAIN_PATHS=1), which is
// the reference: the real program runs every case both ways. The cases are the shapes where the
// fast ways start, stop or go on: lines of one data file that take every row (their rows go
// straight into the table) until a row that some take and others do not, at the first row, in the
// middle and at the last; rows too short for a line; lines with and without an x column; several
// data files; whole-line and field conditions; more rows than memory keeps.
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"

#include "rowsift/tests/program_run.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct path_run {
    int status = -1;
    std::string output, standard_error;
};

path_run run_rowsift(const quelmtest::TempDir& dir, bool plain, bool batch, const std::string& kernel_path = "")
{
    const rowsift_test::program_run run =
        rowsift_test::run_program(ROWSIFT_EXE, {"set.txt", "-o", "out.txt"}, dir.str(),
                                  {"", plain, RLIM_INFINITY, batch, kernel_path});
    return {run.status, quelmtest::ReadFileBytes(dir.file("out.txt")), run.standard_error};
}

struct path_case {
    const char* name;
    std::string data;
    std::string settings; // "D" is the data file a.txt; b.txt is a second one
};

TEST(FastAndPlainPaths, EveryCaseGivesThePlainWaysTable)
{
    std::string many;
    for (int r = 1; r <= 40000; ++r)
        many += std::to_string(r) + " " + std::to_string(r % 13) + " w" + std::to_string(r % 7) + "\n";
    // Rows that hold a text somewhere on the line, over several of the reader's blocks: lines with
    // it one in 89, a carriage return before some line feeds, empty lines, a NUL before the text (the
    // line's text ends there), a number too large on a line far down (its warning names the line) and
    // a last line without its line feed.
    std::string sparse;
    for (int r = 1; r <= 12000; ++r) {
        sparse += std::to_string(r) + " " + (r == 8989 ? "1e999" : std::to_string(r % 11)) + " w";
        sparse += r % 178 == 0 ? "ocholongerword" : r % 89 == 0 ? "ocho" : r == 5000 ? std::string("x\0cho", 5) : "ord";
        sparse += r % 3 == 0 ? "\r\n" : r % 1000 == 0 ? "\n\n" : "\n";
    }
    sparse += "12001 4 cho";
    // Fields copied as they are, of every length about a block of 32 bytes, the last row without its
    // line feed (its fields end at the end of what was read).
    std::string widths;
    for (size_t r = 0; r < 40; ++r) {
        for (size_t width : {r, 31 - r % 3, 32 + r % 2, 33 + r, 1 + r % 5})
            widths += std::string(std::max<size_t>(width, 1), static_cast<char>('a' + r % 26)) + (r % 2 ? "\t" : "  ");
        widths += r == 39 ? "" : r % 3 ? "\n" : "\r\n";
    }
    const std::vector<path_case> cases = {
        {"all lines take every row", "1 2 3\n4 5 6\n7 8 9\n", "a.txt 1 2\na.txt ! 3\na.txt 2 $1*2\n"},
        {"they part at the first row", "1 2\n3 4 5\n", "a.txt 1 2\na.txt 1 3\n"},
        {"they part in the middle", "1 2 3\n4 5 6\n7 8\n9 10 11\n", "a.txt 1 2\na.txt ! 3\na.txt 3 1\n"},
        {"they part at the last row", "1 2 3\n4 5 6\n7 8\n", "a.txt ! 3\na.txt 1 2\n"},
        {"no line takes some rows", "1 2 3\nx\n4 5 6\n", "a.txt 1 3\na.txt ! 2\n"},
        {"conditions", "1 2 abc\n2 3 abd\n3 4 abc\n4 5 xyz\n", "a.txt 1 2 3 abc\na.txt 1 2 0 ab\na.txt ! 1 2 +2\n"},
        {"a carriage return that ends a quoted field", "1 '2\r'\n3 4\n", "a.txt 1 2\na.txt ! 1\n"},
        {"two data files", "1 2\n3 4\n", "a.txt 1 2\nb.txt 1 2\na.txt ! 2\n"},
        {"long and short fields copied", widths, "a.txt 1 2\na.txt ! 3\na.txt 4 5\n"},
        {"more rows than memory keeps", many, "a.txt 1 2\na.txt ! 3\na.txt 1 $2*3 2 -5\na.txt 2 1\n"},
        {"one line", many, "a.txt 3 1 2 =4\n"},
        {"a text on the whole line, rows far apart", sparse, "a.txt 1 $2*1 0 cho\n"},
        {"two texts on the whole line", sparse, "a.txt 1 2 0 8 0 cho\n"},
        {"a long text on the whole line", sparse, "a.txt 1 2 0 ocholongerword\n"},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        quelmtest::TempDir dir;
        quelmtest::WriteFileBytes(dir.file("a.txt"), c.data);
        quelmtest::WriteFileBytes(dir.file("b.txt"), "5 6\n");
        quelmtest::WriteFileBytes(dir.file("set.txt"), c.settings);
        const path_run plain = run_rowsift(dir, true, false);
        ASSERT_EQ(plain.status, 0) << plain.standard_error;
        EXPECT_FALSE(plain.output.empty());
        // the fast ways run as in batch use too, where the selection has the program's one thread,
        // and with the 16-byte registers alone
        for (const auto& [batch, kernel_path] : {std::pair{false, ""}, std::pair{true, ""}, std::pair{true, "sse2"}}) {
            const path_run fast = run_rowsift(dir, false, batch, kernel_path);
            ASSERT_EQ(fast.status, 0) << fast.standard_error;
            EXPECT_EQ(fast.standard_error, plain.standard_error);
            EXPECT_TRUE(fast.output == plain.output) << (batch ? "batch " : "") << kernel_path << " fast:\n"
                                                     << fast.output.substr(0, 400) << "plain:\n"
                                                     << plain.output.substr(0, 400);
        }
    }
}

} // namespace
