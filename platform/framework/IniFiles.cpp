/*
 * Stores settings by section and name in a text file or in the registry. For files, TIniContent
 * holds the raw lines and scans them on each lookup, so comments, order and lines it does not
 * understand survive a rewrite. TMemIniFile works on that copy until UpdateFile writes it, while
 * TIniFile wraps the same calls in a reload before and, for changes, a write after. TRegIniFile
 * opens the registry anew in each call and keeps no handle. The typed readers of the base class go
 * through the virtual ReadString or ReadInteger, so they follow whichever storage lies beneath.
 */
#include "platform/framework/IniFiles.h"

#include "platform/rtl/FileUtils.h"

#include <algorithm>

// ---------------------------------------------------------------- file content

namespace {

// Expects a line already trimmed. "[]" passes too and opens a section with an empty name.
bool IsSectionLine(const String& trimmed)
{
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

String SectionName(const String& trimmed)
{
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

// Blank lines count as comments, so SplitValue passes over both with one test.
bool IsComment(const String& trimmed)
{
    return trimmed.empty() || trimmed[0] == ';';
}

// Both ends must be the same quote: "a" gives a, while a lone quote or a mismatched pair stays as
// it is.
String Unquoted(const String& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

// The file's lines without their breaks, and the break to write after them. Nothing is indexed, so
// positions from Section and FindValue hold only until lines changes.
class TIniContent {
public:
    std::vector<String> lines;
    String lineBreak = "\n";

    void Parse(const String& text)
    {
        lines.clear();
        const size_t firstBreak = text.find_first_of("\r\n");
        // The first break decides for the whole file, so a file with mixed breaks is written back
        // with one kind.
        lineBreak = firstBreak != String::npos && text.compare(firstBreak, 2, "\r\n") == 0 ? "\r\n" : "\n";
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == String::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            // CR LF counts as one break: with a, CR, LF, b the end is 1, moves to 2, and the next
            // line starts at 3. At the end of the text compare sees an empty rest and finds no
            // match.
            if (text.compare(end, 2, "\r\n") == 0)
                ++end;
            start = end + 1;
        }
    }

    String Text() const
    {
        // The last line gets a break as well, so a file that ended without one gains it.
        String text;
        for (const String& line : lines)
            text += line + lineBreak;
        return text;
    }

    // Line range [first, last) of the section's body; first = -1 when absent.
    std::pair<int, int> Section(const String& name) const
    {
        // The first section of that name wins. For the lines [A], x=1, [B] the range of A is {1,
        // 2}. The header sits at first - 1, which Erase relies on, and a section without lines
        // gives first == last.
        for (size_t i = 0; i < lines.size(); ++i) {
            const String t = Trim(lines[i]);
            if (!IsSectionLine(t) || CompareText(SectionName(t), name) != 0)
                continue;
            size_t j = i + 1;
            while (j < lines.size() && !IsSectionLine(Trim(lines[j])))
                ++j;
            return {static_cast<int>(i + 1), static_cast<int>(j)};
        }
        return {-1, -1};
    }

    // Splits at the first '=', so a=b=c gives the name a and the value b=c. Blank lines, comments,
    // lines without '=' and lines with nothing before it give false; use name and value only after
    // true.
    static bool SplitValue(const String& line, String& name, String& value)
    {
        const String t = Trim(line);
        if (IsComment(t))
            return false;
        const size_t eq = t.find('=');
        if (eq == String::npos)
            return false;
        name = Trim(t.substr(0, eq));
        value = Trim(t.substr(eq + 1));
        return !name.empty();
    }

    int FindValue(const String& section, const String& ident) const
    {
        const auto [first, last] = Section(section);
        // An absent section gives first = -1, which ends the loop before it starts. Of two values
        // with the same name the first is found.
        for (int i = first; i >= 0 && i < last; ++i) {
            String name, value;
            if (SplitValue(lines[static_cast<size_t>(i)], name, value) && CompareText(name, ident) == 0)
                return i;
        }
        return -1;
    }

    bool Read(const String& section, const String& ident, String& value) const
    {
        const int i = FindValue(section, ident);
        if (i < 0)
            return false;
        String name;
        // FindValue accepted this very line, so the split succeeds again and its result needs no
        // check.
        SplitValue(lines[static_cast<size_t>(i)], name, value);
        value = Unquoted(value);
        return true;
    }

    void Write(const String& section, const String& ident, const String& value)
    {
        const String line = Trim(ident) + "=" + value;
        const int i = FindValue(section, ident);
        if (i >= 0) {
            // The whole line is replaced, so the spacing and quotes it had go with it.
            lines[static_cast<size_t>(i)] = line;
            return;
        }
        auto [first, last] = Section(section);
        if (first < 0) {
            // A blank line parts the new section from the text above, unless one is already there
            // or the file is empty.
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(line);
            return;
        }
        // After the section's last value, before the blank lines that part it from the next.
        int at = last;
        // With [A], x=1, a blank line and [B], at starts at 3, steps back to 2, and the new line
        // lands right below x=1. Stopping at first keeps it under the header when the body is all
        // blank.
        while (at > first && Trim(lines[static_cast<size_t>(at - 1)]).empty())
            --at;
        lines.insert(lines.begin() + at, line);
    }

    void Names(const String& section, TStrings* names, bool withValues) const
    {
        const auto [first, last] = Section(section);
        for (int i = first; i >= 0 && i < last; ++i) {
            String name, value;
            if (SplitValue(lines[static_cast<size_t>(i)], name, value))
                names->Add(withValues ? name + "=" + Unquoted(value) : name);
        }
    }

    void Sections(TStrings* sections) const
    {
        for (const String& line : lines) {
            const String t = Trim(line);
            if (IsSectionLine(t))
                sections->Add(SectionName(t));
        }
    }

    void Erase(const String& section)
    {
        const auto [first, last] = Section(section);
        // The header goes with the body, up to the next header or the end of the file.
        if (first >= 0)
            lines.erase(lines.begin() + (first - 1), lines.begin() + last);
    }

    void Delete(const String& section, const String& ident)
    {
        const int i = FindValue(section, ident);
        if (i >= 0)
            lines.erase(lines.begin() + i);
    }
};

// ---------------------------------------------------------------- TCustomIniFile

int TCustomIniFile::ReadInteger(const String& section, const String& ident, int def)
{
    const String text = ReadString(section, ident, String());
    // 0x1F is passed on as $1F, the Pascal form of a hexadecimal number, and gives 31. If the
    // digits do not parse, the default is returned.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        int value = 0;
        return TryStrToInt("$" + text.substr(2), value) ? value : def;
    }
    return StrToIntDef(text, def);
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool def)
{
    // The default travels as 1 or 0, so a missing value gives def back unchanged.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const String& section, const String& ident, double def)
{
    return StrToFloatDef(ReadString(section, ident, String()), def);
}

void TCustomIniFile::WriteFloat(const String& section, const String& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

bool TCustomIniFile::SectionExists(const String& section)
{
    TStringList names;
    ReadSection(section, &names);
    // Any value proves that the section is there; only a section without values needs the search
    // through the section names.
    if (names.Count() > 0)
        return true;
    TStringList sections;
    ReadSections(&sections);
    return sections.IndexOf(section) >= 0;
}

bool TCustomIniFile::ValueExists(const String& section, const String& ident)
{
    // Looks for the name and not the value, so a name with nothing after its '=' still exists.
    TStringList names;
    ReadSection(section, &names);
    return names.IndexOf(ident) >= 0;
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const String& fileName)
    : TCustomIniFile(fileName), content_(std::make_unique<TIniContent>()), name_(fileName)
{
    // content_ must exist by now, as Reload parses into it.
    Reload();
}

// Defined here because unique_ptr needs the complete TIniContent to delete it, and the header only
// declares that class.
TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Reload()
{
    // Changes made in memory and not yet written by UpdateFile are lost from here on.
    String text;
    if (FileExists(name_)) {
        try {
            text = ReadFileToString(name_);
        } catch (const EInOutError&) {
            text.clear(); // an unreadable file reads as an empty one
        }
    }
    // Empty text goes through Parse as well, so that the old lines vanish and the break falls back
    // to LF.
    content_->Parse(text);
}

String TMemIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    String value;
    return content_->Read(section, ident, value) ? value : def;
}

void TMemIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    content_->Write(section, ident, value);
}

void TMemIniFile::ReadSection(const String& section, TStrings* names)
{
    names->BeginUpdate();
    names->Clear();
    content_->Names(section, names, false);
    names->EndUpdate();
}

void TMemIniFile::ReadSections(TStrings* sections)
{
    sections->Clear();
    content_->Sections(sections);
}

void TMemIniFile::ReadSectionValues(const String& section, TStrings* values)
{
    values->Clear();
    content_->Names(section, values, true);
}

void TMemIniFile::EraseSection(const String& section)
{
    content_->Erase(section);
}

void TMemIniFile::DeleteKey(const String& section, const String& ident)
{
    content_->Delete(section, ident);
}

void TMemIniFile::UpdateFile()
{
    // The new content replaces the file whole, written aside and renamed over it: a failed write
    // leaves the earlier file as it was, and says which file and why.
    try {
        WriteStringToFile(name_, content_->Text());
    } catch (const EInOutError& e) {
        // An I/O error is passed on as EFCreateError with its message kept.
        throw EFCreateError(e.Message());
    }
}

void TMemIniFile::Rename(const String& fileName, bool reload)
{
    // Loading and saving use the new name from now on. Without reload the lines in memory stay,
    // and UpdateFile writes them under that name.
    name_ = fileName;
    if (reload)
        Reload();
}

void TMemIniFile::Clear()
{
    // Only memory is emptied; the file changes with UpdateFile. In a TIniFile that call must come
    // before the next read or write by name, which would load the old lines again. The same holds
    // for SetStrings.
    content_->lines.clear();
}

void TMemIniFile::GetStrings(TStrings* lines)
{
    lines->Clear();
    for (const String& line : content_->lines)
        lines->Add(line);
}

void TMemIniFile::SetStrings(TStrings* lines)
{
    content_->lines.clear();
    for (int i = 0; i < lines->Count(); ++i)
        content_->lines.push_back(lines->Get(i));
}

// ---------------------------------------------------------------- TIniFile

String TIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    Reload();
    // The call names TMemIniFile explicitly; a plain virtual call would come back here without
    // end.
    return TMemIniFile::ReadString(section, ident, def);
}

void TIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    // Loading first keeps what others wrote to the file since the last call; only then is the one
    // line changed and the file saved.
    Reload();
    TMemIniFile::WriteString(section, ident, value);
    UpdateFile();
}

void TIniFile::ReadSection(const String& section, TStrings* names)
{
    Reload();
    TMemIniFile::ReadSection(section, names);
}

void TIniFile::ReadSections(TStrings* sections)
{
    Reload();
    TMemIniFile::ReadSections(sections);
}

void TIniFile::ReadSectionValues(const String& section, TStrings* values)
{
    Reload();
    TMemIniFile::ReadSectionValues(section, values);
}

void TIniFile::EraseSection(const String& section)
{
    Reload();
    TMemIniFile::EraseSection(section);
    // The file is written even when the section was absent and nothing changed.
    UpdateFile();
}

void TIniFile::DeleteKey(const String& section, const String& ident)
{
    Reload();
    TMemIniFile::DeleteKey(section, ident);
    UpdateFile();
}

// ---------------------------------------------------------------- TRegIniFile

String TRegIniFile::KeyOf(const String& section) const
{
    // The leading backslash makes the path start at the root key. File name Software\App and
    // section Main give \Software\App\Main; without a section it is the file's own key.
    String key = "\\" + FileName();
    if (!section.empty())
        key += "\\" + section;
    return key;
}

bool TRegIniFile::Open(TRegistry& registry, const String& section, bool create) const
{
    // RootKey is public and may change between calls, so each new registry object gets it afresh.
    registry.SetRootKey(RootKey);
    return create ? registry.OpenKey(KeyOf(section), true) : registry.OpenKeyReadOnly(KeyOf(section));
}

String TRegIniFile::ReadString(const String& section, const String& ident, const String& def)
{
    TRegistry registry(KEY_READ);
    if (!Open(registry, section, false) || !registry.ValueExists(ident))
        return def;
    // A value stored as a number makes the text read throw; it is then read as a number and
    // returned as decimal text. An exception from that second read reaches the caller.
    try {
        return registry.ReadString(ident);
    } catch (const ERegistryException&) {
        return IntToStr(registry.ReadInteger(ident));
    }
}

void TRegIniFile::WriteString(const String& section, const String& ident, const String& value)
{
    TRegistry registry;
    if (!Open(registry, section, true))
        throw ERegistryException("Failed to set data for '" + ident + "'");
    registry.WriteString(ident, value);
}

int TRegIniFile::ReadInteger(const String& section, const String& ident, int def)
{
    TRegistry registry(KEY_READ);
    if (!Open(registry, section, false) || !registry.ValueExists(ident))
        return def;
    // The reverse of ReadString: a value held as text throws here and is converted, with def for
    // text that is no number.
    try {
        return registry.ReadInteger(ident);
    } catch (const ERegistryException&) {
        return StrToIntDef(registry.ReadString(ident), def);
    }
}

void TRegIniFile::WriteInteger(const String& section, const String& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TRegIniFile::ReadBool(const String& section, const String& ident, bool def)
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const String& section, const String& ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

void TRegIniFile::ReadSection(const String& section, TStrings* names)
{
    // Cleared before the key is opened, so a missing key yields an empty list and not the caller's
    // old entries.
    names->Clear();
    TRegistry registry(KEY_READ);
    if (Open(registry, section, false))
        registry.GetValueNames(*names);
}

void TRegIniFile::ReadSections(TStrings* sections)
{
    sections->Clear();
    TRegistry registry(KEY_READ);
    if (Open(registry, String(), false))
        registry.GetKeyNames(*sections);
}

void TRegIniFile::ReadSectionValues(const String& section, TStrings* values)
{
    // The names are gathered first, then ReadString opens the key again for each value, which also
    // turns numbers into text.
    TStringList names;
    ReadSection(section, &names);
    values->Clear();
    for (int i = 0; i < names.Count(); ++i)
        values->Add(names[i] + "=" + ReadString(section, names[i], String()));
}

void TRegIniFile::EraseSection(const String& section)
{
    TRegistry registry;
    registry.SetRootKey(RootKey);
    // With an empty section KeyOf gives the file's own key, and that is the key passed for
    // deletion.
    registry.DeleteKey(KeyOf(section));
}

void TRegIniFile::DeleteKey(const String& section, const String& ident)
{
    TRegistry registry;
    registry.SetRootKey(RootKey);
    // Open would give a read-only key here, and deleting a value needs write access. The false
    // keeps a missing section from being created just to delete from it.
    if (registry.OpenKey(KeyOf(section), false))
        registry.DeleteValue(ident);
}

bool TRegIniFile::ValueExists(const String& section, const String& ident)
{
    TRegistry registry(KEY_READ);
    return Open(registry, section, false) && registry.ValueExists(ident);
}
