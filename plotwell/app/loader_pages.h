#pragma once
// The pages that only the program's start needed. Loading the toolkit's libraries reads their
// symbol tables and relocations whole (some megabytes of pages, kept resident), and an export run
// never reads most of them again: release_loader_pages gives them back to the kernel, which maps
// again from the files whatever is read later.

namespace plotwell {

// Gives back the resident pages of the libraries' symbol tables and relocations (the read-only,
// never-written part of each file that holds its symbol table), keeping the pages that later
// look-ups read every time (the program headers and each symbol table's filter), and the resident
// code of the libraries the program does not name as needed itself (loaded for another library's
// sake: what their initialisers ran, and the pages the kernel mapped around it), all but the pages
// written since they were loaded (copies of the process's own); what the run calls later is read
// again as it is called.
// Does nothing with QUELM_PLAIN_PATHS=1. Returns the bytes advised; 0 where nothing was.
unsigned long release_loader_pages();

} // namespace plotwell
