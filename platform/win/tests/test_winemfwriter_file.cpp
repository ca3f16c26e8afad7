// A recording context that writes a file: the file holds the bytes the same drawing gives in
// memory, however many records it has (its records go to the file as they are drawn, so the
// memory the recording takes does not grow with them), and a file that cannot be written is
// said so and left out.
#include "platform/win/WinMetafile.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <vector>

namespace emf_writer_file_test {

// Draws `shapes` small polygons in changing colours (a brush of its own every 97 shapes).
void DrawShapes(HDC dc, int shapes)
{
    for (int i = 0; i < shapes; ++i) {
        if (i % 97 == 0) {
            HBRUSH brush = CreateSolidBrush(RGB(i % 256, (i / 256) % 256, 128));
            DeleteObject(SelectObject(dc, brush));
        }
        const int x = (i * 37) % 1500, y = (i * 91) % 1100;
        const POINT p[5] = {{x, y}, {x + 6, y + 1}, {x + 7, y + 7}, {x + 1, y + 6}, {x - 2, y + 3}};
        Polygon(dc, p, 5);
    }
    DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
}

std::vector<std::uint8_t> PictureBytes(HENHMETAFILE emf)
{
    std::vector<std::uint8_t> b(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(b.size()), b.data());
    return b;
}

constexpr const char* kDescription = "writer test\0a picture\0\0";

// The bytes of the drawing of `shapes` recorded in memory; none when it could not be made.
std::vector<std::uint8_t> MemoryPictureBytes(int shapes)
{
    HDC memory = CreatePictureMetaFile(nullptr, 1600, 1200, 200, kDescription);
    DrawShapes(memory, shapes);
    HENHMETAFILE picture = CloseEnhMetaFile(memory);
    if (!picture)
        return {};
    std::vector<std::uint8_t> bytes = PictureBytes(picture);
    DeleteEnhMetaFile(picture);
    return bytes;
}

} // namespace emf_writer_file_test

using emf_writer_file_test::DrawShapes;
using emf_writer_file_test::kDescription;
using emf_writer_file_test::MemoryPictureBytes;
using emf_writer_file_test::PictureBytes;

TEST(EmfWriterFile, TheFileHoldsTheBytesOfTheSameDrawingInMemory)
{
    quelmtest::TempDir dir;
    // a few records, and more than the writer keeps before it writes them out
    for (const int shapes : {3, 60000}) {
        SCOPED_TRACE(shapes);
        const std::vector<std::uint8_t> bytes = MemoryPictureBytes(shapes);
        ASSERT_FALSE(bytes.empty());

        const std::string quiet = dir.file("quiet.emf"), read_back = dir.file("read-back.emf");
        HDC dc = CreatePictureMetaFile(quiet.c_str(), 1600, 1200, 200, kDescription);
        DrawShapes(dc, shapes);
        EXPECT_TRUE(CloseEnhMetaFileToFile(dc));
        EXPECT_EQ(quelmtest::ReadFileBytes(quiet), std::string(bytes.begin(), bytes.end()));

        dc = CreatePictureMetaFile(read_back.c_str(), 1600, 1200, 200, kDescription);
        DrawShapes(dc, shapes);
        HENHMETAFILE picture = CloseEnhMetaFile(dc);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(PictureBytes(picture), bytes);
        EXPECT_EQ(quelmtest::ReadFileBytes(read_back), std::string(bytes.begin(), bytes.end()));
        DeleteEnhMetaFile(picture);
    }
}

TEST(EmfWriterFile, RecordingTakesMemoryOfThePictureNotOfItsRecords)
{
    quelmtest::TempDir dir;
    const std::string name = dir.file("many.emf");
    HDC dc = CreatePictureMetaFile(name.c_str(), 1600, 1200, 200, kDescription);
    DrawShapes(dc, 1000);
    // (blocks in use, the large ones mapped apart included)
    const auto in_use = [] { return mallinfo2().uordblks + mallinfo2().hblkhd; };
    const size_t before = in_use();
    DrawShapes(dc, 200000); // about 10 MB of records
    const size_t after = in_use();
    EXPECT_LT(after, before + (4u << 20)) << "the records are held in memory";
    EXPECT_TRUE(CloseEnhMetaFileToFile(dc));
    EXPECT_GT(std::filesystem::file_size(name), 8u << 20);
}

TEST(EmfWriterFile, AFileThatCannotBeWrittenIsSaidSoAndLeftOut)
{
    quelmtest::TempDir dir;
    const std::string name = dir.file("no-folder/picture.emf");
    for (const int shapes : {3, 60000}) {
        HDC dc = CreatePictureMetaFile(name.c_str(), 400, 300, 96, kDescription);
        DrawShapes(dc, shapes);
        EXPECT_FALSE(CloseEnhMetaFileToFile(dc));
        dc = CreatePictureMetaFile(name.c_str(), 400, 300, 96, kDescription);
        DrawShapes(dc, shapes);
        EXPECT_EQ(CloseEnhMetaFile(dc), nullptr);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-folder"));
    }
}

// A file written while drawn over an earlier one, the file layer failing the Nth step (creating it,
// writing a stretch of records, putting it in place) with a full disk, an input/output error or a
// read-only disk: the earlier file stays byte for byte with nothing beside it, and the failure is
// said; once no step fails, the file holds the drawing. Judged by the folder read back.
TEST(EmfWriterFile, AFailureAtAnyStepKeepsTheEarlierFileAndIsSaid)
{
    quelmtest::TempDir dir;
    const std::string name = dir.file("picture.emf");
    for (const int shapes : {3, 25000}) {
        const std::vector<std::uint8_t> bytes = MemoryPictureBytes(shapes);
        ASSERT_FALSE(bytes.empty());
        for (const int error : {ENOSPC, EIO, EROFS}) {
            bool struck = true;
            for (int step = 1; struck; ++step) {
                SCOPED_TRACE(std::to_string(shapes) + " shapes, " + std::strerror(error) + ", step " + std::to_string(step));
                ASSERT_LT(step, 12) << "never written";
                quelmtest::WriteFileBytes(name, "the earlier picture");
                bool written = false;
                {
                    TFileWriteFault fault(step, error);
                    HDC dc = CreatePictureMetaFile(name.c_str(), 1600, 1200, 200, kDescription);
                    DrawShapes(dc, shapes);
                    written = CloseEnhMetaFileToFile(dc);
                    struck = fault.Struck();
                }
                std::vector<std::string> beside;
                for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                    beside.push_back(entry.path().filename().string());
                EXPECT_EQ(beside, std::vector<std::string>{"picture.emf"});
                EXPECT_EQ(written, !struck);
                if (struck)
                    EXPECT_EQ(quelmtest::ReadFileBytes(name), "the earlier picture");
                else // made through the fault layer: created, written, put in place
                    EXPECT_TRUE(step > 3 && quelmtest::ReadFileBytes(name) == std::string(bytes.begin(), bytes.end()));
            }
        }
    }
}
