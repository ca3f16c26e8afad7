#pragma once
// The name of a file, folder or program as the system takes it, apart from the programs' own
// code-page text.
#include <compare>
#include <filesystem>
#include <string>
#include <string_view>

using String = std::string;

class TOsName;
// The one way from a name of the programs (code-page text, see System.h) to the system's name:
// UTF-8 bytes, a name that lost characters on its way in given back whole.
TOsName FileNameToOs(const String& name);
// The name's code-page bytes taken as they are: a file named on a system whose names were
// code-page bytes (FileNameFromOs reads such a name back so). Tried only where the name
// FileNameToOs gives is not there.
TOsName FileNameToOsUnconverted(const String& name);

// A name the system gets (open, stat, exec, std::filesystem, a library that opens files): the
// system's own bytes, which may hold letters the code page lacks ("Łódź"). It is made only at the
// boundary: by FileNameToOs from a name of the programs, or by FromSystem from bytes the system
// gave (a directory entry, an environment value, an argument, a link's target). Its bytes come
// out only through the accessors below, so that code-page text never reaches the system in
// its place; the source rules (tests/system_names_rule_test.cpp) keep the raw calls to these
// accessors and string literals.
class TOsName {
public:
    // No name (a member not set yet).
    TOsName() = default;
    // Bytes the system gave as a name, kept as they are.
    static TOsName FromSystem(std::string bytes) { return TOsName(std::move(bytes)); }
    static TOsName FromSystem(const std::filesystem::path& path) { return TOsName(path.native()); }

    const std::string& SystemBytes() const { return bytes_; }
    const char* SystemChars() const { return bytes_.c_str(); }
    std::filesystem::path SystemPath() const { return std::filesystem::path(bytes_); }
    bool Empty() const { return bytes_.empty(); }

    // The name of an entry inside this folder ("/" between, unless this ends in one or is empty).
    TOsName operator/(const TOsName& entry) const;
    // The name with a literal ending of the system's own (".lock", ".part").
    TOsName WithSuffix(std::string_view ending) const { return TOsName(bytes_ + std::string(ending)); }

    friend bool operator==(const TOsName&, const TOsName&) = default;
    friend auto operator<=>(const TOsName&, const TOsName&) = default;

private:
    explicit TOsName(std::string bytes) : bytes_(std::move(bytes)) {}
    friend TOsName FileNameToOs(const String& name);
    friend TOsName FileNameToOsUnconverted(const String& name);
// The name's code-page bytes taken as they are: a file named on a system whose names were
// code-page bytes (FileNameFromOs reads such a name back so). Tried only where the name
// FileNameToOs gives is not there.
TOsName FileNameToOsUnconverted(const String& name);
    std::string bytes_;
};

inline TOsName TOsName::operator/(const TOsName& entry) const
{
    if (bytes_.empty())
        return entry;
    return TOsName(bytes_.back() == '/' ? bytes_ + entry.bytes_ : bytes_ + "/" + entry.bytes_);
}
