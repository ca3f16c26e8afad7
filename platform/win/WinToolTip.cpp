/*
 * Implements the tooltip control as a Qt window driven by Win32 messages. CreateWindowEx makes it,
 * and its tools are registered by message; those with TTF_SUBCLASS put an event filter on their
 * window. Mouse moves choose the hot tool and start a delay, after which Show gets the text,
 * measures it, sends TTN_SHOW and places the tip; Pop hides it again. The receiver of a notice may
 * remove tools or destroy the tip, so code that goes on after one looks at dead_ and finds its
 * tool again by serial number.
 */
#include "platform/win/WinToolTip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// geometry of the look, in pixels
constexpr int kPlainPadX = 4, kPlainPadY = 2;
constexpr int kBalloonPadX = 10, kBalloonPadY = 8;
constexpr int kCorner = 8;        // radius of the balloon's corners
constexpr int kStemHeight = 14;   // from the point to the body
constexpr int kStemBase = 16;     // the stem's width where it meets the body
constexpr int kStemInset = 16;    // the point lies this far right of the body's left edge
constexpr int kIconSide = 16;
constexpr int kIconGap = 6;       // between the icon and the title
constexpr int kTitleGap = 6;      // between the title row and the text
constexpr int kCursorHeight = 20; // a plain tip shows this far below the mouse

// The windows CreateWindowEx made that are not destroyed yet; a handle not in here is never
// touched.
std::set<const QWidget*>& CreatedWindows()
{
    static std::set<const QWidget*> windows;
    return windows;
}

QColor QColorOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QFont DefaultTipFont()
{
    FontObject f;
    f.font.lfHeight = -11; // 8 points at 96 pixels per inch
    std::strcpy(f.font.lfFaceName, "Tahoma");
    return f.QtFont();
}

// A stock icon of the title row, drawn at 16 x 16.
void DrawTitleIcon(QPainter& p, const QRect& box, int icon)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel in from each side, the one-pixel outline runs along pixel centres and stays
    // inside the box.
    const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    switch (icon) {
    case TTI_INFO:
        p.setPen(QColor(0x1C, 0x4F, 0xA8));
        p.setBrush(QColor(0x3A, 0x7B, 0xD5));
        p.drawEllipse(r);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("i"));
        break;
    case TTI_WARNING: {
        QPainterPath triangle;
        triangle.moveTo(r.center().x(), r.top());
        triangle.lineTo(r.right(), r.bottom());
        triangle.lineTo(r.left(), r.bottom());
        triangle.closeSubpath();
        p.setPen(QColor(0x9C, 0x7A, 0x00));
        p.setBrush(QColor(0xF8, 0xD2, 0x2A));
        p.drawPath(triangle);
        p.setPen(Qt::black);
        p.drawText(box.adjusted(0, 3, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    case TTI_ERROR: {
        p.setPen(QColor(0x9E, 0x12, 0x12));
        p.setBrush(QColor(0xD9, 0x2B, 0x2B));
        p.drawEllipse(r);
        QPen cross(Qt::white, 2.0);
        p.setPen(cross);
        const QPointF c = r.center();
        p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
        break;
    }
    default: break;
    }
    p.restore();
}

// hot_ and current_ hold serial numbers of tools, 0 meaning none. They are separate: after a
// timeout the mouse still rests on the hot tool while no tip shows, and a tracked tip can show
// with no hot tool. tracking_ is set only together with current_, and Pop clears both.
class TToolTipWindow final : public QWidget, public IMessageTarget, public IWindowStyles {
public:
    TToolTipWindow(HWND owner, DWORD style, DWORD exStyle)
        : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus),
          style_(style), exStyle_(exStyle), font_(DefaultTipFont())
    {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        // the mouse goes through to the tool below, which pops the tip on a press
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        const int d = int(GetDoubleClickTime());
        // With a double-click time of 500 ms the delays are 500 ms to show, 5000 ms until the tip
        // goes by itself and 100 ms when moving on from a shown tip.
        initial_ = d;
        autoPop_ = 10 * d;
        reshow_ = d / 5;
        CreatedWindows().insert(this);
    }
    // Also runs when the Qt owner deletes the tip without DestroyWindow, so the handle is
    // withdrawn here too; erasing it a second time does nothing.
    ~TToolTipWindow() override { CreatedWindows().erase(this); }

    void Destroy()
    {
        // The handle goes first, so a nested DestroyWindow for the same tip is refused. From dead_
        // on, messages and filtered events are dropped.
        CreatedWindows().erase(this);
        dead_ = true;
        KillTimer(this, kShowTimer);
        KillTimer(this, kPopTimer);
        hide();
        if (busy_ > 0)
            deleteLater(); // a notice of ours is running: the window goes after it
        else
            delete this;
    }

    LRESULT DeliverMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (dead_)
            return 0;
        // Counts this call as running, so that a Destroy from inside a notice does not free the
        // object the code below still uses.
        Busy busy(this);
        return Handle(msg, wParam, lParam);
    }

    // WS_POPUP and WS_VISIBLE are worked out on reading and stripped on writing. A caller can thus
    // read the style, change a bit and write it back without freezing the visibility of that
    // moment.
    LONG StyleWord(int index) const override
    {
        if (index == GWL_STYLE)
            return LONG(style_ | WS_POPUP | (isVisible() ? WS_VISIBLE : 0));
        if (index == GWL_EXSTYLE)
            return LONG(exStyle_ | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        return 0;
    }
    void SetStyleWord(int index, LONG value) override
    {
        if (index == GWL_STYLE)
            style_ = DWORD(value) & ~DWORD(WS_POPUP | WS_VISIBLE);
        else if (index == GWL_EXSTYLE)
            exStyle_ = DWORD(value);
        // The balloon, prefix or other bits may have changed the padding and shape; a tip that is
        // not showing is measured by Show later.
        Relayout();
    }

protected:
    // Sees the events of the tools' windows before they do. Positions are passed on in screen
    // coordinates, since tools may lie in different windows.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (dead_ || !w)
            return false;
        Busy busy(this);
        switch (e->type()) {
        case QEvent::MouseMove:
            MouseAt(w, static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            Pressed();
            break;
        case QEvent::Leave:
            // A Leave from some other watched window must not end the hot tool, so the window has
            // to be the one the hot tool's area lies in.
            if (const Tool* hot = Find(hot_); hot && AreaWindow(*hot) == w)
                LeaveTools();
            break;
        default: break;
        }
        return false; // the tool's window handles its input as before
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor back = QColorOf(back_), fore = QColorOf(text_);
        if (Balloon()) {
            p.setRenderHint(QPainter::Antialiasing, true);
            // The half pixel puts the outline on pixel centres. ShapeToBalloon builds its mask
            // from the same path with the same shift, so the two must change together or the edge
            // is cut off.
            const QPainterPath path = BalloonPath().translated(0.5, 0.5);
            p.fillPath(path, back);
            p.setPen(QPen(QColorOf(GetSysColor(COLOR_WINDOWFRAME)), 1.0));
            p.drawPath(path);
            p.setRenderHint(QPainter::Antialiasing, false);
        } else {
            p.fillRect(rect(), back);
            p.setPen(QColorOf(GetSysColor(COLOR_WINDOWFRAME)));
            // drawRect with a one-pixel pen reaches one pixel beyond the width and height, hence
            // the smaller rectangle.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        // The text starts inside padding and margin, the same amounts Layout added to the body
        // size. The title row and its gap are then stepped over just as Layout counted them.
        QPoint at = body_.topLeft() + Padding() + QPoint(margin_.left, margin_.top);
        if (HasTitleRow()) {
            const int row = TitleRowHeight();
            int x = at.x();
            if (IconShown()) {
                DrawTitleIcon(p, QRect(x, at.y() + (row - kIconSide) / 2, kIconSide, kIconSide), icon_);
                x += kIconSide + kIconGap;
            }
            QFont bold = font_;
            bold.setBold(true);
            p.setFont(bold);
            p.setPen(fore);
            p.drawText(QRect(x, at.y(), body_.right() - x, row), Qt::AlignLeft | Qt::AlignVCenter,
                       ToQString(title_));
            at.ry() += row + kTitleGap;
        }
        p.setFont(font_);
        p.setPen(fore);
        p.drawText(QRect(at, textSize_), TextFlags(), ShownText());
    }

private:
    // A tool is known by its serial, because pointers into tools_ go stale when tools are added or
    // removed. The window pointers turn null by themselves when a window is deleted, so a tool may
    // outlive its window.
    struct Tool {
        uint64_t serial = 0;
        UINT flags = 0;
        QPointer<QWidget> window; // gets the notices
        UINT_PTR id = 0;
        QPointer<QWidget> idWindow; // TTF_IDISHWND: the tool's window
        RECT rect{};
        std::string text;
        bool callback = false;
        HINSTANCE hinst = nullptr;
        LPARAM lParam = 0;
    };
    // Marks a message or event in progress for as long as it lives. Calls can nest through
    // notices, hence a count and not a flag.
    struct Busy {
        explicit Busy(TToolTipWindow* w) : w_(w) { ++w_->busy_; }
        ~Busy() { --w_->busy_; }
        TToolTipWindow* w_;
    };

    bool Balloon() const { return (style_ & TTS_BALLOON) != 0; }
    bool IconShown() const { return icon_ >= TTI_INFO && icon_ <= TTI_ERROR; }
    bool HasTitleRow() const { return !title_.empty() || IconShown(); }
    bool Wraps() const { return maxWidth_ >= 0; }
    QPoint Padding() const { return Balloon() ? QPoint(kBalloonPadX, kBalloonPadY) : QPoint(kPlainPadX, kPlainPadY); }
    int TextFlags() const { return Qt::AlignLeft | Qt::AlignTop | (Wraps() ? int(Qt::TextWordWrap) : 0); }

    int TitleRowHeight() const
    {
        QFont bold = font_;
        bold.setBold(true);
        // Only parts that show count: with a bold font 13 pixels high the row is 16 with an icon
        // and 13 without; an icon alone gives 16.
        return std::max(IconShown() ? kIconSide : 0, title_.empty() ? 0 : QFontMetrics(bold).height());
    }

    // The text as drawn: one line unless the tip wraps, then line breaks as '\n'.
    QString ShownText() const
    {
        QString t = ToQString(shown_);
        // The pair goes first; otherwise "\r\n" would become two line breaks. In a tip that does
        // not wrap, "a\r\nb" ends up as "a b".
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!Wraps())
            t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return t;
    }

    // What a tool's text shows as: without TTS_NOPREFIX it ends at a tab and loses its '&'.
    std::string Displayed(const std::string& text) const
    {
        if (style_ & TTS_NOPREFIX)
            return text;
        std::string out;
        for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
            // A doubled '&' stands for one real '&', a single one just marks a shortcut letter:
            // "&Save && Exit\tCtrl+S" shows as "Save & Exit".
            if (text[i] == '&') {
                if (i + 1 < text.size() && text[i + 1] == '&')
                    out += '&', ++i;
                continue;
            }
            out += text[i];
        }
        return out;
    }

    // The pointer is good only until tools_ changes, so it has to be fetched again after anything
    // that sends a notice.
    Tool* Find(uint64_t serial)
    {
        if (serial == 0)
            return nullptr;
        for (Tool& t : tools_)
            if (t.serial == serial)
                return &t;
        return nullptr;
    }
    // Messages name a tool by its window and id. AddTool does not refuse duplicates; the one
    // registered first is then found.
    Tool* FindByInfo(const TOOLINFO* info)
    {
        if (!info)
            return nullptr;
        for (Tool& t : tools_)
            if (t.window.data() == info->hwnd && t.id == info->uId)
                return &t;
        return nullptr;
    }
    // With TTF_IDISHWND the area is the whole client area of the window given as id, while notices
    // still go to the tool's other window.
    static QWidget* AreaWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? t.idWindow.data() : t.window.data(); }

    // The tool's area in screen coordinates; empty when its window is gone.
    QRect ToolScreenRect(const Tool& t) const
    {
        QWidget* w = AreaWindow(t);
        if (!w)
            return QRect();
        RECT r = t.rect;
        if (t.flags & TTF_IDISHWND)
            GetClientRect(w, &r);
        POINT tl{r.left, r.top};
        ClientToScreen(w, &tl);
        return QRect(tl.x, tl.y, r.right - r.left, r.bottom - r.top);
    }

    // Where areas overlap, the tool registered first wins. Tracked tools are passed over, as
    // TTM_TRACKACTIVATE and not the mouse brings them up.
    uint64_t ToolAt(QWidget* w, const QPoint& global)
    {
        for (const Tool& t : tools_) {
            if ((t.flags & TTF_TRACK) || AreaWindow(t) != w)
                continue;
            POINT p{global.x(), global.y()};
            ScreenToClient(w, &p);
            RECT r = t.rect;
            if (t.flags & TTF_IDISHWND)
                GetClientRect(w, &r);
            if (PtInRect(&r, p))
                return t.serial;
        }
        return 0;
    }

    void Watch(QWidget* w)
    {
        if (!w)
            return;
        // Without mouse tracking Qt reports moves only while a button is held, and resting the
        // mouse on a tool would go unnoticed.
        w->setMouseTracking(true);
        w->installEventFilter(this); // installing twice keeps one filter
    }
    void Unwatch(QWidget* w)
    {
        if (!w)
            return;
        // Several tools can share a window, so the filter stays while another one needs it. The
        // tool being removed must already be out of tools_, or it would count itself.
        for (const Tool& t : tools_)
            if ((t.flags & TTF_SUBCLASS) && AreaWindow(t) == w)
                return;
        w->removeEventFilter(this);
    }

    // ---- the mouse

    void MouseAt(QWidget* w, const QPoint& global)
    {
        // Noted even while the tip is inactive or tracking, because an ordinary tip is placed by
        // the last mouse point seen.
        mouse_ = global;
        if (!active_ || tracking_)
            return;
        const uint64_t tool = ToolAt(w, global);
        if (tool == 0) {
            LeaveTools();
            return;
        }
        if (tool != hot_) {
            // Read before Pop clears current_. Going straight from one shown tip to the next tool
            // uses the short delay, 100 ms instead of 500 with the usual double-click time.
            const bool wasShown = current_ != 0;
            hot_ = tool;
            quiet_ = false;
            afterPop_ = false;
            if (wasShown) {
                Pop();
                if (dead_)
                    return;
            }
            Arm(wasShown ? reshow_ : initial_);
            return;
        }
        // The mouse still moves within the same tool. A running timer is left alone, so the delay
        // counts from the first move and does not start over with each one. When the timer ended
        // without a tip, for instance over an inactive window, the next move tries again.
        if (current_ == 0 && !quiet_ && !armed_)
            Arm(afterPop_ ? reshow_ : initial_);
    }

    // Clearing quiet_ is what lets a tool that timed out or was clicked show its tip again at the
    // next visit. A tracked tip stays, since the mouse does not govern it.
    void LeaveTools()
    {
        hot_ = 0;
        quiet_ = false;
        afterPop_ = false;
        Disarm();
        if (current_ && !tracking_)
            Pop();
    }

    void Pressed()
    {
        if (tracking_)
            return;
        Disarm();
        if (current_)
            Pop();
        // After a press the tool stays silent until the mouse leaves it or reaches another tool; a
        // press outside the tools silences nothing.
        quiet_ = hot_ != 0;
    }

    void Arm(int ms)
    {
        armed_ = true;
        afterPop_ = false;
        SetTimer(this, kShowTimer, UINT(std::max(ms, 0)), nullptr);
    }
    void Disarm()
    {
        if (armed_)
            KillTimer(this, kShowTimer);
        armed_ = false;
    }

    void ShowTimer()
    {
        // Window timers repeat, so this one is stopped at its first tick. The conditions are then
        // checked afresh, as they may have changed during the delay.
        Disarm();
        const Tool* t = Find(hot_);
        if (!t || quiet_ || !active_ || tracking_ || current_)
            return;
        // Without TTS_ALWAYSTIP a tip appears only when the tool's top-level window is the active
        // one.
        if (!(style_ & TTS_ALWAYSTIP)) {
            QWidget* w = AreaWindow(*t);
            if (!w || !w->window()->isActiveWindow())
                return;
        }
        Show(hot_, false);
    }

    // ---- showing and hiding

    // The text the tool shows now: its own, or what its window answers to TTN_GETDISPINFO.
    bool TextOf(uint64_t serial, std::string& text)
    {
        Tool* t = Find(serial);
        if (!t)
            return false;
        if (!t->callback) {
            text = t->text;
            return true;
        }
        NMTTDISPINFO info;
        info.hdr.hwndFrom = this;
        info.hdr.idFrom = t->id;
        info.hdr.code = TTN_GETDISPINFO;
        // The receiver can write into szText or point lpszText at a string of its own; starting at
        // szText makes both work.
        info.lpszText = info.szText;
        info.hinst = t->hinst;
        info.uFlags = t->flags;
        info.lParam = t->lParam;
        QPointer<QWidget> target = t->window;
        const UINT_PTR id = t->id;
        if (target)
            SendMessage(target.data(), WM_NOTIFY, WPARAM(id), LPARAM(&info));
        // The notice may have destroyed the tip or changed tools_, so the old pointer is not used
        // again before this lookup.
        if (dead_ || !(t = Find(serial)))
            return false;
        // a string-table number or nothing gives no text
        const auto p = reinterpret_cast<uintptr_t>(info.lpszText);
        // Neither kind of value is an address, so they are sorted out before anything is read
        // through the pointer. Text in szText is read up to the buffer's size at most, as it may
        // fill the buffer without an end mark.
        if (p < 0x10000 || info.lpszText == LPSTR_TEXTCALLBACK)
            text.clear();
        else if (info.lpszText == info.szText)
            text.assign(info.szText, strnlen(info.szText, sizeof info.szText));
        else
            text = info.lpszText;
        // The receiver asks for its answer to be kept: the text becomes the tool's own and later
        // showings do not ask again.
        if (info.uFlags & TTF_DI_SETITEM) {
            t->text = text;
            t->callback = false;
        }
        return true;
    }

    void Notify(const Tool& t, UINT code, LRESULT* result = nullptr)
    {
        NMHDR hdr;
        hdr.hwndFrom = this;
        hdr.idFrom = t.id;
        hdr.code = code;
        // Nothing of the tool is read after the send, because the receiver may remove it. A window
        // that is gone counts as the answer 0.
        const LRESULT r = t.window ? SendMessage(t.window.data(), WM_NOTIFY, WPARAM(t.id), LPARAM(&hdr)) : 0;
        if (result)
            *result = r;
    }

    void Show(uint64_t serial, bool tracking)
    {
        std::string text;
        if (!TextOf(serial, text))
            return;
        shown_ = Displayed(text);
        // An empty text shows nothing and sends no TTN_SHOW; this is also how a callback tool
        // declines to have a tip.
        if (shown_.empty())
            return;
        // Not null: TextOf has just found this serial and nothing was sent since.
        const Tool* t = Find(serial);
        // Set before the notice, so that its receiver can already ask for the current tool, and so
        // that the check after it can tell whether this tip was popped or replaced meanwhile.
        current_ = serial;
        tracking_ = tracking;
        anchorTool_ = ToolScreenRect(*t);
        centreTip_ = (t->flags & TTF_CENTERTIP) != 0;
        absolute_ = (t->flags & TTF_ABSOLUTE) != 0;
        Layout();
        LRESULT placed = 0;
        Notify(*t, TTN_SHOW, &placed);
        if (dead_ || current_ != serial)
            return;
        Layout(); // the notice may have changed title, colours or width
        // A non-zero answer to TTN_SHOW means the receiver has positioned the window itself; its
        // position is then kept and only the size and shape are set.
        if (placed == 0)
            Place();
        else
            PlaceBodyOnly();
        // what a screen reader reads out: the text and the title as drawn
        setAccessibleName(ShownText());
        setAccessibleDescription(ToQString(title_));
        show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            raise(); // stacking needs a window system
        update();
        // A tracked tip has no time limit and stays until a message or the removal of its tool
        // takes it down.
        if (!tracking)
            SetTimer(this, kPopTimer, UINT(std::max(autoPop_, 0)), nullptr);
    }

    void Pop()
    {
        // The tool is looked up before current_ is cleared, and the state is cleared before
        // TTN_POP goes out, so the receiver finds no current tool.
        Tool* t = Find(current_);
        KillTimer(this, kPopTimer);
        current_ = 0;
        tracking_ = false;
        if (t)
            Notify(*t, TTN_POP);
        if (!dead_)
            hide();
    }

    // ---- layout

    // Measures the body around title row and text.
    void Layout()
    {
        const QFontMetrics fm(font_);
        const QString text = ShownText();
        if (Wraps()) {
            // The height is practically unlimited, so only the width breaks lines. A maximum width
            // of 0 is a legal setting and is measured as 1 pixel.
            const QRect r = fm.boundingRect(QRect(0, 0, std::max(maxWidth_, 1), 1 << 20), TextFlags(), text);
            textSize_ = QSize(r.width(), r.height());
        } else {
            textSize_ = QSize(fm.horizontalAdvance(text), fm.height());
        }
        int w = textSize_.width(), h = textSize_.height();
        if (HasTitleRow()) {
            QFont bold = font_;
            bold.setBold(true);
            const int titleW = (IconShown() ? kIconSide + (title_.empty() ? 0 : kIconGap) : 0) +
                               QFontMetrics(bold).horizontalAdvance(ToQString(title_));
            w = std::max(w, titleW);
            h += TitleRowHeight() + kTitleGap;
        }
        const QPoint pad = Padding();
        // A text of 100 x 13 pixels without title or margin gives a plain body of 108 x 17 and a
        // balloon body of 120 x 29. The stem is not part of it; Place adds its height.
        bodySize_ = QSize(w + 2 * pad.x() + margin_.left + margin_.right,
                          h + 2 * pad.y() + margin_.top + margin_.bottom);
    }

    // The tip changed while shown: measure again and keep its point.
    void Relayout()
    {
        // During Show the window is not visible yet, and Show measures again by itself after its
        // notice.
        if (!current_ || !isVisible())
            return;
        Layout();
        Place();
        update();
    }

    QRect ScreenArea(const QPoint& at) const
    {
        QScreen* s = QGuiApplication::screenAt(at);
        if (!s)
            s = QGuiApplication::primaryScreen();
        // A point on no screen uses the primary one; with no screen at all, a square of 32768
        // pixels stands in so that the placing still has limits.
        return s ? s->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    }

    // The point the tip belongs to: the tracking point, the tool's middle below it, or the mouse.
    QPoint Anchor() const
    {
        if (tracking_)
            return track_;
        // QRect's bottom is the last row inside it, so 1 more is the first row below the tool.
        if (centreTip_ && anchorTool_.isValid())
            return QPoint(anchorTool_.center().x(), anchorTool_.bottom() + 1);
        return mouse_;
    }

    void Place()
    {
        const QPoint a = Anchor();
        const QRect screen = ScreenArea(a);
        const int w = bodySize_.width(), h = bodySize_.height();
        if (!Balloon()) {
            QPoint at = a;
            if (tracking_)
                at = track_;
            else if (centreTip_ && anchorTool_.isValid())
                at = QPoint(a.x() - w / 2, a.y() + 2);
            else
                at = a + QPoint(0, kCursorHeight);
            // A tracked tip with TTF_ABSOLUTE stays exactly at its point, even when part of it
            // falls off the screen.
            if (!tracking_ || !absolute_) {
                // With screen rows 0 to 1039, the mouse at 1000 and a height of 25, the tip would
                // run from 1020 to 1045, past 1040; it moves above the mouse, to 973.
                if (at.y() + h > screen.bottom() + 1)
                    at.setY(tracking_ ? screen.bottom() + 1 - h : a.y() - h - 2);
                // std::clamp needs its upper limit not below the lower. For a tip wider than the
                // screen the inner max sees to that, and the left edge stays in view.
                at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - w)));
                at.setY(std::max(at.y(), screen.top()));
            }
            body_ = QRect(0, 0, w, h);
            stem_ = QPolygon();
            clearMask();
            setGeometry(QRect(at, bodySize_));
            return;
        }
        // a balloon: below the point when it fits, else above; the body slides along the
        // screen's edges while the stem keeps pointing at the point
        stemDown_ = a.y() + kStemHeight + h > screen.bottom() + 1 && a.y() - kStemHeight - h >= screen.top();
        int left = a.x() - kStemInset;
        left = std::clamp(left, screen.left(), std::max(screen.left(), screen.right() + 1 - w));
        // The window includes the stem. With the point at row 1000 and a body 40 high, a balloon
        // above starts at 947 and is 54 high, so its last row, the stem's tip, is row 1000.
        const int top = stemDown_ ? a.y() + 1 - kStemHeight - h : a.y();
        const QRect window(left, top, w, h + kStemHeight);
        const int bodyTop = stemDown_ ? 0 : kStemHeight;
        body_ = QRect(0, bodyTop, w, h);
        // the stem's base on the body's edge, inside its straight part
        const int tipX = a.x() - left;
        int b0 = tipX, b1 = tipX + kStemBase;
        if (b1 > w - kCorner) {
            b0 = tipX - kStemBase;
            b1 = tipX;
        }
        // Slides the base off the rounded corners. In a body 200 wide with the point at 198, the
        // base first turns left to 182..198, then moves by -6 to 176..192, while the tip stays at
        // 198.
        const int shift = std::max(0, kCorner - b0) - std::max(0, b1 - (w - kCorner));
        b0 += shift;
        b1 += shift;
        // The base lies on the body's outermost row, so stem and body touch and can merge into one
        // outline.
        const int edge = stemDown_ ? bodyTop + h - 1 : bodyTop;
        const int tipY = stemDown_ ? h + kStemHeight - 1 : 0;
        stem_ = QPolygon({QPoint(b0, edge), QPoint(std::clamp(tipX, 0, w - 1), tipY), QPoint(b1, edge)});
        // The geometry comes first, because the mask is drawn at the window's current size.
        setGeometry(window);
        ShapeToBalloon();
    }

    // The window takes the balloon's shape: every pixel the balloon's paint touches.
    void ShapeToBalloon()
    {
        QImage shape(size(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath path = BalloonPath().translated(0.5, 0.5);
        p.fillPath(path, Qt::black);
        p.setPen(QPen(Qt::black, 1.0));
        p.drawPath(path);
        // The drawing has to be finished before the pixels are read.
        p.end();
        std::vector<QRect> runs;
        for (int y = 0; y < shape.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
            for (int x = 0; x < shape.width();) {
                // Half-transparent edge pixels count as touched; leaving them out would cut the
                // smooth outline ragged.
                if (qAlpha(line[x]) == 0) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < shape.width() && qAlpha(line[x]) != 0)
                    ++x;
                runs.emplace_back(start, y, x - start, 1);
            }
        }
        // setRects expects rectangles that do not overlap, sorted from top to bottom and left to
        // right, which the scan above yields.
        QRegion region;
        region.setRects(runs.data(), int(runs.size()));
        setMask(region);
    }

    // The receiver placed the window: the body fills it below a stem at its left.
    void PlaceBodyOnly()
    {
        const QPoint at = pos();
        if (!Balloon()) {
            body_ = QRect(0, 0, bodySize_.width(), bodySize_.height());
            stem_ = QPolygon();
            resize(bodySize_);
            return;
        }
        stemDown_ = false;
        body_ = QRect(0, kStemHeight, bodySize_.width(), bodySize_.height());
        // No search for room here: the stem points up from the window's top, 16 pixels from the
        // left, with its base reaching from 16 to 32.
        stem_ = QPolygon({QPoint(kStemInset, kStemHeight), QPoint(kStemInset, 0),
                          QPoint(kStemInset + kStemBase, kStemHeight)});
        setGeometry(QRect(at, QSize(bodySize_.width(), bodySize_.height() + kStemHeight)));
        ShapeToBalloon();
    }

    QPainterPath BalloonPath() const
    {
        QPainterPath body;
        body.addRoundedRect(QRectF(body_).adjusted(0, 0, -1, -1), kCorner, kCorner);
        QPainterPath stem;
        if (stem_.size() == 3) {
            stem.moveTo(stem_[0]);
            stem.lineTo(stem_[1]);
            stem.lineTo(stem_[2]);
            stem.closeSubpath();
        }
        // Uniting the two shapes removes the line between body and stem, so one outline runs round
        // both.
        return body.united(stem).simplified();
    }

    // ---- messages

    // the tools: added, removed, their rectangles and texts, the current one
    std::optional<LRESULT> ToolMessage(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case TTM_ADDTOOL: return AddTool(reinterpret_cast<const TOOLINFO*>(lParam));
        case TTM_DELTOOL: DelTool(reinterpret_cast<const TOOLINFO*>(lParam)); return 0;
        case TTM_NEWTOOLRECT:
            // The new area counts from the next mouse move; a tip that is showing stays where it
            // is.
            if (auto* info = reinterpret_cast<const TOOLINFO*>(lParam))
                if (Tool* t = FindByInfo(info))
                    t->rect = info->rect;
            return 0;
        case TTM_UPDATETIPTEXT: {
            auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
            Tool* t = FindByInfo(info);
            if (!t)
                return 0;
            t->callback = info->lpszText == LPSTR_TEXTCALLBACK;
            t->text = t->callback || !info->lpszText ? std::string() : std::string(info->lpszText);
            // The shown tip follows the new text at once. A callback tool is asked for it here,
            // and that notice can change tools_, so t is not used afterwards.
            if (current_ == t->serial) {
                std::string text;
                if (TextOf(t->serial, text) && !dead_) {
                    shown_ = Displayed(text);
                    Relayout();
                }
            }
            return 0;
        }
        case TTM_GETTEXT: {
            auto* info = reinterpret_cast<TOOLINFO*>(lParam);
            const Tool* t = FindByInfo(info);
            if (!t || !info->lpszText || info->lpszText == LPSTR_TEXTCALLBACK || wParam == 0)
                return 0;
            // wParam is the buffer's size with the end mark: a size of 80 takes at most 79
            // characters, and the count returned leaves the end mark out.
            const size_t n = std::min(size_t(wParam) - 1, t->text.size());
            std::memcpy(info->lpszText, t->text.data(), n);
            info->lpszText[n] = 0;
            return LRESULT(n);
        }
        case TTM_GETTOOLCOUNT: return LRESULT(tools_.size());
        case TTM_GETCURRENTTOOL: {
            const Tool* t = Find(current_);
            if (!t)
                return FALSE;
            // The structure is optional: with none, the answer just tells whether a tool's tip
            // shows. The text is not handed out here, so its pointer is set to null.
            if (auto* info = reinterpret_cast<TOOLINFO*>(lParam)) {
                info->uFlags = t->flags;
                info->hwnd = t->window.data();
                info->uId = t->id;
                info->rect = t->rect;
                info->hinst = t->hinst;
                info->lParam = t->lParam;
                info->lpszText = nullptr;
            }
            return TRUE;
        }
        default: return std::nullopt;
        }
    }

    // when and where the tip shows: tracking, popping up and down, updating
    std::optional<LRESULT> ShowingMessage(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case TTM_TRACKACTIVATE: {
            Tool* t = FindByInfo(reinterpret_cast<const TOOLINFO*>(lParam));
            if (wParam) {
                if (!t)
                    return 0;
                Disarm();
                if (current_)
                    Pop();
                if (!dead_)
                    Show(t->serial, true);
            } else if (tracking_ && (!t || t->serial == current_)) {
                // Deactivating a known tool does not take down another tool's tracked tip; an
                // unknown or missing tool takes down whichever is tracked.
                Pop();
            }
            return 0;
        }
        case TTM_TRACKPOSITION:
            // Kept even while nothing is tracked, so the position can be sent before the tip is
            // activated. The coordinates are signed, as screens left of or above the primary one
            // need.
            track_ = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (tracking_ && current_) {
                Place();
                update();
            }
            return 0;
        case TTM_POP:
            Disarm();
            if (current_) {
                Pop();
                // Unlike a timeout or a press this does not silence the tool: the next move inside
                // it brings the tip back after the short delay.
                afterPop_ = hot_ != 0;
            }
            return 0;
        case TTM_POPUP:
            // Shows the hot tool's tip at once, without the delay and without asking whether its
            // window is active.
            if (hot_ && !current_ && active_) {
                Disarm();
                Show(hot_, false);
            }
            return 0;
        case TTM_UPDATE: update(); return 0;
        default: return std::nullopt;
        }
    }

    // the look: colours, width, margin, title, font and the text shown
    std::optional<LRESULT> LookMessage(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case TTM_SETTIPBKCOLOR:
            back_ = COLORREF(wParam) & 0xFFFFFF;
            update();
            return 0;
        case TTM_SETTIPTEXTCOLOR:
            text_ = COLORREF(wParam) & 0xFFFFFF;
            update();
            return 0;
        case TTM_GETTIPBKCOLOR: return LRESULT(back_);
        case TTM_GETTIPTEXTCOLOR: return LRESULT(text_);
        case TTM_SETMAXTIPWIDTH: {
            const int old = maxWidth_;
            // Any negative width is kept as -1, one line without wrapping; 0 and above wrap.
            maxWidth_ = int(lParam) < 0 ? -1 : int(lParam);
            Relayout();
            return old;
        }
        case TTM_GETMAXTIPWIDTH: return maxWidth_;
        case TTM_SETMARGIN:
            if (auto* r = reinterpret_cast<const RECT*>(lParam)) {
                margin_ = *r;
                Relayout();
            }
            return 0;
        case TTM_GETMARGIN:
            if (auto* r = reinterpret_cast<RECT*>(lParam))
                *r = margin_;
            return 0;
        case TTM_SETTITLE: {
            const auto* title = reinterpret_cast<const char*>(lParam);
            title_ = title ? std::string(title) : std::string();
            // Only the stock icons are drawn; any larger number, such as an icon handle, gives no
            // icon.
            icon_ = wParam <= TTI_ERROR ? int(wParam) : TTI_NONE;
            Relayout();
            return TRUE;
        }
        case TTM_GETTITLE: {
            auto* t = reinterpret_cast<TTGETTITLE*>(lParam);
            if (!t)
                return 0;
            t->uTitleBitmap = UINT(icon_);
            if (t->pszTitle && t->cch > 0) {
                const size_t n = std::min(size_t(t->cch) - 1, title_.size());
                std::memcpy(t->pszTitle, title_.data(), n);
                t->pszTitle[n] = 0;
            }
            return 0;
        }
        // shown_ is not cleared by Pop, so this and WM_GETTEXT still answer with the last text
        // after the tip has gone.
        case WM_GETTEXTLENGTH: return LRESULT(shown_.size());
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            const size_t n = std::min(size_t(wParam) - 1, shown_.size());
            std::memcpy(buffer, shown_.data(), n);
            buffer[n] = 0;
            return LRESULT(n);
        }
        case WM_SETFONT:
            // The handle is kept for WM_GETFONT; measuring and drawing go by font_, and a null
            // handle brings back the default.
            fontHandle_ = reinterpret_cast<HFONT>(wParam);
            font_ = fontHandle_ ? fontHandle_->QtFont() : DefaultTipFont();
            Relayout();
            return 0;
        case WM_GETFONT: return LRESULT(fontHandle_);
        default: return std::nullopt;
        }
    }

    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        // An empty optional means the group does not know the message, which sets it apart from
        // the valid answer 0.
        if (const auto result = ToolMessage(msg, wParam, lParam))
            return *result;
        if (const auto result = ShowingMessage(msg, wParam, lParam))
            return *result;
        if (const auto result = LookMessage(msg, wParam, lParam))
            return *result;
        switch (msg) {
        case WM_TIMER:
            if (wParam == kShowTimer)
                ShowTimer();
            else if (wParam == kPopTimer) {
                Pop();
                // The tip ran out of time with the mouse still on the tool; without this the next
                // move would bring it straight back.
                quiet_ = hot_ != 0;
            }
            return 0;
        case TTM_ACTIVATE:
            active_ = wParam != 0;
            // This takes down a tracked tip too. hot_ stays, so after reactivation a move within
            // the same tool can start the delay again.
            if (!active_) {
                Disarm();
                if (current_)
                    Pop();
            }
            return 0;
        // The time is a signed 16-bit number: 0xFFFF is -1 and asks for the default, and 32767 ms
        // is the longest.
        case TTM_SETDELAYTIME: return SetDelay(UINT(wParam), int(int16_t(LOWORD(uintptr_t(lParam)))));
        case TTM_GETDELAYTIME:
            switch (wParam) {
            case TTDT_RESHOW: return reshow_;
            case TTDT_AUTOPOP: return autoPop_;
            default: return initial_;
            }
        default: return 0;
        }
    }

    LRESULT SetDelay(UINT which, int ms)
    {
        const int d = int(GetDoubleClickTime());
        auto pick = [&](int fallback) { return ms < 0 ? fallback : ms; };
        switch (which) {
        // One number sets all three: 1000 gives 1000 ms to show, 10000 to stay and 200 to show
        // again. A negative one goes back to the double-click time.
        case TTDT_AUTOMATIC:
            initial_ = pick(d);
            autoPop_ = ms < 0 ? 10 * d : 10 * ms;
            reshow_ = ms < 0 ? d / 5 : ms / 5;
            break;
        case TTDT_RESHOW: reshow_ = pick(d / 5); break;
        case TTDT_AUTOPOP: autoPop_ = pick(10 * d); break;
        case TTDT_INITIAL: initial_ = pick(d); break;
        default: break;
        }
        return 0;
    }

    LRESULT AddTool(const TOOLINFO* info)
    {
        // A structure that ends before lParam is accepted as the shorter form; anything smaller is
        // refused.
        if (!info || info->cbSize < offsetof(TOOLINFO, lParam))
            return FALSE;
        Tool t;
        // Counting starts at 1 and numbers are not handed out again on removal, so 0 can mean "no
        // tool" and an old serial does not find a newer tool.
        t.serial = ++serials_;
        t.flags = info->uFlags;
        t.window = info->hwnd;
        t.id = info->uId;
        // The id must be a live window at this point, because QPointer attaches itself to the
        // object.
        if (t.flags & TTF_IDISHWND)
            t.idWindow = reinterpret_cast<QWidget*>(info->uId);
        t.rect = info->rect;
        t.callback = info->lpszText == LPSTR_TEXTCALLBACK;
        // A small number names an entry of a string table and is no address; such a tool gets an
        // empty text and therefore no tip.
        if (!t.callback && info->lpszText && reinterpret_cast<uintptr_t>(info->lpszText) >= 0x10000)
            t.text = info->lpszText;
        t.hinst = info->hinst;
        // Read only when the caller's size covers the field; a shorter structure has no memory
        // there.
        t.lParam = info->cbSize >= offsetof(TOOLINFO, lpReserved) ? info->lParam : 0;
        tools_.push_back(t);
        if (t.flags & TTF_SUBCLASS)
            Watch(AreaWindow(t));
        return TRUE;
    }

    void DelTool(const TOOLINFO* info)
    {
        Tool* t = FindByInfo(info);
        if (!t)
            return;
        // Pop sends a notice that may change tools_, so the serial is kept and the tool searched
        // for again before it is erased.
        const uint64_t serial = t->serial;
        if (current_ == serial) {
            Pop();
            if (dead_)
                return;
        }
        if (hot_ == serial) {
            hot_ = 0;
            Disarm();
        }
        auto it = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& x) { return x.serial == serial; });
        if (it == tools_.end())
            return;
        // The window is taken while the tool still exists and unwatched after the tool is gone,
        // the order Unwatch relies on.
        QPointer<QWidget> area = AreaWindow(*it);
        tools_.erase(it);
        Unwatch(area.data());
    }

    DWORD style_;
    DWORD exStyle_;
    QFont font_;
    HFONT fontHandle_ = nullptr;
    std::vector<Tool> tools_;
    uint64_t serials_ = 0;
    uint64_t hot_ = 0;     // the tool under the mouse
    uint64_t current_ = 0; // the tool whose tip shows
    bool tracking_ = false;
    bool armed_ = false;    // the show timer runs
    bool quiet_ = false;    // popped by time or press: nothing until the mouse leaves the tool
    bool afterPop_ = false; // popped by TTM_POP: the next move arms the reshow delay
    bool active_ = true;
    bool dead_ = false;
    int busy_ = 0;
    int initial_ = 500, autoPop_ = 5000, reshow_ = 100;
    int maxWidth_ = -1;
    RECT margin_{};
    COLORREF back_ = GetSysColor(COLOR_INFOBK);
    COLORREF text_ = GetSysColor(COLOR_INFOTEXT);
    std::string title_;
    int icon_ = TTI_NONE;
    std::string shown_;
    QPoint mouse_;
    QPoint track_;
    QRect anchorTool_;
    bool centreTip_ = false;
    bool absolute_ = false;
    // Layout sets the two sizes. Place or PlaceBodyOnly then turns them into body_ and stem_, in
    // window coordinates, for painting and the mask.
    QSize textSize_;
    QSize bodySize_;
    QRect body_;
    QPolygon stem_;
    bool stemDown_ = false;
};

bool SameClass(const char* a, const char* b)
{
    return a && QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// Tooltips are the one class known here; any other name gives null. Position and size are ignored,
// because a tip stays hidden until Show places it.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param)
{
    (void)windowName, (void)x, (void)y, (void)width, (void)height, (void)menu, (void)instance, (void)param;
    if (SameClass(className, TOOLTIPS_CLASS))
        return new TToolTipWindow(parent, style, exStyle);
    return nullptr;
}

BOOL DestroyWindow(HWND window)
{
    // The handle is looked up as a bare address first: the cast below reads the object, which must
    // not happen with one already deleted.
    if (!window || !CreatedWindows().count(window))
        return FALSE;
    if (auto* tip = dynamic_cast<TToolTipWindow*>(window))
        tip->Destroy();
    return TRUE;
}
