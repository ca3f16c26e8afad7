#include "platform/rtl/System.h"

#include <QList>
#include <QString>
#include <iterator>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kUnits = "µg/l °C m² ß é Köln São Paulo Ålesund";

TEST(TextCodec, OutsideTextIsReadAsUtf8OrAsTheCodePage)
{
    const std::string utf8 = kUnits;
    const std::string codePage = FromQString(QString::fromUtf8(kUnits));
    struct Case { const char* what; std::string bytes; TOutsideEncoding encoding; };
    const Case cases[] = {
        {"UTF-8", utf8, TOutsideEncoding::Utf8},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8, TOutsideEncoding::Utf8},
        {"code page", codePage, TOutsideEncoding::CodePage},
        {"ASCII", "mg/l", TOutsideEncoding::Undecided},
        {"a UTF-8 lead byte cut at the end", "K\xC3", TOutsideEncoding::CodePage},
        {"an overlong form", "\xC0\xAF", TOutsideEncoding::CodePage},
        {"a surrogate", "\xED\xA0\x80", TOutsideEncoding::CodePage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectOutsideEncoding(c.bytes), c.encoding) << c.what;
        if (c.bytes.size() > 10)
            EXPECT_EQ(DecodeOutsideText(c.bytes), QString::fromUtf8(kUnits)) << c.what;
    }
    EXPECT_EQ(OutsideTextToString(utf8), codePage);
    EXPECT_EQ(OutsideTextToString(codePage), codePage);
}

// A text saved as UTF-16 with its byte order mark (either order), surrogate pairs included; the
// mark's bytes alone at the start of something else are no UTF-16.
TEST(TextCodec, Utf16TextWithItsMarkIsReadAsItsCharacters)
{
    const QString text = QString::fromUtf8("Köln µg/l\r\nŁódź 😀");
    for (bool big : {false, true}) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : text.toStdU16String())
            bytes += big ? std::string{char(u >> 8), char(u & 0xFF)} : std::string{char(u & 0xFF), char(u >> 8)};
        EXPECT_EQ(DecodeOutsideText(bytes), text) << big;
        std::string converted = bytes;
        ASSERT_TRUE(Utf16TextToUtf8(converted));
        EXPECT_EQ(converted, "\xEF\xBB\xBF" + text.toStdString());
        EXPECT_EQ(DetectOutsideEncoding(converted), TOutsideEncoding::Utf8);
    }
    for (std::string other : {std::string("\xFF" "abc"), std::string("\xFE"), std::string("Köln")}) {
        const std::string before = other;
        EXPECT_FALSE(Utf16TextToUtf8(other));
        EXPECT_EQ(other, before);
    }
    EXPECT_EQ(FileNameFromOs("\xFF\xFE" "a"), "\xFF\xFE" "a") << "a file name is never read as UTF-16";
}

TEST(TextCodec, ALineByLineReaderDecidesOnceForTheFile)
{
    TOutsideTextDecoder utf8File;
    EXPECT_EQ(utf8File.Decode("\xEF\xBB\xBFTITLE_1 \"x\""), "TITLE_1 \"x\"");
    EXPECT_EQ(utf8File.Decode("K\xC3\xB6ln"), QString::fromUtf8("Köln"));

    TOutsideTextDecoder oldFile;
    EXPECT_EQ(oldFile.Decode("ASCII first"), "ASCII first");
    EXPECT_EQ(oldFile.Decode("K\xF6ln \xB5g/l"), QString::fromUtf8("Köln µg/l"));
    // Once the file is known to be code-page text, a later line that looks like UTF-8 stays so.
    EXPECT_EQ(oldFile.Decode("\xC3\xB6"), QString::fromUtf8("Ã¶"));
    EXPECT_EQ(oldFile.DecodeToString("\xC3\xB6"), "\xC3\xB6");
}

TEST(TextCodec, CodePageMembership)
{
    EXPECT_TRUE(FitsCodePage(QString::fromUtf8(kUnits)));
    EXPECT_TRUE(FitsCodePage(QString::fromUtf8("€ „quoted“ …")));
    for (const char* outside : {"Łódź", "Ωmega", "日本", "emoji 😀"})
        EXPECT_FALSE(FitsCodePage(QString::fromUtf8(outside))) << outside;
}

TEST(TextCodec, CharsetBytesDecodeWithTheirCodePage)
{
    struct Case { int charSet; const char* bytes; const char* text; };
    const Case cases[] = {
        {0, "K\xF6ln \x80", "Köln €"},            // Western
        {1, "K\xF6ln", "Köln"},                  // default set: the system code page
        {177, "\xF9\xEC\xE5\xED", "שלום"},        // Hebrew
        {161, "\xE1\xE2\xE3", "αβγ"},             // Greek
        {204, "\xCC\xEE\xF1\xEA\xE2\xE0", "Москва"},  // Cyrillic
        {238, "\xA3\xF3\x64\x9F", "Łódź"},        // Central European
        {128, "\x93\xFA\x96\x7B", "日本"},          // Shift JIS
        {2, "\x61\xB0", "a\u00B0"},                // symbol: glyph codes kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharsetBytesToQString(c.charSet, c.bytes), QString::fromUtf8(c.text)) << c.charSet;
    // A byte the set has no character for stands as a replacement character, the rest is read on.
    EXPECT_EQ(CharsetBytesToQString(177, "\xFF" "a"), QString::fromUtf8("\uFFFD" "a"));
    // Each text is read on its own, whatever was read before it in the same code page: a cut
    // double-byte pair, a letter held back for a combining mark, or the other sets in turn.
    EXPECT_EQ(CharsetBytesToQString(128, "\x93"), QString::fromUtf8("\uFFFD"));
    EXPECT_EQ(CharsetBytesToQString(128, "\x96\x7B"), QString::fromUtf8("本"));
    EXPECT_EQ(CharsetBytesToQString(163, "Vi\xEA"), QString::fromUtf8("Viê"));
    EXPECT_EQ(CharsetBytesToQString(163, "t"), "t");
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
        EXPECT_EQ(CharsetBytesToQString(c->charSet, c->bytes), QString::fromUtf8(c->text)) << c->charSet;
}

} // namespace

TEST(TextCodec, OneCharacterToItsByteAndBack)
{
    for (char32_t c : {U'é', U'µ', U'°', U'€', U'Å', U'ÿ', U'a'}) {
        ASSERT_TRUE(FitsCodePage(c));
        EXPECT_EQ(CodePageCharacter(CodePageByte(c)), c);
    }
    EXPECT_EQ(CodePageByte(U'€'), '\x80');
    EXPECT_EQ(CodePageCharacter('\x80'), u'€');
    EXPECT_EQ(CodePageByte(U'Ω'), '?');
    EXPECT_FALSE(FitsCodePage(WideString(u"Köln Ω")));
    EXPECT_TRUE(FitsCodePage(WideString(u"Köln µg/l")));
}

// The conversions that need no toolkit (written by hand for the programs that start without one)
// give what the toolkit's own conversions give: on tricky bytes and on random ones (a fixed seed),
// every byte that starts no valid sequence reading as one replacement character, a leading byte
// order mark of UTF-8 dropped, a lone surrogate written as '?'. Wide text is never read as bytes:
// a U+FEFF or U+FFFE at its start is a character like any other.
TEST(TextCodec, HandWrittenConversionsAgreeWithTheToolkit)
{
    std::vector<std::string> utf8Cases = {
        "", "Köln µg/l € „x“ Łódź 日本 😀", "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF" "b",
        "a\xEF\xBB\xBF", "\xC3", "K\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xE0\x80\x80", "\xC0\xAF", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBE", "\xF8\x88\x80\x80\x80", "\x80\xBF", "\xC2\x80\xC2\x9F",
        "\xF0\x9F\x98\x80\x80", std::string("a\0b", 3),
    };
    std::vector<WideString> wideCases = {
        u"", u"Köln Ω 😀", WideString{0xD800}, WideString{u'a', 0xDC00, u'b'}, WideString{0xDBFF, 0xDBFF, 0xDFFF},
        WideString{0xFFFE, 0x0081, 0x009F}, WideString{0xFEFF, u'a'},
    };
    std::uint32_t seed = 20261212;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
    for (int i = 0; i < 400; ++i) {
        std::string bytes;
        WideString wide;
        for (int n = static_cast<int>(next() % 12); n > 0; --n) {
            // mostly lead and continuation bytes, where the rules lie
            const unsigned b = next();
            bytes += static_cast<char>(b < 64 ? b + 0x20 : 0x80 | (b & 0x7F));
            wide += static_cast<char16_t>(b < 32 ? 0xD800 + (b << 5) : b < 64 ? 0xDC00 + b : (b << 8) | next());
        }
        utf8Cases.push_back(bytes);
        wideCases.push_back(wide);
    }
    for (const std::string& bytes : utf8Cases) {
        const QString toolkit = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        EXPECT_EQ(Utf8ToString(bytes), FromQString(toolkit)) << testing::PrintToString(bytes);
        EXPECT_EQ(Utf8ToWide(bytes), toolkit.toStdU16String()) << testing::PrintToString(bytes);
        EXPECT_EQ(TOutsideTextDecoder(TOutsideEncoding::Utf8).DecodeToString(bytes),
                  FromQString(TOutsideTextDecoder(TOutsideEncoding::Utf8).Decode(bytes)));
        const String codePage(bytes);
        EXPECT_EQ(StringToUtf8(codePage), ToQString(codePage).toStdString()) << testing::PrintToString(bytes);
    }
    for (const WideString& wide : wideCases) {
        const QString toolkit(reinterpret_cast<const QChar*>(wide.data()), qsizetype(wide.size()));
        EXPECT_EQ(WideToUtf8(wide), toolkit.toStdString()) << testing::PrintToString(wide);
        EXPECT_EQ(WideToString(wide), FromQString(toolkit)) << testing::PrintToString(wide);
        bool fits = true;
        for (char32_t c : toolkit.toUcs4())
            fits = fits && FitsCodePage(c);
        EXPECT_EQ(FitsCodePage(wide), fits) << testing::PrintToString(wide);
    }
}

TEST(TextCodec, WideTextStartingWithAByteOrderMarkCharacterKeepsIt)
{
    const WideString marked{0xFEFF, u'K', 0xF6, u'l'}, swapped{0xFFFE, u'a', u'b'};
    for (const WideString& w : {marked, swapped})
        EXPECT_EQ(QStringToWide(WideToQString(w)), w);
    EXPECT_EQ(WideToUtf8(marked), "\xEF\xBB\xBFK\xC3\xB6l");
    EXPECT_EQ(WideToString(swapped), "?ab");
    EXPECT_EQ(FromQString(WideToQString(swapped)), "?ab");
}

namespace {

// Names the system gives that the code page cannot hold ("Αθήνα" is "?????" inside): every message
// naming them shows them whole, where they stand as names, and a file name made of them opens the
// file of the whole name; a file named with question marks of its own stays itself.
TEST(TextCodec, NamesBeyondTheCodePageAreWholeInMessagesAndFileNames)
{
    char pattern[] = "/tmp/quelm-codec-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string athens = root + "/Αθήνα";
    ASSERT_EQ(::mkdir(athens.c_str(), 0700), 0);
    const String inside = FileNameFromOs(athens);
    ASSERT_EQ(inside, FileNameFromOs(root) + "/?????");
    const String lodz = FileNameFromOs("Łódź.txt"); // as a folder's listing gives it
    ASSERT_EQ(lodz, "?\xF3" "d?.txt");

    struct Case {
        const char* what;
        String text;
        std::string shown;
    };
    const Case cases[] = {
        {"not found", "The file \"" + inside + "/Projects.vantor\" does not exist, please select another.",
         "The file \"" + athens + "/Projects.vantor\" does not exist, please select another."},
        {"cannot write", "Cannot create the folder " + inside + ".", "Cannot create the folder " + athens + "."},
        {"exists", "The archive directory '" + inside + "/Projects_Run1' already exists.\r\rOverwrite existing files ?",
         "The archive directory '" + athens + "/Projects_Run1' already exists.\r\rOverwrite existing files ?"},
        {"a part alone", "Could not copy " + lodz + " !!! \"/elsewhere/" + lodz + "\" does not exist",
         "Could not copy Łódź.txt !!! \"/elsewhere/Łódź.txt\" does not exist"},
        {"code-page quotes beside", "Dossier \xAB" + inside + "\xBB cr\xE9\xE9", "Dossier «" + athens + "» créé"},
        {"a question", "Close the application ?", "Close the application ?"},
        {"part of a longer name", "x" + lodz + " and " + lodz + "2", "x" + StringToUtf8(lodz) + " and " + StringToUtf8(lodz) + "2"},
        {"marks of the text's own", "what ??? or ????? ?", "what ??? or ????? ?"},
        {"marks alone as a path's part", "Folder: " + FileNameFromOs("/work/Αθήνα") + "/x",
         "Folder: " + FileNameFromOs("/work") + "/Αθήνα/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageTextToUtf8(c.text), c.shown) << c.what;

    // a file made in the folder by its inside name is made in "Αθήνα"
    EXPECT_EQ(FileNameToOs(inside + "/" + lodz).SystemBytes(), athens + "/Łódź.txt");
    EXPECT_EQ(FileNameToOs(inside).SystemBytes(), athens);
    EXPECT_EQ(FileNameToOs("/elsewhere/Ab?d").SystemBytes(), "/elsewhere/Ab?d");
    // a file of the question marks' own name is that file
    const String marks = FileNameFromOs(root + "/aΩb");
    ASSERT_EQ(::close(::open((root + "/a?b").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    EXPECT_EQ(FileNameToOs(marks).SystemBytes(), root + "/a?b");
    std::remove((root + "/a?b").c_str());
    ::rmdir(athens.c_str());
    ::rmdir(root.c_str());
}

} // namespace

namespace {

// Text from outside made code-page text where what it cannot keep is known: each character the
// code page lacks shows as its base letter (or '?'), and one description names each such
// character once, with the first place it stood at and what shows instead.
TEST(TextCodec, FoldingNamesEachLetterTheCodePageLacksOnceWithItsFirstPlace)
{
    struct Case {
        const char* what;
        char (*shown)(char32_t);
        std::vector<std::string> lines; // UTF-8, lines 1, 2, ...
        std::vector<String> folded;
        const char* described;          // after the lead; "" for nothing lost
    };
    const Case cases[] = {
        {"base letters", CodePageBaseLetter, {"Gr\xC3\xBC\xC3\x9F" "e", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC", "\xC5\x81" "a \xE4\xB8\xAD"},
         {"Gr\xFC\xDF" "e", "L\xF3" "dz \x80", "La ?"},
         "U+0141 on line 2 is shown as \"L\", U+017A on line 2 is shown as \"z\", U+4E2D on line 3 is shown as \"?\"."},
        {"question marks", nullptr, {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1?", "\xF0\x9F\x98\x80"},
         {"??????", "?"},
         "U+0391 on line 1 is shown as \"?\", U+03B8 on line 1 is shown as \"?\", U+03AE on line 1 is shown as "
         "\"?\", U+03BD on line 1 is shown as \"?\", U+03B1 on line 1 is shown as \"?\", U+1F600 on line 2 is shown "
         "as \"?\"."},
        {"within the code page", CodePageBaseLetter, {"\xC2\xB5g/l \xE2\x80\x93 \xE2\x80\x9Ex\xE2\x80\x9C", "plain"},
         {"\xB5g/l \x96 \x84x\x93", "plain"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCodePageFolding folding(c.shown);
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(folding.Fold(c.lines[i], long(i + 1)), c.folded[i]);
        EXPECT_EQ(folding.Empty(), *c.described == 0);
        EXPECT_EQ(folding.Describe("f: "), *c.described ? "f: " + String(c.described) : String());
    }

    // a place in words, a wide text, and past twelve letters only how many more
    TCodePageFolding many;
    String greek;
    for (char16_t c = 0x3B1; c < 0x3B1 + 15; ++c)
        greek += many.Fold(WideString(1, c), "in the name");
    EXPECT_EQ(greek, String(15, '?'));
    const String described = many.Describe("");
    EXPECT_EQ(described.rfind("U+03BC in the name is shown as \"?\", and 3 more."), described.size() - 47) << described;

    // a name folded to question marks opens the file of its whole name, as the other conversions' do
    TCodePageFolding names;
    EXPECT_EQ(FileNameToOs(names.Fold(std::string("/x/\xC5\x81\xC3\xB3" "d\xC5\xBAn/y.dat"), 1)).SystemBytes(),
              "/x/\xC5\x81\xC3\xB3" "d\xC5\xBAn/y.dat");
}

} // namespace
