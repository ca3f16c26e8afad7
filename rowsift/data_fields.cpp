#include "rowsift/data_fields.h"

#include "common/runtime/shared_routines.h"

#include "platform/rtl/Invariant.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// What a byte is to the splitter: 0 part of a field, 1 white space, 2 the end of the text.
constexpr std::array<unsigned char, 256> data_fields_classes()
{
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        classes[c] = 1;
    classes[0] = 2;
    return classes;
}
constexpr std::array<unsigned char, 256> kFieldClass = data_fields_classes();

inline unsigned char data_fields_class(char c)
{
    return kFieldClass[static_cast<unsigned char>(c)];
}

} // namespace

namespace {

// Where the field that begins at p ends: its first white space byte or the end of the text (its
// NUL, at end or before). Eight bytes are looked at a time while eight lie before end: the first
// of them below 0x21 (white space and NUL are) is found in one step and then looked at alone.
inline char* data_field_end(char* p, const char* end)
{
    constexpr std::uint64_t kBelow = 0x2121212121212121ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, p, 8);
        const std::uint64_t low = (eight - kBelow) & ~eight & kHigh;
        if (!low) {
            p += 8;
            continue;
        }
        p += __builtin_ctzll(low) / 8; // the lowest marked byte is below 0x21 (the others may not be)
        if (data_fields_class(*p) != 0)
            return p;
        ++p; // a control character inside the field
    }
    while (data_fields_class(*p) == 0)
        ++p;
    return p;
}

} // namespace

namespace {

// The plain way from p on, the fields before p already in fields (and lengths): p stands where a
// field may begin.
void split_plain_from(char* p, const char* end, std::vector<char*>& fields, std::size_t wanted,
                      std::vector<std::size_t>* lengths)
{
    for (;;) {
        while (data_fields_class(*p) == 1)
            ++p;
        if (!*p)
            return;
        const char quote = (*p == '\'' || *p == '"' || *p == '`') ? *p : 0;
        if (quote) {
            char* start = nullptr;
            const bool more = unquote_field_in_place(p, start); // as split_fields
            fields.push_back(start);
            if (lengths)
                lengths->push_back(std::strlen(start));
            if (!more || fields.size() == wanted)
                return;
            continue;
        }
        char* start = p;
        p = data_field_end(p, end);
        fields.push_back(start);
        if (lengths)
            lengths->push_back(static_cast<std::size_t>(p - start));
        if (!*p)
            return;
        *p++ = 0;
        if (fields.size() == wanted)
            return;
    }
}

// The place of the lowest bit that is set (bits is not 0).
inline std::size_t low_bit(std::uint64_t bits)
{
    return static_cast<unsigned>(__builtin_ctzll(bits));
}

// A row split 64 bytes at a time. Each step comes as bits, one a byte: the bytes that separate
// fields (white space and NUL), the NUL bytes and the quotes. A field begins where a byte that
// separates is followed by one that does not, and ends where the reverse happens: the bits where
// the separating bits change come in turns (a begin, an end, ...) and are taken a field (a begin
// and its end) at a time.
struct block_split {
    char** fields;          // room for every field the row can hold, up to wanted
    std::size_t* lengths;   // the same, or null
    std::size_t wanted;
    std::size_t count = 0;  // fields found
    char* start = nullptr;  // the field begun in a step before and not yet ended
    std::uint64_t before = 1; // whether the byte before the step separates (the row's start does)
    char* quoted = nullptr; // a field that begins with a quote, where the plain way goes on

    // The field from `from` to the separator at `here`; true when it is the last one wanted.
    bool field(char* from, char* here)
    {
        fields[count] = from;
        if (lengths)
            lengths[count] = static_cast<std::size_t>(here - from);
        *here = 0; // (the row's NUL, when it ends the field, stays as it is; nothing past it is taken)
        return ++count == wanted;
    }

    // Takes the 64 bytes at `at`; true once the row is done.
    bool take(char* at, std::uint64_t separates, std::uint64_t nul, std::uint64_t quotes)
    {
        std::uint64_t changes = separates ^ (separates << 1 | before);
        before = separates >> 63;
        if (nul)
            changes &= nul ^ (nul - 1); // nothing past the first NUL, where the row ends
        std::uint64_t begins = changes & ~separates, ends = changes & separates;
        // A field that begins with a quote is the plain way's, and so is the rest of the row.
        char* quote_at = nullptr;
        if (const std::uint64_t begins_quoted = begins & quotes) {
            const std::uint64_t below = (begins_quoted & (0 - begins_quoted)) - 1;
            begins &= below;
            ends &= below;
            quote_at = at + low_bit(begins_quoted);
        }
        if (start) {
            if (!ends)
                return false; // (a field that runs on has no NUL or quote that begins a field here)
            if (field(start, at + low_bit(ends)))
                return true;
            ends &= ends - 1;
            start = nullptr;
        }
        // Each end now has its field's begin before it; a begin left over is of a field that runs on.
        while (ends) {
            char* const from = at + low_bit(begins);
            begins &= begins - 1;
            if (field(from, at + low_bit(ends)))
                return true;
            ends &= ends - 1;
        }
        if (begins)
            start = at + low_bit(begins);
        quoted = quote_at;
        return nul || quote_at;
    }
};

// The bits of 64 bytes.
struct step_bits {
    std::uint64_t separates, nul, quotes;
};

// Splits the row 64 bytes at a time, each step read where it stands while its bytes lie within
// the row, its NUL and the room after it, else from a copy of the row's last bytes; a field that
// begins with a quote and the rest of the row after it go the plain way.
template <class Classify>
__attribute__((always_inline)) inline void split_in_steps(const data_row& given, std::vector<char*>& fields, std::size_t wanted,
                                                          std::vector<std::size_t>* lengths, Classify classify)
{
    const data_row row = given; // (held in registers: the fields' bytes written may alias it)
    constexpr std::size_t kStep = 64;
    // Room for as many fields as the row can hold (one byte and a separator each), written in
    // place, then cut to those found (a row like the one before takes no new room).
    const std::size_t most = std::min(wanted, row.length / 2 + 1);
    if (fields.size() < most)
        fields.resize(most);
    if (lengths && lengths->size() < most)
        lengths->resize(most);
    block_split split{fields.data(), lengths ? lengths->data() : nullptr, wanted};
    const std::size_t readable = row.length + 1 + row.room;
    for (std::size_t at = 0;; at += kStep) {
        char* const p = row.text + at;
        // (the first half alone where the row's NUL lies in it: a short row, or a row's last bytes)
        const bool half = row.length - at < kStep / 2;
        step_bits bits;
        if (at + kStep <= readable) {
            bits = classify(p, half);
        } else {
            char tail[kStep] = {};
            std::memcpy(tail, p, row.length - at);
            bits = classify(tail, half);
        }
        if (split.take(p, bits.separates, bits.nul, bits.quotes))
            break;
    }
    fields.resize(split.count);
    if (lengths)
        lengths->resize(split.count);
    if (split.quoted && split.count < wanted)
        split_plain_from(split.quoted, row.text + row.length, fields, wanted, lengths);
}


void split_plain(const data_row& row, std::vector<char*>& fields, std::size_t wanted, std::vector<std::size_t>* lengths)
{
    fields.clear();
    if (lengths)
        lengths->clear();
    split_plain_from(row.text, row.text + row.length, fields, wanted, lengths);
}

#if defined(__SSE2__)
// The bits of the 64 bytes at p (or of the first 32 alone, the others' bits 0, where `half`).
inline step_bits classify_sse2(const char* p, bool half)
{
    const __m128i zero = _mm_setzero_si128(), nine = _mm_set1_epi8(9), four = _mm_set1_epi8(4);
    const __m128i blank = _mm_set1_epi8(' '), apostrophe = _mm_set1_epi8('\''), quote = _mm_set1_epi8('"'),
                  backquote = _mm_set1_epi8('`');
    step_bits bits{0, 0, 0};
    for (int k = 0; k < (half ? 2 : 4); ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // \t \n \v \f \r are the five bytes from 9: at most 4 once 9 is taken away
        const __m128i controls = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, nine), four), zero);
        const __m128i nuls = _mm_cmpeq_epi8(v, zero);
        const __m128i separates = _mm_or_si128(_mm_or_si128(controls, nuls), _mm_cmpeq_epi8(v, blank));
        const __m128i quotes = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, apostrophe), _mm_cmpeq_epi8(v, quote)),
                                            _mm_cmpeq_epi8(v, backquote));
        const auto mask = [k](__m128i m) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << (16 * k);
        };
        bits.separates |= mask(separates);
        bits.nul |= mask(nuls);
        bits.quotes |= mask(quotes);
    }
    return bits;
}

void split_sse2(const data_row& row, std::vector<char*>& fields, std::size_t wanted, std::vector<std::size_t>* lengths)
{
    split_in_steps(row, fields, wanted, lengths, classify_sse2);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ROWSIFT_SPLIT_WIDE 1
__attribute__((target("avx2"), always_inline)) inline step_bits classify_avx2(const char* p, bool half)
{
    const __m256i zero = _mm256_setzero_si256(), nine = _mm256_set1_epi8(9), four = _mm256_set1_epi8(4);
    const __m256i blank = _mm256_set1_epi8(' '), apostrophe = _mm256_set1_epi8('\''),
                  quote = _mm256_set1_epi8('"'), backquote = _mm256_set1_epi8('`');
    step_bits bits{0, 0, 0};
    for (int k = 0; k < (half ? 1 : 2); ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i controls = _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(v, nine), four), zero);
        const __m256i nuls = _mm256_cmpeq_epi8(v, zero);
        const __m256i separates = _mm256_or_si256(_mm256_or_si256(controls, nuls), _mm256_cmpeq_epi8(v, blank));
        const __m256i quotes = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, apostrophe), _mm256_cmpeq_epi8(v, quote)),
            _mm256_cmpeq_epi8(v, backquote));
        const auto mask = [k](__m256i m) __attribute__((target("avx2"))) {
            return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(m))} << (32 * k);
        };
        bits.separates |= mask(separates);
        bits.nul |= mask(nuls);
        bits.quotes |= mask(quotes);
    }
    return bits;
}

__attribute__((target("avx2"))) void split_avx2(const data_row& row, std::vector<char*>& fields, std::size_t wanted,
                                                std::vector<std::size_t>* lengths)
{
    split_in_steps(row, fields, wanted, lengths, [](const char* p, bool half) __attribute__((target("avx2"))) {
        return classify_avx2(p, half);
    });
}
#else
#define ROWSIFT_SPLIT_WIDE 0
#endif

} // namespace

namespace {

row_splitter split_function_of(row_split_way way)
{
#if ROWSIFT_SPLIT_WIDE
    if (way == row_split_way::avx2)
        return split_avx2;
#endif
#if defined(__SSE2__)
    if (way != row_split_way::plain)
        return split_sse2;
#endif
    return split_plain;
}

} // namespace

void split_data_row(char* text, std::vector<char*>& fields, std::size_t wanted)
{
    split_data_row(data_row{text, std::strlen(text)}, fields, wanted);
}

void split_data_row(char* text, std::size_t length, std::vector<char*>& fields, std::size_t wanted,
                    std::vector<std::size_t>* lengths)
{
    split_data_row(data_row{text, length}, fields, wanted, lengths);
}

void split_data_row(data_row row, std::vector<char*>& fields, std::size_t wanted, std::vector<std::size_t>* lengths)
{
    QUELM_INVARIANT(row.text != nullptr && wanted > 0, "a row is split into the fields that are read");
    QUELM_INVARIANT(row.text[row.length] == 0, "a row ends with its NUL");
    chosen_row_splitter()(row, fields, wanted, lengths);
}

row_splitter chosen_row_splitter()
{
    static const row_splitter chosen = split_function_of(chosen_row_split_way());
    return chosen;
}

void split_data_row(row_split_way way, data_row row, std::vector<char*>& fields, std::size_t wanted,
                    std::vector<std::size_t>* lengths)
{
    QUELM_INVARIANT(row.text != nullptr && wanted > 0, "a row is split into the fields that are read");
    QUELM_INVARIANT(row.text[row.length] == 0, "a row ends with its NUL");
    split_function_of(way)(row, fields, wanted, lengths);
}

std::size_t format_g(double value, char* out)
{
    if (std::isfinite(value)) {
        const auto [end, ec] = std::to_chars(out, out + kFormatGSize - 1, value, std::chars_format::general, 6);
        if (ec == std::errc()) {
            *end = 0;
            return static_cast<std::size_t>(end - out);
        }
    }
    const std::string text = format_double("%g", value);
    const std::size_t n = std::min(text.size(), kFormatGSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return n;
}
