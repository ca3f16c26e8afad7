// Fonts made of face names the system lacks that stand for faces it has (the standard faces'
// substitutes): each is drawn as the toolkit draws the name itself, the plain paths' font.
#include "platform/win/WinGdi.h"
#include "platform/win/WinGdiShared.h"
#include "platform/win/WinLook.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>

namespace {

QImage FacePicture(const QFont& font, const QString& text)
{
    QImage image(560, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 28, text);
    return image;
}

// The font of a standard face name shows each text, Latin, Greek, Cyrillic, marks and letters of
// other scripts (the face's own and those it lacks, drawn in other families), with the pixels and
// widths of the font that names the face itself, bold and italic too.
TEST(GdiFaces, AFaceStandingForAnotherIsDrawnAsTheToolkitDrawsItsName)
{
    SubstituteStandardFonts();
    const char* const faces[] = {"Tahoma", "Arial", "Times New Roman", "Courier New",
                                 "MS Sans Serif", "Verdana", "Segoe UI", "Helvetica"};
    const char16_t* const texts[] = {u"AVATAR office fi 0123456789 -6222.466 15/07/1963",
                                     u"\u00c6r\u00f8sk\u00f8bing \u0160\u00e1rka Dvo\u0159\u00e1k \u0152dipe",
                                     (u"\u039e\u03b5\u03c3\u03ba\u03b5\u03c0\u03ac\u03b6\u03c9 "
                                      u"\u0421\u044a\u0435\u0448\u044c"),
                                     u"\u2605 \u2713 \u2192 \u2211 \u2260 \u00bd \u20ac \u2122",
                                     u"\u6f22\u5b57 \ud55c\uad6d\uc5b4 \u0e44\u0e17\u0e22 \u05e9\u05dc\u05d5\u05dd"};
    for (const char* face : faces)
        for (const int height : {-11, -15})
            for (const int weight : {FW_NORMAL, FW_BOLD})
                for (const bool italic : {false, true}) {
                    SCOPED_TRACE(std::string(face) + " " + std::to_string(height) + " " + std::to_string(weight) +
                                 (italic ? " italic" : ""));
                    LOGFONT description{};
                    description.lfHeight = height;
                    description.lfWeight = weight;
                    description.lfItalic = italic;
                    std::strcpy(description.lfFaceName, face);
                    HFONT font = CreateFontIndirect(&description);
                    const QFont made = font->QtFont();
                    QFont named = made;
                    named.setFamily(QString::fromLatin1(face));
                    EXPECT_EQ(QFontInfo(made).family().toStdString(), QFontInfo(named).family().toStdString());
                    EXPECT_EQ(QFontInfo(made).bold(), QFontInfo(named).bold());
                    EXPECT_EQ(QFontInfo(made).italic(), QFontInfo(named).italic());
                    for (const char16_t* text : texts) {
                        const QString q = QString::fromUtf16(text);
                        SCOPED_TRACE(q.toStdString());
                        EXPECT_EQ(QFontMetricsF(made).horizontalAdvance(q), QFontMetricsF(named).horizontalAdvance(q));
                        EXPECT_TRUE(FacePicture(made, q) == FacePicture(named, q)) << "the pictures differ";
                    }
                    DeleteObject(font);
                }
}

} // namespace
