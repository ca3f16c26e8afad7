#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "CommonUnits/GeneralUnits/FileView.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinEnvironment.h"
#include "platform/win/WinProcess.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <csignal>
#include <exception>
#include <sys/stat.h>
#include <utility>

namespace {

unsigned pollPeriod = 100;
int lastExitCode = -1;
TProgramEnd lastEnd;

WORD ShowWindowOf(int showMode)
{
    switch (showMode) {
    case 0: return SW_SHOWNORMAL;
    case 1: return SW_SHOWMINIMIZED;
    case 2: return SW_HIDE;
    default: throw Exception("hier");
    }
}

// The word in single quotes, inside which only the quote itself needs a way out.
String ShellQuoted(const String& word)
{
    String out = "'";
    for (char c : word)
        out += c == '\'' ? String("'\\''") : String(1, c);
    return out + "'";
}

void WriteRunScript(const String& folder, const String& program, const TProgramArguments& arguments, bool pause)
{
    // the names as the system spells them, so that the shell finds the same files: the script's
    // text is the system's bytes
    std::string command = ShellQuoted(FileNameToOs(program).SystemBytes());
    for (const String& argument : arguments)
        command += " " + ShellWord(FileNameToOs(argument).SystemBytes());
    const String path = JoinPath(folder, "run.sh");
    {
        TTextWriter script(path, lbLF);
        script.WriteLine("#!/bin/sh");
        script.WriteLine(command);
        if (pause)
            script.WriteLine("printf 'Press Enter to continue . . . '; read -r _");
        script.Close();
    }
    ::chmod(FileNameToOs(path).SystemChars(), 0755);
}

bool StartProcess(const String& program, const TProgramArguments& arguments, const String& folder, int showMode,
                  bool pause, PROCESS_INFORMATION& pi)
{
    STARTUPINFO si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = ShowWindowOf(showMode); // checked before run.sh is written
    WriteRunScript(folder, program, arguments, pause);
    // The program runs at idle priority, so that a long kernel run leaves the processor to the
    // window and to the user's other work.
    lastEnd = TProgramEnd{};
    if (!CreateProcessWithArgs(program, arguments, IDLE_PRIORITY_CLASS, folder, si, pi)) {
        lastEnd.StartError = GetLastError();
        OutputDebugString("Could not start " + program + " (error " + IntToStr(int(lastEnd.StartError)) + ")");
        return false;
    }
    lastEnd.Started = true;
    return true;
}

} // namespace

String ShellWord(const String& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               String("/._-+,:@%").find(c) != String::npos;
    });
    return plain ? word : ShellQuoted(word);
}

bool RunAndWait(const String& program, const TProgramArguments& arguments, const String& folder, int showMode,
                const std::function<bool()>& stop, const std::function<void()>& started)
{
    PROCESS_INFORMATION pi;
    lastExitCode = -1;
    if (!StartProcess(program, arguments, folder, showMode, false, pi))
        return false;
    std::exception_ptr startedFailure;
    if (started) {
        try {
            started();
        } catch (...) {
            startedFailure = std::current_exception();
        }
    }
    // What the window has to show is handled as soon as the program runs, beside it, rather
    // than after a first wait: the caller's changes made just before the start are painted
    // while the program works.
    Application->ProcessMessages();
    DWORD wait;
    bool stopped = false;
    do {
        Screen->SetCursor(crHourGlass);
        wait = WaitForSingleObject(pi.hProcess, pollPeriod);
        Application->ProcessMessages();
        if (wait == WAIT_TIMEOUT && !stopped && stop && stop()) {
            // ended at once, a stopped process too; the loop collects its end
            stopped = TerminateProcess(pi.hProcess, 1) != FALSE;
            OutputDebugString(program + " is stopped at the user's request");
        }
    } while (wait == WAIT_TIMEOUT);
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code))
        lastExitCode = static_cast<int>(code);
    lastEnd.Signal = GetProcessEndSignal(pi.hProcess);
    lastEnd.ExitCode = lastEnd.Signal != 0 ? -1 : lastExitCode;
    // a program that ended by itself while the user was asked keeps its own end
    lastEnd.StoppedByUser = stopped && lastEnd.Signal == SIGKILL;
    OutputDebugString(program + " " + DescribeProgramEnd(lastEnd));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (startedFailure)
        std::rethrow_exception(startedFailure);
    return true;
}

bool RunNoWait(const String& program, const TProgramArguments& arguments, const String& folder, int showMode)
{
    PROCESS_INFORMATION pi;
    if (!StartProcess(program, arguments, folder, showMode, true, pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

int LastRunExitCode()
{
    return lastExitCode;
}

const TProgramEnd& LastRunEnd()
{
    return lastEnd;
}

String DescribeProgramEnd(const TProgramEnd& end)
{
    if (!end.Started) {
        switch (end.StartError) {
        case ERROR_FILE_NOT_FOUND: return "was not found";
        case ERROR_ACCESS_DENIED: return "is not executable (no permission to run it)";
        case ERROR_BAD_FORMAT: return "is no program this system can run";
        case ERROR_DIRECTORY: return "could not be started: its work folder is missing";
        case ERROR_NOT_ENOUGH_MEMORY: return "could not be started: not enough memory";
        default: return "could not be started";
        }
    }
    if (end.StoppedByUser)
        return "was stopped by the user";
    if (end.Signal != 0) {
        // the names in English whatever the user's language, as the rest of the message is
        static const std::pair<int, const char*> names[] = {
            {SIGHUP, "Hangup"},        {SIGINT, "Interrupt"},  {SIGQUIT, "Quit"},
            {SIGILL, "Illegal instruction"}, {SIGABRT, "Aborted"}, {SIGBUS, "Bus error"},
            {SIGFPE, "Floating point exception"}, {SIGKILL, "Killed"}, {SIGSEGV, "Segmentation fault"},
            {SIGPIPE, "Broken pipe"},  {SIGTERM, "Terminated"}, {SIGXCPU, "CPU time limit exceeded"},
            {SIGXFSZ, "File size limit exceeded"}};
        String text = "was stopped by signal " + IntToStr(end.Signal);
        for (const auto& [number, name] : names)
            if (number == end.Signal)
                text += " (" + String(name) + ")";
        return text;
    }
    if (end.ExitCode != 0)
        return "ended with exit status " + IntToStr(end.ExitCode);
    return "ended normally";
}

unsigned RunAndWaitPollPeriod()
{
    return pollPeriod;
}

void SetRunAndWaitPollPeriod(unsigned milliseconds)
{
    pollPeriod = milliseconds;
}

void ShowFileInViewer(const String& filePath)
{
    std::unique_ptr<TfrmFileView> viewer(New<TfrmFileView>(nullptr));
    viewer->LoadFile(filePath);
    viewer->ShowModal();
}

void SyncPlotIniFile()
{
    // plotwell reads plotwell.ini from the Windows folder of this system, so that is where
    // it is kept (not a folder named in the registry)
    const String iniFile = JoinPath(GetWindowsDirectory(), "plotwell.ini");
    const String plotwellDir = GetPlotwellDir();
    String firstLine = "-";
    if (FileExists(iniFile)) {
        TStringList lines;
        lines.LoadFromFile(iniFile); // a read failure reaches the caller
        firstLine = lines.Count() > 0 ? lines[0] : String();
    }
    if (SameText(plotwellDir, firstLine))
        return;
    try {
        TTextWriter ini(iniFile, lbLF);
        ini.WriteLine(plotwellDir);
        ini.Close();
    } catch (const Exception& e) {
        // the settings folder that could not be written has been named once this session
        if (SettingsWriteFailureTold())
            return;
        // the file and the reason come first: a full disk wants no administrator
        MessageDlg("Error writing plotwell.ini.\r" + e.Message() + "\rLog on with Administrator rights and start " + GetProductName() +
                       " once before continuing.",
                   mtError, {mbOK}, 0);
    }
}
