// The kernel's weather and irrigation side files against small golden files, and the imports
// of a location's groundwater-level and pressure-head series.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TfrmCopyProgress_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "platform/framework/Forms.h"

#include <QTimer>

#include <algorithm>

namespace {

// Joins the folder and the file name in the operating system's form first and converts the whole
// path once, so the result can go straight to the functions that take the program's own names.
String Fixture(const String& name)
{
    // the program's name of the file (the clone's folder may be named beyond the code page)
    return FileNameFromOs(quelmtest::SourceDir() + "/CommonUnits/GeneralUnits/tests/fixtures_dm/" + name);
}

// The third line of a weather file holds the time it was written.
String MaskTimeStamp(String text)
{
    // Each pass moves start just past one line end, so after two passes it stands at the first
    // character of the third line. The text needs at least three "\r\n" ends, as the results of
    // find are used unchecked.
    size_t start = 0;
    for (int line = 0; line < 2; ++line)
        start = text.find("\r\n", start) + 2;
    // The end found is the one that closes the third line. It stays in the text, so a wrong line
    // end there still shows up against the golden file.
    const size_t end = text.find("\r\n", start);
    return text.substr(0, start) + "* <time stamp>" + text.substr(end);
}

class SideFiles : public DataModuleTest {};

TEST_F(SideFiles, MeteoFileMatchesItsGoldenFile)
{
    // The data rows below go in with 6 February before 5 February, so the order of insertion is
    // not the order of dates.
    module->dbDatabase->ExecSql("INSERT INTO METEOSTATIONS (METEOSTATIONCODE, NAME, EVAPORATIONOPTIONCODE, LOCKED) "
                                "VALUES ('Gold', 'Golden test station', 'Input', 'No')");
    // Values wider than their column are written whole with one blank after them.
    module->dbDatabase->ExecSql(
        "INSERT INTO METEODATA (METEOSTATIONCODE, MDATE, RDD, TMMN, TMMX, VP, WN, RAIN, ETREF) VALUES "
        "('Gold', '2002-02-06', 1234567.8, 12.125, 1234567, 0.75, 0.00001, 0, 1.2), "
        "('Gold', '2002-02-05', 12345.6, -3.5, 7, 0.75, 2.25, 10.5, 0.4), "
        "('Gold', '2002-12-31', 0, -12, -1.5, 1, 3, 0.1, 0)");
    const String path = module->WriteMeteoFile("Gold");
    EXPECT_EQ(path, ExpandFileName(JoinPath(GetWorkDir(), "Gold.met")));
    const String written = ReadFileToString(path);
    const size_t third = written.find("\r\n", written.find("\r\n") + 2) + 2;
    EXPECT_EQ(written.substr(third, written.find("\r\n", third) - third), "* 04/03/2026 10:20:30");
    EXPECT_EQ(MaskTimeStamp(written), ReadFileToString(Fixture("Gold.met")));
    // The ".part" name is the partly written file beside the target; none may remain after a
    // successful write.
    EXPECT_FALSE(FileExists(path + ".part"));
}

TEST_F(SideFiles, IrrigationFileMatchesItsGoldenFile)
{
    module->dbDatabase->ExecSql("INSERT INTO IRRIGATIONSCHEMES (IRRIGATIONSCHEMECODE, IRRIGATIONTYPECODE, LOCKED) "
                                "VALUES ('GoldIrr', 'Sprinkler', 'No'), ('Dry', 'Sprinkler', 'No')");
    // July is inserted before February on purpose, and the scheme Dry gets no rows at all.
    module->dbDatabase->ExecSql("INSERT INTO IRRIGATIONS (IRRIGATIONSCHEMECODE, MDATE, AMOUNT) VALUES "
                                "('GoldIrr', '2002-07-15', 20), ('GoldIrr', '2002-02-05', 5.5)");
    module->WriteIrrigationFile("GoldIrr");
    EXPECT_EQ(ReadFileToString(JoinPath(GetWorkDir(), "GoldIrr.irr")), ReadFileToString(Fixture("GoldIrr.irr")));
    module->WriteIrrigationFile("Dry");
    // A scheme without irrigations still gets a file: the opening line directly followed by
    // end_table, with no data line between them.
    EXPECT_EQ(ReadFileToString(JoinPath(GetWorkDir(), "Dry.irr")), "table IrrTab (mm)\r\nend_table\r\n");
}

TEST_F(SideFiles, AFailedMeteoFileLeavesNoFileBehind)
{
    // An old file stands at the target before the write. If it outlived the failure, a later
    // reader could take it for the weather just asked for, so the test wants it gone, not merely
    // left unreplaced.
    const String path = JoinPath(GetWorkDir(), "Brimvek.met");
    WriteStringToFile(path, "an old file");
    // The weather query fails: its table is gone.
    module->dbDatabase->ExecSql("ALTER TABLE METEODATA RENAME TO METEODATA_GONE");
    module->dbDatabase->InvalidateSchema();
    // The failure is reported by an empty path, not by an exception that reaches the caller.
    EXPECT_EQ(module->WriteMeteoFile("Brimvek"), "");
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".part"));
}

// ---------------------------------------------------------------- imports

// The reader of import files on its own, without the module's dialogs or tables.
TEST(SeriesImportFile, ReadsDataLinesAndNamesTheFirstBadOne)
{
    quelmtest::TempDir dir;
    // The rows before a bad line are kept in the output although a problem is returned: in "5 2
    // 2002 -100\n29 2 2003 1\n" the first line gives one row and the second gives the problem. A
    // caller must therefore look at the problem text, not at the number of rows.
    struct Case {
        const char* text;
        size_t rows;         // data lines read
        const char* problem; // the start of the problem text; empty when every line was read
    } cases[] = {
        {"* header\r\n\r\n5 2 2002 -100\r\n  6  2  2002  -95.5  \r\n", 2, ""},
        {"29 2 2004 1e2\n", 1, ""},
        {"5 2 2002 -100\n29 2 2003 1\n", 1, "Line 2 of the file"},     // no 29 February in 2003
        {"5 2 2002 -100\n6 2 2002 deep\n", 1, "Line 2 of the file"},
        {"5 3 2002 1\n6 3 2002 1e999\n", 1, "Line 2 of the file"},   // past a number's range
        {"5 3 2002 -1e999\n", 0, "Line 1 of the file"},
        {"5 3 2002 1e-999\n", 1, ""},                                 // too small to tell from zero
        {"5 2 2002\n", 0, "Line 1 of the file"},
        {"5 2 70000 1\n", 0, "Line 1 of the file"},                     // a year beyond 65535
        {"5 -2 2002 1\n", 0, "Line 1 of the file"},
        {"5 2 2002 1\n* a late comment\n", 1, "Line 2 of the file"},
        {"", 0, "The file"},
        {"* only\n* comments\n", 0, "The file"},
    };
    for (const Case& c : cases) {
        const String path = dir.file("series.txt");
        WriteStringToFile(path, c.text);
        std::vector<TSeriesImportRow> rows;
        const String problem = ReadSeriesImportFile(path, rows);
        EXPECT_EQ(rows.size(), c.rows) << c.text;
        // An empty expected text means success, and its first character is then the terminating
        // zero. Otherwise rfind with position 0 can match only at the very start, so it works as a
        // "starts with" test and leaves the rest of the message free.
        if (*c.problem)
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        else
            EXPECT_EQ(problem, "") << c.text;
    }
    std::vector<TSeriesImportRow> rows;
    const String path = dir.file("good.txt");
    WriteStringToFile(path, "*   day month year level\n7 2 2002 -90\n");
    ASSERT_EQ(ReadSeriesImportFile(path, rows), "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].day, EncodeDate(2002, 2, 7));
    EXPECT_EQ(rows[0].value, "-90");
}

// A file written as UTF-8 (with or without a byte order mark) reads as the same characters as
// one in the code page: its header is a comment, and a text where a number belongs is quoted
// as the person wrote it.
TEST(SeriesImportFile, ReadsUtf8AndCodePageFilesAsTheSameText)
{
    quelmtest::TempDir dir;
    const std::string header = "* level in µg/l °C Köln\n";
    const std::string body = "5 2 2002 -100\n6 2 2002 µg/l\n";
    const std::string utf8 = header + body;
    // The three files hold the same text in different bytes. The last one is made by Utf8ToString,
    // whose result holds the characters in the program's code page.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"utf8.txt", utf8}, {"bom.txt", "\xEF\xBB\xBF" + utf8}, {"codepage.txt", std::string(Utf8ToString(utf8))}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const String path = dir.file(f.name);
        quelmtest::WriteFileBytes(path, f.bytes);
        std::vector<TSeriesImportRow> rows;
        const String problem = ReadSeriesImportFile(path, rows);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].line, 2);
        EXPECT_EQ(problem, Format("Line 3 of the file \"%s\" cannot be imported: '%s' is not a valid number.",
                                  {path, Utf8ToString("µg/l")}));
    }
}

// Runs the imports without a person: the open-file dialog is replaced by a function that records
// each request and answers with the path in answer. The base fixture's boxes supply the replies to
// questions and keep the texts shown.
class SeriesImport : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // The request is recorded before the answer is looked at, so a cancelled dialog counts in
        // requests too.
        SetOpenFileDialog([this](TOpenFileRequest& request) {
            requests.push_back(request);
            if (answer.empty())
                return false;
            request.FileName = answer;
            return true;
        });
        module->tblLocations->Open();
        // The imports below are all run for Torrsund, so it is made the current location before
        // the series tables are opened.
        ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("Torrsund"), 0));
        module->tblLocLboGroundWaters->Open();
        module->tblLocLboGroundWaterTS->Open();
        module->tblLocLboDirichlets->Open();
        module->tblLocLboDirichletTS->Open();
    }
    void TearDown() override
    {
        // The installed function captures this fixture, so it must be taken out before the fixture
        // is destroyed.
        SetOpenFileDialog(nullptr);
        DataModuleTest::TearDown();
    }
    // Writes the text and makes that file the dialog's next answer. The path is the same each
    // time, so a second call replaces the first file.
    String File(const String& text)
    {
        answer = dir.file("series.txt");
        WriteStringToFile(answer, text);
        return answer;
    }
    // Gives the stored series as one string of date=value pairs in date order, such as
    // "2002-02-05=-120.0". The inner SELECT sorts the rows before GROUP_CONCAT joins them.
    String Series(const char* table, const char* value)
    {
        return Value(String("SELECT GROUP_CONCAT(MDATE || '=' || ") + value + ", ' ') FROM (SELECT * FROM " + table +
                     " WHERE LOCATIONCODE='Torrsund' ORDER BY MDATE)");
    }

    std::vector<TOpenFileRequest> requests;
    // An empty path stands for a person who cancels the dialog.
    String answer;
};

TEST_F(SeriesImport, GoodFileReplacesTheSeries)
{
    File("* groundwater levels of Torrsund\r\n*   day month year level\r\n5    2    2002    -100\r\n"
         "6 2 2002 -95.5\r\n  7  2  2002  -90  \r\n");
    boxes.Answer("Yes");
    module->ImportGroundwaterLevels("Torrsund");
    // The first box is the question, the second the result.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Boxes()[0].Buttons, (std::vector<String>{"Yes", "No"}));
    EXPECT_EQ(boxes.Boxes()[0].Text.find("Important:\rImporting Groundwater data will erase any existing groundwater "
                                         "data for the\rselected location: Torrsund\r"),
              0u);
    // The question is asked before a file is chosen, so this line is the question's own example of
    // the layout; that the test file holds the same line is no more than a match.
    EXPECT_NE(boxes.Boxes()[0].Text.find("\r5    2    2002    -100\rin the input file.\r"), String::npos);
    EXPECT_EQ(boxes.Last().Text, "Imported: 3 record(s)");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Title, "Import groundwater level data");
    // Only the three imported days remain: the two rows the location had before, in 1900 and 2099,
    // are gone.
    EXPECT_EQ(Series("LOCATIONLBOGROUNDWATERTS", "GRWLEV"), "2002-02-05=-100.0 2002-02-06=-95.5 2002-02-07=-90.0");
    // The dates are the days themselves.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE MDATE=" + SqlDateLiteral(EncodeDate(2002, 2, 6))),
              1);
    // The open table already shows the new rows, without a refresh by the test.
    EXPECT_EQ(module->tblLocLboGroundWaterTS->RecordCount(), 3);
    EXPECT_TRUE(module->ConfirmEnabled());
}

TEST_F(SeriesImport, OneDataLineIsImported)
{
    // The file has no line end, so this also covers a last line that just stops.
    File("5 2 2002 -120");
    boxes.Answer("Yes");
    module->ImportPressureHeads("Torrsund");
    EXPECT_EQ(boxes.Last().Text, "Imported: 1 record(s)");
    EXPECT_EQ(Series("LOCATIONLBODIRICHLETTS", "MVALUE"), "2002-02-05=-120.0");
    EXPECT_EQ(requests[0].Title, "Import pressure head data");
    EXPECT_NE(boxes.Boxes()[0].Text.find("Importing Pressure head at the lower boundary data will erase any existing "
                                         "pressure head data for the\r"),
              String::npos);
}

TEST_F(SeriesImport, BadFilesLeaveTheOldSeriesWithAMessageNamingTheLine)
{
    const String before = Series("LOCATIONLBOGROUNDWATERTS", "GRWLEV");
    // The later comparisons mean something only if there is an old series to lose, so its two rows
    // are pinned down first.
    ASSERT_EQ(before, "1900-01-01=-100.0 2099-12-31=-100.0");
    struct Case {
        const char* text;
        const char* message; // the start of the error message
    } cases[] = {
        {"5 2 2002 -100\n31 2 2002 -90\n", "Line 2 of the file"},
        {"5 2 2002 -100\n6 2 2002 deep\n", "Line 2 of the file"},
        {"* comment\n5 2 2002\n", "Line 2 of the file"},
        {"5 2 2002 -100\n6 x 2002 -100\n", "Line 2 of the file"},
        {"5 2 2002 -100\n* a late comment\n", "Line 2 of the file"},
        {"5 2 2002 -100\n5 2 2002 -90\n", "Line 2 of the file"}, // the same day twice
        {"", "The file"},
        {"* only\n* comments\n", "The file"},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        File(c.text);
        boxes.Answer("Yes");
        module->ImportGroundwaterLevels("Torrsund");
        // The question comes before the file is read, so even a bad file gives two boxes: the
        // question and then the error.
        ASSERT_EQ(boxes.Count(), 2) << c.text;
        EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Error);
        EXPECT_EQ(boxes.Last().Text.rfind(c.message, 0), 0u) << boxes.Last().Text;
        EXPECT_NE(boxes.Last().Text.find("The existing data are unchanged."), String::npos) << boxes.Last().Text;
        EXPECT_EQ(Series("LOCATIONLBOGROUNDWATERTS", "GRWLEV"), before) << c.text;
        // A failed import must not leave a transaction open, or later work would join it.
        EXPECT_FALSE(module->dbDatabase->InTransaction());
    }
    EXPECT_EQ(module->tblLocLboGroundWaterTS->RecordCount(), 2);
}

// A long file: while it is read and stored, a progress window counts the lines and the records,
// and the program's event loop runs (windows repaint, timers fire); the window is gone after.
TEST_F(SeriesImport, ALongFileShowsItsProgressWhileTheWindowsKeepRepainting)
{
    // The series must be long enough for the timer below to fire several times during the import.
    // Day 30000 is 19 February 2032, so no date occurs twice.
    constexpr int kDays = 30000;
    String text = "* a long series\n";
    const TDateTime first = EncodeDate(1950, 1, 1);
    for (int i = 0; i < kDays; ++i) {
        int y = 0, m = 0, d = 0;
        DecodeDate(first + i, y, m, d);
        // The values repeat every 300 days: i = 0 gives "0.5", i = 1 gives "-1.5", i = 299 gives
        // "-299.5", and i = 300 gives "0.5" again.
        text += Format("%d %d %d %d.5\n", {d, m, y, -(i % 300)});
    }
    File(text);
    boxes.Answer("Yes");
    std::vector<std::pair<int, int>> shown; // lines read, records stored, as the window showed them
    QTimer watch;
    // A timer with interval 0 fires on each round of the event loop. It can take samples during
    // the import only if the import itself lets events run.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* form = dynamic_cast<TfrmCopyProgress*>(Screen->Forms(i)); form && form->Visible()) {
                EXPECT_NE(form->Caption().find("Import progress"), String::npos) << form->Caption();
                shown.emplace_back(StrToInt(form->edtRecordsProcessed->Text()), StrToInt(form->edtRecordsCopied->Text()));
            }
    });
    watch.start();
    module->ImportGroundwaterLevels("Torrsund");
    watch.stop();
    EXPECT_EQ(boxes.Last().Text, "Imported: " + IntToStr(kDays) + " record(s)");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Torrsund'"), kDays);
    EXPECT_EQ(module->tblLocLboGroundWaterTS->RecordCount(), kDays);
    // Counts the samples taken in mid-work. The file has kDays + 1 = 30001 lines with its comment,
    // so a line count of 30001 means that reading is over and is left out, as is 0.
    const auto during = [&](auto part) {
        return std::count_if(shown.begin(), shown.end(), [&](const std::pair<int, int>& p) {
            return part(p) > 0 && part(p) < kDays + 1;
        });
    };
    EXPECT_GE(during([](const std::pair<int, int>& p) { return p.first; }), 5);
    EXPECT_GE(during([](const std::pair<int, int>& p) { return p.second; }), 5);
    // Pairs compare by lines read first and by records stored second, so sorted samples mean that
    // the line count never went back, nor did the record count while the line count stood still.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // The window must be destroyed, not just hidden, since hidden forms would still be found in
    // this list.
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_EQ(dynamic_cast<TfrmCopyProgress*>(Screen->Forms(i)), nullptr);
}

TEST_F(SeriesImport, NoAtTheQuestionOrNoFileChangesNothing)
{
    File("5 2 2002 -100\n");
    boxes.Answer("No");
    module->ImportGroundwaterLevels("Torrsund");
    // After No the dialog is not even opened.
    EXPECT_TRUE(requests.empty());
    // The second try agrees to the question but cancels the dialog: one request is recorded and
    // the old series stays.
    answer.clear();
    boxes.Answer("Yes");
    module->ImportGroundwaterLevels("Torrsund");
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(Series("LOCATIONLBOGROUNDWATERTS", "GRWLEV"), "1900-01-01=-100.0 2099-12-31=-100.0");
}

} // namespace
