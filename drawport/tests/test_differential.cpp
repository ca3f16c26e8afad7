// drawport held against another renderer: a corpus of metafiles (those other programs wrote, kept
// beside the tests; a title the plotting program writes now, where it is installed; pictures
// written here record by record as other programs write them) is drawn by drawport and by
// LibreOffice (headless, to PNG), and the two are compared by a measure that anti-aliasing and
// the other renderer's page do not move: the ink of each picture, cut to its extent, as the share
// of inked pixels in each cell of a coarse grid, and the extent's proportions. Each picture has
// the difference it is allowed and why. Lines of text (right-to-left words among digits and Latin,
// in a metafile LibreOffice wrote) are also held to the other renderer letter by letter. Without
// LibreOffice the test says so and is skipped.
#include "platform/testing/quelm_test_support.h"
#include "drawport/drawport_metafile.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kGrid = 12;

// The inked pixels' extent (pixels clearly darker or more coloured than the page).
bool Inked(QRgb p)
{
    return qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200;
}

QRect InkExtent(const QImage& image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Inked(image.pixel(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The share of inked pixels in each cell of a grid laid over the ink's extent.
std::vector<double> InkGrid(const QImage& image, const QRect& extent)
{
    std::vector<double> ink(kGrid * kGrid, 0), all(kGrid * kGrid, 0);
    for (int y = extent.top(); y <= extent.bottom(); ++y)
        for (int x = extent.left(); x <= extent.right(); ++x) {
            const int cx = std::min(kGrid - 1, (x - extent.left()) * kGrid / std::max(1, extent.width()));
            const int cy = std::min(kGrid - 1, (y - extent.top()) * kGrid / std::max(1, extent.height()));
            all[size_t(cy * kGrid + cx)] += 1;
            ink[size_t(cy * kGrid + cx)] += Inked(image.pixel(x, y));
        }
    for (size_t i = 0; i < ink.size(); ++i)
        ink[i] = all[i] > 0 ? ink[i] / all[i] : 0;
    return ink;
}

// Little-endian records of an enhanced metafile of `width` x `height` pixels of 0.26 mm.
class TRecords {
public:
    void Record(std::uint32_t type, const std::function<void(TByteWriter&)>& body)
    {
        TByteWriter w;
        body(w);
        w.Pad4();
        body_.U32(type);
        body_.U32(std::uint32_t(8 + w.bytes.size()));
        body_.Raw(w.bytes.data(), w.bytes.size());
        ++records_;
    }
    void Words(std::uint32_t type, const std::vector<std::int64_t>& words)
    {
        Record(type, [&](TByteWriter& w) {
            for (std::int64_t v : words)
                w.U32(std::uint32_t(v));
        });
    }
    void Font(std::uint32_t slot, std::int32_t height, std::uint8_t charSet, const std::u16string& face)
    {
        Record(emf::EXTCREATEFONTINDIRECTW, [&](TByteWriter& w) {
            for (std::int32_t v : {std::int32_t(slot), height, 0, 0, 0, std::int32_t(FW_NORMAL)})
                w.I32(v);
            for (std::uint8_t b : {0, 0, 0, int(charSet), 0, 0, 0, 0})
                w.U8(b);
            for (size_t i = 0; i < 32; ++i)
                w.U16(i < face.size() ? face[i] : 0);
        });
    }
    void Text(std::int32_t x, std::int32_t y, const std::u16string& text, const std::vector<std::int32_t>& dx,
              std::uint32_t options = 0)
    {
        Record(emf::EXTTEXTOUTW, [&](TByteWriter& w) {
            for (std::uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u})
                w.U32(v);
            w.F32(1), w.F32(1), w.I32(x), w.I32(y), w.U32(std::uint32_t(text.size())), w.U32(76);
            w.U32(options);
            for (int i = 0; i < 4; ++i)
                w.U32(0);
            const std::uint32_t chars = std::uint32_t((text.size() * 2 + 3) / 4 * 4);
            w.U32(dx.empty() ? 0 : 76 + chars);
            for (char16_t c : text)
                w.U16(c);
            w.Pad4();
            for (std::int32_t d : dx)
                w.I32(d);
        });
    }
    void Save(const QString& path, int width, int height, int handles)
    {
        Words(emf::EOF_, {0, 16, 20});
        TByteWriter out;
        const std::uint32_t total = 108 + std::uint32_t(body_.Size());
        const std::vector<std::int64_t> header{1, 108, 0, 0, width - 1, height - 1, 0, 0, width * 26, height * 26,
                                               std::int64_t(emf::SIGNATURE), 0x10000, std::int64_t(total), records_ + 1,
                                               std::int64_t(handles), 0, 0, 0, 1024, 768, 270, 203, 0, 0, 0, 270000, 203000};
        for (std::int64_t v : header)
            out.U32(std::uint32_t(v));
        out.Raw(body_.bytes.data(), body_.Size());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(out.bytes.data()), qint64(out.bytes.size()));
    }

private:
    TByteWriter body_;
    std::int64_t records_ = 0;
};

// The pictures written here as other programs write them.
void WriteHandMadePictures(const QString& folder)
{
    {
        // a Hebrew and an Arabic line with the advances their letters take
        TRecords r;
        r.Words(emf::SETBKMODE, {TRANSPARENT});
        r.Font(1, -28, 177, u"Arial");
        r.Words(emf::SELECTOBJECT, {1});
        r.Text(20, 30, u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", {17, 14, 7, 16, 8, 17, 7, 14, 16, 16});
        r.Font(2, -28, 178, u"Arial");
        r.Words(emf::SELECTOBJECT, {2});
        r.Text(20, 100, u"\u0645\u0631\u062D\u0628\u0627", {});
        r.Save(folder + "/hand-right-to-left.emf", 400, 160, 3);
    }
    {
        // Hebrew among digits, Latin words and brackets, each character 30 units wide (wider than
        // any of its glyphs); the last line read right to left as a whole
        TRecords r;
        r.Words(emf::SETBKMODE, {TRANSPARENT});
        r.Font(1, -20, 0, u"DejaVu Sans");
        r.Words(emf::SELECTOBJECT, {1});
        const std::u16string lines[] = {u"Probe 12: \u05E9\u05DC\u05D5\u05DD 2026 mg/l",
                                        u"\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD) 3",
                                        u"\u05E9\u05DC\u05D5\u05DD abc 12"};
        for (int i = 0; i < 3; ++i)
            r.Text(10, 10 + 40 * i, lines[i], std::vector<std::int32_t>(lines[i].size(), 30), i == 2 ? 0x80 : 0);
        r.Save(folder + "/hand-mixed-wide-advances.emf", 760, 130, 2);
    }
    {
        // two gradient fills: a rectangle across and a triangle of three colours
        TRecords r;
        r.Words(emf::GRADIENTFILL, {0, 0, 0, 0, 2, 1, GRADIENT_FILL_RECT_H, 20, 20, 0, 0, 380, 80, 0xFF00LL << 16, 0, 0, 1});
        r.Words(emf::GRADIENTFILL, {0, 0, 0, 0, 3, 1, GRADIENT_FILL_TRIANGLE, 20, 100, 0xFF00, 0, 380, 100, 0xFF00LL << 16, 0,
                                    200, 290, 0, 0xFF00, 0, 1, 2});
        r.Save(folder + "/hand-gradients.emf", 400, 300, 1);
    }
    {
        // a word in a path bracket chosen as the clip, then a red fill
        TRecords r;
        r.Words(emf::SETBKMODE, {TRANSPARENT});
        r.Font(1, -120, 0, u"Arial");
        r.Words(emf::SELECTOBJECT, {1});
        r.Words(emf::BEGINPATH, {});
        r.Text(20, 20, u"CLIP", {});
        r.Words(emf::ENDPATH, {});
        r.Words(emf::SELECTCLIPPATH, {RGN_COPY});
        r.Words(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x0000FF, 0});
        r.Words(emf::SELECTOBJECT, {2});
        r.Words(emf::SELECTOBJECT, {std::int64_t(0x80000000u | NULL_PEN)});
        r.Words(emf::RECTANGLE, {0, 0, 400, 160});
        r.Save(folder + "/hand-text-in-path-clip.emf", 400, 160, 3);
    }
}

struct TPicture {
    const char* file;
    double allowed; // mean difference of the cells' ink shares
    const char* why; // what is known to differ, and why that is accepted
    // the other renderer leaves the picture blank or draws what it means otherwise (said in
    // `why`): not compared, only listed
    bool notCompared = false;
    // lines of text: also drawn at the other renderer's scale and held to it letter by letter,
    // each picture's dark pixels with no partner within a pixel under this share (0: not held)
    double letters = 0;
};

// The share of one picture's dark pixels with no dark pixel of the other within a pixel of it,
// `b` moved by `shift` onto `a`: a letter drawn elsewhere, over another or not at all shows; the
// two renderers' anti-aliasing does not.
double DarkWithoutPartner(const QImage& a, const QImage& b, QPoint shift)
{
    const auto dark = [](const QImage& image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
    };
    long all = 0, alone = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!dark(a, x, y))
                continue;
            ++all;
            bool partner = false;
            for (int dy = -1; dy <= 1 && !partner; ++dy)
                for (int dx = -1; dx <= 1 && !partner; ++dx)
                    partner = dark(b, x + dx - shift.x(), y + dy - shift.y());
            alone += !partner;
        }
    return all ? double(alone) / double(all) : 1.0;
}

} // namespace

TEST(DrawportDifferential, PicturesDrawAsLibreOfficeDrawsThem)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: drawport is not compared with it here.";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = QString::fromStdString(quelmtest::SourceDir()) + "/drawport/tests/fixtures/";
    std::vector<TPicture> corpus{
        {"fig2dev-drawing.emf", 0.06, "none known"},
        {"pstoedit-page.emf", 0.06, "none known"},
        {"gnuplot-plot.emf", 0.08, "the key label under the bars is drawn (the other renderer leaves it under them)"},
        {"inkscape-drawing.wmf", 0.06, "none known"},
        {"hand-right-to-left.emf", 0.06, "none known"},
        {"libreoffice-mixed-text.emf", 0.06, "none known", false, 0.03},
        // (Arabic-Indic digits, lam-alef forms, marks of direction, a centred and a right-aligned
        // line, a bold line with points, an address inside Hebrew)
        {"libreoffice-mixed-text-2.emf", 0.06, "none known", false, 0.03},
        // (its header makes the page a few percent larger than its records' units: the two draw
        // its letters at sizes a pixel apart; its letters out of order left 0.78 apart)
        {"hand-mixed-wide-advances.emf", 0.06, "none known", false, 0.08},
        {"hand-gradients.emf", 0, "the other renderer draws no gradient-fill records", true},
        {"hand-text-in-path-clip.emf", 0, "the other renderer takes no letters into a clip path: it fills the whole "
                                          "rectangle (the records ask for the letters only)", true},
    };
    for (const TPicture& p : corpus)
        if (QFile::exists(source + p.file))
            QFile::copy(source + p.file, dir.filePath(p.file));
    WriteHandMadePictures(dir.path());
    const QString gnuplot = QStandardPaths::findExecutable(QStringLiteral("gnuplot"));
    if (!gnuplot.isEmpty()) {
        QProcess plot;
        plot.setWorkingDirectory(dir.path());
        plot.start(gnuplot, {QStringLiteral("-e"),
                             QStringLiteral("set terminal emf enhanced font 'Arial,12' size 400,200; set output "
                                            "'gnuplot-title.emf'; set title '10^{-3} mg m^{-3}'; unset border; unset "
                                            "tics; unset key; plot [0:1][0:1] -1")});
        if (plot.waitForFinished(60000) && plot.exitCode() == 0)
            corpus.push_back({"gnuplot-title.emf", 0.10, "none known"});
    }
    QStringList files;
    for (const TPicture& p : corpus)
        files << dir.filePath(p.file);
    QProcess lo;
    lo.start(office, QStringList{QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"),
                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("png"),
                                 QStringLiteral("--outdir"), dir.filePath("lo")} +
                         files);
    ASSERT_TRUE(lo.waitForFinished(300000)) << "LibreOffice did not finish";
    std::printf("%-28s %8s %8s  %s\n", "picture", "cells", "aspect", "accepted difference");
    for (const TPicture& p : corpus) {
        SCOPED_TRACE(p.file);
        const QImage theirs(dir.filePath(QString("lo/") + QFileInfo(p.file).completeBaseName() + ".png"));
        ASSERT_FALSE(theirs.isNull()) << "LibreOffice made no picture";
        HENHMETAFILE picture = open_metafile(dir.filePath(p.file).toLocal8Bit().constData(), nullptr);
        ASSERT_NE(picture, nullptr);
        ENHMETAHEADER h{};
        GetEnhMetaFileHeader(picture, sizeof h, &h);
        const int w = 800;
        const int hgt = std::max(1, int(800.0 * (h.rclFrame.bottom - h.rclFrame.top) /
                                        std::max<double>(1, h.rclFrame.right - h.rclFrame.left)));
        DeviceContext dc(w, hgt);
        const RECT r{0, 0, w, hgt};
        PlayEnhMetaFile(&dc, picture, &r);
        DeleteEnhMetaFile(picture);
        const QImage ours = dc.Image()->copy();
        ours.save(QString::fromStdString(quelmtest::PicturePath(std::string("drawport-") + p.file + ".png")));
        theirs.save(QString::fromStdString(quelmtest::PicturePath(std::string("libreoffice-") + p.file + ".png")));
        const QRect a = InkExtent(ours), b = InkExtent(theirs.convertToFormat(QImage::Format_RGB32));
        ASSERT_FALSE(a.isEmpty());
        if (p.notCompared) {
            std::printf("%-28s %8s %8s  %s\n", p.file, "-", "-", p.why);
            continue;
        }
        ASSERT_FALSE(b.isEmpty());
        const std::vector<double> ga = InkGrid(ours, a), gb = InkGrid(theirs.convertToFormat(QImage::Format_RGB32), b);
        double sum = 0;
        for (size_t i = 0; i < ga.size(); ++i)
            sum += std::abs(ga[i] - gb[i]);
        const double cells = sum / double(ga.size());
        const double aspect = (double(a.width()) / a.height()) / (double(b.width()) / b.height());
        std::printf("%-28s %8.3f %8.3f  %s\n", p.file, cells, aspect, p.why);
        EXPECT_LT(cells, p.allowed);
        EXPECT_NEAR(aspect, 1.0, 0.1);
        if (p.letters > 0) {
            // Right-to-left words among digits and Latin: each letter where LibreOffice draws it
            // (drawn at the size at which the two pictures' ink is as wide, set on the same corner).
            const QImage other = theirs.convertToFormat(QImage::Format_RGB32);
            const auto drawnAt = [&](double width, double height) {
                HENHMETAFILE again = open_metafile(dir.filePath(p.file).toLocal8Bit().constData(), nullptr);
                const int lw = std::max(1, int(std::lround(width))), lh = std::max(1, int(std::lround(height)));
                DeviceContext page(lw, lh);
                const RECT pr{0, 0, lw, lh};
                PlayEnhMetaFile(&page, again, &pr);
                DeleteEnhMetaFile(again);
                return page.Image()->copy();
            };
            const double fw = (h.rclFrame.right - h.rclFrame.left) * 96 / 2540.0;
            const double fh = (h.rclFrame.bottom - h.rclFrame.top) * 96 / 2540.0;
            QImage mine = drawnAt(fw, fh);
            const double k = double(InkExtent(other).width()) / std::max(1, InkExtent(mine).width());
            if (std::abs(k - 1) > 0.002)
                mine = drawnAt(fw * k, fh * k);
            mine.save(QString::fromStdString(quelmtest::PicturePath(std::string("drawport-letters-") + p.file + ".png")));
            const QRect m = InkExtent(mine), o = InkExtent(other);
            ASSERT_FALSE(m.isEmpty());
            const QPoint shift = m.topLeft() - o.topLeft();
            const double ours = DarkWithoutPartner(mine, other, shift), lo = DarkWithoutPartner(other, mine, -shift);
            std::printf("%-28s letters apart: %.4f of ours, %.4f of LibreOffice's\n", p.file, ours, lo);
            EXPECT_LT(ours, p.letters);
            EXPECT_LT(lo, p.letters);
        }
    }
}

namespace {

// Little-endian records of a 16-bit metafile whose window is `width` x `height` units.
class TWmfRecords {
public:
    void Record(std::uint16_t function, const std::function<void(TByteWriter&)>& body)
    {
        TByteWriter w;
        body(w);
        if (w.Size() % 2)
            w.U8(0);
        const std::uint32_t words = 3 + std::uint32_t(w.Size() / 2);
        body_.U32(words);
        body_.U16(function);
        body_.Raw(w.bytes.data(), w.Size());
        largest_ = std::max(largest_, words);
    }
    void Words(std::uint16_t function, const std::vector<int>& words)
    {
        Record(function, [&](TByteWriter& w) {
            for (int v : words)
                w.I16(std::int16_t(v));
        });
    }
    int Object() { return objects_++; }
    void Save(const QString& path)
    {
        Record(0, [](TByteWriter&) {});
        TByteWriter out;
        out.U16(1), out.U16(9), out.U16(0x300);
        out.U32(std::uint32_t((18 + body_.Size()) / 2));
        out.U16(std::uint16_t(objects_)), out.U32(largest_), out.U16(0);
        out.Raw(body_.bytes.data(), body_.Size());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(out.bytes.data()), qint64(out.bytes.size()));
    }

private:
    TByteWriter body_;
    std::uint32_t largest_ = 3;
    int objects_ = 0;
};

// One line of text in the pictures of the round trips.
struct TTextLine {
    const char* name;
    std::u16string text;
    std::uint8_t charSet; // 177 Hebrew, 178 Arabic, 0 Western
    bool advances;        // each character's advance given (its glyph's own width), else none
    UINT options;         // ETO_RTLREADING: the line reads right to left as a whole
    UINT align;           // TA_LEFT, TA_RIGHT, TA_CENTER; TA_UPDATECP: two texts at the current position
    // why LibreOffice's drawing of the enhanced metafile is not the judge of the line (drawport's
    // drawing of the file before any save is, for the saves)
    const char* notJudgedInEmf = nullptr;
};

// The line's bytes in its character set's code page (the letters the table uses).
std::string CodePageBytes(const std::u16string& text, std::uint8_t charSet)
{
    static const std::map<char16_t, char> arabic{{u'\u0645', '\xE3'}, {u'\u0631', '\xD1'}, {u'\u062D', '\xCD'},
                                                  {u'\u0628', '\xC8'}, {u'\u0627', '\xC7'}, {u'\u0644', '\xE1'},
                                                  {u'\u0639', '\xDA'}};
    std::string bytes;
    for (char16_t c : text) {
        if (c < 0x80)
            bytes += char(c);
        else if (charSet == 177 && c >= 0x05D0 && c <= 0x05EA)
            bytes += char(0xE0 + (c - 0x05D0));
        else if (charSet == 178 && arabic.count(c))
            bytes += arabic.at(c);
        else
            ADD_FAILURE() << "no byte for U+" << std::hex << int(c);
    }
    return bytes;
}

// (the marks stand a few units inside the page, which a renderer may take a pixel smaller)
constexpr int kLinesWidth = 640, kLineStep = 40, kLineTop = 30, kFontPixels = 22, kMark = 16;

int LinesHeight(size_t lines)
{
    return kLineTop + kLineStep * int(lines) + 6;
}

// Where the line's reference point stands across the picture.
int LineX(UINT align)
{
    return (align & TA_CENTER) == TA_CENTER ? kLinesWidth / 2 : (align & TA_CENTER) == TA_RIGHT ? kLinesWidth - 32 : 32;
}

// Each character's advance as a file gives it: the width of its glyph alone in the face.
std::vector<std::int32_t> GivenAdvances(const std::u16string& text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(kFontPixels);
    const QFontMetrics fm(font);
    std::vector<std::int32_t> dx;
    for (char16_t c : text)
        dx.push_back(fm.horizontalAdvance(QChar(c)));
    return dx;
}

// The two halves of a line drawn at the current position (split after its first space).
std::pair<std::u16string, std::u16string> Halves(const std::u16string& text)
{
    const size_t cut = text.find(u' ') + 1;
    return {text.substr(0, cut), text.substr(cut)};
}

// The lines in an enhanced metafile (every text a wide-character record) with a 6-pixel mark near
// two opposite corners of the page, by which the drawings are set on one another.
void WriteLinesEmf(const QString& path, const std::vector<TTextLine>& lines)
{
    TRecords r;
    r.Words(emf::SETBKMODE, {TRANSPARENT});
    r.Words(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, 0, 0});
    r.Words(emf::SELECTOBJECT, {1});
    r.Words(emf::SELECTOBJECT, {std::int64_t(0x80000000u | NULL_PEN)});
    const int height = LinesHeight(lines.size());
    r.Words(emf::RECTANGLE, {kMark, kMark, kMark + 7, kMark + 7});
    r.Words(emf::RECTANGLE, {kLinesWidth - kMark - 6, height - kMark - 6, kLinesWidth - kMark + 1, height - kMark + 1});
    for (size_t i = 0; i < lines.size(); ++i) {
        const TTextLine& l = lines[i];
        r.Font(std::uint32_t(2 + i), -kFontPixels, l.charSet, u"DejaVu Sans");
        r.Words(emf::SELECTOBJECT, {std::int64_t(2 + i)});
        r.Words(emf::SETTEXTALIGN, {l.align});
        const int x = LineX(l.align), y = kLineTop + kLineStep * int(i);
        if (l.align & TA_UPDATECP) {
            r.Words(emf::MOVETOEX, {x, y});
            const auto [first, second] = Halves(l.text);
            for (const std::u16string& part : {first, second})
                r.Text(0, 0, part, l.advances ? GivenAdvances(part) : std::vector<std::int32_t>{}, l.options);
        } else {
            r.Text(x, y, l.text, l.advances ? GivenAdvances(l.text) : std::vector<std::int32_t>{}, l.options);
        }
    }
    r.Save(path, kLinesWidth, height, int(2 + lines.size()));
}

// The same lines in a 16-bit metafile: a text without advances or options is a plain text
// record, any other one an extended one.
void WriteLinesWmf(const QString& path, const std::vector<TTextLine>& lines)
{
    TWmfRecords r;
    const int height = LinesHeight(lines.size());
    r.Words(wmf::SETMAPMODE, {MM_ANISOTROPIC});
    r.Words(wmf::SETWINDOWORG, {0, 0});
    r.Words(wmf::SETWINDOWEXT, {height, kLinesWidth});
    r.Words(wmf::SETBKMODE, {TRANSPARENT});
    r.Record(wmf::CREATEBRUSHINDIRECT, [](TByteWriter& w) { w.U16(BS_SOLID), w.U32(0), w.U16(0); });
    r.Words(wmf::SELECTOBJECT, {r.Object()});
    r.Record(wmf::CREATEPENINDIRECT, [](TByteWriter& w) { w.U16(PS_NULL), w.I16(0), w.I16(0), w.U32(0); });
    r.Words(wmf::SELECTOBJECT, {r.Object()});
    r.Words(wmf::RECTANGLE, {kMark + 7, kMark + 7, kMark, kMark});
    r.Words(wmf::RECTANGLE, {height - kMark + 1, kLinesWidth - kMark + 1, height - kMark - 6, kLinesWidth - kMark - 6});
    const auto text = [&](int x, int y, const TTextLine& l, const std::u16string& part) {
        const std::string bytes = CodePageBytes(part, l.charSet);
        if (!l.advances && l.options == 0) {
            r.Record(wmf::TEXTOUT, [&](TByteWriter& w) {
                w.U16(std::uint16_t(bytes.size()));
                w.Raw(bytes.data(), bytes.size());
                if (bytes.size() % 2)
                    w.U8(0);
                w.I16(std::int16_t(y)), w.I16(std::int16_t(x));
            });
            return;
        }
        r.Record(wmf::EXTTEXTOUT, [&](TByteWriter& w) {
            w.I16(std::int16_t(y)), w.I16(std::int16_t(x));
            w.U16(std::uint16_t(bytes.size())), w.U16(std::uint16_t(l.options));
            w.Raw(bytes.data(), bytes.size());
            if (bytes.size() % 2)
                w.U8(0);
            if (l.advances)
                for (std::int32_t d : GivenAdvances(part))
                    w.I16(std::int16_t(d));
        });
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const TTextLine& l = lines[i];
        r.Record(wmf::CREATEFONTINDIRECT, [&](TByteWriter& w) {
            for (int v : {-kFontPixels, 0, 0, 0, int(FW_NORMAL)})
                w.I16(std::int16_t(v));
            for (int b : {0, 0, 0, int(l.charSet), 0, 0, 0, 0})
                w.U8(std::uint8_t(b));
            const char face[32] = "DejaVu Sans";
            w.Raw(face, sizeof face);
        });
        r.Words(wmf::SELECTOBJECT, {r.Object()});
        r.Words(wmf::SETTEXTALIGN, {int(l.align)});
        const int x = LineX(l.align), y = kLineTop + kLineStep * int(i);
        if (l.align & TA_UPDATECP) {
            r.Words(wmf::MOVETO, {y, x});
            const auto [first, second] = Halves(l.text);
            text(0, 0, l, first);
            text(0, 0, l, second);
        } else {
            text(x, y, l, l.text);
        }
    }
    r.Save(path);
}

// A drawing of the pictures of the lines, its page found by the two marks: `page` is the box from
// the first mark's outer corner to the second's (kMark units inside the page).
struct TLinesDrawing {
    QImage image;
    QRect page;
};

TLinesDrawing MarkedPage(const QImage& image)
{
    return {image, InkExtent(image)};
}

// drawport's drawing of a file of `count` lines whose marks' box is as large as `box` (another
// drawing's).
TLinesDrawing DrawportLines(const QString& path, QSize box, size_t count)
{
    HENHMETAFILE picture = open_metafile(path.toLocal8Bit().constData(), nullptr);
    if (!picture)
        return {};
    const QSize size(int(std::lround(box.width() * double(kLinesWidth) / (kLinesWidth - 2 * kMark))),
                     int(std::lround(box.height() * double(LinesHeight(count)) / (LinesHeight(count) - 2 * kMark))));
    DeviceContext dc(size.width(), size.height());
    const RECT r{0, 0, size.width(), size.height()};
    PlayEnhMetaFile(&dc, picture, &r);
    DeleteEnhMetaFile(picture);
    return MarkedPage(dc.Image()->copy());
}

// The band of line `i` of `count` lines in a drawing, cut to the size of the page `to` gives.
QImage LineBand(const TLinesDrawing& d, size_t i, size_t count, QSize to)
{
    // (the marks' box in the units of the page)
    const double height = LinesHeight(count) - 2 * kMark, width = kLinesWidth - 2 * kMark;
    const double top = (kLineTop + kLineStep * double(i) - 8 - kMark) / height,
                 bottom = (kLineTop + kLineStep * double(i) + 32 - kMark) / height;
    const double left = (26.0 - kMark) / width, right = (kLinesWidth - 26.0 - kMark) / width;
    const QRect band(QPoint(d.page.left() + int(std::lround(left * d.page.width())), d.page.top() + int(std::lround(top * d.page.height()))),
                     QPoint(d.page.left() + int(std::lround(right * d.page.width())), d.page.top() + int(std::lround(bottom * d.page.height()))));
    const QSize size(int(std::lround((right - left) * to.width())), int(std::lround((bottom - top) * to.height())));
    return d.image.copy(band).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The first and last columns of a band holding a dark pixel (-1, -1 without one).
std::pair<int, int> DarkColumns(const QImage& band)
{
    int first = -1, last = -1;
    for (int x = 0; x < band.width(); ++x)
        for (int y = 0; y < band.height(); ++y)
            if (qGray(band.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// How far a band's letters stand from another's: the larger share of either's dark pixels with no
// partner in the other within a pixel, at the shift of up to 3 pixels that makes it least (letters
// out of order, mirrored, piled up or missing leave a large share; the renderers' hinting a small one).
double LettersApart(const QImage& a, const QImage& b)
{
    double best = 1;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            best = std::min(best, std::max(DarkWithoutPartner(a, b, QPoint(dx, dy)), DarkWithoutPartner(b, a, QPoint(-dx, -dy))));
    return best;
}

} // namespace

// Lines of Hebrew, Arabic, digits, Latin words and brackets, with and without the advances of
// their characters, read left to right or right to left as a whole, set left, right, centred and
// at the current position, in an enhanced and in a 16-bit metafile: each file drawn by drawport
// and by LibreOffice, saved by drawport in the other format (and a 16-bit one as a 16-bit one
// again), and the saved file drawn again by both. In every drawing each line's ink stands where
// LibreOffice's drawing of the file before any save puts it (its ends within 4 pixels) and its letters in the
// same order, and the saves say nothing (they change nothing these lines show). Without
// LibreOffice the test says so and is skipped.
TEST(DrawportDifferential, TextLinesKeepTheirPlaceAndOrderThroughSaves)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: drawport is not compared with it here.";
    const std::u16string shalom = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 2026";
    const std::u16string change = u"-12.5% \u05E9\u05D9\u05E0\u05D5\u05D9 \u05DE-2025";
    const std::u16string marhaba = u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 2026";
    const std::vector<TTextLine> lines{
        {"Hebrew and digits", shalom, 177, false, 0, TA_LEFT},
        {"Hebrew and digits, right-aligned", shalom, 177, false, 0, TA_RIGHT},
        {"Hebrew and digits, centred", shalom, 177, false, 0, TA_CENTER},
        {"signs and digits around Hebrew", change, 177, false, 0, TA_LEFT},
        {"Latin words around Hebrew", u"Sample \u05E9\u05D3\u05D4 42 end", 177, false, 0, TA_LEFT},
        {"signs and digits around Hebrew, read right to left", change, 177, false, ETO_RTLREADING, TA_LEFT},
        // (in the 16-bit file a plain text record, which reads as the last one with options did)
        {"Latin words around Hebrew after a line read right to left", u"Sample \u05E9\u05D3\u05D4 42 end", 177, false, 0,
         TA_LEFT, "LibreOffice 7.4 reads such a line without options right to left here, left to right in other files"},
        {"brackets in Hebrew, read right to left, right-aligned", u"\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD) 3", 177,
         false, ETO_RTLREADING, TA_RIGHT},
        {"Hebrew and digits with advances", shalom, 177, true, 0, TA_LEFT},
        {"Hebrew with advances, right-aligned", change, 177, true, 0, TA_RIGHT},
        {"Arabic and digits", marhaba, 178, false, 0, TA_LEFT},
        {"Arabic and digits, read right to left, centred", marhaba, 178, false, ETO_RTLREADING, TA_CENTER},
        {"Arabic with advances", marhaba, 178, true, 0, TA_LEFT},
        {"Latin with brackets, read right to left", u"abc: (mg/l) 12", 0, false, ETO_RTLREADING, TA_LEFT},
        {"Latin and digits, centred", u"Probe 12: 2026 mg/l", 0, false, 0, TA_CENTER},
        {"Latin at the current position", u"Probe 12: mg/l", 0, false, 0, TA_LEFT | TA_UPDATECP,
         "LibreOffice 7.4 draws the second text without advances at the current position read right to left, over "
         "the first"},
        {"Latin at the current position with advances", u"Probe 12: mg/l", 0, true, 0, TA_LEFT | TA_UPDATECP},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteLinesEmf(dir.filePath("lines.emf"), lines);
    WriteLinesWmf(dir.filePath("lines.wmf"), lines);
    // the saves: (original, saved)
    const std::vector<std::pair<QString, QString>> saves{
        {"lines.emf", "lines-emf-saved.wmf"}, {"lines.wmf", "lines-wmf-saved.emf"}, {"lines.wmf", "lines-wmf-saved.wmf"}};
    for (const auto& [original, saved] : saves) {
        SCOPED_TRACE(saved.toStdString());
        HENHMETAFILE picture = open_metafile(dir.filePath(original).toLocal8Bit().constData(), nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(conversion_shortfall, "");
        const QByteArray to = dir.filePath(saved).toLocal8Bit();
        if (saved.endsWith(".emf")) {
            HENHMETAFILE copy = CopyEnhMetaFileA(picture, to.constData());
            ASSERT_NE(copy, nullptr);
            DeleteEnhMetaFile(copy);
        } else {
            std::string lost;
            ASSERT_EQ(save_windows_metafile(picture, to.constData(), &lost), 1);
            EXPECT_EQ(lost, "");
        }
        DeleteEnhMetaFile(picture);
    }
    const QStringList files{dir.filePath("lines.emf"), dir.filePath("lines.wmf"), dir.filePath("lines-emf-saved.wmf"),
                            dir.filePath("lines-wmf-saved.emf"), dir.filePath("lines-wmf-saved.wmf")};
    QProcess lo;
    lo.start(office, QStringList{QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"),
                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("png"),
                                 QStringLiteral("--outdir"), dir.filePath("lo")} +
                         files);
    ASSERT_TRUE(lo.waitForFinished(300000)) << "LibreOffice did not finish";
    const auto theirs = [&](const QString& file) {
        const QImage image(dir.filePath("lo/" + QFileInfo(file).completeBaseName() + ".png"));
        EXPECT_FALSE(image.isNull()) << "LibreOffice made no picture of " << file.toStdString();
        return MarkedPage(image.convertToFormat(QImage::Format_RGB32));
    };
    // each original with the drawings to hold to LibreOffice's drawing of it
    for (const QString& original : {QStringLiteral("lines.emf"), QStringLiteral("lines.wmf")}) {
        const TLinesDrawing judge = theirs(original);
        judge.image.save(QString::fromStdString(quelmtest::PicturePath("LibreOffice, " + original.toStdString() + ".png")));
        ASSERT_FALSE(judge.page.isEmpty());
        const QSize size = judge.page.size();
        std::vector<std::pair<QString, TLinesDrawing>> drawings{{"drawport, " + original, DrawportLines(dir.filePath(original), size, lines.size())}};
        for (const auto& [from, saved] : saves)
            if (from == original) {
                drawings.push_back({"LibreOffice, " + saved, theirs(saved)});
                drawings.push_back({"drawport, " + saved, DrawportLines(dir.filePath(saved), size, lines.size())});
            }
        for (auto& [who, drawing] : drawings) {
            drawing.image.save(QString::fromStdString(quelmtest::PicturePath(who.toStdString() + ".png")));
            ASSERT_FALSE(drawing.page.isEmpty()) << who.toStdString();
            for (size_t i = 0; i < lines.size(); ++i) {
                SCOPED_TRACE(who.toStdString() + ": " + lines[i].name);
                const bool byDrawport = original.endsWith(".emf") && lines[i].notJudgedInEmf;
                if (byDrawport && who.startsWith("LibreOffice")) {
                    std::printf("%-28s %-56s not judged: %s\n", who.toStdString().c_str(), lines[i].name, lines[i].notJudgedInEmf);
                    continue;
                }
                const QImage expected = LineBand(byDrawport ? drawings.front().second : judge, i, lines.size(), size),
                             drawn = LineBand(drawing, i, lines.size(), size);
                const auto [el, er] = DarkColumns(expected);
                const auto [dl, dr] = DarkColumns(drawn);
                const double apart = LettersApart(drawn, expected);
                std::printf("%-28s %-56s ends %4d %4d (%s original %4d %4d) letters apart %.3f\n",
                            who.toStdString().c_str(), lines[i].name, dl, dr, byDrawport ? "drawport's" : "LibreOffice's",
                            el, er, apart);
                ASSERT_GE(el, 0) << "the judge drew the line";
                EXPECT_NEAR(dl, el, 4);
                EXPECT_NEAR(dr, er, 4);
                EXPECT_LT(apart, 0.15);
            }
        }
    }
}

// Lines of an enhanced metafile holding letters no one character set of a 16-bit metafile holds
// (Hebrew with Arabic, digits and signs), read either way and set left, right and centred, saved as a
// 16-bit metafile: each set's letters go into a record of their own, and each record stands where
// the line showed its letters, so that LibreOffice's and drawport's drawings of the saved file show
// every line where and as LibreOffice drew the file before any save (its ends within 4 pixels, its letters in
// the same order), and the save says nothing. Without LibreOffice the test says so and is skipped.
TEST(DrawportDifferential, LinesOfSeveralCharacterSetsKeepTheirOrderInA16BitSave)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: drawport is not compared with it here.";
    const std::u16string greeting = u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 12";
    const std::u16string price = u"\u0627\u0644\u0633\u0639\u0631 250 \u05DE\u05D7\u05D9\u05E8 (\u20AA)";
    const std::vector<TTextLine> lines{
        {"Hebrew, Arabic and digits", greeting, 177, false, 0, TA_LEFT},
        {"Hebrew, Arabic and digits, read right to left", greeting, 177, false, ETO_RTLREADING, TA_LEFT},
        {"Arabic, digits, Hebrew and a bracket, read right to left, right-aligned", price, 178, false, ETO_RTLREADING,
         TA_RIGHT},
        {"Arabic, digits, Hebrew and a bracket, read right to left, centred", price, 178, false, ETO_RTLREADING, TA_CENTER},
        {"Hebrew, Arabic and digits with advances", greeting, 177, true, 0, TA_LEFT},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteLinesEmf(dir.filePath("scripts.emf"), lines);
    {
        HENHMETAFILE picture = open_metafile(dir.filePath("scripts.emf").toLocal8Bit().constData(), nullptr);
        ASSERT_NE(picture, nullptr);
        std::string lost;
        ASSERT_EQ(save_windows_metafile(picture, dir.filePath("scripts-saved.wmf").toLocal8Bit().constData(), &lost), 1);
        EXPECT_EQ(lost, "");
        DeleteEnhMetaFile(picture);
    }
    QProcess lo;
    lo.start(office, QStringList{QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"),
                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("png"),
                                 QStringLiteral("--outdir"), dir.filePath("lo"), dir.filePath("scripts.emf"),
                                 dir.filePath("scripts-saved.wmf")});
    ASSERT_TRUE(lo.waitForFinished(300000)) << "LibreOffice did not finish";
    const auto theirs = [&](const QString& base) {
        const QImage image(dir.filePath("lo/" + base + ".png"));
        EXPECT_FALSE(image.isNull()) << "LibreOffice made no picture of " << base.toStdString();
        return MarkedPage(image.convertToFormat(QImage::Format_RGB32));
    };
    const TLinesDrawing judge = theirs("scripts");
    ASSERT_FALSE(judge.page.isEmpty());
    const QSize size = judge.page.size();
    const std::vector<std::pair<std::string, TLinesDrawing>> drawings{
        {"LibreOffice, saved", theirs("scripts-saved")},
        {"drawport, saved", DrawportLines(dir.filePath("scripts-saved.wmf"), size, lines.size())}};
    for (const auto& [who, drawing] : drawings) {
        drawing.image.save(QString::fromStdString(quelmtest::PicturePath(who + " several sets.png")));
        ASSERT_FALSE(drawing.page.isEmpty()) << who;
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(who + ": " + lines[i].name);
            const QImage expected = LineBand(judge, i, lines.size(), size), drawn = LineBand(drawing, i, lines.size(), size);
            const auto [el, er] = DarkColumns(expected);
            const auto [dl, dr] = DarkColumns(drawn);
            const double apart = LettersApart(drawn, expected);
            std::printf("%-20s %-66s ends %4d %4d (original %4d %4d) letters apart %.3f\n", who.c_str(), lines[i].name,
                        dl, dr, el, er, apart);
            ASSERT_GE(el, 0) << "the judge drew the line";
            EXPECT_NEAR(dl, el, 4);
            EXPECT_NEAR(dr, er, 4);
            EXPECT_LT(apart, 0.15);
        }
    }
}
