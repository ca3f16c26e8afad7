// ColumnAverage in a grouped grid: the sum leaves out the group headers and summary rows, the
// divisor is the number of rows in the range, counted or not (a footer's average over a grouped
// grid reads so: 2, 4, a header and 6 average 3).
#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Keys x, x, y, y in column 1 and the numbers 2, 4, 6, 8 in column 3, grouped by column 1:
// row 1 header x, rows 2 and 3 the x rows, row 4 header y, rows 5 and 6 the y rows (with Summary,
// a summary row closes each group). The numbers are then in column 2.
struct AverageGrid {
    explicit AverageGrid(bool summary)
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(4);
        grid->SetRowCount(5);
        const char* keys[] = {"x", "x", "y", "y"};
        const char* numbers[] = {"2", "4", "6", "8"};
        for (int r = 1; r <= 4; ++r) {
            grid->SetCells(1, r, keys[r - 1]);
            grid->SetCells(3, r, numbers[r - 1]);
        }
        grid->Grouping()->Summary = summary;
        grid->GroupRowsByColumn(1);
    }
    // The average as the rule gives it, from the grid's own cells: the numbers of the data rows
    // of the range over the count of its rows.
    double Expected(int fromRow, int toRow)
    {
        double sum = 0;
        for (int r = fromRow; r <= toRow; ++r)
            if (!grid->IsNodeRow(r) && !grid->IsSummaryRow(r))
                sum += std::stod(grid->GetCellText(2, r));
        return sum / (toRow - fromRow + 1);
    }
    TForm form{nullptr};
    TPlusStringGrid* grid = nullptr;
};

} // namespace

TEST(PlusGridColumnAverage, AGroupedGridDividesTheDataRowsSumByTheRowsOfTheRange)
{
    for (const bool summary : {false, true}) {
        SCOPED_TRACE(summary ? "with summary rows" : "without summary rows");
        AverageGrid f(summary);
        auto* g = f.grid;
        ASSERT_TRUE(g->IsNodeRow(1));
        const int yHeader = summary ? 5 : 4;
        ASSERT_TRUE(g->IsNodeRow(yHeader));
        ASSERT_EQ(g->GetCellText(2, yHeader + 1), "6");
        if (summary)
            ASSERT_TRUE(g->IsSummaryRow(4));
        // the rows 2, 4, a header (and a summary row), 6
        EXPECT_DOUBLE_EQ(g->ColumnAverage(2, 2, yHeader + 1), summary ? 12.0 / 5 : 3);
        const int last = g->RowCount() - 1;
        struct Range {
            int from, to;
        };
        for (const Range r : {Range{1, last}, Range{2, 3}, Range{1, 1}, Range{yHeader, last}, Range{3, yHeader}}) {
            SCOPED_TRACE(std::to_string(r.from) + ".." + std::to_string(r.to));
            EXPECT_DOUBLE_EQ(g->ColumnAverage(2, r.from, r.to), f.Expected(r.from, r.to));
            EXPECT_DOUBLE_EQ(g->ColumnAverage(2, r.from, r.to) * (r.to - r.from + 1), g->ColumnSum(2, r.from, r.to));
        }
        // an empty range
        EXPECT_EQ(g->ColumnAverage(2, 3, 2), 0);
    }
}

TEST(PlusGridColumnAverage, AContractedGroupsRowsStillCountThroughTheirRealIndexes)
{
    AverageGrid f(false);
    auto* g = f.grid;
    const int allRows = g->GetAllRowCount();
    const double whole = g->ColumnAverage(2, 1, allRows - 1);
    EXPECT_DOUBLE_EQ(whole, 20.0 / (allRows - 1));
    g->ContractNode(1); // the x rows are hidden
    ASSERT_LT(g->RowCount(), allRows);
    // a range past the shown rows reads real rows, hidden ones included
    EXPECT_DOUBLE_EQ(g->ColumnAverage(2, 1, allRows - 1), whole);
    g->ExpandNode(1);
    EXPECT_DOUBLE_EQ(g->ColumnAverage(2, 1, g->RowCount() - 1), whole);
}

// A sum reads a cell's number as the sort and the filter do, in either number convention: the
// filter ">5" kept "1,5" (15) and " 7" while the sum read " 7" as 7 and "0x1F" as 0. Read on the
// shown rows and through the real rows alike.
TEST(PlusGridColumnSum, ReadsEachCellAsTheSortAndTheFilterDo)
{
    TForm form{nullptr};
    auto* grid = new TPlusStringGrid(&form);
    grid->SetParent(&form);
    grid->SetColCount(2);
    grid->SetRowCount(3);
    grid->SetCells(0, 1, "2");
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double point; // the sum with "2" where "." is the decimal separator
        double comma; // and where it is ","
    } cases[] = {
        {"1,5", 2, 3.5},       // a thousand separator that groups nothing (no number), or the decimal one
        {"1.5", 3.5, 2},
        {"1,500", 1502, 3.5},
        {"1.234,5", 2, 1236.5}, // thousand separators only before the decimal one
        {" 7", 9, 9},           // blanks around a number are passed over, as typed
        {"7 ", 9, 9},
        {"+3", 5, 5},
        {"0x1F", 2, 2},
        {"", 2, 2},             // an empty cell counts as 0
        {"-", 2, 2},
        {"abc", 2, 2},
        {"-0", 2, 2},
        {"-3", -1, -1},
        {"1e400", kInf, kInf},  // beyond a double: the sum says so
        {"-1e400", -kInf, -kInf},
        {"Ünïcödé", 2, 2},
    };
    const TFormatSettings saved = FormatSettings();
    for (const bool comma : {false, true}) {
        FormatSettings().DecimalSeparator = comma ? ',' : '.';
        FormatSettings().ThousandSeparator = comma ? '.' : ',';
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (comma ? " decimal comma" : " decimal point"));
            grid->SetCells(0, 2, c.text);
            const double expected = comma ? c.comma : c.point;
            EXPECT_EQ(grid->ColumnSum(0, 1, 2), expected);
            EXPECT_EQ(grid->ColumnSum(0, 1, 50), expected) << "through the real rows";
            EXPECT_EQ(grid->ColumnAverage(0, 1, 2), expected / 2);
        }
    }
    FormatSettings() = saved;
}
