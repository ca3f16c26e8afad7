// rowsift: selects rows and columns of ASCII data files by expressions and conditions.
#include "rowsift/app/RowsiftApp.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::vector<std::string> words = CRowsiftApp::CommandWords(argc, argv);
    CRowsiftApp rowsift;
    // Without a display (batch use) nobody sees a window: a run that goes on shows no progress
    // window (the window's toolkit is not started for it), and a message box is drawn off screen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        rowsift.ShowProgressWindow(false);
    }
    return rowsift.Run(std::move(words), &argc, argv);
}
