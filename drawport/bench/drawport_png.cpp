#include "drawport/bench/drawport_png.h"

#include "platform/rtl/PlainPaths.h"

#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The filters of a row, in libpng's order of trial (an earlier one wins a tie).
enum RowFilter { kNone, kSub, kUp, kAverage, kPaeth };
constexpr int kPngFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};

// The zero bytes kept before each row (the pixel left of the first, and the row's start aligned).
constexpr size_t kRowLead = 16;

// The sums of the bytes [from, bytes) of the row, filtered each way, added to `sums`.
void FilterSums(const std::uint8_t* row, const std::uint8_t* above, size_t from, size_t bytes, std::uint64_t sums[5])
{
    const auto distance = [](int v) { return std::uint32_t(v & 0x80 ? 256 - (v & 0xFF) : v & 0xFF); };
    for (size_t i = from; i < bytes; ++i) {
        const int x = row[i], a = i >= 3 ? row[i - 3] : 0, b = above[i], c = i >= 3 ? above[i - 3] : 0;
        const int p = b - c, q = a - c;
        const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
        const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        sums[kNone] += distance(x);
        sums[kSub] += distance(x - a);
        sums[kUp] += distance(x - b);
        sums[kAverage] += distance(x - (a + b) / 2);
        sums[kPaeth] += distance(x - predicted);
    }
}

#if defined(__SSE2__)
// The same sums, 16 bytes at a time, up to the last whole 16; returns where it stopped. A byte's
// distance from zero is the smaller of it and its negation (both read unsigned); the Paeth
// prediction is worked out in 16 bits, as the scalar way does.
size_t FilterSumsWide(const std::uint8_t* row, const std::uint8_t* above, size_t bytes, std::uint64_t sums[5])
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i acc[5] = {zero, zero, zero, zero, zero};
    const auto add = [&](int f, __m128i filtered) {
        const __m128i d = _mm_min_epu8(filtered, _mm_sub_epi8(zero, filtered));
        acc[f] = _mm_add_epi64(acc[f], _mm_sad_epu8(d, zero));
    };
    // the prediction of eight pixels' bytes widened to 16 bits
    const auto predict = [&](__m128i a, __m128i b, __m128i c) {
        const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c), pq = _mm_add_epi16(p, q);
        const __m128i pa = _mm_max_epi16(p, _mm_sub_epi16(zero, p)), pb = _mm_max_epi16(q, _mm_sub_epi16(zero, q)),
                      pc = _mm_max_epi16(pq, _mm_sub_epi16(zero, pq));
        // a where pa <= pb and pa <= pc; else b where pb <= pc; else c
        const __m128i takeA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                               _mm_set1_epi16(-1));
        const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        return _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
    };
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 3));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - 3));
        add(kNone, x);
        add(kSub, _mm_sub_epi8(x, a));
        add(kUp, _mm_sub_epi8(x, b));
        // the floor of the mean: the rounded-up mean less the odd bit
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        add(kAverage, _mm_sub_epi8(x, mean));
        const __m128i low = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i high = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        add(kPaeth, _mm_sub_epi8(x, _mm_packus_epi16(low, high)));
    }
    for (int f = 0; f < 5; ++f) {
        alignas(16) std::uint64_t halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), acc[f]);
        sums[f] += halves[0] + halves[1];
    }
    return i;
}
#endif

#if defined(__SSE2__)
// The Paeth prediction of 16 bytes from their left, upper and upper-left neighbours, worked out
// in 16 bits as the scalar way does.
__m128i PaethPredicted(__m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const auto predict = [&](__m128i a16, __m128i b16, __m128i c16) {
        const __m128i p = _mm_sub_epi16(b16, c16), q = _mm_sub_epi16(a16, c16), pq = _mm_add_epi16(p, q);
        const __m128i pa = _mm_max_epi16(p, _mm_sub_epi16(zero, p)), pb = _mm_max_epi16(q, _mm_sub_epi16(zero, q)),
                      pc = _mm_max_epi16(pq, _mm_sub_epi16(zero, pq));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b16), _mm_and_si128(notB, c16));
        return _mm_or_si128(_mm_andnot_si128(notA, a16), _mm_and_si128(notA, bOrC));
    };
    const __m128i low = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(low, high);
}

// The row filtered, 16 bytes at a time up to the last whole 16; returns where it stopped.
size_t FilterRowWide(const std::uint8_t* row, const std::uint8_t* above, size_t bytes, int filter, std::uint8_t* out)
{
    const __m128i one = _mm_set1_epi8(1);
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 3));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        __m128i predicted = _mm_setzero_si128();
        switch (filter) {
        case kSub: predicted = a; break;
        case kUp: predicted = b; break;
        case kAverage: predicted = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one)); break;
        case kPaeth:
            predicted = PaethPredicted(a, b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - 3)));
            break;
        default: break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, predicted));
    }
    return i;
}
#endif

// The filter libpng's own choice takes for a row of 3-byte pixels below `above` (zeros above the
// first): the least sum of the filtered bytes read as signed distances from zero. libpng works
// out every filtered row in full to sum it, which cost a picture of 1000 x 700 pixels a third of
// its writing; the sums alone are worked out here, and libpng is then given the one filter.
int ChosenFilter(const std::uint8_t* row, const std::uint8_t* above, size_t bytes, bool sub, bool up, bool paeth)
{
    std::uint64_t sums[5];
    PngRowFilterSums(row, above, bytes, !PlainPaths(), sums);
    int best = kNone;
    const bool allowed[5] = {true, sub, up, sub && up, paeth};
    for (int f = kSub; f <= kPaeth; ++f)
        if (allowed[f] && sums[f] < sums[best])
            best = f;
    return best;
}

} // namespace

void PngRowFilterSums(const std::uint8_t* row, const std::uint8_t* above, size_t bytes, bool wide,
                      std::uint64_t sums[5])
{
    std::fill_n(sums, 5, 0);
    size_t from = 0;
#if defined(__SSE2__)
    if (wide)
        from = FilterSumsWide(row, above, bytes, sums);
#else
    (void)wide;
#endif
    FilterSums(row, above, from, bytes, sums);
}

void PngFilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int filter, bool wide,
                  std::uint8_t* out)
{
    size_t from = 0;
#if defined(__SSE2__)
    if (wide)
        from = FilterRowWide(row, above, bytes, filter, out);
#else
    (void)wide;
#endif
    for (size_t i = from; i < bytes; ++i) {
        const int x = row[i], a = i >= 3 ? row[i - 3] : 0, b = above[i], c = i >= 3 ? above[i - 3] : 0;
        int predicted = 0;
        switch (filter) {
        case kSub: predicted = a; break;
        case kUp: predicted = b; break;
        case kAverage: predicted = (a + b) / 2; break;
        case kPaeth: {
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        default: break;
        }
        out[i] = std::uint8_t(x - predicted);
    }
}

namespace {

// Row `y` of the picture as 3-byte pixels, in the buffer of its turn (the row above it stays in
// the other).
std::uint8_t* RgbRow(const QImage& picture, int y, std::vector<std::uint8_t> (&rows)[2])
{
    std::uint8_t* row = rows[y % 2].data() + kRowLead;
    const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
        row[3 * size_t(x)] = std::uint8_t(qRed(in[x]));
        row[3 * size_t(x) + 1] = std::uint8_t(qGreen(in[x]));
        row[3 * size_t(x) + 2] = std::uint8_t(qBlue(in[x]));
    }
    return row;
}

// A chunk of the file: its length, type, bytes and check sum.
bool WriteChunk(std::FILE* file, const char type[4], const std::uint8_t* bytes, size_t size)
{
    const auto big = [](std::uint32_t v) {
        return std::array<std::uint8_t, 4>{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                                           std::uint8_t(v)};
    };
    uLong sum = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0)
        sum = crc32(sum, bytes, uInt(size));
    const auto length = big(std::uint32_t(size)), check = big(std::uint32_t(sum));
    return std::fwrite(length.data(), 1, 4, file) == 4 && std::fwrite(type, 1, 4, file) == 4 &&
           (size == 0 || std::fwrite(bytes, 1, size, file) == size) && std::fwrite(check.data(), 1, 4, file) == 4;
}

// The picture written without libpng's rows: each row's filter chosen as libpng chooses it (the
// least sum), the row filtered 16 bytes at a time and given to zlib as libpng gives it (the
// filter's byte and the row, with the settings libpng takes for a filtered picture), the
// compressed bytes cut into chunks of libpng's 8 KB. libpng filtered each row again a byte at a
// time, a fifth of the writing of a picture of 1000 x 700 pixels. Only a picture of more than
// 16 KB of rows: libpng narrows the compression's window for a smaller one.
bool WriteRowsDirectly(const QImage& picture, std::FILE* file)
{
    constexpr size_t kChunk = 8192; // (libpng's buffer of compressed bytes, and so its chunks)
    const int width = picture.width(), height = picture.height();
    const size_t bytes = size_t(width) * 3;
    const auto big = [](std::uint8_t* at, std::uint32_t v) {
        at[0] = std::uint8_t(v >> 24), at[1] = std::uint8_t(v >> 16), at[2] = std::uint8_t(v >> 8), at[3] = std::uint8_t(v);
    };
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13] = {};
    big(header, std::uint32_t(width));
    big(header + 4, std::uint32_t(height));
    header[8] = 8, header[9] = 2; // 8 bits a channel, RGB; compressed, filtered and not interlaced the base way
    if (std::fwrite(signature, 1, 8, file) != 8 || !WriteChunk(file, "IHDR", header, 13))
        return false;
    if (picture.dotsPerMeterX() > 0 || picture.dotsPerMeterY() > 0) {
        std::uint8_t physical[9] = {};
        big(physical, std::uint32_t(picture.dotsPerMeterX()));
        big(physical + 4, std::uint32_t(picture.dotsPerMeterY()));
        physical[8] = 1; // per metre
        if (!WriteChunk(file, "pHYs", physical, 9))
            return false;
    }
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK)
        return false;
    std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(kRowLead + bytes, 0),
                                         std::vector<std::uint8_t>(kRowLead + bytes, 0)};
    std::vector<std::uint8_t> filtered(1 + bytes), out(kChunk);
    const bool sub = width > 1, up = height > 1, paeth = width > 1 && height > 1;
    bool ok = true;
    z.next_out = out.data();
    z.avail_out = uInt(kChunk);
    // as libpng gives zlib a row (or the end) and writes a chunk each time its buffer is full
    const auto compress = [&](const std::uint8_t* in, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = uInt(size);
        for (;;) {
            const int ret = deflate(&z, z.avail_in > 0 ? Z_NO_FLUSH : flush);
            if (z.avail_out == 0) {
                ok = ok && WriteChunk(file, "IDAT", out.data(), kChunk);
                z.next_out = out.data();
                z.avail_out = uInt(kChunk);
                if (ret == Z_OK && flush != Z_NO_FLUSH)
                    continue;
            }
            if (ret == Z_OK) {
                if (z.avail_in == 0) {
                    if (flush == Z_FINISH)
                        ok = false;
                    return;
                }
            } else if (ret == Z_STREAM_END && flush == Z_FINISH) {
                ok = ok && WriteChunk(file, "IDAT", out.data(), kChunk - z.avail_out);
                return;
            } else {
                ok = false;
                return;
            }
        }
    };
    for (int y = 0; y < height && ok; ++y) {
        std::uint8_t* row = RgbRow(picture, y, rows);
        const std::uint8_t* above = rows[1 - y % 2].data() + kRowLead;
        // (the first row chooses as libpng's does, below a row of zeros)
        const int filter = ChosenFilter(row, above, bytes, sub, up, paeth);
        filtered[0] = std::uint8_t(filter);
        PngFilterRow(row, above, bytes, filter, true, filtered.data() + 1);
        compress(filtered.data(), filtered.size(), Z_NO_FLUSH);
    }
    if (ok)
        compress(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return ok && WriteChunk(file, "IEND", nullptr, 0);
}

} // namespace

bool SavePicturePng(const QImage& picture, const std::string& path)
{
    if (picture.isNull() || picture.format() != QImage::Format_RGB32)
        return false;
    const int width = picture.width(), height = picture.height();
    const size_t bytes = size_t(width) * 3;
    // (each row with zeros before it)
    std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(kRowLead + bytes, 0),
                                         std::vector<std::uint8_t>(kRowLead + bytes, 0)};
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    if (!PlainPaths() && (bytes + 1) * size_t(height) > 16384) {
        const bool written = WriteRowsDirectly(picture, file);
        return std::fclose(file) == 0 && written;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (picture.dotsPerMeterX() > 0 || picture.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(picture.dotsPerMeterX()), png_uint_32(picture.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // every filter at the start, as by default; a picture of one row or one column has no use
    // for those that read beyond it, as libpng decides
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    const bool sub = width > 1, up = height > 1, paeth = width > 1 && height > 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = RgbRow(picture, y, rows);
        const std::uint8_t* above = rows[1 - y % 2].data() + kRowLead;
        // (the first row with every filter: libpng keeps the row above for what it starts with)
        if (y > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE,
                           kPngFilters[ChosenFilter(row, above, bytes, sub, up, paeth)]);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
