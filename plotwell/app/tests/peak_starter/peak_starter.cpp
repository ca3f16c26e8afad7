// Starts a program and writes its exit status, the kernel's count of its peak resident memory in kB
// and the processor time it took in seconds (user and system) to a file:
//   plotwell_peak_starter <report file> <program> [arguments...]
// A test starts its measured runs through this small program and not directly: a process forked
// from the test would count the test's memory at the fork as its own peak (the kernel keeps the
// larger peak across exec).
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <report file> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0)
        return 126;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 126;
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report)
        return 126;
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(report, "%d %ld %.3f", WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, seconds);
    return std::fclose(report) == 0 ? 0 : 126;
}
