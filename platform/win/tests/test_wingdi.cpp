#include "platform/win/WinGdi.h"
#include "platform/testing/quelm_test_support.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <random>
#include <vector>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A white test device with its own recorder.
struct GdiDevice {
    explicit GdiDevice(int w = 40, int h = 40) : dc(w, h) { dc.Recorder = &log; }
    COLORREF At(int x, int y) { return GetPixel(&dc, x, y); }
    HDC operator&() { return &dc; }
    DeviceContext dc;
    TGdiRecorder log;
};

// Selects a new object for the scope of a test and frees it afterwards.
struct Selected {
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
    ~Selected()
    {
        SelectObject(dc_, old_);
        DeleteObject(object_);
    }
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};

QRect InkBox(DeviceContext& dc, COLORREF background = kWhite)
{
    QRect box;
    const QImage* image = dc.Image();
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            if (QColorToColorRef(image->pixelColor(x, y)) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// A font of a face at a character height in pixels.
HFONT MakeFont(const char* faceName, int height)
{
    LOGFONT face{};
    face.lfHeight = height;
    std::strcpy(face.lfFaceName, faceName);
    return CreateFontIndirect(&face);
}

// Makes the rectangles of `clip` the device's clip region.
void SelectClipOf(HDC dc, const QRegion& clip)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const QRect& r : clip) {
        HRGN part = CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    SelectClipRgn(dc, region);
    DeleteObject(region);
}
} // namespace

TEST(GdiShapes, RectangleKeepsThePenInsideAndTheNullPenShrinksTheFill)
{
    GdiDevice d;
    Selected brush(&d, CreateSolidBrush(kRed));
    Rectangle(&d, 2, 2, 6, 6);
    EXPECT_EQ(d.At(2, 2), kBlack);
    EXPECT_EQ(d.At(5, 5), kBlack);
    EXPECT_EQ(d.At(5, 3), kBlack);
    EXPECT_EQ(d.At(3, 3), kRed);
    EXPECT_EQ(d.At(4, 4), kRed);
    EXPECT_EQ(d.At(6, 6), kWhite);
    EXPECT_EQ(d.At(6, 2), kWhite);

    SelectObject(&d, GetStockObject(NULL_PEN));
    Rectangle(&d, 10, 10, 14, 14);
    EXPECT_EQ(d.At(10, 10), kRed);
    EXPECT_EQ(d.At(12, 12), kRed);
    EXPECT_EQ(d.At(13, 13), kWhite);
    EXPECT_EQ(d.At(13, 10), kWhite);

    ASSERT_EQ(d.log.Count("Rectangle"), 2);
    EXPECT_EQ(d.log.Records[0].ToString(), "Rectangle(2,2,6,6) pen=#000000/1 brush=#FF0000");
    EXPECT_EQ(d.log.Records[1].ToString(), "Rectangle(10,10,14,14) pen=null brush=#FF0000");
}

TEST(GdiShapes, WidePenRectangleStaysInside)
{
    GdiDevice d;
    Selected pen(&d, CreatePen(PS_SOLID, 3, kBlue));
    Rectangle(&d, 0, 0, 10, 10);
    for (int i : {0, 1, 2})
        EXPECT_EQ(d.At(i, 5), kBlue) << i;
    EXPECT_EQ(d.At(3, 5), kWhite);
    EXPECT_EQ(d.At(9, 9), kBlue);
    EXPECT_EQ(d.At(10, 10), kWhite);
}

// Wide lines on an image are written directly; through a painter on another surface Qt strokes
// them. Both give round ends and joins and a horizontal or vertical line exactly the pen's width
// thick; over random polylines they differ only on a few pixels of the rims. A clip region holds
// for the direct writing too.
TEST(GdiShapes, WidePolylinesWrittenDirectlyMatchThePaintersStroke)
{
    for (int width : {2, 3, 4, 5, 8}) {
        GdiDevice d(60, 60);
        Selected pen(&d, CreatePen(PS_SOLID, width, kBlue));
        const POINT flat[] = {{10, 10}, {40, 10}, {40, 45}};
        Polyline(&d, flat, 3);
        int thick = 0, wide = 0;
        for (int y = 0; y < 60; ++y)
            thick += d.At(25, y) == kBlue;
        for (int x = 0; x < 60; ++x)
            wide += d.At(x, 30) == kBlue;
        EXPECT_EQ(thick, width) << width;
        EXPECT_EQ(wide, width) << width;
        EXPECT_EQ(d.At(40, 10), kBlue) << "the join is filled, width " << width;
        EXPECT_EQ(d.At(40 + width / 2 + 1, 10 - width / 2 - 1), kWhite) << "the join is round, width " << width;
    }

    std::srand(7);
    for (int width : {2, 3, 6}) {
        std::vector<POINT> points;
        for (int i = 0; i < 40; ++i)
            points.push_back(POINT{5 + std::rand() % 190, 5 + std::rand() % 140});
        GdiDevice direct(200, 150);
        QImage surface(200, 150, QImage::Format_RGB32);
        surface.fill(Qt::white);
        QPixmap pixmap(200, 150);
        pixmap.fill(Qt::white);
        {
            QPainter painter(&pixmap);
            DeviceContext stroked(&painter, QSize(200, 150));
            Selected a(&direct, CreatePen(PS_SOLID, width, kRed));
            Selected b(&stroked, CreatePen(PS_SOLID, width, kRed));
            Polyline(&direct, points.data(), int(points.size()));
            Polyline(&stroked, points.data(), int(points.size()));
        }
        const QImage mine = direct.dc.Image()->convertToFormat(QImage::Format_RGB32);
        const QImage theirs = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        int ink = 0, differ = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                ink += theirs.pixel(x, y) != 0xFFFFFFFFu;
                differ += mine.pixel(x, y) != theirs.pixel(x, y);
            }
        EXPECT_GT(ink, 1000) << width;
        EXPECT_LT(differ, ink / 25) << width;
    }

    GdiDevice clipped(40, 40);
    Selected pen(&clipped, CreatePen(PS_SOLID, 5, kRed));
    HRGN region = CreateRectRgn(0, 0, 20, 40);
    SelectClipRgn(&clipped, region);
    DeleteObject(region);
    const POINT across[] = {{2, 20}, {38, 20}};
    Polyline(&clipped, across, 2);
    EXPECT_EQ(clipped.At(19, 20), kRed);
    EXPECT_EQ(clipped.At(20, 20), kWhite);
    EXPECT_EQ(clipped.At(30, 20), kWhite);
}

// Bars' frames: wide pens along columns and rows, one polyline each, or a comb of a hundred teeth
// in one polyline (past the point where the raster keeps track of the rows it has written). Their
// pixels are the pen's disc swept along each segment, worked out here pixel by pixel from the
// nearest point of the segment: a pixel centre nearer than half the width is covered, one right on
// the rim only below or to the right of that point. Under no clip, a clip cutting the frames, and
// a clip of two rectangles.
TEST(GdiShapes, WideAxisAlignedSegmentsCoverTheSweptDisc)
{
    constexpr int kW = 90, kH = 70;
    const auto covered = [](const std::vector<POINT>& line, int width, int x, int y) {
        for (size_t i = 1; i < line.size(); ++i) {
            const POINT a = line[i - 1], b = line[i];
            const long nx = std::clamp<long>(x, std::min(a.x, b.x), std::max(a.x, b.x));
            const long ny = std::clamp<long>(y, std::min(a.y, b.y), std::max(a.y, b.y));
            const long ex = x - nx, ey = y - ny, d4 = 4 * (ex * ex + ey * ey), w2 = long(width) * width;
            if (d4 < w2 || (d4 == w2 && (ey > 0 || (ey == 0 && ex > 0))))
                return true;
        }
        return false;
    };
    std::vector<std::vector<POINT>> frames;
    for (const POINT& a : {POINT{20, 10}, POINT{20, 60}, POINT{-5, 10}})
        for (const POINT& b : {POINT{20, 55}, POINT{20, 11}, POINT{20, 10}, POINT{70, 10}, POINT{95, 10}, POINT{20, -8}})
            if (a.x == b.x || a.y == b.y)
                frames.push_back({a, b});
    frames.push_back({{30, 62}, {30, 20}, {34, 20}, {34, 62}, {30, 62}}); // a bar's frame
    frames.push_back({{45, 62}, {45, 5}, {45, 62}});                       // a bar narrower than a pixel
    std::vector<POINT> comb{{2, 66}};
    for (int tooth = 0; tooth < 100; ++tooth) {
        const LONG x = 2 + tooth * 85 / 100, top = 4 + (tooth * 37) % 50;
        comb.insert(comb.end(), {POINT{x, top}, POINT{x, 66}, POINT{LONG(2 + (tooth + 1) * 85 / 100), 66}});
    }
    frames.push_back(comb);
    const QRegion cut(QRect(12, 8, 50, 40));
    const QRegion two = QRegion(QRect(0, 0, 25, 70)) + QRegion(QRect(31, 20, 40, 30));
    for (const QRegion* clip : {static_cast<const QRegion*>(nullptr), &cut, &two})
        for (int width : {2, 3, 4, 5, 8, 9})
            for (const std::vector<POINT>& frame : frames) {
                SCOPED_TRACE(testing::Message() << "width " << width << ", " << frame.size() << " points from "
                                                << frame[0].x << "," << frame[0].y << " to " << frame[1].x << ","
                                                << frame[1].y << (clip ? ", clipped" : ""));
                GdiDevice d(kW, kH);
                if (clip)
                    SelectClipOf(&d, *clip);
                Selected pen(&d, CreatePen(PS_SOLID, width, kBlue));
                Polyline(&d, frame.data(), int(frame.size()));
                int wrong = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const bool expected = (!clip || clip->contains(QPoint(x, y))) && covered(frame, width, x, y);
                        if ((d.At(x, y) == kBlue) != expected && ++wrong <= 3)
                            ADD_FAILURE() << "pixel " << x << "," << y << (expected ? " not covered" : " covered");
                    }
                EXPECT_EQ(wrong, 0);
            }
}

// Whether a wide pen drawn along `line` covers the pixel x, y: the pen's disc swept along each
// segment, worked out from the nearest point of the segment in whole numbers: a pixel centre
// nearer than half the width, or right on the rim below or to the right of that point.
static bool SweptDiscCovers(const std::vector<POINT>& line, int width, long x, long y)
{
    using Big = __int128;
    const Big w2 = Big(width) * width;
    for (size_t i = 1; i < line.size(); ++i) {
        const long ax = line[i - 1].x, ay = line[i - 1].y, dx = line[i].x - ax, dy = line[i].y - ay;
        const long px = x - ax, py = y - ay, dot = px * dx + py * dy, l2 = dx * dx + dy * dy;
        if (l2 == 0 || dot <= 0 || dot >= l2) {
            // nearest to an end
            const long ex = dot <= 0 || l2 == 0 ? px : px - dx, ey = dot <= 0 || l2 == 0 ? py : py - dy;
            const Big d4 = 4 * Big(ex * ex + ey * ey);
            if (d4 < w2 || (d4 == w2 && (ey > 0 || (ey == 0 && ex > 0))))
                return true;
            continue;
        }
        // nearest to the foot of the perpendicular: the pixel lies cross / l2 * (dy, -dx) from it
        const long cross = px * dy - py * dx;
        const Big d4 = 4 * Big(cross) * cross, limit = w2 * l2;
        const long ey = -cross * dx, ex = cross * dy;
        if (d4 < limit || (d4 == limit && (ey > 0 || (ey == 0 && ex > 0))))
            return true;
    }
    return false;
}

// Slanted wide lines: steep, shallow and diagonal segments of random points, some beyond the
// device, drawn one polyline for each pen width (past the point where the raster keeps track of
// its rows). Each pixel is judged by the swept disc, worked out here from the nearest point of
// each segment in whole numbers: nearer than half the width, or right on the rim below or to the
// right of that point. (Under QUELM_PLAIN_PATHS=1 every row is worked out the long way.)
TEST(GdiShapes, WideSlantedSegmentsCoverTheSweptDisc)
{
    constexpr int kW = 80, kH = 60;
    const auto covered = &SweptDiscCovers;
    std::mt19937 random(2026);
    for (int width : {2, 3, 4, 5, 6, 9}) {
        std::vector<POINT> line;
        for (int i = 0; i < 90; ++i)
            line.push_back(POINT{LONG(random() % 140) - 30, LONG(random() % 110) - 25});
        line.push_back(POINT{10, 10}); // a diagonal and a nearly flat and a nearly upright one
        line.push_back(POINT{50, 50});
        line.push_back(POINT{70, 48});
        line.push_back(POINT{71, 5});
        GdiDevice d(kW, kH);
        Selected pen(&d, CreatePen(PS_SOLID, width, kBlue));
        Polyline(&d, line.data(), int(line.size()));
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                wrong += (d.At(x, y) == kBlue) != covered(line, width, x, y);
        EXPECT_EQ(wrong, 0) << "width " << width;
    }
}

// A long wide line soon covers the picture, and a row whose pixels already hold the pen's colour
// is not written again: two polylines of a few hundred random segments each (each row reached
// far more often than it takes to read it from the picture) over a picture holding stripes of
// the pen's colour (whole rows and parts of rows) and of colours one step from it in a single
// channel, on 24-bit and 32-bit pictures, under no clip, a rectangle and two rectangles. Every
// pixel is judged from the picture before the lines: the pen's colour where the swept disc of
// either line covers it inside the clip, else what it held.
TEST(GdiShapes, WideLinesOverTheirOwnColourKeepEveryOtherPixel)
{
    constexpr int kW = 70, kH = 40;
    constexpr COLORREF kPen = RGB(20, 90, 200);
    const RECT stripes[][2] = {{{0, 5, kW, 8}, {}},                 // whole rows of the pen's colour
                               {{0, 12, 40, 18}, {45, 12, kW, 18}}, // rows of it but for a gap
                               {{0, 24, kW, 28}, {}},               // a colour one step off (below)
                               {{10, 32, 60, 36}, {}}};             // another one (below)
    const COLORREF stripeColour[] = {kPen, kPen, RGB(20, 90, 201), RGB(21, 90, 200)};
    // many segments over the left part of the picture (its rows read there), then the second line
    // runs across the whole of it, over the stripes read there
    std::mt19937 random(77);
    std::vector<POINT> lines[2];
    for (std::vector<POINT>& line : lines)
        for (int i = 0; i < 260; ++i)
            line.push_back(POINT{LONG(random() % 30) - 5, LONG(random() % (kH + 10)) - 5});
    for (int i = 0; i < 50; ++i)
        lines[1].push_back(POINT{LONG(random() % (kW + 20)) - 10, LONG(random() % (kH + 10)) - 5});
    // the pixels either line covers, for each width (in any clip)
    std::map<int, std::vector<bool>> covers;
    for (int width : {2, 5, 10})
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                covers[width].push_back(SweptDiscCovers(lines[0], width, x, y) || SweptDiscCovers(lines[1], width, x, y));
    const QRegion rectangle(QRect(6, 3, 55, 32));
    const QRegion two = QRegion(QRect(0, 0, 30, kH)) + QRegion(QRect(36, 10, 30, 25));
    for (int bits : {24, 32})
        for (const QRegion* clip : {static_cast<const QRegion*>(nullptr), &rectangle, &two})
            for (int width : {2, 5, 10}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << (clip ? ", clipped" : ""));
                HBITMAP bitmap = CreateBitmap(kW, kH, 1, UINT(bits), nullptr);
                ASSERT_NE(bitmap, nullptr);
                HDC dc = CreateCompatibleDC(nullptr);
                HGDIOBJ old = SelectObject(dc, bitmap);
                const RECT all{0, 0, kW, kH};
                HBRUSH white = CreateSolidBrush(kWhite);
                FillRect(dc, &all, white);
                DeleteObject(white);
                for (size_t i = 0; i < std::size(stripes); ++i) {
                    HBRUSH brush = CreateSolidBrush(stripeColour[i]);
                    for (const RECT& r : stripes[i])
                        if (r.right > r.left)
                            FillRect(dc, &r, brush);
                    DeleteObject(brush);
                }
                const QImage before = bitmap->image.convertToFormat(QImage::Format_RGB32);
                if (clip)
                    SelectClipOf(dc, *clip);
                HPEN pen = CreatePen(PS_SOLID, width, kPen);
                HGDIOBJ oldPen = SelectObject(dc, pen);
                for (const std::vector<POINT>& line : lines)
                    Polyline(dc, line.data(), int(line.size()));
                SelectObject(dc, oldPen);
                DeleteObject(pen);
                SelectObject(dc, old);
                DeleteDC(dc);
                const QImage after = bitmap->image.convertToFormat(QImage::Format_RGB32);
                DeleteObject(bitmap);
                int wrong = 0, inked = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const bool drawn = (!clip || clip->contains(QPoint(x, y))) && covers[width][size_t(y * kW + x)];
                        const QRgb expected = drawn ? qRgb(20, 90, 200) : before.pixel(x, y);
                        inked += drawn;
                        if (after.pixel(x, y) != expected && ++wrong <= 3)
                            ADD_FAILURE() << "pixel " << x << "," << y << (drawn ? " not drawn" : " changed");
                    }
                EXPECT_EQ(wrong, 0);
                EXPECT_GT(inked, kW * kH / 3);
            }
}

// A thin line written straight into an image starts its walk where it enters the clip: the same
// pixels as the painter's walk of the whole line (a device drawn through a pixmap), for lines of
// every slope and direction coming from far beside the device, inside it, and under a clip.
TEST(GdiShapes, ThinLinesWrittenDirectlyMatchThePaintersWalk)
{
    std::srand(12);
    const auto far = [] { return std::rand() % 2 ? std::rand() % 90 - 15 : std::rand() % 6000 - 3000; };
    std::vector<POINT> points{{-3000, 10}, {70, 11}, {30, -3000}, {31, 3000}, {-100, -100}, {200, 200},
                              {59, 0}, {0, 39}, {5, 5}, {5, 5}, {-1, 20}, {60, 20}};
    for (int i = 0; i < 400; ++i)
        points.push_back(POINT{far(), far()});
    for (bool clipped : {false, true}) {
        GdiDevice direct(60, 40);
        QPixmap pixmap(60, 40);
        pixmap.fill(Qt::white);
        {
            QPainter painter(&pixmap);
            DeviceContext walked(&painter, QSize(60, 40));
            if (clipped) {
                for (HDC dc : {&direct.dc, &walked}) {
                    HRGN region = CreateRectRgn(7, 3, 50, 31);
                    SelectClipRgn(dc, region);
                    DeleteObject(region);
                }
            }
            for (size_t i = 0; i + 1 < points.size(); i += 2) {
                Polyline(&direct, &points[i], 2);
                Polyline(&walked, &points[i], 2);
            }
        }
        const QImage mine = direct.dc.Image()->convertToFormat(QImage::Format_RGB32);
        const QImage theirs = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_NE(theirs.pixel(20, 20), 0xFFFFFFFFu) << "a line across the device draws";
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(mine.pixel(x, y), theirs.pixel(x, y)) << "at " << x << "," << y << " clipped " << clipped;
    }
}

// Lines from a damaged metafile may run billions of pixels: they draw their visible part at once.
TEST(GdiShapes, LinesFarBeyondTheSurfaceDrawTheirVisiblePart)
{
    for (int width : {1, 4}) {
        GdiDevice d;
        Selected pen(&d, CreatePen(PS_SOLID, width, kBlue));
        MoveToEx(&d, -1000000000, 20, nullptr);
        LineTo(&d, 1000000000, 20);
        const POINT far[] = {{20, -2000000000}, {20, 2000000000}};
        Polyline(&d, far, 2);
        EXPECT_EQ(d.At(5, 20), kBlue) << width;
        EXPECT_EQ(d.At(20, 5), kBlue) << width;
        EXPECT_EQ(d.At(5, 5), kWhite) << width;
    }
}

TEST(GdiShapes, LineToLeavesOutItsEndPoint)
{
    GdiDevice d;
    MoveToEx(&d, 0, 5, nullptr);
    LineTo(&d, 5, 5);
    EXPECT_EQ(d.At(0, 5), kBlack);
    EXPECT_EQ(d.At(4, 5), kBlack);
    EXPECT_EQ(d.At(5, 5), kWhite);
    LineTo(&d, 5, 0); // from the current position, upwards
    EXPECT_EQ(d.At(5, 5), kBlack);
    EXPECT_EQ(d.At(5, 1), kBlack);
    EXPECT_EQ(d.At(5, 0), kWhite);
    MoveToEx(&d, 10, 10, nullptr);
    LineTo(&d, 14, 14);
    EXPECT_EQ(d.At(13, 13), kBlack);
    EXPECT_EQ(d.At(14, 14), kWhite);
    ASSERT_EQ(d.log.Count("LineTo"), 3);
    EXPECT_EQ(d.log.Records[1].Rect.left, 5);
    EXPECT_EQ(d.log.Records[1].Rect.top, 5);
    EXPECT_EQ(d.log.Records[1].Rect.bottom, 0);
}

TEST(GdiShapes, StyledPenFollowsItsPatternWithOpaqueGaps)
{
    GdiDevice d;
    Selected pen(&d, CreatePen(PS_DOT, 1, kBlack));
    SetBkColor(&d, kRed);
    MoveToEx(&d, 0, 0, nullptr);
    LineTo(&d, 12, 0);
    const COLORREF expected[] = {kBlack, kBlack, kBlack, kRed, kRed, kRed, kBlack, kBlack, kBlack, kRed};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(d.At(x, 0), expected[x]) << x;
    SetBkMode(&d, TRANSPARENT);
    MoveToEx(&d, 0, 2, nullptr);
    LineTo(&d, 12, 2);
    EXPECT_EQ(d.At(4, 2), kWhite);
}

TEST(GdiShapes, XorDrawingAndFocusRectUndoThemselves)
{
    GdiDevice d;
    RECT r{1, 1, 20, 20};
    FillRect(&d, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    const QImage before = d.dc.Image()->copy();
    SetROP2(&d, R2_XORPEN);
    Selected pen(&d, CreatePen(PS_SOLID, 1, kWhite));
    for (int i = 0; i < 2; ++i) {
        MoveToEx(&d, 5, 0, nullptr);
        LineTo(&d, 5, 30);
        if (i == 0)
            EXPECT_EQ(d.At(5, 10), QColorToColorRef(QColor(0x7F, 0x7F, 0x7F)));
    }
    EXPECT_EQ(*d.dc.Image(), before);
    SetROP2(&d, R2_COPYPEN);
    RECT f{3, 3, 15, 12};
    DrawFocusRect(&d, &f);
    EXPECT_NE(*d.dc.Image(), before);
    EXPECT_EQ(d.At(3, 3), QColorToColorRef(QColor(0x7F, 0x7F, 0x7F)));
    DrawFocusRect(&d, &f);
    EXPECT_EQ(*d.dc.Image(), before);
}

TEST(GdiShapes, PolygonFillModes)
{
    // a five-pointed star drawn in one stroke: its centre is inside only with WINDING
    POINT star[5];
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star[i] = POINT{LONG(std::lround(50 + 45 * std::cos(a))), LONG(std::lround(50 + 45 * std::sin(a)))};
    }
    for (int mode : {ALTERNATE, WINDING}) {
        GdiDevice d(100, 100);
        Selected brush(&d, CreateSolidBrush(kBlue));
        SelectObject(&d, GetStockObject(NULL_PEN));
        SetPolyFillMode(&d, mode);
        Polygon(&d, star, 5);
        EXPECT_EQ(d.At(50, 50), mode == WINDING ? kBlue : kWhite) << mode;
        EXPECT_EQ(d.At(50, 10), kBlue) << mode; // a point of the star
        EXPECT_EQ(d.At(5, 95), kWhite) << mode;
        EXPECT_EQ(d.log.Records.back().Flags, UINT(mode));
    }
}

// A dense series' area (thousands of points, many a column, edges crossing each row thousands
// of times) and a scribble crossing itself are filled in strips of columns: the pixels of the
// painter's one fill, for both fill modes, under a clip and without. And a 24-bit bitmap gets the same pixels as a 32-bit one from
// thin and wide lines (written directly into both), fills and the dense polygon.
TEST(GdiShapes, DensePolygonsAndTwentyFourBitBitmapsDrawTheSamePixels)
{
    std::mt19937 random(5);
    std::vector<POINT> area{{3, 150}, {296, 150}};
    for (int i = 6000; i >= 0; --i)
        area.push_back(POINT{LONG(3 + i * 293 / 6000), LONG(40 + random() % 100)});
    // and a scribble crossing itself everywhere, with points beyond the device
    std::vector<POINT> scribble;
    for (int i = 0; i < 2500; ++i)
        scribble.push_back(POINT{LONG(int(random() % 340) - 20), LONG(int(random() % 200) - 20)});
    for (const std::vector<POINT>* shape : {&area, &scribble}) {
        for (int mode : {ALTERNATE, WINDING})
            for (bool clipped : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << " clipped " << clipped << " scribble " << (shape == &scribble));
                GdiDevice d(300, 160);
                QImage painted(300, 160, QImage::Format_RGB32);
                painted.fill(Qt::white);
                QRect clip(0, 0, 300, 160);
                if (clipped) {
                    clip = QRect(17, 9, 250, 130);
                    HRGN region = CreateRectRgn(17, 9, 267, 139);
                    SelectClipRgn(&d, region);
                    DeleteObject(region);
                }
                Selected brush(&d, CreateSolidBrush(kRed));
                SelectObject(&d, GetStockObject(NULL_PEN));
                SetPolyFillMode(&d, mode);
                Polygon(&d, shape->data(), int(shape->size()));
                QPolygon polygon;
                for (const POINT& p : *shape)
                    polygon << QPoint(p.x, p.y);
                QPainter painter(&painted);
                painter.setClipRect(clip);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 0, 0));
                painter.drawPolygon(polygon, mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
                painter.end();
                const QImage mine = d.dc.Image()->convertToFormat(QImage::Format_RGB32);
                int differ = 0, ink = 0;
                for (int y = 0; y < 160; ++y)
                    for (int x = 0; x < 300; ++x) {
                        differ += mine.pixel(x, y) != painted.pixel(x, y);
                        ink += painted.pixel(x, y) == qRgb(255, 0, 0);
                    }
                EXPECT_EQ(differ, 0);
                EXPECT_GT(ink, 5000);
            }
    }

    // the dotted outline of a dense polygon is the same whether the polygon is filled or not
    GdiDevice together(300, 160), apart(300, 160);
    for (HDC d : {&together, &apart}) {
        Selected pen(d, CreatePen(PS_DOT, 1, kBlue));
        Selected brush(d, CreateSolidBrush(kRed));
        if (d == &apart) {
            HGDIOBJ dotted = SelectObject(d, GetStockObject(NULL_PEN));
            Polygon(d, area.data(), int(area.size()));
            SelectObject(d, dotted);
            SelectObject(d, GetStockObject(NULL_BRUSH));
        }
        Polygon(d, area.data(), int(area.size()));
    }
    EXPECT_EQ(*together.dc.Image(), *apart.dc.Image());

    QImage pictures[2];
    for (int bits : {32, 24}) {
        HBITMAP bitmap = CreateBitmap(300, 160, 1, UINT(bits), nullptr);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->image.depth(), bits);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const RECT all{0, 0, 300, 160};
        HBRUSH white = CreateSolidBrush(kWhite), red = CreateSolidBrush(kRed);
        FillRect(dc, &all, white);
        HGDIOBJ oldBrush = SelectObject(dc, red);
        Polygon(dc, area.data(), int(area.size()));
        for (int width : {1, 4}) {
            HPEN pen = CreatePen(PS_SOLID, width, width == 1 ? kBlue : RGB(0, 128, 64));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            Polyline(dc, area.data() + 2, 300);
            const POINT steep[] = {{10, 5}, {12, 155}, {290, 150}, {20, 7}};
            Polyline(dc, steep, 4);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(white);
        DeleteObject(red);
        pictures[bits == 24] = bitmap->image.convertToFormat(QImage::Format_RGB32);
        DeleteObject(bitmap);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[1].pixel(12, 80), qRgb(0, 128, 64));
}

TEST(GdiShapes, EllipseAndRoundRectStayInTheirBox)
{
    GdiDevice d;
    Selected brush(&d, CreateSolidBrush(kRed));
    Ellipse(&d, 2, 2, 22, 12);
    EXPECT_EQ(d.At(12, 7), kRed);
    EXPECT_EQ(d.At(2, 2), kWhite); // the corner lies outside the ellipse
    EXPECT_EQ(InkBox(d.dc), QRect(2, 2, 20, 10));
    GdiDevice e;
    Selected brush2(&e, CreateSolidBrush(kRed));
    RoundRect(&e, 1, 1, 31, 21, 8, 8);
    EXPECT_EQ(InkBox(e.dc), QRect(1, 1, 30, 20));
    EXPECT_EQ(e.At(1, 1), kWhite);
    EXPECT_EQ(e.At(15, 1), kBlack);
}

TEST(GdiFills, FillRectFrameRectAndClipping)
{
    GdiDevice d;
    Selected brush(&d, CreateSolidBrush(kRed));
    RECT r{2, 2, 8, 6};
    FillRect(&d, &r, static_cast<HBRUSH>(brush.object_));
    EXPECT_EQ(InkBox(d.dc), QRect(2, 2, 6, 4));
    RECT f{10, 10, 15, 15};
    FrameRect(&d, &f, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(d.At(10, 10), kBlack);
    EXPECT_EQ(d.At(14, 14), kBlack);
    EXPECT_EQ(d.At(12, 12), kWhite);

    GdiDevice c;
    IntersectClipRect(&c, 5, 5, 10, 10);
    RECT all{0, 0, 40, 40};
    FillRect(&c, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(InkBox(c.dc), QRect(5, 5, 5, 5));
    SelectClipRgn(&c, nullptr);
    SetViewportOrgEx(&c, 20, 20, nullptr);
    RECT small{0, 0, 2, 2};
    FillRect(&c, &small, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.At(0, 0), kBlack); // logical (0,0) is device (20,20)
    EXPECT_EQ(GetPixel(&c, -15, -15), kBlack);
}

// The clip in force is the context's own after whatever else clipped its painter: a text drawn in
// its box, a caller given the painter, another context on the same painter, a clip changed to an
// equal one or taken away, a bitmap selected in a memory context.
TEST(GdiFills, EachDrawingIsClippedAsItsContextIsNow)
{
    const auto fill = [](HDC dc, int stock) {
        RECT all{0, 0, 40, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(stock)));
    };
    const auto white = [](HDC dc) {
        SelectClipRgn(dc, nullptr);
        RECT all{0, 0, 40, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    };
    GdiDevice d;
    HRGN region = CreateRectRgn(0, 0, 30, 30);
    SelectClipRgn(&d, region);
    fill(&d, BLACK_BRUSH);
    RECT box{0, 0, 6, 6};
    DrawText(&d, "x", -1, &box, DT_SINGLELINE); // clips the painter to its box while it draws
    fill(&d, GRAY_BRUSH);
    EXPECT_EQ(InkBox(d.dc), QRect(0, 0, 30, 30)) << "after a text";
    EXPECT_EQ(d.At(20, 20), COLORREF(0x808080)) << "after a text";

    white(&d);
    SelectClipRgn(&d, region);
    if (QPainter* p = BeginGdiPaint(&d))
        p->setClipRect(QRect(0, 0, 3, 3), Qt::IntersectClip);
    fill(&d, BLACK_BRUSH);
    EXPECT_EQ(InkBox(d.dc), QRect(0, 0, 30, 30)) << "after a caller's own clip";

    white(&d);
    HRGN smaller = CreateRectRgn(10, 10, 20, 20);
    SelectClipRgn(&d, smaller);
    fill(&d, BLACK_BRUSH);
    EXPECT_EQ(InkBox(d.dc), QRect(10, 10, 10, 10)) << "a new clip";
    HRGN same = CreateRectRgn(10, 10, 20, 20);
    SelectClipRgn(&d, same);
    fill(&d, BLACK_BRUSH);
    EXPECT_EQ(InkBox(d.dc), QRect(10, 10, 10, 10)) << "an equal clip";
    SelectClipRgn(&d, nullptr);
    fill(&d, BLACK_BRUSH);
    EXPECT_EQ(InkBox(d.dc), QRect(0, 0, 40, 40)) << "no clip";

    // two contexts drawing through one painter, each in its own clip
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DeviceContext a(&painter, image.size()), b(&painter, image.size());
        HRGN left = CreateRectRgn(0, 0, 10, 40), right = CreateRectRgn(30, 0, 40, 40);
        SelectClipRgn(&a, left);
        SelectClipRgn(&b, right);
        fill(&a, BLACK_BRUSH);
        fill(&b, BLACK_BRUSH);
        fill(&a, GRAY_BRUSH);
        DeleteObject(left);
        DeleteObject(right);
    }
    EXPECT_EQ(QColorToColorRef(image.pixelColor(5, 5)), COLORREF(0x808080));
    EXPECT_EQ(QColorToColorRef(image.pixelColor(35, 5)), kBlack);
    EXPECT_EQ(QColorToColorRef(image.pixelColor(20, 5)), kWhite);

    // a memory context's clip holds on the bitmap selected after it drew on another
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP first = CreateCompatibleBitmap(&d, 40, 40), second = CreateCompatibleBitmap(&d, 40, 40);
    HGDIOBJ original = SelectObject(memory, second);
    fill(memory, BLACK_BRUSH);
    SelectObject(memory, first);
    SelectClipRgn(memory, smaller);
    fill(memory, WHITE_BRUSH);
    SelectObject(memory, second); // the same clip, a new surface
    fill(memory, WHITE_BRUSH);
    EXPECT_EQ(GetPixel(memory, 15, 15), kWhite);
    EXPECT_EQ(GetPixel(memory, 5, 5), kBlack);
    SelectObject(memory, original);
    DeleteDC(memory);
    DeleteObject(first);
    DeleteObject(second);
    DeleteObject(region);
    DeleteObject(smaller);
    DeleteObject(same);
}

TEST(GdiObjects, SelectedObjectsCannotBeDeletedAndStockObjectsStay)
{
    GdiDevice d;
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(&d, pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_FALSE(DeleteObject(pen));
    SelectObject(&d, old);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));

    const int level = SaveDC(&d);
    HBRUSH brush = CreateSolidBrush(kBlue);
    SelectObject(&d, brush);
    SetTextColor(&d, kRed);
    RestoreDC(&d, level);
    EXPECT_EQ(GetCurrentObject(&d, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetTextColor(&d), kBlack);
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiObjects, FixedSystemColoursAndDeviceCaps)
{
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), COLORREF(0xC8D0D4));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), kWhite);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), kBlack);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), COLORREF(0x808080));
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), COLORREF(0xE1FFFF));
    EXPECT_EQ(GetSysColorBrush(COLOR_HIGHLIGHT)->brush.lbColor, GetSysColor(COLOR_HIGHLIGHT));
    GdiDevice d;
    EXPECT_EQ(GetDeviceCaps(&d, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(&d, LOGPIXELSY), 96);
}

TEST(GdiText, DrawTextLayout)
{
    GdiDevice d(300, 100);
    Selected font(&d, CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"));
    SIZE plain{};
    GetTextExtentPoint32(&d, "Save as", 7, &plain);
    ASSERT_GT(plain.cx, 10);

    // prefix: the '&' takes no room; "&&" is one '&'
    RECT calc{10, 10, 10, 10};
    const int h = DrawText(&d, "&Save as", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right - calc.left, plain.cx);
    EXPECT_EQ(calc.bottom - calc.top, h);
    RECT calc2{0, 0, 0, 0};
    DrawText(&d, "&Save as", -1, &calc2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(calc2.right, plain.cx);
    EXPECT_EQ(d.log.Count("DrawText"), 0); // DT_CALCRECT draws nothing

    struct Case {
        const char* text;
        UINT format;
        std::vector<String> lines;
    };
    const Case cases[] = {
        {"Fish && &Chips", DT_SINGLELINE, {"Fish & Chips"}},
        {"one\r\ntwo\nthree", DT_LEFT, {"one", "two", "three"}},
        {"a very long caption that does not fit", DT_SINGLELINE | DT_END_ELLIPSIS, {}},
        {"a\tb", DT_SINGLELINE | DT_EXPANDTABS, {}},
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 60, 40};
        d.log.Clear();
        DrawText(&d, c.text, -1, &r, c.format);
        ASSERT_EQ(d.log.Count("DrawText"), 1);
        const auto& lines = d.log.Records.back().Lines;
        if (!c.lines.empty())
            EXPECT_EQ(lines, c.lines) << c.text;
    }
    // the ellipsis version fits the rectangle and ends in "..."
    RECT r{0, 0, 60, 40};
    DrawText(&d, "a very long caption that does not fit", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    const String shown = d.log.Records.back().Lines.at(0);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    SIZE s{};
    GetTextExtentPoint32(&d, shown.c_str(), int(shown.size()), &s);
    EXPECT_LE(s.cx, 60);
    // a tab stop is 8 average characters
    TEXTMETRIC tm{};
    GetTextMetrics(&d, &tm);
    RECT t{0, 0, 0, 0};
    DrawText(&d, "a\tb", -1, &t, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    SIZE b{};
    GetTextExtentPoint32(&d, "b", 1, &b);
    EXPECT_GE(t.right, 8 * tm.tmAveCharWidth + b.cx);
    // word break grows the height and takes the width of the widest line
    RECT w{0, 0, 50, 0};
    const int wh = DrawText(&d, "one two three four", -1, &w, DT_CALCRECT | DT_WORDBREAK);
    SIZE three{};
    GetTextExtentPoint32(&d, "three", 5, &three);
    EXPECT_LE(w.right, 50);
    EXPECT_GE(w.right, three.cx);
    EXPECT_GE(wh, 2 * tm.tmHeight);
    // a short text narrows the rectangle to itself; a word wider than the rectangle widens it
    RECT narrow{0, 0, 1280, 0};
    DrawText(&d, "Double click to select for graph", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
    SIZE whole{};
    GetTextExtentPoint32(&d, "Double click to select for graph", 32, &whole);
    EXPECT_EQ(narrow.right, whole.cx);
    RECT wide{0, 0, 10, 0};
    DrawText(&d, "unbreakable", -1, &wide, DT_CALCRECT | DT_WORDBREAK);
    SIZE word{};
    GetTextExtentPoint32(&d, "unbreakable", 11, &word);
    EXPECT_EQ(wide.right, word.cx);
}

// Shortening with an ellipsis keeps the longest beginning that fits (one more character would not),
// and a text of a million characters is shortened and drawn at once: each form measures only
// about as much of the text as is shown.
TEST(GdiText, EllipsisKeepsTheLongestFittingPartAndLongTextsDrawAtOnce)
{
    GdiDevice d(200, 40);
    const auto widthOf = [&](const String& t) {
        SIZE size{};
        GetTextExtentPoint32(&d, t.c_str(), int(t.size()), &size);
        return int(size.cx);
    };
    // (kerned pairs and letters of very different widths: a guess from the letters' own advances
    // is off on both sides)
    const String caption = "a very long caption that does not fit";
    HFONT kerned = MakeFont("DejaVu Sans", -17);
    const HGDIOBJ usual = GetCurrentObject(&d, OBJ_FONT);
    for (HGDIOBJ font : {usual, static_cast<HGDIOBJ>(kerned)})
    for (const String& text : {caption, String("AVAVAVAVAVAV To To To Wa Wa"), String("WWWWWiiiiiWWWWWiiiii...WW"),
                               Utf8ToString("Köln 12 µg/l bei 15 °C, Straße")})
        for (int width = 4; width < 200; width += 3) {
            SelectObject(&d, font);
            RECT r{0, 0, width, 20};
            DrawText(&d, text.c_str(), -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
            const String shown = d.log.Records.back().Lines.at(0);
            if (shown == text) {
                EXPECT_LE(widthOf(text), width);
                continue;
            }
            const String kept = shown.substr(0, shown.size() - 3);
            ASSERT_EQ(text.compare(0, kept.size(), kept), 0) << shown;
            EXPECT_TRUE(kept.empty() || widthOf(shown) <= width) << width << ": " << shown;
            EXPECT_GT(widthOf(text.substr(0, kept.size() + 1) + "..."), width) << width << ": one more would fit";
        }
    SelectObject(&d, usual);
    DeleteObject(kerned);
    const String million(1000000, 'x');
    const String words = [] {
        String w;
        while (w.size() < 1000000)
            w += "word ";
        return w;
    }();
    // a piece repeated to 100,000 characters
    const auto repeated = [](const String& piece) {
        String t;
        while (t.size() < 100000)
            t += piece;
        return t;
    };
    const String tabs = repeated("x\t");
    const struct {
        const char* what;
        String text;
        UINT format;
        String shownEnd; // how the drawn line ends ("" when it is drawn whole, clipped)
    } cases[] = {
        {"end ellipsis", million, DT_SINGLELINE | DT_END_ELLIPSIS, "..."},
        {"word ellipsis", words, DT_SINGLELINE | DT_WORD_ELLIPSIS, "word..."},
        {"path ellipsis", "/data/" + million + Utf8ToString("/Köln.txt"), DT_SINGLELINE | DT_PATH_ELLIPSIS,
         Utf8ToString(".../Köln.txt")},
        {"path ellipsis, long last part", "/data/" + million, DT_SINGLELINE | DT_PATH_ELLIPSIS, ""},
        {"end ellipsis, lines", million + "\n" + million, DT_END_ELLIPSIS, "..."},
        {"tabs expanded", tabs, DT_SINGLELINE | DT_EXPANDTABS, ""},
        {"tabs expanded, ellipsis", tabs, DT_SINGLELINE | DT_EXPANDTABS | DT_END_ELLIPSIS, "..."},
        {"word break, one word", String(100000, 'x'), DT_WORDBREAK, ""},
        {"word break, words", words.substr(0, 100000), DT_WORDBREAK, ""},
        {"word break, tabs", tabs, DT_WORDBREAK | DT_EXPANDTABS, ""},
        {"lines", repeated("a\n"), DT_LEFT, ""},
        {"prefixes", repeated("&a"), DT_SINGLELINE, ""},
        {"word break, path ellipsis", "/data/" + million, DT_WORDBREAK | DT_PATH_ELLIPSIS, ""},
        {"word ellipsis, lines", repeated("ab cd\n"), DT_WORD_ELLIPSIS | DT_WORDBREAK, ""},
    };
    for (const auto& c : cases) {
        RECT r{0, 0, 150, 40};
        d.log.Clear();
        // the thread's processor time: a loaded machine stretches the wall clock, not this
        const auto cpu = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        };
        const double start = cpu();
        DrawText(&d, c.text.c_str(), int(c.text.size()), &r, c.format);
        const double seconds = cpu() - start;
        EXPECT_LT(seconds, 10.0) << c.what; // a minute before
        ASSERT_EQ(d.log.Count("DrawText"), 1) << c.what;
        const String shown = d.log.Records.back().Lines.at(0);
        if (!c.shownEnd.empty()) {
            ASSERT_GE(shown.size(), c.shownEnd.size()) << c.what;
            EXPECT_EQ(shown.substr(shown.size() - c.shownEnd.size()), c.shownEnd) << c.what;
            EXPECT_LE(widthOf(shown), 150) << c.what;
        }
    }
}

// The widths of the texts measured lately are kept per font, the oldest giving way past a few
// thousand: through texts coming back at random, far more of them than are kept, in two fonts,
// every width asked for by extent or by DrawText's measuring is the text's own.
TEST(GdiText, KeptWidthsStayEachTextsOwnAsTextsComeAndGo)
{
    GdiDevice d(200, 40);
    d.dc.Recorder = nullptr;
    HFONT other = MakeFont("DejaVu Sans", -15);
    const HGDIOBJ usual = GetCurrentObject(&d, OBJ_FONT);
    const char* const letters[] = {"a", "b", "W", "i", "m", "1", " ", ".", "\xC3\xA4", "\xC3\x9F", "\xCE\xA9", "\xE2\x82\xAC"};
    std::mt19937 rng(65);
    std::vector<String> texts(12000);
    for (String& t : texts) {
        const int n = 1 + int(rng() % 20);
        for (int i = 0; i < n; ++i)
            t += letters[rng() % std::size(letters)];
        t = Utf8ToString(t);
    }
    for (int step = 0; step < 40000; ++step) {
        // recent texts come back more often than old ones
        const size_t pick = rng() % 3 == 0 ? rng() % texts.size() : (size_t(step) + rng() % 64) % texts.size();
        const String& text = texts[pick];
        const HGDIOBJ font = rng() % 2 ? usual : static_cast<HGDIOBJ>(other);
        SelectObject(&d, font);
        const int expected = QFontMetrics(static_cast<HFONT>(font)->QtFont()).horizontalAdvance(ToQString(text));
        int measured = 0;
        if (rng() % 2) {
            SIZE size{};
            GetTextExtentPoint32(&d, text.c_str(), int(text.size()), &size);
            measured = int(size.cx);
        } else {
            RECT r{0, 0, 1000, 40};
            DrawText(&d, text.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
            measured = int(r.right);
        }
        ASSERT_EQ(measured, expected) << "step " << step << ": " << text;
    }
    SelectObject(&d, usual);
    DeleteObject(other);
}

// '&' underlines the next character below the baseline, "&&" is a plain '&'; DT_NOPREFIX shows
// the '&', DT_HIDEPREFIX draws no underline and DT_PREFIXONLY nothing but the underline.
TEST(GdiText, DrawTextUnderlinesTheAccelerator)
{
    struct Case {
        const char* text;
        UINT format;
        bool underline; // ink below the baseline under the first letter "S"
        bool glyphs;    // ink above the baseline
        bool ampersand; // the '&' drawn: the line is wider than "Save"
    };
    const Case cases[] = {
        {"&Save", 0, true, true, false},
        {"&&Save", 0, false, true, true},
        {"&Save", DT_NOPREFIX, false, true, true},
        {"&Save", DT_HIDEPREFIX, false, true, false},
        {"&Save", DT_PREFIXONLY, true, false, false},
        {"Save", 0, false, true, false},
    };
    for (const Case& c : cases) {
        GdiDevice d(120, 40);
        Selected font(&d, CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"));
        SetBkMode(&d, TRANSPARENT);
        TEXTMETRIC tm{};
        GetTextMetrics(&d, &tm);
        SIZE s{}, save{};
        GetTextExtentPoint32(&d, "S", 1, &s);
        GetTextExtentPoint32(&d, "Save", 4, &save);
        RECT r{10, 5, 110, 35};
        DrawText(&d, c.text, -1, &r, DT_SINGLELINE | c.format);
        int below = 0, above = 0;
        const QImage* image = d.dc.Image();
        for (int y = 5; y < 35; ++y)
            for (int x = 10; x < 110; ++x) {
                const bool ink = QColorToColorRef(image->pixelColor(x, y)) != kWhite;
                if (y > 5 + tm.tmAscent && x < 10 + s.cx)
                    below += ink;
                else if (y <= 5 + tm.tmAscent)
                    above += ink;
            }
        EXPECT_EQ(below > 0, c.underline) << c.text << " " << c.format;
        EXPECT_EQ(above > 0, c.glyphs) << c.text << " " << c.format;
        if (c.glyphs)
            EXPECT_EQ(InkBox(d.dc).right() > 10 + save.cx + 2, c.ampersand) << c.text << " " << c.format;
    }
}

TEST(GdiText, DrawTextPlacesAndClipsItsInk)
{
    GdiDevice d(120, 40);
    Selected font(&d, CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"));
    SetBkMode(&d, TRANSPARENT);
    SetTextColor(&d, kBlue);
    RECT r{10, 5, 110, 35};
    DrawText(&d, "Wide", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const QRect ink = InkBox(d.dc);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 60, 3);
    EXPECT_NEAR(ink.center().y(), 20, 3);
    GdiDevice c(120, 40);
    Selected font2(&c, CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"));
    RECT narrow{0, 0, 12, 40};
    DrawText(&c, "WWWWWWWW", -1, &narrow, DT_SINGLELINE);
    EXPECT_LE(InkBox(c.dc).right(), 11);
}

TEST(GdiText, EscapementTurnsTheText)
{
    GdiDevice d(80, 80);
    Selected font(&d, CreateFont(-12, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    SetBkMode(&d, TRANSPARENT);
    TextOut(&d, 30, 70, "HHHHHH", 6);
    const QRect ink = InkBox(d.dc);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 2 * ink.width());
    EXPECT_LE(ink.bottom(), 70);
}

// The alignment of turned text works along the text's own direction: text turned a quarter
// turn, centred and aligned at its bottom, runs up and down around the reference point and lies
// on the side its top points to.
TEST(GdiText, AlignmentFollowsTheTurnedText)
{
    GdiDevice d(200, 200);
    Selected font(&d, CreateFont(-14, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    SetBkMode(&d, TRANSPARENT);
    SetTextAlign(&d, TA_CENTER | TA_BOTTOM);
    TextOut(&d, 100, 100, "Rotated label", 13);
    const QRect ink = InkBox(d.dc);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 3 * ink.width());
    EXPECT_LE(ink.right(), 101);
    EXPECT_GE(ink.left(), 80);
    EXPECT_NEAR(ink.center().y(), 100, 4);
}

// A text placed character by character (each at its own advance) draws what each character
// drawn alone at its place draws: letters beyond ASCII, a letter the face lacks (drawn in
// another face), a combining mark, a turned text; with advances far narrower than the glyphs and
// far wider. In an opaque background mode the characters' cells are filled first and no glyph is
// cut by the cell of the one after it. (Letters of scripts written right to left or joined are
// laid out as a line: MetafileText.RightToLeftLettersShowInReadingOrderInTheirAdvances.)
TEST(GdiText, CharactersPlacedOneByOneDrawAsEachAlone)
{
    struct Case {
        const char* name;
        const char* face;
        int escapement;
        std::u16string text;
        int advance;
        int bkMode;
    };
    const Case cases[] = {
        {"latin", "DejaVu Sans", 0, u"Gr\u00fc\u00dfe \u0141\u00f3d\u017a 12", 9, TRANSPARENT},
        {"narrow", "DejaVu Serif", 0, u"WWMMwm\u00c6\u03a9", 3, TRANSPARENT},
        {"wide", "DejaVu Sans Mono", 0, u"\u0391\u03b8\u03ae\u03bd\u03b1 \u041c\u0438\u0440", 15, TRANSPARENT},
        {"other face and mark", "DejaVu Sans", 0, u"a\u3042e\u0301\u0436b\t", 14, TRANSPARENT},
        {"turned", "DejaVu Sans", 300, u"Turned \u00e9", 16, TRANSPARENT},
        {"opaque narrow", "DejaVu Sans", 0, u"WWMM\u00c6m", 4, OPAQUE},
    };
    constexpr COLORREF kPaper = RGB(255, 255, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int x = 20, y = 90;
        const auto prepare = [&](DeviceContext& d) {
            SelectObject(&d, CreateFont(-15, 0, c.escapement, c.escapement, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face));
            SetBkColor(&d, kPaper);
            SetTextColor(&d, kBlue);
        };
        DeviceContext placed(240, 120);
        prepare(placed);
        SetBkMode(&placed, c.bkMode);
        const std::vector<int> dx(c.text.size(), c.advance);
        ExtTextOutW(&placed, x, y, 0, nullptr, c.text.data(), UINT(c.text.size()), dx.data());

        DeviceContext alone(240, 120);
        prepare(alone);
        const double turn = c.escapement / 10.0 * M_PI / 180.0;
        const auto at = [&](size_t i) {
            return POINT{int(std::lround(x + double(i) * c.advance * std::cos(turn))),
                         int(std::lround(y - double(i) * c.advance * std::sin(turn)))};
        };
        if (c.bkMode == OPAQUE) {
            // every character's cell first, its advance wide and the font's height high
            HBRUSH paper = CreateSolidBrush(kPaper);
            for (size_t i = 0; i < c.text.size(); ++i) {
                SIZE cell{};
                GetTextExtentPoint32W(&alone, &c.text[i], 1, &cell);
                const RECT r{at(i).x, at(i).y, at(i).x + cell.cx, at(i).y + cell.cy};
                FillRect(&alone, &r, paper);
            }
            DeleteObject(paper);
        }
        SetBkMode(&alone, TRANSPARENT);
        for (size_t i = 0; i < c.text.size(); ++i)
            TextOutW(&alone, at(i).x, at(i).y, &c.text[i], 1);

        const QImage a = placed.Image()->copy(), b = alone.Image()->copy();
        EXPECT_TRUE(a == b) << "pixels apart: " << [&] {
            int n = 0;
            for (int py = 0; py < a.height(); ++py)
                for (int px = 0; px < a.width(); ++px)
                    n += a.pixel(px, py) != b.pixel(px, py);
            return n;
        }();
        EXPECT_FALSE(InkBox(placed).isEmpty());
        DeleteObject(SelectObject(&placed, GetStockObject(SYSTEM_FONT)));
        DeleteObject(SelectObject(&alone, GetStockObject(SYSTEM_FONT)));
    }
}

// A text longer than any line laid out (4096 characters) that is read right to left or joined
// shows on the device as a shorter one of the same start does: right-aligned at the device's right
// edge, both show the same letters of their start, in the same order, joined alike (placed one by
// one in the order stored, its letters stood mirrored and unjoined).
TEST(GdiText, LongTextsReadRightToLeftShowAsShorterOnes)
{
    const struct {
        const char* name;
        std::u16string piece;
    } cases[] = {
        {"hebrew", u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d6\u05d4\u05d5 "},
        {"arabic", u"\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        while (text.size() < 5000)
            text += c.piece;
        const auto draw = [&](size_t length) {
            DeviceContext d(500, 40);
            SelectObject(&d, CreateFont(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans"));
            SetTextAlign(&d, TA_RIGHT | TA_TOP);
            ExtTextOutW(&d, 495, 10, ETO_RTLREADING, nullptr, text.data(), UINT(length), nullptr);
            DeleteObject(SelectObject(&d, GetStockObject(SYSTEM_FONT)));
            return d.Image()->convertToFormat(QImage::Format_RGB32);
        };
        const QImage shorter = draw(4000), longer = draw(5000);
        int ink = 0, apart = 0;
        for (int y = 0; y < shorter.height(); ++y)
            for (int x = 0; x < shorter.width(); ++x) {
                const bool a = qGray(shorter.pixel(x, y)) < 128, b = qGray(longer.pixel(x, y)) < 128;
                ink += a;
                apart += a != b;
            }
        EXPECT_GT(ink, 800);
        EXPECT_LT(apart, ink / 20) << "of " << ink << " dark pixels";
    }
}

// A line of DrawText in the opaque background mode is its cell filled with the background
// colour (the text's width, the font's height) and the text drawn over it, as in the transparent
// mode: texts of one character and of several, beyond ASCII, written right to left, in a box
// that cuts them.
TEST(GdiText, OpaqueDrawTextIsTheCellFilledThenTheText)
{
    struct Case {
        const char* name;
        std::u16string text;
        RECT box;
    };
    const Case cases[] = {
        {"latin", u"NotAvailable", {10, 10, 200, 40}},
        {"beyond ascii", u"Gr\u00fc\u00dfe \u0141\u00f3d\u017a", {10, 10, 200, 40}},
        {"one character", u"W", {10, 10, 200, 40}},
        {"right to left", u"\u05e9\u05dc\u05d5\u05dd", {10, 10, 200, 40}},
        {"cut by the box", u"Maize on Vellmark loam", {10, 10, 60, 40}},
    };
    constexpr COLORREF kPaper = RGB(255, 255, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepare = [&](DeviceContext& d) {
            SelectObject(&d, CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans"));
            SetBkColor(&d, kPaper);
            SetTextColor(&d, kBlue);
        };
        DeviceContext opaque(240, 60), plain(240, 60);
        prepare(opaque);
        prepare(plain);
        RECT box = c.box;
        SetBkMode(&opaque, OPAQUE);
        DrawTextW(&opaque, c.text.data(), int(c.text.size()), &box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);

        SIZE cell{};
        GetTextExtentPoint32W(&plain, c.text.data(), int(c.text.size()), &cell);
        const HRGN clip = CreateRectRgn(c.box.left, c.box.top, c.box.right, c.box.bottom);
        SelectClipRgn(&plain, clip);
        const RECT filled{c.box.left, c.box.top, c.box.left + cell.cx, c.box.top + cell.cy};
        HBRUSH paper = CreateSolidBrush(kPaper);
        FillRect(&plain, &filled, paper);
        DeleteObject(paper);
        SelectClipRgn(&plain, nullptr);
        DeleteObject(clip);
        SetBkMode(&plain, TRANSPARENT);
        box = c.box;
        DrawTextW(&plain, c.text.data(), int(c.text.size()), &box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);

        EXPECT_TRUE(*opaque.Image() == *plain.Image());
        EXPECT_FALSE(InkBox(opaque).isEmpty());
        DeleteObject(SelectObject(&opaque, GetStockObject(SYSTEM_FONT)));
        DeleteObject(SelectObject(&plain, GetStockObject(SYSTEM_FONT)));
    }
}

TEST(GdiBlit, BitBltCopiesAndMapsMonochromeBitmaps)
{
    GdiDevice d;
    HDC mem = CreateCompatibleDC(&d);
    HBITMAP bmp = CreateCompatibleBitmap(&d, 4, 4);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 4, 4};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetPixel(mem, 1, 1, kRed);
    BitBlt(&d, 10, 10, 4, 4, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(d.At(10, 10), kBlack);
    EXPECT_EQ(d.At(11, 11), kRed);
    EXPECT_EQ(d.At(14, 14), kWhite);
    StretchBlt(&d, 20, 20, 8, 8, mem, 0, 0, 4, 4, SRCCOPY);
    EXPECT_EQ(d.At(22, 22), kRed);
    EXPECT_EQ(d.At(23, 23), kRed);
    SelectObject(mem, old);
    DeleteObject(bmp);

    // monochrome: 1 bits become the background colour, 0 bits the text colour
    const BYTE bits[] = {0xA0, 0, 0xA0, 0}; // rows of 2 bytes: 1010...
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
    old = SelectObject(mem, mono);
    GdiDevice e;
    SetTextColor(&e, kBlue);
    SetBkColor(&e, kRed);
    BitBlt(&e, 0, 0, 4, 2, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(e.At(0, 0), kRed);
    EXPECT_EQ(e.At(1, 0), kBlue);
    SelectObject(mem, old);
    DeleteObject(mono);
    DeleteDC(mem);
    EXPECT_EQ(d.log.Count("BitBlt"), 1);
    EXPECT_EQ(d.log.Of("BitBlt")[0].Flags, SRCCOPY);
}

// A mapping that would divide by zero, or a mode the context does not know, is refused and
// leaves the mapping as it was.
TEST(GdiMapping, ZeroExtentsAndUnknownModesAreRefused)
{
    DeviceContext dc(40, 30);
    ASSERT_EQ(SetMapMode(&dc, MM_ANISOTROPIC), MM_TEXT);
    EXPECT_TRUE(SetWindowExtEx(&dc, 100, 100, nullptr));
    EXPECT_TRUE(SetViewportExtEx(&dc, 50, 50, nullptr));
    struct Case {
        int x, y;
    } zero[] = {{0, 10}, {10, 0}, {0, 0}};
    for (const Case& c : zero) {
        EXPECT_FALSE(SetWindowExtEx(&dc, c.x, c.y, nullptr));
        EXPECT_FALSE(SetViewportExtEx(&dc, c.x, c.y, nullptr));
    }
    EXPECT_EQ(SetMapMode(&dc, 0), 0);
    EXPECT_EQ(SetMapMode(&dc, 9), 0);
    SIZE ext{};
    EXPECT_TRUE(SetWindowExtEx(&dc, 100, 100, &ext));
    EXPECT_EQ(ext.cx, 100) << "the refused calls left the extent";
    EXPECT_EQ(SetMapMode(&dc, MM_ANISOTROPIC), MM_ANISOTROPIC) << "the refused calls left the mode";
    EXPECT_EQ(dc.ToDevice(80, 40), QPoint(40, 20));
}

// A polygon far taller than any device (a fill of a damaged metafile): its region keeps the part
// about the device, with the polygon's own fill rule (the toolkit's region of a polygon over
// 100,000 pixels high came out empty and kept what it took for it).
TEST(WinGdiRegions, APolygonFarBeyondAnyDeviceKeepsItsPartAboutTheDevice)
{
    QPolygonF tall;
    tall << QPointF(3, -5e6) << QPointF(14, -5e6) << QPointF(14, 6.4e6) << QPointF(3, 6.7e6);
    const QRegion r = PolygonRegion(tall);
    EXPECT_TRUE(r.contains(QPoint(8, 0)));
    EXPECT_TRUE(r.contains(QPoint(8, 30000)));
    EXPECT_FALSE(r.contains(QPoint(20, 0)));
    EXPECT_FALSE(r.contains(QPoint(2, 0)));
    // a square drawn twice round: inside under the winding rule, outside under the odd-even rule
    QPolygonF twice;
    for (int round = 0; round < 2; ++round)
        twice << QPointF(-1e6, -1e6) << QPointF(1e6, -1e6) << QPointF(1e6, 1e6) << QPointF(-1e6, 1e6);
    EXPECT_TRUE(PolygonRegion(twice, Qt::WindingFill).contains(QPoint(10, 10)));
    EXPECT_EQ(PolygonRegion(QPolygonF(QRectF(0, 0, 40, 30))), QRegion(0, 0, 40, 30));
}

// A clip path reaching past the range of an int (a damaged metafile's): its region is the part
// within the device, worked out without an integer overflow at the edges.
TEST(WinGdiRegions, APathPastTheIntRangeFillsTheDeviceItCovers)
{
    for (const double far : {3e9, 2147483647.0, 2147483648.5}) {
        SCOPED_TRACE(far);
        QPainterPath path;
        path.addRect(QRectF(-far, -far, 2 * far, 2 * far));
        EXPECT_EQ(FillRegionWithin(path, QRect(0, 0, 40, 30), 1000), QRegion(0, 0, 40, 30));
        QPainterPath beyond;
        beyond.addRect(QRectF(far, far, 10, 10));
        EXPECT_TRUE(FillRegionWithin(beyond, QRect(0, 0, 40, 30), 1000).isEmpty());
    }
}

// Stretched copies out of a colour bitmap, each drawn over a device that holds a picture of its
// own so that operations with the destination show. The source pixels all differ.
namespace {

struct StretchCase {
    const char* name;
    int x, y, w, h, sx, sy, sw, sh;
    DWORD rop;
    bool ontoItself = false; // the device is its own source
};
const StretchCase kStretchCases[] = {
    {"shrink", 3, 2, 13, 7, 0, 0, 40, 30, SRCCOPY},
    {"enlarge", 1, 1, 37, 29, 2, 3, 5, 4, SRCCOPY},
    {"mirrored_target", 36, 30, -31, -25, 0, 0, 40, 30, SRCCOPY},
    {"mirrored_source", 2, 2, 20, 20, 39, 0, -30, 30, SRCCOPY},
    {"partly_off_device", -10, -6, 55, 50, 0, 0, 40, 30, SRCCOPY},
    {"partly_off_device_mirrored", 45, 44, -55, -50, 3, 1, 33, 27, SRCCOPY},
    {"partly_off_device_and", 20, -15, 31, 40, 5, 0, 20, 30, SRCAND},
    {"one_pixel_wide", 5, 0, 1, 40, 7, 0, 9, 30, SRCCOPY},
    {"one_pixel_source", 0, 5, 40, 3, 7, 4, 1, 1, SRCCOPY},
    {"same_size_or", 4, 4, 20, 10, 10, 12, 20, 10, SRCPAINT},
    {"ternary_off_device", -5, 30, 30, 20, 0, 0, 40, 30, 0x00E20746},
    {"source_area_past_bitmap", 0, 0, 30, 30, 30, 20, 20, 20, SRCCOPY},
    {"onto_itself_overlapping", 3, 5, 30, 30, 0, 0, 30, 30, SRCCOPY, true},
    {"onto_itself_stretched", 0, 0, 40, 40, 5, 5, 20, 20, SRCCOPY, true},
};

QImage DrawStretchCase(const StretchCase& c)
{
    DeviceContext device(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            SetPixel(&device, x, y, RGB(255 - x * 5, 128 + y * 3, (x * 7 + y * 11) % 256));
    HDC memory = CreateCompatibleDC(&device);
    HBITMAP bitmap = CreateCompatibleBitmap(&device, 40, 30);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    EXPECT_EQ(memory->Image()->format(), QImage::Format_RGB32); // the kind read in place
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            SetPixel(memory, x, y, RGB(x * 6, y * 8, (x * y) % 256));
    HBRUSH brush = CreateSolidBrush(RGB(0x5A, 0x0F, 0xB4));
    HGDIOBJ previousBrush = SelectObject(&device, brush);
    StretchBlt(&device, c.x, c.y, c.w, c.h, c.ontoItself ? &device : memory, c.sx, c.sy, c.sw, c.sh, c.rop);
    SelectObject(&device, previousBrush);
    DeleteObject(brush);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return device.Image()->convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The pictures of the cases as this run draws them, saved where QUELM_STRETCH_PICTURES names.
// Run only by the judge below, with the plain ways.
TEST(GdiStretch, DISABLED_SaveThePlainWaysPictures)
{
    const QString folder = qEnvironmentVariable("QUELM_STRETCH_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    for (const StretchCase& c : kStretchCases)
        ASSERT_TRUE(DrawStretchCase(c).save(folder + "/" + c.name + ".png")) << c.name;
}

// A stretch reads the source where it lies and samples only the rows and columns it shows; the
// plain way (QUELM_PLAIN_PATHS=1) copies the source area first. This program run again with the
// plain ways is the judge: every case is the same, pixel for pixel.
TEST(GdiStretch, SamePixelsAsThePlainWay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(quelmtest::RunDisabledTestAlone("GdiStretch.DISABLED_SaveThePlainWaysPictures",
                                                 {{"QUELM_PLAIN_PATHS", "1"}, {"QUELM_STRETCH_PICTURES", folder.path().toStdString()}}));
    for (const StretchCase& c : kStretchCases) {
        SCOPED_TRACE(c.name);
        const QImage reference = QImage(folder.path() + "/" + c.name + ".png").convertToFormat(QImage::Format_RGB32);
        const QImage mine = DrawStretchCase(c);
        ASSERT_EQ(reference.size(), mine.size());
        int differ = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x)
                differ += mine.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

namespace {

// Copies of the rows of a DIB (24 and 32 bits a pixel, bottom-up and top-down) onto a device that
// holds a picture of its own: bitmaps of one to 48 pixels across, their whole and a band of them,
// stretched to every size up to 40 x 30 (where the sampling's last column or row lands past the
// source, and shrunk and equal), placed inside the device and partly past each of its edges,
// under no clip, a rectangle and a region of two rectangles, through a moved origin and a scaled
// mapping, and the ways that are not sampled straight (mirrored, smoothed, another operation).
struct DibStretchCase {
    int bpp, dibWidth, dibHeight;
    bool topDown;
    int x, y, w, h, sx, sy, sw, sh;
    int clip; // 0 none, 1 a rectangle, 2 two rectangles
    int mapping; // 0 none, 1 a moved origin, 2 a scaled mapping
    int stretchMode = COLORONCOLOR;
    DWORD rop = SRCCOPY;
};

std::vector<DibStretchCase> DibStretchCases()
{
    std::vector<DibStretchCase> cases;
    int turn = 0;
    for (const int bpp : {24, 32})
        for (const bool topDown : {false, true})
            for (const QSize dib : {QSize(1, 1), QSize(2, 3), QSize(5, 2), QSize(48, 32)}) {
                // the whole bitmap and a band of it
                const int bandY = dib.height() > 2 ? 1 : 0, bandH = dib.height() > 2 ? dib.height() - 2 : dib.height();
                for (int across = 1; across <= 40; across += dib.width() == 48 ? 1 : 3)
                    for (int down = 1; down <= 30; down += across % 4 + 2) {
                        const bool band = (across + down) % 2 == 1;
                        const int places[][2] = {{6, 5}, {-across / 2, 9}, {50 - across / 2, 3}, {4, -down / 2},
                                                 {12, 44 - down / 2}};
                        const auto& at = places[turn % 5];
                        cases.push_back({bpp, dib.width(), dib.height(), topDown, at[0], at[1], across, down, 0,
                                         band ? bandY : 0, dib.width(), band ? bandH : dib.height(), turn % 3,
                                         turn / 3 % 3});
                        ++turn;
                    }
                // a part of the source, and the ways that are not sampled straight
                const int sw = std::max(1, dib.width() / 2), sh = std::max(1, dib.height() / 2);
                cases.push_back({bpp, dib.width(), dib.height(), topDown, 3, 4, 33, 21, dib.width() - sw,
                                 dib.height() - sh, sw, sh, 0, 0});
                cases.push_back({bpp, dib.width(), dib.height(), topDown, 40, 30, -33, -21, 0, 0, dib.width(),
                                 dib.height(), 1, 0});
                cases.push_back({bpp, dib.width(), dib.height(), topDown, 2, 2, 30, 25, 0, 0, dib.width(),
                                 dib.height(), 0, 0, HALFTONE});
                cases.push_back({bpp, dib.width(), dib.height(), topDown, 2, 2, 30, 25, 0, 0, dib.width(),
                                 dib.height(), 2, 1, COLORONCOLOR, SRCINVERT});
            }
    return cases;
}

// The case drawn onto a device of 64 x 48 pixels.
QImage DrawDibStretchCase(const DibStretchCase& c)
{
    static const QImage ground = [] {
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgb(255 - x * 3, 100 + y * 3, (x * 5 + y * 9) % 256));
        return image;
    }();
    DeviceContext device(64, 48);
    BeginGdiPaint(&device)->drawImage(0, 0, ground);
    const int stride = (c.dibWidth * c.bpp + 31) / 32 * 4;
    std::vector<BYTE> bits(size_t(stride) * size_t(c.dibHeight), 0);
    for (int row = 0; row < c.dibHeight; ++row)
        for (int col = 0; col < c.dibWidth; ++col) {
            BYTE* at = bits.data() + size_t(row) * size_t(stride) + size_t(col) * size_t(c.bpp / 8);
            at[0] = BYTE(col * 5 + 1), at[1] = BYTE(row * 7 + 2), at[2] = BYTE(col * row + 3);
            if (c.bpp == 32)
                at[3] = BYTE(0x5A); // (not read: the pixels are opaque)
        }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = c.dibWidth;
    info.bmiHeader.biHeight = c.topDown ? -c.dibHeight : c.dibHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(c.bpp);
    info.bmiHeader.biCompression = BI_RGB;
    if (c.clip) {
        HRGN clip = CreateRectRgn(3, 2, 40, 30);
        if (c.clip == 2) {
            HRGN more = CreateRectRgn(30, 20, 60, 46);
            CombineRgn(clip, clip, more, RGN_OR);
            DeleteObject(more);
        }
        SelectClipRgn(&device, clip);
        DeleteObject(clip);
    }
    if (c.mapping == 1)
        SetViewportOrgEx(&device, 3, -2, nullptr);
    if (c.mapping == 2) {
        SetMapMode(&device, MM_ANISOTROPIC);
        SetWindowExtEx(&device, 4, 4, nullptr);
        SetViewportExtEx(&device, 5, 3, nullptr);
    }
    SetStretchBltMode(&device, c.stretchMode);
    StretchDIBits(&device, c.x, c.y, c.w, c.h, c.sx, c.sy, c.sw, c.sh, bits.data(), &info, DIB_RGB_COLORS, c.rop);
    return device.Image()->convertToFormat(QImage::Format_RGB32);
}

// All the cases side by side in one picture, each in a band of 48 rows.
QImage DrawDibStretchCases()
{
    const std::vector<DibStretchCase> cases = DibStretchCases();
    QImage all(64, 48 * int(cases.size()), QImage::Format_RGB32);
    for (size_t i = 0; i < cases.size(); ++i) {
        const QImage one = DrawDibStretchCase(cases[i]);
        for (int y = 0; y < 48; ++y)
            std::memcpy(all.scanLine(int(i) * 48 + y), one.constScanLine(y), 64 * 4);
    }
    return all;
}

} // namespace

// The copies of the cases as this run draws them, saved where QUELM_DIB_STRETCH_PICTURE names.
// Run only by the judge below, with the plain ways.
TEST(GdiDibStretch, DISABLED_SaveThePlainWaysPicture)
{
    const QString file = qEnvironmentVariable("QUELM_DIB_STRETCH_PICTURE");
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(DrawDibStretchCases().save(file));
}

// A copy of a DIB's rows is sampled straight out of them into the device's pixels; the plain way
// (QUELM_PLAIN_PATHS=1) converts the rows to an image, scales it and draws it with the painter.
// This program run again with the plain ways is the judge: every case the same, pixel for pixel.
TEST(GdiDibStretch, SamePixelsAsThePlainWay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.path() + "/plain.png";
    ASSERT_TRUE(quelmtest::RunDisabledTestAlone("GdiDibStretch.DISABLED_SaveThePlainWaysPicture",
                                                 {{"QUELM_PLAIN_PATHS", "1"}, {"QUELM_DIB_STRETCH_PICTURE", file.toStdString()}}));
    const QImage reference = QImage(file).convertToFormat(QImage::Format_RGB32);
    const QImage mine = DrawDibStretchCases();
    ASSERT_EQ(reference.size(), mine.size());
    const std::vector<DibStretchCase> cases = DibStretchCases();
    int differ = 0;
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x)
            if (mine.pixel(x, y) != reference.pixel(x, y) && ++differ <= 5) {
                const DibStretchCase& c = cases[size_t(y / 48)];
                ADD_FAILURE() << "at " << x << "," << y % 48 << " of a " << c.bpp << "-bit " << c.dibWidth << " x "
                              << c.dibHeight << (c.topDown ? " top-down" : "") << " DIB to " << c.x << "," << c.y
                              << " " << c.w << " x " << c.h << " from " << c.sx << "," << c.sy << " " << c.sw << " x "
                              << c.sh << " (clip " << c.clip << ", mapping " << c.mapping << "): " << std::hex
                              << mine.pixel(x, y) << " against " << reference.pixel(x, y);
            }
    EXPECT_EQ(differ, 0);
}

namespace {

// Boxes whose frame and fill share a colour (one fill of the box, unless the plain ways are
// taken) beside boxes where they differ, under raster operations that show a pixel drawn twice.
struct BoxCase {
    const char* name;
    int penStyle, penWidth;
    COLORREF pen, brush;
    int rop2;
    bool clipped;
};

const BoxCase kBoxCases[] = {
    {"thin_copy", PS_SOLID, 1, RGB(10, 120, 200), RGB(10, 120, 200), R2_COPYPEN, false},
    {"wide_xor", PS_SOLID, 3, RGB(200, 40, 90), RGB(200, 40, 90), R2_XORPEN, false},
    {"wider_than_box_not", PS_INSIDEFRAME, 12, RGB(0, 0, 0), RGB(0, 0, 0), R2_NOT, false},
    {"wide_dash_clipped", PS_DASH, 4, RGB(90, 200, 60), RGB(90, 200, 60), R2_XORPEN, true},
    {"dotted_thin", PS_DOT, 1, RGB(90, 200, 60), RGB(90, 200, 60), R2_COPYPEN, false},
    {"frame_differs", PS_SOLID, 2, RGB(255, 0, 0), RGB(0, 0, 255), R2_XORPEN, false},
};

QImage DrawBoxCase(const BoxCase& c)
{
    DeviceContext device(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            SetPixel(&device, x, y, RGB(x * 4, y * 5, (x * 3 + y * 7) % 256));
    if (c.clipped) {
        HRGN clip = CreateRectRgn(5, 6, 40, 30);
        SelectClipRgn(&device, clip);
        DeleteObject(clip);
    }
    SetROP2(&device, c.rop2);
    Selected pen(&device, CreatePen(c.penStyle, c.penWidth, c.pen));
    Selected brush(&device, CreateSolidBrush(c.brush));
    const RECT boxes[] = {{2, 3, 34, 23}, {30, 20, 60, 46}, {40, 2, 43, 4}, {50, 10, 45, 5}, {10, 30, 11, 31}};
    for (const RECT& b : boxes)
        Rectangle(&device, b.left, b.top, b.right, b.bottom);
    return device.Image()->convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The boxes as this run draws them, saved where QUELM_BOX_PICTURES names. Run only by the judge
// below, with the plain ways.
TEST(GdiBoxes, DISABLED_SaveThePlainWaysPictures)
{
    const QString folder = qEnvironmentVariable("QUELM_BOX_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    for (const BoxCase& c : kBoxCases)
        ASSERT_TRUE(DrawBoxCase(c).save(folder + "/" + c.name + ".png")) << c.name;
}

// This program run again with the plain ways (a frame and a fill for every box) is the judge.
TEST(GdiBoxes, SamePixelsAsThePlainWay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(quelmtest::RunDisabledTestAlone("GdiBoxes.DISABLED_SaveThePlainWaysPictures",
                                                 {{"QUELM_PLAIN_PATHS", "1"}, {"QUELM_BOX_PICTURES", folder.path().toStdString()}}));
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.name);
        const QImage reference = QImage(folder.path() + "/" + c.name + ".png").convertToFormat(QImage::Format_RGB32);
        const QImage mine = DrawBoxCase(c);
        ASSERT_EQ(reference.size(), mine.size());
        int differ = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int x = 0; x < mine.width(); ++x)
                if (mine.pixel(x, y) != reference.pixel(x, y) && ++differ == 1)
                    ADD_FAILURE() << "first at " << x << "," << y << ": " << std::hex << mine.pixel(x, y) << " against "
                                  << reference.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

// A hatched brush fills its gaps with the background colour in the opaque background mode and
// leaves what lies beneath them in the transparent one, whatever draws with it: shapes,
// polygons, rectangles of the brush alone and regions. Judged by the rule of the drawing API
// (the lines in the brush's colour, the rest the background's or the page's), pixel by pixel:
// no gap may turn black, and the lines take their share of each hatch's cell.
TEST(GdiBrushes, HatchGapsTakeTheBackgroundColourOrShowWhatLiesBeneath)
{
    struct Shape {
        const char* name;
        std::function<void(HDC, HBRUSH)> draw; // over (20, 20)-(100, 100) or more
    };
    const POINT triangle[] = {{20, 20}, {140, 20}, {20, 140}};
    const POINT squares[] = {{20, 20}, {100, 20}, {100, 100}, {20, 100}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const int counts[] = {4, 4};
    const Shape shapes[] = {
        {"rectangle", [](HDC dc, HBRUSH) { Rectangle(dc, 20, 20, 100, 100); }},
        {"ellipse", [](HDC dc, HBRUSH) { Ellipse(dc, 10, 10, 110, 110); }},
        {"rounded rectangle", [](HDC dc, HBRUSH) { RoundRect(dc, 20, 20, 100, 100, 10, 10); }},
        {"polygon", [&](HDC dc, HBRUSH) { Polygon(dc, triangle, 3); }},
        {"polygons", [&](HDC dc, HBRUSH) { PolyPolygon(dc, squares, counts, 2); }},
        {"pattern blit", [](HDC dc, HBRUSH) { PatBlt(dc, 20, 20, 80, 80, PATCOPY); }},
        {"filled rectangle", [](HDC dc, HBRUSH b) { const RECT r{20, 20, 100, 100}; FillRect(dc, &r, b); }},
        {"filled region", [](HDC dc, HBRUSH b) {
             HRGN region = CreateRectRgn(20, 20, 100, 100);
             FillRgn(dc, region, b);
             DeleteObject(region);
         }},
        {"painted region", [](HDC dc, HBRUSH) {
             HRGN region = CreateRectRgn(20, 20, 100, 100);
             PaintRgn(dc, region);
             DeleteObject(region);
         }},
    };
    const QRgb page = qRgb(0, 160, 0), paper = qRgb(255, 255, 0), ink = qRgb(200, 0, 0);
    for (const int hatch : {HS_CROSS, HS_DIAGCROSS, HS_HORIZONTAL})
        for (const int mode : {OPAQUE, TRANSPARENT})
            for (const Shape& s : shapes) {
                SCOPED_TRACE(std::string(s.name) + (mode == OPAQUE ? ", opaque" : ", transparent") + ", hatch " +
                             std::to_string(hatch));
                DeviceContext dc(150, 150);
                dc.Image()->fill(page);
                SetBkMode(&dc, mode);
                SetBkColor(&dc, RGB(qRed(paper), qGreen(paper), qBlue(paper)));
                HBRUSH brush = CreateHatchBrush(hatch, RGB(qRed(ink), qGreen(ink), qBlue(ink)));
                HGDIOBJ before = SelectObject(&dc, brush);
                SelectObject(&dc, GetStockObject(NULL_PEN));
                s.draw(&dc, brush);
                SelectObject(&dc, before);
                DeleteObject(brush);
                const QImage image = dc.Image()->copy();
                const QRgb gap = mode == OPAQUE ? paper : page;
                int lines = 0, gaps = 0, other = 0;
                for (int y = 40; y < 80; ++y)
                    for (int x = 40; x < 80; ++x) {
                        const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                        lines += p == (ink & 0xFFFFFF);
                        gaps += p == (gap & 0xFFFFFF);
                        other += p != (ink & 0xFFFFFF) && p != (gap & 0xFFFFFF);
                    }
                EXPECT_EQ(other, 0);
                // a line of each 8 pixels (one way: an eighth of the cell; both ways: 15 of 64)
                const double share = double(lines) / 1600, expected = hatch == HS_HORIZONTAL ? 1 / 8.0 : 15 / 64.0;
                EXPECT_NEAR(share, expected, 0.03);
                EXPECT_GT(gaps, 1000);
            }
}
