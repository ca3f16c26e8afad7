/*
 * Reads QUELM_PLAIN_PATHS once; unset, empty or exactly "0" leaves the fast paths on.
 */
#include "platform/rtl/PlainPaths.h"

#include <cstdlib>
#include <cstring>

bool PlainPaths()
{
    static const bool plain = [] {
        const char* value = std::getenv("QUELM_PLAIN_PATHS");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return plain;
}
