// The savers of ini files, pictures, memory streams and metafiles under the faults a disk gives:
// the file layer failing the Nth step (creating, writing, closing, renaming) with a full disk, an
// input/output error or a read-only disk. Judged by the folder read back after each step: the
// earlier file whole or the new file whole, nothing beside it, and the failure names the file and
// the cause; a new picture is read back by the toolkit's own decoder.
#include "platform/framework/Graphics.h"
#include "platform/framework/IniFiles.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

struct TSaver {
    const char* name;
    const char* file;
    std::function<void(const String& path)> save; // throws, or returns having saved
    std::function<bool(const std::string& bytes)> isNew;
};

QImage SaveFaultsPicture()
{
    QImage image(16, 8, QImage::Format_ARGB32);
    image.fill(qRgba(0, 128, 0, 255));
    return image;
}

bool SaveFaultsDecodes(const std::string& bytes, int width)
{
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    return !image.isNull() && image.width() == width && image.pixel(3, 3) == qRgba(0, 128, 0, 255);
}

} // namespace

TEST(SaveFaults, AFailedSaveKeepsTheEarlierFileWholeAndNamesTheFileAndTheCause)
{
    quelmtest::TempDir dir;
    const std::string metafile(4000, 'm');
    const TSaver savers[] = {
        {"ini file", "settings \xE9.ini",
         [](const String& path) {
             TMemIniFile ini(path);
             ini.WriteString("Folders", "Work", "/home/me/work");
             ini.UpdateFile();
         },
         [](const std::string& bytes) { return bytes.find("[Folders]\nWork=/home/me/work") != std::string::npos; }},
        {"bitmap", "picture.bmp",
         [](const String& path) {
             TBitmap bitmap;
             bitmap.SetImage(SaveFaultsPicture());
             bitmap.SaveToFile(path);
         },
         [](const std::string& bytes) { return SaveFaultsDecodes(bytes, 16); }},
        {"picture", "held.bmp",
         [](const String& path) {
             TBitmap bitmap;
             bitmap.SetImage(SaveFaultsPicture());
             TPicture picture;
             picture.Assign(&bitmap);
             picture.SaveToFile(path);
         },
         [](const std::string& bytes) { return SaveFaultsDecodes(bytes, 16); }},
        {"icon", "mark.ico",
         [](const String& path) {
             TIcon icon;
             icon.SetHandle(CreateIconFromImage(SaveFaultsPicture()));
             icon.SaveToFile(path);
         },
         [](const std::string& bytes) { return SaveFaultsDecodes(bytes, 16); }},
        {"memory stream", "data.bin",
         [](const String& path) {
             TMemoryStream stream;
             stream.WriteBuffer("new bytes", 9);
             stream.SaveToFile(path);
         },
         [](const std::string& bytes) { return bytes == "new bytes"; }},
        {"metafile", "drawing.emf",
         [&metafile](const String& path) {
             if (!WriteFileAtomically(path.c_str(), reinterpret_cast<const std::uint8_t*>(metafile.data()),
                                      metafile.size()))
                 throw EInOutError("metafile not saved: " + String(std::strerror(errno)));
         },
         [&metafile](const std::string& bytes) { return bytes == metafile; }},
    };
    for (const TSaver& saver : savers) {
        const String path = dir.str() + "/" + saver.file; // code-page text: "é" is two bytes on disk
        for (const int error : {ENOSPC, EIO, EROFS}) {
            bool struck = true;
            for (int step = 1; struck; ++step) {
                SCOPED_TRACE(std::string(saver.name) + ", " + std::strerror(error) + ", step " + std::to_string(step));
                ASSERT_LT(step, 10) << "never saved";
                quelmtest::WriteFileBytes(FileNameToOs(path).SystemBytes(), "the earlier file");
                String told;
                {
                    TFileWriteFault fault(step, error);
                    try {
                        saver.save(path);
                    } catch (const Exception& e) {
                        told = e.Message();
                    }
                    struck = fault.Struck();
                }
                const std::string held = quelmtest::ReadFileBytes(FileNameToOs(path).SystemBytes());
                std::vector<std::string> beside;
                for (const auto& entry : fs::directory_iterator(dir.path()))
                    beside.push_back(entry.path().filename().string());
                EXPECT_EQ(beside, std::vector<std::string>{FileNameToOs(path).SystemPath().filename().string()});
                if (!struck) {
                    EXPECT_EQ(told, "");
                    EXPECT_TRUE(saver.isNew(held)) << held;
                    // the save went through the file layer: created, written, closed, renamed
                    EXPECT_GT(step, 4);
                    continue;
                }
                EXPECT_EQ(held, "the earlier file");
                EXPECT_NE(told.find(std::strerror(error)), String::npos) << told;
                if (std::string(saver.name) != "metafile") // a flag and errno only
                    EXPECT_NE(told.find(path), String::npos) << told;
            }
            fs::remove(FileNameToOs(path).SystemPath());
        }
    }
}
