// Editing keeps every value: a cell with letters beyond the code page shows them in its editor
// and keeps them, keys that move the current cell end the edit before they move, and an editor
// opened and left without a change leaves the cell's stored text byte for byte.
#include "components/grid/tests/GridEditorsFixture.h"
#include "components/grid/CellText.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/PsgUni.h"

#include <QClipboard>
#include <QGuiApplication>

#include <string>

namespace {

struct KeepsValuesFixture : GridEditFixture {
    KeepsValuesFixture() { grid->OnCellValidate = nullptr; }
    std::string CellText(int col, int row) const
    {
        return QString::fromStdU16String(GetWideCellText(*grid, col, row)).toStdString();
    }
    std::string EditorText() const
    {
        TWinControl* control = grid->ActiveEditor && grid->SpecialEditorOpen
                                   ? grid->ActiveEditor
                                   : static_cast<TWinControl*>(grid->GetInplaceEditor());
        return QString::fromStdU16String(GetControlWideText(control)).toStdString();
    }
    QPoint Middle(int col, int row) const
    {
        const TRect r = grid->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void SetUtf8(int col, int row, const char* text)
    {
        grid->SetRawCell(col, row, OutsideTextToCellText(text, TOutsideEncoding::Utf8));
    }
};

} // namespace

// The default editor and the kinds on it, opened on a wide cell: what it shows, what a commit
// without a change keeps, and what typing keeps.
TEST_F(KeepsValuesFixture, DefaultEditorShowsAndKeepsLettersBeyondTheCodePage)
{
    struct Case {
        TEditorType type;
        const char* start;
        const char* typed; // typed at the end of the text (UTF-8)
        const char* after;
    };
    const Case cases[] = {
        {edNormal, "Łódź", "x", "Łódźx"},
        {edNormal, "Gdańsk", "ł", "Gdańskł"},
        {edNormal, "Köln", "ż", "Kölnż"},   // a code-page cell gets the wide form
        {edNormal, "", "Ωμέγα", "Ωμέγα"},
        {edUpperCase, "ŁÓDŹ", "ż", "ŁÓDŹŻ"},
        {edLowerCase, "łódź", "Ż", "łódźż"},
        {edMixedCase, "Łódź", " ab", "Łódź Ab"},
        {edNumeric, "12", "ł", "12"}, // refused: no letters there
    };
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + std::string(" + ") + c.typed);
        editor = c.type;
        SetUtf8(2, row, c.start);
        const String raw = grid->GetRawCell(2, row);
        Go(2, row);

        Open();
        ASSERT_TRUE(grid->Editing);
        EXPECT_EQ(EditorText(), c.start);
        Key(Qt::Key_Return);
        EXPECT_FALSE(grid->Editing);
        EXPECT_EQ(grid->GetRawCell(2, row), raw) << "a commit without a change keeps the stored text";

        Open();
        Key(Qt::Key_End);
        TypeUnicode(QString::fromUtf8(c.typed));
        EXPECT_EQ(EditorText(), c.after);
        Key(Qt::Key_Escape);
        EXPECT_EQ(grid->GetRawCell(2, row), raw) << "Esc restores";

        Open();
        Key(Qt::Key_End);
        TypeUnicode(QString::fromUtf8(c.typed));
        Key(Qt::Key_Return);
        EXPECT_EQ(CellText(2, row), c.after);
        row = row % 5 + 1;
    }
}

TEST_F(KeepsValuesFixture, DefaultEditorPastesLettersBeyondTheCodePage)
{
    SetUtf8(1, 1, "Łódź");
    Go(1, 1);
    Open();
    Key(Qt::Key_Home);
    QGuiApplication::clipboard()->setText(QString::fromUtf8("ść "));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(EditorText(), "ść Łódź");
    Key(Qt::Key_Return);
    EXPECT_EQ(CellText(1, 1), "ść Łódź");
    EXPECT_TRUE(IsWideCellText(grid->GetRawCell(1, 1)));
}

// A key that moves the current cell while a cell is edited ends that edit with the typed text
// first; no other cell is written. The editor is opened by typing, by F2 and by a click.
TEST_F(KeepsValuesFixture, MovingKeysEndTheEditBeforeTheyMove)
{
    struct Move {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Move moves[] = {
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},   {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier},  {"Page Up", Qt::Key_PageUp, Qt::NoModifier},
        {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier}, {"Down", Qt::Key_Down, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},            {"Right at the end", Qt::Key_Right, Qt::NoModifier},
    };
    enum { ByTyping, ByF2, ByClick };
    for (const Move& m : moves) {
        for (int how : {ByTyping, ByF2, ByClick}) {
            SCOPED_TRACE(std::string(m.name) + " opened " + (how == ByTyping ? "by typing" : how == ByF2 ? "by F2" : "by a click"));
            for (int r = 1; r < grid->RowCount(); ++r)
                for (int c = 1; c < grid->ColCount(); ++c)
                    SetUtf8(c, r, ("r" + std::to_string(r) + "c" + std::to_string(c) + " São").c_str());
            SetUtf8(2, grid->RowCount() - 1, "trailing");
            SetUtf8(2, 3, "São Paulo");
            Go(2, 3);
            if (how == ByClick) {
                TGridOptions o = grid->Options();
                o << goEditing;
                grid->SetOptions(o);
                QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(grid->CellRect(2, 3).Left + 5, grid->CellRect(2, 3).Top + 5));
                Pump();
                if (!grid->Editing)
                    Open();
            } else if (how == ByF2) {
                Open();
            }
            if (how == ByTyping) {
                TypeUnicode("Bonn");
            } else {
                ASSERT_TRUE(grid->Editing);
                Key(Qt::Key_A, Qt::ControlModifier);
                TypeUnicode("Bonn");
            }
            EXPECT_EQ(EditorText(), "Bonn");
            Key(m.key, m.mods);
            const int movedTo = grid->Row();
            QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(4, 1));
            Pump();
            if (grid->Editing)
                Key(Qt::Key_Escape);
            EXPECT_EQ(CellText(2, 3), "Bonn") << "moved to row " << movedTo;
            EXPECT_EQ(CellText(2, grid->RowCount() - 1), "trailing");
            for (int r = 1; r < grid->RowCount() - 1; ++r)
                if (r != 3)
                    EXPECT_EQ(CellText(2, r), "r" + std::to_string(r) + "c2 São") << "row " << r;
            grid->SetFocus();
            Pump();
        }
    }
}

// An editor opened on a value outside its range or on a text it cannot read leaves the cell as
// it was when it is left without a change; a date or time spin refuses a text that reads as no
// date or time (Return leaves it open on it, Tab closes it) and writes nothing for it.
TEST_F(KeepsValuesFixture, SpinEditorsNeverWriteAValueNobodyTyped)
{
    struct Case {
        TEditorType type;
        const char* start;
        const char* typed; // after selecting all; empty: open and leave
        const char* after; // the cell after Return
    };
    const Case cases[] = {
        {edSpinEdit, "444", "", "444"},              // above the spin's range (0..100)
        {edSpinEdit, "-5", "", "-5"},
        {edSpinEdit, "abc", "", "abc"},
        {edFloatSpinEdit, "1e400", "", "1e400"},
        {edDateSpinEdit, "05/12/2026", "4", "05/12/2026"},
        {edDateSpinEdit, "05/12/2026", "", "05/12/2026"},
        {edDateSpinEdit, "someday", "", "someday"},
        {edDateSpinEdit, "05/12/2026", "06/12/2026", "06/12/2026"},
        {edTimeSpinEdit, "11:21:35", "11:21:350", "11:21:35"},
        {edTimeSpinEdit, "noon", "", "noon"},
        {edTimeSpinEdit, "11:21:35", "12:00:00", "12:00:00"},
    };
    int row = 1;
    for (const Case& c : cases) {
        for (Qt::Key ending : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_unknown}) {
            SCOPED_TRACE(std::string(c.start) + " typed " + c.typed + " ended by " + std::to_string(int(ending)));
            editor = c.type;
            grid->SetCells(2, row, c.start);
            Go(2, row);
            Open();
            ASSERT_TRUE(grid->Editing);
            const bool typed = *c.typed;
            const bool readable = std::string(c.after) != c.start;
            if (typed) {
                Key(Qt::Key_A, Qt::ControlModifier);
                Type(c.typed);
            }
            if (ending == Qt::Key_unknown)
                QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(4, 4));
            else
                Key(ending);
            if (typed && !readable && ending == Qt::Key_Return) {
                EXPECT_TRUE(grid->Editing) << "the unreadable text is refused; the editor stays open";
                Key(Qt::Key_Escape);
            }
            if (typed && !readable && ending == Qt::Key_Tab)
                EXPECT_FALSE(grid->Editing) << "Tab closes the editor on a refused text, the cell keeping its value";
            if (grid->Editing)
                grid->HideInplaceEditor();
            Pump();
            const bool written = typed && readable && ending != Qt::Key_Escape;
            EXPECT_EQ(CellText(2, row), written ? c.after : c.start);
            grid->SetFocus();
            Pump();
        }
        row = row % 5 + 1;
    }
}

// A combo box editor opened by a typed character starts with that character alone; completion
// fills in only while the caret is at the end of the typed text.
TEST_F(KeepsValuesFixture, ComboEditorsStartWithTheTypedKeyAndCompleteOnlyAtTheEnd)
{
    for (TEditorType type : {edComboEdit, edUniComboEdit, edNormal, edEditBtn}) {
        SCOPED_TRACE(int(type));
        editor = type;
        grid->Lookup = true;
        grid->LookupItems()->Clear();
        grid->ComboEditor()->Items()->Clear();
        grid->UniComboEditor()->Items()->Clear();
        for (const char* item : {"note 13", "note 5", "other"}) {
            grid->LookupItems()->Add(item);
            grid->ComboEditor()->Items()->Add(item);
            grid->UniComboEditor()->Items()->Add(item);
        }
        grid->SetCells(1, 1, "note 13");
        Go(1, 1);
        Type("4");
        ASSERT_TRUE(grid->Editing);
        EXPECT_EQ(EditorText(), "4");
        Key(Qt::Key_Return);
        EXPECT_EQ(CellText(1, 1), "4");

        grid->SetFocus();
        grid->SetCells(1, 1, "note 3");
        Go(1, 1);
        Open();
        Key(Qt::Key_End);
        Key(Qt::Key_Left);
        Type("5");
        EXPECT_EQ(EditorText(), "note 53");
        Key(Qt::Key_Return);
        EXPECT_EQ(CellText(1, 1), "note 53");

        // at the end of the text it completes
        grid->SetFocus();
        grid->SetCells(1, 1, "");
        Go(1, 1);
        Open();
        Type("oth");
        EXPECT_EQ(EditorText(), "other");
        Key(Qt::Key_Escape);
        grid->SetFocus();
        Pump();
    }
}

// A narrow editor (combo box, edit with a button) shows a wide cell's letters and keeps them
// when it is left without a change.
TEST_F(KeepsValuesFixture, NarrowEditorsShowAWideCellAndKeepItUnchanged)
{
    for (TEditorType type : {edComboEdit, edEditBtn, edComboList}) {
        SCOPED_TRACE(int(type));
        editor = type;
        grid->ComboEditor()->Items()->Clear();
        SetUtf8(1, 1, "Łódź");
        const String raw = grid->GetRawCell(1, 1);
        Go(1, 1);
        Open();
        ASSERT_TRUE(grid->Editing);
        if (type != edComboList)
            EXPECT_EQ(EditorText(), "Łódź");
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->GetRawCell(1, 1), raw);
        grid->SetFocus();
        if (type == edComboList)
            continue;
        Open();
        Key(Qt::Key_End);
        Type("x");
        Key(Qt::Key_Return);
        EXPECT_EQ(CellText(1, 1), "Łódźx");
        grid->SetFocus();
        Pump();
    }
}
