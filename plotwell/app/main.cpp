// plotwell: the plotting program. The command line is the tail of an xy call.
//
// This program only chooses the program of the run and loads no library of the toolkit: a picture
// export (-@ without -#) is plotwell_export's, which draws with the toolkit's core and graphical
// parts only; every other run (the main window, a print) is plotwell_window's. The chosen program,
// beside this one, runs in its place on the same arguments, so that its exit status is the run's.
// (It uses the C library alone: starting it loads no other library before the chosen program.)
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    bool print = false, exporting = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(argv[i], "-#")) print = true;
        if (std::strstr(argv[i], "-@")) exporting = true;
    }
    const char* const name = exporting && !print ? "/plotwell_export" : "/plotwell_window";
    // (the folder of this program's file, through the process's link to it, else as started)
    char program[PATH_MAX + 32];
    std::size_t length = 0;
    if (const ssize_t got = ::readlink("/proc/self/exe", program, PATH_MAX); got > 0) {
        length = static_cast<std::size_t>(got);
    } else if (argc > 0 && argv[0]) {
        length = std::strlen(argv[0]);
        if (length >= PATH_MAX) length = 0;
        else std::memcpy(program, argv[0], length);
    }
    // (the folder ends before the last slash; without one it is the current folder)
    std::size_t folder = length;
    while (folder > 0 && program[folder - 1] != '/') --folder;
    if (folder == 0) {
        program[0] = '.';
        folder = 1;
    } else {
        --folder;
    }
    std::memcpy(program + folder, name, std::strlen(name) + 1);
    ::execv(program, argv);
    const int reason = errno;
    std::fprintf(stderr, "plotwell: cannot start %s: %s\n", program, std::strerror(reason));
    return 1;
}
