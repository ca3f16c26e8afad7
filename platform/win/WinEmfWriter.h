#pragma once
// The recording device context of enhanced metafiles (CreateEnhMetaFileA ... CloseEnhMetaFile):
// a context without a surface whose drawing calls become records. State (mapping, colours,
// modes, clip region, the selected pen, brush and font) is written when it differs from what
// the records so far established, just before the drawing call that uses it.
#include "platform/win/WinMetaSink.h"
#include "platform/win/WinMetafile.h"

#include <QImage>
#include <QRegion>

// A 32-bit bottom-up DIB (header and rows) of an image, as the records carry bitmaps.
std::vector<std::uint8_t> ImageToDib32(const QImage& image);
// A one-bit bottom-up DIB of a monochrome pattern (black and white in its colour table): a
// pixel darker than mid-grey is a 0 bit.
std::vector<std::uint8_t> ImageToDib1(const QImage& image);
// The region's rectangles as a region-data block (32-byte header, then the rectangles).
std::vector<std::uint8_t> RegionData(const QRegion& region);
// Whether a recording context keeps a picture of that many pixels within the budget of the pictures
// it holds together (any other context: true); a picture it does not keep is counted as left out
// and need not be decoded.
bool EnhMetaFileTakesPicture(HDC dc, std::int64_t width, std::int64_t height);
// A recording context of an enhanced metafile keeps a picture of run-length rows (its header with
// the colour table, then its coded rows) as it is coded, without decoding it; false (nothing
// recorded) for any other context or picture.
bool EnhMetaFileKeepsCodedDib(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                              const std::uint8_t* header, size_t headerSize, const std::uint8_t* bits, size_t bitsSize,
                              DWORD rop);
// The pictures a recording context left out: together with those before them they would have
// held more memory than a recording may.
size_t EnhMetaFilePicturesLeftOut(HDC dc);
