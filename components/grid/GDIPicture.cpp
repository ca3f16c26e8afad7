/*
 * Holds a picture as the raw bytes of its image file and opens them afresh for measuring and for
 * drawing. The loading and assigning methods fill data_ and set empty_; MeasureImage and Draw then
 * wrap the bytes in a short-lived memory stream and refresh width_ and height_ from it. Graphics
 * of other kinds enter as bytes too, by being saved to a temporary file and read back. Both data_
 * and empty_ decide whether there is anything to show, so a change to one has to keep the other in
 * step.
 */
#include "components/grid/GDIPicture.h"
#include "platform/rtl/System.h"

#include "components/grid/GridFiles.h"
#include "components/grid/PlusGDIP.h"

#include "platform/win/WinImageBudget.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace {

// A stream over a copy of the bytes, released when it goes out of scope.
struct ImageStream {
    explicit ImageStream(const std::vector<uint8_t>& bytes) : stream(SHCreateMemStream(bytes.data(), UINT(bytes.size())))
    {
        // A throw here means the destructor never runs, so Release is not reached with a null
        // stream.
        if (!stream)
            throw Exception("Could not allocate memory for image");
    }
    ~ImageStream() { stream->Release(); }
    IStream* stream;
};

std::vector<uint8_t> ReadAll(IStream* stream)
{
    // The caller's stream may stand anywhere, so it is rewound first; its position is moved by
    // this.
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->Size()));
    ULONG read = 0;
    stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    // Read may deliver less than Size() promised: 60 of 100 bytes leave a vector of 60, without a
    // tail of zeros.
    bytes.resize(read);
    return bytes;
}

// The bytes of a picture file, of a regular file only and within the pictures' budget.
std::vector<uint8_t> FileBytes(const String& name)
{
    // The shift turns megabytes into bytes, 2 becoming 2097152; the cast comes first so that it is
    // done in size_t.
    return GridReadRegularFile(name, size_t(kImageBudgetMegabytes) << 20);
}

// A graphic saved as its file, read back as bytes.
std::vector<uint8_t> SavedBytes(TGraphic* graphic, const char* extension)
{
    char name[] = "/tmp/gdipictureXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return {};
    close(fd);
    const TOsName file = TOsName::FromSystem(std::string(name) + extension);
    // Renaming the reserved file, rather than adding a second one, leaves a single file to remove.
    std::rename(name, file.SystemChars());
    std::vector<uint8_t> bytes;
    try {
        graphic->SaveToFile(FileNameFromOs(file));
        bytes = FileBytes(FileNameFromOs(file));
    } catch (const std::exception&) {
    }
    std::remove(file.SystemChars());
    return bytes;
}

} // namespace

bool TGDIPPicture::MeasureImage()
{
    if (empty_ || data_.empty())
        return false;
    // Declared before the image, so it is destroyed after it and the stream outlives its reader.
    ImageStream s(data_);
    TGPImage image(s.stream);
    width_ = int(image.GdipGetImageWidth());
    height_ = int(image.GdipGetImageHeight());
    return true;
}

void TGDIPPicture::Draw(TCanvas* Canvas, const TRect& Rect)
{
    if (empty_ || data_.empty() || !Canvas)
        return;
    ImageStream s(data_);
    // Must precede Handle(): outside painting the canvas has no device until this call.
    Canvas->RequiredState();
    TGPGraphics graphics(Canvas->Handle());
    TGPImage image(s.stream);
    if (image.ImageKind() == ikBMP) {
        const std::vector<uint8_t> bytes = data_;
        TBitmap bitmap;
        char name[] = "/tmp/gdipbmpXXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            const TOsName file = TOsName::FromSystem(std::string(name) + ".bmp");
            std::rename(name, file.SystemChars());
            {
                // The inner block closes the file, flushing its bytes before the bitmap reads it.
                std::ofstream out(file.SystemPath(), std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            }
            try {
                bitmap.LoadFromFile(FileNameFromOs(file));
                bitmap.SetTransparentColor(clDefault);
                bitmap.Transparent = true;
                Canvas->StretchDraw(Rect, &bitmap);
            } catch (const std::exception&) {
            }
            std::remove(file.SystemChars());
        }
        return;
    }
    if (image.LastStatus() != Ok)
        return;
    // ReadData does not measure, so a picture from stored form data that is not a BMP gets its
    // size here, when first drawn.
    width_ = int(image.GdipGetImageWidth());
    height_ = int(image.GdipGetImageHeight());
    // The call takes a width and height, not a far corner: Left 10 and Right 110 give 100.
    graphics.GdipDrawImageRect(&image, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top);
}

void TGDIPPicture::Assign(TPersistent* Source)
{
    empty_ = true;
    if (!Source) {
        data_.clear();
        empty_ = true;
        Changed();
        if (OnClear)
            OnClear(this);
        return;
    }
    if (auto* other = dynamic_cast<TGDIPPicture*>(Source)) {
        data_ = other->data_;
        empty_ = data_.empty();
        Changed();
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
        data_ = SavedBytes(bitmap, ".bmp");
        empty_ = data_.empty();
        Changed();
    } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
        if (picture->Graphic()) {
            data_ = SavedBytes(picture->Graphic(), dynamic_cast<TBitmap*>(picture->Graphic()) ? ".bmp" : ".png");
            empty_ = data_.empty();
        } else {
            data_.clear();
        }
        Changed();
    }
    MeasureImage();
}

void TGDIPPicture::LoadFromFile(const String& FileName)
{
    try {
        // If reading throws, data_ still holds the previous bytes, and empty_ set in the handlers
        // keeps them from being drawn or measured.
        data_ = FileBytes(FileName);
        empty_ = false;
        if (OnClear)
            OnClear(this);
        MeasureImage();
        if (width_ == 0 && height_ == 0)
            empty_ = true; // not a picture
        Changed();
    } catch (const EFOpenError& e) {
        empty_ = true;
        ReportSkippedImage(FileName, e.Message());
    } catch (const std::exception&) {
        empty_ = true;
    }
}

void TGDIPPicture::SaveToFile(const String& FileName)
{
    std::ofstream out(FileNameToOs(FileName).SystemPath(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data_.data()), std::streamsize(data_.size()));
}

void TGDIPPicture::LoadFromStream(IStream* Stream)
{
    if (!Stream)
        return;
    data_ = ReadAll(Stream);
    empty_ = false;
    MeasureImage();
    Changed();
}

void TGDIPPicture::SaveToStream(IStream* Stream) const
{
    if (Stream && !data_.empty())
        Stream->Write(data_.data(), ULONG(data_.size()), nullptr);
}

void TGDIPPicture::ReadData(IStream* Stream)
{
    if (!Stream)
        return;
    data_ = ReadAll(Stream);
    empty_ = false;
}
