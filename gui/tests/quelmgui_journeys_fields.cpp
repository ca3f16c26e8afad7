// Every data-aware field of quelmgui's windows and data grids, driven from the keyboard as a person
// does: from the browse state the field's text is selected (Ctrl+A) and a valid value of the
// field's type typed key by key, the record posted with its navigator and the value read back from
// the database. A number field is then fed a text that is no number, a value past the range of its
// type and a decimal comma: each is refused with a message (or, for the comma, read as the decimal
// separator), the focus stays in the field, and cancelling leaves the posted value stored.
//
// The table below is data: one entry per window and data source (the steps that open the window,
// the navigator that posts, the table and record), one row per field. One program start plays all
// rows of an entry. Keys go typed ahead; a sample of rows (the first of each entry) is typed at a
// person's pace, every row with QUELM_FIELD_JOURNEYS_PACE_ALL=1. A row marked with a known fault
// plays alone and is expected to fail until that fault is fixed (its outcome is printed).
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

enum class Kind { Text, Whole, Real, Date };

// One data-aware field: an edit, or a column of a data grid.
struct FieldRow {
    const char* control; // the edit's name, or the grid's
    const char* column;  // the table's column it shows
    Kind kind;
    const char* typed;   // a valid value of the field's type
    const char* stored;  // what the database holds then, as SQLite's text
    const char* shown = nullptr;    // how the edit shows it after posting (a pattern; default: as typed)
    const char* show = nullptr;     // a step that brings the field into view (a tab page)
    int cellX = -1;                 // a grid's cell: where its column lies (pixels from the grid's left)
    const char* fault = nullptr;    // a known fault: expected to fail until it is fixed
};

// The fields of one data source of a window.
struct FieldTable {
    const char* name;                 // the test's name
    std::vector<std::string> prepare; // statements on the user's database before the start
    std::string open;                 // steps from the main window to the window
    const char* title;                // the window's title (a pattern)
    const char* navigator;            // the navigator of the data source; none: the window posts on closing
    const char* table;                // its table
    const char* record;               // the record the window shows (a condition on the table)
    int gridRow = 0;                  // the grid's row of that record (0: the first data row)
    std::string close;                // steps back to the main window
    std::vector<FieldRow> rows;
};

// Columns the program writes itself when a record is posted.
const std::set<std::string> kWrittenOnPost = {"MODIFICATIONDATE", "CHANGEDETECTION", "CREATIONDATE",
                                              "RESULTSSUMMARY", "RESULTSDETAILED"};

const char* const kPost = "text=^\u2713$";
// a post that a check of the window refused shows a message: the journey stops there
const char* const kNoMessage = "gone ^(Error|Warning|Information|Confirm)$\n";
const char* const kCancel = "text=^\u2717$";

// The texts fed to a number field besides its valid value: no number, past the range, a comma.
struct BadNumber {
    const char* what;
    const char* real;
    const char* whole;
};
const BadNumber kNoNumber{"no number", "1.2.3", "1-2"};
const BadNumber kPastRange{"past the range", "1e999", "99999999999"};

// Faults of the text-to-number conversion that every number field shares, to be fixed. While one
// is marked, its check is left out of the rows and played once per entry, in a program of its
// own, expected to fail (its outcome is printed).
struct SharedFault {
    const char* what;
    bool marked;
};
const SharedFault kPastRangeStoredAsZero{"a number past the range is stored as 0", false};
const SharedFault kDecimalCommaDropped{"a decimal comma is dropped", false};

// Which checks a row plays (whole numbers past their range are refused already).
struct Checks {
    bool pastRange = !kPastRangeStoredAsZero.marked;
    bool comma = !kDecimalCommaDropped.marked;
};
Checks ChecksOf(Kind kind)
{
    Checks checks;
    checks.pastRange = checks.pastRange || kind == Kind::Whole;
    return checks;
}

std::string Escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

void PrintTo(const FieldTable& t, std::ostream* out)
{
    *out << t.name;
}

class FieldScript {
public:
    FieldScript(const FieldTable& table, bool pacedAll) : t_(table), pacedAll_(pacedAll) {}

    std::string Opening() const
    {
        return kMainWindow + t_.open + "\nwindow " + t_.title + "\n";
    }
    std::string Closing() const { return t_.close + "\n" + kMainWindow + kExitConfirmed; }

    // The steps of one row, each group after a comment naming the row and what it tries. In a
    // window that posts on closing, the wrong texts of every row come first (Rows).
    std::string Row(const FieldRow& row, bool paced, Checks checks) const
    {
        return Valid(row, paced) + Wrong(row, checks);
    }

    // The rows of a window: each row whole, or in a window that posts on closing the wrong texts
    // of every row first, then the valid values, which closing the window stores.
    std::string Rows(const std::vector<const FieldRow*>& rows, bool pacedFirst,
                     const std::function<Checks(const FieldRow&)>& checks) const
    {
        std::string s;
        if (t_.navigator) {
            for (size_t i = 0; i < rows.size(); ++i)
                s += Row(*rows[i], pacedFirst && i == 0, checks(*rows[i]));
            return s;
        }
        for (const FieldRow* row : rows)
            s += Wrong(*row, checks(*row));
        for (size_t i = 0; i < rows.size(); ++i)
            s += Valid(*rows[i], pacedFirst && i == 0);
        return s;
    }

    std::string Valid(const FieldRow& row, bool paced) const
    {
        std::string s = "# row " + Label(row) + ": a valid value\n";
        if (row.show)
            s += std::string(row.show) + "\n";
        s += Select(row);
        if (paced || pacedAll_)
            s += "pace ${FIELD_PACE_MS}\n";
        s += std::string("type ") + row.typed + "\npace 0\n" + Focused(row);
        if (t_.navigator)
            s += "click in=" + std::string(t_.navigator) + " " + kPost + "\n" + kNoMessage + ShownCheck(row);
        else
            s += std::string("key Tab\n") + kNoMessage + ShownCheck(row);
        return s;
    }

    std::string Wrong(const FieldRow& row, Checks checks) const
    {
        const std::string name = Label(row);
        std::string s;
        if (row.kind == Kind::Text)
            return s;
        if (!t_.navigator && row.show)
            s += std::string(row.show) + "\n";
        if (row.kind == Kind::Date) {
            s += "# row " + name + ": no date\n" + Refused(row, "31-02-2001");
            return s;
        }
        s += "# row " + name + ": " + kNoNumber.what + "\n" +
             Refused(row, row.kind == Kind::Real ? kNoNumber.real : kNoNumber.whole);
        if (checks.pastRange)
            s += "# row " + name + ": " + kPastRange.what + "\n" +
                 Refused(row, row.kind == Kind::Real ? kPastRange.real : kPastRange.whole);
        if (!checks.comma)
            return s;
        s += "# row " + name + ": a decimal comma\n" + Select(row) + "type 12,5\n" + Leave(row);
        s += "if-window ^Error$\n" + Message(row) + "else\n";
        if (row.cellX < 0)
            s += "text name=" + std::string(row.control) + " is ^12\\.5$\n";
        else
            s += "key Escape\n"; // the grid drops the record's changes
        s += "end-if\nwindow " + std::string(t_.title) + "\n" + Cancel(row);
        return s;
    }

    std::string Label(const FieldRow& row) const { return std::string(t_.name) + "." + row.column; }

private:
    const FieldTable& t_;
    bool pacedAll_;

    // The field's text selected, from the browse state.
    std::string Select(const FieldRow& row) const
    {
        if (row.cellX < 0)
            return "click name=" + std::string(row.control) + "\nkey Ctrl+A\n";
        // a grid: the cell of its record clicked (a title row, then rows of 19 pixels), the editor
        // opened (where it is not always shown)
        return "click name=" + std::string(row.control) + " at " + std::to_string(row.cellX) + "," +
               std::to_string(28 + 19 * t_.gridRow) + "\nkey F2\nkey Ctrl+A\n";
    }
    // The text given to the field: an edit is left with Tab; a grid's cell takes it with Return
    // (Tab would move on to the next row, which posts it).
    static std::string Leave(const FieldRow& row) { return row.cellX < 0 ? "key Tab\n" : "key Return\n"; }
    std::string Focused(const FieldRow& row) const { return "focused name=" + std::string(row.control) + "\n"; }
    std::string ShownCheck(const FieldRow& row) const
    {
        if (row.cellX >= 0)
            return {};
        return "text name=" + std::string(row.control) + " is ^" + (row.shown ? row.shown : Escaped(row.typed)) + "$\n";
    }
    // The message of a refused text answered, the focus back in the field and the edit undone.
    std::string Message(const FieldRow& row) const
    {
        return "window ^Error$\ntext class=QLabel is not a valid\nshot refused-" + Label(row) +
               "\nclick class=QAbstractButton text=^OK$\nwindow " + t_.title + "\n" + Focused(row) + "key Escape\n";
    }
    // The record's changes dropped (a grid's Escape has dropped them already).
    std::string Cancel(const FieldRow& row) const
    {
        if (!t_.navigator || row.cellX >= 0)
            return {};
        return "click in=" + std::string(t_.navigator) + " " + kCancel + "\n" + ShownCheck(row);
    }
    std::string Refused(const FieldRow& row, const char* bad) const
    {
        return Select(row) + "type " + bad + "\n" + Leave(row) + Message(row) + Cancel(row);
    }
};

class QuelmguiFieldJourney : public ::testing::TestWithParam<FieldTable> {
protected:
    QuelmguiFieldJourney()
    {
        const char* pace = std::getenv("QUELM_FIELD_JOURNEYS_PACE_MS");
        run.SetEnv("FIELD_PACE_MS", pace && *pace ? pace : "600");
    }

    journey::Journey run{QUELMGUI_PROGRAM};

    fs::path Database() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }

    std::map<std::string, std::string> Record(const std::string& table, const std::string& rowid) const
    {
        const auto names = journey::QueryDatabase(Database(), "SELECT name FROM pragma_table_info('" + table + "')");
        const auto values = journey::QueryDatabase(Database(), "SELECT * FROM " + table + " WHERE rowid = " + rowid);
        std::map<std::string, std::string> record;
        for (size_t i = 0; i < names.size() && !values.empty() && i < values[0].size(); ++i)
            record[names[i][0]] = values[0][i];
        return record;
    }
};

// The user's database, a copy of the demo with every record open for changes (the demo's own are
// locked), with the table's statements run on it.
void PlaceDatabase(const fs::path& database, const FieldTable& t)
{
    fs::create_directories(database.parent_path());
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, database, fs::copy_options::overwrite_existing);
    for (const auto& locked : journey::QueryDatabase(
             database, "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                       "WHERE m.type = 'table' AND c.name = 'LOCKED'"))
        journey::ChangeDatabase(database, "UPDATE " + locked[0] + " SET LOCKED = 'No'");
    for (const std::string& sql : t.prepare)
        journey::ChangeDatabase(database, sql);
}

// Whether the database holds the row's value (a real number as the same double, whichever way
// SQLite writes it).
bool Same(const FieldRow& row, const std::string& held)
{
    if (row.kind != Kind::Real || held.empty())
        return held == row.stored;
    return std::strtod(held.c_str(), nullptr) == std::strtod(row.stored, nullptr);
}

// The row a failed script line belongs to (the last "# row" comment before it).
std::string RowOfFailure(const std::string& script, const std::string& failure)
{
    static const std::regex line(R"(script line (\d+))");
    std::smatch m;
    if (!std::regex_search(failure, m, line))
        return "?";
    const int failed = std::stoi(m[1]);
    std::string row = "(opening or closing the window)";
    int number = 0;
    size_t from = 0;
    while (from <= script.size() && ++number <= failed) {
        const size_t end = script.find('\n', from);
        const std::string text = script.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (text.rfind("# row ", 0) == 0)
            row = text.substr(6);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return row;
}

TEST_P(QuelmguiFieldJourney, TakesEveryKeyAndStoresWhatWasTyped)
{
    const FieldTable& t = GetParam();
    PlaceDatabase(Database(), t);
    const auto ids =
        journey::QueryDatabase(Database(), std::string("SELECT rowid FROM ") + t.table + " WHERE " + t.record);
    ASSERT_EQ(ids.size(), 1u) << t.record;
    const std::string rowid = ids[0][0];
    const auto before = Record(t.table, rowid);

    const bool pacedAll = std::getenv("QUELM_FIELD_JOURNEYS_PACE_ALL") != nullptr;
    const FieldScript script(t, pacedAll);
    std::string played = script.Opening();
    // QUELM_FIELD_JOURNEYS_ONLY=<pattern>: only the rows whose window.column matches
    const char* only = std::getenv("QUELM_FIELD_JOURNEYS_ONLY");
    const std::regex chosen(only && *only ? only : ".");
    std::vector<const FieldRow*> good, faulty;
    for (const FieldRow& row : t.rows)
        if (std::regex_search(script.Label(row), chosen))
            (row.fault ? faulty : good).push_back(&row);
    played += script.Rows(good, true, [](const FieldRow& row) { return ChecksOf(row.kind); });
    played += script.Closing();
    const journey::JourneyResult result = run.Run(played, {}, 180000);
    EXPECT_EQ(result.exitStatus, 0) << "failed at row " << RowOfFailure(played, result.failure) << "\n"
                                    << result.Describe();
    const auto after = Record(t.table, rowid);
    std::set<std::string> typed;
    for (const FieldRow* row : good) {
        typed.insert(row->column);
        const auto it = after.find(row->column);
        EXPECT_TRUE(it != after.end() && Same(*row, it->second))
            << script.Label(*row) << " holds \"" << (it == after.end() ? "<no column>" : it->second) << "\", typed \""
            << row->typed << "\"";
    }
    for (const auto& [column, value] : after)
        if (!typed.count(column) && !kWrittenOnPost.count(column) && !only)
            EXPECT_EQ(value, before.at(column)) << t.name << "." << column << " changed without being typed";

    // each row of a known fault alone, in a program of its own; the shared faults of numbers on
    // the entry's first number field
    struct Trial {
        const FieldRow* row;
        const char* fault;
        Checks checks;
    };
    std::vector<Trial> trials;
    for (const FieldRow* row : faulty)
        trials.push_back({row, row->fault, ChecksOf(row->kind)});
    for (const FieldRow* good : good)
        if (const FieldRow& row = *good; row.kind == Kind::Real) {
            if (kPastRangeStoredAsZero.marked)
                trials.push_back({&row, kPastRangeStoredAsZero.what, {true, false}});
            if (kDecimalCommaDropped.marked)
                trials.push_back({&row, kDecimalCommaDropped.what, {false, true}});
            break;
        }
    for (const Trial& trial : trials) {
        journey::Journey alone{QUELMGUI_PROGRAM};
        alone.SetEnv("FIELD_PACE_MS", "600");
        alone.SetEnv("QUELM_JOURNEY_WAIT_MS", "3000"); // the failure is expected: found sooner
        const fs::path database = alone.Home() / ".local/share/quelm/Projects.vantor";
        PlaceDatabase(database, t);
        const std::string one =
            script.Opening() + script.Rows({trial.row}, false, [&](const FieldRow&) { return trial.checks; }) +
            script.Closing();
        const journey::JourneyResult r = alone.Run(one, {}, 120000);
        const auto rows = journey::QueryDatabase(database, std::string("SELECT ") + trial.row->column + " FROM " +
                                                               t.table + " WHERE rowid = " + rowid);
        const bool holds = r.exitStatus == 0 && !rows.empty() && Same(*trial.row, rows[0][0]);
        std::printf("[ known fault ] %s (%s): %s\n", script.Label(*trial.row).c_str(), trial.fault,
                    holds ? "PASSES NOW: remove its mark" : ("still fails at " + RowOfFailure(one, r.failure)).c_str());
    }
}

// The dates and numbers of each window typed on the German keyboard as X sends its keys ("/" is
// Shift+7, "." a key of its own, Shift pressed and released around each shifted key), each value
// whole over the selected text: the database holds what was typed. Every date and whole-number
// field of the entry and its first real-number field; the table above types on the US keyboard.
TEST_P(QuelmguiFieldJourney, DatesAndNumbersTypedOnAGermanKeyboardAreStored)
{
    const FieldTable& t = GetParam();
    std::vector<const FieldRow*> rows;
    bool realTaken = false;
    for (const FieldRow& row : t.rows) {
        const bool first = row.kind == Kind::Real && !realTaken;
        if (!row.fault && (row.kind == Kind::Date || row.kind == Kind::Whole || first))
            rows.push_back(&row);
        realTaken = realTaken || first;
    }
    if (rows.empty())
        return; // a window of texts only
    PlaceDatabase(Database(), t);
    const auto ids =
        journey::QueryDatabase(Database(), std::string("SELECT rowid FROM ") + t.table + " WHERE " + t.record);
    ASSERT_EQ(ids.size(), 1u) << t.record;
    const FieldScript script(t, false);
    std::string played = "layout de\n" + script.Opening();
    for (const FieldRow* row : rows)
        played += script.Valid(*row, false);
    played += script.Closing();
    const journey::JourneyResult result = run.Run(played, {}, 180000);
    EXPECT_EQ(result.exitStatus, 0) << "failed at row " << RowOfFailure(played, result.failure) << "\n"
                                    << result.Describe();
    const auto after = Record(t.table, ids[0][0]);
    for (const FieldRow* row : rows) {
        const auto it = after.find(row->column);
        EXPECT_TRUE(it != after.end() && Same(*row, it->second))
            << script.Label(*row) << " holds \"" << (it == after.end() ? "<no column>" : it->second) << "\", typed \""
            << row->typed << "\"";
    }
}

// ---------------------------------------------------------------- the table

// Steps to a window from another: the catalogue editors open on the records of run 1.
const std::string kLocations = "click name=btnLocations\nwindow - Locations$\n";
const std::string kSoilProfiles = kLocations + "click name=btnSoilProfiles\nwindow - Soil Profiles$\n";
const std::string kCropCalendars = "click name=btnCropCalendars\nwindow - Crop Calendar$\n";
const std::string kCrops = kCropCalendars + "click name=btnCrops\nwindow - Crops$\n";
const std::string kSubstances = "click name=btnSubstances\nwindow - Substances$\n";
// ... and back to the main window (the window of <title> closed, then the windows under it)
std::string Back(std::initializer_list<const char*> titles)
{
    std::string steps;
    for (const char* title : titles)
        steps += std::string("window ") + title + "\nclose\ngone " + title + "\n";
    return steps;
}
// ... from a window that stores the values typed when it closes, after asking
std::string Stored(const char* title, std::initializer_list<const char*> under = {})
{
    return std::string("window ") + title + "\nclose\n" + kSaveTheChanges + "gone " + title + "\n" + Back(under);
}
const std::vector<FieldTable> kFieldTables = {
    // with hysteresis, which the minimum pressure head to switch drying and wetting is for
    {"RunEditor", {"UPDATE RUNS SET OPTHYSTERESISCODE = 'DryWet' WHERE RUNID = 1"}, "", "^RavuzAVEDE .*Database:",
     "navRunsFull", "RUNS", "RUNID = 1", 0, "",
     {
         {"edtRunName", "NAME", Kind::Text, "Maize Köln µg/l", "Maize Köln µg/l", nullptr, "tab ^Scenario$"},
         {"edtAmaSysEnd", "AMASYSEND", Kind::Real, "0.002", "0.002", nullptr, "tab ^Simulation Control$"},
         {"dbedtTimStart", "TIMSTART", Kind::Date, "15/03/2000", "2000-03-15", nullptr, "tab ^Simulation Control$"},
         {"dbedtTimEnd", "TIMEND", Kind::Date, "30/11/2005", "2005-11-30", nullptr, "tab ^Simulation Control$"},
         {"cbRealFormat", "REALFORMAT", Kind::Text, "G14.6", "G14.6", nullptr, "tab ^Output Control$"},
         {"dbedtDelTimPrn", "DELTIMPRN", Kind::Whole, "7", "7", nullptr, "tab ^Output Control$"},
         {"edtZFoc", "ZFOC", Kind::Real, "0.75", "0.75", nullptr, "tab ^Output Control$"},
         {"edtDelTimSwaMin", "DELTIMSWAMIN", Kind::Real, "0.0001", "0.0001", nullptr, "tab Hydrological"},
         {"edtDelTimSwaMax", "DELTIMSWAMAX", Kind::Real, "0.15", "0.15", nullptr, "tab Hydrological"},
         {"edtThetaTol", "THETATOL", Kind::Real, "0.002", "0.002", nullptr, "tab Hydrological"},
         // the groundwater tolerance (edtGWLTol) is shown only, never edited
         {"edtMaxItSwa", "MAXITSWA", Kind::Whole, "25", "25", nullptr, "tab Hydrological"},
         {"edtPreHeaWetDryMin", "PREHEAWETDRYMIN", Kind::Real, "0.35", "0.35", nullptr, "tab Hydrological"},
     }},
    {"Projects", {}, "click name=btnProjects", "- Projects$", "navProjects", "PROJECTS", "PROJECTID = 1", 0,
     Back({"- Projects$"}),
     {
         {"edtDescription", "DESCRIPTION", Kind::Text, "Demonstration Köln µg/l", "Demonstration Köln µg/l"},
     }},
    {"Locations", {}, "click name=btnLocations", "- Locations$", "navLocations", "LOCATIONS",
     "LOCATIONCODE = 'Vellmark'", 0, Back({"- Locations$"}),
     {
         {"edtName", "NAME", Kind::Text, "Vellmark Köln µg/l", "Vellmark Köln µg/l"},
         {"Country", "COUNTRY", Kind::Text, "São Paulo Ålesund", "São Paulo Ålesund"},
         {"edtLongitude", "LONGITUDE", Kind::Real, "5.125", "5.125"},
         {"edtLatitude", "LATITUDE", Kind::Real, "52.05", "52.05"},
         {"edtAltitude", "ALTITUDE", Kind::Real, "7.25", "7.25"},
         {"edtZPndMax", "ZPNDMAX", Kind::Real, "0.015", "0.015"},
         {"edtTemLboSta", "TEMLBOSTA", Kind::Real, "9.5", "9.5"},
         {"edtThiAirBouLay", "THIAIRBOULAY", Kind::Real, "0.25", "0.25"},
         {"edtCode", "LOCATIONCODE", Kind::Text, "Vellmark2", "Vellmark2"},
     }},
    {"Drainage", {}, kLocations + "click name=btnDrainage", "- Drainage$", "navDrainage", "DRAINAGES",
     "LOCATIONCODE = 'Vellmark' AND DRAINAGELEVEL = 1", 0, Back({"- Drainage$", "- Locations$"}),
     {
         {"edtRstDra", "RSTDRA", Kind::Real, "250", "250"},
         {"edtRstInf", "RSTINF", Kind::Real, "275", "275"},
         {"edtDistDra", "DISTDRA", Kind::Real, "15", "15"},
         {"edtZDra", "ZDRA", Kind::Real, "1.2", "1.2"},
         {"edtLevel", "DRAINAGELEVEL", Kind::Whole, "3", "3"},
     }},
    {"SoilProfiles", {}, kLocations + "click name=btnSoilProfiles", "- Soil Profiles$", "dbnavSoilProfiles",
     "SOILPROFILES", "SOILPROFILECODE = 'RiverLoam'", 0, Back({"- Soil Profiles$", "- Locations$"}),
     {
         {"edtName", "NAME", Kind::Text, "River loam Köln", "River loam Köln"},
         {"edtFacEvpSol", "FACEVPSOL", Kind::Real, "0.95", "0.95"},
         {"edtCofRedEvp", "COFREDEVP", Kind::Real, "0.7", "0.7"},
         {"edtCode", "SOILPROFILECODE", Kind::Text, "RiverLoam2", "RiverLoam2"},
     }},
    {"Horizons", {}, kLocations + "click name=btnSoilProfiles", "- Soil Profiles$", "dbnavHorizonInSoilProfiles",
     "SOILPROFILESXSOILBUILDINGBLOCKS", "SOILPROFILECODE = 'RiverLoam' AND HORIZONSEQNO = 1", 0,
     Back({"- Soil Profiles$", "- Locations$"}),
     {
         {"edtThickness", "THICKNESS", Kind::Real, "0.35", "0.35"},
         {"edtCompartmentCnt", "COMPARTMENTCNT", Kind::Whole, "9", "9"},
         {"edtLenDisLiq", "LENDISLIQ", Kind::Real, "0.04", "0.04"},
         {"edtFacZTra", "FACZTRA", Kind::Real, "0.9", "0.9"},
         {"edtFacZSor", "FACZSOR", Kind::Real, "0.8", "0.8"},
         {"edtSeqNr", "HORIZONSEQNO", Kind::Whole, "7", "7"},
     }},
    {"SoilBuildingBlocks", {}, kSoilProfiles + "click name=btnSoilBuildingBlocks", "- Soil Building Blocks$",
     "DBNavigator", "SOILBUILDINGBLOCKS", "SOILBUILDINGBLOCKCODE = 'Ls_Top'", 0,
     Back({"- Soil Building Blocks$", "- Soil Profiles$", "- Locations$"}),
     {
         // sand, silt and clay add up to one: each typed as it is, in other digits
         {"edtFraSand", "FRASAND", Kind::Real, "0.30", "0.3", "0\\.3"},
         {"edtFraSilt", "FRASILT", Kind::Real, "0.50", "0.5", "0\\.5"},
         {"edtFraClay", "FRACLAY", Kind::Real, "0.20", "0.2", "0\\.2"},
         {"edtCntOm", "CNTOM", Kind::Real, "0.035", "0.035"},
         {"edtPh", "PH", Kind::Real, "6.8", "6.8"},
         {"edtRho", "RHO", Kind::Real, "1350", "1350"},
         {"edtThetaSat", "THETASAT", Kind::Real, "0.45", "0.45"},
         {"edtThetaRes", "THETARES", Kind::Real, "0.02", "0.02"},
         {"edtAlpha", "ALPHA", Kind::Real, "0.015", "0.015"},
         {"edtAlphaWet", "ALPHAWET", Kind::Real, "0.03", "0.03"},
         {"edtN", "N", Kind::Real, "1.4", "1.4"},
         {"edtKSat", "KSAT", Kind::Real, "0.3", "0.3"},
         {"edtL", "L", Kind::Real, "-0.5", "-0.5"},
         {"edtCode", "SOILBUILDINGBLOCKCODE", Kind::Text, "Ls_Top2", "Ls_Top2"},
     }},
    // on the heath sand profile of Torrsund, which has depth factors for the run's substance
    {"DepthDependentSubstProperties", {"UPDATE RUNS SET LOCATIONCODE = 'Torrsund' WHERE RUNID = 1"},
     kSoilProfiles + "click name=btnDepthEffect", "- Depth Dependent Substance Properties$", "dbnav",
     "DEPTHDEPENDENTSUBSTPROPERTIES",
     "SOILPROFILECODE = 'HeathSand' AND HORIZONSEQNO = 1 AND SUBSTANCECODE = 'PARA'", 0,
     Back({"- Depth Dependent Substance Properties$", "- Soil Profiles$", "- Locations$"}),
     {
         {"edtFacZTra", "FACZTRA", Kind::Real, "0.85", "0.85"},
         {"edtFacZSor", "FACZSOR", Kind::Real, "0.95", "0.95"},
     }},
    {"GroundwaterLevels", {}, kLocations + "click name=btnLBOs", "- Lower Boundary Conditions$", "DBNavigator1",
     "LOCATIONLBOGROUNDWATERTS", "LOCATIONCODE = 'Vellmark' AND MDATE = '2000-01-15'", 0,
     Back({"- Lower Boundary Conditions$", "- Locations$"}),
     {
         {"edtGrwLev", "GRWLEV", Kind::Real, "-75.5", "-75.5"},
         {"edtGrwLevDate", "MDATE", Kind::Date, "16/01/2000", "2000-01-16"},
     }},
    {"DirichletHeads", {"UPDATE RUNS SET LOCATIONCODE = 'Torrsund' WHERE RUNID = 1"},
     kLocations + "click name=btnLBOs", "- Lower Boundary Conditions$", "DBNavigator2", "LOCATIONLBODIRICHLETTS",
     "LOCATIONCODE = 'Torrsund' AND MDATE = '2000-01-01'", 0, Back({"- Lower Boundary Conditions$", "- Locations$"}),
     {
         {"edtMValue", "MVALUE", Kind::Real, "-155.5", "-155.5"},
         {"edtDirichletDate", "MDATE", Kind::Date, "02/01/2000", "2000-01-02"},
     }},
    {"InitialGroundwaterLevel", {}, "tab ^Scenario$\nclick name=btnInitialConditionsGroundWater",
     "- Initial Groundwater Level$", nullptr, "RUNS", "RUNID = 1", 0, Stored("- Initial Groundwater Level$"),
     {
         {"edtZGrwLevSta", "ZGRWLEVSTA", Kind::Real, "-95.5", "-95.5"},
     }},
    {"FluxSine", {"UPDATE RUNS SET LOCATIONCODE = 'Kelvaro' WHERE RUNID = 1"}, kLocations + "click name=btnLBOs",
     "- Lower Boundary Conditions$", nullptr, "LOCATIONLBOFLUXSINES", "LOCATIONCODE = 'Kelvaro'", 0,
     Stored("- Lower Boundary Conditions$", {"- Locations$"}),
     {
         {"edtFlvLiqLboAvg", "FLVLIQLBOAVG", Kind::Real, "-0.3", "-0.3"},
         {"edtFlvLiqLboAmp", "FLVLIQLBOAMP", Kind::Real, "0.15", "0.15"},
     }},
    {"AquiferHeads", {"UPDATE RUNS SET LOCATIONCODE = 'Sorvik' WHERE RUNID = 1"}, kLocations + "click name=btnLBOs",
     "- Lower Boundary Conditions$", nullptr, "LOCATIONLBOHEADS", "LOCATIONCODE = 'Sorvik'", 0,
     Stored("- Lower Boundary Conditions$", {"- Locations$"}),
     {
         {"edtHeaDraBase", "HEADRABASE", Kind::Real, "-1.2", "-1.2"},
         {"edtRstAqt", "RSTAQT", Kind::Real, "450", "450"},
         {"edtHeaAqfAvg", "HEAAQFAVG", Kind::Real, "-1.5", "-1.5"},
         {"edtHeaAqfAmp", "HEAAQFAMP", Kind::Real, "0.25", "0.25"},
     }},
    {"FluxOfGroundwaterLevel", {"UPDATE RUNS SET LOCATIONCODE = 'Hallmo' WHERE RUNID = 1"},
     kLocations + "click name=btnLBOs", "- Lower Boundary Conditions$", nullptr, "LOCATIONLBOQHS",
     "LOCATIONCODE = 'Hallmo'", 0, Stored("- Lower Boundary Conditions$", {"- Locations$"}),
     {
         {"edtCofFncGrwLev", "COFFNCGRWLEV", Kind::Real, "-0.012", "-0.012"},
         {"edtExpFncGrwLev", "EXPFNCGRWLEV", Kind::Real, "-2.4", "-2.4"},
     }},
    {"TortuosityCurrie", {}, kSoilProfiles + "click name=btnTortuosities", "- Relative Diffusion Coefficient$", nullptr,
     "SOILTORTCURRIE", "SOILPROFILECODE = 'RiverLoam'", 0,
     Stored("- Relative Diffusion Coefficient$", {"- Soil Profiles$", "- Locations$"}),
     {
         {"edtCofDifGasCur", "COFDIFGASCUR", Kind::Real, "2.2", "2.2"},
         {"edtExpDifGasCur", "EXPDIFGASCUR", Kind::Real, "3.2", "3.2"},
         {"edtCofDifLiqCur", "COFDIFLIQCUR", Kind::Real, "2.4", "2.4"},
         {"edtExpDifLiqCur", "EXPDIFLIQCUR", Kind::Real, "2.8", "2.8"},
     }},
    {"TortuosityMillingtonQuirk",
     {"UPDATE SOILPROFILES SET TORTNAMECODE = 'MillingtonQuirk' WHERE SOILPROFILECODE = 'RiverLoam'"},
     kSoilProfiles + "click name=btnTortuosities", "- Relative Diffusion Coefficient$", nullptr, "SOILTORTMILLQUIRK",
     "SOILPROFILECODE = 'RiverLoam'", 0,
     Stored("- Relative Diffusion Coefficient$", {"- Soil Profiles$", "- Locations$"}),
     {
         {"edtExpDifLiqMilNom", "EXPDIFLIQMILNOM", Kind::Real, "2.1", "2.1"},
         {"edtExpDifLiqMilDen", "EXPDIFLIQMILDEN", Kind::Real, "0.7", "0.7"},
         {"edtExpDifGasMilNom", "EXPDIFGASMILNOM", Kind::Real, "1.9", "1.9"},
         {"edtExpDifGasMilDen", "EXPDIFGASMILDEN", Kind::Real, "0.65", "0.65"},
     }},
    {"TortuosityTroeh", {"UPDATE SOILPROFILES SET TORTNAMECODE = 'Troeh' WHERE SOILPROFILECODE = 'RiverLoam'"},
     kSoilProfiles + "click name=btnTortuosities", "- Relative Diffusion Coefficient$", nullptr, "SOILTORTTROEH",
     "SOILPROFILECODE = 'RiverLoam'", 0,
     Stored("- Relative Diffusion Coefficient$", {"- Soil Profiles$", "- Locations$"}),
     {
         {"edtCofDifGasTro", "COFDIFGASTRO", Kind::Real, "0.55", "0.55"},
         {"edtExpDifGasTro", "EXPDIFGASTRO", Kind::Real, "1.6", "1.6"},
         {"edtCofDifLiqTro", "COFDIFLIQTRO", Kind::Real, "0.45", "0.45"},
         {"edtExpDifLiqTro", "EXPDIFLIQTRO", Kind::Real, "1.4", "1.4"},
     }},
    {"IrrigationSchemes", {"UPDATE RUNS SET IRRIGATIONSCHEMECODE = 'Summer_Data' WHERE RUNID = 1"},
     "click name=btnIrrigationSchemes", "- Irrigation Schemes$", nullptr, "IRRIGATIONSCHEMES",
     "IRRIGATIONSCHEMECODE = 'Summer_Data'", 0, Stored("- Irrigation Schemes$"),
     {
         {"dbedtDescription", "DESCRIPTION", Kind::Text, "Summer Köln µg/l", "Summer Köln µg/l"},
         {"dbedtCode", "IRRIGATIONSCHEMECODE", Kind::Text, "Summer_Data2", "Summer_Data2"},
     }},
    {"InitialEquilibrium", {}, "tab ^Scenario$\nclick name=btnInitialConditionsPest",
     "- Initial Conditions for Parent Pesticide$", "dbnavCntSysEql", "CNTSYSEQL", "RUNID = 1 AND Z = 50", 1,
     Back({"- Initial Conditions for Parent Pesticide$"}),
     {
         {"grdEql", "CNTSYSEQL", Kind::Real, "0.125", "0.125", nullptr, nullptr, 180},
         {"grdEql", "Z", Kind::Real, "40", "40", nullptr, nullptr, 70},
     }},
    {"InitialNonEquilibrium", {}, "tab ^Scenario$\nclick name=btnInitialConditionsPest",
     "- Initial Conditions for Parent Pesticide$", "dbnavCntSysNeq", "CNTSYSNEQ", "RUNID = 1 AND Z = 50", 1,
     Back({"- Initial Conditions for Parent Pesticide$"}),
     {
         {"grdNeq", "CNTSYSNEQ", Kind::Real, "0.25", "0.25", nullptr, nullptr, 180},
         {"grdNeq", "Z", Kind::Real, "45", "45", nullptr, nullptr, 70},
     }},
    {"OutputDepths", {}, "tab ^Output Control$\nclick name=btnDetailedOutputOptions", "- Detailed Output Options$",
     "dbnavNodal", "RUNPRINTOUTPUTDEPTHS", "RUNID = 1 AND OUTPUTDEPTH = 0.05", 0,
     Back({"- Detailed Output Options$"}),
     {
         {"edtOutputDepth", "OUTPUTDEPTH", Kind::Real, "0.07", "0.07"},
     }},
    {"VerticalProfileDates", {}, "tab ^Output Control$\nclick name=btnDetailedOutputOptions",
     "- Detailed Output Options$", "dbnavVerticalProfDates", "RUNPRINTVERTPROFDATES",
     "RUNID = 1 AND OUTPUTDATE = '2002-06-30'", 0, Back({"- Detailed Output Options$"}),
     {
         // the dates show for the category of vertical profiles (the sixth)
         {"dbedtOutputDate", "OUTPUTDATE", Kind::Date, "15/07/2002", "2002-07-15", nullptr,
          "click name=DBgrdCategories at 60,123"},
     }},
    {"Substances", {}, "click name=btnSubstances", "- Substances$", "DBNavigator", "SUBSTANCES",
     "SUBSTANCECODE = 'PARA'", 0, Back({"- Substances$"}),
     {
         {"edtName", "NAME", Kind::Text, "Parvolin Köln µg/l", "Parvolin Köln µg/l", nullptr, "tab ^General$"},
         {"dbedtMolMas", "MOLMAS", Kind::Real, "312.5", "312.5", nullptr, "tab ^General$"},
         {"dbedtPreVapRef", "PREVAPREF", Kind::Real, "0.0025", "0.0025", nullptr, "tab ^General$"},
         {"dbedtTemRefVap", "TEMREFVAP", Kind::Real, "21", "21", nullptr, "tab ^General$"},
         {"dbedtSlbWatRef", "SLBWATREF", Kind::Real, "85.5", "85.5", nullptr, "tab ^General$"},
         {"dbedtTemRefSlb", "TEMREFSLB", Kind::Real, "22", "22", nullptr, "tab ^General$"},
         {"dbedtMolEntSlb", "MOLENTSLB", Kind::Real, "28.5", "28.5", nullptr, "tab ^General$"},
         {"dbedtMolEntVap", "MOLENTVAP", Kind::Real, "96", "96", nullptr, "tab ^General$"},
         {"dbedtMolEntSor", "MOLENTSOR", Kind::Real, "1.5", "1.5", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtKomEql", "KOMEQL", Kind::Real, "36.5", "36.5", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtTemRefSorIndependent", "TEMREFSOR", Kind::Real, "19", "19", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtConLiqRef", "CONLIQREF", Kind::Real, "1.25", "1.25", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtExpFre", "EXPFRE", Kind::Real, "0.85", "0.85", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtCofDesRat", "COFDESRAT", Kind::Real, "0.01", "0.01", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtFacSorNeqEql", "FACSORNEQEQL", Kind::Real, "0.5", "0.5", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtDt50Ref", "DT50REF", Kind::Real, "25", "25", nullptr, "tab ^Transformation$"},
         {"dbedtTemRefTra", "TEMREFTRA", Kind::Real, "18", "18", nullptr, "tab ^Transformation$"},
         {"dbedtMolEntTra", "MOLENTTRA", Kind::Real, "60", "60", nullptr, "tab ^Transformation$"},
         {"dbedtCntLiqTraRef", "CNTLIQTRAREF", Kind::Real, "0.95", "0.95", nullptr, "tab ^Transformation$"},
         {"dbedtExpLiqTra", "EXPLIQTRA", Kind::Real, "0.75", "0.75", nullptr, "tab ^Transformation$"},
         {"dbedtTemRefDif", "TEMREFDIF", Kind::Real, "23", "23", nullptr, "tab ^Diffusion$"},
         {"dbedtCofDifWatRef", "COFDIFWATREF", Kind::Real, "0.0004", "0.0004", nullptr, "tab ^Diffusion$"},
         {"dbedtCofDifAirRef", "COFDIFAIRREF", Kind::Real, "0.45", "0.45", nullptr, "tab ^Diffusion$"},
         {"dbedtFacWasCrp", "FACWASCRP", Kind::Real, "0.0002", "0.0002", nullptr, "tab ^Crop$"},
         {"edtDt50DspCrp", "DT50DSPCRP", Kind::Real, "12", "12", nullptr, "tab ^Crop$"},
         {"dbedtFacUpt", "FACUPT", Kind::Real, "0.55", "0.55", nullptr, "tab ^Crop$"},
         {"edtCode", "SUBSTANCECODE", Kind::Text, "PARA2", "PARA2", nullptr, "tab ^General$"},
     }},
    {"SubstancesAcidBase",
     // the coefficients of both forms and the pKa are needed together
     {"UPDATE SUBSTANCES SET OPTCOFFRECODE = 'pH-dependent', OPTDSPCRP = 'Specified', KOMEQLACID = 35, "
      "KOMEQLBASE = 25, PKA = 4 WHERE SUBSTANCECODE = 'PARA'"},
     "click name=btnSubstances", "- Substances$", "DBNavigator", "SUBSTANCES", "SUBSTANCECODE = 'PARA'", 0,
     Back({"- Substances$"}),
     {
         {"dbedtKomEqlAcid", "KOMEQLACID", Kind::Real, "40", "40", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtKomEqlBase", "KOMEQLBASE", Kind::Real, "30", "30", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtPKa", "PKA", Kind::Real, "4.5", "4.5", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtPHCorrection", "PHCORRECTION", Kind::Real, "0.5", "0.5", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtTemRefSorDependent", "TEMREFSOR", Kind::Real, "21", "21", nullptr, "tab ^Freundlich sorption$"},
         {"edtDt50PenCrp", "DT50PENCRP", Kind::Real, "500", "500", nullptr, "tab ^Crop$"},
         {"edtDt50VolCrp", "DT50VOLCRP", Kind::Real, "600", "600", nullptr, "tab ^Crop$"},
         {"edtDt50TraCrp", "DT50TRACRP", Kind::Real, "700", "700", nullptr, "tab ^Crop$"},
     }},
    {"SubstancesUserDefined",
     {"UPDATE SUBSTANCES SET OPTCOFFRECODE = 'UserDefined' WHERE SUBSTANCECODE = 'PARA'"}, "click name=btnSubstances",
     "- Substances$", "DBNavigator", "SUBSTANCES", "SUBSTANCECODE = 'PARA'", 0, Back({"- Substances$"}),
     {
         {"dbedtKSorEql", "KSOREQL", Kind::Real, "2.5", "2.5", nullptr, "tab ^Freundlich sorption$"},
         {"dbedtTemRefSorUser", "TEMREFSOR", Kind::Real, "24", "24", nullptr, "tab ^Freundlich sorption$"},
     }},
    {"Transformations", {}, kSubstances + "click name=btnTransformationScheme", "- Transformation Scheme Editor$",
     "DBNavigator", "SUBSTANCETRANSFORMATIONS", "SUBSTANCECODEIN = 'PARA'", 0,
     Back({"- Transformation Scheme Editor$", "- Substances$"}),
     {
         {"edtFraPrtDau", "FRAPRTDAU", Kind::Real, "0.65", "0.65"},
     }},
    {"ApplicationSchemes", {}, "click name=btnApplicationSchemes", "- Application Schemes$",
     "DBNavApplicationSchemes", "APPLICATIONSCHEMES", "APPLICATIONSCHEMECODE = 'PARA_Spring'", 0,
     Back({"- Application Schemes$"}),
     {
         {"dbedtDescription", "DESCRIPTION", Kind::Text, "Spring Köln µg/l", "Spring Köln µg/l"},
         {"dbedtCode", "APPLICATIONSCHEMECODE", Kind::Text, "PARA_Spring2", "PARA_Spring2"},
     }},
    // an application into the soil, which has a depth
    {"ApplicationsAbsolute", {"UPDATE RUNS SET APPLICATIONSCHEMECODE = 'MET1_Till' WHERE RUNID = 1"},
     "click name=btnApplicationSchemes", "- Application Schemes$", "DBNavApplicationsAbsolute", "APPLICATIONSABSOLUTE",
     "APPLICATIONSCHEMECODE = 'MET1_Till' AND MDATE = '2000-03-20'", 0, Back({"- Application Schemes$"}),
     {
         {"dbedtDosageAbsolute", "DOSAGE", Kind::Real, "0.9", "0.9"},
         {"dbedtAppParameterAbsolute", "APPLICATIONPARAMETER", Kind::Real, "0.15", "0.15"},
         {"dbedtMDate", "MDATE", Kind::Date, "22/03/2000", "2000-03-22"},
     }},
    // the second application (an injection, which has a depth)
    {"ApplicationsRelative", {"UPDATE RUNS SET APPLICATIONSCHEMECODE = 'PARA_Emerg' WHERE RUNID = 1"},
     "click name=btnApplicationSchemes\nwindow - Application Schemes$\ntab ^Relative applications$\n"
     "click name=grdApplicationsRelative at 60,47",
     "- Application Schemes$", "DBNavApplicationsRelative", "APPLICATIONSRELATIVE",
     "APPLICATIONSCHEMECODE = 'PARA_Emerg' AND DATERELATIVE = 42", 0,
     Back({"- Application Schemes$"}),
     {
         {"dbedtDosageRelative", "DOSAGE", Kind::Real, "0.8", "0.8", nullptr, "tab ^Relative applications$"},
         {"edtAppParameterRelative", "APPLICATIONPARAMETER", Kind::Real, "0.2", "0.2", nullptr,
          "tab ^Relative applications$"},
         {"dbedtCropCalendarSeqNo", "CROPCALENDARSEQNO", Kind::Whole, "1", "1", nullptr, "tab ^Relative applications$"},
         {"dbedtDateRelative", "DATERELATIVE", Kind::Whole, "35", "35", nullptr, "tab ^Relative applications$"},
     }},
    {"CropCalendars", {}, "click name=btnCropCalendars", "- Crop Calendar$", "dbnavCropCalendar2",
     "CULTIVATIONSEQUENCES", "CULTIVATIONSEQUENCECODE = 'Maize'", 0, Back({"- Crop Calendar$"}),
     {
         {"edtName", "NAME", Kind::Text, "Maize calendar Köln", "Maize calendar Köln"},
         {"edtCode", "CULTIVATIONSEQUENCECODE", Kind::Text, "Maize2", "Maize2"},
     }},
    {"CropsInCalendar", {}, "click name=btnCropCalendars", "- Crop Calendar$", "dbnavCropsInCropCalendars2",
     "CULTIVATIONSEQUENCEXCROPSA", "CULTIVATIONSEQUENCEXCROPID = 1", 0, Back({"- Crop Calendar$"}),
     {
         {"dbedtHarvestYearOffset", "HARVESTYEAROFFSET", Kind::Whole, "2", "2"},
         {"dbedtEmergenceYearOffset", "EMERGENCEYEAROFFSET", Kind::Whole, "1", "1"},
         {"dbedtIrgEarliestYearOffset", "IRGEARLIESTYEAROFFSET", Kind::Whole, "1", "1"},
         {"dbedtIrgLatestYearOffset", "IRGLATESTYEAROFFSET", Kind::Whole, "2", "2"},
         {"dbedtPreHeaIrrSta", "PREHEAIRRSTA", Kind::Real, "-450", "-450"},
         {"dbedtIrgThreshold", "IRGTHRESHOLD", Kind::Real, "17.5", "17.5"},
         {"edtSeqNo", "CULTIVATIONSEQNO", Kind::Whole, "1", "1"},
     }},
    {"Stages", {}, kCropCalendars + "click name=btnStages", "- Crop Stages$", "DBNavigator",
     "CULTIVATIONSEQUENCEXCROPSB", "CULTIVATIONSEQUENCEXCROPID = 1 AND DEVELOPMENTSTAGE = 0", 0,
     Back({"- Crop Stages$", "- Crop Calendar$"}),
     {
         {"dbedtLAI", "LAI", Kind::Real, "0.1", "0.1"},
         {"dbedtFacCrp", "FACCRP", Kind::Real, "1.1", "1.1"},
         {"dbedtZRoot", "ZROOT", Kind::Real, "0.1", "0.1"},
         {"dbedtHeightCrp", "HEIGHTCRP", Kind::Real, "0.05", "0.05"},
         {"edtDevStage", "DEVELOPMENTSTAGE", Kind::Real, "0.1", "0.1"},
     }},
    {"Crops", {}, kCropCalendars + "click name=btnCrops", "- Crops$", "DBNavigator", "CROPS", "CROPCODE = 'Maize'", 0,
     Back({"- Crops$", "- Crop Calendar$"}),
     {
         {"edtName", "NAME", Kind::Text, "Maize Köln", "Maize Köln"},
         {"dbedtCofExtRad", "COFEXTRAD", Kind::Real, "0.65", "0.65"},
         {"dbedtCofIntCrp", "COFINTCRP", Kind::Real, "0.0002", "0.0002"},
         {"dbedtHLim1", "HLIM1", Kind::Real, "-12", "-12"},
         {"dbedtHLim2", "HLIM2", Kind::Real, "-35", "-35"},
         {"dbedtHLim3U", "HLIM3U", Kind::Real, "-300", "-300"},
         {"dbedtHLim3L", "HLIM3L", Kind::Real, "-650", "-650"},
         {"dbedtHLim4", "HLIM4", Kind::Real, "-9000", "-9000"},
         {"dbedtRstEvpCrp", "RSTEVPCRP", Kind::Real, "75", "75"},
         {"dbedtZTensiometer", "ZTENSIOMETER", Kind::Real, "0.35", "0.35"},
         {"dbedtTemSumSta", "TEMSUMSTA", Kind::Real, "5", "5"},
         {"dbedtTemSumEmgAnt", "TEMSUMEMGANT", Kind::Real, "800", "800"},
         {"dbedtTemSumAntMat", "TEMSUMANTMAT", Kind::Real, "900", "900"},
         {"edtCode", "CROPCODE", Kind::Text, "Maize2", "Maize2"},
     }},
    {"RootDensity", {}, kCrops + "click name=BitBtn3", "- Root Density$", "DBNavigator", "CROPROOTDENSITIES",
     "CROPCODE = 'Maize' AND RELATIVEDEPTH = 0.5", 1, Back({"- Root Density$", "- Crops$", "- Crop Calendar$"}),
     {
         {"grdRoot", "ROOTDENSITY", Kind::Real, "0.75", "0.75", nullptr, nullptr, 240},
         {"grdRoot", "RELATIVEDEPTH", Kind::Real, "0.45", "0.45", nullptr, nullptr, 80},
     }},
    {"Irrigations", {"UPDATE RUNS SET IRRIGATIONSCHEMECODE = 'Summer_Data' WHERE RUNID = 1"},
     "click name=btnIrrigationSchemes", "- Irrigation Schemes$", "dbnavIrrigations", "IRRIGATIONS",
     "IRRIGATIONSCHEMECODE = 'Summer_Data' AND MDATE = '2000-06-20'", 0, Back({"- Irrigation Schemes$"}),
     {
         {"dbedtAmount", "AMOUNT", Kind::Real, "17.5", "17.5"},
         {"dbedtMDate", "MDATE", Kind::Date, "22/06/2000", "2000-06-22"},
     }},
    {"TillageSchemes", {}, "click name=btnTillageSchemes", "- Tillage Schemes$", "dbnavTillageSchemes",
     "TILLAGESCHEMES", "TILLAGESCHEMECODE = 'Plough'", 0, Back({"- Tillage Schemes$"}),
     {
         {"DBEdtDescription", "DESCRIPTION", Kind::Text, "Plough Köln µg/l", "Plough Köln µg/l"},
         {"DBEdtCode", "TILLAGESCHEMECODE", Kind::Text, "Plough2", "Plough2"},
     }},
    {"Tillages", {}, "click name=btnTillageSchemes", "- Tillage Schemes$", "dbnavTillages", "TILLAGES",
     "TILLAGESCHEMECODE = 'Plough' AND MDATE = '2000-10-20'", 0, Back({"- Tillage Schemes$"}),
     {
         {"DBEdtDepth", "DEPTH", Kind::Real, "0.3", "0.3"},
         {"DBEdtTillageDate", "MDATE", Kind::Date, "25/10/2000", "2000-10-25"},
     }},
    {"DepositionSchemes", {"UPDATE RUNS SET DEPOSITIONSCHEMECODE = 'Drift_Low' WHERE RUNID = 1"},
     "click name=btnDepositionSchemes", "- Deposition Schemes$", "dbnavDepositionSchemes", "DEPOSITIONSCHEMES",
     "DEPOSITIONSCHEMECODE = 'Drift_Low'", 0, Back({"- Deposition Schemes$"}),
     {
         {"dbedtDescription", "DESCRIPTION", Kind::Text, "Drift Köln µg/l", "Drift Köln µg/l"},
         {"dbedtCode", "DEPOSITIONSCHEMECODE", Kind::Text, "Drift_Low2", "Drift_Low2"},
     }},
    {"Depositions", {"UPDATE RUNS SET DEPOSITIONSCHEMECODE = 'Drift_Low' WHERE RUNID = 1"},
     "click name=btnDepositionSchemes", "- Deposition Schemes$", "dbnavDepositions", "DEPOSITIONS",
     "DEPOSITIONSCHEMECODE = 'Drift_Low' AND MDATE = '2000-05-01'", 0, Back({"- Deposition Schemes$"}),
     {
         {"dbedtFlmDep", "FLMDEP", Kind::Real, "0.0007", "0.0007"},
         {"dbedtDepositionDate", "MDATE", Kind::Date, "03/05/2000", "2000-05-03"},
     }},
    {"GraphTemplates", {}, "menu Graphs > Graph Templates...", "- Graph Templates$", "DBNavigator",
     "XYGRAPHTEMPLATES", "GRAPHTEMPLATECODE = 'Leaching'", 0, Back({"- Graph Templates$"}),
     {
         {"DBEdit10", "NAME", Kind::Text, "Leaching Köln µg/l", "Leaching Köln µg/l"},
         {"edtXMin", "XMIN", Kind::Real, "1", "1"},
         {"edtXMax", "XMAX", Kind::Real, "2000", "2000"},
         {"edtXMajorDiv", "XMAJORDIV", Kind::Real, "400", "400"},
         {"edtXMinorDiv", "XMINORDIV", Kind::Real, "4", "4"},
         {"edtY1Max", "Y1MAX", Kind::Real, "2", "2"},
         {"edtY1Min", "Y1MIN", Kind::Real, "0.5", "0.5"},
         {"edtY1MajorDiv", "Y1MAJORDIV", Kind::Real, "0.25", "0.25"},
         {"edtY1MinorDiv", "Y1MINORDIV", Kind::Real, "4", "4"},
         {"DBEdit9", "GRAPHTEMPLATECODE", Kind::Text, "Leaching2", "Leaching2"},
     }},
};

// The time-series import of the lower boundary fed the values the number fields take: a file of
// valid values is imported whole; a file with a text that is no number, a value past the range or
// a decimal comma is refused with a message naming its line (or, for the comma, read as the
// separator), and the series imported before stays as it was.
class QuelmguiImportJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};
    fs::path Database() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }
};

TEST_F(QuelmguiImportJourney, TheTimeSeriesImportTakesTheSameValues)
{
    PlaceDatabase(Database(), {});
    const std::string series = "SELECT MDATE || ' ' || GRWLEV FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE = "
                               "'Vellmark' ORDER BY MDATE";
    const auto write = [this](const std::string& name, const std::string& value) {
        std::ofstream(run.Home() / name) << "* groundwater levels\n5 2 2002 -100.5\n6 3 2002 " << value << "\n";
    };
    write("valid.txt", "-123.5");
    write("nonumber.txt", "1.2.3");
    write("comma.txt", "12,5");
    write("pastrange.txt", "1e999");
    // the name is typed at a person's pace: typed ahead, the keys after the file list's completion
    // pops up were now and then lost on the screen-less platform under load
    const auto import = [](const std::string& file) {
        return "click name=btnImportGrwlev\nwindow ^Confirm$\nclick class=QAbstractButton text=^Yes$\n"
               "window ^Import groundwater level data$\npace 120\ntype " +
               file + "\npace 0\ntext name=fileNameEdit is ^" + file +
               "$\nkey Return\ngone ^Import groundwater level data$\n"; // it opens in the home
    };
    const std::string refused = "window ^Error$\ntext class=QLabel is ^Line 3 of the file .* cannot be imported\n"
                                "click class=QAbstractButton text=^OK$\nwindow - Lower Boundary Conditions$\n";
    const std::string opening = kMainWindow + kLocations + "click name=btnLBOs\nwindow - Lower Boundary Conditions$\n";
    const std::string closing = Back({"- Lower Boundary Conditions$", "- Locations$"}) + kMainWindow + kExitConfirmed;
    std::string script = opening + import("valid.txt") +
                         "window ^Information$\ntext class=QLabel is ^Imported: 2 record\\(s\\)$\n"
                         "click class=QAbstractButton text=^OK$\nwindow - Lower Boundary Conditions$\n" +
                         import("nonumber.txt") + refused;
    if (!kDecimalCommaDropped.marked)
        script += import("comma.txt") + "if-window ^Error$\n" + refused + "else\nwindow ^Information$\n"
                  "click class=QAbstractButton text=^OK$\nwindow - Lower Boundary Conditions$\n" + import("valid.txt") +
                  "window ^Information$\nclick class=QAbstractButton text=^OK$\nend-if\n";
    if (!kPastRangeStoredAsZero.marked)
        script += import("pastrange.txt") + refused;
    const journey::JourneyResult result = run.Run(script + closing, {}, 120000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    const auto rows = journey::QueryDatabase(Database(), series);
    ASSERT_EQ(rows.size(), 2u) << result.Describe();
    EXPECT_EQ(rows[0][0], "2002-02-05 -100.5");
    EXPECT_EQ(rows[1][0], "2002-03-06 -123.5");

    if (kPastRangeStoredAsZero.marked) {
        journey::Journey alone{QUELMGUI_PROGRAM};
        alone.SetEnv("QUELM_JOURNEY_WAIT_MS", "3000");
        const fs::path database = alone.Home() / ".local/share/quelm/Projects.vantor";
        PlaceDatabase(database, {});
        std::ofstream(alone.Home() / "pastrange.txt") << "* groundwater levels\n5 2 2002 -100.5\n6 3 2002 1e999\n";
        const journey::JourneyResult r = alone.Run(opening + import("pastrange.txt") + refused + closing, {}, 60000);
        std::printf("[ known fault ] time-series import (%s): %s\n", kPastRangeStoredAsZero.what,
                    r.exitStatus == 0 ? "PASSES NOW: remove its mark" : "still fails");
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, QuelmguiFieldJourney, ::testing::ValuesIn(kFieldTables),
                         [](const ::testing::TestParamInfo<FieldTable>& info) { return std::string(info.param.name); });

} // namespace
