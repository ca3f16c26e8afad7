// plotwell_window: plotwell's window program, which plotwell starts in its place on the same
// arguments for every run that is not a picture export: the main window, or a print (-#).
#include "plotwell/app/window_app.h"
#include "platform/rtl/System.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinLook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    // Batch runs never show a window: they need no display.
    bool batch = false;
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "-#") || std::strstr(argv[i], "-@")) batch = true;
    if (batch && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TQApplication qt(argc, argv);
    ApplyStandardLook();
    std::setlocale(LC_NUMERIC, "C");
    plotwell::CPlotWindowApp app;
    app.take_arguments(argc, argv);
    app.program_folder = FromQString(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    app.InitInstance();
    const int status = app.Run();
    // A batch run has printed and closed its window: it ends here instead of taking the toolkit
    // down piece by piece.
    if (batch) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
