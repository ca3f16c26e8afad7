// Outputs written under a temporary name and renamed when whole.
#include "plotwell/app/graphics/output_file.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"

#include <cstdio>
#include <sys/stat.h>

namespace plotwell {

temporary_target::temporary_target(const std::string& name) : target(name)
{
    const std::string folder = ExtractFilePath(name);
    try {
        temporary = CreateUniqueFile(ExtractFileName(name) + ".", String(), folder.empty() ? "./" : folder);
    } catch (const Exception&) {
        return; // the caller reports the failure
    }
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
