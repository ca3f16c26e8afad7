// What the units of the drawing layer (WinGdi.cpp, WinGdiLines.cpp, WinGdiBlend.cpp, WinGdiText.cpp)
// share beyond the calls of WinGdi.h: a metafile context's sink set aside while a call draws, the
// painter set up for one drawing, colours as a context draws them, and the selected pen and brush.
#pragma once

#include "platform/win/WinGdi.h"
#include "platform/win/WinMetaSink.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cstdint>

// A metafile context hands each drawing call to its sink first; while the call itself runs the
// sink is set aside, so the drawing it does through other calls is not recorded twice.
struct MetaSinkPause {
    HDC dc;
    IGdiMetaSink* sink;
    explicit MetaSinkPause(HDC d) : dc(d), sink(d ? d->MetaSink : nullptr)
    {
        if (sink)
            dc->MetaSink = nullptr;
    }
    ~MetaSinkPause()
    {
        if (sink)
            dc->MetaSink = sink;
    }
    MetaSinkPause(const MetaSinkPause&) = delete;
    MetaSinkPause& operator=(const MetaSinkPause&) = delete;
};
#define QUELM_META_CALL(dc, call)                                                                        \
    if ((dc) && (dc)->MetaSink)                                                                        \
        (dc)->MetaSink->call;                                                                          \
    const MetaSinkPause metaPause_(dc)

namespace gdi_shared {

// Whether a face's shaping rules, read from its substitution, positioning and definition tables as
// texts placed glyph by glyph read them, may act on a glyph or the one after it.
bool FaceRulesMayAct(const QByteArray& gsub, const QByteArray& gpos, const QByteArray& gdef, quint32 glyph,
                     quint32 next);

// Raster operation → Qt composition mode; R2_NOP draws nothing, R2_BLACK/R2_WHITE are copies
// of a fixed colour (see EffectiveColor).
QPainter::CompositionMode ModeOf(int rop2);
// A colour as the context draws it: its raster operation's fixed colour, or a palette entry.
QColor EffectiveColor(const DeviceContext* dc, COLORREF c);
// Sets up the painter for one operation: composition mode and the clip in force; false when
// nothing is to be drawn.
bool Begin(DeviceContext* dc);

// The clip the last Begin gave a painter: a paint draws hundreds of times in one clip, and
// setting it again each time cost a tenth of the paint. Whatever changes that painter's clip other
// than Begin, or ends the painter or the context that drew with it, forgets it.
struct AppliedClip {
    const QPainter* painter = nullptr;
    bool clipped = false;
    QRegion region;
};
extern thread_local AppliedClip appliedClip;
void ForgetAppliedClip();

// The selected pen and brush as a drawing uses them.
inline COLORREF PenColorOf(const DeviceContext* dc)
{
    if (!dc->pen)
        return 0;
    return dc->pen == GetStockObject(DC_PEN) ? dc->dcPenColor : dc->pen->pen.lopnColor;
}

inline COLORREF BrushColorOf(const DeviceContext* dc, HBRUSH b)
{
    if (!b)
        return 0;
    return b == GetStockObject(DC_BRUSH) ? dc->dcBrushColor : b->brush.lbColor;
}

inline bool PenIsNull(const DeviceContext* dc)
{
    return !dc->pen || (dc->pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL;
}

inline bool BrushIsNull(HBRUSH b)
{
    return !b || b->brush.lbStyle == BS_NULL;
}

inline int PenWidthOf(const DeviceContext* dc)
{
    return dc->pen ? std::max(1, dc->ScaleX(int(dc->pen->pen.lopnWidth.x))) : 1;
}

inline Qt::BrushStyle HatchStyle(intptr_t hatch)
{
    switch (hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::BDiagPattern; // GDI's forward diagonal runs from upper left
    case HS_BDIAGONAL: return Qt::FDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    case HS_DIAGCROSS: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// The clip a drawing on the context is under (its own and the system's): false for none.
bool EffectiveClip(const DeviceContext* dc, QRegion& clip);
// The pixels a pattern brush draws with on `dc`.
const QImage& PatternOf(const DeviceContext* dc, HBRUSH b);
// Fills a device rectangle with a brush as the context draws it (hatches, patterns, colours).
void FillWithBrush(DeviceContext* dc, const QRect& r, HBRUSH b);
// The pixels of `shown` (inside `target`) of `source` (32 bits a pixel) stretched over `target`,
// each the source pixel it falls on; `mirrorX`/`mirrorY` read the source turned over that axis.
QImage NearestSamples(const QImage& source, const QRect& target, const QRect& shown, bool mirrorX = false,
                      bool mirrorY = false);
// How QImage::scaled with Qt::FastTransformation samples a 32-bit image of `source`'s size to
// `size`: the target's pixel centres stepped in 16.16 fixed point from the first one's place in
// the source; the first `columns` of the first `rows` rows are sampled (the source column of
// target column x is (firstX + x * stepX) >> 16, and so for rows), a last row or column whose
// step lands past the source is left as zeros. False where the toolkit samples another way (or
// the sizes are equal or empty).
struct TSamplingSteps {
    std::uint32_t firstX = 0, stepX = 0, firstY = 0, stepY = 0;
    int columns = 0, rows = 0;
};
bool SamplingSteps(QSize source, QSize size, TSamplingSteps& steps);
// `source` scaled to `size` by sampling, pixel for pixel as QImage::scaled with
// Qt::FastTransformation scales it (to a size of up to 512 pixels each way a 32-bit source is
// sampled here directly, without a painter).
QImage ScaledBySampling(const QImage& source, QSize size);
// Whether a bitmap holds alpha bytes of its own (a 32-bit DIB section).
bool HasAlphaBytes(HBITMAP bitmap);
// A 32-bit DIB section's pixels with its alpha bytes, premultiplied; opaque, the alpha bytes
// left unread, where `alphaBytes` is false.
QImage PremultipliedBits(HBITMAP bitmap, const QRect& area, bool alphaBytes = true);

} // namespace gdi_shared

// The units that share these name them as their own helpers: in the unnamed namespace, so that
// in a batch of units they stand beside other units' helpers of the same names instead of being
// hidden by them.
namespace {
using gdi_shared::AppliedClip;
using gdi_shared::appliedClip;
using gdi_shared::Begin;
using gdi_shared::BrushColorOf;
using gdi_shared::BrushIsNull;
using gdi_shared::EffectiveClip;
using gdi_shared::EffectiveColor;
using gdi_shared::FillWithBrush;
using gdi_shared::HasAlphaBytes;
using gdi_shared::ForgetAppliedClip;
using gdi_shared::HatchStyle;
using gdi_shared::ModeOf;
using gdi_shared::NearestSamples;
using gdi_shared::SamplingSteps;
using gdi_shared::ScaledBySampling;
using gdi_shared::TSamplingSteps;
using gdi_shared::PatternOf;
using gdi_shared::PenColorOf;
using gdi_shared::PenIsNull;
using gdi_shared::PenWidthOf;
using gdi_shared::PremultipliedBits;
} // namespace
