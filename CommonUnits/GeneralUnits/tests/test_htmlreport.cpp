// The HTML report: the page's fixed head, titles and lines, tables from a string grid, the
// escaping of callers' texts, the file written in the temporary folder, and its opening.
#include "CommonUnits/GeneralUnits/tests/settings_fixture.h"

#include "CommonUnits/GeneralUnits/THtmlReport_Unit.h"

#include "platform/framework/Grids.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinShell.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Sends reports into the test's own folder by pointing TMP at it, so the pages can be read back
// and nothing is left among the machine's temporary files. A test that needs another place sets
// TMP again before it creates its report.
class HtmlReportTest : public SettingsTest {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so TMP is set only while the
        // settings fixture is in place.
        SettingsTest::SetUp();
        setenv("TMP", dir.str().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TMP");
        SettingsTest::TearDown();
    }
    // A grid of the given widths, its cells from the rows (row 0 first).
    std::unique_ptr<TStringGrid> Grid(const std::vector<int>& widths, const std::vector<std::vector<String>>& rows)
    {
        // The grid has no owner, so the returned pointer alone frees it. Its size is set before
        // widths and cells are filled in by index. A row may be shorter than the list of widths;
        // its remaining cells are then not touched.
        auto grid = std::make_unique<TStringGrid>(nullptr);
        grid->SetColCount(int(widths.size()));
        grid->SetRowCount(int(rows.size()));
        for (size_t c = 0; c < widths.size(); ++c)
            grid->SetColWidths(int(c), widths[c]);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                grid->SetCells(int(c), int(r), rows[r][c]);
        return grid;
    }
    // The user's private folder in the temporary folder, where reports are written.
    String PrivateDir() const { return dir.file("quelm-" + std::to_string(geteuid())); }
    // The report's lines from the first line after the page's head.
    static std::vector<String> Body(const THtmlReport& report)
    {
        std::vector<String> lines;
        // The head takes up 17 lines, from <HTML> at index 0 to <BODY> at index 16. A line added
        // to or taken from the head shifts this start and breaks the table comparisons.
        for (int i = 17; i < report.Lines().Count(); ++i)
            lines.push_back(report.Lines()[i]);
        return lines;
    }
};

// A rule is a table row with one such cell for each visible column. The thick rule stands at the
// top and bottom of a table, the thin one below the header or above a last row that is set off.
const String kHR5 = "<TD COLSPAN=\"1\"><HR SIZE=\"5\" NOSHADE></TD>";
const String kHR1 = "<TD COLSPAN=\"1\"><HR SIZE=\"1\" NOSHADE></TD>";
// Goes with the grid's column 0 only, not with the first column that happens to be visible.
const String kCF = " CLASS=\"TableFirstCell\" Align=\"Left\" VAlign=\"Top\"";
// The run of blanks after the class name is part of the expected text, since the rows are compared
// character by character.
const String kCT = " CLASS=\"Table\"          Align=\"Right\" VAlign=\"Top\"";

TEST_F(HtmlReportTest, SavedPageHasTheFixedHeadTitlesLinesAndCrLfLineEnds)
{
    THtmlReport report("Some", "Page title");
    report.AddTitle("A title");
    // Both blanks must become &nbsp;, because a browser would otherwise show them as one. The
    // title's blank stays a plain one, and the empty line still yields a <BR>.
    report.AddLine("a  b");
    report.AddLine("");
    report.Save();
    EXPECT_EQ(report.FilePath(), JoinPath(PrivateDir(), "Some.htm"));
    // The whole file is compared as bytes, so a changed blank or line end anywhere in the head
    // shows up here. The two closing tags come from Save; the test adds only the title and the
    // lines.
    const String expected =
        "<HTML>\r\n"
        "<HEAD>\r\n"
        "<TITLE>Page title</TITLE>\r\n"
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
        "<STYLE type=\"text/css\">\r\n"
        "<!--\r\n"
        ".FontStandard   {font-family: \"Courier New\", Courier, mono; font-size:  8pt}\r\n"
        ".FontTitle1     {font-family: Arial, Helvetica, sans-serif; font-size: 14pt}\r\n"
        ".FontTitle2     {font-family: Arial, Helvetica, sans-serif; font-size: 12pt}\r\n"
        ".FontTitle3     {font-family: Arial, Helvetica, sans-serif; font-size: 10pt}\r\n"
        ".TableHeaderRow {font-family: Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: bold; "
        "background-color: #B2B7CA}\r\n"
        ".TableFirstCell {font-family: Arial, Helvetica, sans-serif; font-size: 10pt; background-color: #F0F0F0}\r\n"
        ".Table          {font-family: Arial, Helvetica, sans-serif; font-size: 10pt}\r\n"
        "-->\r\n"
        "</STYLE>\r\n"
        "</HEAD>\r\n"
        "<BODY CLASS=\"FontStandard\" bgcolor=\"#FFFFFF\" text=\"#000000\">\r\n"
        "<P class=\"FontTitle1\">A title</P>\r\n"
        "a&nbsp;&nbsp;b<BR>\r\n"
        "<BR>\r\n"
        "</BODY>\r\n"
        "</HTML>\r\n";
    EXPECT_EQ(quelmtest::ReadFileBytes(report.FilePath()), expected);
}

TEST_F(HtmlReportTest, CallersTextsAreEscapedAndWrittenInTheDeclaredCharacterSet)
{
    // 0x80 is the euro sign of the code page, which ISO 8859-1 has not; 0xE9 (e acute) it has
    THtmlReport report("Escaped", "Soil <A> & \"B\"");
    report.AddTitle("R&D <project>");
    report.AddLine("x < y & z \x80 \xE9");
    // The first row is written as header cells and the second as data cells, so the escaping is
    // checked on both paths.
    auto grid = Grid({40, 40}, {{"<h>", "a&b"}, {"1<2", "\x80"}});
    report.AddGridTable(*grid, true, false, 0);
    report.Save();
    const String page = quelmtest::ReadFileBytes(report.FilePath());
    EXPECT_NE(page.find("<TITLE>Soil &lt;A&gt; &amp; &quot;B&quot;</TITLE>"), String::npos);
    EXPECT_NE(page.find("<P class=\"FontTitle1\">R&amp;D &lt;project&gt;</P>"), String::npos);
    // The byte 0x80 has to become a numeric reference, 8364 being the euro sign's Unicode number.
    // The byte 0xE9 has the same meaning in both character sets and goes out unchanged.
    EXPECT_NE(page.find("x&nbsp;&lt;&nbsp;y&nbsp;&amp;&nbsp;z&nbsp;&#8364;&nbsp;\xE9<BR>"), String::npos);
    EXPECT_NE(page.find(">&lt;h&gt;</TH>"), String::npos);
    EXPECT_NE(page.find(">a&amp;b</TH>"), String::npos);
    EXPECT_NE(page.find(">1&lt;2</TD>"), String::npos);
    EXPECT_NE(page.find(">&#8364;</TD>"), String::npos);
    // The cast matters where char is signed: there 0x80 would be -128 and the range test could not
    // match.
    for (const char ch : page)
        EXPECT_FALSE(static_cast<unsigned char>(ch) >= 0x80 && static_cast<unsigned char>(ch) <= 0x9F)
            << "a byte that ISO 8859-1 reads as a control character";
}

TEST_F(HtmlReportTest, GridTableHasRulesHeaderRowsAndVisibleColumnsOnly)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        std::vector<std::vector<String>> rows;
        bool header;
        bool separateLast;
        std::vector<String> expected;
    };
    // The table's width is the sum of its columns, 50 + 30 = 80 in the first case and 0 + 10 + 0 +
    // 12 = 22 in the third. A column of width 0 yields neither a data cell nor a rule cell, so
    // four columns leave two. With the first column hidden, "b" is styled like any later column
    // and not like a first cell. A lone header row keeps its thin rule, directly followed by the
    // closing thick one.
    const Case cases[] = {
        {"header and two rows, an empty cell",
         {50, 30},
         {{"RUN_ID", "X"}, {"1", ""}, {"2", "b"}},
         true,
         false,
         {"<TABLE WIDTH=80 BORDER=0 CELLSPACING=0>",
          "<TR>" + kHR5 + kHR5 + "</TR>",
          "<TR CLASS=\"TableHeaderRow\"><TH WIDTH=50 Align=\"Left\" VAlign=\"Top\">RUN_ID</TH>"
          "<TH WIDTH=30 Align=\"Right\" VAlign=\"Top\">X</TH></TR>",
          "<TR>" + kHR1 + kHR1 + "</TR>",
          "<TR><TD WIDTH=50" + kCF + ">1</TD><TD WIDTH=30" + kCT + ">&nbsp</TD></TR>",
          "<TR><TD WIDTH=50" + kCF + ">2</TD><TD WIDTH=30" + kCT + ">b</TD></TR>",
          "<TR>" + kHR5 + kHR5 + "</TR>",
          "</TABLE>"}},
        {"only a header row",
         {20},
         {{""}},
         true,
         false,
         {"<TABLE WIDTH=20 BORDER=1 CELLSPACING=0>",
          "<TR>" + kHR5 + "</TR>",
          "<TR CLASS=\"TableHeaderRow\"><TH WIDTH=20 Align=\"Left\" VAlign=\"Top\">&nbsp</TH></TR>",
          "<TR>" + kHR1 + "</TR>",
          "<TR>" + kHR5 + "</TR>",
          "</TABLE>"}},
        {"hidden first column, no header, last row set off",
         {0, 10, 0, 12},
         {{"a", "b", "c", "d"}, {"e", "f", "g", "h"}},
         false,
         true,
         {"<TABLE WIDTH=22 BORDER=2 CELLSPACING=0>",
          "<TR>" + kHR5 + kHR5 + "</TR>",
          "<TR><TD WIDTH=10" + kCT + ">b</TD><TD WIDTH=12" + kCT + ">d</TD></TR>",
          "<TR>" + kHR1 + kHR1 + "</TR>",
          "<TR><TD WIDTH=10" + kCT + ">f</TD><TD WIDTH=12" + kCT + ">h</TD></TR>",
          "<TR>" + kHR5 + kHR5 + "</TR>",
          "</TABLE>"}},
    };
    // The number ends up in the BORDER attribute of each expected table, so the cases have to stay
    // in this order.
    int border = 0; // 0, 1, 2 in turn
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = Grid(c.widths, c.rows);
        THtmlReport report("Table", "t");
        report.AddGridTable(*grid, c.header, c.separateLast, border++);
        EXPECT_EQ(Body(report), c.expected);
    }
}

TEST_F(HtmlReportTest, SecondReportOfTheSameNameReplacesTheFirst)
{
    {
        // This page is longer than the second one, so a file that was overwritten without being
        // cut off would still hold its tail.
        THtmlReport first("Same", "first");
        first.AddLine("a much longer first page than the second one");
        first.Save();
    }
    THtmlReport second("Same", "second");
    second.Save();
    const String page = quelmtest::ReadFileBytes(second.FilePath());
    // The search respects letter case, so the style name TableFirstCell in the page's head does
    // not count as a hit.
    EXPECT_EQ(page.find("first"), String::npos);
    EXPECT_NE(page.find("<TITLE>second</TITLE>"), String::npos);
}

TEST_F(HtmlReportTest, SaveIntoAFolderThatCannotBeWrittenRaisesTheFileCreationError)
{
    // The parent folder does not exist either. The constructor stands outside the check below, so
    // the error has to come from Save and not from creating the report.
    setenv("TMP", dir.file("missing/folder").c_str(), 1);
    THtmlReport report("Nowhere", "t");
    EXPECT_THROW(report.Save(), EFCreateError);
}

TEST_F(HtmlReportTest, ShowOpensTheFileInItsFolderOrSaysItCouldNotStart)
{
    THtmlReport report("Shown", "t");
    report.Save();
    {
        // Catches the request to open the file, so no browser starts. The block ends its life
        // before the failing recorder takes over.
        TShellExecuteRecorder shell;
        report.Show();
        ASSERT_EQ(shell.Calls().size(), 1u);
        // Folder and file name are passed separately; joined again they must give the saved path.
        EXPECT_EQ(JoinPath(shell.Calls()[0].Directory, shell.Calls()[0].File), report.FilePath());
        EXPECT_EQ(boxes.Count(), 0);
    }
    TShellExecuteRecorder failing(2); // file not found
    report.Show();
    ASSERT_EQ(boxes.Count(), 1);
    // the file's name, why when nothing on the machine can show it, and the folder it is in
    EXPECT_EQ(boxes.Last().Text.rfind("Could not start Shown.htm", 0), 0u) << boxes.Last().Text;
    // The reason depends on what is installed on the machine running the test, so it is asked for
    // instead of written out. When it is empty, its line and the line break before it drop out of
    // the expected text.
    const String why = WhyNothingOpens(report.FilePath());
    EXPECT_EQ(boxes.Last().Text, "Could not start Shown.htm" + (why.empty() ? String() : "\r" + why) +
                                     "\rThe page was written to the folder \"" + ExtractFileDir(report.FilePath()) + "\".");
}

TEST_F(HtmlReportTest, ReportsGoIntoAFolderOnlyTheUserCanEnter)
{
    namespace fs = std::filesystem;
    {
        THtmlReport report("Mine", "t");
        report.Save();
        EXPECT_EQ(report.FilePath(), JoinPath(PrivateDir(), "Mine.htm"));
        // Compared for equality: the owner has full access, and any right for the group or others
        // fails the test.
        EXPECT_EQ(fs::status(PrivateDir()).permissions(), fs::perms::owner_all);
    }
    // another user's trap under the folder's name: a link to a folder of theirs, or a folder that
    // others may write in; neither is used, and nothing is written through them
    struct Trap {
        const char* what;
        std::function<void(const fs::path& name, const fs::path& target)> make;
    };
    const Trap traps[] = {
        {"link", [](const fs::path& name, const fs::path& target) { fs::create_directory_symlink(target, name); }},
        {"open folder",
         [](const fs::path& name, const fs::path&) {
             fs::create_directory(name);
             // Set in a separate step, because the rights given at creation are reduced by the
             // process's umask.
             fs::permissions(name, fs::perms::all);
         }},
    };
    for (const Trap& trap : traps) {
        // The name must be free before the trap can take it, and in the first round the real
        // private folder from the block above still holds it.
        fs::remove_all(PrivateDir());
        const fs::path target = dir.path() / "theirs";
        fs::create_directories(target);
        // The trap has to be in place before the report exists, so that the report meets it when
        // it settles on a folder.
        trap.make(fs::path(PrivateDir()), target);
        THtmlReport report("Mine", "t");
        report.Save();
        // The folder is taken from the report's own path, since the name of the substitute is not
        // known beforehand.
        const fs::path written = fs::path(report.FilePath()).parent_path();
        EXPECT_NE(written, fs::path(PrivateDir())) << trap.what;
        // symlink_status does not follow links, so a link to a proper folder would fail here,
        // while status would let it pass.
        EXPECT_EQ(fs::symlink_status(written).type(), fs::file_type::directory) << trap.what;
        EXPECT_EQ(fs::status(written).permissions(), fs::perms::owner_all) << trap.what;
        // For the link, a page written through it would turn up in the target. For the open folder
        // the target stays empty in any case, and the check after this one is the telling one.
        EXPECT_FALSE(fs::exists(target / "Mine.htm")) << trap.what;
        EXPECT_FALSE(fs::exists(fs::path(PrivateDir()) / "Mine.htm")) << trap.what;
        // Removes the link itself or the empty folder, not what a link points to. The next round
        // can then set its own trap under the same name.
        fs::remove(PrivateDir());
        fs::remove_all(target);
    }
}

} // namespace
