// Every plot kind drawn by the plotwell program to PNG, BMP, EMF and PostScript, and by the main
// window, each turned into pixels by a reader that plotwell did not write for it: the picture
// files by Qt's readers, the metafile by the platform's own player, the PostScript page by
// Ghostscript (skipped where it is not installed). The ink of each series (told apart by its
// colour) is counted on a coarse grid over the frame and held against the PNG's, and against the
// data: every output draws every series from its first to its last point.
#include "platform/testing/quelm_test_locations.h"
#include "plotwell/app/plot_frame.h"
#include "plotwell/app/tests/app/picture_checks.h"
#include "plotwell/app/window_app.h"
#include "plotwell/core/tests/plot_kinds.h"

#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinMessageBox.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using plotwell_kinds::plot_kind;

namespace {

// ------------------------------------------------------------------ running programs

struct job {
    QString program;
    QStringList args;
    std::string folder;
    int status = -1;
    std::string out, err;
    QStringList env = {}; // NAME=value added to the environment
};

// Runs the jobs, four at a time; a job that has not ended within a minute is killed.
void run_all(std::vector<job>& jobs)
{
    std::vector<std::unique_ptr<QProcess>> running(jobs.size());
    auto finish = [&](std::size_t i) {
        QProcess& p = *running[i];
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        jobs[i].status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        jobs[i].out = p.readAllStandardOutput().toStdString();
        jobs[i].err = p.readAllStandardError().toStdString();
        running[i].reset();
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(QString::fromStdString(jobs[i].folder));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELM_WINDIR", QString::fromStdString(jobs[i].folder + "/win"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& e : jobs[i].env)
            env.insert(e.section('=', 0, 0), e.section('=', 1));
        p->setProcessEnvironment(env);
        p->start(jobs[i].program, jobs[i].args);
        running[i] = std::move(p);
        if (i >= 3) finish(i - 3);
    }
    for (std::size_t i = jobs.size() >= 3 ? jobs.size() - 3 : 0; i < jobs.size(); ++i)
        if (running[i]) finish(i);
}

// A folder of its own for the call "-c s.set d.dat", with its own Windows folder.
std::string call_folder(const quelmtest::TempDir& dir, const std::string& name, const std::string& settings,
                        const std::string& data)
{
    const std::string folder = dir.file(name);
    fs::create_directories(fs::path(folder) / "win");
    quelmtest::WriteFileBytes(folder + "/s.set", settings);
    quelmtest::WriteFileBytes(folder + "/d.dat", data);
    return folder;
}

bool ghostscript_present()
{
    static const bool present = [] {
        QProcess p;
        p.start("gs", {"--version"});
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return present;
}

// Ghostscript's page of a PostScript file at the resolution, as a job.
job ghostscript_job(const std::string& folder, const std::string& ps, const std::string& png, int dpi)
{
    return job{"gs",
               {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-sPAPERSIZE=a4", "-dFIXEDMEDIA",
                "-r" + QString::number(dpi), "-sOutputFile=" + QString::fromStdString(png), QString::fromStdString(ps)},
               folder};
}

// Runs the Ghostscript jobs: each must print its page without a word of error.
void print_pages(std::vector<job>& pages)
{
    run_all(pages);
    for (const job& p : pages) {
        SCOPED_TRACE(p.folder + "/" + p.args.last().toStdString());
        EXPECT_EQ(p.status, 0) << p.out << p.err;
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.out.find("Error"), std::string::npos) << p.out;
        EXPECT_FALSE(QImage(QString::fromStdString(p.folder + "/ps.png")).isNull());
    }
}

// ------------------------------------------------------------------ ink by region

// The colours of the series (the default colour table's entries 2 to 9).
const std::array<QRgb, 8> series_colours = {0xFF0000, 0x009900, 0x0000FF, 0xFF8000, 0x9900CC, 0x00B3B3, 0x994D00, 0xFF00FF};

// The series whose colour a pixel has (-1: none; blends of anti-aliasing are no series' ink).
int series_of(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    for (std::size_t s = 0; s < series_colours.size(); ++s) {
        const QRgb c = series_colours[s];
        const int dr = r - qRed(c), dg = g - qGreen(c), db = b - qBlue(c);
        if (dr * dr + dg * dg + db * db <= 40 * 40) return static_cast<int>(s);
    }
    return -1;
}

constexpr int grid_x = 32, grid_y = 20;

struct ink_map {
    bool found = false;        // the frame was found
    int left = 0, top = 0, right = 0, bottom = 0;
    // per series, per cell (row-major from the frame's lower left corner): pixels of its colour
    std::array<std::vector<int>, 8> cells;
    int at(int s, int cx, int cy) const
    {
        if (cx < 0 || cy < 0 || cx >= grid_x || cy >= grid_y) return 0;
        return cells[static_cast<std::size_t>(s)][static_cast<std::size_t>(cy * grid_x + cx)];
    }
    // ink of the series in the cell or one of its neighbours up to `reach` cells away
    bool near(int s, int cx, int cy, int reach = 1) const
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (at(s, cx + dx, cy + dy) > 0) return true;
        return false;
    }
    int inked(int s) const
    {
        int n = 0;
        for (int v : cells[static_cast<std::size_t>(s)]) n += v > 0;
        return n;
    }
};

// The frame is the outermost lines of ink that run (nearly) across the picture's longest ones;
// the grid covers what lies inside it.
ink_map ink_of(const QImage& source)
{
    ink_map m;
    for (auto& c : m.cells) c.assign(grid_x * grid_y, 0);
    if (source.isNull()) return m;
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    const int w = picture.width(), h = picture.height();
    std::vector<int> columns(static_cast<std::size_t>(w)), rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF) {
                ++columns[static_cast<std::size_t>(x)];
                ++rows[static_cast<std::size_t>(y)];
            }
    }
    const int most_x = *std::max_element(columns.begin(), columns.end());
    const int most_y = *std::max_element(rows.begin(), rows.end());
    if (most_x < h / 4 || most_y < w / 4) return m;
    auto first = [](const std::vector<int>& v, int limit) {
        return static_cast<int>(std::find_if(v.begin(), v.end(), [&](int n) { return n >= limit; }) - v.begin());
    };
    auto last = [](const std::vector<int>& v, int limit) {
        return static_cast<int>(v.rend() - std::find_if(v.rbegin(), v.rend(), [&](int n) { return n >= limit; })) - 1;
    };
    m.left = first(columns, most_x * 9 / 10);
    m.right = last(columns, most_x * 9 / 10);
    m.top = first(rows, most_y * 9 / 10);
    m.bottom = last(rows, most_y * 9 / 10);
    if (m.right - m.left < w / 4 || m.bottom - m.top < h / 4) return m;
    m.found = true;
    const double fw = m.right - m.left, fh = m.bottom - m.top;
    for (int y = std::max(0, m.top - 2); y <= std::min(h - 1, m.bottom + 2); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const int cy = std::clamp(static_cast<int>((m.bottom - y) / fh * grid_y), 0, grid_y - 1);
        for (int x = std::max(0, m.left - 2); x <= std::min(w - 1, m.right + 2); ++x) {
            // (the paper, most of the picture, is no series' colour)
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF) continue;
            const int s = series_of(line[x]);
            if (s < 0) continue;
            const int cx = std::clamp(static_cast<int>((x - m.left) / fw * grid_x), 0, grid_x - 1);
            ++m.cells[static_cast<std::size_t>(s)][static_cast<std::size_t>(cy * grid_x + cx)];
        }
    }
    return m;
}

// The cell of a point of the data.
std::pair<int, int> cell_of(const plot_kind& k, double x, double y)
{
    const double u = (x - k.x_min) / (k.x_max - k.x_min);
    const double v = k.log_y ? (std::log10(y) - std::log10(k.y_min)) / (std::log10(k.y_max) - std::log10(k.y_min))
                             : (y - k.y_min) / (k.y_max - k.y_min);
    return {std::clamp(static_cast<int>(u * grid_x), 0, grid_x - 1), std::clamp(static_cast<int>(v * grid_y), 0, grid_y - 1)};
}

// What one output drew, held against the reference and against the data. Returns the text of the
// table's cell: the cells of ink compared and the differences found.
std::string compare(const plot_kind& k, const std::string& format, const ink_map& reference, const ink_map& drawn,
                    bool is_reference)
{
    SCOPED_TRACE(k.name + " as " + format);
    if (!drawn.found) {
        ADD_FAILURE() << "no frame found";
        return "no frame";
    }
    int compared = 0, differences = 0;
    for (std::size_t s = 0; s < k.series.size(); ++s) {
        const int si = k.series[s].colour - 2;
        SCOPED_TRACE("series " + std::to_string(s + 1));
        // every series to its last point, and from its first
        for (const bool end : {false, true}) {
            const auto [cx, cy] = end ? cell_of(k, k.series[s].last_x, k.series[s].last_y)
                                      : cell_of(k, k.series[s].first_x, k.series[s].first_y);
            EXPECT_TRUE(drawn.near(si, cx, cy, k.series[s].reach)) << "no ink about the series' " << (end ? "last" : "first")
                                                << " point (cell " << cx << ", " << cy << " of " << grid_x << " x "
                                                << grid_y << ")";
        }
        if (is_reference) {
            compared += drawn.inked(si);
            continue;
        }
        // the cells of ink of each picture have ink of the other one about them (along the frame's
        // sides the frame covers a line there, and which of its pixels show beside the frame's line
        // is each output's rounding)
        for (int cy = 0; cy < grid_y; ++cy)
            for (int cx = 0; cx < grid_x; ++cx) {
                if (k.on_frame && (cx == 0 || cy == 0 || cx == grid_x - 1 || cy == grid_y - 1)) continue;
                const bool here = drawn.at(si, cx, cy) > 0, there = reference.at(si, cx, cy) > 0;
                compared += here || there;
                if (there && !drawn.near(si, cx, cy)) {
                    ++differences;
                    ADD_FAILURE() << "the PNG's ink at cell " << cx << ", " << cy << " is missing";
                }
                if (here && !reference.near(si, cx, cy)) {
                    ++differences;
                    ADD_FAILURE() << "ink at cell " << cx << ", " << cy << " that the PNG has not";
                }
            }
    }
    return std::to_string(compared) + (is_reference ? " cells" : " cells, " + std::to_string(differences) + " diff");
}

// ------------------------------------------------------------------ the main window

void pump()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The main window's picture of the call, in this process (offscreen).
QImage window_picture(const std::string& folder)
{
    const fs::path previous = fs::current_path();
    setenv("QUELM_WINDIR", (folder + "/win").c_str(), 1);
    fs::current_path(folder);
    TMessageBoxInterceptor boxes;
    QImage picture;
    {
        auto app = std::make_unique<plotwell::CPlotWindowApp>();
        app->command_line = "-c s.set d.dat";
        app->program_folder = folder;
        app->InitInstance();
        if (app->frame) {
            plotwell::CPlotFrame& f = *app->frame;
            f.MoveWindow(0, 0, 965, 625);
            f.Invalidate();
            pump();
            RECT r;
            f.GetClientRect(&r);
            if (app->drawing_ready) picture = picture_checks::bitmap_pixels(f.memory_dc(), r.right, r.bottom);
            f.OnClose();
            pump();
        }
    }
    fs::current_path(previous);
    if (boxes.Count()) ADD_FAILURE() << "the window said: " << boxes.Last().Text;
    return picture;
}

} // namespace

TEST(CrossFormat, EveryOutputDrawsEverySeriesToItsLastPointAsThePngDoes)
{
    quelmtest::TempDir dir;
    const std::vector<plot_kind> kinds = plotwell_kinds::plot_kinds();
    const std::vector<std::string> formats = {"png", "bmp", "emf", "ps"};
    std::vector<job> jobs;
    for (const plot_kind& k : kinds) {
        const std::string folder = call_folder(dir, k.name, k.settings, k.data);
        for (const std::string& f : formats) {
            QStringList args = {"-c", "s.set", "d.dat"};
            if (f == "ps") args << "-lC" << "-S" << "out.ps" << "-@" << "unused.png,f24,10,10";
            else args << "-@" << QString::fromStdString("out." + f + ",l" + (f == "emf" ? "," : "24,") + std::to_string(k.dpi));
            jobs.push_back(job{PLOTWELL_EXE, args, folder});
        }
    }
    run_all(jobs);
    for (const job& j : jobs) {
        SCOPED_TRACE(j.folder + ": plotwell " + j.args.join(' ').toStdString());
        if (j.args.contains("out.ps")) EXPECT_NE(j.err.find("Postscript file out.ps created!"), std::string::npos) << j.err;
        else EXPECT_EQ(j.status, 0) << j.err;
    }
    // every PostScript page through Ghostscript, which must take it without a word
    const bool gs = ghostscript_present();
    if (gs) {
        std::vector<job> pages;
        for (const plot_kind& k : kinds)
            pages.push_back(ghostscript_job(dir.file(k.name), "out.ps", "ps.png", k.dpi));
        print_pages(pages);
    } else {
        std::printf("Ghostscript is not installed: the PostScript pages are not looked at\n");
    }

    std::ostringstream table;
    table << "kind | png | bmp | emf | ps | window\n";
    for (const plot_kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string folder = dir.file(k.name);
        std::map<std::string, QImage> pictures;
        pictures["png"] = QImage(QString::fromStdString(folder + "/out.png"));
        pictures["bmp"] = QImage(QString::fromStdString(folder + "/out.bmp"));
        {
            HENHMETAFILE handle = GetEnhMetaFileA((folder + "/out.emf").c_str());
            ENHMETAHEADER h{};
            if (handle) {
                GetEnhMetaFileHeader(handle, sizeof h, &h);
                DeleteEnhMetaFile(handle);
                pictures["emf"] = picture_checks::played_metafile(folder + "/out.emf", h.szlDevice.cx, h.szlDevice.cy);
            }
        }
        if (gs) {
            // the landscape page lies turned on the paper
            const QImage page(QString::fromStdString(folder + "/ps.png"));
            pictures["ps"] = page.isNull() ? page : page.transformed(QTransform().rotate(90));
        }
        pictures["window"] = window_picture(folder);
        const ink_map reference = ink_of(pictures["png"]);
        table << k.name;
        for (const std::string f : {"png", "bmp", "emf", "ps", "window"}) {
            if (!pictures.count(f)) {
                table << " | not drawn";
                continue;
            }
            const QImage& picture = pictures[f];
            if (picture.isNull()) {
                ADD_FAILURE() << k.name << ": no " << f << " picture";
                table << " | missing";
                continue;
            }
            picture.save(QString::fromStdString(quelmtest::PicturePath("cross-format-" + k.name + "-" + f + ".png")));
            table << " | " << compare(k, f, reference, f == "png" ? reference : ink_of(picture), f == "png");
        }
        table << "\n";
    }
    std::printf("%s", table.str().c_str());
}

// Geometry far beyond the page: every PostScript page plotwell says it wrote is one Ghostscript
// prints without an error, and the same settings draw a PNG; a page that could not be written
// would have to be refused with a message and a non-zero exit.
TEST(CrossFormat, PostScriptOfGeometryBeyondThePageStaysWithinTheInterpretersLimits)
{
    if (!ghostscript_present()) GTEST_SKIP() << "Ghostscript is not installed";
    struct hostile {
        const char* name;
        const char* settings;
        const char* data;
    };
    const hostile cases[] = {
        // circles of markers on an x span of 2e-6: a radius of some hundred million units
        {"tiny-span-circles", "XY_COLUMNS 1,2\nDRAW_MARKERS 3,0.3\n", "1.000000 1\n1.000001 2\n1.000002 3\n"},
        {"tiny-span-discs", "XY_COLUMNS 1,2 1,3\nDRAW_MARKERS 7,0.3 12,0.5\nDRAW_LINES 0 0\n",
         "1.000000 1 2\n1.000001 2 3\n1.000002 3 1\n"},
        {"tiny-span-every-marker", "XY_COLUMNS 1,2 1,3 1,4 1,5\nDRAW_MARKERS 1,40 2,40 4,40 5,40\n",
         "1.000000 1 2 3 4\n1.000001 2 3 4 5\n1.000002 3 1 2 3\n"},
        {"lines-to-far-points", "XY_COLUMNS 1,2 1,3\nX_AXIS 0 10\nY_AXIS 0 10\n",
         "1 1 5\n5 1e30 -1e30\n9 5 1e-30\n1e25 5 5\n"},
        {"markers-far-away", "XY_COLUMNS 1,2\nX_AXIS 0 10\nY_AXIS 0 10\nDRAW_MARKERS 7\n", "1 1\n1e30 5\n5 -1e30\n"},
        {"bars-and-areas-far-away", "XY_COLUMNS 1,2 1,3\nX_AXIS 0 10\nY_AXIS 0 10\nDRAW_BARS 1 0\nDRAW_AREA 0 2\n",
         "1 1e30 -1e30\n2 -1e30 1e30\n3 5 5\n"},
        {"wide-lines", "XY_COLUMNS 1,2\nLINE_WIDTH 1e12\nAXISLINE_WIDTH 1e12\n", "1 1\n2 3\n3 2\n"},
    };
    quelmtest::TempDir dir;
    std::vector<job> jobs;
    for (const hostile& c : cases) {
        const std::string folder = call_folder(dir, c.name, c.settings, c.data);
        jobs.push_back(job{PLOTWELL_EXE, {"-c", "s.set", "d.dat", "-lC", "-S", "out.ps", "-@", "unused.png,f24,10,10"}, folder});
        jobs.push_back(job{PLOTWELL_EXE, {"-c", "s.set", "d.dat", "-@", "out.png,l,50"}, folder});
    }
    run_all(jobs);
    std::vector<job> pages;
    for (std::size_t i = 0; i < jobs.size(); i += 2) {
        const job& ps = jobs[i];
        SCOPED_TRACE(ps.folder);
        EXPECT_EQ(jobs[i + 1].status, 0) << "the PNG: " << jobs[i + 1].err;
        const bool written = ps.err.find("Postscript file out.ps created!") != std::string::npos;
        if (!written) {
            // refused: said so, no page, and a failure
            EXPECT_NE(ps.status, 0) << ps.err;
            EXPECT_FALSE(fs::exists(ps.folder + "/out.ps"));
            continue;
        }
        EXPECT_EQ(ps.status, 0) << ps.err;
        pages.push_back(ghostscript_job(ps.folder, "out.ps", "ps.png", 50));
    }
    print_pages(pages);
}

// The texts of a metafile (labels, titles, a legend, tick labels with exponents) in the faces the
// settings name, in each style: where the toolkit has not started, the export measures them from
// the font files, and the file is the very file the toolkit's measures give.
TEST(CrossFormat, MetafileTextsMeasuredFromTheFontFilesAsTheToolkitMeasuresThem)
{
    const std::string data = "1 0.5 AVA\n3 2 11.5\n10 7 To\n30 20 Wa\n100 60 \xc3\xa9t\xc3\xa9\n300 3 x\n";
    struct picture {
        const char* name;
        const char* settings;
    };
    const picture cases[] = {
        {"log-labels", "XY_COLUMNS 1,2 1,2\nX_AXIS 1 1000 ! ! ! 1\nY_AXIS 0.1 100 ! ! ! 1\nDRAW_LABELS ! 1 2 3\n"
                       "LEGEND Temperature Wave\nTEXT 'AVATAR 11 Wa' 50m,95\n"},
        {"times-bold", "XY_COLUMNS 1,2\nDRAW_LABELS ! 1 2 3\nFONT TIMES_ROMAN BOLD\nTEXT 'Tides at 11 Yarmouth' 50m,95\n"
                       "LEGEND Level\n"},
        {"courier-italic", "XY_COLUMNS 1,2\nFONT COURIER ITALIC\nTEXT 'Wave (\xc2\xb0" "C) \xc3\x84rger' 10,10\n"
                           "DRAW_LABELS ! 1 2 3\n"},
        {"helvetica-bold-italic", "XY_COLUMNS 1,2\nFONT HELVETICA BOLD ITALIC\nTEXT 'LT 7/11' 50m,50\n"
                                  "Y_AXIS 0.1 100 ! ! ! 1\n"},
    };
    quelmtest::TempDir dir;
    std::vector<job> jobs;
    for (const picture& c : cases) {
        const std::string folder = call_folder(dir, c.name, c.settings, data);
        for (const char* out : {"files.emf", "toolkit.emf"})
            jobs.push_back(job{PLOTWELL_EXE, {"-c", "s.set", "d.dat", "-@", QString(out) + ",l,96"}, folder, -1, {}, {},
                               out[0] == 't' ? QStringList{"QUELM_PLAIN_PATHS=1"} : QStringList{}});
    }
    run_all(jobs);
    for (const job& j : jobs)
        EXPECT_EQ(j.status, 0) << j.folder << ": " << j.err;
    for (const picture& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string files = quelmtest::ReadFileBytes(dir.file(c.name) + "/files.emf");
        EXPECT_GT(files.size(), 1000u);
        EXPECT_TRUE(files == quelmtest::ReadFileBytes(dir.file(c.name) + "/toolkit.emf"));
    }
}

// ------------------------------------------------------------------ every kind of mark in every format

namespace {

// A 24-bit BMP of the pixels `colour` gives (red | green << 8 | blue << 16 of x, y from the top).
template <class Colour>
std::string bmp_picture(int width, int height, Colour colour)
{
    std::string b;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b += char((v >> (8 * k)) & 0xFF);
    };
    const int stride = (width * 3 + 3) / 4 * 4;
    const std::uint32_t size = static_cast<std::uint32_t>(stride * height);
    b += "BM";
    put(54 + size, 4), put(0, 4), put(54, 4);
    put(40, 4), put(static_cast<std::uint32_t>(width), 4), put(static_cast<std::uint32_t>(height), 4), put(1, 2), put(24, 2);
    put(0, 4), put(size, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            put(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF), 3); // blue, green, red
        }
        for (int p = width * 3; p < stride; ++p) b += '\0';
    }
    return b;
}

// Ink: a pixel a reader painted (its anti-aliasing's palest fringes aside).
bool inked(QRgb p) { return std::min({qRed(p), qGreen(p), qBlue(p)}) < 200; }

// The frame of a picture: the outermost lines of ink that run (nearly) across its longest ones.
bool find_frame(const QImage& picture, QRect& frame)
{
    const int w = picture.width(), h = picture.height();
    if (w < 8 || h < 8) return false;
    std::vector<int> columns(static_cast<std::size_t>(w)), rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (inked(line[x])) {
                ++columns[static_cast<std::size_t>(x)];
                ++rows[static_cast<std::size_t>(y)];
            }
    }
    const int most_x = *std::max_element(columns.begin(), columns.end());
    const int most_y = *std::max_element(rows.begin(), rows.end());
    if (most_x < h / 4 || most_y < w / 4) return false;
    const auto first = [](const std::vector<int>& v, int limit) {
        return static_cast<int>(std::find_if(v.begin(), v.end(), [&](int n) { return n >= limit; }) - v.begin());
    };
    const auto last = [](const std::vector<int>& v, int limit) {
        return static_cast<int>(v.rend() - std::find_if(v.rbegin(), v.rend(), [&](int n) { return n >= limit; })) - 1;
    };
    frame = QRect(QPoint(first(columns, most_x * 9 / 10), first(rows, most_y * 9 / 10)),
                  QPoint(last(columns, most_x * 9 / 10), last(rows, most_y * 9 / 10)));
    return frame.width() > w / 4 && frame.height() > h / 4;
}

// A box of the plot in its data units (the frame spans the axes given).
struct data_box {
    double x1, y1, x2, y2;
};

// What one picture shows inside its frame: the share of ink in boxes of data units, and a coarse
// grid of cells with ink.
struct frame_ink {
    QImage picture;
    QRect frame;
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
    // the pixels of the box, as a rectangle of the picture, kept off the frame's lines
    QRect pixels_of(const data_box& b) const
    {
        const auto px = [&](double x) { return frame.left() + (x - x_min) / (x_max - x_min) * frame.width(); };
        const auto py = [&](double y) { return frame.bottom() - (y - y_min) / (y_max - y_min) * frame.height(); };
        const QRect inside = frame.adjusted(3, 3, -3, -3);
        return QRect(QPoint(static_cast<int>(std::lround(px(b.x1))), static_cast<int>(std::lround(py(b.y2)))),
                     QPoint(static_cast<int>(std::lround(px(b.x2))), static_cast<int>(std::lround(py(b.y1)))))
            .intersected(inside);
    }
    double share(const QRect& r) const
    {
        long all = 0, ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x, ++all) ink += inked(line[x]);
        }
        return all ? static_cast<double>(ink) / static_cast<double>(all) : 0;
    }
    double share(const data_box& b) const { return share(pixels_of(b)); }
    // the mean colour of the ink in the box (white where there is none)
    std::array<double, 3> ink_colour(const data_box& b) const
    {
        const QRect r = pixels_of(b);
        std::array<double, 3> sum{};
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                if (inked(line[x])) {
                    sum[0] += qRed(line[x]), sum[1] += qGreen(line[x]), sum[2] += qBlue(line[x]);
                    ++n;
                }
        }
        if (n == 0) return {255, 255, 255};
        for (double& v : sum) v /= static_cast<double>(n);
        return sum;
    }
    static constexpr int grid_x = 28, grid_y = 20;
    QRect cell(int cx, int cy) const
    {
        const QRect inside = frame.adjusted(3, 3, -3, -3);
        const double cw = inside.width() / double(grid_x), ch = inside.height() / double(grid_y);
        return QRect(QPoint(inside.left() + static_cast<int>(cx * cw), inside.top() + static_cast<int>((grid_y - 1 - cy) * ch)),
                     QPoint(inside.left() + static_cast<int>((cx + 1) * cw) - 1,
                            inside.top() + static_cast<int>((grid_y - cy) * ch) - 1));
    }
};

// A kind of mark in its plot: the settings that draw it and the boxes (data units) where it lies.
struct mark_case {
    std::string name;
    std::string settings;
    std::string data;
    std::vector<std::pair<std::string, data_box>> spots; // what lies there, and where
    double x_min, x_max, y_min, y_max;
    // why LibreOffice's drawing of the metafile is not held to the PNG (empty: it is)
    std::string emf_not_compared = "";
    // the resolution Ghostscript draws the page at (a fill pattern's cells are 8 device units of
    // 1/300 inch, a picture's tiles as many units as it has pixels: they show at the page's own
    // resolution)
    int ps_dpi = 82;
    // a metafile's reader that fills nothing with a pattern brush shows the plain colour under the
    // pattern: at least the PNG's ink, of its colour
    bool emf_plain_under_pattern = false;
    // also exported as a metafile at 600 dots per inch, drawn by LibreOffice as the one at 100
    bool emf_at_600 = false;
};

std::vector<mark_case> mark_cases()
{
    std::vector<mark_case> cases;
    // markers: each kind three times on a column of its own (1 .. 19 built in, 20 a user shape, 30 an
    // opaque picture, 31 a picture on white, which is left out around it)
    {
        const std::vector<int> kinds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30, 31};
        mark_case c{"markers", "X_AXIS 0 12\nY_AXIS 0 8\nNO_LEGEND\nMARKER_SIZE 3\nDRAW_LINES", "", {}, 0, 12, 0, 8};
        std::string markers = "DRAW_MARKERS", data_lines;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            c.settings += " 0";
            markers += " " + std::to_string(kinds[k]);
            data_lines += "DATA m.dat 2 3 1 " + std::to_string(k + 1) + "\n";
            const double x = 1 + static_cast<double>(k % 11), y = k < 11 ? 2.0 : 6.0;
            for (const double dy : {-1.0, 0.0, 1.0})
                c.data += std::to_string(k + 1) + " " + std::to_string(x) + " " + std::to_string(y + dy * 0.8) + "\n";
            c.spots.push_back({"marker " + std::to_string(kinds[k]), data_box{x - 0.45, y - 1.4, x + 0.45, y + 1.4}});
        }
        c.settings += "\n" + markers + "\n" + data_lines;
        cases.push_back(c);
    }
    // lines: each line type down a column of its own, thin and eight times as wide
    for (const int width : {1, 8}) {
        mark_case c{"lines-" + std::to_string(width), "X_AXIS 0 11\nY_AXIS 0 5\nNO_LEGEND\nLINE_WIDTH " + std::to_string(width) +
                                                          "\nDRAW_LINES 1 2 3 4 5 6 7 8 9 10\n",
                    "", {}, 0, 11, 0, 5};
        for (int t = 1; t <= 10; ++t) {
            c.settings += "DATA m.dat 2 3 1 " + std::to_string(t) + "\n";
            for (const auto& [dx, y] : std::vector<std::pair<double, double>>{{-0.3, 1}, {0.3, 2.5}, {-0.3, 4}})
                c.data += std::to_string(t) + " " + std::to_string(t + dx) + " " + std::to_string(y) + "\n";
            c.spots.push_back({"line type " + std::to_string(t), data_box{t - 0.45, 0.9, t + 0.45, 4.1}});
        }
        cases.push_back(c);
    }
    // fills: three bars of one colour filled in each way, and areas
    const std::string bars = "X_AXIS 0 4\nY_AXIS 0 10\nNO_LEGEND\nXY_COLUMNS 1,2\nDRAW_LINES 0\nDRAW_BARS 4\n";
    const std::vector<std::pair<std::string, data_box>> bar_spots = {
        {"bar 1", data_box{0.8, 1, 1.2, 5}}, {"bar 2", data_box{1.8, 1, 2.2, 7}}, {"bar 3", data_box{2.8, 1, 3.2, 3}}};
    const std::string bar_data = "1 6\n2 8\n3 4\n";
    for (const auto& [name, extra] : std::vector<std::pair<std::string, std::string>>{
             {"bars-solid", ""},
             {"bars-pattern-4", "PATTERNS 4,4\n"},
             {"bars-pattern-20", "PATTERNS 4,20\n"},
             {"bars-pattern-60", "PATTERNS 4,60\n"},
             {"bars-picture", "BITMAP_COLOR 4 tile.bmp\n"},
             {"bars-picture-holes", "BITMAP_COLOR 4 holes.bmp 0\n"}})
        cases.push_back(mark_case{name, bars + extra, bar_data, bar_spots, 0, 4, 0, 10, "", name == "bars-solid" ? 82 : 300,
                                  name.find("pattern") != std::string::npos, name.find("picture") != std::string::npos});
    const std::vector<std::pair<std::string, data_box>> area_spots = {{"area left", data_box{1.1, 0.5, 1.9, 5.5}},
                                                                      {"area right", data_box{2.1, 0.5, 2.9, 3.5}}};
    cases.push_back(mark_case{"area", "X_AXIS 0 4\nY_AXIS 0 10\nNO_LEGEND\nXY_COLUMNS 1,2\nDRAW_LINES 0\nDRAW_AREA ALL\n",
                              bar_data, area_spots, 0, 4, 0, 10});
    cases.push_back(mark_case{"area-picture",
                              "X_AXIS 0 4\nY_AXIS 0 10\nNO_LEGEND\nXY_COLUMNS 1,2\nDRAW_LINES 0\nDRAW_AREA ALL\n"
                              "BITMAP_COLOR 1 tile.bmp\n",
                              bar_data, area_spots, 0, 4, 0, 10, "", 300, false, true});
    cases.push_back(mark_case{"area-picture-holes",
                              "X_AXIS 0 4\nY_AXIS 0 10\nNO_LEGEND\nXY_COLUMNS 1,2\nDRAW_LINES 0\nDRAW_AREA ALL\n"
                              "BITMAP_COLOR 1 holes.bmp 0\n",
                              bar_data, area_spots, 0, 4, 0, 10, "", 300, false, true});
    for (const char* pattern : {"20", "60"})
        cases.push_back(mark_case{std::string("area-pattern-") + pattern,
                                  "X_AXIS 0 4\nY_AXIS 0 10\nNO_LEGEND\nXY_COLUMNS 1,2\nDRAW_LINES 0\nDRAW_AREA ALL\n"
                                  "PATTERNS 1," + std::string(pattern) + "\n",
                                  bar_data, area_spots, 0, 4, 0, 10, "", 300, true});
    // a page picture inside the frame (its place in percent of the page)
    cases.push_back(mark_case{"page-picture", "X_AXIS 0 4\nY_AXIS 0 10\nNO_LEGEND\nXY_COLUMNS 1,2\nDRAW_LINES 0\n"
                                              "DRAW_BITMAP holes.bmp 0,0 40,30,70,60\n",
                              bar_data, {}, 0, 4, 0, 10});
    return cases;
}

} // namespace

// Every marker, line and fill kind drawn by plotwell to PNG, to an enhanced metafile turned into
// pixels by LibreOffice and to PostScript turned into pixels by Ghostscript (each skipped where it
// is not installed): at each place where a kind lies every output has about the PNG's share of ink
// (a mark left out, drawn as a bare outline or a thin line for a wide one shows), and the coarse
// cells of ink inside the frame have ink of the PNG about them and the other way round.
TEST(CrossFormat, EveryMarkerLineAndFillKindDrawsInEveryFormatAsInThePng)
{
    quelmtest::TempDir dir;
    const std::vector<mark_case> cases = mark_cases();
    const std::string user_shape = "1\n3 5 0\n-0.5 -0.5\n0.5 -0.5\n0 0.5\n-0.5 -0.5\n-0.5 -0.5\n";
    const std::string checker = bmp_picture(16, 16, [](int x, int y) { return (x / 4 + y / 4) % 2 ? 0x0080FFu : 0xFF0080u; });
    const std::string disc = bmp_picture(20, 20, [](int x, int y) {
        return (x - 9.5) * (x - 9.5) + (y - 9.5) * (y - 9.5) < 64 ? 0xC800C8u : 0xFFFFFFu;
    });
    const std::string tile = bmp_picture(16, 16, [](int x, int y) { return (x / 4 + y / 4) % 2 ? 0x00A000u : 0x00FFFFu; });
    // blue squares on black, which colour 1 leaves out
    const std::string holes = bmp_picture(16, 16, [](int x, int y) { return x % 8 < 5 && y % 8 < 5 ? 0xFF0000u : 0u; });
    std::vector<job> jobs;
    for (const mark_case& c : cases) {
        const std::string folder = call_folder(dir, c.name, "DEFAULT_DIR .\n" + c.settings, c.data);
        quelmtest::WriteFileBytes(folder + "/m.dat", c.data);
        quelmtest::WriteFileBytes(folder + "/marker.20", user_shape);
        quelmtest::WriteFileBytes(folder + "/marker.30", checker);
        quelmtest::WriteFileBytes(folder + "/marker.31", disc);
        quelmtest::WriteFileBytes(folder + "/tile.bmp", tile);
        quelmtest::WriteFileBytes(folder + "/holes.bmp", holes);
        const QStringList call = {"-c", "s.set", "d.dat"};
        jobs.push_back(job{PLOTWELL_EXE, call + QStringList{"-@", "out.png,l,100"}, folder});
        jobs.push_back(job{PLOTWELL_EXE, call + QStringList{"-@", "out.emf,l,100"}, folder});
        if (c.emf_at_600) jobs.push_back(job{PLOTWELL_EXE, call + QStringList{"-@", "out600.emf,l,600"}, folder});
        jobs.push_back(job{PLOTWELL_EXE, call + QStringList{"-lC", "-S", "out.ps", "-@", "unused.png,f24,10,10"}, folder});
    }
    run_all(jobs);
    for (const job& j : jobs) {
        SCOPED_TRACE(j.folder + ": plotwell " + j.args.join(' ').toStdString());
        if (j.args.contains("out.ps")) EXPECT_NE(j.err.find("Postscript file out.ps created!"), std::string::npos) << j.err;
        else EXPECT_EQ(j.status, 0) << j.err;
    }
    std::map<std::string, std::map<std::string, QImage>> pictures; // case, output
    for (const mark_case& c : cases) pictures[c.name]["png"] = QImage(QString::fromStdString(dir.file(c.name) + "/out.png"));
    // A metafile at 600 dots per inch holds its picture tiles in under a byte for every four pixels
    // of its page (the PNG's page at 100 dots per inch, six times as wide and high): tiles of a few
    // colours are no picture of the page's pixels (they took four bytes for each pixel they cover,
    // 23 to 34 MB here).
    for (const mark_case& c : cases) {
        if (!c.emf_at_600 || pictures[c.name]["png"].isNull()) continue;
        const QImage& page = pictures[c.name]["png"];
        const double pixels = 36.0 * page.width() * page.height();
        EXPECT_LT(double(fs::file_size(dir.file(c.name) + "/out600.emf")), pixels / 4) << c.name;
    }
    // LibreOffice turns every metafile into a page picture at once
    const QString office = QStandardPaths::findExecutable("soffice");
    if (!office.isEmpty()) {
        QStringList files;
        fs::create_directories(dir.file("emf"));
        for (const mark_case& c : cases) {
            fs::copy_file(dir.file(c.name) + "/out.emf", dir.file("emf") + "/" + c.name + ".emf");
            files << QString::fromStdString(dir.file("emf") + "/" + c.name + ".emf");
            if (!c.emf_at_600) continue;
            fs::copy_file(dir.file(c.name) + "/out600.emf", dir.file("emf") + "/" + c.name + "-600.emf");
            files << QString::fromStdString(dir.file("emf") + "/" + c.name + "-600.emf");
        }
        std::vector<job> convert = {job{office,
                                        QStringList{"-env:UserInstallation=file://" + QString::fromStdString(dir.file("profile")),
                                                    "--headless", "--convert-to", "png", "--outdir",
                                                    QString::fromStdString(dir.file("lo"))} +
                                            files,
                                        dir.str()}};
        run_all(convert);
        for (const mark_case& c : cases) {
            pictures[c.name]["emf"] = QImage(QString::fromStdString(dir.file("lo") + "/" + c.name + ".png"));
            if (c.emf_at_600)
                pictures[c.name]["emf600"] = QImage(QString::fromStdString(dir.file("lo") + "/" + c.name + "-600.png"));
        }
    } else {
        std::printf("LibreOffice (soffice) is not installed: the metafiles are not looked at\n");
    }
    if (ghostscript_present()) {
        std::vector<job> pages;
        for (const mark_case& c : cases) pages.push_back(ghostscript_job(dir.file(c.name), "out.ps", "ps.png", c.ps_dpi));
        print_pages(pages);
        for (const mark_case& c : cases) {
            // the landscape page lies turned on the paper
            const QImage page(QString::fromStdString(dir.file(c.name) + "/ps.png"));
            pictures[c.name]["ps"] = page.isNull() ? page : page.transformed(QTransform().rotate(90));
        }
    } else {
        std::printf("Ghostscript is not installed: the PostScript pages are not looked at\n");
    }

    std::ostringstream table;
    table << "case | png ink | emf (LibreOffice) | ps (Ghostscript) | emf at 600 dpi (LibreOffice)\n";
    for (const mark_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, frame_ink> ink;
        for (auto& [format, picture] : pictures[c.name]) {
            if (picture.isNull()) {
                ADD_FAILURE() << "no " << format << " picture";
                continue;
            }
            picture.save(QString::fromStdString(quelmtest::PicturePath("kinds-" + c.name + "-" + format + ".png")));
            frame_ink f{picture.convertToFormat(QImage::Format_RGB32), QRect(), c.x_min, c.x_max, c.y_min, c.y_max};
            if (!find_frame(f.picture, f.frame)) {
                ADD_FAILURE() << "no frame found in the " << format << " picture";
                continue;
            }
            ink[format] = f;
        }
        if (!ink.count("png")) continue;
        const frame_ink& png = ink["png"];
        table << c.name << " | " << std::fixed;
        double png_total = 0;
        for (const auto& [what, box] : c.spots) png_total += png.share(box);
        table << std::setprecision(2) << png_total;
        for (const std::string format : {"emf", "ps", "emf600"}) {
            if (format == "emf600" && !c.emf_at_600) continue;
            if (!ink.count(format)) {
                table << " | not looked at";
                continue;
            }
            const bool plain_under = format != "ps" && c.emf_plain_under_pattern;
            if (format == "emf" && !c.emf_not_compared.empty()) {
                table << " | not compared: " << c.emf_not_compared;
                continue;
            }
            SCOPED_TRACE(format);
            const frame_ink& other = ink[format];
            int differences = 0;
            double total = 0;
            // about the PNG's share of ink where each kind lies
            for (const auto& [what, box] : c.spots) {
                const double theirs = other.share(box), ours = png.share(box);
                total += theirs;
                if (ours < 0.01) continue;
                if (theirs < ours * 0.4 || (!plain_under && theirs > ours * 2.5)) {
                    ++differences;
                    ADD_FAILURE() << what << ": " << theirs << " of its place inked, the PNG " << ours;
                }
                // a fill in about the PNG's colours (a picture's tiles, not the plain colour under
                // them; thin marks are drawn lighter where a reader smooths their edges)
                const std::array<double, 3> a = other.ink_colour(box), b = png.ink_colour(box);
                const double apart = std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
                if ((ours >= 0.3 || (plain_under && ours >= 0.05)) && apart > 70) {
                    ++differences;
                    ADD_FAILURE() << what << ": its ink is of colour " << a[0] << ", " << a[1] << ", " << a[2] << ", the PNG's "
                                  << b[0] << ", " << b[1] << ", " << b[2];
                }
            }
            // the cells of ink of each picture have ink of the other about them
            constexpr int gx = frame_ink::grid_x, gy = frame_ink::grid_y;
            const auto has_ink = [](const frame_ink& f, int cx, int cy, double least) {
                return cx >= 0 && cy >= 0 && cx < gx && cy < gy && f.share(f.cell(cx, cy)) > least;
            };
            const auto near = [&](const frame_ink& f, int cx, int cy) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (has_ink(f, cx + dx, cy + dy, 0)) return true;
                return false;
            };
            for (int cy = 0; cy < gy; ++cy)
                for (int cx = 0; cx < gx; ++cx) {
                    if (has_ink(png, cx, cy, 0.02) && !near(other, cx, cy)) {
                        ++differences;
                        ADD_FAILURE() << "the PNG's ink at cell " << cx << ", " << cy << " is missing";
                    }
                    if (has_ink(other, cx, cy, 0.02) && !near(png, cx, cy)) {
                        ++differences;
                        ADD_FAILURE() << "ink at cell " << cx << ", " << cy << " that the PNG has not";
                    }
                }
            table << " | " << total << (differences ? ", " + std::to_string(differences) + " differences" : "");
        }
        table << "\n";
    }
    std::printf("%s", table.str().c_str());
}
