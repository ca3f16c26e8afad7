#include "platform/win/WinProcess.h"

#include "platform/rtl/FileUtils.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct ProcessRecord {
    ProcessRecord() = default;
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;
    ~ProcessRecord()
    {
        if (endSignal >= 0)
            ::close(endSignal);
    }
    pid_t pid = 0;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    int termSignal = 0; // the signal that ended it, 0 when it exited by itself
    WORD showMode = SW_SHOWNORMAL;
    int openHandles = 2; // the process handle and the thread handle
    // Readable once the process has ended (a process file descriptor), so that a wait wakes
    // at the end itself; -1 where the system has none (the wait then polls).
    int endSignal = -1;
};

struct HandleEntry {
    std::shared_ptr<ProcessRecord> process;
};

std::mutex tableMutex;
std::map<uintptr_t, HandleEntry>& Table()
{
    static std::map<uintptr_t, HandleEntry> table;
    return table;
}
uintptr_t nextHandle = 0x1000;

DWORD StatusToExitCode(int status)
{
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return static_cast<DWORD>(128 + WTERMSIG(status));
    return 1;
}

// Collects the status of the process without blocking; true when it has ended.
bool Poll(ProcessRecord& p)
{
    if (p.ended)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) {
        p.ended = true;
        p.exitCode = StatusToExitCode(status);
        p.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    } else if (r < 0 && errno == ECHILD) {
        p.ended = true; // reaped elsewhere; the status is lost
        p.exitCode = 1;
    }
    return p.ended;
}

// A process whose handles were all closed before it ended is waited for by a thread of its
// own, which collects its end the moment it comes: no ended child stays behind as a zombie
// while the program runs on.
void ReapWhenItEnds(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

DWORD ErrnoToError(int e)
{
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTDIR: return ERROR_DIRECTORY;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// The program file of the first word: a word with a '/' is a path (relative to the
// caller's folder); a bare name is looked up on PATH. Empty when none is found.
String ResolveProgram(const String& word, DWORD& error)
{
    error = ERROR_FILE_NOT_FOUND;
    if (word.empty())
        return String();
    if (word.find('/') != String::npos) {
        const String path = word[0] == '/' ? word : PathJoin(GetCurrentDir(), word);
        if (!FileExists(path))
            return String();
        if (!IsExecutableFile(path)) {
            error = ERROR_ACCESS_DENIED;
            return String();
        }
        return path;
    }
    const char* pathVar = std::getenv("PATH");
    for (const String& dir : SplitString(pathVar ? FileNameFromOs(pathVar) : String("/usr/bin:/bin"), ':')) {
        const String candidate = PathJoin(dir.empty() ? String(".") : dir, word);
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return String();
}

int NiceOf(DWORD creationFlags)
{
    if (creationFlags & IDLE_PRIORITY_CLASS)
        return 19;
    if (creationFlags & BELOW_NORMAL_PRIORITY_CLASS)
        return 10;
    return INT_MIN; // unchanged
}

// Starts the program in the folder with the given nice value (INT_MIN: the caller's): no handle
// of the caller reaches it, its signal mask is empty and SIGPIPE is at its default. The child
// shares the caller's memory until it executes the program (vfork: nothing is copied, which a
// fork of a large program costs milliseconds for) and makes only system calls in between; the
// priority is set there, so the program never runs a moment at the caller's. The process id,
// or -1 with the errno of what failed (the change of folder or the exec) in `error`.
pid_t SpawnProgram(const TOsName& program, char* const* argv, const TOsName& folder, int nice, int& error)
{
    volatile int childError = 0;
    // no signal handler of the caller may run in the child while it shares the memory
    sigset_t none, all, callers;
    sigemptyset(&none);
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &callers);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        if (nice != INT_MIN)
            ::setpriority(PRIO_PROCESS, 0, nice);
        if (!folder.Empty() && ::chdir(folder.SystemChars()) != 0) {
            childError = errno;
            ::_exit(127);
        }
        ::close_range(3, ~0U, 0);
        for (int sig = 1; sig < NSIG; ++sig) {
            struct sigaction current {};
            if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
                current.sa_handler != SIG_DFL)
                ::signal(sig, SIG_DFL);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.SystemChars(), argv, environ);
        childError = errno;
        ::_exit(127);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &callers, nullptr);
    if (pid < 0) {
        error = forkError;
        return -1;
    }
    if (childError != 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        error = childError;
        return -1;
    }
    return pid;
}

} // namespace

bool IsExecutableFile(const String& path)
{
    struct stat st {};
    const TOsName os = FileNameToOs(path);
    return ::stat(os.SystemChars(), &st) == 0 && S_ISREG(st.st_mode) && ::access(os.SystemChars(), X_OK) == 0;
}

std::vector<String> CommandLineToArgs(const String& commandLine)
{
    std::vector<String> words;
    size_t i = 0;
    const size_t n = commandLine.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (true) {
        while (i < n && isBlank(commandLine[i]))
            ++i;
        if (i >= n)
            break;
        String word;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(commandLine[i]))) {
            char c = commandLine[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    word.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    word += '"'; // "" inside quotes is one quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            word += c;
            ++i;
        }
        words.push_back(word);
    }
    return words;
}

BOOL CreateProcess(const String& applicationName, const String& commandLine, BOOL /*inheritHandles*/,
                   DWORD creationFlags, const String& currentDirectory, const STARTUPINFO& startupInfo,
                   PROCESS_INFORMATION& processInformation)
{
    std::vector<String> words = CommandLineToArgs(commandLine);
    const String programWord = !applicationName.empty() ? applicationName : (words.empty() ? String() : words[0]);
    if (!words.empty())
        words.erase(words.begin());
    return CreateProcessWithArgs(programWord, words, creationFlags, currentDirectory, startupInfo, processInformation);
}

BOOL CreateProcessWithArgs(const String& programWord, const std::vector<String>& arguments, DWORD creationFlags,
                           const String& currentDirectory, const STARTUPINFO& startupInfo,
                           PROCESS_INFORMATION& processInformation)
{
    processInformation = PROCESS_INFORMATION{};
    DWORD error = ERROR_SUCCESS;
    const String program = ResolveProgram(programWord, error);
    if (program.empty()) {
        lastError = error;
        return FALSE;
    }
    if (!currentDirectory.empty() && !DirectoryExists(currentDirectory)) {
        lastError = ERROR_DIRECTORY;
        return FALSE;
    }

    // the program's name and its arguments (file names among them) go as the system's UTF-8
    std::vector<TOsName> osWords{FileNameToOs(programWord)};
    for (const String& w : arguments)
        osWords.push_back(FileNameToOs(w));
    std::vector<char*> argv;
    for (const TOsName& w : osWords)
        argv.push_back(const_cast<char*>(w.SystemChars())); // exec's argv is not written to
    argv.push_back(nullptr);
    const int nice = NiceOf(creationFlags);

    const TOsName osProgram = FileNameToOs(program);
    const TOsName osFolder = FileNameToOs(currentDirectory);
    int spawnError = 0;
    const pid_t pid = SpawnProgram(osProgram, argv.data(), osFolder, nice, spawnError);
    if (pid < 0) {
        // a folder that went away after the check above fails the change into it
        const bool folderGone = !currentDirectory.empty() && !DirectoryExists(currentDirectory);
        lastError = folderGone || spawnError == ENOTDIR ? ERROR_DIRECTORY : ErrnoToError(spawnError);
        return FALSE;
    }

    auto record = std::make_shared<ProcessRecord>();
    record->pid = pid;
    record->endSignal = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    record->showMode = (startupInfo.dwFlags & STARTF_USESHOWWINDOW) ? startupInfo.wShowWindow : WORD(SW_SHOWNORMAL);
    std::lock_guard lock(tableMutex);
    const uintptr_t processHandle = nextHandle++;
    const uintptr_t threadHandle = nextHandle++;
    Table()[processHandle] = HandleEntry{record};
    Table()[threadHandle] = HandleEntry{record};
    processInformation.hProcess = reinterpret_cast<HANDLE>(processHandle);
    processInformation.hThread = reinterpret_cast<HANDLE>(threadHandle);
    processInformation.dwProcessId = static_cast<DWORD>(pid);
    processInformation.dwThreadId = static_cast<DWORD>(pid);
    lastError = ERROR_SUCCESS;
    return TRUE;
}

namespace {

std::shared_ptr<ProcessRecord> Lookup(HANDLE handle)
{
    std::lock_guard lock(tableMutex);
    auto it = Table().find(reinterpret_cast<uintptr_t>(handle));
    return it == Table().end() ? nullptr : it->second.process;
}

} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto process = Lookup(handle);
    if (!process) {
        lastError = ERROR_INVALID_HANDLE;
        return WAIT_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    auto step = std::chrono::microseconds(200);
    while (true) {
        {
            std::lock_guard lock(tableMutex);
            if (Poll(*process))
                return WAIT_OBJECT_0;
        }
        const auto now = Clock::now();
        if (milliseconds != INFINITE && now >= deadline)
            return WAIT_TIMEOUT;
        if (process->endSignal >= 0) {
            // sleeps until the process ends or the time is up (a signal wakes it early too)
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            pollfd end{process->endSignal, POLLIN, 0};
            if (::poll(&end, 1, milliseconds == INFINITE ? -1 : static_cast<int>(std::min<long long>(left, INT_MAX))) >= 0 ||
                errno == EINTR)
                continue;
            std::lock_guard lock(tableMutex); // a descriptor that cannot be waited on: poll instead
            if (process->endSignal >= 0)
                ::close(process->endSignal);
            process->endSignal = -1;
        }
        std::this_thread::sleep_for(step);
        step = std::min<std::chrono::microseconds>(step * 2, std::chrono::milliseconds(1));
    }
}

BOOL GetExitCodeProcess(HANDLE handle, DWORD* exitCode)
{
    auto process = Lookup(handle);
    if (!process || !exitCode) {
        lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    std::lock_guard lock(tableMutex);
    Poll(*process);
    *exitCode = process->exitCode;
    return TRUE;
}

int GetProcessEndSignal(HANDLE handle)
{
    auto process = Lookup(handle);
    if (!process)
        return 0;
    std::lock_guard lock(tableMutex);
    Poll(*process);
    return process->termSignal;
}

BOOL CloseHandle(HANDLE handle)
{
    std::lock_guard lock(tableMutex);
    auto it = Table().find(reinterpret_cast<uintptr_t>(handle));
    if (it == Table().end()) {
        lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    auto process = it->second.process;
    Table().erase(it);
    if (--process->openHandles == 0 && !Poll(*process))
        ReapWhenItEnds(process->pid);
    return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT /*exitCode*/)
{
    auto process = Lookup(handle);
    if (!process) {
        lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    std::lock_guard lock(tableMutex);
    // a stopped process takes SIGKILL as well; one already collected has no pid to signal
    if (!Poll(*process))
        ::kill(process->pid, SIGKILL);
    return TRUE;
}

DWORD GetLastError()
{
    return lastError;
}
