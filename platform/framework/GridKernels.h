#pragma once
// The grids' byte-search and bit kernels: the scans of the cell store (finds in a column's block,
// the slot of a place, rows kept past marks, a find's bits handed to the rows), the filter's search
// in a short text and the CSV reader's pass over a record. Each has a plain way and the ways of the
// vector registers, all giving the same results; which one runs is the program's one choice
// (KernelPath(), platform/rtl/KernelPath.h).
// Every kernel takes the way as an argument as well, so that a test can run each way side by side.
#include "platform/rtl/KernelPath.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if QUELM_KERNELS_WIDE
#include <immintrin.h>
#endif

// The sum of the eight bytes of a word.
inline size_t GridsByteSum(uint64_t bytes)
{
    constexpr uint64_t kEvery2 = 0x00FF00FF00FF00FFull;
    const uint64_t pairs = (bytes & kEvery2) + (bytes >> 8 & kEvery2);
    return size_t((pairs * 0x0001000100010001ull) >> 48);
}

// ---- the cell store's kernels

// The slot (0 to 31) of the group of 32 text starts `within` (rising, the first 0) whose text
// holds `offset`: the last whose start is at or before it.
uint32_t KernelSlotInGroup(TKernelPath path, const uint16_t* within, uint16_t offset);

// out[i] = the bit of rows[i] in `bits`, shifted to bit `shift`, for i below count.
void KernelBitsOfRows(TKernelPath path, const uint32_t* rows, const uint64_t* bits, char* out, size_t count,
                      int shift);

// keep[w++] = from[i] for each i below n whose mark is zero; answers w. `keep` has room for seven
// past the last kept, or is `from` itself.
size_t KernelKeepUnmarked(TKernelPath path, const uint32_t* from, const char* marks, size_t n, uint32_t* keep);

// ---- the filter's search in a short text

// In a text of at most 16 bytes (in `buf`, 32 bytes, zero past the text), the places i
// (bit i, i + m <= size) where the first byte of the needle stands at i and its last at i + m - 1,
// with letters a-z read as A-Z where `fold`. With `fold`, a text holding a byte beyond ASCII gives
// `ascii` false (and no places): such a text is left to the caller's own fold.
unsigned KernelShortPlaces(TKernelPath path, const unsigned char* buf, size_t size, size_t m, unsigned char first,
                           unsigned char last, bool fold, bool& ascii);

// ---- the CSV reader's pass over a record

// What one pass over a record found: where its delimiters stand (in `ends`, rising), and whether
// it holds a quote, one of the two marks or a byte beyond ASCII.
struct TKernelRecordScan {
    std::vector<size_t> ends;
    std::vector<size_t> specials; // (KernelSplitRecord's alone)
    bool quote = false, marks = false, high = false;
    bool whole = false; // filled by KernelSplitRecord
};
void KernelScanRecord(TKernelPath path, std::string_view record, char delimiter, char mark1, char mark2,
                      TKernelRecordScan& scan);
// The same pass over the line that starts `text`, which ends at its first CR or LF (or with the
// text): finds the line's end and scans it in one go. Answers the line's length; the delimiter is
// neither CR nor LF.
size_t KernelScanLine(TKernelPath path, std::string_view text, char delimiter, char mark1, char mark2,
                      TKernelRecordScan& scan);

// The pass over a whole record that may run over several lines inside quoted fields: where it
// ends (at its first CR or LF outside quotes, or with the text), its delimiters outside quotes (in
// `ends`, rising) and the places in its quoted fields whose text does not stand in the field as
// it lies (in `specials`, rising: the first quote of a doubled one, each CR and LF), with the
// kinds of bytes as KernelScanLine finds them. The quotes are read as a field's own: one opens a
// field where it starts the record, follows a delimiter or follows a closing quote (a doubled
// one); a closing one is followed by a delimiter, a line break, a quote or the end. A record whose
// quotes stand anywhere else (a quote within a field, text after a closing quote), that is still
// inside quotes at the end of the text, or that runs past `most` bytes is not split: npos. Else
// answers the record's length. The delimiter is neither a quote, CR nor LF.
// `scan.whole` tells which pass filled it.
size_t KernelSplitRecord(TKernelPath path, std::string_view text, char delimiter, char mark1, char mark2, size_t most,
                         TKernelRecordScan& scan);

// What one pass over many records found (KernelSplitRecords): the records split whole one after
// another, each with its delimiters and specials as KernelSplitRecord gives them (offsets within
// the record), laid end to end in `ends` and `specials`: a record's own run from where the one
// before ended its run (the first from 0) up to its endsTo / specialsTo. (The two arrays are room
// kept from pass to pass, as `records` is: what lies past the records of the last pass, and past
// their runs, means nothing.)
struct TKernelSplitRecords {
    struct Record {
        size_t start, length; // in the text
        size_t endsTo, specialsTo;
        bool quote, marks, high;
        // bit k (bit 63: field 63 or any after it) where the record's field k (its text from the
        // delimiter before to the one after, quotes and all) holds a mark or a byte beyond ASCII
        uint64_t fields;
    };
    std::vector<Record> records;
    std::vector<size_t> ends, specials;
};
// KernelSplitRecord over the records of `text` one after another, each 64 bytes looked at once:
// the first record starts the text, each next one follows the line break that ends the one before
// (CR LF as one). Each record is what KernelSplitRecord finds over the text from its start. The
// pass stops before the first record KernelSplitRecord would not split (npos), with the text, or
// at some record's end once `enough` bytes of the text lie behind it (or `most` less 128, where
// that is fewer). Answers the number of records: the first of `split.records`.
size_t KernelSplitRecords(TKernelPath path, std::string_view text, char delimiter, char mark1, char mark2, size_t most,
                          size_t enough, TKernelSplitRecords& split);

// How many bytes from the start of `bytes` are surely UTF-8 of characters of one and two bytes:
// the place of the first byte beyond ASCII that is not part of such a character wholly within
// them (n where none; a character of three or four bytes, a bad byte or a character cut at the end
// stops it). `twoBytes` is set where a character of two bytes was met before that place.
size_t KernelUtf8ShortRun(TKernelPath path, const unsigned char* bytes, size_t n, bool& twoBytes);

// How many of the n bytes at `bytes` are `byte`.
size_t KernelCountByte(TKernelPath path, const char* bytes, size_t n, char byte);

// ---- the finds of a needle in a block

namespace grid_kernels {
// Bit i: the parity of bits 0 to i (where a byte stands inside quotes, from the quotes' bits).
inline uint64_t PrefixXor(uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The kinds of 64 bytes of a CSV text, a bit a byte (bit i: byte i): quotes, delimiters, line
// feeds, carriage returns, either mark, bytes beyond ASCII and, of those, the lead bytes of UTF-8
// (0xC0 on). (In line: a caller that takes fewer kinds has the others left out.)
struct TBlockKinds {
    uint64_t quotes, delimiters, feeds, returns, marks, high, lead;
};

#if defined(__SSE2__)
__attribute__((always_inline)) inline TBlockKinds ClassifyBlockSse2(const char* p, char delimiter, char mark1,
                                                                    char mark2)
{
    const __m128i d = _mm_set1_epi8(delimiter), q = _mm_set1_epi8('"');
    const __m128i m1 = _mm_set1_epi8(mark1), m2 = _mm_set1_epi8(mark2);
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), beforeLead = _mm_set1_epi8(char(0xBF));
    TBlockKinds b{0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = [k](__m128i m) { return uint64_t(unsigned(_mm_movemask_epi8(m))) << (16 * k); };
        b.quotes |= bits(_mm_cmpeq_epi8(v, q));
        b.delimiters |= bits(_mm_cmpeq_epi8(v, d));
        b.feeds |= bits(_mm_cmpeq_epi8(v, lf));
        b.returns |= bits(_mm_cmpeq_epi8(v, cr));
        b.marks |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, m1), _mm_cmpeq_epi8(v, m2)));
        b.high |= bits(v);
        b.lead |= bits(_mm_cmpgt_epi8(v, beforeLead));
    }
    b.lead &= b.high;
    return b;
}
#endif

#if QUELM_KERNELS_WIDE
__attribute__((target("avx2"), always_inline)) inline TBlockKinds ClassifyBlockAvx2(const char* p, char delimiter,
                                                                                    char mark1, char mark2)
{
    const __m256i d = _mm256_set1_epi8(delimiter), q = _mm256_set1_epi8('"');
    const __m256i m1 = _mm256_set1_epi8(mark1), m2 = _mm256_set1_epi8(mark2);
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'), beforeLead = _mm256_set1_epi8(char(0xBF));
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto bits = [](__m256i lo, __m256i hi) __attribute__((target("avx2"))) {
        return uint64_t(unsigned(_mm256_movemask_epi8(lo))) | uint64_t(unsigned(_mm256_movemask_epi8(hi))) << 32;
    };
    TBlockKinds b;
    b.quotes = bits(_mm256_cmpeq_epi8(v0, q), _mm256_cmpeq_epi8(v1, q));
    b.delimiters = bits(_mm256_cmpeq_epi8(v0, d), _mm256_cmpeq_epi8(v1, d));
    b.feeds = bits(_mm256_cmpeq_epi8(v0, lf), _mm256_cmpeq_epi8(v1, lf));
    b.returns = bits(_mm256_cmpeq_epi8(v0, cr), _mm256_cmpeq_epi8(v1, cr));
    b.marks = bits(_mm256_or_si256(_mm256_cmpeq_epi8(v0, m1), _mm256_cmpeq_epi8(v0, m2)),
                   _mm256_or_si256(_mm256_cmpeq_epi8(v1, m1), _mm256_cmpeq_epi8(v1, m2)));
    b.high = bits(v0, v1);
    b.lead = bits(_mm256_cmpgt_epi8(v0, beforeLead), _mm256_cmpgt_epi8(v1, beforeLead)) & b.high;
    return b;
}
#endif

// ClassifyBlockSse2 the plain way, a byte at a time.
inline TBlockKinds ClassifyBlockPlain(const char* p, char delimiter, char mark1, char mark2)
{
    TBlockKinds b{0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        const char c = p[i];
        const uint64_t bit = uint64_t(1) << i;
        b.quotes |= c == '"' ? bit : 0;
        b.delimiters |= c == delimiter ? bit : 0;
        b.feeds |= c == '\n' ? bit : 0;
        b.returns |= c == '\r' ? bit : 0;
        b.marks |= c == mark1 || c == mark2 ? bit : 0;
        b.high |= static_cast<unsigned char>(c) >= 0x80 ? bit : 0;
        b.lead |= static_cast<unsigned char>(c) >= 0xC0 ? bit : 0;
    }
    return b;
}

// Of the `events` (the ends of fields) of a block, those whose field holds a bit of `sized` (none
// of them an event) in the block, or before it where `carried` (the first event's field). The
// plain way, an event at a time.
inline uint64_t FieldEndsHoldingPlain(uint64_t sized, uint64_t events, bool carried)
{
    uint64_t holding = 0, before = 0;
    for (; events; events &= events - 1) {
        const uint64_t bit = events & (0 - events);
        if ((sized & (bit - 1) & ~before) || carried)
            holding |= bit;
        carried = false;
        before = bit | (bit - 1);
    }
    return holding;
}

#if QUELM_KERNELS_WIDE
// FieldEndsHoldingPlain in a few steps (where KernelGathersBits): the flags of the bits of either
// kind in their order gathered, each event's taken from the bit before it, and put back in their
// places.
__attribute__((target("bmi2"), always_inline)) inline uint64_t FieldEndsHoldingWide(uint64_t sized, uint64_t events,
                                                                                   bool carried)
{
    const uint64_t both = sized | events;
    const uint64_t flags = (_pext_u64(sized, both) << 1 | uint64_t(carried)) & _pext_u64(events, both);
    return _pdep_u64(flags, both);
}
#endif

// The bytes at `at` between the first and the last are the needle's (m >= 2; a short needle
// compared in line: a call costs more than its bytes).
inline bool SameWithin(const char* at, std::string_view needle)
{
    const size_t m = needle.size();
    const char* const rest = needle.data() + 1;
    if (m > 16)
        return std::memcmp(at + 1, rest, m - 2) == 0;
    bool same = true;
    for (size_t i = 0; i + 2 < m; ++i)
        same &= at[1 + i] == rest[i];
    return same;
}

// A step of FindAll's scan from p: of the places marked in `places` (bit i: p + i, where the
// needle's first, middle and last bytes stand), the first whose other bytes are the needle's too
// is handed to found (the places after it passed over: the scan goes on where found says);
// answers where the scan goes on, p + step where no place holds the needle.
template <typename Found>
inline const char* TakeFind(const char* begin, const char* p, unsigned places, size_t step, std::string_view needle,
                            Found& found)
{
    while (places) {
        const char* const at = p + __builtin_ctz(places);
        places &= places - 1;
        if (SameWithin(at, needle))
            return begin + found(size_t(at - begin));
    }
    return p + step;
}

#if QUELM_KERNELS_WIDE
// FindAll's scan thirty-two places at a time: from p on while a whole step fits before end
// (m >= 2); answers where it stopped. The places where the needle's first, middle and last bytes
// stand are gathered a batch of steps at a time, with no branch for a step that has none or one or
// two of them, then compared further and handed to found in their order (a find's jump passes over
// the places behind it in the batch). With a look-out, the bytes `watch` are looked for in every
// step too, and the stretch a find jumps to past the batch is handed to seen whole.
template <typename Found, typename Seen>
__attribute__((target("avx2"))) const char* FindAllWide(const char* begin, const char* p, const char* end,
                                                        std::string_view needle, Found& found, const char* watch,
                                                        Seen& seen)
{
    const size_t m = needle.size(), mid = m / 2;
    const __m256i first = _mm256_set1_epi8(needle[0]), middle = _mm256_set1_epi8(needle[mid]),
                  last = _mm256_set1_epi8(needle[m - 1]);
    const __m256i w0 = _mm256_set1_epi8(watch ? watch[0] : 0), w1 = _mm256_set1_epi8(watch ? watch[1] : 0),
                  w2 = _mm256_set1_epi8(watch ? watch[2] : 0);
    constexpr size_t kBatch = 512;
    size_t places[kBatch + 32];
    size_t on = size_t(p - begin); // where the last find sent the scan
    while (end - p >= ptrdiff_t(m - 1 + 32)) {
        size_t count = 0;
        do {
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 2048), _MM_HINT_T0);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + mid));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + m - 1));
            unsigned bits = unsigned(_mm256_movemask_epi8(_mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, middle)), _mm256_cmpeq_epi8(c, last))));
            if (watch) {
                const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, w0), _mm256_cmpeq_epi8(a, w1)),
                                                    _mm256_cmpeq_epi8(a, w2));
                if (_mm256_movemask_epi8(any))
                    seen(size_t(p - begin), size_t(p - begin) + 32);
            }
            // (the first two places written whatever the step holds, kept only where they are)
            const size_t at = size_t(p - begin);
            places[count] = at + unsigned(__builtin_ctz(bits | 0x80000000u));
            count += bits != 0;
            bits &= bits - 1;
            places[count] = at + unsigned(__builtin_ctz(bits | 0x80000000u));
            count += bits != 0;
            bits &= bits - 1;
            for (; bits; bits &= bits - 1)
                places[count++] = at + unsigned(__builtin_ctz(bits));
            p += 32;
        } while (end - p >= ptrdiff_t(m - 1 + 32) && count <= kBatch);
        for (size_t k = 0; k < count; ++k) {
            const size_t at = places[k];
            if (at >= on && SameWithin(begin + at, needle))
                on = found(at);
        }
        if (begin + on > p) {
            // a find sent the scan past the steps taken: the bytes it jumps over are not looked at
            if (watch)
                seen(size_t(p - begin), on);
            p = begin + on;
        }
    }
    return p;
}
#endif

// A scan's look-out for a few other bytes (at most three) as it goes: seen(from, to) is called
// with stretches of offsets, rising, that hold every place of those bytes the scan passed.
struct NoLookOut {
    void operator()(size_t, size_t) const {}
};
} // namespace grid_kernels

// The places of `needle` (not empty) in [from, end), rising: found(at) is called with each
// place's offset from `begin` and gives the offset to go on from (past `at`). Where the needle's
// first, middle and last bytes stand together, sixteen places at a time (thirty-two on the avx2
// way), only those places are compared further; a find does not start the scan again. With
// `watch` (three bytes), seen(from, to) gets stretches that hold every place of those bytes in
// [from, end) (thirty-two places at a time on the avx2 way, else all of it).
template <typename Found, typename Seen = grid_kernels::NoLookOut>
void KernelFindAll(TKernelPath path, const char* begin, const char* from, const char* end, std::string_view needle,
                   Found found, const char* watch = nullptr, Seen seen = Seen())
{
    const size_t m = needle.size();
    const char* p = from;
#if QUELM_KERNELS_WIDE
    if (m >= 2 && path == TKernelPath::avx2)
        p = grid_kernels::FindAllWide(begin, p, end, needle, found, watch, seen);
#endif
    if (watch && p < end)
        seen(size_t(p - begin), size_t(end - begin));
#if defined(__SSE2__)
    if (m >= 2 && path != TKernelPath::plain) {
        const size_t mid = m / 2;
        const __m128i first = _mm_set1_epi8(needle[0]), middle = _mm_set1_epi8(needle[mid]),
                      last = _mm_set1_epi8(needle[m - 1]);
        while (end - p >= ptrdiff_t(m - 1 + 16)) {
            // (the block is read once: asked for from memory well ahead of its use)
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 2048), _MM_HINT_T0);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + mid));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
            const unsigned places = unsigned(_mm_movemask_epi8(_mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, middle)), _mm_cmpeq_epi8(c, last))));
            p = grid_kernels::TakeFind(begin, p, places, 16, needle, found);
        }
    }
#else
    (void)path;
#endif
    while (p < end) {
        const void* hit = m == 1 ? std::memchr(p, needle[0], size_t(end - p))
                                 : memmem(p, size_t(end - p), needle.data(), m);
        if (!hit)
            break;
        p = begin + found(size_t(static_cast<const char*>(hit) - begin));
    }
}
