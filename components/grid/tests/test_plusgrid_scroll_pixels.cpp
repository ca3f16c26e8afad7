// A grid that scrolls moves the pixels that stay in view and paints what came into view (what
// waited to be painted moves along and is painted once); the plain way (QUELM_PLAIN_PATHS=1)
// paints what waits first and copies the area through a picture, and a box filled in its frame's
// colour is drawn as a frame and a fill. This program run again with the plain ways is the judge:
// after each group of page-downs, page-ups, line scrolls and jumps the grid's picture is the same,
// byte for byte, on grids with fixed rows and columns, gradient looks, grid lines on and off, and
// rows of differing heights.
#include "platform/testing/quelm_test_support.h"
#include "components/grid/PlusGrid.h"

#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"

#include <QCursor>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>

namespace {

struct ScrollCase {
    const char* name;
    TGridLook look;
    int fixedRows, fixedCols;
    bool lines;
    bool mixedHeights;
};

const ScrollCase kCases[] = {
    {"standard", glStandard, 1, 1, true, false},
    {"vista_mixed_heights", glVista, 1, 1, true, true},
    {"office_no_lines_two_fixed", glOffice2007, 2, 2, false, false},
    {"classic_no_fixed_mixed", glClassic, 0, 0, true, true},
};

// The groups of steps, each taken without a paint between its steps; the picture is taken after
// each group.
struct Step {
    UINT message;
    WPARAM code;
};
const std::vector<std::vector<Step>> kGroups = {
    {{WM_KEYDOWN, VK_NEXT}},
    {{WM_KEYDOWN, VK_NEXT}, {WM_KEYDOWN, VK_NEXT}, {WM_KEYDOWN, VK_NEXT}},
    {{WM_KEYDOWN, VK_PRIOR}},
    {{WM_VSCROLL, SB_LINEDOWN}, {WM_VSCROLL, SB_LINEDOWN}},
    {{WM_VSCROLL, SB_LINEUP}},
    {{WM_KEYDOWN, VK_NEXT}, {WM_KEYDOWN, VK_DOWN}, {WM_VSCROLL, SB_LINEDOWN}, {WM_KEYDOWN, VK_PRIOR}},
    {{WM_KEYDOWN, VK_END}}, // a jump across the columns
    {{WM_VSCROLL, SB_BOTTOM}},
    {{WM_KEYDOWN, VK_PRIOR}, {WM_KEYDOWN, VK_PRIOR}},
    {{WM_VSCROLL, SB_TOP}},
};

// The pictures of a case after each group of steps.
std::vector<QImage> ScrollPictures(const ScrollCase& c)
{
    QCursor::setPos(QPoint(-1000, -1000)); // no cell under the mouse, whatever ran before
    TForm form(nullptr);
    form.SetClientWidth(520);
    form.SetClientHeight(360);
    auto* g = new TPlusStringGrid(&form);
    g->SetParent(&form);
    g->SetBounds(0, 0, 500, 330);
    g->SetColCount(9);
    g->SetRowCount(400);
    g->SetFixedRows(c.fixedRows);
    g->SetFixedCols(c.fixedCols);
    g->SetLook(c.look);
    if (!c.lines)
        g->SetOptions(g->Options() - TGridOptions{goHorzLine, goVertLine, goFixedHorzLine, goFixedVertLine});
    for (int r = 0; r < 400; ++r) {
        if (c.mixedHeights)
            g->SetRowHeights(r, 16 + (r * 7) % 23);
        for (int col = 0; col < 9; ++col)
            g->SetCells(col, r, col == 2 ? "a longer text of row " + std::to_string(r) : std::to_string(col * 1000 + r));
    }
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
    // the keys below are read with no modifier held, whatever ran before
    QTest::keyRelease(form.Host()->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
    g->Invalidate();
    g->Update();
    std::vector<QImage> pictures;
    for (const auto& group : kGroups) {
        for (const Step& s : group) {
            WORD key = WORD(s.code);
            if (s.message == WM_KEYDOWN)
                g->Perform(WM_KEYDOWN, key, 0);
            else
                g->Perform(s.message, s.code, 0);
        }
        g->Update();
        pictures.push_back(g->ControlHost()->SurfaceImage()->convertToFormat(QImage::Format_RGB32));
    }
    return pictures;
}

QString PictureName(const QString& folder, const ScrollCase& c, size_t group)
{
    return folder + "/" + c.name + "_" + QString::number(group) + ".png";
}

} // namespace

// The pictures as this run draws them, saved where QUELM_SCROLL_PICTURES names. Run only by the
// judge below, with the plain ways.
TEST(PlusGridScrollPixels, DISABLED_SaveThePlainWaysPictures)
{
    const QString folder = qEnvironmentVariable("QUELM_SCROLL_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    for (const ScrollCase& c : kCases) {
        const std::vector<QImage> pictures = ScrollPictures(c);
        for (size_t i = 0; i < pictures.size(); ++i)
            ASSERT_TRUE(pictures[i].save(PictureName(folder, c, i))) << c.name;
    }
}

TEST(PlusGridScrollPixels, SameBytesAsThePlainWay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(quelmtest::RunDisabledTestAlone("PlusGridScrollPixels.DISABLED_SaveThePlainWaysPictures",
                                                 {{"QUELM_PLAIN_PATHS", "1"}, {"QUELM_SCROLL_PICTURES", folder.path().toStdString()}}));
    for (const ScrollCase& c : kCases) {
        const std::vector<QImage> mine = ScrollPictures(c);
        ASSERT_EQ(mine.size(), kGroups.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            if (i > 0) // every group moves the view
                EXPECT_NE(mine[i], mine[i - 1]) << c.name << " group " << i;
            SCOPED_TRACE(std::string(c.name) + " after group " + std::to_string(i));
            const QImage reference = QImage(PictureName(folder.path(), c, i)).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(reference.size(), mine[i].size());
            int differ = 0;
            for (int y = 0; y < reference.height(); ++y)
                differ += std::memcmp(reference.constScanLine(y), mine[i].constScanLine(y),
                                      size_t(reference.width()) * 4) != 0;
            EXPECT_EQ(differ, 0) << "rows that differ";
        }
    }
}
