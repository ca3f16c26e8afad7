// What the units of the drawing layer (WinGdi.cpp, WinGdiText.cpp) share beyond the calls of
// WinGdi.h: a metafile context's sink set aside while a call draws, the painter set up for one
// drawing, and colours as a context draws them.
#pragma once

#include "platform/win/WinGdi.h"
#include "platform/win/WinMetaSink.h"

#include <QColor>
#include <QPainter>
#include <QRegion>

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

} // namespace gdi_shared

// The units that share these name them as their own helpers: in the unnamed namespace, so that
// in a batch of units they stand beside other units' helpers of the same names instead of being
// hidden by them.
namespace {
using gdi_shared::AppliedClip;
using gdi_shared::appliedClip;
using gdi_shared::Begin;
using gdi_shared::EffectiveColor;
using gdi_shared::ForgetAppliedClip;
using gdi_shared::ModeOf;
} // namespace
