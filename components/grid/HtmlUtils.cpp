/*
 * Text helpers for the mini-HTML strings: they find and rewrite CONTROL tags, convert entities,
 * strip tags and put highlight tags around search hits. The functions keep no state between calls;
 * each control query scans the text again through FindControls, so offsets are never kept across a
 * change. Positions that come from Pos are 1-based with 0 for not found, while the std::string
 * calls use 0-based indexes, and several functions convert between the two.
 */
#include "components/grid/HtmlUtils.h"

#include "components/grid/HtmlFormat.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// One tag found by FindControls. TagStart lies after the "<", so text copied up to it already
// holds the bracket when SetControlValue writes the new tag.
struct ControlInText {
    size_t TagStart; // index of the character after "<"
    size_t TagEnd;   // index after the tag's ">" (or the text's end)
    THtmlControlTag Tag;
};

// Every "<CONTROL " tag of the text (any case), in order.
std::vector<ControlInText> FindControls(const String& text)
{
    std::vector<ControlInText> controls;
    // The search runs on the upper-cased copy but the offsets are applied to text, which relies on
    // both having the same length. In <CONTROL ID="a"> at the front of a text, start is 1 and end
    // is 16.
    const String upper = UpperCase(text);
    size_t from = 0;
    size_t p;
    while ((p = upper.find("<CONTROL ", from)) != String::npos) {
        const size_t start = p + 1;
        // The first ">" ends the tag, even inside quotes, so an attribute value has to carry it as
        // an entity.
        const size_t gt = text.find('>', start);
        const size_t end = gt == String::npos ? text.size() : gt + 1;
        controls.push_back({start, end, ParseControlTag(text.substr(start, end - start))});
        from = end;
    }
    return controls;
}

// Returns what stands between the first two quotes after the attribute's name, still encoded. A
// missing attribute and an empty one both give an empty string; a value without its closing quote
// runs to the end of the tag.
String ReadAttribute(const String& tagText, const String& upperTag, const char* nameWithEquals)
{
    int p = 0;
    if (UpperPosWithResult(nameWithEquals, upperTag, p) == 0)
        return String();
    // p is 1-based, so as a 0-based index it points one past the name's first letter, still before
    // the quote. In CONTROL ID="a" p is 9 and the quote is found at index 11.
    const size_t q1 = tagText.find('"', static_cast<size_t>(p));
    if (q1 == String::npos)
        return String();
    const size_t q2 = tagText.find('"', q1 + 1);
    return tagText.substr(q1 + 1, q2 == String::npos ? String::npos : q2 - q1 - 1);
}

void AppendAttribute(String& out, const char* name, const String& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// Whatever is not one of these three types counts as editable, an empty type included. The
// comparison needs the upper-case type that ParseControlTag stores.
bool IsEditableType(const String& type)
{
    return type != "BUTTON" && type != "CHECK" && type != "RADIO";
}

// Inserts at a 1-based position: a position below 1 inserts at the front, past the end appends.
void InsertAt(String& text, const String& what, int position)
{
    const size_t at = position < 1 ? 0 : std::min(static_cast<size_t>(position - 1), text.size());
    text.insert(at, what);
}

// Matches on an upper-cased copy and copies from the original, so the kept text retains its case.
// The needle must be upper case already and not empty: with a length of 0 the loop would never
// advance. Inserted text is not searched again.
String ReplaceAllNoCase(const String& text, const char* upperNeedle, const String& with)
{
    const String upper = UpperCase(text);
    const size_t n = std::strlen(upperNeedle);
    String out;
    size_t from = 0, p;
    while ((p = upper.find(upperNeedle, from)) != String::npos) {
        out.append(text, from, p - from);
        out += with;
        from = p + n;
    }
    out.append(text, from, String::npos);
    return out;
}

String RemoveAllNoCase(const String& text, const String& upperNeedle)
{
    return ReplaceAllNoCase(text, upperNeedle.c_str(), String());
}

} // namespace

// Attributes may come in any order. Type is upper-cased for later comparisons, and only Value and
// Prop are decoded, after their quotes were located, so that a &quot; inside them does not end the
// value.
THtmlControlTag ParseControlTag(const String& tagText)
{
    const String upper = UpperCase(tagText);
    THtmlControlTag tag;
    tag.Type = UpperCase(ReadAttribute(tagText, upper, "TYPE="));
    tag.Width = ReadAttribute(tagText, upper, "WIDTH=");
    tag.Height = ReadAttribute(tagText, upper, "HEIGHT=");
    tag.ID = ReadAttribute(tagText, upper, "ID=");
    tag.Value = DecodeHtmlEntities(ReadAttribute(tagText, upper, "VALUE="));
    tag.Prop = DecodeHtmlEntities(ReadAttribute(tagText, upper, "PROP="));
    tag.MaxLen = ReadAttribute(tagText, upper, "MAXLEN=");
    return tag;
}

// Tests the prefix alone, without the space that FindControls also requires, so True does not
// promise that FindControls returns a control.
bool HasControlTag(const String& text)
{
    return UpperCase(text).find("<CONTROL") != String::npos;
}

String NextEditControlID(const String& text, const String& id)
{
    // An empty id counts as already found, which makes the first editable control the answer.
    bool found = id.empty();
    for (const ControlInText& c : FindControls(text)) {
        // Tested before the id is compared, so the control that matches is not returned as its own
        // successor. There is no wrap-around: after the last editable control the result is empty.
        if (found && IsEditableType(c.Tag.Type))
            return c.Tag.ID;
        if (c.Tag.ID == id)
            found = true;
    }
    return String();
}

String ClearRadioControls(const String& text)
{
    // The IDs are gathered first because each SetControlValue call rewrites the text and would
    // make the offsets of an earlier scan stale.
    std::vector<String> radios;
    for (const ControlInText& c : FindControls(text))
        if (c.Tag.Type == "RADIO")
            radios.push_back(c.Tag.ID);
    String result = text;
    for (const String& id : radios)
        SetControlValue(result, id, "FALSE");
    return result;
}

String GetControlProp(const String& text, const String& id)
{
    for (const ControlInText& c : FindControls(text))
        if (c.Tag.ID == id)
            return c.Tag.Prop;
    return String();
}

// Gives 0 when no control has the ID, and also when its MAXLEN is missing or does not start with a
// digit. The first control with the ID decides.
int GetControlMaxLen(const String& text, const String& id)
{
    for (const ControlInText& c : FindControls(text))
        if (c.Tag.ID == id)
            return TextToIntQuiet(c.Tag.MaxLen);
    return 0;
}

// Rebuilds each control that has this ID from its parsed fields, in a fixed attribute order;
// attributes that THtmlControlTag does not hold are dropped. Returns False and leaves text
// untouched when no control matches.
bool SetControlValue(String& text, const String& id, const String& value)
{
    const String encoded = EncodeHtmlEntities(value);
    String out;
    size_t copied = 0;
    bool found = false;
    // The offsets refer to the unchanged text, which is replaced only after the loop. With
    // x<CONTROL ID="a">y, the first two characters are copied, the new tag and its ">" are
    // written, and copying resumes at index 17 with y.
    for (const ControlInText& c : FindControls(text)) {
        if (c.Tag.ID != id)
            continue;
        found = true;
        out.append(text, copied, c.TagStart - copied);
        String tag = "CONTROL";
        AppendAttribute(tag, "ID", id);
        AppendAttribute(tag, "VALUE", encoded);
        AppendAttribute(tag, "WIDTH", c.Tag.Width);
        AppendAttribute(tag, "TYPE", c.Tag.Type);
        // Prop was decoded by ParseControlTag and must be encoded again, or a quote or ">" in it
        // would cut the attribute or the tag short.
        if (!c.Tag.Prop.empty())
            AppendAttribute(tag, "PROP", EncodeHtmlEntities(c.Tag.Prop));
        if (!c.Tag.MaxLen.empty())
            AppendAttribute(tag, "MAXLEN", c.Tag.MaxLen);
        if (!c.Tag.Height.empty())
            AppendAttribute(tag, "HEIGHT", c.Tag.Height);
        out += tag;
        out += '>';
        copied = c.TagEnd;
    }
    if (!found)
        return false;
    out.append(text, copied, String::npos);
    text = out;
    return true;
}

String MaskText(const String& text)
{
    return String(text.size(), '*');
}

// Decodes in one pass and does not look at its own output again, so &amp;lt; becomes &lt; and not
// "<". Names are matched with their case, and an "&" that starts no known entity is copied as it
// is.
String DecodeHtmlEntities(const String& text)
{
    static const THtmlEntity basic[4] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
    if (text.find('&') == String::npos)
        return text;
    String out;
    out.reserve(text.size());
    size_t i = 0;
    // On a match this also moves i past the entity, so the main loop continues without copying a
    // character.
    auto tryTable = [&](const THtmlEntity* table, int count) {
        for (int k = 0; k < count; ++k) {
            const size_t n = std::strlen(table[k].Entity);
            if (text.compare(i, n, table[k].Entity) == 0) {
                out.push_back(table[k].Char);
                i += n;
                return true;
            }
        }
        return false;
    };
    while (i < text.size()) {
        if (text[i] == '&' && (tryTable(basic, 4) || tryTable(HtmlEntityTable, HtmlEntityCount)))
            continue;
        out.push_back(text[i++]);
    }
    return out;
}

// The counterpart of DecodeHtmlEntities. The four mark-up characters are always replaced; other
// characters below 0x80 stay, and those from 0x80 up are replaced only if the table has them.
String EncodeHtmlEntities(const String& text)
{
    String out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '"': out += "&quot;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        default: break;
        }
        const char* entity = nullptr;
        // The cast is needed because char may be signed, and such bytes would then compare as
        // negative.
        if (static_cast<unsigned char>(c) >= 0x80) {
            for (const THtmlEntity& e : HtmlEntityTable) {
                if (e.Char == c) {
                    entity = e.Entity;
                    break;
                }
            }
        }
        if (entity)
            out += entity;
        else
            out.push_back(c);
    }
    return out;
}

String HtmlToPlainText(const String& text)
{
    // a text without a tag is its own plain text: a cell of 100 MB opened in the editor was
    // upper-cased and copied three times over, past the room of a 1 GB process
    if (text.find('<') == String::npos)
        return text;
    // Breaks are turned into CR LF before the tags are stripped, since the loop below would remove
    // them without a trace: a<br>b<i>c gives a, a line break, then bc. Entities are left encoded.
    String s = ReplaceAllNoCase(text, "<BR>", "\r\n");
    s = ReplaceAllNoCase(s, "<HR>", "\r\n");
    String result;
    size_t from = 0;
    while (true) {
        const size_t lt = s.find('<', from);
        if (lt == String::npos)
            break;
        const size_t gt = s.find('>', lt);
        if (gt == String::npos)
            break;
        result.append(s, from, lt - from);
        from = gt + 1;
    }
    result.append(s, from, String::npos);
    return result;
}

// Unlike HtmlToPlainText, this drops <BR> without putting a line break in its place. A "<" with no
// ">" after it is kept as text, along with all that follows.
String RemoveHtmlTags(const String& text)
{
    String result;
    size_t from = 0;
    while (true) {
        const size_t lt = text.find('<', from);
        if (lt == String::npos)
            break;
        const size_t gt = text.find('>', lt);
        if (gt == String::npos)
            break;
        result.append(text, from, lt - from);
        from = gt + 1;
    }
    result.append(text, from, String::npos);
    return result;
}

// Maps the 1-based position n among the visible characters to a 1-based position in the marked-up
// text. In <B>ab</B>, 2 gives 5 and 3 gives 6, just before the closing tag; 1 gives 1, before the
// opening tag. One past the last character is accepted when no tag follows it; a position that is
// not reached gives 0.
int PlainIndexToHtmlIndex(const String& text, int n)
{
    int visible = 1;
    bool inTag = false;
    const int length = static_cast<int>(text.size());
    for (int j = 1; j <= length; ++j) {
        if (visible == n)
            return j;
        const char c = text[j - 1];
        if (c == '<')
            inTag = true;
        if (!inTag)
            ++visible;
        // Cleared only after the count above, so the ">" itself is not taken for a visible
        // character.
        if (c == '>')
            inTag = false;
    }
    return visible == n ? length + 1 : 0;
}

// start is the number of characters to skip, while position is 1-based in the whole text: looking
// for b in abcb with start 2 searches cb and gives 4. The result repeats position, 0 when nothing
// is found.
int FindTextFrom(const String& search, const String& text, int start, int& position, bool caseSensitive)
{
    position = 0;
    if (start < 0)
        start = 0;
    if (static_cast<size_t>(start) > text.size())
        return 0;
    const String rest = text.substr(start);
    const int p = caseSensitive ? Pos(search, rest) : Pos(AnsiUpperCase(search), AnsiUpperCase(rest));
    if (p > 0)
        position = start + p;
    return position;
}

String InsertHighlightTags(const String& text, const String& search, const String& tagName, bool caseSensitive)
{
    String result = text;
    String what = search;
    String plain = RemoveHtmlTags(text);
    if (Pos(search, text) > 0 && plain.find_first_of("<>") != String::npos) {
        // visible angle brackets: the mark-up is dropped and the brackets become entities,
        // so that inserted tags cannot be confused with them
        auto escape = [](const String& s) {
            return StringReplace(StringReplace(s, "<", "&lt;", rfReplaceAll), ">", "&gt;", rfReplaceAll);
        };
        plain = escape(plain);
        result = plain;
        what = escape(what);
    }
    const String open = "<" + tagName + ">";
    const String close = "</" + tagName + ">";
    int start = 0, p = 0;
    // Hits are searched in plain, which stays unchanged, while the tags go into result. The index
    // is mapped anew for each insertion because earlier tags shift result but are skipped in the
    // count: for b in abc with tag B, the tags go in at 2 and then at 6, giving a<B>b</B>c.
    while (FindTextFrom(what, plain, start, p, caseSensitive) > 0) {
        start = p + static_cast<int>(what.size());
        InsertAt(result, open, PlainIndexToHtmlIndex(result, p));
        InsertAt(result, close, PlainIndexToHtmlIndex(result, start));
    }
    return result;
}

String RemoveHighlightTags(const String& text, const String& tagName)
{
    const String name = UpperCase(tagName);
    // The tags go first and the entities are turned back afterwards; the other way round, visible
    // brackets that spell the tag's name would be removed as a tag.
    String s = RemoveAllNoCase(text, "<" + name + ">");
    s = RemoveAllNoCase(s, "</" + name + ">");
    s = StringReplace(s, "&lt;", "<", rfReplaceAll);
    return StringReplace(s, "&gt;", ">", rfReplaceAll);
}

// Takes the brackets off field marks and keeps their content: a<#N>b becomes a#Nb. A mark without
// a ">" loses only its "<".
String RemoveFieldMarks(const String& text)
{
    String s = text;
    size_t from = 0, p;
    while ((p = s.find("<#", from)) != String::npos) {
        s.erase(p, 1);
        const size_t gt = s.find('>', p);
        if (gt != String::npos)
            s.erase(gt, 1);
        from = p;
    }
    return s;
}

// CR alone stands for the line break and LF is always dropped, so CR LF gives a single <BR>. With
// toBR off, both are removed.
String LineBreaksToBR(const String& text, bool toBR)
{
    String out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            continue;
        if (c == '\r') {
            if (toBR)
                out += "<BR>";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

int CaseInsensitivePos(const String& search, const String& text)
{
    return Pos(UpperCase(search), UpperCase(text));
}

// Upper-cases only the text, so search must be passed in upper case to be found.
int UpperPosWithResult(const String& search, const String& text, int& position)
{
    position = Pos(search, UpperCase(text));
    return position;
}

int HtmlPosWithResult(const String& search, const String& text, int& position)
{
    position = Pos(search, text);
    return position;
}

bool ReplaceFirstNoCase(const String& oldText, const String& newText, String& text)
{
    const int p = CaseInsensitivePos(oldText, text);
    if (p == 0)
        return false;
    // p is 1-based, hence the subtraction. newText goes in with its own case.
    text.replace(p - 1, oldText.size(), newText);
    return true;
}

// Reads leading digits and stops at the first other character: 12px gives 12, while an empty text
// or -5 gives 0.
int TextToIntQuiet(const String& text)
{
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value cannot outgrow long long however many digits follow.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}
