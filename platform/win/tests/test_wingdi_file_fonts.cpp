// Texts drawn straight from the font files they are measured from, in a program that starts the
// toolkit only for its first font (a picture being written): the same pixels, extents and pen
// places as the toolkit's drawing of the same texts, upright and turned, in every alignment and
// background mode; and drawn so without the toolkit's fonts where the files tell the texts.
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinGdiText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

struct FileFaceCase {
    const char* name;
    const char* face;
    int pixels;
    int weight;
    bool italic;
    bool fromFile; // whether a face of it is drawn from its file (else the toolkit draws it all)
};

// standard names drawn in the faces that stand for them, sizes, bold and italic; faces named as
// installed; a style the face has not as such and a face that is not installed (the toolkit's)
constexpr FileFaceCase kFileFaces[] = {
    {"helvetica13", "Helvetica", 13, FW_NORMAL, false, true},
    {"helvetica21bold", "Helvetica", 21, FW_BOLD, false, true},
    {"arial9italic", "Arial", 9, FW_NORMAL, true, true},
    {"courier16", "Courier", 16, FW_NORMAL, false, true},
    {"dejavu11bold", "DejaVu Sans", 11, FW_BOLD, false, true},
    {"dejavu11bolditalic", "DejaVu Sans", 11, FW_BOLD, true, false}, // (its slant is oblique, not italic)
    {"serif40", "Liberation Serif", 40, FW_NORMAL, false, true},
    {"timesroman15", "Times Roman", 15, FW_NORMAL, false, false},
};

// a graph's texts with the signs past Latin-1, a single letter, kerning pairs and ligatures (left
// to the toolkit where the face's rules may act on them), a tab, a blank at the end, blanks only
// and blanks at the start only
const char16_t* const kFileTexts[] = {
    u"Düngung – Konzentration „Sickerwasser“ in µg/L, 5 ‰ für 3 €",
    u"Größe Maß ß µ 0123456789 -12.5e-3",
    u"W",
    u"AVATAR To office fi",
    u"tab\there",
    u"ends in a blank ",
    u"   ",
    u"  starts with blanks",
};

struct FilePlacing {
    UINT align;
    int escapement;
    int bkMode;
    int rop;
};
constexpr FilePlacing kFilePlacings[] = {
    {TA_LEFT | TA_TOP, 0, TRANSPARENT, R2_COPYPEN},
    {TA_CENTER | TA_BASELINE, 0, OPAQUE, R2_COPYPEN},
    {TA_RIGHT | TA_BOTTOM, 0, TRANSPARENT, R2_NOTXORPEN},
    {TA_LEFT | TA_UPDATECP, 0, OPAQUE, R2_COPYPEN},
    {TA_LEFT | TA_BASELINE, 900, TRANSPARENT, R2_COPYPEN},
    {TA_CENTER | TA_TOP, 900, OPAQUE, R2_COPYPEN},
    {TA_RIGHT | TA_BASELINE, 2700, TRANSPARENT, R2_COPYPEN},
    {TA_LEFT | TA_BASELINE, 450, OPAQUE, R2_COPYPEN}, // (the toolkit's: turned by less than a quarter)
    // half a turn, a quarter the other way, a whole turn: drawn from the file like a quarter turn
    {TA_CENTER | TA_BASELINE, 1800, OPAQUE, R2_COPYPEN},
    {TA_RIGHT | TA_TOP, -900, TRANSPARENT, R2_COPYPEN},
    {TA_LEFT | TA_BOTTOM | TA_UPDATECP, 3600, OPAQUE, R2_COPYPEN},
};

QString FileCaseName(const FileFaceCase& f, size_t text)
{
    return QString("%1-%2").arg(f.name).arg(text);
}

// A font's text in every placing on one picture, hashed, with its extent and the pen's place
// after the text drawn from it.
QByteArray FileDrawnText(const FileFaceCase& f, const char16_t* text)
{
    constexpr int kSize = 1400;
    DeviceContext dc(kSize, kSize);
    RECT all{0, 0, kSize, kSize};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(&dc, &all, white);
    DeleteObject(white);
    QStringList results;
    int k = 0;
    for (const FilePlacing& p : kFilePlacings) {
        LOGFONT lf{};
        lf.lfHeight = -f.pixels;
        lf.lfWeight = f.weight;
        lf.lfItalic = f.italic;
        lf.lfEscapement = lf.lfOrientation = p.escapement;
        std::strncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = SelectObject(&dc, font);
        SetTextAlign(&dc, p.align);
        SetBkMode(&dc, p.bkMode);
        SetBkColor(&dc, RGB(255, 240, 200));
        SetTextColor(&dc, RGB(20, 20, 90));
        SetROP2(&dc, p.rop);
        const int length = int(std::char_traits<char16_t>::length(text));
        // upright texts one under the other about the middle, turned ones side by side
        const int x = p.escapement == 0 ? kSize / 2 : 60 + 120 * k, y = p.escapement == 0 ? 50 + 100 * k : kSize / 2;
        MoveToEx(&dc, x, y, nullptr);
        SIZE size{};
        GetTextExtentPoint32W(&dc, text, length, &size);
        TextOutW(&dc, x, y, text, length);
        POINT pen{};
        MoveToEx(&dc, 0, 0, &pen);
        results << QString("%1: %2 x %3, pen %4 %5").arg(k).arg(size.cx).arg(size.cy).arg(pen.x).arg(pen.y);
        SelectObject(&dc, old);
        DeleteObject(font);
        ++k;
    }
    SetROP2(&dc, R2_COPYPEN);
    const QImage* picture = dc.Image();
    results << "pixels " +
                   QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char*>(picture->constBits()),
                                                                    picture->sizeInBytes()),
                                            QCryptographicHash::Md5)
                       .toHex();
    return results.join('\n').toUtf8();
}

} // namespace

// The results and pictures of every case, saved where QUELM_TEXT_PICTURES names, with the texts
// drawn from the font files where QUELM_TEST_FILE_FONTS is 1 (the program then starts the toolkit
// for its first font, as an export run does; here it has started it already). Run only by the
// judge below.
TEST(GdiFileFonts, DISABLED_SaveThePictures)
{
    const QString folder = qEnvironmentVariable("QUELM_TEXT_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    const bool fromFiles = qEnvironmentVariable("QUELM_TEST_FILE_FONTS") == "1";
    if (fromFiles)
        SetBeforeFirstFont([] {});
    for (const FileFaceCase& f : kFileFaces) {
        const int before = FacesDrawnFromFontFiles();
        for (size_t t = 0; t < std::size(kFileTexts); ++t) {
            QFile file(folder + "/" + FileCaseName(f, t));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(FileDrawnText(f, kFileTexts[t]));
        }
        QFile faces(folder + "/" + f.name + "-faces");
        ASSERT_TRUE(faces.open(QIODevice::WriteOnly));
        faces.write(QByteArray::number(FacesDrawnFromFontFiles() - before));
    }
}

// Every case the same with the texts drawn from the files as with the toolkit's fonts, each way
// run in a fresh process; and a face measured from its file drawn from it.
TEST(GdiFileFonts, SamePixelsAsTheToolkitsFonts)
{
    QTemporaryDir toolkitFolder, filesFolder;
    ASSERT_TRUE(toolkitFolder.isValid() && filesFolder.isValid());
    for (const auto& [fromFiles, folder] : {std::pair{"0", &toolkitFolder}, std::pair{"1", &filesFolder}})
        ASSERT_TRUE(quelmtest::RunDisabledTestAlone("GdiFileFonts.DISABLED_SaveThePictures",
                                                     {{"QUELM_TEST_FILE_FONTS", fromFiles},
                                                      {"QUELM_TEXT_PICTURES", folder->path().toStdString()}}));
    const auto read = [](const QTemporaryDir& folder, const QString& name) {
        QFile file(folder.path() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    for (const FileFaceCase& f : kFileFaces) {
        SCOPED_TRACE(f.name);
        for (size_t t = 0; t < std::size(kFileTexts); ++t) {
            SCOPED_TRACE(t);
            const QByteArray toolkit = read(toolkitFolder, FileCaseName(f, t)), files = read(filesFolder, FileCaseName(f, t));
            EXPECT_EQ(files.toStdString(), toolkit.toStdString());
        }
        EXPECT_EQ(read(toolkitFolder, QString(f.name) + "-faces"), "0");
        const QByteArray faces = read(filesFolder, QString(f.name) + "-faces");
        if (f.fromFile)
            EXPECT_GT(faces.toInt(), 0) << faces.toStdString();
        else
            EXPECT_EQ(faces, "0");
    }
}
