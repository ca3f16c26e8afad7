// The fonts of the standard look (WinLook.h), in the drawing part: a program that draws without
// windows takes them without the widgets.
#include "platform/win/WinLook.h"
#include "platform/win/WinStandardFonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QStringList>

void SubstituteStandardFonts()
{
    // Faces whose widths another face shares are drawn in that face, so that a text placed piece
    // by piece by the program that wrote it (a title's exponent after its base) lands where its
    // author measured it; every other face the system names is drawn in the DejaVu family of its
    // kind. Where the metric faces are not installed the DejaVu face of the kind stands in
    // (WinStandardFonts.h: the table the texts measured from the font files take too).
    for (const StandardFace& face : kStandardFaces) {
        const QString name = QString::fromLatin1(face.name);
        QFont::removeSubstitutions(name);
        QStringList faces;
        if (face.metric)
            faces << QString::fromLatin1(face.metric);
        faces << QString::fromLatin1(face.fallback);
        QFont::insertSubstitutions(name, faces);
    }
}

void ApplyStandardFonts()
{
    SubstituteStandardFonts();
    QGuiApplication::setFont(QFont("DejaVu Sans", 8));
}
