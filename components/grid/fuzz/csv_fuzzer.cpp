// Reads arbitrary bytes as a CSV file into a string grid, with the reading's settings taken from
// the input's first two bytes (the delimiter or its detection, an OEM file, tilde line breaks, a
// title line, events, a grid with cells, append, a row limit). (A file of over 4 MB, read mapped
// and in stretches, is left to the tests: its grid took most of the fuzzer's gigabyte under the
// sanitizer, and a run a second.)
// A file may be refused (unreadable text, too little memory), and then leaves the grid as it was;
// one that keeps strictly to the common CSV rules, read with the comma as its delimiter, gives
// exactly its records as cells (line breaks inside quotes made CR LF, as the grid keeps them).
#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static TQApplication app(*argc, *argv);
    return 0;
}

namespace {

using CsvFuzzRecords = std::vector<std::vector<std::string>>;

// The file every run writes its bytes to, in a folder of its own made at the first run.
const std::string& CsvFuzzFileName()
{
    static const std::string name = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/grid_csv_fuzzer.XXXXXX";
        if (!mkdtemp(folder.data()))
            std::abort();
        return folder + "/input.csv";
    }();
    return name;
}

void CsvFuzzWrite(std::string_view bytes)
{
    FILE* f = std::fopen(CsvFuzzFileName().c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        std::abort();
}

// The records of `text` by the common CSV rules, delimiter `d`, where the text keeps to them
// strictly: a quote only around a whole field (doubled inside it), no empty line, and only bytes
// the reading stores as they are (ASCII, no zero byte, no vertical tab: the grid's mark of a line
// break). Line breaks (CR LF, LF or CR alone) end records, and inside quotes become CR LF.
bool CsvFuzzStrictRecords(std::string_view t, char d, CsvFuzzRecords& out)
{
    for (const char ch : t)
        if (ch == '\0' || ch == '\x0B' || static_cast<unsigned char>(ch) >= 0x80)
            return false;
    const auto lineEnd = [&](size_t at) { return at < t.size() && (t[at] == '\r' || t[at] == '\n'); };
    const auto skipLineEnd = [&](size_t& at) { at += t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n' ? 2 : 1; };
    size_t pos = 0;
    while (pos < t.size()) {
        if (lineEnd(pos))
            return false; // an empty line
        std::vector<std::string> record;
        for (;;) {
            std::string field;
            if (pos < t.size() && t[pos] == '"') {
                ++pos;
                for (;;) {
                    if (pos >= t.size())
                        return false; // never closed
                    if (t[pos] == '"') {
                        if (pos + 1 < t.size() && t[pos + 1] == '"') {
                            field += '"';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    if (lineEnd(pos)) {
                        field += "\r\n";
                        skipLineEnd(pos);
                        continue;
                    }
                    field += t[pos++];
                }
                if (pos < t.size() && t[pos] != d && !lineEnd(pos))
                    return false; // text after the closing quote
            } else {
                while (pos < t.size() && t[pos] != d && !lineEnd(pos)) {
                    if (t[pos] == '"')
                        return false; // a quote inside an unquoted field
                    field += t[pos++];
                }
            }
            record.push_back(std::move(field));
            if (pos < t.size() && t[pos] == d) {
                ++pos;
                continue;
            }
            break;
        }
        if (pos < t.size())
            skipLineEnd(pos);
        out.push_back(std::move(record));
    }
    return !out.empty();
}

// The grid's rows as records, each up to its last field that holds text; `records` likewise.
CsvFuzzRecords CsvFuzzCells(TPlusStringGrid& grid)
{
    CsvFuzzRecords rows(size_t(grid.RowCount()));
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c)
            rows[size_t(r)].push_back(grid.GetRawCell(c, r));
        while (rows[size_t(r)].size() > 1 && rows[size_t(r)].back().empty())
            rows[size_t(r)].pop_back();
    }
    return rows;
}

void CsvFuzzTrim(CsvFuzzRecords& records)
{
    for (auto& row : records)
        while (row.size() > 1 && row.back().empty())
            row.pop_back();
}

constexpr char kCsvFuzzDelimiters[8] = {'\0', '\0', '\0', '\0', ',', ';', '\t', '|'};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static TForm form(nullptr);
    static TPlusStringGrid* grid = [] {
        auto* g = new TPlusStringGrid(&form);
        g->SetParent(&form);
        g->SetScrollBars(ssNone);
        return g;
    }();
    const uint8_t how = data[0], more = data[1];
    const std::string_view content(reinterpret_cast<const char*>(data) + 2, size - 2);
    const char delimiter = kCsvFuzzDelimiters[how & 7];
    const bool oem = how & 8, tilde = how & 16, title = how & 32;
    const bool progress = more & 1, loadCell = more & 2, filled = more & 4, append = more & 8;
    const int maxRows = (more >> 5) == 0 ? 0 : 1 << ((more >> 5) - 1);
    CsvFuzzWrite(content);

    grid->SetColCount(filled ? 3 : 1);
    grid->SetRowCount(filled ? 3 : 1);
    grid->ClearAll();
    if (filled)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                grid->SetRawCell(c, r, "cell " + std::to_string(c) + std::to_string(r));
    const CsvFuzzRecords before = CsvFuzzCells(*grid);
    grid->Delimiter = delimiter;
    grid->OemConvert = oem;
    grid->CsvTildeLineBreaks = tilde;
    grid->CsvFirstLineIsData = !title;
    short lastProgress = -1;
    grid->OnFileProgress = nullptr;
    if (progress)
        grid->OnFileProgress = [&](TObject*, short p) {
            if (p < lastProgress || p > 100)
                std::abort(); // the progress goes back or past the whole
            lastProgress = p;
        };
    grid->OnLoadCell = nullptr;
    if (loadCell)
        grid->OnLoadCell = [](TObject*, int, int, String&) {};

    CsvFuzzRecords expected;
    const bool strict = delimiter == ',' && !oem && !tilde && !title && !filled && !append && maxRows == 0 &&
                        CsvFuzzStrictRecords(content, ',', expected);
    bool refused = false;
    // (the grid let go of its cells after each run: it holds none between runs)
    struct Emptied {
        TPlusStringGrid& g;
        ~Emptied()
        {
            g.SetRowCount(1);
            g.SetColCount(1);
            g.ClearAll();
        }
    } emptied{*grid};
    try {
        grid->ImportCsvFile(String(CsvFuzzFileName()), append, maxRows);
    } catch (const EOutOfMemory&) {
        return 0;
    } catch (const Exception&) {
        refused = true;
    }
    if (grid->Delimiter != delimiter)
        std::abort(); // the delimiter set is kept (a found one is not)
    if (refused) {
        if (strict || CsvFuzzCells(*grid) != before)
            std::abort(); // a file of plain records refused, or a refused file changed the grid
        return 0;
    }
    if (strict) {
        CsvFuzzTrim(expected);
        if (CsvFuzzCells(*grid) != expected)
            std::abort(); // the cells are not the file's records
    }
    return 0;
}
