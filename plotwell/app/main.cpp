// plotwell: the plotting program. The command line is the tail of an xy call.
#include "plotwell/app/plot_app.h"
#include "platform/rtl/System.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinLook.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Batch runs never show a window: they need no display.
    bool print = false, exporting = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(argv[i], "-#")) print = true;
        if (std::strstr(argv[i], "-@")) exporting = true;
    }
    const bool batch = print || exporting;
    if (batch && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // An export run draws into a picture and shows no window: it sets up no widgets.
    std::unique_ptr<QGuiApplication> qt;
    if (exporting && !print) {
        qt = std::make_unique<QGuiApplication>(argc, argv);
        ApplyStandardFonts();
    } else {
        qt = std::make_unique<TQApplication>(argc, argv);
        ApplyStandardLook();
    }
    std::setlocale(LC_NUMERIC, "C");
    plotwell::CPlotApp app;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string w = FileNameFromOs(argv[i]);
        if (!line.empty()) line += ' ';
        line += w.find_first_of(" \t") != std::string::npos ? "\"" + w + "\"" : w;
        app.command_words.push_back(w);
    }
    app.command_line = line;
    app.program_folder = FromQString(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    app.InitInstance();
    const int status = app.Run();
    // A batch run has written its picture and closed its window: it ends here instead of taking
    // the toolkit down piece by piece (for a picture without texts that would first set up the
    // font configuration only to free it).
    if (batch) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
