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

// `path` as a reader of a narrow set of bytes finds it: Qt reads QT_QPA_PLATFORM, with the screen
// file it names, as Latin-1, and ld.so splits LD_PRELOAD at blanks and colons, so that a clone in
// "Zweite Ablage Łódź" is no name to them. A path of printable ASCII without blank or colon is
// itself; another is a symbolic link to it, in a folder so named that this process makes under
// $TMPDIR (/tmp where $TMPDIR is not so named) and removes at its end.
std::string PlainPath(const std::string& path);

} // namespace quelmtest
