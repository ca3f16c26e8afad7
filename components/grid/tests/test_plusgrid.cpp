/*
 * Checks the string grid's cell values, dimensions and repainting through its public methods. The
 * cell tests write text or typed values and read them back, since integers, floats and dates are
 * all kept as cell text; odd texts, locale separators and indexes outside the grid get cases of
 * their own. The dimension tests follow how fixed rows and columns are asked for, held back and
 * restored as the extent changes. The last test shows the form and counts recorded paint
 * operations to tell a real change from a repeated value. Float formats and locale settings are
 * shared state that the tests set before writing a cell.
 */
#include "components/grid/PlusGrid.h"

#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Gives each test a fresh form with a grid of 6 columns and 8 rows, so valid indexes run from 0 to
// 5 and 0 to 7. The form is passed as the grid's owner, which is why nothing here deletes the
// grid.
struct GridFixture {
    GridFixture()
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(6);
        grid->SetRowCount(8);
    }
    TForm form{nullptr};
    TPlusStringGrid* grid = nullptr;
};

} // namespace

TEST(PlusGridLife, ConstructorDefaults)
{
    GridFixture f;
    // A second grid without owner or parent is examined, because the fixture has already changed
    // the counts of its own.
    TPlusStringGrid g(nullptr);
    EXPECT_EQ(g.ClassName(), "TPlusStringGrid");
    EXPECT_EQ(g.RowCount(), 10);
    EXPECT_EQ(g.DefaultRowHeight(), 22);
    EXPECT_EQ(g.FixedRowHeight(), 22);
    EXPECT_EQ(g.VAlignment(), vtaTop);
    EXPECT_EQ(g.HighestRowCount, 10);
    EXPECT_EQ(g.ScrollBars(), ssBoth);
    EXPECT_EQ(g.Width(), 400);
    EXPECT_EQ(g.Height(), 250);
    EXPECT_TRUE(g.ControlStyle.Contains(csAcceptsControls));
    EXPECT_TRUE(g.WordWrap);
    EXPECT_EQ(g.FloatFormat, "%.2f");
    EXPECT_EQ(g.SelectionColor(), TColor(0xEACAB6));
    EXPECT_EQ(g.SelectionColorTo(), clNone);
    EXPECT_EQ(g.BorderColor(), TColor(0xB99D7F));
    // TColor keeps blue in its third byte, so 0xFF0000 is pure blue.
    EXPECT_EQ(g.URLColor, TColor(0xFF0000));
    EXPECT_EQ(g.ActiveCellColor(), clGray);
    EXPECT_EQ(g.DisabledFontColor, clSilver);
    EXPECT_EQ(g.Look(), glXP);
    EXPECT_EQ(g.InvalidEntryIcon, ieWarning);
    EXPECT_EQ(g.FilterDropDownClear, "(All)");
    EXPECT_EQ(g.GroupColumn, -1);
    EXPECT_EQ(g.CurrentColorStyle, 6);
    EXPECT_EQ(g.AdaptedTheme, 10);
    EXPECT_EQ(g.XYOffset.X, 2);
    EXPECT_EQ(g.XYOffset.Y, 2);
    EXPECT_EQ(g.HintCell.X, -1);
    EXPECT_EQ(g.CheckTrueText, "Y");
    EXPECT_EQ(g.CheckFalseText, "N");
    EXPECT_EQ(g.PasswordChar, '*');
    EXPECT_TRUE(g.WriteZeroDates);
    EXPECT_TRUE(g.StretchPending);
    EXPECT_EQ(g.FixedLookColors.From, TColor(0xFFFFFF));
    EXPECT_EQ(g.FixedLookColors.To, ColorToRGB(clBtnFace));
    EXPECT_EQ(g.GetVersion(), "3.4.2.0");
    // The setter accepts a text and drops it: the reported version stays as it was.
    g.SetVersion("9.9");
    EXPECT_EQ(g.GetVersion(), "3.4.2.0");
}

TEST(PlusGridCells, IntegerReading)
{
    GridFixture f;
    // Spaces around the number are ignored, and "$", "0x" and "x" each start a hexadecimal number:
    // "$1F" is 1 * 16 + 15 = 31. An empty cell and a lone "-" read as 0, but a prefix without
    // digits is refused. So is anything left over after the digits, and 3000000000, which lies
    // beyond the largest 32-bit value 2147483647.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {" 12 ", true, 12},   {"$1F", true, 31},        {"0x1f", true, 31},        {"x1F", true, 31},
        {"", true, 0},        {"-", true, 0},           {"-42", true, -42},        {"+7", true, 7},
        {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
        {"12.5", false, 0},   {"1,000", false, 0},      {"3000000000", false, 0},  {"abc", false, 0},
        {"$", false, 0},      {"0x", false, 0},         {"12abc", false, 0},       {"--1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.grid->SetCells(1, 1, c.text);
        if (c.ok) {
            EXPECT_EQ(f.grid->GetCellInteger(1, 1), c.value);
        } else {
            // EXPECT_THROW would check just the type; catching the error by hand lets the test
            // compare its message too.
            try {
                f.grid->GetCellInteger(1, 1);
                ADD_FAILURE() << "no error";
            } catch (const EPlusGridError& e) {
                EXPECT_STREQ(e.what(), "Cell does not contain integer value");
            }
            EXPECT_EQ(f.grid->Cells(1, 1), c.text); // the cell is left unchanged
        }
    }
    f.grid->SetCellInteger(2, 3, -17);
    EXPECT_EQ(f.grid->Cells(2, 3), "-17");
    EXPECT_EQ(f.grid->GetCellInteger(2, 3), -17);
}

TEST(PlusGridCells, FloatReadingAndWriting)
{
    GridFixture f;
    // Float reading is more lenient than integer reading. Parentheses mean a negative number,
    // grouping commas are dropped, and letters before or after the number are passed over, so
    // "12abc" gives 12 here while the integer accessor refuses it. A text without digits gives 0.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"(12.5)", -12.5}, {"1,234.5", 1234.5}, {"USD 7", 7}, {"12abc", 12}, {"", 0}, {"abc", 0}, {"-3.25", -3.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.grid->SetCells(0, 2, c.text);
        EXPECT_DOUBLE_EQ(f.grid->GetCellFloat(0, 2), c.value);
    }

    // FloatFormat goes through a printf-style formatter, so a pattern needs exactly one float
    // conversion of reasonable width. "%%" is a literal percent sign and does not count as one.
    // 2.25 becomes "2.2" because it is an exact tie in binary and rounds to the even digit.
    struct Write {
        const char* format;
        double value;
        const char* text;
    } writes[] = {
        {"%.2f", 3.14159, "3.14"},
        {"%.1f kg", 2.25, "2.2 kg"},
        {"%.3e", 1500, "1.500e+03"},
        {"100%% %.0f", 5, "100% 5"},
        // patterns that a single float cannot safely fill fall back to two decimals
        {"%s", 1.5, "1.50"},
        {"%d", 1.5, "1.50"},
        {"%f %f", 1.5, "1.50"},
        {"%n", 1.5, "1.50"},
        {"%999999f", 1.5, "1.50"},
        {"plain", 1.5, "1.50"},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.format);
        f.grid->FloatFormat = w.format;
        f.grid->SetCellFloat(1, 2, w.value);
        EXPECT_EQ(f.grid->Cells(1, 2), w.text);
    }
}

// Odd texts from outside: what a cell's float reading gives (or that it refuses them) and what a
// column sum of the text and 1 gives. A number beyond the range of a double is no float value to
// the accessor, and makes the sum infinite rather than being left out of it.
TEST(PlusGridCells, FloatReadingOfOddTexts)
{
    GridFixture f;
    // No reading can equal NaN, so it can mark the refused cases, which the loop finds with isnan
    // rather than by comparing.
    constexpr double kRefused = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The two results differ because accessor and sum read by different rules. "1e5x" gives the
    // accessor 100000 but adds nothing to the sum, which stays 1. "-1e400" is refused by the
    // accessor and makes the sum minus infinity, while "(1e400)" is refused by the first and left
    // out by the second.
    const struct {
        const char* text;
        double value; // kRefused: "Cell does not contain a float value"
        double sum;   // of the text and 1, which reads the cell as the sort and the filter do
    } cases[] = {
        {"0x10", 0, 1},           // the number characters before the "x": 0
        {"1e99999", kRefused, kInf}, {"-1e400", kRefused, -kInf}, {"(1e400)", kRefused, 1},
        {"1e-99999", kRefused, 1}, // other than zero below the smallest double: refused as one past the largest
        {"inf", 0, 1}, {"nan", 0, 1}, {"-inf", 0, 1},
        {"1,5", kRefused, 1},     // a comma that groups nothing: no number, to the accessor as to the sum
        {"+5", 5, 6}, {"  7  ", 7, 8}, {"1e5x", 1e5, 1},
        {"5\xB0", 5, 1}, {"\xB2", 0, 1}, {"\xBD", 0, 1}, // 5 degrees, superscript two, a half
        {"1e", kRefused, 1}, {"1.2.3", kRefused, 1},
    };
    // Row 1 keeps the constant 1 and row 2 takes each odd text, so the sum over rows 1 to 2 shows
    // what the text adds.
    f.grid->SetCells(0, 1, "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        f.grid->SetCells(0, 2, c.text);
        if (std::isnan(c.value))
            EXPECT_THROW(f.grid->GetCellFloat(0, 2), EPlusGridError);
        else
            EXPECT_EQ(f.grid->GetCellFloat(0, 2), c.value);
        EXPECT_EQ(f.grid->ColumnSum(0, 1, 2), c.sum);
    }
}

TEST(PlusGridCells, FloatUsesTheLocaleDecimalSeparator)
{
    GridFixture f;
    // The settings are shared by the whole program, so a copy is kept and put back for the tests
    // that run after this one.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    f.grid->SetCellFloat(1, 1, 3.14159);
    EXPECT_EQ(f.grid->Cells(1, 1), "3,14");
    f.grid->SetCells(1, 2, "1.234,5");
    // The value is read while the comma is still the decimal separator and compared after the
    // settings are restored.
    const double read = f.grid->GetCellFloat(1, 2);
    FormatSettings() = saved;
    EXPECT_DOUBLE_EQ(read, 1234.5);
}

TEST(PlusGridCells, DatesAndZeroDates)
{
    GridFixture f;
    // Zero dates are written by default, so day 0 appears as an ordinary date.
    f.grid->SetCellDate(1, 1, 0);
    EXPECT_EQ(f.grid->Cells(1, 1), DateToStr(0));
    f.grid->WriteZeroDates = false;
    f.grid->SetCellDate(1, 1, 0);
    EXPECT_EQ(f.grid->Cells(1, 1), "");
    // With the flag off, a negative date leaves the cell blank just as zero does.
    f.grid->SetCellDate(1, 1, -3);
    EXPECT_EQ(f.grid->Cells(1, 1), "");
    // The fraction 0.75 is a time of day, 18:00; the cell gets what DateToStr makes of the value.
    f.grid->SetCellDate(1, 1, 45000.75);
    EXPECT_EQ(f.grid->Cells(1, 1), DateToStr(45000.75));
}

TEST(PlusGridCells, ColoursAndIndexesOutsideTheGrid)
{
    GridFixture f;
    auto* g = f.grid;
    EXPECT_EQ(g->GetColors(2, 2), clNone);
    EXPECT_FALSE(g->HasCellProperties(2, 2)); // reading creates nothing
    g->SetColors(2, 2, clRed);
    g->SetColorsTo(2, 2, clYellow);
    g->SetFontColors(2, 2, clBlue);
    EXPECT_EQ(g->GetColors(2, 2), clRed);
    EXPECT_EQ(g->CellProperties(2, 2)->BrushColorTo(), clYellow);
    EXPECT_EQ(g->CellProperties(2, 2)->FontColor, clBlue);

    // every writer ignores a cell outside the grid, every reader answers the empty value
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {6, 0}, {0, 8}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 3}};
    // With 6 columns and 8 rows, (6, 0) and (0, 8) are the first cells past each edge. The ends of
    // the int range would expose a bounds check that does arithmetic on the index before comparing
    // it.
    for (const auto& [c, r] : outside) {
        SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
        g->SetCellInteger(c, r, 5);
        g->SetCellFloat(c, r, 5);
        g->SetCellDate(c, r, 5);
        g->SetColors(c, r, clRed);
        g->SetColorsTo(c, r, clRed);
        g->SetFontColors(c, r, clRed);
        EXPECT_EQ(g->GetCellInteger(c, r), 0);
        EXPECT_EQ(g->GetCellFloat(c, r), 0);
        EXPECT_EQ(g->GetColors(c, r), clNone);
    }
    int written = 0;
    // Cell properties are stored as cell objects, so walking the objects shows whether a refused
    // colour write left a record behind.
    g->ForEachObject([&](int, int, TObject*) { ++written; });
    EXPECT_EQ(written, 1); // only the record of (2, 2)
}

TEST(PlusGridCells, AMillionRowsAddressedAtTheirEdges)
{
    // load time belongs to the benchmark; this checks the far cells and the first one beyond
    TForm form(nullptr);
    auto* g = new TPlusStringGrid(&form);
    g->SetColCount(10);
    g->SetRowCount(1000000);
    // With 10 columns and 1000000 rows this is the very last cell.
    g->SetCellInteger(9, 999999, 123);
    g->SetCellInteger(0, 500000, 7);
    EXPECT_EQ(g->GetCellInteger(9, 999999), 123);
    EXPECT_EQ(g->GetCellInteger(0, 500000), 7);
    // A cell that was not written reads as 0, like an empty text.
    EXPECT_EQ(g->GetCellInteger(5, 5), 0);
    g->SetCellInteger(0, 1000000, 1); // one beyond: ignored
    EXPECT_EQ(g->GetCellInteger(0, 1000000), 0);
}

TEST(PlusGridDimensions, FixedRowsAndColumnsKeptByTheAlwaysFlags)
{
    GridFixture f;
    auto* g = f.grid;
    g->FixedRowAlways = true;
    g->SetRowCount(1);
    // With one row, a fixed count of 1 would leave no normal row. The base grid therefore holds 0,
    // while the request is remembered and FixedRows reports it.
    g->SetFixedRows(1);
    EXPECT_EQ(g->TBaseGrid::FixedRows(), 0); // held one below the extent
    EXPECT_EQ(g->RequestedFixedRows, 1);
    EXPECT_EQ(g->FixedRows(), 1);
    g->SetRowCount(5);
    EXPECT_EQ(g->TBaseGrid::FixedRows(), 1); // the asked count comes back
    // HighestRowCount is a high-water mark: the 10 rows of the constructor still stand, since 8, 1
    // and 5 are all lower.
    EXPECT_EQ(g->HighestRowCount, 10);

    g->FixedColAlways = true;
    g->SetColCount(2);
    // Three fixed columns are asked for with two present, so the base grid gets 2 - 1 = 1 until
    // the extent grows to 7.
    g->SetFixedCols(3);
    EXPECT_EQ(g->TBaseGrid::FixedCols(), 1);
    EXPECT_EQ(g->RequestedFixedCols, 3);
    g->SetColCount(7);
    EXPECT_EQ(g->TBaseGrid::FixedCols(), 3);
    EXPECT_EQ(g->HighestColCount, 7);

    // without the flag a count at the extent is a clear error and changes nothing
    g->FixedRowAlways = false;
    g->FixedColAlways = false;
    g->SetFixedCols(0);
    EXPECT_EQ(g->FixedCols(), 0);
    // The grid has 5 rows here, so 5 fixed rows would take them all. With the flag off this is
    // refused instead of held back, and both the count and the request stay at 1.
    EXPECT_THROW(g->SetFixedRows(5), EInvalidGridOperation);
    EXPECT_THROW(g->SetFixedRows(-1), EInvalidGridOperation);
    EXPECT_EQ(g->FixedRows(), 1);
    EXPECT_EQ(g->RequestedFixedRows, 1);

    // while loading the asked counts are not recorded; the end of loading records what was loaded
    g->BeginLoading();
    g->SetFixedRows(2);
    EXPECT_EQ(g->RequestedFixedRows, 1);
    // During loading the height and width are stored as properties without resizing any row or
    // column, so sizes loaded for single rows are not overwritten.
    g->SetFixedRowHeight(40);
    g->SetFixedColWidth(90);
    g->EndLoading();
    EXPECT_EQ(g->RequestedFixedRows, 2);
    EXPECT_EQ(g->FixedRowHeight(), 40);
    EXPECT_EQ(g->RowHeights(0), g->DefaultRowHeight());
    EXPECT_NE(g->ColWidths(0), 90);
}

TEST(PlusGridDimensions, FixedRowHeightAndColumnWidth)
{
    GridFixture f;
    auto* g = f.grid;
    g->SetFixedRows(2);
    g->SetFixedCols(1);
    // Row 5 gets a height of its own to show which calls reach beyond the two fixed rows.
    g->SetRowHeights(5, 50);
    g->SetFixedRowHeight(30); // only the fixed rows
    EXPECT_EQ(g->RowHeights(0), 30);
    EXPECT_EQ(g->RowHeights(1), 30);
    EXPECT_EQ(g->RowHeights(2), 22);
    EXPECT_EQ(g->RowHeights(5), 50);
    // Setting the default height resets all rows, so row 5 loses its 50 as well.
    g->SetFixedRowHeight(22); // the default: every row takes it
    EXPECT_EQ(g->RowHeights(0), 22);
    EXPECT_EQ(g->RowHeights(5), 22);

    g->SetFixedColWidth(80);
    EXPECT_EQ(g->FixedColWidth(), 80);
    EXPECT_EQ(g->ColWidths(1), g->DefaultColWidth());
    // Widths do not follow the rule for heights: asking for the default is ignored, and the 80
    // stays.
    g->SetFixedColWidth(g->DefaultColWidth()); // does nothing, even after a resize
    EXPECT_EQ(g->FixedColWidth(), 80);

    g->SetFixedFooters(2);
    g->SetFixedRightCols(1);
    EXPECT_EQ(g->FixedFooters(), 2);
    EXPECT_EQ(g->FixedRightCols(), 1);

    // The flag has to be replaced at each change, not combined: adding 8 to the earlier 4 would
    // give 12, and vtaTop at the end would not come back to 0.
    const std::pair<TVAlignment, int> flags[] = {{vtaCenter, 4}, {vtaBottom, 8}, {vtaTop, 0}};
    for (const auto& [alignment, flag] : flags) {
        g->SetVAlignment(alignment);
        EXPECT_EQ(g->VAlignment(), alignment);
        EXPECT_EQ(g->VAlignFlags, flag);
    }
    g->SetWordWrap(false);
    EXPECT_FALSE(g->WordWrap);
}

TEST(PlusGridLooks, ChangedValuesRepaintAndTheSameValueDoesNot)
{
    GridFixture f;
    f.form.SetClientWidth(500);
    f.form.SetClientHeight(300);
    // The form must be visible and its first paint done, otherwise no change could lead to a
    // recorded paint.
    f.form.Show();
    QApplication::processEvents();
    auto* g = f.grid;
    int paints = 0;
    g->ControlHost()->PaintRecorder = nullptr;
    // Runs a change and tells whether it painted anything. Events are processed first, so paints
    // still pending from earlier steps are not counted, and again after the change, since repaints
    // wait in the event queue.
    auto repainted = [&](const std::function<void()>& change) {
        QApplication::processEvents();
        TGdiRecorder log;
        g->ControlHost()->PaintRecorder = &log;
        change();
        QApplication::processEvents();
        // The recorder is local to the lambda, so the host's pointer to it is cleared before it
        // goes out of scope.
        g->ControlHost()->PaintRecorder = nullptr;
        paints = int(log.Records.size());
        return paints > 0;
    };
    EXPECT_FALSE(repainted([&] { g->SetSelectionColor(g->SelectionColor()); }));
    EXPECT_TRUE(repainted([&] { g->SetSelectionColor(clRed); }));
    EXPECT_EQ(g->SelectionColor(), clRed);
    EXPECT_TRUE(repainted([&] { g->SetVAlignment(g->VAlignment()); })); // always repaints
    // A count above 0 holds repaints back, so even a real change of alignment paints nothing.
    g->UpdateCount = 1;
    EXPECT_FALSE(repainted([&] { g->SetVAlignment(vtaCenter); }));
    // Writing the field directly releases the hold without asking for a repaint; the next check
    // confirms that none was left waiting.
    g->UpdateCount = 0;
    // ShowSelection is already true, so this repeats the current value; the call after it is the
    // real change.
    EXPECT_FALSE(repainted([&] { g->SetShowSelection(true); }));
    EXPECT_TRUE(repainted([&] { g->SetShowSelection(false); }));
    EXPECT_FALSE(g->ShowSelection);
}
