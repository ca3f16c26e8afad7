// Numbers read from outside text (files, settings, dialogs, command lines, records) go through the
// checked readers of platform/rtl/CheckedNumbers.h, which check a number's form and range before
// it is narrowed. The C library's conversions (atoi, strtol, sscanf...) wrap, saturate or stop
// silently, and so do the toolkit's text conversions (QString::toInt, QByteArray::toDouble...)
// without their ok flag (a number out of range or no number at all reads as 0); product code does
// not use either. Tests, benchmarks, fuzz targets and tools are exempt.
#include "platform/testing/quelm_test_support.h"
#include "tests/source_code_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The checked readers themselves.
const std::set<std::string> kNumberRuleAllowed = {
    "platform/rtl/CheckedNumbers.h",
    "platform/rtl/CheckedNumbers.cpp",
    // the run-time library's own text-to-number routines, which report what they could not read
    "platform/rtl/SysUtils.cpp",
};

const std::set<std::string> kNumberRuleExemptFolders = {"tests", "journeys", "bench", "benchmarks", "fuzz", "demo", "tools", "testing"};

// The text without its comments and string literals (a comment may name a conversion).
std::string NumberRuleCodeOnly(const std::string& text)
{
    return SourceCodeText(text, "\"\"", "\"\"");
}

// The C library's and the standard library's conversions of text to numbers.
const std::set<std::string> kRawConversions = {
    "atoi",   "atol",    "atoll",  "atof",    "strtol", "strtoll", "strtoul", "strtoull", "strtod", "strtof",
    "strtold", "strtoimax", "strtoumax", "stoi", "stol", "stoll",  "stoul",   "stoull",   "stof",   "stod",
    "stold",  "scanf",   "sscanf", "fscanf",  "vscanf", "vsscanf", "vfscanf",
};

// The toolkit's conversions of text to numbers; called without an ok flag (no argument, or a null
// one) they are unchecked.
const std::set<std::string> kToolkitConversions = {
    "toInt", "toUInt", "toLong", "toULong", "toLongLong", "toULongLong", "toShort", "toUShort", "toFloat", "toDouble",
};

// The conversions of a variant (a record's value, an action's data) have the same names; the
// receiver tells them apart: a call of one of these, or a name that the file or a header of the
// tree (`declarations`) declares a variant or a container of variants.
const std::set<std::string> kVariantSources = {"value", "data", "lastInsertId", "Value", "AsVariant"};

bool NumberRuleVariantReceiver(const std::string& code, size_t dot, const std::string& declarations)
{
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t end = dot;
    if (end > 0 && code[end - 1] == ']') {
        // an element: the container's name decides
        int depth = 0;
        while (end > 0) {
            --end;
            if (code[end] == ']')
                ++depth;
            else if (code[end] == '[' && --depth == 0)
                break;
        }
    } else if (end > 0 && code[end - 1] == ')') {
        int depth = 0;
        size_t i = end;
        while (i > 0) {
            --i;
            if (code[i] == ')')
                ++depth;
            else if (code[i] == '(' && --depth == 0)
                break;
        }
        end = i;
        size_t start = end;
        while (start > 0 && word(code[start - 1]))
            --start;
        return kVariantSources.count(code.substr(start, end - start)) > 0;
    }
    size_t start = end;
    while (start > 0 && word(code[start - 1]))
        --start;
    const std::string name = code.substr(start, end - start);
    if (name.empty())
        return false;
    for (const char* type : {"Variant ", "Variant& ", "Variant> "})
        for (size_t at = declarations.find(std::string(type) + name); at != std::string::npos;
             at = declarations.find(std::string(type) + name, at + 1)) {
            const size_t after = at + std::string(type).size() + name.size();
            if (after >= declarations.size() || !word(declarations[after]))
                return true;
        }
    return false;
}

// True when the call's argument list (from its opening parenthesis) gives no ok flag.
bool NumberRuleUnchecked(const std::string& code, size_t open)
{
    const size_t close = code.find(')', open);
    if (close == std::string::npos)
        return false;
    std::string args;
    for (size_t i = open + 1; i < close; ++i)
        if (!std::isspace(static_cast<unsigned char>(code[i])))
            args += code[i];
    return args.empty() || args == "nullptr" || args == "0";
}

// The code of every header of the tree (outside the build folders), one after the other.
template <class Read> std::string NumberRuleHeaders(const fs::path& top, Read read)
{
    std::string all;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.'))
            it.disable_recursion_pending();
        else if (it->path().extension() == ".h")
            all += read(it->path()) + "\n";
    }
    return all;
}

std::vector<std::string> NumberRuleRawConversions()
{
    const fs::path top = quelmtest::SourceDir();
    std::vector<std::string> found;
    std::string headers;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), top);
        const std::string name = relative.filename().string();
        if (it->is_directory()) {
            if (kNumberRuleExemptFolders.count(name) || name.rfind("build", 0) == 0 || name[0] == '.')
                it.disable_recursion_pending();
            continue;
        }
        const std::string ext = relative.extension().string();
        if ((ext != ".cpp" && ext != ".h") || kNumberRuleAllowed.count(relative.generic_string()))
            continue;
        const auto read = [](const fs::path& path) {
            std::ifstream in(path);
            return NumberRuleCodeOnly(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        };
        const std::string code = read(it->path());
        if (headers.empty())
            headers = NumberRuleHeaders(top, read);
        const std::string declarations = code + headers;
        // each identifier that names a conversion and is called
        const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        long line = 1;
        for (size_t i = 0; i < code.size();) {
            if (code[i] == '\n')
                ++line;
            if (!word(code[i]) || (i > 0 && word(code[i - 1]))) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < code.size() && word(code[end]))
                ++end;
            size_t next = end;
            while (next < code.size() && (code[next] == ' ' || code[next] == '\t'))
                ++next;
            const std::string identifier = code.substr(i, end - i);
            const bool call = next < code.size() && code[next] == '(';
            const bool member = i > 0 && code[i - 1] == '.';
            if (call && !member && kRawConversions.count(identifier))
                found.push_back(relative.generic_string() + ":" + std::to_string(line) + ": " + identifier);
            if (call && member && kToolkitConversions.count(identifier) && NumberRuleUnchecked(code, next) &&
                !NumberRuleVariantReceiver(code, i - 1, declarations))
                found.push_back(relative.generic_string() + ":" + std::to_string(line) + ": " + identifier +
                                " without its ok flag");
            i = end;
        }
    }
    return found;
}

} // namespace

TEST(SourceRules, NumbersFromTextAreReadOnlyByTheCheckedReaders)
{
    const std::vector<std::string> found = NumberRuleRawConversions();
    EXPECT_TRUE(found.empty()) << "raw number conversions (use ReadWholeNumber or ReadRealNumber, or give the toolkit's its ok flag): "
                               << ::testing::PrintToString(found);
}
