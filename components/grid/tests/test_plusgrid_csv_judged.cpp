// The CSV reader held against Python's csv module: each small file is read by both, and the grid's
// cells must be the records Python reads (line breaks inside quotes as the grid keeps them, CR LF;
// letters as the code page has them).
#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace std::string_literals;

namespace {

using JudgedRecords = std::vector<std::vector<std::string>>;

// What Python's csv module reads from each file (its path, the encoding it is decoded as and its
// delimiter): the records, each field's line breaks made CR LF and its letters those of the code
// page (hex on the way, so that any byte passes). One run of Python for them all (it takes a
// second or two to start on a busy machine); false with `why` where Python cannot be run.
struct JudgedFile {
    std::string path;
    const char* encoding;
    char delimiter;
};
bool PythonCsvRecords(const std::vector<JudgedFile>& files, std::vector<JudgedRecords>& records, std::string& why)
{
    static const char* const kScript = R"(
import csv, json, re, sys
out = []
for path, encoding, delimiter in zip(sys.argv[1::3], sys.argv[2::3], sys.argv[3::3]):
    with open(path, newline='', encoding=encoding) as f:
        rows = list(csv.reader(f, delimiter=delimiter))
    out.append([[re.sub('\r\n|\r|\n', '\r\n', x).encode('cp1252').hex() for x in r] for r in rows])
print(json.dumps(out))
)";
    if (QStandardPaths::findExecutable("python3").isEmpty()) {
        why = "python3 is not installed";
        return false;
    }
    QStringList arguments{"-c", kScript};
    for (const JudgedFile& file : files)
        arguments << QString::fromStdString(file.path) << file.encoding << QString(QChar(file.delimiter));
    QProcess python;
    python.start("python3", arguments);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        why = "python3: " + python.readAllStandardError().toStdString();
        return false;
    }
    records.clear();
    for (const auto file : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        records.emplace_back();
        for (const auto row : file.toArray()) {
            records.back().emplace_back();
            for (const auto field : row.toArray())
                records.back().back().push_back(QByteArray::fromHex(field.toString().toLatin1()).toStdString());
        }
    }
    return records.size() == files.size();
}

struct JudgedCsvFixture {
    JudgedCsvFixture()
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(1);
        grid->SetRowCount(1);
    }
    std::string Write(const std::string& content, const std::string& name = "judged.csv")
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The grid's cells as records: each row's cells up to its last that holds text.
    JudgedRecords Cells() const
    {
        JudgedRecords rows;
        for (int r = 0; r < grid->RowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < grid->ColCount(); ++c)
                row.push_back(grid->GetRawCell(c, r));
            while (row.size() > 1 && row.back().empty())
                row.pop_back();
            rows.push_back(row);
        }
        return rows;
    }
    QTemporaryDir dir;
    TForm form{nullptr};
    TPlusStringGrid* grid = nullptr;
};

// Python's records with the trailing empty fields a grid row cannot tell from missing ones taken
// away (a delimiter last on a line starts no field in the grid).
JudgedRecords WithoutTrailingEmpties(JudgedRecords records)
{
    for (auto& row : records)
        while (row.size() > 1 && row.back().empty())
            row.pop_back();
    return records;
}

} // namespace

// Files whose records are not their lines: a first record of one field over a record whose quoted
// fields run over several lines (the delimiter is found from the records, the quotes honoured),
// fields holding a zero byte and other control bytes, and UTF-32 with its byte order mark.
TEST(PlusGridCsvJudged, TheCellsAreTheRecordsPythonReads)
{
    std::string manyLines = "h\n";
    for (int f = 0; f < 5; ++f)
        manyLines += std::string(f ? "," : "") + "\"l1\nl2\nl3,x\"";
    manyLines += "\n";
    std::string utf32le = "\xFF\xFE\0\0"s, utf32be = "\0\0\xFE\xFF"s;
    for (const char ch : std::string("Z\xFCrich,\"a\r\nb\"\n1,2\n")) {
        utf32le += std::string{ch, '\0', '\0', '\0'};
        utf32be += std::string{'\0', '\0', '\0', ch};
    }
    const struct {
        const char* what;
        std::string content;
        const char* encoding;
        char delimiter = ',';
        bool oem = false; // (the file declared to be of the OEM character set)
    } cases[] = {
        {"a field over lines under a one-field title", "h\n\"x\n3,4\ny\",z\n1,2\n", "utf-8"},
        {"several fields over lines under a one-field title", manyLines, "utf-8"},
        {"semicolons after a one-field title", "title\n\"a;b\nc\";d;\"e\"\"\"\n", "utf-8", ';'},
        {"a title line inside quotes", "\"a\nb\",c\nd,e\n", "utf-8"},
        {"a zero byte in fields", "a,b\nx\0y,z\n\"q\0,r\",\0\n"s, "latin-1"},
        {"a zero byte in UTF-8 fields", "Z\xC3\xBCrich,\xC3\x84\0pfel\n\"\xC3\xBC\0\",\"\xE2\x82\xAC\0x\"\n"s, "utf-8"},
        {"a zero byte in fields of an OEM file", "a,b\nx\0y,z\n\"q\0,r\",\0\n"s, "latin-1", ',', true},
        // (zero bytes in a quarter of the odd places, as in UTF-16 without its mark, but the line
        // feeds are not UTF-16's)
        {"many zero bytes in a small file", "a,b\nx\0y,\x01\x02\x03\n\"\0,\0\",\x1B\x7F\n\0,\0\n"s, "latin-1"},
        {"control bytes in fields", "a,b\n\x01\x02,\x1F\x7F\n\"\x1B[0m\",\x08\n", "latin-1"},
        {"UTF-32LE with its mark", utf32le, "utf-32"},
        {"UTF-32BE with its mark", utf32be, "utf-32"},
    };
    JudgedCsvFixture files;
    std::vector<JudgedFile> judgedFiles;
    for (size_t k = 0; k < std::size(cases); ++k)
        judgedFiles.push_back(
            {files.Write(cases[k].content, std::to_string(k) + ".csv"), cases[k].encoding, cases[k].delimiter});
    std::vector<JudgedRecords> judged;
    std::string why;
    if (!PythonCsvRecords(judgedFiles, judged, why))
        GTEST_SKIP() << why;
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        JudgedCsvFixture f;
        f.grid->OemConvert = cases[k].oem;
        // (within an update of the caller's, which the reading leaves as it found it)
        f.grid->BeginUpdate();
        const int updates = f.grid->UpdateCount;
        ASSERT_GT(updates, 0);
        f.grid->LoadCsvFile(judgedFiles[k].path);
        EXPECT_EQ(f.grid->UpdateCount, updates);
        f.grid->EndUpdate();
        EXPECT_EQ(f.Cells(), WithoutTrailingEmpties(judged[k]));
    }
}

// UTF-32 without its byte order mark is refused and named as such (not as UTF-16).
TEST(PlusGridCsvJudged, Utf32WithoutItsMarkIsNamed)
{
    std::string le, be;
    for (const char ch : std::string("a,b\n1,2\n")) {
        le += std::string{ch, '\0', '\0', '\0'};
        be += std::string{'\0', '\0', '\0', ch};
    }
    for (const std::string& content : {le, be}) {
        JudgedCsvFixture f;
        try {
            f.grid->LoadCsvFile(f.Write(content));
            FAIL() << "read as other text";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find("UTF-32 text without a byte order mark"), std::string::npos)
                << e.what();
        }
    }
}

namespace {
// Room for this process to map at most `more` bytes more while it lives (the address space it has
// now, from /proc, and that much); the limit before put back when it goes.
struct JudgedAddressSpaceLimit {
    explicit JudgedAddressSpaceLimit(size_t more)
    {
        getrlimit(RLIMIT_AS, &before);
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        rlimit limit = before;
        limit.rlim_cur = rlim_t(pages * size_t(sysconf(_SC_PAGESIZE)) + more);
        setrlimit(RLIMIT_AS, &limit);
    }
    ~JudgedAddressSpaceLimit() { setrlimit(RLIMIT_AS, &before); }
    rlimit before{};
};
} // namespace

// Two quoted fields of many lines each take room for what the file holds (96 KB), not for as many
// rows as it has lines at the length of the first field (some 200 MB a column): read within 64 MB
// of address space more. A file that cannot be read in the room there is (5 MB, with no room
// more, in a fresh process) is refused with a message, not an abort.
TEST(PlusGridCsvJudged, RoomIsBoundedByTheFileAndItsLackSaid)
{
    if (quelmtest::Sanitized())
        GTEST_SKIP() << "the sanitizer's shadow memory takes no address-space limit";
    std::string field = "\"";
    for (int k = 0; k < 8000; ++k)
        field += "line\n";
    field += "\"";
    JudgedCsvFixture f;
    const std::string path = f.Write("x,y\n" + field + "," + field + "\n");
    {
        JudgedAddressSpaceLimit limit(size_t(64) << 20);
        f.grid->LoadCsvFile(path);
    }
    ASSERT_EQ(f.grid->RowCount(), 2);
    EXPECT_EQ(f.grid->GetRawCell(1, 1).size(), 8000u * 6);

    // (in a process of its own: this one's heap may hold room enough from the tests before)
    EXPECT_TRUE(quelmtest::RunDisabledTestAlone("PlusGridCsvJudged.DISABLED_AFileWithoutRoomIsRefusedWithAMessage", {}));
}

TEST(PlusGridCsvJudged, DISABLED_AFileWithoutRoomIsRefusedWithAMessage)
{
    JudgedCsvFixture tight;
    const std::string large = tight.Write(std::string(size_t(5) << 20, 'a') + ",b\n", "large.csv");
    try {
        JudgedAddressSpaceLimit limit(0);
        tight.grid->LoadCsvFile(large);
        FAIL() << "read without room";
    } catch (const EOutOfMemory& e) {
        EXPECT_NE(std::string(e.what()).find("large.csv"), std::string::npos) << e.what();
    }
}
