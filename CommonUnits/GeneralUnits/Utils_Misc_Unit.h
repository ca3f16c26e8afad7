#pragma once
// Starting other programs (with the command kept in run.sh for the user), the file viewer
// call, and plotwell.ini, through which quelmgui tells plotwell where its settings live.
#include "platform/rtl/SysUtils.h"

#include <functional>
#include <vector>

// Show modes of RunAndWait and RunNoWait: 0 normal, 1 minimised, 2 hidden. Any other value
// raises Exception "hier" before anything is written or started.
//
// Both write "run.sh" into the folder (a "#!/bin/sh" script holding the command: the
// program path and each argument quoted for the shell, so that the script repeats the run
// whatever the names hold; RunNoWait adds a line that waits for Enter) and start the program
// at idle priority in the folder, each argument handed over as it stands (no command line is
// made and split again). A folder where run.sh cannot be written raises EInOutError and
// nothing starts. A program that cannot be started gives false.
//
// RunAndWait waits for the process, polling it every RunAndWaitPollPeriod milliseconds
// with the hour-glass cursor up and processing the pending window messages between polls;
// the cursor stays the hour-glass afterwards. After each poll `stop` (when given) is asked
// whether the user wants the program ended: then it is ended (also when it was stopped by a
// signal), its end is collected, and LastRunEnd says StoppedByUser. The process's exit code is
// kept (LastRunExitCode) and logged. `started` (when given) is called once the program runs,
// before the first messages are processed: what the caller does there goes on beside the
// program. An exception from it is raised again only once the program has ended and its end is
// collected (no program is left running unseen).
using TProgramArguments = std::vector<String>;
bool RunAndWait(const String& program, const TProgramArguments& arguments, const String& folder, int showMode,
                const std::function<bool()>& stop = nullptr, const std::function<void()>& started = nullptr);
bool RunNoWait(const String& program, const TProgramArguments& arguments, const String& folder, int showMode);

// One word of a shell command that the shell reads back as the word itself: a word of plain
// characters stands bare, any other goes in single quotes (a quote in it as '\'').
String ShellWord(const String& word);

// Exit code of the last process that RunAndWait saw end; -1 when the last one did not start.
int LastRunExitCode();

// How the last program that RunAndWait or RunNoWait tried to start came out: not started (and
// why), or (RunAndWait only) ended by itself with a status or ended by a signal.
struct TProgramEnd {
    bool Started = false;
    unsigned StartError = 0; // GetLastError of the failed start: not found, no permission...
    int ExitCode = -1;       // the exit status when it ended by itself
    int Signal = 0;          // the signal that ended it (9: killed, 11: crashed), 0 when none
    bool StoppedByUser = false; // ended because the user asked to stop it
    bool EndedNormally() const { return Started && Signal == 0 && ExitCode == 0; }
};
const TProgramEnd& LastRunEnd();
// Words that follow a program's name in a message: "was not found", "is not executable",
// "was stopped by signal 9 (Killed)", "ended with exit status 3", "ended normally",
// "was stopped by the user".
String DescribeProgramEnd(const TProgramEnd& end);
unsigned RunAndWaitPollPeriod();
void SetRunAndWaitPollPeriod(unsigned milliseconds); // 100 unless a test changes it

// Shows the text file modally in a new file viewer, which is freed afterwards.
void ShowFileInViewer(const String& filePath);

// Keeps the first line of plotwell.ini in the Windows folder equal to plotwell's folder
// (compared without regard to letter case). When it differs the file is rewritten with
// that one line; a failure to write shows an error box and start-up goes on. A failure to
// read the existing file is raised.
void SyncPlotIniFile();
