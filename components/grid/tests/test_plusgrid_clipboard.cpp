/*
 * Checks how the string grid copies, cuts, pastes and measures cells as clipboard text with TABs
 * and line breaks, and in its own cell format. A test sets up a small grid through ClipFixture,
 * fills and selects cells, and then compares the clipboard text or the cells after a paste. The
 * clipboard is shared by the whole process and keeps its content between tests, so a test that
 * reads or pastes from it first puts its own content there. Pasting and cutting need goEditing,
 * which the fixture leaves to the test.
 */
#include "components/grid/PlusGrid.h"

#include "components/grid/CellText.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// The grid is created with the form as its owner and parent, and the tests never delete it. Fixed
// rows and columns are set to 0, so (0, 0) is an ordinary cell; a test that wants a header row
// sets one itself.
struct ClipFixture {
    ClipFixture(int cols, int rows)
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetFixedRows(0);
        grid->SetFixedCols(0);
    }
    // The outer list holds rows and the inner one columns, while SetCells takes the column first.
    // Cells beyond a short list keep what they held, and the grid is not enlarged here.
    void Fill(const std::vector<std::vector<const char*>>& rows)
    {
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                grid->SetCells(int(c), int(r), rows[r][c]);
    }
    // Right and bottom belong to the selection: Select(0, 0, 1, 0) takes two cells.
    void Select(int l, int t, int r, int b)
    {
        TGridRect s;
        s.Left = l;
        s.Top = t;
        s.Right = r;
        s.Bottom = b;
        grid->SetSelection(s);
    }
    TForm form{nullptr};
    TPlusStringGrid* grid;
};

TEST(Clipboard, CopiedTextOfSelectionsAndTheWholeGrid)
{
    ClipFixture f(3, 3);
    f.grid->SetFixedRows(1);
    f.Fill({{"Run", "A", "B"}, {"1", "x", "y"}, {"2", "abc", "z"}});
    const struct {
        int l, t, r, b;
        const char* text;
    } cases[] = {
        {1, 2, 1, 2, "abc"},                  // one cell: no TAB, no line break
        {1, 1, 2, 2, "x\ty\r\nabc\tz\r\n"},   // two rows: each ends with CR LF
        {0, 1, 2, 1, "1\tx\ty"},              // one row: no line break
    };
    for (const auto& c : cases) {
        f.Select(c.l, c.t, c.r, c.b);
        f.grid->CopySelectionToClipboard();
        EXPECT_EQ(Clipboard()->AsText(), c.text);
        // The grid remembers the top left cell of the block it copied.
        EXPECT_EQ(f.grid->ClipboardOrigin, TPoint(c.l, c.t));
    }
    f.grid->CopyWholeGridToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "Run\tA\tB\r\n1\tx\ty\r\n2\tabc\tz\r\n");
    EXPECT_TRUE(f.grid->LastCopyWasCopy);
    // Without the fixed cells, the header row "Run", "A", "B" drops out of the copied text.
    f.grid->SaveFixedCells = false;
    f.grid->CopyWholeGridToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "1\tx\ty\r\n2\tabc\tz\r\n");
}

TEST(Clipboard, CellValuesAreQuotedDecodedAndStrippedAsCopied)
{
    ClipFixture f(2, 1);
    f.grid->SetCells(0, 0, "x\r\ny");
    f.grid->SetCells(1, 0, "<B>bold</B> words");
    f.Select(0, 0, 1, 0);
    f.grid->CopySelectionToClipboard();
    // Only the cell with a line break is put in quotes; the tags are copied as they stand until
    // the option below is turned off.
    EXPECT_EQ(Clipboard()->AsText(), "\"x\r\ny\"\t<B>bold</B> words");
    f.grid->Navigation()->CopyHTMLTagsToClipboard = false;
    f.grid->SetCells(0, 0, EncodeWideCellText(u"w\u00e9!"));
    f.grid->CopySelectionToClipboard();
    // The "!" also ends the hex escape: a letter from a to f in its place would be read as part of
    // the number.
    EXPECT_EQ(Clipboard()->AsText(), "w\xe9!\tbold words");
}

TEST(Clipboard, DisjunctRowSelectionCopiesOnlyTheSelectedRows)
{
    ClipFixture f(2, 4);
    f.grid->SetFixedRows(1);
    f.Fill({{"h1", "h2"}, {"a", "b"}, {"c", "d"}, {"e", "f"}});
    f.grid->MouseActions()->SetDisjunctRowSelect(true);
    f.grid->SetRowSelected(1, true);
    f.grid->SetRowSelected(3, true);
    f.grid->CopySelectionToClipboard();
    // Row 2 lies between the selected rows and leaves no trace, not even an empty line.
    EXPECT_EQ(Clipboard()->AsText(), "a\tb\r\ne\tf\r\n");
}

TEST(Clipboard, PasteWritesFieldsGrowsAndCounts)
{
    ClipFixture f(2, 3);
    f.grid->SetOptions(f.grid->Options() << goEditing);
    int rows = 0, cols = 0;
    // The text has two rows of two fields, and the paste starts at column 1, so it needs columns 1
    // and 2 in a grid that has only 0 and 1.
    const int n = f.grid->PasteTextAtCell(1, 1, rows, cols, "a\tb\r\nc\td\r\n");
    EXPECT_EQ(n, 5); // the empty field after the final line break counts
    EXPECT_EQ(f.grid->ColCount(), 3);
    EXPECT_EQ(f.grid->Cells(1, 1), "a");
    EXPECT_EQ(f.grid->Cells(2, 1), "b");
    EXPECT_EQ(f.grid->Cells(1, 2), "c");
    EXPECT_EQ(f.grid->Cells(2, 2), "d");
    // Rows 1 and 2 take the text. The empty field after the last line break is counted but adds no
    // fourth row.
    EXPECT_EQ(f.grid->RowCount(), 3);
    // a quoted field loses its enclosing quotes; one without its closing quote is taken as it stands
    f.grid->PasteTextAtCell(0, 0, rows, cols, "\"x\ny\"\t\"q\"");
    EXPECT_EQ(f.grid->Cells(0, 0), "x\ny");
    EXPECT_EQ(f.grid->Cells(1, 0), "q");
    // In the second field the quote after q is followed by r, so it doesn't close the field and
    // both quotes stay.
    f.grid->PasteTextAtCell(0, 0, rows, cols, "\"x\t\"q\"r");
    EXPECT_EQ(f.grid->Cells(0, 0), "\"x");
    EXPECT_EQ(f.grid->Cells(1, 0), "\"q\"r");
}

// A block whose cells hold a TAB, a line break or a double quote is copied as spreadsheets read
// it (such a cell quoted, its quotes doubled), and the grid's own paste gives the same cells back.
TEST(Clipboard, CopiedBlockWithTabsLineBreaksAndQuotesPastesBackAsTheSameTable)
{
    // The cells cover a TAB, quotes within and around a text, a line break in the middle and at
    // the end, an empty cell, a lone quote, and wide text that also needs quoting.
    const String cells[3][3] = {
        {"a\tb", "say \"hi\"", "\"quoted\""},
        {"line 1\r\nline 2", "plain", ""},
        {EncodeWideCellText(u"\u0141\u00f3d\u017a\t\"x\""), "\"", "end\r\n"},
    };
    ClipFixture f(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            f.grid->SetCells(c, r, cells[r][c]);
    f.Select(0, 0, 2, 2);
    f.grid->CopySelectionToClipboard();
    const String copied = Clipboard()->AsText();
    // QUELM_GRID_COPIED_TEXT names a file that gets the copied text (UTF-8), to read it elsewhere
    if (const char* file = std::getenv("QUELM_GRID_COPIED_TEXT")) {
        std::ofstream out(file, std::ios::binary);
        out << QGuiApplication::clipboard()->text().toStdString();
    }
    // The first two rows spelled out: say "hi" is enclosed in quotes and its own are doubled,
    // while the plain and the empty cell get none. The third row, with the wide text, is left to
    // the paste below.
    const String head = "\"a\tb\"\t\"say \"\"hi\"\"\"\t\"\"\"quoted\"\"\"\r\n\"line 1\r\nline 2\"\tplain\t\r\n";
    EXPECT_EQ(copied.substr(0, head.size()), head);
    ClipFixture g(3, 3);
    g.grid->SetOptions(g.grid->Options() << goEditing);
    int rows = 0, cols = 0;
    EXPECT_EQ(g.grid->PasteClipboardAtCell(0, 0, rows, cols), 10); // and the empty field after the last line break
    // GetRawCell is compared with what was put in, so the wide text must come back in the same
    // encoded form.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g.grid->GetRawCell(c, r), cells[r][c]) << c << "," << r;
    int mc = 0, mr = 0;
    g.grid->MeasureClipboardText(copied, mc, mr);
    // A TAB inside quotes separates nothing: counting each TAB in the first row would give 4
    // columns.
    EXPECT_EQ(mc, 3);
}

TEST(Clipboard, PasteIntoAReadOnlyGridChangesNothing)
{
    ClipFixture f(2, 2);
    int rows = 0, cols = 0;
    // goEditing is not set here, so the paste writes no cell and returns 0.
    EXPECT_EQ(f.grid->PasteTextAtCell(0, 0, rows, cols, "a"), 0);
    EXPECT_EQ(f.grid->Cells(0, 0), "");
}

TEST(Clipboard, CopyThenPasteThroughTheSystemClipboardAndTheCellFormat)
{
    ClipFixture f(3, 3);
    f.grid->SetOptions(f.grid->Options() << goEditing);
    f.Fill({{"1", "2"}, {"3", "4"}});
    f.Select(0, 0, 1, 1);
    // Set before the copy, so that the cells' own format is put on the clipboard beside the plain
    // text.
    f.grid->Navigation()->AllowFmtClipboard = true;
    f.grid->CopySelectionToClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat("TPlusStringGrid Cells")));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // The source cell is changed after the copy, so the "1" found below can only have come from
    // the clipboard.
    f.grid->SetCells(0, 0, "changed");
    int rows = 0, cols = 0;
    // with the cell format allowed, the stream is pasted (it carries the cell's text as copied)
    EXPECT_EQ(f.grid->PasteClipboardAtCell(1, 1, rows, cols), 4);
    EXPECT_EQ(f.grid->Cells(1, 1), "1");
    EXPECT_EQ(f.grid->Cells(2, 2), "4");
    // without it, the text
    f.grid->Navigation()->AllowFmtClipboard = false;
    Clipboard()->SetAsText("t");
    EXPECT_EQ(f.grid->PasteClipboardAtCell(0, 2, rows, cols), 1);
    EXPECT_EQ(f.grid->Cells(0, 2), "t");
}

// A number series whose next value lies past the range of a double ends there: no cell is given
// "inf", and the cells after it keep what they held.
TEST(Clipboard, SmartFillSeriesEndsAtTheRangeOfADouble)
{
    ClipFixture f(2, 6);
    f.grid->SetOptions(f.grid->Options() << goEditing);
    f.grid->Navigation()->AllowSmartClipboard = true;
    f.grid->FloatFormat = "%.3g";
    // The step is 0.3e308, so the third value would be 1.8e308, just above the largest double of
    // about 1.797e308.
    Clipboard()->SetAsText("1.2e308\r\n1.5e308\r\n");
    f.Select(0, 0, 0, 4);
    f.grid->PasteFromClipboard();
    std::vector<String> got;
    for (int r = 0; r < 5; ++r)
        got.push_back(f.grid->Cells(0, r));
    EXPECT_EQ(got, (std::vector<String>{"1.2e+308", "1.5e+308", "", "", ""}));
}

TEST(Clipboard, SmartFillContinuesSeriesAndRepeats)
{
    // Two values set the step: 1.5 and 2 go on by 0.5, and the pasted values get the same two
    // decimals. The dates go on by a month and not by days, as 31 days after 15/02/2003 would be
    // 18/03/2003. Texts have no step and repeat in turn.
    const struct {
        const char* name;
        const char* clip;
        std::vector<String> expected;
    } cases[] = {
        {"integers", "1\r\n2\r\n", {"1", "2", "3", "4", "5"}},
        {"floats", "1.5\r\n2\r\n", {"1.50", "2.00", "2.50", "3.00", "3.50"}},
        {"repeat", "x\r\ny\r\n", {"x", "y", "x", "y", "x"}},
        {"integers, no final line break", "1\r\n2", {"1", "2", "3", "4", "5"}},
        {"repeat, no final line break", "x\r\ny", {"x", "y", "x", "y", "x"}},
        {"one value and a line break", "v\r\n", {"v", "v", "v", "v", "v"}},
        {"months", "15/01/2003\r\n15/02/2003\r\n", {"15/01/2003", "15/02/2003", "15/03/2003", "15/04/2003", "15/05/2003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case, so no value of an earlier series can pass for a filled one.
        ClipFixture f(2, 6);
        f.grid->SetOptions(f.grid->Options() << goEditing);
        f.grid->Navigation()->AllowSmartClipboard = true;
        Clipboard()->SetAsText(c.clip);
        // Five rows are selected for at most two values, which is what makes the paste fill.
        f.Select(0, 0, 0, 4);
        f.grid->PasteFromClipboard();
        std::vector<String> got;
        for (int r = 0; r < 5; ++r)
            got.push_back(f.grid->Cells(0, r));
        EXPECT_EQ(got, c.expected);
    }
    ClipFixture f(3, 2);
    f.grid->SetOptions(f.grid->Options() << goEditing);
    f.grid->Navigation()->AllowSmartClipboard = true;
    // One value without a line break fills a block in both directions.
    Clipboard()->SetAsText("v");
    f.Select(0, 0, 2, 1);
    f.grid->PasteFromClipboard();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(f.grid->Cells(c, r), "v");
    // texts pasted into a row repeat along it, the cell under the row untouched
    for (const char* clip : {"x\ty\r\n", "x\ty"}) {
        SCOPED_TRACE(clip);
        ClipFixture row(6, 2);
        row.grid->SetOptions(row.grid->Options() << goEditing);
        row.grid->Navigation()->AllowSmartClipboard = true;
        Clipboard()->SetAsText(clip);
        // Five of the six columns are selected, so the last one must stay empty.
        row.Select(0, 0, 4, 0);
        row.grid->PasteFromClipboard();
        std::vector<String> got;
        for (int c = 0; c < 6; ++c)
            got.push_back(row.grid->Cells(c, 0));
        EXPECT_EQ(got, (std::vector<String>{"x", "y", "x", "y", "x", ""}));
        EXPECT_EQ(row.grid->Cells(0, 1), "");
    }
    // cells copied in the grid's own cell format repeat with the same period
    ClipFixture own(6, 2);
    own.grid->SetOptions(own.grid->Options() << goEditing);
    own.grid->Navigation()->AllowSmartClipboard = true;
    own.grid->Navigation()->AllowFmtClipboard = true;
    own.Fill({{"p", "q"}});
    own.Select(0, 0, 1, 0);
    own.grid->CopySelectionToClipboard();
    // The target is the row below the source and five cells wide, so the copied pair runs twice
    // and then starts again with "p".
    own.Select(0, 1, 4, 1);
    own.grid->PasteFromClipboard();
    std::vector<String> got;
    for (int c = 0; c < 5; ++c)
        got.push_back(own.grid->Cells(c, 1));
    EXPECT_EQ(got, (std::vector<String>{"p", "q", "p", "q", "p"}));
}

TEST(Clipboard, CutEmptiesTheSelectionAsOneChange)
{
    ClipFixture f(2, 2);
    f.grid->SetOptions(f.grid->Options() << goEditing);
    f.Fill({{"a", "b"}, {"c", "d"}});
    TRect reported;
    // The handler keeps only the last rectangle. If the cut reported cell by cell, that would be
    // (1, 0, 1, 0) and not the whole selection.
    f.grid->OnCellsChanged = [&](TObject*, const TRect& r) { reported = r; };
    f.Select(0, 0, 1, 0);
    f.grid->CutSelectionToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "a\tb");
    EXPECT_EQ(f.grid->Cells(0, 0), "");
    EXPECT_EQ(f.grid->Cells(1, 0), "");
    EXPECT_EQ(f.grid->Cells(0, 1), "c");
    EXPECT_EQ(reported, TRect(0, 0, 1, 0));
    // The flag tells a cut from a copy: it is true after the copy in the first test and false
    // here.
    EXPECT_FALSE(f.grid->LastCopyWasCopy);
}

TEST(Clipboard, MeasuredTextSize)
{
    ClipFixture f(1, 1);
    int cols = 0, rows = 0;
    f.grid->MeasureClipboardText("a\tb\tc\r\nd\r\n", cols, rows);
    EXPECT_EQ(cols, 3);
    // The row result is one less than the number of line breaks: two breaks give 1, and the empty
    // text below gives -1. Add one to get a row count.
    EXPECT_EQ(rows, 1);
    f.grid->MeasureClipboardText("", cols, rows);
    EXPECT_EQ(rows, -1);
}

} // namespace
