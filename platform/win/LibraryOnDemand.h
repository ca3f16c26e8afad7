// A shared library that a program loads the first time it is needed, not at every start: a
// library that most runs never call (the reader of binary workbooks, the TIFF decoder and the half
// dozen libraries it brings) costs start time and pages of memory when it is linked.
#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <string>

class TLibraryOnDemand {
public:
    // Loads the first of the files that loads (each found as the system's loader finds a library:
    // by its run path and the system's folders). The library stays loaded.
    explicit TLibraryOnDemand(std::initializer_list<const char*> files);

    // Why the library or one of its functions is missing: the files tried and the loader's reason
    // ("libz.so.1 cannot be loaded (...)"), or the file and the function not found.
    const std::string& Error() const { return error_; }

    // The library's function of that name, into function; false (and Error() naming it) when the
    // library is missing or lacks the function.
    template <class F> bool Resolve(const char* name, F& function)
    {
        function = reinterpret_cast<F>(Symbol(name));
        return function != nullptr;
    }

private:
    void* Symbol(const char* name);

    void* handle_ = nullptr;
    std::string file_;
    std::string error_;
};
