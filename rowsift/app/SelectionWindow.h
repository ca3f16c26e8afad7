#pragma once
// What the rowsift program asks of its window and message boxes. They live in a module of their
// own (rowsift_window.so beside the program), loaded only when a run needs them, so that a run
// starts reading at once, without waiting for the window's toolkit to come up.
#include <atomic>
#include <string>

class CSelectionWindow {
public:
    virtual ~CSelectionWindow() = default;

    // Shows the "Data selection" window with its progress texts and count (read at most every
    // 100 ms) while the selection runs, and returns once Finish is called; the window closes when
    // the object is deleted.
    virtual void FollowSelection(const std::atomic<long>& count) = 0;
    // Ends FollowSelection: from any thread, before or while it runs.
    virtual void Finish() = 0;

    // The "Message" box with the exclamation icon, and the box that a fatal error ends with (texts
    // in UTF-8).
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowExitBox(const std::string& text) = 0;
};

// The module's one entry: makes the window's application on the program's arguments (they must
// outlive it) and returns the window, not yet shown. The caller deletes it.
using MakeSelectionWindowFunction = CSelectionWindow* (*)(int* argc, char** argv);
#define ROWSIFT_MAKE_SELECTION_WINDOW "RowsiftMakeSelectionWindow"
