// The plotwell program run as a child process: batch export to every picture format, batch print
// to a PDF printer, PostScript output, and the failures of batch runs.
#include "platform/rtl/System.h"
#include "platform/testing/quelm_test_locations.h"
#include "plotwell/app/imagelib/imagelib.h"
#include "plotwell/app/printing.h"
#include "plotwell/app/tests/app/picture_checks.h"
#include "plotwell/core/tests/plot_kinds.h"
#include "platform/testing/quelm_test_support.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTransform>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct run_result {
    int status = -1;
    std::string err;
    bool finished = false;
};

// A folder with the line graph of the core's tests and its own Windows folder.
struct graph_folder {
    quelmtest::TempDir dir;
    graph_folder()
    {
        const std::string golden = quelmtest::SourceDir() + "/plotwell/core/tests/golden/";
        for (const char* f : {"UserDefinedGraph.set", "1.out"})
            quelmtest::WriteFileBytes(dir.file(f), quelmtest::ReadFileBytes(golden + f));
        fs::create_directory(dir.path() / "win");
    }
    // Starts plotwell with the arguments (several runs may go side by side).
    std::unique_ptr<QProcess> start(const QStringList& args, const std::vector<std::pair<QString, QString>>& extra_env = {})
    {
        auto p = std::make_unique<QProcess>();
        prepare(*p, extra_env);
        p->start(PLOTWELL_EXE, args);
        return p;
    }
    // A process to start in the folder, its windows off screen and its settings in the folder.
    void prepare(QProcess& p, const std::vector<std::pair<QString, QString>>& extra_env = {})
    {
        p.setWorkingDirectory(QString::fromStdString(dir.str()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELM_WINDIR", QString::fromStdString(dir.file("win")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : extra_env) env.insert(name, value);
        p.setProcessEnvironment(env);
    }
    // The end of a started run; a run that has not ended by the deadline is killed.
    static run_result finish(QProcess& p, int deadline_ms = 60000)
    {
        run_result r;
        r.finished = p.waitForFinished(deadline_ms);
        if (!r.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        r.status = r.finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = p.readAllStandardError().toStdString();
        return r;
    }
    run_result run(const QStringList& args, const std::vector<std::pair<QString, QString>>& extra_env = {},
                   int deadline_ms = 60000)
    {
        return finish(*start(args, extra_env), deadline_ms);
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.is_regular_file()) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

void png_size(const std::string& path, int& w, int& h, int& type)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng refused " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    type = png_get_color_type(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
}

void jpeg_size(const std::string& path, int& w, int& h, int& components)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(info.output_width * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
    }
    w = int(info.output_width);
    h = int(info.output_height);
    components = info.output_components;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
}

void tiff_size(const std::string& path, int& w, int& h, int& bits)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t tw = 0, th = 0;
    uint16_t bps = 0, spp = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    std::vector<uint32_t> raster(std::size_t(tw) * th);
    EXPECT_EQ(TIFFReadRGBAImage(t, tw, th, raster.data(), 0), 1);
    TIFFClose(t);
    w = int(tw);
    h = int(th);
    bits = bps * spp;
}

void gif_size(const std::string& path, int& w, int& h)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    w = gif->SWidth;
    h = gif->SHeight;
    DGifCloseFile(gif, &error);
}

// Our own readers: the size and a few pixels that are neither all white nor all black.
void read_back(const std::string& path, int& w, int& h)
{
    // (the library takes the program's own name of the file)
    img_input in = img_open_file_input(FileNameFromOs(path).c_str());
    ASSERT_NE(in, nullptr) << path;
    const std::int32_t type = img_guess_file_type(in);
    img_seek_input(in, 0, SEEK_SET);
    std::uint8_t palette[1024];
    std::int32_t iw = 0, ih = 0;
    std::uint8_t* image = nullptr;
    switch (type) {
    case IMG_TYPE_BMP: image = img_read_bmp(in, &iw, &ih, 24, palette); break;
    case IMG_TYPE_PNG: image = img_read_png(in, &iw, &ih, 24, palette); break;
    case IMG_TYPE_JPEG: image = img_read_jpeg(in, &iw, &ih, 24, palette); break;
    case IMG_TYPE_PCX: image = img_read_pcx(in, &iw, &ih, 24, palette); break;
    case IMG_TYPE_PSD: image = img_read_psd(in, &iw, &ih, 24, palette); break;
    case IMG_TYPE_TGA: image = img_read_tga(in, &iw, &ih, 24, palette); break;
    default: break;
    }
    img_close_input(in);
    ASSERT_NE(image, nullptr) << path << " type " << type;
    int dark = 0, light = 0, coloured = 0;
    for (std::int64_t i = 0; i < std::int64_t(iw) * ih; ++i) {
        const std::uint8_t* p = image + i * 3;
        if (p[0] < 64 && p[1] < 64 && p[2] < 64) ++dark;
        else if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
        else ++coloured;
    }
    img_free(image);
    EXPECT_GT(light, iw * ih / 2) << path << ": white page";
    EXPECT_GT(dark, 100) << path << ": black texts and axes";
    EXPECT_GT(coloured, 50) << path << ": coloured lines";
    w = iw;
    h = ih;
}
} // namespace

// Every bitmap format is written under its name, also a name with letters beyond ASCII and a
// space (a GIF so named was left empty, its picture in a file of a mangled name beside it, and the
// run ended 0), and no other file is left in the folder.
TEST(BatchExport, EveryBitmapFormatIsReadBackAtTheRequestedSize)
{
    graph_folder g;
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(g.dir.path())) files.insert(entry.path().filename().string());
    struct row { const char* value; const char* file; int width, height; };
    // free sizes are cropped to the drawn area, which fills the whole picture here
    const row rows[] = {
        {"out.png,f,600,400", "out.png", 600, 400},  {"out.bmp,f24,600,400", "out.bmp", 600, 400},
        {"out.jpg,f,600,400", "out.jpg", 600, 400},  {"out.gif,f,600,400", "out.gif", 600, 400},
        {"out.pcx,f,600,400", "out.pcx", 600, 400},  {"out.tif,f24,600,400", "out.tif", 600, 400},
        {"out.psd,f,600,400", "out.psd", 600, 400},  {"out.tga,f24,600,400", "out.tga", 600, 400},
        {"l.png,l,60", "l.png", 579, 375},           {"g.bmp,fg16,300,200", "g.bmp", 300, 200},
    };
    for (const std::string prefix : {"", "Köln µg "}) {
        for (const row& r : rows) {
            const std::string value = prefix + r.value, file = prefix + r.file;
            const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-@", QString::fromStdString(value)});
            ASSERT_EQ(rr.status, 0) << value << ": " << rr.err;
            files.insert(file);
            const std::string path = g.dir.file(file);
            ASSERT_TRUE(fs::exists(path)) << value;
            // written under a unique temporary name, the picture still gets a new file's permissions
            const mode_t mask = ::umask(0);
            ::umask(mask);
            EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666 & ~mask)) << value;
            int w = 0, h = 0, extra = 0;
            const std::string ext = fs::path(r.file).extension().string();
            if (ext == ".png") png_size(path, w, h, extra);
            else if (ext == ".jpg") jpeg_size(path, w, h, extra);
            else if (ext == ".tif") tiff_size(path, w, h, extra);
            else if (ext == ".gif") gif_size(path, w, h);
            if (ext == ".png" || ext == ".jpg" || ext == ".tif" || ext == ".gif") {
                EXPECT_LE(std::abs(w - r.width), 2) << value;
                EXPECT_LE(std::abs(h - r.height), 2) << value;
            }
            if (ext != ".tif" && ext != ".gif") {
                read_back(path, w, h);
                EXPECT_LE(std::abs(w - r.width), 2) << value;
            }
            if (ext == ".jpg") EXPECT_EQ(extra, 3) << "JPEG is always 24 bits";
            if (ext == ".tif") EXPECT_EQ(extra, 24);
        }
    }
    const std::string bmp = quelmtest::ReadFileBytes(g.dir.file("g.bmp"));
    EXPECT_EQ(bmp[28], 16) << "a 16-bit BMP";
    files.insert("data.xy"); // (the rows the drawing selected)
    for (const auto& entry : fs::directory_iterator(g.dir.path()))
        EXPECT_TRUE(files.count(entry.path().filename().string())) << "left: " << entry.path().filename();
}

// The programs in a folder named beyond ASCII still find the GIF writer's library beside them (it
// was looked for under the program's own name of the folder: "libgfl155 is not available", exit 1).
TEST(BatchExport, ProgramsInAFolderNamedBeyondAsciiWriteAGif)
{
    graph_folder g;
    const fs::path programs = g.dir.path() / "Plötwell µ", from = fs::path(PLOTWELL_EXE).parent_path();
    fs::create_directory(programs);
    for (const char* f : {"plotwell", "plotwell_export", "libgfl155.so"}) fs::copy_file(from / f, programs / f);
    QProcess p;
    g.prepare(p);
    p.start(QString::fromStdString((programs / "plotwell").string()), {"-c", "UserDefinedGraph.set", "-@", "a.gif,f,600,400"});
    const run_result r = graph_folder::finish(p);
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    gif_size(g.dir.file("a.gif"), w, h);
    EXPECT_LE(std::abs(w - 600), 2);
    EXPECT_LE(std::abs(h - 400), 2);
}

// Pictures named with letters the code page lacks go under the names given, each its own
// (both were written as "?ód?.png", the second over the first), and a temporary folder so named
// keeps no scratch file of the runs (it was removed under its code-page name: "XYT??????" stayed).
TEST(BatchExport, NamesBeyondTheCodePageAreTheFilesWritten)
{
    graph_folder g;
    const fs::path temp = g.dir.path() / "Tymczasowy Śląsk";
    fs::create_directory(temp);
    const std::vector<std::pair<QString, QString>> env = {{"TMPDIR", QString::fromStdString(temp.string())}};
    struct row { const char* file; int width, height; };
    // and into folders whose names are only such letters, too short to be told apart by their
    // code-page form alone (the scratch file was looked for in "??")
    fs::create_directory(g.dir.path() / "日本");
    fs::create_directory(g.dir.path() / "Ω");
    const row rows[] = {{"Łódź.png", 400, 300}, {"Śódź.png", 200, 100}, {"Ωμέγα.png", 120, 90},
                        {"日本/日本.png", 160, 120}, {"Ω/x.png", 100, 80}, {"Łódź.emf", 300, 200}};
    for (const row& r : rows) {
        const std::string value = g.dir.file(r.file) + ",f," + std::to_string(r.width) + "," + std::to_string(r.height);
        const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-@", QString::fromStdString(value)}, env);
        ASSERT_EQ(rr.status, 0) << value << ": " << rr.err;
    }
    for (const row& r : rows) {
        if (fs::path(g.dir.file(r.file)).extension() == ".emf") {
            // the metafile holds the picture (it was written to "?ód?.emf.XXXXXX", and the empty
            // scratch file renamed onto the name given)
            EXPECT_GT(fs::file_size(g.dir.file(r.file)), 1000u) << r.file;
            continue;
        }
        int w = 0, h = 0, type = 0;
        png_size(g.dir.file(r.file), w, h, type);
        EXPECT_LE(std::abs(w - r.width), 2) << r.file;
        EXPECT_LE(std::abs(h - r.height), 2) << r.file;
    }
    for (const auto& entry : fs::directory_iterator(g.dir.path()))
        EXPECT_EQ(entry.path().filename().string().find('?'), std::string::npos) << "left: " << entry.path();
    for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_NE(entry.path().filename().string().rfind("XYT", 0), 0u) << "left: " << entry.path();
}

// The resolution a picture file says it was made at, in dots per inch, read through each
// format's own reader or its header's fields; -1 when the file holds none.
double recorded_dpi(const std::string& path)
{
    const std::string ext = fs::path(path).extension().string();
    const std::string bytes = quelmtest::ReadFileBytes(path);
    const auto u8 = [&](std::size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u; };
    if (ext == ".png") {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        double dpi = -1;
        if (!setjmp(png_jmpbuf(png))) {
            png_init_io(png, f);
            png_read_info(png, info);
            png_uint_32 x = 0, y = 0;
            int unit = 0;
            if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x == y) dpi = x * 0.0254;
        }
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return dpi;
    }
    if (ext == ".bmp") {
        const std::uint32_t x = u8(38) | u8(39) << 8 | u8(40) << 16 | u8(41) << 24;
        const std::uint32_t y = u8(42) | u8(43) << 8 | u8(44) << 16 | u8(45) << 24;
        return x != 0 && x == y ? x * 0.0254 : -1;
    }
    if (ext == ".jpg") {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, f);
        jpeg_read_header(&info, TRUE);
        const double dpi = info.density_unit == 1 && info.X_density == info.Y_density ? info.X_density
                           : info.density_unit == 2 && info.X_density == info.Y_density ? info.X_density * 2.54
                                                                                          : -1;
        jpeg_destroy_decompress(&info);
        std::fclose(f);
        return dpi;
    }
    if (ext == ".tif") {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        float x = 0, y = 0;
        std::uint16_t unit = 0;
        double dpi = -1;
        if (t && TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) &&
            TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit) && x == y)
            dpi = unit == RESUNIT_INCH ? x : unit == RESUNIT_CENTIMETER ? x * 2.54 : -1;
        if (t) TIFFClose(t);
        return dpi;
    }
    if (ext == ".pcx") return (u8(12) | u8(13) << 8) == (u8(14) | u8(15) << 8) ? (u8(12) | u8(13) << 8) : -1;
    if (ext == ".psd") {
        const std::size_t at = bytes.find(std::string("8BIM\x03\xED", 6));
        if (at == std::string::npos) return -1;
        const std::uint32_t fixed = u8(at + 12) << 24 | u8(at + 13) << 16 | u8(at + 14) << 8 | u8(at + 15);
        return fixed / 65536.0;
    }
    return -1;
}

TEST(BatchExport, EveryPictureWithAResolutionFieldRecordsTheResolutionItWasMadeAt)
{
    // at a resolution asked for, and at a size in pixels (laid out eight inches wide)
    graph_folder g;
    for (const char* ext : {"png", "bmp", "jpg", "tif", "pcx", "psd"})
        for (const auto& [options, dpi] : {std::pair<std::string, double>{"l,60", 60}, {"f24,400,300", 50}}) {
            const std::string file = std::string("r.") + ext, value = file + "," + options;
            SCOPED_TRACE(value);
            const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-@", value.c_str()});
            ASSERT_EQ(rr.status, 0) << rr.err;
            EXPECT_NEAR(recorded_dpi(g.dir.file(file)), dpi, 0.05);
            fs::remove(g.dir.file(file));
        }
}

TEST(BatchExport, SixteenBitPicturesOnlyBmpStoresAreWrittenWithTwentyFourBits)
{
    // PCX, PSD and TIFF (and PNG and TGA) have no 16-bit layout here: the picture is kept whole
    // at 24 bits rather than leaving an empty file behind a successful run
    graph_folder g;
    struct row { const char* value; const char* file; };
    const row rows[] = {{"s.pcx,f16,300,200", "s.pcx"}, {"s.psd,f16,300,200", "s.psd"}, {"s.tif,f16,300,200", "s.tif"},
                        {"s.png,f16,300,200", "s.png"}, {"s.tga,f16,300,200", "s.tga"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-@", r.value});
        ASSERT_EQ(rr.status, 0) << rr.err;
        const std::string path = g.dir.file(r.file), bytes = quelmtest::ReadFileBytes(path);
        ASSERT_GT(bytes.size(), 1000u);
        const std::string ext = fs::path(r.file).extension().string();
        int w = 0, h = 0, bits = 0;
        if (ext == ".tif") {
            tiff_size(path, w, h, bits);
            EXPECT_EQ(bits, 24);
            continue;
        }
        if (ext == ".pcx") EXPECT_EQ(bytes[3] * bytes[65], 24) << "bits per plane times planes";
        if (ext == ".psd") {
            EXPECT_EQ(bytes[13], 3) << "three channels";
            EXPECT_EQ(bytes[23], 8) << "of 8 bits";
        }
        if (ext == ".png") {
            png_size(path, w, h, bits);
            EXPECT_EQ(bits, PNG_COLOR_TYPE_RGB);
        }
        if (ext == ".tga") EXPECT_EQ(bytes[16], 24);
        read_back(path, w, h);
        EXPECT_LE(std::abs(w - 300), 2);
        EXPECT_LE(std::abs(h - 200), 2);
    }
}

TEST(BatchExport, FailuresExitNonZeroAndLeaveNoFile)
{
    graph_folder g;
    struct row { QStringList args; const char* message; };
    const row rows[] = {
        {{"-c", "UserDefinedGraph.set", "-@", "out.xyz,l"}, "wrong output filetype!"},
        {{"-c", "Missing.set", "-@", "out.png,l,50"}, "Cannot open Missing.set"},
        {{"-c", "UserDefinedGraph.set", "-@", "out.png"}, "picture size"},
        {{"-c", "UserDefinedGraph.set", "-@"}, "output file name"},
        {{"-c", "UserDefinedGraph.set", "-@", "nofolder/out.png,l,50"}, "nofolder/out.png"},
        // sizes past what can be drawn in memory, or past the int range, are refused, not wrapped
        {{"-c", "UserDefinedGraph.set", "-@", "out.png,f24,4294967396,200"}, "The picture size 4294967396 x 200 is too large"},
        {{"-c", "UserDefinedGraph.set", "-@", "out.png,f24,20000,20000"}, "is too large"},
        {{"-c", "UserDefinedGraph.set", "-@", "out.png,l,99999999999"}, "is too large"},
    };
    const auto before = g.files();
    for (const row& r : rows) {
        const run_result rr = g.run(r.args);
        EXPECT_NE(rr.status, 0) << r.args.join(' ').toStdString();
        EXPECT_NE(rr.err.find(r.message), std::string::npos) << rr.err;
    }
    auto after = g.files();
    after.erase(std::remove(after.begin(), after.end(), "data.xy"), after.end());
    EXPECT_EQ(after, before) << "no picture and no temporary file stays behind";
}

// A picture cut short by a full disk (the file-size limit here, with its signal ignored, so that a
// write fails as on a full disk) fails the export, whether a write in the middle fails or only the
// last flush of the buffered bytes at the close, and the message names the file asked for, not the
// temporary file the export writes first; neither file stays. (The last flush went unchecked: a
// small picture missing its last bytes was renamed onto the name asked for as if written.)
TEST(BatchExport, APictureCutShortByAFullDiskFailsAndNamesTheFileAskedFor)
{
    graph_folder g;
    // (a picture drawn in bands, one drawn whole and written by libpng, one of a few kB that the
    // C library holds whole until the file is closed, and a BMP)
    for (const char* shape : {"f24,1600,1200", "l,50", "f24,100,80", "f24,160,100"}) {
        const std::string name = std::string(shape) == "f24,160,100" ? "out.bmp" : "out.png";
        SCOPED_TRACE(shape);
        const QStringList args{"-c", "UserDefinedGraph.set", "-@", QString::fromStdString(name + "," + shape)};
        ASSERT_EQ(g.run(args).status, 0);
        const auto whole = static_cast<rlim_t>(fs::file_size(g.dir.file(name)));
        fs::remove(g.dir.file(name));
        const auto before = g.files();
        for (const rlim_t limit : {whole / 2, whole - 1}) {
            SCOPED_TRACE(std::to_string(limit) + " of " + std::to_string(whole) + " bytes");
            QProcess p;
            g.prepare(p);
            p.setChildProcessModifier([limit] {
                const rlimit l{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &l);
                ::signal(SIGXFSZ, SIG_IGN);
            });
            p.start(PLOTWELL_EXE, args);
            const run_result rr = graph_folder::finish(p);
            EXPECT_NE(rr.status, 0) << rr.err;
            EXPECT_NE(rr.err.find("Cannot write " + name + " "), std::string::npos) << rr.err;
            EXPECT_EQ(rr.err.find(name + "."), std::string::npos) << "the temporary file named: " << rr.err;
            EXPECT_EQ(g.files(), before) << "no picture and no temporary file stays behind";
        }
    }
}

// A picture that cannot be read for a colour's fill or for a picture marker (missing, or cut short)
// is named, with what is drawn without it, and the chart is written: before, the fill was plain and
// the marker was left out without a word.
TEST(BatchExport, PicturesOfFillsAndMarkersThatCannotBeReadAreNamed)
{
    graph_folder g;
    // (a BMP cut off in its header)
    quelmtest::WriteFileBytes(g.dir.file("cut.bmp"), std::string("BM\x36\x03\0\0\0\0\0\0\x36\0\0\0(\0\0\0", 18));
    quelmtest::WriteFileBytes(g.dir.file("marker.33"), std::string("BM\x36\x03\0\0", 6));
    quelmtest::WriteFileBytes(g.dir.file("p.set"), "DEFAULT_DIR .\nX_AXIS 0 4\nY_AXIS 0 10\nDATA d.dat 1 2\nDATA d.dat 1 2\n"
                                                   "DATA d.dat 1 2\nDRAW_BARS 2 0 0\nDRAW_LINES 0 0 0\nDRAW_MARKERS 0 33 34\n"
                                                   "BITMAP_COLOR 2 cut.bmp\nBITMAP_COLOR 3 none.bmp\n");
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 5\n3 4\n");
    const run_result rr = g.run({"-c", "p.set", "-@", "out.png,l,50"});
    EXPECT_EQ(rr.status, 0) << rr.err;
    EXPECT_TRUE(fs::exists(g.dir.file("out.png")));
    for (const char* said : {"cut.bmp of colour 2 cannot be read", "none.bmp of colour 3 cannot be read",
                             "marker.33 of marker 33 cannot be read", "marker.34 of marker 34 cannot be read"})
        EXPECT_NE(rr.err.find(said), std::string::npos) << said << " in: " << rr.err;
}

// plotwell runs the program of the run in its place (its exit status is the run's): an export run
// draws without the widget and printing libraries, a print loads them, and a program that is not
// beside plotwell fails the run with the reason.
namespace {
// A PNG's pixels as libpng reads them (whatever the file's colour type): rows of red, green and
// blue; empty where libpng refuses the file.
std::vector<std::uint8_t> png_pixels(const std::string& path, int& w, int& h)
{
    std::vector<std::uint8_t> pixels;
    w = h = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA, nullptr);
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    const int channels = png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    pixels.resize(std::size_t(w) * std::size_t(h) * 3);
    std::uint8_t* to = pixels.data();
    for (int y = 0; y < h; ++y) {
        const png_bytep row = rows[y];
        if (channels == 3) {
            std::memcpy(to, row, std::size_t(w) * 3);
            to += std::size_t(w) * 3;
            continue;
        }
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) *to++ = row[x * channels + (channels >= 3 ? c : 0)];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pixels;
}

// A 24-bit BMP file of the size whose pixel (x, y), y from the top, is colour(x, y) as 0xRRGGBB.
std::string bmp(int width, int height, const std::function<std::uint32_t(int x, int y)>& colour)
{
    std::string b;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b += char((v >> (8 * k)) & 0xFF);
    };
    const int stride = (width * 3 + 3) / 4 * 4;
    b += "BM";
    put(static_cast<std::uint32_t>(54 + stride * height), 4), put(0, 4), put(54, 4);
    put(40, 4), put(static_cast<std::uint32_t>(width), 4), put(static_cast<std::uint32_t>(height), 4), put(1, 2), put(24, 2);
    put(0, 4), put(static_cast<std::uint32_t>(stride * height), 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) put(colour(x, y), 3); // blue, green, red
        for (int p = width * 3; p < stride; ++p) b += '\0';
    }
    return b;
}

// How a picture drawn in bands differs from the same drawn whole (rows of red, green and blue of
// one width): the pixels that differ, the most levels one of their channels differs by, and the
// first rows they lie on.
struct banded_difference {
    long pixels = 0;
    int most_levels = 0;
    std::string rows;
};
banded_difference banded_difference_of(const std::vector<std::uint8_t>& banded, const std::vector<std::uint8_t>& whole,
                                       int width)
{
    banded_difference d;
    if (banded.size() != whole.size()) return {-1, 255, " (of other sizes)"};
    int last_row = -1, rows = 0;
    for (std::size_t i = 0; i + 2 < banded.size(); i += 3) {
        int levels = 0;
        for (std::size_t c = i; c < i + 3; ++c) levels = std::max(levels, std::abs(int(banded[c]) - int(whole[c])));
        if (levels == 0) continue;
        ++d.pixels;
        d.most_levels = std::max(d.most_levels, levels);
        const int row = int(i / 3 / std::size_t(std::max(width, 1)));
        if (row != last_row && ++rows <= 20) d.rows += " " + std::to_string(row);
        last_row = row;
    }
    return d;
}

// The program started in the folder with the environment's additions (and a file of the folder
// as its standard input, where one is named), and its end: the exit status and the kernel's count
// of its peak resident memory in kB (through the starter, a small program of its own: a process
// forked from this one would count this program's memory at the fork as its own peak).
struct measured_run {
    pid_t starter = -1;
    std::string report;
};
measured_run start_measured(const std::string& folder, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env, const std::string& name,
                            const std::string& input = {})
{
    measured_run run{-1, folder + "/" + name + ".peak"};
    std::vector<std::string> words{PEAK_STARTER_EXE, run.report, PLOTWELL_EXE};
    words.insert(words.end(), args.begin(), args.end());
    run.starter = fork();
    if (run.starter == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!input.empty()) {
            const int fd = open(input.c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(125);
        }
        for (const std::string& e : extra_env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(PEAK_STARTER_EXE, argv.data());
        _exit(127);
    }
    return run;
}
std::pair<int, long> finish_measured(const measured_run& run)
{
    int status = 0;
    if (run.starter <= 0 || waitpid(run.starter, &status, 0) != run.starter) return {-1, 0};
    int code = -1;
    long peak = 0;
    std::istringstream(quelmtest::ReadFileBytes(run.report)) >> code >> peak;
    return {code, peak};
}
// The exit status and the processor time in seconds of a measured run that has ended.
std::pair<int, double> processor_time_of(const measured_run& run)
{
    finish_measured(run);
    int code = -1;
    long peak = 0;
    double seconds = -1;
    std::istringstream(quelmtest::ReadFileBytes(run.report)) >> code >> peak >> seconds;
    return {code, seconds};
}
} // namespace

// A small drawing's PNG is drawn a band of rows at a time: the bands' picture has the pixels of the
// picture drawn whole (the plain way, QUELM_PLAIN_PATHS=1), read back by libpng, but for a few
// pixels of letters' grey edges by a few levels (whatever the fonts), over every
// plot kind (lines, steps, markers that are stamped, bars, areas, dashes, logarithmic axes, many
// series, one data file's series selected by many DATA lines, a curve of what the selection
// summed, also of data read once from standard input, alone and in a job) with axis numbers,
// labels and a legend in antialiased letters, hatched bars, and sizes whose bands end inside the
// picture, that are one band high or are cropped to what was drawn. Bar and marker charts whose
// settings change while they are drawn (bars widen the x range, markers of the settings are read
// before the axes are scaled, a job's graphs have ranges of their own) are among them: their later
// bands replay the first band's calls under the settings of each call. Shape and picture markers
// reaching to each band's edge, in lists and one at a time, are among them too: a band passes over
// those wholly outside it.
TEST(BatchExport, APictureDrawnInBandsHasThePixelsOfOneDrawnWhole)
{
    quelmtest::TempDir dir;
    struct picture {
        std::string name, settings, data, size;
        std::string job = {}; // (a job file drawing the settings, instead of the settings alone)
        std::map<std::string, std::string> files = {}; // (more files of the folder, by name)
    };
    std::vector<picture> pictures;
    // (under the sanitizers, which look for bad accesses on each kind's way, pictures of fewer rows,
    // three bands or more still, the last one ending inside the picture)
    const bool sanitized = quelmtest::Sanitized();
    for (const plotwell_kinds::plot_kind& k : plotwell_kinds::plot_kinds(0.2))
        pictures.push_back({k.name, k.settings, k.data, sanitized ? "1600,700" : "1600,1200"});
    const plotwell_kinds::plot_kind lines = plotwell_kinds::plot_kinds(0.2).front();
    for (const char* size : {"1000,700", "600,2400", "640,100", sanitized ? "2000,700" : "2000,3001"})
        pictures.push_back({std::string("lines-") + size, lines.settings, lines.data, size});
    std::string labels = "NO_AXIS\nX_AXIS 0 10\nY_AXIS 0 10\nDRAW_LINES 0\nDRAW_LABELS ! 1 2 3\nXY_COLUMNS 1,2\n";
    std::string words;
    for (int i = 0; i < 300; ++i)
        words += std::to_string(0.3 + (i * 37 % 97) / 10.0) + " " + std::to_string(0.2 + (i * 53 % 96) / 10.0) +
                 (i % 3 ? " Wörter\n" : " µg/l\n");
    pictures.push_back({"labels", labels, words, "1600,1200"});
    pictures.push_back({"labels-cropped", "NO_BOX\n" + labels, words, "1200,1600"});
    std::string hatched = "XY_COLUMNS 1,2 1,3\nX_AXIS 0 11\nY_AXIS 0 10\nDRAW_BARS ALL\nDRAW_LINES 0 0\n"
                          "PATTERNS 1,3 2,5\nX_TEXT Säulen\nLEGEND Erste Zweite\n";
    std::string bars;
    for (int i = 1; i <= 10; ++i) bars += std::to_string(i) + " " + std::to_string(1 + i * 7 % 8) + " " + std::to_string(1 + i * 3 % 7) + "\n";
    pictures.push_back({"hatched-bars-with-legend", hatched, bars, "1600,1200"});
    // (one data file of 32 series named in 32 DATA lines: its rows are selected once for the
    // bands, and the file counts once, not once a line, for whether the picture is drawn in bands)
    std::string many_series = "X_AXIS 1 300\nY_AXIS 0 33\nLEGEND ALL\n", columns;
    for (int k = 2; k <= 33; ++k) many_series += "DATA d.dat 1 " + std::to_string(k) + "\n";
    for (int row = 1; row <= 300; ++row) {
        columns += std::to_string(row);
        for (int k = 0; k < 32; ++k) columns += " " + std::to_string(k + 0.5 + 0.4 * std::sin(row / 9.0 + k));
        columns += "\n";
    }
    pictures.push_back({"many-series", many_series, columns, "1600,1200"});
    // (a curve of the variable that the selection's column expression sums: every band draws it
    // where the first one does)
    pictures.push_back({"curve-of-selected-sum",
                        "X_AXIS 0 10\nY_AXIS 0 10\nDATA d.dat 1 2\nDATA d.dat 1 S=S+$2\nDRAW_EXPRESSION S/55*X 0 10 50\n",
                        "1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n8 8\n9 9\n10 10\n", "1600,1200"});
    // (the same from standard input, which the first band reads to its end: the bands after it
    // draw the rows and the sum it selected)
    pictures.push_back({"curve-of-sum-from-standard-input",
                        "X_AXIS 0 10\nY_AXIS 0 10\nDATA stdin 1 2\nDATA stdin 1 S=S+$2\nDRAW_EXPRESSION S/55*X 0 10 50\n",
                        pictures.back().data, "1600,1200"});
    // (and in a job, whose later calls go on from the variables of the calls before them)
    pictures.push_back({"job-curve-of-sum-from-standard-input", pictures.back().settings, pictures.back().data,
                        "1600,1200", "XY -c s.set -V 0,30,100,100\nTITLE 'Über alles' 50m,10 3\n"});

    // (the later bands are made from the calls the first band's drawing made: texts beyond Latin-1
    // in the title, the axes' texts and the legend; lines three pixels wide, dashed and solid, and
    // markers of a few sizes and looks, all crossing the bands' edges again and again; a date on
    // a job's page, drawn where it lies across an edge)
    const std::string beyond_latin_1 = "TITLE_1 Düngung – „Sickerwasser“ 5 ‰ für 3 € in Łódź\n"
                                       "X_TEXT Tage seit Erdős\nY_TEXT µg/L (‰)\nLEGEND 'Meßstelle ő' 'Zweite – €'\n";
    std::string zigzag;
    for (int i = 0; i <= 60; ++i)
        zigzag += std::to_string(i / 6.0) + " " + std::to_string(5 + 4.6 * std::sin(i * 0.9)) + " " +
                  std::to_string(5 + 4.4 * std::cos(i * 0.7)) + "\n";
    pictures.push_back({"texts-beyond-latin-1",
                        "X_AXIS 0 10\nY_AXIS 0.1 100 ! ! ! 1\nXY_COLUMNS 1,2 1,3\n" + beyond_latin_1, zigzag,
                        "1600,1200"});
    pictures.push_back({"wide-lines-and-markers-across-band-edges",
                        "X_AXIS 0 10\nY_AXIS 0 10\nXY_COLUMNS 1,2 1,3\nLINE_WIDTH 3\nDRAW_LINES 1 3\n"
                        "DRAW_MARKERS 7 4\nMARKER_SIZE 2.5 0.6\n" + beyond_latin_1,
                        zigzag, "1600,1200"});
    pictures.push_back({"wide-lines-and-markers-across-band-edges-small", pictures.back().settings, zigzag, "800,600"});
    pictures.push_back({"date-on-a-job-page", pictures.back().settings, zigzag, "1600,1200",
                        "XY -c s.set d.dat -V 0,20,100,100\nDATE 30m,11.5 4\nDATE 70m,5.4 4 1\n"});

    // (bar and marker charts whose settings change while they are drawn: the x range of bars is
    // widened by a bar's room at each end once the page is open; shape and picture markers are read
    // with the settings, before the axes are scaled from the data; markers sized in x units are drawn
    // under their own graph's range on a job page of graphs with ranges of their own. The later
    // bands make each call under the settings it was made under: under the settings the drawing
    // ended with, the first graph's markers of the job page come out of another size)
    std::map<std::string, std::string> marker_files{
        {"marker.20", "2\n0 5 1\n-1 -1\n1 -1\n1 1\n-1 1\n-1 -1\n2 4 0\n0 -1.5\n1.5 0\n0 1.5\n-1.5 0\n"},
        {"marker.30", bmp(20, 30, [](int x, int y) { return (x / 5 + y / 5) % 2 ? 0x2080E0u : 0xE04020u; })},
        {"fill.bmp", bmp(16, 16, [](int x, int y) { return (x / 4 + y / 4) % 2 ? 0x2080E0u : 0xE0E020u; })}};
    const std::string scaled_bars = "DEFAULT_DIR .\nXY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_BARS ALL\n" + beyond_latin_1;
    pictures.push_back({"bars-on-scaled-axes", scaled_bars, bars, "1600,1200"});
    pictures.push_back({"bars-on-scaled-axes-last-band-one-row", scaled_bars, bars, "1600,1153"});
    pictures.push_back({"stacked-bars-with-picture-fills", scaled_bars + "STACK_DATA\nBITMAP_COLOR 2 fill.bmp\n", bars,
                        "1600,1200", "", marker_files});
    pictures.push_back({"justified-bars-on-a-logarithmic-axis", scaled_bars + "JUSTIFY_BARS\nY_AXIS 0.5 10 ! ! ! 1\n", bars,
                        "1000,777"});
    const std::string scaled_markers = "DEFAULT_DIR .\nXY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_MARKERS 20 30,0.8\n" + beyond_latin_1;
    pictures.push_back({"shape-and-picture-markers-on-scaled-axes", scaled_markers, bars, "1600,1200", "", marker_files});
    pictures.push_back({"lines-markers-and-bars", "DEFAULT_DIR .\nXY_COLUMNS 1,2 1,3 1,2\nDRAW_LINES 0 0 1\nDRAW_BARS 1 0 0\n"
                        "DRAW_MARKERS 0 20 0\n" + beyond_latin_1, bars, "800,600", "", marker_files});
    std::map<std::string, std::string> job_files = marker_files;
    job_files["b.set"] = scaled_bars;
    job_files["w.set"] = "DEFAULT_DIR .\nXY_COLUMNS 1,2 1,3\nX_AXIS 0 40\nDRAW_LINES 0 0\nDRAW_MARKERS 30,3,0 20,2\n";
    pictures.push_back({"job-page-of-graphs-with-ranges-of-their-own",
                        "DEFAULT_DIR .\nXY_COLUMNS 1,2 1,3\nDRAW_LINES 0 0\nDRAW_MARKERS 30,2,0 7,0.5\n", bars, "1600,1200",
                        "XY -c w.set d.dat -V 0,0,50,100\nXY -c s.set d.dat -V 50,0,100,50\n"
                        "XY -c b.set d.dat -V 50,50,100,100\nTITLE 'Über alles – € „Seite“ ‰ Ł ő' 50m,10 3\n"
                        "DATE 30m,11.5 4\n",
                        job_files});

    // (shape and picture markers a pixel or two apart down the picture, so that some reach just to
    // each band's edge, or a row past it: a band passes over the markers wholly above or below it,
    // and one whose last row, or its outline's, lies in the band is drawn there. Shape 21 reaches
    // below its point only, 22 is an open line above it, a point a line; the last band is a row high)
    std::map<std::string, std::string> shape_files = marker_files;
    shape_files["marker.21"] = "1\n2 3 1\n-0.5 0\n0.5 0\n0 -3\n";
    shape_files["marker.22"] = "1\n0 4 2\n-1 0\n-0.5 2\n0.5 2.5\n1 0\n";
    std::string shapes_down;
    for (int i = 0; i < 500; ++i)
        shapes_down += std::to_string(0.3 + (i * 37 % 97) / 10.0) + " " + std::to_string(i / 49.9) + " " +
                       std::to_string(10 - i / 49.9) + " " + std::to_string(0.05 + i / 50.3) + " " +
                       std::to_string(9.9 - i / 50.7) + "\n";
    const std::string shape_markers = "DEFAULT_DIR .\nNO_AXIS\nNO_LEGEND\nX_AXIS 0 10\nY_AXIS 0 10\n"
                                      "XY_COLUMNS 1,2 1,3 1,4 1,5\nDRAW_LINES 0 0 0 0\nDRAW_MARKERS 20 21 22 30,0.15\n"
                                      "MARKER_SIZE 0.25\n";
    pictures.push_back({"shape-and-picture-markers-across-band-edges", shape_markers, shapes_down, "1600,1200", "", shape_files});
    pictures.push_back({"shape-and-picture-markers-across-band-edges-last-band-one-row", shape_markers, shapes_down, "800,641",
                        "", shape_files});
    // (and one at a time, each MARKER line of a job one marker: shapes 20 to 22 under the shapes a
    // graph of the page read, some three pixels apart down the page, of five colours)
    std::string single_markers = "XY -c s.set d.dat -V 0,0,100,100\n";
    for (int i = 0; i < 450; ++i)
        single_markers += "MARKER " + std::to_string(3 + i * 37 % 94) + "," + std::to_string(i / 4.5) + " " +
                          std::to_string(20 + i % 3) + " 0.3 " + std::to_string(i % 5) + "\n";
    pictures.push_back({"single-shape-markers-of-a-job-across-band-edges", shape_markers, shapes_down, "1600,1200",
                        single_markers, shape_files});
    pictures.push_back({"single-shape-markers-of-a-job-across-band-edges-last-band-one-row", shape_markers, shapes_down,
                        "800,641", single_markers, shape_files});

    // (each picture's two runs side by side, each in a folder of its own: a drawing selects its
    // rows into a file of its folder, which the bands read again)
    for (const picture& p : pictures) {
        SCOPED_TRACE(p.name + " at " + p.size);
        const std::string folder = dir.file(p.name), plain_folder = folder + "/plain";
        for (const std::string& f : {folder, plain_folder}) {
            fs::create_directories(fs::path(f) / "win");
            quelmtest::WriteFileBytes(f + "/s.set", p.settings);
            quelmtest::WriteFileBytes(f + "/d.dat", p.data);
            quelmtest::WriteFileBytes(f + "/j.job", p.job);
            for (const auto& [name, bytes] : p.files) quelmtest::WriteFileBytes(f + "/" + name, bytes);
        }
        const std::vector<std::string> env{"QUELM_WINDIR=" + folder + "/win", "QT_QPA_PLATFORM=offscreen"};
        const std::vector<std::string> plain_env{"QUELM_WINDIR=" + plain_folder + "/win", "QT_QPA_PLATFORM=offscreen",
                                                 "QUELM_PLAIN_PATHS=1"};
        const auto call = [&p](const std::string& file) -> std::vector<std::string> {
            if (!p.job.empty()) return {"-j", "j.job", "-@", file + ",f24," + p.size};
            return {"-c", "s.set", "d.dat", "-@", file + ",f24," + p.size};
        };
        const measured_run banded_run = start_measured(folder, call("bands.png"), env, "bands", "d.dat");
        const measured_run whole_run =
            start_measured(plain_folder, call("../whole.png"), plain_env, "whole", "d.dat");
        const auto [banded_status, banded_peak] = finish_measured(banded_run);
        const auto [whole_status, whole_peak] = finish_measured(whole_run);
        ASSERT_EQ(banded_status, 0);
        ASSERT_EQ(whole_status, 0);
        int bw = 0, bh = 0, ww = 0, wh = 0;
        const std::vector<std::uint8_t> banded = png_pixels(folder + "/bands.png", bw, bh);
        const std::vector<std::uint8_t> whole = png_pixels(folder + "/whole.png", ww, wh);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(bw, ww);
        EXPECT_EQ(bh, wh);
        // (with some fonts the renderer shades a few pixels of a letter's grey edge a level or few
        // otherwise in a band than in the whole picture; a lost or moved line, mark or letter
        // differs in many more pixels or by far more levels)
        const banded_difference d = banded_difference_of(banded, whole, ww);
        EXPECT_TRUE(d.pixels <= 64 && d.most_levels <= 8)
            << d.pixels << " pixels differ, by up to " << d.most_levels << " of 255 levels, on rows" << d.rows;
        // (the kernel's count: the bands hold a part of the picture at a time, and the rows of a
        // line are kept as the little they differ by; its 1600 x 1200 pixels are 5.5 MB drawn whole.
        // The plain way holds about 3.7 MB more than the same picture drawn whole otherwise, so
        // that only bands come 6 MB below it)
        if ((p.name == "lines" || p.name == "many-series") && !sanitized)
            EXPECT_LT(banded_peak + 6000, whole_peak) << "kB";
    }
}

// Picture markers in a PNG drawn in bands: each band shows the markers' pixels the picture drawn
// whole shows, and the bands take about the processor time of the whole (each band resampled every
// marker whole again: a marker of a few inches, or one larger than the page and cut at it, took
// 20 times as long at 300 dots per inch, minutes at 600).
TEST(BatchExport, PictureMarkersDrawnInBandsAreResampledOnce)
{
    quelmtest::TempDir dir;
    const std::string folder = dir.file("markers"), plain_folder = folder + "/plain";
    for (const std::string& f : {folder, plain_folder}) {
        fs::create_directories(fs::path(f) / "win");
        // (marker 30 two x units wide, taller than the page; 31 on white, which is left out around it)
        quelmtest::WriteFileBytes(f + "/s.set", "DEFAULT_DIR .\nNO_AXIS\nNO_LEGEND\nX_AXIS 0 4\nY_AXIS 0 10\nDATA d.dat 1 2\n"
                                                "DATA d.dat 1 3\nDRAW_LINES 0 0\nDRAW_MARKERS 30,2 31,0.8\n");
        quelmtest::WriteFileBytes(f + "/d.dat", "1 2 8\n2 6 5\n3 9 2\n");
        quelmtest::WriteFileBytes(f + "/marker.30", bmp(20, 30, [](int x, int y) { return (x / 5 + y / 5) % 2 ? 0x2080E0u : 0xE04020u; }));
        quelmtest::WriteFileBytes(f + "/marker.31", bmp(24, 24, [](int x, int y) {
                                      return (x - 11.5) * (x - 11.5) + (y - 11.5) * (y - 11.5) < 100 ? 0x20A020u : 0xFFFFFFu;
                                  }));
    }
    const std::vector<std::string> call{"-c", "s.set", "-@", "out.png,l24,300"};
    const measured_run banded_run = start_measured(folder, call, {"QUELM_WINDIR=" + folder + "/win", "QT_QPA_PLATFORM=offscreen"}, "bands");
    const auto [banded_status, banded_seconds] = processor_time_of(banded_run);
    const measured_run whole_run = start_measured(
        plain_folder, call, {"QUELM_WINDIR=" + plain_folder + "/win", "QT_QPA_PLATFORM=offscreen", "QUELM_PLAIN_PATHS=1"}, "whole");
    const auto [whole_status, whole_seconds] = processor_time_of(whole_run);
    ASSERT_EQ(banded_status, 0);
    ASSERT_EQ(whole_status, 0);
    int bw = 0, bh = 0, ww = 0, wh = 0;
    const std::vector<std::uint8_t> banded = png_pixels(folder + "/out.png", bw, bh);
    const std::vector<std::uint8_t> whole = png_pixels(plain_folder + "/out.png", ww, wh);
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(bw, ww);
    ASSERT_EQ(bh, wh);
    // (the PNG is drawn in bands at all: its 1875 pixel rows are many bands of 64)
    ASSERT_GT(bh, 1000);
    // (both markers are drawn: pixels of the colours of each)
    const auto pixels_of = [&whole](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < whole.size(); i += 3) n += whole[i] == r && whole[i + 1] == g && whole[i + 2] == b;
        return n;
    };
    EXPECT_GT(pixels_of(0xE0, 0x40, 0x20), 100000u);
    EXPECT_GT(pixels_of(0x20, 0xA0, 0x20), 10000u);
    const banded_difference d = banded_difference_of(banded, whole, ww);
    EXPECT_EQ(d.pixels, 0) << d.pixels << " pixels differ, by up to " << d.most_levels << " of 255 levels, on rows" << d.rows;
    EXPECT_LT(banded_seconds, 2 * whole_seconds + 1) << "s of processor time, drawn whole " << whole_seconds << " s";
}

// Markers of a batch are drawn once a pixel: a batch of a few markers keeps the pixels it drew in
// a set, a large one in the page's bits, as the plain way (QUELM_PLAIN_PATHS=1) does for every
// batch. Both ways give the same PostScript page and metafile, for batches small and large with
// markers on the same pixels in any order and beyond the page.
TEST(BatchExport, MarkersOnTheSamePixelsAreDrawnOnceHoweverTheBatchKeepsThem)
{
    quelmtest::TempDir dir;
    for (const int points : {300, 40000}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        std::string data;
        for (int i = 0; i < points; ++i) {
            // (places a fraction of a pixel apart along a slow rise and scattered, a third of them
            // again in another order; every 50th far beyond the axes)
            const int place = i % 3 == 2 ? (i * 7) % (points / 3 + 1) : i;
            const double x = i % 50 == 49 ? 1e6 : 0.5 + (place % 2400) * 0.004;
            data += std::to_string(x) + " " + std::to_string(2 + (place % 2400) * 0.001) + " " +
                    std::to_string(0.5 + (place * 61 % 900) / 100.0) + "\n";
        }
        const std::string folder = dir.file("markers-" + std::to_string(points));
        fs::create_directories(fs::path(folder) / "win");
        quelmtest::WriteFileBytes(folder + "/s.set", "NO_AXIS\nX_AXIS 0 10\nY_AXIS 0 10\nDRAW_MARKERS 7 3\n"
                                                     "MARKER_SIZE 0.2 0.3\nDRAW_LINES 0 0\nXY_COLUMNS 1,2 1,3\n");
        quelmtest::WriteFileBytes(folder + "/d.dat", data);
        const std::vector<std::string> env{"QUELM_WINDIR=" + folder + "/win", "QT_QPA_PLATFORM=offscreen"};
        std::vector<std::string> plain_env = env;
        plain_env.push_back("QUELM_PLAIN_PATHS=1");
        for (const char* output : {"ps", "emf"}) {
            SCOPED_TRACE(output);
            std::vector<std::string> sides;
            for (const bool plain : {false, true}) {
                const std::string name = std::string(plain ? "plain." : "kept.") + output;
                const std::vector<std::string> args =
                    std::string(output) == "ps"
                        ? std::vector<std::string>{"-c", "s.set", "d.dat", "-lC", "-S", name, "-@", "unused.png,f24,10,10"}
                        : std::vector<std::string>{"-c", "s.set", "d.dat", "-@", name + ",f24,1600,1200"};
                const auto [status, peak] = finish_measured(start_measured(folder, args, plain ? plain_env : env, name));
                (void)peak;
                ASSERT_EQ(status, 0);
                sides.push_back(quelmtest::ReadFileBytes(folder + "/" + name));
            }
            ASSERT_GT(sides[0].size(), 1000u);
            EXPECT_TRUE(sides[0] == sides[1]) << "the two ways differ";
        }
    }
}

// An export run gives back the pages only its start read (and measures texts from the font files
// until one needs the toolkit, which then starts): its metafile and PostScript page of labels are
// those of the plain way (QUELM_PLAIN_PATHS=1: every page kept, every text the toolkit's), and its
// peak memory is below the plain way's.
TEST(BatchExport, AnExportRunWithoutItsStartsPagesWritesWhatThePlainWayWrites)
{
    quelmtest::TempDir dir;
    std::string data;
    for (int i = 0; i < 400; ++i)
        data += std::to_string(0.3 + (i * 37 % 97) / 10.0) + " " + std::to_string(0.2 + (i * 53 % 96) / 10.0) +
                (i % 3 ? " w" + std::to_string(i % 100) + "\n" : " µg/l\n");
    // (the last label's letters are not measured from the font file: the toolkit starts for it)
    data += "5 5 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\n";
    const std::string folder = dir.file("labels");
    fs::create_directories(fs::path(folder) / "win");
    quelmtest::WriteFileBytes(folder + "/s.set", "NO_AXIS\nX_AXIS 0 10\nY_AXIS 0 10\nDRAW_LINES 0\n"
                                                 "DRAW_LABELS ! 1 2 3\nXY_COLUMNS 1,2\n");
    quelmtest::WriteFileBytes(folder + "/d.dat", data);
    const std::vector<std::string> env{"QUELM_WINDIR=" + folder + "/win", "QT_QPA_PLATFORM=offscreen"};
    std::vector<std::string> plain_env = env;
    plain_env.push_back("QUELM_PLAIN_PATHS=1");
    for (const char* output : {"emf", "ps"}) {
        SCOPED_TRACE(output);
        std::vector<std::string> sides;
        std::vector<long> peaks;
        for (const bool plain : {false, true}) {
            const std::string name = std::string(plain ? "plain." : "given-back.") + output;
            const std::vector<std::string> args =
                std::string(output) == "ps"
                    ? std::vector<std::string>{"-c", "s.set", "d.dat", "-lC", "-S", name, "-@", "unused.png,f24,10,10"}
                    : std::vector<std::string>{"-c", "s.set", "d.dat", "-@", name + ",f24,1600,1200"};
            const auto [status, peak] = finish_measured(start_measured(folder, args, plain ? plain_env : env, name));
            ASSERT_EQ(status, 0);
            sides.push_back(quelmtest::ReadFileBytes(folder + "/" + name));
            peaks.push_back(peak);
        }
        ASSERT_GT(sides[0].size(), 1000u);
        EXPECT_TRUE(sides[0] == sides[1]) << "the two ways differ";
        EXPECT_LT(peaks[0] + 1024, peaks[1]) << "kB";
    }
}

// The font files an export measures its texts from are chosen once and kept in the user's cache
// folder: a run that finds its faces there does not load the font configuration (fontconfig's own
// log of the files it loads says so) and writes the same picture; a configuration changed since,
// here by a file an include names appearing, is read anew and the picture is the one a run
// without the kept choices writes.
TEST(BatchExport, TheFontFilesChosenAreKeptUntilTheFontConfigurationChanges)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n3 1\n");
    quelmtest::WriteFileBytes(g.dir.file("t.set"), "TITLE_1 Sickerwasser \xE2\x80\x93 \xE2\x80\x9E" "5 \xE2\x80\xB0\xE2\x80\x9C\n"
                                                   "X_TEXT Tage \xE2\x82\xAC\nLEGEND 'Me\xC3\x9F" "stelle 1'\n");
    const char* given = std::getenv("FONTCONFIG_FILE");
    const std::string base = given && *given ? given : "/etc/fonts/fonts.conf";
    fs::create_directory(g.dir.path() / "fonts");
    quelmtest::WriteFileBytes(g.dir.file("fonts/fonts.conf"),
                              "<?xml version=\"1.0\"?>\n<fontconfig>\n  <include ignore_missing=\"no\">" + base +
                                  "</include>\n  <include ignore_missing=\"yes\">later.conf</include>\n</fontconfig>\n");
    const auto exported = [&](const std::string& name, const std::string& cache) {
        auto p = g.start({"-c", "t.set", "d.dat", "-@", QString::fromStdString(name + ",f24,800,600")},
                         {{"XDG_CACHE_HOME", QString::fromStdString(g.dir.file(cache))},
                          {"FONTCONFIG_FILE", QString::fromStdString(g.dir.file("fonts/fonts.conf"))},
                          {"FONTCONFIG_PATH", QString::fromStdString(g.dir.file("fonts"))},
                          {"FC_DEBUG", "1024"}});
        const run_result r = graph_folder::finish(*p);
        EXPECT_EQ(r.status, 0) << r.err;
        const bool loaded = p->readAllStandardOutput().contains("Loading config file");
        return std::make_pair(quelmtest::ReadFileBytes(g.dir.file(name)), loaded);
    };
    const auto first = exported("first.emf", "cache");
    ASSERT_GT(first.first.size(), 1000u);
    EXPECT_TRUE(first.second) << "fontconfig did not say it loaded its configuration";
    const auto again = exported("again.emf", "cache");
    EXPECT_FALSE(again.second) << "the kept choices did not spare the configuration";
    EXPECT_TRUE(again.first == first.first) << "a run with the kept choices wrote another picture";

    // (the faces the tests draw the standard sans serif face in, and its other stand-ins, left out
    // by the file the include names: its texts are drawn in another face)
    quelmtest::WriteFileBytes(g.dir.file("fonts/later.conf"),
                              "<?xml version=\"1.0\"?>\n<fontconfig><selectfont><rejectfont>"
                              "<glob>*/LiberationSans-*</glob><glob>*/NimbusSans-*</glob></rejectfont></selectfont></fontconfig>\n");
    const auto changed = exported("changed.emf", "cache");
    const auto fresh = exported("fresh.emf", "fresh-cache");
    EXPECT_TRUE(changed.second);
    EXPECT_TRUE(changed.first == fresh.first) << "the kept choices outlived the configuration they came from";
    EXPECT_FALSE(fresh.first == first.first) << "the changed configuration chose the same file";
}

// A metafile's and a page's texts, with the punctuation and signs past Latin-1 (– € „“ ‰) and
// Latin letters beyond it (Ł ő) in the title, the axes' texts and the legend, are measured from the
// font files: the run never starts the toolkit's display layer (its platform plugin is not loaded),
// neither before the font files chosen are kept nor after; a PNG's texts, drawn by the toolkit, do.
TEST(BatchExport, TextsPastLatin1StartNoDisplayLayerInAMetafileOrAPage)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n3 1\n");
    quelmtest::WriteFileBytes(g.dir.file("t.set"),
                              "TITLE_1 D\xC3\xBCngung \xE2\x80\x93 \xE2\x80\x9ESickerwasser\xE2\x80\x9C 5 \xE2\x80\xB0 f\xC3\xBCr 3 \xE2\x82\xAC\n"
                              "X_TEXT Tage in \xC5\x81\xC3\xB3" "d\xC5\xBA\nY_TEXT \xC2\xB5g/L (\xE2\x80\xB0)\n"
                              "LEGEND 'Me\xC3\x9Fstelle Erd\xC5\x91s 1'\n");
    const std::vector<std::pair<QString, QString>> env = {
        {"LD_DEBUG", "libs"}, {"XDG_CACHE_HOME", QString::fromStdString(g.dir.file("cache"))}};
    const auto loads_display = [](const run_result& r) { return r.err.find("/platforms/") != std::string::npos; };
    for (const char* round : {"first", "kept"}) {
        SCOPED_TRACE(round);
        const run_result emf = g.run({"-c", "t.set", "d.dat", "-@", "out.emf,f24,800,600"}, env);
        ASSERT_EQ(emf.status, 0) << emf.err;
        ASSERT_NE(emf.err.find("libQt6Gui.so"), std::string::npos) << "the loader names what it loads";
        EXPECT_FALSE(loads_display(emf));
        const run_result page = g.run({"-c", "t.set", "d.dat", "-lC", "-S", "out.ps", "-@", "unused.png,f24,10,10"}, env);
        ASSERT_EQ(page.status, 0) << page.err;
        EXPECT_FALSE(loads_display(page));
        EXPECT_GT(fs::file_size(g.dir.file("out.emf")), 1000u);
        EXPECT_GT(fs::file_size(g.dir.file("out.ps")), 1000u);
    }
    const run_result png = g.run({"-c", "t.set", "d.dat", "-@", "out.png,f24,800,600"}, env);
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_TRUE(loads_display(png)) << "the loader's log shows no platform plugin";
}

// Where the toolkit finds no font file at all (a font configuration without fonts; the minimal
// platform, which reads none, was taken from the environment before an export drew offscreen
// whatever it names), its stand-in face draws the texts as boxes: every picture is still written,
// with its graph (measuring a text with that face ended the run with a crash).
TEST(BatchExport, APictureIsWrittenWhereNoFontFileIsFound)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n3 1\n");
    quelmtest::WriteFileBytes(g.dir.file("t.set"), "TITLE_1 Titel \xE2\x80\x93 3 \xE2\x82\xAC\nX_TEXT x\nLEGEND 'a'\n");
    quelmtest::WriteFileBytes(g.dir.file("empty.conf"),
                              "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + g.dir.file("fc") + "</cachedir></fontconfig>\n");
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> env;
    } cases[] = {{"no font files", {{"FONTCONFIG_FILE", QString::fromStdString(g.dir.file("empty.conf"))}}},
                 {"the minimal platform", {{"QT_QPA_PLATFORM", "minimal"}}}};
    for (const auto& c : cases)
        for (const char* target : {"out.png,f24,800,600", "out.emf,f24,800,600"}) {
            SCOPED_TRACE(std::string(c.name) + ": " + target);
            const std::string file = g.dir.file(std::string(target).substr(0, 7));
            fs::remove(file);
            const run_result r = g.run({"-c", "t.set", "d.dat", "-@", target}, c.env);
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 1000) << r.err;
        }
}

// An export draws without a display whatever platform the environment names for the toolkit's
// windows (a desktop session's): it neither loads that platform nor ends where no display is.
TEST(BatchExport, AnExportDrawsOffscreenWhateverPlatformTheEnvironmentNames)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n3 1\n");
    quelmtest::WriteFileBytes(g.dir.file("t.set"), "TITLE_1 Titel \xE2\x80\x93 3 \xE2\x82\xAC\n");
    for (const char* platform : {"xcb", "wayland"}) {
        SCOPED_TRACE(platform);
        fs::remove(g.dir.file("out.png"));
        const run_result r = g.run({"-c", "t.set", "d.dat", "-@", "out.png,f24,800,600"},
                                   {{"QT_QPA_PLATFORM", platform}, {"DISPLAY", ":31999"},
                                    {"WAYLAND_DISPLAY", "quelm-no-display"}, {"LD_DEBUG", "libs"}});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(g.dir.file("out.png")));
        EXPECT_NE(r.err.find("/platforms/libqoffscreen"), std::string::npos) << "the loader's log shows no offscreen platform";
        EXPECT_EQ(r.err.find(std::string("/platforms/libq") + platform), std::string::npos);
    }
}

TEST(BatchExport, OnlyAnExportRunDrawsWithoutTheWidgetAndPrintingLibraries)
{
    graph_folder g;
    const std::vector<std::pair<QString, QString>> loader_log = {{"LD_DEBUG", "libs"}};
    const run_result exported = g.run({"-c", "UserDefinedGraph.set", "-@", "out.png,l,50"}, loader_log);
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_NE(exported.err.find("libQt6Gui.so"), std::string::npos) << "the loader names what it loads";
    EXPECT_EQ(exported.err.find("libQt6Widgets.so"), std::string::npos);
    EXPECT_EQ(exported.err.find("libQt6PrintSupport.so"), std::string::npos);
    EXPECT_EQ(exported.err.find("libtiff.so"), std::string::npos);
    EXPECT_TRUE(fs::exists(g.dir.file("out.png")));
    const run_result tiff = g.run({"-c", "UserDefinedGraph.set", "-@", "out.tif,l,50"}, loader_log);
    ASSERT_EQ(tiff.status, 0) << tiff.err;
    EXPECT_NE(tiff.err.find("libtiff.so"), std::string::npos);
    EXPECT_TRUE(fs::exists(g.dir.file("out.tif")));
    // and the GIF writer's library only for a GIF
    EXPECT_EQ(exported.err.find("libgfl155.so"), std::string::npos);
    const run_result gif = g.run({"-c", "UserDefinedGraph.set", "-@", "out.gif,l,50"}, loader_log);
    ASSERT_EQ(gif.status, 0) << gif.err;
    EXPECT_NE(gif.err.find("libgfl155.so"), std::string::npos);
    EXPECT_TRUE(fs::exists(g.dir.file("out.gif")));

    quelmtest::WriteFileBytes(g.dir.file("win/plotwellPrint.ini"), "damaged");
    const run_result printed = g.run({"-c", "UserDefinedGraph.set", "-#"}, loader_log);
    EXPECT_NE(printed.err.find("libQt6PrintSupport.so"), std::string::npos);
    if (printed.status != 0) EXPECT_NE(printed.err.find("Not able to print chart"), std::string::npos) << printed.err;

    // plotwell without its window program beside it
    fs::copy_file(PLOTWELL_EXE, g.dir.file("plotwell"));
    QProcess alone;
    alone.setWorkingDirectory(QString::fromStdString(g.dir.str()));
    alone.start(QString::fromStdString(g.dir.file("plotwell")), {"-c", "UserDefinedGraph.set"});
    const run_result lone = graph_folder::finish(alone);
    EXPECT_EQ(lone.status, 1);
    EXPECT_NE(lone.err.find("cannot start " + g.dir.file("plotwell_window")), std::string::npos) << lone.err;
}

TEST(BatchPrint, APdfPrinterGetsOnePage)
{
    graph_folder g;
    plotwell::print_settings s;
    s.device = "PDF:" + g.dir.file("chart.pdf");
    s.driver = "winspool";
    s.port = "plotwell:";
    s.mode.dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_TRUE(plotwell::write_print_settings(g.dir.file("win/plotwellPrint.ini"), s));
    // with -@ as well, only the print runs
    const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-#", "-@", "out.png,l,50"});
    ASSERT_EQ(rr.status, 0) << rr.err;
    const std::string pdf = quelmtest::ReadFileBytes(g.dir.file("chart.pdf"));
    ASSERT_GT(pdf.size(), 1000u);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("/Type /Page"), std::string::npos);
    EXPECT_FALSE(fs::exists(g.dir.file("out.png")));
}

TEST(BatchPrint, AMapAtAScaleMeasuresItsSizeOverTheScaleOnThePage)
{
    graph_folder g;
    // 1000 m by 500 m in two classes laid out in diagonal bands
    std::string map = "ncols 10\r\nnrows 5\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 100\r\nnodata_value -1\r\n";
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 10; ++c) map += std::to_string(1 + (r + c) % 9) + (c < 9 ? " " : "\r\n");
    }
    quelmtest::WriteFileBytes(g.dir.file("m.asc"), map);
    quelmtest::WriteFileBytes(g.dir.file("m.set"), "DRAW_MAP ! m.asc\nMATRIX_CLASS 2 0 < 5 low\nMATRIX_CLASS 3 5 <= 10 high\n");
    plotwell::print_settings s;
    s.device = "PDF:" + g.dir.file("map.pdf");
    s.driver = "winspool";
    s.port = "plotwell:";
    ASSERT_TRUE(plotwell::write_print_settings(g.dir.file("win/plotwellPrint.ini"), s));
    // the width in pixels at 50 dots per inch of the map's first coloured run across its middle row
    auto printed_width = [&] {
        if (std::system(("pdftoppm -r 50 -png -singlefile '" + g.dir.file("map.pdf") + "' '" + g.dir.file("map") + "'").c_str()) != 0)
            return -1;
        const QImage page(QString::fromStdString(g.dir.file("map.png")));
        int best = 0;
        for (int y = 0; y < page.height() / 2; ++y) {
            int x = 0, run = 0;
            auto coloured = [&](int at) {
                const QRgb p = page.pixel(at, y);
                return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 100;
            };
            while (x < page.width() && !coloured(x)) ++x;
            while (x < page.width() && coloured(x)) ++x, ++run;
            best = std::max(best, run);
        }
        return best;
    };
    // at 1:10000 the map is 10 cm wide
    run_result rr = g.run({"-c", "m.set", "-scale", "10000", "-#"});
    ASSERT_EQ(rr.status, 0) << rr.err;
    const int width = printed_width();
    if (width < 0) GTEST_SKIP() << "pdftoppm is not installed";
    EXPECT_NEAR(width, 10 / 2.54 * 50, 2.0);
    // a scale that does not fit says so, names the largest that fits, and prints at the frame's size
    rr = g.run({"-c", "m.set", "-scale", "1000", "-#"});
    EXPECT_EQ(rr.status, 1);
    const std::string head = "Unable to scale the print in x-direction!\nMapscale is ";
    const std::size_t at = rr.err.find(head);
    ASSERT_NE(at, std::string::npos) << rr.err;
    const double largest = std::atof(rr.err.c_str() + at + head.size());
    EXPECT_NEAR(printed_width(), 1000 * 100 / largest / 2.54 * 50, 2.0);
    rr = g.run({"-c", "m.set", "-scale", std::to_string(largest * 1.001).c_str(), "-#"});
    EXPECT_EQ(rr.status, 0) << rr.err;
}

TEST(BatchPrint, NoPrinterSetUpIsAFailure)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("win/plotwellPrint.ini"), "damaged");
    QProcessEnvironment env;
    const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-#"});
    // without a default printer on the machine the damaged file cannot be replaced
    if (rr.status == 0) GTEST_SKIP() << "this machine has a default printer";
    EXPECT_NE(rr.err.find("Not able to print chart"), std::string::npos) << rr.err;
}

TEST(PostScriptOutput, TheFlagLetterWritesAPageWithTheProlog)
{
    graph_folder g;
    // the window's first drawing writes the file and says so; the window then closes
    const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-S", "graph.ps", "-l"});
    EXPECT_NE(rr.err.find("Postscript file graph.ps created!"), std::string::npos) << rr.err;
    const std::string ps = quelmtest::ReadFileBytes(g.dir.file("graph.ps"));
    ASSERT_FALSE(ps.empty()) << rr.err;
    EXPECT_EQ(ps.substr(0, 4), "%!PS");
    EXPECT_NE(ps.find("%%BeginProcSet: plotwell 2.1.7"), std::string::npos);
    EXPECT_NE(ps.find("%%BoundingBox:  22 22 812 567"), std::string::npos);
    EXPECT_NE(ps.find(" 300 1 22 22 3295 2273\nIntlsePge\n"), std::string::npos);
    EXPECT_NE(ps.find("Txt\n"), std::string::npos);
    EXPECT_EQ(ps.substr(ps.size() - 21), "RstClpRctngle\nShwPge\n");
}

// Every output is written whole or not at all: a drawing that stops half-way ("logarithm of 0"
// on a point of the data) leaves an older file of that name as it was, leaves no temporary file
// and ends with a failure status, through the window as in a batch run; the same drawing of sound
// data replaces the file whole and ends with success.
TEST(WholeOutputs, ADrawingThatStopsLeavesNoFileAndFails)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("log.set"), "XY_COLUMNS 1,2\nNO_LEGEND\nX_AXIS 0.1 100 10 0 %G 1\n");
    quelmtest::WriteFileBytes(g.dir.file("zero.dat"), "1 1\n2 2\n0 3\n10 4\n");
    quelmtest::WriteFileBytes(g.dir.file("sound.dat"), "1 1\n2 2\n5 3\n10 4\n");
    const std::string older = "an older file of that name\n";
    struct row { const char* file; QStringList args; };
    const row rows[] = {
        {"page.ps", {"-lC", "-S", "page.ps", "-@", "unused.png,f24,10,10"}}, // batch run
        {"window.ps", {"-pC", "-S", "window.ps"}},                            // the window's first drawing
        {"picture.emf", {"-@", "picture.emf,f,300,200"}},
        {"picture.png", {"-@", "picture.png,f24,300,200"}},
        {"picture.bmp", {"-@", "picture.bmp,f24,300,200"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        quelmtest::WriteFileBytes(g.dir.file(r.file), older);
        const auto before = g.files();
        run_result rr = g.run(QStringList{"-c", "log.set", "zero.dat"} + r.args);
        EXPECT_NE(rr.status, 0) << rr.err;
        EXPECT_NE(rr.err.find("logarithm of 0"), std::string::npos) << rr.err;
        EXPECT_EQ(quelmtest::ReadFileBytes(g.dir.file(r.file)), older);
        EXPECT_EQ(g.files(), before) << "no temporary file stays behind";

        rr = g.run(QStringList{"-c", "log.set", "sound.dat"} + r.args);
        EXPECT_EQ(rr.status, 0) << rr.err;
        const std::string whole = quelmtest::ReadFileBytes(g.dir.file(r.file));
        EXPECT_GT(whole.size(), older.size() + 100);
        if (QString(r.file).endsWith(".ps")) {
            EXPECT_NE(rr.err.find(std::string("Postscript file ") + r.file + " created!"), std::string::npos) << rr.err;
            EXPECT_EQ(whole.substr(whole.size() - 21), "RstClpRctngle\nShwPge\n");
        }
        EXPECT_EQ(g.files(), before) << "no temporary file stays behind";
    }
}

TEST(BatchExport, EnhancedMetafilesFollowTheRecordLayout)
{
    graph_folder g;
    const run_result rr = g.run({"-c", "UserDefinedGraph.set", "-@", "chart.emf,l,100"});
#if __has_include("platform/win/WinMetafile.h")
    ASSERT_EQ(rr.status, 0) << rr.err;
    const std::string emf = quelmtest::ReadFileBytes(g.dir.file("chart.emf"));
    ASSERT_GT(emf.size(), 200u);
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(emf[at])) | std::uint32_t(std::uint8_t(emf[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(emf[at + 2])) << 16 | std::uint32_t(std::uint8_t(emf[at + 3])) << 24;
    };
    EXPECT_EQ(u32(0), 1u) << "header record first";
    EXPECT_EQ(emf.substr(40, 4), " EMF");
    EXPECT_EQ(u32(48), emf.size()) << "the header's byte count is the file size";
    // the records chain to the end of the file and the last is the end-of-file record
    std::size_t at = 0, records = 0, last = 0, polylines = 0, texts = 0;
    while (at + 8 <= emf.size()) {
        const std::uint32_t type = u32(at), size = u32(at + 4);
        ASSERT_TRUE(size >= 8 && size % 4 == 0 && at + size <= emf.size()) << "record at " << at;
        polylines += type == 87 || type == 4;
        texts += type == 84 || type == 83;
        last = type;
        at += size;
        ++records;
    }
    EXPECT_EQ(at, emf.size());
    EXPECT_EQ(records, u32(52));
    EXPECT_EQ(last, 14u);
    EXPECT_GT(polylines, 5u);
    EXPECT_GT(texts, 5u);
#else
    EXPECT_NE(rr.status, 0);
    EXPECT_FALSE(fs::exists(g.dir.file("chart.emf")));
#endif
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// The environment that ends plotwell at any single allocation above `megabytes`.
std::vector<std::pair<QString, QString>> allocation_cap(int megabytes)
{
    if (address_sanitizer) {
        const QString given = qEnvironmentVariable("ASAN_OPTIONS");
        return {{"ASAN_OPTIONS", (given.isEmpty() ? QString() : given + ":") +
                                     QString("max_allocation_size_mb=%1:allocator_may_return_null=0").arg(megabytes)}};
    }
#ifdef PLOTWELL_ALLOCATION_CAP_LIBRARY
    return {{"LD_PRELOAD", QString::fromStdString(quelmtest::PlainPath(PLOTWELL_ALLOCATION_CAP_LIBRARY))},
            {"PLOTWELL_ALLOCATION_CAP", QString::number(qint64(megabytes) << 20)}};
#else
    return {};
#endif
}
} // namespace

TEST(HostileData, ASeriesSpanningMoreThanTheLargestNumberEndsWithAMessage)
{
    graph_folder g;
    struct row { const char* data; const char* message; };
    const row rows[] = {
        {"1 1e308\n2 -1e308\n3 5\n", "axis range -1e+308 to 1e+308 cannot be drawn"},
        {"1e308 1\n-1e308 2\n", "axis range -1e+308 to 1e+308 cannot be drawn"},
        {"1 4e-323\n2 1e-323\n", "axis range 9.88131e-324 to 3.95253e-323 cannot be drawn"},
    };
    for (const row& r : rows) {
        quelmtest::WriteFileBytes(g.dir.file("wide.dat"), r.data);
        const run_result rr = g.run({"wide.dat", "-@", "wide.png,f24,400,300"}, {}, 20000);
        ASSERT_TRUE(rr.finished) << r.data << "did not end";
        EXPECT_EQ(rr.status, 1) << rr.err;
        EXPECT_NE(rr.err.find(r.message), std::string::npos) << rr.err;
        EXPECT_FALSE(fs::exists(g.dir.file("wide.png")));
    }
    // a given axis range too wide to draw is refused as well
    quelmtest::WriteFileBytes(g.dir.file("wide.dat"), "1 2\n2 3\n");
    quelmtest::WriteFileBytes(g.dir.file("wide.set"), "X_AXIS -1e308 1e308\n");
    const run_result rr = g.run({"-c", "wide.set", "wide.dat", "-@", "wide.png,f24,400,300"}, {}, 20000);
    ASSERT_TRUE(rr.finished);
    EXPECT_NE(rr.err.find("x-axis: the range -1e+308 to 1e+308 cannot be drawn"), std::string::npos) << rr.err;
}

// A DATA line whose column no row of its file reaches draws an empty series: the run says which
// column of which file, and how many fields its rows have, and fails; a line that takes no row
// for its conditions, or whose column some rows reach, is no such case.
TEST(HostileData, ADataColumnPastTheFieldsOfItsFileIsNamed)
{
    graph_folder g;
    // (a comment row wider than the rows is passed over, as the selection passes it)
    quelmtest::WriteFileBytes(g.dir.file("five.dat"), "* a b c d e f g h i j\n1 2 3 4 5\n2 3 4 5 6\n3 4 5 6\n");
    quelmtest::WriteFileBytes(g.dir.file("one.dat"), "7\n8\n");
    struct row {
        const char* settings;
        const char* said; // "" where nothing is to be said
        int status;
    };
    const row rows[] = {
        {"DATA five.dat 1 2\nDATA five.dat 1 9\n", "column 9 of five.dat, whose rows have at most 5 fields", 1},
        {"DATA five.dat 1 2\nDATA five.dat 6 3\n", "column 6 of five.dat, whose rows have at most 5 fields", 1},
        {"DATA one.dat 1 2\nDATA five.dat 1 2\n", "column 2 of one.dat, whose rows have at most 1 field:", 1},
        // (the fifth field of the rows that have one)
        {"DATA five.dat 1 2\nDATA five.dat 1 5\n", "", 0},
        {"DATA five.dat 1 2\nDATA five.dat 1 3 1 9\n", "", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.settings);
        quelmtest::WriteFileBytes(g.dir.file("cols.set"), r.settings);
        const run_result rr = g.run({"-c", "cols.set", "-@", "cols.png,f24,400,300"}, {}, 20000);
        ASSERT_TRUE(rr.finished);
        EXPECT_EQ(rr.status, r.status) << rr.err;
        if (*r.said) EXPECT_NE(rr.err.find(std::string("A DATA line takes ") + r.said), std::string::npos) << rr.err;
        else EXPECT_EQ(rr.err.find("A DATA line"), std::string::npos) << rr.err;
        EXPECT_TRUE(fs::exists(g.dir.file("cols.png")));
        fs::remove(g.dir.file("cols.png"));
    }
}

// A picture marker larger than the page is cut to the page and drawn where it lies, on a picture
// and in a metafile (its pixels were taken as a buffer of the marker's width over the page's:
// nothing was drawn, or the run died).
TEST(BatchExport, APictureMarkerLargerThanThePageIsDrawnCut)
{
    graph_folder g;
    QImage quarters(10, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) quarters.setPixel(x, y, (x < 5) == (y < 5) ? qRgb(0, 0, 255) : qRgb(255, 255, 0));
    ASSERT_TRUE(quarters.save(QString::fromStdString(g.dir.file("marker.31")), "BMP"));
    quelmtest::WriteFileBytes(g.dir.file("pts.dat"), "2 3\n5 5\n8 6\n");
    quelmtest::WriteFileBytes(g.dir.file("big.set"), "DEFAULT_DIR .\nX_AXIS 0 10\nY_AXIS 0 10\nDATA pts.dat 1 2\n"
                                                     "DRAW_LINES 0\nDRAW_MARKERS 31\nMARKER_SIZE 200\n");
    for (const char* out : {"big.png,l,100", "big.emf,l,100", "big600.emf,l,600"}) {
        SCOPED_TRACE(out);
        const run_result rr = g.run({"-c", "big.set", "-@", out}, {}, 60000);
        ASSERT_TRUE(rr.finished);
        // (three markers of the page's size at 600 dots per inch pass what a metafile may hold:
        // the run says so and leaves no file)
        if (std::string(out) == "big600.emf,l,600" && rr.status == 1) {
            EXPECT_NE(rr.err.find("big600.emf was not written: it would lack"), std::string::npos) << rr.err;
            for (const auto& entry : fs::directory_iterator(g.dir.str()))
                EXPECT_EQ(entry.path().filename().string().rfind("big600", 0), std::string::npos) << entry.path();
        } else {
            EXPECT_EQ(rr.status, 0) << rr.err;
        }
    }
    const QImage picture(QString::fromStdString(g.dir.file("big.png")));
    ASSERT_FALSE(picture.isNull());
    long blue = 0, yellow = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            blue += qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) > 200;
            yellow += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
        }
    // the markers cover most of the page: both colours over a good share of it
    const long all = long(picture.width()) * picture.height();
    EXPECT_GT(blue, all / 10);
    EXPECT_GT(yellow, all / 10);
    EXPECT_GT(fs::file_size(g.dir.file("big.emf")), 1000u);
}

// A metafile holds the tiles of a picture fill only inside the boxes they fill, the legend's
// sample too, which is drawn without the frame's clip: the pixels its pictures cover are about
// the pixels of the tiles' colour on a picture of the same size (a legend's sample held a whole
// tile of 64 x 64 pixels past its box, which LibreOffice draws so).
TEST(BatchExport, AMetafileHoldsPictureTilesOnlyInsideTheBoxesTheyFill)
{
    graph_folder g;
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(g.dir.file("green.bmp")), "BMP"));
    quelmtest::WriteFileBytes(g.dir.file("bars.dat"), "1 2\n2 4\n3 3\n");
    quelmtest::WriteFileBytes(g.dir.file("tiles.set"), "DEFAULT_DIR .\nX_AXIS 0 4\nY_AXIS 0 20\nDATA bars.dat 1 2\n"
                                                       "DRAW_BARS 3\nDRAW_LINES 0\nBITMAP_COLOR 3 green.bmp\nLEGEND green\n");
    for (const char* out : {"tiles.png,l,100", "tiles.emf,l,100"}) {
        SCOPED_TRACE(out);
        const run_result rr = g.run({"-c", "tiles.set", "-@", out}, {}, 60000);
        ASSERT_TRUE(rr.finished);
        ASSERT_EQ(rr.status, 0) << rr.err;
    }
    const QImage picture(QString::fromStdString(g.dir.file("tiles.png")));
    ASSERT_FALSE(picture.isNull());
    long painted = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) painted += picture.pixel(x, y) == qRgb(0, 255, 0);
    // the places of the metafile's pictures (records of 81, their width and height at 72 and 76)
    const std::string emf = quelmtest::ReadFileBytes(g.dir.file("tiles.emf"));
    const auto word = [&](std::size_t at) {
        std::int32_t v = 0;
        std::memcpy(&v, emf.data() + at, 4);
        return v;
    };
    long covered = 0;
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        const std::int32_t type = word(at), size = word(at + 4);
        ASSERT_GE(size, 8);
        if (type == 81 && at + 80 <= emf.size()) covered += long(word(at + 72)) * word(at + 76);
        at += std::size_t(size);
    }
    ASSERT_GT(painted, 1000);
    EXPECT_NEAR(double(covered), double(painted), painted / 20.0);
}

// A metafile holds each label as one text record whatever its height on the page: 20,000 labels
// of 20 letters go into a metafile at 600 dots per inch (they were weighed as pixels at that
// resolution and refused).
TEST(BatchExport, AMetafileAtAHighResolutionTakesManyLabels)
{
    graph_folder g;
    std::string rows;
    for (int i = 0; i < 20000; ++i)
        rows += std::to_string(i % 100 / 10.0) + " " + std::to_string(i / 2000.0) + " Well_" + std::to_string(10000 + i) +
                "_deep_scr\n";
    quelmtest::WriteFileBytes(g.dir.file("wells.dat"), rows);
    quelmtest::WriteFileBytes(g.dir.file("wells.set"), "DEFAULT_DIR .\nX_AXIS 0 10\nY_AXIS 0 10\nDATA wells.dat 1 2\n"
                                                       "DRAW_LINES 0\nDRAW_MARKERS 1\nDRAW_LABELS wells.dat 1 2 3\n");
    const run_result rr = g.run({"-c", "wells.set", "-@", "wells.emf,l,600"}, {}, 60000);
    ASSERT_TRUE(rr.finished);
    ASSERT_EQ(rr.status, 0) << rr.err;
    const std::string emf = quelmtest::ReadFileBytes(g.dir.file("wells.emf"));
    long texts = 0;
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        std::uint32_t type = 0, size = 0;
        std::memcpy(&type, emf.data() + at, 4);
        std::memcpy(&size, emf.data() + at + 4, 4);
        ASSERT_GE(size, 8u);
        texts += type == 84; // a text record of wide characters
        at += size;
    }
    EXPECT_GE(texts, 20000);
}

// Bars filled with a pattern of PATTERNS show their colour where a metafile's reader fills
// nothing with a pattern brush: LibreOffice drew them as empty boxes (skipped where it is not
// installed).
TEST(BatchExport, PatternBarsInAMetafileShowTheirColourInLibreOffice)
{
    const QString office = QStandardPaths::findExecutable("soffice");
    if (office.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("bars.dat"), "1 6\n2 8\n3 4\n");
    // colour 4 is pure blue in the default colours
    quelmtest::WriteFileBytes(g.dir.file("pat.set"), "DEFAULT_DIR .\nX_AXIS 0 4\nY_AXIS 0 10\nDATA bars.dat 1 2\n"
                                                     "DRAW_BARS 3\nDRAW_LINES 0\nPATTERNS 3,5\nNO_LEGEND\n");
    const run_result rr = g.run({"-c", "pat.set", "-@", "pat.emf,l,100"}, {}, 60000);
    ASSERT_TRUE(rr.finished);
    ASSERT_EQ(rr.status, 0) << rr.err;
    QProcess lo;
    lo.setWorkingDirectory(QString::fromStdString(g.dir.str()));
    lo.start(office, {"-env:UserInstallation=file://" + QString::fromStdString(g.dir.file("profile")), "--headless",
                      "--convert-to", "png", "--outdir", QString::fromStdString(g.dir.file("lo")),
                      QString::fromStdString(g.dir.file("pat.emf"))});
    ASSERT_TRUE(lo.waitForFinished(120000));
    const QImage drawn(QString::fromStdString(g.dir.file("lo/pat.png")));
    ASSERT_FALSE(drawn.isNull());
    long coloured = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb c = drawn.pixel(x, y);
            coloured += qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) > 180;
        }
    EXPECT_GT(coloured, 5000);
}

TEST(HostileData, APagePictureDeclaringMoreThanItsFileHoldsIsNotAllocated)
{
    const auto cap = allocation_cap(64);
    if (cap.empty()) GTEST_SKIP() << "no allocation cap in this build";
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n");
    // each declares a picture of hundreds of megabytes (or a chunk of 1.6 GB) in a few hundred bytes
    // (a settings file reads a name's letters beyond the code page as their base letters: the
    // folder of the seeds by a plain name, whatever the clone's folder is named)
    const std::string seeds = quelmtest::PlainPath(quelmtest::SourceDir() + "/plotwell/app/fuzz") + "/plotwell_imagelib_fuzz_";
    const char* const pictures[] = {
        "png_seeds/chunk_longer_than_file.png", "png_seeds/picture_larger_than_file.png",
        "bmp_seeds/picture_larger_than_file.bmp", "bmp_seeds/runs_larger_than_file.bmp",
        "pcx_seeds/picture_larger_than_file.pcx", "tga_seeds/picture_larger_than_file.tga",
        "tga_seeds/runs_larger_than_file.tga",   "psd_seeds/picture_larger_than_file.psd",
        "psd_seeds/runs_larger_than_file.psd",   "jpeg_seeds/picture_larger_than_file.jpg",
    };
    // the cap itself stops a run that allocates above it
    if (!address_sanitizer) {
        quelmtest::WriteFileBytes(g.dir.file("p.set"), "DRAW_BITMAP " + seeds + "png_seeds/rgb24.png\n");
        auto tiny = allocation_cap(0);
        const run_result rr = g.run({"-c", "p.set", "d.dat", "-@", "p.png,f24,400,300"}, tiny, 20000);
        ASSERT_EQ(rr.status, 86) << rr.err;
    }
    for (const char* picture : pictures) {
        SCOPED_TRACE(picture);
        const std::string path = seeds + picture;
        ASSERT_TRUE(fs::exists(path));
        quelmtest::WriteFileBytes(g.dir.file("p.set"), "DRAW_BITMAP " + path + "\n");
        fs::remove(g.dir.file("p.png"));
        const run_result rr = g.run({"-c", "p.set", "d.dat", "-@", "p.png,f24,400,300"}, cap, 30000);
        ASSERT_TRUE(rr.finished);
        // a picture that cannot be read is left out of the page, which is still made, with a word
        EXPECT_EQ(rr.status, 0) << rr.err;
        EXPECT_NE(rr.err.find("The picture " + path + " cannot be drawn: the "), std::string::npos) << rr.err;
        EXPECT_TRUE(fs::exists(g.dir.file("p.png")));
    }
}

// A page picture that cannot be read is named on standard error with the reason; the chart is
// drawn without it and the exit status is the drawing's.
TEST(HostileData, APagePictureThatCannotBeReadIsNamedWithTheReason)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n");
    struct picture { const char* name; std::string bytes; const char* reason; };
    const picture pictures[] = {
        {"cut.png",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0\x90\x91\x68\x36\0\0\x10\0IDAT", 41) +
             std::string(20, '\x55'),
         "the PNG picture is damaged or cut short"},
        {"cut.bmp", std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x10\0\0\0", 22) + std::string(30, '\0'),
         "the BMP picture is damaged or cut short"},
        {"page.tif", std::string("II*\0\x08\0\0\0\x01\0", 10) + std::string(40, '\x7f'), "TIFF pictures are not read here"},
        {"noise.dat", std::string(64, '\x13'), "it is no picture of a kind plotwell reads"},
        {"absent.png", std::string(), "the file cannot be opened"},
    };
    for (const picture& p : pictures) {
        SCOPED_TRACE(p.name);
        if (!p.bytes.empty()) quelmtest::WriteFileBytes(g.dir.file(p.name), p.bytes);
        quelmtest::WriteFileBytes(g.dir.file("p.set"), std::string("DRAW_BITMAP ") + p.name + "\n");
        fs::remove(g.dir.file("p.png"));
        const run_result rr = g.run({"-c", "p.set", "d.dat", "-@", "p.png,f24,400,300"}, {}, 20000);
        ASSERT_TRUE(rr.finished);
        EXPECT_EQ(rr.status, 0) << rr.err;
        EXPECT_NE(rr.err.find(std::string("The picture ") + p.name + " cannot be drawn: " + p.reason), std::string::npos)
            << rr.err;
        EXPECT_TRUE(fs::exists(g.dir.file("p.png")));
    }
}

// Values near the largest double are drawn with their numbers; a data file without one readable
// number says so and makes no picture.
TEST(HostileData, HugeValuesAndDataWithoutNumbers)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("huge.dat"), "1 1e300\n2 -1e300\n3 1e308\n");
    run_result rr = g.run({"huge.dat", "-@", "huge.png,f24,400,300"}, {}, 20000);
    ASSERT_TRUE(rr.finished);
    EXPECT_EQ(rr.status, 0) << rr.err;
    EXPECT_TRUE(fs::exists(g.dir.file("huge.png")));
    quelmtest::WriteFileBytes(g.dir.file("noise.dat"), std::string("\x01\x02 abc \xff\xfe\n\x7f\x13 x y\n", 16));
    quelmtest::WriteFileBytes(g.dir.file("n.set"), "DATA noise.dat 1 2\n");
    for (const QStringList& call : {QStringList{"-c", "n.set", "-@", "n.png,f24,400,300"},
                                    QStringList{"noise.dat", "-@", "n.png,f24,400,300"}}) {
        rr = g.run(call, {}, 20000);
        ASSERT_TRUE(rr.finished);
        EXPECT_EQ(rr.status, 1) << rr.err;
        EXPECT_FALSE(fs::exists(g.dir.file("n.png")));
        if (call[0] == QLatin1String("-c")) EXPECT_NE(rr.err.find("no data in noise.dat"), std::string::npos) << rr.err;
        else EXPECT_FALSE(rr.err.empty());
    }
}

// The same settings and data as UTF-8 and as code-page files draw the same picture, with the title
// "Niederschlag Köln (°C, µg/l)" in its own characters.
TEST(OutsideText, Utf8AndCodePageFilesDrawTheSamePicture)
{
    const std::string title_cp = "Niederschlag K\xF6ln (\xB0" "C, \xB5g/l)";
    const std::string title_utf8 = "Niederschlag K\xC3\xB6ln (\xC2\xB0" "C, \xC2\xB5g/l)";
    QImage pictures[2];
    const std::string titles[2] = {title_utf8, title_cp};
    for (int i = 0; i < 2; ++i) {
        graph_folder g;
        quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n3 1\n");
        quelmtest::WriteFileBytes(g.dir.file("t.set"), "TITLE_1 " + titles[i] + "\nY_TEXT " + titles[i] + "\n");
        const run_result rr = g.run({"-c", "t.set", "d.dat", "-@", "t.png,f24,600,400"}, {}, 20000);
        ASSERT_TRUE(rr.finished);
        ASSERT_EQ(rr.status, 0) << rr.err;
        pictures[i] = QImage(QString::fromStdString(g.dir.file("t.png")));
        ASSERT_FALSE(pictures[i].isNull());
        pictures[i].save(QString::fromStdString(quelmtest::PicturePath(i == 0 ? "title-utf8.png" : "title-code-page.png")));
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the UTF-8 file drew another picture than the code-page file";
}

// Messages on standard error (batch use) are UTF-8, whatever the settings file's encoding: a
// keyword line that is not understood is quoted back as the person wrote it.
TEST(OutsideText, MessagesOnStandardErrorAreUtf8)
{
    const std::string line_utf8 = "TITEL K\xC3\xB6ln \xC2\xB5g/l \xC2\xB0" "C";
    for (const std::string& line : {line_utf8, std::string("TITEL K\xF6ln \xB5g/l \xB0" "C")}) {
        graph_folder g;
        quelmtest::WriteFileBytes(g.dir.file("d.dat"), "1 2\n2 3\n");
        quelmtest::WriteFileBytes(g.dir.file("t.set"), line + "\n");
        const run_result rr = g.run({"-c", "t.set", "d.dat", "-@", "t.png,f24,300,200"}, {}, 20000);
        ASSERT_TRUE(rr.finished);
        EXPECT_NE(rr.status, 0);
        EXPECT_NE(rr.err.find("command " + line_utf8 + " is not recognized"), std::string::npos) << rr.err;
    }
}

// Names beyond ASCII on the command line, in the windows folder and in messages: the settings and
// data files are found, the picture and the PostScript page are written under the names given, and
// a missing file is named as typed.
TEST(OutsideText, FileNamesBeyondAsciiOnTheCommandLine)
{
    graph_folder g;
    const std::string data = "Daten K\xC3\xB6ln \xC2\xB5g.dat", set = "Einstellung \xC2\xB0" "C.set";
    quelmtest::WriteFileBytes(g.dir.file(data), "1 2\n2 3\n3 1\n");
    quelmtest::WriteFileBytes(g.dir.file(set), "TITLE_1 K\xC3\xB6ln\n");
    fs::create_directory(g.dir.path() / "Fen\xC3\xAAtre");
    const std::vector<std::pair<QString, QString>> env = {
        {"QUELM_WINDIR", QString::fromStdString(g.dir.file("Fen\xC3\xAAtre"))}};
    const QString q_data = QString::fromStdString(data), q_set = QString::fromStdString(set);
    run_result rr = g.run({"-c", q_set, q_data, "-@", QString::fromUtf8("Bild K\xC3\xB6ln.png,f24,300,200")}, env, 20000);
    ASSERT_TRUE(rr.finished);
    EXPECT_EQ(rr.status, 0) << rr.err;
    EXPECT_TRUE(fs::exists(g.dir.path() / "Bild K\xC3\xB6ln.png"));
    rr = g.run({"-c", q_set, q_data, "-lC", "-S", QString::fromUtf8("Seite \xC2\xB5.ps"), "-@", "unused.png,f24,10,10"}, env,
               20000);
    EXPECT_NE(rr.err.find("Postscript file Seite \xC2\xB5.ps created!"), std::string::npos) << rr.err;
    EXPECT_GT(fs::file_size(g.dir.path() / "Seite \xC2\xB5.ps"), 1000u);
    rr = g.run({"-c", QString::fromUtf8("Fehlt K\xC3\xB6ln.set"), q_data, "-@", "x.png,f24,300,200"}, env, 20000);
    EXPECT_NE(rr.status, 0);
    EXPECT_NE(rr.err.find("Cannot open Fehlt K\xC3\xB6ln.set"), std::string::npos) << rr.err;
}

// File names with double and single quotes, blanks and a line break on the command line reach
// the program whole, as a launcher that hands each word over gives them.
TEST(OutsideText, FileNamesWithQuotesAndLineBreaksOnTheCommandLine)
{
    graph_folder g;
    const std::string data = "data \"q\" it's\nnext.dat", set = "\"graph\"\n.set", picture = "pic \"1\" it's.png";
    quelmtest::WriteFileBytes(g.dir.file(data), "1 2\n2 3\n3 1\n");
    quelmtest::WriteFileBytes(g.dir.file(set), "TITLE_1 Quoted\n");
    run_result rr = g.run({"-c", QString::fromStdString(set), QString::fromStdString(data), "-@",
                           QString::fromStdString(picture + ",f24,300,200")},
                          {}, 20000);
    ASSERT_TRUE(rr.finished);
    EXPECT_EQ(rr.status, 0) << rr.err;
    EXPECT_TRUE(fs::exists(g.dir.path() / picture)) << rr.err;
}

// A metafile's header describes the picture: the device is the picture (965 x 625 pixels for a
// landscape picture at 100 dots per inch, 245.11 x 158.75 mm), the bounds take in what is drawn
// inside it only (a curve that leaves the fixed axis range is clipped, and the bounds reached
// y = -32700 before), and the frame is the bounds at that physical size. A viewer that fits the
// frame shows the whole graph, not a speck.
TEST(BatchExport, MetafileBoundsAndFrameDescribeThePictureAtItsPhysicalSize)
{
#if __has_include("platform/win/WinMetafile.h")
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("out.dat"), "1 1\n2 50000\n3 2\n4 -80000\n5 3\n");
    quelmtest::WriteFileBytes(g.dir.file("out.set"), "XY_COLUMNS 1,2\nY_AXIS 0 10\nX_TEXT time\nY_TEXT value\n");
    const run_result rr = g.run({"-c", "out.set", "out.dat", "-@", "out.emf,l,100"});
    ASSERT_EQ(rr.status, 0) << rr.err;
    HENHMETAFILE emf = GetEnhMetaFileA(g.dir.file("out.emf").c_str());
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h{};
    ASSERT_TRUE(GetEnhMetaFileHeader(emf, sizeof h, &h));
    DeleteEnhMetaFile(emf);
    EXPECT_EQ(h.szlDevice.cx, 965);
    EXPECT_EQ(h.szlDevice.cy, 625);
    EXPECT_EQ(h.szlMicrometers.cx, 245110);
    EXPECT_EQ(h.szlMicrometers.cy, 158750);
    EXPECT_GE(h.rclBounds.left, 0);
    EXPECT_GE(h.rclBounds.top, 0);
    EXPECT_LT(h.rclBounds.right, 965);
    EXPECT_LT(h.rclBounds.bottom, 625);
    EXPECT_GT(h.rclBounds.right - h.rclBounds.left, 965 / 2) << "the graph fills the picture's width";
    EXPECT_GT(h.rclBounds.bottom - h.rclBounds.top, 625 / 2);
    const auto hundredths = [](long pixels) { return pixels * 2540.0 / 100; };
    EXPECT_NEAR(h.rclFrame.left, hundredths(h.rclBounds.left), 1);
    EXPECT_NEAR(h.rclFrame.top, hundredths(h.rclBounds.top), 1);
    EXPECT_NEAR(h.rclFrame.right, hundredths(h.rclBounds.right + 1), 1);
    EXPECT_NEAR(h.rclFrame.bottom, hundredths(h.rclBounds.bottom + 1), 1);
    // played into a window of the frame's shape, the graph reaches across it (the window fits the
    // frame as a viewer does); the clipped curve leaves no ink beyond the picture
    const QImage shown = picture_checks::played_metafile(g.dir.file("out.emf"), 965, 625);
    shown.save(QString::fromStdString(quelmtest::PicturePath("bounds-frame-played.png")));
    int inked_columns = 0;
    for (int x = 0; x < shown.width(); ++x)
        for (int y = 0; y < shown.height(); ++y)
            if (picture_checks::ink(shown, x, y)) {
                ++inked_columns;
                break;
            }
    EXPECT_GT(inked_columns, 965 / 2);
#else
    GTEST_SKIP() << "no metafile writer in this build";
#endif
}

// The texts of both y axes stand upright beside their numbers, inside the picture, at every size
// and in pictures, metafiles and on the PostScript page alike: no ink on the picture's edges (a picture 300 pixels wide
// kept an unpainted black column at its right edge), and left and right of the frame the text and
// the numbers are apart (a white column between them).
TEST(BatchExport, AxisTextsKeepInsideThePictureBesideTheirNumbers)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("two.dat"), "1 1 100000\n2 2 200000\n5 3 300000\n3 4 250000\n8 5 1000000\n");
    quelmtest::WriteFileBytes(g.dir.file("two.set"),
                              "XY_COLUMNS 1,2 1,3\nYAXIS_NUMBER 1 2\nNO_LEGEND\nX_TEXT value\nY1_TEXT left\nY2_TEXT right\n");
    // (1447 x 937, a landscape picture at 150 dots per inch, kept its last row unpainted)
    for (const auto& [w, h] : {std::pair{300, 200}, {640, 480}, {400, 300}, {1600, 1200}, {1447, 937}}) {
        const QString size = QString("%1,%2").arg(w).arg(h);
        for (const char* type : {"png", "emf"}) {
            SCOPED_TRACE(size.toStdString() + " " + type);
            const std::string name = std::string("two.") + type;
            const run_result rr = g.run({"-c", "two.set", "two.dat", "-@", QString::fromStdString(name) + ",f24," + size});
            ASSERT_EQ(rr.status, 0) << rr.err;
            const QImage picture = std::string(type) == "png" ? QImage(QString::fromStdString(g.dir.file(name)))
                                                              : picture_checks::played_metafile(g.dir.file(name), w, h);
            ASSERT_EQ(picture.size(), QSize(w, h));
            picture.save(QString::fromStdString(quelmtest::PicturePath("axis-texts-" + std::to_string(w) + "x" +
                                                                       std::to_string(h) + "-" + type + ".png")));
            picture_checks::expect_clean_edges(picture);
            picture_checks::expect_axis_texts_beside_their_numbers(picture);
        }
    }
    // the PostScript page (landscape, colour), seen through Ghostscript and turned upright
    const run_result rr = g.run({"-c", "two.set", "two.dat", "-lC", "-S", "two.ps", "-@", "unused.png,f24,10,10"});
    ASSERT_NE(rr.err.find("Postscript file two.ps created!"), std::string::npos) << rr.err;
    if (std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r60 -sOutputFile='" + g.dir.file("ps.png") + "' '" +
                     g.dir.file("two.ps") + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "Ghostscript is not installed: the PostScript page is not looked at";
    const QImage page = QImage(QString::fromStdString(g.dir.file("ps.png"))).transformed(QTransform().rotate(90));
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(quelmtest::PicturePath("axis-texts-postscript.png")));
    picture_checks::expect_clean_edges(page);
    picture_checks::expect_axis_texts_beside_their_numbers(page);
}

// Logarithmic axes over ranges that are no whole decades: every label ("10" and its raised
// exponent) shows whole inside the picture; the room kept left of the frame is the room the
// labels take (the labels were cut at the left edge, and some lost their "10").
TEST(BatchExport, LogarithmicAxisLabelsShowWholeForAnyRange)
{
    graph_folder g;
    std::string data;
    for (int i = 0; i <= 40; ++i) {
        const double x = 0.03 * std::pow(10.0, i * std::log10(700 / 0.03) / 40);
        data += std::to_string(x) + " " + std::to_string(x * 0.9) + "\n";
    }
    quelmtest::WriteFileBytes(g.dir.file("log.dat"), data);
    for (const char* range : {"0.03 700", "1e-5 1e5", "0.5 3", "2 2000000"}) {
        quelmtest::WriteFileBytes(g.dir.file("log.set"), std::string("XY_COLUMNS 1,2\nNO_LEGEND\nX_AXIS ") + range +
                                                             " 10 0 %G 1\nY1_AXIS " + range + " 10 0 %G 1\n");
        for (const char* type : {"png", "emf"}) {
            SCOPED_TRACE(std::string(range) + " " + type);
            const std::string name = std::string("log.") + type;
            const run_result rr = g.run({"-c", "log.set", "log.dat", "-@", QString::fromStdString(name) + ",f24,640,480"});
            ASSERT_EQ(rr.status, 0) << rr.err;
            const QImage picture = std::string(type) == "png" ? QImage(QString::fromStdString(g.dir.file(name)))
                                                              : picture_checks::played_metafile(g.dir.file(name), 640, 480);
            ASSERT_EQ(picture.size(), QSize(640, 480));
            picture.save(QString::fromStdString(quelmtest::PicturePath(std::string("log-axis-") + type + ".png")));
            picture_checks::expect_clean_edges(picture);
        }
    }
}

// Labels beyond ASCII among ASCII ones on a PostScript page: the font is selected where a text is
// shown in another than the one selected last (a label beyond ASCII selected the re-encoded font
// and the plain one again, each time), and every label shows its own letters, as Ghostscript reads
// the text off the page.
TEST(BatchExport, PostScriptLabelsBeyondAsciiSelectTheirFontOnce)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "10 10 D\xC3\xBCngung\n20 20 Gr\xC3\xB6\xC3\x9F" "e\n30 30 Ma\xC3\x9F\n"
                                                   "40 40 plain\n50 50 Caf\xC3\xA9\n");
    quelmtest::WriteFileBytes(g.dir.file("d.set"), "XY_COLUMNS 1,2\nNO_LEGEND\nNO_AXIS\nX_AXIS 0 60\nY_AXIS 0 60\n"
                                                   "DRAW_LINES 0\nDRAW_LABELS ! 1 2 3\n");
    const run_result rr = g.run({"-c", "d.set", "d.dat", "-lC", "-S", "d.ps", "-@", "unused.png,f24,10,10"});
    ASSERT_NE(rr.err.find("Postscript file d.ps created!"), std::string::npos) << rr.err;
    const std::string ps = quelmtest::ReadFileBytes(g.dir.file("d.ps"));
    // three labels beyond ASCII in the re-encoded font, the plain one, the last in the re-encoded again
    std::size_t selections = 0;
    for (std::size_t at = ps.find("\nStTxtFnt\n"); at != std::string::npos; at = ps.find("\nStTxtFnt\n", at + 1)) ++selections;
    EXPECT_EQ(selections, 3u) << ps;
    if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript is not installed: the page is not read";
    const std::string text_file = g.dir.file("d.txt");
    ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile='" + text_file + "' '" +
                           g.dir.file("d.ps") + "' >/dev/null 2>&1").c_str()), 0);
    const std::string text = quelmtest::ReadFileBytes(text_file);
    for (const char* label : {"D\xC3\xBCngung", "Gr\xC3\xB6\xC3\x9F" "e", "Ma\xC3\x9F", "plain", "Caf\xC3\xA9"})
        EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
}

// A logarithmic x axis of 2000 decades shrinks its labels below a device unit: the
// PostScript page still scales its font to something (a font scaled to nothing cannot show a
// text, and Ghostscript stopped at the first label).
TEST(BatchExport, PostScriptLabelsShrunkToNothingStillShow)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("d.dat"), "0.1 0.5\n0.3 0.2\n0.9 0.4\n");
    quelmtest::WriteFileBytes(g.dir.file("d.set"), "XY_COLUMNS 1,2\nNO_LEGEND\nX_AXIS 0.01 1 2000 1 %G 1\nY_AXIS 0 1\n");
    const run_result rr = g.run({"-c", "d.set", "d.dat", "-lC", "-S", "d.ps", "-@", "unused.png,f24,10,10"});
    ASSERT_NE(rr.err.find("Postscript file d.ps created!"), std::string::npos) << rr.err;
    const std::string ps = quelmtest::ReadFileBytes(g.dir.file("d.ps"));
    for (std::size_t at = ps.find("\nStTxtFnt\n"); at != std::string::npos; at = ps.find("\nStTxtFnt\n", at + 1)) {
        const std::size_t line = ps.rfind('\n', at - 1) + 1;
        double size = 0;
        ASSERT_EQ(std::sscanf(ps.c_str() + line, "%*d %lf", &size), 1);
        EXPECT_GE(size, 1) << ps.substr(line, at - line);
    }
    if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript is not installed: the page is not read";
    EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + g.dir.file("d.ps") + "' >/dev/null 2>&1").c_str()), 0);
}

// Bars scaled from their data: every bar shows, the shortest too (an axis scaled from the smallest
// value up left it no length), and each bar has its category's label under it on its tick (the
// axis was labelled at rounded ticks between the bars); the value axis of horizontal bars has its
// labels on its ticks. Horizontal bars are checked turned a quarter to the left as well, so that
// their category axis lies at the bottom.
TEST(BatchExport, BarsOfEveryLengthShowWithTheirLabelsUnderThem)
{
    graph_folder g;
    quelmtest::WriteFileBytes(g.dir.file("b.dat"), "1 3\n2 5\n3 4\n4 8\n5 6\n");
    for (const char* kind : {"vertical", "horizontal"}) {
        SCOPED_TRACE(kind);
        const bool horizontal = std::string(kind) == "horizontal";
        quelmtest::WriteFileBytes(g.dir.file("b.set"), std::string("DRAW_BARS ALL\n") + (horizontal ? "HORIZONTAL_BARS\n" : ""));
        const run_result rr = g.run({"-c", "b.set", "b.dat", "-@", "b.png,f24,640,480"});
        ASSERT_EQ(rr.status, 0) << rr.err;
        const QImage drawn(QString::fromStdString(g.dir.file("b.png")));
        ASSERT_FALSE(drawn.isNull());
        drawn.save(QString::fromStdString(quelmtest::PicturePath(std::string("bars-") + kind + ".png")));
        const QImage picture = horizontal ? drawn.transformed(QTransform().rotate(-90)) : drawn;
        const picture_checks::bottom_axis categories = picture_checks::find_bottom_axis(picture_checks::dark_pixels(picture));
        // the bars just above the axis: runs of the bar colour wider than the series' line
        const std::vector<double> bars = picture_checks::column_runs(
            categories.left + 1, categories.right,
            [&](int x) { return (picture.pixel(x, categories.row - 3) & 0xFFFFFF) == 0xFF0000; }, 9);
        EXPECT_EQ(bars.size(), 5u) << "every bar shows just above the axis, the shortest too";
        for (double bar : bars) {
            EXPECT_LE(picture_checks::distance_to_nearest(bar, categories.ticks), 2) << "a tick under the bar at " << bar;
            EXPECT_LE(picture_checks::distance_to_nearest(bar, categories.labels), 3) << "a label centred under the bar at " << bar;
        }
        if (!horizontal) EXPECT_EQ(categories.labels.size(), bars.size()) << "one label a bar";
        if (horizontal) {
            const picture_checks::bottom_axis values = picture_checks::find_bottom_axis(picture_checks::dark_pixels(drawn));
            EXPECT_GE(values.labels.size(), 3u);
            for (double label : values.labels)
                EXPECT_LE(picture_checks::distance_to_nearest(label, values.ticks), 3) << "the value label at " << label << " on its tick";
        }
    }
}

namespace {
// The texts a picture's own records write on the baseline that most texts share (the x axis's
// labels), from left to right, with their left ends and character sizes.
struct written_text {
    std::string text;
    double x = 0, size = 0;
};

std::vector<written_text> on_the_busiest_baseline(std::vector<std::pair<double, written_text>> texts)
{
    std::map<double, int> count;
    for (const auto& [y, t] : texts) ++count[y];
    const auto busiest = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; });
    std::vector<written_text> out;
    for (const auto& [y, t] : texts)
        if (busiest != count.end() && y == busiest->first) out.push_back(t);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.x < b.x; });
    return out;
}

// The text records of an enhanced metafile.
std::vector<written_text> metafile_axis_texts(const std::string& emf)
{
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(emf[at])) | std::uint32_t(std::uint8_t(emf[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(emf[at + 2])) << 16 | std::uint32_t(std::uint8_t(emf[at + 3])) << 24;
    };
    std::vector<std::pair<double, written_text>> texts;
    for (std::size_t at = 0; at + 8 <= emf.size() && u32(at + 4) >= 8;) {
        const std::uint32_t type = u32(at), size = u32(at + 4);
        if (type == 84 && size >= 76 && at + size <= emf.size()) {
            written_text t;
            const std::uint32_t n = u32(at + 44), offset = u32(at + 48);
            for (std::uint32_t k = 0; k < n && at + offset + 2 * k + 1 < at + size; ++k)
                t.text += char(emf[at + offset + 2 * k]);
            t.x = std::int32_t(u32(at + 36));
            texts.emplace_back(std::int32_t(u32(at + 40)), t);
        }
        at += size;
    }
    return on_the_busiest_baseline(texts);
}

// The texts of a PostScript page: "(text)", "x y", "Txt", the size from the last "StTxtFnt".
std::vector<written_text> postscript_axis_texts(const std::string& ps)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < ps.size(); at = end + 1) {
        end = ps.find('\n', at);
        if (end == std::string::npos) end = ps.size();
        lines.push_back(ps.substr(at, end - at));
    }
    std::vector<std::pair<double, written_text>> texts;
    double size = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i] == "StTxtFnt") std::sscanf(lines[i - 1].c_str(), "%*d %lf", &size);
        if (lines[i] != "Txt" || lines[i - 2].size() < 2) continue;
        written_text t;
        double y = 0;
        t.text = lines[i - 2].substr(1, lines[i - 2].size() - 2);
        std::sscanf(lines[i - 1].c_str(), "%lf %lf", &t.x, &y);
        t.size = size;
        texts.emplace_back(y, t);
    }
    return on_the_busiest_baseline(texts);
}

std::vector<std::string> texts_of(const std::vector<written_text>& written)
{
    std::vector<std::string> out;
    for (const written_text& t : written) out.push_back(t.text);
    return out;
}
} // namespace

// The x axis's labels stand apart, each on its tick, on a portrait page as on a landscape one, in
// bitmaps and metafiles at every resolution, on the PostScript page and on the printed page, and
// they read the same in each. (A portrait picture ran them together at every resolution: they were
// fitted to the frame's height, which on a portrait page is longer than the room across it.)
TEST(BatchExport, XAxisLabelsStandApartInEveryOrientationResolutionAndOutput)
{
    graph_folder g;
    const std::vector<std::string> labels{"0", "1000", "2000", "3000", "4000", "5000"};
    quelmtest::WriteFileBytes(g.dir.file("x.dat"), "0 1\n500 3\n1000 2\n1500 5\n2000 4\n2500 6\n3000 3\n3500 7\n4000 5\n"
                                                   "4500 8\n5000 6\n");
    quelmtest::WriteFileBytes(g.dir.file("x.set"), "XY_COLUMNS 1,2\nX_TEXT Time (d)\nY_TEXT Value\n");
    struct row {
        std::string orientation, kind, file;
        int dpi = 300;
        QStringList args;
        std::vector<std::pair<QString, QString>> env;
        run_result result;
    };
    std::vector<row> rows;
    for (const std::string o : {"portrait", "landscape"}) {
        const std::string job = o + ".job";
        quelmtest::WriteFileBytes(g.dir.file(job), (o == "portrait" ? "PORTRAIT\n" : "LANDSCAPE\n") + std::string("xy -c x.set x.dat\n"));
        const QString letter = QString(QChar(o[0]));
        for (int dpi : {72, 96, 150, 300, 600})
            for (const std::string kind : {"bmp", "emf"}) {
                // (under the sanitizers no bitmap of 600 dots per inch, a page of 100 MB: the
                // ways it takes are those of 300)
                if (dpi == 600 && kind == "bmp" && quelmtest::Sanitized()) continue;
                // (24-bit bitmaps: the palette reduction of 8 bits is no part of the layout, and at
                // 600 dots per inch it takes most of the run's time)
                const std::string file = o + "-" + std::to_string(dpi) + "." + kind;
                rows.push_back({o, kind, file, dpi,
                                {"-j", QString::fromStdString(job), "-@",
                                 QString::fromStdString(file) + "," + letter + (kind == "bmp" ? "24," : ",") +
                                     QString::number(dpi)}});
            }
        rows.push_back({o, "ps", o + ".ps", 300,
                        {"-j", QString::fromStdString(job), "-" + letter + "C", "-S", QString::fromStdString(o + ".ps"), "-@",
                         "unused.png,f24,10,10"}});
        // the printer's page in the orientation of its settings
        const std::string win = g.dir.file("win-" + o);
        fs::create_directory(win);
        plotwell::print_settings printer;
        printer.device = "PDF:" + g.dir.file(o + ".pdf");
        printer.driver = "winspool";
        printer.port = "plotwell:";
        printer.mode.dmOrientation = o == "portrait" ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
        ASSERT_TRUE(plotwell::write_print_settings(win + "/plotwellPrint.ini", printer));
        rows.push_back({o, "print", o + ".pdf", 300, {"-j", QString::fromStdString(job), "-#"},
                        {{"QUELM_WINDIR", QString::fromStdString(win)}}});
    }
    // four runs at a time
    std::vector<std::unique_ptr<QProcess>> running(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        running[i] = g.start(rows[i].args, rows[i].env);
        if (i >= 3) rows[i - 3].result = graph_folder::finish(*running[i - 3]);
    }
    for (std::size_t i = rows.size() >= 3 ? rows.size() - 3 : 0; i < rows.size(); ++i)
        rows[i].result = graph_folder::finish(*running[i]);

    for (const row& r : rows) {
        SCOPED_TRACE(r.orientation + " " + r.kind + " at " + std::to_string(r.dpi) + " dots per inch");
        // (the PostScript run also says that it wrote the page)
        if (r.kind == "ps") ASSERT_NE(r.result.err.find("Postscript file " + r.file + " created!"), std::string::npos) << r.result.err;
        else ASSERT_EQ(r.result.status, 0) << r.result.err;
        const std::string path = g.dir.file(r.file);
        QImage picture;
        if (r.kind == "bmp") {
            picture = QImage(QString::fromStdString(path));
        } else if (r.kind == "emf") {
            const std::string emf = quelmtest::ReadFileBytes(path);
            EXPECT_EQ(texts_of(metafile_axis_texts(emf)), labels);
            HENHMETAFILE handle = GetEnhMetaFileA(path.c_str());
            ASSERT_NE(handle, nullptr);
            ENHMETAHEADER h{};
            GetEnhMetaFileHeader(handle, sizeof h, &h);
            DeleteEnhMetaFile(handle);
            // played at its size, or at half of it past 300 dots per inch (as a viewer fits it to a screen)
            const int shrink = r.dpi > 300 ? 2 : 1;
            picture = picture_checks::played_metafile(path, h.szlDevice.cx / shrink, h.szlDevice.cy / shrink);
        } else if (r.kind == "ps") {
            // Ghostscript is not at hand everywhere: the labels' extents from the page's own text
            // records, with the advance widths of the page's font (Helvetica's digits: 0.556 of the size)
            const std::vector<written_text> written = postscript_axis_texts(quelmtest::ReadFileBytes(path));
            EXPECT_EQ(texts_of(written), labels);
            for (std::size_t k = 0; k + 1 < written.size(); ++k) {
                const double end = written[k].x + 0.556 * written[k].size * double(written[k].text.size());
                EXPECT_GE(written[k + 1].x - end, 0.3 * written[k].size) << written[k].text << " and " << written[k + 1].text;
            }
            continue;
        } else {
            if (std::system(("pdftoppm -r 100 -png -singlefile '" + path + "' '" + g.dir.file(r.orientation + "-print") +
                             "' 2>/dev/null").c_str()) != 0) {
                std::printf("pdftoppm is not installed: the printed %s page is not looked at\n", r.orientation.c_str());
                continue;
            }
            picture = QImage(QString::fromStdString(g.dir.file(r.orientation + "-print.png")));
        }
        ASSERT_FALSE(picture.isNull());
        // (kept at most 1200 pixels high for a person to look at)
        (picture.height() > 1200 ? picture.scaledToHeight(1200, Qt::SmoothTransformation) : picture)
            .save(QString::fromStdString(quelmtest::PicturePath("x-labels-" + r.orientation + "-" + r.kind + "-" +
                                                                std::to_string(r.dpi) + ".png")));
        picture_checks::expect_clean_edges(picture);
        picture_checks::expect_x_labels_apart_on_their_ticks(picture, labels.size());
    }
}
