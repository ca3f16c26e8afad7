// The default in-place editor: which cells it opens on, the characters each text editor type
// takes, validation, Esc and the editing-done notice.
#include "components/grid/tests/GridEditorsFixture.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusInplaceEdit.h"
#include "platform/framework/Forms.h"

#include <string>
#include <vector>

TEST_F(GridEditFixture, TypedTextGoesIntoTheCellAndEnterEndsTheEdit)
{
    Go(1, 1);
    Type("ab");
    ASSERT_TRUE(grid->Editing);
    ASSERT_NE(grid->GetInplaceEditor(), nullptr);
    EXPECT_TRUE(grid->GetInplaceEditor()->Visible());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), "ab");
    EXPECT_FALSE(grid->Editing);
    EXPECT_TRUE(Logged("validate ab"));
    EXPECT_TRUE(Logged("done 1,1"));
}

// Characters each text editor type takes, typed one by one into an empty cell.
TEST_F(GridEditFixture, EachTextEditorTypeKeepsOnlyItsCharacters)
{
    struct Case {
        TEditorType type;
        QString typed;
        String cell;
        char decimal;
    } cases[] = {
        {edNormal, "a-1.5", "a-1.5", '.'},
        {edNumeric, "-123a", "-123", '.'},
        {edPositiveNumeric, "12x", "12", '.'},
        {edFloat, "1,500", "1500", '.'},
        {edNumeric, "1,500", "1500", '.'}, // a grouping of thousands is read
        {edPositiveNumeric, "1.500", "1500", ','},
        {edUpperCase, "abC", "ABC", '.'},
        {edCapital, "ab", "AB", '.'},
        {edLowerCase, "AbC", "abc", '.'},
        {edMixedCase, "john smith", "John Smith", '.'},
    };
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        FormatSettings().DecimalSeparator = c.decimal;
        FormatSettings().ThousandSeparator = c.decimal == ',' ? '.' : ',';
        editor = c.type;
        if (row >= grid->RowCount())
            grid->SetRowCount(row + 1);
        Go(1, row);
        Open();
        ASSERT_TRUE(grid->Editing);
        Type(c.typed);
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->Cells(1, row), c.cell);
        ++row;
    }
    // a thousand separator no grouping puts there, or a second decimal separator, or a sign in a
    // field of positive numbers or in the middle of a number: refused with a beep and a balloon,
    // the editor stays open on the text as typed (they were stored as 15, 1.52, 3.25 and 12), Esc
    // leaves the cell as it was
    struct Refused {
        TEditorType type;
        QString typed;
        char decimal;
        const char* why;
    } refused[] = {
        {edFloat, "1,5", '.', "groups thousands by threes"},
        {edNumeric, "1,5", '.', "groups thousands by threes"},
        {edFloat, "-1.5.2", '.', "the decimal separator \".\" stands twice"},
        {edPositiveFloat, "1..", '.', "the decimal separator \".\" stands twice"},
        {edFloat, "1,5,2", ',', "the decimal separator \",\" stands twice"},
        {edFloat, "1.500,2,5", ',', "the decimal separator \",\" stands twice"},
        {edFloat, "1.5,2", '.', "groups the digits before the decimal separator"},
        {edPositiveFloat, "-3.25", '.', "takes no negative number"},
        {edPositiveNumeric, "-12", '.', "takes no negative number"},
        {edNumeric, "-12-3", '.', "\"-\" cannot stand in a number"},
        {edNumeric, "12-", '.', "\"-\" cannot stand in a number"},
        {edFloat, "1-2", '.', "\"-\" cannot stand in a number"},
        {edFloat, "1.5+1.25", '.', "\"+\" cannot stand in a number"},
        // a decimal separator in a whole number (the key was dropped with a beep, "1.5" stored as 15)
        {edNumeric, "1.5", '.', "takes whole numbers only"},
        {edNumeric, "-1,500.25", '.', "takes whole numbers only"},
        {edPositiveNumeric, "3.", '.', "takes whole numbers only"},
        {edNumeric, "1,5", ',', "takes whole numbers only"},
        {edPositiveNumeric, "1.500,5", ',', "takes whole numbers only"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        FormatSettings().DecimalSeparator = c.decimal;
        FormatSettings().ThousandSeparator = c.decimal == ',' ? '.' : ',';
        editor = c.type;
        grid->SetCells(1, 1, "7");
        Go(1, 1);
        Open();
        const int beeps = MessageBeepCount();
        Type(c.typed);
        Key(Qt::Key_Return);
        EXPECT_TRUE(grid->Editing);
        EXPECT_EQ(grid->GetInplaceEditor()->Text(), FromQString(c.typed));
        EXPECT_EQ(MessageBeepCount(), beeps + 1);
        EXPECT_NE(grid->GetInplaceEditor()->Balloon().Text.find(c.why), std::string::npos)
            << grid->GetInplaceEditor()->Balloon().Text;
        EXPECT_EQ(grid->Cells(1, 1), "7");
        Key(Qt::Key_Escape);
        EXPECT_EQ(grid->Cells(1, 1), "7");
    }
    FormatSettings().DecimalSeparator = '.';
    FormatSettings().ThousandSeparator = ',';
}

TEST_F(GridEditFixture, RefusedCharactersOfNumericTypesBeep)
{
    editor = edNumeric;
    Go(1, 1);
    Open();
    const int before = MessageBeepCount();
    Type("12x");
    EXPECT_EQ(MessageBeepCount(), before + 1);
    editor = edPositiveFloat;
    Key(Qt::Key_Return);
    Go(2, 1);
    Open();
    const int later = MessageBeepCount();
    Type("-");
    EXPECT_EQ(MessageBeepCount(), later); // dropped silently
}

TEST_F(GridEditFixture, ASignNeverLandsInTheMiddleOfANumber)
{
    editor = edFloat;
    Go(1, 1);
    Open();
    Type("-5");
    auto* edit = grid->GetInplaceEditor();
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    Type("7.");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), "-5");
}

TEST_F(GridEditFixture, LengthLimitDropsTheExtraCharacterButReplacesASelection)
{
    grid->MaxEditLength = 3;
    Go(1, 1);
    Open();
    Type("abcd");
    EXPECT_EQ(grid->GetInplaceEditor()->Text(), "abc");
    grid->GetInplaceEditor()->SelectAll();
    Type("x");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), "x");
}

TEST_F(GridEditFixture, EscPutsBackTheTextTheCellHadWhenEditingBegan)
{
    grid->SetCells(1, 1, "old");
    Go(1, 1);
    Open();
    grid->GetInplaceEditor()->SelectAll();
    Type("new");
    EXPECT_EQ(grid->Cells(1, 1), "new"); // typed text goes through as it is typed
    Key(Qt::Key_Escape);
    EXPECT_EQ(grid->Cells(1, 1), "old");
    EXPECT_FALSE(grid->Editing);
}

TEST_F(GridEditFixture, ARefusedValueNeverStaysInTheCellAndTheEditorStaysOnIt)
{
    grid->SetCells(1, 1, "old");
    refuse = "bad";
    Go(1, 1);
    Open();
    grid->GetInplaceEditor()->SelectAll();
    Type("bad");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), "old");
    EXPECT_TRUE(grid->GetInplaceEditor()->Visible());
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    // the handler's replacement is shown, the cell still keeps its old text
    replacement = "fixed?";
    grid->GetInplaceEditor()->SelectAll();
    Type("bad");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetInplaceEditor()->Text(), "fixed?");
    EXPECT_EQ(grid->Cells(1, 1), "old");
    // an accepted value goes in
    grid->GetInplaceEditor()->SelectAll();
    Type("good");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), "good");
}

TEST_F(GridEditFixture, NoEditorOpensOnEdNoneOrOnAControlCell)
{
    editor = edNone;
    Go(1, 1);
    Open();
    EXPECT_FALSE(grid->Editing);
    editor = edNormal;
    grid->AddCheckBox(2, 1, false);
    Go(2, 1);
    Open();
    EXPECT_FALSE(grid->Editing);
}

TEST_F(GridEditFixture, PasteIntoANumericEditorTakesOnlyNumbers)
{
    editor = edNumeric;
    Go(1, 1);
    Open();
    Clipboard()->SetAsText("123\r\n");
    grid->GetInplaceEditor()->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(grid->GetInplaceEditor()->Text(), "123");
    // a text that is no number does not go in at all
    Clipboard()->SetAsText("abc");
    grid->GetInplaceEditor()->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(grid->GetInplaceEditor()->Text(), "123");
    // one of the characters of a number goes in as pasted, and the edit's end refuses a number
    // that is none of the field's, saying why
    Clipboard()->SetAsText("1.5");
    grid->GetInplaceEditor()->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(grid->GetInplaceEditor()->Text(), "1231.5");
    Key(Qt::Key_Return);
    EXPECT_TRUE(grid->Editing);
    EXPECT_NE(grid->GetInplaceEditor()->Balloon().Text.find("takes whole numbers only"), std::string::npos);
    Key(Qt::Key_End); // (the refused text is selected, to be typed over)
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Backspace);
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), "123");
}

TEST_F(GridEditFixture, LookupCompletesTypedTextFromTheItems)
{
    grid->Lookup = true;
    grid->LookupItems()->Add("Apple");
    grid->LookupItems()->Add("Apricot");
    Go(1, 1);
    Type("Ap");
    auto* edit = grid->GetInplaceEditor();
    EXPECT_EQ(edit->Text(), "Apple");
    EXPECT_EQ(edit->SelStart(), 2);
    EXPECT_EQ(edit->SelLength(), 3);
}

// With CursorWalkEditor the caret walks out of the text into another cell: Left from the start
// of the text, Right from its end; anywhere else the arrows move the caret only. The text stays.
TEST_F(GridEditFixture, TheCaretWalksOutOfTheTextOnlyAtItsEnds)
{
    grid->Navigation()->CursorWalkEditor = true;
    struct Case {
        Qt::Key key;
        int caret; // where the caret stands in "abc"
        bool walks;
    } cases[] = {{Qt::Key_Right, 3, true}, {Qt::Key_Left, 0, true}, {Qt::Key_Right, 1, false}, {Qt::Key_Left, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.key)) + " at " + std::to_string(c.caret));
        grid->SetCells(2, 1, "abc");
        Go(2, 1);
        Open();
        ASSERT_TRUE(grid->Editing);
        grid->GetInplaceEditor()->SetSelStart(c.caret);
        grid->GetInplaceEditor()->SetSelLength(0);
        Key(c.key);
        EXPECT_EQ(grid->Col() != 2, c.walks);
        EXPECT_EQ(grid->Cells(2, 1), "abc");
        grid->HideInplaceEditor();
        grid->SetFocus();
        Pump();
    }
}

// A cell longer than the editor can show opens no editor, by F2 or by a double click: the
// person is told the cell's size and that it cannot be edited in place (not a bare out-of-memory
// message), the editor stays closed and the cell keeps its text, on every attempt.
TEST_F(GridEditFixture, ACellTooLongToEditInPlaceSaysSoAndKeepsItsText)
{
    const String big(70000, 'x');
    grid->SetCells(2, 1, big);
    std::vector<std::string> said;
    const TExceptionEvent savedHandler = Application->OnException;
    Application->OnException = [&](TObject*, Exception* e) { said.push_back(e->Message()); };
    for (bool byDoubleClick : {false, true})
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(std::string(byDoubleClick ? "double click" : "F2") + " attempt " + std::to_string(attempt));
            said.clear();
            Go(2, 1);
            if (byDoubleClick) {
                const TRect r = grid->CellRect(2, 1);
                DoubleClick(grid->Host(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
                Pump();
            } else {
                Open();
            }
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find("70,000 bytes"), std::string::npos) << said[0];
            EXPECT_NE(said[0].find("cannot be edited in place"), std::string::npos) << said[0];
            EXPECT_FALSE(grid->Editing);
            EXPECT_FALSE(grid->GetInplaceEditor() && grid->GetInplaceEditor()->Visible());
            EXPECT_TRUE(grid->Cells(2, 1) == big);
            EXPECT_EQ(grid->Col(), 2);
        }
    Application->OnException = savedHandler;
    said.clear();
    // a cell of a few words still opens and takes what is typed
    grid->SetCells(3, 1, "short");
    Go(3, 1);
    Open();
    EXPECT_TRUE(grid->Editing);
    EXPECT_TRUE(said.empty());
}
