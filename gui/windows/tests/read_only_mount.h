// A read-only file system at a folder for the tests of writes to it: a small memory file system
// mounted over the folder for as long as the object lives (the machine must let the test mount
// one, as root), which can be made writable again, as a person frees the disk; or a small
// writable one, for a disk that fills.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quelmtest {

class ReadOnlyMount {
public:
    // writable and of `size`: a small disk to fill
    explicit ReadOnlyMount(const std::string& where, bool readOnly = true, const char* size = "64m") : where_(where)
    {
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("quelm-test", where.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
        if (!mounted_)
            problem_ = std::strerror(errno);
    }
    ~ReadOnlyMount()
    {
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    bool MakeWritable()
    {
        if (::mount("quelm-test", where_.c_str(), "tmpfs", MS_REMOUNT, "size=64m") == 0)
            return true;
        problem_ = std::strerror(errno);
        return false;
    }

private:
    std::string where_;
    bool mounted_ = false;
    std::string problem_;
};

} // namespace quelmtest
