/*
 * Draws through GDI-style device contexts whose bitmaps and icons keep their pixels in a QImage.
 * Font, pen and brush hold plain settings and turn them into handles only when asked; a canvas
 * asks before it draws, selects the handles into its device context and later puts the original
 * objects back. A handle that is still selected cannot be deleted, so replaced ones wait in a
 * retired list until a later sweep. A bitmap shares its pixels with the context of its own canvas,
 * so pending drawing is flushed before the pixels are read, and the bitmap is deselected before it
 * is replaced.
 */
#include "platform/framework/Graphics.h"
#include "platform/win/WinImageBudget.h"
#include "platform/rtl/FileUtils.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

TColor ColorToRGB(TColor color)
{
    // A negative value is a system colour with its index in the low byte. clNone and clDefault are
    // positive, so they pass through unchanged.
    if (color < 0)
        return TColor(GetSysColor(color & 0xFF));
    return color;
}

COLORREF ColorToColorRef(TColor color)
{
    // clNone and clDefault reach a device as their low three bytes (white and black)
    return COLORREF(ColorToRGB(color)) & 0xFFFFFF;
}

namespace {

// Gives up a handle that its owner no longer wants. DeleteObject refuses one that a device context
// still has selected, and such a handle moves to the retired list instead of leaking. The owner's
// handle is null afterwards in both cases.
template <class H>
void Retire(H& handle, std::vector<H>& retired)
{
    if (handle && !DeleteObject(handle))
        retired.push_back(handle); // still selected somewhere: freed once it is not
    handle = nullptr;
}

// Tries again to delete the retired handles and keeps those that are still selected. With force
// the select count is cleared first, so that deletion goes through: a destructor needs this, as
// nobody will sweep its list later.
template <class H>
void Sweep(std::vector<H>& retired, bool force = false)
{
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [force](H h) {
                                     if (force)
                                         h->selectCount = 0;
                                     return DeleteObject(h) != FALSE;
                                 }),
                  retired.end());
}

bool SameLogFont(const LOGFONT& a, const LOGFONT& b)
{
    // Compares every byte, those behind the end of the face name included. A difference there
    // costs no more than a new handle.
    return std::memcmp(&a, &b, sizeof(LOGFONT)) == 0;
}

// A pen or brush keeps the handles it made for its last kKept looks: a canvas that changes colour
// for every line or band it draws (a gradient, a grid's lines) comes back to the same few, and
// making and freeing a handle each time cost more than the drawing.
constexpr size_t kKept = 64;

// Returns the kept handle for a look, or makes one and keeps it. The list owns what it returns, so
// callers must not delete it.
template <class L, class H, class Same, class Make>
H KeptHandle(std::vector<std::pair<L, H>>& kept, std::vector<H>& retired, const L& wanted, const Same& same,
             const Make& make)
{
    // Searches from the newest entry back, since a look used a moment ago is the likeliest to be
    // wanted again.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (same(it->first, wanted))
            return it->second;
    // At 64 entries the one made first goes, even if it was used recently, as a hit does not move
    // an entry. It may still be selected, hence Retire rather than a plain delete.
    if (kept.size() >= kKept) {
        Retire(kept.front().second, retired);
        kept.erase(kept.begin());
    }
    kept.emplace_back(wanted, make());
    return kept.back().second;
}

template <class L, class H>
void RetireKept(std::vector<std::pair<L, H>>& kept, std::vector<H>& retired)
{
    for (auto& k : kept)
        Retire(k.second, retired);
    kept.clear();
}

} // namespace

// ---------------------------------------------------------------- TFont

TFont::TFont() = default;

TFont::~TFont()
{
    Retire(handle_, retired_);
    Sweep(retired_, true);
}

// Copies the settings but no handle: this font makes its own at the next Handle call. OnChange
// runs once, after all fields are set, so a listener does not see a half-copied font.
void TFont::Assign(TPersistent* source)
{
    if (auto* f = dynamic_cast<TFont*>(source)) {
        Name = f->Name;
        Color = f->Color;
        Style = f->Style;
        Height = f->Height;
        Charset = f->Charset;
        Pitch = f->Pitch;
        Orientation = f->Orientation;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

int TFont::Size() const
{
    // Height in pixels at 96 per inch is negative for a character height, and MulDiv rounds to
    // nearest: -13 gives -9.75, rounded to -10, so the size is 10.
    return -MulDiv(Height, 72, 96);
}

void TFont::SetSize(int points)
{
    // The reverse of Size: 10 points give 13.33, rounded to 13, stored as -13. Rounding means that
    // not every height has a size that leads back to it.
    Height = -MulDiv(points, 96, 72);
}

void TFont::Changed()
{
    if (OnChange)
        OnChange(this);
}

LOGFONT TFont::Describe() const
{
    LOGFONT lf;
    lf.lfHeight = Height;
    lf.lfEscapement = Orientation;
    lf.lfOrientation = Orientation;
    lf.lfWeight = Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = Style.Contains(fsItalic);
    lf.lfUnderline = Style.Contains(fsUnderline);
    lf.lfStrikeOut = Style.Contains(fsStrikeOut);
    lf.lfCharSet = Charset;
    lf.lfPitchAndFamily = Pitch == fpFixed ? FIXED_PITCH : Pitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    // At most LF_FACESIZE - 1 bytes of the name are copied; the rest of a longer name does not
    // affect the font.
    std::strncpy(lf.lfFaceName, Name.c_str(), LF_FACESIZE - 1);
    return lf;
}

// A cheap test that spares Handle from building a LOGFONT on each drawing call. Colour is left out
// because it belongs to the device context, where RequiredState sets it, and not to the font
// handle.
bool TFont::MadeAsNow() const
{
    return handle_ && Height == made_.lfHeight && Orientation == made_.lfEscapement && Style == madeStyle_ &&
           Charset == made_.lfCharSet && Pitch == madePitch_ && Name == madeName_;
}

HFONT TFont::Handle()
{
    if (!retired_.empty())
        Sweep(retired_);
    if (MadeAsNow())
        return handle_;
    // The settings differ from those last seen, or there is no handle yet. They are recorded
    // before the comparison below, so that the quick test succeeds next time even when the old
    // handle is kept, as when two names differ only beyond the part that LOGFONT holds.
    const LOGFONT wanted = Describe();
    madeName_ = Name;
    madeStyle_ = Style;
    madePitch_ = Pitch;
    if (handle_ && SameLogFont(wanted, made_))
        return handle_;
    // The old font may still be selected into a canvas, which lets go of it only when it selects
    // the new one.
    Retire(handle_, retired_);
    handle_ = CreateFontIndirect(&wanted);
    made_ = wanted;
    return handle_;
}

// ---------------------------------------------------------------- TPen

TPen::~TPen()
{
    // The kept list owns each handle this pen made, and handle_ merely points at one of them, so
    // it is not retired separately.
    RetireKept(kept_, retired_);
    Sweep(retired_, true);
}

void TPen::Assign(TPersistent* source)
{
    if (auto* p = dynamic_cast<TPen*>(source)) {
        Color = p->Color;
        Width = p->Width;
        Style = p->Style;
        Mode = p->Mode;
        return;
    }
    TPersistent::Assign(source);
}

HPEN TPen::Handle()
{
    if (!retired_.empty())
        Sweep(retired_);
    static const UINT styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    LOGPEN wanted;
    // The table follows the order of the pen styles. Clamping keeps an out-of-range Style inside
    // it: 9 is drawn as the last entry, PS_INSIDEFRAME.
    wanted.lopnStyle = styles[std::clamp(int(Style), 0, 6)];
    wanted.lopnWidth = POINT{std::max(0, Width), 0};
    wanted.lopnColor = ColorToColorRef(Color);
    const auto same = [](const LOGPEN& a, const LOGPEN& b) {
        return a.lopnStyle == b.lopnStyle && a.lopnWidth.x == b.lopnWidth.x && a.lopnColor == b.lopnColor;
    };
    // Answers without a search while the look is unchanged, the usual case for a run of drawing
    // calls.
    if (handle_ && same(wanted, made_))
        return handle_;
    handle_ = KeptHandle(kept_, retired_, wanted, same, [&] { return CreatePenIndirect(&wanted); });
    made_ = wanted;
    return handle_;
}

// ---------------------------------------------------------------- TBrush

TBrush::~TBrush()
{
    // A pattern handle belongs to the brush itself, any other to the kept list. Retiring handle_
    // without this test would delete a kept handle twice.
    if (madeBitmap_)
        Retire(handle_, retired_);
    RetireKept(kept_, retired_);
    Sweep(retired_, true);
}

void TBrush::Assign(TPersistent* source)
{
    if (auto* b = dynamic_cast<TBrush*>(source)) {
        Color = b->Color;
        Style = b->Style;
        Bitmap = b->Bitmap;
        return;
    }
    TPersistent::Assign(source);
}

HBRUSH TBrush::Handle()
{
    if (!retired_.empty())
        Sweep(retired_);
    LOGBRUSH wanted;
    wanted.lbColor = ColorToColorRef(Color);
    switch (Style) {
    case bsClear: wanted.lbStyle = BS_NULL; break;
    case bsSolid: wanted.lbStyle = BS_SOLID; break;
    default:
        wanted.lbStyle = BS_HATCHED;
        // Hatch numbers count from the first hatched style, so bsHorizontal gives 0 and the style
        // after it gives 1.
        wanted.lbHatch = int(Style) - int(bsHorizontal);
        break;
    }
    // A bitmap takes precedence over Style, whatever that is.
    if (Bitmap)
        wanted.lbStyle = BS_PATTERN;
    const auto same = [](const LOGBRUSH& a, const LOGBRUSH& b) {
        return a.lbStyle == b.lbStyle && a.lbColor == b.lbColor && a.lbHatch == b.lbHatch;
    };
    if (handle_ && !Bitmap && !madeBitmap_ && same(wanted, made_))
        return handle_;
    // The test looks at what the old handle was made from, not at the current Bitmap, since only
    // an old pattern is owned here. A canvas often still has it selected: FillRect calls Handle
    // again right after RequiredState selected the previous one, so the old pattern waits in the
    // retired list.
    if (madeBitmap_)
        Retire(handle_, retired_); // a pattern's handle is made afresh each time, as its bitmap may have changed
    handle_ = nullptr;
    if (Bitmap)
        handle_ = CreatePatternBrush(Bitmap->Handle());
    else
        handle_ = KeptHandle(kept_, retired_, wanted, same, [&] { return CreateBrushIndirect(&wanted); });
    made_ = wanted;
    madeBitmap_ = Bitmap;
    return handle_;
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas() = default;

TCanvas::~TCanvas()
{
    SetHandle(nullptr);
}

// Moves the canvas to another device context, or to none. The original objects go back into the
// old context first, while it is still known. The canvas does not delete either context.
void TCanvas::SetHandle(HDC dc)
{
    if (dc == dc_)
        return;
    Refresh();
    dc_ = dc;
}

// Puts back the objects the context had before this canvas drew, which frees the canvas's own pen,
// brush and font for deletion. The next RequiredState selects them again.
void TCanvas::Refresh()
{
    if (!dc_)
        return;
    if (oldPen_)
        SelectObject(dc_, oldPen_);
    if (oldBrush_)
        SelectObject(dc_, oldBrush_);
    if (oldFont_)
        SelectObject(dc_, oldFont_);
    oldPen_ = oldBrush_ = oldFont_ = nullptr;
}

// Brings the device context in line with Pen, Brush and Font. Drawing methods call it each time
// because those objects can be changed at any moment without telling the canvas. It gets a context
// from AcquireHandle if there is none; when that yields nothing, the caller's drawing is skipped.
void TCanvas::RequiredState()
{
    if (!dc_ && AcquireHandle)
        dc_ = AcquireHandle();
    if (!dc_)
        return;
    HGDIOBJ p = SelectObject(dc_, Pen->Handle());
    HGDIOBJ b = SelectObject(dc_, Brush->Handle());
    HGDIOBJ f = SelectObject(dc_, Font->Handle());
    // Only the first selection returns an object that was there before the canvas. Later ones
    // return the canvas's own earlier handles, which must not be recorded as the originals.
    if (!oldPen_)
        oldPen_ = p;
    if (!oldBrush_)
        oldBrush_ = b;
    if (!oldFont_)
        oldFont_ = f;
    ::SetTextColor(dc_, ColorToColorRef(Font->Color));
    ::SetBkColor(dc_, ColorToColorRef(Brush->Color));
    ::SetBkMode(dc_, Brush->Style == bsClear ? TRANSPARENT : OPAQUE);
    // Listed in the order of the pen modes, which index it.
    static const int rops[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN, R2_MERGEPENNOT,
                               R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                               R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN, R2_NOTXORPEN};
    ::SetROP2(dc_, rops[std::clamp(int(Pen->Mode), 0, 15)]);
}

TPoint TCanvas::PenPos() const
{
    // The position lives in the device context, so it is lost when the canvas moves to another
    // one.
    return dc_ ? TPoint(dc_->current) : TPoint();
}

void TCanvas::MoveTo(int x, int y)
{
    RequiredState();
    if (dc_)
        ::MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y)
{
    RequiredState();
    if (dc_)
        ::LineTo(dc_, x, y);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    RequiredState();
    if (dc_)
        ::Rectangle(dc_, left, top, right, bottom);
}

void TCanvas::FillRect(const TRect& r)
{
    RequiredState();
    if (!dc_)
        return;
    const RECT rr = r;
    ::FillRect(dc_, &rr, Brush->Handle());
}

void TCanvas::FrameRect(const TRect& r)
{
    RequiredState();
    if (!dc_)
        return;
    const RECT rr = r;
    ::FrameRect(dc_, &rr, Brush->Handle());
}

void TCanvas::Ellipse(int left, int top, int right, int bottom)
{
    RequiredState();
    if (dc_)
        ::Ellipse(dc_, left, top, right, bottom);
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int width, int height)
{
    RequiredState();
    if (dc_)
        ::RoundRect(dc_, left, top, right, bottom, width, height);
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
    RequiredState();
    if (!dc_ || points.empty())
        return;
    std::vector<POINT> p(points.begin(), points.end());
    ::Polygon(dc_, p.data(), int(p.size()));
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
    RequiredState();
    if (!dc_ || points.empty())
        return;
    std::vector<POINT> p(points.begin(), points.end());
    ::Polyline(dc_, p.data(), int(p.size()));
}

void TCanvas::DrawFocusRect(const TRect& r)
{
    RequiredState();
    if (!dc_)
        return;
    const RECT rr = r;
    ::DrawFocusRect(dc_, &rr);
}

void TCanvas::TextOut(int x, int y, const String& text)
{
    RequiredState();
    if (dc_)
        ::TextOut(dc_, x, y, text.c_str(), int(text.size()));
}

// Draws text clipped to the rectangle. The whole rectangle is filled with the brush colour first,
// unless the brush is clear, in which case the background stays.
void TCanvas::TextRect(const TRect& r, int x, int y, const String& text)
{
    RequiredState();
    if (!dc_)
        return;
    const RECT rr = r;
    ::ExtTextOut(dc_, x, y, ETO_CLIPPED | (Brush->Style != bsClear ? ETO_OPAQUE : 0), &rr, text.c_str(),
                 UINT(text.size()), nullptr);
}

// Measures with the current font, which RequiredState selects. Without a device context the result
// is 0 by 0.
TSize TCanvas::TextExtent(const String& text)
{
    RequiredState();
    SIZE s{};
    if (dc_)
        ::GetTextExtentPoint32(dc_, text.c_str(), int(text.size()), &s);
    return TSize{s.cx, s.cy};
}

int TCanvas::TextWidth(const String& text)
{
    return TextExtent(text).cx;
}

int TCanvas::TextHeight(const String& text)
{
    return TextExtent(text).cy;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (graphic && !graphic->Empty())
        graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic)
{
    if (graphic && !graphic->Empty())
        graphic->Draw(this, r);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    RequiredState();
    if (!dc_ || !source || !source->Handle())
        return;
    ::StretchBlt(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), source->Handle(), sourceRect.Left,
                 sourceRect.Top, sourceRect.Width(), sourceRect.Height(), CopyMode);
}

// Draws part of a bitmap with one colour replaced by the brush colour. The replacement is done on
// a copy, so the bitmap itself keeps its pixels.
void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color)
{
    RequiredState();
    if (!dc_ || !bitmap)
        return;
    QImage part = bitmap->Image().copy(source.Left, source.Top, source.Width(), source.Height())
                      .convertToFormat(QImage::Format_RGB32);
    // COLORREF stores red in the low byte and QRgb stores blue there, hence the way through
    // QColor. The top byte of QRgb is alpha and is masked off on both sides: red, 0x0000FF as a
    // COLORREF, becomes 0xFF0000 here. Only exact matches are replaced.
    const QRgb key = ColorRefToQColor(ColorToColorRef(color)).rgb() & 0xFFFFFF;
    const QRgb fill = ColorRefToQColor(ColorToColorRef(Brush->Color)).rgb();
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = fill;
    }
    TBitmap temp;
    temp.SetImage(part);
    ::StretchBlt(dc_, dest.Left, dest.Top, dest.Width(), dest.Height(), temp.Canvas()->Handle(), 0, 0, part.width(),
                 part.height(), SRCCOPY);
}

TColor TCanvas::Pixels(int x, int y)
{
    // Reading does not acquire a context, unlike drawing. No context gives clNone, while a point
    // that GetPixel cannot read gives -1.
    if (!dc_)
        return clNone;
    const COLORREF c = ::GetPixel(dc_, x, y);
    return c == CLR_INVALID ? TColor(-1) : TColor(c);
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    RequiredState();
    if (dc_)
        ::SetPixel(dc_, x, y, ColorToColorRef(color));
}

TRect TCanvas::ClipRect() const
{
    RECT r{};
    if (dc_)
        ::GetClipBox(dc_, &r);
    return TRect(r);
}

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() = default;

// The order matters: the canvas restores the context's objects while the context still exists,
// Deselect swaps the bitmap for the placeholder, and deleting the context releases the
// placeholder. Only then are both bitmaps free to be deleted.
TBitmap::~TBitmap()
{
    canvas_.reset();
    if (dc_) {
        Deselect();
        DeleteDC(dc_);
    }
    if (placeholder_)
        DeleteObject(placeholder_);
    if (bitmap_)
        DeleteObject(bitmap_);
}

// Makes the context let go of the bitmap so that it can be deleted. A context always has some
// bitmap selected, so a 1 by 1 placeholder takes its place; it is made once and reused.
void TBitmap::Deselect()
{
    if (!dc_)
        return;
    if (canvas_)
        canvas_->Refresh();
    if (!placeholder_)
        placeholder_ = CreateBitmap(1, 1, 1, 1, nullptr);
    SelectObject(dc_, placeholder_);
}

int TBitmap::Width() const
{
    return bitmap_ ? bitmap_->image.width() : 0;
}

int TBitmap::Height() const
{
    return bitmap_ ? bitmap_->image.height() : 0;
}

// The context and canvas are made on first use, so a bitmap that is only loaded or saved needs
// neither. The canvas then stays for the bitmap's lifetime: SetImage exchanges the pixels under
// it.
TCanvas* TBitmap::Canvas()
{
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>();
        dc_ = CreateCompatibleDC(nullptr);
        if (bitmap_)
            SelectObject(dc_, bitmap_);
        canvas_->SetHandle(dc_);
    }
    return canvas_.get();
}

// Gives a usable handle even for an empty bitmap, by turning it into a single white pixel. The
// bitmap keeps ownership, and the handle is good until the image is replaced.
HBITMAP TBitmap::Handle()
{
    if (!bitmap_)
        SetSize(1, 1);
    if (dc_)
        dc_->Flush();
    return bitmap_;
}

// Flushes first, so that what was drawn through the canvas is in the pixels. The reference lasts
// only until the image is replaced; copy the QImage to keep it longer.
const QImage& TBitmap::Image()
{
    static const QImage empty;
    if (dc_)
        dc_->Flush();
    return bitmap_ ? bitmap_->image : empty;
}

// Rows count from the top. A row outside 0 to height - 1, or no bitmap, gives null. SetImage
// stores 32-bit pixels, so a row is four bytes per pixel.
uint8_t* TBitmap::ScanLine(int row)
{
    if (dc_)
        dc_->Flush();
    if (!bitmap_ || row < 0 || row >= bitmap_->image.height() || bitmap_->image.depth() != 32)
        return nullptr;
    return bitmap_->image.scanLine(row);
}

void TBitmap::SetImage(const QImage& image)
{
    Deselect(); // the context's painter must let go of the old pixels
    if (bitmap_)
        DeleteObject(bitmap_);
    bitmap_ = nullptr;
    // A null image leaves the bitmap empty, with the placeholder still selected in the context.
    if (image.isNull())
        return;
    // The size given here does not matter, as the next line replaces the image whole. Conversion
    // to RGB32 gives the fixed 32-bit layout that ScanLine relies on.
    bitmap_ = CreateBitmap(1, 1, 1, 32, nullptr);
    bitmap_->image = image.convertToFormat(QImage::Format_RGB32);
    if (dc_)
        SelectObject(dc_, bitmap_);
}

// Resizes without scaling: old pixels stay at the top left, new area is white and the excess is
// cut. From 10 by 10 to 20 by 5, the upper five rows remain and columns 10 to 19 are white. A zero
// or negative side empties the bitmap.
void TBitmap::SetSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (bitmap_ && Width() == width && Height() == height)
        return;
    if (width == 0 || height == 0) {
        SetImage(QImage());
        return;
    }
    QImage fresh(width, height, QImage::Format_RGB32);
    fresh.fill(Qt::white);
    // The painter lives in this block only, so it has finished with the new image before SetImage
    // takes it.
    if (bitmap_) {
        const QImage old = Image();
        QPainter p(&fresh);
        p.drawImage(0, 0, old);
    }
    SetImage(fresh);
}

TColor TBitmap::TransparentColor()
{
    // clDefault means no colour was chosen, and the bottom left pixel decides. It is read afresh
    // on each call, so it follows later drawing.
    if (transparentColor_ != clDefault)
        return transparentColor_;
    const QImage& image = Image();
    if (image.isNull())
        return clNone;
    return TColor(QColorToColorRef(image.pixelColor(0, image.height() - 1)));
}

void TBitmap::Assign(TPersistent* source)
{
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        // Needed, not just faster: SetImage deletes the current bitmap before it reads its
        // argument, which here would be that same bitmap's image.
        if (b == this)
            return;
        if (b->Empty())
            SetSize(0, 0);
        else
            SetImage(b->Image());
        Transparent = b->Transparent;
        transparentColor_ = b->transparentColor_;
        PixelFormat = b->PixelFormat;
        Monochrome = b->Monochrome;
        return;
    }
    TPersistent::Assign(source);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r)
{
    if (!canvas || !canvas->Handle() || Empty())
        return;
    // Called for its side effect: dc_ is null until the canvas has been made, and the copying
    // below reads from it.
    Canvas();
    canvas->RequiredState();
    if (Transparent)
        ::TransparentBlt(canvas->Handle(), r.Left, r.Top, r.Width(), r.Height(), dc_, 0, 0, Width(), Height(),
                         ColorToColorRef(TransparentColor()));
    else
        ::StretchBlt(canvas->Handle(), r.Left, r.Top, r.Width(), r.Height(), dc_, 0, 0, Width(), Height(),
                     canvas->CopyMode);
}

void TBitmap::LoadFromFile(const String& fileName)
{
    std::string why;
    const QImage image = DecodeImageFileWithinBudget(fileName, &why);
    // The check comes before SetImage, so a failed load keeps the earlier picture.
    if (image.isNull())
        throw EInvalidGraphic("Bitmap image " + fileName + " is not valid: " + why);
    SetImage(image);
}

void TBitmap::SaveToFile(const String& fileName)
{
    // encoded first, then written aside and renamed over the file: a failed save keeps the earlier file
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !Image().save(&buffer, "BMP"))
        throw EInvalidGraphic("Cannot save " + fileName + ": the picture cannot be encoded");
    // A write failure becomes EInvalidGraphic, so callers catch one type for encoding and writing
    // alike.
    try {
        WriteStringToFile(fileName, String(bytes.constData(), size_t(bytes.size())));
    } catch (const EInOutError& e) {
        throw EInvalidGraphic("Cannot save " + fileName + ": " + e.Message());
    }
}

// ---------------------------------------------------------------- TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Assign(TPersistent* source)
{
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        SetGraphic(p->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    // The casts above yield null for a null source too, so this is where assigning null ends up,
    // and it clears the picture.
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    TPersistent::Assign(source);
}

// Stores a bitmap copy, so the caller keeps ownership of what it passes. The copy is complete
// before it replaces the old graphic, which therefore survives an exception. Passing the picture's
// own graphic copies nothing, but OnChange still runs, which reports a change made in place.
void TPicture::SetGraphic(TGraphic* graphic)
{
    if (!graphic) {
        graphic_.reset();
    } else if (graphic != graphic_.get()) {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(graphic);
        graphic_ = std::move(copy);
    }
    if (OnChange)
        OnChange(this);
}

// Returns the graphic as a bitmap; if there is none, or it is of another kind, an empty bitmap
// replaces it without OnChange. The pointer is good until the graphic is replaced.
TBitmap* TPicture::Bitmap()
{
    auto* b = dynamic_cast<TBitmap*>(graphic_.get());
    if (!b) {
        graphic_ = std::make_unique<TBitmap>();
        b = static_cast<TBitmap*>(graphic_.get());
    }
    return b;
}

void TPicture::LoadFromFile(const String& fileName)
{
    // Loaded into a new bitmap first, so an exception leaves the current graphic in place and
    // OnChange silent.
    auto b = std::make_unique<TBitmap>();
    b->LoadFromFile(fileName);
    graphic_ = std::move(b);
    if (OnChange)
        OnChange(this);
}

void TPicture::SaveToFile(const String& fileName)
{
    // With no graphic nothing is written and no error is raised.
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

// ---------------------------------------------------------------- streaming

namespace {

// Reads from the current position to the end, not from the start: at position 30 of 100 it takes
// 70 bytes. The stream is left at its end, so a graphic must be the last thing in it. A null
// stream gives no bytes.
QByteArray RestOf(TStream* stream)
{
    QByteArray bytes;
    if (!stream)
        return bytes;
    const int64_t rest = stream->Size() - stream->Position();
    if (rest > 0) {
        bytes.resize(qsizetype(rest));
        stream->ReadBuffer(bytes.data(), long(rest));
    }
    return bytes;
}

void Write(TStream* stream, const QByteArray& bytes)
{
    if (stream && !bytes.isEmpty())
        stream->WriteBuffer(bytes.constData(), long(bytes.size()));
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// The general route for a graphic that can only load from a file: the stream's rest goes through a
// temporary file, which vanishes with its directory. Bitmaps and icons override it and decode in
// memory.
void TGraphic::LoadFromStream(TStream* stream)
{
    QTemporaryDir dir;
    const String path = FromQString(dir.filePath("graphic"));
    const QByteArray bytes = RestOf(stream);
    {
        // The inner block closes the file, so its contents are complete before LoadFromFile opens
        // it.
        TFileStream file(path, fmCreate);
        Write(&file, bytes);
    }
    LoadFromFile(path);
}

void TGraphic::SaveToStream(TStream* stream)
{
    QTemporaryDir dir;
    const String path = FromQString(dir.filePath("graphic"));
    SaveToFile(path);
    TMemoryStream file;
    file.LoadFromFile(path);
    file.SaveToStream(stream);
}

void TBitmap::LoadFromStream(TStream* stream)
{
    const QByteArray bytes = RestOf(stream);
    std::string why;
    const QImage image = DecodeImageWithinBudget(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                 size_t(bytes.size()), nullptr, &why);
    if (image.isNull())
        throw EInvalidGraphic("Bitmap image is not valid: " + why);
    SetImage(image);
}

void TBitmap::SaveToStream(TStream* stream)
{
    Write(stream, Encoded(Image(), "BMP"));
}

// ---------------------------------------------------------------- TIcon

TIcon::~TIcon()
{
    DestroyIcon(handle_);
}

void TIcon::Assign(TPersistent* source)
{
    if (auto* icon = dynamic_cast<TIcon*>(source)) {
        // A copy, because each icon object destroys its own handle; sharing one would destroy it
        // twice.
        SetHandle(CopyIcon(icon->Handle()));
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        SetHandle(CreateIconFromImage(bitmap->Image()));
        return;
    }
    TGraphic::Assign(source);
}

int TIcon::Width() const { return handle_ ? handle_->image.width() : 0; }
int TIcon::Height() const { return handle_ ? handle_->image.height() : 0; }

void TIcon::Draw(TCanvas* canvas, const TRect& r)
{
    if (!canvas || !canvas->Handle() || !handle_)
        return;
    canvas->RequiredState();
    DrawIconEx(canvas->Handle(), r.Left, r.Top, handle_, r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}

void TIcon::LoadFromFile(const String& fileName)
{
    std::string why;
    const QImage image = DecodeImageFileWithinBudget(fileName, &why);
    if (image.isNull())
        throw EInvalidGraphic("Icon image " + fileName + " is not valid: " + why);
    SetHandle(CreateIconFromImage(image));
}

void TIcon::SaveToFile(const String& fileName)
{
    TMemoryStream bytes;
    SaveToStream(&bytes);
    bytes.SaveToFile(fileName);
}

void TIcon::LoadFromStream(TStream* stream)
{
    const QByteArray bytes = RestOf(stream);
    std::string why;
    const QImage image = DecodeImageWithinBudget(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                 size_t(bytes.size()), nullptr, &why);
    if (image.isNull())
        throw EInvalidGraphic("Icon image is not valid: " + why);
    SetHandle(CreateIconFromImage(image));
}

void TIcon::SaveToStream(TStream* stream)
{
    if (handle_)
        Write(stream, Encoded(handle_->image, "ICO"));
}

// Takes ownership of the handle and destroys the previous one. Setting the current handle again
// must do nothing, or it would be destroyed while still in use.
void TIcon::SetHandle(HICON icon)
{
    if (icon == handle_)
        return;
    DestroyIcon(handle_);
    handle_ = icon;
    if (OnChange)
        OnChange(this);
}

// Hands the icon over to the caller, who must destroy it. This object is empty afterwards, and
// OnChange does not run.
HICON TIcon::ReleaseHandle()
{
    HICON icon = handle_;
    handle_ = nullptr;
    return icon;
}

// Entry i is the width of the first i characters, so the result has one entry more than the text
// and starts with 0; an empty text gives just that 0. Positions count QString's 16-bit units, not
// bytes of the String.
std::vector<int> TextPrefixAdvances(TFont* font, const String& text)
{
    const QFontMetrics metrics(font->Handle()->QtFont());
    const QString q = ToQString(text);
    std::vector<int> advances(size_t(q.size()) + 1, 0);
    // Each prefix is measured whole, since kerning makes a text's width differ from the sum of its
    // letters. The work grows with the square of the length.
    for (qsizetype i = 1; i <= q.size(); ++i)
        advances[size_t(i)] = metrics.horizontalAdvance(q.left(i));
    return advances;
}
