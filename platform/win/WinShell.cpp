#include "platform/win/WinShell.h"

#include "platform/rtl/FileUtils.h"
#include "platform/win/WinProcess.h"

#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TShellExecuteRecorder* activeRecorder = nullptr;
String lastOpenerFailure;
// How long a document's opener is watched for a failure of its own: it hands the document on
// and ends within this in the common case; one that waits for the program it started is left.
constexpr DWORD kOpenerWatchMs = 2000;

// One word of a command line whatever it holds, by the rules CommandLineToArgs splits by:
// backslashes count only before a quote.
String WinShellQuotedWord(const String& word)
{
    String out = "\"";
    size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

// The program started with its arguments, not waited for (its end is collected by itself).
intptr_t WinShellStart(const String& path, const std::vector<String>& arguments, const String& directory,
                       int showCommand)
{
    STARTUPINFO si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION pi;
    if (!CreateProcessWithArgs(path, arguments, NORMAL_PRIORITY_CLASS, directory, si, pi))
        return GetLastError() == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return SHELL_EXECUTE_SUCCESS;
}

} // namespace

String LastOpenerFailure()
{
    return lastOpenerFailure;
}

String WhyNothingOpens(const String& file)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return "The desktop's standard opener for files and addresses (xdg-open, of the package xdg-utils) is not "
               "installed on this machine.";
    const String extension = LowerCase(ExtractFileExt(file));
    if (extension != ".htm" && extension != ".html")
        return String();
    // the opener's own ways to a web browser: the user's choice, the system's alternatives, the
    // browsers it knows by name, and the desktop's association of web pages
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return String();
    for (const char* browser : {"x-www-browser", "www-browser", "firefox", "firefox-esr", "chromium", "chromium-browser",
                                "google-chrome", "epiphany-browser", "epiphany", "konqueror", "falkon", "midori"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty())
            return String();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    if (query.waitForFinished(5000) && query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty())
        return String();
    return "There is no program on this machine to show web pages (a web browser).";
}

TShellExecuteRecorder::TShellExecuteRecorder(intptr_t result) : Result(result), previous_(activeRecorder)
{
    activeRecorder = this;
}

TShellExecuteRecorder::~TShellExecuteRecorder()
{
    activeRecorder = previous_;
}

intptr_t TShellExecuteRecorder::Handle(const TShellExecuteCall& call)
{
    calls_.push_back(call);
    return Result;
}

intptr_t ShellExecute(HWND /*parent*/, const String& verb, const String& file, const String& parameters,
                      const String& directory, int showCommand)
{
    lastOpenerFailure.clear();
    if (activeRecorder)
        return activeRecorder->Handle(TShellExecuteCall{verb, file, parameters, directory, showCommand, {}});

    const String path = file.empty() || file[0] == '/' ? file : ExpandFileName(PathJoin(directory.empty() ? GetCurrentDir() : directory, file));
    if (!directory.empty() && !DirectoryExists(directory))
        return SE_ERR_PNF;
    if (!FileExists(path))
        return SE_ERR_FNF;

    if (IsExecutableFile(path))
        return WinShellStart(path, CommandLineToArgs(parameters), directory, showCommand);
    // the desktop's standard opener hands the document to the program the desktop has for it
    if (!WhyNothingOpens(path).empty())
        return SE_ERR_NOASSOC;
    STARTUPINFO si;
    PROCESS_INFORMATION pi;
    if (!CreateProcess(String(), "xdg-open " + WinShellQuotedWord(path), FALSE, NORMAL_PRIORITY_CLASS, directory, si, pi)) {
        lastOpenerFailure = "The desktop's opener xdg-open could not be started.";
        return SE_ERR_NOASSOC;
    }
    DWORD code = 0;
    const bool ended = WaitForSingleObject(pi.hProcess, kOpenerWatchMs) == WAIT_OBJECT_0;
    const int signal = ended ? GetProcessEndSignal(pi.hProcess) : 0;
    if (ended)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (ended && (signal != 0 || code != 0)) {
        lastOpenerFailure = signal != 0 ? "The desktop's opener xdg-open was stopped by signal " + IntToStr(signal) + "."
                                        : "The desktop's opener xdg-open ended with exit status " + IntToStr(int(code)) + ".";
        return SE_ERR_NOASSOC;
    }
    return SHELL_EXECUTE_SUCCESS;
}

intptr_t ShellExecuteProgram(HWND /*parent*/, const String& file, const std::vector<String>& arguments,
                             const String& directory, int showCommand)
{
    lastOpenerFailure.clear();
    if (activeRecorder) {
        return activeRecorder->Handle(TShellExecuteCall{String(), file, String(), directory, showCommand, arguments});
    }
    const String path = file.empty() || file[0] == '/' ? file : ExpandFileName(PathJoin(directory.empty() ? GetCurrentDir() : directory, file));
    if (!directory.empty() && !DirectoryExists(directory))
        return SE_ERR_PNF;
    if (!FileExists(path))
        return SE_ERR_FNF;
    if (!IsExecutableFile(path))
        return SE_ERR_ACCESSDENIED;
    return WinShellStart(path, arguments, directory, showCommand);
}
