#include "components/grid/PlusGrid.h"
#include "components/grid/CellText.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <utility>

namespace {

struct SizeFixture {
    SizeFixture()
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(3);
        grid->SetRowCount(4);
        grid->SetFixedRows(1);
        grid->SetFixedCols(0);
    }
    int Width(const String& text, bool fixedFont = false)
    {
        TBitmap b;
        b.SetSize(1, 1);
        b.Canvas()->Font->Assign(fixedFont ? grid->FixedFont() : grid->Font());
        return b.Canvas()->TextWidth(text);
    }
    TForm form{nullptr};
    TPlusStringGrid* grid;
};

TEST(AutoSize, ColumnTakesItsWidestTextPlusMarginsAndLines)
{
    SizeFixture f;
    f.grid->SetCells(1, 1, "short");
    f.grid->SetCells(1, 2, "a rather longer text");
    f.grid->AutoSizeColumn(1, false);
    const int expected = f.Width("a rather longer text") + 4 + 4; // 2 x XYOffset.X + 2 x (line + 1)
    EXPECT_EQ(f.grid->ColWidths(1), expected);
    f.grid->SetAutoSize(true); // every normal column, 10 pixels more
    EXPECT_EQ(f.grid->ColWidths(1), expected + 10);
    // grow only: a wider column stays
    f.grid->SetColWidths(1, 500);
    f.grid->AutoSizeColumn(1, true);
    EXPECT_EQ(f.grid->ColWidths(1), 500);
    // limits: an empty column is not narrower than the minimum
    f.grid->MinColumnWidth = 10;
    f.grid->AutoSizeColumn(2, false);
    EXPECT_EQ(f.grid->ColWidths(2), 10);
}

// A cell's text is measured as far as a column can show it: a line of 20 MB counts as its first
// 4096 bytes, and a text of many lines as its first 4096 of them, whatever its length (the whole
// text was measured, in copies of itself: a field of 100 MB ended the demo).
TEST(AutoSize, AHugeCellIsMeasuredAsFarAsItCanShow)
{
    SizeFixture f;
    const String line(20'000'000, 'x');
    f.grid->SetCells(1, 1, line);
    f.grid->AutoSizeColumn(1, false);
    EXPECT_EQ(f.grid->ColWidths(1), f.Width(String(4096, 'x')) + 8);
    // the drawn part of the same text: its first lines, each cut
    String lines;
    for (int i = 0; i < 5000; ++i)
        lines += (i ? "\r\n" : "") + String(i == 3 ? 6000 : 10, char('a' + i % 26));
    const String shown = ShownTextPart(lines, 4096, 1024);
    EXPECT_EQ(CountTextLines(shown, true), 1024);
    EXPECT_EQ(shown.substr(0, 10), String(10, 'a'));
    EXPECT_EQ(shown.find(String(4097, 'd')), String::npos);
    EXPECT_NE(shown.find(String(4096, 'd')), String::npos);
    EXPECT_EQ(ShownTextPart("short", 4096, 1024), "short");
}

// Without a display-text hook a long cell is measured and drawn from the part of it that can show,
// read in place (the whole text was copied at each measuring and drawing); the judge is the path
// a hook takes, which gets the whole text: a hook that changes nothing must measure and draw the
// same, over long texts of one line, of many lines, with line breaks in a one-line grid, and a
// long text whose mark-up lies past what shows. A hook that changes the text still rules.
TEST(AutoSize, ALongCellReadInPlaceMeasuresAndDrawsAsTheHooksWholeText)
{
    String words, manyLines;
    while (words.size() < 300'000)
        words += "lorem ipsum dolor ";
    for (int i = 0; i < 5000; ++i)
        manyLines += (i ? "\r\n" : "") + String(i == 3 ? 6000 : 10 + i % 50, char('a' + i % 26));
    const String breaksPastTheLine = String(5000, 'w') + "\r\n" + String(100, 'v');
    const String markupFarOn = words.substr(0, 20'000) + "<B>bold</B>";
    for (const bool multiline : {false, true}) {
        for (const String* text :
             {&std::as_const(words), &std::as_const(manyLines), &breaksPastTheLine, &markupFarOn}) {
            SCOPED_TRACE(std::to_string(text->size()) + (multiline ? " multiline" : ""));
            SizeFixture f;
            f.form.SetBounds(0, 0, 400, 300);
            f.grid->SetBounds(0, 0, 400, 300);
            f.grid->Multilinecells = multiline;
            f.grid->EnableHTML = true;
            f.grid->SetCells(1, 1, *text);
            f.grid->SetCells(1, 2, "short");
            f.form.Show();
            auto measure = [&] {
                TPoint plain, wrapped;
                f.grid->MeasureCellText(1, 1, plain, false, false, 1);
                f.grid->MeasureCellText(1, 1, wrapped, false, true, 1);
                return std::pair{plain, wrapped};
            };
            auto picture = [&] {
                f.grid->Repaint();
                return f.grid->Host()->grab().toImage();
            };
            const auto inPlace = measure();
            const QImage drawnInPlace = picture();
            f.grid->OnGetDisplText = [](TObject*, int, int, String&) {};
            const auto whole = measure();
            EXPECT_EQ(inPlace.first, whole.first);
            EXPECT_EQ(inPlace.second, whole.second);
            EXPECT_TRUE(drawnInPlace == picture());
            f.grid->OnGetDisplText = [](TObject*, int col, int row, String& value) {
                if (col == 1 && row == 1)
                    value = "hooked";
            };
            TPoint hooked;
            f.grid->MeasureCellText(1, 1, hooked, false, false, 1);
            EXPECT_EQ(hooked.X, f.Width("hooked"));
        }
    }
}

// A plain cell's extent is its widest line's width and its lines' heights as a canvas in the
// grid's font measures them (the height of "gh" a line), with cells of several lines or not, in
// the grid's font and in a larger one: one line, several, none, a line break last.
TEST(AutoSize, ACellsExtentIsItsLinesAsTheCanvasMeasuresThem)
{
    const String texts[] = {"short", "", "two\r\nlines here", "three\r\n\r\nlines", "last\r\n", "Søren Björk 65"};
    for (const int size : {0, 14})
        for (const bool multiline : {false, true})
            for (const String& text : texts) {
                SCOPED_TRACE(text + (multiline ? ", several lines" : "") + ", size " + std::to_string(size));
                SizeFixture f;
                if (size)
                    f.grid->Font()->SetSize(size);
                f.grid->Multilinecells = multiline;
                f.grid->SetCells(1, 1, text);
                TBitmap b;
                b.SetSize(1, 1);
                b.Canvas()->Font->Assign(f.grid->Font());
                int width = 0, lines = 0;
                size_t at = 0;
                do {
                    const size_t cr = multiline ? text.find('\r', at) : String::npos;
                    width = std::max(width, b.Canvas()->TextWidth(text.substr(at, cr == String::npos ? String::npos : cr - at)));
                    ++lines;
                    at = cr == String::npos ? text.size() : cr + 2;
                } while (at < text.size());
                const TPoint extent = f.grid->CellTextExtent(1, 1);
                EXPECT_EQ(extent.X, width);
                EXPECT_EQ(extent.Y, lines * b.Canvas()->TextHeight("gh"));
            }
}

TEST(AutoSize, RowsMeasuredAndSortHeaderRoom)
{
    SizeFixture f;
    f.grid->SetCells(0, 0, "Header text here");
    f.grid->SetCells(0, 1, "x");
    f.grid->ColumnSize()->Rows = arNormal;
    f.grid->AutoSizeColumn(0, false);
    EXPECT_EQ(f.grid->ColWidths(0), f.Width("x") + 8);
    f.grid->ColumnSize()->Rows = arFixed;
    f.grid->SortSettings()->Show = true;
    f.grid->SortSettings()->Column = 0;
    f.grid->AutoSizeColumn(0, false);
    EXPECT_EQ(f.grid->ColWidths(0), f.Width("Header text here", true) + 8 + 10);
    f.grid->Multilinecells = true;
    f.grid->SetCells(1, 2, "one\r\ntwo\r\nthree");
    f.grid->AutoSizeRow(2, false);
    EXPECT_GT(f.grid->RowHeights(2), 3 * 12);
    f.grid->AddCheckBox(2, 3, true);
    f.grid->AutoSizeRow(3, false);
    EXPECT_GE(f.grid->RowHeights(3), f.grid->DefaultRowHeight());
}

TEST(AutoSize, RotatedTextPlacement)
{
    // a 90 degree text of 40 x 10 pixels: box 10 wide, 40 high; the output starts at its bottom
    TRect r(0, 0, 100, 100);
    PlaceRectForAngle(r, taLeftJustify, vtaTop, 0, 40, 10, 0, 90);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 40);
    TRect c(0, 0, 100, 100);
    PlaceRectForAngle(c, taCenter, vtaCenter, 0, 40, 10, 0, 90);
    EXPECT_EQ(c.Left, 45);
    EXPECT_EQ(c.Top, 30 + 40);
}

} // namespace
