#include "drawport/bench/drawport_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The filters of a row, in libpng's order of trial (an earlier one wins a tie).
enum RowFilter { kNone, kSub, kUp, kAverage, kPaeth };
constexpr int kPngFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};

// The filter libpng's own choice takes for a row of 3-byte pixels below `above` (zeros above the
// first): the least sum of the filtered bytes read as signed distances from zero. libpng works
// out every filtered row in full to sum it, which cost a picture of 1000 x 700 pixels a third of
// its writing; the sums alone are worked out here, and libpng is then given the one filter.
int ChosenFilter(const std::uint8_t* row, const std::uint8_t* above, size_t bytes, bool sub, bool up, bool paeth)
{
    const auto distance = [](int v) { return std::uint32_t(v & 0x80 ? 256 - (v & 0xFF) : v & 0xFF); };
    std::uint64_t sums[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < bytes; ++i) {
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
    int best = kNone;
    const bool allowed[5] = {true, sub, up, sub && up, paeth};
    for (int f = kSub; f <= kPaeth; ++f)
        if (allowed[f] && sums[f] < sums[best])
            best = f;
    return best;
}

} // namespace

bool SavePicturePng(const QImage& picture, const std::string& path)
{
    if (picture.isNull() || picture.format() != QImage::Format_RGB32)
        return false;
    const int width = picture.width(), height = picture.height();
    const size_t bytes = size_t(width) * 3;
    std::vector<std::uint8_t> row(bytes), above(bytes, 0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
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
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[3 * size_t(x)] = std::uint8_t(qRed(in[x]));
            row[3 * size_t(x) + 1] = std::uint8_t(qGreen(in[x]));
            row[3 * size_t(x) + 2] = std::uint8_t(qBlue(in[x]));
        }
        // (the first row with every filter: libpng keeps the row above for what it starts with)
        if (y > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE,
                           kPngFilters[ChosenFilter(row.data(), above.data(), bytes, sub, up, paeth)]);
        png_write_row(png, row.data());
        row.swap(above);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
