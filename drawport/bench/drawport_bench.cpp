// Benchmark helper: `drawport_bench make <file.emf> [records]` writes a picture of many records
// with the recording context; `drawport_bench draw <file.emf> <out.png> [width height]` opens it
// and plays it into an image of that size, printing the milliseconds taken, then writes it with the
// toolkit's PNG writer, as the viewer saves a picture;
// `drawport_bench compare <a.png> <b.png>` prints the share of pixels that are dark in one
// picture and not near a dark pixel of the other (0: both drew the same shapes).
// `drawport_bench heavy <kind> <file.emf>` writes one of the pictures that once took minutes or
// ran out of address space, record by record as another program writes them (1000 x 700 pixels):
//   curves  333,333 Bezier curves reaching far beyond the picture, in one 16-bit record (4 MB)
//   fonts   60,000 fonts, each made, chosen for one short text and deleted
//   text    one text of 1,000,000 characters with its advances
//   clip    a clip region of 200,000 rectangles, chosen twice, and a fill under it
// `drawport_bench sweep <kind> <count> <file.emf>` writes a picture of 1000 x 700 pixels made
// mostly of one kind of record, `count` of them, as the sweep of scripts/bench-drawport.sh sets
// the engine against another renderer:
//   text    short texts in a few fonts and colours (EXTTEXTOUTW)
//   clip    a rectangle clipped to a new rectangle each time, within a saved state (INTERSECTCLIPRECT)
//   bitmap  small 24-bit pictures stretched onto the page (STRETCHDIBITS)
//   path    closed curved paths, stroked and filled (BEGINPATH .. STROKEANDFILLPATH)
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Little-endian record bytes of an enhanced metafile.
class RecordBytes {
public:
    void U32(std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes_.push_back(char((v >> (8 * i)) & 0xFF)); }
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void U8(std::uint8_t v) { bytes_.push_back(char(v)); }
    void U16(std::uint16_t v) { bytes_.push_back(char(v & 0xFF)), bytes_.push_back(char(v >> 8)); }
    // Starts a record; End() writes its size once its fields are in.
    void Begin(std::uint32_t type) { start_ = bytes_.size(), U32(type), U32(0), ++records_; }
    void End()
    {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        const std::uint32_t size = std::uint32_t(bytes_.size() - start_);
        for (int i = 0; i < 4; ++i)
            bytes_[start_ + 4 + size_t(i)] = char((size >> (8 * i)) & 0xFF);
    }
    void I16Point(int x, int y) { U16(std::uint16_t(std::int16_t(x))), U16(std::uint16_t(std::int16_t(y))); }
    void Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) { I32(l), I32(t), I32(r), I32(b); }
    // The header of a picture of w x h pixels at 96 per inch, with `handles` object slots.
    void Header(int w, int h, std::uint16_t handles)
    {
        Begin(emf::HEADER);
        Rect(0, 0, w - 1, h - 1);
        Rect(0, 0, w * 2540 / 96, h * 2540 / 96);
        U32(0x464D4520), U32(0x10000), U32(0), U32(0), U16(handles), U16(0);
        U32(0), U32(0), U32(0);      // no description, no palette
        I32(1024), I32(768);         // reference device pixels
        I32(271), I32(203);          // and millimetres (96 per inch)
        U32(0), U32(0), U32(0);      // no pixel format, no OpenGL
        I32(270933), I32(203200);    // micrometres
        End();
    }
    bool Save(const char* path)
    {
        Begin(emf::EOF_);
        U32(0), U32(16), U32(20);
        End();
        const auto put = [&](size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes_[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        };
        put(48, std::uint32_t(bytes_.size()));
        put(52, records_);
        std::FILE* f = std::fopen(path, "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
        return std::fclose(f) == 0 && ok;
    }
    size_t Size() const { return bytes_.size(); }

private:
    std::string bytes_;
    size_t start_ = 0;
    std::uint32_t records_ = 0;
};

// A font of the given height and face (92-byte logical font) in slot `index`.
void FontRecord(RecordBytes& out, std::uint32_t index, std::int32_t height, const char* face, bool bold)
{
    out.Begin(emf::EXTCREATEFONTINDIRECTW);
    out.U32(index);
    out.I32(height), out.I32(0), out.I32(0), out.I32(0), out.I32(bold ? 700 : 400);
    out.U32(0), out.U32(0);  // italic, underline, strike-out, charset; precisions, quality, family
    for (int i = 0; i < 32; ++i)
        out.U16(std::uint16_t(i < int(std::strlen(face)) ? face[i] : 0));
    out.End();
}

// A text of wide characters at x, y with an advance of `advance` each.
void TextRecord(RecordBytes& out, std::int32_t x, std::int32_t y, const std::u16string& text, std::int32_t advance)
{
    const std::uint32_t n = std::uint32_t(text.size());
    const std::uint32_t offString = 76, offDx = offString + ((n * 2 + 3) & ~3u);
    out.Begin(emf::EXTTEXTOUTW);
    out.Rect(0, 0, -1, -1);              // bounds
    out.U32(1), out.U32(0), out.U32(0);  // GM_COMPATIBLE, no scale
    out.I32(x), out.I32(y), out.U32(n), out.U32(offString), out.U32(0), out.Rect(0, 0, 0, 0), out.U32(offDx);
    for (char16_t c : text)
        out.U16(c);
    if (n % 2)
        out.U16(0);
    for (std::uint32_t i = 0; i < n; ++i)
        out.I32(advance);
    out.End();
}

bool MakeHeavy(const std::string& kind, const char* path)
{
    constexpr int w = 1000, h = 700;
    RecordBytes out;
    std::srand(11);
    if (kind == "curves") {
        out.Header(w, h, 1);
        constexpr std::uint32_t curves = 333333, points = 3 * curves + 1;
        out.Begin(emf::POLYBEZIER16);
        out.Rect(-32000, -32000, 32000, 32000);
        out.U32(points);
        out.I16Point(std::rand() % w, std::rand() % h);
        for (std::uint32_t i = 1; i < points; ++i)
            // control points far beyond the picture, ends inside it
            i % 3 == 0 ? out.I16Point(std::rand() % w, std::rand() % h)
                       : out.I16Point(std::rand() % 64000 - 32000, std::rand() % 64000 - 32000);
        out.End();
    } else if (kind == "fonts") {
        out.Header(w, h, 2);
        const char* faces[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans"};
        const std::u16string word = u"Gr\u00fc\u00dfe 12";
        for (int i = 0; i < 60000; ++i) {
            FontRecord(out, 1, -(8 + i % 13), faces[i % 4], i % 7 == 0);
            out.Begin(emf::SELECTOBJECT), out.U32(1), out.End();
            TextRecord(out, std::rand() % (w - 60), 10 + std::rand() % (h - 20), word, 6);
            out.Begin(emf::SELECTOBJECT), out.U32(0x8000000D), out.End(); // the system font
            out.Begin(emf::DELETEOBJECT), out.U32(1), out.End();
        }
    } else if (kind == "text") {
        out.Header(w, h, 2);
        FontRecord(out, 1, -12, "DejaVu Sans", false);
        out.Begin(emf::SELECTOBJECT), out.U32(1), out.End();
        std::u16string text(1000000, u' ');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = i % 7 == 6 ? u' ' : char16_t(u'a' + i % 26);
        text[3] = u'\u00e9';
        TextRecord(out, 5, 300, text, 7);
    } else if (kind == "clip") {
        out.Header(w, h, 1);
        // 400 bands of 500 small squares each
        constexpr int bands = 400, across = 500;
        for (int pass = 0; pass < 2; ++pass) {
            out.Begin(emf::EXTSELECTCLIPRGN);
            out.U32(32 + 16u * bands * across), out.U32(5); // RGN_COPY
            out.U32(32), out.U32(1), out.U32(bands * across), out.U32(16u * bands * across), out.Rect(0, 0, 1000, 800);
            for (int b = 0; b < bands; ++b)
                for (int a = 0; a < across; ++a)
                    out.Rect(2 * a + (b + pass) % 2, 2 * b, 2 * a + (b + pass) % 2 + 1, 2 * b + 1);
            out.End();
        }
        out.Begin(emf::SELECTOBJECT), out.U32(0x80000004), out.End(); // black brush
        out.Begin(emf::RECTANGLE), out.Rect(0, 0, w, h), out.End();
    } else {
        return false;
    }
    if (!out.Save(path))
        return false;
    std::printf("%s: %zu bytes\n", kind.c_str(), out.Size());
    return true;
}

// A picture of `count` records of one kind (see the top of the file).
bool MakeSweep(const std::string& kind, int count, const char* path)
{
    constexpr int w = 1000, h = 700;
    RecordBytes out;
    std::srand(13);
    const auto colour = [](int i) { return std::uint32_t((i * 37 % 200) | (i * 91 % 200) << 8 | (i * 53 % 200) << 16); };
    if (kind == "text") {
        out.Header(w, h, 5);
        const char* faces[] = {"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "DejaVu Sans Mono"};
        for (std::uint32_t f = 0; f < 4; ++f)
            FontRecord(out, f + 1, -(10 + 2 * std::int32_t(f)), faces[f], f == 2);
        out.Begin(emf::SETBKMODE), out.U32(1), out.End(); // transparent
        const std::u16string words[] = {u"alpha", u"Gr\u00fc\u00dfe", u"delta 12", u"\u00e9t\u00e9", u"kilo-lima"};
        for (int i = 0; i < count; ++i) {
            if (i % 50 == 0)
                out.Begin(emf::SELECTOBJECT), out.U32(std::uint32_t(1 + i / 50 % 4)), out.End();
            out.Begin(emf::SETTEXTCOLOR), out.U32(colour(i)), out.End();
            const std::u16string& word = words[i % 5];
            TextRecord(out, std::rand() % (w - 70), 5 + std::rand() % (h - 25), word, 7);
        }
    } else if (kind == "clip") {
        out.Header(w, h, 2);
        for (int i = 0; i < count; ++i) {
            const int x = std::rand() % (w - 40), y = std::rand() % (h - 40);
            out.Begin(emf::SAVEDC), out.End();
            out.Begin(emf::INTERSECTCLIPRECT), out.Rect(x, y, x + 10 + std::rand() % 30, y + 10 + std::rand() % 30), out.End();
            out.Begin(emf::CREATEBRUSHINDIRECT), out.U32(1), out.U32(0), out.U32(colour(i)), out.U32(0), out.End();
            out.Begin(emf::SELECTOBJECT), out.U32(1), out.End();
            out.Begin(emf::RECTANGLE), out.Rect(x - 20, y - 20, x + 30, y + 30), out.End();
            out.Begin(emf::RESTOREDC), out.I32(-1), out.End();
            out.Begin(emf::DELETEOBJECT), out.U32(1), out.End();
        }
    } else if (kind == "bitmap") {
        out.Header(w, h, 1);
        constexpr int bw = 48, bh = 32, stride = (bw * 3 + 3) & ~3;
        for (int i = 0; i < count; ++i) {
            const int x = std::rand() % (w - 60), y = std::rand() % (h - 45);
            // stretched as much across as down (an SVG image keeps its proportions by default)
            const int dw = 24 + std::rand() % 40 / 3 * 3, dh = dw * bh / bw;
            out.Begin(emf::STRETCHDIBITS);
            out.Rect(x, y, x + dw - 1, y + dh - 1);                     // bounds
            out.I32(x), out.I32(y), out.I32(0), out.I32(0), out.I32(bw), out.I32(bh);
            out.U32(80), out.U32(40), out.U32(120), out.U32(std::uint32_t(stride * bh)); // offsets and sizes
            out.U32(0), out.U32(0x00CC0020), out.I32(dw), out.I32(dh);   // DIB_RGB_COLORS, SRCCOPY
            out.U32(40), out.I32(bw), out.I32(bh), out.U16(1), out.U16(24), out.U32(0), out.U32(std::uint32_t(stride * bh));
            out.I32(3780), out.I32(3780), out.U32(0), out.U32(0);
            // a disc of one colour on a ground of another, rows bottom-up and padded to 4 bytes
            for (int row = 0; row < bh; ++row) {
                for (int col = 0; col < bw; ++col) {
                    const bool disc = (col - bw / 2) * (col - bw / 2) + (row - bh / 2) * (row - bh / 2) < 150;
                    const std::uint32_t c = disc ? colour(i) : colour(i + 7) ^ 0x404040u;
                    out.U8(std::uint8_t(c >> 16)), out.U8(std::uint8_t(c >> 8)), out.U8(std::uint8_t(c));
                }
                for (int pad = bw * 3; pad < stride; ++pad)
                    out.U8(0);
            }
            out.End();
        }
    } else if (kind == "path") {
        out.Header(w, h, 3);
        out.Begin(emf::SETPOLYFILLMODE), out.U32(2), out.End(); // winding
        for (int i = 0; i < count; ++i) {
            if (i % 20 == 0) {
                out.Begin(emf::DELETEOBJECT), out.U32(1), out.End();
                out.Begin(emf::CREATEBRUSHINDIRECT), out.U32(1), out.U32(0), out.U32(colour(i)), out.U32(0), out.End();
                out.Begin(emf::SELECTOBJECT), out.U32(1), out.End();
            }
            const int x = 20 + std::rand() % (w - 80), y = 20 + std::rand() % (h - 80);
            out.Begin(emf::BEGINPATH), out.End();
            out.Begin(emf::MOVETOEX), out.I32(x), out.I32(y), out.End();
            out.Begin(emf::POLYBEZIERTO16);
            out.Rect(x - 20, y - 20, x + 60, y + 60);
            out.U32(6);
            out.I16Point(x + 40, y - 15), out.I16Point(x + 55, y + 20), out.I16Point(x + 35, y + 40);
            out.I16Point(x + 15, y + 60), out.I16Point(x - 15, y + 30), out.I16Point(x, y);
            out.End();
            out.Begin(emf::CLOSEFIGURE), out.End();
            out.Begin(emf::ENDPATH), out.End();
            out.Begin(emf::STROKEANDFILLPATH), out.Rect(x - 20, y - 20, x + 60, y + 60), out.End();
        }
    } else {
        return false;
    }
    if (!out.Save(path))
        return false;
    std::printf("%s: %d records, %zu bytes\n", kind.c_str(), count, out.Size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The toolkit starts as the viewer starts it; a picture is then drawn and written as the viewer
    // draws and saves it.
    QGuiApplication app(argc, argv);
    const bool draw = argc >= 4 && std::strcmp(argv[1], "draw") == 0;
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
        const int records = argc > 3 ? std::atoi(argv[3]) : 100000;
        const RECT frame{0, 0, 26458, 18521}; // 1000 x 700 pixels at 96 per inch
        HDC dc = CreateEnhMetaFileA(nullptr, argv[2], &frame, "drawport_bench\0many records\0\0");
        HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        std::srand(7);
        for (int i = 0, n = 0; n < records; ++i) {
            const int x = std::rand() % 960, y = std::rand() % 660;
            SetTextColor(dc, RGB(i * 37 % 256, i * 91 % 256, i * 53 % 256)), ++n;
            switch (i % 4) {
            case 0: {
                const POINT pts[4] = {{x, y}, {x + 30, y + 5}, {x + 20, y + 35}, {x - 5, y + 20}};
                Polyline(dc, pts, 4), ++n;
                break;
            }
            case 1: Rectangle(dc, x, y, x + 25, y + 18), ++n; break;
            case 2: Ellipse(dc, x, y, x + 22, y + 22), ++n; break;
            default: TextOut(dc, x, y, "abc", 3), ++n; break;
            }
        }
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        if (!emf)
            return 1;
        std::printf("records %u bytes %u\n", emf->header.nRecords, emf->header.nBytes);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "heavy") == 0)
        return MakeHeavy(argv[2], argv[3]) ? 0 : 1;
    if (argc >= 5 && std::strcmp(argv[1], "sweep") == 0) {
        const long count = std::strtol(argv[3], nullptr, 10);
        if (count < 1 || count > 10000000) {
            std::fprintf(stderr, "the count of records is a number from 1 to 10000000\n");
            return 2;
        }
        return MakeSweep(argv[2], int(count), argv[4]) ? 0 : 1;
    }
    if (draw) {
        long w = 1000, h = 700;
        if (argc > 5) {
            w = std::strtol(argv[4], nullptr, 10), h = std::strtol(argv[5], nullptr, 10);
            if (w < 1 || w > 30000 || h < 1 || h > 30000) {
                std::fprintf(stderr, "the picture's width and height are numbers from 1 to 30000\n");
                return 2;
            }
        }
        QElapsedTimer timer;
        timer.start();
        HENHMETAFILE emf = GetEnhMetaFileA(argv[2]);
        if (!emf)
            return 1;
        if (argc > 6) {
            const double seconds = std::atof(argv[6]);
            if (!(seconds > 0 && seconds <= 1e6)) {
                std::fprintf(stderr, "the play's seconds are a number from 0 to 1000000\n");
                return 2;
            }
            SetEnhMetaFilePlayBudget(seconds);
        }
        QImage canvas(int(w), int(h), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        // at the engine's 96 pixels an inch (which the toolkit, once started, takes from its
        // screen; before, it takes 100)
        canvas.setDotsPerMeterX(3780);
        canvas.setDotsPerMeterY(3780);
        DeviceContext dc(&canvas);
        const RECT rect{0, 0, int(w), int(h)};
        PlayEnhMetaFile(&dc, emf, &rect);
        const qint64 ms = timer.elapsed();
        const bool saved = canvas.save(QString::fromLocal8Bit(argv[3]), "PNG");
        std::printf("%lld\n", static_cast<long long>(ms));
        if (!EnhMetaFilePlayShortfall().empty())
            std::fprintf(stderr, "not all drawn: %s\n", EnhMetaFilePlayShortfall().c_str());
        return saved ? 0 : 1;
    }
    if (argc >= 4 && std::strcmp(argv[1], "compare") == 0) {
        const QImage a = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
        const QImage b = QImage(QString::fromLocal8Bit(argv[3])).convertToFormat(QImage::Format_RGB32);
        if (a.isNull() || a.size() != b.size())
            return 1;
        const auto inked = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 235; };
        const auto near = [&](const QImage& img, int x, int y) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (img.rect().contains(x + dx, y + dy) && inked(img, x + dx, y + dy))
                        return true;
            return false;
        };
        long long differing = 0, total = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                total += inked(a, x, y) || inked(b, x, y);
                differing += (inked(a, x, y) && !near(b, x, y)) || (inked(b, x, y) && !near(a, x, y));
            }
        std::printf("%.4f\n", total ? double(differing) / double(total) : 0.0);
        return 0;
    }
    std::fprintf(stderr, "usage: drawport_bench make FILE [records] | heavy curves|fonts|text|clip FILE | sweep text|clip|bitmap|path COUNT FILE | draw FILE PNG [w h [seconds]] | compare A B\n");
    return 2;
}
