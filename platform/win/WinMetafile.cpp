// Enhanced-metafile handles: reading and checking the bytes, the header, description and
// palette queries, copies and files.
#include "platform/win/WinMetafile.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/Invariant.h"
#include "platform/rtl/System.h"

#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinImageBudget.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>

namespace {

// Run-length rows decode into 32-bit pixels however few bytes code them (a run or an end of
// bitmap covers any number): such bitmaps are held to the image budget (a scanned page of
// 2480 x 3508 pixels is drawn); a larger one is named, not dropped in silence.
constexpr double kMaxRunLengthPixels = double(kImageBudgetMegabytes) * 1024 * 1024 / 4;

// Why a bitmap of that frame is not decoded, or "" when it may be.
std::string DibBeyondBudget(double width, double rows, double most)
{
    if (width * rows <= most)
        return std::string();
    return "its frame of " + std::to_string(std::llround(width)) + " x " + std::to_string(std::llround(rows)) +
           " pixels takes more than " + std::to_string(kImageBudgetMegabytes) + " MB";
}

// Decoded rows as the checked DIB describes them: a 40-byte header of a top-down 32-bit DIB.
void DescribeDecodedRows(TCheckedDib& out, int width, int rows)
{
    out.info.assign(40 + 4, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = -rows;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(std::uint64_t(width) * std::uint64_t(rows) * 4);
    std::memcpy(out.info.data(), &h, sizeof h);
    out.bits = out.pixels.data();
    out.drawable = true;
}

// Run-length coded rows (bottom-up, 8 or 4 bits an index): pairs of a count and a value, or an
// escape (0 then 0 end of row, 1 end of picture, 2 a move right and up, 3 or more that many
// indexes as they are, padded to a 16-bit boundary). Pixels the runs do not reach stay see-through.
// A literal run or move cut short by the data's end makes the data malformed.
bool DecodeRunLengthRows(const std::uint8_t* data, size_t size, bool fourBits, int width, int rows,
                         const std::uint8_t* table, std::uint32_t tableCount, TCheckedDib& out)
{
    const auto colour = [&](unsigned index) {
        const std::uint8_t* q = table + 4 * size_t(index < tableCount ? index : 0);
        return std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8 | std::uint32_t(q[2]) << 16;
    };
    // The rows are laid out a few megabytes at a time, the play's budget read between them: the
    // pixels of a scanned page, first touched here, took a second in which its window took no
    // event.
    const size_t pixels = size_t(width) * size_t(rows);
    const std::uint32_t background = colour(0);
    out.pixels.clear();
    out.pixels.reserve(pixels * 4);
    constexpr size_t kLayoutPixels = size_t(1) << 20;
    for (size_t laid = 0; laid < pixels; laid += kLayoutPixels) {
        const size_t n = std::min(kLayoutPixels, pixels - laid);
        out.pixels.resize((laid + n) * 4);
        auto* piece = reinterpret_cast<std::uint32_t*>(out.pixels.data()) + laid;
        std::fill(piece, piece + n, background);
        DrawingWorkSpent(); // (the budget once spent, the rows below are left see-through)
    }
    auto* px = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    size_t painted = 0;
    std::int64_t x = 0, y = 0; // y counts from the bottom row
    const auto put = [&](unsigned index) {
        if (x < width && y < rows) {
            std::uint32_t& p = px[size_t(rows - 1 - y) * size_t(width) + size_t(x)];
            painted += (p >> 24) == 0;
            p = colour(index) | 0xFF000000u;
        }
        ++x;
    };
    size_t i = 0;
    while (i + 1 < size && y < rows) {
        // (the rows after a play's budget is spent are left see-through)
        if (y % 64 == 63 && x == 0 && DrawingWorkSpent())
            break;
        const unsigned count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0 && !fourBits) {
            // a run of one colour, filled at once (a row is rarely more than a few runs)
            if (y < rows && x < width) {
                const std::int64_t n = std::min<std::int64_t>(count, width - x);
                std::uint32_t* at = px + size_t(rows - 1 - y) * size_t(width) + size_t(x);
                std::fill(at, at + n, colour(value) | 0xFF000000u);
                painted += size_t(n); // x and y only grow: no pixel is painted twice
                x += n;
            }
        } else if (count > 0) {
            for (unsigned k = 0; k < count && x < width; ++k)
                put(k % 2 ? value & 0x0F : value >> 4);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 2 > size)
                return false;
            x = std::min<std::int64_t>(x + data[i], width);
            y += data[i + 1];
            i += 2;
        } else {
            const size_t bytes = fourBits ? (value + 1) / 2 : value;
            if (i + bytes > size)
                return false;
            for (unsigned k = 0; k < value; ++k)
                put(fourBits ? (k % 2 ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4) : data[i + k]);
            i += (bytes + 1) & ~size_t(1);
        }
    }
    out.seeThrough = painted < size_t(width) * size_t(rows);
    DescribeDecodedRows(out, width, rows);
    return true;
}

// A JPEG or PNG picture as the rows of a DIB whose header gives its size; a picture that does
// not decode, or whose size is not the header's, makes the data malformed.
bool DecodeEncodedRows(const std::uint8_t* data, size_t size, bool png, int width, int rows, TCheckedDib& out)
{
    std::string why;
    QImage image = DecodeImageWithinBudget(data, size, png ? "png" : "jpeg", &why, QSize(width, rows));
    if (image.isNull()) {
        const std::string what = std::string("the ") + (png ? "PNG" : "JPEG") + " picture of a bitmap record";
        ReportSkippedImage(what, why);
        out.skipped = what + " was left out: " + why + ".";
        return false;
    }
    if (image.size() != QSize(width, rows))
        return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    out.pixels.resize(size_t(width) * size_t(rows) * 4);
    bool seeThrough = false;
    for (int row = 0; row < rows; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        auto* to = reinterpret_cast<std::uint32_t*>(out.pixels.data()) + size_t(row) * size_t(width);
        for (int col = 0; col < width; ++col) {
            to[col] = line[col]; // little-endian: blue, green, red, alpha
            seeThrough = seeThrough || qAlpha(line[col]) < 255;
        }
    }
    out.seeThrough = seeThrough;
    DescribeDecodedRows(out, width, rows);
    return true;
}

} // namespace

bool KeepableRunLengthDib(const std::uint8_t* header, size_t headerSize, size_t bitsSize)
{
    if (!header || headerSize < 40 || headerSize > (1u << 20) || bitsSize > (1u << 30))
        return false;
    BITMAPINFOHEADER info{};
    std::memcpy(&info, header, sizeof info);
    const bool runs = (info.biCompression == BI_RLE8 && info.biBitCount == 8) ||
                      (info.biCompression == BI_RLE4 && info.biBitCount == 4);
    return runs && info.biWidth > 0 && info.biHeight > 0 &&
           double(info.biWidth) * double(info.biHeight) <= kMaxRunLengthPixels;
}

bool ReadCheckedDib(const TByteView& r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits, TCheckedDib& out)
{
    if (cbBmi < 40 || !r.Range(offBmi, cbBmi, 1) || !r.Range(offBits, cbBits, 1))
        return false;
    const std::uint32_t hsize = r.U32(offBmi);
    if (hsize < 40 || hsize > cbBmi)
        return false;
    const std::int32_t width = r.I32(offBmi + 4), height = r.I32(offBmi + 8);
    const std::uint16_t bpp = r.U16(offBmi + 14);
    const std::uint32_t compression = r.U32(offBmi + 16), sizeImage = r.U32(offBmi + 20);
    std::uint32_t used = r.U32(offBmi + 32);
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    const long long absH = std::llabs(height);
    const bool runs = compression == BI_RLE8 || compression == BI_RLE4;
    if (const std::string beyond = DibBeyondBudget(width, double(absH), runs ? kMaxRunLengthPixels : kMaxDibPixels);
        !beyond.empty()) {
        const std::string what = std::string("a ") + (runs ? "run-length coded " : "") + "picture of a bitmap record";
        ReportSkippedImage(what, beyond);
        out.skipped = "A " + what.substr(2) + " was left out: " + beyond + ".";
        return false;
    }
    out.width = width;
    out.height = int(height);
    // compressed rows take the header's image size where it gives one within the data
    const size_t coded = sizeImage != 0 && sizeImage <= cbBits ? sizeImage : cbBits;
    if (compression == BI_JPEG || compression == BI_PNG)
        return DecodeEncodedRows(r.Data() + offBits, coded, compression == BI_PNG, width, int(absH), out);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (bpp <= 8 && (used == 0 || used > (1u << bpp)))
        used = 1u << bpp;
    if (bpp > 8 && used > 256)
        return false;
    // the masks of bit fields are the header's own in a header of 52 bytes or more (the 108- and
    // 124-byte ones), else the three words after it
    const bool masksInHeader = compression == BI_BITFIELDS && hsize >= 52;
    const std::uint32_t tableBytes = compression == BI_BITFIELDS ? 12 : (bpp <= 8 ? used * 4 : 0);
    if (std::uint64_t(hsize) + (masksInHeader ? 0 : tableBytes) > cbBmi)
        return false;
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // run-length rows are bottom-up, of the index depth their coding names
        if (bpp != (compression == BI_RLE8 ? 8 : 4) || height < 0)
            return false;
        return DecodeRunLengthRows(r.Data() + offBits, coded, compression == BI_RLE4, width, int(absH),
                                   r.Data() + offBmi + hsize, used, out);
    }
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return false;
    out.drawable = true;
    const std::uint64_t rows = std::uint64_t(DibRowBytes(width, bpp)) * std::uint64_t(absH);
    if (rows > cbBits)
        return false;
    // the engine reads a 40-byte header followed directly by the table
    out.info.assign(40 + tableBytes + 4, 0);
    std::memcpy(out.info.data(), r.Data() + offBmi, 40);
    out.info[0] = 40;
    out.info[1] = out.info[2] = out.info[3] = 0;
    std::uint32_t clrUsed = bpp <= 8 ? used : 0;
    std::memcpy(out.info.data() + 32, &clrUsed, 4);
    if (tableBytes)
        std::memcpy(out.info.data() + 40, r.Data() + offBmi + (masksInHeader ? 40 : hsize), tableBytes);
    out.bits = r.Data() + offBits;
    return true;
}

namespace {

// Decoded rows (opaque) copied onto a device smaller than they are: sampled down from where they
// lie, as the copy samples them, and copied at the size they show. The whole picture went through
// two copies of all its pixels first (a quarter of a second for 2000 x 2000). Only on a device
// whose logical units are its pixels (the metafile players'); false where this does not apply.
bool DrawDecodedSmaller(HDC dc, const TCheckedDib& dib, int x, int y, int w, int h, int sx, int syTop, int sw, int sh)
{
    QPainter* painter = dc->Painter();
    if (dc->MetaSink || !painter || !painter->device() || dc->mapMode != MM_TEXT || dc->stretchMode == HALFTONE ||
        dc->windowOrg.x != 0 || dc->windowOrg.y != 0 || dc->viewportOrg.x != 0 || dc->viewportOrg.y != 0 || w == 0 ||
        h == 0 || std::abs(std::int64_t(w)) * std::abs(std::int64_t(h)) >= std::int64_t(sw) * sh)
        return false;
    const QRect target(int(std::min<std::int64_t>(x, std::int64_t(x) + w)), int(std::min<std::int64_t>(y, std::int64_t(y) + h)),
                       std::abs(w), std::abs(h));
    const QRect device(0, 0, painter->device()->width(), painter->device()->height());
    const QImage part(dib.pixels.data() + (size_t(syTop) * size_t(dib.width) + size_t(sx)) * 4, sw, sh,
                      qsizetype(dib.width) * 4, QImage::Format_RGB32);
    QImage shown;
    QRect at = target;
    if (device.contains(target)) {
        if (w < 0 || h < 0)
            return false; // mirrored before it is scaled: taken whole
        shown = part.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else {
        // the part on the device, each pixel the source pixel it falls on (a mirrored copy counts
        // from the far edge)
        at = target.intersected(device);
        if (at.isEmpty())
            return true;
        shown = QImage(at.size(), QImage::Format_RGB32);
        std::vector<int> columns(size_t(at.width()));
        for (int i = 0; i < at.width(); ++i) {
            const int c = int(std::clamp((std::int64_t(at.left() + i - target.left()) * sw) / target.width(),
                                         std::int64_t(0), std::int64_t(sw - 1)));
            columns[size_t(i)] = w < 0 ? sw - 1 - c : c;
        }
        for (int j = 0; j < at.height(); ++j) {
            int r = int(std::clamp((std::int64_t(at.top() + j - target.top()) * sh) / target.height(), std::int64_t(0),
                                   std::int64_t(sh - 1)));
            if (h < 0)
                r = sh - 1 - r;
            const auto* in = reinterpret_cast<const QRgb*>(part.constScanLine(r));
            auto* line = reinterpret_cast<QRgb*>(shown.scanLine(j));
            for (int i = 0; i < at.width(); ++i)
                line[i] = in[columns[size_t(i)]];
        }
    }
    if (shown.isNull())
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = shown.width();
    info.bmiHeader.biHeight = -shown.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, at.left(), at.top(), at.width(), at.height(), 0, 0, shown.width(), shown.height(), shown.constBits(),
                  &info, DIB_RGB_COLORS, SRCCOPY);
    return true;
}

} // namespace

bool DrawCheckedDib(HDC dc, const TCheckedDib& dib, int x, int y, int w, int h, int sx, int syTop, int sw, int sh,
                    DWORD rop)
{
    if (!dib.drawable)
        return false;
    const bool inside = sx >= 0 && syTop >= 0 && sw > 0 && sh > 0 && std::int64_t(sx) + sw <= dib.width &&
                        std::int64_t(syTop) + sh <= std::abs(std::int64_t(dib.height));
    if (!dib.seeThrough && !dib.pixels.empty() && rop == SRCCOPY && inside && DrawDecodedSmaller(dc, dib, x, y, w, h, sx, syTop, sw, sh))
        return true;
    if (!dib.seeThrough || rop != SRCCOPY || dc->MetaSink || w == 0 || h == 0 || !inside)
        return StretchDIBits(dc, x, y, w, h, sx, syTop, sw, sh, dib.bits, dib.Info(), DIB_RGB_COLORS, rop) != 0;
    // A copy that leaves see-through pixels: the source blended by its alpha (0 or full for
    // run-length rows); a negative extent mirrors it.
    // A source larger than its destination is first taken down to the destination's size, each
    // pixel the source pixel it falls on: a scanned page of many million pixels was copied and
    // converted whole, seconds in which nothing else could be done.
    const QImage part(dib.pixels.data() + (size_t(syTop) * size_t(dib.width) + size_t(sx)) * 4, sw, sh,
                      qsizetype(dib.width) * 4, QImage::Format_ARGB32);
    const bool smaller = std::abs(std::int64_t(w)) * std::abs(std::int64_t(h)) < std::int64_t(sw) * sh;
    QImage source = (smaller ? part.scaled(std::abs(w), std::abs(h), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             : part.copy())
                        .mirrored(w < 0, h < 0)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return false;
    DeviceContext sourceDc(&source);
    BLENDFUNCTION blend{};
    blend.BlendOp = AC_SRC_OVER;
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;
    return AlphaBlend(dc, std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h), &sourceDc, 0, 0,
                      source.width(), source.height(), blend) != FALSE;
}

namespace {

// The records of `data` indexed, the sound ones kept. While no record is left out, the records
// stand where they stood: their bytes are copied once at the end, or taken over from `adopt`
// (which holds `data`) or from `mapping` (which maps it) without a copy. The records of a mapping
// are found by reading their first bytes through its file, so that the walk maps none of its pages
// (each page mapped into the process cost more than its bytes' copy, and was mapped again when
// played); the pages of the records copied are let go behind the walk, so that reading a large
// file does not keep it in memory.
HENHMETAFILE EnhMetaFileOfBytes(const std::uint8_t* data, size_t size, std::string* error,
                                std::vector<std::uint8_t>* adopt, const std::shared_ptr<TMappedFile>& mapping = nullptr)
{
    auto fail = [&](const char* why) -> HENHMETAFILE {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!data || size < emf::HEADER_MIN)
        return fail("too short for an enhanced-metafile header");
    const TByteView v(data, size);
    const std::uint32_t headerSize = v.U32(4);
    if (v.U32(0) != emf::HEADER || v.U32(40) != emf::SIGNATURE)
        return fail("no enhanced-metafile header");
    if (headerSize < emf::HEADER_MIN || headerSize % 4 != 0 || headerSize > size)
        return fail("header size out of range");
    // records are kept by 32-bit offsets: a file beyond them is read up to them
    size_t limit = std::min<size_t>(size, std::numeric_limits<std::uint32_t>::max());
    const std::uint32_t nBytes = v.U32(48);
    if (nBytes >= headerSize && nBytes < limit)
        limit = nBytes;
    auto emf = std::make_unique<EnhMetaFileObject>();
    // as many as the header counts, where the bytes can hold them
    emf->records.reserve(std::min<size_t>(v.U32(52), limit / 8) + 1);
    emf->records.push_back(TEmfRecordRef{emf::HEADER, 0, headerSize});
    size_t kept = headerSize;  // the bytes of the records kept
    bool inPlace = true;       // every record so far kept: `kept` bytes of `data` are the picture
    std::vector<std::uint8_t> copy; // the records kept, once one is left out
    size_t offset = headerSize;
    bool ended = false;
    constexpr size_t kReleaseStep = TMappedFile::kReleaseBlock;
    size_t released = 0;
    size_t shortRecords = 0; // records left out as too short for their kind
    std::string broken;      // where the framing of the records broke
    while (offset + 8 <= limit) {
        // (only the records copied are read from the mapping)
        if (mapping && !inPlace && offset - released >= kReleaseStep)
            released = mapping->Release(released, offset);
        // (a mapped file's records' first bytes are read from the file, not from the mapping)
        const std::uint32_t type = mapping ? mapping->ReadU32(offset) : v.U32(offset);
        const std::uint32_t recordSize = mapping ? mapping->ReadU32(offset + 4) : v.U32(offset + 4);
        if (recordSize < 8 || recordSize % 4 != 0 || recordSize > limit - offset) {
            if (error)
                *error = "record framing broken at offset " + std::to_string(offset);
            broken = limit < size && recordSize >= 8 && recordSize % 4 == 0 && recordSize <= size - offset
                         ? "Its header counts " + std::to_string(nBytes) + " bytes, but its records go on past them (the file holds " +
                               std::to_string(size) + "); the records from byte " + std::to_string(offset) + " on were not drawn."
                         : "Its records break off at byte " + std::to_string(offset) + " of " + std::to_string(size) +
                               "; what follows was not drawn.";
            break;
        }
        if (type == emf::HEADER || recordSize < emf::MinimumSize(type)) {
            // Its size still frames it: the picture goes on with the next record, without it.
            if (error)
                *error = "record " + std::to_string(type) + " (" + emf::KindName(type) + ") too short at offset " +
                         std::to_string(offset);
            if (inPlace)
                copy.assign(data, data + kept);
            inPlace = false;
            offset += recordSize;
            ++shortRecords;
            continue;
        }
        emf->records.push_back(TEmfRecordRef{type, std::uint32_t(kept), recordSize});
        if (!inPlace)
            copy.insert(copy.end(), data + offset, data + offset + recordSize);
        kept += recordSize;
        offset += recordSize;
        QUELM_INVARIANT(offset <= limit && kept <= offset && kept == size_t(emf->records.back().offset) + recordSize &&
                            (inPlace ? kept == offset : copy.size() == kept),
                        "the records kept lie inside the file, each after the one before");
        if (type == emf::EOF_) {
            ended = true;
            break;
        }
    }
    if (mapping && !inPlace)
        mapping->Release(released, offset, true);
    if (inPlace && ended && mapping) {
        emf->bytes.Map(mapping, kept);
    } else if (inPlace) {
        if (adopt) {
            adopt->resize(kept);
            copy = std::move(*adopt);
            adopt->clear(); // (taken over: the caller's vector is left empty)
        } else {
            copy.assign(data, data + kept);
        }
    }
    // what was left out, said where the picture is drawn
    if (!ended && broken.empty())
        broken = limit < size && offset + 8 <= size
                     ? "Its header counts " + std::to_string(nBytes) + " bytes, but its records go on past them (the file holds " +
                           std::to_string(size) + "); the records from byte " + std::to_string(offset) + " on were not drawn."
                     : "It ends without its end record" +
                           (nBytes > size ? " (its header counts " + std::to_string(nBytes) + " bytes, the file holds " +
                                                std::to_string(size) + ")"
                                          : std::string()) +
                           ": it may have been cut short.";
    // (a header that counts more bytes than the file holds, over records that end whole)
    if (ended && nBytes > size)
        broken = "Its header counts " + std::to_string(nBytes) + " bytes, but the file holds only " + std::to_string(size) +
                 " (its records end whole at byte " + std::to_string(offset) + ").";
    emf->damage = broken;
    if (shortRecords)
        emf->damage += (emf->damage.empty() ? "" : " ") + std::to_string(shortRecords) +
                       (shortRecords == 1 ? " record was" : " records were") + " left out: too short for their kind.";
    if (!ended) {
        // the records that were sound, closed by an end-of-file record of our own
        TByteWriter w;
        w.U32(emf::EOF_);
        w.U32(20);
        w.U32(0);
        w.U32(16);
        w.U32(20);
        emf->records.push_back(TEmfRecordRef{emf::EOF_, std::uint32_t(copy.size()), 20});
        copy.insert(copy.end(), w.bytes.begin(), w.bytes.end());
    }
    if (!emf->bytes.Mapped())
        emf->bytes.Own(std::move(copy));
    // the header as it now stands (a mapped file's first page becomes our own where it differs)
    const std::uint32_t total = std::uint32_t(emf->bytes.size()), count = std::uint32_t(emf->records.size());
    for (const auto& [at, value] : {std::pair<size_t, std::uint32_t>{48, total}, {52, count}})
        if (TByteView(emf->bytes.data(), emf->bytes.size()).U32(at) != value && !emf->bytes.Patch(at, &value, 4))
            return fail("the header cannot be brought up to date");
    std::memset(static_cast<void*>(&emf->header), 0, sizeof(ENHMETAHEADER)); // what the record leaves out is 0
    std::memcpy(&emf->header, emf->bytes.data(), std::min<size_t>(headerSize, sizeof(ENHMETAHEADER)));
    if (headerSize < 100) {
        emf->header.cbPixelFormat = emf->header.offPixelFormat = emf->header.bOpenGL = 0;
    }
    if (headerSize < 108)
        emf->header.szlMicrometers = SIZEL{0, 0};
    // a description that does not lie inside the header record is left out
    const std::uint64_t descEnd = std::uint64_t(emf->header.offDescription) + std::uint64_t(emf->header.nDescription) * 2;
    if (emf->header.nDescription && (emf->header.offDescription < emf::HEADER_MIN || descEnd > headerSize))
        emf->header.nDescription = emf->header.offDescription = 0;
    return emf.release();
}

} // namespace

HENHMETAFILE EnhMetaFileFromBytes(const std::uint8_t* data, size_t size, std::string* error)
{
    return EnhMetaFileOfBytes(data, size, error, nullptr);
}

HENHMETAFILE EnhMetaFileFromBytes(std::vector<std::uint8_t>&& bytes, std::string* error)
{
    return EnhMetaFileOfBytes(bytes.data(), bytes.size(), error, &bytes);
}

namespace {

bool ReadFile(const char* fileName, std::vector<std::uint8_t>& out)
{
    return fileName && ReadRegularFile(fileName, out, size_t(1) << 31);
}

} // namespace

bool WriteFileAtomically(const char* fileName, const std::uint8_t* data, size_t size)
{
    // through the file layer's writer: written aside and renamed over the file only when whole,
    // so a failed save keeps the earlier file; errno holds the cause
    if (!fileName)
        return false;
    try {
        WriteStringToFile(fileName, String(reinterpret_cast<const char*>(data), size));
    } catch (const EInOutError&) {
        return false;
    }
    return true;
}

HENHMETAFILE GetEnhMetaFileA(const char* fileName)
{
    // A regular file is played from its mapping; one that cannot be mapped is read.
    if (std::shared_ptr<TMappedFile> mapping = TMappedFile::Open(fileName, size_t(1) << 31))
        return EnhMetaFileOfBytes(mapping->Data(), mapping->Size(), nullptr, nullptr, mapping);
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(fileName, bytes))
        return nullptr;
    return EnhMetaFileFromBytes(std::move(bytes));
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    return EnhMetaFileFromBytes(data, size);
}

UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data)
{
    if (!emf)
        return 0;
    if (!data)
        return UINT(emf->bytes.size());
    if (size < emf->bytes.size())
        return 0;
    std::memcpy(data, emf->bytes.data(), emf->bytes.size());
    return UINT(emf->bytes.size());
}

UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header)
{
    if (!emf)
        return 0;
    const UINT available = std::min<UINT>(UINT(sizeof(ENHMETAHEADER)), std::max<UINT>(88, emf->records[0].size));
    if (!header)
        return available;
    const UINT n = std::min(size, available);
    std::memcpy(header, &emf->header, n);
    return n;
}

UINT GetEnhMetaFileDescriptionA(HENHMETAFILE emf, UINT size, char* text)
{
    if (!emf)
        return GDI_ERROR;
    const UINT n = emf->header.nDescription;
    if (n == 0)
        return 0;
    if (!text)
        return n;
    const UINT count = std::min(size, n);
    const std::uint8_t* p = emf->bytes.data() + emf->header.offDescription;
    for (UINT i = 0; i < count; ++i) {
        const char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
        text[i] = c < 256 ? char(c) : '?';
    }
    return count;
}

UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE emf, UINT count, PALETTEENTRY* entries)
{
    if (!emf)
        return GDI_ERROR;
    const TEmfRecordRef& eof = emf->records.back();
    const TByteView r(emf->bytes.data() + eof.offset, eof.size);
    const std::uint32_t n = r.U32(8), off = r.U32(12);
    if (n == 0 || !r.Range(off, n, 4))
        return 0;
    if (!entries)
        return n;
    const UINT copy = std::min<UINT>(count, n);
    for (UINT i = 0; i < copy; ++i) {
        entries[i].peRed = r.U8(off + i * 4);
        entries[i].peGreen = r.U8(off + i * 4 + 1);
        entries[i].peBlue = r.U8(off + i * 4 + 2);
        entries[i].peFlags = r.U8(off + i * 4 + 3);
    }
    return copy;
}

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE emf, const char* fileName)
{
    if (!emf)
        return nullptr;
    if (fileName && !WriteFileAtomically(fileName, emf->bytes.data(), emf->bytes.size()))
        return nullptr;
    return EnhMetaFileFromBytes(emf->bytes.data(), emf->bytes.size());
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf)
{
    delete emf;
    return emf ? TRUE : FALSE;
}

bool ReadPlaceableHeader(const std::uint8_t* data, size_t size, TPlaceableHeader* out)
{
    const TByteView v(data, size);
    if (size < 22 || v.U32(0) != PLACEABLE_KEY)
        return false;
    if (out) {
        out->left = v.I16(6);
        out->top = v.I16(8);
        out->right = v.I16(10);
        out->bottom = v.I16(12);
        out->unitsPerInch = v.U16(14);
    }
    return true;
}

namespace {

// The characters of the common symbol face by code, from 0x20 on (0: the code itself).
constexpr char16_t kSymbolFaceChars[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D,
    0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
    0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D,
    0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D,
    0x223C, 0,
    // 0x80 .. 0x9F: no glyphs
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0,
    0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286,
    0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1,
    0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8,
    0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC,
    0x23AD, 0};

bool NamesSymbolFace(const LOGFONT& font)
{
    const QString face = ToQString(String(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE))).trimmed();
    return face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
}

char16_t SymbolFaceChar(char16_t code)
{
    const char16_t c = code >= 0xF020 && code <= 0xF0FF ? char16_t(code - 0xF000) : code;
    if (c < 0x20 || c > 0xFF)
        return code;
    const char16_t mapped = kSymbolFaceChars[c - 0x20];
    return mapped ? mapped : code;
}

} // namespace

LOGFONT MetafileGlyphFont(const LOGFONT& font)
{
    if (font.lfCharSet != SYMBOL_CHARSET || !NamesSymbolFace(font))
        return font;
    LOGFONT glyphs = font;
    std::memset(glyphs.lfFaceName, 0, sizeof glyphs.lfFaceName);
    glyphs.lfCharSet = DEFAULT_CHARSET;
    glyphs.lfPitchAndFamily = BYTE((font.lfPitchAndFamily & 3) | FF_ROMAN);
    return glyphs;
}

std::u16string MetafileTextChars(const LOGFONT& font, const std::uint8_t* codes, size_t count, bool wide,
                                 std::vector<int>* dx)
{
    const bool hasDx = dx && dx->size() == count;
    std::u16string text;
    if (wide) {
        text.resize(count);
        for (size_t i = 0; i < count; ++i)
            text[i] = char16_t(codes[2 * i] | codes[2 * i + 1] << 8);
    } else if (font.lfCharSet == SYMBOL_CHARSET || font.lfCharSet == OEM_CHARSET) {
        text.resize(count);
        for (size_t i = 0; i < count; ++i)
            text[i] = char16_t(codes[i]);
    } else {
        const std::string_view bytes(reinterpret_cast<const char*>(codes), count);
        const QString decoded = CharsetBytesToQString(font.lfCharSet, bytes);
        text.assign(reinterpret_cast<const char16_t*>(decoded.utf16()), size_t(decoded.size()));
        // (a walk of the bytes one conversion at a time: for texts of a record's usual length)
        if (hasDx && text.size() != count && count <= 4096) {
            // A double-byte set: each character takes the advances of the bytes it was made of.
            std::vector<int> merged;
            std::u16string chars;
            size_t at = 0;
            while (at < count) {
                size_t take = 1;
                QString one = CharsetBytesToQString(font.lfCharSet, bytes.substr(at, 1));
                if (at + 1 < count && (one.size() != 1 || one[0] == QChar(0xFFFD))) {
                    const QString two = CharsetBytesToQString(font.lfCharSet, bytes.substr(at, 2));
                    if (two.size() == 1) {
                        one = two;
                        take = 2;
                    }
                }
                int advance = 0;
                for (size_t k = 0; k < take; ++k)
                    advance += (*dx)[at + k];
                for (qsizetype k = 0; k < one.size(); ++k) {
                    chars.push_back(char16_t(one[k].unicode()));
                    merged.push_back(k == 0 ? advance : 0);
                }
                at += take;
            }
            text = std::move(chars);
            *dx = std::move(merged);
        }
    }
    if (font.lfCharSet == SYMBOL_CHARSET && NamesSymbolFace(font))
        for (char16_t& c : text)
            c = SymbolFaceChar(c);
    if (dx && !dx->empty() && dx->size() != text.size())
        dx->resize(text.size(), 0);
    return text;
}
