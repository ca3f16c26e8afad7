/*
 * Pins down how a line of text is cut into numbered fields and how a text file is walked with one
 * such line as its current line. The separator spec decides the cutting, so the tests set it
 * before they give a line its text or read one from a file. Reading and searching share the file's
 * position and its current line: a search consumes the lines it passes, and the next read goes on
 * from there. Bad input, such as too many fields or a missing file, ends in an EDxError.
 */
#include "CommonUnits/GeneralUnits/DxLine.h"
#include "CommonUnits/GeneralUnits/DxTxtFle.h"

#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

namespace {

// Fields are numbered from 1 up to and including FieldCount, since index 0 stands for the whole
// line.
std::vector<String> FieldsOf(const TDxLine& line)
{
    std::vector<String> fields;
    for (int i = 1; i <= line.FieldCount(); ++i)
        fields.push_back(line.Field(i));
    return fields;
}

} // namespace

TEST(TDxLine, SplitsByModeAndSpec)
{
    // With a separator character, each one ends a field, so "a,,b," has four fields, two of them
    // empty, yet an empty line has none. A caret with a letter or "[" means the control character
    // 64 below it: "^I" is 73 - 64 = 9, the tab. With ";" or a second caret after it, the caret is
    // itself the separator.
    const struct {
        String separators;
        String line;
        std::vector<String> fields;
    } cases[] = {
        // blank mode: runs of blanks are one separator, no fields from the ends
        {"", "  * QUELM  REPORT: Header ", {"*", "QUELM", "REPORT:", "Header"}},
        {"", "a", {"a"}},
        {"", "   ", {}},
        {"", "", {}},
        {"", "a\tb", {"a\tb"}},
        // one character
        {",", "a,,b,", {"a", "", "b", ""}},
        {",", ",,", {"", "", ""}},
        {",", "", {}},
        {",", "a", {"a"}},
        {" ", "a  b", {"a", "", "b"}}, // one blank as separator is not blank mode
        {";x", "1;2", {"1", "2"}},     // only the first character counts
        // caret notation
        {"^I", "a\tb\t c", {"a", "b", " c"}},
        {"^i", "a\tb", {"a", "b"}},
        {"^A", "a\x01z", {"a", "z"}},
        {"^z", "a\x1Az", {"a", "z"}},
        {"^[", "a\x1Bz", {"a", "z"}},
        {"^;", "a^b;c", {"a", "b;c"}},
        {"^^", "a^b", {"a", "b"}},
        {"^", "a^b", {"a", "b"}}, // a lone caret is the caret itself
    };
    for (const auto& c : cases) {
        TDxLine line;
        line.SeparatorSpec = c.separators;
        line.SetText(c.line);
        EXPECT_EQ(FieldsOf(line), c.fields) << "separators '" << c.separators << "' line '" << c.line << "'";
        EXPECT_EQ(line.Field(0), c.line);
        // An index past the last field gives an empty text, not an error.
        EXPECT_EQ(line.Field(line.FieldCount() + 1), "");
    }
}

TEST(TDxLine, RestFromAndMatching)
{
    TDxLine line;
    line.SetText("  * QUELM  REPORT: Header ");
    // The rest is cut from the original line, so the blank at its end survives, which joining the
    // fields again would lose.
    EXPECT_EQ(line.RestFrom(3), "REPORT: Header ");
    EXPECT_EQ(line.RestFrom(0), "  * QUELM  REPORT: Header ");
    EXPECT_EQ(line.RestFrom(5), "");
    EXPECT_EQ(line.RestFrom(-1), "");
    EXPECT_EQ(line.Field(300), "");
    EXPECT_TRUE(line.MatchesFields({"*", "QUELM"}));
    EXPECT_TRUE(line.MatchesFields({"*", "QUELM", "REPORT:", "Header"}));
    EXPECT_FALSE(line.MatchesFields({"*", "quelm"})); // case matters
    EXPECT_FALSE(line.MatchesFields({"*", "QUELM", "REPORT:", "Header", "x"}));
    EXPECT_FALSE(line.MatchesFields(std::vector<String>{"*"}, 3)); // index beyond the words

    line.SeparatorSpec = ",";
    line.SetText("a,,b,");
    // Field 2 is the empty one between the commas. It starts at offset 2, so the rest begins with
    // the second comma.
    EXPECT_EQ(line.RestFrom(2), ",b,");
    EXPECT_EQ(line.RestFrom(4), ""); // the empty last field has no start
}

TEST(TDxLine, TooManyFieldsIsAClearError)
{
    TDxLine line;
    String fields255, fields256;
    // In blank mode the blank at the end adds no field: this makes exactly 255, and the "y" is
    // number 256.
    for (int i = 0; i < 255; ++i)
        fields255 += "x ";
    fields256 = fields255 + "y";
    line.SetText(fields255);
    EXPECT_EQ(line.FieldCount(), 255);
    EXPECT_EQ(line.Field(255), "x");
    try {
        line.SetText(fields256);
        FAIL() << "256 fields accepted";
    } catch (const EDxError& e) {
        EXPECT_EQ(e.Message(), "Line has more than 255 fields");
    }
    // The failed call leaves no fields, neither the first 255 of the new line nor those of the
    // line before.
    EXPECT_EQ(line.FieldCount(), 0);

    line.SeparatorSpec = ",";
    // A line of n separators has n + 1 fields, so 254 commas are the most that fit.
    EXPECT_THROW(line.SetText(String(255, ',')), EDxError); // 256 empty fields
    line.SetText(String(254, ','));
    EXPECT_EQ(line.FieldCount(), 255);
}

TEST(TDxTextFile, ReadsLinesWithAnyEndAndFindsLines)
{
    quelmtest::TempDir dir;
    const String path = dir.file("sum.txt");
    // One file mixes both kinds of line end and closes with a line that has none.
    quelmtest::WriteFileBytes(path, "first line\r\n* QUELM REPORT: A\nvalue 1 2\r\nlast");
    TDxTextFile file(path);
    EXPECT_FALSE(file.Eof());
    ASSERT_TRUE(file.FindLine({"*", "QUELM", "REPORT:"}));
    EXPECT_EQ(file.Line().Field(4), "A");
    ASSERT_TRUE(file.ReadLine());
    EXPECT_EQ(file.Line().Text(), "value 1 2");
    // A search without a match runs to the end of the file, so lines passed over cannot be found
    // afterwards.
    EXPECT_FALSE(file.FindLine({"nothing"}));
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.Line().Text(), "last"); // the last line stays current
    EXPECT_FALSE(file.ReadLine());
    EXPECT_EQ(file.Line().Text(), "last");
}

// A file read line by line as the outside-text rule says: UTF-8 (with or without a byte order
// mark) and the code page read as the same letters, in a folder whose name has accents.
TEST(TDxTextFile, ReadsUtf8AndCodePageLinesAsTheSameLetters)
{
    quelmtest::TempDir dir;
    // The literal is split because "e" is a hexadecimal digit and would otherwise be read as part
    // of the \xA9 escape.
    const String folder = dir.file(Utf8ToString("Donn\xC3\xA9" "es"));
    ASSERT_TRUE(ForceDirectories(folder));
    const String want = Utf8ToString("\xC2\xB5g/l K\xC3\xB6ln");
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {{"utf8", "plain\n\xC2\xB5g/l K\xC3\xB6ln\n"},
                 {"bom", "\xEF\xBB\xBFplain\n\xC2\xB5g/l K\xC3\xB6ln\n"},
                 {"code page", "plain\n\xB5g/l K\xF6ln\n"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const String path = PathJoin(folder, "in.txt");
        WriteStringToFile(path, f.bytes);
        TDxTextFile file(path);
        ASSERT_TRUE(file.ReadLine());
        EXPECT_EQ(file.Line().Text(), "plain");
        ASSERT_TRUE(file.ReadLine());
        EXPECT_EQ(file.Line().Text(), want);
    }
}

TEST(TDxTextFile, SeparatorAndEmptyFileAndMissingFile)
{
    quelmtest::TempDir dir;
    quelmtest::WriteFileBytes(dir.file("tab.txt"), "a\tb\n");
    TDxTextFile tabbed(dir.file("tab.txt"));
    tabbed.SetSeparator("^I");
    ASSERT_TRUE(tabbed.ReadLine());
    EXPECT_EQ(tabbed.Line().FieldCount(), 2);
    // The end is reached right after the only line: its line end does not start another, empty
    // line.
    EXPECT_TRUE(tabbed.Eof());

    quelmtest::WriteFileBytes(dir.file("empty.txt"), "");
    TDxTextFile empty(dir.file("empty.txt"));
    EXPECT_TRUE(empty.Eof());
    EXPECT_FALSE(empty.ReadLine());

    const String missing = dir.file("missing.txt");
    // The constructor opens the file, so a missing one is reported there and not at the first
    // read.
    try {
        TDxTextFile file(missing);
        FAIL() << "missing file opened";
    } catch (const EDxError& e) {
        EXPECT_EQ(e.Message(), "File '" + missing + "' not found");
    }
}
