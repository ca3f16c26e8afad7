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
#include <QTransform>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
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
