// grid_demo driven as a person drives it on their own CSV file: the built program starts in a
// fresh home, a journey script clicks the header and the filter list and presses the clipboard
// keys, and the test waits for what the window's status line says.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// 6,000 data rows: Id counts down from 16000, Kind is k0..k6 by the row, Note is empty. A file
// this long keeps the default column widths (64 pixels, the row numbers' column 48), so the
// script knows where the headers and their filter buttons are.
fs::path WriteFields(const fs::path& folder)
{
    const fs::path file = folder / "fields.csv";
    std::ofstream out(file);
    out << "Id,Kind,Note\n";
    for (int i = 0; i < 6000; ++i)
        out << (16000 - i) << ",k" << (i % 7) << ",\n";
    return file;
}

TEST(GridDemoJourney, SortByHeaderFilterFromTheListThenCopyAndPasteACell)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    const fs::path csv = WriteFields(run.Temp());
    // the headers: Id from x 49 to 112 (its filter button 97..109), Kind from 114 to 177 (button
    // 162..174); the header row is 22 pixels high
    const journey::JourneyResult result = run.Run(R"(
window ^String grid: .*fields\.csv
text name=Status is ^Rows shown: 6000 of 6000; cell 1,1: 16000$
# a click on the Id header sorts by it: the smallest Id comes first
click name=Grid at 70,10
text name=Status is ^Rows shown: 6000 of 6000; cell 1,1: 10001$
shot sorted
# the Kind header's button opens its list: (All), k0, k1, k2, k3...; k3 is picked with Return
click name=Grid at 168,10
find class=QListWidget
key Down Down Down Down Return
text name=Status is ^Rows shown: 857 of 6000; cell 1,1: 10005$
shot filtered
# the Id goes to the clipboard and comes back two columns to the right
key Ctrl+C Right Right Ctrl+V
text name=Status is ^Rows shown: 857 of 6000; cell 3,1: 10005$
# Ctrl+Z takes the paste back, Ctrl+Y brings it again
key Ctrl+Z
text name=Status is ^Rows shown: 857 of 6000; cell 3,1: ?$
key Ctrl+Y
text name=Status is ^Rows shown: 857 of 6000; cell 3,1: 10005$
# an edit ended with Tab keeps its value and moves on to the next row's first cell
key F2 End
type 7
text name=Status is ^Rows shown: 857 of 6000; cell 3,1: 100057$
key Tab
text name=Status is ^Rows shown: 857 of 6000; cell 1,2: 10012$
key Shift+Tab
text name=Status is ^Rows shown: 857 of 6000; cell 3,1: 100057$
shot edited
# and is taken back with Ctrl+Z
key Ctrl+Z
text name=Status is ^Rows shown: 857 of 6000; cell 3,1: 10005$
close
)",
                                                  {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Numbers at the ends of the double range in a file: a click on the header sorts the one below
// minus the largest double first and the one beyond it last, among the numbers (not as texts).
TEST(GridDemoJourney, NumbersBeyondTheRangeSortPastEveryNumber)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    const fs::path csv = run.Temp() / "range.csv";
    {
        std::ofstream out(csv);
        out << "Value,Kind,Note\n";
        for (int i = 0; i < 6000; ++i)
            out << (i == 10 ? "1e99999" : i == 20 ? "-1e99999" : i == 30 ? "1e-99999" : std::to_string(i)) << ",k"
                << (i % 7) << ",\n";
    }
    const journey::JourneyResult result = run.Run(R"(
window ^String grid: .*range\.csv
text name=Status is ^Rows shown: 6000 of 6000; cell 1,1: 0$
click name=Grid at 70,10
text name=Status is ^Rows shown: 6000 of 6000; cell 1,1: -1e99999$
shot ascending
click name=Grid at 70,10
text name=Status is ^Rows shown: 6000 of 6000; cell 1,1: 1e99999$
shot descending
close
)",
                                                  {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Place names and units beyond ASCII, in the files people bring: UTF-8 with and without a byte
// order mark, and the single-byte code page of files from the old platform. Each shows, sorts,
// filters, searches and copies the same letters; the UTF-8 files hold a name beyond the code page
// (a wide cell), the code-page file a name of the code page in its place.
struct BeyondAsciiFile {
    const char* what;
    std::string bytes;
    const char* third; // the third city in the order of the sort, as the status line shows it
};

std::string Utf8Cities(bool bom)
{
    return std::string(bom ? "\xEF\xBB\xBF" : "") +
           "City,Place,Units\n"
           "K\xC3\xB6ln,S\xC3\xA3o Paulo,\xC2\xB5g/l \xC2\xB0" "C m\xC2\xB2 \xC3\x9F \xC3\xA9 \xC3\x85lesund\n"
           "\xC5\x81\xC3\xB3" "d\xC5\xBA,Krak\xC3\xB3w,mg\n"
           "\xC3\x85lesund,Bergen,\"two\nlines\"\n"
           "B\xC3\xB6rde,Magdeburg,kg\n";
}

// The same file as a spreadsheet saves "Unicode text": UTF-16, little endian, with its mark.
std::string Utf16Cities()
{
    std::string bytes = "\xFF\xFE";
    for (char16_t u : QString::fromStdString(Utf8Cities(false)).toStdU16String())
        bytes += std::string{char(u & 0xFF), char(u >> 8)};
    return bytes;
}

TEST(GridDemoJourney, TextBeyondAsciiShowsSortsFiltersSearchesAndCopiesRight)
{
    const BeyondAsciiFile files[] = {
        {"UTF-16", Utf16Cities(), "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"UTF-8", Utf8Cities(false), "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"UTF-8 with a byte order mark", Utf8Cities(true), "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"code page", "City,Place,Units\n"
                      "K\xF6ln,S\xE3o Paulo,\xB5g/l \xB0" "C m\xB2 \xDF \xE9 \xC5lesund\n"
                      "Ma\xEFs,Krak\xF3w,mg\n"
                      "\xC5lesund,Bergen,\"two\nlines\"\n"
                      "B\xF6rde,Magdeburg,kg\n",
         "Ma\xC3\xAFs"},
    };
    for (const BeyondAsciiFile& file : files) {
        SCOPED_TRACE(file.what);
        journey::Journey run{GRID_DEMO_PROGRAM};
        // a name beyond ASCII, as the caption shows it
        const fs::path csv = run.Temp() / "St\xC3\xA4" "dte \xC2\xB5.csv";
        std::ofstream(csv, std::ios::binary) << file.bytes;
        // the columns: row numbers to x 23, City from 25 to 91 (its filter button 76..88); the
        // header row is 22 pixels high
        const std::string script = R"(
window ^String grid: .*Städte µ\.csv$
text name=Status is ^Rows shown: 4 of 4; cell 1,1: Köln$
shot opened
# ascending by City, by the letters with their accents set aside: Ålesund, Börde, Köln, the
# third (Łódź with L, Maïs with M)
click name=Grid at 40,10
text name=Status is ^Rows shown: 4 of 4; cell 1,1: Ålesund$
key Down
text name=Status is ^Rows shown: 4 of 4; cell 1,2: Börde$
key Down Down
text name=Status is ^Rows shown: 4 of 4; cell 1,4: )" + std::string(file.third) + R"($
key Up Up Up
shot sorted
# the City list: (All), Börde, Köln, the third, Ålesund; the third is picked
click name=Grid at 79,10
find class=QListWidget
shot list
key Down Down Down Return
text name=Status is ^Rows shown: 1 of 4; cell 1,1: )" + std::string(file.third) + R"($
shot filtered
click class=QAbstractButton text=^Clear filter$
text name=Status is ^Rows shown: 4 of 4; cell 1,1: Ålesund$
# the search finds São Paulo
click class=QAbstractButton text=^Search$
type Paulo
key Return
text name=Status is ^Rows shown: 4 of 4; cell 2,3: São Paulo$
shot found
# two cells go to the clipboard as they read
focus name=Grid
key Shift+Right Ctrl+C
clipboard is ^São Paulo\tµg/l °C m² ß é Ålesund$
# text from another program, one name beyond the code page, pasted and copied back unchanged
clipboard set Łódź\tKöln
key Down Left Ctrl+V
text name=Status is ^Rows shown: 4 of 4; cell 2,4: Łódź$
shot pasted
key Shift+Right Ctrl+C
clipboard is ^Łódź\tKöln$
# Ctrl+Z takes the paste back whole
key Ctrl+Z
text name=Status is ^Rows shown: 4 of 4; cell 3,4: mg$
key Left
text name=Status is ^Rows shown: 4 of 4; cell 2,4: Kraków$
close
)";
        const journey::JourneyResult result = run.Run(script, {csv.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_FALSE(result.driverFailed) << result.Describe();
    }
}

// The sample grid with rows hidden, grouped by region, every group closed and opened again,
// ungrouped and all rows shown, with the demo's buttons; the program then closes normally.
TEST(GridDemoJourney, GroupsAndUngroupsWhileRowsAreHidden)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    const journey::JourneyResult result = run.Run(R"(
window ^String grid
click class=QAbstractButton text=^Hide rows 3-5$
shot hidden
click class=QAbstractButton text=^Group by region$
shot grouped
click class=QAbstractButton text=^Contract groups$
shot contracted
click class=QAbstractButton text=^Expand groups$
shot expanded
click class=QAbstractButton text=^Ungroup$
shot ungrouped
click class=QAbstractButton text=^Show all rows$
shot shown
close
)");
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// A "contains" filter typed into the demo's filter row on a column of words: the rows whose word
// holds the text in any case stay, in their order; a word edited under the filter is found in its
// row once the filter is cleared, every row back in its place.
TEST(GridDemoJourney, ContainsFilterKeepsTheOrderAndAnEditSurvivesItsClearing)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    // 3,000 rows: Word is one of 16 words with the row's index, every 16th "lima" (every 32nd
    // "Lima"): 187 of them, the first two at indexes 11 and 27, the last at 2987
    const fs::path csv = run.Temp() / "words.csv";
    {
        const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                                     "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"};
        std::ofstream out(csv);
        out << "Id,Word,Note\n";
        for (int i = 0; i < 3000; ++i)
            out << i << "," << (i % 32 == 27 ? "Lima" : words[i % 16]) << i << ",\n";
    }
    const journey::JourneyResult result = run.Run(R"(
window ^String grid: .*words\.csv$
text name=Status is ^Rows shown: 3000 of 3000; cell 1,1: 0$
focus name=Grid
key Right
text name=Status is ^Rows shown: 3000 of 3000; cell 2,1: alpha0$
focus name=FilterKind
key Down
focus name=FilterText
type LIMA
click class=QAbstractButton text=^Filter$
text name=Status is ^Rows shown: 187 of 3000; cell 2,1: lima11$
shot contains
focus name=Grid
key Down
text name=Status is ^Rows shown: 187 of 3000; cell 2,2: Lima27$
key Ctrl+End
text name=Status is ^Rows shown: 187 of 3000; cell 2,187: lima2987$
key Ctrl+Home Down
text name=Status is ^Rows shown: 187 of 3000; cell 2,2: Lima27$
key F2 End
type x
key Return
text name=Status is ^Rows shown: 187 of 3000; cell 2,[23]: 
click class=QAbstractButton text=^Clear filter$
text name=Status is ^Rows shown: 3000 of 3000; cell 2,
shot cleared
focus name=Grid
key Ctrl+Home
text name=Status is ^Rows shown: 3000 of 3000; cell 2,1: alpha0$
key Down Down Down Down Down Down Down Down Down Down Down
text name=Status is ^Rows shown: 3000 of 3000; cell 2,12: lima11$
key Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down
text name=Status is ^Rows shown: 3000 of 3000; cell 2,28: Lima27x$
key Down
text name=Status is ^Rows shown: 3000 of 3000; cell 2,29: mike28$
close
)",
                                                  {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// A UTF-8 file of Polish, Czech and Greek place names edited as a person edits it: F2 shows the
// name, F2 End x Return adds to it, F2 Return leaves it, a name typed over another and then
// Ctrl+End or Page Down keeps the typed name in its own row and writes nothing into the row the
// key goes to; Greek typed into the Contains box filters the rows that hold it.
TEST(GridDemoJourney, PlaceNamesBeyondTheCodePageSurviveEditingAndFilter)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    const fs::path csv = run.Temp() / "places.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "Id,Place,Note\n";
        const char* const places[] = {"Gdańsk", "Łódź", "São Paulo", "Αθήνα", "Brno", "Ústí", "Θήβα", "trailing"};
        for (int i = 0; i < 8; ++i)
            out << i << "," << places[i] << ",\n";
    }
    const journey::JourneyResult result = run.Run(R"(
window ^String grid: .*places\.csv$
text name=Status is ^Rows shown: 8 of 8; cell 1,1: 0$
focus name=Grid
key Right Down
text name=Status is ^Rows shown: 8 of 8; cell 2,2: Łódź$
key F2
shot editor-wide
key Return
text name=Status is ^Rows shown: 8 of 8; cell 2,2: Łódź$
key F2 End
type ż
key Return
text name=Status is ^Rows shown: 8 of 8; cell 2,2: Łódźż$
key Down
text name=Status is ^Rows shown: 8 of 8; cell 2,3: São Paulo$
type Bonn
key Ctrl+End
text name=Status is ^Rows shown: 8 of 8; cell 2,8: trailing$
key Up Up Up Up Up
text name=Status is ^Rows shown: 8 of 8; cell 2,3: Bonn$
type Kraków
key PgDown
text name=Status is ^Rows shown: 8 of 8; cell 2,8: trailing$
key Up Up Up Up Up
text name=Status is ^Rows shown: 8 of 8; cell 2,3: Kraków$
focus name=FilterKind
key Down
focus name=FilterText
type θή
click class=QAbstractButton text=^Filter$
text name=Status is ^Rows shown: 2 of 8; cell 2,[12]: (Αθήνα|Θήβα)$
shot filter-greek
close
)",
                                                  {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

} // namespace

namespace {

// ---------------------------------------------------------------- every editor kind

// The cities file of the editor table: a row per editor kind, the columns City, Count, Amount,
// When, Time, Note. Column 0 numbers the rows.
const char* const kTableCities[] = {"Köln", "Bremen", "Paris", "Arles"};

fs::path WriteEditorTable(const fs::path& folder, int rows)
{
    const fs::path file = folder / "editors.csv";
    std::ofstream out(file, std::ios::binary);
    out << "City,Count,Amount,When,Time,Note\n";
    for (int i = 0; i < rows; ++i)
        out << kTableCities[i % 4] << ",4,1.50,10/12/2026,10:20:30,µg/l\n";
    return file;
}

// An editor kind as a person tries it in the demo: picked in the editor list (Home, then Down to
// its place) for a column, then on a cell of that column: F2, the keys that change the
// value, Esc (the cell's text comes back); F2, the keys, Return (the value is written); F2 and
// Tab (the edit ends and the next cell becomes current), Shift+Tab back.
struct EditorRow {
    int index;           // its place in the editor list
    const char* name;    // the name in the editor list
    int column;          // 1 City, 2 Count, 3 Amount, 4 When, 5 Time, 6 Note
    const char* change;  // "type <text>" or "key <keys>"
    const char* written; // the cell's text after Return, a pattern ("" : as it was)
    // A multi-line editor: Return starts a second line (y) in the editor and Tab writes both
    // lines; the written value is read back after Shift+Tab.
    bool multiline = false;
    // "<selector> is <pattern>": the editor's text when it opens again on the written cell.
    const char* reopened = "";
    // the cell's text after the first change and Esc, a pattern (null: as it was); a kind that
    // opens no editor (a data check box is the cell's own control) writes at once
    const char* afterEsc = nullptr;
    // characters the kind refuses, typed after the keys before Return (null: none); the written
    // value shows none of them
    const char* refused = nullptr;
};

const EditorRow kEditorRows[] = {
    {0, "Text", 1, "type  x", "^{city} x$"},
    {1, "Whole number", 2, "type 7", "^47$"},
    {2, "Positive whole", 2, "type 7", "^47$"},
    {3, "Number", 3, "type 7", "^1\\.507$"},
    {4, "Positive number", 3, "type 7", "^1\\.507$"},
    {5, "Capitals", 1, "type x", "^{city}X$"},
    {6, "Mixed", 1, "type  x", "^{city} X$"},
    {7, "Lower", 1, "type X", "^{city}x$"},
    {8, "Upper", 1, "type x", "^{city}X$"},
    {9, "Password", 1, "type x", "^{city}x$"},
    {10, "Valid", 2, "type x+", "^4\\+$"},
    {11, "Spin", 2, "key End 7", "^47$"},
    {12, "Number spin", 3, "key Up", "^1\\.60$"},
    {13, "Time spin", 5, "key End Up", "^10:20:31$"},
    {14, "Date spin", 4, "key Home Up", "^11/12/2026$"},
    {15, "Combo box", 1, "type x", "^{city}x$"},
    {16, "Combo list", 1, "key B", "^Bremen$"},
    {17, "Edit with", 1, "type x", "^{city}x$"},
    {18, "Whole number with", 2, "type 7", "^47$"},
    {19, "Number with button", 3, "type 7", "^1\\.507$"},
    {20, "Number with unit", 2, "type 7", "^47$"},
    {21, "Check box", 6, "key Space", "", false, "", nullptr, "x"},
    {22, "Data check box", 6, "key Space", "^N$", false, "", "^Y$", "x"},
    {23, "Button", 6, "key Space", ""},
    {24, "Date picker", 4, "key Up", "^11/12/2026$"},
    {25, "Date picker with", 4, "key Up", "^11/12/2026$"},
    {26, "Time picker", 5, "key Up", "^11:20:30$"},
    {27, "Date and time", 4, "key Up", "^11/12/2026$"},
    // a click on the top edge of either part puts the caret in the part under it and steps
    // nothing (the date stepped on by itself); both parts show whole in the narrow column
    {27, "Date and time", 4, "click in=Grid class=QDateTimeEdit text=^10/12/2026$ at 8,1\nkey Up\nshot date_time_date",
     "^11/12/2026$"},
    {27, "Date and time", 4,
     "click in=Grid class=QDateTimeEdit text=^00:00:00$ at 45,1\ntype 45\nshot date_time_time",
     "^10/12/2026 00:00:45$"},
    {28, "Unicode text", 1, "type  Łódź", "^{city} Łódź$"},
    {29, "Unicode text with", 1, "type  Łódź", "^{city} Łódź$"},
    {30, "Unicode memo", 1, "type  Łódź", "^{city} Łódź\\s+y$", true},
    {31, "Unicode combo box", 1, "type  Łódź", "^{city} Łódź$"},
    {32, "Unicode combo list", 1, "key B", "^Bremen$"},
    // the cell holds rich text, which keeps Ł and ź as Unicode escapes
    {33, "Rich text", 1, "type  Łódź", "^\\{\\\\rtf1[\\s\\S]*\\\\u321\\?\\\\'f3d\\\\u378\\?\\\\par[\\s\\S]*y", true,
     "in=Grid class=QTextEdit is ^{city} Łódź\\sy$"},
    {34, "Track bar", 2, "key Alt+Down Right", "^5$", false, "", nullptr, "x"},
    {35, "Memo", 6, "type  x", "^µg/l x$"},
    {36, "Calculator", 3, "type +1=", "^2\\.5"},
    {37, "Clock", 5, "key Alt+Down PgUp", "^11:20:30$", false, "", nullptr, "x"},
    {38, "Detail", 1, "key Ctrl+A Backspace", "^$"},
    {39, "Multi", 1, "key Ctrl+A Backspace", "^$"},
    {40, "Grid drop", 1, "key Ctrl+A Backspace", "^$"},
    {41, "Colour drop-down", 6, "key Alt+Down Down", "^Black$"},
    {42, "Image drop-down", 6, "key Alt+Down Down", ""},
    {43, "None", 6, "type x", ""},
};

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The status line of the cell (col, row) reading like the pattern (its "^" and "$" bound the
// cell's text).
std::string CellIs(int col, int row, const std::string& pattern)
{
    std::string p = pattern;
    if (!p.empty() && p[0] == '^')
        p.erase(0, 1);
    // an empty cell reads "cell c,r:" (the line ends there)
    const std::string cell = "text name=Status is ; cell " + std::to_string(col) + "," + std::to_string(row) + ":";
    return (p == "$" ? cell : cell + " ") + p + "\n";
}

// Makes (col, row) the current cell with the keys, from the first cell.
std::string GoToCell(int col, int row)
{
    std::string s = "focus name=Grid\nkey Ctrl+Home Home\n";
    for (int r = 1; r < row; ++r)
        s += "key Down\n";
    for (int c = 1; c < col; ++c)
        s += "key Right\n";
    return s;
}

// Writes <file> in the journey's temporary folder: the header line, then <rows> copies of <line>;
// answers the step that waits for the demo's window on it.
std::string WriteRepeatedRows(journey::Journey& run, const char* file, const char* header, const char* line,
                              int rows, fs::path& written)
{
    written = run.Temp() / file;
    std::ofstream out(written, std::ios::binary);
    out << header << "\n";
    for (int i = 0; i < rows; ++i)
        out << line << "\n";
    std::string name = file;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.insert(dot, "\\");
    return "window ^String grid: .*" + name + "$\n";
}

// Picks the editor kind at <index> of the demo's list (reading <name>) and comes back to the grid.
std::string PickEditorKind(int index, const std::string& name)
{
    std::string s = "focus name=EditorKind\nkey Home\n";
    if (index > 0) {
        s += "key";
        for (int i = 0; i < index; ++i)
            s += " Down";
        s += "\n";
    }
    return s + "text name=EditorKind is ^" + name + "\nfocus name=Grid\nfocused name=Grid\n";
}

std::string EditorRowScript(const EditorRow& e, int row)
{
    const int index = e.index;
    const std::string city = kTableCities[(row - 1) % 4];
    const std::string start[] = {"", city, "4", "1\\.50", "10/12/2026", "10:20:30", "µg/l"};
    const std::string was = "^" + start[e.column] + "$";
    std::string written = e.written[0] ? e.written : was;
    written = Replace(written, "{city}", city);
    std::string s;
    // the cell (column, row) current, the kind picked for its column
    s += "focus name=Grid\nkey Home\n";
    for (int c = 1; c < e.column; ++c)
        s += "key Right\n";
    s += CellIs(e.column, row, was);
    s += "focus name=EditorKind\nkey Home\n";
    if (index > 0) {
        s += "key";
        for (int i = 0; i < index; ++i)
            s += " Down";
        s += "\n";
    }
    s += std::string("text name=EditorKind is ^") + e.name + "\nfocus name=Grid\nfocused name=Grid\n";
    // F2 selects the cell's text: typing goes on at its end after End
    const std::string change = (std::string(e.change).rfind("type", 0) == 0 ? "key End\n" : "") + std::string(e.change);
    // Esc puts the cell's text back
    const std::string kept = e.afterEsc ? Replace(e.afterEsc, "{city}", city) : was;
    s += "key F2\n" + change + "\nkey Escape\n" + CellIs(e.column, row, kept);
    const int next = e.column < 6 ? e.column + 1 : 1;
    const std::string nextWas = "^" + (e.column < 6 ? start[next] : std::string(kTableCities[row % 4])) + "$";
    const std::string nextIs = CellIs(next, e.column < 6 ? row : row + 1, nextWas);
    if (e.multiline) {
        // Return starts a second line and keeps the edit open; Esc drops both lines
        s += "key F2\n" + change + "\nkey Return\ntype y\nkey Escape\n" + CellIs(e.column, row, was);
        // Tab writes both lines and moves on
        s += "key F2\n" + change + "\nkey Return\ntype y\nshot editor_open\nkey Tab\n" + nextIs;
        s += "key Shift+Tab\n" + CellIs(e.column, row, written) + "shot editor_written\n";
    } else {
        // Return writes the changed value
        const std::string refused = e.refused ? std::string("type ") + e.refused + "\n" : "";
        s += "key F2\n" + change + "\n" + refused + "key Return\n" + CellIs(e.column, row, written);
    }
    s += "focused name=Grid\n";
    // Tab ends the edit and moves on; Shift+Tab comes back
    s += "key F2\n";
    if (e.reopened[0])
        s += "text " + Replace(e.reopened, "{city}", city) + "\n";
    s += "key Tab\n" + nextIs;
    s += "key Shift+Tab\n" + CellIs(e.column, row, written);

    return s;
}

} // namespace

// Every editor kind of the grid in the demo: picked for a column in the editor list, then Esc,
// Return and Tab on a cell of it, the value read back from the status line; the cell Tab moves
// to keeps its own text. Typed ahead, and at a person's pace for a sample of the kinds
// (QUELM_JOURNEY_EVERY_ROW_PACED=1: all of them; QUELM_JOURNEY_EDITOR=<part of a name>: only
// the kinds so named).
TEST(GridDemoJourney, EveryEditorKindKeepsEscReturnAndTab)
{
    const size_t kinds = std::size(kEditorRows);
    const size_t sample = size_t(std::time(nullptr) / 3600) % kinds;
    const bool everyRowPaced = std::getenv("QUELM_JOURNEY_EVERY_ROW_PACED") != nullptr;
    const char* only = std::getenv("QUELM_JOURNEY_EDITOR");
    for (size_t i = 0; i < kinds; ++i) {
        if (only && std::string(kEditorRows[i].name).find(only) == std::string::npos)
            continue;
        for (const int pace : {0, 150}) {
            if (pace > 0 && !everyRowPaced && i != sample && i != (sample + kinds / 2) % kinds)
                continue;
            SCOPED_TRACE(std::string(kEditorRows[i].name) + " at pace " + std::to_string(pace));
            journey::Journey run{GRID_DEMO_PROGRAM};
            const fs::path csv = WriteEditorTable(run.Temp(), 4);
            const std::string script = "window ^String grid: .*editors\\.csv$\npace " + std::to_string(pace) + "\n" +
                                       EditorRowScript(kEditorRows[i], 1) + "shot editor_" +
                                       std::to_string(i) + "\nclose\n";
            const journey::JourneyResult result = run.Run(script, {csv.string()});
            EXPECT_EQ(result.exitStatus, 0) << result.Describe();
            EXPECT_FALSE(result.driverFailed) << result.Describe();
        }
    }
}

// A click away from an open and changed date or time editor, on the grid beside the cells or
// into the filter's text box, ends the edit with the changed value, as leaving every cell editor
// does: the editor closes, and Esc in the grid then changes nothing. The date-and-time editor
// stayed open over its cell when the focus went to the text box; back in the grid, Esc stored
// its value, and its own Esc, which abandons the edit, was never reached.
TEST(GridDemoJourney, AClickAwayEndsAnOpenDateOrTimeEdit)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    const fs::path csv = WriteEditorTable(run.Temp(), 8);
    struct Row {
        int index;
        const char* name;
        int column;
        const char* written;
    } rows[] = {
        {24, "Date picker", 4, "^11/12/2026$"},
        {25, "Date picker with", 4, "^11/12/2026$"},
        {26, "Time picker", 5, "^11:20:30$"},
        {27, "Date and time", 4, "^11/12/2026$"},
    };
    // the grid's cells end at about x 480 and y 200 of its 790 x 420
    const char* const clicks[] = {"click name=Grid at 640,300", "click name=FilterText"};
    std::string s = "window ^String grid: .*editors\\.csv$\n";
    int row = 1;
    for (const Row& r : rows)
        for (const char* click : clicks) {
            s += GoToCell(r.column, row) + PickEditorKind(r.index, r.name);
            s += "key F2\nfind in=Grid class=QDateTimeEdit\nkey Up\n" + std::string(click) + "\n";
            s += "hidden in=Grid class=QDateTimeEdit\nshot away_" + std::to_string(row) + "\n";
            s += CellIs(r.column, row, r.written) + "focus name=Grid\nkey Escape\n" + CellIs(r.column, row, r.written);
            ++row;
        }
    s += "close\n";
    const journey::JourneyResult result = run.Run(s, {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// A place name beyond the code page in the editors that show it: each kind is picked for the
// names' column, opened with F2 on "Łódź" (a picture of it), left by Esc and by Return without
// a change, and the cell still reads "Łódź". A time picker's emptied field and Ctrl+Home, then a
// click, leave the first row's name as it was.
TEST(GridDemoJourney, EditorsOpenedOnAWideNameAndLeftKeepIt)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    const fs::path csv = run.Temp() / "names.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "Name,Note\nΑθήνα,a\nŁódź,b\nGdańsk,c\ntrailing,d\n";
    }
    struct Kind {
        int index;
        const char* name;
    };
    const Kind kinds[] = {
        {0, "Text"},           {1, "Whole number"},  {3, "Number"},          {12, "Number spin"},
        {15, "Combo box"},     {16, "Combo list"},   {17, "Edit with"},      {18, "Whole number with"},
        {19, "Number with"},   {20, "Number with unit"}, {24, "Date picker"}, {26, "Time picker"},
        {27, "Date and time"}, {31, "Unicode combo box"}, {32, "Unicode combo list"},
        {34, "Track bar"},     {35, "Memo"},         {36, "Calculator"},     {38, "Detail"},
        {39, "Multi"},         {40, "Grid drop"},
    };
    std::string s = "window ^String grid: .*names\\.csv$\n";
    auto pick = [&](const Kind& k) {
        s += "focus name=EditorKind\nkey Home\n";
        if (k.index > 0) {
            s += "key";
            for (int i = 0; i < k.index; ++i)
                s += " Down";
            s += "\n";
        }
        s += std::string("text name=EditorKind is ^") + k.name + "\nfocus name=Grid\nfocused name=Grid\n";
    };
    for (const Kind& k : kinds) {
        s += "focus name=Grid\nkey Ctrl+Home Down\n" + CellIs(1, 2, "^Łódź$");
        pick(k);
        s += "key F2\nshot wide_" + std::to_string(k.index) + "\nkey Escape\n" + CellIs(1, 2, "^Łódź$");
        s += "focused name=Grid\nkey F2\nkey Return\n" + CellIs(1, 2, "^Łódź$");
        if (std::getenv("QUELM_JOURNEY_LISTS")) // the open lists, for a look at their items
            s += "focus name=Grid\nkey Ctrl+Home Down F2 Alt+Down\nshot wide_" + std::to_string(k.index) +
                 "_list\nkey Escape\nkey Escape\n";
    }
    // the time picker: its field emptied, Ctrl+Home, a click on another cell
    s += "focus name=Grid\nkey Ctrl+Home Down Down\n" + CellIs(1, 3, "^Gdańsk$");
    pick({26, "Time picker"});
    s += "key F2\nkey Backspace\nkey Ctrl+Home\nclick name=Grid at 150,110\n";
    s += "focus name=Grid\nkey Ctrl+Home\n" + CellIs(1, 1, "^Αθήνα$");
    s += "close\n";
    const journey::JourneyResult result = run.Run(s, {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// Values an editor cannot show or read, and an edit in the middle of a text that a list could
// complete, kept through real keys: a track bar (0 to 10) opened on 44 and left by Esc, Return
// or Tab without a change; a date spin on 05/12/2026 given "4", which reads as no date, and
// Return; "note 3" with 5 typed before its last letter in the completing drop-downs.
TEST(GridDemoJourney, ValuesOutsideAnEditorAndEditsInTheMiddleAreKept)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    const fs::path csv = run.Temp() / "notes.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "Name,Count,When\n";
        for (const char* name : {"note 3", "note 3", "note 3", "note 5", "note 13"})
            out << name << ",44,05/12/2026\n";
    }
    std::string s = "window ^String grid: .*notes\\.csv$\n";
    auto pick = [&](int index, const char* name) { s += PickEditorKind(index, name); };
    // the track bar on 44
    s += "focus name=Grid\nkey Ctrl+Home Right\n" + CellIs(2, 1, "^44$");
    pick(34, "Track bar");
    s += "key F2\nshot track_bar_44\nkey Escape\n" + CellIs(2, 1, "^44$");
    s += "focused name=Grid\nkey F2\nkey Return\n" + CellIs(2, 1, "^44$");
    s += "focused name=Grid\nkey F2\nkey Tab\n" + CellIs(3, 1, "^05/12/2026$");
    s += "key Shift+Tab\n" + CellIs(2, 1, "^44$");
    // the date spin given a text that is no date
    s += "focus name=Grid\nkey Ctrl+Home Right Right\n" + CellIs(3, 1, "^05/12/2026$");
    pick(14, "Date spin");
    s += "key F2\ntype 4\nkey Return\nshot date_spin_4\n" + CellIs(3, 1, "^05/12/2026$");
    s += "key Escape\nfocus name=Grid\nkey Down\n" + CellIs(3, 2, "^05/12/2026$");
    s += "key Up\n" + CellIs(3, 1, "^05/12/2026$");
    // completion stays out of an edit in the middle of the text
    const std::pair<int, const char*> completing[] = {{38, "Detail"}, {39, "Multi"}, {40, "Grid drop"}};
    int row = 1;
    for (const auto& [index, name] : completing) {
        s += "focus name=Grid\nkey Ctrl+Home Home\n";
        for (int r = 1; r < row; ++r)
            s += "key Down\n";
        s += CellIs(1, row, "^note 3$");
        pick(index, name);
        s += "key F2 End Left\ntype 5\nshot completion_" + std::to_string(index) + "\nkey Return\n" +
             CellIs(1, row, "^note 53$");
        ++row;
    }
    s += "close\n";
    const journey::JourneyResult result = run.Run(s, {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// What a person types in one go is what the cell keeps: a whole date or time over the old one
// in each date and time editor (typed on the cell, or after F2 and Ctrl+A or Home), a word typed
// at once on a cell not being edited in the editors that open on its first key, and a letter
// beyond the first 65,536 in the drop-down text fields. Keys typed ahead throughout.
TEST(GridDemoJourney, WholeDatesTimesAndWordsTypedAtOnceAreStored)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    fs::path csv;
    std::string s = WriteRepeatedRows(run, "typed.csv", "Name,When,At", "Paris,31/12/1999,23:59:59", 8, csv);
    auto pick = [&](int index, const char* name) { s += PickEditorKind(index, name); };
    auto go = [&](int col, int row) { s += GoToCell(col, row); };
    struct Typed {
        int index;
        const char* name;
        int col;
        const char* keys; // script lines
        const char* stored;
    };
    const Typed cases[] = {
        {24, "Date picker", 2, "type 14/12/20\nshot date_typing\ntype 30\nkey Return", "^14/12/2030$"},
        {25, "Date picker with arrows", 2, "key F2 Ctrl+A\ntype 03/05/2021\nkey Return", "^03/05/2021$"},
        {27, "Date and time", 2, "type 14/12/2030\nkey Return", "^14/12/2030$"},
        {26, "Time picker", 3, "type 09:08:07\nkey Return", "^09:08:07$"},
        {26, "Time picker", 3, "key F2 Home\ntype 214305\nkey Return", "^21:43:05$"},
        {15, "Combo box", 1, "type Lyonnaise\nkey Return", "^Lyonnaise$"},
        {31, "Unicode combo box", 1, "type Lyonnaise\nkey Return", "^Lyonnaise$"},
        {35, "Memo", 1, "type Lyonnaise\nkey Return", "^Lyonnaise$"},
        {38, "Detail", 1, "type Lyonnaise\nkey Return", "^Lyonnaise$"},
        {39, "Multi", 1, "key F2 Ctrl+A\ntype 😀x\nkey Return", "^😀x$"},
        {40, "Grid drop", 1, "type 😀y\nkey Return", "^😀y$"},
    };
    int row = 1;
    for (const Typed& c : cases) {
        go(c.col, row);
        pick(c.index, c.name);
        s += std::string(c.keys) + "\nshot typed_" + std::to_string(row) + "\n" + CellIs(c.col, row, c.stored);
        row = row % 8 + 1;
    }
    // a date that is no date is refused: the editor stays open on the old date, Esc leaves it
    go(2, 1);
    pick(24, "Date picker");
    s += "type 31/02/2021\nkey Return\nshot refused_date\nkey Escape\n" + CellIs(2, 1, "^14/12/2030$");
    s += "close\n";
    const journey::JourneyResult result = run.Run(s, {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

// A date typed into either date picker over a cell holding a date and a time is the date typed,
// the one the cell held too, whether the editor opened on the first key or on F2 (F2 and Return
// with nothing typed leave the time); a word taken by the Unicode combo box with Return is
// taken back by the Ctrl+Z that follows and done again by Ctrl+Y.
TEST(GridDemoJourney, ADateOverADateAndTimeAndAUnicodeComboWordAreStoredAndUndone)
{
    journey::Journey run{GRID_DEMO_PROGRAM};
    fs::path csv;
    std::string s = WriteRepeatedRows(run, "stamps.csv", "Name,When", "Paris,14/12/2030 09:08:07", 4, csv);
    auto go = [&](int col, int row) { s += GoToCell(col, row); };
    go(2, 1);
    s += PickEditorKind(24, "Date picker") + "type 14/12/2030\nshot date_over_date_time\nkey Return\n" +
         CellIs(2, 1, "^14/12/2030$");
    go(2, 2);
    s += PickEditorKind(25, "Date picker with arrows") + "key F2 Ctrl+A\ntype 14/12/2030\nkey Return\n" +
         CellIs(2, 2, "^14/12/2030$");
    go(2, 3);
    s += PickEditorKind(24, "Date picker") + "key F2\nkey Return\n" + CellIs(2, 3, "^14/12/2030 09:08:07$");
    go(1, 4);
    s += PickEditorKind(31, "Unicode combo box") + "type Lyonnaise\nshot unicode_combo_word\nkey Return\n" +
         CellIs(1, 4, "^Lyonnaise$");
    s += "key Ctrl+Z\nkey Up\nkey Down\n" + CellIs(1, 4, "^Paris$") + "shot unicode_combo_undone\n";
    s += "key Ctrl+Y\nkey Up\nkey Down\n" + CellIs(1, 4, "^Lyonnaise$");
    // the earlier step, the date, is the next that Ctrl+Z takes back
    s += "key Ctrl+Z\nkey Ctrl+Z\n";
    go(2, 2);
    s += CellIs(2, 2, "^14/12/2030 09:08:07$") + "shot date_undone\n";
    s += "close\n";
    const journey::JourneyResult result = run.Run(s, {csv.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

namespace {

// One row of the layout table: an editor kind, the column it edits, the script lines that type
// a value (on the cell, where the first key opens the editor, or after F2 with Ctrl+A or Home),
// and the cell's text once Return wrote it.
struct TypedOnLayout {
    int index;
    const char* name;
    int col; // 1 Name, 2 When, 3 At, 4 Stamp, 5 Count, 6 Amount, 7 Low
    const char* keys;
    const char* stored;
};

const TypedOnLayout kTypedOnLayout[] = {
    {24, "Date picker", 2, "type 14/12/2030\nkey Return", "^14/12/2030$"},
    {25, "Date picker with arrows", 2, "key F2 Ctrl+A\ntype 03/05/2021\nkey Return", "^03/05/2021$"},
    {27, "Date and time", 2, "key F2 Home\ntype 25/12/2027\nkey Return", "^25/12/2027$"},
    {27, "Date and time", 4, "type 14/12/2030 09:08:07\nkey Return", "^14/12/2030 09:08:07$"},
    {26, "Time picker", 3, "type 09:08:07\nkey Return", "^09:08:07$"},
    {26, "Time picker", 3, "key F2 Ctrl+A\ntype 21:43:05\nkey Return", "^21:43:05$"},
    {26, "Time picker", 3, "key F2 Home\ntype 23:58:01\nkey Return", "^23:58:01$"},
    {0, "Text", 1, "type Ab/Cd:1@2 x\nkey Return", "^Ab/Cd:1@2 x$"},
    {5, "Capitals", 1, "key F2 Ctrl+A\ntype ab/c:d\nkey Return", "^AB/C:D$"},
    {1, "Whole number", 5, "key F2 Ctrl+A\ntype -57\nkey Return", "^-57$"},
    {3, "Number", 6, "key F2 Ctrl+A\ntype 2.75\nkey Return", "^2\\.75$"},
    {10, "Valid", 5, "key F2 Ctrl+A\ntype +1-2\nkey Return", "^\\+1-2$"},
    {15, "Combo box", 1, "type Lyon/Nord\nkey Return", "^Lyon/Nord$"},
    {28, "Unicode text", 1, "type Łódź/Ost:2\nkey Return", "^Łódź/Ost:2$"},
    {35, "Memo", 1, "type Lyon/Nord\nkey Return", "^Lyon/Nord$"},
    {36, "Calculator", 6, "key F2 End\ntype +1=\nkey Return", "^2\\.5"},
    // a number outside the spin's range (0 to 100) shows as it is and steps from itself (it showed
    // 0 and one Up wrote 0.10); one typed outside it is refused, Esc keeping the cell's value
    {12, "Number spin", 7, "key F2\nshot number_spin_on_minus_5\nkey Up\nkey Return", "^-4\\.90$"},
    {12, "Number spin", 6, "key F2 Ctrl+A\ntype 150\nkey Return\nkey Escape", "^1\\.50$"},
    {11, "Spin", 7, "key F2\nkey Up\nkey Return", "^-4$"},
    // a date typed with points or slashes is that date (the points were dropped with a beep)
    {14, "Date spin", 2, "key F2 Ctrl+A\ntype 25.12.2027\nshot date_spin_with_points\nkey Return", "^25/12/2027$"},
    {14, "Date spin", 2, "key F2 Ctrl+A\ntype 03/05/2021\nkey Return", "^03/05/2021$"},
};

} // namespace

// Every value of the layout table typed on each keyboard layout as its keys send them (Shift for
// ":" and "/" on a German keyboard, for every digit on a French one, AltGr for "@"), typed ahead
// in a burst: the cell keeps what was typed. A bare Shift ended a picker's typed entry, so that the
// separator it shifted skipped a field (09:08:07 was stored as 09:59:08, 21:43:05 as 21:59:43, a
// German 14/12/2030 as 14/12/1999).
TEST(GridDemoJourney, ValuesTypedOnEachLayoutAreStored)
{
    const char* only = std::getenv("QUELM_JOURNEY_LAYOUT_ONLY");
    for (const char* layout : {"us", "de", "fr", "ch"}) {
        if (only && std::string(only) != layout)
            continue;
        SCOPED_TRACE(layout);
        journey::Journey run{GRID_DEMO_PROGRAM};
        fs::path csv;
        std::string s = std::string("layout ") + layout + "\n" +
                        WriteRepeatedRows(run, "layout.csv", "Name,When,At,Stamp,Count,Amount,Low",
                                          "Paris,31/12/1999,23:59:59,31/12/1999 23:59:59,4,1.50,-5", 8, csv);
        int row = 1;
        for (const TypedOnLayout& c : kTypedOnLayout) {
            s += GoToCell(c.col, row) + PickEditorKind(c.index, c.name);
            s += std::string(c.keys) + "\n" + CellIs(c.col, row, c.stored);
            row = row % 8 + 1;
        }
        s += "shot typed_" + std::string(layout) + "\nclose\n";
        const journey::JourneyResult result = run.Run(s, {csv.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_FALSE(result.driverFailed) << result.Describe();
    }
}

// A thousand separator typed into a number editor, on the US and the German keyboard, with
// numbers written as in the US ("1,234.50") and as in Germany ("1.234,50"): where it groups
// thousands it is dropped ("1,500" is 1500); where no grouping puts it ("1,5", "12,34,5") the
// number is refused with a beep and a balloon saying why, the editor keeps the text as typed and
// Esc leaves the cell as it was; so is one past the decimal separator (its key was dropped with a
// beep, and "1,500.2,5" stored as 1500.25). A second decimal separator is refused and said alike,
// and so is a decimal separator in a whole number or a whole-number spin ("1.5" went on as 15 with
// a beep alone). "1,5" was stored as 15 without a word. A number spin takes the thousand separator
// as typed and refuses "1,5" when it is taken, saying why (it dropped the key: 15).
TEST(GridDemoJourney, AThousandSeparatorNoGroupingPutsThereIsRefusedAndSaid)
{
    struct Convention {
        const char* argument;
        char thousand, decimal;
    };
    const Convention conventions[] = {{"", ',', '.'}, {"--decimal-comma", '.', ','}};
    for (const char* layout : {"us", "de"}) {
        for (const Convention& c : conventions) {
            SCOPED_TRACE(std::string(layout) + " " + c.argument);
            journey::Journey run{GRID_DEMO_PROGRAM};
            fs::path csv;
            std::string s = std::string("layout ") + layout + "\n" +
                            WriteRepeatedRows(run, "numbers.csv", "Name,Count,Amount", "Paris,4,2", 16, csv);
            const std::string t(1, c.thousand), d(1, c.decimal);
            const std::string ed = c.decimal == '.' ? "\\." : d;
            struct Typed {
                int index;
                const char* name;
                int col;
                std::string typed, stored; // stored: empty where the number is refused
            };
            const Typed cases[] = {
                {3, "Number", 3, "1" + t + "500" + d + "25", "^1500" + ed + "25$"},
                {3, "Number", 3, "1" + t + "5", ""},
                {3, "Number", 3, "12" + t + "50", ""},
                // past the decimal separator: refused and said
                {4, "Positive number", 3, "1" + t + "500" + d + "2" + t + "5", ""},
                {1, "Whole number", 2, "-12" + t + "345", "^-12345$"},
                {1, "Whole number", 2, "12" + t + "34" + t + "5", ""},
                {19, "Number with button", 3, "1" + t + "5", ""},
                {18, "Whole number with button", 2, "1" + t + "234", "^1234$"},
                // a second decimal separator: refused and said alike (the key was dropped unheard,
                // and "1.5.2" stored as 1.52)
                {3, "Number", 3, "1" + d + "5" + d + "2", ""},
                {4, "Positive number", 3, "1" + t + "500" + d + "25" + d, ""},
                {19, "Number with button", 3, "-1" + d + d + "5", ""},
                // a decimal separator in a whole number: refused and said (the key was dropped with
                // a beep alone, and "1.5" stored as 15); a grouping of thousands is still read
                {1, "Whole number", 2, "1" + d + "5", ""},
                {2, "Positive whole number", 2, "1" + t + "500" + d + "5", ""},
                {18, "Whole number with button", 2, "-3" + d, ""},
                {2, "Positive whole number", 2, "1" + t + "500", "^1500$"},
            };
            int row = 1;
            for (const Typed& k : cases) {
                s += GoToCell(k.col, row) + PickEditorKind(k.index, k.name) + "key F2 Ctrl+A\ntype " + k.typed +
                     "\nkey Return\n";
                if (k.stored.empty()) {
                    const std::string old = k.col == 2 ? "^4$" : "^2$";
                    const bool twice = std::count(k.typed.begin(), k.typed.end(), c.decimal) > 1;
                    const bool whole = k.col == 2 && k.typed.find(c.decimal) != std::string::npos;
                    s += std::string("text class=QWidget is ") +
                         (whole   ? std::string("takes whole numbers only")
                          : twice ? "the decimal separator \"" + ed + "\" stands twice"
                                  : "is no number here") +
                         "\nshot refused_" + std::to_string(row) +
                         "\nkey Escape\n" + CellIs(k.col, row, old);
                } else {
                    s += CellIs(k.col, row, k.stored);
                }
                ++row;
            }
            // a number spin takes the thousand separator as typed and refuses "1,5" when it is
            // taken, saying why (the key was refused with a balloon the next key took away, and
            // "1,5" went on as 15)
            s += GoToCell(3, 1) + PickEditorKind(12, "Number spin") + "key F2 Ctrl+A\ntype 1" + t +
                 "5\nkey Return\ntext class=QWidget is groups thousands by threes\nshot spin_separator\nkey Escape\n" +
                 CellIs(3, 1, "^1500" + ed + "25$");
            // a whole-number spin keeps a decimal separator as typed and refuses the number (the key
            // was refused with a balloon the next key took away, and "1.5" went on as 15)
            s += GoToCell(2, 1) + PickEditorKind(11, "Spin") + "key F2 Ctrl+A\ntype 1" + d +
                 "5\nkey Return\ntext class=QWidget is takes whole numbers only\nshot spin_whole\nkey Escape\n" +
                 CellIs(2, 1, "^4$");
            // and a thousand separator no grouping puts there (refused at the key, it let "1,5" go on
            // as 15; taken as typed, "1,5" read as the spin's lowest value)
            s += GoToCell(2, 1) + "key F2 Ctrl+A\ntype 1" + t +
                 "5\nkey Return\ntext class=QWidget is groups thousands by threes\nkey Escape\n" + CellIs(2, 1, "^4$");
            s += "close\n";
            std::vector<std::string> args{csv.string()};
            if (c.argument[0])
                args.insert(args.begin(), c.argument);
            const journey::JourneyResult result = run.Run(s, args);
            EXPECT_EQ(result.exitStatus, 0) << result.Describe();
            EXPECT_FALSE(result.driverFailed) << result.Describe();
        }
    }
}

// The editor list shows the kind of the current cell's column, since a kind picked applies to that
// column only: picked on one column, the list went on reading "Number" on the next, where "1,5"
// typed went into the text editor without a word (the balloon was never due there). Typed on the
// US and the German keyboard, on a file with names beyond ASCII. The list reads the column's kind
// as soon as the cell has moved (a step of 1 ms): brought up to date by a timer, it changed under
// the keys of a person who went on to it at once, and Home then Down picked the wrong kind.
TEST(GridDemoJourney, TheEditorListFollowsTheCurrentColumn)
{
    for (const char* layout : {"us", "de"}) {
        SCOPED_TRACE(layout);
        journey::Journey run{GRID_DEMO_PROGRAM};
        fs::path csv;
        std::string s = std::string("layout ") + layout + "\n" +
                        WriteRepeatedRows(run, "orte.csv", "Ort,Menge µg/l,Notiz", "Köln,1.5,Zürich", 4, csv);
        s += GoToCell(1, 1) + PickEditorKind(3, "Number");
        const std::string atOnce = "timeout 1\n", waits = "timeout 10000\n";
        s += GoToCell(2, 1) + atOnce + "text name=EditorKind is ^Text \\(default\\)$\n" + waits +
             "shot list_on_text_column\n";
        s += "type 1,5\nkey Return\n" + CellIs(2, 1, "^1,5$");
        s += GoToCell(1, 2) + atOnce + "text name=EditorKind is ^Number$\n" + waits;
        s += "key F2 Ctrl+A\ntype 1,5\nkey Return\ntext class=QWidget is is no number here\nshot balloon_on_number\n";
        s += "key Escape\n" + CellIs(1, 2, "^Köln$");
        // picked on the second column, the kind is that column's
        s += GoToCell(2, 3) + PickEditorKind(3, "Number") + "key F2 Ctrl+A\ntype 2,5\nkey Return\n" +
             "text class=QWidget is is no number here\nkey Escape\n" + CellIs(2, 3, "^1\\.5$");
        s += "close\n";
        const journey::JourneyResult result = run.Run(s, {csv.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_FALSE(result.driverFailed) << result.Describe();
    }
}

// Ctrl+Z after a paste into an editor with a button, opened by F2, takes the paste back, and the
// cell keeps its text when the edit ends: the paste put the text in as a new one, which emptied the
// edit's undo, so Ctrl+Z did nothing and Return stored the pasted text. The plain, whole-number,
// decimal and Unicode kinds, texts beyond ASCII, on the US and German keyboards.
TEST(GridDemoJourney, UndoAfterAPasteIntoAnEditorWithAButtonTakesThePasteBack)
{
    for (const char* layout : {"us", "de"}) {
        SCOPED_TRACE(layout);
        journey::Journey run{GRID_DEMO_PROGRAM};
        fs::path csv;
        std::string s = std::string("layout ") + layout + "\n" +
                        WriteRepeatedRows(run, "paste.csv", "Name,Count,Amount,Note", "Köln,4,2,Zürich", 5, csv);
        struct Kind {
            int index;
            const char* name;
            int col;
            const char* held;
        } kinds[] = {{17, "Edit with button", 1, "^Köln$"},
                     {18, "Whole number with button", 2, "^4$"},
                     {19, "Number with button", 3, "^2$"},
                     {29, "Unicode text with button", 4, "^Zürich$"}};
        int row = 1;
        for (const Kind& k : kinds) {
            s += GoToCell(k.col, row) + PickEditorKind(k.index, k.name) + "clipboard set 7\nkey F2 Ctrl+V\n" +
                 "shot pasted_" + std::to_string(row) + "\nkey Ctrl+Z\nkey Return\n" + CellIs(k.col, row, k.held);
            // typed after the undo, the edit goes on from the text before the paste
            s += GoToCell(k.col, row + 1) + "key F2 Ctrl+V Ctrl+Z\ntype 1\nkey Return\n" +
                 CellIs(k.col, row + 1, std::string(k.held).insert(std::string(k.held).size() - 1, "1"));
            ++row;
        }
        s += "close\n";
        const journey::JourneyResult result = run.Run(s, {csv.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_FALSE(result.driverFailed) << result.Describe();
    }
}
