/*
 * Turns Qt events on a host widget into message records and runs them through the control:
 * SendToControl calls WindowProc, which leads to WndProc, Dispatch and, for what is left,
 * DefaultHandler. A static map ties widgets to controls, and further statics hold the entered
 * control, the one being left and the drag under way. Invalid areas gather on the host until a
 * paint event or PaintPending sends WM_PAINT with a context on an image or the backing store. A
 * handler may free its own control, so much of the code checks a link, a QPointer or a life flag
 * after a send.
 */
#include "platform/framework/Controls.h"

#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/TypedNumbers.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinFrameControl.h"
#include "platform/win/WinLook.h"

#include <QBackingStore>
#include <QChildEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <qguiapplication_platform.h>
#include <string>
#include <unordered_map>

// Several cursors share a shape because Qt has no counterpart: crSQLWait shows as the wait cursor
// and crMultiDrag as the copy cursor. Whatever is not listed falls to the arrow.
Qt::CursorShape CursorShapeOf(TCursor cursor)
{
    switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait: return Qt::WaitCursor;
    case crDrag: return Qt::DragCopyCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop: return Qt::ForbiddenCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// ---------------------------------------------------------------- shift state

namespace {
// The modifiers of the Qt event being translated; outside an event, the keyboard's.
bool haveEventModifiers = false;
// Means something only while haveEventModifiers is true.
Qt::KeyboardModifiers eventModifiers;

// Scope guard that makes one event's modifiers current and puts the former ones back at its end.
// Saving the former pair lets guards nest: a handler that runs a modal loop gets events of its
// own, and once they are done the outer event's modifiers hold again.
struct EventModifiers {
    explicit EventModifiers(Qt::KeyboardModifiers m) : savedHave_(haveEventModifiers), saved_(eventModifiers)
    {
        haveEventModifiers = true;
        eventModifiers = m;
    }
    ~EventModifiers()
    {
        haveEventModifiers = savedHave_;
        eventModifiers = saved_;
    }
    bool savedHave_;
    Qt::KeyboardModifiers saved_;
};

Qt::KeyboardModifiers CurrentModifiers()
{
    // The keyboard's state now can differ from the state when a queued event was made (Shift may
    // be up again by then), so the event's own modifiers win while there is one.
    return haveEventModifiers ? eventModifiers : QGuiApplication::queryKeyboardModifiers();
}
} // namespace

// The key data is not read, since it carries no Shift or Ctrl state. The answer is right for a key
// message only while KeyPress or KeyRelease holds its EventModifiers guard; outside it the live
// keyboard is asked.
TShiftState KeyDataToShiftState(LPARAM)
{
    const Qt::KeyboardModifiers m = CurrentModifiers();
    TShiftState s;
    if (m & Qt::ShiftModifier)
        s << ssShift;
    if (m & Qt::ControlModifier)
        s << ssCtrl;
    if (m & Qt::AltModifier)
        s << ssAlt;
    return s;
}

// Shift, Ctrl and the buttons come from the MK_ bits of the message. Alt has no such bit and is
// taken from the current modifiers: MK_SHIFT | MK_LBUTTON with Alt held gives ssShift, ssLeft and
// ssAlt.
TShiftState KeysToShiftState(UINT keys)
{
    TShiftState s;
    if (keys & MK_SHIFT)
        s << ssShift;
    if (keys & MK_CONTROL)
        s << ssCtrl;
    if (keys & MK_LBUTTON)
        s << ssLeft;
    if (keys & MK_RBUTTON)
        s << ssRight;
    if (keys & MK_MBUTTON)
        s << ssMiddle;
    if (CurrentModifiers() & Qt::AltModifier)
        s << ssAlt;
    return s;
}

// ---------------------------------------------------------------- TControlHost

TControlHost::TControlHost(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to fill the background before paintEvent. The paint code must therefore cover
    // what it is asked for, or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking Qt reports moves only while a button is held, and WM_MOUSEMOVE and
    // WM_NCMOUSEMOVE would be missing while the mouse just passes over.
    setMouseTracking(true);
    // Both ranges end at 100 until SetBarInfo gives another, as a fresh standard scroll bar's
    // does.
    info_[0].nMax = info_[1].nMax = 100;
}

TControlHost::~TControlHost() = default;

// Null for an index that is neither bar, and also for a bar not shown so far, since ShowBar makes
// the widgets on demand.
QScrollBar* TControlHost::Bar(int bar) const
{
    return (bar == SB_HORZ || bar == SB_VERT) ? bars_[bar] : nullptr;
}

// Takes the band off all sides and the shown bars off the right and the bottom, so the origin
// depends on the band alone. A 200 x 100 widget with a band of 2 and a vertical bar 17 wide gives
// 179 x 96 at (2, 2). A widget smaller than its frame gives size 0, not a negative one.
QRect TControlHost::ClientArea() const
{
    int w = width() - band_.left() - band_.right(), h = height() - band_.top() - band_.bottom();
    if (barShown_[SB_VERT])
        w -= GetSystemMetrics(SM_CXVSCROLL);
    if (barShown_[SB_HORZ])
        h -= GetSystemMetrics(SM_CYHSCROLL);
    return QRect(band_.left(), band_.top(), std::max(0, w), std::max(0, h));
}

// Null tells callers that there is no frame to paint. A new size makes a new image in the face
// colour without the old frame on it, so WM_NCPAINT has to run again afterwards; resizeEvent marks
// the band for that.
QImage* TControlHost::WindowImage()
{
    if (band_.isNull())
        return nullptr;
    if (frame_.size() != size()) {
        frame_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        frame_.fill(ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    }
    return &frame_;
}

// Asks the control through WM_NCCALCSIZE how much frame it wants and turns the answer into
// margins. Geometry (10, 20) of 100 x 50 goes out as 10, 20, 110, 70; a client edge brings back
// 12, 22, 108, 68, which is a band of 2 on each side. An answer larger than the window is cut to
// margins of 0.
void TControlHost::CalcBand()
{
    if (!control_)
        return;
    const QRect g = geometry();
    // Right and bottom are built from the size because RECT's edges are exclusive, while
    // QRect::right() names the last pixel inside.
    RECT r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    Send(WM_NCCALCSIZE, FALSE, LPARAM(&r));
    QMargins band(std::max(0, int(r.left - g.left())), std::max(0, int(r.top - g.top())),
                  std::max(0, int(g.left() + g.width() - r.right)), std::max(0, int(g.top() + g.height() - r.bottom)));
    // The message runs the control's code, which may have freed the control, so the link is tested
    // again before it is used below.
    if (!control_ || band == band_)
        return;
    band_ = band;
    ncDirty_ = true;
    LayoutBars();
    // A surface that already has the new client size keeps its pixels, and only what was waiting
    // is painted.
    if (surface_.size() != ClientArea().size().expandedTo(QSize(1, 1)))
        SurfaceResized();
    // Child widgets sit in host coordinates, so they have to shift along when the origin of the
    // client area moves.
    if (auto* w = dynamic_cast<TWinControl*>(control_))
        w->SetClientOffset(TPoint(band.left(), band.top()));
    update();
}

// Marks the band for painting even when its width stays the same, in which case CalcBand returns
// early: a style change can alter only the look of the edge.
void TControlHost::FrameChanged()
{
    CalcBand();
    ncDirty_ = true;
    update();
}

// The order of the tests decides: the client area first, then the shown bars, then the sizing
// frame, and HTBORDER for whatever of the window is left. The position is in screen coordinates,
// as WM_NCHITTEST carries it.
int TControlHost::DefaultHitTest(const QPoint& screen) const
{
    const QPoint p = mapFromGlobal(screen);
    if (!rect().contains(p))
        return HTNOWHERE;
    const QRect client = ClientArea();
    if (client.contains(p))
        return HTCLIENT;
    for (int bar : {SB_VERT, SB_HORZ})
        if (barShown_[bar] && bars_[bar] && bars_[bar]->geometry().contains(p))
            return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    const DWORD style = control_ ? DWORD(control_->StyleWord(GWL_STYLE)) : 0;
    if (style & WS_THICKFRAME) {
        // the sizing frame: edges and, 8 pixels along, corners
        const int corner = 8;
        // The first four say on which strip of the band the point lies, the next four whether it
        // is close enough to a corner. In a 100 x 100 window with a frame of 4, (6, 2) is on the
        // top strip and within 8 of the left, so it sizes the top left corner, while (50, 2) sizes
        // the top alone. Corners are tested before edges for that reason.
        const bool left = p.x() < band_.left(), right = p.x() >= width() - band_.right();
        const bool top = p.y() < band_.top(), bottom = p.y() >= height() - band_.bottom();
        const bool nearLeft = p.x() < corner, nearRight = p.x() >= width() - corner;
        const bool nearTop = p.y() < corner, nearBottom = p.y() >= height() - corner;
        if ((top && nearLeft) || (left && nearTop))
            return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop))
            return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom))
            return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom))
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    return HTBORDER;
}

void TControlHost::SurfaceResized()
{
    // The surface takes the client area's new size when it is next painted or drawn on: a window
    // laid out before it shows (sized, then its scroll bars shown one by one) makes one surface,
    // not one filled and copied at each size it passes through.
    if (PlainPaths())
        OwnSurface();
    // The whole client area waits for a paint; the minimum of 1 x 1 matches the smallest surface
    // OwnSurface makes.
    invalid_ = QRegion(QRect(QPoint(0, 0), ClientArea().size().expandedTo(QSize(1, 1))));
}

QImage* TControlHost::SurfaceImage()
{
    if (surface_.isNull() && paintedInStore_ && !inPaint_ && redraw_ && !layered_ && control_ && !PlainPaths()) {
        // drawn on at once while all of the client area waits to be painted: the paint to come
        // paints over the drawing wherever the control paints, as it would over an image of the
        // window's own, and leaves the rest as drawn, so the drawing goes straight into the
        // backing store (a grid draws its border so at the end of each update: an image made for
        // it, a copy of the client area, was most of the first sort of a wide table)
        const QRect client(QPoint(0, 0), ClientArea().size());
        // True when no client pixel lies outside the invalid region. If one did, the coming paint
        // would not go over it, and the drawing has to go to an image that is kept.
        if (!client.isEmpty() && (QRegion(client) - invalid_).isEmpty()) {
            storeDrawing_ = StoreView();
            // A null view has size 0 x 0 and fails here, so drawing falls through to the window's
            // own image. The view is kept in a member because the caller gets a pointer to it.
            if (storeDrawing_.size() == client.size())
                return &storeDrawing_;
        }
    }
    return OwnSurface();
}

// Gives an image of the client size, in this order: the target of a paint that runs elsewhere, the
// present surface if its size fits, a part of the pixels it already lies in, and last a new image.
// The last two set invalid_ to the whole area, except when a new image could be copied from the
// backing store.
QImage* TControlHost::OwnSurface()
{
    // during a paint straight into the backing store, drawing goes where the paint goes
    if (inPaint_ && paintTarget_ && paintTarget_ != &surface_)
        return paintTarget_;
    const QSize size = ClientArea().size().expandedTo(QSize(1, 1));
    if (surface_.size() != size) {
        // Within the pixels the surface lies in, and not less than half of them: it becomes that
        // part of them, each pixel it keeps where it was, what it did not cover before blank (as
        // a surface made anew would show them). Not while a copy of the surface is held: the
        // copy shares its pixels, which the part would draw on behind the copy's back.
        const bool alone = surface_.isDetached();
        // The first surface that has to change size becomes the room that later ones are cut from.
        // `alone` is taken before this assignment, because the assignment itself shares the pixels
        // and would make the surface look held by someone else.
        if (!surface_.isNull() && surfaceRoom_.isNull() && alone && !PlainPaths())
            surfaceRoom_ = surface_;
        const QSize room = surfaceRoom_.size();
        // Pointer and stride show that the surface still lies in the room. The last test keeps a
        // small window from holding a large block: a room of 400 x 300 (120000 pixels) serves 383
        // x 300, as twice 114900 is enough, but not 190 x 300, as twice 57000 is 114000. The
        // products are 64-bit so that large sizes do not overflow.
        if (alone && !surfaceRoom_.isNull() && surface_.constBits() == surfaceRoom_.constBits() &&
            surface_.bytesPerLine() == surfaceRoom_.bytesPerLine() && size.width() <= room.width() &&
            size.height() <= room.height() && 2 * qint64(size.width()) * size.height() >= qint64(room.width()) * room.height()) {
            const QSize old = surface_.size();
            // (the part holds a copy of the room: the pixels live while any copy of the part does)
            auto* const held = new QImage(surfaceRoom_);
            // The pixels are reached through constBits because bits() would detach the room from
            // the copy just made and hand out other memory. The cleanup function deletes that copy
            // with the last user of the part.
            surface_ = QImage(const_cast<uchar*>(surfaceRoom_.constBits()), size.width(), size.height(),
                              surfaceRoom_.bytesPerLine(), QImage::Format_RGB32,
                              [](void* image) { delete static_cast<QImage*>(image); }, held);
            // Growing from 383 x 300 back to 400 x 300 whitens the 17 columns from x = 383 on,
            // which may still hold drawing from before the surface shrank.
            if (size.width() > old.width() || size.height() > old.height()) {
                QPainter p(&surface_);
                for (const QRect& blank : QRegion(QRect(QPoint(0, 0), size)) - QRegion(QRect(QPoint(0, 0), old)))
                    p.fillRect(blank, Qt::white);
            }
            invalid_ = QRegion(QRect(QPoint(0, 0), size));
            return &surface_;
        }
        surfaceRoom_ = QImage();
        QImage fresh(size, QImage::Format_RGB32);
        bool kept = false;
        // The former picture is carried over at the top left, so something sensible is there until
        // the paint that the full invalid region asks for.
        if (!surface_.isNull()) {
            fresh.fill(Qt::white);
            QPainter p(&fresh);
            p.drawImage(0, 0, surface_);
        } else if (const QImage shown = paintedInStore_ ? StoreView() : QImage(); shown.size() == size) {
            // painted into the backing store until now: the surface starts as the window shows,
            // copied from the store's own pixels (a picture taken through the screen costs all
            // of the screen's pixels, composed, converted and copied again: a third of the first
            // sort of a wide table), and what waits to be painted still waits
            for (int y = 0; y < size.height(); ++y)
                std::memcpy(fresh.scanLine(y), shown.constScanLine(y), size_t(size.width()) * 4);
            // Only this case leaves invalid_ alone: the copied pixels are what the window shows,
            // so nothing beyond the areas already waiting needs a paint.
            kept = true;
        } else {
            fresh.fill(Qt::white);
        }
        // Replaces the surface only after the old one has been drawn into the new image.
        surface_ = fresh;
        if (!kept)
            invalid_ = QRegion(QRect(QPoint(0, 0), size));
    }
    return &surface_;
}

// A null image means that the store's pixels cannot be used directly; callers then fall back to a
// surface. The image returned does not own its pixels, so it is asked for anew each time and held
// only briefly.
QImage TControlHost::StoreView(const QPainter* painting)
{
    QWidget* top = window();
    QBackingStore* store = backingStore();
    // One store pixel has to stand for one widget unit, so a scaled display is refused, as is a
    // widget that is not visible.
    if (!store || !isVisible() || devicePixelRatio() != 1)
        return QImage();
    QPaintDevice* shown = store->paintDevice();
    if (!shown || shown->devType() != QInternal::Image)
        return QImage();
    QPaintDevice* device = shown;
    if (painting) {
        // a paint of the widget draws into the store (perhaps through another image over its
        // pixels), not into a picture taken of it (grab, render)
        device = painting->paintEngine() ? painting->paintEngine()->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image ||
            static_cast<QImage*>(device)->size() != static_cast<const QImage*>(shown)->size() ||
            painting->deviceTransform().type() > QTransform::TxTranslate)
            return QImage();
    }
    auto* image = static_cast<QImage*>(device);
    // The offsets below and the row copy in OwnSurface count 4 bytes a pixel, which holds for this
    // format.
    if (image->format() != QImage::Format_RGB32 || image->devicePixelRatio() != 1.0)
        return QImage();
    const QRect client = ClientArea();
    if (client.isEmpty())
        return QImage();
    // nothing over the client area: no child inside it, no widget above it on the way to the
    // top-level, none with a window of its own (which has a store of its own)
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow() && w->isVisible() && w->geometry().intersects(client))
            return QImage();
    QRect area = client;
    // Climbs to the top-level window and adds each widget's position, so that `area` ends up in
    // the top-level's coordinates, which are also those of the store. Only the siblings after `w`
    // are looked at, because Qt stacks later children above earlier ones.
    for (QWidget* w = this; w != top; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_NativeWindow))
            return QImage();
        QWidget* parent = w->parentWidget();
        if (!parent)
            return QImage();
        area.translate(w->pos());
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i)
            if (auto* s = qobject_cast<QWidget*>(siblings[i]); s && !s->isWindow() && s->isVisible() && s->geometry().intersects(area))
                return QImage();
    }
    if (!image->rect().contains(area))
        return QImage();
    // The painter must put the client's corner on the same store pixel that the climb arrived at;
    // otherwise this paint goes to another place than the window's own spot in the store.
    if (painting && painting->deviceTransform().map(client.topLeft()) != area.topLeft())
        return QImage();
    // Byte offset of the area's first pixel: for an area at (10, 5) and rows of 3200 bytes it is 5
    // * 3200 + 10 * 4 = 16040. The view keeps the store's row length, so its rows are not
    // contiguous when the area is narrower than the window.
    uchar* bits = image->bits() + qsizetype(area.y()) * image->bytesPerLine() + qsizetype(area.x()) * 4;
    return QImage(bits, area.width(), area.height(), image->bytesPerLine(), QImage::Format_RGB32);
}

// Works only from inside paintEvent, since it opens a painter on the widget to learn where the
// paint goes. On false nothing has been painted and invalid_ is as it was.
bool TControlHost::PaintIntoStore(const QRegion& region)
{
    if (PlainPaths() || !surface_.isNull() || layered_ || !control_ || !redraw_)
        return false;
    QImage view;
    {
        // The block closes this painter before any other is opened: Qt takes one active painter
        // per device, and paintEvent opens its own on the widget afterwards.
        const QPainter painting(this);
        view = StoreView(&painting);
    }
    if (view.isNull())
        return false;
    // From now on SurfaceImage may draw into the store, and a surface made later starts from the
    // store's pixels.
    paintedInStore_ = true;
    const QRect client = ClientArea();
    const QRegion area = (region & client).translated(-client.topLeft());
    // Taken off before the messages go out, so that what a handler invalidates during the paint
    // stays waiting for the next one.
    invalid_ -= area;
    PaintFrame();
    // WM_NCPAINT has just run the control's code, hence the second look at control_.
    if (control_ && !area.isEmpty())
        PaintOn(view, area);
    return true;
}

// An invalid size is the answer for a window that keeps an image or whose store cannot be drawn
// on. The store is tested afresh at each call, because a widget laid over the client area changes
// the answer.
QSize TControlHost::ImagelessSize()
{
    if (PlainPaths() || !surface_.isNull() || layered_ || !paintedInStore_ || StoreView().isNull())
        return QSize();
    return ClientArea().size();
}

void TControlHost::MoveShownPixels(const QRect& area, int dx, int dy)
{
    // The area comes in client coordinates and QWidget::scroll wants widget coordinates, so the
    // band is added. Qt moves the pixels and schedules a paint for the strip it uncovers.
    scroll(dx, dy, area.translated(band_.left(), band_.top()));
}

void TControlHost::SurfaceChanged(const QRect& area)
{
    if (inPaint_ && paintTarget_ && paintTarget_ != &surface_)
        return; // shown by the paint under way
    // A null rectangle stands for the whole widget, band included.
    if (area.isNull())
        update();
    else
        update(area.translated(band_.left(), band_.top()));
}

void TControlHost::InvalidateArea(const QRect* area, bool)
{
    const QRect all(QPoint(0, 0), ClientArea().size());
    // A null pointer means the whole client area; a rectangle is cut to it, and one that lies
    // wholly outside changes nothing.
    const QRect r = area ? area->intersected(all) : all;
    if (r.isEmpty())
        return;
    // Recorded even while redraw is off. No update is asked for then; SetRedraw(true) does so once
    // for everything that has gathered.
    invalid_ += r;
    if (redraw_)
        update(r.translated(band_.left(), band_.top()));
}

LRESULT TControlHost::DeliverMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Send(msg, wParam, lParam);
}

// Builds the record, runs WindowProc at once and returns its Result. The depth counter covers the
// call, so that ~TControl can tell it was reached from inside a handler and leaves the widget to
// deleteLater.
LRESULT TControlHostLink::SendToControl(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!control_)
        return 0;
    TControl* control = control_;
    TMessage m{msg, wParam, lParam, 0};
    ++dispatchDepth_;
    try {
        control->WindowProc(m);
    } catch (...) {
        // The member is passed, not the local pointer: a handler that freed the control before it
        // threw has left the member null, while the local pointer would dangle.
        Application->HandleException(control_);
    }
    // Also reached after a caught exception, so the count stays balanced.
    --dispatchDepth_;
    return m.Result;
}

LRESULT TControlHost::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendToControl(msg, wParam, lParam);
}

void TControlHost::SetRedraw(bool on)
{
    if (on == redraw_)
        return;
    redraw_ = on;
    if (on && !invalid_.isEmpty())
        update();
}

// Paints what waits without going through the event queue: first the frame, then the client area,
// either into the backing store or onto the surface. The control is tested again in between
// because WM_NCPAINT may have freed it.
void TControlHost::PaintPending()
{
    if (!control_ || !redraw_)
        return;
    PaintFrame();
    if (!control_)
        return;
    if (surface_.isNull() && !PlainPaths() && !layered_) {
        // no surface: what is invalid is painted into the backing store now, by the toolkit's
        // own paint
        if (invalid_.isEmpty())
            return;
        // repaint calls paintEvent before it returns, and paintEvent takes the store path. The
        // test of inPaint_ keeps it from being called inside a paint that is already running.
        if (!inPaint_ && !StoreView().isNull()) {
            repaint(invalid_.translated(band_.left(), band_.top()));
            return;
        }
    }
    PaintSurface();
}

void TControlHost::PaintFrame()
{
    if (ncDirty_ && !band_.isNull()) {
        // Cleared before the message goes out, so a frame change made by the handler marks the
        // band again and is not lost.
        ncDirty_ = false;
        // Called for its effect: the image has to exist in the window's present size before the
        // handler draws on it.
        WindowImage();
        Send(WM_NCPAINT, 1, 0); // 1: the whole frame
    }
}

void TControlHost::PaintSurface()
{
    if (!control_ || !redraw_)
        return;
    // Must come before invalid_ is read, because making or resizing the surface sets invalid_ to
    // the whole area.
    OwnSurface();
    const QRegion region = invalid_.intersected(QRect(QPoint(0, 0), surface_.size()));
    // Emptied before the paint, so that areas invalidated by the paint handlers are kept for the
    // next round.
    invalid_ = QRegion();
    if (region.isEmpty())
        return;
    PaintOn(surface_, region);
}

// Runs one WM_PAINT. The painter and the device context live on this stack frame, so a control may
// use the context only until the message returns.
void TControlHost::PaintOn(QImage& target, const QRegion& region)
{
    // Contexts handed out for drawing "at once" are given back before a painter opens on the same
    // image, since Qt allows one active painter per device.
    control_->FreeDeviceContexts();
    QPainter painter(&target);
    DeviceContext dc(&painter, target.size());
    dc.hasSystemClip = true;
    dc.systemClip = region;
    dc.Recorder = PaintRecorder;
    dc.window = this;
    // A control with csOpaque covers all its pixels itself, so the fill is saved for it. For the
    // others the background goes in first, clipped to the region so that pixels outside it stay as
    // they are.
    if (!control_->ControlStyle.Contains(csOpaque)) {
        painter.setClipRegion(region);
        painter.fillRect(target.rect(), ColorRefToQColor(ColorToColorRef(control_->Color())));
    }
    ++PaintCount;
    // While the message runs, TakeUpdateRegion answers with this region and OwnSurface with this
    // target, so code that asks for its own drawing surface in a paint draws where the paint goes.
    painting_ = region;
    inPaint_ = true;
    paintTarget_ = &target;
    // A destructor ends the paint state, so that it is reset on every way out of this function.
    struct PaintEnd {
        TControlHost* host;
        ~PaintEnd()
        {
            host->inPaint_ = false;
            host->paintTarget_ = nullptr;
        }
    } end{this};
    Send(WM_PAINT, WPARAM(&dc), 0);
    // a colour-keyed window's shape follows what it painted (set outside the paint)
    if (layered_ && look_.useKey && layeredImage_.isNull())
        QTimer::singleShot(0, this, [this] { UpdateLayeredMask(); });
}

bool TControlHost::TakeUpdateRegion(QRegion* region, bool* erase)
{
    if (inPaint_) {
        *region = painting_;
        *erase = false; // the host has filled the background already
        return true;
    }
    *region = invalid_.intersected(QRect(QPoint(0, 0), ClientArea().size()));
    invalid_ = QRegion();
    *erase = true;
    return true;
}

namespace {

// Whether the window system shows a translucent window composed over what lies below. An X
// server does so only while a compositing manager runs (it owns the selection _NET_WM_CM_S<n>
// of the screen); without one the window's colours show unblended, its translucent pixels as
// dark ones. The other window systems compose. The X connection is asked through the library
// the window system's plugin has loaded, looked up by name.
bool ControlsTranslucencyAvailable()
{
    // Only X is asked; on any other platform the answer is yes without a look.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // RTLD_NOLOAD yields a handle only when the library is already in the process, so nothing new
    // is loaded. The handle still counts a reference, which both ways out below give back with
    // dlclose.
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb)
        return false;
    if (!x11 || !x11->connection()) {
        dlclose(xcb);
        return false;
    }
    // Local mirrors of the library's structures, which spare the build its headers. Order and
    // width of the fields must stay as the binary interface has them, because the replies are read
    // through these types.
    struct Cookie {
        unsigned int sequence;
    };
    struct AtomReply {
        uint8_t responseType, pad;
        uint16_t sequence;
        uint32_t length, atom;
    };
    struct OwnerReply {
        uint8_t responseType, pad;
        uint16_t sequence;
        uint32_t length, owner;
    };
    using InternAtom = Cookie (*)(xcb_connection_t*, uint8_t, uint16_t, const char*);
    using InternAtomReply = AtomReply* (*)(xcb_connection_t*, Cookie, void**);
    using SelectionOwner = Cookie (*)(xcb_connection_t*, uint32_t);
    using SelectionOwnerReply = OwnerReply* (*)(xcb_connection_t*, Cookie, void**);
    const auto internAtom = reinterpret_cast<InternAtom>(dlsym(xcb, "xcb_intern_atom"));
    const auto internAtomReply = reinterpret_cast<InternAtomReply>(dlsym(xcb, "xcb_intern_atom_reply"));
    const auto owner = reinterpret_cast<SelectionOwner>(dlsym(xcb, "xcb_get_selection_owner"));
    const auto ownerReply = reinterpret_cast<SelectionOwnerReply>(dlsym(xcb, "xcb_get_selection_owner_reply"));
    // Stays false when a function or a reply is missing, so the windows then show opaque.
    bool composed = false;
    if (internAtom && internAtomReply && owner && ownerReply) {
        // the screen of the display name (":0.1" is screen 1)
        int screen = 0;
        const QByteArray display = qgetenv("DISPLAY");
        // A dot separates the screen only when it comes after the last colon. ":0.1" gives screen
        // 1; in "my.host:0" the dot belongs to the host name, and the screen stays 0.
        const int dot = display.lastIndexOf('.');
        bool ok = false;
        const int named = dot > display.lastIndexOf(':') ? display.mid(dot + 1).toInt(&ok) : 0;
        if (ok)
            screen = std::clamp(named, 0, 255);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        xcb_connection_t* c = x11->connection();
        // Both replies are waited for here. They are allocated by the library and belong to the
        // caller, hence the std::free on each.
        if (AtomReply* atom = internAtomReply(c, internAtom(c, 0, uint16_t(name.size()), name.c_str()), nullptr)) {
            if (OwnerReply* reply = ownerReply(c, owner(c, atom->atom), nullptr)) {
                // Owner 0 means that no window holds the selection, so no compositing manager
                // runs.
                composed = reply->owner != 0;
                std::free(reply);
            }
            std::free(atom);
        }
    }
    dlclose(xcb);
    return composed;
}

} // namespace

// An empty function is allowed: SetLayeredLook then takes translucency as available.
std::function<bool()> TControlHost::TranslucencyAvailable = ControlsTranslucencyAvailable;

void TControlHost::SetLayeredLook(const TLayeredLook& look)
{
    look_ = look;
    // Asked again at each call, so a compositing manager started or stopped since the last one is
    // noticed. A child window is not asked about and keeps its translucent drawing.
    opaqueLayers_ = isWindow() && TranslucencyAvailable && !TranslucencyAvailable();
    // The attributes are set with the first look only; later calls just change how the window is
    // composed.
    if (!layered_) {
        layered_ = true;
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
    }
    // Without alpha per pixel the painted surface is what shows, so an image given earlier must
    // not stay in front of it.
    if (!look_.perPixelAlpha)
        layeredImage_ = QImage();
    UpdateLayeredMask();
    update();
}

void TControlHost::SetLayeredImage(const QImage& premultiplied)
{
    // Converted once here, so that LayeredPixels can return the image as it is when there is no
    // colour key and translucency works.
    layeredImage_ = premultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    UpdateLayeredMask();
    update();
}

QImage TControlHost::LayeredPixels()
{
    QImage pixels = !layeredImage_.isNull() ? layeredImage_
                                            : OwnSurface()->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (look_.useKey) {
        // The key carries no alpha, so only the colour bits are compared, and only pixels that are
        // fully opaque can match. In premultiplied form a translucent pixel holds a scaled colour,
        // which could equal the key by chance.
        const QRgb key = ColorRefToQColor(look_.key).rgb() & 0xFFFFFF;
        for (int y = 0; y < pixels.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    if (opaqueLayers_ && (look_.perPixelAlpha || look_.alpha < 255)) {
        // no translucency: the pixels at least half as covered as the most covered one show
        // opaque in their own colour, the others not at all
        pixels = pixels.convertToFormat(QImage::Format_ARGB32);
        int most = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                most = std::max(most, qAlpha(line[x]));
        }
        // With a highest alpha of 200 the limit is 100: a pixel of alpha 100 becomes opaque and
        // one of 99 disappears. The lower bound of 1 keeps an image that is transparent throughout
        // from turning opaque. The work is done on straight colours, since a premultiplied pixel
        // made opaque would show darker than its own colour.
        const int half = std::max(1, (most + 1) / 2);
        for (int y = 0; y < pixels.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                line[x] = qAlpha(line[x]) >= half ? (line[x] | 0xFF000000u) : 0;
        }
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return pixels;
}

void TControlHost::SetWindowShape(const QRegion* shape)
{
    // A null pointer removes the shape, while an empty region is a shape: the window then shows
    // nothing and takes no mouse input.
    shaped_ = shape != nullptr;
    shape_ = shape ? *shape : QRegion();
    UpdateLayeredMask();
}

bool TControlHost::WindowShape(QRegion* shape) const
{
    if (shaped_)
        *shape = shape_;
    return shaped_;
}

void TControlHost::UpdateLayeredMask()
{
    // what the window shows and where it takes the mouse: its region, narrowed by a layered
    // window's transparent pixels
    const bool keyed = layered_ && isWindow() && (look_.useKey || look_.perPixelAlpha || look_.alpha == 0);
    // A layered window with nothing but a constant alpha above 0, say 128, needs no mask of its
    // own: all of it is visible and takes the mouse.
    if (!keyed && !shaped_) {
        clearMask();
        return;
    }
    QRegion shown = shaped_ ? shape_ : QRegion(rect());
    if (keyed) {
        const QImage pixels = LayeredPixels();
        QRegion opaque;
        // With a constant alpha of 0 the rows are not looked at and `opaque` stays empty, so the
        // whole window lets the mouse through.
        if (look_.alpha > 0)
            for (int y = 0; y < pixels.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
                // Cuts the row into runs of pixels that are not fully transparent. The alphas 0 0
                // 9 255 0 7 give a run of 2 from x = 2 and a run of 1 at x = 5; a row without such
                // pixels adds nothing.
                int x = 0;
                while (x < pixels.width()) {
                    while (x < pixels.width() && qAlpha(line[x]) == 0)
                        ++x;
                    const int start = x;
                    while (x < pixels.width() && qAlpha(line[x]) != 0)
                        ++x;
                    if (x > start)
                        opaque += QRect(start, y, x - start, 1);
                }
            }
        shown &= opaque;
    }
    // an empty mask would show the whole window: keep one pixel outside it instead
    setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : shown);
}

// A layered window is composed afresh from its pixels. Any other is painted into the store or onto
// the surface first, and then the painter below adds the band, copies the surface if there is one
// and fills the corner between the bars.
void TControlHost::paintEvent(QPaintEvent* e)
{
    if (layered_) {
        // Runs before the painter opens, because WM_PAINT has to bring the surface up to date
        // before LayeredPixels reads it.
        PaintPending();
        QPainter p(this);
        // Source mode replaces the pixels. Drawn over them in the usual way, a transparent fill
        // would change nothing and the former picture would show through.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(e->rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Where translucency is missing, LayeredPixels has already made each pixel opaque or
        // empty, so the constant alpha is not applied on top.
        if (!opaqueLayers_)
            p.setOpacity(look_.alpha / 255.0);
        p.drawImage(QPoint(0, 0), LayeredPixels());
        return;
    }
    // Has to come before the painter further down is opened, since PaintIntoStore opens one on the
    // widget itself.
    const bool inStore = PaintIntoStore(e->region());
    if (!inStore && control_ && redraw_) {
        PaintFrame();
        PaintSurface();
    }
    QPainter p(this);
    const QRect client = ClientArea();
    if (QImage* frame = WindowImage()) {
        // the band around the client area, as WM_NCPAINT left it
        for (const QRect& side : QRegion(rect()) - QRegion(client))
            DrawImageOneToOne(p, side.topLeft(), *frame, side);
    }
    // After a paint into the store the client area is finished. A surface still has to be copied
    // to the window, and only the part the event asks for is.
    if (!inStore) {
        const QRect part = e->rect().intersected(client);
        DrawImageOneToOne(p, part.topLeft(), *OwnSurface(), part.translated(-client.topLeft()));
    }
    // The square where the two bars meet belongs to neither of them, and no other step paints it.
    if (barShown_[SB_HORZ] && barShown_[SB_VERT]) {
        const QRect corner(client.right() + 1, client.bottom() + 1, width() - client.width(), height() - client.height());
        p.fillRect(corner, ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    }
}

// The order matters: the band first, because the client area follows from it, then the aligned
// children, the bars and the invalid area. WM_SIZE goes last, so its handler finds the layout
// finished.
void TControlHost::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    CalcBand();
    if (!band_.isNull())
        ncDirty_ = true;
    // The cast gives null both for a host without a control and for a control that has no children
    // to align.
    if (auto* w = dynamic_cast<TWinControl*>(control_))
        w->Realign();
    LayoutBars();
    SurfaceResized();
    const QRect client = ClientArea();
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
}

bool TControlHost::event(QEvent* e)
{
    // An exception must not travel through Qt's own frames, which are not built to pass one on. It
    // ends here, and the event counts as used.
    try {
        if (TControlInput::TabPress(this, e))
            return true;
        return QWidget::event(e);
    } catch (...) {
        Application->HandleException(control_);
        return true;
    }
}

namespace {
// buttons() is the set held after the event, so on a release the button that went up is no longer
// included: letting go of the left button with Shift held gives MK_SHIFT alone.
UINT MouseKeys(QMouseEvent* e)
{
    UINT keys = 0;
    if (e->buttons() & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

LPARAM ScreenPos(QMouseEvent* e)
{
    const QPoint g = e->globalPosition().toPoint();
    // Each coordinate goes into 16 bits. On a screen left of the main one x is negative: -5
    // travels as 0xFFFB, and GET_X_LPARAM reads it back as -5.
    return MAKELPARAM(WORD(g.x()), WORD(g.y()));
}
} // namespace

int TControlHost::HitTest(QMouseEvent* e)
{
    // a captured mouse and a held button stay with where the press went
    const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    if (!press && (e->buttons() != Qt::NoButton || e->type() == QEvent::MouseButtonRelease))
        return pressHit_;
    // While this window has the capture, the mouse belongs to the client area wherever it is, and
    // the control is not asked.
    if (GetCapture() == this)
        return HTCLIENT;
    return int(Send(WM_NCHITTEST, 0, ScreenPos(e)));
}

// True when the event was used for the frame. The link is tested after HitTest, since the handler
// of WM_NCHITTEST may have freed the control; the callers' further sends then return 0.
bool TControlHost::NonClientMouse(QMouseEvent* e, UINT ncMsg)
{
    const int hit = HitTest(e);
    if (hit == HTCLIENT || !control_)
        return false;
    EventModifiers mods(e->modifiers());
    Send(ncMsg, WPARAM(hit), ScreenPos(e));
    return true;
}

LPARAM TControlHost::MousePos(QMouseEvent* e) const
{
    // With the band taken off, (0, 0) is the corner of the client area. Positions above or left of
    // it are negative, as during a capture.
    const QPoint p = e->position().toPoint() - QPoint(band_.left(), band_.top());
    return MAKELPARAM(p.x(), p.y());
}

// The guard keeps the event's modifiers current while the handlers run, which is how
// KeysToShiftState learns of Alt. Buttons other than these three have no message and are dropped.
void TControlHost::MouseButton(QMouseEvent* e, UINT leftMsg, UINT rightMsg, UINT middleMsg)
{
    EventModifiers mods(e->modifiers());
    UINT msg = 0;
    switch (e->button()) {
    case Qt::LeftButton: msg = leftMsg; break;
    case Qt::RightButton: msg = rightMsg; break;
    case Qt::MiddleButton: msg = middleMsg; break;
    default: return;
    }
    Send(msg, MouseKeys(e), MousePos(e));
}

namespace {
// The non-client message of a button's client message.
UINT NonClientOf(UINT msg)
{
    switch (msg) {
    case WM_LBUTTONDOWN: return WM_NCLBUTTONDOWN;
    case WM_LBUTTONUP: return WM_NCLBUTTONUP;
    case WM_LBUTTONDBLCLK: return WM_NCLBUTTONDBLCLK;
    case WM_RBUTTONDOWN: return WM_NCRBUTTONDOWN;
    case WM_RBUTTONUP: return WM_NCRBUTTONUP;
    case WM_RBUTTONDBLCLK: return WM_NCRBUTTONDBLCLK;
    case WM_MBUTTONDOWN: return WM_NCMBUTTONDOWN;
    case WM_MBUTTONUP: return WM_NCMBUTTONUP;
    case WM_MBUTTONDBLCLK: return WM_NCMBUTTONDBLCLK;
    default: return WM_NCMOUSEMOVE;
    }
}
} // namespace

// Sends a press to the frame or to the client area. pressHit_ remembers which, and HitTest gives
// that answer again for the moves and releases until the buttons are up.
void TControlHost::mousePressEvent(QMouseEvent* e)
{
    pressHit_ = HTCLIENT;
    if (const int hit = HitTest(e); hit != HTCLIENT) {
        pressHit_ = hit;
        const UINT msg = e->button() == Qt::RightButton ? WM_RBUTTONDOWN
                       : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
        NonClientMouse(e, NonClientOf(msg));
        return;
    }
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    // a second press of the button soon enough and near enough is the double click itself (the
    // system tells it from the presses; Qt's own double-click event that follows is then dropped)
    const QPoint at = e->position().toPoint();
    // With a double-click time of 500 ms, presses at 1000 and 1400 within 2 pixels make a double
    // click. That clears the stored time, so a third press at 1600 counts as a first one again and
    // no triple chain arises.
    const bool second = e->button() == lastPressButton_ && lastPressTime_ != 0 &&
                        e->timestamp() - lastPressTime_ <= GetDoubleClickTime() &&
                        std::abs(at.x() - lastPressAt_.x()) <= 2 && std::abs(at.y() - lastPressAt_.y()) <= 2;
    lastPressButton_ = e->button();
    lastPressAt_ = at;
    // 0 stands for "no first press", so a real timestamp of 0 is stored as 1.
    lastPressTime_ = second ? 0 : std::max<quint64>(1, e->timestamp());
    doubleSent_ = second;
    const bool doubles = control_ && control_->ControlStyle.Contains(csDoubleClicks);
    // A control without csDoubleClicks gets the second press as a plain one.
    if (second && doubles)
        MouseButton(e, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
    else
        MouseButton(e, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN);
}

void TControlHost::mouseReleaseEvent(QMouseEvent* e)
{
    if (pressHit_ != HTCLIENT) {
        const UINT msg = e->button() == Qt::RightButton ? WM_RBUTTONUP
                       : e->button() == Qt::MiddleButton ? WM_MBUTTONUP : WM_LBUTTONUP;
        NonClientMouse(e, NonClientOf(msg));
        // While another button is still down the frame keeps the mouse, so that the other button's
        // release goes to the same place as its press.
        if (e->buttons() == Qt::NoButton)
            pressHit_ = HTCLIENT;
        return;
    }
    MouseButton(e, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP);
}

void TControlHost::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (pressHit_ != HTCLIENT) {
        const UINT msg = e->button() == Qt::RightButton ? WM_RBUTTONDBLCLK
                       : e->button() == Qt::MiddleButton ? WM_MBUTTONDBLCLK : WM_LBUTTONDBLCLK;
        NonClientMouse(e, NonClientOf(msg));
        return;
    }
    if (doubleSent_) {
        doubleSent_ = false;
        return;
    }
    // Reached when Qt sees a double click that mousePressEvent did not, for instance with the
    // presses 3 pixels apart. The cleared time keeps the next press from pairing up with this one.
    lastPressTime_ = 0;
    const bool doubles = control_ && control_->ControlStyle.Contains(csDoubleClicks);
    if (doubles)
        MouseButton(e, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
    else
        MouseButton(e, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN);
}

void TControlHost::mouseMoveEvent(QMouseEvent* e)
{
    if (NonClientMouse(e, WM_NCMOUSEMOVE))
        return;
    EventModifiers mods(e->modifiers());
    Send(WM_MOUSEMOVE, MouseKeys(e), MousePos(e));
}

void TControlHost::wheelEvent(QWheelEvent* e)
{
    EventModifiers mods(e->modifiers());
    UINT keys = 0;
    if (e->modifiers() & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        keys |= MK_CONTROL;
    // Qt counts 120 for one notch, the same unit as WHEEL_DELTA, so the value is passed on
    // unscaled. A purely horizontal turn has 0 here and sends nothing.
    const int delta = e->angleDelta().y();
    if (delta == 0)
        return;
    // WM_MOUSEWHEEL carries the screen position, unlike the other client mouse messages, which
    // carry client coordinates.
    const QPoint g = e->globalPosition().toPoint();
    Send(WM_MOUSEWHEEL, MAKEWPARAM(int(keys), delta), MAKELPARAM(g.x(), g.y()));
    e->accept();
}

void TControlHost::keyPressEvent(QKeyEvent* e)
{
    // An ignored key goes on to the parent widget, as Qt does with keys nobody used.
    if (!TControlInput::KeyPress(this, e))
        e->ignore();
}

void TControlHost::keyReleaseEvent(QKeyEvent* e)
{
    TControlInput::KeyRelease(this, e);
}

void TControlHost::inputMethodEvent(QInputMethodEvent* e)
{
    TControlInput::InputMethod(this, e);
}

QVariant TControlHost::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Gives the control's text only where input methods are enabled; every other query is answered
    // by Qt.
    if (query == Qt::ImSurroundingText && control_ && testAttribute(Qt::WA_InputMethodEnabled))
        return WideToQString(control_->ShownText());
    return QWidget::inputMethodQuery(query);
}

void TControlHost::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    TControlInput::FocusIn(this, e);
}

void TControlHost::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    TControlInput::FocusOut(this, e);
}

void TControlHost::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    Send(CM_MOUSEENTER, 0, 0);
}

void TControlHost::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    Send(CM_MOUSELEAVE, 0, 0);
}

void TControlHost::ShowBar(int bar, bool show)
{
    if (bar != SB_HORZ && bar != SB_VERT)
        return;
    if (barShown_[bar] == show)
        return;
    barShown_[bar] = show;
    // The widget is made when the bar is first shown and only hidden afterwards. Range and
    // position live in info_, so they can be set before there is a widget.
    if (show && !bars_[bar]) {
        auto* b = new QScrollBar(bar == SB_HORZ ? Qt::Horizontal : Qt::Vertical, this);
        // A click on the bar must not take the focus away from the control.
        b->setFocusPolicy(Qt::NoFocus);
        bars_[bar] = b;
        QObject::connect(b, &QScrollBar::actionTriggered, this, [this, bar](int action) { ScrollAction(bar, action); });
        QObject::connect(b, &QScrollBar::sliderReleased, this, [this, bar] {
            // The message has 16 bits for the position, so 70000 arrives as 4464. A handler with
            // longer ranges reads nTrackPos through BarInfo instead.
            const WPARAM pos = WPARAM(bars_[bar]->sliderPosition() & 0xFFFF) << 16;
            Send(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, SB_THUMBPOSITION | pos, 0);
            Send(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, SB_ENDSCROLL, 0);
            // Puts the slider back to the stored position. If the handlers have set a new one it
            // stays there; if not, the bar returns to where it was before the drag.
            SetBarInfo(bar, info_[bar]);
        });
        // Hands everything stored so far to the new widget, which starts with Qt's own defaults.
        SCROLLINFO all = info_[bar];
        all.fMask = SIF_ALL;
        SetBarInfo(bar, all);
    }
    if (bars_[bar])
        bars_[bar]->setVisible(show);
    LayoutBars();
    SurfaceResized();
    update();
    // The widget kept its size but its client area did not, so the control gets a WM_SIZE just as
    // after a resize.
    const QRect client = ClientArea();
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
}

bool TControlHost::BarVisible(int bar) const
{
    return (bar == SB_HORZ || bar == SB_VERT) && barShown_[bar];
}

// Changes only the fields named in fMask, then brings the position into range and the widget into
// line with the record.
void TControlHost::SetBarInfo(int bar, const SCROLLINFO& info)
{
    if (bar != SB_HORZ && bar != SB_VERT)
        return;
    SCROLLINFO& s = info_[bar];
    if (info.fMask & SIF_RANGE) {
        s.nMin = info.nMin;
        s.nMax = info.nMax;
    }
    if (info.fMask & SIF_PAGE)
        s.nPage = info.nPage;
    if (info.fMask & SIF_POS)
        s.nPos = info.nPos;
    // The highest position is the one that has the last page in view: range 0 to 99 with a page of
    // 10 gives 99 - 10 + 1 = 90, so a position of 95 becomes 90. A page of 0 counts as 1. A page
    // longer than the range gives nMin, which leaves the bar no way to go and keeps the bounds of
    // the clamp in order.
    const int top = std::max(s.nMin, s.nMax - std::max(int(s.nPage), 1) + 1);
    s.nPos = std::clamp(s.nPos, s.nMin, top);
    s.nTrackPos = s.nPos;
    if (QScrollBar* b = bars_[bar]) {
        // While this is set ScrollAction returns at once, so a change made by the program does not
        // come back to it as a scroll message.
        applyingInfo_ = true;
        b->setRange(s.nMin, top);
        b->setPageStep(std::max(1, int(s.nPage)));
        b->setSingleStep(1);
        b->setValue(s.nPos);
        applyingInfo_ = false;
    }
}

SCROLLINFO TControlHost::BarInfo(int bar) const
{
    if (bar != SB_HORZ && bar != SB_VERT)
        return SCROLLINFO{};
    SCROLLINFO s = info_[bar];
    // Read from the widget, because during a drag the slider runs ahead of nPos until the window
    // accepts the new position.
    if (bars_[bar])
        s.nTrackPos = bars_[bar]->sliderPosition();
    return s;
}

void TControlHost::EnableBar(int bar, bool enable)
{
    if (QScrollBar* b = Bar(bar))
        b->setEnabled(enable);
}

void TControlHost::LayoutBars()
{
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    const bool v = barShown_[SB_VERT], h = barShown_[SB_HORZ];
    // When both bars are shown, each stops short by the other's thickness, which leaves the corner
    // that paintEvent fills.
    if (v && bars_[SB_VERT])
        bars_[SB_VERT]->setGeometry(width() - band_.right() - cx, band_.top(), cx,
                                    std::max(0, height() - band_.top() - band_.bottom() - (h ? cy : 0)));
    if (h && bars_[SB_HORZ])
        bars_[SB_HORZ]->setGeometry(band_.left(), height() - band_.bottom() - cy,
                                    std::max(0, width() - band_.left() - band_.right() - (v ? cx : 0)), cy);
}

void TControlHost::ScrollAction(int bar, int action)
{
    if (applyingInfo_)
        return;
    QScrollBar* b = bars_[bar];
    UINT code = SB_ENDSCROLL;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    // Qt emits the signal with the slider already moved but the value not yet changed. For a line
    // down from 10 this reads 11; if the handler leaves nPos at 10, the bar is put back to 10, and
    // if it sets 13, the bar goes to 13. A thumb being dragged is left under the mouse.
    const int pos = b->sliderPosition();
    Send(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(int(code), pos), 0);
    // the window decides where the bar stands, not the bar itself
    if (code != SB_THUMBTRACK)
        b->setSliderPosition(info_[bar].nPos);
}

// ---------------------------------------------------------------- controls by window

namespace {
QFont QFontOf(TFont* font)
{
    HFONT h = font->Handle();
    // Qt's default font stands in for a missing handle.
    return h ? h->QtFont() : QFont();
}
} // namespace

namespace {
std::unordered_map<QWidget*, TControl*>& ControlMap()
{
    // Made on first use, so it exists whichever static object asks for it first. A plain Qt widget
    // inside a control is not in the map and finds nothing.
    static std::unordered_map<QWidget*, TControl*> map;
    return map;
}

IMessageTarget* FindTarget(HWND window)
{
    auto& map = ControlMap();
    auto it = map.find(window);
    return it == map.end() ? nullptr : it->second;
}

TControl* ControlOf(QWidget* w)
{
    auto& map = ControlMap();
    auto it = map.find(w);
    return it == map.end() ? nullptr : it->second;
}

// The framework window a widget belongs to (itself or the nearest parent that is one).
TWinControl* WinControlAt(QWidget* w)
{
    // A widget without a control, or with one that is not a TWinControl, makes the cast null and
    // is passed over on the way up.
    for (; w; w = w->parentWidget())
        if (auto* c = dynamic_cast<TWinControl*>(ControlOf(w)))
            return c;
    return nullptr;
}

// The controls from `c` up to, without, its top-level one.
std::vector<QPointer<QWidget>> EnterChain(TWinControl* c)
{
    // Innermost control first: for an edit on a panel of a form the chain is the edit, then the
    // panel. Widgets are held through QPointer because the enter and exit handlers that run while
    // a chain is walked may delete any of them.
    std::vector<QPointer<QWidget>> chain;
    for (; c && c->Parent(); c = c->Parent())
        chain.emplace_back(c->Host());
    return chain;
}

// DeliverMessage is used and not Perform, so an exception in an enter or exit handler goes to
// Application and the rest of the focus change still runs. A widget that is gone or has no control
// any more gives 0.
LRESULT PerformOn(QWidget* host, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!host)
        return 0;
    if (TControl* c = ControlOf(host))
        return c->DeliverMessage(msg, wParam, lParam);
    return 0;
}

// The control that got CM_ENTER last and has not had CM_EXIT since.
QPointer<QWidget> enteredHost;
// The host that lost the focus last; FocusIn passes it on as the old window of WM_SETFOCUS.
QPointer<QWidget> lastFocusHost;
// The control whose CM_EXIT runs: when it takes the focus back (a value it refuses to give
// up), it stays the entered control and the control the focus went to is not entered.
QPointer<QWidget> leavingHost;

// Moves the entered state to `to`, or to nowhere for null. Only controls found in one chain and
// not in the other hear of it. Going from an edit on panel A to an edit on panel B sends CM_EXIT
// to the first edit and then panel A, and CM_ENTER to panel B and then its edit; a move within
// panel A tells only the two edits.
void LeaveAndEnter(TWinControl* to)
{
    QPointer<QWidget> from = enteredHost;
    QPointer<QWidget> toHost = to ? to->Host() : nullptr;
    const auto oldChain = EnterChain(WinControlAt(from));
    const auto newChain = EnterChain(to);
    auto inChain = [](const std::vector<QPointer<QWidget>>& chain, QWidget* w) {
        return std::any_of(chain.begin(), chain.end(), [w](const QPointer<QWidget>& p) { return p.data() == w; });
    };
    if (from && from != toHost)
        PerformOn(from, CM_CANCELMODE, 0, LPARAM(to));
    // Set before the first CM_EXIT, so that a handler which moves the focus changes it, and the
    // comparison after each exit can notice.
    enteredHost = toHost;
    for (const auto& w : oldChain) {
        if (!w || inChain(newChain, w))
            continue;
        // Saved and put back because a CM_EXIT handler that moves the focus can bring control into
        // this function again.
        const QPointer<QWidget> outerLeaving = leavingHost;
        leavingHost = w;
        PerformOn(w, CM_EXIT, 0, 0);
        leavingHost = outerLeaving;
        if (enteredHost != toHost)
            return; // the focus moved on (or back) while the control was left
    }
    // Walked from the outermost control inwards, the reverse of leaving.
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
        if (*it && !inChain(oldChain, *it))
            PerformOn(*it, CM_ENTER, 0, 0);
}

// Watches the host widgets of all controls and returns false, so the widgets still handle their
// events themselves. It sends the focus messages for controls hosted by ordinary Qt widgets; a
// TControlHost does that in its own event handlers and is left out, or each message would arrive
// twice.
class TLifecycleFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        TControl* c = w ? ControlOf(w) : nullptr;
        if (!c)
            return false;
        auto* link = dynamic_cast<TControlHostLink*>(w);
        switch (e->type()) {
        case QEvent::Show:
            // The window is created at the first showing, before the control is told of it.
            if (auto* wc = dynamic_cast<TWinControl*>(c))
                wc->HandleNeeded();
            if (link)
                link->SendToControl(CM_SHOWINGCHANGED, 0, 0);
            break;
        case QEvent::Hide:
            if (link)
                link->SendToControl(CM_SHOWINGCHANGED, 0, 0);
            break;
        case QEvent::FocusIn:
            if (link && !dynamic_cast<TControlHost*>(w))
                TControlInput::FocusIn(link, static_cast<QFocusEvent*>(e));
            break;
        case QEvent::FocusOut:
            if (link && !dynamic_cast<TControlHost*>(w))
                TControlInput::FocusOut(link, static_cast<QFocusEvent*>(e));
            break;
        default: break;
        }
        return false;
    }
};

// Runs its setup once, with the first control that has a host, and hands the window layer the
// finder that turns a window into its message target. The filter is not deleted, so a widget that
// goes late in the program does not lose it.
TLifecycleFilter* LifecycleFilter()
{
    static TLifecycleFilter* filter = [] {
        SetMessageTargetFinder(&FindTarget);
        return new TLifecycleFilter;
    }();
    return filter;
}

// Set-1 scan codes of the keys (bit 8: an extended key).
int ScanCodeOf(WORD vk)
{
    static const char* letters = "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1f\x14\x16\x2f\x11\x2d\x15\x2c";
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<unsigned char>(letters[vk - 'A']);
    // '1' gives 0x02 and '9' gives 0x0A. '0' follows the 9 on the keyboard, not the order of the
    // characters, and so has a case of its own.
    if (vk >= '1' && vk <= '9')
        return 0x02 + (vk - '1');
    if (vk >= VK_F1 && vk <= VK_F10)
        return 0x3B + (vk - VK_F1);
    static const int numpad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return numpad[vk - VK_NUMPAD0];
    switch (vk) {
    case '0': return 0x0B;
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: return 0x1D;
    case VK_SHIFT: return 0x2A;
    case VK_MENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_CAPITAL: return 0x3A;
    case VK_F11: return 0x57;
    case VK_F12: return 0x58;
    case VK_NUMLOCK: return 0x45;
    case VK_SCROLL: return 0x46;
    case VK_MULTIPLY: return 0x37;
    case VK_SUBTRACT: return 0x4A;
    case VK_ADD: return 0x4E;
    case VK_DECIMAL: return 0x53;
    case VK_DIVIDE: return 0x135;
    case VK_HOME: return 0x147;
    case VK_UP: return 0x148;
    case VK_PRIOR: return 0x149;
    case VK_LEFT: return 0x14B;
    case VK_RIGHT: return 0x14D;
    case VK_END: return 0x14F;
    case VK_DOWN: return 0x150;
    case VK_NEXT: return 0x151;
    case VK_INSERT: return 0x152;
    case VK_DELETE: return 0x153;
    case VK_APPS: return 0x15D;
    case 0xBA: return 0x27;
    case 0xBB: return 0x0D;
    case 0xBC: return 0x33;
    case 0xBD: return 0x0C;
    case 0xBE: return 0x34;
    case 0xBF: return 0x35;
    default: return 0;
    }
}

// The spacing character of a dead key.
char16_t DeadCharOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Dead_Grave: return u'`';
    case Qt::Key_Dead_Acute: return 0x00B4;
    case Qt::Key_Dead_Circumflex: return u'^';
    case Qt::Key_Dead_Tilde: return u'~';
    case Qt::Key_Dead_Diaeresis: return 0x00A8;
    case Qt::Key_Dead_Cedilla: return 0x00B8;
    case Qt::Key_Dead_Abovering: return 0x00B0;
    default: return 0;
    }
}

bool IsDeadKey(int qtKey)
{
    return qtKey >= Qt::Key_Dead_Grave && qtKey <= 0x0100127F;
}
} // namespace

// ---------------------------------------------------------------- drag

namespace {
// State of the one drag there can be. A set sourceHost means a drag was asked for; `active`
// follows once the mouse has gone far enough or the caller wanted it at once. Widgets are kept and
// not controls, so that a control freed during the drag is simply not found any more.
struct DragState {
    QPointer<QWidget> sourceHost;
    bool active = false;
    int threshold = 5;
    QPoint start;          // screen position where the drag was asked for
    QPointer<QWidget> targetHost;
    bool accepted = false;
    QPoint last;           // screen position of the last move
};
DragState drag;

TControl* DragSource()
{
    return drag.sourceHost ? ControlOf(drag.sourceHost) : nullptr;
}

// CM_DRAG's record (WParam: the kind).
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel };
// Lives on the stack of SendDrag. The target writes its answer into Accept, so the message has to
// be handled before SendDrag returns.
struct TDragRec {
    TObject* Source;
    int X;
    int Y;
    bool Accept;
};

TControl* DragTargetAt(const QPoint& global)
{
    // Climbs from the innermost widget, so that an inner Qt widget of a control, such as a scroll
    // bar, counts as the control.
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
        if (TControl* c = ControlOf(w))
            return c;
    return nullptr;
}

bool SendDrag(TControl* target, TDragMessage kind, const QPoint& global, TControl* source)
{
    // The target gets the position in its own client coordinates, the same ones its mouse events
    // use.
    const TPoint p = target->ScreenToClient(TPoint(global.x(), global.y()));
    TDragRec rec{source, p.X, p.Y, false};
    target->Perform(CM_DRAG, WPARAM(kind), LPARAM(&rec));
    return rec.Accept;
}

// Tells the targets about one move of the mouse: a change of target sends a leave to the old one
// and an enter to the new one, and staying sends a move. The cursor is set on the source's widget,
// and crNoDrop shows wherever the drop would be refused, including over no control at all.
void DragMove(TControl* source, const QPoint& global)
{
    drag.last = global;
    TControl* target = DragTargetAt(global);
    TControl* old = drag.targetHost ? ControlOf(drag.targetHost) : nullptr;
    if (old && old != target)
        SendDrag(old, dmDragLeave, global, source);
    // The leave handler may have ended the drag or freed the source, and then `source` must not be
    // touched any more.
    if (!DragSource())
        return;
    drag.targetHost = target ? target->Host() : nullptr;
    drag.accepted = target ? SendDrag(target, old == target ? dmDragMove : dmDragEnter, global, source) : false;
    if (QWidget* h = source->Host())
        h->setCursor(QCursor(CursorShapeOf(drag.accepted ? source->DragCursor : crNoDrop)));
}
} // namespace

// Pressing VK_UP (scan code 0x148) puts 0x48 into bits 16 to 23 and sets the extended bit 24:
// 0x01480001. Its release adds bits 30 and 31: 0xC1480001. The repeat count in the low word is
// fixed at 1, and an automatic repeat shows only in bit 30.
LPARAM TControlInput::KeyData(WORD vk, bool repeat, bool alt, bool up)
{
    const int scan = ScanCodeOf(vk);
    LPARAM data = 1 | (LPARAM(scan & 0xFF) << 16);
    if (scan & 0x100)
        data |= LPARAM(1) << 24;
    if (alt)
        data |= LPARAM(1) << 29;
    if (repeat || up)
        data |= LPARAM(1) << 30;
    if (up)
        data |= LPARAM(1u) << 31;
    return data;
}

bool TControlInput::TabPress(TControlHostLink* link, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || !link->LinkedControl())
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    return (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && KeyPress(link, k);
}

// Runs one press through the stages of a message loop: PreviewKey for the form's navigation, the
// key-down message, then for each character PreviewChar and WM_CHAR. Any of these may free the
// control, so the link is read again between them, and a key whose control is gone counts as used.
bool TControlInput::KeyPress(TControlHostLink* link, QKeyEvent* e)
{
    auto* control = dynamic_cast<TWinControl*>(link->LinkedControl());
    if (!control)
        return false;
    // During a drag Escape belongs to the drag, and the control does not see it.
    if (e->key() == Qt::Key_Escape && DragSource()) {
        TControl::CancelDrag();
        return true;
    }
    // The window is created on demand, so that the control is ready for its first key message.
    control->HandleNeeded();
    EventModifiers mods(e->modifiers());
    const Qt::KeyboardModifiers m = e->modifiers();
    const bool alt = (m & Qt::AltModifier) != 0;
    const bool ctrl = (m & Qt::ControlModifier) != 0;
    const bool dead = IsDeadKey(e->key());
    const QString text = e->text();
    WORD vk = VirtualKeyOfQtKey(e->key(), (m & Qt::KeypadModifier) != 0);
    if (!vk && dead)
        vk = 0xDE; // an OEM key
    if (!vk && !text.isEmpty())
        vk = 0xE7; // a character without a key of its own
    if (!vk)
        return false;
    const LPARAM keyData = KeyData(vk, e->isAutoRepeat(), alt, false);
    // Ctrl and Alt together are AltGr on many keyboards and make ordinary characters, so only Alt
    // without Ctrl makes a system key.
    const bool sys = alt && !ctrl;
    if (control->PreviewKey(vk, keyData))
        return true;
    if (!link->LinkedControl())
        return true;
    link->SendToControl(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, keyData);
    // A dead key sends its spacing character where one is known and no WM_CHAR. It counts as used
    // either way.
    if (dead) {
        if (const char16_t c = DeadCharOf(e->key()))
            link->SendToControl(sys ? WM_SYSDEADCHAR : WM_DEADCHAR, c, keyData);
        return true;
    }
    // the characters the message loop makes of the key
    std::u16string chars;
    // Ctrl with a letter makes a control code: Ctrl+C gives 'C' - 'A' + 1 = 3. Apart from Return
    // and Backspace, other keys with Ctrl make no character.
    if (ctrl && !alt) {
        if (vk >= 'A' && vk <= 'Z')
            chars = char16_t(vk - 'A' + 1);
        else if (vk == VK_RETURN)
            chars = u"\n";
        else if (vk == VK_BACK)
            chars = u"\x7f";
    } else if (vk == VK_RETURN) {
        chars = u"\r";
    } else if (vk == VK_ESCAPE) {
        chars = u"\x1b";
    } else if (vk == VK_BACK) {
        chars = u"\b";
    } else if (vk == VK_TAB) {
        chars = u"\t";
    } else if (vk != VK_DELETE) {
        // Control characters in Qt's text are dropped, since the ones that are wanted have been
        // made from the key above.
        for (QChar c : text)
            if (c.unicode() >= 32 && c.unicode() != 127)
                chars.push_back(char16_t(c.unicode()));
    }
    // A control that takes numbers gets a plain '-' for any minus sign and the configured decimal
    // separator for the keypad's comma or dot. Where that separator is ',', the keypad's '.'
    // arrives as ','. On the main keys both stay as typed.
    if (control->TakesNumbers())
        for (char16_t& c : chars) {
            if (IsMinusSign(c))
                c = u'-';
            else if ((m & Qt::KeypadModifier) && (c == u',' || c == u'.'))
                c = char16_t(static_cast<unsigned char>(FormatSettings().DecimalSeparator));
        }
    for (char16_t c : chars) {
        // Looked up for each character, because the handler of the one before may have freed the
        // control.
        auto* now = dynamic_cast<TWinControl*>(link->LinkedControl());
        if (!now)
            break;
        // True means that an accelerator took the character, which the control then does not see.
        if (now->PreviewChar(c, keyData))
            continue;
        link->SendToControl(sys ? WM_SYSCHAR : WM_CHAR, c, keyData);
    }
    return true;
}

void TControlInput::KeyRelease(TControlHostLink* link, QKeyEvent* e)
{
    if (!link->LinkedControl())
        return;
    EventModifiers mods(e->modifiers());
    const Qt::KeyboardModifiers m = e->modifiers();
    // Uses the same fallback codes as KeyPress, so that the key-up message names the key that the
    // key-down message named.
    WORD vk = VirtualKeyOfQtKey(e->key(), (m & Qt::KeypadModifier) != 0);
    if (!vk && IsDeadKey(e->key()))
        vk = 0xDE;
    if (!vk && !e->text().isEmpty())
        vk = 0xE7;
    if (!vk)
        return;
    const bool alt = (m & Qt::AltModifier) != 0;
    const bool sys = alt && !(m & Qt::ControlModifier);
    link->SendToControl(sys ? WM_SYSKEYUP : WM_KEYUP, vk, KeyData(vk, false, alt, true));
}

void TControlInput::InputMethod(TControlHostLink* link, QInputMethodEvent* e)
{
    const QString text = e->commitString();
    // A character beyond 16 bits arrives as its two surrogates, one message each. No key stands
    // behind the text, so the key data is just the repeat count 1.
    for (QChar c : text) {
        auto* control = dynamic_cast<TWinControl*>(link->LinkedControl());
        if (!control)
            return;
        if (!control->PreviewChar(c.unicode(), 1))
            link->SendToControl(WM_CHAR, c.unicode(), 1);
    }
    e->accept();
}

void TControlInput::FocusIn(TControlHostLink* link, QFocusEvent* e)
{
    auto* control = dynamic_cast<TWinControl*>(link->LinkedControl());
    if (!control)
        return;
    // Held through QPointer, because the WM_SETFOCUS handler may delete the widget as well as the
    // control.
    QPointer<QWidget> host = control->Host();
    link->SendToControl(WM_SETFOCUS, WPARAM(lastFocusHost.data()), 0);
    control = dynamic_cast<TWinControl*>(link->LinkedControl());
    if (!control || !host)
        return;
    if (enteredHost == host && e->reason() != Qt::OtherFocusReason && e->reason() != Qt::MouseFocusReason &&
        e->reason() != Qt::TabFocusReason && e->reason() != Qt::BacktabFocusReason)
        return; // the window is active again: the control never left
    if (enteredHost == host)
        return;
    if (leavingHost && (leavingHost == host || leavingHost->isAncestorOf(host))) {
        // the control being left took the focus back (into itself): it stays entered
        enteredHost = host;
        return;
    }
    LeaveAndEnter(control);
    control = dynamic_cast<TWinControl*>(link->LinkedControl());
    if (!control)
        return;
    TWinControl* top = control;
    while (top->Parent())
        top = top->Parent();
    // Sent last, after the exits and enters, so the form hears of a finished change. A control
    // without a parent is the top itself and is not told about itself.
    if (top != control)
        top->Perform(CM_FOCUSCHANGED, 0, LPARAM(control));
}

void TControlInput::FocusOut(TControlHostLink* link, QFocusEvent* e)
{
    TControl* control = link->LinkedControl();
    if (!control)
        return;
    QPointer<QWidget> host = control->Host();
    // Kept for the next FocusIn, which passes it as the window that lost the focus.
    lastFocusHost = host;
    QWidget* next = QApplication::focusWidget();
    if (next == host)
        next = nullptr;
    link->SendToControl(WM_KILLFOCUS, WPARAM(next), 0);
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return; // another window became active: the control stays the entered one
    // a framework control in the same window takes over the entering; anything else leaves now
    TWinControl* nextControl = WinControlAt(next);
    // Nothing is sent now: the next control's FocusIn calls LeaveAndEnter, which then knows both
    // chains and can spare the parents that the two controls share.
    if (nextControl && host && nextControl->Host()->window() == host->window())
        return;
    if (enteredHost == host || !nextControl) {
        // Noted before LeaveAndEnter, which clears enteredHost.
        const bool wasEntered = enteredHost == host;
        LeaveAndEnter(nullptr);
        if (!wasEntered && host)
            PerformOn(host, CM_EXIT, 0, 0); // a control that lost a focus it was never seen to get
    }
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* owner, QWidget* host)
    : TComponent(owner), host_(host), ownHost_(dynamic_cast<TControlHost*>(host)), font_(std::make_unique<TFont>())
{
    // Messages enter through this function object, which leads to the virtual WndProc; code that
    // puts its own function here sees them first.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    ControlStyle << csCaptureMouse << csClickEvents << csSetCaption << csDoubleClicks;
    if (auto* link = dynamic_cast<TControlHostLink*>(host))
        link->AttachControl(this);
    // The map entry and the filter are set up together: the filter finds the control through the
    // map and ignores widgets that are not in it.
    if (host) {
        ControlMap()[host] = this;
        host->installEventFilter(LifecycleFilter());
    }
    // The font reports its own changes, so altering a property of the font has the same effect as
    // giving the control another one.
    font_->OnChange = [this](TObject*) { FontChanged(); };
}

// Takes the control apart from the outside in: owned components, drag, parent, font and map entry
// go first and the widget last. Whatever events the widget's end still causes then find neither a
// map entry nor a linked control.
TControl::~TControl()
{
    *life_ = false;
    BeginDestroy();
    if (Dragging())
        CancelDrag();
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = nullptr;
    // The font object lives until the members are destroyed and must not call FontChanged on a
    // half-destroyed control.
    font_->OnChange = nullptr;
    QWidget* host = host_.data();
    if (!host)
        return;
    ControlMap().erase(host);
    auto* link = dynamic_cast<TControlHostLink*>(host);
    if (link)
        link->AttachControl(nullptr);
    if (link && link->Dispatching()) {
        // a handler of this control's own message freed it: the widget goes once the
        // dispatch has unwound (its messages, timers and posted messages find no control)
        host->hide();
        host->setParent(nullptr);
        host->deleteLater();
        return;
    }
    delete host;
}

// Runs `call` from the event loop after the current event. The host is the timer's context, so Qt
// drops the call when the widget is deleted first. Without a host nothing is posted.
void TControl::PostCall(std::function<void()> call)
{
    if (!Host())
        return;
    QPointer<QWidget> host = Host();
    QTimer::singleShot(0, Host(), [host, call = std::move(call)] {
        if (host)
            call();
    });
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (host_) {
        // QWidget::setParent can move the widget and also hides it. The geometry is therefore
        // saved and put back, and ApplyVisible further down shows the widget again.
        const QRect geometry = host_->geometry();
        // Under a parent the widget becomes a plain child. Without one it keeps the window flags
        // it has.
        host_->setParent(parent ? parent->Host() : nullptr, parent ? Qt::Widget : host_->windowFlags());
        host_->setGeometry(geometry);
    }
    if (parent_)
        parent_->AddControl(this);
    ApplyVisible();
    // An aligned control takes its strip in the new parent at once; the others keep their
    // position.
    if (parent_ && Align != alNone)
        parent_->Realign();
}

void TControl::SetName(const String& name)
{
    TComponent::SetName(name);
    if (host_)
        host_->setObjectName(ToQString(name));
}

// Qt counts from the parent widget's corner, the control from the corner of the parent's client
// area. With a client offset of 2, a host at x = 12 has Left 10. The four values come from the
// widget itself and are 0 without one.
int TControl::Left() const { return host_ ? host_->x() - (parent_ ? parent_->ClientOffset().X : 0) : 0; }
int TControl::Top() const { return host_ ? host_->y() - (parent_ ? parent_->ClientOffset().Y : 0) : 0; }
int TControl::Width() const { return host_ ? host_->width() : 0; }
int TControl::Height() const { return host_ ? host_->height() : 0; }

// Adds the offset that Left and Top take off, so that reading back gives the values set. Negative
// sizes become 0.
void TControl::SetBounds(int left, int top, int width, int height)
{
    if (!host_)
        return;
    const TPoint offset = parent_ ? parent_->ClientOffset() : TPoint(0, 0);
    host_->move(left + offset.X, top + offset.Y);
    host_->resize(std::max(0, width), std::max(0, height));
    // a hidden window hears of its new size only when shown: place the children now
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->Realign();
}

TRect TControl::BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }
TRect TControl::ClientRect() const { return TRect(0, 0, ClientWidth(), ClientHeight()); }

int TControl::ClientWidth() const
{
    if (auto* h = OwnHost())
        return h->ClientArea().width();
    return Width();
}

int TControl::ClientHeight() const
{
    if (auto* h = OwnHost())
        return h->ClientArea().height();
    return Height();
}

// Width less ClientWidth is what the frame and the bars take. At a width of 200 with a client
// width of 179, asking for 300 sets the width to 321.
void TControl::SetClientWidth(int v) { SetWidth(v + Width() - ClientWidth()); }
void TControl::SetClientHeight(int v) { SetHeight(v + Height() - ClientHeight()); }

void TControl::SetVisible(bool v)
{
    if (v == visible_)
        return;
    VisibleChanging();
    visible_ = v;
    // The widget is shown or hidden by the handler of this message, not here, so an override of
    // the message can act before or instead of it.
    Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
}

bool TControl::Showing() const
{
    return host_ && host_->isVisible();
}

void TControl::ApplyVisible()
{
    if (!host_)
        return;
    if (host_->isWindow() && !parent_) {
        // a top-level window is shown only on request
        if (visible_ != host_->isVisible())
            host_->setVisible(visible_);
        return;
    }
    // Under a parent that is hidden, Qt remembers the wish and shows the child together with the
    // parent.
    host_->setVisible(visible_);
}

void TControl::SetEnabled(bool v)
{
    if (v == enabled_)
        return;
    enabled_ = v;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

// The text is stored by the handling of WM_SETTEXT in DefaultHandler. A control that takes the
// message for itself therefore decides what its caption becomes. CM_TEXTCHANGED follows after the
// new text is in place.
void TControl::SetCaption(const String& text)
{
    if (text == caption_)
        return;
    Perform(WM_SETTEXT, 0, LPARAM(text.c_str()));
    Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetHint(const String& hint)
{
    hint_ = hint;
    if (host_)
        host_->setToolTip(ToQString(hint));
}

void TControl::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    // A colour set directly ends following the parent. The handler of CM_PARENTCOLORCHANGED also
    // comes through here and sets the flag again afterwards.
    ParentColor = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::FontChanged()
{
    // Runs for any change of the font, also when the parent's font is taken over; that handler
    // sets ParentFont to true again.
    ParentFont = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

// Sends with exceptions going to Application, unlike Perform, which lets them through to its
// caller. The link is preferred where it leads to this control, because its depth counter tells
// the destructor that a handler is running.
LRESULT TControl::DeliverMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (auto* link = dynamic_cast<TControlHostLink*>(host_.data()); link && link->LinkedControl() == this)
        return link->SendToControl(msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    try {
        WindowProc(m);
    } catch (...) {
        Application->HandleException(this);
    }
    return m.Result;
}

LONG TControl::StyleWord(int index) const
{
    switch (index) {
    case GWL_STYLE: {
        // Visibility and the disabled state are worked out from the live state, and whatever the
        // stored word says about them is masked out first. WA_ForceDisabled covers a window
        // disabled directly, past the control's Enabled.
        DWORD style = style_ & ~(WS_VISIBLE | WS_DISABLED);
        if (Showing())
            style |= WS_VISIBLE;
        if (!enabled_ || (host_ && host_->testAttribute(Qt::WA_ForceDisabled)))
            style |= WS_DISABLED;
        return LONG(style);
    }
    case GWL_EXSTYLE: return LONG(exStyle_);
    case GCL_STYLE: return LONG(classStyle_);
    default: return 0;
    }
}

void TControl::SetStyleWord(int index, LONG value)
{
    DWORD* word = index == GWL_STYLE ? &style_ : index == GWL_EXSTYLE ? &exStyle_ : index == GCL_STYLE ? &classStyle_
                                                                                                      : nullptr;
    if (!word || *word == DWORD(value))
        return;
    // The class style is set without any message.
    if (index == GCL_STYLE) {
        *word = DWORD(value);
        return;
    }
    // The WM_STYLECHANGING handler may alter styleNew through the pointer, and the altered value
    // is the one that is stored.
    STYLESTRUCT change{*word, DWORD(value)};
    Perform(WM_STYLECHANGING, WPARAM(index), LPARAM(&change));
    *word = change.styleNew;
    Perform(WM_STYLECHANGED, WPARAM(index), LPARAM(&change));
}

void TControl::SetCursor(TCursor cursor)
{
    cursor_ = cursor;
    if (!host_)
        return;
    // Unset, the widget shows the cursor of its parent.
    if (cursor == crDefault)
        host_->unsetCursor();
    else
        host_->setCursor(QCursor(CursorShapeOf(cursor)));
}

TPoint TControl::ClientToScreen(const TPoint& p) const
{
    if (!host_)
        return p;
    const QPoint g = host_->mapToGlobal(QPoint(p.X, p.Y));
    return TPoint(g.x(), g.y());
}

TPoint TControl::ScreenToClient(const TPoint& p) const
{
    if (!host_)
        return p;
    const QPoint l = host_->mapFromGlobal(QPoint(p.X, p.Y));
    return TPoint(l.x(), l.y());
}

void TControl::Invalidate()
{
    if (!host_)
        return;
    if (auto* surface = dynamic_cast<IWindowSurface*>(host_.data()))
        surface->InvalidateArea(nullptr, true);
    else
        host_->update();
}

void TControl::Update()
{
    // PaintPending brings the image up to date before this returns; the update that follows makes
    // Qt show it with its next paint.
    if (auto* h = OwnHost())
        h->PaintPending();
    if (host_)
        host_->update();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

void TControl::BringToFront()
{
    if (host_)
        host_->raise();
}

bool TControl::MouseCapture() const
{
    return host_ && GetCapture() == host_.data();
}

void TControl::SetMouseCapture(bool capture)
{
    // A release takes effect only while this control has the capture, so that of another window is
    // left alone.
    if (capture)
        ::SetCapture(host_);
    else if (MouseCapture())
        ::ReleaseCapture();
}

// Runs the message before it returns and hands back Result. An exception from a handler reaches
// the caller; DeliverMessage is the one that catches it.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    WindowProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message)
{
    Dispatch(message);
}

void TControl::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
        // the window's own handling first, then the framework's events
        const auto alive = Life();
        // `alive` shares a flag that the destructor sets to false. It can still be read after a
        // handler has freed the control, when no member may be touched any more.
        DefaultHandler(m);
        if (*alive)
            MouseMessage(m);
        break;
    }
    case WM_PAINT:
        PaintWindow(m.DC());
        break;
    case WM_SIZE:
        Resize();
        break;
    case CM_MOUSEENTER:
        if (OnMouseEnter)
            OnMouseEnter(this);
        break;
    case CM_MOUSELEAVE:
        if (OnMouseLeave)
            OnMouseLeave(this);
        break;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_PARENTCOLORCHANGED:
    case CM_PARENTFONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_DRAG:
        DefaultControlMessage(m);
        break;
    default:
        DefaultHandler(m);
        break;
    }
}

// Does the work behind the framework's own change messages: the setters store a value and send the
// message, and the widget is brought into line here. Colour and font changes are passed on to the
// children.
void TControl::DefaultControlMessage(TMessage& m)
{
    switch (m.Msg) {
    case CM_VISIBLECHANGED:
        ApplyVisible();
        if (parent_ && Align != alNone)
            parent_->Realign();
        break;
    case CM_ENABLEDCHANGED:
        if (host_)
            host_->setEnabled(enabled_);
        Invalidate();
        break;
    case CM_COLORCHANGED:
        Invalidate();
        // Each child decides by its own ParentColor whether to follow. One that does goes through
        // SetColor, which sends it CM_COLORCHANGED in turn, so the change travels down until it
        // meets controls with a colour of their own.
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (int i = 0; i < w->ControlCount(); ++i)
                w->Controls(i)->Perform(CM_PARENTCOLORCHANGED, 0, 0);
        break;
    case CM_FONTCHANGED:
        if (host_)
            host_->setFont(QFontOf(font_.get()));
        Invalidate();
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (int i = 0; i < w->ControlCount(); ++i)
                w->Controls(i)->Perform(CM_PARENTFONTCHANGED, 0, 0);
        break;
    case CM_PARENTCOLORCHANGED:
        if (ParentColor && parent_) {
            // A nonzero WParam means that LParam carries the colour. SetColor clears ParentColor,
            // so the next line has to set it again, or the control would follow its parent only
            // once.
            SetColor(m.WParam ? TColor(m.LParam) : parent_->Color());
            ParentColor = true;
        }
        break;
    case CM_DRAG: {
        // The handlers get Accept by reference, so their answer lands in the record that SendDrag
        // reads.
        auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
        switch (TDragMessage(m.WParam)) {
        case dmDragEnter: DragOver(rec->Source, rec->X, rec->Y, dsDragEnter, rec->Accept); break;
        case dmDragLeave: DragOver(rec->Source, rec->X, rec->Y, dsDragLeave, rec->Accept); break;
        case dmDragMove: DragOver(rec->Source, rec->X, rec->Y, dsDragMove, rec->Accept); break;
        case dmDragDrop: DragDrop(rec->Source, rec->X, rec->Y); break;
        default: break;
        }
        break;
    }
    case CM_PARENTFONTCHANGED:
        if (ParentFont && parent_) {
            // Works like the colour above: a nonzero WParam brings the font in LParam, and the
            // flag is set again after the change, because FontChanged clears it.
            font_->Assign(m.WParam ? reinterpret_cast<TFont*>(m.LParam) : parent_->Font());
            ParentFont = true;
        }
        break;
    default: break;
    }
}

void TControl::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETTEXT:
        // A null pointer empties the caption. The text is copied, so the sender's buffer need not
        // outlive the message.
        caption_ = m.LParam ? String(reinterpret_cast<const char*>(m.LParam)) : String();
        if (host_ && host_->isWindow())
            host_->setWindowTitle(MessageTextToQString(caption_)); // a name beyond the code page shows whole
        if (auto* link = dynamic_cast<TControlHostLink*>(host_.data()))
            link->CaptionChanged();
        m.Result = 1;
        break;
    case WM_GETTEXTLENGTH: m.Result = LRESULT(caption_.size()); break;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(m.LParam);
        // The room includes the closing zero: "Hello" with room for 4 copies "Hel", ends it and
        // returns 3. Without a buffer or any room nothing is written and the result stays 0.
        const size_t room = size_t(m.WParam);
        if (!buffer || room == 0)
            break;
        const size_t n = std::min(room - 1, caption_.size());
        std::copy_n(caption_.data(), n, buffer);
        buffer[n] = 0;
        m.Result = LRESULT(n);
        break;
    }
    case WM_SETREDRAW:
        if (auto* h = OwnHost())
            h->SetRedraw(m.WParam != 0);
        else if (host_)
            host_->setUpdatesEnabled(m.WParam != 0);
        break;
    case WM_NCCALCSIZE:
        // the window's frame from its styles: a sizing frame 4 pixels, a dialog frame 3, a
        // border 1, plus a client edge 2 and a static edge 1
        if (auto* r = reinterpret_cast<RECT*>(m.LParam)) {
            const DWORD style = DWORD(StyleWord(GWL_STYLE)), ex = DWORD(StyleWord(GWL_EXSTYLE));
            // Only the widest of the three borders counts, and the edges add to it. A sizing frame
            // with a client edge is 4 + 2 = 6 on each side, so a window of 100 x 100 keeps 88 x
            // 88.
            int b = (style & WS_THICKFRAME) ? 4 : (style & WS_DLGFRAME) ? 3 : (style & WS_BORDER) ? 1 : 0;
            if (ex & WS_EX_CLIENTEDGE)
                b += 2;
            if (ex & WS_EX_STATICEDGE)
                b += 1;
            r->left += b;
            r->top += b;
            // Compared with the edge already moved, so that a window smaller than its frame ends
            // with an empty client area and not an inverted one.
            r->right = std::max(r->left, r->right - b);
            r->bottom = std::max(r->top, r->bottom - b);
        }
        break;
    case WM_NCPAINT:
        if (auto* framed = dynamic_cast<INonClientWindow*>(host_.data()); framed && framed->WindowImage()) {
            QWidget* h = host_.data();
            HDC dc = GetWindowDC(h);
            const DWORD style = DWORD(StyleWord(GWL_STYLE)), ex = DWORD(StyleWord(GWL_EXSTYLE));
            // WM_NCPAINT draws in window coordinates, with (0, 0) at the corner of the frame. Each
            // edge drawn makes this rectangle smaller, so the next one lies inside it.
            RECT r{0, 0, h->width(), h->height()};
            HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            // Fills the client part of the window image as well; the hosts show only the band from
            // that image.
            FillRect(dc, &r, face);
            DeleteObject(face);
            if (style & (WS_THICKFRAME | WS_DLGFRAME)) {
                DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
            } else if (style & WS_BORDER) {
                HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
                FrameRect(dc, &r, frame);
                DeleteObject(frame);
                InflateRect(&r, -1, -1);
            }
            if (ex & WS_EX_CLIENTEDGE)
                DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            ReleaseDC(h, dc);
        }
        break;
    case WM_NCHITTEST:
        if (auto* h = OwnHost())
            m.Result = h->DefaultHitTest(QPoint(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)));
        else
            m.Result = HTCLIENT;
        break;
    case WM_NCLBUTTONDOWN:
        // a press on a sizing edge sizes the window, on a caption moves it (top-level windows)
        if (host_ && host_->isWindow())
            if (QWindow* window = host_->windowHandle()) {
                Qt::Edges edges;
                switch (int(m.WParam)) {
                case HTLEFT: edges = Qt::LeftEdge; break;
                case HTRIGHT: edges = Qt::RightEdge; break;
                case HTTOP: edges = Qt::TopEdge; break;
                case HTBOTTOM: edges = Qt::BottomEdge; break;
                case HTTOPLEFT: edges = Qt::TopEdge | Qt::LeftEdge; break;
                case HTTOPRIGHT: edges = Qt::TopEdge | Qt::RightEdge; break;
                case HTBOTTOMLEFT: edges = Qt::BottomEdge | Qt::LeftEdge; break;
                case HTBOTTOMRIGHT: case HTGROWBOX: edges = Qt::BottomEdge | Qt::RightEdge; break;
                case HTCAPTION: window->startSystemMove(); break;
                default: break;
                }
                // Empty unless an edge or corner was hit. From here on the window system follows
                // the mouse itself.
                if (edges)
                    window->startSystemResize(edges);
            }
        break;
    default: break;
    }
}


// An immediate drag is active at once and tells the control under the mouse. Otherwise the drag
// only waits, and MouseMessage starts it when the mouse has gone `threshold` pixels from here. A
// negative threshold means 5.
void TControl::BeginDrag(bool immediate, int threshold)
{
    if (Dragging() || !host_)
        return;
    // Another control's drag is called off first, since there is one state for all.
    if (DragSource())
        CancelDrag();
    drag = DragState{};
    drag.sourceHost = host_;
    drag.threshold = threshold < 0 ? 5 : threshold;
    drag.start = drag.last = QCursor::pos();
    // With the capture the source keeps getting the moves and the release when the mouse is over
    // other windows.
    if (host_->isVisible())
        ::SetCapture(host_);
    if (immediate) {
        TObject* object = nullptr;
        DoStartDrag(object);
        drag.active = true;
        DragMove(this, QCursor::pos());
    }
}

bool TControl::Dragging() const
{
    return host_ && drag.sourceHost == host_;
}

void TControl::EndDrag(bool dropIt)
{
    if (!Dragging())
        return;
    // All that is needed later is copied out and the state reset before any handler runs. A
    // handler that asks Dragging() then gets false, and it can begin a drag of its own without
    // this function wiping it.
    const bool active = drag.active;
    TControl* target = drag.targetHost ? ControlOf(drag.targetHost) : nullptr;
    const bool accepted = drag.accepted;
    const QPoint global = drag.last;
    drag = DragState{};
    if (host_) {
        if (GetCapture() == host_.data())
            ::ReleaseCapture();
        // Puts back the control's own cursor in place of the one DragMove has set.
        SetCursor(cursor_);
    }
    // A drag that did not get as far as becoming active has told nobody anything, so nobody hears
    // of its end.
    if (!active)
        return;
    // The drop or leave handler may free the source. The widget and its map entry tell whether
    // this object is still there before DoEndDrag is called on it.
    QPointer<QWidget> self = host_;
    TPoint at(0, 0);
    if (target && accepted && dropIt) {
        at = target->ScreenToClient(TPoint(global.x(), global.y()));
        SendDrag(target, dmDragDrop, global, this);
    } else if (target) {
        // A drop that was refused or called off reaches the target as a leave, and OnEndDrag then
        // gets a null target.
        SendDrag(target, dmDragLeave, global, this);
        target = nullptr;
    }
    if (self && ControlOf(self) == this)
        DoEndDrag(target, at.X, at.Y);
}

void TControl::CancelDrag()
{
    if (TControl* source = DragSource())
        source->EndDrag(false);
    // Also clears the state when the source's widget is gone and there was no control left to end
    // the drag.
    drag = DragState{};
}

void TControl::DoStartDrag(TObject*& dragObject)
{
    if (OnStartDrag)
        OnStartDrag(this, dragObject);
}

void TControl::DoEndDrag(TObject* target, int x, int y)
{
    if (OnEndDrag)
        OnEndDrag(this, target, x, y);
}

// Without a handler the answer is no. With one it starts as yes, so a handler that does not touch
// `accept` takes the drop.
void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    accept = false;
    if (OnDragOver) {
        accept = true;
        OnDragOver(this, source, x, y, state, accept);
    }
}

void TControl::DragDrop(TObject* source, int x, int y)
{
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

// Turns a mouse message into the control's events. On the source of a drag, moves and the left
// release feed the drag first and go no further while it is active.
void TControl::MouseMessage(TMessage& m)
{
    const TShiftState shift = KeysToShiftState(m.Keys());
    const int x = m.XPos(), y = m.YPos();
    if (Dragging()) {
        const QPoint global = host_ ? host_->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
        if (m.Msg == WM_MOUSEMOVE) {
            // The distance is the sum of both directions: 3 to the right and 2 down make 5, which
            // reaches the default threshold.
            if (!drag.active && (global - drag.start).manhattanLength() >= drag.threshold) {
                TObject* object = nullptr;
                DoStartDrag(object);
                drag.active = true;
            }
            if (drag.active) {
                DragMove(this, global);
                return;
            }
        } else if (m.Msg == WM_LBUTTONUP) {
            drag.last = global;
            const bool wasActive = drag.active;
            EndDrag(true);
            // The release of an active drag is used up by it. If the drag did not become active,
            // the release goes on below and can still make a click.
            if (wasActive)
                return;
        }
    } else if (m.Msg == WM_LBUTTONDOWN && DragMode == dmAutomatic) {
        // Only prepares the drag; this same press still reaches MouseDown below.
        BeginDrag(false);
    }
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        // the control that has the focus drops what it was doing with the mouse
        if (enteredHost && enteredHost.data() != host_.data())
            PerformOn(enteredHost, CM_CANCELMODE, 0, LPARAM(this));
        if (ControlStyle.Contains(csCaptureMouse) && host_ && host_->isVisible())
            SetMouseCapture(true);
        // Set by a plain press only. The release after a double click finds it false, so the
        // second click makes OnDblClick and not another OnClick.
        clickPending_ = true;
        MouseDown(mbLeft, shift, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        if (ControlStyle.Contains(csCaptureMouse) && host_ && host_->isVisible())
            SetMouseCapture(true);
        if (ControlStyle.Contains(csClickEvents)) {
            // OnDblClick often opens or closes windows and may free this control, in which case
            // MouseDown must not follow.
            const auto alive = Life();
            DblClick();
            if (!*alive)
                break;
        }
        MouseDown(mbLeft, shift + TShiftState{ssDouble}, x, y);
        break;
    case WM_LBUTTONUP: {
        const bool click = clickPending_;
        clickPending_ = false;
        // Given back before the handlers run, so that a window opened from MouseUp or Click does
        // not find the mouse still held here.
        if (ControlStyle.Contains(csCaptureMouse) && MouseCapture())
            SetMouseCapture(false);
        const auto alive = Life();
        // MouseUp comes before Click. Click needs a press that began on this control and a release
        // inside its client rectangle, so moving off before letting go calls it off.
        MouseUp(mbLeft, shift, x, y);
        if (*alive && click && ControlStyle.Contains(csClickEvents) && ClientRect().Contains(TPoint(x, y)))
            Click();
        break;
    }
    case WM_RBUTTONDOWN: MouseDown(mbRight, shift, x, y); break;
    case WM_RBUTTONDBLCLK: MouseDown(mbRight, shift + TShiftState{ssDouble}, x, y); break;
    case WM_RBUTTONUP: MouseUp(mbRight, shift, x, y); break;
    case WM_MBUTTONDOWN: MouseDown(mbMiddle, shift, x, y); break;
    case WM_MBUTTONDBLCLK: MouseDown(mbMiddle, shift + TShiftState{ssDouble}, x, y); break;
    case WM_MBUTTONUP: MouseUp(mbMiddle, shift, x, y); break;
    case WM_MOUSEMOVE: MouseMove(shift, x, y); break;
    default: break;
    }
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

void TControl::PaintWindow(HDC) {}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner, QWidget* host) : TControl(owner, host) {}

TWinControl::~TWinControl()
{
    // The owned components go while the window and its child list are whole. The loop below then
    // ends because each deleted child takes itself off controls_ through RemoveControl in its
    // destructor.
    BeginDestroy();
    // Child controls go with their parent window, whoever owns them.
    while (!controls_.empty())
        delete controls_.back();
}

void TWinControl::AddControl(TControl* control) { controls_.push_back(control); }

void TWinControl::RemoveControl(TControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void TWinControl::SetCtl3D(bool on)
{
    if (on == ctl3D_)
        return;
    ctl3D_ = on;
    Perform(CM_CTL3DCHANGED, 0, 0);
}

void TWinControl::SetClientOffset(const TPoint& offset)
{
    // The child widgets move by the difference only, which leaves their Left and Top as they were:
    // when the offset goes from 0 to 2, a host at x = 10 moves to 12, and Left is still 10.
    const TPoint move(offset.X - clientOffset_.X, offset.Y - clientOffset_.Y);
    clientOffset_ = offset;
    for (TControl* c : controls_)
        if (QWidget* h = c->Host())
            h->move(h->x() + move.X, h->y() + move.Y);
    Realign();
}

// Lays out the visible aligned children in the fixed order top, bottom, left, right, client, each
// taking its strip from what the ones before left over. In 200 x 100, a top child 20 high and a
// left child 50 wide put the left one at (0, 20) with 50 x 80 and leave the client child 150 x 80
// at (50, 20). Children with alNone are not touched.
void TWinControl::Realign()
{
    TRect r = ClientRect();
    auto placed = [&](TAlign kind) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->Align == kind && c->Visible())
                list.push_back(c);
        // Sorted by their present position, so that the order on the window survives each new
        // layout. The stable sort lets children at the same position keep the order in which they
        // were added.
        std::stable_sort(list.begin(), list.end(), [kind](TControl* a, TControl* b) {
            switch (kind) {
            case alBottom: return a->Top() > b->Top();
            case alLeft: return a->Left() < b->Left();
            case alRight: return a->Left() > b->Left();
            default: return a->Top() < b->Top();
            }
        });
        return list;
    };
    for (TControl* c : placed(alTop)) {
        c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
        // The height is read back after SetBounds and not assumed, because a minimum or maximum
        // size of the widget can make it differ from what was asked.
        r.Top += c->Height();
    }
    for (TControl* c : placed(alBottom)) {
        c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
        r.Bottom -= c->Height();
    }
    for (TControl* c : placed(alLeft)) {
        c->SetBounds(r.Left, r.Top, c->Width(), std::max(0, r.Height()));
        r.Left += c->Width();
    }
    for (TControl* c : placed(alRight)) {
        c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), std::max(0, r.Height()));
        r.Right -= c->Width();
    }
    // Several client-aligned children all get the same rectangle and lie on top of each other.
    for (TControl* c : placed(alClient))
        c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

bool TWinControl::CanFocus() const
{
    // One hidden or disabled parent on the way up is enough to rule the focus out.
    const TWinControl* c = this;
    while (c) {
        if (!c->Visible() || !c->Host() || !c->Host()->isEnabled())
            return false;
        c = c->Parent();
    }
    return true;
}

void TWinControl::SetFocus()
{
    if (Host())
        Host()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    return Host() && Host()->hasFocus();
}

// Handles what only windowed controls know: keys, focus, the wheel and the messages of child
// windows. The rest goes to TControl::Dispatch. For keys the control's events come first, and the
// window's own handling follows only if they left the key.
void TWinControl::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const auto alive = Life();
        // Handed to KeyDown by reference: a handler that sets it to 0 uses the key up, and one
        // that puts in another code changes what the window's own handling sees.
        WORD key = m.CharCode();
        if (!ControlStyle.Contains(csNoStdEvents))
            KeyDown(key, KeyDataToShiftState(m.LParam));
        if (!*alive)
            break;
        m.SetCharCode(key);
        if (key != 0) // a key the control consumed does not reach the window's own handling
            DefaultHandler(m);
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const auto alive = Life();
        WORD key = m.CharCode();
        if (!ControlStyle.Contains(csNoStdEvents))
            KeyUp(key, KeyDataToShiftState(m.LParam));
        if (!*alive)
            break;
        m.SetCharCode(key);
        if (key != 0)
            DefaultHandler(m);
        break;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        // The message carries the UTF-16 character; KeyPress sees it as the code page's byte.
        // A narrow control refuses a character the code page lacks (one beep for a pair of
        // surrogates); a wide one passes it on, KeyPress seeing '?'.
        const WORD code = m.CharCode();
        const bool lowSurrogate = code >= 0xDC00 && code <= 0xDFFF;
        if (code >= 32 && !FitsCodePage(char32_t(code)) && !TakesWideCharacters()) {
            if (!lowSurrogate)
                MessageBeep(0);
            break;
        }
        // Control codes below 32 are the same in every code page and pass as they are.
        const char original = code < 32 ? char(code) : CodePageByte(code);
        char c = original;
        const auto alive = Life();
        if (!ControlStyle.Contains(csNoStdEvents))
            KeyPress(c);
        if (c == 0 || !*alive)
            break;
        // Only a key that the handler changed is translated back. An untouched one keeps its
        // UTF-16 code, which the byte cannot always give back, as with the '?' shown for a wide
        // character.
        if (c != original)
            m.SetCharCode(CodePageCharacter(c));
        DefaultHandler(m);
        break;
    }
    case CM_ENTER: DoEnter(); break;
    case CM_EXIT: DoExit(); break;
    case WM_MOUSEWHEEL:
        // Sent on under the framework's own number, which then climbs from parent to parent until
        // one of them reports it as used.
        m.Result = Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
        break;
    case CM_MOUSEWHEEL: {
        const TPoint pos(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        m.Result = DoMouseWheel(KeysToShiftState(m.Keys()), m.WheelDelta(), pos) ? 1 : 0;
        // not used here: the parent may scroll
        if (!m.Result && Parent())
            m.Result = Parent()->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
        break;
    }
    case WM_ERASEBKGND: m.Result = 1; break;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
        // a notification from a child window goes back to that child as CN_ (reflection)
        HWND child = nullptr;
        if (m.Msg == WM_COMMAND || m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL || m.Msg == WM_CTLCOLOREDIT ||
            m.Msg == WM_CTLCOLORSTATIC || m.Msg == WM_CTLCOLORLISTBOX)
            child = reinterpret_cast<HWND>(m.LParam);
        else if (m.Msg == WM_NOTIFY && m.LParam)
            child = *reinterpret_cast<HWND*>(m.LParam); // NMHDR starts with the sender's window
        // Only a direct child gets its message back. The window's own scroll bars send 0 in
        // lParam, so they find no target here and go on to the default handling.
        TControl* target = child && child != Host() ? ControlOf(child) : nullptr;
        if (target && target->Parent() == this) {
            m.Result = target->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
            break;
        }
        TControl::Dispatch(m);
        break;
    }
    default: TControl::Dispatch(m); break;
    }
}

namespace {
// The next (or previous) control of the window in the tab order that can take the focus.
bool SelectNext(QWidget* window, bool forward)
{
    QWidget* current = QApplication::focusWidget();
    // A focus in another window is no place to start from, so the search then begins at this
    // window itself.
    if (!current || current->window() != window->window())
        current = window;
    QWidget* w = current;
    // The bound ends the walk even if `current` is not met again on the way round.
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == current)
            return false;
        // Takes the first widget of the same window that accepts Tab and is visible and enabled.
        // One with a focus proxy is passed over, because it would hand the focus on.
        if (w->window() == window->window() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled() && !w->focusProxy()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}
} // namespace

void TWinControl::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    // Climbs through the parents until one answers; at the top the result stays 0, which means
    // that nobody wanted the key.
    case CM_CHILDKEY:
        if (Parent())
            m.Result = Parent()->Perform(CM_CHILDKEY, m.WParam, m.LParam);
        break;
    case CM_DIALOGKEY:
        // the window at the top moves the focus with Tab; every window then asks its children
        // (a default or cancel button clicks)
        if (!Parent() && m.CharCode() == VK_TAB) {
            // Only Tab and Shift+Tab move the focus. With Ctrl or Alt the key is offered to the
            // children like any other.
            const Qt::KeyboardModifiers mods = CurrentModifiers();
            if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) {
                SelectNext(Host(), !(mods & Qt::ShiftModifier));
                m.Result = 1;
                break;
            }
        }
        [[fallthrough]];
    case CM_DIALOGCHAR:
        // every child is asked, windowed or not (an accelerator of a label or speed button)
        for (size_t i = 0; i < controls_.size() && m.Result == 0; ++i)
            m.Result = controls_[i]->Perform(m.Msg, m.WParam, m.LParam);
        break;
    default: TControl::DefaultHandler(m); break;
    }
}

// Looks for the character after the first single '&', with the letters a to z compared without
// regard to case. In "Save && &Close" the pair stands for a plain ampersand and is skipped, so the
// accelerator is C. A '&' at the very end marks nothing.
bool IsAccel(WORD vk, const String& caption)
{
    const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : int(c); };
    // Written as i + 1 < size, since size - 1 would wrap around for an empty caption.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // Decides on the first mark found; later ones in the caption are not looked at.
        return vk <= 0xFF && upper(static_cast<unsigned char>(caption[i + 1])) == upper(static_cast<unsigned char>(vk));
    }
    return false;
}

// Offers a key to the parents and the form before the control gets it; true means used, and no
// key-down message follows. CM_CHILDKEY goes up for every key. Only Tab, arrows, Return, Escape
// and Cancel go on as CM_DIALOGKEY to the top window, and only if the control does not claim them.
bool TWinControl::PreviewKey(WORD vk, LPARAM keyData)
{
    if (Perform(CM_CHILDKEY, vk, LPARAM(this)) != 0)
        return true;
    UINT mask = 0;
    switch (vk) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
    }
    // A key without a mask, such as a letter, goes straight to the control. So does one that the
    // control claims through CM_WANTSPECIALKEY.
    if (mask == 0 || Perform(CM_WANTSPECIALKEY, vk, keyData) != 0)
        return false;
    // Tab is claimed by DLGC_WANTTAB or DLGC_WANTALLKEYS, an arrow only by DLGC_WANTARROWS, and
    // Return and Escape only by DLGC_WANTALLKEYS.
    if (Perform(WM_GETDLGCODE, 0, 0) & (mask | (mask == DLGC_WANTTAB ? DLGC_WANTALLKEYS : 0)))
        return false;
    TWinControl* top = this;
    while (top->Parent())
        top = top->Parent();
    return top->Perform(CM_DIALOGKEY, vk, keyData) != 0;
}

bool TWinControl::PreviewChar(WORD ch, LPARAM keyData)
{
    // an Alt character is an accelerator first, even for a control that takes characters
    const bool alt = (keyData & (LPARAM(1) << 29)) != 0;
    // A control that answers DLGC_WANTCHARS keeps its plain characters. For any other a plain
    // letter is offered as an accelerator too, so S alone can reach a control captioned "&Save".
    if (!alt && (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS))
        return false;
    TWinControl* top = this;
    while (top->Parent())
        top = top->Parent();
    return top->Perform(CM_DIALOGCHAR, ch, keyData) != 0;
}

// ---------------------------------------------------------------- window lifecycle

void TWinControl::HandleNeeded()
{
    // creatingHandle_ keeps a handler that runs during creation from starting it a second time,
    // and a control being destroyed gets no new window.
    if (handleCreated_ || creatingHandle_ || HasState(csDestroying))
        return;
    if (Parent())
        Parent()->HandleNeeded();
    // Tested again because creating the parent's window may have created this one on the way.
    if (!handleCreated_)
        CreateHandle();
}

void TWinControl::CreateHandle()
{
    creatingHandle_ = true;
    try {
        CreateWnd();
    } catch (...) {
        // Cleared on failure too, so that a later HandleNeeded can try again.
        creatingHandle_ = false;
        throw;
    }
    creatingHandle_ = false;
}

void TWinControl::SetTakesFocus(bool on)
{
    if (Host())
        Host()->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void TWinControl::CreateParams(TCreateParams& params)
{
    params = TCreateParams{};
    params.Caption = Caption();
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    // The whole pattern is compared because Qt::Popup shares bits with other window types, and a
    // test for any common bit would be true for ordinary windows.
    if (!Parent())
        params.Style = (Host() && (Host()->windowFlags() & Qt::Popup) == Qt::Popup) ? WS_POPUP : WS_OVERLAPPED;
    if (Visible())
        params.Style |= WS_VISIBLE;
    if (!Enabled())
        params.Style |= WS_DISABLED;
    if (TabStop)
        params.Style |= WS_TABSTOP;
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.WndParent = Parent() ? Parent()->Host() : nullptr;
    params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    params.WinClassName = ClassName();
}

void TWinControl::CreateWnd()
{
    TCreateParams params;
    CreateParams(params);
    CreateWindowHandle(params);
}

// The host widget exists from the constructor on, so no system window is made here. Creating means
// storing the styles, shaping the widget after them and sending the creation messages in the
// system's order.
void TWinControl::CreateWindowHandle(const TCreateParams& params)
{
    style_ = params.Style;
    exStyle_ = params.ExStyle;
    classStyle_ = params.WindowClass.style;
    QWidget* host = Host();
    // a pop-up window with a parent is a top-level window that the parent's window owns: it
    // stands above that window, outside its client area, placed in screen coordinates
    const bool ownedPopup = host && Parent() && (params.Style & WS_POPUP) && !(params.Style & WS_CHILD);
    if (host && (ownedPopup || (!Parent() && !host->parentWidget()))) {
        // a top-level window of the control's own kind: pop-up, top-most, tool window
        const bool popup = (params.Style & WS_POPUP) != 0;
        const bool topMost = (params.ExStyle & WS_EX_TOPMOST) != 0;
        const bool tool = (params.ExStyle & WS_EX_TOOLWINDOW) != 0;
        if (popup || topMost || tool) {
            Qt::WindowFlags flags = host->windowFlags();
            if (popup)
                flags |= Qt::Tool | Qt::FramelessWindowHint;
            if (tool)
                flags |= Qt::Tool;
            flags.setFlag(Qt::WindowStaysOnTopHint, topMost);
            flags.setFlag(Qt::NoDropShadowWindowHint, !(params.WindowClass.style & CS_DROPSHADOW));
            // a pop-up that takes no input is never made the active window, on any window
            // system: shown, it leaves the activation and the focus where they are
            if (popup && ((params.ExStyle & WS_EX_NOACTIVATE) || (params.Style & WS_DISABLED)))
                flags = (flags & ~Qt::WindowType_Mask) | Qt::ToolTip | Qt::WindowDoesNotAcceptFocus;
            // Changing the flags of a Qt window hides it, so it is touched only when something
            // differs, and is shown again if it was visible.
            if (flags != host->windowFlags()) {
                const bool shown = host->isVisible();
                host->setWindowFlags(flags);
                if (shown)
                    host->show();
            }
            host->setAttribute(Qt::WA_ShowWithoutActivating,
                              (params.ExStyle & WS_EX_NOACTIVATE) || (params.Style & WS_DISABLED));
        }
        // a layered window composes over what lies below from the start; it shows nothing
        // until SetLayeredWindowAttributes or UpdateLayeredWindow says how
        if ((params.ExStyle & WS_EX_LAYERED) && !(exStyleLayeredSet_)) {
            if (auto* layered = dynamic_cast<ILayeredSurface*>(host)) {
                // The member exStyleLayeredSet_ makes this happen once, so that RecreateWnd does
                // not blank a look that has been set since.
                TLayeredLook none;
                none.alpha = 0;
                layered->SetLayeredLook(none);
                exStyleLayeredSet_ = true;
            }
        }
    }
    // a window made disabled takes no input, whatever the control's Enabled says
    if (host && (params.Style & WS_DISABLED))
        host->setEnabled(false);
    // Set before the messages go out, so that a handler which needs the window does not start its
    // creation again.
    handleCreated_ = true;
    CREATESTRUCT create;
    create.lpszName = params.Caption.c_str();
    create.style = LONG(params.Style);
    create.dwExStyle = params.ExStyle;
    create.x = params.X;
    create.y = params.Y;
    create.cx = params.Width;
    create.cy = params.Height;
    create.hwndParent = params.WndParent;
    create.lpCreateParams = params.Param;
    // The record lives on this stack frame; a handler that wants something from it has to copy it.
    // The frame is worked out between the two messages, so WM_CREATE already finds the right
    // client area.
    Perform(WM_NCCREATE, 0, LPARAM(&create));
    if (auto* framed = dynamic_cast<INonClientWindow*>(host))
        framed->FrameChanged(); // WM_NCCALCSIZE
    Perform(WM_CREATE, 0, LPARAM(&create));
}

void TWinControl::DestroyWnd()
{
    Perform(WM_DESTROY, 0, 0);
    Perform(WM_NCDESTROY, 0, 0);
}

void TWinControl::DestroyHandle()
{
    if (!handleCreated_)
        return;
    // child windows go before their parent, as the system destroys them
    for (TControl* c : std::vector<TControl*>(controls_))
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->DestroyHandle();
    // A window about to go must not keep the mouse.
    if (auto* h = Host(); h && GetCapture() == h)
        ReleaseCapture();
    // handleCreated_ is still true while these messages run, and is cleared after them. The host
    // widget itself stays and serves the next creation.
    DestroyWnd();
    handleCreated_ = false;
}

void TWinControl::RecreateWnd()
{
    if (!handleCreated_)
        return;
    const bool focused = Focused();
    // Noted before DestroyHandle, which also takes the children's windows down and leaves no trace
    // of which of them had one.
    std::vector<TWinControl*> children;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated())
            children.push_back(w);
    DestroyHandle();
    HandleNeeded();
    // The deeper levels lost their windows as well. A control that is showing gets no new Show
    // event, so its window is made here; a hidden one gets its window when it is next shown. The
    // std::function lets the lambda call itself.
    std::function<void(TWinControl*)> createShowing = [&](TWinControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)); w && w->Showing()) {
                w->HandleNeeded();
                createShowing(w);
            }
    };
    for (TWinControl* w : children) {
        w->HandleNeeded();
        createShowing(w);
    }
    // Asked for at the end, once the control and its children have their windows again.
    if (focused)
        SetFocus();
}

void TWinControl::KeyDown(WORD& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

bool TWinControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (handled)
        return true;
    // A delta of -240 makes two calls of DoMouseWheelDown. A turn of less than one notch, as from
    // a touchpad, still counts as one.
    const int notches = std::max(1, std::abs(wheelDelta) / WHEEL_DELTA);
    // The call stands before `|| handled`, so every notch is delivered even after an earlier one
    // was used.
    for (int i = 0; i < notches; ++i)
        handled = (wheelDelta < 0 ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos)) || handled;
    return handled;
}

bool TWinControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheelDown)
        OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

bool TWinControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    bool handled = false;
    if (OnMouseWheelUp)
        OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

// ---------------------------------------------------------------- TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TCustomControl(owner, new TControlHost) {}

TCustomControl::TCustomControl(TComponent* owner, TControlHost* host)
    : TWinControl(owner, host), canvas_(std::make_unique<TCanvas>())
{
    Host()->setFocusPolicy(Qt::StrongFocus);
    // Called by the canvas when something is drawn outside a paint and it has no handle yet.
    canvas_->AcquireHandle = [this]() -> HDC {
        // drawing "at once": into the window's image, shown now, given back after the event
        if (!Host())
            return nullptr;
        atOnceDc_ = GetDC(Host());
        QPointer<QWidget> host = Host();
        QTimer::singleShot(0, Host(), [this, host] {
            if (host)
                FreeDeviceContexts();
        });
        return atOnceDc_;
    };
}

// The context belongs to the host widget, which ~TControl deletes later, so it is released here
// while the widget still exists.
TCustomControl::~TCustomControl()
{
    FreeDeviceContexts();
    canvas_->AcquireHandle = nullptr;
}

TControlHost* TCustomControl::ControlHost() const
{
    return dynamic_cast<TControlHost*>(Host());
}

void TCustomControl::FreeDeviceContexts()
{
    if (!atOnceDc_)
        return;
    // By now the canvas may be on another handle, such as that of a running paint. Only the one
    // acquired here is taken away from it.
    if (canvas_->Handle() == atOnceDc_)
        canvas_->SetHandle(nullptr);
    ReleaseDC(Host(), atOnceDc_);
    atOnceDc_ = nullptr;
}

// Binds the canvas to the paint's context just for the length of Paint. Both ways out unbind it,
// since the context lives on the stack of the host's PaintOn and is gone afterwards.
void TCustomControl::PaintWindow(HDC dc)
{
    // A context left from drawing "at once" is given back before the canvas gets the paint's own.
    FreeDeviceContexts();
    canvas_->SetHandle(dc);
    painting_ = true;
    try {
        Paint();
    } catch (...) {
        painting_ = false;
        canvas_->SetHandle(nullptr);
        throw;
    }
    painting_ = false;
    canvas_->SetHandle(nullptr);
}

// ---------------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner, new TControlHost), canvas_(std::make_unique<TCanvas>())
{
}

void TGraphicControl::PaintWindow(HDC dc)
{
    // Bound for the length of Paint only, also when Paint throws.
    canvas_->SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        canvas_->SetHandle(nullptr);
        throw;
    }
    canvas_->SetHandle(nullptr);
}

// ---------------------------------------------------------------- THostedBand

class THostedBandView : public QWidget {
public:
    // A child widget that covers its parent and filters the parent's events. It starts hidden, and
    // CalcBand shows it when there is a band. Mouse input passes through it to the widget
    // underneath.
    THostedBandView(QWidget* widget, THostedBand* band) : QWidget(widget), band_(band)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != parentWidget())
            return false;
        // A resize changes the band's place. A new child widget would lie above the view, so the
        // view is raised, but only from the event loop, because the event comes while the child is
        // still being set up.
        if (e->type() == QEvent::Resize)
            band_->CalcBand();
        else if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(e)->child()->isWidgetType())
            QTimer::singleShot(0, this, [this] { raise(); }); // above the child windows
        return false;
    }
    void paintEvent(QPaintEvent*) override { band_->PaintBand(this); }

private:
    THostedBand* band_;
};

THostedBand::THostedBand(QWidget* widget, TControlHostLink* link)
    : widget_(widget), link_(link), view_(new THostedBandView(widget, this))
{
}

THostedBand::~THostedBand()
{
    // Deleted explicitly, because the view holds a pointer to this band and must not paint or
    // filter events once the band is gone.
    delete view_;
}

QRect THostedBand::ClientBox() const
{
    return widget_->rect().marginsRemoved(band_);
}

QImage* THostedBand::WindowImage()
{
    if (band_.isNull())
        return nullptr;
    if (frame_.size() != widget_->size()) {
        frame_ = QImage(widget_->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        frame_.fill(ColorRefToQColor(GetSysColor(COLOR_BTNFACE)));
    }
    return &frame_;
}

void THostedBand::WindowImageChanged()
{
    // While PaintBand runs the view is being painted anyway. An update from there would ask for
    // another paint after each paint, without end.
    if (!painting_)
        view_->update();
}

void THostedBand::FrameChanged()
{
    CalcBand();
    view_->update();
}

// Asks the same question as TControlHost::CalcBand but goes on when the band is unchanged, because
// the view's size and mask follow the widget's size as well.
void THostedBand::CalcBand()
{
    if (!link_->LinkedControl())
        return;
    const QRect g = widget_->geometry();
    RECT r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    link_->SendToControl(WM_NCCALCSIZE, FALSE, LPARAM(&r));
    const QMargins band(std::max(0, int(r.left - g.left())), std::max(0, int(r.top - g.top())),
                        std::max(0, int(g.left() + g.width() - r.right)),
                        std::max(0, int(g.top() + g.height() - r.bottom)));
    const bool moved = band != band_;
    band_ = band;
    // The children are shifted only when the margins really changed, not on every resize.
    if (moved)
        if (auto* w = dynamic_cast<TWinControl*>(link_->LinkedControl()))
            w->SetClientOffset(TPoint(band.left(), band.top()));
    view_->setGeometry(widget_->rect());
    if (band_.isNull()) {
        view_->hide();
        return;
    }
    // Cuts the client area out of the view, so that only the band covers the widget and its
    // children.
    view_->setMask(QRegion(widget_->rect()) - QRegion(ClientBox()));
    view_->show();
    view_->raise();
    view_->update();
}

void THostedBand::PaintBand(QWidget* view)
{
    if (!link_->LinkedControl() || !WindowImage())
        return;
    painting_ = true;
    link_->SendToControl(WM_NCPAINT, 1, 0); // 1: the whole frame
    painting_ = false;
    // Fetched again after the message, since its handler may have changed the frame; without a
    // band there is nothing left to show.
    QImage* image = WindowImage();
    if (!image)
        return;
    QPainter p(view);
    p.drawImage(0, 0, *image);
}

// Sorts a key into one of three ways: the clipboard combinations become messages to the control,
// keys that make characters return without effect, and what remains goes to the text widget as a
// new key event.
void TextControlKeyDown(TControl& control, const TMessage& m, const std::function<void(QKeyEvent*)>& applyKey)
{
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    const WORD vk = m.CharCode();
    // Tested before Ctrl, so Insert with both Shift and Ctrl held pastes.
    if (vk == VK_INSERT && shift.Contains(ssShift)) {
        control.Perform(WM_PASTE, 0, 0);
        return;
    }
    if (vk == VK_INSERT && shift.Contains(ssCtrl)) {
        control.Perform(WM_COPY, 0, 0);
        return;
    }
    if (vk == VK_DELETE && shift.Contains(ssShift)) {
        control.Perform(WM_CUT, 0, 0);
        return;
    }
    // keys that make characters are the characters' business (WM_CHAR)
    if (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB ||
        (shift.Contains(ssCtrl) && vk >= 'A' && vk <= 'Z'))
        return;
    const int qtKey = QtKeyOfVirtualKey(vk);
    // Left or F5 passes on to the widget, while a letter, digit or space stops here because its
    // text comes with WM_CHAR; passed on too, it would be typed twice. Keys without a Qt
    // counterpart are dropped.
    if (!qtKey || (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE)
        return;
    // Rebuilt from the shift state, so that Shift+Left still extends the selection in the Qt
    // widget.
    Qt::KeyboardModifiers mods;
    if (shift.Contains(ssShift))
        mods |= Qt::ShiftModifier;
    if (shift.Contains(ssCtrl))
        mods |= Qt::ControlModifier;
    if (shift.Contains(ssAlt))
        mods |= Qt::AltModifier;
    QKeyEvent e(QEvent::KeyPress, qtKey, mods);
    applyKey(&e);
}
