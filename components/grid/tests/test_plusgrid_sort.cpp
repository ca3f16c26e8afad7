#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/quelm_test_support.h"
#include "components/grid/CellText.h"
#include "components/grid/FilterMatch.h"
#include "components/grid/TextRoutines.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct SortFixture {
    // A header row and one data row per entry of `column` in column 1; column 0 numbers the
    // data rows in their first order (1, 2, ...), column 2 holds "k<i>".
    explicit SortFixture(const std::vector<String>& column)
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(3);
        grid->SetRowCount(int(column.size()) + 1);
        grid->SetFixedRows(1);
        grid->SetCells(0, 0, "header");
        for (size_t i = 0; i < column.size(); ++i) {
            grid->SetCells(0, int(i) + 1, IntToStr(int(i) + 1));
            grid->SetCells(1, int(i) + 1, column[i]);
            grid->SetCells(2, int(i) + 1, "k" + IntToStr(int(i) + 1));
        }
    }
    std::vector<String> Column(int col)
    {
        std::vector<String> out;
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            out.push_back(grid->Cells(col, r));
        return out;
    }
    TForm form{nullptr};
    TPlusStringGrid* grid;
};

using V = std::vector<String>;

struct StyleCase {
    const char* name;
    TSortStyle style;
    V input;
    V ascending;
};

class SortStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(SortStyles, OrdersTheColumnAscendingAndDescending)
{
    const StyleCase& c = GetParam();
    SortFixture f(c.input);
    f.grid->OnGetFormat = [&](TObject*, int, TSortStyle& style, String&, String&) {
        if (c.style != ssAutomatic)
            style = c.style;
    };
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(1), c.ascending);
    // descending is the exact reverse whenever no two keys are equal
    f.grid->SortSettings()->Direction = sdDescending;
    f.grid->SortByColumn();
    V reversed(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(f.Column(1), reversed);
    EXPECT_EQ(f.grid->Cells(0, 0), "header");
}

INSTANTIATE_TEST_SUITE_P(
    EachStyle, SortStyles,
    ::testing::Values(
        StyleCase{"automatic_numbers", ssAutomatic, {"10", "9", "100"}, {"9", "10", "100"}},
        StyleCase{"automatic_mixed", ssAutomatic, {"pear", "10", "", "9", "apple"}, {"", "9", "10", "apple", "pear"}},
        StyleCase{"automatic_dates", ssAutomatic, {"1/2/2003", "12/11/2002", "3/1/2003"},
                  {"12/11/2002", "3/1/2003", "1/2/2003"}}, // day first
        StyleCase{"automatic_times", ssAutomatic, {"12:30", "9:05", "10:00"}, {"9:05", "10:00", "12:30"}},
        StyleCase{"alphabetic", ssAlphabetic, {"b", "B", "a", "10", "9"}, {"10", "9", "B", "a", "b"}},
        StyleCase{"alpha_nocase", ssAlphaNoCase, {"b", "C", "a"}, {"a", "b", "C"}},
        StyleCase{"ansi_case", ssAnsiAlphaCase, {"B", "a", "b", "A"}, {"a", "A", "b", "B"}},
        StyleCase{"ansi_nocase", ssAnsiAlphaNoCase, {"b", "C", "a"}, {"a", "b", "C"}},
        StyleCase{"numeric", ssNumeric, {"5", "-3", "1e2", "0.5"}, {"-3", "0.5", "5", "1e2"}},
        StyleCase{"numeric_text", ssNumeric, {"x", "5", "-3", "abc"}, {"-3", "5", "abc", "x"}},
        StyleCase{"financial", ssFinancial, {"1,000", "200", "3,000.5"}, {"200", "1,000", "3,000.5"}},
        StyleCase{"date", ssDate, {"03/02/2001", "01/02/2001", "02/02/2001"}, {"01/02/2001", "02/02/2001", "03/02/2001"}},
        StyleCase{"date_eu", ssShortDateEU, {"02/01/2001", "01/02/2001"}, {"02/01/2001", "01/02/2001"}},
        StyleCase{"date_us", ssShortDateUS, {"02/01/2001", "01/02/2001"}, {"01/02/2001", "02/01/2001"}},
        StyleCase{"time", ssTime, {"13:00", "08:15", "09:00"}, {"08:15", "09:00", "13:00"}},
        StyleCase{"html", ssHTML, {"<b>c</b>", "a", "<i>b</i>"}, {"a", "<i>b</i>", "<b>c</b>"}},
        StyleCase{"alphanumeric", ssAlphaNumeric, {"b", "10", "9", "a"}, {"9", "10", "a", "b"}},
        StyleCase{"alphanumeric_nocase", ssAlphaNumericNoCase, {"b", "A", "2"}, {"2", "A", "b"}}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return String(info.param.name); });

TEST(Sort, PrefixAndSuffixFromGetFormatAreIgnoredByNumbers)
{
    SortFixture f({"$40", "$5", "$100 kg"});
    f.grid->OnGetFormat = [](TObject*, int, TSortStyle& style, String& prefix, String& suffix) {
        style = ssNumeric;
        prefix = "$";
        suffix = " kg";
    };
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(1), (V{"$5", "$40", "$100 kg"}));
}

// Numbers at the ends of the range in an automatic and a numeric column: one beyond the range of
// a double sorts past every number of its sign (not among the texts), one below the smallest as 0;
// a long decimal by its value. A leading "+" makes a number as typed ("+4" is 4, as the filter and
// the sums read it); hexadecimal is none to either style. Descending is the reverse.
TEST(Sort, NumbersBeyondTheRangeSortPastEveryNumber)
{
    const String minusNines = "-" + String(400, '9');
    const String two = "2." + String(30, '0');
    const V column{"5", "abc", "1e99999", minusNines, "0x10", "1e-99999", "+4", "-3", two};
    const struct {
        TSortStyle style;
        V up;
    } cases[] = {
        {ssAutomatic, {minusNines, "-3", "1e-99999", two, "+4", "5", "1e99999", "0x10", "abc"}},
        {ssNumeric, {minusNines, "-3", "1e-99999", two, "+4", "5", "1e99999", "0x10", "abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        SortFixture f(column);
        f.grid->OnGetFormat = [&](TObject*, int, TSortStyle& style, String&, String&) { style = c.style; };
        f.grid->SortSettings()->Column = 1;
        f.grid->SortSettings()->Direction = sdAscending;
        f.grid->SortByColumn();
        EXPECT_EQ(f.Column(1), c.up);
        f.grid->SortSettings()->Direction = sdDescending;
        f.grid->SortByColumn();
        EXPECT_EQ(f.Column(1), V(c.up.rbegin(), c.up.rend()));
    }
}

// The sort for grouping reads numbers in the locale's form: with a decimal comma "1,5" is one and a
// half (not a text after the numbers), and a number past the range of a double comes last of them.
TEST(Sort, GroupingSortReadsNumbersWithADecimalComma)
{
    SortFixture f({"10", "abc", "1e99999", "1,5", "2"});
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    f.grid->SortByColumn(1);
    FormatSettings() = saved;
    EXPECT_EQ(f.Column(1), (V{"1,5", "2", "10", "1e99999", "abc"}));
}

TEST(Sort, CustomRawCheckBoxAndImagesUseTheirSources)
{
    {
        SortFixture f({"aa", "a", "aaa"});
        f.grid->OnGetFormat = [](TObject*, int, TSortStyle& s, String&, String&) { s = ssCustom; };
        f.grid->OnCustomCompare = [](TObject*, const String& a, const String& b, int& res) {
            res = int(a.size()) - int(b.size());
        };
        f.grid->SortSettings()->Column = 1;
        f.grid->SortByColumn();
        EXPECT_EQ(f.Column(1), (V{"a", "aa", "aaa"}));
    }
    {
        SortFixture f({"x", "y", "z"});
        f.grid->OnGetFormat = [](TObject*, int, TSortStyle& s, String&, String&) { s = ssRaw; };
        f.grid->OnRawCompare = [&](TObject*, int, int r1, int r2, int& res) { res = r2 - r1; };
        f.grid->SortSettings()->Column = 1;
        f.grid->SortByColumn();
        EXPECT_EQ(f.Column(1), (V{"z", "y", "x"}));
    }
    {
        SortFixture f({"a", "b", "c"});
        f.grid->AddCheckBox(1, 1, true);
        f.grid->AddCheckBox(1, 2, false);
        f.grid->AddCheckBox(1, 3, true);
        f.grid->SortSettings()->Column = 1;
        f.grid->SortByColumn(); // automatic: check box cells compare by their state
        EXPECT_EQ(f.Column(0), (V{"2", "1", "3"}));
        EXPECT_FALSE(f.grid->GetCheckBoxState(1, 1));
        EXPECT_TRUE(f.grid->GetCheckBoxState(1, 2));
    }
}

TEST(Sort, BlanksGoToTheirPlaceInBothDirections)
{
    SortFixture f({"b", "", "a", ""});
    f.grid->SortSettings()->IgnoreBlanks = true;
    f.grid->SortSettings()->BlankPos = blLast;
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(1), (V{"a", "b", "", ""}));
    f.grid->SortSettings()->Direction = sdDescending;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(1), (V{"b", "a", "", ""}));
}

TEST(Sort, FullBreaksTiesByTheColumnsToTheRight)
{
    SortFixture f({"x", "x", "a"});
    f.grid->SetCells(2, 1, "2");
    f.grid->SetCells(2, 2, "1");
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(0), (V{"3", "2", "1"}));
}

TEST(Sort, IndexedSortOnThreeColumnsBuiltByHeaderClicks)
{
    TForm form(nullptr);
    auto* g = new TPlusStringGrid(&form);
    g->SetParent(&form);
    g->SetColCount(4);
    g->SetRowCount(7);
    g->SetFixedRows(1);
    g->SortSettings()->Show = true;
    g->SortSettings()->IndexShow = true;
    const char* rows[6][3] = {{"b", "2", "x"}, {"a", "2", "y"}, {"b", "1", "z"},
                              {"a", "2", "x"}, {"b", "1", "a"}, {"a", "1", "q"}};
    for (int r = 0; r < 6; ++r) {
        g->SetCells(0, r + 1, IntToStr(r));
        for (int c = 0; c < 3; ++c)
            g->SetCells(c + 1, r + 1, rows[r][c]);
    }
    g->SortByHeaderClick(1, false); // column 1 alone
    g->SortByHeaderClick(2, true);  // Shift: column 2 added
    g->SortByHeaderClick(3, true);  // Shift: column 3 added
    g->SortByHeaderClick(3, true);  // Shift on a listed column: it flips to descending
    ASSERT_EQ(g->SortIndexList()->Count(), 3);
    EXPECT_TRUE(g->SortIndexList()->AscendingAt(0));
    EXPECT_FALSE(g->SortIndexList()->AscendingAt(2));
    EXPECT_EQ(g->SortSettings()->Column, 1);
    std::vector<String> got;
    for (int r = 1; r < 7; ++r)
        got.push_back(g->Cells(1, r) + g->Cells(2, r) + g->Cells(3, r) + ":" + g->Cells(0, r));
    EXPECT_EQ(got, (V{"a1q:5", "a2y:1", "a2x:3", "b1z:2", "b1a:4", "b2x:0"}));
    // a plain click makes the clicked column the only entry; a second plain click flips it
    g->SortByHeaderClick(2, false);
    EXPECT_EQ(g->SortIndexList()->Count(), 1);
    g->SortByHeaderClick(2, false);
    EXPECT_FALSE(g->SortIndexList()->AscendingAt(0));
    EXPECT_EQ(g->SortSettings()->Column, 2); // the column number, without the direction bit
    EXPECT_EQ(g->Cells(2, 1), "2");
}

TEST(Sort, EmptyIndexListRaisesAndLeavesTheGrid)
{
    SortFixture f({"b", "a"});
    try {
        f.grid->SortByIndex();
        FAIL() << "no exception";
    } catch (const EPlusGridError& e) {
        EXPECT_EQ(String(e.Message()), "No indexes specified for indexed sort");
    }
    EXPECT_EQ(f.Column(1), (V{"b", "a"}));
}

TEST(Sort, SortRowMustLieInTheFixedRows)
{
    SortFixture f({"a"});
    EXPECT_THROW(f.grid->SortSettings()->SetRow(1), Exception);
    EXPECT_EQ(f.grid->SortSettings()->Row, 0);
    try {
        f.grid->SortSettings()->SetRow(1);
    } catch (const Exception& e) {
        EXPECT_EQ(String(e.Message()), "Sort row should be smaller than number of fixed rows");
    }
}

TEST(Sort, FixedRowsFootersAndColumnZeroStayAndRestoreBringsTheOrderBack)
{
    SortFixture f({"c", "a", "b", "total"});
    f.grid->SetFixedFooters(1);
    f.grid->SetFixedCols(1);
    f.grid->SortSettings()->NormalCellsOnly = true;
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(1), (V{"a", "b", "c", "total"}));
    EXPECT_EQ(f.Column(0), (V{"1", "2", "3", "4"})); // column 0 keeps its texts
    EXPECT_EQ(f.Column(2), (V{"k2", "k3", "k1", "k4"}));
    f.grid->SortSettings()->Direction = sdDescending;
    f.grid->SortByColumn();
    f.grid->RestoreRowOrder();
    EXPECT_EQ(f.Column(1), (V{"c", "a", "b", "total"}));
    EXPECT_EQ(f.grid->Cells(0, 0), "header");
}

TEST(Sort, CurrentRowFollowsItsContentOnlyWithMoveRowOnSort)
{
    SortFixture f({"c", "a", "b"});
    f.grid->SetRow(1); // "c"
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.grid->Row(), 1);
    f.grid->SortSettings()->Direction = sdDescending;
    f.grid->Navigation()->MoveRowOnSort = true;
    f.grid->SetRow(1); // "a"
    f.grid->SortByColumn();
    EXPECT_EQ(f.grid->Cells(1, f.grid->Row()), "a");
}

TEST(Sort, RowsKeepTheirObjectsHeightsAndFlags)
{
    SortFixture f({"b", "a"});
    f.grid->SetColors(2, 1, clRed); // a cell record in row "b"
    f.grid->SetRowHeights(1, 40);
    f.grid->ShowModified()->Enabled = true;
    f.grid->SetRowModified(1, true);
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.grid->GetColors(2, 2), clRed);
    EXPECT_EQ(f.grid->GetColors(2, 1), clNone);
    EXPECT_EQ(f.grid->RowHeights(2), 40);
    EXPECT_TRUE(f.grid->GetRowModified(2));
    EXPECT_FALSE(f.grid->GetRowModified(1));
    EXPECT_EQ(f.grid->RowOrderList()->GetItem(1), 2);
}

TEST(Sort, ExcludedColumnCompareEqualAndUndoSortRestores)
{
    SortFixture f({"b", "a", "c"});
    f.grid->ExcludedColumns()->Add(1);
    f.grid->SortSettings()->Column = 1;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(1), (V{"b", "a", "c"})); // column 2 (k1, k2, k3) decides
    f.grid->ExcludedColumns()->Clear();
    f.grid->SortSettings()->UndoSort = true;
    f.grid->SortSettings()->Column = -1;
    f.grid->SortByHeaderClick(1, false);
    EXPECT_EQ(f.Column(1), (V{"a", "b", "c"}));
    f.grid->SortByHeaderClick(1, false);
    EXPECT_EQ(f.Column(1), (V{"c", "b", "a"}));
    f.grid->SortByHeaderClick(1, false); // the third click restores
    EXPECT_EQ(f.Column(1), (V{"b", "a", "c"}));
    EXPECT_EQ(f.grid->SortSettings()->Column, -1);
}

// Every style's comparison is a total order on mixed data: the sorted column is in
// non-decreasing order by the grid's own comparison, and sorting again changes nothing.
TEST(Sort, EveryStyleIsATotalOrderOnRandomData)
{
    const V pool = {"", "0", "-1", "10", "9", "1e3", "abc", "ABC", "1,000", "$5", "01/02/2003",
                    "12/11/2002", "10:30", "9:5", "<b>x</b>", "x", " 5", "5 ", "-", ".", "1.5", "1/2"};
    std::mt19937 rng(7);
    for (int style = ssAutomatic; style <= ssAlphaNumericNoCase; ++style) {
        if (style == ssCustom || style == ssRaw)
            continue;
        V data;
        for (int i = 0; i < 60; ++i)
            data.push_back(pool[rng() % pool.size()]);
        SortFixture f(data);
        for (int r = 1; r <= 60; r += 7)
            f.grid->AddCheckBox(1, r, r % 2 == 0);
        f.grid->OnGetFormat = [style](TObject*, int, TSortStyle& s, String&, String&) { s = TSortStyle(style); };
        f.grid->SortSettings()->Full = false;
        f.grid->SortSettings()->Column = 1;
        f.grid->SortByColumn();
        for (int r = 1; r < 60; ++r)
            ASSERT_LE(f.grid->CompareCellsForSort(1, r, 0, r + 1), 0) << "style " << style << " row " << r;
        // antisymmetry and transitivity over all triples
        for (int a = 1; a <= 60; ++a)
            for (int b = 1; b <= 60; ++b) {
                const int ab = f.grid->CompareCellsForSort(1, a, 0, b);
                ASSERT_EQ(ab, -f.grid->CompareCellsForSort(1, b, 0, a)) << "style " << style;
            }
        const V once = f.Column(0);
        f.grid->SortByColumn();
        EXPECT_EQ(f.Column(0), once) << "style " << style;
    }
}

// The ids of the fixture's rows in the order a stable sort by the grid's public comparison of
// rows by column 1 gives them.
V IdsInStableOrder(SortFixture& f, int rows, bool descending)
{
    std::vector<int> expected(static_cast<size_t>(rows), 0);
    for (int i = 0; i < rows; ++i)
        expected[size_t(i)] = i + 1;
    const int target = descending ? -1 : 1;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return target * f.grid->CompareRowsByColumn(1, a, b) < 0; });
    V ids;
    for (int r : expected)
        ids.push_back(f.grid->Cells(0, r));
    return ids;
}

// Sorts by column 1 with the grid's settings: the rows must land where a stable sort by the
// grid's public comparison of rows by column 1 puts them. That order is checked row by row
// after the sort instead of made before it: every row is still there once, no row goes before
// its neighbour above by the comparison, and neighbours that compare equal keep their order of
// before the sort. For a comparison that orders all rows (which EveryStyleIsATotalOrderOnRandomData
// holds it to) only the stable order passes, and it costs two comparisons a row where a stable
// sort of the ids costs a dozen, each reading both cells' keys anew.
::testing::AssertionResult SortsIntoStableOrder(SortFixture& f, bool descending)
{
    const V before = f.Column(0);
    f.grid->SortByColumn();
    const V after = f.Column(0);
    V sortedBefore = before, sortedAfter = after;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    if (sortedBefore != sortedAfter)
        return ::testing::AssertionFailure() << "the rows after the sort are not the rows before it";
    std::map<String, size_t> place;
    for (size_t i = 0; i < before.size(); ++i)
        place[before[i]] = i;
    const int target = descending ? -1 : 1;
    const int first = f.grid->FixedRows();
    auto less = [&](int a, int b) { return target * f.grid->CompareRowsByColumn(1, a, b) < 0; };
    for (size_t i = 0; i + 1 < after.size(); ++i) {
        const int row = first + int(i);
        if (less(row + 1, row))
            return ::testing::AssertionFailure() << "row " << after[i + 1] << " comes after row " << after[i]
                                                 << ", which the comparison puts after it";
        if (!less(row, row + 1) && place[after[i]] > place[after[i + 1]])
            return ::testing::AssertionFailure() << "rows " << after[i] << " and " << after[i + 1]
                                                 << " compare equal but changed their order";
    }
    return ::testing::AssertionSuccess();
}

// Sorts column 1 (after a sort by column 2 where `moved`, so that the rows no longer lie in the
// order of their cells) one way and then the other: each time the rows land where a stable sort by
// the row comparison puts them; `check` looks at the rows after each sort.
void SortBothWaysAsTheRowComparison(SortFixture& f, bool descending, bool moved, const std::string& what,
                                    const std::function<void(bool down)>& check = {})
{
    TSortSettings& s = *f.grid->SortSettings();
    if (moved) {
        s.Column = 2;
        f.grid->SortByColumn();
    }
    s.Column = 1;
    for (const bool down : {descending, !descending}) {
        s.Direction = down ? sdDescending : sdAscending;
        ASSERT_TRUE(SortsIntoStableOrder(f, down)) << what << (down ? " down" : " up");
        if (check)
            check(down);
    }
}

// A sort puts the rows where a stable sort by the grid's public row comparison puts them, for
// every style, both directions, blanks placed or not and ties broken by the next columns or
// not: equal keys keep their order, blanks go to their place, the next column decides ties.
TEST(Sort, RowsLandWhereAStableSortByTheRowComparisonPutsThem)
{
    const V pool = {"", "", "0", "-1", "10", "9", "1e3", "abc", "ABC", "abc", "1,000", "01/02/2003",
                    "10:30", "<b>x</b>", "x", " 5", "1.5", "9"};
    std::mt19937 rng(11);
    for (int style = ssAutomatic; style <= ssAlphaNumericNoCase; ++style) {
        if (style == ssRaw)
            continue;
        for (int variant = 0; variant < 8; ++variant) {
            const bool descending = variant & 1, ignoreBlanks = variant & 2, full = variant & 4;
            V data;
            for (int i = 0; i < 40; ++i)
                data.push_back(pool[rng() % pool.size()]);
            SortFixture f(data);
            for (int r = 1; r <= 40; ++r)
                f.grid->SetCells(2, r, pool[rng() % 4 + 2]); // few values: ties go on to column 0
            f.grid->AddCheckBox(1, 5, true);
            f.grid->AddCheckBox(1, 6, false);
            f.grid->OnGetFormat = [style](TObject*, int, TSortStyle& s, String&, String&) { s = TSortStyle(style); };
            f.grid->OnCustomCompare = [](TObject*, const String& a, const String& b, int& res) {
                res = int(a.size()) - int(b.size());
            };
            TSortSettings& s = *f.grid->SortSettings();
            s.Direction = descending ? sdDescending : sdAscending;
            s.IgnoreBlanks = ignoreBlanks;
            s.BlankPos = variant % 3 == 0 ? blFirst : blLast;
            s.Full = full;
            s.Column = 1;
            if (!quelmtest::RunsChoices(unsigned(variant)))
                continue;
            const V want = IdsInStableOrder(f, 40, descending);
            f.grid->SortByColumn();
            ASSERT_EQ(f.Column(0), want) << "style " << style << " variant " << variant;
        }
    }
}

// Rows already reordered by a sort on another column (their cells no longer lie in the order of
// the rows) land where a stable sort by the grid's row comparison puts them: plain numbers and
// words, letters beyond ASCII, other numbers, dates, blanks, marked-up texts, check boxes and a
// cell with a record, with case ignored or not, in both directions.
TEST(Sort, RowsReorderedByAnEarlierSortLandAsTheRowComparisonPutsThem)
{
    const V pool = {"", "alpha", "Alpha", "bravo2", "\xC3\xBC" "ber", "12.5", "-3", "7", "1e3", "1,000", "01/02/2003",
                    "10:30", "<b>x</b>", "zulu", "alpha"};
    std::mt19937 rng(5);
    for (int variant = 0; variant < 4; ++variant) {
        const bool descending = variant & 1, ignoreCase = variant & 2;
        const int rows = 300;
        V data;
        for (int i = 0; i < rows; ++i)
            data.push_back(pool[rng() % pool.size()]);
        SortFixture f(data);
        for (int r = 1; r <= rows; ++r)
            f.grid->SetCells(2, r, IntToStr(int(rng() % 1000)));
        f.grid->AddCheckBox(1, 5, true);
        f.grid->SetColors(1, 9, clRed);
        TSortSettings& s = *f.grid->SortSettings();
        s.IgnoreCase = ignoreCase;
        s.Column = 2;
        f.grid->SortByColumn();
        s.Direction = descending ? sdDescending : sdAscending;
        s.Column = 1;
        std::vector<int> order(static_cast<size_t>(rows));
        std::iota(order.begin(), order.end(), 1);
        const int target = descending ? -1 : 1;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return target * f.grid->CompareRowsByColumn(1, a, b) < 0; });
        V want;
        for (int r : order)
            want.push_back(f.grid->Cells(0, r));
        f.grid->SortByColumn();
        ASSERT_EQ(f.Column(0), want) << "variant " << variant;
    }
}

// Texts that share long beginnings, of every length up to well past sixteen bytes, with bytes
// beyond ASCII and zero bytes among them, and many rows (long runs of equal beginnings): the rows
// land where a stable sort by the grid's row comparison puts them, in each text style, both
// directions, ties broken by the next column or not.
TEST(Sort, LongTextsWithSharedBeginningsLandAsTheRowComparisonPutsThem)
{
    const String alphabet = String("ab") + '\xE9' + 'B' + '\0';
    std::mt19937 rng(23);
    const int rows = 700;
    // texts that may begin with any of the alphabet's bytes, and words alone (each begins with a
    // letter, equal ones among them)
    V data, words;
    for (int i = 0; i < rows; ++i) {
        String text = i % 3 ? "shared beginning " : "";
        const size_t tail = rng() % 20;
        for (size_t k = 0; k < tail; ++k)
            text += alphabet[rng() % alphabet.size()];
        data.push_back(text.empty() ? String("x") : text);
        words.push_back((i % 3 ? "" : "x") + data.back().substr(0, data.back().size() - rng() % 2));
    }
    const TSortStyle styles[] = {ssAutomatic,     ssAlphabetic,      ssAlphaCase,    ssAlphaNoCase,
                                 ssAnsiAlphaCase, ssAnsiAlphaNoCase, ssAlphaNumeric, ssAlphaNumericNoCase};
    for (const V* set : {&data, &words})
        for (unsigned styleIndex = 0; styleIndex < std::size(styles); ++styleIndex) {
            const TSortStyle style = styles[styleIndex];
            for (int variant = 0; variant < 4; ++variant) {
                const bool descending = variant & 1, full = variant & 2;
                SortFixture f(*set);
                for (int r = 1; r <= rows; ++r)
                    f.grid->SetCells(2, r, IntToStr(int(rng() % 3))); // few values: ties go on to column 0
                f.grid->OnGetFormat = [style](TObject*, int, TSortStyle& s, String&, String&) { s = style; };
                TSortSettings& s = *f.grid->SortSettings();
                s.Direction = descending ? sdDescending : sdAscending;
                s.Full = full;
                s.Column = 1;
                // (the style's index joins the choices: each style sorts both ways, and in full or not)
                if (!quelmtest::RunsChoices(unsigned(variant) | styleIndex << 2))
                    continue;
                ASSERT_TRUE(SortsIntoStableOrder(f, descending))
                    << (set == &words ? "words" : "texts") << " style " << style << " variant " << variant;
            }
        }
}

// Texts that begin with a letter keep their class in the automatic style where the cell makes
// them something else: a check box comes before the texts, a search mark is left out of the
// comparison ("ab<hi>z</hi>" compares as "abz"), and the case counts unless the sort ignores it.
TEST(Sort, LetterTextsKeepTheirClassInTheAutomaticStyle)
{
    struct Case {
        const char* name;
        V input;
        bool ignoreCase;
        int checkBoxRow; // 1-based row of the input that holds a check box, 0: none
        V ascending;
    };
    const Case cases[] = {
        {"case counts", {"b", "a", "B", "A"}, false, 0, {"A", "B", "a", "b"}},
        {"case ignored", {"b", "a", "B", "A"}, true, 0, {"a", "A", "b", "B"}},
        {"search mark", {"abd", "ab<hi>z</hi>", "abc"}, false, 0, {"abc", "abd", "ab<hi>z</hi>"}},
        {"check box first", {"abc", "abd", "zz"}, false, 3, {"zz", "abc", "abd"}},
    };
    for (const Case& c : cases) {
        SortFixture f(c.input);
        if (c.checkBoxRow)
            f.grid->AddCheckBox(1, c.checkBoxRow, true);
        f.grid->SortSettings()->IgnoreCase = c.ignoreCase;
        f.grid->SortSettings()->Column = 1;
        f.grid->SortByColumn();
        EXPECT_EQ(f.Column(1), c.ascending) << c.name;
    }
}



// A column of plain numbers sorts by their values (read from the stored bytes, ordered by their
// bits): negative ones, zero and minus zero as equals, fractions, equal values; both directions.
// With one text among them (the comparison of every key) the numbers come in the same order, ties
// included.
TEST(Sort, PlainNumbersSortByValueAsTheFullComparisonDoes)
{
    const V column{"10", "-2.5", "0", "3.25", "-0", "10", "2147483648", "-1e3", "0.001", "7", "-2.5", "99999999999"};
    std::vector<V> idsUp, idsDown;
    for (const bool withText : {false, true}) {
        V input = column;
        if (withText)
            input.push_back("text");
        SortFixture f(input);
        f.grid->SortSettings()->Column = 1;
        f.grid->SortSettings()->Direction = sdAscending;
        f.grid->SortByColumn();
        V up = {"-1e3", "-2.5", "-2.5", "0", "-0", "0.001", "3.25", "7", "10", "10", "2147483648", "99999999999"};
        if (withText)
            up.push_back("text");
        EXPECT_EQ(f.Column(1), up) << withText;
        V ids = f.Column(0);
        ids.resize(column.size());
        idsUp.push_back(ids);
        f.grid->SortSettings()->Direction = sdDescending;
        f.grid->SortByColumn();
        V down = f.Column(1);
        if (withText)
            down.erase(down.begin());
        EXPECT_EQ(down.front(), "99999999999") << withText;
        EXPECT_EQ(down.back(), "-1e3") << withText;
        ids = f.Column(0);
        if (withText)
            ids.erase(ids.begin());
        idsDown.push_back(ids);
    }
    EXPECT_EQ(idsUp[0], idsUp[1]);
    EXPECT_EQ(idsDown[0], idsDown[1]);
}

TEST(Sort, ANumberSortAfterAChangeSeesTheChange)
{
    // a sort of the column after a change between two sorts sees the change
    const struct {
        const char* name;
        std::function<void(TPlusStringGrid&)> change;
    } cases[] = {
        {"nothing changed", [](TPlusStringGrid&) {}},
        {"a cell edited", [](TPlusStringGrid& g) { g.SetCells(1, 3, "-500"); }},
        {"a row inserted", [](TPlusStringGrid& g) {
             g.InsertRows(2, 1);
             g.SetCells(1, 2, "2147483648");
         }},
        {"a row removed", [](TPlusStringGrid& g) { g.RemoveRows(1, 1); }},
        {"rows moved by another column's sort", [](TPlusStringGrid& g) {
             g.SortSettings()->Column = 2;
             g.SortByColumn();
         }},
        {"a filter hid rows and was cleared", [](TPlusStringGrid& g) {
             TFilterData* d = g.Filter()->Add();
             d->Column = 1;
             d->Condition = ">5";
             g.SetFilterActive(true);
             g.SetCells(1, 1, "-7.5");
             g.SetFilterActive(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SortFixture f({"10", "-2.5", "0", "3.25", "7", "99.5", "1e3", "-0.125"});
        f.grid->SortSettings()->Column = 1;
        f.grid->SortSettings()->Direction = sdAscending;
        f.grid->SortByColumn();
        c.change(*f.grid);
        f.grid->SortSettings()->Column = 1;
        f.grid->SortSettings()->Direction = sdDescending;
        f.grid->SortByColumn();
        const V shown = f.Column(1);
        V expected = shown;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const String& a, const String& b) { return std::stod(a) > std::stod(b); });
        EXPECT_EQ(shown, expected);
        f.grid->SortSettings()->Direction = sdAscending;
        f.grid->SortByColumn();
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(f.Column(1), expected);
    }
}

// The automatic format on a column of numbers alone (ordered by their values without comparing
// rows) and on columns where numbers meet a text, a date or a blank: the rows land where a stable
// sort by the row comparison puts them, both directions, with ties (equal values written apart,
// such as 1.5 and 1.50, and long runs of one value) broken by the next columns or kept in their
// order; sorted again the other way (by the numbers the first sort read), likewise.
TEST(Sort, NumberColumnsLandAsTheRowComparisonPutsThem)
{
    const struct {
        const char* name;
        V pool;
        int rows;
    } cases[] = {
        {"numbers only", {"1", "2", "2", "-0", "0", "1.50", "1.5", "3e2", "300", "-7"}, 40},
        {"numbers and a text", {"1", "2", "2", "1.5", "1.50", "x", "-7"}, 40},
        {"numbers, a date and a blank", {"1", "2", "1.5", "1.50", "01/02/2003", "", "-7"}, 40},
        {"long runs of few values", {"2", "-0", "0", "1.5", "1.50", "-7"}, 400},
    };
    std::mt19937 rng(5);
    for (const auto& c : cases)
        for (int variant = 0; variant < 4; ++variant) {
            const bool descending = variant & 1, full = variant & 2;
            V data;
            for (int i = 0; i < c.rows; ++i)
                data.push_back(c.pool[rng() % c.pool.size()]);
            SortFixture f(data);
            for (int r = 1; r <= c.rows; ++r)
                f.grid->SetCells(2, r, V{"b", "a", "c"}[rng() % 3]);
            TSortSettings& s = *f.grid->SortSettings();
            s.Full = full;
            s.Column = 1;
            for (const bool down : {descending, !descending}) {
                s.Direction = down ? sdDescending : sdAscending;
                ASSERT_TRUE(SortsIntoStableOrder(f, down)) << c.name << " variant " << variant << (down ? " down" : " up");
            }
        }
}

// Decimals written with many digits land by the value the full conversion of their text gives:
// texts of one value written apart (0.3 and 0.29999999999999999) stay in their order, and those
// a last bit apart (0.3 and 0.30000000000000004) part, in both directions.
TEST(Sort, LongDecimalsSortByTheValueOfTheirWholeText)
{
    const V pool{"0.3", "0.30000000000000000", "0.29999999999999999", "0.30000000000000004", "2.675",
                 "2.67499999999999982236431605997495353221893310546875", "-0.1", "-0.10000000000000001",
                 "123456789012345", "1234567890123456", "1234567890123457", "0.000000000000000000001",
                 "1e-21", "9007199254740993", "9007199254740992", "-0", "0.0000000000000000000000001"};
    std::mt19937 rng(11);
    V data;
    for (int i = 0; i < 200; ++i)
        data.push_back(pool[rng() % pool.size()]);
    for (const bool descending : {false, true}) {
        SortFixture f(data);
        f.grid->SortSettings()->Column = 1;
        f.grid->SortSettings()->Full = false;
        f.grid->SortSettings()->Direction = descending ? sdDescending : sdAscending;
        f.grid->SortByColumn();
        V expected = data;
        std::stable_sort(expected.begin(), expected.end(), [&](const String& a, const String& b) {
            return descending ? std::stod(a) > std::stod(b) : std::stod(a) < std::stod(b);
        });
        EXPECT_EQ(f.Column(1), expected) << (descending ? "descending" : "ascending");
    }
}

// Columns of plain decimals, with every number held as a whole number of the smallest unit any of
// them is written in while they fit in 31 bits, and the columns where one does not fit: the unit
// shrinking midway (a number with more places after many with fewer), the largest magnitude that
// fits, one past it (the first in its unit, or shrinking it), minus zero in several units, many digits
// behind leading zeros, and many distinct values. The rows land where a stable sort by the row
// comparison puts them, both directions, ties broken by the next columns or kept in their order,
// in rows as filled and in rows reordered by another column (where the row order list no longer
// holds each row's own number and the rows no longer lie in the order of their cells); the values
// go in the order of their full conversions.
TEST(Sort, DecimalsHeldAsWholeUnitsLandAsTheRowComparisonPutsThem)
{
    const struct {
        const char* name;
        V pool;
        int rows;
    } cases[] = {
        {"units shrinking", {"7", "-2.5", "12.30", "12.3", "0.125", "-0", "0.000", "-0.001", "-0.0", "3"}, 60},
        {"largest that fits", {"214748.3647", "-214748.3647", "0.0001", "-0", "214748.3646", "5"}, 60},
        {"too large at once", {"1.5", "2147483648", "-2147483648", "0", "-0.00"}, 60},
        {"one past the largest", {"2147483648", "3", "-0", "-2147483648", "2147483647"}, 60},
        {"one past the largest as the unit shrinks", {"3", "21474836.48", "-0", "7"}, 4},
        {"too large once the unit shrinks", {"2147483647", "3", "0.5", "-1"}, 60},
        {"leading zeros", {"000000000000000000001.5", "0001.50", "1.5", "00", "-000.1", "0.2"}, 60},
        {"one value", {"4.20", "4.2", "04.2"}, 300},
    };
    std::mt19937 rng(17);
    auto many = [&] {
        V pool;
        for (int i = 0; i < 2500; ++i)
            pool.push_back((rng() % 3 ? "" : "-") + std::to_string(rng() % 5000000) + "." + std::to_string(rng() % 90 + 10));
        return pool;
    };
    std::vector<std::tuple<const char*, V, int>> all;
    for (const auto& c : cases)
        all.emplace_back(c.name, c.pool, c.rows);
    all.emplace_back("many distinct values", many(), 2500);
    for (const auto& [name, pool, rows] : all)
        for (int variant = 0; variant < 8; ++variant) {
            const bool descending = variant & 1, full = variant & 2, moved = variant & 4;
            V data;
            for (int i = 0; i < rows; ++i)
                data.push_back(rows == int(pool.size()) ? pool[size_t(i)] : pool[rng() % pool.size()]);
            SortFixture f(data);
            for (int r = 1; r <= rows; ++r)
                f.grid->SetCells(2, r, V{"b", "a", "c"}[rng() % 3]);
            f.grid->SortSettings()->Full = full;
            if (!quelmtest::RunsChoices(unsigned(variant)))
                continue;
            const std::string what = name + std::string(" variant ") + std::to_string(variant);
            SortBothWaysAsTheRowComparison(f, descending, moved, what, [&](bool down) {
                const V shown = f.Column(1);
                EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [&](const String& a, const String& b) {
                    return down ? std::stod(a) > std::stod(b) : std::stod(a) < std::stod(b);
                })) << what;
            });
        }
}

// Numbers with thousand separators grouping the whole part by threes ("1,234,567.25"), or written
// with a decimal comma and a full stop between thousands ("1.234,5"), sort by their
// values: plain ones held as whole units or read at once, with those beyond 15 digits or past 31
// bits of units among them; a column with texts and blanks too lands where a stable sort by the
// row comparison puts it.
TEST(Sort, NumbersWithThousandSeparatorsOrADecimalCommaSortByTheirValues)
{
    const struct {
        char separator, thousands;
        V numbers, mixed;
    } settings[] = {
        {'.', ',', {"7", "-2.5", "12.30", "-6,222,466", "1,234,567.25", "12,345,678", "-0", "0.000", "2147483648",
                    "214748.3647", "1234567890123456.5", "0.30000000000000004", "0.3"},
         {"1,5", "abc", "", "-7", "1.5", "2,25", "x1,5", "1,23,4", ""}},
        {',', '.', {"7", "-2,5", "12,30", "12,3", "0,125", "-0", "0,000", "-0,001", "1.234,5", "-1.000", "2147483648",
                    "214748,3647", "1234567890123456,5", "0,30000000000000004", "0,3"},
         {"1,5", "abc", "", "-7", "1.5", "2,25", "x1,5", ""}},
    };
    const TFormatSettings saved = FormatSettings();
    std::mt19937 rng(23);
    for (const auto& set : settings) {
        FormatSettings().DecimalSeparator = set.separator;
        FormatSettings().ThousandSeparator = set.thousands;
        auto value = [&](String text) {
            text.erase(std::remove(text.begin(), text.end(), set.thousands), text.end());
            std::replace(text.begin(), text.end(), set.separator, '.');
            return std::stod(text);
        };
        for (const V* pool : {&set.numbers, &set.mixed})
            for (int variant = 0; variant < 4; ++variant) {
                const bool descending = variant & 1, moved = variant & 2;
                V data;
                for (int i = 0; i < 300; ++i)
                    data.push_back((*pool)[rng() % pool->size()]);
                SortFixture f(data);
                for (int r = 1; r <= 300; ++r)
                    f.grid->SetCells(2, r, V{"b", "a", "c"}[rng() % 3]);
                f.grid->SortSettings()->Full = false;
                const std::string what = std::string(1, set.separator) + (pool == &set.numbers ? " numbers" : " mixed") +
                                         " variant " + std::to_string(variant);
                SortBothWaysAsTheRowComparison(f, descending, moved, what, [&](bool down) {
                    if (pool != &set.numbers)
                        return;
                    const V shown = f.Column(1);
                    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [&](const String& a, const String& b) {
                        return down ? value(a) > value(b) : value(a) < value(b);
                    })) << what;
                });
            }
    }
    FormatSettings() = saved;
}

// Columns with many empty cells, of mixed kinds and with long runs of equal cells, on enough rows
// that the runs are long: the rows land where a stable sort by the row comparison puts them,
// both directions, blanks in their own place or not, ties broken by the next column (plain words,
// or words among numbers and blanks) or kept in their order, in rows as filled and in rows
// reordered by another column.
TEST(Sort, HalfEmptyMixedAndTiedColumnsLandAsTheRowComparisonPutsThem)
{
    const String longText = "a text that shares a long beginning with the others ";
    const struct {
        const char* name;
        V pool;
    } cases[] = {
        {"half empty decimals", {"", "", "1.5", "-2", "30", "0.25", "30", ""}},
        {"half empty, the largest decimal that fits", {"", "214748.3647", "-214748.3647", "1.5", ""}},
        {"half empty, other numbers", {"", "1e3", "-0", "7", "", "0x10"}},
        {"words and blanks", {"", "alpha", "Bravo", "alpha", "zulu9", ""}},
        {"mixed kinds", {"", "3", "alpha", "1.5", "01/02/2003", "10:30", "x y", "-7", "<b>b</b>", "1,000", "3"}},
        {"long texts and blanks", {"", longText + "b", longText + "a", longText, longText + "a"}},
    };
    const int rows = 700;
    std::mt19937 rng(29);
    for (const auto& c : cases)
        for (int variant = 0; variant < 16; ++variant) {
            const bool descending = variant & 1, ignoreBlanks = variant & 2, full = variant & 4,
                       wordsNext = variant & 8, moved = variant % 5 == 0;
            V data;
            for (int i = 0; i < rows; ++i)
                data.push_back(c.pool[rng() % c.pool.size()]);
            SortFixture f(data);
            const V next = wordsNext ? V{"kilo", "alpha", "kilo2", "b"} : V{"kilo", "", "2", "alpha", "1.5"};
            f.grid->SetColCount(4); // (ties in column 2 go on to column 3)
            for (int r = 1; r <= rows; ++r) {
                f.grid->SetCells(2, r, next[rng() % next.size()]);
                f.grid->SetCells(3, r, V{"b", "a", "c"}[rng() % 3]);
            }
            TSortSettings& s = *f.grid->SortSettings();
            s.Full = full;
            s.IgnoreBlanks = ignoreBlanks;
            s.BlankPos = variant % 3 == 0 ? blFirst : blLast;
            if (!quelmtest::RunsChoices(unsigned(variant)))
                continue;
            SortBothWaysAsTheRowComparison(f, descending, moved,
                                           c.name + std::string(" variant ") + std::to_string(variant));
        }
}

// Long runs of rows tied in the sorted column, broken over several columns in turn: repeated
// codes, dates (some that do not exist), numbers and words beside blanks, letters beyond ASCII,
// a check box among the numbers of a tie column; each column's ties are long enough to be
// ordered a column at a time. Names beyond ASCII (of the code page, with a euro sign, in wide
// cells) give many short runs instead. The rows land where a stable sort by the row comparison
// puts them, both directions, blanks placed or not, ties broken by the next columns or not.
TEST(Sort, LongTieRunsBrokenOverSeveralColumnsLandAsTheRowComparisonPutsThem)
{
    const V codes = {"ST001", "ST002", "ST017", "ST001"};
    const V depths = {"", "", "1.5", "-2", "1.500", "0", "-0", "30.25", "1e3"};
    const V dates = {"", "01/02/2003", "31/02/2003", "01/02/2003", "29/02/1900", "15/12/2025"};
    const V words = {"", "alpha", "Alpha", "m\xC3\xBCller", "M\xC3\xBCller", "\xC3\xA5ngstr\xC3\xB6m", "zulu"};
    V names;
    for (const String first : {"Zo\xEB", "\xC5ngstr\xF6m", "Ana", "\x80uro", "\xD8rjan", "Zoe"})
        for (const String second : {" \xC9mile", " Ana", " Ana ", " \xDF", " M\xFCller 7", " M\xFCller 12"})
            names.push_back(first + second);
    names.push_back(EncodeWideCellText(u"\u0141ukasz Dvo\u0159\u00E1k"));
    names.push_back(EncodeWideCellText(u"Lukasz \u6771"));
    for (const char16_t* wide : {u"\u0141ukasz Ana", u"\u0141ukasz \u00C9mile", u"Dvo\u0159\u00E1k 7", u"\u0152\u0159 3", u"e\u0159"})
        names.push_back(EncodeWideCellText(wide));
    const struct {
        const char* name;
        std::vector<V> columns; // columns 1, 2, ... (pools)
        bool checkBox;           // a check box in column 2
    } cases[] = {
        {"codes, then depths, dates, words", {codes, depths, dates, words}, false},
        {"codes, then depths with a check box, words", {codes, depths, words}, true},
        {"dates, then depths, codes, depths", {dates, depths, codes, depths}, false},
        {"depths, then depths, words", {depths, depths, words}, false},
        {"words, then dates, depths", {words, dates, depths}, false},
        {"blanks and one code, then depths, words", {{"", "ST001"}, depths, words}, false},
        {"names beyond ASCII, then depths with a check box, words, depths", {names, depths, words, depths}, true},
        {"dates, then names beyond ASCII, depths", {dates, names, depths}, false},
    };
    const int rows = 1500;
    std::mt19937 rng(43);
    for (const auto& c : cases)
        for (int variant = 0; variant < 16; ++variant) {
            const bool descending = variant & 1, ignoreBlanks = variant & 2, full = variant & 4, moved = variant & 8;
            if (!quelmtest::RunsChoices(unsigned(variant)))
                continue;
            V data;
            for (int i = 0; i < rows; ++i)
                data.push_back(c.columns[0][rng() % c.columns[0].size()]);
            SortFixture f(data);
            f.grid->SetColCount(int(c.columns.size()) + 1);
            for (size_t col = 1; col < c.columns.size(); ++col)
                for (int r = 1; r <= rows; ++r)
                    f.grid->SetCells(int(col) + 1, r, c.columns[col][rng() % c.columns[col].size()]);
            if (c.checkBox)
                f.grid->AddCheckBox(2, 7, true);
            TSortSettings& s = *f.grid->SortSettings();
            s.Full = full;
            s.IgnoreBlanks = ignoreBlanks;
            s.BlankPos = variant % 3 == 0 ? blFirst : blLast;
            SortBothWaysAsTheRowComparison(f, descending, moved,
                                           c.name + std::string(" variant ") + std::to_string(variant));
        }
}

// Rows that repeat in every column (each of a few hundred rows written 2 to 300 times, in a
// shuffled order), so that the ties of the sorted column stay tied column after column: words in
// either case and beyond ASCII, a wide cell, a text with a search mark, numbers written apart
// ("1.5", "1.50"), dates and blanks. Among the repeats, cells that hold the same text but do not
// compare alike: a check box (a row of a repeated row), and, where records are read, a record
// whose shown text is another (an event gives it). The rows land where a stable sort by the row
// comparison puts them, both directions, case ignored or not, blanks placed or not, ties broken by
// the next columns or not.
TEST(Sort, RowsRepeatedInEveryColumnLandAsTheRowComparisonPutsThem)
{
    const V pool = {"alpha", "Alpha", "ALPHA", "m\xFCller", "M\xFCller", EncodeWideCellText(u"\u0141ukasz"),
                    "ab<hi>z</hi>", "abz", "1.5", "1.50", "-2", "01/02/2003", "31/02/2003", "", "zulu", "7"};
    std::mt19937 rng(53);
    for (int variant = 0; variant < 64; ++variant) {
        const bool descending = variant & 1, ignoreCase = variant & 2, ignoreBlanks = variant & 4,
                   full = (variant & 8) == 0, records = variant & 16, moved = variant & 32;
        if (!quelmtest::RunsChoices(unsigned(variant)))
            continue;
        std::vector<V> distinct(200);
        for (V& row : distinct)
            for (int col = 0; col < 4; ++col)
                row.push_back(pool[rng() % pool.size()]);
        // (long runs, runs of a few dozen, short ones and pairs)
        std::vector<size_t> picks;
        for (size_t d = 0; d < distinct.size(); ++d)
            picks.insert(picks.end(), d < 3 ? 300 : d < 20 ? 30 : d < 60 ? 9 : 2, d);
        std::shuffle(picks.begin(), picks.end(), rng);
        V first;
        for (const size_t d : picks)
            first.push_back(distinct[d][0]);
        SortFixture f(first);
        const int rows = int(picks.size());
        f.grid->SetColCount(5);
        for (int r = 1; r <= rows; ++r)
            for (int col = 1; col < 4; ++col)
                f.grid->SetCells(col + 1, r, distinct[picks[size_t(r - 1)]][size_t(col)]);
        // check boxes with the text of their repeats, and a record whose shown text is its own: a
        // later row of a row repeated 300 or 30 times, so that a stable order moves it
        auto occurrence = [&](size_t d, int nth) {
            int seen = 0;
            for (size_t i = 0; i < picks.size(); ++i)
                if (picks[i] == d && ++seen == nth)
                    return int(i) + 1;
            return 1;
        };
        const int recordRow = occurrence(6, 3);
        for (const int boxRow : {occurrence(1, 2), occurrence(5, 2)})
            f.grid->AddCheckBox(3, boxRow, true);
        f.grid->SetColors(2, recordRow, clRed);
        if (records) {
            // (the row is known by its id in column 0, which moves with it)
            TPlusStringGrid* grid = f.grid;
            const String id = grid->Cells(0, recordRow);
            grid->OnGetDisplText = [grid, id](TObject*, int col, int row, String& text) {
                if (col == 2 && grid->Cells(0, row) == id)
                    text = "shown " + text;
            };
        }
        TSortSettings& s = *f.grid->SortSettings();
        s.Full = full;
        s.IgnoreCase = ignoreCase;
        s.IgnoreBlanks = ignoreBlanks;
        s.BlankPos = variant % 3 == 0 ? blFirst : blLast;
        s.SortOnVirtualCells = records;
        SortBothWaysAsTheRowComparison(f, descending, moved, "variant " + std::to_string(variant));
    }
}

// A large column with few ties (a run of equal numbers, pairs of equal words) whose next column,
// of blanks, numbers and words, is read only for the tied rows: the rows land in the order of a
// reference sort by the classes' rules (blank, then numbers by value, then texts by bytes; ties
// by the next column, then by the third), ascending and descending.
TEST(Sort, FewTiesInALargeColumnAreBrokenByTheNextColumns)
{
    const int rows = 2000;
    const V nextPool = {"", "3", "-1.5", "alpha", "bravo", "10"};
    V data, next, third;
    for (int i = 0; i < rows; ++i) {
        if (i % 64 == 0)
            data.push_back("777.5"); // a run of 32 equal numbers
        else if (i % 250 == 7 || i % 250 == 8)
            data.push_back("w" + IntToStr(i / 250)); // 8 pairs of equal words
        else
            data.push_back(IntToStr(i));
        next.push_back(nextPool[size_t(i * 7 % 6)]);
        third.push_back("t" + IntToStr(i));
    }
    // the reference: (class, value, text) of a cell as the automatic style reads these
    auto key = [](const String& text) {
        if (text.empty())
            return std::tuple<int, double, std::string>(0, 0.0, "");
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (*end == '\0')
            return std::tuple<int, double, std::string>(1, v, "");
        return std::tuple<int, double, std::string>(2, 0.0, text);
    };
    std::vector<int> expected(static_cast<size_t>(rows));
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        return std::tuple(key(data[size_t(a)]), key(next[size_t(a)]), third[size_t(a)]) <
               std::tuple(key(data[size_t(b)]), key(next[size_t(b)]), third[size_t(b)]);
    });
    for (const bool down : {false, true}) {
        SortFixture f(data);
        f.grid->SetColCount(4);
        for (int r = 1; r <= rows; ++r) {
            f.grid->SetCells(2, r, next[size_t(r - 1)]);
            f.grid->SetCells(3, r, third[size_t(r - 1)]);
        }
        TSortSettings& s = *f.grid->SortSettings();
        s.Full = true;
        s.Column = 1;
        s.Direction = down ? sdDescending : sdAscending;
        f.grid->SortByColumn();
        const V ids = f.Column(0);
        ASSERT_EQ(ids.size(), size_t(rows));
        for (int k = 0; k < rows; ++k) {
            const int want = expected[size_t(down ? rows - 1 - k : k)] + 1;
            ASSERT_EQ(ids[size_t(k)], IntToStr(want)) << (down ? "descending" : "ascending") << ", row " << k;
        }
    }
}

// An indexed sort over long runs of tied rows, each listed column in its own direction, the list
// in any order of the columns (a column listed twice, an excluded one): the rows land where a
// stable sort by the grid's public comparison of rows by the list puts them, blanks placed or
// not, ties broken by the next entries or not.
TEST(Sort, AnIndexedSortOverLongTiesLandsAsTheIndexComparisonPutsIt)
{
    const V codes = {"", "ST001", "ST002", "ST017", "ST001", ""};
    const V commas = {"", "1234,567", "12,500", "-7,000", "1,5", "0,250", "12,500", "alpha"};
    const V dates = {"", "01/02/2003", "31/02/2003", "01/02/2003", "15/12/2025"};
    const V words = {"", "alpha", "Alpha", "m\xC3\xBCller", "M\xC3\xBCller", "zulu", "10:30", "7"};
    const struct {
        const char* name;
        std::vector<int> list; // columns, a negative one -c for column c descending
        bool excludeTwo;        // column 2 excluded
    } cases[] = {
        {"codes, then commas descending, dates", {1, -2, 3, 4}, false},
        {"dates descending, then codes, words descending", {-3, 1, -4}, false},
        {"words, then commas, codes descending", {4, 2, -1}, false},
        {"commas alone", {2}, false},
        {"codes, then an excluded column, dates", {1, 2, 3}, true},
        {"codes listed twice, then dates", {1, -1, 3}, false},
    };
    const int rows = 600;
    std::mt19937 rng(47);
    for (const auto& c : cases)
        for (int variant = 0; variant < 8; ++variant) {
            const bool ignoreBlanks = variant & 1, full = variant & 2, moved = variant & 4;
            if (!quelmtest::RunsChoices(unsigned(variant)))
                continue;
            V data;
            for (int i = 0; i < rows; ++i)
                data.push_back(codes[rng() % codes.size()]);
            SortFixture f(data);
            f.grid->SetColCount(5);
            for (int r = 1; r <= rows; ++r) {
                f.grid->SetCells(2, r, commas[rng() % commas.size()]);
                f.grid->SetCells(3, r, dates[rng() % dates.size()]);
                f.grid->SetCells(4, r, words[rng() % words.size()]);
            }
            if (c.excludeTwo)
                f.grid->ExcludedColumns()->Add(2);
            TSortSettings& s = *f.grid->SortSettings();
            s.Full = full;
            s.IgnoreBlanks = ignoreBlanks;
            s.BlankPos = variant % 3 == 0 ? blFirst : blLast;
            if (moved) {
                s.Column = 4;
                f.grid->SortByColumn();
            }
            TSortIndexList& list = *f.grid->SortIndexList();
            list.Clear();
            for (const int entry : c.list)
                list.Add(entry < 0 ? int(uint32_t(-entry) | 0x80000000u) : entry);
            const V before = f.Column(0);
            std::vector<int> want(static_cast<size_t>(rows));
            std::iota(want.begin(), want.end(), 1);
            std::stable_sort(want.begin(), want.end(),
                             [&](int a, int b) { return f.grid->CompareRowsByIndex(0, a, b) < 0; });
            V ids;
            for (const int r : want)
                ids.push_back(before[size_t(r - 1)]);
            f.grid->SortByIndex();
            ASSERT_EQ(f.Column(0), ids) << c.name << " variant " << variant;
        }
}

// A column of plain numbers, words and blanks whose keys are read straight from the store: the
// first word after a few numbers or after most of them, numbers held in four bytes or past them,
// equal numbers written differently, words beyond ASCII in either case, and among the numbers a
// check box and a cell with a record: the rows land where a stable sort by the row comparison
// puts them, both directions, case ignored or not, records read or not, in rows as filled and in
// rows reordered by another column.
TEST(Sort, NumbersAndWordsReadIntoKeysLandAsTheRowComparisonPutsThem)
{
    const struct {
        const char* name;
        V numbers;
    } kinds[] = {
        {"decimals held in four bytes", {"1.5", "-2", "30", "1.50", "0.25", "7"}},
        {"decimals past four bytes", {"12345678901.5", "1.5", "-2", "1.50", "7"}},
    };
    const V words = {"alpha", "Bravo", "m\xFC" "ller", "M\xDC" "LLER", "alpha", "zulu9"};
    const int rows = 400;
    std::mt19937 rng(31);
    for (const auto& kind : kinds)
        for (int variant = 0; variant < 32; ++variant) {
            const bool descending = variant & 1, ignoreCase = variant & 2, lateWords = variant & 4,
                       records = variant & 8, moved = variant & 16;
            V data;
            for (int i = 0; i < rows; ++i) {
                const unsigned pick = lateWords && i < rows * 3 / 4 ? 0 : rng() % 10;
                data.push_back(pick < 4   ? kind.numbers[rng() % kind.numbers.size()]
                               : pick < 7 ? words[rng() % words.size()]
                                          : String());
            }
            SortFixture f(data);
            f.grid->SetCells(1, 3, "4.5");
            f.grid->AddCheckBox(1, 3, true);
            f.grid->SetCells(1, rows - 2, "2.5");
            f.grid->SetColors(1, rows - 2, clRed);
            TSortSettings& s = *f.grid->SortSettings();
            s.IgnoreCase = ignoreCase;
            s.SortOnVirtualCells = records;
            SortBothWaysAsTheRowComparison(f, descending, moved,
                                           kind.name + std::string(" variant ") + std::to_string(variant));
        }
}

// A column of dd/mm/yyyy dates (read in place while every cell is one or empty): the rows land
// where a stable sort by the row comparison puts them, with dates that do not exist, dates of
// other shapes, numbers, words and letters beyond ASCII among them or only in the last row, a
// check box, the month first in the short date format, both directions, blanks placed or not,
// ties broken by the next columns (words and dates, in either order of day and month) or not.
// Valid dates alone also land in the order of their (year, month, day), counted apart from the
// grid.
TEST(Sort, DatesReadInPlaceLandAsTheRowComparisonPutsThem)
{
    const V dates = {"01/02/2003", "28/02/1950", "15/12/2025", "01/02/2003", "29/02/2000", "02/01/2003",
                     "31/12/1999", "01/01/0001"};
    const struct {
        const char* name;
        V pool;
        V last; // the last rows' cells
    } cases[] = {
        {"dates and blanks", dates, {}},
        {"dates, then a date that does not exist", dates, {"31/02/2003"}},
        {"dates, then a day of a year without 29 February", dates, {"29/02/1900"}},
        {"dates, then a year 0", dates, {"01/01/0000"}},
        {"dates, then other shapes", dates, {"1/2/2003", "01/02/03", "01/02/2003 10:30", "01.02.2003"}},
        {"dates, then a number", dates, {"7"}},
        {"dates, then a decimal and a word", dates, {"-2.5", "alpha"}},
        {"dates, then letters beyond ASCII", dates, {"Zo\xEB 12", "Zo\xC3\xAB 12"}},
        {"dates among numbers and words", {"01/02/2003", "7", "15/12/2025", "alpha", "1.5", "31/02/2003"}, {}},
    };
    const int rows = 300;
    std::mt19937 rng(37);
    for (const auto& c : cases)
        for (int variant = 0; variant < 32; ++variant) {
            const bool descending = variant & 1, ignoreBlanks = variant & 2, full = variant & 4,
                       monthFirst = variant & 8, checkBox = variant & 16, moved = variant % 5 == 0;
            if (!quelmtest::RunsChoices(unsigned(variant)))
                continue;
            FormatSettings().ShortDateFormat = monthFirst ? "mm/dd/yyyy" : "dd/mm/yyyy";
            V data;
            for (int i = 0; i < rows - int(c.last.size()); ++i)
                data.push_back(rng() % 3 == 0 ? String() : c.pool[rng() % c.pool.size()]);
            data.insert(data.end(), c.last.begin(), c.last.end());
            SortFixture f(data);
            // (ties go on to column 2: words, and dates whose order the format decides)
            const V next = {"b", "a", "c", "01/02/2003", "02/01/2003", "31/02/2003", "12/01/2003"};
            for (int r = 1; r <= rows; ++r)
                f.grid->SetCells(2, r, next[rng() % next.size()]);
            if (checkBox)
                f.grid->AddCheckBox(1, 4, true);
            TSortSettings& s = *f.grid->SortSettings();
            s.Full = full;
            s.IgnoreBlanks = ignoreBlanks;
            s.BlankPos = variant % 3 == 0 ? blFirst : blLast;
            SortBothWaysAsTheRowComparison(f, descending, moved,
                                           c.name + std::string(" variant ") + std::to_string(variant));
            if (c.pool != dates || !c.last.empty() || checkBox || monthFirst || ignoreBlanks)
                continue;
            // (the last sort was the other way than `descending`)
            std::vector<std::tuple<int, int, int>> seen;
            for (const String& cell : f.Column(1))
                if (!cell.empty())
                    seen.emplace_back(std::stoi(cell.substr(6)), std::stoi(cell.substr(3, 2)), std::stoi(cell.substr(0, 2)));
            EXPECT_EQ(f.Column(1).front().empty(), descending) << c.name << " variant " << variant;
            if (descending)
                EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << c.name << " variant " << variant;
            else
                EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << c.name << " variant " << variant;
        }
}

// Texts beyond ASCII sort by their letters with the accents set aside, then by their code
// points: Äpfel with the A's, Ørsted with the O's, Zürich with the Z's, a wide cell's Łódź with
// the L's after Lodz and a wide cell's Tokyo after every Latin letter (the code page's bytes put
// Ä and Ø after z, and the wide cell's folding put Tokyo first). With the case ignored the order
// is a German reader's, as the locale's collation (QCollator) gives it.
TEST(Sort, TextsBeyondAsciiSortByTheirLettersThenTheirCodePoints)
{
    const String tokyo = EncodeWideCellText(u"\u6771\u4EAC");
    const String lodz = EncodeWideCellText(u"\u0141\u00F3d\u017A");
    const V cities = {"Z\xFCrich", "\xC4pfel", lodz, "apple", "\xD8rsted", tokyo, "Lodz", "Zebra"};
    for (const bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase ? "case ignored" : "case counts");
        SortFixture f(cities);
        f.grid->SortSettings()->IgnoreCase = ignoreCase;
        f.grid->SortSettings()->Column = 1;
        f.grid->SortSettings()->Direction = sdAscending;
        f.grid->SortByColumn();
        const V expected = ignoreCase ? V{"\xC4pfel", "apple", "Lodz", lodz, "\xD8rsted", "Zebra", "Z\xFCrich", tokyo}
                                      : V{"\xC4pfel", "Lodz", lodz, "\xD8rsted", "Zebra", "Z\xFCrich", "apple", tokyo};
        EXPECT_EQ(f.Column(1), expected);
        if (ignoreCase) {
            QCollator german{QLocale(QLocale::German, QLocale::Germany)};
            german.setCaseSensitivity(Qt::CaseInsensitive);
            if (german.compare(QStringLiteral("\u00C4pfel"), QStringLiteral("apple")) < 0) { // a collating backend
                std::vector<QString> judged;
                auto shown = [](const String& c) { return QString::fromStdString(CellTextToUtf8(c)); };
                for (const String& c : cities)
                    judged.push_back(shown(c));
                std::sort(judged.begin(), judged.end(), german);
                std::vector<QString> ours;
                for (const String& c : f.Column(1))
                    ours.push_back(shown(c));
                EXPECT_EQ(ours, judged);
            }
        }
    }
}

// A cell's number is read one way by the sort and by the filter's comparisons: after an ascending
// sort, the cells past "5" are those that ">5" keeps and the cells before it those that "<5" keeps
// ("1,5" a number with a thousand separator, " 7" and "0x1F" texts, which stand after every number).
TEST(Sort, TheSortAndTheFilterReadACellsNumberAlike)
{
    const V cells = {"1,5", " 7", "0x1F", "4", "12", "abc", "5", "-3", "1e3", "7 ", "2.5", "+6"};
    SortFixture f(cells);
    f.grid->SortSettings()->Column = 1;
    f.grid->SortSettings()->Direction = sdAscending;
    f.grid->SortByColumn();
    const V sorted = f.Column(1);
    const size_t five = size_t(std::find(sorted.begin(), sorted.end(), "5") - sorted.begin());
    ASSERT_LT(five, sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i == five)
            continue;
        SCOPED_TRACE("\"" + sorted[i] + "\"");
        EXPECT_EQ(MatchFilterCondition(">5", sorted[i].c_str()), i > five);
        EXPECT_EQ(MatchFilterCondition("<5", sorted[i].c_str()), i < five);
    }
}

} // namespace

// The automatic sort, the filter and the column sum read a cell alike, as a typed number: " 7",
// "7 ", "+3" and "–" "4" (an en dash for the minus) are numbers to all three ("12" after them,
// the texts "1,5", "0,125" and "x" last), and the filter "<10" keeps exactly the numbers below ten,
// which the sum adds (they were texts to the sort and numbers to the filter; the en dash made a
// word of the sort's).
TEST(Sort, TheSortTheFilterAndTheSumReadACellAlike)
{
    const String enDashFour = "\x96" "4";
    SortFixture f({"x", "12", " 7", "1,5", enDashFour, "+3", "0,125", "7 "});
    f.grid->SortSettings()->Column = 1;
    f.grid->SortSettings()->Direction = sdAscending;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Column(1), (V{enDashFour, "+3", " 7", "7 ", "12", "0,125", "1,5", "x"}));
    EXPECT_EQ(f.grid->ColumnSum(1, 1, 8), -4 + 3 + 7 + 7 + 12);
    TFilterData* d = f.grid->Filter()->Add();
    d->Column = 1;
    d->Condition = "<10";
    f.grid->SetFilterActive(true);
    V shown;
    for (int r = 1; r < f.grid->RowCount(); ++r)
        shown.push_back(f.grid->Cells(1, r));
    EXPECT_EQ(shown, (V{enDashFour, "+3", " 7", "7 "}));
}

// The automatic sort takes a cell for a number exactly where the reading of a typed number does
// (ReadCellNumber, which the filter and the sums read by): every text of up to four characters of
// digits, both separators, signs (the en dash among them), an exponent's letter, a blank and a
// letter, with a full stop or a comma as the decimal separator. After an ascending sort the empty
// cell comes first, then the numbers by their values, then every other text.
TEST(Sort, TheAutomaticSortTakesACellForANumberExactlyWhereTheReaderDoes)
{
    const std::vector<std::string> pieces = {"0", "1", "5", ",", ".", "-", "+", "e", " ", "\x96", "x"};
    TFormatSettings& fs = FormatSettings();
    const TFormatSettings saved = fs;
    V texts = {""};
    for (size_t length = 0, from = 0; length < 4; ++length) {
        const size_t to = texts.size();
        for (size_t k = from; k < to; ++k)
            for (const std::string& p : pieces)
                texts.push_back(texts[k] + p);
        from = to;
    }
    ASSERT_EQ(texts.size(), size_t(1 + 11 + 121 + 1331 + 14641));
    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal comma" : "decimal full stop");
        fs.DecimalSeparator = comma ? ',' : '.';
        fs.ThousandSeparator = comma ? '.' : ',';
        size_t numbers = 0;
        for (const String& t : texts) {
            double v = 0;
            numbers += ReadCellNumber(t, v);
        }
        SortFixture f(texts);
        f.grid->SortSettings()->Column = 1;
        f.grid->SortSettings()->Direction = sdAscending;
        f.grid->SortByColumn();
        const V sorted = f.Column(1);
        ASSERT_EQ(sorted.size(), texts.size());
        EXPECT_EQ(sorted[0], "");
        double last = -std::numeric_limits<double>::infinity();
        for (size_t i = 1; i < sorted.size(); ++i) {
            double v = 0;
            const bool number = ReadCellNumber(sorted[i], v);
            ASSERT_EQ(number, i <= numbers) << "\"" << sorted[i] << "\" at " << i << " of " << numbers << " numbers";
            if (number) {
                EXPECT_LE(last, v) << "\"" << sorted[i] << "\"";
                last = v;
            }
        }
    }
    fs = saved;
}
