/* Runs a command and writes the processor time it took (user + system, of the command and its
 * children) in microseconds and its peak resident memory in KB, on one line, to the file named
 * first; the command's own output stays where the caller sends it. GNU time gives hundredths of a
 * second, too coarse for a start of milliseconds.
 *   cputime <file> <command> [arguments...] */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: cputime FILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child)
        return 2;
    FILE* out = fopen(argv[1], "w");
    if (!out)
        return 2;
    const long long us = (long long)usage.ru_utime.tv_sec * 1000000 + usage.ru_utime.tv_usec
                         + (long long)usage.ru_stime.tv_sec * 1000000 + usage.ru_stime.tv_usec;
    fprintf(out, "%lld %ld\n", us, usage.ru_maxrss);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
