#include "platform/win/WinLook.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QGroupBox>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

void FillOneToOne(QPainter& painter, const QRect& target, QRgb colour);

// Whether the painter draws an image pixel for pixel onto its device (whole pixels, no scaling).
bool OneToOne(const QPainter& painter)
{
    const QTransform& t = painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) &&
           painter.device() && painter.device()->devicePixelRatio() == 1.0;
}

// The look of a part of a control, as the key of its image in TLookImages: every input of the
// drawing, written one after the other.
class TLookKey {
public:
    TLookKey& operator<<(qint64 v)
    {
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    template <class TEnum>
    TLookKey& operator<<(QFlags<TEnum> flags)
    {
        return *this << qint64(typename QFlags<TEnum>::Int(flags));
    }
    TLookKey& operator<<(const QRect& r) { return *this << r.x() << r.y() << r.width() << r.height(); }
    TLookKey& operator<<(const QSize& s) { return *this << s.width() << s.height(); }
    TLookKey& operator<<(const QString& text)
    {
        *this << text.size();
        bytes_.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
        return *this;
    }
    // Every colour of every group; a brush that is no plain colour by the palette's own key.
    TLookKey& operator<<(const QPalette& palette)
    {
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const QBrush& brush =
                    palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
                *this << brush.style();
                if (brush.style() == Qt::SolidPattern)
                    *this << qint64(quint64(brush.color().rgba64()));
                else if (brush.style() != Qt::NoBrush)
                    *this << palette.cacheKey();
            }
        return *this;
    }
    const QByteArray& Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// A part of a control drawn on a transparent ground, kept as the pieces of it that are not
// transparent (a frame's inside is left alone when it is copied): each piece its pixels, or its
// one colour where all of its pixels have it (the large inside of a frame is filled, not copied).
struct TLookPiece {
    QRect rect; // in the part
    QImage pixels;
    QRgb colour = 0; // premultiplied, when pixels is null
};

struct TLookImage {
    std::vector<TLookPiece> pieces;
    qint64 bytes = 0;
};

// The rectangles that cover the pixels of <image> (premultiplied) that are not transparent: the
// runs of such pixels in each line, lines with the same runs joined.
std::vector<QRect> CoveredRects(const QImage& image)
{
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> runs, previous;
    size_t open = 0; // rects of the previous line's runs start at rects[open]
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        runs.clear();
        for (int x = 0; x < image.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && qAlpha(line[x]) != 0)
                ++x;
            runs.emplace_back(start, x - start);
        }
        if (y > 0 && runs == previous) {
            for (size_t i = open; i < rects.size(); ++i)
                rects[i].setBottom(y);
            continue;
        }
        open = rects.size();
        for (const auto& [start, width] : runs)
            rects.emplace_back(start, y, width, 1);
        previous.swap(runs);
    }
    return rects;
}

// The largest rectangle of <rect> around its centre whose pixels all have the centre's colour.
QRect UniformInside(const QImage& image, const QRect& rect)
{
    const QPoint centre = rect.center();
    const QRgb colour = image.pixel(centre);
    auto same = [&](int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] == colour; };
    int left = centre.x(), right = centre.x();
    while (left > rect.left() && same(left - 1, centre.y()))
        --left;
    while (right < rect.right() && same(right + 1, centre.y()))
        ++right;
    auto rowSame = [&](int y) {
        for (int x = left; x <= right; ++x)
            if (!same(x, y))
                return false;
        return true;
    };
    int top = centre.y(), bottom = centre.y();
    while (top > rect.top() && rowSame(top - 1))
        --top;
    while (bottom < rect.bottom() && rowSame(bottom + 1))
        ++bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether filling with <colour> (premultiplied) gives the pixels that copying an image of it
// gives, on every value of every channel below it.
bool FillsAsCopied(QRgb colour)
{
    constexpr int kWidth = 256 + 7; // every value, and a tail past the engine's widest steps
    QImage copied(kWidth, 1, QImage::Format_RGB32), filled(kWidth, 1, QImage::Format_RGB32);
    for (int x = 0; x < kWidth; ++x)
        copied.setPixel(x, 0, qRgb(x % 256, 255 - x % 256, (x * 7) % 256));
    filled = copied.copy();
    QImage source(kWidth, 1, QImage::Format_ARGB32_Premultiplied);
    source.fill(0);
    for (int x = 0; x < kWidth; ++x)
        reinterpret_cast<QRgb*>(source.scanLine(0))[x] = colour;
    {
        QPainter p(&copied);
        p.drawImage(0, 0, source);
    }
    {
        QPainter p(&filled);
        p.fillRect(filled.rect(), QColor::fromRgba(qUnpremultiply(colour)));
    }
    return copied == filled;
}

// <image> in pieces: what is not transparent, the large inside of one colour of each covered
// rectangle filled, the rest copied.
TLookImage Pieces(const QImage& image)
{
    constexpr qint64 kLeastFilled = 4096; // pixels
    TLookImage look;
    auto copy = [&](const QRect& r) {
        TLookPiece piece;
        piece.rect = r;
        piece.pixels = image.copy(r);
        look.bytes += piece.pixels.sizeInBytes();
        look.pieces.push_back(std::move(piece));
    };
    for (const QRect& covered : CoveredRects(image)) {
        const QRect inside =
            qint64(covered.width()) * covered.height() >= kLeastFilled ? UniformInside(image, covered) : QRect();
        const QRgb colour = inside.isEmpty() ? 0 : image.pixel(inside.topLeft());
        if (qint64(inside.width()) * inside.height() < kLeastFilled || !FillsAsCopied(colour)) {
            copy(covered);
            continue;
        }
        look.pieces.push_back(TLookPiece{inside, QImage(), colour});
        for (const QRect& rest : QRegion(covered) - QRegion(inside))
            copy(rest);
    }
    return look;
}

// Images of parts of controls, each drawn once for its look and copied onto the window at each
// paint after. The least recently used go first once the images pass their budget or number.
class TLookImages {
public:
    explicit TLookImages(size_t maxImages) : maxImages_(maxImages) {}

    const TLookImage* Find(const QByteArray& key)
    {
        const auto it = images_.find(key);
        if (it == images_.end())
            return nullptr;
        it->second.lastUse = ++clock_;
        return &it->second.look;
    }

    const TLookImage& Add(const QByteArray& key, const QImage& image)
    {
        TLookImage look = Pieces(image);
        while (!images_.empty() && (bytes_ + look.bytes > kBudgetBytes || images_.size() >= maxImages_)) {
            auto oldest = images_.begin();
            for (auto it = images_.begin(); it != images_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            bytes_ -= oldest->second.look.bytes;
            images_.erase(oldest);
        }
        bytes_ += look.bytes;
        TEntry& entry = images_[key];
        entry.look = std::move(look);
        entry.lastUse = ++clock_;
        return entry.look;
    }

    qint64 Bytes() const { return bytes_; }

private:
    static constexpr qint64 kBudgetBytes = 24 << 20;
    const size_t maxImages_;
    struct TEntry {
        TLookImage look;
        quint64 lastUse = 0;
    };
    std::map<QByteArray, TEntry> images_;
    qint64 bytes_ = 0;
    quint64 clock_ = 0;
};

// Fusion, with the drop-down lists of combo boxes opened below the box as a list of at most
// the box's visible-item count, with a scroll bar beyond it (Fusion's own popup shows every
// item and may fill the screen).
//
// The parts that Fusion draws over a control's whole area (a group box's frame, an image read
// from the resources and stretched over the box at each paint; a scroll bar's gradients; a page
// control's frame) are drawn once for each look into an image and copied from it after: drawn
// directly, the raster engine splits each fill of more than a few dozen lines among worker
// threads and waits for them, which on a busy core costs more than the drawing itself.
class TStandardStyle : public QProxyStyle {
public:
    TStandardStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameGroupBox && option && ImageDrawable(option, painter)) {
            // the frame leaves room for the title: the box's title, whether it has a check box
            // and the height of its font decide where it starts
            const auto* box = qobject_cast<const QGroupBox*>(widget);
            TLookKey key;
            key << PE_FrameGroupBox << (box ? box->title() : QString()) << qint64(box && box->isCheckable())
                << option->fontMetrics.height();
            DrawFromImage(images_, key, option, painter,
                          [&](QPainter* p) { QProxyStyle::drawPrimitive(element, option, p, widget); });
            return;
        }
        if (element == PE_FrameTabWidget && ImageDrawable(option, painter)) {
            if (const auto* frame = qstyleoption_cast<const QStyleOptionTabWidgetFrame*>(option)) {
                TLookKey key;
                key << PE_FrameTabWidget << frame->lineWidth << frame->midLineWidth << frame->shape
                    << frame->tabBarSize << frame->rightCornerWidgetSize << frame->leftCornerWidgetSize
                    << frame->tabBarRect << frame->selectedTabRect;
                DrawFromImage(images_, key, option, painter,
                              [&](QPainter* p) { QProxyStyle::drawPrimitive(element, option, p, widget); });
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // a scroll bar that fades in and out is animated: drawn directly
        if (control == CC_ScrollBar && bar && ImageDrawable(option, painter) &&
            !styleHint(SH_ScrollBar_Transient, option, widget, nullptr)) {
            // the groove through an image of its own, the same wherever the slider is; the
            // slider and the arrows over it through another
            const qint64 ground = qint64(quint64(BaseColour(option->palette, widget).rgba64()));
            QStyleOptionSlider groove = *bar, rest = *bar;
            groove.subControls &= SC_ScrollBarGroove;
            rest.subControls &= ~SC_ScrollBarGroove;
            TLookKey grooveKey, restKey;
            grooveKey << CC_ScrollBar << SC_ScrollBarGroove << bar->activeSubControls << bar->orientation
                      << ground;
            restKey << CC_ScrollBar << rest.subControls << bar->activeSubControls << bar->orientation
                    << bar->minimum << bar->maximum << bar->sliderPosition << bar->sliderValue << bar->singleStep
                    << bar->pageStep << qint64(bar->upsideDown) << ground;
            auto drawPart = [&](const QStyleOptionSlider& part) {
                return [&](QPainter* p) { QProxyStyle::drawComplexControl(control, &part, p, widget); };
            };
            if (groove.subControls)
                DrawFromImage(images_, grooveKey, &groove, painter, drawPart(groove));
            if (rest.subControls)
                DrawFromImage(sliders_, restKey, &rest, painter, drawPart(rest));
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    // The colour a scroll bar is drawn on (as Fusion chooses it).
    static QColor BaseColour(const QPalette& palette, const QWidget* widget)
    {
        if (qobject_cast<const QScrollBar*>(widget) && widget->parentWidget() &&
            qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()->parentWidget()))
            return widget->parentWidget()->parentWidget()->palette().color(QPalette::Base);
        return palette.color(QPalette::Base);
    }

    // Whether the part can be drawn through an image as the painter would draw it directly: not
    // so on a transformed, translucent or scaled painter, or a device that is not an image or a
    // window.
    static bool ImageDrawable(const QStyleOption* option, QPainter* painter)
    {
        const QRect& rect = option->rect;
        QPaintEngine* engine = painter ? painter->paintEngine() : nullptr;
        return engine && engine->type() == QPaintEngine::Raster && !rect.isEmpty() &&
               qint64(rect.width()) * rect.height() <= kMostPixels && OneToOne(*painter) && painter->opacity() == 1.0 &&
               painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    }

    // Draws the part (ImageDrawable) through its image, made by <draw> when the look is new.
    template <class TDraw>
    void DrawFromImage(TLookImages& images, TLookKey& key, const QStyleOption* option, QPainter* painter,
                       TDraw draw) const
    {
        const QRect rect = option->rect;
        key << rect.size() << option->state << option->direction << painter->renderHints()
            << option->palette;
        const TLookImage* look = images.Find(key.Bytes());
        if (!look) {
            QImage fresh(rect.size(), QImage::Format_ARGB32_Premultiplied);
            fresh.fill(Qt::transparent);
            QPainter p(&fresh);
            p.setRenderHints(painter->renderHints());
            p.setFont(painter->font());
            p.setPen(painter->pen());
            p.setBrush(painter->brush());
            p.setLayoutDirection(painter->layoutDirection());
            p.translate(-rect.topLeft());
            draw(&p);
            p.end();
            look = &images.Add(key.Bytes(), fresh);
        }
        for (const TLookPiece& piece : look->pieces) {
            const QPoint at = rect.topLeft() + piece.rect.topLeft();
            if (piece.pixels.isNull())
                FillOneToOne(*painter, QRect(at, piece.rect.size()), piece.colour);
            else
                DrawImageOneToOne(*painter, at, piece.pixels, piece.pixels.rect());
        }
    }

    static constexpr qint64 kMostPixels = 4096 * 2160;
    mutable TLookImages images_{256};
    // the scroll bars' sliders and arrows, an image for each place of a slider: those of the last
    // few places (a window paged through a long list showed each place once, and kept it)
    mutable TLookImages sliders_{8};

public:
    qint64 KeptBytes() const { return images_.Bytes() + sliders_.Bytes(); }
};

} // namespace

namespace {

// Calls <draw> with each rectangle of <target> (in the painter's coordinates) that the paint
// may touch, the painter clipped to it: one rectangle at a time, the raster engine copies and
// fills lines itself; over a paint's region of many rectangles, it hands them to its threads.
template <class TDraw>
void ForEachPaintRect(QPainter& painter, const QRect& target, TDraw draw)
{
    QPaintEngine* engine = painter.paintEngine();
    const QTransform& t = painter.deviceTransform();
    const QPoint toDevice(int(t.dx()), int(t.dy()));
    QRegion rects(target.translated(toDevice));
    const QRegion systemClip = engine->systemClip();
    if (!systemClip.isEmpty())
        rects &= systemClip;
    const bool clipped = painter.hasClipping();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect& rect : rects) {
        const QRect piece = rect.translated(-toDevice);
        if (clipped) {
            painter.restore();
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.setClipRect(piece, Qt::IntersectClip);
        } else {
            painter.setClipRect(piece, Qt::ReplaceClip);
        }
        draw(piece);
    }
    painter.restore();
}

bool RasterOneToOne(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && OneToOne(painter);
}

// Fills <target> with <colour> (premultiplied) as a copy of an image of that colour would.
void FillOneToOne(QPainter& painter, const QRect& target, QRgb colour)
{
    const QColor fill = QColor::fromRgba(qUnpremultiply(colour));
    if (!RasterOneToOne(painter)) {
        painter.fillRect(target, fill);
        return;
    }
    // a translucent fill of more than a few dozen lines goes to the engine's threads
    constexpr int kLines = 64;
    ForEachPaintRect(painter, target, [&](const QRect& piece) {
        for (int y = piece.top(); y <= piece.bottom(); y += kLines)
            painter.fillRect(QRect(piece.left(), y, piece.width(), std::min(kLines, piece.bottom() + 1 - y)), fill);
    });
}

} // namespace

void DrawImageOneToOne(QPainter& painter, const QPoint& at, const QImage& image, const QRect& source)
{
    if (!RasterOneToOne(painter)) {
        painter.drawImage(at, image, source);
        return;
    }
    ForEachPaintRect(painter, QRect(at, source.size()), [&](const QRect& piece) {
        painter.drawImage(piece.topLeft(), image, piece.translated(source.topLeft() - at));
    });
}

void ApplyStandardLook()
{
    QApplication::setStyle(new TStandardStyle);
    SubstituteStandardFonts();
    QApplication::setFont(QFont("DejaVu Sans", 8));
}

long long StandardLookKeptBytes()
{
    const auto* style = dynamic_cast<const TStandardStyle*>(QApplication::style());
    return style ? style->KeptBytes() : 0;
}

void UseCNumberFormatsInControls()
{
    QLocale::setDefault(QLocale::c());
}
