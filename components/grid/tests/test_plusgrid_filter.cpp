#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using V = std::vector<String>;

struct FilterFixture {
    // A header row, then one row per name: column 0 the row's number, column 1 the name,
    // column 2 a price.
    FilterFixture()
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        const V names = {"apple", "banana", "cherry", "avocado", "blueberry", "apricot"};
        grid->SetColCount(3);
        grid->SetRowCount(int(names.size()) + 1);
        grid->SetFixedRows(1);
        grid->SetCells(1, 0, "fruit");
        for (size_t i = 0; i < names.size(); ++i) {
            grid->SetCells(0, int(i) + 1, IntToStr(int(i) + 1));
            grid->SetCells(1, int(i) + 1, names[i]);
            grid->SetCells(2, int(i) + 1, IntToStr(int(i + 1) * 10));
        }
        grid->SetColors(1, 3, clRed); // a cell record on "cherry"
    }
    V Shown()
    {
        V out;
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            out.push_back(grid->Cells(1, r));
        return out;
    }
    TForm form{nullptr};
    TPlusStringGrid* grid;
};

TEST(Filter, ConditionsHideRowsAndRemovingThemBringsBackExactlyThose)
{
    const V all = {"apple", "banana", "cherry", "avocado", "blueberry", "apricot"};
    const struct {
        const char* name;
        std::vector<std::tuple<int, const char*, TFilterOperation>> items;
        V shown;
    } cases[] = {
        {"empty filter", {}, all},
        {"wildcard", {{1, "a*", foSHORT}}, {"apple", "avocado", "apricot"}},
        {"two short items", {{1, "a*", foSHORT}, {2, ">30", foSHORT}}, {"avocado", "apricot"}},
        {"or", {{1, "b*", foNONE}, {1, "c*", foOR}}, {"banana", "cherry", "blueberry"}},
        {"xor first inverts", {{1, "a*", foXOR}}, {"banana", "cherry", "blueberry"}},
        {"nothing matches", {{1, "zzz", foSHORT}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterFixture f;
        f.grid->FixedRowAlways = true; // the header stays fixed when every row is hidden
        for (const auto& [col, cond, op] : c.items) {
            TFilterData* d = f.grid->Filter()->Add();
            d->Column = int16_t(col);
            d->Condition = cond;
            d->Operation = op;
        }
        f.grid->SetFilterActive(true);
        EXPECT_EQ(f.Shown(), c.shown);
        EXPECT_EQ(f.grid->Cells(1, 0), "fruit"); // the fixed row stays
        f.grid->SetFilterActive(false);
        EXPECT_EQ(f.Shown(), all);
        EXPECT_EQ(f.grid->Cells(0, 3), "3");
        EXPECT_EQ(f.grid->GetColors(1, 3), clRed); // the record came back with its row
        EXPECT_EQ(f.grid->FixedRows(), 1);
        EXPECT_EQ(f.grid->HiddenRowCount(), 0);
    }
}

TEST(Filter, StackedLevelsKeepLongTextsAndRecordsOfTheirRows)
{
    // hidden rows of two levels, one of them read while hidden; each level comes back whole,
    // and a grid that goes while rows are hidden frees their records
    const String longText = "a text longer than fifteen bytes";
    for (const bool removeLevels : {true, false}) {
        SCOPED_TRACE(removeLevels ? "levels removed" : "grid freed while filtered");
        FilterFixture f;
        f.grid->SetCells(2, 3, longText);
        f.grid->SetColors(2, 5, clBlue); // "blueberry"
        TFilterData* d = f.grid->Filter()->Add();
        d->Column = 1;
        d->Condition = "a*";
        d->Operation = foNONE;
        TFilterData* e = f.grid->Filter()->Add();
        e->Column = 1;
        e->Condition = "b*";
        e->Operation = foOR;
        f.grid->ApplyFilterLevel(); // cherry goes
        f.grid->Filter()->Clear();
        d = f.grid->Filter()->Add();
        d->Column = 1;
        d->Condition = "a*";
        f.grid->ApplyFilterLevel(); // banana and blueberry go
        EXPECT_EQ(f.Shown(), (V{"apple", "avocado", "apricot"}));
        ASSERT_EQ(f.grid->HiddenRowCount(), 3);
        const TGridItem* cherry = f.grid->HiddenRowItem(1);
        ASSERT_NE(cherry, nullptr);
        EXPECT_EQ(cherry->Items->Strings(1), "cherry");
        EXPECT_EQ(cherry->Items->Strings(2), longText);
        EXPECT_NE(dynamic_cast<TCellProperties*>(cherry->Items->Objects(1)), nullptr);
        if (!removeLevels)
            continue;
        f.grid->RemoveFilterLevel();
        EXPECT_EQ(f.Shown(), (V{"apple", "banana", "avocado", "blueberry", "apricot"}));
        EXPECT_EQ(f.grid->GetColors(2, 4), clBlue);
        f.grid->RemoveFilterLevel();
        EXPECT_EQ(f.Shown(), (V{"apple", "banana", "cherry", "avocado", "blueberry", "apricot"}));
        EXPECT_EQ(f.grid->Cells(2, 3), longText);
        EXPECT_EQ(f.grid->GetColors(1, 3), clRed);
        EXPECT_EQ(f.grid->GetColors(2, 5), clBlue);
        EXPECT_EQ(f.grid->Cells(2, 6), "60");
    }
}

TEST(Filter, CustomFilterAndWholeRowText)
{
    FilterFixture f;
    TFilterData* d = f.grid->Filter()->Add();
    d->Data = fcRow;
    d->Condition = "RR"; // case-blind substring of the whole row
    f.grid->OnCustomFilter = [](TObject*, int, bool&) {};
    f.grid->SetFilterActive(true);
    EXPECT_EQ(f.Shown(), (V{"cherry", "blueberry"}));
    f.grid->SetFilterActive(false);
    f.grid->OnCustomFilter = [&](TObject*, int row, bool& accept) { accept = row % 2 == 0; };
    f.grid->SetFilterActive(true);
    EXPECT_EQ(f.Shown(), (V{"banana", "avocado", "apricot"}));
}

TEST(Filter, NarrowDownStacksOneLevelPerCharacter)
{
    FilterFixture f;
    f.grid->NarrowDownRows("a", 1);
    f.grid->NarrowDownRows("ap", 1);
    EXPECT_EQ(f.grid->HideLevel, 2);
    EXPECT_EQ(f.Shown(), (V{"apple", "apricot"}));
    f.grid->NarrowDownRows("apr", 1);
    EXPECT_EQ(f.Shown(), (V{"apricot"}));
    f.grid->NarrowDownRows("ap", 1); // one character less: one level off
    EXPECT_EQ(f.grid->HideLevel, 2);
    EXPECT_EQ(f.Shown(), (V{"apple", "apricot"}));
    f.grid->NarrowDownRows("err", 1); // another text starts over
    EXPECT_EQ(f.grid->HideLevel, 1);
    EXPECT_EQ(f.Shown(), (V{"cherry", "blueberry"}));
    f.grid->NarrowDownRows("", 1);
    EXPECT_EQ(f.grid->HideLevel, 0);
    EXPECT_EQ(f.Shown().size(), 6u);
}

TEST(Filter, DropDownPickFiltersAndAllRemovesTheCondition)
{
    FilterFixture f;
    f.grid->SetFilterDropDownAuto(true);
    f.grid->SetCells(1, 2, "big banana");
    ASSERT_TRUE(f.grid->BuildColumnFilterList(1));
    TStringList& list = *f.grid->FilterValues();
    ASSERT_GE(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), "(All)");
    const int big = list.IndexOf("big banana=\"big banana\"");
    ASSERT_GE(big, 0);
    f.grid->FilterDropDownCol = 1;
    f.grid->FilterListSelect(nullptr, big);
    EXPECT_EQ(f.Shown(), (V{"big banana"}));
    EXPECT_EQ(f.grid->FilterDropDownCol, -1);
    f.grid->FilterDropDownCol = 1;
    f.grid->FilterListSelect(nullptr, 0); // (All)
    EXPECT_FALSE(f.grid->Filter()->HasColumnFilter(1));
    EXPECT_EQ(f.Shown().size(), 6u);
    f.grid->SetFilterDropDownRow(1); // not below FixedRows: ignored
    EXPECT_EQ(f.grid->FilterDropDownRow(), 0);
}

TEST(Filter, TheDropDownListsEachValueOnceInOrderWithHiddenRows)
{
    FilterFixture f;
    f.grid->SetFilterDropDownAuto(true);
    const V names = {"pear", "Pear", " apple ", "PEAR", "apple pie", ""};
    for (size_t i = 0; i < names.size(); ++i)
        f.grid->SetCells(1, int(i) + 1, names[i]);
    f.grid->HideRows(5, 5); // "apple pie" is listed from its hidden row
    ASSERT_TRUE(f.grid->BuildColumnFilterList(1));
    EXPECT_EQ(f.grid->FilterValues()->Lines(), (V{"(All)", "", "apple", "apple pie=\"apple pie\"", "pear"}))
        << "values equal but for case are listed once, as first met";
}

TEST(Filter, SortingTheFilteredRowsThenRemovingTheFilterKeepsEveryRow)
{
    FilterFixture f;
    TFilterData* d = f.grid->Filter()->Add();
    d->Column = 1;
    d->Condition = "b*";
    f.grid->SetFilterActive(true);
    f.grid->SortSettings()->Column = 1;
    f.grid->SortSettings()->Direction = sdDescending;
    f.grid->SortByColumn();
    EXPECT_EQ(f.Shown(), (V{"blueberry", "banana"}));
    f.grid->SetFilterActive(false);
    V shown = f.Shown();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (V{"apple", "apricot", "avocado", "banana", "blueberry", "cherry"}));
}

} // namespace

namespace {

// A grid of three columns on the form: a header row, then `rows` rows.
TPlusStringGrid* NewGrid(TForm& form, int rows)
{
    auto* grid = new TPlusStringGrid(&form);
    grid->SetParent(&form);
    grid->SetColCount(3);
    grid->SetRowCount(rows + 1);
    grid->SetFixedRows(1);
    return grid;
}

// The `rows` data rows of such a grid: column 0 the row's number, column 1 "even" or "odd" with a
// long text on every seventh row, column 2 a word.
void FillNumbered(TPlusStringGrid& grid, int rows)
{
    for (int r = 1; r <= rows; ++r) {
        grid.SetCells(0, r, IntToStr(r));
        grid.SetCells(1, r, r % 7 == 0 ? "odd or even, a text longer than fifteen bytes" : r % 2 ? "odd" : "even");
        grid.SetCells(2, r, r % 3 ? "Köln" : "µg/l");
    }
}

} // namespace

TEST(Filter, ManyOrFewRowsHiddenComeBackWithTheirTextsRecordsAndEdits)
{
    const struct {
        const char* name;
        const char* condition; // on column 0
        int shown;
        bool readHidden; // a hidden row's record asked for while filtered
    } cases[] = {
        {"most rows hidden", "1?", 10, false},
        {"most rows hidden, one read", "1?", 10, true},
        {"few rows hidden", "!*7", 54, false},
        {"few rows hidden, one read", "!*7", 54, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        auto* grid = NewGrid(form, 60);
        FillNumbered(*grid, 60);
        grid->SetColors(2, 17, clRed); // on a row that the first filter keeps, the second hides
        grid->SetColors(1, 40, clBlue); // on a row that the first filter hides
        TFilterData* d = grid->Filter()->Add();
        d->Column = 0;
        d->Condition = c.condition;
        grid->SetFilterActive(true);
        EXPECT_EQ(grid->RowCount() - 1, c.shown);
        for (int r = 1; r < grid->RowCount(); ++r)
            grid->SetCells(2, r, grid->Cells(2, r) + "!"); // edits while filtered
        if (c.readHidden) {
            ASSERT_GT(grid->HiddenRowCount(), 0);
            const TGridItem* item = grid->HiddenRowItem(0);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Items->Strings(0), IntToStr(item->Idx));
        }
        grid->SetFilterActive(false);
        ASSERT_EQ(grid->RowCount(), 61);
        EXPECT_EQ(grid->HiddenRowCount(), 0);
        EXPECT_EQ(grid->Cells(1, 0), "");
        for (int r = 1; r <= 60; ++r) {
            ASSERT_EQ(grid->Cells(0, r), IntToStr(r));
            EXPECT_EQ(grid->Cells(1, r), r % 7 == 0 ? "odd or even, a text longer than fifteen bytes" : r % 2 ? "odd" : "even");
            EXPECT_TRUE(grid->Cells(2, r).rfind(r % 3 ? "Köln" : "µg/l", 0) == 0) << r;
        }
        EXPECT_EQ(grid->GetColors(2, 17), clRed);
        EXPECT_EQ(grid->GetColors(1, 40), clBlue);
    }
}

TEST(Filter, TheShownTextIsFilteredWhereAHandlerRewritesIt)
{
    TForm form(nullptr);
    auto* grid = NewGrid(form, 20);
    FillNumbered(*grid, 20);
    grid->OnGetDisplText = [](TObject*, int col, int row, String& value) {
        if (col == 0 && row > 0)
            value = "#" + value;
    };
    TFilterData* d = grid->Filter()->Add(); // the shown text by default
    d->Column = 0;
    d->Condition = "#1?";
    grid->SetFilterActive(true);
    EXPECT_EQ(grid->RowCount() - 1, 10);
    grid->SetFilterActive(false);
    grid->OnGetDisplText = nullptr;
    d->Data = fcNormal; // the stored text
    grid->SetFilterActive(true);
    EXPECT_EQ(grid->HiddenRowCount(), 20);
}

// Rows keep their heights through a filter and its clearing, whether all have the grid's default
// height, all another one, or a shown or a hidden row its own; with most rows hidden or few.
TEST(Filter, RowsKeepTheirHeightsThroughAFilterAndItsClearing)
{
    const struct {
        const char* name;
        std::function<void(TPlusStringGrid&)> heights;
    } cases[] = {
        {"all default", [](TPlusStringGrid&) {}},
        {"all the same, not the default", [](TPlusStringGrid& g) {
             for (int r = 0; r < g.RowCount(); ++r)
                 g.SetRowHeights(r, 31);
         }},
        {"a shown row taller", [](TPlusStringGrid& g) { g.SetRowHeights(10, 40); }},
        {"a hidden row taller", [](TPlusStringGrid& g) { g.SetRowHeights(21, 40); }},
    };
    for (const auto& c : cases)
        for (const char* condition : {"1?", "!*1"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + condition);
            TForm form(nullptr);
            auto* grid = NewGrid(form, 60);
            FillNumbered(*grid, 60);
            c.heights(*grid);
            std::vector<int> before;
            for (int r = 0; r < grid->RowCount(); ++r)
                before.push_back(grid->RowHeights(r));
            TFilterData* d = grid->Filter()->Add();
            d->Column = 0;
            d->Condition = condition;
            grid->SetFilterActive(true);
            for (int r = 1; r < grid->RowCount(); ++r)
                ASSERT_EQ(grid->RowHeights(r), before[size_t(StrToInt(grid->Cells(0, r)))]) << "row " << r;
            grid->SetFilterActive(false);
            ASSERT_EQ(grid->RowCount(), 61);
            for (int r = 0; r < grid->RowCount(); ++r)
                ASSERT_EQ(grid->RowHeights(r), before[size_t(r)]) << "row " << r;
        }
}

namespace {

// The ids (column 0) of the rows shown under the header.
std::vector<int> ShownIds(TPlusStringGrid& grid)
{
    std::vector<int> ids;
    for (int r = 1; r < grid.RowCount(); ++r)
        ids.push_back(grid.Cells(0, r).empty() ? -1 : StrToInt(grid.Cells(0, r)));
    return ids;
}

// One filter level on column 1 with the condition, its case and its operation, turned on.
void FilterColumnOne(TPlusStringGrid& grid, const char* condition, bool caseSensitive, TFilterOperation operation)
{
    TFilterData* d = grid.Filter()->Add();
    d->Column = 1;
    d->Condition = condition;
    d->CaseSensitive = caseSensitive;
    d->Operation = operation;
    grid.SetFilterActive(true);
}

} // namespace

// A "contains" filter shows exactly the rows whose cell holds the text, in their order; what is
// done to the grid while it is filtered (edits, flags, rows inserted or removed, a column added)
// is found in the right rows once the filter is cleared, the hidden rows back in their places.
// With most rows hidden and with few, and on a column stored only in its first rows.
TEST(Filter, ContainsShowsTheRowsInOrderAndClearingKeepsWhatWasDoneMeanwhile)
{
    enum class Change { None, Edit, Insert, Remove, AddColumn };
    const struct {
        const char* name;
        const char* condition; // on column 1
        Change change;
    } cases[] = {
        {"many hidden", "*longer*", Change::None},
        {"many hidden, edits and flags", "*longer*", Change::Edit},
        {"many hidden, a row inserted", "*longer*", Change::Insert},
        {"many hidden, a row removed", "*longer*", Change::Remove},
        {"many hidden, a column added", "*longer*", Change::AddColumn},
        {"few hidden", "*d*", Change::None},
        {"few hidden, edits and flags", "*d*", Change::Edit},
        {"few hidden, a row inserted", "*d*", Change::Insert},
        {"few hidden, a row removed", "*d*", Change::Remove},
        {"few hidden, a column added", "*d*", Change::AddColumn},
    };
    // row r (1..40): column 1 "even" or "odd" with a long text on every seventh row, column 2 a
    // word only on the first 30 rows (the column is stored no further)
    const int rows = 40;
    auto text1 = [](int id) {
        return id % 7 == 0 ? "odd or even, a text longer than fifteen bytes" : id % 2 ? "odd" : "even";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        auto* grid = NewGrid(form, rows);
        for (int r = 1; r <= rows; ++r) {
            grid->SetCells(0, r, IntToStr(r));
            grid->SetCells(1, r, text1(r));
            if (r <= 30)
                grid->SetCells(2, r, r % 3 ? "Köln" : "µg/l");
        }
        grid->SetColors(2, 9, clRed);   // a record on a row "*longer*" hides and "*d*" keeps
        grid->SetColors(1, 14, clBlue); // a record on a row both keep
        grid->SetRowModified(21, true); // a flag on a row both keep
        const std::string part = std::string(c.condition).substr(1, std::strlen(c.condition) - 2);
        std::vector<int> all, shown;
        for (int id = 1; id <= rows; ++id) {
            all.push_back(id);
            if (std::string(text1(id)).find(part) != std::string::npos)
                shown.push_back(id);
        }
        TFilterData* d = grid->Filter()->Add();
        d->Column = 1;
        d->Condition = c.condition;
        grid->SetFilterActive(true);
        ASSERT_EQ(ShownIds(*grid), shown);
        std::vector<int> modified = {21};
        switch (c.change) {
        case Change::None: break;
        case Change::Edit:
            for (int r = 1; r < grid->RowCount(); ++r)
                grid->SetCells(2, r, grid->Cells(2, r) + "!");
            grid->SetRowModified(2, true);
            modified.push_back(shown[1]);
            break;
        case Change::Insert:
            grid->InsertRows(2, 1);
            all.insert(std::find(all.begin(), all.end(), shown[1]), -1);
            break;
        case Change::Remove:
            grid->RemoveRows(2, 1);
            all.erase(std::find(all.begin(), all.end(), shown[1]));
            break;
        case Change::AddColumn:
            grid->SetColCount(4);
            for (int r = 1; r < grid->RowCount(); ++r)
                grid->SetCells(3, r, "new " + grid->Cells(0, r));
            break;
        }
        grid->SetFilterActive(false);
        ASSERT_EQ(ShownIds(*grid), all);
        EXPECT_EQ(grid->HiddenRowCount(), 0);
        const bool kept9 = std::find(shown.begin(), shown.end(), 9) != shown.end();
        for (int r = 1; r < grid->RowCount(); ++r) {
            const int id = all[size_t(r - 1)];
            if (id < 0) {
                EXPECT_EQ(grid->Cells(1, r), "");
                continue;
            }
            const bool wasShown = std::find(shown.begin(), shown.end(), id) != shown.end();
            EXPECT_EQ(grid->Cells(1, r), text1(id)) << id;
            String word = id <= 30 ? (id % 3 ? "Köln" : "µg/l") : "";
            if (c.change == Change::Edit && wasShown)
                word += "!";
            EXPECT_EQ(grid->Cells(2, r), word) << id;
            if (c.change == Change::AddColumn)
                EXPECT_EQ(grid->Cells(3, r), wasShown ? "new " + IntToStr(id) : "") << id;
            EXPECT_EQ(grid->GetRowModified(r), std::find(modified.begin(), modified.end(), id) != modified.end())
                << id;
            if (id == 9)
                EXPECT_EQ(grid->GetColors(2, r), clRed) << (kept9 ? "kept" : "hidden");
            if (id == 14)
                EXPECT_EQ(grid->GetColors(1, r), clBlue);
        }
    }
}

// A condition "*part*" keeps the rows the pattern matched on each cell keeps (a handler of the
// progress makes the grid match cell by cell), on texts a search of the column's texts as one
// block could mistake: a find across two neighbouring texts, texts rewritten at another length
// (kept aside), texts of tens of kilobytes, blanks about the part, marks of the search, wide
// texts, a cell with a record, empty cells and rows the column is not stored to; rows reordered
// by a sort first; the case counting or not; and with the condition joined by each operation.
TEST(Filter, ContainsKeepsTheRowsTheCellByCellMatchKeeps)
{
    const V pool = {"xli", "mab", "lima", "Lima", " lima ", "ali mama", "<b>lima</b>", "li<i>ma</i>", "",
                    "dolimax", "lim", "ima", "ömlima€", String("\x7C\x5C") + "lima", String("li\0ma", 5)};
    const String longText = std::string(40000, 'q') + "lima" + std::string(30000, 'q');
    const int rows = 400, stored = 380;
    for (const char* condition : {"*lima*", "*li*", "*a*", "*q*", "*ma*", "* lima*"})
        for (const bool caseSensitive : {true, false})
            for (const TFilterOperation operation : {foNONE, foAND, foOR, foXOR}) {
                std::vector<int> got[2];
                for (int way = 0; way < 2; ++way) {
                    std::mt19937 fill(7); // the same grid both ways
                    TForm form(nullptr);
                    auto* grid = NewGrid(form, rows);
                    for (int r = 1; r <= rows; ++r) {
                        grid->SetCells(0, r, IntToStr(r));
                        grid->SetCells(2, r, IntToStr(int(fill() % 1000)));
                        if (r <= stored)
                            grid->SetCells(1, r, fill() % 40 == 0 ? longText : pool[fill() % pool.size()]);
                    }
                    for (int i = 0; i < 30; ++i) // rewritten at other lengths
                        grid->SetCells(1, 1 + int(fill() % stored), pool[fill() % pool.size()] + "z");
                    grid->SetColors(1, 5, clRed);
                    grid->SortSettings()->Column = 2;
                    grid->SortByColumn();
                    if (way == 1)
                        grid->OnFilterProgress = [](TObject*, short) {};
                    FilterColumnOne(*grid, condition, caseSensitive, operation);
                    got[way] = ShownIds(*grid);
                }
                ASSERT_EQ(got[0], got[1]) << condition << " case " << caseSensitive << " operation " << int(operation);
                if (operation == foNONE && caseSensitive && std::string(condition) == "*lima*")
                    EXPECT_GT(got[0].size(), 40u);
            }
}

// A merged range that a filter cuts is split, also after an unmerge of a cell that was never
// merged has brought the grid's merge count down to 0: every covered cell keeps a base that
// covers it, whether the rows come back through the filter or with every hidden row.
TEST(Filter, ARangeTheFilterCutsIsSplitWhateverTheMergeCount)
{
    for (const bool allRows : {false, true}) {
        SCOPED_TRACE(allRows ? "every hidden row shown" : "filter turned off");
        FilterFixture f;
        ASSERT_TRUE(f.grid->MergeCellRange(2, 1, 1, 2)); // the prices of apple (kept) and banana (hidden)
        f.grid->UnmergeCellRange(0, 6);                  // a cell never merged
        ASSERT_EQ(f.grid->MergedRangeCount, 0);
        TFilterData* d = f.grid->Filter()->Add();
        d->Column = 1;
        d->Condition = "a*";
        f.grid->SetFilterActive(true);
        EXPECT_EQ(f.Shown(), (V{"apple", "avocado", "apricot"}));
        if (allRows)
            f.grid->UnhideAllRows();
        else
            f.grid->SetFilterActive(false);
        ASSERT_EQ(f.grid->RowCount(), 7);
        for (int r = 0; r < f.grid->RowCount(); ++r)
            for (int c = 0; c < f.grid->ColCount(); ++c) {
                const TCellProperties* record = f.grid->HasCellProperties(c, r) ? f.grid->CellProperties(c, r) : nullptr;
                if (!record || record->IsBaseCell)
                    continue;
                const TCellProperties* base = f.grid->CellProperties(c - record->CellSpanX, r - record->CellSpanY);
                ASSERT_TRUE(base && base->IsBaseCell && base->CellSpanX >= record->CellSpanX &&
                            base->CellSpanY >= record->CellSpanY)
                    << c << "," << r;
            }
        EXPECT_FALSE(f.grid->InMergedRange(2, 1));
    }
}

// A "contains" condition on a few thousand rows with no record, no handler and no mark of the
// search in them, so that the column is searched as one block and the marks turn into the rows
// that go all at once: for each operation, with few rows kept or many, the rows shown are those
// the cell-by-cell match shows, and clearing the filter brings back every row in its order.
TEST(Filter, ContainsOnManyRowsKeepsWhatTheCellByCellMatchKeepsForEachOperation)
{
    const int rows = 5000;
    std::vector<int> all(rows);
    std::iota(all.begin(), all.end(), 1);
    for (const char* condition : {"*lima*", "*o*"})
        for (const TFilterOperation operation : {foNONE, foAND, foOR, foXOR}) {
            std::vector<int> got[2];
            for (int way = 0; way < 2; ++way) {
                std::mt19937 fill(3);
                TForm form(nullptr);
                auto* grid = NewGrid(form, rows);
                for (int r = 1; r <= rows; ++r) {
                    grid->SetCells(0, r, IntToStr(r));
                    const unsigned pick = fill() % 16;
                    grid->SetCells(1, r, pick == 0 ? "lima" : pick == 1 ? "Köln lima " + IntToStr(r) : "bravo" + IntToStr(r));
                }
                if (way == 1)
                    grid->OnFilterProgress = [](TObject*, short) {};
                FilterColumnOne(*grid, condition, true, operation);
                got[way] = ShownIds(*grid);
                grid->SetFilterActive(false);
                ASSERT_EQ(ShownIds(*grid), all) << condition << " operation " << int(operation);
            }
            ASSERT_EQ(got[0], got[1]) << condition << " operation " << int(operation);
            EXPECT_GT(got[0].size(), 100u) << condition << " operation " << int(operation);
        }
}
