#pragma once
// The rowsift program: one selection per run.
//
//   rowsift setfilename -o outputfile [-s skipstr] [-xy]
//
// The selection starts at once, on a thread of its own. Its window ("Data selection", with the
// number of rows selected so far) comes up beside it once the run has taken a second, when people
// begin to wait for it; a shorter run, or one without a display, ends without a window (and
// without starting the window's toolkit). A fatal error is written to standard
// error, shown in message boxes unless they are switched off (ROWSIFT_NO_MESSAGE_BOX=1, or the
// offscreen/minimal platform), and ends the program with exit status 1; no output file is left
// behind.
#include "common/runtime/shared_routines.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSelectionWindow;

class CRowsiftApp {
public:
    // Made and destroyed where the window's class is complete (RowsiftApp.cpp).
    CRowsiftApp();
    ~CRowsiftApp();

    // Runs the whole program on the command-line words; argc and argv are the program's own (for
    // the window's toolkit, which may take words of its own from them). Returns the exit status.
    int Run(std::vector<std::string> words, int* argc, char** argv);

    // The command-line words after the program name. Arguments of which none begins with a
    // quote are the words as they stand. Otherwise they are split at blanks; a word in single,
    // double or back quotes keeps its blanks ('' inside single quotes is one quote). A single
    // argument with blanks is a whole command line; an argument with blanks is one word.
    static std::vector<std::string> CommandWords(int argc, char** argv);
    static bool MessageBoxesOff();
    // Whether a run that goes on beyond kWindowAfter shows its progress window (default: yes).
    void ShowProgressWindow(bool show) { progress_window_ = show; }

    // How long a run goes on before its window comes up.
    static constexpr std::chrono::milliseconds kWindowAfter{1000};

private:
    void rowsift_main();
    // The window module's window, made on first use; null when the module cannot be loaded.
    CSelectionWindow* Window();

    std::vector<std::string> words_;
    int* argc_ = nullptr;
    char** argv_ = nullptr;
    bool boxes_ = true;
    bool progress_window_ = true;
    // rowsift's variant of the shared routines.
    shared_context shared_;
    std::unique_ptr<CSelectionWindow> window_;
    bool window_tried_ = false;

    // Between the selection's thread and the main thread.
    std::atomic<long> shown_count_{0};
    std::mutex mutex_;
    std::vector<std::string> warnings_; // from the selection's thread, shown once it has ended
    std::condition_variable ended_;
    bool done_ = false;
    CSelectionWindow* following_ = nullptr; // the window while it follows the selection
    std::string failure_;
};

// The usage text of a command line without a settings file or with an unknown flag.
extern const char* const kRowsiftUsage;
