/*
 * Stands in for the GDI bitmap and palette calls, keeping each bitmap as a QImage.
 * Device-independent rows are decoded by DibToImage and encoded by WriteDibRows, and the creating,
 * reading and writing calls are built around these two. A DIB section holds its pixels twice, as
 * raw bits the caller can write to and as the image. BitsChanged carries a change from bits to
 * image and ImageChanged the other way, so one of them must run after either side is altered.
 * Created objects belong to the caller until DeleteObject, which refuses while selectCount shows
 * them selected.
 */
#include "platform/win/WinBitmap.h"
#include "platform/win/WinGdi.h"
#include "platform/rtl/PlainPaths.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// Pixel cap for every bitmap made here: 2^28 pixels (1 GiB at 32 bits).
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

// Each side is checked against the cap before the two are multiplied, so the product stays within
// 2^56 and cannot overflow. 16384 x 16384 is exactly 2^28 and passes; zero or negative sides fail.
bool SizeAcceptable(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPixels && height <= kMaxPixels &&
           width * height <= kMaxPixels;
}

// Number of palette entries a DIB has: none above 8 bits, otherwise biClrUsed, where 0 or a value
// too large for the depth means the full table. At 8 bits, biClrUsed 0 gives 256, 16 gives 16 and
// 1000 gives 256.
int ColourTableCount(const BITMAPINFOHEADER& h)
{
    if (h.biBitCount > 8)
        return 0;
    const int full = 1 << h.biBitCount;
    if (h.biClrUsed == 0 || h.biClrUsed > DWORD(full))
        return full;
    return int(h.biClrUsed);
}

// The shift that puts the top bit of the mask's lowest run of set bits on bit 7, and the
// width of that run.
void MaskShift(DWORD mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    // Mask 0x7C00 has its run on bits 10 to 14, so shift is 7 and bits is 5. Mask 0x001F ends at
    // bit 4, so shift is -3, meaning a shift to the left.
    int low = 0;
    while (!(mask & (DWORD(1) << low)))
        ++low;
    int high = low;
    // The test for 31 comes first because shifting a 32-bit value by 32 is undefined.
    while (high < 31 && (mask & (DWORD(1) << (high + 1))))
        ++high;
    shift = high - 7;
    bits = high - low + 1;
}

// Brings one channel to the top of a byte using the shift from MaskShift. A run narrower than 8
// bits leaves the low bits zero, so a full five-bit channel becomes 0xF8 and not 0xFF; a wider run
// loses its lowest bits.
BYTE MaskChannel(DWORD value, DWORD mask, int shift)
{
    const DWORD v = value & mask;
    return BYTE(shift >= 0 ? (v >> shift) : (v << -shift));
}

} // namespace

// The answer GetObject gives for object kinds that do not override this: nothing written, 0 bytes.
int GdiObject::describe(int, void*) const
{
    return 0;
}

// Follows the GetObject convention: a null buffer asks for the size needed, a buffer too small
// gets 0 and stays untouched, otherwise the number of bytes written is returned.
int BitmapObject::describe(int size, void* out) const
{
    if (!out)
        return int(sizeof(BITMAP));
    if (size < int(sizeof(BITMAP)))
        return 0;
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = image.width();
    bm.bmHeight = image.height();
    // Rows are rounded up to whole 16-bit words: 3 pixels of 24 bits are 72 bits, which take 5
    // words or 10 bytes.
    bm.bmWidthBytes = LONG(((std::int64_t(image.width()) * bitsPixel + 15) / 16) * 2);
    bm.bmPlanes = WORD(planes);
    bm.bmBitsPixel = WORD(bitsPixel);
    // Only a DIB section exposes its bits. The pointer leads into the bitmap's own storage, so it
    // ends with the bitmap.
    bm.bmBits = dibSection_ ? const_cast<BYTE*>(dibBits_.data()) : nullptr;
    std::memcpy(out, &bm, sizeof bm);
    return int(sizeof bm);
}

// A palette describes itself by its entry count alone, as one WORD; the colours come from
// GetPaletteEntries.
int PaletteObject::describe(int size, void* out) const
{
    if (!out)
        return int(sizeof(WORD));
    if (size < int(sizeof(WORD)))
        return 0;
    const WORD count = WORD(entries.size());
    std::memcpy(out, &count, sizeof count);
    return int(sizeof count);
}

// Decodes a whole DIB into a top-down 32-bit image, or returns a null image for a header it does
// not handle. The lengths of the buffers are not known here: the caller must supply |biHeight|
// full rows of bits, the colour table ColourTableCount asks for at 8 bits or less, and three masks
// with BI_BITFIELDS.
QImage DibToImage(const BITMAPINFOHEADER* header, const void* bits, const RGBQUAD* colours,
                  const DWORD* masks)
{
    if (!header || !bits)
        return {};
    const BITMAPINFOHEADER& h = *header;
    const std::int64_t width = h.biWidth;
    // Widened before the sign is changed, since the most negative 32-bit height has no positive
    // 32-bit counterpart.
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    if (!SizeAcceptable(width, height))
        return {};
    const int bpp = h.biBitCount;
    const bool bitfields = h.biCompression == BI_BITFIELDS;
    // Masks have a meaning only for 16 and 32 bits; run-length and other compressed forms are
    // turned away.
    if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32)))
        return {};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return {};
    if (bpp <= 8 && !colours)
        return {};
    if (bitfields && !masks)
        return {};

    // Without masks of its own a 16-bit DIB is read as five bits per channel, red on top.
    DWORD rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
    if (bitfields) {
        rMask = masks[0];
        gMask = masks[1];
        bMask = masks[2];
    } else if (bpp == 32) {
        rMask = 0xFF0000;
        gMask = 0xFF00;
        bMask = 0xFF;
    }
    int rShift, gShift, bShift, dummy;
    MaskShift(rMask, rShift, dummy);
    MaskShift(gMask, gShift, dummy);
    MaskShift(bMask, bShift, dummy);

    const int tableCount = ColourTableCount(h);
    auto colour = [&](int index) -> QRgb {
        // A pixel may name an entry past a shortened table. With biClrUsed 16 in an 8-bit DIB,
        // pixel value 200 takes colour 0 and does not read beyond the table.
        if (index >= tableCount)
            index = 0;
        const RGBQUAD& q = colours[index];
        return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };

    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The word read relies on the lowest address being the lowest byte, so other byte orders use
    // the bytewise loop, as does PlainPaths. Both loops give the same pixels.
    const bool fourByteReads = std::endian::native == std::endian::little && !PlainPaths();
    const std::int64_t stride = DibRowBytes(width, bpp);
    const BYTE* base = static_cast<const BYTE*>(bits);
    for (std::int64_t y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first: with 3 rows, image row 0 comes
        // from stored row 2. A negative height means the rows are already top-down.
        const std::int64_t fileRow = h.biHeight < 0 ? y : height - 1 - y;
        const BYTE* row = base + fileRow * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        // one loop per depth: the depth is not asked again at every pixel
        switch (bpp) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            for (std::int64_t x = 0; x < width; ++x)
                out[x] = colour((row[x / 8] >> (7 - x % 8)) & 1);
            break;
        case 4:
            // Two pixels share a byte, the left one in the high half: x = 4 and x = 5 both come
            // from byte 2.
            for (std::int64_t x = 0; x < width; ++x)
                out[x] = colour(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
            break;
        case 8:
            for (std::int64_t x = 0; x < width; ++x)
                out[x] = colour(row[x]);
            break;
        case 16:
            for (std::int64_t x = 0; x < width; ++x) {
                const DWORD w = DWORD(row[2 * x]) | DWORD(row[2 * x + 1]) << 8;
                out[x] = qRgb(MaskChannel(w, rMask, rShift), MaskChannel(w, gMask, gShift), MaskChannel(w, bMask, bShift));
            }
            break;
        case 24: {
            std::int64_t x = 0;
            if (fourByteReads) {
                // the pixel's three bytes read as one word with the next pixel's first byte, which
                // the opaque alpha replaces (the last pixel of a row is read byte by byte: its
                // word would reach past the bits)
                for (; x + 1 < width; ++x) {
                    std::uint32_t word;
                    std::memcpy(&word, row + 3 * x, 4);
                    // Bytes 10 20 30 (hex) followed by 40 load as 0x40302010; the OR turns that
                    // into 0xFF302010, which is red 30, green 20, blue 10.
                    out[x] = 0xFF000000u | word;
                }
            }
            for (; x < width; ++x)
                out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            break;
        }
        case 32:
            // Plain 32-bit pixels have fixed byte places, blue first, and need no masks. The
            // fourth byte is ignored and the result is opaque.
            if (!bitfields) {
                for (std::int64_t x = 0; x < width; ++x)
                    out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                break;
            }
            for (std::int64_t x = 0; x < width; ++x) {
                const BYTE* p = row + 4 * x;
                const DWORD v = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
                out[x] = qRgb(MaskChannel(v, rMask, rShift), MaskChannel(v, gMask, gShift), MaskChannel(v, bMask, bShift));
            }
            break;
        }
    }
    return image;
}

namespace {

// The colour table follows the header, whatever size the header declares.
const RGBQUAD* InfoColours(const BITMAPINFO* info)
{
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) +
                                            info->bmiHeader.biSize);
}

// The three channel masks of a BI_BITFIELDS DIB, or null for other DIBs. Headers of 52 bytes or
// more contain the masks at offset 40; after a plain 40-byte header they follow directly, which is
// the same offset.
const DWORD* InfoMasks(const BITMAPINFO* info)
{
    if (info->bmiHeader.biCompression != BI_BITFIELDS)
        return nullptr;
    const DWORD at = info->bmiHeader.biSize >= 52 ? 40 : info->bmiHeader.biSize;
    return reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(info) + at);
}

// Writes the rows [start, start + lines) of `image` in DIB layout of the given depth.
int WriteDibRows(const QImage& source, UINT start, UINT lines, void* bits,
                 const BITMAPINFOHEADER& h)
{
    const std::int64_t width = source.width();
    const std::int64_t height = source.height();
    const int bpp = h.biBitCount;
    const std::int64_t stride = DibRowBytes(width, bpp);
    // (a copy of an image being painted on is a deep copy: the rows are read in place where they
    // are already 32-bit)
    QImage converted;
    if (source.format() != QImage::Format_RGB32)
        converted = source.convertToFormat(QImage::Format_RGB32);
    const QImage& image = converted.isNull() ? source : converted;
    BYTE* base = static_cast<BYTE*>(bits);
    int written = 0;
    for (std::int64_t r = start; r < std::int64_t(start) + lines && r < height; ++r) {
        const std::int64_t imageRow = h.biHeight < 0 ? r : height - 1 - r;
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(int(imageRow)));
        // The first requested row goes to the beginning of the buffer, whatever start is, so the
        // buffer needs room for the requested rows only.
        BYTE* out = base + (r - start) * stride;
        // Clears the padding at the row's end, and the 1-bit case needs it too, because it only
        // ever sets bits.
        std::memset(out, 0, size_t(stride));
        for (std::int64_t x = 0; x < width; ++x) {
            const QRgb c = in[x];
            switch (bpp) {
            case 1:
                // Bright pixels become index 1 and dark ones index 0, matching the black and white
                // table GetDIBits writes.
                if (qGray(c) >= 128)
                    out[x / 8] |= BYTE(0x80 >> (x % 8));
                break;
            case 24:
                out[3 * x] = BYTE(qBlue(c));
                out[3 * x + 1] = BYTE(qGreen(c));
                out[3 * x + 2] = BYTE(qRed(c));
                break;
            case 32:
                out[4 * x] = BYTE(qBlue(c));
                out[4 * x + 1] = BYTE(qGreen(c));
                out[4 * x + 2] = BYTE(qRed(c));
                out[4 * x + 3] = 0;
                break;
            }
        }
        ++written;
    }
    return written;
}

} // namespace

const RGBQUAD* DibInfoColours(const BITMAPINFO* info) { return InfoColours(info); }
const DWORD* DibInfoMasks(const BITMAPINFO* info) { return InfoMasks(info); }

QImage DibInfoToImage(const BITMAPINFO* info, const void* bits)
{
    if (!info)
        return {};
    return DibToImage(&info->bmiHeader, bits, InfoColours(info), InfoMasks(info));
}

// Builds a DIB section with zeroed bits and its first image. `info` must not be null. The result
// is null for a size, depth or compression that cannot be decoded; otherwise the caller owns it.
BitmapObject* NewDibSection(const BITMAPINFO* info)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const std::int64_t width = h.biWidth;
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    if (!SizeAcceptable(width, height))
        return nullptr;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->dibSection_ = true;
    bitmap->dibHeader_ = h;
    // Worked out from the dimensions, so the caller's biSizeImage has no influence on how much is
    // allocated.
    bitmap->dibHeader_.biSizeImage = DWORD(DibRowBytes(width, bpp) * height);
    const int count = ColourTableCount(h);
    const RGBQUAD* colours = InfoColours(info);
    bitmap->dibColours_.assign(colours, colours + count);
    if (h.biCompression == BI_BITFIELDS) {
        const DWORD* masks = InfoMasks(info);
        // The masks are kept in the colour vector, three 4-byte entries holding three DWORDs;
        // BitsChanged reads them back the same way.
        const auto* q = reinterpret_cast<const RGBQUAD*>(masks);
        bitmap->dibColours_.assign(q, q + 3);
    }
    bitmap->dibBits_.assign(size_t(DibRowBytes(width, bpp) * height), 0);
    bitmap->bitsPixel = bpp;
    // Decoding the fresh bits also serves as the check of the format: a header DibToImage rejects
    // leaves a null image, and the half-built bitmap is freed.
    bitmap->BitsChanged();
    if (bitmap->image.isNull())
        return nullptr;
    return bitmap.release();
}

// Rebuilds the image from the raw bits, needed after the caller has written through the pointer
// from CreateDIBSection. The old image is replaced whole. Bitmaps that are not DIB sections have
// no such bits and are left alone.
void BitmapObject::BitsChanged()
{
    if (!dibSection_)
        return;
    const DWORD* masks = dibHeader_.biCompression == BI_BITFIELDS
                             ? reinterpret_cast<const DWORD*>(dibColours_.data())
                             : nullptr;
    image = DibToImage(&dibHeader_, dibBits_.data(), dibColours_.data(), masks);
}

void BitmapObject::ImageChanged()
{
    if (!dibSection_ || image.isNull())
        return;
    // WriteDibRows encodes these depths only. At another depth it would clear each row and store
    // nothing, so the bits are left as they are.
    if (dibHeader_.biBitCount == 24 || dibHeader_.biBitCount == 32 || dibHeader_.biBitCount == 1)
        WriteDibRows(image, 0, UINT(image.height()), dibBits_.data(), dibHeader_);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (!SizeAcceptable(width, height))
        return nullptr;
    // Planes and bits per pixel count only as their product.
    const UINT depth = planes * bitsPerPixel;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->bitsPixel = int(depth);
    if (depth == 1) {
        bitmap->image = QImage(width, height, QImage::Format_Mono);
        if (bitmap->image.isNull())
            return nullptr;
        bitmap->image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        bitmap->image.fill(0);
        if (bits) {
            // Source rows are padded to 16 bits while the image has its own row length, so rows
            // are copied one by one and only their used bytes: 17 pixels take 3 bytes out of a
            // 4-byte source row.
            const std::int64_t stride = ((std::int64_t(width) + 15) / 16) * 2;
            for (int y = 0; y < height; ++y)
                std::memcpy(bitmap->image.scanLine(y),
                            static_cast<const BYTE*>(bits) + y * stride, size_t((width + 7) / 8));
        }
        return bitmap.release();
    }
    // (a 24-bit bitmap without bits holds three bytes a pixel: a picture drawn to be written as
    // 24-bit rows, in a quarter less memory)
    bitmap->image = QImage(width, height, depth == 24 && !bits ? QImage::Format_RGB888 : QImage::Format_RGB32);
    if (bitmap->image.isNull())
        return nullptr;
    // (black is every byte zero in three-byte pixels: set as such, not a pixel at a time)
    if (bitmap->image.format() == QImage::Format_RGB888)
        std::memset(bitmap->image.bits(), 0, size_t(bitmap->image.sizeInBytes()));
    else
        bitmap->image.fill(qRgb(0, 0, 0));
    // The three-byte format is chosen only when there are no bits, so here each image pixel is a
    // full QRgb.
    if (bits && (depth == 16 || depth == 24 || depth == 32)) {
        const std::int64_t stride = ((std::int64_t(width) * depth + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
            const BYTE* row = static_cast<const BYTE*>(bits) + y * stride;
            auto* out = reinterpret_cast<QRgb*>(bitmap->image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (depth == 16) {
                    const unsigned w = row[2 * x] | row[2 * x + 1] << 8;
                    // Five bits per channel are moved to the top of each byte: 0x7FFF gives 248
                    // for red, green and blue.
                    out[x] = qRgb((w >> 7) & 0xF8, (w >> 2) & 0xF8, (w << 3) & 0xF8);
                } else {
                    const BYTE* p = row + x * (depth / 8);
                    out[x] = qRgb(p[2], p[1], p[0]);
                }
            }
        }
    }
    return bitmap.release();
}

// The size comes from `header`, the pixels from `info`, and the two may differ. Whatever depth
// `info` has, the bitmap is 32-bit; without CBM_INIT, bits or info it starts black.
HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT)
{
    if (!header)
        return nullptr;
    const std::int64_t width = header->biWidth;
    const std::int64_t height = header->biHeight < 0 ? -std::int64_t(header->biHeight)
                                                     : header->biHeight;
    if (!SizeAcceptable(width, height))
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->bitsPixel = 32;
    if ((init & CBM_INIT) && bits && info) {
        bitmap->image = DibToImage(&info->bmiHeader, bits, InfoColours(info), InfoMasks(info));
        if (bitmap->image.isNull())
            return nullptr;
        // Fits the decoded picture to the size asked for: copy cuts off what is too large and
        // fills what is missing with black.
        if (bitmap->image.width() != width || bitmap->image.height() != height)
            bitmap->image = bitmap->image.copy(0, 0, int(width), int(height));
        return bitmap.release();
    }
    bitmap->image = QImage(int(width), int(height), QImage::Format_RGB32);
    if (bitmap->image.isNull())
        return nullptr;
    bitmap->image.fill(qRgb(0, 0, 0));
    return bitmap.release();
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD)
{
    // Cleared first, so that every failure leaves the caller with a null pointer. On success the
    // pointer belongs to the bitmap and must not be freed separately.
    if (bits)
        *bits = nullptr;
    if (!info)
        return nullptr;
    BitmapObject* bitmap = NewDibSection(info);
    if (bitmap && bits)
        *bits = bitmap->dibBits();
    return bitmap;
}

// Works in three ways: biBitCount 0 fills in the header, null bits complete a header whose depth
// is already chosen, and otherwise rows are written. The first two return 1, the last the number
// of rows.
int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT)
{
    if (!bitmap || !info || bitmap->image.isNull())
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    const int width = bitmap->image.width();
    const int height = bitmap->image.height();
    if (h.biBitCount == 0) {
        // Header query: describe the bitmap as it is.
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        // Everything but a 1-bit bitmap is offered as 32-bit, so a caller can pass this header
        // back to fetch the rows.
        h.biBitCount = WORD(bitmap->bitsPixel == 1 ? 1 : 32);
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(DibRowBytes(width, h.biBitCount) * height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return 1;
    }
    if (h.biBitCount != 1 && h.biBitCount != 24 && h.biBitCount != 32)
        return 0;
    if (h.biCompression != BI_RGB)
        return 0;
    h.biWidth = width;
    // A height the caller has set is kept, because its sign chooses the row order.
    if (h.biHeight == 0)
        h.biHeight = height;
    h.biPlanes = 1;
    h.biSizeImage = DWORD(DibRowBytes(width, h.biBitCount) * height);
    if (h.biBitCount == 1) {
        // The caller's structure must have room for these two entries behind the header.
        auto* table = const_cast<RGBQUAD*>(InfoColours(info));
        table[0] = RGBQUAD{0, 0, 0, 0};
        table[1] = RGBQUAD{255, 255, 255, 0};
    }
    if (!bits)
        return 1;
    BITMAPINFOHEADER rows = h;
    // Only the sign of the caller's height counts; the size is the image's. With -50 asked of a
    // 200-row image, the rows are numbered top-down over all 200.
    rows.biHeight = h.biHeight < 0 ? -height : height;
    return WriteDibRows(bitmap->image, start, lines, bits, rows);
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT)
{
    if (!bitmap || !info || !bits || bitmap->image.isNull())
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const QImage rows = DibToImage(&h, bits, InfoColours(info), InfoMasks(info));
    if (rows.isNull())
        return 0;
    const int height = rows.height();
    QImage& target = bitmap->image;
    const bool mono = target.format() == QImage::Format_Mono;
    // The rows are copied as 32-bit pixels, which a 1-bit image cannot take, so it is widened here
    // and reduced again after the loop.
    if (mono)
        target = target.convertToFormat(QImage::Format_RGB32);
    int written = 0;
    for (std::int64_t r = start; r < std::int64_t(start) + lines && r < height; ++r) {
        // DibToImage has already put the rows top-down, so one index serves both images. A
        // bottom-up DIB of 10 rows on a 6-row target skips its first four, and they are not
        // counted.
        const int imageRow = int(h.biHeight < 0 ? r : height - 1 - r);
        if (imageRow >= target.height())
            continue;
        // The narrower width limits the copy; target pixels to the right of it keep their colours.
        const int count = std::min(target.width(), rows.width());
        std::memcpy(target.scanLine(imageRow), rows.constScanLine(imageRow),
                    size_t(count) * sizeof(QRgb));
        ++written;
    }
    if (mono)
        target = target.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // Brings a DIB section's raw bits in line with the new image.
    bitmap->ImageChanged();
    return written;
}

int GetObject(HGDIOBJ object, int size, void* out)
{
    if (!object)
        return 0;
    return object->describe(size, out);
}

DWORD GetObjectType(HGDIOBJ object)
{
    return object ? object->objectType() : 0;
}

// Stock objects report success but stay alive, as they are shared. An object still selected is
// kept and FALSE returned; the caller must select something else first.
BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    if (object->stock)
        return TRUE;
    if (object->selectCount > 0)
        return FALSE;
    delete object;
    return TRUE;
}

// Swaps the palette of the device context and moves the selection count along with it, which
// DeleteObject relies on. Selecting the palette already there leaves the count alone. A null
// palette just deselects, and the former one is returned for restoring later.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    if (!dc)
        return nullptr;
    HPALETTE before = dc->palette;
    if (palette == before)
        return before;
    if (palette)
        ++palette->selectCount;
    if (before)
        --before->selectCount;
    dc->palette = palette;
    return before;
}

// No palette entries are ever remapped, so the count is 0; all bits set is GDI's error value.
UINT RealizePalette(HDC dc)
{
    return dc ? 0u : 0xFFFFFFFFu;
}

// Copies the entries, so the caller's LOGPALETTE may go away afterwards. An empty palette is
// refused.
HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (!palette || palette->palNumEntries == 0)
        return nullptr;
    auto object = std::make_unique<PaletteObject>();
    object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return object.release();
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out)
{
    if (!palette)
        return 0;
    const UINT size = UINT(palette->entries.size());
    if (!out)
        return size;
    if (start >= size)
        return 0;
    // The check of start above keeps this subtraction from wrapping. With 256 entries, start 250
    // and count 16, six entries are copied.
    const UINT n = std::min(count, size - start);
    std::copy_n(palette->entries.begin() + start, n, out);
    return n;
}

// Overwrites existing entries only: a run past the end is cut short, and the palette does not
// grow.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* in)
{
    if (!palette || !in)
        return 0;
    const UINT size = UINT(palette->entries.size());
    if (start >= size)
        return 0;
    const UINT n = std::min(count, size - start);
    std::copy_n(in, n, palette->entries.begin() + start);
    return n;
}
