// A cell written through the API after the view changed shows its new text on the window: the
// grid keeps what it worked out about which cells are out of view between writes, and none of
// the changes below may leave that stale. Judged by the window's pixels (the offscreen screen's
// image of the form), not by anything the grid reckons about its view.
#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class RepaintAfterViewChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 560, 360);
        grid = new TPlusStringGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(0, 0, 420, 240);
        grid->SetColCount(8);
        grid->SetRowCount(40);
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                grid->SetCells(c, r, String(1, char('A' + c)) + IntToStr(r));
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Host()));
        grid->SetFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        QApplication::processEvents();
        form.reset();
    }

    // The form's pixels as the screen holds them (what was last painted, nothing painted anew).
    QImage Shown() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(form->Host()->winId()).toImage();
    }
    // The cell's rectangle on the form, inset off its lines.
    QRect OnForm(int col, int row) const
    {
        const TRect r = grid->CellRect(col, row);
        const QPoint at = grid->Host()->mapTo(form->Host(), QPoint(r.Left, r.Top));
        return QRect(at.x() + 2, at.y() + 2, r.Right - r.Left - 4, r.Bottom - r.Top - 4);
    }
    // Lets every paint pending go through.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Writes a few scrolled cells in view (its first, one in the middle and its last whole one)
    // and waits, up to a deadline, for each to show on the window: "" where all did.
    std::string WrittenCellsShow(const std::string& after)
    {
        Settle();
        const int firstRow = grid->TopRow(), firstCol = grid->LeftCol();
        // the last row and column wholly inside the client area
        int lastRow = firstRow, lastCol = firstCol;
        const int clientW = grid->ClientWidth(), clientH = grid->ClientHeight();
        for (int r = firstRow; r < grid->RowCount(); ++r) {
            const TRect rect = grid->CellRect(firstCol, r);
            if (rect.Bottom - rect.Top > 6 && rect.Bottom <= clientH)
                lastRow = r;
        }
        for (int c = firstCol; c < grid->ColCount(); ++c) {
            const TRect rect = grid->CellRect(c, firstRow);
            if (rect.Right - rect.Left > 6 && rect.Right <= clientW)
                lastCol = c;
        }
        const std::vector<std::pair<int, int>> cells{
            {firstCol, firstRow}, {(firstCol + lastCol) / 2, (firstRow + lastRow) / 2}, {lastCol, lastRow}};
        std::string faults;
        for (const auto& [col, row] : cells) {
            const QRect area = OnForm(col, row);
            if (area.width() < 4 || area.height() < 4)
                continue;
            const QImage before = Shown().copy(area);
            // (a text whose ink differs from any cell's before: wide letters, none of "A0".."H39")
            const String text = grid->Cells(col, row) == "WWWWWW" ? "ii" : "WWWWWW";
            grid->SetCells(col, row, text);
            QElapsedTimer clock;
            clock.start();
            bool shown = false;
            while (!shown && clock.elapsed() < 3000) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                shown = Shown().copy(area) != before;
            }
            if (!shown)
                faults += "after " + after + ": cell " + std::to_string(col) + "," + std::to_string(row) +
                          " written but not repainted; ";
        }
        return faults;
    }

    void Wheel(int delta)
    {
        const QPoint at(30, 40);
        QWheelEvent wheel(QPointF(at), QPointF(grid->Host()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->Host(), &wheel);
    }

    std::unique_ptr<TForm> form;
    TPlusStringGrid* grid = nullptr;
};

} // namespace

TEST_F(RepaintAfterViewChange, CellsWrittenAfterEachChangeOfTheViewShow)
{
    ASSERT_EQ(WrittenCellsShow("showing"), "");
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    TPlusStringGrid* g = grid;
    const std::vector<Change> changes{
        {"window grown", [&] { g->SetBounds(0, 0, 540, 340); }},
        {"window shrunk", [&] { g->SetBounds(0, 0, 300, 180); }},
        {"page down key", [&] { QTest::keyClick(g->Host(), Qt::Key_PageDown); }},
        {"down keys", [&] { for (int i = 0; i < 7; ++i) QTest::keyClick(g->Host(), Qt::Key_Down); }},
        {"right keys", [&] { for (int i = 0; i < 6; ++i) QTest::keyClick(g->Host(), Qt::Key_Right); }},
        {"home key", [&] { QTest::keyClick(g->Host(), Qt::Key_Home, Qt::ControlModifier); }},
        {"wheel down", [&] { Wheel(-360); }},
        {"wheel up", [&] { Wheel(240); }},
        {"click", [&] {
             const TRect r = g->CellRect(g->LeftCol() + 1, g->TopRow() + 2);
             QTest::mouseClick(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(r.Left + 5, r.Top + 5));
         }},
        {"top row set", [&] { g->SetTopRow(12); }},
        {"left column set", [&] { g->SetLeftCol(3); }},
        {"column widths", [&] { for (int c = 0; c < g->ColCount(); ++c) g->SetColWidths(c, 30 + 9 * c); }},
        {"row heights", [&] { for (int r = 0; r < g->RowCount(); ++r) g->SetRowHeights(r, 14 + r % 5 * 4); }},
        {"default sizes", [&] { g->SetDefaultRowHeight(30); g->SetDefaultColWidth(50); }},
        {"rows hidden", [&] { g->HideRows(g->TopRow(), g->TopRow() + 3); }},
        {"rows shown again", [&] { g->UnhideRows(0, g->RowCount() + 10); }},
        {"fixed rows and columns", [&] { g->SetFixedRows(3); g->SetFixedCols(2); }},
        {"fixed back to one", [&] { g->SetFixedRows(1); g->SetFixedCols(1); }},
        {"zoom in", [&] { g->ZoomCells(3); }},
        {"zoom out", [&] { g->ZoomCells(-5); }},
        {"font", [&] { g->Font()->SetSize(16); }},
        {"grid lines", [&] { g->TCustomGrid::SetGridLineWidth(4); }},
        {"sort", [&] { g->SortSettings()->Column = 2; g->SortByColumn(); }},
        {"sort descending", [&] { g->SortSettings()->Direction = sdDescending; g->SortByColumn(); }},
        {"filter", [&] {
             TFilterData* d = g->Filter()->Add();
             d->Column = 1;
             d->Condition = "B1*";
             g->SetFilterActive(true);
         }},
        {"filter off", [&] { g->SetFilterActive(false); }},
        {"rows inserted above", [&] { g->InsertRows(g->TopRow(), 5); }},
        {"rows removed above", [&] { g->RemoveRows(g->TopRow(), 3); }},
        {"columns inserted", [&] { g->InsertCols(g->LeftCol(), 2); }},
        {"columns removed", [&] { g->RemoveCols(g->LeftCol(), 3); }},
        {"rows cut to a few", [&] { g->SetRowCount(4); g->SetColCount(3); }},
        {"scroll bars appear", [&] { g->SetRowCount(200); g->SetColCount(30); }},
        {"row moved", [&] { g->MoveRow(g->TopRow(), g->TopRow() + 20); }},
        {"column moved", [&] { g->MoveColumn(g->LeftCol(), g->LeftCol() + 5); }},
        {"bottom of the grid", [&] { QTest::keyClick(g->Host(), Qt::Key_End, Qt::ControlModifier); }},
    };
    for (const Change& change : changes) {
        change.make();
        EXPECT_EQ(WrittenCellsShow(change.name), "");
    }
}
