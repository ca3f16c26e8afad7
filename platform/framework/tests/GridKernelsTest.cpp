// Every way of the grids' kernels (plain, 16-byte, 32-byte: as many as this machine has) over one
// sweep of data shapes: each way gives what the standard library's search or a loop over the bytes
// gives, and what the plain way gives.
#include "platform/framework/GridKernels.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<TKernelPath> PathsOfThisMachine()
{
    std::vector<TKernelPath> paths{TKernelPath::plain};
    if (WidestKernelPath() >= TKernelPath::sse2)
        paths.push_back(TKernelPath::sse2);
    if (WidestKernelPath() >= TKernelPath::avx2)
        paths.push_back(TKernelPath::avx2);
    return paths;
}

// Texts over a few letters (so that needles are found often), some beyond ASCII, of lengths
// around the steps of 16 and 32 bytes.
std::string RandomText(std::mt19937& rng, size_t size)
{
    static const std::vector<std::string> pieces{"a", "b", "ab", "ba", ",", "\"", "~", "Z", "\xC3\xBC", "\xE6\x9D\xB1",
                                                 "\x0B", "aab"};
    std::string text;
    while (text.size() < size)
        text += pieces[rng() % pieces.size()];
    text.resize(size);
    return text;
}

} // namespace

TEST(GridKernels, TheProgramsWayIsOneTheMachineHas)
{
    EXPECT_LE(KernelPath(), WidestKernelPath());
    std::printf("kernel way: %s (widest %s)\n", KernelPathName(KernelPath()), KernelPathName(WidestKernelPath()));
}

TEST(GridKernels, FindAllGivesEveryPlaceTheLibrarysSearchGives)
{
    std::mt19937 rng(91);
    const std::vector<std::string> needles{"a", "ab", "aab", "ba,b", "\xC3\xBC", "\xE6\x9D\xB1Z",
                                           "abababababababab", "aabaabaabaabaabaa", std::string(40, 'a')};
    for (size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 47, 64, 95, 511, 4096, 20000}) {
        const std::string text = RandomText(rng, size);
        for (const std::string& needle : needles) {
            // the reference: every place, each find going on one past itself
            std::vector<size_t> expected;
            for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
                expected.push_back(at);
            for (size_t from : {size_t(0), std::min<size_t>(size, 5)}) {
                std::vector<size_t> fromHere;
                for (size_t at : expected)
                    if (at >= from)
                        fromHere.push_back(at);
                for (TKernelPath path : PathsOfThisMachine()) {
                    std::vector<size_t> got;
                    KernelFindAll(path, text.data(), text.data() + from, text.data() + text.size(), needle,
                                  [&](size_t at) {
                                      got.push_back(at);
                                      return at + 1;
                                  });
                    EXPECT_EQ(got, fromHere) << KernelPathName(path) << " size " << size << " needle " << needle
                                             << " from " << from;
                }
            }
        }
    }
}

TEST(GridKernels, FindAllsLookOutCoversEveryPlaceOfTheWatchedBytes)
{
    std::mt19937 rng(86);
    const char watch[3] = {'Z', ',', '~'};
    for (size_t size : {3, 40, 333, 5000}) {
        const std::string text = RandomText(rng, size);
        for (TKernelPath path : PathsOfThisMachine()) {
            std::vector<std::pair<size_t, size_t>> stretches;
            // (a find that jumps far ahead: the bytes it passes over are handed to seen whole)
            KernelFindAll(
                path, text.data(), text.data(), text.data() + text.size(), std::string_view("ab"),
                [&](size_t at) {
                    return std::min(text.size(), at + 37);
                },
                watch, [&](size_t from, size_t to) { stretches.emplace_back(from, to); });
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] != 'Z' && text[i] != ',' && text[i] != '~')
                    continue;
                const bool covered = std::any_of(stretches.begin(), stretches.end(),
                                                 [i](const auto& s) { return s.first <= i && i < s.second; });
                EXPECT_TRUE(covered) << KernelPathName(path) << " size " << size << " place " << i;
            }
        }
    }
}

TEST(GridKernels, SlotInGroupIsTheLastStartAtOrBeforeTheOffset)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        uint16_t within[32];
        within[0] = 0;
        // rising starts, with texts of length 0 (equal starts), and starts past 32 KB (the sign bit)
        const unsigned stepTop = round % 3 == 0 ? 4000 : 5;
        for (int i = 1; i < 32; ++i)
            within[i] = uint16_t(std::min<unsigned>(within[i - 1] + rng() % stepTop, UINT16_MAX));
        for (unsigned offset : {0u, 1u, unsigned(within[5]), unsigned(within[31]), unsigned(within[31]) + 1,
                                unsigned(rng() % (unsigned(within[31]) + 2)), 65535u}) {
            const uint16_t at = uint16_t(std::min(offset, 65535u));
            uint32_t expected = 0;
            for (uint32_t i = 0; i < 32; ++i)
                if (within[i] <= at)
                    expected = i;
            for (TKernelPath path : PathsOfThisMachine())
                EXPECT_EQ(KernelSlotInGroup(path, within, at), expected) << KernelPathName(path) << " offset " << at;
        }
    }
}

TEST(GridKernels, BitsOfRowsAndRowsKeptPastMarks)
{
    std::mt19937 rng(13);
    for (size_t count : {0, 1, 7, 8, 9, 63, 64, 65, 1000}) {
        const size_t slotCount = count * 3 + 70;
        std::vector<uint64_t> bits((slotCount + 63) / 64);
        for (uint64_t& word : bits)
            word = (uint64_t(rng()) << 32) | rng();
        std::vector<uint32_t> rows(count);
        for (uint32_t& row : rows)
            row = uint32_t(rng() % slotCount);
        std::vector<char> marks(count);
        for (char& mark : marks)
            mark = char(rng() % 3 == 0 ? (rng() % 2 ? 1 : -128) : 0);
        for (int shift : {0, 3, 7}) {
            for (TKernelPath path : PathsOfThisMachine()) {
                std::vector<char> out(count, 'x');
                KernelBitsOfRows(path, rows.data(), bits.data(), out.data(), count, shift);
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(out[i], char(((bits[rows[i] / 64] >> (rows[i] % 64)) & 1) << shift))
                        << KernelPathName(path) << " row " << i;
            }
        }
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < count; ++i)
            if (!marks[i])
                expected.push_back(rows[i]);
        for (TKernelPath path : PathsOfThisMachine()) {
            std::vector<uint32_t> keep(count + 8);
            keep.resize(KernelKeepUnmarked(path, rows.data(), marks.data(), count, keep.data()));
            EXPECT_EQ(keep, expected) << KernelPathName(path) << " count " << count;
            // in place, as the store closes its rows up
            std::vector<uint32_t> inPlace = rows;
            inPlace.resize(KernelKeepUnmarked(path, inPlace.data(), marks.data(), count, inPlace.data()));
            EXPECT_EQ(inPlace, expected) << KernelPathName(path) << " in place, count " << count;
        }
    }
}

TEST(GridKernels, ShortPlacesAreWhereTheNeedlesEndsStand)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 400; ++round) {
        const size_t size = rng() % 17;
        const std::string text = RandomText(rng, size);
        unsigned char buf[32] = {};
        std::copy(text.begin(), text.end(), buf);
        const size_t m = 1 + rng() % 16;
        if (m > size)
            continue; // (the filter never asks: a needle longer than the text is not in it)
        const bool fold = round % 2;
        const unsigned char first = "ABZ,a"[rng() % 5], last = "ABZb\""[rng() % 5];
        auto upper = [fold](unsigned char c) { return fold && c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c; };
        bool high = false;
        for (unsigned char c : text)
            high |= c >= 0x80;
        unsigned expected = 0;
        for (size_t i = 0; i + m <= size; ++i)
            expected |= unsigned(upper(buf[i]) == first && upper(buf[i + m - 1]) == last) << i;
        if (fold && high)
            expected = 0;
        for (TKernelPath path : PathsOfThisMachine()) {
            bool ascii = false;
            EXPECT_EQ(KernelShortPlaces(path, buf, size, m, first, last, fold, ascii), expected)
                << KernelPathName(path) << " text " << text << " m " << m;
            EXPECT_EQ(ascii, !(fold && high)) << KernelPathName(path) << " text " << text;
        }
    }
}

// The run of characters of one and two UTF-8 bytes at the start of a text: every way stops where a
// byte by byte reading finds the first byte beyond ASCII that is not such a character whole.
TEST(GridKernels, AShortUtf8RunStopsAtTheFirstOtherByte)
{
    static const std::vector<std::string> pieces{"a", "bc", "\xC3\xBC", "\xC5\x81", "\xDF\xBF", "\xC2\x80",
                                                 "\xE6\x9D\xB1", "\xF0\x9F\x98\x80", "\xC3", "\xBC", "\xC1\xBF",
                                                 "\xFF", "\xC3\xC3", "\xE0"};
    std::mt19937 rng(11);
    for (size_t size : {0, 1, 2, 15, 16, 17, 31, 32, 33, 64, 100}) {
        for (int round = 0; round < 60; ++round) {
            std::string text;
            // (mostly short characters, so that the stop falls anywhere in a block)
            while (text.size() < size)
                text += pieces[rng() % (round % 3 ? 4 : pieces.size())];
            text.resize(size);
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            size_t expected = 0;
            bool expectedTwo = false;
            while (expected < size) {
                const unsigned char b = bytes[expected];
                if (b < 0x80) {
                    ++expected;
                    continue;
                }
                if (b < 0xC2 || b > 0xDF || expected + 1 == size || (bytes[expected + 1] & 0xC0) != 0x80)
                    break;
                expectedTwo = true;
                expected += 2;
            }
            for (TKernelPath path : PathsOfThisMachine()) {
                bool two = false;
                EXPECT_EQ(KernelUtf8ShortRun(path, bytes, size, two), expected) << KernelPathName(path) << " " << text;
                EXPECT_EQ(two, expectedTwo) << KernelPathName(path) << " " << text;
            }
        }
    }
}

TEST(GridKernels, ACountOfAByteIsTheLibrarysCount)
{
    std::mt19937 rng(23);
    // (past 255 steps of each way, where its counts a lane are added up)
    for (size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 100, 4080, 8161, 70000}) {
        const std::string text = RandomText(rng, size);
        for (const char byte : {'a', ',', '\x0B', '\xBC', 'q'})
            for (TKernelPath path : PathsOfThisMachine())
                EXPECT_EQ(KernelCountByte(path, text.data(), size, byte), size_t(std::count(text.begin(), text.end(), byte)))
                    << KernelPathName(path) << " size " << size;
    }
}

TEST(GridKernels, ARecordsPassFindsEachDelimiterAndKind)
{
    std::mt19937 rng(5);
    for (size_t size : {0, 1, 15, 16, 17, 33, 100, 1000}) {
        for (int round = 0; round < 6; ++round) {
            const std::string record = RandomText(rng, size);
            const char delimiter = round % 2 ? ',' : 'b';
            const char mark1 = round % 3 ? '~' : '\x0B', mark2 = round % 3 ? '^' : '\x0B';
            TKernelRecordScan expected;
            for (size_t i = 0; i < record.size(); ++i) {
                if (record[i] == delimiter)
                    expected.ends.push_back(i);
                expected.quote |= record[i] == '"';
                expected.marks |= record[i] == mark1 || record[i] == mark2;
                expected.high |= static_cast<unsigned char>(record[i]) >= 0x80;
            }
            for (TKernelPath path : PathsOfThisMachine()) {
                TKernelRecordScan scan;
                scan.ends = {99}; // (what a record before left)
                KernelScanRecord(path, record, delimiter, mark1, mark2, scan);
                EXPECT_EQ(scan.ends, expected.ends) << KernelPathName(path) << " size " << size;
                EXPECT_EQ(scan.quote, expected.quote) << KernelPathName(path);
                EXPECT_EQ(scan.marks, expected.marks) << KernelPathName(path);
                EXPECT_EQ(scan.high, expected.high) << KernelPathName(path);
                // the same record as a line, ended by each break (or by the text) and followed by
                // more text holding every kind: the line's length and the same finds
                for (const char* after : {"", "\n", "\r", "\r\n", "\n\",b\"~\xC3\xBC,\n", "\r,,\"^\x0B"}) {
                    const std::string text = record + after + RandomText(rng, *after ? size % 40 : 0);
                    TKernelRecordScan line;
                    line.ends = {7};
                    EXPECT_EQ(KernelScanLine(path, text, delimiter, mark1, mark2, line), record.size())
                        << KernelPathName(path) << " size " << size;
                    EXPECT_EQ(line.ends, expected.ends) << KernelPathName(path) << " size " << size;
                    EXPECT_EQ(line.quote, expected.quote) << KernelPathName(path);
                    EXPECT_EQ(line.marks, expected.marks) << KernelPathName(path);
                    EXPECT_EQ(line.high, expected.high) << KernelPathName(path);
                }
            }
        }
    }
}

// A whole record's pass: on records written for each rule, every way gives the record's length
// (npos where it cannot be split), its delimiters outside quotes and the places its quoted text
// does not keep; on random records of quotes, delimiters, breaks, marks and letters around the
// 64-byte steps, the wide ways give what the plain way gives.
TEST(GridKernels, AWholeRecordsPassEndsItOutsideQuotes)
{
    constexpr size_t npos = std::string_view::npos;
    const struct {
        const char* text;
        size_t length;
        std::vector<size_t> ends, specials;
    } cases[] = {
        {"a,b\nc", 3, {1}, {}},
        {"a,\"b,c\"\nx", 7, {1}, {}},
        {"\"a\"\"b\",c\r\n", 8, {6}, {2}},
        {"\"a\r\nb\",c\n\"", 8, {6}, {2, 3}},
        {"\"\",\"\"\"\",", 8, {2, 7}, {4}},
        {"x,\"a\nb\nc\"", 9, {1}, {4, 6}},
        {"a\"b,c", npos, {}, {}},       // a quote within a field
        {"\"a\"b,c", npos, {}, {}},     // text after a closing quote
        {"\"a,b\nc,d", npos, {}, {}},   // a quote that never closes
        {"a,b", 3, {1}, {}},            // the text's end
        {"", 0, {}, {}},
    };
    for (const auto& c : cases)
        for (TKernelPath path : PathsOfThisMachine()) {
            TKernelRecordScan scan;
            scan.ends = {5};
            const size_t length = KernelSplitRecord(path, c.text, ',', '~', '^', 1 << 20, scan);
            EXPECT_EQ(length, c.length) << KernelPathName(path) << " " << c.text;
            if (length == npos)
                continue;
            EXPECT_TRUE(scan.whole);
            EXPECT_EQ(scan.ends, c.ends) << KernelPathName(path) << " " << c.text;
            EXPECT_EQ(scan.specials, c.specials) << KernelPathName(path) << " " << c.text;
        }
    static const std::vector<std::string> pieces{"a", "bcd", ",", "\"", "\"\"", "\",", ",\"", "\n", "\r\n", "\r",
                                                 "~", "^", "\x0B", "\xC3\xBC", "\xE6\x9D\xB1"};
    std::mt19937 rng(17);
    size_t split = 0;
    for (size_t size : {1, 30, 63, 64, 65, 127, 128, 129, 300, 2000}) {
        for (int round = 0; round < 400; ++round) {
            // (quoted fields alone for most rounds, so that records run on over many blocks)
            std::string text;
            const bool fields = round % 4 != 0;
            while (text.size() < size) {
                if (fields) {
                    const bool quoted = rng() % 2;
                    text += quoted ? "\"" : "";
                    for (int k = int(rng() % 6); k > 0; --k) {
                        const std::string& piece = pieces[rng() % pieces.size()];
                        // (a quote within a field, a break outside quotes: rare)
                        const bool stray = piece.find('"') != std::string::npos && (piece != "\"\"" || !quoted);
                        const bool ends = !quoted && piece.find_first_of("\r\n") != std::string::npos;
                        text += (stray || ends) && rng() % 64 ? "x" : piece;
                    }
                    text += quoted && rng() % 64 ? "\"" : "";
                    text += rng() % 32 ? "," : rng() % 2 ? "\n" : "\r\n";
                } else {
                    text += pieces[rng() % pieces.size()];
                }
            }
            const char mark = round % 3 ? '~' : '\x0B';
            const size_t most = round % 5 == 1 ? size / 2 : 1 << 20;
            TKernelRecordScan expected;
            const size_t length = KernelSplitRecord(TKernelPath::plain, text, ',', mark, '^', most, expected);
            split += length != npos;
            for (TKernelPath path : PathsOfThisMachine()) {
                TKernelRecordScan scan;
                scan.specials = {3};
                ASSERT_EQ(KernelSplitRecord(path, text, ',', mark, '^', most, scan), length)
                    << KernelPathName(path) << " " << text;
                if (length == npos)
                    continue;
                EXPECT_EQ(scan.ends, expected.ends) << KernelPathName(path) << " " << text;
                EXPECT_EQ(scan.specials, expected.specials) << KernelPathName(path) << " " << text;
                EXPECT_EQ(scan.quote, expected.quote) << KernelPathName(path);
                EXPECT_EQ(scan.marks, expected.marks) << KernelPathName(path);
                EXPECT_EQ(scan.high, expected.high) << KernelPathName(path);
            }
        }
    }
    EXPECT_GT(split, size_t(1000)); // (most records could be split: the rounds looked at something)
}

namespace {
// The records of `text` split one at a time by KernelSplitRecord's plain way, each next one from
// past the line break that ends the one before, up to the first it does not split.
struct OneRecord {
    size_t start, length;
    std::vector<size_t> ends, specials;
    bool quote, marks, high;
    uint64_t fields; // (the fields that hold a mark or a byte beyond ASCII, as the pass marks them)
    bool operator==(const OneRecord&) const = default;
    friend void PrintTo(const OneRecord& r, std::ostream* out)
    {
        *out << "{" << r.start << "+" << r.length << " ends";
        for (const size_t e : r.ends)
            *out << " " << e;
        *out << " specials";
        for (const size_t s : r.specials)
            *out << " " << s;
        *out << (r.quote ? " quote" : "") << (r.marks ? " marks" : "") << (r.high ? " high" : "") << " fields "
             << std::hex << r.fields << std::dec << "}";
    }
};
std::vector<OneRecord> RecordsOneByOne(TKernelPath path, std::string_view text, char mark, size_t most)
{
    std::vector<OneRecord> records;
    for (size_t start = 0; start < text.size();) {
        TKernelRecordScan scan;
        const size_t length = KernelSplitRecord(path, text.substr(start), ',', mark, '^', most, scan);
        if (length == std::string_view::npos)
            break;
        // (each field's text cut at the delimiters, looked at alone)
        uint64_t fields = 0;
        for (size_t k = 0; k <= scan.ends.size(); ++k) {
            const size_t from = k == 0 ? 0 : scan.ends[k - 1] + 1;
            const size_t to = k < scan.ends.size() ? scan.ends[k] : length;
            const std::string_view field = text.substr(start + from, to - from);
            const bool marked = std::any_of(field.begin(), field.end(), [mark](char c) {
                return static_cast<unsigned char>(c) >= 0x80 || c == mark || c == '^';
            });
            if (marked)
                fields |= uint64_t(1) << std::min<size_t>(k, 63);
        }
        records.push_back({start, length, scan.ends, scan.specials, scan.quote, scan.marks, scan.high, fields});
        const size_t end = start + length;
        start = end + 1 + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n');
    }
    return records;
}

// The same records from KernelSplitRecords' passes, each from where the one before stopped, till
// one finds none.
std::vector<OneRecord> RecordsInPasses(TKernelPath path, std::string_view text, char mark, size_t most, size_t enough)
{
    std::vector<OneRecord> records;
    // (one set of arrays for every pass, as the file reader keeps one: its room, grown once, is
    // reused, and what a pass before left in it must not show)
    static TKernelSplitRecords split;
    for (size_t at = 0;;) {
        const size_t count = KernelSplitRecords(path, text.substr(at), ',', mark, '^', most, enough, split);
        if (count == 0)
            return records;
        size_t ends = 0, specials = 0;
        for (size_t k = 0; k < count; ++k) {
            const TKernelSplitRecords::Record& r = split.records[k];
            const auto run = [](const std::vector<size_t>& v, size_t from, size_t to) {
                return std::vector<size_t>(v.begin() + ptrdiff_t(from), v.begin() + ptrdiff_t(to));
            };
            records.push_back({at + r.start, r.length, run(split.ends, ends, r.endsTo),
                               run(split.specials, specials, r.specialsTo), r.quote, r.marks, r.high, r.fields});
            ends = r.endsTo;
            specials = r.specialsTo;
        }
        const OneRecord& last = records.back();
        const size_t end = last.start + last.length;
        at = end + 1 + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n');
        if (at >= text.size())
            return records;
    }
}
} // namespace

// A pass over many records gives, record by record, what KernelSplitRecord gives for each in turn
// and stops where it stops: on texts written for each rule, shifted over the 64-byte steps (so that
// each hard place falls on every byte of a step, and on a step's end), and on random texts; in
// passes that stop early as well as late.
TEST(GridKernels, APassOverManyRecordsSplitsEachAsTheOneRecordsPass)
{
    // (a record of 70 fields, one beyond ASCII past the 64th alone)
    std::string many;
    for (int k = 0; k < 70; ++k)
        many += k == 67 ? "\xC3\xBC," : "a,";
    const std::string cases[] = {
        "a,b\nc,d\r\ne\rf,g\n\nh",                      // each break, an empty line, no break at the end
        "\"a\"\"b\",c\r\n\"\"\"\",\"\"\nx",             // doubled quotes, an empty quoted field
        "\"a\r\nb\",c\n\"x\ny\rz\",\"\"\n",             // breaks inside quotes
        "~a,^\n\x0B,\xC3\xBC\nplain,line\n\xE6\x9D\xB1", // marks, bytes beyond ASCII, each in its own record
        "a,b\nc\"d,e\nf,g\n",                            // a quote within a field stops before its record
        "a,b\n\"c\"d,e\nf\n",                            // text after a closing quote
        "a,b\n\"c\",\"d\n",                              // a quote that never closes
        "\"a\"\r\n\"b\"\r\"c\"\n\"d\",\"\"\"e\"",        // closing quotes before each break and the end
        "a,\"b\"\"\r\n\",c\r\n,\r\n,,\n",                // a doubled quote before a break inside quotes
        "a,\"\xC3\xBC\n,\",b\n\"x\",\xC3\xBC\n,,^\n~",            // marked fields: quoted over a break, last, alone
        "a,b,\"c,d\xC3\xBC\",e\r\n\"\xE6\x9D\xB1\"\"\",f",             // a quoted field marked after its delimiter
        many,
    };
    // (under the sanitizers one step's shifts, each byte of a step once: they look for reads past
    // the text, and the optimised build shifts over two steps and more)
    const size_t shifts = quelmtest::Sanitized() ? 65 : 140;
    for (const std::string& c : cases)
        for (size_t shift = 0; shift < shifts; ++shift) {
            // (a record of `shift` bytes first, so that the case's places fall on each byte of a step)
            const std::string text = std::string(shift, 'x') + "\n" + c;
            for (const size_t most : {size_t(1) << 20, size_t(70)}) {
                const std::vector<OneRecord> expected = RecordsOneByOne(TKernelPath::plain, text, '~', most);
                for (TKernelPath path : PathsOfThisMachine())
                    for (const size_t enough : {size_t(1), size_t(100), size_t(1) << 20})
                        ASSERT_EQ(RecordsInPasses(path, text, '~', most, enough), expected)
                            << KernelPathName(path) << " shift " << shift << " most " << most << " enough "
                            << enough << ": " << c;
            }
        }
    // random records: mostly fields, quoted or not, with every kind of byte inside quotes and a
    // rare stray quote or break
    static const std::vector<std::string> pieces{"a", "bcd", ",", "\"", "\"\"", "\n", "\r\n", "\r",
                                                 "~", "^", "\x0B", "\xC3\xBC", "\xE6\x9D\xB1"};
    std::mt19937 rng(23);
    for (size_t size : {10, 63, 64, 65, 129, 700, 5000}) {
        for (int round = 0; round < 150; ++round) {
            std::string text;
            while (text.size() < size) {
                const bool quoted = rng() % 2;
                text += quoted ? "\"" : "";
                for (int k = int(rng() % 5); k > 0; --k) {
                    const std::string& piece = pieces[rng() % pieces.size()];
                    const bool stray = piece.find('"') != std::string::npos && (piece != "\"\"" || !quoted);
                    const bool ends = !quoted && piece.find_first_of("\r\n") != std::string::npos;
                    text += (stray || ends) && rng() % 200 ? "x" : piece;
                }
                text += quoted && rng() % 200 ? "\"" : "";
                text += rng() % 4 ? "," : rng() % 3 == 0 ? "\r\n" : rng() % 2 ? "\n" : "\r";
            }
            const char mark = round % 3 ? '~' : '\x0B';
            const std::vector<OneRecord> expected = RecordsOneByOne(TKernelPath::plain, text, mark, 1 << 20);
            for (TKernelPath path : PathsOfThisMachine())
                for (const size_t enough : {size_t(1), size_t(300), size_t(1) << 20})
                    ASSERT_EQ(RecordsInPasses(path, text, mark, 1 << 20, enough), expected)
                        << KernelPathName(path) << " enough " << enough << ": " << text;
        }
    }
}
