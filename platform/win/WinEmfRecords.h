#pragma once
// Record numbers and fixed sizes of the enhanced and 16-bit metafile formats, and the
// bounds-checked byte access that every reader of the engine goes through.
#include "platform/win/WinBitmap.h"
#include "platform/win/WinGdi.h"

#include <QHash>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A bitmap of a metafile record is decoded only up to this many pixels.
inline constexpr int kMaxDibPixels = 64 * 1024 * 1024;

namespace emf {

// Every kind of record the engine knows: its name, its number, and the smallest size a record of
// it may have (type and size fields included; 0 where the engine reads nothing of it and skips it
// by its size). The numbers, the names and the sizes below are all made from this one list.
#define QUELM_EMF_RECORD_KINDS(X) \
    X(HEADER, 1, 88) X(POLYBEZIER, 2, 28) X(POLYGON, 3, 28) X(POLYLINE, 4, 28) X(POLYBEZIERTO, 5, 28) \
    X(POLYLINETO, 6, 28) X(POLYPOLYLINE, 7, 32) X(POLYPOLYGON, 8, 32) X(SETWINDOWEXTEX, 9, 16) \
    X(SETWINDOWORGEX, 10, 16) X(SETVIEWPORTEXTEX, 11, 16) X(SETVIEWPORTORGEX, 12, 16) X(SETBRUSHORGEX, 13, 16) \
    X(EOF_, 14, 20) X(SETPIXELV, 15, 20) X(SETMAPPERFLAGS, 16, 12) X(SETMAPMODE, 17, 12) X(SETBKMODE, 18, 12) \
    X(SETPOLYFILLMODE, 19, 12) X(SETROP2, 20, 12) X(SETSTRETCHBLTMODE, 21, 12) X(SETTEXTALIGN, 22, 12) \
    X(SETCOLORADJUSTMENT, 23, 32) X(SETTEXTCOLOR, 24, 12) X(SETBKCOLOR, 25, 12) X(OFFSETCLIPRGN, 26, 16) \
    X(MOVETOEX, 27, 16) X(SETMETARGN, 28, 0) X(EXCLUDECLIPRECT, 29, 24) X(INTERSECTCLIPRECT, 30, 24) \
    X(SCALEVIEWPORTEXTEX, 31, 24) X(SCALEWINDOWEXTEX, 32, 24) X(SAVEDC, 33, 8) X(RESTOREDC, 34, 12) \
    X(SETWORLDTRANSFORM, 35, 32) X(MODIFYWORLDTRANSFORM, 36, 36) X(SELECTOBJECT, 37, 12) X(CREATEPEN, 38, 28) \
    X(CREATEBRUSHINDIRECT, 39, 24) X(DELETEOBJECT, 40, 12) X(ANGLEARC, 41, 28) X(ELLIPSE, 42, 24) \
    X(RECTANGLE, 43, 24) X(ROUNDRECT, 44, 32) X(ARC, 45, 40) X(CHORD, 46, 40) X(PIE, 47, 40) \
    X(SELECTPALETTE, 48, 12) X(CREATEPALETTE, 49, 16) X(SETPALETTEENTRIES, 50, 20) X(RESIZEPALETTE, 51, 16) \
    X(REALIZEPALETTE, 52, 8) X(EXTFLOODFILL, 53, 24) X(LINETO, 54, 16) X(ARCTO, 55, 40) X(POLYDRAW, 56, 28) \
    X(SETARCDIRECTION, 57, 12) X(SETMITERLIMIT, 58, 12) X(BEGINPATH, 59, 8) X(ENDPATH, 60, 8) X(CLOSEFIGURE, 61, 8) \
    X(FILLPATH, 62, 24) X(STROKEANDFILLPATH, 63, 24) X(STROKEPATH, 64, 24) X(FLATTENPATH, 65, 8) X(WIDENPATH, 66, 8) \
    X(SELECTCLIPPATH, 67, 12) X(ABORTPATH, 68, 8) X(GDICOMMENT, 70, 12) X(FILLRGN, 71, 32) X(FRAMERGN, 72, 40) \
    X(INVERTRGN, 73, 28) X(PAINTRGN, 74, 28) X(EXTSELECTCLIPRGN, 75, 16) X(BITBLT, 76, 100) X(STRETCHBLT, 77, 108) \
    X(MASKBLT, 78, 128) X(PLGBLT, 79, 140) X(SETDIBITSTODEVICE, 80, 76) X(STRETCHDIBITS, 81, 80) \
    X(EXTCREATEFONTINDIRECTW, 82, 40) X(EXTTEXTOUTA, 83, 76) X(EXTTEXTOUTW, 84, 76) X(POLYBEZIER16, 85, 28) \
    X(POLYGON16, 86, 28) X(POLYLINE16, 87, 28) X(POLYBEZIERTO16, 88, 28) X(POLYLINETO16, 89, 28) \
    X(POLYPOLYLINE16, 90, 32) X(POLYPOLYGON16, 91, 32) X(POLYDRAW16, 92, 28) X(CREATEMONOBRUSH, 93, 32) \
    X(CREATEDIBPATTERNBRUSHPT, 94, 32) X(EXTCREATEPEN, 95, 52) X(POLYTEXTOUTA, 96, 40) X(POLYTEXTOUTW, 97, 40) \
    X(SETICMMODE, 98, 12) X(CREATECOLORSPACE, 99, 0) X(SETCOLORSPACE, 100, 0) X(DELETECOLORSPACE, 101, 0) \
    X(SMALLTEXTOUT, 108, 36) X(FORCEUFIMAPPING, 109, 0) X(NAMEDESCAPE, 110, 0) X(COLORCORRECTPALETTE, 111, 0) \
    X(ALPHABLEND, 114, 108) X(SETLAYOUT, 115, 12) X(TRANSPARENTBLT, 116, 108) X(GRADIENTFILL, 118, 36) \
    X(SETTEXTJUSTIFICATION, 120, 0) X(COLORMATCHTOPROFILEW, 121, 0) X(CREATECOLORSPACEW, 122, 0)

enum : std::uint32_t {
#define QUELM_EMF_KIND(name, number, size) name = number,
    QUELM_EMF_RECORD_KINDS(QUELM_EMF_KIND)
#undef QUELM_EMF_KIND
    MAX_TYPE = 122,
};

struct TRecordKind {
    const char* name;
    std::uint32_t number, minimumSize;
};
inline constexpr TRecordKind kRecordKinds[] = {
#define QUELM_EMF_KIND(name, number, size) {#name, number, size},
    QUELM_EMF_RECORD_KINDS(QUELM_EMF_KIND)
#undef QUELM_EMF_KIND
};

// The list is in the order of the numbers, each once, the last one MAX_TYPE, and a size where the
// engine reads a record is at least its type and size fields.
constexpr bool KindsInOrder()
{
    std::uint32_t before = 0;
    for (const TRecordKind& k : kRecordKinds) {
        if (k.number <= before || (k.minimumSize != 0 && k.minimumSize < 8) || k.minimumSize % 4 != 0)
            return false;
        before = k.number;
    }
    return before == MAX_TYPE;
}
static_assert(KindsInOrder(), "record kinds out of order, twice, or with a size shorter than a record's fields");

constexpr std::uint32_t SIGNATURE = 0x464D4520; // " EMF"
constexpr std::uint32_t HEADER_MIN = 88;

// The kinds by their numbers (null where the engine knows no kind of that number).
inline constexpr std::array<const TRecordKind*, MAX_TYPE + 1> kKindsByNumber = [] {
    std::array<const TRecordKind*, MAX_TYPE + 1> byNumber{};
    for (const TRecordKind& k : kRecordKinds)
        byNumber[k.number] = &k;
    return byNumber;
}();
// The smallest size a record of each type may have (type and size fields included); 0 for
// types the engine does not know (they are skipped by their size).
constexpr std::uint32_t MinimumSize(std::uint32_t type)
{
    return type <= MAX_TYPE && kKindsByNumber[type] ? kKindsByNumber[type]->minimumSize : 0;
}
// The name of a kind of record ("" for a number the engine does not know).
constexpr const char* KindName(std::uint32_t type)
{
    return type <= MAX_TYPE && kKindsByNumber[type] ? kKindsByNumber[type]->name : "";
}
static_assert(MinimumSize(STRETCHDIBITS) == 80 && MinimumSize(HEADER) == HEADER_MIN && MinimumSize(SETICMMODE) == 12);

} // namespace emf

namespace wmf {

enum : std::uint16_t {
    EOF_ = 0x0000, SAVEDC = 0x001E, REALIZEPALETTE = 0x0035, SETPALENTRIES = 0x0037, CREATEPALETTE = 0x00F7,
    SETBKMODE = 0x0102, SETMAPMODE = 0x0103, SETROP2 = 0x0104, SETRELABS = 0x0105, SETPOLYFILLMODE = 0x0106,
    SETSTRETCHBLTMODE = 0x0107, SETTEXTCHAREXTRA = 0x0108, RESTOREDC = 0x0127, INVERTREGION = 0x012A,
    PAINTREGION = 0x012B, SELECTCLIPREGION = 0x012C, SELECTOBJECT = 0x012D, SETTEXTALIGN = 0x012E,
    RESIZEPALETTE = 0x0139, DIBCREATEPATTERNBRUSH = 0x0142, SETLAYOUT = 0x0149, DELETEOBJECT = 0x01F0,
    CREATEPATTERNBRUSH = 0x01F9, SETBKCOLOR = 0x0201, SETTEXTCOLOR = 0x0209, SETTEXTJUSTIFICATION = 0x020A,
    SETWINDOWORG = 0x020B, SETWINDOWEXT = 0x020C, SETVIEWPORTORG = 0x020D, SETVIEWPORTEXT = 0x020E,
    OFFSETWINDOWORG = 0x020F, OFFSETVIEWPORTORG = 0x0211, LINETO = 0x0213, MOVETO = 0x0214,
    OFFSETCLIPRGN = 0x0220, FILLREGION = 0x0228, SETMAPPERFLAGS = 0x0231, SELECTPALETTE = 0x0234,
    CREATEPENINDIRECT = 0x02FA, CREATEFONTINDIRECT = 0x02FB, CREATEBRUSHINDIRECT = 0x02FC,
    POLYGON = 0x0324, POLYLINE = 0x0325, SCALEWINDOWEXT = 0x0410, SCALEVIEWPORTEXT = 0x0412,
    EXCLUDECLIPRECT = 0x0415, INTERSECTCLIPRECT = 0x0416, ELLIPSE = 0x0418, FLOODFILL = 0x0419,
    RECTANGLE = 0x041B, SETPIXEL = 0x041F, FRAMEREGION = 0x0429, ANIMATEPALETTE = 0x0436,
    TEXTOUT = 0x0521, POLYPOLYGON = 0x0538, EXTFLOODFILL = 0x0548, ROUNDRECT = 0x061C, PATBLT = 0x061D,
    ESCAPE = 0x0626, CREATEREGION = 0x06FF, ARC = 0x0817, PIE = 0x081A, CHORD = 0x0830, BITBLT = 0x0922,
    DIBBITBLT = 0x0940, EXTTEXTOUT = 0x0A32, STRETCHBLT = 0x0B23, DIBSTRETCHBLT = 0x0B41,
    SETDIBTODEV = 0x0D33, STRETCHDIB = 0x0F43,
};

constexpr size_t HEADER_SIZE = 18;

} // namespace wmf

// Little-endian reads that never go past the end: a read out of range yields 0 and clears `ok`.
class TByteView {
public:
    TByteView(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Size() const { return size_; }
    const std::uint8_t* Data() const { return data_; }
    bool Has(size_t offset, size_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
    std::uint8_t U8(size_t off) const { return Has(off, 1) ? data_[off] : Fail8(); }
    std::uint16_t U16(size_t off) const
    {
        return Has(off, 2) ? std::uint16_t(data_[off] | data_[off + 1] << 8) : std::uint16_t(Fail8());
    }
    std::int16_t I16(size_t off) const { return std::int16_t(U16(off)); }
    std::uint32_t U32(size_t off) const
    {
        if (!Has(off, 4))
            return Fail8();
        return std::uint32_t(data_[off]) | std::uint32_t(data_[off + 1]) << 8 | std::uint32_t(data_[off + 2]) << 16 |
               std::uint32_t(data_[off + 3]) << 24;
    }
    std::int32_t I32(size_t off) const { return std::int32_t(U32(off)); }
    float F32(size_t off) const
    {
        const std::uint32_t u = U32(off);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // A sub-range [offset, offset + count × unit) that lies wholly inside, or null (and !ok).
    const std::uint8_t* Range(size_t offset, size_t count, size_t unit) const
    {
        if (unit != 0 && count > (size_ + unit - 1) / unit) {
            ok = false;
            return nullptr;
        }
        if (!Has(offset, count * unit)) {
            ok = false;
            return nullptr;
        }
        return data_ + offset;
    }
    mutable bool ok = true;

private:
    std::uint8_t Fail8() const
    {
        ok = false;
        return 0;
    }
    const std::uint8_t* data_;
    size_t size_;
};

// Appends little-endian values to a byte vector.
class TByteWriter {
public:
    std::vector<std::uint8_t> bytes;
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void U16(std::uint16_t v)
    {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void I16(std::int16_t v) { U16(std::uint16_t(v)); }
    void F32(float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Raw(const void* data, size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void Pad4()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void Patch32(size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = std::uint8_t(v >> (8 * i));
    }
    size_t Size() const { return bytes.size(); }
};

// A DIB inside a record, checked: header (40 bytes or more), colour table or masks and rows all
// lie inside; `info` is an aligned copy of a 40-byte header and its table. Compressed rows
// (run-length coded with 4 or 8 bits, JPEG or PNG) are decoded into `pixels`, top-down 32-bit
// rows with alpha (0 where a run-length picture skips a pixel or a PNG is transparent; the colour
// there is the table's first one or the PNG's own), which `info` and `bits` then describe;
// `width` and `height` stay the record's (a positive height: source rows count from the bottom).
struct TCheckedDib {
    std::vector<std::uint8_t> info;
    const std::uint8_t* bits = nullptr;
    int width = 0, height = 0;
    bool drawable = false;
    std::vector<std::uint8_t> pixels;
    bool seeThrough = false; // some decoded pixel leaves the destination as it is
    // Why a picture that the record holds was not decoded (beyond the image budget, a PNG or JPEG
    // that does not decode), for the person; empty when it was, or when the record is malformed.
    std::string skipped;
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    TCheckedDib() = default;
    TCheckedDib(const TCheckedDib&) = delete; // `bits` may point into `pixels`
    TCheckedDib& operator=(const TCheckedDib&) = delete;
};
bool ReadCheckedDib(const TByteView& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits, TCheckedDib& out);
// Whether a DIB (its header with the colour table, then `bitsSize` bytes of rows) is of run-length
// rows a recording may keep as they are coded: bottom-up, of the depth its coding names, of no more
// pixels than a player decodes.
bool KeepableRunLengthDib(const std::uint8_t* header, size_t headerSize, size_t bitsSize);
// Draws the source rectangle (`syTop` counted from the top row) of a checked DIB stretched onto
// the destination rectangle with the raster operation; a copy leaves the destination where
// decoded pixels are see-through (except on a metafile context, which records the colours).
bool DrawCheckedDib(HDC dc, const TCheckedDib& dib, int x, int y, int w, int h, int sx, int syTop, int sw,
                    int sh, DWORD rop);

// The characters a text record of a metafile stands for, in the font it is drawn with. ANSI bytes
// (`wide` false) are read in the code page of the font's character set (a double-byte character
// takes the advances of both its bytes); a font of the symbol set that names the common symbol
// face has its codes (also in the private-use form U+F020..U+F0FF) mapped to the characters its
// glyphs show; other symbol and OEM fonts keep their glyph codes. `dx` (may be null or empty) holds
// one advance per code on entry and one per character on return.
std::u16string MetafileTextChars(const LOGFONT& font, const std::uint8_t* codes, size_t count, bool wide,
                                 std::vector<int>* dx);
// The font that draws those characters: the font itself, except for the common symbol face,
// whose characters a serif font of the same size and style draws (the face installed under
// that name may have no glyphs for them).
LOGFONT MetafileGlyphFont(const LOGFONT& font);

// The work budget of a play, shared by the players of both formats (SetEnhMetaFilePlayBudget).
// While it lives it is its thread's budget of drawing work: a drawing call whose work grows with
// its parameters (the fill of a polygon of a million points, its outline, the rows of a fill of
// many polygons) reads it between its pieces (DrawingWorkSpent) and stops once it is spent. A
// play nested in another has its own budget while it lasts.
class TPlayBudget {
public:
    TPlayBudget();
    ~TPlayBudget();
    TPlayBudget(const TPlayBudget&) = delete;
    TPlayBudget& operator=(const TPlayBudget&) = delete;
    // Whether the play has spent its processor time. The time is read before every 32nd record,
    // a `large` one once the coarse clock has moved, and any record after a few milliseconds of
    // the clock (a small record may ask for much work: a path of the records before it as a
    // clip, a picture decoded large). Once spent, it stays spent.
    bool Spent(size_t record, bool large);
    // The same between the pieces of one record's work: read once the coarse clock has moved.
    bool PieceSpent();
    // Whether it is spent (as last read), and whether the play was stopped by its caller
    // (SetEnhMetaFilePlayYield) rather than by its time.
    bool SpentNow() const { return spent_; }
    bool Stopped() const { return stopped_; }
    // Whether a drawing call drew approximately since the last asking (a fill of more crossings
    // than are gathered, drawn by every n-th row); asking clears it.
    bool TakeApproximated()
    {
        const bool was = approximated_;
        approximated_ = false;
        return was;
    }
    void Approximated() { approximated_ = true; }

private:
    bool Read();
    double start_;
    std::int64_t read_;     // coarse clock milliseconds of the last reading
    std::int64_t yielded_;  // of the last call of the thread's yield hook
    bool spent_ = false, stopped_ = false, approximated_ = false;
    TPlayBudget* outer_;    // the thread's budget before this one
};
// Whether the play under way on this thread has spent its budget, read between the pieces of a
// drawing call's work (false outside a play: a drawing of the program's own is never cut).
bool DrawingWorkSpent();
// Tells the play under way on this thread that a drawing call drew approximately (nothing outside a play).
void DrawingApproximated();
// The fill of polygons as runs of pixel rows (pixel centres inside by the rule) within `box`,
// the play's budget read between rows; and the number of rows the polygons' edges cross within
// `box`, the measure of a fill's work (the painter's fill and the runs both visit each crossing).
std::vector<QRect> PolygonFillRuns(const std::vector<QPolygon>& polygons, Qt::FillRule rule, const QRect& box);
double PolygonFillCrossings(const std::vector<QPolygon>& polygons, const QRect& box);
// What EnhMetaFilePlayShortfall says until the next play.
void SetPlayShortfall(const std::string& text);
// Marks the upper halves of the vector registers unused. Code of other libraries that leaves them
// in use (the toolkit's event loop does so now and then, before a window's paint) slows every
// scalar floating-point instruction after it on some processors until they are cleared: a picture
// of many curves, flattened in doubles, played half as fast in the window as alone. Cleared before
// each record; nothing on processors without the wide registers, or on the plain paths.
void ReleaseWideRegisters();
// The characters that the glyphs of a face stand for, read from the face's own character map;
// empty when no installed face has the font's name (another face's glyph numbers mean other
// glyphs). Kept for each face and style.
const QHash<quint32, char16_t>& GlyphCharacters(const LOGFONT& font);
