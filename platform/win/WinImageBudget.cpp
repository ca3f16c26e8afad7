/*
 * Decodes pictures from memory or from a file while holding them to one memory budget. The bytes
 * pass from cheap checks to costly ones: their total size, the chunks if they are a PNG, the frame
 * size the reader reports, and only then the decoding, under Qt's own allocation limit. A refused
 * picture comes back as a null QImage, with the reason as text if the caller asked for it.
 */
#include "platform/win/WinImageBudget.h"

#include "platform/rtl/RegularFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Widened before the shift, so that a budget of 4096 MB or more would not overflow 32 bits.
constexpr std::uint64_t kBudgetBytes = std::uint64_t(kImageBudgetMegabytes) << 20;

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    // Each byte is widened first, since a top byte of 0x80 or more shifted as a signed int would
    // overflow. The bytes 00 00 01 02 give 258.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A PNG's chunks, each framed by its length: one that declares more than the bytes after it
// would have the decoder read and allocate for what is not there (a text chunk of 1.7 GB in a
// picture of a few hundred bytes cost a minute and as much memory).
std::string PngChunksBeyondTheirBytes(const std::uint8_t* data, size_t size)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // An empty result means no objection, so other formats pass here and are held by the later
    // checks.
    if (size < 8 || std::memcmp(data, signature, 8) != 0)
        return std::string();
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and check sum. The length test below
    // keeps `at` from passing `size`, so this unsigned subtraction cannot wrap. With 40 bytes
    // left, a length of 28 is the largest accepted.
    while (size - at >= 12) {
        const std::uint64_t length = BigEndian32(data + at);
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (length > size - at - 12)
            return "its " + type + " chunk declares " + std::to_string(length) + " bytes, beyond the " +
                   std::to_string(size - at - 12) + " that follow it";
        // A chunk's type is four letters, and a critical chunk (an upper-case first letter) must
        // match its check sum: the decoder gives up on either anyway, and its way out of such a
        // picture does not free all it took.
        for (char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return "its chunk at byte " + std::to_string(at) + " has no valid type";
        if (type[0] >= 'A' && type[0] <= 'Z') {
            // The sum covers the type and the data but not the length field, hence the start at +
            // 4 and the 4 extra bytes.
            const uLong sum = crc32(crc32(0L, Z_NULL, 0), data + at + 4, uInt(length + 4));
            if (sum != BigEndian32(data + at + 8 + length))
                return "its " + type + " chunk is damaged (its check sum does not match)";
        }
        if (type == "IHDR" && length >= 8) {
            // Held in 64 bits, as the product of two 32-bit sides can exceed 32. At four bytes a
            // pixel, a budget of 1 MB would allow 262144 pixels: 512 x 512 passes, 513 x 512 does
            // not.
            const std::uint64_t width = BigEndian32(data + at + 8), height = BigEndian32(data + at + 12);
            if (width * height > kBudgetBytes / 4)
                return "its frame of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels takes more than " + std::to_string(kImageBudgetMegabytes) + " MB";
        }
        // Whatever follows the end chunk is not looked at.
        if (type == "IEND")
            break;
        at += size_t(length) + 12;
    }
    return std::string();
}

} // namespace

void HoldImageReadersToBudget()
{
    // The limit is static in Qt and counts megabytes, so it holds for every QImageReader of the
    // process, and setting it again changes nothing.
    QImageReader::setAllocationLimit(kImageBudgetMegabytes);
}

// Returns an empty string for a picture that may go on to the decoder, otherwise the reason
// against it.
std::string ImageBeyondBudget(const std::uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return "it holds no bytes";
    if (size > kBudgetBytes)
        return "it is larger than " + std::to_string(kImageBudgetMegabytes) + " MB";
    return PngChunksBeyondTheirBytes(data, size);
}

QImage DecodeImageWithinBudget(const std::uint8_t* data, size_t size, const char* format, std::string* why,
                               QSize expected)
{
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    if (const std::string beyond = ImageBeyondBudget(data, size); !beyond.empty())
        return fail(beyond);
    HoldImageReadersToBudget();
    // Wraps the caller's bytes without copying them, so they must stay in place until the reading
    // is done.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return fail("it cannot be read");
    QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
    // The picture keeps its stored orientation, so that it has the frame measured below and not
    // one turned by its metadata.
    reader.setAutoTransform(false);
    if (!format)
        reader.setDecideFormatFromContent(true);
    // Asked before any pixels are decoded. A format that cannot tell gives an invalid size, which
    // passes the next test and leaves the allocation limit to hold it.
    const QSize frame = reader.size();
    if (frame.isValid() && std::uint64_t(frame.width()) * std::uint64_t(frame.height()) > kBudgetBytes / 4)
        return fail("its frame of " + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
                    " pixels takes more than " + std::to_string(kImageBudgetMegabytes) + " MB");
    // An invalid `expected` turns this check off; with a valid one, a frame of unknown size is
    // refused too.
    if (expected.isValid() && frame != expected)
        return fail("its frame is not the " + std::to_string(expected.width()) + " x " +
                    std::to_string(expected.height()) + " pixels its record gives");
    QImage image;
    if (!reader.read(&image))
        return fail("it does not decode: " + reader.errorString().toStdString());
    return image;
}

QImage DecodeImageFileWithinBudget(const std::string& path, std::string* why)
{
    std::vector<std::uint8_t> bytes;
    String reason;
    // The budget is also the cap for reading, so a larger file is refused here with the reader's
    // own reason.
    if (!ReadRegularFile(path, bytes, size_t(kBudgetBytes), &reason)) {
        if (why)
            *why = reason;
        return QImage();
    }
    // No format is passed on, so the content decides it and not the file's extension.
    return DecodeImageWithinBudget(bytes.data(), bytes.size(), nullptr, why);
}

void ReportSkippedImage(const std::string& what, const std::string& why)
{
    std::fprintf(stderr, "%s: picture skipped (%s)\n", what.c_str(), why.c_str());
}
