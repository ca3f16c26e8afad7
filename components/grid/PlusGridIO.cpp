// TPlusStringGrid: loading cells from delimited text files.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"
#include "platform/rtl/System.h"

#include "components/grid/CellText.h"
#include "components/grid/CsvMeasure.h"
#include "components/grid/TextRoutines.h"
#include "components/grid/Utf8CellKernels.h"

#include "platform/framework/Forms.h"
#include "platform/framework/GridKernels.h"
#include "platform/rtl/LargeBlocks.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/win/SpreadsheetAutomation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <functional>
#include <string_view>
#include <type_traits>
#include <fstream>
#include <filesystem>
#include <iterator>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>


namespace {

// The field delimiters tried when none is set, in the order they are preferred.
constexpr char kDelimiterCandidates[] = {',', ';', '#', '\t', '|', '@', '*', '-', '+', '&'};

// The occurrences in a line of each delimiter candidate: all of them (plain), and those not
// doubled (a run of the character of odd length counts once, a doubled one not at all, and a run
// that ends the line counts once). One pass over the line, read where it lies.
struct DelimiterCounts {
    size_t plain[std::size(kDelimiterCandidates)] = {};
    size_t undoubled[std::size(kDelimiterCandidates)] = {};
    explicit DelimiterCounts(std::string_view line)
    {
        int index[256];
        std::fill(std::begin(index), std::end(index), -1);
        for (size_t k = 0; k < std::size(kDelimiterCandidates); ++k)
            index[static_cast<unsigned char>(kDelimiterCandidates[k])] = int(k);
        const size_t n = line.size();
        size_t i = 0;
        while (i < n) {
            const char ch = line[i];
            size_t run = 1;
            while (i + run < n && line[i + run] == ch)
                ++run;
            i += run;
            if (const int k = index[static_cast<unsigned char>(ch)]; k >= 0) {
                plain[k] += run;
                if (i == n || run % 2 == 1)
                    ++undoubled[k];
            }
        }
    }
};

// The delimiter found in the first two lines: equal counts of undoubled occurrences, then equal
// plain counts, then the larger plain count in either line; the first candidate wins ties.
// '\0' when no candidate occurs at all.
char DetectDelimiter(std::string_view firstLine, std::string_view secondLine)
{
    const DelimiterCounts first(firstLine), second(secondLine);
    char found = '\0';
    size_t best = 0;
    // the candidate counted most often, and as often in both lines
    const auto mostEqual = [&](const size_t (&a)[std::size(kDelimiterCandidates)],
                               const size_t (&b)[std::size(kDelimiterCandidates)]) {
        for (size_t k = 0; k < std::size(kDelimiterCandidates); ++k)
            if (a[k] == b[k] && a[k] > best) {
                found = kDelimiterCandidates[k];
                best = a[k];
            }
    };
    mostEqual(first.undoubled, second.undoubled);
    if (best == 0)
        mostEqual(first.plain, second.plain);
    if (best == 0)
        for (size_t k = 0; k < std::size(kDelimiterCandidates); ++k)
            if (first.plain[k] > best || second.plain[k] > best) {
                found = kDelimiterCandidates[k];
                best = std::max(first.plain[k], second.plain[k]);
            }
    return found;
}

// The whole file; EFOpenError when it cannot be opened or read.
String ReadWholeFile(const String& fileName)
{
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec))
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    // read straight into room for the whole file; a file that grows meanwhile is read on
    String data;
    const int64_t size = stream.Size();
    data.resize(size > 0 && uint64_t(size) < data.max_size() / 2 ? size_t(size) : 0);
    size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            char probe[4096];
            const long got = stream.Read(probe, sizeof probe);
            if (got <= 0)
                break;
            data.resize(std::max<size_t>(2 * have, 65536));
            std::memcpy(data.data() + have, probe, size_t(got));
            have += size_t(got);
            continue;
        }
        const size_t want = std::min<size_t>(data.size() - have, size_t(1) << 30);
        const long got = stream.Read(data.data() + have, long(want));
        if (got <= 0)
            break;
        have += size_t(got);
    }
    data.resize(have);
    return data;
}

// The bytes of a large file are read a stretch of this many at a time (CsvImportStretches); those
// of a file of very wide records that is measured before it is read, twice as many (each stretch
// holds some records of it, which are written to the columns together: the fewer times each column
// is written to, the fewer times its room is fetched from memory).
constexpr size_t kCsvReadingStretch = size_t(1) << 20, kCsvWideReadingStretch = size_t(2) << 20;

// The bytes of a CSV file. A large file that needs no conversion is mapped and read in place,
// the pages behind the reading let go as it moves on (DropBefore), so that a file of any size
// takes a bounded room besides the cells; any other is read whole into a string (a UTF-16 one
// converted to UTF-8 first). EFOpenError when it cannot be opened or read.
class CsvImportFile {
public:
    CsvImportFile(const String& fileName, bool oem)
    {
        constexpr int64_t kMapFrom = int64_t(4) << 20;
        std::error_code ec;
        if (std::filesystem::is_directory(fileName, ec))
            throw EFOpenError("Cannot open file \"" + fileName + "\"");
        int64_t size = 0;
        {
            TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
            size = stream.Size();
        }
        if (size >= kMapFrom && uint64_t(size) < SIZE_MAX / 2) {
            const int fd = ::open(FileNameToOs(fileName).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                void* const map = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
                if (map == MAP_FAILED)
                    ::close(fd);
                if (map != MAP_FAILED) {
                    map_ = static_cast<const char*>(map);
                    mapSize_ = size_t(size);
                    fd_ = fd;
                    // (a UTF-16 file is converted as a whole)
                    const unsigned char a = static_cast<unsigned char>(map_[0]), b = static_cast<unsigned char>(map_[1]);
                    if (!oem && ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF))) {
                        data_.assign(map_, mapSize_);
                        Unmap();
                    }
                }
            }
        }
        if (!map_ && data_.empty())
            data_ = ReadWholeFile(fileName);
        if (!map_ && !oem)
            Utf16TextToUtf8(data_);
    }
    ~CsvImportFile() { Unmap(); }
    CsvImportFile(const CsvImportFile&) = delete;
    CsvImportFile& operator=(const CsvImportFile&) = delete;

    std::string_view Text() const { return map_ ? std::string_view(map_, mapSize_) : std::string_view(data_); }
    // The pages before `at` (a place in Text()) are not read again soon: given back to the
    // system (read from the file again where they are).
    void DropBefore(const char* at)
    {
        constexpr size_t kPage = 4096, kStep = size_t(2) << 20;
        if (!map_ || at <= map_ || at > map_ + mapSize_)
            return;
        const size_t upto = size_t(at - map_) & ~(kPage - 1);
        if (upto < dropped_ + kStep)
            return;
        madvise(const_cast<char*>(map_) + dropped_, upto - dropped_, MADV_DONTNEED);
        dropped_ = upto;
    }
    // Everything given back, for another pass from the start (the last pages too, fewer than a
    // step: a pass before the reading would leave them held beside the cells).
    void DropAll()
    {
        if (map_ && mapSize_ > dropped_)
            madvise(const_cast<char*>(map_) + dropped_, mapSize_ - dropped_, MADV_DONTNEED);
        dropped_ = 0;
    }
    bool Mapped() const { return map_ != nullptr; }
    // Bytes of a mapped file from `at` on read into `to` without touching the mapping (a pass
    // that only looks at them leaves no pages to map and give back); false where the file is
    // not mapped or the read fails.
    bool ReadAt(size_t at, char* to, size_t n) const
    {
        if (fd_ < 0 || at > mapSize_ || n > mapSize_ - at)
            return false;
        while (n > 0) {
            const ssize_t got = ::pread(fd_, to, n, off_t(at));
            if (got <= 0)
                return false;
            to += got;
            at += size_t(got);
            n -= size_t(got);
        }
        return true;
    }
    // Room of at least `n` bytes that the passes over a mapped file read its bytes into, one pass
    // after another: the same block each time, its pages made ready at once (a fresh page costs a
    // fault at its first write, a megabyte some 4 ms of a core, half that made ready in one call).
    // What it held is not kept from one asking to the next.
    char* ReadRoom(size_t n) const
    {
        if (n > readRoomSize_ || !readRoom_) {
            readRoom_.reset();
            readRoom_.reset(new char[n]);
            readRoomSize_ = n;
            TPagesAhead whole;
            whole.Cover(readRoom_.get(), n, n);
        }
        return readRoom_.get();
    }
    // The room given back (a pass that reads in place from here on).
    void GiveBackReadRoom() const
    {
        readRoom_.reset();
        readRoomSize_ = 0;
    }

private:
    void Unmap()
    {
        if (map_)
            munmap(const_cast<char*>(map_), mapSize_);
        if (fd_ >= 0)
            ::close(fd_);
        map_ = nullptr;
        mapSize_ = 0;
        fd_ = -1;
    }
    int fd_ = -1;
    const char* map_ = nullptr;
    size_t mapSize_ = 0;
    size_t dropped_ = 0;
    String data_;
    mutable std::unique_ptr<char[]> readRoom_;
    mutable size_t readRoomSize_ = 0;
};

// Where the bytes stop being UTF-8: the offset of the first byte that starts no valid sequence
// (npos: none), and whether they hold a valid sequence of several bytes.
struct CsvUtf8Check {
    size_t bad = std::string_view::npos;
    bool multiByte = false;
};
// The length of the UTF-8 sequence of several bytes at p (of `left`), 0 where it is not a valid
// one (overlong forms, surrogates and code points past U+10FFFF are not).
size_t Utf8Sequence(const unsigned char* p, size_t left)
{
    char32_t c = 0;
    return Utf8CellSequence(p, left, c);
}

CsvUtf8Check CheckUtf8(std::string_view bytes)
{
    CsvUtf8Check check;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    const TKernelPath path = KernelPath();
    for (size_t i = 0; i < n;) {
        // (characters of one and two bytes, most of a file, many bytes at a time; the one that
        // stops them the general way)
        if (path != TKernelPath::plain) {
            i += KernelUtf8ShortRun(path, p + i, n - i, check.multiByte);
            if (i == n)
                break;
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            // (ASCII eight bytes at a time)
            for (uint64_t word; i + 8 <= n; i += 8) {
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ull)
                    break;
            }
            continue;
        }
        const size_t len = Utf8Sequence(p + i, n - i);
        if (len == 0) {
            if (check.bad == std::string_view::npos)
                check.bad = i;
            ++i;
            continue;
        }
        check.multiByte = true;
        i += len;
    }
    return check;
}

// The cell text of a field of a UTF-8 file, as OutsideTextToCellText makes it, into `to`, the
// characters decoded into the caller's `wide` (a file of many such fields makes no strings a field).
// False where the bytes are no UTF-8 (some byte starts no UTF-8 character).
bool Utf8FieldToCellText(std::string_view bytes, WideString& wide, String& to)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    // (read straight into `to` in one walk, narrow or wide; the general reading below is the plain
    // paths', and that of bytes that are no UTF-8)
    if (!PlainPaths()) {
        to.resize(Utf8CellRoom(n));
        const TUtf8Cell cell = Utf8FieldToCellAt(bytes.data(), n, to.data());
        if (cell.kind != TUtf8CellKind::other) {
            if (cell.at != 0)
                std::memmove(to.data(), to.data() + cell.at, cell.size);
            to.resize(cell.size);
            return true;
        }
    }
    wide.clear();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            wide.push_back(char16_t(b));
            ++i;
            continue;
        }
        const size_t len = Utf8Sequence(p + i, n - i);
        if (len == 0) {
            // (a file read as UTF-8 holds none: the general reading says what becomes of it)
            to = OutsideTextToCellText(bytes, TOutsideEncoding::Utf8);
            return false;
        }
        char32_t c = char32_t(b & (0x7F >> len));
        for (size_t k = 1; k < len; ++k)
            c = (c << 6) | char32_t(p[i + k] & 0x3F);
        if (c >= 0x10000) {
            wide.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(char16_t(c));
        }
        i += len;
    }
    if (!FitsCodePage(wide)) {
        to = EncodeWideCellText(wide);
        return true;
    }
    to.resize(wide.size());
    for (size_t k = 0; k < wide.size(); ++k)
        to[k] = CodePageByte(wide[k]);
    return true;
}

// The offset of the first zero byte where the start of the text looks like UTF-16 written without
// its byte order mark (zero bytes in a quarter or more of the even or of the odd places of its
// first 4 KB; text of one byte a character holds none); npos where it does not.
size_t Utf16WithoutMark(std::string_view bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 4096);
    size_t zeros[2] = {0, 0}, first = std::string_view::npos;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\0') {
            ++zeros[i & 1];
            first = std::min(first, i);
        }
    const size_t half = (n + 1) / 2;
    return n >= 2 && (zeros[0] * 4 >= half || zeros[1] * 4 >= half) ? first : std::string_view::npos;
}

// What a pass over a CSV file found.
struct CsvSurvey {
    TOutsideEncoding encoding = TOutsideEncoding::Undecided;
    size_t lines = 0;
    // the first byte that starts no UTF-8 character (npos: none), where the file holds UTF-8
    // characters of several bytes or starts with the mark of UTF-8: a UTF-8 file with a fault,
    // which the code page would read as other letters
    size_t badUtf8 = std::string_view::npos;
};

// The encoding of the whole text and the number of its lines (as CsvImportNextLine reads them),
// found in one pass a stretch at a time (a stretch small enough that its searches read it from
// the processor's cache). A mapped file's stretches are read into a buffer of their own, so that
// the pass maps no page of it (the reading maps each page once); a stretch without a line feed
// is looked at where it is mapped, the pages behind given back.
CsvSurvey CsvImportSurvey(CsvImportFile& file, std::string_view data)
{
    CsvSurvey survey;
    size_t& lines = survey.lines;
    size_t bad = std::string_view::npos;
    constexpr size_t kStretch = size_t(256) << 10;
    // (a file that starts with the mark of UTF-8 is UTF-8)
    const bool marked = data.substr(0, 3) == "\xEF\xBB\xBF";
    bool multiByte = marked;
    // (read into the room the reading's stretches take after it, where they do)
    char* buffer = nullptr;
    for (size_t from = 0; from < data.size();) {
        // (a stretch ends after a line feed, so no character is cut in two)
        std::string_view part;
        const size_t want = std::min(data.size() - from, kStretch);
        if (!buffer && file.Mapped())
            buffer = file.ReadRoom(PlainPaths() ? kStretch : std::max(kStretch, kCsvReadingStretch));
        if (buffer && file.ReadAt(from, buffer, want)) {
            part = std::string_view(buffer, want);
            if (from + want < data.size())
                part = part.substr(0, part.rfind('\n') + 1); // (none: empty)
        }
        if (part.empty()) {
            size_t end = std::min(data.size(), from + kStretch);
            const size_t feed = end < data.size() ? data.find('\n', end) : std::string_view::npos;
            end = feed == std::string_view::npos ? data.size() : feed + 1;
            part = data.substr(from, end - from);
        }
        const size_t end = from + part.size();
        if (part.find('\r') == std::string_view::npos) {
            lines += KernelCountByte(KernelPath(), part.data(), part.size(), '\n');
        } else {
            // (a stretch ends at a line feed or at the end of the text)
            for (size_t i = 0; i < part.size(); ++i)
                if (part[i] == '\n' || (part[i] == '\r' && (i + 1 == part.size() || part[i + 1] != '\n')))
                    ++lines;
        }
        if ((bad == std::string_view::npos || !multiByte) && HasNonAsciiByte(part)) {
            // bytes beyond ASCII: valid UTF-8 (so of several bytes) or not (a mark of UTF-8 past
            // the start of the file is a character as any other)
            std::string_view rest = part;
            while (rest.substr(0, 3) == "\xEF\xBB\xBF")
                rest.remove_prefix(3);
            const CsvUtf8Check check = CheckUtf8(rest);
            if (check.bad != std::string_view::npos && bad == std::string_view::npos)
                bad = from + size_t(rest.data() - part.data()) + check.bad;
            multiByte |= check.multiByte;
        }
        from = end;
        file.DropBefore(data.data() + from);
    }
    if (!data.empty() && data.back() != '\n' && data.back() != '\r')
        ++lines;
    const bool codePage = !marked && bad != std::string_view::npos;
    survey.encoding =
        codePage ? TOutsideEncoding::CodePage : multiByte ? TOutsideEncoding::Utf8 : TOutsideEncoding::Undecided;
    if (multiByte)
        survey.badUtf8 = bad;
    file.DropAll();
    return survey;
}

// The encoding of a large file that is read in one pass, decided as the pass reads it, a stretch
// at a time (Look) before the stretch's records are read: undecided while its bytes are ASCII;
// UTF-8 from its first UTF-8 character of several bytes (or its mark of UTF-8 at the start); the
// code page from its first byte that starts no UTF-8 character. The records read before that were
// ASCII, read alike either way. A file that holds both is a UTF-8 file with a fault (Fault(): the
// first such byte), whichever comes first; so each stretch with bytes beyond ASCII is looked at
// until the end, or until the reading's own reading of its fields as UTF-8 stands for that
// (ImportCsvFile).
class CsvEncodingPass {
public:
    explicit CsvEncodingPass(bool marked) : multiByte_(marked) {}
    TOutsideEncoding Encoding() const
    {
        return bad_ != std::string_view::npos ? TOutsideEncoding::CodePage
               : multiByte_                  ? TOutsideEncoding::Utf8
                                             : TOutsideEncoding::Undecided;
    }
    // The offset in the file of the byte that makes it a UTF-8 file with a fault; npos: none yet.
    size_t Fault() const { return multiByte_ ? bad_ : std::string_view::npos; }
    // Where the bytes looked at end in the file.
    size_t LookedTo() const { return lookedTo_; }
    // The bytes from `at` in the file, which end after a line break or at the end of the file
    // (no character is cut in two); those looked at before are passed over.
    void Look(std::string_view bytes, size_t at)
    {
        if (at + bytes.size() <= lookedTo_)
            return;
        if (at < lookedTo_) {
            bytes.remove_prefix(lookedTo_ - at);
            at = lookedTo_;
        }
        lookedTo_ = at + bytes.size();
        if (!HasNonAsciiByte(bytes))
            return;
        const CsvUtf8Check check = CheckUtf8(bytes);
        if (check.bad != std::string_view::npos && bad_ == std::string_view::npos)
            bad_ = at + check.bad;
        multiByte_ |= check.multiByte;
    }
    // As Look, for bytes that lie where the file is mapped: read into a room of their own a
    // piece at a time, so that the look maps none of their pages (the reading maps each once).
    void LookMapped(const CsvImportFile& file, std::string_view bytes, size_t at)
    {
        constexpr size_t kPiece = size_t(256) << 10;
        const size_t end = at + bytes.size();
        size_t from = std::max(at, lookedTo_);
        while (from < end) {
            const size_t want = std::min(end - from, kPiece);
            if (!room_)
                room_.reset(new char[kPiece]);
            if (!file.ReadAt(from, room_.get(), want)) {
                Look(bytes.substr(from - at), from);
                return;
            }
            std::string_view piece(room_.get(), want);
            // (a piece that is not the last ends after its last ASCII byte, where no character is
            // cut in two)
            if (from + want < end) {
                size_t cut = want;
                while (cut > 0 && static_cast<unsigned char>(piece[cut - 1]) >= 0x80)
                    --cut;
                if (cut > 0)
                    piece = piece.substr(0, cut);
            }
            Look(piece, from);
            from += piece.size();
        }
    }

private:
    size_t bad_ = std::string_view::npos;
    bool multiByte_;
    size_t lookedTo_ = 0;
    std::unique_ptr<char[]> room_;
};

// The next line of the text from pos on, without its break; pos moves past the break. Lines end
// at CR, LF or CR LF; a final line break opens no further line.
bool CsvImportNextLine(std::string_view data, size_t& pos, std::string_view& line)
{
    const size_t n = data.size();
    if (pos >= n)
        return false;
    // a stretch at a time: its first line feed, then a carriage return before that (each search
    // runs over many bytes at once; a byte loop testing both took a tenth of opening a large
    // file), and no search runs far past the line's end whatever breaks the file uses
    constexpr size_t kStretch = 256;
    const char* const base = data.data();
    size_t i = pos;
    for (;;) {
        const size_t end = std::min(n, i + kStretch);
        const void* feed = std::memchr(base + i, '\n', end - i);
        const size_t stop = feed ? size_t(static_cast<const char*>(feed) - base) : end;
        if (const void* cr = std::memchr(base + i, '\r', stop - i)) {
            i = size_t(static_cast<const char*>(cr) - base);
            break;
        }
        i = stop;
        if (feed || i == n)
            break;
    }
    line = data.substr(pos, i - pos);
    if (i < n && data[i] == '\r' && i + 1 < n && data[i + 1] == '\n')
        ++i;
    pos = i + 1;
    return true;
}

// Copies of the field texts that do not lie in the file as they stand (a quoted field with a doubled
// quote, a converted one, the fields of a record joined from several lines), kept while the
// records that hold them wait: pieces that never move, used again once the records are written.
class CsvFieldCopies {
public:
    std::string_view Add(std::string_view text)
    {
        if (text.empty())
            return {};
        char* const to = Reserve(text.size());
        std::memcpy(to, text.data(), text.size());
        return std::string_view(to, text.size());
    }
    // Room for a copy of n bytes (n > 0), to be written by the caller. (Most copies fit in the
    // piece in hand: that step is made in line, a new piece or a large copy through a call.)
    __attribute__((always_inline)) char* Reserve(size_t n)
    {
        if (n <= kPiece / 4 && used_ + n <= room_) {
            lastLarge_ = false;
            char* const to = at_ + used_;
            used_ += n;
            return to;
        }
        return ReserveApart(n);
    }
    // The last `unused` bytes of the room last reserved given back.
    void GiveBack(size_t unused)
    {
        if (lastLarge_)
            large_.back().resize(large_.back().size() - unused);
        else
            used_ -= unused;
    }
    // Whether `text` is the copy last written (the whole room last reserved, less what was given
    // back).
    bool IsLast(std::string_view text) const
    {
        const char* const last = lastLarge_ ? large_.back().data() + large_.back().size() : at_ + used_;
        return !text.empty() && text.data() + text.size() == last;
    }
    // Every copy let go (the pieces kept for the next).
    void Clear()
    {
        piece_ = 0;
        used_ = 0;
        at_ = pieces_.empty() ? nullptr : pieces_.front().get();
        room_ = pieces_.empty() ? 0 : kPiece;
        lastLarge_ = false;
        large_.clear();
    }

private:
    __attribute__((noinline)) char* ReserveApart(size_t n)
    {
        lastLarge_ = n > kPiece / 4;
        if (lastLarge_) {
            large_.emplace_back(n, '\0');
            return large_.back().data();
        }
        if (pieces_.empty() || used_ + n > kPiece) {
            if (pieces_.empty() || ++piece_ == pieces_.size()) {
                pieces_.emplace_back(new char[kPiece]);
                piece_ = pieces_.size() - 1;
            }
            used_ = 0;
            at_ = pieces_[piece_].get();
            room_ = kPiece;
        }
        char* const to = at_ + used_;
        used_ += n;
        return to;
    }

    static constexpr size_t kPiece = size_t(256) << 10;
    std::vector<std::unique_ptr<char[]>> pieces_;
    size_t piece_ = 0, used_ = 0;
    char* at_ = nullptr; // (the piece in hand; room_: its bytes, 0 before the first)
    size_t room_ = 0;
    bool lastLarge_ = false;
    std::deque<String> large_; // (a deque never moves what it holds)
};

// Runs the field scanner over one line, starting inside or outside a quoted field; answers
// whether the line ends inside a quoted field. A quoted field opens with a quote at a field's
// start and closes at a quote that is not doubled.
bool EndsInsideQuotes(std::string_view line, char delimiter, bool inside)
{
    // from quote to quote: outside, a quote opens a field where it starts the line (when the
    // scan starts outside) or follows a delimiter; inside, a doubled quote stands for one
    const char* const begin = line.data();
    const size_t n = line.size();
    size_t i = 0;
    for (;;) {
        const void* hit = i < n ? std::memchr(begin + i, '"', n - i) : nullptr;
        if (!hit)
            return inside;
        const size_t q = size_t(static_cast<const char*>(hit) - begin);
        if (inside) {
            if (q + 1 < n && begin[q + 1] == '"') {
                i = q + 2;
                continue;
            }
            inside = false;
            i = q + 1;
            continue;
        }
        // (outside at the line's start, the scan started there)
        inside = q == 0 || (delimiter != '\0' && begin[q - 1] == delimiter);
        i = q + 1;
    }
}

// The delimiters and specials of a record split whole (offsets in the record, rising, as
// KernelSplitRecord gives them), where they lie: in its scan, or among the records split ahead.
struct CsvRecordSplit {
    const size_t* ends;
    size_t count;
    const size_t* specials;
    size_t specialCount;
    // (bit k, 63 for field 63 and on: field k holds a mark or a byte beyond ASCII, where `told`;
    // else all: any may)
    uint64_t fields;
    bool told;

    static CsvRecordSplit Of(const TKernelRecordScan& scan)
    {
        return {scan.ends.data(), scan.ends.size(), scan.specials.data(), scan.specials.size(), ~uint64_t(0), false};
    }
};

// The logical records of the file's text, one at a time: a line whose quoted field stays open
// takes the following lines (joined with CR LF) up to the one that closes it. When no later line
// closes it, the line stands alone, so a stray quote never swallows the lines after it. With
// oem each line is converted from the OEM character set first.
class CsvImportRecords {
public:
    CsvImportRecords(std::string_view data, char delimiter, bool oem) : data_(data), delimiter_(delimiter), oem_(oem) {}

    // Records joined from scanned lines are then written among `copies` (where they stay until
    // those are cleared) rather than into a buffer of their own.
    void JoinInto(CsvFieldCopies* copies) { joinInto_ = copies; }
    // A record to be scanned is then found whole in one pass where its quotes allow (the scan's
    // `whole`: its fields are read where they lie, ForEachSplitCsvField), else line by line.
    void SplitWhole() { splitWhole_ = true; }
    // As SplitWhole, the records split a stretch of text ahead: the delimiters and specials of a
    // record so split are then not in its scan but where Split() tells (Ahead()).
    void SplitAhead()
    {
        splitWhole_ = true;
        splitAhead_ = true;
    }
    // Whether the last record was split ahead.
    bool Ahead() const { return ahead_; }
    // The delimiters and specials of the last record split ahead.
    const CsvRecordSplit& Split() const { return aheadSplit_; }

    // With `lineScan`, a record of one line is scanned as its end is found (marks as ScanCsvRecord
    // takes them): `scanned` then says so; a record joined from several lines is left to be
    // scanned.
    bool Next(std::string_view& record, TKernelRecordScan* lineScan = nullptr, bool* scanned = nullptr,
              bool tilde = false)
    {
        std::string_view line;
        start_ = data_.data() + std::min(pos_, data_.size());
        inCopies_ = false;
        ahead_ = false;
        if (scanned)
            *scanned = false;
        const bool scanning = lineScan && !oem_ && delimiter_ != '\0' && delimiter_ != '\n' && delimiter_ != '\r' &&
                              path_ != TKernelPath::plain;
        if (scanning) {
            // (the line's end, its delimiters, quotes, marks and bytes beyond ASCII in one pass)
            if (pos_ >= data_.size())
                return false;
            if (splitWhole_ && !neverCloses_) {
                if (splitAhead_ && TakeSplit(record, *lineScan, tilde)) {
                    *scanned = true;
                    return true;
                }
                const size_t length = KernelSplitRecord(path_, data_.substr(pos_), delimiter_,
                                                        tilde ? '~' : '\x0B', tilde ? '^' : '\x0B', kMostJoined, *lineScan);
                if (length != std::string_view::npos) {
                    record = data_.substr(pos_, length);
                    pos_ = PastBreak(pos_ + length);
                    *scanned = true;
                    return true;
                }
            }
            const size_t length = KernelScanLine(path_, data_.substr(pos_), delimiter_, tilde ? '~' : '\x0B',
                                                 tilde ? '^' : '\x0B', *lineScan);
            line = data_.substr(pos_, length);
            pos_ = PastBreak(pos_ + length);
        } else if (!CsvImportNextLine(data_, pos_, line)) {
            return false;
        }
        record = Converted(line, own_);
        const bool more = pos_ < data_.size();
        const bool quoted = scanning ? lineScan->quote : record.find('"') != std::string_view::npos;
        if (!more && quoted && !neverCloses_ && EndsInsideQuotes(record, delimiter_, false))
            openAtEnd_ = true;
        if (!more || neverCloses_ || !quoted || !EndsInsideQuotes(record, delimiter_, false)) {
            if (scanned)
                *scanned = scanning;
            return true;
        }
        if (scanning && JoinScanned(record, *lineScan, tilde ? '~' : '\x0B', tilde ? '^' : '\x0B')) {
            *scanned = true;
            return true;
        }
        size_t scan = pos_;
        bool closed = false;
        std::string_view next;
        String scratch;
        while (CsvImportNextLine(data_, scan, next))
            if (!EndsInsideQuotes(Converted(next, scratch), delimiter_, true)) {
                closed = true;
                break;
            }
        if (!closed) {
            // past this line no open quote can close (the scan ran to the end)
            neverCloses_ = openAtEnd_ = true;
            if (scanned)
                *scanned = scanning;
            return true;
        }
        if (record.data() != own_.data())
            own_.assign(record);
        while (pos_ < scan && CsvImportNextLine(data_, pos_, next)) {
            own_ += "\r\n";
            own_ += Converted(next, scratch);
        }
        record = own_;
        return true;
    }

    // Where the last record starts in the text (a record joined from several lines is a copy).
    const char* Start() const { return start_; }
    // Where the records read so far end in the text.
    const char* End() const { return data_.data() + std::min(pos_, data_.size()); }
    // Whether some record read left a quoted field open at the end of the text: read from a
    // stretch of a file, it may close past the stretch.
    bool OpenAtEnd() const { return openAtEnd_; }
    // Whether the last record was joined among the copies given to JoinInto.
    bool InCopies() const { return inCopies_; }

private:
    // The record that starts with `record`, a line whose quoted field stays open (scanned into
    // `scan`), joined with the lines after it up to the one that closes it, each scanned as its
    // end is found: `scan` then tells of the whole record (a joining CR LF holds nothing it looks
    // for). Where no line closes it, it stands alone. False where the record grows past a
    // stretch (a stray quote in a large file): the lines are then joined the plain way.
    bool JoinScanned(std::string_view& record, TKernelRecordScan& scan, char mark1, char mark2)
    {
        joined_.ends.assign(scan.ends.begin(), scan.ends.end());
        joined_.whole = false;
        joined_.quote = scan.quote;
        joined_.marks = scan.marks;
        joined_.high = scan.high;
        pieces_.clear();
        size_t at = pos_, length = record.size();
        bool closed = false;
        while (at < data_.size() && !closed) {
            if (length > kMostJoined)
                return false;
            const size_t n = KernelScanLine(path_, data_.substr(at), delimiter_, mark1, mark2, piece_);
            const std::string_view next = data_.substr(at, n);
            at = PastBreak(at + n);
            pieces_.push_back(next);
            length += 2;
            for (const size_t end : piece_.ends)
                joined_.ends.push_back(length + end);
            length += n;
            joined_.quote |= piece_.quote;
            joined_.marks |= piece_.marks;
            joined_.high |= piece_.high;
            closed = piece_.quote && !EndsInsideQuotes(next, delimiter_, true);
        }
        if (!closed) {
            // past this line no open quote can close (the scan ran to the end)
            neverCloses_ = openAtEnd_ = true;
            return true;
        }
        char* to;
        if (joinInto_) {
            to = joinInto_->Reserve(length);
            inCopies_ = true;
        } else {
            own_.resize(length);
            to = own_.data();
        }
        const std::string_view whole(to, length);
        std::memcpy(to, record.data(), record.size());
        to += record.size();
        for (const std::string_view piece : pieces_) {
            std::memcpy(to, "\r\n", 2);
            std::memcpy(to + 2, piece.data(), piece.size());
            to += 2 + piece.size();
        }
        pos_ = at;
        record = whole;
        std::swap(scan, joined_);
        return true;
    }

    // The record at pos_ from the records split ahead (split first where none are left, or they
    // were split for another place or other marks), its kinds in `scan` and its delimiters and
    // specials in aheadSplit_: false where it cannot be split whole.
    bool TakeSplit(std::string_view& record, TKernelRecordScan& scan, bool tilde)
    {
        if (split_ == splitCount_ || splitBase_ + splits_.records[split_].start != pos_ || splitTilde_ != tilde) {
            const char mark = tilde ? '~' : '\x0B';
            splitCount_ = KernelSplitRecords(path_, data_.substr(pos_), delimiter_, mark, tilde ? '^' : '\x0B',
                                             kMostJoined, kSplitAhead, splits_);
            split_ = 0;
            splitBase_ = pos_;
            splitTilde_ = tilde;
            if (splitCount_ == 0)
                return false;
        }
        HandSplit(record, scan);
        return true;
    }

public:
    // As Next, where the next record was split ahead (and no record read left a quote open at
    // the end of the text): false, with nothing done, where not.
    __attribute__((always_inline)) bool NextSplit(std::string_view& record, TKernelRecordScan& scan, bool tilde)
    {
        if (split_ == splitCount_ || openAtEnd_ || splitTilde_ != tilde ||
            splitBase_ + splits_.records[split_].start != pos_)
            return false;
        start_ = data_.data() + pos_;
        inCopies_ = false;
        HandSplit(record, scan);
        return true;
    }

private:
    // The record at pos_, the next of those split ahead, handed out.
    __attribute__((always_inline)) void HandSplit(std::string_view& record, TKernelRecordScan& scan)
    {
        const TKernelSplitRecords::Record& r = splits_.records[split_];
        const size_t endsFrom = split_ ? splits_.records[split_ - 1].endsTo : 0;
        const size_t specialsFrom = split_ ? splits_.records[split_ - 1].specialsTo : 0;
        aheadSplit_ = {splits_.ends.data() + endsFrom, r.endsTo - endsFrom, splits_.specials.data() + specialsFrom,
                       r.specialsTo - specialsFrom, r.fields, true};
        ahead_ = true;
        scan.ends.clear();
        scan.specials.clear();
        scan.quote = r.quote;
        scan.marks = r.marks;
        scan.high = r.high;
        scan.whole = true;
        record = std::string_view(data_.data() + pos_, r.length);
        pos_ = PastBreak(pos_ + r.length);
        ++split_;
    }

    // Past the line break at `at` (CR LF is one).
    size_t PastBreak(size_t at) const
    {
        if (at < data_.size() && data_[at] == '\r' && at + 1 < data_.size() && data_[at + 1] == '\n')
            ++at;
        return at + 1;
    }

    std::string_view Converted(std::string_view line, String& buffer) const
    {
        if (!oem_)
            return line;
        buffer.assign(line);
        OemToAnsiText(buffer);
        return buffer;
    }

    std::string_view data_;
    size_t pos_ = 0;
    char delimiter_;
    bool oem_;
    const TKernelPath path_ = KernelPath(); // (asked once, not once a record)
    // (a record joined from more than this is joined the plain way)
    static constexpr size_t kMostJoined = size_t(1) << 20;
    bool neverCloses_ = false;
    bool openAtEnd_ = false;
    bool splitWhole_ = false;
    bool inCopies_ = false;
    const char* start_ = nullptr;
    CsvFieldCopies* joinInto_ = nullptr;
    String own_;
    // (the records split ahead, from splitBase_ on: the next is split_ of splitCount_)
    static constexpr size_t kSplitAhead = size_t(32) << 10;
    TKernelSplitRecords splits_;
    size_t split_ = 0, splitCount_ = 0, splitBase_ = 0;
    bool splitTilde_ = false, splitAhead_ = false, ahead_ = false;
    CsvRecordSplit aheadSplit_{};
    // (the scans of a record joined from several lines, and its lines)
    TKernelRecordScan joined_, piece_;
    std::vector<std::string_view> pieces_;
};

// The text of a mapped CSV file for the reading of its records, a stretch at a time read into one
// buffer used again and again: each page of a mapping costs a fault as it is read, and giving the
// pages behind the reading back costs about as much again, where the buffer's pages are made once.
// A stretch ends after its last line break; a record that cannot be told whole within it (a quoted
// field still open at its end) starts the next, and one that starts a stretch and still cannot be
// told takes a stretch twice as large, up to kMost, past which the rest of the text is read where
// it is mapped. Any other text (a small file, a converted one), and on the plain paths: the whole
// text at once.
class CsvImportStretches {
public:
    CsvImportStretches(const CsvImportFile& file, std::string_view text, size_t first = kCsvReadingStretch)
        : file_(file), text_(text), current_(text), base_(size_t(text.data() - file.Text().data()))
    {
        if (file.Mapped() && !PlainPaths() && text.size() > first)
            Fill(0, first);
    }
    std::string_view Current() const { return current_; }
    // Each stretch is then handed to `watch` as it is read, the current one at once: its bytes,
    // where they start in the file, and whether they lie where the file is mapped (a stretch
    // past the largest, or a text read whole) rather than in the read room.
    void Watch(std::function<void(std::string_view, size_t, bool)> watch)
    {
        watch_ = std::move(watch);
        watch_(current_, base_ + at_, current_.data() != buffer_);
    }
    // Whether the stretch runs to the end of the text.
    bool Last() const { return at_ + current_.size() == text_.size(); }
    // The stretch from `from` (a place in the current one) on; with `larger`, twice the size.
    void MoveTo(const char* from, bool larger)
    {
        Fill(at_ + size_t(from - current_.data()), larger ? 2 * size_ : size_);
        if (watch_)
            watch_(current_, base_ + at_, current_.data() != buffer_);
    }

private:
    // (a wide file's long line read through the buffer would hold a copy of the line beside what
    // it fills; read where it is mapped, its pages are given back behind the reading)
    static constexpr size_t kMost = size_t(4) << 20;
    void Fill(size_t at, size_t size)
    {
        at_ = at;
        const size_t left = text_.size() - at;
        for (;; size *= 2) {
            if (size > kMost) {
                current_ = text_.substr(at);
                buffer_ = nullptr;
                file_.GiveBackReadRoom();
                return;
            }
            const size_t want = std::min(size, left);
            if (size > size_ || !buffer_) {
                buffer_ = file_.ReadRoom(size);
                size_ = size;
            }
            if (!file_.ReadAt(base_ + at, buffer_, want)) {
                current_ = text_.substr(at);
                return;
            }
            if (want == left) {
                current_ = std::string_view(buffer_, want);
                return;
            }
            // (a carriage return at the very end may be the first half of CR LF)
            size_t cut = want - 1;
            while (cut > 0 && buffer_[cut] != '\n' && (buffer_[cut] != '\r' || cut + 1 == want))
                --cut;
            if (buffer_[cut] == '\n' || (buffer_[cut] == '\r' && cut + 1 < want)) {
                current_ = std::string_view(buffer_, cut + 1);
                return;
            }
        }
    }

    const CsvImportFile& file_;
    const std::string_view text_;
    std::string_view current_;
    const size_t base_; // (where the text starts in the file)
    size_t at_ = 0;     // (where the stretch starts in the text)
    size_t size_ = 0;
    char* buffer_ = nullptr; // (the file's read room)
    std::function<void(std::string_view, size_t, bool)> watch_;
};

// The records of a CSV text read a stretch of it at a time: the next record comes from the next
// stretch where the current one has no more or cannot tell it whole; what points into the
// stretch is let go first (BeforeMove: the records held are written).
class CsvImportStretchedRecords {
public:
    // (`stretch`: the bytes of the first stretch, CsvImportStretches)
    CsvImportStretchedRecords(const CsvImportFile& file, std::string_view text, char delimiter, bool oem,
                              size_t stretch = kCsvReadingStretch)
        : stretches_(file, text, stretch), delimiter_(delimiter), oem_(oem)
    {
        Start();
    }
    CsvImportRecords* operator->() { return &*records_; }
    // The stretch in hand (see CsvImportStretches::Watch for `watch`).
    std::string_view Stretch() const { return stretches_.Current(); }
    void Watch(std::function<void(std::string_view, size_t, bool)> watch) { stretches_.Watch(std::move(watch)); }
    // The fields of records joined from several lines go among these copies (see JoinInto).
    void JoinInto(CsvFieldCopies* copies)
    {
        joinInto_ = copies;
        records_->JoinInto(copies);
        records_->SplitAhead();
    }
    std::function<void()> BeforeMove = [] {};
    __attribute__((always_inline)) bool Next(std::string_view& record, TKernelRecordScan* scan, bool* scanned,
                                             bool tildeLineBreaks)
    {
        // (a record split ahead handed out at once, in line)
        if (scan && scanned && records_->NextSplit(record, *scan, tildeLineBreaks)) {
            *scanned = true;
            return true;
        }
        return NextApart(record, scan, scanned, tildeLineBreaks);
    }

private:
    __attribute__((noinline)) bool NextApart(std::string_view& record, TKernelRecordScan* scan, bool* scanned,
                                             bool tildeLineBreaks)
    {
        for (;;) {
            const bool got = records_->Next(record, scan, scanned, tildeLineBreaks);
            if (stretches_.Last())
                return got;
            if (got && !records_->OpenAtEnd())
                return true;
            BeforeMove();
            if (got)
                stretches_.MoveTo(records_->Start(), records_->Start() == stretches_.Current().data());
            else
                stretches_.MoveTo(records_->End(), false);
            Start();
        }
    }

    void Start()
    {
        records_.emplace(stretches_.Current(), delimiter_, oem_);
        if (joinInto_)
            JoinInto(joinInto_);
    }

    CsvImportStretches stretches_;
    const char delimiter_;
    const bool oem_;
    std::optional<CsvImportRecords> records_;
    CsvFieldCopies* joinInto_ = nullptr;
};

// The text of a quoted field from just after its opening quote: doubled quotes become one, the
// field ends at the first quote that is not doubled. pos moves past the closing quote; closed
// tells whether one was found (without it the field runs to the end of the text).
void ReadQuoted(std::string_view text, size_t& pos, bool& closed, String& field)
{
    const size_t n = text.size();
    closed = false;
    while (pos < n) {
        const size_t q = text.find('"', pos);
        if (q == std::string_view::npos) {
            field.append(text, pos, n - pos);
            pos = n;
            return;
        }
        field.append(text, pos, q - pos);
        if (q + 1 < n && text[q + 1] == '"') {
            field += '"';
            pos = q + 2;
            continue;
        }
        pos = q + 1;
        closed = true;
        return;
    }
}

// Visits the fields of one CSV record in their order: quoted fields lose their quotes (doubled
// quotes made single); a delimiter at the very end starts no further field. A field handed to
// visit lives until the next one; visit also gets where the fields after it start in the line
// (the line's length after the last).
// `ends`, where given: every delimiter's place in the line, rising (a search for the next delimiter
// then reads it there).
template <typename Visit>
void ForEachCsvImportField(std::string_view line, char delimiter, String& scratch, Visit&& visit,
                           const std::vector<size_t>* ends = nullptr)
{
    const size_t n = line.size();
    size_t pos = 0, next = 0;
    // the first delimiter at or after `from` (the places asked for rise)
    const auto findDelimiter = [&](size_t from) {
        if (!ends)
            return delimiter ? line.find(delimiter, from) : std::string_view::npos;
        while (next < ends->size() && (*ends)[next] < from)
            ++next;
        return next < ends->size() ? (*ends)[next] : std::string_view::npos;
    };
    while (pos < n) {
        if (line[pos] == '"') {
            const size_t open = pos;
            ++pos;
            // (most quoted fields hold no quote and end at their closing one: handed over where
            // they lie)
            if (const size_t q = line.find('"', pos); q != std::string_view::npos) {
                if (q + 1 == n) {
                    visit(line.substr(pos, q - pos), n);
                    return;
                }
                if (delimiter != '\0' && delimiter != '"' && line[q + 1] == delimiter) {
                    visit(line.substr(pos, q - pos), q + 2);
                    pos = q + 2;
                    continue;
                }
            }
            bool closed = false;
            scratch.clear();
            ReadQuoted(line, pos, closed, scratch);
            size_t p;
            if (closed) {
                // Text after the closing quote, up to the delimiter, stays part of the field.
                p = findDelimiter(pos);
                const size_t end = p == std::string_view::npos ? n : p;
                scratch.append(line, pos, end - pos);
            } else {
                // A quote that never closes: the field is the text after it up to the next
                // delimiter, with doubled quotes made single.
                p = findDelimiter(open + 1);
                const size_t end = p == std::string_view::npos ? n : p;
                scratch = CollapseDoubledChar('"', String(line.substr(open + 1, end - open - 1)));
            }
            visit(std::string_view(scratch), p == std::string_view::npos ? n : p + 1);
            if (p == std::string_view::npos)
                return;
            pos = p + 1;
            continue;
        }
        const size_t p = findDelimiter(pos);
        if (p == std::string_view::npos) {
            visit(line.substr(pos), n);
            return;
        }
        visit(line.substr(pos, p - pos), p + 1);
        pos = p + 1;
    }
}

// One pass over the record: the delimiters, quotes, marks of a line break (with tilde: '~' or '^';
// else a vertical tab) and bytes beyond ASCII, in place of a search per field and per kind.
void ScanCsvRecord(std::string_view record, char delimiter, bool tilde, TKernelRecordScan& scan)
{
    KernelScanRecord(KernelPath(), record, delimiter, tilde ? '~' : '\x0B', tilde ? '^' : '\x0B', scan);
}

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

// The delimiter of a file that names none: the one its first two lines agree on.
char CsvImportDelimiter(std::string_view text, bool oem)
{
    size_t pos = 0;
    std::string_view line;
    CsvImportNextLine(text, pos, line);
    const std::string_view firstLine = line;
    std::string_view secondLine;
    if (CsvImportNextLine(text, pos, line))
        secondLine = line;
    if (!oem)
        return DetectDelimiter(firstLine, secondLine); // (read in place: a line may be very long)
    String first(firstLine), second(secondLine);
    OemToAnsiText(first);
    OemToAnsiText(second);
    return DetectDelimiter(first, second);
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

// Whether the records of the file are counted before it is read (CsvImportRowsWanted).
bool CsvImportCountsRecords(size_t lines, int maxRows, std::string_view text, char delimiter)
{
    const size_t wanted = maxRows > 0 ? std::min(lines, size_t(maxRows)) : lines;
    return wanted > kWideFileRecords && delimiter != '\0' && CsvImportWideFirstLine(text, delimiter);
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
// stretch's first 256 KB, a sixteenth more (the reading adds rows where more come).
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
    return size_t(reckoned + reckoned / 16) + 16;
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

// Whether a field holds a byte beyond ASCII; most fields are short, read in two or four words that
// may overlap, without a call.
__attribute__((always_inline)) inline bool FieldHasHighByte(std::string_view field)
{
    const char* const p = field.data();
    const size_t n = field.size();
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
        return ((a | b) & 0x8080808080808080ull) != 0;
    }
    if (n >= 4 && n < 8) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return ((a | b) & 0x80808080u) != 0;
    }
    if (n < 4) {
        unsigned any = 0;
        for (size_t i = 0; i < n; ++i)
            any |= static_cast<unsigned char>(p[i]);
        return (any & 0x80) != 0;
    }
    if (n <= 32) {
        uint64_t a, b, c, d;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        std::memcpy(&c, p + n - 16, 8);
        std::memcpy(&d, p + n - 8, 8);
        return ((a | b | c | d) & 0x8080808080808080ull) != 0;
    }
    return HasNonAsciiByte(field);
}

// A field of a CSV file as it is to be stored: line breaks written as the file has them, then the
// characters beyond the code page, into `converted`; false where it stands as it is.
struct CsvFieldConversion {
    TOutsideEncoding encoding;
    bool tildeLineBreaks;
    bool recordMarks = true; // some field of the record may hold a line break's mark
    bool recordHigh = true;  // some field of the record may hold a byte beyond ASCII
    String converted;
    String narrowed;
    WideString wide;
    bool plain = PlainPaths();
    // Some field converted as UTF-8 was none (a file read in one pass: it then holds a byte that
    // starts no UTF-8 character, CsvEncodingPass).
    bool notUtf8 = false;

    bool operator()(std::string_view field)
    {
        const bool high = encoding == TOutsideEncoding::Utf8 && recordHigh && FieldHasHighByte(field);
        const bool marks = Marked(field);
        if (!high && !marks)
            return false;
        if (!marks) {
            notUtf8 |= !Utf8FieldToCellText(field, wide, converted);
            return true;
        }
        converted.assign(field);
        if (tildeLineBreaks)
            TildeToLineBreaks(converted);
        else
            VTabToLineBreaks(converted);
        if (encoding == TOutsideEncoding::Utf8 && HasNonAsciiByte(converted)) {
            notUtf8 |= !Utf8FieldToCellText(converted, wide, narrowed);
            converted.swap(narrowed);
        }
        return true;
    }

    // The record's tests, taken once for its fields (Into's `tests`).
    struct RecordTests {
        bool high;  // UTF-8, and some field may hold a byte beyond ASCII
        bool marks; // some field may hold a line break's mark
        bool tilde;
    };
    RecordTests Tests() const
    {
        return {encoding == TOutsideEncoding::Utf8 && recordHigh, recordMarks, tildeLineBreaks};
    }
    // As the call, the field converted among `copies` (`field` then points there), a field of
    // UTF-8 alone written there at once. (The test made in line, in the loops over the fields;
    // the conversion, for the few fields that take one, a call.)
    __attribute__((always_inline)) bool Into(std::string_view& field, CsvFieldCopies& copies, RecordTests tests)
    {
        const bool high = tests.high && FieldHasHighByte(field);
        const bool marks =
            tests.marks && (tests.tilde ? field.find('~') != std::string_view::npos || field == "^"
                                        : field.find('\x0B') != std::string_view::npos);
        if (!high && !marks)
            return false;
        field = IntoCopies(field, copies, marks);
        return true;
    }
    // As Into, for a field known to hold a mark or a byte beyond ASCII: one of a record without marks
    // is converted without a test.
    __attribute__((always_inline)) bool IntoMarked(std::string_view& field, CsvFieldCopies& copies, RecordTests tests)
    {
        if (tests.marks)
            return Into(field, copies, tests);
        if (!tests.high)
            return false;
        field = IntoCopies(field, copies, false);
        return true;
    }

    // The bytes of the field as it is to be stored (as Into stores it), its letters counted where
    // they are converted alone rather than written.
    __attribute__((always_inline)) size_t Size(std::string_view field)
    {
        const bool high = encoding == TOutsideEncoding::Utf8 && recordHigh && FieldHasHighByte(field);
        const bool marks = Marked(field);
        if (!high && !marks)
            return field.size();
        return ConvertedSize(field, marks);
    }

private:
    __attribute__((noinline)) std::string_view IntoCopies(std::string_view field, CsvFieldCopies& copies, bool marks)
    {
        const size_t n = field.size();
        if (marks || plain) {
            (*this)(field);
            return copies.Add(converted);
        }
        const size_t room = Utf8CellRoom(n);
        char* const to = copies.Reserve(room);
        const TUtf8Cell cell = Utf8CellWalk<true>(reinterpret_cast<const unsigned char*>(field.data()), n, to);
        if (cell.kind != TUtf8CellKind::other) {
            // (a wide one stands in the room's second part, the narrow part before it left unused)
            copies.GiveBack(room - cell.at - cell.size);
            return std::string_view(to + cell.at, cell.size);
        }
        copies.GiveBack(room);
        notUtf8 |= !Utf8FieldToCellText(field, wide, converted);
        return copies.Add(converted);
    }

    __attribute__((noinline)) size_t ConvertedSize(std::string_view field, bool marks)
    {
        if (!marks && !plain) {
            const TUtf8Cell cell = Utf8CellSize(reinterpret_cast<const unsigned char*>(field.data()), field.size());
            if (cell.kind != TUtf8CellKind::other)
                return cell.size;
        }
        (*this)(field);
        return converted.size();
    }

    // Whether the field holds a mark of a line break.
    __attribute__((always_inline)) bool Marked(std::string_view field) const
    {
        if (recordMarks && tildeLineBreaks)
            return field.find('~') != std::string_view::npos || field == "^";
        return recordMarks && field.find('\x0B') != std::string_view::npos;
    }
};

// The text of the quoted field of `record` from `at` (just past its opening quote) to `end` (its
// closing quote) whose specials from `s` on lie before `end`: the quote made single, each break
// CR LF; written among `into` (the copy then last written), else into `scratch`. `s` moves past
// the field's specials.
std::string_view CsvFieldWithSpecials(std::string_view record, size_t at, size_t end, const size_t* specials,
                                      size_t specialCount, size_t& s, String& scratch, CsvFieldCopies* into)
{
    const char* const base = record.data();
    if (into) {
        // (a break alone becomes CR LF: a byte more for each special at most)
        size_t room = end - at;
        for (size_t t = s; t < specialCount && specials[t] < end; ++t)
            ++room;
        char* const first = into->Reserve(room);
        char* to = first;
        for (; s < specialCount && specials[s] < end; ++s) {
            const size_t special = specials[s];
            std::memcpy(to, base + at, special - at);
            to += special - at;
            if (base[special] == '"') {
                *to++ = '"';
                at = special + 2;
                continue;
            }
            *to++ = '\r';
            *to++ = '\n';
            at = special + 1;
            if (base[special] == '\r' && base[at] == '\n') {
                ++at;
                ++s;
            }
        }
        std::memcpy(to, base + at, end - at);
        to += end - at;
        into->GiveBack(room - size_t(to - first));
        return std::string_view(first, size_t(to - first));
    }
    scratch.clear();
    for (; s < specialCount && specials[s] < end; ++s) {
        const size_t special = specials[s];
        scratch.append(record, at, special - at);
        if (record[special] == '"') {
            scratch += '"';
            at = special + 2;
            continue;
        }
        scratch += "\r\n";
        at = special + 1;
        if (record[special] == '\r' && record[at] == '\n') {
            ++at;
            ++s;
        }
    }
    scratch.append(record, at, end - at);
    return scratch;
}

// The fields of a record found whole by KernelSplitRecord, read where they lie: each split at the
// delimiters outside quotes, a quoted one without its quotes; one whose text holds a doubled quote
// or a line break is written into `scratch` as it reads in the record joined from its lines (the
// quote made single, each break CR LF), or with `into` among those copies at once (it is then the
// last of them). `visit` gets each field and the place just past it.
template <typename Visit>
void ForEachSplitCsvField(std::string_view record, const CsvRecordSplit& split, String& scratch, Visit&& visit,
                          CsvFieldCopies* into = nullptr)
{
    // (read through pointers taken once: the visit's stores may not be taken to change them)
    const size_t* const specials = split.specials;
    const size_t specialCount = split.specialCount;
    const size_t count = split.count, n = record.size();
    const size_t* const ends = split.ends;
    const char* const base = record.data();
    size_t from = 0, s = 0;
    // (the ends are in order and within the record, so `from` <= `end` <= n)
    const auto field = [&](size_t end, size_t next) __attribute__((always_inline)) {
        std::string_view text(base + from, end - from);
        if (from < end && base[from] == '"') {
            // (quoted: the quotes' split leaves a closing quote last)
            text = std::string_view(base + from + 1, end - 2 - from);
            if (s < specialCount && specials[s] < end)
                text = CsvFieldWithSpecials(record, from + 1, end - 1, specials, specialCount, s, scratch, into);
        }
        visit(text, next);
        from = end + 1;
    };
    // (one visit for every field, the last ended by the record's end unless empty: the visit is
    // made in line)
    for (size_t k = 0; k < count; ++k)
        field(ends[k], ends[k] + 1);
    if (from < n)
        field(n, n);
}

// The fields of a record whose scan is in hand (`scanned`): split at the scan's delimiters where
// it has no quote, else read by the CSV rules (finding the delimiters where the scan listed them);
// `visit` gets each field and the place just past it (`into`: as ForEachSplitCsvField takes it).
// (`split`: where the delimiters and specials of a record split whole lie, where not in the scan)
template <typename Visit>
void ForEachScannedCsvField(std::string_view record, char delimiter, const TKernelRecordScan& scan, bool scanned,
                            String& scratch, Visit&& visit, CsvFieldCopies* into = nullptr,
                            const CsvRecordSplit* split = nullptr)
{
    if (scan.whole) {
        ForEachSplitCsvField(record, split ? *split : CsvRecordSplit::Of(scan), scratch, visit, into);
        return;
    }
    if (scanned && !scan.quote) {
        size_t from = 0;
        for (const size_t at : scan.ends) {
            visit(record.substr(from, at - from), at + 1);
            from = at + 1;
        }
        if (from < record.size())
            visit(record.substr(from), record.size());
        return;
    }
    ForEachCsvImportField(record, delimiter, scratch, visit, scanned ? &scan.ends : nullptr);
}

// The records of a file of very wide records counted, and the bytes of the texts each field's
// column is to hold (by field, `bytes` widened as the records are: each field as the reading
// stores it, converted where it is: its letters counted) from the `skip` records on, up to `most`
// records (0: all; the pass stops there, the records counted up to there): the store takes each
// column's room once, instead of reckoning it from the first few records that are held at a
// time. A pass of its own, the pages given back behind it (`file`: where there is one). This
// way splits each record as the reading does and measures its fields one by one: the way the
// scan below is held against, and the way of the records that scan leaves to it.
int CsvImportMeasureRecords(CsvImportFile* file, std::string_view text, char delimiter, CsvFieldConversion& convert,
                            int skip, int most, std::vector<size_t>& bytes, int total = 0,
                            std::optional<CsvImportRecords>* from = nullptr)
{
    std::optional<CsvImportRecords> own;
    std::optional<CsvImportRecords>& records = from ? *from : own;
    if (!records) {
        records.emplace(text, delimiter, false);
        records->SplitWhole();
    }
    std::string_view record;
    TKernelRecordScan scan;
    bool scanned = false;
    String scratch;
    while ((most <= 0 || total - skip < most) && records->Next(record, &scan, &scanned, convert.tildeLineBreaks)) {
        ++total;
        if (total > skip) {
            if (!scanned)
                ScanCsvRecord(record, delimiter, convert.tildeLineBreaks, scan);
            convert.recordMarks = scan.marks;
            convert.recordHigh = scan.high;
            size_t f = 0;
            // (the step taken for every field, kept in the loops that split the record)
            const auto measure = [&](std::string_view field, size_t) __attribute__((always_inline)) {
                if (f == bytes.size())
                    bytes.push_back(0);
                bytes[f++] += convert.Size(field);
            };
            ForEachScannedCsvField(record, delimiter, scan, true, scratch, measure);
        }
        if (file)
            file->DropBefore(records->Start());
        // (a record the scan left to this way, read alone: the scan goes on past it)
        if (from && !records->OpenAtEnd())
            break;
    }
    if (file && !from)
        file->DropAll();
    return total;
}

// The kinds of 64 bytes of a CSV text for the measuring scan, a bit a byte (bit i: byte i): quotes,
// delimiters, CRs, LFs, marks of line breaks, and in UTF-8 the bytes beyond ASCII (a field that holds
// one is converted) and among them those that lead a character (0xC0 and above).
struct CsvMeasureBlock {
    uint64_t quotes, delimiters, cr, lf, marks, high, lead;
};

// The bytes the measuring scan looks for.
struct CsvMeasureBytes {
    char delimiter, mark1, mark2;
    bool utf8;
};

inline CsvMeasureBlock ClassifyMeasurePlain(const char* p, const CsvMeasureBytes& k)
{
    CsvMeasureBlock b{0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const char c = p[i];
        const uint64_t bit = uint64_t(1) << i;
        b.quotes |= c == '"' ? bit : 0;
        b.delimiters |= c == k.delimiter ? bit : 0;
        b.cr |= c == '\r' ? bit : 0;
        b.lf |= c == '\n' ? bit : 0;
        b.marks |= c == k.mark1 || c == k.mark2 ? bit : 0;
        b.high |= k.utf8 && static_cast<unsigned char>(c) >= 0x80 ? bit : 0;
        b.lead |= k.utf8 && static_cast<unsigned char>(c) >= 0xC0 ? bit : 0;
    }
    return b;
}

// The block's kinds as the measuring scan reads them (no bytes beyond ASCII in a code-page text).
inline CsvMeasureBlock MeasureBlockOf(const grid_kernels::TBlockKinds& b, bool utf8)
{
    return {b.quotes, b.delimiters, b.returns, b.feeds, b.marks, utf8 ? b.high : 0, utf8 ? b.lead : 0};
}

#if defined(__SSE2__)
inline CsvMeasureBlock ClassifyMeasureSse2(const char* p, const CsvMeasureBytes& k)
{
    return MeasureBlockOf(grid_kernels::ClassifyBlockSse2(p, k.delimiter, k.mark1, k.mark2), k.utf8);
}
#endif

#if QUELM_KERNELS_WIDE
__attribute__((target("avx2"))) inline CsvMeasureBlock ClassifyMeasureAvx2(const char* p, const CsvMeasureBytes& k)
{
    return MeasureBlockOf(grid_kernels::ClassifyBlockAvx2(p, k.delimiter, k.mark1, k.mark2), k.utf8);
}
#endif

// The measuring pass over a file of very wide records in one scan of its text, 64 bytes at a time:
// the fields' ends found from the blocks' bits (quotes paired by their parity), each field's size
// reckoned from the quotes and line breaks it holds (a quoted field stored without its quotes,
// each doubled quote single, each line break CR LF); a field of UTF-8 whose bytes beyond ASCII are
// all of characters of two bytes measured as it is narrowed to the code page (or made a wide cell)
// by a walk of its own, any other that holds a byte beyond ASCII or a mark as the reading converts
// it. A record whose quotes the reading's split does not take (a quote within a field, text after
// a closing quote, a quote still open at the end), or that is longer than it splits, is measured
// record by record (CsvImportMeasureRecords), the scan going on past it. Each field's size is
// added to its column's as the field ends; a record left to be measured record by record has the
// sizes of the fields it was scanned for taken back first, by a scan of it again that takes them
// away (the scan ends where it did before: it reads the record the same way from its start).
class CsvMeasureScan {
public:
    // (`window`: the bytes the scan reads through its window at a time, 0 where it reads them in
    // place)
    CsvMeasureScan(CsvImportFile* file, std::string_view text, char delimiter, CsvFieldConversion& convert, int skip,
                   int most, std::vector<size_t>& bytes, size_t window = 0)
        : file_(file), text_(text), convert_(convert), skip_(skip), most_(most), bytes_(bytes),
          kinds_{delimiter, convert.tildeLineBreaks ? '~' : '\x0B', convert.tildeLineBreaks ? '^' : '\x0B',
                 convert.encoding == TOutsideEncoding::Utf8},
          window_(window)
    {
        // (each field converted is looked at alone)
        convert_.recordHigh = convert_.recordMarks = true;
    }

    // The records counted (as CsvImportMeasureRecords answers).
    int Run(TKernelPath path)
    {
        size_t at = 0;
        while (!done_ && at < text_.size()) {
            Restart(at);
            const size_t stop = Scan(path);
            if (done_ || stop == std::string_view::npos)
                break;
            TakeBack(stop, path);
            // the record at `stop` measured record by record, and those after it while a quote
            // left open runs on
            std::optional<CsvImportRecords> records;
            records.emplace(text_.substr(stop), kinds_.delimiter, false);
            records->SplitWhole();
            total_ = CsvImportMeasureRecords(file_, text_.substr(stop), kinds_.delimiter, convert_, skip_, most_,
                                             bytes_, total_, &records);
            done_ = most_ > 0 && total_ - skip_ >= most_;
            at = size_t(records->End() - text_.data());
            convert_.recordHigh = convert_.recordMarks = true;
        }
        if (file_)
            file_->DropAll();
        Flush();
        return total_;
    }

private:
    // The blocks from recordStart_ on, on the kernels' way `path` (see Blocks).
    size_t Scan(TKernelPath path)
    {
#if QUELM_KERNELS_WIDE
        // (the wide way gathers bits, which a processor of the 32-byte registers nearly always has)
        static const bool gathers = __builtin_cpu_supports("bmi2");
        if (path == TKernelPath::avx2 && gathers)
            return BlocksWide();
#endif
#if defined(__SSE2__)
        if (path != TKernelPath::plain)
            return Blocks([](const char* p, const CsvMeasureBytes& k) { return ClassifyMeasureSse2(p, k); });
#endif
        return Blocks([](const char* p, const CsvMeasureBytes& k) { return ClassifyMeasurePlain(p, k); });
    }
    // The sizes of the fields the record at `stop` (where the scan stopped, the record not ended)
    // was scanned for taken back from the columns': the record scanned again from its start with
    // each size taken away, up to where the scan stopped before.
    __attribute__((noinline)) void TakeBack(size_t stop, TKernelPath path)
    {
        Restart(stop);
        negate_ = ~uint32_t(0);
        Scan(path);
        negate_ = 0;
    }
    // A field's size as it goes to its column's sum: nothing for a record not counted, taken
    // away while a record's sizes are taken back.
    __attribute__((always_inline)) uint32_t Added(size_t size) const
    {
        return ((uint32_t(size) & counted_) ^ negate_) - negate_;
    }
    // The sums added to `bytes` and begun again (past the widest record counted, they hold nothing).
    void Flush()
    {
        if (bytes_.size() < widest_)
            bytes_.resize(widest_);
        for (size_t k = 0; k < widest_; ++k) {
            bytes_[k] += sums_[k];
            sums_[k] = 0;
        }
        flushedAt_ = fieldStart_;
    }
#if QUELM_KERNELS_WIDE
    __attribute__((target("avx2,popcnt,bmi2"))) size_t BlocksWide()
    {
        return Blocks([](const char* p, const CsvMeasureBytes& k)
                          __attribute__((target("avx2"))) { return ClassifyMeasureAvx2(p, k); },
                      [](uint64_t sized, uint64_t events, bool carried)
                          __attribute__((target("bmi2"))) { return DirtyWide(sized, events, carried); });
    }
    // DirtyPlain in a few steps: the flags of the bits of either kind in their order gathered,
    // each event's taken from the bit before it, and put back in their places.
    __attribute__((target("bmi2"))) static uint64_t DirtyWide(uint64_t sized, uint64_t events, bool carried)
    {
        const uint64_t both = sized | events;
        const uint64_t flags = (_pext_u64(sized, both) << 1 | uint64_t(carried)) & _pext_u64(events, both);
        return _pdep_u64(flags, both);
    }
#endif
    // Of the `events` (the ends of fields) of a block, those whose field holds a byte of `sized`
    // (none of them an event) in the block, or before it where `carried` (the first).
    static uint64_t DirtyPlain(uint64_t sized, uint64_t events, bool carried)
    {
        uint64_t dirty = 0, before = 0;
        for (; events; events &= events - 1) {
            const uint64_t bit = events & (0 - events);
            if ((sized & (bit - 1) & ~before) || carried)
                dirty |= bit;
            carried = false;
            before = bit | (bit - 1);
        }
        return dirty;
    }

    // The bytes of the text from `at` on, `n` of them: in the window where they lie in it, else
    // where the text is (a field begun before the window's start).
    __attribute__((always_inline)) const char* Bytes(size_t at, size_t n) const
    {
        return at >= winFrom_ && at + n <= winTo_ ? win_ + (at - winFrom_) : text_.data() + at;
    }
    std::string_view Field(size_t from, size_t to) const { return {Bytes(from, to - from), to - from}; }
    // The window moved to hold the block at `at` and the byte after it: from the field in hand's
    // start where that lies a little way back (its bytes are read again), else from `at`. Read
    // from the file where there is one (its pages are not mapped), else copied from the text; a
    // read that fails leaves the text read in place from here on. (A room of the scan's own: the
    // file's read room holds the reading's first stretch, read before the scan.)
    __attribute__((noinline)) void Refill(size_t at)
    {
        const size_t from = fieldStart_ <= at && at - fieldStart_ <= window_ / 4 ? fieldStart_ : at;
        const size_t to = std::min(text_.size(), from + window_);
        if (!room_) {
            // (its pages made ready in one call, as the file's read room's: a fault a page where
            // the first read writes them, a megabyte some 4 ms of a core)
            room_.reset(new char[window_]);
            TPagesAhead whole;
            whole.Cover(room_.get(), window_, window_);
        }
        if (file_) {
            const size_t base = size_t(text_.data() - file_->Text().data());
            if (!file_->ReadAt(base + from, room_.get(), to - from)) {
                window_ = 0;
                winFrom_ = winTo_ = 0;
                return;
            }
        } else {
            std::memcpy(room_.get(), text_.data() + from, to - from);
        }
        win_ = room_.get();
        winFrom_ = from;
        winTo_ = to;
    }

    void Restart(size_t at)
    {
        inside_ = 0;
        opener_ = 1;
        closeBefore_ = crOutBefore_ = crInBefore_ = 0;
        carry_ = Carried{};
        fieldStart_ = recordStart_ = at;
        f_ = 0;
        counted_ = total_ >= skip_ ? ~uint32_t(0) : 0;
    }

    // The blocks from the record that starts at recordStart_ on; answers where a record starts
    // that is left to be measured record by record (npos: the text is done, or the records asked
    // for).
    template <typename Classify, typename Dirty = decltype(&CsvMeasureScan::DirtyPlain)>
    __attribute__((always_inline)) size_t Blocks(Classify classify, Dirty dirty = &CsvMeasureScan::DirtyPlain)
    {
        const char* const p = text_.data();
        const size_t n = text_.size();
        size_t at = recordStart_;
        for (; at + 64 <= n; at += 64) {
            if ((at & 0xFFFFF) < 64 && file_)
                file_->DropBefore(p + recordStart_);
            if (window_ && (at < winFrom_ || (at + 65 > winTo_ && winTo_ < n)))
                Refill(at);
            block_ = Bytes(at, 64);
            if (Take(classify(block_, kinds_), at, ~uint64_t(0), dirty))
                return done_ ? std::string_view::npos : recordStart_;
        }
        if (at < n) {
            if (window_ && (at < winFrom_ || winTo_ < n))
                Refill(at);
            // (the last part block, read from a copy padded with bytes of no kind; a byte past it
            // as a whole block has, never read)
            alignas(32) char last[65] = {};
            std::memcpy(last, Bytes(at, n - at), n - at);
            block_ = last;
            if (Take(classify(last, kinds_), at, (uint64_t(1) << (n - at)) - 1, dirty))
                return done_ ? std::string_view::npos : recordStart_;
        }
        if (recordStart_ >= n)
            return std::string_view::npos;
        // a last record without a line break after it
        if (inside_ || n - recordStart_ > kMostSplit)
            return recordStart_;
        if (n > fieldStart_)
            Put(carry_.any ? Measured(fieldStart_, n, carry_) : n - fieldStart_);
        EndRecord();
        return std::string_view::npos;
    }

    // What a field holds of the kinds that change its size, counted where it has some.
    struct Carried {
        size_t quotes = 0, lone = 0;
        uint64_t marks = 0, high = 0;
        bool any = false;
        void Add(uint64_t q, uint64_t l, uint64_t m, uint64_t h)
        {
            quotes += size_t(__builtin_popcountll(q));
            lone += size_t(__builtin_popcountll(l));
            marks |= m;
            high |= h;
            any = true;
        }
    };

    // The block at `at`, its bytes `valid` in the text; answers whether the scan stops in it (a
    // record left to be measured record by record starts at recordStart_, or the records asked
    // for are counted).
    template <typename Dirty>
    __attribute__((always_inline)) bool Take(const CsvMeasureBlock& b, size_t at, uint64_t valid, Dirty dirtyOf)
    {
        const uint64_t x = grid_kernels::PrefixXor(b.quotes) ^ inside_; // inside quotes after each byte
        const uint64_t opens = b.quotes & x, closes = b.quotes & ~x;
        const uint64_t breaks = (b.cr | b.lf) & valid, outside = breaks & ~x;
        const uint64_t crOut = b.cr & outside;
        // (a record ends at a CR or LF outside quotes; an LF just after a CR is of the same break)
        const uint64_t ends = crOut | (b.lf & outside & ~(crOut << 1 | crOutBefore_));
        const uint64_t delimiters = b.delimiters & ~x & valid;
        // the quotes as the reading's split takes them: one opens a field where it starts a record,
        // follows a delimiter or a closing quote; a closing one is followed by a delimiter, a line
        // break, a quote or the end
        const uint64_t openers = (delimiters | closes | outside) << 1 | opener_;
        const uint64_t followers = (delimiters | breaks | opens | ~valid) >> 1 | uint64_t(1) << 63;
        uint64_t bad = ((opens & ~openers) | (closes & ~followers)) & valid;
        if (closeBefore_ && !((b.delimiters | opens | breaks) & 1))
            bad |= 1;
        // a line break within quotes is stored as CR LF: a CR or an LF alone takes a byte more
        uint64_t lone = 0;
        if (const uint64_t within = breaks & x) {
            const uint64_t crIn = b.cr & within, lfIn = b.lf & within;
            const uint64_t lfNext = at + 64 < text_.size() && block_[64] == '\n' ? uint64_t(1) << 63 : 0;
            lone = (crIn & ~(lfIn >> 1 | lfNext)) | (lfIn & ~(crIn << 1 | crInBefore_));
        }
        uint64_t events = delimiters | ends;
        if (bad)
            events &= (bad & (0 - bad)) - 1;
        size_t f = f_, fieldStart = fieldStart_;
        // (the bytes that change a field's size, from the field in hand on)
        const uint64_t first = fieldStart > at ? ~((uint64_t(1) << (fieldStart - at)) - 1) : ~uint64_t(0);
        const uint64_t quotes = b.quotes & valid, converts = (b.marks | b.high) & valid;
        const uint64_t sized = (quotes | lone | converts) & first & ~events;
        uint64_t dirty = sized || carry_.any ? dirtyOf(sized, events, carry_.any) : 0;
        if (sums_.size() < f + 64)
            sums_.resize(f + 64);
        uint32_t* const sums = sums_.data();
        for (; events; events &= events - 1) {
            const unsigned bit = unsigned(__builtin_ctzll(events));
            const size_t place = at + bit;
            size_t size = place - fieldStart;
            if ((dirty >> bit) & 1) {
                const uint64_t within = ((uint64_t(1) << bit) - 1) & (fieldStart > at ? ~((uint64_t(1) << (fieldStart - at)) - 1) : ~uint64_t(0));
                size = DirtySize(b, within, quotes, lone, converts, fieldStart, place);
            }
            if (!((ends >> bit) & 1)) {
                sums[f++] += Added(size);
                fieldStart = place + 1;
                continue;
            }
            // (a record's last field is one where it holds a byte: an empty record has none, and a
            // delimiter at a record's end starts no field)
            if (place > fieldStart)
                sums[f++] += Added(size);
            fieldStart = place + 1;
            if ((b.cr >> bit & 1) && place + 1 < text_.size() && block_[place + 1 - at] == '\n')
                ++fieldStart;
            f_ = f;
            fieldStart_ = fieldStart;
            if (place - recordStart_ > kMostSplit || EndRecord())
                return true;
            f = 0;
            recordStart_ = fieldStart;
        }
        f_ = f;
        fieldStart_ = fieldStart;
        if (bad)
            return true;
        // (what the field in hand holds in the block)
        // (a field that starts past the block, after a delimiter or CR LF at its end, holds none of it)
        const size_t before = fieldStart > at ? fieldStart - at : 0;
        const uint64_t rest = before < 64 ? ~((uint64_t(1) << before) - 1) & valid : 0;
        if (sized & rest)
            carry_.Add(quotes & rest, lone & rest, b.marks & rest, b.high & rest);
        inside_ = 0 - (x >> 63);
        opener_ = (delimiters | closes | outside) >> 63;
        closeBefore_ = closes >> 63;
        crOutBefore_ = crOut >> 63;
        crInBefore_ = (b.cr & x) >> 63;
        return false;
    }

    // The size of a field that holds a byte that changes it (its bytes `within` the block in hand,
    // and what carry_ counts before the block), from `from` to `to`.
    __attribute__((always_inline)) size_t DirtySize(const CsvMeasureBlock& b, uint64_t within, uint64_t quotes,
                                                uint64_t lone, uint64_t converts, size_t from, size_t to)
    {
        if (!(converts & within) && !carry_.marks && !carry_.high) {
            // (quoted: the quotes and lone breaks before the block counted in carry_)
            const size_t size = to - from - (carry_.quotes + size_t(__builtin_popcountll(quotes & within))) / 2 - 1 +
                                carry_.lone + size_t(__builtin_popcountll(lone & within));
            carry_ = Carried{};
            return size;
        }
        if (!carry_.any && !((quotes | b.marks) & within))
            return HighSize(b, within, from, to);
        carry_.Add(quotes & within, lone & within, b.marks & within, b.high & within);
        const size_t size = Measured(from, to, carry_);
        carry_ = Carried{};
        return size;
    }

    // The size of a UTF-8 field of the block in hand (its bytes `within`, from `from` to `to`) that
    // holds bytes beyond ASCII but no quote or mark, as it is stored: where they are all of
    // characters of two bytes, each such character a byte if the code page has them all, else the
    // field a wide cell (two bytes a character after the marker); any other as the reading
    // converts it.
    __attribute__((noinline)) size_t HighSize(const CsvMeasureBlock& b, uint64_t within, size_t from, size_t to)
    {
        const uint64_t leads = b.lead & within, follows = b.high & ~b.lead & within;
        const size_t size = to - from;
        if (follows != leads << 1)
            return convert_.Size(Field(from, to));
        const auto* const p = reinterpret_cast<const unsigned char*>(block_);
        const unsigned char* const narrow = Utf8CellTables().narrow;
        bool beyond = false;
        size_t pairs = 0;
        for (uint64_t l = leads; l; l &= l - 1, ++pairs) {
            const size_t i = size_t(__builtin_ctzll(l));
            if (p[i] < 0xC2 || p[i] > 0xDF)
                return convert_.Size(Field(from, to));
            beyond |= narrow[size_t(p[i]) | size_t(p[i + 1]) << 8] == 0;
        }
        return beyond ? 2 + 2 * (size - pairs) : size - pairs;
    }

    // The size of the field from `from` to `to` as the reading stores it, which holds what `held`
    // counts.
    __attribute__((noinline)) size_t Measured(size_t from, size_t to, const Carried& held)
    {
        std::string_view field = Field(from, to);
        if (held.quotes == 0 && held.marks == 0) {
            if (held.high != 0)
                if (const size_t size = TwoByteSize(field); size != std::string_view::npos)
                    return size;
            return held.high ? convert_.Size(field) : field.size();
        }
        if (held.marks == 0 && held.high == 0)
            return field.size() - held.quotes / 2 - 1 + held.lone;
        // (written as the reading reads it, then measured as it converts it)
        if (field.front() == '"') {
            scratch_.clear();
            for (size_t i = 1; i + 1 < field.size(); ++i) {
                const char ch = field[i];
                if (ch == '"') {
                    scratch_ += '"';
                    ++i;
                } else if (ch == '\r' || ch == '\n') {
                    scratch_ += "\r\n";
                    if (ch == '\r' && field[i + 1] == '\n')
                        ++i;
                } else {
                    scratch_ += ch;
                }
            }
            field = scratch_;
        }
        return convert_.Size(field);
    }

    // The bytes of a UTF-8 field whose bytes beyond ASCII are all of characters of two bytes as
    // it is stored: each character a byte where the code page has them all, else as a wide cell
    // (two bytes a character after the marker); npos where it holds another character.
    static size_t TwoByteSize(std::string_view field)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(field.data());
        const size_t n = field.size();
        const unsigned char* const narrow = Utf8CellTables().narrow;
        size_t pairs = 0;
        bool beyond = false;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char b = p[i];
            if (b < 0x80)
                continue;
            if (b < 0xC2 || b > 0xDF || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return std::string_view::npos;
            beyond |= narrow[size_t(b) | size_t(p[i + 1]) << 8] == 0;
            ++pairs;
            ++i;
        }
        return beyond ? 2 + 2 * (n - pairs) : n - pairs;
    }

    void Put(size_t size)
    {
        if (sums_.size() <= f_)
            sums_.resize(f_ + 1);
        sums_[f_++] += Added(size);
    }

    // Ends the record in hand; answers whether the records asked for are counted.
    bool EndRecord()
    {
        if (counted_)
            widest_ = std::max(widest_, f_);
        ++total_;
        counted_ = total_ >= skip_ ? ~uint32_t(0) : 0;
        if (fieldStart_ - flushedAt_ >= kFlushBytes)
            Flush();
        f_ = 0;
        done_ = most_ > 0 && total_ - skip_ >= most_;
        return done_;
    }

    // (a record longer than this is not split whole by the reading: CsvImportRecords' kMostJoined)
    static constexpr size_t kMostSplit = size_t(1) << 20;

    CsvImportFile* const file_;
    const std::string_view text_;
    CsvFieldConversion& convert_;
    const int skip_, most_;
    std::vector<size_t>& bytes_;
    const CsvMeasureBytes kinds_;
    String scratch_;
    // The sizes of the fields of the records counted, by column, added as each field ends (a very
    // wide record's sizes are not written aside and read back once it ends), up to the widest of
    // them; added to `bytes` once the scan is done, and at the end of a record once the text
    // scanned since they were begun comes to kFlushBytes. Four bytes each, half the room of
    // `bytes`: a field's size as stored is at most four times its bytes and two, so the sums of
    // what the scan reads between two records past kFlushBytes (each at most kMostSplit long) stay
    // far below 4 GB.
    static constexpr size_t kFlushBytes = size_t(4) << 20;
    std::vector<uint32_t> sums_;
    size_t widest_ = 0, flushedAt_ = 0;
    uint32_t counted_ = 0; // (all ones where the record in hand is counted, past the `skip` first)
    uint32_t negate_ = 0;  // (all ones while a record's sizes are taken back)
    int total_ = 0;
    bool done_ = false;
    // (the scan's state past the block before)
    uint64_t inside_ = 0, opener_ = 1, closeBefore_ = 0, crOutBefore_ = 0, crInBefore_ = 0;
    Carried carry_; // (what the field in hand holds in the blocks before)
    size_t fieldStart_ = 0, recordStart_ = 0, f_ = 0;
    // The bytes of the text from winFrom_ to winTo_, read at win_ (in room_): a pass that reads a
    // mapped file's pages where they are mapped pays a fault for each and as much again to give
    // them back, where the room's pages are made once.
    size_t window_;
    const char* win_ = nullptr;
    size_t winFrom_ = 0, winTo_ = 0;
    // The block in hand's bytes (in the window, the text, or a copy of a last part block), and
    // the byte after a whole block's (the window holds it, where the text does).
    const char* block_ = nullptr;
    std::unique_ptr<char[]> room_;
};

// The measuring pass (see CsvImportMeasureRecords) of a file of very wide records: the scan on the
// kernels' way `path`, record by record on the plain paths. The scan reads a mapped file through a
// room of its own, as the survey before it and the reading after it read theirs (`window`: the
// bytes it reads there at a time; where there is no file, they are copied from the text, and with
// 0 it reads the text in place).
int CsvImportMeasureFields(CsvImportFile* file, std::string_view text, char delimiter, CsvFieldConversion& convert,
                           int skip, int most, std::vector<size_t>& bytes, TKernelPath path,
                           size_t window = kCsvReadingStretch)
{
    if (PlainPaths() || delimiter == '\r' || delimiter == '\n' || delimiter == '"')
        return CsvImportMeasureRecords(file, text, delimiter, convert, skip, most, bytes);
    if (file && !file->Mapped())
        window = 0;
    return CsvMeasureScan(file, text, delimiter, convert, skip, most, bytes, window).Run(path);
}

} // namespace

TCsvMeasured MeasureCsvColumns(std::string_view text, char delimiter, bool utf8, bool tildeLineBreaks, int skip,
                               int most, TKernelPath path, bool byRecords, size_t window)
{
    CsvFieldConversion convert{utf8 ? TOutsideEncoding::Utf8 : TOutsideEncoding::CodePage, tildeLineBreaks};
    TCsvMeasured measured;
    measured.records = byRecords ? CsvImportMeasureRecords(nullptr, text, delimiter, convert, skip, most, measured.bytes)
                                 : CsvImportMeasureFields(nullptr, text, delimiter, convert, skip, most,
                                                          measured.bytes, path, window);
    return measured;
}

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

void TPlusStringGrid::ImportCsvFile(const String& fileName, bool append, int maxRows)
{
    // Everything that can fail on the file happens before the grid is touched, or (a large file
    // read in one pass into a grid without cells) leaves the grid as it was.
    // A file is read as UTF-8 (or UTF-16 with its byte order mark) or as the code page, one for
    // the whole file (an OEM file is declared so by OemConvert); a field of a UTF-8 file that the
    // code page cannot hold becomes a wide cell.
    // A large file is read in place, the pages behind the reading given back.
    CsvImportFile file(fileName, OemConvert);
    std::string_view text = file.Text();
    TOutsideEncoding encoding = TOutsideEncoding::CodePage;

    const int col0 = SaveFixedCells ? 0 : FixedCols();
    const int row0 = SaveFixedCells ? 0 : FixedRows();
    int r = append ? RowCount() : row0;
    // A visible floating footer keeps its row last: with append its cells (texts and records,
    // so its calculations stay) are taken out, the row goes, and they come back in the new
    // last row; without append the new last row is an empty footer row.
    const bool footer = st_->floatingFooter_ && st_->floatingFooter_->Visible() &&
                        st_->floatingFooter_->FooterStyle() == fsFixedLastRow;
    CsvImportSavedFooter saved{this, {}, {}};

    // A large file read into a grid that holds no cells yet, its records held back, is read in one
    // pass over its bytes: its encoding decided as the pass goes (CsvEncodingPass), its rows
    // reckoned from its first stretch; where it turns out to be UTF-8 with a fault, the grid is
    // put back as it was (it held no cells). Any other file is surveyed first: its lines counted
    // and its encoding decided for the whole, before the grid is touched; so is a file of very wide
    // records, which is counted and measured before it is read.
    bool onePass = file.Mapped() && !PlainPaths() && !OemConvert && !OnLoadCell && !OnFileProgress &&
                   StoreColCount() == 0 && !(footer && append);
    const bool marked = text.substr(0, 3) == "\xEF\xBB\xBF";
    size_t physicalLines = 0;
    if (onePass) {
        CsvImportRefuseUtf16WithoutMark(fileName, OemConvert, text);
        if (marked)
            text.remove_prefix(3);
        if (text.empty())
            throw Exception("File is empty");
        encoding = marked ? TOutsideEncoding::Utf8 : TOutsideEncoding::Undecided;
    } else {
        physicalLines = CsvImportSurveyText(file, fileName, OemConvert, text, encoding);
    }

    const char kept = Delimiter;
    const char delimiter = kept != '\0' ? kept : CsvImportDelimiter(text, OemConvert);
    if (onePass && (delimiter == '\0' || CsvImportWideFirstLine(text, delimiter))) {
        onePass = false;
        text = file.Text();
        physicalLines = CsvImportSurveyText(file, fileName, OemConvert, text, encoding);
    }

    struct Restore {
        TPlusStringGrid* grid;
        char delimiter;
        ~Restore()
        {
            grid->Delimiter = delimiter;
            grid->EndUpdate();
        }
    } restore{this, kept};
    BeginUpdate();
    Delimiter = delimiter;
    if (!append && !onePass)
        ForgetRowKeys(); // the file's rows are other records than those read over (see below)
    if (footer && append && RowCount() > 0)
        r = saved.TakeLastRow();

    const bool holding = !OnLoadCell && !OemConvert && delimiter != '\0';
    // (a file of very wide records that is held a few records at a time has its fields measured
    // before it is read, below; it is read in larger stretches)
    const bool measured =
        holding && !PlainPaths() && CsvImportCountsRecords(physicalLines, maxRows, text, delimiter);
    // (the records of a large file are read a stretch of its text at a time)
    CsvImportStretchedRecords records(file, text, delimiter, OemConvert,
                                      measured ? kCsvWideReadingStretch : kCsvReadingStretch);
    CsvFieldConversion convert{encoding, CsvTildeLineBreaks};
    // Read in one pass, each stretch's bytes are looked at before its records are read, and the
    // rows reckoned from the first. Once the file is UTF-8, the stretches read past its titles are
    // not looked at: their records' fields beyond ASCII are read as UTF-8, which tells where one is none (convert.notUtf8); only
    // then are the bytes from the last looked at looked at, to find the first byte at fault. (A
    // delimiter beyond ASCII lies in no field: the stretches are then all looked at.)
    CsvEncodingPass encodingPass(marked);
    size_t reckoned = 0;
    bool vouching = false;
    const size_t textAt = size_t(text.data() - file.Text().data());
    const char* stretchData = nullptr; // (the stretch in hand, from stretchAt in the file)
    size_t stretchAt = 0;
    const auto lookOn = [&](size_t from) {
        from = std::max(from, textAt);
        encodingPass.LookMapped(file, text.substr(from - textAt), from);
    };
    const auto refuseAtFault = [&] {
        if (const size_t fault = encodingPass.Fault(); fault != std::string_view::npos)
            throw CsvImportUtf8Fault(fileName, file.Text(), fault);
    };
    if (onePass) {
        reckoned = CsvImportReckonedFromBytes(records.Stretch(), text.size(), delimiter);
        records.Watch([&](std::string_view bytes, size_t at, bool mapped) {
            if (convert.notUtf8)
                lookOn(encodingPass.LookedTo());
            else if (!vouching || encodingPass.Encoding() != TOutsideEncoding::Utf8)
                mapped ? encodingPass.LookMapped(file, bytes, at) : encodingPass.Look(bytes, at);
            stretchData = bytes.data();
            stretchAt = at;
            refuseAtFault();
            encoding = convert.encoding = encodingPass.Encoding();
        });
    }
    std::string_view record;
    if (!CsvFirstLineIsData)
        records.Next(record, nullptr, nullptr, CsvTildeLineBreaks);
    vouching = onePass && static_cast<unsigned char>(delimiter) < 0x80;
    // the progress counts the records to read, which needs a pass of its own (a file of very wide
    // records read whole is counted by the pass that measures its fields, below)
    const bool countedInMeasuring = measured && maxRows <= 0;
    int total = OnFileProgress && !countedInMeasuring
                    ? CsvImportCountRecords(file, text, delimiter, OemConvert, !CsvFirstLineIsData)
                    : 0;
    // the rows are made once; those left over go at the end. A file of very wide records that
    // is held a few records at a time has its fields measured in the pass that counts them, and
    // each column's room is taken before the first is written.
    std::vector<size_t> fieldBytes;
    size_t wanted = 0;
    if (measured) {
        const int records = CsvImportMeasureFields(&file, text, delimiter, convert, CsvFirstLineIsData ? 0 : 1,
                                                   maxRows, fieldBytes, KernelPath());
        if (OnFileProgress && countedInMeasuring)
            total = std::max(records - (CsvFirstLineIsData ? 0 : 1), 0);
        wanted = std::min(maxRows > 0 ? std::min(physicalLines, size_t(maxRows)) : physicalLines, size_t(records));
    } else if (onePass) {
        wanted = maxRows > 0 ? std::min(reckoned, size_t(maxRows)) : reckoned;
    } else {
        wanted = CsvImportRowsWanted(file, text, delimiter, OemConvert, physicalLines, maxRows, total,
                                     !CsvFirstLineIsData);
    }
    const int room = int(std::min<size_t>(wanted, size_t(std::numeric_limits<int>::max() / 2)));
    const int emptyFrom = RowCount(); // (the rows from here on hold no cells yet)
    // (a file read in one pass that fails leaves the grid as it was: no cells, its rows, columns
    // and highest row count; the keys of its rows are forgotten once it is read)
    struct OnePassUndo {
        TPlusStringGrid* grid;
        bool armed;
        int rows, cols, highest;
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
    } undo{this, onePass, RowCount(), ColCount(), HighestRowCount};
    if (r + room + FixedFooters() > RowCount())
        SetRowCount(r + room + FixedFooters());
    if (!fieldBytes.empty())
        ExpectColumnTexts(col0, fieldBytes);
    const int hidden = MapHiddenColumns ? HiddenColumnCount() : 0;
    int lastProgress = -1;
    int read = 0;

    String counting;
    const String& converted = convert.converted;
    // (a record wider than the grid widens it at once for all its fields, not field by field)
    auto widen = [&](int c, size_t next) {
        int fields = c + 1;
        ForEachCsvImportField(record.substr(next), delimiter, counting, [&](std::string_view, size_t) { ++fields; });
        SetColCount(fields - hidden);
    };
    auto store = [&](int c, std::string_view field, size_t next) {
        const bool converts = convert(field);
        if (c >= ColCount() + hidden)
            widen(c, next);
        if (OnLoadCell)
            LoadCellText(c, r, converts ? converted : String(field));
        else
            StoreCellText(c, r, converts ? std::string_view(converted) : field); // (the whole grid is repainted at the end)
    };

    // Where no handler is to see each cell (nor each line to be converted from the OEM set), the
    // records are held back and written a stretch of rows at a time, column by column: their
    // fields where they lie in the file, or (quoted with a doubled quote, converted) copied
    // beside them; a record joined from several lines is written among those copies as it is
    // joined, its fields held where they lie there. A record of another number of fields than
    // those held joins them in rows new to the grid, else has them written first; one wider than
    // the grid widens it. (With the plain paths a record with a quote, a mark or a byte beyond
    // ASCII goes to the cells one by one.)
    CsvHeldRecords held(emptyFrom, measured ? 2 * CsvHeldRecords::kFields : CsvHeldRecords::kFields);
    auto writeHeld = [&] {
        held.Write(
            [&](size_t f, int firstRow, const std::vector<std::string_view>& texts) {
                StoreColumnTexts(col0 + int(f), firstRow, texts);
            },
            [&](int firstRow, size_t fields, std::span<const std::string_view> texts) {
                StoreRecordTexts(col0, firstRow, fields, texts);
            });
    };
    String carried;
    if (holding)
        records.JoinInto(&held.copies);
    records.BeforeMove = writeHeld;
    // (whether the record in hand lies among the copies: it must outlive a writing of those held)
    bool recordCopied = false;
    // The records held written; the record in hand, where it lies among their copies, moved to
    // the copies that follow.
    auto writeHeldKeeping = [&] {
        if (!recordCopied) {
            writeHeld();
            return;
        }
        carried.assign(record);
        writeHeld();
        record = held.copies.Add(carried);
    };
    String scratch;
    TKernelRecordScan scan;
    bool scanned = false;
    const bool plain = PlainPaths(); // (asked once, not at every record)
    // (where the delimiters and specials of the record in hand lie: in its scan, or among the
    // records split ahead)
    CsvRecordSplit split{};
    // The fields of the record in hand, which lies in the file or among the copies, held for row
    // r (read by the CSV rules: a field that does not lie in the record as it stands, or that is
    // converted, is copied beside it). False where it cannot join the records held (another
    // number of fields, or wider than the grid): nothing of it is then held.
    auto holdRecord = [&]() {
        size_t f = 0;
        const CsvFieldConversion::RecordTests tests = convert.Tests();
        if (scan.whole && !plain) {
            // (split whole, each field lies in the record or was written last among the copies:
            // it is held as it is, unless converted; the fields written through a pointer into
            // room taken once)
            std::string_view* const first = held.texts.Room(split.count + 1);
            std::string_view* to = first;
            const bool tested = tests.high || tests.marks;
            if (split.told && int64_t(split.fields) >= 0) {
                // (the split tells which fields hold a mark or a byte beyond ASCII, none past the
                // 63rd: those converted without a test, the others held as they are; the bit of
                // each field in turn)
                uint64_t marked = tested ? split.fields : 0;
                const auto holdMarked = [&](std::string_view field, size_t) __attribute__((always_inline)) {
                    if (marked & 1)
                        convert.IntoMarked(field, held.copies, tests);
                    marked >>= 1;
                    *to++ = field;
                };
                ForEachSplitCsvField(record, split, scratch, holdMarked, &held.copies);
            } else {
                // (each field tested: a call of its own, the walk above kept in line; what it
                // changes is its own, in registers)
                to = [](std::string_view record, const CsvRecordSplit& split, String& scratch,
                        CsvFieldConversion& convert, CsvFieldCopies& copies, std::string_view* to,
                        const CsvFieldConversion::RecordTests tests, const bool tested) __attribute__((noinline)) {
                    const auto holdField = [&](std::string_view field, size_t) __attribute__((always_inline)) {
                        if (tested)
                            convert.Into(field, copies, tests);
                        *to++ = field;
                    };
                    ForEachSplitCsvField(record, split, scratch, holdField, &copies);
                    return to;
                }(record, split, scratch, convert, held.copies, to, tests, tested);
            }
            held.texts.Used(to);
            f = size_t(to - first);
        } else {
            const char* const begin = record.data();
            const char* const end = begin + record.size();
            // (the step taken for every field, kept in the loops that split the record)
            const auto holdField = [&](std::string_view field, size_t) __attribute__((always_inline)) {
                if (!convert.Into(field, held.copies, tests) &&
                    (field.data() < begin || field.data() + field.size() > end) && !held.copies.IsLast(field))
                    field = held.copies.Add(field);
                held.Put(field);
                ++f;
            };
            ForEachScannedCsvField(record, delimiter, scan, true, scratch, holdField,
                                   plain ? nullptr : &held.copies, &split);
        }
        const bool wider = col0 + f > size_t(ColCount() + hidden);
        if (!held.Finish(r, records->Start(), f, record.size(), wider))
            return false;
        if (wider)
            SetColCount(int(col0 + f) - hidden);
        return true;
    };
    while ((maxRows <= 0 || read < maxRows) &&
           records.Next(record, delimiter != '\0' ? &scan : nullptr, &scanned, CsvTildeLineBreaks)) {
        ++read;
        recordCopied = records->InCopies();
        file.DropBefore(held.rows > 0 ? held.from : records->Start());
        int c = col0;
        if (r >= RowCount() - FixedFooters()) {
            writeHeldKeeping();
            // (rows past those reckoned: an eighth more at a time)
            SetRowCount(r + std::max(1000, plain ? 0 : r / 8));
        }
        // the delimiters, quotes, marks of line breaks and bytes beyond ASCII found in one pass
        // over the whole record rather than field by field; a record without quotes splits at
        // every delimiter (one at the very end starting no further field)
        if (delimiter != '\0' && !scanned)
            ScanCsvRecord(record, delimiter, CsvTildeLineBreaks, scan);
        convert.recordMarks = delimiter == '\0' || scan.marks;
        convert.recordHigh = delimiter == '\0' || scan.high;
        split = records->Ahead() ? records->Split() : CsvRecordSplit::Of(scan);
        const size_t fields =
            split.count + ((split.count == 0 ? 0 : split.ends[split.count - 1] + 1) < record.size() ? 1 : 0);
        // (a record joined from several lines is a copy, not the file's text)
        const bool inFile = record.data() == records->Start();
        // (fields: at least as many as the record holds)
        const bool hold = holding && fields <= held.mostFields;
        if (hold && inFile && !scan.quote && !scan.marks && !(scan.high && encoding == TOutsideEncoding::Utf8) &&
            col0 + fields <= size_t(ColCount() + hidden)) {
            if (!held.Takes(fields))
                writeHeld();
            held.Add(r, records->Start(), record, split.ends, split.count, fields);
        } else if (hold && !plain) {
            // (a record joined from several lines lies among the copies; one joined the plain way
            // is copied there)
            if (!inFile && !recordCopied) {
                record = held.copies.Add(record);
                recordCopied = true;
            }
            if (held.rows > 0 && !held.Takes(held.fields))
                writeHeldKeeping();
            if (!holdRecord()) {
                writeHeldKeeping();
                holdRecord(); // (the first held takes any number of fields)
            }
        } else {
            writeHeldKeeping();
            ForEachScannedCsvField(record, delimiter, scan, delimiter != '\0' && !scan.quote, scratch,
                                   [&](std::string_view field, size_t next) { store(c++, field, next); }, nullptr,
                                   &split);
        }
        ++r;
        if (OnFileProgress && total >= 1) {
            const int p = int(std::nearbyint(double(read) / total * 100.0));
            if (p != lastProgress) {
                lastProgress = p;
                writeHeld(); // (the handler sees every cell read so far)
                OnFileProgress(this, short(p));
            }
        }
    }
    writeHeld();
    if (onePass) {
        // (the rest of a file read up to a most rows decides its encoding as well: a file that
        // holds both kinds is refused wherever they are; where a field read as UTF-8 was none,
        // the bytes from the last looked at are looked at)
        size_t from = encodingPass.LookedTo();
        if (!convert.notUtf8 && stretchData)
            from = std::max(from, stretchAt + size_t(records->End() - stretchData));
        lookOn(from);
        refuseAtFault();
    }
    undo.armed = false;
    if (!append && onePass)
        ForgetRowKeys();

    SetRowCount(r + FixedFooters());
    HighestRowCount = RowCount();
    if (footer)
        saved.RestoreInLastRow();
    Delimiter = kept;
    CellsChanged(TRect(0, 0, ColCount(), RowCount()));
    Invalidate();
}

// ---------------------------------------------------------------- workbook import

namespace {

// Letters of any length ("A" = 1, "AB" = 28); -1 when there are none.
int ColumnNumber(const String& letters)
{
    if (letters.empty())
        return -1;
    int n = 0;
    for (char ch : letters) {
        n = n * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 64);
        if (n > 1 << 20)
            return -1;
    }
    return n;
}

int RowNumber(const String& digits)
{
    int v = 0;
    return !digits.empty() && digits.size() < 8 && TryStrToInt(digits, v) && v > 0 ? v : -1;
}

String ColumnName(int n)
{
    String s;
    while (n > 0) {
        s.insert(s.begin(), char('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return s;
}

// "$B$2" -> column 2, row 2 (each -1 when missing).
void SplitAbsolute(String half, int& col, int& row)
{
    if (!half.empty() && half[0] == '$')
        half.erase(0, 1);
    const size_t dollar = half.find('$');
    if (dollar == String::npos) {
        col = -1;
        row = RowNumber(half);
        return;
    }
    col = ColumnNumber(half.substr(0, dollar));
    row = RowNumber(half.substr(dollar + 1));
}

} // namespace

void TPlusStringGrid::ImportExcelWorkbook(const String& fileName, const String& sheetName)
{
    const TCursor savedCursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    std::unique_ptr<TSpreadsheetApplication> app = CreateSpreadsheetApplication("excel.application");
    if (!app) {
        Screen->SetCursor(savedCursor);
        throw EPlusGridError("Excel OLE server not found");
    }
    auto finalPart = [&] {
        app->Quit();
        Screen->SetCursor(savedCursor);
        CellsChanged(TRect(0, 0, ColCount(), RowCount()));
    };
    try {
        // a workbook is either a binary one (a compound file) or a zip archive of XML parts;
        // anything else (a text file named .xls, say) is told so
        if (std::ifstream in{FileNameToOs(fileName), std::ios::binary}) {
            char head[8] = {};
            in.read(head, sizeof head);
            const std::string bytes(head, size_t(in.gcount()));
            const bool zip = bytes.size() >= 4 && bytes.compare(0, 2, "PK") == 0 &&
                             ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
            if (!zip && !IsCompoundFile(bytes))
                throw EOleException("Workbook cannot be read: " + fileName +
                                    " is not a workbook (neither a binary .xls nor an .xlsx file)");
        }
        TSpreadsheetWorkbook* book = app->OpenWorkbook(fileName);
        TSpreadsheetSheet* sheet = nullptr;
        if (!sheetName.empty()) {
            for (int i = 1; i <= book->SheetCount(); ++i)
                if (book->Sheets(i)->Name() == sheetName)
                    sheet = book->Sheets(i);
            if (!sheet)
                throw EPlusGridError("Excel worksheet " + sheetName + " not found");
        } else {
            sheet = book->ActiveSheet();
        }
        const String address = sheet->UsedRange().Address();
        int fc = -1, fr = -1, lc = -1, lr = -1;
        const size_t colon = address.find(':');
        if (colon == String::npos) {
            if (address.find('$') == String::npos)
                fc = fr = lc = lr = 1;
            else {
                SplitAbsolute(address, fc, fr);
                lc = fc;
                lr = fr;
            }
        } else {
            String left = address.substr(0, colon), right = address.substr(colon + 1);
            if (!left.empty() && left[0] == '$')
                left.erase(0, 1);
            if (!right.empty() && right[0] == '$')
                right.erase(0, 1);
            if (left.find('$') == String::npos) { // whole rows, such as $1:$5
                fr = RowNumber(left);
                lr = RowNumber(right);
                fc = 1;
                lc = 256;
            } else {
                SplitAbsolute(left, fc, fr);
                SplitAbsolute(right, lc, lr);
            }
        }
        if (fc < 1 || fr < 1 || lc < fc || lr < fr)
            throw EPlusGridError("Incorrect XLS file");
        // every value is read before the grid changes, so a workbook that cannot be read
        // leaves the grid as it was
        std::vector<std::vector<String>> values;
        if (colon == String::npos) {
            values.assign(1, std::vector<String>(1, sheet->Rows().Cells(fr, fc).AsString()));
        } else {
            const String readAddress =
                ColumnName(fc) + std::to_string(fr) + ":" + ColumnName(lc) + std::to_string(lr);
            for (const auto& row : sheet->Range(readAddress).Value()) {
                values.emplace_back();
                for (const TSpreadsheetValue& v : row)
                    values.back().push_back(v.Kind == TSpreadsheetValue::vkError ? String() : v.AsString());
            }
        }
        ForgetRowKeys(); // the workbook's rows are other records than those read over
        SetColCount(lc - fc + 1);
        SetRowCount(lr - fr + 1);
        int col0 = 0, row0 = 0;
        if (!SaveFixedCells) {
            col0 = TBaseGrid::FixedCols();
            row0 = TBaseGrid::FixedRows();
            SetColCount(ColCount() + col0);
            SetRowCount(RowCount() + row0);
            if (col0 < ColCount())
                SetFixedCols(col0);
            if (row0 < RowCount())
                SetFixedRows(row0);
        }
        for (size_t r = 0; r < values.size(); ++r)
            for (size_t c = 0; c < values[r].size(); ++c)
                if (!values[r][c].empty())
                    LoadCellText(int(c) + col0, int(r) + row0, values[r][c]);
        book->Close(false);
    } catch (...) {
        finalPart();
        throw;
    }
    finalPart();
}
