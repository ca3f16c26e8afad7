// The converter's PNG files, byte for byte against the toolkit's own PNG writer (rows of more
// than 16 KB written without libpng's rows, the smaller ones through them).
#include "drawport/bench/drawport_png.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pictures whose rows take each filter: one pixel, one row, one column, noise, flat ground with
// shapes and text, gradients across and down, one flat colour (where filters tie and the earlier
// one wins) of bytes 0x80 and 0x7F (the farthest a filtered byte lies from zero); rows of up to
// 16 bytes and longer ones whose bytes end at each place of a block of 16, as the filter sums
// take rows 16 bytes at a time; at the resolution of a picture drawn at 96 an inch and at
// another. The judge is the toolkit's writer with its default settings.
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
    const auto flat = [](QImage& image) {
        image.fill(qRgb(0x80, 0x7F, 0x80));
        image.setPixel(image.width() / 2, 0, qRgb(0x7F, 0x80, 0));
    };
    struct Case {
        int width, height;
        int kind; // 0 noise, 1 drawn, 2 gradient, 3 flat
        int dotsPerMeter;
    };
    const Case cases[] = {{1, 1, 0, 3780},   {1, 9, 2, 3780},    {9, 1, 2, 3780},     {2, 2, 0, 3780},
                          {5, 4, 0, 3780},   {6, 4, 0, 3780},    {11, 3, 2, 3780},    {37, 23, 0, 3780},
                          {38, 7, 0, 3780},  {39, 7, 0, 3780},   {40, 7, 2, 3780},    {41, 7, 0, 3780},
                          {42, 7, 0, 3780},  {43, 7, 0, 3780},   {44, 7, 0, 3780},    {45, 7, 0, 3780},
                          {16, 5, 3, 3780},  {333, 9, 3, 3780},  {1000, 40, 1, 3780}, {1000, 12, 0, 3780},
                          {160, 90, 1, 3780}, {300, 200, 2, 3780}, {120, 80, 1, 2835}};
    for (const Case& c : cases) {
        QImage image(c.width, c.height, QImage::Format_RGB32);
        c.kind == 0 ? noise(image) : c.kind == 1 ? drawn(image) : c.kind == 2 ? gradient(image) : flat(image);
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

// The filter sums and the rows filtered each way taken 16 bytes at a time against the plain
// byte-by-byte way: rows of every length up to a few blocks and a long one, of random bytes, of
// the bytes where a filtered byte lies farthest from zero or wraps (0x00, 0x7F, 0x80, 0xFF), and
// of bytes close to their neighbours (where the rounding of the mean and the ties of the Paeth
// prediction decide).
TEST(DrawportPng, FilterSumsAndRowsTakenWideAreThePlainOnes)
{
    std::uint32_t seed = 17;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const std::uint8_t extremes[] = {0x00, 0x7F, 0x80, 0xFF, 0x01, 0x81};
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; ++n)
        lengths.push_back(n);
    lengths.push_back(3000);
    for (int kind = 0; kind < 3; ++kind) {
        for (const size_t bytes : lengths) {
            for (int trial = 0; trial < 8; ++trial) {
                std::vector<std::uint8_t> row(3 + bytes), above(3 + bytes); // three zeros before each
                for (size_t i = 3; i < row.size(); ++i) {
                    if (kind == 0) {
                        row[i] = std::uint8_t(next()), above[i] = std::uint8_t(next());
                    } else if (kind == 1) {
                        row[i] = extremes[next() % 6], above[i] = extremes[next() % 6];
                    } else {
                        above[i] = std::uint8_t(100 + i % 7 + next() % 3);
                        row[i] = std::uint8_t(above[i] + next() % 5 - 2);
                    }
                }
                std::uint64_t plain[5], wide[5];
                PngRowFilterSums(row.data() + 3, above.data() + 3, bytes, false, plain);
                PngRowFilterSums(row.data() + 3, above.data() + 3, bytes, true, wide);
                for (int f = 0; f < 5; ++f) {
                    ASSERT_EQ(wide[f], plain[f]) << "filter " << f << ", " << bytes << " bytes of kind " << kind;
                    std::vector<std::uint8_t> plainRow(bytes), wideRow(bytes);
                    PngFilterRow(row.data() + 3, above.data() + 3, bytes, f, false, plainRow.data());
                    PngFilterRow(row.data() + 3, above.data() + 3, bytes, f, true, wideRow.data());
                    ASSERT_EQ(wideRow, plainRow) << "row filter " << f << ", " << bytes << " bytes of kind " << kind;
                }
            }
        }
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
