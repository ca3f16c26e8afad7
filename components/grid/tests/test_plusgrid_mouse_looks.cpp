// The string grid under the mouse: the selection resizer's handle, disjunct cell selections,
// the hot looks of headers, buttons and links, presses that may start an OLE drag, the
// header buttons a sort click leaves alone, the filter list under a header and Tab through a
// custom cell editor; driven by real Qt input through the framework stand-in, offscreen.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/tests/GridInputFixture.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/WinToolTip.h"

#include <QCursor>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Drives a shown grid with synthetic mouse and key input and reads back selection, hover, drag and
// filter state. The helpers turn grid cells into points on the host widget, send the input there
// and run the event loop, so each expectation sees a settled grid. Most tests walk a table of
// cases or steps over a single grid, so settings that an earlier pass changed are put back, or the
// following step deliberately builds on them. Pictures are written when QUELM_PICTURES names a
// directory, and no expectation depends on them.
class MouseLooks : public ShownGridTest {
protected:
    MouseLooks() : ShownGridTest(8, 70, false) {}
    // The offset counts from the cell's top left corner, for points where the middle of the cell
    // will not do, such as the strip beside a centred button.
    QPoint At(int col, int row, int dx, int dy) const
    {
        const TRect r = grid->CellRect(col, row);
        return QPoint(r.Left + dx, r.Top + dy);
    }
    void Move(QPoint at)
    {
        QTest::mouseMove(grid->Host(), at);
        QApplication::processEvents();
    }
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(grid->Host(), Qt::LeftButton, mods, at);
        QApplication::processEvents();
    }
    // The stop halfway gives the grid a move between the press and the target, as a real drag
    // would. Events are processed after the release, so for checks during a drag the tests send
    // press, moves and release themselves.
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(grid->Host(), QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(grid->Host(), to);
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, to);
        QApplication::processEvents();
    }
    // The key goes to the widget with the focus, so an open cell editor gets it before the grid
    // does. The grid's host is the fallback when nothing has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* w = QApplication::focusWidget();
        QTest::keyClick(w ? w : grid->Host(), key, mods);
        QApplication::processEvents();
    }
    // Read anew on each call because the handle follows the selection. For the 6 pixel square in a
    // cell's corner this gives Right - 3, Bottom - 3. An empty handle would give 0,0, so the
    // resizer must be on.
    QPoint HandleCentre()
    {
        const TRect h = grid->SelectionResizerHandle();
        return QPoint((h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2);
    }
    // The grid with the move indicator and the drop arrows over it, as on the screen.
    void SaveMove(TPopupButton* indicator, const char* name = "move.png")
    {
        const char* dir = std::getenv("QUELM_PICTURES");
        if (!dir)
            return;
        // a margin around the grid shows the arrows that stand outside it
        const int margin = 16;
        // The screen position of the picture's top left pixel. Subtracting it from a window's
        // screen position gives the place in the picture, so the grid itself lands at 16,16.
        const QPoint origin = grid->Host()->mapToGlobal(QPoint(0, 0)) - QPoint(margin, margin);
        QImage picture(grid->Host()->size() + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.drawPixmap(margin, margin, grid->Host()->grab());
        auto over = [&](TWinControl* w) {
            // grab() returns a full rectangle even for a shaped window. Clipping to the mask,
            // moved to the window's place, keeps the pixels outside an arrow's outline from
            // covering the grid. An empty mask means a plain rectangular window.
            const QPoint at = w->Host()->mapToGlobal(QPoint(0, 0)) - origin;
            p.setClipRegion(w->Host()->mask().isEmpty() ? QRegion(QRect(at, w->Host()->size()))
                                                        : w->Host()->mask().translated(at));
            p.drawPixmap(at, w->Host()->grab());
        };
        if (indicator->Visible())
            over(indicator);
        // Drawn after the indicator and before the arrows, so the arrows stay on top where they
        // overlap the column's picture.
        if (TDragCellsWindow* cells = grid->DragCellsWindow())
            over(cells);
        for (int i = 0; i < 4; ++i)
            if (grid->DropArrow(i)->Visible())
                over(grid->DropArrow(i));
        // The painter must let go of the image before it is written.
        p.end();
        picture.save(QString(dir) + "/" + name);
    }
    // Takes the grid's widget with its children; separate windows above it, such as the move
    // indicator, are not in this picture and need SaveMove.
    void Save(const char* name)
    {
        if (const char* dir = std::getenv("QUELM_PICTURES"))
            grid->Host()->grab().save(QString(dir) + "/" + name);
    }
};

// ---------------------------------------------------------------- selection resizer

TEST_F(MouseLooks, DraggingTheSelectionResizerFillsTheNewSelectionFromTheOldOne)
{
    // The other settings come first, so the empty handle expected below can be put down to the
    // resizer alone.
    grid->SetSelectionRectangle(true);
    grid->SetOptions(grid->Options() + TGridOptions{goRangeSelect});
    grid->Navigation()->AllowSmartClipboard = true;
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    EXPECT_EQ(grid->SelectionResizerHandle(), TRect()); // only with SelectionResizer on
    grid->SetSelectionResizer(true);
    grid->SetCells(1, 1, "1");
    grid->SetCells(1, 2, "2");
    // A TGridRect lists left, top, right, bottom: this is column 1, rows 1 and 2, the two numbers
    // the fill starts from.
    grid->SetSelection(TGridRect{1, 1, 1, 2});
    const TRect cell = grid->CellRect(1, 2);
    // The handle sits inside the selection's last cell, a 6 by 6 pixel square flush with its right
    // and bottom edges.
    EXPECT_EQ(grid->SelectionResizerHandle(), TRect(cell.Right - 6, cell.Bottom - 6, cell.Right, cell.Bottom));
    Move(HandleCentre());
    EXPECT_EQ(grid->MouseZone(), 5);
    Save("resizer.png");

    std::vector<std::string> events;
    // Builds a handler that logs its name with the old and new bottom row, such as "resize 2>5".
    // Both events write to one list, so their order is checked along with their arguments.
    auto note = [&](const char* what) {
        return [&events, what](TObject*, const TGridRect& from, const TGridRect& to) {
            events.push_back(std::string(what) + " " + IntToStr(from.Bottom) + ">" + IntToStr(to.Bottom));
        };
    };
    grid->OnSelectionResize = note("resize");
    grid->OnSelectionResized = note("resized");
    // The drag passes a point halfway and still yields one event of each kind, with the whole step
    // from row 2 to row 5.
    Drag(HandleCentre(), Middle(1, 5));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 5}));
    EXPECT_FALSE(grid->SelectionResizing());
    // the two numbers continue as a series into the rows added
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(grid->Cells(1, r), IntToStr(r)) << r;
    EXPECT_EQ(events, (std::vector<std::string>{"resize 2>5", "resized 2>5"}));

    // a press beside the handle selects as before, without pasting
    events.clear();
    Drag(Middle(3, 3), Middle(4, 4));
    EXPECT_EQ(grid->Selection(), (TGridRect{3, 3, 4, 4}));
    EXPECT_TRUE(events.empty());
    // The cell still holds the text it had before the drag: a letter for the column, D for column
    // 3, then the row.
    EXPECT_EQ(grid->Cells(3, 3), "D3");
}

// ---------------------------------------------------------------- disjunct cells

TEST_F(MouseLooks, DisjunctCellsAreAddedWithCtrlAndStartAgainOnAPlainClick)
{
    // The steps build on each other: each click acts on the list the previous one left, so they
    // can't be reordered. The Ctrl click that drops 3,2 from the list still makes it the current
    // cell, which is why the Shift click on 4,5 spans columns 3 to 4 and rows 2 to 5, eight cells.
    grid->MouseActions()->SetDisjunctCellSelect(true);
    struct Step {
        int col, row;
        Qt::KeyboardModifiers mods;
        std::vector<std::pair<int, int>> selected;
    } steps[] = {
        {1, 1, Qt::NoModifier, {{1, 1}}},
        {3, 2, Qt::ControlModifier, {{1, 1}, {3, 2}}},
        {2, 4, Qt::ControlModifier, {{1, 1}, {3, 2}, {2, 4}}},
        {3, 2, Qt::ControlModifier, {{1, 1}, {2, 4}}},   // a listed cell goes
        // Shift: the range from the current cell to the click replaces the list
        {4, 5, Qt::ShiftModifier, {{3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {0, 3, Qt::NoModifier, {{3, 2}, {3, 3}, {3, 4}, {3, 5}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}}, // fixed
        {5, 6, Qt::NoModifier, {{5, 6}}},                 // a plain click starts again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(IntToStr(s.col) + "," + IntToStr(s.row));
        Click(Middle(s.col, s.row), s.mods);
        // Counts the expected cells while every cell outside the fixed row and column is compared.
        // The list's own count must match, which would reveal a duplicate entry or a fixed cell
        // that the loops don't visit.
        int count = 0;
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 1; c < grid->ColCount(); ++c) {
                const bool want =
                    std::find(s.selected.begin(), s.selected.end(), std::make_pair(c, r)) != s.selected.end();
                EXPECT_EQ(grid->IsCellSelected(c, r), want) << c << "," << r;
                count += want;
            }
        EXPECT_EQ(grid->SelectedCells()->Count(), count);
    }
    // a refused OnSelectCell adds nothing
    grid->OnSelectCell = [](TObject*, int, int, bool& can) { can = false; };
    Click(Middle(2, 2), Qt::ControlModifier);
    EXPECT_TRUE(grid->IsCellSelected(5, 6));
    EXPECT_FALSE(grid->IsCellSelected(2, 2));
}

// ---------------------------------------------------------------- hover looks

TEST_F(MouseLooks, HeadersButtonsAndLinksLookHotUnderTheMouseUntilItLeaves)
{
    grid->SetLook(glListView);
    // A button of 50 by 18 pixels centred in its cell: the middle of the cell hits it, while a
    // point 2 pixels in from the corner misses it.
    grid->AddButton(2, 3, 50, 18, "Go", haCenter, vaCenter);
    grid->URLUnderlineOnHover = true;
    // Widened before the cell's rectangle is read below, since the walk over the links uses its
    // edges.
    grid->SetColWidths(4, 110);
    grid->SetCells(4, 2, "see <a href=\"first\">one</a> or <a href=\"second\">two</a>");
    std::vector<std::string> anchors;
    // This handler receives the row before the column, unlike the cell events elsewhere in these
    // tests. The log turns them round, so column 4, row 2 reads "4,2".
    grid->OnAnchorEnter = [&](TObject*, int row, int col, const String& a) {
        anchors.push_back("enter " + IntToStr(col) + "," + IntToStr(row) + " " + a);
    };
    grid->OnAnchorExit = [&](TObject*, int, int, const String& a) { anchors.push_back("exit" + a); };

    Move(Middle(2, 0));
    EXPECT_EQ(grid->ListViewHoverCell(), TPoint(2, 0));
    Save("hotheader.png");
    Move(Middle(2, 3));
    EXPECT_EQ(grid->HotButtonCell(), TPoint(2, 3));
    Save("hotbutton.png");
    Move(At(2, 3, 2, 2)); // beside the button
    EXPECT_EQ(grid->HotButtonCell(), TPoint(-1, -1));
    Move(Middle(2, 3));

    // the links of the HTML cell: found by walking across the cell
    const TRect cell = grid->CellRect(4, 2);
    // Where a link starts depends on the font, so the position is searched for pixel by pixel from
    // the left. The walk stops at the first pixel that reports an anchor; -1 after the loop means
    // none was found.
    int firstX = -1;
    for (int x = cell.Left; x < cell.Right && firstX < 0; ++x) {
        Move(QPoint(x, (cell.Top + cell.Bottom) / 2));
        if (!grid->EnteredAnchor().empty())
            firstX = x;
    }
    ASSERT_GE(firstX, 0);
    // Walking from the left meets the first link before the second, and the walk ends there, so
    // the second is never entered.
    EXPECT_EQ(grid->EnteredAnchor(), "first");
    EXPECT_EQ(grid->LinkHoverCell(), TPoint(4, 2));
    EXPECT_EQ(grid->Cursor(), crHandPoint);
    Save("hover.png");
    // Two pixels from the cell's left edge lies the plain word before the link, so this move
    // leaves the link without leaving the cell.
    Move(QPoint(cell.Left + 2, (cell.Top + cell.Bottom) / 2));
    EXPECT_EQ(grid->EnteredAnchor(), "");
    EXPECT_EQ(grid->LinkHoverCell(), TPoint(-1, -1));
    EXPECT_NE(grid->Cursor(), crHandPoint);
    // One enter and one exit: the moves over plain text before the link was reached raised
    // nothing.
    EXPECT_EQ(anchors, (std::vector<std::string>{"enter 4,2 first", "exit"}));

    // leaving the grid ends every hover look
    Move(Middle(3, 0));
    EXPECT_EQ(grid->ListViewHoverCell(), TPoint(3, 0));
    // The leave message is handed straight to the window procedure, so the check doesn't depend on
    // the real cursor going anywhere.
    TMessage leave{CM_MOUSELEAVE, 0, 0, 0};
    grid->WindowProc(leave);
    EXPECT_EQ(grid->ListViewHoverCell(), TPoint(-1, -1));
    EXPECT_EQ(grid->HotButtonCell(), TPoint(-1, -1));
}

// ---------------------------------------------------------------- drag candidates

TEST_F(MouseLooks, APressOnTheSelectionKeepsItUntilTheReleaseWhenItMayBeDragged)
{
    grid->SetOptions(grid->Options() + TGridOptions{goRangeSelect});
    // A candidate press has to leave {1, 1, 3, 3} standing, because the whole block may be about
    // to be dragged. The release without a move then collapses it to the clicked cell 2,2. In the
    // other cases the press itself already selects the cell.
    struct Case {
        const char* name;
        bool source, editing;
        int col, row;
        bool candidate;
        TGridRect afterPress, afterRelease;
    } cases[] = {
        {"selected cell", true, false, 2, 2, true, {1, 1, 3, 3}, {2, 2, 2, 2}},
        {"not a drag source", false, false, 2, 2, false, {2, 2, 2, 2}, {2, 2, 2, 2}},
        {"editable grid", true, true, 2, 2, false, {2, 2, 2, 2}, {2, 2, 2, 2}},
        {"outside the selection", true, false, 5, 5, false, {5, 5, 5, 5}, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->DragDropSettings()->OleDropSource = c.source;
        // Editing is switched both ways in each pass, because the grid is shared and the editable
        // case would otherwise carry over into the one after it.
        grid->SetOptions(c.editing ? grid->Options() + TGridOptions{goEditing} : grid->Options() - TGridOptions{goEditing});
        // The previous release shrank the selection to one cell, so the block is restored before
        // each press.
        grid->SetSelection(TGridRect{1, 1, 3, 3});
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(c.col, c.row));
        QApplication::processEvents();
        EXPECT_EQ(grid->DragCandidate(), c.candidate);
        EXPECT_EQ(grid->Selection(), c.afterPress);
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(c.col, c.row));
        QApplication::processEvents();
        // The click in the editable case may have opened an editor; closing it lets the next case
        // start without one.
        grid->HideInplaceEditor();
        EXPECT_FALSE(grid->DragCandidate());
        EXPECT_EQ(grid->Selection(), c.afterRelease);
    }
}

TEST_F(MouseLooks, APressThatCannotDragTurnsIntoARangeSelectionFromThePressedCell)
{
    grid->SetOptions(grid->Options() + TGridOptions{goRangeSelect});
    grid->SetSelectionRectangle(true);
    grid->SetSelectionResizer(true);
    // Cell 2,2 is the last cell of the selection set in each pass, so the resizer's handle lies in
    // its bottom right corner. The press, 14 pixels from the right edge, is left of the handle,
    // which begins 6 pixels from that edge, and at the same height as its centre. The first case
    // can therefore slide 11 pixels sideways onto it.
    const TRect pressed = grid->CellRect(2, 2);
    const QPoint press(pressed.Right - 14, pressed.Bottom - 3);
    // When the press becomes a range selection it is anchored at the pressed cell, so moving on to
    // 4,4 gives {2, 2, 4, 4}. A refusal by the handler ends the gesture instead: the state returns
    // to normal and the old selection {1, 1, 2, 2} survives both the further move and the release.
    struct Case {
        const char* name;
        bool sourceOffAfterPress, refuse;
        QPoint firstMove; // 4 pixels or more from the press
        TGridState during;
        TGridRect afterRelease;
    } cases[] = {
        {"onto the selection resizer's handle", false, false, QPoint(pressed.Right - 3, pressed.Bottom - 3),
         gsSelecting, {2, 2, 4, 4}},
        {"drag source switched off after the press", true, false, press + QPoint(0, 8), gsSelecting, {2, 2, 4, 4}},
        {"the drag refused by OnOleDrag", false, true, press + QPoint(0, 8), gsNormal, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switched on again in each pass, since the second case turns it off in the middle of its
        // gesture.
        grid->DragDropSettings()->OleDropSource = true;
        grid->OnOleDrag = [&](TObject*, int, int, const String&, bool& allow) { allow = !c.refuse; };
        grid->SetSelection(TGridRect{1, 1, 2, 2});
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, press);
        QApplication::processEvents();
        // Without a candidate press the remaining checks would test an ordinary selection, so the
        // test stops here.
        ASSERT_TRUE(grid->DragCandidate());
        if (c.sourceOffAfterPress)
            grid->DragDropSettings()->OleDropSource = false;
        // This one move decides the outcome: the candidate flag is gone after it, whichever way
        // the case goes.
        Move(c.firstMove);
        EXPECT_EQ(grid->GridState(), c.during);
        EXPECT_FALSE(grid->DragCandidate());
        Move(Middle(4, 4));
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(4, 4));
        QApplication::processEvents();
        EXPECT_EQ(grid->GridState(), gsNormal);
        EXPECT_EQ(grid->Selection(), c.afterRelease);
    }
}

// ---------------------------------------------------------------- header buttons and the filter list

TEST_F(MouseLooks, ASortClickLeavesTheHeaderDropDownAndFilterButtonsAlone)
{
    grid->SortSettings()->Show = true;
    for (int r = 1; r < grid->RowCount(); ++r)
        grid->SetCells(2, r, IntToStr(10 - r));
    const TRect h = grid->CellRect(2, 0);
    // fromRight is the distance of the click from the header's right edge: 10 pixels falls on a
    // button when one is shown, 20 falls beside it. The plain header is clicked at 10 as well, to
    // show that the spot itself sorts when no button is there.
    struct Case {
        const char* name;
        bool dropDown, filter;
        int fromRight;
        bool sorts;
    } cases[] = {
        {"plain header", false, false, 10, true},
        {"drop-down button", true, false, 10, false},
        {"beside the drop-down button", true, false, 20, true},
        {"filter button", false, true, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->ControlLook()->FixedDropDownButton = c.dropDown;
        // Cases without a filter button assign an empty event, which removes the handler an
        // earlier case may have left. Both branches name the event type so that the conditional
        // has a single type.
        grid->OnGetColumnFilter = c.filter ? TGetColumnFilterEvent([](TObject*, int, TStrings* list) {
            list->Add("low=< 5");
        })
                                           : TGetColumnFilterEvent();
        // Back to no sorted column, so a 2 found afterwards can only come from this click.
        grid->SortSettings()->Column = -1;
        Click(QPoint(h.Right - c.fromRight, (h.Top + h.Bottom) / 2));
        EXPECT_EQ(grid->SortSettings()->Column == 2, c.sorts);
        // Returns the focus to the grid before the next case, as the click may have opened a list.
        grid->SetFocus();
    }
}

TEST_F(MouseLooks, TheFilterListOpensUnderItsButtonAndFiltersByTheItemPicked)
{
    // Each line is a name and a value: "Two" is what the list shows, "D2" is the cell text it
    // filters for. Other columns get no lines, and the check on column 1 below relies on that.
    grid->OnGetColumnFilter = [](TObject*, int col, TStrings* list) {
        if (col == 3) {
            list->Add("Two=D2");
            list->Add("Five=D5");
        }
    };
    grid->FilterDropDown()->AutoSize = true;
    const TRect h = grid->CellRect(3, 0);
    Click(QPoint(h.Right - 8, h.Top + 5));
    ASSERT_EQ(grid->FilterListColumn(), 3);
    TListBox* list = grid->FilterList();
    ASSERT_TRUE(list && list->Visible());
    ASSERT_EQ(list->Items()->Count(), 2);
    // Looked up by name, so the order of the items doesn't matter. The index is used again after
    // the list is reopened, which holds as long as the same lines come back in the same order.
    const int two = list->Items()->IndexOf("Two");
    EXPECT_GE(two, 0);
    EXPECT_GE(list->Items()->IndexOf("Five"), 0);
    EXPECT_EQ(list->Top(), h.Top + 16);
    Save("filterlist.png");

    // a click on another header closes it; the button of a column without a filter opens none
    Click(Middle(1, 0));
    EXPECT_FALSE(list->Visible());
    const TRect other = grid->CellRect(1, 0);
    Click(QPoint(other.Right - 8, other.Top + 5));
    // The same offset from the right edge opened a list in column 3; here the handler supplies
    // nothing, so no list column is set.
    EXPECT_EQ(grid->FilterListColumn(), -1);

    // Return picks the item: only the row of "D2" stays
    Click(QPoint(h.Right - 8, h.Top + 5));
    ASSERT_TRUE(list->Visible());
    list->SetItemIndex(two);
    // The key message goes directly to the list's window procedure, so it arrives whichever widget
    // has the focus.
    TMessage enter{WM_KEYDOWN, VK_RETURN, 0, 0};
    list->WindowProc(enter);
    QApplication::processEvents();
    EXPECT_FALSE(list->Visible());
    EXPECT_TRUE(grid->FilterActive());
    // The fixed header row and the one match. "D2" stood in row 2 and moves up to row 1 because
    // the row above it is filtered out.
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(3, 1), "D2");
}

// ---------------------------------------------------------------- the balloon

TEST_F(MouseLooks, TheBalloonShowsTheCellOnTheToolTipWindowAndGoesOnAnotherCell)
{
    // Delays and transparency are set before the balloon is enabled, and the new tool tip window
    // must already carry them.
    grid->Balloon()->InitialDelay = 30;
    grid->Balloon()->AutoHideDelay = 3000;
    grid->Balloon()->Transparency = 40;
    grid->Balloon()->SetEnable(true);
    HWND tip = grid->BalloonToolTip.Window;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 30);
    EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 3000);
    EXPECT_TRUE(GetWindowLong(tip, GWL_EXSTYLE) & WS_EX_LAYERED);
    // Transparency is taken off a full alpha of 255: 255 - 40 = 215, an opacity of about 0.84.
    EXPECT_NEAR(tip->windowOpacity(), 215 / 255.0, 0.01);
    grid->Balloon()->Transparency = 0;
    grid->Balloon()->SetEnable(false);
    // Disabling destroys the window, so the local handle is stale from here on. It is passed to
    // DestroyWindow just to see it refused, and must be read again after the balloon is enabled.
    EXPECT_EQ(grid->BalloonToolTip.Window, nullptr);
    EXPECT_FALSE(DestroyWindow(tip)); // gone already
    grid->Balloon()->SetEnable(true);
    tip = grid->BalloonToolTip.Window;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    // The text holds a tab, and the balloon is expected to show a space in its place.
    grid->SetCells(2, 3, "Balance:\t1,250.00");
    grid->OnCellBalloon = [](TObject*, int col, int row, String& title, String&, int& icon) {
        title = "Cell " + IntToStr(col) + "," + IntToStr(row);
        icon = 2;
    };
    // Places the global cursor as well as sending the move, so code that asks for the cursor
    // position and code that receives the event agree on the point.
    auto hoverAt = [&](QPoint at) {
        QCursor::setPos(grid->Host()->mapToGlobal(at));
        Move(at);
    };
    hoverAt(Middle(2, 3));
    // The balloon appears after its 30 ms delay, so the test keeps the event loop running until it
    // does, for 2 seconds at most. The hide delay of 3 seconds leaves it standing for the checks
    // that follow.
    QTRY_VERIFY_WITH_TIMEOUT(IsWindowVisible(tip), 2000);
    char text[128] = {};
    SendMessage(tip, WM_GETTEXT, sizeof text, LPARAM(text));
    EXPECT_STREQ(text, "Balance: 1,250.00");
    char title[64] = {};
    // The caller supplies the buffer and its size; the message fills in the text and the icon
    // number.
    TTGETTITLE get;
    get.cch = sizeof title;
    get.pszTitle = title;
    SendMessage(tip, TTM_GETTITLE, 0, LPARAM(&get));
    EXPECT_STREQ(title, "Cell 2,3");
    EXPECT_EQ(get.uTitleBitmap, 2u);
    EXPECT_EQ(grid->BalloonCell, TPoint(2, 3));
    if (const char* dir = std::getenv("QUELM_PICTURES")) {
        // the grid and the balloon above it, as they stand on the screen
        const QPoint origin = grid->Host()->mapToGlobal(QPoint(0, 0));
        // The 120 extra pixel rows at the bottom leave room for a balloon that reaches below the
        // grid.
        QImage picture(grid->Host()->size() + QSize(0, 120), QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.drawPixmap(0, 0, grid->Host()->grab());
        p.setClipRegion(tip->mask().isEmpty() ? QRegion(tip->rect()).translated(tip->pos() - origin)
                                              : tip->mask().translated(tip->pos() - origin));
        p.drawPixmap(tip->pos() - origin, tip->grab());
        p.end();
        picture.save(QString(dir) + "/balloon.png");
    }
    // another cell takes the balloon away
    hoverAt(Middle(4, 5));
    // Checked without waiting: the old balloon must go at the move itself.
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(grid->BalloonCell, TPoint(-1, -1));
    grid->Balloon()->SetEnable(false);
}

// ---------------------------------------------------------------- enhanced column move

TEST_F(MouseLooks, AHeaderDraggedWithTheEnhancedDisplayMovesOnlyWhereItMayDrop)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColMoving});
    grid->SortSettings()->Show = true;
    // landedAt4 is the row 1 text of column 4 after the release: "C1" when column 2 was moved
    // there, "E1" when the refusal left the columns in place. The framework's own display moves
    // the column too, but without asking OnColumnMoving or changing the cursor.
    struct Case {
        const char* name;
        bool enhanced, refuse;
        TCursor during;
        const char* landedAt4;
        bool showCells = false; // the picture of the column instead of the indicator
    } cases[] = {
        {"enhanced display", true, false, crDrag, "C1"},
        {"refused by OnColumnMoving", true, true, crNoDrop, "E1"},
        {"framework display", false, false, crDefault, "C1"},
        {"enhanced display with the column's picture", true, false, crDrag, "C1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->DragDropSettings()->SetShowCells(c.showCells);
        // Refilled in each pass, since the previous case may have moved a column. The text is the
        // column's letter and the row, so column 2 starts with "C0" in its header, the caption
        // expected of the indicator.
        for (int col = 0; col < grid->ColCount(); ++col)
            for (int r = 0; r < grid->RowCount(); ++r)
                grid->SetCells(col, r, String(1, char('A' + col)) + IntToStr(r));
        grid->EnhRowColMove = c.enhanced;
        std::vector<int> moving;
        // Logs each target the grid asks about. The answer is the same for every target, so a
        // refused case finds nowhere to drop.
        grid->OnColumnMoving = [&](TObject*, int col, bool& allow) {
            moving.push_back(col);
            allow = !c.refuse;
        };
        // the grid's own drag notifications frame an enhanced move
        int starts = 0, ends = 0;
        grid->OnStartDrag = [&](TObject*, TObject*&) { ++starts; };
        grid->OnEndDrag = [&](TObject*, TObject*, int, int) { ++ends; };
        // The button stays down after these moves, so the checks below see the drag in progress.
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(2, 0));
        QTest::mouseMove(grid->Host(), Middle(3, 0));
        QTest::mouseMove(grid->Host(), Middle(4, 0));
        QApplication::processEvents();
        EXPECT_EQ(Screen->Cursor(), c.during);
        TPopupButton* indicator = grid->MoveIndicator();
        if (c.enhanced) {
            ASSERT_TRUE(indicator);
            // With the column's picture on, the indicator still exists and keeps its caption, size
            // and position, but stays hidden.
            EXPECT_EQ(indicator->Visible(), !c.showCells);
            EXPECT_EQ(indicator->Caption(), "C0");
            EXPECT_EQ(indicator->Width(), grid->ColWidths(2));
            EXPECT_EQ(grid->MoveTarget(), TPoint(4, 0));
            EXPECT_TRUE(grid->DropArrow(0)->Visible());
            EXPECT_EQ(moving.back(), 4);
            // the indicator keeps the grip point: its left edge lies where the header's was, moved
            const TPoint screen = grid->ClientToScreen(TPoint(grid->CellRect(2, 0).Left, 0));
            // The indicator travels as far as the mouse did: the header's left edge on the screen
            // plus the distance between the middles of columns 2 and 4. The 2 pixels of tolerance
            // are for its frame.
            EXPECT_NEAR(indicator->Left(), screen.X + (Middle(4, 0).x() - Middle(2, 0).x()), 2); // its frame
            // the picture: the column from its header to the last row in view, at the same place
            TDragCellsWindow* picture = grid->DragCellsWindow();
            ASSERT_EQ(picture != nullptr, c.showCells);
            if (picture) {
                const TRect top = grid->CellRect(2, 0), bottom = grid->CellRect(2, grid->RowCount() - 1);
                EXPECT_TRUE(picture->Visible());
                EXPECT_EQ(TPoint(picture->Left(), picture->Top()), TPoint(indicator->Left(), indicator->Top()));
                EXPECT_EQ(picture->Width(), top.Right - top.Left);
                EXPECT_EQ(picture->Height(), bottom.Bottom - top.Top);
            }
            if (!c.refuse)
                SaveMove(indicator, c.showCells ? "move_picture.png" : "move.png");
            // a right button release goes on moving
            QTest::mouseClick(grid->Host(), Qt::RightButton, Qt::NoModifier, Middle(4, 0));
            EXPECT_EQ(grid->GridState(), gsColMoving);
        } else {
            EXPECT_TRUE(!indicator || !indicator->Visible());
            EXPECT_TRUE(moving.empty());
        }
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(4, 0));
        QApplication::processEvents();
        EXPECT_EQ(grid->GridState(), gsNormal);
        EXPECT_EQ(grid->Cells(4, 1), c.landedAt4);
        EXPECT_EQ(Screen->Cursor(), crDefault);
        // An indicator may never have been made in the framework case, or it may remain hidden
        // from an earlier one; both are accepted.
        EXPECT_TRUE(!indicator || !indicator->Visible());
        EXPECT_EQ(grid->DragCellsWindow(), nullptr);
        EXPECT_FALSE(grid->DropArrow(0)->Visible());
        EXPECT_EQ(grid->SortSettings()->Column, -1); // a move never sorts
        // The start may be reported more than once, but an enhanced move must end exactly once,
        // also when the drop was refused.
        EXPECT_EQ(starts > 0, c.enhanced);
        EXPECT_EQ(ends, c.enhanced ? 1 : 0);
    }
}

// ---------------------------------------------------------------- enhanced row move

TEST_F(MouseLooks, ARowDraggedWithTheEnhancedDisplayShowsAnArrowOnEachSideOfItsDropEdge)
{
    grid->SetOptions(grid->Options() + TGridOptions{goRowMoving});
    // Moving row 2 down to 5 pulls the rows between up, so row 2 then holds "B3"; moving row 5 up
    // to 2 puts "B5" there. In the footer case the target stays at 4, the last row passed on the
    // way, and the release over row 7 leaves "B2" where it was.
    struct Case {
        const char* name;
        int from, to;
        bool footer;     // the floating footer's fixed last row
        int target;      // the move target at the release
        bool bottomEdge; // the arrows mark the target's bottom edge, else its top edge
        const char* at2; // what row 2 holds after the release
    } cases[] = {
        {"down: the bottom edge of the target", 2, 5, false, 5, true, "B3"},
        {"up: the top edge of the target", 5, 2, false, 2, false, "B5"},
        {"onto the footer row: no target there, nothing moves", 2, 7, true, 4, true, "B2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding the fixture gives each case unmoved rows. Options and handlers belong to the
        // grid that was there before, so they have to be set after this point.
        TearDown();
        SetUp();
        grid->SetOptions(grid->Options() + TGridOptions{goRowMoving});
        grid->FloatingFooter()->SetVisible(c.footer);
        std::vector<int> moving;
        grid->OnRowMoving = [&](TObject*, int row, bool&) { moving.push_back(row); };
        int movedEvents = 0;
        grid->OnRowMoved = [&](TObject*, int, int) { ++movedEvents; };
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(0, c.from));
        // The way leads over a row between start and end: (2 + 5) / 2 is row 3 in either
        // direction. The footer case stops at row 4 so that there is a valid target to keep when
        // the mouse goes on to row 7.
        QTest::mouseMove(grid->Host(), Middle(0, c.footer ? 4 : (c.from + c.to) / 2));
        QTest::mouseMove(grid->Host(), Middle(0, c.to));
        QApplication::processEvents();
        ASSERT_EQ(grid->GridState(), gsRowMoving);
        EXPECT_EQ(grid->MoveTarget(), TPoint(0, c.target));
        // In the footer case the last row asked about is still 4, so the handler isn't consulted
        // for the footer.
        EXPECT_EQ(moving.back(), c.target);
        if (!c.footer) {
            // right-pointing left of the row's first cell, left-pointing right of it, each
            // centred on the drop edge and as large as its outline
            const TRect r = grid->CellRect(0, c.target);
            const int edge = c.bottomEdge ? r.Bottom : r.Top;
            // The arrows are 11 pixels square, so starting 5 above the edge leaves 5 pixels on
            // each side of it. The left one starts at Left - 10 and its last pixel column
            // therefore falls on the cell's first; the right one begins at the cell's right edge.
            const struct {
                int which;
                uint8_t direction;
                TPoint at;
            } arrows[] = {{2, 2, TPoint(r.Left - 10, edge - 5)}, {3, 3, TPoint(r.Right, edge - 5)}};
            for (const auto& a : arrows) {
                TArrowWindow* arrow = grid->DropArrow(a.which);
                ASSERT_TRUE(arrow->Visible()) << a.which;
                EXPECT_EQ(arrow->Direction(), a.direction);
                EXPECT_EQ(TPoint(arrow->Left(), arrow->Top()), grid->ClientToScreen(a.at)) << a.which;
                EXPECT_EQ(arrow->Width(), 11);
                EXPECT_EQ(arrow->Height(), 11);
            }
            // Arrow 0 marks a column's drop place, so it must stay hidden while a row is moved.
            EXPECT_FALSE(grid->DropArrow(0)->Visible());
            SaveMove(grid->MoveIndicator(), c.bottomEdge ? "rowmove_down.png" : "rowmove_up.png");
        }
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(0, c.to));
        QApplication::processEvents();
        EXPECT_EQ(grid->GridState(), gsNormal);
        EXPECT_EQ(grid->Cells(1, 2), c.at2);
        // A release without a valid target raises no moved event at all, rather than one for a
        // move to the same place.
        EXPECT_EQ(movedEvents, c.footer ? 0 : 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(grid->DropArrow(i)->Visible()) << i;
    }
}

// ---------------------------------------------------------------- Tab through a custom editor

class TabEditLink : public TEditLink {
public:
    using TEditLink::TEditLink;
    // The edit is made on the first call and reused; later calls just give it a parent. It is
    // owned by the link its key handler captures. The handler passes the key on by reference to
    // HandleEditKey, which is how Tab typed in the edit reaches the link.
    void CreateEditor(TWinControl* parent) override
    {
        if (!edit) {
            edit = new TEdit(this);
            edit->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { HandleEditKey(sender, key, shift); };
        }
        edit->SetParent(parent);
    }
    // Null until CreateEditor has run, which is why the value methods below check the pointer
    // first.
    TWinControl* GetEditControl() override { return edit; }
    void GetEditorValue(String& s) override { s = edit ? edit->Text() : String(); }
    void SetEditorValue(const String& s) override
    {
        if (edit)
            edit->SetText(s);
    }
    TEdit* edit = nullptr;
};

TEST_F(MouseLooks, TabInACustomEditorWritesTheCellAndMovesOnWithGoTabs)
{
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goTabs});
    // The form is the link's owner, so the test doesn't delete it.
    auto* link = new TabEditLink(form.get());
    grid->EditLink = link;
    grid->OnGetEditorType = [](TObject*, int, int, TEditorType& e) { e = edCustom; };
    grid->SetCol(4);
    grid->SetRow(1);
    Key(Qt::Key_F2);
    ASSERT_TRUE(link->edit && link->edit->Visible());
    // The steps follow on from cell 4,1. Column 5 is the last and column 0 is fixed, so Tab goes
    // to 5,1 and then to 1,2, and Shift+Tab returns from there to 5,1. Qt reports Shift+Tab as
    // Key_Backtab with the Shift modifier.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* typed;
        int col, row;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, "x", 5, 1},
        {Qt::Key_Tab, Qt::NoModifier, "y", 1, 2},      // past the last column: the next row
        {Qt::Key_Backtab, Qt::ShiftModifier, "z", 5, 1}, // back over the row's start
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        // Remembered before the key is sent, because the key moves the current cell and the text
        // belongs in the one being left.
        const int col = grid->Col(), row = grid->Row();
        link->edit->SetText(s.typed);
        // The key reaches the edit through the focus, so each step also relies on the editor being
        // open again in the cell the previous step moved to.
        Key(s.key, s.mods);
        EXPECT_EQ(grid->Cells(col, row), s.typed);
        EXPECT_EQ(grid->Col(), s.col);
        EXPECT_EQ(grid->Row(), s.row);
    }
    // The editor is closed while its link is still attached; then the link is detached from the
    // grid.
    grid->HideInplaceEditor();
    grid->EditLink = nullptr;
}

} // namespace
