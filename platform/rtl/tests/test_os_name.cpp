#include "platform/rtl/OsName.h"
#include "platform/rtl/System.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

// A name of the programs (code-page text, or a name read from the system that lost letters inside)
// reaches the system as the name the person gave: each file is made through the TOsName's bytes and
// then looked for by its UTF-8 name, written here from the letters, not from the conversion.
TEST(OsName, AFileIsMadeUnderTheNameThePersonGave)
{
    quelmtest::TempDir dir;
    // a folder of a blank and letters beyond the code page, read from the system as its names are
    const std::string folderUtf8 = dir.file("Zweite Ablage \xC5\x81\xC3\xB3" "d\xC5\xBA");
    ASSERT_TRUE(std::filesystem::create_directory(folderUtf8));
    const String folder = FileNameFromOs(folderUtf8);
    ASSERT_NE(folder, folderUtf8); // inside it is code-page text, its "Ł" and "ź" lost
    const struct {
        String inside;
        std::string onDisk;
    } cases[] = {
        {"K\xF6ln.txt", "K\xC3\xB6ln.txt"},                       // a letter of the code page
        {"Stra\xDF" "e \x80.txt", "Stra\xC3\x9F" "e \xE2\x82\xAC.txt"}, // a blank, and the code page's euro sign
    };
    std::set<std::string> expected;
    for (const auto& c : cases) {
        const TOsName name = FileNameToOs(folder + "/" + c.inside);
        EXPECT_EQ(name, TOsName::FromSystem(folderUtf8) / TOsName::FromSystem(c.onDisk));
        std::FILE* f = std::fopen(name.SystemChars(), "w");
        ASSERT_NE(f, nullptr) << name.SystemBytes();
        std::fclose(f);
        EXPECT_TRUE(std::filesystem::is_regular_file(name.SystemPath()));
        EXPECT_EQ(FileNameFromOs(name), folder + "/" + c.inside);
        expected.insert(c.onDisk);
    }
    std::set<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(folderUtf8))
        listed.insert(entry.path().filename().string());
    EXPECT_EQ(listed, expected);
    // a name the system gave keeps its bytes both ways
    const TOsName lock = TOsName::FromSystem(std::filesystem::path(folderUtf8)).WithSuffix(".lock");
    EXPECT_EQ(lock.SystemBytes(), folderUtf8 + ".lock");
    EXPECT_EQ(TOsName() / lock, lock);
    EXPECT_TRUE(TOsName().Empty());
}
