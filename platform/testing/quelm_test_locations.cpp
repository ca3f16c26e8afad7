#include "platform/testing/quelm_test_locations.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

namespace quelmtest {
namespace {

const char* const kTableName = "quelm-test-locations.txt";

// The table in the nearest folder above the running program that has one.
std::filesystem::path FindTable()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (; !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / kTableName, error))
            return folder / kTableName;
        if (folder == folder.parent_path())
            break;
    }
    return {};
}

// "NAME<tab>path" a line
std::map<std::string, std::string> ReadTable()
{
    const std::filesystem::path table = FindTable();
    if (table.empty()) {
        std::fprintf(stderr, "no %s in a folder above this program: build it with CMake\n", kTableName);
        std::abort();
    }
    std::map<std::string, std::string> locations;
    std::ifstream in(table);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            locations[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return locations;
}

} // namespace

const char* Location(const char* name)
{
    static const std::map<std::string, std::string> locations = ReadTable();
    const auto found = locations.find(name);
    if (found == locations.end()) {
        std::fprintf(stderr, "%s has no entry %s\n", kTableName, name);
        std::abort();
    }
    return found->second.c_str();
}

} // namespace quelmtest
