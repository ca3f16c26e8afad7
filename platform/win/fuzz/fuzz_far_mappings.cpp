// Mappings composed before every kind of drawing record play without faults and within the budget.
// The input is a program, not a metafile: rounds of mapping steps (world transforms multiplied in
// or set, viewport and window extents set or scaled, origins, map modes, saved and restored states,
// each repeated up to 255 times, so that a few bytes take the mapping to the ends of the numbers),
// then a pen and a brush, then one drawing record of any kind whose coordinates come from a
// generator of far values (the ends of 16- and 32-bit numbers, and floats up to infinity and NaN).
// The first byte chooses the picture: an enhanced metafile (with EMF+ fills among its drawings) or
// a 16-bit one, played as drawport plays it (converted first).
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Reads the program's bytes; past their end every read is 0.
class TProgram {
public:
    TProgram(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(Byte()) << (8 * i);
        return v;
    }
    // A coordinate: small, near the picture, or at the ends of the range.
    std::int32_t Far()
    {
        static constexpr std::int32_t kValues[] = {0, 1, -1, 7, 100, 500, 1000, -1000, 32767, -32768, 65535, 1000000,
                                                   -1000000, 0x3FFFFFFF, std::numeric_limits<std::int32_t>::max(),
                                                   std::numeric_limits<std::int32_t>::min()};
        const std::uint8_t k = Byte();
        if (k < 16 * 12)
            return kValues[k % 16];
        return std::int32_t(Word());
    }
    std::int16_t Far16()
    {
        const std::int32_t v = Far();
        return std::int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    // A factor of a transform: identity-like, a slight shear, tens, tiny, huge, infinite, NaN.
    float Factor()
    {
        static constexpr float kValues[] = {0.f, 1.f, -1.f, 10.f, 0.1f, 0.01f, 1e-9f, 1e9f, 1e19f, 3e38f, -3e38f, 2.f,
                                            std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::quiet_NaN(), 0.5f, 1e-38f};
        const std::uint8_t k = Byte();
        if (k < 16 * 12)
            return kValues[k % 16];
        const std::uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }

private:
    const std::uint8_t* data_;
    size_t size_, at_ = 0;
};

// ---------------------------------------------------------------- enhanced metafiles

class TEmf {
public:
    void Record(std::uint32_t type, const TByteWriter& body)
    {
        body_.U32(type);
        body_.U32(std::uint32_t(8 + (body.Size() + 3) / 4 * 4));
        body_.Raw(body.bytes.data(), body.Size());
        body_.Pad4();
        ++records_;
    }
    void Words(std::uint32_t type, std::initializer_list<std::uint32_t> words)
    {
        TByteWriter w;
        for (std::uint32_t v : words)
            w.U32(v);
        Record(type, w);
    }
    std::vector<std::uint8_t> Finish()
    {
        Words(emf::EOF_, {0, 16, 20});
        TByteWriter out;
        const std::uint32_t total = 108 + std::uint32_t(body_.Size());
        for (std::uint32_t v : {1u, 108u, 0u, 0u, 999u, 999u, 0u, 0u, 99999u, 99999u, emf::SIGNATURE, 0x10000u, total,
                                std::uint32_t(records_ + 1), 8u, 0u, 0u, 0u, 1000u, 1000u, 1000u, 1000u, 0u, 0u, 0u,
                                1000000u, 1000000u})
            out.U32(v);
        out.Raw(body_.bytes.data(), body_.Size());
        return out.bytes;
    }
    size_t Size() const { return body_.Size(); }

private:
    TByteWriter body_;
    size_t records_ = 0;
};

void EmfMapping(TProgram& p, TEmf& e)
{
    using namespace emf;
    const std::uint8_t kind = p.Byte() % 10;
    const int repeat = 1 + p.Byte();
    TByteWriter w;
    switch (kind) {
    case 0: case 1: // a transform multiplied in (left, right) or set
        for (int i = 0; i < 6; ++i)
            w.F32(p.Factor());
        w.U32(kind == 0 ? 2 : 3);
        for (int i = 0; i < repeat; ++i)
            e.Record(MODIFYWORLDTRANSFORM, w);
        return;
    case 2:
        for (int i = 0; i < 6; ++i)
            w.F32(p.Factor());
        e.Record(SETWORLDTRANSFORM, w);
        return;
    case 3: case 4: { // the viewport's or the window's extent scaled
        for (int i = 0; i < 4; ++i)
            w.I32(p.Far());
        for (int i = 0; i < repeat; ++i)
            e.Record(kind == 3 ? SCALEVIEWPORTEXTEX : SCALEWINDOWEXTEX, w);
        return;
    }
    case 5:
        e.Words(SETMAPMODE, {std::uint32_t(1 + p.Byte() % 8)});
        return;
    case 6: case 7: { // an extent or an origin set
        const std::uint32_t type = std::array<std::uint32_t, 4>{SETWINDOWEXTEX, SETVIEWPORTEXTEX, SETWINDOWORGEX,
                                                                 SETVIEWPORTORGEX}[p.Byte() % 4];
        e.Words(type, {std::uint32_t(p.Far()), std::uint32_t(p.Far())});
        return;
    }
    case 8:
        for (int i = 0; i < repeat; ++i)
            e.Words(SAVEDC, {});
        return;
    default:
        e.Words(RESTOREDC, {std::uint32_t(-int(1 + p.Byte() % 8))});
        return;
    }
}

void EmfPenAndBrush(TProgram& p, TEmf& e)
{
    using namespace emf;
    const std::uint8_t style = p.Byte();
    TByteWriter pen;
    pen.U32(1), pen.U32(0), pen.U32(0), pen.U32(0), pen.U32(0);
    const std::uint32_t dashes = style & 0x80 ? 1 + p.Byte() % 6 : 0;
    pen.U32((style & 0x40 ? 0x10000u : 0u) | (style & 0x30) << 4 | (dashes ? 7u : style % 6)); // type, caps, style
    pen.U32(std::uint32_t(p.Far()));
    pen.U32(0), pen.U32(0x0000FF), pen.U32(0), pen.U32(dashes);
    for (std::uint32_t i = 0; i < dashes; ++i)
        pen.U32(std::uint32_t(p.Far()));
    e.Record(EXTCREATEPEN, pen);
    e.Words(SELECTOBJECT, {1});
    e.Words(CREATEBRUSHINDIRECT, {2, std::uint32_t(p.Byte() % 3), 0xFF0000, std::uint32_t(p.Byte() % 6)});
    e.Words(SELECTOBJECT, {2});
}

// One EMF+ fill of rectangles or a polygon, in floats or 16-bit numbers, after an EMF+ transform
// or not.
void EmfPlusFill(TProgram& p, TEmf& e)
{
    TByteWriter plus;
    const auto record = [&](std::uint16_t type, std::uint16_t flags, const TByteWriter& data) {
        plus.U16(type), plus.U16(flags), plus.U32(std::uint32_t(12 + data.Size())), plus.U32(std::uint32_t(data.Size()));
        plus.Raw(data.bytes.data(), data.Size());
    };
    TByteWriter header;
    header.U32(0xDBC01002), header.U32(1), header.U32(96), header.U32(96);
    record(0x4001, 1, header);
    const std::uint8_t shape = p.Byte();
    if (shape & 1) {
        TByteWriter t;
        for (int i = 0; i < 6; ++i)
            t.F32(p.Factor());
        record(0x402A, 0, t);
    }
    const bool shortPoints = shape & 2, polygon = shape & 4;
    const std::uint32_t count = polygon ? 3 + p.Byte() % 8 : 1 + p.Byte() % 4;
    TByteWriter fill;
    fill.U32(0x80FF0000), fill.U32(count);
    for (std::uint32_t i = 0; i < count * (polygon ? 2 : 4); ++i)
        shortPoints ? fill.I16(p.Far16()) : fill.F32(shape & 8 ? p.Factor() : float(p.Far()));
    record(polygon ? 0x400C : 0x400A, std::uint16_t(0x8000 | (shortPoints ? 0x4000 : 0)), fill);
    TByteWriter comment;
    comment.U32(std::uint32_t(4 + plus.Size()));
    comment.U32(0x2B464D45);
    comment.Raw(plus.bytes.data(), plus.Size());
    e.Record(emf::GDICOMMENT, comment);
}

// Letters of the scripts a text's layout treats apart: Latin, Hebrew, Arabic, Latin with combining
// marks, letters beyond the basic plane, controls and format characters, Devanagari, all mixed.
const std::u16string& Letters(std::uint8_t kind)
{
    static const std::array<std::u16string, 8> kLetters{
        u"Quelm far away, ", u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ",
        u"\u0645\u0631\u062d\u0628\u0627 \u0644\u0627 ", u"e\u0301a\u0308\u0323o\u0302 ",
        u"\U0001D400\U0001F600x\U00010380 ", u"a\tb\r\n\u200d\u202e\u00ad\u2029c",
        u"\u0928\u092e\u0938\u094d\u0924\u0947 ", u"ab \u05d0\u05d1 \u0627\u0644 1.5 (x) \u202bq\u202c "};
    return kLetters[kind % kLetters.size()];
}

// A text record: one text (wide or 8-bit), a small one, or many texts that all name one string;
// in a font of a far height and escapement or not, aligned as the program asks (at the current
// position too), short or longer than any line laid out, with far advances (and rises) or none,
// read right to left or as glyph numbers as its options ask.
void EmfText(TProgram& p, TEmf& e, std::uint32_t points)
{
    using namespace emf;
    const std::uint8_t shape = p.Byte(), letters = p.Byte();
    if (shape & 4) {
        TByteWriter font;
        font.U32(3);
        font.I32(p.Far()), font.I32(0);
        const std::int32_t escapement = p.Far();
        font.I32(escapement), font.I32(escapement), font.I32(400), font.U32(0), font.U32(0);
        static constexpr std::array<const char16_t*, 3> kFaces{u"DejaVu Sans", u"Courier New", u"Nowhere At All"};
        const std::u16string face = kFaces[p.Byte() % kFaces.size()];
        for (size_t i = 0; i < 32; ++i)
            font.U16(i < face.size() ? face[i] : 0);
        e.Record(EXTCREATEFONTINDIRECTW, font);
        e.Words(SELECTOBJECT, {3});
    }
    if (shape & 8)
        e.Words(SETTEXTALIGN, {std::uint32_t(p.Byte() & 0x1F)});
    static constexpr std::uint32_t kLong[] = {4097, 6000, 30000};
    const std::uint32_t n = shape & 0x20 ? kLong[p.Byte() % 3] : 1 + p.Byte() % 16;
    const std::u16string& sample = Letters(letters);
    std::u16string text(n, u' ');
    for (std::uint32_t i = 0; i < n; ++i)
        text[i] = sample[i % sample.size()];
    std::uint32_t options = 0;
    for (const std::uint32_t option : {ETO_OPAQUE, ETO_CLIPPED, ETO_GLYPH_INDEX, ETO_RTLREADING, 0x2000u})
        options |= letters & 0x80 && p.Byte() & 1 ? option : 0;
    const bool pdy = options & 0x2000;
    std::vector<std::int32_t> advances;
    if (shape & 0x10) {
        std::array<std::int32_t, 4> pattern{};
        for (std::int32_t& a : pattern)
            a = p.Far();
        for (std::uint32_t i = 0; i < n * (pdy ? 2 : 1); ++i)
            advances.push_back(pattern[i % 4]);
    }
    TByteWriter w;
    const auto point = [&] { w.I32(p.Far()), w.I32(p.Far()); };
    const auto rect = [&] { point(), point(); };
    const std::uint32_t kind = shape & 3;
    if (kind == 2) { // a small text: 8-bit or wide characters, with a rectangle or none
        const bool small = shape & 0x40, noRect = shape & 0x80;
        point(), w.U32(n), w.U32((small ? 0x200u : 0u) | (noRect ? 0x100u : 0u) | options), w.U32(1);
        w.F32(p.Factor()), w.F32(p.Factor());
        if (!noRect)
            rect();
        for (char16_t c : text)
            small ? w.U8(std::uint8_t(c)) : w.U16(c);
        return e.Record(SMALLTEXTOUT, w);
    }
    const bool narrow = kind == 3;
    const std::uint32_t texts = kind == 1 ? points * 400 : 1;
    const std::uint32_t first = kind == 1 ? 40 + 40 * texts : 76;
    const std::uint32_t stringBytes = (n * (narrow ? 1 : 2) + 3) / 4 * 4;
    w.I32(0), w.I32(0), w.I32(-1), w.I32(-1), w.U32(1), w.F32(p.Factor()), w.F32(p.Factor());
    if (kind == 1)
        w.U32(texts);
    point(), w.U32(n), w.U32(first), w.U32(options), rect(), w.U32(advances.empty() ? 0 : first + stringBytes);
    // (the other texts copy the first: the same string, their place moved)
    const std::vector<std::uint8_t> one(w.bytes.end() - 40, w.bytes.end());
    for (std::uint32_t i = 1; i < texts; ++i)
        w.Raw(one.data(), one.size()), w.bytes[w.Size() - 40] = std::uint8_t(i);
    for (char16_t c : text)
        narrow ? w.U8(std::uint8_t(c)) : w.U16(c);
    w.Pad4();
    for (std::int32_t a : advances)
        w.I32(a);
    return e.Record(kind == 1 ? POLYTEXTOUTW : narrow ? EXTTEXTOUTA : EXTTEXTOUTW, w);
}

void EmfDrawing(TProgram& p, TEmf& e)
{
    using namespace emf;
    TByteWriter w;
    const auto point = [&] { w.I32(p.Far()), w.I32(p.Far()); };
    const auto rect = [&] { point(), point(); };
    const auto bounds = [&] { w.I32(0), w.I32(0), w.I32(999), w.I32(999); };
    const std::uint8_t kind = p.Byte() % 23;
    const std::uint32_t points = 1 + p.Byte() % 12;
    switch (kind) {
    case 0: case 1: case 2: case 3: case 4: { // curves, polygons, lines (32-bit points)
        static constexpr std::uint32_t kTypes[] = {POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO};
        bounds(), w.U32(points * 3 + 1);
        for (std::uint32_t i = 0; i < points * 3 + 1; ++i)
            point();
        return e.Record(kTypes[kind], w);
    }
    case 5: case 6: case 7: case 8: case 9: { // the same, 16-bit points
        static constexpr std::uint32_t kTypes[] = {POLYBEZIER16, POLYGON16, POLYLINE16, POLYBEZIERTO16, POLYLINETO16};
        bounds(), w.U32(points * 3 + 1);
        for (std::uint32_t i = 0; i < points * 3 + 1; ++i)
            w.I16(p.Far16()), w.I16(p.Far16());
        return e.Record(kTypes[kind - 5], w);
    }
    case 10: case 11: { // poly-polygons and poly-polylines of two members
        bounds(), w.U32(2), w.U32(points * 2 + 4), w.U32(points + 2), w.U32(points + 2);
        for (std::uint32_t i = 0; i < points * 2 + 4; ++i)
            w.I16(p.Far16()), w.I16(p.Far16());
        return e.Record(kind == 10 ? POLYPOLYGON16 : POLYPOLYLINE16, w);
    }
    case 12: // an angle's arc from the current position
        point(), w.U32(std::uint32_t(p.Far())), w.F32(p.Factor()), w.F32(p.Factor());
        return e.Record(ANGLEARC, w);
    case 13: case 14: // an ellipse, a rectangle
        rect();
        return e.Record(kind == 13 ? ELLIPSE : RECTANGLE, w);
    case 15:
        rect(), point();
        return e.Record(ROUNDRECT, w);
    case 16: { // arcs, chords, pies
        static constexpr std::uint32_t kTypes[] = {ARC, CHORD, PIE, ARCTO};
        rect(), point(), point();
        return e.Record(kTypes[p.Byte() % 4], w);
    }
    case 17: // a line from the current position, or a pixel
        if (p.Byte() & 1) {
            point();
            return e.Record(LINETO, w);
        }
        point(), w.U32(0xFF);
        return e.Record(SETPIXELV, w);
    case 18: { // a path of what follows, stroked, filled, widened or made the clip
        e.Words(BEGINPATH, {});
        e.Words(MOVETOEX, {std::uint32_t(p.Far()), std::uint32_t(p.Far())});
        for (int i = 0; i < 1 + p.Byte() % 3; ++i)
            EmfDrawing(p, e);
        e.Words(CLOSEFIGURE, {});
        e.Words(ENDPATH, {});
        const std::uint8_t end = p.Byte() % 6;
        if (end == 0)
            e.Words(WIDENPATH, {});
        if (end == 1)
            e.Words(FLATTENPATH, {});
        if (end == 2)
            return e.Words(SELECTCLIPPATH, {std::uint32_t(1 + p.Byte() % 5)}), e.Words(RECTANGLE, {0, 0, 999, 999});
        return e.Words(std::array<std::uint32_t, 3>{STROKEPATH, FILLPATH, STROKEANDFILLPATH}[p.Byte() % 3],
                       {0, 0, 999, 999});
    }
    case 19: { // points of a drawing of moves, lines and curves
        bounds(), w.U32(points * 3);
        for (std::uint32_t i = 0; i < points * 3; ++i)
            point();
        for (std::uint32_t i = 0; i < points * 3; ++i)
            w.bytes.push_back(std::array<std::uint8_t, 4>{2, 4, 4, 6}[i % 3 == 0 ? p.Byte() % 4 : 3]);
        return e.Record(POLYDRAW, w);
    }
    case 20: // a text (its place far, its advances too)
        return EmfText(p, e, points);
    case 21: // a clip of a far rectangle, then a rectangle through the picture
        rect();
        e.Record(p.Byte() & 1 ? INTERSECTCLIPRECT : EXCLUDECLIPRECT, w);
        return e.Words(RECTANGLE, {0, 0, 999, 999});
    default:
        return EmfPlusFill(p, e);
    }
}

// ---------------------------------------------------------------- 16-bit metafiles

class TWmf {
public:
    void Record(std::uint16_t function, const std::vector<std::int16_t>& words)
    {
        body_.U32(std::uint32_t(3 + words.size()));
        body_.U16(function);
        for (std::int16_t v : words)
            body_.I16(v);
        largest_ = std::max<std::uint32_t>(largest_, std::uint32_t(3 + words.size()));
    }
    std::vector<std::uint8_t> Finish()
    {
        Record(0, {});
        TByteWriter out;
        out.U16(1), out.U16(9), out.U16(0x300), out.U32(std::uint32_t((18 + body_.Size()) / 2)), out.U16(8);
        out.U32(largest_), out.U16(0);
        out.Raw(body_.bytes.data(), body_.Size());
        return out.bytes;
    }
    size_t Size() const { return body_.Size(); }

private:
    TByteWriter body_;
    std::uint32_t largest_ = 3;
};

void WmfRound(TProgram& p, TWmf& w)
{
    // the mapping: its mode, extents and origins set or scaled, states saved and restored
    for (int step = 0, steps = p.Byte() % 6; step < steps; ++step) {
        const std::uint8_t kind = p.Byte() % 8;
        const int repeat = 1 + p.Byte();
        static constexpr std::uint16_t kSet[] = {0x020C, 0x020E, 0x020B, 0x020D, 0x020F, 0x0211}; // extents, origins, offsets
        if (kind < 2) {
            const std::vector<std::int16_t> f{p.Far16(), p.Far16(), p.Far16(), p.Far16()};
            for (int i = 0; i < repeat; ++i)
                w.Record(kind == 0 ? 0x0410 : 0x0412, f); // the window's or the viewport's extent scaled
        } else if (kind == 2) {
            w.Record(0x0103, {std::int16_t(1 + p.Byte() % 8)});
        } else if (kind < 6) {
            w.Record(kSet[p.Byte() % 6], {p.Far16(), p.Far16()});
        } else if (kind == 6) {
            for (int i = 0; i < repeat; ++i)
                w.Record(0x001E, {}); // saved
        } else {
            w.Record(0x0127, {std::int16_t(-(1 + p.Byte() % 8))});
        }
    }
    w.Record(0x02FA, {std::int16_t(p.Byte() % 6), p.Far16(), 0, 0xFF, 0}); // a pen of a far width
    w.Record(0x012D, {0});
    w.Record(0x02F0, {0}); // and deleted (the slot free again)
    std::vector<std::int16_t> words;
    const auto far = [&](int n) {
        for (int i = 0; i < n; ++i)
            words.push_back(p.Far16());
    };
    switch (p.Byte() % 9) {
    case 0: far(4); return w.Record(0x0418, words);  // ellipse
    case 1: far(4); return w.Record(0x041B, words);  // rectangle
    case 2: far(6); return w.Record(0x061C, words);  // rounded rectangle
    case 3: far(8); return w.Record(0x0817, words);  // arc
    case 4: far(8); return w.Record(p.Byte() & 1 ? 0x081A : 0x0830, words); // pie, chord
    case 5: far(2); return w.Record(0x0213, words);  // line
    case 6: case 7: { // polygon, polyline
        const int n = 2 + p.Byte() % 12;
        words.push_back(std::int16_t(n));
        far(2 * n);
        return w.Record(p.Byte() & 1 ? 0x0324 : 0x0325, words);
    }
    default: { // a region of far scans, filled
        const int scans = 1 + p.Byte() % 4;
        words = {0, 6, 0, 0, 0, std::int16_t(scans), 0, p.Far16(), p.Far16(), p.Far16(), p.Far16()};
        for (int s = 0; s < scans; ++s) {
            const int pairs = 1 + p.Byte() % 3;
            words.push_back(std::int16_t(2 * pairs));
            far(2 + 2 * pairs);
            words.push_back(std::int16_t(2 * pairs));
        }
        w.Record(0x06FF, words);
        w.Record(0x02FC, {0, 0, 0xFF, 0});
        return w.Record(0x0228, {0, 1}); // the region filled with the brush
    }
    }
}

// Inputs grow the picture to at most this many bytes.
constexpr size_t kMaxPicture = 256 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
    // (a quarter of a second, as the player's own target: a finding is work the budget does not bound)
    SetEnhMetaFilePlayBudget(0.25);
    TProgram p(data, size);
    const bool sixteenBit = p.Byte() & 1;
    HENHMETAFILE picture = nullptr;
    if (sixteenBit) {
        TWmf w;
        w.Record(0x0103, {8}); // anisotropic
        w.Record(0x020C, {1000, 1000});
        while (p.More() && w.Size() < kMaxPicture)
            WmfRound(p, w);
        const std::vector<std::uint8_t> bytes = w.Finish();
        const METAFILEPICT size{MM_ANISOTROPIC, 27093, 20320, nullptr};
        picture = SetWinMetaFileBits(UINT(bytes.size()), bytes.data(), nullptr, &size);
    } else {
        TEmf e;
        while (p.More() && e.Size() < kMaxPicture) {
            for (int step = 0, steps = p.Byte() % 6; step < steps; ++step)
                EmfMapping(p, e);
            EmfPenAndBrush(p, e);
            EmfDrawing(p, e);
        }
        const std::vector<std::uint8_t> bytes = e.Finish();
        picture = EnhMetaFileFromBytes(bytes.data(), bytes.size());
    }
    if (!picture)
        return 0;
    static QImage* window = new QImage(640, 480, QImage::Format_RGB32);
    window->fill(Qt::white);
    DeviceContext dc(window);
    const RECT rect{0, 0, window->width(), window->height()};
    PlayEnhMetaFile(&dc, picture, &rect);
    DeleteEnhMetaFile(picture);
    return 0;
}
