// What metafile records mean when they draw: text in the code page of its font's character set
// and the characters a symbol face stands for, the shading that other programs write (gradient
// fills, blends by a per-pixel alpha, raster operations that mask and invert), and wide pens with
// a dash style. Each fixture is made here from records as such producers write them and compared
// by pixels with a picture reasoned out from what the records mean.
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"
#include "platform/win/tests/font_file_chosen.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

namespace {

// Character sets of the fonts below.
constexpr std::uint8_t kGreekSet = 161, kHebrewSet = 177, kArabicSet = 178, kCyrillicSet = 204;

// Records of an enhanced metafile, 100 x 100 logical units on a 100 x 100 pixel reference device.
class TDrawingEmf {
public:
    void Record(std::uint32_t type, const std::vector<std::uint32_t>& words)
    {
        TByteWriter w;
        for (std::uint32_t v : words)
            w.U32(v);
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
    // A logical font of the height (pixels, negative: of the characters), set and face.
    void Font(std::uint32_t slot, std::int32_t height, std::uint8_t charSet, const std::u16string& face)
    {
        TByteWriter w;
        w.U32(slot);
        w.I32(height);
        for (int i = 0; i < 3; ++i)
            w.U32(0); // width, escapement, orientation
        w.U32(FW_NORMAL);
        for (std::uint8_t b : {std::uint8_t(0), std::uint8_t(0), std::uint8_t(0), charSet, std::uint8_t(0),
                               std::uint8_t(0), std::uint8_t(0), std::uint8_t(0)})
            w.U8(b);
        for (size_t i = 0; i < 32; ++i)
            w.U16(i < face.size() ? face[i] : 0);
        Raw(emf::EXTCREATEFONTINDIRECTW, w.bytes);
    }
    // EXTTEXTOUTA (bytes) or EXTTEXTOUTW (characters) at (x, y).
    void Text(std::int32_t x, std::int32_t y, const std::string& bytes)
    {
        TextRecord(emf::EXTTEXTOUTA, x, y, bytes.size(), [&](TByteWriter& w) { w.Raw(bytes.data(), bytes.size()); });
    }
    // (with an advance for each character where `dx` is given)
    void TextW(std::int32_t x, std::int32_t y, const std::u16string& chars, const std::vector<std::int32_t>& dx = {})
    {
        TextRecord(emf::EXTTEXTOUTW, x, y, chars.size(), [&](TByteWriter& w) {
            for (char16_t c : chars)
                w.U16(c);
        }, dx);
    }
    std::vector<std::uint8_t> Finish(int handles)
    {
        Record(emf::EOF_, {0, 16, 20});
        TByteWriter out;
        const std::uint32_t total = 108 + std::uint32_t(body_.Size());
        for (std::uint32_t v : {1u, 108u, 0u, 0u, 99u, 99u, 0u, 0u, 9999u, 9999u, emf::SIGNATURE, 0x10000u, total,
                                std::uint32_t(records_ + 1), std::uint32_t(handles), 0u, 0u, 0u, 100u, 100u, 100u,
                                100u, 0u, 0u, 0u, 100000u, 100000u})
            out.U32(v);
        out.Raw(body_.bytes.data(), body_.Size());
        return out.bytes;
    }

private:
    void TextRecord(std::uint32_t type, std::int32_t x, std::int32_t y, size_t n,
                    const std::function<void(TByteWriter&)>& text, const std::vector<std::int32_t>& dx = {})
    {
        TByteWriter w;
        for (std::uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u}) // bounds, graphics mode
            w.U32(v);
        w.F32(1);
        w.F32(1);
        w.I32(x);
        w.I32(y);
        w.U32(std::uint32_t(n));
        w.U32(76); // the characters follow the fixed part
        for (std::uint32_t v : {0u, 0u, 0u, 0u, 0u}) // options, rectangle
            w.U32(v);
        TByteWriter chars;
        text(chars);
        chars.Pad4();
        w.U32(dx.empty() ? 0u : std::uint32_t(76 + chars.bytes.size())); // the advances follow the characters
        w.Raw(chars.bytes.data(), chars.bytes.size());
        for (std::int32_t d : dx)
            w.I32(d);
        Raw(type, w.bytes);
    }
    TByteWriter body_;
    int records_ = 0;
};

QImage PlayEmf(const std::vector<std::uint8_t>& bytes, int w = 100, int h = 100)
{
    HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
    EXPECT_NE(emf, nullptr);
    DeviceContext target(w, h);
    const RECT rect{0, 0, w, h};
    EXPECT_TRUE(PlayEnhMetaFile(&target, emf, &rect));
    DeleteEnhMetaFile(emf);
    return target.Image()->copy();
}

// Records of a 16-bit metafile in MM_TEXT units (one unit a pixel).
class TDrawingWmf {
public:
    void Record(std::uint16_t function, const std::vector<std::uint16_t>& words)
    {
        body_.U32(std::uint32_t(3 + words.size()));
        body_.U16(function);
        for (std::uint16_t v : words)
            body_.U16(v);
        ++records_;
    }
    void Font(std::int16_t height, std::uint8_t charSet, const std::string& face)
    {
        std::vector<std::uint16_t> w{std::uint16_t(height), 0, 0, 0, FW_NORMAL};
        std::vector<std::uint8_t> b{0, 0, 0, charSet, 0, 0, 0, 0};
        b.insert(b.end(), face.begin(), face.end());
        b.resize(b.size() + 2 - b.size() % 2, 0);
        for (size_t i = 0; i < b.size(); i += 2)
            w.push_back(std::uint16_t(b[i] | b[i + 1] << 8));
        Record(wmf::CREATEFONTINDIRECT, w);
    }
    // (with an advance for each byte where `dx` is given)
    void Text(std::int16_t x, std::int16_t y, const std::string& bytes, const std::vector<std::int16_t>& dx = {})
    {
        std::vector<std::uint16_t> w{std::uint16_t(y), std::uint16_t(x), std::uint16_t(bytes.size()), 0};
        for (size_t i = 0; i < bytes.size(); i += 2)
            w.push_back(std::uint16_t(std::uint8_t(bytes[i]) | (i + 1 < bytes.size() ? std::uint8_t(bytes[i + 1]) << 8 : 0)));
        for (std::int16_t d : dx)
            w.push_back(std::uint16_t(d));
        Record(wmf::EXTTEXTOUT, w);
    }
    std::vector<std::uint8_t> Finish(int objects)
    {
        Record(wmf::EOF_, {});
        TByteWriter out;
        for (std::uint16_t v : {1, 9, 0x300})
            out.U16(v);
        out.U32(std::uint32_t(9 + body_.Size() / 2));
        out.U16(std::uint16_t(objects));
        out.U32(64);
        out.U16(0);
        out.Raw(body_.bytes.data(), body_.Size());
        return out.bytes;
    }

private:
    TByteWriter body_;
    int records_ = 0;
};

QImage PlayWmf(const std::vector<std::uint8_t>& bytes, int w = 100, int h = 100)
{
    std::string error;
    HMETAFILE mf = MetaFileFromBytes(bytes.data(), bytes.size(), &error);
    EXPECT_NE(mf, nullptr) << error;
    DeviceContext target(w, h);
    EXPECT_TRUE(PlayMetaFile(&target, mf));
    DeleteMetaFile(mf);
    return target.Image()->copy();
}

// Pixels darker than mid-grey.
int Ink(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

void Save(const QImage& image, const std::string& name)
{
    image.save(QString::fromStdString(quelmtest::PicturePath(name)));
}

} // namespace

// ANSI text records are read in the code page of the selected font's character set: Hebrew,
// Greek and Cyrillic bytes draw the letters they stand for there (the same pixels as the wide
// record of those letters), not the Western letters of the same bytes; a Western font keeps its
// letters. In both metafile kinds.
TEST(MetafileText, AnsiBytesDrawTheLettersOfTheirFontsCharacterSet)
{
    struct Case {
        const char* name;
        std::uint8_t charSet;
        std::string bytes;   // the record's bytes, in the set's code page
        std::u16string text; // what they stand for
    };
    const std::vector<Case> cases{
        {"Hebrew", kHebrewSet, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},
        {"Greek", kGreekSet, "\xE1\xE2\xE3 \xD9", u"\u03B1\u03B2\u03B3 \u03A9"},
        {"Cyrillic", kCyrillicSet, "\xCC\xEE\xF1\xEA\xE2\xE0", u"\u041C\u043E\u0441\u043A\u0432\u0430"},
        {"Western", ANSI_CHARSET, "K\xF6ln \xB5g/l \xB0" "C", u"K\u00F6ln \u00B5g/l \u00B0C"},
    };
    for (const Case& c : cases) {
        const auto emf = [&](bool wide, std::uint8_t set) {
            TDrawingEmf b;
            b.Font(1, -20, set, u"DejaVu Sans");
            b.Record(emf::SELECTOBJECT, {1});
            b.Record(emf::SETBKMODE, {TRANSPARENT});
            if (wide)
                b.TextW(4, 30, c.text);
            else
                b.Text(4, 30, c.bytes);
            return PlayEmf(b.Finish(2), 160, 100);
        };
        const QImage drawn = emf(false, c.charSet);
        Save(drawn, std::string("ansi-text-") + c.name + ".png");
        EXPECT_GT(Ink(drawn), 40) << c.name;
        EXPECT_EQ(drawn, emf(true, c.charSet)) << c.name << ": the letters of the set";
        if (c.charSet != ANSI_CHARSET)
            EXPECT_NE(drawn, emf(false, ANSI_CHARSET)) << c.name << ": not the Western letters of the bytes";

        const auto wmf = [&](std::uint8_t set) {
            TDrawingWmf b;
            b.Font(-20, set, "DejaVu Sans");
            b.Record(wmf::SELECTOBJECT, {0});
            b.Record(wmf::SETBKMODE, {TRANSPARENT});
            b.Text(4, 30, c.bytes);
            return PlayWmf(b.Finish(1), 160, 100);
        };
        const QImage drawn16 = wmf(c.charSet);
        DeviceContext reference(160, 100);
        HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, c.charSet, 0, 0, 0, 0, "DejaVu Sans");
        SelectObject(&reference, font);
        SetBkMode(&reference, TRANSPARENT);
        ExtTextOutW(&reference, 4, 30, 0, nullptr, c.text.data(), UINT(c.text.size()), nullptr);
        SelectObject(&reference, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
        EXPECT_EQ(drawn16, *reference.Image()) << c.name << " in a 16-bit metafile";
    }
}

// A double-byte set: two bytes make one character, which takes the advances of both bytes.
TEST(MetafileText, DoubleByteCharactersTakeTheAdvancesOfTheirBytes)
{
    LOGFONT font{};
    font.lfCharSet = 128; // Japanese
    const std::uint8_t bytes[] = {0x82, 0xA0, 'A', 0x82, 0xA2}; // hiragana a, A, hiragana i
    std::vector<int> dx{10, 6, 7, 9, 5};
    EXPECT_EQ(MetafileTextChars(font, bytes, 5, false, &dx), std::u16string(u"\u3042A\u3044"));
    EXPECT_EQ(dx, (std::vector<int>{16, 7, 14}));
}

// A font of the symbol set with the common symbol face stands for Greek letters and signs:
// its codes draw those characters, in ANSI and wide records, and in the private-use form, with
// glyphs for them whatever font is installed under the face's name.
TEST(MetafileText, SymbolFaceCodesDrawTheCharactersTheirGlyphsShow)
{
    LOGFONT symbol{};
    symbol.lfCharSet = SYMBOL_CHARSET;
    std::strcpy(symbol.lfFaceName, "Symbol");
    const std::uint8_t ansi[] = {'a', 'b', 'W', 0xB0, 0xA5, 0xD6, '1'};
    EXPECT_EQ(MetafileTextChars(symbol, ansi, 7, false, nullptr), std::u16string(u"\u03B1\u03B2\u03A9\u00B0\u221E\u221A1"));
    const std::uint8_t privateUse[] = {0x70, 0xF0, 0xB1, 0xF0}; // U+F070 U+F0B1
    EXPECT_EQ(MetafileTextChars(symbol, privateUse, 2, true, nullptr), std::u16string(u"\u03C0\u00B1"));
    // another face of the symbol set keeps its glyph codes
    LOGFONT other = symbol;
    std::strcpy(other.lfFaceName, "Wingdings");
    EXPECT_EQ(MetafileTextChars(other, ansi, 2, false, nullptr), std::u16string(u"ab"));

    const auto draw = [](std::uint8_t set, const std::u16string& face, const std::u16string& text) {
        TDrawingEmf b;
        b.Font(1, -24, set, face);
        b.Record(emf::SELECTOBJECT, {1});
        b.Record(emf::SETBKMODE, {TRANSPARENT});
        b.TextW(4, 30, text);
        return PlayEmf(b.Finish(2), 160, 100);
    };
    const QImage drawn = draw(SYMBOL_CHARSET, u"Symbol", u"abgpW");
    Save(drawn, "symbol-face-text.png");
    EXPECT_GT(Ink(drawn), 60) << "the characters have glyphs";
    EXPECT_EQ(drawn, draw(SYMBOL_CHARSET, u"Symbol", u"\u03B1\u03B2\u03B3\u03C0\u03A9"));
    EXPECT_NE(drawn, draw(ANSI_CHARSET, u"DejaVu Sans", u"abgpW")) << "not the Latin letters of the codes";
}

namespace {

// A DIB: a 40-byte header, the colour table, then the rows bottom-up (32 bits: B, G, R, A).
std::vector<std::uint8_t> Dib32(int w, int h, const std::function<QRgb(int x, int y)>& pixel)
{
    TByteWriter b;
    for (std::uint32_t v : {40u, std::uint32_t(w), std::uint32_t(h)})
        b.U32(v);
    b.U16(1);
    b.U16(32);
    for (int i = 0; i < 6; ++i)
        b.U32(0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = pixel(x, y);
            for (int v : {qBlue(p), qGreen(p), qRed(p), qAlpha(p)})
                b.U8(std::uint8_t(v));
        }
    return b.bytes;
}

// A one-bit DIB with black (0) and white (1): `white(x, y)` tells the bits.
std::vector<std::uint8_t> Dib1(int w, int h, const std::function<bool(int x, int y)>& white)
{
    TByteWriter b;
    for (std::uint32_t v : {40u, std::uint32_t(w), std::uint32_t(h)})
        b.U32(v);
    b.U16(1);
    b.U16(1);
    for (int i = 0; i < 6; ++i)
        b.U32(0);
    b.U32(0x000000);
    b.U32(0xFFFFFF);
    const int stride = (w + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < w; ++x)
            if (white(x, y))
                row[size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        b.Raw(row.data(), row.size());
    }
    return b.bytes;
}

size_t DibHeaderSize(const std::vector<std::uint8_t>& dib)
{
    const int bits = dib[14];
    return 40 + (bits <= 8 ? (size_t(1) << bits) * 4 : 0);
}

// EMR_STRETCHDIBITS of the whole DIB onto the rectangle, with the raster operation.
void StretchDib(TDrawingEmf& b, int x, int y, int w, int h, const std::vector<std::uint8_t>& dib, std::uint32_t rop)
{
    const std::int32_t dw = std::int32_t(dib[4] | dib[5] << 8), dh = std::int32_t(dib[8] | dib[9] << 8);
    const size_t header = DibHeaderSize(dib);
    TByteWriter w8;
    for (std::int32_t v : {0, 0, -1, -1, x, y, 0, 0, dw, dh})
        w8.I32(v);
    for (std::uint32_t v : {80u, std::uint32_t(header), std::uint32_t(80 + header), std::uint32_t(dib.size() - header),
                            std::uint32_t(DIB_RGB_COLORS), rop})
        w8.U32(v);
    w8.I32(w);
    w8.I32(h);
    w8.Raw(dib.data(), dib.size());
    b.Raw(emf::STRETCHDIBITS, w8.bytes);
}

// EMR_BITBLT without a source: the brush and the destination under the raster operation.
void PatternBlt(TDrawingEmf& b, int x, int y, int w, int h, std::uint32_t rop)
{
    b.Record(emf::BITBLT, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF, std::uint32_t(x), std::uint32_t(y), std::uint32_t(w),
                           std::uint32_t(h), rop, 0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 0, 0, 0, 0, 0, 0});
}

// The checker of two-pixel squares that a mask step uses for half the area.
bool Checker(int x, int y) { return ((x / 2) + (y / 2)) % 2 == 0; }

// The background the shading goes over: white with a red bar down the middle.
void Background(TDrawingEmf& b, std::uint32_t slot)
{
    b.Record(emf::CREATEBRUSHINDIRECT, {slot, BS_SOLID, RGB(220, 0, 0), 0});
    b.Record(emf::SELECTOBJECT, {slot});
    b.Record(emf::SELECTOBJECT, {0x80000000u | NULL_PEN});
    b.Record(emf::RECTANGLE, {40, 0, 61, 101}); // a null pen: the fill ends one short
}
QRgb BackgroundAt(int x, int) { return x >= 40 && x < 60 ? qRgb(220, 0, 0) : qRgb(255, 255, 255); }

// Compares the pixels for which `reference` gives a colour (the others are near edges).
void ExpectPixels(const QImage& drawn, const std::function<std::optional<QRgb>(int x, int y)>& reference,
                  const char* what, int tolerance = 3)
{
    int wrong = 0, compared = 0;
    std::string first;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const std::optional<QRgb> want = reference(x, y);
            if (!want)
                continue;
            ++compared;
            const QRgb got = drawn.pixel(x, y);
            if (std::abs(qRed(got) - qRed(*want)) > tolerance || std::abs(qGreen(got) - qGreen(*want)) > tolerance ||
                std::abs(qBlue(got) - qBlue(*want)) > tolerance) {
                if (wrong++ == 0)
                    first = "at " + std::to_string(x) + "," + std::to_string(y) + " got " +
                            QColor(got).name().toStdString() + " want " + QColor(*want).name().toStdString();
            }
        }
    EXPECT_GT(compared, 100) << what;
    EXPECT_EQ(wrong, 0) << what << ": " << wrong << " of " << compared << " pixels differ, first " << first;
}

// The reference of a disc of `colour` and `radius` at the picture's centre over the
// background; pixels within `edge` of its rim are not compared.
std::function<std::optional<QRgb>(int, int)> DiscOverBackground(QRgb colour, double radius, double edge)
{
    return [=](int x, int y) -> std::optional<QRgb> {
        const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
        if (std::abs(d - radius) < edge)
            return std::nullopt;
        return d < radius ? colour : BackgroundAt(x, y);
    };
}

// Fixed fields of a blit record with a source (EMR_STRETCHBLT, EMR_ALPHABLEND, EMR_MASKBLT):
// bounds, destination, operation, source origin and transform, colour, the source bitmap's place
// (`at`: the offset of its header in the record), then its extent.
void BlitFields(TByteWriter& w, int x, int y, int width, int height, std::uint32_t rop,
                const std::vector<std::uint8_t>& dib, std::uint32_t at)
{
    for (std::int32_t v : {0, 0, -1, -1, x, y, width, height})
        w.I32(v);
    w.U32(rop);
    w.I32(0);
    w.I32(0);
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        w.F32(f);
    const std::uint32_t header = std::uint32_t(DibHeaderSize(dib));
    for (std::uint32_t v : {0u, std::uint32_t(DIB_RGB_COLORS), at, header, at + header, std::uint32_t(dib.size()) - header})
        w.U32(v);
}

} // namespace

// Transparency as a producer without alpha writes it: the square is inverted with the colour
// (a pattern blit that XORs the brush), the shape is ANDed with a checker pattern brush (a mask
// pen), and the square is inverted again. Outside the shape the two inversions cancel; inside,
// the checker's black squares show the colour and its white ones the picture beneath: the
// colour at half cover over the background, never a black slab.
TEST(MetafileShading, XorMaskXorDrawsTheColourAtHalfCoverInsideTheShapeOnly)
{
    TDrawingEmf b;
    Background(b, 1);
    const QColor colour(40, 90, 200);
    b.Record(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, RGB(colour.red(), colour.green(), colour.blue()), 0});
    b.Record(emf::SELECTOBJECT, {2});
    PatternBlt(b, 20, 20, 60, 60, PATINVERT);
    const std::vector<std::uint8_t> checker = Dib1(8, 8, [](int x, int y) { return !Checker(x, y); });
    {
        TByteWriter w;
        for (std::uint32_t v : {3u, std::uint32_t(DIB_RGB_COLORS), 32u, std::uint32_t(DibHeaderSize(checker)),
                                std::uint32_t(32 + DibHeaderSize(checker)),
                                std::uint32_t(checker.size() - DibHeaderSize(checker))})
            w.U32(v);
        w.Raw(checker.data(), checker.size());
        b.Raw(emf::CREATEDIBPATTERNBRUSHPT, w.bytes);
    }
    b.Record(emf::SELECTOBJECT, {3});
    b.Record(emf::SETROP2, {R2_MASKPEN});
    b.Record(emf::ELLIPSE, {20, 20, 80, 80});
    b.Record(emf::SETROP2, {R2_COPYPEN});
    b.Record(emf::SELECTOBJECT, {2});
    PatternBlt(b, 20, 20, 60, 60, PATINVERT);
    const QImage drawn = PlayEmf(b.Finish(4));
    Save(drawn, "shading-xor-mask-xor.png");
    ExpectPixels(
        drawn,
        [&](int x, int y) -> std::optional<QRgb> {
            const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
            if (std::abs(d - 30) < 2)
                return std::nullopt; // the ellipse's edge
            if (d < 30 && Checker(x, y))
                return colour.rgb();
            return BackgroundAt(x, y);
        },
        "XOR, mask, XOR");
}

// A picture with see-through parts as a producer without alpha writes it: the inverted mask
// ORed in (white where the picture stands), then the picture, white where it is see-through,
// ANDed over it. The picture shows inside its shape and the background everywhere else.
TEST(MetafileShading, MaskOrThenPictureAndShowsThePictureOnlyInItsShape)
{
    const auto inside = [](int x, int y) { return std::hypot(x - 9.5, y - 9.5) < 8; };
    const QRgb green = qRgb(30, 160, 60);
    TDrawingEmf b;
    Background(b, 1);
    StretchDib(b, 30, 30, 40, 40, Dib1(20, 20, inside), SRCPAINT);
    StretchDib(b, 30, 30, 40, 40,
               Dib32(20, 20, [&](int x, int y) { return inside(x, y) ? green : qRgb(255, 255, 255); }), SRCAND);
    const QImage drawn = PlayEmf(b.Finish(2));
    Save(drawn, "shading-mask-blits.png");
    ExpectPixels(drawn, DiscOverBackground(green, 16, 3), "mask blits");
}

// The same pair with a mask of grey levels (a transparency gradient: full cover at the left, none
// at the right) blends the picture by the mask's grey, over the white and the red bar alike,
// where the raster operations drew the picture's colour solid across the whole box.
TEST(MetafileShading, GreyMaskOrThenPictureAndBlendsByTheMasksGrey)
{
    const QRgb blue = qRgb(40, 90, 200);
    const auto cover = [](int x) { return 255 - x * 255 / 79; };
    TDrawingEmf b;
    Background(b, 1);
    StretchDib(b, 10, 30, 80, 40, Dib32(80, 1, [&](int x, int) { return qRgb(cover(x), cover(x), cover(x)); }), SRCPAINT);
    StretchDib(b, 10, 30, 80, 40, Dib32(80, 1, [&](int, int) { return blue; }), SRCAND);
    const QImage drawn = PlayEmf(b.Finish(2));
    Save(drawn, "shading-grey-mask-blits.png");
    ExpectPixels(
        drawn,
        [&](int x, int y) -> std::optional<QRgb> {
            if (x < 10 || x >= 90 || y < 30 || y >= 70)
                return BackgroundAt(x, y);
            if (x == 39 || x == 40 || x == 59 || x == 60)
                return std::nullopt; // the bar's edges
            const int a = cover(x - 10);
            const QRgb under = BackgroundAt(x, y);
            const auto mix = [&](int c, int d) { return (c * a + d * (255 - a)) / 255; };
            return qRgb(mix(qRed(blue), qRed(under)), mix(qGreen(blue), qGreen(under)), mix(qBlue(blue), qBlue(under)));
        },
        "grey mask blits", 4);
}

// A shadow as a per-pixel alpha blend: black whose alpha rises from 0 to 255 across the
// source, premultiplied, blended over the background: each pixel darkens by its alpha.
TEST(MetafileShading, AlphaBlendWithPerPixelAlphaDarkensByEachPixelsAlpha)
{
    const int sw = 64;
    const std::vector<std::uint8_t> dib = Dib32(sw, 1, [&](int x, int) { return qRgba(0, 0, 0, x * 255 / (sw - 1)); });
    TDrawingEmf b;
    Background(b, 1);
    TByteWriter w;
    BlitFields(w, 18, 20, 64, 40, std::uint32_t(AC_SRC_OVER) | 255u << 16 | std::uint32_t(AC_SRC_ALPHA) << 24, dib, 108);
    w.I32(sw);
    w.I32(1);
    w.Raw(dib.data(), dib.size());
    b.Raw(emf::ALPHABLEND, w.bytes);
    const QImage drawn = PlayEmf(b.Finish(2));
    Save(drawn, "shading-alpha-blend.png");
    ExpectPixels(
        drawn,
        [&](int x, int y) -> std::optional<QRgb> {
            if (y < 20 || y >= 60 || x < 18 || x >= 82)
                return BackgroundAt(x, y);
            const int a = (x - 18) * 255 / (sw - 1);
            const QRgb under = BackgroundAt(x, y);
            const auto mix = [&](int c) { return c * (255 - a) / 255; };
            return qRgb(mix(qRed(under)), mix(qGreen(under)), mix(qBlue(under)));
        },
        "alpha blend", 4);
}

// Gradient fills: a rectangle runs from one colour to the other across it, a triangle takes at
// each pixel the mix of its corners' colours by the pixel's place between them.
TEST(MetafileShading, GradientFillsMixTheirCornersColours)
{
    TDrawingEmf b;
    const auto vertex = [](std::vector<std::uint32_t>& w, int x, int y, QRgb c) {
        w.push_back(std::uint32_t(x));
        w.push_back(std::uint32_t(y));
        w.push_back(std::uint32_t(qRed(c) << 8) | std::uint32_t(qGreen(c) << 8) << 16);
        w.push_back(std::uint32_t(qBlue(c) << 8));
    };
    {
        std::vector<std::uint32_t> w{0, 0, 99, 99, 2, 1, GRADIENT_FILL_RECT_H};
        vertex(w, 10, 5, qRgb(255, 255, 255));
        vertex(w, 90, 25, qRgb(0, 60, 200));
        w.push_back(0);
        w.push_back(1);
        b.Record(emf::GRADIENTFILL, w);
    }
    {
        std::vector<std::uint32_t> w{0, 0, 99, 99, 3, 1, GRADIENT_FILL_TRIANGLE};
        vertex(w, 10, 35, qRgb(255, 0, 0));
        vertex(w, 90, 35, qRgb(0, 255, 0));
        vertex(w, 10, 95, qRgb(0, 0, 255));
        for (std::uint32_t i : {0u, 1u, 2u})
            w.push_back(i);
        b.Record(emf::GRADIENTFILL, w);
    }
    const QImage drawn = PlayEmf(b.Finish(1));
    Save(drawn, "shading-gradients.png");
    ExpectPixels(
        drawn,
        [](int x, int y) -> std::optional<QRgb> {
            if (y >= 5 && y < 25 && x >= 10 && x < 90) {
                const double f = (x - 10) / 79.0;
                return qRgb(int(255 - 255 * f), int(255 - 195 * f), int(255 - 55 * f));
            }
            // barycentric weights of the pixel centre in the triangle
            const double px = x + 0.5, py = y + 0.5;
            const double wg = (px - 10) / 80, wb = (py - 35) / 60, wr = 1 - wg - wb;
            if (wr > 0.03 && wg > 0.03 && wb > 0.03)
                return qRgb(int(std::lround(255 * wr)), int(std::lround(255 * wg)), int(std::lround(255 * wb)));
            return std::nullopt;
        },
        "gradients", 8);
}

// A wide geometric pen with a built-in style draws dashes and gaps of whole pen widths (dash
// three, dot and gap one) with its caps: flat ends stop at the dash, round ones reach half a
// width beyond it; at twice the size every length doubles.
TEST(MetafileShading, WideGeometricPensDrawTheirBuiltInDashStyle)
{
    const auto runs = [](const QImage& img, int y) {
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(img.pixel(x, y)) >= 128)
                continue;
            if (!out.empty() && out.back().first + out.back().second == x)
                ++out.back().second;
            else
                out.push_back({x, 1});
        }
        return out;
    };
    TDrawingEmf b;
    b.Record(emf::EXTCREATEPEN, {1, 0, 0, 0, 0, PS_GEOMETRIC | PS_DASHDOT | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, BS_SOLID,
                                 RGB(0, 0, 0), 0, 0});
    b.Record(emf::SELECTOBJECT, {1});
    b.Record(emf::POLYLINE16, {0, 0, 99, 99, 2, 10 | (30u << 16), 90 | (30u << 16)});
    b.Record(emf::EXTCREATEPEN, {2, 0, 0, 0, 0, PS_GEOMETRIC | PS_DOT | PS_ENDCAP_ROUND, 4, BS_SOLID, RGB(0, 0, 0), 0, 0});
    b.Record(emf::SELECTOBJECT, {2});
    b.Record(emf::POLYLINE16, {0, 0, 99, 99, 2, 10 | (70u << 16), 90 | (70u << 16)});
    const std::vector<std::uint8_t> bytes = b.Finish(3);
    for (const int size : {100, 200}) {
        const QImage drawn = PlayEmf(bytes, size, size);
        Save(drawn, "wide-dash-dot-pen-" + std::to_string(size) + ".png");
        const int k = size / 100;
        // dash 12, gap 4, dot 4, gap 4, ... from x = 10 to 90 (the last dash cut at the end)
        std::vector<std::pair<int, int>> want;
        for (int at = 10; at < 90; at += 24) {
            want.push_back({at * k, std::min(12, 90 - at) * k});
            if (at + 16 < 90)
                want.push_back({(at + 16) * k, 4 * k});
        }
        const auto flat = runs(drawn, 30 * k);
        ASSERT_EQ(flat.size(), want.size()) << size;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(flat[i].first, want[i].first, 1) << size << " dash " << i;
            EXPECT_NEAR(flat[i].second, want[i].second, 1) << size << " dash " << i;
        }
        // the pen is four (eight) pixels wide across the line
        int thick = 0;
        for (int y = 20 * k; y < 40 * k; ++y)
            thick += qGray(drawn.pixel(12 * k, y)) < 128;
        EXPECT_NEAR(thick, 4 * k, 1) << size;
        // round caps: dots one width long and one apart, each grown by half a width at both
        // ends, so that they nearly touch; off the centre line the round ends are shorter
        const auto round = runs(drawn, 70 * k);
        ASSERT_EQ(round.size(), 10u) << size;
        for (size_t i = 0; i < round.size(); ++i) {
            EXPECT_NEAR(round[i].first + round[i].second / 2.0, (12 + 8 * int(i)) * k, 1.5) << size << " dot " << i;
            EXPECT_GE(round[i].second, 7 * k - 1) << size << " dot " << i;
        }
        const int middle = round[4].first + round[4].second / 2;
        int top = 70 * k;
        while (top > 0 && qGray(drawn.pixel(middle, top - 1)) < 128)
            --top;
        const auto edge = runs(drawn, top);
        ASSERT_EQ(edge.size(), 10u) << size;
        if (k > 1) // four pixels are too few to show the roundness
            EXPECT_LT(edge[4].second, round[4].second) << size << ": the ends are round";
    }
}

namespace {

void WmfWords(std::vector<std::uint16_t>& w, std::uint32_t v)
{
    w.push_back(std::uint16_t(v));
    w.push_back(std::uint16_t(v >> 16));
}

void WmfBytes(std::vector<std::uint16_t>& w, const std::vector<std::uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); i += 2)
        w.push_back(std::uint16_t(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0)));
}

// The background of the shading in a 16-bit metafile: white with a red bar (x 40..59).
void WmfBackground(TDrawingWmf& b)
{
    b.Record(wmf::CREATEBRUSHINDIRECT, {BS_SOLID, 220, 0, 0}); // object 0
    b.Record(wmf::SELECTOBJECT, {0});
    b.Record(wmf::CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0}); // object 1
    b.Record(wmf::SELECTOBJECT, {1});
    b.Record(wmf::RECTANGLE, {121, 61, 0, 40});
}

} // namespace

// The same shading in a 16-bit metafile: pattern blits that invert with the brush around an
// ellipse ANDed with a checker pattern brush (XOR, mask, XOR), and a picture with see-through
// parts as an ORed mask and an ANDed picture.
TEST(MetafileShading, SixteenBitPicturesShadeAsTheEnhancedOnes)
{
    const QColor colour(40, 90, 200);
    TDrawingWmf b;
    WmfBackground(b);
    b.Record(wmf::CREATEBRUSHINDIRECT, {BS_SOLID, std::uint16_t(colour.red() | colour.green() << 8),
                                        std::uint16_t(colour.blue()), 0}); // object 2
    b.Record(wmf::SELECTOBJECT, {2});
    std::vector<std::uint16_t> patBlt;
    WmfWords(patBlt, PATINVERT);
    for (std::uint16_t v : {60, 60, 20, 20}) // height, width, y, x
        patBlt.push_back(v);
    b.Record(wmf::PATBLT, patBlt);
    std::vector<std::uint16_t> pattern{5 /* a DIB pattern */, std::uint16_t(DIB_RGB_COLORS)};
    WmfBytes(pattern, Dib1(8, 8, [](int x, int y) { return !Checker(x, y); }));
    b.Record(wmf::DIBCREATEPATTERNBRUSH, pattern); // object 3
    b.Record(wmf::SELECTOBJECT, {3});
    b.Record(wmf::SETROP2, {R2_MASKPEN, 0});
    b.Record(wmf::ELLIPSE, {80, 80, 20, 20});
    b.Record(wmf::SETROP2, {R2_COPYPEN, 0});
    b.Record(wmf::SELECTOBJECT, {2});
    b.Record(wmf::PATBLT, patBlt);
    // the picture with see-through parts, lower down
    const auto inside = [](int x, int y) { return std::hypot(x - 9.5, y - 9.5) < 8; };
    const QRgb green = qRgb(30, 160, 60);
    const auto stretch = [&](const std::vector<std::uint8_t>& dib, std::uint32_t rop) {
        std::vector<std::uint16_t> w;
        WmfWords(w, rop);
        for (int v : {int(DIB_RGB_COLORS), 20, 20, 0, 0, 20, 20, 80, 40})
            w.push_back(std::uint16_t(v)); // usage, source h w y x, destination h w y x
        WmfBytes(w, dib);
        b.Record(wmf::STRETCHDIB, w);
    };
    stretch(Dib1(20, 20, inside), SRCPAINT);
    stretch(Dib32(20, 20, [&](int x, int y) { return inside(x, y) ? green : qRgb(255, 255, 255); }), SRCAND);
    const QImage drawn = PlayWmf(b.Finish(4), 100, 110);
    Save(drawn, "shading-16-bit.png");
    ExpectPixels(
        drawn,
        [&](int x, int y) -> std::optional<QRgb> {
            const double e = std::hypot(x + 0.5 - 50, y + 0.5 - 50), p = std::hypot(x + 0.5 - 50, y + 0.5 - 90);
            if (std::abs(e - 30) < 2 || std::abs(p - 8) < 2)
                return std::nullopt;
            if (e < 30)
                return Checker(x, y) ? colour.rgb() : BackgroundAt(x, y);
            return p < 8 ? green : BackgroundAt(x, y);
        },
        "16-bit shading");
}

// A tessellation: a rectangle filled with a pattern brush of an old device bitmap repeats the
// tile from the device's origin, in colour and (in the text and background colours) monochrome.
TEST(MetafileShading, PatternBrushesOfDeviceBitmapsRepeatTheirTile)
{
    const auto tile = [](int x, int y) { return x < 4 ? (y < 4 ? qRgb(200, 40, 40) : qRgb(40, 40, 200)) : qRgb(250, 220, 60); };
    TDrawingWmf b;
    std::vector<std::uint16_t> colourTile{0, 8, 8, 24, std::uint16_t(1 | 24 << 8), 0, 0};
    for (int i = 0; i < 9; ++i)
        colourTile.push_back(0); // reserved
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int v : {qBlue(tile(x, y)), qGreen(tile(x, y)), qRed(tile(x, y))})
                rows.push_back(std::uint8_t(v));
    WmfBytes(colourTile, rows);
    b.Record(wmf::CREATEPATTERNBRUSH, colourTile); // object 0
    b.Record(wmf::SELECTOBJECT, {0});
    b.Record(wmf::CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0}); // object 1
    b.Record(wmf::SELECTOBJECT, {1});
    b.Record(wmf::RECTANGLE, {41, 91, 0, 0});
    b.Record(wmf::SETTEXTCOLOR, {0x6400, 0});   // RGB(0, 100, 0)
    b.Record(wmf::SETBKCOLOR, {0xFFFF, 0x00C8}); // RGB(255, 255, 200)
    std::vector<std::uint16_t> monoTile{0, 8, 8, 2, std::uint16_t(1 | 1 << 8), 0, 0};
    for (int i = 0; i < 9; ++i)
        monoTile.push_back(0);
    std::vector<std::uint8_t> monoRows;
    for (int y = 0; y < 8; ++y) {
        monoRows.push_back(std::uint8_t(y % 2 ? 0x0F : 0xF0));
        monoRows.push_back(0);
    }
    WmfBytes(monoTile, monoRows);
    b.Record(wmf::CREATEPATTERNBRUSH, monoTile); // object 2
    b.Record(wmf::SELECTOBJECT, {2});
    b.Record(wmf::RECTANGLE, {101, 91, 60, 0});
    const QImage drawn = PlayWmf(b.Finish(3));
    Save(drawn, "shading-tessellation.png");
    ExpectPixels(
        drawn,
        [&](int x, int y) -> std::optional<QRgb> {
            if (x < 90 && y < 40)
                return tile(x % 8, y % 8);
            if (x < 90 && y >= 60) {
                const bool one = (y % 2) ? (x % 8) >= 4 : (x % 8) < 4;
                return one ? qRgb(255, 255, 200) : qRgb(0, 100, 0);
            }
            return std::nullopt;
        },
        "tessellation");
}

// A 32-bit picture whose fourth bytes are all zero (no alpha meant) copies its colours.
TEST(MetafileShading, ThirtyTwoBitPicturesWithoutAlphaCopyTheirColours)
{
    const QRgb light = qRgb(230, 240, 250);
    for (const std::uint32_t rop : {SRCCOPY, SRCAND}) {
        TDrawingEmf b;
        Background(b, 1);
        StretchDib(b, 20, 20, 60, 60, Dib32(4, 4, [&](int, int) { return light & 0x00FFFFFF; }), rop);
        const QImage drawn = PlayEmf(b.Finish(2));
        ExpectPixels(
            drawn,
            [&](int x, int y) -> std::optional<QRgb> {
                const bool in = x >= 20 && x < 80 && y >= 20 && y < 80;
                if (!in)
                    return BackgroundAt(x, y);
                const QRgb under = BackgroundAt(x, y);
                return rop == SRCCOPY ? light
                                      : qRgb(qRed(light) & qRed(under), qGreen(light) & qGreen(under),
                                             qBlue(light) & qBlue(under));
            },
            rop == SRCCOPY ? "copy" : "and");
    }
}

// A brush put through a monochrome mask by a ternary raster operation: where the mask is black
// the brush's colour (P ^ (S & (D ^ P))), where it is white the picture beneath stays.
TEST(MetafileShading, BrushThroughAMonochromeMaskByATernaryOperation)
{
    const QRgb blue = qRgb(40, 90, 200);
    const auto hole = [](int x, int y) { return std::hypot(x - 9.5, y - 9.5) >= 8; }; // white outside the disc
    const std::vector<std::uint8_t> dib = Dib1(20, 20, hole);
    TDrawingEmf b;
    Background(b, 1);
    b.Record(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, RGB(40, 90, 200), 0});
    b.Record(emf::SELECTOBJECT, {2});
    TByteWriter w;
    BlitFields(w, 30, 30, 40, 40, 0x00B8074A, dib, 108);
    w.I32(20);
    w.I32(20);
    w.Raw(dib.data(), dib.size());
    b.Raw(emf::STRETCHBLT, w.bytes);
    const QImage drawn = PlayEmf(b.Finish(3));
    Save(drawn, "shading-ternary-mask.png");
    ExpectPixels(drawn, DiscOverBackground(blue, 16, 3), "brush through a mask");
}

// A masked blit applies both operations of its ROP4: the foreground one where the mask is set,
// the background one where it is clear. The source is a grey disc on black, the mask the disc;
// the picture beneath is the background with its red bar, the selected brush blue.
TEST(MetafileShading, MaskedBlitAppliesTheForegroundAndTheBackgroundOperation)
{
    const QRgb grey = qRgb(170, 170, 170), black = qRgb(0, 0, 0), blue = qRgb(40, 90, 200);
    const auto disc = [](int x, int y) { return std::hypot(x - 9.5, y - 9.5) < 8; };
    const std::vector<std::uint8_t> source = Dib32(20, 20, [&](int x, int y) { return disc(x, y) ? grey : black; });
    const std::vector<std::uint8_t> mask = Dib1(20, 20, disc);
    constexpr std::uint32_t kKeep = 0x00AA0029, kBrush = PATCOPY, kCopy = SRCCOPY;
    const auto rop4 = [](std::uint32_t fore, std::uint32_t back) { return ((back << 8) & 0xFF000000u) | fore; };
    const std::optional<QRgb> under; // the picture beneath stays
    const struct {
        std::uint32_t fore, back;
        std::optional<QRgb> inside, outside;
        const char* name;
    } cases[] = {
        {kCopy, kKeep, grey, under, "copy where set"},
        {kKeep, kCopy, under, black, "copy where clear"},
        {kCopy, kBrush, grey, blue, "copy and brush"},
        {kBrush, BLACKNESS, blue, black, "brush and black"},
    };
    for (const auto& c : cases) {
        TDrawingEmf b;
        Background(b, 1);
        b.Record(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, RGB(40, 90, 200), 0});
        b.Record(emf::SELECTOBJECT, {2});
        TByteWriter w;
        const std::uint32_t fixed = 128, maskAt = fixed + std::uint32_t(source.size());
        BlitFields(w, 40, 40, 20, 20, rop4(c.fore, c.back), source, fixed);
        w.I32(0);
        w.I32(0);
        const size_t maskHeader = DibHeaderSize(mask);
        for (std::uint32_t v : {std::uint32_t(DIB_RGB_COLORS), maskAt, std::uint32_t(maskHeader),
                                maskAt + std::uint32_t(maskHeader), std::uint32_t(mask.size() - maskHeader)})
            w.U32(v);
        w.Raw(source.data(), source.size());
        w.Raw(mask.data(), mask.size());
        b.Raw(emf::MASKBLT, w.bytes);
        const QImage drawn = PlayEmf(b.Finish(3));
        Save(drawn, std::string("shading-masked-blit-") + c.name + ".png");
        ExpectPixels(
            drawn,
            [&](int x, int y) -> std::optional<QRgb> {
                if (x < 40 || x >= 60 || y < 40 || y >= 60)
                    return BackgroundAt(x, y);
                const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
                if (std::abs(d - 8) < 1.5)
                    return std::nullopt;
                const std::optional<QRgb> want = d < 8 ? c.inside : c.outside;
                return want ? *want : BackgroundAt(x, y);
            },
            c.name);
    }
}

namespace {

// A 16-bit metafile of 100 x 100 units that carries the enhanced metafile `emf` in comment
// records of `chunk` bytes (escape records marked "WMFC", as an office suite writes them; one
// chunk left out with `whole` false), and draws a black square of its own (10..90).
std::vector<std::uint8_t> WmfCarrying(const std::vector<std::uint8_t>& emf, bool whole = true, size_t chunk = 64)
{
    TDrawingWmf b;
    b.Record(wmf::SETWINDOWEXT, {100, 100});
    const std::uint32_t count = std::uint32_t((emf.size() + chunk - 1) / chunk);
    for (size_t at = 0; at < emf.size(); at += chunk) {
        if (!whole && at == chunk)
            continue; // a chunk gone
        const size_t n = std::min(chunk, emf.size() - at);
        TByteWriter w;
        for (std::uint32_t v : {0x43464D57u, 1u, 0x10000u})
            w.U32(v);
        w.U16(0); // checksum
        for (std::uint32_t v : {0u, count, std::uint32_t(n), std::uint32_t(emf.size() - at - n), std::uint32_t(emf.size())})
            w.U32(v);
        w.Raw(emf.data() + at, n);
        std::vector<std::uint16_t> words{15, std::uint16_t(w.Size())};
        w.bytes.resize((w.Size() + 1) / 2 * 2, 0);
        for (size_t i = 0; i < w.Size(); i += 2)
            words.push_back(std::uint16_t(w.bytes[i] | w.bytes[i + 1] << 8));
        b.Record(wmf::ESCAPE, words);
    }
    b.Record(wmf::CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0, 0}); // black
    b.Record(wmf::SELECTOBJECT, {0});
    b.Record(wmf::RECTANGLE, {90, 90, 10, 10});
    return b.Finish(1);
}

// A 16-bit metafile converted as a viewer converts it, played onto 100 x 100 pixels.
QImage PlayConvertedWmf(const std::vector<std::uint8_t>& bytes)
{
    HENHMETAFILE converted = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, nullptr);
    EXPECT_NE(converted, nullptr);
    DeviceContext target(100, 100);
    const RECT r{0, 0, 100, 100};
    PlayEnhMetaFile(&target, converted, &r);
    DeleteEnhMetaFile(converted);
    return target.Image()->copy();
}

TEST(MetafileWork, SixteenBitPicturesConvertWithinThePlayBudgetAndSaySo)
{
    // 200 black columns of one unit; a conversion past its budget keeps the first ones
    TDrawingWmf b;
    b.Record(wmf::SETWINDOWEXT, {200, 200});
    b.Record(wmf::CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0, 0});
    b.Record(wmf::SELECTOBJECT, {0});
    for (std::uint16_t i = 0; i < 200; ++i)
        b.Record(wmf::RECTANGLE, {200, std::uint16_t(i + 1), 0, i});
    const std::vector<std::uint8_t> bytes = b.Finish(1);
    for (const double budget : {0.0, 6.0}) {
        SetEnhMetaFilePlayBudget(budget);
        HENHMETAFILE converted = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, nullptr);
        const std::string said = EnhMetaFilePlayShortfall();
        SetEnhMetaFilePlayBudget(6);
        ASSERT_NE(converted, nullptr);
        DeviceContext target(100, 100);
        const RECT r{0, 0, 100, 100};
        PlayEnhMetaFile(&target, converted, &r);
        DeleteEnhMetaFile(converted);
        const QImage drawn = target.Image()->copy();
        EXPECT_LT(qGray(drawn.pixel(3, 50)), 128) << budget; // the first records are drawn
        if (budget == 0) {
            EXPECT_GT(qGray(drawn.pixel(97, 50)), 128); // those past the budget are not
            EXPECT_NE(said.find("were not drawn"), std::string::npos) << said;
        } else {
            EXPECT_LT(qGray(drawn.pixel(97, 50)), 128);
            EXPECT_EQ(said, "");
        }
    }
}

// An EMF+ comment record holding the given EMF+ records (type, flags, data words).
void PlusComment(TDrawingEmf& b, const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::vector<std::uint32_t>>>& records)
{
    TByteWriter w;
    TByteWriter plus;
    for (const auto& [type, flags, data] : records) {
        plus.U16(type);
        plus.U16(flags);
        plus.U32(std::uint32_t(12 + 4 * data.size()));
        plus.U32(std::uint32_t(4 * data.size()));
        for (std::uint32_t v : data)
            plus.U32(v);
    }
    w.U32(std::uint32_t(4 + plus.Size()));
    w.U32(0x2B464D45); // "EMF+"
    w.Raw(plus.bytes.data(), plus.Size());
    b.Raw(emf::GDICOMMENT, w.bytes);
}

} // namespace

// A 16-bit metafile that carries its enhanced metafile in comment records (escape records marked
// "WMFC", the way an office suite's 16-bit pictures come) is that enhanced metafile: its blue
// square draws, not the black square of the coarser 16-bit records. Chunks that do not make up the
// whole file leave the 16-bit records to draw.
TEST(MetafileShading, SixteenBitPictureCarryingItsEnhancedMetafileDrawsThat)
{
    const RECT frame{0, 0, 2646, 2646}; // 100 pixels at 96 per inch
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    HBRUSH blue = CreateSolidBrush(RGB(40, 90, 200));
    SelectObject(recording, blue);
    SelectObject(recording, GetStockObject(NULL_PEN));
    Rectangle(recording, 10, 10, 91, 91);
    HENHMETAFILE original = CloseEnhMetaFile(recording);
    DeleteObject(blue);
    ASSERT_NE(original, nullptr);
    std::vector<std::uint8_t> emf(GetEnhMetaFileBits(original, 0, nullptr));
    GetEnhMetaFileBits(original, UINT(emf.size()), emf.data());
    DeleteEnhMetaFile(original);
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "a chunk gone");
        const QRgb centre = PlayConvertedWmf(WmfCarrying(emf, whole)).pixel(50, 50) & 0xFFFFFF;
        EXPECT_EQ(centre, whole ? (qRgb(40, 90, 200) & 0xFFFFFF) : 0u);
    }
}

// Shading as an office suite writes it: a half-transparent shape (a shadow) is an EMF+ fill of a
// colour with alpha, followed by the plain records' opaque fill for players without EMF+. The
// shadow darkens what lies beneath it (white, and the red bar) instead of covering it with a black
// slab, in the enhanced metafile and in the 16-bit metafile that carries it; the plain records
// after the next hand-over (GetDC) draw again.
TEST(MetafileShading, SeeThroughFillsOfEmfPlusRecordsDrawInPlaceOfTheirOpaqueFallback)
{
    TDrawingEmf b;
    PlusComment(b, {{0x4001, 1, {0xDBC01002u, 1, 96, 96}}, {0x4004, 0, {}}});
    Background(b, 1);
    const auto point = [](int x, int y) { return std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16; };
    PlusComment(b, {{0x400C, 0xC000, {0x66000000u, 4, point(20, 20), point(80, 20), point(80, 80), point(20, 80)}}});
    b.Record(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, RGB(0, 0, 0), 0}); // the fallback: an opaque black square
    b.Record(emf::SELECTOBJECT, {2});
    b.Record(emf::RECTANGLE, {20, 20, 81, 81});
    PlusComment(b, {{0x4004, 0, {}}});
    b.Record(emf::CREATEBRUSHINDIRECT, {3, BS_SOLID, RGB(40, 90, 200), 0});
    b.Record(emf::SELECTOBJECT, {3});
    b.Record(emf::RECTANGLE, {85, 85, 96, 96});
    const std::vector<std::uint8_t> emf = b.Finish(4);
    const auto expected = [](int x, int y) -> std::optional<QRgb> {
        if (x >= 85 && x < 95 && y >= 85 && y < 95)
            return qRgb(40, 90, 200);
        if ((x >= 19 && x <= 20) || (x >= 79 && x <= 80) || (y >= 19 && y <= 20) || (y >= 79 && y <= 80) || x == 39 ||
            x == 40 || x == 59 || x == 60 || x >= 84 || y >= 84)
            return std::nullopt; // edges
        const QRgb under = BackgroundAt(x, y);
        if (x < 20 || x >= 80 || y < 20 || y >= 80)
            return under;
        return qRgb(qRed(under) * 153 / 255, qGreen(under) * 153 / 255, qBlue(under) * 153 / 255);
    };
    const QImage drawn = PlayEmf(emf);
    Save(drawn, "shading-emf-plus-fill.png");
    ExpectPixels(drawn, expected, "enhanced metafile", 4);
    const QImage converted = PlayConvertedWmf(WmfCarrying(emf));
    Save(converted, "shading-emf-plus-fill-16-bit.png");
    ExpectPixels(converted, expected, "16-bit metafile", 4);
}

// A drawing record of a 16-bit picture that ends before its parameters is skipped and the play
// goes on: nothing is drawn from the parameters it lacks (a LINETO without its point drew a line
// to the origin, a RECTANGLE with two of its four sides a box from the origin), and the play
// says that a record was skipped.
TEST(MetafileShading, SixteenBitRecordsShorterThanTheirKindAreSkipped)
{
    const auto play = [](const std::vector<std::uint8_t>& bytes, bool& all) {
        std::string error;
        HMETAFILE mf = MetaFileFromBytes(bytes.data(), bytes.size(), &error);
        EXPECT_NE(mf, nullptr) << error;
        DeviceContext target(100, 100);
        all = PlayMetaFile(&target, mf);
        DeleteMetaFile(mf);
        return target.Image()->copy();
    };
    const auto picture = [](bool shortRecords) {
        TDrawingWmf b;
        WmfBackground(b);
        b.Record(wmf::CREATEPENINDIRECT, {PS_SOLID, 3, 0, 0, 0}); // object 2, black
        b.Record(wmf::SELECTOBJECT, {2});
        b.Record(wmf::MOVETO, {80, 80});
        if (shortRecords) {
            b.Record(wmf::LINETO, {});
            b.Record(wmf::RECTANGLE, {50, 50});
            b.Record(wmf::ELLIPSE, {90});
            b.Record(wmf::SETBKCOLOR, {});
        }
        b.Record(wmf::LINETO, {90, 90});
        return b.Finish(3);
    };
    bool whole = false, skipping = true;
    const QImage expected = play(picture(false), whole);
    const QImage drawn = play(picture(true), skipping);
    EXPECT_TRUE(whole);
    EXPECT_FALSE(skipping);
    EXPECT_EQ(drawn, expected);
    EXPECT_GT(Ink(drawn), 0); // the whole line after the short records is drawn
}

// A monochrome pattern brush of a 16-bit metafile (a one-bit device bitmap, or a one-bit DIB
// of the plain pattern style) draws its 0 bits in the text colour and its 1 bits in the
// background colour that stand when it draws, not those of when it was made; played at once and
// converted as drawport opens the file.
TEST(MetafileShading, SixteenBitMonochromePatternBrushesTakeTheColoursCurrentAtDrawing)
{
    // columns: 0 bits in columns 0-3 of each tile, 1 bits in columns 4-7
    std::vector<std::uint16_t> bitmap{0, 8, 8, 2, std::uint16_t(1 | 1 << 8), 0, 0};
    for (int i = 0; i < 9; ++i)
        bitmap.push_back(0);
    for (int y = 0; y < 8; ++y)
        bitmap.push_back(0x0F);
    std::vector<std::uint16_t> dib{BS_PATTERN, std::uint16_t(DIB_RGB_COLORS)};
    WmfBytes(dib, Dib1(8, 8, [](int x, int) { return x >= 4; }));
    const struct {
        const char* name;
        std::uint16_t function;
        const std::vector<std::uint16_t>& words;
    } brushes[] = {{"device bitmap", wmf::CREATEPATTERNBRUSH, bitmap}, {"DIB", wmf::DIBCREATEPATTERNBRUSH, dib}};
    for (const auto& brush : brushes)
        for (const bool converted : {false, true}) {
            SCOPED_TRACE(std::string(brush.name) + (converted ? ", converted" : ", played"));
            TDrawingWmf b;
            b.Record(wmf::SETWINDOWEXT, {100, 100});
            b.Record(wmf::CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0}); // object 0
            b.Record(wmf::SELECTOBJECT, {0});
            b.Record(wmf::SETTEXTCOLOR, {0x00FF, 0}); // red
            b.Record(wmf::SETBKCOLOR, {0, 0x00FF});   // blue
            b.Record(brush.function, brush.words);   // object 1
            b.Record(wmf::SELECTOBJECT, {1});
            b.Record(wmf::SETTEXTCOLOR, {0xFF00, 0}); // green, after the brush was made
            b.Record(wmf::RECTANGLE, {49, 49, 0, 0});
            b.Record(wmf::SETBKCOLOR, {0xFFFF, 0}); // yellow
            b.Record(wmf::RECTANGLE, {99, 99, 50, 50});
            const std::vector<std::uint8_t> bytes = b.Finish(2);
            const QImage drawn = converted ? PlayConvertedWmf(bytes) : PlayWmf(bytes);
            std::set<QRgb> first, second;
            for (int y = 5; y < 40; ++y)
                for (int x = 5; x < 40; ++x) {
                    first.insert(drawn.pixel(x, y) & 0xFFFFFF);
                    second.insert(drawn.pixel(x + 52, y + 52) & 0xFFFFFF);
                }
            EXPECT_EQ(first, (std::set<QRgb>{0x00FF00, 0x0000FF})) << "green ink on blue";
            EXPECT_EQ(second, (std::set<QRgb>{0x00FF00, 0xFFFF00})) << "green ink on yellow";
        }
}


// Faces of other systems are drawn in faces of the same widths, so that a text placed piece by
// piece by the program that wrote it lands where its author measured it. Judged by the published
// advance widths (thousandths of an em, from the metric files of Helvetica, Times and Courier,
// whose widths Arial, Times New Roman and Courier New share) and, for every other name, by the
// DejaVu face of its kind (digits of 1303/2048 em).
TEST(MetafileText, FacesOfOtherSystemsKeepTheirAuthorsWidths)
{
    struct Case {
        const char* face;
        std::u16string text;
        int thousandths;
    };
    const std::vector<Case> cases{
        {"Arial", u"10 mg m", 556 + 556 + 278 + 833 + 556 + 278 + 833},
        {"Helvetica", u"10-3", 556 + 556 + 333 + 556},
        {"Times New Roman", u"10 mg m", 500 + 500 + 250 + 778 + 500 + 250 + 778},
        {"Times", u"10-3", 500 + 500 + 333 + 500},
        {"Courier New", u"10 mg m", 7 * 600},
        {"Courier", u"10-3", 4 * 600},
        {"Tahoma", u"10", 2 * 636},
        {"MS Sans Serif", u"10", 2 * 636},
    };
    for (const Case& c : cases) {
        DeviceContext dc(10, 10);
        HFONT font = CreateFont(-1000, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, c.face);
        SelectObject(&dc, font);
        SIZE size{};
        GetTextExtentPoint32W(&dc, c.text.data(), int(c.text.size()), &size);
        EXPECT_NEAR(size.cx, c.thousandths, c.thousandths / 200.0) << c.face << " from " << FontFileChosen(c.face);
        SelectObject(&dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
}

namespace {

// The share of pixels that differ by more than `tolerance` in any channel.
double ShareDiffering(const QImage& a, const QImage& b, int tolerance = 60)
{
    if (a.size() != b.size())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differing += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                         std::abs(qBlue(p) - qBlue(q)) > tolerance;
        }
    return double(differing) / (a.width() * a.height());
}

// The first and last columns holding ink in each run of inked columns, left to right.
std::vector<std::pair<int, int>> InkColumns(const QImage& image)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 160;
        if (ink && (runs.empty() || runs.back().second != x - 1))
            runs.push_back({x, x});
        else if (ink)
            runs.back().second = x;
    }
    return runs;
}

} // namespace

// A plotting program's enhanced title "10^{-3}", as it writes it: the base and the exponent are
// two texts, the exponent placed where the program measured the base to end (in the faces'
// widths), in a window of 13353 x 5274 units on 400 x 200 pixels. The exponent's minus lies
// after the base's "0", not under it (drawn in a wider face the title read "10" with a "3"
// above it).
TEST(MetafileText, PiecesOfATextPlacedByItsAuthorDoNotOverlap)
{
    const auto piece = [](bool base) {
        TDrawingEmf b;
        b.Record(emf::SETMAPMODE, {MM_ANISOTROPIC});
        b.Record(emf::SETWINDOWEXTEX, {13353, 5274});
        b.Record(emf::SETVIEWPORTEXTEX, {100, 50});
        b.Record(emf::SETBKMODE, {TRANSPARENT});
        b.Record(emf::SETTEXTALIGN, {TA_BASELINE});
        b.Font(1, base ? -423 : -338, ANSI_CHARSET, u"Arial");
        b.Record(emf::SELECTOBJECT, {1});
        if (base)
            b.Text(4164, 1103, "10");
        else
            b.Text(4572, 890, "-3");
        return PlayEmf(b.Finish(2), 400, 400);
    };
    const QImage base = piece(true), exponent = piece(false);
    QImage both = base;
    for (int y = 0; y < both.height(); ++y)
        for (int x = 0; x < both.width(); ++x)
            if (qGray(exponent.pixel(x, y)) < qGray(both.pixel(x, y)))
                both.setPixel(x, y, exponent.pixel(x, y));
    Save(both, "text-pieces-placed-by-their-author.png");
    const auto baseRuns = InkColumns(base), exponentRuns = InkColumns(exponent);
    ASSERT_EQ(baseRuns.size(), 2u) << "1 and 0";
    ASSERT_FALSE(exponentRuns.empty());
    const int zeroEnds = baseRuns[1].second, minusStarts = exponentRuns[0].first;
    EXPECT_GE(minusStarts, zeroEnds - 1) << "the minus lies after the 0 (Arial from " << FontFileChosen("Arial") << ")";
}

// Hebrew with an advance for each letter, in an enhanced metafile (UTF-16) and in a 16-bit one
// (the Hebrew code page of character set 177): the letters show right to left, the first stored
// rightmost, each in a cell as wide as its advance at the cell's right (where its reading starts,
// as LibreOffice places such letters), laid out from the reference point on as the writing system
// lays out such a text. Judged by a picture of each letter drawn alone where that order puts it
// (Hebrew letters take no forms by their neighbours).
TEST(MetafileText, RightToLeftLettersShowInReadingOrderInTheirAdvances)
{
    const std::u16string shalom = u"\u05E9\u05DC\u05D5\u05DD";
    const std::vector<std::int32_t> dx{16, 12, 8, 14};
    const auto letters = [&](const std::u16string& text) {
        TDrawingEmf b;
        b.Font(1, -24, kHebrewSet, u"DejaVu Sans");
        b.Record(emf::SELECTOBJECT, {1});
        b.Record(emf::SETBKMODE, {TRANSPARENT});
        b.Record(emf::SETTEXTALIGN, {TA_RIGHT});
        int x = 10;
        // drawn alone at their cells' right edges, from the last stored (leftmost) to the first
        for (size_t k = text.size(); k-- > 0;) {
            x += dx[k];
            b.TextW(x, 30, text.substr(k, 1));
        }
        return PlayEmf(b.Finish(2));
    };
    const QImage expected = letters(shalom);
    Save(expected, "hebrew-letters-in-reading-order.png");

    TDrawingEmf wide;
    wide.Font(1, -24, kHebrewSet, u"DejaVu Sans");
    wide.Record(emf::SELECTOBJECT, {1});
    wide.Record(emf::SETBKMODE, {TRANSPARENT});
    wide.TextW(10, 30, shalom, dx);
    const QImage drawn = PlayEmf(wide.Finish(2));
    Save(drawn, "hebrew-text-with-advances.png");
    EXPECT_LT(ShareDiffering(drawn, expected), 0.002);

    TDrawingWmf narrow;
    narrow.Font(-24, kHebrewSet, "DejaVu Sans");
    narrow.Record(wmf::SELECTOBJECT, {0});
    narrow.Record(wmf::SETBKMODE, {TRANSPARENT});
    narrow.Text(10, 30, "\xF9\xEC\xE5\xED", {16, 12, 8, 14});
    const QImage drawn16 = PlayWmf(narrow.Finish(1));
    Save(drawn16, "hebrew-16-bit-text-with-advances.png");
    EXPECT_LT(ShareDiffering(drawn16, expected), 0.002);
}

// Arabic with an advance for each letter: the letters join as the script writes them (the same
// glyphs as the toolkit's own layout of the word) and read right to left.
TEST(MetafileText, ArabicLettersJoinAndReadRightToLeft)
{
    const QString word = QString::fromUtf16(u"\u0633\u0644\u0627\u0645"); // salaam
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    QImage expected(100, 100, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(10, 30 + QFontMetricsF(font).ascent()), word);
    }
    Save(expected, "arabic-word-as-the-toolkit-lays-it-out.png");
    // the advances of the word's clusters as that layout gives them, given to the characters
    QTextLayout layout(word, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<std::int32_t> dx;
    for (int i = 0; i < word.size(); ++i)
        dx.push_back(std::int32_t(std::lround(std::abs(line.cursorToX(i + 1) - line.cursorToX(i)))));
    TDrawingEmf b;
    b.Font(1, -24, kArabicSet, u"DejaVu Sans");
    b.Record(emf::SELECTOBJECT, {1});
    b.Record(emf::SETBKMODE, {TRANSPARENT});
    b.TextW(10, 30, word.toStdU16String(), dx);
    const QImage drawn = PlayEmf(b.Finish(2));
    Save(drawn, "arabic-text-with-advances.png");
    EXPECT_LT(ShareDiffering(drawn, expected), 0.004);
}

// A text inside a path bracket becomes the outlines of its letters in the path: selected as the
// clip, a red rectangle drawn after it shows inside the letters only; filled, the path paints
// them in its brush. Judged by the letters drawn as plain text (the clip was empty and all that
// followed vanished).
TEST(MetafileText, TextInAPathBracketBecomesItsLettersOutlines)
{
    const auto picture = [](int how) { // 0: plain text, 1: the path as clip, 2: the path filled
        TDrawingEmf b;
        b.Font(1, -60, ANSI_CHARSET, u"DejaVu Sans");
        b.Record(emf::SELECTOBJECT, {1});
        b.Record(emf::SETBKMODE, {TRANSPARENT});
        b.Record(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x0000FF, 0});
        b.Record(emf::SELECTOBJECT, {2});
        b.Record(emf::SELECTOBJECT, {0x80000000u | NULL_PEN});
        if (how == 0)
            b.Record(emf::SETTEXTCOLOR, {0x0000FF});
        if (how != 0)
            b.Record(emf::BEGINPATH, {});
        b.TextW(10, 10, u"HO");
        if (how != 0)
            b.Record(emf::ENDPATH, {});
        if (how == 1) {
            b.Record(emf::SELECTCLIPPATH, {RGN_COPY});
            b.Record(emf::RECTANGLE, {0, 0, 100, 100});
        } else if (how == 2) {
            b.Record(emf::FILLPATH, {0, 0, 100, 100});
        }
        return PlayEmf(b.Finish(3));
    };
    const auto red = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qRed(image.pixel(x, y)) > 160 && qGreen(image.pixel(x, y)) < 100;
        return n;
    };
    const QImage text = picture(0), clipped = picture(1), filled = picture(2);
    Save(clipped, "text-in-path-as-clip.png");
    Save(filled, "text-in-path-filled.png");
    ASSERT_GT(red(text), 400);
    for (const QImage* image : {&clipped, &filled}) {
        EXPECT_NEAR(red(*image), red(text), red(text) / 10);
        EXPECT_LT(ShareDiffering(*image, text, 160), 0.01);
    }
}

namespace {

// A 16-bit metafile played so that its window fills a page `side` pixels square.
QImage PlaySavedWmf(const std::vector<std::uint8_t>& wmf, int side)
{
    std::string error;
    HMETAFILE mf = MetaFileFromBytes(wmf.data(), wmf.size(), &error);
    EXPECT_NE(mf, nullptr) << error;
    DeviceContext target(side, side);
    if (!mf)
        return target.Image()->copy();
    // (the file sets its window; the page takes the window whole)
    SetMapMode(&target, MM_ANISOTROPIC);
    SetViewportExtEx(&target, side, side, nullptr);
    PlayMetaFile(&target, mf);
    DeleteMetaFile(mf);
    return target.Image()->copy();
}

// The enhanced picture of `bytes` saved as a 16-bit metafile, with what the save could not keep.
std::vector<std::uint8_t> SavedSixteenBit(const std::vector<std::uint8_t>& bytes, std::string& lost)
{
    HENHMETAFILE emf = EnhMetaFileFromBytes(bytes.data(), bytes.size());
    EXPECT_NE(emf, nullptr);
    if (!emf)
        return {};
    const std::vector<std::uint8_t> wmf = WinMetaFileBytes(emf, &lost);
    DeleteEnhMetaFile(emf);
    return wmf;
}

// An ALPHABLEND of a `dib` (w x h pixels) over (x, y, width, height).
void AlphaBlendRecord(TDrawingEmf& b, int x, int y, int width, int height, std::uint8_t constant, bool perPixel,
                      const std::vector<std::uint8_t>& dib, int w, int h)
{
    TByteWriter r;
    BlitFields(r, x, y, width, height,
               std::uint32_t(AC_SRC_OVER) | std::uint32_t(constant) << 16 | std::uint32_t(perPixel ? AC_SRC_ALPHA : 0) << 24,
               dib, 108);
    r.I32(w);
    r.I32(h);
    r.Raw(dib.data(), dib.size());
    b.Raw(emf::ALPHABLEND, r.bytes);
}

} // namespace

// Saved as a 16-bit metafile (which keeps no alpha), a blend is written as it looked: blended
// over what lies behind it (the page, or a blue square drawn before it), opaque, and the change
// is named. Judged by the enhanced picture drawn directly, compared in the blend's area.
TEST(MetafileShading, SixteenBitCopiesWriteBlendsOverWhatLiesBehindThem)
{
    struct Case {
        const char* name;
        bool blueBehind;
        std::uint8_t constant;
        bool perPixel;
        const std::vector<std::uint8_t>& dib;
    };
    // per-pixel alpha: red premultiplied, from clear at the left to opaque at the right
    const std::vector<std::uint8_t> gradient = Dib32(16, 8, [](int x, int) { return qRgba(x * 17, 0, 0, x * 17); });
    const std::vector<std::uint8_t> red = Dib32(16, 8, [](int, int) { return qRgba(255, 0, 0, 255); });
    // full red whose alpha bytes (unread by a blend of constant alpha) fall from 255 to 0
    const std::vector<std::uint8_t> unread = Dib32(16, 8, [](int x, int) { return qRgba(255, 0, 0, 255 - x * 17); });
    for (const Case& c : {Case{"half red over the page", false, 128, false, red},
                          Case{"half red, its alpha bytes unread, over the page", false, 128, false, unread},
                          Case{"gradient over the page", false, 255, true, gradient},
                          Case{"half red over blue", true, 128, false, red},
                          Case{"gradient at half strength over blue", true, 128, true, gradient}}) {
        SCOPED_TRACE(c.name);
        TDrawingEmf b;
        if (c.blueBehind) {
            b.Record(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, RGB(0, 0, 255), 0});
            b.Record(emf::SELECTOBJECT, {1});
            b.Record(emf::SELECTOBJECT, {0x80000000u | NULL_PEN});
            b.Record(emf::RECTANGLE, {12, 12, 69, 49}); // (a null pen: to 68, 48, on the source's pixels)
        }
        AlphaBlendRecord(b, 20, 20, 64, 32, c.constant, c.perPixel, c.dib, 16, 8);
        const std::vector<std::uint8_t> bytes = b.Finish(2);
        const QImage direct = PlayEmf(bytes, 200, 200);
        std::string lost;
        const std::vector<std::uint8_t> wmf = SavedSixteenBit(bytes, lost);
        EXPECT_NE(lost.find("1 see-through picture is written opaque"), std::string::npos) << lost;
        EXPECT_NE(lost.find("blended over what lies behind it"), std::string::npos) << lost;
        const QImage saved = PlaySavedWmf(wmf, 200);
        const std::string file = std::string("blend-saved-") + (c.blueBehind ? "blue" : "page") + (c.perPixel ? "-gradient" : "-half");
        Save(direct, file + "-direct.png");
        Save(saved, file + "-16-bit.png");
        // the blend covers (40, 40)-(168, 104) on the page; its edges may round a pixel either way,
        // and the blue square's (136, 96) a pixel of the picture (8 of the page): what lies behind
        // is kept at the picture's resolution
        int worst = 0;
        QPoint at;
        for (int y = 42; y < 102; ++y)
            for (int x = 42; x < 166; ++x) {
                if (c.blueBehind && (std::abs(x - 136) < 10 || std::abs(y - 96) < 10))
                    continue;
                const QRgb d = direct.pixel(x, y), s = saved.pixel(x, y);
                const int diff = std::max({std::abs(qRed(d) - qRed(s)), std::abs(qGreen(d) - qGreen(s)),
                                           std::abs(qBlue(d) - qBlue(s))});
                if (diff > worst) {
                    worst = diff;
                    at = QPoint(x, y);
                }
            }
        EXPECT_LE(worst, 8) << "at " << at.x() << "," << at.y() << ": direct " << std::hex << direct.pixel(at)
                            << ", saved " << saved.pixel(at);
        if (!c.blueBehind && !c.perPixel)
            for (const QRgb mid : {saved.pixel(100, 70), direct.pixel(100, 70), direct.pixel(160, 70)}) {
                EXPECT_NEAR(qRed(mid), 255, 3);
                EXPECT_NEAR(qGreen(mid), 128, 4);
                EXPECT_NEAR(qBlue(mid), 128, 4);
            }
        if (!c.blueBehind && c.perPixel) {
            // red at the right, white (nearly) at the left: not the premultiplied colour shown opaque
            EXPECT_GT(qGreen(saved.pixel(43, 70)), 225);
            EXPECT_LT(qGreen(saved.pixel(165, 70)), 30);
        }
    }
}

// What lies behind is drawn again for at most 64 blends of a picture (each plays the records
// before it); the blends past them go over the white page, and the note says how many.
TEST(MetafileShading, SixteenBitCopiesBlendOverThePagePastTheirBudget)
{
    const std::vector<std::uint8_t> red = Dib32(2, 2, [](int, int) { return qRgba(255, 0, 0, 255); });
    TDrawingEmf b;
    for (int i = 0; i < 66; ++i)
        AlphaBlendRecord(b, i % 10 * 10, i / 10 * 10, 8, 8, 128, false, red, 2, 2);
    std::string lost;
    const std::vector<std::uint8_t> wmf = SavedSixteenBit(b.Finish(1), lost);
    EXPECT_FALSE(wmf.empty());
    EXPECT_NE(lost.find("66 see-through pictures are written opaque"), std::string::npos) << lost;
    EXPECT_NE(lost.find(" 2 of them are blended over a white page, the others over what lies behind them."),
              std::string::npos)
        << lost;
}

// Saved as a 16-bit metafile, a red picture blended at half strength over a white page is kept
// as it looked, and a pen a pixel wide keeps its width in the file's units, not a hairline of one
// unit. Judged by the enhanced picture drawn directly.
TEST(MetafileShading, SixteenBitCopiesKeepBlendsOpaqueAndPensTheirWidths)
{
    const std::vector<std::uint8_t> dib = Dib32(8, 8, [](int, int) { return qRgba(255, 0, 0, 255); });
    TDrawingEmf b;
    AlphaBlendRecord(b, 10, 10, 40, 40, 128, false, dib, 8, 8);
    b.Record(emf::CREATEPEN, {1, PS_SOLID, 1, 0, 0x000000});
    b.Record(emf::SELECTOBJECT, {1});
    b.Record(emf::MOVETOEX, {5, 80});
    b.Record(emf::LINETO, {95, 80});
    b.Record(emf::CREATEPEN, {2, PS_SOLID, 3, 0, 0x000000});
    b.Record(emf::SELECTOBJECT, {2});
    b.Record(emf::MOVETOEX, {5, 90});
    b.Record(emf::LINETO, {95, 90});
    const std::vector<std::uint8_t> bytes = b.Finish(3);
    const QImage direct = PlayEmf(bytes, 400, 400); // (four pixels a unit: a pen keeps its width)
    std::string lost;
    const std::vector<std::uint8_t> wmf = SavedSixteenBit(bytes, lost);
    EXPECT_NE(lost.find("1 see-through picture is written opaque"), std::string::npos) << lost;
    const QImage saved = PlaySavedWmf(wmf, 400);
    Save(direct, "blend-and-pens-direct.png");
    Save(saved, "blend-and-pens-saved-16-bit.png");
    // the blend: half red over the white page, as drawn directly
    for (const QRgb blend : {saved.pixel(120, 120), direct.pixel(120, 120)}) {
        EXPECT_NEAR(qRed(blend), 255, 3);
        EXPECT_NEAR(qGreen(blend), 128, 4);
        EXPECT_NEAR(qBlue(blend), 128, 4);
    }
    // the pens, in the file's units: a reference pixel is 100 of them (a millimetre of the frame)
    std::vector<int> widths;
    for (size_t at = 18; at + 6 <= wmf.size();) {
        const std::uint32_t words = std::uint32_t(wmf[at]) | std::uint32_t(wmf[at + 1]) << 8 | std::uint32_t(wmf[at + 2]) << 16 |
                                    std::uint32_t(wmf[at + 3]) << 24;
        if (words < 3 || at + size_t(words) * 2 > wmf.size())
            break;
        if ((wmf[at + 4] | wmf[at + 5] << 8) == wmf::CREATEPENINDIRECT)
            widths.push_back(std::int16_t(wmf[at + 8] | wmf[at + 9] << 8));
        at += size_t(words) * 2;
    }
    ASSERT_GE(widths.size(), 2u);
    EXPECT_NEAR(widths[widths.size() - 2], 100, 2) << "the pen a pixel wide";
    EXPECT_NEAR(widths.back(), 300, 2) << "the pen three pixels wide";
}

namespace {

// A STRETCHDIB record of a picture `side` pixels square, compressed by runs of 8-bit colours
// (stripes of red and blue), drawn at (x, y) `shown` units wide: a few kilobytes each.
std::vector<std::uint16_t> StripedRunsPicture(int side, int x, int y, int shown)
{
    TByteWriter rle;
    for (int row = 0; row < side; ++row) {
        for (int left = side; left > 0; left -= 250) {
            rle.U8(std::uint8_t(std::min(left, 250)));
            rle.U8(std::uint8_t((left / 250) % 2));
        }
        rle.U8(0), rle.U8(0); // end of the line
    }
    rle.U8(0), rle.U8(1); // end of the picture
    TByteWriter w;
    w.U32(SRCCOPY);
    w.U16(DIB_RGB_COLORS);
    for (int v : {side, side, 0, 0, shown, shown, y, x})
        w.I16(std::int16_t(v));
    for (std::uint32_t v : {40u, std::uint32_t(side), std::uint32_t(side)})
        w.U32(v);
    w.U16(1), w.U16(8);
    for (std::uint32_t v : {1u /* runs of 8 bits */, std::uint32_t(rle.bytes.size()), 0u, 0u, 2u, 0u})
        w.U32(v);
    w.U32(0x00FF0000), w.U32(0x000000FF); // blue, red
    w.Raw(rle.bytes.data(), rle.bytes.size());
    w.Pad4();
    std::vector<std::uint16_t> words(w.bytes.size() / 2);
    std::memcpy(words.data(), w.bytes.data(), words.size() * 2);
    return words;
}

} // namespace

// A 16-bit picture of three hundred pictures 2000 pixels square, each a few kilobytes compressed,
// turned into an enhanced picture: held decoded they would take gigabytes (the program was aborted
// for want of memory). They are kept as they are coded, all of them, well within the budget of the
// pictures a recording holds, and within the processor time of a play.
TEST(MetafileWork, ManyCompressedPicturesConvertWithinOneBudgetForAll)
{
    TDrawingWmf b;
    for (int i = 0; i < 300; ++i)
        b.Record(wmf::STRETCHDIB, StripedRunsPicture(2000, (i % 20) * 5, (i / 20) * 5, 5));
    const std::vector<std::uint8_t> bytes = b.Finish(0);
    ASSERT_LT(bytes.size(), 12000000u);
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    HENHMETAFILE emf = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, nullptr);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const std::string said = EnhMetaFilePlayShortfall();
    ASSERT_NE(emf, nullptr);
    EXPECT_LT(double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9, 10.0);
    EXPECT_EQ(said, "");
    EXPECT_LT(GetEnhMetaFileBits(emf, 0, nullptr), bytes.size() + (1u << 20)) << "coded, not decoded";
    size_t pictures = 0;
    for (const TEmfRecordRef& ref : emf->records)
        pictures += ref.type == emf::STRETCHDIBITS;
    EXPECT_EQ(pictures, 300u);
    DeleteEnhMetaFile(emf);
}

// Texts at the current position move it as the text calls of the writing system do: past the
// text's end where it starts there, before its start where it ends there (right-aligned), not at
// all where it is centred there; read right to left as a whole or not. Judged by the same texts
// set at the places that rule gives, and a line drawn from the position the rule leaves.
TEST(MetafileText, TextsAtTheCurrentPositionMoveItByTheirAlignment)
{
    const std::vector<std::int32_t> dx{10, 10};
    for (const std::u16string& first : {std::u16string(u"AB"), std::u16string(u"\u05E9\u05DC")})
        for (UINT align : {UINT(TA_LEFT), UINT(TA_RIGHT), UINT(TA_CENTER)}) {
            SCOPED_TRACE(align);
            const auto picture = [&](bool atCurrent) {
                TDrawingEmf b;
                b.Font(1, -16, kHebrewSet, u"DejaVu Sans");
                b.Record(emf::SELECTOBJECT, {1});
                b.Record(emf::SETBKMODE, {TRANSPARENT});
                const int step = align == TA_LEFT ? 20 : align == TA_RIGHT ? -20 : 0;
                if (atCurrent) {
                    b.Record(emf::MOVETOEX, {50, 20});
                    b.Record(emf::SETTEXTALIGN, {align | TA_UPDATECP});
                    b.TextW(0, 0, first, dx);
                    b.TextW(0, 0, u"CD", dx);
                } else {
                    b.Record(emf::SETTEXTALIGN, {align});
                    b.TextW(50, 20, first, dx);
                    b.TextW(50 + step, 20, u"CD", dx);
                    b.Record(emf::MOVETOEX, {std::uint32_t(50 + 2 * step), 20});
                }
                b.Record(emf::LINETO, {50, 90});
                return PlayEmf(b.Finish(2));
            };
            const QImage drawn = picture(true), expected = picture(false);
            Save(drawn, "texts-at-the-current-position-" + std::to_string(align) + ".png");
            EXPECT_LT(ShareDiffering(drawn, expected), 0.001);
        }
}
