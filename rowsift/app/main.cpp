// rowsift: selects rows and columns of ASCII data files by expressions and conditions.
#include "rowsift/app/RowsiftApp.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    std::vector<std::string> words = CRowsiftApp::CommandWords(argc, argv);
    // Without a display (batch use) the window is drawn off screen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CRowsiftApp rowsift;
    return rowsift.Run(std::move(words), &argc, argv);
}
