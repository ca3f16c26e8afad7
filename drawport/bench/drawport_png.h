#pragma once
// A drawn picture written as a PNG file by the converter from the command line.
#include <QImage>
#include <string>

// Writes an opaque 32-bit picture (Format_RGB32) to the file at `path` (UTF-8) as a PNG of 8-bit
// RGB rows with the picture's resolution, byte for byte as the toolkit's own writer writes it
// with its default settings. False when the picture is not such a picture or the file cannot be
// written.
bool SavePicturePng(const QImage& picture, const std::string& path);
