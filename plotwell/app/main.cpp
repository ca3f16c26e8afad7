// plotwell: the plotting program. The command line is the tail of an xy call.
//
// This program only chooses the program of the run and loads no library of the toolkit: a picture
// export (-@ without -#) is plotwell_export's, which draws with the toolkit's core and graphical
// parts only; every other run (the main window, a print) is plotwell_window's. The chosen program,
// beside this one, runs in its place on the same arguments, so that its exit status is the run's.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    bool print = false, exporting = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(argv[i], "-#")) print = true;
        if (std::strstr(argv[i], "-@")) exporting = true;
    }
    // (the folder of this program's file, through the process's link to it)
    std::string folder = argc > 0 ? argv[0] : "";
    char self[PATH_MAX];
    if (const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1); length > 0)
        folder.assign(self, static_cast<std::size_t>(length));
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    const std::string program = folder + (exporting && !print ? "/plotwell_export" : "/plotwell_window");
    ::execv(program.c_str(), argv);
    const int reason = errno;
    std::fprintf(stderr, "plotwell: cannot start %s: %s\n", program.c_str(), std::strerror(reason));
    return 1;
}
