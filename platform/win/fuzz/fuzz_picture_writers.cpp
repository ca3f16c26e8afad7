// Generated pictures through both metafile writers: the input bytes are a list of drawing steps
// (texts in fonts of several character sets, with letters of every European script and some that
// no single-byte set holds; lines and filled shapes of up to 34,800 points). The enhanced picture
// must read back with every text whole; the 16-bit metafile must read back with every text whole
// except characters written as "?", each of which the writer's message names.
#include "platform/win/WinMetaSink.h"
#include "platform/win/WinMetafile.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Keeps the text of a played picture and drops every other drawing call. Strings are joined in the
// order they are played, so the result can be compared with the text as it was written.
class TTextSink : public IGdiMetaSink {
public:
    std::u16string text;
    void LineTo(HDC, int, int) override {}
    void Poly(HDC, bool, const POINT*, int) override {}
    void PolyPoly(HDC, bool, const POINT*, const int*, int) override {}
    void Shape(HDC, TMetaShape, RECT, POINT, POINT) override {}
    void FillRect(HDC, const RECT&, BrushObject*) override {}
    void Region(HDC, TMetaRegionOp, RegionObject*, BrushObject*, int, int) override {}
    void SetPixel(HDC, int, int, COLORREF) override {}
    void Blit(HDC, int, int, int, int, HDC, int, int, int, int, DWORD) override {}
    void DibBlit(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) override {}
    void Text(HDC, int, int, UINT, const RECT*, const std::u16string& t, const int*) override { text += t; }
};

// The device context has no painter behind it: the records reach the sink instead. The sink is
// declared before the context and so outlives it.
std::u16string PlayedText(HENHMETAFILE emf)
{
    TTextSink sink;
    DeviceContext dc(static_cast<QPainter*>(nullptr), QSize(1000, 750));
    dc.MetaSink = &sink;
    const RECT r{0, 0, 1000, 750};
    PlayEnhMetaFile(&dc, emf, &r);
    dc.MetaSink = nullptr;
    return sink.text;
}

// Letters a European user writes, the code page's signs, and some no single-byte set holds.
constexpr char16_t kLetters[] = u"aZ09 .,;(é)ÄöüßÅØæçñ€„“”–—…‰•™µ°±²ŁłŚźŻČčŘřŐőŞşğİıĀāĶķΑΒΓΔαβγδάώЖжЁёЇїҐґЉљŵŷĉŝ→≤中😀";

// Past the end of the input each read gives 0, so a step begun on the last byte still completes.
struct TReader {
    const std::uint8_t* data;
    size_t size, at = 0;
    unsigned Byte() { return at < size ? data[at++] : 0; }
    unsigned Word() { return Byte() | Byte() << 8; }
};

// The message goes out before the abort, which the fuzzer records as a finding.
void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // QGuiApplication holds a reference to argc and uses argv for its whole life, so they are
    // static like the application, which is made once for all inputs. The comma expression sets
    // the platform before the constructor reads it.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
    TReader in{data, size};
    const RECT frame{0, 0, 20000, 15000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    std::u16string written;
    // Fonts made along the way, deleted once the recording is closed.
    std::vector<HGDIOBJ> objects;
    for (int step = 0; step < 12 && in.at < in.size; ++step) {
        const unsigned kind = in.Byte() % 4;
        if (kind == 0) {
            static const BYTE sets[] = {DEFAULT_CHARSET, ANSI_CHARSET, 238, 204, 161, 162, 186, SYMBOL_CHARSET, OEM_CHARSET};
            const BYTE set = sets[in.Byte() % sizeof sets];
            // The height is negative, so it measures the characters and not the cell: a byte of 50
            // gives 8 + 10, that is -18. The third argument turns the text by 0, 90, 180 or 270
            // degrees, in tenths of a degree.
            HFONT font = CreateFont(-int(8 + in.Byte() % 40), 0, int(in.Byte() % 4) * 900, 0, FW_NORMAL, 0, 0, 0, set, 0,
                                    0, 0, 0, "DejaVu Sans");
            SelectObject(dc, font);
            objects.push_back(font);
            SetTextAlign(dc, (in.Byte() % 3) * 2 == 0 ? TA_LEFT : (in.Byte() % 2 ? TA_CENTER : TA_RIGHT));
        } else if (kind == 1) {
            std::u16string text;
            const unsigned n = in.Byte() % 64;
            // With 63 letters the text is repeated 33000 / 63 = 523 times, 32,949 units. max keeps
            // an empty text from dividing by zero.
            const unsigned repeat = in.Word() == 0xFFFF ? 33000 / std::max(1u, n) : 1; // now and then past 32,767
            for (unsigned i = 0; i < n; ++i) {
                // The -1 leaves out the closing zero. The pick is by UTF-16 unit, so it can take
                // one half of the last letter's surrogate pair.
                const unsigned pick = in.Byte() % (sizeof kLetters / sizeof kLetters[0] - 1);
                text.push_back(kLetters[pick]);
            }
            std::u16string all;
            for (unsigned k = 0; k < repeat; ++k)
                all += text;
            ExtTextOutW(dc, int(in.Word() % 700), int(in.Word() % 500), 0, nullptr, all.data(), UINT(all.size()), nullptr);
            written += all;
        } else {
            // past 32,767 points on a rare marker (such pictures take a second each here)
            const int n = int(2 + (in.Word() == 0xFFFF ? 32760 + in.Word() % 2000 : in.Byte()));
            const double turns = 1 + in.Byte() % 5;
            std::vector<POINT> p(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                // A seven-lobed curve about (378, 283) whose radius runs from 50 to 350; point 0
                // has angle 0 and radius 350 and lies at (728, 283).
                const double a = turns * 2 * M_PI * i / n, r = 200 + 150 * std::cos(7 * a);
                p[size_t(i)] = POINT{378 + int(std::lround(r * std::cos(a))), 283 + int(std::lround(r * std::sin(a)))};
            }
            if (kind == 2)
                Polyline(dc, p.data(), n);
            else
                Polygon(dc, p.data(), n);
        }
    }
    // Takes the last font out of the context, since an object must not be deleted while it is
    // selected.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    for (HGDIOBJ o : objects)
        DeleteObject(o);
    if (!emf)
        Fail("the enhanced writer gave no picture");

    // The first call, without a buffer, gives the size; the second fills the bytes.
    std::vector<std::uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
    HENHMETAFILE again = EnhMetaFileFromBytes(bytes.data(), bytes.size());
    if (!again)
        Fail("the enhanced picture does not read back");
    if (PlayedText(again) != written)
        Fail("the enhanced picture's texts differ");
    DeleteEnhMetaFile(again);

    std::string lost;
    const std::vector<std::uint8_t> wmf = WinMetaFileBytes(emf, &lost);
    METAFILEPICT pict{MM_ANISOTROPIC, 20000, 15000, nullptr};
    HENHMETAFILE back = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), nullptr, &pict);
    if (!back)
        Fail("the 16-bit metafile does not read back");
    const std::u16string played = PlayedText(back);
    // Equal lengths let the loop below index both strings by the same i.
    if (played.size() != written.size())
        Fail("the 16-bit metafile's texts differ in length");
    // A message holding " more" is taken as a shortened list, so a missing name is then accepted.
    const bool capped = lost.find(" more") != std::string::npos;
    for (size_t i = 0; i < written.size(); ++i) {
        if (played[i] == written[i])
            continue;
        // kLetters has no question mark, so each one found here stands for a replaced character.
        if (played[i] != u'?')
            Fail("a character of the 16-bit metafile changed");
        char32_t c = written[i];
        // Both halves of a pair are looked up under the whole character: D83D and DE00 each become
        // U+1F600. A half without its partner keeps its own value.
        if (QChar::isHighSurrogate(c) && i + 1 < written.size() && QChar::isLowSurrogate(written[i + 1]))
            c = QChar::surrogateToUcs4(written[i], written[i + 1]);
        else if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(written[i - 1]))
            c = QChar::surrogateToUcs4(written[i - 1], written[i]);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
        if (lost.find(code) == std::string::npos && !capped) {
            std::fprintf(stderr, "%s at %zu; the message: %s\n", code, i, lost.c_str());
            Fail("a character written as \"?\" is not named");
        }
    }
    DeleteEnhMetaFile(back);
    DeleteEnhMetaFile(emf);
    return 0;
}
