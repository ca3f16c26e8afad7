// Outputs written under a temporary name and renamed when whole.
#include "plotwell/app/graphics/output_file.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace plotwell {

temporary_target::temporary_target(const std::string& name) : target(name)
{
    // made from the target's whole system name: a folder part of only letters the code page lacks
    // ("日本", "Ω") is given back only as part of the name it came in
    std::string pattern = FileNameToOs(name).SystemBytes() + ".XXXXXX"; // mkstemp fills in the X's
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return; // the caller reports the failure
    ::close(fd);
    temporary = FileNameFromOs(pattern);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(FileNameToOs(temporary).SystemChars(), 0666 & ~mask);
}

temporary_target::~temporary_target() { discard(); }

void temporary_target::discard()
{
    if (!temporary.empty()) std::remove(FileNameToOs(temporary).SystemChars());
    temporary.clear();
}

bool temporary_target::commit()
{
    if (temporary.empty()) return false;
    if (std::rename(FileNameToOs(temporary).SystemChars(), FileNameToOs(target).SystemChars()) != 0) return false;
    temporary.clear();
    return true;
}

} // namespace plotwell
