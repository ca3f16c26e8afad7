#pragma once
// Runs one of the real programs (rowsift, plotwell's drawing) as the tests drive them: in a folder,
// without message boxes, with the temporary files in a folder of the test's.
#include <QProcess>
#include <QProcessEnvironment>

#include <string>
#include <sys/resource.h>

namespace rowsift_test {

struct program_run {
    int status = -1; // the exit status; -1 when the program did not end normally
    std::string standard_error;
};

struct run_options {
    std::string temp;               // TMP ("": the folder)
    bool plain_paths = false;       // QUELM_PLAIN_PATHS=1: the fast ways' reference
    rlim_t open_files = RLIM_INFINITY; // the most files the program may have open
    bool batch = false;             // as in batch use: no display, no platform asked for
    std::string kernel_path;        // QUELM_KERNEL_PATH, a narrower way of the vector registers ("": the widest)
};

inline program_run run_program(const std::string& program, const QStringList& arguments, const std::string& folder,
                               const run_options& options = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (options.batch) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(name);
    } else {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }
    environment.insert("ROWSIFT_NO_MESSAGE_BOX", "1");
    environment.insert("TMP", QString::fromStdString(options.temp.empty() ? folder : options.temp));
    if (options.plain_paths)
        environment.insert("QUELM_PLAIN_PATHS", "1");
    else
        environment.remove("QUELM_PLAIN_PATHS");
    if (!options.kernel_path.empty())
        environment.insert("QUELM_KERNEL_PATH", QString::fromStdString(options.kernel_path));
    else
        environment.remove("QUELM_KERNEL_PATH");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder));
    if (options.open_files != RLIM_INFINITY) {
        const rlim_t open_files = options.open_files;
        process.setChildProcessModifier([open_files] {
            const rlimit limit{open_files, open_files};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    process.start(QString::fromStdString(program), arguments);
    program_run run;
    if (!process.waitForStarted() || !process.waitForFinished(120000))
        return run;
    run.standard_error = process.readAllStandardError().toStdString();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

} // namespace rowsift_test
