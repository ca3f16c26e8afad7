// The routines rowsift and plotwell share: word splitting, options and flags, file names
// with environment parts, number tests and the two ways a fatal message is shown.
#include "common/runtime/shared_routines.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

#include <cstdlib>

namespace {

// One row of the table: the input, how to split it and the exact fields expected. A maximum of 0
// means no limit.
struct split_case {
    const char* text;
    char separator;
    int maximum;
    std::vector<std::string> words;
};

class SplitFields : public ::testing::TestWithParam<split_case> {};

// The row's text is a literal, so this goes through the overload that returns strings, not the one
// that splits its buffer in place. Comparing whole vectors catches a missing or extra field as
// well as a wrong one.
TEST_P(SplitFields, GivesTheWords)
{
    const split_case& c = GetParam();
    EXPECT_EQ(split_fields(c.text, c.separator, c.maximum), c.words) << c.text;
}

// With a comma as separator a blank is ordinary text: "1,,2, 3," gives "1", "2" and " 3". The
// double comma counts as one separator, and the comma at the end adds no empty field.
INSTANTIATE_TEST_SUITE_P(Table, SplitFields, ::testing::Values(
    split_case{"set.txt -o 'C:\\My Data\\out.txt' -xy", ' ', 300, {"set.txt", "-o", "C:\\My Data\\out.txt", "-xy"}},
    split_case{"  a \t b\r\n c\v", ' ', 0, {"a", "b", "c"}},
    split_case{"\"two words\" `back quoted` 'single'", ' ', 0, {"two words", "back quoted", "single"}},
    split_case{"'it''s here' x", ' ', 0, {"it's here", "x"}},   // doubled quote: one quote
    split_case{"'open to the end", ' ', 0, {"open to the end"}},
    split_case{"a b c d e", ' ', 3, {"a", "b", "c"}},            // the rest is ignored
    split_case{"1,,2, 3,", ',', 0, {"1", "2", " 3"}},
    split_case{"1,2\n3", ',', 0, {"1", "2", "3"}},              // a line feed always separates
    split_case{"", ' ', 0, {}}));

TEST(SharedRoutines, OptionArgumentsAreTakenOut)
{
    std::vector<std::string> words = {"set.txt", "-o", "out.txt", "-xy"};
    std::string value;
    EXPECT_EQ(take_option_argument(value, words, "-o"), 2);
    EXPECT_EQ(value, "out.txt");
    EXPECT_EQ(words, (std::vector<std::string>{"set.txt", "-xy"}));
    // An absent option must still clear value, which holds "out.txt" from the call before, and
    // must leave both words in place.
    EXPECT_EQ(take_option_argument(value, words, "-s"), 2);
    EXPECT_EQ(value, "");
    words.push_back("-s");
    // No word follows "-s", so only the option itself goes and the count falls from 3 to 2.
    EXPECT_EQ(take_option_argument(value, words, "-s"), 2);   // last word: empty value
    EXPECT_EQ(value, "");
}

// With the letters "xy", x is at position 1 and sets bit 2 - 1 = 1 (value 2), and y at position 2
// sets bit 0 (value 1). Both give 3 in either order.
TEST(SharedRoutines, FlagLettersSetBitsFromTheRight)
{
    struct flag_case {
        std::vector<std::string> words;
        unsigned mask;
        std::string unknown;
    };
    for (const flag_case& c : std::vector<flag_case>{
             {{"-x"}, 2, ""}, {{"-y"}, 1, ""}, {{"-xy"}, 3, ""}, {{"-yx", "set"}, 3, ""}, {{"-q"}, 0, "q"},
             {{"-xq"}, 2, "q"}}) {
        // The call removes words from its list, so it gets a copy; the row's own first word is
        // still needed to label a failure.
        std::vector<std::string> words = c.words;
        // A start value other than 0 shows that the call sets the mask afresh: "-q" must end with
        // 0, not 99.
        unsigned mask = 99;
        std::string unknown;
        // This handler records the letter and returns instead of ending the program, so the mask
        // can be checked after an unknown letter: "-xq" keeps the 2 from x.
        collect_flag_letters(mask, words, "xy", [&](char letter) { unknown += letter; });
        EXPECT_EQ(mask, c.mask) << c.words[0];
        EXPECT_EQ(unknown, c.unknown) << c.words[0];
        for (const std::string& w : words)
            EXPECT_NE(w[0], '-');
    }
}

TEST(SharedRoutines, EnvironmentPartsOfFileNames)
{
    setenv("ROWSIFT_TEST_HOME", "/home/a", 1);
    EXPECT_EQ(expand_environment_path("$ROWSIFT_TEST_HOME/data.set"), "/home/a/data.set");
    // The name ends at the second backslash. The first one becomes '/' and the value brings its
    // own leading '/', so the result has two in a row; they are not merged.
    EXPECT_EQ(expand_environment_path("dir\\$ROWSIFT_TEST_HOME\\x"), "dir//home/a/x");
    EXPECT_EQ(expand_environment_path("plain/name.txt"), "plain/name.txt");
    // The variable could be inherited from the shell that runs the tests, so it is removed before
    // the failure is expected.
    unsetenv("ROWSIFT_TEST_UNSET");
    try {
        expand_environment_path("$ROWSIFT_TEST_UNSET/x");
        FAIL();
    } catch (const fatal_error_exception& e) {
        EXPECT_STREQ(e.what(), "Environment setting 'ROWSIFT_TEST_UNSET' is not set!");
    }
}

TEST(SharedRoutines, NumberTests)
{
    const shared_context rowsift;
    for (const char* yes : {"1", "0.5", ".5", "-3", "+3", "-.5", "+.5", "5abc", "1e5"})
        EXPECT_TRUE(is_number(rowsift, yes)) << yes;
    for (const char* no : {"", "abc", ".", "-", "-.", " 1", "e5", "..5"})
        EXPECT_FALSE(is_number(rowsift, no)) << no;
    const shared_context plotwell{shared_variant::plotwell};
    EXPECT_TRUE(is_number(plotwell, "  1"));      // plotwell skips leading blanks
    // Unlike is_number, which looks only at the start and accepts "5abc", is_integer needs digits
    // throughout, so "12a" fails.
    EXPECT_TRUE(is_integer("0123"));
    EXPECT_FALSE(is_integer("12a"));
    EXPECT_FALSE(is_integer(""));
    // "ca" starts at offset 2, reported as 3, which leaves 0 free to mean absent.
    EXPECT_EQ(find_substring("abcabc", "ca"), 3);
    EXPECT_EQ(find_substring("abc", "x"), 0);
    EXPECT_EQ(char_position('c', "abc"), 3);
    std::string t = "mixed Case 1";
    to_upper_string(t);
    EXPECT_EQ(t, "MIXED CASE 1");
}

// Patterns short and long, found at the start, inside, at the end or not at all, in texts of
// repeated letters where a pattern almost matches everywhere; the judge is the plain search of
// the standard library.
TEST(SharedRoutines, TextSearchFindsTheFirstPlaceOfAnyPattern)
{
    auto repeat = [](const std::string& piece, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string periodic = repeat("ab", 5000);
    // An empty pattern counts as found at offset 0. In the row marked as found at the end, the
    // text has 10002 characters and the pattern 4002, so the only match is at offset 6000.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abcabc", "ca"}, {"abc", "x"}, {"abc", ""}, {"", "a"}, {"abc", "abc"}, {"abc", "abcd"},
        {periodic, repeat("ab", 40) + "ba"},          // short: not found
        {periodic, repeat("ab", 2000) + "ba"},        // long: not found
        {periodic + "a", repeat("ab", 2000) + "a"},   // long: found from the start
        {periodic + "ba", repeat("ab", 2000) + "ba"}, // long: found at the end
        {std::string(20000, 'a'), std::string(300, 'a') + "b"},
        {std::string(20000, 'a') + "b", std::string(9999, 'a') + "b"},
        {"x " + repeat("K\xC3\xB6ln ", 30), repeat("K\xC3\xB6ln ", 20)},
    };
    for (const auto& [text, pattern] : cases) {
        const size_t expected = text.find(pattern);
        EXPECT_EQ(find_text(text, pattern), expected) << text.size() << " " << pattern.size();
        EXPECT_EQ(text_contains(text.c_str(), pattern), expected != std::string::npos) << text.size() << " "
                                                                                        << pattern.size();
        // The same place counted from 1: offset 6000 becomes 6001, and npos becomes 0.
        EXPECT_EQ(find_substring(text, pattern), expected == std::string::npos ? 0 : static_cast<int>(expected) + 1);
    }
}

TEST(SharedRoutines, FatalTextsLongerThan34CharactersAreShownTwice)
{
    std::vector<std::string> shown;
    shared_context context;
    // Both boxes append to one list, so the comparison checks their order as well as their texts.
    context.message_handler = [&](const std::string& text) { shown.push_back("Message: " + text); };
    auto exit_box = [&](const std::string& text) { shown.push_back("Exit: " + text); };
    report_fatal_error(context, "Cannot open x.txt!", exit_box);
    EXPECT_EQ(shown, (std::vector<std::string>{"Exit: Cannot open x.txt!"}));
    shown.clear();
    // 35 is the shortest length that goes to the message box first.
    const std::string long_text(35, 'x');
    report_fatal_error(context, long_text, exit_box);
    EXPECT_EQ(shown, (std::vector<std::string>{"Message: " + long_text, "Exit: Fatal error!"}));
}

TEST(SharedRoutines, OpeningFilesInBothVariants)
{
    quelmtest::TempDir dir;
    quelmtest::WriteFileBytes(dir.file("here.set"), "x\n");
    shared_context rowsift;
    try {
        open_file_or_fail(rowsift, dir.file("missing.set"), "r");
        FAIL();
    } catch (const fatal_error_exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open " + dir.file("missing.set") + "!");
    }
    shared_context plotwell{shared_variant::plotwell, dir.str()};
    std::FILE* f = open_file_or_fail(plotwell, "here.set", "r");   // found in the settings folder
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    try {
        open_file_or_fail(plotwell, "missing.set", "r");
        FAIL();
    } catch (const fatal_error_exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open missing.set\n");
    }
    // plotwell's search without failing: no "$NAME" expansion, and an empty name is not the folder
    EXPECT_EQ(open_file_if_present(plotwell, "missing.set", "r"), nullptr);
    EXPECT_EQ(open_file_if_present(plotwell, "", "r"), nullptr);
    // The message keeps "$HOME" as written but shows '/' for the backslash: plotwell converts
    // separators without expanding names.
    try {
        open_file_or_fail(plotwell, "$HOME\\x.set", "r");
        FAIL();
    } catch (const fatal_error_exception& e) {
        EXPECT_STREQ(e.what(), "Cannot open $HOME/x.set\n");
    }
    // rowsift does not look in the settings folder
    rowsift.settings_folder = dir.str();
    // The folder does hold here.set, and plotwell opened it by this name above, so null here comes
    // from the variant and not from a missing file.
    EXPECT_EQ(open_file_if_present(rowsift, "here.set", "r"), nullptr);
}

// A FIFO as a file: read once its writer comes; one that nobody writes is not opened, at the
// deadline (shortened here), instead of waiting without end.
TEST(SharedRoutines, AFifoIsReadFromItsWriterOrRefusedAtTheDeadline)
{
    quelmtest::TempDir dir;
    const std::string fifo = dir.file("pipe.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The deadline is one variable for the whole process, so its value is kept to be put back for
    // later tests.
    const auto saved = fifo_writer_deadline;
    fifo_writer_deadline = std::chrono::milliseconds(300);
    shared_context rowsift;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open_file_if_present(rowsift, fifo, "r"), nullptr);
    // The bound lies well above the 300 ms deadline, to allow for a slow machine, and below the
    // usual 10 seconds, so it also shows that the shortened value was used.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The writer's thread may be slow to start, so the second read gets a long deadline again.
    fifo_writer_deadline = std::chrono::milliseconds(10000);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // thread; on this one it would wait forever for the read below.
    std::thread writer([&] {
        std::FILE* out = std::fopen(fifo.c_str(), "w");
        std::fputs("1 2\n", out);
        std::fclose(out);
    });
    std::FILE* in = open_file_if_present(rowsift, fifo, "r");
    ASSERT_NE(in, nullptr);
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "1 2\n");
    std::fclose(in);
    // The thread uses fifo by reference and must end before that string goes out of scope.
    writer.join();
    fifo_writer_deadline = saved;
}

// %g and %G keep six significant digits, so 1.23456789 becomes 1.23457. 1e20 needs more digits
// than that and takes the exponent form. Reading "2.5e1xyz" stops at the x and gives 25.
TEST(SharedRoutines, NumbersAreWrittenInTheCLocale)
{
    EXPECT_EQ(format_double("%g", 0.5), "0.5");
    EXPECT_EQ(format_double("%G", 1.23456789), "1.23457");
    EXPECT_EQ(format_double("%G", 1e20), "1E+20");
    EXPECT_DOUBLE_EQ(c_strtod("2.5e1xyz"), 25);
    EXPECT_EQ(format_text("%s %d", "a", 3), "a 3");
}

} // namespace
