// Pictures from outside are decoded within one budget: a picture whose bytes declare more than
// they hold or whose frame is beyond the budget is refused at once, with the reason, wherever it
// comes from (bytes, a file, the clipboard); a sound one decodes.
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinClipboard.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinImageBudget.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/stat.h>

namespace {

std::vector<std::uint8_t> Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A sound 8 x 8 PNG with a text chunk after its header that declares 0x65000000 bytes.
std::vector<std::uint8_t> PngWithAHugeTextChunk()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const std::vector<std::uint8_t> good = Png(image);
    std::vector<std::uint8_t> png(good.begin(), good.begin() + 33);
    const std::uint8_t text[] = {0x65, 0, 0, 0, 't', 'E', 'X', 't', 'K', 0xF6, 'l', 'n', 0};
    png.insert(png.end(), std::begin(text), std::end(text));
    png.insert(png.end(), good.begin() + 33, good.end());
    return png;
}

// The header chunk of a sound PNG with its frame made width x height (its check sum mended).
std::vector<std::uint8_t> PngOfFrame(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> png = Png(QImage(8, 8, QImage::Format_RGB32));
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = std::uint8_t(width >> (24 - 8 * i));
        png[20 + i] = std::uint8_t(height >> (24 - 8 * i));
    }
    const QByteArray chunk(reinterpret_cast<const char*>(png.data()) + 12, 17);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : chunk) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST(ImageBudget, PicturesBeyondTheBudgetAreRefusedAtOnceWithTheirReason)
{
    QImage red(5, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* why; // nullptr: decodes
    } cases[] = {
        {"sound PNG", Png(red), nullptr},
        {"text chunk of 1.7 GB", PngWithAHugeTextChunk(), "tEXt chunk declares 1694498816 bytes"},
        {"frame of 100000 x 100000", PngOfFrame(100000, 100000), "frame of 100000 x 100000 pixels"},
        {"no bytes", {}, "no bytes"},
    };
    for (const auto& c : cases) {
        std::string why;
        const double start = quelmtest::ThreadProcessorSeconds();
        const QImage image = DecodeImageWithinBudget(c.bytes.data(), c.bytes.size(), nullptr, &why);
        EXPECT_LT(quelmtest::ThreadProcessorSeconds() - start, 10.0) << c.what;
        if (!c.why) {
            EXPECT_EQ(image.size(), QSize(5, 3)) << c.what << ": " << why;
            continue;
        }
        EXPECT_TRUE(image.isNull()) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

TEST(ImageBudget, PictureFilesAreReadOnlyWhenTheyAreRegularFiles)
{
    QTemporaryDir dir(QDir::tempPath() + "/Köln-XXXXXX");
    const std::string folder = dir.path().toStdString();
    const std::vector<std::uint8_t> png = Png(QImage(4, 4, QImage::Format_RGB32));
    quelmtest::WriteFileBytes(folder + "/µg.png", std::string(png.begin(), png.end()));
    ASSERT_EQ(mkfifo((folder + "/pipe.png").c_str(), 0600), 0);
    std::string why;
    EXPECT_EQ(DecodeImageFileWithinBudget(Utf8ToString(folder + "/µg.png"), &why).size(), QSize(4, 4)) << why;
    const double start = quelmtest::ThreadProcessorSeconds();
    EXPECT_TRUE(DecodeImageFileWithinBudget(Utf8ToString(folder + "/pipe.png"), &why).isNull());
    EXPECT_LT(quelmtest::ThreadProcessorSeconds() - start, 10.0);
    EXPECT_NE(why.find("FIFO"), std::string::npos) << why;
}

// What another program offers on the clipboard is decoded within the budget: a PNG that declares
// 1.7 GB gives no bitmap (at once), a sound one does.
TEST(ImageBudget, ClipboardPicturesOfOtherProgramsAreDecodedWithinTheBudget)
{
    for (const bool hostile : {true, false}) {
        QImage green(6, 2, QImage::Format_RGB32);
        green.fill(Qt::green);
        const std::vector<std::uint8_t> png = hostile ? PngWithAHugeTextChunk() : Png(green);
        auto* offered = new QMimeData;
        offered->setData("image/png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
        QGuiApplication::clipboard()->setMimeData(offered);
        ASSERT_TRUE(OpenClipboard(nullptr));
        const double start = quelmtest::ThreadProcessorSeconds();
        auto* bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
        EXPECT_LT(quelmtest::ThreadProcessorSeconds() - start, 10.0);
        if (hostile) {
            EXPECT_EQ(bitmap, nullptr);
        } else {
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->image.size(), QSize(6, 2));
        }
        EmptyClipboard();
        CloseClipboard();
    }
}
