#pragma once
// The files a user names to the grid (a CSV file, a workbook, a picture) are read only when they
// are regular files: the open of a FIFO nobody writes waits for a writer for ever, a device reads
// without end (or nothing), a folder holds no bytes. Every reader of the grid opens such a file
// here, and is refused at once with EFOpenError naming the file and saying what it is, before a
// byte of it is read.
#include "platform/rtl/System.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct stat;

// The file opened to be read (its reads then wait for their bytes), `info` telling what it is;
// the caller closes it. EFOpenError naming the file where it cannot be opened or is no regular
// file (a FIFO, a device, a folder, a socket, a link that leads nowhere).
int GridOpenRegularFile(const String& fileName, struct stat& info);
// The whole of a regular file of at most `limit` bytes (one that grows while it is read is read
// up to `limit`); EFOpenError naming the file as GridOpenRegularFile, or where it is larger or
// cannot be read.
std::vector<std::uint8_t> GridReadRegularFile(const String& fileName, size_t limit);
