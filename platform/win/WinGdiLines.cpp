// Lines, shapes and fills of the drawing layer: one-pixel and wide pens rasterised into a
// context's pixels, rectangles, polygons, ellipses and arcs, brushes over rectangles and regions.
#include "platform/win/WinGdi.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/Invariant.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinGdiShared.h"
#include "platform/win/WinMetaSink.h"

#include <QPainterPath>
#include <algorithm>
#include <bit>
#include <climits>
#include <memory>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace gdi_shared {

// The pixels a pattern brush draws with on `dc`: a monochrome one in the text colour for its 0
// bits and the background colour for its 1 bits, as they stand now.
const QImage& PatternOf(const DeviceContext* dc, HBRUSH b)
{
    if (!b->monochrome)
        return b->pattern;
    const QRgb ink = EffectiveColor(dc, dc->textColor).rgb(), paper = EffectiveColor(dc, dc->bkColor).rgb();
    if (b->inked.isNull() || b->inkedInk != ink || b->inkedPaper != paper) {
        b->inked = b->pattern.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < b->inked.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(b->inked.scanLine(y));
            for (int x = 0; x < b->inked.width(); ++x)
                line[x] = qGray(line[x]) < 128 ? ink : paper;
        }
        b->inkedInk = ink;
        b->inkedPaper = paper;
    }
    return b->inked;
}

void FillWithBrush(DeviceContext* dc, const QRect& r, HBRUSH b)
{
    if (BrushIsNull(b) || r.isEmpty())
        return;
    QPainter* p = dc->Painter();
    switch (b->brush.lbStyle) {
    case BS_HATCHED:
        if (dc->bkMode == OPAQUE)
            p->fillRect(r, EffectiveColor(dc, dc->bkColor));
        p->fillRect(r, QBrush(EffectiveColor(dc, b->brush.lbColor), HatchStyle(b->brush.lbHatch)));
        break;
    case BS_PATTERN: {
        QBrush pattern(PatternOf(dc, b));
        p->setBrushOrigin(0, 0);
        p->fillRect(r, pattern);
        break;
    }
    default: p->fillRect(r, EffectiveColor(dc, BrushColorOf(dc, b))); break;
    }
}

} // namespace gdi_shared

namespace {

// Dash patterns of one-pixel styled pens (on, off, on, off... in pixels).
const std::vector<int>& DashPattern(UINT style)
{
    static const std::vector<int> solid{};
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dashDot{9, 6, 3, 6};
    static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
    static const std::vector<int> alternate{1, 1};
    switch (style & PS_STYLE_MASK) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    case PS_ALTERNATE: return alternate;
    default: return solid;
    }
}

bool PenIsUserStyled(const DeviceContext* dc)
{
    return dc->pen && (dc->pen->pen.lopnStyle & PS_STYLE_MASK) == PS_USERSTYLE && !dc->pen->userStyle.empty();
}

// The dash pattern of the selected pen in device pixels (on, off, on...; empty: solid). A user
// style's lengths scale with the mapping for a geometric pen; an odd count runs twice, so that
// the second run swaps dashes and gaps.
std::vector<int> PenPattern(const DeviceContext* dc)
{
    if (!PenIsUserStyled(dc))
        return DashPattern(dc->pen ? dc->pen->pen.lopnStyle : PS_SOLID);
    const HPEN pen = dc->pen;
    std::vector<int> pattern;
    for (const DWORD n : pen->userStyle) {
        const int length = int(std::min<DWORD>(n, 1u << 20));
        pattern.push_back((pen->extStyle & PS_GEOMETRIC) ? std::clamp(dc->ScaleX(length), 0, 1 << 20) : length);
    }
    if (pattern.size() % 2)
        pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    if (std::all_of(pattern.begin(), pattern.end(), [](int n) { return n == 0; }))
        pattern.clear();
    return pattern;
}

// Where a dash pattern stands along a line of segments: the pattern runs on across joints.
struct DashPhase {
    size_t index = 0;
    int left = -1; // pixels left of the current entry; -1: not started
};

// Plots the pixels of a one-pixel line from a to b, leaving out b (device coordinates).
void PlotThinLine(DeviceContext* dc, QPoint a, QPoint b, bool includeEnd = false, DashPhase* phase = nullptr)
{
    QPainter* p = dc->Painter();
    const QColor penColor = EffectiveColor(dc, PenColorOf(dc));
    const std::vector<int> pattern = PenPattern(dc);
    // A line far longer than any surface (a damaged metafile's coordinates) is left to the
    // painter, which clips it before it walks it.
    const std::int64_t steps = std::max(std::abs(std::int64_t(b.x()) - a.x()), std::abs(std::int64_t(b.y()) - a.y()));
    if (steps > (1 << 16)) {
        QPen pen(penColor, 0);
        if (!pattern.empty())
            pen.setDashPattern(QList<qreal>(pattern.begin(), pattern.end()));
        p->setPen(pen);
        p->drawLine(a, b);
        return;
    }
    if (pattern.empty()) {
        if (a.y() == b.y()) {
            int x1 = a.x(), x2 = b.x();
            if (!includeEnd)
                x2 += (x2 > x1 ? -1 : 1);
            if (x1 == b.x() && !includeEnd)
                return;
            p->fillRect(QRect(QPoint(std::min(x1, x2), a.y()), QPoint(std::max(x1, x2), a.y())), penColor);
            return;
        }
        if (a.x() == b.x()) {
            int y1 = a.y(), y2 = b.y();
            if (!includeEnd)
                y2 += (y2 > y1 ? -1 : 1);
            p->fillRect(QRect(QPoint(a.x(), std::min(y1, y2)), QPoint(a.x(), std::max(y1, y2))), penColor);
            return;
        }
    }
    const QColor gapColor = EffectiveColor(dc, dc->bkColor);
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), sx = x < b.x() ? 1 : -1;
    const int dy = -std::abs(b.y() - y), sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    DashPhase local;
    DashPhase& at = phase ? *phase : local;
    // the pen's pixels go out as runs along a row or a column (one fill for each)
    QRect run;
    const auto plot = [&](int px, int py) {
        if (!run.isNull()) {
            if (run.height() == 1 && py == run.top() && (px == run.right() + 1 || px == run.left() - 1)) {
                run = run.united(QRect(px, py, 1, 1));
                return;
            }
            if (run.width() == 1 && px == run.left() && (py == run.bottom() + 1 || py == run.top() - 1)) {
                run = run.united(QRect(px, py, 1, 1));
                return;
            }
            p->fillRect(run, penColor);
        }
        run = QRect(px, py, 1, 1);
    };
    if (!pattern.empty() && (at.left < 0 || at.index >= pattern.size())) {
        at.index = 0;
        at.left = pattern[0];
    }
    while (true) {
        const bool atEnd = (x == b.x() && y == b.y());
        if (atEnd && !includeEnd)
            break;
        bool on = true;
        if (!pattern.empty()) {
            // entries of length zero are passed over
            for (size_t skipped = 0; at.left <= 0 && skipped < pattern.size(); ++skipped) {
                at.index = (at.index + 1) % pattern.size();
                at.left = pattern[at.index];
            }
            on = at.index % 2 == 0;
            --at.left;
        }
        if (on)
            plot(x, y);
        else if (dc->bkMode == OPAQUE)
            p->fillRect(QRect(x, y, 1, 1), gapColor);
        if (atEnd)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    if (!run.isNull())
        p->fillRect(run, penColor);
}

// The bytes of a pixel of an image its pixels can be written into directly (a 32-bit or a 24-bit
// picture), or 0.
int DirectBytes(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return 4;
    case QImage::Format_RGB888: return 3;
    default: return 0;
    }
}

// A solid one-pixel line written straight into the pixels of a 32-bit or 24-bit image that the
// context draws onto with a plain copy of an opaque colour: the same pixels as PlotThinLine, without a
// fill call for each run (a long line under a clip of many rectangles took the painter's clipped
// fill for each of thousands of pixels). A segment wholly beside the clip's box costs nothing;
// elsewhere (another device, operation or pattern) `Ready` is false.
class ThinLineWriter {
public:
    explicit ThinLineWriter(DeviceContext* dc)
    {
        QImage* image = dc->Image();
        QPainter* p = dc->Painter();
        const bool copies = dc->rop2 == R2_COPYPEN || dc->rop2 == R2_BLACK || dc->rop2 == R2_WHITE;
        if (!image || !p || p->device() != image || !image->isDetached() || !copies || !PenPattern(dc).empty() ||
            DirectBytes(*image) == 0)
            return;
        QRegion clip(image->rect());
        if (dc->hasSystemClip)
            clip = clip.intersected(dc->systemClip);
        if (dc->hasClip)
            clip = clip.intersected(dc->clip);
        if (clip.rectCount() > 1 && !Bands(clip))
            return;
        box_ = clip.boundingRect();
        bits_ = image->bits();
        stride_ = image->bytesPerLine();
        bytes_ = DirectBytes(*image);
        pixel_ = 0xFF000000u | (EffectiveColor(dc, PenColorOf(dc)).rgb() & 0xFFFFFFu);
        ready_ = true;
    }
    bool Ready() const { return ready_; }
    // The line from a to b, leaving out b; false for a line too long to walk (the painter's).
    // Only the steps whose pixels can fall in the clip are visited: the walk goes one pixel a step
    // along its longer axis, and after k steps it has moved along the shorter one
    // floor((2 * shorter * k + longer) / (2 * longer)) pixels (PlotThinLine's error term, ties
    // stepping), so the walk can start where the line enters the clip's columns (or rows).
    bool Line(QPoint a, QPoint b)
    {
        if (box_.isEmpty() || std::max(a.x(), b.x()) < box_.left() || std::min(a.x(), b.x()) > box_.right() ||
            std::max(a.y(), b.y()) < box_.top() || std::min(a.y(), b.y()) > box_.bottom())
            return true;
        const std::int64_t dx = std::abs(std::int64_t(b.x()) - a.x()), dy = std::abs(std::int64_t(b.y()) - a.y());
        const std::int64_t steps = std::max(dx, dy);
        if (steps > (1 << 16))
            return false;
        if (steps == 0)
            return true;
        const bool alongX = dx >= dy;
        const std::int64_t longer = steps, shorter = alongX ? dy : dx;
        const int major = alongX ? a.x() : a.y(), minor = alongX ? a.y() : a.x();
        const int majorStep = (alongX ? a.x() < b.x() : a.y() < b.y()) ? 1 : -1;
        const int minorStep = (alongX ? a.y() < b.y() : a.x() < b.x()) ? 1 : -1;
        const int low = alongX ? box_.left() : box_.top(), high = alongX ? box_.right() : box_.bottom();
        const int minorLow = alongX ? box_.top() : box_.left(), minorHigh = alongX ? box_.bottom() : box_.right();
        // the steps whose long-axis coordinate lies in the clip
        std::int64_t first = majorStep > 0 ? std::int64_t(low) - major : std::int64_t(major) - high;
        std::int64_t last = majorStep > 0 ? std::int64_t(high) - major : std::int64_t(major) - low;
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, steps - 1);
        // and of those, the steps whose short-axis coordinate lies in the clip: the walk has moved
        // at least m across from the first step k with 2 * shorter * k + longer >= 2 * longer * m on,
        // and at most m up to the last step k with 2 * shorter * k + longer < 2 * longer * (m + 1)
        const std::int64_t movedLow = minorStep > 0 ? std::int64_t(minorLow) - minor : std::int64_t(minor) - minorHigh;
        const std::int64_t movedHigh = minorStep > 0 ? std::int64_t(minorHigh) - minor : std::int64_t(minor) - minorLow;
        if (movedHigh < 0 || (shorter == 0 && movedLow > 0))
            return true;
        if (shorter > 0) {
            const auto ceilDiv = [](std::int64_t n, std::int64_t d) { return n <= 0 ? -((-n) / d) : (n + d - 1) / d; };
            if (movedLow > 0)
                first = std::max(first, ceilDiv(2 * longer * movedLow - longer, 2 * shorter));
            last = std::min(last, ceilDiv(2 * longer * (movedHigh + 1) - longer, 2 * shorter) - 1);
        }
        if (first > last)
            return true;
        std::int64_t moved = (2 * shorter * first + longer) / (2 * longer);
        // the step test longer * (2 * moved + 1) <= 2 * shorter * (k + 1), kept as a running difference
        std::int64_t error = 2 * shorter * (first + 1) - longer * (2 * moved + 1);
        const int across = int(minor + minorStep * moved);
        // the pixel of step `first` (its byte in the image) and how far a step along and across move it
        const qsizetype alongOffset = alongX ? majorStep * bytes_ : majorStep * stride_;
        const qsizetype acrossOffset = alongX ? minorStep * stride_ : minorStep * bytes_;
        const int along0 = int(major + majorStep * first);
        QUELM_INVARIANT(across >= minorLow && across <= minorHigh, "the walk starts inside the clip");
        const qsizetype at = alongX ? qsizetype(across) * stride_ + qsizetype(along0) * bytes_
                                    : qsizetype(along0) * stride_ + qsizetype(across) * bytes_;
        const Walk walk{at, alongOffset, acrossOffset, last - first + 1, error, 2 * shorter, 2 * longer, shorter == 0,
                        shorter == longer, alongX, along0, across, majorStep, minorStep};
        if (bytes_ == 4)
            Draw<4>(walk);
        else
            Draw<3>(walk);
        return true;
    }

private:
    // A line's walk from its first pixel in the clip: the byte of that pixel, the steps along and
    // across, their count and the error term of the next step across.
    struct Walk {
        qsizetype at, alongOffset, acrossOffset;
        std::int64_t n, error, up, down;
        bool straight, diagonal, alongX;
        int along, across, majorStep, minorStep;
    };

    // Writes the walk's pixels of `Bytes` bytes each (a 32-bit or a 24-bit picture).
    template <int Bytes>
    void Draw(Walk w)
    {
        // the walk's values kept in locals: a pixel written through a pointer could otherwise be
        // any of the members, read again at every step
        uchar* const bits = bits_;
        const std::uint32_t pixel = pixel_;
        const auto put = [bits, pixel](qsizetype at) {
            if constexpr (Bytes == 4) {
                std::memcpy(bits + at, &pixel, 4);
            } else { // red, green and blue bytes
                bits[at] = uchar(pixel >> 16);
                bits[at + 1] = uchar(pixel >> 8);
                bits[at + 2] = uchar(pixel);
            }
        };
        qsizetype at = w.at;
        std::int64_t n = w.n, error = w.error;
        if (!bands_.empty()) {
            // a clip of many rectangles: each pixel of the walk tested against it
            int along = w.along, across = w.across;
            for (; n > 0; --n) {
                if (w.alongX ? Inside(along, across) : Inside(across, along))
                    put(at);
                at += w.alongOffset, along += w.majorStep;
                if (error >= 0) {
                    error -= w.down;
                    at += w.acrossOffset, across += w.minorStep;
                }
                error += w.up;
            }
        } else if (w.straight) {
            // a row or a column
            for (; n > 0; --n, at += w.alongOffset)
                put(at);
        } else if (w.diagonal) {
            // a diagonal: the error starts at `longer` and stays there, every step goes across
            for (const qsizetype step = w.alongOffset + w.acrossOffset; n > 0; --n, at += step)
                put(at);
        } else {
            for (; n > 0; --n) {
                put(at);
                at += w.alongOffset;
                if (error >= 0) {
                    error -= w.down;
                    at += w.acrossOffset;
                }
                error += w.up;
            }
        }
    }

    // The clip as bands of rows, each with its stretches of columns from left to right; false
    // where that would take long (the painter clips instead).
    bool Bands(const QRegion& clip)
    {
        std::vector<QRect> rects;
        if (!BandedRects(std::vector<QRect>(clip.begin(), clip.end()), 4000000, rects))
            return false;
        for (const QRect& r : rects) {
            if (bands_.empty() || bands_.back().top != r.top())
                bands_.push_back(Band{r.top(), r.bottom(), spans_.size()});
            spans_.emplace_back(r.left(), r.right());
        }
        return true;
    }

    // Whether a pixel of the clip's box lies in the clip.
    bool Inside(int x, int y)
    {
        if (band_ >= bands_.size() || y < bands_[band_].top || y > bands_[band_].bottom) {
            const auto after = std::upper_bound(bands_.begin(), bands_.end(), y,
                                                [](int row, const Band& b) { return row < b.top; });
            if (after == bands_.begin() || y > std::prev(after)->bottom)
                return false;
            band_ = size_t(std::prev(after) - bands_.begin());
        }
        const auto begin = spans_.begin() + qsizetype(bands_[band_].first);
        const auto end = band_ + 1 < bands_.size() ? spans_.begin() + qsizetype(bands_[band_ + 1].first) : spans_.end();
        const auto span = std::upper_bound(begin, end, x, [](int at, const std::pair<int, int>& s) { return at < s.first; });
        return span != begin && x <= std::prev(span)->second;
    }

    bool ready_ = false;
    QRect box_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int bytes_ = 4; // a pixel's
    std::uint32_t pixel_ = 0;
    // a clip of more than one rectangle: its bands of rows and their stretches of columns
    struct Band {
        int top, bottom;
        size_t first; // of its stretches
    };
    std::vector<Band> bands_;
    std::vector<std::pair<int, int>> spans_;
    size_t band_ = 0; // where the last pixel was looked up
};

// Wide pens draw each segment with round ends, so a line of segments has round joins: a pixel
// belongs to a segment when its centre lies nearer to the segment (through the pixels' centres)
// than half the pen's width; a centre right on the rim counts on the bottom and right side only, so
// that a horizontal or vertical line is exactly `width` pixels thick. Where the context draws straight
// onto a 32-bit or 24-bit image with a plain copy of an opaque colour, the pixels are written directly (a
// million segments cost a fraction of a second); elsewhere the painter strokes each segment.
class WideLineRaster {
public:
    WideLineRaster(DeviceContext* dc, int width)
        : dc_(dc), width_(width), radius_(width / 2.0),
          colour_(EffectiveColor(dc, PenColorOf(dc)))
    {
        QImage* image = dc->Image();
        QPainter* p = dc->Painter();
        const bool copies = dc->rop2 == R2_COPYPEN || dc->rop2 == R2_BLACK || dc->rop2 == R2_WHITE;
        if (!image || !p || p->device() != image || !image->isDetached() || !copies || DirectBytes(*image) == 0)
            return;
        QRegion clip(image->rect());
        if (dc->hasSystemClip)
            clip = clip.intersected(dc->systemClip);
        if (dc->hasClip)
            clip = clip.intersected(dc->clip);
        for (const QRect& r : clip)
            clipRects_.push_back(r);
        clipBox_ = clip.boundingRect();
        bits_ = image->bits();
        stride_ = image->bytesPerLine();
        bytes_ = DirectBytes(*image);
        pixel_ = 0xFF000000u | (colour_.rgb() & 0xFFFFFFu);
        direct_ = true;
    }

    // Draws a polyline point by point. Written directly, consecutive segments along one pixel
    // column or row are drawn as one segment over their whole extent: the same pixels as each on
    // its own, however many points a dense data set puts into one column.
    void Start(QPoint a)
    {
        last_ = a;
        axis_ = Axis::None;
        extended_ = false;
    }

    void LineTo(QPoint q)
    {
        if (!direct_) {
            Segment(last_, q);
            last_ = q;
            return;
        }
        if (axis_ != Axis::Horizontal && q.x() == last_.x()) {
            Extend(Axis::Vertical, q.y(), last_.y());
            last_ = q;
            return;
        }
        if (axis_ != Axis::Vertical && q.y() == last_.y()) {
            Extend(Axis::Horizontal, q.x(), last_.x());
            last_ = q;
            return;
        }
        Finish();
        Segment(last_, q);
        Start(q);
    }

    void Finish()
    {
        if (extended_ && axis_ == Axis::Vertical)
            Segment(QPoint(last_.x(), low_), QPoint(last_.x(), high_));
        else if (extended_)
            Segment(QPoint(low_, last_.y()), QPoint(high_, last_.y()));
        extended_ = false;
        axis_ = Axis::None;
    }

    void Segment(QPoint a, QPoint b)
    {
        // coordinates and widths beyond what the integer test holds go to the painter
        constexpr int far = 1 << 24;
        const bool inRange = std::abs(a.x()) < far && std::abs(a.y()) < far && std::abs(b.x()) < far &&
                             std::abs(b.y()) < far && width_ < (1 << 20);
        if (!direct_ || !inRange) {
            QPainter* p = dc_->Painter();
            p->setPen(QPen(colour_, width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawLine(QPointF(a) + QPointF(0.5, 0.5), QPointF(b) + QPointF(0.5, 0.5));
            return;
        }
        if (clipRects_.empty())
            return;
        // (the same pixels from either end: the tests below are symmetric in a and b)
        if (b.y() < a.y())
            std::swap(a, b);
        // Offsets of pixel centres from the segment's start are whole numbers, so the test runs
        // in integers: no rounding decides a pixel on the rim. Only rows and columns inside the
        // clip are visited, however wide the pen, and of those only the rows beside the part of
        // the segment that passes near the clip: a pixel of the clip nearest to a point of the
        // segment farther away than the pen's reach is not covered.
        const std::int64_t dx = std::int64_t(b.x()) - a.x(), dy = std::int64_t(b.y()) - a.y();
        const std::int64_t length2 = dx * dx + dy * dy;
        const __int128 w2 = __int128(width_) * width_;
        const double r = radius_ + 1; // bounds of the pixels worth testing
        double near0 = 0, near1 = 1;
        if (!PartNear(a, b, r + 1, &near0, &near1))
            return;
        const double y0 = a.y() + near0 * double(dy), y1 = a.y() + near1 * double(dy);
        const int rowFirst = std::max(clipBox_.top(), int(std::floor(std::min(y0, y1) - r)));
        const int rowLast = std::min(clipBox_.bottom(), int(std::ceil(std::max(y0, y1) + r)));
        if (++segments_ == kSegmentsBeforeTracking)
            StartTracking();
        if (OpenRow(rowFirst) > rowLast)
            return; // every row it reaches is written across already
        const auto inside = [&](std::int64_t px, std::int64_t py) {
            const std::int64_t dot = px * dx + py * dy;
            if (dot <= 0 || dot >= length2) { // nearest to an end: the round cap
                const std::int64_t ex = dot <= 0 ? px : px - dx, ey = dot <= 0 ? py : py - dy;
                const std::int64_t d4 = 4 * (ex * ex + ey * ey);
                // a centre right on the rim belongs to the pen on its bottom and right side only
                return d4 < w2 || (d4 == w2 && (ey > 0 || (ey == 0 && ex > 0)));
            }
            // beside the segment: distance cross / length
            const std::int64_t cross = px * dy - py * dx;
            const __int128 c4 = 4 * __int128(cross) * cross, limit = w2 * length2;
            return c4 < limit || (c4 == limit && (-cross * dx > 0 || (dx == 0 && cross * dy > 0)));
        };
        // The pen covers a convex shape, so each row's covered pixels are one run. Its ends are
        // worked out from the shape (a little wide), then moved in to the first and last pixel
        // the exact test above covers: a few tests a row, however wide the pen, so a line of a
        // million short segments costs in proportion to their number and length.
        const double reach = radius_ + 0.5, length = std::sqrt(double(length2));
        // A vertical segment covers the same run of every row from one end to the other: the
        // pixels px beside its centre with 4 px^2 < w^2, and on the right one with 4 px^2 = w^2
        // (from -(w - 1) / 2 to w / 2), which the caps' widest rows at its ends cover alike. Those
        // rows are filled as one block, without a test; only the caps' other rows are worked out.
        // (With PlainPaths() every row is worked out.)
        const bool vertical = dx == 0 && dy != 0 && !PlainPaths();
        const int bodyTop = vertical ? std::max(rowFirst, std::min(a.y(), b.y())) : 0;
        const int bodyBottom = vertical ? std::min(rowLast, std::max(a.y(), b.y())) : -1;
        const int bodyFirst = std::max(clipBox_.left(), a.x() - (width_ - 1) / 2);
        const int bodyLast = std::min(clipBox_.right(), a.x() + width_ / 2);
        // Beside the segment, away from its ends, a row's run lies between the two rims: the pixels
        // whose cross lies in [lo, hi], with |cross| < width * length / 2 (and the rim's own pixels
        // on the side the test above gives them). A row none of whose pixels with |cross| within
        // the reach (from pxA to pxB) lies past an end has that run and nothing else: there its ends
        // are stepped from row to row in integers, a few additions a row, like a thin line's walk.
        // The rows near the ends, and every row with PlainPaths(), are worked out as below.
        const bool slanted = dx != 0 && dy > 0 && !PlainPaths();
        std::int64_t reachC = 0, lo = 0, hi = 0, dxWhole = 0, dxPart = 0;
        if (slanted) {
            const __int128 wl = w2 * length2; // a cross c is within the reach where 4 c^2 < wl
            reachC = std::int64_t(std::floor(radius_ * std::sqrt(double(length2))));
            while (reachC > 0 && 4 * __int128(reachC) * reachC >= wl)
                --reachC;
            while (4 * __int128(reachC + 1) * (reachC + 1) < wl)
                ++reachC;
            const bool rim = 4 * __int128(reachC + 1) * (reachC + 1) == wl;
            // a pixel right on the rim: on the side where -cross * dx > 0
            lo = -(reachC + (rim && dx > 0));
            hi = reachC + (rim && dx < 0);
            reachC += rim;
            dxWhole = dx / dy, dxPart = dx % dy;
            if (dxPart < 0)
                dxPart += dy, --dxWhole;
        }
        // floor((-reachC + py * dx) / dy) and floor((reachC + py * dx) / dy) with their remainders,
        // for the row `stepRow`
        std::int64_t stepRow = INT64_MIN, qa = 0, ra = 0, qb = 0, rb = 0;
        const auto floorDiv = [dy](std::int64_t n, std::int64_t* q, std::int64_t* r) {
            *q = n / dy, *r = n % dy;
            if (*r < 0)
                *r += dy, --*q;
        };
        for (int j = OpenRow(rowFirst); j <= rowLast; j = OpenRow(j + 1)) {
            if (const int bandLast = HeldBandLast(j, a, dx, dy); bandLast >= j) {
                j = bandLast; // the rest of the band holds the colour wherever the segment reaches
                continue;
            }
            if (slanted) {
                const std::int64_t py = j - a.y();
                if (py == stepRow) {
                    qa += dxWhole, ra += dxPart, qb += dxWhole, rb += dxPart;
                    if (ra >= dy)
                        ra -= dy, ++qa;
                    if (rb >= dy)
                        rb -= dy, ++qb;
                } else {
                    floorDiv(-reachC + py * dx, &qa, &ra);
                    floorDiv(reachC + py * dx, &qb, &rb);
                }
                stepRow = py + 1;
                const std::int64_t pxA = qa + (ra != 0), pxB = qb;
                if (pxA > pxB)
                    continue; // no pixel of the row within the reach of the line
                const std::int64_t dotA = pxA * dx + py * dy, dotB = pxB * dx + py * dy;
                if (std::min(dotA, dotB) > 0 && std::max(dotA, dotB) < length2) {
                    // the rim's pixels on the other side are not the pen's
                    const std::int64_t pxL = pxA + (lo > -reachC && ra == 0), pxR = pxB - (hi < reachC && rb == 0);
                    const int first = int(std::max<std::int64_t>(clipBox_.left(), a.x() + pxL));
                    const int last = int(std::min<std::int64_t>(clipBox_.right(), a.x() + pxR));
                    if (first <= last)
                        Cover(j, first, last);
                    continue;
                }
            }
            if (j >= bodyTop && j <= bodyBottom) {
                if (bodyFirst > bodyLast) {
                    j = bodyBottom;
                } else if (unwritten_.empty()) {
                    Block(j, bodyBottom, bodyFirst, bodyLast);
                    j = bodyBottom;
                } else {
                    Cover(j, bodyFirst, bodyLast);
                }
                continue;
            }
            const std::int64_t py = j - a.y();
            double lo = 0, hi = 0;
            RowReach(dx, dy, py, reach, length, &lo, &hi);
            if (!(lo <= hi))
                continue;
            int first = int(std::max<double>(clipBox_.left(), std::floor(a.x() + lo) - 1));
            int last = int(std::min<double>(clipBox_.right(), std::ceil(a.x() + hi) + 1));
            while (first <= last && !inside(first - a.x(), py))
                ++first;
            while (last >= first && !inside(last - a.x(), py))
                --last;
            if (first <= last)
                Cover(j, first, last);
        }
    }

private:
    enum class Axis { None, Vertical, Horizontal };

    // The stretch of x offsets from the segment's start that a row `py` below that start may
    // cover: the points within `reach` of the segment (dx, dy long, of `length`), a little wide;
    // *from > *to where none of the row is.
    static void RowReach(std::int64_t dx, std::int64_t dy, std::int64_t py, double reach, double length, double* from,
                         double* to)
    {
        const std::int64_t length2 = dx * dx + dy * dy;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (const auto& [cx, cy] : {std::pair<double, double>(0, 0), std::pair<double, double>(double(dx), double(dy))}) {
            const double off = double(py) - cy;
            if (std::abs(off) <= reach) {
                const double half = std::sqrt(reach * reach - off * off);
                lo = std::min(lo, cx - half);
                hi = std::max(hi, cx + half);
            }
        }
        if (length2 > 0) {
            // beside the segment: 0 <= dot <= length2 and |cross| <= reach * length, each
            // an interval of x on this row (or all of the row, or none of it)
            double bandLo = -HUGE_VAL, bandHi = HUGE_VAL;
            const auto limit = [&](double k, double low, double high) { // low <= x * k <= high
                if (k == 0)
                    return low <= 0 && 0 <= high;
                const double u = low / k, v = high / k;
                bandLo = std::max(bandLo, std::min(u, v));
                bandHi = std::min(bandHi, std::max(u, v));
                return true;
            };
            const double ddx = double(dx), ddy = double(dy), dpy = double(py);
            if (limit(ddx, -dpy * ddy, double(length2) - dpy * ddy) &&
                limit(ddy, dpy * ddx - reach * length, dpy * ddx + reach * length) && bandLo <= bandHi) {
                lo = std::min(lo, bandLo);
                hi = std::max(hi, bandHi);
            }
        }
        *from = lo;
        *to = hi;
    }

    // The part of a..b (as fractions of its length) within `margin` of the clip's box; false
    // where none of it is.
    bool PartNear(QPoint a, QPoint b, double margin, double* t0, double* t1) const
    {
        const double dx = double(b.x()) - a.x(), dy = double(b.y()) - a.y();
        const double edges[4][2] = {{-dx, a.x() - (clipBox_.left() - margin)},
                                    {dx, (clipBox_.right() + margin) - a.x()},
                                    {-dy, a.y() - (clipBox_.top() - margin)},
                                    {dy, (clipBox_.bottom() + margin) - a.y()}};
        for (const auto& [p, q] : edges) {
            if (p == 0) {
                if (q < 0)
                    return false;
                continue;
            }
            const double t = q / p;
            if (p < 0)
                *t0 = std::max(*t0, t);
            else
                *t1 = std::min(*t1, t);
        }
        return *t0 <= *t1;
    }

    // A line of many segments soon covers the clip's box (a million long segments wrote each pixel
    // hundreds of times). Past a few segments each row of the box counts the runs written into it;
    // a row reached often is read from the picture once: which of its pixels of the clip hold the
    // pen's colour already (a bit each, a 24th of a 24-bit picture's own room at most). From then on a run
    // all of whose pixels hold it is not written again, and a row all of whose pixels hold it is
    // passed over by every later segment: once the box is covered, a segment costs a few steps
    // whatever its length, in this call and in the next call that draws over the same pixels. Only
    // this raster writes the picture while it draws, so what it read stays true. A row is first
    // read whole against a row of the pen's colour (cheap: a few runs pay for it), and only once
    // reached many times pixel by pixel (a row's width of tests).
    static constexpr int kSegmentsBeforeTracking = 64;
    static constexpr int kRunsBeforeWholeRowTest = 4;
    static constexpr int kRunsBeforeReading = 64;
    void StartTracking()
    {
        const size_t rows = size_t(clipBox_.height());
        wordsPerRow_ = size_t(clipBox_.width() + 63) / 64;
        writtenBits_.clear();
        rowWords_.assign(rows, 0);
        unwritten_.assign(rows, kUnread);
        runs_.assign(rows, 0);
        const size_t bands = (rows + kBandRows - 1) / kBandRows;
        bandUnread_.assign(bands, int(kBandRows));
        if (rows % kBandRows)
            bandUnread_.back() = int(rows % kBandRows);
        tileUnwritten_.assign(bands * wordsPerRow_, 0);
        nextOpen_.resize(rows + 1);
        for (size_t i = 0; i <= rows; ++i)
            nextOpen_[i] = int(i);
    }
    // Calls `act(word, mask, w)` for each word w of row `r`'s marks holding columns first..last of
    // the picture, the mask their bits in it.
    template <typename Act>
    void ForEachWord(size_t r, int first, int last, Act&& act)
    {
        const size_t from = size_t(first - clipBox_.left()), to = size_t(last - clipBox_.left());
        std::uint64_t* words = writtenBits_.data() + rowWords_[r];
        for (size_t w = from / 64; w <= to / 64; ++w) {
            std::uint64_t mask = ~std::uint64_t(0);
            if (w == from / 64)
                mask &= ~std::uint64_t(0) << (from % 64);
            if (w == to / 64 && to % 64 != 63)
                mask &= (std::uint64_t(1) << (to % 64 + 1)) - 1;
            act(words[w], mask, w);
        }
    }
    // Row `row`'s pixels that hold the pen's colour, from the picture: all of them (the row
    // passed over from now on), or with `pixelByPixel` each one marked; false where some pixel of
    // the clip differs and `pixelByPixel` is false (the row is read again later).
    bool ReadRow(int row, bool pixelByPixel)
    {
        if (penRow_.empty()) {
            // a row of the pen's colour as the box's pixels hold it
            penRow_.resize(size_t(clipBox_.width()) * size_t(bytes_));
            for (size_t i = 0; i < penRow_.size(); i += size_t(bytes_)) {
                if (bytes_ == 4) {
                    std::memcpy(&penRow_[i], &pixel_, 4);
                } else {
                    penRow_[i] = uchar(pixel_ >> 16);
                    penRow_[i + 1] = uchar(pixel_ >> 8);
                    penRow_[i + 2] = uchar(pixel_);
                }
            }
        }
        const size_t r = size_t(row - clipBox_.top());
        const uchar* line = bits_ + qsizetype(row) * stride_;
        bool whole = true;
        for (const QRect& c : clipRects_)
            if (row >= c.top() && row <= c.bottom() &&
                std::memcmp(line + qsizetype(c.left()) * bytes_, penRow_.data(), size_t(c.width()) * size_t(bytes_)) != 0)
                whole = false;
        if (!whole && !pixelByPixel)
            return false;
        int unwritten = 0;
        if (!whole) {
            // the row's marks (only a row read pixel by pixel has them); pixels of the box outside
            // the clip count as holding the colour: they are never written
            rowWords_[r] = writtenBits_.size();
            writtenBits_.resize(writtenBits_.size() + wordsPerRow_, ~std::uint64_t(0));
            std::uint64_t* words = writtenBits_.data() + rowWords_[r];
            for (const QRect& c : clipRects_) {
                if (row < c.top() || row > c.bottom())
                    continue;
                for (int x = c.left(); x <= c.right(); ++x) {
                    const uchar* at = line + qsizetype(x) * bytes_;
                    if (at[0] == penRow_[0] && at[1] == penRow_[1] && at[2] == penRow_[2] &&
                        (bytes_ == 3 || at[3] == penRow_[3]))
                        continue;
                    const size_t bit = size_t(x - clipBox_.left());
                    words[bit / 64] &= ~(std::uint64_t(1) << (bit % 64));
                    ++tileUnwritten_[(r / kBandRows) * wordsPerRow_ + bit / 64];
                    ++unwritten;
                }
            }
        }
        --bandUnread_[r / kBandRows];
        unwritten_[r] = unwritten;
        if (unwritten == 0)
            nextOpen_[r] = int(r + 1);
        return true;
    }
    // Rows come in bands of kBandRows, their columns in tiles of 64 (a word of marks each); once
    // every row of a band is read, each tile of it counts its pixels of the clip that do not hold
    // the colour. The last row of row j's band where every tile of it that the segment from `a`
    // (dx, dy from it, dy >= 0) reaches from row j on holds the colour throughout, or -1: a
    // segment passes over such rows at once. (Its reach in those rows: its points from half a
    // pen's width and a little more above row j to as far below the band's last row, and as far
    // to either side.)
    int HeldBandLast(int j, QPoint a, std::int64_t dx, std::int64_t dy) const
    {
        if (bandUnread_.empty())
            return -1;
        const size_t band = size_t(j - clipBox_.top()) / kBandRows;
        if (bandUnread_[band] != 0)
            return -1;
        const int last = std::min(clipBox_.bottom(), clipBox_.top() + int((band + 1) * kBandRows) - 1);
        const double margin = radius_ + 2;
        double from = double(a.x()), to = double(a.x()) + double(dx);
        if (dy != 0) {
            const double t0 = std::clamp((j - margin - a.y()) / double(dy), 0.0, 1.0);
            const double t1 = std::clamp((last + margin - a.y()) / double(dy), 0.0, 1.0);
            from = a.x() + t0 * double(dx), to = a.x() + t1 * double(dx);
        }
        const double left = std::min(from, to) - margin, right = std::max(from, to) + margin;
        if (right < clipBox_.left() || left > clipBox_.right())
            return last;
        const size_t first = size_t(std::max(0.0, left - clipBox_.left())) / 64;
        const size_t end = size_t(std::min(double(clipBox_.width() - 1), right - clipBox_.left())) / 64;
        for (size_t w = first; w <= end; ++w)
            if (tileUnwritten_[band * wordsPerRow_ + w] != 0)
                return -1;
        return last;
    }
    // The first row from `row` on not yet written across the box.
    int OpenRow(int row)
    {
        if (nextOpen_.empty() || row > clipBox_.bottom())
            return row;
        int i = row - clipBox_.top();
        while (nextOpen_[size_t(i)] != i) {
            nextOpen_[size_t(i)] = nextOpen_[size_t(nextOpen_[size_t(i)])];
            i = nextOpen_[size_t(i)];
        }
        return i + clipBox_.top();
    }
    // Writes a run of a row unless the row holds it already.
    void Cover(int row, int first, int last)
    {
        if (unwritten_.empty()) {
            Run(row, first, last);
            return;
        }
        const size_t r = size_t(row - clipBox_.top());
        if (unwritten_[r] == kUnread) {
            const int runs = ++runs_[r];
            if (runs < kRunsBeforeWholeRowTest ||
                (runs != kRunsBeforeWholeRowTest && runs < kRunsBeforeReading) ||
                !ReadRow(row, runs >= kRunsBeforeReading)) {
                Run(row, first, last);
                return;
            }
            if (unwritten_[r] == 0)
                return; // all of it holds the colour
        }
        int added = 0;
        std::int64_t* tiles = tileUnwritten_.data() + (r / kBandRows) * wordsPerRow_;
        ForEachWord(r, first, last, [&added, tiles](std::uint64_t& word, std::uint64_t mask, size_t w) {
            if (const std::uint64_t fresh = mask & ~word) {
                added += std::popcount(fresh);
                tiles[w] -= std::popcount(fresh);
                word |= mask;
            }
        });
        if (added == 0)
            return;
        Run(row, first, last);
        unwritten_[r] -= added;
        if (unwritten_[r] == 0)
            nextOpen_[r] = int(r + 1);
    }

    void Extend(Axis axis, int to, int from)
    {
        if (!extended_) {
            low_ = high_ = from;
            extended_ = true;
        }
        axis_ = axis;
        low_ = std::min(low_, to);
        high_ = std::max(high_, to);
    }

    void Run(int row, int first, int last) { Block(row, row, first, last); }

    // Writes the same run, from column `first` to `last`, of each row from `top` to `bottom`.
    void Block(int top, int bottom, int first, int last)
    {
        for (const QRect& c : clipRects_) {
            const int rowFrom = std::max(top, c.top()), rowTo = std::min(bottom, c.bottom());
            const int from = std::max(first, c.left()), to = std::min(last, c.right());
            if (rowFrom > rowTo || from > to)
                continue;
            for (int row = rowFrom; row <= rowTo; ++row) {
                uchar* line = bits_ + qsizetype(row) * stride_;
                if (bytes_ == 4) {
                    auto* pixels = reinterpret_cast<std::uint32_t*>(line);
                    std::fill(pixels + from, pixels + to + 1, pixel_);
                } else {
                    FillThreeBytePixels(line + qsizetype(from) * 3, to + 1 - from);
                }
            }
        }
    }

    // Writes `count` pixels of three bytes (red, green, blue) from `at` on: four pixels at a
    // time as three words, then the rest one by one.
    void FillThreeBytePixels(uchar* at, int count) const
    {
        const uchar r = uchar(pixel_ >> 16), g = uchar(pixel_ >> 8), b = uchar(pixel_);
        if (count >= 4) {
            const uchar four[12] = {r, g, b, r, g, b, r, g, b, r, g, b};
            std::uint32_t words[3];
            std::memcpy(words, four, 12);
            for (; count >= 4; count -= 4, at += 12)
                std::memcpy(at, words, 12);
        }
        for (; count > 0; --count, at += 3) {
            at[0] = r;
            at[1] = g;
            at[2] = b;
        }
    }

    DeviceContext* dc_;
    int width_;
    double radius_;
    QColor colour_;
    bool direct_ = false;
    std::vector<QRect> clipRects_;
    QRect clipBox_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int bytes_ = 4; // a pixel's
    std::uint32_t pixel_ = 0;
    QPoint last_;
    Axis axis_ = Axis::None;
    bool extended_ = false;
    int low_ = 0, high_ = 0;
    int segments_ = 0;
    // once tracked, for each row of the clip's box: where its marks of the pixels that hold the pen's
    // colour start in writtenBits_ (a row read pixel by pixel has them), the count of its pixels of
    // the clip that do not hold it (kUnread: the row not read yet), the runs written into it while
    // unread, and itself, or one after it when all of it holds the colour
    static constexpr int kUnread = -1;
    std::vector<std::uint64_t> writtenBits_;
    size_t wordsPerRow_ = 0;
    std::vector<size_t> rowWords_;
    // of each band of rows: its rows not read yet, and each tile's pixels that do not hold the colour
    static constexpr size_t kBandRows = 16;
    std::vector<int> bandUnread_;
    std::vector<std::int64_t> tileUnwritten_;
    std::vector<int> unwritten_;
    std::vector<int> runs_;
    std::vector<int> nextOpen_;
    std::vector<uchar> penRow_;
};

QPen OutlinePen(DeviceContext* dc);
void StrokeStyledWide(DeviceContext* dc, QPolygonF line, bool closed);
QPolygonF PixelCentres(const QPolygon& points);

void DrawLineDevice(DeviceContext* dc, QPoint a, QPoint b)
{
    if (PenIsNull(dc))
        return;
    const int width = PenWidthOf(dc);
    if (width <= 1) {
        PlotThinLine(dc, a, b);
        return;
    }
    if (PenIsUserStyled(dc)) {
        StrokeStyledWide(dc, PixelCentres(QPolygon({a, b})), false);
        return;
    }
    WideLineRaster(dc, width).Segment(a, b);
}

QPen OutlinePen(DeviceContext* dc)
{
    if (PenIsNull(dc))
        return QPen(Qt::NoPen);
    QPen pen(EffectiveColor(dc, PenColorOf(dc)), PenWidthOf(dc) <= 1 ? 0 : PenWidthOf(dc));
    switch (dc->pen->pen.lopnStyle & PS_STYLE_MASK) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: case PS_ALTERNATE: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: break;
    }
    pen.setJoinStyle(Qt::MiterJoin);
    if (PenIsUserStyled(dc)) {
        const std::vector<int> pattern = PenPattern(dc);
        const double unit = std::max(1, PenWidthOf(dc) <= 1 ? 1 : PenWidthOf(dc));
        QList<qreal> dashes;
        for (const int n : pattern)
            dashes.push_back(std::max(n / unit, 1e-3)); // a zero-length dash still draws its caps
        if (!dashes.isEmpty())
            pen.setDashPattern(dashes);
        if (dc->pen->extStyle & PS_GEOMETRIC) {
            const DWORD cap = dc->pen->extStyle & PS_ENDCAP_MASK, join = dc->pen->extStyle & PS_JOIN_MASK;
            pen.setCapStyle(cap == PS_ENDCAP_FLAT ? Qt::FlatCap : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : Qt::RoundCap);
            pen.setJoinStyle(join == PS_JOIN_MITER ? Qt::MiterJoin : join == PS_JOIN_BEVEL ? Qt::BevelJoin : Qt::RoundJoin);
        } else {
            pen.setCapStyle(Qt::FlatCap);
        }
    }
    return pen;
}

// A wide user-styled pen along a line in device coordinates (pixel edges; a pixel's centre lies
// at +0.5): the painter strokes its dashes, the pattern running on across the joints.
void StrokeStyledWide(DeviceContext* dc, QPolygonF line, bool closed)
{
    QPainter* p = dc->Painter();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(OutlinePen(dc));
    p->setBrush(Qt::NoBrush);
    if (closed && !line.isEmpty())
        line << line.front();
    p->drawPolyline(line);
}

QPolygonF PixelCentres(const QPolygon& points)
{
    return QPolygonF(points).translated(0.5, 0.5);
}

QBrush FillBrush(DeviceContext* dc)
{
    HBRUSH b = dc->brush;
    if (BrushIsNull(b))
        return QBrush(Qt::NoBrush);
    if (b->brush.lbStyle == BS_HATCHED)
        return QBrush(EffectiveColor(dc, b->brush.lbColor), HatchStyle(b->brush.lbHatch));
    if (b->brush.lbStyle == BS_PATTERN)
        return QBrush(PatternOf(dc, b));
    return QBrush(EffectiveColor(dc, BrushColorOf(dc, b)));
}

} // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* old)
{
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->current;
    dc->current = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    QUELM_META_CALL(dc, LineTo(dc, x, y));
    if (!dc)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("LineTo");
    rec.Rect = RECT{dc->current.x, dc->current.y, x, y};
    dc->Record(rec);
    if (Begin(dc))
        DrawLineDevice(dc, dc->ToDevice(dc->current.x, dc->current.y), dc->ToDevice(x, y));
    dc->current = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count)
{
    QUELM_META_CALL(dc, Poly(dc, false, points, count));
    if (!dc || !points || count < 2)
        return FALSE;
    if (dc->Recorder) {
        TGdiRecord rec = dc->MakeRecord("Polyline");
        rec.Points.assign(points, points + count);
        dc->Record(rec);
    }
    if (!Begin(dc) || PenIsNull(dc))
        return TRUE;
    const int width = PenWidthOf(dc);
    // A line of millions of segments, each crossing the device, reads the play's budget every few
    // hundred segments (a wide pen's took tens of seconds); once spent, the rest is not drawn.
    const auto spent = [](int i) { return i % 256 == 0 && DrawingWorkSpent(); };
    if (width <= 1) {
        ThinLineWriter direct(dc);
        if (direct.Ready()) {
            QPoint a = dc->ToDevice(points[0].x, points[0].y);
            // without a mapping mode a point moves by the origins alone (as ToDevice moves it)
            const bool moved = dc->mapMode == MM_TEXT;
            const int wx = dc->windowOrg.x, wy = dc->windowOrg.y, vx = dc->viewportOrg.x, vy = dc->viewportOrg.y;
            for (int i = 1; i < count && !spent(i); ++i) {
                const QPoint b = moved ? QPoint(points[i].x - wx + vx, points[i].y - wy + vy)
                                       : dc->ToDevice(points[i].x, points[i].y);
                if (!direct.Line(a, b))
                    PlotThinLine(dc, a, b);
                a = b;
            }
            return TRUE;
        }
        DashPhase phase;
        for (int i = 1; i < count && !spent(i); ++i)
            PlotThinLine(dc, dc->ToDevice(points[i - 1].x, points[i - 1].y), dc->ToDevice(points[i].x, points[i].y),
                         false, &phase);
        return TRUE;
    }
    if (PenIsUserStyled(dc)) {
        QPolygon device;
        for (int i = 0; i < count; ++i)
            device << dc->ToDevice(points[i].x, points[i].y);
        StrokeStyledWide(dc, PixelCentres(device), false);
        return TRUE;
    }
    WideLineRaster raster(dc, width);
    raster.Start(dc->ToDevice(points[0].x, points[0].y));
    for (int i = 1; i < count && !spent(i); ++i)
        raster.LineTo(dc->ToDevice(points[i].x, points[i].y));
    raster.Finish();
    return TRUE;
}

BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines)
{
    QUELM_META_CALL(dc, PolyPoly(dc, false, points, std::vector<int>(counts, counts + (counts ? polylines : 0)).data(), int(polylines)));
    for (DWORD i = 0; i < polylines; ++i) {
        Polyline(dc, points, int(counts[i]));
        points += counts[i];
    }
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    QUELM_META_CALL(dc, Shape(dc, TMetaShape::Rectangle, RECT{left, top, right, bottom}, POINT{}, POINT{}));
    if (!dc)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("Rectangle");
    rec.Rect = RECT{left, top, right, bottom};
    dc->Record(rec);
    if (!Begin(dc))
        return TRUE;
    QRect r = dc->ToDevice(RECT{left, top, right, bottom});
    if (PenIsNull(dc)) {
        r.adjust(0, 0, -1, -1);
        FillWithBrush(dc, r, dc->brush);
        return TRUE;
    }
    const int w = PenWidthOf(dc);
    const bool dashed = w <= 1 && !PenPattern(dc).empty();
    if (!dashed && !PenIsUserStyled(dc) && !PlainPaths() && !BrushIsNull(dc->brush) &&
        dc->brush->brush.lbStyle != BS_HATCHED && dc->brush->brush.lbStyle != BS_PATTERN) {
        // a solid frame round a solid fill of the same colour: the inside and the four sides
        // below cover the box once each, so one fill of the box gives the same pixels (a box
        // under twice the pen's width is left to them: their sides reach past it)
        const QColor c = EffectiveColor(dc, PenColorOf(dc));
        if (r.isEmpty())
            return TRUE;
        if (r.width() >= 2 * w && r.height() >= 2 * w && c == EffectiveColor(dc, BrushColorOf(dc, dc->brush))) {
            dc->Painter()->fillRect(r, c);
            return TRUE;
        }
    }
    FillWithBrush(dc, r.adjusted(w, w, -w, -w), dc->brush);
    if (r.isEmpty())
        return TRUE;
    if (dashed) {
        const QPoint tl = r.topLeft(), br(r.right(), r.bottom());
        DashPhase phase;
        PlotThinLine(dc, tl, QPoint(br.x(), tl.y()), false, &phase);
        PlotThinLine(dc, QPoint(br.x(), tl.y()), br, false, &phase);
        PlotThinLine(dc, br, QPoint(tl.x(), br.y()), false, &phase);
        PlotThinLine(dc, QPoint(tl.x(), br.y()), tl, false, &phase);
        return TRUE;
    }
    if (PenIsUserStyled(dc)) { // the same band inside the box as a solid pen's, dashed
        const double h = w / 2.0;
        const QRectF box(QPointF(r.left() + h, r.top() + h), QPointF(r.left() + r.width() - h, r.top() + r.height() - h));
        StrokeStyledWide(dc, QPolygonF(box), false);
        return TRUE;
    }
    const QColor c = EffectiveColor(dc, PenColorOf(dc));
    QPainter* p = dc->Painter();
    const int ww = std::min(w, r.width()), hh = std::min(w, r.height());
    p->fillRect(QRect(r.left(), r.top(), r.width(), hh), c);
    if (r.height() > hh)
        p->fillRect(QRect(r.left(), std::max(r.top() + hh, r.bottom() - hh + 1), r.width(), hh), c);
    const int innerTop = r.top() + hh, innerBottom = r.bottom() - hh;
    if (innerBottom >= innerTop) {
        p->fillRect(QRect(r.left(), innerTop, ww, innerBottom - innerTop + 1), c);
        if (r.width() > ww)
            p->fillRect(QRect(std::max(r.left() + ww, r.right() - ww + 1), innerTop, ww, innerBottom - innerTop + 1), c);
    }
    return TRUE;
}

namespace {
void DrawShape(HDC dc, const std::function<void(QPainter*, const QRectF&)>& draw, const QRect& r)
{
    QPainter* p = dc->Painter();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setBrush(FillBrush(dc));
    p->setPen(OutlinePen(dc));
    const int w = PenIsNull(dc) ? 0 : PenWidthOf(dc);
    // the pen stays inside the box: its centre line runs half a pen inside
    const double inset = w <= 1 ? 0.5 : w / 2.0;
    QRectF box = QRectF(r).adjusted(inset, inset, -inset, -inset);
    if (PenIsNull(dc))
        box = QRectF(r).adjusted(0, 0, -1, -1);
    if (w <= 1 && !PenIsNull(dc))
        box = QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1);
    if (dc->brush && dc->brush->brush.lbStyle == BS_HATCHED && dc->bkMode == OPAQUE) {
        p->save();
        p->setPen(Qt::NoPen);
        p->setBrush(EffectiveColor(dc, dc->bkColor));
        draw(p, box);
        p->restore();
    }
    draw(p, box);
}
} // namespace

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    QUELM_META_CALL(dc, Shape(dc, TMetaShape::Ellipse, RECT{left, top, right, bottom}, POINT{}, POINT{}));
    if (!dc)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("Ellipse");
    rec.Rect = RECT{left, top, right, bottom};
    dc->Record(rec);
    if (Begin(dc))
        DrawShape(dc, [](QPainter* p, const QRectF& b) { p->drawEllipse(b); },
                  dc->ToDevice(RECT{left, top, right, bottom}));
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height)
{
    QUELM_META_CALL(dc, Shape(dc, TMetaShape::RoundRect, RECT{left, top, right, bottom}, POINT{width, height}, POINT{}));
    if (!dc)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("RoundRect");
    rec.Rect = RECT{left, top, right, bottom};
    rec.Points = {POINT{width, height}};
    dc->Record(rec);
    const double rx = dc->ScaleX(width) / 2.0, ry = dc->ScaleY(height) / 2.0;
    if (Begin(dc))
        DrawShape(dc, [rx, ry](QPainter* p, const QRectF& b) { p->drawRoundedRect(b, rx, ry); },
                  dc->ToDevice(RECT{left, top, right, bottom}));
    return TRUE;
}

namespace {

// The pixels a fill of many polygons covers (pixel centres inside by the fill rule), as runs
// of rows, within `box`. The painter's own fill sweeps all edges again for each of the narrow
// bands it falls back to when a path has very many edges (a million-point path took seconds);
// here each edge is visited once for each row it crosses, and the crossings of each row sorted.
// A fill that would cross more than four million rows and edges samples every n-th row and draws
// each sampled row n rows high.
constexpr double kMostFillCrossings = 4e6;
std::vector<QRect> FillRuns(const std::vector<QPolygon>& polygons, Qt::FillRule rule, const QRect& box)
{
    std::vector<QRect> runs;
    if (box.isEmpty())
        return runs;
    const int top = box.top(), rows = box.height();
    const auto rowSpan = [&](const QPoint& a, const QPoint& b) {
        // the rows whose centre line the edge crosses (its lower end open), within the box
        const double y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
        const int first = std::max(top, int(std::ceil(y0 - 0.5))), last = std::min(top + rows - 1, int(std::ceil(y1 - 0.5)) - 1);
        return std::pair<int, int>(first, last);
    };
    double crossings = 0;
    for (const QPolygon& poly : polygons)
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const auto [first, last] = rowSpan(poly[i], poly[(i + 1) % poly.size()]);
            crossings += std::max(0, last - first + 1);
        }
    const int step = int(std::clamp(std::ceil(crossings / kMostFillCrossings), 1.0, double(rows)));
    const int sampled = (rows + step - 1) / step;
    if (step > 1)
        DrawingApproximated();
    std::vector<std::uint32_t> start(size_t(sampled) + 1, 0);
    const auto sampleRows = [&](int first, int last, const auto& each) {
        // the sampled rows are top, top + step, ...
        for (int r = (first - top + step - 1) / step; r * step + top <= last; ++r)
            each(r);
    };
    for (const QPolygon& poly : polygons)
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const auto [first, last] = rowSpan(poly[i], poly[(i + 1) % poly.size()]);
            sampleRows(first, last, [&](int r) { ++start[size_t(r) + 1]; });
        }
    for (int r = 0; r < sampled; ++r)
        start[size_t(r) + 1] += start[size_t(r)];
    struct Crossing {
        float x;
        int direction;
    };
    // (a play's budget spent, nothing is drawn; the crossings are not zeroed first: each is written)
    if (DrawingWorkSpent())
        return runs;
    std::unique_ptr<Crossing[]> at(new Crossing[start.back()]);
    std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
    size_t edges = 0;
    for (const QPolygon& poly : polygons)
        for (qsizetype i = 0; i < poly.size(); ++i) {
            // (a play's budget spent, no row is drawn: the crossings of each row are not all in)
            if (++edges % 4096 == 0 && DrawingWorkSpent())
                return runs;
            const QPoint a = poly[i], b = poly[(i + 1) % poly.size()];
            if (a.y() == b.y())
                continue;
            const auto [first, last] = rowSpan(a, b);
            const double slope = double(b.x() - a.x()) / double(b.y() - a.y());
            const int direction = b.y() > a.y() ? 1 : -1;
            sampleRows(first, last, [&](int r) {
                const double y = r * step + top + 0.5;
                at[filled[size_t(r)]++] = Crossing{float(a.x() + (y - a.y()) * slope), direction};
            });
        }
    for (int r = 0; r < sampled; ++r) {
        // (the rows after a play's budget is spent are left out)
        if (r % 8 == 0 && DrawingWorkSpent())
            break;
        Crossing* const begin = at.get() + start[size_t(r)];
        Crossing* const end = at.get() + start[size_t(r) + 1];
        std::sort(begin, end, [](const Crossing& u, const Crossing& v) { return u.x < v.x; });
        int winding = 0;
        const int y = top + r * step, height = std::min(step, top + rows - y);
        for (auto c = begin; c != end; ++c) {
            const bool wasIn = rule == Qt::WindingFill ? winding != 0 : (winding & 1) != 0;
            winding += c->direction;
            const bool isIn = rule == Qt::WindingFill ? winding != 0 : (winding & 1) != 0;
            if (!wasIn && isIn && c + 1 != end) {
                // from this crossing to the next where the fill ends
                auto e = c + 1;
                int w = winding;
                for (; e != end; ++e) {
                    w += e->direction;
                    if (rule == Qt::WindingFill ? w == 0 : (w & 1) == 0)
                        break;
                }
                if (e == end)
                    break;
                const int from = std::max(box.left(), int(std::ceil(double(c->x) - 0.5)));
                const int to = std::min(box.right(), int(std::ceil(double(e->x) - 0.5)) - 1);
                if (from <= to)
                    runs.emplace_back(from, y, to - from + 1, height);
                winding = w;
                c = e;
            }
        }
    }
    return runs;
}

// Polygons of more points than this, or whose edges cross more rows than kManyFillCrossings, are
// filled by their runs (FillRuns): the painter's fill of a polygon of 100,000 points whose edges
// cross the whole height took twenty seconds in one call, and cannot be cut.
constexpr qsizetype kManyFillPoints = 20000;
constexpr double kManyFillCrossings = 2e6;

// The rows the edges cross within the box.
double FillCrossings(const std::vector<QPolygon>& polygons, const QRect& box)
{
    double crossings = 0;
    for (const QPolygon& poly : polygons)
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const QPoint a = poly[i], b = poly[(i + 1) % poly.size()];
            const double y0 = std::max<double>(std::min(a.y(), b.y()), box.top());
            const double y1 = std::min<double>(std::max(a.y(), b.y()), box.bottom() + 1);
            crossings += std::max(0.0, y1 - y0);
        }
    return crossings;
}

// The box a fill can reach on the context: its device, within its clips.
QRect FillBox(DeviceContext* dc)
{
    QRect box(QPoint(0, 0), dc->Size());
    QPainter* painter = dc->Painter();
    if (painter && painter->device())
        box = box.intersected(QRect(0, 0, painter->device()->width(), painter->device()->height()));
    if (dc->hasClip)
        box = box.intersected(dc->clip.boundingRect());
    if (dc->hasSystemClip)
        box = box.intersected(dc->systemClip.boundingRect());
    return box;
}

// The painter's fill keeps, for each row, the columns the edges cross in a search tree built in
// the order of the edges; a polygon running from left to right (an area under a dense series)
// makes of it a list walked again for every edge, a quarter of a second for thousands of points.
// So a dense polygon is filled in strips of columns, each under a clip rectangle, where a
// crossing beside the rectangle counts on its side: the tree holds the strip's columns only. And
// of each run of points beside the strip, on one side, only the first and the last are given:
// the edge between them crosses each row as often as the run, in sum, in the same directions,
// beside the strip too. Without antialiasing a pixel is filled by the sum of the crossings left
// of its centre, so those are the same pixels as one fill of the whole polygon.
void FillPolygonInStrips(DeviceContext* dc, const QPolygon& poly, Qt::FillRule rule)
{
    QPainter* p = dc->Painter();
    QRect box = poly.boundingRect();
    if (p->device())
        box = box.intersected(QRect(0, 0, p->device()->width(), p->device()->height()));
    QRegion clip;
    const bool clipped = EffectiveClip(dc, clip);
    // (a clip of many rectangles is the painter's own)
    constexpr int kStripPoints = 2000;
    if (poly.size() > 64) {
        // a fill whose edges cross many rows is filled by its runs, a row at a time
        const std::vector<QPolygon> one{poly};
        const QRect reach = FillBox(dc);
        if (poly.size() > kManyFillPoints || FillCrossings(one, reach) > kManyFillCrossings) {
            const std::vector<QRect> runs = FillRuns(one, rule, reach);
            p->drawRects(runs.data(), int(runs.size()));
            return;
        }
    }
    if ((clipped && clip.rectCount() > 1) || poly.size() < kStripPoints) {
        p->drawPolygon(poly, rule);
        return;
    }
    if (clipped)
        box = box.intersected(clip.boundingRect());
    if (box.isEmpty())
        return;
    // (about as many columns a strip as strips: the trees' walks and the passes over the points balance)
    const int strip = std::max(32, int(std::sqrt(double(poly.size()))));
    QPolygon local;
    for (int left = box.left(); left <= box.right(); left += strip) {
        if (DrawingWorkSpent())
            return;
        const QRect part(left, box.top(), std::min(strip, box.right() + 1 - left), box.height());
        // each point's side: -1 left of the strip, 1 right of it, 0 in it
        const auto side = [&part](const QPoint& q) { return q.x() < part.left() ? -1 : q.x() > part.right() ? 1 : 0; };
        local.clear();
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const int s = side(poly[i]);
            // a point beside the strip between two on the same side is left out
            if (s != 0 && i > 0 && i + 1 < poly.size() && side(poly[i - 1]) == s && side(poly[i + 1]) == s)
                continue;
            local << poly[i];
        }
        p->save();
        p->setClipRect(part, Qt::IntersectClip);
        p->drawPolygon(local, rule);
        p->restore();
    }
}

} // namespace

std::vector<QRect> PolygonFillRuns(const std::vector<QPolygon>& polygons, Qt::FillRule rule, const QRect& box)
{
    return FillRuns(polygons, rule, box);
}

double PolygonFillCrossings(const std::vector<QPolygon>& polygons, const QRect& box)
{
    return FillCrossings(polygons, box);
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
    QUELM_META_CALL(dc, Poly(dc, true, points, count));
    if (!dc || !points || count < 2)
        return FALSE;
    if (dc->Recorder) {
        TGdiRecord rec = dc->MakeRecord("Polygon");
        rec.Points.assign(points, points + count);
        rec.Flags = UINT(dc->polyFillMode);
        dc->Record(rec);
    }
    if (!Begin(dc))
        return TRUE;
    QPolygon poly;
    poly.reserve(count);
    for (int i = 0; i < count; ++i)
        poly << dc->ToDevice(points[i].x, points[i].y);
    QPainter* p = dc->Painter();
    const Qt::FillRule rule = dc->polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    if (!BrushIsNull(dc->brush)) {
        if (dc->brush->brush.lbStyle == BS_HATCHED && dc->bkMode == OPAQUE) {
            p->setPen(Qt::NoPen);
            p->setBrush(EffectiveColor(dc, dc->bkColor));
            p->drawPolygon(poly, rule);
        }
        p->setPen(Qt::NoPen);
        p->setBrush(FillBrush(dc));
        FillPolygonInStrips(dc, poly, rule);
    }
    if (!PenIsNull(dc)) {
        if (PenWidthOf(dc) <= 1) {
            DashPhase phase;
            for (int i = 0; i < poly.size(); ++i) {
                if (i % 256 == 0 && DrawingWorkSpent())
                    break;
                PlotThinLine(dc, poly[i], poly[(i + 1) % poly.size()], false, &phase);
            }
        } else {
            p->setBrush(Qt::NoBrush);
            p->setPen(OutlinePen(dc));
            p->drawPolygon(poly.translated(0, 0));
        }
    }
    return TRUE;
}

BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygons)
{
    QUELM_META_CALL(dc, PolyPoly(dc, true, points, counts, polygons));
    if (!dc || !points || !counts || polygons <= 0)
        return FALSE;
    // One fill for all polygons (holes stay open by the fill mode), then every outline.
    if (!Begin(dc)) {
        for (int i = 0; i < polygons; ++i) {
            Polygon(dc, points, counts[i]);
            points += counts[i];
        }
        return TRUE;
    }
    const Qt::FillRule rule = dc->polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    std::vector<QPolygon> outlines;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        QPolygon poly;
        for (int k = 0; k < std::max(0, counts[i]); ++k)
            poly << dc->ToDevice(p[k].x, p[k].y);
        p += std::max(0, counts[i]);
        if (poly.size() < 2)
            continue;
        outlines.push_back(poly);
    }
    QPainter* painter = dc->Painter();
    if (!BrushIsNull(dc->brush)) {
        qsizetype total = 0;
        for (const QPolygon& poly : outlines)
            total += poly.size();
        std::vector<QRect> runs;
        const QRect box = FillBox(dc);
        const bool byRuns = total > kManyFillPoints || FillCrossings(outlines, box) > kManyFillCrossings;
        // (the painter's path only for a fill it draws: one of millions of points took hundreds of
        // megabytes, and was not drawn by runs)
        QPainterPath path;
        path.setFillRule(rule);
        if (byRuns) {
            runs = FillRuns(outlines, rule, box);
        } else {
            for (const QPolygon& poly : outlines) {
                path.addPolygon(poly);
                path.closeSubpath();
            }
        }
        const auto fill = [&] {
            if (byRuns)
                painter->drawRects(runs.data(), int(runs.size()));
            else
                painter->drawPath(path);
        };
        if (dc->brush->brush.lbStyle == BS_HATCHED && dc->bkMode == OPAQUE) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(EffectiveColor(dc, dc->bkColor));
            fill();
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(FillBrush(dc));
        fill();
    }
    if (!PenIsNull(dc)) {
        size_t edges = 0;
        for (const QPolygon& poly : outlines) {
            if (DrawingWorkSpent())
                break;
            if (PenWidthOf(dc) <= 1) {
                DashPhase phase;
                for (int i = 0; i < poly.size(); ++i) {
                    if (++edges % 256 == 0 && DrawingWorkSpent())
                        break;
                    PlotThinLine(dc, poly[i], poly[(i + 1) % poly.size()], false, &phase);
                }
            } else {
                painter->setBrush(Qt::NoBrush);
                painter->setPen(OutlinePen(dc));
                painter->drawPolygon(poly);
            }
        }
    }
    return TRUE;
}

namespace {
double AngleOf(const QRectF& box, int x, int y)
{
    const QPointF c = box.center();
    return std::atan2(-(y - c.y()), x - c.x()) * 180.0 / M_PI;
}
enum ArcKind { kArc, kPie, kChord };
BOOL ArcShape(HDC dc, const char* op, ArcKind kind, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    if (!dc)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord(op);
    rec.Rect = RECT{left, top, right, bottom};
    rec.Points = {POINT{x1, y1}, POINT{x2, y2}};
    dc->Record(rec);
    if (!Begin(dc))
        return TRUE;
    const QRectF box(dc->ToDevice(RECT{left, top, right, bottom}));
    const QPoint a = dc->ToDevice(x1, y1), b = dc->ToDevice(x2, y2);
    double start = AngleOf(box, a.x(), a.y());
    double end = AngleOf(box, b.x(), b.y());
    double span = end - start;
    if (span <= 0)
        span += 360;
    QPainter* p = dc->Painter();
    p->setPen(OutlinePen(dc));
    const QRectF inner = box.adjusted(0, 0, -1, -1);
    if (kind == kPie) {
        p->setBrush(FillBrush(dc));
        p->drawPie(inner, int(start * 16), int(span * 16));
    } else if (kind == kChord) {
        p->setBrush(FillBrush(dc));
        p->drawChord(inner, int(start * 16), int(span * 16));
    } else {
        p->setBrush(Qt::NoBrush);
        p->drawArc(inner, int(start * 16), int(span * 16));
    }
    return TRUE;
}
} // namespace

BOOL Pie(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2)
{
    QUELM_META_CALL(dc, Shape(dc, TMetaShape::Pie, RECT{l, t, r, b}, POINT{x1, y1}, POINT{x2, y2}));
    return ArcShape(dc, "Pie", kPie, l, t, r, b, x1, y1, x2, y2);
}

BOOL Arc(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2)
{
    QUELM_META_CALL(dc, Shape(dc, TMetaShape::Arc, RECT{l, t, r, b}, POINT{x1, y1}, POINT{x2, y2}));
    return ArcShape(dc, "Arc", kArc, l, t, r, b, x1, y1, x2, y2);
}

BOOL Chord(HDC dc, int l, int t, int r, int b, int x1, int y1, int x2, int y2)
{
    QUELM_META_CALL(dc, Shape(dc, TMetaShape::Chord, RECT{l, t, r, b}, POINT{x1, y1}, POINT{x2, y2}));
    return ArcShape(dc, "Chord", kChord, l, t, r, b, x1, y1, x2, y2);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    QUELM_META_CALL(dc, FillRect(dc, rect ? *rect : RECT{}, brush));
    if (!dc || !rect || !brush)
        return 0;
    TGdiRecord rec = dc->MakeRecord("FillRect");
    rec.Rect = *rect;
    rec.BrushColor = BrushColorOf(dc, brush);
    rec.BrushStyle = brush->brush.lbStyle;
    dc->Record(rec);
    if (Begin(dc))
        FillWithBrush(dc, dc->ToDevice(*rect), brush);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (!dc || !rect || !brush)
        return 0;
    TGdiRecord rec = dc->MakeRecord("FrameRect");
    rec.Rect = *rect;
    rec.BrushColor = BrushColorOf(dc, brush);
    rec.BrushStyle = brush->brush.lbStyle;
    dc->Record(rec);
    if (!Begin(dc))
        return 1;
    const QRect r = dc->ToDevice(*rect);
    if (r.isEmpty())
        return 1;
    FillWithBrush(dc, QRect(r.left(), r.top(), r.width(), 1), brush);
    FillWithBrush(dc, QRect(r.left(), r.bottom(), r.width(), 1), brush);
    FillWithBrush(dc, QRect(r.left(), r.top(), 1, r.height()), brush);
    FillWithBrush(dc, QRect(r.right(), r.top(), 1, r.height()), brush);
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect)
{
    if (!dc || !rect)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("InvertRect");
    rec.Rect = *rect;
    dc->Record(rec);
    if (!Begin(dc))
        return TRUE;
    QPainter* p = dc->Painter();
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->fillRect(dc->ToDevice(*rect), Qt::black);
    return TRUE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush)
{
    QUELM_META_CALL(dc, Region(dc, TMetaRegionOp::Fill, region, brush, 0, 0));
    if (!dc || !region || !brush)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("FillRgn");
    rec.Rect = QRectToRect(region->region.boundingRect());
    rec.BrushColor = BrushColorOf(dc, brush);
    dc->Record(rec);
    if (!Begin(dc))
        return TRUE;
    // (a region of a file's may hold hundreds of thousands of rectangles: the budget of a play is
    // read between them)
    const QPoint o = dc->ToDevice(0, 0);
    int filled = 0;
    for (const QRect& r : region->region.translated(o)) {
        if (++filled % 256 == 0 && DrawingWorkSpent())
            break;
        FillWithBrush(dc, r, brush);
    }
    return TRUE;
}

BOOL PaintRgn(HDC dc, HRGN region)
{
    QUELM_META_CALL(dc, Region(dc, TMetaRegionOp::Paint, region, nullptr, 0, 0));
    return dc ? FillRgn(dc, region, dc->brush) : FALSE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height)
{
    QUELM_META_CALL(dc, Region(dc, TMetaRegionOp::Frame, region, brush, width, height));
    if (!dc || !region || !brush)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("FrameRgn");
    rec.Rect = QRectToRect(region->region.boundingRect());
    dc->Record(rec);
    if (!Begin(dc))
        return TRUE;
    const QPoint o = dc->ToDevice(0, 0);
    const QRegion r = region->region.translated(o);
    QRegion inner = r;
    inner = inner.intersected(r.translated(width, 0)).intersected(r.translated(-width, 0));
    inner = inner.intersected(r.translated(0, height)).intersected(r.translated(0, -height));
    int filled = 0;
    for (const QRect& part : r.subtracted(inner)) {
        if (++filled % 256 == 0 && DrawingWorkSpent())
            break;
        FillWithBrush(dc, part, brush);
    }
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
    if (!dc || !rect)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("DrawFocusRect");
    rec.Rect = *rect;
    dc->Record(rec);
    if (!Begin(dc))
        return TRUE;
    QPainter* p = dc->Painter();
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    const QRect r = dc->ToDevice(*rect);
    if (r.isEmpty())
        return TRUE;
    // every other pixel of the frame, starting at the top-left corner, on a checkerboard so
    // that the corners are visited once
    for (int x = r.left(); x <= r.right(); ++x) {
        if (((x + r.top()) & 1) == 0)
            p->fillRect(QRect(x, r.top(), 1, 1), Qt::black);
        if (r.bottom() != r.top() && ((x + r.bottom()) & 1) == 0)
            p->fillRect(QRect(x, r.bottom(), 1, 1), Qt::black);
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        if (((r.left() + y) & 1) == 0)
            p->fillRect(QRect(r.left(), y, 1, 1), Qt::black);
        if (r.right() != r.left() && ((r.right() + y) & 1) == 0)
            p->fillRect(QRect(r.right(), y, 1, 1), Qt::black);
    }
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    QUELM_META_CALL(dc, SetPixel(dc, x, y, color));
    if (!dc)
        return CLR_INVALID;
    TGdiRecord rec = dc->MakeRecord("SetPixel");
    rec.Rect = RECT{x, y, x + 1, y + 1};
    rec.PenColor = color;
    dc->Record(rec);
    if (Begin(dc))
        dc->Painter()->fillRect(QRect(dc->ToDevice(x, y), QSize(1, 1)), EffectiveColor(dc, color));
    return color & 0xFFFFFF;
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF color)
{
    return SetPixel(dc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    if (!dc)
        return CLR_INVALID;
    QImage* image = dc->Image();
    const QPoint p = dc->ToDevice(x, y);
    if (!image || !image->rect().contains(p))
        return CLR_INVALID;
    return QColorToColorRef(image->pixelColor(p));
}
