// Numbers read from outside text (files, settings, dialogs, command lines, records) go through the
// checked readers of platform/rtl/CheckedNumbers.h, which check a number's form and range before
// it is narrowed. The C library's conversions (atoi, strtol, sscanf...) wrap, saturate or stop
// silently; product code does not use them. Tests, benchmarks, fuzz targets and tools are exempt.
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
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
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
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

std::vector<std::string> NumberRuleRawConversions()
{
    const fs::path top = quelmtest::SourceDir();
    static const std::regex raw(
        R"(\b(ato(i|l|ll|f)|strto(l|ll|ul|ull|d|f|ld|imax|umax)|sto(i|l|ll|ul|ull|f|d|ld)|v?[sf]?scanf)\s*\()");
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
        const std::string code = NumberRuleCodeOnly(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        for (std::sregex_iterator m(code.begin(), code.end(), raw), end; m != end; ++m) {
            const long line = long(std::count(code.begin(), code.begin() + m->position(), '\n')) + 1;
            found.push_back(relative.generic_string() + ":" + std::to_string(line) + ": " + m->str());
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
