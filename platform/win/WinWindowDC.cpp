// The device contexts of windows and the window calls of the drawing layer, moved out of it: the
// drawing layer (platform_gdi) links only the toolkit's non-widget part, and gets a window's
// context through the hooks this unit sets as the program starts.
#include "platform/win/WinGdi.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace {
// Gives drawing code a context on a Qt widget and answers the window calls that go with it:
// invalidating, measuring, mapping points, focus and painting. Capabilities are found by casting
// the widget to optional interfaces, so a plain widget falls back on ordinary Qt behaviour. A
// context made here remembers its window, draws into an image, and must be released so that the
// window hears its image changed. Painting runs as a pair, BeginPaint taking a context and
// EndPaint giving it back.
IWindowSurface* SurfaceOf(HWND window)
{
    return window ? dynamic_cast<IWindowSurface*>(window) : nullptr;
}

// Prefers the image of the whole framed window when asked for it, then the window's surface. The
// window must not be null, since its size may be read; the caller owns the result until
// ReleaseWindowDC deletes it.
HDC WindowDC(HWND window, bool whole_window)
{
    if (whole_window)
        if (auto* framed = dynamic_cast<INonClientWindow*>(window))
            if (QImage* image = framed->WindowImage()) {
                HDC dc = new DeviceContext(image);
                dc->window = window;
                return dc;
            }
    IWindowSurface* surface = SurfaceOf(window);
    HDC dc = nullptr;
    // Without a usable surface the context gets the widget's size, at least one pixel each way: a
    // 0 by 20 widget gives 1 by 20.
    if (surface && surface->SurfaceImage() && !surface->SurfaceImage()->isNull())
        dc = new DeviceContext(surface->SurfaceImage());
    else
        dc = new DeviceContext(std::max(1, window->width()), std::max(1, window->height()));
    dc->window = window;
    return dc;
}

int ReleaseWindowDC(HWND window, HDC dc)
{
    // A null window falls back on the one stored in the context. Comparing images tells a
    // whole-window context from a client one, as each notifies differently.
    if (auto* framed = dynamic_cast<INonClientWindow*>(window ? window : dc->window))
        if (QImage* image = framed->WindowImage(); image && dc->Image() == image) {
            delete dc;
            framed->WindowImageChanged();
            return 1;
        }
    // Looked up before the delete, because it may read the window out of the context.
    IWindowSurface* surface = SurfaceOf(window ? window : dc->window);
    delete dc;
    if (surface)
        surface->SurfaceChanged(QRect());
    return 1;
}
} // namespace

// Named by the platform's link options, so that every program with windows has this unit and so
// the hooks (it is set before main).
extern "C" const int quelm_window_device_contexts = [] {
    WindowDeviceContexts().get = WindowDC;
    WindowDeviceContexts().release = ReleaseWindowDC;
    return 1;
}();

// ---------------------------------------------------------------- windows

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    if (!window)
        return FALSE;
    if (IWindowSurface* surface = SurfaceOf(window)) {
        if (rect) {
            const QRect r = RectToQRect(*rect);
            surface->InvalidateArea(&r, erase != 0);
        } else {
            surface->InvalidateArea(nullptr, erase != 0);
        }
        return TRUE;
    }
    // A plain widget only queues a repaint here; the erase flag has no effect on it.
    if (rect)
        window->update(RectToQRect(*rect));
    else
        window->update();
    return TRUE;
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase)
{
    // A null region stands for the whole window, while an empty one invalidates nothing.
    if (!region)
        return InvalidateRect(window, nullptr, erase);
    for (const QRect& r : region->region) {
        const RECT rr = QRectToRect(r);
        InvalidateRect(window, &rr, erase);
    }
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    if (!window)
        return FALSE;
    // Unlike update(), repaint() paints before it returns instead of waiting for the event loop.
    window->repaint();
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!window || !rect)
        return FALSE;
    *rect = RECT{0, 0, window->width(), window->height()};
    // With a client box of 192 by 76 inside a 200 by 100 widget, the result is 0, 0, 192, 76.
    if (auto* framed = dynamic_cast<INonClientWindow*>(window); framed && framed->WindowImage())
        *rect = RECT{0, 0, framed->ClientBox().width(), framed->ClientBox().height()};
    return TRUE;
}

namespace {
// Where client coordinates start inside the window: past its non-client band.
QPoint ClientOrigin(HWND window)
{
    if (auto* framed = dynamic_cast<INonClientWindow*>(window); framed && framed->WindowImage())
        return framed->ClientBox().topLeft();
    return QPoint();
}
} // namespace

BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (!window || !rect)
        return FALSE;
    // Covers the whole widget, with right and bottom exclusive: 200 by 80 at (100, 50) gives 100,
    // 50, 300, 130.
    const QPoint g = window->mapToGlobal(QPoint(0, 0));
    *rect = RECT{g.x(), g.y(), g.x() + window->width(), g.y() + window->height()};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    if (!window || !point)
        return FALSE;
    const QPoint g = window->mapToGlobal(QPoint(point->x, point->y) + ClientOrigin(window));
    *point = POINT{g.x(), g.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    if (!window || !point)
        return FALSE;
    // Undoes ClientToScreen, so the origin is subtracted after the mapping.
    const QPoint l = window->mapFromGlobal(QPoint(point->x, point->y)) - ClientOrigin(window);
    *point = POINT{l.x(), l.y()};
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return window != nullptr;
}

BOOL IsWindowVisible(HWND window)
{
    return window && window->isVisible();
}

HWND GetFocus()
{
    return QApplication::focusWidget();
}

HWND SetFocus(HWND window)
{
    // Read before the focus moves, since the previous holder is returned.
    HWND old = GetFocus();
    if (window)
        window->setFocus(Qt::OtherFocusReason);
    return old;
}

// ---------------------------------------------------------------- painting

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    if (!window || !paint)
        return nullptr;
    HDC dc = GetDC(window);
    QRegion region;
    bool erase = true;
    auto* source = dynamic_cast<IUpdateRegionSource*>(window);
    // With no update region to take, the whole widget counts as needing paint.
    if (!source || !source->TakeUpdateRegion(&region, &erase))
        region = QRegion(0, 0, window->width(), window->height());
    dc->hasSystemClip = true;
    dc->systemClip = region;
    paint->hdc = dc;
    paint->fErase = erase ? TRUE : FALSE;
    // The bounding box may cover more than the region; the clip keeps the exact shape.
    paint->rcPaint = QRectToRect(region.boundingRect());
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}
