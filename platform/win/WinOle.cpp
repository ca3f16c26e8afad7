/*
 * Provides reference-counted memory streams, picture decoding and drawing, and a bridge between
 * OLE drag and drop and Qt's. OleLoadPicture reads the rest of a stream, DecodePictureBytes turns
 * it into one pixel format after checking its size, and Render draws the result through a device
 * context. For drops, MIME data is wrapped as a data object and a per-window event filter forwards
 * Qt's drag events to the registered target. For drags, the data object is turned back into MIME
 * data and handed to QDrag, unless a handler has been installed to take its place. Objects created
 * here are freed through Release.
 */
#include "platform/win/WinOle.h"
#include "platform/win/LibraryOnDemand.h"
#include "platform/win/WinImageBudget.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

const GUID IID_IPicture{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
const GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool GUID::operator==(const GUID& o) const
{
    return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3 && std::memcmp(Data4, o.Data4, 8) == 0;
}

ULONG IUnknown::Release()
{
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// ---------------------------------------------------------------- streams

HRESULT IStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (!buffer && count)
        return STG_E_INVALIDPOINTER;
    // Seek may leave the position past the end, so that case is tested before subtracting. A short
    // or empty read still returns S_OK; the caller learns the real count only through read.
    const size_t n = pos_ < bytes_.size() ? std::min<size_t>(count, bytes_.size() - pos_) : 0;
    if (n)
        std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    if (read)
        *read = ULONG(n);
    return S_OK;
}

HRESULT IStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (!buffer && count)
        return STG_E_INVALIDPOINTER;
    // Writing past the end first grows the stream, and any gap is filled with zeros: 10 bytes,
    // position 14 and a write of 4 give 18 bytes, with 10 to 13 zero.
    if (pos_ + count > bytes_.size())
        bytes_.resize(pos_ + count);
    if (count)
        std::memcpy(bytes_.data() + pos_, buffer, count);
    pos_ += count;
    if (written)
        *written = count;
    return S_OK;
}

HRESULT IStream::Seek(int64_t move, DWORD origin, uint64_t* newPosition)
{
    int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = int64_t(pos_); break;
    case STREAM_SEEK_END: base = int64_t(bytes_.size()); break;
    default: return E_INVALIDARG;
    }
    const int64_t target = base + move;
    // A target before the start is refused with the position unchanged. One past the end is
    // allowed; Read then gives nothing and Write fills the gap.
    if (target < 0)
        return E_INVALIDARG;
    pos_ = size_t(target);
    if (newPosition)
        *newPosition = uint64_t(target);
    return S_OK;
}

IStream* SHCreateMemStream(const BYTE* data, UINT count)
{
    // Null data is accepted only with a count of 0, which makes an empty stream. The bytes are
    // copied, so the caller's buffer may go away.
    if (!data && count)
        return nullptr;
    return new IStream(std::vector<uint8_t>(data, data + count));
}

// ---------------------------------------------------------------- decoding

namespace {

constexpr int kMaxSide = 16384;
// This is tighter than two full sides: 16384 by 8192 is exactly 134217728 pixels and passes, 16384
// by 16384 does not.
constexpr int64_t kMaxPixels = 128LL * 1024 * 1024;
constexpr uint16_t kMaxTiffSamples = 16;
// A GIF's screen may hold this many pixels whatever its size, and this many more a byte of it.
constexpr int64_t kGifFreePixels = 4LL * 1024 * 1024;
// A GIF of 10000 bytes may thus have a screen of 4194304 + 40960000 = 45154304 pixels.
constexpr int64_t kGifPixelsPerByte = 4096;

bool SizeAcceptable(int w, int h)
{
    // The product is taken in 64 bits, so it cannot overflow whatever the two sides are.
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && int64_t(w) * h <= kMaxPixels;
}

// libtiff client procedures over a byte range.
struct TiffSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* s = static_cast<TiffSource*>(h);
    // A seek may have put pos past the end; without this test the unsigned subtraction would wrap
    // to a huge count.
    const size_t left = s->pos < s->size ? s->size - s->pos : 0;
    // A negative request counts as zero, and one past the end is cut to what is left; libtiff sees
    // the short count.
    const size_t k = std::min<size_t>(left, size_t(std::max<tsize_t>(n, 0)));
    if (k)
        std::memcpy(buf, s->data + s->pos, k);
    s->pos += k;
    return tsize_t(k);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence)
{
    auto* s = static_cast<TiffSource*>(h);
    int64_t base = whence == SEEK_CUR ? int64_t(s->pos) : whence == SEEK_END ? int64_t(s->size) : 0;
    // toff_t is unsigned, so a move backwards arrives as a wrapped value; the cast to int64_t
    // makes it negative again. From position 100, SEEK_CUR with -8 lands on 92.
    const int64_t target = base + int64_t(off);
    if (target < 0)
        return toff_t(-1);
    s->pos = size_t(target);
    return toff_t(target);
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return toff_t(static_cast<TiffSource*>(h)->size); }
// Returning 0 tells libtiff that there is no mapping, so it fetches the data through TiffRead.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}
void TiffQuiet(const char*, const char*, va_list) {}

// The TIFF decoder and the libraries it brings, loaded when the first TIFF picture is read (most
// programs never read one); its handlers of errors and warnings are quiet.
struct TiffLibrary {
    decltype(&TIFFClientOpen) clientOpen = nullptr;
    decltype(&TIFFGetField) getField = nullptr;
    decltype(&TIFFReadRGBAImageOriented) readRgba = nullptr;
    decltype(&TIFFClose) close = nullptr;
    // True only when all the functions were found; the pointers must not be called otherwise.
    bool loaded = false;
};

const TiffLibrary& Tiff()
{
    // The static is initialised once, on the first call, and a failure is remembered as well:
    // later TIFF pictures fail without another attempt or another message.
    static const TiffLibrary library = [] {
        TiffLibrary l;
        TLibraryOnDemand file{"libtiff.so.6", "libtiff.so.5", "libtiff.so"};
        decltype(&TIFFSetErrorHandler) setErrorHandler = nullptr;
        decltype(&TIFFSetWarningHandler) setWarningHandler = nullptr;
        l.loaded = file.Resolve("TIFFClientOpen", l.clientOpen) && file.Resolve("TIFFGetField", l.getField) &&
                   file.Resolve("TIFFReadRGBAImageOriented", l.readRgba) && file.Resolve("TIFFClose", l.close) &&
                   file.Resolve("TIFFSetErrorHandler", setErrorHandler) &&
                   file.Resolve("TIFFSetWarningHandler", setWarningHandler);
        if (l.loaded) {
            // libtiff's handlers are global to the library, so this silences its messages for the
            // whole process, not just for the pictures read here.
            setErrorHandler(TiffQuiet);
            setWarningHandler(TiffQuiet);
        } else {
            std::fprintf(stderr, "TIFF pictures cannot be read: %s\n", file.Error().c_str());
        }
        return l;
    }();
    return library;
}

QImage DecodeTiff(const uint8_t* data, size_t size)
{
    const TiffLibrary& lib = Tiff();
    if (!lib.loaded)
        return QImage();
    // libtiff keeps a pointer to source and calls back through it, so source must live until the
    // close below. Every path after a successful open reaches that close.
    TiffSource source{data, size, 0};
    TIFF* tif = lib.clientOpen("memory", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                               TiffMap, TiffUnmap);
    if (!tif)
        return QImage();
    QImage result;
    // A missing tag leaves the zero in place, and SizeAcceptable then refuses the picture.
    uint32_t w = 0, h = 0;
    lib.getField(tif, TIFFTAG_IMAGEWIDTH, &w);
    lib.getField(tif, TIFFTAG_IMAGELENGTH, &h);
    // the colour models a picture is drawn from hold a few samples a pixel (and a few extra ones,
    // such as alpha); a file claiming thousands had its rows read into hundreds of megabytes
    uint16_t samples = 1;
    lib.getField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // The sides are compared as unsigned numbers before the casts, so a huge value cannot turn
    // into a small or negative int. The raster is allocated only after these tests pass.
    if (samples <= kMaxTiffSamples && w <= uint32_t(kMaxSide) && h <= uint32_t(kMaxSide) &&
        SizeAcceptable(int(w), int(h))) {
        std::vector<uint32_t> raster(size_t(w) * h);
        // ORIENTATION_TOPLEFT puts the top row first, whatever order the file stores. The final 0
        // asks libtiff to carry on after a decoding error, so a damaged picture may still come out
        // in part.
        if (lib.readRgba(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            result = QImage(int(w), int(h), QImage::Format_ARGB32);
            for (uint32_t y = 0; y < h; ++y) {
                auto* line = reinterpret_cast<QRgb*>(result.scanLine(int(y)));
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t p = raster[size_t(y) * w + x];
                    // libtiff packs red in the lowest byte and QRgb packs blue there, so each
                    // pixel is taken apart and rebuilt instead of copying whole rows.
                    line[x] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
                }
            }
        }
    }
    lib.close(tif);
    return result;
}

// The place of the first image of a GIF in its logical screen; false when the data ends first.
bool FirstGifFrame(const uint8_t* d, size_t n, QRect& frame)
{
    if (n < 13)
        return false;
    // The signature and version take 6 bytes and the screen descriptor 7, so the blocks begin at
    // 13 unless a global colour table comes first.
    size_t i = 13;
    // The top bit says that a colour table follows, and the low three bits give its size as 2 to
    // the power n + 1 entries of 3 bytes: 7 means 3 << 8 = 768 bytes.
    if (d[10] & 0x80)
        i += size_t(3) << ((d[10] & 7) + 1);
    while (i < n) {
        // 0x2C starts an image descriptor: left, top, width and height follow as 16-bit
        // little-endian numbers. The last byte read is d[i + 8], hence the test for 9 bytes.
        if (d[i] == 0x2C) {
            if (i + 9 > n)
                return false;
            frame = QRect(d[i + 1] | (d[i + 2] << 8), d[i + 3] | (d[i + 4] << 8), d[i + 5] | (d[i + 6] << 8),
                          d[i + 7] | (d[i + 8] << 8));
            return true;
        }
        // Only extensions (0x21) are stepped over. Anything else, such as the trailer of a file
        // without images, ends the search.
        if (d[i] != 0x21 || i + 2 > n)
            return false;
        i += 2; // introducer and label, then sub-blocks up to an empty one
        // Each sub-block is a length byte and that many bytes of data. A false length may carry i
        // past the end, which both loop conditions catch before the next read.
        while (i < n && d[i] != 0)
            i += size_t(d[i]) + 1;
        ++i;
    }
    return false;
}

} // namespace

// Decodes a picture file held in memory; a null image means that it was refused or could not be
// read. TIFF goes to libtiff and the other formats to Qt's readers. Sizes are checked before
// decoding where the header tells them, and again on the result.
QImage DecodePictureBytes(const uint8_t* data, size_t size, int16_t* type)
{
    if (type)
        *type = PICTYPE_NONE;
    // At least 4 bytes are needed for the signature test below. A non-empty answer from
    // ImageBeyondBudget refuses the data before any decoder sees it.
    if (!data || size < 4 || !ImageBeyondBudget(data, size).empty())
        return QImage();
    // A TIFF begins with its byte order, II for little-endian or MM for big-endian, then the
    // number 42 in that order.
    const bool tiff = (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42);
    QImage image;
    if (tiff) {
        image = DecodeTiff(data, size);
    } else {
        // fromRawData does not copy: data must stay valid while the reader works, which holds
        // because the reader and buffer end in this block.
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        HoldImageReadersToBudget();
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        const QSize s = reader.size();
        // An invalid size means that the reader cannot tell it before decoding; such a picture
        // goes on and is checked after the read.
        if (s.isValid() && !SizeAcceptable(s.width(), s.height()))
            return QImage();
        // A GIF's first image may reach past its logical screen, which the decoder then widens to
        // hold it: the whole extent must be acceptable before a pixel is made.
        QRect first;
        // The screen's width and height are bytes 6 to 9, so 10 bytes are needed to read them.
        if (size >= 10 && std::memcmp(data, "GIF", 3) == 0 && FirstGifFrame(data, size, first)) {
            // For a screen 100 wide and a first image at x 80 with width 50, the extent is
            // max(100, 130) = 130. The sums are taken in 64 bits.
            const int64_t width = std::max<int64_t>(data[6] | (data[7] << 8), int64_t(first.x()) + first.width());
            const int64_t height = std::max<int64_t>(data[8] | (data[9] << 8), int64_t(first.y()) + first.height());
            if (width > kMaxSide || height > kMaxSide || !SizeAcceptable(int(width), int(height)))
                return QImage();
            // The decoder fills the whole screen for every image: a screen larger than its bytes
            // could ever paint (a code of the compression stands for at most 4096 pixels) is refused
            // instead of costing seconds and hundreds of megabytes.
            if (width * height > kGifFreePixels + int64_t(size) * kGifPixelsPerByte)
                return QImage();
        }
        image = reader.read();
        if (type && !image.isNull())
            *type = reader.format() == "ico" || reader.format() == "cur" ? PICTYPE_ICON : PICTYPE_BITMAP;
        // a GIF's first image, not the logical screen it stands in
        QRect frame;
        // Cropping happens only when the frame lies wholly inside the decoded image and differs
        // from it. A screen of 200 by 100 with an image of 50 by 50 at (10, 10) gives the 50 by 50
        // part.
        if (!image.isNull() && reader.format() == "gif" && FirstGifFrame(data, size, frame) && !frame.isEmpty() &&
            frame != image.rect() && image.rect().contains(frame))
            image = image.copy(frame);
    }
    if (image.isNull() || !SizeAcceptable(image.width(), image.height()))
        return QImage();
    // The TIFF branch does not set the type, so a picture from it is marked as a bitmap here.
    if (type && *type == PICTYPE_NONE)
        *type = PICTYPE_BITMAP;
    // Whichever decoder was used, the caller gets the same pixel format.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---------------------------------------------------------------- pictures

namespace {
LONG PixelsToHimetric(int pixels)
{
    // 96 pixels make one inch, which is 2540 HIMETRIC units: 48 pixels give 1270.
    return MulDiv(pixels, 2540, 96);
}
} // namespace

HRESULT IPicture::get_Width(OLE_XSIZE_HIMETRIC* width) const
{
    if (!width)
        return E_POINTER;
    *width = PixelsToHimetric(image_.width());
    return S_OK;
}

HRESULT IPicture::get_Height(OLE_YSIZE_HIMETRIC* height) const
{
    if (!height)
        return E_POINTER;
    *height = PixelsToHimetric(image_.height());
    return S_OK;
}

HRESULT IPicture::get_Type(int16_t* type) const
{
    if (!type)
        return E_POINTER;
    *type = type_;
    return S_OK;
}

HRESULT IPicture::Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                         OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, const RECT* bounds)
{
    (void)bounds;
    if (!dc)
        return E_INVALIDARG;
    // Empty extents or an empty picture count as success with nothing drawn, and no record is
    // made.
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0 || image_.isNull())
        return S_OK;
    // The record is made before the source is worked out and before a painter is asked for, so the
    // call is recorded even when no pixel ends up drawn.
    TGdiRecord rec = dc->MakeRecord("RenderPicture");
    // Negative extents mean mirrored drawing; the rectangle is put in order here and the signs are
    // used again for the flips below. x 50 with cx -20 covers 30 to 50.
    rec.Rect = RECT{std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx), std::max(y, y + cy)};
    dc->Record(rec);
    // source in pixels, top-down
    const double sx0 = std::min(xSrc, xSrc + cxSrc) * 96.0 / 2540.0;
    const double sw = std::abs(cxSrc) * 96.0 / 2540.0;
    const double sh = std::abs(cySrc) * 96.0 / 2540.0;
    // The usual call passes the full height as ySrc and its negative as cySrc. For a picture 96
    // pixels high that is 2540 and -2540, so the top is 2540 and sy0 is 96 - 96 = 0, the first
    // row.
    const double ySrcTop = std::max(ySrc, ySrc + cySrc); // HIMETRIC y runs upwards from the bottom
    const double sy0 = image_.height() - ySrcTop * 96.0 / 2540.0;
    // Because source y runs upwards, opposite signs of cy and cySrc draw the picture upright and
    // equal signs turn it over. Horizontally it is the other way round: only differing signs
    // mirror.
    const bool flipV = !((cy < 0) != (cySrc < 0));
    const bool flipH = (cx < 0) != (cxSrc < 0);
    // The sides are at least one pixel, so a tiny source does not round away to nothing; the
    // intersection keeps the copy within the image.
    const QRect source = QRect(int(std::lround(sx0)), int(std::lround(sy0)), std::max(1, int(std::lround(sw))),
                               std::max(1, int(std::lround(sh))))
                             .intersected(image_.rect());
    if (source.isEmpty())
        return S_OK;
    QImage part = image_.copy(source);
    if (flipV || flipH)
        part = part.mirrored(flipH, flipV);
    QPainter* p = BeginGdiPaint(dc);
    if (!p)
        return S_OK;
    const QPoint tl = dc->ToDevice(rec.Rect.left, rec.Rect.top);
    const QPoint br = dc->ToDevice(rec.Rect.right, rec.Rect.bottom);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The QRect made from two points includes both corners, while the right and bottom edges of
    // the record are exclusive. Device edges 10 and 20 must cover 10 to 19, hence the step back by
    // one.
    p->drawImage(QRect(tl, br - QPoint(1, 1)), part);
    // The hint is switched off again so that smoothing applies to this one draw.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->Flush();
    return S_OK;
}

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL runMode, REFIID riid, void** picture)
{
    (void)runMode;
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!stream)
        return E_POINTER;
    // Both accepted ids get the same IPicture object; the check comes before the stream is
    // touched, so a refusal leaves its position alone.
    if (!(riid == IID_IPicture) && !(riid == IID_IUnknown))
        return E_NOINTERFACE;
    // Reading starts at the stream's current position, not at its beginning, and moves it past the
    // bytes taken.
    uint64_t start = 0;
    stream->Seek(0, STREAM_SEEK_CUR, &start);
    const uint64_t available = stream->Size() > start ? stream->Size() - start : 0;
    // A size of 0 or less means all that is left, and a larger one is cut to that: at position 200
    // of 1000 bytes, sizes 0 and 5000 both read 800.
    const uint64_t n = size > 0 ? std::min<uint64_t>(uint64_t(size), available) : available;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    ULONG read = 0;
    stream->Read(bytes.data(), ULONG(n), &read);
    int16_t type = PICTYPE_NONE;
    QImage image = DecodePictureBytes(bytes.data(), read, &type);
    if (image.isNull())
        return CTL_E_INVALIDPICTURE;
    *picture = new IPicture(std::move(image), type);
    return S_OK;
}

// ---------------------------------------------------------------- drag and drop

#include "platform/win/WinClipboard.h"
#include "platform/win/WinWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <map>

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    medium->hGlobal.clear();
    medium->tymed = TYMED_NULL;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    // The members are left empty, so releasing the same medium twice does not release the owner
    // twice.
    medium->pUnkForRelease = nullptr;
}

namespace {

// The prefix ends with the opening quote; MimeOf adds the name and the closing quote, and
// MimeDataObject takes the name out again. Both sides must keep to this form.
const char* const kPrivateMime = "application/x-quelm-clipboard;format=\"";

String Lower(const String& s)
{
    String out = s;
    // Only A to Z change, so the result does not depend on the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

QString MimeOf(UINT format)
{
    if (format == OLE_CF_TEXT || format == OLE_CF_UNICODETEXT)
        return "text/plain";
    if (format == OLE_CF_HDROP)
        return "text/uri-list";
    const String name = DragFormatName(format);
    // A format without a name has no MIME type; the empty string makes MimeDataOfDataObject leave
    // it out.
    if (name.empty())
        return QString();
    if (Lower(name) == "rich text format")
        return "text/rtf";
    return QString(kPrivateMime) + QString::fromLatin1(name.c_str()) + "\"";
}

// Text in the code page through the system's one conversion (the same bytes for every
// character as everywhere else in the programs, '?' for one the code page cannot hold).
QString FromCodePage(const QByteArray& bytes) { return ToQString(String(bytes.constData(), size_t(bytes.size()))); }

QByteArray ToCodePage(const QString& text)
{
    const String bytes = FromQString(text);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The formats of MIME data, as blocks.
class MimeDataObject : public IDataObject {
public:
    // Copies everything out of mime at once, so the object does not need it afterwards. The order
    // of the Add calls is the order in which the formats are enumerated, and the first block added
    // for a format wins.
    explicit MimeDataObject(const QMimeData* mime)
    {
        if (!mime)
            return;
        if (mime->hasFormat("text/plain")) { // not the text form Qt gives a list of URLs
            QByteArray text = ToCodePage(mime->text());
            text.append('\0');
            Add(OLE_CF_TEXT, text);
            const QString t = mime->text();
            // The size is counted in bytes, two per UTF-16 unit, plus a two-byte zero at the end:
            // "ab" makes 6 bytes.
            QByteArray wide(reinterpret_cast<const char*>(t.utf16()), qsizetype(t.size()) * 2);
            wide.append(2, '\0');
            Add(OLE_CF_UNICODETEXT, wide);
        }
        if (mime->hasUrls()) {
            // DROPFILES: offset of the list, a point, non-client flag, wide flag; then the names
            QByteArray names;
            for (const QUrl& url : mime->urls())
                if (url.isLocalFile()) {
                    names.append(ToCodePage(url.toLocalFile()));
                    names.append('\0');
                }
            if (!names.isEmpty()) {
                // Each name has its own zero, and this extra one ends the list. A single path of
                // 10 bytes gives 20 + 11 + 1 = 32 bytes in all.
                names.append('\0');
                QByteArray block(20, '\0');
                // Sets the low byte of the offset to the header's own size, 20. The rest of the
                // header stays zero, so the wide flag is off, matching the code-page names.
                block[0] = 20;
                block.append(names);
                Add(OLE_CF_HDROP, block);
            }
        }
        for (const QString& type : mime->formats()) {
            if (type == "text/rtf") {
                QByteArray rtf = mime->data(type);
                rtf.append('\0');
                Add(RegisterDragFormat("Rich Text Format"), rtf);
            } else if (type.startsWith(kPrivateMime) && type.endsWith('"')) {
                // Takes what stands between the prefix and the closing quote: ...;format="Shapes"
                // gives Shapes. Registering that name yields the format number to file the data
                // under.
                const QString name = type.mid(qsizetype(std::strlen(kPrivateMime)),
                                              type.size() - qsizetype(std::strlen(kPrivateMime)) - 1);
                Add(RegisterDragFormat(name.toLatin1().toStdString()), mime->data(type));
            }
        }
    }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        *medium = STGMEDIUM{};
        // QueryGetData must come first: the lookup below uses operator[], which would insert an
        // empty block for an unknown format and so make it seem available.
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        const QByteArray& bytes = blocks_[format->cfFormat];
        medium->tymed = TYMED_HGLOBAL;
        // The medium gets its own copy, so it stays usable after this object is released.
        medium->hGlobal.assign(bytes.begin(), bytes.end());
        return S_OK;
    }
    HRESULT QueryGetData(const FORMATETC* format) override
    {
        // tymed is a set of flags, so a caller offering several media is served as long as global
        // memory is among them.
        if (!format || format->dwAspect != DVASPECT_CONTENT || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        return blocks_.count(format->cfFormat) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** result) override;

private:
    void Add(UINT format, const QByteArray& bytes)
    {
        // Format 0 stands for a name that was not registered and is dropped, as is a repeated
        // format. This keeps blocks_ and order_ holding the same formats, each once.
        if (!format || blocks_.count(format))
            return;
        blocks_[format] = bytes;
        order_.push_back(format);
    }
    std::map<UINT, QByteArray> blocks_;
    // The map sorts by number, so the order of adding is kept here for EnumFormatEtc.
    std::vector<UINT> order_;
};

class ListEnum : public IEnumFORMATETC {
public:
    // Holds its own list of formats, so it can outlive the data object that made it.
    ListEnum(std::vector<UINT> formats, size_t position) : formats_(std::move(formats)), pos_(position) {}
    HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override
    {
        ULONG n = 0;
        while (n < count && pos_ < formats_.size() && out) {
            out[n] = FORMATETC{formats_[pos_], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            ++n;
            ++pos_;
        }
        if (fetched)
            *fetched = n;
        // S_OK only when the full count was delivered; the last, shorter batch gives S_FALSE along
        // with its items. With count 1, S_FALSE simply means the end.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        pos_ += count;
        // Skipping too far stops at the end, so a following Next delivers nothing.
        if (pos_ > formats_.size()) {
            pos_ = formats_.size();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT Reset() override
    {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** result) override
    {
        if (!result)
            return E_POINTER;
        *result = new ListEnum(formats_, pos_);
        return S_OK;
    }

private:
    std::vector<UINT> formats_;
    size_t pos_;
};

HRESULT MimeDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    *result = new ListEnum(order_, 0);
    return S_OK;
}

DWORD EffectOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

Qt::DropActions ActionsOf(DWORD effects)
{
    Qt::DropActions a;
    if (effects & DROPEFFECT_COPY)
        a |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE)
        a |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK)
        a |= Qt::LinkAction;
    return a;
}

// Several flags give one action, with move before copy before link: copy and link together give
// copy. No known flag gives IgnoreAction.
Qt::DropAction ActionOf(DWORD effect)
{
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD KeysOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    DWORD keys = 0;
    if (modifiers & Qt::ControlModifier)
        keys |= MK_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    return keys;
}

class DropFilter;
// Holds one filter per registered window. DropFilter adds itself when made and takes itself out
// when destroyed, so the map holds no dead filters.
std::map<QWidget*, DropFilter*>& Filters()
{
    static std::map<QWidget*, DropFilter*> filters;
    return filters;
}

// Turns Qt's drag events on a registered window into calls of its drop target.
class DropFilter : public QObject {
public:
    // The window is the filter's parent, so destroying the window also destroys the filter, and
    // with it the entry in the map and the reference to the target.
    DropFilter(QWidget* window, IDropTarget* target) : QObject(window), window_(window), target_(target)
    {
        target_->AddRef();
        Filters()[window] = this;
    }
    ~DropFilter() override
    {
        // The entry is found by the filter's own address, because window_ may already be null when
        // the window's destruction brings this about.
        for (auto it = Filters().begin(); it != Filters().end(); ++it)
            if (it->second == this) {
                Filters().erase(it);
                break;
            }
        target_->Release();
    }
    IDropTarget* Target() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true below consumes the event, so the window's own drag handlers do not see
        // it; everything else passes through.
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(event);
            IDataObject* data = DataObjectOfMimeData(e->mimeData());
            DWORD effect = EffectOf(e->proposedAction()) | EffectOf(Qt::DropAction(int(e->possibleActions())));
            // Qt gives the position relative to the window, while a drop target expects screen
            // coordinates.
            const QPoint g = window_->mapToGlobal(e->position().toPoint());
            target_->DragEnter(data, KeysOf(e->modifiers(), e->buttons()), POINT{g.x(), g.y()}, &effect);
            // Gives up the reference made for this call; a target that wants to keep the data must
            // have added its own during DragEnter.
            data->Release();
            Answer(e, effect);
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            DWORD effect = EffectOf(Qt::DropAction(int(e->possibleActions())));
            const QPoint g = window_->mapToGlobal(e->position().toPoint());
            target_->DragOver(KeysOf(e->modifiers(), e->buttons()), POINT{g.x(), g.y()}, &effect);
            Answer(e, effect);
            return true;
        }
        case QEvent::DragLeave:
            target_->DragLeave();
            return true;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            IDataObject* data = DataObjectOfMimeData(e->mimeData());
            DWORD effect = EffectOf(Qt::DropAction(int(e->possibleActions())));
            const QPoint g = window_->mapToGlobal(e->position().toPoint());
            target_->Drop(data, KeysOf(e->modifiers(), e->buttons()), POINT{g.x(), g.y()}, &effect);
            data->Release();
            Answer(e, effect);
            return true;
        }
        default:
            return false;
        }
    }

private:
    static void Answer(QDropEvent* e, DWORD effect)
    {
        if (effect == DROPEFFECT_NONE) {
            e->ignore();
        } else {
            // The action is set before accepting, so the drag's source learns what the target
            // chose rather than what was proposed.
            e->setDropAction(ActionOf(effect));
            e->accept();
        }
    }
    QPointer<QWidget> window_;
    IDropTarget* target_;
};

DropFilter* FilterOf(HWND window)
{
    const auto it = Filters().find(window);
    return it == Filters().end() ? nullptr : it->second;
}

} // namespace

UINT RegisterDragFormat(const String& name)
{
    // An empty name gives 0, which MimeDataObject::Add then ignores.
    return name.empty() ? 0 : RegisterClipboardFormat(name.c_str());
}

String DragFormatName(UINT format)
{
    // The buffer holds 256 bytes with the terminating zero, so a name has room for 255 characters.
    char name[256] = {};
    const int n = GetClipboardFormatName(format, name, int(sizeof(name)));
    return n > 0 ? String(name, size_t(n)) : String();
}

// Walks the object's formats one by one and copies each into new MIME data, which belongs to the
// caller. A null object, or one without an enumerator, gives empty MIME data, not null.
QMimeData* MimeDataOfDataObject(IDataObject* data)
{
    auto* mime = new QMimeData;
    if (!data)
        return mime;
    IEnumFORMATETC* formats = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &formats) != S_OK || !formats)
        return mime;
    FORMATETC f;
    ULONG fetched = 0;
    while (formats->Next(1, &f, &fetched) == S_OK && fetched == 1) {
        STGMEDIUM medium;
        if (data->GetData(&f, &medium) != S_OK)
            continue;
        // The bytes are copied before the release, which empties the medium.
        const QByteArray bytes(reinterpret_cast<const char*>(medium.hGlobal.data()), qsizetype(medium.hGlobal.size()));
        ReleaseStgMedium(&medium);
        if (f.cfFormat == OLE_CF_TEXT) {
            // The block may carry bytes after its terminating zero, so the text is cut at the
            // first zero, or taken whole when there is none.
            mime->setText(FromCodePage(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'))));
        } else if (f.cfFormat == OLE_CF_UNICODETEXT) {
            // Wide text is used only while no text has been set, so code-page text already taken
            // is not replaced by it.
            if (!mime->hasText()) {
                QString t = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
                mime->setText(t.left(t.indexOf(QChar(0)) < 0 ? t.size() : t.indexOf(QChar(0))));
            }
        } else {
            const QString type = MimeOf(f.cfFormat);
            if (type == "text/rtf")
                mime->setData(type, bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
            else if (!type.isEmpty() && type != "text/uri-list")
                mime->setData(type, bytes);
        }
    }
    formats->Release();
    return mime;
}

IDataObject* DataObjectOfMimeData(const QMimeData* mime)
{
    // The caller owns the object and must release it.
    return new MimeDataObject(mime);
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    if (!window || !target)
        return E_INVALIDARG;
    // A window has at most one target; a second registration is refused and the first one stays.
    if (FilterOf(window))
        return DRAGDROP_E_ALREADYREGISTERED;
    auto* filter = new DropFilter(window, target);
    window->installEventFilter(filter);
    window->setAcceptDrops(true);
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window)
{
    DropFilter* filter = FilterOf(window);
    if (!filter)
        return DRAGDROP_E_NOTREGISTERED;
    window->removeEventFilter(filter);
    window->setAcceptDrops(false);
    // Deleting the filter also removes it from the map and releases the target, so the window can
    // be registered again.
    delete filter;
    return S_OK;
}

IDropTarget* RegisteredDropTarget(HWND window)
{
    DropFilter* filter = FilterOf(window);
    // The reference count is not raised: the pointer is good only while the registration lasts.
    return filter ? filter->Target() : nullptr;
}

namespace {
TDoDragDropHandler& DragLoopHandler()
{
    static TDoDragDropHandler handler;
    return handler;
}
} // namespace

// Returns the handler that was in place, so a caller can put it back later; an empty handler
// restores the Qt drag loop.
TDoDragDropHandler SetDoDragDropHandler(TDoDragDropHandler handler)
{
    TDoDragDropHandler before = std::move(DragLoopHandler());
    DragLoopHandler() = std::move(handler);
    return before;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect)
{
    if (!data || !source || !effect)
        return E_INVALIDARG;
    // An installed handler takes over the whole operation, including filling in effect, before Qt
    // is asked for anything.
    if (DragLoopHandler())
        return DragLoopHandler()(data, source, okEffects, effect);
    *effect = DROPEFFECT_NONE;
    // QDrag needs a source widget: the one under the cursor, or else the active window. The casts
    // keep the widget calls from running without a QApplication.
    QWidget* from = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::widgetAt(QCursor::pos())
                                                                               : nullptr;
    if (!from && qobject_cast<QApplication*>(QCoreApplication::instance()))
        from = QApplication::activeWindow();
    if (!from || QGuiApplication::platformName() == "offscreen") {
        // Without a widget, or on the offscreen platform, the drag ends at once as a cancellation.
        // The source is told as if Escape had been pressed, so it can clean up.
        source->QueryContinueDrag(TRUE, 0);
        return DRAGDROP_S_CANCEL;
    }
    auto* drag = new QDrag(from);
    // QDrag takes ownership of the MIME data.
    drag->setMimeData(MimeDataOfDataObject(data));
    QObject::connect(drag, &QDrag::actionChanged, [source](Qt::DropAction a) { source->GiveFeedback(EffectOf(a)); });
    // exec returns only when the drag is over. Move is the default action when it is allowed;
    // otherwise ActionOf picks from the rest, so copy and link give copy.
    const Qt::DropAction done = drag->exec(ActionsOf(okEffects), ActionOf(okEffects & DROPEFFECT_MOVE ? DROPEFFECT_MOVE : okEffects));
    drag->deleteLater();
    if (done == Qt::IgnoreAction) {
        source->QueryContinueDrag(TRUE, 0);
        return DRAGDROP_S_CANCEL;
    }
    // No Escape and no button held is how a source recognises the release that makes the drop.
    source->QueryContinueDrag(FALSE, 0);
    *effect = EffectOf(done);
    return DRAGDROP_S_DROP;
}

// Plays a whole drop on a window's target without a real drag: enter, over, then drop or leave.
// Returns the target's final effect, or none when no target is registered or it refuses.
DWORD DeliverDrop(HWND window, const QMimeData* mime, POINT point, DWORD keyState, DWORD okEffects)
{
    IDropTarget* target = RegisteredDropTarget(window);
    if (!target)
        return DROPEFFECT_NONE;
    IDataObject* data = DataObjectOfMimeData(mime);
    DWORD effect = okEffects;
    // The left button counts as held during enter and over. Drop gets keyState as passed, since by
    // then the button has been let go.
    target->DragEnter(data, keyState | MK_LBUTTON, point, &effect);
    if (effect != DROPEFFECT_NONE) {
        // effect is both input and output, so the allowed effects are put back before each call;
        // otherwise the target would see its own last answer as the limit.
        effect = okEffects;
        target->DragOver(keyState | MK_LBUTTON, point, &effect);
    }
    if (effect == DROPEFFECT_NONE) {
        // A refusal at either step ends with DragLeave instead of Drop, so a target that set
        // something up on entering can undo it.
        target->DragLeave();
    } else {
        effect = okEffects;
        target->Drop(data, keyState, point, &effect);
    }
    data->Release();
    return effect;
}
