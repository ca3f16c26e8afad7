#pragma once
// A drawn picture written as a PNG file by the converter from the command line.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

// Writes an opaque 32-bit picture (Format_RGB32) to the file at `path` (UTF-8) as a PNG of 8-bit
// RGB rows with the picture's resolution, byte for byte as the toolkit's own writer writes it
// with its default settings. False when the picture is not such a picture or the file cannot be
// written.
bool SavePicturePng(const QImage& picture, const std::string& path);

// The sums by which a row of `bytes` bytes of 3-byte pixels below `above` chooses its filter: of
// its bytes filtered each way (none, sub, up, average, Paeth), each read as a signed distance
// from zero. The three bytes before `row` and before `above` are read as the pixel left of the
// first and must be zeros. `wide` takes 16 bytes at a time where the processor can; the other
// way is the plain one it is tested against.
void PngRowFilterSums(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, bool wide,
                      std::uint64_t sums[5]);

// `row` (of `bytes` bytes of 3-byte pixels below `above`, with zeros before both as above)
// filtered by `filter` (0 none, 1 sub, 2 up, 3 average, 4 Paeth) into `out`, as a PNG row holds
// it. `wide` takes 16 bytes at a time where the processor can; the other way is the plain one.
void PngFilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int filter, bool wide,
                  std::uint8_t* out);
