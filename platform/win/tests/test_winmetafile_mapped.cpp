// Pictures opened from files are played from a mapping of the file: a file cut short by another
// program while it is open does not end this one, a header brought up to date does not change
// the file, and the pages of a large picture are not kept in memory once played.
#include "platform/rtl/System.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMappedSide = 64; // pixels of each recorded bitmap (16 KB at 32 bits)

QRgb MappedColumnColour(int i)
{
    return qRgb(40 + (i * 53) % 200, 30 + (i * 97) % 200, 20 + (i * 31) % 200);
}

// A file of `columns` bitmap records, each one colour drawn as a column 4 pixels wide from the left.
std::string WriteMappedColumns(const QTemporaryDir& dir, int columns)
{
    const std::string path = dir.filePath(QString::fromUtf8("säulen-%1.emf").arg(columns)).toStdString();
    const RECT frame{0, 0, 2540 * columns * 4 / 96, 2540 * 100 / 96};
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kMappedSide;
    info.bmiHeader.biHeight = kMappedSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> bits(kMappedSide * kMappedSide);
    for (int i = 0; i < columns; ++i) {
        std::fill(bits.begin(), bits.end(), MappedColumnColour(i) & 0xFFFFFFu);
        StretchDIBits(dc, 4 * i, 0, 4, 100, 0, 0, kMappedSide, kMappedSide, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return path;
}

// The picture of a new file of `columns` bitmap records, opened from the file named `path`.
HENHMETAFILE OpenMappedColumns(const QTemporaryDir& dir, int columns, std::string& path)
{
    path = WriteMappedColumns(dir, columns);
    return GetEnhMetaFileA(path.c_str());
}

QImage PlayColumns(HENHMETAFILE emf, int width)
{
    DeviceContext dc(width, 100);
    const RECT rect{0, 0, width, 100};
    PlayEnhMetaFile(&dc, emf, &rect);
    return dc.Image()->copy();
}

// The kernel's count of this process's resident kilobytes in the mapping that holds `at`.
long MappedResidentKilobytes(const void* at)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &from, &to, perms) == 3)
            inside = address >= from && address < to;
        else if (inside && line.rfind("Rss:", 0) == 0)
            return std::stol(line.substr(4));
    }
    return -1;
}

TEST(MappedPicture, FileCutShortWhileOpenDrawsWhatIsLeftAndSaysSo)
{
    QTemporaryDir dir;
    constexpr int kColumns = 60; // about 1 MB of records
    std::string path;
    HENHMETAFILE emf = OpenMappedColumns(dir, kColumns, path);
    ASSERT_NE(emf, nullptr);
    std::vector<TEmfRecordRef> bitmaps;
    for (const TEmfRecordRef& ref : emf->records)
        if (ref.type == emf::STRETCHDIBITS)
            bitmaps.push_back(ref);
    ASSERT_EQ(bitmaps.size(), size_t(kColumns));
    const QImage whole = PlayColumns(emf, 4 * kColumns);
    EXPECT_EQ(whole.pixel(2, 50), MappedColumnColour(0));
    EXPECT_EQ(whole.pixel(4 * kColumns - 2, 50), MappedColumnColour(kColumns - 1));

    // another program cuts the file to its first half
    const size_t cut = emf->bytes.size() / 2;
    ASSERT_EQ(::truncate(FileNameToOs(path).SystemChars(), off_t(cut)), 0);
    const QImage left = PlayColumns(emf, 4 * kColumns);
    EXPECT_NE(EnhMetaFilePlayShortfall().find("cut short"), std::string::npos) << EnhMetaFilePlayShortfall();
    // the records wholly before the page the cut falls in are drawn as before; the last is not
    for (int i = 0; i < kColumns; ++i) {
        const TEmfRecordRef& ref = bitmaps[size_t(i)];
        if (ref.offset + ref.size <= (cut & ~size_t(4095)))
            EXPECT_EQ(left.pixel(4 * i + 2, 50), MappedColumnColour(i)) << "column " << i;
    }
    EXPECT_NE(left.pixel(4 * kColumns - 2, 50), MappedColumnColour(kColumns - 1));
    // the picture is still whole in its framing: its bytes and header can be asked for
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    EXPECT_EQ(GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data()), bytes.size());
    DeleteEnhMetaFile(emf);

    // a file emptied before it is played draws nothing and ends nothing
    std::string again;
    emf = OpenMappedColumns(dir, kColumns + 1, again);
    ASSERT_NE(emf, nullptr);
    ASSERT_EQ(::truncate(FileNameToOs(again).SystemChars(), 0), 0);
    PlayColumns(emf, 4 * kColumns);
    EXPECT_NE(EnhMetaFilePlayShortfall().find("cut short"), std::string::npos);
    DeleteEnhMetaFile(emf);
}

TEST(MappedPicture, SavedOverItsOwnFileStaysWholeAndReadsBackTheSame)
{
    // a person opens a picture and saves it under the same name: the file is replaced, not
    // rewritten under the mapping the picture is played from
    QTemporaryDir dir;
    std::string path;
    HENHMETAFILE emf = OpenMappedColumns(dir, 40, path);
    ASSERT_NE(emf, nullptr);
    const QImage before = PlayColumns(emf, 160);
    const std::string bytes(reinterpret_cast<const char*>(emf->bytes.data()), emf->bytes.size());
    HENHMETAFILE copy = CopyEnhMetaFileA(emf, path.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PlayColumns(emf, 160), before);
    EXPECT_TRUE(EnhMetaFilePlayShortfall().empty()) << EnhMetaFilePlayShortfall();
    HENHMETAFILE again = GetEnhMetaFileA(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again->bytes.data()), again->bytes.size()), bytes);
    DeleteEnhMetaFile(again);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(emf);
}

TEST(MappedPicture, BusSignalsOutsideThePicturesStillEndTheProgram)
{
    QTemporaryDir dir;
    std::string path;
    HENHMETAFILE emf = OpenMappedColumns(dir, 4, path);
    ASSERT_NE(emf, nullptr);
    EXPECT_DEATH(std::raise(SIGBUS), "");
    DeleteEnhMetaFile(emf);
}

TEST(MappedPicture, HeaderBroughtUpToDateLeavesTheFileAsItWas)
{
    // A file whose header counts the wrong number of records: the picture's header says how many
    // it has; the file on disk keeps its own bytes.
    QTemporaryDir dir;
    const std::string path = WriteMappedColumns(dir, 3);
    QFile file(QFile::decodeName(FileNameToOs(path).SystemChars()));
    ASSERT_TRUE(file.exists());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 108);
    const std::uint32_t wrong = 999;
    std::memcpy(bytes.data() + 52, &wrong, 4);
    file.seek(0);
    file.write(bytes);
    file.close();
    HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), 108u);
    EXPECT_EQ(h.nRecords, emf->records.size());
    std::vector<BYTE> held(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(held.size()), held.data());
    std::uint32_t count = 0;
    std::memcpy(&count, held.data() + 52, 4);
    EXPECT_EQ(count, emf->records.size());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    DeleteEnhMetaFile(emf);
}

TEST(MappedPicture, PlayedPagesOfALargeFileAreNotKept)
{
    // 600 bitmaps of 16 KB: about 10 MB of records, of which the kernel counts the pages this
    // process holds of the mapping after it was read and after it was played.
    QTemporaryDir dir;
    std::string path;
    HENHMETAFILE emf = OpenMappedColumns(dir, 600, path);
    ASSERT_NE(emf, nullptr);
    ASSERT_TRUE(emf->bytes.Mapped());
    const long size = long(emf->bytes.size() / 1024);
    const long read = MappedResidentKilobytes(emf->bytes.data());
    PlayColumns(emf, 600);
    const long played = MappedResidentKilobytes(emf->bytes.data());
    ASSERT_GE(read, 0);
    EXPECT_LT(read, size / 4) << "of " << size << " kB";
    EXPECT_LT(played, size / 4) << "of " << size << " kB";
    DeleteEnhMetaFile(emf);
}

// The records of a mapped file are found through the file, not through its mapping: reading
// it leaves only the pages the system maps around its header's in memory (64 KB by default), and
// the play lets every page but the header's go when it ends, the last block begun too. The judge
// is the kernel's count of the mapping's resident pages, of a file of about 10 MB and of one a
// little past a block of 2 MB (records ending inside a block).
TEST(MappedPicture, ReadingMapsOnlyTheHeaderAndThePlayLetsEveryPageGo)
{
    const long page = ::sysconf(_SC_PAGESIZE) / 1024;
    for (const int columns : {600, 140}) {
        SCOPED_TRACE(columns);
        QTemporaryDir dir;
        std::string path;
        HENHMETAFILE emf = OpenMappedColumns(dir, columns, path);
        ASSERT_NE(emf, nullptr);
        ASSERT_TRUE(emf->bytes.Mapped());
        EXPECT_LE(MappedResidentKilobytes(emf->bytes.data()), 128);
        const QImage whole = PlayColumns(emf, 4 * columns);
        EXPECT_LE(MappedResidentKilobytes(emf->bytes.data()), page);
        // (and every record was read and drawn)
        for (const int i : {0, columns / 2, columns - 1})
            EXPECT_EQ(whole.pixel(4 * i + 2, 50), MappedColumnColour(i)) << i;
        DeleteEnhMetaFile(emf);
    }
}

TEST(MappedPicture, FilesThatCannotBeMappedAreReadOrRefusedAsBefore)
{
    QTemporaryDir dir;
    const std::string empty = dir.filePath("empty.emf").toStdString();
    { std::ofstream(empty.c_str()); }
    EXPECT_EQ(GetEnhMetaFileA(empty.c_str()), nullptr);
    const std::string fifo = dir.filePath("pipe.emf").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(GetEnhMetaFileA(fifo.c_str()), nullptr); // no writer: not waited for
    EXPECT_EQ(GetEnhMetaFileA(dir.filePath("missing.emf").toStdString().c_str()), nullptr);
}

} // namespace
