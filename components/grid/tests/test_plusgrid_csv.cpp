#include "components/grid/PlusGrid.h"
#include "components/grid/CellText.h"
#include "components/grid/CsvMeasure.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"
#include "platform/testing/quelm_test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

struct CsvFixture {
    CsvFixture()
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(2);
        grid->SetRowCount(2);
    }
    String Write(const String& content, const String& name = "data.csv")
    {
        const String path = dir.path().toStdString() + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << content;
        return path;
    }
    // The grid's cells row by row, cells joined with '|'.
    std::vector<String> Rows()
    {
        std::vector<String> rows;
        for (int r = 0; r < grid->RowCount(); ++r) {
            String row;
            for (int c = 0; c < grid->ColCount(); ++c)
                row += (c ? "|" : "") + grid->GetRawCell(c, r);
            rows.push_back(row);
        }
        return rows;
    }
    QTemporaryDir dir;
    TForm form{nullptr};
    TPlusStringGrid* grid = nullptr;
};

using Rows = std::vector<String>;

} // namespace

TEST(PlusGridCsv, EveryDelimiterCandidateIsDetected)
{
    for (char d : {',', ';', '#', '\t', '|', '@', '*', '-', '+', '&'}) {
        SCOPED_TRACE(std::string("delimiter ") + d);
        CsvFixture f;
        const String s(1, d);
        f.grid->LoadCsvFile(f.Write("a" + s + "b" + s + "c\r\n1" + s + "2" + s + "3\r\n"));
        EXPECT_EQ(f.Rows(), (Rows{"a|b|c", "1|2|3"}));
        EXPECT_EQ(f.grid->Delimiter, '\0'); // detection is for this load only
    }
}

TEST(PlusGridCsv, DetectionPasses)
{
    struct Case {
        const char* content;
        Rows rows;
    } cases[] = {
        // equal undoubled counts: the first candidate in table order wins
        {"a,b;c\n1,2;3\n", {"a|b;c", "1|2;3"}},
        // doubled commas count as none in the first pass; the plain count takes the comma
        {"x,,y\n1,,2\n", {"x||y", "1||2"}},
        // a run of three counts once, as one comma does: the first candidate wins the tie
        {"a;;;b,c\n1;;;2,3\n", {"a;;;b|c", "1;;;2|3"}},
        // one line: the last pass takes the larger count
        {"a|b|c", {"a|b|c"}},
        // no candidate at all: each line is one cell
        {"hello\nworld\n", {"hello", "world"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        CsvFixture f;
        f.grid->SetColCount(1);
        f.grid->LoadCsvFile(f.Write(c.content));
        EXPECT_EQ(f.Rows(), c.rows);
    }
}

TEST(PlusGridCsv, SetDelimiterIsUsedAndKept)
{
    CsvFixture f;
    f.grid->Delimiter = ';';
    f.grid->LoadCsvFile(f.Write("a,b;c\n"));
    EXPECT_EQ(f.Rows(), (Rows{"a,b|c"}));
    EXPECT_EQ(f.grid->Delimiter, ';');
}

TEST(PlusGridCsv, QuotedFields)
{
    struct Case {
        const char* content;
        Rows rows;
    } cases[] = {
        {"\"a\"\"b\",x\n", {"a\"b|x"}},             // doubled quote made single
        {"\"x,y\",z\n1,2\n", {"x,y|z", "1|2"}},     // delimiter inside quotes
        {"a,b,\"\"\n1,2,3\n", {"a|b|", "1|2|3"}},  // quoted empty last field
        {"a,b,\n1,2,3\n", {"a|b|", "1|2|3"}},      // trailing delimiter: no extra cell
        {"a,\"p\"\"\",c\n", {"a|p\"|c"}},           // a quote run of three
        // a quoted field over several physical lines keeps its line breaks
        {"a,\"one\r\ntwo, three\",c\n1,2,3\n", {"a|one\r\ntwo, three|c", "1|2|3"}},
        // character 11 stands for a line break
        {"a\x0b" "b,c\n", {"a\r\nb|c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write(c.content));
        EXPECT_EQ(f.Rows(), c.rows);
    }
}

TEST(PlusGridCsv, UnclosedQuoteLosesNoLaterLine)
{
    CsvFixture f;
    f.grid->LoadCsvFile(f.Write("a,\"broken,c\n1,2,3\n4,5,6\n"));
    EXPECT_EQ(f.Rows(), (Rows{"a|broken|c", "1|2|3", "4|5|6"}));
}

TEST(PlusGridCsv, TildeLineBreaks)
{
    CsvFixture f;
    f.grid->CsvTildeLineBreaks = true;
    f.grid->LoadCsvFile(f.Write("a~b,^,c\n"));
    EXPECT_EQ(f.Rows(), (Rows{"a\r\nb||c"}));
}

TEST(PlusGridCsv, HugeFieldIsReadWhole)
{
    CsvFixture f;
    const String big(3 * 1024 * 1024, 'x');
    f.grid->LoadCsvFile(f.Write("a,\"" + big + "\",b\n1,2,3\n"));
    ASSERT_EQ(f.grid->RowCount(), 2);
    EXPECT_EQ(f.grid->GetRawCell(1, 0).size(), big.size());
    EXPECT_EQ(f.grid->GetRawCell(2, 0), "b");
}

// A record over lines past a megabyte and a stray quote with more than a megabyte of lines
// after it (past the stretch the lines are joined in as they are scanned): the record is joined
// whole, and the stray quote's line stands alone.
TEST(PlusGridCsv, LongJoinsAndStrayQuotesPastAMegabyte)
{
    String lines, plain, joined;
    for (int k = 0; k < 40000; ++k) {
        lines += "line " + std::to_string(k) + " of many, \"quoted\"\n";
        plain += "line " + std::to_string(k) + " of many, and some words more " + std::to_string(k % 7) + "\n";
        joined += (k ? "\r\n" : "") + String("line ") + std::to_string(k) + " of many, \"quoted\"";
    }
    String escaped;
    for (const char ch : lines)
        escaped += ch == '"' ? String("\"\"") : String(1, ch);
    escaped.pop_back();
    {
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write("a,\"" + escaped + "\",b\n1,2,3\n"));
        ASSERT_EQ(f.grid->RowCount(), 2);
        EXPECT_EQ(f.grid->GetRawCell(1, 0), joined);
        EXPECT_EQ(f.grid->GetRawCell(2, 0), "b");
        EXPECT_EQ(f.grid->GetRawCell(2, 1), "3");
    }
    {
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write("a,\"stray,c\n" + plain));
        ASSERT_EQ(f.grid->RowCount(), 40001);
        EXPECT_EQ(f.grid->GetRawCell(1, 0), "stray");
        EXPECT_EQ(f.grid->GetRawCell(0, 40000), "line 39999 of many");
        EXPECT_EQ(f.grid->GetRawCell(1, 40000), " and some words more 1");
    }
}

TEST(PlusGridCsv, HeaderLineFixedOffsetsAppendAndMaxRows)
{
    {
        CsvFixture f;
        f.grid->CsvFirstLineIsData = false;
        f.grid->LoadCsvFile(f.Write("h1,h2\n1,2\n3,4\n"));
        EXPECT_EQ(f.Rows(), (Rows{"1|2", "3|4"}));
    }
    {
        CsvFixture f;
        f.grid->SetColCount(3);
        f.grid->SetRowCount(3);
        f.grid->SetFixedCols(1);
        f.grid->SetFixedRows(1);
        f.grid->SaveFixedCells = false;
        f.grid->LoadCsvFile(f.Write("1,2\n3,4\n"));
        EXPECT_EQ(f.Rows(), (Rows{"||", "|1|2", "|3|4"}));
    }
    {
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write("a,b\n"));
        f.grid->ImportCsvFile(f.Write("c,d\ne,f\n", "more.csv"), true);
        EXPECT_EQ(f.Rows(), (Rows{"a|b", "c|d", "e|f"}));
    }
    {
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write("1,2\n3,4\n5,6\n"), 2);
        EXPECT_EQ(f.Rows(), (Rows{"1|2", "3|4"}));
    }
}

TEST(PlusGridCsv, LoadCellEventAndProgress)
{
    CsvFixture f;
    f.grid->OnLoadCell = [](TObject*, int, int, String& value) { value = "<" + value + ">"; };
    std::vector<short> progress;
    f.grid->OnFileProgress = [&](TObject*, short p) { progress.push_back(p); };
    f.grid->LoadCsvFile(f.Write("a\nb\nc\n"));
    EXPECT_EQ(f.Rows(), (Rows{"<a>|", "<b>|", "<c>|"}));
    EXPECT_EQ(progress, (std::vector<short>{33, 67, 100}));
}

TEST(PlusGridCsv, UnreadableOrEmptyFileLeavesGridUnchanged)
{
    CsvFixture f;
    f.grid->SetRawCell(0, 0, "keep");
    EXPECT_THROW(f.grid->LoadCsvFile(f.dir.path().toStdString() + "/missing.csv"), EFOpenError);
    EXPECT_THROW(f.grid->LoadCsvFile(f.dir.path().toStdString()), EFOpenError);
    // a folder named beyond ASCII, by its code-page name as the program holds it
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(QString::fromUtf8("K\u00F6ln")));
    EXPECT_THROW(f.grid->LoadCsvFile(FromQString(f.dir.path()) + "/K\xF6ln"), EFOpenError);
    try {
        f.grid->LoadCsvFile(f.Write(""));
        FAIL() << "an empty file must raise";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "File is empty");
    }
    EXPECT_EQ(f.Rows(), (Rows{"keep|", "|"}));
}

TEST(PlusGridCsv, FloatingFooterRowStaysLastAndKeepsItsCalculation)
{
    CsvFixture f;
    f.grid->FloatingFooter()->SetVisible(true);
    f.grid->LoadCsvFile(f.Write("a,1\nb,2\n"));
    EXPECT_EQ(f.Rows(), (Rows{"a|1", "b|2", "|"}));
    f.grid->SetRawCell(0, 2, "Total");
    f.grid->EnsureCellProperties(1, 2)->FooterCalcKind = 1;
    f.grid->ImportCsvFile(f.Write("c,3\n", "more.csv"), true);
    // the sum runs over the data rows below the fixed row
    EXPECT_EQ(f.Rows(), (Rows{"a|1", "b|2", "c|3", "Total|5.00"}));
    EXPECT_EQ(f.grid->CellProperties(1, 3)->FooterCalcKind, 1);
}

// Files people bring: UTF-8 with and without a byte order mark and the single-byte code page
// give the same cells; a field the code page cannot hold becomes a wide cell, quoted line breaks
// and the delimiter's detection work on either.
TEST(PlusGridCsv, Utf8AndCodePageFilesGiveTheSameCells)
{
    const String utf8 = "Ort;Einheit\r\n\"K\xC3\xB6ln\";\xC2\xB5g/l \xC2\xB0" "C m\xC2\xB2 \xC3\x9F \xC3\xA9\r\n"
                        "S\xC3\xA3o Paulo;\"\xC3\x85lesund\r\nzwei\"\r\n";
    const String cp1252 = "Ort;Einheit\r\n\"K\xF6ln\";\xB5g/l \xB0" "C m\xB2 \xDF \xE9\r\n"
                          "S\xE3o Paulo;\"\xC5lesund\r\nzwei\"\r\n";
    const Rows expected{"Ort|Einheit", "K\xF6ln|\xB5g/l \xB0" "C m\xB2 \xDF \xE9", "S\xE3o Paulo|\xC5lesund\r\nzwei"};
    const struct {
        const char* what;
        String content;
    } cases[] = {
        {"UTF-8", utf8},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8},
        {"code page", cp1252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write(c.content));
        EXPECT_EQ(f.Rows(), expected);
    }
    {
        SCOPED_TRACE("pure ASCII after a byte order mark");
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write("\xEF\xBB\xBF" "a,b\n1,2\n"));
        EXPECT_EQ(f.Rows(), (Rows{"a|b", "1|2"}));
    }
}

TEST(PlusGridCsv, AUtf8FieldOutsideTheCodePageBecomesAWideCell)
{
    CsvFixture f;
    f.grid->LoadCsvFile(f.Write("city,n\n\xC5\x81\xC3\xB3\x64\xC5\xBA,1\nK\xC3\xB6ln,2\n"));
    EXPECT_EQ(DecodeWideCellText(f.grid->GetRawCell(0, 1)), u"\u0141\u00F3d\u017A");
    EXPECT_EQ(f.grid->GetRawCell(0, 1).substr(0, 2), "|\\");
    EXPECT_EQ(f.grid->GetRawCell(0, 2), "K\xF6ln"); // fits: stays a plain cell
    EXPECT_EQ(CellTextToUtf8(f.grid->GetRawCell(0, 1)), "\xC5\x81\xC3\xB3\x64\xC5\xBA");
}

// A UTF-8 file's fields become the cells the general conversion makes of them: characters of the
// code page as its bytes, any other field a wide cell. A sweep through the code points (every one
// up to U+07FF, then a stride to U+10FFFF past the surrogates, and the code page's characters past
// U+07FF with their neighbours), one field a character and fields of a few mixed, quoted and not.
TEST(PlusGridCsv, Utf8FieldsBecomeTheCellsOfTheGeneralConversion)
{
    const auto utf8 = [](char32_t c) {
        String s;
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xF0 | (c >> 18));
            s += char(0x80 | ((c >> 12) & 0x3F));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
        return s;
    };
    std::vector<String> fields;
    for (char32_t c = 0x20; c < 0x110000; c += c < 0x800 ? 1 : 97) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == '"' || c == ',' || c == 0x7F)
            continue;
        fields.push_back("a" + utf8(c));
    }
    for (const char32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022,
                             0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122})
        for (const char32_t near : {char32_t(c - 1), c, char32_t(c + 1)})
            fields.push_back(utf8(near) + "\xC3\xA9" + utf8(near));
    for (size_t k = 0; k + 3 < fields.size(); k += 211)
        fields.push_back(fields[k] + fields[k + 1] + " " + fields[k + 3]);
    // (runs of ASCII of every length up to a few words among them)
    for (size_t k = 0; k + 1 < fields.size(); k += 89)
        fields.push_back(String(k % 19, 'w') + fields[k] + String(k % 23, 'v') + fields[k + 1] + String(k % 11, 'u'));
    String content = "x,y\n";
    for (size_t k = 0; k < fields.size(); ++k)
        content += (k % 2 ? "\"" + fields[k] + "\"" : fields[k]) + ",1\n";
    CsvFixture f;
    f.grid->LoadCsvFile(f.Write(content));
    ASSERT_EQ(f.grid->RowCount(), int(fields.size()) + 1);
    for (size_t k = 0; k < fields.size(); ++k)
        ASSERT_EQ(f.grid->GetRawCell(0, int(k) + 1), OutsideTextToCellText(fields[k], TOutsideEncoding::Utf8))
            << "field " << k;
}

// Every way a line can end, blank lines, a last line without a break and a record over several
// lines: the grid ends with one row per record, none left over from its rows taken for the lines,
// and the rows it had beyond the file's go.
TEST(PlusGridCsv, RowsFollowTheRecordsWhateverTheLineEnds)
{
    CsvFixture f;
    f.grid->SetRowCount(9);
    f.grid->SetRawCell(1, 8, "old");
    std::vector<short> progress;
    f.grid->OnFileProgress = [&](TObject*, short p) { progress.push_back(p); };
    f.grid->LoadCsvFile(f.Write("a,b\rc,d\r\n\n\"x\r\ny\",z\r\ne,f"));
    EXPECT_EQ(f.Rows(), (Rows{"a|b", "c|d", "|", "x\r\ny|z", "e|f"}));
    EXPECT_EQ(progress, (std::vector<short>{20, 40, 60, 80, 100}));
}

// A file of very wide records (eight times as many lines as records: seven fields of each, past
// the first thousand, are quoted over two lines) reports its progress by the records it reads,
// past a title line or not, read whole or up to a row limit: each percentage once, the last 100.
TEST(PlusGridCsv, AFileOfVeryWideRecordsReportsItsProgressByItsRecords)
{
    constexpr int kRecords = 40, kFields = 1100;
    String content;
    for (int r = 0; r < kRecords; ++r) {
        for (int c = 0; c < kFields; ++c)
            content += (c ? "," : "") + (c >= 1030 && c % 10 == 0 ? "\"two\nlines\"" : std::to_string(r * 7 + c));
        content += "\n";
    }
    for (const bool titles : {false, true})
        for (const int limit : {0, 25}) {
            SCOPED_TRACE(std::string(titles ? "past a title" : "no title") + ", up to " + std::to_string(limit));
            CsvFixture f;
            f.grid->CsvFirstLineIsData = !titles;
            std::vector<short> progress;
            f.grid->OnFileProgress = [&](TObject*, short p) { progress.push_back(p); };
            f.grid->ImportCsvFile(f.Write(content), false, limit);
            // (the limit does not change the records the progress counts)
            const int total = kRecords - (titles ? 1 : 0), read = limit ? limit : total;
            std::vector<short> expected;
            for (int k = 1; k <= read; ++k)
                if (const short p = short(std::nearbyint(double(k) / total * 100.0));
                    expected.empty() || expected.back() != p)
                    expected.push_back(p);
            EXPECT_EQ(progress, expected);
            ASSERT_EQ(f.grid->RowCount(), read);
            const int last = titles ? read : read - 1; // (the last record read)
            EXPECT_EQ(f.grid->GetRawCell(5, read - 1), std::to_string(last * 7 + 5));
        }
}

// Lines longer than the reader's searches take at once, ending in each way, with the break just
// before, at and after such a stretch's end: each line is one row, whole.
TEST(PlusGridCsv, LongLinesEndWhereTheirBreakIs)
{
    const char* const breaks[] = {"\r", "\r\n", "\n"};
    String content;
    Rows expected;
    int i = 0;
    for (const size_t length : {254, 255, 256, 257, 511, 512, 513, 900})
        for (const char* lineBreak : breaks) {
            const String text = std::to_string(i) + "," + String(length, char('a' + i % 26));
            ++i;
            content += text + lineBreak;
            expected.push_back(String(text).replace(text.find(','), 1, "|"));
        }
    CsvFixture f;
    f.grid->LoadCsvFile(f.Write(content));
    EXPECT_EQ(f.Rows(), expected);
}

namespace {

// Records with quoted fields (delimiters, doubled quotes, line breaks inside), letters beyond ASCII
// in UTF-8 and rows of different lengths, and the cells each gives (four columns at most).
void MixedCsvRecords(int records, String& content, std::vector<std::vector<String>>& expected)
{
    for (int r = 0; r < records; ++r) {
        std::vector<String> cells{std::to_string(r)};
        String line = std::to_string(r);
        switch (r % 5) {
        case 0:
            line += ",\"K\xC3\xB6ln, \"\"Dom\"\"\",\xC2\xB5g/l";
            cells.insert(cells.end(), {"K\xF6ln, \"Dom\"", "\xB5g/l"});
            break;
        case 1:
            line += ",\"12\xC2\xB0" "C\r\nrain\",x,y";
            cells.insert(cells.end(), {"12\xB0" "C\r\nrain", "x", "y"});
            break;
        case 2:
            line += ",,\"\"";
            cells.insert(cells.end(), {"", ""});
            break;
        case 3:
            line += "," + String(40, char('a' + r % 26)) + ",\"\"\"\"";
            cells.insert(cells.end(), {String(40, char('a' + r % 26)), "\""});
            break;
        default:
            break;
        }
        content += line + (r % 2 ? "\r\n" : "\n");
        expected.push_back(cells);
    }
}

void ExpectCells(TPlusStringGrid& grid, const std::vector<std::vector<String>>& expected)
{
    ASSERT_EQ(grid.RowCount(), int(expected.size()));
    ASSERT_EQ(grid.ColCount(), 4);
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < 4; ++c) {
            const String want = size_t(c) < expected[size_t(r)].size() ? expected[size_t(r)][size_t(c)] : String();
            ASSERT_EQ(grid.GetRawCell(c, r), want) << "row " << r << " column " << c;
        }
}

} // namespace

// A file of some thousands of records, with quoted fields (delimiters, doubled quotes, line
// breaks inside), letters beyond ASCII in UTF-8 and rows of different lengths, gives the cells
// it says, record by record.
TEST(PlusGridCsv, ALargeFileGivesTheCellsItSays)
{
    String content;
    std::vector<std::vector<String>> expected;
    MixedCsvRecords(2500, content, expected);
    CsvFixture f;
    f.grid->LoadCsvFile(f.Write(content));
    ExpectCells(*f.grid, expected);
}

// A file whose columns' texts and starts take rooms of their own in large pages (some 200,000
// records) takes edits after it is read: texts made longer, shorter and empty, a sort that turns
// the rows round and edits after it; every cell reads as the file and the edits say.
TEST(PlusGridCsv, ALargeFileReadTakesEditsAndASortAfter)
{
    constexpr int kRecords = 200000;
    String content;
    std::vector<std::vector<String>> expected;
    MixedCsvRecords(kRecords, content, expected);
    CsvFixture f;
    f.grid->LoadCsvFile(f.Write(content));
    ASSERT_EQ(f.grid->RowCount(), kRecords);
    ExpectCells(*f.grid, expected);
    const auto edit = [&](int c, int r, const String& text) {
        f.grid->SetRawCell(c, r, text);
        std::vector<String>& cells = expected[size_t(r)];
        if (cells.size() <= size_t(c))
            cells.resize(size_t(c) + 1);
        cells[size_t(c)] = text;
    };
    for (int r = 0; r < kRecords; r += 997) {
        edit(1, r, "a longer text in place of row " + std::to_string(r) + "'s, \xB5 and all");
        edit(2, r + 1, "");
        edit(3, r + 2, "y");
    }
    ExpectCells(*f.grid, expected);
    // the first column's numbers, sorted from the largest, turn the rows round (no row or column
    // kept fixed out of the sort)
    f.grid->SetFixedCols(0);
    f.grid->SetFixedRows(0);
    f.grid->SortSettings()->Column = 0;
    f.grid->SortSettings()->Direction = sdDescending;
    f.grid->SortByColumn();
    std::reverse(expected.begin(), expected.end());
    ExpectCells(*f.grid, expected);
    for (int r = 5; r < kRecords; r += 1009)
        edit(0, r, "edited after the sort " + std::to_string(r));
    ExpectCells(*f.grid, expected);
}

// A file of several megabytes is read where it lies, a stretch at a time: it gives the cells it
// says, with or without a byte order mark, and its encoding is decided by the whole file (a
// code-page byte in its last stretch makes the UTF-8 look-alikes of its first stretch code-page
// text; UTF-8 only in its last stretch makes the whole file UTF-8).
TEST(PlusGridCsv, AFileOfSeveralMegabytesIsReadAsASmallOne)
{
    String content;
    std::vector<std::vector<String>> expected;
    MixedCsvRecords(230000, content, expected);
    ASSERT_GT(content.size(), size_t(5) << 20);
    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(*mark ? "with a byte order mark" : "without a mark");
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write(mark + content));
        ExpectCells(*f.grid, expected);
    }
    String filler;
    for (int r = 0; r < 130000; ++r)
        filler += "filler," + std::to_string(r) + ",an ASCII text of some length\n";
    ASSERT_GT(filler.size(), size_t(5) << 20);
    // a UTF-8 file with a byte of the code page far past its first stretches is refused, at that
    // byte (it was read as the code page, its UTF-8 letters as two letters each)
    auto expectRefusedAt = [](TPlusStringGrid& grid, const String& path, size_t offset) {
        try {
            grid.LoadCsvFile(path);
            ADD_FAILURE() << "read as other text";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find("at offset " + std::to_string(offset) + " (0xF6)"), std::string::npos)
                << e.what();
        }
    };
    {
        SCOPED_TRACE("a code-page byte at the end");
        CsvFixture f;
        expectRefusedAt(*f.grid, f.Write("K\xC3\xB6ln,1\n" + filler + "K\xF6ln,2\n"), 8 + filler.size() + 1);
    }
    {
        SCOPED_TRACE("UTF-8 at the end only");
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write("Koeln,1\n" + filler + "K\xC3\xB6ln,2\n"));
        EXPECT_EQ(f.grid->GetRawCell(0, f.grid->RowCount() - 1), "K\xF6ln");
        EXPECT_EQ(f.grid->RowCount(), 130002);
    }
    {
        SCOPED_TRACE("a code-page byte in a line longer than a stretch, between lines of each break");
        CsvFixture f;
        String crlf;
        for (int r = 0; r < 130000; ++r)
            crlf += "filler," + std::to_string(r) + ",an ASCII text of some length\r\n";
        const String path = f.Write("K\xC3\xB6ln,1\n" + crlf + String(300000, 'x') + "\xF6,2\re,f\n");
        expectRefusedAt(*f.grid, path, 8 + crlf.size() + 300000);
        // the same lines without the UTF-8 letter: a file of the code page, read as one
        f.grid->LoadCsvFile(f.Write("Koeln,1\n" + crlf + String(300000, 'x') + "\xF6,2\re,f\n"));
        EXPECT_EQ(f.grid->GetRawCell(0, 130001), String(300000, 'x') + "\xF6");
        EXPECT_EQ(f.grid->GetRawCell(1, 130002), "f");
        EXPECT_EQ(f.grid->RowCount(), 130003);
    }
}

// A large file is read a stretch of a megabyte or so at a time, each stretch ending after a line
// break: wherever a stretch ends the records give the cells they were written from, one by one or
// held back. A CR LF whose CR ends the first megabyte, quoted fields over lines (LF and CR LF in
// them, doubled quotes) packed so that the stretches end inside them, a quoted field and a line
// longer than a stretch, records ended by each kind of break, and a quote that never closes, with
// lines after it that stand alone.
TEST(PlusGridCsv, RecordsCutByTheStretchesOfALargeFileGiveTheirCells)
{
    String content;
    std::vector<std::vector<String>> expected;
    const auto add = [&](const std::vector<String>& fields, const String& lineBreak) {
        std::vector<String> cells;
        for (size_t k = 0; k < fields.size(); ++k) {
            String field = fields[k], cell;
            const bool quoted = field.find_first_of(",\"\r\n") != String::npos;
            if (quoted) {
                String doubled = "\"";
                for (const char c : field)
                    doubled += c == '"' ? String("\"\"") : String(1, c);
                field = doubled + '"';
            }
            content += (k ? "," : "") + field;
            // (a break inside a field is read as CR LF whatever it was)
            for (size_t at = 0; at < fields[k].size(); ++at)
                if (fields[k][at] == '\n')
                    cell += "\r\n";
                else if (fields[k][at] != '\r')
                    cell += fields[k][at];
            cells.push_back(cell);
        }
        content += lineBreak;
        cells.resize(3);
        expected.push_back(cells);
    };
    for (int k = 0; content.size() < (size_t(1) << 20) - 200; ++k)
        add({"p", std::to_string(k)}, "\n");
    add({"x", String((size_t(1) << 20) - 1 - content.size() - 2, 'y')}, "\r\n");
    ASSERT_EQ(content.substr((size_t(1) << 20) - 1, 2), "\r\n");
    unsigned value = 7;
    const auto next = [&value](unsigned below) {
        value = value * 1103515245u + 12345u;
        return (value >> 8) % below;
    };
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    const auto noted = [&](size_t length) {
        String text;
        while (text.size() < length)
            text += next(4) == 0 ? String(next(2) ? "\r\n" : "\n") : next(9) == 0 ? String("say \"hi\" ") : String("word ");
        return text;
    };
    for (int r = 0; content.size() < (size_t(3) << 20); ++r)
        add({std::to_string(r), noted(next(3000)), "tail " + std::to_string(r)}, breaks[next(3)]);
    add({"long", noted(size_t(3) << 19), "after"}, "\n");
    add({"wide", String(size_t(5) << 19, 'w'), "after"}, "\r\n"); // (past the stretch the long field took)
    for (int r = 0; content.size() < (size_t(6) << 20); ++r)
        add({std::to_string(r), noted(next(3000)), "tail"}, breaks[next(3)]);
    const size_t stray = expected.size();
    content += "a,\"stray,c\n";
    for (int k = 0; k < 2000; ++k)
        content += "q," + std::to_string(k) + "\n";
    for (const bool oneByOne : {false, true}) {
        SCOPED_TRACE(oneByOne ? "one by one" : "held back");
        CsvFixture f;
        if (oneByOne)
            f.grid->OnLoadCell = [](TObject*, int, int, String&) {};
        f.grid->LoadCsvFile(f.Write(content));
        ASSERT_EQ(f.grid->RowCount(), int(stray + 2001));
        ASSERT_EQ(f.grid->ColCount(), 3);
        for (size_t r = 0; r < stray; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(f.grid->GetRawCell(c, int(r)), expected[r][size_t(c)]) << "row " << r << " column " << c;
        EXPECT_EQ(f.grid->GetRawCell(0, int(stray)), "a");
        for (int k = 0; k < 2000; ++k) {
            ASSERT_EQ(f.grid->GetRawCell(0, int(stray) + 1 + k), "q");
            ASSERT_EQ(f.grid->GetRawCell(1, int(stray) + 1 + k), std::to_string(k));
        }
    }
}

// The rows of a large file are made for the records its first stretch promises: where that
// stretch's records take three lines each and the rest one (far fewer rows reckoned than come, the
// reading adds them), and the other way round (as many as the lines), with and without a most
// rows to read. A column of several megabytes among them (its room taken in large pages). Each
// gives the cells it was written from, and as many rows.
TEST(PlusGridCsv, RowsReckonedFromTheFirstStretchTakeEveryRecord)
{
    constexpr int kRecords = 120000, kLongFirst = 4000;
    static_assert(kRecords * 28 > (3 << 20), "the third column is large enough for a large page");
    for (const bool longFirst : {true, false})
        for (const int maxRows : {0, 100000}) {
            SCOPED_TRACE((longFirst ? "records of three lines first" : "records of three lines last") +
                         std::string(maxRows ? ", at most 100,000 rows" : ""));
            String content;
            std::vector<std::vector<String>> expected;
            for (int r = 0; r < kRecords; ++r) {
                const String n = std::to_string(r);
                const bool lines = (r < kLongFirst) == longFirst;
                const String note = lines ? "line one\r\nline two\r\nline three " + n : "note " + n;
                const String text = String(28, char('a' + r % 26)) + n;
                content += n + ",\"" + note + "\"," + text + "\n";
                expected.push_back({n, note, text});
            }
            CsvFixture f;
            f.grid->LoadCsvFile(f.Write(content), maxRows);
            const int rows = maxRows ? maxRows : kRecords;
            ASSERT_EQ(f.grid->RowCount(), rows);
            ASSERT_EQ(f.grid->ColCount(), 3);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(f.grid->GetRawCell(c, r), expected[size_t(r)][size_t(c)]) << "row " << r << " column " << c;
        }
}

// A large file read in one pass has each column's room reckoned from stretches spread over it; a
// column whose texts come out longer than those stretches say (a run of long texts between the
// first stretch and the second, long texts only after the first third of the file) outgrows its
// room, and every cell still reads as the file says: quoted fields over two lines, doubled
// quotes, letters beyond the code page, empty cells, CR LF, rows of other lengths and a last line
// without its break among them.
TEST(PlusGridCsv, ColumnsThatOutgrowTheRoomReckonedFromStretchesGiveEveryCell)
{
    constexpr int kRecords = 250000;
    enum Long { Run, LastTwoThirds };
    for (const Long where : {Run, LastTwoThirds}) {
        SCOPED_TRACE(where == Run ? "a run of long texts after the first stretch" : "long texts after the first third");
        String content;
        std::vector<std::vector<std::string>> expected; // (UTF-8)
        std::mt19937 random(17);
        for (int r = 0; r < kRecords; ++r) {
            // (short records take some 20 bytes: the run lies from about 80 KB to 270 KB, where a file of
            // some 5 MB has its first stretch of 64 KB and its second past 300 KB)
            const bool longText = where == Run ? r >= 4000 && r < 4500 : r >= kRecords / 3;
            const String n = std::to_string(r);
            std::vector<std::string> cells{n};
            String line = n;
            const int kind = int(random() % 8);
            const String text = String(longText ? 380 : 1 + random() % 6, char('a' + r % 26));
            switch (kind) {
            case 0:
                line += ",\"" + text + "\nsecond\",\"q\"\"r\"";
                cells.insert(cells.end(), {text + "\r\nsecond", "q\"r"});
                break;
            case 1:
                line += ",\xC5\x81\xC3\xB3" "d\xC5\xBA " + text + ",";
                cells.insert(cells.end(), {"\xC5\x81\xC3\xB3" "d\xC5\xBA " + text});
                break;
            case 2:
                line += ",," + text + ",x";
                cells.insert(cells.end(), {"", text, "x"});
                break;
            default:
                line += "," + text + ",K\xC3\xB6ln";
                cells.insert(cells.end(), {text, "K\xC3\xB6ln"});
                break;
            }
            content += line;
            if (r + 1 < kRecords)
                content += r % 3 ? "\r\n" : "\n";
            expected.push_back(cells);
        }
        ASSERT_GT(content.size(), size_t(4) << 20);
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write(content));
        ASSERT_EQ(f.grid->RowCount(), kRecords);
        ASSERT_EQ(f.grid->ColCount(), 4);
        for (int r = 0; r < kRecords; ++r)
            for (int c = 0; c < 4; ++c) {
                const std::vector<std::string>& cells = expected[size_t(r)];
                const std::string want = size_t(c) < cells.size() ? cells[size_t(c)] : std::string();
                ASSERT_EQ(CellTextToUtf8(f.grid->GetRawCell(c, r)), want) << "row " << r << " column " << c;
            }
    }
}

// Files whose stretches mislead the reckoning of each column's room still give every cell: every
// record a quoted field over three lines whose lines look like records of more fields (each
// stretch but the first starts within one), records far wider further down than in the first
// stretch, and line ends of a carriage return alone (no stretch holds a line feed) after a byte
// order mark, with letters beyond the code page.
TEST(PlusGridCsv, FilesThatMisleadTheStretchesGiveEveryCell)
{
    struct Case {
        const char* name;
        const char* start; // (before the first record)
        const char* end;   // (after each record)
        std::function<std::vector<std::string>(int)> cells; // (UTF-8, as the grid keeps them)
        std::function<std::string(const std::vector<std::string>&)> line;
    };
    const auto joined = [](const std::vector<std::string>& cells) {
        std::string line;
        for (size_t c = 0; c < cells.size(); ++c)
            line += (c ? "," : "") + cells[c];
        return line;
    };
    const Case cases[] = {
        {"quoted fields over three lines", "", "\n",
         [](int r) {
             return std::vector<std::string>{
                 std::to_string(r), "a,b,c\r\nd,e,f,g,h,i,j\r\n\"k\"" + std::string(size_t(r % 7), 'x'), "y"};
         },
         [](const std::vector<std::string>& cells) {
             return cells[0] + ",\"a,b,c\nd,e,f,g,h,i,j\n\"\"k\"\"" + cells[1].substr(25) + "\"," + cells[2];
         }},
        {"records wider further down", "", "\r\n",
         [](int r) {
             std::vector<std::string> cells{std::to_string(r), "w"};
             if (r >= 20000)
                 for (int k = 0; k < 10; ++k)
                     cells.push_back(std::to_string(r % (k + 3)));
             return cells;
         },
         joined},
        {"carriage returns alone", "\xEF\xBB\xBF", "\r",
         [](int r) {
             return std::vector<std::string>{
                 std::to_string(r), r % 2 ? "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC" : "\xE4\xB8\xAD\xF0\x9F\x98\x80",
                 std::string(size_t(r % 5), 'z')};
         },
         joined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String content = c.start;
        std::vector<std::vector<std::string>> expected;
        int width = 0;
        for (int r = 0; content.size() < (size_t(9) << 19); ++r) {
            expected.push_back(c.cells(r));
            width = std::max(width, int(expected.back().size()));
            content += c.line(expected.back()) + c.end;
        }
        CsvFixture f;
        f.grid->LoadCsvFile(f.Write(content));
        ASSERT_EQ(f.grid->RowCount(), int(expected.size()));
        ASSERT_EQ(f.grid->ColCount(), width);
        for (int r = 0; r < int(expected.size()); ++r)
            for (int col = 0; col < width; ++col) {
                const std::vector<std::string>& cells = expected[size_t(r)];
                const std::string want = size_t(col) < cells.size() ? cells[size_t(col)] : std::string();
                ASSERT_EQ(CellTextToUtf8(f.grid->GetRawCell(col, r)), want) << "row " << r << " column " << col;
            }
    }
}

// A record wider than the grid widens it once for all its fields: quoted delimiters and a
// delimiter at the end count as the fields the record gives, and a line of many thousand fields
// gives a row of as many cells.
TEST(PlusGridCsv, AWideRecordWidensTheGridToItsFields)
{
    CsvFixture f;
    f.grid->SetColCount(1);
    f.grid->LoadCsvFile(f.Write("1,\"x,y\",,\"q\"\"r\",\na,b\n"));
    EXPECT_EQ(f.grid->ColCount(), 4);
    EXPECT_EQ(f.Rows(), (Rows{"1|x,y||q\"r", "a|b||"}));
    String wide;
    for (int i = 0; i < 50000; ++i)
        wide += (i ? "," : "") + std::to_string(i);
    CsvFixture w;
    w.grid->LoadCsvFile(w.Write(wide + "\n"));
    ASSERT_EQ(w.grid->ColCount(), 50000);
    EXPECT_EQ(w.grid->GetRawCell(49999, 0), "49999");
}

// Records go to the cells a stretch of rows at a time, column by column; a handler for each cell
// takes them one by one. Both give the same cells: empty cells at the start and end of a column, a
// whole empty column, quoted empties, records of other lengths (in rows new to the grid, over rows
// it held and past them, appended), a last line without its break,
// letters beyond ASCII (UTF-8 and the code page), a long text, CR LF, over a grid that already
// holds cells, and appended; quoted fields over several lines, doubled quotes, text after a
// closing quote, long quoted fields, records that widen the grid, characters beyond the code page,
// marks of line breaks and a quote that never closes.
TEST(PlusGridCsv, RecordsHeldBackGiveTheCellsOfOneByOne)
{
    constexpr int kRecords = 2600;
    auto records = [](const std::function<String(int)>& line, const char* end = "\n") {
        String content;
        for (int r = 0; r < kRecords; ++r)
            content += line(r) + end;
        return content;
    };
    // records of fewer and more fields than the one before, a delimiter at the end, empty lines,
    // quoted fields among them
    const auto ragged = [](int r) {
        const String n = std::to_string(r);
        switch (r % 7) {
        case 0:
            return "p" + n + ",q,r,";
        case 1:
            return "p" + n + ",q,r,s" + n;
        case 2:
            return "only" + n;
        case 3:
            return String();
        case 4:
            return "\"d\"\"" + n + "\",q";
        case 5:
            return "p" + n + ",,r,s,";
        default:
            return "\"a," + n + "\",\"c\nd\",e,f,g";
        }
    };
    const struct {
        const char* name;
        String content;
        int prefilled; // (the rows of old cells the grid holds before)
        bool append;
        bool tilde = false;
    } cases[] = {
        {"empty at the start and end of a column",
         records([](int r) { return std::to_string(r) + "," + (r < 1500 || r > 2300 ? "" : std::to_string(r * 7)); }),
         0, false},
        {"a whole empty column", records([](int r) { return std::to_string(r) + ",,x" + std::to_string(r % 9); }), 0,
         false},
        {"quoted empties among plain records",
         records([](int r) { return r % 97 == 5 ? String("\"\",\"\",z") : std::to_string(r) + ",a,b"; }), 0, false},
        {"records of other lengths and delimiters at the end",
         records([](int r) { return r % 500 < 3 ? String("only") : r % 3 ? "p,q,r," : "p,q,r,s"; }), 3000, false},
        {"a last line without its break", records([](int r) { return "a" + std::to_string(r) + ",b"; }) + "last,line",
         0, false},
        {"UTF-8 letters", records([](int r) { return r % 10 ? "K\xC3\xB6ln," + std::to_string(r) : "plain,1"; }), 0,
         false},
        {"code-page letters", records([](int r) { return r % 10 ? "K\xF6ln," + std::to_string(r) : "plain,1"; }), 0,
         false},
        {"a long text among short ones",
         records([](int r) { return r == 1100 ? String(70000, 'w') + ",1" : "s" + std::to_string(r) + ",2"; }), 0,
         false},
        {"CR LF", records([](int r) { return ",m" + std::to_string(r) + ","; }, "\r\n"), 3000, true},
        {"quoted fields over several lines",
         records([](int r) {
             return std::to_string(r) + ",\"" + (r % 3 ? "one" : "first\nsecond, " + std::to_string(r)) + "\",x";
         }),
         0, false},
        {"quoted fields over several CR LF lines",
         records([](int r) { return "\"a" + std::to_string(r) + "\r\nb\r\n\",\"" + std::to_string(r) + "\""; }, "\r\n"),
         3000, false},
        {"doubled quotes, text after the closing quote, quoted empties",
         records([](int r) {
             return "\"q\"\"" + std::to_string(r) + "\"\"\",\"t\"tail" + std::to_string(r % 5) + ",\"\",\"" +
                    std::to_string(r) + "\"";
         }),
         0, false},
        {"quoted records of other lengths",
         records([](int r) {
             const String doubled = "\"d\"\"" + std::to_string(r) + "\"";
             return r % 7 == 3 ? doubled + ",\"e\"\"\"," + doubled : r % 7 == 5 ? doubled : doubled + "," + doubled;
         }),
         3000, false},
        {"long quoted fields among short ones",
         records([](int r) {
             return r % 400 == 1 ? "\"" + String(size_t(30000 + r), 'L') + "\"\"\"," + std::to_string(r)
                                 : "\"s\"\"\"," + std::to_string(r);
         }),
         0, false},
        {"records wider than the grid among quoted ones",
         records([](int r) {
             String line = "\"w\"\"" + std::to_string(r) + "\",b";
             for (int extra = 0; r > 1000 && extra < (r - 1000) / 400; ++extra)
                 line += ",\"x" + std::to_string(extra) + "\"\"\"";
             return line;
         }),
         0, false},
        {"UTF-8 beyond the code page, quoted and not",
         records([](int r) {
             return r % 4 ? "\"\xE6\x9D\xB1\xE4\xBA\xAC " + std::to_string(r) + "\",Z\xC3\xBCrich,\xF0\x9F\x98\x80\",\"\xC3\x98rsted\""
                          : String("plain,1,2,3");
         }),
         0, false},
        {"vertical tabs for line breaks", records([](int r) { return "a\x0B" + std::to_string(r) + ",\"b\x0B\",c"; }),
         0, false},
        {"bytes beyond ASCII in the last field or quoted past a delimiter, shifted over 64-byte steps",
         records([](int r) {
             const String n = std::to_string(r);
             return String(size_t(r % 67), 'x') + "," + (r % 3 ? String("b") : "\"a,\xC3\xB6" + n + "\"") + ",c," +
                    (r % 2 ? "\xE6\x9D\xB1" + n : n);
         }),
         0, false},
        {"fields past the 64th beyond ASCII here and there, over a megabyte's stretches",
         records([](int r) {
             String line;
             for (int k = 0; k < 70; ++k)
                 line += (k ? "," : "") + ((k + r) % 23 == 0   ? "\xC3\xB6" + std::to_string(k)
                                           : (k + r) % 29 == 0 ? "\"\xE6\x9D\xB1,\nq\""
                                                               : "field" + std::to_string(k));
             return line;
         }),
         0, false},
        {"an open quote that never closes",
         records([](int r) { return "\"z" + std::to_string(r) + "\",y"; }) + "\"open,x\nlast,1\n", 0, false},
        {"records of other lengths in rows new to the grid", records(ragged), 0, false},
        {"records of other lengths over rows the grid held and past them", records(ragged), 1000, false},
        {"records of other lengths appended", records(ragged), 1000, true},
        {"tildes for line breaks",
         records([](int r) { return "a~" + std::to_string(r) + ",^,\"K\xC3\xB6ln~\"\"\",\"^\""; }), 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rows> cells;
        for (const bool oneByOne : {false, true}) {
            CsvFixture f;
            if (oneByOne)
                f.grid->OnLoadCell = [](TObject*, int, int, String&) {};
            f.grid->CsvTildeLineBreaks = c.tilde;
            if (c.prefilled) {
                f.grid->SetColCount(5);
                f.grid->SetRowCount(c.prefilled);
                for (int r = 0; r < c.prefilled; r += 2)
                    for (int col = 0; col < 5; ++col)
                        f.grid->SetCells(col, r, "old" + std::to_string(r));
            }
            const String path = f.Write(c.content);
            if (c.append)
                f.grid->ImportCsvFile(path, true);
            f.grid->ImportCsvFile(path, c.append);
            cells.push_back(f.Rows());
        }
        ASSERT_GT(cells[0].size(), size_t(kRecords - 1));
        EXPECT_EQ(cells[0], cells[1]);
    }
}

// Files of random records from the pieces CSV faults come from (quotes at a field's start, inside
// it and doubled, delimiters inside quotes, LF, CR LF and CR, letters of the code page and beyond
// it, marks of line breaks, fields long and empty, records of other lengths): held back or taken
// one by one, the cells are the same (fixed seeds).
TEST(PlusGridCsv, RandomRecordsHeldBackGiveTheCellsOfOneByOne)
{
    static const char* const kPieces[] = {"a", "Zürich", "東京", "\"", "\"\"", ",", "\n", "\r\n", "\r", "\x0B",
                                          "~", "^", " ", "1,5", "😀", "x\"y"};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        String content;
        const int records = 50 + int(rng() % 400);
        for (int r = 0; r < records; ++r) {
            const int fields = 1 + int(rng() % (r % 50 == 7 ? 40 : 6));
            for (int f = 0; f < fields; ++f) {
                if (f)
                    content += ',';
                const bool quoted = rng() % 3 == 0;
                if (quoted)
                    content += '"';
                for (int k = int(rng() % (rng() % 20 == 0 ? 400 : 4)); k > 0; --k) {
                    const char* piece = kPieces[rng() % std::size(kPieces)];
                    // (outside quotes a break ends the record, inside it is part of the field)
                    content += quoted || (piece[0] != '\n' && piece[0] != '\r') ? piece : "b";
                }
                if (quoted && rng() % 20)
                    content += '"';
            }
            content += rng() % 4 ? "\n" : "\r\n";
        }
        for (const bool tilde : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (tilde ? ", tildes" : ""));
            std::vector<Rows> cells;
            for (const bool oneByOne : {false, true}) {
                CsvFixture f;
                if (oneByOne)
                    f.grid->OnLoadCell = [](TObject*, int, int, String&) {};
                f.grid->CsvTildeLineBreaks = tilde;
                f.grid->ImportCsvFile(f.Write(content), false);
                cells.push_back(f.Rows());
            }
            ASSERT_EQ(cells[0], cells[1]);
        }
    }
}

// Records held back a stretch at a time while most of them are quoted over several lines: more
// records and bytes than one stretch holds, a joined field of 100 KB, records of more and of fewer
// fields than those before them (the first wider than the grid) give the cells of the one-by-one
// reading, and the long field reads as it was written.
TEST(PlusGridCsv, JoinedRecordsHeldBackOverManyStretchesGiveTheCellsOfOneByOne)
{
    String content, longField;
    for (int k = 0; longField.size() < 100000; ++k)
        longField += "line " + std::to_string(k) + (k % 7 ? " \"\"x\"\"" : " Zürich") + "\r\n";
    longField += "end";
    String unquoted = longField;
    for (size_t at = 0; (at = unquoted.find("\"\"", at)) != String::npos; ++at)
        unquoted.erase(at, 1);
    for (size_t at = 0; (at = unquoted.find("Zürich", at)) != String::npos; ++at)
        unquoted.replace(at, std::strlen("Zürich"), "Z\xFCrich"); // (as the code page has it)
    for (int r = 0; r < 3000; ++r) {
        content += std::to_string(r) + ",\"note " + std::to_string(r) + "\nmore\"";
        content += r % 5 == 0 ? ",\"say \"\"hi\"\"\"" : ",plain";
        content += r % 11 == 0 ? ",\"東京\r\n€\"" : ",x";
        if (r == 1500)
            content += ",\"" + longField + "\"";
        else if (r == 2000)
            content += ",a,b,\"c\nd\"";
        else if (r != 2500)
            content += ",last";
        content += r % 3 ? "\n" : "\r\n";
    }
    std::vector<std::vector<String>> cells;
    for (const bool oneByOne : {false, true}) {
        CsvFixture f;
        if (oneByOne)
            f.grid->OnLoadCell = [](TObject*, int, int, String&) {};
        f.grid->ImportCsvFile(f.Write(content), false);
        cells.push_back(f.Rows());
        ASSERT_EQ(f.grid->RowCount(), 3000);
        EXPECT_EQ(f.grid->GetRawCell(4, 1500), unquoted);
        EXPECT_EQ(f.grid->GetRawCell(1, 2999), "note 2999\r\nmore");
    }
    ASSERT_EQ(cells[0], cells[1]);
}

// A file that is not the text it claims to be is refused with the file's name and the byte, the
// grid left as it was; a file of the code page (bytes beyond ASCII, none of them UTF-8) and the
// same letters as UTF-8 still open. The bytes and offsets are those of Python's codecs: "Zürich, Äpfel,
// 東京" as UTF-8, as UTF-16LE and UTF-16BE without a byte order mark, and as UTF-8 with one byte
// of the code page among them.
TEST(PlusGridCsv, AFileThatIsNotTheTextItClaimsIsRefusedAndSaysWhere)
{
    const String utf8 = "Z\xC3\xBCrich,\xC3\x84pfel,\xE6\x9D\xB1\xE4\xBA\xAC\n1,2,3\n";
    static const char kUtf16le[] = "Z\0\xFC\0r\0i\0c\0h\0,\0\xC4\0p\0f\0""e\0l\0,\0\x71\x67\xAC\x4E\n\0""1\0,\0""2\0,\0""3\0\n\0";
    const String utf16le(kUtf16le, sizeof kUtf16le - 1);
    String utf16be;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2)
        utf16be += String{utf16le[i + 1], utf16le[i]};
    const struct {
        const char* what;
        String content;
        const char* said; // (empty: opens)
    } cases[] = {
        {"UTF-8", utf8, ""},
        {"the code page", "Z\xFCrich,\xC4pfel\n1,2\n", ""},
        {"UTF-8 with one byte of the code page", utf8 + "Z\xFCrich,x,y\n", "the byte at offset 29 (0xFC)"},
        {"the byte before the UTF-8 letters", "M\xFCnchen,\xC3\x84pfel\n", "the byte at offset 1 (0xFC)"},
        {"a cut sequence at the end", utf8 + "\xE6\x9D", "the byte at offset 28 (0xE6)"},
        {"UTF-8 after its mark with a stray byte", "\xEF\xBB\xBFok,\xFF\n", "the byte at offset 6 (0xFF)"},
        {"UTF-16LE without a mark", utf16le, "UTF-16 text without a byte order mark (a zero byte at offset 1)"},
        {"UTF-16BE without a mark", utf16be, "UTF-16 text without a byte order mark (a zero byte at offset 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CsvFixture f;
        f.grid->SetRawCell(0, 0, "keep");
        // (a name beyond ASCII, as the code page has it inside and UTF-8 on the disk)
        const String path = f.dir.path().toStdString() + "/K\xF6ln.csv";
        std::ofstream(FileNameToOs(path).SystemBytes(), std::ios::binary) << c.content;
        if (!*c.said) {
            f.grid->LoadCsvFile(path);
            EXPECT_EQ(f.grid->GetRawCell(0, 0), "Z\xFCrich");
            continue;
        }
        try {
            f.grid->LoadCsvFile(path);
            FAIL() << "read as other text";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("K\xF6ln.csv"), std::string::npos) << e.what();
        }
        EXPECT_EQ(f.Rows(), (Rows{"keep|", "|"}));
    }
}

// A file of several megabytes read into an empty grid is read in one pass, its encoding decided
// where its first byte beyond ASCII is: a byte of the code page or a UTF-8 letter past its first
// megabyte of ASCII, after its mark of UTF-8, in its last stretch, past a quoted field longer than
// the largest stretch, or past the most rows read (the rest is looked at all the same). It gives the cells the general conversion makes of the texts it was
// written from, and those of the same file read into a grid that holds a cell (which surveys the
// file first). One that holds both, far apart in either order, is refused at the first byte of the
// code page wherever it is (past a closing quote, in a field over lines or past the 63rd of its
// record), and either grid is left as it was.
TEST(PlusGridCsv, AnEncodingDecidedPartWayThroughALargeFileGivesTheCellsOfTheWholeFile)
{
    using Record = std::vector<String>;
    // ASCII records up to each place given, where the record given is put (a quoted field of one
    // with line breaks, CR LF in its cell), up to 5 MB in all: the text, the number of its records
    // and the records put, by their place (each other record n: "filler", n and an ASCII text)
    static const String kFillerText = "an ASCII text of some length";
    struct Built {
        String content;
        size_t records = 0;
        std::map<size_t, Record> placed;
    };
    const auto build = [](const String& mark, const std::vector<std::pair<size_t, Record>>& placed) {
        Built b;
        b.content = mark;
        size_t next = 0;
        for (; next < placed.size() || b.content.size() < (size_t(5) << 20); ++b.records) {
            if (next < placed.size() && b.content.size() >= placed[next].first) {
                const Record& record = placed[next++].second;
                b.placed[b.records] = record;
                for (size_t k = 0; k < record.size(); ++k) {
                    const bool quoted = record[k].find('\n') != String::npos;
                    b.content += k ? "," : "";
                    b.content += quoted ? "\"" + record[k] + "\"" : record[k];
                }
            } else {
                b.content += "filler,";
                b.content += std::to_string(b.records);
                b.content += "," + kFillerText;
            }
            b.content += "\n";
        }
        return b;
    };
    String huge;
    while (huge.size() < (size_t(9) << 19))
        huge += "a line of a long quoted field\r\n";
    const size_t mb = size_t(1) << 20;
    const Record cp{"K\xF6ln", "\xB5g", "a"}, utf8{"K\xC3\xB6ln", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC2\xB5g"};
    const Record longField{"long", huge, "after"};
    Record wideRecord(70, "w");
    wideRecord.back() = "K\xF6ln";
    const struct {
        const char* what;
        String mark;
        std::vector<std::pair<size_t, Record>> placed;
        TOutsideEncoding encoding; // (Undecided: refused at the first byte of `cp`)
        int maxRows = 0;
    } cases[] = {
        {"a code-page byte after 1 MB of ASCII", "", {{mb + 100, cp}, {3 * mb, cp}}, TOutsideEncoding::CodePage},
        {"a UTF-8 letter after 1 MB of ASCII", "", {{mb + 100, utf8}, {4 * mb, utf8}}, TOutsideEncoding::Utf8},
        {"a code-page byte, then UTF-8 far on", "", {{mb + 100, cp}, {4 * mb, utf8}}, TOutsideEncoding::Undecided},
        {"UTF-8, then a code-page byte far on", "", {{mb + 100, utf8}, {4 * mb, cp}}, TOutsideEncoding::Undecided},
        {"UTF-8 after its mark", "\xEF\xBB\xBF", {{3 * mb, utf8}}, TOutsideEncoding::Utf8},
        {"a code-page byte after a mark of UTF-8", "\xEF\xBB\xBF", {{3 * mb, cp}}, TOutsideEncoding::Undecided},
        {"UTF-8 in the last stretch", "", {{5 * mb, utf8}}, TOutsideEncoding::Utf8},
        {"a code-page byte in the last stretch after UTF-8", "", {{100, utf8}, {5 * mb, cp}}, TOutsideEncoding::Undecided},
        {"UTF-8 past a field longer than a stretch", "", {{mb, longField}, {6 * mb, utf8}}, TOutsideEncoding::Utf8},
        {"a code-page byte past a field longer than a stretch after UTF-8", "",
         {{100, utf8}, {mb, longField}, {6 * mb, cp}}, TOutsideEncoding::Undecided},
        {"UTF-8, then a code-page byte after a closing quote", "", {{100, utf8}, {3 * mb, {"\"q\"\xF6", "x", "y"}}},
         TOutsideEncoding::Undecided},
        {"UTF-8, then a code-page byte in a quoted field over lines", "",
         {{100, utf8}, {3 * mb, {"a\r\nK\xF6ln", "x", "y"}}}, TOutsideEncoding::Undecided},
        {"UTF-8, then a code-page byte in a field past the 63rd", "", {{100, utf8}, {3 * mb, wideRecord}},
         TOutsideEncoding::Undecided},
        {"a code-page byte past the most rows read", "", {{4 * mb, cp}}, TOutsideEncoding::CodePage, 1000},
        {"UTF-8, then a code-page byte past the most rows read", "", {{100, utf8}, {4 * mb, cp}},
         TOutsideEncoding::Undecided, 1000},
    };
    // (the sanitizer build reads each file into the empty grid alone: the surveyed grid's reading is
    // that of the other large files, and the two readings took this test's time twice over there)
    const bool twoWays = !quelmtest::Sanitized();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = build(c.mark, c.placed);
        CsvFixture fresh, surveyed;
        surveyed.grid->SetRawCell(0, 0, "keep");
        const String path = fresh.Write(b.content);
        std::vector<CsvFixture*> fixtures = {&fresh};
        if (twoWays)
            fixtures.push_back(&surveyed);
        if (c.encoding == TOutsideEncoding::Undecided) {
            const size_t offset = b.content.find('\xF6');
            for (CsvFixture* f : fixtures) {
                const Rows before = f->Rows();
                const int highest = f->grid->HighestRowCount;
                try {
                    f->grid->LoadCsvFile(path, c.maxRows);
                    ADD_FAILURE() << "read as other text";
                } catch (const EReadError& e) {
                    EXPECT_NE(std::string(e.what()).find("at offset " + std::to_string(offset) + " (0xF6)"),
                              std::string::npos)
                        << e.what();
                }
                EXPECT_EQ(f->Rows(), before);
                EXPECT_EQ(f->grid->HighestRowCount, highest);
            }
            continue;
        }
        for (CsvFixture* f : fixtures)
            f->grid->LoadCsvFile(path, c.maxRows);
        const size_t rows = c.maxRows ? size_t(c.maxRows) : b.records;
        ASSERT_EQ(fresh.grid->RowCount(), int(rows));
        ASSERT_EQ(fresh.grid->ColCount(), 3);
        if (twoWays)
            ASSERT_EQ(surveyed.grid->RowCount(), int(rows));
        for (size_t r = 0; r < rows; ++r)
            for (size_t k = 0; k < 3; ++k) {
                const String cell = fresh.grid->GetRawCell(int(k), int(r));
                const auto put = b.placed.find(r);
                // (a filler's texts are ASCII, their own cells in either encoding)
                if (put != b.placed.end())
                    ASSERT_EQ(cell, OutsideTextToCellText(put->second[k], c.encoding)) << "row " << r << " column " << k;
                else
                    ASSERT_EQ(cell, k == 0 ? "filler" : k == 1 ? std::to_string(r) : kFillerText)
                        << "row " << r << " column " << k;
                if (twoWays)
                    ASSERT_EQ(cell, surveyed.grid->GetRawCell(int(k), int(r))) << "row " << r << " column " << k;
            }
    }
}

// Files of every shape between one very wide line and many short ones (wider than the records
// held back are, a line at a time, and narrower; a few lines, past what a column keeps in the
// store's shared block, and many) give the cells the file was written from: numbers of every
// length, empty fields, letters beyond ASCII and beyond the code page, quoted fields with
// delimiters, quotes and line breaks in them, one text too long for the shared block and one of
// 300 bytes among short ones. Wide
// records with a line break in every tenth field past the first line (many more lines than
// records, which are counted and measured before such a file is read): fewer records than a
// column keeps in the shared block, and more, and a file of several megabytes of them (read in
// stretches that end inside its records and its quoted fields), whole and up to a row limit.
TEST(PlusGridCsv, FilesOfEveryShapeGiveTheCellsTheyWereWrittenFrom)
{
    const struct {
        int lines, fields;
        unsigned multiLine = 1; // of 200 fields, those quoted over two lines
        int limit = 0;          // (also read up to this many rows)
    } shapes[] = {{1, 6000}, {2, 6000}, {3, 4500}, {10, 5000}, {70, 4200}, {9, 300}, {100, 200}, {2000, 2},
                  {120, 1100, 20}, {300, 1100, 20}, {150, 6000, 20, 90}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.lines) + " lines of " + std::to_string(shape.fields) + " fields, " +
                     std::to_string(shape.multiLine) + " in 200 over two lines");
        std::vector<std::vector<std::string>> table(size_t(shape.lines), std::vector<std::string>(size_t(shape.fields)));
        unsigned value = 12345;
        for (int r = 0; r < shape.lines; ++r)
            for (int c = 0; c < shape.fields; ++c) {
                value = value * 1103515245u + 12345u;
                const unsigned pick = (value >> 8) % 200;
                std::string& cell = table[size_t(r)][size_t(c)];
                if (pick < 5)
                    cell.clear();
                else if (pick < 7)
                    cell = "Zürich " + std::to_string(c);
                else if (pick < 8)
                    cell = "東京";
                else if (pick < 8 + shape.multiLine && (shape.multiLine == 1 || r > 0))
                    cell = "a,b \"q\"\r\nz";
                else
                    cell = std::to_string((value >> 4) % (1u << (pick % 28)));
            }
        // (an empty field last on a line is a delimiter at its end, which starts no field: the
        // other lines still give the grid its columns)
        if (shape.lines > 1)
            table[0][size_t(shape.fields) - 1].clear();
        table[size_t(shape.lines) - 1][size_t(shape.fields / 2)] = std::string(5000, 'w') + "Ø";
        if (shape.lines > 3) // (longer than a length in a byte says, in a column of short texts)
            table[3][size_t(shape.fields / 3)] = std::string(300, 'm') + "é";
        std::string content;
        for (const auto& line : table) {
            for (size_t c = 0; c < line.size(); ++c) {
                if (c)
                    content += ',';
                if (line[c].find_first_of(",\"\n") == std::string::npos) {
                    content += line[c];
                    continue;
                }
                content += '"';
                for (const char ch : line[c])
                    content += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                content += '"';
            }
            content += '\n';
        }
        if (shape.limit)
            ASSERT_GT(content.size(), size_t(5) << 20);
        CsvFixture f;
        const String path = f.Write(content);
        f.grid->LoadCsvFile(path);
        ASSERT_EQ(f.grid->RowCount(), shape.lines);
        ASSERT_EQ(f.grid->ColCount(), shape.fields);
        for (int r = 0; r < shape.lines; ++r)
            for (int c = 0; c < shape.fields; ++c)
                ASSERT_EQ(CellTextToUtf8(f.grid->GetRawCell(c, r)), table[size_t(r)][size_t(c)]) << c << "," << r;
        if (!shape.limit)
            continue;
        CsvFixture limited;
        limited.grid->ImportCsvFile(path, false, shape.limit);
        ASSERT_EQ(limited.grid->RowCount(), shape.limit);
        ASSERT_EQ(limited.grid->ColCount(), shape.fields);
        for (int r = 0; r < shape.limit; ++r)
            for (int c = 0; c < shape.fields; ++c)
                ASSERT_EQ(CellTextToUtf8(limited.grid->GetRawCell(c, r)), table[size_t(r)][size_t(c)]) << c << "," << r;
    }
}

// The measuring pass over a file of very wide records, in one scan of its text on each of the
// kernels' ways the machine has, gives the records and the bytes of each column that splitting each
// record and measuring its fields one by one gives: records of random fields (quoted or not, with
// doubled quotes, line breaks of every kind inside quotes, quotes where the split takes none,
// quotes left open, marks of line breaks, letters of the code page and beyond it, bytes that are
// no UTF-8, fields across the scan's 64-byte blocks), read as UTF-8 and as the code page, with
// tildes or not, past a title and up to a few records, and all of them again and again over some
// megabytes; and a few texts of their own: empty lines, lines ended by CR alone, a delimiter last,
// no line break at the end, a record longer than the reading splits whole. The scan reads the text
// in place and through a window of its own of several sizes (a mapped file's way): one that moves
// every few blocks, with fields begun before its start, one that ends within blocks, one larger
// than most texts.
TEST(PlusGridCsv, TheScanOfAWideFileMeasuresItsColumnsAsItsRecordsOneByOne)
{
    static const char* const kPieces[] = {"a",  "Zürich", "Ørjan", "Łukasz", "東京", "\"", "\"\"", ",", "\n", "\r\n",
                                          "\r", "\x0B",   "~",     "^",      " ",    "1,5", "😀",  "x\"y", "\xC3", "\x80"};
    std::vector<std::string> texts = {"", "\n\n", "a,b,\r\r\nc,\"d\"\re,f", "a,b,c", "\"a\nb\",\"\"\"\"\r\n\"x\"",
                                      "a,\"b\"c,d\ne,f", "\"open,a\nb,c", std::string(1 << 20, 'x') + ",\"y\"\nz,\"w\"\n"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        std::string content;
        const int records = 5 + int(rng() % 60);
        for (int r = 0; r < records; ++r) {
            const int fields = 1 + int(rng() % 80);
            for (int f = 0; f < fields; ++f) {
                if (f)
                    content += ',';
                const bool quoted = rng() % 3 == 0;
                if (quoted)
                    content += '"';
                for (int k = int(rng() % (rng() % 20 == 0 ? 60 : 4)); k > 0; --k) {
                    const char* piece = kPieces[rng() % std::size(kPieces)];
                    // (outside quotes a break ends the record, inside it is part of the field; only
                    // a few records have a stray quote)
                    const bool breaks = piece[0] == '\n' || piece[0] == '\r', stray = piece[0] == '"' || piece[1] == '"';
                    content += (quoted || !breaks) && (quoted || !stray || seed % 4 == 0) ? piece : "b";
                }
                if (quoted && (rng() % 50 || seed % 4))
                    content += '"';
            }
            content += rng() % 4 ? "\n" : "\r\n";
        }
        texts.push_back(content);
    }
    // (the random records again and again, past the text the scan adds up in its own sums; the
    // sanitizer build leaves it out, its scans writing the same sums as the texts above and taking
    // most of this test's time there)
    std::string many;
    while (many.size() < (size_t(9) << 19) && !quelmtest::Sanitized())
        for (size_t t = 8; t < texts.size(); ++t)
            many += texts[t];
    if (!many.empty())
        texts.push_back(many);
    std::vector<TKernelPath> paths = {TKernelPath::plain, TKernelPath::sse2, TKernelPath::avx2};
    while (paths.back() > WidestKernelPath())
        paths.pop_back();
    for (size_t t = 0; t < texts.size(); ++t)
        for (const bool utf8 : {true, false})
            for (const bool tilde : {false, true})
                for (const auto& [skip, most] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 3}}) {
                    if (!many.empty() && t + 1 == texts.size() && (!utf8 || tilde || most)) // (the long one: read whole, once)
                        continue;
                    SCOPED_TRACE("text " + std::to_string(t) + (utf8 ? ", UTF-8" : "") + (tilde ? ", tildes" : "") +
                                 ", past " + std::to_string(skip) + ", up to " + std::to_string(most));
                    const TCsvMeasured byRecords =
                        MeasureCsvColumns(texts[t], ',', utf8, tilde, skip, most, TKernelPath::plain, true);
                    for (const TKernelPath path : paths)
                        for (const size_t window : {size_t(0), size_t(128), size_t(1000), size_t(1) << 20}) {
                            const TCsvMeasured scanned =
                                MeasureCsvColumns(texts[t], ',', utf8, tilde, skip, most, path, false, window);
                            ASSERT_EQ(scanned.records, byRecords.records) << KernelPathName(path) << ", window " << window;
                            ASSERT_EQ(scanned.bytes, byRecords.bytes) << KernelPathName(path) << ", window " << window;
                        }
                }
}
