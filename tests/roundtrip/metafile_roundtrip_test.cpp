// Every writer of pictures and files gives back what it was given, or says what it could not
// keep: the metafile writers read back through the metafile readers, fed texts of every script
// a European user writes, counts across the 16-bit limits and empty content.
#include "tests/roundtrip/roundtrip_support.h"

#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetaSink.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// What a picture hands to the drawing calls when it is played: its texts and the points of its
// lines and shapes.
class TRecordingSink : public IGdiMetaSink {
public:
    std::vector<std::u16string> texts;
    std::vector<int> polylinePoints, polygonPoints;
    void LineTo(HDC, int, int) override {}
    void Poly(HDC, bool polygon, const POINT*, int count) override
    {
        (polygon ? polygonPoints : polylinePoints).push_back(count);
    }
    void PolyPoly(HDC, bool polygon, const POINT*, const int* counts, int polys) override
    {
        for (int i = 0; i < polys; ++i)
            (polygon ? polygonPoints : polylinePoints).push_back(counts[i]);
    }
    void Shape(HDC, TMetaShape, RECT, POINT, POINT) override {}
    void FillRect(HDC, const RECT&, BrushObject*) override {}
    void Region(HDC, TMetaRegionOp, RegionObject*, BrushObject*, int, int) override {}
    void SetPixel(HDC, int, int, COLORREF) override {}
    void Blit(HDC, int, int, int, int, HDC, int, int, int, int, DWORD) override {}
    void DibBlit(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) override {}
    void Text(HDC, int, int, UINT, const RECT*, const std::u16string& text, const int*) override
    {
        texts.push_back(text);
    }
    std::u16string AllText() const
    {
        std::u16string all;
        for (const std::u16string& t : texts)
            all += t;
        return all;
    }
};

TRecordingSink Played(HENHMETAFILE emf)
{
    TRecordingSink sink;
    DeviceContext dc(static_cast<QPainter*>(nullptr), QSize(2000, 1500));
    dc.MetaSink = &sink;
    const RECT r{0, 0, 2000, 1500};
    PlayEnhMetaFile(&dc, emf, &r);
    dc.MetaSink = nullptr;
    return sink;
}

QImage Drawn(HENHMETAFILE emf, int w, int h)
{
    DeviceContext dc(w, h);
    const RECT r{0, 0, w, h};
    PlayEnhMetaFile(&dc, emf, &r);
    return dc.Image()->copy();
}

// The share of pixels that differ clearly between two drawings of one size.
double Difference(const QImage& a, const QImage& b)
{
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 90)
                ++n;
        }
    return double(n) / (double(a.width()) * a.height());
}

// A picture of 200 x 150 mm with one text in `face` and `charSet`.
HENHMETAFILE TextPicture(const std::u16string& text, BYTE charSet = DEFAULT_CHARSET, const char* face = "Arial")
{
    const RECT frame{0, 0, 20000, 15000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    HFONT font = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, 0, face);
    SelectObject(dc, font);
    ExtTextOutW(dc, 20, 40, 0, nullptr, text.data(), UINT(text.size()), nullptr);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    return CloseEnhMetaFile(dc);
}

// Through the 16-bit writer and back; `lost` gets the writer's message.
HENHMETAFILE ThroughWmf(HENHMETAFILE emf, std::string* lost)
{
    const std::vector<std::uint8_t> bytes = WinMetaFileBytes(emf, lost);
    METAFILEPICT pict{MM_ANISOTROPIC, 20000, 15000, nullptr};
    return SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, &pict);
}

// Through the enhanced writer's bytes and back.
HENHMETAFILE ThroughEmf(HENHMETAFILE emf, std::string* lost)
{
    lost->clear();
    std::vector<std::uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
    return EnhMetaFileFromBytes(bytes.data(), bytes.size());
}

struct TMetafileWriter {
    const char* name;
    HENHMETAFILE (*through)(HENHMETAFILE, std::string*);
};
const TMetafileWriter kMetafileWriters[] = {{"16-bit metafile", ThroughWmf}, {"enhanced metafile", ThroughEmf}};

} // namespace

TEST(MetafileRoundTrip, EveryWriterGivesBackTheTextsOfEuropeanScriptsOrNamesWhatItLost)
{
    for (const TMetafileWriter& writer : kMetafileWriters)
        for (const TRoundTripText& row : RoundTripTexts()) {
            SCOPED_TRACE(std::string(writer.name) + ": " + row.name);
            const std::u16string text = row.text.toStdU16String();
            for (BYTE charSet : {BYTE(DEFAULT_CHARSET), BYTE(ANSI_CHARSET), BYTE(238), BYTE(204)}) {
                HENHMETAFILE source = TextPicture(text, charSet);
                std::string lost = "unset";
                HENHMETAFILE back = writer.through(source, &lost);
                ASSERT_NE(back, nullptr);
                const std::u16string got = Played(back).AllText();
                if (row.unheld.empty()) {
                    EXPECT_EQ(QString::fromStdU16String(got), row.text) << int(charSet);
                    EXPECT_EQ(lost, "");
                } else if (writer.through == ThroughWmf) {
                    EXPECT_EQ(got.size(), text.size());
                    for (const char* code : row.unheld)
                        EXPECT_NE(lost.find(code), std::string::npos) << lost << " lacks " << code;
                }
                DeleteEnhMetaFile(back);
                DeleteEnhMetaFile(source);
            }
        }
}

TEST(MetafileRoundTrip, TextsAcrossTheSixteenBitLimitComeBackWhole)
{
    for (const TMetafileWriter& writer : kMetafileWriters)
        for (int n : {32767, 32768, 65535}) {
            SCOPED_TRACE(std::string(writer.name) + ": " + std::to_string(n));
            std::u16string text;
            for (int i = 0; i < n; ++i)
                text.push_back(u"aé€Ωж"[i % 5]);
            HENHMETAFILE source = TextPicture(text);
            std::string lost;
            HENHMETAFILE back = writer.through(source, &lost);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(Played(back).AllText() == text, true);
            EXPECT_EQ(lost, "");
            DeleteEnhMetaFile(back);
            DeleteEnhMetaFile(source);
        }
}

// Lines and filled shapes of every size a record may or may not hold draw the same picture.
TEST(MetafileRoundTrip, ShapesAcrossTheSixteenBitLimitDrawTheSamePicture)
{
    struct Row {
        bool polygon;
        int points;
        int fillMode;
    };
    const Row rows[] = {{false, 2, ALTERNATE},      {false, 32767, ALTERNATE}, {false, 32768, ALTERNATE},
                        {false, 65535, ALTERNATE},  {false, 100000, ALTERNATE}, {true, 32767, ALTERNATE},
                        {true, 32768, ALTERNATE},   {true, 65535, ALTERNATE},  {true, 65535, WINDING},
                        {true, 100000, ALTERNATE}};
    for (const TMetafileWriter& writer : kMetafileWriters)
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(writer.name) + (row.polygon ? ": polygon of " : ": line of ") +
                         std::to_string(row.points) + (row.fillMode == WINDING ? " winding" : ""));
            // a star of five points drawn twice round (its middle is covered twice), traced
            // with many points, so that the fill rule shows; each point stands apart at the
            // file's resolution
            std::vector<POINT> pts(size_t(row.points));
            for (int i = 0; i < row.points; ++i) {
                const double t = double(i) / row.points;
                const double a = t * 2 * M_PI * 2, r = 6000 + 2500 * std::cos(5 * a / 2);
                pts[size_t(i)] = POINT{10000 + int(std::lround(r * std::cos(a))), 7500 + int(std::lround(r * std::sin(a)))};
            }
            const RECT frame{0, 0, 20000, 15000};
            HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, 20000, 15000, nullptr);
            SetViewportExtEx(dc, 756, 567, nullptr);
            HPEN pen = CreatePen(PS_SOLID, 40, RGB(200, 0, 0));
            HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
            SelectObject(dc, pen);
            SelectObject(dc, brush);
            SetPolyFillMode(dc, row.fillMode);
            if (row.polygon)
                Polygon(dc, pts.data(), row.points);
            else
                Polyline(dc, pts.data(), row.points);
            SelectObject(dc, GetStockObject(BLACK_PEN));
            SelectObject(dc, GetStockObject(WHITE_BRUSH));
            DeleteObject(pen);
            DeleteObject(brush);
            HENHMETAFILE source = CloseEnhMetaFile(dc);
            std::string lost;
            HENHMETAFILE back = writer.through(source, &lost);
            ASSERT_NE(back, nullptr);
            const QImage a = Drawn(source, 400, 300), b = Drawn(back, 400, 300);
            EXPECT_LT(Difference(a, b), 0.01);
            // the picture holds something at all: a lost shape leaves it white
            long coloured = 0;
            for (int y = 0; y < b.height(); ++y)
                for (int x = 0; x < b.width(); ++x)
                    coloured += b.pixel(x, y) != qRgb(255, 255, 255);
            EXPECT_GT(coloured, 50);
            EXPECT_EQ(lost, "");
            DeleteEnhMetaFile(back);
            DeleteEnhMetaFile(source);
        }
}

TEST(MetafileRoundTrip, AnEmptyPictureStaysEmpty)
{
    for (const TMetafileWriter& writer : kMetafileWriters) {
        SCOPED_TRACE(writer.name);
        const RECT frame{0, 0, 1000, 1000};
        HENHMETAFILE source = CloseEnhMetaFile(CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr));
        std::string lost;
        HENHMETAFILE back = writer.through(source, &lost);
        ASSERT_NE(back, nullptr);
        const TRecordingSink played = Played(back);
        EXPECT_TRUE(played.texts.empty());
        EXPECT_TRUE(played.polylinePoints.empty() && played.polygonPoints.empty());
        EXPECT_EQ(lost, "");
        DeleteEnhMetaFile(back);
        DeleteEnhMetaFile(source);
    }
}

// A monochrome pattern fill (a brush of a one-bit bitmap) takes the text and background colours
// that stand when it draws, in the picture made and in each writer's copy of it.
TEST(MetafileRoundTrip, MonochromePatternFillsKeepTheColoursOfWhenTheyDraw)
{
    // rows of two bytes: 0 bits in the left half of the upper rows and the right half of the lower
    const std::uint8_t rows[16] = {0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0};
    HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH mono = CreatePatternBrush(bits);
    const RECT frame{0, 0, 20000, 15000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetTextColor(dc, RGB(255, 0, 0));
    SelectObject(dc, mono);
    SetTextColor(dc, RGB(0, 160, 0)); // after the brush was chosen
    SetBkColor(dc, RGB(255, 255, 0));
    Rectangle(dc, 10, 10, 300, 200);
    SetBkColor(dc, RGB(0, 0, 255));
    Rectangle(dc, 300, 200, 600, 400);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    HENHMETAFILE source = CloseEnhMetaFile(dc);
    DeleteObject(mono);
    DeleteObject(bits);
    const QImage a = Drawn(source, 400, 300);
    const auto colours = [](const QImage& image, int x0, int y0) {
        std::set<QRgb> seen;
        for (int y = y0; y < y0 + 40; ++y)
            for (int x = x0; x < x0 + 40; ++x)
                seen.insert(image.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    EXPECT_EQ(colours(a, 40, 30), (std::set<QRgb>{0x00A000, 0xFFFF00}));
    EXPECT_EQ(colours(a, 250, 170), (std::set<QRgb>{0x00A000, 0x0000FF}));
    for (const TMetafileWriter& writer : kMetafileWriters) {
        SCOPED_TRACE(writer.name);
        std::string lost;
        HENHMETAFILE back = writer.through(source, &lost);
        ASSERT_NE(back, nullptr);
        const QImage b = Drawn(back, 400, 300);
        EXPECT_LT(Difference(a, b), 0.01);
        EXPECT_EQ(colours(b, 40, 30), colours(a, 40, 30));
        EXPECT_EQ(lost, "");
        DeleteEnhMetaFile(back);
    }
    DeleteEnhMetaFile(source);
}

namespace {

// An enhanced metafile of 100 x 100 pixels of 1 mm, its records put together word by word.
class TSeeThroughPicture {
public:
    void Record(std::uint32_t type, const std::vector<std::uint32_t>& words)
    {
        body_.U32(type);
        body_.U32(std::uint32_t(8 + 4 * words.size()));
        for (std::uint32_t w : words)
            body_.U32(w);
        ++records_;
    }
    // A comment holding EMF+ records (type, flags, data words).
    void Plus(const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::vector<std::uint32_t>>>& records)
    {
        std::vector<std::uint32_t> words{0, 0x2B464D45u}; // its size, then "EMF+"
        for (const auto& [type, flags, data] : records) {
            words.push_back(std::uint32_t(type) | std::uint32_t(flags) << 16);
            words.push_back(std::uint32_t(12 + 4 * data.size()));
            words.push_back(std::uint32_t(4 * data.size()));
            words.insert(words.end(), data.begin(), data.end());
        }
        words[0] = std::uint32_t(4 * (words.size() - 1));
        Record(emf::GDICOMMENT, words);
    }
    void Header() { Plus({{0x4001, 1, {0xDBC01002u, 1, 96, 96}}, {0x4004, 0, {}}}); }
    HENHMETAFILE Finish()
    {
        Record(emf::EOF_, {0, 16, 20});
        TByteWriter out;
        const std::uint32_t total = 108 + std::uint32_t(body_.Size());
        for (std::uint32_t v : {1u, 108u, 0u, 0u, 99u, 99u, 0u, 0u, 9999u, 9999u, emf::SIGNATURE, 0x10000u, total,
                                std::uint32_t(records_), 4u, 0u, 0u, 0u, 100u, 100u, 100u, 100u, 0u, 0u, 0u, 100000u,
                                100000u})
            out.U32(v);
        out.Raw(body_.bytes.data(), body_.Size());
        return EnhMetaFileFromBytes(out.bytes.data(), out.Size());
    }

private:
    TByteWriter body_;
    int records_ = 1;
};

std::uint32_t Point(int x, int y)
{
    return std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16;
}

} // namespace

// See-through shapes as office suites and charts write them: the enhanced writer keeps them as
// they are; the 16-bit writer (whose format keeps no alpha) keeps each in its opaque form and
// names what changed, and a picture drawn only in EMF+ records is kept from its drawing.
TEST(MetafileRoundTrip, SeeThroughShapesComeBackOpaqueInSixteenBitsAndTheWriterSaysSo)
{
    const struct {
        const char* name;
        std::function<void(TSeeThroughPicture&)> draw;
        QRgb inside;                // at (50, 50) once opaque
        const char* lost;           // a part of what the 16-bit writer says ("": nothing)
    } rows[] = {
        {"an opaque square",
         [](TSeeThroughPicture& b) {
             b.Record(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, RGB(40, 90, 200), 0});
             b.Record(emf::SELECTOBJECT, {1});
             b.Record(emf::RECTANGLE, {20, 20, 81, 81});
         },
         qRgb(40, 90, 200), ""},
        {"a half-transparent shape with its opaque fallback",
         [](TSeeThroughPicture& b) {
             b.Header();
             b.Plus({{0x400C, 0xC000, {0x80C03020u, 4, Point(20, 20), Point(80, 20), Point(80, 80), Point(20, 80)}}});
             b.Record(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, RGB(0, 0, 0), 0});
             b.Record(emf::SELECTOBJECT, {1});
             b.Record(emf::RECTANGLE, {20, 20, 81, 81});
             b.Plus({{0x4004, 0, {}}});
         },
         qRgb(0xC0, 0x30, 0x20), "see-through fill is drawn opaque"},
        {"transparent series drawn only in EMF+ records",
         [](TSeeThroughPicture& b) {
             b.Header();
             b.Plus({{0x400A, 0xC000, {0x6620A040u, 2, Point(20, 20), Point(40, 60), Point(65, 30), Point(20, 60)}}});
         },
         qRgb(0x20, 0xA0, 0x40), "2 see-through fills are drawn opaque"},
        {"a half-transparent bitmap",
         [](TSeeThroughPicture& b) {
             // ALPHABLEND of a 2 x 2 top-down 32-bit bitmap, premultiplied purple at half alpha
             std::vector<std::uint32_t> w{0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 20, 20, 61, 61,
                                          std::uint32_t(AC_SRC_OVER) | 255u << 16 | std::uint32_t(AC_SRC_ALPHA) << 24,
                                          0, 0, 0x3F800000u, 0, 0, 0x3F800000u, 0, 0, 0, DIB_RGB_COLORS, 108, 40, 148,
                                          16, 2, 2};
             for (std::uint32_t v : {40u, 2u, std::uint32_t(-2), 1u | 32u << 16, 0u, 16u, 0u, 0u, 0u, 0u})
                 w.push_back(v);
             for (int i = 0; i < 4; ++i)
                 w.push_back(0x80640064u); // alpha 128, red 100, green 0, blue 100
             b.Record(emf::ALPHABLEND, w);
         },
         // (written as it looked: blended over the white page behind it, then opaque)
         qRgb(227, 127, 227), "see-through picture is written opaque"},
    };
    for (const TMetafileWriter& writer : kMetafileWriters)
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(writer.name) + ": " + row.name);
            TSeeThroughPicture b;
            row.draw(b);
            HENHMETAFILE source = b.Finish();
            ASSERT_NE(source, nullptr);
            std::string lost;
            HENHMETAFILE back = writer.through(source, &lost);
            ASSERT_NE(back, nullptr);
            const QImage drawn = Drawn(back, 100, 100), original = Drawn(source, 100, 100);
            const bool sixteen = writer.through == ThroughWmf;
            const QRgb want = sixteen ? row.inside : original.pixel(50, 50);
            const QRgb got = drawn.pixel(50, 50);
            EXPECT_LT(std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                          std::abs(qBlue(got) - qBlue(want)),
                      12)
                << QColor(got).name().toStdString() << " " << QColor(want).name().toStdString();
            EXPECT_EQ(drawn.pixel(10, 50) & 0xFFFFFF, 0xFFFFFFu); // beside it, nothing
            if (sixteen && *row.lost)
                EXPECT_NE(lost.find(row.lost), std::string::npos) << lost;
            else
                EXPECT_EQ(lost, "");
            DeleteEnhMetaFile(back);
            DeleteEnhMetaFile(source);
        }
    // drawn only in EMF+ records of a kind not drawn here (an ellipse): no empty 16-bit file
    TSeeThroughPicture b;
    b.Header();
    b.Plus({{0x400E, 0xC000, {0x80C03020u, Point(20, 20), Point(60, 60)}}});
    HENHMETAFILE source = b.Finish();
    std::string lost;
    EXPECT_TRUE(WinMetaFileBytes(source, &lost).empty());
    EXPECT_NE(lost.find("EMF+ records"), std::string::npos) << lost;
    DeleteEnhMetaFile(source);
}
