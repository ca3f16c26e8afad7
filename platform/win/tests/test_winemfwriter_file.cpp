// A recording context that writes a file: the file holds the bytes the same drawing gives in
// memory, however many records it has (its records go to the file as they are drawn, so the
// memory the recording takes does not grow with them), and a file that cannot be written is
// said so and left out.
#include "platform/win/WinMetafile.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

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

} // namespace emf_writer_file_test

using emf_writer_file_test::DrawShapes;
using emf_writer_file_test::kDescription;
using emf_writer_file_test::PictureBytes;

TEST(EmfWriterFile, TheFileHoldsTheBytesOfTheSameDrawingInMemory)
{
    quelmtest::TempDir dir;
    // a few records, and more than the writer keeps before it writes them out
    for (const int shapes : {3, 60000}) {
        SCOPED_TRACE(shapes);
        HDC memory = CreatePictureMetaFile(nullptr, 1600, 1200, 200, kDescription);
        DrawShapes(memory, shapes);
        HENHMETAFILE expected = CloseEnhMetaFile(memory);
        ASSERT_NE(expected, nullptr);
        const std::vector<std::uint8_t> bytes = PictureBytes(expected);
        DeleteEnhMetaFile(expected);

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
