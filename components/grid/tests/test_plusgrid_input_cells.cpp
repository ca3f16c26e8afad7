// The string grid's presses, releases and keys on what cells hold (check boxes, radio buttons,
// radio groups, ratings, buttons, links), header selections, the edit link of custom cell
// editors, the transparent edit over fixed cells and the balloon tool tip, driven by real Qt
// input through the framework stand-in on a grid shown offscreen.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/tests/GridInputFixture.h"

#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/win/WinShell.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh shown grid from the base fixture, sends Qt mouse and key events to its
// host widget, then reads back the cells, the current cell and what the handlers recorded. The
// helpers turn cell coordinates into host points and drain the event queue, so the checks run
// after queued work is done. The grid starts read-only, so tests that edit or operate controls
// switch editing on first. Cell texts start as column letter plus row number, such as "B1" for
// column 1, row 1, and many expectations rest on that.
class CellInput : public ShownGridTest {
protected:
    CellInput() : ShownGridTest(8, 70, false) {}

    // Adds goEditing to the options in force instead of replacing them, so options a test set
    // earlier survive.
    void Editable() { grid->SetOptions(grid->Options() + TGridOptions{goEditing}); }
    // Gives a point by its offset from the cell's top left corner, for hits that must land on a
    // certain part of a cell; Middle serves where any point inside will do.
    QPoint At(int col, int row, int dx, int dy) const
    {
        const TRect r = grid->CellRect(col, row);
        return QPoint(r.Left + dx, r.Top + dy);
    }
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(grid->Host(), Qt::LeftButton, mods, at);
        QApplication::processEvents();
    }
    // Sends the key to whichever widget has the focus, because an open editor may hold it instead
    // of the grid. With no focus widget the key goes to the grid's host. One call is a press and a
    // release.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* w = QApplication::focusWidget();
        QTest::keyClick(w ? w : grid->Host(), key, mods);
        QApplication::processEvents();
    }
    // Sets the type and centres the control vertically, so that a press at the middle of the cell
    // lies at its height. State such as the items of a radio group is left to the caller.
    TCellGraphic* Make(int col, int row, TCellType type)
    {
        TCellGraphic* g = grid->CreateCellGraphic(col, row);
        g->CellType = type;
        g->CellVAlign = vaCenter;
        return g;
    }
};

// ---------------------------------------------------------------- controls in cells

TEST_F(CellInput, PressesOperateCheckBoxesRadioButtonsAndGroupsOnlyWhereTheyMayBeEdited)
{
    // The check box starts unchecked and the two radio buttons share column 3, so the steps below
    // can follow one state and one order of events.
    grid->AddCheckBox(2, 2, false);
    Make(3, 2, ctRadioButton);
    Make(3, 3, ctRadioButton);
    std::vector<String> events;
    // Both handlers write to one list, so the comparison below checks the order across the two
    // kinds of control as well as their cells.
    grid->OnCheckBoxClick = [&](TObject*, int c, int r, bool s) {
        events.push_back("check " + IntToStr(c) + "," + IntToStr(r) + (s ? " on" : " off"));
    };
    grid->OnRadioButtonClick = [&](TObject*, int c, int r) { events.push_back("radio " + IntToStr(c) + "," + IntToStr(r)); };

    // a read-only grid leaves the controls alone, unless CheckAlwaysActive
    Click(Middle(2, 2));
    EXPECT_FALSE(grid->GetCheckBoxState(2, 2));
    grid->ControlLook()->CheckAlwaysActive = true;
    Click(Middle(2, 2));
    EXPECT_TRUE(grid->GetCheckBoxState(2, 2));
    // Switched off again so that the next presses can work only because of goEditing.
    grid->ControlLook()->CheckAlwaysActive = false;

    Editable();
    // Drops what the CheckAlwaysActive press reported; the list compared below starts with the
    // first press made in editing mode.
    events.clear();
    // The box was left checked, so this press unchecks it and reports "off". The same press also
    // makes 2,2 the current cell.
    Click(Middle(2, 2));
    EXPECT_FALSE(grid->GetCheckBoxState(2, 2));
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 2);
    // The lower radio button goes first, so the final row of 2 proves that the second press moved
    // the current cell up again.
    Click(Middle(3, 3));
    Click(Middle(3, 2));
    EXPECT_EQ(events, (std::vector<String>{"check 2,2 off", "radio 3,3", "radio 3,2"}));
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 2);

    // Space toggles the check box of the current cell, once per press
    grid->SetCol(2);
    grid->SetRow(2);
    events.clear();
    // The key click holds a press and a release, and the list must still get exactly one entry:
    // toggling on both would give two events and leave the box unchecked.
    Key(Qt::Key_Space);
    EXPECT_TRUE(grid->GetCheckBoxState(2, 2));
    EXPECT_EQ(events, (std::vector<String>{"check 2,2 on"}));
}

TEST_F(CellInput, RatingsTakeHalfStepsAndButtonsClickOnTheirRelease)
{
    Editable();
    grid->AddRating(1, 3, 5, clYellow, clGray);
    std::vector<double> proposed;
    // The handler only records the proposed rate. It gets the rate and a flag by reference and
    // changes neither, so the proposed value is what reaches the cell.
    grid->OnRatingChange = [&](TObject*, int, int, double& rate, bool&) { proposed.push_back(rate); };
    const int y = grid->CellRect(1, 3).Top + 5;
    // Two presses 5 pixels apart tell half steps from whole ones: 40 pixels into the cell proposes
    // 2.0 and 45 pixels proposes 2.5. The last value is then stored as the cell's text.
    Click(QPoint(grid->CellRect(1, 3).Left + 40, y));
    Click(QPoint(grid->CellRect(1, 3).Left + 45, y));
    EXPECT_EQ(proposed, (std::vector<double>{2.0, 2.5}));
    EXPECT_DOUBLE_EQ(StrToFloat(grid->Cells(1, 3)), 2.5);

    grid->AddButton(4, 4, 40, 18, "Go", haLeft, vaTop);
    TRect button;
    // The button is smaller than its cell and sits at the top left, so the press point comes from
    // the control's own rectangle; the middle of the cell could miss it.
    ASSERT_TRUE(grid->GetCellControlRect(4, 4, button));
    int clicks = 0;
    // Counts a click only when it is reported for cell 4,4, so a click reported for a wrong cell
    // shows up as a missing one.
    grid->OnButtonClick = [&](TObject*, int c, int r) { clicks += c == 4 && r == 4; };
    const QPoint on((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
    // Press and release are sent apart to see the state between them: the press only notes the
    // button's cell, and the release fires the click and sets the noted column back to -1.
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, on);
    EXPECT_EQ(grid->PressedButtonCell.X, 4);
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, on);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid->PressedButtonCell.X, -1);
    // pressed on the button but released beside it: no click
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, on);
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(1, 6));
    EXPECT_EQ(clicks, 1);
    // Enter on the current button cell clicks it
    grid->SetCol(4);
    grid->SetRow(4);
    Key(Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

TEST_F(CellInput, ARadioGroupPressChoosesTheItemUnderThePoint)
{
    Editable();
    TCellGraphic* g = Make(2, 5, ctRadio);
    auto* items = new TStringList;
    items->Add("a");
    items->Add("b");
    g->CellData = items;
    g->CellCreated = true;
    // Starts on item 0, so choosing item 1 is a real change that must reach both the handler and
    // the cell text.
    g->CellIndex = 0;
    g->CellBoolean = true;
    int chosen = -1;
    grid->OnRadioClick = [&](TObject*, int, int, int index) { chosen = index; };
    const TRect r = grid->CellRect(2, 5);
    int x = r.Left;
    // Walks right along the cell's middle line until the hit test reports item 1, so the test does
    // not depend on font or item widths. If the item is never found, x stops at the right edge and
    // the assertion below ends the test before any press.
    while (x < r.Right && grid->HitRadioItem(2, 5, x, Middle(2, 5).y()) != 1)
        ++x;
    ASSERT_LT(x, r.Right);
    // Two pixels further in, so the press does not rest on the very first pixel of the item.
    Click(QPoint(x + 2, Middle(2, 5).y()));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(grid->Cells(2, 5), "b");
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 5);
}

// ---------------------------------------------------------------- links

TEST_F(CellInput, LinksOpenThroughTheShellAndCellLinksMoveTheCurrentCell)
{
    // Records the shell calls for the rest of the test; the count is checked again at the end to
    // show that cell links never reach the shell.
    TShellExecuteRecorder shell;
    grid->SetCells(1, 2, "http://example.org/x");
    Click(Middle(1, 2));
    EXPECT_TRUE(shell.Calls().empty()); // only with URLShow
    grid->URLShow = true;
    Click(Middle(1, 2));
    // An assertion, not an expectation, because the next lines index the first call.
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].Verb, "open");
    EXPECT_EQ(shell.Calls()[0].File, "http://example.org/x");

    struct Case {
        const char* text;
        int col, row;
    } cases[] = {{"<a href=\"cell://R5C2\">go</a>", 2, 5}, {"<a href=\"cell://nowhere\">go</a>", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Goes back to 1,1 before each case, otherwise the second would start from 2,5, where the
        // first link led. The link itself is in 3,1, so staying at 1,1 also shows that the press
        // does not select the link's own cell.
        grid->SetCol(1);
        grid->SetRow(1);
        grid->SetCells(3, 1, c.text);
        // Six pixels in and half way down the row, to hit the short link text near the left of the
        // cell.
        Click(At(3, 1, 6, grid->RowHeights(1) / 2));
        EXPECT_EQ(grid->Col(), c.col);
        EXPECT_EQ(grid->Row(), c.row);
    }
    EXPECT_EQ(shell.Calls().size(), 1u);
}

// ---------------------------------------------------------------- header selections

TEST_F(CellInput, PressesOnTheHeadersSelectRowsColumnsOrAll)
{
    grid->SetOptions(grid->Options() + TGridOptions{goRangeSelect});
    grid->MouseActions()->RowSelect = true;
    grid->MouseActions()->ColSelect = true;
    grid->MouseActions()->AllSelect = true;
    // Rectangles are left, top, right, bottom. Row header 3 gives columns 1 to 5 of row 3, column
    // header 2 gives rows 1 to 7 of column 2, and the corner gives all cells that are not fixed.
    struct Case {
        int col, row;
        TGridRect expected;
    } cases[] = {{0, 3, {1, 3, 5, 3}}, {2, 0, {2, 1, 2, 7}}, {0, 0, {1, 1, 5, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col * 10 + c.row);
        // Moves the pointer there first, so the grid has seen it over the header before the press
        // arrives.
        QTest::mouseMove(grid->Host(), Middle(c.col, c.row));
        QApplication::processEvents();
        Click(Middle(c.col, c.row));
        EXPECT_EQ(grid->Selection(), c.expected);
    }
}

// ---------------------------------------------------------------- custom editors

class EditBoxLink : public TEditLink {
public:
    using TEditLink::TEditLink;
    // Creates the edit on the first call and afterwards only gives it a parent again, so one
    // control serves each cell in turn. Its key handler passes keys to the link, which decides
    // what stays in the edit and what goes back to the grid.
    void CreateEditor(TWinControl* parent) override
    {
        if (!edit) {
            edit = new TEdit(this);
            edit->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { HandleEditKey(sender, key, shift); };
        }
        edit->SetParent(parent);
    }
    TWinControl* GetEditControl() override { return edit; }
    // Gives an empty string while there is no edit yet.
    void GetEditorValue(String& s) override { s = edit ? edit->Text() : String(); }
    void SetEditorValue(const String& s) override
    {
        if (edit)
            edit->SetText(s);
    }
    TEdit* edit = nullptr;
};

// One long sequence on one link: open, commit with advance, cancel, then a refused commit. Each
// step starts from the cell and edit state the step before it left.
TEST_F(CellInput, AnEditLinkEditsTheCellAndHandsItsNavigationKeysBack)
{
    Editable();
    auto* link = new EditBoxLink(form.get());
    grid->EditLink = link;
    grid->OnGetEditorType = [](TObject*, int, int, TEditorType& e) { e = edCustom; };
    grid->Navigation()->AdvanceOnEnter = true;
    grid->SetCol(1);
    grid->SetRow(1);
    Key(Qt::Key_F2);
    ASSERT_TRUE(link->edit && link->edit->Visible());
    EXPECT_EQ(link->edit->Text(), "B1");
    EXPECT_EQ(link->Grid, grid);
    // the grid's procedure asks for Tab and the arrows only with goTabs
    TMessage code{WM_GETDLGCODE, 0, 0, 0};
    link->edit->WindowProc(code);
    EXPECT_EQ(code.Result & DLGC_WANTTAB, 0);
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    // The message object is used twice, so the earlier result is cleared before the second query.
    code.Result = 0;
    link->edit->WindowProc(code);
    EXPECT_NE(code.Result & DLGC_WANTTAB, 0);
    grid->SetOptions(grid->Options() - TGridOptions{goTabs});

    // Home and, with WantKeyUpDown, Down stay in the edit
    link->WantKeyUpDown = true;
    for (WORD k : {WORD(VK_HOME), WORD(VK_DOWN)}) {
        // HandleEditKey takes the key by reference and may set it to 0, so it gets a copy and not
        // the loop's value.
        WORD key = k;
        link->HandleEditKey(link->edit, key, TShiftState{});
        EXPECT_TRUE(link->edit->Visible()) << k;
    }
    link->edit->SetText("new");
    WORD enter = VK_RETURN;
    // Return commits "new" to 1,1; the key comes back as 0, which marks it as used up.
    // AdvanceOnEnter then moves to column 2 and the same edit now shows "C1".
    link->HandleEditKey(link->edit, enter, TShiftState{});
    EXPECT_EQ(enter, 0);
    EXPECT_EQ(grid->Cells(1, 1), "new");
    // the advance moved on and opened the editor there
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(link->edit->Text(), "C1");

    // Esc puts the start text back and closes the edit
    link->edit->SetText("changed");
    WORD esc = VK_ESCAPE;
    link->HandleEditKey(link->edit, esc, TShiftState{});
    EXPECT_EQ(esc, 0);
    EXPECT_EQ(grid->Cells(2, 1), "C1");
    EXPECT_FALSE(link->edit->Visible());
    EXPECT_FALSE(link->Subclassed);

    // a refused value reopens the editor on the same cell
    grid->OnCellValidate = [](TObject*, int, int, String&, bool& valid) { valid = false; };
    // A cell no earlier step has touched, so its text is still "D3" and an accepted "bad" would be
    // plain to see.
    grid->SetCol(3);
    grid->SetRow(3);
    Key(Qt::Key_F2);
    ASSERT_TRUE(link->edit->Visible());
    link->edit->SetText("bad");
    // Page Down would leave the cell, so it has to commit first. The refusal cancels the move too,
    // which the unchanged row 3 shows.
    WORD next = VK_NEXT;
    link->HandleEditKey(link->edit, next, TShiftState{});

    EXPECT_EQ(grid->Cells(3, 3), "D3");
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_TRUE(link->edit->Visible());
    EXPECT_TRUE(grid->LastValidationPassed);
    // Hiding the editor commits its value, so the refusing handler is removed first.
    grid->OnCellValidate = nullptr;
    grid->HideInplaceEditor();
    grid->EditLink = nullptr;
}

TEST_F(CellInput, ABaseLinkWithoutAControlCommitsAnEmptyValue)
{
    Editable();
    // Uses the link class itself with no overrides, so it has no control to read. Hiding the
    // editor still commits, and the "C2" in the cell is replaced by an empty text.
    TEditLink link(nullptr);
    grid->EditLink = &link;
    grid->OnGetEditorType = [](TObject*, int, int, TEditorType& e) { e = edCustom; };
    grid->SetCol(2);
    grid->SetRow(2);
    Key(Qt::Key_F2);
    EXPECT_TRUE(grid->Editing);
    grid->HideInplaceEditor();
    EXPECT_EQ(grid->Cells(2, 2), "");
    // The link is a local of this test while the grid belongs to the fixture, so the grid must let
    // go of it before it is destroyed.
    grid->EditLink = nullptr;
}

TEST_F(CellInput, FixedCellsAreEditedInTheTransparentEditByTheirClick)
{
    grid->MouseActions()->FixedRowsEdit = fceRightClick;
    // The left click is the counter-check: with fceRightClick it must not open the edit.
    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(2, 0));
    EXPECT_FALSE(grid->TransEdit()->Visible());
    QTest::mouseClick(grid->Host(), Qt::RightButton, Qt::NoModifier, Middle(2, 0));
    QApplication::processEvents();
    TGridTransEdit* edit = grid->TransEdit();
    ASSERT_TRUE(edit->Visible());
    EXPECT_EQ(edit->Text(), "C0");
    edit->SetText("Title");
    QTest::keyClick(edit->Host(), Qt::Key_Return);
    EXPECT_FALSE(edit->Visible());
    EXPECT_EQ(grid->Cells(2, 0), "Title");
    // a refusing validation keeps the edit open and the cell unchanged
    grid->OnCellValidate = [](TObject*, int, int, String&, bool& valid) { valid = false; };
    // Opened by a direct call this time, since the click path is covered above. The edit pointer
    // taken earlier is still used, as the grid shows the same control for another fixed cell.
    grid->EditFixedCell(3, 0);
    edit->SetText("no");
    EXPECT_FALSE(edit->CommitEdit());
    EXPECT_TRUE(edit->Visible());
    EXPECT_EQ(grid->Cells(3, 0), "D0");
    grid->OnCellValidate = nullptr;
}

// ---------------------------------------------------------------- balloon tool tip

TEST_F(CellInput, TheBalloonToolTipRegistersTheGridWithTitleAndIcon)
{
    grid->CreateBalloonToolTipWindow();
    EXPECT_EQ(grid->BalloonToolTip.Style, 0x43u);
    EXPECT_TRUE(grid->BalloonToolTip.Topmost);
    // Out of range input on purpose: icon 7 falls back to 0, and a title of 300 characters is cut
    // to 255.
    grid->AddBalloonToolTip(7, "", String(300, 'x'));
    EXPECT_TRUE(grid->BalloonToolTip.ToolAdded);
    EXPECT_EQ(grid->BalloonToolTip.Icon, 0);
    EXPECT_EQ(grid->BalloonToolTip.Title.size(), 255u);
    EXPECT_EQ(grid->BalloonToolTip.ToolRect, grid->ClientRect());
    grid->AddBalloonToolTip(2, "", "T");
    EXPECT_EQ(grid->BalloonToolTip.Icon, 2);
    grid->DestroyBalloonToolTipWindow();
    EXPECT_FALSE(grid->BalloonToolTip.Exists);

    // switching balloons on while the grid loads creates nothing
    const int made = grid->BalloonToolTip.Creations;
    grid->BeginLoading();
    grid->Balloon()->SetEnable(true);
    EXPECT_EQ(grid->BalloonToolTip.Creations, made);
    grid->EndLoading();
}

} // namespace

namespace {

// ---------------------------------------------------------------- sizing fixed columns

TEST_F(CellInput, AFixedColumnIsSizedFromWithinTwoPixelsOfItsEdge)
{
    grid->MouseActions()->SizeFixedCol = true;
    // Taken before any sizing. It serves as the edge's x position because the column starts at 0,
    // and for the same reason a drag to x = 100 gives a width of 100.
    const int edge = grid->ColWidths(0); // the right edge of fixed column 0
    std::vector<int> ended;
    grid->OnEndColumnSize = [&](TObject*, int col) { ended.push_back(col); };
    // Two pixels either side of the edge still count and three do not, so the four offsets test
    // both limits from both sides.
    struct Case {
        int offset;
        bool sizes;
    } cases[] = {{-2, true}, {2, true}, {-3, false}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // An earlier case may have left the column 100 wide, so the width is set back to keep the
        // edge where the offsets expect it.
        grid->SetColWidths(0, 70);
        ended.clear();
        // y = 10 lies in the header row. The move before the press checks the hover state and the
        // cursor, which must already agree with what the press will do.
        const QPoint at(edge + c.offset, 10);
        QTest::mouseMove(grid->Host(), at);
        QApplication::processEvents();
        EXPECT_EQ(grid->FixedColSizingHover(), c.sizes);
        EXPECT_EQ(grid->Cursor() == crHSplit, c.sizes);
        QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(grid->FixedColSizing(), c.sizes);
        QTest::mouseMove(grid->Host(), QPoint(100, 10));
        QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
        EXPECT_EQ(grid->ColWidths(0), c.sizes ? 100 : 70);
        EXPECT_EQ(ended, c.sizes ? std::vector<int>{0} : std::vector<int>{});
        // Away from the edge the split cursor must be gone, also after a drag that really sized
        // the column.
        QTest::mouseMove(grid->Host(), Middle(3, 3));
        EXPECT_NE(grid->Cursor(), crHSplit);
    }
}

} // namespace

namespace {

TEST_F(CellInput, TheSizingHintTellsTheWidthTheColumnWouldGet)
{
    grid->SetOptions(grid->Options() + TGridOptions{goColSizing});
    grid->HintShowSizing = true;
    const int edge = grid->CellRect(2, 0).Right;
    QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, 5));
    // The column is 70 wide, so dragging its edge 15 pixels right gives a hint of 85 while the
    // button is down. The release hides the hint and leaves the column at that width.
    QTest::mouseMove(grid->Host(), QPoint(edge + 15, 5));
    EXPECT_TRUE(grid->SizingHintShown());
    EXPECT_EQ(grid->SizingHintText, "cw=<b>85</b>");
    QTest::mouseRelease(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 15, 5));
    EXPECT_FALSE(grid->SizingHintShown());
    EXPECT_EQ(grid->ColWidths(2), 85);
}

} // namespace
