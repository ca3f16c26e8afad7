// A name reaches the system (a system call, the C library's files, std::filesystem, a file stream,
// a child process, a library that opens files) only as a TOsName (platform/rtl/OsName.h): its bytes
// through SystemChars, SystemBytes or SystemPath, made by FileNameToOs from the programs' code-page
// text. The compiler keeps a TOsName from being taken for a String, but not a String's c_str() or a
// String turned into a std::filesystem::path from being handed to the system; this rule does: the
// name argument of each such call in product code is a TOsName's accessor, a string literal the
// program owns ("/proc/self/exe"), or a path or TOsName variable (whose own making is checked the
// same way); a name joined of parts with `+` or `/` passes only if each part does. Tests, benchmarks, fuzz targets, demos and tools are exempt; they name their fixtures
// in the system's bytes from the start.
#include "platform/testing/quelm_test_support.h"
#include "tests/source_code_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The boundary itself: where the programs' names become the system's.
const std::set<std::string> kSystemNameBoundary = {
    "platform/rtl/OsName.h",
    "platform/rtl/System.cpp", // FileNameToOs
    // plotwell's launcher works on the system's bytes alone (its own file's name and its arguments,
    // which it hands on to the program it runs in its place): no code-page text is in it
    "plotwell/app/main.cpp",
};

// plotwell's render driver is a tool of the plot core's tests: it takes its log file's name from its
// command line as the system gave it.
const std::set<std::string> kSystemNameExemptFolders = {"tests", "journeys", "bench", "benchmarks", "fuzz",
                                                       "demo",  "tools",    "testing", "driver"};

// Qt's classes that open or look up a file by the name they are made with.
const std::set<std::string> kQtFileClasses = {"QFile", "QSaveFile", "QFileInfo", "QDir", "QImageReader",
                                              "QImageWriter", "QLockFile", "QTemporaryFile"};
// Readers of the programs' own resources (":/name"), which are no files of the system.
const std::set<std::string> kQtResourceReaders = {"platform/rtl/EmbeddedFiles.cpp"};

// The system's and the C library's calls that take a name, with the places of their name arguments.
const std::map<std::string, std::vector<int>> kNameCalls = {
    {"open", {0}},        {"open64", {0}},     {"openat", {1}},     {"creat", {0}},      {"fopen", {0}},
    {"freopen", {0}},     {"stat", {0}},       {"lstat", {0}},      {"statvfs", {0}},    {"statfs", {0}},
    {"access", {0}},      {"faccessat", {1}},  {"fstatat", {1}},    {"unlink", {0}},     {"unlinkat", {1}},
    {"rename", {0, 1}},   {"renameat", {1, 3}}, {"remove", {0}},    {"mkdir", {0}},      {"mkdirat", {1}},
    {"rmdir", {0}},       {"chdir", {0}},      {"chmod", {0}},      {"chown", {0}},      {"lchown", {0}},
    {"truncate", {0}},    {"opendir", {0}},    {"realpath", {0}},   {"readlink", {0}},   {"symlink", {0, 1}},
    {"link", {0, 1}},     {"mkfifo", {0}},     {"mknod", {0}},      {"utime", {0}},      {"utimes", {0}},
    {"utimensat", {1}},   {"execv", {0}},      {"execve", {0}},     {"execvp", {0}},     {"execl", {0}},
    {"execlp", {0}},      {"execle", {0}},     {"posix_spawn", {1}}, {"posix_spawnp", {1}}, {"dlopen", {0}},
    {"mkstemp", {0}},     {"mkstemps", {0}},   {"mkostemp", {0}},   {"mkdtemp", {0}},
};

// std::filesystem's operations that take a path first (the copies and renames take two).
const std::map<std::string, std::vector<int>> kPathCalls = {
    {"exists", {0}},          {"is_directory", {0}},   {"is_regular_file", {0}}, {"is_fifo", {0}},
    {"is_symlink", {0}},      {"is_empty", {0}},       {"remove", {0}},          {"remove_all", {0}},
    {"create_directory", {0}}, {"create_directories", {0}}, {"canonical", {0}},  {"weakly_canonical", {0}},
    {"absolute", {0}},        {"relative", {0, 1}},    {"file_size", {0}},       {"rename", {0, 1}},
    {"copy", {0, 1}},         {"copy_file", {0, 1}},   {"status", {0}},          {"symlink_status", {0}},
    {"read_symlink", {0}},    {"last_write_time", {0}}, {"permissions", {0}},    {"resize_file", {0}},
    {"create_symlink", {0, 1}}, {"create_directory_symlink", {0, 1}}, {"equivalent", {0, 1}}, {"space", {0}},
    {"directory_iterator", {0}}, {"recursive_directory_iterator", {0}}, {"path", {0}},
};

// The text without its comments; a string literal stays as `"s"`, so that a literal is seen as one.
std::string SystemNameRuleCode(const std::string& text)
{
    return SourceCodeText(text, "\"s\"", "'c'");
}

bool SystemNameWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The arguments of a call whose opening parenthesis is at `open`, each without its outer blanks.
std::vector<std::string> SystemNameArguments(const std::string& code, size_t open)
{
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{') {
            if (depth++ > 0)
                current += c;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) {
                args.push_back(current);
                break;
            }
            current += c;
        } else if (c == ',' && depth == 1) {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    for (std::string& a : args) {
        const size_t first = a.find_first_not_of(" \t\n");
        const size_t last = a.find_last_not_of(" \t\n");
        a = first == std::string::npos ? std::string() : a.substr(first, last - first + 1);
    }
    if (args.size() == 1 && args[0].empty())
        args.clear();
    return args;
}

// The operands an argument joins with `+` or `/` outside any parentheses, each without its outer
// blanks: `os.SystemPath() / name` is two, `Join(a + b)` one.
std::vector<std::string> SystemNameOperands(const std::string& arg)
{
    std::vector<std::string> operands;
    std::string current;
    int depth = 0;
    for (const char c : arg) {
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
            --depth;
        if (depth == 0 && (c == '+' || c == '/')) {
            operands.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    operands.push_back(current);
    for (std::string& a : operands) {
        const size_t first = a.find_first_not_of(" \t\n");
        const size_t last = a.find_last_not_of(" \t\n");
        a = first == std::string::npos ? std::string() : a.substr(first, last - first + 1);
    }
    return operands;
}

// Whether an argument gives the system's name: a TOsName's accessor, a literal, or a variable (or a
// function) that the file declares a path, a TOsName or a directory entry. A name joined of parts
// (`folder.SystemPath() / name`, `dir.SystemBytes() + "/" + name`) gives it only if every part does:
// one code-page part is enough to name another file.
bool SystemNameArgumentAllowed(const std::string& arg, const std::string& code, int depth = 0)
{
    if (arg.empty() || arg[0] == '"')
        return true;
    // a joined name's C string: `(dir.SystemBytes() + name).c_str()`
    static const std::regex joinedChars(R"(^\((.*)\)\s*\.\s*(c_str|data)\(\)$)");
    if (std::smatch m; std::regex_match(arg, m, joinedChars) && SystemNameOperands(m[1]).size() > 1)
        return SystemNameArgumentAllowed(m[1], code, depth);
    if (const std::vector<std::string> operands = SystemNameOperands(arg); operands.size() > 1)
        return std::all_of(operands.begin(), operands.end(),
                           [&](const std::string& operand) { return SystemNameArgumentAllowed(operand, code, depth); });
    // a parameter of a function's declaration (`fs::path Folder(const String& name)`) is no call's
    static const std::regex parameter(R"(^(const\s+)?[\w:<>]+\s*[&*]*\s+\w+$)");
    if (std::regex_search(arg, parameter))
        return true;
    static const std::regex accessor(R"(\.(SystemChars|SystemBytes|SystemPath)\(\)|d_name|^(fs|std::filesystem)::)");
    if (std::regex_search(arg, accessor))
        return true;
    size_t end = arg.find_first_not_of("( ");
    if (end == std::string::npos)
        return false;
    const size_t start = end;
    while (end < arg.size() && (SystemNameWordChar(arg[end]) || arg[end] == ':'))
        ++end;
    std::string name = arg.substr(start, end - start);
    if (const size_t colons = name.rfind("::"); colons != std::string::npos)
        name = name.substr(colons + 2);
    if (name.empty())
        return false;
    // a path (or a list of them), a TOsName, a directory's entry, a C string of a literal's or a
    // directory entry's bytes, a constant literal
    const std::regex declared("(\\bpath\\s*>?|\\bTOsName|directory_entry)\\s*[&*]?\\s+" + name +
                              "\\b|\\bauto\\s*&?\\s*" + name + "\\s*:\\s*(fs::|std::filesystem::)?(recursive_)?directory_iterator"
                              "|\\bchar\\s+" + name + "\\s*\\[|const char\\*\\s*" + name + "\\s*(:|=\\s*\\w+->d_name)"
                              "|\\bconst(expr)?\\s+(const\\s+)?char\\s*\\*\\s*(const\\s+)?" + name + "\\s*=\\s*\"s\"\\s*;");
    if (std::regex_search(code, declared))
        return true;
    // a variable made from a TOsName's bytes, each of whose makings gives the system's name
    if (depth > 2)
        return false;
    const std::regex made("(^|[^\\w.>])" + name + "\\s*=\\s*([^;=][^;]*);");
    bool fromSystemBytes = false;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), made); it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[2];
        if (!std::regex_search(value, std::regex(R"(\.System(Path|Bytes)\(\))")))
            continue;
        if (!SystemNameArgumentAllowed(value, code, depth + 1))
            return false;
        fromSystemBytes = true;
    }
    return fromSystemBytes;
}

// Whether the file has a variable of the call's name (a lambda `open` passed in or captured).
bool SystemNameLocal(const std::string& code, const std::string& word)
{
    return std::regex_search(code, std::regex("(\\w[\\w:<>]*\\s+|[\\[,]\\s*)" + word + "\\s*[,)\\];=]"));
}

std::vector<std::string> SystemNameCrossings(const std::string& relative, const std::string& code)
{
    std::vector<std::string> found;
    // the file streams this file declares, whose open() takes a name
    std::set<std::string> streams;
    static const std::regex streamDeclaration(R"(std::(i|o)?fstream\s+(\w+)\s*;)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), streamDeclaration); it != std::sregex_iterator(); ++it)
        streams.insert((*it)[2]);
    const auto line = [&](size_t at) { return long(std::count(code.begin(), code.begin() + long(at), '\n')) + 1; };
    const auto check = [&](size_t at, size_t open, const std::string& what, const std::vector<int>& places) {
        const std::vector<std::string> args = SystemNameArguments(code, open);
        for (const int place : places)
            if (size_t(place) < args.size() && !SystemNameArgumentAllowed(args[size_t(place)], code))
                found.push_back(relative + ":" + std::to_string(line(at)) + ": " + what + "(" + args[size_t(place)] + ")");
    };
    for (size_t i = 0; i < code.size();) {
        if (!SystemNameWordChar(code[i]) || (i > 0 && SystemNameWordChar(code[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < code.size() && SystemNameWordChar(code[end]))
            ++end;
        const std::string word = code.substr(i, end - i);
        size_t next = end;
        while (next < code.size() && (code[next] == ' ' || code[next] == '\t'))
            ++next;
        const bool call = next < code.size() && code[next] == '(';
        const bool member = i > 0 && (code[i - 1] == '.' || (i > 1 && code[i - 2] == '-' && code[i - 1] == '>'));
        const bool filesystem = (i >= 4 && code.compare(i - 4, 4, "fs::") == 0) ||
                                (i >= 17 && code.compare(i - 17, 17, "std::filesystem::") == 0);
        const bool qualified = i >= 2 && code.compare(i - 2, 2, "::") == 0;
        // a member's open() of a file stream this file declares
        if (call && member && word == "open") {
            size_t start = i - (code[i - 1] == '.' ? 1 : 2);
            size_t from = start;
            while (from > 0 && SystemNameWordChar(code[from - 1]))
                --from;
            if (streams.count(code.substr(from, start - from)))
                check(i, next, "open", {0});
        } else if (call && filesystem && kPathCalls.count(word)) {
            check(i, next, "std::filesystem::" + word, kPathCalls.at(word));
        } else if (filesystem && word == "path" && !call) {
            // a path made by declaration: `fs::path name(...)`, `{...}` or `= ...`
            static const std::regex made(R"(^\s*[&]?\s*(\w+)\s*(\(|\{|=))");
            std::smatch m;
            const std::string rest = code.substr(end, 200);
            if (std::regex_search(rest, m, made) && m[2] != "(" && m[2] != "{") {
                const size_t semicolon = code.find(';', end + size_t(m.position(2)) + 1);
                const std::string value = code.substr(end + size_t(m.position(2)) + 1, semicolon - end - size_t(m.position(2)) - 1);
                const std::string trimmed = value.substr(std::min(value.find_first_not_of(" \t\n"), value.size()));
                if (!SystemNameArgumentAllowed(trimmed, code) && trimmed.find("fs::") == std::string::npos &&
                    trimmed.find("std::filesystem::") == std::string::npos)
                    found.push_back(relative + ":" + std::to_string(line(i)) + ": std::filesystem::path = " + trimmed);
            } else if (std::regex_search(rest, m, made)) {
                check(i, end + size_t(m.position(2)), "std::filesystem::path", {0});
            }
        } else if (call && !member && !filesystem && kNameCalls.count(word) && !SystemNameLocal(code, word) &&
                   (!qualified || (i >= 5 && code.compare(i - 5, 5, "std::") == 0) || code[i - 3] == ' ' ||
                    code[i - 3] == '(' || code[i - 3] == '!' || code[i - 3] == '\n' || code[i - 3] == '=')) {
            const std::vector<std::string> args = SystemNameArguments(code, next);
            // std::remove of the algorithms takes three; a function's own declaration is no call
            const bool declaration = i > 0 && std::regex_search(code.substr(i >= 40 ? i - 40 : 0, std::min<size_t>(i, 40)),
                                                                std::regex(R"((bool|int|void|FILE\*|auto)\s*$)"));
            if (!(word == "remove" && args.size() != 1) && !declaration)
                check(i, next, word, kNameCalls.at(word));
        } else if (kQtFileClasses.count(word) && !member && !kQtResourceReaders.count(relative)) {
            // Qt's files made with a name: `QFile file(name)`, `std::make_unique<QSaveFile>(name)`;
            // a name given as code-page text turned into Qt's (ToQString) loses what the code page lacks
            static const std::regex made(R"(^\s*>?\s*(\w+)?\s*(\(|\{))");
            std::smatch m;
            const std::string rest = code.substr(end, 100);
            if (std::regex_search(rest, m, made)) {
                const std::vector<std::string> args = SystemNameArguments(code, end + size_t(m.position(2)));
                static const std::regex codePageText(R"(\bToQString\s*\(|\bfromLatin1\s*\()");
                static const std::regex systemBytes(R"(\.System(Chars|Bytes)\(\))");
                if (!args.empty() && std::regex_search(args[0], codePageText) && !std::regex_search(args[0], systemBytes))
                    found.push_back(relative + ":" + std::to_string(line(i)) + ": " + word + "(" + args[0] + ")");
            }
        } else if ((word == "ifstream" || word == "ofstream" || word == "fstream") && i >= 5 &&
                   code.compare(i - 5, 5, "std::") == 0) {
            // a stream made with a name: `std::ifstream in(name, ...)` or `std::ofstream(name)`
            static const std::regex made(R"(^\s*(\w+)?\s*(\(|\{))");
            std::smatch m;
            const std::string rest = code.substr(end, 100);
            if (std::regex_search(rest, m, made))
                check(i, end + size_t(m.position(2)), "std::" + word, {0});
        }
        i = end;
    }
    return found;
}

std::vector<std::string> SystemNameRuleScan()
{
    const fs::path top = quelmtest::SourceDir();
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), top);
        const std::string name = relative.filename().string();
        if (it->is_directory()) {
            if (kSystemNameExemptFolders.count(name) || name.rfind("build", 0) == 0 || name[0] == '.')
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = relative.extension().string();
        if ((ext != ".cpp" && ext != ".h") || kSystemNameBoundary.count(relative.generic_string()))
            continue;
        std::ifstream in(it->path());
        const std::string code =
            SystemNameRuleCode(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        const std::vector<std::string> here = SystemNameCrossings(relative.generic_string(), code);
        found.insert(found.end(), here.begin(), here.end());
    }
    return found;
}

} // namespace

TEST(SourceRules, NamesReachTheSystemOnlyAsTOsName)
{
    const std::vector<std::string> found = SystemNameRuleScan();
    EXPECT_TRUE(found.empty()) << "names handed to the system that are no TOsName (give FileNameToOs(name).SystemChars(), "
                                  ".SystemPath() or .SystemBytes()):\n"
                               << ::testing::PrintToString(found);
}

// The rule sees the crossings it is for, and lets the boundary's forms pass.
TEST(SourceRules, TheSystemNameRuleSeesACodePageName)
{
    const std::string code = SystemNameRuleCode(R"(
        void f(const String& name, const TOsName& os) {
            std::FILE* a = std::fopen(name.c_str(), "r");             // 3
            ::unlink(os.SystemChars());
            const int fd = ::open(FileNameToOs(name).SystemChars(), O_RDONLY);
            std::filesystem::remove(name);                               // 6
            const fs::path p = FileNameToOs(name).SystemPath();
            fs::path q(name);                                            // 8
            fs::create_directories(p.parent_path());
            std::ifstream in(name, std::ios::binary);                    // 10
            std::ofstream out(os.SystemPath());
            ::stat("/proc/self/exe", &st);
            execv(program.c_str(), argv);                                // 13
            items.erase(std::remove(items.begin(), items.end(), x), items.end());
            std::ifstream later;
            later.open(name);                                            // 16
            for (const auto& entry : fs::directory_iterator(p)) fs::remove(entry.path());
            const fs::path r = name;                                     // 18
            std::ifstream joined(os.SystemPath() / name);                // 19
            const fs::path inFolder = os.SystemPath() / "x.tmp";
            ::unlink((os.SystemBytes() + "/" + name).c_str());           // 21
            const std::string mixed = os.SystemBytes() + name;
            ::remove(mixed.c_str());                                     // 23
            const std::string bytes = FileNameToOs(name).SystemBytes();
            ::remove((bytes + ".part").c_str());
            ::dlopen((p.parent_path() / kModule).c_str(), RTLD_NOW);
            auto saved = std::make_unique<QSaveFile>(ToQString(name));  // 27
            QFile read(QString::fromStdString(os.SystemBytes()));
            const QFileInfo info(ToQString(name));                       // 29
        }
        constexpr const char* kModule = "m.so";)");
    const std::vector<std::string> found = SystemNameCrossings("x.cpp", code);
    std::vector<std::string> lines;
    for (const std::string& f : found)
        lines.push_back(f.substr(0, f.find(':', 6)));
    EXPECT_EQ(lines, (std::vector<std::string>{"x.cpp:3", "x.cpp:6", "x.cpp:8", "x.cpp:10", "x.cpp:13", "x.cpp:16",
                                               "x.cpp:18", "x.cpp:19", "x.cpp:21", "x.cpp:23", "x.cpp:27",
                                               "x.cpp:29"}))
        << ::testing::PrintToString(found);
}
