// The fonts of the standard look (WinLook.h), in the drawing part: a program that draws without
// windows takes them without the widgets.
#include "platform/win/WinLook.h"

#include <QFont>
#include <QGuiApplication>
#include <QStringList>

void SubstituteStandardFonts()
{
    // Faces whose widths another face shares are drawn in that face, so that a text placed piece
    // by piece by the program that wrote it (a title's exponent after its base) lands where its
    // author measured it; every other face the system names is drawn in the DejaVu family of its
    // kind. Where the metric faces are not installed the DejaVu face of the kind stands in.
    const auto substitute = [](const char* name, const char* metric, const char* fallback) {
        QFont::removeSubstitutions(QString::fromLatin1(name));
        QStringList faces;
        if (metric)
            faces << QString::fromLatin1(metric);
        faces << QString::fromLatin1(fallback);
        QFont::insertSubstitutions(QString::fromLatin1(name), faces);
    };
    for (const char* name : {"Arial", "Helvetica"})
        substitute(name, "Liberation Sans", "DejaVu Sans");
    for (const char* name : {"Times New Roman", "Times"})
        substitute(name, "Liberation Serif", "DejaVu Serif");
    for (const char* name : {"Courier New", "Courier"})
        substitute(name, "Liberation Mono", "DejaVu Sans Mono");
    for (const char* name : {"Tahoma", "MS Sans Serif", "Verdana", "Segoe UI"})
        substitute(name, nullptr, "DejaVu Sans");
}

void ApplyStandardFonts()
{
    SubstituteStandardFonts();
    QGuiApplication::setFont(QFont("DejaVu Sans", 8));
}
