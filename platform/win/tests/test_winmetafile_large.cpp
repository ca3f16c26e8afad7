// Pictures far larger than what a device shows: curves reaching far beyond it, a clip region of
// tens of thousands of rectangles, a text of hundreds of thousands of characters. What lies
// outside is passed over or cut early; what shows must be what the whole picture shows.
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"
#include "platform/win/WinGdi.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <sys/resource.h>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <tuple>

namespace {

// An enhanced metafile of records, one logical unit a pixel of a square device `side` pixels wide.
class TLargeEmf {
public:
    explicit TLargeEmf(int side) : side_(side) {}
    // A record of 32-bit words.
    void Words(std::uint32_t type, const std::vector<std::int64_t>& words)
    {
        TByteWriter w;
        for (std::int64_t v : words)
            w.U32(std::uint32_t(v));
        Raw(type, w.bytes);
    }
    void Raw(std::uint32_t type, std::vector<std::uint8_t> body)
    {
        body.resize((body.size() + 3) / 4 * 4, 0);
        body_.U32(type);
        body_.U32(std::uint32_t(8 + body.size()));
        body_.Raw(body.data(), body.size());
        ++records_;
    }
    // EXTTEXTOUTW at (x, y), each character `advance` units after the one before.
    void Text(std::int32_t x, std::int32_t y, const std::u16string& text, std::int32_t advance)
    {
        const std::uint32_t n = std::uint32_t(text.size());
        const std::uint32_t offDx = 76 + (n * 2 + 3) / 4 * 4;
        TByteWriter w;
        for (std::uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u}) // bounds, graphics mode
            w.U32(v);
        w.F32(1), w.F32(1), w.I32(x), w.I32(y), w.U32(n), w.U32(76);
        for (std::uint32_t v : {0u, 0u, 0u, 0u, 0u}) // options, rectangle
            w.U32(v);
        w.U32(offDx);
        for (char16_t c : text)
            w.U16(c);
        w.Pad4();
        for (std::uint32_t i = 0; i < n; ++i)
            w.I32(advance);
        Raw(emf::EXTTEXTOUTW, w.bytes);
    }
    // The records as a 16-bit metafile, and what that could not keep.
    std::vector<std::uint8_t> Convert(std::string* lost)
    {
        const std::vector<std::uint8_t> bytes = Bytes();
        HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
        EXPECT_NE(emf, nullptr);
        std::vector<std::uint8_t> converted = WinMetaFileBytes(emf, lost);
        DeleteEnhMetaFile(emf);
        return converted;
    }
    QImage Play()
    {
        const std::vector<std::uint8_t> bytes = Bytes();
        HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
        EXPECT_NE(emf, nullptr);
        DeviceContext target(side_, side_);
        const RECT rect{0, 0, side_, side_};
        PlayEnhMetaFile(&target, emf, &rect);
        DeleteEnhMetaFile(emf);
        return target.Image()->copy();
    }

private:
    // The header, the records and an end record.
    std::vector<std::uint8_t> Bytes() const
    {
        TByteWriter end;
        for (std::uint32_t v : {std::uint32_t(emf::EOF_), 20u, 0u, 16u, 20u})
            end.U32(v);
        TByteWriter out;
        const std::uint32_t s = std::uint32_t(side_), total = 108 + std::uint32_t(body_.Size() + end.Size());
        for (std::uint32_t v : {1u, 108u, 0u, 0u, s - 1, s - 1, 0u, 0u, 100 * s - 1, 100 * s - 1, emf::SIGNATURE,
                                0x10000u, total, std::uint32_t(records_ + 2), 4u, 0u, 0u, 0u, s, s, s, s, 0u, 0u, 0u,
                                1000 * s, 1000 * s})
            out.U32(v);
        out.Raw(body_.bytes.data(), body_.Size());
        out.Raw(end.bytes.data(), end.Size());
        return out.bytes;
    }

    int side_;
    TByteWriter body_;
    int records_ = 0;
};

bool Inked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// The inked pixels of one picture that have no inked pixel of the other within `reach`.
int InkedApart(const QImage& a, const QImage& b, int reach)
{
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!Inked(a, x, y))
                continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx)
                    near = b.rect().contains(x + dx, y + dy) && Inked(b, x + dx, y + dy);
            apart += !near;
        }
    return apart;
}

int InkCount(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += Inked(image, x, y);
    return n;
}

// Curves with control points tens of thousands of pixels beyond a 120-pixel picture, stroked
// (POLYBEZIER) and filled (in a path), against the same curves flattened whole by the painter and
// drawn by the plain GDI calls.
TEST(MetafileLargePictures, CurvesReachingFarBeyondTheDeviceDrawWhatShows)
{
    constexpr int side = 120;
    struct Case {
        const char* name;
        std::vector<QPoint> points; // start, then three points a curve
        bool filled;
    };
    const std::vector<Case> cases = {
        {"out and back in", {{10, 60}, {-30000, -20000}, {30000, 25000}, {110, 60}}, false},
        {"two curves through the corner", {{0, 0}, {20000, 900}, {-500, 30000}, {100, 100}, {-9000, 4000}, {300, -7000}, {5, 115}}, false},
        {"wholly beside the device", {{-5000, 10}, {-9000, -900}, {-20000, 30000}, {-200, 110}}, false},
        {"filled loop", {{10, 10}, {30000, -30000}, {30000, 30000}, {100, 100}, {-900, 5000}, {-5000, -900}, {10, 10}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLargeEmf emf(side);
        std::vector<std::int64_t> words = {0, 0, side, side, std::int64_t(c.points.size())};
        for (const QPoint& p : c.points)
            words.push_back(p.x()), words.push_back(p.y());
        emf.Words(emf::SELECTOBJECT, {0x80000004}); // black brush
        if (c.filled) {
            emf.Words(emf::BEGINPATH, {});
            emf.Words(emf::POLYBEZIER, words);
            emf.Words(emf::ENDPATH, {});
            emf.Words(emf::FILLPATH, {0, 0, side, side});
        } else {
            emf.Words(emf::POLYBEZIER, words);
        }
        const QImage played = emf.Play();

        QPainterPath whole;
        whole.moveTo(c.points[0]);
        for (size_t i = 1; i + 2 < c.points.size(); i += 3)
            whole.cubicTo(c.points[i], c.points[i + 1], c.points[i + 2]);
        DeviceContext reference(side, side);
        SelectObject(&reference, GetStockObject(BLACK_BRUSH));
        std::vector<POINT> pts;
        std::vector<int> counts;
        for (const QPolygonF& poly : whole.toSubpathPolygons()) {
            for (const QPointF& p : poly)
                pts.push_back(POINT{int(std::lround(p.x())), int(std::lround(p.y()))});
            counts.push_back(int(poly.size()));
        }
        if (c.filled) {
            SelectObject(&reference, GetStockObject(NULL_PEN));
            PolyPolygon(&reference, pts.data(), counts.data(), int(counts.size()));
        } else {
            Polyline(&reference, pts.data(), int(pts.size()));
        }
        const QImage expected = *reference.Image();
        EXPECT_EQ(InkCount(played) == 0, InkCount(expected) == 0);
        // the two flatten the curves at other points: a pixel's width apart at most
        EXPECT_EQ(InkedApart(played, expected, 1), 0);
        EXPECT_EQ(InkedApart(expected, played, 1), 0);
    }
}

// Thousands of curves in one record, stroked thin as they are read (the parts of a curve that lie
// beyond the device flattened into fewer points), have exactly the pixels of the same curves drawn
// one record each (each flattened whole where it can show).
TEST(MetafileLargePictures, ManyCurvesInOneRecordDrawTheSamePixelsAsOneByOne)
{
    constexpr int side = 120;
    std::uint32_t seed = 12345;
    const auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % std::uint32_t(range));
    };
    // curves from beyond each side that bend into the picture and back out again (straight lines
    // lead from one to the next), then ends in or near the picture and control points anywhere
    // from close by to far beyond it, then (to make the record large) small curves far beside it
    std::vector<QPoint> points = {{60, 60}};
    for (const auto& [from, b, c, to] : std::vector<std::array<QPoint, 4>>{
             {QPoint{-30, 10}, QPoint{60, 30}, QPoint{60, 90}, QPoint{-30, 110}},
             {QPoint{150, 10}, QPoint{40, 20}, QPoint{70, 100}, QPoint{150, 115}},
             {QPoint{5, -25}, QPoint{20, 90}, QPoint{100, 70}, QPoint{115, -25}},
             {QPoint{10, 145}, QPoint{30, 20}, QPoint{90, 60}, QPoint{110, 145}},
             {QPoint{-40, 300}, QPoint{25, 60}, QPoint{-90, 30}, QPoint{-40, -200}},
             // one control point reaching in, the other farther out
             {QPoint{-30, 20}, QPoint{-60, 40}, QPoint{90, 80}, QPoint{-30, 110}},
             {QPoint{150, 20}, QPoint{20, 30}, QPoint{190, 90}, QPoint{150, 100}},
             {QPoint{5, -25}, QPoint{30, 100}, QPoint{70, -60}, QPoint{110, -25}},
             {QPoint{10, 145}, QPoint{30, 190}, QPoint{80, 20}, QPoint{110, 145}}}) {
        points.insert(points.end(), {points.back(), from, from, b, c, to});
    }
    for (int curve = 0; curve < 60; ++curve) {
        const int reach = curve % 3 == 0 ? 400 : curve % 3 == 1 ? 3000 : 40000;
        points.push_back({next(2 * reach) - reach, next(2 * reach) - reach});
        points.push_back({next(2 * reach) - reach, next(2 * reach) - reach});
        points.push_back({next(side + 40) - 20, next(side + 40) - 20});
    }
    points.insert(points.end(), {points.back(), QPoint{-500, -500}, QPoint{-500, -500}});
    while (points.size() < 4200)
        points.push_back({-500 - next(200), -500 - next(200)});
    points.resize(1 + (points.size() - 1) / 3 * 3);
    TLargeEmf whole(side), oneByOne(side);
    std::vector<std::int64_t> words = {0, 0, side, side, std::int64_t(points.size())};
    for (const QPoint& p : points)
        words.push_back(p.x()), words.push_back(p.y());
    whole.Words(emf::POLYBEZIER, words);
    oneByOne.Words(emf::MOVETOEX, {points[0].x(), points[0].y()});
    for (size_t i = 1; i + 2 < points.size(); i += 3) {
        std::vector<std::int64_t> curve = {0, 0, side, side, 3};
        for (size_t k = i; k < i + 3; ++k)
            curve.push_back(points[k].x()), curve.push_back(points[k].y());
        oneByOne.Words(emf::POLYBEZIERTO, curve);
    }
    const QImage played = whole.Play(), expected = oneByOne.Play();
    EXPECT_GT(InkCount(played), 1000);
    int differing = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            differing += played.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// A clip region of many small rectangles (a chessboard of single pixels) shows exactly its
// rectangles, with few and with tens of thousands of them (given to the painter another way).
TEST(MetafileLargePictures, ClipRegionOfManyRectanglesShowsExactlyThem)
{
    for (const int side : {40, 300}) {
        SCOPED_TRACE(side);
        std::vector<std::int64_t> words;
        std::int64_t count = 0;
        for (int y = 0; y < side; ++y)
            for (int x = y % 2; x < side; x += 2, ++count)
                words.insert(words.end(), {x, y, x + 1, y + 1});
        std::vector<std::int64_t> record = {32 + 16 * count, 5 /* copy */, 32, 1, count, 16 * count, 0, 0, side, side};
        record.insert(record.end(), words.begin(), words.end());
        TLargeEmf emf(side);
        emf.Words(emf::EXTSELECTCLIPRGN, record);
        emf.Words(emf::SELECTOBJECT, {0x80000004}); // black brush
        emf.Words(emf::RECTANGLE, {-10, -10, side + 10, side + 10});
        const QImage played = emf.Play();
        int wrong = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                wrong += Inked(played, x, y) != ((x + y) % 2 == 0);
        EXPECT_EQ(wrong, 0);
    }
}

// A text of 300,000 characters with their advances, starting inside the picture or far to its
// left: it shows the same pixels as a text of just the characters that fall on the picture.
TEST(MetafileLargePictures, LongTextShowsWhatAShortOneOfItsVisibleCharactersShows)
{
    constexpr int side = 200, advance = 7;
    std::u16string text(300000, u'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = i % 5 == 4 ? u' ' : char16_t(u'a' + i % 26);
    text[31] = u'\u00e9';
    text[57] = u'\u0141';
    for (const int start : {3, -100000 * advance - 2}) {
        SCOPED_TRACE(start);
        TLargeEmf font(side);
        const auto select = [](TLargeEmf& emf) {
            TByteWriter w;
            w.U32(1), w.I32(-13);
            for (int i = 0; i < 3; ++i)
                w.U32(0);
            w.U32(400), w.U32(0), w.U32(0);
            for (char16_t c : std::u16string(u"DejaVu Sans") + std::u16string(21, u'\0'))
                w.U16(c);
            emf.Raw(emf::EXTCREATEFONTINDIRECTW, w.bytes);
            emf.Words(emf::SELECTOBJECT, {1});
            emf.Words(emf::SETBKMODE, {1}); // transparent
        };
        TLargeEmf whole(side);
        select(whole);
        whole.Text(start, 90, text, advance);
        // the characters that begin within two hundred pixels of the picture
        const long first = std::max(0L, long(-start - 200) / advance), last = long(side + 200 - start) / advance;
        TLargeEmf part(side);
        select(part);
        part.Text(start + int(first) * advance, 90, text.substr(size_t(first), size_t(last - first)), advance);
        const QImage played = whole.Play(), expected = part.Play();
        EXPECT_GT(InkCount(expected), 100);
        EXPECT_EQ(played, expected);
    }
}

// A polyline of one-pixel solid segments in every direction: written straight into a 32-bit
// image it has the pixels the painter's runs give it elsewhere (a 24-bit image), on the whole
// image and under a clip rectangle that long, shallow, steep and diagonal segments from far away
// cross on every side.
TEST(MetafileLargePictures, ThinLinesWrittenDirectlyMatchThePaintersRuns)
{
    std::vector<POINT> star;
    for (int i = 0; i < 40; ++i) {
        const double a = i * 0.37;
        star.push_back(POINT{int(50 + 70 * std::cos(a)), int(50 + 45 * std::sin(3 * a))}); // some beyond the edges
        star.push_back(POINT{50, 50});
    }
    star.push_back(POINT{-5, 20}), star.push_back(POINT{120, 20}), star.push_back(POINT{30, -4}), star.push_back(POINT{30, 101});
    for (const POINT far : {POINT{-3000, 10}, POINT{95, 60}, POINT{2000, 93}, POINT{-40, 31}, POINT{10, -3000},
                            POINT{61, 95}, POINT{-7, 2500}, POINT{3100, -2900}, POINT{-2900, -3100}, POINT{99, 97},
                            POINT{-60000, 41}, POINT{60000, 19}})
        star.push_back(far);
    // diagonals in all four directions, rows and columns both ways, from outside the clip and inside it
    for (const POINT corner : {POINT{-20, -20}, POINT{120, 120}, POINT{130, -30}, POINT{-30, 130}, POINT{70, 10},
                               POINT{10, 10}, POINT{10, 90}, POINT{90, 10}, POINT{40, 60}, POINT{40, 30}})
        star.push_back(corner);
    const struct {
        const char* name;
        RECT clip; // none where empty
        bool scaled; // logical units of half a pixel, the origin moved
    } cases[] = {{"whole image", {0, 0, 0, 0}, false},
                 {"clip rectangle", {20, 15, 81, 72}, false},
                 {"scaled and moved", {0, 0, 0, 0}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage direct(100, 100, QImage::Format_RGB32), runs(100, 100, QImage::Format_RGB888);
        for (QImage* image : {&direct, &runs}) {
            image->fill(Qt::white);
            DeviceContext dc(image);
            if (c.scaled) {
                SetMapMode(&dc, MM_ANISOTROPIC);
                SetWindowExtEx(&dc, 200, 200, nullptr);
                SetViewportExtEx(&dc, 100, 100, nullptr);
                SetWindowOrgEx(&dc, -30, 20, nullptr);
            }
            if (c.clip.right > c.clip.left)
                IntersectClipRect(&dc, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
            SelectObject(&dc, CreatePen(PS_SOLID, 1, RGB(200, 0, 0)));
            Polyline(&dc, star.data(), int(star.size()));
            DeleteObject(SelectObject(&dc, GetStockObject(BLACK_PEN)));
        }
        EXPECT_GT(InkCount(direct), 500);
        EXPECT_EQ(direct, runs.convertToFormat(QImage::Format_RGB32));
    }
}

} // namespace

// ---------------------------------------------------------------- work a few bytes ask for
// Records that ask for far more work than their bytes: a clip path far beyond the device, deep
// runs of saved states, records past the play's budget. Each plays within a few seconds and
// draws what it can; what it could not draw exactly is said.
namespace {

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Processor seconds a play below may take: the checking build runs a few times slower.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELM_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUELM_TEST_SANITIZED 1
#endif
double Allowed(double seconds)
{
#ifdef QUELM_TEST_SANITIZED
    return 4 * seconds;
#else
    return seconds;
#endif
}

int InkedCount(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += Inked(image, x, y);
    return n;
}

// EXTSELECTCLIPRGN of `rects` (device pixels of TLargeEmf), in `mode`.
void ClipRegion(TLargeEmf& emf, const std::vector<QRect>& rects, int mode = RGN_COPY)
{
    std::vector<std::int64_t> words{std::int64_t(32 + 16 * rects.size()), mode, 32, 1, std::int64_t(rects.size()),
                                    std::int64_t(16 * rects.size()), 0, 0, 400, 400};
    for (const QRect& r : rects)
        words.insert(words.end(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    emf.Words(emf::EXTSELECTCLIPRGN, words);
}

} // namespace

TEST(MetafileWork, ClipPathsFarBeyondTheDeviceAreCutToItBeforeTheyBecomeRegions)
{
    // A path of thousands of points crossing the picture and 30,000 units beyond it, back and
    // forth, made a region of millions of rectangles before it was cut and never ended.
    const struct {
        const char* name;
        std::vector<QPoint> points;
        QRect inked, clear; // all inked, none inked
    } cases[] = {
        {"a rectangle reaching far beyond", {{-30000, -30000}, {100, -30000}, {100, 30000}, {-30000, 30000}},
         QRect(0, 0, 100, 200), QRect(101, 0, 99, 200)},
        {"2,000 points zig-zagging", {}, QRect(), QRect()},
    };
    for (const auto& c : cases) {
        std::vector<QPoint> points = c.points;
        if (points.empty())
            for (int i = 0; i < 2000; ++i)
                points.emplace_back((i * 7919) % 60000 - 30000, i % 2 ? -30000 : 30000);
        TLargeEmf emf(200);
        emf.Words(emf::BEGINPATH, {});
        emf.Words(emf::MOVETOEX, {points[0].x(), points[0].y()});
        std::vector<std::int64_t> words{0, 0, 200, 200, std::int64_t(points.size() - 1)};
        for (size_t i = 1; i < points.size(); ++i)
            words.push_back(std::int64_t(std::uint16_t(points[i].x())) | std::int64_t(std::uint16_t(points[i].y())) << 16);
        emf.Words(emf::POLYLINETO16, words);
        emf.Words(emf::ENDPATH, {});
        emf.Words(emf::SELECTCLIPPATH, {RGN_COPY});
        emf.Words(emf::SELECTOBJECT, {0x80000004}); // black brush
        emf.Words(emf::RECTANGLE, {-10, -10, 210, 210});
        const double start = ThreadSeconds();
        const QImage drawn = emf.Play();
        EXPECT_LT(ThreadSeconds() - start, Allowed(2.0)) << c.name;
        if (!c.inked.isEmpty()) {
            EXPECT_EQ(InkedCount(drawn, c.inked), c.inked.width() * c.inked.height()) << c.name;
            EXPECT_EQ(InkedCount(drawn, c.clear), 0) << c.name;
            EXPECT_EQ(EnhMetaFilePlayShortfall(), "") << c.name;
        } else {
            const int inked = InkedCount(drawn, drawn.rect());
            EXPECT_GT(inked, 200 * 200 / 10) << c.name;
            EXPECT_LT(inked, 200 * 200) << c.name;
        }
    }
}

TEST(MetafileWork, ClipPathsOfManyLongEdgesAreMaskedInBoundedStepsAndOncePerPath)
{
    // A zig-zag of 20,000 edges across a converter's device (32,000 units a side, sampled at
    // 2,000 mask pixels): each edge crossed the whole mask, tens of millions of steps of the
    // painter for each selection, and a picture selecting such paths a dozen times took 15 s.
    QPainterPath zigzag;
    zigzag.moveTo(0, 0);
    for (int i = 1; i < 20000; ++i)
        zigzag.lineTo(i * 1.5, i % 2 ? 32000 : 0);
    const QRect device(0, 0, 32000, 32000);
    const TRegionMaskWork before = RegionMaskWork();
    bool approximated = false;
    const QRegion region = FillRegionWithin(zigzag, device, 60000, &approximated, 4.0 * 1024 * 1024);
    const TRegionMaskWork after = RegionMaskWork();
    EXPECT_EQ(after.masks - before.masks, 1u);
    EXPECT_LE(after.steps - before.steps, 2.5e6);
    EXPECT_TRUE(approximated);
    // still covers what the fill covers: the triangles between the edges
    for (const QPoint p : {QPoint(1000, 16000), QPoint(29000, 100), QPoint(16000, 31900)})
        EXPECT_TRUE(region.contains(p)) << p.x() << "," << p.y();
    EXPECT_FALSE(region.contains(QPoint(31900, 16000))); // beyond its last edge

    // a path of a few edges on a screen is masked exactly, at the device's own pixels
    QPainterPath star;
    star.addPolygon(QPolygonF({{10, 10}, {190, 60}, {20, 190}, {100, 0}, {180, 190}}));
    star.closeSubpath();
    approximated = false;
    const QRegion exact = FillRegionWithin(star, QRect(0, 0, 200, 200), 60000, &approximated);
    EXPECT_FALSE(approximated);
    EXPECT_EQ(exact, FillRegionWithin(star, QRect(0, 0, 200, 200), 60000, nullptr, 1e12));

    // the same clip path selected again and again, each time for a part of the drawing, makes
    // one mask
    TLargeEmf emf(200);
    emf.Words(emf::SELECTOBJECT, {0x80000004}); // black brush
    for (int k = 0; k < 10; ++k) {
        emf.Words(emf::BEGINPATH, {});
        emf.Words(emf::MOVETOEX, {0, 0});
        std::vector<std::int64_t> words{0, 0, 200, 200, 2000};
        for (int i = 1; i <= 2000; ++i)
            words.push_back(std::int64_t(i / 10) | std::int64_t(i % 2 ? 200 : 0) << 16);
        emf.Words(emf::POLYLINETO16, words);
        emf.Words(emf::ENDPATH, {});
        emf.Words(emf::SELECTCLIPPATH, {RGN_COPY});
        emf.Words(emf::RECTANGLE, {0, k * 20, 200, k * 20 + 20});
    }
    const std::uint64_t masks = RegionMaskWork().masks;
    const QImage drawn = emf.Play();
    EXPECT_EQ(RegionMaskWork().masks - masks, 1u);
    EXPECT_GT(InkCount(drawn), 200 * 200 / 4); // the zig-zag's triangles, each band of rows drawn
}

TEST(MetafileWork, ClipsOfTooManyRectanglesAreWidenedNeverDropped)
{
    // a checker of single pixels: 20,000 rectangles
    QRegion checker;
    std::vector<QRect> rects;
    for (int y = 0; y < 200; ++y)
        for (int x = y % 2; x < 200; x += 2)
            rects.emplace_back(x, y, 1, 1);
    for (int y = 0; y < 200; ++y) {
        QRegion band;
        band.setRects(rects.data() + y * 100, 100);
        checker += band;
    }
    ASSERT_EQ(checker.rectCount(), 20000);
    bool approximated = false;
    EXPECT_EQ(CappedRegion(checker, 20000, &approximated), checker);
    EXPECT_FALSE(approximated);
    const QRegion capped = CappedRegion(checker, 500, &approximated);
    EXPECT_TRUE(approximated);
    EXPECT_LE(capped.rectCount(), 500);
    EXPECT_TRUE(checker.subtracted(capped).isEmpty()); // covers all it held
    EXPECT_EQ(capped.boundingRect(), checker.boundingRect());

    // a fill reaching far beyond the area it is cut to: exact while it fits
    QPainterPath path;
    path.addRect(QRectF(-1e6, 10, 2e6 + 20, 30));
    approximated = false;
    EXPECT_EQ(FillRegionWithin(path, QRect(0, 0, 100, 100), 10, &approximated), QRegion(0, 10, 100, 30));
    EXPECT_FALSE(approximated);
    EXPECT_TRUE(FillRegionWithin(path, QRect(0, 50, 100, 100), 10, &approximated).isEmpty());
}

TEST(MetafileWork, SavedStatesShareTheirClipAndTheirDepthIsBounded)
{
    // A clip of 4,000 rectangles (the pixels of even columns in rows 0 to 99, 40 of each row),
    // then 40,000 pairs of a save and a move of the clip one pixel right and back: each saved
    // state held a copy of its own (gigabytes for the files people met).
    TLargeEmf emf(200);
    std::vector<QRect> rects;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; x += 2)
            rects.emplace_back(x, y, 1, 1);
    ClipRegion(emf, rects);
    for (int i = 0; i < 40000; ++i) {
        emf.Words(emf::SAVEDC, {});
        emf.Words(emf::OFFSETCLIPRGN, {i % 2 ? -1 : 1, 0});
    }
    emf.Words(emf::RESTOREDC, {-1}); // the state saved before the last move: one pixel right
    emf.Words(emf::SELECTOBJECT, {0x80000004}); // black brush
    emf.Words(emf::SELECTOBJECT, {0x80000008}); // null pen
    // then far more saves than a picture may keep, a white brush, and back out of all of them
    for (int i = 0; i < 120000; ++i)
        emf.Words(emf::SAVEDC, {});
    emf.Words(emf::SELECTOBJECT, {0x80000000});
    emf.Words(emf::RESTOREDC, {-120000});
    emf.Words(emf::RECTANGLE, {0, 0, 201, 201});
    const double start = ThreadSeconds();
    const QImage drawn = emf.Play();
    EXPECT_LT(ThreadSeconds() - start, Allowed(3.0));
    EXPECT_NE(EnhMetaFilePlayShortfall().find("saves more drawing states"), std::string::npos);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            wrong += Inked(drawn, x, y) != (y < 100 && x >= 1 && x < 81 && x % 2 == 1);
    EXPECT_EQ(wrong, 0);
}

TEST(MetafileWork, RecordsPastTheBudgetAreNotDrawnAndThePlaySaysSo)
{
    TLargeEmf emf(200);
    emf.Words(emf::SELECTOBJECT, {0x80000004});
    for (int i = 0; i < 200; ++i)
        emf.Words(emf::RECTANGLE, {i, 0, i + 1, 200});
    // With no budget the play reads the processor time once the coarse clock has moved a few
    // milliseconds: the first records are drawn unless the test was held off the processor that
    // long between them, so a few plays are allowed for one that was not.
    SetEnhMetaFilePlayBudget(0);
    bool firstDrawn = false;
    for (int play = 0; play < 20 && !firstDrawn; ++play) {
        const QImage drawn = emf.Play();
        firstDrawn = Inked(drawn, 5, 100);     // the first records are drawn
        EXPECT_FALSE(Inked(drawn, 195, 100)); // those past the budget are not
        EXPECT_NE(EnhMetaFilePlayShortfall().find("were not drawn"), std::string::npos);
    }
    SetEnhMetaFilePlayBudget(6);
    EXPECT_TRUE(firstDrawn);
    // the next play starts with a budget of its own, and a whole play says nothing
    const QImage whole = emf.Play();
    EXPECT_TRUE(Inked(whole, 195, 100));
    EXPECT_EQ(EnhMetaFilePlayShortfall(), "");
}

TEST(MetafileWork, PathsOfManyPointsStrokeWideAndFillInTimeInProportionToTheirPoints)
{
    // A dense data line of 400,000 points (a wave, many points to a pixel column) as a path,
    // stroked with a pen 9 pixels wide and filled: the fill swept all edges for each narrow band
    // of rows and took seconds.
    TLargeEmf emf(400);
    emf.Words(emf::EXTCREATEPEN, {1, 0, 0, 0, 0, PS_GEOMETRIC, 9, BS_SOLID, 0, 0, 0});
    emf.Words(emf::SELECTOBJECT, {1});
    emf.Words(emf::SELECTOBJECT, {0x80000004});
    emf.Words(emf::BEGINPATH, {});
    emf.Words(emf::MOVETOEX, {0, 200});
    const int n = 400000;
    std::vector<std::int64_t> words{0, 0, 400, 400, n};
    for (int i = 0; i < n; ++i) {
        const int x = int(std::int64_t(i) * 400 / n), y = 200 + int(std::lround(160 * std::sin(i / 40.0)));
        words.push_back(std::int64_t(std::uint16_t(x)) | std::int64_t(std::uint16_t(y)) << 16);
    }
    emf.Words(emf::POLYLINETO16, words);
    emf.Words(emf::ENDPATH, {});
    emf.Words(emf::STROKEANDFILLPATH, {0, 0, 400, 400});
    const double start = ThreadSeconds();
    const QImage drawn = emf.Play();
    EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
    EXPECT_GT(InkedCount(drawn, QRect(0, 40, 400, 320)), 400 * 320 * 3 / 4); // the waves, filled and stroked
}

TEST(MetafileWork, FillsOfManyPointsCoverThePixelsThePainterCovers)
{
    // a wavy ring of 15,000 points and a wavy circle within it of as many, drawn the same way
    // round: the inner one is inside twice (a hole by the alternate rule)
    QPolygon star;
    for (int ring : {90, 40})
        for (int i = 0; i < 15000; ++i) {
            const double a = i * 2 * M_PI / 15000, r = ring + 4 * std::sin(i / 40.0);
            star << QPoint(100 + int(std::lround(r * std::cos(a))), 100 + int(std::lround(r * std::sin(a))));
        }
    std::vector<POINT> points;
    for (const QPoint& p : star)
        points.push_back(POINT{p.x(), p.y()});
    for (int mode : {ALTERNATE, WINDING}) {
        DeviceContext dc(200, 200);
        dc.Image()->fill(Qt::white);
        SelectObject(&dc, GetStockObject(BLACK_BRUSH));
        SelectObject(&dc, GetStockObject(NULL_PEN));
        SetPolyFillMode(&dc, mode);
        const int count = int(points.size());
        PolyPolygon(&dc, points.data(), &count, 1);
        QImage reference(200, 200, QImage::Format_RGB32);
        reference.fill(Qt::white);
        {
            QPainter p(&reference);
            QPainterPath path;
            path.setFillRule(mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
            path.addPolygon(star);
            path.closeSubpath();
            p.fillPath(path, Qt::black);
        }
        const QImage& drawn = *dc.Image();
        int differ = 0, inked = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                differ += Inked(drawn, x, y) != Inked(reference, x, y);
                inked += Inked(reference, x, y);
            }
        EXPECT_GT(inked, 1000) << mode;
        EXPECT_LT(differ, inked / 200 + 20) << mode; // at most a few pixels on edges' ends
        EXPECT_EQ(Inked(drawn, 100, 100), mode == WINDING) << mode;

    }
}

TEST(MetafileWork, LargePicturesAreDecodedAtTheSizeTheyAreShown)
{
    // a PNG of 6000 x 6000 pixels, red on its left half and blue on its right, shown 100 pixels
    // wide: it was decoded whole, copied twice at 32 bits a pixel and then scaled
    QImage picture(6000, 6000, QImage::Format_Indexed8);
    picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < picture.height(); ++y) {
        std::memset(picture.scanLine(y), 0, 3000);
        std::memset(picture.scanLine(y) + 3000, 1, 3000);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(picture));
    TLargeEmf emf(200);
    TByteWriter w;
    for (std::int32_t v : {0, 0, 200, 200, 50, 50, 0, 0, 6000, 6000})
        w.I32(v);
    for (std::uint32_t v : {80u, 40u, 120u, std::uint32_t(png.size()), std::uint32_t(DIB_RGB_COLORS), std::uint32_t(SRCCOPY)})
        w.U32(v);
    w.I32(100), w.I32(100);
    for (std::int32_t v : {40, 6000, -6000})
        w.I32(v);
    w.U16(1), w.U16(0);
    for (std::uint32_t v : {std::uint32_t(BI_PNG), std::uint32_t(png.size()), 0u, 0u, 0u, 0u})
        w.U32(v);
    w.Raw(reinterpret_cast<const std::uint8_t*>(png.constData()), size_t(png.size()));
    emf.Raw(emf::STRETCHDIBITS, w.bytes);
    // converted to a 16-bit metafile it is kept at a few million pixels, not 144 MB of them
    std::string lost;
    const std::vector<std::uint8_t> converted = emf.Convert(&lost);
    EXPECT_GT(converted.size(), 100000u);
    EXPECT_LT(converted.size(), 20000000u);
    EXPECT_NE(lost.find("lower resolution"), std::string::npos) << lost;
    const double start = ThreadSeconds();
    const QImage drawn = emf.Play();
    EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
    EXPECT_EQ(drawn.pixel(60, 100), qRgb(255, 0, 0));
    EXPECT_EQ(drawn.pixel(140, 100), qRgb(0, 0, 255));
    EXPECT_EQ(drawn.pixel(40, 100), qRgb(255, 255, 255)); // beside it, nothing
}

TEST(MetafileWork, TextsClippedToTheirBoxInsideAnIntricateClipKeepThatClip)
{
    // 1,500 one-letter texts, each filled and clipped to a box 3 pixels wide at its left, inside
    // a clip of 20,000 rectangles (single pixels over the top half, one band below): the clip was
    // built for the painter again for each text
    TLargeEmf emf(400);
    std::vector<QRect> rects;
    for (int i = 0; i < 20000; ++i)
        rects.emplace_back((i * 4) % 400 + (i / 100) % 2, i / 100, 1, 1);
    rects.emplace_back(0, 200, 400, 200);
    ClipRegion(emf, rects);
    for (int i = 0; i < 1500; ++i) {
        const int x = 10 + (i % 15) * 12, y = 210 + (i / 15) % 4 * 20;
        TByteWriter w;
        for (std::uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u})
            w.U32(v);
        w.F32(1), w.F32(1), w.I32(x), w.I32(y), w.U32(1), w.U32(76), w.U32(ETO_OPAQUE | ETO_CLIPPED);
        w.I32(x), w.I32(y), w.I32(x + 3), w.I32(y + 18), w.U32(0);
        w.U16(u'W'), w.U16(0);
        emf.Raw(emf::EXTTEXTOUTW, w.bytes);
    }
    const double start = ThreadSeconds();
    const QImage drawn = emf.Play();
    EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
    int inside = 0, outside = 0;
    for (int y = 200; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const int column = x - 10;
            const bool boxed = column >= 0 && column % 12 < 3 && column / 12 < 15 && (y - 210) % 20 < 18 && y >= 210 &&
                               y < 290;
            (boxed ? inside : outside) += Inked(drawn, x, y);
        }
    EXPECT_GT(inside, 100); // the left strokes of the letters
    EXPECT_EQ(outside, 0);  // and nothing beyond their boxes
}

TEST(MetafileWork, FontsOfManyUnknownFaceNamesAreMatchedOncePerName)
{
    // 6,000 fonts of made-up face names, each chosen for a one-letter text: the system searched
    // all its fonts for each name (60,000 names took half a minute)
    TLargeEmf emf(400);
    const int fonts = 6000;
    for (int i = 0; i < fonts; ++i) {
        char16_t face[32] = {};
        const std::string name = "Qz" + std::to_string(i) + "face";
        std::copy(name.begin(), name.end(), face);
        std::vector<std::int64_t> words{1, -14, 0, 0, 0, 400, 0, 0};
        for (size_t k = 0; k < 32; k += 2)
            words.push_back(std::int64_t(face[k]) | std::int64_t(face[k + 1]) << 16);
        emf.Words(emf::EXTCREATEFONTINDIRECTW, words);
        emf.Words(emf::SELECTOBJECT, {1});
        emf.Text((i * 13) % 380, (i * 7) % 380, u"a", 10);
        emf.Words(emf::SELECTOBJECT, {0x8000000D}); // the system font, so that the next font can replace it
        emf.Words(emf::DELETEOBJECT, {1});
    }
    const double start = ThreadSeconds();
    const QImage drawn = emf.Play();
    EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
    EXPECT_EQ(EnhMetaFilePlayShortfall(), "");
    EXPECT_GT(InkedCount(drawn, drawn.rect()), fonts);
    // a name met late is drawn in the family the system gives a name it does not know; an
    // installed face in its own
    for (const char* face : {"Qz99999face", "DejaVu Sans"}) {
        LOGFONT description{};
        description.lfHeight = -14;
        std::strcpy(description.lfFaceName, face);
        HFONT font = CreateFontIndirect(&description);
        QFont asked(face);
        asked.setPixelSize(14);
        EXPECT_EQ(QFontInfo(font->QtFont()).family(), QFontInfo(asked).family()) << face;
        DeleteObject(font);
    }
}

TEST(MetafileWork, WideLinesOfManyLongSegmentsCostTheirVisibleRows)
{
    // A pen 40 units wide along random points far beyond the device, and along points around
    // it: each segment's rows were worked through wherever the segment lay, and each pixel
    // written again by every segment crossing it (a million such segments took 13 s)
    const auto line = [](int side, const std::vector<QPoint>& points, bool oneRecord) {
        TLargeEmf emf(side);
        emf.Words(emf::EXTCREATEPEN, {1, 0, 0, 0, 0, PS_GEOMETRIC, 40, BS_SOLID, 0, 0, 0});
        emf.Words(emf::SELECTOBJECT, {1});
        const auto polyline = [&](size_t from, size_t count) {
            std::vector<std::int64_t> words{0, 0, side, side, std::int64_t(count)};
            for (size_t i = from; i < from + count; ++i)
                words.push_back(std::int64_t(std::uint16_t(points[i].x())) | std::int64_t(std::uint16_t(points[i].y())) << 16);
            emf.Words(emf::POLYLINE16, words);
        };
        if (oneRecord)
            polyline(0, points.size());
        else
            for (size_t i = 0; i + 1 < points.size(); ++i)
                polyline(i, 2);
        return emf.Play();
    };
    std::uint32_t state = 12345;
    const auto random = [&](int low, int high) {
        state = state * 1664525u + 1013904223u;
        return low + int((state >> 8) % std::uint32_t(high - low + 1));
    };
    std::vector<QPoint> far;
    for (int i = 0; i < 400000; ++i)
        far.emplace_back(random(-32000, 32000), random(-32000, 32000));
    const double start = ThreadSeconds();
    const QImage drawn = line(1000, far, true);
    EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
    EXPECT_GT(InkedCount(drawn, drawn.rect()), 1000 * 1000 * 9 / 10);
    // the same pixels as each segment drawn on its own
    for (int count : {200, 3000}) {
        std::vector<QPoint> around;
        for (int i = 0; i < count; ++i)
            around.emplace_back(random(-300, 700), random(-300, 700));
        EXPECT_EQ(line(400, around, true), line(400, around, false)) << count;
    }
}

TEST(MetafileWork, ThinLinesUnderAClipOfManyOverlappingRectanglesDrawItsUnion)
{
    // A clip region of 3,000 small rectangles overlapping one another, as a file may give them,
    // and a thin line of long segments reaching far beyond the device: each pixel of the line
    // went to the painter, walked even where nothing shows, and the rectangles were taken as a
    // region's bands, which they are not (parts of the clip were lost)
    std::vector<QRect> rects;
    QRegion merged;
    for (int i = 0; i < 3000; ++i) {
        rects.emplace_back((i * 37) % 390, (i * 53) % 390, 1 + i % 9, 1 + i % 7);
        merged += rects.back();
    }
    std::uint32_t state = 99;
    const auto random = [&](int low, int high) {
        state = state * 1664525u + 1013904223u;
        return low + int((state >> 8) % std::uint32_t(high - low + 1));
    };
    std::vector<std::int64_t> line{0, 0, 400, 400, 6000};
    for (int i = 0; i < 6000; ++i)
        line.push_back(std::int64_t(std::uint16_t(random(-32000, 32000))) |
                       std::int64_t(std::uint16_t(random(-32000, 32000))) << 16);
    const auto play = [&](const std::vector<QRect>& clip) {
        TLargeEmf emf(400);
        ClipRegion(emf, clip);
        emf.Words(emf::POLYLINE16, line);
        return emf.Play();
    };
    const double start = ThreadSeconds();
    const QImage drawn = play(rects);
    EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
    EXPECT_GT(InkedCount(drawn, drawn.rect()), 1000);
    EXPECT_EQ(drawn, play(std::vector<QRect>(merged.begin(), merged.end())));
}

namespace {

// Words of a GRADIENTFILL record: its corners (x, y, colour) and its shapes (index lists).
std::vector<std::int64_t> GradientWords(std::uint32_t mode, const std::vector<std::tuple<std::int64_t, std::int64_t, QRgb>>& corners,
                                        const std::vector<std::uint32_t>& indexes)
{
    const std::uint32_t per = mode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
    std::vector<std::int64_t> w{0, 0, 0, 0, std::int64_t(corners.size()), std::int64_t(indexes.size() / per), mode};
    for (const auto& [x, y, c] : corners) {
        w.push_back(x);
        w.push_back(y);
        w.push_back(std::int64_t(qRed(c) << 8) | std::int64_t(qGreen(c) << 8) << 16);
        w.push_back(std::int64_t(qBlue(c) << 8));
    }
    w.insert(w.end(), indexes.begin(), indexes.end());
    return w;
}

} // namespace

// A gradient's work is that of the pixels it shows: a rectangle four billion units wide (a file of
// 324 bytes took over a minute, one line per unit column) and twenty triangles reaching as far
// (an image of each whole box, half a gigabyte) draw in a moment the colours their corners give
// the pixels shown. A record of more shapes than the budget allows is stopped within itself, and
// the play says so.
TEST(MetafileWork, GradientFillsWorkOnlyOnThePixelsTheyShow)
{
    constexpr std::int64_t kFar = 2000000000;
    {
        TLargeEmf emf(200);
        emf.Words(emf::GRADIENTFILL, GradientWords(GRADIENT_FILL_RECT_H,
                                                   {{-kFar, 20, qRgb(0, 0, 0)}, {kFar, 80, qRgb(254, 254, 254)}}, {0, 1}));
        const double start = ThreadSeconds();
        const QImage drawn = emf.Play();
        EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
        EXPECT_EQ(EnhMetaFilePlayShortfall(), "");
        // the middle of the device is the middle of the rectangle: half-way between the colours
        EXPECT_NEAR(qRed(drawn.pixel(100, 50)), 127, 1);
        EXPECT_EQ(drawn.pixel(100, 10), qRgb(255, 255, 255)) << "above the rectangle";
    }
    {
        TLargeEmf emf(200);
        for (int i = 0; i < 20; ++i)
            emf.Words(emf::GRADIENTFILL,
                      GradientWords(GRADIENT_FILL_TRIANGLE,
                                    {{kFar, kFar, qRgb(255, 0, 0)}, {-kFar, kFar, qRgb(0, 255, 0)}, {kFar, -kFar, qRgb(0, 0, 255)}},
                                    {0, 1, 2}));
        const double start = ThreadSeconds();
        const QImage drawn = emf.Play();
        EXPECT_LT(ThreadSeconds() - start, Allowed(1.0));
        // the device lies at the middle of the long edge, between the green and the blue corner
        const QRgb middle = drawn.pixel(100, 100);
        EXPECT_LE(qRed(middle), 2);
        EXPECT_NEAR(qGreen(middle), 127, 2);
        EXPECT_NEAR(qBlue(middle), 127, 2);
    }
    {
        TLargeEmf emf(200);
        std::vector<std::uint32_t> indexes;
        for (int i = 0; i < 5000; ++i)
            indexes.insert(indexes.end(), {0u, 1u, 2u});
        emf.Words(emf::GRADIENTFILL,
                  GradientWords(GRADIENT_FILL_TRIANGLE,
                                {{0, 0, qRgb(255, 0, 0)}, {400, 0, qRgb(0, 255, 0)}, {0, 400, qRgb(0, 0, 255)}}, indexes));
        emf.Words(emf::SELECTOBJECT, {0x80000004}); // black brush
        emf.Words(emf::RECTANGLE, {0, 0, 200, 200});
        SetEnhMetaFilePlayBudget(0.05);
        const QImage drawn = emf.Play();
        SetEnhMetaFilePlayBudget(6);
        EXPECT_NE(EnhMetaFilePlayShortfall().find("A gradient fill asks for more work"), std::string::npos)
            << EnhMetaFilePlayShortfall();
        EXPECT_NE(drawn.pixel(10, 10), qRgb(0, 0, 0)) << "the records after it are not drawn";
        EXPECT_GE(qRed(drawn.pixel(1, 1)), 250) << "the shapes before the budget ran out are";
    }
}

// A region of 100,000 rectangles under a turned world transform: each rectangle was joined to the
// region one by one (a union of the whole so far each time), seconds for one record. It covers
// the pixels the painter's own fill of the turned rectangles covers, and takes at most a few
// times the processor time of that fill, timed in the same run (so a slow or shared machine
// slows both alike).
TEST(MetafileWork, RegionsOfManyRectanglesUnderATurnCostTheirPixels)
{
    const double a = 0.3;
    const QTransform map(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 60, 0);
    // the play's own budget must not cut the record short on a slow machine: the time is judged here
    SetEnhMetaFilePlayBudget(600);
    for (int count : {300, 100000}) {
        TLargeEmf emf(400);
        TByteWriter turn;
        for (float v : {float(std::cos(a)), float(std::sin(a)), float(-std::sin(a)), float(std::cos(a)), 60.0f, 0.0f})
            turn.F32(v);
        emf.Raw(emf::SETWORLDTRANSFORM, turn.bytes);
        emf.Words(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, 0, 0});
        std::vector<std::int64_t> words{0, 0, 400, 400, 32 + 16 * count, 1, 32, 1, count, 16 * count, 0, 0, 400, 400};
        QPainterPath shapes;
        shapes.setFillRule(Qt::WindingFill);
        for (int i = 0; i < count; ++i) {
            const int x = (i * 37) % 390, y = (i * 53) % 390, w = 1 + i % 9, h = 1 + i % 7;
            words.insert(words.end(), {x, y, x + w, y + h});
            shapes.addPolygon(map.map(QPolygonF(QRectF(x, y, w, h))));
            shapes.closeSubpath();
        }
        emf.Words(emf::FILLRGN, words);

        QImage judge(400, 400, QImage::Format_RGB32);
        judge.fill(Qt::white);
        double start = ThreadSeconds();
        {
            QPainter p(&judge);
            p.fillPath(shapes, Qt::black);
        }
        const double judged = ThreadSeconds() - start;
        start = ThreadSeconds();
        const QImage drawn = emf.Play();
        const double played = ThreadSeconds() - start;

        EXPECT_EQ(EnhMetaFilePlayShortfall(), "") << count;
        EXPECT_LT(played, std::max(Allowed(0.5), 8 * judged)) << count << " rectangles; the painter's fill took " << judged;
        const int inked = InkedCount(judge, judge.rect());
        int differ = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                differ += Inked(drawn, x, y) != Inked(judge, x, y);
        EXPECT_GT(inked, 2000) << count;
        EXPECT_LT(differ, inked / 20) << count << ": at most pixels on the shapes' edges";
    }
    SetEnhMetaFilePlayBudget(6);
}

// A line of a million points drawn with a pen of dashes a million units wide: the stroker took
// most of a gigabyte for its outline and the program ended when that ran out. It is drawn in
// pieces within the play's budget; past it, the rest is left and the play says so. The budget is
// what the same line costs with no pen (reading its points), timed in the same run, and half a
// second more, so that reading the line never takes all of it on a slow or shared machine.
TEST(MetafileWork, WideDashedPensOnLongLinesAreDrawnInPiecesWithinTheBudget)
{
    const auto line = [](std::int64_t style, std::int64_t width) {
        TLargeEmf emf(400);
        emf.Words(emf::EXTCREATEPEN, {1, 0, 0, 0, 0, style, width, BS_SOLID, 0x0000FF, 0, 0});
        emf.Words(emf::SELECTOBJECT, {1});
        const int n = 1000000;
        std::vector<std::int64_t> words{0, 0, 400, 400, n};
        for (int i = 0; i < n; ++i)
            words.push_back(std::int64_t(std::uint16_t((i * 37) % 400)) | std::int64_t(std::uint16_t((i * 91) % 400)) << 16);
        emf.Words(emf::POLYLINE16, words);
        emf.Words(emf::SELECTOBJECT, {0x80000004}); // a black brush
        emf.Words(emf::SELECTOBJECT, {0x80000008}); // no pen
        emf.Words(emf::RECTANGLE, {0, 0, 20, 20});
        return emf;
    };
    TLargeEmf unseen = line(PS_NULL, 0);
    double start = ThreadSeconds();
    unseen.Play();
    const double budget = std::max(Allowed(1.0), ThreadSeconds() - start + Allowed(0.5));
    TLargeEmf wide = line(PS_GEOMETRIC | PS_DASH, 1000000);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    SetEnhMetaFilePlayBudget(budget);
    start = ThreadSeconds();
    const QImage drawn = wide.Play();
    const double spent = ThreadSeconds() - start;
    SetEnhMetaFilePlayBudget(6);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(spent, 2 * budget);
#ifndef QUELM_TEST_SANITIZED
    // the kernel's count of the process's peak resident memory (the checking build's allocator
    // keeps freed blocks aside, so there it says nothing of the drawing)
    EXPECT_LE(after.ru_maxrss, std::max<long>(before.ru_maxrss, 400L * 1024)) << "kilobytes";
#endif
    EXPECT_NE(EnhMetaFilePlayShortfall().find("wide pen of dashes"), std::string::npos) << EnhMetaFilePlayShortfall();
    EXPECT_GT(InkedCount(drawn, drawn.rect()), 1000) << "the pieces before the budget ran out are drawn";
    EXPECT_NE(drawn.pixel(10, 10), qRgb(0, 0, 0)) << "the records after it are not drawn";
}

namespace {

// A packed DIB (header, colour table, rows) of a `side` x `side` picture of eight colours in
// bands (runs of 250 pixels, rows of 50): 8-bit run-length rows (37 KB for 16 MB of decoded
// pixels), or the same pixels as plain 8-bit rows.
std::vector<std::uint8_t> BandedDib(int side, bool runs)
{
    std::vector<std::uint8_t> rows;
    for (int row = 0; row < side; ++row) {
        if (runs) {
            for (int at = 0; at < side; at += 250)
                rows.insert(rows.end(), {std::uint8_t(std::min(250, side - at)), std::uint8_t((row / 50 + at / 250) % 8)});
            rows.insert(rows.end(), {0, 0});
        } else {
            for (int at = 0; at < (side + 3) / 4 * 4; ++at)
                rows.push_back(std::uint8_t((row / 50 + at / 250) % 8));
        }
    }
    if (runs)
        rows.insert(rows.end(), {0, 1});
    rows.resize((rows.size() + 3) / 4 * 4, 0);
    TByteWriter w;
    for (std::int32_t v : {40, side, side})
        w.I32(v);
    w.U16(1), w.U16(8);
    for (std::uint32_t v : {std::uint32_t(runs ? BI_RLE8 : BI_RGB), std::uint32_t(rows.size()), 0u, 0u, 8u, 0u})
        w.U32(v);
    for (int i = 0; i < 8; ++i)
        w.U32(std::uint32_t((i * 30) << 16 | (255 - i * 30) << 8 | (i * 70 % 256)));
    w.Raw(rows.data(), rows.size());
    return w.bytes;
}

// A STRETCHDIBITS record of that picture shown at (x, y) in a `shownW` x `shownH` box.
std::vector<std::uint8_t> BandedPicture(int side, int x, int y, int shownW, int shownH, bool runs = true)
{
    const std::vector<std::uint8_t> dib = BandedDib(side, runs);
    TByteWriter w;
    for (std::int32_t v : {0, 0, 400, 400, x, y, 0, 0, side, side})
        w.I32(v);
    const std::uint32_t header = 40 + 8 * 4;
    for (std::uint32_t v : {80u, header, 80u + header, std::uint32_t(dib.size() - header), std::uint32_t(DIB_RGB_COLORS),
                            std::uint32_t(SRCCOPY)})
        w.U32(v);
    w.I32(shownW), w.I32(shownH);
    w.Raw(dib.data(), dib.size());
    return w.bytes;
}

// A 16-bit metafile of a window 400 units a side, of STRETCHDIB records of such pictures, each
// shown 200 units a side at (x, y).
std::vector<std::uint8_t> BandedWmf(int side, const std::vector<QPoint>& places, bool runs)
{
    TByteWriter body;
    size_t largest = 5;
    const auto record = [&](std::uint16_t function, const std::vector<std::int16_t>& words,
                            const std::vector<std::uint8_t>& tail) {
        const size_t size = 3 + words.size() + (tail.size() + 1) / 2;
        largest = std::max(largest, size);
        body.U32(std::uint32_t(size));
        body.U16(function);
        for (std::int16_t v : words)
            body.U16(std::uint16_t(v));
        body.Raw(tail.data(), tail.size());
        if (tail.size() % 2)
            body.U8(0);
    };
    record(wmf::SETWINDOWORG, {0, 0}, {});
    record(wmf::SETWINDOWEXT, {400, 400}, {});
    const std::vector<std::uint8_t> dib = BandedDib(side, runs);
    for (const QPoint& at : places)
        record(wmf::STRETCHDIB,
               {std::int16_t(SRCCOPY & 0xFFFF), std::int16_t(SRCCOPY >> 16), DIB_RGB_COLORS, std::int16_t(side),
                std::int16_t(side), 0, 0, 200, 200, std::int16_t(at.y()), std::int16_t(at.x())},
               dib);
    record(0, {}, {});
    TByteWriter out;
    out.U16(1), out.U16(9), out.U16(0x300);
    out.U32(std::uint32_t(9 + body.Size() / 2));
    out.U16(0);
    out.U32(std::uint32_t(largest));
    out.U16(0);
    out.Raw(body.bytes.data(), body.Size());
    return out.bytes;
}

} // namespace

// Run-length pictures shown smaller than they are, whole, mirrored and reaching past the device,
// draw the pixels the same picture draws from plain 8-bit rows (which are not decoded first).
TEST(MetafileWork, RunLengthPicturesShownSmallerDrawAsTheirPlainRows)
{
    const struct {
        int x, y, w, h;
    } cases[] = {{10, 10, 300, 300}, {390, 380, -300, -250}, {200, -50, 350, 170}, {0, 0, 1, 400}};
    for (const auto& c : cases) {
        QImage drawn[2];
        for (bool runs : {true, false}) {
            TLargeEmf emf(400);
            emf.Raw(emf::STRETCHDIBITS, BandedPicture(2000, c.x, c.y, c.w, c.h, runs));
            drawn[runs] = emf.Play();
        }
        int differ = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                differ += drawn[1].pixel(x, y) != drawn[0].pixel(x, y);
        EXPECT_EQ(differ, 0) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_NE(drawn[1].pixel(c.x + c.w / 2, std::clamp(c.y + c.h / 2, 0, 399)), qRgb(255, 255, 255));
    }
}

// 300 run-length pictures of 2000 x 2000 pixels (11 MB of file, 4.8 GB decoded): each was
// decoded and copied twice whole, a quarter of a second each, and the play's budget cut the
// picture after a few dozen. They are sampled down from their decoded rows; past a sum of decoded
// pixels the rest are left out and the play says how many. Converted to a 16-bit metafile (which
// held each at 32 bits a pixel, twelve of them before the budget ran out) they are kept coded.
TEST(MetafileWork, ManyLargeCompressedPicturesAreDecodedWithinASum)
{
#ifdef QUELM_TEST_SANITIZED
    // 4.8 GB of decoding takes the checking build minutes, and its play budget cuts the picture
    // long before the sum does: the same reading and sampling are checked there by the tests
    // beside this one, on fewer pictures.
    return;
#endif
    TLargeEmf emf(400);
    for (int i = 0; i < 300; ++i)
        emf.Raw(emf::STRETCHDIBITS, BandedPicture(2000, (i * 7) % 200, (i * 3) % 200, 200, 200));
    const double start = ThreadSeconds();
    const QImage drawn = emf.Play();
    EXPECT_LT(ThreadSeconds() - start, Allowed(4.0));
    EXPECT_NE(EnhMetaFilePlayShortfall().find("pictures were left out"), std::string::npos) << EnhMetaFilePlayShortfall();
    EXPECT_NE(drawn.pixel(100, 100), qRgb(255, 255, 255));
    std::string lost;
    const double converting = ThreadSeconds();
    const std::vector<std::uint8_t> converted = emf.Convert(&lost);
    EXPECT_LT(ThreadSeconds() - converting, Allowed(8.0));
    EXPECT_GT(converted.size(), 300u * 30000);
    EXPECT_LT(converted.size(), 300u * 40000) << "coded, not decoded";
    EXPECT_EQ(lost, "");
    // and it reads back whole
    HENHMETAFILE back = SetWinMetaFileBits(UINT(converted.size()), converted.data(), nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(EnhMetaFilePlayShortfall(), "");
    EXPECT_GT(GetEnhMetaFileBits(back, 0, nullptr), 300u * 30000);
    DeleteEnhMetaFile(back);
}

// A 16-bit metafile of 50 run-length pictures of 2000 x 2000 pixels (1.8 MB): turned into an
// enhanced picture, each was decoded, copied and kept at 32 bits a pixel (16 MB), so only a dozen
// fitted the budget of kept pictures and the conversion took seconds. They are kept as they are
// coded, all of them, and draw as the same pictures given as plain rows do.
TEST(MetafileWork, SixteenBitPicturesOfRunLengthRowsAreKeptCoded)
{
    const auto play = [](const std::vector<std::uint8_t>& wmfBytes, std::string* said, size_t* kept) {
        HENHMETAFILE emf = SetWinMetaFileBits(UINT(wmfBytes.size()), wmfBytes.data(), nullptr, nullptr);
        *said = EnhMetaFilePlayShortfall();
        EXPECT_NE(emf, nullptr);
        *kept = GetEnhMetaFileBits(emf, 0, nullptr);
        DeviceContext target(400, 400);
        const RECT rect{0, 0, 400, 400};
        PlayEnhMetaFile(&target, emf, &rect);
        DeleteEnhMetaFile(emf);
        return target.Image()->copy();
    };
    std::vector<QPoint> places;
    for (int i = 0; i < 50; ++i)
        places.emplace_back((i * 37) % 200, (i * 23) % 200);
    std::string said;
    size_t kept = 0;
    // (the checking build may take longer than the play's budget for all fifty)
    SetEnhMetaFilePlayBudget(Allowed(6));
    [[maybe_unused]] const double start = ThreadSeconds();
    const QImage drawn = play(BandedWmf(2000, places, true), &said, &kept);
    SetEnhMetaFilePlayBudget(6);
#ifndef QUELM_TEST_SANITIZED
    EXPECT_LT(ThreadSeconds() - start, Allowed(2.0));
#endif
    EXPECT_EQ(said, "");
    EXPECT_LT(kept, 3000000u) << "coded, not decoded";
    EXPECT_EQ(EnhMetaFilePlayShortfall(), "");
    // the judge: two of them, in plain rows (decoded on their way, within the budget)
    const std::vector<QPoint> two{places[0], places[1]};
    const QImage coded = play(BandedWmf(2000, two, true), &said, &kept);
    const QImage plain = play(BandedWmf(2000, two, false), &said, &kept);
    EXPECT_EQ(coded, plain);
    EXPECT_NE(coded.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_NE(drawn.pixel(350, 350), qRgb(255, 255, 255)) << "the last ones drawn too";
}

// A path of 100,000 short figures stroked with a thin pen under a clip of 3,000 overlapping
// rectangles (texts in a path bracket make such paths): each figure is a line of its own, each
// line walked the clip, and the record took about a minute of a fuzzer's picture. The budget is
// read between figures; past it the rest of the path is left and the play says so.
TEST(MetafileWork, PathsOfManyFiguresUnderAnIntricateClipStopWithinTheBudget)
{
    TLargeEmf emf(400);
    std::vector<QRect> rects;
    for (int i = 0; i < 3000; ++i)
        rects.emplace_back((i * 37) % 390, (i * 53) % 390, 1 + i % 9, 1 + i % 7);
    ClipRegion(emf, rects);
    emf.Words(emf::BEGINPATH, {});
    const int figures = 100000;
    std::vector<std::int64_t> words{0, 0, 400, 400, figures, 2 * figures};
    for (int i = 0; i < figures; ++i)
        words.push_back(2);
    for (int i = 0; i < figures; ++i) {
        const int x = (i * 7) % 400, y = (i * 13) % 400;
        words.push_back(std::int64_t(std::uint16_t(x)) | std::int64_t(std::uint16_t(y)) << 16);
        words.push_back(std::int64_t(std::uint16_t(x + 3)) | std::int64_t(std::uint16_t(y + 2)) << 16);
    }
    emf.Words(emf::POLYPOLYLINE16, words);
    emf.Words(emf::ENDPATH, {});
    emf.Words(emf::STROKEPATH, {0, 0, 400, 400});
    SetEnhMetaFilePlayBudget(Allowed(0.5));
    const double start = ThreadSeconds();
    const QImage drawn = emf.Play();
    const double spent = ThreadSeconds() - start;
    SetEnhMetaFilePlayBudget(6);
    EXPECT_LT(spent, Allowed(1.5));
    EXPECT_NE(EnhMetaFilePlayShortfall().find("path of many figures"), std::string::npos) << EnhMetaFilePlayShortfall();
    // (how many depends on the build's speed: the checking build drew 76 pixels of them)
    EXPECT_GT(InkedCount(drawn, drawn.rect()), 20) << "the figures before the budget ran out are drawn";
}

// A text of 200,000 characters inside a path bracket: each character's outline was added to the
// path in one go, seconds for one record with no reading of the budget. It is read between
// characters; past it the text is left out and the play says so.
TEST(MetafileWork, LongTextsInPathsStopWithinTheBudget)
{
    TLargeEmf emf(400);
    emf.Words(emf::BEGINPATH, {});
    std::u16string text;
    for (int i = 0; i < 200000; ++i)
        text += char16_t(u'A' + i % 26);
    emf.Text(10, 200, text, 0);
    emf.Words(emf::ENDPATH, {});
    emf.Words(emf::FILLPATH, {0, 0, 400, 400});
    SetEnhMetaFilePlayBudget(Allowed(0.3));
    const double start = ThreadSeconds();
    emf.Play();
    const double spent = ThreadSeconds() - start;
    SetEnhMetaFilePlayBudget(6);
    EXPECT_LT(spent, Allowed(1.5));
    EXPECT_NE(EnhMetaFilePlayShortfall().find("A text in a path"), std::string::npos) << EnhMetaFilePlayShortfall();
}
