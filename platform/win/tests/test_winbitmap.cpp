#include "platform/win/WinBitmap.h"

#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinGdiShared.h"
#include "platform/win/WinOle.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include <cstring>
#include <utility>
#include <vector>

namespace {

std::vector<BYTE> Info24(int width, int height)
{
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = 40;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = 24;
    h->biCompression = BI_RGB;
    return info;
}

TEST(WinBitmap, DibRowsRoundTripThroughABitmap)
{
    // 1 x 2 picture, bottom row first: bottom blue, top red; rows padded to 4 bytes.
    const BYTE bits[] = {255, 0, 0, 0, 0, 0, 255, 0};
    auto info = Info24(1, 2);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    HBITMAP bitmap = CreateDIBitmap(nullptr, &bi->bmiHeader, CBM_INIT, bits, bi, DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap->image.pixel(0, 1), qRgb(0, 0, 255));

    BITMAP bm{};
    ASSERT_EQ(GetObject(bitmap, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));

    auto query = Info24(0, 0);
    auto* qi = reinterpret_cast<BITMAPINFO*>(query.data());
    ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 2, nullptr, qi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(qi->bmiHeader.biSizeImage, 8u);
    BYTE back[8];
    std::memset(back, 0xAA, sizeof back);
    ASSERT_EQ(GetDIBits(nullptr, bitmap, 0, 2, back, qi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(0, std::memcmp(back, bits, sizeof back));

    bitmap->selectCount = 1;
    EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap stays";
    bitmap->selectCount = 0;
    EXPECT_TRUE(DeleteObject(bitmap));
}

volatile const BYTE* freedBytes = nullptr;

// A bitmap made without bits starts black at every depth, on rows of every width (a 24-bit one
// holds three bytes a pixel and pads its rows).
TEST(WinBitmap, NewBitmapsWithoutBitsAreBlack)
{
    for (const UINT depth : {1u, 24u, 32u})
        for (const auto& [width, height] : {std::pair{7, 3}, std::pair{1601, 2}, std::pair{1, 1}}) {
            SCOPED_TRACE(testing::Message() << depth << " bits, " << width << " x " << height);
            { // memory of the bitmap's size freed just before, not zero
                std::vector<BYTE> used(size_t(width * 4 + 4) * size_t(height), 0xFF);
                freedBytes = used.data();
            }
            HBITMAP bitmap = CreateBitmap(width, height, 1, depth, nullptr);
            ASSERT_NE(bitmap, nullptr);
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            int lit = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    lit += GetPixel(dc, x, y) != RGB(0, 0, 0);
            EXPECT_EQ(lit, 0);
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(bitmap);
        }
}

TEST(WinBitmap, SixteenBitMasksAndDibSection)
{
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 12, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    *h = BITMAPINFOHEADER{40, 2, -1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.data() + 40, masks, sizeof masks);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    const BYTE words[4] = {0x00, 0xF8, 0x1F, 0x00}; // pure red, pure blue (5-6-5)
    std::memcpy(bits, words, sizeof words);
    section->BitsChanged();
    EXPECT_EQ(section->image.pixel(0, 0), qRgb(0xF8, 0, 0));
    EXPECT_EQ(section->image.pixel(1, 0), qRgb(0, 0, 0xF8));
    DeleteObject(section);
}

// The colour table and the bit-field masks of a DIB are found after the header whatever size it
// declares (40, or the newer 108 and 124 bytes that carry the masks in the header): a 16-colour
// picture with top-down rows and a 16-bit one with masks draw their own colours with each.
TEST(WinBitmap, TableAndMasksFollowHeadersOfEverySize)
{
    for (const DWORD size : {40u, 108u, 124u}) {
        SCOPED_TRACE(size);
        // 4 bits a pixel, two rows of two pixels, top-down: indexes 1 2 over 3 0
        std::vector<BYTE> info(size + 16 * 4, 0);
        *reinterpret_cast<BITMAPINFOHEADER*>(info.data()) = BITMAPINFOHEADER{size, 2, -2, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
        const QRgb colours[4] = {qRgb(0, 0, 0), qRgb(200, 30, 40), qRgb(20, 160, 70), qRgb(10, 20, 230)};
        for (int i = 0; i < 4; ++i) {
            const BYTE entry[4] = {BYTE(qBlue(colours[i])), BYTE(qGreen(colours[i])), BYTE(qRed(colours[i])), 0};
            std::memcpy(info.data() + size + 4 * i, entry, 4);
        }
        const BYTE rows[8] = {0x12, 0, 0, 0, 0x30, 0, 0, 0};
        DeviceContext target(2, 2);
        StretchDIBits(&target, 0, 0, 2, 2, 0, 0, 2, 2, rows, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                      SRCCOPY);
        const QImage& drawn = *target.Image();
        EXPECT_EQ(drawn.pixel(0, 0) & 0xFFFFFF, colours[1] & 0xFFFFFF);
        EXPECT_EQ(drawn.pixel(1, 0) & 0xFFFFFF, colours[2] & 0xFFFFFF);
        EXPECT_EQ(drawn.pixel(0, 1) & 0xFFFFFF, colours[3] & 0xFFFFFF);

        // 16 bits in 5-6-5 fields, the masks inside a newer header, after a 40-byte one
        std::vector<BYTE> fields(std::max<DWORD>(size, 52), 0);
        *reinterpret_cast<BITMAPINFOHEADER*>(fields.data()) = BITMAPINFOHEADER{size, 2, -1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(fields.data() + 40, masks, sizeof masks);
        const BYTE words[4] = {0x00, 0xF8, 0x1F, 0x00}; // red, blue
        StretchDIBits(&target, 0, 0, 2, 1, 0, 0, 2, 1, words, reinterpret_cast<BITMAPINFO*>(fields.data()),
                      DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(target.Image()->pixel(0, 0) & 0xFFFFFF, qRgb(0xF8, 0, 0) & 0xFFFFFF);
        EXPECT_EQ(target.Image()->pixel(1, 0) & 0xFFFFFF, qRgb(0, 0, 0xF8) & 0xFFFFFF);
    }
}

TEST(WinBitmap, PaletteEntriesAndHostileSizes)
{
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY), 0);
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 2;
    PALETTEENTRY* entries = lp->palPalEntry;
    entries[0] = {255, 0, 0, 0};
    entries[1] = {255, 255, 255, 0};
    HPALETTE palette = CreatePalette(lp);
    ASSERT_NE(palette, nullptr);
    WORD count = 0;
    EXPECT_EQ(GetObject(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 2);
    PALETTEENTRY out[2];
    ASSERT_EQ(GetPaletteEntries(palette, 0, 2, out), 2u);
    EXPECT_EQ(out[0].peRed, 255);
    EXPECT_EQ(out[1].peBlue, 255);
    DeleteObject(palette);

    EXPECT_EQ(CreateBitmap(0, 5, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(1 << 20, 1 << 20, 1, 32, nullptr), nullptr);
    HBITMAP mono = CreateBitmap(9, 1, 1, 1, "\xFF\x80");
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->image.pixelIndex(8, 0), 1);
    DeleteObject(mono);
}

// The rows of 24-bit DIBs of every width up to a few words, both ways up, in a buffer that ends
// with the last row (the sanitizer build sees a read past it), as the toolkit reads the same bytes
// (blue, green, red a pixel, rows of whole words).
TEST(WinBitmap, TwentyFourBitRowsReadAsTheToolkitReadsThem)
{
    std::uint32_t seed = 7;
    for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 47, 48})
        for (int height : {1, 2, 5})
            for (bool bottomUp : {true, false}) {
                const int stride = (width * 3 + 3) & ~3;
                std::vector<BYTE> bits(size_t(stride) * size_t(height));
                for (BYTE& b : bits)
                    b = BYTE((seed = seed * 1103515245u + 12345u) >> 16);
                std::vector<BYTE> info = Info24(width, bottomUp ? height : -height);
                const QImage image = DibToImage(reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), bits.data(),
                                                nullptr, nullptr);
                const QImage judge = QImage(bits.data(), width, height, stride, QImage::Format_BGR888)
                                         .mirrored(false, bottomUp)
                                         .convertToFormat(QImage::Format_RGB32);
                ASSERT_EQ(image.size(), judge.size());
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(image.pixel(x, y), judge.pixel(x, y))
                            << width << " x " << height << (bottomUp ? " bottom-up" : " top-down") << " at " << x
                            << ", " << y;
            }
}

// 24-bit DIBs stretched onto a context by sampling, smaller, larger and each way apart, give the
// pixels of the toolkit's own scaling of the same picture (the sampling the copy has always had).
TEST(WinBitmap, TwentyFourBitBitmapsStretchAsTheToolkitScalesThem)
{
    std::uint32_t seed = 11;
    for (const QSize source : {QSize(48, 32), QSize(5, 3), QSize(1, 1), QSize(3, 7)}) {
        const int stride = (source.width() * 3 + 3) & ~3;
        std::vector<BYTE> bits(size_t(stride) * size_t(source.height()));
        for (BYTE& b : bits)
            b = BYTE((seed = seed * 1103515245u + 12345u) >> 16);
        const std::vector<BYTE> info = Info24(source.width(), source.height());
        const QImage picture = QImage(bits.data(), source.width(), source.height(), stride, QImage::Format_BGR888)
                                   .mirrored(false, true)
                                   .convertToFormat(QImage::Format_RGB32);
        for (const QSize shown : {QSize(36, 24), QSize(24, 16), QSize(1, 1), QSize(47, 31), QSize(97, 65),
                                  QSize(100, 3), QSize(13, 40), QSize(250, 250)}) {
            DeviceContext dc(260, 260);
            ASSERT_NE(StretchDIBits(&dc, 2, 3, shown.width(), shown.height(), 0, 0, source.width(), source.height(),
                                    bits.data(), reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                    SRCCOPY),
                      0);
            dc.Flush();
            const QImage judge = picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            const QImage* drawn = dc.Image();
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    ASSERT_EQ(drawn->pixel(2 + x, 3 + y), judge.pixel(x, y))
                        << source.width() << " x " << source.height() << " shown at " << shown.width() << " x "
                        << shown.height() << ", pixel " << x << ", " << y;
        }
    }
}

// The sampled scaling against the toolkit's own (QImage::scaled without smoothing) over a sweep of
// sizes: sources of one pixel to a few dozen each way, a source read in place out of a larger
// picture (rows farther apart than its width), and targets from one pixel to the largest it
// samples itself (512), smaller, larger and each way apart, including scales of a few hundred;
// and sources of about the most pixels across and down it samples itself, and past them.
TEST(WinBitmap, SampledScalingIsTheToolkitsOverASweepOfSizes)
{
    std::uint32_t seed = 19;
    for (const QSize wide : {QSize(32767, 2), QSize(32768, 1), QSize(40000, 1), QSize(1, 32767), QSize(2, 40000)}) {
        QImage source(wide, QImage::Format_RGB32);
        for (int y = 0; y < wide.height(); ++y)
            for (int x = 0; x < wide.width(); ++x)
                source.setPixel(x, y, 0xFF000000u | ((seed = seed * 1103515245u + 12345u) >> 8));
        for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(512, 512), QSize(300, 2)}) {
            const QImage judge = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            ASSERT_TRUE(ScaledBySampling(source, size).convertToFormat(judge.format()) == judge)
                << wide.width() << " x " << wide.height() << " scaled to " << size.width() << " x " << size.height();
        }
    }
    for (const int width : {1, 3, 7, 48})
        for (const int height : {1, 3, 32}) {
            QImage whole(width + 5, height + 2, QImage::Format_RGB32);
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    whole.setPixel(x, y, 0xFF000000u | ((seed = seed * 1103515245u + 12345u) >> 8));
            const bool inPlace = width % 2 == 1;
            const QImage source = inPlace ? QImage(whole.constScanLine(1) + 4 * 3, width, height, whole.bytesPerLine(),
                                                   QImage::Format_RGB32)
                                          : whole.copy(3, 1, width, height);
            std::vector<int> sizes;
            for (int n = 1; n <= 40; ++n)
                sizes.push_back(n);
            for (const int n : {63, 97, 128, 255, 333, 511, 512})
                sizes.push_back(n);
            for (const int across : sizes)
                for (const int down : sizes) {
                    if ((across > 40 || down > 40) && (across + down) % 3 != 0)
                        continue; // (the larger sizes in part)
                    const QSize size(across, down);
                    const QImage judge = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                    const QImage scaled = ScaledBySampling(source, size);
                    ASSERT_EQ(scaled.size(), size);
                    ASSERT_TRUE(scaled.convertToFormat(judge.format()) == judge)
                        << width << " x " << height << (inPlace ? " in place" : "") << " scaled to " << across << " x "
                        << down;
                }
        }
}

} // namespace

// A GIF whose first image reaches far past its logical screen (found by fuzzing: 45 bytes that
// made the decoder fill a picture of hundreds of megabytes for 20 s) is refused before a pixel is
// made; a GIF that fits is decoded. So is a TIFF of 4610 x 2 pixels of 49155 samples each (141
// bytes whose rows the decoder read into 570 MB for 7 s), while one of three samples is decoded.
TEST(PictureBytes, PicturesBeyondTheirBytesAreRefusedBeforeDecoding)
{
    auto seed = [](const char* name) {
        QFile f(QString::fromStdString(quelmtest::SourceDir()) + "/components/grid/fuzz/grid_picture_fuzzer_seeds/" + name);
        const QByteArray b = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return std::vector<std::uint8_t>(b.begin() + (b.isEmpty() ? 0 : 1), b.end()); // the fuzzer's first byte picks the frame
    };
    // and one whose screen of 15000 x 4000 pixels is far more than its 140 bytes could paint
    for (const char* name : {"gif-image-beyond-screen.bin", "gif-screen-beyond-its-bytes.bin", "tiff-samples-past-reason.bin"}) {
        const std::vector<std::uint8_t> beyond = seed(name);
        ASSERT_FALSE(beyond.empty()) << name;
        const double started = quelmtest::ThreadProcessorSeconds();
        EXPECT_TRUE(DecodePictureBytes(beyond.data(), beyond.size()).isNull()) << name;
        EXPECT_LT(quelmtest::ThreadProcessorSeconds() - started, 10.0) << name;
    }
    for (const char* name : {"one_frame.gif", "rgb.tif"}) {
        const std::vector<std::uint8_t> fits = seed(name);
        ASSERT_FALSE(fits.empty()) << name;
        EXPECT_FALSE(DecodePictureBytes(fits.data(), fits.size()).isNull()) << name;
    }
}

namespace {

// A 16-bit (5-6-5) DIB section of the given size, its bits a fixed pattern.
HBITMAP PatternedSection(int width, int height, void** bits)
{
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 12, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    *h = BITMAPINFOHEADER{40, width, -height, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(info.data() + 40, masks, sizeof masks);
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, bits,
                                       nullptr, 0);
    if (section && *bits) {
        auto* words = static_cast<std::uint16_t*>(*bits);
        const int stride = (width * 2 + 3) / 4 * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                words[y * stride + x] = std::uint16_t((x * 0x0841 + y * 0xF800) & 0xFFFF);
        section->BitsChanged();
    }
    return section;
}

} // namespace

// A bitmap selected into a memory context, of every kind the context draws on in place or through
// a copy, holds the toolkit's own drawing of the same steps (a pixel set, a filled rectangle) once
// let go of, and gives the same pixels to a copy made while it is still selected; a bitmap
// selected and let go of without a drawing keeps its bits.
TEST(WinBitmap, SelectedBitmapsHoldWhatTheToolkitDraws)
{
    constexpr int kWidth = 9, kHeight = 7;
    const RECT box{3, 2, 8, 6};
    for (const UINT depth : {1u, 16u, 24u, 32u}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        void* sectionBits = nullptr;
        HBITMAP bitmap = depth == 16 ? PatternedSection(kWidth, kHeight, &sectionBits)
                                     : CreateBitmap(kWidth, kHeight, 1, depth, nullptr);
        ASSERT_NE(bitmap, nullptr);
        QImage judge = bitmap->image.convertToFormat(QImage::Format_RGB32);
        {
            QPainter painter(&judge);
            painter.fillRect(QRect(1, 1, 1, 1), QColor(255, 0, 0));
            painter.fillRect(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top), QColor(255, 255, 255));
        }
        if (depth == 1)
            judge = judge.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither).convertToFormat(QImage::Format_RGB32);
        else
            judge = judge.convertToFormat(bitmap->image.format()).convertToFormat(QImage::Format_RGB32);

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SetPixel(dc, 1, 1, RGB(255, 0, 0));
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &box, white);
        // a copy read while the bitmap is still selected
        HBITMAP copy = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        HDC copyDc = CreateCompatibleDC(nullptr);
        HGDIOBJ oldCopy = SelectObject(copyDc, copy);
        ASSERT_TRUE(BitBlt(copyDc, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY));
        SelectObject(copyDc, oldCopy);
        DeleteDC(copyDc);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(white);

        const QImage drawn = bitmap->image.convertToFormat(QImage::Format_RGB32);
        const QImage copied = copy->image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                EXPECT_EQ(drawn.pixel(x, y), judge.pixel(x, y)) << "at " << x << ", " << y;
                EXPECT_EQ(copied.pixel(x, y), judge.pixel(x, y)) << "copy at " << x << ", " << y;
            }
        DeleteObject(copy);
        DeleteObject(bitmap);

        // selected and let go of without a drawing
        HBITMAP kept = depth == 16 ? PatternedSection(kWidth, kHeight, &sectionBits)
                                   : CreateBitmap(kWidth, kHeight, 1, depth, nullptr);
        ASSERT_NE(kept, nullptr);
        const QImage before = kept->image.copy();
        std::vector<BYTE> bitsBefore;
        if (depth == 16) {
            const auto* bytes = static_cast<const BYTE*>(sectionBits);
            bitsBefore.assign(bytes, bytes + (kWidth * 2 + 3) / 4 * 4 * kHeight);
        }
        HDC idle = CreateCompatibleDC(nullptr);
        old = SelectObject(idle, kept);
        EXPECT_EQ(GetPixel(idle, 0, 0), QColorToColorRef(before.pixelColor(0, 0)));
        SelectObject(idle, old);
        DeleteDC(idle);
        EXPECT_EQ(kept->image, before);
        if (depth == 16)
            EXPECT_EQ(0, std::memcmp(sectionBits, bitsBefore.data(), bitsBefore.size()));
        DeleteObject(kept);
    }
}
