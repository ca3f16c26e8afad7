#pragma once
// The shell's open action: ShellExecute hands a file to the program that opens it (a
// document goes to the desktop's standard opener, xdg-open, which hands it to the program the
// desktop has for it; a program file is started with the parameters in the folder without
// waiting). Tests install a TShellExecuteRecorder, which
// records every call and answers it instead of opening anything.
#include "platform/win/WinProcess.h"

#include <vector>

// Results of ShellExecute below 33 are errors.
constexpr intptr_t SE_ERR_FNF = 2;           // file not found
constexpr intptr_t SE_ERR_PNF = 3;           // folder not found
constexpr intptr_t SE_ERR_ACCESSDENIED = 5;
constexpr intptr_t SE_ERR_NOASSOC = 31;      // nothing opens this kind of file
constexpr intptr_t SHELL_EXECUTE_SUCCESS = 42; // any value above 32 means success

// verb: empty or "open" (the default action). parameters: the program's command-line
// arguments (ignored for documents). directory: the working folder (empty: the caller's).
intptr_t ShellExecute(HWND parent, const String& verb, const String& file, const String& parameters,
                      const String& directory, int showCommand);

// A program file started as ShellExecute starts one, with its arguments handed over each as
// it stands (no command line is made and split again), without waiting. The same results.
intptr_t ShellExecuteProgram(HWND parent, const String& file, const std::vector<String>& arguments,
                             const String& directory, int showCommand);

// How the desktop's opener ended when the last ShellExecute of a document failed because the
// opener itself failed at once (it is waited for a moment: "The desktop's opener xdg-open ended
// with exit status 3."); empty after any other call. An opener still running after that moment
// is left to run: what becomes of it is not known.
String LastOpenerFailure();

// Why no program of this machine opens the document <file> through the desktop's standard
// opener (xdg-open), in words for a message; empty when one can. A web page (.htm, .html) needs,
// besides the opener, a program that shows web pages.
String WhyNothingOpens(const String& file);

struct TShellExecuteCall {
    String Verb;
    String File;
    String Parameters;
    String Directory;
    int ShowCommand = 0;
    std::vector<String> Arguments; // of ShellExecuteProgram, which leaves Parameters empty
};

// Installed for its lifetime (the newest one wins).
class TShellExecuteRecorder {
public:
    explicit TShellExecuteRecorder(intptr_t result = SHELL_EXECUTE_SUCCESS);
    ~TShellExecuteRecorder();
    TShellExecuteRecorder(const TShellExecuteRecorder&) = delete;
    TShellExecuteRecorder& operator=(const TShellExecuteRecorder&) = delete;

    const std::vector<TShellExecuteCall>& Calls() const { return calls_; }
    intptr_t Result; // what every recorded call returns

    intptr_t Handle(const TShellExecuteCall& call); // used by ShellExecute

private:
    std::vector<TShellExecuteCall> calls_;
    TShellExecuteRecorder* previous_ = nullptr;
};
