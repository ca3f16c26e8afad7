// Texts measured from the font files, held against the toolkit's measures of the same fonts: where
// the files answer, each character's advance, the text's width and the font's height are the
// toolkit's; where they cannot tell, they say so.
#include "platform/win/WinFontFile.h"
#include "platform/win/WinLook.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

LOGFONT FontOf(const std::string& face, int pixels, int weight, bool italic)
{
    LOGFONT lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return lf;
}

// The toolkit's measure of a text in a font (the program's toolkit is running).
SIZE ToolkitExtent(HDC dc, const LOGFONT& lf, const std::u16string& text)
{
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    return size;
}

// The families fontconfig lists, and the faces the programs name that stand for some of them.
std::vector<std::string> Faces()
{
    std::set<std::string> faces{"Arial", "Helvetica", "Times New Roman", "Times", "Courier New", "Tahoma", "Verdana"};
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, family);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
            faces.insert(reinterpret_cast<const char*>(name));
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(family);
    FcPatternDestroy(pattern);
    return {faces.begin(), faces.end()};
}

TEST(FontFileMeasure, AnswersAsTheToolkitMeasures)
{
    SubstituteStandardFonts();
    HDC dc = CreateCompatibleDC(nullptr);
    const std::u16string texts[] = {
        u"AV To 11 Wa LT Yo P. r, f. \"A\" 'V'", // pairs a kerning font tightens (kerning is off)
        u"-0.125 1e+07 3,141 x10 [42] (%) ~#$&*@!?/|_=<>",
        u"\u00c0\u00c9\u00ce\u00d5\u00dc\u00df\u00e7\u00f1\u00bf\u00a1\u00d7\u00f7\u00b5\u00b0\u00b1\u00a0\u00bd\u00a9",
        u"\u03b1\u03b2\u03b3\u03b4 \u03bb\u03bc\u03c0\u03c3\u03c9 \u0394\u03a3\u03a9 \u0391\u0392",
        u"Temperature (\u00b0C) ffi fl fi Th",
    };
    int answered = 0, standardAnswered = 0;
    for (const std::string& face : Faces())
        for (int pixels : {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 27, 32, 36, 48, 60, 72})
            for (int style = 0; style < 4; ++style) {
                const LOGFONT lf = FontOf(face, pixels, style & 1 ? FW_BOLD : FW_NORMAL, style & 2);
                for (const std::u16string& text : texts) {
                    std::vector<int> each(text.size());
                    int width = 0, height = 0;
                    if (!MeasureFromFontFile(lf, text.data(), text.size(), &width, &height, each.data()))
                    continue;
                    ++answered;
                    standardAnswered += face == "Arial" || face == "Courier New";
                    const SIZE whole = ToolkitExtent(dc, lf, text);
                    SCOPED_TRACE(face + " " + std::to_string(pixels) + " px, style " + std::to_string(style));
                    ASSERT_EQ(width, whole.cx);
                    ASSERT_EQ(height, whole.cy);
                    for (size_t i = 0; i < text.size(); ++i)
                        ASSERT_EQ(each[i], ToolkitExtent(dc, lf, text.substr(i, 1)).cx) << "character " << i;
                }
            }
    DeleteDC(dc);
    // (two of the faces the plots name are measured from their files, every text in every style)
    EXPECT_EQ(standardAnswered, 2 * 19 * 4 * int(std::size(texts)));
    EXPECT_GT(answered, standardAnswered);
}

// What the files cannot tell the toolkit's measure of.
TEST(FontFileMeasure, DeclinesWhatTheToolkitMustMeasure)
{
    struct Case {
        const char* what;
        LOGFONT font;
        std::u16string text;
    } cases[] = {
        {"a cell height", [] { LOGFONT lf = FontOf("Arial", 12, FW_NORMAL, false); lf.lfHeight = 12; return lf; }(), u"x"},
        {"a set width", [] { LOGFONT lf = FontOf("Arial", 12, FW_NORMAL, false); lf.lfWidth = 5; return lf; }(), u"x"},
        {"a weight between the faces", FontOf("Arial", 12, FW_SEMIBOLD, false), u"x"},
        {"a bold face the family lacks", FontOf("OpenSymbol", 12, FW_BOLD, false), u"x"},
        {"no face", FontOf("", 12, FW_NORMAL, false), u"x"},
        {"a face not installed", FontOf("No Such Face At All", 12, FW_NORMAL, false), u"x"},
        {"unhinted", [] { LOGFONT lf = FontOf("Arial", 12, FW_NORMAL, false); lf.lfQuality = NONANTIALIASED_QUALITY; return lf; }(), u"x"},
        {"a combining mark", FontOf("Arial", 12, FW_NORMAL, false), u"e\u0301"},
        {"a control character", FontOf("Arial", 12, FW_NORMAL, false), u"a\tb"},
        {"right-to-left text", FontOf("Arial", 12, FW_NORMAL, false), u"\u05d0\u05d1"},
        {"a character beyond the measured blocks", FontOf("Arial", 12, FW_NORMAL, false), u"\u2003x\u2212"},
        {"a surrogate pair", FontOf("Arial", 12, FW_NORMAL, false), u"\U0001d400"},
        {"a font with ligatures", FontOf("DejaVu Sans", 12, FW_NORMAL, false), u"x"},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        EXPECT_FALSE(MeasureFromFontFile(c.font, c.text.data(), c.text.size(), &width, &height)) << c.what;
    }
    // (and the same face answers for a plain text)
    int width = 0, height = 0;
    const LOGFONT plain = FontOf("Arial", 12, FW_NORMAL, false);
    EXPECT_TRUE(MeasureFromFontFile(plain, u"x", 1, &width, &height));
}

} // namespace
