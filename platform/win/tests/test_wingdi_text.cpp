// Texts drawn into boxes: a wrapped paragraph is laid out once and its lines measured from that
// layout, lines below a clipped box are left out, and a text that fits is shaped once. Each is
// held against the plain ways (QUELM_PLAIN_PATHS=1: every line measured and drawn as it comes),
// run again in a second process, and against the toolkit's own drawing where that is the same.
#include "platform/win/WinGdi.h"
#include "platform/win/WinGdiShared.h"
#include "platform/testing/quelm_test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <utility>
#include <vector>

namespace {

struct FontCase {
    const char* name;
    const char* face;
    int height;
    int weight;
    bool italic;
    bool underline;
};

// faces with and without ligatures ("fi", "ffl"), sizes, bold, italic, underlined
constexpr FontCase kFonts[] = {
    {"sans13", "DejaVu Sans", -13, FW_NORMAL, false, false},
    {"sans11bold", "DejaVu Sans", -11, FW_BOLD, false, false},
    {"serif17italic", "DejaVu Serif", -17, FW_NORMAL, true, false},
    {"liberation15", "Liberation Sans", -15, FW_NORMAL, false, true},
    {"mono12", "DejaVu Sans Mono", -12, FW_NORMAL, false, false},
    {"roman24bolditalic", "Nimbus Roman", -24, FW_BOLD, true, false},
};

// Latin with kerning pairs and ligatures, accents (tall capitals among them), Cyrillic, Greek,
// digits, long notes; and texts the fast ways leave alone: right to left, beyond the basic plane,
// tabs, control characters, accelerator prefixes.
const char16_t* const kTexts[] = {
    u"AVATAR To Wa Ty Yo LT office affluent fi ffl fjord efficient waffle",
    (u"delta juliet charlie lima november november charlie papa mike oscar papa india foxtrot "
     u"papa juliet november papa kilo oscar november echo delta papa november november hotel foxtrot"),
    u"Ærøskøbing Ångström naïve café Ǻ ǻ ÉÎÕ Ṩ ẞ déjà vu Šárka Dvořák Björk",
    u"Съешь же ещё этих мягких французских булок, да выпей чаю",
    u"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία και Ω ώ",
    u"-2421.134 38.110 0123456789 1,234,567.89 1e-300",
    u"word",
    u"   leading blanks and    runs   of blanks   ",
    u"averyveryverylongwordthatfitsnowhereatall and then short words",
    u"mixed שלום עולם text",
    u"beyond 𝔘𝔫𝔦𝔠𝔬𝔡𝔢 plane",
    u"tab\there and\tthere",
    u"control \x01 character",
    u"&File &Open && more words after it",
    u"combining e\u0301 and a\u0308 marks",
    // a grid's short cells, drawn without laying them out where a font's rules act on none of
    // their letters, and with the letters such rules may act on: kerning pairs, ligatures of
    // letters that come apart elsewhere, hidden and no-break characters, a blank at the end
    u"Dvořák 15/07/1963 -6222.466",
    u"AVATAR Ty Yo LT",
    u"waffle affluent of flat",
    u"To\u00A0Wa soft\u00ADhyphen",
    u"oscar 0 ",
    // a grid's note of two lines, the first with a ligature, and words with ligatures and a
    // blank at the end
    u"note 5, first line\nsecond line bravo",
    u"office waffle fit ",
    u"line one\r\nline two is longer than the box is wide\nthree",
};

// boxes: widths from none to wide, heights from under a line to several
constexpr int kWidths[] = {0, 40, 111, 173, 260};
constexpr int kHeights[] = {7, 19, 60};
constexpr UINT kFormats[] = {
    DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX,
    DT_WORDBREAK,
    DT_WORDBREAK | DT_CENTER,
    DT_WORDBREAK | DT_RIGHT | DT_WORD_ELLIPSIS,
    DT_WORDBREAK | DT_PATH_ELLIPSIS | DT_EXPANDTABS,
    DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER,
    DT_SINGLELINE | DT_NOPREFIX,
    DT_WORDBREAK | DT_NOCLIP,
};

HFONT MakeFont(const FontCase& f)
{
    LOGFONT face{};
    face.lfHeight = f.height;
    face.lfWeight = f.weight;
    face.lfItalic = f.italic;
    face.lfUnderline = f.underline;
    std::strcpy(face.lfFaceName, f.face);
    return CreateFontIndirect(&face);
}

// One picture a font, background and text: the text in every box and format, side by side, with
// what DrawText returned for each (and the rectangle DT_CALCRECT gives).
struct Drawn {
    QByteArray pixels; // the picture's bytes, hashed
    QStringList results;
};

Drawn DrawAll(const FontCase& f, int bkMode, const char16_t* text)
{
    constexpr int kCell = 270, kRowHeight = 64;
    const int columns = int(std::size(kFormats));
    const int rows = int(std::size(kWidths) * std::size(kHeights));
    DeviceContext dc(columns * kCell, rows * kRowHeight);
    RECT all{0, 0, columns * kCell, rows * kRowHeight};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(&dc, &all, white);
    DeleteObject(white);
    HFONT font = MakeFont(f);
    HGDIOBJ old = SelectObject(&dc, font);
    SetBkMode(&dc, bkMode);
    SetBkColor(&dc, RGB(255, 240, 200));
    SetTextColor(&dc, RGB(20, 20, 90));
    Drawn out;
    int k = 0;
    for (int width : kWidths)
            for (int height : kHeights)
                for (UINT format : kFormats) {
                    const int x = k % columns * kCell + 8, y = k / columns * kRowHeight + 4;
                    RECT box{x, y, x + width, y + height};
                    const int drawnHeight = DrawTextW(&dc, text, -1, &box, format);
                    RECT calc{x, y, x + width, y + height};
                    const int calcHeight = DrawTextW(&dc, text, -1, &calc, format | DT_CALCRECT);
                    out.results << QString("%1 %2 %3 %4: %5 %6 %7")
                                       .arg(k)
                                       .arg(width)
                                       .arg(height)
                                       .arg(format)
                                       .arg(drawnHeight)
                                       .arg(calcHeight)
                                       .arg(calc.right - calc.left);
                    ++k;
                }
    SelectObject(&dc, old);
    DeleteObject(font);
    // hashed where they lie: a copy of each large picture cost most of the test's time
    const QImage* picture = dc.Image();
    out.pixels = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(picture->constBits()), picture->sizeInBytes()),
        QCryptographicHash::Md5);
    return out;
}

QString CaseName(const FontCase& f, int bkMode, size_t text)
{
    return QString("%1-%2-%3").arg(f.name, bkMode == OPAQUE ? "opaque" : "transparent").arg(text);
}

// Under the sanitizers a third of the cases, each font, text and background mode among them: they
// look for bad accesses on the ways each takes, and the optimised build compares every case.
bool CaseRuns(size_t font, int bkMode, size_t text)
{
    return !quelmtest::Sanitized() || (font + (bkMode == OPAQUE) + text) % 3 == 0;
}

// The picture's pixels, hashed, with the results.
QByteArray Summary(const Drawn& drawn)
{
    return drawn.results.join('\n').toUtf8() + "\npixels " + drawn.pixels.toHex();
}

} // namespace

// The pictures and results of every case as this run draws them, saved where
// QUELM_TEXT_PICTURES names. Run only by the judge below, once with the plain ways and once
// without them.
TEST(GdiTextBoxes, DISABLED_SaveThePictures)
{
    const QString folder = qEnvironmentVariable("QUELM_TEXT_PICTURES");
    ASSERT_FALSE(folder.isEmpty());
    for (size_t font = 0; font < std::size(kFonts); ++font)
        for (int bkMode : {TRANSPARENT, OPAQUE})
            for (size_t t = 0; t < std::size(kTexts); ++t) {
                if (!CaseRuns(font, bkMode, t))
                    continue;
                const FontCase& f = kFonts[font];
                const Drawn drawn = DrawAll(f, bkMode, kTexts[t]);
                QFile file(folder + "/" + CaseName(f, bkMode, t));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(Summary(drawn));
            }
}

// Every case the same, pixel for pixel and result for result, with the fast ways as with the
// plain ways: this program run again each way, from a fresh start (what other tests of this
// process drew before may change which fonts a name gives).
TEST(GdiTextBoxes, SamePixelsAsThePlainWays)
{
    QTemporaryDir plainFolder, fastFolder;
    ASSERT_TRUE(plainFolder.isValid() && fastFolder.isValid());
    for (const auto& [plainWays, folder] : {std::pair{"1", &plainFolder}, std::pair{"0", &fastFolder}})
        ASSERT_TRUE(quelmtest::RunDisabledTestAlone("GdiTextBoxes.DISABLED_SaveThePictures",
                                                     {{"QUELM_PLAIN_PATHS", plainWays},
                                                      {"QUELM_TEXT_PICTURES", folder->path().toStdString()}}));
    for (size_t font = 0; font < std::size(kFonts); ++font)
        for (int bkMode : {TRANSPARENT, OPAQUE})
            for (size_t t = 0; t < std::size(kTexts); ++t) {
                if (!CaseRuns(font, bkMode, t))
                    continue;
                const QString name = CaseName(kFonts[font], bkMode, t);
                SCOPED_TRACE(name.toStdString());
                QStringList drawn[2];
                for (int side = 0; side < 2; ++side) {
                    QFile file((side == 0 ? plainFolder : fastFolder).path() + "/" + name);
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    drawn[side] = QString::fromUtf8(file.readAll()).split('\n');
                }
                ASSERT_EQ(drawn[0].size(), drawn[1].size());
                for (qsizetype i = 0; i < drawn[0].size(); ++i)
                    ASSERT_EQ(drawn[0][i].toStdString(), drawn[1][i].toStdString()); // (the last: the pixels)
            }
}

// A paragraph that fits on one line of its box, and the first line of one that wraps, are the
// toolkit's own drawing of that line's text, clipped to the box, on the font's baseline.
TEST(GdiTextBoxes, LinesAreTheToolkitsDrawing)
{
    struct Case {
        const char16_t* text;
        int width;
    };
    const Case cases[] = {
        {u"office affluent fi ffl", 400},
        {u"AVATAR To Wa naïve café", 400},
        {u"Съешь же ещё этих мягких", 80},
        {u"delta juliet charlie lima november", 90},
    };
    for (const FontCase& f : kFonts) {
        if (f.underline)
            continue; // (DrawText and the toolkit underline differently)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " " + QString::fromUtf16(c.text).toStdString());
            HFONT hfont = MakeFont(f);
            const QFont font = hfont->QtFont();
            const int lineHeight = QFontMetrics(font).ascent() + QFontMetrics(font).descent();
            // the words that fit the box as the toolkit measures them (the first always)
            const QStringList words = QString::fromUtf16(c.text).split(' ');
            QString firstLine = words.front();
            for (qsizetype w = 1; w < words.size(); ++w) {
                if (QFontMetrics(font).horizontalAdvance(firstLine + ' ' + words[w]) > c.width)
                    break;
                firstLine += ' ' + words[w];
            }
            DeviceContext dc(420, 40);
            RECT all{0, 0, 420, 40};
            HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
            FillRect(&dc, &all, white);
            DeleteObject(white);
            HGDIOBJ old = SelectObject(&dc, hfont);
            SetBkMode(&dc, TRANSPARENT);
            RECT box{5, 3, 5 + c.width, 3 + lineHeight};
            DrawTextW(&dc, c.text, -1, &box, DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(&dc, old);
            DeleteObject(hfont);
            const QImage mine = dc.Image()->convertToFormat(QImage::Format_RGB32);

            QImage toolkit(420, 40, QImage::Format_RGB32);
            toolkit.fill(Qt::white);
            QPainter p(&toolkit);
            p.setClipRect(QRect(5, 3, c.width, lineHeight));
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPointF(5, 3 + QFontMetricsF(font).ascent()), firstLine);
            p.end();
            int differ = 0;
            for (int y = 0; y < mine.height(); ++y)
                for (int x = 0; x < mine.width(); ++x)
                    differ += mine.pixel(x, y) != toolkit.pixel(x, y);
            EXPECT_EQ(differ, 0);
        }
    }
}

// A page of texts measured again is measured from what was kept of them, however many texts it
// shows: a page of two thousand texts measured again costs a small part of what a page of texts
// never measured before costs (the processor time of this thread).
TEST(GdiTextCache, APageMeasuredAgainIsNotMeasuredAnew)
{
    constexpr int kPage = 2000;
    DeviceContext dc(30, 30);
    HFONT font = MakeFont(kFonts[0]);
    HGDIOBJ old = SelectObject(&dc, font);
    // (the texts are made before the clock starts: under the sanitizers making them costs as much
    // as measuring them again)
    std::vector<std::u16string> texts;
    for (int i = 0; i < 2 * kPage; ++i)
        texts.push_back(QString("office %1 waffle").arg(i).toStdU16String());
    const auto page = [&](int first) {
        const double start = quelmtest::ThreadProcessorSeconds();
        for (int i = first; i < first + kPage; ++i) {
            SIZE size{};
            GetTextExtentPoint32W(&dc, texts[i].c_str(), int(texts[i].size()), &size);
        }
        return quelmtest::ThreadProcessorSeconds() - start;
    };
    for (int round = 0; round < 4; ++round) // (the page comes back: what is kept grows to hold it)
        page(0);
    // (the least of three, so that another program's burst on the core is not taken for the cost)
    const double again = std::min({page(0), page(0), page(0)}), fresh = page(kPage);
    SelectObject(&dc, old);
    DeleteObject(font);
    EXPECT_LT(again, 0.5 * fresh) << again << " s measured again, " << fresh << " s never measured before";
}

// Texts measured before any is drawn, in fonts this program has not measured with before (the
// first texts show the face's placing, those after are measured from their glyphs' advances where
// no rule of the face acts on them, those of several lines too where their line breaks take no
// room), are as wide as the toolkit measures them, given in UTF-16 or in the code page's bytes;
// where a width is given as plain it is the toolkit's exact width, nothing of a pixel left over,
// and a plain text after another plain one adds its own width.
TEST(GdiTextMeasure, TextsMeasuredBeforeDrawingAreTheToolkitsWidths)
{
    constexpr FontCase kFresh[] = {
        {"sans14", "DejaVu Sans", -14, FW_NORMAL, false, false},
        {"serif19bold", "DejaVu Serif", -19, FW_BOLD, false, false},
        {"liberation12italic", "Liberation Sans", -12, FW_NORMAL, true, false},
        {"mono16", "DejaVu Sans Mono", -16, FW_NORMAL, false, false},
    };
    // a grid's cells first (dates, numbers, names), then the texts of the boxes above
    std::vector<std::u16string> texts = {u"15/07/1963", u"-6222.466", u"8438,622", u"Søren Björk 65",
                                         u"Šárka Œdipe 21", u"AB-1", u"Wilhelmina", u"Ana", u"1.234,50",
                                         u"+1 234 56789", u"WMWMWMWMWM", u"12:05", u"x",
                                         u"note 13, first line\r\nsecond line golf", u"a\nb", u"Av\rAW",
                                         u"fi\r\nfl", u"x \r\ny", u"x\r\n y", u"\r\nx", u"x\n", u"x\r\n\r\ny"};
    for (const char16_t* t : kTexts)
        texts.emplace_back(t);
    for (const FontCase& f : kFresh) {
        DeviceContext dc(30, 30);
        HFONT hfont = MakeFont(f);
        HGDIOBJ old = SelectObject(&dc, hfont);
        const QFont font = hfont->QtFont();
        int plain = 0;
        for (const std::u16string& text : texts) {
            const QString q = QString::fromStdU16String(text);
            SCOPED_TRACE(std::string(f.name) + " " + q.toStdString());
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32W(&dc, text.c_str(), int(text.size()), &size));
            EXPECT_EQ(size.cx, QFontMetrics(font).horizontalAdvance(q));
            // (the same text in the code page's bytes, where it has them: ASCII and Latin-1 letters)
            if (std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x80 || (u >= 0xA0 && u <= 0xFF); })) {
                const std::string bytes(text.begin(), text.end());
                SIZE narrow{};
                ASSERT_TRUE(GetTextExtentPoint32(&dc, bytes.c_str(), int(bytes.size()), &narrow));
                EXPECT_EQ(narrow.cx, size.cx);
                EXPECT_EQ(narrow.cy, size.cy);
            }
            int width = -1;
            if (GetPlainTextWidth(&dc, text.c_str(), int(text.size()), &width)) {
                ++plain;
                EXPECT_EQ(double(width), QFontMetricsF(font).horizontalAdvance(q));
                int before = -1, both = -1;
                const std::u16string date = u"15/07/1963", joined = date + text;
                if (GetPlainTextWidth(&dc, date.c_str(), int(date.size()), &before) &&
                    GetPlainTextWidth(&dc, joined.c_str(), int(joined.size()), &both)) {
                    EXPECT_EQ(both, before + width);
                    EXPECT_EQ(double(both), QFontMetricsF(font).horizontalAdvance(QString::fromStdU16String(joined)));
                }
            }
        }
        // (digits and marks are laid out plainly in each of these faces)
        EXPECT_GE(plain, 3) << f.name;
        SelectObject(&dc, old);
        DeleteObject(hfont);
    }
}

// Every pair of letters, digits and marks given as laid out plainly is the toolkit's own layout of
// it: each character the face's own glyph, placed at the advances before it, no rule of the face
// (a ligature, a glyph taken for another after some glyphs, a pair moved apart) having acted; in
// faces whose rules act on letters after some others only.
TEST(GdiTextMeasure, PairsGivenAsPlainAreTheToolkitsLayout)
{
    constexpr FontCase kFaces[] = {
        {"sans15", "DejaVu Sans", -15, FW_NORMAL, false, false},
        {"serif13", "DejaVu Serif", -13, FW_NORMAL, false, false},
        {"liberation17", "Liberation Sans", -17, FW_NORMAL, false, false},
        {"roman15", "Nimbus Roman", -15, FW_NORMAL, false, false},
        {"sans12bold", "DejaVu Sans", -12, FW_BOLD, false, false},
    };
    const QString characters = QStringLiteral("abcdefghijklmnopqrstuvwxyzAFLTVWY017/.,:-+ åéñø");
    for (const FontCase& f : kFaces) {
        DeviceContext dc(30, 30);
        HFONT hfont = MakeFont(f);
        HGDIOBJ old = SelectObject(&dc, hfont);
        const QFont font = hfont->QtFont();
        const QRawFont face = QRawFont::fromFont(font);
        int plain = 0;
        for (const QChar a : characters)
            for (const QChar b : characters) {
                const QString pair = QString(a) + b;
                int width = -1;
                if (!GetPlainTextWidth(&dc, reinterpret_cast<const char16_t*>(pair.utf16()), 2, &width))
                    continue;
                ++plain;
                SCOPED_TRACE(std::string(f.name) + " \"" + pair.toStdString() + "\"");
                QTextLayout layout(pair, font);
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                const QList<QGlyphRun> runs = layout.glyphRuns();
                ASSERT_EQ(runs.size(), 1);
                const QList<quint32> glyphs = runs.front().glyphIndexes();
                const QList<QPointF> places = runs.front().positions();
                ASSERT_EQ(glyphs, face.glyphIndexesForString(pair));
                const QList<QPointF> advances = face.advancesForGlyphIndexes(glyphs);
                ASSERT_EQ(places.size(), 2);
                EXPECT_EQ(places[1].x() - places[0].x(), advances[0].x());
                EXPECT_EQ(places[1].y(), places[0].y());
                EXPECT_EQ(double(width), advances[0].x() + advances[1].x());
            }
        // (most pairs are plain in each of these faces)
        EXPECT_GT(plain, characters.size() * characters.size() / 2) << f.name;
        SelectObject(&dc, old);
        DeleteObject(hfont);
    }
}

// A contextual substitution by glyph classes, as a face's table holds it (no installed face has one
// that acts between letters): a glyph of its coverage counts as ruled only before the glyphs of the
// class a rule of its own class needs next (looked ahead to, or the rule's second glyph), always
// where a rule may take any glyph next, and never where its class has no rules.
TEST(GdiTextMeasure, ClassContextRulesActBeforeTheirClassesOnly)
{
    const std::vector<quint16> words = {
        1, 0, 10, 12, 26,               // header: version 1.0, scripts, features, lookups
        0,                              // 10: no scripts
        1, 'c' << 8 | 'a', 'l' << 8 | 't', 8, // 12: one feature ("calt") at 20
        0, 1, 0,                        // 20: its one lookup
        1, 4,                           // 26: one lookup, at 30
        6, 0, 1, 8,                     // 30: chained context, no flags, one subtable at 38
        // 38: form 2: coverage +20, no classes behind, input classes +32, classes ahead +46; four
        // class sets (class 0 none, 1 +62, 2 +76, 3 +90)
        2, 20, 0, 32, 46, 4, 0, 62, 76, 90,
        1, 4, 10, 11, 12, 13,           // +20: coverage 10 to 13
        1, 10, 4, 1, 2, 0, 3,           // +32: 10 class 1, 11 class 2, 12 class 0, 13 class 3
        2, 2, 20, 20, 1, 21, 22, 2,     // +46: ahead, 20 class 1, 21 and 22 class 2
        1, 4, 0, 1, 1, 1, 0,            // +62: class 1: one glyph, then one of class 1 ahead
        1, 4, 0, 2, 2, 0, 0,            // +76: class 2: two glyphs, the second of class 2
        1, 4, 0, 1, 1, 0, 0,            // +90: class 3: one glyph, then any glyph ahead
    };
    QByteArray gsub;
    for (const quint16 w : words) {
        gsub.append(char(w >> 8));
        gsub.append(char(w & 0xFF));
    }
    struct Case {
        quint32 glyph, next;
        bool acts;
    };
    const Case cases[] = {
        {10, 20, true}, {10, 21, false}, {10, 5, false}, {11, 11, true}, {11, 10, false}, {11, 20, false},
        {12, 20, false}, {13, 5, true},  {5, 6, false},  {5, 12, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdi_shared::FaceRulesMayAct(gsub, {}, {}, c.glyph, c.next), c.acts) << c.glyph << " " << c.next;
    // (a table cut short rules every glyph)
    EXPECT_TRUE(gdi_shared::FaceRulesMayAct(gsub.left(gsub.size() - 6), {}, {}, 5, 6));
}
