#include "platform/win/WinEmfWriter.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/System.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinFontFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

std::vector<std::uint8_t> ImageToDib32(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    TByteWriter w;
    // taken at once: a picture of millions of pixels grew its bytes a row at a time
    w.bytes.reserve(40 + size_t(image.width()) * size_t(image.height()) * 4);
    w.U32(40);
    w.I32(image.width());
    w.I32(image.height());
    w.U16(1);
    w.U16(32);
    w.U32(BI_RGB);
    w.U32(std::uint32_t(image.width()) * std::uint32_t(image.height()) * 4);
    w.I32(3780);
    w.I32(3780);
    w.U32(0);
    w.U32(0);
    for (int y = image.height() - 1; y >= 0; --y)
        w.Raw(image.constScanLine(y), size_t(image.width()) * 4);
    return std::move(w.bytes);
}

std::vector<std::uint8_t> ImageToDib1(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const size_t stride = (size_t(image.width()) + 31) / 32 * 4;
    TByteWriter w;
    w.U32(40);
    w.I32(image.width());
    w.I32(image.height());
    w.U16(1);
    w.U16(1);
    w.U32(BI_RGB);
    w.U32(std::uint32_t(stride * size_t(image.height())));
    w.I32(3780);
    w.I32(3780);
    w.U32(2);
    w.U32(0);
    w.U32(0x000000);
    w.U32(0xFFFFFF);
    for (int y = image.height() - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride, 0);
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qGray(line[x]) >= 128)
                row[size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        w.Raw(row.data(), row.size());
    }
    return std::move(w.bytes);
}

namespace {

// The edge just past a rectangle's last pixel, in 64 bits (a rectangle may reach the int range's
// end), brought back into the range.
int EdgeAfter(int last)
{
    return Saturated<int>(std::int64_t(last) + 1);
}

} // namespace

std::vector<std::uint8_t> RegionData(const QRegion& region)
{
    TByteWriter w;
    const QRect b = region.boundingRect();
    w.U32(32);
    w.U32(1);
    w.U32(std::uint32_t(region.rectCount()));
    w.U32(std::uint32_t(region.rectCount()) * 16);
    w.I32(b.left());
    w.I32(b.top());
    w.I32(EdgeAfter(b.right()));
    w.I32(EdgeAfter(b.bottom()));
    for (const QRect& r : region) {
        w.I32(r.left());
        w.I32(r.top());
        w.I32(EdgeAfter(r.right()));
        w.I32(EdgeAfter(r.bottom()));
    }
    return std::move(w.bytes);
}

namespace {

bool SameFont(const LOGFONT& a, const LOGFONT& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

struct BrushKey {
    LOGBRUSH brush;
    qint64 pattern = 0;
    bool monochrome = false; // draws in the text and background colours of when it draws
    bool operator==(const BrushKey& o) const
    {
        return brush.lbStyle == o.brush.lbStyle && brush.lbColor == o.brush.lbColor &&
               (brush.lbStyle != BS_HATCHED || brush.lbHatch == o.brush.lbHatch) && pattern == o.pattern &&
               monochrome == o.monochrome;
    }
};

class TEmfWriter : public IGdiMetaSink {
public:
    std::string fileName;
    RECT frame{};
    bool hasFrame = false;
    std::u16string description;
    QSize devicePixels;
    QSize deviceMillimetres;
    // A picture context: the device is the picture itself, at this many dots per inch; nothing
    // beyond it counts for the bounds.
    double pictureDpi = 0;

    // The records not yet written. A context that writes a file sends them to it whenever a
    // stretch of them is complete (the header, whose size is known from the start, is written in
    // front of them at the end): its memory does not grow with the number of records. Its
    // stretches are a quarter of a megabyte, in room taken once for one and a few records more (a
    // megabyte grown by doubling held two and copied one, the largest part of a metafile of
    // 20,000 texts' memory).
    TByteWriter out;
    std::unique_ptr<QSaveFile> file;
    bool fileFailed = false;
    std::uint64_t flushed = 0; // record bytes already sent to the file
    int openRecords = 0;
    static constexpr size_t kFlushAt = size_t(1) << 18;
    static constexpr size_t kStretchRoom = kFlushAt + kFlushAt / 4;
    std::uint32_t records = 0;
    QRect bounds;
    std::vector<bool> handles{true}; // index 0 is the metafile itself

    // What the records so far have established.
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    bool hasClip = false;
    QRegion clip;
    POINT current{0, 0};
    int penIndex = 0, brushIndex = 0, fontIndex = 0; // 0: the default object
    LOGPEN pen{};
    std::vector<DWORD> penDashes; // the written pen's user style
    DWORD penExtStyle = 0;
    BrushKey brush{LOGBRUSH{BS_SOLID, 0xFFFFFF, 0}}; // the picture starts with the white stock brush
    LOGFONT font{};

    size_t Begin(std::uint32_t type)
    {
        const size_t at = out.Size();
        out.U32(type);
        out.U32(0);
        ++openRecords;
        return at;
    }
    void End(size_t at)
    {
        out.Pad4();
        out.Patch32(at + 4, std::uint32_t(out.Size() - at));
        ++records;
        if (--openRecords == 0 && !fileName.empty() && out.Size() >= kFlushAt)
            Flush();
    }
    // The header record's size: its fixed part and the description.
    std::uint32_t HeaderRecordSize() const
    {
        return 108 + ((std::uint32_t(description.size() * 2) + 3) / 4) * 4;
    }
    // Whether the file layer's fault tables fail the step about to be made (errno then holds the cause).
    static bool FailedByFileFault()
    {
        if (const int fault = FileWriteFaultForNextStep()) {
            errno = fault;
            return true;
        }
        return false;
    }
    // Sends the complete records to the file (opened, with room for the header, on the first call).
    void Flush()
    {
        // each step is one of the file layer's (creating, writing a stretch, putting in place), so
        // that its fault tables fail them as a disk would; the file is written aside until whole
        if (!file && !fileFailed) {
            file = std::make_unique<QSaveFile>(QString::fromStdString(FileNameToOs(fileName).SystemBytes()));
            const QByteArray room(qsizetype(HeaderRecordSize()), '\0');
            if (FailedByFileFault() || !file->open(QIODevice::WriteOnly) || file->write(room) != room.size())
                fileFailed = true;
        }
        if (!fileFailed && (FailedByFileFault() ||
                            file->write(reinterpret_cast<const char*>(out.bytes.data()), qint64(out.Size())) != qint64(out.Size())))
            fileFailed = true;
        flushed += out.Size();
        out.bytes.clear();
    }
    void Rect(const RECT& r)
    {
        out.I32(r.left);
        out.I32(r.top);
        out.I32(r.right);
        out.I32(r.bottom);
    }
    void One(std::uint32_t type, std::uint32_t value)
    {
        const size_t at = Begin(type);
        out.U32(value);
        End(at);
    }
    void Two(std::uint32_t type, std::int32_t a, std::int32_t b)
    {
        const size_t at = Begin(type);
        out.I32(a);
        out.I32(b);
        End(at);
    }
    int NewHandle()
    {
        for (size_t i = 1; i < handles.size(); ++i)
            if (!handles[i]) {
                handles[i] = true;
                return int(i);
            }
        handles.push_back(true);
        return int(handles.size() - 1);
    }
    void DeleteHandle(int index)
    {
        if (index <= 0)
            return;
        One(emf::DELETEOBJECT, std::uint32_t(index));
        handles[size_t(index)] = false;
    }
    // The bounds take in what is drawn where the clip lets it show (and, on a picture context,
    // inside the picture): the box from corner a to corner b, both in it. Corners beyond a
    // billion pixels count as at a billion (a box at the int range's end has no width a QRect
    // can hold).
    void Grow(HDC dc, QPoint a, QPoint b)
    {
        static constexpr int kReach = 1 << 30;
        const auto held = [](QPoint p) {
            return QPoint(std::clamp(p.x(), -kReach, kReach), std::clamp(p.y(), -kReach, kReach));
        };
        QRect device = QRect(held(a), held(b)).normalized();
        if (dc->hasClip)
            device = device.intersected(dc->clip.boundingRect());
        if (pictureDpi > 0)
            device = device.intersected(QRect(QPoint(0, 0), devicePixels));
        if (device.isEmpty())
            return;
        bounds = bounds.isNull() ? device : bounds.united(device);
    }
    void GrowLogical(HDC dc, const RECT& r)
    {
        const QPoint a = dc->ToDevice(r.left, r.top), b = dc->ToDevice(r.right, r.bottom);
        Grow(dc, a, b);
    }
    void GrowPoints(HDC dc, const POINT* p, int n)
    {
        if (n <= 0)
            return;
        int l = INT_MAX, t = INT_MAX, r = INT_MIN, b = INT_MIN;
        for (int i = 0; i < n; ++i) {
            const QPoint d = dc->ToDevice(p[i].x, p[i].y);
            l = std::min(l, d.x());
            t = std::min(t, d.y());
            r = std::max(r, d.x());
            b = std::max(b, d.y());
        }
        Grow(dc, QPoint(l, t), QPoint(r, b));
    }
    static RECT LogicalBox(const POINT* p, int n)
    {
        RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int i = 0; i < n; ++i) {
            r.left = std::min(r.left, p[i].x);
            r.top = std::min(r.top, p[i].y);
            r.right = std::max(r.right, p[i].x);
            r.bottom = std::max(r.bottom, p[i].y);
        }
        if (n <= 0)
            r = RECT{0, 0, -1, -1};
        return r;
    }

    // ---------------------------------------------------------------- state

    LOGPEN PenOf(HDC dc) const
    {
        LOGPEN p = dc->pen ? dc->pen->pen : LOGPEN{};
        if (dc->pen && dc->pen == GetStockObject(DC_PEN))
            p.lopnColor = dc->dcPenColor;
        return p;
    }
    BrushKey BrushOf(HDC dc) const
    {
        BrushKey k;
        if (dc->brush) {
            k.brush = dc->brush->brush;
            if (dc->brush == GetStockObject(DC_BRUSH))
                k.brush.lbColor = dc->dcBrushColor;
            if (k.brush.lbStyle == BS_PATTERN) {
                k.pattern = dc->brush->pattern.cacheKey();
                k.monochrome = dc->brush->monochrome;
            }
        }
        return k;
    }
    void WriteBrush(int index, const BrushKey& key, const QImage& pattern)
    {
        if (key.brush.lbStyle == BS_PATTERN && !pattern.isNull() && key.monochrome) {
            const std::vector<std::uint8_t> dib = ImageToDib1(pattern);
            const size_t at = Begin(emf::CREATEMONOBRUSH);
            out.U32(std::uint32_t(index));
            out.U32(DIB_RGB_COLORS);
            out.U32(32);
            out.U32(48);
            out.U32(80);
            out.U32(std::uint32_t(dib.size() - 48));
            out.Raw(dib.data(), dib.size());
            End(at);
            return;
        }
        if (key.brush.lbStyle == BS_PATTERN && !pattern.isNull()) {
            const std::vector<std::uint8_t> dib = ImageToDib32(pattern);
            const size_t at = Begin(emf::CREATEDIBPATTERNBRUSHPT);
            out.U32(std::uint32_t(index));
            out.U32(DIB_RGB_COLORS);
            out.U32(32);
            out.U32(40);
            out.U32(72);
            out.U32(std::uint32_t(dib.size() - 40));
            out.Raw(dib.data(), dib.size());
            End(at);
            return;
        }
        const size_t at = Begin(emf::CREATEBRUSHINDIRECT);
        out.U32(std::uint32_t(index));
        out.U32(key.brush.lbStyle == BS_PATTERN ? BS_SOLID : key.brush.lbStyle);
        out.U32(key.brush.lbColor);
        out.U32(std::uint32_t(key.brush.lbHatch));
        End(at);
    }
    void Sync(HDC dc, bool withCurrent = false)
    {
        if (dc->mapMode != mapMode)
            One(emf::SETMAPMODE, std::uint32_t(mapMode = dc->mapMode));
        if (dc->windowExt.cx != windowExt.cx || dc->windowExt.cy != windowExt.cy)
            windowExt = dc->windowExt, Two(emf::SETWINDOWEXTEX, windowExt.cx, windowExt.cy);
        if (dc->viewportExt.cx != viewportExt.cx || dc->viewportExt.cy != viewportExt.cy)
            viewportExt = dc->viewportExt, Two(emf::SETVIEWPORTEXTEX, viewportExt.cx, viewportExt.cy);
        if (dc->windowOrg.x != windowOrg.x || dc->windowOrg.y != windowOrg.y)
            windowOrg = dc->windowOrg, Two(emf::SETWINDOWORGEX, windowOrg.x, windowOrg.y);
        if (dc->viewportOrg.x != viewportOrg.x || dc->viewportOrg.y != viewportOrg.y)
            viewportOrg = dc->viewportOrg, Two(emf::SETVIEWPORTORGEX, viewportOrg.x, viewportOrg.y);
        if (dc->textColor != textColor)
            One(emf::SETTEXTCOLOR, textColor = dc->textColor);
        if (dc->bkColor != bkColor)
            One(emf::SETBKCOLOR, bkColor = dc->bkColor);
        if (dc->bkMode != bkMode)
            One(emf::SETBKMODE, std::uint32_t(bkMode = dc->bkMode));
        if (dc->rop2 != rop2)
            One(emf::SETROP2, std::uint32_t(rop2 = dc->rop2));
        if (dc->polyFillMode != fillMode)
            One(emf::SETPOLYFILLMODE, std::uint32_t(fillMode = dc->polyFillMode));
        if (dc->textAlign != textAlign)
            One(emf::SETTEXTALIGN, textAlign = dc->textAlign);
        if (dc->stretchMode != stretchMode)
            One(emf::SETSTRETCHBLTMODE, std::uint32_t(stretchMode = dc->stretchMode));
        if (dc->hasClip != hasClip || (hasClip && dc->clip != clip)) {
            hasClip = dc->hasClip;
            clip = dc->clip;
            const size_t at = Begin(emf::EXTSELECTCLIPRGN);
            if (hasClip) {
                const std::vector<std::uint8_t> data = RegionData(clip);
                out.U32(std::uint32_t(data.size()));
                out.U32(RGN_COPY);
                out.Raw(data.data(), data.size());
            } else {
                out.U32(0);
                out.U32(RGN_COPY);
            }
            End(at);
        }
        const LOGPEN p = PenOf(dc);
        const bool userStyled = dc->pen && (p.lopnStyle & PS_STYLE_MASK) == PS_USERSTYLE && !dc->pen->userStyle.empty();
        const std::vector<DWORD> dashes = userStyled ? dc->pen->userStyle : std::vector<DWORD>{};
        const DWORD extStyle = userStyled ? dc->pen->extStyle : 0;
        if (p.lopnStyle != pen.lopnStyle || p.lopnWidth.x != pen.lopnWidth.x || p.lopnColor != pen.lopnColor ||
            dashes != penDashes || extStyle != penExtStyle) {
            const int index = NewHandle();
            if (userStyled) { // the dash lengths go with the pen
                const size_t at = Begin(emf::EXTCREATEPEN);
                out.U32(std::uint32_t(index));
                out.U32(0); // no brush bitmap: offset and size of its header and bits
                out.U32(0);
                out.U32(0);
                out.U32(0);
                out.U32(PS_USERSTYLE | extStyle);
                out.U32(std::uint32_t(p.lopnWidth.x));
                out.U32(BS_SOLID);
                out.U32(p.lopnColor);
                out.U32(0);
                out.U32(std::uint32_t(dashes.size()));
                for (const DWORD n : dashes)
                    out.U32(n);
                End(at);
            } else {
                const size_t at = Begin(emf::CREATEPEN);
                out.U32(std::uint32_t(index));
                out.U32(p.lopnStyle == PS_USERSTYLE ? PS_SOLID : p.lopnStyle);
                out.I32(p.lopnWidth.x);
                out.I32(0);
                out.U32(p.lopnColor);
                End(at);
            }
            penDashes = dashes;
            penExtStyle = extStyle;
            One(emf::SELECTOBJECT, std::uint32_t(index));
            DeleteHandle(penIndex);
            penIndex = index;
            pen = p;
        }
        const BrushKey b = BrushOf(dc);
        if (!(b == brush)) {
            const int index = NewHandle();
            WriteBrush(index, b, dc->brush ? dc->brush->pattern : QImage());
            One(emf::SELECTOBJECT, std::uint32_t(index));
            DeleteHandle(brushIndex);
            brushIndex = index;
            brush = b;
        }
        const LOGFONT f = dc->font ? dc->font->font : LOGFONT{};
        if (!SameFont(f, font)) {
            const int index = NewHandle();
            const size_t at = Begin(emf::EXTCREATEFONTINDIRECTW);
            out.U32(std::uint32_t(index));
            out.I32(f.lfHeight);
            out.I32(f.lfWidth);
            out.I32(f.lfEscapement);
            out.I32(f.lfOrientation);
            out.I32(f.lfWeight);
            out.U8(f.lfItalic);
            out.U8(f.lfUnderline);
            out.U8(f.lfStrikeOut);
            out.U8(f.lfCharSet);
            out.U8(f.lfOutPrecision);
            out.U8(f.lfClipPrecision);
            out.U8(f.lfQuality);
            out.U8(f.lfPitchAndFamily);
            const QString face = ToQString(String(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE)));
            for (int i = 0; i < 32; ++i)
                out.U16(i < face.size() && i < 31 ? face.at(i).unicode() : 0);
            for (int i = 0; i < 64 + 32 + 32; ++i) // full name, style and script: empty
                out.U16(0);
            End(at);
            One(emf::SELECTOBJECT, std::uint32_t(index));
            DeleteHandle(fontIndex);
            fontIndex = index;
            font = f;
        }
        if (withCurrent && (dc->current.x != current.x || dc->current.y != current.y))
            current = dc->current, Two(emf::MOVETOEX, current.x, current.y);
    }

    // ---------------------------------------------------------------- drawing

    void LineTo(HDC dc, int x, int y) override
    {
        Sync(dc, true);
        const POINT pts[2] = {dc->current, POINT{x, y}};
        GrowPoints(dc, pts, 2);
        Two(emf::LINETO, x, y);
        current = POINT{x, y};
    }
    static bool Fits16(const POINT* p, int n)
    {
        for (int i = 0; i < n; ++i)
            if (p[i].x < -32768 || p[i].x > 32767 || p[i].y < -32768 || p[i].y > 32767)
                return false;
        return true;
    }
    // Written in place, not byte by byte: a line or shape may have many thousand points.
    void Points(const POINT* p, int n, bool small)
    {
        if (n <= 0)
            return;
        const size_t width = small ? 2 : 4, at = out.bytes.size();
        out.bytes.resize(at + size_t(n) * 2 * width);
        std::uint8_t* b = out.bytes.data() + at;
        const auto put = [&](std::int32_t v) {
            for (size_t k = 0; k < width; ++k)
                *b++ = std::uint8_t(std::uint32_t(v) >> (8 * k));
        };
        for (int i = 0; i < n; ++i) {
            put(p[i].x);
            put(p[i].y);
        }
    }
    void Poly(HDC dc, bool polygon, const POINT* points, int count) override
    {
        if (!points || count < 2)
            return;
        Sync(dc);
        GrowPoints(dc, points, count);
        const bool small = Fits16(points, count);
        const size_t at = Begin(polygon ? (small ? emf::POLYGON16 : emf::POLYGON) : (small ? emf::POLYLINE16 : emf::POLYLINE));
        Rect(LogicalBox(points, count));
        out.U32(std::uint32_t(count));
        Points(points, count, small);
        End(at);
    }
    void PolyPoly(HDC dc, bool polygon, const POINT* points, const int* counts, int polys) override
    {
        if (!points || !counts || polys <= 0)
            return;
        long long total = 0;
        for (int i = 0; i < polys; ++i) {
            if (counts[i] < 0)
                return;
            total += counts[i];
        }
        if (total <= 0 || total > INT_MAX / 8)
            return;
        Sync(dc);
        GrowPoints(dc, points, int(total));
        const bool small = Fits16(points, int(total));
        const size_t at = Begin(polygon ? (small ? emf::POLYPOLYGON16 : emf::POLYPOLYGON)
                                        : (small ? emf::POLYPOLYLINE16 : emf::POLYPOLYLINE));
        Rect(LogicalBox(points, int(total)));
        out.U32(std::uint32_t(polys));
        out.U32(std::uint32_t(total));
        for (int i = 0; i < polys; ++i)
            out.U32(std::uint32_t(counts[i]));
        Points(points, int(total), small);
        End(at);
    }
    void Shape(HDC dc, TMetaShape shape, RECT box, POINT a, POINT b) override
    {
        Sync(dc);
        GrowLogical(dc, box);
        std::uint32_t type = emf::RECTANGLE;
        switch (shape) {
        case TMetaShape::Rectangle: type = emf::RECTANGLE; break;
        case TMetaShape::Ellipse: type = emf::ELLIPSE; break;
        case TMetaShape::RoundRect: type = emf::ROUNDRECT; break;
        case TMetaShape::Arc: type = emf::ARC; break;
        case TMetaShape::Pie: type = emf::PIE; break;
        case TMetaShape::Chord: type = emf::CHORD; break;
        }
        const size_t at = Begin(type);
        Rect(box);
        if (shape == TMetaShape::RoundRect) {
            out.I32(a.x);
            out.I32(a.y);
        } else if (shape != TMetaShape::Rectangle && shape != TMetaShape::Ellipse) {
            out.I32(a.x);
            out.I32(a.y);
            out.I32(b.x);
            out.I32(b.y);
        }
        End(at);
    }
    void RegionRecord(HDC dc, TMetaRegionOp op, const QRegion& region, BrushObject* brushObject, int w, int h)
    {
        Sync(dc);
        const QRect rb = region.boundingRect();
        GrowLogical(dc, RECT{rb.left(), rb.top(), EdgeAfter(rb.right()), EdgeAfter(rb.bottom())});
        int temp = 0;
        if (brushObject && (op == TMetaRegionOp::Fill || op == TMetaRegionOp::Frame)) {
            temp = NewHandle();
            BrushKey k;
            k.brush = brushObject->brush;
            k.monochrome = brushObject->brush.lbStyle == BS_PATTERN && brushObject->monochrome;
            if (brushObject == GetStockObject(DC_BRUSH))
                k.brush.lbColor = dc->dcBrushColor;
            WriteBrush(temp, k, brushObject->pattern);
        }
        const std::vector<std::uint8_t> data = RegionData(region);
        std::uint32_t type = emf::PAINTRGN;
        switch (op) {
        case TMetaRegionOp::Fill: type = emf::FILLRGN; break;
        case TMetaRegionOp::Frame: type = emf::FRAMERGN; break;
        case TMetaRegionOp::Invert: type = emf::INVERTRGN; break;
        case TMetaRegionOp::Paint: type = emf::PAINTRGN; break;
        }
        const size_t at = Begin(type);
        Rect(RECT{rb.left(), rb.top(), rb.right(), rb.bottom()});
        out.U32(std::uint32_t(data.size()));
        if (type == emf::FILLRGN || type == emf::FRAMERGN)
            out.U32(std::uint32_t(temp));
        if (type == emf::FRAMERGN) {
            out.I32(w);
            out.I32(h);
        }
        out.Raw(data.data(), data.size());
        End(at);
        if (temp)
            DeleteHandle(temp);
    }
    void FillRect(HDC dc, const RECT& rect, BrushObject* b) override
    {
        if (!b || rect.right <= rect.left || rect.bottom <= rect.top)
            return;
        RegionRecord(dc, TMetaRegionOp::Fill, QRegion(RectToQRect(rect)), b, 0, 0);
    }
    void Region(HDC dc, TMetaRegionOp op, RegionObject* region, BrushObject* b, int w, int h) override
    {
        if (!region)
            return;
        RegionRecord(dc, op, region->region, b, w, h);
    }
    void SetPixel(HDC dc, int x, int y, COLORREF color) override
    {
        Sync(dc);
        Grow(dc, dc->ToDevice(x, y), dc->ToDevice(x, y));
        const size_t at = Begin(emf::SETPIXELV);
        out.I32(x);
        out.I32(y);
        out.U32(color);
        End(at);
    }
    // The pictures a recording holds together are kept within one budget: a picture past it is
    // left out (and counted), so that a file of many pictures, each small while compressed, does
    // not take more memory than the program has once they are held decoded.
    static constexpr std::uint64_t kPictureBytes = 192ull << 20;
    std::uint64_t pictureBytes = 0;
    size_t picturesLeftOut = 0;
    void BlitImage(HDC dc, int x, int y, int w, int h, const QImage& image, DWORD rop)
    {
        const std::uint64_t bytes = std::uint64_t(image.width()) * std::uint64_t(image.height()) * 4;
        if (pictureBytes + bytes > kPictureBytes) {
            ++picturesLeftOut;
            return;
        }
        pictureBytes += bytes;
        const std::vector<std::uint8_t> dib = ImageToDib32(image);
        GrowLogical(dc, RectFromExtent(x, y, w, h));
        const size_t at = Begin(emf::STRETCHDIBITS);
        Rect(RectFromExtent(x, y, std::int64_t(w) - 1, std::int64_t(h) - 1));
        out.I32(x);
        out.I32(y);
        out.I32(0);
        out.I32(0);
        out.I32(image.width());
        out.I32(image.height());
        out.U32(80);
        out.U32(40);
        out.U32(120);
        out.U32(std::uint32_t(dib.size() - 40));
        out.U32(DIB_RGB_COLORS);
        out.U32(rop);
        out.I32(w);
        out.I32(h);
        out.Raw(dib.data(), dib.size());
        End(at);
    }
    // A picture of run-length rows kept as it is coded: a few kilobytes of runs for what decodes
    // to many megabytes (each was decoded, copied twice and held at 32 bits a pixel).
    bool CodedDib(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const std::uint8_t* header,
                  size_t headerSize, const std::uint8_t* bits, size_t bitsSize, DWORD rop)
    {
        const std::uint64_t bytes = headerSize + bitsSize;
        if (pictureBytes + bytes > kPictureBytes) {
            ++picturesLeftOut;
            return true;
        }
        pictureBytes += bytes;
        Sync(dc);
        GrowLogical(dc, RectFromExtent(x, y, w, h));
        const size_t at = Begin(emf::STRETCHDIBITS);
        Rect(RectFromExtent(x, y, std::int64_t(w) - 1, std::int64_t(h) - 1));
        for (std::int32_t v : {x, y, sx, sy, sw, sh})
            out.I32(v);
        const size_t headerPadded = (headerSize + 3) / 4 * 4;
        out.U32(80);
        out.U32(std::uint32_t(headerSize));
        out.U32(std::uint32_t(80 + headerPadded));
        out.U32(std::uint32_t(bitsSize));
        out.U32(DIB_RGB_COLORS);
        out.U32(rop);
        out.I32(w);
        out.I32(h);
        out.Raw(header, headerSize);
        for (size_t i = headerSize; i < headerPadded; ++i)
            out.U8(0);
        out.Raw(bits, bitsSize);
        out.Pad4();
        End(at);
        return true;
    }
    void Blit(HDC dc, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) override
    {
        Sync(dc);
        if (!src) {
            GrowLogical(dc, RectFromExtent(x, y, w, h));
            const size_t at = Begin(emf::BITBLT);
            Rect(RectFromExtent(x, y, std::int64_t(w) - 1, std::int64_t(h) - 1));
            out.I32(x);
            out.I32(y);
            out.I32(w);
            out.I32(h);
            out.U32(rop);
            out.I32(0);
            out.I32(0);
            const float identity[6] = {1, 0, 0, 1, 0, 0};
            for (float f : identity)
                out.F32(f);
            out.U32(0);
            out.U32(DIB_RGB_COLORS);
            for (int i = 0; i < 4; ++i)
                out.U32(0);
            End(at);
            return;
        }
        QImage* image = src->Image();
        if (!image || image->isNull())
            return;
        const QRect area =
            QRectFromExtent(src->ToDevice(sx, sy), std::abs(std::int64_t(sw)), std::abs(std::int64_t(sh))).intersected(image->rect());
        if (area.isEmpty())
            return;
        BlitImage(dc, x, y, w, h, image->copy(area), rop);
    }
    void DibBlit(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                 const BITMAPINFO* info, UINT usage, DWORD rop) override
    {
        (void)usage;
        if (!info)
            return;
        // (a picture past the budget is not decoded at all)
        const std::uint64_t bytes = std::uint64_t(std::abs(std::int64_t(info->bmiHeader.biWidth))) *
                                    std::uint64_t(std::abs(std::int64_t(info->bmiHeader.biHeight))) * 4;
        if (pictureBytes + bytes > kPictureBytes) {
            ++picturesLeftOut;
            return;
        }
        Sync(dc);
        const QImage image = DibInfoToImage(info, bits);
        if (image.isNull())
            return;
        const QRect area =
            QRectFromExtent(QPoint(sx, sy), std::abs(std::int64_t(sw)), std::abs(std::int64_t(sh))).intersected(image.rect());
        if (area.isEmpty())
            return;
        BlitImage(dc, x, y, w, h, image.copy(area), rop);
    }
    // Each character's advance in the context's font: the text is laid out once, in stretches of
    // a few hundred characters, and a character's advance is the step from its place to the next
    // one's (kerning inside a stretch kept, the steps adding up to the stretch's width). A
    // character that is not the start of what is drawn as one (a combining mark, the second half
    // of a surrogate pair) takes no advance of its own. A text laid out as a line (letters read
    // right to left or shaped, or a line read right to left as a whole by `options`) takes the
    // advances of that layout, which draw it as it is drawn without them.
    static void MeasureAdvances(HDC dc, const std::u16string& text, UINT options, std::vector<int>& advances)
    {
        SIZE ignored{};
        if (MeasuredWithoutToolkit(dc, text.data(), text.size(), &ignored, advances.data()))
            return;
        if (text.size() <= 0x7fffffff && GetTextLineAdvances(dc, text.data(), int(text.size()), options, advances.data()))
            return;
        // (a text whose layout is plain, as most are, steps by its glyphs' advances, known without
        // laying it out again for each record)
        if (text.size() <= 0x7fffffff && GetPlainTextAdvances(dc, text.data(), int(text.size()), advances.data()))
            return;
        HFONT f = dc->font ? dc->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
        const QFont qfont = f->QtFont();
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        constexpr size_t kStretch = 256;
        const size_t n = text.size();
        for (size_t from = 0; from < n;) {
            size_t to = std::min(n, from + kStretch);
            while (to < n && QChar::isLowSurrogate(text[to])) // a pair stays in one stretch
                ++to;
            QTextLayout layout(QString::fromUtf16(text.data() + from, qsizetype(to - from)), qfont);
            layout.setTextOption(option);
            layout.beginLayout();
            // the stretch's lines one after the other (a line separator ends a line)
            std::vector<QTextLine> lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(1e9);
                lines.push_back(line);
            }
            layout.endLayout();
            const int count = int(to - from);
            std::vector<int> at(size_t(count) + 1, -1); // the places characters start at, from the stretch's start
            double start = 0;
            for (const QTextLine& line : lines) {
                const int end = std::min(count, line.textStart() + line.textLength());
                for (int i = line.textStart(); i <= end; ++i)
                    if (i == count || layout.isValidCursorPosition(i))
                        at[size_t(i)] = int(std::lround(std::clamp(start + line.cursorToX(i), -1e9, 1e9)));
                start += line.naturalTextWidth();
            }
            if (at[0] < 0)
                at[0] = 0;
            if (at[size_t(count)] < 0)
                at[size_t(count)] = at[0];
            for (int i = 0; i < count;) {
                int next = i + 1;
                while (at[size_t(next)] < 0)
                    advances[from + size_t(next++)] = 0;
                advances[from + size_t(i)] = at[size_t(next)] - at[size_t(i)];
                i = next;
            }
            from = to;
        }
    }
    void Text(HDC dc, int x, int y, UINT options, const RECT* rect, const std::u16string& text, const int* dx) override
    {
        // (a text drawn at the current position is written after the position it takes)
        Sync(dc, (dc->textAlign & TA_UPDATECP) != 0);
        const UINT n = UINT(text.size());
        std::vector<int> advances(n);
        if (dx)
            std::copy(dx, dx + n, advances.begin());
        else
            MeasureAdvances(dc, text, options, advances);
        SIZE extent{}; // the line's height
        GetTextExtentPoint32W(dc, text.data(), 0, &extent);
        // the box in 64 bits (advances given may be as large as an int holds), brought into range
        std::int64_t width = 0;
        for (int a : advances)
            width += a;
        const bool atCurrent = (dc->textAlign & TA_UPDATECP) != 0;
        std::int64_t left = atCurrent ? dc->current.x : x;
        if ((dc->textAlign & TA_CENTER) == TA_CENTER)
            left -= width / 2;
        else if ((dc->textAlign & TA_CENTER) == TA_RIGHT)
            left -= width;
        std::int64_t top = atCurrent ? dc->current.y : y;
        if ((dc->textAlign & TA_BASELINE) == TA_BASELINE)
            top -= std::int64_t(extent.cy) * 4 / 5;
        else if ((dc->textAlign & TA_BASELINE) == TA_BOTTOM)
            top -= extent.cy;
        RECT box{Saturated<int>(left), Saturated<int>(top), Saturated<int>(left + width), Saturated<int>(top + extent.cy)};
        if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
            box = (options & ETO_CLIPPED) ? *rect : RECT{std::min(box.left, rect->left), std::min(box.top, rect->top),
                                                         std::max(box.right, rect->right), std::max(box.bottom, rect->bottom)};
        if (n > 0 || (rect && (options & ETO_OPAQUE)))
            GrowLogical(dc, box);
        const size_t at = Begin(emf::EXTTEXTOUTW);
        Rect(box);
        out.U32(1);  // compatible graphics mode
        out.F32(0);  // scales: unused in that mode
        out.F32(0);
        out.I32(x);
        out.I32(y);
        out.U32(n);
        const std::uint32_t offString = 76;
        const std::uint32_t offDx = offString + ((n * 2 + 3) / 4) * 4;
        out.U32(offString);
        out.U32(options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING));
        if (rect)
            Rect(*rect);
        else
            Rect(RECT{0, 0, -1, -1});
        out.U32(offDx);
        for (char16_t c : text)
            out.U16(c);
        out.Pad4();
        for (int a : advances)
            out.I32(a);
        End(at);
    }

    void Comment(UINT size, const BYTE* data)
    {
        const size_t at = Begin(emf::GDICOMMENT);
        out.U32(size);
        out.Raw(data, size);
        End(at);
    }

    // The finished picture: header, description, records, end of file. A context that writes a
    // file completes the file and returns nothing; `written` tells whether it was written.
    std::vector<std::uint8_t> Finish(bool* written = nullptr)
    {
        {
            const size_t at = Begin(emf::EOF_);
            out.U32(0);
            out.U32(16);
            out.U32(20);
            End(at);
        }
        const double pxPerMm100X = pictureDpi > 0 ? pictureDpi / 2540
                                                  : double(devicePixels.width()) / (deviceMillimetres.width() * 100.0);
        const double pxPerMm100Y = pictureDpi > 0 ? pictureDpi / 2540
                                                  : double(devicePixels.height()) / (deviceMillimetres.height() * 100.0);
        // the picture's physical size in micrometres (the device's millimetres rounded)
        const QSize micrometres =
            pictureDpi > 0 ? QSize(int(std::lround(devicePixels.width() * 25400.0 / pictureDpi)),
                                   int(std::lround(devicePixels.height() * 25400.0 / pictureDpi)))
                           : deviceMillimetres * 1000;
        RECTL rb{0, 0, -1, -1};
        if (!bounds.isNull())
            rb = RECTL{bounds.left(), bounds.top(), bounds.right(), bounds.bottom()};
        RECTL rf{};
        // a picture's frame takes in the last pixel of the bounds whole, so that the picture
        // drawn whole fills its frame exactly
        const int whole = pictureDpi > 0 ? 1 : 0;
        if (hasFrame)
            rf = RECTL{frame.left, frame.top, frame.right, frame.bottom};
        else if (!bounds.isNull())
            rf = RECTL{LONG(std::lround(rb.left / pxPerMm100X)), LONG(std::lround(rb.top / pxPerMm100Y)),
                       LONG(std::lround((rb.right + whole) / pxPerMm100X)),
                       LONG(std::lround((rb.bottom + whole) / pxPerMm100Y))};
        TByteWriter head;
        const std::uint32_t headerSize = 108;
        std::u16string desc = description;
        const std::uint32_t recordSize = HeaderRecordSize();
        const std::uint32_t total = recordSize + std::uint32_t(flushed + out.Size());
        head.U32(emf::HEADER);
        head.U32(recordSize);
        head.I32(rb.left), head.I32(rb.top), head.I32(rb.right), head.I32(rb.bottom);
        head.I32(rf.left), head.I32(rf.top), head.I32(rf.right), head.I32(rf.bottom);
        head.U32(emf::SIGNATURE);
        head.U32(0x10000);
        head.U32(total);
        head.U32(records + 1);
        head.U16(std::uint16_t(std::min<size_t>(handles.size(), 0xFFFF)));
        head.U16(0);
        head.U32(std::uint32_t(desc.size()));
        head.U32(desc.empty() ? 0 : headerSize);
        head.U32(0);
        head.I32(devicePixels.width());
        head.I32(devicePixels.height());
        head.I32(deviceMillimetres.width());
        head.I32(deviceMillimetres.height());
        head.U32(0);
        head.U32(0);
        head.U32(0);
        head.I32(micrometres.width());
        head.I32(micrometres.height());
        for (char16_t c : desc)
            head.U16(c);
        head.Pad4();
        if (!fileName.empty()) {
            Flush();
            const bool ok = !fileFailed && file->seek(0) &&
                            file->write(reinterpret_cast<const char*>(head.bytes.data()), qint64(head.Size())) == qint64(head.Size()) &&
                            !FailedByFileFault() && file->commit();
            file.reset();
            if (written)
                *written = ok;
            return {};
        }
        // the header goes in front of the records in their own buffer (no second copy of a large file)
        out.bytes.insert(out.bytes.begin(), head.bytes.begin(), head.bytes.end());
        return std::move(out.bytes);
    }
};

TEmfWriter* WriterOf(HDC dc)
{
    return dc ? dynamic_cast<TEmfWriter*>(dc->MetaSink) : nullptr;
}

} // namespace

bool EnhMetaFileTakesPicture(HDC dc, std::int64_t width, std::int64_t height)
{
    TEmfWriter* writer = WriterOf(dc);
    if (!writer)
        return true;
    const std::uint64_t bytes = std::uint64_t(std::abs(width)) * std::uint64_t(std::abs(height)) * 4;
    if (writer->pictureBytes + bytes <= TEmfWriter::kPictureBytes)
        return true;
    ++writer->picturesLeftOut;
    return false;
}

bool EnhMetaFileKeepsCodedDib(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                              const std::uint8_t* header, size_t headerSize, const std::uint8_t* bits, size_t bitsSize,
                              DWORD rop)
{
    TEmfWriter* writer = WriterOf(dc);
    if (!writer || !KeepableRunLengthDib(header, headerSize, bitsSize))
        return false;
    return writer->CodedDib(dc, x, y, w, h, sx, sy, sw, sh, header, headerSize, bits, bitsSize, rop);
}

size_t EnhMetaFilePicturesLeftOut(HDC dc)
{
    const TEmfWriter* writer = WriterOf(dc);
    return writer ? writer->picturesLeftOut : 0;
}

HDC CreateEnhMetaFileA(HDC reference, const char* fileName, const RECT* frame, const char* description)
{
    auto writer = std::make_unique<TEmfWriter>();
    if (fileName) {
        writer->fileName = fileName;
        writer->out.bytes.reserve(TEmfWriter::kStretchRoom);
    }
    if (frame) {
        writer->frame = *frame;
        writer->hasFrame = true;
    }
    if (description) {
        // "application\0title\0\0": both parts with their zeros, up to the double zero
        size_t n = 0;
        while (description[n] || description[n + 1])
            ++n;
        const QString d = QString::fromLatin1(description, qsizetype(n + 2));
        writer->description.assign(reinterpret_cast<const char16_t*>(d.utf16()), size_t(d.size()));
    }
    writer->devicePixels = QSize(GetDeviceCaps(reference, HORZRES), GetDeviceCaps(reference, VERTRES));
    writer->deviceMillimetres = QSize(std::max(1, GetDeviceCaps(reference, HORZSIZE)),
                                      std::max(1, GetDeviceCaps(reference, VERTSIZE)));
    if (writer->devicePixels.width() <= 0 || writer->devicePixels.height() <= 0)
        writer->devicePixels = QSize(1024, 768);
    auto* dc = new DeviceContext(static_cast<QPainter*>(nullptr), writer->devicePixels);
    dc->MetaSink = writer.release();
    return dc;
}

HDC CreatePictureMetaFile(const char* fileName, int width, int height, double dotsPerInch, const char* description)
{
    if (width <= 0 || height <= 0 || !(dotsPerInch > 0))
        return nullptr;
    HDC dc = CreateEnhMetaFileA(nullptr, fileName, nullptr, description);
    TEmfWriter* writer = WriterOf(dc);
    writer->pictureDpi = dotsPerInch;
    writer->devicePixels = QSize(width, height);
    writer->deviceMillimetres = QSize(std::max(1, int(std::lround(width * 25.4 / dotsPerInch))),
                                      std::max(1, int(std::lround(height * 25.4 / dotsPerInch))));
    // the context's surface is the picture
    auto* picture = new DeviceContext(static_cast<QPainter*>(nullptr), writer->devicePixels);
    picture->MetaSink = dc->MetaSink;
    dc->MetaSink = nullptr;
    DeleteDC(dc);
    return picture;
}

namespace {

// Ends the recording: the writer taken from the context, which is freed.
std::unique_ptr<TEmfWriter> TakeWriter(HDC dc)
{
    TEmfWriter* writer = WriterOf(dc);
    if (!writer)
        return nullptr;
    std::unique_ptr<TEmfWriter> owned(writer);
    dc->MetaSink = nullptr;
    DeleteDC(dc);
    return owned;
}

} // namespace

HENHMETAFILE CloseEnhMetaFile(HDC dc)
{
    const std::unique_ptr<TEmfWriter> owned = TakeWriter(dc);
    if (!owned)
        return nullptr;
    if (!owned->fileName.empty()) {
        bool written = false;
        owned->Finish(&written);
        return written ? GetEnhMetaFileA(owned->fileName.c_str()) : nullptr;
    }
    // the picture takes the bytes over (a large picture is not held twice)
    return EnhMetaFileFromBytes(owned->Finish());
}

BOOL CloseEnhMetaFileToFile(HDC dc)
{
    const std::unique_ptr<TEmfWriter> owned = TakeWriter(dc);
    if (!owned || owned->fileName.empty())
        return FALSE;
    bool written = false;
    owned->Finish(&written);
    return written;
}

BOOL GdiComment(HDC dc, UINT size, const BYTE* data)
{
    TEmfWriter* writer = WriterOf(dc);
    if (!writer || (size && !data))
        return FALSE;
    writer->Comment(size, data);
    return TRUE;
}
