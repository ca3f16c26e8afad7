// Undo and redo on the string grid follow the record a change was made in: after the rows were
// sorted, filtered, hidden, inserted or removed, Ctrl+Z and Ctrl+Y write the edited cells of the
// edited rows, wherever those rows went, and no other cell. A change whose row is hidden is
// refused until the row shows; one whose row was removed is dropped; both are told.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridUndoRedo.h"

#include "platform/framework/Forms.h"
#include "platform/framework/Clipbrd.h"
#include "platform/win/WinMessageBox.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each row's cells by the record's own number in column 0 (which no step changes).
using Records = std::map<String, std::vector<String>>;

struct UndoByRecordFixture {
    // A header row, then one row per city: column 0 the record's number, column 1 the city,
    // column 2 a note.
    // (`make`: makes a grid of a class of the test's own, owned by the form)
    explicit UndoByRecordFixture(const std::function<TPlusStringGrid*(TComponent*)>& make = {})
    {
        grid = make ? make(&form) : new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetOptions(grid->Options() + TGridOptions{goEditing});
        const std::vector<String> cities = {"K\xF6ln", "Bremen", "Paris", "Arles", "Rome", "Zagreb"};
        grid->SetColCount(3);
        grid->SetRowCount(int(cities.size()) + 1);
        grid->SetFixedRows(1);
        grid->SetCells(1, 0, "City");
        for (size_t i = 0; i < cities.size(); ++i) {
            grid->SetCells(0, int(i) + 1, "r" + IntToStr(int(i) + 1));
            grid->SetCells(1, int(i) + 1, cities[i]);
            grid->SetCells(2, int(i) + 1, "n" + IntToStr(int(i) + 1));
        }
        grid->SetUndoRedo(&undo);
    }
    ~UndoByRecordFixture() { grid->SetUndoRedo(nullptr); }

    // The shown rows, by record.
    Records Shown() const
    {
        Records out;
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->TotalColCount(); ++c)
                out[grid->Cells(0, r)].push_back(grid->Cells(c, r));
        return out;
    }
    // Every row's texts, in its place (the header row first).
    std::vector<std::vector<String>> Rows() const
    {
        std::vector<std::vector<String>> out;
        for (int r = 0; r < grid->RowCount(); ++r) {
            out.emplace_back();
            for (int col = 0; col < grid->TotalColCount(); ++col)
                out.back().push_back(grid->Cells(col, r));
        }
        return out;
    }
    int RowOf(const String& record) const
    {
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            if (grid->Cells(0, r) == record)
                return r;
        return -1;
    }
    void Paste(int col, const String& record, const String& text)
    {
        int rows = 0, cols = 0;
        grid->PasteTextAtCell(col, RowOf(record), rows, cols, text);
    }
    void Filter(const String& condition)
    {
        grid->Filter()->Clear();
        TFilterData* item = grid->Filter()->Add();
        item->Column = 1;
        item->Condition = condition;
        grid->SetFilterActive(true);
    }
    void SortByCity(TSortDirection direction)
    {
        grid->SortSettings()->Column = 1;
        grid->SortSettings()->Direction = direction;
        grid->SortByColumn();
    }
    void CtrlZ() { grid->KeyRunsUndoShortcut('Z', TShiftState{ssCtrl}); }
    void CtrlY() { grid->KeyRunsUndoShortcut('Y', TShiftState{ssCtrl}); }

    TForm form{nullptr};
    TPlusStringGrid* grid;
    TPlusGridUndoRedo undo{nullptr};
};

// Only the records both snapshots show are compared (rows hidden at the time are left out).
void ExpectSameRecords(const Records& now, const Records& expected, const char* when)
{
    int compared = 0;
    for (const auto& [record, cells] : now)
        if (const auto it = expected.find(record); it != expected.end()) {
            EXPECT_EQ(cells, it->second) << when << ": record " << record;
            ++compared;
        }
    EXPECT_GT(compared, 0) << when;
}

TEST(UndoByRecord, CtrlZAndCtrlYWriteTheEditedRowsWhereverTheyWent)
{
    using F = UndoByRecordFixture;
    const struct {
        const char* name;
        std::function<void(F&)> edit;  // the change that is then taken back
        std::function<void(F&)> moves; // what happens to the rows between
    } cases[] = {
        {"the last row edited, then sorted by its column",
         [](F& f) { f.Paste(1, "r6", "Aaa"); }, [](F& f) { f.SortByCity(sdAscending); }},
        {"sorted one way, then the other",
         [](F& f) { f.Paste(2, "r1", "first"); },
         [](F& f) {
             f.SortByCity(sdAscending);
             f.SortByCity(sdDescending);
         }},
        {"edited under a value filter, the filter cleared",
         [](F& f) {
             f.Filter("Paris");
             f.Paste(1, "r3", "Lyon");
         },
         [](F& f) { f.grid->SetFilterActive(false); }},
        {"three cells pasted over a contains filter, the filter cleared",
         [](F& f) {
             f.Filter("*r*");
             f.Paste(2, "r2", "x\ny\nz"); // Bremen, Paris, Arles: the rows the filter shows
         },
         [](F& f) { f.grid->SetFilterActive(false); }},
        {"a filter applied and cleared after the edit",
         [](F& f) { f.Paste(2, "r5", "note"); },
         [](F& f) {
             f.Filter("*e*");
             f.grid->SetFilterActive(false);
         }},
        {"sorted under a filter, the filter cleared",
         [](F& f) {
             f.Filter("*r*");
             f.Paste(1, "r4", "Aachen");
         },
         [](F& f) {
             f.SortByCity(sdDescending);
             f.grid->SetFilterActive(false);
         }},
        {"rows above hidden", [](F& f) { f.Paste(1, "r4", "Nice"); }, [](F& f) { f.grid->HideRows(1, 2); }},
        {"rows above hidden and shown again",
         [](F& f) { f.Paste(1, "r4", "Nice"); },
         [](F& f) {
             f.grid->HideRows(1, 2);
             f.grid->UnhideRows(1, 2);
         }},
        {"the edited row hidden and shown again",
         [](F& f) { f.Paste(2, "r2", "seen"); },
         [](F& f) {
             f.grid->HideRows(2, 2);
             f.SortByCity(sdDescending);
             f.grid->UnhideRows(2, 2);
         }},
        {"a row inserted above", [](F& f) { f.Paste(1, "r3", "Lyon"); }, [](F& f) { f.grid->InsertRows(1, 1); }},
        {"another row removed above", [](F& f) { f.Paste(1, "r3", "Lyon"); },
         [](F& f) { f.grid->RemoveRows(1, 1); }},
        {"a filter over rows hidden apart, both taken away",
         [](F& f) { f.Paste(2, "r6", "last"); },
         [](F& f) {
             f.grid->HideRows(5, 5);
             f.Filter("*a*");
             f.grid->SetFilterActive(false);
             f.grid->UnhideRows(5, 5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageBoxInterceptor boxes;
        F f;
        const Records before = f.Shown();
        c.edit(f);
        const Records edited = f.Shown();
        c.moves(f);
        ExpectSameRecords(f.Shown(), edited, "after the moves");
        f.CtrlZ();
        ExpectSameRecords(f.Shown(), before, "after Ctrl+Z");
        f.CtrlY();
        ExpectSameRecords(f.Shown(), edited, "after Ctrl+Y");
        f.CtrlZ();
        ExpectSameRecords(f.Shown(), before, "after Ctrl+Z again");
        EXPECT_EQ(boxes.Count(), 0);
    }
}

TEST(UndoByRecord, AHiddenRowRefusesTheStepUntilItShows)
{
    TMessageBoxInterceptor boxes;
    UndoByRecordFixture f;
    const Records before = f.Shown();
    f.Paste(2, "r3", "one\ntwo"); // Paris and Arles
    const Records edited = f.Shown();
    f.Filter("Arles"); // Paris is hidden
    const Records filtered = f.Shown();
    f.CtrlZ();
    EXPECT_EQ(f.Shown(), filtered); // nothing written, not even Arles
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "This change cannot be undone while its row is hidden. Show the row, then undo again.");
    EXPECT_TRUE(f.undo.CanUndo());
    f.grid->SetFilterActive(false);
    f.CtrlZ();
    EXPECT_EQ(f.Shown(), before);
    f.grid->HideRows(f.RowOf("r4"), f.RowOf("r4"));
    f.CtrlY();
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, "This change cannot be redone while its row is hidden. Show the row, then redo again.");
    f.grid->UnhideAllRows();
    EXPECT_EQ(f.Shown(), before);
    f.CtrlY();
    EXPECT_EQ(f.Shown(), edited);
}

TEST(UndoByRecord, TheChangesOfARemovedRowAreDroppedAndTold)
{
    TMessageBoxInterceptor boxes;
    UndoByRecordFixture f;
    f.Paste(1, "r2", "Hamm");
    f.Paste(2, "r3", "one\ntwo"); // Paris and Arles
    f.grid->RemoveRows(f.RowOf("r3"), 1);
    Records expected = f.Shown();
    expected["r4"][2] = "n4";
    f.CtrlZ(); // Arles's note comes back, Paris's change is dropped
    EXPECT_EQ(f.Shown(), expected);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "The cell of this change was removed: the change was dropped from the undo list.");
    f.grid->RemoveRows(f.RowOf("r2"), 1);
    const Records left = f.Shown();
    f.CtrlZ(); // the edit of Bremen's row: its row is gone too
    EXPECT_EQ(f.Shown(), left);
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_FALSE(f.undo.CanUndo());
    // redo brings back what is left of the paste (Arles's note), and nothing in a row added
    // where the removed ones stood
    f.grid->InsertRows(2, 1);
    Records redone = f.Shown();
    redone["r4"][2] = "two";
    f.CtrlY();
    EXPECT_EQ(f.Shown(), redone);
    EXPECT_EQ(boxes.Count(), 2);
}

// A column moved, inserted before or removed: the change follows its column, or is dropped with it.
TEST(UndoByRecord, TheChangeFollowsItsColumn)
{
    TMessageBoxInterceptor boxes;
    UndoByRecordFixture f;
    f.Paste(2, "r3", "note");
    f.grid->MoveColumn(2, 1); // the notes before the cities
    f.grid->InsertCols(0, 1);
    EXPECT_EQ(f.grid->Cells(2, 3), "note");
    f.CtrlZ();
    EXPECT_EQ(f.grid->Cells(2, 3), "n3");
    EXPECT_EQ(f.grid->Cells(3, 3), "Paris");
    f.CtrlY();
    EXPECT_EQ(f.grid->Cells(2, 3), "note");
    f.grid->RemoveCols(2, 1);
    f.grid->InsertCols(2, 1); // a new column where the notes stood
    f.CtrlZ();
    EXPECT_EQ(f.grid->Cells(2, 3), "");
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_FALSE(f.undo.CanUndo());
}

// A paste wider than the columns right of it grows the table: Ctrl+Z takes the added columns
// away with the texts (no empty column stays), Ctrl+Y adds them again with the texts, twice over,
// and also when the paste added rows and columns at once.
TEST(UndoByRecord, APasteThatAddedColumnsTakesThemBackAndRedoAddsThem)
{
    TMessageBoxInterceptor boxes;
    for (const bool rowsToo : {false, true}) {
        SCOPED_TRACE(rowsToo ? "rows and columns added" : "columns added");
        UndoByRecordFixture f;
        f.grid->Navigation()->AllowClipboardColGrow = true;
        f.grid->Navigation()->AllowClipboardRowGrow = rowsToo;
        const Records before = f.Shown();
        f.Paste(2, "r6", rowsToo ? "a\tb\tc\nd\te\tf" : "a\tb\tc"); // Zagreb's note, and two columns more
        ASSERT_EQ(f.grid->ColCount(), 5);
        ASSERT_EQ(f.grid->RowCount(), rowsToo ? 8 : 7);
        EXPECT_EQ(f.grid->Cells(4, 6), "c");
        for (int round = 0; round < 2; ++round) {
            f.CtrlZ();
            EXPECT_EQ(f.grid->ColCount(), 3) << "round " << round;
            EXPECT_EQ(f.grid->RowCount(), 7) << "round " << round;
            EXPECT_EQ(f.Shown(), before) << "round " << round;
            f.CtrlY();
            ASSERT_EQ(f.grid->ColCount(), 5) << "round " << round;
            EXPECT_EQ(f.grid->Cells(2, 6), "a");
            EXPECT_EQ(f.grid->Cells(3, 6), "b");
            EXPECT_EQ(f.grid->Cells(4, 6), "c");
            if (rowsToo) {
                ASSERT_EQ(f.grid->RowCount(), 8);
                EXPECT_EQ(f.grid->Cells(2, 7), "d");
                EXPECT_EQ(f.grid->Cells(4, 7), "f");
            }
            EXPECT_EQ(f.grid->Cells(3, 1), "") << "no other row got a text";
        }
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// A paste of more lines than the rows below it grows the table: Ctrl+Z takes the added rows away
// with the texts, Ctrl+Y adds them again with the texts, also after the rows were sorted between.
TEST(UndoByRecord, APasteThatAddedRowsTakesThemBackAndRedoAddsThem)
{
    TMessageBoxInterceptor boxes;
    for (const bool sortedBetween : {false, true}) {
        SCOPED_TRACE(sortedBetween ? "sorted between" : "at once");
        UndoByRecordFixture f;
        f.grid->Navigation()->AllowClipboardRowGrow = true;
        const Records before = f.Shown();
        f.Paste(2, "r5", "p\nq\nr\ns"); // Rome, Zagreb, and two rows more
        ASSERT_EQ(f.grid->RowCount(), 9);
        EXPECT_EQ(f.grid->Cells(2, 8), "s");
        if (sortedBetween)
            f.SortByCity(sdDescending); // the added rows, without a city, go last
        f.CtrlZ();
        EXPECT_EQ(f.grid->RowCount(), 7);
        EXPECT_EQ(f.Shown(), before);
        f.CtrlY();
        ASSERT_EQ(f.grid->RowCount(), 9);
        Records pasted = before;
        pasted["r5"][2] = "p";
        pasted["r6"][2] = "q";
        Records shown = f.Shown();
        shown.erase("");
        EXPECT_EQ(shown, pasted) << "redone";
        // the two added rows hold "r" and "s" (no record number of their own)
        int added = 0;
        for (int r = 1; r < f.grid->RowCount(); ++r)
            if (f.grid->Cells(0, r).empty()) {
                EXPECT_TRUE(f.grid->Cells(2, r) == "r" || f.grid->Cells(2, r) == "s") << f.grid->Cells(2, r);
                ++added;
            }
        EXPECT_EQ(added, 2);
        // and away again
        f.CtrlZ();
        EXPECT_EQ(f.grid->RowCount(), 7);
        EXPECT_EQ(f.Shown(), before);
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// A paste into a sorted table that runs past its last row grows it: one Ctrl+Z leaves every row
// as it was before the paste (its texts, in its place) and the table as long, and takes back
// nothing of the change made before; Ctrl+Y brings the very paste back. For pastes that overwrite
// one or more rows before growing the table by one or more, of a text (given to the grid, or by
// Ctrl+V) and of cells copied from another grid in the grid's own cell format.
TEST(UndoByRecord, APasteIntoASortedTableThatAddedRowsIsTakenBackWhole)
{
    TMessageBoxInterceptor boxes;
    const struct {
        TSortDirection direction;
        const char* record; // the paste's first row
        int col;
        std::vector<std::vector<const char*>> block;
    } cases[] = {
        {sdAscending, "r6", 2, {{"p"}, {"q"}}},                                    // Zagreb last: its note, one row more
        {sdAscending, "r5", 1, {{"Lyon", "p"}, {"Oslo", "q"}, {"Nice", "r"}, {"Gent", "s"}}}, // two rows more
        {sdDescending, "r2", 2, {{"p"}, {"q"}, {"r"}, {"s"}, {"t"}}},              // Bremen, Arles, three rows more
        {sdDescending, "r4", 1, {{"x1", "y1"}, {"x2", "y2"}, {"x3", "y3"}, {"x4", "y4"}}},
    };
    enum Way { Text, CtrlVText, CtrlVCells };
    for (const Way way : {Text, CtrlVText, CtrlVCells})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way == Text ? "text" : way == CtrlVText ? "Ctrl+V of a text" : "Ctrl+V of cells") +
                         ", at " + c.record + " col " + std::to_string(c.col) +
                         (c.direction == sdAscending ? ", ascending" : ", descending"));
            UndoByRecordFixture f;
            f.grid->Navigation()->AllowClipboardRowGrow = true;
            f.SortByCity(c.direction);
            f.Paste(2, "r3", "earlier"); // the step before
            auto rows = [&f] { return f.Rows(); };
            String text;
            for (size_t r = 0; r < c.block.size(); ++r)
                for (size_t k = 0; k < c.block[r].size(); ++k)
                    text += String(c.block[r][k]) + (k + 1 < c.block[r].size() ? "\t" : r + 1 < c.block.size() ? "\n" : "");
            // the cells: copied from a grid that holds the block alone
            TPlusStringGrid* source = nullptr;
            if (way == CtrlVCells) {
                source = new TPlusStringGrid(&f.form);
                source->SetParent(&f.form);
                source->SetFixedRows(0);
                source->SetFixedCols(0);
                // (a row and a column more: the whole grid copied is a stream of its own kind)
                source->SetColCount(int(c.block.front().size()) + 1);
                source->SetRowCount(int(c.block.size()) + 1);
                for (size_t r = 0; r < c.block.size(); ++r)
                    for (size_t k = 0; k < c.block[r].size(); ++k)
                        source->SetCells(int(k), int(r), c.block[r][k]);
                source->Navigation()->AllowFmtClipboard = true;
                source->SetSelection(TGridRect{0, 0, source->ColCount() - 2, source->RowCount() - 2});
                source->CopySelectionToClipboard();
                f.grid->Navigation()->AllowFmtClipboard = true;
            } else if (way == CtrlVText) {
                Clipboard()->SetAsText(text);
            }
            const auto before = rows();
            if (way == Text) {
                f.Paste(c.col, c.record, text);
            } else {
                const int at = f.RowOf(c.record);
                f.grid->SetSelection(TGridRect{c.col, at, c.col, at});
                f.grid->PasteFromClipboard();
            }
            const auto pasted = rows();
            ASSERT_EQ(pasted.size(), std::max(before.size(), size_t(f.RowOf(c.record)) + c.block.size()))
                << "the paste grew the table";
            EXPECT_NE(pasted, before);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                f.CtrlZ();
                EXPECT_EQ(f.grid->RowCount(), int(before.size()));
                EXPECT_EQ(rows(), before) << "undone";
                EXPECT_TRUE(f.undo.CanUndo()) << "the step before stays";
                f.CtrlY();
                EXPECT_EQ(f.grid->RowCount(), int(pasted.size()));
                EXPECT_EQ(rows(), pasted) << "redone";
            }
            f.CtrlZ();
            f.CtrlZ(); // and the step before
            EXPECT_EQ(f.grid->Cells(2, f.RowOf("r3")), "n3");
            EXPECT_EQ(f.grid->RowCount(), 7);
            delete source;
        }
    EXPECT_EQ(boxes.Count(), 0);
}

// Sorted while a filter shows some rows, then the filter cleared: the rows that come back stand
// in the order of the sort, as the same sort of the whole table puts them.
TEST(UndoByRecord, ClearingAFilterAfterASortLeavesTheSortedOrder)
{
    for (const TSortDirection direction : {sdAscending, sdDescending}) {
        UndoByRecordFixture filtered, whole;
        filtered.Filter("*r*");
        filtered.SortByCity(direction);
        filtered.grid->SetFilterActive(false);
        whole.SortByCity(direction);
        ASSERT_EQ(filtered.grid->RowCount(), whole.grid->RowCount());
        for (int r = 1; r < whole.grid->RowCount(); ++r)
            EXPECT_EQ(filtered.grid->Cells(1, r), whole.grid->Cells(1, r)) << "row " << r;
    }
}

// A file read over the rows makes them other records: the changes made before name none of them.
TEST(UndoByRecord, AFileReadOverTheRowsEndsTheirChanges)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("undo_by_record_" + std::to_string(::getpid()) + ".csv");
    std::ofstream(file) << "n,City,Note\nq1,Bonn,a\nq2,Kiel,b\n";
    TMessageBoxInterceptor boxes;
    UndoByRecordFixture f;
    f.Paste(1, "r1", "Hamm");
    f.grid->ImportCsvFile(file.string(), false, 0);
    std::filesystem::remove(file);
    const Records read = f.Shown();
    f.CtrlZ();
    EXPECT_EQ(f.Shown(), read);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_FALSE(f.undo.CanUndo());
}

} // namespace

namespace {

// A grid that counts the questions whether a row's record is hidden: each of RowKeyHidden goes
// through all the store's rows.
class AskedGrid : public TPlusStringGrid {
public:
    using TPlusStringGrid::TPlusStringGrid;
    bool RowKeyHidden(uint64_t key) const override
    {
        ++singleQuestions;
        return TPlusStringGrid::RowKeyHidden(key);
    }
    std::vector<char> RowKeysHidden(std::span<const uint64_t> keys) const override
    {
        ++questions;
        return TPlusStringGrid::RowKeysHidden(keys);
    }
    mutable int singleQuestions = 0, questions = 0;
};

// The undo and redo of a paste that added many rows take the rows away and add them again at
// once: the store changes once for each cell the step writes back and a few times more, not a
// few times a row, and the grid is asked about the step's rows a few times, not once a row (each
// of which went through all its rows). Before, the undo of a paste of 40,000 lines took seconds,
// and its redo, which asked whether each row it was to add again was hidden, took longer.
TEST(UndoByRecord, ThePasteOfManyRowsIsUndoneAndRedoneInOnePass)
{
    constexpr int kLines = 20000;
    TMessageBoxInterceptor boxes;
    AskedGrid* asked = nullptr;
    UndoByRecordFixture f([&asked](TComponent* owner) { return asked = new AskedGrid(owner); });
    f.grid->Navigation()->AllowClipboardRowGrow = true;
    f.SortByCity(sdAscending);
    String text;
    for (int k = 0; k < kLines; ++k)
        text += "p" + IntToStr(k) + (k + 1 < kLines ? "\n" : "");
    f.Paste(2, "r4", text); // from the first row down: the table grows by kLines - 6 rows
    ASSERT_EQ(f.grid->RowCount(), kLines + 1);
    // the step: its two marks, the cells it wrote and one item for the rows it added
    EXPECT_EQ(f.undo.Changes().Count(), kLines + 3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        asked->singleQuestions = asked->questions = 0;
        uint64_t at = f.grid->StoreGeneration();
        f.CtrlZ();
        const uint64_t undone = f.grid->StoreGeneration() - at;
        ASSERT_EQ(f.grid->RowCount(), 7);
        EXPECT_EQ(f.grid->Cells(2, 1), "n4");
        EXPECT_LE(undone, uint64_t(kLines + 16)) << "store changes of the undo";
        EXPECT_LE(asked->singleQuestions + asked->questions, 4) << "questions of the undo";
        asked->singleQuestions = asked->questions = 0;
        at = f.grid->StoreGeneration();
        f.CtrlY();
        const uint64_t redone = f.grid->StoreGeneration() - at;
        ASSERT_EQ(f.grid->RowCount(), kLines + 1);
        EXPECT_EQ(f.grid->Cells(2, kLines), "p" + IntToStr(kLines - 1));
        EXPECT_LE(redone, uint64_t(kLines + 16)) << "store changes of the redo";
        EXPECT_LE(asked->singleQuestions + asked->questions, 4) << "questions of the redo";
    }
    EXPECT_EQ(boxes.Count(), 0);
}

} // namespace

// A paste in insert mode puts its rows in between: Ctrl+Z takes the inserted rows away (not only
// their texts) and leaves the table as it was, Ctrl+Y puts them back in their place with their
// texts; for a text and for cells copied from the grid itself.
TEST(UndoByRecord, AnInsertingPasteIsTakenBackWithItsRows)
{
    TMessageBoxInterceptor boxes;
    for (const bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "Ctrl+V of the grid's own cells" : "a text");
        UndoByRecordFixture f;
        f.grid->Navigation()->ClipboardPasteAction = paInsert;
        f.grid->Navigation()->AllowFmtClipboard = true;
        auto rows = [&f] { return f.Rows(); };
        const auto before = rows();
        if (cells) {
            f.grid->SetSelection(TGridRect{0, f.RowOf("r5"), 2, f.RowOf("r6")});
            f.grid->CopySelectionToClipboard();
            f.grid->SetSelection(TGridRect{0, f.RowOf("r2"), 0, f.RowOf("r2")});
            f.grid->PasteFromClipboard();
        } else {
            f.Paste(0, "r2", "x1\ty1\tz1\nx2\ty2\tz2");
        }
        const auto pasted = rows();
        ASSERT_EQ(pasted.size(), before.size() + 2) << "two rows inserted";
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            f.CtrlZ();
            EXPECT_EQ(rows(), before) << "undone";
            f.CtrlY();
            EXPECT_EQ(rows(), pasted) << "redone";
        }
    }
}

// A paste of a thousand rows past the last shown row, over a filter or with rows hidden before
// it: Ctrl+Z leaves the grid as it was (the rows out of sight kept, in their places), Ctrl+Y
// brings the very paste back; once the rows show again, the step before is still there.
TEST(UndoByRecord, APasteThatGrowsTheTableAroundRowsOutOfSightIsTakenBackWhole)
{
    TMessageBoxInterceptor boxes;
    using F = UndoByRecordFixture;
    const struct {
        const char* name;
        std::function<void(F&)> hide, show;
    } cases[] = {
        {"sorted, a contains filter on",
         [](F& f) {
             f.SortByCity(sdAscending);
             f.Filter("*r*");
         },
         [](F& f) { f.grid->SetFilterActive(false); }},
        {"rows 2 and 3 hidden", [](F& f) { f.grid->HideRows(2, 3); }, [](F& f) { f.grid->UnhideAllRows(); }},
        {"sorted down, row 3 hidden",
         [](F& f) {
             f.SortByCity(sdDescending);
             f.grid->HideRows(3, 3);
         },
         [](F& f) { f.grid->UnhideAllRows(); }},
    };
    String text;
    for (int i = 0; i < 1000; ++i)
        text += "b" + IntToStr(i) + "\tB" + IntToStr(i) + (i < 999 ? "\n" : "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        F f;
        f.grid->Navigation()->AllowClipboardRowGrow = true;
        f.Paste(2, "r1", "first"); // the step before
        c.hide(f);
        auto rows = [&f] { return f.Rows(); };
        const String last = f.grid->Cells(0, f.grid->RowCount() - 1);
        const String lastCity = f.grid->Cells(1, f.grid->RowCount() - 1);
        const auto before = rows();
        f.Paste(1, last, text);
        const auto pasted = rows();
        ASSERT_EQ(pasted.size(), before.size() + 999);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            f.CtrlZ();
            EXPECT_EQ(rows(), before) << "undone";
            f.CtrlY();
            EXPECT_EQ(rows(), pasted) << "redone";
        }
        f.CtrlZ();
        c.show(f);
        EXPECT_EQ(f.grid->RowCount(), 7);
        EXPECT_EQ(f.grid->Cells(1, f.RowOf(last)), lastCity);
        EXPECT_EQ(f.grid->Cells(2, f.RowOf("r1")), "first");
        f.CtrlZ();
        EXPECT_EQ(f.grid->Cells(2, f.RowOf("r1")), "n1") << "the step before";
    }
}
