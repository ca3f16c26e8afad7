#pragma once
// A field of UTF-8 bytes made into a cell text in one walk: the code page's bytes where every
// character fits the code page, the wide form (the marker, then each UTF-16 unit high byte first)
// where one does not. The walk narrows the field until a character the code page lacks; the field
// is then wide, its bytes narrowed so far widened where they were written (into the room's second
// part) and the walk goes on wide from there, the field's start not read again. ASCII is read and
// written a word at a time, a character of two bytes through tables of its two bytes. Bytes that
// are no UTF-8 are left to the caller's general reading (OutsideTextToCellText says what becomes
// of them).
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum class TUtf8CellKind : uint8_t {
    narrow, // every character is the code page's: a byte a character
    wide,   // the wide form
    other,  // bytes that are no UTF-8: nothing said, whatever was written
};

struct TUtf8Cell {
    TUtf8CellKind kind;
    size_t size; // the cell text's bytes (narrow or wide)
    size_t at;   // where in the room it starts
};

// The room Utf8FieldToCellAt takes for a field of n bytes (the bytes past the cell text's may be
// written over): the narrow form's and the wide one's.
constexpr size_t Utf8CellRoom(size_t n)
{
    return 3 * n + 24;
}

// The cell text of the n bytes at `bytes`, written into `out` (Utf8CellRoom(n) bytes of room),
// from out + answer.at on.
TUtf8Cell Utf8FieldToCellAt(const char* bytes, size_t n, char* out);
// What Utf8FieldToCellAt answers for the same bytes, nothing written.
TUtf8Cell Utf8FieldCellSize(const char* bytes, size_t n);

// The length of the UTF-8 sequence of several bytes at p (of `left`), 0 where it is not a valid
// one (overlong forms, surrogates and code points past U+10FFFF are not); its code point in `c`.
size_t Utf8CellSequence(const unsigned char* p, size_t left, char32_t& c);

// ---- the walk, in line for the CSV reader's loop over its fields

// Each character of two bytes, read by its two bytes as a little-endian 16-bit word (the lead byte
// low): its byte of the code page (0 where the code page has none, or where the two bytes are no
// such character), and its UTF-16 unit high byte first in memory (0 where the bytes are none);
// each byte of the code page's unit, high byte first.
struct TUtf8CellTables {
    unsigned char narrow[0x10000];
    uint16_t unit[0x10000];
    uint16_t codePageUnit[0x100];
    TUtf8CellTables();
};
extern std::atomic<const TUtf8CellTables*> gUtf8CellTables;
const TUtf8CellTables& MakeUtf8CellTables();
inline const TUtf8CellTables& Utf8CellTables()
{
    const TUtf8CellTables* tables = gUtf8CellTables.load(std::memory_order_acquire);
    return tables ? *tables : MakeUtf8CellTables();
}

// The walk from `from` on where it leaves the word at a time: a field of fewer than eight bytes, a
// character of three or four bytes, one the code page lacks, bytes that are no UTF-8. `narrow`
// bytes are written before `from`.
template <bool Write>
TUtf8Cell Utf8CellWalkOn(const unsigned char* p, const unsigned char* from, size_t n, char* out, size_t narrow);
// The walk of a field of eight bytes or more gone wide at `from`, a letter of two bytes the code
// page lacks: the `narrow` bytes written before it widened, then the rest of the field.
template <bool Write>
TUtf8Cell Utf8CellWidenOn(const unsigned char* p, const unsigned char* from, size_t n, char* out, size_t narrow);

// The eight bytes of a word of ASCII (the first in its low byte) written as UTF-16 units, high
// byte first: 16 bytes.
__attribute__((always_inline)) inline void Utf8CellPutAsciiUnits(char* at, uint64_t word)
{
#if defined(__SSE2__)
    const __m128i units = _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_cvtsi64_si128(static_cast<long long>(word)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), units);
#else
    for (int k = 0; k < 8; ++k, word >>= 8) {
        at[2 * k] = 0;
        at[2 * k + 1] = char(word & 0xFF);
    }
#endif
}

// The word of a field at q (last8: the field's end less eight bytes, the field being of eight or
// more): its next eight bytes, or those of the word that ends it shifted down (zero bytes past
// the field); false at the field's end.
__attribute__((always_inline)) inline bool Utf8CellWordAt(const unsigned char* q, const unsigned char* last8,
                                                         const unsigned char* end, uint64_t& word)
{
    if (q <= last8) {
        std::memcpy(&word, q, 8);
        return true;
    }
    if (q >= end)
        return false;
    std::memcpy(&word, last8, 8);
    word >>= 8 * size_t(q - last8);
    return true;
}

template <bool Write>
__attribute__((always_inline)) inline TUtf8Cell Utf8CellWalk(const unsigned char* p, size_t n, char* out)
{
    if (n < 8)
        return Utf8CellWalkOn<Write>(p, p, n, out, 0);
    const TUtf8CellTables& tables = Utf8CellTables();
    const unsigned char* const end = p + n;
    const unsigned char* const last8 = end - 8;
    const unsigned char* q = p;
    size_t o = 0;
    for (;;) {
        // (a word of the field, or the word that ends it with zero bytes past it; written whole,
        // kept up to its first byte beyond ASCII: o <= q - p, so it fits the room)
        uint64_t word;
        if (!Utf8CellWordAt(q, last8, end, word))
            break;
        if constexpr (Write)
            std::memcpy(out + o, &word, 8);
        const uint64_t high = word & 0x8080808080808080ull;
        const size_t ascii = size_t(std::countr_zero(high)) >> 3; // (8 where none)
        q += ascii;
        o += ascii;
        if (high == 0)
            continue;
        // (a byte beyond ASCII at q, within the field)
        if (q + 1 < end) {
            uint16_t pair;
            std::memcpy(&pair, q, 2);
            if (const unsigned char byte = tables.narrow[pair]) {
                if constexpr (Write)
                    out[o] = char(byte);
                ++o;
                q += 2;
                continue;
            }
            if (tables.unit[pair] != 0)
                return Utf8CellWidenOn<Write>(p, q, n, out, o);
        }
        return Utf8CellWalkOn<Write>(p, q, n, out, o);
    }
    // (the last word's zero bytes past the field counted)
    return {TUtf8CellKind::narrow, o - size_t(q - end), 0};
}

// What Utf8CellWalk<false> answers, from counts: a field of ASCII and letters of two bytes is as
// many letters as it has bytes less its lead bytes, narrow or wide as the letters of two bytes say
// (each read through the table where its lead byte stands). The bytes are taken 16 at a time, the
// bits of those beyond ASCII and of the lead bytes among them as masks; a field of any other kind
// is left to the walk.
__attribute__((always_inline)) inline TUtf8Cell Utf8CellSize(const unsigned char* p, size_t n)
{
#if defined(__SSE2__)
    if (n < 8)
        return Utf8CellWalkOn<false>(p, p, n, nullptr, 0);
    const TUtf8CellTables& tables = Utf8CellTables();
    const __m128i belowLeads = _mm_set1_epi8(-65); // (a byte read as signed above it: ASCII or a lead)
    size_t leads = 0;
    unsigned carry = 0; // (a continuation due at the next block's first byte)
    bool beyond = false;
    for (size_t i = 0; i < n; i += 16) {
        __m128i block;
        unsigned shift = 0; // (the bytes of the block read before i)
        if (i + 16 <= n) {
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        } else if (n >= 16) {
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
            shift = unsigned(i + 16 - n);
        } else {
            // (8 to 15 bytes: two words, the second's bytes past the field zero)
            uint64_t low, highWord = 0;
            std::memcpy(&low, p, 8);
            if (n > 8) {
                std::memcpy(&highWord, p + n - 8, 8);
                highWord >>= 8 * (16 - n);
            }
            block = _mm_set_epi64x(static_cast<long long>(highWord), static_cast<long long>(low));
        }
        const unsigned high = unsigned(_mm_movemask_epi8(block)) >> shift;
        if (high == 0) {
            if (carry != 0)
                return Utf8CellWalkOn<false>(p, p, n, nullptr, 0);
            continue;
        }
        const unsigned lead = (unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(block, belowLeads))) >> shift) & high;
        // (each continuation right after a lead, and none else)
        const unsigned due = lead << 1 | carry;
        if ((high ^ lead) != (due & 0xFFFF))
            return Utf8CellWalkOn<false>(p, p, n, nullptr, 0);
        carry = due >> 16;
        for (unsigned rest = lead; rest != 0; rest &= rest - 1) {
            const size_t at = i + size_t(std::countr_zero(rest));
            if (at + 1 >= n)
                return Utf8CellWalkOn<false>(p, p, n, nullptr, 0);
            uint16_t pair;
            std::memcpy(&pair, p + at, 2);
            ++leads;
            if (tables.narrow[pair] != 0)
                continue;
            if (tables.unit[pair] == 0)
                return Utf8CellWalkOn<false>(p, p, n, nullptr, 0);
            beyond = true;
        }
    }
    if (carry != 0)
        return Utf8CellWalkOn<false>(p, p, n, nullptr, 0);
    const size_t letters = n - leads;
    if (beyond)
        return {TUtf8CellKind::wide, 2 + 2 * letters, n + 8};
    return {TUtf8CellKind::narrow, letters, 0};
#else
    return Utf8CellWalk<false>(p, n, nullptr);
#endif
}
