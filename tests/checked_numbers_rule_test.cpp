// Numbers read from outside text (files, settings, dialogs, command lines, records) go through the
// checked readers of platform/rtl/CheckedNumbers.h, which check a number's form and range before
// it is narrowed. The C library's conversions (atoi, strtol, sscanf...) wrap, saturate or stop
// silently; product code does not use them. Tests, benchmarks, fuzz targets and tools are exempt.
#include "platform/testing/quelm_test_support.h"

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
    std::string code;
    code.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            code += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = std::min(text.find("*/", i + 2), text.size());
            code.append(size_t(std::count(text.begin() + long(i), text.begin() + long(end), '\n')), '\n');
            i = end == text.size() ? end : end + 1;
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            for (++i; i < text.size() && text[i] != quote && text[i] != '\n'; ++i)
                if (text[i] == '\\')
                    ++i;
            code += "\"\"";
        } else {
            code += text[i];
        }
    }
    return code;
}

// The C library's and the standard library's conversions of text to numbers.
const std::set<std::string> kRawConversions = {
    "atoi",   "atol",    "atoll",  "atof",    "strtol", "strtoll", "strtoul", "strtoull", "strtod", "strtof",
    "strtold", "strtoimax", "strtoumax", "stoi", "stol", "stoll",  "stoul",   "stoull",   "stof",   "stod",
    "stold",  "scanf",   "sscanf", "fscanf",  "vscanf", "vsscanf", "vfscanf",
};

std::vector<std::string> NumberRuleRawConversions()
{
    const fs::path top = quelmtest::SourceDir();
    std::vector<std::string> found;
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
        std::ifstream in(it->path());
        const std::string code =
            NumberRuleCodeOnly(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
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
            if (next < code.size() && code[next] == '(' && kRawConversions.count(identifier))
                found.push_back(relative.generic_string() + ":" + std::to_string(line) + ": " + identifier);
            i = end;
        }
    }
    return found;
}

} // namespace

TEST(SourceRules, NumbersFromTextAreReadOnlyByTheCheckedReaders)
{
    const std::vector<std::string> found = NumberRuleRawConversions();
    EXPECT_TRUE(found.empty()) << "raw number conversions (use ReadWholeNumber or ReadRealNumber): "
                               << ::testing::PrintToString(found);
}
