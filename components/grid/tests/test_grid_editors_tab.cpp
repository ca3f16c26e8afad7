// Tab, Shift+Tab and the caret's walk out of an open editor, driven by key presses on a shown grid:
// with goTabs the edit ends with its value and the next or previous cell becomes current; without
// it the edit ends with its value and the focus goes on to the next control of the form.
#include "components/grid/tests/GridEditorsFixture.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/PsgUni.h"

#include "platform/framework/StdCtrls.h"

#include <string>

namespace {

// The grid and, after it in the tab order, an edit box; no validation handler, so only goTabs
// makes an editor claim Tab.
struct TabOutFixture : GridEditFixture {
    TabOutFixture()
    {
        grid->OnCellValidate = nullptr;
        other = new TEdit(&form);
        other->SetParent(&form);
        other->SetBounds(0, 222, 100, 16);
        form.SetBounds(0, 0, 420, 260);
        Pump();
        grid->SetFocus();
        Pump();
    }
    // F2 on cell (2, row) holding "4" and the digit 7 typed into the editor that opens there
    // (the combo list steps to its next item instead); the text the editor shows then.
    WideString OpenAndType(TEditorType type, int row = 1)
    {
        editor = type;
        grid->ComboEditor()->Items()->Clear();
        grid->ComboEditor()->Items()->Add("4");
        grid->ComboEditor()->Items()->Add("7");
        grid->SetCells(2, row, "4");
        Go(2, row);
        Open();
        EXPECT_TRUE(grid->Editing);
        if (type == edComboList)
            Key(Qt::Key_Down);
        else
            Type("7");
        TWinControl* control = type == edNormal ? grid->GetInplaceEditor() : grid->ActiveEditor;
        const WideString shown = GetControlWideText(control);
        EXPECT_NE(shown, u"4") << "the typed digit reached the editor";
        return shown;
    }
    TEdit* other = nullptr;
};

struct EditorKind {
    TEditorType type;
    const char* name;
};
const EditorKind kEditors[] = {{edNormal, "default"}, {edComboEdit, "combo edit"}, {edComboList, "combo list"},
                               {edUniComboEdit, "Unicode combo edit"}, {edEditBtn, "edit with button"},
                               {edUniEdit, "Unicode edit"}, {edUniEditBtn, "Unicode edit with button"},
                               {edUniMemo, "Unicode memo"}, {edSpinEdit, "spin"}, {edUnitEditBtn, "unit edit"}};

} // namespace

// A validation handler makes the editors claim Tab; the way out of the grid is the same.
TEST_F(TabOutFixture, TabWithoutGoTabsEndsTheEditKeepsItsValueAndFocusesTheNextControl)
{
    for (bool validating : {false, true})
    for (const EditorKind& kind : kEditors) {
        for (bool back : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (back ? " shift+tab" : " tab") + (validating ? " validating" : ""));
            if (validating)
                grid->OnCellValidate = [](TObject*, int, int, String&, bool&) {};
            const WideString shown = OpenAndType(kind.type);
            Key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            Pump();
            EXPECT_FALSE(grid->Editing);
            EXPECT_EQ(GetWideCellText(*grid, 2, 1), shown);
            EXPECT_EQ(grid->Col(), 2);
            EXPECT_TRUE(other->Focused());
            grid->SetFocus();
            Pump();
        }
    }
}

// The value taken by a Tab out of the grid is the change that Ctrl+Z takes back once the grid
// has the focus again (not the change before it), and Ctrl+Y does again.
TEST_F(TabOutFixture, AValueTakenByATabOutOfTheGridIsTakenBackByCtrlZ)
{
    for (const EditorKind& kind : kEditors) {
        SCOPED_TRACE(kind.name);
        TPlusGridUndoRedo undo(nullptr); // (a history of its own: an earlier step undone is no pass)
        grid->SetUndoRedo(&undo);
        const WideString shown = OpenAndType(kind.type);
        Key(Qt::Key_Tab);
        EXPECT_TRUE(other->Focused());
        grid->SetFocus();
        Pump();
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(GetWideCellText(*grid, 2, 1), u"4");
        Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(GetWideCellText(*grid, 2, 1), shown);
        grid->SetUndoRedo(nullptr);
    }
}

TEST_F(TabOutFixture, TabWithGoTabsEndsTheEditKeepsItsValueAndMovesToTheNextOrPreviousCell)
{
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    for (const EditorKind& kind : kEditors) {
        for (bool back : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (back ? " shift+tab" : " tab"));
            const WideString shown = OpenAndType(kind.type);
            Key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            Pump();
            EXPECT_FALSE(grid->Editing);
            EXPECT_EQ(GetWideCellText(*grid, 2, 1), shown);
            EXPECT_EQ(grid->Col(), back ? 1 : 3);
            EXPECT_EQ(grid->Row(), 1);
            EXPECT_TRUE(grid->Focused());
            grid->SetFocus();
            Pump();
        }
    }
}

// Return, Up and Down in each editor kind: the one-line editors end the edit with its value
// (Return stays on the cell without AdvanceOnEnter), and Up and Down move the grid a row; the
// memo keeps Return and the arrows for its lines, the spin steps its value with the arrows, the
// combo list picks its items with them.
TEST_F(TabOutFixture, ReturnAndTheArrowsEndTheEditOrStayInTheEditorAsItsKindSays)
{
    enum Outcome { Ends, Stays };
    struct KeyCase {
        TEditorType type;
        const char* name;
        Outcome onReturn, onUpDown;
    } const cases[] = {
        {edNormal, "default", Ends, Ends},
        {edEditBtn, "edit with button", Ends, Ends},
        {edUnitEditBtn, "unit edit", Ends, Ends},
        {edUniEdit, "Unicode edit", Ends, Ends},
        {edUniEditBtn, "Unicode edit with button", Ends, Ends},
        {edComboEdit, "combo edit", Ends, Ends},
        {edComboList, "combo list", Ends, Stays},
        {edUniComboEdit, "Unicode combo edit", Ends, Ends},
        {edSpinEdit, "spin", Ends, Stays},
        {edUniMemo, "Unicode memo", Stays, Stays},
    };
    for (const KeyCase& c : cases) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Up, Qt::Key_Down}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? " return" : key == Qt::Key_Up ? " up" : " down"));
            const WideString shown = OpenAndType(c.type, 2);
            Key(key);
            Pump();
            const Outcome expected = key == Qt::Key_Return ? c.onReturn : c.onUpDown;
            if (expected == Stays) {
                EXPECT_TRUE(grid->Editing) << "the key stays in the editor";
                EXPECT_EQ(grid->Row(), 2);
                grid->HideInplaceEditor();
            } else {
                EXPECT_FALSE(grid->Editing);
                EXPECT_EQ(GetWideCellText(*grid, 2, 2), shown) << "the edit keeps its value";
                EXPECT_EQ(grid->Col(), 2);
                EXPECT_EQ(grid->Row(), key == Qt::Key_Up ? 1 : key == Qt::Key_Down ? 3 : 2);
                EXPECT_TRUE(grid->Focused());
            }
            grid->SetFocus();
            Pump();
        }
    }
}

// With goAlwaysShowEditor the default editor ends its edit on Up and Down and opens on the new
// cell, the value kept.
TEST_F(TabOutFixture, UpAndDownWithTheEditorAlwaysShownEditTheNextRow)
{
    grid->SetOptions(grid->Options() + TGridOptions{goAlwaysShowEditor});
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(key == Qt::Key_Up ? "up" : "down");
        const WideString shown = OpenAndType(edNormal, 2);
        Key(key);
        Pump();
        EXPECT_EQ(GetWideCellText(*grid, 2, 2), shown);
        EXPECT_EQ(grid->Row(), key == Qt::Key_Up ? 1 : 3);
        EXPECT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible()) << "the editor shows on the new cell";
        grid->SetFocus();
        Pump();
    }
}

// With AdvanceOnEnter, Return in each one-line editor keeps the value and moves on to the next
// cell, where the editor opens again (AdvanceAutoEdit) but for the Unicode editors, which leave
// through the grid's own move; the memo keeps Return for its lines.
TEST_F(TabOutFixture, ReturnWithAdvanceOnEnterMovesOnAndEditsTheNextCell)
{
    grid->Navigation()->AdvanceOnEnter = true;
    for (const EditorKind& kind : kEditors) {
        SCOPED_TRACE(kind.name);
        const WideString shown = OpenAndType(kind.type, 2);
        Key(Qt::Key_Return);
        Pump();
        if (kind.type == edUniMemo) {
            EXPECT_TRUE(grid->Editing);
            EXPECT_EQ(grid->Col(), 2);
        } else {
            EXPECT_EQ(GetWideCellText(*grid, 2, 2), shown) << "the edit keeps its value";
            EXPECT_EQ(grid->Col(), 3);
            EXPECT_EQ(grid->Row(), 2);
            const bool wide = kind.type == edUniEdit || kind.type == edUniEditBtn || kind.type == edUniComboEdit;
            EXPECT_EQ(grid->Editing, !wide) << "the next cell is edited";
        }
        grid->HideInplaceEditor();
        grid->SetFocus();
        Pump();
    }
}

// The check box editor: Space ticks it, Up and Down end the edit and move a row.
TEST_F(TabOutFixture, UpAndDownLeaveTheCheckBoxEditorForTheNextRow)
{
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(key == Qt::Key_Up ? "up" : "down");
        editor = edCheckBox;
        Go(2, 2);
        Open();
        ASSERT_TRUE(grid->Editing);
        ASSERT_TRUE(grid->CheckBoxEditor()->Visible());
        const bool before = grid->CheckBoxEditor()->Checked();
        Key(Qt::Key_Space);
        EXPECT_NE(grid->CheckBoxEditor()->Checked(), before) << "Space ticks the box once";
        Key(key);
        Pump();
        EXPECT_FALSE(grid->Editing);
        EXPECT_FALSE(grid->CheckBoxEditor()->Visible());
        EXPECT_EQ(grid->Col(), 2);
        EXPECT_EQ(grid->Row(), key == Qt::Key_Up ? 1 : 3);
        EXPECT_TRUE(grid->Focused());
    }
}

// The check box editor writes nothing: Esc ends the edit where it is; Return ends it and moves on
// only where the grid advances on Return; Tab with goTabs moves to the next cell, Shift+Tab to the
// previous one. The cell keeps its text whatever the box showed.
TEST_F(TabOutFixture, EscReturnAndTabEndTheCheckBoxEditorAndKeepTheCellsText)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool tabs, advance;
        int col, row; // the current cell afterwards
    };
    const Case cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier, true, false, 2, 2},
        {"Return", Qt::Key_Return, Qt::NoModifier, true, false, 2, 2},
        {"Return advancing", Qt::Key_Return, Qt::NoModifier, true, true, 3, 2},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, true, false, 3, 2},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, true, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptions(c.tabs ? grid->Options() + TGridOptions{goTabs} : grid->Options() - TGridOptions{goTabs});
        grid->Navigation()->AdvanceOnEnter = c.advance;
        editor = edCheckBox;
        grid->SetCells(2, 2, "K\xC3\xB6ln");
        Go(2, 2);
        Open();
        ASSERT_TRUE(grid->CheckBoxEditor()->Visible());
        editor = edNormal; // the cell moved to opens the default editor, if any
        Key(Qt::Key_Space);
        ASSERT_TRUE(grid->CheckBoxEditor()->Checked());
        Key(c.key, c.modifiers);
        Pump();
        EXPECT_FALSE(grid->CheckBoxEditor()->Visible());
        EXPECT_EQ(grid->Cells(2, 2), "K\xC3\xB6ln");
        EXPECT_EQ(grid->Col(), c.col);
        EXPECT_EQ(grid->Row(), c.row);
        grid->HideInplaceEditor();
        EXPECT_FALSE(grid->Editing);
        grid->SetFocus();
        Pump();
    }
}

// A data check box is the cell's control: F2 opens no editor and leaves the grid idle, so that
// Tab and Shift+Tab through it move as on any cell and write no cell's text into another.
TEST_F(TabOutFixture, DataCheckBoxCellOpensNoEditorAndTabPassesThrough)
{
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    grid->OnGetEditorType = [](TObject*, int col, int, TEditorType& e) { e = col == 2 ? edDataCheckBox : edNormal; };
    grid->SetCells(2, 1, "\xC2\xB5g/l");
    grid->SetCells(3, 1, "K\xC3\xB6ln");
    Go(2, 1);
    Open();
    EXPECT_FALSE(grid->Editing);
    Key(Qt::Key_Tab);
    EXPECT_EQ(grid->Col(), 3);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Cells(2, 1), "\xC2\xB5g/l");
    EXPECT_EQ(grid->Cells(3, 1), "K\xC3\xB6ln");
}

// The date editor: Up steps the day under the caret, then Tab and Shift+Tab leave as from the others.
TEST_F(TabOutFixture, TabOutOfTheDateEditorKeepsTheDateWithAndWithoutGoTabs)
{
    for (bool tabs : {false, true}) {
        grid->SetOptions(tabs ? grid->Options() + TGridOptions{goTabs} : grid->Options() - TGridOptions{goTabs});
        for (bool back : {false, true}) {
            SCOPED_TRACE(std::string(tabs ? "goTabs" : "no goTabs") + (back ? " shift+tab" : " tab"));
            editor = edDateEdit;
            grid->SetCells(2, 1, "24/12/2024");
            Go(2, 1);
            Open();
            ASSERT_TRUE(grid->Editing);
            ASSERT_TRUE(grid->GetDatePicker()->Visible());
            Key(Qt::Key_Up);
            Key(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            Pump();
            EXPECT_FALSE(grid->Editing);
            EXPECT_FALSE(grid->GetDatePicker()->Visible());
            EXPECT_EQ(grid->Cells(2, 1), "25/12/2024");
            EXPECT_EQ(grid->Row(), 1);
            if (tabs) {
                EXPECT_EQ(grid->Col(), back ? 1 : 3);
                EXPECT_TRUE(grid->Focused());
            } else {
                EXPECT_EQ(grid->Col(), 2);
                EXPECT_TRUE(other->Focused());
            }
            grid->SetFocus();
            Pump();
        }
    }
}

// Right at the end of the text and Left at its start take the caret one cell on, never two.
TEST_F(TabOutFixture, TheCaretWalksOutOfTheTextIntoTheNeighbouringCell)
{
    grid->Navigation()->CursorWalkEditor = true;
    for (TEditorType type : {edNormal, edEditBtn}) {
        for (bool right : {true, false}) {
            SCOPED_TRACE(std::to_string(int(type)) + (right ? " right" : " left"));
            editor = type;
            grid->SetCells(2, 1, "abc");
            Go(2, 1);
            Open();
            ASSERT_TRUE(grid->Editing);
            Key(right ? Qt::Key_End : Qt::Key_Home);
            Key(right ? Qt::Key_Right : Qt::Key_Left);
            EXPECT_EQ(grid->Col(), right ? 3 : 1);
            EXPECT_EQ(grid->Row(), 1);
            EXPECT_EQ(grid->Cells(2, 1), "abc");
            grid->HideInplaceEditor();
            grid->SetFocus();
            Pump();
        }
    }
}
