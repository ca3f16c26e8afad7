#pragma once
// The programs, libraries and folders a test program drives or reads, found at run time.

#include <filesystem>
#include <map>
#include <string>

namespace quelmtest {

// The path the build recorded under `name` (a program or library it made, a folder of the source
// tree), read from the table "quelm-test-locations.txt" at the top of the build folder that holds
// the running program. Ends the program with a message naming what is missing when there is no
// such table, no such name, or the table was written for another build folder (one moved or
// copied since it was configured): a test cannot go on without its program.
const char* Location(const char* name);

// The table nearest above `folder` (the running program's folder, for Location), read: its paths
// by name, or, where it cannot be used, what is wrong, naming the folders concerned.
struct LocationTable {
    std::map<std::string, std::string> paths;
    std::string problem;
};
LocationTable ReadLocationTable(const std::filesystem::path& folder);

} // namespace quelmtest
