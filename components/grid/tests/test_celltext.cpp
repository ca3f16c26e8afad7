/*
 * Checks how grid cell texts are classified, encoded, searched and split into lines, mostly by
 * comparing exact bytes. Bytes builds the inputs and expected values that hold 0 bytes, control
 * bytes or the two-byte marker 0x7C 0x5C that opens a wide text. The tests share no state and can
 * run in any order. Conversions that have a reverse are also run back, so a change to one
 * direction must be matched in the other.
 */
#include "components/grid/CellText.h"

#include <gtest/gtest.h>

namespace {

// A literal given as a plain pointer would end at its first 0 byte; pushing the values one by one
// keeps it and sets the length.
String Bytes(std::initializer_list<int> bytes)
{
    String s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

TEST(CellText, TextKinds)
{
    struct Case { String text; bool html; int kind; };
    // After the marker a character takes two bytes, high byte first, so a wide formula is
    // recognised by the pair 0, '=' and not by the byte '=' alone. The flag decides "a</B>": HTML
    // with it, plain without. Case matters too, as "<b>bold" stays plain.
    const Case cases[] = {
        {"", true, ctkPlain},
        {"=A1+2", true, ctkFormula},
        {"=", false, ctkFormula},
        {"{\\rtf1 x}", true, ctkRtf},
        {"a</B>", true, ctkHtml},
        {"a</B>", false, ctkPlain},
        {"<b>bold", true, ctkPlain},
        {"<B>bold", true, ctkHtml},
        {"<CONTROL x>", true, ctkHtml},
        {"<i>x</i>", true, ctkHtml},
        {"plain", true, ctkPlain},
        {Bytes({0x7C, 0x5C, 0, '=', 0, '1'}), true, ctkFormula},
        {Bytes({0x7C, 0x5C, 0, '='}), true, ctkWide},
        // "=" then a letter beyond the code page: a formula, as the plain "=..." is
        {Bytes({0x7C, 0x5C, 0, '=', 0x01, 0x41}), true, ctkFormula},
        // "\u013Du" (a letter whose low byte is "=") is no formula
        {Bytes({0x7C, 0x5C, 0x01, '=', 0, 'u'}), true, ctkWide},
        {Bytes({0x7C, 0x5C, 0, 'a', 0, '<', 0, 'B'}), true, ctkWide},
        {Bytes({0x7C, 0x5C}), true, ctkWide},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCellTextKind(c.text, c.html), c.kind) << c.text;
}

TEST(CellText, WideCellTextForms)
{
    EXPECT_EQ(EncodeWideCellText(u""), Bytes({0x7C, 0x5C}));
    EXPECT_EQ(DecodeWideCellText(Bytes({0x7C, 0x5C})), u"");
    EXPECT_EQ(EncodeWideCellText(u"A"), Bytes({0x7C, 0x5C, 0x00, 0x41}));
    EXPECT_EQ(EncodeWideCellText(u"\u20AC"), Bytes({0x7C, 0x5C, 0x20, 0xAC}));
    // The 0x20 at the end is half a character; decoding drops it and keeps the complete pair
    // before it.
    EXPECT_EQ(DecodeWideCellText(Bytes({0x7C, 0x5C, 0x00, 0x41, 0x20})), u"A");
    // a text without the marker is read in the system code page
    EXPECT_EQ(DecodeWideCellText("caf\xE9 \x80"), u"caf\u00E9 \u20AC");

    // The explicit length 3 keeps the inner 0, the emoji needs a surrogate pair, and "|\\" spells
    // the marker's own characters, which become 0x00 0x7C 0x00 0x5C and so can't be mistaken for
    // it.
    const WideString samples[] = {WideString(u"x\0y", 3), u"\U0001F600 smile", u"\u4E2D\u6587", u"=", u"|\\"};
    for (const WideString& w : samples)
        EXPECT_EQ(DecodeWideCellText(EncodeWideCellText(w)), w);
}

TEST(CellText, WideSearch)
{
    // Positions count from 1, which leaves 0 free for "not found": "lo" starts at the fourth
    // character. An empty search text also gives 0.
    EXPECT_EQ(WidePos(u"lo", u"hello"), 4);
    EXPECT_EQ(WidePos(u"", u"hello"), 0);
    EXPECT_EQ(WidePos(u"hello!", u"hello"), 0);
    EXPECT_EQ(WidePos(u"x", u"hello"), 0);
    EXPECT_EQ(WidePos(u"\u20AC", u"a\u20ACb"), 2);
    EXPECT_EQ(WideStrScan(nullptr, u"a"), nullptr);
    EXPECT_EQ(WideStrScan(u"a", nullptr), nullptr);
}

TEST(CellText, OneLineForm)
{
    const String multi = Bytes({'a', 13, 10, 'b'});
    const String oneLine = EncodeLineBreaks(multi);
    EXPECT_EQ(oneLine, Bytes({'a', 9, 8, 'b'}));
    EXPECT_EQ(DecodeLineBreaks(oneLine, true), multi);
    // With false only the text before the first encoded break survives. A 9 without an 8 after it
    // is an ordinary tab and stays.
    EXPECT_EQ(DecodeLineBreaks(oneLine, false), "a");
    EXPECT_EQ(DecodeLineBreaks(Bytes({'x', 9, 'y'}), true), Bytes({'x', 9, 'y'}));
    // a 0 byte travels as 1 in a text with line breaks
    EXPECT_EQ(EncodeLineBreaks(Bytes({'a', 0, 13, 10})), Bytes({'a', 1, 9, 8}));
    EXPECT_EQ(DecodeLineBreaks(Bytes({'a', 1, 9, 8}), true), Bytes({'a', 0, 13, 10}));
    // without a CR the text is not converted
    EXPECT_EQ(EncodeLineBreaks(Bytes({'a', 10, 0})), Bytes({'a', 10, 0}));
}

TEST(CellText, CutFirstLineAndCount)
{
    String text = Bytes({'a', 13, 10, 'b', 13, 'c'}), line;
    CutFirstLine(text, true, line);
    EXPECT_EQ(line, "a");
    // The CR LF pair is removed as one break, while the later lone CR stays for the next cut.
    EXPECT_EQ(text, Bytes({'b', 13, 'c'}));
    text = Bytes({'a', 13, 'b'});
    CutFirstLine(text, false, line);
    EXPECT_EQ(line, "a");
    // With false the rest is discarded, not left for another call.
    EXPECT_EQ(text, "");
    text = "single";
    CutFirstLine(text, true, line);
    EXPECT_EQ(line, "single");
    EXPECT_EQ(text, "");
    // CR LF counts as one break and the lone CR as another, so two breaks make three lines.
    EXPECT_EQ(CountTextLines(Bytes({'a', 13, 10, 'b', 13, 'c'}), true), 3);
    EXPECT_EQ(CountTextLines(Bytes({'a', 13, 10, 'b'}), false), 1);
}

TEST(CellText, ExchangeForms)
{
    String text = Bytes({'a', 13, 10, 'b'});
    QuoteMultiLineText(text);
    // The pair 13, 10 shrinks to a single 11; the quotes are added even when there is no break, as
    // "plain" shows.
    EXPECT_EQ(text, Bytes({'"', 'a', 11, 'b', '"'}));
    text = "plain";
    QuoteMultiLineText(text);
    EXPECT_EQ(text, "\"plain\"");
    text = Bytes({'a', 11, 'b'});
    VTabToLineBreaks(text);
    EXPECT_EQ(text, Bytes({'a', 13, 10, 'b'}));
    text = "~";
    TildeToLineBreaks(text);
    EXPECT_EQ(text, "\r\n");
    text = "^";
    TildeToLineBreaks(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(BackslashNToCR("a\\nb"), "a\rb");
    // Only the CR is replaced and the LF already there stays, hence two LFs.
    EXPECT_EQ(CRToLF("a\r\nb"), "a\n\nb");
}

// A byte beyond ASCII is found wherever it lies: in the first, a middle and the last of the
// stretches the test reads at once, and in the bytes after them.
TEST(CellText, NonAsciiByteFoundAtEveryPlace)
{
    // 140 is no multiple of 8, 16, 32 or 64, so reading in stretches of such a size leaves bytes
    // over at the end.
    const String ascii(140, 'a');
    EXPECT_FALSE(HasNonAsciiByte(ascii));
    EXPECT_FALSE(HasNonAsciiByte(""));
    for (size_t at = 0; at < ascii.size(); ++at)
        for (const char high : {'\x80', '\xFF'}) {
            String text = ascii;
            text[at] = high;
            EXPECT_TRUE(HasNonAsciiByte(text)) << "at " << at;
            // The high byte lies directly behind the end of this view, so reading even one byte
            // too far would give true.
            EXPECT_FALSE(HasNonAsciiByte(std::string_view(text).substr(0, at))) << "before " << at;
        }
}

} // namespace
