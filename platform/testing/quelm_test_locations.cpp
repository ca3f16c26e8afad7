#include "platform/testing/quelm_test_locations.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quelmtest {
namespace {

const char* const kTableName = "quelm-test-locations.txt";
// the entry that names the build folder the table was written for
const char* const kBuildFolder = "QUELM_TEST_BUILD_DIR";

// The table in the nearest folder from `folder` up that has one.
std::filesystem::path FindTable(std::filesystem::path folder)
{
    std::error_code error;
    for (; !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder / kTableName, error))
            return folder / kTableName;
        if (folder == folder.parent_path())
            break;
    }
    return {};
}

std::filesystem::path ProgramFolder()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

LocationTable ReadLocationTable(const std::filesystem::path& folder)
{
    LocationTable table;
    const std::filesystem::path file = FindTable(folder);
    if (file.empty()) {
        table.problem = std::string("no ") + kTableName + " in " + folder.string() +
                        " or a folder above it: the test programs run from the build folder that made them";
        return table;
    }
    std::ifstream in(file);
    if (!in) {
        table.problem = "cannot read " + file.string();
        return table;
    }
    // "NAME<tab>path" a line
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            table.paths[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // Its paths are those of the folder it was written in: in a build folder moved or copied since,
    // they name programs that are gone, or those of another build.
    const auto written = table.paths.find(kBuildFolder);
    std::error_code error;
    if (written == table.paths.end() ||
        !std::filesystem::equivalent(written->second, file.parent_path(), error)) {
        table.problem = file.string() + " was written for the build folder " +
                        (written == table.paths.end() ? std::string("(not named)") : written->second) +
                        ", whose programs its paths name: a build folder serves where it was configured (move it back, "
                        "or configure and build a new one)";
    }
    return table;
}

const char* Location(const char* name)
{
    static const LocationTable table = ReadLocationTable(ProgramFolder());
    if (!table.problem.empty()) {
        std::fprintf(stderr, "%s\n", table.problem.c_str());
        std::abort();
    }
    const auto found = table.paths.find(name);
    if (found == table.paths.end()) {
        std::fprintf(stderr, "%s has no entry %s: configure the build folder again\n", kTableName, name);
        std::abort();
    }
    return found->second.c_str();
}

} // namespace quelmtest
