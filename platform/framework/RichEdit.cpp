/*
 * Implements a rich text edit on top of QTextEdit: RTF bytes are parsed into a QTextDocument and
 * written back from one, and window messages act on that document. Calls such as SetText or
 * SetSelText become messages that end up in DefaultHandler, which tries the text, selection and
 * document groups in turn. Changes in the widget come back through Qt signals to ContentChanged
 * and SelectionMoved; these notify the parent, or the control itself when it has none, and
 * Dispatch turns the reflected messages into events. During a load loading_ holds back change
 * reports, and emptyLine_ tells one empty line from no lines.
 */
#include "platform/framework/RichEdit.h"

#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinGdi.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------- rich text reader

namespace {

constexpr QChar kLineSeparator(0x2028); // a line break inside a paragraph (\line)

// Formatting in force at one point of the RTF. Opening a group copies it and closing the group
// drops the copy, so what is set inside braces does not leak out. dest says where characters go:
// into the document, nowhere, or into one of the tables.
struct TRtfState {
    bool bold = false, italic = false, underline = false, strike = false;
    int font = -1;     // index into the font table; -1: the document's default
    int halfPoints = 0; // 0: the document's default size
    int color = 0;     // index into the colour table; 0: automatic
    int ucSkip = 1;    // characters that follow \uN as its replacement
    int align = 0;     // 0 left, 1 centre, 2 right, 3 justified
    enum { Text, Skip, FontTable, ColorTable } dest = Text;
};

// Reads the bytes once from front to back. Characters gather in pendingText_ while their format
// stays the same, and Flush inserts them as one run. The reader keeps a reference to the bytes, so
// they must outlive it.
class TRtfReader {
public:
    TRtfReader(const std::string& bytes, QTextDocument& doc) : in_(bytes), doc_(doc), cursor_(&doc) {}

    void Run()
    {
        doc_.clear();
        cursor_ = QTextCursor(&doc_);
        // The base state below the document's own group. When the stack is back to this one entry
        // after a group was opened, the document has ended.
        stack_.push_back(TRtfState());
        while (pos_ < in_.size() && stack_.size() > 0) {
            if (opened_ && stack_.size() == 1)
                break; // the document's group is closed: what follows is not part of it
            const char c = in_[pos_++];
            if (c == '{')
                Open();
            else if (c == '}')
                Close();
            else if (c == '\\')
                Control();
            else if (c == '\r' || c == '\n')
                continue;
            else
                Byte(static_cast<unsigned char>(c));
        }
        // Needed when the input stops without its closing brace; text still held in pendingText_
        // would be lost.
        Flush();
        // a \par that ends the document ends its last paragraph and starts none
        if (pendingPars_ > 0)
            --pendingPars_;
        // What is left are empty paragraphs at the end: "a\par\par" leaves one break here, so the
        // document has "a" and one empty paragraph.
        EmitPars();
    }

private:
    static constexpr size_t kMaxDepth = 256;
    TRtfState& Top() { return stack_.back(); }

    void Open()
    {
        if (stack_.size() >= kMaxDepth) { // deeper groups share the innermost state
            ++overflow_;
            return;
        }
        // The run so far ends here, because the new group may change the format.
        Flush();
        stack_.push_back(Top());
        opened_ = true;
    }

    void Close()
    {
        // Pairs off the braces that Open counted instead of pushing, so the real stack is popped
        // by the brace that belongs to it.
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        Flush();
        const TRtfState leaving = Top();
        // A font entry may end with its group instead of a ';', as in {\f0 Arial}.
        if (leaving.dest == TRtfState::FontTable && fontEntry_ >= 0) {
            EndFontEntry();
        }
        stack_.pop_back();
    }

    // A control word with its optional numeric parameter, or a control symbol.
    void Control()
    {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        // A non-letter is a control symbol of one character; Symbol itself reads whatever belongs
        // to it.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            Symbol(c);
            return;
        }
        std::string word;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) && word.size() < 32)
            word += in_[pos_++];
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])))
            ++pos_; // an over-long word is read whole and ignored by its name
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            hasParam = true;
            // Stops growing at nine digits, so the value still fits an int: 99999999 may become
            // 999999999, while further digits are read and ignored.
            if (param < 100000000)
                param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative)
            param = -param;
        // One space after a control word is its delimiter and not text; a second space would be
        // text.
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        Word(word, hasParam, int(param));
    }

    void Symbol(char c)
    {
        // Escaped braces and backslashes come through as text, and a backslash before a line break
        // counts as \par. \* marks a destination that a reader may ignore, and here the rest of
        // its group is skipped.
        switch (c) {
        case '\\': case '{': case '}': Char(QChar(c)); break;
        case '~': Char(QChar(0xA0)); break;
        case '_': Char(QChar(0x2011)); break;
        case '-': break; // optional hyphen
        case '*': Top().dest = TRtfState::Skip; break;
        case '\r': case '\n': Word("par", false, 0); break;
        case '\'': {
            // \'e9 gives 14 * 16 + 9 = 233. A single hex digit is accepted too, and with none the
            // symbol is dropped.
            int value = 0, digits = 0;
            while (digits < 2 && pos_ < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_]))) {
                const char h = in_[pos_++];
                value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                ++digits;
            }
            if (digits > 0)
                Byte(static_cast<unsigned char>(value));
            break;
        }
        default: break;
        }
    }

    void Word(const std::string& w, bool hasParam, int p)
    {
        // What a word means depends on the destination: skipped groups ignore them all, the tables
        // know their own few, and the rest of the method applies to document text.
        TRtfState& s = Top();
        if (s.dest == TRtfState::Skip)
            return;
        if (s.dest == TRtfState::FontTable) {
            if (w == "f") {
                if (fontEntry_ >= 0)
                    EndFontEntry();
                // The number is the file's own label and need not match the position in fonts_, so
                // it is stored together with the name.
                fontEntry_ = p;
                fontName_.clear();
            }
            return;
        }
        if (s.dest == TRtfState::ColorTable) {
            // The components wait in red_, green_ and blue_ until Byte meets the ';' that ends the
            // entry.
            if (w == "red")
                red_ = std::clamp(p, 0, 255);
            else if (w == "green")
                green_ = std::clamp(p, 0, 255);
            else if (w == "blue")
                blue_ = std::clamp(p, 0, 255);
            return;
        }
        // Groups whose content is not taken as body text. Skip lasts until the group closes, when
        // Close returns to the outer state.
        static const char* const kSkipped[] = {
            "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr", "headerf", "footerl", "footerr",
            "footerf", "object", "listtable", "listoverridetable", "generator", "themedata", "colorschememapping",
            "latentstyles", "datastore", "xmlnstbl", "rsidtbl", "filetbl", "revtbl", "footnote", "fldinst", "bkmkstart",
            "bkmkend", "field", "shp", "nonshppict", "pntext", "pntxta", "pntxtb", "mmathPr", "userprops", "comment",
        };
        if (w == "fonttbl") {
            Flush();
            s.dest = TRtfState::FontTable;
            return;
        }
        if (w == "colortbl") {
            Flush();
            s.dest = TRtfState::ColorTable;
            // A later colour table replaces the earlier one instead of adding to it, since \cf
            // counts from the table's first entry.
            colors_.clear();
            return;
        }
        for (const char* k : kSkipped)
            if (w == k) {
                Flush();
                s.dest = TRtfState::Skip;
                return;
            }
        // \b and \b1 switch on, \b0 switches off. Flush comes first so that pending text keeps the
        // old format.
        auto flag = [&](bool& field) {
            Flush();
            field = !hasParam || p != 0;
        };
        // Sizes come in half points, so \fs24 is 12 points, which is also what a bare \fs gives.
        // \par just counts a paragraph break; EmitPars inserts it when more text follows or the
        // input ends.
        if (w == "b") flag(s.bold);
        else if (w == "i") flag(s.italic);
        else if (w == "ul") flag(s.underline);
        else if (w == "ulnone") { Flush(); s.underline = false; }
        else if (w == "strike") flag(s.strike);
        else if (w == "fs") { Flush(); s.halfPoints = hasParam ? std::clamp(p, 0, 3276) : 24; }
        else if (w == "f") { Flush(); s.font = p; }
        else if (w == "cf") { Flush(); s.color = p; }
        else if (w == "deff") defaultFont_ = p;
        else if (w == "plain") {
            Flush();
            const TRtfState keep = s;
            s = TRtfState();
            s.ucSkip = keep.ucSkip;
            s.align = keep.align;
            s.dest = keep.dest;
        }
        else if (w == "par") { Flush(); ++pendingPars_; parAlign_ = s.align; }
        else if (w == "line") Char(kLineSeparator);
        else if (w == "tab") Char(QChar('\t'));
        else if (w == "emdash") Char(QChar(0x2014));
        else if (w == "endash") Char(QChar(0x2013));
        else if (w == "bullet") Char(QChar(0x2022));
        else if (w == "lquote") Char(QChar(0x2018));
        else if (w == "rquote") Char(QChar(0x2019));
        else if (w == "ldblquote") Char(QChar(0x201C));
        else if (w == "rdblquote") Char(QChar(0x201D));
        else if (w == "pard") { s.align = 0; }
        else if (w == "ql") s.align = 0;
        else if (w == "qc") s.align = 1;
        else if (w == "qr") s.align = 2;
        else if (w == "qj") s.align = 3;
        else if (w == "uc") s.ucSkip = std::clamp(p, 0, 16);
        else if (w == "u") {
            const int unit = p < 0 ? p + 65536 : p;
            Char(QChar(char16_t(std::clamp(unit, 0, 0xFFFF))));
            SkipReplacement(s.ucSkip);
        }
    }

    // The characters that stand for a \uN for readers that do not know it.
    void SkipReplacement(int count)
    {
        while (count > 0 && pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') {
                    // An escaped byte such as \'80 counts as one replacement character, not four.
                    pos_ += 2;
                    for (int d = 0; d < 2 && pos_ < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_])); ++d)
                        ++pos_;
                } else {
                    return; // a control word ends the replacement
                }
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks are not text in RTF, so they do not use up the count.
                ++pos_;
                continue;
            } else {
                ++pos_;
            }
            --count;
        }
    }

    void Byte(unsigned char b)
    {
        TRtfState& s = Top();
        if (s.dest == TRtfState::Skip)
            return;
        // Each byte is decoded by itself and taken as one character.
        const QChar c = ToQString(String(1, char(b))).at(0);
        // A font name ends with ';' and is cut at 128 characters; characters outside an entry are
        // ignored.
        if (s.dest == TRtfState::FontTable) {
            if (b == ';')
                EndFontEntry();
            else if (fontEntry_ >= 0 && fontName_.size() < 128)
                fontName_ += c;
            return;
        }
        if (s.dest == TRtfState::ColorTable) {
            if (b == ';') {
                // With no \red seen the entry becomes an invalid QColor, which FormatOf treats as
                // automatic. Tables usually start with such an empty entry.
                colors_.push_back(red_ < 0 ? QColor() : QColor(std::max(0, red_), std::max(0, green_), std::max(0, blue_)));
                red_ = green_ = blue_ = -1;
            }
            return;
        }
        Char(c);
    }

    void EndFontEntry()
    {
        // At most 1024 fonts are kept. Setting fontEntry_ back to -1 below means that a second ';'
        // adds nothing.
        if (fontEntry_ >= 0 && fonts_.size() < 1024)
            fonts_.push_back({fontEntry_, fontName_.trimmed()});
        fontEntry_ = -1;
        fontName_.clear();
    }

    // Document characters all pass through here. Waiting paragraph breaks go in first, and a
    // change of format closes the run, so pendingText_ has a single format, the one held in
    // pendingState_.
    void Char(QChar c)
    {
        TRtfState& s = Top();
        if (s.dest != TRtfState::Text)
            return;
        EmitPars();
        if (!pendingText_.isEmpty() && !SameFormat(pendingState_, s))
            Flush();
        if (pendingText_.isEmpty())
            pendingState_ = s;
        pendingText_ += c;
        blockAlign_ = s.align;
        sawText_ = true;
    }

    // Alignment is left out because it belongs to the paragraph, and ucSkip and dest because they
    // do not show in the text.
    static bool SameFormat(const TRtfState& a, const TRtfState& b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
               a.font == b.font && a.halfPoints == b.halfPoints && a.color == b.color;
    }

    // Sets just what the state asks for; anything left out falls back to the document's defaults.
    // Fonts and colours are looked up at this point, so their tables must come before the text
    // that uses them.
    QTextCharFormat FormatOf(const TRtfState& s) const
    {
        QTextCharFormat f;
        if (s.bold)
            f.setFontWeight(QFont::Bold);
        if (s.italic)
            f.setFontItalic(true);
        if (s.underline)
            f.setFontUnderline(true);
        if (s.strike)
            f.setFontStrikeOut(true);
        if (s.halfPoints > 0)
            f.setFontPointSize(s.halfPoints / 2.0);
        // Without a \f the \deff font applies. The first entry with that number and a name wins;
        // when there is none the family stays unset.
        const int fontIndex = s.font >= 0 ? s.font : defaultFont_;
        for (const auto& entry : fonts_)
            if (entry.first == fontIndex && !entry.second.isEmpty()) {
                f.setFontFamilies({entry.second});
                break;
            }
        if (s.color > 0 && s.color < int(colors_.size()) && colors_[size_t(s.color)].isValid())
            f.setForeground(colors_[size_t(s.color)]);
        return f;
    }

    void Flush()
    {
        if (pendingText_.isEmpty())
            return;
        // A new paragraph inherits the alignment of the one before it, so the right one is set
        // whenever text goes in.
        ApplyAlign(blockAlign_);
        cursor_.insertText(pendingText_, FormatOf(pendingState_));
        pendingText_.clear();
    }

    // align indexes the table and must be 0 to 3, which is what \ql, \qc, \qr and \qj store. A
    // block that already has the alignment is not touched.
    void ApplyAlign(int align)
    {
        static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
        QTextBlockFormat bf = cursor_.blockFormat();
        if (bf.alignment() != kAlign[align]) {
            bf.setAlignment(kAlign[align]);
            cursor_.setBlockFormat(bf);
        }
    }

    // Breaks are held back until something follows, which lets Run drop the one that merely ends
    // the last paragraph.
    void EmitPars()
    {
        for (; pendingPars_ > 0; --pendingPars_) {
            ApplyAlign(parAlign_);
            cursor_.insertBlock();
        }
    }

    const std::string& in_;
    QTextDocument& doc_;
    QTextCursor cursor_;
    size_t pos_ = 0;
    std::vector<TRtfState> stack_;
    // Number of open groups beyond kMaxDepth, which were counted instead of pushed.
    size_t overflow_ = 0;
    std::vector<std::pair<int, QString>> fonts_;
    int fontEntry_ = -1;
    QString fontName_;
    int defaultFont_ = 0;
    std::vector<QColor> colors_;
    // -1 means the component was not given in the current colour entry.
    int red_ = -1, green_ = -1, blue_ = -1;
    QString pendingText_;
    TRtfState pendingState_;
    int pendingPars_ = 0;
    int parAlign_ = 0;
    int blockAlign_ = 0;
    bool sawText_ = false;
    bool opened_ = false;
};

// Leading blanks and line breaks are allowed. When nothing else follows, i equals the size;
// compare then sees an empty piece and the result is false.
bool LooksLikeRichText(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    return bytes.compare(i, 5, "{\\rtf") == 0;
}

// ---------------------------------------------------------------- rich text writer

QString FamilyOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return doc.defaultFont().family();
}

double PointsOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        return f.fontPointSize();
    // A font sized in pixels reports a point size of -1, so 8 is used in that case.
    const double p = doc.defaultFont().pointSizeF();
    return p > 0 ? p : 8;
}

void AppendEscaped(std::string& out, const QString& text)
{
    for (QChar q : text) {
        const char16_t c = q.unicode();
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == 0x2028) {
            out += "\\line ";
        } else if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            const String byte = FromQString(QString(q));
            // The byte form is used only when it converts back to the same character. A '?' means
            // the conversion failed, because a real one is plain ASCII and was handled above.
            if (byte.size() == 1 && byte[0] != '?' && ToQString(byte).at(0) == q) {
                static const char kHex[] = "0123456789abcdef";
                const unsigned char b = static_cast<unsigned char>(byte[0]);
                out += "\\'";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            } else {
                out += "\\u" + std::to_string(int(int16_t(c))) + "?";
            }
        }
    }
}

} // namespace

// False means the bytes were not RTF and went in as plain text; in both cases the old content is
// replaced.
bool ReadRichText(const std::string& bytes, QTextDocument& document)
{
    if (!LooksLikeRichText(bytes)) {
        document.setPlainText(ToQString(bytes));
        return false;
    }
    TRtfReader reader(bytes, document);
    reader.Run();
    return true;
}

// The body is built first because the fonts and colours it uses are known only afterwards, while
// their tables have to stand before it. Only differences from the running state are written, so
// bold and the rest carry on across paragraphs until switched off.
std::string WriteRichText(const QTextDocument& document)
{
    std::vector<QString> fonts;
    std::vector<QColor> colors;
    // Finds the family or appends it; the index is the number written after \f.
    auto fontIndex = [&](const QString& family) {
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == family)
                return int(i);
        fonts.push_back(family);
        return int(fonts.size() - 1);
    };
    // 0 is the automatic colour. Real colours count from 1 because the table starts with an empty
    // entry, so the first one stored is \cf1.
    auto colorIndex = [&](const QTextCharFormat& f) {
        if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush)
            return 0;
        const QColor c = f.foreground().color();
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i].rgb() == c.rgb())
                return int(i) + 1;
        colors.push_back(c);
        return int(colors.size());
    };
    // Takes index 0 for the default font, on which \deff0 and the opening \f0 depend.
    fontIndex(document.defaultFont().family());
    std::string body;
    bool bold = false, italic = false, underline = false, strike = false;
    int font = 0, color = 0;
    // The size is kept in half points: a default of 8 points starts the body with \fs16.
    int halfPoints = int(std::lround(PointsOf(QTextCharFormat(), document) * 2));
    body += "\\pard\\f0\\fs" + std::to_string(halfPoints) + " ";
    int lastAlign = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Vertical flags are masked off; whatever is not centre, right or justify is written as
        // left.
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        const int align = a == Qt::AlignHCenter ? 1 : a == Qt::AlignRight ? 2 : a == Qt::AlignJustify ? 3 : 0;
        if (align != lastAlign) {
            static const char* const kWords[] = {"\\ql ", "\\qc ", "\\qr ", "\\qj "};
            body += kWords[align];
            lastAlign = align;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            std::string words;
            auto flag = [&](bool want, bool& have, const char* on, const char* off) {
                if (want != have) {
                    words += want ? on : off;
                    have = want;
                }
            };
            flag(f.fontWeight() >= QFont::Bold, bold, "\\b", "\\b0");
            flag(f.fontItalic(), italic, "\\i", "\\i0");
            flag(f.fontUnderline(), underline, "\\ul", "\\ulnone");
            flag(f.fontStrikeOut(), strike, "\\strike", "\\strike0");
            const int fi = fontIndex(FamilyOf(f, document));
            if (fi != font) {
                words += "\\f" + std::to_string(fi);
                font = fi;
            }
            const int hp = int(std::lround(PointsOf(f, document) * 2));
            if (hp != halfPoints) {
                words += "\\fs" + std::to_string(hp);
                halfPoints = hp;
            }
            const int ci = colorIndex(f);
            if (ci != color) {
                words += "\\cf" + std::to_string(ci);
                color = ci;
            }
            // The space ends the last control word, so text that starts with a digit or letter is
            // not read as part of it. Without any words no space is written, as it would be text.
            if (!words.empty())
                body += words + " ";
            AppendEscaped(body, fragment.text());
        }
        // The last paragraph gets its \par too; TRtfReader drops that final one, so a round trip
        // adds no empty paragraph.
        body += "\\par\r\n";
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil ";
        AppendEscaped(out, fonts[i]);
        out += ";}";
    }
    out += "}\r\n";
    if (!colors.empty()) {
        // The lone ';' is the empty entry that stands for the automatic colour.
        out += "{\\colortbl ;";
        for (const QColor& c : colors)
            out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
                   std::to_string(c.blue()) + ";";
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1" + body + "}\r\n";
    return out;
}

// ---------------------------------------------------------------- the host widget

class TRichEditHost : public QTextEdit, public TControlHostLink {
public:
    TRichEditHost()
    {
        setAttribute(Qt::WA_InputMethodEnabled);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAcceptRichText(true);
        setTabChangesFocus(false);
        document()->setDocumentMargin(1);
        QObject::connect(document(), &QTextDocument::contentsChanged, this, [this] {
            if (auto* e = Edit())
                e->ContentChanged();
        });
        // Both this signal and selectionChanged are needed: a caret move without a selection
        // raises this one alone, and dropping a selection while the caret stays raises the other.
        // One user action may therefore report twice.
        QObject::connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
            if (auto* e = Edit())
                e->SelectionMoved();
        });
        QObject::connect(this, &QTextEdit::selectionChanged, this, [this] {
            if (auto* e = Edit())
                e->SelectionMoved();
        });
    }
    // Null while control_ is not, or not yet, a complete TCustomRichEdit, as during construction;
    // the signal handlers then do nothing.
    TCustomRichEdit* Edit() const { return dynamic_cast<TCustomRichEdit*>(control_); }
    // Hands a key to QTextEdit itself. While applying is set, keyPressEvent and keyReleaseEvent go
    // straight to QTextEdit, so the key does not travel through TControlInput a second time.
    void ApplyKey(QKeyEvent* e)
    {
        applying = true;
        QTextEdit::keyPressEvent(e);
        applying = false;
    }
    // Opens QTextEdit's protected viewport margins to the control, which uses them for its format
    // rectangle.
    void SetMargins(const QMargins& m) { setViewportMargins(m); }
    QMargins Margins() const { return viewportMargins(); }
    bool applying = false;

protected:
    bool event(QEvent* e) override
    {
        // An exception must not pass through Qt's event loop, so it is handed to the application
        // here and the event counts as handled.
        try {
            return QTextEdit::event(e);
        } catch (...) {
            Application->HandleException(control_);
            return true;
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (applying || !TControlInput::KeyPress(this, e))
            QTextEdit::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (applying)
            QTextEdit::keyReleaseEvent(e);
        else
            TControlInput::KeyRelease(this, e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override { TControlInput::InputMethod(this, e); }
    void resizeEvent(QResizeEvent* e) override
    {
        QTextEdit::resizeEvent(e);
        // The margins are measured from the contents rectangle, so a new size needs new ones.
        if (auto* edit = Edit())
            edit->ApplyFormatRect();
    }
};

// ---------------------------------------------------------------- TTextAttributes

namespace {

QTextCharFormat SelectionFormat(TCustomRichEdit* edit)
{
    QTextEdit* w = edit->Widget();
    QTextCursor c = w->textCursor();
    // Without a selection this is the format the next typed character will get.
    if (!c.hasSelection())
        return w->currentCharFormat();
    // the format at the selection's start (the character after it)
    QTextCursor probe(w->document());
    probe.setPosition(c.selectionStart());
    // QTextCursor reports the format of the character before it, so the probe has to step over the
    // first selected one.
    probe.movePosition(QTextCursor::NextCharacter);
    return probe.charFormat();
}

// Merging changes just the properties set in f, so setting a size leaves family and colour as they
// are. The current format is merged as well, so typing continues with it.
void MergeSelection(TCustomRichEdit* edit, const QTextCharFormat& f)
{
    QTextEdit* w = edit->Widget();
    QTextCursor c = w->textCursor();
    if (c.hasSelection())
        c.mergeCharFormat(f);
    w->mergeCurrentCharFormat(f);
}

} // namespace

String TTextAttributes::Name() const
{
    return FromQString(FamilyOf(SelectionFormat(edit_), *edit_->Document()));
}

void TTextAttributes::SetName(const String& name)
{
    QTextCharFormat f;
    f.setFontFamilies({ToQString(name)});
    MergeSelection(edit_, f);
}

int TTextAttributes::Size() const
{
    // Reported in whole points, so 10.5 comes back as 11.
    return int(std::lround(PointsOf(SelectionFormat(edit_), *edit_->Document())));
}

void TTextAttributes::SetSize(int size)
{
    QTextCharFormat f;
    // 1638 points is the same upper limit the reader sets with 3276 half points.
    f.setFontPointSize(std::clamp(size, 1, 1638));
    MergeSelection(edit_, f);
}

TFontStyles TTextAttributes::Style() const
{
    const QTextCharFormat f = SelectionFormat(edit_);
    TFontStyles s;
    // Weights heavier than Bold count as bold too.
    if (f.fontWeight() >= QFont::Bold)
        s << fsBold;
    if (f.fontItalic())
        s << fsItalic;
    if (f.fontUnderline())
        s << fsUnderline;
    if (f.fontStrikeOut())
        s << fsStrikeOut;
    return s;
}

// All four styles are set, on or off, so a style missing from the set is removed from the
// selection.
void TTextAttributes::SetStyle(TFontStyles style)
{
    QTextCharFormat f;
    f.setFontWeight(style.Contains(fsBold) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style.Contains(fsItalic));
    f.setFontUnderline(style.Contains(fsUnderline));
    f.setFontStrikeOut(style.Contains(fsStrikeOut));
    MergeSelection(edit_, f);
}

TColor TTextAttributes::Color() const
{
    const QTextCharFormat f = SelectionFormat(edit_);
    // Text without a colour of its own reports the window text colour.
    if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush)
        return clWindowText;
    return TColor(QColorToColorRef(f.foreground().color()));
}

void TTextAttributes::SetColor(TColor color)
{
    QTextCharFormat f;
    f.setForeground(ColorRefToQColor(ColorToColorRef(color)));
    MergeSelection(edit_, f);
}

void TTextAttributes::Assign(const TFont* font)
{
    if (!font)
        return;
    SetName(font->Name);
    SetSize(font->Size());
    SetStyle(font->Style);
    SetColor(font->Color);
}

// ---------------------------------------------------------------- TRichEditStrings

namespace {

// Keeps one string in one paragraph: "a\r\nb" loses the '\r' and its '\n' becomes a line
// separator. 0x0B is the form that separator has in a String, and LineFromQt converts it back.
QString LineToQt(const String& s)
{
    QString q = ToQString(s);
    q.replace(QChar(0x0B), kLineSeparator);
    q.remove(QChar('\r'));
    q.replace(QChar('\n'), kLineSeparator);
    return q;
}

String LineFromQt(QString q)
{
    q.replace(kLineSeparator, QChar(0x0B));
    return FromQString(q);
}

} // namespace

// A Qt document has one paragraph even when empty, so blockCount alone cannot tell no lines from
// one empty line; emptyLine_ decides that case.
int TRichEditStrings::Count() const
{
    QTextDocument* d = edit_->Document();
    if (d->isEmpty())
        return edit_->emptyLine_ ? 1 : 0;
    return d->blockCount();
}

String TRichEditStrings::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    return LineFromQt(edit_->Document()->findBlockByNumber(index).text());
}

void TRichEditStrings::Put(int index, const String& s)
{
    if (index < 0 || index >= Count())
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    QTextCursor c(edit_->Document()->findBlockByNumber(index));
    // The selection stops before the paragraph break, so the line is replaced without joining it
    // to the next.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(LineToQt(s));
}

// An index equal to the count appends. Inserting before a line puts the text in front of it and
// then splits: X at 1 in A, B first makes "XB" and then X and B.
void TRichEditStrings::Insert(int index, const String& s)
{
    const int n = Count();
    if (index < 0 || index > n)
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    QTextDocument* d = edit_->Document();
    if (n == 0) {
        QTextCursor c(d);
        c.insertText(LineToQt(s));
        // an empty line still counts: the document's one empty paragraph is that line
        edit_->emptyLine_ = s.empty();
        return;
    }
    if (index == n) {
        QTextCursor c(d->lastBlock());
        c.movePosition(QTextCursor::EndOfBlock);
        c.insertBlock();
        c.insertText(LineToQt(s));
        return;
    }
    QTextCursor c(d->findBlockByNumber(index));
    c.insertText(LineToQt(s));
    c.insertBlock();
}

void TRichEditStrings::Delete(int index)
{
    const int n = Count();
    if (index < 0 || index >= n)
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    QTextDocument* d = edit_->Document();
    QTextBlock b = d->findBlockByNumber(index);
    QTextCursor c(b);
    if (index + 1 < n) {
        // From the start of this line to the start of the next, which takes the break along.
        c.setPosition(d->findBlockByNumber(index + 1).position(), QTextCursor::KeepAnchor);
    } else if (index > 0) {
        // The last line has no line after it, so the break before it goes instead. With "ab" and
        // "cd" the selection runs from 0 + 3 - 1 = 2 to 3 + 3 - 1 = 5, since a block's length
        // counts its break.
        QTextBlock prev = b.previous();
        c.setPosition(prev.position() + prev.length() - 1);
        c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    } else {
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
}

void TRichEditStrings::Clear() { edit_->Clear(); }

// Reads from the stream's position to its end and replaces the content. With PlainText the bytes
// go in as they are; otherwise ReadRichText decides by how they begin.
void TRichEditStrings::LoadFromStream(TStream& stream)
{
    std::string bytes;
    const int64_t size = stream.Size() - stream.Position();
    if (size > 0) {
        bytes.resize(size_t(size));
        // A short read cuts the buffer to what arrived.
        bytes.resize(size_t(stream.Read(bytes.data(), long(size))));
    }
    // Raised until the document is complete and lowered on the error path too, or the control
    // would report no more changes afterwards.
    ++edit_->loading_;
    edit_->emptyLine_ = false;
    try {
        QTextDocument* d = edit_->Document();
        if (edit_->PlainText) {
            d->setPlainText(ToQString(bytes));
            // "a\r\nb\r\n" first gives three paragraphs: a, b and an empty one. Removing the last
            // break leaves two.
            if (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) {
                QTextCursor c(d->lastBlock());
                c.movePosition(QTextCursor::EndOfBlock);
                c.deletePreviousChar(); // the last line's break ends it and adds none
            }
        } else {
            ReadRichText(bytes, *d);
        }
    } catch (...) {
        --edit_->loading_;
        throw;
    }
    --edit_->loading_;
    edit_->ContentChanged();
}

void TRichEditStrings::SaveToStream(TStream& stream) const
{
    std::string bytes;
    if (edit_->PlainText) {
        // The last line gets a break as well; LoadFromStream takes that final one off again.
        for (int i = 0; i < Count(); ++i)
            bytes += Get(i) + "\r\n";
    } else {
        bytes = WriteRichText(*edit_->Document());
    }
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), long(bytes.size()));
}

// ---------------------------------------------------------------- TCustomRichEdit

TCustomRichEdit::TCustomRichEdit(TComponent* owner)
    : TWinControl(owner, new TRichEditHost),
      lines_(std::make_unique<TRichEditStrings>(this)),
      selAttributes_(std::make_unique<TTextAttributes>(this))
{
    TabStop = true;
    SetColor(clWindow);
    ApplyLook();
    // Text without a font of its own follows this default, here and after CM_FONTCHANGED.
    Document()->setDefaultFont(QFont(ToQString(Font()->Name), Font()->Size()));
}

TCustomRichEdit::~TCustomRichEdit() = default;

QTextEdit* TCustomRichEdit::Widget() const { return static_cast<QTextEdit*>(Host()); }
QTextDocument* TCustomRichEdit::Document() const { return Widget()->document(); }

// A new window starts without a format rectangle. lastNeeded_ of -1 matches no real size, so the
// first content change asks for a resize, and the event mask switches the three notifications on.
void TCustomRichEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    formatRectSet_ = false;
    ApplyFormatRect();
    lastNeeded_ = TSize{-1, -1};
    Perform(EM_SETEVENTMASK, 0, LPARAM(ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE));
}

// Breaks stand between lines, not after the last: the lines a and b give "a\r\nb".
String TCustomRichEdit::Text() const
{
    String out;
    const int n = lines_->Count();
    for (int i = 0; i < n; ++i) {
        out += lines_->Get(i);
        if (i + 1 < n)
            out += "\r\n";
    }
    return out;
}

// Reads the paragraphs directly instead of through Get, so the characters do not pass through the
// narrow String.
WideString TCustomRichEdit::WideText() const
{
    QString out;
    const int n = lines_->Count();
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += QStringLiteral("\r\n");
        out += Document()->findBlockByNumber(i).text().replace(kLineSeparator, QChar(0x0B));
    }
    return QStringToWide(out);
}

// Passes a C string, so the text ends at its first zero character.
void TCustomRichEdit::SetText(const String& text) { Perform(WM_SETTEXT, 0, LPARAM(text.c_str())); }

void TCustomRichEdit::Clear()
{
    // Reset before the document is cleared, because clearing raises the change report and a
    // handler may ask for the line count.
    emptyLine_ = false;
    Document()->clear();
    // Drops the typing format, so new text starts with the defaults.
    Widget()->setCurrentCharFormat(QTextCharFormat());
}

int TCustomRichEdit::SelStart() const { return Widget()->textCursor().selectionStart(); }

void TCustomRichEdit::SetSelStart(int start)
{
    QTextCursor c = Widget()->textCursor();
    // characterCount includes the final paragraph break, so "abc" counts 4 and the last caret
    // position is 3. The move also drops the selection, so SelLength has to be set after SelStart.
    c.setPosition(std::clamp(start, 0, Document()->characterCount() - 1));
    Widget()->setTextCursor(c);
}

int TCustomRichEdit::SelLength() const
{
    const QTextCursor c = Widget()->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TCustomRichEdit::SetSelLength(int length)
{
    QTextCursor c = Widget()->textCursor();
    const int start = c.selectionStart();
    const int last = Document()->characterCount() - 1;
    // The first call sets the anchor and the second moves the caret, which ends up behind the
    // selection. A negative length selects nothing.
    c.setPosition(start);
    c.setPosition(std::clamp(start + std::max(0, length), 0, last), QTextCursor::KeepAnchor);
    Widget()->setTextCursor(c);
}

// Qt marks paragraph breaks in a selection with U+2029; they become "\r\n", while line separators
// become 0x0B.
String TCustomRichEdit::SelText() const { return LineFromQt(Widget()->textCursor().selectedText().replace(QChar(0x2029), "\r\n")); }

void TCustomRichEdit::SetSelText(const String& text) { Perform(EM_REPLACESEL, 1, LPARAM(text.c_str())); }

void TCustomRichEdit::SelectAll() { Widget()->selectAll(); }

void TCustomRichEdit::SetBorderStyle(TFormBorderStyle style)
{
    borderStyle_ = style;
    ApplyLook();
}

void TCustomRichEdit::SetHideSelection(bool on)
{
    hideSelection_ = on;
    ApplyLook();
}

void TCustomRichEdit::SetWordWrap(bool on)
{
    if (wordWrap_ == on)
        return;
    wordWrap_ = on;
    Widget()->setLineWrapMode(on ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // Wrapping changes the needed size, so a change is reported even though the text is the same.
    ContentChanged();
}

bool TCustomRichEdit::ReadOnly() const { return Widget()->isReadOnly(); }
void TCustomRichEdit::SetReadOnly(bool on) { Widget()->setReadOnly(on); }

void TCustomRichEdit::SetColor(TColor color)
{
    TWinControl::SetColor(color);
    ApplyLook();
}

bool TCustomRichEdit::Transparent() const { return (StyleWord(GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0; }

// Derives frame, palette and background from the stored properties in one go, so a setter stores
// its value and calls this. The palette starts from the widget's present one, which keeps the
// roles not set here.
void TCustomRichEdit::ApplyLook()
{
    QTextEdit* w = Widget();
    w->setFrameShape(borderStyle_ == bsNone ? QFrame::NoFrame : QFrame::Box);
    w->setLineWidth(1);
    QPalette p = w->palette();
    const QColor base = Transparent() ? QColor(Qt::transparent) : ColorRefToQColor(ColorToColorRef(Color()));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Window, base);
    p.setColor(QPalette::Text, ColorRefToQColor(ColorToColorRef(Font()->Color)));
    // the selection shows while the control has no focus unless HideSelection
    for (QPalette::ColorGroup g : {QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Highlight, hideSelection_ ? QColor(Qt::transparent) : p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(g, QPalette::HighlightedText,
                   hideSelection_ ? p.color(g, QPalette::Text) : p.color(QPalette::Active, QPalette::HighlightedText));
    }
    w->setPalette(p);
    // A transparent control must not fill its background, or the parent could not show through.
    w->viewport()->setAutoFillBackground(!Transparent());
    w->setAutoFillBackground(!Transparent());
}

TRect TCustomRichEdit::FormatRect() const
{
    if (formatRectSet_)
        return formatRect_;
    const QRect v = Widget()->contentsRect();
    // QRect's right and bottom name the last pixel inside, while TRect's lie one past it, hence
    // the + 1.
    return TRect(v.left(), v.top(), v.right() + 1, v.bottom() + 1);
}

void TCustomRichEdit::ApplyFormatRect()
{
    auto* host = static_cast<TRichEditHost*>(Widget());
    if (!formatRectSet_) {
        host->SetMargins(QMargins());
        return;
    }
    const QRect c = host->contentsRect();
    // The rectangle becomes viewport margins. With contents from 1 to 298, a Left of 5 gives 5 - 1
    // = 4 and a Right of 290 gives 298 + 1 - 290 = 9. Edges outside the contents give 0 instead of
    // a negative margin.
    const int left = std::max(0, formatRect_.Left - c.left());
    const int top = std::max(0, formatRect_.Top - c.top());
    const int right = std::max(0, c.right() + 1 - formatRect_.Right);
    const int bottom = std::max(0, c.bottom() + 1 - formatRect_.Bottom);
    host->SetMargins(QMargins(left, top, right, bottom));
}

TSize TCustomRichEdit::NeededSize() const
{
    // Measured on a clone, so the layout on screen keeps its width.
    std::unique_ptr<QTextDocument> measure(Document()->clone());
    const QRect contents = Widget()->contentsRect();
    const QMargins m = static_cast<TRichEditHost*>(Widget())->Margins();
    const int frame = Widget()->frameWidth();
    const int textWidth = std::max(0, contents.width() - m.left() - m.right());
    if (wordWrap_)
        measure->setTextWidth(textWidth);
    else
        measure->setTextWidth(-1);
    // Rounded up so that no part of the last line is cut: a height of 31.2 with no margins and a
    // frame of 1 gives 32 + 2 = 34. With word wrap the width stays the control's own and the
    // height alone follows the text.
    const int h = int(std::ceil(measure->size().height())) + m.top() + m.bottom() + 2 * frame;
    const int w = wordWrap_ ? Width() : int(std::ceil(measure->idealWidth())) + m.left() + m.right() + 2 * frame;
    return TSize{w, h};
}

void TCustomRichEdit::SendRequestResize()
{
    REQRESIZE r;
    r.nmhdr.hwndFrom = Handle();
    r.nmhdr.code = EN_REQUESTRESIZE;
    const TSize need = NeededSize();
    // Stored before the message goes out, so a change raised while it is handled does not ask for
    // the same size again.
    lastNeeded_ = need;
    r.rc = RECT{Left(), Top(), Left() + need.cx, Top() + need.cy};
    // Without a parent the control sends itself the CN_ form that Dispatch handles. The message
    // carries a pointer to a local, so it must not be kept after the call.
    if (TWinControl* p = Parent())
        p->Perform(WM_NOTIFY, 0, LPARAM(&r));
    else
        Perform(CN_NOTIFY, 0, LPARAM(&r));
}

void TCustomRichEdit::ContentChanged()
{
    if (loading_)
        return; // a load reports once, when it is complete
    // Count consults the flag for an empty document, so it must not outlive the first real
    // content.
    if (!Document()->isEmpty())
        emptyLine_ = false;
    Notify(EN_CHANGE);
    if ((eventMask_ & ENM_REQUESTRESIZE) && HandleAllocated()) {
        const TSize need = NeededSize();
        // No new request while the size equals the one last asked for, so typing within a line
        // does not call the resize handler at each key.
        if (need.cx != lastNeeded_.cx || need.cy != lastNeeded_.cy)
            SendRequestResize();
    }
}

void TCustomRichEdit::SelectionMoved()
{
    // Silent without the mask bit, and also before there is a window handle to name as the sender.
    if (!(eventMask_ & ENM_SELCHANGE) || !HandleAllocated())
        return;
    SELCHANGE s;
    s.nmhdr.hwndFrom = Handle();
    s.nmhdr.code = EN_SELCHANGE;
    const QTextCursor c = Widget()->textCursor();
    s.chrg.cpMin = c.selectionStart();
    s.chrg.cpMax = c.selectionEnd();
    s.seltyp = c.hasSelection() ? SEL_TEXT : SEL_EMPTY;
    if (TWinControl* p = Parent())
        p->Perform(WM_NOTIFY, 0, LPARAM(&s));
    else
        Perform(CN_NOTIFY, 0, LPARAM(&s));
}

void TCustomRichEdit::Notify(UINT code)
{
    if (!(eventMask_ & ENM_CHANGE) && code == EN_CHANGE)
        return;
    // The code travels in the high word, where Dispatch reads it with HIWORD once the message has
    // come back as CN_COMMAND.
    if (TWinControl* p = Parent())
        p->Perform(WM_COMMAND, MAKEWPARAM(0, int(code)), LPARAM(Host()));
    else
        Perform(CN_COMMAND, MAKEWPARAM(0, int(code)), LPARAM(Host()));
}

void TCustomRichEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomRichEdit::SelectionChange()
{
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TCustomRichEdit::RequestSize(const TRect& rect)
{
    if (OnResizeRequest)
        OnResizeRequest(this, rect);
}

// The receiving end of the notifications sent above: reflected messages become the virtual Change,
// SelectionChange and RequestSize calls and stop here without reaching the base class.
void TCustomRichEdit::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND:
        if (HIWORD(m.WParam) == EN_CHANGE)
            Change();
        return;
    case CN_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam);
        if (!hdr)
            return;
        if (hdr->code == EN_SELCHANGE)
            SelectionChange();
        else if (hdr->code == EN_REQUESTRESIZE) {
            // The code has to be checked before this cast, since it tells which structure the
            // header belongs to.
            const RECT& r = reinterpret_cast<const REQRESIZE*>(m.LParam)->rc;
            RequestSize(TRect(r.left, r.top, r.right, r.bottom));
        }
        return;
    }
    case WM_STYLECHANGED:
        // The base class goes first, then the look is recomputed, because Transparent reads the
        // extended style.
        TWinControl::Dispatch(m);
        if (m.WParam == WPARAM(GWL_EXSTYLE))
            ApplyLook();
        return;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(m);
        Document()->setDefaultFont(QFont(ToQString(Font()->Name), Font()->Size()));
        ApplyLook();
        return;
    default: TWinControl::Dispatch(m); return;
    }
}

// Lays out a character range in a rectangle given in twips and returns the position up to which it
// fits, from which a caller can go on with the next page. With render false it measures and
// records without drawing.
LRESULT TCustomRichEdit::FormatRange(bool render, const FORMATRANGE* range)
{
    if (!range || !range->hdc)
        return 0;
    HDC dc = range->hdc;
    const int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
    const int dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    // A twip is 1/1440 inch: 720 twips at 96 dpi are 48 pixels.
    auto px = [](LONG twips, int dpi) { return int(std::lround(double(twips) * dpi / 1440.0)); };
    RECT logical{px(range->rc.left, dpiX), px(range->rc.top, dpiY), px(range->rc.right, dpiX),
                 px(range->rc.bottom, dpiY)};
    const QRect target = dc->ToDevice(logical);
    // Cutting and wrapping anew happen on a copy, so the edited text is untouched.
    std::unique_ptr<QTextDocument> doc(Document()->clone());
    doc->setDocumentMargin(0);
    doc->setTextWidth(std::max(1, target.width())); // the rectangle's width is the line width
    const int last = doc->characterCount() - 1;
    const int start = std::clamp(int(range->chrg.cpMin), 0, last);
    // A negative cpMax means up to the end of the text.
    const int end = range->chrg.cpMax < 0 ? last : std::clamp(int(range->chrg.cpMax), start, last);
    if (start > 0 || end < last) { // only the range is drawn
        QTextCursor c(doc.get());
        // The tail goes first, because removing the head would shift the position of end.
        c.setPosition(end);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.setPosition(0);
        c.setPosition(start, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    // what fits: the characters above the rectangle's bottom
    int fitted = end;
    const double height = doc->size().height();
    if (height > target.height()) {
        // The hit is a position in the shortened copy, so start is added to get back to the
        // document's count. With start 100 and a hit at 40 the answer is 140, unless end comes
        // earlier.
        const int hit = doc->documentLayout()->hitTest(QPointF(0, target.height()), Qt::FuzzyHit);
        if (hit >= 0)
            fitted = std::min(end, start + hit);
    }
    // Recorded for measuring as well as for drawing, with the text of the whole range rather than
    // the part that fits.
    TGdiRecord rec = dc->MakeRecord("FormatRange");
    rec.Rect = logical;
    rec.Text = FromQString(doc->toPlainText());
    dc->Record(rec);
    if (render) {
        if (QPainter* p = BeginGdiPaint(dc)) {
            p->save();
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            // An existing clip is narrowed, not replaced, so the drawing stays inside what was
            // already allowed.
            p->setClipRect(target, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
            p->translate(target.topLeft());
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = QRectF(0, 0, target.width(), target.height());
            // Text without a colour of its own is drawn in the control's font colour.
            ctx.palette.setColor(QPalette::Text, ColorRefToQColor(ColorToColorRef(Font()->Color)));
            doc->documentLayout()->draw(p, ctx);
            p->restore();
        }
    }
    return fitted;
}

// the text as a whole: set, length, read
bool TCustomRichEdit::TextMessage(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(m.LParam);
        // setPlainText raises change signals; they are held back and a single report follows
        // below.
        ++loading_;
        emptyLine_ = false;
        QString q = ToQString(String(text ? text : ""));
        // With the '\r' gone, each "\r\n" makes one paragraph.
        q.remove(QChar('\r'));
        q.replace(QChar(0x0B), kLineSeparator);
        Document()->setPlainText(q);
        --loading_;
        ContentChanged();
        m.Result = 1;
        return true;
    }
    case WM_GETTEXTLENGTH: m.Result = LRESULT(Text().size()); return true;
    case WM_GETTEXT: {
        const String t = Text();
        char* buffer = reinterpret_cast<char*>(m.LParam);
        const size_t room = size_t(m.WParam);
        if (!buffer || room == 0) {
            m.Result = 0;
            return true;
        }
        // WParam counts the terminator: "hello" with room for 4 copies "hel" and a zero, and the
        // result is 3.
        const size_t n = std::min(room - 1, t.size());
        std::copy_n(t.data(), n, buffer);
        buffer[n] = 0;
        m.Result = LRESULT(n);
        return true;
    }
    default: return false;
    }
}

// the selection: read, set, replace
bool TCustomRichEdit::SelectionMessage(TMessage& m)
{
    QTextEdit* w = Widget();
    switch (m.Msg) {
    case EM_GETSEL: {
        const QTextCursor c = w->textCursor();
        if (m.WParam)
            *reinterpret_cast<DWORD*>(m.WParam) = DWORD(c.selectionStart());
        if (m.LParam)
            *reinterpret_cast<DWORD*>(m.LParam) = DWORD(c.selectionEnd());
        // The packed result has 16 bits for each position; larger ones come through complete only
        // by the two pointers.
        m.Result = MAKELPARAM(c.selectionStart(), c.selectionEnd());
        return true;
    }
    case EM_SETSEL:
    case EM_EXSETSEL: {
        long start, end;
        if (m.Msg == EM_SETSEL) {
            // The cast through a signed type keeps -1 as -1.
            start = long(intptr_t(m.WParam));
            end = long(intptr_t(m.LParam));
        } else {
            const auto* r = reinterpret_cast<const CHARRANGE*>(m.LParam);
            start = r ? r->cpMin : 0;
            end = r ? r->cpMax : 0;
        }
        const int last = Document()->characterCount() - 1;
        QTextCursor c = w->textCursor();
        if (start < 0) { // no selection: the caret stays where the selection ends
            c.clearSelection();
        } else {
            // A negative or too large end means the end of the text, so 0 and -1 select
            // everything.
            if (end < 0 || end > last)
                end = last;
            c.setPosition(std::clamp(int(start), 0, last));
            c.setPosition(std::clamp(int(end), 0, last), QTextCursor::KeepAnchor);
        }
        w->setTextCursor(c);
        m.Result = c.selectionEnd();
        return true;
    }
    case EM_EXGETSEL: {
        if (auto* r = reinterpret_cast<CHARRANGE*>(m.LParam)) {
            const QTextCursor c = w->textCursor();
            r->cpMin = c.selectionStart();
            r->cpMax = c.selectionEnd();
        }
        return true;
    }
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(m.LParam);
        QTextCursor c = w->textCursor();
        QString q = ToQString(String(text ? text : ""));
        // Pairs are reduced first; the other order would turn "\r\n" into two breaks. insertText
        // then replaces the selection and starts a new paragraph at each '\n'.
        q.replace("\r\n", "\n");
        q.replace(QChar('\r'), QChar('\n'));
        c.insertText(q);
        w->setTextCursor(c);
        return true;
    }
    default: return false;
    }
}

// the document and its page: lines, rectangles, events, background, printing, the modified and
// read-only states, the clipboard and undo
bool TCustomRichEdit::DocumentMessage(TMessage& m)
{
    QTextEdit* w = Widget();
    switch (m.Msg) {
    case EM_GETLINECOUNT: m.Result = std::max(1, Document()->blockCount()); return true;
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(m.LParam)) {
            const TRect f = FormatRect();
            *r = RECT{f.Left, f.Top, f.Right, f.Bottom};
        }
        return true;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (const auto* r = reinterpret_cast<const RECT*>(m.LParam)) {
            formatRectSet_ = true;
            formatRect_ = TRect(r->left, r->top, r->right, r->bottom);
        } else {
            // A null rectangle returns to the full contents area.
            formatRectSet_ = false;
        }
        ApplyFormatRect();
        return true;
    case EM_SETEVENTMASK: {
        // The old mask is the result, so a caller can restore it later.
        m.Result = LRESULT(eventMask_);
        eventMask_ = DWORD(m.LParam);
        return true;
    }
    case EM_GETEVENTMASK: m.Result = LRESULT(eventMask_); return true;
    case EM_REQUESTRESIZE:
        if (eventMask_ & ENM_REQUESTRESIZE)
            SendRequestResize();
        return true;
    case EM_SETBKGNDCOLOR:
        if (!m.WParam)
            SetColor(TColor(m.LParam));
        return true;
    case EM_FORMATRANGE:
        m.Result = FormatRange(m.WParam != 0, reinterpret_cast<const FORMATRANGE*>(m.LParam));
        return true;
    case EM_GETMODIFY: m.Result = Document()->isModified() ? 1 : 0; return true;
    case EM_SETMODIFY: Document()->setModified(m.WParam != 0); return true;
    case EM_SETREADONLY: w->setReadOnly(m.WParam != 0); m.Result = 1; return true;
    case WM_COPY: w->copy(); return true;
    // Cut and paste do nothing in a read-only edit, while copy stays available.
    case WM_CUT: if (!w->isReadOnly()) w->cut(); return true;
    case WM_PASTE: if (!w->isReadOnly()) w->paste(); return true;
    case WM_UNDO:
    case EM_UNDO: w->undo(); m.Result = 1; return true;
    case EM_CANUNDO: m.Result = Document()->isUndoAvailable() ? 1 : 0; return true;
    default: return false;
    }
}

void TCustomRichEdit::DefaultHandler(TMessage& m)
{
    // Each group returns true once it has handled the message, so the switch below sees just the
    // rest, mainly keys.
    if (TextMessage(m) || SelectionMessage(m) || DocumentMessage(m))
        return;
    auto* host = static_cast<TRichEditHost*>(Widget());
    QTextEdit* w = Widget();
    switch (m.Msg) {
    // Asks for arrows, characters and all other keys, so that they are not used for moving between
    // controls.
    case WM_GETDLGCODE: m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTALLKEYS; return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        TextControlKeyDown(*this, m, [host](QKeyEvent* e) { host->ApplyKey(e); });
        return;
    }
    case WM_CHAR: {
        if (w->isReadOnly())
            return;
        const char16_t c = char16_t(m.CharCode());
        // textCursor returns a copy, so after an edit setTextCursor is needed to move the visible
        // caret.
        QTextCursor cur = w->textCursor();
        auto toggle = [&](TFontStyle style) {
            // Style reads the start of the selection, so a mixed selection takes the opposite of
            // its first character throughout.
            TFontStyles s = selAttributes_->Style();
            if (s.Contains(style))
                s >> style;
            else
                s << style;
            selAttributes_->SetStyle(s);
        };
        // Ctrl with a letter arrives as the letter's place in the alphabet: 2 is Ctrl+B, 21
        // Ctrl+U, 26 Ctrl+Z. The clipboard and undo keys go through Perform, so they take the same
        // path as those messages sent from elsewhere.
        switch (c) {
        case 1: w->selectAll(); return;
        case 2: toggle(fsBold); return;
        case 3: Perform(WM_COPY, 0, 0); return;
        case 21: toggle(fsUnderline); return;
        case 22: Perform(WM_PASTE, 0, 0); return;
        case 24: Perform(WM_CUT, 0, 0); return;
        case 26: Perform(WM_UNDO, 0, 0); return;
        case 8:
            // Removes the selection if there is one, otherwise the character before the caret.
            cur.deletePreviousChar();
            w->setTextCursor(cur);
            return;
        case 13:
            cur.insertBlock();
            w->setTextCursor(cur);
            return;
        case 9: cur.insertText(QString(QChar('\t'))); w->setTextCursor(cur); return;
        default: break;
        }
        // The remaining control characters are not text and are dropped.
        if (c < 32)
            return;
        cur.insertText(QString(QChar(c)));
        w->setTextCursor(cur);
        return;
    }
    default: TWinControl::DefaultHandler(m); return;
    }
}
