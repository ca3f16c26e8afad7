// drawport driven as a person drives it: the built program opens a picture named on its command
// line in a fresh home, and the journey pictures its window.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinGdi.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <sys/resource.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#if defined(__has_feature)
#define DRAWPORT_JOURNEY_HAS_ASAN __has_feature(address_sanitizer)
#else
#define DRAWPORT_JOURNEY_HAS_ASAN 0
#endif

namespace {

// An enhanced metafile of three lines of text, each in a font of its own character set: the
// Hebrew, Greek and Cyrillic code pages' bytes in ANSI text records (or, `wide`, the letters
// those bytes stand for in wide records).
std::vector<std::uint8_t> ScriptsPicture(bool wide)
{
    struct Line {
        std::uint8_t charSet;
        std::string bytes;
        std::u16string letters;
    };
    const std::vector<Line> lines{
        {177, "\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {161, "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
        {204, "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9\xF2\xE5",
         u"\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435"},
    };
    TByteWriter body;
    int records = 0;
    const auto record = [&](std::uint32_t type, const TByteWriter& w) {
        std::vector<std::uint8_t> b = w.bytes;
        b.resize((b.size() + 3) / 4 * 4, 0);
        body.U32(type);
        body.U32(std::uint32_t(8 + b.size()));
        body.Raw(b.data(), b.size());
        ++records;
    };
    const auto words = [&](std::uint32_t type, std::initializer_list<std::uint32_t> values) {
        TByteWriter w;
        for (std::uint32_t v : values)
            w.U32(v);
        record(type, w);
    };
    words(emf::SETBKMODE, {TRANSPARENT});
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::uint32_t slot = std::uint32_t(i + 1);
        TByteWriter font;
        font.U32(slot);
        font.I32(-60);
        for (std::uint32_t v : {0u, 0u, 0u, std::uint32_t(FW_NORMAL)})
            font.U32(v);
        for (std::uint8_t b : {std::uint8_t(0), std::uint8_t(0), std::uint8_t(0), lines[i].charSet, std::uint8_t(0),
                               std::uint8_t(0), std::uint8_t(0), std::uint8_t(0)})
            font.U8(b);
        const std::u16string face = u"DejaVu Sans";
        for (size_t k = 0; k < 32; ++k)
            font.U16(k < face.size() ? face[k] : 0);
        record(emf::EXTCREATEFONTINDIRECTW, font);
        words(emf::SELECTOBJECT, {slot});
        const size_t n = wide ? lines[i].letters.size() : lines[i].bytes.size();
        TByteWriter text;
        for (std::uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u})
            text.U32(v);
        text.F32(1);
        text.F32(1);
        text.I32(40);
        text.I32(30 + 90 * std::int32_t(i));
        text.U32(std::uint32_t(n));
        text.U32(76);
        for (int k = 0; k < 6; ++k)
            text.U32(0);
        if (wide)
            for (char16_t c : lines[i].letters)
                text.U16(c);
        else
            text.Raw(lines[i].bytes.data(), n);
        record(wide ? emf::EXTTEXTOUTW : emf::EXTTEXTOUTA, text);
    }
    words(emf::EOF_, {0, 16, 20});
    TByteWriter out;
    const std::uint32_t total = 108 + std::uint32_t(body.Size());
    // 480 x 300 pixels of a 96 dots-per-inch reference device
    for (std::uint32_t v : {1u, 108u, 0u, 0u, 479u, 299u, 0u, 0u, 12700u, 7937u, emf::SIGNATURE, 0x10000u, total,
                            std::uint32_t(records + 1), std::uint32_t(lines.size() + 1), 0u, 0u, 0u, 480u, 300u, 127u,
                            79u, 0u, 0u, 0u, 127000u, 79375u})
        out.U32(v);
    out.Raw(body.bytes.data(), body.Size());
    return out.bytes;
}

// Opens the picture as a person does (named on the command line, the name's bytes UTF-8) and
// pictures the window.
QImage Shown(const std::vector<std::uint8_t>& picture, const std::string& shot, bool keep,
             const std::string& name = "scripts.emf")
{
    journey::Journey run{DRAWPORT_PROGRAM};
    const std::filesystem::path file = run.Home() / name;
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
    const journey::JourneyResult result = run.Run("window ^drawport\nhidden name=drawingNote\nshot " + shot + "\nclose\n", {file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
    const QImage image(QString::fromStdString((run.Out() / (shot + ".png")).string()));
    if (keep && std::getenv("QUELM_PICTURE_DIR"))
        image.save(QString::fromStdString(std::string(std::getenv("QUELM_PICTURE_DIR")) + "/" + shot + ".png"));
    return image;
}

// A picture whose Hebrew, Greek and Cyrillic lines are ANSI text records in fonts of those
// character sets shows the letters of those scripts: the window draws it as it draws the same
// letters written as wide records (opened from a file whose name is beyond ASCII).
TEST(DrawportJourney, AnsiTextOfHebrewGreekAndCyrillicFontsShowsTheirLetters)
{
    const QImage ansi = Shown(ScriptsPicture(false), "scripts_ansi", true);
    const QImage wide = Shown(ScriptsPicture(true), "scripts_wide", false, "Schrift K\xC3\xB6ln \xC2\xB5.emf");
    ASSERT_FALSE(ansi.isNull());
    EXPECT_EQ(ansi, wide);
}

// A FIFO that nobody writes, named on the command line, is not waited for: a message names it and
// why, and the window stays open without a picture.
TEST(DrawportJourney, AFifoOnTheCommandLineIsNamedNotWaitedFor)
{
    journey::Journey run{DRAWPORT_PROGRAM};
    const std::filesystem::path fifo = run.Home() / "K\xC3\xB6ln.emf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const journey::JourneyResult result = run.Run(R"(window ^Error Opening File$
text class=QLabel is K.ln\.emf is a FIFO
shot fifo_message
click class=QAbstractButton text=^OK$
window ^drawport
close
)",
                                                  {fifo.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A picture file larger than the memory the program may take (an address space of 1 GB, a file of
// 1.5 GB, sparse) is named in a message, as a file that cannot be read is; the program goes on.
TEST(DrawportJourney, AFileLargerThanTheMemoryLeftIsNamedNotTheEnd)
{
#if defined(__SANITIZE_ADDRESS__) || DRAWPORT_JOURNEY_HAS_ASAN
    // the sanitizer's shadow memory does not run under an address-space limit: the normal build
    // drives this journey
    return;
#else
    journey::Journey run{"/usr/bin/prlimit"};
    run.SetEnv("QUELM_JOURNEY_PROGRAM", "drawport"); // (the script is drawport's, not the limit's)
    const std::filesystem::path file = run.Home() / "gro\xC3\x9F.emf";
    {
        std::ofstream out(file, std::ios::binary);
        const std::vector<std::uint8_t> start = ScriptsPicture(false);
        out.write(reinterpret_cast<const char*>(start.data()), std::streamsize(start.size()));
    }
    std::filesystem::resize_file(file, std::uintmax_t(1536) << 20);
    const journey::JourneyResult result = run.Run(R"(window ^Error Opening File$
text class=QLabel is gro.\.emf cannot be opened: there is not enough memory to read it\.
shot too_large
click class=QAbstractButton text=^OK$
window ^drawport
close
)",
                                                  {"--as=1073741824", DRAWPORT_PROGRAM, file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
#endif
}

// An opened picture saved from the File menu as a 16-bit and as an enhanced metafile, under names
// typed into the save dialog (one beyond ASCII): both files are written and open again; a name
// the disk refuses is named in a message instead of passing for saved.
TEST(DrawportJourney, SavesThePictureAndSaysWhenItCannot)
{
    journey::Journey run{DRAWPORT_PROGRAM};
    const std::filesystem::path file = run.Home() / "scripts.emf";
    {
        const std::vector<std::uint8_t> picture = ScriptsPicture(true);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
    const std::string home = run.Home().string();
    const auto save = [](const std::string& item, const std::string& name) {
        // the name is typed at a person's pace and checked before Return
        return "window ^drawport\nmenu File > " + item + "\nwindow ^Save As$\nkey Ctrl+A\npace 60\ntype " +
               name + "\npace 0\ntext name=fileNameEdit is ^" + name + "$\nkey Return\n";
    };
    const std::string script = save("Save as Windows Metafile ...", home + "/K\xC3\xB6ln.wmf") +
                               save("Save as Windows Metafile ...", "/sys/nowhere.wmf") +
                               "window ^Error Saving File$\ntext class=QLabel is nowhere\\.wmf\nshot unsaved\n"
                               "click class=QAbstractButton text=^OK$\nwindow ^drawport\nclose\n";
    const journey::JourneyResult result = run.Run(script, {file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    const std::filesystem::path saved = run.Home() / "K\xC3\xB6ln.wmf";
    ASSERT_TRUE(std::filesystem::is_regular_file(saved)) << result.Describe();
    EXPECT_GT(std::filesystem::file_size(saved), 18u);

    // the 16-bit file opens again and is saved as an enhanced metafile
    journey::Journey again{DRAWPORT_PROGRAM};
    const std::filesystem::path copy = again.Home() / "K\xC3\xB6ln.wmf";
    std::filesystem::copy_file(saved, copy);
    const std::string enhanced = again.Home().string() + "/Stra\xC3\x9F" "e.emf";
    const journey::JourneyResult reopened =
        again.Run(save("Save as Enhanced Metafile...", enhanced) + "window ^drawport\nshot resaved\nclose\n",
                  {copy.string()});
    EXPECT_EQ(reopened.exitStatus, 0) << reopened.Describe();
    EXPECT_FALSE(reopened.driverFailed || reopened.timedOut) << reopened.Describe();
    std::ifstream in(again.Home() / "Stra\xC3\x9F" "e.emf", std::ios::binary);
    char header[44] = {};
    ASSERT_TRUE(in.read(header, sizeof header)) << reopened.Describe();
    EXPECT_EQ(std::string(header + 40, 4), " EMF"); // the signature of an enhanced metafile
}

// The issue's kind of 16-bit picture: lines of Hebrew with digits, Latin words and signs in text
// records without advances, one right-aligned, one read right to left as a whole.
std::vector<std::uint8_t> RightToLeftLines()
{
    TByteWriter body;
    std::uint32_t largest = 0;
    const auto record = [&](std::uint16_t function, const TByteWriter& params) {
        std::vector<std::uint8_t> b = params.bytes;
        b.resize((b.size() + 1) / 2 * 2, 0);
        const std::uint32_t words = 3 + std::uint32_t(b.size() / 2);
        largest = std::max(largest, words);
        body.U32(words);
        body.U16(function);
        body.Raw(b.data(), b.size());
    };
    const auto words = [&](std::uint16_t function, std::initializer_list<int> values) {
        TByteWriter w;
        for (int v : values)
            w.I16(std::int16_t(v));
        record(function, w);
    };
    const auto text = [&](int x, int y, const std::string& bytes, std::uint16_t options) {
        TByteWriter w;
        w.I16(std::int16_t(y)), w.I16(std::int16_t(x)), w.U16(std::uint16_t(bytes.size())), w.U16(options);
        w.Raw(bytes.data(), bytes.size());
        record(wmf::EXTTEXTOUT, w);
    };
    words(wmf::SETMAPMODE, {MM_ANISOTROPIC});
    words(wmf::SETWINDOWORG, {0, 0});
    words(wmf::SETWINDOWEXT, {300, 800});
    words(wmf::SETBKMODE, {TRANSPARENT});
    {
        TByteWriter w;
        for (int v : {-26, 0, 0, 0, int(FW_NORMAL)})
            w.I16(std::int16_t(v));
        for (int b : {0, 0, 0, 177, 0, 0, 0, 0})
            w.U8(std::uint8_t(b));
        const char face[32] = "DejaVu Sans";
        w.Raw(face, sizeof face);
        record(wmf::CREATEFONTINDIRECT, w);
    }
    words(wmf::SELECTOBJECT, {0});
    const std::string shalom = "\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED 2026", change = "-12.5% \xF9\xE9\xF0\xE5\xE9 \xEE-2025";
    text(20, 20, shalom, 0);
    words(wmf::SETTEXTALIGN, {TA_RIGHT});
    text(780, 70, shalom, 0);
    words(wmf::SETTEXTALIGN, {TA_LEFT});
    text(20, 120, "Sample \xF9\xE3\xE4 42 end", 0);
    text(20, 170, change, 0);
    text(20, 220, change, ETO_RTLREADING);
    words(wmf::EOF_, {});
    TByteWriter out;
    out.U16(1), out.U16(9), out.U16(0x300), out.U32(std::uint32_t((18 + body.Size()) / 2)), out.U16(1), out.U32(largest),
        out.U16(0);
    out.Raw(body.bytes.data(), body.Size());
    return out.bytes;
}

// The share of pixels of two windows' pictures (the second scaled to the first) that differ by
// more than anti-aliasing.
double ShareDiffering(const QImage& a, const QImage& other)
{
    const QImage b = other.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(a.format());
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 100;
    return double(differing) / (double(a.width()) * a.height());
}

} // namespace

// Lines of Hebrew among digits, Latin words and signs, without advances, opened from a 16-bit
// metafile and saved from the File menu as an enhanced metafile, which opened again is saved as a
// 16-bit one: neither save says it changed anything, and each saved file shows the lines as the
// original showed them (the saves once wrote advances that put the letters off the picture).
TEST(DrawportJourney, RightToLeftLinesShowAsBeforeAfterBothSaves)
{
    std::vector<std::uint8_t> picture = RightToLeftLines();
    QImage original;
    for (const auto& [from, item, to] : {std::tuple{"lines.wmf", "Save as Enhanced Metafile...", "saved.emf"},
                                         std::tuple{"saved.emf", "Save as Windows Metafile ...", "saved.wmf"}}) {
        SCOPED_TRACE(to);
        journey::Journey run{DRAWPORT_PROGRAM};
        const std::filesystem::path file = run.Home() / from, saved = run.Home() / to;
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        }
        const journey::JourneyResult result =
            run.Run("window ^drawport\nhidden name=drawingNote\nshot shown\nmenu File > " + std::string(item) +
                        "\nwindow ^Save As$\nkey Ctrl+A\npace 60\ntype " + saved.string() +
                        "\npace 0\ntext name=fileNameEdit is ^" + saved.string() + "$\nkey Return\nfile " +
                        saved.string() + "\nwindow ^drawport\nclose\n",
                    {file.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
        EXPECT_FALSE(result.ShowedWindow("drawport", "Saved with Changes")) << result.Describe();
        const QImage shown(QString::fromStdString((run.Out() / "shown.png").string()));
        ASSERT_FALSE(shown.isNull());
        if (std::getenv("QUELM_PICTURE_DIR"))
            shown.save(QString::fromStdString(std::string(std::getenv("QUELM_PICTURE_DIR")) + "/right_to_left_" + from + ".png"));
        if (original.isNull())
            original = shown;
        else
            EXPECT_LT(ShareDiffering(original, shown), 0.01);
        std::ifstream in(saved, std::ios::binary);
        picture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GT(picture.size(), 18u);
    }
    const QImage last = Shown(picture, "right_to_left_saved.wmf", true, "saved.wmf");
    ASSERT_FALSE(last.isNull());
    EXPECT_LT(ShareDiffering(original, last), 0.01);
}

namespace {

// A picture that asks for more than a picture may: far more saved states than are kept, and a
// half-transparent EMF+ fill over a blue square (with its opaque fallback). The window draws what
// it can and says, over the picture's foot, what it did not; saved as a 16-bit metafile, the
// message names the fill written opaque.
TEST(DrawportJourney, APictureAskingTooMuchIsShownInPartAndSaidSo)
{
    TByteWriter body;
    int records = 0;
    const auto words = [&](std::uint32_t type, const std::vector<std::uint32_t>& values) {
        body.U32(type);
        body.U32(std::uint32_t(8 + 4 * values.size()));
        for (std::uint32_t v : values)
            body.U32(v);
        ++records;
    };
    words(emf::CREATEBRUSHINDIRECT, {1, BS_SOLID, 0xC85A28u, 0});
    words(emf::SELECTOBJECT, {1});
    words(emf::RECTANGLE, {40, 40, 441, 261});
    const auto point = [](int x, int y) { return std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16; };
    // EMF+ header, then a fill of 50 % red over the square's middle, its opaque fallback, GetDC
    words(emf::GDICOMMENT, {4 + 28 + 12, 0x2B464D45u, 0x4001 | 1u << 16, 28, 16, 0xDBC01002u, 1, 96, 96,
                            0x4004, 12, 0});
    words(emf::GDICOMMENT, {4 + 12 + 24, 0x2B464D45u, 0x400Cu | 0xC000u << 16, 36, 24, 0x80FF0000u, 4,
                            point(140, 100), point(340, 100), point(340, 200), point(140, 200)});
    words(emf::CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x0000FFu, 0});
    words(emf::SELECTOBJECT, {2});
    words(emf::RECTANGLE, {140, 100, 341, 201});
    words(emf::GDICOMMENT, {4 + 12, 0x2B464D45u, 0x4004, 12, 0});
    for (int i = 0; i < 110000; ++i)
        words(emf::SAVEDC, {});
    words(emf::EOF_, {0, 16, 20});
    TByteWriter out;
    const std::uint32_t total = 108 + std::uint32_t(body.Size());
    for (std::uint32_t v : {1u, 108u, 0u, 0u, 479u, 299u, 0u, 0u, 12700u, 7937u, emf::SIGNATURE, 0x10000u, total,
                            std::uint32_t(records + 1), 3u, 0u, 0u, 0u, 480u, 300u, 127u, 79u, 0u, 0u, 0u, 127000u,
                            79375u})
        out.U32(v);
    out.Raw(body.bytes.data(), body.Size());

    journey::Journey run{DRAWPORT_PROGRAM};
    const std::filesystem::path file = run.Home() / "Entw\xC3\xBCrfe.emf";
    {
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.bytes.data()), std::streamsize(out.Size()));
    }
    const std::string saved = run.Home().string() + "/opaque.wmf";
    const journey::JourneyResult result = run.Run(
        "window ^drawport\nhidden name=drawingNote\nshot asking_too_much\nmenu File > Save as Windows Metafile ...\nwindow ^Save As$\n"
        // the name typed at a person's pace (the dialog's completion takes keys typed ahead) and
        // checked before Return
        "key Ctrl+A\npace 60\ntype " + saved + "\npace 0\ntext name=fileNameEdit is ^" + saved +
        "$\nkey Return\nwindow ^Saved with Changes$\n"
        "text class=QLabel is see-through fill is drawn opaque\nshot saved_with_changes\n"
        "click class=QAbstractButton text=^OK$\nwindow ^drawport\nclose\n",
        {file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    const QImage shown(QString::fromStdString((run.Out() / "asking_too_much.png").string()));
    ASSERT_FALSE(shown.isNull());
    if (std::getenv("QUELM_PICTURE_DIR"))
        shown.save(QString::fromStdString(std::string(std::getenv("QUELM_PICTURE_DIR")) + "/asking_too_much.png"));
    // the note's pale band across the foot of the window, the picture above it
    int band = 0;
    for (int x = 0; x < shown.width(); ++x)
        band += (shown.pixel(x, shown.height() - 8) & 0xFFFFFF) == 0xFFFFE1;
    EXPECT_GT(band, shown.width() / 2);
    EXPECT_GT(std::filesystem::file_size(saved), 18u);
}

// A picture that takes its whole budget to draw (30,000 half-transparent EMF+ fills of the whole
// picture, 240 KB) does not hold the window: while it draws, the File menu opens and its Exit is
// taken within a second each (the drawing stopped), where the window once answered only after the
// drawing's seconds.
TEST(DrawportJourney, TheMenuAnswersWhileALongPictureIsDrawn)
{
    TByteWriter body;
    int records = 0;
    const auto words = [&](std::uint32_t type, const std::vector<std::uint32_t>& values) {
        body.U32(type);
        body.U32(std::uint32_t(8 + 4 * values.size()));
        for (std::uint32_t v : values)
            body.U32(v);
        ++records;
    };
    words(emf::GDICOMMENT, {4 + 28, 0x2B464D45u, 0x4001 | 1u << 16, 28, 16, 0xDBC01002u, 1, 96, 96});
    constexpr std::uint32_t kFills = 30000;
    std::vector<std::uint32_t> fill{4 + 12 + 8 + 8 * kFills, 0x2B464D45u, 0x400Au | 0xC000u << 16, 12 + 8 + 8 * kFills,
                                    8 + 8 * kFills, 0x400000FFu, kFills};
    for (std::uint32_t i = 0; i < kFills; ++i) {
        fill.push_back(std::uint32_t(i % 3) | std::uint32_t(i % 2) << 16); // x, y
        fill.push_back(480u | 300u << 16);                                 // width, height
    }
    words(emf::GDICOMMENT, fill);
    words(emf::EOF_, {0, 16, 20});
    TByteWriter out;
    const std::uint32_t total = 108 + std::uint32_t(body.Size());
    for (std::uint32_t v : {1u, 108u, 0u, 0u, 479u, 299u, 0u, 0u, 12700u, 7937u, emf::SIGNATURE, 0x10000u, total,
                            std::uint32_t(records + 1), 1u, 0u, 0u, 0u, 480u, 300u, 127u, 79u, 0u, 0u, 0u, 127000u, 79375u})
        out.U32(v);
    out.Raw(body.bytes.data(), body.Size());
    journey::Journey run{DRAWPORT_PROGRAM};
    const std::filesystem::path file = run.Home() / "fills.emf";
    {
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.bytes.data()), std::streamsize(out.Size()));
    }
    // the processor seconds of the program (a child this process waits for), which a loaded
    // machine does not stretch
    const auto children = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    const double start = children();
    const journey::JourneyResult result = run.Run("window ^drawport\npace 0\ntimeout 1000\nmenu File > Exit\n", {file.string()});
    const double seconds = children() - start;
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    // (the drawing alone takes 6 s of the processor before it is cut; the sanitizer build's start
    // takes seconds of its own, and its steps are held to their second each)
#if !(defined(__SANITIZE_ADDRESS__) || DRAWPORT_JOURNEY_HAS_ASAN)
    EXPECT_LT(seconds, 5.0) << result.Describe();
#else
    (void)seconds;
#endif
}

} // namespace
