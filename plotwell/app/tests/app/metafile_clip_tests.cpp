// The enhanced metafiles plotwell writes keep the plot inside its frame by their shapes, not only by
// their clip record, which some readers ignore: the file's records are read here as such a reader
// reads them, and every point, rectangle and picture drawn while a clip is selected lies inside it.
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace metafile_clip_test {

struct clip_box {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// What the records of one file hold: the drawing records read under a clip, those of them that
// reach the clip's edge, and every place found outside its clip.
struct clip_findings {
    int clips = 0, drawn_inside = 0, at_edge = 0;
    std::vector<std::string> outside;
    // polygons outlined by a visible pen along a side of the clip (a polygon cut at the clip is
    // joined along its sides where it left and came back; its outline there would draw lines on
    // the frame that the clipped picture does not have)
    std::vector<std::string> along_edge;
    std::vector<std::string> texts; // of the texts written (ASCII)
};

clip_findings read_records(const std::string& emf)
{
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        if (at + 4 > emf.size()) return 0;
        return std::uint32_t(std::uint8_t(emf[at])) | std::uint32_t(std::uint8_t(emf[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(emf[at + 2])) << 16 | std::uint32_t(std::uint8_t(emf[at + 3])) << 24;
    };
    const auto i32 = [&](std::size_t at) { return std::int64_t(std::int32_t(u32(at))); };
    const auto i16 = [&](std::size_t at) {
        return std::int64_t(std::int16_t(std::uint16_t(std::uint8_t(emf[at]) | std::uint8_t(emf[at + 1]) << 8)));
    };
    clip_findings f;
    bool clipped = false;
    clip_box clip;
    // the pens made (handle, and whether the pen draws nothing) and whether the one selected does
    std::vector<std::pair<std::uint32_t, bool>> pens;
    bool null_pen = false;
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        const std::uint32_t type = u32(at), size = u32(at + 4);
        if (size < 8 || at + size > emf.size()) {
            f.outside.push_back("a record runs past the file at " + std::to_string(at));
            break;
        }
        bool inside = true, edge = false, drawing = true;
        // a point (closed box) or a rectangle right and bottom outside (half-open box)
        std::int64_t last_x = 0, last_y = 0;
        bool first_point = true;
        const bool outlined = (type == 86 || type == 3) && !null_pen;
        const auto point = [&](std::int64_t x, std::int64_t y) {
            const bool same_side = (x == last_x && (x == clip.left || x == clip.right)) ||
                                   (y == last_y && (y == clip.top || y == clip.bottom));
            if (clipped && outlined && !first_point && same_side && (x != last_x || y != last_y))
                f.along_edge.push_back("record of type " + std::to_string(type) + " at " + std::to_string(at));
            first_point = false;
            last_x = x;
            last_y = y;
            inside = inside && x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
            edge = edge || x == clip.left || x == clip.right || y == clip.top || y == clip.bottom;
        };
        const auto rectangle = [&](std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
            inside = inside && l >= clip.left && t >= clip.top && r <= clip.right && b <= clip.bottom;
            edge = edge || l == clip.left || t == clip.top || r == clip.right || b == clip.bottom;
        };
        switch (type) {
        case 38: case 95: // CREATEPEN, EXTCREATEPEN (style 5: the null pen)
            drawing = false;
            pens.emplace_back(u32(at + 8), (u32(at + (type == 38 ? 12 : 28)) & 0xF) == 5);
            break;
        case 40: // DELETEOBJECT
            drawing = false;
            std::erase_if(pens, [&](const std::pair<std::uint32_t, bool>& p) { return p.first == u32(at + 8); });
            break;
        case 37: { // SELECTOBJECT: a stock pen, or a pen made
            drawing = false;
            const std::uint32_t object = u32(at + 8);
            const auto made = std::find_if(pens.begin(), pens.end(),
                                           [&](const std::pair<std::uint32_t, bool>& p) { return p.first == object; });
            if (object >= 0x80000006u && object <= 0x80000008u) null_pen = object == 0x80000008u;
            else if (made != pens.end()) null_pen = made->second;
            break;
        }
        case 75: // EXTSELECTCLIPRGN: a region of rectangles (its bounds), or none
            drawing = false;
            clipped = u32(at + 8) >= 32;
            if (clipped) {
                clip = clip_box{i32(at + 32), i32(at + 36), i32(at + 40), i32(at + 44)};
                ++f.clips;
            }
            break;
        case 30: case 29: case 26: case 67: // other clip records: not written, so not read
            f.outside.push_back("a clip record of type " + std::to_string(type) + " that is not read here");
            drawing = false;
            break;
        case 86: case 87: // POLYGON16, POLYLINE16
            for (std::uint32_t k = 0, n = u32(at + 24); k < n && at + 28 + 4 * k + 4 <= at + size; ++k)
                point(i16(at + 28 + 4 * k), i16(at + 30 + 4 * k));
            break;
        case 3: case 4: // POLYGON, POLYLINE
            for (std::uint32_t k = 0, n = u32(at + 24); k < n && at + 28 + 8 * k + 8 <= at + size; ++k)
                point(i32(at + 28 + 8 * k), i32(at + 32 + 8 * k));
            break;
        case 90: case 91: { // POLYPOLYLINE16, POLYPOLYGON16
            const std::size_t points = at + 32 + 4 * std::size_t(u32(at + 24));
            for (std::uint32_t k = 0, n = u32(at + 28); k < n && points + 4 * k + 4 <= at + size; ++k)
                point(i16(points + 4 * k), i16(points + 4 * k + 2));
            break;
        }
        case 54: // LINETO
            point(i32(at + 8), i32(at + 12));
            break;
        case 71: case 72: case 74: { // FILLRGN, FRAMERGN, PAINTRGN: the region's bounds
            const std::size_t region = at + (type == 74 ? 28 : type == 71 ? 32 : 40);
            rectangle(i32(region + 16), i32(region + 20), i32(region + 24), i32(region + 28));
            break;
        }
        case 76: case 77: case 114: case 116: // BITBLT, STRETCHBLT, ALPHABLEND, TRANSPARENTBLT
            rectangle(i32(at + 24), i32(at + 28), i32(at + 24) + i32(at + 32), i32(at + 28) + i32(at + 36));
            break;
        case 81: // STRETCHDIBITS
            rectangle(i32(at + 24), i32(at + 28), i32(at + 24) + i32(at + 72), i32(at + 28) + i32(at + 76));
            break;
        case 42: case 43: // ELLIPSE, RECTANGLE
            rectangle(i32(at + 8), i32(at + 12), i32(at + 16), i32(at + 20));
            break;
        case 84: { // EXTTEXTOUTW: left to the clip (a text reaching into it is written whole)
            drawing = false;
            std::string text;
            for (std::uint32_t k = 0, n = u32(at + 44); k < n && at + u32(at + 48) + 2 * k + 2 <= at + size; ++k)
                text += char(emf[at + u32(at + 48) + 2 * k]);
            f.texts.push_back(text);
            break;
        }
        default: // the other records draw nothing
            drawing = false;
            break;
        }
        if (drawing && clipped) {
            if (!inside) f.outside.push_back("record of type " + std::to_string(type) + " at " + std::to_string(at));
            else ++f.drawn_inside;
            f.at_edge += inside && edge;
        }
        at += size;
    }
    return f;
}

// A 24-bit BMP of 16 x 16 pixels in two colours, in squares of 4.
std::string checker_bmp()
{
    std::string b;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b += char((v >> (8 * k)) & 0xFF);
    };
    const std::uint32_t pixels = 16 * 16 * 3;
    b += "BM";
    put(54 + pixels, 4), put(0, 4), put(54, 4);
    put(40, 4), put(16, 4), put(16, 4), put(1, 2), put(24, 2), put(0, 4), put(pixels, 4), put(2835, 4), put(2835, 4);
    put(0, 4), put(0, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) put((x / 4 + y / 4) % 2 ? 0xFF8000u : 0x8000FFu, 3);
    return b;
}

} // namespace metafile_clip_test

// Bars, lines (solid and dashed), large markers (filled, open and pictures), filled areas and labels reaching
// far past the frame on every side: in the metafile they end at the frame; a label wholly outside it
// is not written.
TEST(BatchExport, AMetafileCutsWhatLiesOutsideTheFrameBesidesItsClip)
{
    struct clip_case {
        const char* name;
        const char* settings;
    } cases[] = {
        {"bars-lines-markers", "XY_COLUMNS 1,2 1,3 1,4\nX_AXIS 1.5 4.5\nY_AXIS 0 10\nDRAW_LINES 1 3 1\nDRAW_BARS 3 0 0\n"
                               "BARLINES\nDRAW_MARKERS 0 7 5\nMARKER_SIZE 1 8 5\nLEGEND bars second third\n"},
        {"areas", "XY_COLUMNS 1,2 1,3 1,4\nX_AXIS 1.5 4.5\nY_AXIS 0 10\nDRAW_AREA ALL\nLEGEND a b c\n"},
        // (an area that leaves the frame below and comes back, twice)
        {"area-out-and-back", "XY_COLUMNS 1,2 1,3\nX_AXIS 1 5\nY_AXIS 2 10\nDRAW_AREA 1 2\nDRAW_LINES 0 0\nNO_LEGEND\n"},
        {"picture-markers", "DEFAULT_DIR .\nXY_COLUMNS 1,2 1,4\nX_AXIS 1.5 4.5\nY_AXIS 0 10\nDRAW_LINES 0 0\n"
                            "DRAW_MARKERS 30,0,-1 30,0,-1\nMARKER_SIZE 8 8\n"},
        {"labels", "XY_COLUMNS 1,2 1,3 1,4\nX_AXIS 1.5 4.5\nY_AXIS 0 10\nDRAW_LABELS lab.txt 1 2 3 1 3 3\n"},
    };
    quelmtest::TempDir dir;
    std::filesystem::create_directory(dir.path() / "win");
    quelmtest::WriteFileBytes(dir.file("c.dat"), "1 5 2 9\n2 12 9 11\n3 -4 20 -1\n4 8 7 5\n5 15 -3 0.2\n");
    quelmtest::WriteFileBytes(dir.file("marker.30"), metafile_clip_test::checker_bmp());
    quelmtest::WriteFileBytes(dir.file("lab.txt"), "2 5 inA\n4 8 inB\n2 12 outA\n3 -4 outB\n1 5 outC\n5 9 outD\n");
    for (const clip_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string settings = std::string(c.name) + ".set", picture = std::string(c.name) + ".emf";
        quelmtest::WriteFileBytes(dir.file(settings), c.settings);
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(dir.str()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUELM_WINDIR", QString::fromStdString(dir.file("win")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(PLOTWELL_EXE, {"-c", QString::fromStdString(settings), "c.dat", "-@", QString::fromStdString(picture + ",l,100")});
        ASSERT_TRUE(p.waitForFinished(60000));
#if __has_include("platform/win/WinMetafile.h")
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const metafile_clip_test::clip_findings f = metafile_clip_test::read_records(quelmtest::ReadFileBytes(dir.file(picture)));
        EXPECT_GE(f.clips, 1);
        for (const std::string& o : f.outside) ADD_FAILURE() << o << " draws outside its clip";
        for (const std::string& o : f.along_edge) ADD_FAILURE() << o << " outlines a polygon along the clip's side";
        // the series are drawn under the frame's clip and were cut at its edges
        EXPECT_GT(f.drawn_inside, 10);
        EXPECT_GE(f.at_edge, 3);
        // the labels of points outside the frame are not written, those inside are
        if (std::string(c.name) == "labels") {
            std::vector<std::string> labels;
            for (const std::string& t : f.texts)
                if (t.rfind("in", 0) == 0 || t.rfind("out", 0) == 0) labels.push_back(t);
            EXPECT_EQ(labels, (std::vector<std::string>{"inA", "inB"}));
        }
#else
        EXPECT_NE(p.exitCode(), 0);
#endif
    }
}
