// The string grid's keyboard, wheel, panning, zoom and mouse handling, driven by real Qt input
// through the framework stand-in on a grid shown offscreen.
#include "platform/testing/quelm_test_support.h"
#include "components/grid/PlusGrid.h"
#include "components/grid/tests/GridInputFixture.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Forms.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// The column comes first, as in CellRect and Cells. Inside an EXPECT macro a braced Cell needs
// parentheses around it, because the preprocessor would otherwise split it at the comma.
struct Cell {
    int col;
    int row;
    bool operator==(const Cell& o) const { return col == o.col && row == o.row; }
};
// GoogleTest finds this operator through the type's namespace and prints a failed comparison as
// "(2, 3)" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Cell& c)
{
    return os << "(" << c.col << ", " << c.row << ")";
}

// The tests count on a grid of 9 rows with a header row and one fixed column, so the data cells
// run from (1, 1) to (5, 8). Columns are 60 wide, and a cell starts with its column letter and row
// number: "C2" at (2, 2).
class GridInput : public ShownGridTest {
protected:
    GridInput() : ShownGridTest(9, 60, true) {}

    Cell Current() const { return Cell{grid->Col(), grid->Row()}; }
    // The cell is set directly, without key handling, and in two steps: going from (1, 1) to (5,
    // 8) makes (5, 1) current for a moment.
    void Go(int col, int row)
    {
        grid->SetCol(col);
        grid->SetRow(row);
    }
    // Keys go to the widget that has the focus, as real typing would. While a cell is edited that
    // is the editor, otherwise the grid. The grid's host stands in when nothing has the focus.
    QWidget* Target() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w : grid->Host();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Target(), key, mods);
    }
    // The target is looked up again for each character, because the first one may open the editor
    // and take the focus there: of "xy" the grid gets the x and the editor the y.
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p)
            QTest::keyClick(Target(), *p);
    }
    // One notch is 120 units of angle. Negative notches turn the wheel towards the user, which
    // moves down. The event is placed over cell (2, 2) and is handled before the call returns.
    void Wheel(int notches, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint at = Middle(2, 2);
        QWheelEvent e(at, grid->Host()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->Host(), &e);
    }
    // The editor is tested for null first, so a grid that has not been edited counts as having
    // none shown.
    bool EditorShown() const { return grid->InplaceEditor() && grid->InplaceEditor()->Visible(); }
};

// ---------------------------------------------------------------- keyboard

struct KeyCase {
    const char* name;
    // Runs on a fresh grid before the start cell is set. It may be empty, which leaves the
    // fixture's default options in force.
    std::function<void(TPlusStringGrid*)> setup;
    Cell start;
    // Sent in order. Just the cell after the last key is compared, so a case that matters halfway
    // needs an entry of its own.
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    Cell expected;
};

// A table of start cell, keys and expected cell. The grid is built anew for each entry, so
// options, merges and disabled rows do not carry over from one entry to the next.
TEST_F(GridInput, KeysMoveTheCurrentCellByTheGridsOptions)
{
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    // Three columns by one row from the base (2, 3): the range covers columns 2 to 4, so (5, 3) is
    // the next cell to its right and (3, 3) and (4, 3) are covered.
    auto merged = [](TPlusStringGrid* g) { g->MergeCellRange(2, 3, 3, 1); };
    // The plus joins the sets, so the options the fixture has set stay on.
    auto tabs = [](TPlusStringGrid* g) { g->SetOptions(g->Options() + TGridOptions{goTabs}); };
    const std::vector<KeyCase> cases = {
        {"right", nullptr, {1, 1}, {{Qt::Key_Right, none}}, {2, 1}},
        {"right onto a merged range, then over it", merged, {1, 3}, {{Qt::Key_Right, none}, {Qt::Key_Right, none}},
         {5, 3}},
        {"left back over a merged range to its base", merged, {5, 3}, {{Qt::Key_Left, none}}, {2, 3}},
        {"down into a covered cell lands on its base", merged, {3, 2}, {{Qt::Key_Down, none}}, {2, 3}},
        {"up and down at the edges stay", nullptr, {1, 1}, {{Qt::Key_Up, none}}, {1, 1}},
        {"home and end: first and last column", nullptr, {3, 5}, {{Qt::Key_End, none}}, {5, 5}},
        {"home: first column", nullptr, {3, 5}, {{Qt::Key_Home, none}}, {1, 5}},
        {"home and end by cell", [](TPlusStringGrid* g) { g->Navigation()->HomeEndKey = heFirstLastCell; },
         {3, 5}, {{Qt::Key_End, none}}, {5, 8}},
        {"home by cell", [](TPlusStringGrid* g) { g->Navigation()->HomeEndKey = heFirstLastCell; }, {3, 5},
         {{Qt::Key_Home, none}}, {1, 1}},
        {"home and end by row", [](TPlusStringGrid* g) { g->Navigation()->HomeEndKey = heFirstLastRow; }, {3, 5},
         {{Qt::Key_End, none}}, {3, 8}},
        {"ctrl+end: last row", nullptr, {3, 2}, {{Qt::Key_End, ctrl}}, {3, 8}},
        {"ctrl+home: first row", nullptr, {3, 7}, {{Qt::Key_Home, ctrl}}, {3, 1}},
        {"page down then page up", nullptr, {2, 1}, {{Qt::Key_PageDown, none}, {Qt::Key_PageUp, none}}, {2, 1}},
        {"page down to the last row", nullptr, {2, 1}, {{Qt::Key_PageDown, none}, {Qt::Key_PageDown, none}},
         {2, 8}},
        {"snake: right at the last column goes to the next row",
         [](TPlusStringGrid* g) { g->Navigation()->CursorAdvance = caSnake; }, {5, 2}, {{Qt::Key_Right, none}},
         {1, 3}},
        {"snake: left at the first column goes to the row above's last column",
         [](TPlusStringGrid* g) { g->Navigation()->CursorAdvance = caSnake; }, {1, 3}, {{Qt::Key_Left, none}},
         {5, 2}},
        {"loop: down at the last row wraps to the first",
         [](TPlusStringGrid* g) { g->Navigation()->CursorAdvance = caLoop; }, {2, 8}, {{Qt::Key_Down, none}},
         {2, 1}},
        {"scroll only: the cell stays", [](TPlusStringGrid* g) { g->Navigation()->MoveScrollOnly = true; }, {2, 2},
         {{Qt::Key_Down, none}, {Qt::Key_PageDown, none}}, {2, 2}},
        {"scroll only: left and right still move",
         [](TPlusStringGrid* g) { g->Navigation()->MoveScrollOnly = true; }, {2, 2}, {{Qt::Key_Right, none}},
         {3, 2}},
        {"disabled rows are skipped",
         [](TPlusStringGrid* g) {
             // Both rows have to be passed in one key press: down from row 2 lands on row 5.
             g->SetRowEnabled(3, false);
             g->SetRowEnabled(4, false);
         },
         {2, 2}, {{Qt::Key_Down, none}}, {2, 5}},
        {"tab without goTabs leaves the cell", nullptr, {1, 1}, {{Qt::Key_Tab, none}}, {1, 1}},
        {"tab", tabs, {1, 1}, {{Qt::Key_Tab, none}}, {2, 1}},
        {"tab over a merged range",
         [&](TPlusStringGrid* g) {
             // The two helpers are captured by reference, which holds because the cases run while
             // both are still in scope. The first Tab reaches the base (2, 3), the second passes
             // columns 3 and 4.
             tabs(g);
             merged(g);
         },
         {1, 3}, {{Qt::Key_Tab, none}, {Qt::Key_Tab, none}}, {5, 3}},
        {"shift+tab back onto the range's base",
         [&](TPlusStringGrid* g) {
             // Qt reports Shift+Tab as Key_Backtab, so the case sends that key. The neighbour on
             // the left of (5, 3) is the covered cell (4, 3), which leads to the base (2, 3).
             tabs(g);
             merged(g);
         },
         {5, 3}, {{Qt::Key_Backtab, shift}}, {2, 3}},
        {"tab at the end of a row goes to the next row", tabs, {5, 2}, {{Qt::Key_Tab, none}}, {1, 3}},
        {"tab at the last cell goes to the first data row",
         [&](TPlusStringGrid* g) {
             // This setting is switched on for the wrap from (5, 8) to (1, 1). The step from the
             // end of one row to the next works without it, as the case before shows.
             tabs(g);
             g->Navigation()->TabToNextAtEnd = true;
         },
         {5, 8}, {{Qt::Key_Tab, none}}, {1, 1}},
        {"shift+tab in the first data cell goes to the last cell", tabs, {1, 1}, {{Qt::Key_Backtab, shift}},
         {5, 8}},
        {"tab top to bottom",
         [&](TPlusStringGrid* g) {
             tabs(g);
             g->Navigation()->TabAdvanceDirection = adTopBottom;
         },
         {2, 2}, {{Qt::Key_Tab, none}}, {2, 3}},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.name);
        // GoogleTest has already called SetUp once and will call TearDown after the test, so
        // tearing down first keeps the calls in pairs. The grid pointer has to be read again
        // afterwards.
        TearDown();
        SetUp();
        // A std::function made from nullptr is empty, and calling it would throw.
        if (k.setup)
            k.setup(grid);
        // The start comes after the setup, so merges and disabled rows are already in force when
        // the cell is placed.
        Go(k.start.col, k.start.row);
        for (const auto& [key, mods] : k.keys)
            Key(key, mods);
        EXPECT_EQ(Current(), k.expected);
    }
}

// Page Down (and Ctrl+End) walk to the last data row and no further: a footer row (fixed
// footers, or the floating footer's fixed last row) is never the current cell, with rows hidden
// too, and the last data row ends in full view; Page Up walks back to the first data row.
TEST_F(GridInput, PageKeysReachTheLastDataRowAndNeverTheFooter)
{
    // The floating footer and the fixed footers exclude each other here: with floatingFooter set,
    // the footers number is not applied.
    struct Case {
        const char* name;
        int footers;         // FixedFooters set directly
        bool floatingFooter; // the floating footer's fixed last row
        bool hiddenRows;
    } cases[] = {
        {"no footer", 0, false, false},
        {"one fixed footer", 1, false, false},
        {"two fixed footers", 2, false, false},
        {"floating footer", 0, true, false},
        {"no footer, hidden rows", 0, false, true},
        {"one fixed footer, hidden rows", 1, false, true},
        {"floating footer, hidden rows", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Forty rows of 20 pixels make 800 pixels of cells, so the last row is several pages away
        // and the hidden rows lie on the path.
        grid->SetDefaultRowHeight(20);
        grid->SetRowCount(40);
        if (c.hiddenRows) {
            grid->HideRows(5, 9);
            grid->HideRow(30);
        }
        if (c.floatingFooter)
            grid->FloatingFooter()->SetVisible(true);
        else
            grid->SetFixedFooters(c.footers);
        // Read after the hiding and the footer setup, so it uses the counts these leave. With 40
        // rows and two footers the last data row is 40 - 2 - 1 = 37, without footers it is 39.
        const int lastData = grid->RowCount() - grid->FixedFooters() - 1;
        Go(2, 1);
        for (int i = 0; i < 8; ++i) {
            // The row is compared after every press and not just at the end, so a stop on a footer
            // along the way is caught too.
            Key(Qt::Key_PageDown);
            ASSERT_LE(grid->Row(), lastData) << "after " << i + 1 << " pages";
        }
        EXPECT_EQ(grid->Row(), lastData);
        // A rectangle with some height means the row is in view. Its bottom must also stay above
        // the floating footer's panel, which covers the lower part of the client area.
        const TRect r = grid->CellRect(2, lastData);
        EXPECT_GT(r.Bottom, r.Top) << "the last data row is not in view";
        EXPECT_LE(r.Bottom, grid->ClientHeight() - (c.floatingFooter ? grid->FooterPanel()->Height() : 0));
        // The way back ends at row 1, below the header row 0.
        for (int i = 0; i < 8; ++i)
            Key(Qt::Key_PageUp);
        EXPECT_EQ(grid->Row(), 1);
        // From the first data row a single Ctrl+End has to reach the same row that the page
        // presses reached.
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(grid->Row(), lastData);
    }
}

// Ctrl+A selects every data cell and leaves the current cell where the click put it: what is
// typed next goes into that cell. A plain move after it (Ctrl+End, also on the last row where
// the cell cannot go further) ends the selection, so Ctrl+V pastes at the current cell.
TEST_F(GridInput, SelectAllKeepsTheCurrentCellAndAPasteAfterAMoveGoesThere)
{
    // goEditing lets typed text into the cells and goRangeSelect lets a selection span more than
    // one of them.
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goRangeSelect});
    grid->Navigation()->AllowClipboardShortCuts = true;
    const struct {
        Cell clicked;
        Cell afterCtrlEnd;
    } cases[] = {{{2, 3}, {2, 8}}, {{4, 8}, {4, 8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clicked " << c.clicked);
        // The texts are written again for each case, because the round before has typed and pasted
        // over some. The letter stands for the column, so (5, 8) holds "F8" and (1, 1) holds "B1".
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int col = 0; col < grid->ColCount(); ++col)
                grid->SetCells(col, r, String(1, char('A' + col)) + IntToStr(r));
        QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(c.clicked.col, c.clicked.row));
        ASSERT_EQ(Current(), c.clicked);
        Key(Qt::Key_A, Qt::ControlModifier);
        // The selection includes its last column and row, so selecting all data cells gives (1, 1)
        // to (5, 8).
        const TGridRect all = grid->Selection();
        EXPECT_EQ(Cell({all.Left, all.Top}), Cell({1, 1}));
        EXPECT_EQ(Cell({all.Right, all.Bottom}), Cell({5, 8}));
        EXPECT_EQ(Current(), c.clicked) << "select all keeps the current cell";
        Type("zz");
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->Cells(c.clicked.col, c.clicked.row), "zz");
        EXPECT_EQ(grid->Cells(5, 8), "F8") << "the bottom-right cell kept its text";

        // The selection is built a second time, now to see that a move ends it. Without that, the
        // paste below could start at the selection's corner (1, 1).
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(Current(), c.afterCtrlEnd);
        const TGridRect one = grid->Selection();
        EXPECT_EQ(Cell({one.Left, one.Top}), c.afterCtrlEnd) << "the move ended the selection";
        EXPECT_EQ(Cell({one.Right, one.Bottom}), c.afterCtrlEnd);
        // The tab separates two cells of one row, so p goes to the current cell and q to its
        // right. A click in column 4 still leaves column 5 for the q.
        Clipboard()->SetAsText("p\tq");
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(grid->Cells(c.afterCtrlEnd.col, c.afterCtrlEnd.row), "p");
        EXPECT_EQ(grid->Cells(c.afterCtrlEnd.col + 1, c.afterCtrlEnd.row), "q");
        EXPECT_EQ(grid->Cells(1, 1), "B1") << "the selection's top-left kept its text";
    }
}

// The key is passed by reference and setting it to 0 takes it away from the grid. With goTabs on,
// the step would otherwise go to (3, 2).
TEST_F(GridInput, AKeyHandlerThatTakesTabKeepsTheCell)
{
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    grid->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        if (key == VK_TAB)
            key = 0;
    };
    Go(2, 2);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Current(), (Cell{2, 2}));
}

// goEditing is not set here, so Enter has no editor to open and, without AdvanceOnEnter, no cell
// to go to. The handler still has to see the key exactly once.
TEST_F(GridInput, EnterOnAReadOnlyGridOnlyReportsTheKey)
{
    int seen = 0;
    grid->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { seen += key == VK_RETURN; };
    Go(2, 2);
    Key(Qt::Key_Return);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(Current(), (Cell{2, 2}));
    EXPECT_FALSE(EditorShown());
}

TEST_F(GridInput, EditingStartsByTypingOrF2AndEndsWithEnterOrEscape)
{
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    std::vector<String> validated;
    // The handler records the value and leaves the validity flag alone, so each edit passes. The
    // length of the list later shows whether an edit raised a change event.
    grid->OnCellValidate = [&](TObject*, int, int, String& value, bool&) { validated.push_back(value); };
    int done = 0;
    grid->OnEditCellDone = [&](TObject*, int, int) { ++done; };

    Go(2, 2);
    Type("xy");
    ASSERT_TRUE(EditorShown()) << "typing opens the editor with the character";
    EXPECT_EQ(grid->InplaceEditor()->Text(), "xy");
    Key(Qt::Key_Return);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(grid->Cells(2, 2), "xy");
    EXPECT_EQ(validated, std::vector<String>{"xy"});
    // The end of the edit is announced after the key has been handled, so pending events are run
    // before the counter is read.
    QApplication::processEvents();
    EXPECT_EQ(done, 1) << "the end of the edit is announced once, after the key";

    // F2 opens, Escape puts the text back without a change event
    Go(3, 3);
    Key(Qt::Key_F2);
    ASSERT_TRUE(EditorShown());
    // The typed text is discarded with the editor: the cell keeps "D3" and the list of validated
    // values stays at one entry.
    Type("zz");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(grid->Cells(3, 3), "D3");
    EXPECT_EQ(validated.size(), 1u);

    // an edit that leaves the text as it was fires no change event
    Go(4, 4);
    // Enter closes the editor with the text it was opened with, so validation is not called again.
    Key(Qt::Key_F2);
    Key(Qt::Key_Return);
    EXPECT_EQ(validated.size(), 1u);
    EXPECT_FALSE(grid->Modified && validated.size() > 1);
}

// Leaving the cell with an open editor validates first, and a refusal stops the move. The key Down
// therefore serves both as the commit and as the move that must not happen.
TEST_F(GridInput, ARefusedValueReopensTheEditorOnTheSameCell)
{
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->OnCellValidate = [](TObject*, int, int, String& value, bool& valid) { valid = value != "bad"; };
    Go(2, 2);
    Type("bad");
    // The refused text does not reach the cell, which keeps "C2", and the current cell does not go
    // on to row 3.
    Key(Qt::Key_Down);
    EXPECT_EQ(Current(), (Cell{2, 2}));
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(grid->Cells(2, 2), "C2");
    EXPECT_FALSE(grid->LastValidationPassed);
    // the replacement a handler gives is shown in the reopened editor
    grid->OnCellValidate = [](TObject*, int, int, String& value, bool& valid) {
        // The reopened editor holds the cell's own text, not the refused one, so adding an x gives
        // "C2x". This handler refuses that and hands back another text through the reference.
        if (value == "C2x") {
            value = "fixed";
            valid = false;
        }
    };
    // End goes to the open editor and puts the caret behind "C2". The x would otherwise not be
    // certain to land at the end.
    Key(Qt::Key_End);
    Type("x");
    Key(Qt::Key_Down);
    EXPECT_EQ(Current(), (Cell{2, 2}));
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "fixed");
}

// The range covers columns 2 to 4 of row 3. Enter on its base passes the covered cells and goes to
// (5, 3), and the next Enter leaves the row for (1, 4).
TEST_F(GridInput, EnterWithAdvanceStepsOverAMergedRange)
{
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->Navigation()->AdvanceOnEnter = true;
    grid->MergeCellRange(2, 3, 3, 1);
    Go(2, 3);
    Key(Qt::Key_F2);
    ASSERT_TRUE(EditorShown());
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), (Cell{5, 3}));
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), (Cell{1, 4})) << "the end of the row goes on in the next";
    // the last data cell loops to the first
    Go(5, 8);
    // With AdvanceInsert left off, the advance from the last cell wraps round to (1, 1) and no row
    // is added.
    Key(Qt::Key_F2);
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), (Cell{1, 1}));
}

TEST_F(GridInput, AdvanceAppendsARowAtTheEndAndAHandlerMayRedirectIt)
{
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->Navigation()->AdvanceOnEnter = true;
    grid->Navigation()->SetAdvanceInsert(true);
    int added = -1;
    grid->OnAutoAddRow = [&](TObject*, int row) { added = row; };
    Go(5, 8);
    // The step starts at the last data cell (5, 8). The grid grows from 9 to 10 rows, the handler
    // is told the new row's index 9, and the current cell goes to that row's first data column.
    grid->AdvanceToNextCell(5, 8, false, false, true, false, false);
    EXPECT_EQ(grid->RowCount(), 10);
    EXPECT_EQ(added, 9);
    EXPECT_EQ(Current(), (Cell{1, 9}));

    // The new row comes before the new column in this handler, so 6 and 4 mean cell (4, 6).
    grid->OnAutoAdvance = [](TObject*, int, int, int& newRow, int& newCol, bool&) {
        newRow = 6;
        newCol = 4;
    };
    // The advance starts from the cell passed in, (1, 2), and not from the current cell (1, 9).
    // The handler's answer replaces the cell it would have gone to.
    grid->AdvanceToNextCell(1, 2, false, false, true, false, false);
    EXPECT_EQ(Current(), (Cell{4, 6}));
}

// The names are stored in ascending order, so each prefix has a known first row: "b" is row 3,
// "bl" row 4, "ap" row 1, "d" row 6.
TEST_F(GridInput, TypingLooksUpTheSortedColumnUntilTheTextExpires)
{
    const char* names[] = {"apple", "apricot", "banana", "blue", "cherry", "damson", "elder", "fig"};
    for (int r = 1; r < 9; ++r)
        grid->SetCells(1, r, names[r - 1]);
    // The search looks in the sorted column 1 although the current cell is in column 3. Editing is
    // off, so the typed characters do not open an editor.
    grid->SortSettings()->Column = 1;
    grid->Navigation()->AutoGotoWhenSorted = true;
    grid->Navigation()->AutoGotoIncremental = true;
    Go(3, 1);
    Type("b");
    EXPECT_EQ(grid->Row(), 3);
    Type("l");
    EXPECT_EQ(grid->Row(), 4) << "the typed text grows: \"bl\"";
    EXPECT_EQ(grid->IncrementalSearchText(), "bl");
    // Timer messages are sent by hand, so the expiry is counted in ticks and the test does not
    // have to wait.
    for (int tick = 0; tick < 3; ++tick)
        grid->Perform(WM_TIMER, TPlusStringGrid::GridTimerId, 0);
    EXPECT_EQ(grid->IncrementalSearchText(), "bl") << "three ticks: not yet";
    grid->Perform(WM_TIMER, TPlusStringGrid::GridTimerId, 0);
    EXPECT_EQ(grid->IncrementalSearchText(), "") << "the fourth tick forgets the text";
    Type("ap");
    EXPECT_EQ(grid->Row(), 1);
    // "apx" matches no name: the row stays where "ap" had put it and the collected text starts
    // afresh.
    Type("x");
    EXPECT_EQ(grid->IncrementalSearchText(), "") << "a text that finds nothing is dropped";
    EXPECT_EQ(grid->Row(), 1);
    // navigation keys forget it at once, Home does not
    Type("c");
    Key(Qt::Key_Home);
    EXPECT_EQ(grid->IncrementalSearchText(), "c");
    Key(Qt::Key_End);
    EXPECT_EQ(grid->IncrementalSearchText(), "");
    // without the incremental setting each character is looked up alone
    grid->Navigation()->AutoGotoIncremental = false;
    // The b goes to row 3 and the d, looked up alone, to "damson" in row 6. Taken together as "bd"
    // they would find nothing.
    Type("bd");
    EXPECT_EQ(grid->Row(), 6);
}

// Both handlers read the same flag by reference, so changing allow turns their refusals into
// consents without setting them again.
TEST_F(GridInput, RowInsertAndDeleteKeysAskFirst)
{
    grid->Navigation()->AllowInsertRow = true;
    grid->Navigation()->AllowDeleteRow = true;
    bool allow = false;
    grid->OnCanInsertRow = [&](TObject*, int, bool& can) { can = allow; };
    grid->OnCanDeleteRow = [&](TObject*, int, bool& can) { can = allow; };
    Go(2, 4);
    Key(Qt::Key_Insert);
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->RowCount(), 9);
    allow = true;
    Key(Qt::Key_Insert);
    // The new empty row takes the place of row 4 and pushes the old one to row 5, which is why
    // "C4" is found there. Deleting the current row then takes the empty one out and brings "C4"
    // back.
    EXPECT_EQ(grid->RowCount(), 10);
    EXPECT_EQ(grid->Cells(2, 4), "");
    EXPECT_EQ(grid->Cells(2, 5), "C4");
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->RowCount(), 9);
    EXPECT_EQ(grid->Cells(2, 4), "C4");
}

// ---------------------------------------------------------------- wheel, panning, zoom

TEST_F(GridInput, WheelMovesTheRowByItsStepOrScrollsTheView)
{
    // Three rows to a notch: from row 1 to 4, then 7, then held at 8 because 10 lies past the end.
    // One notch back goes from 8 to 5.
    grid->MouseActions()->WheelIncrement = 3;
    Go(2, 1);
    Wheel(-1);
    EXPECT_EQ(grid->Row(), 4) << "a notch towards the user moves three rows down";
    Wheel(-1);
    Wheel(-1);
    EXPECT_EQ(grid->Row(), 8) << "held at the last row";
    Wheel(1);
    EXPECT_EQ(grid->Row(), 5);

    grid->MouseActions()->SetWheelAction(waScroll);
    grid->SetRowCount(40);
    Go(2, 1);
    // Read after the row count and the current cell are set, since both may scroll the view. Forty
    // rows leave enough below for a scroll of three.
    const int top = grid->TopRow();
    Wheel(-1);
    EXPECT_EQ(grid->TopRow(), top + 3);
    EXPECT_EQ(grid->Row(), 1) << "scrolling leaves the current cell";
    Wheel(1);
    EXPECT_EQ(grid->TopRow(), top);

    // a grid of one row that stays fixed: nothing moves and nothing is passed on
    grid->MouseActions()->SetWheelAction(waMoveSelection);
    // The single remaining row counts as fixed, so there is no data row for the wheel to move to.
    grid->FixedRowAlways = true;
    grid->SetRowCount(1);
    Wheel(-1);
    EXPECT_EQ(grid->RowCount(), 1);
}

// The range takes columns 1 and 2 in rows 2 to 4. Two rows down from (2, 1) is the covered cell
// (2, 3), so the base (1, 2) becomes current.
TEST_F(GridInput, WheelOntoAMergedRangeStopsAtItsBase)
{
    grid->MouseActions()->WheelIncrement = 2;
    grid->MergeCellRange(1, 2, 2, 3);
    Go(2, 1);
    Wheel(-1);
    EXPECT_EQ(Current(), (Cell{1, 2}));
}

// Each notch changes the level, the column widths and the row heights by 3. Going up the levels
// are 3, 6, 9, and 12 is refused whole instead of being cut to 10. Going down the level stops at
// -9, so a column of 40 ranges from 49 to 31.
TEST_F(GridInput, CtrlWheelZoomsWithinItsLimits)
{
    grid->SetColWidths(3, 40);
    const int height = grid->RowHeights(2);
    Wheel(-1, Qt::ControlModifier);
    EXPECT_EQ(grid->ZoomLevel(), 3);
    EXPECT_EQ(grid->ColWidths(3), 43);
    EXPECT_EQ(grid->RowHeights(2), height + 3);
    for (int i = 0; i < 5; ++i)
        Wheel(-1, Qt::ControlModifier);
    EXPECT_EQ(grid->ZoomLevel(), 9) << "a step past 10 changes nothing";
    EXPECT_EQ(grid->ColWidths(3), 49);
    for (int i = 0; i < 10; ++i)
        Wheel(1, Qt::ControlModifier);
    EXPECT_EQ(grid->ZoomLevel(), -9);
    EXPECT_EQ(grid->ColWidths(3), 31);
    // a column that would become 0 wide keeps its width
    grid->SetColWidths(4, 1);
    // A single step of -1 reaches the level -10, still within the limit. Column 3 shrinks from 31
    // to 30, while column 4 would become 0 and is left at 1.
    grid->ZoomCells(-1);
    EXPECT_EQ(grid->ColWidths(4), 1);
    EXPECT_EQ(grid->ColWidths(3), 30);
    // without IntelliZoom Ctrl+wheel moves the row as usual
    grid->IntelliZoom = false;
    Go(2, 1);
    Wheel(-1, Qt::ControlModifier);
    EXPECT_EQ(grid->ZoomLevel(), -10);
    EXPECT_GT(grid->Row(), 1);
}

// The press fixes the anchor and each timer tick then compares the mouse with it. The moves start
// from the current cell (2, 2), not from the cell under the anchor.
TEST_F(GridInput, MiddleButtonPansTowardsTheMouse)
{
    Go(2, 2);
    const QPoint anchor = Middle(2, 4);
    QTest::mousePress(grid->Host(), Qt::MiddleButton, Qt::NoModifier, anchor);
    ASSERT_TRUE(grid->Panning());
    EXPECT_EQ(grid->PanAnchor(), TPoint(anchor.x(), anchor.y()));
    // One call is one tick: the cursor is really moved, because the tick reads its position, and
    // the timer message is sent by hand.
    auto step = [&](QPoint at) {
        QCursor::setPos(grid->Host()->mapToGlobal(at));
        grid->Perform(WM_TIMER, TPlusStringGrid::PanTimerId, 0);
    };
    step(anchor + QPoint(3, 4));
    EXPECT_EQ(Current(), (Cell{2, 2})) << "within 5 pixels of the anchor nothing moves";
    step(anchor + QPoint(0, 30));
    EXPECT_EQ(Current(), (Cell{2, 3}));
    step(anchor + QPoint(40, 30));
    EXPECT_EQ(Current(), (Cell{2, 4})) << "vertical panning ignores the horizontal distance";
    step(anchor + QPoint(0, -30));
    EXPECT_EQ(Current(), (Cell{2, 3}));
    // Twelve ticks from row 3 would lead to row 15, so the current cell is held at the last data
    // row for most of them.
    for (int i = 0; i < 12; ++i)
        step(anchor + QPoint(0, 30));
    EXPECT_EQ(Current(), (Cell{2, 8})) << "never past the last data row";
    // any button press ends panning
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(3, 3));
    EXPECT_FALSE(grid->Panning());
    // no panning without IntelliPan
    grid->IntelliPan = ipNone;
    QTest::mousePress(grid->Host(), Qt::MiddleButton, Qt::NoModifier, anchor);
    EXPECT_FALSE(grid->Panning());
    QTest::mouseRelease(grid->Host(), Qt::MiddleButton, Qt::NoModifier, anchor);
}

// ---------------------------------------------------------------- sizing and moving

TEST_F(GridInput, ColumnSizingStartsWithinItsThresholdAndReportsTheWidth)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing});
    const TRect header = grid->CellRect(2, 0);
    // Taken while the column is 60 wide. It stays right in later rounds because each of them sets
    // the width back to 60 first.
    const int line = header.Right; // the grid line after column 2
    // The zone is lopsided: it reaches 3 pixels into the column itself and 4 into the next. The
    // four offsets are the last one inside and the first one outside on either side.
    struct Case {
        int offset;
        bool sizes;
    } cases[] = {{-3, true}, {4, true}, {-4, false}, {5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        grid->SetColWidths(2, 60);
        std::vector<int> sizing;
        // Column and width are packed into one number: column 2 at width 80 is 2080. The vector
        // lives for one round only, so the handler that refers to it is removed before the round
        // ends.
        grid->OnColumnSizing = [&](TObject*, int col, int width) { sizing.push_back(col * 1000 + width); };
        const QPoint at(line + c.offset, 5);
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, at);
        // The width follows the distance dragged and not the place where the line was caught: 60 +
        // 20 = 80 for both offsets that size.
        QTest::mouseMove(grid->Host(), at + QPoint(20, 0));
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, at + QPoint(20, 0));
        EXPECT_EQ(grid->ColWidths(2), c.sizes ? 80 : 60);
        if (c.sizes) {
            ASSERT_FALSE(sizing.empty());
            EXPECT_EQ(sizing.back(), 2 * 1000 + 80);
        }
        grid->OnColumnSizing = nullptr;
    }
    // a release right of the grid leaves the width
    grid->SetColWidths(2, 60);
    // The press falls on the line itself, so sizing does start. What is tested is that a release
    // outside the grid does not apply it.
    const QPoint at(line, 5);
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(grid->Host(), QPoint(grid->Width() + 10, 5));
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(grid->Width() + 10, 5));
    EXPECT_EQ(grid->ColWidths(2), 60);
    // a handler may refuse the sizing
    grid->OnColumnSize = [](TObject*, int, bool& allow) { allow = false; };
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(grid->Host(), at + QPoint(20, 0));
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, at + QPoint(20, 0));
    EXPECT_EQ(grid->ColWidths(2), 60);
}

// Dragging column 1 to place 3 shifts columns 2 and 3 one place left. The sorted data from column
// 3 is then in column 2, and the sort setting has to follow it.
TEST_F(GridInput, ColumnMovingTakesTheSortAlongAndMayBeRefused)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColMoving});
    grid->SortSettings()->Column = 3;
    auto drag = [&](int from, int to) {
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(from, 0));
        QTest::mouseMove(grid->Host(), Middle(to, 0));
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(to, 0));
    };
    drag(1, 3);
    EXPECT_EQ(grid->Cells(3, 1), "B1");
    EXPECT_EQ(grid->Cells(2, 1), "D1");
    EXPECT_EQ(grid->SortSettings()->Column, 2) << "the sort stays on the data that moved left";
    // After the refusal the drag runs in full but the columns keep their order, so "B1" is still
    // in column 3.
    grid->OnColumnMove = [](TObject*, int, bool& allow) { allow = false; };
    drag(3, 5);
    EXPECT_EQ(grid->Cells(3, 1), "B1");
}

// The line left of header 3 is the right edge of column 2, and 2 pixels beyond it is still in the
// sizing zone. So column 2 is the one fitted. The exact width depends on the font, hence the bound
// of 150 against the former 60.
TEST_F(GridInput, HeaderDoubleClickOnAnEdgeFitsTheColumnToItsText)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing});
    grid->SetCells(2, 4, "a much longer text than the column shows");
    const TRect header = grid->CellRect(3, 0);
    QTest::mouseDClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(header.Left + 2, 5));
    EXPECT_GT(grid->ColWidths(2), 150);
}

// ---------------------------------------------------------------- sort by a header click

class GridSortClick : public GridInput {
protected:
    void SetUp() override
    {
        GridInput::SetUp();
        // The first column repeats its values so that a second sort column has ties to settle, and
        // the second holds the letters that settle them.
        const char* a[] = {"3", "1", "2", "1", "3", "2", "1", "2"};
        const char* b[] = {"x", "y", "z", "x", "y", "z", "w", "w"};
        for (int r = 1; r < 9; ++r) {
            grid->SetCells(1, r, a[r - 1]);
            grid->SetCells(2, r, b[r - 1]);
            grid->SetCells(0, r, IntToStr(r));
        }
        grid->SortSettings()->Show = true;
    }
    // Joins the data rows from top to bottom, leaving out the header. With one character to a
    // cell, the position in the string tells the row.
    String Column(int col)
    {
        String text;
        for (int r = 1; r < grid->RowCount(); ++r)
            text += grid->Cells(col, r);
        return text;
    }
    // An x of -1 means the middle of the header. The rectangle is asked for at each click, so
    // columns that have been moved or sized are still hit.
    void ClickHeader(int col, Qt::KeyboardModifiers mods = Qt::NoModifier, int x = -1)
    {
        const TRect r = grid->CellRect(col, 0);
        const QPoint at(x >= 0 ? x : (r.Left + r.Right) / 2, 6);
        QTest::mouseClick(grid->Host(), Qt::LeftButton, mods, at);
    }
};

// Clicks on the same column alternate between the two directions, and OnClickSort is raised once
// for each with the column's number.
TEST_F(GridSortClick, HeaderClicksSortAscendingThenDescending)
{
    std::vector<int> sorted;
    grid->OnClickSort = [&](TObject*, int col) { sorted.push_back(col); };
    ClickHeader(1);
    EXPECT_EQ(Column(1), "11122233");
    ClickHeader(1);
    EXPECT_EQ(Column(1), "33222111");
    ClickHeader(1);
    EXPECT_EQ(Column(1), "11122233");
    EXPECT_EQ(sorted, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(grid->SortSettings()->Column, 1);
}

// Column 1 is the first key and column 2 orders its ties: the three rows with "1" come as w, x, y,
// those with "2" as w, z, z, those with "3" as x, y. With column 2 turned round the same groups
// read y, x, w, then z, z, w, then y, x.
TEST_F(GridSortClick, ShiftClicksBuildAnIndexOfSeveralColumns)
{
    grid->SortSettings()->IndexShow = true;
    ClickHeader(1);
    ClickHeader(2, Qt::ShiftModifier);
    TSortIndexList* index = grid->SortIndexList();
    ASSERT_EQ(index->Count(), 2);
    EXPECT_EQ(index->ColumnAt(0), 1);
    EXPECT_EQ(index->ColumnAt(1), 2);
    EXPECT_EQ(Column(1) + "|" + Column(2), "11122233|wxywzzxy");
    ClickHeader(2, Qt::ShiftModifier);
    EXPECT_FALSE(index->AscendingAt(1)) << "a second Shift-click turns the column round, in its place";
    EXPECT_EQ(Column(1) + "|" + Column(2), "11122233|yxwzzwyx");
    // Column 2 was descending in the index, but a plain click starts a new index and sorts it
    // ascending.
    ClickHeader(2);
    ASSERT_EQ(index->Count(), 1) << "a plain click sorts by the column alone";
    EXPECT_EQ(index->ColumnAt(0), 2);
    EXPECT_TRUE(index->AscendingAt(0));
    ClickHeader(2);
    EXPECT_EQ(index->Count(), 1);
    EXPECT_FALSE(index->AscendingAt(0)) << "the only sorted column clicked again turns round";
    EXPECT_EQ(grid->SortSettings()->Column, 2);
}

TEST_F(GridSortClick, ClicksThatAreNotSortClicksLeaveTheOrder)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing});
    const String before = Column(1);
    const TRect r = grid->CellRect(1, 0);
    // The click has no drag in it, so the width stays and the rectangle read above holds for the
    // next clicks. The limits match the sizing zone: 3 pixels inside the right edge belong to
    // sizing, 4 do not.
    ClickHeader(1, Qt::NoModifier, r.Right - 3);
    EXPECT_EQ(Column(1), before) << "a release 3 pixels from the edge belongs to column sizing";
    // This place lies in the zone of the line to the left, between columns 0 and 1, and is not a
    // sort click either.
    ClickHeader(1, Qt::NoModifier, r.Left + 3);
    EXPECT_EQ(Column(1), before);
    ClickHeader(1, Qt::NoModifier, r.Right - 4);
    EXPECT_EQ(Column(1), "11122233") << "4 pixels away it sorts";

    // a press in a data row released on the header
    grid->SetCells(1, 1, "9");
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(1, 2));
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(1, 0));
    EXPECT_EQ(grid->Cells(1, 1), "9");
    // a handler may refuse
    grid->OnCanSort = [](TObject*, int, bool& doSort) { doSort = false; };
    ClickHeader(1);
    EXPECT_EQ(grid->Cells(1, 1), "9");
    grid->OnCanSort = nullptr;
    // a grid of a header and one row does not sort
    grid->SetRowCount(2);
    grid->SetCells(1, 1, "b");
    ClickHeader(1);
    EXPECT_EQ(grid->SortSettings()->Column, 1);
    // without sort indicators nothing sorts
    grid->SetRowCount(4);
    grid->SortSettings()->Show = false;
    grid->SetCells(1, 1, "9");
    ClickHeader(1);
    EXPECT_EQ(grid->Cells(1, 1), "9");
}

TEST_F(GridSortClick, AColumnSizedOrMovedByTheReleaseIsNotSorted)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing, goColMoving});
    const String before = Column(1);
    const TRect r = grid->CellRect(1, 0);
    // The release also lands on a header, so the position alone would make it a sort click. The
    // order must stay because the drag has been used for sizing: 60 + 30 = 90.
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(r.Right, 6));
    QTest::mouseMove(grid->Host(), QPoint(r.Right + 30, 6));
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(r.Right + 30, 6));
    EXPECT_EQ(grid->ColWidths(1), 90);
    EXPECT_EQ(Column(1), before);
    // The middles are worked out from the widened column. After the move the values of column 1
    // are expected in column 3 in their old order.
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(1, 0));
    QTest::mouseMove(grid->Host(), Middle(3, 0));
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(3, 0));
    EXPECT_EQ(Column(3), before) << "moved, not sorted";
}

// ---------------------------------------------------------------- cells and the current cell

TEST_F(GridInput, APressOnAMergedRangeSelectsItsBaseCell)
{
    // Two columns by two rows from (2, 3). The press goes to the opposite corner (3, 4), a covered
    // cell in both directions.
    grid->MergeCellRange(2, 3, 2, 2);
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(3, 4));
    EXPECT_EQ(Current(), (Cell{2, 3}));
    // also while a handler listens to presses
    grid->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {};
    Go(1, 1);
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(3, 4));
    EXPECT_EQ(Current(), (Cell{2, 3}));
    // a handler may refuse a press
    grid->OnCanClickCell = [](TObject*, int, int, bool& allow) { allow = false; };
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(1, 6));
    EXPECT_EQ(Current(), (Cell{2, 3}));
}

TEST_F(GridInput, ClickCellReportsPressesAwayFromHeaderEdges)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing});
    std::vector<std::pair<int, int>> clicks;
    // The handler gets the row first. The pairs are stored column first, to read like the cells in
    // the other tests.
    grid->OnClickCell = [&](TObject*, int row, int col) { clicks.push_back({col, row}); };
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(2, 3));
    const TRect header = grid->CellRect(2, 0);
    // 2 pixels from the header's left edge is in the sizing zone, so of the three presses this one
    // is not reported.
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(header.Left + 2, 5));
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(2, 0));
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{2, 3}, {2, 0}}));
}

// ---------------------------------------------------------------- hints and graphic sizes

TEST_F(GridInput, HintsShowBelowTheCellOrAtACommentsCorner)
{
    // Sends the hint message as the framework does, with the record's address in the message. The
    // grid changes position and text in that record, and the result 0 lets the hint be shown. The
    // position is in screen coordinates and is turned back to compare it with CellRect.
    auto hintAt = [&](int col, int row, String& text) {
        THintInfo info;
        const TRect r = grid->CellRect(col, row);
        info.CursorPos = TPoint(r.Left + 5, r.Top + 3);
        info.HintStr = "grid hint";
        EXPECT_EQ(grid->Perform(CM_HINTSHOW, 0, LPARAM(&info)), 0);
        text = info.HintStr;
        return grid->ScreenToClient(info.HintPos);
    };
    String text;
    const TRect r = grid->CellRect(2, 3);
    // An ordinary hint keeps the mouse's x and goes 6 pixels below the cell, so it does not cover
    // the cell's text.
    EXPECT_EQ(hintAt(2, 3, text), TPoint(r.Left + 5, r.Bottom + 6));
    EXPECT_EQ(text, "grid hint");
    grid->AddComment(3, 3, "a remark");
    const TRect c = grid->CellRect(3, 3);
    // A comment brings its own text in place of the grid's hint and is placed at the cell's top
    // right corner.
    EXPECT_EQ(hintAt(3, 3, text), TPoint(c.Right, c.Top));
    EXPECT_EQ(text, "a remark");
    // With this set, a text too wide for its column is shown in full as the hint, level with the
    // top of the cell.
    grid->HintShowLargeText = true;
    grid->SetCells(4, 3, "a text much wider than the sixty pixels of its column");
    const TRect l = grid->CellRect(4, 3);
    EXPECT_EQ(hintAt(4, 3, text).Y, l.Top);
    EXPECT_EQ(text, "a text much wider than the sixty pixels of its column");
    hintAt(2, 3, text);
    EXPECT_EQ(text, "grid hint") << "a text that fits keeps the grid's hint";
}

TEST_F(GridInput, GraphicSizesFollowTheirKindAndAlignment)
{
    grid->AddButton(1, 2, 80, 20, "Go", haLeft, vaTop);
    // The first button's cell is emptied while the second keeps its text "C2". The left-aligned
    // one then reports its full 80 by 20, the centred one a width of 0.
    grid->SetCells(1, 2, "");
    grid->AddButton(2, 2, 80, 20, "Go", haCenter, vaTop);
    grid->AddRating(3, 2, 5, clYellow, clWhite);
    grid->CellProperties(3, 2);
    grid->AddCheckBox(4, 2, true);
    TPoint size;
    grid->GetCellGraphicSize(1, 2, size);
    EXPECT_EQ(size, TPoint(80, 20));
    grid->GetCellGraphicSize(2, 2, size);
    EXPECT_EQ(size.X, 0) << "a centred button beside text counts no width";
    grid->GetCellGraphicSize(3, 2, size);
    EXPECT_EQ(size, TPoint(90, 16));
    // A cell without a graphic sets the size to 0 by 0, so nothing is left over from the call
    // before.
    grid->GetCellGraphicSize(5, 5, size);
    EXPECT_EQ(size, TPoint(0, 0));

    // A carriage return splits a cell into lines and the row takes the highest count among its
    // cells: "b\rc" gives 2. With the setting off the same text counts as one line.
    grid->Multilinecells = true;
    grid->SetCells(1, 6, "a");
    grid->SetCells(2, 6, "b\rc");
    grid->SetCells(3, 6, "");
    EXPECT_EQ(grid->MaxRowLineCount(6), 2);
    grid->Multilinecells = false;
    EXPECT_EQ(grid->MaxRowLineCount(6), 1);
}

// ---------------------------------------------------------------- the project summary's grid

// Configured as the project summary window configures its grid: read-only, whole rows
// selected, columns sized and moved by the user, sorted by header clicks with the index shown.
class SummaryGrid : public GridSortClick {
protected:
    void SetUp() override
    {
        GridSortClick::SetUp();
        // The row numbers in column 0 become ordinary data, so the first data column is now 0.
        grid->SetFixedCols(0);
        // This replaces the whole set where other tests add to it. As goEditing is not in it, the
        // grid is read-only.
        grid->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                                      goColMoving, goRowSelect});
        grid->SortSettings()->Show = true;
        grid->SortSettings()->IndexShow = true;
        grid->SetHint("Click on column header to sort on that column and <Shift> click for two or more columns");
        grid->ShowHint = true;
        // Each header names its original column, so a moved column can be told by its header.
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCells(c, 0, String("COL") + IntToStr(c));
        // The fixed column had kept the current cell and the left edge at column 1 or beyond, so
        // both are set back to the new first column.
        grid->SetCol(0);
        grid->SetLeftCol(0);
    }
};

TEST_F(SummaryGrid, ReadOnlyRowsSelectedWholeSizedMovedAndSortedByClicks)
{
    Go(2, 1);
    // Typing, F2 and Enter are the three ways in which the editing tests open or close an editor.
    // Here none may do so, and "x" is the value the fixture put at (2, 1).
    Type("a");
    Key(Qt::Key_F2);
    Key(Qt::Key_Return);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(grid->Cells(2, 1), "x");
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    // With goRowSelect the selection covers the whole row, from column 0 to the last, whichever
    // column is current.
    const TGridRect s = grid->Selection();
    EXPECT_EQ(s.Left, 0);
    EXPECT_EQ(s.Right, grid->ColCount() - 1);
    EXPECT_EQ(s.Top, 2);

    // The same two clicks and the same result as in the index test, now with whole-row selection
    // and no fixed column.
    ClickHeader(1);
    ClickHeader(2, Qt::ShiftModifier);
    EXPECT_EQ(Column(1) + "|" + Column(2), "11122233|wxywzzxy");
    EXPECT_EQ(grid->SortIndexList()->Count(), 2);

    const TRect header = grid->CellRect(1, 0);
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(header.Right, 6));
    QTest::mouseMove(grid->Host(), QPoint(header.Right + 25, 6));
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(header.Right + 25, 6));
    EXPECT_EQ(grid->ColWidths(1), 85);
    EXPECT_EQ(Column(1) + "|" + Column(2), "11122233|wxywzzxy") << "sizing does not sort";

    // Moving column 4 to the front shifts columns 0 to 3 one place right, so the index entries 1
    // and 2 become 2 and 3.
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(4, 0));
    QTest::mouseMove(grid->Host(), Middle(0, 0));
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(0, 0));
    EXPECT_EQ(grid->Cells(0, 0), "COL4");
    EXPECT_EQ(grid->SortIndexList()->ColumnAt(0), 2) << "the sort index follows the moved columns";
    EXPECT_EQ(grid->SortIndexList()->ColumnAt(1), 3);

    // the picture: the sorted headers show their places, the current row is highlighted
    grid->Repaint();
    // Pending paint events are run before the grid is captured. The test checks only that there is
    // an image; its content is for viewing.
    QApplication::processEvents();
    const QImage picture = grid->Host()->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    picture.save(QString::fromStdString(quelmtest::PicturePath("summary_grid.png")));
}

// ---------------------------------------------------------------- no sequence breaks the current cell

// Random keys, wheel turns and presses on a grid with fixed rows and columns, footers, hidden
// rows and merged ranges: after each, the current cell lies inside the grid's scrolled cells,
// on a shown row and column and, in a merged range, on its base cell.
TEST_F(GridInput, NoKeyOrMouseSequenceLeavesTheCurrentCellOutOfPlace)
{
    grid->SetColCount(9);
    grid->SetRowCount(30);
    // With two fixed rows the data starts at row 2, so the range at (7, 2) begins right under the
    // header and ends in the last column 8.
    grid->SetFixedRows(2);
    grid->SetFixedCols(1);
    grid->SetFixedFooters(1);
    grid->HideRows(6, 8);
    grid->HideRow(15);
    // The merges are asserted, because a refused one would quietly take its range out of the test.
    ASSERT_TRUE(grid->MergeCellRange(2, 3, 3, 2));
    ASSERT_TRUE(grid->MergeCellRange(5, 9, 2, 4));
    ASSERT_TRUE(grid->MergeCellRange(1, 12, 1, 3));
    ASSERT_TRUE(grid->MergeCellRange(7, 2, 2, 2));
    grid->SetOptions(grid->Options() + TGridOptions{goTabs, goColSizing, goColMoving, goRangeSelect});
    grid->Navigation()->AdvanceOnEnter = true;
    grid->MouseActions()->WheelIncrement = 2;

    // The seed is fixed and plain remainders are used, so each run of a build makes the same steps
    // and the step number in a failure message can be reached again.
    std::mt19937 random(20261210);
    const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,   Qt::Key_Home,
                            Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Tab, Qt::Key_Return};
    // NoModifier is listed twice, so about half the keys come plain and a quarter each with Shift
    // or Ctrl.
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
    for (int step = 0; step < 1500; ++step) {
        const int what = int(random() % 10);
        std::string done;
        // Of ten values, six press a key, one turns the wheel and three click.
        if (what < 6) {
            const Qt::Key key = keys[random() % std::size(keys)];
            const Qt::KeyboardModifiers mod = mods[random() % std::size(mods)];
            done = "key " + std::to_string(int(key)) + " mods " + std::to_string(int(mod));
            // Shift+Tab is sent as Key_Backtab with Shift, the form in which Qt reports it.
            QTest::keyClick(Target(), key == Qt::Key_Tab && mod == Qt::ShiftModifier ? Qt::Key_Backtab : key, mod);
        } else if (what < 7) {
            const int n = random() % 2 ? 1 : -1;
            done = "wheel " + std::to_string(n);
            Wheel(n);
        } else {
            // The points start at the grid's corner, so clicks also fall on headers and fixed
            // cells, where the current cell must stay valid as well.
            const QPoint at(int(random() % 520), int(random() % 310));
            done = "click " + std::to_string(at.x()) + "," + std::to_string(at.y());
            QTest::mouseClick(grid->Host(), Qt::LeftButton, mods[random() % std::size(mods)], at);
        }
        // Checked after every step and ended at the first failure, so the message names the step
        // that broke the rule and not a later one.
        const int col = grid->Col(), row = grid->Row();
        ASSERT_TRUE(col >= grid->FixedCols() && col < grid->ColCount() && row >= grid->FixedRows() &&
                    row < grid->RowCount())
            << "step " << step << " " << done << ": " << col << "," << row;
        // A hidden row or column has no size, so a width and height above 0 show that the current
        // cell is not on one.
        ASSERT_GT(grid->ColWidths(col), 0) << "step " << step << " " << done;
        ASSERT_GT(grid->RowHeights(row), 0) << "step " << step << " " << done;
        // True for a cell outside the merged ranges and for a range's base, so it fails just for
        // covered cells such as (3, 3).
        ASSERT_TRUE(grid->IsBaseOrPlainCell(col, row))
            << "step " << step << " " << done << ": inside a merged range at " << col << "," << row;
    }
}

} // namespace
