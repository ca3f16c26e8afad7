// The selection engine in process: conditions, plotwell's variant (prepared lines, four
// condition pairs, detection prefixes, progress), output only on success, no temporary
// files left behind.
#include "rowsift/row_selection.h"
#include "common/runtime/shared_routines.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Fixture that gives a test two fresh folders, one for its settings, data and output and one for
// the selection's temporary files. A test writes its data, takes a data_selection_setup from
// setup(), changes what it needs in it, hands it to a run and compares output() with the expected
// table. Data files are named either by path(), or by bare names that resolve only while the
// test's folder is the current one.
class RowSelection : public ::testing::Test {
protected:

    // The settings always go to set.txt and the table to out.txt, so a second call overwrites the
    // first settings. Variant, skip text and callbacks have to be set on the returned object
    // before it is moved into a run.
    data_selection_setup setup(const std::string& settings)
    {
        quelmtest::WriteFileBytes(dir.file("set.txt"), settings);
        data_selection_setup s;
        s.settings = std::fopen(dir.file("set.txt").c_str(), "r");
        s.output_path = dir.file("out.txt");
        s.temp_folder = temp.str();
        return s;
    }
    std::string path(const std::string& name) const { return dir.file(name); }
    void write(const std::string& name, const std::string& bytes) { quelmtest::WriteFileBytes(dir.file(name), bytes); }
    std::string output() const { return quelmtest::ReadFileBytes(dir.file("out.txt")); }
    // Runs the selection in the test's folder, where the settings' relative data file names are.
    void run_here(data_selection_setup s)
    {
        // The current folder belongs to the whole process, so it is put back on both ways out.
        // Otherwise a failing run would leave later tests in a folder that belongs to this one.
        const fs::path previous = fs::current_path();
        fs::current_path(dir.path());
        try {
            run_data_selection(std::move(s));
        } catch (...) {
            fs::current_path(previous);
            // The exception goes on to the caller, because the tests of fatal messages catch it
            // outside this method.
            throw;
        }
        fs::current_path(previous);
    }

    quelmtest::TempDir dir;
    // Kept apart from dir, so that a test can ask for an empty folder after a run without listing
    // its own files.
    quelmtest::TempDir temp;
};

TEST_F(RowSelection, ConditionKindsOnOneField)
{
    struct condition_case {
        const char* text;
        const char* field;
        bool holds;
    };
    // A leading backslash makes the rest plain text: the C++ text "\\+1" is \+1 and takes the
    // field "+1" but not "1". Numeric conditions use the number a field begins with, so "=-5"
    // takes "-5x", while "x-5" and "abc" have none and fail. "%" works on the whole part: 4.5
    // counts as 4 and is divisible by 2, 3.9 counts as 3 and is not.
    const std::vector<condition_case> cases = {
        {"\\+1", "+1", true},  {"\\+1", "1", false},  {"!a", "b", true},     {"!a", "a", false},
        {"?ell", "hello", true}, {"?x", "hello", false}, {"-5", "4.9", true},  {"-5", "5", false},
        {"-5", "abc", false},  {"-=5", "5", true},     {"+5", "5.1", true},   {"+=5", "5", true},
        {"+=5", "4", false},   {"=-5", "-5.0", true},  {"=-5", "-5x", true},  {"=-5", "x-5", false},
        {"%2", "4.5", true},   {"%2", "3.9", false},   {"%2", "-4", true},    {"%-1", "7", true},
        {"%0", "0", true},     {"%0", "0.0", false},   {"abc", "abc", true},  {"abc", "abcd", false},
    };
    for (const condition_case& c : cases) {
        // The column number plays no part here, since the field is passed in directly and the row
        // is left empty.
        selection_condition condition = make_condition(3, c.text);
        EXPECT_EQ(test_condition(condition, c.field, ""), c.holds) << c.text << " on " << c.field;
    }
    // Column 0 tests the row instead of a field. The question mark then belongs to the text looked
    // for: the row with "?ERR" holds and the one with plain "ERR" does not.
    selection_condition whole = make_condition(0, "?ERR");
    EXPECT_TRUE(test_condition(whole, "", "1 2 ?ERR here"));
    EXPECT_FALSE(test_condition(whole, "", "1 2 ERR here"));
}

TEST_F(RowSelection, OutputOnlyWhenTheSelectionSucceeds)
{
    // The first settings line is valid and the second has a broken expression, so the failure must
    // also discard what the good line would have given.
    write("d.txt", "1 2\n3 x\n");
    auto s = setup(path("d.txt") + " 1 2\n" + path("d.txt") + " 1 $2*\n");
    s.skip_string = "*";
    try {
        run_data_selection(std::move(s));
        FAIL();
    } catch (const fatal_error_exception& e) {
        EXPECT_STREQ(e.what(), "$2*: syntax error\n"); // the expression as written
    }
    EXPECT_FALSE(fs::exists(path("out.txt")));
    EXPECT_TRUE(fs::is_empty(temp.path()));
    // Looks for leftovers under another name: the test itself made just d.txt and set.txt, so a
    // half-made output with a different extension shows up here.
    for (const auto& f : fs::directory_iterator(dir.path()))
        EXPECT_EQ(f.path().extension(), ".txt") << f.path();
}

TEST_F(RowSelection, GroupsReadEachFileOnceAndKeepSettingsOrder)
{
    write("a.txt", "1 10\r\n2 20\r\n3 30\r\n");
    write("b.txt", "7 70\n");
    // The "!" line gives one output column, its y, and the other two give x and y, which makes
    // five columns. The third line takes the rows of a.txt whose second field is above 15, that is
    // 2 and 3.
    auto s = setup("a.txt 1 2\nb.txt ! 2\na.txt 1 2 2 +15\n");
    data_selection selection(std::move(s));
    selection.read_selection_settings();
    EXPECT_EQ(selection.data_file_names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Groups count from 1: the third settings line names a.txt again and so shares group 1 with
    // the first.
    EXPECT_EQ(selection.entries()[2].group, 1);
    // names are relative to the current folder: run there
    fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    // The three steps depend on each other: the settings name the files and conditions, selecting
    // collects the rows, and merging writes the table. Lines with fewer rows than the longest are
    // filled with "-", as b.txt is after its single row.
    selection.select_rows();
    selection.merge_output_columns();
    fs::current_path(previous);
    EXPECT_EQ(output(), "1\t10\t70\t2\t20\n2\t20\t-\t3\t30\n3\t30\t-\t-\t-\n");
    EXPECT_EQ(selection.largest_rows(), 3);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Two selections alive at once each sum from 0 in their own variables.
TEST_F(RowSelection, SelectionsKeepTheirOwnVariables)
{
    write("d.txt", "1\n2\n3\n");
    // Both selections are alive together, so they need settings and output names of their own,
    // which setup() does not give.
    auto make = [&](const std::string& name, const std::string& settings) {
        write(name + ".set", settings);
        data_selection_setup s;
        s.settings = std::fopen(path(name + ".set").c_str(), "r");
        s.output_path = path(name + ".out");
        s.temp_folder = temp.str();
        return s;
    };
    data_selection first(make("first", path("d.txt") + " 1 S=S+$1\n"));
    data_selection second(make("second", path("d.txt") + " 1 S=S+$1*10\n"));
    first.read_selection_settings();
    second.read_selection_settings();
    // The first selection ends with S at 6 before the second reads a row. Were S shared, the
    // second would start with 6+10=16 instead of 10.
    first.select_rows();
    second.select_rows();
    first.merge_output_columns();
    second.merge_output_columns();
    EXPECT_EQ(quelmtest::ReadFileBytes(path("first.out")), "1\t1\n2\t3\n3\t6\n");
    EXPECT_EQ(quelmtest::ReadFileBytes(path("second.out")), "1\t10\n2\t30\n3\t60\n");
}

TEST_F(RowSelection, ProgressReportsRowsAndBytes)
{
    write("d.txt", "* head\n1 5\n2 6\n");
    auto s = setup(path("d.txt") + " 1 2\n" + path("d.txt") + " 1 2 2 +5\n");
    std::vector<selection_progress> seen;
    s.on_row_accepted = [&](const selection_progress& p) { seen.push_back(p); };
    EXPECT_EQ(run_data_selection(std::move(s)), 1);
    // Three reports come from two data rows: the first settings line accepts both, the second only
    // "2 6", because 5 is not above 5.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].bytes_read, 7 + 4);  // "* head" and "1 5", each with its line end
    EXPECT_TRUE(seen[0].largest_raised);
    // The last report is the second settings line's first row. The first line had already reached
    // two rows, so the largest count stays at 2 and is not raised.
    EXPECT_EQ(seen[2].line_rows, 1);
    EXPECT_EQ(seen[2].largest_rows, 2);
    EXPECT_FALSE(seen[2].largest_raised);
}

TEST_F(RowSelection, PlotwellVariant)
{
    write("d.txt", "1 <0.5 a b c d e\n2 >3 a b c d e\n3 2 a b c d x\n* skipped row\n");
    // A prepared line: "*"-lines are not skipped here; the fifth condition pair is ignored.
    auto s = setup(path("d.txt") + " 1 $2*2 3 a 4 b 5 c 6 d 7 e\n" + path("d.txt") + " 1 2\n");
    // The variant stands in two places, the setup and its shared context, and the plotwell tests
    // set both.
    s.variant = selection_variant::plotwell;
    s.context.variant = shared_variant::plotwell;
    s.detection_given = true;
    // A value with a detection prefix is multiplied by one of these factors before the expression
    // uses it: "<0.5" becomes 0.5*0.5=0.25 and $2*2 gives 0.5; ">3" becomes 3*2=6 and gives 12.
    s.detection_below = 0.5;
    s.detection_above = 2;
    EXPECT_EQ(run_data_selection(std::move(s)), 1);
    // Row 3 has "x" in column 7, where the fifth pair asks for "e", and is still taken. A plain y
    // column keeps the prefix as written, so the factors act on expressions alone.
    EXPECT_EQ(output(), "1\t0.5\t1\t<0.5\n2\t12\t2\t>3\n3\t4\t3\t2\n");
}

TEST_F(RowSelection, PlotwellEmptyLineIsAnError)
{
    auto s = setup("x 1 2\n\n");
    s.variant = selection_variant::plotwell;
    s.context.variant = shared_variant::plotwell;
    EXPECT_THROW(run_data_selection(std::move(s)), fatal_error_exception);
}

TEST_F(RowSelection, FatalSettings)
{
    struct fatal_case {
        const char* settings;
        const char* message;
    };
    for (const fatal_case& c : std::vector<fatal_case>{
             {"d 1 2 3\n", "number of columns in rowsift settings file must be uneven\n"},
             {"d 1 2 3 a 4 b 5 c 6 d 7 e 8\n", "number of columns in rowsift settings file must be uneven\n"},
             {"* x\nd 1 2\nd 1 2 3 a -1 b\n", "column 6 in line 2 of rowsift settings file must contain a number\n"},
             {"d 1 0\n", "y column in line 1 of rowsift settings file must not be 0\n"},
             // Column numbers past the int range: a message, never a number cut to fit.
             {"d 1 2147483648\n", "y column in line 1 of rowsift settings file is out of range: 2147483648\n"},
             {"* x\nd 99999999999999999999 2\n",
              "x column in line 1 of rowsift settings file is out of range: 99999999999999999999\n"},
             {"d 1 2\nd 18446744073709551616 2\n",
              "x column in line 2 of rowsift settings file is out of range: 18446744073709551616\n"},
             {"d 1 2 2147483648 a\n", "column 4 in line 1 of rowsift settings file is out of range: 2147483648\n"},
             {"d 1 2 4294967297.5 a\n",
              "column 4 in line 1 of rowsift settings file is out of range: 4294967297.5\n"},
             {"d 1 2 1 %99999999999999999999\n",
              "column 5 in line 1 of rowsift settings file is out of range: %99999999999999999999\n"},
         }) {
        auto s = setup(c.settings);
        try {
            run_data_selection(std::move(s));
            // Records the failure and lets the loop go on to the remaining cases, where FAIL would
            // leave the test.
            ADD_FAILURE() << c.settings;
        } catch (const fatal_error_exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.settings;
        }
        EXPECT_FALSE(fs::exists(path("out.txt")));
    }
}

TEST_F(RowSelection, DataLinesPassOverEmptyAndSkippedRows)
{
    write("d.txt", "\r\n* note\n*\n1 2\r\n\n3 4");
    std::FILE* f = std::fopen(path("d.txt").c_str(), "r");
    std::string line;
    ASSERT_TRUE(read_data_line(f, line, "*"));
    EXPECT_EQ(line, "1 2");
    ASSERT_TRUE(read_data_line(f, line, "*"));
    EXPECT_EQ(line, "3 4");              // a last line without its end
    EXPECT_FALSE(read_data_line(f, line, "*"));
    // rewind also clears the end-of-file state that the last read left on the stream.
    std::rewind(f);
    ASSERT_TRUE(read_data_line(f, line, ""));
    EXPECT_EQ(line, "* note");
    std::fclose(f);
}

TEST_F(RowSelection, LargestColumnNumberReadsNothingOutsideTheRow)
{
    // condition columns read as the number they begin with ("-.2" and "+.5" as 0: the whole row)
    for (const char* column : {"-.2", "+.5", "-0", " 0x3"}) {
        // Only the settings are read, so the data file need not exist yet.
        data_selection selection(setup(std::string("d 1 2 ") + column + " 4\n"));
        selection.read_selection_settings();
        ASSERT_EQ(selection.entries().size(), 1u) << column;
        EXPECT_EQ(selection.entries()[0].conditions.at(0).column, 0) << column;
    }
    write("d", "1 2 3\n4 5 6\n");
    // The largest int stands in turn as y, as x and as condition column. No row has such a field,
    // so these three lines take nothing and their six columns are filled with "-", while the last
    // line still gives both rows.
    run_here(setup("d 1 2147483647\nd 2147483647 2\nd 1 2 2147483647 x\nd 1 3\n"));
    EXPECT_EQ(output(), "-\t-\t-\t-\t-\t-\t1\t3\n-\t-\t-\t-\t-\t-\t4\t6\n");
}

// One endless line (a device that never ends a line) stops at the limit with a message that names
// the file and the line; the memory taken stays near the limit.
TEST_F(RowSelection, EndlessLineEndsWithAMessage)
{
    // The endless file is read once as the single settings line, whose rows go straight to the
    // table, and once after a line that has already taken a row, where the rows would be merged.
    // Neither may leave an output.
    for (const char* settings : {"/dev/zero 1 2\n", "d 1 2\n/dev/zero 1 2\n"}) {
        write("d", "1 2\n");
        const double started = quelmtest::ThreadProcessorSeconds();
        try {
            run_here(setup(settings));
            ADD_FAILURE() << settings;
        } catch (const fatal_error_exception& e) {
            EXPECT_STREQ(e.what(), "line 1 of /dev/zero is longer than 16777216 bytes\n");
        }
        EXPECT_LT(quelmtest::ThreadProcessorSeconds() - started, 10.0);
        EXPECT_FALSE(fs::exists(path("out.txt")));
    }
    write("long", std::string("1 2\n3 4\n") + std::string(kLongestTextLine + 1, 'x') + "\n");
    std::FILE* f = std::fopen(path("long").c_str(), "r");
    text_source source("long");
    std::string line;
    EXPECT_TRUE(read_text_line(f, line, source, line_form::bytes));
    EXPECT_TRUE(read_text_line(f, line, source, line_form::bytes));
    try {
        read_text_line(f, line, source, line_form::bytes);
        ADD_FAILURE() << "a line past the limit was read";
    } catch (const fatal_error_exception& e) {
        EXPECT_STREQ(e.what(), "line 3 of long is longer than 16777216 bytes\n");
    }
    std::fclose(f);
}

// Settings texts mean the same characters whatever the encodings of the settings and the data file:
// UTF-8 (with or without a byte order mark) or the code page. The data's bytes pass through.
TEST_F(RowSelection, TextsCompareAsCharactersInEitherEncoding)
{
    const std::string koeln_cp = "K\xF6ln", koeln_utf8 = "K\xC3\xB6ln";
    const std::string micro_cp = "\xB5g/l", micro_utf8 = "\xC2\xB5g/l";
    // Serves for settings and data alike: in the data forms, settings_prefix holds what the data
    // file begins with.
    struct encoding_case {
        std::string settings_prefix, koeln, micro;
    };
    const std::vector<encoding_case> settings_forms = {
        {"", koeln_cp, micro_cp}, {"", koeln_utf8, micro_utf8}, {"\xEF\xBB\xBF", koeln_utf8, micro_utf8}};
    // The third form adds a row after the byte order mark that no condition takes, so one expected
    // table fits every form. The literal is split because the "0" that follows would otherwise be
    // read as another digit of the hexadecimal escape.
    const std::vector<encoding_case> data_forms = {
        {"", koeln_cp, micro_cp}, {"", koeln_utf8, micro_utf8}, {"\xEF\xBB\xBF" "0 BOM x\n", koeln_utf8, micro_utf8}};
    for (const encoding_case& set : settings_forms)
        for (const encoding_case& data : data_forms) {
            const std::string rows = data.settings_prefix + "1 Bonn mg/l\n2 " + data.koeln + " " + data.micro + "\n3 " +
                                     data.koeln + "er x\n";
            write("d", rows);
            // Cutting two bytes removes "ln", which is one byte per letter in both encodings, so
            // the "?" condition searches for a whole "K\xF6" or its UTF-8 form. It takes rows 2
            // and 3, the longer name included; the other three lines take row 2 alone.
            run_here(setup(set.settings_prefix + "* " + set.koeln + "\nd 1 3 2 " + set.koeln + "\nd 1 2 3 " +
                                     set.micro + "\nd 1 2 2 ?" + set.koeln.substr(0, set.koeln.size() - 2) + "\nd 1 1 0 " + set.micro + "\n"));
            const std::string expected = "2\t" + data.micro + "\t2\t" + data.koeln + "\t2\t" + data.koeln + "\t2\t2\n" +
                                         "-\t-\t-\t-\t3\t" + data.koeln + "er\t-\t-\n";
            EXPECT_EQ(output(), expected) << "settings " << set.koeln << ", data " << data.koeln;
        }
}

// UTF-16 with its byte order mark, as spreadsheets save "Unicode text", little or big endian, for
// the settings and the data: texts compare as characters, and the rows come out as UTF-8.
TEST_F(RowSelection, Utf16FilesAreReadAsTheirCharacters)
{
    // Writes the mark and then each 16-bit unit in the chosen byte order: the unit 00F6 becomes
    // the bytes 00 F6 in big endian and F6 00 in little endian.
    const auto utf16 = [](const std::string& utf8, bool big_endian) {
        const WideString units = Utf8ToWide(utf8);
        std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : units) {
            const char hi = char(u >> 8), lo = char(u & 0xFF);
            bytes += big_endian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    const std::string data = "Tag\tOrt\tKonz \xC2\xB5g/l\r\n1\tBonn\t0.5\r\n2\tK\xC3\xB6ln\t0.7\r\n3\t\xC5\x81\xC3\xB3" "d\xC5\xBA\t0.9\r\n";
    // The second line puts the place name in x and the number in y. Its condition "+1" also drops
    // the heading row, since "Tag" begins with no number.
    const std::string settings = "d 1 3 2 K\xC3\xB6ln\nd 2 1 1 +1\n";
    for (bool data_big_endian : {false, true})
        for (bool settings_utf16 : {false, true}) {
            write("d", utf16(data, data_big_endian));
            // UTF-16 settings get the opposite byte order to the data, so the order found in one
            // file cannot serve for the other.
            run_here(setup(settings_utf16 ? utf16(settings, !data_big_endian) : settings));
            EXPECT_EQ(output(), "2\t0.7\tK\xC3\xB6ln\t2\n-\t-\t\xC5\x81\xC3\xB3" "d\xC5\xBA\t3\n")
                << "data big endian " << data_big_endian << ", settings UTF-16 " << settings_utf16;
        }
    // a file whose first byte only looks like a byte order mark ("\xFF" is the code page's y
    // diaeresis) keeps its bytes
    write("d", "\xFF" "1 2\n3 4\n");
    run_here(setup("d 1 2\n"));
    EXPECT_EQ(output(), "\xFF" "1\t2\n3\t4\n");
}

// One settings line writes its rows straight into the table; several are merged from their files.
// Both give the table of the merge: a carriage return that ends a row is dropped (one inside stays).
TEST_F(RowSelection, OneLineWritesTheTableTheMergeWrites)
{
    // Quotes let a carriage return stand inside a field, and "" is a field that is present but
    // empty: row 4 is taken with an empty y, while row 5 has no second field and is left out.
    write("d", "1 'a\r' x\n2 'b\r' \"\r\"\n* 3 c\n4 \"\" y\n5\n");
    // The last case shows both sides of the rule: "b\r" ends its row and loses the carriage
    // return, while the "\r" in x has the y value 2 after it and stays.
    const struct {
        const char* settings;
        const char* table;
    } cases[] = {
        {"d 1 2\n", "1\ta\n2\tb\n4\t\n"},
        {"d ! 3\n", "x\n\ny\n"},
        {"d 1 2\nd 1 2\n", "1\ta\t1\ta\n2\tb\t2\tb\n4\t\t4\t\n"},
        {"d 1 2\nd 3 1\n", "1\ta\tx\t1\n2\tb\t\r\t2\n4\t\ty\t4\n"},
    };
    for (const auto& c : cases) {
        run_here(setup(c.settings));
        EXPECT_EQ(output(), c.table) << c.settings;
        EXPECT_TRUE(fs::is_empty(temp.path())) << c.settings;
    }
}

TEST_F(RowSelection, NoRowsGiveAnEmptyTable)
{
    write("d.txt", "1 2\n");
    auto s = setup(path("d.txt") + " 1 2 1 nothing\n");
    // The result is 0 when no row was taken; runs that took rows give 1, however many there were.
    // An empty selection is no error.
    EXPECT_EQ(run_data_selection(std::move(s)), 0);
    EXPECT_EQ(output(), "");
}

} // namespace
