// 16-bit Windows metafiles: checking and playing their records through the GDI calls of a
// device context, the conversion into an enhanced picture (the records played onto the
// recording context) and back (the enhanced picture played onto a context that writes 16-bit
// records).
#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/Invariant.h"
#include "platform/rtl/System.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinEmfWriter.h"
#include "platform/win/WinMetaSink.h"
#include "platform/win/WinMetafile.h"

#include <QFile>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <memory>
#include <unordered_map>

namespace {

// Checks the header and the record framing; returns the end of the last sound record (the
// end-of-file record included), or 0 when the header is not a 16-bit metafile header. `broken`:
// whether a record's framing broke off before the end of the bytes.
size_t CheckWmf(const TByteView& v, std::string* error, bool* broken = nullptr)
{
    if (v.Size() < wmf::HEADER_SIZE) {
        if (error)
            *error = "too short for a metafile header";
        return 0;
    }
    const std::uint16_t type = v.U16(0), headerWords = v.U16(2), version = v.U16(4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) {
        if (error)
            *error = "no metafile header";
        return 0;
    }
    size_t offset = wmf::HEADER_SIZE;
    while (offset + 6 <= v.Size()) {
        const std::uint32_t words = v.U32(offset);
        if (words < 3 || words > (v.Size() - offset) / 2) {
            if (error)
                *error = "record framing broken at offset " + std::to_string(offset);
            if (broken)
                *broken = true;
            return offset;
        }
        const std::uint16_t function = v.U16(offset + 4);
        offset += size_t(words) * 2;
        if (function == wmf::EOF_)
            return offset;
    }
    return offset;
}

} // namespace

HMETAFILE MetaFileFromBytes(const std::uint8_t* data, size_t size, std::string* error)
{
    if (!data)
        return nullptr;
    const TByteView v(data, size);
    bool broken = false;
    const size_t end = CheckWmf(v, error, &broken);
    if (end == 0)
        return nullptr;
    auto mf = std::make_unique<MetaFileObject>();
    mf->bytes.assign(data, data + end);
    // close with an end-of-file record when the file was cut
    const TByteView c(mf->bytes.data(), mf->bytes.size());
    bool ended = false;
    for (size_t off = wmf::HEADER_SIZE; off + 6 <= c.Size(); off += size_t(c.U32(off)) * 2) {
        QUELM_INVARIANT(c.U32(off) >= 3 && c.Has(off, size_t(c.U32(off)) * 2),
                        "the records the check passed are whole and at least three words long");
        if (c.U16(off + 4) == wmf::EOF_)
            ended = true;
    }
    // what the bytes say otherwise than the records, said where the picture is drawn (the header's
    // count of 16-bit words, rewritten below, is the file's own)
    const std::uint64_t counted = std::uint64_t(v.U32(6)) * 2;
    const std::string counts = counted > size ? "Its header counts " + std::to_string(counted) +
                                                    " bytes, but the file holds only " + std::to_string(size)
                               : counted < end ? "Its header counts " + std::to_string(counted) +
                                                     " bytes, but its records go on past them"
                                               : std::string();
    if (broken)
        mf->damage = (counts.empty() ? std::string("Its") : counts + "; its") + " records break off at byte " +
                     std::to_string(end) + " of " + std::to_string(size) + "; what follows was not drawn.";
    else if (!ended)
        mf->damage = (counts.empty() ? std::string("It") : counts + "; it") +
                     " ends without its end record: it may have been cut short.";
    else if (!counts.empty())
        mf->damage = counts + " (its records end whole at byte " + std::to_string(end) + ")" +
                     (counted < end ? "; all of them were drawn." : ".");
    if (!ended) {
        const std::uint8_t eof[6] = {3, 0, 0, 0, 0, 0};
        mf->bytes.insert(mf->bytes.end(), eof, eof + 6);
    }
    const std::uint32_t words = std::uint32_t(mf->bytes.size() / 2);
    std::memcpy(mf->bytes.data() + 6, &words, 4);
    return mf.release();
}

HMETAFILE GetMetaFileA(const char* fileName)
{
    if (!fileName)
        return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!ReadRegularFile(fileName, bytes, size_t(1) << 31))
        return nullptr;
    return MetaFileFromBytes(bytes.data(), bytes.size());
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data)
{
    return MetaFileFromBytes(data, size);
}

UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, void* data)
{
    if (!mf)
        return 0;
    if (!data)
        return UINT(mf->bytes.size());
    if (size < mf->bytes.size())
        return 0;
    std::memcpy(data, mf->bytes.data(), mf->bytes.size());
    return UINT(mf->bytes.size());
}

BOOL DeleteMetaFile(HMETAFILE mf)
{
    delete mf;
    return mf ? TRUE : FALSE;
}

// ---------------------------------------------------------------- player

namespace {

// The parameter bytes a record of a drawing or state kind holds at the least: a shorter one is
// skipped, not played from parameters it does not hold (a LINETO without its point drew a line
// to the origin). Records that create objects still take their slot (the numbers of the objects
// after them stay as the picture means them); those of variable length are checked where read.
size_t MinimumParameterBytes(std::uint16_t function)
{
    using namespace wmf;
    switch (function) {
    case SETBKMODE: case SETMAPMODE: case SETROP2: case SETPOLYFILLMODE: case SETSTRETCHBLTMODE:
    case SETTEXTALIGN: case RESTOREDC: case SELECTOBJECT: case SELECTCLIPREGION: case SELECTPALETTE:
    case DELETEOBJECT: case INVERTREGION: case PAINTREGION: case POLYGON: case POLYLINE: case POLYPOLYGON:
    case TEXTOUT:
        return 2;
    case SETBKCOLOR: case SETTEXTCOLOR: case SETWINDOWORG: case SETWINDOWEXT: case SETVIEWPORTORG:
    case SETVIEWPORTEXT: case OFFSETWINDOWORG: case OFFSETVIEWPORTORG: case LINETO: case MOVETO: case FILLREGION:
        return 4;
    case SCALEWINDOWEXT: case SCALEVIEWPORTEXT: case EXCLUDECLIPRECT: case INTERSECTCLIPRECT: case ELLIPSE:
    case RECTANGLE: case SETPIXEL: case FRAMEREGION: case EXTTEXTOUT:
        return 8;
    case ROUNDRECT: case PATBLT:
        return 12;
    case ARC: case PIE: case CHORD:
        return 16;
    default:
        return 0;
    }
}

struct WmfObject {
    HGDIOBJ handle = nullptr; // pen, brush, font or region; null for palettes
    bool region = false;
};

class WmfPlayer {
public:
    WmfPlayer(HDC dc, const std::vector<std::uint8_t>& bytes, bool pictureMapping, std::string damage = {})
        : dc_(dc), v_(bytes.data(), bytes.size()), pictureMapping_(pictureMapping), damage_(std::move(damage))
    {
        table_.resize(std::max<std::uint16_t>(1, v_.U16(10)));
        baseDepth_ = dc_->SavedDepth();
    }
    // Every object the records created is freed: the states the picture saved and did not
    // restore are dropped first, since they hold the objects selected at the time.
    ~WmfPlayer()
    {
        if (dc_->SavedDepth() > baseDepth_)
            RestoreDC(dc_, baseDepth_ + 1);
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        SelectObject(dc_, GetStockObject(WHITE_BRUSH));
        SelectObject(dc_, GetStockObject(SYSTEM_FONT));
        for (WmfObject& o : table_)
            if (o.handle)
                DeleteObject(o.handle);
        for (HGDIOBJ o : retired_)
            DeleteObject(o);
    }

    // Within the budget of a play: the records past it are not drawn, and the play says so
    // (EnhMetaFilePlayShortfall) as the player of enhanced pictures does.
    // What the file's bytes said otherwise than its records comes first, and drawing records cut
    // short (their counts ask for more than their bytes hold) are counted and said at the end.
    bool Play()
    {
        SetPlayShortfall(damage_);
        unread_ = 0;
        const bool all = PlayRecords();
        for (const auto& [function, count] : undrawn_) {
            const std::string before = EnhMetaFilePlayShortfall();
            SetPlayShortfall((before.empty() ? "" : before + " ") + std::to_string(count) + " " + UndrawnKind(function) +
                             (count == 1 ? " record was" : " records were") + " not drawn: this program does not draw that kind.");
        }
        NoteLeftOut();
        if (unread_) {
            const std::string before = EnhMetaFilePlayShortfall();
            SetPlayShortfall((before.empty() ? "" : before + " ") + std::to_string(unread_) +
                             (unread_ == 1 ? " drawing record asks" : " drawing records ask") + " for more than " +
                             (unread_ == 1 ? "its" : "their") + " bytes hold; " + (unread_ == 1 ? "it was" : "they were") +
                             " not drawn whole.");
        }
        return all;
    }

private:
    void NoteLeftOut()
    {
        std::string said;
        const auto add = [&](size_t n, const std::string& one, const std::string& many) {
            if (n)
                said += (said.empty() ? "" : " ") + (n == 1 ? one : std::to_string(n) + many);
        };
        const std::string counted = std::to_string(table_.size());
        add(objectsLeftOut_, "An object was left out: the file creates more at once than its header counts (" + counted +
                                 "); the records that select it draw with the object selected before.",
            " objects were left out: the file creates more at once than its header counts (" + counted +
                "); the records that select them draw with the objects selected before.");
        add(regionsLeftOut_, "A region was left out: its scans ask for more than its record holds.",
            " regions were left out: their scans ask for more than their records hold.");
        add(regionsCut_, "A region was made in part: its rectangles ask for more work than a picture may take.",
            " regions were made in part: their rectangles ask for more work than a picture may take.");
        add(scalesLeftOut_, "A scale of the window was left out: it would take the window's extent past what a whole "
                            "number holds.",
            " scales of the window were left out: they would take the window's extent past what a whole number "
            "holds.");
        if (said.empty())
            return;
        const std::string before = EnhMetaFilePlayShortfall();
        SetPlayShortfall((before.empty() ? "" : before + " ") + said);
    }

    bool PlayRecords()
    {
        size_t offset = wmf::HEADER_SIZE;
        bool all = true;
        TPlayBudget budget;
        for (size_t i = 1; offset + 6 <= v_.Size(); ++i) {
            const std::uint32_t words = v_.U32(offset);
            const std::uint16_t function = v_.U16(offset + 4);
            if (words < 3 || words > (v_.Size() - offset) / 2)
                return false; // malformed: the play ends here
            if (function == wmf::EOF_)
                return all;
            if (budget.Spent(i, words > 2048)) {
                size_t rest = 0;
                for (size_t at = offset; at + 6 <= v_.Size() && v_.U32(at) >= 3 && v_.U32(at) <= (v_.Size() - at) / 2 &&
                                         v_.U16(at + 4) != wmf::EOF_;
                     at += size_t(v_.U32(at)) * 2)
                    ++rest;
                const std::string before = EnhMetaFilePlayShortfall();
                SetPlayShortfall((before.empty() ? "" : before + " ") +
                                 "It asks for more work than a picture may take; the rest of its records (" +
                                 std::to_string(rest) + " of " + std::to_string(i - 1 + rest) + ") were not drawn.");
                return false;
            }
            const TByteView r(v_.Data() + offset + 6, size_t(words) * 2 - 6);
            const bool cut = r.Size() < MinimumParameterBytes(function);
            if (cut || !Record(function, r) || !r.ok) {
                all = false; // skipped; the play goes on
                if ((cut || !r.ok) && DrawsOutput(function))
                    ++unread_;
            }
            offset += size_t(words) * 2;
        }
        return all;
    }
    static bool DrawsOutput(std::uint16_t function)
    {
        using namespace wmf;
        switch (function) {
        case LINETO: case POLYLINE: case POLYGON: case POLYPOLYGON: case RECTANGLE: case ROUNDRECT: case ELLIPSE:
        case ARC: case PIE: case CHORD: case SETPIXEL: case FLOODFILL: case EXTFLOODFILL: case TEXTOUT:
        case EXTTEXTOUT: case FILLREGION: case FRAMEREGION: case PAINTREGION: case INVERTREGION: case PATBLT:
        case BITBLT: case STRETCHBLT: case DIBBITBLT: case DIBSTRETCHBLT: case SETDIBTODEV: case STRETCHDIB:
            return true;
        default:
            return false;
        }
    }

    HDC dc_;
    TByteView v_;
    bool pictureMapping_;
    std::string damage_;   // what the file's bytes say otherwise than its records
    size_t unread_ = 0;    // drawing records whose counts ask for more than their bytes
    // Objects created while every slot the header counts was taken, regions whose scans ask for
    // more than their bytes hold or more work than a picture may take, and scales of the window
    // that would take its extent past a whole number's range: each left out (the records that
    // select such an object draw with the one selected before), and said.
    size_t objectsLeftOut_ = 0, regionsLeftOut_ = 0, regionsCut_ = 0, scalesLeftOut_ = 0;
    std::vector<WmfObject> table_;
    size_t freeFrom_ = 0; // no slot below it is free
    std::vector<HGDIOBJ> retired_;
    std::map<HGDIOBJ, LOGFONT> textFonts_; // fonts drawn with another face than the records name
    int baseDepth_ = 0; // saved states of the context before the play
    std::map<std::uint16_t, size_t> undrawn_; // drawing records of kinds not drawn here, by kind
    UINT textReading_ = 0; // ETO_RTLREADING where the last text with options read right to left

    int P(const TByteView& r, int i) const { return r.I16(size_t(i) * 2); }

    bool Add(HGDIOBJ handle, bool region = false)
    {
        // (from the lowest slot that may be free: a file that creates objects without deleting
        // them walked the whole table, up to 65535 slots, for each of them)
        for (; freeFrom_ < table_.size(); ++freeFrom_)
            if (WmfObject& o = table_[freeFrom_]; !o.handle && !o.region) {
                o.handle = handle;
                o.region = region;
                if (!handle)
                    o.region = true; // a palette or unknown object: the slot is taken
                return true;
            }
        if (handle)
            DeleteObject(handle);
        ++objectsLeftOut_;
        return false;
    }
    bool Points(const TByteView& r, size_t at, int count, std::vector<POINT>& out)
    {
        if (count < 0 || !r.Range(at, size_t(count), 4))
            return false;
        out.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            out[size_t(i)] = POINT{r.I16(at + size_t(i) * 4), r.I16(at + size_t(i) * 4 + 2)};
        return true;
    }
    // A packed DIB from `at` to the end of the record.
    bool Dib(const TByteView& r, size_t at, TCheckedDib& dib)
    {
        if (!r.Has(at, 40))
            return false;
        const std::uint32_t hsize = r.U32(at);
        const std::uint16_t bpp = r.U16(at + 14);
        const std::uint32_t compression = r.U32(at + 16);
        std::uint32_t used = r.U32(at + 32);
        if (bpp <= 8 && (used == 0 || used > (1u << bpp)))
            used = 1u << std::min<std::uint16_t>(bpp, 8);
        std::uint64_t table = compression == BI_BITFIELDS ? 12 : (bpp <= 8 ? used * 4ull : 0);
        if (compression == BI_JPEG || compression == BI_PNG || (compression == BI_BITFIELDS && hsize >= 52))
            table = 0;
        const std::uint64_t cbBmi = std::uint64_t(hsize) + table;
        if (hsize < 40 || cbBmi > r.Size() - at)
            return false;
        return ReadCheckedDib(r, at, size_t(cbBmi), at + size_t(cbBmi), r.Size() - at - size_t(cbBmi), dib);
    }
    bool DrawDib(const TCheckedDib& dib, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop)
    {
        const int syTop = dib.height > 0 ? std::abs(dib.height) - sy - sh : sy;
        return DrawCheckedDib(dc_, dib, x, y, w, h, sx, syTop, sw, sh, rop);
    }
    QPolygonF ArcPolygon(const TByteView& r, int kind)
    {
        // parameters: yEnd, xEnd, yStart, xStart, bottom, right, top, left
        const double l = P(r, 7), t = P(r, 6), rr = P(r, 5), b = P(r, 4);
        const QPointF s(P(r, 3), P(r, 2)), e(P(r, 1), P(r, 0));
        const double cx = (l + rr) / 2, cy = (t + b) / 2, rx = std::abs(rr - l) / 2, ry = std::abs(b - t) / 2;
        if (rx <= 0 || ry <= 0)
            return QPolygonF();
        auto angleOf = [&](QPointF q) { return std::atan2(-(q.y() - cy) / ry, (q.x() - cx) / rx) * 180 / M_PI; };
        const double a0 = angleOf(s);
        double sweep = angleOf(e) - a0;
        while (sweep <= 0)
            sweep += 360;
        const QRectF box(std::min(l, rr), std::min(t, b), 2 * rx, 2 * ry);
        QPainterPath p;
        if (kind == 1) {
            p.moveTo(cx, cy);
            p.arcTo(box, a0, sweep);
            p.closeSubpath();
        } else {
            p.arcMoveTo(box, a0);
            p.arcTo(box, a0, sweep);
            if (kind == 2)
                p.closeSubpath();
        }
        return p.toSubpathPolygons().value(0);
    }
    static std::vector<POINT> ToPoints(const QPolygonF& poly)
    {
        std::vector<POINT> d;
        for (const QPointF& q : poly)
            d.push_back(POINT{int(std::lround(q.x())), int(std::lround(q.y()))});
        return d;
    }
    // The characters of ANSI text bytes in the selected font's character set.
    std::u16string TextChars(const std::uint8_t* s, size_t n, std::vector<int>* dx)
    {
        const LOGFONT noFont{};
        const auto named = dc_->font ? textFonts_.find(dc_->font) : textFonts_.end();
        return MetafileTextChars(named != textFonts_.end() ? named->second
                                 : dc_->font              ? dc_->font->font
                                                          : noFont,
                                 s, n, false, dx);
    }
    WmfObject* Object(int index)
    {
        if (index < 0 || size_t(index) >= table_.size())
            return nullptr;
        return &table_[size_t(index)];
    }

    bool Record(std::uint16_t function, const TByteView& r)
    {
        QUELM_INVARIANT(table_.size() == std::max<std::uint16_t>(1, v_.U16(10)),
                        "the object table keeps the number of slots the header gives (at least one)");
        static const std::array<Handler, 256> handlers = RecordHandlers();
        const Handler handler = handlers[function & 0xFF];
        // a kind without a handler has no drawing effect here (escapes, palettes...)
        return handler.function == function && handler.play ? (this->*handler.play)(function, r) : true;
    }

    // The handler of each record kind, by the low byte of its number (each kind's own).
    struct Handler {
        std::uint16_t function = 0;
        bool (WmfPlayer::*play)(std::uint16_t, const TByteView&) = nullptr;
    };
    static std::array<Handler, 256> RecordHandlers()
    {
        using namespace wmf;
        std::array<Handler, 256> t{};
        const auto set = [&t](std::uint16_t function, bool (WmfPlayer::*play)(std::uint16_t, const TByteView&)) {
            QUELM_INVARIANT(!t[function & 0xFF].play, "each record kind has a low byte of its own");
            t[function & 0xFF] = Handler{function, play};
        };
        set(SAVEDC, &WmfPlayer::PlaySaveDC);
        set(RESTOREDC, &WmfPlayer::PlayRestoreDC);
        set(SETBKCOLOR, &WmfPlayer::PlaySetBkColor);
        set(SETTEXTCOLOR, &WmfPlayer::PlaySetTextColor);
        set(SETBKMODE, &WmfPlayer::PlaySetBkMode);
        set(SETMAPMODE, &WmfPlayer::PlaySetMapMode);
        set(SETROP2, &WmfPlayer::PlaySetRop2);
        set(SETPOLYFILLMODE, &WmfPlayer::PlaySetPolyFillMode);
        set(SETSTRETCHBLTMODE, &WmfPlayer::PlaySetStretchBltMode);
        set(SETTEXTALIGN, &WmfPlayer::PlaySetTextAlign);
        set(SETWINDOWORG, &WmfPlayer::PlaySetWindowOrg);
        set(SETWINDOWEXT, &WmfPlayer::PlaySetWindowExt);
        set(SETVIEWPORTORG, &WmfPlayer::PlaySetViewportOrg);
        set(SETVIEWPORTEXT, &WmfPlayer::PlaySetViewportExt);
        set(OFFSETWINDOWORG, &WmfPlayer::PlayOffsetWindowOrg);
        set(OFFSETVIEWPORTORG, &WmfPlayer::PlayOffsetViewportOrg);
        set(SCALEWINDOWEXT, &WmfPlayer::PlayScaleWindowExt);
        set(LINETO, &WmfPlayer::PlayLineTo);
        set(MOVETO, &WmfPlayer::PlayMoveTo);
        set(EXCLUDECLIPRECT, &WmfPlayer::PlayExcludeClipRect);
        set(INTERSECTCLIPRECT, &WmfPlayer::PlayIntersectClipRect);
        set(ELLIPSE, &WmfPlayer::PlayEllipse);
        set(RECTANGLE, &WmfPlayer::PlayRectangle);
        set(ROUNDRECT, &WmfPlayer::PlayRoundRect);
        set(ARC, &WmfPlayer::PlayArc);
        for (std::uint16_t function : {PIE, CHORD})
            set(function, &WmfPlayer::PlayPieOrChord);
        for (std::uint16_t function : {POLYGON, POLYLINE})
            set(function, &WmfPlayer::PlayPoly);
        set(POLYPOLYGON, &WmfPlayer::PlayPolyPolygon);
        set(TEXTOUT, &WmfPlayer::PlayTextOut);
        set(EXTTEXTOUT, &WmfPlayer::PlayExtTextOut);
        set(CREATEPENINDIRECT, &WmfPlayer::PlayCreatePen);
        set(CREATEBRUSHINDIRECT, &WmfPlayer::PlayCreateBrush);
        set(CREATEFONTINDIRECT, &WmfPlayer::PlayCreateFont);
        set(DIBCREATEPATTERNBRUSH, &WmfPlayer::PlayCreateDibPatternBrush);
        set(CREATEPATTERNBRUSH, &WmfPlayer::PlayCreatePatternBrush);
        set(CREATEPALETTE, &WmfPlayer::PlayCreatePalette);
        set(CREATEREGION, &WmfPlayer::PlayCreateRegion);
        set(SELECTOBJECT, &WmfPlayer::PlaySelectObject);
        set(SELECTCLIPREGION, &WmfPlayer::PlaySelectClipRegion);
        set(SELECTPALETTE, &WmfPlayer::PlaySelectPalette);
        set(DELETEOBJECT, &WmfPlayer::PlayDeleteObject);
        set(SETPIXEL, &WmfPlayer::PlaySetPixel);
        set(PATBLT, &WmfPlayer::PlayPatBlt);
        for (std::uint16_t function : {DIBBITBLT, DIBSTRETCHBLT})
            set(function, &WmfPlayer::PlayDibBlt);
        set(STRETCHDIB, &WmfPlayer::PlayStretchDib);
        set(SETDIBTODEV, &WmfPlayer::PlaySetDibToDev);
        for (std::uint16_t function : {FILLREGION, PAINTREGION, FRAMEREGION, INVERTREGION})
            set(function, &WmfPlayer::PlayRegion);
        for (std::uint16_t function : {FLOODFILL, EXTFLOODFILL, BITBLT, STRETCHBLT})
            set(function, &WmfPlayer::PlayUndrawn);
        return t;
    }

    // A drawing record of a kind this player does not draw (fills that spread over what is drawn
    // already, pictures in the device-dependent bitmaps of the oldest files): counted, and said.
    bool PlayUndrawn(std::uint16_t function, const TByteView&)
    {
        ++undrawn_[function];
        return true;
    }
    static std::string UndrawnKind(std::uint16_t function)
    {
        using namespace wmf;
        switch (function) {
        case FLOODFILL: return "FLOODFILL (flood fill)";
        case EXTFLOODFILL: return "EXTFLOODFILL (flood fill)";
        case BITBLT: return "BITBLT (device-dependent bitmap)";
        case STRETCHBLT: return "STRETCHBLT (device-dependent bitmap)";
        default: return "drawing";
        }
    }

    bool PlaySaveDC(std::uint16_t, const TByteView&)
    {
        SaveDC(dc_);
        return true;
    }

    bool PlayRestoreDC(std::uint16_t, const TByteView& r)
    {
        // levels count from the play's start; the caller's saved states stay out of reach
        const int level = P(r, 0), depth = dc_->SavedDepth();
        const int target = level < 0 ? depth + level + 1 : baseDepth_ + level;
        if (level == 0 || target <= baseDepth_ || target > depth)
            return false;
        RestoreDC(dc_, target);
        return true;
    }

    bool PlaySetBkColor(std::uint16_t, const TByteView& r)
    {
        SetBkColor(dc_, r.U32(0) & 0xFFFFFF);
        return true;
    }

    bool PlaySetTextColor(std::uint16_t, const TByteView& r)
    {
        SetTextColor(dc_, r.U32(0) & 0xFFFFFF);
        return true;
    }

    bool PlaySetBkMode(std::uint16_t, const TByteView& r)
    {
        SetBkMode(dc_, r.U16(0));
        return true;
    }

    bool PlaySetMapMode(std::uint16_t, const TByteView& r)
    {
        if (!pictureMapping_)
            SetMapMode(dc_, r.U16(0));
        return true;
    }

    bool PlaySetRop2(std::uint16_t, const TByteView& r)
    {
        SetROP2(dc_, r.U16(0));
        return true;
    }

    bool PlaySetPolyFillMode(std::uint16_t, const TByteView& r)
    {
        SetPolyFillMode(dc_, r.U16(0));
        return true;
    }

    bool PlaySetStretchBltMode(std::uint16_t, const TByteView& r)
    {
        SetStretchBltMode(dc_, r.U16(0));
        return true;
    }

    bool PlaySetTextAlign(std::uint16_t, const TByteView& r)
    {
        SetTextAlign(dc_, r.U16(0));
        return true;
    }

    bool PlaySetWindowOrg(std::uint16_t, const TByteView& r)
    {
        SetWindowOrgEx(dc_, P(r, 1), P(r, 0), nullptr);
        return true;
    }

    bool PlaySetWindowExt(std::uint16_t, const TByteView& r)
    {
        if (P(r, 0) != 0 && P(r, 1) != 0)
            SetWindowExtEx(dc_, P(r, 1), P(r, 0), nullptr);
        return true;
    }

    bool PlaySetViewportOrg(std::uint16_t, const TByteView& r)
    {
        if (!pictureMapping_)
            SetViewportOrgEx(dc_, P(r, 1), P(r, 0), nullptr);
        return true;
    }

    bool PlaySetViewportExt(std::uint16_t, const TByteView& r)
    {
        if (!pictureMapping_ && P(r, 0) != 0 && P(r, 1) != 0)
            SetViewportExtEx(dc_, P(r, 1), P(r, 0), nullptr);
        return true;
    }

    bool PlayOffsetWindowOrg(std::uint16_t, const TByteView& r)
    {
        POINT o{};
        GetWindowOrgEx(dc_, &o);
        SetWindowOrgEx(dc_, o.x + P(r, 1), o.y + P(r, 0), nullptr);
        return true;
    }

    bool PlayOffsetViewportOrg(std::uint16_t, const TByteView& r)
    {
        if (!pictureMapping_)
            OffsetViewportOrgEx(dc_, P(r, 1), P(r, 0), nullptr);
        return true;
    }

    bool PlayScaleWindowExt(std::uint16_t, const TByteView& r)
    {
        const int yd = P(r, 0), yn = P(r, 1), xd = P(r, 2), xn = P(r, 3);
        if (!xd || !yd || !xn || !yn)
            return true;
        // (in wide numbers: repeated scales took the extent past a whole number's range; an
        // extent beyond it is refused, as one of zero is)
        const std::int64_t cx = std::int64_t(dc_->windowExt.cx) * xn / xd, cy = std::int64_t(dc_->windowExt.cy) * yn / yd;
        if (cx < INT_MIN || cx > INT_MAX || cy < INT_MIN || cy > INT_MAX) {
            ++scalesLeftOut_;
            return false;
        }
        SetWindowExtEx(dc_, int(cx), int(cy), nullptr);
        return true;
    }

    bool PlayLineTo(std::uint16_t, const TByteView& r)
    {
        LineTo(dc_, P(r, 1), P(r, 0));
        return true;
    }

    bool PlayMoveTo(std::uint16_t, const TByteView& r)
    {
        MoveToEx(dc_, P(r, 1), P(r, 0), nullptr);
        return true;
    }

    bool PlayExcludeClipRect(std::uint16_t, const TByteView& r)
    {
        ExcludeClipRect(dc_, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
        return true;
    }

    bool PlayIntersectClipRect(std::uint16_t, const TByteView& r)
    {
        IntersectClipRect(dc_, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
        return true;
    }

    bool PlayEllipse(std::uint16_t, const TByteView& r)
    {
        Ellipse(dc_, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
        return true;
    }

    bool PlayRectangle(std::uint16_t, const TByteView& r)
    {
        Rectangle(dc_, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
        return true;
    }

    bool PlayRoundRect(std::uint16_t, const TByteView& r)
    {
        RoundRect(dc_, P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 0));
        return true;
    }

    bool PlayArc(std::uint16_t, const TByteView& r)
    {
        const auto pts = ToPoints(ArcPolygon(r, 0));
        if (r.ok && pts.size() > 1)
            Polyline(dc_, pts.data(), int(pts.size()));
        return true;
    }

    bool PlayPieOrChord(std::uint16_t function, const TByteView& r)
    {
        using namespace wmf;
        const auto pts = ToPoints(ArcPolygon(r, function == PIE ? 1 : 2));
        if (r.ok && pts.size() > 2)
            Polygon(dc_, pts.data(), int(pts.size()));
        return true;
    }

    bool PlayPoly(std::uint16_t function, const TByteView& r)
    {
        using namespace wmf;
        // the count is unsigned, as the poly-polygon's are: a polygon of 32768 to 65535 points
        // (which its bytes must hold) was taken as one of a negative count and left out unsaid
        std::vector<POINT> pts;
        if (!Points(r, 2, r.U16(0), pts))
            return false;
        if (function == POLYGON)
            Polygon(dc_, pts.data(), int(pts.size()));
        else
            Polyline(dc_, pts.data(), int(pts.size()));
        return true;
    }

    bool PlayPolyPolygon(std::uint16_t, const TByteView& r)
    {
        const int polys = r.U16(0);
        if (!r.Range(2, size_t(polys), 2))
            return false;
        std::vector<int> counts(static_cast<size_t>(polys));
        int total = 0;
        for (int i = 0; i < polys; ++i)
            total += counts[size_t(i)] = r.U16(2 + size_t(i) * 2);
        std::vector<POINT> pts;
        if (!Points(r, 2 + size_t(polys) * 2, total, pts))
            return false;
        if (polys > 0)
            PolyPolygon(dc_, pts.data(), counts.data(), polys);
        return true;
    }

    bool PlayTextOut(std::uint16_t, const TByteView& r)
    {
        const int n = r.U16(0);
        const std::uint8_t* s = r.Range(2, size_t(n), 1);
        const size_t after = 2 + size_t((n + 1) / 2) * 2;
        if (!s || !r.Has(after, 4))
            return false;
        const std::u16string t = TextChars(s, size_t(n), nullptr);
        // (a plain text record carries no options: it reads in the order the last text with
        // options asked for, as the readers of these files take it)
        ExtTextOutW(dc_, r.I16(after + 2), r.I16(after), textReading_, nullptr, t.data(), UINT(t.size()), nullptr);
        return true;
    }

    bool PlayExtTextOut(std::uint16_t, const TByteView& r)
    {
        const int y = P(r, 0), x = P(r, 1), n = r.U16(4);
        const UINT options = r.U16(6);
        size_t at = 8;
        RECT rect{};
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) && r.Has(8, 8);
        if (hasRect) {
            rect = RECT{P(r, 4), P(r, 5), P(r, 6), P(r, 7)};
            at = 16;
        }
        const std::uint8_t* s = r.Range(at, size_t(n), 1);
        if (!s)
            return false;
        const size_t dxAt = at + size_t((n + 1) / 2) * 2;
        std::vector<int> dx;
        if (n > 0 && r.Has(dxAt, size_t(n) * 2)) {
            dx.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                dx[size_t(i)] = r.I16(dxAt + size_t(i) * 2);
        }
        const std::u16string t = TextChars(s, size_t(n), &dx);
        textReading_ = options & ETO_RTLREADING;
        ExtTextOutW(dc_, x, y, (hasRect ? (options & (ETO_OPAQUE | ETO_CLIPPED)) : 0) | (options & ETO_RTLREADING),
                    hasRect ? &rect : nullptr, t.data(), UINT(t.size()), dx.empty() ? nullptr : dx.data());
        return true;
    }

    bool PlayCreatePen(std::uint16_t, const TByteView& r)
    {
        LOGPEN pen;
        pen.lopnStyle = r.U16(0) & PS_STYLE_MASK;
        pen.lopnWidth.x = std::max(0, P(r, 1));
        pen.lopnColor = r.U32(6) & 0xFFFFFF;
        if (!r.ok)
            return false;
        Add(CreatePenIndirect(&pen));
        return true;
    }

    bool PlayCreateBrush(std::uint16_t, const TByteView& r)
    {
        LOGBRUSH brush;
        brush.lbStyle = r.U16(0);
        brush.lbColor = r.U32(2) & 0xFFFFFF;
        brush.lbHatch = r.U16(6) & 7;
        if (!r.ok)
            return false;
        if (brush.lbStyle != BS_SOLID && brush.lbStyle != BS_NULL && brush.lbStyle != BS_HATCHED)
            brush.lbStyle = BS_SOLID;
        Add(CreateBrushIndirect(&brush));
        return true;
    }

    bool PlayCreateFont(std::uint16_t, const TByteView& r)
    {
        LOGFONT f;
        f.lfHeight = P(r, 0);
        f.lfWidth = P(r, 1);
        f.lfEscapement = P(r, 2);
        f.lfOrientation = P(r, 3);
        f.lfWeight = P(r, 4);
        f.lfItalic = r.U8(10);
        f.lfUnderline = r.U8(11);
        f.lfStrikeOut = r.U8(12);
        f.lfCharSet = r.U8(13);
        f.lfQuality = r.U8(16);
        f.lfPitchAndFamily = r.U8(17);
        if (!r.ok)
            return false;
        for (size_t i = 0; i + 18 < r.Size() && i < LF_FACESIZE - 1; ++i) {
            const char c = char(r.U8(18 + i));
            if (!c)
                break;
            f.lfFaceName[i] = c;
        }
        const LOGFONT glyphs = MetafileGlyphFont(f);
        HFONT font = CreateFontIndirect(&glyphs);
        if (std::memcmp(&glyphs, &f, sizeof f) != 0)
            textFonts_[font] = f; // the font the text records name, for their characters
        Add(font);
        return true;
    }

    bool PlayCreateDibPatternBrush(std::uint16_t, const TByteView& r)
    {
        TCheckedDib dib;
        HBRUSH brush = nullptr;
        if (Dib(r, 4, dib) && dib.drawable) {
            const BITMAPINFO* info = dib.Info();
            // the plain pattern style of one bit is monochrome: its bits alone count, 0 bits
            // drawing in the text colour and 1 bits in the background colour of when it draws
            const bool monochrome = r.U16(0) == BS_PATTERN && info->bmiHeader.biBitCount == 1 &&
                                    info->bmiHeader.biCompression == BI_RGB;
            const DWORD* masks = info->bmiHeader.biCompression == BI_BITFIELDS
                                     ? reinterpret_cast<const DWORD*>(info->bmiColors)
                                     : nullptr;
            static const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            const QImage image =
                DibToImage(&info->bmiHeader, dib.bits, monochrome ? kBlackWhite : info->bmiColors, masks);
            if (!image.isNull()) {
                HBITMAP bitmap = CreateBitmap(image.width(), image.height(), 1, 32, nullptr);
                bitmap->image = image.convertToFormat(QImage::Format_RGB32);
                brush = CreatePatternBrush(bitmap);
                brush->monochrome = monochrome;
                DeleteObject(bitmap);
            }
        }
        Add(brush ? brush : CreateSolidBrush(RGB(128, 128, 128)));
        return true;
    }

    bool PlayCreatePatternBrush(std::uint16_t, const TByteView& r)
    {
        // a device bitmap (rows top-down) after its 14-byte header and 18 reserved bytes; a
        // monochrome one draws its 0 bits in the text colour and its 1 bits in the background's
        // current at drawing
        const int width = P(r, 1), height = P(r, 2), rowBytes = P(r, 3);
        const int planes = r.U8(8), bits = r.U8(9);
        HBRUSH brush = nullptr;
        if (width > 0 && height > 0 && width <= 1024 && height <= 1024 && planes == 1 &&
            (bits == 1 || bits == 24 || bits == 32) && rowBytes >= (width * bits + 7) / 8) {
            const std::uint8_t* rows = r.Range(32, size_t(rowBytes) * size_t(height), 1);
            if (rows) {
                QImage image(width, height, QImage::Format_RGB32);
                // a monochrome one is black and white here and takes its colours when it draws
                const QRgb ink = qRgb(0, 0, 0), paper = qRgb(255, 255, 255);
                for (int y = 0; y < height; ++y) {
                    const std::uint8_t* row = rows + size_t(y) * size_t(rowBytes);
                    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = 0; x < width; ++x) {
                        if (bits == 1)
                            out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? paper : ink;
                        else {
                            const std::uint8_t* px = row + size_t(x) * size_t(bits / 8);
                            out[x] = qRgb(px[2], px[1], px[0]);
                        }
                    }
                }
                HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
                bitmap->image = image;
                brush = CreatePatternBrush(bitmap);
                brush->monochrome = bits == 1;
                DeleteObject(bitmap);
            }
        }
        Add(brush ? brush : CreateSolidBrush(RGB(128, 128, 128)));
        return true;
    }

    bool PlayCreatePalette(std::uint16_t, const TByteView&)
    {
        Add(nullptr);
        return true;
    }

    bool PlayCreateRegion(std::uint16_t, const TByteView& r)
    {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        bool cut = false;
        if (!ReadRegion(r, region->region, cut)) {
            DeleteObject(region);
            ++regionsLeftOut_;
            return false;
        }
        regionsCut_ += cut;
        Add(region, true);
        return true;
    }

    bool PlaySelectObject(std::uint16_t, const TByteView& r)
    {
        WmfObject* o = Object(r.U16(0));
        if (!o || (!o->handle && !o->region))
            return false;
        if (o->handle && o->handle->objectType() == OBJ_REGION)
            return SelectRegion(static_cast<HRGN>(o->handle));
        if (o->handle)
            SelectObject(dc_, o->handle);
        return true;
    }

    bool PlaySelectClipRegion(std::uint16_t, const TByteView& r)
    {
        WmfObject* o = Object(r.U16(0));
        if (!o)
            return false;
        if (o->handle && o->handle->objectType() == OBJ_REGION)
            return SelectRegion(static_cast<HRGN>(o->handle));
        SelectClipRgn(dc_, nullptr);
        return true;
    }

    bool PlaySelectPalette(std::uint16_t, const TByteView& r)
    {
        return Object(r.U16(0)) != nullptr;
    }

    bool PlayDeleteObject(std::uint16_t, const TByteView& r)
    {
        WmfObject* o = Object(r.U16(0));
        if (!o)
            return false;
        if (o->handle)
            retired_.push_back(o->handle); // may still be selected: freed after the play
        *o = WmfObject{};
        freeFrom_ = std::min(freeFrom_, size_t(o - table_.data()));
        return true;
    }

    bool PlaySetPixel(std::uint16_t, const TByteView& r)
    {
        SetPixelV(dc_, P(r, 3), P(r, 2), r.U32(0) & 0xFFFFFF);
        return true;
    }

    bool PlayPatBlt(std::uint16_t, const TByteView& r)
    {
        PatBlt(dc_, P(r, 5), P(r, 4), P(r, 3), P(r, 2), r.U32(0));
        return true;
    }

    bool PlayDibBlt(std::uint16_t function, const TByteView& r)
    {
        using namespace wmf;
        const bool stretch = function == DIBSTRETCHBLT;
        const size_t fixed = stretch ? 9 : 7; // parameter words without the reserved word
        const DWORD rop = r.U32(0);
        if (r.Size() == (fixed + 1) * 2 + 0 || r.Size() < 40 + fixed * 2) {
            // no bitmap: a pattern operation
            const int base = stretch ? 6 : 4;
            PatBlt(dc_, P(r, base + 3), P(r, base + 2), P(r, base + 1), P(r, base), rop);
            return r.ok;
        }
        if (!TakesPicture(r, fixed * 2))
            return true;
        TCheckedDib dib;
        if (!Dib(r, fixed * 2, dib))
            return false;
        if (stretch)
            DrawDib(dib, P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), rop);
        else
            DrawDib(dib, P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 4), P(r, 3), rop);
        return true;
    }

    // Whether the picture whose header starts at `at` is to be decoded: a recording context
    // past its budget for pictures leaves it out.
    bool TakesPicture(const TByteView& r, size_t at) const
    {
        return !r.Has(at + 12, 0) || EnhMetaFileTakesPicture(dc_, r.I32(at + 4), r.I32(at + 8));
    }

    // A picture of run-length rows goes to a recording of an enhanced metafile as it is coded.
    bool KeptCoded(const TByteView& r, size_t at, int x, int y, int w, int h, int sx, int sy, int sw, int sh, DWORD rop)
    {
        if (!r.Has(at, 40))
            return false;
        const std::uint32_t hsize = r.U32(at), compression = r.U32(at + 16);
        const std::uint16_t bpp = r.U16(at + 14);
        if ((compression != BI_RLE8 && compression != BI_RLE4) || hsize < 40 || bpp > 8)
            return false;
        std::uint32_t used = r.U32(at + 32);
        if (used == 0 || used > (1u << bpp))
            used = 1u << bpp;
        const std::uint64_t cbBmi = std::uint64_t(hsize) + used * 4ull;
        if (cbBmi > r.Size() - at)
            return false;
        const size_t bits = at + size_t(cbBmi);
        return EnhMetaFileKeepsCodedDib(dc_, x, y, w, h, sx, sy, sw, sh, r.Data() + at, size_t(cbBmi), r.Data() + bits,
                                        r.Size() - bits, rop);
    }

    bool PlayStretchDib(std::uint16_t, const TByteView& r)
    {
        if (KeptCoded(r, 22, P(r, 10), P(r, 9), P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), r.U32(0)))
            return true;
        if (!TakesPicture(r, 22))
            return true;
        TCheckedDib dib;
        if (!Dib(r, 22, dib))
            return false;
        DrawDib(dib, P(r, 10), P(r, 9), P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), r.U32(0));
        return true;
    }

    bool PlaySetDibToDev(std::uint16_t, const TByteView& r)
    {
        if (!TakesPicture(r, 18))
            return true;
        TCheckedDib dib;
        if (!Dib(r, 18, dib))
            return false;
        DrawDib(dib, P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 6), P(r, 5), SRCCOPY);
        return true;
    }

    bool PlayRegion(std::uint16_t function, const TByteView& r)
    {
        using namespace wmf;
        WmfObject* o = Object(r.U16(0));
        if (!o || !o->handle || o->handle->objectType() != OBJ_REGION)
            return false;
        HRGN region = static_cast<HRGN>(o->handle);
        if (function == FILLREGION || function == FRAMEREGION) {
            WmfObject* b = Object(r.U16(2));
            if (!b || !b->handle || b->handle->objectType() != OBJ_BRUSH)
                return false;
            if (function == FILLREGION)
                FillRgn(dc_, region, static_cast<HBRUSH>(b->handle));
            else
                FrameRgn(dc_, region, static_cast<HBRUSH>(b->handle), std::max(1, P(r, 3)), std::max(1, P(r, 2)));
        } else if (function == PAINTREGION) {
            PaintRgn(dc_, region);
        }
        return true;
    }

    bool SelectRegion(HRGN region)
    {
        // region objects hold logical coordinates; the clip is kept in device pixels
        QRegion device;
        for (const QRect& q : region->region) {
            const RECT d = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
            const QPoint a = dc_->ToDevice(d.left, d.top), b = dc_->ToDevice(d.right, d.bottom);
            device += QRect(a, b - QPoint(1, 1)).normalized();
        }
        HRGN temp = CreateRectRgn(0, 0, 0, 0);
        temp->region = device;
        SelectClipRgn(dc_, temp);
        DeleteObject(temp);
        return true;
    }

    // The region object: header of 22 bytes (bounding box at 14), then scans of
    // count, top, bottom, count pairs of left/right, count again.
    // `cut`: the play's budget was spent while the rectangles were joined (those joined are kept).
    static bool ReadRegion(const TByteView& r, QRegion& out, bool& cut)
    {
        const int scans = r.U16(10);
        if (!r.Has(0, 22))
            return false;
        size_t at = 22;
        QVector<QRect> rects;
        for (int s = 0; s < scans; ++s) {
            const std::uint16_t count = r.U16(at);
            const int top = r.I16(at + 2), bottom = r.I16(at + 4);
            if (count % 2 || !r.Range(at + 6, count, 2) || !r.Has(at + 6 + size_t(count) * 2, 2))
                return false;
            for (int k = 0; k < count; k += 2) {
                const int left = r.I16(at + 6 + size_t(k) * 2), right = r.I16(at + 8 + size_t(k) * 2);
                if (right > left && bottom > top)
                    rects.push_back(QRect(left, top, right - left, bottom - top));
            }
            at += 6 + size_t(count) * 2 + 2;
        }
        for (size_t i = 0; i < size_t(rects.size()); ++i) {
            if (i % 256 == 255 && DrawingWorkSpent()) {
                cut = true;
                break;
            }
            out += rects[qsizetype(i)];
        }
        return true;
    }
};

// ---------------------------------------------------------------- writer

// What the 16-bit format could not keep of a picture: characters no character set holds, and
// pictures blended by their alpha (written opaque).
struct TWmfLosses {
    std::map<char32_t, size_t> characters;
    size_t seeThroughPictures = 0;
    size_t overThePage = 0; // of those, blended over a white page (what lay behind not drawn again)
    size_t splitRightToLeft = 0; // texts read right to left written in records of several character sets
};

// The single-byte character sets a 16-bit metafile's text is written in, Western first, each
// with the byte of every character beyond ASCII it holds (read back as the readers here read them).
struct TWmfCharset {
    BYTE charSet;
    std::map<char16_t, std::uint8_t> bytes;
};
const std::vector<TWmfCharset>& WmfCharsets()
{
    static const std::vector<TWmfCharset> sets = [] {
        std::vector<TWmfCharset> all;
        for (BYTE cs : {BYTE(ANSI_CHARSET), BYTE(238), BYTE(204), BYTE(161), BYTE(162), BYTE(186), BYTE(177),
                        BYTE(178), BYTE(222)}) {
            TWmfCharset set{cs, {}};
            for (int b = 0x80; b <= 0xFF; ++b) {
                const char byte = char(b);
                const QString one = CharsetBytesToQString(cs, std::string_view(&byte, 1));
                if (one.size() == 1 && one[0] != QChar(0xFFFD) && !(one[0].unicode() >= 0x80 && one[0].unicode() < 0xA0))
                    set.bytes.emplace(char16_t(one[0].unicode()), std::uint8_t(b));
            }
            all.push_back(std::move(set));
        }
        return all;
    }();
    return sets;
}

// One record's share of a text: `count` characters from `first`, as bytes of `charSet`.
struct TWmfTextRun {
    int charSet = 0;
    size_t first = 0, count = 0;
    std::string bytes;
};

// Splits a text into runs that each one character set holds whole (the font's own set first,
// then the others in the order above), none longer than a record takes. A character no set
// holds is written as '?' and counted in `lost`; a character beyond the 16-bit range takes a
// '?' for each of its two units (one advance each).
std::vector<TWmfTextRun> SplitWmfText(const LOGFONT& font, const std::u16string& text,
                                      std::map<char32_t, size_t>* lost)
{
    constexpr size_t kMaxRun = 0x7FFF;
    std::vector<TWmfTextRun> runs;
    // the character at `i` is lost: a pair of surrogates counts once, as the character it makes
    const auto lose = [&](size_t i) {
        const char16_t c = text[i];
        if (!lost)
            return;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1]))
            ++(*lost)[QChar::surrogateToUcs4(c, text[i + 1])];
        else if (!QChar::isLowSurrogate(c) || i == 0 || !QChar::isHighSurrogate(text[i - 1]))
            ++(*lost)[c];
    };
    if (font.lfCharSet == SYMBOL_CHARSET || font.lfCharSet == OEM_CHARSET) {
        // glyph codes of the font, kept as they are
        for (size_t i = 0; i < text.size(); ++i) {
            if (runs.empty() || runs.back().count == kMaxRun)
                runs.push_back(TWmfTextRun{font.lfCharSet, i, 0, {}});
            const char16_t c = text[i];
            std::uint8_t b = '?';
            if (c < 0x100 || (c >= 0xF000 && c <= 0xF0FF))
                b = std::uint8_t(c & 0xFF);
            else
                lose(i);
            runs.back().bytes.push_back(char(b));
            ++runs.back().count;
        }
        return runs;
    }
    const std::vector<TWmfCharset>& sets = WmfCharsets();
    // the font's own set: Western and the default set read as the Western code page
    size_t own = 0;
    for (size_t k = 0; k < sets.size(); ++k)
        if (sets[k].charSet == font.lfCharSet)
            own = k;
    const int ownCharSet = own == 0 && (font.lfCharSet == DEFAULT_CHARSET || font.lfCharSet == ANSI_CHARSET)
                               ? font.lfCharSet
                               : sets[own].charSet;
    const auto holds = [&](size_t k, char16_t c) { return c < 0x80 || sets[k].bytes.count(c) != 0; };
    // Characters every set holds (ASCII) before the first one beyond them go into the set of that
    // one where the font's own set lacks it: a line of Hebrew after a bracket or a label stays one
    // record, which a reader lays out in its directions as a whole (a bracket or digits in a
    // record of their own lose the letters that decide their place).
    size_t current = own;
    for (const char16_t c : text) {
        if (c < 0x80)
            continue;
        for (size_t k = 0; k < sets.size() && !holds(own, c); ++k)
            if (holds(k, c)) {
                current = k;
                break;
            }
        break;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        size_t set = current;
        if (!holds(current, c)) {
            if (holds(own, c)) {
                set = own;
            } else {
                for (size_t k = 0; k < sets.size(); ++k)
                    if (holds(k, c)) {
                        set = k;
                        break;
                    }
            }
        }
        const int charSet = set == own ? ownCharSet : sets[set].charSet;
        if (runs.empty() || runs.back().count == kMaxRun || runs.back().charSet != charSet)
            runs.push_back(TWmfTextRun{charSet, i, 0, {}});
        current = set;
        std::uint8_t b = '?';
        if (holds(set, c))
            b = c < 0x80 ? std::uint8_t(c) : sets[set].bytes.at(c);
        else
            lose(i);
        runs.back().bytes.push_back(char(b));
        ++runs.back().count;
    }
    return runs;
}

class TWmfWriter : public IGdiMetaSink {
public:
    TByteWriter out;
    std::vector<bool> slotUsed;
    std::uint32_t maxRecord = 0;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    int pen = -1, brush = -1, font = -1, clipRegion = -1;
    LOGPEN penDesc{};
    LOGBRUSH brushDesc{};
    LOGFONT fontDesc{};    // the font of the context
    LOGFONT writtenFont{}; // the font record selected in the file (its character set may differ)
    bool hasClip = false;
    TWmfLosses losses;
    QRegion clip;
    bool drawn = false; // a drawing record was written
    // The picture written and its page in the writer's units: what lies behind a blend is drawn
    // again from it.
    HENHMETAFILE source = nullptr;
    QSize page;
    size_t behindDrawn = 0;
    double behindSeconds = 0; // processor time those plays took

    TWmfWriter()
    {
        for (int i = 0; i < int(wmf::HEADER_SIZE); ++i)
            out.U8(0);
    }
    size_t Begin(std::uint16_t function)
    {
        const size_t at = out.Size();
        out.U32(0);
        out.U16(function);
        return at;
    }
    void End(size_t at)
    {
        if (out.Size() % 2)
            out.U8(0);
        const std::uint32_t words = std::uint32_t((out.Size() - at) / 2);
        out.Patch32(at, words);
        maxRecord = std::max(maxRecord, words);
    }
    static std::int16_t C(long v) { return std::int16_t(std::clamp(v, -32768L, 32767L)); }
    void Words(std::uint16_t function, std::initializer_list<long> params)
    {
        const size_t at = Begin(function);
        for (long p : params)
            out.I16(C(p));
        End(at);
    }
    int NewSlot()
    {
        for (size_t i = 0; i < slotUsed.size(); ++i)
            if (!slotUsed[i]) {
                slotUsed[i] = true;
                return int(i);
            }
        slotUsed.push_back(true);
        return int(slotUsed.size() - 1);
    }
    void Delete(int& slot)
    {
        if (slot < 0)
            return;
        Words(wmf::DELETEOBJECT, {slot});
        slotUsed[size_t(slot)] = false;
        slot = -1;
    }
    int CreatePenRecord(const LOGPEN& p)
    {
        const int slot = NewSlot();
        const size_t at = Begin(wmf::CREATEPENINDIRECT);
        // a 16-bit metafile's pens have no user style: such a pen is written solid
        out.U16(std::uint16_t((p.lopnStyle & PS_STYLE_MASK) == PS_USERSTYLE ? PS_SOLID : p.lopnStyle));
        out.I16(C(p.lopnWidth.x));
        out.I16(0);
        out.U32(p.lopnColor);
        End(at);
        return slot;
    }
    int CreateBrushRecord(const LOGBRUSH& b, const QImage& pattern, bool monochrome)
    {
        const int slot = NewSlot();
        if (b.lbStyle == BS_PATTERN && !pattern.isNull() && monochrome) {
            // the plain pattern style: its bits take the colours current at drawing
            const std::vector<std::uint8_t> dib = ImageToDib1(pattern);
            const size_t at = Begin(wmf::DIBCREATEPATTERNBRUSH);
            out.U16(BS_PATTERN);
            out.U16(DIB_RGB_COLORS);
            out.Raw(dib.data(), dib.size());
            End(at);
            return slot;
        }
        if (b.lbStyle == BS_PATTERN && !pattern.isNull()) {
            const std::vector<std::uint8_t> dib = ImageToDib32(pattern);
            const size_t at = Begin(wmf::DIBCREATEPATTERNBRUSH);
            out.U16(5); // DIB pattern
            out.U16(DIB_RGB_COLORS);
            out.Raw(dib.data(), dib.size());
            End(at);
            return slot;
        }
        const size_t at = Begin(wmf::CREATEBRUSHINDIRECT);
        out.U16(std::uint16_t(b.lbStyle == BS_PATTERN ? BS_SOLID : b.lbStyle));
        out.U32(b.lbColor);
        out.U16(std::uint16_t(b.lbHatch));
        End(at);
        return slot;
    }
    void Sync(HDC dc)
    {
        drawn = true; // (every drawing call comes here first)
        if (dc->textColor != textColor) {
            const size_t at = Begin(wmf::SETTEXTCOLOR);
            out.U32(textColor = dc->textColor);
            End(at);
        }
        if (dc->bkColor != bkColor) {
            const size_t at = Begin(wmf::SETBKCOLOR);
            out.U32(bkColor = dc->bkColor);
            End(at);
        }
        if (dc->bkMode != bkMode)
            Words(wmf::SETBKMODE, {bkMode = dc->bkMode});
        if (dc->rop2 != rop2)
            Words(wmf::SETROP2, {rop2 = dc->rop2});
        if (dc->polyFillMode != fillMode)
            Words(wmf::SETPOLYFILLMODE, {fillMode = dc->polyFillMode});
        if (dc->stretchMode != stretchMode)
            Words(wmf::SETSTRETCHBLTMODE, {stretchMode = dc->stretchMode});
        if (dc->textAlign != textAlign)
            Words(wmf::SETTEXTALIGN, {long(textAlign = dc->textAlign)});
        if (dc->hasClip != hasClip || (hasClip && dc->clip != clip)) {
            hasClip = dc->hasClip;
            clip = dc->clip;
            WriteClip();
        }
        LOGPEN p = dc->pen ? dc->pen->pen : LOGPEN{};
        if (dc->pen && dc->pen == GetStockObject(DC_PEN))
            p.lopnColor = dc->dcPenColor;
        if (pen < 0 || p.lopnStyle != penDesc.lopnStyle || p.lopnWidth.x != penDesc.lopnWidth.x ||
            p.lopnColor != penDesc.lopnColor) {
            const int slot = CreatePenRecord(p);
            Words(wmf::SELECTOBJECT, {slot});
            Delete(pen);
            pen = slot;
            penDesc = p;
        }
        LOGBRUSH b = dc->brush ? dc->brush->brush : LOGBRUSH{};
        if (dc->brush && dc->brush == GetStockObject(DC_BRUSH))
            b.lbColor = dc->dcBrushColor;
        if (brush < 0 || b.lbStyle != brushDesc.lbStyle || b.lbColor != brushDesc.lbColor ||
            b.lbHatch != brushDesc.lbHatch || b.lbStyle == BS_PATTERN) {
            const int slot = CreateBrushRecord(b, dc->brush ? dc->brush->pattern : QImage(),
                                               dc->brush && dc->brush->monochrome);
            Words(wmf::SELECTOBJECT, {slot});
            Delete(brush);
            brush = slot;
            brushDesc = b;
        }
    }
    // Selects a font record of `desc` in character set `charSet` (-1: the font's own).
    void SyncFont(const LOGFONT& desc, int charSet)
    {
        LOGFONT f = desc;
        if (charSet >= 0)
            f.lfCharSet = BYTE(charSet);
        if (font < 0 || std::memcmp(&f, &writtenFont, sizeof(LOGFONT)) != 0) {
            const int slot = NewSlot();
            const size_t at = Begin(wmf::CREATEFONTINDIRECT);
            out.I16(C(f.lfHeight));
            out.I16(C(f.lfWidth));
            out.I16(C(f.lfEscapement));
            out.I16(C(f.lfOrientation));
            out.I16(C(f.lfWeight));
            out.U8(f.lfItalic);
            out.U8(f.lfUnderline);
            out.U8(f.lfStrikeOut);
            out.U8(f.lfCharSet);
            out.U8(f.lfOutPrecision);
            out.U8(f.lfClipPrecision);
            out.U8(f.lfQuality);
            out.U8(f.lfPitchAndFamily);
            char face[LF_FACESIZE] = {};
            std::memcpy(face, f.lfFaceName, LF_FACESIZE - 1);
            out.Raw(face, LF_FACESIZE);
            End(at);
            Words(wmf::SELECTOBJECT, {slot});
            Delete(font);
            font = slot;
            writtenFont = f;
        }
        fontDesc = desc;
    }
    void WriteClip()
    {
        const QRegion region = hasClip ? clip : QRegion(-32768, -32768, 65535, 65535);
        // bands of equal top and bottom become one scan; the edges past a box's last pixel are
        // counted wide (a box of a picture's clip may reach from near the least int to the largest)
        struct Scan {
            long top, bottom;
            std::vector<std::pair<long, long>> spans;
        };
        std::vector<Scan> scans;
        for (const QRect& q : region) {
            const long top = q.top(), bottom = long(q.bottom()) + 1;
            if (scans.empty() || scans.back().top != top || scans.back().bottom != bottom)
                scans.push_back(Scan{top, bottom, {}});
            scans.back().spans.emplace_back(q.left(), long(q.right()) + 1);
        }
        const int slot = NewSlot();
        const size_t at = Begin(wmf::CREATEREGION);
        const size_t start = out.Size();
        const QRect b = region.boundingRect();
        size_t maxScan = 0;
        for (const Scan& s : scans)
            maxScan = std::max(maxScan, s.spans.size());
        out.U16(0);
        out.U16(6);
        out.U32(0);
        const size_t sizeAt = out.Size();
        out.U16(0);
        out.U16(std::uint16_t(std::min<size_t>(scans.size(), 0xFFFF)));
        out.U16(std::uint16_t(std::min<size_t>(maxScan, 0x7FFF)));
        out.I16(C(b.left()));
        out.I16(C(b.top()));
        out.I16(C(long(b.right()) + 1));
        out.I16(C(long(b.bottom()) + 1));
        for (const Scan& s : scans) {
            const std::uint16_t count = std::uint16_t(std::min<size_t>(s.spans.size() * 2, 0xFFFE));
            out.U16(count);
            out.I16(C(s.top));
            out.I16(C(s.bottom));
            for (size_t k = 0; k < size_t(count / 2); ++k) {
                out.I16(C(s.spans[k].first));
                out.I16(C(s.spans[k].second));
            }
            out.U16(count);
        }
        const std::uint16_t bytes = std::uint16_t(std::min<size_t>(out.Size() - start, 0xFFFF));
        out.bytes[sizeAt] = std::uint8_t(bytes);
        out.bytes[sizeAt + 1] = std::uint8_t(bytes >> 8);
        End(at);
        Words(wmf::SELECTCLIPREGION, {slot});
        int s = slot;
        Delete(s);
    }
    // Written in place, not byte by byte: a converted curve gives hundreds of points.
    void PointsOut(const POINT* p, int n)
    {
        if (n <= 0)
            return;
        const size_t at = out.bytes.size();
        out.bytes.resize(at + size_t(n) * 4);
        std::uint8_t* b = out.bytes.data() + at;
        for (int i = 0; i < n; ++i, b += 4) {
            const auto x = std::uint16_t(C(p[i].x)), y = std::uint16_t(C(p[i].y));
            b[0] = std::uint8_t(x), b[1] = std::uint8_t(x >> 8), b[2] = std::uint8_t(y), b[3] = std::uint8_t(y >> 8);
        }
    }

    void LineTo(HDC dc, int x, int y) override
    {
        Sync(dc);
        Words(wmf::MOVETO, {dc->current.y, dc->current.x});
        Words(wmf::LINETO, {y, x});
    }
    // The points at the file's resolution with each run of equal points made one.
    static std::vector<POINT> Merged(const POINT* p, size_t n)
    {
        std::vector<POINT> m;
        m.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const POINT q{C(p[i].x), C(p[i].y)};
            if (m.empty() || m.back().x != q.x || m.back().y != q.y)
                m.push_back(q);
        }
        return m;
    }
    void PolyRecord(std::uint16_t function, const POINT* p, size_t n)
    {
        const size_t at = Begin(function);
        out.U16(std::uint16_t(n));
        PointsOut(p, int(n));
        End(at);
    }
    // An open line of any length: pieces of at most 32,767 points, each starting at the point
    // the one before it ended on.
    void PolylinePieces(const std::vector<POINT>& p)
    {
        constexpr size_t kMax = 0x7FFF;
        if (p.size() < 2)
            return;
        for (size_t from = 0; from + 1 < p.size(); from += kMax - 1)
            PolyRecord(wmf::POLYLINE, p.data() + from, std::min(kMax, p.size() - from));
    }
    // Filled shapes of which some have more points than a record holds. Each such polygon
    // becomes a fan of pieces that share its first point: the chords between the pieces run
    // once each way, so in one poly-polygon record the pieces cover what the whole covered, under
    // either fill mode. The fill is written without a pen, then each outline as closed lines.
    void LargePolygons(const std::vector<std::vector<POINT>>& polys)
    {
        constexpr size_t kMax = 0x7FFF;
        std::vector<std::vector<POINT>> pieces;
        for (const std::vector<POINT>& p : polys) {
            if (p.size() <= kMax) {
                pieces.push_back(p);
                continue;
            }
            for (size_t from = 1; from + 1 < p.size(); from += kMax - 2) {
                const size_t to = std::min(p.size(), from + kMax - 1);
                std::vector<POINT> piece{p[0]};
                piece.insert(piece.end(), p.begin() + std::ptrdiff_t(from), p.begin() + std::ptrdiff_t(to));
                pieces.push_back(std::move(piece));
                if (to == p.size())
                    break;
            }
        }
        if (brushDesc.lbStyle != BS_NULL) {
            LOGPEN none;
            none.lopnStyle = PS_NULL;
            const int tempPen = CreatePenRecord(none);
            Words(wmf::SELECTOBJECT, {tempPen});
            for (size_t from = 0; from < pieces.size(); from += kMax) {
                const size_t n = std::min(kMax, pieces.size() - from);
                const size_t at = Begin(wmf::POLYPOLYGON);
                out.U16(std::uint16_t(n));
                for (size_t i = from; i < from + n; ++i)
                    out.U16(std::uint16_t(pieces[i].size()));
                for (size_t i = from; i < from + n; ++i)
                    PointsOut(pieces[i].data(), int(pieces[i].size()));
                End(at);
            }
            Words(wmf::SELECTOBJECT, {pen});
            int temp = tempPen;
            Delete(temp);
        }
        if ((penDesc.lopnStyle & PS_STYLE_MASK) != PS_NULL)
            for (const std::vector<POINT>& p : polys) {
                std::vector<POINT> closed = p;
                if (!closed.empty())
                    closed.push_back(closed.front());
                PolylinePieces(closed);
            }
    }
    void Poly(HDC dc, bool polygon, const POINT* points, int count) override
    {
        if (!points || count < 2)
            return;
        Sync(dc);
        if (count <= 0x7FFF) {
            PolyRecord(polygon ? wmf::POLYGON : wmf::POLYLINE, points, size_t(count));
            return;
        }
        std::vector<POINT> p = Merged(points, size_t(count));
        if (!polygon)
            PolylinePieces(p);
        else if (p.size() <= 0x7FFF)
            PolyRecord(wmf::POLYGON, p.data(), p.size());
        else
            LargePolygons({p});
    }
    void PolyPoly(HDC dc, bool polygon, const POINT* points, const int* counts, int polys) override
    {
        if (!points || !counts || polys <= 0)
            return;
        long long total = 0;
        bool fits = polys <= 0x7FFF;
        for (int i = 0; i < polys; ++i) {
            if (counts[i] < 0)
                return;
            fits = fits && counts[i] <= 0x7FFF;
            total += counts[i];
        }
        if (total > 0x3FFFFFFF)
            return;
        if (!polygon) {
            for (int i = 0; i < polys; ++i) {
                Poly(dc, false, points, counts[i]);
                points += counts[i];
            }
            return;
        }
        Sync(dc);
        if (!fits) {
            std::vector<std::vector<POINT>> shapes;
            for (int i = 0; i < polys; ++i) {
                shapes.push_back(Merged(points, size_t(counts[i])));
                points += counts[i];
            }
            LargePolygons(shapes);
            return;
        }
        const size_t at = Begin(wmf::POLYPOLYGON);
        out.U16(std::uint16_t(polys));
        for (int i = 0; i < polys; ++i)
            out.U16(std::uint16_t(counts[i]));
        PointsOut(points, int(total));
        End(at);
    }
    void Shape(HDC dc, TMetaShape shape, RECT r, POINT a, POINT b) override
    {
        Sync(dc);
        switch (shape) {
        case TMetaShape::Rectangle: Words(wmf::RECTANGLE, {r.bottom, r.right, r.top, r.left}); break;
        case TMetaShape::Ellipse: Words(wmf::ELLIPSE, {r.bottom, r.right, r.top, r.left}); break;
        case TMetaShape::RoundRect: Words(wmf::ROUNDRECT, {a.y, a.x, r.bottom, r.right, r.top, r.left}); break;
        case TMetaShape::Arc: case TMetaShape::Pie: case TMetaShape::Chord:
            Words(shape == TMetaShape::Arc ? wmf::ARC : shape == TMetaShape::Pie ? wmf::PIE : wmf::CHORD,
                  {b.y, b.x, a.y, a.x, r.bottom, r.right, r.top, r.left});
            break;
        }
    }
    void FillRects(HDC dc, const QRegion& region, BrushObject* with)
    {
        Sync(dc);
        int tempBrush = -1, tempPen = -1;
        if (with) {
            LOGBRUSH b = with->brush;
            if (with == GetStockObject(DC_BRUSH))
                b.lbColor = dc->dcBrushColor;
            tempBrush = CreateBrushRecord(b, with->pattern, with->monochrome);
            Words(wmf::SELECTOBJECT, {tempBrush});
        }
        LOGPEN none;
        none.lopnStyle = PS_NULL;
        tempPen = CreatePenRecord(none);
        Words(wmf::SELECTOBJECT, {tempPen});
        for (const QRect& q : region)
            Words(wmf::RECTANGLE, {long(q.bottom()) + 2, long(q.right()) + 2, q.top(), q.left()});
        Words(wmf::SELECTOBJECT, {pen});
        Delete(tempPen);
        if (with) {
            Words(wmf::SELECTOBJECT, {brush});
            Delete(tempBrush);
        }
    }
    void FillRect(HDC dc, const RECT& rect, BrushObject* b) override
    {
        if (b && rect.right > rect.left && rect.bottom > rect.top)
            FillRects(dc, QRegion(RectToQRect(rect)), b);
    }
    void Region(HDC dc, TMetaRegionOp op, RegionObject* region, BrushObject* b, int, int) override
    {
        if (!region)
            return;
        if (op == TMetaRegionOp::Fill && b)
            FillRects(dc, region->region, b);
        else if (op == TMetaRegionOp::Paint)
            FillRects(dc, region->region, nullptr);
    }
    void SetPixel(HDC dc, int x, int y, COLORREF color) override
    {
        Sync(dc);
        const size_t at = Begin(wmf::SETPIXEL);
        out.U32(color);
        out.I16(C(y));
        out.I16(C(x));
        End(at);
    }
    void Image(HDC dc, int x, int y, int w, int h, const QImage& image, DWORD rop)
    {
        Sync(dc);
        const std::vector<std::uint8_t> dib = ImageToDib32(image);
        const size_t at = Begin(wmf::STRETCHDIB);
        out.U32(rop);
        out.U16(DIB_RGB_COLORS);
        for (long v : {long(image.height()), long(image.width()), 0L, 0L, long(h), long(w), long(y), long(x)})
            out.I16(C(v));
        out.Raw(dib.data(), dib.size());
        End(at);
    }
    // What lies behind a blend over (x, y, w, h), at `size` pixels: the records before it played
    // again onto a white page. At most a million pixels are drawn (then stretched) and at most
    // kBehindPlays blends of a picture, in at most kBehindSeconds of the processor, are drawn over
    // it; past that, or where the area cannot be mapped, the blend goes over the white page.
    static constexpr size_t kBehindPlays = 64;
    static constexpr double kBehindSeconds = 2.0;
    QImage Behind(HDC dc, int x, int y, int w, int h, QSize size)
    {
        QImage white(size, QImage::Format_RGB32);
        white.fill(Qt::white);
        const size_t record = EnhMetaFileOuterRecord();
        const QPoint a = dc->ToDevice(x, y), b = dc->ToDevice(x + w, y + h);
        const double dw = std::abs(double(b.x()) - a.x()), dh = std::abs(double(b.y()) - a.y());
        if (!source || record == 0 || dw < 1 || dh < 1 || page.isEmpty() || behindDrawn >= kBehindPlays ||
            behindSeconds > kBehindSeconds) {
            ++losses.overThePage;
            return white;
        }
        const double shrink = std::min(1.0, std::sqrt(1e6 / (double(size.width()) * size.height())));
        const int iw = std::max(1, int(std::lround(size.width() * shrink))),
                  ih = std::max(1, int(std::lround(size.height() * shrink)));
        const double kx = iw / dw, ky = ih / dh;
        const double left = -std::min(a.x(), b.x()) * kx, top = -std::min(a.y(), b.y()) * ky;
        const double right = left + page.width() * kx, bottom = top + page.height() * ky;
        constexpr double kReach = 1 << 28;
        if (std::max({std::abs(left), std::abs(top), std::abs(right), std::abs(bottom)}) > kReach) {
            ++losses.overThePage;
            return white;
        }
        ++behindDrawn;
        QImage behind(iw, ih, QImage::Format_RGB32);
        behind.fill(Qt::white);
        {
            DeviceContext raster(&behind);
            const RECT rect{int(std::lround(left)), int(std::lround(top)), int(std::lround(right)),
                            int(std::lround(bottom))};
            const std::string shortfall = EnhMetaFilePlayShortfall(); // the written play's, kept
            const std::clock_t start = std::clock();
            PlayEnhMetaFileBefore(&raster, source, &rect, record);
            behindSeconds += double(std::clock() - start) / CLOCKS_PER_SEC;
            SetPlayShortfall(shortfall);
        }
        // the picture is written over (x, y, w, h) as the file maps it: mirrored where it turns an axis
        behind = behind.mirrored(b.x() < a.x(), b.y() < a.y());
        if (behind.size() != size)
            behind = behind.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return behind.convertToFormat(QImage::Format_RGB32);
    }
    // A blended picture at the size its place takes in the source's pixels, each of its own
    // pixels repeated (as a blend stretches it), where that is larger than it and holds at most
    // kFinestBlend pixels (else as large as that allows, or as it is).
    static constexpr double kFinestBlend = 512.0 * 512.0;
    QImage ShownSize(HDC dc, int w, int h, const QImage& colours) const
    {
        if (!source || page.isEmpty())
            return colours;
        const ENHMETAHEADER& header = source->header;
        const double frameW = double(header.rclFrame.right) - header.rclFrame.left;
        const double frameH = double(header.rclFrame.bottom) - header.rclFrame.top;
        if (!(frameW > 0 && frameH > 0))
            return colours;
        // the source's pixels (96 an inch) in a unit of the page
        const double kx = frameW * 96 / 2540 / page.width(), ky = frameH * 96 / 2540 / page.height();
        const QPoint a = dc->ToDevice(0, 0), b = dc->ToDevice(w, h);
        double sw = std::abs(double(b.x()) - a.x()) * kx, sh = std::abs(double(b.y()) - a.y()) * ky;
        if (!(sw * sh > double(colours.width()) * colours.height()))
            return colours;
        const double fit = std::min(1.0, std::sqrt(kFinestBlend / (sw * sh)));
        sw *= fit, sh *= fit;
        if (sw < colours.width() || sh < colours.height())
            return colours;
        const QSize size(std::max(1, int(std::lround(sw))), std::max(1, int(std::lround(sh))));
        return colours.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation); // (each pixel repeated)
    }
    // The format keeps no alpha. A picture whose pixels are each clear or opaque (a transparent
    // copy) is written so that the picture beneath stays where it is clear: a mask is ANDed on
    // first (white there, black elsewhere), then the colours ORed (black there). A picture blended
    // by a partial alpha is written as it looked: blended over what lies behind it, opaque.
    void Blend(HDC dc, int x, int y, int w, int h, const QImage& source) override
    {
        const QImage colours = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        bool clear = false, partly = false;
        for (int row = 0; row < colours.height() && !partly; ++row) {
            const auto* in = reinterpret_cast<const QRgb*>(colours.constScanLine(row));
            for (int col = 0; col < colours.width(); ++col) {
                const int alpha = qAlpha(in[col]);
                clear = clear || alpha == 0;
                partly = partly || (alpha > 0 && alpha < 255);
            }
        }
        QImage paint(colours.size(), QImage::Format_RGB32);
        if (partly) {
            ++losses.seeThroughPictures;
            // Written at the size the picture shows (its place in the source's pixels) where that
            // is finer than its own pixels, at most kFinestBlend pixels: what lies behind keeps its
            // edges inside a pixel of a small picture stretched wide (a see-through fill is one
            // pixel stretched over its shape).
            const QImage shown = ShownSize(dc, w, h, colours);
            const QImage behind = Behind(dc, x, y, w, h, shown.size());
            paint = QImage(shown.size(), QImage::Format_RGB32);
            for (int row = 0; row < shown.height(); ++row) {
                const auto* in = reinterpret_cast<const QRgb*>(shown.constScanLine(row));
                const auto* under = reinterpret_cast<const QRgb*>(behind.constScanLine(row));
                auto* p = reinterpret_cast<QRgb*>(paint.scanLine(row));
                for (int col = 0; col < shown.width(); ++col) {
                    const int keep = 255 - qAlpha(in[col]);
                    const auto over = [keep](int top, int below) { return std::min(255, top + (below * keep + 127) / 255); };
                    p[col] = qRgb(over(qRed(in[col]), qRed(under[col])), over(qGreen(in[col]), qGreen(under[col])),
                                  over(qBlue(in[col]), qBlue(under[col])));
                }
            }
            Image(dc, x, y, w, h, paint, SRCCOPY);
            return;
        }
        QImage mask(colours.size(), QImage::Format_RGB32);
        for (int row = 0; row < colours.height(); ++row) {
            const auto* in = reinterpret_cast<const QRgb*>(colours.constScanLine(row));
            auto* p = reinterpret_cast<QRgb*>(paint.scanLine(row));
            auto* m = reinterpret_cast<QRgb*>(mask.scanLine(row));
            for (int col = 0; col < colours.width(); ++col) {
                const bool none = qAlpha(in[col]) == 0;
                p[col] = none ? qRgb(0, 0, 0) : (in[col] | 0xFF000000u);
                m[col] = none ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            }
        }
        if (!clear) {
            Image(dc, x, y, w, h, paint, SRCCOPY);
            return;
        }
        Image(dc, x, y, w, h, mask, SRCAND);
        Image(dc, x, y, w, h, paint, SRCPAINT);
    }
    void Blit(HDC dc, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) override
    {
        if (!src) {
            Sync(dc);
            const size_t at = Begin(wmf::PATBLT);
            out.U32(rop);
            for (long v : {long(h), long(w), long(y), long(x)})
                out.I16(C(v));
            End(at);
            return;
        }
        QImage* image = src->Image();
        if (!image)
            return;
        const QRect area =
            QRectFromExtent(src->ToDevice(sx, sy), std::abs(std::int64_t(sw)), std::abs(std::int64_t(sh))).intersected(image->rect());
        if (!area.isEmpty())
            Image(dc, x, y, w, h, image->copy(area), rop);
    }
    // A picture of run-length rows kept as it is coded (a few kilobytes of runs for what decodes
    // to many megabytes): the format's own bitmap records take such rows.
    void CodedDib(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const std::uint8_t* header,
                  size_t headerSize, const std::uint8_t* bits, size_t bitsSize, DWORD rop)
    {
        Sync(dc);
        const size_t at = Begin(wmf::STRETCHDIB);
        out.U32(rop);
        out.U16(DIB_RGB_COLORS);
        for (long v : {long(sh), long(sw), long(sy), long(sx), long(h), long(w), long(y), long(x)})
            out.I16(C(v));
        out.Raw(header, headerSize);
        out.Raw(bits, bitsSize);
        End(at);
    }
    void DibBlit(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                 const BITMAPINFO* info, UINT, DWORD rop) override
    {
        if (!info)
            return;
        const QImage image = DibInfoToImage(info, bits);
        const QRect area =
            QRectFromExtent(QPoint(sx, sy), std::abs(std::int64_t(sw)), std::abs(std::int64_t(sh))).intersected(image.rect());
        if (!image.isNull() && !area.isEmpty())
            Image(dc, x, y, w, h, image.copy(area), rop);
    }
    // One run of text in one character set: bytes and advances for at most 32,767 characters.
    void TextRecord(int x, int y, UINT options, const RECT* rect, const std::string& bytes, const int* dx)
    {
        const size_t at = Begin(wmf::EXTTEXTOUT);
        out.I16(C(y));
        out.I16(C(x));
        out.U16(std::uint16_t(bytes.size()));
        const bool withRect = rect && (options & (ETO_OPAQUE | ETO_CLIPPED));
        out.U16(std::uint16_t((withRect ? (options & (ETO_OPAQUE | ETO_CLIPPED)) : 0) | (options & ETO_RTLREADING)));
        if (withRect)
            for (long v : {long(rect->left), long(rect->top), long(rect->right), long(rect->bottom)})
                out.I16(C(v));
        out.Raw(bytes.data(), bytes.size());
        if (bytes.size() % 2)
            out.U8(0);
        if (dx)
            for (size_t i = 0; i < bytes.size(); ++i)
                out.I16(C(dx[i]));
        End(at);
    }
    void Text(HDC dc, int x, int y, UINT options, const RECT* rect, const std::u16string& text, const int* dx) override
    {
        Sync(dc);
        const LOGFONT font = dc->font ? dc->font->font : LOGFONT{};
        std::vector<TWmfTextRun> runs = SplitWmfText(font, text, &losses.characters);
        if (runs.empty()) {
            SyncFont(font, -1);
            TextRecord(x, y, options, rect, std::string(), nullptr);
            return;
        }
        if (runs.size() == 1) {
            SyncFont(font, runs[0].charSet);
            TextRecord(x, y, options, rect, runs[0].bytes, dx);
            return;
        }
        // Several runs: each stands where the advances of the characters before it put it,
        // along the baseline, with the text's alignment kept for the whole. A text the line
        // layout reorders puts each run where the layout shows it, when the run's clusters stand
        // side by side there (a reader lays out each record alone, and lays out a run so placed
        // as the line did); a run the layout shows in pieces keeps its place in the stored order,
        // and may so show in another order, which the save says.
        const bool reordered = (options & ETO_RTLREADING) || std::any_of(text.begin(), text.end(), [](char16_t c) {
            const QChar::Direction d = QChar(c).direction();
            return d == QChar::DirR || d == QChar::DirAL;
        });
        std::vector<int> advances(text.size());
        if (dx) {
            advances.assign(dx, dx + text.size());
        } else if (text.size() <= 0x7FFFFFFF &&
                   GetTextLineAdvances(dc, text.data(), int(text.size()), options, advances.data())) {
            // (a text laid out as a line: the advances it is drawn with)
        } else {
            // each character measured once: a long text repeats few characters, and a measure
            // costs more than the rest of the conversion
            std::unordered_map<char16_t, int> measured;
            for (size_t i = 0; i < text.size(); ++i) {
                auto [it, fresh] = measured.try_emplace(text[i], 0);
                if (fresh) {
                    SIZE s{};
                    GetTextExtentPoint32W(dc, text.data() + i, 1, &s);
                    it->second = s.cx;
                }
                advances[i] = it->second;
            }
        }
        long long total = 0;
        for (int a : advances)
            total += a;
        const double angle = font.lfEscapement / 10.0 * M_PI / 180.0;
        const double ux = std::cos(angle), uy = -std::sin(angle);
        const UINT horizontal = textAlign & (TA_CENTER | TA_RIGHT | TA_LEFT);
        // each run's start along the line: its place in the stored order, or where the line shows it
        std::vector<long long> runStart(runs.size());
        std::vector<UINT> runReading(runs.size(), options & UINT(ETO_RTLREADING));
        {
            long long stored = 0;
            for (size_t k = 0; k < runs.size(); ++k) {
                runStart[k] = stored;
                for (size_t i = runs[k].first; i < runs[k].first + runs[k].count; ++i)
                    stored += advances[i];
            }
        }
        if (reordered) {
            std::vector<long long> cell(text.size());
            bool shown = text.size() <= 0x7FFFFFFF &&
                         GetTextLineCells(dc, text.data(), int(text.size()), options, advances.data(), cell.data());
            std::vector<long long> shownStart(runs.size());
            for (size_t k = 0; shown && k < runs.size(); ++k) {
                // the run's cells (a cluster's characters share one), each as wide as its characters' advances
                std::map<long long, long long> cells;
                long long width = 0;
                for (size_t i = runs[k].first; i < runs[k].first + runs[k].count; ++i) {
                    shown = shown && advances[i] >= 0;
                    width += advances[i];
                    cells[cell[i]] += advances[i];
                }
                // (side by side: the cells fill the span they stand in)
                long long right = cells.begin()->first;
                for (const auto& [at, wide] : cells)
                    right = std::max(right, at + wide);
                shown = shown && right - cells.begin()->first == width;
                shownStart[k] = cells.begin()->first;
                // and the run laid out alone, read either way, sets them as the line did (a space at
                // the run's end stands where the line's reading puts it)
                bool alike = false;
                for (UINT reading : {options & UINT(ETO_RTLREADING), (options & UINT(ETO_RTLREADING)) ^ UINT(ETO_RTLREADING)}) {
                    if (!shown || alike)
                        break;
                    std::vector<long long> alone(runs[k].count);
                    alike = GetTextLineCells(dc, text.data() + runs[k].first, int(runs[k].count), reading,
                                             advances.data() + runs[k].first, alone.data());
                    for (size_t i = 0; alike && i < runs[k].count; ++i)
                        alike = alone[i] == cell[runs[k].first + i] - shownStart[k];
                    if (alike)
                        runReading[k] = reading;
                }
                shown = shown && alike;
            }
            if (shown)
                runStart = shownStart;
            else
                ++losses.splitRightToLeft;
        }
        for (size_t k = 0; k < runs.size(); ++k) {
            const TWmfTextRun& run = runs[k];
            long long width = 0;
            for (size_t i = run.first; i < run.first + run.count; ++i)
                width += advances[i];
            const long long start = runStart[k];
            double along = double(start);
            if (horizontal == TA_RIGHT)
                along = double(start + width - total);
            else if (horizontal == TA_CENTER)
                along = double(start) + double(width) / 2 - double(total) / 2;
            SyncFont(font, run.charSet);
            // the opaque box is filled once, by the first run; the clip box holds for each
            TextRecord(int(std::lround(x + along * ux)), int(std::lround(y + along * uy)),
                       ((k == 0 ? options : (options & ~UINT(ETO_OPAQUE))) & ~UINT(ETO_RTLREADING)) | runReading[k], rect, run.bytes,
                       advances.data() + run.first);
        }
    }

    std::vector<std::uint8_t> Finish()
    {
        const size_t at = Begin(wmf::EOF_);
        End(at);
        out.bytes[0] = 1;
        out.bytes[2] = 9;
        out.bytes[4] = 0x00;
        out.bytes[5] = 0x03;
        out.Patch32(6, std::uint32_t(out.Size() / 2));
        out.bytes[10] = std::uint8_t(slotUsed.size());
        out.bytes[11] = std::uint8_t(slotUsed.size() >> 8);
        out.Patch32(12, maxRecord);
        return std::move(out.bytes);
    }
};

} // namespace

BOOL PlayMetaFile(HDC dc, HMETAFILE mf)
{
    if (!dc || !mf)
        return FALSE;
    WmfPlayer player(dc, mf->bytes, false);
    return player.Play() ? TRUE : FALSE;
}

namespace {

// The enhanced metafile that a 16-bit one carries whole in its comment records: escape records
// of the comment kind marked "WMFC", each with its share of the file's bytes, as a program that
// converted an enhanced metafile writes them (its 16-bit records are then a coarser copy of the
// same picture). Null when there is none or the chunks do not make up the whole file.
HENHMETAFILE EmbeddedEnhMetaFile(const TByteView& v)
{
    constexpr std::uint16_t kCommentEscape = 15;
    constexpr std::uint32_t kIdentifier = 0x43464D57, kChunkHead = 34;
    std::vector<std::uint8_t> bytes;
    std::uint32_t total = 0, count = 0, seen = 0;
    for (size_t off = wmf::HEADER_SIZE; off + 6 <= v.Size() && v.U32(off) >= 3; off += size_t(v.U32(off)) * 2) {
        const size_t length = size_t(v.U32(off)) * 2;
        if (length > v.Size() - off)
            break;
        if (v.U16(off + 4) != wmf::ESCAPE || length < 10 + kChunkHead || v.U16(off + 6) != kCommentEscape)
            continue;
        const size_t at = off + 10;
        const std::uint16_t byteCount = v.U16(off + 8);
        if (byteCount < kChunkHead || at + byteCount > off + length || v.U32(at) != kIdentifier || v.U32(at + 4) != 1)
            continue;
        const std::uint32_t records = v.U32(at + 18), current = v.U32(at + 22), remaining = v.U32(at + 26),
                            size = v.U32(at + 30);
        if (seen == 0) {
            if (size == 0 || size > v.Size())
                return nullptr;
            total = size;
            count = records;
        }
        if (size != total || records != count || current > byteCount - kChunkHead || current > total - bytes.size() ||
            remaining != total - bytes.size() - current)
            return nullptr;
        bytes.insert(bytes.end(), v.Data() + at + kChunkHead, v.Data() + at + kChunkHead + current);
        ++seen;
    }
    if (seen == 0 || seen != count || bytes.size() != total)
        return nullptr;
    return EnhMetaFileFromBytes(bytes.data(), bytes.size());
}

} // namespace

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* picture)
{
    std::unique_ptr<MetaFileObject> mf(MetaFileFromBytes(data, size));
    if (!mf)
        return nullptr;
    // A picture that carries its enhanced metafile is that metafile.
    if (HENHMETAFILE embedded = EmbeddedEnhMetaFile(TByteView(mf->bytes.data(), mf->bytes.size())))
        return embedded;
    const int horzRes = GetDeviceCaps(reference, HORZRES), vertRes = GetDeviceCaps(reference, VERTRES);
    const int horzSize = std::max(1, GetDeviceCaps(reference, HORZSIZE)),
              vertSize = std::max(1, GetDeviceCaps(reference, VERTSIZE));
    // The window extent the records set, for pictures without a size of their own.
    const TByteView v(mf->bytes.data(), mf->bytes.size());
    int extX = 0, extY = 0;
    for (size_t off = wmf::HEADER_SIZE; off + 6 <= v.Size() && v.U32(off) >= 3; off += size_t(v.U32(off)) * 2)
        if (v.U16(off + 4) == wmf::SETWINDOWEXT && v.U32(off) >= 5) {
            extY = std::abs(v.I16(off + 6));
            extX = std::abs(v.I16(off + 8));
            break;
        }
    const bool pictureSize = picture && (picture->mm == MM_ANISOTROPIC || picture->mm == MM_ISOTROPIC) &&
                             picture->xExt > 0 && picture->yExt > 0;
    RECT frame{0, 0, 0, 0};
    if (pictureSize) {
        frame.right = picture->xExt;
        frame.bottom = picture->yExt;
    } else {
        const int px = extX > 0 ? extX : 1000, py = extY > 0 ? extY : 1000;
        frame.right = int(std::lround(px * horzSize * 100.0 / std::max(1, horzRes)));
        frame.bottom = int(std::lround(py * vertSize * 100.0 / std::max(1, vertRes)));
    }
    HDC dc = CreateEnhMetaFileA(reference, nullptr, &frame, nullptr);
    if (pictureSize) {
        const int pw = std::max(1, int(std::lround(double(frame.right) * horzRes / (horzSize * 100.0))));
        const int ph = std::max(1, int(std::lround(double(frame.bottom) * vertRes / (vertSize * 100.0))));
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, extX > 0 ? extX : pw, extY > 0 ? extY : ph, nullptr);
        SetViewportExtEx(dc, pw, ph, nullptr);
    }
    try {
        WmfPlayer player(dc, mf->bytes, pictureSize, mf->damage);
        player.Play(); // a broken record ends the picture; what came before it stays
    } catch (const std::bad_alloc&) {
        SetPlayShortfall("There was not enough memory to turn all of it into an enhanced picture; what it asked "
                         "for last was left out.");
    }
    if (const size_t left = EnhMetaFilePicturesLeftOut(dc)) {
        const std::string before = EnhMetaFilePlayShortfall();
        SetPlayShortfall((before.empty() ? "" : before + " ") + std::to_string(left) +
                         (left == 1 ? " picture was" : " pictures were") +
                         " left out: with those before them they would take more memory than a picture may.");
    }
    return CloseEnhMetaFile(dc);
}

namespace {

std::string WmfLossText(const TWmfLosses& losses)
{
    std::string blends;
    if (losses.seeThroughPictures > 0)
        blends = std::to_string(losses.seeThroughPictures) +
                 (losses.seeThroughPictures == 1 ? " see-through picture is" : " see-through pictures are") +
                 " written opaque: a 16-bit metafile keeps no transparency." +
                 (losses.overThePage == 0 ? std::string(" Each is blended over what lies behind it.")
                  : losses.overThePage == losses.seeThroughPictures
                      ? std::string(losses.overThePage == 1 ? " It is" : " They are") + " blended over a white page."
                      : " " + std::to_string(losses.overThePage) +
                            (losses.overThePage == 1 ? " of them is" : " of them are") +
                            " blended over a white page, the others over what lies behind them.");
    if (losses.splitRightToLeft > 0) {
        const size_t n = losses.splitRightToLeft;
        blends += std::string(blends.empty() ? "" : " ") + std::to_string(n) + (n == 1 ? " text" : " texts") +
                  " read right to left " + (n == 1 ? "holds" : "hold") +
                  " letters of several character sets: the letters of each set are written as a text of their own, "
                  "which a reader lays out alone, so the parts may show in another order.";
    }
    if (losses.characters.empty())
        return blends;
    std::string text = (blends.empty() ? "" : blends + " ") + "No character set of a 16-bit metafile holds ";
    size_t shown = 0;
    for (const auto& [c, times] : losses.characters) {
        if (shown == 20) {
            text += ", and " + std::to_string(losses.characters.size() - shown) + " more";
            break;
        }
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
        text += (shown ? ", " : "") + std::string(code);
        if (times > 1)
            text += " (" + std::to_string(times) + " times)";
        ++shown;
    }
    return text + ": each is written as \"?\".";
}

} // namespace

bool WinMetaFileKeepsCodedDib(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                              const std::uint8_t* header, size_t headerSize, const std::uint8_t* bits, size_t bitsSize,
                              DWORD rop)
{
    auto* writer = dc ? dynamic_cast<TWmfWriter*>(dc->MetaSink) : nullptr;
    if (!writer || !KeepableRunLengthDib(header, headerSize, bitsSize))
        return false;
    writer->CodedDib(dc, x, y, w, h, sx, sy, sw, sh, header, headerSize, bits, bitsSize, rop);
    return true;
}

std::vector<std::uint8_t> WinMetaFileBytes(HENHMETAFILE emf, std::string* lost)
{
    if (lost)
        lost->clear();
    if (!emf)
        return {};
    const ENHMETAHEADER& h = emf->header;
    double fw = double(h.rclFrame.right) - h.rclFrame.left, fh = double(h.rclFrame.bottom) - h.rclFrame.top;
    if (fw <= 0 || fh <= 0) {
        fw = std::max(1.0, double(h.rclBounds.right) - h.rclBounds.left) * 2540 / 96;
        fh = std::max(1.0, double(h.rclBounds.bottom) - h.rclBounds.top) * 2540 / 96;
    }
    const double scale = std::min(1.0, 32000.0 / std::max(fw, fh));
    const int w = std::max(1, int(std::lround(fw * scale))), hgt = std::max(1, int(std::lround(fh * scale)));
    TWmfWriter writer;
    writer.source = emf;
    writer.page = QSize(w, hgt);
    writer.Words(wmf::SETMAPMODE, {MM_ANISOTROPIC});
    writer.Words(wmf::SETWINDOWORG, {0, 0});
    writer.Words(wmf::SETWINDOWEXT, {hgt, w});
    DeviceContext dc(static_cast<QPainter*>(nullptr), QSize(w, hgt));
    dc.MetaSink = &writer;
    const RECT rect{0, 0, w, hgt};
    PlayEnhMetaFile(&dc, emf, &rect);
    dc.MetaSink = nullptr;
    if (lost) {
        // what the play itself changed (see-through fills drawn opaque) or left out
        *lost = WmfLossText(writer.losses);
        const std::string played = EnhMetaFilePlayShortfall();
        if (!played.empty())
            *lost += (lost->empty() ? "" : " ") + played;
    }
    if (!writer.drawn) {
        // A picture drawn only in EMF+ records of kinds not drawn here gives no drawing: no
        // empty file is written for it.
        for (const TEmfRecordRef& ref : emf->records)
            if (ref.type == emf::GDICOMMENT && ref.size >= 16 &&
                TByteView(emf->bytes.data() + ref.offset, ref.size).U32(12) == 0x2B464D45) {
                if (lost)
                    *lost = "Its drawing is in EMF+ records of kinds this program cannot draw, so a 16-bit "
                            "metafile of it would hold nothing.";
                return {};
            }
    }
    return writer.Finish();
}

UINT GetWinMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data, int mapMode, HDC reference)
{
    (void)mapMode;
    (void)reference;
    if (!emf)
        return 0;
    const std::vector<std::uint8_t> bytes = WinMetaFileBytes(emf, nullptr);
    if (!data)
        return UINT(bytes.size());
    if (size < bytes.size())
        return 0;
    std::memcpy(data, bytes.data(), bytes.size());
    return UINT(bytes.size());
}
