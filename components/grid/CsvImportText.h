#pragma once
// The parts of the CSV reader that the reading (PlusGridCsv.cpp) and the measuring pass over a file
// of very wide records (CsvMeasure.cpp) share: the file's bytes and their encoding, its lines and
// records, the fields of a record and their conversion, and the measuring of records one by one.
#include "components/grid/PlusGrid.h"
#include "platform/rtl/System.h"

#include "components/grid/CellText.h"
#include "components/grid/TextRoutines.h"
#include "components/grid/Utf8CellKernels.h"

#include "platform/framework/GridKernels.h"
#include "platform/rtl/LargeBlocks.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinOem.h"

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

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace csv_import {

// Text of the OEM character set made the code page's, every byte of it: a zero byte is a character
// of a field as any other (OemToAnsiText stops at the first, as the system call it follows does).
inline void CsvOemToAnsi(String& text)
{
    OemToCharBuffA(text.data(), text.data(), static_cast<DWORD>(text.size()));
}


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
    DelimiterCounts() = default;
    // The occurrences of candidate k in a record split with it, outside its quoted fields (a
    // quote opens one where it starts the record or follows the candidate; a doubled quote inside
    // stands for one, a single one closes it).
    void CountOutsideQuotes(std::string_view record, size_t k)
    {
        const char d = kDelimiterCandidates[k];
        const size_t n = record.size();
        bool inside = false;
        for (size_t i = 0; i < n;) {
            const char ch = record[i];
            if (inside) {
                const bool doubled = ch == '"' && i + 1 < n && record[i + 1] == '"';
                inside = ch != '"' || doubled;
                i += doubled ? 2 : 1;
                continue;
            }
            if (ch == '"' && (i == 0 || record[i - 1] == d)) {
                inside = true;
                ++i;
                continue;
            }
            size_t run = 1;
            while (i + run < n && record[i + run] == ch)
                ++run;
            i += run;
            if (ch == d) {
                plain[k] += run;
                if (i == n || run % 2 == 1)
                    ++undoubled[k];
            }
        }
    }
};

// The delimiter the counts of the first two records agree on: equal counts of undoubled
// occurrences, then equal plain counts, then the larger plain count in either record; the first
// candidate wins ties. '\0' when no candidate occurs at all.
inline char PickDelimiter(const DelimiterCounts& first, const DelimiterCounts& second)
{
    char found = '\0';
    size_t best = 0;
    // the candidate counted most often, and as often in both records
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

// The delimiter found in the first two lines, where they are the first two records (no quote).
inline char DetectDelimiter(std::string_view firstLine, std::string_view secondLine)
{
    return PickDelimiter(DelimiterCounts(firstLine), DelimiterCounts(secondLine));
}

// The whole file; EFOpenError when it cannot be opened or read.
inline String ReadWholeFile(const String& fileName)
{
    std::error_code ec;
    if (std::filesystem::is_directory(FileNameToOs(fileName), ec))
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

// The byte order of a UTF-32 byte order mark that starts the bytes: 1 little-endian, 2 big-endian,
// 0 none. (FF FE 00 00 is taken for UTF-32, not for UTF-16 whose first character is a zero.)
inline int CsvUtf32Mark(std::string_view bytes)
{
    if (bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4))
        return 1;
    return bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4) ? 2 : 0;
}

// UTF-32 text that starts with its byte order mark converted to UTF-8 (which then starts with its
// own mark); EReadError, naming the file and the offset, at a unit that is no character (a
// surrogate, past U+10FFFF, or the bytes cut short of a whole unit).
inline void CsvUtf32TextToUtf8(std::string& bytes, const String& fileName)
{
    const bool big = CsvUtf32Mark(bytes) == 2;
    std::string utf8 = "\xEF\xBB\xBF";
    utf8.reserve(bytes.size() / 4 + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 4; i < bytes.size(); i += 4) {
        const char32_t c = i + 4 > bytes.size() ? char32_t(0xFFFFFFFF)
                           : big ? char32_t(p[i]) << 24 | char32_t(p[i + 1]) << 16 | char32_t(p[i + 2]) << 8 | p[i + 3]
                                 : char32_t(p[i + 3]) << 24 | char32_t(p[i + 2]) << 16 | char32_t(p[i + 1]) << 8 | p[i];
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw EReadError("\"" + fileName + "\" is UTF-32 text with a fault: the unit at offset " +
                             IntToStr(int64_t(i)) + " is no character; it was not read");
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
        } else {
            utf8 += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
                     char(0x80 | (c & 0x3F))};
        }
    }
    bytes.swap(utf8);
}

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
        if (std::filesystem::is_directory(FileNameToOs(fileName), ec))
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
                    // (a UTF-16 or UTF-32 file is converted as a whole)
                    const unsigned char a = static_cast<unsigned char>(map_[0]), b = static_cast<unsigned char>(map_[1]);
                    if (!oem && ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF) ||
                                 CsvUtf32Mark(std::string_view(map_, 4)) != 0)) {
                        data_.assign(map_, mapSize_);
                        Unmap();
                    }
                }
            }
        }
        if (!map_ && data_.empty())
            data_ = ReadWholeFile(fileName);
        if (!map_ && !oem) {
            if (CsvUtf32Mark(data_) != 0)
                CsvUtf32TextToUtf8(data_, fileName);
            else
                Utf16TextToUtf8(data_);
        }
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
inline size_t Utf8Sequence(const unsigned char* p, size_t left)
{
    char32_t c = 0;
    return Utf8CellSequence(p, left, c);
}

inline CsvUtf8Check CheckUtf8(std::string_view bytes)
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
inline bool Utf8FieldToCellText(std::string_view bytes, WideString& wide, String& to)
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
// first 4 KB; text of one byte a character holds none); npos where it does not, and where its
// first line feed byte is not one of UTF-16 (0A 00 at an even offset, 00 0A at an odd one): a
// file of one byte a character whose fields hold many zero bytes is read as it is.
inline size_t Utf16WithoutMark(std::string_view bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 4096);
    if (const size_t lf = bytes.substr(0, n).find('\n'); lf != std::string_view::npos) {
        const bool littleEndian = lf % 2 == 0 && lf + 1 < bytes.size() && bytes[lf + 1] == '\0';
        const bool bigEndian = lf % 2 == 1 && bytes[lf - 1] == '\0';
        if (!littleEndian && !bigEndian)
            return std::string_view::npos;
    }
    size_t zeros[2] = {0, 0}, first = std::string_view::npos;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\0') {
            ++zeros[i & 1];
            first = std::min(first, i);
        }
    const size_t half = (n + 1) / 2;
    return n >= 2 && (zeros[0] * 4 >= half || zeros[1] * 4 >= half) ? first : std::string_view::npos;
}

// The offset of the first zero byte where the start of the text looks like UTF-32 written without
// its byte order mark (of each four bytes, the two high ones of a character zero in three quarters
// or more of its first 4 KB, either byte order); npos where it does not.
inline size_t Utf32WithoutMark(std::string_view bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 4096) & ~size_t(3);
    size_t zeros[4] = {0, 0, 0, 0}, first = std::string_view::npos;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\0') {
            ++zeros[i & 3];
            first = std::min(first, i);
        }
    const size_t units = n / 4;
    const auto most = [&](size_t k) { return zeros[k] * 4 >= units * 3; };
    return units >= 1 && ((most(2) && most(3)) || (most(0) && most(1))) ? first : std::string_view::npos;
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
inline CsvSurvey CsvImportSurvey(CsvImportFile& file, std::string_view data)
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
inline bool CsvImportNextLine(std::string_view data, size_t& pos, std::string_view& line)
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
inline bool EndsInsideQuotes(std::string_view line, char delimiter, bool inside)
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
        CsvOemToAnsi(buffer);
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
inline void ReadQuoted(std::string_view text, size_t& pos, bool& closed, String& field)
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
inline void ScanCsvRecord(std::string_view record, char delimiter, bool tilde, TKernelRecordScan& scan)
{
    KernelScanRecord(KernelPath(), record, delimiter, tilde ? '~' : '\x0B', tilde ? '^' : '\x0B', scan);
}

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
inline std::string_view CsvFieldWithSpecials(std::string_view record, size_t at, size_t end, const size_t* specials,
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
inline int CsvImportMeasureRecords(CsvImportFile* file, std::string_view text, char delimiter, CsvFieldConversion& convert,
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

// The measuring pass over the text of a file of very wide records (CsvMeasure.cpp): the records
// counted past the `skip` first, up to `most` (0: all), and the bytes of each column's texts
// added to `bytes`, one scan on the kernels' way `path` (a mapped file read through a window of
// `window` bytes at a time; with 0 the text is read in place).
int CsvImportMeasureFields(CsvImportFile* file, std::string_view text, char delimiter, CsvFieldConversion& convert,
                           int skip, int most, std::vector<size_t>& bytes, TKernelPath path,
                           size_t window = kCsvReadingStretch);

} // namespace csv_import
