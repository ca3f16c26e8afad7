// The stand-in kernel as quelmgui meets it: the real program started in a work folder on a
// hand-made input file and its side files, judged by the files it leaves.
#include "kernel/ModelInput.h"
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using quelmtest::ReadFileBytes;
using quelmtest::TempDir;
using quelmtest::WriteFileBytes;

// A work folder holding the fixtures of run 17.
class WorkFolder {
public:
    // Copies the fixtures flat into a temporary folder, so each test edits and deletes its own
    // copies and the shared fixtures stay as they are. The fixture folder may hold plain files
    // only, because copy_file throws on a subfolder.
    WorkFolder()
    {
        for (const auto& entry : fs::directory_iterator(KERNEL_FIXTURES))
            fs::copy_file(entry.path(), dir_.path() / entry.path().filename());
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    bool exists(const std::string& name) const { return fs::exists(dir_.path() / name); }

    // Replaces text in a file of the folder; the text must be there.
    void Replace(const std::string& name, const std::string& from, const std::string& to)
    {
        // The file is handled as raw bytes, so its CRLF line ends survive and a search text that
        // spans lines must spell them out. Only the first occurrence is replaced.
        std::string bytes = ReadFileBytes(file(name));
        const size_t at = bytes.find(from);
        // A failed ASSERT leaves only this method. The calling test runs on with the unchanged
        // file, so failures reported after this one may just follow from it.
        ASSERT_NE(at, std::string::npos) << "not in " << name << ": " << from;
        bytes.replace(at, from.size(), to);
        WriteFileBytes(file(name), bytes);
    }

    // Replaces every occurrence, passing over the text just put in, so a replacement may contain
    // the search text. With "maize1" to "sweet maize1", a hit at position p continues the search
    // at p + 12, behind the new text, instead of finding the same "maize1" again without end.
    void ReplaceAll(const std::string& name, const std::string& from, const std::string& to)
    {
        std::string bytes = ReadFileBytes(file(name));
        size_t count = 0;
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
            bytes.replace(at, from.size(), to);
            ++count;
        }
        // No hit is a failure, as otherwise a test could pass on input it never changed.
        ASSERT_GT(count, 0u) << "not in " << name << ": " << from;
        WriteFileBytes(file(name), bytes);
    }

    // Starts the program in the work folder with the bare file name, as a calculation would, and
    // returns without waiting for its end, so that a test can act on the running process. The
    // caller owns the returned process and must delete it.
    QProcess* Start(const std::vector<std::pair<QString, QString>>& env = {})
    {
        auto* process = new QProcess;
        // The program gets the tests' own environment plus the given pairs; insert overrides an
        // inherited variable of the same name.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : env)
            e.insert(key, value);
        process->setProcessEnvironment(e);
        process->setWorkingDirectory(QString::fromStdString(dir_.str()));
        process->start(QString::fromUtf8(QUELMMODEL_EXE), {QStringLiteral("17.qmi")});
        // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Runs the program to its end, for at most 60 s, and gives the exit code. The unique_ptr takes
    // over the process that Start allocated.
    int Run(const std::vector<std::pair<QString, QString>>& env = {})
    {
        std::unique_ptr<QProcess> process(Start(env));
        EXPECT_TRUE(process->waitForFinished(60000));
        return process->exitCode();
    }

private:
    TempDir dir_;
};

// The lines of a file without their line ends, so the count is the same for LF and CRLF:
// "a\r\nb\r\n" gives two lines, as the last line end opens no further one. An empty file gives no
// lines, and so does one that cannot be opened; tests that need the difference check for the file
// first.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Rows of the output file whose third field is the name.
std::vector<std::vector<String>> RowsOf(const std::vector<std::string>& out, const std::string& name)
{
    std::vector<std::vector<String>> rows;
    for (const auto& line : out) {
        const auto w = quelmmodel::Words(line);
        // The length is checked before the third word is read, because blank and short lines have
        // none. The whole name must match: "ConLiq" does not find rows of "ConLiq_ABC".
        if (w.size() >= 3 && w[2] == name)
            rows.push_back(w);
    }
    return rows;
}

std::vector<String> HeaderWords(const std::vector<std::string>& out)
{
    // The header is the first line that does not start with an asterisk; the comment lines above
    // it are skipped. An empty line also ends the search.
    for (const auto& line : out)
        if (line.empty() || line[0] != '*')
            return quelmmodel::Words(line);
    return {};
}

// Runs the unchanged fixtures once and follows the results through the files: which files exist,
// the header, the rows of the variables, the profile rows, and the report blocks of the summary.
// The other tests change one thing against this base.
TEST(KernelProgram, GoodInputGivesOutputSummaryAndLogButNoErrorFile)
{
    WorkFolder work;
    EXPECT_EQ(work.Run(), 0);
    EXPECT_FALSE(work.exists("17.err"));
    ASSERT_TRUE(work.exists("17.out"));
    ASSERT_TRUE(work.exists("17.sum"));
    ASSERT_TRUE(work.exists("17.log"));

    const auto out = Lines(work.file("17.out"));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0][0], '*');
    // The header: two words, then one word per output depth (the GUI's depth list).
    const auto header = HeaderWords(out);
    // Two leading words and the three output depths of the fixture, 0.05, 0.1 and 1.0 m.
    ASSERT_EQ(header.size(), 5u);
    EXPECT_EQ(header[0], "Time");

    // Every print variable that is on has rows; depth variables one value per depth,
    // compound variables one row per compound ("end" is no compound of its own).
    struct Expect {
        const char* name;
        size_t fields;
    };
    // The field count is time, date and name plus the values: 3 + 3 = 6 for a variable with
    // depths, 3 + 1 = 4 for one without.
    for (const Expect& e : {Expect{"Theta", 6}, Expect{"FlvLiq", 6}, Expect{"ConLiq_ABC", 6}, Expect{"ConLiq_MET", 6},
                            Expect{"AmaSysPro_ABC", 4}, Expect{"AmaSysPro_MET", 4}, Expect{"FlvLiqPrc", 4},
                            Expect{"FlvLiqDra_1", 4}, Expect{"GrwLev", 4}, Expect{"LAI", 4}, Expect{"StoCap", 4},
                            Expect{"FlvLiqGrwSur", 4}}) {
        const auto rows = RowsOf(out, e.name);
        // The two years have 366 + 365 = 731 days, so the last row is that of day 730 and the one
        // day left over gets none. The row count is asserted because the lines below read rows[0].
        ASSERT_EQ(rows.size(), 73u) << e.name; // every 10 days over 731 days
        EXPECT_EQ(rows[0].size(), e.fields) << e.name;
        EXPECT_EQ(rows[0][0], "10");
        EXPECT_EQ(rows[0][1], "10-Jan-2000");
    }
    // The first two are variables without rows in this run. The last two make sure that no
    // compound row is written for "end" and none without a compound in its name.
    for (const char* off : {"Tem", "ZPnd", "ConLiq_end", "ConLiq"})
        EXPECT_TRUE(RowsOf(out, off).empty()) << off;

    // Profile rows: per profile date and compound one row per layer, columns 5..12 the values.
    const auto profile = RowsOf(out, "Profile_ABC");
    ASSERT_EQ(profile.size(), 30u); // 2 dates x 15 layers
    EXPECT_EQ(profile[0][1], "01-Jul-2000");
    EXPECT_EQ(profile[0].size(), 12u);
    EXPECT_EQ(profile[0][3], "0.025");
    // With 15 layers per date, row 15 is the first of the second date: the rows run through all
    // layers of one date before the next date starts.
    EXPECT_EQ(profile[15][1], "31-Dec-2001");
    EXPECT_EQ(RowsOf(out, "Profile_MET").size(), 30u);
    // basic units, which the output-variable dictionary converts for display
    for (const auto& row : profile) {
        EXPECT_LE(std::stod(row[4]), 0.4) << "Theta above saturation";
        EXPECT_LT(std::stod(row[5]), 0.0) << "pressure head in m";
        // The simulation's PressureHead works in cm while the output is in m. The bound catches a
        // missing conversion: a head of -5 m left in cm would read -500.
        EXPECT_GT(std::stod(row[5]), -100.0) << "pressure head in m";
    }
    // The largest amount over all rows is judged, so single rows may be zero, for instance before
    // an application.
    double most = 0;
    for (const auto& row : RowsOf(out, "AmaSysPro_ABC"))
        most = std::max(most, std::stod(row[3]));
    EXPECT_GT(most, 0.0);
    // A hectare is 10000 m2, so 4 kg.ha-1 is 4 / 10000 = 4e-4 kg.m-2.
    EXPECT_LT(most, 4e-4); // less than the 4 kg.ha-1 applied, in kg.m-2

    // The report blocks of a restricted run, with the lines the project summary and the run
    // report look for.
    const auto sum = Lines(work.file("17.sum"));
    for (const char* block : {"Project_Summary", "Header", "Leaching"}) {
        // Whole lines are compared, so a marker with anything before or behind it counts as
        // missing. This relies on Lines having taken off the carriage return.
        const auto open = std::find(sum.begin(), sum.end(), std::string("* QUELM REPORT: ") + block);
        const auto close = std::find(sum.begin(), sum.end(), std::string("* End of QUELM REPORT: ") + block);
        ASSERT_NE(open, sum.end()) << block;
        ASSERT_NE(close, sum.end()) << block;
        EXPECT_LT(open, close) << block;
    }
    // Collects the entries of the Project_Summary block only, keyed by the second word of the
    // line. The two marker lines switch inBlock and are not entries themselves.
    std::map<String, String> summary;
    bool inBlock = false;
    for (const auto& line : sum) {
        const auto w = quelmmodel::Words(line);
        if (line == "* QUELM REPORT: Project_Summary")
            inBlock = true;
        else if (line == "* End of QUELM REPORT: Project_Summary")
            inBlock = false;
        else if (inBlock && w.size() >= 3)
            summary[w[1]] = line.substr(line.find(w[2], line.find(w[1]) + w[1].size()));
    }
    EXPECT_EQ(summary["Run_ID"], "17");
    EXPECT_EQ(summary["Substance"], "ABC");
    EXPECT_EQ(summary["Location"], "Sarnela");
    EXPECT_EQ(summary["Soil_Type"], "SarnelaProfile");
    EXPECT_EQ(summary["Meteo_Station"], "DEMO1");
    // A key that is absent yields an empty string here, on which stod throws, and that fails the
    // test as well.
    EXPECT_GT(std::stod(summary["Result_ABC"]), 0.0);
    EXPECT_GT(std::stod(summary["Result_MET"]), 0.0);
    EXPECT_TRUE(Contains(summary["Result_Text"], "90th percentile"));
}

// Inputs quelmgui writes for other kinds of runs; each must be calculated.
// Started by hand with the input file's full path, in a folder named beyond ASCII: the run's
// files are written beside the input file.
TEST(KernelProgram, AnInputFileInAFolderNamedBeyondAsciiIsRun)
{
    TempDir dir;
    // The escapes are the UTF-8 bytes of two letters outside ASCII. The name also holds a blank,
    // so the path must reach the program as a single argument.
    const fs::path folder = dir.path() / "K\xC3\xB6ln \xC2\xB5g";
    fs::create_directory(folder);
    for (const auto& entry : fs::directory_iterator(KERNEL_FIXTURES))
        fs::copy_file(entry.path(), folder / entry.path().filename());
    // No working directory is set, unlike in WorkFolder::Start: the path in the argument is all
    // the program has to find the side files and to place its results.
    QProcess process;
    process.start(QString::fromUtf8(QUELMMODEL_EXE), {QString::fromStdString((folder / "17.qmi").string())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::exists(folder / "17.out"));
    EXPECT_FALSE(fs::exists(folder / "17.err"));
}

// Each case changes a fresh copy of the fixtures and must then run through without an error
// listing. Options that belong together are changed together, because the kernel refuses both a
// missing keyword and one the chosen option does not use.
TEST(KernelProgram, OtherKindsOfRunsAreCalculated)
{
    const std::string crlf = "\r\n";
    struct Case {
        const char* name;
        std::function<void(WorkFolder&)> change;
        // May be null; the case then asks only that the run succeeds.
        std::function<void(const std::vector<std::string>& out, const std::vector<std::string>& sum)> check;
    };
    const Case cases[] = {
        {"unrestricted run: no report blocks",
         [](WorkFolder& w) { w.Replace("17.qmi", "* ISRESTRICTEDRUN = Yes", "* ISRESTRICTEDRUN = No"); },
         [](const auto&, const auto& sum) {
             for (const auto& l : sum)
                 EXPECT_FALSE(Contains(l, "QUELM REPORT")) << l;
         }},
        {"all output depths",
         [&](WorkFolder& w) {
             w.Replace("17.qmi", "table OutputDepths (m)" + crlf + "0.05      " + crlf + "0.1       " + crlf +
                                     "1.0       " + crlf + "end_table",
                       "All OutputDepths");
         },
         [](const auto& out, const auto&) {
             // All 15 layers are output depths now: 2 + 15 = 17 words in the header and 3 + 15 =
             // 18 fields in a row.
             EXPECT_EQ(HeaderWords(out).size(), 17u);
             EXPECT_EQ(RowsOf(out, "Theta")[0].size(), 18u);
         }},
        {"no output depths",
         [&](WorkFolder& w) {
             w.Replace("17.qmi", "table OutputDepths (m)" + crlf + "0.05      " + crlf + "0.1       " + crlf +
                                     "1.0       " + crlf + "end_table",
                       "None OutputDepths");
         },
         [](const auto& out, const auto&) {
             // Without depths the header keeps its two leading words, and variables with depths
             // lose their rows, while LAI, which has no depth, keeps its own.
             EXPECT_EQ(HeaderWords(out).size(), 2u);
             EXPECT_TRUE(RowsOf(out, "Theta").empty());
             EXPECT_FALSE(RowsOf(out, "LAI").empty());
         }},
        {"flux lower boundary without boundary file",
         [&](WorkFolder& w) {
             // The LowerBoundaryFile line goes along with the option, and the boundary file is
             // deleted below, so the run succeeds only if it does not need that file.
             w.Replace("17.qmi", "GrwLev            OptLbo" + crlf + "17                LowerBoundaryFile",
                       "Flux              OptLbo" + crlf + "-0.1              FlvLiqLboAvg (m.a-1)" + crlf +
                           "0.05              FlvLiqLboAmp (m.a-1)" + crlf + "01-Feb            DayFlvLiqLboMax" +
                           crlf + "Sine              OptBotFlux");
             fs::remove(w.file("17.bot"));
         },
         nullptr},
        {"undrained location",
         [&](WorkFolder& w) {
             // The drainage block is too long to spell out, so it is cut from its first keyword up
             // to the next "*-" line and replaced by three lines that declare no drainage. If
             // either mark is absent, substr throws and the test fails.
             const std::string text = ReadFileBytes(w.file("17.qmi"));
             const size_t from = text.find("Basic             OptDra");
             const size_t to = text.find("*-", from);
             std::string changed = text.substr(0, from) + "No                OptDra" + crlf +
                                   "No                OptSurDra" + crlf + "0                 NumDraLev" + crlf + crlf +
                                   text.substr(to);
             WriteFileBytes(w.file("17.qmi"), changed);
             // With zero drainage levels there is no level 1 left whose flux could be printed.
             w.Replace("17.qmi", "Yes               print_FlvLiqDra_1", "No                print_FlvLiqDra_1");
         },
         nullptr},
        {"pH-dependent sorption",
         [&](WorkFolder& w) {
             // Values in the compound section are padded to 17 characters, not to the 18 of the
             // sections around it: "pH-dependent" has 12 characters and is followed by 5 blanks.
             w.Replace("17.qmi", "pH-independent   OptCofFre_ABC" + crlf + "35.0             KomEql_ABC (L.kg-1)" +
                                     crlf + "35.0             KomEqlMax_ABC (L.kg-1)",
                       "pH-dependent     OptCofFre_ABC" + crlf + "50.0             KomEqlAcid_ABC (L.kg-1)" + crlf +
                           "5.0              KomEqlBase_ABC (L.kg-1)" + crlf + "4.5              pKa_ABC (-)" + crlf +
                           "0.0              pHCorrection (-)");
         },
         nullptr},
        {"Penman evaporation",
         [&](WorkFolder& w) {
             // Penman brings latitude and altitude with it. With "Input" the same LatMet line is
             // an error, which the faulty cases below test.
             w.Replace("17.qmi", "Input             OptEvp",
                       "Penman            OptEvp" + crlf + "52.0              LatMet (degrees)" + crlf +
                           "10.0              AltMet (m)");
         },
         nullptr},
        {"no irrigation",
         [&](WorkFolder& w) {
             w.Replace("17.qmi", "SPRINKLER         OptIrr" + crlf + "IRR1              IrrigationData" + crlf +
                                     "IRR1              IrrigationScheme",
                       "No                OptIrr" + crlf + "No                IrrigationScheme");
             // The periods table must go as well, since it belongs to the irrigation that was just
             // switched off.
             w.Replace("17.qmi", "table  IrrigationPeriods" + crlf + "15-May           15-Sep        maize1" + crlf +
                                     "01-Apr           30-Jun        wheat2" + crlf + "end_table" + crlf,
                       "");
             // Deleting the file shows that a run without irrigation does not ask for it.
             fs::remove(w.file("IRR1.irr"));
         },
         nullptr},
        {"\"end\" with a substance row of its own",
         [&](WorkFolder& w) {
             // The fixture writes the keywords of "end" with nothing behind the underscore. This
             // gives those followed by a unit the suffix "end"; the keywords of ABC and MET have
             // their name between underscore and blank and do not match.
             w.ReplaceAll("17.qmi", "_ (", "_end (");
             // These three keywords have no unit and end their line, so they are matched with the
             // line end: "OptCofFre_" before CRLF becomes "OptCofFre_end", while "OptCofFre_ABC"
             // is left alone.
             for (const char* k : {"OptCntLiqTraRef_", "OptCofFre_", "OptDspCrp_"})
                 w.ReplaceAll("17.qmi", std::string(k) + crlf, std::string(k) + "end" + crlf);
         },
         nullptr},
        {"crop code with a blank",
         [](WorkFolder& w) { w.ReplaceAll("17.qmi", "maize1", "sweet maize1"); },
         [](const auto& out, const auto&) { EXPECT_GT(std::stod(RowsOf(out, "LAI")[15][3]), 0.0); }},
        {"transformation back to the substance",
         [&](WorkFolder& w) { w.Replace("17.qmi", "1 MET -> end" + crlf, "1 MET -> end" + crlf + "0.1 MET -> ABC" + crlf); },
         nullptr},
        {"repeat interval in years",
         [](WorkFolder& w) { w.Replace("17.qmi", "1                 DelTimEvt (a)", "2Year             DelTimEvt (a)"); },
         nullptr},
        {"calendar time",
         [](WorkFolder& w) { w.Replace("17.qmi", "DaysFromSta       DateFormat", "Calendar          DateFormat"); },
         [](const auto& out, const auto&) {
             // The time is the year plus the day of the year over its length: 10 / 366 = 0.0273 in
             // the leap year 2000. The last row is day 730, day 364 of 2001, and 364 / 365 =
             // 0.9973.
             EXPECT_EQ(RowsOf(out, "LAI")[0][0], "2000.0273"); // 10 January 2000
             EXPECT_EQ(RowsOf(out, "LAI").back()[0], "2001.9973");
         }},
        {"cumulative output",
         [](WorkFolder& w) { w.Replace("17.qmi", "No                PrintCumulatives", "Yes               PrintCumulatives"); },
         [](const auto& out, const auto&) {
             // The last row holds the sum over the run. As a daily rate the same rain would
             // average only about 2.0 / 731 = 0.003 m, so the bound tells the two forms apart.
             const auto rows = RowsOf(out, "FlvLiqPrc");
             EXPECT_GT(std::stod(rows.back()[3]), 2.0); // m of rain over two years
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder work;
        c.change(work);
        EXPECT_EQ(work.Run(), 0);
        // Puts the kernel's own listing into the test report, so the reason for a refused input
        // can be read there.
        if (work.exists("17.err"))
            ADD_FAILURE() << ReadFileBytes(work.file("17.err"));
        ASSERT_TRUE(work.exists("17.out"));
        // Aimed at the "2Year" repeat interval, but checked for every case, as none may draw this
        // message.
        EXPECT_FALSE(Contains(ReadFileBytes(work.file("17.log")), "is not a number of years"));
        if (c.check)
            c.check(Lines(work.file("17.out")), Lines(work.file("17.sum")));
    }
}

// Each case puts one fault into otherwise good input. The kernel must end with exit code 1, name
// the fault in the error file and leave neither output nor summary.
TEST(KernelProgram, FaultyInputGivesAModelErrorListing)
{
    const std::string crlf = "\r\n";
    struct Case {
        const char* name;
        std::function<void(WorkFolder&)> change;
        // A part of the listing; it may stand anywhere in the file and need not be the only
        // message.
        const char* message;
    };
    // The padding cases move a keyword off its column. "0.0001" and 12 blanks make the 18
    // characters asked for, and a 13th blank makes 19. In the compound section "300.0" and 12
    // blanks make 17, so the 13th gives 18, which is right elsewhere but wrong there.
    const Case cases[] = {
        {"missing keyword", [&](WorkFolder& w) { w.Replace("17.qmi", "0.0001            ThetaTol (m3.m-3)" + crlf, ""); },
         "keyword \"ThetaTol\" is missing"},
        {"value not in its column",
         [](WorkFolder& w) { w.Replace("17.qmi", "0.0001            ThetaTol", "0.0001 ThetaTol"); },
         "is not padded to the value column of 18 characters"},
        {"value column one too wide",
         [](WorkFolder& w) { w.Replace("17.qmi", "0.0001            ThetaTol", "0.0001             ThetaTol"); },
         "not padded to the value column"},
        {"18 columns in the compound section",
         [](WorkFolder& w) { w.Replace("17.qmi", "300.0            MolMas_ABC", "300.0             MolMas_ABC"); },
         "value column of 17 characters"},
        {"wrong unit", [](WorkFolder& w) { w.Replace("17.qmi", "ThetaTol (m3.m-3)", "ThetaTol (m3/m3)"); },
         "instead of \"ThetaTol (m3.m-3)\""},
        {"table without end_table",
         [&](WorkFolder& w) { w.Replace("17.qmi", "1.0       " + crlf + "end_table" + crlf, "1.0       " + crlf); },
         "is not closed by \"end_table\""},
        {"end_table without table",
         [&](WorkFolder& w) { w.Replace("17.qmi", "table TillageDates" + crlf, ""); }, "\"end_table\" without a table"},
        {"missing meteo file", [](WorkFolder& w) { fs::remove(w.file("DEMO1.met")); }, "DEMO1.met\" does not exist"},
        {"missing boundary file", [](WorkFolder& w) { fs::remove(w.file("17.bot")); }, "17.bot\" does not exist"},
        {"missing irrigation file", [](WorkFolder& w) { fs::remove(w.file("IRR1.irr")); }, "IRR1.irr\" does not exist"},
        {"meteo data shorter than the run",
         [](WorkFolder& w) { w.Replace("17.qmi", "31-Dec-2001       TimEnd", "31-Dec-2002       TimEnd"); },
         "lack 365 day(s)"},
        {"incomplete file",
         [](WorkFolder& w) { w.Replace("17.qmi", "* End of RavuzAVEDE input file", "* End"); }, "incomplete file"},
        {"unknown keyword",
         [&](WorkFolder& w) { w.Replace("17.qmi", "No                OptPaddy", "No                OptPady"); },
         "unknown keyword \"OptPady\""},
        {"keyword the run does not use",
         [&](WorkFolder& w) {
             // The line itself is well formed; it is refused because OptEvp is still "Input",
             // which has no use for a latitude.
             w.Replace("17.qmi", "Input             OptEvp", "Input             OptEvp" + crlf + "52.0              LatMet (degrees)");
         },
         "keyword \"LatMet\" is not expected here"},
        {"not a number", [](WorkFolder& w) { w.Replace("17.qmi", "0.2               ZTil (m)", "0,2               ZTil (m)"); },
         "\"0,2\" of \"ZTil\" is not a number"},
        {"empty value (a groundwater location without levels)",
         [](WorkFolder& w) { w.Replace("17.qmi", "-150              ZGrwLevSta", "                  ZGrwLevSta"); },
         "\"ZGrwLevSta\" is not a number"},
        {"station code that leaves the work folder",
         [](WorkFolder& w) { w.Replace("17.qmi", "DEMO1             MeteoStation", "../DEMO1          MeteoStation"); },
         "cannot name a file"},
        {"relative application to a crop the calendar lacks",
         [](WorkFolder& w) { w.Replace("17.qmi", "01-Emg-05 AppSolInj", "03-Emg-05 AppSolInj"); },
         "refers to crop 3"},
        {"sections out of order",
         [](WorkFolder& w) { w.Replace("17.qmi", "* Section 4b: Drainage/infiltration section", "* Section 5: Compound section"); },
         "out of order"},
        {"horizon tables disagree",
         [&](WorkFolder& w) { w.Replace("17.qmi", "3  0.05", "2  0.05"); }, "horizon 2 where horizon 3 is expected"},
        {"duplicate keyword",
         [&](WorkFolder& w) { w.Replace("17.qmi", "No                OptPaddy", "No                OptPaddy" + crlf + "No                OptPaddy"); },
         "occurs a second time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder work;
        c.change(work);
        EXPECT_EQ(work.Run(), 1);
        ASSERT_TRUE(work.exists("17.err"));
        const auto lines = Lines(work.file("17.err"));
        EXPECT_FALSE(lines.empty());
        EXPECT_NE(lines.size(), 12u); // twelve lines read as an interruption
        EXPECT_TRUE(Contains(ReadFileBytes(work.file("17.err")), c.message)) << ReadFileBytes(work.file("17.err"));
        EXPECT_FALSE(work.exists("17.out"));
        EXPECT_FALSE(work.exists("17.sum"));
    }
}

TEST(KernelProgram, InterruptFromTheKeyboardLeavesATwelveLineErrorFile)
{
    WorkFolder work;
    // The long delay holds the run before its calculation, so there is ample time for the signal
    // to arrive.
    std::unique_ptr<QProcess> process(work.Start({{"QUELMMODEL_DELAY_MS", "20000"}}));
    // the interrupt goes only once the kernel says its run has started, however loaded the machine
    QByteArray console;
    // The text is gathered over several reads, as the word may arrive in pieces. The loop also
    // ends when nothing comes for 20 s or the process ends. A signal sent before main has
    // installed its handler would simply end the process, with no error file written.
    while (!console.contains("started") && process->waitForReadyRead(20000))
        console += process->readAllStandardOutput();
    ASSERT_TRUE(console.contains("started")) << console.toStdString();
    ::kill(static_cast<pid_t>(process->processId()), SIGINT);
    ASSERT_TRUE(process->waitForFinished(5000)); // well before the 20 s delay
    // An interruption has its own exit code, apart from the 1 of a model error.
    EXPECT_EQ(process->exitCode(), 3);
    ASSERT_TRUE(work.exists("17.err"));
    EXPECT_EQ(Lines(work.file("17.err")).size(), 12u);
    EXPECT_FALSE(work.exists("17.out"));
}

TEST(KernelProgram, EnvironmentSwitchesFailOnPurpose)
{
    struct Case {
        const char* mode;
        int exitCode;
        bool errorFile;
        int lines; // -1: any but 12
    };
    // The silent mode ends with exit code 0 and writes nothing, so the exit code alone does not
    // prove a calculation; a caller has to look for the output file too.
    for (const Case& c : {Case{"error", 1, true, -1}, Case{"interrupt", 3, true, 12}, Case{"interrupt-empty", 3, true, 0},
                          Case{"silent", 0, false, 0}}) {
        SCOPED_TRACE(c.mode);
        WorkFolder work;
        EXPECT_EQ(work.Run({{"QUELMMODEL_FAIL", c.mode}}), c.exitCode);
        EXPECT_EQ(work.exists("17.err"), c.errorFile);
        if (c.errorFile) {
            const auto lines = Lines(work.file("17.err"));
            // A count of 0 or more must match exactly, which makes the empty file of
            // "interrupt-empty" a case of its own beside the twelve lines of "interrupt".
            if (c.lines >= 0)
                EXPECT_EQ(static_cast<int>(lines.size()), c.lines);
            else
                EXPECT_TRUE(!lines.empty() && lines.size() != 12u);
        }
        EXPECT_FALSE(work.exists("17.out"));
    }
}

// The old listing is planted first and a silent run must leave it byte for byte, so an error file
// can be older than the run that has just ended. Only then does the good run have something to
// remove.
TEST(KernelProgram, ErrorFileOfAnEarlierRunIsRemovedBySuccess)
{
    WorkFolder work;
    WriteFileBytes(work.file("17.err"), "old listing\n");
    EXPECT_EQ(work.Run({{"QUELMMODEL_FAIL", "silent"}}), 0);
    EXPECT_EQ(ReadFileBytes(work.file("17.err")), "old listing\n"); // a kernel that touches nothing
    EXPECT_EQ(work.Run(), 0);
    EXPECT_FALSE(work.exists("17.err"));
}

// The error file is still named after the run, since its name can come from the command line and
// not from the input that is gone.
TEST(KernelProgram, MissingInputFileIsAModelError)
{
    WorkFolder work;
    fs::remove(work.file("17.qmi"));
    EXPECT_EQ(work.Run(), 1);
    EXPECT_TRUE(Contains(ReadFileBytes(work.file("17.err")), "does not exist"));
}

// Only a lower bound is checked, because starting the program and calculating add time of their
// own. The steady clock is not disturbed by changes of the system time.
TEST(KernelProgram, SlowRunTakesItsTime)
{
    WorkFolder work;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(work.Run({{"QUELMMODEL_DELAY_MS", "400"}}), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_TRUE(work.exists("17.out"));
}

} // namespace
