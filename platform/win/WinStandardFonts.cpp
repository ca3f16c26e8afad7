// The fonts of the standard look (WinLook.h), in the drawing part: a program that draws without
// windows takes them without the widgets.
#include "platform/win/WinLook.h"

#include <QFont>
#include <QGuiApplication>

void SubstituteStandardFonts()
{
    for (const char* name : {"Tahoma", "Arial", "MS Sans Serif", "Helvetica", "Verdana",
                             "Segoe UI"})
        QFont::insertSubstitution(name, "DejaVu Sans");
    for (const char* name : {"Courier New", "Courier"})
        QFont::insertSubstitution(name, "DejaVu Sans Mono");
    QFont::insertSubstitution("Times New Roman", "DejaVu Serif");
}

void ApplyStandardFonts()
{
    SubstituteStandardFonts();
    QGuiApplication::setFont(QFont("DejaVu Sans", 8));
}
