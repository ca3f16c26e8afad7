#include "platform/testing/quelm_test_locations.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unistd.h>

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

bool IsPlainPath(const std::string& path)
{
    for (const unsigned char c : path)
        if (c <= ' ' || c >= 0x7F || c == ':')
            return false;
    return !path.empty();
}

// The links of PlainPath, in one folder of this process, removed with it (not by a child that
// was forked from it and ends).
struct PlainLinks {
    std::mutex lock;
    std::string folder;
    pid_t owner = 0;
    std::map<std::string, std::string> links;
    ~PlainLinks()
    {
        std::error_code error;
        if (!folder.empty() && owner == ::getpid())
            std::filesystem::remove_all(folder, error);
    }
};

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

std::string PlainPath(const std::string& path)
{
    if (IsPlainPath(path))
        return path;
    static PlainLinks plain;
    const std::lock_guard<std::mutex> hold(plain.lock);
    if (const auto known = plain.links.find(path); known != plain.links.end())
        return known->second;
    if (plain.folder.empty()) {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = (temp && IsPlainPath(temp) ? std::string(temp) : std::string("/tmp")) + "/quelm-plain-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "cannot make a folder for a plain name of %s\n", path.c_str());
            std::abort();
        }
        plain.folder = pattern;
        plain.owner = ::getpid();
    }
    // the link keeps the file's own name where that is plain (a reader may look at its extension)
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string link = plain.folder + "/" + std::to_string(plain.links.size()) + "-" +
                             (IsPlainPath(name) ? name : std::string("file"));
    if (::symlink(path.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the link %s to %s\n", link.c_str(), path.c_str());
        std::abort();
    }
    plain.links[path] = link;
    return link;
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
