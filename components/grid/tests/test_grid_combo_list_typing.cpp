// The grid's list combo editor chosen by typed characters: each opening starts a search of its
// own, a repeated first letter steps through the items that begin with it, letters beyond ASCII
// find their items whatever their case, and a character no item begins with changes nothing.
#include "components/grid/tests/GridEditorsFixture.h"
#include "components/grid/GridEditors.h"

TEST_F(GridEditFixture, ListComboTakesTheItemTheTypedLettersBeginEachOpeningAfresh)
{
    TGridCombo* combo = grid->ComboEditor();
    for (const char* city : {"K\xF6ln", "Bremen", "Braunschweig", "\xC5lesund", "Arles"})
        combo->Items()->Add(city);
    editor = edComboList;
    grid->SetCells(1, 1, "K\xF6ln");
    Go(1, 1);

    struct Case {
        const char* what;
        QString typed;
        const char* written;
    };
    const Case cases[] = {
        {"a first letter", "B", "Bremen"},
        {"the same letter again steps on", "BB", "Braunschweig"},
        {"two letters", "Br", "Bremen"},
        {"lower case", "b", "Bremen"},
        {"a letter beyond ASCII in lower case", QString::fromUtf8("\xC3\xA5"), "\xC5lesund"},
        {"no item begins with it", "x", "K\xF6ln"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->SetCells(1, 1, "K\xF6ln");
        // typed ahead and the edit ended, the same letters again on the next opening: a search
        // left over from the last edit must not carry on into this one
        for (int opening = 0; opening < 2; ++opening) {
            Open();
            ASSERT_TRUE(combo->Visible());
            TypeUnicode(c.typed);
            EXPECT_EQ(combo->Text(), c.written);
            Key(opening == 0 ? Qt::Key_Escape : Qt::Key_Return);
            EXPECT_FALSE(combo->Visible());
        }
        EXPECT_EQ(grid->Cells(1, 1), c.written);
    }
}
