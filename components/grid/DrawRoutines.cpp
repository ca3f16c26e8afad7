/*
 * Paints the parts of grid cells on a canvas: gradients, frames, buttons, arrows, bitmaps and a
 * wavy underline, and computes blended colours. FillGradient resolves its colours, then draws
 * bands directly or, on a plain image canvas, copies a picture that the same band code drew
 * earlier into a small per-thread store. The background and the Office frame build on it. The cell
 * buttons choose by style between the theme API, DrawFrameControl and direct drawing. Pen and
 * brush settings made along the way stay on the canvas, so a caller sets its own before drawing
 * on.
 */
#include "components/grid/DrawRoutines.h"

#include "components/grid/PlusXPVS.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinFrameControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The framework's Round: halves go to the even neighbour.
int RoundEven(double v)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even by default: 2.5 gives
    // 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

// Red sits in the low byte, so 0x0000FF is pure red. The three channel readers need a colour
// already resolved by ColorToRGB, since a system colour holds an index and not channels.
int R(TColor c) { return c & 0xFF; }
int G(TColor c) { return (c >> 8) & 0xFF; }
int B(TColor c) { return (c >> 16) & 0xFF; }
// Each channel is clamped before it is shifted; otherwise a value such as 300 would spill into the
// next channel.
TColor Rgb(int r, int g, int b)
{
    return TColor(std::clamp(r, 0, 255) | (std::clamp(g, 0, 255) << 8) | (std::clamp(b, 0, 255) << 16));
}

void Line(TCanvas* canvas, int x1, int y1, int x2, int y2)
{
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
}

// The pen takes the fill colour too because Rectangle outlines with it. Pen width and style stay
// as the caller left them.
void SolidRect(TCanvas* canvas, const TRect& r, TColor color)
{
    canvas->Pen->Color = color;
    canvas->Brush->Color = color;
    canvas->Brush->Style = bsSolid;
    canvas->Rectangle(r);
}

// Opens the named class of the bound visual-style module, draws one part and closes it.
void DrawThemed(TCanvas* canvas, HWND window, const char16_t* className, int part, int state, const TRect& r)
{
    const TThemeAPI& api = PlusXPVS().API();
    if (!api.OpenThemeData || !api.DrawThemeBackground || !api.CloseThemeData)
        return; // unbound: nothing to draw with
    // The theme is opened and closed within each call, so no handle has to be kept. A class that
    // cannot be opened draws nothing; there is no fall back to the classic look.
    HTHEME theme = api.OpenThemeData(window, className);
    if (!theme)
        return;
    canvas->RequiredState();
    const RECT rr = r;
    api.DrawThemeBackground(theme, canvas->Handle(), part, state, &rr, nullptr);
    api.CloseThemeData(theme);
}

void FrameControl(TCanvas* canvas, TRect r, UINT type, UINT state)
{
    canvas->RequiredState();
    if (!canvas->Handle())
        return;
    RECT rr = r;
    ::DrawFrameControl(canvas->Handle(), &rr, type, state);
}

} // namespace

namespace {

// The bands of a gradient from `from` to `to` (colours as RGB) over `rect`, top above bottom:
// boxes of the band colours, drawn in the canvas's pen.
void DrawGradientBands(TCanvas* canvas, TColor from, TColor to, int steps, const TRect& rect, bool horizontal)
{
    // One less than the extent, so the last band starts on the last pixel. Steps are limited to
    // it: 100 pixels with 128 steps asked gives size 99 and 99 steps, one pixel apart.
    const int size = (horizontal ? rect.Right - rect.Left : rect.Bottom - rect.Top) - 1;
    steps = std::min(steps, size);
    // Keeps the divisions below from dividing by zero when the box is a single pixel wide or no
    // steps are asked for.
    if (steps <= 0)
        steps = 1;
    const double stepSize = double(size) / steps;
    const double dr = double(R(to) - R(from)) / steps;
    const double dg = double(G(to) - G(from)) / steps;
    const double db = double(B(to) - B(from)) / steps;
    // Long enough to reach the next band although the offsets are cut to whole pixels. With size
    // 299 and 128 steps a step is 2.34 and a box 3 long; the offsets run 0, 2, 4, 7, so the box at
    // 4 just meets the one at 7.
    const int bandEnd = int(1 + stepSize);
    // Runs to `steps` inclusive, which makes steps + 1 bands: the first has exactly the colour
    // `from`, the last exactly `to`. Later boxes cover the overlap of earlier ones.
    for (int i = 0; i <= steps; ++i) {
        const TColor band = Rgb(R(from) + RoundEven(i * dr), G(from) + RoundEven(i * dg), B(from) + RoundEven(i * db));
        canvas->Pen->Color = band;
        canvas->Brush->Color = band;
        canvas->Brush->Style = bsSolid;
        const int offset = int(i * stepSize);
        // The limit at the far edge cuts off the surplus length of the last boxes.
        if (horizontal)
            canvas->Rectangle(rect.Left + offset, rect.Top, std::min(rect.Right, rect.Left + offset + bandEnd), rect.Bottom);
        else
            canvas->Rectangle(rect.Left, rect.Top + offset, rect.Right, std::min(rect.Bottom, rect.Top + offset + bandEnd));
    }
}

// A gradient drawn once by its bands into a picture of its size, kept for the next box of the
// same size and colours: the fixed cells of a grid repeat a few of them on every paint.
struct GradientPicture {
    // Resolved colours, not system colour indexes, so a changed system colour gives a different
    // key and not an outdated picture.
    TColor from, to;
    // `steps` is the number asked for, before DrawGradientBands lowers it to fit the size.
    int steps, width, height;
    bool horizontal;
    QImage image;
};

// The reference points into the store and holds only until the next call on the same thread, which
// may reorder, drop or move the entries. Draw from it at once.
const QImage& GradientPictureOf(TColor from, TColor to, int steps, int width, int height, bool horizontal)
{
    constexpr size_t kKept = 32;
    thread_local std::vector<GradientPicture> kept; // the one used last at the end
    for (size_t i = kept.size(); i-- > 0;) {
        const GradientPicture& p = kept[i];
        if (p.from == from && p.to == to && p.steps == steps && p.width == width && p.height == height &&
            p.horizontal == horizontal) {
            // Moves the hit to the end and keeps the order of the others: A B C D with a hit on B
            // becomes A C D B. The front entry is therefore the one unused for longest, which is
            // the one dropped when the store is full.
            if (i + 1 != kept.size())
                std::rotate(kept.begin() + ptrdiff_t(i), kept.begin() + ptrdiff_t(i) + 1, kept.end());
            return kept.back().image;
        }
    }
    if (kept.size() == kKept)
        kept.erase(kept.begin());
    DeviceContext device(width, height);
    TCanvas canvas;
    // The bands are drawn with this new canvas's own pen, not the target's. That is why
    // DrawsGradientAsPicture lets through only a target with a plain pen.
    canvas.SetHandle(&device);
    DrawGradientBands(&canvas, from, to, steps, TRect(0, 0, width, height), horizontal);
    canvas.SetHandle(nullptr);
    // RGB32 has no transparency, so drawing the picture later replaces the pixels beneath it and
    // does not blend with them.
    kept.push_back(GradientPicture{from, to, steps, width, height, horizontal,
                                   device.Image()->convertToFormat(QImage::Format_RGB32)});
    return kept.back().image;
}

// Whether a gradient on the canvas may be its kept picture: the bands would be drawn on the
// canvas's pixels alone (no recording, no scaling, copied), each box filled whole in its colour.
bool DrawsGradientAsPicture(TCanvas* canvas, const TRect& rect)
{
    // 262144 pixels, such as 512 by 512. At four bytes a pixel that is 1 MiB a picture, so 32 kept
    // pictures take at most 32 MiB per thread.
    constexpr int kMostPixels = 1 << 18;
    if (PlainPaths() || canvas->Pen->Width != 1 || canvas->Pen->Style != psSolid || canvas->Pen->Mode != pmCopy)
        return false;
    // Widened before the multiplication, so a huge box cannot overflow the product and pass as a
    // small one.
    const int64_t pixels = int64_t(rect.Right - rect.Left) * (rect.Bottom - rect.Top);
    if (rect.Right <= rect.Left || pixels > kMostPixels)
        return false;
    canvas->RequiredState();
    const HDC dc = canvas->Handle();
    // The picture is copied at its own size and past the raster operation, so another mapping mode
    // or operation would give other pixels than the bands do.
    if (!dc || dc->Recorder || dc->MetaSink || dc->rop2 != R2_COPYPEN || dc->mapMode != MM_TEXT || !dc->Painter())
        return false;
    // a picture of true colours, where a copied pixel is the pixel a fill gives
    const QPaintDevice* device = dc->Painter()->device();
    // The cast to QImage below is valid only after this check of the device type.
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

void FillGradient(TCanvas* canvas, TColor fromColor, TColor toColor, int steps, TRect rect, bool horizontal)
{
    if (rect.Top == rect.Bottom)
        return;
    // A box given upside down is turned over, but the colours are not: `fromColor` still starts at
    // the upper edge. Left and right are not swapped.
    if (rect.Bottom < rect.Top)
        std::swap(rect.Top, rect.Bottom);
    if (fromColor == clNone || toColor == clNone) {
        // With one colour missing, the box is filled plainly in the other.
        SolidRect(canvas, rect, fromColor != clNone ? fromColor : toColor == clNone ? fromColor : toColor);
        return;
    }
    const TColor from = ColorToRGB(fromColor), to = ColorToRGB(toColor);
    // Both ways must give the same pixels, so a change to the bands' look belongs in
    // DrawGradientBands, which also draws the kept pictures.
    if (!DrawsGradientAsPicture(canvas, rect)) {
        DrawGradientBands(canvas, from, to, steps, rect, horizontal);
        return;
    }
    const int width = rect.Right - rect.Left, height = rect.Bottom - rect.Top;
    const QImage& picture = GradientPictureOf(from, to, steps, width, height, horizontal);
    // Without a painter nothing is copied, yet the pen and brush below are still set.
    if (QPainter* painter = BeginGdiPaint(canvas->Handle()))
        painter->drawImage(canvas->Handle()->ToDevice(rect.Left, rect.Top), picture);
    // the canvas is left as the bands leave it: in the last band's colour, which is `to`
    canvas->Pen->Color = to;
    canvas->Brush->Color = to;
    canvas->Brush->Style = bsSolid;
}

void DrawGradientBackground(TCanvas* canvas, TRect rect, TColor color, TColor colorTo, TColor colorMirror,
                            TColor colorMirrorTo, bool vertical, TColor borderColor, bool sideLinesOnly, bool fill)
{
    // Remembers that the plain fill went one row below the box, so that the border can follow it.
    bool solid = false;
    if (fill && color != clNone) {
        if (colorMirror != clNone) {
            if (!vertical) {
                // The middle column belongs to the second half: a width of 101 splits into 50 and
                // 51, with no gap or overlap.
                const int mid = rect.Left + (rect.Right - rect.Left) / 2;
                FillGradient(canvas, color, colorTo, 128, TRect(rect.Left, rect.Top, mid, rect.Bottom), true);
                FillGradient(canvas, colorMirror, colorMirrorTo, 128, TRect(mid, rect.Top, rect.Right, rect.Bottom), true);
            } else {
                const int mid = rect.Top + (rect.Bottom - rect.Top) / 2;
                FillGradient(canvas, color, colorTo, 128, TRect(rect.Left, rect.Top, rect.Right, mid), false);
                FillGradient(canvas, colorMirror, colorMirrorTo, 128, TRect(rect.Left, mid, rect.Right, rect.Bottom), false);
            }
        } else if (colorTo == clNone) {
            canvas->Brush->Color = color;
            canvas->Brush->Style = bsSolid;
            canvas->Pen->Color = color;
            canvas->Pen->Width = 1;
            canvas->Pen->Style = psSolid;
            // Covers one row more than the gradients do: a box with Top 0 and Bottom 20 is filled
            // on rows 0 to 20.
            canvas->Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom + 1);
            solid = true;
        } else {
            // `vertical` means that the colours change from top to bottom, the opposite of
            // FillGradient's `horizontal`.
            FillGradient(canvas, color, colorTo, 128, rect, !vertical);
        }
    }
    if (borderColor == clNone)
        return;
    TRect r = rect;
    if (solid)
        r.Bottom += 1;
    if (sideLinesOnly) {
        canvas->Pen->Color = borderColor;
        Line(canvas, r.Left, r.Top, r.Left, r.Bottom);
        // Right is exclusive, so the last column of the box is Right - 1. The line ends before
        // Bottom and so stays inside too.
        Line(canvas, r.Right - 1, r.Top, r.Right - 1, r.Bottom);
    } else {
        canvas->Brush->Color = borderColor;
        canvas->Brush->Style = bsSolid;
        canvas->FrameRect(r);
    }
}

// `position` is a distance from the `fromColor` end, not a coordinate; `start` and `finish` only
// give the span. A channel going from 0 to 200 over 10 to 110 is 100 at position 50. Positions
// outside the span extrapolate until Rgb clamps the channels.
TColor GradientColorAt(TColor fromColor, TColor toColor, int start, int finish, int position)
{
    // An empty span would divide by zero. The colour returned here is unresolved and may still be
    // a system colour.
    if (toColor == clNone || finish == start)
        return fromColor;
    const TColor a = ColorToRGB(fromColor), b = ColorToRGB(toColor);
    // A double, so that the channel differences below are not divided as integers.
    const double span = finish - start;
    return Rgb(R(a) + RoundEven((R(b) - R(a)) / span * position), G(a) + RoundEven((G(b) - G(a)) / span * position),
               B(a) + RoundEven((B(b) - B(a)) / span * position));
}

void DrawOfficeButtonFrame(TCanvas* canvas, TColor color, TColor colorTo, TColor mirrorColor, TColor mirrorColorTo,
                           TColor innerTopColor, TColor innerBottomColor, TColor outerColor, TColor cornerColor,
                           TColor cornerOuterColor, TRect rect, int kind)
{
    // Line leaves out its end point, so the last column drawn is Rr - 1. A box from 0,0 to 20,22
    // gives Rr 19 and Bb 20: the frame covers columns 0 to 18 and rows 0 to 20.
    const int L = rect.Left, T = rect.Top, Rr = rect.Right - 1, Bb = rect.Bottom - 2;
    const int mid = T + (Bb - T) / 2;
    const bool leftSide = kind == 0 || kind == 1;
    const bool rightSide = kind == 0 || kind == 2;
    canvas->Pen->Color = innerTopColor;
    Line(canvas, L, T + 1, Rr, T + 1);
    if (leftSide)
        Line(canvas, L + 1, T + 1, L + 1, mid);
    if (rightSide)
        Line(canvas, Rr - 2, T + 1, Rr - 2, mid);
    canvas->Pen->Color = innerBottomColor;
    Line(canvas, L, Bb - 1, Rr, Bb - 1);
    if (leftSide)
        Line(canvas, L + 1, mid, L + 1, Bb - 1);
    if (rightSide)
        Line(canvas, Rr - 2, mid, Rr - 2, Bb - 1);
    // Kind 4 is in neither list, so it keeps both insets although it has no sides.
    const int leftInset = (kind == 2 || kind == 3) ? 0 : 2;
    const int rightInset = (kind == 1 || kind == 3) ? 0 : 2;
    canvas->Pen->Color = outerColor;
    Line(canvas, L + leftInset, T, Rr - rightInset, T);
    Line(canvas, L + leftInset, Bb, Rr - rightInset, Bb);
    if (rightSide)
        Line(canvas, Rr - 1, T + 2, Rr - 1, Bb - 1);
    if (leftSide)
        Line(canvas, L, T + 2, L, Bb - 1);
    if (leftSide) {
        // These pixels go over the ends of the inner lines to round the corner, so they must come
        // after the lines.
        for (const TPoint& p : {TPoint(L + 1, T), TPoint(L + 1, T + 1), TPoint(L, T + 1), TPoint(L + 1, Bb),
                                TPoint(L + 1, Bb - 1), TPoint(L, Bb - 1)})
            canvas->SetPixel(p.X, p.Y, cornerColor);
        canvas->SetPixel(L, T, cornerOuterColor);
        canvas->SetPixel(L, Bb, cornerOuterColor);
    }
    if (rightSide) {
        for (const TPoint& p : {TPoint(Rr - 2, T), TPoint(Rr - 2, T + 1), TPoint(Rr - 1, T + 1), TPoint(Rr - 2, Bb),
                                TPoint(Rr - 2, Bb - 1), TPoint(Rr - 1, Bb - 1)})
            canvas->SetPixel(p.X, p.Y, cornerColor);
        canvas->SetPixel(Rr - 1, T, cornerOuterColor);
        canvas->SetPixel(Rr - 1, Bb, cornerOuterColor);
    }
    // Starts inside the inner lines and ends before them, so the fill, though painted last, leaves
    // the frame and corners intact.
    const TRect inner(L + leftInset, T + 2, Rr - rightInset, Bb - 1);
    if (colorTo == clNone) {
        SolidRect(canvas, inner, color);
    } else if (mirrorColor == clNone) {
        FillGradient(canvas, color, colorTo, 16, inner, false);
    } else {
        const int innerMid = inner.Top + (inner.Bottom - inner.Top) / 2;
        FillGradient(canvas, color, colorTo, 16, TRect(inner.Left, inner.Top, inner.Right, innerMid), false);
        FillGradient(canvas, mirrorColor, mirrorColorTo, 16, TRect(inner.Left, innerMid, inner.Right, inner.Bottom), false);
    }
}

void DrawCellComboButton(TCanvas* canvas, HWND window, TRect rect, int style, int state,
                         const TControlColorSet& colorSet)
{
    // With the shift below, the button is 17 wide and ends 2 pixels before the cell's right edge:
    // for Right 100 it spans 81 to 98.
    TRect r(rect.Right - 17, rect.Top + 1, rect.Right, rect.Bottom - 1);
    r.Left -= 2;
    r.Right -= 2;
    switch (style) {
    // The first three styles tell apart only disabled and the rest; hot and down look normal.
    case 0: DrawThemed(canvas, window, u"combobox", CP_DROPDOWNBUTTON, state == 3 ? CBXS_DISABLED : CBXS_NORMAL, r); break;
    case 1: FrameControl(canvas, r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (state == 3 ? DFCS_INACTIVE : 0)); break;
    case 2: FrameControl(canvas, r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_FLAT | (state == 3 ? DFCS_INACTIVE : 0)); break;
    case 3: {
        r.Left += 3;
        canvas->Brush->Color = colorSet.Fill(state);
        canvas->Brush->Style = bsSolid;
        canvas->Pen->Color = colorSet.Fill(state);
        canvas->Rectangle(r);
        // Only the fill follows the state; the border line and arrow keep the colours of the
        // normal group.
        canvas->Pen->Color = colorSet.Border(0);
        Line(canvas, r.Left + 1, r.Top, r.Left + 1, r.Bottom);
        canvas->Pen->Color = colorSet.Text(0);
        canvas->Brush->Color = colorSet.Text(0);
        // The arrow hangs at a fixed distance from the top, so it is not centred in a taller cell.
        canvas->Polygon({TPoint(r.Left + 5, r.Top + 8), TPoint(r.Left + 11, r.Top + 8), TPoint(r.Left + 8, r.Top + 11)});
        break;
    }
    default: break;
    }
}

void DrawCellPushButton(TCanvas* canvas, HWND window, TRect rect, int style, int state,
                        const TControlColorSet& colorSet)
{
    // Indexed by state, so the order must stay normal, hot, down, disabled. The clamp keeps the
    // index within the table.
    static const UINT stateFlags[] = {0, DFCS_HOT, DFCS_PUSHED, DFCS_INACTIVE};
    const UINT flags = DFCS_BUTTONPUSH | stateFlags[std::clamp(state, 0, 3)];
    switch (style) {
    // The theme's push button states count from 1 in the same order, hence the + 1.
    case 0: DrawThemed(canvas, window, u"button", BP_PUSHBUTTON, std::clamp(state, 0, 3) + 1, rect); break;
    case 1: FrameControl(canvas, rect, DFC_BUTTON, flags); break;
    case 2: FrameControl(canvas, rect, DFC_BUTTON, flags | DFCS_FLAT); break;
    case 3:
        canvas->Brush->Color = colorSet.Fill(state);
        canvas->Brush->Style = bsSolid;
        canvas->Pen->Color = colorSet.Border(state);
        canvas->Rectangle(rect);
        break;
    default: break;
    }
}

void DrawCellSpinButtons(TCanvas* canvas, HWND window, TRect rect, int style, int state,
                         const TControlColorSet& colorSet)
{
    TRect r(rect.Right - 15, rect.Top, rect.Right, rect.Bottom);
    r.Left -= 1;
    r.Right -= 1;
    r.Top -= 1;
    r.Bottom -= 1;
    // The strip is first shifted up and left by one pixel. A cell with Right 100, Top 10 and
    // Bottom 30 gives columns 84 to 99, rows 9 to 29 and mid 19.
    const int mid = r.Top + (r.Bottom - r.Top) / 2;
    const bool disabled = state == 3;
    switch (style) {
    case 0:
        DrawThemed(canvas, window, u"spin", SPNP_UP, disabled ? 4 : 1, TRect(r.Left, r.Top, r.Right, mid));
        DrawThemed(canvas, window, u"spin", SPNP_DOWN, disabled ? 4 : 1, TRect(r.Left, mid, r.Right, r.Bottom));
        break;
    case 1:
    case 2: {
        const UINT extra = (disabled ? DFCS_INACTIVE : 0) | (style == 2 ? DFCS_FLAT : 0);
        FrameControl(canvas, TRect(r.Left, r.Top, r.Right, mid), DFC_SCROLL, DFCS_SCROLLUP | extra);
        // Starts at mid + 1, leaving one row free between the halves; the themed halves meet at
        // mid.
        FrameControl(canvas, TRect(r.Left, mid + 1, r.Right, r.Bottom), DFC_SCROLL, DFCS_SCROLLDOWN | extra);
        break;
    }
    case 3: {
        SolidRect(canvas, TRect(r.Left, r.Top, r.Right, mid), colorSet.Fill(state));
        SolidRect(canvas, TRect(r.Left, mid + 1, r.Right, r.Bottom), colorSet.Fill(state));
        canvas->Pen->Color = clBlack;
        canvas->Brush->Color = clBlack;
        canvas->Polygon({TPoint(r.Left + 5, r.Top + 5), TPoint(r.Left + 9, r.Top + 5), TPoint(r.Left + 7, r.Top + 3)});
        const int m = mid + 1;
        canvas->Polygon({TPoint(r.Left + 5, m + 1), TPoint(r.Left + 9, m + 1), TPoint(r.Left + 7, m + 3)});
        break;
    }
    default: break;
    }
}

void DrawSmallDownArrow(TCanvas* canvas, int x, int y, TColor color)
{
    canvas->Pen->Color = color;
    canvas->Brush->Color = color;
    canvas->Brush->Style = bsSolid;
    // `x` is the centre and `y` the upper edge; the tip lies 3 pixels lower.
    canvas->Polygon({TPoint(x - 3, y), TPoint(x + 3, y), TPoint(x, y + 3)});
}

void FillRectColor(TCanvas* canvas, TRect rect, TColor color)
{
    canvas->Brush->Color = color;
    canvas->Brush->Style = bsSolid;
    canvas->FillRect(rect);
}

void DrawTransparentBitmap(TCanvas* canvas, TBitmap* bitmap, TColor backColor, TRect rect)
{
    if (!bitmap || bitmap->Empty())
        return;
    TBitmap second;
    second.SetSize(bitmap->Width(), bitmap->Height());
    second.Canvas()->Brush->Color = backColor;
    // The top left pixel decides which colour counts as transparent. The check for an empty bitmap
    // above makes sure that it exists.
    const TColor transparent = TColor(QColorToColorRef(bitmap->Image().pixelColor(0, 0)));
    const TRect all(0, 0, bitmap->Width(), bitmap->Height());
    second.Canvas()->BrushCopy(all, bitmap, all, transparent);
    // An opaque copy at the bitmap's own size: of `rect` only the top left corner counts, and
    // `backColor` should match what surrounds the bitmap.
    canvas->CopyRect(TRect(rect.Left, rect.Top, rect.Left + bitmap->Width(), rect.Top + bitmap->Height()),
                     second.Canvas(), all);
}

void DrawTransparentResBitmap(TCanvas* canvas, TColor backColor, TRect rect, const String& resourceName)
{
    TBitmap bitmap;
    try {
        bitmap.LoadFromFile(":/bitmaps/" + resourceName + ".bmp");
    } catch (const EInvalidGraphic&) {
        return; // no such resource
    }
    DrawTransparentBitmap(canvas, &bitmap, backColor, rect);
}

void DrawErrorUnderline(TControl* parent, TCanvas* canvas, const String& text, TRect rect, int offsetY, int start,
                        int count)
{
    // The positions a single-line edit control placed at rect gives for the characters: its
    // text starts one pixel in from the left and at the top.
    const std::vector<int> advances = TextPrefixAdvances(parent ? parent->Font() : canvas->Font, text);
    // The list has one entry more than the text has positions; the last is the width of the whole
    // text.
    const int length = int(advances.size()) - 1;
    // a place outside the text is the end of the text
    auto posOf = [&](int index) { return TPoint(1 + advances[size_t(index < 0 || index > length ? length : index)], 0); };
    // A start at or past the end is marked 4 pixels after the text, so an error at the end still
    // shows.
    TPoint p1 = start < length ? posOf(start) : TPoint(posOf(length).X + 4, posOf(length).Y);
    TPoint p2;
    if (start + count < length) {
        p2 = posOf(start + count - 1);
    } else {
        // For an empty text the index stays 0, and p2 then equals p1, which gives a short mark.
        p2 = posOf(std::max(0, length - 1));
        p2.X += 4;
        p2.Y = p1.Y;
    }
    canvas->Pen->Color = TColor(0x0000FF);
    canvas->Pen->Width = 2;
    int x = p1.X;
    int d = 3;
    canvas->MoveTo(rect.Left + x, rect.Top + p1.Y + offsetY + 3);
    // Each stroke is 3 pixels wide and swaps between heights 3 and 0. From 1 to 7 the points are
    // 1, 4, 7 and 10 at heights 3, 0, 3 and 0; the stroke after the loop adds 13 at 3.
    while (x <= p2.X) {
        d = d == 3 ? 0 : 3;
        canvas->LineTo(rect.Left + x + 3, rect.Top + p2.Y + offsetY + d);
        x += 3;
    }
    d = d == 3 ? 0 : 3;
    canvas->LineTo(rect.Left + x + 3, rect.Top + p2.Y + offsetY + d);
    // Set to 1, not to the former width: later Rectangle calls outline with this pen, and a
    // gradient can be a kept picture only at width 1.
    canvas->Pen->Width = 1;
}

TColor HalfColor(TColor color)
{
    const TColor c = ColorToRGB(color);
    // The shift rounds down: 255 becomes 127.
    return Rgb(R(c) >> 1, G(c) >> 1, B(c) >> 1);
}

TColor ScaleColorPercent(TColor color, int percent)
{
    const TColor c = ColorToRGB(color);
    // `percent` is a change, not a factor: -30 turns 200 into 140, -100 gives black, and 50 turns
    // 200 into 300, which Rgb cuts to 255.
    auto scale = [percent](int v) { return RoundEven(v + v * percent / 100.0); };
    return Rgb(scale(R(c)), scale(G(c)), scale(B(c)));
}
