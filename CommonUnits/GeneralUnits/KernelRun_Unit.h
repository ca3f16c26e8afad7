#pragma once
// One run of the model kernel and the small readers of its files.
//
// The kernel "<exe folder>/Quelmmodel" is started as "<RunID>.qmi" in the work folder and
// waited for (RunAndWait). A run counts as calculated only when the kernel ended by itself
// with status 0, left no error file and left its output: a kernel stopped by a signal (killed,
// crashed), one that ended with another status and no error listing, and one that left
// neither "<RunID>.sum" nor "<RunID>.out" is a failed run with words that say what happened.
// Otherwise "<RunID>.err" decides: an empty file or one of exactly 12 lines is an
// interruption from the keyboard, any other file a model error.
#include "platform/rtl/SysUtils.h"

#include <functional>

struct TProgramEnd;


// rsStopped: the user ended the kernel before it ended by itself; the run is not calculated.
enum TRunResultState { rsSucceeded = 0, rsModelError = 1, rsNotStarted = 2, rsInterrupted = 3, rsStopped = 4 };

// The window of the kernel; passed unchanged to RunAndWait as its show mode.
enum TRunWindowMode { rwNormal = 0, rwMinimized = 1, rwHidden = 2 };

struct TKernelOutcome {
    TRunResultState State = rsNotStarted;
    // What went wrong in words for the run's error text and a message, where the kernel's own
    // listing does not say it; empty for a success, a model error and an interruption from
    // the keyboard, which keep their usual texts.
    String Message;
};

// Asked while the kernel runs, after each poll, with how long the run's files in the work
// folder ("<RunID>.*" and the kernel's unfinished ".<RunID>.*" files) have not changed, in
// milliseconds: true ends the kernel (a stopped one too) and the run comes out rsStopped.
using TKernelStopQuery = std::function<bool(unsigned idleMilliseconds)>;

// inputFileName is the bare "<RunID>.qmi", relative to the work folder. A window mode
// outside 0..2 is refused by the launcher (Exception "hier"). `started` is RunAndWait's: called
// once the kernel runs, its exception raised again after the kernel's end.
TKernelOutcome RunKernel(const String& inputFileName, TRunWindowMode windowMode,
                         const TKernelStopQuery& stop = nullptr, const std::function<void()>& started = nullptr);

// How long a kernel may go without changing its files before the user is asked whether to stop
// it: 15 minutes, or the milliseconds of $QUELM_KERNEL_STALL_MS (1 to a day), or what a test set.
unsigned KernelStallPeriod();
void SetKernelStallPeriod(unsigned milliseconds); // 0: back to the default

// The outcome of a kernel that came out as `end` on the input file "<RunID>.qmi" of the folder.
TKernelOutcome ClassifyKernelEnd(const TProgramEnd& end, const String& folder, const String& inputFileName);

// The outcome that an error file at that path stands for (step 5 of a kernel run).
TRunResultState ClassifyErrorFile(const String& errorFilePath);

// Number of lines of a text file; a last line without an end counts. EInOutError when the
// file cannot be opened.
int CountLines(const String& filePath);

// The whole file with every line ended by CR LF and every character of code 128 or above
// removed. EInOutError when the file cannot be opened.
String ReadTextFile(const String& filePath);

// Appends the output variables named in the header line of a kernel output file (its first
// line that does not begin with "*": the words from the third on) to the check list's items,
// each with its check mark set to `checked`; the items it had stay. A missing file shows
// "Internal error: output file not found"; an empty line or the end of the file before the
// header adds nothing.
class TCheckListBox;
void LoadOutputHeaderItems(bool checked, const String& filePath, TCheckListBox* list);
