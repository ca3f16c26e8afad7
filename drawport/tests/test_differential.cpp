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
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>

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
