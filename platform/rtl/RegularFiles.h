#pragma once
// Files named from outside (a command line, a setting, a dialog) are read, written over or
// replaced only when they are regular files: a FIFO nobody writes would stop the program, a device
// would be read without end, and writing over a link that leads nowhere would replace the user's link.
#include "platform/rtl/System.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

// Why the path cannot be opened as a regular file, in words that follow the path in a message
// ("is a FIFO (a named pipe)", "is a symbolic link whose target does not exist"); empty when it is
// a regular file (a link to one included) or when nothing at all stands there (a file may be made
// there). A path with a reason is neither read, written over, replaced nor removed.
String NotARegularFileReason(const String& path);
// Reads a regular file whole when it holds at most limit bytes. Anything else (a FIFO nobody
// writes, a device, a folder, a link that leads nowhere, a larger file) is not read and why says
// so; it never waits for a writer.
bool ReadRegularFile(const String& path, std::vector<std::uint8_t>& bytes, size_t limit, String* why = nullptr);

// Opens a file (its name in the system's bytes) to read without waiting at the open: the open of a
// FIFO waits for a writer otherwise. `info` gets what the file is, to be looked at before a byte
// is read; ReadBlocking(fd) then makes the descriptor's reads wait for their bytes again. -1 (with
// errno) when the file cannot be opened or looked at.
int OpenToReadWithoutWaiting(const TOsName& osName, struct stat& info);
void ReadBlocking(int fd);
