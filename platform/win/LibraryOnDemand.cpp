/*
 * Tries the given files in order when constructed and later looks functions up in the first that
 * loaded, keeping the text of the first failure.
 */
#include "platform/win/LibraryOnDemand.h"

TLibraryOnDemand::TLibraryOnDemand(std::initializer_list<const char*> files)
{
    std::string tried, reason;
    for (const char* file : files) {
        // RTLD_NOW makes unresolved symbols fail here, where the next file can still be tried, not
        // at a later call.
        if ((handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL))) {
            file_ = file;
            return;
        }
        tried += (tried.empty() ? "" : " or ") + std::string(file);
        if (reason.empty())
            if (const char* why = dlerror())
                reason = why;
    }
    error_ = tried + " cannot be loaded" + (reason.empty() ? "" : " (" + reason + ")");
}

void* TLibraryOnDemand::Symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    dlerror();
    void* symbol = dlsym(handle_, name);
    // A later missing function leaves the first one's message in place.
    if (!symbol && error_.empty())
        error_ = file_ + " has no function " + name;
    return symbol;
}
