// Rich-text cells: drawn formatted, edited in the rich-text editor with real keys, turned into
// plain text for the clipboard and measured by the auto-size.
#include "components/grid/tests/GridEditorsFixture.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusRichEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include <cstdlib>

namespace {

// Sets cells to rich text and checks what the grid makes of them: pixels, editor contents,
// exported text and measured sizes. Rtf wraps a body in a small document and PlainOf turns a
// stored value back into plain text, so expectations need not spell out the whole markup. The
// editing tests share one order: fill the cell, choose edRichEdit, Go to the cell, Open, then send
// keys. Tab offers the value to OnCellValidate and stores it if accepted, Escape drops it, and the
// events log keeps the order of the notices.
const char kTwoParagraphs[] =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0 DejaVu Sans;}}\f0\fs18 Plain \b Bold\b0\par Second line\par})";

// The body goes in unescaped, so callers can pass control words as well as text. The closing \par
// adds no line to the plain text: Rtf("start") reads back as "start".
String Rtf(const String& body)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 " + body + "\\par}";
}

// Dark pixels of the grid's image inside a cell.
int DarkPixels(const QImage& shot, const TRect& r)
{
    int dark = 0;
    // Right and Bottom are exclusive, so two areas that meet at one coordinate never count a pixel
    // twice.
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (qGray(shot.pixel(x, y)) < 110)
                ++dark;
    return dark;
}

String PlainOf(TPlusStringGrid* grid, const String& rtf) { return grid->RichTextToPlainText(rtf); }

} // namespace

TEST_F(GridEditFixture, RichEditBelongsToAStringGrid)
{
    // A form is no string grid, so the constructor has to throw instead of leaving an editor
    // without a grid.
    EXPECT_THROW({ TPlusRichEdit wrongOwner(&form); }, EInvalidCast);
    TPlusRichEdit* renderer = grid->GetRichEditRenderer();
    // The renderer is created once and handed out again. It is a different object from the editor,
    // so drawing a cell does not disturb one being edited.
    EXPECT_EQ(grid->GetRichEditRenderer(), renderer);
    EXPECT_EQ(renderer->Grid(), grid);
    EXPECT_FALSE(renderer->Visible());
    EXPECT_EQ(renderer->Width(), 0);
    EXPECT_TRUE(renderer->Transparent());
    EXPECT_NE(grid->GetRichEditEditor(), renderer);
}

TEST_F(GridEditFixture, RichCellsDrawTheirFormattedText)
{
    grid->SetDefaultColWidth(120);
    grid->SetCells(1, 1, Rtf("WWWW"));
    grid->SetCells(2, 1, Rtf("\\b WWWW\\b0"));
    grid->SetCells(1, 2, kTwoParagraphs);
    grid->SetCells(2, 2, Rtf("\\cf1 red")); // a colour index with no table: automatic colour
    // Two lines of \fs18 text, 9 points each, need room below one another for the check of the two
    // halves.
    grid->SetRowHeights(2, 40);
    Go(1, 4); // the focus rectangle stays out of the cells compared
    grid->Invalidate();
    Pump();
    const QImage shot = grid->Host()->grab().toImage();
    if (const char* dir = std::getenv("QUELM_SHOTS"))
        shot.save(QString::fromUtf8(dir) + "/grid_rich_cells.png");
    const int plain = DarkPixels(shot, grid->CellRect(1, 1));
    const int bold = DarkPixels(shot, grid->CellRect(2, 1));
    EXPECT_GT(plain, 20);
    // Integer arithmetic: with 100 dark pixels in the plain cell, the bold one needs more than
    // 125.
    EXPECT_GT(bold, plain * 5 / 4); // the bold run is drawn bold
    // the second paragraph is drawn on a line of its own, below the first
    const TRect two = grid->CellRect(1, 2);
    const int mid = two.Top + (two.Bottom - two.Top) / 2;
    EXPECT_GT(DarkPixels(shot, TRect(two.Left, two.Top, two.Right, mid)), 10);
    EXPECT_GT(DarkPixels(shot, TRect(two.Left, mid, two.Right, two.Bottom)), 10);
    // the raw rich text never shows
    EXPECT_EQ(DarkPixels(shot, grid->CellRect(1, 3)), 0);
}

TEST_F(GridEditFixture, RichTextEditorEditsTheCellWithRealKeys)
{
    grid->OnEditingDone = [this](TObject*) { Log("editing done"); };
    std::vector<std::string> shown;
    // The value arrives as rich text, and logging its plain form keeps the expected events free of
    // markup.
    grid->OnCellValidate = [&](TObject*, int, int, String& v, bool&) { Log("validate " + PlainOf(grid, v)); };
    grid->SetColWidths(1, 160);
    grid->SetCells(1, 1, Rtf("start"));
    editor = edRichEdit;
    Go(1, 1);
    Open();
    ASSERT_TRUE(grid->Editing);
    TPlusRichEdit* edit = grid->GetRichEditEditor();
    ASSERT_TRUE(edit->Visible());
    // Text() gives the plain text although the cell holds a whole rich-text document.
    EXPECT_EQ(edit->Text(), "start");
    EXPECT_EQ(edit->BorderStyle(), bsNone);
    RECT fr{};
    edit->Perform(EM_GETRECT, 0, LPARAM(&fr));
    EXPECT_EQ(fr.left, 2);
    // The caret goes behind "start" first, so that the typed text is appended.
    Key(Qt::Key_End);
    Type(" and");
    // Ctrl+B changes the format for what is typed next. The text already there stays as it is.
    Key(Qt::Key_B, Qt::ControlModifier);
    Type(" bold");
    if (const char* dir = std::getenv("QUELM_SHOTS"))
        form.Host()->grab().toImage().save(QString::fromUtf8(dir) + "/grid_rich_editor.png");
    Key(Qt::Key_Tab);
    EXPECT_FALSE(grid->Editing);
    EXPECT_FALSE(edit->Visible());
    const String stored = grid->Cells(1, 1);
    // rfind with position 0 tests for a prefix: it gives 0 when the text starts with the header
    // and npos otherwise.
    EXPECT_EQ(stored.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(PlainOf(grid, stored), "start and bold");
    // Two blanks on purpose: the first ends the control word \b, the second is the blank typed
    // before "bold".
    EXPECT_NE(stored.find("\\b  bold"), String::npos) << stored;
    // Validation comes before the end of editing, and only once for the whole edit, not once per
    // key.
    EXPECT_EQ(events, (std::vector<std::string>{"validate start and bold", "editing done", "done 1,1"}));
}

// Rich text holds any character: typed letters beyond the code page go into the cell as Unicode
// escapes and come back into the editor when it opens again.
TEST_F(GridEditFixture, RichTextEditorKeepsLettersBeyondTheCodePage)
{
    grid->SetColWidths(1, 160);
    // A plain cell in the rich-text editor; \xF6 is the single code-page byte of the letter ö.
    grid->SetCells(1, 1, "K\xF6ln");
    editor = edRichEdit;
    Go(1, 1);
    Open();
    TPlusRichEdit* edit = grid->GetRichEditEditor();
    Key(Qt::Key_End);
    TypeUnicode(QStringLiteral(u" \u0141\u00f3d\u017a \u00b5g/l"));
    EXPECT_EQ(edit->Document()->toPlainText(), QStringLiteral(u"K\u00f6ln \u0141\u00f3d\u017a \u00b5g/l"));
    Key(Qt::Key_Tab);
    ASSERT_FALSE(grid->Editing);
    const String stored = grid->Cells(1, 1);
    // Letters of the code page are written as hex bytes, ó as \'f3. The others become decimal
    // Unicode escapes: U+0141 is 321 and U+017A is 378, each followed by "?" for readers that do
    // not know the escape.
    EXPECT_NE(stored.find("K\\'f6ln \\u321?\\'f3d\\u378? \\'b5g/l"), String::npos) << stored;
    Go(1, 1);
    Open();
    // The pointer fetched at the first opening still reaches the editor, as the grid uses the same
    // object again.
    EXPECT_EQ(edit->Document()->toPlainText(), QStringLiteral(u"K\u00f6ln \u0141\u00f3d\u017a \u00b5g/l"));
}

TEST_F(GridEditFixture, RichTextEditorEscapeAndUnchangedLeaveTheCellAsItWas)
{
    // With no font table in it, this text would come back different if the editor wrote it anew,
    // so the equality below shows that the cell was not touched.
    const String original = "{\\rtf1 kept {\\b exactly}\\par}";
    grid->SetCells(1, 1, original);
    grid->SetCells(1, 2, "plain text");
    editor = edRichEdit;
    Go(1, 1);
    Open();
    Type("zz");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(grid->Editing);
    EXPECT_EQ(grid->Cells(1, 1), original);
    // opened and closed without a change: a plain cell stays plain
    Go(1, 2);
    Open();
    ASSERT_TRUE(grid->Editing);
    EXPECT_EQ(grid->GetRichEditEditor()->Text(), "plain text");
    grid->HideInplaceEditor();
    EXPECT_EQ(grid->Cells(1, 2), "plain text");
    for (const std::string& e : events)
        EXPECT_EQ(e.rfind("validate", 0), std::string::npos) << e; // nothing was offered for validation
}

TEST_F(GridEditFixture, RichTextEditorRefusedValueStaysOpen)
{
    grid->OnCellValidate = [&](TObject*, int, int, String& v, bool& valid) {
        Log("validate " + PlainOf(grid, v));
        // The typed text makes "okbad", which contains "bad", so the value is refused. The cell
        // then keeps "ok", and Tab does not move to the next column.
        valid = PlainOf(grid, v).find("bad") == String::npos;
    };
    grid->SetCells(1, 1, Rtf("ok"));
    editor = edRichEdit;
    Go(1, 1);
    Open();
    Key(Qt::Key_End);
    Type("bad");
    Key(Qt::Key_Tab);
    EXPECT_TRUE(grid->Editing);
    EXPECT_TRUE(grid->GetRichEditEditor()->Visible());
    EXPECT_EQ(PlainOf(grid, grid->Cells(1, 1)), "ok");
    EXPECT_EQ(grid->Col(), 1);
}

TEST_F(GridEditFixture, RichTextEditorArrowsLeaveUnlessTheCellsAreMultiLine)
{
    // Down leaves a single-line cell for row 2 and ends the edit. With multi-line cells it moves
    // the caret from "one" to "two", so the row stays 1 and the editor open.
    struct Case {
        bool multiLine;
        int rowAfter;
        bool editing;
    } cases[] = {{false, 2, false}, {true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiLine);
        grid->Multilinecells = c.multiLine;
        grid->WordWrap = false;
        grid->SetCells(1, 1, Rtf("one\\par two"));
        editor = edRichEdit;
        Go(1, 1);
        Open();
        ASSERT_TRUE(grid->Editing);
        Key(Qt::Key_Down);
        EXPECT_EQ(grid->Row(), c.rowAfter);
        EXPECT_EQ(grid->Editing, c.editing);
        // The multi-line case ends with its editor still open, so each pass closes it and gives
        // the focus back to the grid.
        grid->HideInplaceEditor();
        grid->SetFocus();
        Pump();
    }
}

TEST_F(GridEditFixture, RichTextEditorGrowsTheRowWhileTypingButNotPastTheGrid)
{
    std::vector<int> resized;
    grid->OnEndRowSize = [&](TObject*, int row) { resized.push_back(row); };
    grid->SizeWhileTyping()->Height = true;
    grid->SetCells(1, 1, Rtf("a"));
    editor = edRichEdit;
    Go(1, 1);
    const int before = grid->RowHeights(1);
    Open();
    Key(Qt::Key_End);
    // Return starts a new line here instead of ending the edit, so the cell grows from one line to
    // four.
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Return);
        Type("x");
    }
    EXPECT_GT(grid->RowHeights(1), before);
    ASSERT_FALSE(resized.empty());
    EXPECT_EQ(resized.back(), 1);
    // many more lines: the row stops where the grid ends
    for (int i = 0; i < 30; ++i)
        Key(Qt::Key_Return);
    const TRect cell = grid->CellRect(1, 1);
    // Compares the row's stored height, added to the cell's top, with the height of the grid.
    EXPECT_LE(cell.Top + grid->RowHeights(1), grid->Height());
    grid->HideInplaceEditor();
}

TEST_F(GridEditFixture, RichCellsExportTheirPlainText)
{
    // Of the two blanks after \b0 the first belongs to the control word, so the plain text has a
    // single one: "one two".
    grid->SetCells(1, 1, Rtf("\\b one\\b0  two"));
    grid->SetCells(2, 1, "beside");
    grid->SetCells(1, 2, kTwoParagraphs);
    grid->SetSelection(TGridRect{1, 1, 2, 1});
    EXPECT_EQ(grid->SelectionAsText(), "one two\tbeside");
    grid->CopySelectionToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "one two\tbeside");
    String exported;
    grid->SaveCellText(1, 2, exported);
    // A \par between paragraphs becomes CR LF, while the last one leaves no line break at the end.
    EXPECT_EQ(exported, "Plain Bold\r\nSecond line");
    // With this option on, SaveCellText gives the rich text with its header. It stays on for the
    // copy below, which still puts plain text on the clipboard.
    grid->ExportRTFLineBreaksOnly = true;
    grid->SaveCellText(1, 2, exported);
    EXPECT_EQ(exported.rfind("{\\rtf1", 0), 0u);
    // letters beyond the code page, kept as Unicode escapes, reach the clipboard whole (the text
    // quoted for its line break)
    grid->SetCells(1, 3, Rtf("\\u321?\\'f3d\\u378? \\'b5g/l\\par \\'b0C"));
    grid->SetSelection(TGridRect{1, 3, 1, 3});
    grid->CopySelectionToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(u"\"\u0141\u00f3d\u017a \u00b5g/l\r\n\u00b0C\""));
}

TEST_F(GridEditFixture, AutoSizeMeasuresRichCellsAsFormatted)
{
    grid->WordWrap = false;
    grid->SetCells(1, 1, Rtf("short"));
    grid->SetCells(1, 2, Rtf("a much longer line of rich text"));
    grid->SetCells(1, 3, Rtf("one\\par two\\par three"));
    // The later \fs48 overrides the \fs20 from Rtf: 24 points against 10, or 2.4 times the size,
    // hence the factor of 2 below.
    grid->SetCells(2, 1, Rtf("\\fs48 big"));
    const TPoint shortSize = grid->CellTextExtent(1, 1);
    const TPoint longSize = grid->CellTextExtent(1, 2);
    const TPoint threeLines = grid->CellTextExtent(1, 3);
    const TPoint big = grid->CellTextExtent(2, 1);
    EXPECT_GT(shortSize.X, 10);
    EXPECT_GT(longSize.X, shortSize.X * 3);
    EXPECT_EQ(longSize.Y, shortSize.Y);
    // Three lines have to exceed two and a half: at 16 pixels a line, 48 passes the limit of 40
    // and two lines, 32, would not.
    EXPECT_GT(threeLines.Y, shortSize.Y * 5 / 2);
    EXPECT_GT(big.Y, shortSize.Y * 2);
    grid->AutoSizeColumn(1, false);
    // The column must hold its widest cell, the long line in row 2; it may be wider.
    EXPECT_GE(grid->ColWidths(1), longSize.X);
}
