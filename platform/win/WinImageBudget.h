#pragma once
// Every picture that comes from outside the program (picture files, bitmaps inside metafile
// records, the clipboard, pictures kept in settings and forms) is decoded here, within one budget
// for the whole program: a picture whose decoding would take more memory than the budget, or
// whose bytes declare more than they hold, is not decoded; the caller skips it and says which
// picture it was, and the rest is drawn.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>

// The most memory one picture may take while it is decoded.
constexpr int kImageBudgetMegabytes = 256;

// The picture in data (its format told by its bytes, or format when given: "png", "jpeg"...), or a
// null image with why saying what kept it from being decoded. With a valid frame given, a picture
// of another size is not decoded at all.
QImage DecodeImageWithinBudget(const std::uint8_t* data, size_t size, const char* format = nullptr,
                               std::string* why = nullptr, QSize frame = QSize());
// The picture in a file: only a regular file is read (see ReadRegularFile).
QImage DecodeImageFileWithinBudget(const std::string& path, std::string* why = nullptr);
// Why data cannot go to an image reader within the budget ("" when it can): a PNG chunk that
// declares more bytes than follow it, a frame larger than the budget.
std::string ImageBeyondBudget(const std::uint8_t* data, size_t size);
// Sets the image readers' own allocation limit to the budget; every decode here does it first.
void HoldImageReadersToBudget();
// Tells that a picture was skipped: "<what>: picture skipped (<why>)" on the error output.
void ReportSkippedImage(const std::string& what, const std::string& why);
