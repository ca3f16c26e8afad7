#include "rowsift/data_lines.h"

#include "common/runtime/shared_routines.h"

#include "platform/rtl/Invariant.h"
#include "platform/rtl/KernelPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The block the lines are read into: it stays as it is (it grows only for a line longer than it),
// as fresh memory costs more to take in than a few more reads (a file of 8 MB read through blocks
// growing to a megabyte spent more on their pages than on its lines).
constexpr std::size_t kFirstBlock = std::size_t{1} << 16;

// What has arrived of the file, at most size bytes; 0 at its end (or when it cannot be read, which
// ends it as the end of a stream does).
std::size_t data_lines_read(int descriptor, char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, into, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

// Whether the scans below take 16 bytes at a time (the program's one choice of way: the plain
// paths and QUELM_KERNEL_PATH=plain take them a byte at a time).
const bool kWideScans = KernelPath() != TKernelPath::plain;

// How many of the n bytes at p are line feeds.
std::size_t line_feeds(const char* p, std::size_t n)
{
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    // (each byte's count of 16-byte rows gathered for up to 255 rows, then summed)
    const __m128i feed = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (i + 16 <= n && kWideScans) {
        __m128i counts = zero;
        for (int rows = 0; rows < 255 && i + 16 <= n; ++rows, i += 16)
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), feed));
        const __m128i sums = _mm_sad_epu8(counts, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

// Whether the bytes at `at` between the first and the last are the pattern's (a short pattern
// compared in line: a call costs more than its bytes).
inline bool same_between(const char* at, const char* pattern, std::size_t m)
{
    if (m > 10)
        return std::memcmp(at + 1, pattern + 1, m - 2) == 0;
    bool same = true;
    for (std::size_t k = 1; k + 1 < m; ++k)
        same &= at[k] == pattern[k];
    return same;
}

// Where the m bytes of the pattern first stand in the n bytes at p (null where they do not); m > 0.
// (Places where its first and last bytes stand 16 at a time, then the bytes between compared.)
const char* find_bytes(const char* p, std::size_t n, const char* pattern, std::size_t m)
{
    if (m > n)
        return nullptr;
    std::size_t i = 0;
    const std::size_t last = n - m; // the last place it may start
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(pattern[0]), final = _mm_set1_epi8(pattern[m - 1]);
    for (; i + 16 <= last + 1 && kWideScans; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        for (unsigned hits = static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
             hits; hits &= hits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
            if (same_between(p + at, pattern, m))
                return p + at;
        }
    }
#endif
    for (; i <= last; ++i)
        if (p[i] == pattern[0] && std::memcmp(p + i, pattern, m) == 0)
            return p + i;
    return nullptr;
}

} // namespace

data_line_reader::data_line_reader(std::FILE* file, text_source& source, line_form form, std::size_t limit)
    : descriptor_(file ? ::fileno(file) : -1), source_(&source), form_(form), limit_(limit)
{
    QUELM_INVARIANT(file != nullptr, "lines are read from an open file");
    QUELM_INVARIANT(limit > 0, "the line limit leaves room for a line");
    QUELM_INVARIANT(!source.start_checked, "the reader reads the file from its start");
    // A first byte that may begin a UTF-16 byte order mark leaves the file to the reader that knows
    // UTF-16 (and a code-page file that merely begins with that letter to it as well).
    if (!fill())
        at_end_ = true;
    const unsigned char first = end_ > 0 ? static_cast<unsigned char>(block_[0]) : 0;
    if (first != 0xFF && first != 0xFE) {
        source.start_checked = true;
        return;
    }
    cookie_io_functions_t functions{};
    functions.read = [](void* reader, char* into, std::size_t size) -> ssize_t {
        return read_stream(reader, into, size);
    };
    stream_ = ::fopencookie(this, "r", functions);
    if (!stream_)
        throw std::bad_alloc();
}

data_line_reader::data_line_reader(std::FILE* file)
    : descriptor_(file ? ::fileno(file) : -1), source_(nullptr), form_(line_form::bytes), limit_(std::size_t{1} << 60)
{
    QUELM_INVARIANT(file != nullptr, "lines are read from an open file");
}

data_line_reader::~data_line_reader()
{
    if (stream_)
        std::fclose(stream_);
}

long data_line_reader::read_stream(void* reader, char* into, std::size_t size)
{
    auto* self = static_cast<data_line_reader*>(reader);
    if (self->begin_ < self->end_) {
        const std::size_t n = std::min(size, self->end_ - self->begin_);
        std::memcpy(into, self->block_.get() + self->begin_, n);
        self->begin_ += n;
        return static_cast<long>(n);
    }
    return static_cast<long>(data_lines_read(self->descriptor_, into, size));
}

bool data_line_reader::fill()
{
    if (begin_ > 0) {
        std::memmove(block_.get(), block_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        ascii_end_ = ascii_end_ > begin_ ? ascii_end_ - begin_ : 0;
        begin_ = 0;
    }
    // One byte stays free behind the data for the NUL of a last line without its line feed. A full
    // block holds part of one line, which is at most the limit long: the block doubles.
    if (!block_ || end_ + 1 >= size_) {
        const std::size_t size = block_ ? size_ * 2 : kFirstBlock;
        auto grown = std::make_unique_for_overwrite<char[]>(size + kLineRoom);
        if (end_ > 0)
            std::memcpy(grown.get(), block_.get(), end_);
        block_ = std::move(grown);
        size_ = size;
    }
    const std::size_t room = size_ - 1 - end_;
    const std::size_t got = data_lines_read(descriptor_, block_.get() + end_, room);
    end_ += got;
    return got > 0;
}

bool data_line_reader::beyond_ascii(const char* line, std::size_t length)
{
    const char* block = block_.get();
    const std::size_t from = static_cast<std::size_t>(line - block);
    const std::size_t to = from + length;
    if (to <= ascii_end_)
        return false;
    // The block is looked at once, from where it was last known to hold only ASCII up to its end
    // or to its first byte beyond ASCII, eight bytes at a time.
    std::size_t at = std::max(ascii_end_, from);
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    for (; at + 8 <= end_; at += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes + at, 8);
        if (eight & 0x8080808080808080ull)
            break;
    }
    while (at < end_ && bytes[at] < 0x80)
        ++at;
    ascii_end_ = at;
    return to > ascii_end_;
}

bool data_line_reader::next_holding(char*& text, std::size_t& length, std::string_view pattern)
{
    const bool passes = !stream_ && form_ == line_form::bytes && !pattern.empty() &&
                        (!learn_encoding_ || !source_ || source_->decoder.Encoding() != TOutsideEncoding::Undecided);
    // (a block larger than the limit may hold a line too long, which next must tell of)
    while (passes && !at_end_ && size_ <= limit_) {
        const char* const start = block_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const char* const hit = find_bytes(start, available, pattern.data(), pattern.size());
        // the lines before the one the pattern stands in, or every whole line of the block
        const char* const upto = hit ? hit : start + available;
        if (const void* last = memrchr(start, '\n', static_cast<std::size_t>(upto - start))) {
            const std::size_t passed = static_cast<std::size_t>(static_cast<const char*>(last) + 1 - start);
            if (source_) {
                source_->line += static_cast<long>(line_feeds(start, passed));
                source_->bytes += static_cast<long long>(passed);
            }
            begin_ += passed;
        }
        if (hit)
            break;
        if (!fill())
            at_end_ = true;
    }
    return next(text, length);
}

bool data_line_reader::next(char*& text, std::size_t& length)
{
    if (stream_) {
        if (!read_text_line(stream_, decoded_, *source_, form_, limit_))
            return false;
        text = decoded_.data();
        length = decoded_.size();
        room_ = 0;
        return true;
    }
    char* line = nullptr;
    std::size_t raw = 0; // the line's bytes before its line feed
    for (;;) {
        char* start = block_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const std::size_t searched = std::min(available, limit_ + 1);
        if (const void* feed = searched ? std::memchr(start, '\n', searched) : nullptr) {
            line = start;
            raw = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
            begin_ += raw + 1;
            break;
        }
        if (available > limit_) {
            block_.reset();
            size_ = begin_ = end_ = 0;
            fatal_error("line %ld of %s is longer than %zu bytes\n", source_->line + 1,
                        source_->name.empty() ? "the input" : source_->name.c_str(), limit_);
        }
        if (at_end_ || !fill()) {
            at_end_ = true;
            if (end_ == begin_)
                return false;
            // a last line without its line feed
            line = block_.get() + begin_;
            raw = end_ - begin_;
            begin_ = end_;
            break;
        }
    }
    std::size_t n = raw;
    if (n > 0 && line[n - 1] == '\r')
        --n;
    line[n] = 0;
    room_ = kLineRoom; // (at least: the rest of the block comes before it)
    if (source_) {
        text_source& source = *source_;
        ++source.line;
        source.bytes += static_cast<long long>(raw) + 1;
        const bool code_page = form_ == line_form::code_page;
        const bool decide =
            code_page || (learn_encoding_ && source.decoder.Encoding() == TOutsideEncoding::Undecided);
        if (decide && (beyond_ascii(line, raw) || (code_page && source.line == 1))) {
            if (code_page) {
                decoded_ = source.decoder.DecodeToString(std::string_view(line, n));
                text = decoded_.data();
                length = decoded_.size();
                room_ = 0;
                return true;
            }
            source.decoder.DecodeToString(std::string_view(line, n));
        }
        if (const std::size_t mark = bytes_before_line_text(source.line, line, n)) {
            line += mark;
            n -= mark;
        }
    }
    text = line;
    length = n;
    return true;
}
