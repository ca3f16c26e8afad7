// drawport end to end on files: opening each kind (or its message), the zoom state, saving in
// both formats and reopening, copy and paste, printing to a PDF and the header dialog's values.
#include "platform/testing/quelm_test_support.h"
#include "drawport/drawport_metafile.h"
#include "drawport/drawport_output.h"
#include "drawport/drawport_window.h"
#include "platform/win/WinCommDlg.h"
#include "platform/win/WinPrint.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

namespace {

class TFakeHost : public IDrawportHost {
public:
    int invalidations = 0;
    RECT client{0, 0, 400, 300};
    void Invalidate() override { ++invalidations; }
    void Close() override {}
    RECT ClientRect() override { return client; }
    RECT WindowRect() override { return RECT{0, 0, client.right + 10, client.bottom + 40}; }
    void MoveToTopLeft(int w, int h) override { client = RECT{0, 0, w - 10, h - 40}; }
};

// A picture with a blue square on white, 40 x 30 mm.
HENHMETAFILE BlueSquare(const char* description = "drawtest\0Square\0\0")
{
    const RECT frame{0, 0, 4000, 3000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, description);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(dc, blue);
    Rectangle(dc, 20, 20, 120, 100);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
    return CloseEnhMetaFile(dc);
}

void Write(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

std::vector<std::uint8_t> WmfBytes(HENHMETAFILE emf)
{
    std::vector<std::uint8_t> b(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr));
    GetWinMetaFileBits(emf, UINT(b.size()), b.data(), MM_ANISOTROPIC, nullptr);
    return b;
}

std::vector<std::uint8_t> Placeable(const std::vector<std::uint8_t>& wmf, int right, int bottom, int inch)
{
    std::vector<std::uint8_t> b(22, 0);
    const std::uint32_t key = PLACEABLE_KEY;
    std::memcpy(b.data(), &key, 4);
    const std::int16_t box[4] = {0, 0, std::int16_t(right), std::int16_t(bottom)};
    std::memcpy(b.data() + 6, box, 8);
    const std::uint16_t units = std::uint16_t(inch);
    std::memcpy(b.data() + 14, &units, 2);
    b.insert(b.end(), wmf.begin(), wmf.end());
    return b;
}

QImage Draw(HENHMETAFILE emf, int w = 160, int h = 120)
{
    DeviceContext dc(w, h);
    const RECT r{0, 0, w, h};
    PlayEnhMetaFile(&dc, emf, &r);
    return dc.Image()->copy();
}

double Difference(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 90)
                ++n;
        }
    return double(n) / (a.width() * a.height());
}

class Drawport : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        create_main_window(nullptr, &host);
    }
    void TearDown() override { reset_program_state(); }
    TFakeHost host;
    QTemporaryDir dir;
};

} // namespace

TEST_F(Drawport, FixtureFilesOpenWithTheirKindAndFrameOrGiveTheirMessage)
{
    HENHMETAFILE square = BlueSquare();
    std::vector<std::uint8_t> emf(GetEnhMetaFileBits(square, 0, nullptr));
    GetEnhMetaFileBits(square, UINT(emf.size()), emf.data());
    const std::vector<std::uint8_t> wmf = WmfBytes(square);
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        int kind;
        LONG frameRight, frameBottom; // 0: no picture
        const char* message;
    };
    const std::vector<Case> cases = {
        {"square.emf", emf, 1, 4000, 3000, nullptr},
        // a plain 16-bit metafile as this program saves it: its size (40 x 30 mm) comes back
        {"square.wmf", wmf, 2, 4000, 3000, nullptr},
        {"square.apm", Placeable(wmf, 1440, 720, 1440), 3, 2540, 1270, nullptr},
        {"text.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, 2, 0, 0, "Not a Valid Metafile"},
        {"short.apm", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, 2, 0, 0, "Not a Valid Metafile"},
        {"zero-units.apm", Placeable(wmf, 1440, 720, 0), 2, 0, 0, "Not a Valid Metafile"},
        {"inverted.apm", Placeable(wmf, -10, 720, 1440), 2, 0, 0, "Not a Valid Metafile"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.file);
        Write(path, c.bytes);
        TMessageBoxInterceptor boxes;
        HENHMETAFILE picture = open_metafile(path.toLocal8Bit().constData(), nullptr);
        EXPECT_EQ(picture_kind, c.kind) << c.file;
        if (c.message) {
            EXPECT_EQ(picture, nullptr) << c.file;
            ASSERT_FALSE(boxes.Boxes().empty()) << c.file;
            EXPECT_EQ(boxes.Last().Text, c.message) << c.file;
            EXPECT_EQ(boxes.Last().Caption, FromQString(path)) << c.file;
            continue;
        }
        ASSERT_NE(picture, nullptr) << c.file;
        ENHMETAHEADER h{};
        GetEnhMetaFileHeader(picture, 88, &h);
        EXPECT_EQ(h.rclFrame.right, c.frameRight) << c.file;
        EXPECT_EQ(h.rclFrame.bottom, c.frameBottom) << c.file;
        DeleteEnhMetaFile(picture);
    }
    TMessageBoxInterceptor boxes;
    EXPECT_EQ(open_metafile(dir.filePath("missing.emf").toLocal8Bit().constData(), nullptr), nullptr);
    EXPECT_EQ(boxes.Last().Text, "Error Opening File");
    DeleteEnhMetaFile(square);
}

// A plain 16-bit metafile is sized from what its records say: the units of its mapping mode,
// pixels in the text mode, hundredths of a millimetre for a scaled mode's large extent and
// pixels for its small one; never beyond 420 mm, a 10 mm square without an extent.
TEST_F(Drawport, PlainWindowsMetafilesAreSizedFromTheirMappingModeAndExtent)
{
    const auto bytes = [](int mapMode, int x, int y) {
        std::vector<std::uint16_t> words{1, 9, 0x300, 0, 0, 0, 0, 0, 0};
        const auto record = [&](std::uint16_t function, std::vector<std::uint16_t> params) {
            words.push_back(std::uint16_t(3 + params.size()));
            words.push_back(0);
            words.push_back(function);
            words.insert(words.end(), params.begin(), params.end());
        };
        if (mapMode)
            record(0x0103, {std::uint16_t(mapMode)});
        if (x)
            record(0x020C, {std::uint16_t(y), std::uint16_t(x)});
        record(0, {});
        std::vector<BYTE> b;
        for (std::uint16_t w : words)
            b.insert(b.end(), {BYTE(w & 0xFF), BYTE(w >> 8)});
        return b;
    };
    const struct {
        int mapMode, x, y;
        LONG width, height;
    } cases[] = {
        {0, 0, 0, 1000, 1000},
        {MM_ANISOTROPIC, 0, 0, 1000, 1000},
        {MM_ANISOTROPIC, 4000, 3000, 4000, 3000},
        {MM_ANISOTROPIC, -4000, 3000, 4000, 3000},
        {MM_ISOTROPIC, 32000, 16000, 32000, 16000},
        {MM_ANISOTROPIC, 1000, 50, 1000, 50},
        {MM_ANISOTROPIC, 800, 600, 21167, 15875},
        {MM_TEXT, 640, 480, 16933, 12700},
        {0, 640, 480, 16933, 12700},
        {MM_TEXT, 4000, 3000, 42000, 31500},
        {MM_TWIPS, 1440, 720, 2540, 1270},
        {MM_LOMETRIC, 1000, 500, 10000, 5000},
        {MM_HIMETRIC, 4000, 3000, 4000, 3000},
        {MM_LOENGLISH, 1000, 500, 25400, 12700},
        {MM_HIENGLISH, 4000, 2000, 10160, 5080},
        {MM_LOMETRIC, 32767, 100, 42000, 128},
    };
    for (const auto& c : cases) {
        const METAFILEPICT size = plain_metafile_size(bytes(c.mapMode, c.x, c.y));
        EXPECT_EQ(size.xExt, c.width) << c.mapMode << " " << c.x << " x " << c.y;
        EXPECT_EQ(size.yExt, c.height) << c.mapMode << " " << c.x << " x " << c.y;
    }
}

// What cannot be read as a file (a FIFO nobody writes, a folder, a device, a link that leads
// nowhere or round in a loop) is not opened: a message names it and why, at once.
TEST_F(Drawport, NamesThatAreNoRegularFileGiveAMessageWithoutWaiting)
{
    const QString fifo = dir.filePath("pipe.emf");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere.emf"), dir.filePath("dangling.emf")));
    ASSERT_TRUE(QFile::link(dir.filePath("loop.emf"), dir.filePath("loop.emf")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.emf"));
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {fifo, "is a FIFO"},
        {dir.filePath("dangling.emf"), "is a symbolic link whose target does not exist"},
        {dir.filePath("loop.emf"), "leads round in a loop"},
        {dir.filePath("folder.emf"), "is a folder"},
        {"/dev/zero", "is a device"},
    };
    for (const auto& c : cases) {
        TMessageBoxInterceptor boxes;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(open_metafile(c.path.toLocal8Bit().constData(), nullptr), nullptr) << c.why;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.why;
        ASSERT_FALSE(boxes.Boxes().empty()) << c.why;
        EXPECT_NE(boxes.Last().Text.find(FromQString(c.path)), std::string::npos) << boxes.Last().Text;
        EXPECT_NE(boxes.Last().Text.find(c.why), std::string::npos) << boxes.Last().Text;
    }
    EXPECT_TRUE(QFileInfo(fifo).exists()); // left as it was
}

TEST_F(Drawport, SaveAsWindowsAndEnhancedMetafileReopenWithTheirKindsAndPicture)
{
    current_picture = BlueSquare();
    picture_kind = 1;
    const QImage original = Draw(current_picture);
    TCommonDialogScript dialogs;
    const QString wmfPath = dir.filePath("saved.wmf"), emfPath = dir.filePath("saved.emf");
    EXPECT_TRUE(menu_item_state(IDM_SAVE_WINDOWS).enabled);
    EXPECT_FALSE(menu_item_state(IDM_SAVE_ENHANCED).enabled);
    dialogs.FileName(FromQString(wmfPath));
    main_window_proc(nullptr, WM_COMMAND, IDM_SAVE_WINDOWS, 0);
    HENHMETAFILE reopened = open_metafile(wmfPath.toLocal8Bit().constData(), nullptr);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(picture_kind, 2);
    DeleteEnhMetaFile(reopened);

    dialogs.FileName(FromQString(emfPath));
    main_window_proc(nullptr, WM_COMMAND, IDM_SAVE_ENHANCED, 0);
    reopened = open_metafile(emfPath.toLocal8Bit().constData(), nullptr);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(picture_kind, 1);
    EXPECT_LT(Difference(original, Draw(reopened)), 0.01);
    DeleteEnhMetaFile(reopened);

    // the converted 16-bit picture draws the same square (its frame is the 10 mm square, so it
    // is compared as stretched into the same box)
    HENHMETAFILE wmfPicture = open_metafile(wmfPath.toLocal8Bit().constData(), nullptr);
    EXPECT_LT(Difference(original, Draw(wmfPicture)), 0.03);
    DeleteEnhMetaFile(wmfPicture);
}

TEST_F(Drawport, CopyThenPasteGivesASeparateCopyOfThePicture)
{
    current_picture = BlueSquare();
    const QImage original = Draw(current_picture);
    main_window_proc(nullptr, WM_COMMAND, IDM_COPY, 0);
    EXPECT_TRUE(menu_item_state(IDM_PASTE).enabled);
    main_window_proc(nullptr, WM_COMMAND, IDM_PASTE, 0);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_LT(Difference(original, Draw(current_picture)), 0.001);
    // the clipboard keeps its own picture after the paste
    EXPECT_TRUE(IsClipboardEnhMetaFileAvailable());
}

// The clipboard's image of an opened plain 16-bit metafile has the picture's size and shape.
TEST_F(Drawport, ClipboardImageOfAnOpenedWindowsMetafileHasThePicturesSize)
{
    const RECT frame{0, 0, 400, 300};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 2, 2, 10, 8);
    HENHMETAFILE small = CloseEnhMetaFile(dc);
    const QString path = dir.filePath("small.wmf");
    Write(path, WmfBytes(small));
    DeleteEnhMetaFile(small);
    current_picture = open_metafile(path.toLocal8Bit().constData(), nullptr);
    ASSERT_NE(current_picture, nullptr);
    main_window_proc(nullptr, WM_COMMAND, IDM_COPY, 0);
    const QImage image = QGuiApplication::clipboard()->image();
    EXPECT_NEAR(image.width(), 400, 1);
    EXPECT_NEAR(image.height(), 300, 1);
}

TEST_F(Drawport, PrintToAPdfPrinterWritesAPageThatRenders)
{
    current_picture = BlueSquare();
    const QString pdf = dir.filePath("out.pdf");
    bool printerChosen = true;
    SetPrintDlgHook([&](const DEVMODE*) {
        PRINTDLG_RESULT r;
        r.ok = printerChosen;
        r.device = "PDF:" + FromQString(pdf);
        return r;
    });
    for (bool original : {true, false}) {
        print_at_original_size = original;
        EXPECT_NE(print_metafile(), 0);
        ASSERT_TRUE(QFile::exists(pdf));
        QProcess render;
        render.start("pdftoppm", {"-png", "-r", "30", pdf, dir.filePath(original ? "orig" : "stretch")});
        ASSERT_TRUE(render.waitForFinished(30000));
        EXPECT_EQ(render.exitCode(), 0);
        const QImage page(dir.filePath(original ? "orig-1.png" : "stretch-1.png"));
        ASSERT_FALSE(page.isNull());
        // blue is on the page: near its top-left corner at original size, everywhere stretched
        int blue = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qBlue(page.pixel(x, y)) > 200 && qRed(page.pixel(x, y)) < 60)
                    ++blue;
        EXPECT_GT(blue, 10) << original;
        QFile::remove(pdf);
    }
    printerChosen = false;
    EXPECT_EQ(print_metafile(), 0); // cancelled: nothing printed
    SetPrintDlgHook(nullptr);
}

TEST_F(Drawport, HeaderDialogShowsTheHeaderValuesAndTheDescription)
{
    HENHMETAFILE square = BlueSquare();
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(square, 88, &h);
    std::map<int, String> fields;
    for (auto& [id, text] : header_dialog_fields(square))
        fields[id] = text;
    EXPECT_EQ(fields[605], std::to_string(h.rclFrame.left));
    EXPECT_EQ(fields[606], "4000");
    EXPECT_EQ(fields[607], "3000");
    EXPECT_EQ(fields[608], std::to_string(h.nBytes));
    EXPECT_EQ(fields[609], std::to_string(h.nRecords));
    EXPECT_EQ(fields[612], std::to_string(h.szlDevice.cx));
    EXPECT_EQ(fields[616], "drawtest#Square");
    struct Case {
        const char* description;
        const char* shown;
    };
    const Case cases[] = {{nullptr, "<None>"}, {"A\0Title\0\0", "A"}, {"app\0\0\0", "app#"}};
    for (const Case& c : cases) {
        HENHMETAFILE p = BlueSquare(c.description);
        EXPECT_EQ(header_dialog_fields(p).back().second, c.shown);
        DeleteEnhMetaFile(p);
    }
    DeleteEnhMetaFile(square);
}

// The Info command opens the header dialog: its two groups are framed boxes with their captions
// whole, every caption and value shows whole in its place without running into another, and
// OK closes it.
TEST_F(Drawport, InfoDialogShowsItsCaptionsWholeInFramedGroups)
{
    current_picture = BlueSquare();
    bool inspected = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            if (clock.elapsed() > 10000)
                QCoreApplication::exit(1);
            return;
        }
        poll.stop();
        inspected = true;
        const QList<QGroupBox*> groups = dialog->findChildren<QGroupBox*>();
        EXPECT_EQ(groups.size(), 2);
        for (QGroupBox* g : groups)
            EXPECT_LE(g->fontMetrics().horizontalAdvance(g->title()) + 8, g->width()) << g->title().toStdString();
        std::vector<QRect> places;
        int captions = 0;
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->text().isEmpty())
                continue;
            ++captions;
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
            EXPECT_TRUE(dialog->rect().contains(l->geometry())) << l->text().toStdString();
            for (const QRect& other : places)
                EXPECT_FALSE(other.intersects(l->geometry())) << l->text().toStdString();
            places.push_back(l->geometry());
        }
        EXPECT_GE(captions, 16 + 17);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "OK")
                QTest::mouseClick(b, Qt::LeftButton);
    });
    poll.start(20);
    main_window_proc(nullptr, WM_COMMAND, IDM_INFO, 0);
    poll.stop();
    EXPECT_TRUE(inspected);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Drawport, MouseZoomAndPanFollowTheClicks)
{
    current_picture = BlueSquare();
    reset_view_request = true;
    DeviceContext dc(400, 300);
    main_window_proc(nullptr, WM_PAINT, WPARAM(&dc), 0);
    EXPECT_EQ(zoom_factor, 1);
    main_window_proc(nullptr, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(zoom_factor, 1); // never below 1, nothing repainted
    const int before = host.invalidations;
    main_window_proc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(host.client.right / 2, host.client.bottom / 2));
    EXPECT_EQ(zoom_factor, 2);
    EXPECT_EQ(host.invalidations, before + 1);
    main_window_proc(nullptr, WM_PAINT, WPARAM(&dc), 0);
    EXPECT_EQ(pan_x, 0);
    EXPECT_EQ(pan_y, 0);
    main_window_proc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(host.client.right / 2 + 40, host.client.bottom / 2));
    main_window_proc(nullptr, WM_PAINT, WPARAM(&dc), 0);
    EXPECT_EQ(zoom_factor, 3);
    EXPECT_EQ(pan_x, -20); // (W/2 - click) / previous zoom
    // a picture drawn again at that zoom (a slow one after its first try, one whose drawing was
    // stopped, a window uncovered) stands where the click put it: it moved again with each drawing
    const QImage first = dc.Image()->copy();
    for (int again = 0; again < 3; ++again) {
        dc.Image()->fill(Qt::white);
        main_window_proc(nullptr, WM_PAINT, WPARAM(&dc), 0);
    }
    EXPECT_EQ(pan_x, -20);
    EXPECT_EQ(pan_y, 0);
    EXPECT_TRUE(*dc.Image() == first);
    main_window_proc(nullptr, WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
    main_window_proc(nullptr, WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(zoom_factor, 1);
    EXPECT_EQ(pan_x, 0);
}

namespace {

QString FixturePath(const char* name)
{
    return QString::fromStdString(quelmtest::SourceDir()) + "/drawport/tests/fixtures/" + name;
}

// Share of the picture's pixels whose colour lies within 60 of `colour` in every channel.
double Share(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
                std::abs(c.blue() - colour.blue()) < 60)
                ++n;
        }
    return double(n) / (image.width() * image.height());
}

} // namespace

// Metafiles written by other programs (enhanced metafiles from a drawing converter, a PostScript
// converter and a plotting program, a placeable Windows metafile from a vector drawing program;
// fixtures/make-fixtures.sh makes them): each opens with its kind and a frame, plays every
// record, and shows its colours where they belong.
TEST_F(Drawport, MetafilesWrittenByOtherProgramsOpenAndDraw)
{
    struct Case {
        const char* file;
        int kind;
        QColor colour;    // a colour the picture fills a good part of
        double minShare;  // at least this share of the picture
        QPointF probe;    // a point in that colour, as a share of width and height
    };
    const Case cases[] = {
        {"fig2dev-drawing.emf", 1, QColor(255, 0, 0), 0.10, {0.15, 0.15}},
        {"pstoedit-page.emf", 1, QColor(0, 0, 255), 0.15, {0.20, 0.85}},
        {"gnuplot-plot.emf", 1, QColor(255, 255, 255), 0.50, {0.50, 0.05}},
        {"inkscape-drawing.wmf", 3, QColor(255, 0, 0), 0.12, {0.25, 0.25}},
        {"inkscape-drawing.wmf", 3, QColor(0, 0, 255), 0.08, {0.72, 0.33}},
        {"inkscape-drawing.wmf", 3, QColor(0, 128, 0), 0.01, {0.06, 0.83}},
    };
    for (const Case& c : cases) {
        TMessageBoxInterceptor boxes;
        const QString path = FixturePath(c.file);
        HENHMETAFILE picture = open_metafile(FromQString(path).c_str(), nullptr);
        ASSERT_NE(picture, nullptr) << c.file;
        EXPECT_TRUE(boxes.Boxes().empty()) << c.file;
        EXPECT_EQ(picture_kind, c.kind) << c.file;
        ENHMETAHEADER h{};
        GetEnhMetaFileHeader(picture, sizeof h, &h);
        EXPECT_GT(h.rclFrame.right - h.rclFrame.left, 1000) << c.file;
        EXPECT_GT(h.rclFrame.bottom - h.rclFrame.top, 1000) << c.file;
        const int w = 400, hgt = int(400.0 * (h.rclFrame.bottom - h.rclFrame.top) / (h.rclFrame.right - h.rclFrame.left));
        DeviceContext dc(w, hgt);
        const RECT r{0, 0, w, hgt};
        EXPECT_TRUE(PlayEnhMetaFile(&dc, picture, &r)) << c.file;
        const QImage image = dc.Image()->copy();
        image.save(QString::fromStdString(quelmtest::PicturePath(std::string("drawport-") + c.file + ".png")));
        EXPECT_GE(Share(image, c.colour), c.minShare) << c.file;
        const QColor at = image.pixelColor(int(c.probe.x() * w), int(c.probe.y() * hgt));
        EXPECT_LT(std::abs(at.red() - c.colour.red()) + std::abs(at.green() - c.colour.green()) +
                      std::abs(at.blue() - c.colour.blue()),
                  90)
            << c.file << " " << at.name().toStdString();
        DeleteEnhMetaFile(picture);
    }
}

// The plotting program writes each key label before its series, so the second series' first bars
// paint over its label "cos" (its own PNG output and an independent EMF renderer show no label
// either). The label is played all the same: with the bars' polygons turned into comments it
// shows, right-aligned above its baseline at its place.
TEST_F(Drawport, KeyLabelUnderTheBarsDrawnAfterItIsCoveredAndShowsWithoutThem)
{
    QFile f(FixturePath("gnuplot-plot.emf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(file.constData());
    std::vector<std::uint8_t> plain(data, data + file.size()), withoutBars = plain;
    bool afterLabel = false;
    int neutralised = 0;
    for (size_t at = 0; at + 8 <= withoutBars.size();) {
        std::uint32_t type = 0, size = 0;
        std::memcpy(&type, &withoutBars[at], 4);
        std::memcpy(&size, &withoutBars[at + 4], 4);
        ASSERT_GE(size, 8u);
        if (type == 83 && std::memcmp(&withoutBars[at + 76], "cos", 3) == 0) // EMR_EXTTEXTOUTA
            afterLabel = true;
        if (type == 3 && afterLabel) { // EMR_POLYGON → EMR_GDICOMMENT with no data (its bounds' left is 0)
            const std::uint32_t comment = 70;
            std::memcpy(&withoutBars[at], &comment, 4);
            ++neutralised;
        }
        at += size;
    }
    ASSERT_TRUE(afterLabel);
    ASSERT_GE(neutralised, 10);

    // dark pixels and bar-coloured pixels where the label stands: left of the key samples,
    // between the "sin" line and the second bar's top
    auto labelArea = [](const std::vector<std::uint8_t>& bytes, int* dark, int* bar) {
        HENHMETAFILE picture = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
        ASSERT_NE(picture, nullptr);
        DeviceContext dc(640, 480);
        const RECT r{0, 0, 640, 480};
        EXPECT_TRUE(PlayEnhMetaFile(&dc, picture, &r));
        DeleteEnhMetaFile(picture);
        const QImage image = dc.Image()->copy();
        *dark = *bar = 0;
        for (int y = int(0.17 * 480); y < int(0.23 * 480); ++y)
            for (int x = int(0.20 * 640); x < int(0.265 * 640); ++x) {
                const QColor c = image.pixelColor(x, y);
                *dark += c.lightness() < 100;
                *bar += std::abs(c.red() - 0xB2) + std::abs(c.green() - 0xE0) + std::abs(c.blue() - 0xD4) < 30;
            }
    };
    int dark = 0, bar = 0;
    labelArea(plain, &dark, &bar);
    EXPECT_EQ(dark, 0);
    EXPECT_GT(bar, 200);
    labelArea(withoutBars, &dark, &bar);
    EXPECT_GT(dark, 30);
    EXPECT_EQ(bar, 0);
}

// A picture with palette entries gets a palette; painting selects and realizes it and selects
// the one before back; asked to realize its palette first, the window has nothing to repaint on
// a true-colour screen.
TEST_F(Drawport, PictureWithPaletteEntriesIsPaintedWithItsPaletteRealized)
{
    HENHMETAFILE square = BlueSquare();
    std::vector<std::uint8_t> bytes(GetEnhMetaFileBits(square, 0, nullptr));
    GetEnhMetaFileBits(square, UINT(bytes.size()), bytes.data());
    DeleteEnhMetaFile(square);
    // the end record with two palette entries
    ASSERT_GE(bytes.size(), 20u);
    bytes.resize(bytes.size() - 20);
    const std::uint32_t end[7] = {14, 28, 2, 16, 0x0000FF, 0x00FF00, 28};
    const size_t at = bytes.size();
    bytes.resize(at + sizeof end);
    std::memcpy(bytes.data() + at, end, sizeof end);
    const std::uint32_t total = std::uint32_t(bytes.size()), entries = 2;
    std::memcpy(bytes.data() + 48, &total, 4);
    std::memcpy(bytes.data() + 68, &entries, 4);
    current_picture = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
    ASSERT_NE(current_picture, nullptr);
    current_palette = metafile_palette(current_picture);
    ASSERT_NE(current_palette, nullptr);
    PALETTEENTRY got[2]{};
    ASSERT_EQ(GetPaletteEntries(current_palette, 0, 2, got), 2u);
    EXPECT_EQ(got[1].peGreen, 255);

    DeviceContext dc(400, 300);
    main_window_proc(nullptr, WM_PAINT, WPARAM(&dc), 0);
    EXPECT_EQ(dc.palette, nullptr); // the one before is back
    EXPECT_GT(Share(dc.Image()->copy(), QColor(0, 0, 255)), 0.05);
    const int before = host.invalidations;
    main_window_proc(nullptr, WM_QUERYNEWPALETTE, 0, 0);
    main_window_proc(nullptr, WM_PALETTECHANGED, WPARAM(0x1234), 0);
    EXPECT_EQ(host.invalidations, before);
    EXPECT_TRUE(DeleteObject(current_palette)); // no context keeps it selected
    current_palette = nullptr;
}

// A picture whose shape the window does not have is drawn once, at the size the window takes for
// it: the paint that resizes the window draws nothing and asks for the next (a picture of many
// records took twice its time to open), and that one draws it without resizing again.
TEST_F(Drawport, APaintThatFitsTheWindowLeavesTheDrawingToThePaintAtItsNewSize)
{
    const RECT frame{0, 0, 8000, 3000};
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(recording, blue);
    Rectangle(recording, 0, 0, 300, 110);
    SelectObject(recording, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
    current_picture = CloseEnhMetaFile(recording);
    reset_view_request = true;
    const RECT before = host.client;
    DeviceContext first(400, 300);
    const int invalidations = host.invalidations;
    main_window_proc(nullptr, WM_PAINT, WPARAM(&first), 0);
    EXPECT_FALSE(EqualRect(&host.client, &before));
    EXPECT_EQ(host.invalidations, invalidations + 1);
    EXPECT_EQ(Share(first.Image()->copy(), QColor(0, 0, 255)), 0.0);

    const RECT fitted = host.client;
    DeviceContext second(fitted.right, fitted.bottom);
    main_window_proc(nullptr, WM_PAINT, WPARAM(&second), 0);
    EXPECT_TRUE(EqualRect(&host.client, &fitted));
    EXPECT_EQ(host.invalidations, invalidations + 1);
    EXPECT_GT(Share(second.Image()->copy(), QColor(0, 0, 255)), 0.3);
}

namespace {

// An enhanced metafile of 300 x 120 pixels of the records given (type, then the words after the
// size), with a green brush in slot 1.
std::vector<std::uint8_t> EnhancedOf(const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& records)
{
    TByteWriter body;
    const auto record = [&](std::uint32_t type, const std::vector<std::uint32_t>& words) {
        body.U32(type);
        body.U32(std::uint32_t(8 + 4 * words.size()));
        for (std::uint32_t w : words)
            body.U32(w);
    };
    record(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x00FF00, 0});
    record(emf::SELECTOBJECT, {1});
    for (const auto& [type, words] : records)
        record(type, words);
    record(emf::EOF_, {0, 16, 20});
    TByteWriter out;
    const std::uint32_t total = 108 + std::uint32_t(body.Size());
    for (std::uint32_t v : {1u, 108u, 0u, 0u, 299u, 119u, 0u, 0u, 7900u, 3160u, emf::SIGNATURE, 0x10000u, total,
                            std::uint32_t(records.size() + 3), 2u, 0u, 0u, 0u, 1024u, 768u, 270u, 203u, 0u, 0u, 0u,
                            270000u, 203000u})
        out.U32(v);
    out.Raw(body.bytes.data(), body.Size());
    return out.bytes;
}

} // namespace

// Records of kinds drawport does not draw (flood fills, a masked operation without a source
// picture, the oldest files' device bitmaps) are named in the band over the picture's foot, as
// the records left out for their work are, and again by a save whose file leaves them out; a
// masked operation without source or mask is its pattern operation, and a picture set into a
// parallelogram is drawn there.
TEST_F(Drawport, RecordsNotDrawnAreNamedInTheBandAndByTheSaves)
{
    // a green rectangle, then (16-bit) a flood fill and an extended one
    std::vector<std::uint8_t> wmf{1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const auto words = [&](std::uint16_t function, const std::vector<std::uint16_t>& params) {
        TByteWriter w;
        w.U32(3 + std::uint32_t(params.size()));
        w.U16(function);
        for (std::uint16_t p : params)
            w.U16(p);
        wmf.insert(wmf.end(), w.bytes.begin(), w.bytes.end());
    };
    words(wmf::SETMAPMODE, {MM_ANISOTROPIC});
    words(wmf::SETWINDOWEXT, {120, 300});
    words(wmf::CREATEBRUSHINDIRECT, {BS_SOLID, 0xFF00, 0, 0});
    words(wmf::SELECTOBJECT, {0});
    words(wmf::RECTANGLE, {100, 100, 10, 10});
    words(wmf::FLOODFILL, {0, 0, 50, 50});
    words(wmf::EXTFLOODFILL, {1, 0, 0, 60, 60});
    words(wmf::EOF_, {});
    const std::uint32_t size = std::uint32_t(wmf.size() / 2);
    std::memcpy(wmf.data() + 6, &size, 4);
    const QString wmfPath = dir.filePath("fills.wmf");
    Write(wmfPath, wmf);
    current_picture = open_metafile(wmfPath.toLocal8Bit().constData(), nullptr);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_NE(conversion_shortfall.find("1 FLOODFILL (flood fill) record was not drawn"), std::string::npos)
        << conversion_shortfall;
    EXPECT_NE(conversion_shortfall.find("1 EXTFLOODFILL (flood fill) record was not drawn"), std::string::npos)
        << conversion_shortfall;
    {
        TCommonDialogScript dialogs;
        TMessageBoxInterceptor boxes;
        dialogs.FileName(FromQString(dir.filePath("fills.emf")));
        main_window_proc(nullptr, WM_COMMAND, IDM_SAVE_ENHANCED, 0);
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Last().Caption, "Saved with Changes");
        EXPECT_NE(boxes.Last().Text.find("FLOODFILL (flood fill) record was not drawn"), std::string::npos) << boxes.Last().Text;
    }
    reset_program_state();

    // a red 2 x 2 picture set into a diamond, an extended flood fill, a masked operation with a
    // mask and no source, and one with neither (a green square where it stands)
    std::vector<std::uint32_t> plg(33, 0);
    plg[4] = 240, plg[5] = 10, plg[6] = 280, plg[7] = 50, plg[8] = 200, plg[9] = 50; // top, right, left corners
    plg[12] = 2, plg[13] = 2;                                                        // the source's size
    plg[22] = 140, plg[23] = 40, plg[24] = 180, plg[25] = 16;                        // its header and rows
    for (std::uint32_t v : {40u, 2u, 2u, 1u | 24u << 16, 0u, 16u, 0u, 0u, 0u, 0u})
        plg.push_back(v);
    for (int row = 0; row < 2; ++row)
        for (std::uint32_t v : {0x00FF0000u, 0x0000FF00u}) // two red pixels (blue, green, red bytes), padded
            plg.push_back(v);
    std::vector<std::uint32_t> masked(30, 0), unmasked(30, 0);
    for (auto* m : {&masked, &unmasked}) {
        (*m)[4] = 120, (*m)[5] = 10, (*m)[6] = 50, (*m)[7] = 50, (*m)[8] = 0x00F00021;
    }
    masked[27] = 40; // a mask's header size (its bits not read: no source to mask)
    const QString emfPath = dir.filePath("parallelogram.emf");
    Write(emfPath, EnhancedOf({{emf::PLGBLT, plg}, {emf::EXTFLOODFILL, {50, 50, 0, 1}}, {emf::MASKBLT, masked},
                               {emf::MASKBLT, unmasked}}));
    current_picture = open_metafile(emfPath.toLocal8Bit().constData(), nullptr);
    ASSERT_NE(current_picture, nullptr);
    const QImage drawn = Draw(current_picture, 300, 120);
    const std::string said = EnhMetaFilePlayShortfall();
    for (const char* kind : {"EXTFLOODFILL (flood fill) records were not drawn",
                             "MASKBLT records without a source picture were not drawn"})
        EXPECT_NE(said.find(kind), std::string::npos) << said;
    EXPECT_EQ(said.find("PLGBLT"), std::string::npos) << said;
    EXPECT_EQ(drawn.pixel(145, 35), qRgb(0, 255, 0)) << "the pattern of the masked operation without source or mask";
    EXPECT_EQ(drawn.pixel(240, 50), qRgb(255, 0, 0)) << "the middle of the diamond";
    EXPECT_EQ(drawn.pixel(210, 20), qRgb(255, 255, 255)) << "its box's corner, outside it";
    {
        TCommonDialogScript dialogs;
        TMessageBoxInterceptor boxes;
        dialogs.FileName(FromQString(dir.filePath("parallelogram.wmf")));
        main_window_proc(nullptr, WM_COMMAND, IDM_SAVE_WINDOWS, 0);
        ASSERT_FALSE(boxes.Boxes().empty());
        EXPECT_EQ(boxes.Last().Caption, "Saved with Changes");
        EXPECT_NE(boxes.Last().Text.find("MASKBLT"), std::string::npos) << boxes.Last().Text;
    }
}

// A line read right to left is saved as a 16-bit metafile in one text record where one character
// set holds all its letters; where it takes two (Hebrew and Arabic), each set's letters go into a
// record of their own, which a reader lays out alone: set where the line shows them, the save says
// nothing; where the line shows one set's letters in pieces (around a bracket of the other set),
// the save says the parts may show in another order.
TEST_F(Drawport, SavingALineOfTwoRightToLeftScriptsSaysItIsSplit)
{
    const auto saved = [&](const std::u16string& line) {
        const RECT frame{0, 0, 8000, 2000};
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 177, 0, 0, 0, 0, "DejaVu Sans");
        SelectObject(dc, font);
        ExtTextOutW(dc, 10, 10, 0, nullptr, line.data(), UINT(line.size()), nullptr);
        HENHMETAFILE picture = CloseEnhMetaFile(dc);
        DeleteObject(font);
        std::string lost;
        EXPECT_EQ(save_windows_metafile(picture, dir.filePath("line.wmf").toLocal8Bit().constData(), &lost), 1);
        DeleteEnhMetaFile(picture);
        return lost;
    };
    EXPECT_EQ(saved(u"\u05E9\u05DC\u05D5\u05DD 2026 (mg/l)"), "");
    EXPECT_EQ(saved(u"\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"), "");
    EXPECT_NE(saved(u"\u0627\u0644\u0633\u0639\u0631 250 \u05DE\u05D7\u05D9\u05E8 (\u20AA)")
                  .find("1 text read right to left holds letters of several character sets"),
              std::string::npos);
}
