// TPlusStringGrid: loading cells from delimited text files.
#include "components/grid/PlusGridState.h"
#include "components/grid/CsvImportText.h"

#include "platform/framework/Forms.h"

namespace csv_import {

// A floating footer's row, its texts and records taken out while a CSV file is appended; the
// records not put back are released.
struct CsvImportSavedFooter {
    TPlusStringGrid* grid;
    std::vector<String> texts;
    std::vector<TCellProperties*> records;
    void Restore(int row)
    {
        for (size_t c = 0; c < texts.size(); ++c) {
            grid->SetRawCell(int(c), row, texts[c]);
            if (records[c] && !grid->PutCellProperties(int(c), row, records[c]))
                grid->ReleaseCellProperties(records[c]);
            records[c] = nullptr;
        }
    }
    // Takes the grid's last row out, its texts and records; the row's index.
    int TakeLastRow()
    {
        const int last = grid->RowCount() - 1;
        for (int c = 0; c < grid->TotalColCount(); ++c) {
            texts.push_back(grid->GetRawCell(c, last));
            records.push_back(grid->TakeCellProperties(c, last));
        }
        grid->SetRowCount(last);
        return last;
    }
    // Puts them back in the grid's last row, emptied first.
    void RestoreInLastRow()
    {
        const int last = grid->RowCount() - 1;
        for (int c = 0; c < grid->TotalColCount(); ++c)
            grid->SetRawCell(c, last, String());
        Restore(last);
    }
    ~CsvImportSavedFooter()
    {
        for (TCellProperties* record : records)
            if (record)
                grid->ReleaseCellProperties(record);
    }
};

// The text of the file without a mark of UTF-8 that starts it, its encoding (the code page for an
// OEM file) and the number of its lines; Exception where it has none.
// A file that is not the text it claims to be is refused (EReadError, naming the file and the
// byte), not read as other letters: UTF-16 without its byte order mark, and a UTF-8 file with a
// byte that starts no UTF-8 character (its other letters would be read as code-page bytes).
void CsvImportRefuseUtf16WithoutMark(const String& fileName, bool oem, std::string_view text)
{
    if (const size_t zero = Utf32WithoutMark(text); zero != std::string_view::npos && !oem)
        throw EReadError("\"" + fileName + "\" looks like UTF-32 text without a byte order mark (a zero byte at offset " +
                         IntToStr(int64_t(zero)) +
                         "); it was not read: save it as UTF-8, or as UTF-32 or UTF-16 with its byte order mark");
    if (const size_t zero = Utf16WithoutMark(text); zero != std::string_view::npos && !oem)
        throw EReadError("\"" + fileName + "\" looks like UTF-16 text without a byte order mark (a zero byte at offset " +
                         IntToStr(int64_t(zero)) +
                         "); it was not read: save it as UTF-8, or as UTF-16 with its byte order mark");
}

// The refusal of a UTF-8 file with a fault: the byte at `offset` of the file's bytes `data`.
EReadError CsvImportUtf8Fault(const String& fileName, std::string_view data, size_t offset)
{
    const unsigned char byte = static_cast<unsigned char>(data[offset]);
    return EReadError("\"" + fileName + "\" is UTF-8 text with a fault: the byte at offset " +
                      IntToStr(int64_t(offset)) + " (0x" + IntToHex(byte, 2) +
                      ") starts no UTF-8 character; it was not read, as its other letters would be read wrong");
}

size_t CsvImportSurveyText(CsvImportFile& file, const String& fileName, bool oem, std::string_view& text,
                           TOutsideEncoding& encoding)
{
    CsvImportRefuseUtf16WithoutMark(fileName, oem, text);
    const CsvSurvey survey = CsvImportSurvey(file, text);
    if (survey.badUtf8 != std::string_view::npos && !oem)
        throw CsvImportUtf8Fault(fileName, text, survey.badUtf8);
    size_t lines = survey.lines;
    encoding = oem ? TOutsideEncoding::CodePage : survey.encoding;
    if (encoding == TOutsideEncoding::Utf8 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        lines = text.empty() ? 0 : lines;
    }
    if (lines == 0)
        throw Exception("File is empty");
    return lines;
}

// The first two records of the text as they are split with `delimiter`: a line whose quoted field
// stays open takes the lines that follow up to the one that closes it, looked for within the
// first `sample` bytes (where none closes it there, the line stands alone, as the reading takes
// it). Each lies in the text, its line breaks inside quotes as they are.
void CsvFirstTwoRecords(std::string_view text, char delimiter, size_t sample, std::string_view (&records)[2])
{
    size_t pos = 0;
    std::string_view line;
    for (std::string_view& record : records) {
        const size_t start = pos;
        if (!CsvImportNextLine(text, pos, line))
            return;
        record = line;
        bool inside = EndsInsideQuotes(line, delimiter, false);
        size_t next = pos;
        while (inside && next < sample && CsvImportNextLine(text, next, line))
            inside = EndsInsideQuotes(line, delimiter, true);
        if (!inside && next != pos) {
            record = text.substr(start, size_t(line.data() + line.size() - text.data()) - start);
            pos = next;
        }
    }
}

// The delimiter of a file that names none: the one its first two records agree on. Where those
// are its first two lines (neither holds a quote) the lines are counted as they stand; else each
// candidate's occurrences are counted in the records it would split, outside their quotes (a
// record of one field above one whose quoted fields run over several lines).
char CsvImportDelimiter(std::string_view text, bool oem)
{
    constexpr size_t kSample = size_t(4) << 20;
    size_t pos = 0;
    std::string_view line;
    CsvImportNextLine(text, pos, line);
    const std::string_view firstLine = line;
    std::string_view secondLine;
    if (CsvImportNextLine(text, pos, line))
        secondLine = line;
    const auto converted = [oem](std::string_view bytes) {
        String text(bytes);
        if (oem)
            CsvOemToAnsi(text);
        return text;
    };
    if (firstLine.find('"') == std::string_view::npos && secondLine.find('"') == std::string_view::npos)
        return oem ? DetectDelimiter(converted(firstLine), converted(secondLine))
                   : DetectDelimiter(firstLine, secondLine); // (read in place: a line may be very long)
    // (a candidate that occurs in neither line splits its records as none does: they are the lines
    // unless a quote that starts the first runs past it, and hold the candidate only where they
    // were joined from further lines; so only the candidates the lines hold are split one by one)
    const DelimiterCounts inFirstLine(firstLine), inSecondLine(secondLine);
    std::string_view undelimited[2];
    CsvFirstTwoRecords(text, '\0', kSample, undelimited);
    const bool joined = undelimited[0].size() != firstLine.size() || undelimited[1].size() != secondLine.size();
    DelimiterCounts first, second;
    for (size_t k = 0; k < std::size(kDelimiterCandidates); ++k) {
        std::string_view records[2] = {undelimited[0], undelimited[1]};
        if (inFirstLine.plain[k] != 0 || inSecondLine.plain[k] != 0)
            CsvFirstTwoRecords(text, kDelimiterCandidates[k], kSample, records);
        else if (!joined)
            continue;
        first.CountOutsideQuotes(oem ? std::string_view(converted(records[0])) : records[0], k);
        second.CountOutsideQuotes(oem ? std::string_view(converted(records[1])) : records[1], k);
    }
    return PickDelimiter(first, second);
}

// The records of the file to be read (past a first line of titles), for the progress: a pass of
// their own, the pages given back behind it.
int CsvImportCountRecords(CsvImportFile& file, std::string_view text, char delimiter, bool oem, bool titles)
{
    CsvImportRecords counting(text, delimiter, oem);
    std::string_view record;
    int total = 0;
    while (counting.Next(record)) {
        ++total;
        file.DropBefore(counting.Start());
    }
    file.DropAll();
    return titles ? std::max(total - 1, 0) : total;
}

// Past this many lines a file of very wide records has its records counted before it is read.
constexpr size_t kWideFileRecords = 255;

// Whether the first line of the file holds a very wide record (its delimiters counted, quoted or
// not: only a guess at the fields of its record).
bool CsvImportWideFirstLine(std::string_view text, char delimiter)
{
    constexpr size_t kWideFields = 1024;
    size_t pos = 0;
    std::string_view line;
    return CsvImportNextLine(text, pos, line) && size_t(std::count(line.begin(), line.end(), delimiter)) >= kWideFields;
}

// Whether the records of a file of very wide records are counted and their fields measured before
// it is read: a file of two lines or more (each column's room then taken once, whatever the number
// of its records: a title and one row of millions of fields would otherwise have every column's
// entry made again as its second text comes, the shared block packed again and again).
bool CsvImportCountsRecords(size_t lines, int maxRows, std::string_view text, char delimiter)
{
    const size_t wanted = maxRows > 0 ? std::min(lines, size_t(maxRows)) : lines;
    return wanted > 1 && delimiter != '\0' && CsvImportWideFirstLine(text, delimiter);
}

// The records of a large file reckoned from its first stretch: the file's lines at the share of
// them that start a record there, a sixteenth more. The lines where every line of the stretch
// starts a record (or where the file is too small for a stretch to tell).
size_t CsvImportReckonedRecords(const CsvImportFile& file, std::string_view text, char delimiter, bool oem,
                                size_t lines)
{
    constexpr size_t kStretch = size_t(256) << 10;
    if (text.size() < 4 * kStretch)
        return lines;
    // (a mapped file's stretch read into a buffer of its own: the reading maps each page once)
    std::vector<char> buffer;
    std::string_view stretch = text.substr(0, kStretch);
    if (file.Mapped() && !PlainPaths()) {
        buffer.resize(kStretch);
        if (file.ReadAt(size_t(text.data() - file.Text().data()), buffer.data(), kStretch))
            stretch = std::string_view(buffer.data(), kStretch);
    }
    const size_t feed = stretch.rfind('\n');
    if (feed == std::string_view::npos)
        return lines;
    stretch = stretch.substr(0, feed + 1);
    size_t stretchLines = 0, stretchRecords = 0, pos = 0;
    std::string_view line;
    while (CsvImportNextLine(stretch, pos, line))
        ++stretchLines;
    CsvImportRecords records(stretch, delimiter, oem);
    while (records.Next(line))
        ++stretchRecords;
    if (stretchRecords == 0 || stretchRecords >= stretchLines)
        return lines;
    const double reckoned = double(lines) * double(stretchRecords) / double(stretchLines);
    return std::min(lines, size_t(reckoned + reckoned / 16) + 16);
}

// The records of a large file read in one pass (whose lines are not counted first) reckoned from
// its first stretch `stretch`: the text's `size` bytes at the bytes a record takes in the
// stretch's first 256 KB (the reading adds rows where more come). No margin past that: each
// column's room already holds a sixteenth more than the rows expected (Column::Reserve), and a
// second sixteenth here gave every column an eighth past its texts, in large pages the system
// holds whole once the next column's texts begin beside them.
size_t CsvImportReckonedFromBytes(std::string_view stretch, size_t size, char delimiter)
{
    constexpr size_t kStretch = size_t(256) << 10;
    std::string_view part = stretch;
    if (part.size() > kStretch) {
        const size_t feed = part.rfind('\n', kStretch);
        if (feed != std::string_view::npos)
            part = part.substr(0, feed + 1);
    }
    CsvImportRecords records(part, delimiter, false);
    size_t count = 0;
    for (std::string_view record; records.Next(record);)
        ++count;
    if (count == 0 || part.empty())
        return 1000;
    const double reckoned = double(size) * double(count) / double(part.size());
    return size_t(reckoned) + 16;
}

// The bytes each column's texts will take, reckoned for a large file read in one pass from stretches
// spread over it (`text`, the file's bytes after its byte order mark; `file` reads them without
// mapping their pages): the first from its start, the others from the first line break after a
// sixteenth of the file each (read as records from there; one of more fields than any of the
// first stretch, as where the stretch began within a quoted field, is left out, and a stretch
// where more than one in eight is, wholly; a record of fewer holds empty ones). Each field is
// counted at the bytes its cell keeps (a field of UTF-8 beyond the code page as its wide form).
// Where no stretch is read, none (empty). The stretches are 64 KB each (4 KB a field of the first
// line, up to 256 KB): the first 256 KB alone reckoned a column a fifth short or a twelfth long
// where a file of 50 columns holds a few hundred records there, or where its numbers grow longer
// down the file. Each column is reckoned three times as long as such a reckoning strays at the
// spread of its texts: most take a per cent or two more than they hold, where the columns' own
// first texts took a sixteenth (slack held in the large pages the next column's room shares).
// Some 2-3 ns a byte read: 2-3 ms for a file of ten columns, 7 ms for one of fifty.
std::vector<size_t> CsvImportColumnBytes(const CsvImportFile& file, std::string_view text, char delimiter)
{
    constexpr size_t kPieces = 16;
    std::vector<size_t> sums;
    if (delimiter == '\0' || delimiter == '"' || delimiter == '\n' || delimiter == '\r')
        return sums;
    // (a stretch holds a few dozen records at least)
    const std::string_view firstLine = text.substr(0, std::min(text.find('\n'), size_t(1) << 20));
    const size_t delimiters = size_t(std::count(firstLine.begin(), firstLine.end(), delimiter));
    const size_t pieceBytes = std::clamp((delimiters + 1) * (size_t(4) << 10), size_t(64) << 10, size_t(256) << 10);
    if (text.size() < 4 * kPieces * pieceBytes)
        return sums;
    std::vector<char> buffer(pieceBytes);
    const size_t textAt = size_t(text.data() - file.Text().data());
    String converted;
    WideString wide;
    std::vector<size_t> piece, sizes;
    std::vector<double> squares, pieceSquares; // (of each record's field's bytes, by column)
    size_t fields = 0, counted = 0, recordsCounted = 0;
    for (size_t k = 0; k < kPieces; ++k) {
        const size_t at = k * (text.size() / kPieces);
        std::string_view part;
        if (file.Mapped() && file.ReadAt(textAt + at, buffer.data(), pieceBytes))
            part = std::string_view(buffer.data(), pieceBytes);
        else
            part = text.substr(at, pieceBytes);
        if (k > 0) {
            const size_t feed = part.find('\n');
            if (feed == std::string_view::npos)
                continue;
            part.remove_prefix(feed + 1);
        }
        const size_t last = part.rfind('\n');
        if (last == std::string_view::npos)
            continue;
        part = part.substr(0, last + 1);
        piece.assign(fields, 0);
        pieceSquares.assign(fields, 0);
        size_t records = 0, odd = 0, recordBytes = 0;
        // (read a byte at a time: a record's fields by the CSV rules, each at the bytes its cell
        // keeps: quotes taken out, a doubled one kept once, a line break alone made CR LF)
        const char* const data = part.data();
        const size_t n = part.size();
        size_t i = 0;
        while (i < n) {
            const size_t recordStart = i;
            sizes.clear();
            bool whole = true;
            for (;;) {
                size_t size = 0;
                bool high = false;
                const size_t from = i;
                if (data[i] == '"') {
                    for (++i;; ++i) {
                        if (i >= n) {
                            whole = false;
                            break;
                        }
                        const char c = data[i];
                        if (c == '"') {
                            if (i + 1 < n && data[i + 1] == '"') {
                                ++size;
                                ++i;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        if ((c == '\n' && data[i - 1] != '\r') || (c == '\r' && (i + 1 == n || data[i + 1] != '\n')))
                            ++size; // (a line break alone made CR LF)
                        high |= static_cast<unsigned char>(c) >= 0x80;
                        ++size;
                    }
                }
                for (; i < n && data[i] != delimiter && data[i] != '\n' && data[i] != '\r'; ++i) {
                    high |= static_cast<unsigned char>(data[i]) >= 0x80;
                    ++size;
                }
                if (high && Utf8FieldToCellText(std::string_view(data + from, i - from), wide, converted))
                    size = converted.size() - (size < i - from ? i - from - size : 0);
                sizes.push_back(size);
                if (i >= n) {
                    whole = false;
                    break;
                }
                if (data[i] == delimiter) {
                    ++i;
                    // (a delimiter at the very end starts no further field)
                    if (i < n && data[i] != '\n' && data[i] != '\r')
                        continue;
                    if (i >= n)
                        whole = false;
                }
                if (i < n && data[i] == '\r')
                    ++i;
                if (i < n && data[i] == '\n')
                    ++i;
                break;
            }
            if (!whole)
                break;
            if (k == 0 && recordStart == 0)
                continue; // (the titles, where there are: no texts of the rows below)
            if (k == 0 && sizes.size() > fields) {
                // (the first stretch, read from the file's start, tells how many fields a record
                // has at most; a record of more in a later one was read from within a quoted field)
                fields = sizes.size();
                piece.resize(fields);
                pieceSquares.resize(fields);
            } else if (sizes.size() > fields) {
                ++odd;
                continue;
            }
            for (size_t j = 0; j < sizes.size(); ++j) {
                piece[j] += sizes[j];
                pieceSquares[j] += double(sizes[j]) * double(sizes[j]);
            }
            ++records;
            recordBytes += i - recordStart;
        }
        if (records == 0 || odd > (records + odd) / 8)
            continue;
        sums.resize(fields);
        squares.resize(fields);
        for (size_t j = 0; j < fields; ++j) {
            sums[j] += piece[j];
            squares[j] += pieceSquares[j];
        }
        counted += recordBytes;
        recordsCounted += records;
    }
    if (sums.empty() || counted < 2 * pieceBytes || recordsCounted < 64)
        return {};
    // (the bytes reckoned, and three times how far such a reckoning strays from the truth at the
    // spread of the column's texts, a record's share of the file taken as known: a column of
    // dates takes next to no more, one of notes a few per cent; and a 256th)
    const double scale = double(text.size()) / double(counted), count = double(recordsCounted);
    for (size_t j = 0; j < fields; ++j) {
        const double mean = double(sums[j]) / count;
        const double spread = std::sqrt(std::max(0.0, squares[j] / count - mean * mean));
        const double reckoned = double(sums[j]) * scale;
        const double strays = 3 * spread * std::sqrt(count) * scale;
        sums[j] = size_t(reckoned + strays + reckoned / 256);
    }
    return sums;
}

// The rows made for the file's records before it is read: as many as the file can hold (each line
// one record at most), up to maxRows where that is set. Each column takes room for them. A file
// whose fields run over several lines would have every column take room for rows that never come
// (a column's room is reckoned for its rows: half as much again where half its records take two
// lines). Its records are reckoned from a first stretch (the reading adds rows where more come),
// or counted where the progress has counted them; in a file of very wide records (a few hundred
// records of thousands of fields each, a hundred thousand lines), where a stretch holds few
// records and the columns would grow by copies past the few the cells are kept in at first, they
// are counted first (a pass of little cost beside that of so many fields). `counted`: the records
// past the titles where the progress has counted them already, else 0.
size_t CsvImportRowsWanted(CsvImportFile& file, std::string_view text, char delimiter, bool oem, size_t lines,
                           int maxRows, int counted, bool titles)
{
    const size_t wanted = maxRows > 0 ? std::min(lines, size_t(maxRows)) : lines;
    if (wanted <= kWideFileRecords || delimiter == '\0')
        return wanted;
    const bool wide = CsvImportWideFirstLine(text, delimiter);
    if (!wide && PlainPaths())
        return wanted;
    if (counted > 0)
        return std::min(wanted, size_t(counted) + (titles ? 1 : 0));
    if (!wide)
        return std::min(wanted, CsvImportReckonedRecords(file, text, delimiter, oem, lines));
    return std::min(wanted, size_t(CsvImportCountRecords(file, text, delimiter, oem, false)));
}

// The field texts of the records held, a record after another: room that a record's fields are
// written into through a pointer, taken once for the record (Room, then Used), rather than a test
// of the room at every field.
class CsvHeldTexts {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::string_view* data() const { return texts_.get(); }
    const std::string_view& operator[](size_t k) const { return texts_[k]; }
    void reserve(size_t n)
    {
        if (n > room_)
            Grow(n);
    }
    void push_back(std::string_view text)
    {
        if (size_ == room_)
            Grow(2 * room_ + 256);
        texts_[size_++] = text;
    }
    // (fewer texts only: those past n let go)
    void resize(size_t n) { size_ = std::min(size_, n); }
    void clear() { size_ = 0; }
    // Room for n more texts, written from the pointer answered on; Used(past the last written)
    // then takes them.
    std::string_view* Room(size_t n)
    {
        if (size_ + n > room_)
            Grow(std::max(size_ + n, 2 * room_));
        // (the pages of the room made ready a stretch ahead of the texts, not one fault at a time
        // as they are written: a wide file's stretch of records holds some 2 MB of them)
        ahead_.Cover(texts_.get(), (size_ + n) * sizeof(std::string_view), room_ * sizeof(std::string_view));
        return texts_.get() + size_;
    }
    void Used(const std::string_view* past) { size_ = size_t(past - texts_.get()); }

private:
    // (the room is taken as it stands, not written before it is used: a large room's pages are
    // made as the reading reaches them, and a small file's reading makes few)
    __attribute__((noinline)) void Grow(size_t n)
    {
        static_assert(std::is_trivially_copyable_v<std::string_view>);
        std::unique_ptr<std::string_view[], Free> more(
            static_cast<std::string_view*>(std::malloc(n * sizeof(std::string_view))));
        if (!more)
            throw std::bad_alloc();
        if (size_ > 0)
            std::memcpy(static_cast<void*>(more.get()), texts_.get(), size_ * sizeof(std::string_view));
        texts_ = std::move(more);
        room_ = n;
    }

    struct Free {
        void operator()(std::string_view* texts) const { std::free(texts); }
    };
    std::unique_ptr<std::string_view[], Free> texts_;
    size_t size_ = 0, room_ = 0;
    TPagesAhead ahead_;
};

// Records whose fields go to the cells as they stand or converted once, held back a stretch of
// rows at a time so that each column's texts are appended to its block at once. A field points
// into the file's text, which stays while it waits (the pages from `from` on are kept), or into
// the copies kept beside. The fields are held a record after another, where the reading puts
// them; a column's are gathered as it is written.
// The records held are few enough that their texts and bytes stay in the processor's first cache
// while they are written a column at a time; records of very many fields, whose texts lie in as many streams as
// records, are held up to a count of fields (then each column's texts are written a few rows at a
// time, not a cell at a time) and past the bytes of the others.
// Records of another number of fields than those held join them where their rows were empty before
// the reading (from `emptyFrom` on): the fields a record lacks are written as empty texts, which
// leave such cells as they were. (Rows the grid had before hold only records of one number of
// fields: a field a record lacks leaves the cell's old text.)
struct CsvHeldRecords {
    static constexpr int kRows = 1024;
    static constexpr size_t kBytes = size_t(96) << 10;
    static constexpr size_t kCacheBytes = size_t(16) << 10;
    static constexpr int kFewRows = 16;
    static constexpr size_t kNarrowFields = 16;
    static constexpr size_t kWideFields = 1024, kWideBytes = size_t(8) << 20;
    static constexpr size_t kFields = size_t(1) << 17;
    // (a record of more fields goes to the cells as it is read; the plain paths read one of more
    // than 4,096 so, and hold records of one number of fields)
    const size_t mostFields = PlainPaths() ? 4096 : kFields;
    const int emptyFrom;
    const size_t heldFields; // (the fields of all the records held at most)
    int firstRow = 0, rows = 0;
    size_t fields = 0, bytes = 0;
    const char* from = nullptr;
    CsvHeldTexts texts;                  // the fields of the records held, a record after another
    std::vector<size_t> starts;          // where each record's fields start among them
    std::vector<std::string_view> column; // (a column's texts gathered for writing)
    CsvFieldCopies copies;

    // (the rows from `empty` on held no cells before the reading; the room for the fields held
    // is taken once, as their pages are written: grown by doubling, a wide file's records held
    // the old room and the new at once, a megabyte past the store's)
    // (`held`: the fields held at most, kFields or more where the stretches read are larger)
    explicit CsvHeldRecords(int empty, size_t held = kFields)
        : emptyFrom(PlainPaths() ? std::numeric_limits<int>::max() : empty), heldFields(held)
    {
        if (!PlainPaths())
            texts.reserve(heldFields);
    }
    // Whether the records held may differ in their number of fields.
    bool Ragged() const { return firstRow >= emptyFrom; }
    // Whether a record of this many fields joins those held (else they are written first). A
    // stretch of records of at most kNarrowFields fields ends once its texts and their bytes come
    // to kCacheBytes (past its first kFewRows records): it is written while the processor's first
    // cache still holds what the reading has just put there. (Records of more fields write too
    // few texts a column from so short a stretch: the columns' blocks, each ending in a line
    // written in part, then take more of the cache than the stretch's texts spare.)
    bool Takes(size_t count) const
    {
        if (rows == 0)
            return true;
        if ((fields != count && !Ragged()) || rows >= kRows || texts.size() + count > heldFields)
            return false;
        if (fields >= kWideFields)
            return bytes < kWideBytes;
        if (fields > kNarrowFields)
            return bytes < kBytes;
        const size_t held = (texts.size() + count) * sizeof(std::string_view) + bytes;
        return bytes < kBytes && (rows < kFewRows || held < kCacheBytes);
    }
    // Starts a record of `count` fields at row r, its text from `start` in the file, its fields
    // from `first` among the texts.
    void Start(int r, const char* start, size_t count, size_t first)
    {
        if (rows == 0) {
            firstRow = r;
            fields = count;
            from = start;
            bytes = 0;
        }
        fields = std::max(fields, count);
        starts.push_back(first);
        ++rows;
    }
    // The record of row r, split at its `endCount` delimiters `ends` into `count` fields.
    void Add(int r, const char* start, std::string_view record, const size_t* ends, size_t endCount, size_t count)
    {
        Start(r, start, count, texts.size());
        bytes += record.size();
        std::string_view* to = texts.Room(endCount + 1);
        size_t at = 0;
        for (size_t k = 0; k < endCount; ++k) {
            *to++ = std::string_view(record.data() + at, ends[k] - at);
            at = ends[k] + 1;
        }
        if (at < record.size())
            *to++ = std::string_view(record.data() + at, record.size() - at);
        texts.Used(to);
    }
    // The record's next field, as it is to be stored (the fields of a record are put in their
    // order, then the record is ended by Finish).
    void Put(std::string_view text) { texts.push_back(text); }
    // Ends the record of `count` fields put for row r, of `size` bytes from `start` in the file.
    // Where it cannot join the records held (they have another number of fields, or `apart`),
    // its fields are taken back: false.
    bool Finish(int r, const char* start, size_t count, size_t size, bool apart)
    {
        if (rows > 0 && ((count != fields && !Ragged()) || apart)) {
            texts.resize(texts.size() - count);
            return false;
        }
        Start(r, start, count, texts.size() - count);
        bytes += size;
        return true;
    }
    // Each column's held texts handed to write(field, first row, texts), or where the records
    // are all of `fields` fields, all of them to records(first row, fields, texts) as they lie;
    // none held after.
    template <typename Writer, typename RecordsWriter>
    void Write(Writer&& write, RecordsWriter&& records)
    {
        if (rows > 0) {
            starts.push_back(texts.size());
            // (records all of `fields` fields, the most usual: a column's texts lie a record apart)
            const bool even = texts.size() == size_t(rows) * fields;
            if (even && !PlainPaths()) {
                records(firstRow, fields, std::span<const std::string_view>(texts.data(), texts.size()));
            } else {
                column.resize(size_t(rows));
                for (size_t f = 0; f < fields; ++f) {
                    for (size_t k = 0; k < size_t(rows); ++k)
                        column[k] = starts[k] + f < starts[k + 1] ? texts[starts[k] + f] : std::string_view();
                    write(f, firstRow, column);
                }
            }
        }
        rows = 0;
        texts.clear();
        starts.clear();
        copies.Clear();
    }
};

} // namespace csv_import

using namespace csv_import;

void TPlusStringGrid::LoadCellText(int col, int row, const String& text)
{
    if (!OnLoadCell) {
        SetRawCell(col, row, text);
        return;
    }
    String value = text;
    OnLoadCell(this, col, row, value);
    SetRawCell(col, row, value);
}

// The reading of a CSV file into the grid, a step at a time (see ImportCsvFile).
// Everything that can fail on the file happens before the grid is touched, or (a large file read
// in one pass into a grid without cells) leaves the grid as it was. A file is read as UTF-8 (or
// UTF-16 or UTF-32 with its byte order mark) or as the code page, one for the whole file (an OEM
// file is declared so by OemConvert); a field of a UTF-8 file that the code page cannot hold
// becomes a wide cell. A large file is read in place, the pages behind the reading given back.
class TPlusStringGrid::TCsvImport {
public:
    TCsvImport(TPlusStringGrid& grid, const String& fileName, bool append, int maxRows)
        : g_(grid), fileName_(fileName), append_(append), maxRows_(maxRows), file_(fileName, grid.OemConvert),
          text_(file_.Text()), col0_(grid.SaveFixedCells ? 0 : grid.FixedCols()),
          r_(append ? grid.RowCount() : grid.SaveFixedCells ? 0 : grid.FixedRows()),
          // A visible floating footer keeps its row last: with append its cells (texts and
          // records, so its calculations stay) are taken out, the row goes, and they come back in
          // the new last row; without append the new last row is an empty footer row.
          footer_(grid.st_->floatingFooter_ && grid.st_->floatingFooter_->Visible() &&
                  grid.st_->floatingFooter_->FooterStyle() == fsFixedLastRow),
          saved_{&grid, {}, {}}, kept_(grid.Delimiter)
    {
    }

    void Run()
    {
        // (a file cut to nothing before a byte of it was read is no empty file: the grid is left
        // as it was, and the cut is told)
        if (file_.Cut() && file_.IntactBytes() == 0)
            RefuseCut(0);
        Survey();
        Begin();
        WatchEncoding();
        MakeRows();
        ReadRecords();
        Finish();
        if (file_.Cut())
            RefuseCut(r_ - firstRow_);
    }

private:
    [[noreturn]] void RefuseCut(int records) const
    {
        throw EPlusGridFileCut("\"" + fileName_ + "\" was cut short by another program while it was read: the " +
                               IntToStr(int64_t(records)) + " records that lay whole before the cut were read, the rest was not");
    }

    // A large file read into a grid that holds no cells yet, its records held back, is read in one
    // pass over its bytes: its encoding decided as the pass goes (CsvEncodingPass), its rows
    // reckoned from its first stretch; where it turns out to be UTF-8 with a fault, the grid is
    // put back as it was (it held no cells). Any other file is surveyed first: its lines counted
    // and its encoding decided for the whole, before the grid is touched; so is a file of very
    // wide records, which is counted and measured before it is read. The delimiter where none is
    // set is found from the first records.
    void Survey()
    {
        onePass_ = file_.Mapped() && !PlainPaths() && !g_.OemConvert && !g_.OnLoadCell && !g_.OnFileProgress &&
                   g_.StoreColCount() == 0 && !(footer_ && append_);
        marked_ = text_.substr(0, 3) == "\xEF\xBB\xBF";
        if (onePass_) {
            CsvImportRefuseUtf16WithoutMark(fileName_, g_.OemConvert, text_);
            if (marked_)
                text_.remove_prefix(3);
            if (text_.empty())
                throw Exception("File is empty");
            encoding_ = marked_ ? TOutsideEncoding::Utf8 : TOutsideEncoding::Undecided;
        } else {
            physicalLines_ = CsvImportSurveyText(file_, fileName_, g_.OemConvert, text_, encoding_);
        }
        delimiter_ = kept_ != '\0' ? kept_ : CsvImportDelimiter(text_, g_.OemConvert);
        if (onePass_ && (delimiter_ == '\0' || CsvImportWideFirstLine(text_, delimiter_))) {
            onePass_ = false;
            text_ = file_.Text();
            physicalLines_ = CsvImportSurveyText(file_, fileName_, g_.OemConvert, text_, encoding_);
        }
    }

    // The grid's update begun (ended, its delimiter put back, whatever happens), and the reading
    // of the records set up.
    void Begin()
    {
        g_.BeginUpdate();
        restore_.grid = &g_;
        restore_.delimiter = kept_;
        // (no column's room is reckoned for more than the file can give it: its bytes, twice over
        // for the line breaks made CR LF and the letters made wide; ReadRecords narrows it to the
        // bytes left as it goes)
        g_.ExpectTextsAtMost(2 * text_.size() + 64);
        g_.Delimiter = delimiter_;
        if (!append_ && !onePass_)
            g_.ForgetRowKeys(); // the file's rows are other records than those read over (see Finish)
        if (footer_ && append_ && g_.RowCount() > 0)
            r_ = saved_.TakeLastRow();
        holding_ = !g_.OnLoadCell && !g_.OemConvert && delimiter_ != '\0';
        // (a file of very wide records that is held a few records at a time has its fields
        // measured before it is read, MakeRows; it is read in larger stretches)
        measured_ = holding_ && !PlainPaths() && CsvImportCountsRecords(physicalLines_, maxRows_, text_, delimiter_);
        // (the records of a large file are read a stretch of its text at a time)
        records_.emplace(file_, text_, delimiter_, g_.OemConvert,
                         measured_ ? kCsvWideReadingStretch : kCsvReadingStretch);
        convert_.emplace(CsvFieldConversion{encoding_, g_.CsvTildeLineBreaks});
        encodingPass_.emplace(marked_);
    }

    // Read in one pass, each stretch's bytes are looked at before its records are read, and the
    // rows reckoned from the first. Once the file is UTF-8, the stretches read past its titles are
    // not looked at: their records' fields beyond ASCII are read as UTF-8, which tells where one is
    // none (convert.notUtf8); only then are the bytes from the last looked at looked at, to find
    // the first byte at fault. (A delimiter beyond ASCII lies in no field: the stretches are then
    // all looked at.)
    void WatchEncoding()
    {
        textAt_ = size_t(text_.data() - file_.Text().data());
        if (onePass_) {
            reckoned_ = CsvImportReckonedFromBytes(records_->Stretch(), text_.size(), delimiter_);
            records_->Watch([this](std::string_view bytes, size_t at, bool mapped) {
                if (convert_->notUtf8)
                    LookOn(encodingPass_->LookedTo());
                else if (!vouching_ || encodingPass_->Encoding() != TOutsideEncoding::Utf8)
                    mapped ? encodingPass_->LookMapped(file_, bytes, at) : encodingPass_->Look(bytes, at);
                stretchData_ = bytes.data();
                stretchAt_ = at;
                RefuseAtFault();
                encoding_ = convert_->encoding = encodingPass_->Encoding();
            });
        }
        if (!g_.CsvFirstLineIsData)
            records_->Next(record_, nullptr, nullptr, g_.CsvTildeLineBreaks);
        vouching_ = onePass_ && static_cast<unsigned char>(delimiter_) < 0x80;
    }
    void LookOn(size_t from)
    {
        from = std::max(from, textAt_);
        encodingPass_->LookMapped(file_, text_.substr(from - textAt_), from);
    }
    void RefuseAtFault()
    {
        if (const size_t fault = encodingPass_->Fault(); fault != std::string_view::npos)
            throw CsvImportUtf8Fault(fileName_, file_.Text(), fault);
    }

    // The rows made once for the records to come (those left over go at the end, Finish). A file
    // of very wide records that is held a few records at a time has its fields measured in the
    // pass that counts them, and each column's room is taken before the first is written. The
    // progress counts the records to read, which needs a pass of its own (a file of very wide
    // records read whole is counted by the pass that measures its fields).
    void MakeRows()
    {
        const bool countedInMeasuring = measured_ && maxRows_ <= 0;
        total_ = g_.OnFileProgress && !countedInMeasuring
                     ? CsvImportCountRecords(file_, text_, delimiter_, g_.OemConvert, !g_.CsvFirstLineIsData)
                     : 0;
        std::vector<size_t> fieldBytes;
        size_t wanted = 0;
        if (measured_) {
            const int records = CsvImportMeasureFields(&file_, text_, delimiter_, *convert_,
                                                       g_.CsvFirstLineIsData ? 0 : 1, maxRows_, fieldBytes, KernelPath());
            if (g_.OnFileProgress && countedInMeasuring)
                total_ = std::max(records - (g_.CsvFirstLineIsData ? 0 : 1), 0);
            wanted = std::min(maxRows_ > 0 ? std::min(physicalLines_, size_t(maxRows_)) : physicalLines_,
                              size_t(records));
        } else if (onePass_) {
            wanted = maxRows_ > 0 ? std::min(reckoned_, size_t(maxRows_)) : reckoned_;
        } else {
            wanted = CsvImportRowsWanted(file_, text_, delimiter_, g_.OemConvert, physicalLines_, maxRows_, total_,
                                         !g_.CsvFirstLineIsData);
        }
        const int room = int(std::min<size_t>(wanted, size_t(std::numeric_limits<int>::max() / 2)));
        const int emptyFrom = g_.RowCount(); // (the rows from here on hold no cells yet)
        undo_.grid = &g_;
        undo_.rows = g_.RowCount();
        undo_.cols = g_.ColCount();
        undo_.highest = g_.HighestRowCount;
        undo_.armed = onePass_;
        if (r_ + room + g_.FixedFooters() > g_.RowCount())
            g_.SetRowCount(r_ + room + g_.FixedFooters());
        if (!fieldBytes.empty())
            g_.ExpectColumnTexts(col0_, fieldBytes);
        hidden_ = g_.MapHiddenColumns ? g_.HiddenColumnCount() : 0;
        if (onePass_ && hidden_ == 0 && !append_ && maxRows_ <= 0) {
            // (each column's room taken once for the texts reckoned from stretches over the file:
            // the columns' rooms lie one after another in large pages, where a room's slack is
            // held; one that comes out short grows once, Reserve)
            const std::vector<size_t> bytes = CsvImportColumnBytes(file_, text_, delimiter_);
            for (size_t f = 0; f < bytes.size(); ++f)
                g_.ExpectColumnBytes(col0_ + int(f), bytes[f] + 4096);
        }
        held_.emplace(emptyFrom, measured_ ? 2 * CsvHeldRecords::kFields : CsvHeldRecords::kFields);
        if (holding_)
            records_->JoinInto(&held_->copies);
        records_->BeforeMove = [this] { WriteHeld(); };
    }

    // Where no handler is to see each cell (nor each line to be converted from the OEM set), the
    // records are held back and written a stretch of rows at a time, column by column: their
    // fields where they lie in the file, or (quoted with a doubled quote, converted) copied
    // beside them; a record joined from several lines is written among those copies as it is
    // joined, its fields held where they lie there. A record of another number of fields than
    // those held joins them in rows new to the grid, else has them written first; one wider than
    // the grid widens it. (With the plain paths a record with a quote, a mark or a byte beyond
    // ASCII goes to the cells one by one.)
    void ReadRecords()
    {
        firstRow_ = r_;
        while ((maxRows_ <= 0 || read_ < maxRows_) &&
               records_->Next(record_, delimiter_ != '\0' ? &scan_ : nullptr, &scanned_, g_.CsvTildeLineBreaks)) {
            // (a file cut short under the reading is read up to its last record ended before the
            // cut: the bytes past it read as zeros)
            if (file_.Cut() && read_ >= IntactRecords())
                break;
            ++read_;
            recordCopied_ = (*records_)->InCopies();
            file_.DropBefore(held_->rows > 0 ? held_->from : (*records_)->Start());
            // (no column's room is reckoned for more than the bytes left can give it, twice over
            // for the line breaks made CR LF and the letters made wide; the records held from
            // `from` on are still to be written)
            if (const char* from = held_->rows > 0 ? held_->from : (*records_)->Start();
                from >= text_.data() && from <= text_.data() + text_.size())
                g_.ExpectTextsAtMost(2 * (text_.size() - size_t(from - text_.data())) + 64);
            if (r_ >= g_.RowCount() - g_.FixedFooters()) {
                WriteHeldKeeping();
                // (rows past those reckoned: an eighth more at a time)
                g_.SetRowCount(r_ + std::max(1000, plain_ ? 0 : r_ / 8));
            }
            ReadRecord();
            ++r_;
            if (g_.OnFileProgress && total_ >= 1) {
                const int p = int(std::nearbyint(double(read_) / total_ * 100.0));
                if (p != lastProgress_) {
                    lastProgress_ = p;
                    WriteHeld(); // (the handler sees every cell read so far)
                    g_.OnFileProgress(&g_, short(p));
                }
            }
        }
        WriteHeld();
    }

    // The records past the titles that end with a line break before the file's cut (those of a file
    // read whole, before its end), counted again as the cut moves.
    int IntactRecords()
    {
        const size_t intact = file_.IntactBytes();
        if (intact == intactBytes_)
            return intactRecords_;
        intactBytes_ = intact;
        const std::string_view all = file_.Text();
        std::string_view whole = all.substr(0, std::min(intact, all.size()));
        const size_t lastBreak = whole.find_last_of("\r\n");
        whole = whole.substr(0, lastBreak == std::string_view::npos ? 0 : lastBreak + 1);
        const size_t from = size_t(text_.data() - all.data());
        whole = from < whole.size() ? whole.substr(from) : std::string_view();
        intactRecords_ = CsvImportCountRecords(file_, whole, delimiter_, g_.OemConvert, !g_.CsvFirstLineIsData);
        return intactRecords_;
    }

    // The record in hand, for row r_: held back, or stored a field at a time. The delimiters,
    // quotes, marks of line breaks and bytes beyond ASCII are found in one pass over the whole
    // record rather than field by field; a record without quotes splits at every delimiter (one at
    // the very end starting no further field).
    void ReadRecord()
    {
        if (delimiter_ != '\0' && !scanned_)
            ScanCsvRecord(record_, delimiter_, g_.CsvTildeLineBreaks, scan_);
        CsvFieldConversion& convert = *convert_;
        convert.recordMarks = delimiter_ == '\0' || scan_.marks;
        convert.recordHigh = delimiter_ == '\0' || scan_.high;
        split_ = (*records_)->Ahead() ? (*records_)->Split() : CsvRecordSplit::Of(scan_);
        const size_t fields =
            split_.count + ((split_.count == 0 ? 0 : split_.ends[split_.count - 1] + 1) < record_.size() ? 1 : 0);
        // (a record joined from several lines is a copy, not the file's text)
        const bool inFile = record_.data() == (*records_)->Start();
        // (fields: at least as many as the record holds)
        CsvHeldRecords& held = *held_;
        const bool hold = holding_ && fields <= held.mostFields;
        if (hold && inFile && !scan_.quote && !scan_.marks &&
            !(scan_.high && encoding_ == TOutsideEncoding::Utf8) && col0_ + fields <= size_t(g_.ColCount() + hidden_)) {
            if (!held.Takes(fields))
                WriteHeld();
            held.Add(r_, (*records_)->Start(), record_, split_.ends, split_.count, fields);
        } else if (hold && !plain_) {
            // (a record joined from several lines lies among the copies; one joined the plain way
            // is copied there)
            if (!inFile && !recordCopied_) {
                record_ = held.copies.Add(record_);
                recordCopied_ = true;
            }
            if (held.rows > 0 && !held.Takes(held.fields))
                WriteHeldKeeping();
            if (!HoldRecord()) {
                WriteHeldKeeping();
                HoldRecord(); // (the first held takes any number of fields)
            }
        } else {
            WriteHeldKeeping();
            int c = col0_;
            ForEachScannedCsvField(record_, delimiter_, scan_, delimiter_ != '\0' && !scan_.quote, scratch_,
                                   [&](std::string_view field, size_t next) { Store(c++, field, next); }, nullptr,
                                   &split_);
        }
    }

    // A field stored in its cell, the handler seeing it where there is one.
    void Store(int c, std::string_view field, size_t next)
    {
        CsvFieldConversion& convert = *convert_;
        const bool converts = convert(field);
        if (c >= g_.ColCount() + hidden_) {
            // (a record wider than the grid widens it at once for all its fields, not field by field)
            int fields = c + 1;
            ForEachCsvImportField(record_.substr(next), delimiter_, counting_,
                                  [&](std::string_view, size_t) { ++fields; });
            g_.SetColCount(fields - hidden_);
        }
        if (g_.OnLoadCell)
            g_.LoadCellText(c, r_, converts ? convert.converted : String(field));
        else // (the whole grid is repainted at the end)
            g_.StoreCellText(c, r_, converts ? std::string_view(convert.converted) : field);
    }

    void WriteHeld()
    {
        held_->Write(
            [&](size_t f, int firstRow, const std::vector<std::string_view>& texts) {
                g_.StoreColumnTexts(col0_ + int(f), firstRow, texts);
            },
            [&](int firstRow, size_t fields, std::span<const std::string_view> texts) {
                g_.StoreRecordTexts(col0_, firstRow, fields, texts);
            });
    }
    // The records held written; the record in hand, where it lies among their copies, moved to
    // the copies that follow.
    void WriteHeldKeeping()
    {
        if (!recordCopied_) {
            WriteHeld();
            return;
        }
        carried_.assign(record_);
        WriteHeld();
        record_ = held_->copies.Add(carried_);
    }

    // The fields of the record in hand, which lies in the file or among the copies, held for row
    // r_ (read by the CSV rules: a field that does not lie in the record as it stands, or that is
    // converted, is copied beside it). False where it cannot join the records held (another
    // number of fields, or wider than the grid): nothing of it is then held.
    bool HoldRecord()
    {
        CsvHeldRecords& held = *held_;
        CsvFieldConversion& convert = *convert_;
        size_t f = 0;
        const CsvFieldConversion::RecordTests tests = convert.Tests();
        if (scan_.whole && !plain_) {
            f = HoldSplitRecord(tests);
        } else {
            const char* const begin = record_.data();
            const char* const end = begin + record_.size();
            // (the step taken for every field, kept in the loops that split the record)
            const auto holdField = [&](std::string_view field, size_t) __attribute__((always_inline)) {
                if (!convert.Into(field, held.copies, tests) &&
                    (field.data() < begin || field.data() + field.size() > end) && !held.copies.IsLast(field))
                    field = held.copies.Add(field);
                held.Put(field);
                ++f;
            };
            ForEachScannedCsvField(record_, delimiter_, scan_, true, scratch_, holdField,
                                   plain_ ? nullptr : &held.copies, &split_);
        }
        const bool wider = col0_ + f > size_t(g_.ColCount() + hidden_);
        if (!held.Finish(r_, (*records_)->Start(), f, record_.size(), wider))
            return false;
        if (wider)
            g_.SetColCount(int(col0_ + f) - hidden_);
        return true;
    }
    // HoldRecord of a record split whole: each field lies in the record or was written last among
    // the copies, and is held as it is unless converted; the fields written through a pointer into
    // room taken once. The fields held.
    size_t HoldSplitRecord(const CsvFieldConversion::RecordTests tests)
    {
        CsvHeldRecords& held = *held_;
        CsvFieldConversion& convert = *convert_;
        std::string_view* const first = held.texts.Room(split_.count + 1);
        std::string_view* to = first;
        const bool tested = tests.high || tests.marks;
        if (split_.told && int64_t(split_.fields) >= 0) {
            // (the split tells which fields hold a mark or a byte beyond ASCII, none past the
            // 63rd: those converted without a test, the others held as they are; the bit of
            // each field in turn)
            uint64_t marked = tested ? split_.fields : 0;
            const auto holdMarked = [&](std::string_view field, size_t) __attribute__((always_inline)) {
                if (marked & 1)
                    convert.IntoMarked(field, held.copies, tests);
                marked >>= 1;
                *to++ = field;
            };
            ForEachSplitCsvField(record_, split_, scratch_, holdMarked, &held.copies);
        } else {
            // (each field tested: a call of its own, the walk above kept in line; what it
            // changes is its own, in registers)
            to = [](std::string_view record, const CsvRecordSplit& split, String& scratch, CsvFieldConversion& convert,
                    CsvFieldCopies& copies, std::string_view* to, const CsvFieldConversion::RecordTests tests,
                    const bool tested) __attribute__((noinline)) {
                const auto holdField = [&](std::string_view field, size_t) __attribute__((always_inline)) {
                    if (tested)
                        convert.Into(field, copies, tests);
                    *to++ = field;
                };
                ForEachSplitCsvField(record, split, scratch, holdField, &copies);
                return to;
            }(record_, split_, scratch_, convert, held.copies, to, tests, tested);
        }
        held.texts.Used(to);
        return size_t(to - first);
    }

    // The rest of a file read up to a most rows decides its encoding as well (read in one pass): a
    // file that holds both kinds is refused wherever they are; where a field read as UTF-8 was
    // none, the bytes from the last looked at are looked at. The rows left over go; the keys of
    // the rows of a file read in one pass are forgotten once it is read.
    void Finish()
    {
        if (onePass_) {
            size_t from = encodingPass_->LookedTo();
            if (!convert_->notUtf8 && stretchData_)
                from = std::max(from, stretchAt_ + size_t((*records_)->End() - stretchData_));
            LookOn(from);
            RefuseAtFault();
        }
        undo_.armed = false;
        if (!append_ && onePass_)
            g_.ForgetRowKeys();
        // (the rows of records read past a cut go: they hold the zeros read in place of the file)
        if (file_.Cut())
            r_ = firstRow_ + std::min(read_, IntactRecords());
        g_.SetRowCount(r_ + g_.FixedFooters());
        g_.HighestRowCount = g_.RowCount();
        if (footer_)
            saved_.RestoreInLastRow();
        g_.Delimiter = kept_;
        g_.CellsChanged(TRect(0, 0, g_.ColCount(), g_.RowCount()));
        g_.Invalidate();
    }

    TPlusStringGrid& g_;
    const String fileName_;
    const bool append_;
    const int maxRows_;
    CsvImportFile file_;
    std::string_view text_;
    TOutsideEncoding encoding_ = TOutsideEncoding::CodePage;
    const int col0_;
    int r_;
    const bool footer_;
    CsvImportSavedFooter saved_;
    // (the grid's update ended and its delimiter put back, after a failure as well)
    struct Restore {
        TPlusStringGrid* grid = nullptr;
        char delimiter = '\0';
        Restore() = default;
        Restore(const Restore&) = delete;
        Restore& operator=(const Restore&) = delete;
        ~Restore()
        {
            if (!grid)
                return;
            grid->Delimiter = delimiter;
            grid->ExpectTextsAtMost(SIZE_MAX);
            grid->EndUpdate();
        }
    } restore_;
    // (a file read in one pass that fails leaves the grid as it was: no cells, its rows, columns
    // and highest row count)
    struct OnePassUndo {
        TPlusStringGrid* grid = nullptr;
        bool armed = false;
        int rows = 0, cols = 0, highest = 0;
        OnePassUndo() = default;
        OnePassUndo(const OnePassUndo&) = delete;
        OnePassUndo& operator=(const OnePassUndo&) = delete;
        ~OnePassUndo()
        {
            if (!armed)
                return;
            try {
                grid->TruncateStoreRows(0);
                grid->SetRowCount(rows);
                grid->SetColCount(cols);
                grid->HighestRowCount = highest;
            } catch (...) {
            }
        }
    } undo_;
    const char kept_;
    char delimiter_ = '\0';
    bool onePass_ = false, marked_ = false, holding_ = false, measured_ = false, vouching_ = false;
    size_t physicalLines_ = 0, reckoned_ = 0, textAt_ = 0;
    const char* stretchData_ = nullptr; // (the stretch in hand, from stretchAt_ in the file)
    size_t stretchAt_ = 0;
    std::optional<CsvImportStretchedRecords> records_;
    std::optional<CsvFieldConversion> convert_;
    std::optional<CsvEncodingPass> encodingPass_;
    std::optional<CsvHeldRecords> held_;
    std::string_view record_;
    int total_ = 0, hidden_ = 0, lastProgress_ = -1, read_ = 0;
    int firstRow_ = 0; // (the row of the first record read)
    size_t intactBytes_ = SIZE_MAX;
    int intactRecords_ = 0;
    String counting_, carried_, scratch_;
    // (whether the record in hand lies among the copies: it must outlive a writing of those held)
    bool recordCopied_ = false;
    TKernelRecordScan scan_;
    bool scanned_ = false;
    const bool plain_ = PlainPaths(); // (asked once, not at every record)
    // (where the delimiters and specials of the record in hand lie: in its scan, or among the
    // records split ahead)
    CsvRecordSplit split_{};
};

void TPlusStringGrid::ImportCsvFile(const String& fileName, bool append, int maxRows)
{
    try {
        TCsvImport(*this, fileName, append, maxRows).Run();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("\"" + fileName + "\" could not be read: there is not enough memory for it");
    }
}
