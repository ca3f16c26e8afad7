// The report of a run: its Header and Leaching blocks from the summary file as an HTML page
// (against a golden page), and what happens when blocks or the file are missing.
#include "CommonUnits/GeneralUnits/tests/settings_fixture.h"

#include "CommonUnits/GeneralUnits/Report_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinShell.h"
#include "platform/win/WinVersion.h"

#include <unistd.h>

namespace {

// The golden files are read from the source tree, not from the build folder.
String ReportGoldenDir()
{
    return quelmtest::SourceDir() + "/CommonUnits/GeneralUnits/tests/golden/report";
}

// Gives each test a settings store and temporary folder of its own, so the report page a test
// writes lands under dir and can be compared or shown to be absent.
class RunReportTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The report folder is looked up through TMP, and ReportPath() expects it below dir/tmp.
        // Without this line the page would not be where the tests look.
        setenv("TMP", dir.file("tmp").c_str(), 1);
        ForceDirectories(dir.file("tmp"));
        // Another test may have left a singleton behind. It is made anew here while the member
        // version, constructed before SetUp runs, is in place.
        TVersionInfo::DestroySingleton();
        TVersionInfo::CreateSingleton();
        work = GetWorkDir();
    }
    void TearDown() override
    {
        TVersionInfo::DestroySingleton();
        unsetenv("TMP");
        Screen->SetCursor(crDefault);
        SettingsTest::TearDown();
    }
    // The summary file of the run, its lines joined by CR LF.
    void WriteSummary(int runId, const std::vector<String>& lines)
    {
        // Each line gets its CR LF, the last one too. An empty list writes an empty file, which is
        // not the same as having no summary file.
        String text;
        for (const String& line : lines)
            text += line + "\r\n";
        quelmtest::WriteFileBytes(SummaryFilePath(runId), text);
    }
    // reports go into the user's private folder in the temporary folder
    String ReportPath() const
    {
        return JoinPath(JoinPath(dir.file("tmp"), "quelm-" + std::to_string(geteuid())), "RAVUZAVEDEReport.htm");
    }

    TVersionResource version{2, 1, 2, 10};
    String work;
};

// A summary file needs this opening line to count as a MORVA run; the error cases below include a
// file with a Header block but without it.
const String kSummaryOpen = "* QUELM REPORT: Project_Summary";
const String kSummaryClose = "* End of QUELM REPORT: Project_Summary";

TEST_F(RunReportTest, ReportOfAKernelSummaryFileEqualsTheGoldenPageAndIsOpened)
{
    CopyFileTo(FileNameFromOs(JoinPath(ReportGoldenDir(), "run7.sum")), SummaryFilePath(7), false);
    ASSERT_TRUE(IsMorvaRun(7));
    TShellExecuteRecorder shell;
    // A cursor other than the default, so that the check after the report shows the earlier cursor
    // coming back and not merely a reset.
    Screen->SetCursor(crDrag);
    ShowRunReport(7);
    // The comparison is byte for byte, so a deliberate change to the page layout needs a new
    // run7.htm as well.
    EXPECT_EQ(quelmtest::ReadFileBytes(ReportPath()), quelmtest::ReadFileBytes(JoinPath(ReportGoldenDir(), "run7.htm")));
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].File, "RAVUZAVEDEReport.htm");
    EXPECT_EQ(Screen->Cursor(), crDrag);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(RunReportTest, BlocksAreFoundInFileOrderAndRunToTheirClosingLineOrTheFileEnd)
{
    struct Case {
        const char* name;
        std::vector<String> file;
        // The lines expected in the report, with the marker lines themselves included as they
        // stand in the file.
        std::vector<String> report;
        std::vector<String> messages;
    };
    // The search for Leaching goes on from where the Header block ended. In the first case it lies
    // before the Header and is missed; in the second the unclosed Header runs to the file end and
    // swallows the Leaching lines, so these appear in the report and yet Leaching is told as not
    // found. Two empty lines follow the Header block in each case, whether or not a Leaching block
    // comes after them.
    const Case cases[] = {
        {"leaching before header: header only, and said so",
         {kSummaryOpen, kSummaryClose, "* QUELM REPORT: Leaching", "leach", "* End of QUELM REPORT: Leaching",
          "* QUELM REPORT: Header", "head", "* End of QUELM REPORT: Header"},
         {"* QUELM REPORT: Header", "head", "* End of QUELM REPORT: Header", "", ""},
         {"The report: Leaching was not found."}},
        {"blocks without closing lines run to the end of the file",
         {kSummaryOpen, "* QUELM REPORT: Header", "head", "* QUELM REPORT: Leaching", "leach"},
         {"* QUELM REPORT: Header", "head", "* QUELM REPORT: Leaching", "leach", "", ""},
         {"The report: Leaching was not found."}},
        {"marker fields are compared as words, blank lines kept",
         {kSummaryOpen, "  *   QUELM  REPORT:  Header  extra", "   ", "*  End of QUELM REPORT: Header",
          "* QUELM REPORT: Leaching", "x", "* End of QUELM REPORT: Leaching", "after"},
         {"  *   QUELM  REPORT:  Header  extra", "   ", "*  End of QUELM REPORT: Header", "", "",
          "* QUELM REPORT: Leaching", "x", "* End of QUELM REPORT: Leaching"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up in boxes, so those of the case before must go first.
        boxes.Clear();
        WriteSummary(3, c.file);
        // This call also raises the messages, so it has to come before they are compared.
        EXPECT_EQ(RunReportLines(3), c.report);
        EXPECT_EQ(BoxTexts(), c.messages);
    }
}

TEST_F(RunReportTest, RunWithoutSummaryBlockOrHeaderRaisesAndWritesNoReport)
{
    struct Case {
        const char* name;
        std::vector<String> file; // empty: no summary file
        const char* error;
    };
    // A missing Header is an error, while a missing Leaching block is only a message. A Header
    // opening line with nothing after it counts as missing too, although an unclosed block with
    // further lines is accepted.
    const Case cases[] = {
        {"no summary file", {}, "Internal error: run is not a MORVA run."},
        {"no Project_Summary block", {"* QUELM REPORT: Header", "* End of QUELM REPORT: Header"},
         "Internal error: run is not a MORVA run."},
        {"no Header block", {kSummaryOpen, kSummaryClose, "* QUELM REPORT: Leaching"}, "The report header was not found."},
        {"header opening line is the last line", {kSummaryOpen, "* QUELM REPORT: Header"},
         "The report header was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use run 4, so the file of the case before is removed; a case with an empty
        // list then really has no summary file.
        DeleteFile(SummaryFilePath(4));
        if (!c.file.empty())
            WriteSummary(4, c.file);
        Screen->SetCursor(crDrag);
        TShellExecuteRecorder shell;
        try {
            ShowRunReport(4);
            // ADD_FAILURE does not leave the test, so the checks below and the remaining cases
            // still run.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_EQ(Screen->Cursor(), crDrag) << "the cursor from before comes back";
        // The error comes before the page is written, so no half-made report is left and nothing
        // is opened.
        EXPECT_FALSE(FileExists(ReportPath()));
        EXPECT_TRUE(shell.Calls().empty());
    }
}

} // namespace
