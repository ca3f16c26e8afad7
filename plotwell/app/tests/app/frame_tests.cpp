// The main window in this process, offscreen: a classified grid map with its read-out, digitising,
// Map Info, the clipboard copy, and the Statistics window with its distribution files.
#include "platform/testing/quelm_test_locations.h"
#include "plotwell/app/window_app.h"
#include "plotwell/app/plot_frame.h"
#include "plotwell/app/printing.h"

#include "plotwell/app/tests/app/picture_checks.h"

#include "platform/rtl/PlainPaths.h"
#include "platform/win/WinMessageBox.h"
#include "platform/testing/quelm_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <utility>
#include <filesystem>
#include <functional>

using namespace plotwell;
namespace fs = std::filesystem;

namespace {

// A 4 x 3 map of 10 m cells: rows from the top "1 1 2 2", "3 -1 3 3", "4 4 x 1" (-1 and x missing).
const char* const map_text = "ncols 4\r\nnrows 3\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 10\r\nnodata_value -1\r\n"
                             "2*1 2*2\r\n3 -1 3 3\r\n2*4 x 1\r\n";
const char* const map_settings = "DRAW_MAP ! m.asc\nMATRIX_CLASS 2 0 < 2 low\nMATRIX_CLASS 3 2 < 3 middle\n"
                                 "MATRIX_CLASS 4 3 <= 9 high\nMATRIX_TITLE Depth\nPERCENTILES ! 50\n";

void pump()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void save_picture(QWidget* w, const std::string& name)
{
    if (w) w->window()->grab().save(QString::fromStdString(quelmtest::PicturePath(name)));
}

// plotwell started in a fresh folder on an xy call's tail, its main window painted once.
struct running_plotwell {
    quelmtest::TempDir dir;
    fs::path previous = fs::current_path();
    TMessageBoxInterceptor boxes;
    std::unique_ptr<CPlotWindowApp> app;

    explicit running_plotwell(const std::string& command_line,
                              const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        for (const auto& [name, bytes] : files) quelmtest::WriteFileBytes(dir.file(name), bytes);
        quelmtest::WriteFileBytes(dir.file("m.asc"), map_text);
        quelmtest::WriteFileBytes(dir.file("s.set"), map_settings);
        fs::create_directory(dir.path() / "win");
        setenv("QUELM_WINDIR", dir.file("win").c_str(), 1);
        fs::current_path(dir.path());
        app = std::make_unique<CPlotWindowApp>();
        app->command_line = command_line;
        app->program_folder = dir.str();
        app->InitInstance();
        frame().MoveWindow(0, 0, 800, 600);
        pump();
    }
    ~running_plotwell()
    {
        if (app->frame) {
            app->frame->OnClose();
            pump();
        }
        app.reset();
        fs::current_path(previous);
    }
    CPlotFrame& frame() { return *app->frame; }
    // The pixel of a world point inside the map rectangle.
    CPoint pixel_of(double x, double y)
    {
        const CPlotFrame& f = frame();
        const RECT& r = f.map_rect;
        return CPoint(static_cast<int>(r.left + (x - f.world_x1) / (f.world_x2 - f.world_x1) * (r.right - r.left)),
                      static_cast<int>(r.top + (f.world_y2 - y) / (f.world_y2 - f.world_y1) * (r.bottom - r.top)));
    }
};

// The pixels where two pictures of one size differ.
long differing_pixels(const QImage& a, const QImage& b)
{
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

} // namespace

TEST(MainWindow, AGridMapReadsOutItsCellsAndDigitisesIntoTheCoordinatesFile)
{
    running_plotwell p("-c s.set -$ points.txt");
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready) << (p.boxes.Count() ? p.boxes.Last().Text : "");
    EXPECT_TRUE(f.map.grid);
    EXPECT_TRUE(f.map.statistics);
    EXPECT_EQ(f.title(), "plotwell m.asc");
    EXPECT_EQ(f.world_x1, 0);
    EXPECT_EQ(f.world_x2, 40);
    EXPECT_EQ(f.world_y2, 30);
    save_picture(f.GetSafeHwnd(), "plotwell_grid_map.png");
    // the Statistics menu stays, with every item: one call, percentiles asked for
    EXPECT_EQ(f.GetMenu()->Texts(), (std::vector<std::string>{"&File", "&Edit", "&Statistics", "&Help"}));
    EXPECT_NE(f.GetMenu()->GetMenuString(ID_PERCENTILES), "");
    EXPECT_NE(f.GetMenu()->GetMenuString(ID_MAP_INFO), "");
    // the chart object holds the classes as the Chart Data dialog shows them
    ASSERT_TRUE(f.chart);
    ASSERT_EQ(f.chart->classes.size(), 3u);
    EXPECT_EQ(f.chart->classes[1].left, "=2");
    EXPECT_EQ(f.chart->classes[1].title, "middle");
    EXPECT_EQ(f.chart->legend_title, "Depth");

    struct read_out {
        double x, y;
        const char* shown;
    };
    const read_out cells[] = {
        {15, 25, "plotwell m.asc x: 10 y: 20     gridvalue: 1"},
        {35, 28, "plotwell m.asc x: 30 y: 20     gridvalue: 2"},
        {12, 15, "plotwell m.asc x: 10 y: 10     gridvalue: no data"}, // -1, the missing value
        {22, 5, "plotwell m.asc x: 20 y: 0     gridvalue: no data"},   // "x"
        {5, 5, "plotwell m.asc x: 0 y: 0     gridvalue: 4"},
        {38, 2, "plotwell m.asc x: 30 y: 0     gridvalue: 1"},
    };
    for (const read_out& c : cells) {
        f.OnMouseMove(0, p.pixel_of(c.x, c.y));
        EXPECT_EQ(f.GetWindowText(), c.shown) << c.x << "," << c.y;
    }
    f.OnMouseMove(0, CPoint(f.map_rect.left - 5, f.map_rect.top - 5));
    EXPECT_EQ(f.GetWindowText(), "plotwell m.asc");

    // right clicks write the point snapped to its cell; with Shift first the next letter
    f.OnRButtonUp(0, p.pixel_of(15, 25));
    f.OnRButtonUp(MK_SHIFT, p.pixel_of(38, 2));
    f.OnRButtonUp(MK_SHIFT, p.pixel_of(5, 5));
    f.OnRButtonUp(0, CPoint(f.map_rect.right + 5, f.map_rect.top)); // outside: nothing
    EXPECT_EQ(quelmtest::ReadFileBytes(p.dir.file("points.txt")), "A\n10 20\nB\n30 0\nC\n0 0\n");
    EXPECT_FALSE(f.zoomed); // with a coordinates file the right button does not zoom out
}

TEST(MainWindow, MapInfoZoomsToTheCellsWithValuesOnlyWhenAsked)
{
    running_plotwell p("-c s.set");
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready);
    p.boxes.Answer("No");
    f.OnMapInfo();
    ASSERT_EQ(p.boxes.Count(), 1);
    EXPECT_EQ(p.boxes.Last().Caption, "Map Info");
    EXPECT_EQ(p.boxes.Last().Text, "Min. and Max. coordinates with values:\n0,0 - 40,30\nZoom map to this coordinates?");
    EXPECT_FALSE(f.zoomed);
    // a drag zooms to whole cells; the right button zooms out again
    f.OnLButtonDown(MK_LBUTTON, p.pixel_of(12, 12));
    f.OnMouseMove(MK_LBUTTON, p.pixel_of(27, 27));
    f.OnLButtonUp(0, p.pixel_of(27, 27));
    pump();
    EXPECT_TRUE(f.zoomed);
    EXPECT_EQ(f.world_x1, 10);
    EXPECT_EQ(f.world_x2, 30);
    EXPECT_EQ(f.world_y1, 10);
    EXPECT_EQ(f.world_y2, 30);
    f.OnMouseMove(0, p.pixel_of(25, 25));
    EXPECT_EQ(f.GetWindowText(), "plotwell m.asc x: 20 y: 20     gridvalue: 2");
    f.OnRButtonUp(0, p.pixel_of(25, 25));
    pump();
    EXPECT_FALSE(f.zoomed);
    EXPECT_EQ(f.world_x2, 40);
}

TEST(MainWindow, StatisticsWindowShowsTheClassDistributionAndPercentilesGoToTheirFile)
{
    running_plotwell p("-c s.set");
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready);
    f.OnCommand(ID_CLASS_DISTRIBUTION, 0);
    pump();
    ASSERT_TRUE(f.statistics);
    EXPECT_GT(f.statistics->paint_count, 0);
    EXPECT_EQ(p.boxes.Count(), 0) << p.boxes.Last().Text;
    // 10 cells with values: 3 in "low" (0..2), 2 in "middle", 5 in "high", each with its percentage
    EXPECT_EQ(quelmtest::ReadFileBytes(p.dir.file("frqdst1.out")), "1\t30 - - 3\n2\t- 20 - 2\n3\t- - 50 5\n");
    save_picture(f.statistics->GetSafeHwnd(), "plotwell_statistics.png");
    // the read-out of the main window still reads its own map after the distribution was drawn
    f.OnMouseMove(0, p.pixel_of(15, 25));
    EXPECT_EQ(f.GetWindowText(), "plotwell m.asc x: 10 y: 20     gridvalue: 1");
    // the cumulative distribution replaces the window; it draws at once even when a message box
    // was the last thing shown (its flag only keeps an already drawn window from drawing again)
    p.app->skip_next_paint = true;
    f.OnCommand(ID_CUMULATIVE_DISTRIBUTION, 0);
    pump();
    ASSERT_TRUE(f.statistics);
    CStatisticsFrame& s = *f.statistics;
    EXPECT_GT(s.paint_count, 0);
    EXPECT_EQ(s.GetWindowText(), "Statistics m.asc");
    save_picture(s.GetSafeHwnd(), "plotwell_statistics_cumulative.png");
    // the read-out: the graph's own coordinates inside its frame (x the class values 1..4, y the
    // percentage), the plain title outside it
    const RECT g = s.graph_rect;
    ASSERT_GT(g.right - g.left, 50);
    EXPECT_EQ(s.world_y2, 100);
    struct point { double x, y; } points[] = {{2, 50}, {3.5, 80}, {1, 0}};
    for (const point& q : points) {
        const CPoint at(int(std::lround(g.left + (q.x - s.world_x1) / (s.world_x2 - s.world_x1) * (g.right - g.left))),
                        int(std::lround(g.bottom - (q.y - s.world_y1) / (s.world_y2 - s.world_y1) * (g.bottom - g.top))));
        s.OnMouseMove(0, at);
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(s.GetWindowText().c_str(), "Statistics m.asc x: %lf y: %lf", &x, &y), 2) << s.GetWindowText();
        EXPECT_NEAR(x, q.x, (s.world_x2 - s.world_x1) / (g.right - g.left));
        EXPECT_NEAR(y, q.y, (s.world_y2 - s.world_y1) / (g.bottom - g.top));
    }
    s.OnMouseMove(0, CPoint(g.left - 3, g.top));
    EXPECT_EQ(s.GetWindowText(), "Statistics m.asc");
    // Esc in the Statistics window closes it
    f.statistics->OnCommand(ID_STAT_EXIT, 0);
    pump();
    EXPECT_FALSE(f.statistics);

    f.OnCommand(ID_PERCENTILES, 0);
    ASSERT_EQ(p.boxes.Count(), 1);
    EXPECT_EQ(p.boxes.Last().Text, "Percentiles are written to Percentiles.out");
    EXPECT_NE(quelmtest::ReadFileBytes(p.dir.file("Percentiles.out")).find("percentile 50 = "), std::string::npos);
    EXPECT_FALSE(f.statistics);
}

TEST(MainWindow, TheClipboardFlagPutsEveryPaintedPictureOnTheClipboard)
{
    QApplication::clipboard()->clear();
    running_plotwell p("-c s.set -!");
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready);
    const QImage picture = QApplication::clipboard()->image();
    RECT r;
    f.GetClientRect(&r);
    ASSERT_EQ(picture.size(), QSize(r.right, r.bottom));
    // the same pixels as the window's bitmap: a map cell's colour at its centre
    const CPoint cell = p.pixel_of(15, 25);
    HDC memory = f.memory_dc();
    EXPECT_EQ(picture.pixel(cell.x, cell.y) & 0xFFFFFF, [&] {
        const COLORREF c = GetPixel(memory, cell.x, cell.y);
        return static_cast<QRgb>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
    }());
    // a repaint from the bitmap puts it there again
    QApplication::clipboard()->clear();
    f.Invalidate();
    pump();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

// An export run draws without a window, and starts the toolkit's graphical part only before its
// first text: its picture has the pixels of the same export made from the main window, with texts
// and their fonts and without any text.
TEST(MainWindow, AnExportRunWritesThePictureTheWindowExports)
{
    const char* const data = "1 1 100000\n2 2 200000\n5 3 300000\n3 4 250000\n8 5 1000000\n";
    for (const char* settings : {"XY_COLUMNS 1,2 1,3\nYAXIS_NUMBER 1 2\nX_TEXT Größe in µm\nY1_TEXT left\nY2_TEXT right\n",
                                 "XY_COLUMNS 1,2 1,3\nNO_LEGEND\nNO_AXIS\nDRAW_MARKERS 7 7\n"}) {
        SCOPED_TRACE(settings);
        running_plotwell p("-c two.set two.dat", {{"two.dat", data}, {"two.set", settings}});
        ASSERT_TRUE(p.app->drawing_ready);
        p.app->export_options = parse_export_value("window.png,f24,800,600");
        p.frame().OnOutputFile();
        p.app->export_options = export_request{};
        ASSERT_EQ(p.boxes.Count(), 0);

        QProcess run;
        run.setWorkingDirectory(QString::fromStdString(p.dir.str()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELM_WINDIR", QString::fromStdString(p.dir.file("win")));
        run.setProcessEnvironment(env);
        run.start(PLOTWELL_EXE, {"-c", "two.set", "two.dat", "-@", "batch.png,f24,800,600"});
        ASSERT_TRUE(run.waitForFinished(60000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

        const QImage window(QString::fromStdString(p.dir.file("window.png")));
        const QImage batch(QString::fromStdString(p.dir.file("batch.png")));
        ASSERT_EQ(window.size(), QSize(800, 600));
        EXPECT_TRUE(batch.convertToFormat(QImage::Format_RGB32) == window.convertToFormat(QImage::Format_RGB32));
    }
}

// The hourglass shows over the program while the main window draws its chart and while an export
// draws its picture, and the arrow (no override cursor) after it, also where the drawing fails with
// a message or with an exception. The judge is the cursor the toolkit reports.
TEST(MainWindow, TheHourglassShowsWhileAChartIsDrawnAndTheArrowAfterIt)
{
    running_plotwell p("-c s.set");
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // the pointer over the map shows the read-out's cross-hair, beside it the arrow
    QWindow* shown_on = f.GetSafeHwnd()->window()->windowHandle();
    ASSERT_TRUE(shown_on);
    for (const auto& [at, shape] : {std::pair{p.pixel_of(15, 25), Qt::CrossCursor},
                                    std::pair{CPoint(f.map_rect.left - 5, f.map_rect.top - 5), Qt::ArrowCursor},
                                    std::pair{p.pixel_of(35, 5), Qt::CrossCursor}}) {
        RECT r{at.x, at.y, at.x, at.y};
        f.ClientToScreen(&r);
        QCursor::setPos(r.left, r.top);
        f.OnMouseMove(0, at);
        EXPECT_EQ(shown_on->cursor().shape(), shape) << at.x << "," << at.y;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    enum class failure { none, message, exception };
    const auto shape_now = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    };
    // (the drawing reaches its first text: the cursor then is the one shown while it draws)
    const auto watch_drawing = [&](failure fails, Qt::CursorShape& during) {
        during = Qt::BlankCursor;
        p.app->layer.before_first_text = [&during, fails, &shape_now] {
            during = shape_now();
            if (fails == failure::message) throw plot_error("the drawing stopped");
            if (fails == failure::exception) throw std::runtime_error("out of order");
        };
    };
    struct drawing_case {
        const char* what;
        bool paint; // else an export to a PNG
        failure fails;
    };
    // (a failed paint closes the window: it comes last)
    const drawing_case cases[] = {
        {"paint", true, failure::none},           {"export", false, failure::none},
        {"export fails", false, failure::message}, {"export throws", false, failure::exception},
        {"paint throws", true, failure::exception},
    };
    for (const drawing_case& c : cases) {
        SCOPED_TRACE(c.what);
        p.boxes.Clear();
        Qt::CursorShape during = Qt::BlankCursor;
        watch_drawing(c.fails, during);
        if (c.paint) {
            const int redraws = f.redraw_count;
            f.redraw_needed = true;
            p.app->skip_next_paint = false; // (set by the message of a failed export)
            f.Invalidate();
            f.UpdateWindow();
            if (c.fails == failure::none) EXPECT_EQ(f.redraw_count, redraws + 1);
            else EXPECT_TRUE(f.closed);
        } else {
            const std::string file = std::string("cursor_") + (c.fails == failure::none ? "done" : "failed") + ".png";
            fs::remove(p.dir.file(file));
            p.app->export_options = parse_export_value(file + ",f24,300,200");
            if (c.fails == failure::exception) {
                EXPECT_THROW(f.OnOutputFile(), std::runtime_error);
                // (the plot core did not close its drawing, which would mark it ready again)
                p.app->drawing_ready = true;
            } else {
                f.OnOutputFile();
            }
            p.app->export_options = export_request{};
            EXPECT_EQ(fs::exists(p.dir.file(file)), c.fails == failure::none);
        }
        EXPECT_EQ(during, Qt::WaitCursor);
        EXPECT_EQ(p.boxes.Count(), c.fails == failure::none ? 0 : c.fails == failure::exception && !c.paint ? 0 : 1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        pump();
    }
    p.app->layer.before_first_text = nullptr;
}

// A PNG drawn a band of rows at a time shows the date and time the first band read, whatever the
// clock says while the later bands are drawn: a text across bands is not made of two times.
TEST(MainWindow, TheDateAndTimeOfAPictureDrawnInBandsAreThoseOfItsFirstBand)
{
    if (PlainPaths()) GTEST_SKIP() << "the plain way draws the picture whole";
    running_plotwell p("-c t.set t.dat", {{"t.dat", "1 1\n2 2\n3 3\n"},
                                          {"t.set", "XY_COLUMNS 1,2\nDRAW_TIME 5,60 8\nDRAW_DATE 5,30 8\n"}});
    ASSERT_TRUE(p.app->drawing_ready);
    std::function<std::time_t()>& clock = p.app->settings->app.clock;
    const std::function<std::time_t()> system_clock = clock;
    const auto exported = [&p](const std::string& file) {
        p.app->export_options = parse_export_value(file + ",f24,1600,2400");
        p.frame().OnOutputFile();
        p.app->export_options = export_request{};
        return QImage(QString::fromStdString(p.dir.file(file)));
    };
    constexpr std::time_t start = 1041854400;
    clock = [] { return start; };
    const QImage still = exported("still.png");
    // (each reading a day, an hour, a minute and a second later than the one before)
    clock = [t = start]() mutable { return std::exchange(t, t + 90061); };
    const QImage moving = exported("moving.png");
    clock = system_clock;
    ASSERT_FALSE(still.isNull());
    EXPECT_TRUE(moving == still);
    EXPECT_EQ(p.boxes.Count(), 0);
}

// A file written again while a PNG is drawn in bands (after a band) gives the picture
// drawn whole from the files as they are then, not bands of both versions: the settings file
// (edited, or a job file written anew under the running export), the file of the rows the
// first band selected (written by another export in the same folder), and the data file of the
// settings a job's call names.
TEST(MainWindow, APictureWhoseFilesChangeWhileItIsDrawnInBandsIsDrawnWholeAgain)
{
    if (PlainPaths()) GTEST_SKIP() << "the plain way draws the picture whole";
    const std::string settings = "DATA c.dat 1 2\nX_AXIS 0 10\nY_AXIS 0 10\nTITLE_1 Höhe\n";
    const struct {
        std::vector<std::string> command;
        std::string file, bytes;
    } writes[] = {
        {{"-c", "c.set"}, "c.set", "DATA c.dat 1 2\nX_AXIS 0 5\nY_AXIS 0 4\nTITLE_1 Höhe über alles\nDRAW_MARKERS 7\n"},
        {{"-c", "c.set"}, "data.xy", "1\t4\n2\t0\n3\t3\n"},
        {{"-j", "c.job"}, "c.dat", "1 9\n2 0\n3 8\n4 1\n5 9\n"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.command[0] + " " + w.command[1] + ", " + w.file);
        running_plotwell p(w.command[0] + " " + w.command[1],
                           {{"c.dat", "1 1\n2 3\n3 2\n4 4\n"}, {"c.set", settings}, {"c.job", "xy -c c.set\n"}});
        ASSERT_TRUE(p.app->drawing_ready);
        p.app->command_words = w.command; // (as the program's arguments give them)
        const auto exported = [&p](const std::string& file) {
            p.app->export_options = parse_export_value(file + ",f24,1600,2400");
            p.frame().OnOutputFile();
            p.app->export_options = export_request{};
            return QImage(QString::fromStdString(p.dir.file(file)));
        };
        // (the file is written again when the second band of many has been drawn)
        std::function<void()>& drawn = p.app->layer.on_close_workstation;
        const std::function<void()> ready = drawn;
        int bands = 0;
        drawn = [&] {
            if (++bands == 2) quelmtest::WriteFileBytes(p.dir.file(w.file), w.bytes);
            ready();
        };
        const QImage changed = exported("changed.png");
        drawn = ready;
        ASSERT_GT(bands, 2);
        const QImage fresh = exported("fresh.png");
        ASSERT_FALSE(fresh.isNull());
        ASSERT_EQ(changed.size(), fresh.size());
        // (but for a few pixels of letters' grey edges, which a band may shade a level otherwise)
        EXPECT_LE(differing_pixels(changed, fresh), 64);
        EXPECT_EQ(p.boxes.Count(), 0);
    }
}

namespace {
// Over a megabyte of data rows: a picture that reads them is drawn whole.
std::string megabyte_of_rows()
{
    std::string rows;
    for (int row = 0; rows.size() < 1100 * 1000; ++row)
        rows += std::to_string(row % 1000) + ".25 " + std::to_string(row * 37 % 1000) + ".125\n";
    return rows;
}

// The drawings of the 1600 x 2400 PNG the window exports for a run of these words (one a band),
// the picture written.
int drawings_of_export(running_plotwell& p, const std::vector<std::string>& command)
{
    p.app->command_words = command; // (as the program's arguments give them)
    std::function<void()>& drawn = p.app->layer.on_close_workstation;
    const std::function<void()> ready = drawn;
    int drawings = 0;
    drawn = [&] {
        ++drawings;
        ready();
    };
    p.app->export_options = parse_export_value("b.png,f24,1600,2400");
    p.frame().OnOutputFile();
    p.app->export_options = export_request{};
    drawn = ready;
    EXPECT_FALSE(QImage(QString::fromStdString(p.dir.file("b.png"))).isNull());
    return drawings;
}
} // namespace

// A job's picture is drawn in bands, or whole, as the picture of its settings file alone is: the
// data files the settings of its calls name count towards how much every band would read again
// (a job drawing a large data file was drawn in ten bands, each reading the whole file again).
TEST(MainWindow, AJobsPictureIsDrawnInBandsAsThePictureOfItsSettingsIs)
{
    if (PlainPaths()) GTEST_SKIP() << "the plain way draws the picture whole";
    const struct {
        std::string data;
        bool whole;
    } cases[] = {{"1 1\n2 3\n3 2\n", false}, {megabyte_of_rows(), true}};
    for (const auto& c : cases) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"-c", "b.set"}, std::vector<std::string>{"-j", "b.job"}}) {
            SCOPED_TRACE(command[1] + (c.whole ? ", large data" : ", small data"));
            running_plotwell p(command[0] + " " + command[1],
                               {{"b.dat", c.data},
                                {"b.set", "DATA b.dat 1 2\nX_AXIS 0 1000\nY_AXIS 0 1000\nTITLE_1 Größe\n"},
                                {"b.job", "xy -c b.set\n"}});
            ASSERT_TRUE(p.app->drawing_ready);
            const int drawings = drawings_of_export(p, command);
            if (c.whole) EXPECT_EQ(drawings, 1);
            else EXPECT_GT(drawings, 2);
            EXPECT_EQ(p.boxes.Count(), 0);
        }
    }
}

// The files of a job's calls count as the drawing opens them: a quoted name with spaces, an
// environment setting in a call's settings name, a "\\" separator (a large data file named so
// was drawn again in every band).
TEST(MainWindow, AJobsFilesCountUnderTheNamesTheDrawingOpens)
{
    if (PlainPaths()) GTEST_SKIP() << "the plain way draws the picture whole";
    const std::string large = megabyte_of_rows();
    setenv("PLOTWELL_BAND_FOLDER", ".", 1);
    const std::string axes = " 1 2\nX_AXIS 0 1000\nY_AXIS 0 1000\nTITLE_1 Größe\n";
    const struct {
        std::string job, settings_name, settings;
    } cases[] = {
        {"xy -c \"größe b.set\"\n", "größe b.set", "DATA b.dat" + axes},
        {"xy -c $PLOTWELL_BAND_FOLDER/b.set\n", "b.set", "DATA b.dat" + axes},
        {"xy -c b.set\n", "b.set", "DATA \"b ä.dat\"" + axes},
        {"xy -c b.set\n", "b.set", "DATA .\\b.dat" + axes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job + c.settings);
        running_plotwell p("-j b.job",
                           {{"b.dat", large}, {"b ä.dat", large}, {c.settings_name, c.settings}, {"b.job", c.job}});
        ASSERT_TRUE(p.app->drawing_ready);
        EXPECT_EQ(drawings_of_export(p, {"-j", "b.job"}), 1);
        EXPECT_EQ(p.boxes.Count(), 0);
    }
    unsetenv("PLOTWELL_BAND_FOLDER");
}

// The later bands of a PNG are made from the calls of its first band's drawing, also where the
// drawing makes many calls: a job page of two graphs of 1,000 bars (each bar's tick sets the pen)
// and 32 series of 2,000 markers or bars drawn against one x column. The data file is written
// again after the first band, as large and with its time put back (so that the export does not
// see it changed): bands that read it again (a drawing past its record's room) draw other bars
// and markers than the picture drawn whole from the file as it was.
TEST(MainWindow, TheLaterBandsOfADrawingOfManyCallsAreMadeFromItsFirstBand)
{
    if (PlainPaths()) GTEST_SKIP() << "the plain way draws the picture whole";
    std::string bars;
    for (int i = 1; i <= 1000; ++i)
        bars += std::to_string(i) + " " + std::to_string(1 + i * 7 % 9) + " " + std::to_string(1 + i * 5 % 8) + "\n";
    std::string series_rows, columns = "XY_COLUMNS", markers = "DRAW_MARKERS", sizes = "MARKER_SIZE", lines = "DRAW_LINES",
                             bar_series = "DRAW_BARS";
    for (int k = 2; k <= 33; ++k) {
        columns += " 1," + std::to_string(k);
        markers += " 7";
        sizes += " 0.25";
        lines += " 0";
        bar_series += " 1";
    }
    // (a file of 380 kB: three bands, the two later ones reading it again where drawn again)
    for (int row = 0; row < 2000; ++row) {
        char value[32];
        std::snprintf(value, sizeof value, "%.1f", 1 + row / 2.0);
        series_rows += value;
        for (int k = 0; k < 32; ++k) {
            std::snprintf(value, sizeof value, " %.2f", k * 3 + 1.5 + std::sin(row / 7.0 + k));
            series_rows += value;
        }
        series_rows += "\n";
    }
    const std::string axes = "X_AXIS 1 1000\nY_AXIS 0 100\n" + columns + "\n" + lines + "\n";
    const struct {
        std::string name;
        std::vector<std::string> command;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"job page of 1,000 bars a graph", {"-j", "d.job"},
         {{"d.dat", bars}, {"b.set", "XY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_BARS ALL\nTITLE_1 Säulen – €\n"},
          {"d.job", "XY -c b.set d.dat -V 0,0,100,50\nXY -c b.set d.dat -V 0,50,100,100\nTITLE 'Über alles' 50m,10 3\n"}}},
        {"32 series of 2,000 markers", {"-c", "g.set", "d.dat"},
         {{"d.dat", series_rows}, {"g.set", axes + markers + "\n" + sizes + "\n"}}},
        {"32 series of 2,000 bars", {"-c", "g.set", "d.dat"}, {{"d.dat", series_rows}, {"g.set", axes + bar_series + "\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        for (const std::string& w : c.command) line += (line.empty() ? "" : " ") + w;
        running_plotwell p(line, c.files);
        ASSERT_TRUE(p.app->drawing_ready);
        p.app->command_words = c.command; // (as the program's arguments give them)
        const auto exported = [&p](const std::string& file) {
            p.app->export_options = parse_export_value(file + ",f24,1600,1200");
            p.frame().OnOutputFile();
            p.app->export_options = export_request{};
            return QImage(QString::fromStdString(p.dir.file(file))).convertToFormat(QImage::Format_RGB32);
        };
        // (a BMP is drawn whole)
        const QImage whole = exported("whole.bmp");
        ASSERT_FALSE(whole.isNull());
        // (every digit of the data another, after the first band's drawing)
        const std::string data = p.dir.file("d.dat");
        std::string other = quelmtest::ReadFileBytes(data);
        for (char& ch : other)
            if (ch >= '0' && ch <= '9') ch = static_cast<char>('0' + (ch - '0' + 3) % 10);
        std::function<void()>& drawn = p.app->layer.on_close_workstation;
        const std::function<void()> ready = drawn;
        int bands = 0;
        drawn = [&] {
            if (++bands == 1) {
                struct stat before {};
                ASSERT_EQ(::stat(data.c_str(), &before), 0);
                const int fd = ::open(data.c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::write(fd, other.data(), other.size()), static_cast<ssize_t>(other.size()));
                ::close(fd);
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
            }
            ready();
        };
        const QImage banded = exported("bands.png");
        drawn = ready;
        ASSERT_GT(bands, 2);
        ASSERT_EQ(banded.size(), whole.size());
        // (but for a few pixels of letters' grey edges, which a band may shade a level otherwise)
        EXPECT_LE(differing_pixels(banded, whole), 64);
        EXPECT_EQ(p.boxes.Count(), 0);
    }
}

TEST(MainWindow, HelpShowsTheHelpFileOfTheSettingsFolder)
{
    running_plotwell p("-c s.set");
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready);
    // without the file: a message naming it
    f.OnCommand(ID_HELP, 0);
    ASSERT_EQ(p.boxes.Count(), 1);
    EXPECT_EQ(p.boxes.Last().Text, "Cannot open " + p.app->settings_folder + "/plotwell.hlp\n");
    quelmtest::WriteFileBytes(p.app->settings_folder + "/plotwell.hlp",
                              quelmtest::ReadFileBytes(quelmtest::SourceDir() + "/plotwell/app/plotwell.hlp"));
    std::string shown;
    CDialog::TestHook = [&](CDialog& d) {
        shown = d.GetDlgItemText(1090);
        save_picture(d.GetSafeHwnd(), "plotwell_help.png");
        d.EndDialog(IDOK);
    };
    f.OnCommand(ID_HELP, 0);
    CDialog::TestHook = nullptr;
    EXPECT_NE(shown.find("Map class distribution       F3"), std::string::npos) << shown;
}

TEST(PageSetup, ViewportFromThePaperAndTheMargins)
{
    page_margins m; // A4, printer margins 5 mm left and top, 4 mm right and bottom
    m.min_left = m.min_top = 500;
    m.min_right = m.min_bottom = 400;
    m.left = 2250, m.top = 1500, m.right = 2250, m.bottom = 16000;
    double x1, x2, y1, y2;
    page_setup_viewport(m, x1, x2, y1, y2);
    EXPECT_NEAR(x1, (2250 - 500) / (21000.0 - 900) * 100, 1e-9);
    EXPECT_NEAR(x2 - x1, (21000 - 4500) / (21000.0 - 900) * 100, 1e-9);
    EXPECT_NEAR(y1, (16000 - 400) / (29700.0 - 900) * 100, 1e-9);
    EXPECT_NEAR(y2 - y1, (29700 - 17500) / (29700.0 - 900) * 100, 1e-9);
}

TEST(PageSetup, APortraitGraphPrintedWithPageSetupKeepsTheLowerPageFree)
{
    running_plotwell p("-c g.set d.dat", {{"d.dat", "0 0\n1 3\n2 1\n3 4\n"}, {"g.set", "XY_COLUMNS 1,2\nLINE_WIDTH 5\n"}});
    ASSERT_TRUE(p.app->drawing_ready) << (p.boxes.Count() ? p.boxes.Last().Text : "");
    print_settings printer;
    printer.device = "PDF:" + p.dir.file("page.pdf");
    printer.driver = "winspool";
    printer.port = "plotwell:";
    ASSERT_TRUE(write_print_settings(p.app->printer_settings_path, printer));
    std::vector<std::string> shown;
    CDialog::TestHook = [&](CDialog& d) {
        shown.push_back(d.GetWindowText());
        if (shown.back() == "Printer settings") {
            d.CheckDlgButton(1026, 1);
            d.OnOK();
        } else if (shown.back() == "Page Setup") {
            EXPECT_EQ(d.GetDlgItemText(1101), "22.5");
            EXPECT_EQ(d.GetDlgItemText(1104), "160"); // portrait xy graph: the lower page stays free
            save_picture(d.GetSafeHwnd(), "plotwell_page_setup.png");
            d.SetDlgItemText(1101, "30");
            d.OnOK();
        } else {
            d.EndDialog(IDCANCEL);
        }
    };
    EXPECT_EQ(p.frame().PrintChart(), 1);
    CDialog::TestHook = nullptr;
    EXPECT_EQ(shown, (std::vector<std::string>{"Printer settings", "Page Setup"}));
    const application_state& st = p.app->settings->app;
    EXPECT_GT(st.page_setup_x1, 5);
    EXPECT_GT(st.page_setup_y1, 50);
    ASSERT_TRUE(fs::exists(p.dir.file("page.pdf")));
    if (std::system(("pdftoppm -r 30 -png -singlefile '" + p.dir.file("page.pdf") + "' '" + p.dir.file("page") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    QImage page(QString::fromStdString(p.dir.file("page.png")));
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(quelmtest::PicturePath("plotwell_page_setup_print.png")));
    // ink in the upper half only
    auto ink = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < page.width(); ++x) n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_GT(ink(0, page.height() / 2), 100);
    EXPECT_EQ(ink(page.height() * 6 / 10, page.height()), 0);
}

TEST(Printing, TheFirstPrintMakesTheSettingsFolderAndFailuresNameTheFileAndTheReason)
{
    running_plotwell p("-c g.set d.dat", {{"d.dat", "0 0\n1 3\n2 1\n"}, {"g.set", "XY_COLUMNS 1,2\n"}});
    ASSERT_TRUE(p.app->drawing_ready);
    std::string pdf;
    SetPrintDlgHook([&](const DEVMODE*) {
        PRINTDLG_RESULT r;
        r.ok = true;
        r.device = "PDF:" + pdf;
        return r;
    });
    int settings_shown = 0;
    CDialog::TestHook = [&](CDialog& d) {
        if (d.GetWindowText() == "Printer settings") ++settings_shown;
        d.OnOK();
    };
    struct row {
        const char* settings_folder; // under the test's folder; "blocked" is a plain file
        const char* pdf;
        int result;
        const char* message; // the start of the one message shown, or nothing
    } rows[] = {
        {"fresh/.config/quelm", "page.pdf", 1, nullptr},
        {"blocked/quelm", "page2.pdf", 1, "Cannot save the printer choice in @blocked/quelm/plotwellPrint.ini: Not a directory"},
        {"fresh2", "missing/page.pdf", 0, "Not able to print chart.\nCannot write @missing/page.pdf: No such file or directory"},
    };
    quelmtest::WriteFileBytes(p.dir.file("blocked"), "a file where a folder should be");
    for (const row& r : rows) {
        SCOPED_TRACE(r.settings_folder);
        const std::string ini = p.dir.file(std::string(r.settings_folder) + "/plotwellPrint.ini");
        p.app->printer_settings_path = ini;
        pdf = p.dir.file(r.pdf);
        const int boxes_before = p.boxes.Count();
        settings_shown = 0;
        p.frame().OnCommand(ID_PRINT, 0);
        pump();
        EXPECT_EQ(settings_shown, 1);
        EXPECT_EQ(fs::exists(pdf), r.result == 1);
        if (!r.message) {
            EXPECT_EQ(p.boxes.Count(), boxes_before) << p.boxes.Last().Text;
            // the printer chosen on the first print is kept for the next
            print_settings saved;
            ASSERT_TRUE(read_print_settings(ini, saved));
            EXPECT_EQ(saved.device, "PDF:" + pdf);
            continue;
        }
        ASSERT_EQ(p.boxes.Count(), boxes_before + 1);
        std::string expected = r.message;
        expected.replace(expected.find('@'), 1, p.dir.str() + "/");
        EXPECT_EQ(p.boxes.Last().Text, expected);
    }
    CDialog::TestHook = nullptr;
    SetPrintDlgHook(nullptr);
}

TEST(MainWindow, EditGraphSettingsRedrawsWithTheChangedTitlesAndClasses)
{
    running_plotwell p("-c s.set");
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready);
    CDialog::TestHook = [&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(1005), "Depth"); // the legend title of the drawn map
        EXPECT_EQ(d.ListGetCount(106), 3);
        d.SetDlgItemText(105, "Water depth");
        d.OnOK();
    };
    f.OnCommand(ID_EDIT_SETTINGS, 0);
    CDialog::TestHook = nullptr;
    pump();
    EXPECT_EQ(p.boxes.Count(), 0) << p.boxes.Last().Text;
    const std::string winmenu = quelmtest::ReadFileBytes(p.dir.file("winmenu.set"));
    EXPECT_NE(winmenu.find("TITLE_1 Water depth\n"), std::string::npos) << winmenu;
    EXPECT_NE(winmenu.find("MATRIX_CLASS 2 0 <  2 `low`\nMATRIX_CLASS 3 =2 <  3 `middle`\n"), std::string::npos) << winmenu;
    EXPECT_EQ(p.app->settings->title[0], "Water depth");
    ASSERT_TRUE(f.chart);
    EXPECT_EQ(f.chart->main_title, "Water depth");
    save_picture(f.GetSafeHwnd(), "plotwell_map_titled.png");
}

TEST(MainWindow, AJobOfMapsShowsTheDistributionOfEveryMap)
{
    running_plotwell p("-j maps.job", {{"maps.job", "xy -c s.set -V 0,0,50,100\nxy -c s.set -V 50,0,100,100\n"}});
    CPlotFrame& f = p.frame();
    ASSERT_TRUE(p.app->drawing_ready) << (p.boxes.Count() ? p.boxes.Last().Text : "");
    EXPECT_TRUE(f.job_drawing);
    // the job line and its two calls: the job file names the drawing, the Edit menu goes (no zoom,
    // no chart data for several maps) and Map Info, which needs one map
    EXPECT_EQ(f.calls_drawn, 3);
    EXPECT_EQ(f.title(), "plotwell maps.job");
    EXPECT_EQ(f.GetMenu()->Texts(), (std::vector<std::string>{"&File", "&Statistics", "&Help"}));
    EXPECT_EQ(f.GetMenu()->GetMenuString(ID_MAP_INFO), "");
    f.OnCommand(ID_CLASS_DISTRIBUTION, 0);
    pump();
    ASSERT_TRUE(f.statistics);
    EXPECT_EQ(p.boxes.Count(), 0) << p.boxes.Last().Text;
    EXPECT_EQ(f.analysed_file, "maps.job");
    EXPECT_TRUE(fs::exists(p.dir.file("frqdst1.out")));
    EXPECT_TRUE(fs::exists(p.dir.file("frqdst2.out")));
    EXPECT_GT(f.statistics->paint_count, 0);
    save_picture(f.statistics->GetSafeHwnd(), "plotwell_statistics_job.png");
}

// The window at small and large sizes: the texts of both y axes stand upright beside their numbers
// and nothing is cut at the window's edges.
TEST(MainWindow, AxisTextsStandBesideTheirNumbersAtEveryWindowSize)
{
    running_plotwell p("-c two.set two.dat",
                       {{"two.dat", "1 1 100000\n2 2 200000\n5 3 300000\n3 4 250000\n8 5 1000000\n"},
                        {"two.set", "XY_COLUMNS 1,2 1,3\nYAXIS_NUMBER 1 2\nNO_LEGEND\nX_TEXT value\nY1_TEXT left\nY2_TEXT right\n"}});
    CPlotFrame& f = p.frame();
    for (const auto& [w, h] : {std::pair{340, 260}, {800, 600}, {1600, 1200}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        f.MoveWindow(0, 0, w, h);
        f.Invalidate();
        pump();
        ASSERT_TRUE(p.app->drawing_ready);
        RECT r;
        f.GetClientRect(&r);
        const QImage picture = picture_checks::bitmap_pixels(f.memory_dc(), r.right, r.bottom);
        ASSERT_FALSE(picture.isNull());
        picture.save(QString::fromStdString(quelmtest::PicturePath("window-axis-texts-" + std::to_string(w) + ".png")));
        picture_checks::expect_clean_edges(picture);
        picture_checks::expect_axis_texts_beside_their_numbers(picture);
    }
}

// The window shows the x axis's labels apart, each on its tick, for a job on a portrait page as for
// one on a landscape page, at every window size.
TEST(MainWindow, XAxisLabelsStandApartOnPortraitAndLandscapePagesAtEveryWindowSize)
{
    const std::pair<std::string, std::string> data{"x.dat", "0 1\n500 3\n1000 2\n1500 5\n2000 4\n2500 6\n3000 3\n3500 7\n"
                                                            "4000 5\n4500 8\n5000 6\n"};
    const std::pair<std::string, std::string> settings{"x.set", "XY_COLUMNS 1,2\nX_TEXT Time (d)\nY_TEXT Value\n"};
    for (const std::string page : {"PORTRAIT", "LANDSCAPE"}) {
        running_plotwell p("-j x.job", {data, settings, {"x.job", page + "\nxy -c x.set x.dat\n"}});
        CPlotFrame& f = p.frame();
        for (const auto& [w, h] : {std::pair{800, 600}, {1280, 1024}, {1600, 1200}}) {
            SCOPED_TRACE(page + " " + std::to_string(w) + "x" + std::to_string(h));
            f.MoveWindow(0, 0, w, h);
            f.Invalidate();
            pump();
            ASSERT_TRUE(p.app->drawing_ready) << (p.boxes.Count() ? p.boxes.Last().Text : "");
            RECT r;
            f.GetClientRect(&r);
            const QImage picture = picture_checks::bitmap_pixels(f.memory_dc(), r.right, r.bottom);
            ASSERT_FALSE(picture.isNull());
            picture.save(QString::fromStdString(quelmtest::PicturePath("window-x-labels-" + page + "-" + std::to_string(w) + ".png")));
            picture_checks::expect_x_labels_apart_on_their_ticks(picture, 6);
        }
    }
}
