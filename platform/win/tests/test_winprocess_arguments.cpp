// Programs started with their arguments apart, ended on request and collected when they end.
#include "platform/win/WinProcess.h"

#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The state letter of a process ("R", "S", "T" stopped, "Z" ended and not collected); empty
// when there is no such process.
std::string WinProcessArgsState(DWORD pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return std::string();
    const size_t at = line.find_first_not_of(' ', line.rfind(')') + 1);
    return at == std::string::npos ? std::string() : line.substr(at, 1);
}

} // namespace

// Every argument reaches the program byte for byte, in a folder whose name is as awkward.
TEST(CreateProcessWithArgs, EveryArgumentReachesTheProgramAsItStands)
{
    quelmtest::TempDir dir;
    // a folder name with a double quote, a line break and a letter beyond the code page
    const std::string osFolder = dir.file("data \"x\"\nZa\xc5\x82\xc3\xb3\xc5\xbc");
    fs::create_directories(osFolder);
    const String folder = FileNameFromOs(osFolder);
    const std::string words[] = {
        "say \"hi\"", "two\nlines", "  blanks  ", "it's", "back\\slash\\", "", "$HOME `id`",
        osFolder + "/UserDefinedGraph.set",
    };
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        STARTUPINFO si;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(CreateProcessWithArgs("/bin/sh", {"-c", "printf '%s' \"$1\" > got", "sh", FileNameFromOs(word)},
                                          NORMAL_PRIORITY_CLASS, folder, si, pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(quelmtest::ReadFileBytes(osFolder + "/got"), word);
    }
}

// A program whose handles were closed while it ran (plotwell, a document's opener) is collected
// the moment it ends, not left as an ended process while the caller goes on.
TEST(CloseHandle, AProgramLeftToRunIsCollectedWhenItEnds)
{
    STARTUPINFO si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessWithArgs("/bin/sh", {"-c", "sleep 0.2"}, NORMAL_PRIORITY_CLASS, String(), si, pi));
    const DWORD pid = pi.dwProcessId;
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(quelmtest::WaitFor([&] { return WinProcessArgsState(pid).empty(); }, 10000))
        << "process " << pid << " in state " << WinProcessArgsState(pid);
}

// TerminateProcess ends a running and a stopped program alike; the wait then collects it.
TEST(TerminateProcess, EndsARunningOrStoppedProgramWhichIsThenCollected)
{
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        STARTUPINFO si;
        PROCESS_INFORMATION pi;
        ASSERT_TRUE(CreateProcessWithArgs("/bin/sh", {"-c", "trap '' TERM INT; exec sleep 600"}, NORMAL_PRIORITY_CLASS,
                                          String(), si, pi));
        const DWORD pid = pi.dwProcessId;
        if (stopped) {
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
            EXPECT_TRUE(quelmtest::WaitFor([&] { return WinProcessArgsState(pid) == "T"; }, 10000));
        }
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
        EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(GetProcessEndSignal(pi.hProcess), SIGKILL);
        EXPECT_TRUE(TerminateProcess(pi.hProcess, 1)) << "an ended process is no failure";
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(WinProcessArgsState(pid), "");
    }
    EXPECT_FALSE(TerminateProcess(reinterpret_cast<HANDLE>(0x7), 1));
}
