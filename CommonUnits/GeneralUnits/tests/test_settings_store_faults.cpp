// The settings store on a full, read-only or failing disk: an unchanged value is not written,
// a failure is told once with the file and the reason, the session goes on with the value, and
// the program starts on its database.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/QuelmStartup.h"

#include <cerrno>
#include <cstring>

namespace {

[[maybe_unused]] const bool kUnkeptSettingsForgottenAfterEachTest = quelmtest::AfterEachTest([] { ForgetUnkeptRegistryValues(); });

class SettingsStoreFaults : public SettingsTest {};

TEST_F(SettingsStoreFaults, AFailingStoreIsToldOnceAndTheSessionKeepsTheValue)
{
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "/home/me/Mine.vantor");
    const String store = RegistryStoreFile(HKEY_CURRENT_USER);
    const std::string kept = quelmtest::ReadFileBytes(store);
    for (const int error : {ENOSPC, EROFS, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        boxes.Clear();
        {
            TFileWriteFault fault(1, error);
            // the value stored already: nothing is written, nothing is said
            WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "/home/me/Mine.vantor");
            EXPECT_EQ(fault.Steps(), 0);
            EXPECT_EQ(boxes.Count(), 0);

            WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "/home/me/Other.vantor");
            WriteRegistryString(HKEY_CURRENT_USER, REG_PLOTWELL_DIR, "/opt/plotwell/");
            EXPECT_TRUE(fault.Struck());
        }
        ASSERT_EQ(boxes.Count(), 1); // once a session
        EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Warning);
        EXPECT_NE(boxes.Last().Text.find("\"" + store + "\""), String::npos) << boxes.Last().Text;
        EXPECT_NE(boxes.Last().Text.find(std::strerror(error)), String::npos) << boxes.Last().Text;
        EXPECT_EQ(quelmtest::ReadFileBytes(store), kept); // the earlier file as it was
        EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), "/home/me/Other.vantor");
        EXPECT_TRUE(RegistryValueExists(HKEY_CURRENT_USER, REG_PLOTWELL_DIR));
        ForgetUnkeptRegistryValues(); // the next start
        EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), "/home/me/Mine.vantor");
    }
    // the cause gone, the value is kept in the file
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "/home/me/Other.vantor");
    ForgetUnkeptRegistryValues();
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), "/home/me/Other.vantor");
}

class StartOnAFullSettingsFolder : public DataModuleTest {
protected:
    void SetUp() override {} // each case sets up its own start
};

// The start-up writes the database it opened to the user's settings: on a settings folder
// that cannot be written the program still starts on it, told once why the setting is not kept.
TEST_F(StartOnAFullSettingsFolder, TheProgramStartsOnItsDatabase)
{
    struct Case {
        const char* name;
        bool registered; // the user's settings name the database already
    } const cases[] = {{"settings that name no database", false}, {"settings that name it", true}};
    SettingsTest::SetUp();
    if (!TVersionInfo::SingletonExists())
        TVersionInfo::CreateSingleton();
    PrepareEmbeddedEngine(dir);
    // the machine's demo database, and the user's own copy of it in the data folder
    const String own = DefaultDemoDatabasePath();
    ForceDirectories(ExtractFileDir(own));
    CopyFileTo(DemoTemplate(), own, false);
    WriteRegistryString(HKEY_LOCAL_MACHINE, REG_DATABASE, DemoTemplate());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registered)
            WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, own);
        boxes.Clear();
        {
            TFileWriteFault fault(1, ENOSPC);
            SeedUserDatabaseValue();
            ProvideDemoDatabase();
            module.reset(New<TdmQuelm>(nullptr));
        }
        EXPECT_TRUE(module->dbDatabase->Connected());
        EXPECT_EQ(module->DatabaseFile, own);
        ASSERT_EQ(boxes.Count(), c.registered ? 0 : 1);
        if (!c.registered) {
            EXPECT_NE(boxes.Last().Text.find(RegistryStoreFile(HKEY_CURRENT_USER)), String::npos) << boxes.Last().Text;
            EXPECT_NE(boxes.Last().Text.find(std::strerror(ENOSPC)), String::npos) << boxes.Last().Text;
        }
        module.reset();
        ForgetUnkeptRegistryValues();
    }
}

} // namespace
