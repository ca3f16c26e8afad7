// A field of UTF-8 bytes made into a cell text in one walk (see the header).
#include "components/grid/Utf8CellKernels.h"

#include "components/grid/CellText.h"
#include "platform/rtl/System.h"

std::atomic<const TUtf8CellTables*> gUtf8CellTables{nullptr};

TUtf8CellTables::TUtf8CellTables()
{
    // (made once, in static storage: its bytes are zero before, and only those of the characters
    // of two bytes are written)
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead)
        for (unsigned next = 0x80; next <= 0xBF; ++next) {
            const char32_t c = char32_t((lead & 0x1F) << 6 | (next & 0x3F));
            const size_t at = lead | next << 8;
            const unsigned char bytes[2] = {static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)};
            std::memcpy(&unit[at], bytes, 2);
            narrow[at] = FitsCodePage(c) ? static_cast<unsigned char>(CodePageByte(c)) : 0;
        }
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        const char16_t c = CodePageCharacter(char(byte));
        const unsigned char bytes[2] = {static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)};
        std::memcpy(&codePageUnit[byte], bytes, 2);
    }
}

const TUtf8CellTables& MakeUtf8CellTables()
{
    static const TUtf8CellTables tables;
    gUtf8CellTables.store(&tables, std::memory_order_release);
    return tables;
}

size_t Utf8CellSequence(const unsigned char* p, size_t left, char32_t& c)
{
    const unsigned char b = p[0];
    const size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    bool valid = len > 0 && len <= left;
    for (size_t k = 1; valid && k < len; ++k)
        valid = (p[k] & 0xC0) == 0x80;
    if (valid && len == 3)
        valid = !(b == 0xE0 && p[1] < 0xA0) && !(b == 0xED && p[1] >= 0xA0);
    if (valid && len == 4)
        valid = !(b == 0xF0 && p[1] < 0x90) && !(b == 0xF4 && p[1] >= 0x90);
    if (!valid)
        return 0;
    c = char32_t(b & (0x7F >> len));
    for (size_t k = 1; k < len; ++k)
        c = (c << 6) | char32_t(p[k] & 0x3F);
    return len;
}

namespace {

// A UTF-16 unit written high byte first.
inline void Utf8CellPutUnit(char* at, char32_t unit)
{
    at[0] = char(unit >> 8);
    at[1] = char(unit & 0xFF);
}

// The field's bytes from i on (a character's start) written wide: the marker at `wide`, the units
// of the characters before i already at wide + 2 (o is past them).
template <bool Write>
TUtf8Cell Utf8CellWiden(const unsigned char* p, size_t i, size_t n, char* wide, size_t o,
                        const TUtf8CellTables& tables)
{
    if constexpr (Write) {
        wide[0] = kWideCellMarker[0];
        wide[1] = kWideCellMarker[1];
    }
    for (;;) {
        if (n >= 8) {
            // (ASCII a word at a time, as the narrowing walk takes it)
            uint64_t word;
            if (i + 8 <= n) {
                std::memcpy(&word, p + i, 8);
            } else {
                if (i >= n)
                    break;
                std::memcpy(&word, p + n - 8, 8);
                word >>= 8 * (i + 8 - n);
            }
            if constexpr (Write)
                Utf8CellPutAsciiUnits(wide + o, word);
            const uint64_t high = word & 0x8080808080808080ull;
            const size_t ascii = size_t(std::countr_zero(high)) >> 3;
            i += ascii;
            o += 2 * ascii;
            if (high == 0)
                continue;
        } else {
            if (i >= n)
                break;
            if (p[i] < 0x80) {
                if constexpr (Write)
                    Utf8CellPutUnit(wide + o, p[i]);
                o += 2;
                ++i;
                continue;
            }
        }
        if (i + 1 < n) {
            uint16_t pair;
            std::memcpy(&pair, p + i, 2);
            if (tables.unit[pair] != 0) {
                if constexpr (Write)
                    std::memcpy(wide + o, &tables.unit[pair], 2);
                o += 2;
                i += 2;
                continue;
            }
        }
        char32_t c;
        const size_t len = Utf8CellSequence(p + i, n - i, c);
        if (len == 0)
            return {TUtf8CellKind::other, 0, 0};
        if (c >= 0x10000) {
            if constexpr (Write) {
                Utf8CellPutUnit(wide + o, 0xD800 + ((c - 0x10000) >> 10));
                Utf8CellPutUnit(wide + o + 2, 0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            o += 4;
        } else {
            if constexpr (Write)
                Utf8CellPutUnit(wide + o, c);
            o += 2;
        }
        i += len;
    }
    // (the last word's zero bytes past the field counted)
    return {TUtf8CellKind::wide, o - 2 * (i - n), n + 8};
}

// The o bytes narrowed at `out` written as the wide form's units at `units`, eight at a time.
// (The room's narrow part holds n + 8 bytes, o < n: a word read past the o bytes lies within it,
// those bytes taken as zero; units written past the o bytes' are written over by the walk's next.)
void Utf8CellWidenNarrowed(const char* out, size_t o, char* units, const TUtf8CellTables& tables)
{
    for (size_t k = 0; k < o; k += 8) {
        uint64_t word;
        std::memcpy(&word, out + k, 8);
        if (o - k < 8)
            word &= ~uint64_t(0) >> (8 * (8 - (o - k)));
        // (the word written as ASCII, its bytes beyond ASCII then written over through the table)
        Utf8CellPutAsciiUnits(units + 2 * k, word);
        for (uint64_t high = word & 0x8080808080808080ull; high != 0; high &= high - 1) {
            const size_t j = k + (size_t(std::countr_zero(high)) >> 3);
            std::memcpy(units + 2 * j, &tables.codePageUnit[static_cast<unsigned char>(out[j])], 2);
        }
    }
}

} // namespace

template <bool Write>
TUtf8Cell Utf8CellWalkOn(const unsigned char* p, const unsigned char* from, size_t n, char* out, size_t o)
{
    const TUtf8CellTables& tables = Utf8CellTables();
    size_t i = size_t(from - p);
    // (wide from i on, the o bytes narrowed before it widened)
    const auto widen = [&] {
        char* const wide = Write ? out + n + 8 : nullptr;
        if constexpr (Write)
            Utf8CellWidenNarrowed(out, o, wide + 2, tables);
        return Utf8CellWiden<Write>(p, i, n, wide, 2 + 2 * o, tables);
    };
    // (a character at a time until one the code page lacks)
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if constexpr (Write)
                out[o] = char(b);
            ++o;
            ++i;
            continue;
        }
        if (i + 1 < n) {
            uint16_t pair;
            std::memcpy(&pair, p + i, 2);
            if (const unsigned char byte = tables.narrow[pair]) {
                if constexpr (Write)
                    out[o] = char(byte);
                ++o;
                i += 2;
                continue;
            }
            if (tables.unit[pair] != 0)
                return widen();
        }
        char32_t c;
        const size_t len = Utf8CellSequence(p + i, n - i, c);
        if (len == 0)
            return {TUtf8CellKind::other, 0, 0};
        if (len == 4 || !FitsCodePage(c))
            return widen();
        if constexpr (Write)
            out[o] = CodePageByte(c);
        ++o;
        i += len;
    }
    return {TUtf8CellKind::narrow, o, 0};
}

template <bool Write>
TUtf8Cell Utf8CellWidenOn(const unsigned char* p, const unsigned char* from, size_t n, char* out, size_t o)
{
    const TUtf8CellTables& tables = Utf8CellTables();
    char* const wide = Write ? out + n + 8 : nullptr;
    char* const units = Write ? wide + 2 : nullptr;
    if constexpr (Write) {
        wide[0] = kWideCellMarker[0];
        wide[1] = kWideCellMarker[1];
        Utf8CellWidenNarrowed(out, o, units, tables);
    }
    // (as the narrowing walk, a unit a letter: u units written)
    const unsigned char* const end = p + n;
    const unsigned char* const last8 = end - 8;
    const unsigned char* q = from;
    size_t u = o;
    for (;;) {
        uint64_t word;
        if (!Utf8CellWordAt(q, last8, end, word))
            break;
        if constexpr (Write)
            Utf8CellPutAsciiUnits(units + 2 * u, word);
        const uint64_t high = word & 0x8080808080808080ull;
        const size_t ascii = size_t(std::countr_zero(high)) >> 3;
        q += ascii;
        u += ascii;
        if (high == 0)
            continue;
        if (q + 1 < end) {
            uint16_t pair;
            std::memcpy(&pair, q, 2);
            if (tables.unit[pair] != 0) {
                if constexpr (Write)
                    std::memcpy(units + 2 * u, &tables.unit[pair], 2);
                ++u;
                q += 2;
                continue;
            }
        }
        char32_t c;
        const size_t len = Utf8CellSequence(q, size_t(end - q), c);
        if (len == 0)
            return {TUtf8CellKind::other, 0, 0};
        if (c >= 0x10000) {
            if constexpr (Write) {
                Utf8CellPutUnit(units + 2 * u, 0xD800 + ((c - 0x10000) >> 10));
                Utf8CellPutUnit(units + 2 * u + 2, 0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            u += 2;
        } else {
            if constexpr (Write)
                Utf8CellPutUnit(units + 2 * u, c);
            ++u;
        }
        q += len;
    }
    // (the last word's zero bytes past the field counted)
    return {TUtf8CellKind::wide, 2 + 2 * (u - size_t(q - end)), n + 8};
}

template TUtf8Cell Utf8CellWidenOn<true>(const unsigned char*, const unsigned char*, size_t, char*, size_t);
template TUtf8Cell Utf8CellWidenOn<false>(const unsigned char*, const unsigned char*, size_t, char*, size_t);
template TUtf8Cell Utf8CellWalkOn<true>(const unsigned char*, const unsigned char*, size_t, char*, size_t);
template TUtf8Cell Utf8CellWalkOn<false>(const unsigned char*, const unsigned char*, size_t, char*, size_t);

TUtf8Cell Utf8FieldToCellAt(const char* bytes, size_t n, char* out)
{
    return Utf8CellWalk<true>(reinterpret_cast<const unsigned char*>(bytes), n, out);
}

TUtf8Cell Utf8FieldCellSize(const char* bytes, size_t n)
{
    return Utf8CellSize(reinterpret_cast<const unsigned char*>(bytes), n);
}
