#include "platform/framework/GridKernels.h"

#include "platform/rtl/PlainPaths.h"

#include <algorithm>
#include <array>
#include <cstdlib>

// ---------------------------------------------------------------- the cell store's kernels

uint32_t KernelSlotInGroup(TKernelPath path, const uint16_t* within, uint16_t offset)
{
    constexpr size_t kGroup = 32;
#if defined(__SSE2__)
    if (path != TKernelPath::plain) {
        // the group's starts compared with the offset all at once, with no branch per start:
        // the slot is the one before the first start past the offset (the group's first start,
        // 0, never is)
        const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
        const __m128i key = _mm_xor_si128(_mm_set1_epi16(int16_t(offset)), bias);
        uint64_t past = 0; // two bits a start
        for (size_t i = 0; i < kGroup; i += 8) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(within + i));
            past |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(w, bias), key)))) << (2 * i);
        }
        return past ? uint32_t(__builtin_ctzll(past)) / 2 - 1 : uint32_t(kGroup - 1);
    }
#else
    (void)path;
#endif
    uint32_t before = 0;
    for (size_t i = 1; i < kGroup; ++i)
        before += within[i] <= offset;
    return before;
}

#if QUELM_KERNELS_WIDE
namespace {
// KernelBitsOfRows eight rows at a time (their bits gathered at once); answers how many rows it did.
__attribute__((target("avx2"))) size_t BitsOfRowsWide(const uint32_t* rows, const uint64_t* bits, char* out,
                                                      size_t count, int shift)
{
    // (the bits as 32-bit words: bit b of the vector is bit b % 32 of word b / 32)
    const int* const words = reinterpret_cast<const int*>(bits);
    const __m256i low = _mm256_set1_epi32(31);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + i));
        const __m256i w = _mm256_i32gather_epi32(words, _mm256_srli_epi32(r, 5), 4);
        // each row's bit moved to the top of its lane, the eight tops taken as a byte
        const __m256i top = _mm256_sllv_epi32(w, _mm256_sub_epi32(low, _mm256_and_si256(r, low)));
        const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(top)));
        // (each bit of the byte spread to a byte of its own)
        const uint64_t picked = (uint64_t(mask) * 0x0101010101010101ull) & 0x8040201008040201ull;
        const uint64_t spread = (((picked + 0x7F7F7F7F7F7F7F7Full) >> 7) & 0x0101010101010101ull) << shift;
        std::memcpy(out + i, &spread, 8);
    }
    return i;
}

// KernelKeepUnmarked eight rows at a time (the eight closed up at once, written whole); answers
// the i it reached.
__attribute__((target("avx2,popcnt"))) size_t KeepUnmarkedWide(const uint32_t* from, const char* marks, size_t n,
                                                               uint32_t* keep, size_t& w)
{
    // for each byte of eight "stays" bits, the places of its set bits, rising
    static constexpr auto kPlaces = [] {
        std::array<uint64_t, 256> places{};
        for (unsigned bits = 0; bits < 256; ++bits) {
            uint64_t packed = 0;
            for (unsigned k = 0, at = 0; k < 8; ++k)
                if (bits >> k & 1)
                    packed |= uint64_t(k) << (8 * at++);
            places[bits] = packed;
        }
        return places;
    }();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned stays =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(marks + i)),
                                                      _mm_setzero_si128()))) & 0xFF;
        const __m256i rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPlaces[stays])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + w), _mm256_permutevar8x32_epi32(rows, order));
        w += size_t(__builtin_popcount(stays));
    }
    return i;
}
} // namespace
#endif

void KernelBitsOfRows(TKernelPath path, const uint32_t* rows, const uint64_t* bits, char* out, size_t count, int shift)
{
    size_t i = 0;
#if QUELM_KERNELS_WIDE
    if (path == TKernelPath::avx2)
        i = BitsOfRowsWide(rows, bits, out, count, shift);
#else
    (void)path;
#endif
    for (; i < count; ++i)
        out[i] = char(((bits[rows[i] >> 6] >> (rows[i] & 63)) & 1) << shift);
}

size_t KernelKeepUnmarked(TKernelPath path, const uint32_t* from, const char* marks, size_t n, uint32_t* keep)
{
    size_t i = 0, w = 0;
#if QUELM_KERNELS_WIDE
    if (path == TKernelPath::avx2)
        i = KeepUnmarkedWide(from, marks, n, keep, w);
#else
    (void)path;
#endif
    for (; i < n; ++i) {
        keep[w] = from[i];
        w += !marks[i];
    }
    return w;
}

// ---------------------------------------------------------------- the filter's search

unsigned KernelShortPlaces(TKernelPath path, const unsigned char* buf, size_t size, size_t m, unsigned char first,
                           unsigned char last, bool fold, bool& ascii)
{
    ascii = true;
    if (m == 0 || m > size || size > 16)
        return 0;
    const unsigned within = (1u << (size - m + 1)) - 1;
#if defined(__SSE2__)
    if (path != TKernelPath::plain) {
        __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf));
        __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + m - 1));
        if (fold) {
            ascii = _mm_movemask_epi8(head) == 0;
            if (!ascii)
                return 0;
            auto upper = [](__m128i v) {
                const __m128i lower =
                    _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
                return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
            };
            head = upper(head);
            tail = upper(tail);
        }
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(head, _mm_set1_epi8(static_cast<char>(first))),
                                           _mm_cmpeq_epi8(tail, _mm_set1_epi8(static_cast<char>(last))));
        return unsigned(_mm_movemask_epi8(both)) & within;
    }
#else
    (void)path;
#endif
    auto upper = [fold](unsigned char c) { return fold && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
    if (fold)
        for (size_t i = 0; i < 16; ++i)
            if (buf[i] >= 0x80) {
                ascii = false;
                return 0;
            }
    unsigned places = 0;
    for (size_t i = 0; i < 16; ++i)
        places |= unsigned(upper(buf[i]) == first && upper(buf[i + m - 1]) == last) << i;
    return places & within;
}

// ---------------------------------------------------------------- the CSV reader's pass

void KernelScanRecord(TKernelPath path, std::string_view record, char delimiter, char mark1, char mark2,
                      TKernelRecordScan& scan)
{
    scan.ends.clear();
    scan.whole = false;
    const char* const p = record.data();
    const size_t n = record.size();
    size_t i = 0;
    unsigned quote = 0, marks = 0, high = 0;
#if defined(__SSE2__)
    if (path != TKernelPath::plain) {
        const __m128i d = _mm_set1_epi8(delimiter), q = _mm_set1_epi8('"');
        const __m128i m1 = _mm_set1_epi8(mark1), m2 = _mm_set1_epi8(mark2);
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, d)));
            quote |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, q)));
            marks |= unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, m1), _mm_cmpeq_epi8(v, m2))));
            high |= unsigned(_mm_movemask_epi8(v));
            for (; hits; hits &= hits - 1)
                scan.ends.push_back(i + size_t(__builtin_ctz(hits)));
        }
    }
#else
    (void)path;
#endif
    for (; i < n; ++i) {
        const char ch = p[i];
        if (ch == delimiter)
            scan.ends.push_back(i);
        quote |= ch == '"';
        marks |= ch == mark1 || ch == mark2;
        high |= static_cast<unsigned char>(ch) >= 0x80;
    }
    scan.quote = quote != 0;
    scan.marks = marks != 0;
    scan.high = high != 0;
}

namespace {
// The line's bytes up to its end `n` (or its break within them) one at a time, from i on: what
// the wide ways leave after their last whole block.
size_t ScanLineTail(const char* p, size_t i, size_t n, char delimiter, char mark1, char mark2, TKernelRecordScan& scan,
                    unsigned& quote, unsigned& marks, unsigned& high)
{
    for (; i < n; ++i) {
        const char ch = p[i];
        if (ch == '\n' || ch == '\r')
            break;
        if (ch == delimiter)
            scan.ends.push_back(i);
        quote |= ch == '"';
        marks |= ch == mark1 || ch == mark2;
        high |= static_cast<unsigned char>(ch) >= 0x80;
    }
    return i;
}

#if QUELM_KERNELS_WIDE
// 32 bytes at a time; answers where it stopped (at the break, or before the last part block).
__attribute__((target("avx2"))) size_t ScanLineWide(const char* p, size_t n, char delimiter, char mark1, char mark2,
                                                    TKernelRecordScan& scan, unsigned& quote, unsigned& marks,
                                                    unsigned& high, bool& ended)
{
    const __m256i d = _mm256_set1_epi8(delimiter), q = _mm256_set1_epi8('"');
    const __m256i m1 = _mm256_set1_epi8(mark1), m2 = _mm256_set1_epi8(mark2);
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const unsigned breaks =
            unsigned(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr))));
        // (the bytes before the break alone)
        const unsigned keep = breaks ? (breaks & -breaks) - 1 : ~0u;
        unsigned hits = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, d))) & keep;
        quote |= unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, q))) & keep;
        marks |= unsigned(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, m1), _mm256_cmpeq_epi8(v, m2)))) &
                 keep;
        high |= unsigned(_mm256_movemask_epi8(v)) & keep;
        for (; hits; hits &= hits - 1)
            scan.ends.push_back(i + size_t(__builtin_ctz(hits)));
        if (breaks) {
            ended = true;
            return i + size_t(__builtin_ctz(breaks));
        }
    }
    return i;
}
#endif
} // namespace

#if QUELM_KERNELS_WIDE
namespace {
// KernelUtf8ShortRun 32 bytes at a time; answers where it stopped: at the first byte that stops
// the run (`stopped` then set), or before the last part block.
__attribute__((target("avx2"))) size_t Utf8ShortRunWide(const unsigned char* bytes, size_t n, bool& twoBytes,
                                                        bool& stopped)
{
    const __m256i continues = _mm256_set1_epi8(char(0xC0)), after = _mm256_set1_epi8(char(0xC1)),
                  before = _mm256_set1_epi8(char(0xE0));
    size_t i = 0;
    while (i + 32 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        const unsigned high = unsigned(_mm256_movemask_epi8(v));
        if (high == 0) {
            i += 32;
            continue;
        }
        const unsigned cont = unsigned(_mm256_movemask_epi8(_mm256_cmpgt_epi8(continues, v)));
        const unsigned lead = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpgt_epi8(v, after), _mm256_cmpgt_epi8(before, v))));
        const unsigned whole = (lead & (cont >> 1)) | (cont & (lead << 1));
        const unsigned bad = high & ~whole;
        const unsigned upto = bad ? (bad & (0u - bad)) - 1 : ~0u;
        twoBytes |= (lead & upto) != 0;
        // (a character cut by the block's end: the next block starts after it)
        if (bad == 0x80000000u && (lead & 0x80000000u) && i + 32 < n && (bytes[i + 32] & 0xC0) == 0x80) {
            twoBytes = true;
            i += 33;
            continue;
        }
        if (bad) {
            stopped = true;
            return i + size_t(__builtin_ctz(bad));
        }
        i += 32;
    }
    return i;
}

// KernelCountByte 32 bytes at a time (a count a byte lane, added up before it can wrap); answers
// how many bytes it looked at.
__attribute__((target("avx2"))) size_t CountByteWide(const char* bytes, size_t n, char byte, size_t& count)
{
    const __m256i b = _mm256_set1_epi8(byte), zero = _mm256_setzero_si256();
    size_t i = 0;
    while (i + 32 <= n) {
        __m256i lanes = zero;
        for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32)
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)), b));
        const __m256i sums = _mm256_sad_epu8(lanes, zero);
        count += size_t(_mm256_extract_epi64(sums, 0)) + size_t(_mm256_extract_epi64(sums, 1)) +
                 size_t(_mm256_extract_epi64(sums, 2)) + size_t(_mm256_extract_epi64(sums, 3));
    }
    return i;
}
} // namespace
#endif

size_t KernelCountByte(TKernelPath path, const char* bytes, size_t n, char byte)
{
    size_t count = 0, i = 0;
#if QUELM_KERNELS_WIDE
    if (path == TKernelPath::avx2)
        i = CountByteWide(bytes, n, byte, count);
#endif
#if defined(__SSE2__)
    if (path != TKernelPath::plain) {
        const __m128i b = _mm_set1_epi8(byte), zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            __m128i lanes = zero;
            for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16)
                lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), b));
            const __m128i sums = _mm_sad_epu8(lanes, zero);
            count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        }
    }
#else
    (void)path;
#endif
    for (; i < n; ++i)
        count += bytes[i] == byte;
    return count;
}

size_t KernelUtf8ShortRun(TKernelPath path, const unsigned char* bytes, size_t n, bool& twoBytes)
{
    (void)path;
    size_t i = 0;
#if QUELM_KERNELS_WIDE
    if (path == TKernelPath::avx2) {
        bool stopped = false;
        i = Utf8ShortRunWide(bytes, n, twoBytes, stopped);
        if (stopped)
            return i;
    }
#endif
#if defined(__SSE2__)
    if (path != TKernelPath::plain) {
        // per block: the bytes beyond ASCII, those that continue a character (0x80-0xBF) and those
        // that start one of two bytes (0xC2-0xDF), as signed bytes
        const __m128i continues = _mm_set1_epi8(char(0xC0)), after = _mm_set1_epi8(char(0xC1)),
                      before = _mm_set1_epi8(char(0xE0));
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const unsigned high = unsigned(_mm_movemask_epi8(v));
            if (high == 0)
                continue;
            const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, continues)));
            const unsigned lead =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, after), _mm_cmplt_epi8(v, before))));
            const unsigned whole = (lead & (cont >> 1)) | (cont & (lead << 1));
            const unsigned bad = high & ~whole & 0xFFFFu;
            const unsigned upto = bad ? (bad & (0u - bad)) - 1 : 0xFFFFu;
            twoBytes |= (lead & upto) != 0;
            // (a character cut by the block's end: the next block starts after it)
            if (bad == 0x8000u && (lead & 0x8000u) && i + 16 < n && (bytes[i + 16] & 0xC0) == 0x80) {
                twoBytes = true;
                ++i;
                continue;
            }
            if (bad)
                return i + size_t(__builtin_ctz(bad));
        }
    }
#endif
    for (; i < n; ++i) {
        const unsigned char b = bytes[i];
        if (b < 0x80)
            continue;
        if (b < 0xC2 || b > 0xDF || i + 1 == n || (bytes[i + 1] & 0xC0) != 0x80)
            return i;
        twoBytes = true;
        ++i;
    }
    return n;
}

size_t KernelScanLine(TKernelPath path, std::string_view text, char delimiter, char mark1, char mark2,
                      TKernelRecordScan& scan)
{
    (void)path;
    scan.ends.clear();
    scan.whole = false;
    const char* const p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    unsigned quote = 0, marks = 0, high = 0;
    bool ended = false;
#if QUELM_KERNELS_WIDE
    if (path == TKernelPath::avx2)
        i = ScanLineWide(p, n, delimiter, mark1, mark2, scan, quote, marks, high, ended);
#endif
#if defined(__SSE2__)
    if (path != TKernelPath::plain && !ended) {
        const __m128i d = _mm_set1_epi8(delimiter), q = _mm_set1_epi8('"');
        const __m128i m1 = _mm_set1_epi8(mark1), m2 = _mm_set1_epi8(mark2);
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const unsigned breaks = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
            const unsigned keep = breaks ? (breaks & -breaks) - 1 : 0xFFFFu;
            unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, d))) & keep;
            quote |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, q))) & keep;
            marks |= unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, m1), _mm_cmpeq_epi8(v, m2)))) & keep;
            high |= unsigned(_mm_movemask_epi8(v)) & keep;
            for (; hits; hits &= hits - 1)
                scan.ends.push_back(i + size_t(__builtin_ctz(hits)));
            if (breaks) {
                ended = true;
                i += size_t(__builtin_ctz(breaks));
                break;
            }
        }
    }
#endif
    if (!ended)
        i = ScanLineTail(p, i, n, delimiter, mark1, mark2, scan, quote, marks, high);
    scan.quote = quote != 0;
    scan.marks = marks != 0;
    scan.high = high != 0;
    return i;
}

// ---------------------------------------------------------------- the pass over a whole record

namespace {
// The kinds of 64 bytes, a bit a byte (bit i: byte i).
struct SplitBlock {
    uint64_t quotes, delimiters, breaks, marks, high;
};

using grid_kernels::PrefixXor;

// What the blocks of a record have shown so far; Take() reads the next.
struct SplitState {
    TKernelRecordScan& scan;
    uint64_t inside = 0;      // all ones where the block starts inside quotes
    uint64_t opener = 1;      // bit 0: the byte before the block lets a quote open (the start, a delimiter, a closing quote)
    bool closeBefore = false; // the block before ended with a closing quote
    uint64_t quote = 0, marks = 0, high = 0;
    size_t length = std::string_view::npos;
    bool bad = false;

    // The block at `at`, its bytes `valid` in the text; answers whether the record ended in it (or
    // can not be split).
    __attribute__((always_inline)) bool Take(const SplitBlock& b, size_t at, uint64_t valid)
    {
        const uint64_t x = PrefixXor(b.quotes) ^ inside; // inside quotes after each byte
        const uint64_t opens = b.quotes & x, closes = b.quotes & ~x;
        const uint64_t ending = b.breaks & ~x & valid;
        const uint64_t within = ending ? (ending & (0 - ending)) - 1 : valid;
        const uint64_t delimiters = b.delimiters & ~x & within;
        if (closeBefore && (within & 1)) {
            if (!((b.delimiters | opens) & 1)) {
                bad = true;
                return true;
            }
            if (opens & 1)
                scan.specials.push_back(at - 1);
        }
        // a quote opens after a delimiter, a closing quote or at the start; a closing one is
        // followed by a delimiter, a break, a quote or the end of the text (or by the next block)
        const uint64_t openers = (delimiters | closes) << 1 | opener;
        const uint64_t followers = (delimiters | b.breaks | opens | ~valid) >> 1 | uint64_t(1) << 63;
        if ((opens & within & ~openers) | (closes & within & ~followers)) {
            bad = true;
            return true;
        }
        for (uint64_t special = ((closes & opens >> 1) | (b.breaks & x)) & within; special; special &= special - 1)
            scan.specials.push_back(at + size_t(__builtin_ctzll(special)));
        // (the block's delimiters gathered, then added at once)
        size_t places[64], count = 0;
        for (uint64_t hits = delimiters; hits; hits &= hits - 1)
            places[count++] = at + size_t(__builtin_ctzll(hits));
        scan.ends.insert(scan.ends.end(), places, places + count);
        quote |= b.quotes & within;
        marks |= b.marks & within;
        high |= b.high & within;
        if (ending) {
            length = at + size_t(__builtin_ctzll(ending));
            return true;
        }
        inside = 0 - (x >> 63);
        opener = (delimiters | closes) >> 63;
        closeBefore = (closes & within) >> 63;
        return false;
    }
};

#if defined(__SSE2__)
inline SplitBlock ClassifySse2(const char* p, char delimiter, char mark1, char mark2)
{
    const __m128i d = _mm_set1_epi8(delimiter), q = _mm_set1_epi8('"');
    const __m128i m1 = _mm_set1_epi8(mark1), m2 = _mm_set1_epi8(mark2);
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    SplitBlock b{0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = [k](__m128i m) { return uint64_t(unsigned(_mm_movemask_epi8(m))) << (16 * k); };
        b.quotes |= bits(_mm_cmpeq_epi8(v, q));
        b.delimiters |= bits(_mm_cmpeq_epi8(v, d));
        b.breaks |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        b.marks |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, m1), _mm_cmpeq_epi8(v, m2)));
        b.high |= bits(v);
    }
    return b;
}
#endif

#if QUELM_KERNELS_WIDE
__attribute__((target("avx2"))) inline SplitBlock ClassifyAvx2(const char* p, char delimiter, char mark1, char mark2)
{
    const __m256i d = _mm256_set1_epi8(delimiter), q = _mm256_set1_epi8('"');
    const __m256i m1 = _mm256_set1_epi8(mark1), m2 = _mm256_set1_epi8(mark2);
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    SplitBlock b{0, 0, 0, 0, 0};
    for (int k = 0; k < 2; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const auto bits = [k](__m256i m) __attribute__((target("avx2"))) {
            return uint64_t(unsigned(_mm256_movemask_epi8(m))) << (32 * k);
        };
        b.quotes |= bits(_mm256_cmpeq_epi8(v, q));
        b.delimiters |= bits(_mm256_cmpeq_epi8(v, d));
        b.breaks |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr)));
        b.marks |= bits(_mm256_or_si256(_mm256_cmpeq_epi8(v, m1), _mm256_cmpeq_epi8(v, m2)));
        b.high |= bits(v);
    }
    return b;
}

// The whole blocks of the text up to `most` 64 bytes at a time; answers where it stopped.
__attribute__((target("avx2"))) size_t SplitBlocksWide(const char* p, size_t n, size_t most, char delimiter,
                                                       char mark1, char mark2, SplitState& state)
{
    size_t at = 0;
    for (; at + 64 <= n && at <= most; at += 64) {
        _mm_prefetch(p + at + 1024, _MM_HINT_T0);
        if (state.Take(ClassifyAvx2(p + at, delimiter, mark1, mark2), at, ~uint64_t(0)))
            break;
    }
    return at;
}
#endif

// The record byte by byte, as the rules read: the way the others are held against.
size_t SplitRecordPlain(const char* p, size_t n, char delimiter, char mark1, char mark2, size_t most,
                        TKernelRecordScan& scan)
{
    enum { kOpener, kClose, kOther } before = kOpener;
    bool inside = false, quote = false, marks = false, high = false;
    size_t length = std::string_view::npos;
    for (size_t i = 0; i < n && i <= most; ++i) {
        const char ch = p[i];
        if (ch == '"') {
            quote = true;
            if (inside) {
                inside = false;
                before = kClose;
                continue;
            }
            if (before == kOther)
                return std::string_view::npos;
            if (before == kClose)
                scan.specials.push_back(i - 1);
            inside = true;
            before = kOther;
            continue;
        }
        const bool lineBreak = ch == '\n' || ch == '\r';
        if (before == kClose && ch != delimiter && !lineBreak)
            return std::string_view::npos;
        if (lineBreak && !inside) {
            length = i;
            break;
        }
        if (lineBreak)
            scan.specials.push_back(i);
        before = kOther;
        if (ch == delimiter && !inside) {
            scan.ends.push_back(i);
            before = kOpener;
        }
        marks |= ch == mark1 || ch == mark2;
        high |= static_cast<unsigned char>(ch) >= 0x80;
    }
    if (length == std::string_view::npos && !inside && n <= most)
        length = n;
    scan.quote = quote;
    scan.marks = marks;
    scan.high = high;
    return length;
}
} // namespace

size_t KernelSplitRecord(TKernelPath path, std::string_view text, char delimiter, char mark1, char mark2, size_t most,
                         TKernelRecordScan& scan)
{
    scan.ends.clear();
    scan.specials.clear();
    scan.whole = true;
    const char* const p = text.data();
    const size_t n = text.size();
#if defined(__SSE2__)
    if (path != TKernelPath::plain) {
        SplitState state{scan};
        size_t at = 0;
#if QUELM_KERNELS_WIDE
        if (path == TKernelPath::avx2)
            at = SplitBlocksWide(p, n, most, delimiter, mark1, mark2, state);
#endif
        const auto going = [&] { return state.length == std::string_view::npos && !state.bad; };
        for (; at + 64 <= n && at <= most && going(); at += 64)
            state.Take(ClassifySse2(p + at, delimiter, mark1, mark2), at, ~uint64_t(0));
        if (at < n && at <= most && going()) {
            // (the last part block, read from a copy padded with bytes of no kind)
            alignas(16) char last[64] = {};
            std::memcpy(last, p + at, n - at);
            state.Take(ClassifySse2(last, delimiter, mark1, mark2), at, (uint64_t(1) << (n - at)) - 1);
            at = n;
        }
        scan.quote = state.quote != 0;
        scan.marks = state.marks != 0;
        scan.high = state.high != 0;
        if (going() && at >= n && state.inside == 0)
            state.length = n; // (the text ended outside quotes)
        return !state.bad && state.length <= most ? state.length : std::string_view::npos;
    }
#else
    (void)path;
#endif
    return SplitRecordPlain(p, n, delimiter, mark1, mark2, most, scan);
}

// ---------------------------------------------------------------- the pass over many records

namespace {
// The kinds of 64 bytes for the pass over many records.
using RecordsBlock = grid_kernels::TBlockKinds;

// What the blocks have shown so far; Take() reads the next. The quotes' parity runs on from record
// to record (a record ends outside quotes); the first place that breaks the quotes' rules stops
// the pass before the record that holds it. (Copied into the loop over the blocks: its fields
// stay in registers, the writes to the arrays cannot be taken to change them.)
struct RecordsState {
    TKernelSplitRecords* split;
    const char* p;
    size_t n, most;
    // The arrays' room: where they start, where the next goes, where the room ends; room for
    // `blocks` more blocks' finds.
    struct Room {
        TKernelSplitRecords::Record *record, *recordsEnd;
        size_t *endsBase, *end, *endsEnd, *specialsBase, *special, *specialsEnd;
        size_t blocks;
    } room;
    size_t start;           // where the record in hand starts
    uint64_t inside;        // all ones where the block starts inside quotes
    uint64_t opener;        // bit 0: the byte before the block lets a quote open
    uint64_t closed;        // bit 0: the byte before the block is a closing quote
    uint64_t carriage;      // bit 0: the byte before the block is a CR
    uint64_t quote, marks, high; // the record in hand's kinds in the blocks before (nonzero: some)
    // (the record in hand's fields that hold a mark or a byte beyond ASCII in the blocks before, and
    // where its delimiters start in `ends`)
    uint64_t fields;
    size_t endsAt;
    bool stopped;

    // Room for the finds of some blocks (64 of each at most a block) in each array. (Taken and
    // given by value: the loop's state is not handed to a call, and stays in registers.)
    static __attribute__((noinline)) Room Grown(TKernelSplitRecords* split, Room room)
    {
        const auto grow = [](auto& v, auto*& at, auto*& atEnd) {
            const size_t used = size_t(at - v.data());
            if (size_t(atEnd - at) < 128)
                v.resize(std::max<size_t>(2 * v.size(), used + 4096));
            at = v.data() + used;
            atEnd = v.data() + v.size();
            return size_t(atEnd - at) / 64;
        };
        room.blocks = grow(split->records, room.record, room.recordsEnd);
        room.blocks = std::min(room.blocks, grow(split->ends, room.end, room.endsEnd));
        room.blocks = std::min(room.blocks, grow(split->specials, room.special, room.specialsEnd));
        room.endsBase = split->ends.data();
        room.specialsBase = split->specials.data();
        return room;
    }

    // (the offsets of the bits of `bits` in the block, plus `base`, written from `to` on)
    static __attribute__((always_inline)) size_t* Put(uint64_t bits, size_t base, size_t* to)
    {
        for (; bits; bits &= bits - 1)
            *to++ = base + size_t(__builtin_ctzll(bits));
        return to;
    }

    // The fields of the record in hand that hold a byte of `marked` (some; bytes of the block)
    // marked in `fields`: `delimiters` those of the record in the block, not yet put. (A field at a
    // time: its delimiters before in the block counted, its other bytes passed over.)
    __attribute__((always_inline)) void Mark(uint64_t marked, uint64_t delimiters)
    {
        const size_t before = size_t(room.end - room.endsBase) - endsAt;
        do {
            const uint64_t low = marked & (0 - marked);
            const size_t k = before + size_t(__builtin_popcountll(delimiters & (low - 1)));
            fields |= uint64_t(1) << std::min<size_t>(k, 63);
            // (the field's delimiter, where it ends in the block: the bytes up to it passed over)
            const uint64_t past = delimiters & (0 - low);
            marked &= ~(past ^ (past - 1)); // (none left where it ends past the block)
        } while (marked);
    }

    // The block at `at`, its bytes `valid` in the text, `parity` the PrefixXor of its quotes;
    // answers whether a record ended in it. With `Last`, the pass stops at the first record that
    // ends (or where a record runs past `most`).
    template <bool Last>
    __attribute__((always_inline)) bool Take(const RecordsBlock& b, uint64_t parity, size_t at, uint64_t valid)
    {
        if (room.blocks == 0)
            room = Grown(split, room);
        --room.blocks;
        const uint64_t x = parity ^ inside; // inside quotes after each byte
        const uint64_t opens = b.quotes & x, closes = b.quotes & ~x;
        const uint64_t breaks = b.feeds | b.returns;
        const uint64_t outside = ~x & valid;
        const uint64_t delimiters = b.delimiters & outside, outsideBreaks = breaks & outside;
        // a quote opens after a delimiter, a closing quote, a line break or at the start; a
        // closing one is followed by a delimiter, a break, a quote or the end of the text
        const uint64_t afterClose = closes << 1 | closed;
        const uint64_t bad = ((opens & ~((delimiters | closes | outsideBreaks) << 1 | opener)) |
                              (afterClose & ~(b.delimiters | breaks | b.quotes))) &
                             valid;
        const uint64_t limit = bad ? (bad & (0 - bad)) - 1 : ~uint64_t(0);
        // (a doubled quote's special is its first: the byte before the bit)
        const uint64_t doubled = afterClose & opens;
        uint64_t specials = (doubled | (breaks & x & valid)) & limit;
        uint64_t delimiter = delimiters & limit;
        // (the feed of CR LF ends nothing)
        uint64_t recordEnds = outsideBreaks & ~(b.feeds & (b.returns << 1 | carriage)) & limit;
        const bool ended = recordEnds != 0;
        uint64_t from = ~uint64_t(0); // (the bits of the record in hand)
        uint64_t marked = (b.high | b.marks) & valid; // (the bytes that mark their field)
        for (; recordEnds; recordEnds &= recordEnds - 1) {
            const unsigned e = unsigned(__builtin_ctzll(recordEnds));
            const uint64_t below = (uint64_t(1) << e) - 1;
            const size_t stop = at + e;
            if (Last && stop - start > most) {
                stopped = true;
                return true;
            }
            if ((marked & below) && int64_t(fields) >= 0)
                Mark(marked & below, delimiter & below);
            marked &= ~below;
            room.end = Put(delimiter & below, at - start, room.end);
            delimiter &= ~below;
            for (uint64_t s = specials & below; s; s &= s - 1) {
                const unsigned i = unsigned(__builtin_ctzll(s));
                *room.special++ = at + i - start - ((doubled >> i) & 1);
            }
            specials &= ~below;
            const uint64_t mine = below & from;
            *room.record++ = {start,
                         stop - start,
                         size_t(room.end - room.endsBase),
                         size_t(room.special - room.specialsBase),
                         (quote | (b.quotes & mine)) != 0,
                         (marks | (b.marks & mine)) != 0,
                         (high | (b.high & mine)) != 0,
                         fields};
            quote = marks = high = 0;
            fields = 0;
            endsAt = size_t(room.end - room.endsBase);
            start = stop + 1;
            // (CR LF: the feed within the block, or the first byte of the next)
            if ((b.returns >> e) & 1)
                if (e < 63 ? (b.feeds >> (e + 1)) & 1 : start < n && p[start] == '\n')
                    ++start;
            from = ~((uint64_t(2) << e) - 1);
            if (Last) {
                stopped = true;
                return true;
            }
        }
        if (bad) {
            stopped = true;
            return true;
        }
        // (once the bit kept for the fields past the 63rd is set, nothing is left to mark)
        if (marked && int64_t(fields) >= 0)
            Mark(marked, delimiter);
        room.end = Put(delimiter, at - start, room.end);
        for (uint64_t s = specials; s; s &= s - 1) {
            const unsigned i = unsigned(__builtin_ctzll(s));
            *room.special++ = at + i - start - ((doubled >> i) & 1);
        }
        quote |= b.quotes & valid & from;
        marks |= b.marks & valid & from;
        high |= b.high & valid & from;
        inside = 0 - (x >> 63);
        opener = (delimiters | closes | outsideBreaks) >> 63;
        closed = closes >> 63;
        carriage = b.returns >> 63;
        // (a record that has run past `most` is not split)
        if (Last && at + 64 > start + most) {
            stopped = true;
            return true;
        }
        return ended;
    }

    // The end of the text reached (unless stopped before): a last record without a line break,
    // where the text ended outside quotes.
    void Finish()
    {
        if (!stopped && inside == 0 && start < n && n - start <= most) {
            if (room.blocks == 0)
                room = Grown(split, room);
            *room.record++ = {start,           n - start,    size_t(room.end - room.endsBase),
                         size_t(room.special - room.specialsBase), quote != 0, marks != 0, high != 0, fields};
        }
    }
};

#if defined(__SSE2__)
// The blocks of the text from `at` while whole ones are left: up to `enough` (or the first stop),
// then on to the first record's end past it; answers where it stopped (past n where the pass
// stops).
size_t SplitRecordsSse2(size_t at, size_t enough, char delimiter, char mark1, char mark2, RecordsState& shared)
{
    RecordsState state = shared;
    const char* const p = state.p;
    const size_t n = state.n;
    for (; at + 64 <= n && at < enough; at += 64) {
        const RecordsBlock b = grid_kernels::ClassifyBlockSse2(p + at, delimiter, mark1, mark2);
        if (state.Take<false>(b, PrefixXor(b.quotes), at, ~uint64_t(0))) {
            if (state.stopped) {
                at = n + 1;
                break;
            }
        }
    }
    for (; at + 64 <= n && !state.stopped; at += 64) {
        const RecordsBlock b = grid_kernels::ClassifyBlockSse2(p + at, delimiter, mark1, mark2);
        state.Take<true>(b, PrefixXor(b.quotes), at, ~uint64_t(0));
    }
    shared = state;
    return state.stopped ? n + 1 : at;
}
#endif

#if QUELM_KERNELS_WIDE
// PrefixXor as a product without carries by all ones.
__attribute__((target("pclmul"))) inline uint64_t PrefixXorClmul(uint64_t x)
{
    return uint64_t(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_set_epi64x(0, int64_t(x)), _mm_set1_epi8(char(0xFF)), 0)));
}

// SplitRecordsSse2's loop, the blocks read 32 bytes at a time (where the processor multiplies
// without carries).
__attribute__((target("avx2,pclmul,popcnt"))) size_t SplitRecordsWide(size_t at, size_t enough, char delimiter,
                                                                      char mark1, char mark2, RecordsState& shared)
{
    RecordsState state = shared;
    const char* const p = state.p;
    const size_t n = state.n;
    for (; at + 64 <= n && at < enough; at += 64) {
        _mm_prefetch(p + at + 1024, _MM_HINT_T0);
        const RecordsBlock b = grid_kernels::ClassifyBlockAvx2(p + at, delimiter, mark1, mark2);
        if (state.Take<false>(b, PrefixXorClmul(b.quotes), at, ~uint64_t(0))) {
            if (state.stopped) {
                at = n + 1;
                break;
            }
        }
    }
    for (; at + 64 <= n && !state.stopped; at += 64) {
        const RecordsBlock b = grid_kernels::ClassifyBlockAvx2(p + at, delimiter, mark1, mark2);
        state.Take<true>(b, PrefixXorClmul(b.quotes), at, ~uint64_t(0));
    }
    shared = state;
    return state.stopped ? n + 1 : at;
}
#endif
} // namespace

size_t KernelSplitRecords(TKernelPath path, std::string_view text, char delimiter, char mark1, char mark2, size_t most,
                          size_t enough, TKernelSplitRecords& split)
{
    const char* const p = text.data();
    const size_t n = text.size();
#if defined(__SSE2__)
    if (path != TKernelPath::plain) {
        RecordsState state{&split,
                           p,
                           n,
                           most,
                           {split.records.data(), split.records.data() + split.records.size(), split.ends.data(),
                            split.ends.data(), split.ends.data() + split.ends.size(), split.specials.data(),
                            split.specials.data(), split.specials.data() + split.specials.size(), 0},
                           0,
                           0,
                           1,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           false};
        state.room = RecordsState::Grown(&split, state.room);
        // (the first stretch, up to `enough`, without the tests for the pass's end: no record in it
        // can run past `most` where `enough` is below it)
        const size_t checked = std::min(enough, most > 128 ? most - 128 : 0);
        size_t at = 0;
#if QUELM_KERNELS_WIDE
        static const bool clmul = __builtin_cpu_supports("pclmul");
        if (path == TKernelPath::avx2 && clmul)
            at = SplitRecordsWide(at, checked, delimiter, mark1, mark2, state);
        else
#endif
            at = SplitRecordsSse2(at, checked, delimiter, mark1, mark2, state);
        if (at < n && !state.stopped) {
            // (the last part block, read from a copy padded with bytes of no kind)
            alignas(16) char last[64] = {};
            std::memcpy(last, p + at, n - at);
            const RecordsBlock b = grid_kernels::ClassifyBlockSse2(last, delimiter, mark1, mark2);
            const uint64_t valid = (uint64_t(1) << (n - at)) - 1;
            if (at < checked)
                state.Take<false>(b, PrefixXor(b.quotes), at, valid);
            else
                state.Take<true>(b, PrefixXor(b.quotes), at, valid);
        }
        state.Finish();
        return size_t(state.room.record - split.records.data());
    }
#else
    (void)path;
#endif
    // the plain way: a record after another, byte by byte
    size_t start = 0, ends = 0, specials = 0, count = 0;
    TKernelRecordScan scan;
    while (start < n && (count == 0 || start < enough)) {
        const size_t length = SplitRecordPlain(p + start, n - start, delimiter, mark1, mark2, most, scan);
        if (length == std::string_view::npos)
            break;
        split.ends.resize(std::max(split.ends.size(), ends + scan.ends.size()));
        std::copy(scan.ends.begin(), scan.ends.end(), split.ends.begin() + ptrdiff_t(ends));
        ends += scan.ends.size();
        split.specials.resize(std::max(split.specials.size(), specials + scan.specials.size()));
        std::copy(scan.specials.begin(), scan.specials.end(), split.specials.begin() + ptrdiff_t(specials));
        specials += scan.specials.size();
        if (count == split.records.size())
            split.records.resize(count + 1);
        uint64_t fields = 0;
        if (scan.marks || scan.high) {
            size_t field = 0, e = 0;
            for (size_t i = 0; i < length; ++i) {
                if (e < scan.ends.size() && i > scan.ends[e]) {
                    ++e;
                    field = std::min<size_t>(field + 1, 63);
                }
                const char c = p[start + i];
                if ((c & 0x80) != 0 || c == mark1 || c == mark2)
                    fields |= uint64_t(1) << field;
            }
        }
        split.records[count++] = {start, length, ends, specials, scan.quote, scan.marks, scan.high, fields};
        const size_t end = start + length;
        start = end + 1;
        if (end < n && p[end] == '\r' && start < n && p[start] == '\n')
            ++start;
        scan.ends.clear();
        scan.specials.clear();
    }
    return count;
}
