/*
 * Opens a file without waiting, checks from the `info` filled in by that open that it is regular,
 * and only then makes its reads block; the whole-file reader builds on this and collects the bytes
 * in a growing buffer.
 */
#include "components/grid/GridFiles.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/RegularFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int GridOpenRegularFile(const String& fileName, struct stat& info)
{
    const int fd = OpenToReadWithoutWaiting(FileNameToOs(fileName), info);
    // Saved at once, since the close and the reason lookup below may change errno before the
    // message is built.
    const int error = errno;
    if (fd >= 0 && S_ISREG(info.st_mode)) {
        ReadBlocking(fd);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    const String reason = NotARegularFileReason(fileName);
    if (reason.empty() && fd < 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\": " + std::strerror(error));
    throw EFOpenError("Cannot open file \"" + fileName + "\": it " + (reason.empty() ? String("is not a regular file") : reason) +
                      "; only a regular file is read");
}

std::vector<std::uint8_t> GridReadRegularFile(const String& fileName, size_t limit)
{
    struct stat info {};
    const int fd = GridOpenRegularFile(fileName, info);
    // Closes the descriptor on every way out, a throw or a failed allocation included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (info.st_size < 0 || std::uint64_t(info.st_size) > limit)
        throw EFOpenError("Cannot open file \"" + fileName + "\": it is larger than " + std::to_string(limit) + " bytes");
    std::vector<std::uint8_t> bytes(size_t(info.st_size));
    size_t have = 0;
    // Only a read of 0 bytes proves the end, so a full buffer grows first: with a large enough
    // limit, 10 bytes fill 10, the buffer becomes 4096, and the next read returns 0.
    for (;;) {
        if (have == bytes.size()) {
            // (the file grew since it was looked at: read on, up to the limit)
            if (have >= limit)
                break;
            bytes.resize(std::min(limit, std::max<size_t>(2 * have, 4096)));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EFOpenError("Cannot read file \"" + fileName + "\": " + std::strerror(errno));
        if (got == 0)
            break;
        have += size_t(got);
    }
    // Cuts off the unused room left by growth or by a file that shrank.
    bytes.resize(have);
    return bytes;
}
