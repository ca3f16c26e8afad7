/*
 * Parses edit masks and makes a text edit obey them. ParseEditMask turns the mask text into a list
 * of positions; Fill lays a value over them for display and Extract takes it out again. A masked
 * edit holds the filled text, so Text and SetText translate on the way out and in. Typing,
 * deleting and pasting rewrite the shown text through Put, which remembers the text from before
 * the first change so that Reset can restore it. Leaving a changed edit checks its required
 * positions.
 */
#include "platform/framework/Mask.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace {
QString QOf(const String& s) { return ToQString(s); }
} // namespace

// A required kind and its optional twin accept the same characters; whether a position must be
// filled is asked separately, in ValidateEdit. A literal position accepts nothing.
bool TMaskChar::Accepts(char16_t c) const
{
    const QChar q(c);
    switch (kind) {
    case Digit: case DigitOpt: return q.isDigit();
    case DigitSign: return q.isDigit() || c == u'+' || c == u'-' || c == u' ';
    case Letter: case LetterOpt: return q.isLetter();
    case AlphaNum: case AlphaNumOpt: return q.isLetterOrNumber();
    case Any: case AnyOpt: return c >= 32;
    default: return false;
    }
}

TParsedMask ParseEditMask(const String& maskText)
{
    TParsedMask parsed;
    const QString all = QOf(maskText);
    // the fields: the last two are the flags when they are single characters after ';'
    QString mask = all;
    const qsizetype last = all.lastIndexOf(u';');
    // In 00-00;0;_ the last ';' is at 7 and the one before it at 5: the mask is 00-00, literals
    // are not saved and the blank is '_'. In 00-00;0 the single field is the save flag. A ';'
    // after a backslash does not separate.
    if (last >= 0 && last > 0 && all[last - 1] != u'\\') {
        const QString tail = all.mid(last + 1);
        QString head = all.left(last);
        const qsizetype prev = head.lastIndexOf(u';');
        if (prev >= 0 && (prev == 0 || head[prev - 1] != u'\\')) {
            // mask;save;blank
            const QString save = head.mid(prev + 1);
            mask = head.left(prev);
            parsed.saveLiterals = save != u"0";
            if (!tail.isEmpty())
                parsed.blank = tail[0].unicode();
        } else {
            mask = head;
            parsed.saveLiterals = tail != u"0";
        }
    }
    // 1 is upper case, -1 lower case, 0 as typed; a mode holds for the positions after it until
    // another mark changes it.
    int caseMode = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        TMaskChar m;
        switch (c.unicode()) {
        case '!': parsed.trimLeading = true; continue;
        case '>':
            if (i + 1 < mask.size() && mask[i + 1] == u'<') {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 1;
            }
            continue;
        case '<': caseMode = -1; continue;
        case '\\':
            if (i + 1 < mask.size()) {
                // An escaped character is a literal whatever its usual meaning. A backslash at the
                // very end adds nothing.
                m.literal = mask[++i].unicode();
                parsed.chars.push_back(m);
            }
            continue;
        case '0': m.kind = TMaskChar::Digit; break;
        case '9': m.kind = TMaskChar::DigitOpt; break;
        case '#': m.kind = TMaskChar::DigitSign; break;
        case 'L': m.kind = TMaskChar::Letter; break;
        case 'l': m.kind = TMaskChar::LetterOpt; break;
        case 'A': m.kind = TMaskChar::AlphaNum; break;
        case 'a': m.kind = TMaskChar::AlphaNumOpt; break;
        case 'C': m.kind = TMaskChar::Any; break;
        case 'c': m.kind = TMaskChar::AnyOpt; break;
        // Both separators are read from the format settings at this moment, so a parsed mask keeps
        // them even if the settings change later.
        case ':': m.literal = char16_t(FormatSettings().TimeSeparator); break;
        case '/': m.literal = char16_t(FormatSettings().DateSeparator); break;
        case '_': m.literal = u' '; break;
        default: m.literal = c.unicode(); break;
        }
        m.caseMode = caseMode;
        parsed.chars.push_back(m);
    }
    return parsed;
}

namespace {
// The shown text for a value: with the literals saved the value runs position by position,
// otherwise its characters fill the editable positions in turn.
QString Fill(const TParsedMask& mask, const QString& value)
{
    // The result has one character for each mask position, and the edit relies on that to match
    // text and mask by index. Surplus characters of the value are dropped.
    QString shown;
    qsizetype v = 0;
    for (const TMaskChar& m : mask.chars) {
        if (!m.Editable()) {
            shown += QChar(m.literal);
            // Skips the literal that a saved value carries, without comparing it. With 00-00 and
            // saved literals 12-34 fits, but 1234 would lose its 3 to the dash and show 12-4 and a
            // blank. Without saved literals 1234 shows as 12-34.
            if (mask.saveLiterals && v < value.size())
                ++v;
            continue;
        }
        char16_t c = v < value.size() ? value[v++].unicode() : mask.blank;
        // A refused character still uses up its place in the value, so the ones after it do not
        // move up.
        if (c == u' ' || !m.Accepts(c))
            c = mask.blank;
        if (m.caseMode > 0)
            c = QChar(c).toUpper().unicode();
        else if (m.caseMode < 0)
            c = QChar(c).toLower().unicode();
        shown += QChar(c);
    }
    return shown;
}

QString Extract(const TParsedMask& mask, const QString& shown)
{
    QString text;
    for (qsizetype i = 0; i < qsizetype(mask.chars.size()) && i < shown.size(); ++i) {
        const TMaskChar& m = mask.chars[size_t(i)];
        if (!m.Editable()) {
            if (mask.saveLiterals)
                text += shown[i];
            continue;
        }
        // Blanks leave as spaces and Fill turns spaces back into blanks, so a gap inside the value
        // survives: with unsaved literals 1_-34 gives "1 34", which is shown as 1_-34 again.
        text += shown[i] == QChar(mask.blank) ? QChar(u' ') : shown[i];
    }
    // A value with saved literals is not trimmed, since its characters are matched to the mask by
    // position.
    if (!mask.saveLiterals) {
        // blank optional characters go from the end (or with '!' from the front)
        if (mask.trimLeading) {
            qsizetype k = 0;
            while (k < text.size() && text[k] == u' ')
                ++k;
            text = text.mid(k);
        } else {
            while (!text.isEmpty() && text.back() == u' ')
                text.chop(1);
        }
    }
    return text;
}
} // namespace

String FormatMaskText(const String& mask, const String& value)
{
    const TParsedMask parsed = ParseEditMask(mask);
    if (parsed.Empty())
        return value;
    // Laying the value out and reading it back applies the mask's case and blanks refused
    // characters, as an edit with this mask does.
    return FromQString(Extract(parsed, Fill(parsed, QOf(value))));
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

QString TCustomMaskEdit::Blank() const
{
    return Fill(parsed_, QString());
}

void TCustomMaskEdit::SetEditMask(const String& mask)
{
    // Read before parsed_ changes, because Text must take the value out with the mask that laid it
    // out.
    const String old = Text();
    mask_ = mask;
    parsed_ = ParseEditMask(mask);
    if (IsMasked()) {
        Perform(EM_LIMITTEXT, WPARAM(parsed_.chars.size()), 0);
        SetText(old);
    } else {
        Perform(EM_LIMITTEXT, WPARAM(MaxLength()), 0);
    }
}

String TCustomMaskEdit::Text() const
{
    if (!IsMasked())
        return TCustomEdit::Text();
    return FromQString(Extract(parsed_, QOf(TCustomEdit::Text())));
}

void TCustomMaskEdit::SetText(const String& text)
{
    if (!IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    TCustomEdit::SetText(FromQString(Fill(parsed_, QOf(text))));
}

void TCustomMaskEdit::SetEditText(const String& text)
{
    if (!IsMasked()) {
        TCustomEdit::SetText(text);
        return;
    }
    // the shown text, position by position
    TParsedMask literal = parsed_;
    // The text given here contains its literals, even if the mask does not save them. Without this
    // flag 12-34 in 00-00 would show as 12-_3, the dash being tried as a digit.
    literal.saveLiterals = true;
    TCustomEdit::SetText(FromQString(Fill(literal, QOf(text))));
}

void TCustomMaskEdit::Put(const QString& shown, int caret)
{
    // Read first, since setting the text can send WM_SETTEXT, on which Dispatch clears saved_.
    const bool had = saved_;
    const String before = EditText();
    TCustomEdit::SetText(FromQString(shown));
    // Only the first change is remembered, so Escape returns to the text before editing and not
    // just one key back.
    if (!had)
        savedText_ = before;
    saved_ = true;
    SetModified(true);
    Perform(EM_SETSEL, WPARAM(caret), LPARAM(caret));
}

// The position given counts here, while PrevEditable looks only before it. In 00-00
// NextEditable(2) is 3 and PrevEditable(3) is 1, both stepping over the dash.
int TCustomMaskEdit::NextEditable(int from) const
{
    for (int i = std::max(0, from); i < int(parsed_.chars.size()); ++i)
        if (parsed_.chars[size_t(i)].Editable())
            return i;
    return -1;
}

int TCustomMaskEdit::PrevEditable(int from) const
{
    // A caret past the mask's end is pulled back to it, so the index stays within chars.
    for (int i = std::min(from, int(parsed_.chars.size())) - 1; i >= 0; --i)
        if (parsed_.chars[size_t(i)].Editable())
            return i;
    return -1;
}

// Characters are overwritten and not removed, so what follows stays under its own mask positions.
// Literals in the range are left alone.
void TCustomMaskEdit::BlankRange(int from, int to)
{
    QString shown = QOf(EditText());
    // (a text longer than the mask, put in without it, keeps what lies past the mask's end)
    const int end = std::min(int(shown.size()), int(parsed_.chars.size()));
    for (int i = from; i < to && i < end; ++i)
        if (parsed_.chars[size_t(i)].Editable())
            shown[i] = QChar(parsed_.blank);
    Put(shown, from);
}

void TCustomMaskEdit::TypeChar(char16_t c)
{
    if (ReadOnly())
        return;
    QString shown = QOf(EditText());
    const int start = SelStart(), length = SelLength();
    const int at = NextEditable(start);
    // Tested before anything is blanked, so a refused character leaves the text and the selection
    // as they were.
    if (at < 0 || !parsed_.chars[size_t(at)].Accepts(c)) {
        MessageBeep(0);
        return;
    }
    // The shown text and the mask may differ in length, so both limit the loop.
    for (int i = start; i < start + length && i < int(shown.size()) && i < int(parsed_.chars.size()); ++i)
        if (parsed_.chars[size_t(i)].Editable())
            shown[i] = QChar(parsed_.blank);
    // a text shorter than the mask (one put in without it) is filled with blanks up to the place
    // typed into, never written past its end
    while (int(shown.size()) <= at)
        shown.append(QChar(parsed_.blank));
    const TMaskChar& m = parsed_.chars[size_t(at)];
    QChar q(c);
    if (m.caseMode > 0)
        q = q.toUpper();
    else if (m.caseMode < 0)
        q = q.toLower();
    shown[at] = q;
    // In 00-00 a digit typed at 1 gives next = 3: the caret jumps the dash and position 3 is
    // selected. After the last position the caret goes to the end, where another character only
    // beeps.
    const int next = NextEditable(at + 1);
    Put(shown, next < 0 ? int(shown.size()) : next);
    // one character stays selected: typing overwrites it
    if (next >= 0)
        Perform(EM_SETSEL, WPARAM(next), LPARAM(next + 1));
}

void TCustomMaskEdit::KeyDown(WORD& key, TShiftState shift)
{
    // The inherited handler comes first and can use the key up by setting it to 0.
    TCustomEdit::KeyDown(key, shift);
    if (!IsMasked() || key == 0)
        return;
    if (key == VK_ESCAPE && Modified()) {
        Reset();
        // Shift+Delete is left to the edit window, where it means cut. Without a selection the
        // next editable position is blanked, so Delete before the dash of 12-34 clears the 3.
        key = 0;
    } else if (key == VK_DELETE && !shift.Contains(ssShift) && !ReadOnly()) {
        const int start = SelStart(), length = SelLength();
        const int at = length ? start : NextEditable(start);
        if (at >= 0)
            BlankRange(at, length ? start + length : at + 1);
        key = 0;
    }
}

void TCustomMaskEdit::KeyPress(char& key)
{
    TCustomEdit::KeyPress(key);
    if (!IsMasked() || key == 0)
        return;
    // char may be signed: characters above 127 would then be negative and fail the test for 32 and
    // up.
    const unsigned char k = static_cast<unsigned char>(key);
    // Cut and paste come back as WM_CUT and WM_PASTE, which Dispatch handles under the mask.
    if (k == 3 || k == 22 || k == 24 || k == 1 || k == 13 || k == 27 || k == 9)
        return; // clipboard keys and the keys of the form go on
    if (k == 8) {
        if (!ReadOnly()) {
            const int start = SelStart(), length = SelLength();
            if (length)
                BlankRange(start, start + length);
            else if (const int at = PrevEditable(start); at >= 0)
                BlankRange(at, at + 1);
        }
    } else if (k >= 32) {
        TypeChar(CodePageCharacter(key));
    }
    key = 0; // the mask has done it; the edit window gets nothing
}

void TCustomMaskEdit::Dispatch(TMessage& m)
{
    if (IsMasked()) {
        switch (m.Msg) {
        case CM_WANTSPECIALKEY:
            // Claims Escape only while there is a change to undo, so that KeyDown gets it;
            // otherwise it keeps its usual meaning for the form.
            if (m.CharCode() == VK_ESCAPE && Modified()) {
                m.Result = 1;
                return;
            }
            break;
        case WM_PASTE: {
            // each pasted character goes into the mask as if typed
            if (ReadOnly())
                return;
            const QString text = QGuiApplication::clipboard()->text();
            // The whole text is tested before the first character goes in, so it is not left half
            // pasted for this reason.
            if (!TakesWideCharacters() && !FitsCodePage(text)) {
                MessageBeep(0); // the edit cannot hold it: nothing goes in
                return;
            }
            // TypeChar moves on to the next position after each accepted character. With 12-34
            // pasted into an empty 00-00, the dash is refused at position 3 with a beep, then 3
            // and 4 go in.
            for (QChar c : text)
                if (c.unicode() >= 32)
                    TypeChar(c.unicode());
            return;
        }
        case WM_CUT:
        case WM_CLEAR:
            // Copied while the selection still exists, as BlankRange leaves a bare caret.
            if (m.Msg == WM_CUT)
                Perform(WM_COPY, 0, 0);
            if (!ReadOnly() && SelLength())
                BlankRange(SelStart(), SelStart() + SelLength());
            return;
        case WM_SETTEXT:
            // A newly set text starts afresh: the remembered one no longer belongs to it.
            saved_ = false;
            break;
        default: break;
        }
    }
    TCustomEdit::Dispatch(m);
}

void TCustomMaskEdit::Reset()
{
    if (!saved_)
        return;
    const String text = savedText_;
    // savedText_ is shown text with its literals, so it goes in unchanged; this class's SetText
    // would lay it over the mask a second time.
    TCustomEdit::SetText(text);
    SetModified(false);
    saved_ = false;
    SelectAll();
}

void TCustomMaskEdit::ValidateEdit()
{
    if (!IsMasked())
        return;
    const QString shown = QOf(EditText());
    for (int i = 0; i < int(parsed_.chars.size()); ++i) {
        // Stops at the first required position that is blank or beyond the text, and puts the
        // caret there before throwing.
        if (parsed_.chars[size_t(i)].Required() && (i >= int(shown.size()) || shown[i] == QChar(parsed_.blank))) {
            if (CanFocus())
                SetFocus();
            Perform(EM_SETSEL, WPARAM(i), LPARAM(i));
            throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
        }
    }
}

void TCustomMaskEdit::DoExit()
{
    // An unmodified edit may be left with gaps. When ValidateEdit throws, the inherited DoExit
    // does not run.
    if (IsMasked() && Modified())
        ValidateEdit();
    TCustomEdit::DoExit();
}
