// The kernel's reader, balance and listings in-process.
#include "kernel/ModelReports.h"
#include "platform/rtl/System.h"
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using namespace quelmmodel;

// A file with the header, the nine section headings and the trailer around one line that is
// placed in the given section.
String FileWith(const String& section, const String& line)
{
    // The table's order is the order in which the headings are written, so it has to match what
    // the reader expects. Section names are text, not numbers, because "4a" and "4b" are headings
    // of their own. A name that matches no entry leaves the line out and gives a file with nine
    // empty sections.
    static const char* sections[][2] = {{"1", "Control section"},
                                        {"2", "Soil section"},
                                        {"3", "Weather and irrigation section"},
                                        {"4a", "Lower boundary flux"},
                                        {"4b", "Drainage/infiltration section"},
                                        {"5", "Compound section"},
                                        {"6", "Management section"},
                                        {"7", "Crop section"},
                                        {"8", "Output control"}};
    // One asterisk and 79 hyphens make a rule of 80 characters.
    const String rule = "*" + String(79, '-');
    String text = rule + "\r\n* INPUT FILE for RavuzAVEDE calculation kernel\r\n" + rule + "\r\n";
    for (const auto& s : sections) {
        text += rule + "\r\n* Section " + s[0] + ": " + s[1] + "\r\n" + rule + "\r\n\r\n";
        // The line goes after the blank line that follows its heading. It may hold line breaks of
        // its own, which is how a whole table gets into a section.
        if (section == s[0])
            text += line + "\r\n";
    }
    return text + rule + "\r\n* End of RavuzAVEDE input file\r\n" + rule + "\r\n";
}

// Each case is one line in an otherwise complete file, so an error can come from that line alone.
TEST(ModelInput, ValueColumnForms)
{
    struct Case {
        const char* section;
        String line;
        bool ok;
        const char* value;
    };
    // In section 1 the value is padded to 18 characters and the keyword follows at once: "0.0001"
    // takes 12 blanks, "10" takes 16. A value that fills the 18 characters or runs past them is
    // set off by exactly one blank instead. The cases go one blank to either side of this rule.
    const Case cases[] = {
        {"1", "0.0001            ThetaTol (m3.m-3)", true, "0.0001"},
        {"1", "123456789012345678 ThetaTol (m3.m-3)", true, "123456789012345678"}, // 18 characters, one blank
        {"1", "12345678901234567890 ThetaTol (m3.m-3)", true, "12345678901234567890"},
        {"1", "123456789012345678  ThetaTol (m3.m-3)", false, ""},                // two blanks
        {"1", "12345678901234567 ThetaTol (m3.m-3)", true, "12345678901234567"}, // 17 + the padding blank
        {"1", "0.0001 ThetaTol (m3.m-3)", false, ""},
        {"1", "                  ThetaTol (m3.m-3)", true, ""},                   // empty value, reported later
        {"1", " 0.0001           ThetaTol (m3.m-3)", false, ""},
        {"1", "0.0001            ThetaTol  (m3.m-3)", false, ""},                 // keyword text not exact
        {"1", "10                DelTimPrn  (d)", true, "10"},                     // its two blanks are exact
        {"1", "10                DelTimPrn (d)", false, ""},
        {"5", "300.0            MolMas_ABC (g.mol-1)", true, "300.0"},           // 17 wide in section 5
        {"5", "300.0             MolMas_ABC (g.mol-1)", false, ""},
        {"4b", "100.0             RstDra_1         (d)", true, "100.0"},          // name padded to 16
        {"4b", "100.0             RstDra_1 (d)", false, ""},
        {"2", "Sarnela Location", true, "Sarnela"},                              // code line
        {"2", "Sarnela  Location", false, ""},
        {"6", "My scheme ApplicationScheme", true, "My scheme"},
        {"1", "No                OptPaddy", true, "No"},
        {"2", "No                OptPaddy", false, ""},                           // in the wrong section
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new file object and a new error list for each case, so that no keyword or error of an
        // earlier line is counted again.
        InputFile input;
        ErrorList errors;
        input.Parse(FileWith(c.section, c.line), "t.qmi", errors);
        EXPECT_EQ(errors.Empty(), c.ok) << (errors.Empty() ? String() : errors.Items()[0].text);
        if (c.ok) {
            // The size is asserted before the first element is read. The case with an empty value
            // also has to give one keyword, with an empty text as its value.
            ASSERT_EQ(input.Keywords().size(), 1u);
            EXPECT_EQ(input.Keywords()[0].value, c.value);
        }
    }
}

// An error in a table must be counted once and must not lose the rows read before it: the table
// without its end line still has its one row.
TEST(ModelInput, TablesPairAndKeepTheirRows)
{
    struct Case {
        String body;
        size_t errors;
        size_t rows;
    };
    const Case cases[] = {
        {"table TillageDates\r\n01-Oct-2000  0.2      \r\nend_table", 0, 1},
        {"table TillageDates\r\nend_table", 0, 0},
        {"table TillageDates\r\n01-Oct-2000  0.2      ", 1, 1},                      // closed by nothing but the rule line
        {"table TillageDates\r\ntable Applications\r\nend_table", 1, 0},              // opened inside another
        {"end_table", 1, 0},
        {"table TillageDates\r\n\r\nend_table", 1, 0},                                // empty line inside
        {"table  TillageDates\r\nend_table", 1, 0},                                   // heading not exact
        {"table Tillages\r\nend_table", 1, 0},                                        // unknown table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        InputFile input;
        ErrorList errors;
        input.Parse(FileWith("6", c.body), "t.qmi", errors);
        EXPECT_EQ(errors.Count(), c.errors);
        // The rows are compared when a table of this name was recorded. Where none was, the error
        // count alone decides the case.
        if (const TableEntry* t = input.FindTable("TillageDates"))
            EXPECT_EQ(t->rows.size(), c.rows);
    }
}

TEST(ModelInput, StructureOfTheFile)
{
    InputFile input;
    ErrorList errors;
    input.Parse("", "t.qmi", errors);
    EXPECT_EQ(errors.Count(), 11u); // no header, nine sections missing, no trailer

    // A file without faults is the base, so each replacement below accounts for the single error
    // it is expected to give.
    const String good = FileWith("1", "No                OptPaddy");
    for (const auto& [from, to] : std::vector<std::pair<String, String>>{
             {"* INPUT FILE for RavuzAVEDE calculation kernel", "* INPUT FILE"},
             {"* Section 3: Weather and irrigation section", "* Section 3: Weather section"},
             {"* End of RavuzAVEDE input file", "*"},
         }) {
        // The text to replace must be exactly as FileWith writes it: a text that is not found
        // makes replace throw instead of testing anything. The same InputFile is parsed again each
        // time, so this also covers a second Parse on an object that has already read a file.
        String text = good;
        text.replace(text.find(from), from.size(), to);
        ErrorList e;
        input.Parse(text, "t.qmi", e);
        EXPECT_EQ(e.Count(), 1u) << to;
    }
    ErrorList e;
    // Text after the closing rule counts as one error, even though all the sections before it are
    // in order.
    input.Parse(good + "trailing\r\n", "t.qmi", e);
    EXPECT_EQ(e.Count(), 1u);
}

TEST(ModelInput, RunCharacterisationFieldsAreRead)
{
    String text = FileWith("1", "No                OptPaddy");
    const String rule = "*" + String(79, '-');
    // The block goes in after the first rule and brings a rule of its own at its end, so the
    // header line still stands between two rules. The comment's second line has no asterisk and
    // has to be joined to the first with a line feed. The fields are then asked for in another
    // letter case than the file uses.
    text.insert(text.find("* INPUT FILE"), "* Run characterization:\r\n* NAME = maize - Sarnela\r\n* ISRESTRICTEDRUN = Yes\r\n"
                                            "* COMMENTS = first line\r\nsecond line\r\n" + rule + "\r\n");
    InputFile input;
    ErrorList errors;
    input.Parse(text, "t.qmi", errors);
    EXPECT_TRUE(errors.Empty());
    EXPECT_EQ(input.RunField("Name"), "maize - Sarnela");
    EXPECT_EQ(input.RunField("IsRestrictedRun"), "Yes");
    EXPECT_EQ(input.RunField("COMMENTS"), "first line\nsecond line");
}

// The day needs two digits, the month its exact capitals and the year four digits. The date must
// also exist: 29 February is taken for 2000 and refused for 2001. Without a year, 29 February is
// accepted, as it exists in some years, while 31 April is refused.
TEST(ModelInput, DatesOfTheInputFile)
{
    TDateTime d = 0;
    EXPECT_TRUE(ParseDateDMY("05-Mar-2003", d));
    EXPECT_EQ(FormatDateDMY(d), "05-Mar-2003");
    EXPECT_TRUE(ParseDateDMY("29-Feb-2000", d));
    for (const char* bad : {"29-Feb-2001", "5-Mar-2003", "05-mar-2003", "05-Mar-03", "05/03/2003", ""})
        EXPECT_FALSE(ParseDateDMY(bad, d)) << bad;
    int day = 0, month = 0;
    EXPECT_TRUE(ParseDayMonth("29-Feb", day, month));
    EXPECT_EQ(month, 2);
    EXPECT_FALSE(ParseDayMonth("31-Apr", day, month));
}

// With the linear numbers the sum is 0.3 + 1500/1000 * 1 = 1.8, so a content of 18 gives a
// concentration of 10.
TEST(ModelSimulation, SorptionSplitsTheContent)
{
    // linear: theta c + rho/1000 kd c = total
    EXPECT_NEAR(SolveLiquidConcentration(0.3, 1500, 1, 1, 1, 18), 18 / (0.3 + 1.5), 1e-12);
    // Freundlich: the solution satisfies the equation
    const double c = SolveLiquidConcentration(0.3, 1500, 2, 1, 0.9, 5);
    // With an exponent of 0.9 there is no closed formula to compare with, so the result is put
    // back into the equation and must give the content of 5.
    EXPECT_NEAR(0.3 * c + 1.5 * 2 * std::pow(c, 0.9), 5, 1e-9);
    // No content must give exactly zero, hence no tolerance. In the next line nothing is sorbed,
    // and the result is plainly 3 / 0.3 = 10.
    EXPECT_EQ(SolveLiquidConcentration(0.3, 1500, 2, 1, 0.9, 0), 0);
    EXPECT_NEAR(SolveLiquidConcentration(0.3, 1500, 0, 1, 0.9, 3), 10, 1e-12);
}

TEST(ModelSimulation, WaterAndMassBalancesClose)
{
    InputFile input;
    ErrorList errors;
    // the folder as the program names files: in its code page (the tree may lie in a folder
    // named beyond ASCII)
    const String fixtures = FileNameFromOs(KERNEL_FIXTURES);
    ASSERT_TRUE(input.Read(fixtures + "/17.qmi", errors)) << (errors.Empty() ? String() : errors.Items()[0].text);
    RunDescription run;
    std::vector<String> notes;
    BuildRun(input, fixtures, "17", run, errors, notes);
    ASSERT_TRUE(errors.Empty()) << errors.Items()[0].text;
    // The sizes are asserted because the lines below index compounds up to 2 and horizons up to 1.
    ASSERT_EQ(run.compounds.size(), 3u);
    ASSERT_EQ(run.horizons.size(), 2u);
    EXPECT_EQ(run.horizons[1].number, 3); // horizons keep their own numbers
    EXPECT_DOUBLE_EQ(run.compounds[1].facZTra[1], 0.3);

    Simulation sim(run);
    // The days are stepped in order to the end of the weather, since the sums compared below run
    // over the whole simulation.
    for (size_t day = 0; day < run.meteo.size(); ++day)
        sim.Step(static_cast<int>(day));

    EXPECT_NEAR(sim.Value("AVOLIQERR", 0, -1), 0, 1e-9);
    // The full balance is drawn up for the first two compounds. The third is checked through
    // sinkMass at the end.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(run.compounds[k].code);
        double drained = 0;
        for (const auto& level : sim.drainedMass)
            drained += level[k];
        const double inSoil = sim.Value("AMASYSPRO", k, -1) * 1000; // kg.m-2 -> g.m-2
        // What was washed off the crop comes into the soil here, and it is on the outgoing side of
        // the crop's balance below. The two balances share that term.
        const double in = sim.appliedSoil[k] + sim.washed[k] + sim.deposited[k] + sim.formed[k];
        const double out = inSoil + sim.transformed[k] + sim.uptake[k] + sim.leached[k] + drained;
        // Without this check a compound that was never applied or formed would pass the balance as
        // 0 = 0.
        EXPECT_GT(in, 0);
        // The tolerance grows with the mass brought in, but does not fall below 1e-9 for small
        // amounts.
        EXPECT_NEAR(in, out, 1e-9 * std::max(1.0, in));
        EXPECT_NEAR(sim.appliedCrop[k], sim.canopy[k] + sim.washed[k] + sim.dissipated[k] + sim.harvested[k], 1e-12);
    }
    // half of the substance's transformed moles become the metabolite (molar masses 300 and 200)
    EXPECT_NEAR(sim.formed[1], sim.transformed[0] * 0.5 * 200 / 300, 1e-12);
    // The factor 0 stands where the line above has the product's molar mass, so the expected mass
    // is zero however much was transformed.
    EXPECT_NEAR(sim.sinkMass[2], sim.transformed[1] * 1 * 0 / 200, 1e-12);
}

TEST(ModelSimulation, HeavyRainPassesThroughTheWetLayers)
{
    InputFile input;
    ErrorList errors;
    // the folder as the program names files: in its code page (the tree may lie in a folder
    // named beyond ASCII)
    const String fixtures = FileNameFromOs(KERNEL_FIXTURES);
    ASSERT_TRUE(input.Read(fixtures + "/17.qmi", errors)) << (errors.Empty() ? String() : errors.Items()[0].text);
    RunDescription run;
    std::vector<String> notes;
    BuildRun(input, fixtures, "17", run, errors, notes);
    ASSERT_TRUE(errors.Empty());
    // The rain is changed after BuildRun and before the Simulation is made from the run.
    run.meteo[0].rain = 80; // mm, far more than the top layer holds
    Simulation sim(run);
    sim.Step(0);
    EXPECT_EQ(sim.runoff, 0);
    // 80 mm is 0.08 m, and with no runoff all of it has to enter the soil.
    EXPECT_NEAR(sim.infiltration, 0.08, 1e-12);
    // More than 0.02 must leave the sixth layer within this one step, so water is handed on
    // through several layers in a day.
    EXPECT_GT(sim.layers[5].flowOut, 0.02);
    // A layer's horizon is an index into run.horizons, not the number the horizon carries in the
    // file: in this run index 1 has number 3.
    for (const auto& layer : sim.layers)
        EXPECT_LE(layer.theta, run.horizons[layer.horizon].thetaSat + 1e-12);
}

TEST(ModelReports, ErrorListingIsNeverTwelveLines)
{
    quelmtest::TempDir dir;
    // A listing has at least three lines besides its messages, so nine messages would give 9 + 3 =
    // 12. The counts on both sides of nine make sure that avoiding twelve there does not produce
    // it elsewhere.
    for (size_t count : {1u, 8u, 9u, 10u}) {
        std::vector<String> messages(count, "fault");
        WriteErrorListing(dir.file("1.err"), "1", messages);
        std::ifstream in(dir.file("1.err"));
        size_t lines = 0;
        for (std::string l; std::getline(in, l);)
            ++lines;
        EXPECT_NE(lines, 12u) << count;
        EXPECT_GE(lines, count + 3);
    }
}

// Each result is one character longer than the width asked for: width 12 gives 13 characters,
// width 8 gives 9. A number too large for four digits turns to an exponent, and a value that is
// not a number is written as 0.
TEST(ModelReports, ValuesFollowTheRealFormat)
{
    EXPECT_EQ(FormatValue(0.25, 'G', 12, 4), "         0.25");
    EXPECT_EQ(FormatValue(1.5, 'F', 8, 3), "    1.500");
    EXPECT_EQ(FormatValue(1234567.0, 'G', 12, 4), "    1.235E+06");
    EXPECT_EQ(FormatValue(NAN, 'G', 6, 2), "      0");
}

} // namespace
