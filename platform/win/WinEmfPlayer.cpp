// Plays enhanced-metafile records through the GDI calls of a device context. The player keeps
// the picture's own state (mapping mode, window and viewport, world transform, objects, clip,
// path) and draws everything in the target's device pixels: each logical point goes through
// the world transform, the page mapping, the reference device's pixels-to-millimetres ratio and
// finally the frame-to-rectangle mapping of the play.
#include "platform/rtl/Invariant.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/rtl/System.h"
#include "platform/win/WinEmfRecordFields.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinImageBudget.h"
#include "platform/win/WinMetafile.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPaintDevice>
#include <QRawFont>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>
#include <numeric>
#include <set>

namespace {

struct PlayObject {
    enum Kind { Pen, Brush, Font, Palette, Other } kind = Other;
    LOGPEN pen{};
    bool geometricPen = false;
    DWORD penExtStyle = 0;          // end cap and join bits of an extended pen
    std::vector<DWORD> userStyle;   // PS_USERSTYLE: dash and gap lengths in logical units or pixels
    LOGBRUSH brush{};
    QImage pattern;
    // A monochrome pattern (`pattern` black for its 0 bits, white for its 1 bits) draws in the
    // text and background colours current at drawing; those its realized brush was made with.
    bool monoPattern = false;
    COLORREF realizedInk = 0, realizedPaper = 0;
    LOGFONT font{};
    std::vector<PALETTEENTRY> entries; // a palette's colours
    // The device object made for the current scale (pen widths, font heights).
    HGDIOBJ realized = nullptr;
    double realizedScale = -1, realizedXScale = -1;
    double realizedAngle = 0;
};
using PlayObjectPtr = std::shared_ptr<PlayObject>;

struct PlayState {
    int mapMode = MM_TEXT;
    QPointF windowOrg{0, 0}, viewportOrg{0, 0};
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    PlayObjectPtr pen, brush, font;
    PlayObjectPtr palette; // null: the default palette
    QPointF current{0, 0};
    bool hasClip = false;
    // The clip in output device pixels is `clip` moved by `clipShift`: moving a clip keeps the
    // rectangles it shares with the saved states that hold it.
    QRegion clip;
    QPoint clipShift;
    bool clockwise = false;
};

// A recording (a converter's context) keeps a PNG or JPEG picture of at most this many pixels.
constexpr double kMaxRecordedPixels = 4e6;

// A clip of more rectangles is approximated by a coarser one that covers it: each drawing under
// a clip costs the painter a walk over its rectangles.
constexpr int kMaxClipRects = 60000;
// Saved states a play keeps, and the clip rectangles of their own (not shared with the state
// saved before) they may hold together; a save beyond either is refused.
constexpr size_t kMaxSavedStates = 100000;
constexpr size_t kMaxSavedClipRects = 4000000;
// What the last play on this thread left out or drew approximately, for the person.
thread_local std::string playShortfall;
// How many plays on this thread are under way, one inside another, and the record the outermost
// of them is playing.
thread_local int playDepth = 0;
thread_local size_t outerRecord = 0;

class Player {
public:
    Player(HDC dc, EnhMetaFileObject* emf, QRect outRect, size_t end) : dc_(dc), emf_(emf), end_(end)
    {
        const ENHMETAHEADER& h = emf->header;
        devicePixels_ = QSizeF(h.szlDevice.cx > 0 ? h.szlDevice.cx : 1024, h.szlDevice.cy > 0 ? h.szlDevice.cy : 768);
        deviceMm_ = QSizeF(h.szlMillimeters.cx > 0 ? h.szlMillimeters.cx : devicePixels_.width() * 25.4 / 96,
                           h.szlMillimeters.cy > 0 ? h.szlMillimeters.cy : devicePixels_.height() * 25.4 / 96);
        // the device's size in micrometres, where the header gives one that agrees with its
        // millimetres, is the finer measure (a small picture's millimetres are rounded far)
        const auto agrees = [](LONG um, double mm) { return um > 0 && std::abs(um / 1000.0 - mm) <= 1; };
        if (agrees(h.szlMicrometers.cx, deviceMm_.width()) && agrees(h.szlMicrometers.cy, deviceMm_.height()))
            deviceMm_ = QSizeF(h.szlMicrometers.cx / 1000.0, h.szlMicrometers.cy / 1000.0);
        // reference pixels → hundredths of a millimetre → output rectangle
        const double kx = deviceMm_.width() * 100 / devicePixels_.width();
        const double ky = deviceMm_.height() * 100 / devicePixels_.height();
        double fl = h.rclFrame.left, ft = h.rclFrame.top, fw = double(h.rclFrame.right) - fl,
               fh = double(h.rclFrame.bottom) - ft;
        if (fw <= 0 || fh <= 0) {
            fl = h.rclBounds.left * kx;
            ft = h.rclBounds.top * ky;
            fw = (double(h.rclBounds.right) - h.rclBounds.left) * kx;
            fh = (double(h.rclBounds.bottom) - h.rclBounds.top) * ky;
        }
        if (fw <= 0)
            fw = 1;
        if (fh <= 0)
            fh = 1;
        const double sx = outRect.width() / fw, sy = outRect.height() / fh;
        toOut_ = QTransform(kx * sx, 0, 0, ky * sy, outRect.left() - fl * sx, outRect.top() - ft * sy);
        table_.resize(std::max<size_t>(1, h.nHandles));
        baseHasClip_ = deviceHasClip_ = dc->hasClip;
        baseClip_ = deviceClip_ = dc->clip;
        // No glyph is drawn taller than a few times what the device can show.
        int shown = std::abs(outRect.height());
        if (dc->Painter() && dc->Painter()->device())
            shown = std::min(shown, dc->Painter()->device()->height());
        fontLimit_ = 4L * std::max(16, shown);
        // Curves are flattened to half a pixel of the device. A device without pixels of its own
        // (a converter's context, in fine units) takes the reference device's pixel in its units:
        // a converted picture shown at that device's resolution shows its curves as they were
        // drawn there (at the converter's units a curve was cut into a point every few
        // hundredths of a millimetre).
        if (!dc->Painter() || !dc->Painter()->device())
            flatness_ = 0.5 * std::clamp(std::min(std::abs(toOut_.m11()), std::abs(toOut_.m22())), 1.0, 1e6);
        UpdateTransform();
        state_.pen = Stock(BLACK_PEN);
        state_.brush = Stock(WHITE_BRUSH);
        state_.font = Stock(SYSTEM_FONT);
    }

    ~Player()
    {
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        SelectObject(dc_, GetStockObject(WHITE_BRUSH));
        SelectObject(dc_, GetStockObject(SYSTEM_FONT));
        for (HGDIOBJ o : retired_)
            DeleteObject(o);
        for (auto& o : all_)
            if (o->realized)
                DeleteObject(o->realized);
    }

    // Every record is tried; one that cannot be carried out (bad counts, offsets or object
    // indexes) is skipped and the play goes on with the next. The result tells whether all
    // played. The reader has already cut the list before a record that runs past the file.
    bool Play()
    {
        const std::vector<TEmfRecordRef>& recs = emf_->records;
        bool all = true;
        TPlayBudget budget;
        budget_ = &budget;
        if (!emf_->damage.empty())
            Note(emf_->damage);
        // the pages of a mapped file played a while ago are let go (read again when played again)
        constexpr size_t kReleaseStep = TMappedFile::kReleaseBlock;
        size_t released = 0;
        for (size_t i = 1; i < recs.size(); ++i) {
            const TEmfRecordRef& ref = recs[i];
            if (ref.type == emf::EOF_ || i >= end_)
                break;
            if (ref.offset - released >= kReleaseStep)
                released = emf_->bytes.Release(released, ref.offset);
            if (playDepth == 1)
                outerRecord = i;
            TByteView r(emf_->bytes.data() + ref.offset, ref.size);
            // One rule for every record: its work is weighed from its counts before it is drawn (a
            // record of much work reads the budget first), and the work of a record that grows with
            // its numbers reads it between its pieces (strips and rows of a fill, shapes of an EMF+
            // fill, members of a poly-polygon, rows of a picture): once spent, the rest is not drawn.
            const double work = RecordWork(ref.type, r);
            if (budget.Spent(i, ref.size > 4096 || work > 4096) || budgetSpent_) {
                if (budget.Stopped())
                    Note(kStoppedNote);
                else
                    Note("It asks for more work than a picture may take; the rest of its records (" +
                         std::to_string(recs.size() - i) + " of " + std::to_string(recs.size()) + ") were not drawn.");
                return false;
            }
            if (i + 1 < recs.size())
                Prefetch(recs[i + 1]);
            if (clipDirty_ && !ClipOnly(ref.type))
                FlushClip();
            if (ref.type == emf::GDICOMMENT && r.Size() >= 16 && r.U32(12) == kEmfPlusSignature) {
                PlusComment(r);
                continue;
            }
            if (suppressFallback_ && DrawsOutput(ref.type))
                continue;
            if (farMapping_ && DrawsOutput(ref.type)) {
                ++farDrawings_;
                all = false;
                continue;
            }
            if (ref.type == emf::STRETCHDIBITS && i + 2 < recs.size() && recs[i + 1].type == emf::STRETCHDIBITS) {
                const TByteView next(emf_->bytes.data() + recs[i + 1].offset, recs[i + 1].size);
                if (GreyMaskThenPicture(r, next)) {
                    ++i;
                    continue;
                }
            }
            ReleaseWideRegisters();
            const size_t said = notes_.size();
            if (!PlayRecord(ref.type, r) || !r.ok) {
                all = false;
                // a drawing record whose counts ask for more than its bytes hold draws nothing
                if (!r.ok && DrawsOutput(ref.type))
                    ++unread_;
            }
            if (budget.SpentNow() && !budget.Stopped() && notes_.size() == said)
                Note("Its record " + std::to_string(i) + " (" + emf::KindName(ref.type) + ", " + WorkWords(ref.type, work) +
                     ") asks for more work than a picture may take; it was drawn in part.");
            if (budget.TakeApproximated())
                Note("A fill whose edges cross more rows than a picture may follow one by one is drawn from every few "
                     "rows, each drawn a few rows high.");
        }
        if (budget.Stopped()) // (within the last record)
            Note(kStoppedNote);
        if (coarseCurves_ > 0)
            Note("A path of " + std::to_string(std::llround(coarseCurves_)) + " curves is drawn with at most " +
                 std::to_string(coarsePoints_) + " points a curve.");
        NotePlusLeftOut();
        if (widestPen_ > 0)
            Note("A pen " + (widestPen_ < 1e15 ? std::to_string(std::llround(widestPen_)) : std::string("more than 10^15")) +
                 " pixels wide is drawn " + std::to_string(int(kWidestPen)) +
                 " pixels wide: what its edges would cover beyond that is not drawn.");
        if (farDrawings_)
            Note(std::to_string(farDrawings_) + (farDrawings_ == 1 ? " drawing record lies" : " drawing records lie") +
                 " where the picture's mapping takes one of its units beyond a million million pixels; " +
                 (farDrawings_ == 1 ? "it was" : "they were") + " not drawn.");
        if (unread_)
            Note(std::to_string(unread_) + (unread_ == 1 ? " drawing record asks" : " drawing records ask") +
                 " for more than " + (unread_ == 1 ? "its" : "their") + " bytes hold; " +
                 (unread_ == 1 ? "it was" : "they were") + " not drawn whole.");
        emf_->bytes.Release(released, emf_->bytes.size(), true);
        if (emf_->bytes.Changed())
            Note("Its file was cut short while it was open; what lay past the new end was not drawn.");
        return all;
    }

    // The pieces of a record's work as its counts give them before it is drawn: the points of a
    // line or polygon, the points and members of a poly-polygon, the shapes of a gradient fill or
    // of the EMF+ fills in a comment, the pixels of a picture; a record of fixed work counts 1.
    static double RecordWork(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        switch (type) {
        case POLYBEZIER: case POLYGON: case POLYLINE: case POLYBEZIERTO: case POLYLINETO: case POLYBEZIER16:
        case POLYGON16: case POLYLINE16: case POLYBEZIERTO16: case POLYLINETO16: case POLYDRAW: case POLYDRAW16:
            return r.Has(24, 4) ? double(r.U32(24)) : 1;
        case POLYPOLYLINE: case POLYPOLYGON: case POLYPOLYLINE16: case POLYPOLYGON16:
            return r.Has(28, 4) ? double(r.U32(24)) + double(r.U32(28)) : 1;
        case GRADIENTFILL:
            return r.Has(32, 4) ? double(r.U32(24)) + double(r.U32(28)) : 1;
        case STRETCHDIBITS: case SETDIBITSTODEVICE: {
            // the bitmap's pixels, from its header
            constexpr size_t offBmi = 48; // of both kinds
            if (!r.Has(offBmi, 4) || !r.Has(r.U32(offBmi), 12))
                return 1;
            const std::uint32_t at = r.U32(offBmi);
            return std::abs(double(r.I32(at + 4))) * std::abs(double(r.I32(at + 8)));
        }
        case GDICOMMENT: case EXTTEXTOUTW: case EXTTEXTOUTA: case POLYTEXTOUTA: case POLYTEXTOUTW:
            return double(r.Size()) / 4; // counts of shapes, points and characters within its bytes
        default:
            return 1;
        }
    }
    static std::string WorkWords(std::uint32_t type, double work)
    {
        using namespace emf;
        const std::string n = std::to_string(std::llround(work));
        switch (type) {
        case STRETCHDIBITS: case SETDIBITSTODEVICE: return "a picture of " + n + " pixels";
        case GRADIENTFILL: return n + " corners and shapes";
        case POLYPOLYLINE: case POLYPOLYGON: case POLYPOLYLINE16: case POLYPOLYGON16: return n + " points and members";
        case GDICOMMENT: return "EMF+ records";
        default: return work > 1 && type != EXTTEXTOUTW && type != EXTTEXTOUTA ? n + " points" : "one shape";
        }
    }

    // The first bytes of the next record asked of memory while this one plays: a file of
    // thousands of small bitmaps read from a mapping stalled on each record's first reads.
    void Prefetch(const TEmfRecordRef& next) const
    {
        constexpr size_t kPrefetchBytes = 8192, kLine = 64;
        const std::uint8_t* at = emf_->bytes.data() + next.offset;
        const size_t bytes = std::min<size_t>(next.size, kPrefetchBytes);
        for (size_t o = 0; o < bytes; o += kLine)
            __builtin_prefetch(at + o);
    }

    // What the play left out or drew approximately, one sentence each, for the person.
    std::string Shortfall() const
    {
        std::string text;
        if (opaqueFills_ > 0)
            text = std::to_string(opaqueFills_) +
                   (opaqueFills_ == 1 ? " see-through fill is drawn opaque." : " see-through fills are drawn opaque.");
        if (picturesLeftOut_ > 0)
            text += (text.empty() ? "" : " ") + std::to_string(picturesLeftOut_) +
                    (picturesLeftOut_ == 1 ? " picture was" : " pictures were") +
                    " left out: with those before them they would take more than a picture may.";
        for (const std::string& n : notes_)
            text += (text.empty() ? "" : " ") + n;
        return text;
    }
    void Note(const std::string& sentence) { notes_.insert(sentence); }

private:
    std::set<std::string> notes_;
    // The play's budget, read within the records whose work grows with their numbers (at every
    // 32nd part and after a few milliseconds: the processor clock is a call into the kernel, as
    // dear as a small figure's drawing); once a record has spent it, the records after it are not
    // drawn.
    TPlayBudget* budget_ = nullptr;
    bool budgetSpent_ = false;
    bool SpentWithin(size_t part)
    {
        if (!budgetSpent_ && budget_ && budget_->Spent(part + 1, false))
            budgetSpent_ = true;
        return budgetSpent_;
    }
    // What a record's work cut at the budget left out; a play its caller stopped (a window that
    // took another size or zoom while it drew) says that instead: the work was not too much, and
    // the picture is drawn again.
    static constexpr const char* kStoppedNote = "Its drawing was stopped before its end.";
    void NoteCut(const std::string& sentence) { Note(budget_ && budget_->Stopped() ? kStoppedNote : sentence); }

    // Records that change the clip or the saved states alone: a run of them moves the clip of the
    // device once, at the next record that may draw.
    static bool ClipOnly(std::uint32_t type)
    {
        using namespace emf;
        switch (type) {
        case SAVEDC: case RESTOREDC: case OFFSETCLIPRGN: case EXTSELECTCLIPRGN: case INTERSECTCLIPRECT:
        case EXCLUDECLIPRECT: case SELECTCLIPPATH: case BEGINPATH: case ENDPATH: case ABORTPATH:
        case CLOSEFIGURE: case MOVETOEX:
            return true;
        default:
            return false;
        }
    }

    // ---------------------------------------------------------------- EMF+ fills
    // A picture with EMF+ records in its comments keeps plain records as a fallback for players
    // without them: what the EMF+ records fill with a see-through colour (a shadow, a half-
    // transparent shape) the fallback fills opaquely. The fills of a solid colour are drawn here
    // with their colour's alpha, in the reference device's pixels, and the plain drawing records
    // that follow them (up to the next comment that hands drawing back to the plain records) are
    // passed over. A comment with an EMF+ drawing record not drawn here, or any transform of the
    // EMF+ space, leaves all drawing to the plain records from then on.
    static constexpr std::uint32_t kEmfPlusSignature = 0x2B464D45; // "EMF+"
    static bool DrawsOutput(std::uint32_t type)
    {
        using namespace emf;
        switch (type) {
        case POLYBEZIER: case POLYGON: case POLYLINE: case POLYBEZIERTO: case POLYLINETO: case POLYPOLYLINE:
        case POLYPOLYGON: case SETPIXELV: case ANGLEARC: case ELLIPSE: case RECTANGLE: case ROUNDRECT: case ARC:
        case CHORD: case PIE: case LINETO: case ARCTO: case POLYDRAW: case FILLPATH: case STROKEANDFILLPATH:
        case STROKEPATH: case FILLRGN: case FRAMERGN: case INVERTRGN: case PAINTRGN: case BITBLT: case STRETCHBLT:
        case MASKBLT: case PLGBLT: case SETDIBITSTODEVICE: case STRETCHDIBITS: case EXTTEXTOUTA: case EXTTEXTOUTW:
        case POLYBEZIER16: case POLYGON16: case POLYLINE16: case POLYBEZIERTO16: case POLYLINETO16:
        case POLYPOLYLINE16: case POLYPOLYGON16: case POLYDRAW16: case POLYTEXTOUTA: case POLYTEXTOUTW:
        case SMALLTEXTOUT: case ALPHABLEND: case TRANSPARENTBLT: case GRADIENTFILL:
            return true;
        default:
            return false;
        }
    }
    void PlusComment(const TByteView& r)
    {
        const size_t end = std::min<size_t>(r.Size(), 12 + size_t(r.U32(8)));
        for (size_t at = 16; at + 12 <= end;) {
            const std::uint16_t type = r.U16(at), flags = r.U16(at + 2);
            const std::uint32_t size = r.U32(at + 4), dataSize = r.U32(at + 8);
            if (size < 12 || size > end - at || dataSize > size - 12)
                return;
            const TByteView data(r.Data() + at + 12, dataSize);
            bool drawn = false;
            if (type == 0x4001) // the header: whether plain records follow to draw in place of these
                plusOnly_ = !(flags & 1);
            if (!plusOff_) {
                if (type == 0x4004) // GetDC: the plain records draw again
                    suppressFallback_ = false;
                else if (type == 0x400A || type == 0x400C)
                    drawn = suppressFallback_ = PlusFill(type, flags, data);
                else if (type == 0x4001 || type == 0x4002 || type == 0x4003 || (type >= 0x401E && type <= 0x4026) ||
                         type == 0x402B)
                    ; // header, end, comment, rendering hints, save and restore, an identity transform
                else {
                    // a drawing, object, clip or transform record not drawn here
                    plusOff_ = true;
                    suppressFallback_ = false;
                }
            }
            // A picture of EMF+ records only has no plain records to draw what is not drawn here:
            // its drawing records left out are counted, and said.
            if (plusOnly_ && !drawn && ((type >= 0x4009 && type <= 0x401C) || type == 0x4036))
                ++plusLeftOut_;
            at += size;
        }
    }
    // What the EMF+ records of a picture of those only left out, said once its play is over.
    void NotePlusLeftOut()
    {
        if (plusLeftOut_)
            Note(std::to_string(plusLeftOut_) + (plusLeftOut_ == 1 ? " EMF+ drawing record" : " EMF+ drawing records") +
                 " not drawn here " + (plusLeftOut_ == 1 ? "was" : "were") +
                 " left out: the picture holds no plain records to draw in their place.");
    }
    // EmfPlusFillRects and EmfPlusFillPolygon of a solid colour (ARGB in the brush field); false
    // when the record is of another kind or cannot be read.
    bool PlusFill(std::uint16_t type, std::uint16_t flags, const TByteView& d)
    {
        constexpr std::uint16_t kSolid = 0x8000, kShort = 0x4000, kRelative = 0x0800;
        if (!(flags & kSolid) || (flags & kRelative) || d.Size() < 8)
            return false;
        const std::uint32_t argb = d.U32(0), count = d.U32(4);
        const bool shortPoints = flags & kShort;
        const auto coordinate = [&](size_t at) { return shortPoints ? double(d.I16(at)) : double(d.F32(at)); };
        const size_t step = shortPoints ? 2 : 4;
        std::vector<QPolygonF> shapes;
        if (type == 0x400C) {
            if (count < 3 || count > 100000 || !d.Range(8, count, 2 * step))
                return false;
            QPolygonF poly;
            for (std::uint32_t i = 0; i < count; ++i)
                poly << QPointF(coordinate(8 + i * 2 * step), coordinate(8 + i * 2 * step + step));
            shapes.push_back(poly);
        } else {
            if (count > 100000 || !d.Range(8, count, 4 * step))
                return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                const size_t at = 8 + i * 4 * step;
                shapes.push_back(QPolygonF(QRectF(coordinate(at), coordinate(at + step), coordinate(at + 2 * step),
                                                  coordinate(at + 3 * step))));
            }
        }
        // A shape reaching beyond any device coordinate (or of no number) is left to the plain
        // records, which draw it where it meets the device: passed over here, it was lost in silence.
        for (const QPolygonF& shape : shapes)
            if (!QRectF(-1e9, -1e9, 2e9, 2e9).contains(toOut_.map(shape).boundingRect()))
                return false;
        const int alpha = int(argb >> 24);
        if (dc_->MetaSink) {
            // A recording in a format without alpha: each fill drawn opaque, in its colour
            // without its alpha (a fill that shows nothing is left out), as a shape of its own.
            if (alpha == 0)
                return true;
            if (alpha < 255)
                opaqueFills_ += shapes.size();
            LOGBRUSH solid{BS_SOLID, RGB(int(argb >> 16) & 0xFF, int(argb >> 8) & 0xFF, int(argb) & 0xFF), 0};
            HBRUSH brush = CreateBrushIndirect(&solid);
            Prepare(false, false);
            HGDIOBJ before = SelectObject(dc_, brush);
            for (size_t k = 0; k < shapes.size(); ++k) {
                if (SpentWithin(k)) {
                    NoteCutPlusFill(shapes.size() - k, shapes.size());
                    break;
                }
                const QPolygon device = toOut_.map(shapes[k]).toPolygon();
                std::vector<POINT> points;
                for (const QPoint& p : device)
                    points.push_back(POINT{p.x(), p.y()});
                if (points.size() >= 3)
                    Polygon(dc_, points.data(), int(points.size()));
            }
            SelectObject(dc_, before);
            DeleteObject(brush);
            return true;
        }
        // Each shape filled with the colour over what lies beneath, under the clip in force: a
        // polygon by the runs of its rows (its region and a blend under it took a minute for one
        // of 10,000 points crossing the picture), the budget read between shapes and rows.
        Prepare(false, false);
        const QColor see(int(argb >> 16) & 0xFF, int(argb >> 8) & 0xFF, int(argb) & 0xFF, alpha);

        for (size_t k = 0; k < shapes.size(); ++k) {
            if (SpentWithin(k)) {
                NoteCutPlusFill(shapes.size() - k, shapes.size());
                break;
            }
            const QPolygonF device = toOut_.map(shapes[k]);
            // the shape's extent is checked in floating point: its corners may lie beyond any int
            // (its fill is bounded by the device, however large the shape); a corner that is no
            // number (NaN, which every comparison fails) is beyond it too
            const QRectF extent = device.boundingRect();
            if (!(extent.left() >= -1e9 && extent.top() >= -1e9 && extent.right() <= 1e9 && extent.bottom() <= 1e9))
                continue;
            QPainter* painter = BeginGdiPaint(dc_);
            if (!painter || alpha == 0)
                continue;
            QRect box = painter->device() ? QRect(0, 0, painter->device()->width(), painter->device()->height())
                                          : extent.toAlignedRect();
            if (dc_->hasClip)
                box = box.intersected(dc_->clip.boundingRect());
            box = box.intersected(extent.toAlignedRect().adjusted(-1, -1, 1, 1));
            if (box.isEmpty())
                continue;
            const std::vector<QRect> runs = PolygonFillRuns({device.toPolygon()}, Qt::OddEvenFill, box);
            painter->save();
            painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter->setPen(Qt::NoPen);
            painter->setBrush(see);
            painter->drawRects(runs.data(), int(runs.size()));
            painter->restore();
        }
        return true;
    }
    void NoteCutPlusFill(size_t left, size_t all)
    {
        NoteCut("An EMF+ fill asks for more work than a picture may take; " + std::to_string(left) + " of its " +
             std::to_string(all) + (all == 1 ? " shape was" : " shapes were") + " not drawn or drawn in part.");
    }
    bool suppressFallback_ = false, plusOff_ = false;
    bool plusOnly_ = false;   // the EMF+ header says no plain records draw in place of its records
    size_t plusLeftOut_ = 0;  // EMF+ drawing records of such a picture not drawn
    size_t unread_ = 0;       // drawing records whose counts ask for more than their bytes
    size_t farDrawings_ = 0;  // drawing records not drawn under a mapping beyond reach
    // Pens are drawn at most kWidestPen device pixels wide; the widest a picture asked for past
    // that (0: none).
    static constexpr double kWidestPen = 10000;
    double widestPen_ = 0;
    // Whether the mapping takes a logical unit beyond kFarthestScale device pixels, or a point of
    // the picture beyond kFarthestShift (or past what a number holds): a shape drawn under it is
    // a point or reaches far past what any device can show (its pen, its curves' pieces and their
    // areas past what the arithmetic holds), and is not drawn. Logical coordinates are whole
    // numbers below 2^31, so no shape under a nearer mapping is taken this far.
    bool farMapping_ = false;
    static constexpr double kFarthestScale = 1e12, kFarthestShift = 1e24;
    size_t opaqueFills_ = 0; // see-through fills drawn opaque on a recording

    // A picture with see-through parts as an office suite writes it without alpha: a mask ORed
    // onto the picture (white where the picture covers, black where it lets through), then the
    // picture ANDed (white where it lets through). A mask of grey levels (a transparency
    // gradient) says how much the picture covers at each pixel, which the raster operations
    // cannot show: such a pair is drawn as the picture blended by the mask's grey. A mask of black
    // and white alone keeps its raster operations. False when the two records are no such pair.
    bool GreyMaskThenPicture(const TByteView& a, const TByteView& b)
    {
        constexpr std::uint32_t kOr = 0x00EE0086, kAnd = 0x008800C6;
        if (a.Size() < 80 || b.Size() < 80 || a.U32(68) != kOr || b.U32(68) != kAnd)
            return false;
        for (size_t at : {24, 28, 32, 36, 40, 44, 72, 76})
            if (a.I32(at) != b.I32(at))
                return false;
        const double x = a.I32(24), y = a.I32(28), w = a.I32(72), h = a.I32(76);
        const int sx = a.I32(32), sy = a.I32(36), sw = a.I32(40), sh = a.I32(44);
        Dib mask, picture;
        if (sw <= 0 || sh <= 0 || !ReadDib(a, a.U32(48), a.U32(52), a.U32(56), a.U32(60), mask) || !mask.drawable ||
            !ReadDib(b, b.U32(48), b.U32(52), b.U32(56), b.U32(60), picture) || !picture.drawable)
            return false;
        const QImage m = ImageOf(mask), p = ImageOf(picture);
        const auto top = [&](const Dib& d) { return d.height > 0 ? std::int64_t(d.height) - sy - sh : std::int64_t(sy); };
        const QRect mRect(sx, int(std::clamp<std::int64_t>(top(mask), INT_MIN / 2, INT_MAX / 2)), sw, sh);
        const QRect pRect(sx, int(std::clamp<std::int64_t>(top(picture), INT_MIN / 2, INT_MAX / 2)), sw, sh);
        if (m.isNull() || p.isNull() || !m.rect().contains(mRect) || !p.rect().contains(pRect))
            return false;
        bool grey = false;
        QImage blended(sw, sh, QImage::Format_ARGB32_Premultiplied);
        for (int row = 0; row < sh; ++row) {
            const auto* mr = reinterpret_cast<const QRgb*>(m.constScanLine(mRect.top() + row)) + sx;
            const auto* pr = reinterpret_cast<const QRgb*>(p.constScanLine(pRect.top() + row)) + sx;
            auto* out = reinterpret_cast<QRgb*>(blended.scanLine(row));
            for (int col = 0; col < sw; ++col) {
                const int alpha = qGray(mr[col]);
                grey = grey || (alpha != 0 && alpha != 255);
                out[col] = qPremultiply(qRgba(qRed(pr[col]), qGreen(pr[col]), qBlue(pr[col]), alpha));
            }
        }
        if (!grey)
            return false;
        const POINT p1 = Dev(x, y), p2 = Dev(x + w, y + h);
        const int width = std::abs(p2.x - p1.x), height = std::abs(p2.y - p1.y);
        if (!dc_->MetaSink && double(width) * height > kMaxDibPixels)
            return false;
        DeviceContext source(&blended);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}; // by the source's own alpha
        Prepare(false, false);
        AlphaBlend(dc_, std::min(p1.x, p2.x), std::min(p1.y, p2.y), width, height, &source, 0, 0, sw, sh, blend);
        return true;
    }

    HDC dc_;
    EnhMetaFileObject* emf_;
    size_t end_; // the record the play stops before
    QSizeF devicePixels_, deviceMm_;
    QTransform toOut_, total_;
    PlayState state_;
    std::vector<PlayState> saved_;
    std::vector<size_t> savedOwnRects_; // the clip rectangles each saved state holds of its own
    size_t savedClipRects_ = 0;         // their sum
    size_t refusedSaves_ = 0;           // saves refused since the deepest state kept
    bool clipDirty_ = false;            // the device's clip is still to follow the picture's
    bool deviceHasClip_ = false;        // the clip last given to the device
    QRegion deviceClip_;
    std::vector<PlayObjectPtr> table_;
    std::vector<PlayObjectPtr> all_;
    std::array<PlayObjectPtr, DC_PEN + 1> stock_;
    std::vector<HGDIOBJ> retired_;
    bool baseHasClip_ = false;
    QRegion baseClip_;
    bool inPath_ = false;
    QPainterPath path_;
    // The last path selected as a clip and the region it became: a picture that selects the
    // same path again (each time it clips a part of its drawing to it) costs one mask.
    struct {
        QPainterPath path;
        QRect reach;
        QRegion region;
        bool approximated = false;
    } clipPathMade_;
    long fontLimit_ = 4096; // pixels
    double flatness_ = 0.5;  // how far a flattened curve may stray, in device units

    // ---------------------------------------------------------------- objects

    PlayObjectPtr Describe(HGDIOBJ o)
    {
        auto p = std::make_shared<PlayObject>();
        if (!o)
            return p;
        if (o->objectType() == OBJ_PEN) {
            p->kind = PlayObject::Pen;
            p->pen = static_cast<HPEN>(o)->pen;
        } else if (o->objectType() == OBJ_BRUSH) {
            p->kind = PlayObject::Brush;
            p->brush = static_cast<HBRUSH>(o)->brush;
        } else if (o->objectType() == OBJ_FONT) {
            p->kind = PlayObject::Font;
            p->font = static_cast<HFONT>(o)->font;
        }
        all_.push_back(p);
        return p;
    }
    // A stock object is described once a play (a picture may select the system font after each of
    // thousands of texts).
    PlayObjectPtr Stock(int which)
    {
        if (which < 0 || which >= int(stock_.size()))
            return Describe(GetStockObject(which));
        PlayObjectPtr& described = stock_[size_t(which)];
        if (!described)
            described = Describe(GetStockObject(which));
        return described;
    }

    // A colour of a record: an index into the selected palette (the high byte 1) is that
    // entry's colour (black when the index lies outside the palette); any other colour is its
    // red, green and blue.
    COLORREF Colour(std::uint32_t c) const
    {
        if ((c >> 24) != 1)
            return c & 0xFFFFFF;
        const std::uint32_t index = c & 0xFFFF;
        if (!state_.palette || index >= state_.palette->entries.size())
            return 0;
        const PALETTEENTRY& e = state_.palette->entries[index];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    // Palette records carry entries as red, green, blue, flags.
    static void ReadEntries(const TByteView& r, size_t at, std::uint32_t count, std::vector<PALETTEENTRY>& out)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t v = r.U32(at + 4 * size_t(i));
            out[i] = PALETTEENTRY{BYTE(v & 0xFF), BYTE((v >> 8) & 0xFF), BYTE((v >> 16) & 0xFF), BYTE(v >> 24)};
        }
    }

    bool NewObject(std::uint32_t index, PlayObjectPtr object)
    {
        if (index == 0 || index >= table_.size())
            return false;
        all_.push_back(object);
        table_[index] = std::move(object);
        return true;
    }

    double LengthScale() const { return std::sqrt(std::abs(total_.determinant())); }
    double YScale() const
    {
        const QPointF a = total_.map(QPointF(0, 0)), b = total_.map(QPointF(0, 1));
        return std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    double XScale() const
    {
        const QPointF a = total_.map(QPointF(0, 0)), b = total_.map(QPointF(1, 0));
        return std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    double AngleTenths() const
    {
        const QPointF a = total_.map(QPointF(0, 0)), b = total_.map(QPointF(1, 0));
        return std::atan2(-(b.y() - a.y()), b.x() - a.x()) * 1800.0 / M_PI;
    }

    // A deleted object that no record can select again and no state holds (only the list of every
    // object has it besides): its device object goes now (at the end, while the context still
    // has it selected), and so does its description if it is among the latest made (a picture may
    // make a font for every text it writes).
    void Release(const PlayObjectPtr& gone)
    {
        if (gone->realized && !DeleteObject(gone->realized))
            retired_.push_back(gone->realized);
        gone->realized = nullptr;
        for (size_t i = all_.size(), seen = 0; i-- > 0 && seen < 64; ++seen)
            if (all_[i] == gone) {
                all_[i] = std::move(all_.back());
                all_.pop_back();
                break;
            }
    }
    void Retire(PlayObject& o)
    {
        if (o.realized)
            retired_.push_back(o.realized);
        o.realized = nullptr;
    }

    HGDIOBJ RealizedPen()
    {
        PlayObject& o = *state_.pen;
        const double scale = o.geometricPen || o.pen.lopnWidth.x > 1 ? LengthScale() : 1.0;
        if (!o.realized || std::abs(o.realizedScale - scale) > 1e-9) {
            Retire(o);
            const UINT style = o.pen.lopnStyle & PS_STYLE_MASK;
            if (style == PS_NULL) {
                o.realized = nullptr;
                o.realizedScale = scale;
                return GetStockObject(NULL_PEN);
            }
            // A thin cosmetic pen is a pixel of the device; a context that records into a file
            // (a converter's, in fine units) takes the reference device's pixel in its units, so
            // that the file keeps the line as wide as the picture drew it.
            const int pixel = dc_->MetaSink ? int(std::clamp(std::lround(std::sqrt(std::abs(toOut_.determinant()))), 1L, 10000L))
                                            : 1;
            // (held in range before it becomes a whole number: a width past it wrapped round; a
            // pen held narrower than the picture asks leaves out what its edges would cover, said)
            const bool thin = o.pen.lopnWidth.x <= 1 && !o.geometricPen;
            const double asked = o.pen.lopnWidth.x * scale;
            if (!thin && asked > kWidestPen && !(asked <= widestPen_))
                widestPen_ = asked;
            const int width = thin ? pixel : int(std::lround(std::clamp(asked, 1.0, kWidestPen)));
            if (style == PS_USERSTYLE) {
                // a geometric pen's lengths scale with the picture like its width; a cosmetic
                // pen's are pixels
                std::vector<DWORD> lengths;
                for (const DWORD n : o.userStyle)
                    lengths.push_back(o.geometricPen ? DWORD(std::clamp(std::lround(n * scale), 0L, 1L << 20)) : n);
                const LOGBRUSH brush{BS_SOLID, o.pen.lopnColor, 0};
                o.realized = ExtCreatePen(PS_USERSTYLE | o.penExtStyle | (o.geometricPen ? PS_GEOMETRIC : 0),
                                          DWORD(width), &brush, DWORD(lengths.size()), lengths.data());
            }
            if (!o.realized)
                o.realized = CreatePen(int(style == PS_INSIDEFRAME || style == PS_USERSTYLE ? PS_SOLID : style), width,
                                       o.pen.lopnColor);
            o.realizedScale = scale;
        }
        return o.realized ? o.realized : GetStockObject(NULL_PEN);
    }
    HGDIOBJ RealizedBrush()
    {
        PlayObject& o = *state_.brush;
        if (o.realized && o.monoPattern && (o.realizedInk != state_.textColor || o.realizedPaper != state_.bkColor))
            Retire(o);
        if (!o.realized) {
            if (o.brush.lbStyle == BS_NULL)
                return GetStockObject(NULL_BRUSH);
            if (o.brush.lbStyle == BS_PATTERN && !o.pattern.isNull()) {
                HBITMAP bitmap = CreateBitmap(o.pattern.width(), o.pattern.height(), 1, 32, nullptr);
                bitmap->image = o.pattern.convertToFormat(QImage::Format_RGB32);
                if (o.monoPattern) {
                    const QRgb ink = ColorRefToQColor(state_.textColor).rgb(), paper = ColorRefToQColor(state_.bkColor).rgb();
                    for (int yy = 0; yy < bitmap->image.height(); ++yy) {
                        auto* line = reinterpret_cast<QRgb*>(bitmap->image.scanLine(yy));
                        for (int xx = 0; xx < bitmap->image.width(); ++xx)
                            line[xx] = qGray(line[xx]) < 128 ? ink : paper;
                    }
                    o.realizedInk = state_.textColor;
                    o.realizedPaper = state_.bkColor;
                }
                o.realized = CreatePatternBrush(bitmap);
                DeleteObject(bitmap);
            } else if (o.brush.lbStyle == BS_HATCHED) {
                o.realized = CreateHatchBrush(int(o.brush.lbHatch) & 7, o.brush.lbColor);
            } else {
                o.realized = CreateSolidBrush(o.brush.lbColor);
            }
        }
        return o.realized;
    }
    // The font at the current scale. Where the picture is stretched more one way than the
    // other, the glyphs are widened or narrowed with it (a font without a width of its own gets
    // one from its natural average width).
    HGDIOBJ RealizedFont()
    {
        PlayObject& o = *state_.font;
        const double scale = YScale(), xScale = XScale();
        const double angle = AngleTenths();
        if (!o.realized || std::abs(o.realizedScale - scale) > 1e-9 || std::abs(o.realizedXScale - xScale) > 1e-9 ||
            std::abs(o.realizedAngle - angle) > 1e-6) {
            Retire(o);
            LOGFONT f = MetafileGlyphFont(o.font);
            const double height = std::clamp(double(f.lfHeight) * scale, -double(fontLimit_), double(fontLimit_));
            f.lfHeight = LONG(std::lround(height));
            if (o.font.lfHeight != 0 && f.lfHeight == 0)
                f.lfHeight = o.font.lfHeight < 0 ? -1 : 1;
            f.lfWidth = LONG(std::lround(std::clamp(double(f.lfWidth) * xScale, 0.0, double(fontLimit_))));
            f.lfEscapement = LONG(std::lround(f.lfEscapement + angle)) % 3600;
            const double squeeze = scale > 0 ? xScale / scale : 1;
            if (o.font.lfWidth == 0 && std::abs(squeeze - 1) > 0.02) {
                HFONT probe = CreateFontIndirect(&f);
                const int natural = QFontMetrics(probe->QtFont()).averageCharWidth();
                DeleteObject(probe);
                f.lfWidth = LONG(std::clamp(std::lround(natural * squeeze), 1L, fontLimit_));
            }
            o.realized = CreateFontIndirect(&f);
            o.realizedScale = scale;
            o.realizedXScale = xScale;
            o.realizedAngle = angle;
        }
        return o.realized;
    }
    void Prepare(bool withPen = true, bool withBrush = true)
    {
        SelectObject(dc_, withPen ? RealizedPen() : GetStockObject(NULL_PEN));
        SelectObject(dc_, withBrush ? RealizedBrush() : GetStockObject(NULL_BRUSH));
        dc_->textColor = state_.textColor;
        dc_->bkColor = state_.bkColor;
        dc_->bkMode = state_.bkMode;
        dc_->rop2 = state_.rop2;
        dc_->polyFillMode = state_.fillMode;
        dc_->stretchMode = state_.stretchMode;
    }

    // ---------------------------------------------------------------- coordinates

    void UpdateTransform()
    {
        double sx = 1, sy = 1;
        const double pxPerMmX = devicePixels_.width() / deviceMm_.width();
        const double pxPerMmY = devicePixels_.height() / deviceMm_.height();
        switch (state_.mapMode) {
        case MM_LOMETRIC: sx = pxPerMmX / 10, sy = -pxPerMmY / 10; break;
        case MM_HIMETRIC: sx = pxPerMmX / 100, sy = -pxPerMmY / 100; break;
        case MM_LOENGLISH: sx = pxPerMmX * 0.254, sy = -pxPerMmY * 0.254; break;
        case MM_HIENGLISH: sx = pxPerMmX * 0.0254, sy = -pxPerMmY * 0.0254; break;
        case MM_TWIPS: sx = pxPerMmX * 25.4 / 1440, sy = -pxPerMmY * 25.4 / 1440; break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            if (state_.windowExt.width() != 0 && state_.windowExt.height() != 0) {
                sx = state_.viewportExt.width() / state_.windowExt.width();
                sy = state_.viewportExt.height() / state_.windowExt.height();
                if (state_.mapMode == MM_ISOTROPIC) {
                    const double m = std::min(std::abs(sx), std::abs(sy));
                    sx = sx < 0 ? -m : m;
                    sy = sy < 0 ? -m : m;
                }
            }
            break;
        default: break;
        }
        const QTransform page(sx, 0, 0, sy, state_.viewportOrg.x() - state_.windowOrg.x() * sx,
                              state_.viewportOrg.y() - state_.windowOrg.y() * sy);
        total_ = state_.world * page * toOut_;
        farMapping_ = !WithinReach(total_);
    }
    static bool WithinReach(const QTransform& t)
    {
        const auto near = [](double v, double limit) { return std::abs(v) <= limit; }; // (false for NaN)
        return near(t.m11(), kFarthestScale) && near(t.m12(), kFarthestScale) && near(t.m21(), kFarthestScale) &&
               near(t.m22(), kFarthestScale) && near(t.dx(), kFarthestShift) && near(t.dy(), kFarthestShift) &&
               t.m13() == 0 && t.m23() == 0;
    }
    bool AxisAligned() const { return total_.m12() == 0 && total_.m21() == 0; }
    QPointF Map(double x, double y) const { return total_.map(QPointF(x, y)); }
    POINT Dev(double x, double y) const
    {
        const QPointF p = Map(x, y);
        return POINT{int(std::clamp(std::lround(p.x()), -0x3FFFFFFFL, 0x3FFFFFFFL)),
                     int(std::clamp(std::lround(p.y()), -0x3FFFFFFFL, 0x3FFFFFFFL))};
    }
    RECT DevRect(double l, double t, double r, double b) const
    {
        const POINT a = Dev(l, t), c = Dev(r, b);
        return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    }
    // The picture's clip changed: the device's follows at the next record that may draw
    // (FlushClip), once for a run of records that change it.
    void ClipChanged() { clipDirty_ = true; }
    void FlushClip()
    {
        clipDirty_ = false;
        deviceHasClip_ = state_.hasClip || baseHasClip_;
        if (!state_.hasClip)
            deviceClip_ = baseClip_;
        else
            deviceClip_ = baseHasClip_ ? baseClip_.intersected(StateClip()) : StateClip();
        dc_->hasClip = deviceHasClip_;
        dc_->clip = deviceClip_;
    }
    // Gives the device the picture's clip again after a drawing narrowed it for itself: the same
    // region, so the painter keeps the clip it was given.
    void ApplyClip()
    {
        if (clipDirty_) {
            FlushClip();
            return;
        }
        dc_->hasClip = deviceHasClip_;
        dc_->clip = deviceClip_;
    }
    QRegion StateClip() const
    {
        return state_.clipShift.isNull() ? state_.clip : state_.clip.translated(state_.clipShift);
    }
    QRegion ClipOrAll() const
    {
        return state_.hasClip ? StateClip() : QRegion(-0x3FFFFFF, -0x3FFFFFF, 0x7FFFFFE, 0x7FFFFFE);
    }
    // The pixels a path or region is sampled at as it becomes a clip: a screen's whole, a
    // converter's device (in fine units) more coarsely.
    double MaskPixels() const { return dc_->MetaSink ? 4.0 * 1024 * 1024 : 16.0 * 1024 * 1024; }
    // The device pixels a clip can matter on: the device and a margin around it.
    QRect ClipReach() const { return QRect(QPoint(0, 0), dc_->Size()).adjusted(-64, -64, 64, 64); }
    void CombineClip(const QRegion& region, int mode)
    {
        QRegion clip;
        switch (mode) {
        case RGN_AND: clip = ClipOrAll().intersected(region); break;
        case RGN_OR: clip = state_.hasClip ? StateClip().united(region) : ClipOrAll(); break;
        case RGN_XOR: clip = ClipOrAll().xored(region); break;
        case RGN_DIFF: clip = ClipOrAll().subtracted(region); break;
        default: clip = region; break;
        }
        bool approximated = false;
        state_.clip = CappedRegion(clip, kMaxClipRects, &approximated, MaskPixels());
        state_.clipShift = QPoint();
        if (approximated)
            NoteApproximateClip();
        state_.hasClip = true;
        ClipChanged();
    }
    void NoteApproximateClip()
    {
        Note("Its clipping is too intricate to follow exactly; parts near the edges of clipped shapes are drawn "
             "approximately.");
    }
    QRegion LogicalRectRegion(double l, double t, double r, double b) const
    {
        if (AxisAligned()) {
            const RECT d = DevRect(l, t, r, b);
            return QRegion(RectToQRect(d));
        }
        QPolygonF poly;
        poly << Map(l, t) << Map(r, t) << Map(r, b) << Map(l, b);
        return PolygonRegion(poly);
    }

    // ---------------------------------------------------------------- reading helpers

    static bool Points(const TByteView& r, size_t offset, std::uint32_t count, bool small, std::vector<QPointF>& out)
    {
        if (!r.Range(offset, count, small ? 4 : 8))
            return false;
        // written once each (a million points made zero first were written twice)
        out.clear();
        out.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (small)
                out.emplace_back(r.I16(offset + i * 4), r.I16(offset + i * 4 + 2));
            else
                out.emplace_back(r.I32(offset + i * 8), r.I32(offset + i * 8 + 4));
        }
        return true;
    }
    std::vector<POINT> DevPoints(const std::vector<QPointF>& pts) const
    {
        std::vector<POINT> d(pts.size());
        for (size_t i = 0; i < pts.size(); ++i)
            d[i] = Dev(pts[i].x(), pts[i].y());
        return d;
    }
    static std::vector<POINT> ToPoints(const QPolygonF& poly)
    {
        std::vector<POINT> d(size_t(poly.size()));
        for (qsizetype i = 0; i < poly.size(); ++i)
            d[size_t(i)] = POINT{int(std::lround(poly[i].x())), int(std::lround(poly[i].y()))};
        return d;
    }

    using Dib = TCheckedDib;
    // The pixels of a checked DIB (its header is the plain 40-byte one, the table or masks after it).
    static QImage ImageOf(const Dib& d)
    {
        const auto* info = d.Info();
        const DWORD* masks =
            info->bmiHeader.biCompression == BI_BITFIELDS ? reinterpret_cast<const DWORD*>(info->bmiColors) : nullptr;
        return DibToImage(&info->bmiHeader, d.bits, info->bmiColors, masks);
    }
    bool ReadDib(const TByteView& r, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                 std::uint32_t cbBits, Dib& out)
    {
        const bool read = ReadCheckedDib(r, offBmi, cbBmi, offBits, cbBits, out);
        if (!out.skipped.empty())
            Note(out.skipped); // a picture left out is named
        return read;
    }
    bool DrawDib(const Dib& dib, double x, double y, double w, double h, int sx, int syTop, int sw, int sh, DWORD rop)
    {
        Prepare(false, true);
        const POINT a = Dev(x, y), b = Dev(x + w, y + h);
        DrawCheckedDib(dc_, dib, a.x, a.y, b.x - a.x, b.y - a.y, sx, syTop, sw, sh, rop);
        return true; // an empty or clipped-away source draws nothing and is no failure
    }

    // A PNG or JPEG picture of a bitmap record shown much smaller than its own size, or recorded
    // by a converter at more pixels than a record keeps: decoded at the size it is shown (a JPEG
    // decodes at that size; a PNG is scaled as it is read), so a picture of 8000 x 8000 pixels
    // takes no more than one copy of its pixels and no scaling of all of them at drawing. False
    // (nothing drawn) where the record is not such a picture.
    bool ScaledPicture(const TByteView& r, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
                       std::uint32_t cbBits, double x, double y, double w, double h, int sx, int sy, int sw, int sh)
    {
        if (cbBmi < 40 || !r.Range(offBmi, 40, 1) || !r.Range(offBits, cbBits, 1))
            return false;
        const std::uint32_t compression = r.U32(offBmi + 16);
        const std::int32_t width = r.I32(offBmi + 4), height = r.I32(offBmi + 8);
        if ((compression != BI_PNG && compression != BI_JPEG) || width <= 0 || height == 0 || height == INT32_MIN ||
            sw <= 0 || sh <= 0)
            return false;
        const int rows = std::abs(height);
        const POINT a = Dev(x, y), b = Dev(x + w, y + h);
        const double shownW = std::abs(double(b.x) - a.x), shownH = std::abs(double(b.y) - a.y);
        // the scale of the whole picture at which its source part is shown; a recording keeps
        // a picture of at most a few million pixels (a 16-bit metafile holds it whole in one record)
        double kx = shownW / sw, ky = shownH / sh;
        if (dc_->MetaSink) {
            kx = ky = std::sqrt(kMaxRecordedPixels / (double(width) * rows));
            if (kx >= 1)
                return false;
            Note("Its pictures of more than " + std::to_string(int(kMaxRecordedPixels / 1e6)) +
                 " million pixels are kept at a lower resolution.");
        } else if (!(kx > 0 && ky > 0) || kx * ky > 0.25 || std::max(kx, ky) > 1) {
            return false;
        }
        const QSize scaled(std::max(1, int(std::ceil(width * kx))), std::max(1, int(std::ceil(rows * ky))));
        const std::uint8_t* data = r.Data() + offBits;
        const char* format = compression == BI_PNG ? "png" : "jpeg";
        if (!ImageBeyondBudget(data, cbBits).empty())
            return false;
        HoldImageReadersToBudget();
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(cbBits));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, format);
        if (reader.size() != QSize(width, rows))
            return false;
        if (compression == BI_JPEG)
            reader.setScaledSize(scaled); // decoded at about that size
        QImage image = reader.read();
        if (image.isNull())
            return false;
        // in its own pixel format, to twice the size shown by sampling, then smoothly: a smooth
        // scaling of the whole picture took a copy of 32 bits a pixel and a second
        if (image.width() > 2 * scaled.width() && image.height() > 2 * scaled.height())
            image = image.scaled(2 * scaled.width(), 2 * scaled.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // the source part in the scaled picture's pixels (rows of a bottom-up record count from its foot)
        const double syTop = height > 0 ? double(rows) - sy - sh : double(sy);
        const int px = int(std::lround(sx * double(image.width()) / width));
        const int py = int(std::lround(syTop * double(image.height()) / rows));
        const int pw = std::max(1, int(std::lround(sw * double(image.width()) / width)));
        const int ph = std::max(1, int(std::lround(sh * double(image.height()) / rows)));
        DeviceContext source(&image);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        Prepare(false, false);
        AlphaBlend(dc_, std::min(a.x, b.x), std::min(a.y, b.y), int(shownW), int(shownH), &source, px, py, pw, ph,
                   blend);
        return true;
    }

    // A source bitmap blended onto the picture: by its alpha (`param` holds the blend
    // function: operation, flags, constant alpha, alpha format), or with the pixels of one
    // colour (`param`) left out. A 32-bit source keeps its alpha bytes (premultiplied colours).
    bool BlendDib(const Dib& dib, bool alpha, double x, double y, double w, double h, int sx, int sy, int sw, int sh,
                  std::uint32_t param)
    {
        if (!dib.drawable)
            return true;
        const auto* info = dib.Info();
        const BITMAPINFOHEADER& bh = info->bmiHeader;
        const DWORD* masks = bh.biCompression == BI_BITFIELDS ? reinterpret_cast<const DWORD*>(info->bmiColors) : nullptr;
        QImage image = DibToImage(&bh, dib.bits, info->bmiColors, masks);
        if (image.isNull())
            return false;
        // the alpha bytes count only where the blend reads them (not by its constant alpha alone)
        const bool alphaBytes = alpha && ((param >> 24) & AC_SRC_ALPHA);
        if (alphaBytes && bh.biBitCount == 32 && bh.biCompression == BI_RGB) {
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const auto* bytes = static_cast<const std::uint8_t*>(dib.bits);
            for (int row = 0; row < image.height(); ++row) {
                const int fileRow = bh.biHeight < 0 ? row : image.height() - 1 - row;
                const std::uint8_t* in = bytes + size_t(fileRow) * size_t(image.width()) * 4;
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
                for (int col = 0; col < image.width(); ++col) {
                    const int a = in[4 * col + 3];
                    out[col] = qRgba(std::min<int>(qRed(out[col]), a), std::min<int>(qGreen(out[col]), a),
                                     std::min<int>(qBlue(out[col]), a), a);
                }
            }
        }
        DeviceContext source(&image);
        const POINT a = Dev(x, y), b = Dev(x + w, y + h);
        const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
        const int width = std::abs(b.x - a.x), height = std::abs(b.y - a.y);
        // stretched beyond any device (a recording writes the source whatever its place's size in
        // the recording's units, which are far finer than pixels)
        if (!dc_->MetaSink && double(width) * height > kMaxDibPixels)
            return false;
        Prepare(false, false);
        if (alpha) {
            BLENDFUNCTION blend;
            blend.BlendOp = BYTE(param & 0xFF);
            blend.BlendFlags = BYTE((param >> 8) & 0xFF);
            blend.SourceConstantAlpha = BYTE((param >> 16) & 0xFF);
            blend.AlphaFormat = BYTE((param >> 24) & 0xFF);
            return AlphaBlend(dc_, left, top, width, height, &source, sx, sy, sw, sh, blend) != FALSE;
        }
        // as in DrawDib, a source part the bitmap does not hold draws nothing and is no failure
        TransparentBlt(dc_, left, top, width, height, &source, sx, sy, sw, sh, Colour(param));
        return true;
    }

    // A masked blit: the foreground operation of the ROP4 (its low three bytes) where the mask is
    // set, the background one (its high byte) where it is clear, each drawn under the clip of its
    // own part of the destination. The mask's place counts rows from its top as the source's does;
    // a record without a mask applies the foreground operation everywhere.
    bool MaskedBlit(const TByteView& r, const Dib& dib, double x, double y, double w, double h, int sx, int sy,
                    std::uint32_t rop4)
    {
        const DWORD fore = rop4 & 0x00FFFFFFu, back = (rop4 >> 8) & 0x00FF0000u;
        const int sw = int(w), sh = int(h);
        Dib mask;
        if (r.U32(116) == 0 || !ReadDib(r, r.U32(112), r.U32(116), r.U32(120), r.U32(124), mask) || !mask.drawable)
            return DrawDib(dib, x, y, w, h, sx, sy, sw, sh, fore);
        const QImage bits = ImageOf(mask);
        if (bits.isNull() || sw <= 0 || sh <= 0 || double(sw) * sh > kMaxDibPixels)
            return false;
        const int mx = r.I32(100), my = r.I32(104);
        // the set cells as runs of a row, in device pixels, sorted as a region's rectangles are;
        // only the cells the mask bitmap holds can be set
        std::vector<QRect> runs;
        const int firstRow = int(std::clamp<long long>(-(long long)my, 0, sh));
        const int endRow = int(std::clamp<long long>(bits.height() - (long long)my, 0, sh));
        const int firstCol = int(std::clamp<long long>(-(long long)mx, 0, sw));
        const int endCol = int(std::clamp<long long>(bits.width() - (long long)mx, 0, sw));
        for (int row = firstRow; row < endRow; ++row)
            for (int col = firstCol; col < endCol;) {
                const auto set = [&](int c) {
                    const QPoint m(mx + c, my + row);
                    return bits.valid(m) && qGray(bits.pixel(m)) >= 128;
                };
                if (!set(col)) {
                    ++col;
                    continue;
                }
                const int from = col;
                while (col < endCol && set(col))
                    ++col;
                const RECT d = DevRect(x + from, y + row, x + col, y + row + 1);
                const QRect q = RectToQRect(d);
                if (!q.isEmpty())
                    runs.push_back(q);
            }
        std::sort(runs.begin(), runs.end(), [](const QRect& a, const QRect& b) {
            return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
        });
        QRegion foreground;
        for (size_t i = 0; i < runs.size();) {
            // one band of rows at a time: the rectangles of a region's band share their top and height
            size_t j = i;
            while (j < runs.size() && runs[j].top() == runs[i].top())
                ++j;
            QRegion band;
            band.setRects(runs.data() + i, int(j - i));
            foreground += band;
            i = j;
        }
        const QRegion whole = LogicalRectRegion(x, y, x + w, y + h);
        const QRegion background = whole.subtracted(foreground);
        const auto drawUnder = [&](const QRegion& part, DWORD rop) {
            if (part.isEmpty())
                return;
            const QRegion clip = dc_->hasClip ? dc_->clip.intersected(part) : part;
            dc_->hasClip = true;
            dc_->clip = clip;
            DrawDib(dib, x, y, w, h, sx, sy, sw, sh, rop);
            ApplyClip();
        };
        drawUnder(foreground, fore);
        drawUnder(background, back);
        return true;
    }

    // ---------------------------------------------------------------- shapes

    QPainterPath ArcPath(double l, double t, double r, double b, QPointF start, QPointF end, int kind)
    {
        // kind 0 arc, 1 pie, 2 chord
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2, ry = std::abs(b - t) / 2;
        QPainterPath p;
        if (rx <= 0 || ry <= 0)
            return p;
        auto angleOf = [&](QPointF q) { return std::atan2(-(q.y() - cy) / ry, (q.x() - cx) / rx) * 180 / M_PI; };
        const double a0 = angleOf(start), a1 = angleOf(end);
        double sweep = a1 - a0;
        if (state_.clockwise) {
            while (sweep >= 0)
                sweep -= 360;
        } else {
            while (sweep <= 0)
                sweep += 360;
        }
        const QRectF box(std::min(l, r), std::min(t, b), 2 * rx, 2 * ry);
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
        return p;
    }
    void AddToPath(const QPainterPath& logical) { path_.addPath(total_.map(logical)); }

    // The device pixels where a drawing can show (the device, within the clip), widened by
    // `margin`; empty where the target has no pixels of its own (a recording context).
    QRectF VisibleBox(double margin) const
    {
        QPainter* painter = dc_->Painter();
        if (!painter || !painter->device())
            return QRectF();
        QRectF box(0, 0, painter->device()->width(), painter->device()->height());
        if (dc_->hasClip)
            box = box.intersected(QRectF(dc_->clip.boundingRect()));
        if (box.isEmpty())
            return QRectF(-margin, -margin, 0, 0); // nothing shows: a point far from everything
        return box.adjusted(-margin, -margin, margin, margin);
    }
    // How far beyond its line the current pen can ink (its width, with room for a mitred join).
    double PenReach() const
    {
        const PlayObject& o = *state_.pen;
        const double width = o.geometricPen || o.pen.lopnWidth.x > 1 ? o.pen.lopnWidth.x * LengthScale() : 1.0;
        return 10 * std::min(width, 10000.0) + 8;
    }
    // One coordinate of a cubic curve halved at its middle: the first half runs v1, f2, f3, mid, the
    // second mid, s2, s3, v4 (the arguments are taken before any result is written).
    static void HalveCubic(double v1, double v2, double v3, double v4, double& f2, double& f3, double& mid,
                           double& s2, double& s3)
    {
        const double v12 = (v1 + v2) / 2, v23 = (v2 + v3) / 2, v34 = (v3 + v4) / 2;
        f2 = v12;
        f3 = (v12 + v23) / 2;
        s3 = v34;
        s2 = (v23 + v34) / 2;
        mid = (f3 + s2) / 2;
    }
    // A curve from `a` to `d` given to `out` (LineTo, CurveTo), cut to what can show in `box`: a
    // piece whose control points all lie beyond one side of the box lies there whole, and so does
    // the straight line between its ends, which takes its place (stroked or filled, the box shows
    // the same). A piece far larger than the box is halved until its parts are near its size, so
    // that no curve is flattened into more points than the box can show. A curve with a point past
    // what a number holds, or a box that is none, is its line alone. The pieces met are counted and
    // the play's budget read every few thousand: once it is spent, the rest of the curve is the line
    // to its end.
    template <class Out>
    static void CutCurve(Out& out, QPointF a, QPointF b, QPointF c, QPointF d, const QRectF& box)
    {
        const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
        if (!finite(a) || !finite(b) || !finite(c) || !finite(d) || !std::isfinite(box.left()) ||
            !std::isfinite(box.top()) || !std::isfinite(box.width()) || !std::isfinite(box.height())) {
            out.LineTo(d);
            return;
        }
        // the pieces still to cut, the next on top; the coordinates apart, as plain numbers
        struct Piece {
            double x1, y1, x2, y2, x3, y3, x4, y4;
            int depth;
        };
        constexpr int kDeepest = 40;
        Piece stack[kDeepest + 2];
        stack[0] = Piece{a.x(), a.y(), b.x(), b.y(), c.x(), c.y(), d.x(), d.y(), 0};
        int top = 0;
        const double boxLeft = box.left(), boxRight = box.right(), boxTop = box.top(), boxBottom = box.bottom();
        const double size = 2 * std::max(box.width(), box.height());
        // the first of the smallest and of the largest (as std::min and std::max of a list)
        const auto least = [](double v1, double v2, double v3, double v4) {
            double m = v1;
            m = v2 < m ? v2 : m;
            m = v3 < m ? v3 : m;
            return v4 < m ? v4 : m;
        };
        const auto most = [](double v1, double v2, double v3, double v4) {
            double m = v1;
            m = m < v2 ? v2 : m;
            m = m < v3 ? v3 : m;
            return m < v4 ? v4 : m;
        };
        size_t pieces = 0;
        while (top >= 0) {
            Piece* p = &stack[top];
            if (++pieces % 4096 == 0 && DrawingWorkSpent()) {
                out.LineTo(d);
                return;
            }
            const double left = least(p->x1, p->x2, p->x3, p->x4), right = most(p->x1, p->x2, p->x3, p->x4);
            const double upper = least(p->y1, p->y2, p->y3, p->y4), lower = most(p->y1, p->y2, p->y3, p->y4);
            if (right < boxLeft || left > boxRight || lower < boxTop || upper > boxBottom) {
                out.LineTo(QPointF(p->x4, p->y4));
                --top;
                continue;
            }
            if (p->depth >= kDeepest || (right - left <= size && lower - upper <= size)) {
                out.CurveTo(QPointF(p->x2, p->y2), QPointF(p->x3, p->y3), QPointF(p->x4, p->y4));
                --top;
                continue;
            }
            // halved at its middle: the first half goes on top, the second takes the piece's place
            Piece* first = p + 1;
            first->x1 = p->x1, first->y1 = p->y1;
            HalveCubic(p->x1, p->x2, p->x3, p->x4, first->x2, first->x3, first->x4, p->x2, p->x3);
            HalveCubic(p->y1, p->y2, p->y3, p->y4, first->y2, first->y3, first->y4, p->y2, p->y3);
            p->x1 = first->x4, p->y1 = first->y4;
            first->depth = ++p->depth;
            ++top;
        }
    }
    // A path being built, as CutCurve's output.
    struct PathOut {
        QPainterPath& path;
        void LineTo(QPointF p) { path.lineTo(p); }
        void CurveTo(QPointF b, QPointF c, QPointF d) { path.cubicTo(b, c, d); }
    };
    static QPainterPath CutToBox(const QPainterPath& path, const QRectF& box)
    {
        if (box.isNull())
            return path;
        bool curved = false;
        for (int i = 0; i < path.elementCount() && !curved; ++i)
            curved = path.elementAt(i).type == QPainterPath::CurveToElement;
        if (!curved)
            return path;
        QPainterPath out;
        out.setFillRule(path.fillRule());
        PathOut to{out};
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                out.moveTo(e);
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                CutCurve(to, out.currentPosition(), e, path.elementAt(i + 1), path.elementAt(i + 2), box);
                i += 2;
            } else {
                out.lineTo(e);
            }
        }
        return out;
    }
    // A device coordinate as a whole pixel, rounded half away from zero (as std::lround), held
    // within a distance the drawing's integer arithmetic can take.
    static int Pixel(double v)
    {
        if (!(v == v))
            return 0;
        v = std::clamp(v, -1073741824.0, 1073741824.0);
        const long long whole = static_cast<long long>(v); // toward zero
        const double rest = v - double(whole);              // exact
        return int(whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0));
    }
    // Gives `out` the points of the cubic curve from `a` through `b` and `c` to `d` after `a`,
    // flattened: a piece is halved until the distances of its two control points from its chord
    // add up to less than `flatness`, or nine halvings deep. At half a pixel these are the points
    // the toolkit's own flattening gives a path's curve, so that the pixels drawn stay the same.
    // Given a `box` (not null), a piece whose control points all lie beyond one side of it gives
    // only its end: its points and the lines between them lie there too, so what the box shows of
    // a line through the points stays the same.
    template <class Out>
    static void FlattenCurve(QPointF a, QPointF b, QPointF c, QPointF d, double flatness, Out&& out,
                             const QRectF& box = QRectF(), int deepest = 9)
    {
        struct Piece {
            double x1, y1, x2, y2, x3, y3, x4, y4;
        };
        Piece stack[10];
        int levels[10];
        stack[0] = Piece{a.x(), a.y(), b.x(), b.y(), c.x(), c.y(), d.x(), d.y()};
        levels[0] = std::clamp(deepest, 0, 9);
        int top = 0;
        const bool cut = !box.isNull();
        const double boxLeft = box.left(), boxRight = box.right(), boxTop = box.top(), boxBottom = box.bottom();
        while (top >= 0) {
            Piece* p = &stack[top];
            if (cut && ((p->x1 < boxLeft && p->x2 < boxLeft && p->x3 < boxLeft && p->x4 < boxLeft) ||
                        (p->x1 > boxRight && p->x2 > boxRight && p->x3 > boxRight && p->x4 > boxRight) ||
                        (p->y1 < boxTop && p->y2 < boxTop && p->y3 < boxTop && p->y4 < boxTop) ||
                        (p->y1 > boxBottom && p->y2 > boxBottom && p->y3 > boxBottom && p->y4 > boxBottom))) {
                out(QPointF(p->x4, p->y4));
                --top;
                continue;
            }
            const double y4y1 = p->y4 - p->y1, x4x1 = p->x4 - p->x1;
            double l = std::abs(x4x1) + std::abs(y4y1), off;
            if (l > 1.) {
                off = std::abs(x4x1 * (p->y1 - p->y2) - y4y1 * (p->x1 - p->x2)) +
                      std::abs(x4x1 * (p->y1 - p->y3) - y4y1 * (p->x1 - p->x3));
            } else {
                off = std::abs(p->x1 - p->x2) + std::abs(p->y1 - p->y2) + std::abs(p->x1 - p->x3) +
                      std::abs(p->y1 - p->y3);
                l = 1.;
            }
            if (off < flatness * l || levels[top] == 0) {
                out(QPointF(p->x4, p->y4));
                --top;
                continue;
            }
            // the first half goes on top of the stack, the second takes the piece's place
            Piece* first = p + 1;
            first->x1 = p->x1, first->y1 = p->y1;
            HalveCubic(p->x1, p->x2, p->x3, p->x4, first->x2, first->x3, first->x4, p->x2, p->x3);
            HalveCubic(p->y1, p->y2, p->y3, p->y4, first->y2, first->y3, first->y4, p->y2, p->y3);
            p->x1 = first->x4, p->y1 = first->y4;
            levels[top + 1] = --levels[top];
            ++top;
        }
    }
    // The polygons of a path in device units, its curves flattened to the device (as a path's
    // subpath polygons: a subpath of one point has none). A path of so many curves that their
    // points could pass kMaxFlatPoints halves each curve fewer times (said), and the play's budget
    // is read between its elements: once spent, the rest of the path is left out (said).
    static constexpr double kMaxFlatPoints = 8e6;
    double coarseCurves_ = 0; // the curves of the largest path so flattened, and its points a curve
    int coarsePoints_ = 0;
    std::vector<std::vector<POINT>> Flattened(const QPainterPath& device)
    {
        std::vector<std::vector<POINT>> polys;
        std::vector<POINT> current;
        const auto add = [&](QPointF p) { current.push_back(POINT{Pixel(p.x()), Pixel(p.y())}); };
        int deepest = 9;
        double curves = 0;
        for (int i = 0; i < device.elementCount(); ++i)
            curves += device.elementAt(i).type == QPainterPath::CurveToElement; // (one a curve, then its data)
        while (deepest > 1 && curves * double(1 << deepest) > kMaxFlatPoints)
            --deepest;
        if (deepest < 9 && curves > coarseCurves_) // (said at the end: the record may be cut besides)
            coarseCurves_ = curves, coarsePoints_ = 1 << deepest;
        for (int i = 0; i < device.elementCount(); ++i) {
            if (i % 4096 == 4095 && SpentWithin(size_t(i))) {
                NoteCutPath();
                break;
            }
            const QPainterPath::Element e = device.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                if (current.size() > 1)
                    polys.push_back(std::move(current));
                current.clear();
                add(e);
            } else if (e.type == QPainterPath::CurveToElement && i > 0 && i + 2 < device.elementCount()) {
                FlattenCurve(device.elementAt(i - 1), e, device.elementAt(i + 1), device.elementAt(i + 2), flatness_, add,
                             QRectF(), deepest);
                i += 2;
            } else {
                add(e);
            }
        }
        if (current.size() > 1)
            polys.push_back(std::move(current));
        return polys;
    }
    // Whether the current pen draws solid lines one pixel wide (whose pixels do not depend on
    // where a line of many segments is split).
    bool ThinSolidPen() const
    {
        const PlayObject& o = *state_.pen;
        const UINT style = o.pen.lopnStyle & PS_STYLE_MASK;
        const bool thin = (o.pen.lopnWidth.x <= 1 && !o.geometricPen) || o.pen.lopnWidth.x * LengthScale() < 1.5;
        return thin && (style == PS_SOLID || style == PS_INSIDEFRAME);
    }
    // The points of a line drawn with a thin solid pen, taken one by one (as a path takes them:
    // a step to where the line already is, or a curve that stays there, adds nothing) and drawn
    // a few thousand at a time, each batch going on from where the one before ended: neither a
    // path of many long curves nor its flattened points are ever held whole.
    class ThinLine {
    public:
        // `box`: where the line can show (null: everywhere); what lies wholly beyond it is drawn
        // with fewer points
        ThinLine(HDC dc, double flatness, const QRectF& box = QRectF()) : dc_(dc), flatness_(flatness), box_(box)
        {
            points_.reserve(kBatch + 1);
        }
        void MoveTo(QPointF p)
        {
            Draw();
            points_.clear();
            at_ = p;
            Add(p);
        }
        void LineTo(QPointF p)
        {
            if (!Valid(p) || p == at_)
                return;
            at_ = p;
            Add(p);
        }
        void CurveTo(QPointF b, QPointF c, QPointF d)
        {
            if (!Valid(b) || !Valid(c) || !Valid(d) || (at_ == b && b == c && c == d))
                return;
            FlattenCurve(at_, b, c, d, flatness_, [this](QPointF p) { Add(p); }, box_);
            at_ = d;
        }
        QPointF At() const { return at_; }
        // Draws what is left (the line's last point is not drawn, as a line's end never is).
        void Finish()
        {
            Draw();
            points_.clear();
        }

    private:
        static constexpr size_t kBatch = 4096;
        // a point a path takes (it passes over others)
        static bool Valid(QPointF p)
        {
            return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < 1e128 && std::abs(p.y()) < 1e128;
        }
        void Add(QPointF p)
        {
            points_.push_back(POINT{Pixel(p.x()), Pixel(p.y())});
            if (points_.size() > kBatch) {
                Draw();
                points_.erase(points_.begin(), points_.end() - 1);
            }
        }
        void Draw()
        {
            if (points_.size() > 1)
                Polyline(dc_, points_.data(), int(points_.size()));
        }
        HDC dc_;
        double flatness_;
        QRectF box_;
        QPointF at_;
        std::vector<POINT> points_;
    };
    // Strokes a path with a thin solid pen a few thousand points at a time.
    void StrokeInPieces(const QPainterPath& device, const QRectF& box)
    {
        Prepare(true, false);
        ThinLine line(dc_, flatness_, box);
        for (int i = 0; i < device.elementCount(); ++i) {
            const QPainterPath::Element e = device.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                // each figure is a line of its own, and a line under an intricate clip costs the clip
                if (SpentWithin(size_t(i))) {
                    NoteCutPath();
                    break;
                }
                line.MoveTo(e);
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < device.elementCount()) {
                line.CurveTo(e, device.elementAt(i + 1), device.elementAt(i + 2));
                i += 2;
            } else {
                line.LineTo(e);
            }
        }
        line.Finish();
    }
    // Strokes a run of curves with a thin solid pen as it reads them: from `start` through three
    // points a curve at `points`, in device pixels. Each curve is cut to the visible box and flattened
    // straight into the points drawn (the same pixels as cutting and stroking the whole).
    void StrokeCurvesInPieces(QPointF start, const QPointF* points, size_t curves)
    {
        const QRectF box = VisibleBox(PenReach());
        Prepare(true, false);
        ThinLine line(dc_, flatness_, box);
        line.MoveTo(start);
        for (const QPointF* p = points; p != points + 3 * curves; p += 3) {
            if (box.isNull())
                line.CurveTo(p[0], p[1], p[2]);
            else
                CutCurve(line, line.At(), p[0], p[1], p[2], box);
        }
        line.Finish();
    }
    // A line of a wide pen of dashes (outlined whole by the toolkit's stroker: a million points took
    // most of a gigabyte) is drawn a thousand points at a time, each piece starting its dashes
    // afresh; a piece that cannot reach the device is passed over, the budget read between pieces.
    static constexpr size_t kStyledPiece = 1024;
    bool WideDashedPen() const
    {
        const PlayObject& o = *state_.pen;
        return (o.pen.lopnStyle & PS_STYLE_MASK) == PS_USERSTYLE && !o.userStyle.empty() && !ThinSolidPen();
    }
    void Stroke(const std::vector<POINT>& d)
    {
        if (d.size() <= kStyledPiece || !WideDashedPen()) {
            Polyline(dc_, d.data(), int(d.size()));
            return;
        }
        const QRectF box = VisibleBox(PenReach());
        for (size_t from = 0; from + 1 < d.size(); from += kStyledPiece) {
            const size_t count = std::min(kStyledPiece + 1, d.size() - from);
            if (SpentWithin(from))
                return NoteCut("A line drawn with a wide pen of dashes asks for more work than a picture may take; "
                            "the rest of it was not drawn.");
            QRect reach(QPoint(d[from].x, d[from].y), QSize(1, 1));
            for (size_t i = from + 1; i < from + count; ++i)
                reach |= QRect(QPoint(d[i].x, d[i].y), QSize(1, 1));
            if (box.isNull() || box.intersects(QRectF(reach)))
                Polyline(dc_, d.data() + from, int(count));
        }
    }
    void FillAndStroke(const QPainterPath& whole, bool fill, bool stroke)
    {
        const QRectF box = VisibleBox(stroke ? PenReach() : 2);
        const QPainterPath device = CutToBox(whole, box);
        if (stroke && !fill && ThinSolidPen() && device.elementCount() > 4096)
            return StrokeInPieces(device, box);
        const std::vector<std::vector<POINT>> polys = Flattened(device);
        if (polys.empty())
            return;
        if (fill) {
            std::vector<POINT> pts;
            std::vector<int> counts;
            for (const std::vector<POINT>& d : polys) {
                pts.insert(pts.end(), d.begin(), d.end());
                counts.push_back(int(d.size()));
            }
            Prepare(false, true);
            PolyPolygon(dc_, pts.data(), counts.data(), int(counts.size()));
        }
        if (stroke) {
            Prepare(true, false);
            for (size_t i = 0; i < polys.size(); ++i) {
                if (SpentWithin(i))
                    return NoteCutPath();
                Stroke(polys[i]);
            }
        }
    }
    void NoteCutPath() { NoteCut("A path of many figures asks for more work than a picture may take; the rest of it was not drawn."); }
    void DrawClosed(const QPainterPath& logical)
    {
        FillAndStroke(total_.map(logical), true, true);
    }

    // Glyph numbers of the font's face drawn as the characters they stand for: a glyph without a
    // character of its own (or of a face that is not installed) is left out, its advance kept (a
    // space stands in for it).
    static std::u16string GlyphText(const LOGFONT& font, const std::uint8_t* codes, std::uint32_t n, bool wide)
    {
        const QHash<quint32, char16_t>& characters = GlyphCharacters(font);
        std::u16string text(n, u' ');
        for (std::uint32_t i = 0; i < n; ++i) {
            const quint32 glyph = wide ? quint32(codes[2 * i] | codes[2 * i + 1] << 8) : codes[i];
            text[i] = characters.value(glyph, u' ');
        }
        return text;
    }

    // A text inside a path bracket adds the outlines of its glyphs to the path where drawing it
    // would put them (its place across and along as the alignment asks, turned with its font),
    // so that the path's stroke, fill and clip take its letters as they take its lines. `dx`:
    // each character's advance in device pixels, or none (the font's own advances).
    void AddTextToPath(const std::u16string& text, const std::vector<int>& dx, QPointF ref)
    {
        if (text.empty())
            return;
        const HFONT realized = static_cast<HFONT>(RealizedFont());
        if (!realized)
            BeforeFirstFont();
        const QFont font = realized ? realized->QtFont() : QFont();
        const QFontMetricsF fm(font);
        const QString q = QString::fromUtf16(text.data(), qsizetype(text.size()));
        const bool placed = dx.size() == text.size();
        // (measured only where the alignment needs it: a text of a million letters measured whole
        // is shaped whole)
        double along = 0, across = 0;
        if ((state_.textAlign & TA_CENTER) != TA_LEFT) {
            const double width = placed ? std::accumulate(dx.begin(), dx.end(), 0.0) : fm.horizontalAdvance(q);
            along = (state_.textAlign & TA_CENTER) == TA_CENTER ? -width / 2 : -width;
        }
        if ((state_.textAlign & TA_BASELINE) == TA_BOTTOM)
            across = -fm.descent();
        else if ((state_.textAlign & TA_BASELINE) != TA_BASELINE)
            across = fm.ascent();
        QTransform place;
        const QPointF origin = Map(ref.x(), ref.y());
        place.translate(origin.x(), origin.y());
        const LOGFONT* logical = realized ? &realized->font : nullptr;
        if (logical && logical->lfEscapement != 0)
            place.rotate(-logical->lfEscapement / 10.0);
        // A character whose glyph cannot come near the device, however wide the pen that strokes
        // the path, is left out (a text of a million characters shows a few hundred).
        const double reach = 2.0 * (fm.height() + fm.maxWidth()) + kWidestPen + 2;
        const QRectF shown = QRectF(QPointF(0, 0), QSizeF(dc_->Size())).adjusted(-reach, -reach, reach, reach);
        QPainterPath glyphs;
        // each character (a pair of surrogates as one) at the sum of the advances before it; a long
        // text without them in stretches of 256, the budget read between (outlines cost seconds)
        double at = along;
        for (qsizetype i = 0, n = 1; i < q.size(); i += n) {
            if (i % 64 == 0 && i > 0 && SpentWithin(size_t(i)))
                return Note("A text in a path asks for more work than a picture may take; it was not drawn.");
            n = !placed ? (q.size() <= 512 ? q.size() : std::min<qsizetype>(256, q.size() - i))
                        : q.at(i).isHighSurrogate() && i + 1 < q.size() ? 2 : 1;
            n += !placed && n < q.size() - i && q.at(i + n - 1).isHighSurrogate() ? 1 : 0;
            double advance = 0;
            for (qsizetype k = 0; k < n && placed; ++k)
                advance += dx[size_t(i + k)];
            if (!placed)
                advance = fm.horizontalAdvance(q.mid(i, n));
            const QPointF a = place.map(QPointF(at, across)), b = place.map(QPointF(at + advance, across));
            at += advance;
            if (std::max(a.x(), b.x()) < shown.left() || std::min(a.x(), b.x()) > shown.right() ||
                std::max(a.y(), b.y()) < shown.top() || std::min(a.y(), b.y()) > shown.bottom())
                continue;
            // (the outlines of a million letters on the page would pass any memory: once the path
            // holds as many points as it may take of letters, no letter of this text or a later
            // one is added; an eighth of a path's points, for each outline point is a curve's
            // and is flattened into many: at all of them, a stroke of 20,000 lines of text came
            // near 1 GB)
            if (double(glyphs.elementCount() + path_.elementCount()) > kMaxFlatPoints / 8) {
                Note("Texts in a path are cut where their letters' outlines hold as many points as a path may.");
                break;
            }
            glyphs.addText(QPointF(at - advance, across), font, q.mid(i, n));
        }
        path_.addPath(place.map(glyphs));
    }

    void Text(const TByteView& r, size_t emrText, bool wide, bool& ok)
    {
        const double x = r.I32(emrText), y = r.I32(emrText + 4);
        const std::uint32_t n = r.U32(emrText + 8), offString = r.U32(emrText + 12), options = r.U32(emrText + 16);
        const std::int32_t rl = r.I32(emrText + 20), rt = r.I32(emrText + 24), rr = r.I32(emrText + 28),
                           rb = r.I32(emrText + 32);
        const std::uint32_t offDx = r.U32(emrText + 36);
        if (!r.ok)
            return void(ok = false);
        const std::uint8_t* s = n > 0 ? r.Range(offString, n, wide ? 2 : 1) : nullptr;
        if (n > 0 && !s)
            return void(ok = false);
        std::vector<int> advances, rises;
        if (n > 0 && offDx != 0) {
            const bool pdy = options & 0x2000;
            if (!r.Range(offDx, n, pdy ? 8 : 4))
                return void(ok = false);
            advances.resize(n);
            for (std::uint32_t i = 0; i < n; ++i)
                advances[i] = r.I32(offDx + i * (pdy ? 8 : 4));
            // with ETO_PDY each character also moves the next one up (along the font's
            // vertical) by the second value of its pair
            if (pdy) {
                rises.resize(n);
                for (std::uint32_t i = 0; i < n; ++i)
                    rises[i] = r.I32(offDx + i * 8 + 4);
                if (std::all_of(rises.begin(), rises.end(), [](int v) { return v == 0; }))
                    rises.clear();
            }
        }
        const LOGFONT noFont{};
        const LOGFONT& font = state_.font ? state_.font->font : noFont;
        std::u16string text;
        if (options & ETO_GLYPH_INDEX)
            text = GlyphText(font, s, n, wide);
        else if (n > 0)
            text = MetafileTextChars(font, s, n, wide, &advances);
        std::vector<int> dx;
        if (!advances.empty()) {
            // Each glyph stands where the sum of the advances before it puts it (rounded once
            // in device pixels, so that rounding does not add up along the string).
            dx.resize(advances.size());
            const double scale = XScale();
            double sum = 0;
            long long before = 0;
            for (size_t i = 0; i < advances.size(); ++i) {
                sum += advances[i];
                const long long at = std::llround(std::clamp(sum * scale, -1e9, 1e9));
                dx[i] = int(at - before);
                before = at;
            }
        }
        QPointF ref(x, y);
        if (state_.textAlign & TA_UPDATECP)
            ref = state_.current;
        if (inPath_) {
            AddTextToPath(text, dx, ref);
            if (state_.textAlign & TA_UPDATECP)
                state_.current.rx() += std::accumulate(advances.begin(), advances.end(), 0.0);
            return;
        }
        Prepare(false, false);
        SelectObject(dc_, RealizedFont());
        const POINT d = Dev(ref.x(), ref.y());
        RECT rect{};
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) && rl < rr && rt < rb;
        if (hasRect)
            rect = DevRect(rl, rt, rr, rb);
        dc_->textAlign = state_.textAlign & ~UINT(TA_UPDATECP);
        const LOGFONT& drawnFont = state_.font ? state_.font->font : noFont;
        if (!rises.empty() && rises.size() == text.size() && dx.size() == text.size() && drawnFont.lfEscapement == 0) {
            // Each character at the sum of the advances and rises before it; the text's place
            // across (left, centre, right) is kept for the whole.
            long long total = 0;
            for (int a : dx)
                total += a;
            const UINT across = dc_->textAlign & (TA_CENTER | TA_RIGHT | TA_LEFT);
            long long left = d.x;
            if (across == TA_CENTER)
                left -= total / 2;
            else if (across == TA_RIGHT)
                left -= total;
            dc_->textAlign &= ~UINT(TA_CENTER | TA_RIGHT);
            const double up = std::abs(YScale());
            double rise = 0;
            long long along = 0;
            // (each character drawn alone, laid out alone where the line reads right to left: the
            // budget is read between them)
            for (size_t i = 0; i < text.size(); ++i) {
                if (i % 64 == 63 && SpentWithin(i)) {
                    NoteCut("A text of " + std::to_string(text.size()) +
                            " characters each placed with its own rise asks for more work than a picture may take; " +
                            std::to_string(text.size() - i) + " of them were not drawn.");
                    break;
                }
                const UINT each = i == 0 ? options : (options & ~UINT(ETO_OPAQUE));
                ExtTextOutW(dc_, int(std::clamp(left + along, -(1LL << 30), 1LL << 30)),
                            int(std::clamp(std::llround(d.y - rise * up), -(1LL << 30), 1LL << 30)),
                            (hasRect ? (each & (ETO_OPAQUE | ETO_CLIPPED)) : 0) | (options & ETO_RTLREADING),
                            hasRect ? &rect : nullptr, &text[i], 1,
                            &dx[i]);
                along += dx[i];
                rise += rises[i];
            }
        } else {
            // (a line read right to left as a whole keeps that option)
            ExtTextOutW(dc_, d.x, d.y, (hasRect ? (options & (ETO_OPAQUE | ETO_CLIPPED)) : 0) | (options & ETO_RTLREADING),
                        hasRect ? &rect : nullptr, text.data(), UINT(text.size()), dx.empty() ? nullptr : dx.data());
        }
        ApplyClip();
        if (state_.textAlign & TA_UPDATECP) {
            // the current position moves past the text's end (before its start where it is
            // right-aligned, nowhere where it is centred) by the advances given, else by those
            // the text was drawn with
            double total = 0;
            if (offDx) {
                for (std::uint32_t i = 0; i < n; ++i)
                    total += r.I32(offDx + i * ((options & 0x2000) ? 8 : 4));
            } else if (!text.empty() && text.size() <= 0x7FFFFFFF) {
                std::vector<int> each(text.size());
                SIZE extent{};
                long long device = 0;
                if (GetTextLineAdvances(dc_, text.data(), int(text.size()), options & ETO_RTLREADING, each.data()) ||
                    GetLongTextAdvances(dc_, text.data(), int(text.size()), each.data()))
                    device = std::accumulate(each.begin(), each.end(), 0LL);
                else if (GetTextExtentPoint32W(dc_, text.data(), int(text.size()), &extent))
                    device = extent.cx;
                total = double(device) / std::max(1e-9, XScale());
            }
            const UINT across = state_.textAlign & (TA_CENTER | TA_RIGHT | TA_LEFT);
            if (across == TA_LEFT)
                state_.current.rx() += total;
            else if (across == TA_RIGHT)
                state_.current.rx() -= total;
        }
    }

    // ---------------------------------------------------------------- records

    bool PlayRecord(std::uint32_t type, const TByteView& r)
    {
        QUELM_INVARIANT(table_.size() == std::max<size_t>(1, emf_->header.nHandles) && !table_[0],
                        "the object table keeps the header's handle count, and slot 0 (the picture) holds no object");
        static const std::array<Handler, emf::MAX_TYPE + 1> handlers = RecordHandlers();
        const Handler handler = type < handlers.size() ? handlers[type] : nullptr;
        // a kind without a handler has no drawing effect here (comments, colour management, paths
        // flattened or widened...)
        return handler ? (this->*handler)(type, r) : true;
    }

    // The handler of each record kind, by its number.
    using Handler = bool (Player::*)(std::uint32_t, const TByteView&);
    static std::array<Handler, emf::MAX_TYPE + 1> RecordHandlers()
    {
        using namespace emf;
        std::array<Handler, MAX_TYPE + 1> t{};
        for (std::uint32_t kind : {POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO, POLYBEZIER16, POLYGON16,
                                   POLYLINE16, POLYBEZIERTO16, POLYLINETO16})
            t[kind] = &Player::PlayPoly;
        for (std::uint32_t kind : {POLYPOLYLINE, POLYPOLYGON, POLYPOLYLINE16, POLYPOLYGON16})
            t[kind] = &Player::PlayPolyPoly;
        t[SETWINDOWEXTEX] = &Player::PlaySetWindowExt;
        t[SETWINDOWORGEX] = &Player::PlaySetWindowOrg;
        t[SETVIEWPORTEXTEX] = &Player::PlaySetViewportExt;
        t[SETVIEWPORTORGEX] = &Player::PlaySetViewportOrg;
        for (std::uint32_t kind : {SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX})
            t[kind] = &Player::PlayScaleExtent;
        t[SETMAPMODE] = &Player::PlaySetMapMode;
        t[SETBKMODE] = &Player::PlaySetBkMode;
        t[SETPOLYFILLMODE] = &Player::PlaySetPolyFillMode;
        t[SETROP2] = &Player::PlaySetRop2;
        t[SETSTRETCHBLTMODE] = &Player::PlaySetStretchBltMode;
        t[SETTEXTALIGN] = &Player::PlaySetTextAlign;
        t[SETTEXTCOLOR] = &Player::PlaySetTextColor;
        t[SETBKCOLOR] = &Player::PlaySetBkColor;
        t[SETARCDIRECTION] = &Player::PlaySetArcDirection;
        t[MOVETOEX] = &Player::PlayMoveTo;
        t[LINETO] = &Player::PlayLineTo;
        t[SETPIXELV] = &Player::PlaySetPixel;
        for (std::uint32_t kind : {EXCLUDECLIPRECT, INTERSECTCLIPRECT})
            t[kind] = &Player::PlayClipRect;
        t[OFFSETCLIPRGN] = &Player::PlayOffsetClip;
        t[EXTSELECTCLIPRGN] = &Player::PlaySelectClipRegion;
        t[SAVEDC] = &Player::PlaySaveDC;
        t[RESTOREDC] = &Player::PlayRestoreDC;
        t[SETWORLDTRANSFORM] = &Player::PlaySetWorldTransform;
        t[MODIFYWORLDTRANSFORM] = &Player::PlayModifyWorldTransform;
        t[SELECTOBJECT] = &Player::PlaySelectObject;
        t[DELETEOBJECT] = &Player::PlayDeleteObject;
        t[CREATEPEN] = &Player::PlayCreatePen;
        t[EXTCREATEPEN] = &Player::PlayExtCreatePen;
        t[CREATEBRUSHINDIRECT] = &Player::PlayCreateBrush;
        for (std::uint32_t kind : {CREATEDIBPATTERNBRUSHPT, CREATEMONOBRUSH})
            t[kind] = &Player::PlayCreatePatternBrush;
        t[EXTCREATEFONTINDIRECTW] = &Player::PlayCreateFont;
        t[CREATEPALETTE] = &Player::PlayCreatePalette;
        t[SELECTPALETTE] = &Player::PlaySelectPalette;
        t[SETPALETTEENTRIES] = &Player::PlaySetPaletteEntries;
        t[RESIZEPALETTE] = &Player::PlayResizePalette;
        for (std::uint32_t kind : {RECTANGLE, ELLIPSE, ROUNDRECT})
            t[kind] = &Player::PlayBox;
        for (std::uint32_t kind : {ARC, CHORD, PIE, ARCTO})
            t[kind] = &Player::PlayArc;
        t[ANGLEARC] = &Player::PlayAngleArc;
        t[BEGINPATH] = &Player::PlayBeginPath;
        t[ENDPATH] = &Player::PlayEndPath;
        t[ABORTPATH] = &Player::PlayAbortPath;
        t[CLOSEFIGURE] = &Player::PlayCloseFigure;
        for (std::uint32_t kind : {FILLPATH, STROKEPATH, STROKEANDFILLPATH})
            t[kind] = &Player::PlayDrawPath;
        t[SELECTCLIPPATH] = &Player::PlaySelectClipPath;
        for (std::uint32_t kind : {POLYDRAW, POLYDRAW16})
            t[kind] = &Player::PlayPolyDraw;
        for (std::uint32_t kind : {FILLRGN, PAINTRGN, INVERTRGN, FRAMERGN})
            t[kind] = &Player::PlayRegion;
        for (std::uint32_t kind : {BITBLT, STRETCHBLT, ALPHABLEND, TRANSPARENTBLT, MASKBLT})
            t[kind] = &Player::PlayBlt;
        for (std::uint32_t kind : {STRETCHDIBITS, SETDIBITSTODEVICE})
            t[kind] = &Player::PlayDib;
        for (std::uint32_t kind : {EXTTEXTOUTA, EXTTEXTOUTW})
            t[kind] = &Player::PlayExtTextOut;
        for (std::uint32_t kind : {POLYTEXTOUTA, POLYTEXTOUTW})
            t[kind] = &Player::PlayPolyTextOut;
        t[SMALLTEXTOUT] = &Player::PlaySmallTextOut;
        t[GRADIENTFILL] = &Player::PlayGradientFill;
        t[PLGBLT] = &Player::PlayParallelogramBlt;
        t[EXTFLOODFILL] = &Player::PlayUndrawn;
        return t;
    }

    // A drawing record of a kind this player does not draw (a fill that spreads over what is
    // drawn already): said, in the words the other records use.
    bool PlayUndrawn(std::uint32_t type, const TByteView&)
    {
        Note(std::string("Its ") + emf::KindName(type) + " (flood fill) records were not drawn: this program does not "
             "draw that kind.");
        return true;
    }

    // A picture's part set into a parallelogram: its top-left corner at the first point, its top
    // edge along to the second and its left edge down to the third; where a mask comes with it,
    // only where the mask is set. Drawn as a picture blended over the parallelogram's box, clear
    // outside the parallelogram.
    bool PlayParallelogramBlt(std::uint32_t, const TByteView& r)
    {
        const QPointF p0(r.I32(24), r.I32(28)), p1(r.I32(32), r.I32(36)), p2(r.I32(40), r.I32(44));
        const int sx = r.I32(48), sy = r.I32(52), sw = r.I32(56), sh = r.I32(60);
        const std::uint32_t offBmi = r.U32(96), cbBmi = r.U32(100), offBits = r.U32(104), cbBits = r.U32(108);
        const int mx = r.I32(112), my = r.I32(116);
        const std::uint32_t offMask = r.U32(124), cbMask = r.U32(128), offMaskBits = r.U32(132), cbMaskBits = r.U32(136);
        if (!r.ok)
            return false;
        if (cbBmi == 0 || sw <= 0 || sh <= 0 || double(sw) * sh > kMaxDibPixels)
            return true; // (no picture, or none of it, to set)
        if (!PictureWithinBudget(r, offBmi, cbBmi))
            return true;
        Dib dib;
        if (!ReadDib(r, offBmi, cbBmi, offBits, cbBits, dib))
            return false;
        if (!dib.drawable)
            return true;
        // (the part of the source the picture holds: the rest sets nothing)
        const QImage whole = ImageOf(dib);
        const QRect area = QRect(sx, sy, sw, sh).intersected(whole.rect());
        if (area.isEmpty())
            return true;
        QImage part = whole.copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (part.isNull())
            return false;
        Dib mask;
        if (cbMask != 0 && ReadDib(r, offMask, cbMask, offMaskBits, cbMaskBits, mask) && mask.drawable) {
            const QImage bits = ImageOf(mask);
            for (int row = 0; row < part.height(); ++row) {
                auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
                for (int col = 0; col < part.width(); ++col) {
                    const QPoint m(mx + area.x() - sx + col, my + area.y() - sy + row);
                    if (!bits.valid(m) || qGray(bits.pixel(m)) < 128)
                        line[col] = 0;
                }
            }
        }
        const POINT d0 = Dev(p0.x(), p0.y()), d1 = Dev(p1.x(), p1.y()), d2 = Dev(p2.x(), p2.y());
        const QPointF a(d0.x, d0.y), b(d1.x, d1.y), c(d2.x, d2.y), far = b + c - a;
        const QRectF box = QPolygonF({a, b, far, c}).boundingRect();
        const int left = int(std::floor(box.left())), top = int(std::floor(box.top()));
        const int width = int(std::ceil(box.right())) - left, height = int(std::ceil(box.bottom())) - top;
        if (width <= 0 || height <= 0 || double(width) * height > kMaxDibPixels)
            return true;
        // (a recording's units are far finer than pixels: it keeps the parallelogram at about the
        // picture's own resolution)
        const double k = dc_->MetaSink ? std::min(1.0, std::sqrt(std::max(4.0 * sw * sh, 65536.0) / (double(width) * height)))
                                       : 1.0;
        const int pw = std::max(1, int(std::lround(width * k))), ph = std::max(1, int(std::lround(height * k)));
        QImage placed(pw, ph, QImage::Format_ARGB32_Premultiplied);
        placed.fill(Qt::transparent);
        {
            QPainter painter(&placed);
            painter.scale(double(pw) / width, double(ph) / height);
            painter.setTransform(QTransform((b.x() - a.x()) / sw, (b.y() - a.y()) / sw, (c.x() - a.x()) / sh,
                                            (c.y() - a.y()) / sh, a.x() - left, a.y() - top),
                                 true);
            painter.drawImage(QPointF(area.x() - sx, area.y() - sy), part);
        }
        DeviceContext source(&placed);
        Prepare(false, false);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return AlphaBlend(dc_, left, top, width, height, &source, 0, 0, pw, ph, blend) != FALSE;
    }

    bool PlayPoly(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const bool small = type >= POLYBEZIER16;
        const std::uint32_t kind = small ? type - POLYBEZIER16 + POLYBEZIER : type;
        std::vector<QPointF> pts;
        if (!Points(r, 28, r.U32(24), small, pts))
            return false;
        return PolyRecord(kind, pts);
    }

    bool PlayPolyPoly(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const bool small = type >= POLYPOLYLINE16;
        const bool polygon = type == POLYPOLYGON || type == POLYPOLYGON16;
        const std::uint32_t polys = r.U32(24), total = r.U32(28);
        if (!r.Range(32, polys, 4))
            return false;
        std::vector<int> counts(polys);
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < polys; ++i) {
            counts[i] = int(r.U32(32 + i * 4));
            sum += r.U32(32 + i * 4);
        }
        if (sum != total)
            return false;
        std::vector<QPointF> pts;
        if (!Points(r, 32 + size_t(polys) * 4, total, small, pts))
            return false;
        if (inPath_) {
            size_t k = 0;
            for (int c : counts) {
                if (c > 0) {
                    QPolygonF poly;
                    for (int i = 0; i < c; ++i)
                        poly << Map(pts[k + size_t(i)].x(), pts[k + size_t(i)].y());
                    path_.addPolygon(poly);
                    if (polygon)
                        path_.closeSubpath();
                }
                k += size_t(c);
            }
            return true;
        }
        std::vector<POINT> d = DevPoints(pts);
        if (polygon) {
            Prepare();
            PolyPolygon(dc_, d.data(), counts.data(), int(polys));
        } else {
            Prepare(true, false);
            std::vector<DWORD> c(counts.begin(), counts.end());
            PolyPolyline(dc_, d.data(), c.data(), polys);
        }
        return true;
    }

    bool PlaySetWindowExt(std::uint32_t, const TByteView& r)
    {
        state_.windowExt = QSizeF(r.I32(8), r.I32(12)); UpdateTransform();
        return true;
    }

    bool PlaySetWindowOrg(std::uint32_t, const TByteView& r)
    {
        state_.windowOrg = QPointF(r.I32(8), r.I32(12)); UpdateTransform();
        return true;
    }

    bool PlaySetViewportExt(std::uint32_t, const TByteView& r)
    {
        state_.viewportExt = QSizeF(r.I32(8), r.I32(12)); UpdateTransform();
        return true;
    }

    bool PlaySetViewportOrg(std::uint32_t, const TByteView& r)
    {
        state_.viewportOrg = QPointF(r.I32(8), r.I32(12)); UpdateTransform();
        return true;
    }

    bool PlayScaleExtent(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const std::int32_t xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
        if (xd == 0 || yd == 0)
            return true;
        QSizeF& e = type == SCALEVIEWPORTEXTEX ? state_.viewportExt : state_.windowExt;
        e = QSizeF(e.width() * xn / xd, e.height() * yn / yd);
        UpdateTransform();
        return true;
    }

    bool PlaySetMapMode(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t m = r.U32(8);
        if (m >= 1 && m <= 8) {
            state_.mapMode = int(m);
            UpdateTransform();
        }
        return true;
    }

    bool PlaySetBkMode(std::uint32_t, const TByteView& r)
    {
        state_.bkMode = int(r.U32(8));
        return true;
    }

    bool PlaySetPolyFillMode(std::uint32_t, const TByteView& r)
    {
        state_.fillMode = int(r.U32(8));
        return true;
    }

    bool PlaySetRop2(std::uint32_t, const TByteView& r)
    {
        state_.rop2 = int(r.U32(8));
        return true;
    }

    bool PlaySetStretchBltMode(std::uint32_t, const TByteView& r)
    {
        state_.stretchMode = int(r.U32(8));
        return true;
    }

    bool PlaySetTextAlign(std::uint32_t, const TByteView& r)
    {
        state_.textAlign = r.U32(8);
        return true;
    }

    bool PlaySetTextColor(std::uint32_t, const TByteView& r)
    {
        state_.textColor = Colour(r.U32(8));
        return true;
    }

    bool PlaySetBkColor(std::uint32_t, const TByteView& r)
    {
        state_.bkColor = Colour(r.U32(8));
        return true;
    }

    bool PlaySetArcDirection(std::uint32_t, const TByteView& r)
    {
        state_.clockwise = r.U32(8) == 2;
        return true;
    }

    bool PlayMoveTo(std::uint32_t, const TByteView& r)
    {
        state_.current = QPointF(r.I32(8), r.I32(12));
        if (inPath_)
            path_.moveTo(Map(state_.current.x(), state_.current.y()));
        return true;
    }

    bool PlayLineTo(std::uint32_t, const TByteView& r)
    {
        const QPointF to(r.I32(8), r.I32(12));
        if (inPath_) {
            if (path_.elementCount() == 0)
                path_.moveTo(Map(state_.current.x(), state_.current.y()));
            path_.lineTo(Map(to.x(), to.y()));
        } else {
            Prepare(true, false);
            const POINT a = Dev(state_.current.x(), state_.current.y()), b = Dev(to.x(), to.y());
            MoveToEx(dc_, a.x, a.y, nullptr);
            ::LineTo(dc_, b.x, b.y);
        }
        state_.current = to;
        return true;
    }

    bool PlaySetPixel(std::uint32_t, const TByteView& r)
    {
        const POINT p = Dev(r.I32(8), r.I32(12));
        Prepare(false, false);
        SetPixelV(dc_, p.x, p.y, Colour(r.U32(16)));
        return true;
    }

    bool PlayClipRect(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const QRegion region = LogicalRectRegion(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
        CombineClip(region, type == INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
        return true;
    }

    bool PlayOffsetClip(std::uint32_t, const TByteView& r)
    {
        if (state_.hasClip) {
            const QPointF a = Map(0, 0), b = Map(r.I32(8), r.I32(12));
            const auto step = [](double v) { return int(std::clamp(std::lround(v), -0x3FFFFFFL, 0x3FFFFFFL)); };
            const QPoint shift = state_.clipShift + QPoint(step(b.x() - a.x()), step(b.y() - a.y()));
            // moved far beyond any device the clip shows nothing: held where its arithmetic stays in range
            state_.clipShift = QPoint(std::clamp(shift.x(), -0x3FFFFFF, 0x3FFFFFF), std::clamp(shift.y(), -0x3FFFFFF, 0x3FFFFFF));
            ClipChanged();
        }
        return true;
    }

    bool PlaySelectClipRegion(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t cb = r.U32(8), mode = r.U32(12);
        if (cb == 0) {
            if (mode == RGN_COPY) {
                state_.hasClip = false;
                ClipChanged();
            }
            return true;
        }
        QRegion region;
        if (!ReadRegion(r, 16, cb, toOut_, region))
            return false;
        CombineClip(region, int(mode));
        return true;
    }

    bool PlaySaveDC(std::uint32_t, const TByteView&)
    {
        // A state shares its clip's rectangles with the state saved before it while neither
        // changed it; a save that would hold too many states or rectangles is refused.
        const bool shared = !saved_.empty() && saved_.back().hasClip == state_.hasClip &&
                            saved_.back().clip == state_.clip;
        const size_t own = state_.hasClip && !shared ? size_t(state_.clip.rectCount()) : 0;
        if (saved_.size() >= kMaxSavedStates || savedClipRects_ + own > kMaxSavedClipRects) {
            ++refusedSaves_;
            Note("It saves more drawing states than a picture may keep; the picture may be drawn with "
                 "settings of the wrong state after that point.");
            return false;
        }
        saved_.push_back(state_);
        savedOwnRects_.push_back(own);
        savedClipRects_ += own;
        return true;
    }

    bool PlayRestoreDC(std::uint32_t, const TByteView& r)
    {
        const std::int32_t n = r.I32(8);
        size_t target;
        if (n < 0) {
            // the restores of refused saves go back to the deepest state kept
            std::int64_t back = -std::int64_t(n);
            if (refusedSaves_ > 0 && !saved_.empty()) {
                const size_t undone = size_t(std::min<std::int64_t>(back, std::int64_t(refusedSaves_)));
                refusedSaves_ -= undone;
                back -= std::int64_t(undone);
                if (back == 0) {
                    state_ = saved_.back();
                    UpdateTransform();
                    ClipChanged();
                    return true;
                }
            }
            if (size_t(back) > saved_.size())
                return true;
            target = saved_.size() - size_t(back);
        } else {
            if (n == 0 || size_t(n) > saved_.size())
                return true;
            target = size_t(n) - 1;
            refusedSaves_ = 0;
        }
        state_ = saved_[target];
        saved_.resize(target);
        for (size_t k = target; k < savedOwnRects_.size(); ++k)
            savedClipRects_ -= savedOwnRects_[k];
        savedOwnRects_.resize(target);
        UpdateTransform();
        ClipChanged();
        return true;
    }

    bool PlaySetWorldTransform(std::uint32_t, const TByteView& r)
    {
        state_.world = ReadEmfXform(r, 8);
        UpdateTransform();
        return true;
    }

    bool PlayModifyWorldTransform(std::uint32_t, const TByteView& r)
    {
        const QTransform x = ReadEmfXform(r, 8);
        switch (r.U32(32)) {
        case 1: state_.world = QTransform(); break;
        case 2: state_.world = x * state_.world; break;
        case 3: state_.world = state_.world * x; break;
        case 4: state_.world = x; break;
        default: break;
        }
        UpdateTransform();
        return true;
    }

    bool PlaySelectObject(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t ih = r.U32(8);
        PlayObjectPtr o;
        if (ih & 0x80000000u) {
            const std::uint32_t stock = ih & 0x7FFFFFFF;
            if (stock > DC_PEN)
                return true;
            o = Stock(int(stock));
        } else {
            if (ih == 0 || ih >= table_.size() || !table_[ih])
                return false;
            o = table_[ih];
        }
        if (o->kind == PlayObject::Pen)
            state_.pen = o;
        else if (o->kind == PlayObject::Brush)
            state_.brush = o;
        else if (o->kind == PlayObject::Font)
            state_.font = o;
        return true;
    }

    bool PlayDeleteObject(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t ih = r.U32(8);
        if (ih == 0 || ih >= table_.size())
            return false;
        const PlayObjectPtr gone = std::move(table_[ih]);
        if (gone && gone.use_count() == 2)
            Release(gone);
        return true;
    }

    bool PlayCreatePen(std::uint32_t, const TByteView& r)
    {
        auto o = std::make_shared<PlayObject>();
        o->kind = PlayObject::Pen;
        o->pen.lopnStyle = r.U32(12);
        o->pen.lopnWidth.x = std::max(0, r.I32(16));
        o->pen.lopnColor = Colour(r.U32(24));
        return NewObject(r.U32(8), o);
    }

    bool PlayExtCreatePen(std::uint32_t, const TByteView& r)
    {
        auto o = std::make_shared<PlayObject>();
        o->kind = PlayObject::Pen;
        const std::uint32_t style = r.U32(28);
        o->geometricPen = (style & 0x10000) != 0;
        o->pen.lopnStyle = r.U32(36) == BS_NULL ? PS_NULL : (style & PS_STYLE_MASK);
        o->pen.lopnWidth.x = std::max(0, r.I32(32));
        o->pen.lopnColor = Colour(r.U32(40));
        o->penExtStyle = style & (PS_ENDCAP_MASK | PS_JOIN_MASK);
        const std::uint32_t entries = r.U32(48);
        const std::uint8_t* lengths = r.Range(52, entries, 4);
        if (!lengths)
            return false;
        // more lengths than a pen takes, or none but zeros, draw solid
        if (o->pen.lopnStyle == PS_USERSTYLE && entries >= 1 && entries <= 16) {
            for (std::uint32_t i = 0; i < entries; ++i)
                o->userStyle.push_back(r.U32(52 + size_t(i) * 4));
        }
        // A wide geometric pen draws its built-in style in dashes, dots and gaps of whole
        // pen widths (dash three widths, dot and gap one), each with the pen's caps, the
        // pattern running on round the joins: the same as the user style of those lengths.
        const LONG w = o->pen.lopnWidth.x;
        if (o->geometricPen && w > 1 && w <= (1 << 20)) {
            const auto widths = [&](std::initializer_list<DWORD> units) {
                o->pen.lopnStyle = PS_USERSTYLE;
                for (const DWORD n : units)
                    o->userStyle.push_back(n * DWORD(w));
            };
            switch (o->pen.lopnStyle) {
            case PS_DASH: widths({3, 1}); break;
            case PS_DOT: widths({1, 1}); break;
            case PS_DASHDOT: widths({3, 1, 1, 1}); break;
            case PS_DASHDOTDOT: widths({3, 1, 1, 1, 1, 1}); break;
            default: break;
            }
        }
        return NewObject(r.U32(8), o);
    }

    bool PlayCreateBrush(std::uint32_t, const TByteView& r)
    {
        auto o = std::make_shared<PlayObject>();
        o->kind = PlayObject::Brush;
        o->brush.lbStyle = r.U32(12);
        o->brush.lbColor = Colour(r.U32(16));
        o->brush.lbHatch = intptr_t(r.U32(20));
        if (o->brush.lbStyle != BS_SOLID && o->brush.lbStyle != BS_NULL && o->brush.lbStyle != BS_HATCHED)
            o->brush.lbStyle = BS_SOLID;
        return NewObject(r.U32(8), o);
    }

    bool PlayCreatePatternBrush(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        auto o = std::make_shared<PlayObject>();
        o->kind = PlayObject::Brush;
        o->brush.lbStyle = BS_PATTERN;
        const std::uint32_t offBmi = r.U32(16), cbBmi = r.U32(20), offBits = r.U32(24), cbBits = r.U32(28);
        if (type == CREATEMONOBRUSH && r.Has(offBmi, 40) && r.U16(offBmi + 14) == 1 && r.U32(offBmi + 16) == BI_RGB) {
            // A monochrome pattern: its bits alone count (with or without a colour table):
            // 0 bits draw in the text colour, 1 bits in the background colour, as they
            // stand when the brush draws.
            const std::int32_t w = r.I32(offBmi + 4), h = r.I32(offBmi + 8);
            const std::int64_t rows = h < 0 ? -std::int64_t(h) : h;
            const std::uint64_t stride = (std::uint64_t(std::max(w, 0)) + 31) / 32 * 4;
            if (w <= 0 || rows <= 0 || std::int64_t(w) * rows > kMaxDibPixels || stride * std::uint64_t(rows) > cbBits ||
                !r.Range(offBits, size_t(stride * std::uint64_t(rows)), 1))
                return false;
            const std::uint8_t* bits = r.Range(offBits, size_t(stride * std::uint64_t(rows)), 1);
            QImage image(w, int(rows), QImage::Format_RGB32);
            for (int yy = 0; yy < int(rows); ++yy) {
                const std::uint8_t* line = bits + size_t(stride) * size_t(h < 0 ? yy : int(rows) - 1 - yy);
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(yy));
                for (int xx = 0; xx < w; ++xx)
                    out[xx] = (line[xx / 8] & (0x80 >> (xx % 8))) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            }
            o->pattern = image;
            o->monoPattern = true;
            return NewObject(r.U32(8), o);
        }
        Dib dib;
        if (!ReadDib(r, offBmi, cbBmi, offBits, cbBits, dib))
            return false;
        if (dib.drawable) {
            const auto* info = dib.Info();
            const DWORD* masks = info->bmiHeader.biCompression == BI_BITFIELDS
                                     ? reinterpret_cast<const DWORD*>(info->bmiColors)
                                     : nullptr;
            o->pattern = DibToImage(&info->bmiHeader, dib.bits, info->bmiColors, masks);
        }
        if (o->pattern.isNull())
            o->brush.lbStyle = BS_SOLID;
        return NewObject(r.U32(8), o);
    }

    bool PlayCreateFont(std::uint32_t, const TByteView& r)
    {
        auto o = std::make_shared<PlayObject>();
        o->kind = PlayObject::Font;
        if (!ReadEmfFontRecord(r, o->font))
            return false;
        return NewObject(r.U32(8), o);
    }

    bool PlayCreatePalette(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t count = r.U16(14);
        if (!r.Range(16, count, 4))
            return false;
        auto o = std::make_shared<PlayObject>();
        o->kind = PlayObject::Palette;
        o->entries.resize(count);
        ReadEntries(r, 16, count, o->entries);
        return NewObject(r.U32(8), o);
    }

    bool PlaySelectPalette(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t ih = r.U32(8);
        if (ih & 0x80000000u) {
            state_.palette.reset(); // the stock default palette
            return true;
        }
        if (ih == 0 || ih >= table_.size())
            return false;
        if (table_[ih] && table_[ih]->kind == PlayObject::Palette)
            state_.palette = table_[ih];
        return true;
    }

    bool PlaySetPaletteEntries(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t ih = r.U32(8), start = r.U32(12), count = r.U32(16);
        if (!r.Range(20, count, 4))
            return false;
        if (ih == 0 || ih >= table_.size())
            return false;
        PlayObject* o = table_[ih].get();
        if (o && o->kind == PlayObject::Palette && start < o->entries.size()) {
            std::vector<PALETTEENTRY> in(count);
            ReadEntries(r, 20, count, in);
            const size_t n = std::min<size_t>(count, o->entries.size() - start);
            std::copy(in.begin(), in.begin() + std::ptrdiff_t(n), o->entries.begin() + std::ptrdiff_t(start));
        }
        return true;
    }

    bool PlayResizePalette(std::uint32_t, const TByteView& r)
    {
        const std::uint32_t ih = r.U32(8), count = r.U32(12);
        if (ih == 0 || ih >= table_.size() || count > 1024)
            return false;
        if (table_[ih] && table_[ih]->kind == PlayObject::Palette)
            table_[ih]->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
        return true;
    }

    bool PlayBox(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const double l = r.I32(8), t = r.I32(12), rr = r.I32(16), b = r.I32(20);
        QPainterPath p;
        const QRectF box = QRectF(QPointF(l, t), QPointF(rr, b)).normalized();
        if (type == RECTANGLE)
            p.addRect(box);
        else if (type == ELLIPSE)
            p.addEllipse(box);
        else
            p.addRoundedRect(box, std::abs(r.I32(24)) / 2.0, std::abs(r.I32(28)) / 2.0);
        if (inPath_) {
            AddToPath(p);
            return true;
        }
        if (AxisAligned()) {
            Prepare();
            const RECT d = DevRect(l, t, rr, b);
            if (type == RECTANGLE)
                ::Rectangle(dc_, d.left, d.top, d.right, d.bottom);
            else if (type == ELLIPSE)
                ::Ellipse(dc_, d.left, d.top, d.right, d.bottom);
            else
                ::RoundRect(dc_, d.left, d.top, d.right, d.bottom, int(std::lround(std::abs(r.I32(24)) * XScale())),
                            int(std::lround(std::abs(r.I32(28)) * YScale())));
            return true;
        }
        DrawClosed(p);
        return true;
    }

    bool PlayArc(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const double l = r.I32(8), t = r.I32(12), rr = r.I32(16), b = r.I32(20);
        const QPointF s(r.I32(24), r.I32(28)), e(r.I32(32), r.I32(36));
        const int kind = type == PIE ? 1 : type == CHORD ? 2 : 0;
        const QPainterPath p = ArcPath(l, t, rr, b, s, e, kind);
        if (type == ARCTO) {
            const QPainterPath dev = total_.map(p);
            if (dev.elementCount() > 0) {
                if (inPath_) {
                    if (path_.elementCount() == 0)
                        path_.moveTo(Map(state_.current.x(), state_.current.y()));
                    path_.lineTo(dev.elementAt(0).x, dev.elementAt(0).y);
                    path_.connectPath(dev);
                } else {
                    // the line from the current position to the arc's start, then the arc
                    // (joining a path drops a lone starting point, and the line with it)
                    QPainterPath full;
                    full.moveTo(Map(state_.current.x(), state_.current.y()));
                    full.lineTo(dev.elementAt(0).x, dev.elementAt(0).y);
                    full.connectPath(dev);
                    FillAndStroke(full, false, true);
                }
                const QPointF last = p.currentPosition();
                state_.current = last;
            }
            return true;
        }
        if (inPath_) {
            AddToPath(p);
            return true;
        }
        if (kind == 0)
            FillAndStroke(total_.map(p), false, true);
        else
            DrawClosed(p);
        return true;
    }

    bool PlayAngleArc(std::uint32_t, const TByteView& r)
    {
        const double cx = r.I32(8), cy = r.I32(12), radius = r.U32(16);
        const double start = r.F32(20), sweep = r.F32(24);
        if (!std::isfinite(start) || !std::isfinite(sweep) || radius > 1e7)
            return false;
        QPainterPath p;
        p.moveTo(state_.current);
        const QRectF box(cx - radius, cy - radius, 2 * radius, 2 * radius);
        p.arcTo(box, start, std::clamp(double(sweep), -3600.0, 3600.0));
        state_.current = p.currentPosition();
        if (inPath_)
            path_.connectPath(total_.map(p));
        else
            FillAndStroke(total_.map(p), false, true);
        return true;
    }

    bool PlayBeginPath(std::uint32_t, const TByteView&)
    {
        inPath_ = true;
        path_ = QPainterPath();
        return true;
    }

    bool PlayEndPath(std::uint32_t, const TByteView&)
    {
        inPath_ = false;
        return true;
    }

    bool PlayAbortPath(std::uint32_t, const TByteView&)
    {
        inPath_ = false;
        path_ = QPainterPath();
        return true;
    }

    bool PlayCloseFigure(std::uint32_t, const TByteView&)
    {
        if (inPath_)
            path_.closeSubpath();
        return true;
    }

    bool PlayDrawPath(std::uint32_t type, const TByteView&)
    {
        using namespace emf;
        inPath_ = false;
        path_.setFillRule(state_.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        FillAndStroke(path_, type != STROKEPATH, type != FILLPATH);
        path_ = QPainterPath();
        return true;
    }

    bool PlaySelectClipPath(std::uint32_t, const TByteView& r)
    {
        inPath_ = false;
        // The path is cut to the device before it becomes a region: a path far beyond it
        // costs no more than one on it.
        path_.setFillRule(state_.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        const QRect reach = ClipReach();
        if (clipPathMade_.reach != reach || clipPathMade_.path != path_ ||
            clipPathMade_.path.fillRule() != path_.fillRule()) {
            clipPathMade_.approximated = false;
            clipPathMade_.region =
                FillRegionWithin(path_, reach, kMaxClipRects, &clipPathMade_.approximated, MaskPixels());
            clipPathMade_.path = path_;
            clipPathMade_.reach = reach;
        }
        if (clipPathMade_.approximated)
            NoteApproximateClip();
        CombineClip(clipPathMade_.region, int(r.U32(8)));
        path_ = QPainterPath();
        return true;
    }

    bool PlayPolyDraw(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const bool small = type == POLYDRAW16;
        const std::uint32_t n = r.U32(24);
        std::vector<QPointF> pts;
        if (!Points(r, 28, n, small, pts))
            return false;
        const size_t typesAt = 28 + size_t(n) * (small ? 4 : 8);
        if (!r.Range(typesAt, n, 1))
            return false;
        QPainterPath p;
        p.moveTo(state_.current);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t t = r.U8(typesAt + i);
            if ((t & 6) == 6)
                p.moveTo(pts[i]);
            else if ((t & 6) == 4 && i + 2 < n) {
                p.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
                i += 2;
            } else
                p.lineTo(pts[i]);
            if (t & 1)
                p.closeSubpath();
        }
        if (n)
            state_.current = pts[n - 1];
        if (inPath_)
            path_.addPath(total_.map(p));
        else
            FillAndStroke(total_.map(p), false, true);
        return true;
    }

    bool PlayRegion(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const std::uint32_t cb = r.U32(24);
        size_t at = 28;
        PlayObjectPtr brush = state_.brush;
        if (type == FILLRGN || type == FRAMERGN) {
            const std::uint32_t ih = r.U32(28);
            if (ih & 0x80000000u) {
                brush = Stock(int(std::min<std::uint32_t>(ih & 0x7FFFFFFF, DC_PEN)));
            } else {
                if (ih == 0 || ih >= table_.size() || !table_[ih])
                    return false;
                brush = table_[ih];
            }
            at = type == FRAMERGN ? 40 : 32;
        }
        QRegion region;
        if (!ReadRegion(r, at, cb, total_, region))
            return false;
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        rgn->region = region;
        const PlayObjectPtr keep = state_.brush;
        state_.brush = brush;
        Prepare(false, true);
        if (type == INVERTRGN) {
            for (const QRect& q : region) {
                if (DrawingWorkSpent())
                    break;
                const RECT rc = QRectToRect(q);
                InvertRect(dc_, &rc);
            }
        } else if (type == FRAMERGN) {
            FrameRgn(dc_, rgn, static_cast<HBRUSH>(RealizedBrush()), std::max(1, int(std::lround(r.I32(32) * XScale()))),
                     std::max(1, int(std::lround(r.I32(36) * YScale()))));
        } else {
            FillRgn(dc_, rgn, static_cast<HBRUSH>(RealizedBrush()));
        }
        state_.brush = keep;
        DeleteObject(rgn);
        return true;
    }

    // The pixels of the pictures one play decodes, together (a few kilobytes of runs may decode to
    // millions of pixels); a recording keeps what it is given, so it takes far fewer.
    static constexpr double kPlayPicturePixels = 1e9;
    static constexpr double kRecordedPicturePixels = 48.0 * 1024 * 1024;
    double picturePixels_ = 0;
    size_t picturesLeftOut_ = 0;
    // Whether the picture whose header starts at `offBmi` is decoded within that sum.
    bool PictureWithinBudget(const TByteView& r, std::uint32_t offBmi, std::uint32_t cbBmi)
    {
        if (cbBmi < 40 || !r.Range(offBmi, 40, 1))
            return true;
        const double pixels = std::max(0.0, double(r.I32(offBmi + 4))) * std::abs(double(r.I32(offBmi + 8)));
        if (picturePixels_ + pixels > (dc_->MetaSink ? kRecordedPicturePixels : kPlayPicturePixels)) {
            ++picturesLeftOut_;
            return false;
        }
        picturePixels_ += pixels;
        return true;
    }

    bool PlayBlt(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const double x = r.I32(24), y = r.I32(28), w = r.I32(32), h = r.I32(36);
        const std::uint32_t rop = r.U32(40);
        const int sx = r.I32(44), sy = r.I32(48);
        size_t bmi = 84; // offBmiSrc in BITBLT/STRETCHBLT/ALPHABLEND/TRANSPARENTBLT/MASKBLT
        const std::uint32_t offBmi = r.U32(bmi), cbBmi = r.U32(bmi + 4), offBits = r.U32(bmi + 8),
                            cbBits = r.U32(bmi + 12);
        int sw = int(w), sh = int(h);
        if (type != BITBLT && type != MASKBLT) {
            sw = r.I32(100);
            sh = r.I32(104);
        }
        if (!r.ok)
            return false;
        if (cbBmi == 0) {
            // without a source bitmap only a pattern operation can be carried out (a masked one
            // without a mask is its foreground operation)
            const bool unmasked = type == MASKBLT && r.U32(116) == 0;
            if (type == MASKBLT && !unmasked) {
                Note("Its MASKBLT records without a source picture were not drawn: this program does not draw that kind.");
                return true;
            }
            if (type != BITBLT && type != STRETCHBLT && !unmasked)
                return false;
            Prepare(false, true);
            const RECT d = DevRect(x, y, x + w, y + h);
            return PatBlt(dc_, d.left, d.top, d.right - d.left, d.bottom - d.top, unmasked ? rop & 0x00FFFFFFu : rop) != FALSE;
        }
        if (!PictureWithinBudget(r, offBmi, cbBmi))
            return true;
        Dib dib;
        if (!ReadDib(r, offBmi, cbBmi, offBits, cbBits, dib))
            return false;
        if (type == ALPHABLEND || type == TRANSPARENTBLT)
            return BlendDib(dib, type == ALPHABLEND, x, y, w, h, sx, sy, sw, sh, rop);
        if (type == MASKBLT)
            return MaskedBlit(r, dib, x, y, w, h, sx, sy, rop);
        return DrawDib(dib, x, y, w, h, sx, sy, sw, sh, rop);
    }

    bool PlayDib(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const double x = r.I32(24), y = r.I32(28);
        const int sx = r.I32(32), sy = r.I32(36), sw = r.I32(40), sh = r.I32(44);
        const std::uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60);
        double w = sw, h = sh;
        DWORD rop = SRCCOPY;
        if (type == STRETCHDIBITS) {
            rop = r.U32(68);
            w = r.I32(72);
            h = r.I32(76);
        }
        if (!r.ok)
            return false;
        if (type == STRETCHDIBITS && cbBmi == 0) {
            Prepare(false, true);
            const RECT d = DevRect(x, y, x + w, y + h);
            return PatBlt(dc_, d.left, d.top, d.right - d.left, d.bottom - d.top, rop) != FALSE;
        }
        if (rop == SRCCOPY && ScaledPicture(r, offBmi, cbBmi, offBits, cbBits, x, y, w, h, sx, sy, sw, sh))
            return true;
        if (dc_->MetaSink && cbBmi >= 40 && r.Range(offBmi, cbBmi, 1) && r.Range(offBits, cbBits, 1)) {
            Prepare(false, true); // a recording keeps run-length rows as they are coded
            const POINT a = Dev(x, y), b = Dev(x + w, y + h);
            if (WinMetaFileKeepsCodedDib(dc_, a.x, a.y, b.x - a.x, b.y - a.y, sx, sy, sw, sh, r.Data() + offBmi, cbBmi,
                                         r.Data() + offBits, cbBits, rop))
                return true;
        }
        if (!PictureWithinBudget(r, offBmi, cbBmi))
            return true;
        Dib dib;
        if (!ReadDib(r, offBmi, cbBmi, offBits, cbBits, dib))
            return false;
        // DIB source rows count from the bottom for bottom-up bitmaps
        const std::int64_t syTop = dib.height > 0 ? std::int64_t(dib.height) - sy - sh : sy;
        if (syTop < INT_MIN || syTop > INT_MAX)
            return true; // a source this far beyond any bitmap draws nothing
        return DrawDib(dib, x, y, w, h, sx, int(syTop), sw, sh, rop);
    }

    bool PlayExtTextOut(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        bool ok = true;
        Text(r, 36, type == EXTTEXTOUTW, ok);
        return ok && r.ok;
    }

    bool PlayPolyTextOut(std::uint32_t type, const TByteView& r)
    {
        using namespace emf;
        const std::uint32_t n = r.U32(36);
        if (!r.Range(40, n, 40))
            return false;
        // (each text may name the same long string: the budget is read between them)
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i > 0 && SpentWithin(i)) {
                NoteCut("A record of " + std::to_string(n) + " texts asks for more work than a picture may take; " +
                        std::to_string(n - i) + " of them were not drawn.");
                return false;
            }
            bool ok = true;
            Text(r, 40 + size_t(i) * 40, type == POLYTEXTOUTW, ok);
            if (!ok)
                return false;
        }
        return true;
    }

    bool PlaySmallTextOut(std::uint32_t, const TByteView& r)
    {
        const std::int32_t x = r.I32(8), y = r.I32(12);
        const std::uint32_t n = r.U32(16), options = r.U32(20);
        size_t at = 36;
        RECT rect{};
        const bool hasRect = !(options & 0x100);
        if (hasRect) {
            rect = RECT{r.I32(36), r.I32(40), r.I32(44), r.I32(48)};
            at = 52;
        }
        const bool small = options & 0x200;
        const std::uint8_t* s = r.Range(at, n, small ? 1 : 2);
        if (!s)
            return false;
        // small characters are the low bytes of wide ones
        std::vector<std::uint8_t> codes(s, s + size_t(n) * (small ? 1 : 2));
        if (small) {
            codes.assign(size_t(n) * 2, 0);
            for (std::uint32_t i = 0; i < n; ++i)
                codes[2 * i] = s[i];
        }
        const LOGFONT noFont{};
        const LOGFONT& font = state_.font ? state_.font->font : noFont;
        const std::u16string text = (options & ETO_GLYPH_INDEX) ? GlyphText(font, codes.data(), n, true)
                                                                 : MetafileTextChars(font, codes.data(), n, true, nullptr);
        Prepare(false, false);
        SelectObject(dc_, RealizedFont());
        const POINT d = Dev(x, y);
        RECT dr{};
        if (hasRect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
            dr = DevRect(rect.left, rect.top, rect.right, rect.bottom);
        dc_->textAlign = state_.textAlign & ~UINT(TA_UPDATECP);
        ExtTextOutW(dc_, d.x, d.y, (hasRect ? (options & (ETO_OPAQUE | ETO_CLIPPED)) : 0) | (options & ETO_RTLREADING),
                    hasRect ? &dr : nullptr, text.data(), n, nullptr);
        ApplyClip();
        return true;
    }

    bool PlayGradientFill(std::uint32_t, const TByteView& r)
    {
        // The vertices in device pixels with their colours; the GDI call mixes the colours
        // across each rectangle or, at every pixel of a triangle, by its place between the
        // corners.
        const std::uint32_t nVer = r.U32(24), nTri = r.U32(28), mode = r.U32(32);
        if (mode > GRADIENT_FILL_TRIANGLE || !r.Range(36, nVer, 16))
            return false;
        const size_t at = 36 + size_t(nVer) * 16;
        const bool triangles = mode == GRADIENT_FILL_TRIANGLE;
        const size_t indexes = triangles ? 3 : 2;
        if (!r.Range(at, nTri, indexes * 4))
            return false;
        std::vector<TRIVERTEX> vertices(nVer);
        for (std::uint32_t i = 0; i < nVer; ++i) {
            const size_t v = 36 + size_t(i) * 16;
            const POINT d = Dev(r.I32(v), r.I32(v + 4));
            vertices[i] = TRIVERTEX{d.x, d.y, r.U16(v + 8), r.U16(v + 10), r.U16(v + 12), r.U16(v + 14)};
        }
        std::vector<ULONG> mesh(size_t(nTri) * indexes);
        for (size_t k = 0; k < mesh.size(); ++k) {
            mesh[k] = r.U32(at + k * 4);
            if (mesh[k] >= nVer)
                return false;
        }
        if (nTri == 0)
            return true;
        Prepare(false, false);
        // One shape at a time, each with its own corners, the budget read between them: a record
        // of many shapes, each as large as the device, is stopped within itself.
        for (std::uint32_t k = 0; k < nTri; ++k) {
            if (SpentWithin(k)) {
                NoteCut("A gradient fill asks for more work than a picture may take; " + std::to_string(nTri - k) +
                     " of its " + std::to_string(nTri) + " shapes were not drawn.");
                return true;
            }
            TRIVERTEX corners[3];
            ULONG own[3];
            for (size_t c = 0; c < indexes; ++c) {
                corners[c] = vertices[mesh[k * indexes + c]];
                own[c] = ULONG(c);
            }
            if (!::GradientFill(dc_, corners, ULONG(indexes), own, 1, mode))
                return false;
        }
        return true;
    }

    // `pts` in logical units; the record's own, taken to device pixels in place where that saves a copy
    bool PolyRecord(std::uint32_t kind, std::vector<QPointF>& pts)
    {
        using namespace emf;
        if (pts.empty())
            return true;
        const bool bezier = kind == POLYBEZIER || kind == POLYBEZIERTO;
        const bool to = kind == POLYBEZIERTO || kind == POLYLINETO;
        if (bezier && !inPath_ && pts.size() > 4096 && ThinSolidPen()) {
            // many curves: stroked as they are read, never built into one path
            const QPointF start = total_.map(to ? state_.current : pts[0]);
            const size_t first = to ? 0 : 1, curves = (pts.size() - first) / 3;
            if (curves > 0)
                state_.current = pts[first + 3 * curves - 1];
            else if (!to)
                state_.current = pts[0];
            for (QPointF& at : pts)
                at = total_.map(at);
            StrokeCurvesInPieces(start, pts.data() + first, curves);
            return true;
        }
        QPainterPath p;
        if (to || kind == POLYBEZIER || kind == POLYLINE || kind == POLYGON) {
            size_t i = 0;
            if (to)
                p.moveTo(state_.current);
            else
                p.moveTo(pts[i++]);
            if (bezier) {
                for (; i + 2 < pts.size(); i += 3)
                    p.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            } else {
                for (; i < pts.size(); ++i)
                    p.lineTo(pts[i]);
            }
        }
        if (kind == POLYGON)
            p.closeSubpath();
        if (to || kind == POLYBEZIER || kind == POLYLINE)
            state_.current = p.currentPosition();
        if (inPath_) {
            QPainterPath dev = total_.map(p);
            if (to && path_.elementCount() > 0) {
                // continue the current figure
                for (int i = 1; i < dev.elementCount(); ++i) {
                    const auto e = dev.elementAt(i);
                    if (e.type == QPainterPath::CurveToElement && i + 2 < dev.elementCount()) {
                        path_.cubicTo(e.x, e.y, dev.elementAt(i + 1).x, dev.elementAt(i + 1).y, dev.elementAt(i + 2).x,
                                      dev.elementAt(i + 2).y);
                        i += 2;
                    } else {
                        path_.lineTo(e.x, e.y);
                    }
                }
            } else {
                path_.addPath(dev);
            }
            return true;
        }
        if (kind == POLYGON) {
            const std::vector<POINT> d = DevPoints(pts);
            Prepare();
            ::Polygon(dc_, d.data(), int(d.size()));
            return true;
        }
        if (!bezier) {
            const QPolygonF line = total_.map(p).toSubpathPolygons().value(0);
            const std::vector<POINT> d = ToPoints(line);
            Prepare(true, false);
            Stroke(d);
            return true;
        }
        FillAndStroke(total_.map(p), false, true);
        return true;
    }

    // Region data (32-byte header, rectangles) mapped through `map` into output pixels; under a turn
    // or a shear, one path of their corners filled within the device (not a union per rectangle).
    bool ReadRegion(const TByteView& r, size_t at, std::uint32_t cb, const QTransform& map, QRegion& out)
    {
        if (cb < 32 || !r.Range(at, cb, 1))
            return false;
        const std::uint32_t count = r.U32(at + 8);
        if (count > (cb - 32) / 16)
            return false;
        const bool aligned = map.m12() == 0 && map.m21() == 0;
        QVector<QRect> rects;
        if (aligned)
            rects.reserve(qsizetype(std::min<std::uint32_t>(count, 100000)));
        QPainterPath turned;
        turned.setFillRule(Qt::WindingFill);
        for (std::uint32_t i = 0; i < count; ++i) {
            const size_t q = at + 32 + size_t(i) * 16;
            const QRectF lr(QPointF(r.I32(q), r.I32(q + 4)), QPointF(r.I32(q + 8), r.I32(q + 12)));
            if (aligned) {
                // edges far beyond any device are held at a distance the region's own arithmetic
                // (widths, heights, unions) can reach without passing the int range
                const auto held = [](double v) { return int(std::lround(std::clamp(v, -67108864.0, 67108864.0))); };
                const QRectF d = map.mapRect(lr.normalized());
                rects.push_back(QRect(QPoint(held(d.left()), held(d.top())), QPoint(held(d.right()) - 1, held(d.bottom()) - 1)));
            } else {
                turned.addPolygon(map.map(QPolygonF(lr.normalized())));
                turned.closeSubpath();
            }
        }
        if (!aligned && count > 0) {
            bool approximated = false;
            out = FillRegionWithin(turned, ClipReach(), kMaxClipRects, &approximated, MaskPixels());
            if (approximated)
                NoteApproximateClip();
        }
        if (aligned) {
            // a file's rectangles may come in any order and overlap; the region holds them in bands
            // (one whose bands would take too long to work out is painted within the device: held
            // as it came, its overlapping rectangles are no region a union or a fill may rely on)
            std::vector<QRect> banded, all(rects.begin(), rects.end());
            if (BandedRects(all, 8000000, banded)) {
                out.setRects(banded.data(), int(banded.size()));
            } else {
                bool approximated = false, cut = false;
                out = RectsRegionWithin(all, ClipReach(), kMaxClipRects, &approximated, MaskPixels(), &cut);
                if (approximated)
                    NoteApproximateClip();
                if (cut)
                    NoteCut("A region of " + std::to_string(count) +
                            " rectangles asks for more work than a picture may take; it holds only those joined before.");
            }
        }
        return true;
    }
};

} // namespace

void SetPlayShortfall(const std::string& text)
{
    playShortfall = text;
}

std::string EnhMetaFilePlayShortfall()
{
    return playShortfall;
}

BOOL PlayEnhMetaFileBefore(HDC dc, HENHMETAFILE emf, const RECT* rect, size_t end)
{
    if (!dc || !emf || !rect || emf->records.empty())
        return FALSE;
    const QPoint a = dc->ToDevice(rect->left, rect->top), b = dc->ToDevice(rect->right, rect->bottom);
    const QRect out(a, QSize(b.x() - a.x(), b.y() - a.y()));
    SaveDC(dc);
    dc->mapMode = MM_TEXT;
    dc->windowOrg = dc->viewportOrg = POINT{0, 0};
    dc->windowExt = dc->viewportExt = SIZE{1, 1};
    bool ok = false;
    playShortfall.clear();
    ++playDepth;
    try {
        Player player(dc, emf, out, end);
        try {
            ok = player.Play();
        } catch (const std::bad_alloc&) {
            player.Note("There was not enough memory to draw all of it; what it asked for last was left out.");
        }
        playShortfall = player.Shortfall();
    } catch (const std::bad_alloc&) {
        playShortfall = "There was not enough memory to draw it.";
    }
    --playDepth;
    RestoreDC(dc, -1);
    return ok ? TRUE : FALSE;
}

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT* rect)
{
    return PlayEnhMetaFileBefore(dc, emf, rect, SIZE_MAX);
}

size_t EnhMetaFileOuterRecord()
{
    return playDepth > 0 ? outerRecord : 0;
}
