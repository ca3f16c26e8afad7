// The work of one record within a play's budget: fills of many points drawn by their runs (and by
// the fill rule, as the points' geometry gives it), work inside a record cut at the budget and
// said, pictures beyond the image budget named, and a file whose header counts fewer bytes than
// its records take said. Each picture is made here, small, from records as producers write them.
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QPointF>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace metafile_budget_tests {

// Records of an enhanced metafile of 1000 x 1000 reference pixels (a pixel a millimetre).
class TPicture {
public:
    void Raw(std::uint32_t type, std::vector<std::uint8_t> body)
    {
        body.resize((body.size() + 3) / 4 * 4, 0);
        body_.U32(type);
        body_.U32(std::uint32_t(8 + body.size()));
        body_.Raw(body.data(), body.size());
        ++records_;
    }
    void Record(std::uint32_t type, const std::vector<std::uint32_t>& words)
    {
        TByteWriter w;
        for (std::uint32_t v : words)
            w.U32(v);
        Raw(type, w.bytes);
    }
    // A comment of EMF+ records (type, flags, data bytes), opened by an EMF+ header (`dual`: plain
    // records follow to draw in their place).
    void Plus(std::uint16_t type, std::uint16_t flags, const std::vector<std::uint8_t>& data, bool dual = true)
    {
        TByteWriter plus;
        for (const auto& [t, f, d] : {std::tuple<std::uint16_t, std::uint16_t, std::vector<std::uint8_t>>{
                                          0x4001, std::uint16_t(dual ? 1 : 0),
                                          {0x02, 0x10, 0xC0, 0xDB, 1, 0, 0, 0, 96, 0, 0, 0, 96, 0, 0, 0}},
                                      {type, flags, data}}) {
            plus.U16(t);
            plus.U16(f);
            plus.U32(std::uint32_t(12 + d.size()));
            plus.U32(std::uint32_t(d.size()));
            plus.Raw(d.data(), d.size());
        }
        TByteWriter w;
        w.U32(std::uint32_t(4 + plus.Size()));
        w.U32(0x2B464D45u); // "EMF+"
        w.Raw(plus.bytes.data(), plus.Size());
        Raw(emf::GDICOMMENT, w.bytes);
    }
    // `counted`: the bytes the header says the file holds (0: all of them).
    std::vector<std::uint8_t> Finish(std::uint32_t counted = 0)
    {
        Record(emf::EOF_, {0, 16, 20});
        TByteWriter out;
        const std::uint32_t total = 108 + std::uint32_t(body_.Size());
        for (std::uint32_t v : {1u, 108u, 0u, 0u, 999u, 999u, 0u, 0u, 99999u, 99999u, emf::SIGNATURE, 0x10000u,
                                counted ? counted : total, std::uint32_t(records_ + 1), 4u, 0u, 0u, 0u, 1000u, 1000u,
                                1000u, 1000u, 0u, 0u, 0u, 1000000u, 1000000u})
            out.U32(v);
        out.Raw(body_.bytes.data(), body_.Size());
        return out.bytes;
    }

private:
    TByteWriter body_;
    int records_ = 0;
};

std::vector<std::uint8_t> Points16(const std::vector<QPoint>& points, bool withBounds = true)
{
    TByteWriter w;
    if (withBounds)
        for (std::uint32_t v : {0u, 0u, 999u, 999u})
            w.U32(v);
    w.U32(std::uint32_t(points.size()));
    for (const QPoint& p : points) {
        w.I16(std::int16_t(p.x()));
        w.I16(std::int16_t(p.y()));
    }
    return w.bytes;
}

// A five-pointed star drawn in one line (its middle is outside by the alternate rule), each of its
// five edges given as `perEdge` points along it: a polygon of many points, few crossings a row.
const std::vector<QPointF>& StarCorners()
{
    static const std::vector<QPointF> corners = [] {
        std::vector<QPointF> c;
        for (int k = 0; k < 5; ++k) {
            const double a = (-90.0 + 144.0 * k) * M_PI / 180.0;
            c.emplace_back(500 + 450 * std::cos(a), 520 + 450 * std::sin(a));
        }
        return c;
    }();
    return corners;
}
std::vector<QPoint> StarPoints(int perEdge)
{
    std::vector<QPoint> points;
    const std::vector<QPointF>& c = StarCorners();
    for (size_t k = 0; k < c.size(); ++k) {
        const QPointF a = c[k], b = c[(k + 1) % c.size()];
        for (int i = 0; i < perEdge; ++i)
            points.push_back((a + (b - a) * (double(i) / perEdge)).toPoint());
    }
    return points;
}
// The judge: inside the star by the alternate rule (a ray's crossings with its edges), or
// nothing where the point lies within `margin` of an edge.
std::optional<bool> InsideStar(QPointF p, double margin)
{
    const std::vector<QPointF>& c = StarCorners();
    bool inside = false;
    for (size_t k = 0; k < c.size(); ++k) {
        const QPointF a = c[k], b = c[(k + 1) % c.size()];
        const QPointF d = b - a;
        const double t = std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        const QPointF near = a + d * t;
        if (std::hypot(p.x() - near.x(), p.y() - near.y()) < margin)
            return std::nullopt;
        if ((a.y() > p.y()) != (b.y() > p.y()) && p.x() < a.x() + (p.y() - a.y()) * d.x() / d.y())
            inside = !inside;
    }
    return inside;
}

QImage Played(const std::vector<std::uint8_t>& bytes, int w, int h, std::string* shortfall = nullptr,
              double* seconds = nullptr)
{
    HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
    EXPECT_NE(emf, nullptr);
    DeviceContext target(w, h);
    const RECT rect{0, 0, w, h};
    // processor time, which a loaded machine does not stretch
    const double start = quelmtest::ThreadProcessorSeconds();
    PlayEnhMetaFile(&target, emf, &rect);
    if (seconds)
        *seconds = quelmtest::ThreadProcessorSeconds() - start;
    if (shortfall)
        *shortfall = EnhMetaFilePlayShortfall();
    DeleteEnhMetaFile(emf);
    return target.Image()->copy();
}

// A fill of 25,000 points in one record (a polygon record with the null pen, an EMF+ fill of
// half-transparent black) takes the pixels the star's geometry puts inside it by the alternate
// rule, its middle left out, as one of few points would.
TEST(MetafileWorkInsideRecords, FillsOfManyPointsTakeThePixelsTheirShapeEncloses)
{
    struct Case {
        const char* name;
        std::function<void(TPicture&)> make;
        QRgb inside;
    };
    const std::vector<QPoint> star = StarPoints(5000);
    const std::vector<Case> cases{
        {"polygon record",
         [&](TPicture& p) {
             p.Record(emf::SELECTOBJECT, {0x80000008u}); // the null pen
             p.Record(emf::SELECTOBJECT, {0x80000004u}); // the black brush
             p.Raw(emf::POLYGON16, Points16(star));
         },
         qRgb(0, 0, 0)},
        {"EMF+ fill", [&](TPicture& p) {
             TByteWriter d;
             d.U32(0x80000000u); // half-transparent black
             const std::vector<std::uint8_t> points = Points16(star, false);
             d.Raw(points.data(), points.size());
             p.Plus(0x400C, 0xC000, d.bytes); // solid colour, 16-bit points
         },
         qRgb(127, 127, 127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPicture p;
        c.make(p);
        const QImage drawn = Played(p.Finish(), 200, 200);
        drawn.save(QString::fromStdString(quelmtest::PicturePath(std::string("budget-star-") + c.name + ".png")));
        int checked = 0, wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const std::optional<bool> in = InsideStar(QPointF((x + 0.5) * 5, (y + 0.5) * 5), 1.5 * 5);
                if (!in)
                    continue;
                ++checked;
                const QRgb want = *in ? c.inside : qRgb(255, 255, 255), got = drawn.pixel(x, y);
                wrong += std::abs(qRed(got) - qRed(want)) > 2 || std::abs(qGreen(got) - qGreen(want)) > 2;
            }
        EXPECT_GT(checked, 30000);
        EXPECT_EQ(wrong, 0);
    }
}

// Work that grows inside one record (the fill of a polygon whose 100,000 edges each cross the
// whole picture, 20,000 half-transparent EMF+ fills of the whole picture, 4,000 polygons of a
// poly-polygon reaching far beyond it) is cut once the play's budget is spent, within the record,
// and the play says so; each once took seconds in calls that read no budget.
TEST(MetafileWorkInsideRecords, WorkInsideOneRecordStopsAtTheBudgetAndIsSaid)
{
    struct Case {
        const char* name;
        std::function<void(TPicture&)> make;
    };
    const std::vector<Case> cases{
        {"polygon across the height",
         [](TPicture& p) {
             std::vector<QPoint> zigzag;
             for (int i = 0; i < 100000; ++i)
                 zigzag.emplace_back((i * 7919) % 1000, i % 2 ? -10 : 1010);
             p.Record(emf::SELECTOBJECT, {0x80000008u});
             p.Raw(emf::POLYGON16, Points16(zigzag));
         }},
        {"EMF+ fills",
         [](TPicture& p) {
             TByteWriter d;
             d.U32(0x400000FFu);
             d.U32(20000);
             for (int i = 0; i < 20000; ++i)
                 for (int v : {i % 3, i % 2, 1000, 1000})
                     d.I16(std::int16_t(v));
             p.Plus(0x400A, 0xC000, d.bytes);
         }},
        {"far poly-polygon",
         [](TPicture& p) {
             TByteWriter w;
             for (std::uint32_t v : {0u, 0u, 999u, 999u, 4000u, 16000u})
                 w.U32(v);
             for (int i = 0; i < 4000; ++i)
                 w.U32(4);
             for (int i = 0; i < 16000; ++i) {
                 w.I16(std::int16_t((i * 7919) % 60000 - 30000));
                 w.I16(std::int16_t((i * 104729) % 60000 - 30000));
             }
             p.Raw(emf::POLYPOLYGON16, w.bytes);
         }},
    };
    SetEnhMetaFilePlayBudget(0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPicture p;
        c.make(p);
        std::string said;
        double seconds = 0;
        Played(p.Finish(), 800, 600, &said, &seconds);
        EXPECT_NE(said.find("more work than a picture may take"), std::string::npos) << said;
        EXPECT_LT(seconds, 1.5) << said; // (generous for the sanitizer build)
        std::printf("%s: %.3f s\n", c.name, seconds);
    }
    SetEnhMetaFilePlayBudget(6.0);
}

// A picture of 8-bit run-length rows larger than 2048 x 2048 pixels (a scanned page) is drawn:
// bands of 256 rows, each of one colour of its table, counted from the bottom row. One beyond the
// image budget (9000 x 9000 pixels from two bytes of runs) is left out and named.
TEST(MetafileWorkInsideRecords, LargeRunLengthPicturesAreDrawnOrNamed)
{
    const auto picture = [](int side, bool rows) {
        TByteWriter bits;
        for (int row = 0; rows && row < side; ++row) {
            for (int at = 0; at < side; at += 255) {
                bits.U8(std::uint8_t(std::min(255, side - at)));
                bits.U8(std::uint8_t((row / 256) % 16));
            }
            bits.U8(0), bits.U8(0);
        }
        bits.U8(0), bits.U8(1);
        bits.Pad4();
        TByteWriter bmi;
        for (std::uint32_t v : {40u, std::uint32_t(side), std::uint32_t(side)})
            bmi.U32(v);
        bmi.U16(1), bmi.U16(8);
        for (std::uint32_t v : {1u, std::uint32_t(bits.Size()), 0u, 0u, 16u, 0u})
            bmi.U32(v);
        for (int i = 0; i < 16; ++i)
            bmi.U32(std::uint32_t(i * 16) | std::uint32_t(255 - i * 16) << 8 | std::uint32_t(i % 2 ? 200 : 40) << 16);
        TByteWriter w;
        for (std::int32_t v : {0, 0, 999, 999, 0, 0, 0, 0, side, side})
            w.I32(v);
        for (std::uint32_t v : {80u, std::uint32_t(bmi.Size()), std::uint32_t(80 + bmi.Size()),
                                std::uint32_t(bits.Size()), 0u, 0x00CC0020u})
            w.U32(v);
        w.I32(1000), w.I32(1000);
        w.Raw(bmi.bytes.data(), bmi.Size());
        w.Raw(bits.bytes.data(), bits.Size());
        TPicture p;
        p.Raw(emf::STRETCHDIBITS, w.bytes);
        return p.Finish();
    };
    std::string said;
    const QImage drawn = Played(picture(2049, true), 200, 200, &said);
    EXPECT_EQ(said, "");
    for (int band = 0; band < 8; ++band) {
        const int row = band * 256 + 128;                            // from the bottom
        const int y = int((2048 - row + 0.5) * 200 / 2049.0);        // from the top of the device
        const int i = band % 16;
        const QRgb want = qRgb(i % 2 ? 200 : 40, 255 - i * 16, i * 16);
        EXPECT_EQ(drawn.pixel(100, y) & 0xFFFFFF, want & 0xFFFFFF) << "band " << band;
    }
    Played(picture(9000, false), 200, 200, &said);
    EXPECT_NE(said.find("run-length coded picture of a bitmap record was left out: its frame of 9000 x 9000 pixels"),
              std::string::npos)
        << said;
}

// A header that counts fewer bytes than its records take: the records past its count are not drawn
// (as other readers cut them), and the play says so; records that break off are said too.
TEST(MetafileWorkInsideRecords, RecordsLeftOutOfTheFileAreSaid)
{
    const auto square = [](std::uint32_t counted) {
        TPicture p;
        p.Record(emf::SELECTOBJECT, {0x80000004u});
        p.Record(emf::RECTANGLE, {100, 100, 900, 900});
        return p.Finish(counted);
    };
    std::vector<std::uint8_t> bytes = square(108);
    std::string said;
    QImage drawn = Played(bytes, 100, 100, &said);
    EXPECT_EQ(drawn.pixel(50, 50) & 0xFFFFFF, 0xFFFFFFu); // cut at the header's count
    EXPECT_NE(said.find("Its header counts 108 bytes, but its records go on past them"), std::string::npos) << said;
    // a header that counts more bytes than the file holds, over records that end whole: drawn whole
    bytes = square(100000);
    drawn = Played(bytes, 100, 100, &said);
    EXPECT_EQ(drawn.pixel(50, 50) & 0xFFFFFF, 0u);
    EXPECT_NE(said.find("Its header counts 100000 bytes, but the file holds only " + std::to_string(bytes.size()) +
                        " (its records end whole at byte " + std::to_string(bytes.size()) + ")"),
              std::string::npos)
        << said;
    bytes = square(0);
    bytes.resize(bytes.size() - 30); // the end record and part of the one before it gone
    drawn = Played(bytes, 100, 100, &said);
    EXPECT_NE(said.find("break off at byte"), std::string::npos) << said;
    // a polygon whose count asks for more points than its record holds
    TPicture lying;
    std::vector<std::uint8_t> polygon = Points16({{100, 100}, {900, 100}, {500, 900}});
    polygon[16] = 0xFF, polygon[17] = 0xFF, polygon[18] = 0xFF, polygon[19] = 0x7F; // its count
    lying.Raw(emf::POLYGON16, polygon);
    Played(lying.Finish(), 100, 100, &said);
    EXPECT_NE(said.find("1 drawing record asks for more than its bytes hold"), std::string::npos) << said;
}

// A run-length picture of many million pixels that leaves some unreached (see-through) drawn
// smaller than it is: taken down to its destination first, its block where its rows put it, what
// lies beneath showing through around it, a negative extent mirroring it (the layout the office
// suite's converter draws of the same file, which fills the unreached pixels instead).
TEST(MetafileWorkInsideRecords, SeeThroughRunLengthPicturesDrawnSmallerKeepTheirPlace)
{
    constexpr int kSide = 2400;
    const auto picture = [](bool mirrored) {
        TByteWriter bits;
        for (int row = 0; row < kSide; ++row) {
            if (row >= 800 && row < 1600) {
                // rows 800 to 1599 from the bottom: columns 400 to 1599 of colour 1, reached by moves
                for (int x = 0; x < 400; x += 200)
                    bits.U8(0), bits.U8(2), bits.U8(200), bits.U8(0);
                for (int x = 400; x < 1600; x += 240)
                    bits.U8(240), bits.U8(1);
            }
            bits.U8(0), bits.U8(0);
        }
        bits.U8(0), bits.U8(1);
        bits.Pad4();
        TByteWriter bmi;
        for (std::uint32_t v : {40u, std::uint32_t(kSide), std::uint32_t(kSide)})
            bmi.U32(v);
        bmi.U16(1), bmi.U16(8);
        for (std::uint32_t v : {1u, std::uint32_t(bits.Size()), 0u, 0u, 2u, 0u})
            bmi.U32(v);
        bmi.U32(0x000000u), bmi.U32(0x2828C8u); // black (unreached), blue (the block: blue, green, red)
        TByteWriter w;
        for (std::int32_t v : {0, 0, 999, 999, mirrored ? 1000 : 0, mirrored ? 1000 : 0, 0, 0, kSide, kSide})
            w.I32(v);
        for (std::uint32_t v : {80u, std::uint32_t(bmi.Size()), std::uint32_t(80 + bmi.Size()),
                                std::uint32_t(bits.Size()), 0u, 0x00CC0020u})
            w.U32(v);
        w.I32(mirrored ? -1000 : 1000), w.I32(mirrored ? -1000 : 1000);
        w.Raw(bmi.bytes.data(), bmi.Size());
        w.Raw(bits.bytes.data(), bits.Size());
        TPicture p;
        p.Record(emf::CREATEBRUSHINDIRECT, {1, 0, 0x00FFFF, 0}); // yellow beneath
        p.Record(emf::SELECTOBJECT, {1});
        p.Record(emf::RECTANGLE, {0, 0, 1000, 1000});
        p.Raw(emf::STRETCHDIBITS, w.bytes);
        return p.Finish();
    };
    const QRgb blue = qRgb(40, 40, 200), yellow = qRgb(255, 255, 0);
    for (const bool mirrored : {false, true}) {
        std::string said;
        const QImage drawn = Played(picture(mirrored), 200, 200, &said);
        EXPECT_EQ(said, "");
        // the block: columns 400..1599 of 2400 (x 33..133 of 200, mirrored 67..167), rows 67..133
        const int left = mirrored ? 150 : 50, right = mirrored ? 50 : 150;
        EXPECT_EQ(drawn.pixel(left, 100) & 0xFFFFFF, blue & 0xFFFFFF) << mirrored;
        EXPECT_EQ(drawn.pixel(100, 100) & 0xFFFFFF, blue & 0xFFFFFF) << mirrored;
        EXPECT_EQ(drawn.pixel(right, 100) & 0xFFFFFF, yellow & 0xFFFFFF) << mirrored;
        for (const QPoint at : {QPoint(100, 20), QPoint(100, 180), QPoint(20, 100), QPoint(180, 100)})
            EXPECT_EQ(drawn.pixel(at) & 0xFFFFFF, yellow & 0xFFFFFF) << mirrored << " " << at.x() << "," << at.y();
    }
}

// EMF+ records the player does not draw: in a picture of EMF+ records only they are counted and
// said (nothing else would draw them); in a dual picture its plain records draw them. A fill
// reaching beyond any device coordinate is one: in a dual picture the plain polygon after it
// draws it where it meets the device (it was passed over, its plain records too, in silence).
TEST(MetafileWorkInsideRecords, EmfPlusRecordsNotDrawnAreSaidOrLeftToThePlainRecords)
{
    const auto floats = [](std::uint32_t head, const std::vector<QPointF>& points) {
        TByteWriter d;
        d.U32(head);
        d.U32(std::uint32_t(points.size()));
        for (const QPointF& q : points) {
            const float x = float(q.x()), y = float(q.y());
            std::uint32_t bx, by;
            std::memcpy(&bx, &x, 4), std::memcpy(&by, &y, 4);
            d.U32(bx), d.U32(by);
        }
        return d.bytes;
    };
    // a triangle whose far corner lies 10^12 pixels off: its left part covers the middle
    const std::vector<QPointF> far{{100, 100}, {1e12, 500}, {100, 900}};
    const auto farPicture = [&](bool dual) {
        TPicture p;
        p.Plus(0x400C, 0x8000, floats(0xFF0000FFu, far), dual); // solid blue, float points
        p.Record(emf::CREATEBRUSHINDIRECT, {1, 0, 0x0000FF, 0}); // the plain polygon: red
        p.Record(emf::SELECTOBJECT, {1});
        p.Record(emf::SELECTOBJECT, {0x80000008}); // the null pen
        p.Raw(emf::POLYGON16, Points16({{100, 100}, {30000, 500}, {100, 900}}));
        return p.Finish();
    };
    std::string said;
    QImage drawn = Played(farPicture(true), 100, 100, &said);
    EXPECT_EQ(said, "");
    EXPECT_EQ(drawn.pixel(50, 50) & 0xFFFFFF, 0xFF0000u) << "the plain polygon draws the far fill";
    const auto plusOnly = [&](std::uint16_t type, std::uint16_t flags, const std::vector<std::uint8_t>& data) {
        TPicture p;
        p.Plus(type, flags, data, false);
        return p.Finish();
    };
    TByteWriter lines; // EmfPlusDrawLines of pen 0: two points
    for (std::uint32_t v : {2u, 0u, 0u, 0x447A0000u, 0x447A0000u})
        lines.U32(v);
    for (const auto& [name, bytes, count] :
         {std::tuple<const char*, std::vector<std::uint8_t>, const char*>{"far fill", plusOnly(0x400C, 0x8000, floats(0xFF0000FFu, far)), "1 EMF+ drawing record"},
          {"lines", plusOnly(0x400D, 0, lines.bytes), "1 EMF+ drawing record"}}) {
        drawn = Played(bytes, 100, 100, &said);
        EXPECT_NE(said.find(std::string(count) + " not drawn here was left out"), std::string::npos) << name << ": " << said;
    }
    drawn = Played(plusOnly(0x400C, 0x8000, floats(0xFF0000FFu, {{100, 100}, {900, 500}, {100, 900}})), 100, 100, &said);
    EXPECT_EQ(said, "");
    EXPECT_EQ(drawn.pixel(30, 50) & 0xFFFFFF, 0x0000FFu) << "a fill drawn here";
}

// An EMF+ fill of many half-transparent rectangles stopped by its caller (a window that zooms while
// it draws) says that it was stopped, not that it asked for too much work, also when it is the
// picture's last record; the shapes it drew before the stop stay drawn.
TEST(MetafileWorkInsideRecords, AFillStoppedByItsCallerSaysItWasStopped)
{
    TByteWriter rects; // 20,000 rectangles of the whole picture, half-transparent blue
    rects.U32(0x800000FFu);
    rects.U32(20000);
    for (int i = 0; i < 20000; ++i)
        for (const float v : {0.f, 0.f, 1000.f, 1000.f}) {
            std::uint32_t b;
            std::memcpy(&b, &v, 4);
            rects.U32(b);
        }
    TPicture p;
    p.Plus(0x400A, 0x8000, rects.bytes, false);
    const std::vector<std::uint8_t> bytes = p.Finish();
    int calls = 0;
    SetEnhMetaFilePlayYield([&calls] { return ++calls < 2; });
    std::string said;
    const QImage drawn = Played(bytes, 200, 200, &said);
    SetEnhMetaFilePlayYield(nullptr);
    ASSERT_EQ(calls, 2) << "the fill outlasts two turns of the window's events";
    EXPECT_NE(said.find("stopped before its end"), std::string::npos) << said;
    EXPECT_EQ(said.find("more work"), std::string::npos) << said;
    EXPECT_NE(drawn.pixel(100, 100) & 0xFFFFFF, 0xFFFFFFu) << "what was drawn before the stop shows";
}

} // namespace metafile_budget_tests

namespace metafile_budget_tests {

// A 16-bit metafile of a window of 100 x 100 units: a red brush, then `records` (function and
// parameter words each), its header counting `counted` bytes (0: the bytes it has) and closed by
// an end record unless `open`.
std::vector<std::uint8_t> Wmf16(const std::vector<std::pair<std::uint16_t, std::vector<std::int16_t>>>& records,
                                std::uint32_t counted = 0, bool open = false)
{
    TByteWriter body;
    const auto record = [&](std::uint16_t function, const std::vector<std::int16_t>& words) {
        body.U32(std::uint32_t(3 + words.size()));
        body.U16(function);
        for (std::int16_t w : words)
            body.I16(w);
    };
    record(wmf::SETWINDOWEXT, {100, 100});
    record(wmf::CREATEBRUSHINDIRECT, {0, 0xFF, 0, 0}); // solid, red (COLORREF in two words), no hatch
    record(wmf::SELECTOBJECT, {0});
    for (const auto& [function, words] : records)
        record(function, words);
    if (!open)
        record(wmf::EOF_, {});
    TByteWriter out;
    out.U16(1), out.U16(9), out.U16(0x300);
    out.U32(counted ? counted / 2 : std::uint32_t((18 + body.Size()) / 2));
    out.U16(1), out.U32(8), out.U16(0);
    out.Raw(body.bytes.data(), body.Size());
    return out.bytes;
}

// What the conversion of a 16-bit metafile into an enhanced picture says, and its red pixels when
// drawn at 100 x 100.
int ConvertedRedPixels(const std::vector<std::uint8_t>& bytes, std::string& said)
{
    const METAFILEPICT size{MM_ANISOTROPIC, 2646, 2646, nullptr}; // 100 pixels at 96 per inch
    HENHMETAFILE emf = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, &size);
    said = EnhMetaFilePlayShortfall();
    if (!emf)
        return -1;
    DeviceContext target(100, 100);
    const RECT rect{0, 0, 100, 100};
    PlayEnhMetaFile(&target, emf, &rect);
    DeleteEnhMetaFile(emf);
    const QImage drawn = target.Image()->copy();
    int red = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            red += (drawn.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
    return red;
}

// The 16-bit metafile's reading and play say what its bytes say otherwise than its records, as the
// enhanced one's do: a header counting more bytes than the file holds or fewer than its records
// take, records breaking off, no end
// record, a drawing record cut short (its count asks for more points than it holds), an object
// past the count of objects its header gives and a region whose scans lie; what is whole is
// drawn, a polygon of more points than a signed count holds too.
TEST(MetafileWorkInsideRecords, SixteenBitRecordsLeftOutOfTheFileAreSaid)
{
    const std::pair<std::uint16_t, std::vector<std::int16_t>> square{wmf::RECTANGLE, {90, 90, 10, 10}};
    const std::pair<std::uint16_t, std::vector<std::int16_t>> cutPolygon{wmf::POLYGON, {1000, 10, 10, 90, 10, 50, 90}};
    // a polygon of 32,772 points (the square's corners, 8193 times round: an odd count of laps
    // fills it by the alternate rule): its count is above 32767 and was read as negative, so
    // that the polygon was left out without a word
    std::pair<std::uint16_t, std::vector<std::int16_t>> longPolygon{wmf::POLYGON, {std::int16_t(std::uint16_t(32772))}};
    for (int i = 0; i < 8193; ++i)
        longPolygon.second.insert(longPolygon.second.end(), {10, 10, 90, 10, 90, 90, 10, 90});
    std::vector<std::uint8_t> broken = Wmf16({square, square});
    broken.resize(broken.size() - 10); // the end record and part of the square before it gone
    const size_t whole = Wmf16({square}).size();
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string said;
        bool drawn;
    } cases[] = {
        {"whole", Wmf16({square}), "", true},
        {"counted past the file", Wmf16({square}, 100000),
         "Its header counts 100000 bytes, but the file holds only " + std::to_string(whole) +
             " (its records end whole at byte " + std::to_string(whole) + ").",
         true},
        {"counted short of its records", Wmf16({square}, 20),
         "Its header counts 20 bytes, but its records go on past them (its records end whole at byte " +
             std::to_string(whole) + "); all of them were drawn.",
         true},
        {"without its end record", Wmf16({square}, 0, true), "It ends without its end record: it may have been cut short.",
         true},
        {"breaking off", broken,
         "Its header counts " + std::to_string(broken.size() + 10) + " bytes, but the file holds only " +
             std::to_string(broken.size()) + "; its records break off at byte " + std::to_string(whole - 6) + " of " +
             std::to_string(broken.size()) + "; what follows was not drawn.",
         true},
        {"a polygon of more than 32767 points", Wmf16({longPolygon}), "", true},
        {"a polygon cut short", Wmf16({cutPolygon}), "1 drawing record asks for more than its bytes hold; it was not drawn whole.",
         false},
        // a green brush past the one object the header counts, then selected: the square is red
        {"an object past the header's count",
         Wmf16({{wmf::CREATEBRUSHINDIRECT, {0, std::int16_t(0xFF00), 0, 0}}, {wmf::SELECTOBJECT, {1}}, square}),
         "An object was left out: the file creates more at once than its header counts (1); the records that "
         "select it draw with the object selected before.",
         true},
        {"a region whose scans ask for more than its record",
         Wmf16({{wmf::CREATEREGION, {0, 6, 0, 0, 0, 5, 0, 0, 0, 100, 100}}, square}),
         "A region was left out: its scans ask for more than its record holds.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        const int red = ConvertedRedPixels(c.bytes, said);
        EXPECT_EQ(said, c.said);
        if (c.drawn)
            EXPECT_GT(red, 4000); // the square, 80 units of 100 a side
        else
            EXPECT_EQ(red, 0);
    }
    // the reading itself keeps what it found for the caller that plays the sound records
    HMETAFILE counted = SetMetaFileBitsEx(UINT(cases[1].bytes.size()), cases[1].bytes.data());
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->damage, cases[1].said);
    DeleteMetaFile(counted);
}

} // namespace metafile_budget_tests
