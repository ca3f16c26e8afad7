// Alpha blending and gradient fills of the drawing layer.
#include "platform/win/WinGdi.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/win/WinGdiShared.h"
#include "platform/win/WinMetaSink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gdi_shared {

bool HasAlphaBytes(HBITMAP bitmap)
{
    return bitmap && bitmap->isDibSection() && bitmap->dibHeader().biBitCount == 32;
}

QImage PremultipliedBits(HBITMAP bitmap, const QRect& area, bool alphaBytes)
{
    {
        const BITMAPINFOHEADER& h = bitmap->dibHeader();
        const int width = int(h.biWidth);
        const int height = int(h.biHeight < 0 ? -h.biHeight : h.biHeight);
        QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
        const BYTE* bits = bitmap->dibBits();
        for (int y = 0; y < area.height(); ++y) {
            const int row = area.top() + y;
            const int dibRow = h.biHeight < 0 ? row : height - 1 - row;
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < area.width(); ++x) {
                const BYTE* px = bits + (size_t(dibRow) * size_t(width) + size_t(area.left() + x)) * 4;
                const int a = alphaBytes ? px[3] : 255;
                // A colour above its alpha is not premultiplied: clamp rather than overflow.
                line[x] = qRgba(std::min<int>(px[2], a), std::min<int>(px[1], a), std::min<int>(px[0], a), a);
            }
        }
        return out;
    }
}

} // namespace gdi_shared

namespace {

// The source pixels premultiplied with their alpha: a 32-bit DIB section gives its own alpha
// bytes (where the blend reads them: without, its colours are taken whole and opaque), other
// sources their image's alpha (opaque for images without one).
QImage PremultipliedSource(HDC src, const QRect& area, bool alphaBytes)
{
    if (HasAlphaBytes(src->bitmap))
        return PremultipliedBits(src->bitmap, area, alphaBytes);
    QImage* image = src->Image();
    return image ? image->copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

QRgb Scaled(QRgb premultiplied, int constantAlpha)
{
    auto scale = [constantAlpha](int c) { return (c * constantAlpha + 127) / 255; };
    return qRgba(scale(qRed(premultiplied)), scale(qGreen(premultiplied)), scale(qBlue(premultiplied)),
                 scale(qAlpha(premultiplied)));
}

bool ValidSourceArea(HDC src, const QRect& area)
{
    HBITMAP bitmap = src->bitmap;
    QSize size;
    if (bitmap)
        size = bitmap->image.size();
    else if (src->Image())
        size = src->Image()->size();
    return !area.isEmpty() && QRect(QPoint(0, 0), size).contains(area);
}

} // namespace

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend)
{
    if (!dest || !src || width < 0 || height < 0 || sw < 0 || sh < 0)
        return FALSE;
    TGdiRecord rec = dest->MakeRecord("AlphaBlend");
    rec.Rect = RECT{x, y, x + width, y + height};
    rec.Points = {POINT{sx, sy}, POINT{sw, sh}};
    rec.Flags = UINT(blend.SourceConstantAlpha) | (UINT(blend.AlphaFormat) << 8);
    dest->Record(rec);
    const QRect sourceArea(src->ToDevice(sx, sy), QSize(src->ScaleX(sw), src->ScaleY(sh)));
    if (!ValidSourceArea(src, sourceArea))
        return FALSE;
    const bool perPixel = blend.AlphaFormat & AC_SRC_ALPHA;
    QImage part = PremultipliedSource(src, sourceArea, perPixel);
    if (part.isNull())
        return FALSE;
    for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col) {
            QRgb px = perPixel ? line[col] : (line[col] | 0xFF000000u);
            if (!perPixel)
                px = qRgba(qRed(px), qGreen(px), qBlue(px), 255);
            line[col] = Scaled(px, blend.SourceConstantAlpha);
        }
    }
    if (dest->MetaSink)
        dest->MetaSink->Blend(dest, x, y, width, height, part);
    const int saveRop = dest->rop2;
    dest->rop2 = R2_COPYPEN;
    const bool ok = Begin(dest);
    dest->rop2 = saveRop;
    if (!ok)
        return TRUE;
    // Stretched to the nearest pixel (the blend stretches as colour-on-colour whatever the
    // context's mode), mirrored where the mapping turns an axis.
    const QPoint a = dest->ToDevice(x, y), b = dest->ToDevice(x + width, y + height);
    const QRect target(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                       QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
    if (target.isEmpty())
        return TRUE;
    if (b.x() < a.x() || b.y() < a.y())
        part = part.mirrored(b.x() < a.x(), b.y() < a.y());
    QPainter* p = dest->Painter();
    QRect shown = target;
    if (p->device())
        shown = target.intersected(QRect(0, 0, p->device()->width(), p->device()->height()));
    if (shown.isEmpty())
        return TRUE;
    if (part.size() != target.size())
        part = NearestSamples(part, target, shown);
    else if (shown != target)
        part = part.copy(shown.translated(-target.topLeft()));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(shown.topLeft(), part);
    return TRUE;
}

namespace {

int Channel(COLOR16 a, COLOR16 b, double t)
{
    return std::clamp(int(std::lround(((a >> 8) * (1 - t)) + ((b >> 8) * t))), 0, 255);
}

// A rectangle of the mesh, its corners `da` and `db` in device pixels, within `shown`: lines
// across it (columns for GRADIENT_FILL_RECT_H, rows otherwise) from a's colour to b's.
void FillGradientRect(QPainter* p, const TRIVERTEX& a, const TRIVERTEX& b, QPointF da, QPointF db, const QRect& shown,
                      ULONG mode)
{
    const double left = std::min(da.x(), db.x()), right = std::max(da.x(), db.x());
    const double top = std::min(da.y(), db.y()), bottom = std::max(da.y(), db.y());
    const QRect visible = QRect(QPoint(int(std::max<double>(left, shown.left())),
                                       int(std::max<double>(top, shown.top()))),
                                QPoint(int(std::min<double>(right - 1, shown.right())),
                                       int(std::min<double>(bottom - 1, shown.bottom()))));
    if (right <= left || bottom <= top || visible.isEmpty())
        return;
    const bool across = mode == GRADIENT_FILL_RECT_H;
    const double first = across ? left : top, steps = across ? right - left : bottom - top;
    // The first line has the first colour, the last one the second.
    const bool reversed = across ? a.x > b.x : a.y > b.y;
    const int from = across ? visible.left() : visible.top(), to = across ? visible.right() : visible.bottom();
    for (int i = from; i <= to; ++i) {
        double t = steps > 1 ? (i - first) / (steps - 1) : 0;
        if (reversed)
            t = 1 - t;
        const QColor c(Channel(a.Red, b.Red, t), Channel(a.Green, b.Green, t), Channel(a.Blue, b.Blue, t));
        if (across)
            p->fillRect(QRect(i, visible.top(), 1, visible.height()), c);
        else
            p->fillRect(QRect(visible.left(), i, visible.width(), 1), c);
    }
}

// A triangle of the mesh, its corners `d` in device pixels, within `shown`.
void FillGradientTriangle(QPainter* p, const TRIVERTEX* const v[3], const QPointF d[3], const QRect& shown)
{
    const double area = (d[1].x() - d[0].x()) * (d[2].y() - d[0].y()) - (d[2].x() - d[0].x()) * (d[1].y() - d[0].y());
    if (area == 0)
        return;
    const double minX = std::min({d[0].x(), d[1].x(), d[2].x()}), maxX = std::max({d[0].x(), d[1].x(), d[2].x()});
    const double minY = std::min({d[0].y(), d[1].y(), d[2].y()}), maxY = std::max({d[0].y(), d[1].y(), d[2].y()});
    const QRect bounds(QPoint(int(std::max<double>(std::floor(minX), shown.left())),
                              int(std::max<double>(std::floor(minY), shown.top()))),
                       QPoint(int(std::min<double>(std::ceil(maxX), shown.right())),
                              int(std::min<double>(std::ceil(maxY), shown.bottom()))));
    if (bounds.isEmpty())
        return;
    // The colour at a pixel's centre mixes the corners' by its place between them. Each line
    // is walked only across the triangle: the weights are linear along it, so the line's run
    // is where all three are at least 0.
    QImage patch(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    patch.fill(Qt::transparent);
    const auto weight = [&](int i, int j, double px, double py) {
        return ((d[i].x() - px) * (d[j].y() - py) - (d[j].x() - px) * (d[i].y() - py)) / area;
    };
    const int edges[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    for (int yy = 0; yy < patch.height(); ++yy) {
        const double py = bounds.top() + yy + 0.5;
        double lo = bounds.left() + 0.5, hi = bounds.right() + 0.5;
        for (const auto& e : edges) {
            // w(px) = w0 + k * (px - lo) along the line
            const double w0 = weight(e[0], e[1], lo, py);
            const double k = weight(e[0], e[1], lo + 1, py) - w0;
            if (k == 0) {
                if (w0 < 0)
                    hi = lo - 1;
                continue;
            }
            const double cut = lo - w0 / k;
            if (k > 0)
                lo = std::max(lo, cut);
            else
                hi = std::min(hi, cut);
        }
        const int x0 = int(std::ceil(lo - 0.5 - 1e-9)) - bounds.left();
        const int x1 = int(std::floor(hi - 0.5 + 1e-9)) - bounds.left();
        auto* line = reinterpret_cast<QRgb*>(patch.scanLine(yy));
        for (int xx = std::max(0, x0); xx <= std::min(patch.width() - 1, x1); ++xx) {
            const double px = bounds.left() + xx + 0.5;
            const double w0 = weight(1, 2, px, py), w1 = weight(2, 0, px, py);
            const double w2 = 1 - w0 - w1;
            if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9)
                continue;
            auto mix = [&](COLOR16 c0, COLOR16 c1, COLOR16 c2) {
                return std::clamp(int(std::lround((c0 >> 8) * w0 + (c1 >> 8) * w1 + (c2 >> 8) * w2)), 0, 255);
            };
            line[xx] = qRgb(mix(v[0]->Red, v[1]->Red, v[2]->Red), mix(v[0]->Green, v[1]->Green, v[2]->Green),
                            mix(v[0]->Blue, v[1]->Blue, v[2]->Blue));
        }
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->drawImage(bounds.topLeft(), patch);
}

} // namespace

BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode)
{
    if (!dc || !vertices || !mesh || mode > GRADIENT_FILL_TRIANGLE)
        return FALSE;
    TGdiRecord rec = dc->MakeRecord("GradientFill");
    rec.Flags = mode;
    for (ULONG i = 0; i < vertexCount; ++i)
        rec.Points.push_back(POINT{vertices[i].x, vertices[i].y});
    dc->Record(rec);
    auto vertex = [&](ULONG i) -> const TRIVERTEX* { return i < vertexCount ? &vertices[i] : nullptr; };
    const int saveRop = dc->rop2;
    dc->rop2 = R2_COPYPEN;
    const bool ok = Begin(dc);
    dc->rop2 = saveRop;
    QPainter* p = ok ? dc->Painter() : nullptr;
    // Only what the device shows is filled: the work of a shape is that of its visible pixels,
    // however far its corners lie (a rectangle four billion units wide was filled one line per
    // column of its whole width).
    QRect shown;
    if (p && p->device()) {
        shown = QRect(0, 0, p->device()->width(), p->device()->height());
        if (p->hasClipping())
            shown &= p->transform().inverted().mapRect(p->clipBoundingRect()).toAlignedRect();
    }
    // corners in device pixels, in doubles: far corners keep their places without passing the int range
    const auto device = [&](const TRIVERTEX& v) {
        if (dc->mapMode == MM_TEXT)
            return QPointF(double(v.x) - dc->windowOrg.x + dc->viewportOrg.x,
                           double(v.y) - dc->windowOrg.y + dc->viewportOrg.y);
        return QPointF(std::round((double(v.x) - dc->windowOrg.x) * dc->viewportExt.cx / dc->windowExt.cx) +
                           dc->viewportOrg.x,
                       std::round((double(v.y) - dc->windowOrg.y) * dc->viewportExt.cy / dc->windowExt.cy) +
                           dc->viewportOrg.y);
    };
    for (ULONG m = 0; m < meshCount; ++m) {
        if (mode != GRADIENT_FILL_TRIANGLE) {
            const auto& r = static_cast<const GRADIENT_RECT*>(mesh)[m];
            const TRIVERTEX* a = vertex(r.UpperLeft);
            const TRIVERTEX* b = vertex(r.LowerRight);
            if (!a || !b)
                return FALSE;
            if (!p || shown.isEmpty())
                continue;
            FillGradientRect(p, *a, *b, device(*a), device(*b), shown, mode);
            continue;
        }
        const auto& tri = static_cast<const GRADIENT_TRIANGLE*>(mesh)[m];
        const TRIVERTEX* v[3] = {vertex(tri.Vertex1), vertex(tri.Vertex2), vertex(tri.Vertex3)};
        if (!v[0] || !v[1] || !v[2])
            return FALSE;
        if (!p || shown.isEmpty())
            continue;
        const QPointF d[3] = {device(*v[0]), device(*v[1]), device(*v[2])};
        FillGradientTriangle(p, v, d, shown);
    }
    return TRUE;
}
