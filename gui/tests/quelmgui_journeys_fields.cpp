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

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
    int gridColumn = -1;            // a grid's column among the shown ones (0: the first)
    const char* fault = nullptr;    // a known fault: expected to fail until it is fixed
};

// The fields of one data source of a window.
struct FieldTable {
    const char* name;                 // the test's name
    std::vector<std::string> prepare; // statements on the user's database before the start
    std::string open;                 // steps from the main window to the window
    const char* title;                // the window's title (a pattern)
    const char* navigator;            // the navigator of the data source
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
const SharedFault kPastRangeStoredAsZero{"a number past the range is stored as 0", true};
const SharedFault kDecimalCommaDropped{"a decimal comma is dropped", true};

// Which checks a row plays.
struct Checks {
    bool pastRange = !kPastRangeStoredAsZero.marked;
    bool comma = !kDecimalCommaDropped.marked;
};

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

    // The steps of one row, each group after a comment naming the row and what it tries.
    std::string Row(const FieldRow& row, bool paced, Checks checks = {}) const
    {
        const std::string name = Label(row);
        std::string s = "# row " + name + ": a valid value\n";
        if (row.show)
            s += std::string(row.show) + "\n";
        s += Select(row);
        if (paced || pacedAll_)
            s += "pace ${FIELD_PACE_MS}\n";
        s += std::string("type ") + row.typed + "\npace 0\n" + Focused(row);
        s += "click in=" + std::string(t_.navigator) + " " + kPost + "\n";
        s += ShownCheck(row);
        if (row.kind == Kind::Text)
            return s;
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
        s += "# row " + name + ": a decimal comma\n" + Select(row) + "type 12,5\nkey Tab\n";
        s += "if-window ^Error$\n" + Message(row) + "else\n";
        if (row.gridColumn < 0)
            s += "text name=" + std::string(row.control) + " is ^12\\.5$\n";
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
        if (row.gridColumn < 0)
            return "click name=" + std::string(row.control) + "\nkey Ctrl+A\n";
        // a grid: its record's row clicked, the column reached with the arrow keys, its editor opened
        std::string s = "click name=" + std::string(row.control) + " at 60," + std::to_string(28 + 19 * t_.gridRow) +
                        "\nkey Home\n";
        for (int i = 0; i < row.gridColumn; ++i)
            s += "key Right\n";
        return s + "key F2\nkey Ctrl+A\n";
    }
    std::string Focused(const FieldRow& row) const { return "focused name=" + std::string(row.control) + "\n"; }
    std::string ShownCheck(const FieldRow& row) const
    {
        if (row.gridColumn >= 0)
            return {};
        return "text name=" + std::string(row.control) + " is ^" + (row.shown ? row.shown : Escaped(row.typed)) + "$\n";
    }
    // The message of a refused text answered, the focus back in the field and the edit undone.
    std::string Message(const FieldRow& row) const
    {
        return "window ^Error$\ntext class=QLabel is not a valid\nshot refused-" + Label(row) +
               "\nclick class=QAbstractButton text=^OK$\nwindow " + t_.title + "\n" + Focused(row) + "key Escape\n";
    }
    std::string Cancel(const FieldRow& row) const
    {
        return "click in=" + std::string(t_.navigator) + " " + kCancel + "\n" + ShownCheck(row);
    }
    std::string Refused(const FieldRow& row, const char* bad) const
    {
        return Select(row) + "type " + bad + "\nkey Tab\n" + Message(row) + Cancel(row);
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
    const auto ids = journey::QueryDatabase(Database(), std::string("SELECT rowid FROM ") + t.table + " WHERE " + t.record);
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
    for (size_t i = 0; i < good.size(); ++i)
        played += script.Row(*good[i], i == 0);
    played += script.Closing();
    const journey::JourneyResult result = run.Run(played, {}, 180000);
    EXPECT_EQ(result.exitStatus, 0) << "failed at row " << RowOfFailure(played, result.failure) << "\n"
                                    << result.Describe();
    const auto after = Record(t.table, rowid);
    std::set<std::string> typed;
    for (const FieldRow* row : good) {
        typed.insert(row->column);
        const auto it = after.find(row->column);
        EXPECT_TRUE(it != after.end() && it->second == row->stored)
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
        trials.push_back({row, row->fault, {}});
    for (const FieldRow* good : good)
        if (const FieldRow& row = *good; row.kind == Kind::Real || row.kind == Kind::Whole) {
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
        const std::string one = script.Opening() + script.Row(*trial.row, false, trial.checks) + script.Closing();
        const journey::JourneyResult r = alone.Run(one, {}, 120000);
        const auto rows = journey::QueryDatabase(database, std::string("SELECT ") + trial.row->column + " FROM " +
                                                               t.table + " WHERE rowid = " + rowid);
        const bool holds = r.exitStatus == 0 && !rows.empty() && rows[0][0] == trial.row->stored;
        std::printf("[ known fault ] %s (%s): %s\n", script.Label(*trial.row).c_str(), trial.fault,
                    holds ? "PASSES NOW: remove its mark" : ("still fails at " + RowOfFailure(one, r.failure)).c_str());
    }
}

// ---------------------------------------------------------------- the table

const std::vector<FieldTable> kFieldTables = {
    {"Locations", {}, "click name=btnLocations", "- Locations$", "navLocations", "LOCATIONS",
     "LOCATIONCODE = 'Vellmark'", 0, "click name=btnClose\ngone - Locations$",
     {
         {"edtName", "NAME", Kind::Text, "Vellmark Köln µg/l", "Vellmark Köln µg/l"},
         {"Country", "COUNTRY", Kind::Text, "São Paulo Ålesund", "São Paulo Ålesund"},
         {"edtLongitude", "LONGITUDE", Kind::Real, "5.125", "5.125"},
         {"edtLatitude", "LATITUDE", Kind::Real, "52.05", "52.05"},
         {"edtAltitude", "ALTITUDE", Kind::Real, "7.25", "7.25"},
         {"edtZPndMax", "ZPNDMAX", Kind::Real, "0.015", "0.015"},
         {"edtTemLboSta", "TEMLBOSTA", Kind::Real, "9.5", "9.5"},
         {"edtThiAirBouLay", "THIAIRBOULAY", Kind::Real, "0.25", "0.25"},
     }},
};

INSTANTIATE_TEST_SUITE_P(Fields, QuelmguiFieldJourney, ::testing::ValuesIn(kFieldTables),
                         [](const ::testing::TestParamInfo<FieldTable>& info) { return std::string(info.param.name); });

} // namespace
