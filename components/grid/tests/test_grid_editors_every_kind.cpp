// Every in-place editor kind of the grid library, driven by key presses on a shown grid: Esc puts
// the cell's text back and ends the edit, Return writes the changed value and ends it, and the
// characters an editor's kind cannot hold are refused where they are typed.
#include "components/grid/tests/GridEditorsFixture.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/PsgUni.h"

#include <functional>
#include <string>

namespace {

struct KindCase {
    TEditorType type;
    const char* name;
    const char* start;   // the cell's text before F2
    const char* change;  // keys that change the value: characters, or "^" Up, "v" Down, "$" End
    const char* refused; // characters the editor refuses (its text stays as it was)
};

// Text, numeric, spin, combo, button-edit, Unicode and picker editors (the check box and the
// button hold no text; the drop-down editors are their own library's).
const KindCase kKinds[] = {
    {edNormal, "default", "Köln", "x", ""},
    {edNumeric, "numeric", "4", "7", " x"},
    {edPositiveNumeric, "positive numeric", "4", "7", " x"},
    {edFloat, "float", "1.5", "7", " x"},
    {edPositiveFloat, "positive float", "1.5", "7", " x"},
    {edCapital, "capital", "Ab", "c", ""},
    {edMixedCase, "mixed case", "Ab", "c", ""},
    {edLowerCase, "lower case", "ab", "c", ""},
    {edUpperCase, "upper case", "AB", "c", ""},
    {edPassword, "password", "ab", "c", ""},
    {edSpinEdit, "spin", "4", "$7", " x:/"}, // "," groups thousands, as in the whole-number editors
    {edFloatSpinEdit, "float spin", "1.50", "^", " x:/"}, // "," goes in as typed, read when taken
    {edTimeSpinEdit, "time spin", "10:20:30", "^", " x"},
    {edDateSpinEdit, "date spin", "10/12/2026", "^", " x"},
    {edComboEdit, "combo edit", "4", "7", ""},
    {edComboList, "combo list", "4", "v", ""},
    {edEditBtn, "edit with button", "ab", "c", ""},
    {edNumericEditBtn, "numeric edit with button", "4", "7", " x"},
    {edFloatEditBtn, "float edit with button", "1.5", "7", " x"},
    {edUnitEditBtn, "unit edit", "4", "7", ""},
    {edUniEdit, "Unicode edit", "Łódź", "x", ""},
    {edUniEditBtn, "Unicode edit with button", "Łódź", "x", ""},
    {edUniComboEdit, "Unicode combo edit", "4", "7", ""},
    {edUniComboList, "Unicode combo list", "4", "v", ""},
    {edUniMemo, "Unicode memo", "Łódź", "x", ""},
    {edDateEdit, "date picker", "10/12/2026", "^", ""},
    {edDateEditUpDown, "date picker with arrows", "10/12/2026", "^", ""},
    {edTimeEdit, "time picker", "10:20:30", "^", ""},
};

struct EveryKindFixture : GridEditFixture {
    EveryKindFixture()
    {
        grid->OnCellValidate = nullptr;
        grid->ComboEditor()->Items()->Clear();
        grid->UniComboEditor()->Items()->Clear();
        for (const char* item : {"4", "7"}) {
            grid->ComboEditor()->Items()->Add(item);
            grid->UniComboEditor()->Items()->Add(item);
        }
    }
    // The text of the cell as a person reads it (code-page cells and wide cells alike).
    std::string CellText(int col, int row) const
    {
        return QString::fromStdU16String(GetWideCellText(*grid, col, row)).toStdString();
    }
    // The text the open editor shows.
    std::string EditorText() const
    {
        TWinControl* control = editor == edNormal || grid->ActiveEditor == nullptr
                                   ? static_cast<TWinControl*>(grid->GetInplaceEditor())
                                   : grid->ActiveEditor;
        return QString::fromStdU16String(GetControlWideText(control)).toStdString();
    }
    void Start(const KindCase& c, int row)
    {
        editor = c.type;
        if (c.type == edUniEdit || c.type == edUniEditBtn || c.type == edUniMemo)
            SetWideCellText(*grid, 2, row, Utf8ToWide(c.start));
        else
            grid->SetCells(2, row, Utf8ToString(c.start));
        Go(2, row);
        Open();
        ASSERT_TRUE(grid->Editing) << c.name;
    }
    void Press(const char* keys)
    {
        for (const char* k = keys; *k; ++k) {
            if (*k == '^')
                Key(Qt::Key_Up);
            else if (*k == 'v')
                Key(Qt::Key_Down);
            else if (*k == '$')
                Key(Qt::Key_End);
            else
                Type(QString(QChar::fromLatin1(*k)));
        }
    }
};

} // namespace

TEST_F(EveryKindFixture, EscPutsTheCellsTextBackAndEndsTheEdit)
{
    int row = 1;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        Start(c, row);
        const std::string before = EditorText();
        Press(c.change);
        EXPECT_NE(EditorText(), before) << "the keys changed the value in the editor";
        Key(Qt::Key_Escape);
        EXPECT_FALSE(grid->Editing) << "one Esc ends the edit";
        EXPECT_EQ(CellText(2, row), c.start);
        EXPECT_TRUE(grid->Focused());
        grid->SetFocus();
        Pump();
        row = row % 5 + 1;
    }
}

TEST_F(EveryKindFixture, ReturnWritesTheChangedValueAndEndsTheEdit)
{
    int row = 1;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        Start(c, row);
        Press(c.change);
        const std::string shown = EditorText();
        Key(Qt::Key_Return);
        if (c.type == edUniMemo) { // Return is a line break there; Tab ends it
            grid->HideInplaceEditor();
            Pump();
        }
        EXPECT_FALSE(grid->Editing);
        EXPECT_NE(CellText(2, row), c.start);
        // a float spin writes the number in the cell's own format
        if (c.type != edPassword && c.type != edUniMemo && c.type != edFloatSpinEdit)
            EXPECT_EQ(CellText(2, row), shown);
        grid->SetFocus();
        Pump();
        row = row % 5 + 1;
    }
}

TEST_F(EveryKindFixture, CharactersTheKindCannotHoldAreRefused)
{
    int row = 1;
    for (const KindCase& c : kKinds) {
        if (!*c.refused)
            continue;
        SCOPED_TRACE(c.name);
        Start(c, row);
        const std::string before = EditorText();
        Key(Qt::Key_End);
        EXPECT_EQ(EditorText(), before) << "End takes the caret to the end of the text, as in any edit";
        for (const char* k = c.refused; *k; ++k) {
            Type(QString(QChar::fromLatin1(*k)));
            EXPECT_EQ(EditorText(), before) << "'" << *k << "' is refused";
        }
        Key(Qt::Key_Return);
        EXPECT_FALSE(grid->Editing);
        EXPECT_EQ(CellText(2, row), c.start);
        grid->SetFocus();
        Pump();
        row = row % 5 + 1;
    }
}
