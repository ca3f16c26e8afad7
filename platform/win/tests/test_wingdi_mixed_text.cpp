// Texts that mix right-to-left letters with digits and Latin words, drawn with an advance for
// each character: the line is split into runs by the bidirectional algorithm, and the advances,
// given in the order the text stores its characters, make cells set side by side in the order
// the line shows them. Judged by LibreOffice's drawing of the same records (enhanced metafiles of
// these texts with these advances, made by hand and drawn to PNG by LibreOffice 7.4, looked at):
// the order of the cells written out below is the order LibreOffice shows, and each letter stands
// at the edge of its cell where its run starts reading (left in a run read left to right, right in
// one read right to left), as it stands in LibreOffice's picture to the pixel.
#include "platform/win/WinGdi.h"
#include "platform/testing/quelm_test_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MixedTextCase {
    const char* name;
    std::u16string text; // as stored
    UINT options;
    std::u16string shown; // each cell's glyph, left to right (brackets as they show, mirrored)
    const char* reads;    // each cell's run: L read left to right, R read right to left
};

// The share of pixels whose colours differ by more than a trace of anti-aliasing.
double MixedTextShareDiffering(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differing += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60;
        }
    return double(differing) / (double(a.width()) * a.height());
}

int MixedTextInk(const QImage& image, int left, int right)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

} // namespace

// Advances wider than any glyph of the font: every letter drawn once, alone in its cell, none over
// another, in the order of the cells LibreOffice shows; a line read right to left as a whole
// (ETO_RTLREADING) takes that reading, and brackets in a run read right to left show mirrored.
TEST(GdiMixedText, EachLetterOnceInItsCellInTheOrderShown)
{
    const MixedTextCase cases[] = {
        {"digits and Latin after Hebrew", u"Probe 12: \u05E9\u05DC\u05D5\u05DD 2026 mg/l", 0,
         u"Probe 12: 2026 \u05DD\u05D5\u05DC\u05E9 mg/l", "LLLLLLLLLLLLLLRRRRRLLLLL"},
        {"brackets and a digit in a Hebrew run", u"\u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD) 3", 0,
         u"3 (\u05DD\u05DC\u05D5\u05E2) \u05DD\u05D5\u05DC\u05E9", "LRRRRRRRRRRRR"},
        {"read right to left as a whole", u"\u05E9\u05DC\u05D5\u05DD abc 12", ETO_RTLREADING,
         u"abc 12 \u05DD\u05D5\u05DC\u05E9", "LLLLLLRRRRR"},
        {"the same read left to right", u"\u05E9\u05DC\u05D5\u05DD abc 12", 0, u"\u05DD\u05D5\u05DC\u05E9 abc 12",
         "RRRRLLLLLLL"},
    };
    constexpr int kCell = 30, kLeft = 10, kTop = 10;
    for (const MixedTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.text.size(), c.shown.size());
        ASSERT_EQ(c.shown.size(), std::char_traits<char>::length(c.reads));
        const int width = kLeft * 2 + kCell * int(c.text.size());
        const auto prepare = [](DeviceContext& d) {
            SelectObject(&d, CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans"));
            SetBkMode(&d, TRANSPARENT);
        };
        DeviceContext drawn(width, 40);
        prepare(drawn);
        const std::vector<int> dx(c.text.size(), kCell);
        ExtTextOutW(&drawn, kLeft, kTop, c.options, nullptr, c.text.data(), UINT(c.text.size()), dx.data());

        DeviceContext alone(width, 40);
        prepare(alone);
        for (size_t k = 0; k < c.shown.size(); ++k) {
            const bool rightToLeft = c.reads[k] == 'R';
            SetTextAlign(&alone, rightToLeft ? TA_RIGHT : TA_LEFT);
            TextOutW(&alone, kLeft + kCell * int(k + rightToLeft), kTop, &c.shown[k], 1);
        }
        const QImage a = drawn.Image()->copy(), b = alone.Image()->copy();
        a.save(QString::fromStdString(quelmtest::PicturePath(std::string("mixed-text-") + c.name + ".png")));
        EXPECT_LT(MixedTextShareDiffering(a, b), 0.002);
        // each cell holds ink where its character has some, and only its own
        for (size_t k = 0; k < c.shown.size(); ++k) {
            const int left = kLeft + kCell * int(k);
            const int ours = MixedTextInk(a, left, left + kCell), theirs = MixedTextInk(b, left, left + kCell);
            EXPECT_EQ(ours > 0, c.shown[k] != u' ') << "cell " << k;
            EXPECT_NEAR(ours, theirs, 2 + theirs / 10) << "cell " << k;
        }
        DeleteObject(SelectObject(&drawn, GetStockObject(SYSTEM_FONT)));
        DeleteObject(SelectObject(&alone, GetStockObject(SYSTEM_FONT)));
    }
}
