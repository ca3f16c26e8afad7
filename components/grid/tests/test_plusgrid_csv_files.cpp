// The grid's CSV reader against files that change under it or are no files: a file another program
// cuts short while it is read (each way the reader takes: in one pass, surveyed first, read whole),
// a FIFO nobody writes, a device without end, a folder. Each ends with the records read or a
// message naming the file, within a bound of address space and of processor time: never a signal,
// never a wait.
#include "components/grid/GDIPicture.h"
#include "components/grid/PictureContainer.h"
#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"
#include "platform/testing/quelm_test_support.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <numeric>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The address space of the process held to what it has and `more` while it lives (the sanitizer's
// shadow memory takes no such limit: then none is set).
struct FileShapesAddressSpace {
    explicit FileShapesAddressSpace(size_t more)
    {
        getrlimit(RLIMIT_AS, &before);
        if (quelmtest::Sanitized())
            return;
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        rlimit limit = before;
        limit.rlim_cur = rlim_t(pages * size_t(sysconf(_SC_PAGESIZE)) + more);
        setrlimit(RLIMIT_AS, &limit);
    }
    ~FileShapesAddressSpace() { setrlimit(RLIMIT_AS, &before); }
    rlimit before{};
};

double FileShapesProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A grid that tells when its rows change: the reader makes its rows before it reads the first
// record, and more where the records outrun those it reckoned.
class TFileShapesGrid : public TPlusStringGrid {
public:
    using TPlusStringGrid::TPlusStringGrid;
    std::function<void()> onRows;

protected:
    void SizeChanged(int oldColCount, int oldRowCount) override
    {
        TPlusStringGrid::SizeChanged(oldColCount, oldRowCount);
        if (onRows)
            onRows();
    }
};

// A CSV file of `rows` records "i,text": the first quarter megabyte of long texts, the rest short
// (so the reader, which reckons the rows from its first stretch, makes more as it reads). The
// records' texts and where each ends (past its line break) are kept to judge the reading by.
struct FileShapesRecords {
    std::string bytes;
    std::vector<std::string> texts;
    std::vector<size_t> ends;
    explicit FileShapesRecords(int rows)
    {
        for (int i = 0; i < rows; ++i) {
            const std::string text = bytes.size() < (size_t(256) << 10) ? std::string(300, char('a' + i % 26))
                                                                        : "t" + std::to_string(i * 7);
            bytes += std::to_string(i) + "," + text + "\n";
            texts.push_back(text);
            ends.push_back(bytes.size());
        }
    }
    // The records that end before `cut`.
    size_t WholeBefore(size_t cut) const { return size_t(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin()); }
};

struct FileShapesFixture {
    FileShapesFixture()
    {
        grid = new TFileShapesGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(2);
        grid->SetRowCount(2);
    }
    std::string Write(const std::string& bytes, const std::string& name = "data.csv")
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    QTemporaryDir dir;
    TForm form{nullptr};
    TFileShapesGrid* grid = nullptr;
};

// The file that another program cuts short, to `to` bytes, just before the first read of it in
// this process: after the reader looked at its size, before it had a byte (the window a file read
// whole has). Armed by a test; every read goes on as the system's.
std::string fileShapesCutPath;
off_t fileShapesCutTo = 0;
std::atomic<bool> fileShapesCutArmed{false};

} // namespace

extern "C" ssize_t read(int fd, void* to, size_t n)
{
    if (fileShapesCutArmed.load(std::memory_order_acquire)) {
        char link[4096];
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = ::readlink(self.c_str(), link, sizeof link);
        if (length > 0 && std::string(link, size_t(length)) == fileShapesCutPath && fileShapesCutArmed.exchange(false))
            EXPECT_EQ(::truncate(fileShapesCutPath.c_str(), fileShapesCutTo), 0);
    }
    return ::syscall(SYS_read, fd, to, n);
}

// Another program cuts the file short while the grid reads it: the grid holds every record that
// ended before the cut, each as the file had it, none after, and the reading says so; the bytes
// the mapping no longer has read as zeros, not as a fault that ends the program. Each way of
// reading: a large file in one pass (cut as the reading outruns its rows, or before its first
// record), one surveyed first (its progress shown; cut half-way), and the same cut to nothing.
TEST(PlusGridCsvFiles, AFileCutShortWhileReadKeepsTheRecordsBeforeTheCut)
{
    const FileShapesRecords file(400000);
    ASSERT_GT(file.bytes.size(), size_t(5) << 20); // (mapped: 4 MB and more)
    struct Case {
        const char* name;
        bool progress;     // the reading surveys the file first and shows its progress
        bool firstRows;    // cut when the rows are first made, before any record is read
        double cutAt;      // the share of the file left
    } cases[] = {
        {"one pass, cut as the rows grow", false, false, 0.61},
        {"one pass, cut before the first record", false, true, 0.37},
        {"one pass, cut to nothing", false, true, 0.0},
        {"surveyed, cut half-way", true, false, 0.83},
        {"surveyed, cut to nothing", true, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileShapesFixture f;
        const std::string path = f.Write(file.bytes);
        const size_t cut = size_t(double(file.bytes.size()) * c.cutAt) + 5; // (within a record)
        bool done = false;
        const auto cutNow = [&] {
            if (done)
                return;
            done = true;
            ASSERT_EQ(::truncate(path.c_str(), off_t(c.cutAt == 0 ? 0 : cut)), 0);
        };
        int rowsMade = 0;
        if (c.progress)
            f.grid->OnFileProgress = [&](TObject*, short percent) {
                if (percent >= 50)
                    cutNow();
            };
        else
            f.grid->onRows = [&] {
                if (++rowsMade == (c.firstRows ? 1 : 2))
                    cutNow();
            };
        const size_t kept = c.cutAt == 0 ? 0 : file.WholeBefore(cut);
        FileShapesAddressSpace limit(size_t(1) << 30);
        const double before = FileShapesProcessorSeconds();
        try {
            f.grid->LoadCsvFile(FileNameFromOs(path));
            ADD_FAILURE() << "no word of the cut";
        } catch (const EPlusGridFileCut& e) {
            EXPECT_NE(e.Message().find(FileNameFromOs(path)), String::npos) << e.Message();
            EXPECT_NE(e.Message().find(" " + std::to_string(kept) + " records"), String::npos) << e.Message();
        }
        EXPECT_LT(FileShapesProcessorSeconds() - before, 20.0);
        ASSERT_TRUE(done);
        ASSERT_EQ(size_t(f.grid->RowCount()), std::max<size_t>(kept, 1)) << "cut at " << cut;
        for (size_t r = 0; r < kept; r += 997) {
            ASSERT_EQ(f.grid->GetRawCell(0, int(r)), std::to_string(r));
            ASSERT_EQ(f.grid->GetRawCell(1, int(r)), file.texts[r]);
        }
        if (kept > 0) {
            EXPECT_EQ(f.grid->GetRawCell(0, int(kept - 1)), std::to_string(kept - 1));
            EXPECT_EQ(f.grid->GetRawCell(1, int(kept - 1)), file.texts[kept - 1]);
        }
    }
}

// A file under the size that is mapped is read whole in one read: another program that cuts it
// short between the reader's look at its size and that read leaves the records that ended before
// the cut, each as the file had it, and the reading says so; cut to nothing, the grid is left as
// it was and the cut is told (not an empty file).
TEST(PlusGridCsvFiles, ASmallFileCutShortBeforeItIsReadKeepsTheRecordsBeforeTheCut)
{
    const FileShapesRecords file(2000);
    ASSERT_LT(file.bytes.size(), size_t(4) << 20); // (read whole: under 4 MB)
    for (const double cutAt : {0.43, 0.0}) {
        SCOPED_TRACE("cut to " + std::to_string(cutAt));
        FileShapesFixture f;
        const std::string path = f.Write(file.bytes);
        const size_t cut = cutAt == 0 ? 0 : size_t(double(file.bytes.size()) * cutAt) + 5; // (within a record)
        const size_t kept = cutAt == 0 ? 0 : file.WholeBefore(cut);
        char real[4096];
        ASSERT_NE(::realpath(path.c_str(), real), nullptr);
        fileShapesCutPath = real;
        fileShapesCutTo = off_t(cut);
        fileShapesCutArmed.store(true, std::memory_order_release);
        f.grid->SetCells(0, 0, "kept");
        try {
            f.grid->LoadCsvFile(FileNameFromOs(path));
            ADD_FAILURE() << "no word of the cut";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(FileNameFromOs(path)), String::npos) << e.Message();
            EXPECT_NE(e.Message().find(" " + std::to_string(kept) + " records"), String::npos) << e.Message();
        }
        EXPECT_FALSE(fileShapesCutArmed.exchange(false)) << "the file was never read";
        if (kept == 0) {
            EXPECT_EQ(f.grid->GetRawCell(0, 0), "kept");
            EXPECT_EQ(f.grid->RowCount(), 2);
            continue;
        }
        ASSERT_EQ(size_t(f.grid->RowCount()), kept);
        for (size_t r = 0; r < kept; ++r) {
            ASSERT_EQ(f.grid->GetRawCell(0, int(r)), std::to_string(r));
            ASSERT_EQ(f.grid->GetRawCell(1, int(r)), file.texts[r]);
        }
    }
}

// What is no regular file is refused at once by each of the grid's readers of a file a user names
// (the CSV reader, the workbook reader, both kinds of picture), with a message that names it and
// says what it is: a FIFO nobody writes (whose open would wait for a writer), a device that reads
// without end (or nothing), a folder. The grid is left as it was, a picture empty.
TEST(PlusGridCsvFiles, NoRegularFileIsReadNorWaitedFor)
{
    FileShapesFixture f;
    const std::string fifo = f.dir.path().toStdString() + "/pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // (were the open to wait for a writer, a writer comes and goes at once: the test fails
    // instead of hanging)
    std::atomic<bool> over{false};
    std::thread writer([&] {
        while (!over) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    struct Shape {
        std::string path;
        const char* says;
    } shapes[] = {
        {fifo, "is a FIFO"},
        {"/dev/zero", "is a device"},
        {"/dev/null", "is a device"},
        {f.dir.path().toStdString(), "is a folder"},
    };
    // Each reader reads the file and gives what it said of it ("" where it read it unremarked).
    const auto gridSays = [&](const std::function<void(const String&)>& read) {
        return [read](const String& path) -> String {
            try {
                read(path);
                return "";
            } catch (const EFOpenError& e) {
                return e.Message();
            } catch (const Exception& e) {
                return "read, then: " + e.Message();
            }
        };
    };
    const auto pictureSays = [](auto& picture) {
        return [&picture](const String& path) -> String {
            testing::internal::CaptureStderr();
            picture.LoadFromFile(path);
            const String said = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(picture.Empty());
            return said;
        };
    };
    TGDIPPicture gdipPicture;
    THTMLPicture htmlPicture;
    const struct Reader {
        const char* name;
        std::function<String(const String&)> says;
    } readers[] = {
        {"CSV", gridSays([&](const String& path) { f.grid->LoadCsvFile(path); })},
        {"workbook", gridSays([&](const String& path) { f.grid->ImportExcelWorkbook(path, ""); })},
        {"GDI+ picture", pictureSays(gdipPicture)},
        {"HTML picture", pictureSays(htmlPicture)},
    };
    f.grid->SetCells(0, 0, "kept");
    for (const Reader& reader : readers)
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(reader.name) + " of " + shape.path);
            FileShapesAddressSpace limit(size_t(1) << 30);
            const double before = FileShapesProcessorSeconds();
            const String said = reader.says(FileNameFromOs(shape.path));
            EXPECT_NE(said.find("\"" + FileNameFromOs(shape.path) + "\""), String::npos) << said;
            EXPECT_NE(said.find(shape.says), String::npos) << said;
            EXPECT_LT(FileShapesProcessorSeconds() - before, 1.0);
            EXPECT_EQ(f.grid->GetRawCell(0, 0), "kept");
            EXPECT_EQ(f.grid->RowCount(), 2);
            EXPECT_EQ(f.grid->ColCount(), 2);
        }
    over = true;
    writer.join();
}

// A file whose rows repeat, sorted by its first column: every row ties there and in each column
// after it, so each column's keys are built for every row in turn. The sort keeps one column's
// keys at a time, with no room taken for key texts where the texts are compared in place: within
// a bound of address space near one column's keys (it took room for every column's, and for key
// texts it never wrote), and within a bound of processor time. The order is the reference's:
// the rows by their fields' bytes, column after column, rows equal in all in their order.
TEST(PlusGridCsvFiles, ASortOfRowsThatTieInEveryColumnTakesRoomForOneColumnAtATime)
{
    constexpr int kRows = 100000, kDistinct = 10000, kCols = 10;
    std::vector<std::vector<std::string>> distinct(kDistinct);
    uint64_t seed = 12345;
    const auto letter = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return char('a' + (seed >> 33) % 26);
    };
    for (auto& row : distinct)
        for (int c = 0; c < kCols; ++c) {
            std::string word(12, ' ');
            for (char& ch : word)
                ch = letter();
            row.push_back(word);
        }
    std::vector<int> rows(kRows);
    for (int i = 0; i < kRows; ++i)
        rows[size_t(i)] = int((uint64_t(i) * 7919) % kDistinct);
    std::string bytes;
    for (const int r : rows) {
        for (int c = 0; c < kCols; ++c)
            bytes += (c ? "," : "") + distinct[size_t(r)][size_t(c)];
        bytes += "\n";
    }
    FileShapesFixture f;
    f.grid->LoadCsvFile(FileNameFromOs(f.Write(bytes)));
    f.grid->SetFixedCols(0);
    f.grid->SetFixedRows(0);
    ASSERT_EQ(f.grid->RowCount(), kRows);
    std::vector<int> reference(kRows);
    std::iota(reference.begin(), reference.end(), 0);
    std::stable_sort(reference.begin(), reference.end(), [&](int a, int b) {
        return distinct[size_t(rows[size_t(a)])] < distinct[size_t(rows[size_t(b)])];
    });
    {
        // (one column's keys take 16 bytes a row, 1.6 MB here; every column's with the room for
        // their texts took some 65 MB)
        FileShapesAddressSpace limit(size_t(40) << 20);
        const double before = FileShapesProcessorSeconds();
        f.grid->SortSettings()->Column = 0;
        f.grid->SortByColumn();
        EXPECT_LT(FileShapesProcessorSeconds() - before, 20.0);
    }
    for (int i = 0; i < kRows; i += 97)
        for (int c = 0; c < kCols; ++c)
            ASSERT_EQ(f.grid->GetRawCell(c, i), distinct[size_t(rows[size_t(reference[size_t(i)])])][size_t(c)])
                << "row " << i << ", column " << c;
}
