// Rows packed as runs into a deflate stream of our own, and the PNG file around it.
#include "plotwell/app/imagelib/img_png_runs.h"

#include "plotwell/app/imagelib/img_codecs.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <ctime>

namespace {

// deflate's fixed codes (written lowest bit first, so each code is kept bit-reversed)
std::uint32_t reversed(std::uint32_t code, unsigned bits)
{
    std::uint32_t r = 0;
    for (unsigned i = 0; i < bits; ++i) r |= ((code >> i) & 1u) << (bits - 1 - i);
    return r;
}

struct fixed_codes {
    std::array<std::uint32_t, 288> literal{};
    std::array<std::uint8_t, 288> literal_bits{};
    // a match's length 3 .. 258: its code and extra bits together, and their count
    std::array<std::uint32_t, 259> length{};
    std::array<std::uint8_t, 259> length_bits{};
    // a length's symbol (257 .. 285), extra bits and their count
    std::array<std::uint16_t, 259> length_symbol{};
    std::array<std::uint16_t, 259> length_extra{};
    std::array<std::uint8_t, 259> length_extra_bits{};

    fixed_codes()
    {
        for (std::uint32_t v = 0; v < 288; ++v) {
            std::uint32_t code;
            unsigned bits;
            if (v < 144) code = 0x30 + v, bits = 8;
            else if (v < 256) code = 0x190 + (v - 144), bits = 9;
            else if (v < 280) code = v - 256, bits = 7;
            else code = 0xC0 + (v - 280), bits = 8;
            literal[v] = reversed(code, bits);
            literal_bits[v] = static_cast<std::uint8_t>(bits);
        }
        static const std::uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const std::uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (unsigned len = 3; len <= 258; ++len) {
            int c = 28;
            while (base[c] > len) --c;
            const unsigned symbol = 257 + static_cast<unsigned>(c);
            length[len] = literal[symbol] | ((len - base[c]) << literal_bits[symbol]);
            length_bits[len] = static_cast<std::uint8_t>(literal_bits[symbol] + extra[c]);
            length_symbol[len] = static_cast<std::uint16_t>(symbol);
            length_extra[len] = static_cast<std::uint16_t>(len - base[c]);
            length_extra_bits[len] = extra[c];
        }
    }
};
const fixed_codes& codes()
{
    static const fixed_codes c;
    return c;
}

// Tokens: a literal byte (its value), or a match of 3 .. 258 bytes 1 .. 32,768 bytes back (the
// distance less one from bit 9 on, the length below it).
constexpr std::uint32_t kMatch = 0x80000000u;
std::uint32_t match_token(std::size_t length, std::size_t distance)
{
    return kMatch | static_cast<std::uint32_t>((distance - 1) << 9 | length);
}
std::size_t token_length(std::uint32_t t) { return t & 0x1FF; }
std::uint32_t token_distance(std::uint32_t t) { return ((t >> 9) & 0x7FFF) + 1; }
// A distance's symbol (0 .. 29), its extra bits and their count.
struct distance_symbol {
    unsigned symbol, extra_bits;
    std::uint32_t extra;
};
distance_symbol symbol_of(std::uint32_t distance)
{
    const std::uint32_t x = distance - 1;
    if (x < 4) return {x, 0, 0};
    const unsigned top = 31u - static_cast<unsigned>(__builtin_clz(x));
    const unsigned symbol = 2 * top + ((x >> (top - 1)) & 1u);
    const unsigned extra_bits = symbol / 2 - 1;
    return {symbol, extra_bits, x - ((2u + (symbol & 1u)) << extra_bits)};
}
// The shortest match back to an earlier row's bytes: a shorter one, far back, takes about the bits
// of its literals, and its distances lengthen the codes of the runs' distance.
constexpr std::size_t kEarliest = 6;
// The bits of the table's places (a small table: what it is to find is a few letters' and marks'
// bytes).
constexpr unsigned kHashBits = 13;
// Four bytes' place in the table of where they were last seen.
std::uint32_t hash4(const std::uint8_t* at)
{
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
}

// The number of bytes from i on (to n at most) where a[k] == b[k], sixteen or eight at a time.
std::size_t equal_from(const std::uint8_t* a, const std::uint8_t* b, std::size_t i, std::size_t n)
{
    std::size_t k = i;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(wa, wb))) & 0xFFFFu;
        if (differ) return k - i + static_cast<std::size_t>(__builtin_ctz(differ));
    }
#endif
    for (; k + 8 <= n; k += 8) {
        std::uint64_t wa, wb;
        std::memcpy(&wa, a + k, 8);
        std::memcpy(&wb, b + k, 8);
        if (wa != wb) return k - i + static_cast<std::size_t>(__builtin_ctzll(wa ^ wb) / 8);
    }
    while (k < n && a[k] == b[k]) ++k;
    return k - i;
}

// Adler-32 after `count` more bytes of `value` (the sums in closed form).
std::uint32_t adler_run(std::uint32_t adler, std::uint8_t value, std::uint64_t count)
{
    constexpr std::uint64_t m = 65521;
    const std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
    const std::uint64_t na = (a + count % m * value) % m;
    const std::uint64_t triangle = (count % 2 == 0 ? (count / 2) % m * ((count + 1) % m) : count % m * ((count + 1) / 2 % m)) % m;
    const std::uint64_t nb = (b + count % m * a + triangle * value) % m;
    return static_cast<std::uint32_t>(nb << 16 | na);
}

} // namespace

img_png_runs::img_png_runs(std::uint32_t width, std::uint32_t height, int channels)
    : width_(width), height_(height), channels_(channels == 1 ? 1 : 3),
      row_bytes_(std::size_t(width) * std::size_t(channels == 1 ? 1 : 3)), above_(row_bytes_ + 1, 0),
      plain_(row_bytes_ + 1, 0), up_(row_bytes_ + 1, 0),
      row_distance_(row_bytes_ + 1 <= kWindow)
{
    if (row_distance_) row_match_bits_ = 5 + symbol_of(static_cast<std::uint32_t>(row_bytes_ + 1)).extra_bits;
    up_tokens_.tokens.reserve(row_bytes_ + 1);
    plain_tokens_.tokens.reserve(row_bytes_ + 1);
    // zlib's header: deflate with a window of 32 kB, the fastest kind of packing, no dictionary
    byte(0x78);
    byte(0x01);
    block_tokens_.reserve(kBlockTokens + row_bytes_ + 1);
    zero_row_.assign(row_bytes_ + 1, 0);
    zero_row_[0] = 2;
    // (the rows a match may reach back into: the window, and the row it starts in)
    history_.resize(kWindow / (row_bytes_ + 1) + 2);
    history_zero_.assign(history_.size(), 0);
    earlier_.assign(std::size_t(1) << kHashBits, 0);
    // (places in the stream are kept in 32 bits)
    hashing_ = std::uint64_t(height_) * (row_bytes_ + 1) < 0xFFFFFFF0u;
    // (the bits of a row of zeros: a literal and runs of it, by the fixed codes)
    zero_row_bits_ = 16 + (row_bytes_ + 256) / 258 * 13;
}

std::uint64_t img_png_runs::packed_bytes() const
{
    return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + used_;
}

void img_png_runs::byte(std::uint8_t b)
{
    if (used_ == kBlock) {
        blocks_.emplace_back(new std::uint8_t[kBlock]);
        used_ = 0;
    }
    blocks_.back()[used_++] = b;
}

void img_png_runs::put(std::uint64_t code, unsigned bits)
{
    bit_buffer_ |= code << bit_count_;
    bit_count_ += bits;
    if (bit_count_ >= 32) flush_bits(false);
}

void img_png_runs::flush_bits(bool all)
{
    // (the whole bytes at once, lowest first, where the block has room for eight)
    if (std::endian::native == std::endian::little && bit_count_ >= 8 && !blocks_.empty() && used_ + 8 <= kBlock) {
        std::memcpy(blocks_.back().get() + used_, &bit_buffer_, 8);
        const unsigned whole = bit_count_ / 8;
        used_ += whole;
        bit_buffer_ = whole == 8 ? 0 : bit_buffer_ >> (8 * whole);
        bit_count_ -= 8 * whole;
    }
    while (bit_count_ >= 8) {
        byte(static_cast<std::uint8_t>(bit_buffer_));
        bit_buffer_ >>= 8;
        bit_count_ -= 8;
    }
    if (all && bit_count_ > 0) {
        byte(static_cast<std::uint8_t>(bit_buffer_));
        bit_buffer_ = 0;
        bit_count_ = 0;
    }
}

void img_png_runs::align()
{
    flush_bits(true);
}

// Whether a literal and then a run of its value (matches one byte back, the cheapest) takes
// fewer bits than `same` bytes matched one row back, at i.
bool img_png_runs::run_after_literal_cheaper(const std::uint8_t* bytes, std::size_t i, std::size_t n, std::size_t same) const
{
    if (i + 1 >= n) return false;
    const std::size_t run = equal_from(bytes + 1, bytes, i, n - 1);
    if (run + 1 < same / 2) return false;
    // (by the fixed codes: a match 258 long takes 8 bits, with 5 for distance 1 and the row's own)
    const std::uint64_t row_back = (same + 257) / 258 * (8 + row_match_bits_) + (run + 1 < same ? 8 * (same - run - 1 < 3 ? same - run - 1 : 1) : 0);
    const std::uint64_t literal_run = 9 + (run + 257) / 258 * 13;
    return literal_run <= row_back;
}

// The longest match (up to 258 bytes, 4 at the least, else 0) of the row's bytes from i on with
// those last seen after the same four bytes in an earlier row (literals of that row), and its distance.
std::size_t img_png_runs::earlier_match(const std::uint8_t* bytes, std::size_t i, std::uint32_t& distance) const
{
    const std::size_t n = row_bytes_ + 1;
    const std::uint32_t seen = earlier_[hash4(bytes + i)];
    if (seen == 0) return 0;
    const std::uint64_t here = std::uint64_t(rows_) * n + i, there = seen - 1u;
    if (there >= here || here - there > kWindow) return 0;
    const std::uint64_t row = there / n;
    const std::size_t offset = static_cast<std::size_t>(there % n);
    const std::size_t slot = static_cast<std::size_t>(row % history_.size());
    // (bytes earlier in this row are compared as they are: a match may run into its own bytes)
    const std::uint8_t* earlier =
        row == rows_ ? bytes : history_zero_[slot] ? zero_row_.data() : history_[slot].data();
    const std::size_t most = std::min<std::size_t>({258, n - i, n - offset});
    if (most < kEarliest) return 0;
    const std::size_t length = equal_from(bytes + i, earlier + offset, 0, most);
    if (length < kEarliest) return 0;
    distance = static_cast<std::uint32_t>(here - there);
    return length;
}

// The tokens of one row as the stream holds it (`bytes`, filter byte first) and their bits: a run
// of three or more bytes like the one before is a match one byte back; bytes as the row above
// (`above`, null where that is out of reach) a match one row back; bytes as those after the same
// four bytes in an earlier row a match back to those (where `earlier`); the rest literals.
void img_png_runs::tokenize(const std::uint8_t* bytes, const std::uint8_t* above, bool earlier, token_list& out)
{
    const std::uint32_t base = static_cast<std::uint32_t>(std::uint64_t(rows_) * (row_bytes_ + 1));
    const fixed_codes& c = codes();
    const std::size_t n = row_bytes_ + 1;
    out.tokens.clear();
    out.literals = 1;
    std::uint64_t bits = c.literal_bits[bytes[0]];
    out.tokens.push_back(bytes[0]);
    std::size_t i = 1;
    // (the `length` bytes up to `i` as matches `distance` back, the one or two a match leaves as
    // literals)
    const auto matches = [&](std::size_t length, std::size_t distance, unsigned distance_bits) {
        while (length >= 3) {
            std::size_t take = std::min<std::size_t>(length, 258);
            if (length - take > 0 && length - take < 3) take = length - 3;
            out.tokens.push_back(match_token(take, distance));
            bits += c.length_bits[take] + distance_bits;
            length -= take;
        }
        for (std::size_t k = i - length; k < i; ++k) {
            out.tokens.push_back(bytes[k]);
            bits += c.literal_bits[bytes[k]];
        }
    };
    while (i < n) {
        // (a byte like neither the one before it nor the one above starts no run: most literals;
        // nor do three bytes that are not all like those before them, or above them: a run of
        // fewer than three is no match, and the grey edges of letters hold many such)
        const bool may_run = bytes[i] == bytes[i - 1] && i + 2 < n && bytes[i + 1] == bytes[i] && bytes[i + 2] == bytes[i];
        const bool may_same =
            above && bytes[i] == above[i] && i + 2 < n && bytes[i + 1] == above[i + 1] && bytes[i + 2] == above[i + 2];
        const std::size_t run = may_run ? equal_from(bytes + 1, bytes, i - 1, n - 1) : 0;
        const std::size_t same = run < 258 && may_same ? equal_from(bytes, above, i, n) : 0;
        if (run >= 3 && run >= same) {
            i += run;
            matches(run, 1, 5);
        } else if (same >= 3 && !run_after_literal_cheaper(bytes, i, n, same)) {
            i += same;
            // (a match one row back copies the row above's bytes: the same as this row's here)
            matches(same, n, row_match_bits_);
        } else {
            std::uint32_t distance = 0;
            const bool hashed = earlier && hashing_ && i + 4 <= n;
            const std::size_t length = hashed ? earlier_match(bytes, i, distance) : 0;
            if (hashed) earlier_[hash4(bytes + i)] = base + static_cast<std::uint32_t>(i) + 1;
            if (length >= kEarliest) {
                out.tokens.push_back(match_token(length, distance));
                bits += c.length_bits[length] + 5 + symbol_of(distance).extra_bits;
                i += length;
            } else {
                out.tokens.push_back(bytes[i]);
                bits += c.literal_bits[bytes[i]];
                ++out.literals;
                ++i;
            }
        }
    }
    out.bits = bits;
}

void img_png_runs::pack_tokens(const std::uint8_t* bytes, const token_list& list)
{
    const fixed_codes& c = codes();
    std::size_t at = 0, literal_from = 0;
    for (const std::uint32_t t : list.tokens) {
        block_tokens_.push_back(t);
        if (!(t & kMatch)) {
            ++literal_count_[t];
            ++at;
            continue;
        }
        const std::size_t length = token_length(t);
        ++literal_count_[c.length_symbol[length]];
        const std::uint32_t distance = token_distance(t);
        ++distance_count_[symbol_of(distance).symbol];
        if (distance == 1) {
            if (at > literal_from) adler_ = static_cast<std::uint32_t>(adler32(adler_, bytes + literal_from, static_cast<uInt>(at - literal_from)));
            adler_ = adler_run(adler_, bytes[at - 1], length);
            literal_from = at + length;
        }
        at += length;
    }
    if (at > literal_from) adler_ = static_cast<std::uint32_t>(adler32(adler_, bytes + literal_from, static_cast<uInt>(at - literal_from)));
    if (block_tokens_.size() >= kBlockTokens) write_block(false);
}

void img_png_runs::pack_stored(const std::uint8_t* bytes, std::size_t count)
{
    write_block(false);
    for (std::size_t at = 0; at < count;) {
        const std::size_t take = std::min<std::size_t>(count - at, 65535);
        put(0, 3); // a stored block, not the last
        align();
        byte(static_cast<std::uint8_t>(take));
        byte(static_cast<std::uint8_t>(take >> 8));
        byte(static_cast<std::uint8_t>(~take));
        byte(static_cast<std::uint8_t>(~take >> 8));
        for (std::size_t k = 0; k < take;) {
            if (used_ == kBlock) {
                blocks_.emplace_back(new std::uint8_t[kBlock]);
                used_ = 0;
            }
            const std::size_t part = std::min(take - k, kBlock - used_);
            std::memcpy(blocks_.back().get() + used_, bytes + at + k, part);
            used_ += part;
            k += part;
        }
        at += take;
    }
    adler_ = static_cast<std::uint32_t>(adler32(adler_, bytes, static_cast<uInt>(count)));
}

void img_png_runs::add(const std::uint8_t* row)
{
    if (finished_ || rows_ >= height_) return;
    const std::size_t n = row_bytes_;
    const std::size_t slot = rows_ % history_.size();
    const std::uint8_t* above = nullptr;
    if (row_distance_ && rows_ > 0) {
        const std::size_t above_slot = (rows_ - 1) % history_.size();
        above = history_zero_[above_slot] ? zero_row_.data() : history_[above_slot].data();
    }
    if (rows_ > 0 && std::memcmp(above_.data() + 1, row, n) == 0) {
        // A row as the one above (most rows of a chart): all zeros as its difference, the same
        // tokens every time (a zero, then runs of it).
        if (zero_tokens_.tokens.empty()) tokenize(zero_row_.data(), nullptr, false, zero_tokens_);
        pack_tokens(zero_row_.data(), zero_tokens_);
        history_zero_[slot] = 1;
        ++rows_;
        return;
    }
    // The row as its difference from the row above, and as it is where that may take fewer bits
    // (a difference of more than a few bytes).
    const token_list* chosen = nullptr;
    std::vector<std::uint8_t>* bytes = nullptr;
    if (rows_ > 0) {
        up_[0] = 2;
        const std::uint8_t* a = above_.data() + 1;
        std::uint8_t* u = up_.data() + 1;
        for (std::size_t k = 0; k < n; ++k) u[k] = static_cast<std::uint8_t>(row[k] - a[k]);
        tokenize(up_.data(), above, false, up_tokens_);
        chosen = &up_tokens_;
        bytes = &up_;
    }
    plain_[0] = 0;
    std::memcpy(plain_.data() + 1, row, n);
    if (!chosen || up_tokens_.bits > 4 * zero_row_bits_) {
        tokenize(plain_.data(), above, false, plain_tokens_);
        if (!chosen || plain_tokens_.bits < chosen->bits) {
            chosen = &plain_tokens_;
            bytes = &plain_;
        }
    }
    // The literals looked for again among the bytes of the literals before them, in this row and
    // the rows within reach (their places kept for the rows after), where there are more than a few.
    if (hashing_ && chosen->literals >= kEarliest) {
        token_list& again = bytes == &up_ ? up_tokens_ : plain_tokens_;
        tokenize(bytes->data(), above, true, again);
        chosen = &again;
    }
    // (a row that the codes would make longer than itself is stored as it is)
    const std::uint64_t stored_bits = 8 * std::uint64_t(n + 1) + 56 + 40 * std::uint64_t((n + 1) / 65535);
    if (chosen->bits > stored_bits)
        pack_stored(bytes->data(), n + 1);
    else
        pack_tokens(bytes->data(), *chosen);
    // (the row as the stream holds it kept for the rows after it; its pixels for the next row's difference)
    if (bytes == &plain_) {
        history_[slot].resize(n + 1);
        std::memcpy(history_[slot].data(), plain_.data(), n + 1);
    } else {
        std::swap(history_[slot], up_);
        up_.resize(n + 1);
    }
    history_zero_[slot] = 0;
    std::swap(above_, plain_);
    ++rows_;
}

bool img_png_runs::finish()
{
    if (finished_ || rows_ < height_) return false;
    write_block(true);
    align();
    for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(adler_ >> shift));
    finished_ = true;
    // (the rows' buffers are not needed any more)
    std::vector<std::uint8_t>().swap(above_);
    std::vector<std::vector<std::uint8_t>>().swap(history_);
    std::vector<std::uint32_t>().swap(earlier_);
    std::vector<std::uint8_t>().swap(plain_);
    std::vector<std::uint8_t>().swap(up_);
    std::vector<std::uint8_t>().swap(zero_row_);
    std::vector<std::uint32_t>().swap(zero_tokens_.tokens);
    std::vector<std::uint32_t>().swap(up_tokens_.tokens);
    std::vector<std::uint32_t>().swap(plain_tokens_.tokens);
    std::vector<std::uint32_t>().swap(block_tokens_);
    return true;
}

std::vector<img_png_runs::piece> img_png_runs::pieces() const
{
    std::vector<piece> all;
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        all.push_back({blocks_[i].get(), i + 1 == blocks_.size() ? used_ : kBlock});
    return all;
}

namespace {
// The lengths of a prefix code for the counts (0: a symbol not used), none longer than `limit`:
// Huffman's, with the counts halved until it fits.
void code_lengths(const std::uint32_t* counts, int n, unsigned limit, std::uint8_t* lengths)
{
    std::vector<std::uint32_t> c(counts, counts + n);
    for (;;) {
        std::fill(lengths, lengths + n, std::uint8_t{0});
        // nodes: the symbols, then the inner nodes; a node's parent, for the depths
        std::vector<std::pair<std::uint64_t, int>> heap;
        for (int i = 0; i < n; ++i)
            if (c[std::size_t(i)]) heap.emplace_back(c[std::size_t(i)], i);
        if (heap.empty()) return;
        if (heap.size() == 1) {
            lengths[heap[0].second] = 1;
            return;
        }
        std::vector<int> parent(std::size_t(2 * n), -1);
        const auto later = [](const std::pair<std::uint64_t, int>& a, const std::pair<std::uint64_t, int>& b) {
            return a.first > b.first || (a.first == b.first && a.second > b.second);
        };
        std::make_heap(heap.begin(), heap.end(), later);
        int next = n;
        while (heap.size() > 1) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const auto a = heap.back();
            heap.pop_back();
            std::pop_heap(heap.begin(), heap.end(), later);
            const auto b = heap.back();
            heap.pop_back();
            parent[std::size_t(a.second)] = parent[std::size_t(b.second)] = next;
            heap.emplace_back(a.first + b.first, next++);
            std::push_heap(heap.begin(), heap.end(), later);
        }
        std::vector<unsigned> depth(std::size_t(next), 0);
        for (int i = next - 2; i >= 0; --i)
            if (parent[std::size_t(i)] >= 0) depth[std::size_t(i)] = depth[std::size_t(parent[std::size_t(i)])] + 1;
        unsigned longest = 0;
        for (int i = 0; i < n; ++i)
            if (c[std::size_t(i)]) {
                lengths[i] = static_cast<std::uint8_t>(depth[std::size_t(i)]);
                longest = std::max(longest, depth[std::size_t(i)]);
            }
        if (longest <= limit) return;
        for (std::uint32_t& v : c)
            if (v) v = (v >> 1) | 1;
    }
}

// The codes of the lengths (canonical, as deflate builds them), bit-reversed for writing.
void canonical_codes(const std::uint8_t* lengths, int n, std::uint32_t* codes)
{
    unsigned count[16] = {}, next[16] = {};
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    for (unsigned bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int i = 0; i < n; ++i)
        codes[i] = lengths[i] ? reversed(next[lengths[i]]++, lengths[i]) : 0;
}
// The code lengths as deflate sends them (symbol and its extra value): a length (0 .. 15), a run
// of the length before (16, 3 .. 6 times), of zeros (17: 3 .. 10, 18: 11 .. 138).
void length_runs(const std::uint8_t* all, int total, std::vector<std::pair<std::uint8_t, std::uint8_t>>& sent)
{
    for (int i = 0; i < total;) {
        const std::uint8_t l = all[i];
        int run = 1;
        while (i + run < total && all[i + run] == l) ++run;
        i += run;
        if (l == 0) {
            while (run >= 11) {
                const int r = std::min(run, 138);
                sent.emplace_back(18, static_cast<std::uint8_t>(r - 11));
                run -= r;
            }
            if (run >= 3) {
                sent.emplace_back(17, static_cast<std::uint8_t>(run - 3));
                run = 0;
            }
        } else {
            sent.emplace_back(l, 0);
            --run;
            while (run >= 3) {
                const int r = std::min(run, 6);
                sent.emplace_back(16, static_cast<std::uint8_t>(r - 3));
                run -= r;
            }
        }
        for (; run > 0; --run) sent.emplace_back(l, 0);
    }
}
} // namespace

// The tokens gathered so far as one block: with codes made for them, or with the fixed codes
// where those take fewer bits (a short block).
void img_png_runs::write_block(bool last)
{
    const fixed_codes& c = codes();
    if (block_tokens_.empty() && !last) return;
    literal_count_[256] = 1;
    // (two distance codes at the least: a code of one symbol is one some inflaters refuse)
    if (distance_count_[0] == 0) distance_count_[0] = 1;
    if (distance_count_[1] == 0) distance_count_[1] = 1;
    std::uint8_t literal_lengths[286], distance_lengths[30];
    code_lengths(literal_count_.data(), 286, 15, literal_lengths);
    code_lengths(distance_count_.data(), 30, 15, distance_lengths);
    int literals = 286, distances = 30;
    while (literals > 257 && literal_lengths[literals - 1] == 0) --literals;
    while (distances > 1 && distance_lengths[distances - 1] == 0) --distances;
    // the lengths as deflate sends them: runs of a length (16), of zeros (17, 18)
    std::uint8_t all[316];
    std::copy(literal_lengths, literal_lengths + literals, all);
    std::copy(distance_lengths, distance_lengths + distances, all + literals);
    const int total = literals + distances;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> sent; // symbol, extra value
    std::uint32_t length_counts[19] = {};
    length_runs(all, total, sent);
    for (const auto& [symbol, extra] : sent) ++length_counts[symbol];
    std::uint8_t length_lengths[19];
    code_lengths(length_counts, 19, 7, length_lengths);
    static const std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int sent_lengths = 19;
    while (sent_lengths > 4 && length_lengths[order[sent_lengths - 1]] == 0) --sent_lengths;
    // the bits of the block both ways (the extra bits of the matches are the same in both)
    std::uint64_t own = 3 + 5 + 5 + 4 + 3 * std::uint64_t(sent_lengths), fixed = 3;
    for (const auto& [symbol, extra] : sent)
        own += length_lengths[symbol] + (symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0);
    for (int i = 0; i < 286; ++i) {
        own += std::uint64_t(literal_count_[std::size_t(i)]) * literal_lengths[i];
        fixed += std::uint64_t(literal_count_[std::size_t(i)]) * c.literal_bits[std::size_t(i)];
    }
    for (int i = 0; i < 30; ++i) {
        own += std::uint64_t(distance_count_[std::size_t(i)]) * distance_lengths[i];
        fixed += std::uint64_t(distance_count_[std::size_t(i)]) * 5;
    }
    std::uint32_t literal_codes[286], distance_codes[30];
    if (own < fixed) {
        put(last ? 5 : 4, 3); // a block with its own codes
        put(static_cast<std::uint64_t>(literals - 257), 5);
        put(static_cast<std::uint64_t>(distances - 1), 5);
        put(static_cast<std::uint64_t>(sent_lengths - 4), 4);
        for (int i = 0; i < sent_lengths; ++i) put(length_lengths[order[i]], 3);
        std::uint32_t length_codes[19];
        canonical_codes(length_lengths, 19, length_codes);
        for (const auto& [symbol, extra] : sent) {
            put(length_codes[symbol], length_lengths[symbol]);
            if (symbol == 16) put(extra, 2);
            else if (symbol == 17) put(extra, 3);
            else if (symbol == 18) put(extra, 7);
        }
        canonical_codes(literal_lengths, 286, literal_codes);
        canonical_codes(distance_lengths, 30, distance_codes);
    } else {
        put(last ? 3 : 2, 3); // a block of the fixed codes
        for (int i = 0; i < 286; ++i) {
            literal_codes[i] = c.literal[std::size_t(i)];
            literal_lengths[i] = c.literal_bits[std::size_t(i)];
        }
        for (int i = 0; i < 30; ++i) {
            distance_codes[i] = reversed(static_cast<std::uint32_t>(i), 5);
            distance_lengths[i] = 5;
        }
    }
    for (const std::uint32_t t : block_tokens_) {
        if (!(t & kMatch)) {
            put(literal_codes[t], literal_lengths[t]);
            continue;
        }
        const std::size_t length = token_length(t);
        const unsigned symbol = c.length_symbol[length];
        put(literal_codes[symbol] | (std::uint64_t(c.length_extra[length]) << literal_lengths[symbol]),
            literal_lengths[symbol] + c.length_extra_bits[length]);
        const distance_symbol d = symbol_of(token_distance(t));
        put(distance_codes[d.symbol] | (std::uint64_t(d.extra) << distance_lengths[d.symbol]),
            distance_lengths[d.symbol] + d.extra_bits);
    }
    put(literal_codes[256], literal_lengths[256]);
    block_tokens_.clear();
    literal_count_.fill(0);
    distance_count_.fill(0);
}

bool img_png_runs_usable()
{
    const img_thread_state* state = img_get_thread_state();
    // (nor a progress procedure, which the libpng writer calls a row at a time)
    return state && state->png_texts_to_write.empty() && !state->png_write_transparency && !state->progress_proc;
}

namespace {
void put_be32(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

// A chunk: its length, type, data and the CRC of type and data.
bool write_chunk(img_stream& s, const char* type, const std::uint8_t* data, std::size_t size)
{
    std::uint8_t head[8];
    put_be32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    std::uint8_t tail[4];
    put_be32(tail, static_cast<std::uint32_t>(crc));
    return s.write_n(head, 8) && (size == 0 || s.write_n(data, std::int64_t(size))) && s.write_n(tail, 4);
}
} // namespace

std::int64_t img_write_png_runs(img_output handle, img_png_runs& packed, int colours, const std::uint8_t* palette,
                                const std::uint32_t* resolution)
{
    return img_writer_entry(handle, [&](img_thread_state*, img_stream& s, std::int32_t& status) -> std::int64_t {
        if ((colours >= 1 && colours <= 256 && !palette) || packed.width() == 0 || packed.height() == 0 ||
            packed.width() > 0x7FFFFFFFu || packed.height() > 0x7FFFFFFFu || !packed.finish()) {
            status = IMG_ERR_ARGUMENT;
            return 0;
        }
        static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        bool ok = s.write_n(signature, 8);
        std::uint8_t header[13];
        put_be32(header, packed.width());
        put_be32(header + 4, packed.height());
        header[8] = 8;                                   // bits a sample
        header[9] = packed.channels() == 1 ? 0 : 2;      // grey or RGB
        header[10] = header[11] = header[12] = 0;        // deflate, the five filters, not interlaced
        ok = ok && write_chunk(s, "IHDR", header, 13);
        // (a palette beside colours: a grey picture has none)
        if (colours >= 1 && colours <= 256 && packed.channels() == 3) {
            std::uint8_t plte[768];
            for (int i = 0; i < colours; ++i) {
                plte[3 * i] = palette[4 * i + 2];
                plte[3 * i + 1] = palette[4 * i + 1];
                plte[3 * i + 2] = palette[4 * i];
            }
            ok = ok && write_chunk(s, "PLTE", plte, std::size_t(3 * colours));
        }
        std::uint8_t phys[9];
        put_be32(phys, resolution ? resolution[0] : 1);
        put_be32(phys + 4, resolution ? resolution[1] : 1);
        phys[8] = static_cast<std::uint8_t>(resolution ? resolution[2] : 0);
        ok = ok && write_chunk(s, "pHYs", phys, 9);
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        const int year = utc.tm_year + 1900;
        const std::uint8_t stamp[7] = {static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(year),
                                       static_cast<std::uint8_t>(utc.tm_mon + 1), static_cast<std::uint8_t>(utc.tm_mday),
                                       static_cast<std::uint8_t>(utc.tm_hour), static_cast<std::uint8_t>(utc.tm_min),
                                       static_cast<std::uint8_t>(utc.tm_sec)};
        ok = ok && write_chunk(s, "tIME", stamp, 7);
        for (const img_png_runs::piece& p : packed.pieces()) ok = ok && write_chunk(s, "IDAT", p.bytes, p.size);
        ok = ok && write_chunk(s, "IEND", nullptr, 0);
        if (!ok) {
            status = IMG_ERR_WRITE;
            return 0;
        }
        return s.size();
    });
}
