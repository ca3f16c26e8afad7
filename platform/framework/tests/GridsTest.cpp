#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Grids.h"
#include "platform/framework/GridsStore.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/testing/quelm_test_support.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <tuple>
#include <sys/mman.h>

namespace {

class CountingGrid : public TStringGrid {
public:
    using TStringGrid::TStringGrid;
    std::map<std::pair<int, int>, int> drawn;
    int topLeftChanges = 0;
    std::vector<std::pair<int, int>> sizeChanges; // the counts SizeChanged was given
    using TStringGrid::SetGridState;
    using TStringGrid::TimedScroll;
    void SizeChanged(int oldColCount, int oldRowCount) override { sizeChanges.emplace_back(oldColCount, oldRowCount); }
    void DrawCell(int c, int r, const TRect& rect, TGridDrawState s) override
    {
        ++drawn[{c, r}];
        TStringGrid::DrawCell(c, r, rect, s);
    }
    void TopLeftChanged() override
    {
        ++topLeftChanges;
        TStringGrid::TopLeftChanged();
    }
};

struct GridForm {
    GridForm()
    {
        form.SetClientWidth(400);
        form.SetClientHeight(300);
        grid = new CountingGrid(&form);
        grid->SetParent(&form);
        grid->SetBounds(0, 0, 300, 200);
        grid->SetColCount(10);
        grid->SetRowCount(20);
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
        grid->SetFocus();
        QApplication::processEvents();
    }
    void Paint()
    {
        grid->drawn.clear();
        grid->Invalidate();
        grid->Update();
    }
    TForm form{nullptr};
    CountingGrid* grid = nullptr;
};

} // namespace

TEST(Grids, GeometryWithFixedCellsAndScrolling)
{
    GridForm f;
    auto* g = f.grid;
    g->SetGridLineWidth(1);
    EXPECT_EQ(g->CellRect(0, 0), TRect(0, 0, 64, 24));
    EXPECT_EQ(g->CellRect(2, 3), TRect(130, 75, 194, 99));
    int col = -1, row = -1;
    g->MouseToCell(131, 76, col, row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 3);
    g->SetLeftCol(3);
    EXPECT_TRUE(g->CellRect(2, 3).IsEmpty()); // scrolled out of view
    EXPECT_EQ(g->CellRect(3, 3).Left, 65);    // right after the fixed column
    g->MouseToCell(70, 10, col, row);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(g->topLeftChanges, 1);
    g->MouseToCell(-1, 5, col, row);
    EXPECT_EQ(col, -1);
}

namespace {

// One axis of the grid through its public names, so that one case runs on the columns and on
// the rows: "along" indexes the axis' lines, "across" the other axis.
struct GridAxisNames {
    const char* name;
    bool columns;
    int (TCustomGrid::*count)() const;
    void (TCustomGrid::*setCount)(int);
    int (TCustomGrid::*fixed)() const;
    void (TCustomGrid::*setFixed)(int);
    int (TCustomGrid::*size)(int) const;
    void (TCustomGrid::*setSize)(int, int);
    void (TCustomGrid::*setDefaultSize)(int);
    int (TCustomGrid::*current)() const;
    void (TCustomGrid::*setCurrent)(int);
    int (TCustomGrid::*first)() const;
    void (TCustomGrid::*setFirst)(int);
    int (TCustomGrid::*visible)() const;
    void (TCustomGrid::*move)(int, int);
    void (TCustomGrid::*remove)(int);
    UINT scrollMessage;
    int bar;
    TGridOption line, fixedLine;

    String Cell(const TStringGrid& g, int along, int across) const
    {
        return columns ? g.Cells(along, across) : g.Cells(across, along);
    }
    void SetCell(TStringGrid& g, int along, int across, const String& s) const
    {
        columns ? g.SetCells(along, across, s) : g.SetCells(across, along, s);
    }
    TRect Rect(const TCustomGrid& g, int along, int across) const
    {
        return columns ? g.CellRect(along, across) : g.CellRect(across, along);
    }
    int Start(const TRect& r) const { return columns ? r.Left : r.Top; }
    // The same count for this axis and another for the other one, as SizeChanged gets them.
    std::pair<int, int> Counts(int thisAxis, int other) const
    {
        return columns ? std::pair{thisAxis, other} : std::pair{other, thisAxis};
    }
};

const GridAxisNames kGridAxes[] = {
    {"columns", true, &TCustomGrid::ColCount, &TCustomGrid::SetColCount, &TCustomGrid::FixedCols,
     &TCustomGrid::SetFixedCols, &TCustomGrid::ColWidths, &TCustomGrid::SetColWidths,
     &TCustomGrid::SetDefaultColWidth, &TCustomGrid::Col, &TCustomGrid::SetCol, &TCustomGrid::LeftCol,
     &TCustomGrid::SetLeftCol, &TCustomGrid::VisibleColCount, &TCustomGrid::MoveColumn, &TCustomGrid::DeleteColumn,
     WM_HSCROLL, SB_HORZ, goVertLine, goFixedVertLine},
    {"rows", false, &TCustomGrid::RowCount, &TCustomGrid::SetRowCount, &TCustomGrid::FixedRows,
     &TCustomGrid::SetFixedRows, &TCustomGrid::RowHeights, &TCustomGrid::SetRowHeights,
     &TCustomGrid::SetDefaultRowHeight, &TCustomGrid::Row, &TCustomGrid::SetRow, &TCustomGrid::TopRow,
     &TCustomGrid::SetTopRow, &TCustomGrid::VisibleRowCount, &TCustomGrid::MoveRow, &TCustomGrid::DeleteRow,
     WM_VSCROLL, SB_VERT, goHorzLine, goFixedHorzLine},
};

// A square grid of 20 x 20 cells of 30 pixels.
struct SquareGridForm : GridForm {
    SquareGridForm()
    {
        form.SetClientHeight(400);
        grid->SetBounds(0, 0, 300, 300);
        grid->SetRowCount(20);
        grid->SetColCount(20);
        grid->SetDefaultColWidth(30);
        grid->SetDefaultRowHeight(30);
        grid->sizeChanges.clear();
    }
};

} // namespace

// Sizes, counts and fixed lines keep the same rules on both axes: the current cell and the first
// scrolled line stay after the fixed lines and inside the count.
TEST(Grids, SizesCountsAndFixedLinesOnBothAxes)
{
    for (const GridAxisNames& a : kGridAxes) {
        SCOPED_TRACE(a.name);
        SquareGridForm f;
        CountingGrid& g = *f.grid;
        EXPECT_EQ((g.*a.size)(3), 30);
        EXPECT_EQ((g.*a.size)(-1), 30); // outside: the default size
        (g.*a.setSize)(2, 50);
        EXPECT_EQ((g.*a.size)(2), 50);
        EXPECT_EQ(a.Start(a.Rect(g, 3, 1)) - a.Start(a.Rect(g, 2, 1)), 51);
        (g.*a.setSize)(2, -5);
        EXPECT_EQ((g.*a.size)(2), -1);
        EXPECT_THROW((g.*a.setSize)(20, 10), EInvalidGridOperation);
        (g.*a.setDefaultSize)(25);
        EXPECT_EQ((g.*a.size)(2), 25);

        (g.*a.setFixed)(3);
        EXPECT_EQ((g.*a.current)(), 3);
        EXPECT_EQ((g.*a.first)(), 3);
        EXPECT_THROW((g.*a.setFixed)(20), EInvalidGridOperation);
        (g.*a.setCurrent)(19);
        (g.*a.setCount)(5);
        EXPECT_EQ((g.*a.count)(), 5);
        EXPECT_EQ((g.*a.current)(), 4);
        EXPECT_GE((g.*a.first)(), 3);
        EXPECT_LE((g.*a.first)(), 4);
        (g.*a.setCount)(2); // fewer than the fixed lines: one scrolled line stays
        EXPECT_EQ((g.*a.fixed)(), 1);
        EXPECT_EQ((g.*a.current)(), 1);
        const std::vector<std::pair<int, int>> changes{a.Counts(20, 20), a.Counts(5, 20)};
        EXPECT_EQ(g.sizeChanges, changes);
    }
}

// A table of line sizes that keeps one size while its lines share it gives every line the size the
// plain table (one size a line from the start) gives, through a walk of counts, sizes, defaults,
// moves and scalings; a million lines at one size keep nothing a line.
TEST(Grids, OneSizeLineTableAgreesWithThePerLineTable)
{
    std::mt19937 random(26);
    for (int walk = 0; walk < 40; ++walk) {
        TLineSizes one, plain(true);
        std::vector<std::string> steps;
        for (int step = 0; step < 60; ++step) {
            const int n = one.Count();
            const int size = std::array{24, 24, 30, -1}[random() % 4];
            switch (random() % 6) {
            case 0:
            case 1: {
                const int count = int(random() % 12);
                one.Resize(count, size);
                plain.Resize(count, size);
                steps.push_back("resize " + std::to_string(count) + " " + std::to_string(size));
                break;
            }
            case 2:
                if (n > 0) {
                    const int at = int(random() % unsigned(n));
                    one.Set(at, size);
                    plain.Set(at, size);
                    steps.push_back("set " + std::to_string(at) + " " + std::to_string(size));
                }
                break;
            case 3:
                one.Fill(size);
                plain.Fill(size);
                steps.push_back("fill " + std::to_string(size));
                break;
            case 4:
                if (n > 0) {
                    const int from = int(random() % unsigned(n)), to = int(random() % unsigned(n));
                    one.Move(from, to);
                    plain.Move(from, to);
                    steps.push_back("move " + std::to_string(from) + " " + std::to_string(to));
                }
                break;
            default: {
                const auto scale = [](int s) { return s * 3 / 2; };
                one.Change(scale);
                plain.Change(scale);
                steps.push_back("scale");
                break;
            }
            }
            ASSERT_EQ(one.Count(), plain.Count());
            for (int i = 0; i < one.Count(); ++i)
                ASSERT_EQ(one[i], plain[i]) << "line " << i << " after " << ::testing::PrintToString(steps);
            bool same = true;
            for (int i = 1; i < one.Count(); ++i)
                same = same && plain[i] == plain[0];
            if (!same)
                ASSERT_FALSE(one.OneSize());
        }
    }
    TLineSizes big;
    big.Resize(1000000, 24);
    big.Set(5, 24);
    EXPECT_TRUE(big.OneSize());
    EXPECT_TRUE(big.From(0).empty());
    big.Set(999999, 30);
    EXPECT_FALSE(big.OneSize());
    EXPECT_EQ(big.From(999998).size(), 2u);
    EXPECT_EQ(big[999998], 24);
    EXPECT_EQ(big[999999], 30);
}

// Moving a line takes its cells and size along and tells the axis' event; deleting one closes
// the gap.
TEST(Grids, MovingAndDeletingLinesOnBothAxes)
{
    for (const GridAxisNames& a : kGridAxes) {
        SCOPED_TRACE(a.name);
        SquareGridForm f;
        CountingGrid& g = *f.grid;
        std::vector<std::tuple<bool, int, int>> moved;
        g.OnColumnMoved = [&](TObject*, int from, int to) { moved.emplace_back(true, from, to); };
        g.OnRowMoved = [&](TObject*, int from, int to) { moved.emplace_back(false, from, to); };
        std::vector<int> order;
        for (int i = 0; i < 20; ++i) {
            a.SetCell(g, i, 1, "L" + std::to_string(i));
            order.push_back(i);
        }
        (g.*a.setSize)(2, 40);
        const auto expectOrder = [&] {
            for (int i = 0; i < int(order.size()); ++i)
                EXPECT_EQ(a.Cell(g, i, 1), "L" + std::to_string(order[size_t(i)])) << i;
        };
        (g.*a.move)(2, 5);
        order.erase(order.begin() + 2);
        order.insert(order.begin() + 5, 2);
        expectOrder();
        EXPECT_EQ((g.*a.size)(5), 40);
        EXPECT_EQ((g.*a.size)(2), 30);
        (g.*a.move)(5, 5);
        EXPECT_THROW((g.*a.move)(0, 20), EInvalidGridOperation);
        const std::vector<std::tuple<bool, int, int>> events{{a.columns, 2, 5}};
        EXPECT_EQ(moved, events);

        (g.*a.remove)(1);
        order.erase(order.begin() + 1);
        EXPECT_EQ((g.*a.count)(), 19);
        expectOrder();
        EXPECT_EQ((g.*a.size)(4), 40);
    }
}

// Scrolling an axis: to the current cell, by scroll messages, by the drag-scroll step, and the
// lines drawn between the cells.
TEST(Grids, ScrollingAndGridLinesOnBothAxes)
{
    for (const GridAxisNames& a : kGridAxes) {
        SCOPED_TRACE(a.name);
        SquareGridForm f;
        CountingGrid& g = *f.grid;
        const int page = (g.*a.visible)();
        ASSERT_GT(page, 2);
        ASSERT_LT(page, 15);
        (g.*a.setCurrent)(19); // the last line is scrolled into view, whole
        EXPECT_EQ((g.*a.first)() + page - 1, 19);
        EXPECT_EQ(GetScrollPos(g.Handle(), a.bar), (g.*a.first)());
        EXPECT_EQ(a.Start(a.Rect(g, (g.*a.first)(), 1)), 31); // after the fixed line
        EXPECT_TRUE(a.Rect(g, (g.*a.first)() - 1, 1).IsEmpty());
        (g.*a.setFirst)(1000);
        EXPECT_EQ((g.*a.first)(), 19);

        struct Step {
            int code, first;
        };
        const int last = 20 - page;
        const Step steps[] = {{SB_TOP, 1},      {SB_LINEDOWN, 2},       {SB_PAGEDOWN, 2 + page},
                              {SB_LINEUP, 1 + page}, {SB_BOTTOM, last}, {SB_LINEDOWN, last}, {SB_PAGEUP, last - page}};
        for (const Step& s : steps) {
            g.Perform(a.scrollMessage, WPARAM(s.code), 0);
            EXPECT_EQ((g.*a.first)(), s.first) << s.code;
            EXPECT_EQ(GetScrollPos(g.Handle(), a.bar), s.first) << s.code;
        }

        // a drag-scroll step while selecting scrolls one line and takes the current cell to
        // the edge that came into view
        g.Perform(a.scrollMessage, WPARAM(SB_TOP), 0);
        (g.*a.setCurrent)(2);
        g.SetGridState(gsSelecting);
        g.TimedScroll(a.columns ? 1 : 0, a.columns ? 0 : 1);
        EXPECT_EQ((g.*a.first)(), 2);
        EXPECT_EQ((g.*a.current)(), 1 + page);
        g.TimedScroll(a.columns ? -1 : 0, a.columns ? 0 : -1);
        EXPECT_EQ((g.*a.first)(), 1);
        EXPECT_EQ((g.*a.current)(), 1);
        g.SetGridState(gsNormal);
        EXPECT_EQ(g.Selection(), (a.columns ? TGridRect{1, 1, 2, 1} : TGridRect{1, 1, 1, 2}));

        // the line after a cell of this axis: black beside the fixed cells, silver between the others
        f.Paint();
        const QImage* image = g.ControlHost()->SurfaceImage();
        const auto lineColor = [&](int along, int across) {
            const TRect r = a.Rect(g, along, across);
            return a.columns ? image->pixelColor(r.Right, r.Top + 5) : image->pixelColor(r.Left + 5, r.Bottom);
        };
        EXPECT_EQ(lineColor(2, 3), QColor(192, 192, 192));
        EXPECT_EQ(lineColor(2, 0), QColor(0, 0, 0));
        EXPECT_EQ(lineColor(0, 3), QColor(0, 0, 0));
    }
}

TEST(Grids, PaintDrawsEveryVisibleCellOnceAndFillsTheRest)
{
    GridForm f;
    auto* g = f.grid;
    g->SetColCount(3);
    g->SetRowCount(3);
    g->SetGridLineWidth(0);
    g->SetColor(clYellow);
    f.Paint();
    EXPECT_EQ(g->drawn.size(), 9u);
    for (const auto& [cell, count] : g->drawn)
        EXPECT_EQ(count, 1) << cell.first << "," << cell.second;
    const QImage* image = g->ControlHost()->SurfaceImage();
    EXPECT_EQ(image->pixelColor(250, 150), QColor(255, 255, 0)); // beyond the cells
    EXPECT_EQ(image->pixelColor(5, 5), ColorRefToQColor(GetSysColor(COLOR_BTNFACE))); // fixed cell
}

TEST(Grids, KeysMoveTheCurrentCellWithinTheGridAndScroll)
{
    GridForm f;
    auto* g = f.grid;
    struct Step {
        WORD key;
        TShiftState shift;
        int col, row;
    };
    const Step steps[] = {
        {VK_DOWN, {}, 1, 2}, {VK_RIGHT, {}, 2, 2}, {VK_LEFT, {}, 1, 2}, {VK_LEFT, {}, 1, 2},
        {VK_UP, {}, 1, 1},   {VK_UP, {}, 1, 1},    {VK_END, {}, 9, 1},  {VK_HOME, {}, 1, 1},
    };
    for (const Step& s : steps) {
        WORD key = s.key;
        g->Perform(WM_KEYDOWN, key, 0);
        EXPECT_EQ(g->Col(), s.col) << s.key;
        EXPECT_EQ(g->Row(), s.row) << s.key;
    }
    // Ctrl+End through a real key event: the last row
    QTest::keyClick(g->Host(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g->Row(), 19);
    EXPECT_GT(g->TopRow(), 1); // the last row was scrolled into view
    EXPECT_LE(g->TopRow() + g->VisibleRowCount() - 1, 19);
    EXPECT_GE(g->TopRow() + g->VisibleRowCount() - 1, 19);
}

TEST(Grids, SelectCellCanRefuseAndWheelMovesTheRow)
{
    GridForm f;
    auto* g = f.grid;
    g->OnSelectCell = [](TObject*, int c, int, bool& can) { can = c != 2; };
    g->SetCol(2);
    EXPECT_EQ(g->Col(), 1);
    g->SetCol(3);
    EXPECT_EQ(g->Col(), 3);
    QWheelEvent wheel(QPointF(5, 5), QPointF(g->Host()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g->Host(), &wheel);
    EXPECT_EQ(g->Row(), 2);
}

TEST(Grids, CellStoreReachesBeyondTheColumnCountAndMovesWithColumns)
{
    GridForm f;
    auto* g = f.grid;
    g->SetCells(25, 3, "hidden");
    EXPECT_EQ(g->Cells(25, 3), "hidden");
    EXPECT_EQ(g->Cells(40, 40), "");
    TObject marker;
    g->SetObjects(2, 2, &marker);
    g->SetCells(2, 1, "two");
    g->MoveColumn(2, 4);
    EXPECT_EQ(g->Cells(4, 1), "two");
    EXPECT_EQ(g->Objects(4, 2), &marker);
    int objects = 0;
    g->ForEachObject([&](int, int, TObject*) { ++objects; });
    EXPECT_EQ(objects, 1);
}

// A text handed to SetCells as a view (a caller's buffer that holds more than the text, a literal,
// the grid's own cell through CellView) is written as the same text handed as a string: a column
// filled row after row, a cell written again longer, a row far past the others, and a column whose
// every row takes the row above's text from the column's own block, longer than the block's room
// was reckoned for from its short first text, so that the block moves while a text to write lies in
// it (under the address sanitizer, a read of the block given back fails).
TEST(Grids, CellsWrittenFromViewsHoldWhatStringsWrite)
{
    TStringGrid viewed(nullptr), strings(nullptr);
    constexpr int kRows = 3000;
    for (TStringGrid* g : {&viewed, &strings}) {
        g->SetColCount(3);
        g->SetRowCount(kRows);
    }
    std::vector<std::string> expected(size_t(kRows) * 3 + 600 * 3);
    auto write = [&](int col, int row, std::string_view text) {
        const std::string copy(text); // (taken first: the view may lie in the grid)
        viewed.SetCells(col, row, text);
        strings.SetCells(col, row, copy);
        expected[size_t(row) * 3 + size_t(col)] = copy;
    };
    char buffer[64];
    for (int r = 0; r < kRows; ++r) {
        const int n = std::snprintf(buffer, sizeof buffer, "row %d \xC5\x81\xC3\xB3" "d\xC5\xBA and more", r);
        write(1, r, std::string_view(buffer, size_t(n) - size_t(r % 3) * 4)); // (the buffer holds more)
    }
    write(0, 0, "a literal");
    write(1, 7, std::string(300, 'x'));
    write(1, kRows + 500, "far below");
    write(2, 0, "a");
    write(2, 1, std::string(48, 'w') + "\xE2\x82\xAC");
    for (int r = 2; r < kRows; ++r)
        write(2, r, viewed.CellView(2, r - 1));
    for (int r = 0; r < kRows + 600; ++r)
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(viewed.CellView(c, r), expected[size_t(r) * 3 + size_t(c)]) << c << "," << r;
            ASSERT_EQ(strings.CellView(c, r), expected[size_t(r) * 3 + size_t(c)]) << c << "," << r;
        }
}

// Cells written at random from every kind of text SetCells takes, checked against a plain map of
// what each cell should hold: views of the grid's own cells (the same cell, a part of it, another
// row of the same column, whose block the write may move), a caller's buffer holding more than the
// text, empty views with and without bytes behind them, texts with NUL bytes and letters past ASCII,
// texts of 64 KB and more, a C string (up to its first NUL), a null C string or braces (an empty
// text, as a String of braces was) and a String. Rows come row after row as a table's fill and at
// random, in columns that stay in the shared block and columns with blocks of their own.
TEST(Grids, CellsWrittenAtRandomHoldWhatAMapOfThemHolds)
{
    TStringGrid g(nullptr);
    constexpr int kCols = 4, kRows = 700;
    g.SetColCount(kCols);
    g.SetRowCount(kRows);
    std::map<std::pair<int, int>, std::string> model;
    std::mt19937 random(53);
    auto below = [&](size_t n) { return size_t(random() % n); };
    auto text = [&](size_t length) {
        static const std::array<std::string_view, 6> pieces{"a", "Zz9", std::string_view("\0", 1), "\xC5\x81", "\xE2\x82\xAC",
                                                            "\xF0\x9F\x99\x82"};
        std::string t;
        while (t.size() < length)
            t += pieces[below(pieces.size())];
        return t;
    };
    auto length = [&] {
        const size_t kind = below(100);
        return kind < 5 ? size_t(0) : kind < 85 ? below(24) : kind < 98 ? below(700) : 65536 + below(9000);
    };
    auto check = [&](int col, int row, const char* how, int step) {
        const auto it = model.find({col, row});
        const std::string_view want = it == model.end() ? std::string_view() : std::string_view(it->second);
        ASSERT_EQ(g.CellView(col, row), want) << how << " at step " << step << ", cell " << col << "," << row;
        ASSERT_EQ(g.Cells(col, row), want) << how << " at step " << step << ", cell " << col << "," << row;
    };
    std::array<int, kCols> next{}; // (the row a column's fill writes next)
    std::string buffer;
    for (int step = 0; step < 6000; ++step) {
        const int col = int(below(kCols));
        int row = int(below(kRows));
        if (below(3) > 0 && next[size_t(col)] < kRows) // (row after row)
            row = next[size_t(col)]++;
        const int fromCol = int(below(kCols)), fromRow = below(2) ? row : int(below(kRows));
        std::string want;
        const char* how = "";
        switch (below(9)) {
        case 0: { // the same cell, whole
            how = "the same cell";
            const std::string_view v = g.CellView(col, row);
            want = std::string(v);
            g.SetCells(col, row, v);
            break;
        }
        case 1: { // a part of another cell (of the same column or another)
            how = "a part of a cell";
            const std::string_view v = g.CellView(below(2) ? col : fromCol, fromRow);
            const size_t from = v.empty() ? 0 : below(v.size()), n = v.empty() ? 0 : below(v.size() - from + 1);
            want = std::string(v.substr(from, n));
            g.SetCells(col, row, v.substr(from, n));
            break;
        }
        case 2: { // another row of the same column, whole
            how = "a cell of the same column";
            const std::string_view v = g.CellView(col, fromRow);
            want = std::string(v);
            g.SetCells(col, row, v);
            break;
        }
        case 3: { // a caller's buffer that holds more than the text
            how = "a buffer";
            buffer = text(length()) + "tail";
            want = buffer.substr(0, buffer.size() - 4);
            g.SetCells(col, row, std::string_view(buffer.data(), want.size()));
            break;
        }
        case 4: { // empty views
            how = "an empty view";
            if (below(2))
                g.SetCells(col, row, std::string_view());
            else
                g.SetCells(col, row, std::string_view(buffer.data(), 0));
            break;
        }
        case 5: { // a C string: up to its first NUL
            how = "a C string";
            buffer = text(length());
            want = std::string(buffer.c_str());
            g.SetCells(col, row, buffer.c_str());
            break;
        }
        case 6: { // a null C string, braces: no text
            how = "no text";
            if (below(2))
                g.SetCells(col, row, static_cast<const char*>(nullptr));
            else
                g.SetCells(col, row, {});
            break;
        }
        case 7: { // a String
            how = "a String";
            want = text(length());
            g.SetCells(col, row, String(want));
            break;
        }
        default: { // a String made of a cell
            how = "a String of a cell";
            want = g.Cells(fromCol, fromRow);
            g.SetCells(col, row, g.Cells(fromCol, fromRow));
            break;
        }
        }
        if (want.empty())
            model.erase({col, row});
        else
            model[{col, row}] = want;
        check(col, row, how, step);
        if (HasFatalFailure())
            return;
        for (int k = 0; k < 4; ++k)
            check(int(below(kCols)), int(below(kRows)), "(another cell)", step);
        if (HasFatalFailure())
            return;
        if (step % 1000 == 999)
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    check(c, r, "(every cell)", step);
    }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            check(c, r, "(every cell at the end)", -1);
}

TEST(Grids, TypingStartsTheInplaceEditorWhichWritesTheCell)
{
    GridForm f;
    auto* g = f.grid;
    g->SetOptions(g->Options() + TGridOptions{goEditing});
    QTest::keyClick(g->Host(), Qt::Key_X);
    ASSERT_TRUE(g->EditorMode());
    ASSERT_NE(g->InplaceEditor(), nullptr);
    EXPECT_EQ(g->Cells(1, 1), "x");
    QTest::keyClicks(g->InplaceEditor()->Host(), "yz");
    EXPECT_EQ(g->Cells(1, 1), "xyz");
    QTest::keyClick(g->InplaceEditor()->Host(), Qt::Key_Down); // leaves the cell
    EXPECT_EQ(g->Row(), 2);
    EXPECT_FALSE(g->InplaceEditor()->Visible());
    QTest::keyClick(g->Host(), Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor()->Visible());
    QTest::keyClicks(g->InplaceEditor()->Host(), "abc");
    QTest::keyClick(g->InplaceEditor()->Host(), Qt::Key_Escape); // takes the change back
    EXPECT_EQ(g->Cells(1, 2), "");
}

TEST(Grids, ScrollBarsColumnSizingAndMoving)
{
    GridForm f;
    auto* g = f.grid;
    g->SetOptions(g->Options() + TGridOptions{goColSizing, goColMoving});
    const int top = g->TopRow();
    g->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(g->TopRow(), top + 1);
    EXPECT_EQ(GetScrollPos(g->Handle(), SB_VERT), top + 1);
    g->Perform(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(g->TopRow() + g->VisibleRowCount(), g->RowCount());
    // drag the right edge of column 1 in the fixed row 20 pixels to the right
    const TRect c1 = g->CellRect(1, 0);
    QTest::mousePress(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(c1.Right, 5));
    QTest::mouseMove(g->Host(), QPoint(c1.Right + 20, 5));
    QTest::mouseRelease(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(c1.Right + 20, 5));
    EXPECT_EQ(g->ColWidths(1), 64 + 20);
    // drag the header of column 1 onto column 3: the column and its cells move
    g->SetCells(1, 1, "moving");
    QTest::mousePress(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(c1.Left + 10, 5));
    const TRect c3 = g->CellRect(3, 0);
    QTest::mouseRelease(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(c3.Left + 10, 5));
    EXPECT_EQ(g->Cells(3, 1), "moving");
    EXPECT_EQ(g->ColWidths(3), 84);
}

// The thumb of a grid of more rows (columns) than a scroll message's 16 bits hold, dragged with
// the mouse, moves the grid to the row (column) where it stands, while it moves with thumb
// tracking and where it is let go without: the message's position wraps past 32,767.
TEST(Grids, TheThumbDraggedOverManyRowsEndsOnItsRow)
{
    struct Case {
        int bar;
        bool tracking;
    };
    for (const Case c : {Case{SB_VERT, true}, Case{SB_VERT, false}, Case{SB_HORZ, true}, Case{SB_HORZ, false}}) {
        const bool vertical = c.bar == SB_VERT;
        SCOPED_TRACE(std::string(vertical ? "rows" : "columns") + (c.tracking ? ", thumb tracking" : ""));
        GridForm f;
        auto* g = f.grid;
        if (vertical)
            g->SetRowCount(200000);
        else
            g->SetColCount(70000);
        if (c.tracking)
            g->SetOptions(g->Options() + TGridOptions{goThumbTracking});
        QScrollBar* bar = quelmtest::ShownScrollBar(g->Host(), vertical);
        ASSERT_NE(bar, nullptr);
        auto shown = [&] { return vertical ? g->TopRow() : g->LeftCol(); };
        const QRect thumb = quelmtest::ScrollBarPart(bar, QStyle::SC_ScrollBarSlider);
        const QRect track = quelmtest::ScrollBarPart(bar, QStyle::SC_ScrollBarGroove);
        const QPoint grip = thumb.center();
        // three quarters down (right) the track, past the 16 bits, then a little back
        const QPoint far = vertical ? QPoint(grip.x(), track.top() + track.height() * 3 / 4)
                                    : QPoint(track.left() + track.width() * 3 / 4, grip.y());
        const QPoint back = far - (vertical ? QPoint(0, 7) : QPoint(7, 0));
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(bar, far);
        if (c.tracking) {
            EXPECT_GT(shown(), 32767) << "the grid follows the thumb past the 16 bits";
            EXPECT_EQ(shown(), bar->sliderPosition()) << "while the thumb moves";
        }
        QTest::mouseMove(bar, back);
        const int let = bar->sliderPosition();
        if (c.tracking)
            EXPECT_EQ(shown(), let) << "while the thumb moves back";
        QTest::mouseRelease(bar, Qt::LeftButton, {}, back);
        if (let <= 32767) {
            ADD_FAILURE() << "the thumb did not stay where it was dragged: " << let;
            continue;
        }
        EXPECT_EQ(shown(), let) << "where the thumb was let go";
        EXPECT_EQ(bar->value(), let) << "the bar shows the grid's place";
        SCROLLINFO info;
        info.fMask = SIF_POS;
        ASSERT_TRUE(GetScrollInfo(g->Handle(), c.bar, &info));
        EXPECT_EQ(info.nPos, let);
        // a message sent with a position of its own still goes there
        g->Perform(vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
        EXPECT_EQ(shown(), 5);
    }
}

// The keys many rows' records are asked about at once answer as each asked alone does: held by a
// row, by a row taken out of the store, or by none (a removed row's, one never given, 0).
TEST(Grids, TheStoreAnswersForManyKeysAsForEach)
{
    TGridCellStore store;
    for (int r = 0; r < 6; ++r)
        store.SetText(0, r, std::to_string(r), 6);
    std::vector<uint64_t> keys;
    for (int r = 0; r < 6; ++r)
        keys.push_back(store.RowKey(r));
    // row 1 taken out (kept as a block), row 4 removed
    std::vector<char> gone = {1};
    const TGridsVector<uint32_t> taken = store.TakeRows(1, gone, false);
    ASSERT_EQ(taken.size(), 1u);
    store.RotateRows(3, 4, 5); // the row that was 4 last
    store.TruncateRows(4);
    std::vector<uint64_t> asked = keys;
    asked.push_back(0);
    asked.push_back(999999);
    asked.push_back(keys[2]); // twice
    const std::vector<char> held = store.HoldKeys(asked);
    ASSERT_EQ(held.size(), asked.size());
    for (size_t k = 0; k < asked.size(); ++k)
        EXPECT_EQ(bool(held[k]), store.HoldsKey(asked[k])) << "key " << k;
    EXPECT_EQ(held, (std::vector<char>{1, 1, 1, 1, 0, 1, 0, 0, 1}));
}

TEST(Grids, ColumnsAndRowsAsStringLists)
{
    GridForm f;
    auto* g = f.grid;
    g->SetColCount(3);
    g->SetRowCount(3);
    g->Rows(1)->SetCommaText("a,b,c");
    EXPECT_EQ(g->Cells(0, 1), "a");
    EXPECT_EQ(g->Cells(2, 1), "c");
    EXPECT_EQ(g->Cols(2)->Count(), 3);
    EXPECT_EQ(g->Cols(2)->Get(1), "c");
    g->Cols(0)->Clear();
    EXPECT_EQ(g->Cells(0, 1), "");
    EXPECT_EQ(g->Cols(0)->Add("x"), 0);
    EXPECT_THROW(g->Rows(0)->Insert(0, "y"), EInvalidGridOperation);
}

namespace {

// A grid that refuses to size column 2 and counts the sizing line's showings and hidings.
class SizingGrid : public TStringGrid {
public:
    using TStringGrid::TStringGrid;
    int lineDrawn = 0;
    std::vector<int> linePositions;
    using TStringGrid::CalcSizingState;
    using TStringGrid::MoveColRow;
    void CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                         TGridDrawInfo& FixedInfo) override
    {
        TStringGrid::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
        if (State == gsColSizing && Index == 2)
            State = gsNormal;
    }
    void DrawSizingLine(const TGridDrawInfo& DrawInfo) override
    {
        ++lineDrawn;
        linePositions.push_back(SizingPos());
        TStringGrid::DrawSizingLine(DrawInfo);
    }
};

struct SizingForm {
    SizingForm()
    {
        form.SetClientWidth(400);
        form.SetClientHeight(300);
        grid = new SizingGrid(&form);
        grid->SetParent(&form);
        grid->SetBounds(0, 0, 300, 200);
        grid->SetColCount(10);
        grid->SetRowCount(20);
        grid->SetOptions(grid->Options() + TGridOptions{goColSizing, goRowSizing, goRangeSelect});
        form.Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
        QApplication::processEvents();
    }
    TForm form{nullptr};
    SizingGrid* grid = nullptr;
};

} // namespace

// The sizing rule: a column edge counts in the fixed rows from (7 - line width) / 2 pixels
// before its line to 7 after that start (wide lines: on the line); row edges likewise in the
// fixed columns; edges of fixed cells never size.
TEST(Grids, CalcSizingStateFindsEdgesOfScrolledColumnsAndRows)
{
    SizingForm f;
    auto* g = f.grid;
    struct Case {
        int lineWidth, x, y;
        TGridState state;
        int index, pos, ofs;
    };
    // line width 1: column 1's line at 65 + 64 = 129, row 1's at 25 + 24 = 49
    // line width 8: column 1's line at 72 + 64 = 136, row 1's at 32 + 24 = 56
    const Case cases[] = {
        {1, 126, 5, gsColSizing, 1, 129, 3},   {1, 125, 5, gsNormal, -1, 0, 0},
        {1, 133, 5, gsColSizing, 1, 129, -4},  {1, 134, 5, gsNormal, -1, 0, 0},
        {1, 129, 30, gsNormal, -1, 0, 0},      // below the fixed row
        {1, 64, 5, gsNormal, -1, 0, 0},        // the fixed column's edge
        {1, 5, 46, gsRowSizing, 1, 49, 3},     {1, 5, 53, gsRowSizing, 1, 49, -4},
        {1, 5, 45, gsNormal, -1, 0, 0},        {1, 100, 49, gsNormal, -1, 0, 0},
        {1, 5, 24, gsNormal, -1, 0, 0},        // the fixed row's edge
        {8, 135, 5, gsNormal, -1, 0, 0},       {8, 136, 5, gsColSizing, 1, 136, 0},
        {8, 144, 5, gsColSizing, 1, 136, -8},  {8, 145, 5, gsNormal, -1, 0, 0},
        {8, 5, 60, gsRowSizing, 1, 56, -4},
    };
    for (const Case& c : cases) {
        g->SetGridLineWidth(c.lineWidth);
        TGridDrawInfo info;
        TGridState state = gsSelecting;
        int index = 99, pos = 0, ofs = 0;
        g->CalcSizingState(c.x, c.y, state, index, pos, ofs, info);
        const std::string where = std::to_string(c.lineWidth) + ": " + std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_EQ(state, c.state) << where;
        EXPECT_EQ(info.Horz.FixedBoundary, 64 + c.lineWidth) << where;
        if (c.state == gsNormal)
            continue;
        EXPECT_EQ(index, c.index) << where;
        EXPECT_EQ(pos, c.pos) << where;
        EXPECT_EQ(ofs, c.ofs) << where;
    }
}

// A press on an edge shows the sizing line, each move moves it, the release hides it and sets
// the size from the line; an override that refuses a column keeps it from being sized.
TEST(Grids, SizingDrawsTheLineAndAnOverrideCanRefuseAColumn)
{
    SizingForm f;
    auto* g = f.grid;
    QTest::mousePress(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(127, 5)); // 2 before the line
    EXPECT_EQ(g->GridState(), gsColSizing);
    EXPECT_EQ(g->lineDrawn, 1);
    QApplication::processEvents();
    const QImage shown = g->Host()->grab().toImage();
    QTest::mouseMove(g->Host(), QPoint(157, 5));
    EXPECT_EQ(g->lineDrawn, 3); // hidden, then shown at the new place
    EXPECT_EQ(g->linePositions.back(), 159);
    QTest::mouseRelease(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(157, 5));
    EXPECT_EQ(g->lineDrawn, 4);
    EXPECT_EQ(g->GridState(), gsNormal);
    EXPECT_EQ(g->ColWidths(1), 64 + 30);
    // the line was drawn inverted over the cells while shown
    const QColor onLine = shown.pixelColor(129, 100), beside = shown.pixelColor(120, 100);
    EXPECT_NE(onLine, beside);

    const int col2Line = g->CellRect(2, 0).Right;
    QTest::mousePress(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(col2Line, 5));
    EXPECT_NE(g->GridState(), gsColSizing);
    QTest::mouseRelease(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(col2Line + 30, 5));
    EXPECT_EQ(g->ColWidths(2), 64);
    // rows size from the fixed column
    QTest::mousePress(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 49));
    EXPECT_EQ(g->GridState(), gsRowSizing);
    QTest::mouseRelease(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 59));
    EXPECT_EQ(g->RowHeights(1), 34);
}

// The drag-scroll timer scrolls while the mouse is held beyond the last visible row and the
// current cell follows; it stops with the release. Cancel mode ends a sizing.
TEST(Grids, DragScrollTimerScrollsWhileTheMouseIsBeyondTheGrid)
{
    SizingForm f;
    auto* g = f.grid;
    const TRect cell = g->CellRect(2, 2);
    QTest::mousePress(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.Left + 5, cell.Top + 5));
    EXPECT_EQ(g->GridState(), gsSelecting);
    QTest::mouseMove(g->Host(), QPoint(cell.Left + 5, g->ClientHeight() + 20));
    QTest::qWait(400);
    EXPECT_GT(g->TopRow(), 1);
    EXPECT_GT(g->Row(), g->TopRow());
    EXPECT_EQ(g->Selection().Top, 2); // the anchor stays, the range grows
    QTest::mouseRelease(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.Left + 5, g->ClientHeight() + 20));
    const int top = g->TopRow();
    QTest::qWait(200);
    EXPECT_EQ(g->TopRow(), top);

    QTest::mousePress(g->Host(), Qt::LeftButton, Qt::NoModifier, QPoint(129, 5));
    ASSERT_EQ(g->GridState(), gsColSizing);
    g->Perform(WM_CANCELMODE, 0, 0);
    EXPECT_EQ(g->GridState(), gsNormal);
    EXPECT_EQ(g->lineDrawn % 2, 0); // the line is hidden again
}

// MoveColRow moves the current cell without the anchor; InvalidateEditor reloads the shown
// editor from the cell.
TEST(Grids, MoveColRowAndInvalidateEditor)
{
    SizingForm f;
    auto* g = f.grid;
    g->SetOptions(g->Options() + TGridOptions{goEditing});
    g->MoveColRow(2, 2, false, true);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->Selection().Left, 1); // the anchor stayed at (1, 1)
    EXPECT_EQ(g->Selection().Bottom, 2);
    g->MoveColRow(3, 3, true, true);
    EXPECT_EQ(g->Selection().Left, 3);
    g->SetCells(3, 3, "first");
    g->ShowEditor();
    ASSERT_NE(g->InplaceEditor(), nullptr);
    EXPECT_EQ(g->InplaceEditor()->Text(), "first");
    g->SetCells(3, 3, "second");
    EXPECT_EQ(g->InplaceEditor()->Text(), "first");
    g->InvalidateEditor();
    EXPECT_EQ(g->InplaceEditor()->Text(), "second");
}

namespace {

// The store's row operations opened up, for a walk that sets them against a plain table.
class StoreGrid : public TStringGrid {
public:
    using TStringGrid::InsertStoreRows;
    using TStringGrid::MoveStoreColumn;
    using TStringGrid::PermuteStoreRows;
    using TStringGrid::ReturnStoreRows;
    using TStringGrid::RotateStoreRows;
    using TStringGrid::RowMoved;
    using TStringGrid::TakeStoreRows;
    using TStringGrid::TruncateStoreRows;
    using TStringGrid::TStringGrid;
};

// What the store must hold: rows of texts and objects, and the blocks taken out of it.
struct StoreModel {
    static constexpr int kCols = 6;
    struct Row {
        std::vector<std::string> texts = std::vector<std::string>(kCols);
        std::vector<TObject*> objects = std::vector<TObject*>(kCols);
    };
    struct Block {
        std::shared_ptr<TStringGrid::TStoreRows> store;
        std::map<int, std::vector<std::string>> rows; // by row of the block, while not given back
        int first = 0;
        std::vector<char> gone;
        bool inPlace = false;
        int rowsLeft = 0;
        bool whole = true; // no row given back yet: the exact way back still applies
    };
    std::vector<Row> rows;
    std::vector<Block> blocks;
    void Reach(size_t count)
    {
        if (rows.size() < count)
            rows.resize(count);
    }
};

// Moves row `from` of the store to `to` and column c1 to c2, and the model's rows (texts and
// objects) and the rows out in blocks alike.
void MoveRowAndColumn(StoreGrid& g, StoreModel& m, int rows, int from, int to, int c1, int c2)
{
    g.RowMoved(from, to);
    if (from != to && std::min(from, to) < rows) {
        m.Reach(size_t(std::max(from, to)) + 1);
        StoreModel::Row row = m.rows[size_t(from)];
        m.rows.erase(m.rows.begin() + from);
        m.rows.insert(m.rows.begin() + to, row);
    }
    g.MoveStoreColumn(c1, c2);
    if (c1 == c2)
        return;
    auto move = [&](auto& line) {
        auto kept = line[size_t(c1)];
        line.erase(line.begin() + c1);
        line.insert(line.begin() + c2, kept);
    };
    for (StoreModel::Block& b : m.blocks)
        for (auto& entry : b.rows)
            move(entry.second);
    for (StoreModel::Row& row : m.rows) {
        move(row.texts);
        move(row.objects);
    }
}

std::string StoreText(std::mt19937& rng)
{
    static const char* const kTexts[] = {"", "a", "Köln", "µg/l and °C", "12.5", "alpha7"};
    switch (rng() % 5) {
    case 0: return "";
    case 1:
        // past an inline text's length; now and then one of tens of kilobytes, of which two (or one
        // past 64 KB) take a group of the column's starts out of reach
        if (rng() % 64 == 0)
            return std::string(30000 + rng() % 60000, char('a' + rng() % 26)) + std::to_string(rng() % 1000);
        return std::string(20 + rng() % 30, char('a' + rng() % 26));
    default: return std::string(kTexts[rng() % 6]) + std::to_string(rng() % 1000);
    }
}

void ExpectStoreHolds(StoreGrid& g, const StoreModel& m, const std::string& step)
{
    const int rows = int(m.rows.size());
    for (int r = 0; r < rows + 3; ++r)
        for (int c = 0; c < StoreModel::kCols + 1; ++c) {
            const bool in = r < rows && c < StoreModel::kCols;
            ASSERT_EQ(g.Cells(c, r), in ? m.rows[size_t(r)].texts[size_t(c)] : "") << step << " cell " << c << "," << r;
            ASSERT_EQ(g.Objects(c, r), in ? m.rows[size_t(r)].objects[size_t(c)] : nullptr) << step;
            if (in && m.rows[size_t(r)].objects[size_t(c)])
                ASSERT_GT(g.StoreObjectRows(c), r) << step;
        }
    for (const StoreModel::Block& b : m.blocks)
        for (const auto& [row, texts] : b.rows)
            for (int c = 0; c < StoreModel::kCols; ++c)
                ASSERT_EQ(b.store->Text(c, row), texts[size_t(c)]) << step << " block row " << row;
    // and a row the last block does not hold reads empty
    if (!m.blocks.empty()) {
        const StoreModel::Block& b = m.blocks.back();
        for (int row = 0; row < b.first + int(b.gone.size()) + 2; ++row)
            if (!b.rows.count(row))
                ASSERT_EQ(b.store->Text(0, row), "") << step << " block row " << row;
    }
}

} // namespace

// Texts written, rewritten at other lengths (enough for a column to be packed again), rows
// rotated, permuted, moved, cut off, taken out into blocks and put back in both ways, blocks let
// go and their rows' places used again: after every step each cell and each block row reads as
// a plain table says. Seeds 5 and 6 start from a table one row deep, whose columns keep their
// texts in the block the store's small columns share until they hold more.
TEST(Grids, CellStoreKeepsEveryCellThroughRowsReorderedTakenAndReturned)
{
    TObject pool[3];
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        StoreGrid g(nullptr);
        StoreModel m;
        auto rand = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
        auto set = [&](int c, int r, const std::string& text) {
            g.SetCells(c, r, text);
            if (!text.empty())
                m.Reach(size_t(r) + 1);
            if (size_t(r) < m.rows.size())
                m.rows[size_t(r)].texts[size_t(c)] = text;
        };
        auto clearObjects = [&](int r) {
            for (int c = 0; c < StoreModel::kCols; ++c)
                if (size_t(r) < m.rows.size() && m.rows[size_t(r)].objects[size_t(c)]) {
                    g.SetObjects(c, r, nullptr);
                    m.rows[size_t(r)].objects[size_t(c)] = nullptr;
                }
        };
        const int depth = seed >= 5 ? 1 : 1500;
        for (int r = 0; r < depth; ++r)
            for (int c = 0; c < StoreModel::kCols; ++c)
                set(c, r, StoreText(rng));
        for (int step = 0; step < 160; ++step) {
            const int rows = int(m.rows.size());
            std::string name;
            switch (rand(12)) {
            case 0: { // a column rewritten at other lengths, in a random order of its rows
                name = "rewrite";
                const int c = rand(StoreModel::kCols);
                std::vector<int> order(static_cast<size_t>(rows));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), rng);
                for (int r : order)
                    set(c, r, StoreText(rng) + "x");
                break;
            }
            case 1:
                name = "cells";
                // (now and then the room made ready ahead is given back first: the writes go on
                // into pages made ready again)
                if (rand(2))
                    g.GiveBackStoreRoom();
                for (int i = 0; i < 20; ++i)
                    set(rand(StoreModel::kCols), rand(rows + 4), StoreText(rng));
                break;
            case 2: {
                name = "object";
                const int c = rand(StoreModel::kCols), r = rand(rows + 2);
                TObject* o = rand(3) ? &pool[rand(3)] : nullptr;
                g.SetObjects(c, r, o);
                if (o)
                    m.Reach(size_t(r) + 1);
                if (size_t(r) < m.rows.size())
                    m.rows[size_t(r)].objects[size_t(c)] = o;
                break;
            }
            case 3: {
                name = "rotate";
                int a = rand(rows + 2), b = rand(rows + 2), e = rand(rows + 2);
                if (a > b)
                    std::swap(a, b);
                if (b > e)
                    std::swap(b, e);
                if (a > b)
                    std::swap(a, b);
                g.RotateStoreRows(a, b, e);
                if (a < rows && a < b && b < e) {
                    m.Reach(size_t(e));
                    std::rotate(m.rows.begin() + a, m.rows.begin() + b, m.rows.begin() + e);
                }
                break;
            }
            case 4: {
                name = "permute";
                const int first = rand(rows), n = 1 + rand(rows - first + 2);
                std::vector<int> order(static_cast<size_t>(n));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), rng);
                // (the order may name the rows from another number than 0)
                const int base = rand(2) ? first : 0;
                std::vector<int> named = order;
                for (int& r : named)
                    r += base;
                g.PermuteStoreRows(first, named, base);
                m.Reach(size_t(first + n));
                std::vector<StoreModel::Row> old(m.rows.begin() + first, m.rows.begin() + first + n);
                for (int i = 0; i < n; ++i)
                    m.rows[size_t(first + i)] = old[size_t(order[size_t(i)])];
                break;
            }
            case 5: {
                name = "move row and column";
                const int from = rand(rows + 1), to = rand(rows + 1);
                const int c1 = rand(StoreModel::kCols), c2 = rand(StoreModel::kCols);
                MoveRowAndColumn(g, m, rows, from, to, c1, c2);
                break;
            }
            case 6: {
                name = "truncate";
                const int keep = rows - rand(rows / 4 + 1);
                for (int r = keep; r < rows; ++r)
                    clearObjects(r);
                g.TruncateStoreRows(keep);
                m.rows.resize(size_t(std::max(keep, 0)));
                break;
            }
            case 7:
            case 8: {
                name = "take";
                StoreModel::Block b;
                b.first = rand(rows);
                b.gone.resize(size_t(rand(rows - b.first + 3)));
                for (char& x : b.gone)
                    x = char(rand(3) == 0);
                b.inPlace = rand(2) == 0;
                int k = 0;
                for (size_t i = 0; i < b.gone.size(); ++i)
                    if (b.gone[i]) {
                        const int r = b.first + int(i);
                        clearObjects(r);
                        if (r < rows)
                            b.rows[b.inPlace ? r : k] = m.rows[size_t(r)].texts;
                        else if (!b.inPlace)
                            b.rows[k] = std::vector<std::string>(StoreModel::kCols);
                        ++k;
                    }
                b.store = g.TakeStoreRows(b.first, b.gone, b.inPlace);
                for (size_t i = b.gone.size(); i-- > 0;)
                    if (b.gone[i] && b.first + int(i) < rows)
                        m.rows.erase(m.rows.begin() + b.first + int(i));
                b.rowsLeft = int(m.rows.size());
                m.blocks.push_back(std::move(b));
                break;
            }
            case 9: { // the exact way back, while the rows are as the take left them
                name = "return";
                if (m.blocks.empty() || !m.blocks.back().whole || m.blocks.back().rowsLeft != rows)
                    break;
                StoreModel::Block b = std::move(m.blocks.back());
                m.blocks.pop_back();
                g.ReturnStoreRows(b.first, rows, b.gone, *b.store);
                int k = 0;
                for (size_t i = 0; i < b.gone.size(); ++i)
                    if (b.gone[i]) {
                        const int r = b.first + int(i);
                        m.Reach(size_t(r));
                        StoreModel::Row row;
                        const auto it = b.rows.find(b.inPlace ? r : k);
                        if (it != b.rows.end())
                            row.texts = it->second;
                        m.rows.insert(m.rows.begin() + r, row);
                        ++k;
                    }
                break;
            }
            case 10: { // some rows of a block, or empty rows, inserted at rising places
                name = "insert";
                StoreModel::Block* b = m.blocks.empty() ? nullptr : &m.blocks[size_t(rand(int(m.blocks.size())))];
                const int first = rand(rows + 1);
                const int added = 1 + rand(5);
                std::vector<int> places;
                for (int k = 0, at = first; k < added; ++k, ++at) {
                    at += rand(3);
                    if (at > rows + k)
                        break;
                    places.push_back(at);
                }
                if (places.empty())
                    break;
                std::vector<int> from(places.size(), -1);
                for (int& f : from)
                    if (b && !b->rows.empty() && rand(4)) {
                        auto it = b->rows.begin();
                        std::advance(it, rand(int(b->rows.size())));
                        f = it->first;
                    }
                g.InsertStoreRows(first, rows, places, [&](size_t k) -> std::pair<TStringGrid::TStoreRows*, int> {
                    return {from[k] < 0 ? nullptr : b->store.get(), from[k]};
                });
                m.Reach(size_t(rows));
                for (size_t k = 0; k < places.size(); ++k) {
                    StoreModel::Row row;
                    if (from[k] >= 0) {
                        b->whole = false;
                        const auto it = b->rows.find(from[k]);
                        if (it != b->rows.end()) {
                            row.texts = it->second;
                            b->rows.erase(it);
                        }
                    }
                    m.rows.insert(m.rows.begin() + places[k], row);
                }
                break;
            }
            case 11:
                name = "let a block go";
                if (!m.blocks.empty())
                    m.blocks.erase(m.blocks.begin() + rand(int(m.blocks.size())));
                break;
            }
            ExpectStoreHolds(g, m, "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + name);
            if (HasFatalFailure())
                return;
            // a column's rows visited in the store's order, each once with its text, with work
            // room too small for the map of their slots, just large enough, or none
            const int held = int(m.rows.size());
            const int c = rand(StoreModel::kCols), first = rand(held), last = first + rand(held - first + 3);
            const size_t count = size_t(last - first + 1);
            std::vector<int32_t> room(rand(2) ? count : count / 2, 7);
            std::vector<int> seen(count, 0);
            g.ForEachColumnText(c, first, last, [&](int r, std::string_view text) {
                ASSERT_TRUE(r >= first && r <= last) << name;
                ++seen[size_t(r - first)];
                ASSERT_EQ(std::string(text), r < held ? m.rows[size_t(r)].texts[size_t(c)] : "") << name << " row " << r;
            }, rand(3) ? std::span<int32_t>(room) : std::span<int32_t>());
            ASSERT_EQ(seen, std::vector<int>(count, 1)) << "seed " << seed << " step " << step << " " << name;
        }
    }
}

// Tables filled row after row (and column after column) in stretches, as SetCells' own way to
// the store takes them, between rows rotated, permuted, moved and cut off, columns moved and cells
// written at random: after every step each cell reads as a plain table says. The profiles keep
// the table small (its columns in the block the store's small columns share: at most 255 rows and
// a few kilobytes each), fill it with texts of 64 KB and more (past a group of starts' reach), or
// mix letters beyond ASCII and empty texts with rows written past the store's end.
TEST(Grids, CellStoreFilledInStretchesHoldsWhatAPlainTableDoes)
{
    enum Profile { kSmall, kHuge, kMixed };
    struct Run {
        unsigned seed;
        Profile profile;
    };
    for (const Run& run : {Run{11u, kSmall}, Run{12u, kSmall}, Run{13u, kHuge}, Run{14u, kMixed}, Run{15u, kMixed},
                           Run{16u, kHuge}}) {
        const unsigned seed = run.seed;
        const Profile profile = run.profile;
        std::mt19937 rng(seed);
        StoreGrid g(nullptr);
        StoreModel m;
        auto rand = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
        const int maxRows = profile == kSmall ? 250 : 3000;
        auto text = [&]() -> std::string {
            static const char* const kWide[] = {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xE6\x97\xA5\xE6\x9C\xAC",
                                                "\xF0\x9F\x98\x80", "\xE2\x82\xAC"};
            const int k = rand(10);
            if (k == 0)
                return "";
            if (k == 1)
                return std::string(kWide[rand(4)]) + std::to_string(rand(100));
            if (profile == kHuge && k == 2)
                return std::string(size_t(65530 + rand(12000)), char('a' + rand(26)));
            if (profile != kSmall && k == 3)
                return std::string(size_t(1500 + rand(3000)), char('A' + rand(26)));
            return std::string(size_t(profile == kSmall ? rand(4) : rand(20)), char('a' + rand(26))) +
                   std::to_string(rand(1000));
        };
        auto set = [&](int c, int r, const std::string& t) {
            g.SetCells(c, r, t);
            if (!t.empty())
                m.Reach(size_t(r) + 1);
            if (size_t(r) < m.rows.size())
                m.rows[size_t(r)].texts[size_t(c)] = t;
        };
        for (int step = 0; step < (profile == kHuge ? 60 : 200); ++step) {
            const int rows = int(m.rows.size());
            std::string name;
            switch (rand(9)) {
            case 0:
            case 1:
            case 2: { // a stretch of rows filled row after row, from the table's end, past it or within
                name = "fill rows";
                const int pick = rand(4);
                const int first = pick == 0 ? rand(rows + 1) : pick == 1 ? rows + rand(40) : rows;
                const int n = std::min(1 + rand(profile == kHuge ? 80 : 300), std::max(maxRows - first, 0));
                const int c0 = rand(3), c1 = StoreModel::kCols - rand(2);
                for (int r = first; r < first + n; ++r)
                    for (int c = c0; c < c1; ++c)
                        set(c, r, text());
                break;
            }
            case 3: { // a column filled down, then the next
                name = "fill columns";
                const int first = rand(2) ? rows : rand(rows + 1);
                const int n = std::min(1 + rand(200), std::max(maxRows - first, 0));
                for (int c = 0; c < StoreModel::kCols; ++c)
                    for (int r = first; r < first + n; ++r)
                        set(c, r, text());
                break;
            }
            case 4: {
                name = "cells";
                for (int i = 0; i < 15; ++i)
                    set(rand(StoreModel::kCols), rand(std::min(rows + 4, maxRows)), text());
                break;
            }
            case 5: { // cut off: the fill goes on over the slots freed
                name = "truncate";
                const int keep = rows - rand(rows / 2 + 1);
                g.TruncateStoreRows(keep);
                m.rows.resize(size_t(std::max(keep, 0)));
                break;
            }
            case 6: {
                name = "rotate";
                if (rows < 3)
                    break;
                const int a = rand(rows / 2), e = a + 2 + rand(rows - a - 1), b = a + 1 + rand(e - a - 1);
                g.RotateStoreRows(a, b, e);
                std::rotate(m.rows.begin() + a, m.rows.begin() + b, m.rows.begin() + e);
                break;
            }
            case 7: { // sorted: a permutation of a stretch
                name = "permute";
                if (rows == 0)
                    break;
                const int first = rand(rows), n = 1 + rand(rows - first);
                std::vector<int> order(static_cast<size_t>(n));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), rng);
                g.PermuteStoreRows(first, order, 0);
                std::vector<StoreModel::Row> old(m.rows.begin() + first, m.rows.begin() + first + n);
                for (int i = 0; i < n; ++i)
                    m.rows[size_t(first + i)] = old[size_t(order[size_t(i)])];
                break;
            }
            default: {
                name = "move row and column";
                const int from = rand(rows + 1), to = rand(rows + 1);
                const int c1 = rand(StoreModel::kCols), c2 = rand(StoreModel::kCols);
                MoveRowAndColumn(g, m, rows, from, to, c1, c2);
                break;
            }
            }
            ExpectStoreHolds(g, m, "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + name);
            if (HasFatalFailure())
                return;
        }
    }
}

// A column searched as one block for several needles, each found in many rows, in a few far
// apart (hundreds of texts between finds) or in none, with the rows reordered, some texts
// rewritten at other lengths (kept aside) and rows past the store's: each row's bits are the ones
// a search of its own text gives.
TEST(Grids, ColumnRowsHoldingMarksEachRowAsItsOwnTextDoes)
{
    const std::vector<std::pair<std::string_view, bool>> needles{
        {"lima", false}, {"<", false}, {"ab", true}, {"zz", false}, {"ma", false}};
    std::mt19937 rng(3);
    StoreGrid g(nullptr);
    const int rows = 3000;
    std::vector<std::string> texts(rows);
    for (int r = 0; r < rows; ++r) {
        const unsigned pick = rng() % 1000;
        texts[size_t(r)] = pick < 3 ? "xlimax" : pick < 400 ? "abma" + std::to_string(r) : pick < 402 ? "a<b" : "cab";
        g.SetCells(0, r, texts[size_t(r)]);
    }
    for (int i = 0; i < 40; ++i) { // rewritten at other lengths
        const int r = int(rng() % rows);
        texts[size_t(r)] = i % 2 ? "ab lima" : "";
        g.SetCells(0, r, texts[size_t(r)]);
    }
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    g.PermuteStoreRows(0, order);
    std::vector<std::string> shown(rows + 5);
    for (int r = 0; r < rows; ++r)
        shown[size_t(r)] = texts[size_t(order[size_t(r)])];
    const std::vector<char> holds = g.ColumnRowsHolding(0, 2, rows + 4, needles);
    ASSERT_EQ(holds.size(), size_t(rows + 3));
    for (int r = 2; r < rows + 5; ++r) {
        unsigned want = 0;
        for (size_t n = 0; n < needles.size(); ++n) {
            const std::string& t = shown[size_t(r)];
            const size_t at = t.find(needles[n].first);
            if (at != std::string::npos && (!needles[n].second || at == 0))
                want |= 1u << n;
        }
        ASSERT_EQ(unsigned(uint8_t(holds[size_t(r - 2)])), want) << "row " << r << " " << shown[size_t(r)];
    }
}

namespace {

// Each row of column 0 (texts: the rows' texts) holds the bits a search of its own text gives.
void ExpectRowsHolding(StoreGrid& g, const std::vector<std::string>& texts,
                       const std::vector<std::pair<std::string_view, bool>>& needles, const std::string& name)
{
    const int rows = int(texts.size());
    const std::vector<char> holds = g.ColumnRowsHolding(0, 0, rows - 1, needles);
    ASSERT_EQ(holds.size(), size_t(rows)) << name;
    for (int r = 0; r < rows; ++r) {
        unsigned want = 0;
        for (size_t n = 0; n < needles.size(); ++n) {
            const size_t at = texts[size_t(r)].find(needles[n].first);
            if (at != std::string::npos && (!needles[n].second || at == 0))
                want |= 1u << n;
        }
        ASSERT_EQ(unsigned(uint8_t(holds[size_t(r)])), want) << name << " row " << r;
    }
}

} // namespace

// The first needle long, the others beginning with three bytes between them (the first one's
// scan looks out for those as it goes): texts that hold the first needle and one of the others
// far past it (the scan jumps over the rest of a text once it has a find), near it or before it,
// a zero byte inside a text, the last needle only at a text's start, at the column's very end:
// each row's bits are the ones a search of its own text gives, in rows as filled and reordered.
TEST(Grids, ColumnRowsHoldingFindsTheOtherNeedlesWhereTheFirstJumpsAhead)
{
    const std::string zero(1, '\0');
    const std::vector<std::pair<std::string_view, bool>> needles{
        {"lima", false}, {"<", false}, {std::string_view(zero), false}, {"\x01W", true}};
    const std::string pad(70, 'x');
    const std::vector<std::string> pool{"lima", "xlimax" + pad + "<", "lima<", "<lima", "a" + zero + "b",
                                        "lima" + pad + zero, "\x01Wlima", "x\x01W", "lim" + pad + "a<",
                                        "plain", "", "lima" + pad + pad + "\x01W<"};
    std::mt19937 rng(17);
    for (int round = 0; round < 4; ++round) {
        StoreGrid g(nullptr);
        const int rows = 2000;
        std::vector<std::string> texts(rows);
        for (int r = 0; r < rows; ++r) {
            texts[size_t(r)] = pool[rng() % pool.size()];
            g.SetCells(0, r, texts[size_t(r)]);
        }
        if (round % 2) {
            std::vector<int> order(rows);
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), rng);
            g.PermuteStoreRows(0, order);
            std::vector<std::string> shown(rows);
            for (int r = 0; r < rows; ++r)
                shown[size_t(r)] = texts[size_t(order[size_t(r)])];
            texts.swap(shown);
        }
        ExpectRowsHolding(g, texts, needles, "round " + std::to_string(round));
    }
}

// Texts from a small alphabet (finds close together, in neighbouring texts, across two texts,
// places where a needle's first, middle and last bytes stand but not the rest), now and then a
// long one, searched for needles of one byte to past sixteen: each row's bits are a search of
// its own text's. Then a group of the column's starts whose last text reaches past 64 KB from
// the group's start, a needle far inside it.
TEST(Grids, ColumnRowsHoldingFindsNeedlesCloseTogetherAndDeepInLongTexts)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        StoreGrid g(nullptr);
        std::vector<std::string> texts(2000);
        for (size_t r = 0; r < texts.size(); ++r) {
            const size_t length = rng() % 200 == 0 ? 3000 + rng() % 3000 : rng() % 12;
            for (size_t i = 0; i < length; ++i)
                texts[r] += "aab"[rng() % 3];
            g.SetCells(0, int(r), texts[r]);
        }
        std::vector<std::string> words;
        for (size_t length : {1, 2, 3, 4, 5, 7, 9, 16, 17, 20}) {
            std::string w;
            for (size_t i = 0; i < length; ++i)
                w += "aab"[rng() % 3];
            words.push_back(w);
        }
        std::vector<std::pair<std::string_view, bool>> needles;
        for (size_t i = 0; i < 8; ++i)
            needles.emplace_back(words[(size_t(round) * 3 + i) % words.size()], i % 3 == 2);
        ExpectRowsHolding(g, texts, needles, "round " + std::to_string(round));
    }
    {
        // 31 texts of 2 KB, then one of 20 KB holding the needle at 10 KB: past 64 KB from the
        // start of its group; the next group starts after it
        StoreGrid g(nullptr);
        std::vector<std::string> texts(40, std::string(2000, 'q'));
        texts[31] = std::string(10000, 'q') + "lima" + std::string(10000, 'q');
        texts[33] = "lima";
        for (size_t r = 0; r < texts.size(); ++r)
            g.SetCells(0, int(r), texts[r]);
        ExpectRowsHolding(g, texts, {{"lima", false}, {"q", false}, {"qli", false}, {"ma", false}}, "a long last text");
    }
}

// Rows taken out of a store of a few thousand, most of them or few, by row or by rank, with the
// rows as they stood handed over or not, marks past the store's rows, a cell holding an object:
// the slots handed out hold the rows that went, and the rows that stay close up in their order.
TEST(Grids, StoreTakesTheMarkedRowsAndClosesUpTheOthers)
{
    TObject object;
    const struct {
        const char* name;
        int first, marks, goesOneIn;
        bool byRow, before, withObject;
    } cases[] = {
        {"most go, by row, handed over", 3, 5000, 16, true, true, false},
        {"most go, by row", 3, 5000, 16, true, false, false},
        {"most go, by row, marks past the rows", 3, 5100, 16, true, true, false},
        {"most go, by row, an object", 3, 5000, 16, true, true, true},
        {"few go, by rank, handed over", 0, 5000, -9, false, true, false},
        {"few go, by rank, marks past the rows", 10, 5200, -9, false, false, false},
        {"most go, by rank, all past the rows", 5003, 4000, 16, false, true, false},
        {"none go", 0, 5000, 0, true, true, false},
    };
    constexpr int kRows = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridCellStore store;
        for (int r = 0; r < kRows; ++r)
            store.SetText(0, r, std::to_string(r), kRows);
        if (c.withObject)
            store.SetObject(1, 7, &object);
        std::mt19937 rng(5);
        // (all but one in goesOneIn go; negative: one in that many; a mark is any byte but 0)
        std::vector<char> gone(size_t(c.marks), 0);
        size_t marked = 0;
        for (char& g : gone) {
            const bool goes = c.goesOneIn > 0 ? rng() % unsigned(c.goesOneIn) != 0
                                              : c.goesOneIn < 0 && rng() % unsigned(-c.goesOneIn) == 0;
            g = goes ? "\x01\x02\x40\x80\xFF"[rng() % 5] : 0;
            marked += goes;
        }
        TGridsVector<uint32_t> before;
        bool left = false;
        const TGridsVector<uint32_t> taken =
            store.TakeRows(c.first, gone, c.byRow, c.before ? &before : nullptr, c.before ? &left : nullptr);
        std::vector<std::string> stays, went;
        for (int r = 0; r < kRows; ++r)
            (r >= c.first && size_t(r - c.first) < gone.size() && gone[size_t(r - c.first)] ? went : stays)
                .push_back(std::to_string(r));
        ASSERT_EQ(store.Rows(), int(stays.size()));
        for (int r = 0; r < store.Rows(); ++r)
            ASSERT_EQ(std::string(store.Text(0, r)), stays[size_t(r)]) << r;
        // the slots of the rows that went, in their order, wherever they were handed
        std::vector<std::string> handed;
        if (left) {
            for (size_t i = 0; i < gone.size(); ++i)
                if (gone[i])
                    handed.emplace_back(store.SlotText(0, before[size_t(c.first) + i]));
        } else {
            for (uint32_t slot : taken)
                if (slot != TGridCellStore::kNoSlot)
                    handed.emplace_back(store.SlotText(0, slot));
            if (!c.byRow)
                ASSERT_EQ(taken.size(), marked); // (a row past the store's: no slot)
            if (c.byRow)
                for (size_t row = 0; row < taken.size(); ++row) {
                    const bool goes = row >= size_t(c.first) && gone[row - size_t(c.first)];
                    ASSERT_EQ(taken[row] != TGridCellStore::kNoSlot, goes) << row;
                }
        }
        EXPECT_EQ(handed, went);
        if (!before.empty()) {
            ASSERT_EQ(before.size(), size_t(kRows));
            for (int r = 0; r < kRows; ++r)
                ASSERT_EQ(std::string(store.SlotText(0, before[size_t(r)])), std::to_string(r)) << r;
        }
        EXPECT_EQ(left, c.byRow && c.before && !c.withObject && c.marks <= kRows - c.first && c.goesOneIn != 0);
    }
}

// A run of texts written to one column at once leaves the store as the same texts written cell by
// cell: into a fresh store and past its rows, with empty texts first, between and last, a text
// too far from its group's start for the block, over rows reordered (their slots no run: rotated,
// or two rows swapped among the run's last few alone; runs that go on past them), over cells already
// written, and a run that follows another.
TEST(Grids, StoreRunOfTextsWritesWhatCellByCellWrites)
{
    constexpr int kRows = 3000;
    const std::string huge(70000, 'h');
    auto textOf = [&](int r, int seed) -> std::string {
        if ((r + seed) % 7 == 0)
            return {};
        if (r == 1234)
            return huge;
        return std::string(size_t(r * 13 % 23), char('a' + (r + seed) % 26)) + std::to_string(r);
    };
    const struct {
        const char* name;
        int firstRow, count;
        int reordered; // (1: rotated, 2: two rows swapped among the last texts written, before the empty ones)
        bool written, twoRuns;
    } cases[] = {
        {"fresh store", 0, kRows, 0, false, false},
        {"past the store's rows, empty texts last", 40, kRows - 40, 0, false, false},
        {"rows reordered", 0, kRows, 1, false, false},
        {"rows reordered, the run going on past them", kRows / 2, kRows / 2 + 60, 1, false, false},
        {"two of the last rows swapped", 1, kRows - 1, 2, false, false},
        {"cells already written", 0, kRows, 0, true, false},
        {"a run after another", 0, kRows, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridCellStore run, cells;
        for (TGridCellStore* s : {&run, &cells}) {
            // (rows reordered with the column written to still empty: its texts go to slots of
            // its own, none written before)
            if (c.written || c.reordered == 1)
                for (int r = 0; r < kRows; r += 3)
                    s->SetText(c.written ? 1 : 2, r, "old" + std::to_string(r), kRows);
            if (c.reordered == 1)
                s->RotateRows(0, kRows / 3, kRows);
            if (c.reordered == 2) {
                s->SetText(0, kRows - 1, "x", kRows); // (the rows made first)
                s->MoveRow(kRows - 54, kRows - 53);
            }
        }
        std::vector<std::string> texts;
        for (int k = 0; k < c.count; ++k)
            texts.push_back(textOf(c.firstRow + k, 0));
        for (int k = c.count - 50; k < c.count; ++k)
            texts[size_t(k)].clear();
        auto write = [&](int first, int count, int seed) {
            std::vector<std::string_view> views;
            for (int k = 0; k < count; ++k) {
                if (seed)
                    texts[size_t(first - c.firstRow + k)] = textOf(first + k, seed);
                views.emplace_back(texts[size_t(first - c.firstRow + k)]);
            }
            run.SetTexts(1, first, views, kRows);
            for (int k = 0; k < count; ++k)
                cells.SetText(1, first + k, views[size_t(k)], kRows);
        };
        if (c.twoRuns) {
            write(c.firstRow, c.count / 2, 0);
            write(c.firstRow + c.count / 2, c.count - c.count / 2, 0);
            write(c.firstRow + 100, 200, 3); // (over the cells of the first run)
        } else {
            write(c.firstRow, c.count, 0);
        }
        ASSERT_EQ(run.Rows(), cells.Rows());
        for (int r = 0; r < kRows + 10; ++r)
            ASSERT_EQ(run.Text(1, r), cells.Text(1, r)) << r;
    }
}

// A cell written where it goes next after its column's texts (AppendText, SetCells' own way) leaves
// the store holding what was written, as SetText does, and anything else is left to SetText (both
// set against a plain table of the texts, rows moved as the store's): a table filled row after
// row with letters beyond ASCII and empty cells, rows written past the store's, texts too long for
// their group's reach, cells written again longer and shorter, rows reordered and cut short before
// the fill goes on over their slots, a row inserted at the top (the fill going on over rows written
// already), and a column holding texts set aside past its own.
TEST(Grids, StoreAppendedCellsHoldWhatWasWritten)
{
    constexpr int kCols = 4, kRows = 700;
    const std::string longText(70000, 'l');
    auto textOf = [&](int col, int row, int seed) -> std::string {
        const int k = (row * 7 + col * 3 + seed) % 11;
        if (k == 0)
            return {};
        if (k == 1)
            return "\xC5\x81\xC3\xB3" "d\xC5\xBA " + std::to_string(row); // (Łódź)
        if (k == 2)
            return "\xE2\x82\xAC\xE2\x80\x9E\xE2\x80\x9C\xE2\x80\xB0"; // (€„“‰)
        return std::string(size_t(k * (seed + 1)), char('a' + (row + col) % 26)) + std::to_string(row);
    };
    const struct {
        const char* name;
        int skipRows;      // rows the fill leaves out now and then (rows past the store's written later)
        bool longTexts;    // a text now and then too far from its group's start for the block
        bool rewrite;      // a second pass over some rows, longer and shorter texts
        bool reorder;      // rows rotated, cut short and a row inserted at the top during the fill
        bool asideFirst;   // a text set aside past the column's texts before the fill
    } cases[] = {
        {"a table filled row after row", 0, false, false, false, false},
        {"rows left out and written later", 5, false, false, false, false},
        {"texts too long for their group", 0, true, false, false, false},
        {"cells written again", 0, false, true, false, false},
        {"rows reordered, cut short and inserted during the fill", 0, false, false, true, false},
        {"a text set aside past the column's", 0, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGridCellStore appended, cells;
        std::vector<std::vector<std::string>> table; // (the texts written, by row)
        size_t appendedCount = 0;
        auto write = [&](int col, int row, const std::string& text) {
            if (appended.AppendText(col, row, text))
                ++appendedCount;
            else
                appended.SetText(col, row, text, kRows);
            cells.SetText(col, row, text, kRows);
            if (table.size() <= size_t(row))
                table.resize(size_t(row) + 1, std::vector<std::string>(kCols + 1));
            table[size_t(row)][size_t(col)] = text;
        };
        auto textAt = [&](int col, int row, int seed) {
            return c.longTexts && row % 97 == 50 && col == 1 ? longText : textOf(col, row, seed);
        };
        if (c.asideFirst) {
            write(2, 0, "first");
            write(2, kRows + 40, "far below");
        }
        bool reordered = false;
        for (int row = 0; row < kRows; ++row) {
            if (c.reorder && row == kRows / 2 && !reordered) {
                // (rotated, then cut short: the rows written again take the slots freed, in
                // another order than their rows')
                for (TGridCellStore* s : {&appended, &cells}) {
                    s->RotateRows(0, kRows / 5, kRows / 2);
                    s->TruncateRows(kRows / 4);
                }
                std::rotate(table.begin(), table.begin() + kRows / 5, table.begin() + kRows / 2);
                table.resize(kRows / 4);
                reordered = true;
                row = kRows / 4;
            }
            if (c.reorder && row == kRows / 2 + 20) {
                // (a row inserted at the top: the row written next holds the last slot written)
                for (TGridCellStore* s : {&appended, &cells})
                    s->InsertRows(0, s->Rows(), {0}, [](size_t) { return TGridCellStore::kNoSlot; });
                table.insert(table.begin(), std::vector<std::string>(kCols + 1));
            }
            if (c.skipRows && row % c.skipRows == 3)
                continue;
            for (int col = 0; col < kCols; ++col)
                write(col, row, textAt(col, row, 0));
        }
        if (c.skipRows)
            for (int row = 3; row < kRows; row += c.skipRows)
                for (int col = 0; col < kCols; ++col)
                    write(col, row, textAt(col, row, 0));
        if (c.rewrite)
            for (int row = 0; row < kRows; row += 3)
                for (int col = 0; col < kCols; ++col)
                    write(col, row, textAt(col, row, row % 2 ? 2 : -1));
        // (the way is taken for most cells of a fill; the plain paths never take it)
        if (!c.rewrite && !c.skipRows && !PlainPaths())
            EXPECT_GT(appendedCount, size_t(kCols * kRows / 2));
        ASSERT_EQ(appended.Rows(), cells.Rows());
        for (int col = 0; col < kCols + 1; ++col)
            for (int row = 0; row < kRows + 50; ++row) {
                const std::string expected = size_t(row) < table.size() ? table[size_t(row)][size_t(col)] : "";
                ASSERT_EQ(appended.Text(col, row), expected) << col << "," << row;
                ASSERT_EQ(cells.Text(col, row), expected) << col << "," << row;
            }
    }
}

// Stretches of records written to their columns at once leave the store as the same texts written
// cell by cell: into a fresh store (its columns and rows made by the first stretch), stretches of
// one record and of many, a field empty in a stretch's last record, a text too far from its group's
// start for the block, columns whose room falls short and grows, over rows reordered, over a
// column holding a text set aside past its texts, over cells already written, a table of
// fewer rows than the shared block keeps (its columns there), and half-empty columns (one empty
// in every other row, so that many stretches end on an empty field; one empty over runs of rows
// longer than a stretch, so that stretches of it are all empty and the next text comes after
// rows it never held; a record now and then empty in every field, which some stretches and the
// last end on).
TEST(Grids, StoreStretchesOfRecordsWriteWhatCellByCellWrites)
{
    constexpr size_t kFields = 5;
    const std::string huge(70000, 'h');
    bool halfEmpty = false;
    auto textOf = [&](int r, size_t f) -> std::string {
        if ((size_t(r) + f) % 9 == 4)
            return {};
        if (halfEmpty && ((f == 3 && r % 2 == 1) || (f == 4 && r / 150 % 3 != 0) || r % 97 == 96))
            return {};
        if (r == 1234 && f == 2)
            return huge;
        return std::string(size_t(r * 13 % 23) + f * 5, char('a' + (size_t(r) + f) % 26)) + std::to_string(r);
    };
    const struct {
        const char* name;
        int rows, expectRows;
        bool rotated, aside, written, halfEmpty;
    } cases[] = {
        {"fresh store", 3000, 3000, false, false, false, false},
        {"rows expected fewer than they come", 3000, 300, false, false, false, false},
        {"rows reordered", 3000, 3000, true, false, false, false},
        {"a text set aside past a column's texts", 3000, 3000, false, true, false, false},
        {"cells already written", 3000, 3000, false, false, true, false},
        {"fewer rows than the shared block keeps", 200, 200, false, false, false, false},
        {"half-empty columns", 2910, 2910, false, false, false, true},
        {"half-empty columns, rows expected fewer than they come", 2910, 300, false, false, false, true},
        {"half-empty columns over cells already written", 2910, 2910, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        halfEmpty = c.halfEmpty;
        TGridCellStore stretches, cells;
        for (TGridCellStore* s : {&stretches, &cells}) {
            if (c.rotated || c.written) {
                for (int r = 0; r < c.rows; r += 3)
                    s->SetText(c.written ? 1 : int(kFields), r, "old" + std::to_string(r), c.expectRows);
                if (c.rotated)
                    s->RotateRows(0, c.rows / 3, c.rows);
            }
        }
        // stretches of 1 to 97 records
        int first = 0;
        for (int k = 0; first < c.rows; ++k) {
            const int count = std::min(c.rows - first, k % 5 == 1 ? 1 : 17 + k * 31 % 81);
            std::vector<std::string> texts;
            for (int r = first; r < first + count; ++r)
                for (size_t f = 0; f < kFields; ++f)
                    texts.push_back(textOf(r, f));
            const std::vector<std::string_view> views(texts.begin(), texts.end());
            stretches.SetRecordTexts(0, first, kFields, views, c.expectRows);
            for (size_t k2 = 0; k2 < views.size(); ++k2)
                cells.SetText(int(k2 % kFields), first + int(k2 / kFields), views[k2], c.expectRows);
            first += count;
            if (c.aside && k == 3)
                for (TGridCellStore* s : {&stretches, &cells})
                    s->SetText(3, first + 40, "ahead", c.expectRows);
        }
        ASSERT_EQ(stretches.Rows(), cells.Rows());
        for (int col = 0; col <= int(kFields); ++col)
            for (int r = 0; r < c.rows + 10; ++r)
                ASSERT_EQ(stretches.Text(col, r), cells.Text(col, r)) << col << "," << r;
    }
}

// A column of tens of megabytes (its room in large pages where its texts surely come), filled in
// runs of rows as a file is read, beside one that expected a tenth of its rows and grows past its
// room by copies. Texts written again at their length and at others, until the columns are packed
// again, and the rows rotated: every cell reads as the texts written.
TEST(Grids, ColumnsOfTensOfMegabytesKeepTheirTexts)
{
    constexpr int kRows = 200000, kRun = 1000;
    std::vector<std::vector<std::string>> plain(2, std::vector<std::string>(kRows));
    TGridCellStore store;
    for (int first = 0; first < kRows; first += kRun)
        for (size_t c = 0; c < 2; ++c) {
            std::vector<std::string_view> views;
            for (int r = first; r < first + kRun; ++r) {
                std::string& text = plain[c][size_t(r)];
                if (r % 11 != 0)
                    text = (c ? std::string("cell ") : std::string(size_t(330 + r % 40), char('a' + r % 26))) +
                           std::to_string(r * 7919 % 1000003);
                views.emplace_back(text);
            }
            store.SetTexts(int(c), first, views, c == 0 ? kRows : kRows / 10);
        }
    const auto expectPlain = [&](int rotated) {
        for (size_t c = 0; c < 2; ++c)
            for (int r = 0; r < kRows; ++r)
                ASSERT_EQ(store.Text(int(c), r), plain[c][size_t((r + rotated) % kRows)]) << c << "," << r;
    };
    expectPlain(0);
    for (int r = 0; r < kRows; r += 3)
        for (size_t c = 0; c < 2; ++c) {
            std::string& text = plain[c][size_t(r)];
            if (r % 2 == 0)
                text += " longer";
            else if (!text.empty())
                text.back() = 'x';
            store.SetText(int(c), r, text, kRows);
        }
    store.RotateRows(0, kRows / 3, kRows);
    expectPlain(kRows / 3);
}

// Columns' rooms carved from regions shared by every store: stores filled in turn (their rooms
// lying between one another's, growing and given back as the columns outgrow them), one dropped
// while the others fill on, a new one made after: every cell of those left reads as written;
// rooms taken and given back directly keep the bytes of the others, a room larger than a region
// included.
TEST(Grids, ColumnRoomsSharedAmongStoresKeepEveryStoresTexts)
{
    constexpr int kRows = 30000, kRun = 500, kCols = 6;
    struct Filled {
        std::unique_ptr<TGridCellStore> store = std::make_unique<TGridCellStore>();
        std::vector<std::vector<std::string>> plain = std::vector<std::vector<std::string>>(
            kCols, std::vector<std::string>(kRows));
        int rows = 0;
    };
    std::vector<Filled> stores(3);
    const auto fill = [](Filled& f, size_t which, int upTo) {
        for (; f.rows < upTo; f.rows += kRun)
            for (int c = 0; c < kCols; ++c) {
                std::vector<std::string_view> views;
                for (int r = f.rows; r < f.rows + kRun; ++r) {
                    std::string& text = f.plain[size_t(c)][size_t(r)];
                    // (texts longer further down: the rooms reckoned from the first fall short)
                    text = std::string(size_t(4 + (r * 31 + c) % 17 + r / 1000), char('a' + (r + c + int(which)) % 26)) +
                           std::to_string(r);
                    views.emplace_back(text);
                }
                f.store->SetTexts(c, f.rows, views, which == 1 ? kRows / 4 : kRows);
            }
    };
    const auto expect = [](const Filled& f) {
        for (int c = 0; c < kCols; ++c)
            for (int r = 0; r < f.rows; ++r)
                ASSERT_EQ(f.store->Text(c, r), f.plain[size_t(c)][size_t(r)]) << c << "," << r;
    };
    for (int upTo = kRun * 4; upTo <= kRows / 2; upTo += kRun * 4)
        for (size_t k = 0; k < stores.size(); ++k)
            fill(stores[k], k, upTo);
    stores[0].store.reset();
    stores[0].rows = 0;
    for (size_t k = 1; k < stores.size(); ++k)
        fill(stores[k], k, kRows);
    stores[0].store = std::make_unique<TGridCellStore>();
    fill(stores[0], 0, kRows);
    for (const Filled& f : stores)
        expect(f);
    // rows cut short give back what their columns held past them; the rest stays
    stores[1].store->TruncateRows(kRows / 3);
    stores[1].rows = kRows / 3;
    for (const Filled& f : stores)
        expect(f);

    // rooms taken directly: each keeps its bytes while others are given back around it, and a
    // room past a region's size lies whole where it was given
    std::vector<std::pair<char*, size_t>> rooms;
    for (size_t k = 0; k < 24; ++k) {
        const size_t bytes = (size_t(64) << 10) + k * 40961;
        char* const room = static_cast<char*>(TakeColumnRoom(bytes));
        std::memset(room, int('A' + k), bytes);
        rooms.emplace_back(room, bytes);
    }
    const size_t large = size_t(80) << 20;
    char* const big = static_cast<char*>(TakeColumnRoom(large));
    big[0] = 'x';
    big[large - 1] = 'y';
    for (size_t k = 0; k < rooms.size(); k += 2)
        GiveColumnRoom(rooms[k].first, rooms[k].second);
    char* const after = static_cast<char*>(TakeColumnRoom(size_t(100) << 10));
    std::memset(after, 'z', size_t(100) << 10);
    for (size_t k = 1; k < rooms.size(); k += 2) {
        const auto [room, bytes] = rooms[k];
        EXPECT_EQ(size_t(std::count(room, room + bytes, char('A' + k))), bytes) << k;
        GiveColumnRoom(room, bytes);
    }
    EXPECT_EQ(big[0], 'x');
    EXPECT_EQ(big[large - 1], 'y');
    EXPECT_EQ(size_t(std::count(after, after + (size_t(100) << 10), 'z')), size_t(100) << 10);
    GiveColumnRoom(big, large);
    GiveColumnRoom(after, size_t(100) << 10);
    for (const Filled& f : stores)
        expect(f);
}

// Rooms of a region given back while rooms on either side of them live on: the whole large pages
// of the stretch they leave go back to the system, though no one of the rooms held a whole one (a
// grid's small columns closed while another grid's room in the same region stays), and the
// region carved from is carved again from the end of its last room held.
TEST(Grids, ColumnRoomsGivenBackAmongHeldOnesGiveBackTheirStretch)
{
    if (PlainPaths())
        return; // (rooms come from the heap: no region to look at; a skip would mark the whole run skipped)
    const size_t edge = size_t(300) << 10, middle = size_t(1) << 20, count = 12;
    const size_t page = 4096, large = size_t(2) << 20;
    char* before = nullptr;
    char* after = nullptr;
    std::vector<char*> between;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // (laid one after another unless a region filled on the way: then again, in the next)
        before = static_cast<char*>(TakeColumnRoom(edge));
        between.clear();
        for (size_t k = 0; k < count; ++k)
            between.push_back(static_cast<char*>(TakeColumnRoom(middle)));
        after = static_cast<char*>(TakeColumnRoom(edge));
        bool laid = between[0] == before + edge && after == between.back() + middle;
        for (size_t k = 1; k < count; ++k)
            laid = laid && between[k] == between[k - 1] + middle;
        if (laid || attempt == 1)
            break;
        for (char* room : between)
            GiveColumnRoom(room, middle);
        GiveColumnRoom(before, edge);
        GiveColumnRoom(after, edge);
    }
    ASSERT_EQ(between[0], before + edge);
    ASSERT_EQ(after, between.back() + middle);
    std::memset(before, 'b', edge);
    std::memset(after, 'a', edge);
    for (char* room : between)
        std::memset(room, 'm', middle);
    for (char* room : between)
        GiveColumnRoom(room, middle);

    const uintptr_t from = (uintptr_t(between[0]) + large - 1) & ~uintptr_t(large - 1);
    const uintptr_t to = uintptr_t(after) & ~uintptr_t(large - 1);
    ASSERT_GE(to - from, size_t(8) << 20);
    std::vector<unsigned char> resident((to - from) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }), 0)
        << "pages of the stretch kept";
    EXPECT_EQ(size_t(std::count(before, before + edge, 'b')), edge);
    EXPECT_EQ(size_t(std::count(after, after + edge, 'a')), edge);

    // the last room of the region carved from given back: the next is carved where the stretch began
    GiveColumnRoom(after, edge);
    char* const again = static_cast<char*>(TakeColumnRoom(edge));
    EXPECT_EQ(again, before + edge);
    std::memset(again, 'g', edge);
    EXPECT_EQ(size_t(std::count(before, before + edge, 'b')), edge);
    GiveColumnRoom(again, edge);
    GiveColumnRoom(before, edge);
}

// Rooms taken and given back from several threads at once, in sizes from below a region's
// smallest room to past a region, each held a while and given back out of order: every room keeps
// the bytes written to it till it goes, whatever the others do around it.
TEST(Grids, ColumnRoomsTakenFromSeveralThreadsKeepTheirBytes)
{
    const auto work = [](unsigned seed, int& faults) {
        std::mt19937 random(seed);
        std::vector<std::tuple<char*, size_t, char>> held;
        for (int step = 0; step < 400; ++step) {
            if (held.size() < 12 && random() % 3 != 0) {
                const size_t sizes[] = {size_t(100) << 10, size_t(300) << 10, size_t(1) << 20, size_t(5) << 20,
                                        size_t(70) << 20};
                const size_t bytes = (step == 200 ? sizes[4] : sizes[random() % 4]) + random() % 9000;
                char* const room = static_cast<char*>(TakeColumnRoom(bytes));
                const char mark = char('a' + random() % 26);
                std::memset(room, mark, bytes);
                held.emplace_back(room, bytes, mark);
            } else if (!held.empty()) {
                const size_t k = random() % held.size();
                const auto [room, bytes, mark] = held[k];
                if (size_t(std::count(room, room + bytes, mark)) != bytes)
                    ++faults;
                GiveColumnRoom(room, bytes);
                held.erase(held.begin() + std::ptrdiff_t(k));
            }
        }
        for (const auto& [room, bytes, mark] : held) {
            if (size_t(std::count(room, room + bytes, mark)) != bytes)
                ++faults;
            GiveColumnRoom(room, bytes);
        }
    };
    std::array<int, 3> faults{};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < faults.size(); ++t)
        threads.emplace_back(work, 17 + t, std::ref(faults[t]));
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < faults.size(); ++t)
        EXPECT_EQ(faults[t], 0) << "thread " << t;
}

// Columns told the bytes they are to hold (ExpectColumnBytes): one told exactly, one told too
// little (outgrown after its first stretches, and again later), one told less than its first
// stretch holds, one told far more, and a hint taken back; each filled a stretch at a time with
// texts growing longer further down, then a few cells set again: every cell reads as written.
TEST(Grids, ColumnsToldTheirBytesKeepTheirTextsWhenTheyOutgrowThem)
{
    constexpr int kRows = 40000, kRun = 700, kCols = 5;
    std::vector<std::vector<std::string>> plain(kCols, std::vector<std::string>(kRows));
    size_t total = 0;
    for (int c = 0; c < kCols; ++c)
        for (int r = 0; r < kRows; ++r) {
            plain[size_t(c)][size_t(r)] = std::string(size_t(1 + r / 2000 + (r * 7 + c) % 5), char('a' + (r + c) % 26)) +
                                          std::to_string(r);
            if (c == 0)
                total += plain[0][size_t(r)].size();
        }
    const size_t hints[kCols] = {total, total / 3, 10, total * 4, total / 2};
    TGridCellStore store;
    for (int c = 0; c < kCols; ++c)
        store.ExpectColumnBytes(c, hints[c]);
    store.ExpectColumnBytes(4, 0);
    for (int first = 0; first < kRows; first += kRun)
        for (int c = 0; c < kCols; ++c) {
            std::vector<std::string_view> views;
            for (int r = first; r < std::min(kRows, first + kRun); ++r)
                views.emplace_back(plain[size_t(c)][size_t(r)]);
            store.SetTexts(c, first, views, kRows);
        }
    for (int c = 0; c < kCols; ++c)
        for (int r = 0; r < kRows; r += 997) {
            plain[size_t(c)][size_t(r)] = "set again " + std::to_string(r * c);
            store.SetText(c, r, plain[size_t(c)][size_t(r)], kRows);
        }
    for (int c = 0; c < kCols; ++c)
        for (int r = 0; r < kRows; ++r)
            ASSERT_EQ(store.Text(c, r), plain[size_t(c)][size_t(r)]) << c << "," << r;
}

// Columns filled a row at a time as a file is read, and in runs of rows, while the grid expects
// as many rows as they get, fewer, more than a column keeps in the shared block, or none: past the
// rows and bytes the shared block keeps for a column, with texts emptied and written again at
// other lengths on the way, every cell reads as a plain table of texts says.
TEST(Grids, ColumnsGrowingARowAtATimeKeepTheirTextsWhateverTheRowsExpected)
{
    constexpr int kCols = 40, kRows = 300;
    for (const int expect : {kRows, 20, 120, 0}) {
        SCOPED_TRACE("rows expected: " + std::to_string(expect));
        TGridCellStore store;
        std::vector<std::vector<std::string>> plain(kCols, std::vector<std::string>(kRows));
        auto expectPlain = [&](int rows) {
            for (int c = 0; c < kCols; ++c)
                for (int r = 0; r <= rows; ++r)
                    ASSERT_EQ(store.Text(c, r), r < kRows ? plain[size_t(c)][size_t(r)] : std::string())
                        << c << "," << r;
        };
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                // (column 5 passes 4 KB of texts first, column 7 holds a long text from row 30)
                std::string text = c % 9 == 3 && r % 4 == 1 ? std::string()
                                   : c == 5                  ? std::string(40, 'x') + std::to_string(r)
                                   : c == 7 && r == 30       ? std::string(3000, 'l')
                                                             : "Ø" + std::to_string(r * 1000 + c);
                store.SetText(c, r, text, expect);
                plain[size_t(c)][size_t(r)] = std::move(text);
            }
            if (r % 37 == 0) {
                // a cell written again shorter and longer, then back, in a column still growing
                store.SetText(1, r / 2, "", expect);
                store.SetText(2, r / 3, plain[2][size_t(r / 3)] + "longer", expect);
                plain[1][size_t(r / 2)].clear();
                plain[2][size_t(r / 3)] += "longer";
            }
            if (r == 10 || r == 60 || r == 254 || r == 256)
                expectPlain(r + 1);
        }
        expectPlain(kRows);
    }
    // runs of rows at once into columns of few rows, a run past the slots a column keeps in the
    // shared block, and a column's own texts written over its later rows
    for (const int expect : {64, 0}) {
        SCOPED_TRACE("runs, rows expected: " + std::to_string(expect));
        TGridCellStore store;
        std::vector<std::vector<std::string>> plain(4, std::vector<std::string>(kRows));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) {
                plain[size_t(c)][size_t(r)] = "Köln " + std::to_string(r);
                store.SetText(c, r, plain[size_t(c)][size_t(r)], expect);
            }
        const int runs[][2] = {{0, 2}, {3, 60}, {1, 7}, {2, 280}}; // (column, rows from row 2)
        for (const auto& [c, count] : runs) {
            std::vector<std::string> texts;
            for (int k = 0; k < count; ++k)
                texts.push_back(k % 6 == 5 || k == count - 1 ? std::string() : std::to_string(c * 7 + k));
            const std::vector<std::string_view> views(texts.begin(), texts.end());
            store.SetTexts(c, 2, views, expect);
            for (int k = 0; k < count; ++k)
                plain[size_t(c)][size_t(2 + k)] = texts[size_t(k)];
        }
        for (int r = 0; r < 3; ++r) {
            store.SetText(1, r + 4, store.Text(1, r), expect);
            plain[1][size_t(r + 4)] = plain[1][size_t(r)];
        }
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r <= kRows; ++r)
                ASSERT_EQ(store.Text(c, r), c < 4 && r < kRows ? plain[size_t(c)][size_t(r)] : std::string())
                    << c << "," << r;
    }
    // columns of a table so wide that their share of its room is a few hundred slots, filled past
    // it a cell at a time and in runs of rows while the grid expects ten times as many rows (or
    // fewer than they get): they take room for those rows as they outgrow their share, and keep
    // every text
    for (const int expect : {3000, 1000}) {
        SCOPED_TRACE("wide, rows expected: " + std::to_string(expect));
        constexpr int kWide = 400000, kDeep = 2000;
        TGridCellStore store;
        store.SetText(kWide - 1, 0, "far", expect);
        std::vector<std::vector<std::string>> plain(3, std::vector<std::string>(kDeep));
        for (int r = 0; r < kDeep; r += 100) {
            std::vector<std::string> run;
            for (int k = 0; k < 100; ++k) {
                const int row = r + k;
                plain[0][size_t(row)] = "Ø" + std::to_string(row * 37);
                store.SetText(0, row, plain[0][size_t(row)], expect);
                plain[2][size_t(row)] = row % 7 == 3 ? std::string() : std::string(size_t(row % 50), 'z');
                store.SetText(2, row, plain[2][size_t(row)], expect);
                run.push_back(std::to_string(row) + (row % 3 ? "" : " and a longer tail"));
            }
            const std::vector<std::string_view> views(run.begin(), run.end());
            store.SetTexts(1, r, views, expect);
            for (int k = 0; k < 100; ++k)
                plain[1][size_t(r + k)] = run[size_t(k)];
        }
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r <= kDeep; ++r)
                ASSERT_EQ(store.Text(c, r), r < kDeep ? plain[size_t(c)][size_t(r)] : std::string()) << c << "," << r;
        EXPECT_EQ(store.Text(kWide - 1, 0), "far");
    }
}

// A table one row deep and very wide (a file of one long record), its cells rewritten at other
// lengths until the block the small columns share is written again, then columns given more rows
// (a second, a few with gaps, one a row at a time as a file is read, runs of rows at once, more
// than a column keeps in the shared block, texts too long for it), rows emptied, searched, copied
// and let go: every step reads as a plain table of texts says.
TEST(Grids, WideShallowColumnsHoldTheirTextsThroughRewritesAndGrowth)
{
    constexpr int kCols = 20000, kRows = 70;
    std::vector<std::array<std::string, kRows>> plain(kCols);
    TGridCellStore store;
    auto set = [&](int c, int r, std::string text) {
        store.SetText(c, r, text, 0);
        plain[size_t(c)][size_t(r)] = std::move(text);
    };
    auto expectPlain = [&](const char* step) {
        for (int c = 0; c < kCols + 2; ++c)
            for (int r = 0; r <= kRows; ++r) {
                const std::string want = c < kCols && r < kRows ? plain[size_t(c)][size_t(r)] : std::string();
                ASSERT_EQ(store.Text(c, r), want) << step << " cell " << c << "," << r;
            }
    };
    for (int c = 0; c < kCols; ++c)
        set(c, 0, "Zürich " + std::to_string(c));
    expectPlain("filled");
    // the same length in place, other lengths, empty, and one past the longest a shared text takes
    for (int round = 0; round < 6; ++round)
        for (int c = round % 3; c < kCols; c += 3)
            set(c, 0, c % 11 == 0 ? std::string() : std::string(size_t(round * 3 + c % 5), char('a' + round)) + "€");
    set(7, 0, std::string(5000, 'w'));
    expectPlain("rewritten");
    // a second row in every fifth column, a row with a gap before it in every thirteenth, every
    // row in every seventh, and texts that together pass what the shared block takes in two
    for (int c = 0; c < kCols; c += 5)
        set(c, 1, "row two " + std::to_string(c));
    for (int c = 0; c < kCols; c += 13)
        set(c, 4, "gap " + std::to_string(c));
    for (int c = 0; c < kCols; c += 7)
        for (int r = 1; r < kRows; ++r)
            set(c, r, std::to_string(r * c));
    // a row at a time, each past the room the column took when it last grew; a row far past it
    for (int r = 1; r < 12; ++r)
        for (int c = 2; c < kCols; c += 11)
            set(c, r, r % 4 == 3 ? std::string() : "Ø" + std::to_string(r * 100000 + c));
    for (int c = 4; c < kCols; c += 17)
        set(c, 40, "far " + std::to_string(c));
    // runs of rows at once, over texts held, with empty texts among and after them
    for (int c = 6; c < kCols; c += 9) {
        std::vector<std::string> run;
        for (int r = 3; r < 15; ++r)
            run.push_back(r % 5 == 0 || r == 14 ? std::string() : std::to_string(c) + "-" + std::to_string(r));
        std::vector<std::string_view> views(run.begin(), run.end());
        store.SetTexts(c, 3, views, 0);
        for (int r = 3; r < 15; ++r)
            plain[size_t(c)][size_t(r)] = run[size_t(r - 3)];
    }
    // one column's own texts written back over its next rows (read from where it keeps them)
    for (int r = 0; r < 5; ++r) {
        store.SetText(13, r + 5, store.Text(13, r), 0);
        plain[13][size_t(r + 5)] = plain[13][size_t(r)];
    }
    set(10, 2, std::string(3000, 'x'));
    set(10, 3, std::string(1500, 'y'));
    set(20, 1, std::string(4000, 'z'));
    set(3, 0, "Köln");
    expectPlain("more rows");
    // rows emptied: some columns back to one text or none
    for (int c = 0; c < kCols; c += 10)
        set(c, 1, "");
    for (int c = 0; c < kCols; c += 26)
        for (int r = 0; r < 5; ++r)
            set(c, r, "");
    expectPlain("emptied");
    std::vector<int> stored;
    store.ForEachStoredCell(0, 0, 30, kRows, [&](int c, int r) { stored.push_back(c * 100 + r); });
    std::vector<int> plainStored;
    for (int c = 0; c <= 30; ++c)
        for (int r = 0; r < kRows; ++r)
            if (!plain[size_t(c)][size_t(r)].empty())
                plainStored.push_back(c * 100 + r);
    EXPECT_EQ(stored, plainStored);
    for (const int c : {1, 3, 5, 6, 10, 13, 14, 26, 65}) {
        const std::vector<char> holds = store.RowsHolding(c, 0, kRows, {{"ö", false}, {"r", true}, {"€", false}, {"4", false}});
        for (int r = 0; r <= kRows; ++r) {
            const std::string text = r < kRows ? plain[size_t(c)][size_t(r)] : std::string();
            const int want = (text.find("ö") != std::string::npos ? 1 : 0) | (text.starts_with("r") ? 2 : 0) |
                             (text.find("€") != std::string::npos ? 4 : 0) | (text.find("4") != std::string::npos ? 8 : 0);
            EXPECT_EQ(int(static_cast<unsigned char>(holds[size_t(r)])), want) << c << "," << r;
        }
    }
    // a row's cells copied to another store, then every row but the second let go
    TGridCellStore copy;
    copy.SetText(0, 0, "x", 0);
    const uint32_t slot = copy.CopySlot(store, 4);
    for (int c = 0; c < kCols; ++c)
        ASSERT_EQ(copy.SlotText(c, slot), plain[size_t(c)][4]) << c;
    store.MoveRow(0, 1);
    store.TruncateRows(1);
    for (int c = 0; c < kCols; ++c) {
        plain[size_t(c)][0] = plain[size_t(c)][1];
        for (int r = 1; r < kRows; ++r)
            plain[size_t(c)][size_t(r)].clear();
    }
    expectPlain("the first row alone");
}

// A very wide table told each column's bytes before it is written a few rows at a time, a column
// after another (as a file of wide records is read): every cell reads as written whether the
// bytes told were those written, fewer (the column grows as it would untold) or more, and with
// texts of 256 bytes and more among them (a length kept in a byte cannot say so); then through
// rows rewritten with other lengths (enough to close up the block), emptied and let go. Told
// exactly, the shared block holds the texts and a byte a row besides.
TEST(Grids, WideColumnsToldTheirBytesHoldTheirTexts)
{
    constexpr int kCols = 4000, kRows = 101, kRun = 6;
    const struct {
        const char* name;
        int shortBy, moreBy;
        bool long256;
    } cases[] = {{"told exactly", 0, 0, false},
                 {"told too few in every third column", 5, 0, false},
                 {"told more than they get", 0, 40, false},
                 {"texts of 256 bytes and more among them", 0, 0, true}};
    for (const auto& tell : cases) {
        SCOPED_TRACE(tell.name);
        std::vector<std::vector<std::string>> plain(kCols, std::vector<std::string>(kRows));
        std::vector<size_t> bytes(kCols);
        unsigned value = 11;
        size_t texts = 0;
        for (int c = 0; c < kCols; ++c) {
            for (int r = 0; r < kRows; ++r) {
                value = value * 1103515245u + 12345u;
                std::string& text = plain[size_t(c)][size_t(r)];
                if (r == 0)
                    text = "c" + std::to_string(c);
                else if ((value >> 7) % 9 != 0)
                    text = std::string(size_t((value >> 11) % 30), char('a' + c % 26)) + (c % 3 ? "" : "ø");
                if (tell.long256 && c % 50 == 7 && r == 40 + c % 7)
                    text = std::string(size_t(255 + c % 3), 'L');
                bytes[size_t(c)] += text.size();
            }
            texts += bytes[size_t(c)];
            if (c % 3 == 0)
                bytes[size_t(c)] -= std::min(bytes[size_t(c)], size_t(tell.shortBy));
            bytes[size_t(c)] += size_t(tell.moreBy);
        }
        TGridCellStore store;
        store.ExpectTexts(0, kRows, bytes);
        std::vector<std::string_view> run;
        for (int first = 0; first < kRows; first += kRun)
            for (int c = 0; c < kCols; ++c) {
                run.assign(plain[size_t(c)].begin() + first, plain[size_t(c)].begin() + std::min(kRows, first + kRun));
                store.SetTexts(c, first, run, kRows);
            }
        auto expectPlain = [&](const char* step) {
            for (int c = 0; c <= kCols; ++c)
                for (int r = 0; r <= kRows; ++r) {
                    const std::string want = c < kCols && r < kRows ? plain[size_t(c)][size_t(r)] : std::string();
                    ASSERT_EQ(store.Text(c, r), want) << step << " cell " << c << "," << r;
                }
        };
        expectPlain("written");
        // (the plain ways keep each text's end in two bytes)
        if (tell.shortBy == 0 && tell.moreBy == 0 && !tell.long256 && !PlainPaths())
            EXPECT_LE(store.SharedTextBytes(), texts + size_t(kCols) * (kRows + 4) + (size_t(64) << 10));
        const int c7 = 7 + 50 * 3;
        const std::vector<char> holds = store.RowsHolding(c7, 0, kRows - 1, {{"h", true}});
        for (int r = 0; r < kRows; ++r)
            EXPECT_EQ(holds[size_t(r)] != 0, plain[c7][size_t(r)].starts_with("h")) << r;
        std::vector<std::string> visited(kRows);
        store.ForEachText(c7, 0, kRows - 1, [&](int r, std::string_view text) { visited[size_t(r)] = text; });
        EXPECT_EQ(visited, plain[c7]);
        for (int c = 0; c < kCols; c += 4) {
            plain[size_t(c)][3] = "rewritten " + std::to_string(c);
            store.SetText(c, 3, plain[size_t(c)][3], kRows);
        }
        for (int c = 1; c < kCols; c += 7) {
            plain[size_t(c)][kRows - 1].clear();
            store.SetText(c, kRows - 1, "", kRows);
        }
        expectPlain("rewritten");
        store.TruncateRows(50);
        for (auto& column : plain)
            std::fill(column.begin() + 50, column.end(), std::string());
        expectPlain("cut to 50 rows");
    }
}

// Runs of a few rows written to columns that keep their texts in the block the small columns
// share, beside the same texts written cell by cell: runs past the texts held, after rows left
// empty and over texts held, runs that outgrow a column's room partway (its room told too small,
// or reckoned from its first texts), texts of 256 bytes and more among them, and empty texts
// within and at the end of a run. Every cell reads the same in both stores.
TEST(Grids, SmallColumnRunsWriteWhatCellByCellWrites)
{
    constexpr int kCols = 1200, kRows = 60;
    const struct {
        const char* name;
        bool told;
        int shortBy;
    } cases[] = {{"room told", true, 0}, {"room told too small", true, 40}, {"room reckoned", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned value = 5;
        auto next = [&](unsigned n) {
            value = value * 1103515245u + 12345u;
            return (value >> 8) % n;
        };
        std::vector<std::vector<std::string>> texts(kCols, std::vector<std::string>(kRows));
        std::vector<size_t> bytes(kCols);
        for (int col = 0; col < kCols; ++col)
            for (int r = 0; r < kRows; ++r) {
                std::string& text = texts[size_t(col)][size_t(r)];
                const unsigned kind = next(20);
                if (kind == 0 && col % 5 == 1)
                    text = std::string(256 + next(40), 'L');
                else if (kind > 3)
                    text = std::string(size_t(next(36)), char('a' + col % 26)) + std::to_string(r);
                bytes[size_t(col)] += text.size();
                if (r == kRows - 1)
                    bytes[size_t(col)] -= std::min(bytes[size_t(col)], size_t(c.shortBy));
            }
        TGridCellStore run, cells;
        if (c.told) {
            run.ExpectTexts(0, kRows, bytes);
            cells.ExpectTexts(0, kRows, bytes);
        }
        // each column written in runs of 1 to 13 rows from its first row on, some rows skipped
        // between them; every third column's runs then written again from a few rows back
        std::vector<int> at(kCols, 0);
        std::vector<std::string_view> views;
        for (bool more = true; more;) {
            more = false;
            for (int col = 0; col < kCols; ++col) {
                int& first = at[size_t(col)];
                if (first >= kRows)
                    continue;
                more = true;
                if (next(6) == 0)
                    first += 1 + int(next(3));
                const int count = std::min(kRows - std::min(first, kRows), 1 + int(next(13)));
                const int from = col % 3 == 0 && first >= 4 && next(4) == 0 ? first - 3 : first;
                views.clear();
                for (int r = from; r < first + count; ++r)
                    views.emplace_back(texts[size_t(col)][size_t(r)]);
                run.SetTexts(col, from, views, kRows);
                for (int r = from; r < first + count; ++r)
                    cells.SetText(col, r, texts[size_t(col)][size_t(r)], kRows);
                first += count;
            }
        }
        for (int col = 0; col <= kCols; ++col)
            for (int r = 0; r <= kRows; ++r)
                ASSERT_EQ(run.Text(col, r), cells.Text(col, r)) << col << "," << r;
    }
}

// A wide table filled a row at a time as a file is read, below a row of short titles, each column
// with texts of its own length or of lengths that vary (and empty ones), the grid expecting the
// rows it gets, fewer than the shared block keeps, or the file's many more lines: every cell
// reads as written, and the shared block holds little besides them.
TEST(Grids, WideColumnsFilledRowByRowBelowShortTitlesHoldTheirTexts)
{
    constexpr int kCols = 3000, kRows = 101;
    for (const int expectRows : {kRows, 60, 838}) {
        SCOPED_TRACE("expecting " + std::to_string(expectRows) + " rows");
        std::vector<std::vector<std::string>> plain(kCols, std::vector<std::string>(kRows));
        TGridCellStore store;
        unsigned value = 7;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                value = value * 1103515245u + 12345u;
                std::string text;
                if (r == 0)
                    text = "c" + std::to_string(c);
                else if (c % 4 == 0)
                    text = "15/07/19" + std::to_string(10 + r % 90);
                else if (c % 4 == 1)
                    text = std::string(size_t((value >> 9) % 40), 'n') + "ø";
                else if (c % 4 == 2 && (value >> 5) % 3 != 0)
                    text = std::to_string(value % 100000);
                store.SetText(c, r, text, expectRows);
                plain[size_t(c)][size_t(r)] = std::move(text);
            }
        size_t texts = 0;
        for (int c = 0; c < kCols; ++c)
            for (int r = 0; r <= kRows; ++r) {
                ASSERT_EQ(store.Text(c, r), r < kRows ? plain[size_t(c)][size_t(r)] : std::string()) << c << "," << r;
                texts += r < kRows ? plain[size_t(c)][size_t(r)].size() : 0;
            }
        // (each column's room runs out now and then and it takes new room, leaving the old behind:
        // that is closed up as it goes, so the block stays near its texts and their ends)
        EXPECT_LE(store.SharedTextBytes(), (texts + size_t(kCols) * kRows * 2) * 3 / 2);
    }
}
