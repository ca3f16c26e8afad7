// The converter's PNG files, byte for byte against the toolkit's own PNG writer.
#include "drawport/bench/drawport_png.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pictures whose rows take each filter: one pixel, one row, one column, noise, flat ground with
// shapes and text, gradients across and down; at the resolution of a picture drawn at 96 an inch
// and at another. The judge is the toolkit's writer with its default settings.
TEST(DrawportPng, PicturesAreWrittenAsTheToolkitWritesThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::uint32_t seed = 5;
    const auto noise = [&](QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xFF000000u | ((seed = seed * 1103515245u + 12345u) >> 8));
    };
    const auto drawn = [](QImage& image) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(40, 160, 90));
        p.drawEllipse(QRectF(3, 2, image.width() * 0.6, image.height() * 0.7));
        p.drawText(QPointF(5, image.height() - 4), QStringLiteral("Gr\u00fc\u00dfe K\u00f6ln"));
    };
    const auto gradient = [](QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
    };
    struct Case {
        int width, height;
        int kind; // 0 noise, 1 drawn, 2 gradient
        int dotsPerMeter;
    };
    const Case cases[] = {{1, 1, 0, 3780}, {1, 9, 2, 3780}, {9, 1, 2, 3780}, {2, 2, 0, 3780}, {37, 23, 0, 3780},
                          {160, 90, 1, 3780}, {300, 200, 2, 3780}, {120, 80, 1, 2835}};
    for (const Case& c : cases) {
        QImage image(c.width, c.height, QImage::Format_RGB32);
        c.kind == 0 ? noise(image) : c.kind == 1 ? drawn(image) : gradient(image);
        image.setDotsPerMeterX(c.dotsPerMeter);
        image.setDotsPerMeterY(c.dotsPerMeter);
        const QString ours = dir.filePath(QStringLiteral("ours \u00e9.png"));
        const QString judge = dir.filePath(QStringLiteral("judge.png"));
        ASSERT_TRUE(SavePicturePng(image, ours.toStdString()));
        ASSERT_TRUE(image.save(judge, "PNG"));
        const QByteArray written = Bytes(ours);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_TRUE(written == Bytes(judge)) << c.width << " x " << c.height << " picture of kind " << c.kind;
    }
}

TEST(DrawportPng, WhatCannotBeWrittenIsSaidSo)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_FALSE(SavePicturePng(image, "/nonexistent folder/picture.png"));
    EXPECT_FALSE(SavePicturePng(QImage(), "/tmp/never-written.png"));
    EXPECT_FALSE(SavePicturePng(image.convertToFormat(QImage::Format_ARGB32), "/tmp/never-written.png"));
}

} // namespace
