// What metafile records mean when they draw: text in the code page of its font's character set
// and the characters a symbol face stands for, the shading that other programs write (gradient
// fills, blends by a per-pixel alpha, raster operations that mask and invert), and wide pens with
// a dash style. Each fixture is made here from records as such producers write them and compared
// by pixels with a picture reasoned out from what the records mean.
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cstring>
#include <functional>

namespace {

// Character sets of the fonts below.
constexpr std::uint8_t kGreekSet = 161, kHebrewSet = 177, kCyrillicSet = 204;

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
    void TextW(std::int32_t x, std::int32_t y, const std::u16string& chars)
    {
        TextRecord(emf::EXTTEXTOUTW, x, y, chars.size(), [&](TByteWriter& w) {
            for (char16_t c : chars)
                w.U16(c);
        });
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
                    const std::function<void(TByteWriter&)>& text)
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
        for (std::uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u}) // options, rectangle, advances offset
            w.U32(v);
        text(w);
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
    void Text(std::int16_t x, std::int16_t y, const std::string& bytes)
    {
        std::vector<std::uint16_t> w{std::uint16_t(y), std::uint16_t(x), std::uint16_t(bytes.size()), 0};
        for (size_t i = 0; i < bytes.size(); i += 2)
            w.push_back(std::uint16_t(std::uint8_t(bytes[i]) | (i + 1 < bytes.size() ? std::uint8_t(bytes[i + 1]) << 8 : 0)));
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
