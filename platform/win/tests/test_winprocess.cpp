/*
 * Runs Windows-style process, shell and version calls against real child processes, throwaway
 * scripts and files in temporary folders. CreateProcess fills a PROCESS_INFORMATION; the tests
 * wait on its process handle, read the exit code and then close both the thread and the process
 * handle. ShellExecute hands back no handle, so its tests judge it by its result, by a file the
 * started script writes or by the stored failure text. Two of those tests point PATH at their own
 * folder, which affects the whole test process, and put it back at the end.
 */
#include "platform/win/WinProcess.h"
#include "platform/win/WinShell.h"
#include "platform/win/WinVersion.h"
#include "platform/win/WinEnvironment.h"

#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(CommandLineToArgs, SplitsAsTheWindowsStartUpCode)
{
    const struct {
        String line;
        std::vector<String> words;
    } cases[] = {
        {"\"/opt/q/Quelmmodel\" 17.qmi", {"/opt/q/Quelmmodel", "17.qmi"}},
        {"  a   b\tc  ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"rowsift UserDefinedGraph.set -o 'x y' -xy", {"rowsift", "UserDefinedGraph.set", "-o", "'x", "y'", "-xy"}},
        {"a\\\\b \"c\\\"d\"", {"a\\\\b", "c\"d"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x\"\"", {"x"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineToArgs(c.line), c.words) << c.line;
}

namespace {

// Uses EXPECT throughout because gtest's ASSERT macros need a function returning void. A failed
// start is therefore reported and the rest still runs, and a caller expecting 0 cannot pass by way
// of the initial value of code.
DWORD RunToEnd(const String& commandLine, const String& folder, DWORD flags = NORMAL_PRIORITY_CLASS)
{
    STARTUPINFO si;
    PROCESS_INFORMATION pi;
    EXPECT_TRUE(CreateProcess(String(), commandLine, FALSE, flags, folder, si, pi)) << commandLine;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    return code;
}

} // namespace

TEST(CreateProcess, ChildRunsInItsFolderAtIdlePriorityAndReportsItsExitCode)
{
    quelmtest::TempDir dir;
    // The relative file names land in the child's working folder, so finding them in dir already
    // proves the folder. Without arguments nice prints the current niceness, and 19 is the weakest
    // priority on Linux. Exit code 3 differs from the 0 that RunToEnd starts with.
    const DWORD code = RunToEnd("\"/bin/sh\" -c \"pwd > where.txt; nice > nice.txt; exit 3\"", dir.str(),
                                IDLE_PRIORITY_CLASS);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("where.txt")), dir.str() + "\n");
    EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("nice.txt")), "19\n");
}

TEST(CreateProcess, ProgramOnPathAndRelativeToTheCaller)
{
    quelmtest::TempDir dir;
    // A name without a slash is looked up on the PATH, even when the child is given another
    // folder; the next call shows that an empty folder is accepted too.
    EXPECT_EQ(RunToEnd("sh -c \"exit 0\"", dir.str()), 0u);
    EXPECT_EQ(RunToEnd("true", String()), 0u);
}

TEST(CreateProcess, FailuresAreResultsWithAReason)
{
    quelmtest::TempDir dir;
    quelmtest::WriteFileBytes(dir.file("plain.txt"), "not a program");
    // A file that exists but may not be run is told apart from a missing one, and a missing folder
    // has its own code even though /bin/sh itself exists. An empty command line counts as a
    // program not found.
    const struct {
        String line;
        String folder;
        DWORD error;
    } cases[] = {
        {"\"" + dir.file("missing") + "\" x", dir.str(), ERROR_FILE_NOT_FOUND},
        {"no-such-program-on-the-path", dir.str(), ERROR_FILE_NOT_FOUND},
        {"\"" + dir.file("plain.txt") + "\"", dir.str(), ERROR_ACCESS_DENIED},
        {"/bin/sh -c true", dir.file("no-folder"), ERROR_DIRECTORY},
        {"", dir.str(), ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        STARTUPINFO si;
        PROCESS_INFORMATION pi;
        EXPECT_FALSE(CreateProcess(String(), c.line, FALSE, IDLE_PRIORITY_CLASS, c.folder, si, pi)) << c.line;
        EXPECT_EQ(GetLastError(), c.error) << c.line;
        // After a failure there is no process handle, so the loop has nothing to close.
        EXPECT_EQ(pi.hProcess, nullptr);
    }
}

TEST(WaitForSingleObject, TimesOutWhileTheChildRunsAndEndsWhenItIsDone)
{
    STARTUPINFO si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess(String(), "sleep 0.3", FALSE, NORMAL_PRIORITY_CLASS, String(), si, pi));
    // The child sleeps 300 ms, so a wait of 20 ms runs out long before it ends.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // Asking a running process for its code succeeds; STILL_ACTIVE stands in for the exit code
    // until it ends.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // A handle already closed is refused by its result, both by a wait and by a second close.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(pi.hProcess));
}

// A wait with a long time-out returns when the process ends, not when the time is up.
TEST(WaitForSingleObject, ReturnsAtTheEndOfTheProcess)
{
    STARTUPINFO si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcess(String(), "sleep 0.1", FALSE, IDLE_PRIORITY_CLASS, String(), si, pi));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // The child needs about 0.1 s. The limit of 20 s leaves room for a busy machine, yet lies well
    // below the 60 s time-out, so waiting the time-out through would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

TEST(ShellExecute, RecorderRecordsInsteadOfOpening)
{
    // While the recorder exists, calls are noted with their arguments and nothing is opened; its
    // Result is what later calls return, which lets a test play a failure.
    TShellExecuteRecorder recorder;
    EXPECT_EQ(ShellExecute(nullptr, "", "/x/report.html", "", "/x", SW_SHOWNORMAL), SHELL_EXECUTE_SUCCESS);
    ASSERT_EQ(recorder.Calls().size(), 1u);
    EXPECT_EQ(recorder.Calls()[0].File, "/x/report.html");
    EXPECT_EQ(recorder.Calls()[0].Directory, "/x");
    EXPECT_EQ(recorder.Calls()[0].ShowCommand, SW_SHOWNORMAL);
    recorder.Result = SE_ERR_NOASSOC;
    EXPECT_EQ(ShellExecute(nullptr, "", "a", "", "", SW_SHOW), SE_ERR_NOASSOC);
}

TEST(ShellExecute, StartsAProgramFileInItsFolderAndReportsMissingFiles)
{
    quelmtest::TempDir dir;
    const String script = dir.file("prog");
    // The script writes its first argument into its working folder, so one file shows that both
    // the argument and the folder arrived.
    quelmtest::WriteFileBytes(script, "#!/bin/sh\necho \"$1\" > \"$(pwd)/ran.txt\"\n");
    ::chmod(script.c_str(), 0755);
    // By the Windows convention a result above 32 means success. The call does not wait for the
    // script, hence the polling below, which gives up after 500 rounds of 10 ms, about 5 s.
    EXPECT_GT(ShellExecute(nullptr, "", script, "-c", dir.str(), SW_SHOW), 32);
    // the shell makes the file before it writes into it: wait for the whole line
    for (int i = 0; i < 500 && (!FileExists(dir.file("ran.txt")) || quelmtest::ReadFileBytes(dir.file("ran.txt")).empty()); ++i)
        usleep(10000);
    EXPECT_EQ(quelmtest::ReadFileBytes(dir.file("ran.txt")), "-c\n");
    EXPECT_EQ(ShellExecute(nullptr, "", dir.file("missing.html"), "", dir.str(), SW_SHOW), SE_ERR_FNF);
    EXPECT_EQ(ShellExecute(nullptr, "", script, "", dir.file("nofolder"), SW_SHOW), SE_ERR_PNF);
}

// What the desktop's opener needs, found on the PATH as the opener finds it: the opener itself,
// and for a web page a browser (the user's BROWSER, one known by name, or the desktop's choice).
TEST(ShellExecute, SaysWhyNothingOpensADocument)
{
    quelmtest::TempDir dir;
    // Copied into strings, since a pointer from getenv need not survive the setenv calls below.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    const std::string browser = getenv("BROWSER") ? getenv("BROWSER") : "";
    // With only the empty test folder on the PATH, no opener or browser of the machine can be
    // found; each program must be written there first.
    setenv("PATH", dir.str().c_str(), 1);
    unsetenv("BROWSER");
    const auto program = [&](const char* name, const std::string& body) {
        quelmtest::WriteFileBytes(dir.file(name), "#!/bin/sh\n" + body);
        ::chmod(dir.file(name).c_str(), 0755);
    };
    EXPECT_NE(WhyNothingOpens("/x/report.htm").find("(xdg-open, of the package xdg-utils) is not installed"),
              String::npos);
    EXPECT_NE(WhyNothingOpens("/x/report.pdf"), "");
    program("xdg-open", "exit 0\n");
    program("xdg-mime", "exit 0\n"); // the desktop has no program for web pages
    EXPECT_EQ(WhyNothingOpens("/x/report.pdf"), "");
    // The ending is compared without regard to case, and a web page needs a browser besides the
    // opener that was enough for the PDF.
    EXPECT_EQ(WhyNothingOpens("/x/Köln.HTML"), "There is no program on this machine to show web pages (a web browser).");
    program("xdg-mime", "echo browser.desktop\n");
    EXPECT_EQ(WhyNothingOpens("/x/report.htm"), "");
    // The desktop's choice is taken away again so that each remaining source of a browser is tried
    // alone.
    program("xdg-mime", "exit 0\n");
    // No lynx exists on this PATH: naming a browser in BROWSER is enough.
    setenv("BROWSER", "lynx", 1);
    EXPECT_EQ(WhyNothingOpens("/x/report.htm"), "");
    unsetenv("BROWSER");
    program("x-www-browser", "exit 0\n");
    EXPECT_EQ(WhyNothingOpens("/x/report.htm"), "");
    setenv("PATH", path.c_str(), 1);
    if (!browser.empty())
        setenv("BROWSER", browser.c_str(), 1);
}

TEST(VersionResource, OnlyTheRunningProgramHasTheDeclaredVersion)
{
    DWORD handle = 1;
    EXPECT_EQ(GetFileVersionInfoSize(GetModuleFileName(), &handle), 0u);
    EXPECT_EQ(handle, 0u);
    {
        TVersionResource resource(2, 1, 2, 10);
        const DWORD size = GetFileVersionInfoSize(GetModuleFileName(), &handle);
        ASSERT_GT(size, 0u);
        EXPECT_EQ(GetFileVersionInfoSize("/bin/sh", &handle), 0u);
        std::vector<char> buffer(size);
        ASSERT_TRUE(GetFileVersionInfo(GetModuleFileName(), handle, size, buffer.data()));
        void* info = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValue(buffer.data(), "\\", &info, &length));
        auto* fixed = static_cast<VS_FIXEDFILEINFO*>(info);
        // Each field packs two 16-bit numbers, the first in the high half: 2.1 gives 131073 and
        // 2.10 gives 131082.
        EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 1u);
        EXPECT_EQ(fixed->dwFileVersionLS, (2u << 16) | 10u);
        EXPECT_FALSE(VerQueryValue(buffer.data(), "\\StringFileInfo", &info, &length));
    }
    EXPECT_EQ(GetFileVersionInfoSize(GetModuleFileName(), &handle), 0u);
}

// The ways the desktop's opener can come out when handed a document: missing (said before it is
// started), ending at once with a status or a signal (told), handing on and ending normally or
// still running after a moment (both taken as opened). A document name with quotes and
// backslashes reaches it as one word.
TEST(ShellExecute, TellsAnOpenerThatFailsAtOnce)
{
    quelmtest::TempDir dir;
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.str().c_str(), 1);
    const String document = dir.file("a \"b\\\" c.pdf");
    quelmtest::WriteFileBytes(document, "%PDF");
    // The scripts use shell built-ins, or a full path for sleep, because the PATH holds only the
    // test folder. The normal opener exits with 9 if the document's name arrives altered.
    const struct {
        const char* way;
        const char* opener; // nullptr: none installed
        intptr_t result;
        const char* failure;
    } cases[] = {
        {"not installed", nullptr, SE_ERR_NOASSOC, ""},
        {"normal", "[ \"$1\" = '" "PLACEHOLDER" "' ] || exit 9\n", SHELL_EXECUTE_SUCCESS, ""},
        {"non-zero status", "exit 3\n", SE_ERR_NOASSOC, "The desktop's opener xdg-open ended with exit status 3."},
        {"killed", "kill -9 $$\n", SE_ERR_NOASSOC, "The desktop's opener xdg-open was stopped by signal 9."},
        {"still running", "/bin/sleep 5\n", SHELL_EXECUTE_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        ::unlink(dir.file("xdg-open").c_str());
        if (c.opener) {
            std::string body = c.opener;
            // The document's path is known only at run time, so it replaces the 11 letters of the
            // marker. It lands between single quotes, where the shell leaves double quotes and
            // backslashes alone; a single quote in the path would end them early.
            if (const size_t at = body.find("PLACEHOLDER"); at != std::string::npos)
                body.replace(at, 11, document);
            quelmtest::WriteFileBytes(dir.file("xdg-open"), "#!/bin/sh\n" + body);
            ::chmod(dir.file("xdg-open").c_str(), 0755);
        }
        EXPECT_EQ(ShellExecute(nullptr, "open", document, "", dir.str(), SW_SHOW), c.result);
        // The last case follows two failures and expects an empty text, so an earlier reason must
        // not linger.
        EXPECT_EQ(LastOpenerFailure(), c.failure);
    }
    setenv("PATH", path.c_str(), 1);
}

// What the process launcher and the shell both take for a program: a regular file (through a link
// too) that this process may run; the name may go beyond ASCII.
TEST(IsExecutableFile, RegularFilesThisProcessMayRun)
{
    quelmtest::TempDir dir;
    const std::string program = dir.file("K\xC3\xB6ln.sh"), plain = dir.file("plain.txt");
    quelmtest::WriteFileBytes(program, "#!/bin/sh\n");
    quelmtest::WriteFileBytes(plain, "text\n");
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(program.c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    // mkdir's mode is cut by the umask, so it is set again. The folder thus carries the execute
    // bit and must be refused for being a folder, not for its permissions.
    ASSERT_EQ(::chmod(dir.file("folder").c_str(), 0700), 0);
    const struct {
        std::string path;
        bool executable;
    } cases[] = {
        {program, true}, {dir.file("link"), true}, {plain, false}, {dir.file("folder"), false}, {dir.file("missing"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsExecutableFile(FileNameFromOs(c.path)), c.executable) << c.path;
}
