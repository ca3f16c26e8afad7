#pragma once
// An output written whole or not at all: it goes to a temporary file beside its target, renamed
// onto the target once complete and removed otherwise (a drawing that stops leaves no file, and an
// older file of that name stays as it was).
#include <string>

namespace plotwell {

struct temporary_target {
    std::string target, temporary;
    // Makes the temporary file (empty, with the permissions of a file created under the target's
    // name); `temporary` stays empty when it cannot be made.
    explicit temporary_target(const std::string& name);
    ~temporary_target();
    temporary_target(const temporary_target&) = delete;
    temporary_target& operator=(const temporary_target&) = delete;
    // Renames the temporary file onto the target; false when that fails (the temporary file is
    // then removed with this object).
    bool commit();
    // Removes the temporary file now.
    void discard();
};

} // namespace plotwell
