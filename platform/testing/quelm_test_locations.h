#pragma once
// The programs, libraries and folders a test program drives or reads, found at run time.

namespace quelmtest {

// The path the build recorded under `name` (a program or library it made, a folder of the source
// tree), read from the table "quelm-test-locations.txt" at the top of the build folder that holds
// the running program. Ends the program with a message naming what is missing when there is no
// such table or no such name: a test cannot go on without its program.
const char* Location(const char* name);

} // namespace quelmtest
