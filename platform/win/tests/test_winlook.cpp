// The standard look draws the large parts of controls (group box frames, page control frames,
// scroll bar grooves) from images it keeps: the pixels must be Fusion's own, the first time and
// when the image is reused, in every state and size, and wherever a scroll bar's slider is.
#include "platform/win/WinLook.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What <widget> shows, painted on a ground of the window colour.
QImage Rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image);
    return image;
}

// Paints <widget> in the standard look twice (the second time from the kept images) and with
// Fusion itself, and checks the three pictures are the same.
void ExpectFusionPixels(QWidget* widget, const char* what)
{
    const QImage first = Rendered(widget);
    const QImage again = Rendered(widget);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    std::function<void(QWidget*)> setStyle = [&](QWidget* w) {
        w->setStyle(fusion.get());
        for (QObject* child : w->children())
            if (auto* c = qobject_cast<QWidget*>(child))
                setStyle(c);
    };
    setStyle(widget);
    const QImage direct = Rendered(widget);
    std::function<void(QWidget*)> resetStyle = [&](QWidget* w) {
        w->setStyle(nullptr);
        for (QObject* child : w->children())
            if (auto* c = qobject_cast<QWidget*>(child))
                resetStyle(c);
    };
    resetStyle(widget);
    EXPECT_TRUE(first == direct) << what << ": the first paint differs from Fusion's";
    EXPECT_TRUE(again == direct) << what << ": the paint from the kept image differs from Fusion's";
}

} // namespace

TEST(StandardLook, GroupBoxFramesAreFusions)
{
    struct Case {
        const char* what;
        QString title;
        bool checkable, enabled;
        QSize size;
    };
    const Case cases[] = {
        {"titled", " Edit Run ", false, true, {420, 300}},
        {"titled, disabled", " Edit Run ", false, false, {420, 300}},
        {"without title", "", false, true, {200, 160}},
        {"checkable", "Options", true, true, {300, 120}},
        {"small", "x", false, true, {14, 14}},
    };
    for (const Case& c : cases) {
        QWidget ground;
        ground.resize(c.size + QSize(20, 20));
        auto* box = new QGroupBox(c.title, &ground);
        box->setCheckable(c.checkable);
        box->setGeometry(QRect(QPoint(10, 10), c.size));
        new QLabel("Name:", box);
        ground.setEnabled(c.enabled);
        ExpectFusionPixels(&ground, c.what);
    }
}

TEST(StandardLook, PageControlFramesAreFusions)
{
    for (const QSize size : {QSize(500, 400), QSize(200, 90)}) {
        QTabWidget tabs;
        tabs.setUsesScrollButtons(false); // a style change would scroll the tabs back
        tabs.addTab(new QWidget, "Scenario");
        tabs.addTab(new QWidget, "Run status");
        tabs.resize(size);
        ExpectFusionPixels(&tabs, "page control");
        tabs.setCurrentIndex(1);
        tabs.setEnabled(false);
        ExpectFusionPixels(&tabs, "page control, second page, disabled");
    }
}

TEST(StandardLook, ScrollBarsAreFusionsWhereverTheSliderIs)
{
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar bar(orientation);
        bar.resize(orientation == Qt::Vertical ? QSize(16, 420) : QSize(420, 16));
        bar.setRange(0, 5000);
        bar.setPageStep(20);
        for (const int value : {0, 1, 2500, 4999, 5000}) {
            bar.setValue(value);
            ExpectFusionPixels(&bar, orientation == Qt::Vertical ? "vertical bar" : "horizontal bar");
        }
        bar.setRange(0, 10);
        bar.setPageStep(8); // a long slider
        bar.setValue(3);
        ExpectFusionPixels(&bar, "long slider");
        bar.setEnabled(false);
        ExpectFusionPixels(&bar, "disabled bar");
    }
}

// A slider paged through a long list is drawn at each of its places once: the images of only the
// last few places are kept, not one for every place it passed.
TEST(StandardLook, ASliderPagedThroughALongListKeepsFewImages)
{
    QScrollBar bar(Qt::Vertical);
    bar.resize(16, 420);
    bar.setRange(0, 200000);
    bar.setPageStep(24);
    const auto pageThrough = [&](int from, int pages) {
        for (int page = 0; page < pages; ++page) {
            bar.setValue(from + page * 400);
            Rendered(&bar);
        }
        return StandardLookKeptBytes();
    };
    const long long fewPlaces = pageThrough(0, 10);
    EXPECT_GT(fewPlaces, 0);
    EXPECT_LT(pageThrough(10000, 200), 2 * fewPlaces);
    ExpectFusionPixels(&bar, "bar after paging");
}

TEST(StandardLook, ImagesDrawnOneToOneAsQPainterDrawsThem)
{
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(qRgba(x % 256, y % 256, (x * y) % 256, (x + 2 * y) % 256)));
    // the paint's own region, in pieces (as a window's paint around its opaque children), and
    // a clip of the caller's own, translated drawing and a part of the image
    const QRegion paintRegion = QRegion(0, 0, 400, 300) - QRegion(50, 40, 60, 70) - QRegion(200, 150, 30, 30);
    struct Case {
        const char* what;
        QPoint translation, at;
        QRect source;
        QRegion clip;
    };
    const Case cases[] = {
        {"whole image", {}, {10, 5}, image.rect(), {}},
        {"part, translated", {7, 3}, {20, 30}, {40, 20, 200, 150}, {}},
        {"clipped by the caller", {}, {0, 0}, image.rect(), QRegion(30, 30, 120, 200) + QRegion(160, 10, 50, 50)},
    };
    for (const Case& c : cases) {
        QImage expected(400, 300, QImage::Format_RGB32), actual(400, 300, QImage::Format_RGB32);
        for (QImage* target : {&expected, &actual}) {
            target->fill(QColor(90, 140, 200));
            target->paintEngine()->setSystemClip(paintRegion);
            QPainter painter(target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(c.translation);
            if (!c.clip.isEmpty())
                painter.setClipRegion(c.clip);
            if (target == &expected)
                painter.drawImage(c.at, image, c.source);
            else
                DrawImageOneToOne(painter, c.at, image, c.source);
        }
        EXPECT_TRUE(actual == expected) << c.what;
    }
}
