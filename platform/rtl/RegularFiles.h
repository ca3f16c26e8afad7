#pragma once
// Files named from outside (a command line, a setting, a dialog) are read, written over or
// replaced only when they are regular files: a FIFO nobody writes would stop the program, a device
// would be read without end, and writing over a link that leads nowhere would replace the user's link.
#include "platform/rtl/System.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Why the path cannot be opened as a regular file, in words that follow the path in a message
// ("is a FIFO (a named pipe)", "is a symbolic link whose target does not exist"); empty when it is
// a regular file (a link to one included) or when nothing at all stands there (a file may be made
// there). A path with a reason is neither read, written over, replaced nor removed.
String NotARegularFileReason(const String& path);
// Reads a regular file whole when it holds at most limit bytes. Anything else (a FIFO nobody
// writes, a device, a folder, a link that leads nowhere, a larger file) is not read and why says
// so; it never waits for a writer.
bool ReadRegularFile(const String& path, std::vector<std::uint8_t>& bytes, size_t limit, String* why = nullptr);
