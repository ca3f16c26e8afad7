#include "platform/win/WinRegistry.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/System.h"
#include "platform/testing/quelm_test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Points the store at a fresh folder for the test's lifetime.
class RegistryDir {
public:
    RegistryDir() { setenv("QUELM_REGISTRY_DIR", dir.str().c_str(), 1); }
    ~RegistryDir() { unsetenv("QUELM_REGISTRY_DIR"); }
    quelmtest::TempDir dir;
};

const String Key = "\\SOFTWARE\\RIZOZORERU212";

} // namespace

TEST(RegistryStore, OneFilePerRootInTheRegistryFolder)
{
    RegistryDir store;
    EXPECT_EQ(RegistryStoreFile(HKEY_LOCAL_MACHINE), store.dir.file("HKEY_LOCAL_MACHINE.ini"));
    EXPECT_EQ(RegistryStoreFile(HKEY_CURRENT_USER), store.dir.file("HKEY_CURRENT_USER.ini"));
}

TEST(RegistryStore, WrittenValueIsReadBackUnderTheSameRootOnly)
{
    RegistryDir store;
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString("theDatabase", "/data/Projects.vantor");
        reg.WriteInteger("Count", 10);
        reg.CloseKey();
    }
    TRegistry user(KEY_READ);
    user.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKeyReadOnly(Key));
    EXPECT_TRUE(user.ValueExists("theDatabase"));
    EXPECT_TRUE(user.ValueExists("THEDATABASE")); // names are case-blind
    EXPECT_EQ(user.ReadString("theDatabase"), "/data/Projects.vantor");
    EXPECT_EQ(user.ReadInteger("Count"), 10);
    EXPECT_FALSE(user.ValueExists("Other"));
    EXPECT_EQ(user.ReadString("Other"), "");
    EXPECT_THROW(user.ReadInteger("Other"), ERegistryException);
    EXPECT_THROW(user.ReadString("Count"), ERegistryException);

    TRegistry machine(KEY_READ);
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.OpenKeyReadOnly(Key));
    EXPECT_FALSE(machine.KeyExists(Key));
}

// The store is parsed once and kept, yet every read sees the file as it is now: a change made by
// another program in place (the same size, within the same tick of the file system's clock) and
// one that replaces the file are read at the next read.
TEST(RegistryStore, AChangeByAnotherProgramIsSeenAtTheNextRead)
{
    RegistryDir store;
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.WriteString("Name", "first");
    EXPECT_EQ(reg.ReadString("Name"), "first");
    EXPECT_EQ(reg.ReadString("Name"), "first");
    const std::string file = store.dir.file("HKEY_CURRENT_USER.ini");
    auto change = [&](const char* from, const char* to, bool inPlace) {
        std::string text;
        {
            std::ifstream in(file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, std::strlen(from), to);
        if (inPlace) {
            std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        } else {
            std::ofstream(file + ".new", std::ios::binary) << text;
            std::filesystem::rename(file + ".new", file);
        }
    };
    const struct stat before = [&] {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st;
    }();
    change("first", "other", true);
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(reg.ReadString("Name"), "other");
    change("other", "the third", false);
    EXPECT_EQ(reg.ReadString("Name"), "the third");
    EXPECT_TRUE(reg.ValueExists("Name"));
    std::filesystem::remove(file);
    EXPECT_FALSE(reg.ValueExists("Name"));
    EXPECT_EQ(reg.ReadString("Name"), "");
}

// Numbers in the store are read with their range checked: one that is none or does not fit in 32
// bits is no value (it was cut to its low bits, or a sign made it huge).
TEST(RegistryStore, NumbersBeyondThirtyTwoBitsOrNoneAreNoValues)
{
    RegistryDir store;
    quelmtest::WriteFileBytes(store.dir.file("HKEY_CURRENT_USER.ini"),
                              "[" + Key + "]\n\"Count\"=dword:0000002a\n\"Huge\"=dword:1ffffffff\n"
                              "\"Minus\"=dword:-1\n\"Text\"=dword:zz\n\"Max\"=dword:ffffffff\n");
    TRegistry user(KEY_READ);
    user.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKeyReadOnly(Key));
    EXPECT_EQ(user.ReadInteger("Count"), 42);
    EXPECT_EQ(user.ReadInteger("Max"), -1);
    for (const char* name : {"Huge", "Minus", "Text"})
        EXPECT_FALSE(user.ValueExists(name)) << name;
}

// A settings folder named beyond ASCII (a home folder "José", say): values are written and read back.
TEST(RegistryStore, AFolderNamedBeyondAsciiHoldsTheStore)
{
    quelmtest::TempDir dir;
    const std::string folder = dir.file("Jos\xC3\xA9 \xC2\xB5");
    setenv("QUELM_REGISTRY_DIR", folder.c_str(), 1);
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString("theDatabase", "/home/Jos\xE9/Donn\xE9" "es/Projects.vantor");
    }
    TRegistry user(KEY_READ);
    user.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKeyReadOnly(Key));
    EXPECT_EQ(user.ReadString("theDatabase"), "/home/Jos\xE9/Donn\xE9" "es/Projects.vantor");
    EXPECT_TRUE(std::filesystem::exists(folder + "/HKEY_CURRENT_USER.ini"));
    unsetenv("QUELM_REGISTRY_DIR");
}

TEST(RegistryStore, TextWithQuotesBackslashesAndLineBreaksSurvives)
{
    RegistryDir store;
    const String tricky = "C:\\Program Files\\\"x\"\r\n\tend \xE9";
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\A\\B", true));
    reg.WriteString("v", tricky);
    reg.WriteString("v", tricky + "2"); // overwrite keeps one value
    TRegistry again;
    ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\a", false));
    EXPECT_TRUE(again.OpenKey("b", false)); // relative to the open key
    EXPECT_EQ(again.CurrentPath(), "SOFTWARE\\a\\b"); // as it was opened
    EXPECT_EQ(again.ReadString("V"), tricky + "2");
    TStringList names;
    again.GetValueNames(names);
    EXPECT_EQ(names.Count(), 1);
}

TEST(RegistryStore, MissingKeyIsNotCreatedWithoutAskingAndReadOnlyRefusesWrites)
{
    RegistryDir store;
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(Key, false));
    EXPECT_FALSE(FileExists(RegistryStoreFile(HKEY_CURRENT_USER)));
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException); // no open key

    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.CloseKey();
    TRegistry readOnly;
    ASSERT_TRUE(readOnly.OpenKeyReadOnly(Key));
    try {
        readOnly.WriteString("theDatabase", "x");
        FAIL() << "a read-only key accepted a write";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'theDatabase'");
    }
}

TEST(RegistryStore, UnwritableStoreRaisesTheRegistryError)
{
    // a folder with content where the store file belongs: no one, root included, can replace it
    RegistryDir store;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Key, true));
    const std::string file = RegistryStoreFile(reg.RootKey());
    std::remove(file.c_str());
    ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
    quelmtest::WriteFileBytes(file + "/blocker", "x");
    EXPECT_THROW(reg.WriteString("theDatabase", "x"), ERegistryException);
}

TEST(RegistryStore, UnwritableFolderRaisesTheRegistryError)
{
    // a store whose folder cannot be made (a file stands in its way)
    quelmtest::TempDir dir;
    quelmtest::WriteFileBytes(dir.file("blocker"), "x");
    setenv("QUELM_REGISTRY_DIR", (dir.file("blocker") + "/sub").c_str(), 1);
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(Key, true));
    unsetenv("QUELM_REGISTRY_DIR");
}

TEST(RegistryStore, DeleteValueAndKey)
{
    RegistryDir store;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
    reg.WriteString("x", "1");
    EXPECT_TRUE(reg.DeleteValue("X"));
    EXPECT_FALSE(reg.DeleteValue("X"));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("\\A", false));
    TStringList keys;
    reg.GetKeyNames(keys);
    ASSERT_EQ(keys.Count(), 1);
    EXPECT_EQ(keys[0], "B");
    EXPECT_TRUE(reg.DeleteKey("\\A\\B"));
    EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
}

// A value naming a folder the code page cannot hold ("Αθήνα" is "?????" inside) keeps the folder's
// whole name in the store, so that a later start opens the file it names; a value within the code
// page (letters of its own, question marks of its own) is stored byte for byte as ever.
TEST(RegistryStore, NamesBeyondTheCodePageAreStoredWhole)
{
    RegistryDir store;
    const std::string athens = store.dir.file("Αθήνα");
    ASSERT_EQ(::mkdir(athens.c_str(), 0700), 0);
    const String inside = FileNameFromOs(athens) + "/Projects.vantor";
    ASSERT_NE(inside.find("/?????" "/"), String::npos);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString("theDatabase", inside);
        reg.WriteString("Plain", "Donn\xE9" "es ? /x/???" "/y");
    }
    const std::string bytes = quelmtest::ReadFileBytes(RegistryStoreFile(HKEY_CURRENT_USER));
    EXPECT_NE(bytes.find("/\\u0391\\u03B8\\u03AE\\u03BD\\u03B1/Projects.vantor\""), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\"Plain\"=\"Donn\xE9" "es ? /x/???" "/y\"\n"), std::string::npos) << bytes;

    // a store written by an earlier start, naming a folder never met in this process
    const std::string lodz = store.dir.file("Łódźkie");
    const String lodzInside = FileNameFromOs(store.dir.str()) + "/?\xF3" "d?kie/Projects.vantor";
    quelmtest::WriteFileBytes(RegistryStoreFile(HKEY_CURRENT_USER),
                              "[" + Key + "]\n\"theDatabase\"=\"" + FileNameFromOs(store.dir.str()) +
                                  "/\\u0141\xF3" "d\\u017Akie/Projects.vantor\"\n"
                                  // what the store never writes reads as before
                                  "\"Odd\"=\"\\u12 \\uZZZZ \\uD800 \\u00E9 \\U0011FFFF\"\n");
    TRegistry user;
    ASSERT_TRUE(user.OpenKey(Key, false));
    EXPECT_EQ(user.ReadString("theDatabase"), lodzInside);
    EXPECT_EQ(FileNameToOs(user.ReadString("theDatabase")).SystemBytes(), lodz + "/Projects.vantor");
    EXPECT_EQ(user.ReadString("Odd"), "u12 uZZZZ uD800 u00E9 U0011FFFF");
    // another value written keeps the whole name of the first in the store
    user.WriteString("Other", "x");
    EXPECT_NE(quelmtest::ReadFileBytes(RegistryStoreFile(HKEY_CURRENT_USER)).find("/\\u0141\xF3" "d\\u017Akie/"),
              std::string::npos);
}
