#include "platform/win/WinRegistry.h"
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/System.h"

#include "platform/win/WinEnvironment.h"
#include "platform/rtl/FileUtils.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RegValue {
    String name;
    bool isDword = false;
    String text;
    uint32_t dword = 0;
    // the whole text, one character for each byte of `text`, when `text` lost characters on its
    // way into the code page (a folder "Αθήνα" is "?????" inside); empty otherwise
    std::u32string whole;
};

// The whole form of a text about to be stored: its characters, one for each byte of the text,
// when the text lost some on its way into the code page and was remembered whole.
std::u32string WholeValueText(const String& text)
{
    if (text.find('?') == String::npos)
        return {};
    const std::u32string whole = QString::fromStdString(WholeTextToUtf8(text)).toStdU32String();
    if (whole.size() != text.size())
        return {};
    bool lost = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '?' && whole[i] != U'?')
            lost = true;
        else if (whole[i] != char32_t(CodePageCharacter(text[i])))
            return {}; // another text that reads alike inside
    }
    return lost ? whole : std::u32string();
}

struct RegKeyData {
    String path;
    std::vector<RegValue> values;

    const RegValue* Find(const String& name) const
    {
        for (const auto& v : values)
            if (SameText(v.name, name))
                return &v;
        return nullptr;
    }
    RegValue* Find(const String& name) { return const_cast<RegValue*>(std::as_const(*this).Find(name)); }
};

struct Store {
    std::vector<RegKeyData> keys;

    const RegKeyData* Find(const String& path) const
    {
        for (const auto& k : keys)
            if (SameText(k.path, path))
                return &k;
        return nullptr;
    }
    RegKeyData* Find(const String& path) { return const_cast<RegKeyData*>(std::as_const(*this).Find(path)); }
    RegKeyData& Ensure(const String& path)
    {
        if (RegKeyData* k = Find(path))
            return *k;
        keys.push_back(RegKeyData{path, {}});
        return keys.back();
    }
    bool HasKeyOrBelow(const String& path) const
    {
        if (path.empty())
            return true;
        for (const auto& k : keys) {
            if (SameText(k.path, path))
                return true;
            if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
                SameText(k.path.substr(0, path.size()), path))
                return true;
        }
        return false;
    }
};

String NormaliseKeyPath(const String& path)
{
    String result;
    for (const String& part : SplitString(path, '\\')) {
        if (part.empty())
            continue;
        if (!result.empty())
            result += '\\';
        result += part;
    }
    return result;
}

// A character the code page lacks is written as \uXXXX (\UXXXXXXXX beyond the first 65536), from
// `whole` (see RegValue); every other byte as it is.
String Quote(const String& s, const std::u32string& whole = {})
{
    String out = "\"";
    out.reserve(s.size() + 2);
    // the characters between those written otherwise go in one piece (a value may be megabytes long)
    for (size_t i = 0; i < s.size();) {
        const size_t stop = std::min(s.find_first_of("\\\"\n\r\t?", i), s.size());
        out.append(s, i, stop - i);
        if (stop == s.size())
            break;
        const char c = s[stop];
        i = stop + 1;
        if (c == '?' && stop < whole.size() && whole[stop] != U'?') {
            char escape[16];
            std::snprintf(escape, sizeof escape, whole[stop] > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(whole[stop]));
            out += escape;
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

// The character of a \u or \U escape at line[pos] (the letter): 4 or 8 hexadecimal digits of a
// character the code page lacks; 0 for anything else.
char32_t EscapedCharacter(const String& line, size_t pos)
{
    const size_t digits = line[pos] == 'u' ? 4 : 8;
    if (pos + digits >= line.size())
        return 0;
    std::uint32_t code = 0;
    if (ReadWholeNumber<std::uint32_t>(std::string_view(line).substr(pos + 1, digits), code, 0, 0x10FFFF,
                                       NumberText::Whole, 16) != NumberRead::Ok ||
        (code >= 0xD800 && code < 0xE000) || FitsCodePage(char32_t(code)))
        return 0;
    return char32_t(code);
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote. A character
// the code page lacks, written as an escape, is '?' in `out` and itself in `whole` (which is left
// empty when there is none).
bool Unquote(const String& line, size_t& pos, String& out, std::u32string* whole = nullptr)
{
    out.clear();
    // the whole text, one character for each byte of `out`, kept from the first escaped character
    // beyond the code page on (a value may be megabytes long: the rest is read in pieces)
    std::u32string characters;
    bool escaped = false;
    auto keep = [&](size_t from) {
        if (escaped)
            for (size_t i = from; i < out.size(); ++i)
                characters += char32_t(CodePageCharacter(out[i]));
    };
    if (pos >= line.size() || line[pos] != '"')
        return false;
    for (++pos; pos < line.size();) {
        const size_t stop = std::min(line.find_first_of("\"\\", pos), line.size());
        const size_t before = out.size();
        out.append(line, pos, stop - pos);
        keep(before);
        pos = stop;
        if (pos == line.size())
            break;
        if (line[pos] == '"') {
            ++pos;
            if (whole) {
                whole->clear();
                if (escaped) {
                    *whole = std::move(characters);
                    RememberCodePageLoss(out, *whole); // a file name of it opens the whole name's file
                }
            }
            return true;
        }
        if (pos + 1 == line.size()) { // a backslash at the end stands for itself
            out += '\\';
            keep(out.size() - 1);
            ++pos;
            continue;
        }
        const char e = line[++pos];
        if (e == 'u' || e == 'U') {
            if (const char32_t wide = EscapedCharacter(line, pos)) {
                if (!escaped) {
                    escaped = true;
                    keep(0);
                }
                out += '?';
                characters += wide;
                pos += (e == 'u' ? 4 : 8) + 1;
                continue;
            }
        }
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        keep(out.size() - 1);
        ++pos;
    }
    return false;
}

Store Parse(const String& text)
{
    Store store;
    RegKeyData* current = nullptr;
    TStringList lines;
    lines.SetText(text);
    for (int i = 0; i < lines.Count(); ++i) {
        const String line = Trim(lines[i]);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &store.Ensure(NormaliseKeyPath(line.substr(1, line.size() - 2)));
            continue;
        }
        if (!current)
            continue;
        size_t pos = 0;
        RegValue value;
        if (!Unquote(line, pos, value.name) || pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        if (line.compare(pos, 6, "dword:") == 0) {
            value.isDword = true;
            // hexadecimal digits; a value that is none or does not fit in 32 bits is no value
            if (ReadWholeNumber<std::uint32_t>(std::string_view(line).substr(pos + 6), value.dword, 0, UINT32_MAX,
                                               NumberText::Whole, 16) != NumberRead::Ok)
                continue;
        } else if (!Unquote(line, pos, value.text, &value.whole)) {
            continue;
        }
        if (RegValue* existing = current->Find(value.name))
            *existing = value;
        else
            current->values.push_back(value);
    }
    return store;
}

String Serialise(const Store& store, HKEY root)
{
    String out = String("; registry store: ") + RegistryRootName(root) + "\n";
    for (const auto& key : store.keys) {
        out += "\n[" + key.path + "]\n";
        for (const auto& v : key.values) {
            out += Quote(v.name) + "=";
            if (v.isDword) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "dword:%08x", v.dword);
                out += hex;
            } else {
                out += Quote(v.text, v.whole);
            }
            out += "\n";
        }
    }
    return out;
}

// The stores as last read, by file. A store is parsed again only when its file changed (written
// anew by this program or another, which replaces it, or changed in place); every read of a value
// parsed the whole file (a value of 50 MB made the start take 11 s and 692 MB). A file changed
// within the last seconds may have been changed again within the same tick of the file system's
// clock, which leaves its times as they were: such a file is read again and compared.
struct LoadedStore {
    struct stat identity {};
    String text;
    std::shared_ptr<const Store> store;
};
std::mutex loadedMutex;
std::map<String, LoadedStore> loadedStores;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the file's last change is old enough that a later one would have moved its times.
bool Settled(const struct stat& identity)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto latest = std::max(identity.st_mtim.tv_sec, identity.st_ctim.tv_sec);
    return now.tv_sec - latest >= 2;
}

std::shared_ptr<const Store> Loaded(HKEY root)
{
    const String file = RegistryStoreFile(root);
    struct stat identity {};
    if (::stat(FileNameToOs(file).SystemChars(), &identity) != 0 || !S_ISREG(identity.st_mode))
        return std::make_shared<const Store>();
    std::lock_guard<std::mutex> hold(loadedMutex);
    auto found = loadedStores.find(file);
    const bool known = found != loadedStores.end() && SameFile(found->second.identity, identity);
    String text;
    if (!known || !Settled(identity)) {
        try {
            text = ReadFileToString(file);
        } catch (const EInOutError&) {
            loadedStores.erase(file);
            return std::make_shared<const Store>();
        }
    }
    if (known && (text.empty() || text == found->second.text)) {
        // the whole texts of its values are named again, as a reading of the file names them
        for (const RegKeyData& key : found->second.store->keys)
            for (const RegValue& value : key.values)
                if (!value.whole.empty())
                    RememberCodePageLoss(value.text, value.whole);
        return found->second.store;
    }
    auto store = std::make_shared<const Store>(Parse(text));
    loadedStores[file] = LoadedStore{identity, std::move(text), store};
    return store;
}

// The store just written to the file, kept as read: the next read parses it not again.
void KeepLoaded(const String& file, String text, Store store)
{
    struct stat identity {};
    std::lock_guard<std::mutex> hold(loadedMutex);
    if (::stat(FileNameToOs(file).SystemChars(), &identity) != 0)
        loadedStores.erase(file);
    else
        loadedStores[file] = LoadedStore{identity, std::move(text), std::make_shared<const Store>(std::move(store))};
}

// A copy of the store, to be changed and written.
Store Load(HKEY root)
{
    return *Loaded(root);
}

// Holds the store's lock file for the lifetime of the object.
class StoreLock {
public:
    explicit StoreLock(const String& file)
    {
        fd_ = ::open(FileNameToOs(file + ".lock").SystemChars(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~StoreLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Loads the root's store, lets change() edit it, and writes it back when change() says
// that something changed. False when the store cannot be written, with the file and the reason
// in `problem` (when given).
template <class F>
bool Modify(HKEY root, F change, String* problem = nullptr)
{
    const String file = RegistryStoreFile(root);
    auto fail = [&](const String& text) {
        if (problem)
            *problem = text;
        return false;
    };
    if (!ForceDirectories(ExtractFileDir(file)))
        return fail("Cannot make the folder \"" + ExtractFileDir(file) + "\": " + std::strerror(errno));
    StoreLock lock(file);
    if (!lock.Held())
        return fail("Cannot write file \"" + file + "\": " + std::strerror(errno)); // (its lock file)
    Store store = Load(root);
    if (!change(store))
        return true;
    String text = Serialise(store, root);
    try {
        // put in place only when whole; a failure leaves the earlier file as it was
        WriteStringToFile(file, text);
    } catch (const EInOutError& e) {
        return fail(e.Message());
    }
    KeepLoaded(file, std::move(text), std::move(store));
    return true;
}

// Writes one value under the open key `current` of the root's store.
void RegistryWriteValue(HKEY root, const String& current, bool writable, const RegValue& value)
{
    if (!writable)
        throw ERegistryException("Failed to set data for '" + value.name + "'");
    // a value that is stored already is not written again (a store that cannot be written
    // then stays out of the way)
    {
        const std::shared_ptr<const Store> store = Loaded(root);
        const RegKeyData* key = store->Find(current);
        const RegValue* stored = key ? key->Find(value.name) : nullptr;
        if (stored && stored->isDword == value.isDword &&
            (value.isDword ? stored->dword == value.dword : stored->text == value.text && stored->whole == value.whole))
            return;
    }
    String problem;
    const bool ok = Modify(
        root,
        [&](Store& s) {
            RegKeyData& key = s.Ensure(current);
            if (RegValue* existing = key.Find(value.name)) {
                const String name = existing->name;
                *existing = value;
                existing->name = name;
            } else {
                key.values.push_back(value);
            }
            return true;
        },
        &problem);
    if (!ok) {
        ERegistryException e("Failed to set data for '" + value.name + "'");
        e.Problem = problem;
        throw e;
    }
}

} // namespace

const char* RegistryRootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    return "";
}

String RegistryStoreFile(HKEY root)
{
    const String name = RegistryRootName(root);
    if (name.empty())
        throw ERegistryException("Unsupported registry root");
    const String file = name + ".ini";
    if (auto dir = GetEnvironmentVariable("QUELM_REGISTRY_DIR"); dir && !dir->empty())
        return PathJoin(*dir, file);
    if (root == HKEY_LOCAL_MACHINE)
        return PathJoin(ExtractFileDir(GetModuleFileName()), file);
    return PathJoin(GetUserConfigDirectory(), file);
}

TRegistry::TRegistry() : root_(HKEY_CURRENT_USER) {}

TRegistry::TRegistry(unsigned access) : Access(access), root_(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root)
{
    CloseKey();
    root_ = root;
}

String TRegistry::Resolve(const String& key) const
{
    if (!key.empty() && key[0] == '\\')
        return NormaliseKeyPath(key);
    if (!open_ || current_.empty())
        return NormaliseKeyPath(key);
    return NormaliseKeyPath(current_ + "\\" + key);
}

bool TRegistry::OpenKey(const String& key, bool canCreate)
{
    const String path = Resolve(key);
    bool exists = Loaded(root_)->HasKeyOrBelow(path);
    if (!exists) {
        if (!canCreate || Access == KEY_READ)
            return false;
        if (!Modify(root_, [&](Store& s) { s.Ensure(path); return true; }, &problem_))
            return false;
    }
    current_ = path;
    open_ = true;
    readOnly_ = Access == KEY_READ;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const String& key)
{
    const String path = Resolve(key);
    if (!Loaded(root_)->HasKeyOrBelow(path))
        return false;
    current_ = path;
    open_ = true;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey()
{
    open_ = false;
    readOnly_ = false;
    current_.clear();
}

bool TRegistry::KeyExists(const String& key) const
{
    return Loaded(root_)->HasKeyOrBelow(Resolve(key));
}

bool TRegistry::ValueExists(const String& name) const
{
    if (!open_)
        return false;
    const std::shared_ptr<const Store> store = Loaded(root_);
    const RegKeyData* key = store->Find(current_);
    return key && key->Find(name);
}

String TRegistry::ReadString(const String& name) const
{
    if (!open_)
        return String();
    const std::shared_ptr<const Store> store = Loaded(root_);
    const RegKeyData* key = store->Find(current_);
    const RegValue* value = key ? key->Find(name) : nullptr;
    if (!value)
        return String();
    if (value->isDword)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return value->text;
}

int TRegistry::ReadInteger(const String& name) const
{
    const std::shared_ptr<const Store> store = Loaded(root_);
    const RegKeyData* key = open_ ? store->Find(current_) : nullptr;
    const RegValue* value = key ? key->Find(name) : nullptr;
    if (!value || !value->isDword)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return static_cast<int>(value->dword);
}

void TRegistry::WriteString(const String& name, const String& value)
{
    RegistryWriteValue(root_, current_, open_ && !readOnly_, RegValue{name, false, value, 0, WholeValueText(value)});
}

void TRegistry::WriteInteger(const String& name, int value)
{
    RegistryWriteValue(root_, current_, open_ && !readOnly_, RegValue{name, true, String(), static_cast<uint32_t>(value), {}});
}

bool TRegistry::DeleteValue(const String& name)
{
    if (!open_ || readOnly_)
        return false;
    bool found = false;
    const bool ok = Modify(root_, [&](Store& s) {
        RegKeyData* key = s.Find(current_);
        if (!key)
            return false;
        auto& values = key->values;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (SameText(it->name, name)) {
                values.erase(it);
                found = true;
                return true;
            }
        }
        return false;
    });
    return ok && found;
}

bool TRegistry::DeleteKey(const String& key)
{
    const String path = Resolve(key);
    if (path.empty() || Access == KEY_READ)
        return false;
    bool found = false;
    const bool ok = Modify(root_, [&](Store& s) {
        const size_t before = s.keys.size();
        std::erase_if(s.keys, [&](const RegKeyData& k) {
            return SameText(k.path, path) ||
                   (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
                    SameText(k.path.substr(0, path.size()), path));
        });
        found = s.keys.size() != before;
        return found;
    });
    return ok && found;
}

void TRegistry::GetValueNames(TStrings& names) const
{
    names.Clear();
    if (!open_)
        return;
    const std::shared_ptr<const Store> store = Loaded(root_);
    if (const RegKeyData* key = store->Find(current_))
        for (const auto& v : key->values)
            names.Add(v.name);
}

void TRegistry::GetKeyNames(TStrings& names) const
{
    names.Clear();
    if (!open_)
        return;
    const std::shared_ptr<const Store> store = Loaded(root_);
    const String prefix = current_.empty() ? String() : current_ + "\\";
    for (const auto& k : store->keys) {
        if (k.path.size() <= prefix.size() || !SameText(k.path.substr(0, prefix.size()), prefix))
            continue;
        const String rest = k.path.substr(prefix.size());
        const String child = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (int i = 0; i < names.Count() && !seen; ++i)
            seen = SameText(names[i], child);
        if (!seen)
            names.Add(child);
    }
}
