// The enhanced-metafile writer's text records and boxes: each character's advance as the font
// lays the text out, measured in one pass however long the text; boxes and region edges that
// reach the end of the int range stay at its end instead of wrapping to the far side.
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinMetafile.h"

#include <gtest/gtest.h>

#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace emf_writer_test {

std::int32_t Word(const std::vector<std::uint8_t>& bytes, size_t at)
{
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::vector<std::uint8_t> Bytes(HENHMETAFILE emf)
{
    std::vector<std::uint8_t> b(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(b.size()), b.data());
    return b;
}

struct TWrittenText {
    RECT box{};
    std::u16string text;
    std::vector<int> advances;
};

// The text records of a picture, as written.
std::vector<TWrittenText> Texts(HENHMETAFILE emf)
{
    const std::vector<std::uint8_t> bytes = Bytes(emf);
    std::vector<TWrittenText> texts;
    for (const TEmfRecordRef& ref : emf->records) {
        if (ref.type != emf::EXTTEXTOUTW)
            continue;
        const size_t at = ref.offset;
        TWrittenText t;
        t.box = RECT{Word(bytes, at + 8), Word(bytes, at + 12), Word(bytes, at + 16), Word(bytes, at + 20)};
        const auto n = size_t(Word(bytes, at + 44));
        const auto offString = size_t(Word(bytes, at + 48)), offDx = size_t(Word(bytes, at + 72));
        for (size_t i = 0; i < n; ++i) {
            char16_t c = 0;
            std::memcpy(&c, bytes.data() + at + offString + 2 * i, 2);
            t.text.push_back(c);
            t.advances.push_back(Word(bytes, at + offDx + 4 * i));
        }
        texts.push_back(t);
    }
    return texts;
}

// A picture of one text drawn in DejaVu Sans at (x, y), with the advances given or none.
HENHMETAFILE TextPicture(const std::u16string& text, UINT align = TA_LEFT, int x = 10, int y = 40,
                         const int* dx = nullptr)
{
    const RECT frame{0, 0, 20000, 15000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    SelectObject(dc, font);
    SetTextAlign(dc, align);
    ExtTextOutW(dc, x, y, 0, nullptr, text.data(), UINT(text.size()), dx);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    return CloseEnhMetaFile(dc);
}

// The width of a text as the context's font measures it whole.
int MeasuredWidth(const std::u16string& text)
{
    DeviceContext dc(10, 10);
    HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    SelectObject(&dc, font);
    SIZE s{};
    GetTextExtentPoint32W(&dc, text.data(), int(text.size()), &s);
    SelectObject(&dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    return s.cx;
}

double ProcessorSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Each character's advance is the step to the next character as the whole text is laid out:
// the advances add up to the text's measured width (kerned pairs included), and a character
// drawn together with the one before it (a combining mark, the second half of a surrogate
// pair) takes none of its own.
TEST(EmfWriterText, AdvancesAreTheStepsOfTheTextLaidOutOnce)
{
    std::u16string long_text; // crosses the stretches the text is laid out in
    for (int i = 0; i < 700; ++i)
        long_text.push_back(u"AVaé€Ωж To"[i % 10]);
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<size_t> joined; // indexes of characters drawn with the one before
    };
    const Case cases[] = {
        {"kerned capitals", u"AVAWAVTo", {}},
        {"letters beyond ASCII", u"Grüße, Ωмega €", {}},
        {"combining mark", u"e\u0301te\u0301", {1, 4}},
        {"surrogate pair", u"a😀b😀", {2, 5}},
        {"long", long_text, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HENHMETAFILE emf = TextPicture(c.text);
        ASSERT_NE(emf, nullptr);
        const std::vector<TWrittenText> texts = Texts(emf);
        ASSERT_EQ(texts.size(), 1u);
        const TWrittenText& t = texts[0];
        EXPECT_TRUE(t.text == c.text);
        ASSERT_EQ(t.advances.size(), c.text.size());
        long long sum = 0;
        for (size_t i = 0; i < t.advances.size(); ++i) {
            sum += t.advances[i];
            const bool joined = std::find(c.joined.begin(), c.joined.end(), i) != c.joined.end();
            if (joined)
                EXPECT_EQ(t.advances[i], 0) << "character " << i;
            else
                EXPECT_GT(t.advances[i], 0) << "character " << i;
        }
        // each stretch of a few hundred characters rounds its width once
        const long long slack = 1 + static_cast<long long>(c.text.size()) / 256;
        EXPECT_LE(std::llabs(sum - MeasuredWidth(c.text)), slack);
        EXPECT_EQ(t.box.right - t.box.left, sum);
        DeleteEnhMetaFile(emf);
    }
    // a run of one letter steps by that letter's width
    HENHMETAFILE emf = TextPicture(u"HHHH");
    const std::vector<TWrittenText> texts = Texts(emf);
    ASSERT_EQ(texts.size(), 1u);
    for (const int a : texts[0].advances)
        EXPECT_EQ(a, MeasuredWidth(u"H"));
    DeleteEnhMetaFile(emf);
}

// A text laid out plainly (letters of the Western code page among them) steps by the same advances
// as the toolkit's own layout of it takes from character to character.
TEST(EmfWriterText, PlainTextsStepAsTheToolkitLaysThemOut)
{
    for (const std::u16string text : {u"D\u00fcngung12", u"Gr\u00f6\u00dfe \u00b5g/L", u"Caf\u00e918", u"Se\u00f1al 3", u"HHHH"}) {
        HENHMETAFILE emf = TextPicture(text);
        ASSERT_NE(emf, nullptr);
        const std::vector<TWrittenText> texts = Texts(emf);
        DeleteEnhMetaFile(emf);
        ASSERT_EQ(texts.size(), 1u);
        HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
        QTextLayout layout(QString::fromUtf16(text.data(), qsizetype(text.size())), font->QtFont());
        DeleteObject(font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e9);
        layout.endLayout();
        std::vector<int> steps;
        for (int i = 0; i < int(text.size()); ++i)
            steps.push_back(int(std::lround(line.cursorToX(i + 1))) - int(std::lround(line.cursorToX(i))));
        EXPECT_EQ(texts[0].advances, steps) << QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
    }
}

// A text past the 16-bit limit is measured in time in step with its length (its characters were
// once measured as growing prefixes: seconds for 33,000 characters).
TEST(EmfWriterText, LongTextIsMeasuredInOnePass)
{
    std::u16string text;
    while (text.size() < 33000)
        text += u"Ωмega AV To éàü ";
    const double started = ProcessorSeconds();
    HENHMETAFILE emf = TextPicture(text);
    const double spent = ProcessorSeconds() - started;
    ASSERT_NE(emf, nullptr);
    const std::vector<TWrittenText> texts = Texts(emf);
    ASSERT_EQ(texts.size(), 1u);
    long long sum = 0;
    for (const int a : texts[0].advances)
        sum += a;
    EXPECT_LE(std::llabs(sum - MeasuredWidth(text)), 1 + 33000 / 256);
    // (about 0.2 s; measured as growing prefixes it took seconds, and the checking build runs
    // several times slower)
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    const double allowed = 8.0;
#else
    const double allowed = 2.0;
#endif
#elif defined(__SANITIZE_ADDRESS__)
    const double allowed = 8.0;
#else
    const double allowed = 2.0;
#endif
    EXPECT_LT(spent, allowed);
    DeleteEnhMetaFile(emf);
}

// Boxes whose edges reach the end of the int range: a text with advances as large as an int
// holds, aligned each way, and a region whose last pixel is the range's last value. Their
// records' boxes and the region's rectangles end at the range's end, never wrapped below their
// start.
TEST(EmfWriterBoxes, EdgesAtTheEndOfTheIntRangeStayThere)
{
    const int dx[3] = {INT_MAX, INT_MAX, INT_MAX};
    for (const UINT align : {UINT(TA_LEFT), UINT(TA_CENTER), UINT(TA_RIGHT)}) {
        SCOPED_TRACE(align);
        HENHMETAFILE emf = TextPicture(u"WWW", align | TA_BOTTOM, 100, 100, dx);
        ASSERT_NE(emf, nullptr);
        const std::vector<TWrittenText> texts = Texts(emf);
        ASSERT_EQ(texts.size(), 1u);
        const RECT box = texts[0].box;
        EXPECT_LT(box.left, box.right);
        EXPECT_LT(box.top, box.bottom);
        EXPECT_EQ(box.bottom, 100);
        if (align == TA_LEFT)
            EXPECT_EQ(box.right, INT_MAX);
        if (align == TA_RIGHT)
            EXPECT_EQ(box.left, INT_MIN);
        EXPECT_EQ(texts[0].advances, std::vector<int>(dx, dx + 3));
        DeleteEnhMetaFile(emf);
    }

    const RECT frame{0, 0, 20000, 15000};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    auto* region = static_cast<HRGN>(CreateRectRgn(0, 0, 1, 1));
    region->region = QRegion(QRect(QPoint(1, 5), QPoint(INT_MAX, INT_MAX)));
    FillRgn(dc, region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteObject(region);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    const std::vector<std::uint8_t> bytes = Bytes(emf);
    int fills = 0;
    for (const TEmfRecordRef& ref : emf->records) {
        if (ref.type != emf::FILLRGN)
            continue;
        ++fills;
        // the record's box (last pixels), then the region's bounds and its one rectangle (edges after them)
        EXPECT_EQ(Word(bytes, ref.offset + 16), INT_MAX);
        EXPECT_EQ(Word(bytes, ref.offset + 20), INT_MAX);
        const size_t data = ref.offset + 32;
        for (const size_t rect : {data + 16, data + 32}) {
            EXPECT_EQ(Word(bytes, rect), 1);
            EXPECT_EQ(Word(bytes, rect + 4), 5);
            EXPECT_EQ(Word(bytes, rect + 8), INT_MAX);
            EXPECT_EQ(Word(bytes, rect + 12), INT_MAX);
        }
    }
    EXPECT_EQ(fills, 1);
    DeleteEnhMetaFile(emf);
}

} // namespace emf_writer_test
