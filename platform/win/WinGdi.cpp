/*
 * Carries out GDI calls with QPainter and QImage. Pens, brushes, fonts, regions and bitmaps are
 * heap objects, and a DeviceContext holds the selected ones along with its mapping, clip, colours
 * and mix mode. A drawing call logs a record, has Begin bring the painter's mode, transform and
 * clip into line with the context, maps logical coordinates to device ones with ToDevice, and then
 * draws. The clip last given to a painter is remembered per thread, so code that replaces, ends or
 * hands out a painter must call ForgetAppliedClip. Drawing on a bitmap may go to a working copy,
 * which reaches the bitmap only at Flush or when it is deselected.
 */
#include "platform/win/WinGdi.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinGdiShared.h"
#include "platform/win/WinMetaSink.h"

#include "platform/rtl/SysUtils.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

// ---------------------------------------------------------------- colours and rectangles

QColor ColorRefToQColor(COLORREF color)
{
    // A COLORREF keeps red in its low byte: 0x6A240A is red 0x0A, green 0x24, blue 0x6A. The high
    // byte is ignored here, so a palette index has to go through EffectiveColor instead.
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF QColorToColorRef(const QColor& color)
{
    return RGB(color.red(), color.green(), color.blue());
}

// Corners may come in either order: RECT{10, 0, 4, 5} becomes x 4 to 9, y 0 to 4. The extents are
// taken in 64 bits because right - left can pass the int range for far apart corners.
QRect RectToQRect(const RECT& r)
{
    const int l = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const int t = std::min(r.top, r.bottom), b = std::max(r.top, r.bottom);
    return QRectFromExtent(QPoint(l, t), std::int64_t(rr) - l, std::int64_t(b) - t);
}

RECT QRectToRect(const QRect& r)
{
    return RectFromExtent(r.x(), r.y(), r.width(), r.height());
}

QRect QRectFromExtent(QPoint at, std::int64_t width, std::int64_t height)
{
    // QRect keeps its last pixel: x + width - 1 must fit an int, and so must the width it gives back.
    constexpr std::int64_t largest = std::numeric_limits<int>::max();
    width = std::clamp<std::int64_t>(width, 0, largest);
    height = std::clamp<std::int64_t>(height, 0, largest);
    // At x = 10 the width can be at most the largest int less 10, which keeps the exclusive end
    // inside the int range. A negative x takes nothing off, as the end then lies lower anyway.
    width = std::min<std::int64_t>(width, largest - std::max(0, at.x()));
    height = std::min<std::int64_t>(height, largest - std::max(0, at.y()));
    if (width == 0 || height == 0)
        return QRect(); // an empty size has no last pixel (x - 1 could pass the int range)
    return QRect(at, QSize(int(width), int(height)));
}

// The far sides stop at the ends of the int range instead of wrapping round to the other side of
// the origin.
RECT RectFromExtent(int x, int y, std::int64_t width, std::int64_t height)
{
    return RECT{x, y, Saturated<int>(std::int64_t(x) + width), Saturated<int>(std::int64_t(y) + height)};
}

// ---------------------------------------------------------------- objects

int PenObject::describe(int size, void* out) const
{
    // Without a buffer the answer is the size needed, and with one no more than `size` bytes are
    // copied. A caller with a shorter struct gets its first part and the count tells how much.
    if (!out)
        return int(sizeof(LOGPEN));
    const int n = std::min(size, int(sizeof(LOGPEN)));
    std::memcpy(out, &pen, size_t(n));
    return n;
}

int BrushObject::describe(int size, void* out) const
{
    if (!out)
        return int(sizeof(LOGBRUSH));
    const int n = std::min(size, int(sizeof(LOGBRUSH)));
    std::memcpy(out, &brush, size_t(n));
    return n;
}

int FontObject::describe(int size, void* out) const
{
    if (!out)
        return int(sizeof(LOGFONT));
    const int n = std::min(size, int(sizeof(LOGFONT)));
    std::memcpy(out, &font, size_t(n));
    return n;
}


HPEN CreatePen(int style, int width, COLORREF color)
{
    auto* p = new PenObject;
    p->pen.lopnStyle = UINT(style);
    // The width lives in x alone. A negative one becomes 0, which MakeRecord reports as a pen one
    // pixel wide.
    p->pen.lopnWidth = POINT{std::max(0, width), 0};
    p->pen.lopnColor = color;
    return p;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styleLengths)
{
    if (!brush)
        return nullptr;
    const DWORD kind = style & PS_STYLE_MASK;
    // A user style needs 1 to 16 lengths, at least one of them above zero: a pattern of zeros only
    // would never advance along the line.
    if (kind == PS_USERSTYLE) {
        if (styleCount == 0 || styleCount > 16 || !styleLengths)
            return nullptr;
        if (std::all_of(styleLengths, styleLengths + styleCount, [](DWORD n) { return n == 0; }))
            return nullptr;
    }
    auto* p = new PenObject;
    // The pen object has no place for a brush style, so a null brush is turned into a null pen.
    p->pen.lopnStyle = brush->lbStyle == BS_NULL ? UINT(PS_NULL) : UINT(kind);
    // Only a geometric pen keeps its width: a cosmetic one asked for with width 5 gets 1. The cap
    // keeps a large DWORD from turning negative as a LONG.
    p->pen.lopnWidth = POINT{(style & PS_GEOMETRIC) ? LONG(std::min<DWORD>(width, INT_MAX)) : 1, 0};
    p->pen.lopnColor = brush->lbColor;
    p->extStyle = style & (PS_GEOMETRIC | PS_ENDCAP_MASK | PS_JOIN_MASK);
    if (kind == PS_USERSTYLE)
        p->userStyle.assign(styleLengths, styleLengths + styleCount);
    return p;
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen)
        return nullptr;
    auto* p = new PenObject;
    p->pen = *pen;
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new BrushObject;
    b->brush = LOGBRUSH{BS_SOLID, color, 0};
    return b;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    auto* b = new BrushObject;
    b->brush = LOGBRUSH{BS_HATCHED, color, hatch};
    return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush)
        return nullptr;
    auto* b = new BrushObject;
    b->brush = *brush;
    return b;
}

HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    if (!bitmap)
        return nullptr;
    auto* b = new BrushObject;
    b->brush = LOGBRUSH{BS_PATTERN, 0, 0};
    // The brush holds an image of its own in 32-bit form, not the bitmap's handle.
    b->pattern = bitmap->image.convertToFormat(QImage::Format_RGB32);
    // a device bitmap of one bit takes the colours of the context it draws on
    b->monochrome = bitmap->bitsPixel == 1 && !bitmap->isDibSection();
    return b;
}

HFONT CreateFontIndirect(const LOGFONT* font)
{
    if (!font)
        return nullptr;
    auto* f = new FontObject;
    f->font = *font;
    // The caller may have filled the whole name array, so the last character is cleared to make
    // sure the name ends.
    f->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return f;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* faceName)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeOut);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    // A longer name is cut to LF_FACESIZE - 1 characters, and CreateFontIndirect sees to the final
    // zero. A null name leaves the default of LOGFONT.
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}




namespace {

template <class T>
T* MakeStock(T* object)
{
    // The flag marks an object shared by the whole process rather than owned by the caller that
    // asked for it.
    object->stock = true;
    return object;
}

// A negative height asks for the height of the characters without the cell's internal leading. At
// the 96 dots per inch of GetDeviceCaps, -11 is about 8 points and -13 about 10.
HFONT MakeStockFont(const char* face, int height, int weight)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return MakeStock(CreateFontIndirect(&lf));
}

struct StockObjects {
    // The slot number is the GetStockObject number. Slots that the constructor leaves alone stay
    // null, so asking for such a number, DEFAULT_PALETTE for one, gives null like a number out of
    // range.
    std::array<HGDIOBJ, 20> objects{};
    StockObjects()
    {
        objects[WHITE_BRUSH] = MakeStock(CreateSolidBrush(0xFFFFFF));
        objects[LTGRAY_BRUSH] = MakeStock(CreateSolidBrush(0xC0C0C0));
        objects[GRAY_BRUSH] = MakeStock(CreateSolidBrush(0x808080));
        objects[DKGRAY_BRUSH] = MakeStock(CreateSolidBrush(0x404040));
        objects[BLACK_BRUSH] = MakeStock(CreateSolidBrush(0x000000));
        auto* nullBrush = new BrushObject;
        nullBrush->brush = LOGBRUSH{BS_NULL, 0, 0};
        objects[NULL_BRUSH] = MakeStock(nullBrush);
        objects[WHITE_PEN] = MakeStock(CreatePen(PS_SOLID, 1, 0xFFFFFF));
        objects[BLACK_PEN] = MakeStock(CreatePen(PS_SOLID, 1, 0x000000));
        objects[NULL_PEN] = MakeStock(CreatePen(PS_NULL, 1, 0));
        objects[OEM_FIXED_FONT] = MakeStockFont("Courier New", -13, FW_NORMAL);
        objects[ANSI_FIXED_FONT] = MakeStockFont("Courier New", -13, FW_NORMAL);
        objects[ANSI_VAR_FONT] = MakeStockFont("MS Sans Serif", -11, FW_NORMAL);
        objects[SYSTEM_FONT] = MakeStockFont("MS Sans Serif", -11, FW_NORMAL);
        objects[DEVICE_DEFAULT_FONT] = MakeStockFont("MS Sans Serif", -11, FW_NORMAL);
        objects[SYSTEM_FIXED_FONT] = MakeStockFont("Courier New", -13, FW_NORMAL);
        objects[DEFAULT_GUI_FONT] = MakeStockFont("MS Sans Serif", -11, FW_NORMAL);
        // The colours of these two are only placeholders: a context has its own dcBrushColor and
        // dcPenColor, and MakeRecord, for one, reports those when it finds DC_BRUSH or DC_PEN
        // selected.
        objects[DC_BRUSH] = MakeStock(CreateSolidBrush(0xFFFFFF));
        objects[DC_PEN] = MakeStock(CreatePen(PS_SOLID, 1, 0));
    }
};

StockObjects& Stock()
{
    static StockObjects* stock = new StockObjects; // lives for the whole process
    return *stock;
}

} // namespace

HGDIOBJ GetStockObject(int which)
{
    if (which < 0 || which >= int(Stock().objects.size()))
        return nullptr;
    return Stock().objects[size_t(which)];
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto* r = new RegionObject;
    // Right and bottom are exclusive and swapped corners are put in order by RectToQRect, so a
    // rectangle with no width or height gives an empty region.
    r->region = QRegion(RectToQRect(RECT{left, top, right, bottom}));
    return r;
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    auto* r = new RegionObject;
    r->region = QRegion(RectToQRect(RECT{left, top, right, bottom}), QRegion::Ellipse);
    return r;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
{
    const QRect box = RectToQRect(RECT{left, top, right, bottom});
    auto* r = new RegionObject;
    // A corner ellipse can be no larger than the box itself, and the sign of the sizes does not
    // matter. Below 2 pixels there is no curve to draw and the plain rectangle is used.
    const int w = std::min(std::abs(width), box.width());
    const int h = std::min(std::abs(height), box.height());
    if (w < 2 || h < 2) {
        r->region = QRegion(box);
        return r;
    }
    // The straight parts, then the four corner ellipses.
    QRegion region(box.adjusted(w / 2, 0, -(w / 2), 0));
    region += QRegion(box.adjusted(0, h / 2, 0, -(h / 2)));
    // The one corner box is moved to each of the four corners. QRect's right() is the last pixel,
    // hence the + 1: in a box of 0 to 99 with w = 20 the right corners begin at 99 + 1 - 20 = 80.
    const QRect corner(0, 0, w, h);
    region += QRegion(corner.translated(box.left(), box.top()), QRegion::Ellipse);
    region += QRegion(corner.translated(box.right() + 1 - w, box.top()), QRegion::Ellipse);
    region += QRegion(corner.translated(box.left(), box.bottom() + 1 - h), QRegion::Ellipse);
    region += QRegion(corner.translated(box.right() + 1 - w, box.bottom() + 1 - h), QRegion::Ellipse);
    r->region = region;
    return r;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    auto* r = new RegionObject;
    // Any fill mode other than WINDING is taken as the alternate one. With no points the region is
    // empty.
    r->region = PolygonRegion(QPolygonF(polygon), fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return r;
}

// A polygon inside the band is turned into a region as it is. A larger one is first cut to the
// band, so coordinates far outside it never reach QRegion, at the price of the parts beyond being
// lost.
QRegion PolygonRegion(const QPolygonF& polygon, Qt::FillRule rule)
{
    constexpr double kLow = -32768, kHigh = 65535;
    const QRectF box = polygon.boundingRect();
    if (box.left() >= kLow && box.right() <= kHigh && box.top() >= kLow && box.bottom() <= kHigh)
        return QRegion(polygon.toPolygon(), rule);
    // cut by each side of the band in turn (the winding of every point inside it stays the same)
    QPolygonF points = polygon;
    // Sides 0 and 1 cut x at the low and high limit, sides 2 and 3 do the same for y. Each pass
    // works on the result of the pass before and stops early once nothing is left.
    for (int side = 0; side < 4 && !points.isEmpty(); ++side) {
        const bool vertical = side < 2;
        const double limit = side % 2 == 0 ? kLow : kHigh;
        const auto value = [vertical](const QPointF& p) { return vertical ? p.x() : p.y(); };
        const auto inside = [&](const QPointF& p) { return side % 2 == 0 ? value(p) >= limit : value(p) <= limit; };
        QPolygonF kept;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF& a = points[i];
            const QPointF& b = points[(i + 1) % points.size()];
            if (inside(a))
                kept << a;
            // Where an edge crosses the limit, the crossing point is added between its ends. From
            // x = -65536 to 0 against -32768, t is 32768 / 65536 = 0.5. The divisor can't be zero,
            // since one end is inside and the other is not.
            if (inside(a) != inside(b)) {
                const double t = (limit - value(a)) / (value(b) - value(a));
                kept << a + (b - a) * t;
            }
        }
        points = kept;
    }
    return QRegion(points.toPolygon(), rule);
}

namespace {

// Running totals of the masks painted and the steps they took, kept separately for each thread and
// never reset here. RegionMaskWork hands out a copy.
thread_local TRegionMaskWork regionMaskWork;

// The steps of mask pixels a painter takes for a fill and for an outline of a path at the scale
// of the device: for each edge, the rows it crosses (the fill) and the longer of its rows and
// columns (the outline), counted where it lies within `box` (edges beyond it are cut cheaply).
// The control points of a curve stand for it (the curve is no longer than the lines through them).
struct TPathSteps {
    double fill = 0, outline = 0;
};
TPathSteps PathSteps(const QPainterPath& path, const QRect& box)
{
    const QRectF area(box);
    const auto within = [&](const QPointF& p) {
        // Points are moved to the nearest place in the box, so an edge counts only for what it can
        // cost there. In a box of 100 x 100 the line from 0,0 to 300,40 becomes one to 100,40: 40
        // fill steps and 100 outline steps.
        return QPointF(std::clamp(p.x(), area.left(), area.right()), std::clamp(p.y(), area.top(), area.bottom()));
    };
    TPathSteps steps;
    QPointF first, last;
    const auto edge = [&](const QPointF& a, const QPointF& b) {
        const double dx = std::abs(b.x() - a.x()), dy = std::abs(b.y() - a.y());
        steps.fill += dy;
        steps.outline += std::max(dx, dy);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p = within(QPointF(e.x, e.y));
        if (e.isMoveTo()) {
            edge(last, first); // the fill closes each figure
            first = last = p;
            continue;
        }
        edge(last, p);
        last = p;
    }
    // The last figure has no move after it, so its closing edge is added here. At the start
    // `first` and `last` are equal, which makes the first move cost nothing.
    edge(last, first);
    return steps;
}

// Steps of mask pixels a mask of a path may take: a path of many long edges (thousands of lines
// across the device, a few units apart) is sampled more coarsely.
constexpr double kMaxMaskSteps = 2e6;

// A painter on a zeroed mask of `box` (at most `maxPixels`, sampled at `scale` mask pixels to
// the device pixel) that draws device coordinates; null when the box is empty. A mask of a path
// that takes `steps` at the scale of the device is sampled so that it takes at most
// kMaxMaskSteps (below the scale of the device its outline is painted too).
struct TRegionMask {
    QRect box;
    double scale = 1;
    QImage image;
    TRegionMask(const QRect& within, double maxPixels, TPathSteps steps = {})
        : box(within)
    {
        if (box.isEmpty())
            return;
        // The scale applies to both directions, hence the square root: a box of 4000 x 2000 with 2
        // million pixels allowed gets 0.5 and a mask of 2000 x 1000.
        const double area = double(box.width()) * box.height();
        if (area > maxPixels)
            scale = std::sqrt(maxPixels / area);
        const double all = steps.fill + steps.outline;
        // At full scale only the fill is painted, so the fill alone decides whether to go coarser.
        // Once coarser the outline counts too: fill 3e6 and outline 5e6 give 2e6 / 8e6 = 0.25.
        if ((scale < 1 || steps.fill > kMaxMaskSteps) && all * scale > kMaxMaskSteps)
            scale = kMaxMaskSteps / all;
        regionMaskWork.steps += (scale < 1 ? all : steps.fill) * scale;
        image = QImage(std::max(1, int(std::ceil(box.width() * scale))), std::max(1, int(std::ceil(box.height() * scale))),
                       QImage::Format_Grayscale8);
        image.fill(0);
    }
    void Paint(const std::function<void(QPainter&)>& draw)
    {
        if (image.isNull())
            return;
        ++regionMaskWork.masks;
        QPainter p(&image);
        // Without antialiasing a mask pixel is either set or zero, which is what Rects tests for.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.scale(scale, scale);
        // QPainter applies the later call to the points first, so box.left() lands on mask column
        // 0 whatever the scale. With left 100 and scale 0.5, device x 140 falls on column 20.
        p.translate(-box.left(), -box.top());
        draw(p);
    }

    // The covered pixels as banded rectangles in grid cells of `cell` mask pixels (a cell is
    // covered when any of its pixels is); false when there are more than `maxRects`.
    bool Rects(int cell, int maxRects, std::vector<QRect>& out) const
    {
        out.clear();
        const int w = image.width(), h = image.height();
        const int cells = (w + cell - 1) / cell;
        std::vector<std::uint8_t> covered(size_t(cells), 0);
        std::vector<std::pair<int, int>> spans, last;
        size_t lastFirst = 0; // where the rectangles of the band before begin in `out`
        bool lastAbove = false; // that band ends where this one starts
        // Both ends of a span and both ends of a band go through the same rounding, so neighbours
        // that share a mask edge share a device edge as well, with no gap or overlap between them.
        const auto device = [&](int v, int origin) { return origin + int(std::lround(v / scale)); };
        for (int y0 = 0; y0 < h; y0 += cell) {
            const int y1 = std::min(h, y0 + cell);
            std::fill(covered.begin(), covered.end(), 0);
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* line = image.constScanLine(y);
                for (int x = 0; x < w; ++x)
                    if (line[x])
                        covered[size_t(x / cell)] = 1;
            }
            spans.clear();
            for (int c = 0; c < cells;) {
                if (!covered[size_t(c)]) {
                    ++c;
                    continue;
                }
                int e = c;
                while (e < cells && covered[size_t(e)])
                    ++e;
                // The last cell of a row may stick out past the mask, so its end is held to the
                // mask's width.
                spans.emplace_back(device(c * cell, box.left()), device(std::min(w, e * cell), box.left()));
                c = e;
            }
            const int top = device(y0, box.top()), bottom = device(y1, box.top());
            if (spans.empty()) {
                lastAbove = false;
                continue;
            }
            if (bottom <= top)
                continue; // a band of the coarser sampling that rounds to no device row
            // A band with the same spans as the one directly above only lengthens those
            // rectangles. A solid block of 100 rows so stays one rectangle instead of becoming
            // 100.
            if (lastAbove && spans == last) {
                for (size_t i = lastFirst; i < out.size(); ++i)
                    out[i].setBottom(bottom - 1);
                continue;
            }
            lastFirst = out.size();
            for (const auto& [l, r] : spans)
                if (r > l)
                    out.emplace_back(QPoint(l, top), QPoint(r - 1, bottom - 1));
            // Checked after each band, so a mask of scattered dots is given up early. `out` is
            // then incomplete and must not be used.
            if (int(out.size()) > maxRects)
                return false;
            last = spans;
            lastAbove = true;
        }
        return true;
    }

    QRegion Region(int maxRects, bool* approximated) const
    {
        if (image.isNull())
            return QRegion();
        std::vector<QRect> rects;
        int cell = 1;
        // Each failed try doubles the cell, which merges more pixels and only ever adds area. It
        // ends at the latest when one cell covers the whole mask, as that gives a single rectangle
        // and the limit is at least 1.
        while (!Rects(cell, std::max(1, maxRects), rects))
            cell *= 2;
        // The flag is set but never cleared, so a caller can gather it over several regions and
        // has to start it at false.
        if (approximated && (cell > 1 || scale < 1))
            *approximated = true;
        QRegion region;
        // setRects relies on rectangles in order of rows, then columns, with equal heights inside
        // a band. Rects produces them that way, and a change there has to keep it.
        if (!rects.empty())
            region.setRects(rects.data(), int(rects.size()));
        return region;
    }
};

} // namespace

TRegionMaskWork RegionMaskWork()
{
    return regionMaskWork;
}

QRegion FillRegionWithin(const QPainterPath& path, const QRect& within, int maxRects, bool* approximated,
                         double maskPixels)
{
    const QRectF reach = path.boundingRect();
    // A path with an infinite extent can't be given a mask and yields nothing, as does an empty
    // one. The same goes further down for a path with no height or no width, which has no inside.
    if (path.isEmpty() || !reach.isValid() || !std::isfinite(reach.width()) || !std::isfinite(reach.height()))
        return QRegion();
    // cut in floating point first: the integer box of a path reaching past the int range would
    // overflow when widened by the pixel each side
    const QRectF near = reach.intersected(QRectF(within).adjusted(-2, -2, 2, 2));
    if (near.isEmpty())
        return QRegion();
    // One more pixel each side leaves room for the painter's rounding at the edge of the path, but
    // never past `within`.
    const QRect box = within.intersected(near.toAlignedRect().adjusted(-1, -1, 1, 1));
    TRegionMask mask(box, maskPixels, PathSteps(path, box));
    mask.Paint([&](QPainter& p) {
        p.fillPath(path, Qt::white);
        // A pen of width 0 is one mask pixel wide at any scale, so a sliver that falls between the
        // sample points still leaves a mark.
        if (mask.scale < 1) // sampled coarsely: thin parts are kept by their outline
            p.strokePath(path, QPen(Qt::white, 0));
    });
    return mask.Region(maxRects, approximated);
}

QRegion RectsRegionWithin(const std::vector<QRect>& rects, const QRect& within, int maxRects, bool* approximated,
                          double maskPixels, bool* cut)
{
    // The mask covers only the union of the rectangles' visible parts, not all of `within`, so
    // that a few small ones cost little and keep full scale.
    QRect reach;
    for (const QRect& r : rects)
        reach |= r.intersected(within);
    if (reach.isEmpty())
        return QRegion();
    TRegionMask mask(reach, maskPixels);
    mask.Paint([&](QPainter& p) {
        p.setPen(mask.scale < 1 ? QPen(Qt::white, 0) : QPen(Qt::NoPen));
        p.setBrush(Qt::white);
        for (size_t i = 0; i < rects.size(); ++i) {
            // The work budget is asked about once every 256 rectangles. When it is spent the loop
            // stops and the region holds what was painted so far, with `cut` telling the caller
            // that the rest is not in it.
            if (i % 256 == 255 && DrawingWorkSpent()) {
                *cut = true;
                break;
            }
            const QRect r = rects[i].intersected(reach);
            if (!r.isEmpty())
                p.drawRect(r);
        }
    });
    return mask.Region(maxRects, approximated);
}

// Sweeps down the rows. The tops and the rows after the bottoms divide the height into stretches
// in which the set of rectangles does not change: rows 0 to 9 and 5 to 14 give the stretches 0 to
// 4, 5 to 9 and 10 to 14.
bool BandedRects(std::vector<QRect> rects, size_t maxWork, std::vector<QRect>& out)
{
    out.clear();
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<int> edges;
    for (const QRect& r : rects)
        edges.insert(edges.end(), {r.top(), r.bottom() + 1});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // each stretch of rows between two edges, with the rectangles over it merged into spans;
    // a stretch with the same spans as the one just above it joins its band
    std::vector<QRect> active;
    std::vector<std::pair<int, int>> row, last;
    size_t next = 0, work = 0, lastFirst = 0;
    int lastBottom = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int top = edges[k], bottom = edges[k + 1] - 1;
        // The rectangles are sorted by top, so each enters the active list once. Those that ended
        // above this stretch are dropped just after.
        while (next < rects.size() && rects[next].top() <= top)
            active.push_back(rects[next++]);
        std::erase_if(active, [top](const QRect& r) { return r.bottom() < top; });
        // The work grows with the number of rectangles over each stretch, which can be quadratic
        // for tall overlapping ones. Past `maxWork` the answer is false and `out` is incomplete.
        if ((work += active.size() + 1) > maxWork)
            return false;
        row.clear();
        for (const QRect& r : active)
            row.emplace_back(r.left(), r.right());
        std::sort(row.begin(), row.end());
        // Spans are merged in place, `kept` being the number finished. Touching ones join as well
        // as overlapping ones: 0 to 4 and 5 to 9 become 0 to 9. The + 1 is done in 64 bits as a
        // span may end at the largest int.
        size_t kept = 0;
        for (const auto& span : row)
            if (kept > 0 && std::int64_t(span.first) <= std::int64_t(row[kept - 1].second) + 1)
                row[kept - 1].second = std::max(row[kept - 1].second, span.second);
            else
                row[kept++] = span;
        row.resize(kept);
        if (row.empty())
            continue;
        // A stretch with nothing in it writes no rectangle and leaves lastBottom behind, so two
        // equal bands with a gap between them are not joined across it.
        if (!out.empty() && lastBottom == top - 1 && row == last) {
            for (size_t i = lastFirst; i < out.size(); ++i)
                out[i].setBottom(bottom);
        } else {
            lastFirst = out.size();
            for (const auto& [l, r] : row)
                out.emplace_back(QPoint(l, top), QPoint(r, bottom));
            last = row;
        }
        lastBottom = bottom;
    }
    return true;
}

QRegion CappedRegion(const QRegion& region, int maxRects, bool* approximated, double maskPixels)
{
    // A region within the limit comes back exactly and `approximated` is left alone. Otherwise it
    // is painted on a mask and read back in cells coarse enough to fit.
    if (region.rectCount() <= maxRects)
        return region;
    TRegionMask mask(region.boundingRect(), maskPixels);
    mask.Paint([&](QPainter& p) {
        p.setPen(mask.scale < 1 ? QPen(Qt::white, 0) : QPen(Qt::NoPen));
        p.setBrush(Qt::white);
        for (const QRect& r : region)
            p.drawRect(r);
    });
    return mask.Region(maxRects, approximated);
}

namespace {
int RegionKind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode)
{
    if (!dest || !a || (mode != RGN_COPY && !b))
        return ERROR_REGION;
    // The result is computed in full before it is assigned, so `dest` may be the same region as
    // `a` or `b`. An unknown mode leaves `dest` unchanged.
    switch (mode) {
    case RGN_AND: dest->region = a->region.intersected(b->region); break;
    case RGN_OR: dest->region = a->region.united(b->region); break;
    case RGN_XOR: dest->region = a->region.xored(b->region); break;
    case RGN_DIFF: dest->region = a->region.subtracted(b->region); break;
    case RGN_COPY: dest->region = a->region; break;
    default: return ERROR_REGION;
    }
    return RegionKind(dest->region);
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    return region && region->region.contains(QPoint(x, y));
}

int GetRgnBox(HRGN region, RECT* rect)
{
    if (!region)
        return ERROR_REGION;
    if (rect)
        *rect = QRectToRect(region->region.boundingRect());
    return RegionKind(region->region);
}

BOOL OffsetRgn(HRGN region, int dx, int dy)
{
    if (!region)
        return FALSE;
    region->region.translate(dx, dy);
    return TRUE;
}

// ---------------------------------------------------------------- system colours

namespace {
// Indexed by the COLOR_ constants, with the values in COLORREF order (blue in the high part). It
// isn't const because SetSysColorForTest changes entries.
std::array<COLORREF, 31> sysColors = {
    0xC8C8C8, 0x808000, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A, 0xC8D0D4,
};
std::array<HBRUSH, 31> sysBrushes{};
} // namespace

COLORREF GetSysColor(int index)
{
    if (index < 0 || index >= int(sysColors.size()))
        return 0;
    return sysColors[size_t(index)];
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= int(sysColors.size()))
        return nullptr;
    // Each colour has one brush, made at the first request and handed out again later. Its colour
    // is refreshed at each call, so a brush taken before a colour change shows the new colour only
    // after someone asks for it again.
    HBRUSH& b = sysBrushes[size_t(index)];
    if (!b)
        b = MakeStock(CreateSolidBrush(sysColors[size_t(index)]));
    b->brush.lbColor = sysColors[size_t(index)];
    return b;
}

COLORREF SetSysColorForTest(int index, COLORREF color)
{
    if (index < 0 || index >= int(sysColors.size()))
        return 0;
    // The former colour is returned so that the caller can put it back.
    const COLORREF old = sysColors[size_t(index)];
    sysColors[size_t(index)] = color;
    return old;
}

int GetSystemMetrics(int index)
{
    // The screen sizes are those of the primary screen, or 1024 x 768 where there is none. The
    // other answers are fixed numbers of pixels, and an unknown index gives 0.
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().width() : 1024;
    }
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN: {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().height() : 768;
    }
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDRAG: case SM_CYDRAG: case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

// ---------------------------------------------------------------- recorder

namespace {
String Hex(COLORREF c)
{
    // #RRGGBB as people read colours
    char buffer[16];
    // The bytes are turned round on the way: the COLORREF 0x6A240A prints as #0A246A.
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buffer;
}
} // namespace

String TGdiRecord::ToString() const
{
    // Builds one line for comparing drawings. Points, text, flags and a mix mode other than
    // R2_COPYPEN show up only when they are there, while pen and brush are always named, for
    // example "Rectangle(0,0,10,5) pen=#000000/1 brush=#FFFFFF".
    String s = Op + Format("(%d,%d,%d,%d)", {Rect.left, Rect.top, Rect.right, Rect.bottom});
    if (!Points.empty()) {
        s += " pts=";
        for (size_t i = 0; i < Points.size(); ++i) {
            if (i)
                s += ";";
            s += Format("%d,%d", {Points[i].x, Points[i].y});
        }
    }
    if (!Text.empty())
        s += " text=\"" + Text + "\"";
    if (Flags) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, " flags=0x%X", Flags);
        s += buffer;
    }
    s += " pen=" + (PenStyle == PS_NULL ? String("null") : Hex(PenColor) + "/" + IntToStr(PenWidth));
    s += " brush=" + (BrushStyle == BS_NULL ? String("null") : Hex(BrushColor));
    if (Rop2 != R2_COPYPEN)
        s += " rop2=" + IntToStr(Rop2);
    return s;
}

std::vector<TGdiRecord> TGdiRecorder::Of(const String& op) const
{
    std::vector<TGdiRecord> out;
    for (const auto& r : Records)
        if (r.Op == op)
            out.push_back(r);
    return out;
}

int TGdiRecorder::Count(const String& op) const
{
    return int(std::count_if(Records.begin(), Records.end(), [&](const TGdiRecord& r) { return r.Op == op; }));
}

// ---------------------------------------------------------------- device contexts

struct DeviceContext::Saved {
    // SaveDC fills this struct by position, so the order of the fields here and there must stay
    // the same. The selected bitmap, the palette and the system clip are not part of it, and
    // RestoreDC leaves them as they are.
    HPEN pen;
    HBRUSH brush;
    HFONT font;
    COLORREF textColor, bkColor;
    int bkMode, rop2, polyFillMode;
    UINT textAlign;
    int stretchMode, mapMode;
    POINT current, viewportOrg, windowOrg;
    SIZE windowExt, viewportExt;
    bool hasClip;
    QRegion clip;
    COLORREF dcBrushColor, dcPenColor;
};

namespace {
// Counts how many contexts and saved states hold an object. Each Retain needs one Release for the
// same holder.
void Retain(HGDIOBJ o)
{
    if (o)
        ++o->selectCount;
}
void Release(HGDIOBJ o)
{
    // The count stops at zero and nothing is freed here, whatever it reaches.
    if (o && o->selectCount > 0)
        --o->selectCount;
}
// Gives a new context a black pen, a white brush and the system font. Each constructor calls it,
// so the three are set from the start, and the destructor gives back the counts taken here.
void SelectDefaults(DeviceContext* dc)
{
    dc->pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    Retain(dc->pen);
    Retain(dc->brush);
    Retain(dc->font);
}
// The formats a painter may draw on directly. A bitmap in another one, such as one bit a pixel, is
// drawn through a 32-bit working copy.
bool Paintable(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied ||
           f == QImage::Format_RGB888;
}

} // namespace

namespace gdi_shared {

thread_local AppliedClip appliedClip;

void ForgetAppliedClip()
{
    // Must run before a painter is destroyed or ended: the note compares painters by address, and
    // a new one at the same address would pass for the old and go without its clip.
    appliedClip = AppliedClip();
}

} // namespace gdi_shared

// A picture of its own: white, 32 bits a pixel and at least 1 x 1, as an image without pixels
// can't be painted on.
DeviceContext::DeviceContext(int width, int height)
    : ownImage_(std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_RGB32)),
      size_(std::max(1, width), std::max(1, height))
{
    ownImage_->fill(Qt::white);
    ownPainter_ = std::make_unique<QPainter>(ownImage_.get());
    painter_ = ownPainter_.get();
    SelectDefaults(this);
}

// The painter is borrowed: it has to outlive the context, which neither ends nor deletes it.
DeviceContext::DeviceContext(QPainter* painter, QSize size) : painter_(painter), size_(size)
{
    SelectDefaults(this);
}

DeviceContext::DeviceContext(QImage* image) : size_(image ? image->size() : QSize(1, 1))
{
    // The image stays the caller's and has to outlive the context. With no image, or a null one,
    // there is no painter, so Begin fails and nothing gets drawn.
    if (image && !image->isNull()) {
        ownPainter_ = std::make_unique<QPainter>(image);
        painter_ = ownPainter_.get();
    }
    SelectDefaults(this);
}

DeviceContext::DeviceContext() : size_(1, 1)
{
    SelectDefaults(this);
}

DeviceContext::~DeviceContext()
{
    ForgetAppliedClip();
    // Deselecting comes first because it ends the painter and writes a working copy back into the
    // bitmap. After it the painter of an image or own picture is ended, before the members it
    // draws on go away.
    SelectBitmap(nullptr);
    ownPainter_.reset();
    Release(pen);
    Release(brush);
    Release(font);
    Release(palette);
    // States saved and never restored still hold counts on their objects, so they are given back
    // here.
    for (const Saved& s : saved) {
        Release(s.pen);
        Release(s.brush);
        Release(s.font);
    }
}

QImage* DeviceContext::Image()
{
    // With a bitmap selected this is where its drawing really is: the working copy if there is
    // one, otherwise the bitmap's own image. A painter on something other than an image gives
    // null.
    if (bitmap)
        return workIsCopy_ ? &work_ : &bitmap->image;
    if (ownImage_)
        return ownImage_.get();
    if (painter_ && painter_->device() && painter_->device()->devType() == QInternal::Image)
        return static_cast<QImage*>(painter_->device());
    return nullptr;
}

QPainter* DeviceContext::Painter()
{
    // painter_ is stale as long as this flag is set, so code that wants to draw must come through
    // Painter() rather than read the member.
    if (painterDue_) {
        // the selected bitmap's painter, made at the context's first drawing
        painterDue_ = false;
        ForgetAppliedClip();
        ownPainter_ = std::make_unique<QPainter>(workIsCopy_ ? &work_ : &bitmap->image);
        painter_ = ownPainter_.get();
    }
    return painter_;
}

void DeviceContext::SelectBitmap(HBITMAP newBitmap)
{
    if (bitmap) {
        // Selecting the bitmap that is already selected changes nothing: this block is passed over
        // and the next test returns.
        if (bitmap != newBitmap || newBitmap == nullptr) {
            ForgetAppliedClip();
            // The painter has to be gone before the picture it draws on is converted and released.
            ownPainter_.reset();
            painter_ = nullptr;
            painterDue_ = false;
            if (workIsCopy_) {
                // A one-bit bitmap gets each pixel as the nearer of its two colours by threshold,
                // without a dither pattern. Other bitmaps go back to the format they had before.
                bitmap->image = bitmap->bitsPixel == 1
                                    ? work_.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                                    : work_.convertToFormat(bitmap->image.format());
                work_ = QImage();
                workIsCopy_ = false;
            }
            bitmap->ImageChanged();
            Release(bitmap);
            bitmap = nullptr;
        }
    }
    if (!newBitmap || newBitmap == bitmap)
        return;
    bitmap = newBitmap;
    Retain(bitmap);
    size_ = bitmap->image.size();
    if (bitmap->image.isNull())
        return;
    if (!Paintable(bitmap->image.format())) {
        // From here on drawing goes to the copy and the bitmap's own pixels are out of date until
        // Flush or the deselection above.
        work_ = bitmap->image.convertToFormat(QImage::Format_RGB32);
        workIsCopy_ = true;
    }
    // The painter is made when the context first draws (Painter()): a context that is never drawn
    // on (a picture whose drawing goes elsewhere) sets up no paint engine. The plain way makes it
    // here.
    painterDue_ = true;
    if (PlainPaths())
        Painter();
}

void DeviceContext::Flush()
{
    if (!bitmap || (!painter_ && !painterDue_))
        return;
    // The copy and its painter stay in use: only the bitmap's image is brought up to date, in its
    // own format.
    if (workIsCopy_) {
        bitmap->image = bitmap->bitsPixel == 1 ? work_.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                                               : work_.convertToFormat(bitmap->image.format());
    } else if (ownPainter_) {
        // the painter may still hold drawing in its engine: end and begin again
        ForgetAppliedClip();
        // A painter that begins again has lost its clip, mode and transform. The note of the clip
        // was dropped just above, so the next Begin sets them afresh.
        ownPainter_->end();
        bitmap->ImageChanged();
        ownPainter_->begin(&bitmap->image);
        return;
    }
    bitmap->ImageChanged();
}

QPoint DeviceContext::ToDevice(int x, int y) const
{
    CheckMapping();
    // MM_TEXT moves points by the two origins without scaling.
    if (mapMode == MM_TEXT || windowExt.cx == 0 || windowExt.cy == 0)
        return QPoint(x - windowOrg.x + viewportOrg.x, y - windowOrg.y + viewportOrg.y);
    // With a window extent of 1000, a viewport extent of 200 and a viewport origin of 10, x = 500
    // becomes 500 * 200 / 1000 + 10 = 110. The product is a double, so large coordinates don't
    // overflow before the division.
    return QPoint(int(std::lround(double(x - windowOrg.x) * viewportExt.cx / windowExt.cx)) + viewportOrg.x,
                  int(std::lround(double(y - windowOrg.y) * viewportExt.cy / windowExt.cy)) + viewportOrg.y);
}

QRect DeviceContext::ToDevice(const RECT& r) const
{
    // The two corners are mapped separately. Where an extent is negative they come out swapped,
    // and RectToQRect puts them in order again.
    const QPoint a = ToDevice(r.left, r.top);
    const QPoint b = ToDevice(r.right, r.bottom);
    return RectToQRect(RECT{a.x(), a.y(), b.x(), b.y()});
}

void DeviceContext::CheckMapping() const
{
    // The setters keep these rules: SetMapMode refuses modes outside the range and the two extent
    // calls refuse zero. Code that writes the fields directly has to do the same.
    QUELM_INVARIANT(mapMode >= MM_TEXT && mapMode <= MM_ANISOTROPIC, "the map mode is one of MM_TEXT .. MM_ANISOTROPIC");
    QUELM_INVARIANT(windowExt.cx != 0 && windowExt.cy != 0 && viewportExt.cx != 0 && viewportExt.cy != 0,
                    "no window or viewport extent is zero");
}

int DeviceContext::ScaleX(int dx) const
{
    CheckMapping();
    if (mapMode == MM_TEXT || windowExt.cx == 0)
        return dx;
    // For lengths, not positions: the origins play no part and only the size of the extents
    // counts. The sign of `dx` is kept, and Blit reads mirroring from it. With extents 200 over
    // 1000 a length of 30 becomes 6.
    return int(std::lround(double(dx) * std::abs(viewportExt.cx) / std::abs(windowExt.cx)));
}

int DeviceContext::ScaleY(int dy) const
{
    CheckMapping();
    if (mapMode == MM_TEXT || windowExt.cy == 0)
        return dy;
    return int(std::lround(double(dy) * std::abs(viewportExt.cy) / std::abs(windowExt.cy)));
}

TGdiRecord DeviceContext::MakeRecord(const String& op) const
{
    TGdiRecord r;
    r.Op = op;
    // Without a recorder only the name is filled in, which keeps drawing that nobody logs cheap.
    // Callers may still set the other fields.
    if (!Recorder)
        return r; // (nothing keeps it)
    if (pen) {
        // The stock DC_PEN and DC_BRUSH take their colour from the context, so the record shows
        // the colour in force and not the one stored in the shared object.
        r.PenColor = pen->stock && pen == GetStockObject(DC_PEN) ? dcPenColor : pen->pen.lopnColor;
        r.PenStyle = pen->pen.lopnStyle & PS_STYLE_MASK;
        r.PenWidth = std::max(1, int(pen->pen.lopnWidth.x));
    }
    if (brush) {
        r.BrushColor = brush == GetStockObject(DC_BRUSH) ? dcBrushColor : brush->brush.lbColor;
        r.BrushStyle = brush->brush.lbStyle;
    }
    r.TextColor = textColor;
    r.BkColor = bkColor;
    r.BkMode = bkMode;
    r.Rop2 = rop2;
    if (font) {
        r.FontName = font->font.lfFaceName;
        r.FontHeight = font->font.lfHeight;
    }
    return r;
}

void DeviceContext::Record(const TGdiRecord& record) const
{
    if (Recorder)
        Recorder->Records.push_back(record);
}

namespace gdi_shared {

// Mix modes missing here end as a plain copy. For R2_BLACK and R2_WHITE that is right because
// EffectiveColor swaps the colour itself, and R2_NOP never gets this far as Begin stops it.
QPainter::CompositionMode ModeOf(int rop2)
{
    switch (rop2) {
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    default: return QPainter::CompositionMode_Source;
    }
}

QColor EffectiveColor(const DeviceContext* dc, COLORREF c)
{
    if (dc->rop2 == R2_BLACK)
        return Qt::black;
    if (dc->rop2 == R2_WHITE)
        return Qt::white;
    // A high byte of 1 means that the low 16 bits number a palette entry: 0x01000003 is entry 3.
    // With no palette selected, or a number past its end, the colour is black.
    if ((c >> 24) == 1) { // an index into the selected palette
        const PaletteObject* palette = dc->palette;
        const UINT index = c & 0xFFFF;
        if (!palette || index >= palette->entries.size())
            return Qt::black;
        const PALETTEENTRY& e = palette->entries[index];
        return QColor(e.peRed, e.peGreen, e.peBlue);
    }
    return ColorRefToQColor(c & 0xFFFFFF);
}

} // namespace gdi_shared

namespace {

// Gives the painter a clip. A region goes to it as one while it has few rectangles; with many,
// the painter would reserve room for every rectangle on every row the region spans (gigabytes for
// a region of 200,000 rectangles), so it gets the region's outline as a path instead, which it
// turns into the runs of each row once: the same pixels, as the painter draws without
// antialiasing here. The last outline is kept, as the same clip serves many drawings.
void SetPainterClip(QPainter* p, const QRegion& clip)
{
    const double rows = clip.boundingRect().height();
    // The limit is rows times rectangles: 2000 rows with 2000 rectangles just pass as a region,
    // and one more rectangle sends the clip down the path way.
    if (rows * double(clip.rectCount()) <= 4e6) {
        p->setClipRegion(clip);
        return;
    }
    thread_local QRegion lastRegion;
    thread_local QPainterPath lastOutline;
    // Comparing regions is far cheaper than building the outline again. The region and its outline
    // are always replaced together, so they belong to each other.
    if (lastOutline.isEmpty() || lastRegion != clip) {
        lastRegion = clip;
        lastOutline = QPainterPath();
        lastOutline.addRegion(clip);
    }
    p->setClipPath(lastOutline);
}

} // namespace

namespace gdi_shared {

// The clip a drawing on the context is under (its own and the system's): false for none.
bool EffectiveClip(const DeviceContext* dc, QRegion& clip)
{
    // The two clips are intersected where both are set. Without either, `clip` is left as the
    // caller passed it and must not be used.
    if (dc->hasSystemClip)
        clip = dc->hasClip ? dc->systemClip.intersected(dc->clip) : dc->systemClip;
    else if (dc->hasClip)
        clip = dc->clip;
    return dc->hasSystemClip || dc->hasClip;
}

// Has to run before each drawing, as the painter may still hold the mode of an earlier one. False
// means that nothing is to be drawn: no painter, or the mix mode R2_NOP. Callers in this file
// treat that as success.
bool Begin(DeviceContext* dc)
{
    QPainter* p = dc->Painter();
    if (!p || !p->isActive() || dc->rop2 == R2_NOP)
        return false;
    if (p->testRenderHint(QPainter::Antialiasing))
        p->setRenderHint(QPainter::Antialiasing, false);
    QPainter::CompositionMode mode = ModeOf(dc->rop2);
    // A hatched brush's gaps are clear: drawn over what lies beneath (the background colour, laid
    // first in the opaque background mode), not in place of it, where they would turn black.
    // (Blits, which copy their pictures' pixels whatever the brush, set their own mode.)
    if (mode == QPainter::CompositionMode_Source && dc->brush && dc->brush->brush.lbStyle == BS_HATCHED)
        mode = QPainter::CompositionMode_SourceOver;
    if (p->compositionMode() != mode)
        p->setCompositionMode(mode);
    // Coordinates arrive here already mapped by ToDevice, so a transform left on a borrowed
    // painter would apply a second mapping.
    if (!p->transform().isIdentity())
        p->setTransform(QTransform());
    QRegion clip;
    const bool clipped = EffectiveClip(dc, clip);
    // Setting a clip is costly, so it is skipped when this painter already has the same one. That
    // holds only as long as no one else changes the painter's clip behind the note's back.
    if (appliedClip.painter == p && appliedClip.clipped == clipped && (!clipped || appliedClip.region == clip))
        return true;
    if (clipped)
        SetPainterClip(p, clip);
    else
        p->setClipping(false);
    appliedClip = AppliedClip{p, clipped, clip};
    return true;
}

} // namespace gdi_shared

QPainter* BeginGdiPaint(HDC dc)
{
    if (!dc || !Begin(dc))
        return nullptr;
    // With the note dropped, the next Begin sets the context's clip again, whatever the caller has
    // done to it in between.
    ForgetAppliedClip(); // (the caller may clip further)
    return dc->Painter();
}

HDC CreateCompatibleDC(HDC)
{
    // The argument is not looked at. The new context is 1 x 1 and has no painter until a bitmap is
    // selected into it, and the caller ends it with DeleteDC.
    return new DeviceContext();
}

BOOL DeleteDC(HDC dc)
{
    delete dc;
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    // a memory context without a colour bitmap gives a monochrome one, as the API does
    const bool mono = dc && dc->bitmap && dc->bitmap->bitsPixel == 1;
    // Sizes below 1 become 1. Apart from the monochrome case bitmaps are 32 bits a pixel, whatever
    // the context draws on.
    return CreateBitmap(std::max(1, width), std::max(1, height), 1, mono ? 1 : 32, nullptr);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (object->objectType()) {
    case OBJ_PEN:
        old = dc->pen;
        // The new object is counted before the old one is let go, so selecting the same object
        // again never brings its count to zero in between.
        Retain(object);
        Release(dc->pen);
        dc->pen = static_cast<HPEN>(object);
        break;
    case OBJ_BRUSH:
        old = dc->brush;
        Retain(object);
        Release(dc->brush);
        dc->brush = static_cast<HBRUSH>(object);
        break;
    case OBJ_FONT:
        old = dc->font;
        Retain(object);
        Release(dc->font);
        dc->font = static_cast<HFONT>(object);
        break;
    case OBJ_BITMAP: {
        static BitmapObject* defaultBitmap = [] {
            BitmapObject* b = CreateBitmap(1, 1, 1, 1, nullptr);
            b->stock = true;
            return b;
        }();
        old = dc->bitmap ? dc->bitmap : defaultBitmap;
        dc->SelectBitmap(static_cast<HBITMAP>(object) == defaultBitmap ? nullptr : static_cast<HBITMAP>(object));
        break;
    }
    case OBJ_REGION:
        SelectClipRgn(dc, static_cast<HRGN>(object));
        // For a region the answer is a code dressed up as a handle, not the former region: it must
        // not be dereferenced or selected again.
        return reinterpret_cast<HGDIOBJ>(intptr_t(SIMPLEREGION));
    default: return nullptr;
    }
    return old;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
    }
}

int DeviceContext::SavedDepth() const
{
    return int(saved.size());
}

int SaveDC(HDC dc)
{
    if (!dc)
        return 0;
    DeviceContext::Saved s{dc->pen, dc->brush, dc->font, dc->textColor, dc->bkColor, dc->bkMode, dc->rop2,
                           dc->polyFillMode, dc->textAlign, dc->stretchMode, dc->mapMode, dc->current,
                           dc->viewportOrg, dc->windowOrg, dc->windowExt, dc->viewportExt, dc->hasClip,
                           dc->clip, dc->dcBrushColor, dc->dcPenColor};
    // The saved state counts as a holder of its own, so selecting other objects meanwhile does not
    // leave these with a count of zero.
    Retain(s.pen);
    Retain(s.brush);
    Retain(s.font);
    dc->saved.push_back(s);
    // The depth after the push is the number that RestoreDC takes to come back to this state,
    // starting at 1.
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int level)
{
    if (!dc || dc->saved.empty())
        return FALSE;
    const int count = int(dc->saved.size());
    // A negative level counts from the newest: with 3 states saved, -1 gives 3 and -3 gives 1. A
    // positive one is the number SaveDC returned. Anything outside 1 to the depth is refused and
    // changes nothing.
    const int target = level < 0 ? count + level + 1 : level;
    if (target < 1 || target > count)
        return FALSE;
    // The states saved after the wanted one are thrown away without being applied, but the counts
    // they hold are given back.
    while (int(dc->saved.size()) > target) {
        const auto& s = dc->saved.back();
        Release(s.pen);
        Release(s.brush);
        Release(s.font);
        dc->saved.pop_back();
    }
    const DeviceContext::Saved s = dc->saved.back();
    dc->saved.pop_back();
    // SelectObject takes the context's own count on each object first. Only then is the count of
    // the saved state released.
    SelectObject(dc, s.pen);
    SelectObject(dc, s.brush);
    SelectObject(dc, s.font);
    Release(s.pen);
    Release(s.brush);
    Release(s.font);
    dc->textColor = s.textColor;
    dc->bkColor = s.bkColor;
    dc->bkMode = s.bkMode;
    dc->rop2 = s.rop2;
    dc->polyFillMode = s.polyFillMode;
    dc->textAlign = s.textAlign;
    dc->stretchMode = s.stretchMode;
    dc->mapMode = s.mapMode;
    dc->current = s.current;
    dc->viewportOrg = s.viewportOrg;
    dc->windowOrg = s.windowOrg;
    dc->windowExt = s.windowExt;
    dc->viewportExt = s.viewportExt;
    dc->hasClip = s.hasClip;
    dc->clip = s.clip;
    dc->dcBrushColor = s.dcBrushColor;
    dc->dcPenColor = s.dcPenColor;
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    const QSize size = dc ? dc->Size() : QSize(1024, 768);
    switch (index) {
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    // The sizes go by 96 dots per inch: 1024 pixels are 1024 * 25.4 / 96, rounded to 271
    // millimetres. Without a context a surface of 1024 x 768 is described.
    case HORZRES: case PHYSICALWIDTH: return size.width();
    case VERTRES: case PHYSICALHEIGHT: return size.height();
    case HORZSIZE: return int(std::lround(size.width() * 25.4 / 96));
    case VERTSIZE: return int(std::lround(size.height() * 25.4 / 96));
    case BITSPIXEL: return dc && dc->bitmap ? dc->bitmap->bitsPixel : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
    case TECHNOLOGY: return DT_RASDISPLAY;
    default: return 0;
    }
}

BOOL GdiFlush()
{
    // Nothing is queued at this level. What a context still owes its bitmap is written by
    // DeviceContext::Flush, which this call does not trigger.
    return TRUE;
}

// In this and the following setters std::swap leaves the former value in the parameter, which is
// then returned. A null context gives CLR_INVALID for colours and 0 for modes.
COLORREF SetTextColor(HDC dc, COLORREF c) { if (!dc) return CLR_INVALID; std::swap(dc->textColor, c); return c; }
COLORREF GetTextColor(HDC dc) { return dc ? dc->textColor : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF c) { if (!dc) return CLR_INVALID; std::swap(dc->bkColor, c); return c; }
COLORREF GetBkColor(HDC dc) { return dc ? dc->bkColor : CLR_INVALID; }
int SetBkMode(HDC dc, int m) { if (!dc) return 0; std::swap(dc->bkMode, m); return m; }
int GetBkMode(HDC dc) { return dc ? dc->bkMode : 0; }
int SetROP2(HDC dc, int r) { if (!dc) return 0; std::swap(dc->rop2, r); return r; }
int GetROP2(HDC dc) { return dc ? dc->rop2 : 0; }
int SetPolyFillMode(HDC dc, int m) { if (!dc) return 0; std::swap(dc->polyFillMode, m); return m; }
UINT SetTextAlign(HDC dc, UINT a) { if (!dc) return 0; std::swap(dc->textAlign, a); return a; }
UINT GetTextAlign(HDC dc) { return dc ? dc->textAlign : 0; }
int SetStretchBltMode(HDC dc, int m) { if (!dc) return 0; std::swap(dc->stretchMode, m); return m; }
COLORREF SetDCBrushColor(HDC dc, COLORREF c) { if (!dc) return CLR_INVALID; std::swap(dc->dcBrushColor, c); return c; }
COLORREF SetDCPenColor(HDC dc, COLORREF c) { if (!dc) return CLR_INVALID; std::swap(dc->dcPenColor, c); return c; }
int SetMapMode(HDC dc, int m)
{
    // an unknown mode is refused: the context keeps its mapping
    if (!dc || m < MM_TEXT || m > MM_ANISOTROPIC)
        return 0;
    // The extents are kept as they are, so they apply again when a scaling mode comes back.
    std::swap(dc->mapMode, m);
    return m;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old)
{
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->viewportOrg;
    dc->viewportOrg = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* org)
{
    if (!dc || !org)
        return FALSE;
    *org = dc->viewportOrg;
    return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old)
{
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->windowOrg;
    dc->windowOrg = POINT{x, y};
    return TRUE;
}

BOOL GetWindowOrgEx(HDC dc, POINT* org)
{
    if (!dc || !org)
        return FALSE;
    *org = dc->windowOrg;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old)
{
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->viewportOrg;
    // The shift adds to the origin already there and is in device units, so the mapping's scale
    // does not touch it.
    dc->viewportOrg.x += dx;
    dc->viewportOrg.y += dy;
    return TRUE;
}

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old)
{
    // a zero extent would divide every mapped coordinate by zero: refused
    if (!dc || x == 0 || y == 0)
        return FALSE;
    if (old)
        *old = dc->windowExt;
    // Only the two modes with free extents take the new values. In the others the call still
    // succeeds and reports the old extent, but changes nothing, so the map mode has to be set
    // first.
    if (dc->mapMode == MM_ANISOTROPIC || dc->mapMode == MM_ISOTROPIC)
        dc->windowExt = SIZE{x, y};
    return TRUE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old)
{
    if (!dc || x == 0 || y == 0)
        return FALSE;
    if (old)
        *old = dc->viewportExt;
    if (dc->mapMode == MM_ANISOTROPIC || dc->mapMode == MM_ISOTROPIC)
        dc->viewportExt = SIZE{x, y};
    return TRUE;
}

// ---------------------------------------------------------------- clipping

int SelectClipRgn(HDC dc, HRGN region)
{
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN region, int mode)
{
    if (!dc)
        return ERROR_REGION;
    // A null region takes the clip away, which makes sense for RGN_COPY only. The other modes need
    // something to combine with and are refused.
    if (!region) {
        if (mode != RGN_COPY)
            return ERROR_REGION;
        dc->hasClip = false;
        dc->clip = QRegion();
        return SIMPLEREGION;
    }
    // a selected region is in device units
    const QRegion r = region->region;
    // With no clip set, combining starts from the whole surface. The region's contents are copied,
    // so the caller may change or delete its region afterwards.
    const QRegion current = dc->hasClip ? dc->clip : QRegion(QRect(QPoint(0, 0), dc->Size()));
    switch (mode) {
    case RGN_AND: dc->clip = current.intersected(r); break;
    case RGN_OR: dc->clip = current.united(r); break;
    case RGN_XOR: dc->clip = current.xored(r); break;
    case RGN_DIFF: dc->clip = current.subtracted(r); break;
    default: dc->clip = r; break;
    }
    dc->hasClip = true;
    return RegionKind(dc->clip);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return ERROR_REGION;
    // The rectangle is in logical units, unlike the region of ExtSelectClipRgn, so it is mapped
    // first. With no clip set it becomes the clip as it is.
    const QRegion r(dc->ToDevice(RECT{left, top, right, bottom}));
    dc->clip = dc->hasClip ? dc->clip.intersected(r) : r;
    dc->hasClip = true;
    return RegionKind(dc->clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return ERROR_REGION;
    const QRegion r(dc->ToDevice(RECT{left, top, right, bottom}));
    // With no clip set, the rectangle is cut out of a square from -100000 to 99999 each way, which
    // reaches well beyond the surface on all sides.
    const QRegion current = dc->hasClip ? dc->clip : QRegion(QRect(QPoint(-100000, -100000), QSize(200000, 200000)));
    dc->clip = current.subtracted(r);
    dc->hasClip = true;
    return RegionKind(dc->clip);
}

int GetClipBox(HDC dc, RECT* rect)
{
    if (!dc || !rect)
        return ERROR_REGION;
    QRegion r(QRect(QPoint(0, 0), dc->Size()));
    if (dc->hasSystemClip)
        r = r.intersected(dc->systemClip);
    if (dc->hasClip)
        r = r.intersected(dc->clip);
    const QRect b = r.boundingRect();
    // The box is moved back by the device place of logical 0,0. In MM_TEXT with a viewport origin
    // of 10,5 the whole surface so begins at -10,-5.
    const QPoint o = dc->ToDevice(0, 0);
    *rect = RECT{b.left() - o.x(), b.top() - o.y(), b.left() - o.x() + b.width(), b.top() - o.y() + b.height()};
    return RegionKind(r);
}

int GetClipRgn(HDC dc, HRGN region)
{
    if (!dc || !region)
        return -1;
    // Returns 0 for no clip, leaving `region` untouched, 1 when the clip was copied into it and -1
    // on failure. The system's clip is not included.
    if (!dc->hasClip)
        return 0;
    region->region = dc->clip;
    return 1;
}

// ---------------------------------------------------------------- block transfers

namespace gdi_shared {

QImage NearestSamples(const QImage& source, const QRect& target, const QRect& shown, bool mirrorX, bool mirrorY)
{
    QImage out(shown.size(), source.format()); // 32 bits a pixel
    // The source column of each target column is worked out once and used for all rows. With 4
    // source pixels over 8, x = 5 reads column 5 * 4 / 8 = 2. Products are in 64 bits, and the
    // clamp keeps an odd place inside the source.
    std::vector<int> columns(size_t(shown.width()));
    for (int x = 0; x < shown.width(); ++x) {
        const int column = int(std::clamp((std::int64_t(shown.left() + x - target.left()) * source.width()) /
                                              std::max(1, target.width()),
                                          std::int64_t(0), std::int64_t(source.width() - 1)));
        // Mirroring counts the same place from the other end of the source, so the picture needs
        // no turned copy first.
        columns[size_t(x)] = mirrorX ? source.width() - 1 - column : column;
    }
    for (int y = 0; y < shown.height(); ++y) {
        const std::int64_t sy = (std::int64_t(shown.top() + y - target.top()) * source.height()) /
                                std::max(1, target.height());
        const int row = int(std::clamp(sy, std::int64_t(0), std::int64_t(source.height() - 1)));
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(mirrorY ? source.height() - 1 - row : row));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            line[x] = in[columns[size_t(x)]];
    }
    return out;
}

bool SamplingSteps(QSize source, QSize size, TSamplingSteps& steps)
{
    constexpr int kMost = 512; // (the sizes held against the toolkit's own drawing)
    // (a source of more than 32767 pixels either way the toolkit samples another way, and its
    // steps would not fit in 16.16)
    if (source.isEmpty() || size.isEmpty() || size == source || size.width() > kMost || size.height() > kMost ||
        source.width() > 0x7FFF || source.height() > 0x7FFF)
        return false;
    const int w = source.width(), h = source.height();
    const qreal kx = qreal(size.width()) / w, ky = qreal(size.height()) / h;
    // (the size scaled() gives the picture: the scale's own rounding; a scale of 512 or more the
    // toolkit samples another way)
    if (qRound(kx * w) != size.width() || qRound(ky * h) != size.height() || kx >= 512 || ky >= 512)
        return false;
    // the source's extent over the target's, as 16.16 steps, and the first centre's place
    const qreal sx = qreal(w) / (w * kx), sy = qreal(h) / (h * ky);
    // The steps are 16.16 fixed point. From 4 pixels to 8 the step is 0x8000 and the first place
    // 0.25 * 65536 - 1 = 16383, so the eight pixels read columns 0, 0, 1, 1, 2, 2, 3, 3. The - 1
    // makes a centre exactly on a border belong to the pixel before it.
    steps.stepX = std::uint32_t(int(0x10000 * sx));
    steps.stepY = std::uint32_t(int(0x10000 * sy));
    steps.firstX = std::uint32_t(int(std::ceil(qreal(0.5) * sx * 65536)) - 1);
    steps.firstY = std::uint32_t(int(std::ceil(qreal(0.5) * sy * 65536)) - 1);
    const auto lastY = std::int32_t((steps.firstY + steps.stepY * std::uint32_t(size.height() - 1)) >> 16);
    const auto lastX = std::int32_t((steps.firstX + steps.stepX * std::uint32_t(size.width() - 1)) >> 16);
    // Cutting the step to 16.16 can leave the last sample outside the source. Then that one row or
    // column is taken off the count, and the caller leaves it zero.
    steps.rows = size.height() - (lastY < 0 || lastY >= h);
    steps.columns = size.width() - (lastX < 0 || lastX >= w);
    return true;
}

QImage ScaledBySampling(const QImage& source, QSize size)
{
    // QImage::scaled draws a 32-bit image with a painter made on the new image, with the scale
    // as its transform, onto zeros: a few microseconds for each image, most of a picture of
    // thousands of small bitmaps (and a painter kept for them still cost its state's setting up
    // and a copy of each). Here the same sampling is done directly (SamplingSteps). The plain
    // paths take scaled().
    const auto plain = [&] { return source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation); };
    TSamplingSteps steps;
    if (PlainPaths() || source.isNull() || source.format() != QImage::Format_RGB32 || source.devicePixelRatio() != 1 ||
        !SamplingSteps(source.size(), size, steps))
        return plain();
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return plain();
    // Rows and columns that the steps do not reach would otherwise hold whatever was in the new
    // image's memory.
    if (steps.rows < size.height() || steps.columns < size.width())
        out.fill(0);
    const uchar* in = source.constBits();
    const qsizetype inLine = source.bytesPerLine(), outLine = out.bytesPerLine();
    uchar* at = out.bits();
    std::uint32_t atY = steps.firstY;
    for (int y = 0; y < steps.rows; ++y, atY += steps.stepY, at += outLine) {
        // The high 16 bits of the position are the source row and the low ones its fraction.
        // SamplingSteps has made sure that they stay inside the source for the counts used here.
        const auto* from = reinterpret_cast<const std::uint32_t*>(in + qsizetype(atY >> 16) * inLine);
        auto* to = reinterpret_cast<std::uint32_t*>(at);
        std::uint32_t atX = steps.firstX;
        for (int x = 0; x < steps.columns; ++x, atX += steps.stepX)
            to[x] = from[atX >> 16];
    }
    return out;
}

} // namespace gdi_shared

namespace {

// The source pixels of a blit as the destination sees them: a monochrome source becomes the
// destination's text colour (0 bits) and background colour (1 bits); a colour source copied
// into a monochrome bitmap becomes white where it has the source's background colour.
// What a blit copies from: a context, or an image of its own (a bitmap's rows), read at its own
// pixels as a fresh memory context holding it would read them (with its white background).
struct BlitSource {
    // The context is looked at first and the image only if there is none. An image has no one-bit
    // form here, so it is treated as a colour source whatever its format.
    HDC dc = nullptr;
    const QImage* image = nullptr;
    const QImage* Image() const { return dc ? dc->Image() : image; }
    bool Monochrome() const { return dc && dc->bitmap && dc->bitmap->bitsPixel == 1; }
    COLORREF Background() const { return dc ? dc->bkColor : DeviceContext().bkColor; }
};

QImage SourcePixels(HDC dest, const BlitSource& src, const QRect& area)
{
    const QImage* image = src.Image();
    if (!image)
        return QImage();
    QImage part = image->copy(area).convertToFormat(QImage::Format_RGB32);
    // Only a change between one bit and colour recolours the pixels. Two monochrome sides, or two
    // coloured ones, pass them on as they are.
    if (src.Monochrome() && !(dest->bitmap && dest->bitmap->bitsPixel == 1)) {
        const QRgb fore = ColorRefToQColor(dest->textColor).rgb();
        const QRgb back = ColorRefToQColor(dest->bkColor).rgb();
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                line[x] = qGray(line[x]) >= 128 ? back : fore;
        }
    } else if (dest->bitmap && dest->bitmap->bitsPixel == 1 && !src.Monochrome()) {
        // The alpha byte is left out of the comparison, since the background colour says nothing
        // about it.
        const QRgb key = ColorRefToQColor(src.Background()).rgb() & 0xFFFFFF;
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                line[x] = (line[x] & 0xFFFFFF) == key ? 0xFFFFFFFF : 0xFF000000;
        }
    }
    return part;
}

// The operations drawn by the painter's own composition; the others go through TernaryBlit.
QPainter::CompositionMode SourceMode(DWORD rop, bool& known)
{
    // When `known` comes back false the returned mode means nothing and the caller takes the
    // TernaryBlit way.
    known = true;
    switch (RopIndex(rop)) {
    case RopIndex(SRCCOPY): return QPainter::CompositionMode_Source;
    case RopIndex(SRCPAINT): return QPainter::RasterOp_SourceOrDestination;
    case RopIndex(SRCAND): return QPainter::RasterOp_SourceAndDestination;
    case RopIndex(SRCINVERT): return QPainter::RasterOp_SourceXorDestination;
    case RopIndex(SRCERASE): return QPainter::RasterOp_SourceAndNotDestination;
    case RopIndex(NOTSRCCOPY): return QPainter::RasterOp_NotSource;
    case RopIndex(NOTSRCERASE): return QPainter::RasterOp_NotSourceAndNotDestination;
    case RopIndex(MERGEPAINT): return QPainter::RasterOp_NotSourceOrDestination;
    default: known = false; return QPainter::CompositionMode_Source;
    }
}

// Any ternary operation on the visible part of `target` (device pixels): the source is
// `source` stretched over the target (nearest pixel), the pattern the selected brush aligned to
// the device origin (a hatch on the background colour). Per bit the result is
// f(s, p, 0) ^ (d & (f(s, p, 0) ^ f(s, p, 1))), so the destination is first masked with one
// picture and then inverted with another; it never has to be read back.
void TernaryBlit(DeviceContext* dc, const QRect& target, const QImage* source, DWORD rop)
{
    QPainter* p = dc->Painter();
    // 0xAA is the truth table whose result equals the destination, so there would be nothing to
    // change.
    if (RopIndex(rop) == 0xAA || !p->device())
        return;
    const QRect visible = target.intersected(QRect(0, 0, p->device()->width(), p->device()->height()));
    if (visible.isEmpty())
        return;
    QImage pattern;
    if (RopUsesPattern(rop)) {
        HBRUSH b = dc->brush;
        pattern = QImage(visible.size(), QImage::Format_RGB32);
        pattern.fill(ColorRefToQColor(0));
        if (!BrushIsNull(b)) {
            QPainter pp(&pattern);
            // The pattern image covers just the visible part but is drawn in device coordinates
            // with the origin at 0,0, so its tiles line up with those of neighbouring fills. A
            // null brush leaves it black.
            pp.translate(-visible.topLeft());
            pp.setBrushOrigin(0, 0);
            const COLORREF colour = BrushColorOf(dc, b);
            switch (b->brush.lbStyle) {
            case BS_HATCHED:
                pp.fillRect(visible, EffectiveColor(dc, dc->bkColor));
                pp.fillRect(visible, QBrush(EffectiveColor(dc, colour), HatchStyle(b->brush.lbHatch)));
                break;
            case BS_PATTERN: pp.fillRect(visible, QBrush(PatternOf(dc, b))); break;
            default: pp.fillRect(visible, EffectiveColor(dc, colour)); break;
            }
        }
    }
    const bool sourced = source && !source->isNull() && RopUsesSource(rop);
    const bool keepsDestination = RopUsesDestination(rop);
    QImage mask(visible.size(), QImage::Format_RGB32), flip(visible.size(), QImage::Format_RGB32);
    for (int y = 0; y < visible.height(); ++y) {
        const QRgb* pl = pattern.isNull() ? nullptr : reinterpret_cast<const QRgb*>(pattern.constScanLine(y));
        const QRgb* sl = nullptr;
        if (sourced) {
            const long long sy = (static_cast<long long>(visible.top() + y - target.top()) * source->height()) /
                                 target.height();
            sl = reinterpret_cast<const QRgb*>(source->constScanLine(int(std::clamp(sy, 0LL, source->height() - 1LL))));
        }
        auto* ml = reinterpret_cast<QRgb*>(mask.scanLine(y));
        auto* fl = reinterpret_cast<QRgb*>(flip.scanLine(y));
        for (int x = 0; x < visible.width(); ++x) {
            std::uint32_t s = 0;
            if (sl) {
                const long long sx = (static_cast<long long>(visible.left() + x - target.left()) * source->width()) /
                                     target.width();
                s = sl[std::clamp(sx, 0LL, source->width() - 1LL)];
            }
            const std::uint32_t pat = pl ? pl[x] : 0;
            // The operation is worked out once for a destination of zeros and once for ones.
            // SRCAND gives 0 and s, so the mask is s and the flip 0; SRCINVERT gives s and its
            // inverse, so the mask is all ones and the flip s.
            const std::uint32_t f0 = RopResult(rop, s, pat, 0), f1 = RopResult(rop, s, pat, 0xFFFFFF);
            ml[x] = 0xFF000000u | ((f0 ^ f1) & 0xFFFFFF);
            fl[x] = 0xFF000000u | (f0 & 0xFFFFFF);
        }
    }
    const bool raster = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
    // An operation that ignores the destination has the same result for both, so the flip picture
    // is the answer and is simply copied. Engines other than the raster one get the same picture,
    // which is the result over black.
    if (!keepsDestination || !raster) {
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(visible.topLeft(), flip);
        return;
    }
    // The order matters: the mask first clears the bits that don't depend on the destination, and
    // the inversion then puts the result's bits in.
    p->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p->drawImage(visible.topLeft(), mask);
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->drawImage(visible.topLeft(), flip);
}

// The most source pixels one blit may read, equal to a square of 8192 x 8192.
constexpr double kMaxBlitPixels = 64.0 * 1024 * 1024;

void RecordBlit(const char* op, HDC dest, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                DWORD rop)
{
    TGdiRecord rec = dest->MakeRecord(op);
    rec.Rect = RECT{x, y, x + width, y + height};
    // The first point is the source's origin and the second its size, both in logical units as the
    // caller gave them.
    rec.Points = {POINT{sx, sy}, POINT{sw, sh}};
    rec.Flags = rop;
    dest->Record(rec);
}

// The painter of a blit made ready: a blit copies whatever the context's mix mode.
bool BeginBlit(HDC dest)
{
    const int saveRop = dest->rop2;
    // With the context's own mix mode R2_NOP would make Begin refuse, and others would set a mode
    // that the blit doesn't want. The mode is put back whether Begin succeeds or not.
    dest->rop2 = R2_COPYPEN;
    const bool ok = Begin(dest);
    dest->rop2 = saveRop;
    return ok;
}

BOOL Blit(const char* op, HDC dest, int x, int y, int width, int height, const BlitSource& src, int sx, int sy,
          int sw, int sh, DWORD rop)
{
    if (!dest)
        return FALSE;
    RecordBlit(op, dest, x, y, width, height, sx, sy, sw, sh, rop);
    // An operation without a source is a pattern fill. With a source wanted but none given, PatBlt
    // fails after logging a record of its own.
    if (!RopUsesSource(rop) || (!src.dc && !src.image))
        return PatBlt(dest, x, y, width, height, rop);
    if (!BeginBlit(dest))
        return TRUE;
    // a source far beyond any bitmap (a damaged metafile's) is refused
    constexpr std::int64_t far = 1 << 29;
    if (std::llabs(sw) >= far || std::llabs(sh) >= far || std::llabs(sx) >= far || std::llabs(sy) >= far)
        return FALSE;
    const QPoint s = src.dc ? src.dc->ToDevice(sx, sy) : QPoint(sx, sy);
    const int aw = src.dc ? src.dc->ScaleX(std::abs(sw)) : std::abs(sw);
    const int ah = src.dc ? src.dc->ScaleY(std::abs(sh)) : std::abs(sh);
    // Checked again after the mapping, as a scale can make a modest size huge. Staying below 2^29
    // keeps the sums of a place and a size within an int.
    if (std::llabs(aw) >= far || std::llabs(ah) >= far || std::abs(s.x()) >= far || std::abs(s.y()) >= far ||
        double(aw) * ah > kMaxBlitPixels)
        return FALSE;
    const QRect sourceArea = QRect(s, QSize(aw, ah)).normalized();
    // A colour source of 32 bits a pixel that holds the whole area is read where it lies (a view
    // of its rows, no copy), so that a stretch costs the pixels it draws, not the source's; not
    // a context copying onto itself, whose drawing would overwrite pixels still to be read.
    const QImage* whole = src.Image();
    const QImage* drawn = dest->Image();
    const bool inPlace = !PlainPaths() && whole && src.dc != dest &&
                         !(drawn && (drawn == whole || drawn->constBits() == whole->constBits())) &&
                         whole->format() == QImage::Format_RGB32 &&
                         whole->rect().contains(sourceArea) && !src.Monochrome() &&
                         !(dest->bitmap && dest->bitmap->bitsPixel == 1);
    // This image is only a view of the source's memory, which therefore has to stay alive and
    // unchanged until the drawing below is done. The factor 4 is the bytes of a pixel.
    QImage part = inPlace ? QImage(whole->constScanLine(sourceArea.top()) + std::size_t(sourceArea.left()) * 4,
                                   sourceArea.width(), sourceArea.height(), whole->bytesPerLine(),
                                   QImage::Format_RGB32)
                          : SourcePixels(dest, src, sourceArea);
    if (part.isNull())
        return FALSE;
    const QPoint d = dest->ToDevice(x, y);
    const int dw = dest->ScaleX(width), dh = dest->ScaleY(height);
    // Only differing signs mirror: a negative width on both sides cancels out.
    const bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
    bool mirrored = false; // whether `part` is still to be turned
    if (mirrorX || mirrorY) {
        if (inPlace)
            mirrored = true;
        else
            part = part.mirrored(mirrorX, mirrorY);
    }
    // A negative size reaches back from the given point: x = 100 with a width of -40 covers 60 to
    // 99.
    QRect target = QRectFromExtent(QPoint(Saturated<int>(std::int64_t(d.x()) + std::min(dw, 0)),
                                          Saturated<int>(std::int64_t(d.y()) + std::min(dh, 0))),
                                   std::abs(std::int64_t(dw)), std::abs(std::int64_t(dh)));
    bool known = false;
    const QPainter::CompositionMode mode = SourceMode(rop, known);
    QPainter* p = dest->Painter();
    // A stretch that reaches past the device is sampled over the device's part only.
    const QRect shown = p->device() ? target.intersected(QRect(0, 0, p->device()->width(), p->device()->height()))
                                    : target;
    const bool sampled = known && part.size() != target.size() && p->device() && shown != target;
    if (sampled && shown.isEmpty())
        return TRUE;
    // A view can't be turned where it lies. Sampling reads it backwards itself, but TernaryBlit
    // and the scaling below take no direction, so they need a turned copy.
    if (mirrored && !sampled) {
        part = part.mirrored(mirrorX, mirrorY); // a copy of the area, as the plain way makes
        mirrored = false;
    }
    if (!known) {
        TernaryBlit(dest, target, &part, rop);
        return TRUE;
    }
    if (sampled) {
        // From here `part` is exactly the visible piece and `target` its place, so no further
        // scaling takes place.
        part = NearestSamples(part, target, shown, mirrored && mirrorX, mirrored && mirrorY);
        target = shown;
    }
    if (part.size() != target.size())
        part = dest->stretchMode == HALFTONE
                   ? part.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   : ScaledBySampling(part, target.size());
    p->setCompositionMode(mode);
    p->drawImage(target.topLeft(), part);
    return TRUE;
}

} // namespace

std::uint32_t RopResult(DWORD rop, std::uint32_t source, std::uint32_t pattern, std::uint32_t destination)
{
    const unsigned table = RopIndex(rop);
    std::uint32_t out = 0;
    // Bit i of the table is the result for pattern = bit 2 of i, source = bit 1 and destination =
    // bit 0. SRCCOPY, 0xCC, has bits 2, 3, 6 and 7 set, those where the source is 1. All 32 bits
    // of the values are worked out at once.
    for (unsigned i = 0; i < 8; ++i)
        if (table & (1u << i))
            out |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) & ((i & 1) ? destination : ~destination);
    return out;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop)
{
    QUELM_META_CALL(dest, Blit(dest, x, y, width, height, src, sx, sy, width, height, rop));
    return Blit("BitBlt", dest, x, y, width, height, BlitSource{src}, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh, DWORD rop)
{
    QUELM_META_CALL(dest, Blit(dest, x, y, width, height, src, sx, sy, sw, sh, rop));
    // Unlike BitBlt the source has a size of its own, so the picture may be scaled, or mirrored by
    // a sign that differs between the two.
    return Blit("StretchBlt", dest, x, y, width, height, BlitSource{src}, sx, sy, sw, sh, rop);
}

// A pattern operation: one that needs a source does nothing and fails.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    QUELM_META_CALL(dc, Blit(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop));
    if (!dc)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("PatBlt");
    rec.Rect = RECT{x, y, x + width, y + height};
    rec.Flags = rop;
    dc->Record(rec);
    if (RopUsesSource(rop))
        return FALSE;
    const int saveRop = dc->rop2;
    // A fill by ternary operation takes no notice of the mix mode, and with R2_NOP it would
    // otherwise not be drawn at all.
    dc->rop2 = R2_COPYPEN;
    const bool ok = Begin(dc);
    dc->rop2 = saveRop;
    if (!ok)
        return TRUE;
    const QRect r = dc->ToDevice(RECT{x, y, x + width, y + height});
    QPainter* p = dc->Painter();
    switch (RopIndex(rop)) {
    case RopIndex(BLACKNESS): p->fillRect(r, Qt::black); break;
    case RopIndex(WHITENESS): p->fillRect(r, Qt::white); break;
    case RopIndex(DSTINVERT):
        // The colour filled with does not matter here, since this mode only inverts what is there.
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(r, Qt::black);
        break;
    case RopIndex(PATINVERT):
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // The exclusive or is already set on the painter, so the brush is combined with the
        // picture instead of covering it.
        FillWithBrush(dc, r, dc->brush);
        break;
    case RopIndex(PATCOPY): FillWithBrush(dc, r, dc->brush); break;
    default: TernaryBlit(dc, r.normalized(), nullptr, rop); break;
    }
    return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                    UINT transparent)
{
    if (!dest || !src || width < 0 || height < 0 || sw < 0 || sh < 0)
        return FALSE;
    TGdiRecord rec = dest->MakeRecord("TransparentBlt");
    rec.Rect = RectFromExtent(x, y, width, height);
    rec.Flags = transparent;
    dest->Record(rec);
    // The sink gets the source in full size with its alpha made ready, whatever the context itself
    // can draw. This stands before Begin, so a context that draws nowhere still passes the picture
    // on.
    if (dest->MetaSink && src->Image()) {
        // the key colour left out, as a blend by alpha 0 or full
        const QRect area = QRectFromExtent(src->ToDevice(sx, sy), sw, sh);
        if (!area.isEmpty() && src->Image()->rect().contains(area)) {
            QImage part = src->Image()->copy(area).convertToFormat(QImage::Format_ARGB32);
            const QRgb key = ColorRefToQColor(transparent).rgb() & 0xFFFFFF;
            for (int row = 0; row < part.height(); ++row) {
                auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
                for (int col = 0; col < part.width(); ++col)
                    line[col] = (line[col] & 0xFFFFFF) == key ? 0 : (line[col] | 0xFF000000u);
            }
            dest->MetaSink->Blend(dest, x, y, width, height, part.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
    const int saveRop = dest->rop2;
    dest->rop2 = R2_COPYPEN;
    const bool ok = Begin(dest);
    dest->rop2 = saveRop;
    QImage* image = src->Image();
    if (!ok || !image)
        return TRUE;
    // The source lies inside the bitmap; only the part of the target that the device shows is
    // made, so that the sizes a record gives cost no more than the picture shows.
    const QRect sourceArea = QRectFromExtent(src->ToDevice(sx, sy), sw, sh);
    if (sourceArea.isEmpty() || !image->rect().contains(sourceArea))
        return FALSE;
    const QRect target = QRectFromExtent(dest->ToDevice(x, y), width, height);
    QPainter* p = dest->Painter();
    const QRect shown = p->device() ? target.intersected(QRect(0, 0, p->device()->width(), p->device()->height())) : target;
    if (shown.isEmpty())
        return TRUE;
    QImage part = image->copy(sourceArea).convertToFormat(QImage::Format_ARGB32);
    // Pixels of the key colour become fully clear and the drawing over the target then leaves
    // those places alone. Alpha is left out of the comparison.
    const QRgb key = ColorRefToQColor(transparent).rgb() & 0xFFFFFF;
    for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col)
            if ((line[col] & 0xFFFFFF) == key)
                line[col] = 0;
    }
    // Nearest sampling takes whole pixels only. Smoothing would mix the key colour into its
    // neighbours and leave a rim around the picture.
    if (part.size() != target.size())
        part = NearestSamples(part, target, shown);
    else if (shown != target)
        part = part.copy(shown.translated(-target.topLeft()));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(shown.topLeft(), part);
    return TRUE;
}

namespace {

// The rows of an uncompressed DIB of 24 or 32 bits a pixel, read where they lie.
struct TDibRows {
    // Rows are counted from the top of the picture. In a bottom-up bitmap of 10 rows Row(0) is
    // therefore the last in memory, at 9 * stride.
    const std::uint8_t* bits = nullptr;
    std::int64_t stride = 0;
    int width = 0, height = 0, bpp = 0;
    bool bottomUp = true;
    const std::uint8_t* Row(int y) const { return bits + (bottomUp ? height - 1 - y : y) * stride; }
};

// A copy (SRCCOPY) of such rows onto a 32-bit image that the context's painter draws on, neither
// turned nor smoothed: the pixels the painter would draw, sampled straight out of the DIB's rows
// into the image's. The plain way converts the rows to an image, samples it to the target's size
// and draws that with the painter: two images made and a painter's drawing for each bitmap, most
// of a picture of thousands of small ones. Nothing where it does not apply (the plain way draws
// then): the result of StretchDIBits where it does.
std::optional<int> StretchDibRowsDirectly(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw,
                                          int sh, const TDibRows& dib)
{
    // Each test up to the record below has to leave the context's state and the log untouched,
    // because the plain way then does the whole call again from the start.
    if (dc->stretchMode == HALFTONE || sw <= 0 || sh <= 0 || sx < 0 || sy < 0 ||
        std::int64_t(sx) + sw > dib.width || std::int64_t(sy) + sh > dib.height || double(sw) * sh > kMaxBlitPixels)
        return std::nullopt;
    // A one-bit destination needs its pixels chosen by the background colour, which SourcePixels
    // does.
    if (dc->bitmap && dc->bitmap->bitsPixel == 1)
        return std::nullopt;
    QPainter* p = dc->Painter();
    if (!p || !p->isActive() || !p->paintEngine() || p->paintEngine()->type() != QPaintEngine::Raster ||
        !p->device() || p->device()->devType() != QInternal::Image || p->viewTransformEnabled() || p->opacity() < 1)
        return std::nullopt;
    auto* canvas = static_cast<QImage*>(p->device());
    if (canvas->format() != QImage::Format_RGB32 || canvas->devicePixelRatio() != 1)
        return std::nullopt;
    // (rows that lie in the image drawn on are copied first, by the plain way)
    const auto* bitsEnd = dib.bits + dib.stride * dib.height;
    const uchar* canvasBits = canvas->constBits();
    if (bitsEnd > canvasBits && dib.bits < canvasBits + canvas->sizeInBytes())
        return std::nullopt;
    const QPoint d = dc->ToDevice(x, y);
    const int dw = dc->ScaleX(width), dh = dc->ScaleY(height);
    if (dw <= 0 || dh <= 0)
        return std::nullopt;
    const QRect target = QRectFromExtent(d, dw, dh);
    const QRect shown = target.intersected(canvas->rect());
    QRegion clip;
    const bool clipped = EffectiveClip(dc, clip);
    if (clipped && clip.rectCount() > 64)
        return std::nullopt; // (the painter's clip of many rectangles draws each)
    // The source pixel of each column and row that shows, as the plain way picks it: a target
    // past the device samples its shown part nearest (NearestSamples), one within it is scaled as
    // the toolkit scales (SamplingSteps; -1, a zero pixel, where its step lands past the source).
    thread_local std::vector<int> columns, rows;
    // The two tables keep their memory between calls on a thread, which spares an allocation for
    // each small bitmap. assign overwrites what the last call left.
    columns.assign(size_t(std::max(0, shown.width())), 0);
    rows.assign(size_t(std::max(0, shown.height())), 0);
    // Without a change of size each pixel is read from its own place, moved by the source's corner
    // and by what is cut off at the left and top.
    if (sw == target.width() && sh == target.height()) {
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = sx + shown.left() - target.left() + int(i);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = sy + shown.top() - target.top() + int(i);
    } else if (shown != target) {
        const auto nearest = [](std::int64_t at, int extent, int count) {
            return int(std::clamp(at * count / std::max(1, extent), std::int64_t(0), std::int64_t(count - 1)));
        };
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = sx + nearest(shown.left() + std::int64_t(i) - target.left(), target.width(), sw);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = sy + nearest(shown.top() + std::int64_t(i) - target.top(), target.height(), sh);
    } else {
        TSamplingSteps steps;
        if (!SamplingSteps(QSize(sw, sh), target.size(), steps))
            return std::nullopt;
        std::uint32_t at = steps.firstX;
        for (size_t i = 0; i < columns.size(); ++i, at += steps.stepX)
            columns[i] = int(i) < steps.columns ? sx + int(at >> 16) : -1;
        at = steps.firstY;
        for (size_t i = 0; i < rows.size(); ++i, at += steps.stepY)
            rows[i] = int(i) < steps.rows ? sy + int(at >> 16) : -1;
    }
    // The byte of each column in its row. The columns rise from left to right, so the ones read
    // as one word each come first (fast): then the last column of 24-bit rows, read byte by byte
    // as a word read there would reach past the bits, and the zero pixel.
    const int bytesPerPixel = dib.bpp / 8;
    // In a 24-bit row of 10 pixels the words may start before byte 27. Pixel 8 at byte 24 reads up
    // to byte 27, while pixel 9 at 27 would read a byte past the row's 30.
    const int wordsBefore = dib.bpp == 24 ? 3 * (dib.width - 1) : 4 * dib.width;
    int fast = 0;
    for (int& c : columns) {
        c = c < 0 ? -1 : c * bytesPerPixel;
        // Since the word reads come first from the left, their number is enough to split each row
        // into a fast and a slow part.
        fast += c >= 0 && c < wordsBefore;
    }
    // The record is logged only after the last way out to the plain drawing, which logs one of its
    // own: any earlier and such a call would appear twice.
    RecordBlit("StretchDIBits", dc, x, y, width, height, sx, sy, sw, sh, SRCCOPY);
    if (!BeginBlit(dc))
        return sh;
    p->setCompositionMode(QPainter::CompositionMode_Source); // (as the painter's drawing leaves it)
    const qsizetype line = canvas->bytesPerLine();
    uchar* pixels = canvas->bits();
    const std::uint32_t keep = dib.bpp == 24 ? 0xFFFFFFFFu : 0xFFFFFFu; // (a 32-bit pixel's fourth byte is not read)
    const auto copy = [&](const QRect& area) {
        // `from` and `to` count from the left of the shown part, as the column table and `out` do,
        // so a clip rectangle in the middle reads the right entries.
        const int from = area.left() - shown.left(), to = from + area.width();
        const int split = std::clamp(fast, from, to);
        for (int ty = area.top(); ty <= area.bottom(); ++ty) {
            auto* out = reinterpret_cast<std::uint32_t*>(pixels + qsizetype(ty) * line) + shown.left();
            const int row = rows[size_t(ty - shown.top())];
            if (row < 0) {
                // A row that the steps do not reach becomes zero pixels, as scaling through an
                // image leaves it.
                std::fill(out + from, out + to, 0u);
                continue;
            }
            const std::uint8_t* in = dib.Row(row);
            for (int i = from; i < split; ++i) {
                std::uint32_t word;
                std::memcpy(&word, in + columns[size_t(i)], 4);
                // The bytes lie as blue, green, red, so a little-endian word has them in the order
                // of a pixel. In 24-bit rows its top byte already belongs to the next pixel, and
                // the full alpha set here covers it.
                out[i] = 0xFF000000u | (word & keep);
            }
            for (int i = split; i < to; ++i) {
                const int at = columns[size_t(i)];
                out[i] = at < 0 ? 0u : qRgb(in[at + 2], in[at + 1], in[at]);
            }
        }
    };
    if (!clipped) {
        copy(shown);
    } else {
        // These pixels are written past the painter, so its clip has no effect on them and each
        // rectangle of the clip is copied by itself.
        for (const QRect& r : clip) {
            const QRect area = r.intersected(shown);
            if (!area.isEmpty())
                copy(area);
        }
    }
    return sh;
}

} // namespace

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop)
{
    QUELM_META_CALL(dc, DibBlit(dc, x, y, width, height, sx, sy, sw, sh, bits, info, usage, rop));
    if (!dc || !info)
        return 0;
    (void)usage;
    // Of an uncompressed bitmap only the rows the source rectangle reaches are converted: a
    // picture that copies a band out of a tall bitmap costs the band.
    BITMAPINFOHEADER header = info->bmiHeader;
    const auto compression = header.biCompression;
    // A negative height marks a bitmap stored from the top down, and its size is the number of
    // rows. 64 bits make the change of sign work for the lowest int too.
    const std::int64_t rows = header.biHeight < 0 ? -std::int64_t(header.biHeight) : header.biHeight;
    const std::int64_t lo = std::clamp<std::int64_t>(std::min<std::int64_t>(sy, std::int64_t(sy) + sh), 0, rows);
    const std::int64_t hi = std::clamp<std::int64_t>(std::max<std::int64_t>(sy, std::int64_t(sy) + sh), 0, rows);
    if (bits && (compression == BI_RGB || compression == BI_BITFIELDS) && header.biWidth > 0 && header.biBitCount > 0 &&
        hi > lo && hi - lo < rows) {
        // A row is padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which makes 4
        // words or 16 bytes.
        const std::int64_t stride = (std::int64_t(header.biWidth) * header.biBitCount + 31) / 32 * 4;
        // For 100 rows with sy = 10 and sh = 20 the wanted rows are 10 to 29 from the top. Stored
        // bottom-up they begin at row 100 - 30 = 70 in memory. The header then describes 20 rows
        // and sy becomes 0.
        const std::int64_t first = header.biHeight > 0 ? rows - hi : lo; // in memory order
        bits = static_cast<const std::uint8_t*>(bits) + first * stride;
        // The sign stays as it was, as it tells the direction of the rows.
        header.biHeight = LONG(header.biHeight > 0 ? hi - lo : lo - hi);
        header.biSizeImage = 0;
        sy -= int(lo);
    }
    const std::int64_t width64 = header.biWidth, height64 = std::abs(std::int64_t(header.biHeight));
    // The direct way takes plain copies of 24 and 32-bit bitmaps only. The limits on the sides and
    // on their product keep its byte offsets within the int range.
    if (!PlainPaths() && rop == SRCCOPY && bits && header.biCompression == BI_RGB &&
        (header.biBitCount == 24 || header.biBitCount == 32) && width64 > 0 && height64 > 0 && width64 <= 0x7FFF &&
        height64 <= 0x7FFF && width64 * height64 <= (std::int64_t(1) << 28)) {
        const TDibRows dib{static_cast<const std::uint8_t*>(bits), (width64 * header.biBitCount + 31) / 32 * 4,
                           int(width64), int(height64), header.biBitCount, header.biHeight > 0};
        if (const std::optional<int> drawn = StretchDibRowsDirectly(dc, x, y, width, height, sx, sy, sw, sh, dib))
            return *drawn;
    }
    QImage image = DibToImage(&header, bits, DibInfoColours(info), DibInfoMasks(info));
    if (image.isNull())
        return 0;
    // the source DIB's rows are bottom-up in its coordinates: DibToImage already turned them. They
    // are read where they lie, as a context holding them would read them (a context of its own
    // for each bitmap, with its painter, cost a picture of thousands of small bitmaps a tenth of
    // its play); the plain paths read them through such a context.
    if (PlainPaths()) {
        DeviceContext source(&image);
        source.Flush();
        return Blit("StretchDIBits", dc, x, y, width, height, BlitSource{&source}, sx, sy, sw, sh, rop) ? std::abs(sh)
                                                                                                         : 0;
    }
    // The image is read in its own pixels with no mapping. The answer is the number of source rows
    // asked for, or 0 when the blit failed.
    const int ok = Blit("StretchDIBits", dc, x, y, width, height, BlitSource{nullptr, &image}, sx, sy, sw, sh, rop);
    return ok ? std::abs(sh) : 0;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage)
{
    QUELM_META_CALL(dc, DibBlit(dc, x, y, int(width), int(height), sx, sy, int(width), int(height), bits, info, usage, SRCCOPY));
    (void)lines;
    // Source and target get the same size, so the copy is one to one unless the context's mapping
    // scales it.
    return StretchDIBits(dc, x, y, int(width), int(height), sx, sy, int(width), int(height), bits, info, usage,
                         SRCCOPY);
}

// ---------------------------------------------------------------- windows

// A window's context comes from the window part of the platform (WinWindowDC.cpp), which sets
// these hooks as the program starts; a program without it draws into pictures and memory only.
WindowDeviceContextHooks& WindowDeviceContexts()
{
    static WindowDeviceContextHooks hooks;
    return hooks;
}

HDC GetDC(HWND window)
{
    // Without a window or a hook the caller gets a private 1 x 1 picture, so code that only
    // measures or asks for settings still has a context to work with.
    if (window && WindowDeviceContexts().get)
        return WindowDeviceContexts().get(window, false);
    HDC dc = new DeviceContext(1, 1);
    dc->window = window;
    return dc;
}

HDC GetWindowDC(HWND window)
{
    if (window && WindowDeviceContexts().get)
        return WindowDeviceContexts().get(window, true);
    return GetDC(window);
}

int ReleaseDC(HWND window, HDC dc)
{
    if (!dc)
        return 0;
    // The context's own window counts too, so one taken for a window goes back to the hook even
    // when the caller passes no window here. Others were made by GetDC and are deleted.
    if ((window || dc->window) && WindowDeviceContexts().release)
        return WindowDeviceContexts().release(window, dc);
    delete dc;
    return 1;
}

// ---------------------------------------------------------------- rectangles

BOOL SetRect(RECT* r, int left, int top, int right, int bottom)
{
    if (!r)
        return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* r)
{
    return SetRect(r, 0, 0, 0, 0);
}

BOOL InflateRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    // Negative amounts shrink the rectangle, and nothing stops its sides from crossing.
    // IsRectEmpty then reports it as empty.
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* r)
{
    // Crossed sides count as empty just like equal ones, and so does a null pointer.
    return !r || r->right <= r->left || r->bottom <= r->top;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b)
{
    if (!dest || !a || !b)
        return FALSE;
    // The result is built aside, so `dest` may be one of the two inputs. Rectangles that only
    // touch share no pixel, which gives a zeroed `dest` and FALSE.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dest = RECT{};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b)
{
    if (!dest || !a || !b)
        return FALSE;
    // An empty rectangle adds nothing, wherever it lies: otherwise a RECT of zeros would stretch
    // the union to the origin.
    if (IsRectEmpty(a)) {
        *dest = *b;
    } else if (IsRectEmpty(b)) {
        *dest = *a;
    } else {
        *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                     std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dest);
}

BOOL PtInRect(const RECT* r, POINT p)
{
    // Left and top belong to the rectangle, right and bottom do not, so a point on the border of
    // two neighbours is in just one of them.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL CopyRect(RECT* dest, const RECT* src)
{
    if (!dest || !src)
        return FALSE;
    *dest = *src;
    return TRUE;
}

// ---------------------------------------------------------------- system settings

BOOL SystemParametersInfo(UINT action, UINT, void* value, UINT)
{
    if (!value)
        return FALSE;
    // The settings are fixed answers, apart from the work area. Each is written in its own type,
    // so `value` has to point at a UINT, int, DWORD, BOOL or RECT to match the action.
    switch (action) {
    case SPI_GETWHEELSCROLLLINES: *static_cast<UINT*>(value) = 3; return TRUE;
    case SPI_GETKEYBOARDDELAY: *static_cast<int*>(value) = 1; return TRUE;
    case SPI_GETKEYBOARDSPEED: *static_cast<DWORD*>(value) = 31; return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETDROPSHADOW: *static_cast<BOOL*>(value) = TRUE; return TRUE;
    case SPI_GETWORKAREA: {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Leaves out what the desktop reserves, such as a task bar. Without a screen the size is
        // the one GetSystemMetrics falls back on.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        *static_cast<RECT*>(value) = QRectToRect(area);
        return TRUE;
    }
    default: return FALSE;
    }
}

// ---------------------------------------------------------------- icons

HICON CreateIconFromImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    auto* icon = new IconObject;
    icon->image = image.convertToFormat(QImage::Format_ARGB32);
    return icon;
}

HICON CreateIconIndirect(ICONINFO* info)
{
    if (!info || !info->hbmMask)
        return nullptr;
    // Only the pixels are taken from the two bitmaps. Their handles stay the caller's to delete.
    const QImage mask = info->hbmMask->image.convertToFormat(QImage::Format_RGB32);
    auto* icon = new IconObject;
    icon->isIcon = info->fIcon != FALSE;
    icon->xHotspot = info->xHotspot;
    icon->yHotspot = info->yHotspot;
    if (!info->hbmColor) {
        // Monochrome: the AND mask above the XOR mask.
        const int h = mask.height() / 2;
        icon->image = QImage(mask.width(), h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < mask.width(); ++x) {
                // The four pairs are: and 1 with xor 0 is clear, 0 with 0 is black, and xor 1 is
                // white either way. A pixel that should invert the screen so shows as white, as an
                // image can't express inversion.
                const bool andBit = qGray(mask.pixel(x, y)) >= 128;
                const bool xorBit = qGray(mask.pixel(x, y + h)) >= 128;
                icon->image.setPixel(x, y, andBit && !xorBit ? 0u : (xorBit ? 0xFFFFFFFFu : 0xFF000000u));
            }
        return icon;
    }
    HBITMAP color = info->hbmColor;
    QImage pixels = color->image.convertToFormat(QImage::Format_ARGB32);
    bool hasAlpha = false;
    // The fourth byte of a 32-bit bitmap is often just unused. It is taken for alpha only if at
    // least one pixel has a value above zero, as the icon would be invisible otherwise; then the
    // mask is not needed.
    if (HasAlphaBytes(color)) {
        const QImage alpha =
            PremultipliedBits(color, QRect(QPoint(0, 0), color->image.size())).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < alpha.height() && !hasAlpha; ++y)
            for (int x = 0; x < alpha.width() && !hasAlpha; ++x)
                hasAlpha = qAlpha(alpha.pixel(x, y)) != 0;
        if (hasAlpha)
            pixels = alpha;
    }
    // Without alpha the mask decides: white means clear. Pixels beyond the mask's size stay as
    // they are.
    if (!hasAlpha)
        for (int y = 0; y < pixels.height() && y < mask.height(); ++y)
            for (int x = 0; x < pixels.width() && x < mask.width(); ++x)
                if (qGray(mask.pixel(x, y)) >= 128)
                    pixels.setPixel(x, y, 0);
    icon->image = pixels;
    return icon;
}

HICON CopyIcon(HICON icon)
{
    return icon ? new IconObject(*icon) : nullptr;
}

BOOL DestroyIcon(HICON icon)
{
    if (!icon)
        return FALSE;
    delete icon;
    return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
    if (!icon || !info)
        return FALSE;
    const QImage& image = icon->image;
    info->fIcon = icon->isIcon ? TRUE : FALSE;
    // An icon reports its centre as the hotspot, whatever was stored, and a cursor reports its
    // own.
    info->xHotspot = icon->isIcon ? DWORD(image.width() / 2) : icon->xHotspot;
    info->yHotspot = icon->isIcon ? DWORD(image.height() / 2) : icon->yHotspot;
    // Both bitmaps are new and belong to the caller, who has to delete them.
    info->hbmMask = CreateBitmap(image.width(), image.height(), 1, 1, nullptr);
    info->hbmColor = CreateBitmap(image.width(), image.height(), 1, 32, nullptr);
    if (!info->hbmMask || !info->hbmColor)
        return FALSE;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // Only fully clear pixels are set in the mask. A half-clear one counts as part of the
            // icon and loses its partial alpha in the colour bitmap.
            info->hbmMask->image.setPixel(x, y, qAlpha(px) == 0 ? 1 : 0);
            info->hbmColor->image.setPixel(x, y, qAlpha(px) == 0 ? 0xFF000000u : (px | 0xFF000000u));
        }
    return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH flickerFreeBrush,
                UINT flags)
{
    if (!dc || !icon)
        return FALSE;
    // A size of 0 means the system's icon size with DI_DEFAULTSIZE and the icon's own otherwise,
    // for width and height separately. It is settled before the record, which so shows the real
    // size.
    if (width == 0)
        width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon->image.width();
    if (height == 0)
        height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon->image.height();
    TGdiRecord rec = dc->MakeRecord("DrawIconEx");
    rec.Rect = RECT{x, y, x + width, y + height};
    rec.Flags = flags;
    dc->Record(rec);
    // The background goes down first, so that it shows through the clear parts of the icon.
    if (flickerFreeBrush) {
        RECT box{x, y, x + width, y + height};
        FillRect(dc, &box, flickerFreeBrush);
    }
    const int saveRop = dc->rop2;
    dc->rop2 = R2_COPYPEN;
    const bool ok = Begin(dc);
    dc->rop2 = saveRop;
    if (!ok)
        return TRUE;
    QImage image = icon->image;
    if ((flags & DI_NORMAL) == DI_MASK) {
        // The mask alone, ANDed: black where the icon is opaque, the picture stays elsewhere.
        QImage mask(image.size(), QImage::Format_RGB32);
        for (int yy = 0; yy < image.height(); ++yy)
            for (int xx = 0; xx < image.width(); ++xx)
                mask.setPixel(xx, yy, qAlpha(image.pixel(xx, yy)) == 0 ? 0xFFFFFFFFu : 0xFF000000u);
        image = mask;
        dc->Painter()->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    } else if ((flags & DI_NORMAL) == DI_IMAGE) {
        // Dropping the alpha shows the stored colours of the clear pixels as well, in place of
        // what lay beneath.
        image = image.convertToFormat(QImage::Format_RGB32);
        dc->Painter()->setCompositionMode(QPainter::CompositionMode_Source);
    } else {
        dc->Painter()->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QRect target(dc->ToDevice(x, y), QSize(dc->ScaleX(width), dc->ScaleY(height)));
    if (image.size() != target.size())
        image = image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    dc->Painter()->drawImage(target.topLeft(), image);
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    // Zero sizes together with DI_DEFAULTSIZE draw the icon at 32 x 32, whatever the size of its
    // image.
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_COMPAT | DI_DEFAULTSIZE);
}
