// Pictures of an enhanced metafile saved as a 16-bit metafile: every kind of bitmap record and
// every form of blend comes back when the saved file is read again, as the enhanced picture
// shows it. The records are written here byte by byte as other programs write them; the saved
// files were also drawn by LibreOffice 7.4 (headless, to PNG) and looked at: each picture where
// the enhanced file shows it, each blend in the colours it takes over what lies behind it.
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinMetafile.h"
#include "platform/testing/quelm_test_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace wmf_pictures_test {

// A page of 800 x 600 pixels: the 16-bit copy's units (hundredths of a millimetre) make a
// picture drawn over half of it some 100 million units in area. It is shown at half its size.
constexpr int kPageW = 800, kPageH = 600, kShownW = kPageW / 2, kShownH = kPageH / 2;

// A bottom-up DIB (header and rows) of w x h pixels of 24 or 32 bits.
std::vector<std::uint8_t> Dib(int w, int h, int bits, const std::function<QRgb(int, int)>& pixel)
{
    TByteWriter d;
    const int stride = (w * bits / 8 + 3) / 4 * 4;
    for (std::uint32_t v : {40u, std::uint32_t(w), std::uint32_t(h)})
        d.U32(v);
    d.U16(1), d.U16(std::uint16_t(bits));
    for (std::uint32_t v : {0u, std::uint32_t(stride * h), 0u, 0u, 0u, 0u})
        d.U32(v);
    for (int y = h - 1; y >= 0; --y) {
        const size_t start = d.Size();
        for (int x = 0; x < w; ++x) {
            const QRgb p = pixel(x, y);
            d.U8(std::uint8_t(qBlue(p))), d.U8(std::uint8_t(qGreen(p))), d.U8(std::uint8_t(qRed(p)));
            if (bits == 32)
                d.U8(std::uint8_t(qAlpha(p)));
        }
        while (d.Size() - start < size_t(stride))
            d.U8(0);
    }
    return d.bytes;
}

class Records {
public:
    void Words(std::uint32_t type, const std::vector<std::int64_t>& words, const std::vector<std::uint8_t>& tail = {})
    {
        TByteWriter w;
        for (std::int64_t v : words)
            w.U32(std::uint32_t(v));
        w.Raw(tail.data(), tail.size());
        w.Pad4();
        body_.U32(type);
        body_.U32(std::uint32_t(8 + w.Size()));
        body_.Raw(w.bytes.data(), w.Size());
        ++records_;
    }
    // The fields of a blit from a source (BITBLT, STRETCHBLT, MASKBLT, ALPHABLEND, TRANSPARENTBLT)
    // up to the source's DIB place: bounds, destination, operation, source origin and transform,
    // its background colour and colour use.
    static std::vector<std::int64_t> Blit(QRect bounds, QRect to, std::uint32_t rop)
    {
        return {bounds.left(), bounds.top(), bounds.right(), bounds.bottom(), to.x(), to.y(), to.width(), to.height(),
                rop, 0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0xFFFFFF, DIB_RGB_COLORS};
    }
    std::vector<std::uint8_t> Finish(int handles)
    {
        Words(emf::EOF_, {0, 16, 20});
        TByteWriter out;
        const std::uint32_t total = 108 + std::uint32_t(body_.Size());
        const std::uint32_t w = kPageW, h = kPageH;
        for (std::uint32_t v : {1u, 108u, 0u, 0u, w - 1, h - 1, 0u, 0u, w * 2540 / 96, h * 2540 / 96, emf::SIGNATURE,
                                0x10000u, total, std::uint32_t(records_ + 1), std::uint32_t(handles), 0u, 0u, 0u, w, h,
                                w * 254 / 960, h * 254 / 960, 0u, 0u, 0u, w * 254000 / 960, h * 254000 / 960})
            out.U32(std::uint32_t(v));
        out.Raw(body_.bytes.data(), body_.Size());
        return out.bytes;
    }

private:
    TByteWriter body_;
    int records_ = 0;
};

// A source DIB's place after `fixed` bytes of fields: offset and size of its header, then of its rows.
std::vector<std::int64_t> Place(std::uint32_t fixed, const std::vector<std::uint8_t>& dib)
{
    return {fixed, 40, fixed + 40, std::int64_t(dib.size()) - 40};
}

std::vector<std::int64_t> Join(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QImage PlayedEnhanced(const std::vector<std::uint8_t>& bytes)
{
    HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
    EXPECT_NE(emf, nullptr);
    DeviceContext target(kShownW, kShownH);
    const RECT rect{0, 0, kShownW, kShownH};
    PlayEnhMetaFile(&target, emf, &rect);
    DeleteEnhMetaFile(emf);
    return target.Image()->copy();
}

// The 16-bit file played so that its window fills the page.
QImage PlayedSixteenBit(const std::vector<std::uint8_t>& wmf)
{
    std::string error;
    HMETAFILE mf = MetaFileFromBytes(wmf.data(), wmf.size(), &error);
    EXPECT_NE(mf, nullptr) << error;
    DeviceContext target(kShownW, kShownH);
    if (!mf)
        return target.Image()->copy();
    SetMapMode(&target, MM_ANISOTROPIC);
    SetViewportExtEx(&target, kShownW, kShownH, nullptr);
    PlayMetaFile(&target, mf);
    DeleteMetaFile(mf);
    return target.Image()->copy();
}

struct PictureCase {
    const char* name;
    // writes the picture's record over `to` (after a blue square behind its left half)
    std::function<void(Records&, QRect to)> record;
    bool named; // the save names it as written opaque
};

} // namespace wmf_pictures_test

using namespace wmf_pictures_test;

// Each kind of bitmap record (with a source and without, stretched or not, masked, keyed) and each
// form of blend (constant alpha half and whole, alpha of each pixel alone and with a constant,
// clear pixels, empty bounds and the true ones), drawn over half of a page of 800 x 600 pixels:
// the saved 16-bit file, read back, shows each as the enhanced file shows it, and a blend the format
// cannot keep is named in what the save reports.
TEST(WmfPictures, EveryBitmapRecordAndBlendFormComesBackFromTheSixteenBitCopy)
{
    const QRect to(100, 100, 400, 300);
    const QRect none(0, 0, -1, -1);
    const auto red24 = Dib(16, 12, 24, [](int x, int y) { return qRgb(255, x * 16, y * 20); });
    // premultiplied red, clear at the left to opaque at the right
    const auto ramp32 = Dib(16, 12, 32, [](int x, int) { return qRgba(x * 17, 0, 0, x * 17); });
    // opaque green with a clear hole in the middle
    const auto holed32 = Dib(16, 12, 32, [](int x, int y) {
        return (x >= 4 && x < 12 && y >= 3 && y < 9) ? qRgba(0, 0, 0, 0) : qRgba(0, 200, 0, 255);
    });
    const auto keyed24 = Dib(16, 12, 24, [](int x, int y) { return (x + y) % 3 == 0 ? qRgb(255, 0, 255) : qRgb(200, 120, 0); });
    const auto mask1 = [] {
        TByteWriter d; // 16 x 12, one bit a pixel: set in the left half
        for (std::uint32_t v : {40u, 16u, 12u})
            d.U32(v);
        d.U16(1), d.U16(1);
        for (std::uint32_t v : {0u, 48u, 0u, 0u, 2u, 0u, 0x000000u, 0xFFFFFFu})
            d.U32(v);
        for (int row = 0; row < 12; ++row)
            d.U8(0xFF), d.U8(0), d.U8(0), d.U8(0);
        return d.bytes;
    }();
    const auto blend = [&](QRect bounds, int constant, bool perPixel, const std::vector<std::uint8_t>& dib) {
        return [=](Records& r, QRect at) {
            r.Words(emf::ALPHABLEND,
                    Join(Join(Records::Blit(bounds, at, std::uint32_t(constant) << 16 | (perPixel ? 1u : 0u) << 24),
                              Place(108, dib)),
                         {16, 12}),
                    dib);
        };
    };
    const PictureCase cases[] = {
        {"BITBLT from a source", [&](Records& r, QRect at) {
             r.Words(emf::BITBLT, Join(Records::Blit(at, QRect(at.topLeft(), QSize(16, 12)), SRCCOPY), Place(100, red24)), red24);
         }, false},
        {"BITBLT of the brush alone", [&](Records& r, QRect at) {
             r.Words(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x0080FF, 0});
             r.Words(emf::SELECTOBJECT, {2});
             r.Words(emf::BITBLT, Join(Records::Blit(at, at, PATCOPY), {0, 0, 0, 0}));
         }, false},
        {"STRETCHBLT", [&](Records& r, QRect at) {
             r.Words(emf::STRETCHBLT, Join(Join(Records::Blit(at, at, SRCCOPY), Place(108, red24)), {16, 12}), red24);
         }, false},
        {"STRETCHBLT inverting what lies behind", [&](Records& r, QRect at) {
             r.Words(emf::STRETCHBLT, Join(Join(Records::Blit(at, at, SRCINVERT), Place(108, red24)), {16, 12}), red24);
         }, false},
        {"MASKBLT", [&](Records& r, QRect at) {
             std::vector<std::uint8_t> both = red24;
             both.insert(both.end(), mask1.begin(), mask1.end());
             // the picture where the mask is set, what lies behind kept where it is clear
             r.Words(emf::MASKBLT,
                     Join(Join(Records::Blit(at, QRect(at.topLeft(), QSize(16, 12)), 0xAACC0020u), Place(128, red24)),
                          {0, 0, DIB_RGB_COLORS, 128 + std::int64_t(red24.size()), 48,
                           128 + std::int64_t(red24.size()) + 48, 48}),
                     both);
         }, false},
        {"SETDIBITSTODEVICE", [&](Records& r, QRect at) {
             r.Words(emf::SETDIBITSTODEVICE,
                     Join(Join({at.left(), at.top(), at.right(), at.bottom(), at.x(), at.y(), 0, 0, 16, 12}, Place(76, red24)),
                          {DIB_RGB_COLORS, 0, 12}),
                     red24);
         }, false},
        {"STRETCHDIBITS", [&](Records& r, QRect at) {
             r.Words(emf::STRETCHDIBITS,
                     Join(Join({at.left(), at.top(), at.right(), at.bottom(), at.x(), at.y(), 0, 0, 16, 12}, Place(80, red24)),
                          {DIB_RGB_COLORS, SRCCOPY, at.width(), at.height()}),
                     red24);
         }, false},
        {"ALPHABLEND at half strength, empty bounds", blend(none, 128, false, red24), true},
        {"ALPHABLEND at half strength, its bounds", blend(to.adjusted(0, 0, -1, -1), 128, false, red24), true},
        {"ALPHABLEND at full strength", blend(none, 255, false, red24), false},
        {"ALPHABLEND by each pixel's alpha", blend(none, 255, true, ramp32), true},
        {"ALPHABLEND by each pixel's alpha at half strength", blend(to.adjusted(0, 0, -1, -1), 128, true, ramp32), true},
        {"ALPHABLEND with clear and opaque pixels", blend(none, 255, true, holed32), false},
        {"TRANSPARENTBLT", [&](Records& r, QRect at) {
             r.Words(emf::TRANSPARENTBLT, Join(Join(Records::Blit(at, at, 0xFF00FF), Place(108, keyed24)), {16, 12}), keyed24);
         }, false},
    };
    const auto behind = [](Records& r) {
        r.Words(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, 0xFF0000, 0}); // blue
        r.Words(emf::SELECTOBJECT, {1});
        r.Words(emf::SELECTOBJECT, {std::int64_t(0x80000000u | NULL_PEN)});
        r.Words(emf::RECTANGLE, {60, 60, 301, 441});
    };
    const QImage page = [&] {
        Records r;
        behind(r);
        return PlayedEnhanced(r.Finish(2));
    }();
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        behind(r);
        c.record(r, to);
        const std::vector<std::uint8_t> bytes = r.Finish(3);
        HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
        ASSERT_NE(emf, nullptr);
        std::string lost;
        const std::vector<std::uint8_t> wmf = WinMetaFileBytes(emf, &lost);
        DeleteEnhMetaFile(emf);
        ASSERT_FALSE(wmf.empty());
        EXPECT_EQ(lost.find("1 see-through picture is written opaque") != std::string::npos, c.named) << lost;
        const QImage direct = PlayedEnhanced(bytes), saved = PlayedSixteenBit(wmf);
        const std::string file = std::string("wmf-pictures-") + c.name;
        direct.save(QString::fromStdString(quelmtest::PicturePath(file + "-direct.png")));
        saved.save(QString::fromStdString(quelmtest::PicturePath(file + "-saved.png")));
        if (FILE* f = std::fopen(quelmtest::PicturePath(file + ".wmf").c_str(), "wb")) {
            std::fwrite(wmf.data(), 1, wmf.size(), f);
            std::fclose(f);
        }
        // held pixel by pixel away from the edges of the picture, of its source's pixels (each 25
        // pixels of the page) and of the blue square (a unit of the copy may round either way):
        // a blend keeps the square's edge where it crosses one of its pixels
        int far = 0, worst = 0;
        QPoint at;
        for (int y = 32; y < 270; ++y)
            for (int x = 32; x < 370; ++x) {
                const int px = 2 * x, py = 2 * y; // on the page
                const bool nearEdge = std::abs(px - 100) < 4 || std::abs(px - 500) < 4 || std::abs(py - 100) < 4 ||
                                      std::abs(py - 400) < 4 || std::abs(px - 300) < 4 || std::abs(py - 440) < 4 ||
                                      (px > 100 && px < 500 && py > 100 && py < 400 &&
                                       ((px - 100) % 25 < 3 || (px - 100) % 25 > 22 || (py - 100) % 25 < 3 || (py - 100) % 25 > 22));
                if (nearEdge)
                    continue;
                const QRgb d = direct.pixel(x, y), s = saved.pixel(x, y);
                const int diff = std::max({std::abs(qRed(d) - qRed(s)), std::abs(qGreen(d) - qGreen(s)),
                                           std::abs(qBlue(d) - qBlue(s))});
                far += diff > 8;
                if (diff > worst)
                    worst = diff, at = QPoint(x, y);
            }
        EXPECT_EQ(far, 0) << "worst at " << at.x() << "," << at.y() << ": direct " << std::hex << direct.pixel(at)
                          << ", saved " << saved.pixel(at);
        // the picture shows (the page is not only what lies behind it)
        int drawn = 0;
        for (int y = 50; y < 200; ++y)
            for (int x = 50; x < 250; ++x)
                drawn += direct.pixel(x, y) != page.pixel(x, y);
        EXPECT_GT(drawn, 20);
    }
}

// Lines mixing Hebrew with brackets, digits and Latin, in a font of the default character set,
// saved as a 16-bit metafile: each line stays one text record (in the Hebrew set, which holds its
// ASCII too), so a reader lays out its directions as a whole, and the saved file read back shows
// the lines as the enhanced file does. (Split where the character set changed, the leading bracket
// stood in a record of its own and the rest of the line took another order: LibreOffice 7.4 drew
// the saved file so; it draws the file saved now as the enhanced one, looked at.)
TEST(WmfPictures, MixedRightToLeftLinesStayOneRecordEach)
{
    const std::u16string lines[] = {u"(\u05DE\u05D9\u05DD) 12.5 \u05DE\"\u05D2 / 3 \u05D9\u05DE\u05D9\u05DD",
                                    u"Probe 12: \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 2026 mg/l"};
    Records r;
    {
        TByteWriter font;
        for (std::int32_t v : {1, -20, 0, 0, 0, int(FW_NORMAL)})
            font.I32(v);
        for (int i = 0; i < 8; ++i)
            font.U8(i == 3 ? DEFAULT_CHARSET : 0);
        const std::u16string face = u"DejaVu Sans";
        for (size_t i = 0; i < 32; ++i)
            font.U16(i < face.size() ? face[i] : 0);
        r.Words(emf::EXTCREATEFONTINDIRECTW, {}, font.bytes);
    }
    r.Words(emf::SELECTOBJECT, {1});
    r.Words(emf::SETBKMODE, {TRANSPARENT});
    int y = 40;
    for (const std::u16string& line : lines) {
        TByteWriter chars;
        for (char16_t c : line)
            chars.U16(c);
        chars.Pad4();
        TByteWriter dx;
        for (size_t i = 0; i < line.size(); ++i)
            dx.I32(13);
        std::vector<std::uint8_t> tail = chars.bytes;
        tail.insert(tail.end(), dx.bytes.begin(), dx.bytes.end());
        r.Words(emf::EXTTEXTOUTW, {0, 0, -1, -1, 1, 0x3F800000, 0x3F800000, 40, y, std::int64_t(line.size()), 76, 0, 0, 0,
                                   -1, -1, 76 + std::int64_t(chars.Size())},
                tail);
        y += 60;
    }
    const std::vector<std::uint8_t> bytes = r.Finish(2);
    HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
    ASSERT_NE(emf, nullptr);
    std::string lost;
    const std::vector<std::uint8_t> wmf = WinMetaFileBytes(emf, &lost);
    DeleteEnhMetaFile(emf);
    EXPECT_EQ(lost, "");
    int texts = 0;
    for (size_t at = 18; at + 6 <= wmf.size();) {
        const std::uint32_t words = std::uint32_t(wmf[at]) | std::uint32_t(wmf[at + 1]) << 8 |
                                    std::uint32_t(wmf[at + 2]) << 16 | std::uint32_t(wmf[at + 3]) << 24;
        if (words < 3 || at + size_t(words) * 2 > wmf.size())
            break;
        texts += (wmf[at + 4] | wmf[at + 5] << 8) == wmf::EXTTEXTOUT;
        at += size_t(words) * 2;
    }
    EXPECT_EQ(texts, 2);
    // read back as the program reads a 16-bit file: turned into an enhanced picture of its size
    const METAFILEPICT size{MM_ANISOTROPIC, kPageW * 2540 / 96, kPageH * 2540 / 96, nullptr};
    HENHMETAFILE back = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), nullptr, &size);
    ASSERT_NE(back, nullptr);
    DeviceContext target(kShownW, kShownH);
    const RECT rect{0, 0, kShownW, kShownH};
    PlayEnhMetaFile(&target, back, &rect);
    DeleteEnhMetaFile(back);
    const QImage direct = PlayedEnhanced(bytes), saved = target.Image()->copy();
    direct.save(QString::fromStdString(quelmtest::PicturePath("wmf-mixed-lines-direct.png")));
    saved.save(QString::fromStdString(quelmtest::PicturePath("wmf-mixed-lines-saved.png")));
    if (FILE* f = std::fopen(quelmtest::PicturePath("wmf-mixed-lines.wmf").c_str(), "wb")) {
        std::fwrite(wmf.data(), 1, wmf.size(), f);
        std::fclose(f);
    }
    // dark pixels of one without a dark pixel of the other within a pixel
    const auto apart = [](const QImage& a, const QImage& b) {
        int all = 0, alone = 0;
        for (int yy = 1; yy < a.height() - 1; ++yy)
            for (int xx = 1; xx < a.width() - 1; ++xx) {
                if (qGray(a.pixel(xx, yy)) >= 128)
                    continue;
                ++all;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = qGray(b.pixel(xx + dx, yy + dy)) < 128;
                alone += !near;
            }
        return all ? double(alone) / all : 1.0;
    };
    EXPECT_LT(apart(direct, saved), 0.03);
    EXPECT_LT(apart(saved, direct), 0.03);
}
