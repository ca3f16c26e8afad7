// plotwell_export: plotwell's picture exports (-@), which plotwell runs in its place on the same
// arguments (main.cpp). It draws with the toolkit's core and graphical parts only: no widget or
// printing library is loaded.
#include "plotwell/app/loader_pages.h"
#include "plotwell/app/plot_app.h"
#include "platform/rtl/System.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinLook.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// Whether a word of the command line may be an option of the toolkit's own (which it takes out of
// the command line when it starts): more words than the toolkit takes count, so that a run with
// one starts the toolkit at once, as every run did.
bool may_be_toolkit_option(int argc, char** argv)
{
    static const char* const options[] = {
        "platform", "plugin", "qwindow", "geometry", "title", "icon", "reverse", "session", "display", "name", "style",
        "widgetcount", "testability", "qmljsdebugger", "nograb", "dograb", "sync", "visual", "cmap", "fn", "font",
        "bg", "background", "fg", "foreground", "btn", "button", "im", "inputstyle", "graphicssystem"};
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-') continue;
        word += word[1] == '-' ? 2 : 1;
        for (const char* option : options)
            if (std::strncmp(word, option, std::strlen(option)) == 0) return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // (the libraries are loaded and bound: the pages only that needed go back before the run grows)
    plotwell::release_loader_pages();
    // An export run shows no window: it needs no display, and draws without one whatever platform
    // the environment names for the toolkit's windows (a desktop's "xcb" or "wayland" connected to
    // the display for each PNG, and ended the run where there is none); the offscreen platform's
    // own options are kept, and a platform named on the command line is the toolkit's to take.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform != "offscreen" && !platform.startsWith("offscreen:")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // An export run draws into a picture and shows no window: it sets up no widgets, and the
    // toolkit's graphical part (the platform and its fonts) only for a picture with texts, before
    // its first text.
    std::unique_ptr<QGuiApplication> qt;
    const bool late_toolkit = !may_be_toolkit_option(argc, argv);
    if (late_toolkit) {
        // (the locale the toolkit would have taken from the environment at its start)
        std::setlocale(LC_ALL, "");
    } else {
        qt = std::make_unique<QGuiApplication>(argc, argv);
        ApplyStandardFonts();
        // (its platform plugin's loading read the tables again)
        plotwell::release_loader_pages();
    }
    std::setlocale(LC_NUMERIC, "C");
    plotwell::CPlotApp app;
    app.take_arguments(argc, argv);
    // (the program's file as the toolkit finds it, through the process's link to it)
    const QString program = qt ? QCoreApplication::applicationFilePath() : QFileInfo("/proc/self/exe").canonicalFilePath();
    app.program_folder = FromQString(QFileInfo(program).absolutePath());
    if (late_toolkit) {
        // (a picture's texts are measured from the font files where they can be: the toolkit starts
        // before the first font it sets up, to draw a text or to measure one the files cannot)
        app.layer.before_first_text = [&] {
            SetBeforeFirstFont([&] {
                qt = std::make_unique<QGuiApplication>(argc, argv);
                ApplyStandardFonts();
                // (the toolkit's start set the locale from the environment again)
                std::setlocale(LC_NUMERIC, "C");
                // (loading the platform plugin read the libraries' symbol tables again, a megabyte
                // and more of pages that drawing and writing the picture do not read)
                plotwell::release_loader_pages();
            });
        };
    }
    app.InitInstance();
    // The run has written its picture: it ends here instead of taking the toolkit down piece by
    // piece (for a picture without texts that would first set up the font configuration only to
    // free it).
    std::fflush(nullptr);
    std::_Exit(app.exit_status);
}
