// Texts measured from the font files, held against the toolkit's measures of the same fonts: where
// the files answer, each character's advance, the text's width and the font's height are the
// toolkit's; where they cannot tell, they say so.
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinFontFile.h"
#include "platform/win/WinLook.h"
#include "platform/win/tests/font_file_chosen.h"

#include <QFontDatabase>
#include <QRawFont>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <cstdio>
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

// Where the tests' environment pins the faces the standard faces stand for (cmake/test-fonts.conf:
// the Liberation faces, drawn hinted in grey levels), a text without a character that their
// default layout changes is measured from their files.
bool StandInsPinned()
{
    const char* file = std::getenv("FONTCONFIG_FILE");
    return file && *file;
}

// The font's file as the failure messages name it: the one measured, or, for a font not measured
// from its file, the one the font configuration draws it from.
std::string FileNamed(const LOGFONT& lf)
{
    const std::string file = MeasuredFontFile(lf);
    if (!file.empty())
        return file;
    return FontFileChosen(lf.lfFaceName, lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic) + " (not measured from it)";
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
        // (punctuation and signs of the code page past the Latin blocks, and Latin letters beyond it)
        u"\u201eZ\u00fcge\u201c \u2013 10 \u20ac, 5 \u2030 \u2014 \u0141\u00f3d\u017a, Erd\u0151s\u2026 \u2018a\u2019 \u2022 \u2020\u2021 \u2122",
    };
    // (the standard faces whose stand-ins the environment pins: every text in every style)
    const std::set<std::string> pinned =
        StandInsPinned() ? std::set<std::string>{"Arial", "Times New Roman", "Courier New"} : std::set<std::string>{};
    int answered = 0, pinnedAnswered = 0;
    for (const std::string& face : Faces())
        for (int pixels : {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 27, 32, 36, 48, 60, 72})
            for (int style = 0; style < 4; ++style) {
                const LOGFONT lf = FontOf(face, pixels, style & 1 ? FW_BOLD : FW_NORMAL, style & 2);
                for (const std::u16string& text : texts) {
                    std::vector<int> each(text.size());
                    int width = 0, height = 0;
                    const bool measured = MeasureFromFontFile(lf, text.data(), text.size(), &width, &height, each.data());
                    SCOPED_TRACE(face + " " + std::to_string(pixels) + " px, style " + std::to_string(style) + ", from " +
                                 FileNamed(lf));
                    if (pinned.count(face)) {
                        EXPECT_TRUE(measured) << "a pinned face is measured from its file";
                        pinnedAnswered += measured;
                    }
                    if (!measured)
                        continue;
                    ++answered;
                    const SIZE whole = ToolkitExtent(dc, lf, text);
                    ASSERT_EQ(width, whole.cx);
                    ASSERT_EQ(height, whole.cy);
                    for (size_t i = 0; i < text.size(); ++i)
                        ASSERT_EQ(each[i], ToolkitExtent(dc, lf, text.substr(i, 1)).cx) << "character " << i;
                }
            }
    DeleteDC(dc);
    EXPECT_EQ(pinnedAnswered, int(pinned.size()) * 19 * 4 * int(std::size(texts)));
    EXPECT_GT(answered, pinnedAnswered);
}

// Every character the files measure, one at a time in every face at one size and style each: its
// advance is the toolkit's (a character the layout or the font's classes change is left to the
// toolkit).
TEST(FontFileMeasure, EachCharacterAnswersAsTheToolkitMeasures)
{
    SubstituteStandardFonts();
    HDC dc = CreateCompatibleDC(nullptr);
    int answered = 0;
    for (const std::string& face : Faces()) {
        const std::size_t style = std::hash<std::string>()(face) % 4; // (a style of its own for each face)
        const LOGFONT lf = FontOf(face, 15, style & 1 ? FW_BOLD : FW_NORMAL, style & 2);
        SCOPED_TRACE(face + " 15 px, style " + std::to_string(style) + ", from " + FileNamed(lf));
        for (char16_t c = 0x20; c <= 0x2122; c = c == 0x58F ? 0x2000 : c + 1) {
            int width = 0, height = 0;
            if (!MeasureFromFontFile(lf, &c, 1, &width, &height))
                continue;
            ++answered;
            ASSERT_EQ(width, ToolkitExtent(dc, lf, std::u16string(1, c)).cx) << "character U+" << std::hex << int(c);
        }
    }
    DeleteDC(dc);
    EXPECT_GT(answered, 0);
}

// The file the measure reads is the one the toolkit draws the font from (held by the files' header
// tables, which tell one file from another of the same face), in every face the environment pins
// and every one the programs name, in each style (told for the machine's other faces); each
// standard face the environment pins is read from a file in each style.
TEST(FontFileMeasure, ReadsTheFileTheToolkitDraws)
{
    SubstituteStandardFonts();
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const auto headOf = [&](const std::string& file) {
        // (the first face of the file: the machine's faces are one a file)
        std::string head;
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
            return head;
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('h', 'e', 'a', 'd'), 0, nullptr, &length) == 0) {
            head.resize(length);
            if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('h', 'e', 'a', 'd'), 0, reinterpret_cast<FT_Byte*>(head.data()), &length) != 0)
                head.clear();
        }
        FT_Done_Face(face);
        return head;
    };
    int read = 0;
    for (const std::string& face : Faces())
        for (int style = 0; style < 4; ++style) {
            const LOGFONT lf = FontOf(face, 13, style & 1 ? FW_BOLD : FW_NORMAL, style & 2);
            const std::string file = MeasuredFontFile(lf);
            SCOPED_TRACE(face + ", style " + std::to_string(style) + ", from " + FileNamed(lf));
            if (StandInsPinned() && (face == "Arial" || face == "Times New Roman" || face == "Courier New"))
                EXPECT_FALSE(file.empty());
            if (file.empty())
                continue;
            ++read;
            HFONT font = CreateFontIndirect(&lf);
            const QByteArray drawn = QRawFont::fromFont(font->QtFont()).fontTable("head");
            DeleteObject(font);
            EXPECT_FALSE(drawn.isEmpty());
            // (a face the environment does not pin may lie on the machine in several copies, as
            // the URW faces do in OpenType and Type 1 in three folders, and which copy the toolkit
            // takes is then the machine's affair: there a differing file is told, not failed)
            const bool pinned = face.rfind("Liberation ", 0) == 0 || face.rfind("DejaVu ", 0) == 0 ||
                                std::set<std::string>{"Arial", "Helvetica", "Times New Roman", "Times", "Courier New",
                                                      "Tahoma", "Verdana"}
                                    .count(face);
            if (pinned)
                EXPECT_TRUE(headOf(file) == drawn.toStdString()) << "the toolkit draws it from another file";
            else if (headOf(file) != drawn.toStdString())
                std::printf("note: %s, style %d: the toolkit draws it from another file than %s\n", face.c_str(), style,
                            file.c_str());
        }
    FT_Done_FreeType(library);
    EXPECT_GT(read, 0);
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
        {"a ligature's first letter", FontOf("DejaVu Sans", 12, FW_NORMAL, false), u"fi"},
        {"a ligature's letters apart", FontOf("DejaVu Sans", 12, FW_NORMAL, false), u"f i"},
        {"a soft hyphen", FontOf("Arial", 12, FW_NORMAL, false), u"a\u00adb"},
        {"a Cyrillic combining mark", FontOf("DejaVu Sans", 12, FW_NORMAL, false), u"\u0430\u0483"},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        EXPECT_FALSE(MeasureFromFontFile(c.font, c.text.data(), c.text.size(), &width, &height)) << c.what;
    }
    // (and the same faces answer for a plain text: a face with layout features is declined only
    // for the characters they change)
    for (const char* face : {"Arial", "DejaVu Sans"}) {
        int width = 0, height = 0;
        const LOGFONT plain = FontOf(face, 12, FW_NORMAL, false);
        EXPECT_TRUE(MeasureFromFontFile(plain, u"x", 1, &width, &height)) << face << " from " << FileNamed(plain);
    }
}

// A small face whose letters each meet one kind of layout rule (fonts/make-layout-probe.py,
// where hb-shape shows what the shaper does to each): the measure answers for the letters no rule
// the toolkit applies changes, as the toolkit measures them, and leaves the others to it.
TEST(FontFileMeasure, LeavesToTheToolkitTheLettersALayoutRuleChanges)
{
    ASSERT_NE(QFontDatabase::addApplicationFont(QString::fromStdString(quelmtest::SourceDir()) +
                                                "/platform/win/tests/fonts/layout-probe.ttf"),
              -1);
    HDC dc = CreateCompatibleDC(nullptr);
    const LOGFONT lf = FontOf("Quelm Layout Probe", 20, FW_NORMAL, false);
    SCOPED_TRACE("from " + FileNamed(lf));
    const struct {
        const char* what;
        std::u16string text;
        bool measured;
    } cases[] = {
        {"letters a discretionary ligature (off) would change", u"ab x", true},
        {"a letter a ligature ends with", u"i", true},
        {"a ligature", u"fi", false},
        {"a ligature's first letter alone", u"f", false},
        {"a reverse chaining substitution, through an extension", u"cx", false},
        {"its letter alone", u"c", false},
        {"a letter a language's required feature changes", u"y", false},
        {"a spacing accent the face's classes call a mark", u"a\u00b4", false},
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        const bool measured = MeasureFromFontFile(lf, c.text.data(), c.text.size(), &width, &height);
        EXPECT_EQ(measured, c.measured) << c.what;
        if (measured)
            EXPECT_EQ(width, ToolkitExtent(dc, lf, c.text).cx) << c.what;
    }
    // (the toolkit does change those: the ligature and the substitution are narrower than their
    // letters, the mark takes no room)
    const auto extent = [&](const std::u16string& text) { return ToolkitExtent(dc, lf, text).cx; };
    EXPECT_LT(extent(u"fi"), extent(u"f") + extent(u"i"));
    EXPECT_LT(extent(u"cx"), extent(u"c") + extent(u"x"));
    EXPECT_EQ(extent(u"a\u00b4"), extent(u"a"));
    DeleteDC(dc);
}

// A face measured at many sizes (a graph's texts in a few dozen sizes) opens its file once: the
// process maps the file once for the measures, beside the toolkit's own face of it and the face
// that texts drawn from the file read, however many sizes are measured.
TEST(FontFileMeasure, OpensAFileOnceForAllItsSizes)
{
    SubstituteStandardFonts();
    const LOGFONT first = FontOf("Arial", 101, FW_NORMAL, false);
    const std::string file = MeasuredFontFile(first);
    if (file.empty())
        GTEST_SKIP() << "Arial is not measured from a file here";
    for (int pixels = 101; pixels <= 124; ++pixels) {
        int width = 0;
        ASSERT_TRUE(MeasureFromFontFile(FontOf("Arial", pixels, FW_NORMAL, false), u"Maß 10 €", 8, &width, nullptr,
                                        nullptr))
            << pixels << " px";
        ASSERT_GT(width, 0);
    }
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    ASSERT_NE(maps, nullptr);
    int mapped = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, maps))
        if (std::strstr(line, file.c_str()))
            ++mapped;
    std::fclose(maps);
    EXPECT_LE(mapped, 3) << file;
}

} // namespace
