// Settings preparation: sections, command lines, INCLUDE, the winmenu.set merge, DATA lines past
// those drawn, and the selection.
#include "plotwell/core/data_selection.h"
#include "plotwell/core/shared_routines.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

using namespace plotwell;
using plotwell_test::drawing;
using plotwell_test::log_lines;
using plotwell_test::work_folder;

namespace {
const char* const data = "1 5\n2 6\n3 7\n";
}

TEST(SettingsPreparation, SectionsCommandLinesAndIncludes)
{
    struct preparation_case {
        const char* what;
        const char* settings;
        const char* call;
        bool (*holds)(const plot_settings&);
    } cases[] = {
        {"only the named section is read", "GRAPH_A\nXY_COLUMNS 1,2\nTITLE_1 A\nend\nGRAPH_B\nXY_COLUMNS 1,2\nTITLE_1 B\n",
         "xy -c s.set -i GRAPH_B d.dat", [](const plot_settings& p) { return p.title[0] == "B"; }},
        {"the section ends at END in any case", "G\nXY_COLUMNS 1,2\nEnd of it\nTITLE_1 after\n", "xy -c s.set -i G d.dat",
         [](const plot_settings& p) { return !p.title_given[0]; }},
        {"command lines follow the settings file", "XY_COLUMNS 1,2\nTITLE_1 file\n", "xy -c s.set -cmd \"TITLE_1 command\" d.dat",
         [](const plot_settings& p) { return p.title[0] == "command"; }},
        {"command lines alone are settings", "", "xy -cmd \"XY_COLUMNS 1,2\" -cmd \"TITLE_2 two\" d.dat",
         [](const plot_settings& p) { return p.title[1] == "two"; }},
        {"INCLUDE file,section copies that section", "XY_COLUMNS 1,2\nINCLUDE common.set,AXES\n", "xy -c s.set d.dat",
         [](const plot_settings& p) { return p.x_axis.max == 50 && !p.title_given[2]; }},
        {"INCLUDE of a section of the settings file itself",
         "MAIN\nXY_COLUMNS 1,2\nINCLUDE AXES\nEND\nAXES\nX_AXIS 0 40\nEND\n", "xy -c s.set -i MAIN d.dat",
         [](const plot_settings& p) { return p.x_axis.max == 40; }},
        {"INCLUDE of a whole file; a third word is ignored", "XY_COLUMNS 1,2\nINCLUDE whole.set ignored\n",
         "xy -c s.set d.dat", [](const plot_settings& p) { return p.title[3] == "whole"; }},
        {"INCLUDE without a file is dropped", "XY_COLUMNS 1,2\nINCLUDE\n", "xy -c s.set d.dat",
         [](const plot_settings& p) { return p.series_count == 1; }},
    };
    for (const preparation_case& c : cases) {
        SCOPED_TRACE(c.what);
        work_folder folder;
        folder.write("s.set", c.settings);
        folder.write("d.dat", data);
        folder.write("common.set", "LINES\nTITLE_3 no\nEND\nAXES\nX_AXIS 0 50\nEND\nTITLE_3 no\n");
        folder.write("whole.set", "* a comment\nTITLE_4 whole\n");
        drawing d(c.call);
        ASSERT_TRUE(d.run()) << d.error;
        EXPECT_TRUE(c.holds(d.ps));
    }
}

// The main graph takes its included settings on every output: the window, a print, an export.
TEST(SettingsPreparation, IncludeTakesEffectOnEveryOutputOfTheMainGraph)
{
    work_folder folder;
    folder.write("s.set", "XY_COLUMNS 1,2\nINCLUDE whole.set\n");
    folder.write("whole.set", "TITLE_4 whole\n");
    folder.write("d.dat", data);
    for (const auto& [exporting, printing] : {std::pair{false, false}, {true, false}, {false, true}}) {
        drawing d("xy -c s.set d.dat");
        d.ps.app.exporting = exporting;
        d.ps.app.printing = printing;
        ASSERT_TRUE(d.run()) << d.error;
        EXPECT_TRUE(d.ps.title_given[3]) << "exporting " << exporting << ", printing " << printing;
    }
}

TEST(SettingsPreparation, WinmenuMergeReplacesTheLinesItSets)
{
    work_folder folder;
    folder.write("s.set", "XY_COLUMNS 1,2\nTITLE_1 old\nTITLE_10 also old\nTITLE_2 kept\n");
    folder.write("winmenu.set", "TITLE_1 new\n");
    folder.write("d.dat", data);
    drawing d("xy -c s.set d.dat");
    d.ps.app.winmenu_written = true;
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.title[0], "new");
    EXPECT_EQ(d.ps.title[1], "kept");
}

TEST(SettingsPreparation, Refusals)
{
    struct refusal {
        const char* settings;
        const char* call;
        const char* message;
    } cases[] = {
        {"XY_COLUMNS 1,2\n", "xy -c s.set -i NOWHERE d.dat", "NOWHERE not found in s.set"},
        {"XY_COLUMNS 1,2\nINCLUDE none.set,AXES\n", "xy -c s.set d.dat", "File none.set does not exist!"},
        {"XY_COLUMNS 1,2\n", "xy -c s.set", "a DATA or XY_COLUMNS setting needed in configuration file\n"},
        {"DATA d.dat 1 2 2 =99\n", "xy -c s.set", "no xy-data found, check DATA or EXTRA_DATA settings, and/or data file\n"},
        {"DATA d.dat 1 2 x 5\n", "xy -c s.set", "column 4 in line 1 of rowsift settings file must contain a number\n"},
        {"NO_LEGEND\n", "xy -c s.set", "no information available on xy-columns\n"},
        {"XY_COLUMNS 1,2\n", "xy -c none.set d.dat", "Cannot open none.set\n"},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.call);
        work_folder folder;
        folder.write("s.set", r.settings);
        folder.write("d.dat", data);
        drawing d(r.call);
        EXPECT_FALSE(d.run());
        EXPECT_EQ(d.error, r.message);
    }
}

TEST(SettingsPreparation, ProgressWindowOnlyAboveHalfAMillionBytes)
{
    for (long size : {500000L, 500001L}) {
        SCOPED_TRACE(size);
        work_folder folder;
        std::string text;
        long rows = 0;
        while (static_cast<long>(text.size()) + 10 < size) {
            text += "1 2345678\n";
            ++rows;
        }
        text += std::string(static_cast<size_t>(size) - text.size() - 1, '*') + "\n"; // a skipped row fills up
        ASSERT_EQ(static_cast<long>(text.size()), size);
        folder.write("big.dat", text);
        folder.write("s.set", "DATA big.dat 1 2\nX_AXIS 0 2\nY_AXIS 0 3e6\n");
        drawing d("xy -c s.set");
        std::vector<std::string> shown;
        int percent = -1;
        d.ps.app.progress = [&](const std::string& first, const std::string& second, int pct) {
            shown.push_back(first + "|" + second);
            EXPECT_GE(pct, percent);
            percent = pct;
        };
        ASSERT_TRUE(d.run()) << d.error;
        if (size == 500000) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front(), "Data selection. Number of data selected:|0");
            EXPECT_EQ(shown.back(), "Data selection. Number of data selected:|" + std::to_string(rows));
            EXPECT_EQ(percent, 100);
        }
    }
}

// The drawing puts its shared context into plotwell's variant whatever state it was left in, and
// a DEFAULT_DIR line moves the folder where the selection also looks for its data files.
TEST(SettingsPreparation, DataFilesAreAlsoFoundInTheFolderOfDefaultDir)
{
    work_folder folder;
    std::filesystem::create_directory(folder.file("lib"));
    folder.write("lib/d.dat", data);
    folder.write("s.set", "DEFAULT_DIR " + folder.file("lib") + "\nDATA d.dat 1 2\n");
    drawing d("xy -c s.set");
    d.ps.shared = shared_context{}; // rowsift's variant, no settings folder
    ASSERT_TRUE(d.run()) << d.error;
    EXPECT_EQ(d.ps.shared.variant, shared_variant::plotwell);
    EXPECT_EQ(d.ps.series_count, 1);

    work_folder elsewhere; // not found anywhere: plotwell's message, the name not expanded
    elsewhere.write("s.set", "DATA $HOME/d.dat 1 2\n");
    drawing missing("xy -c s.set");
    EXPECT_FALSE(missing.run());
    EXPECT_EQ(missing.error, "Cannot open $HOME/d.dat\n");
}

// A settings file is read whole at once, decoded as line by line: UTF-8 decided on the first line
// beyond ASCII (an ASCII first line leaves it open), UTF-16 by its byte order mark, CR LF ends
// dropped; of 40 DATA lines the first 32 are series. A letter beyond the code page shows as its
// base letter, and a warning names it with its line.
TEST(SettingsPreparation, SettingsFileReadWholeDecodesEveryLine)
{
    std::string utf8 = "NO_LEGEND\r\n";
    for (int i = 0; i < 40; ++i) utf8 += "DATA d.dat 1 2\r\n";
    utf8 += "TITLE_1 Gr\xC3\xBC\xC3\x9F" "e \xC5\x81\xC3\xB3" "d\xC5\xBA\r\nTITLE_2 \xC3\xA9t\xC3\xA9\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"NO_LEGEND\r\n") + u"DATA d.dat 1 2\r\n" + u"TITLE_1 Gr\u00FC\u00DFe \u0141\u00F3d\u017A\r\n" +
                          u"TITLE_2 \u00E9t\u00E9\r\n")
        utf16 += {char(c & 0xFF), char(c >> 8)};
    struct encoded {
        const char* what;
        std::string bytes;
        int series;
        const char* title_line;
    } files[] = {{"UTF-8", utf8, 32, "42"}, {"UTF-16", utf16, 1, "3"}};
    for (const encoded& f : files) {
        SCOPED_TRACE(f.what);
        work_folder folder;
        folder.write("d.dat", data);
        folder.write("s.set", f.bytes);
        drawing d("xy -c s.set");
        std::vector<std::string> warnings;
        d.ps.app.show_warning = [&](const std::string& w) { warnings.push_back(w); };
        ASSERT_TRUE(d.run()) << d.error;
        EXPECT_EQ(d.ps.series_count, f.series);
        // the code page holds ü, ß, ó and é; Ł and ź show as L and z, and say so
        EXPECT_EQ(d.ps.title[0], "Gr\xFC\xDF" "e L\xF3" "dz");
        EXPECT_EQ(d.ps.title[1], "\xE9t\xE9");
        ASSERT_FALSE(warnings.empty());
        for (const std::string& w : warnings) {
            EXPECT_EQ(w, warnings[0]) << "one warning for the file";
            EXPECT_NE(w.find("s.set"), std::string::npos) << w;
            for (const char* code : {"U+0141", "U+017A"})
                EXPECT_NE(w.find(std::string(code) + " on line " + f.title_line + " is shown as"), std::string::npos) << w;
        }
    }
    // a letter without a base letter in the code page shows as '?', named too; a file all of
    // whose letters fit says nothing
    const struct {
        std::string line;
        const char* title;
        const char* named;
    } letters[] = {
        {"TITLE_1 \xE2\x86\x92 \xE4\xB8\xAD \xE2\x82\xAC", "? ? \x80", "U+2192 on line 1 is shown as \"?\", U+4E2D on line 1 is shown as \"?\""},
        {"TITLE_1 \xC2\xB5g/l \xE2\x80\x93 \xE2\x80\x9Ex\xE2\x80\x9C", "\xB5g/l \x96 \x84x\x93", nullptr},
    };
    for (const auto& l : letters) {
        work_folder folder;
        folder.write("d.dat", data);
        folder.write("s.set", l.line + "\nDATA d.dat 1 2\n");
        drawing d("xy -c s.set");
        std::vector<std::string> warnings;
        d.ps.app.show_warning = [&](const std::string& w) { warnings.push_back(w); };
        ASSERT_TRUE(d.run()) << d.error;
        EXPECT_EQ(d.ps.title[0], l.title);
        if (l.named) {
            ASSERT_FALSE(warnings.empty());
            EXPECT_NE(warnings[0].find(l.named), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
    }
}

// The DATA lines after the 32nd are passed over by every reader of the settings, so they are read
// but not kept; the lines kept are those read line by line (a command line INCLUDE keeps every line
// as read, and a bare one adds nothing), in order, whatever their case, blanks, comments and line
// ends. An INCLUDE line after them still brings its lines in where it stands, and a letter beyond
// the code page on a line passed over is named as on any other.
TEST(SettingsPreparation, DataLinesPastTheDrawnOnesAreReadButNotKept)
{
    std::string many = "* forty DATA lines\r\nNO_LEGEND\r\n";
    for (int i = 0; i < 40; ++i) many += (i % 3 == 0 ? "data d.dat 1 2" : i % 3 == 1 ? "Data d.dat 1 2 " : "DATA d.dat 1 2") + std::string(i % 2 ? "\r\n" : "\n");
    many += "\r\n   \r\n  * DATA d.dat 1 2\r\ntitle_2 last\r\n";
    const struct {
        const char* what;
        std::string settings;
        const char* included_title; // TITLE_4 an INCLUDE brings in
    } cases[] = {
        {"plain", many, nullptr},
        {"an INCLUDE after them", many + "include whole.set\r\n", "whole"},
        {"a letter beyond the code page on a line passed over", many + "DATA d.dat 1 2 \xC5\x81\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        work_folder folder;
        folder.write("d.dat", data);
        folder.write("whole.set", "TITLE_4 whole\n");
        folder.write("s.set", c.settings);
        // the settings lines as prepared for the drawing
        const auto prepared = [&](bool every_line) {
            drawing d("xy -c s.set");
            d.ps.settings_file_name = "s.set";
            d.ps.settings_given = 1;
            if (every_line) d.ps.cmd_lines = {"INCLUDE"};
            d.ps.app.show_warning = [](const std::string&) {};
            refresh_shared_context(d.ps);
            prepare_settings_and_data(d.ps, 1);
            std::vector<std::string> lines = d.ps.settings_lines;
            free_plot_settings(d.ps);
            remove_temp_files(d.ps);
            return lines;
        };
        // (where an INCLUDE line is, every line is kept as before)
        const std::vector<std::string> all = prepared(true);
        std::vector<std::string> expected;
        int data_lines = 0;
        for (const std::string& line : all)
            if (line.rfind("DATA", 0) != 0 || ++data_lines <= max_series) expected.push_back(line);
        EXPECT_EQ(data_lines, c.settings.find('\xC5') != std::string::npos ? 41 : 40);
        EXPECT_EQ(prepared(false), c.included_title ? all : expected);

        drawing passed_over("xy -c s.set");
        drawing every_line("xy -c s.set -cmd INCLUDE");
        std::vector<std::string> warnings, all_warnings;
        passed_over.ps.app.show_warning = [&](const std::string& w) { warnings.push_back(w); };
        every_line.ps.app.show_warning = [&](const std::string& w) { all_warnings.push_back(w); };
        ASSERT_TRUE(passed_over.run()) << passed_over.error;
        ASSERT_TRUE(every_line.run()) << every_line.error;
        EXPECT_EQ(passed_over.ps.series_count, max_series);
        EXPECT_EQ(passed_over.ps.selection_lines, every_line.ps.selection_lines);
        EXPECT_EQ(passed_over.ps.title[1], "last");
        EXPECT_EQ(passed_over.ps.title_given[3], c.included_title != nullptr);
        if (c.included_title) EXPECT_EQ(passed_over.ps.title[3], c.included_title);
        EXPECT_EQ(warnings, all_warnings);
        EXPECT_EQ(warnings.size(), c.settings.find('\xC5') != std::string::npos ? 1u : 0u);
        if (!warnings.empty()) EXPECT_NE(warnings[0].find("U+0141 on line 47 is shown as"), std::string::npos) << warnings[0];
        EXPECT_EQ(passed_over.log(), every_line.log());
    }
}
