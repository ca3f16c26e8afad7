// Dataset rules of the data module on the demo database: the project delete with its runs as
// one change, partner tables saved first, the depth-dependent check and stale weather files.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "platform/rtl/FileUtils.h"

#include <QProcess>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// Last part of the save prompt. The partner test puts it after the table's own sentence and
// compares the whole box text.
const char* const kSaveText = "Save the changed information ?";

// Adds only a lookup helper; the module, the recorded message boxes and the database queries come
// from the base fixture.
class DatasetRules : public DataModuleTest {
protected:
    // Opens the table only when it is closed, then moves to the record, ignoring case. A miss is
    // recorded but does not end the test, which goes on with whatever record is current.
    TTable* Locate(TTable* table, const char* field, const char* value)
    {
        if (!table->Active())
            table->Open();
        EXPECT_TRUE(table->Locate(field, QString(value), loCaseInsensitive)) << value;
        return table;
    }
};

TEST_F(DatasetRules, DeletingAProjectDeletesItsRunsAndTheirFiles)
{
    for (int run : {1, 2, 3})
        WriteStringToFile(InputFilePath(run), "input");
    // The control file: a delete that took more than the project's own runs would remove it too.
    WriteStringToFile(InputFilePath(4), "another project's run");
    // No Locate follows, so the test relies on project 1 being the current record once the table
    // is open.
    module->tblProjects->Open();
    module->tblRuns->Open();
    // The answer must be set before Delete, because the question comes up inside that call.
    boxes.Answer("Yes");
    module->tblProjects->Delete();
    EXPECT_EQ(boxes.Count(), 1) << "one question for the project, none for its runs";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID=1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1"), 0);
    // The run numbers are written out because the RUNS rows that tied them to the project are gone
    // by now.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES WHERE RUNID IN (1, 2, 3)"), 0);
    for (int run : {1, 2, 3})
        EXPECT_FALSE(FileExists(InputFilePath(run))) << run;
    EXPECT_TRUE(FileExists(InputFilePath(4)));
    // Rows can look deleted inside a change that is still open, so the counts alone do not show
    // that the change was ended.
    EXPECT_FALSE(module->dbDatabase->InTransaction());
}

TEST_F(DatasetRules, AProjectDeleteThatFailsKeepsEveryRunAndFile)
{
    // A table of another program that still refers to the project makes its delete fail.
    module->dbDatabase->ExecSql("CREATE TABLE HOLDER (PROJECTID INTEGER REFERENCES PROJECTS (PROJECTID))");
    // This row makes the foreign key refuse the delete of project 1, after the user has already
    // said Yes.
    module->dbDatabase->ExecSql("INSERT INTO HOLDER VALUES (1)");
    module->dbDatabase->InvalidateSchema();
    for (int run : {1, 2, 3})
        WriteStringToFile(InputFilePath(run), "input");
    module->tblProjects->Open();
    module->tblRuns->Open();
    boxes.Answer("Yes");
    // The database's own error must reach the caller; a delete stopped through the progress
    // callback ends in EAbort instead.
    EXPECT_THROW(module->tblProjects->Delete(), EDatabaseError);
    EXPECT_FALSE(module->dbDatabase->InTransaction());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID=1"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES WHERE RUNID IN (1, 2, 3)"), 3);
    // Looks at the open table and not at the stored rows: the runs on show must be back as well.
    EXPECT_EQ(module->tblRuns->RecordCount(), 3);
    // Files cannot be rolled back, so they may go only once the rows are certain to be gone;
    // otherwise a failed delete would leave runs without their input.
    for (int run : {1, 2, 3})
        EXPECT_TRUE(FileExists(InputFilePath(run))) << run;
}

// One line of what SQLite's own shell reads in the file.
String ShellRead(const String& database, const String& sql)
{
    // A separate process opens the file, so it sees only what is committed, not changes still open
    // on the module's connection.
    QProcess shell;
    // The arguments go to the program as a list, with no command shell between, so spaces and
    // quotes in the SQL need no escaping.
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"),
                                            ToQString(database), ToQString(sql)});
    // A failure comes back as text, so the comparison in the test fails and shows the cause.
    if (!shell.waitForStarted(10000) || !shell.waitForFinished(30000) || shell.exitCode() != 0)
        return "<sqlite3 failed: " + FromQString(QString::fromLocal8Bit(shell.readAllStandardError())) + ">";
    // Several rows become one line: rows 4 and 5 read as "4 5", and no rows give an empty text.
    return FromQString(QString::fromLocal8Bit(shell.readAllStandardOutput()).trimmed().replace('\n', ' '));
}

// The delete of a project whose runs carry every kind of detail row, let run, stopped while its
// runs leave the database, and stopped while their files go: as SQLite's shell reads the file,
// the runs and their detail rows go whole or stay whole and the file stays sound; files left
// stay, and no new run takes their numbers (the numbers passed over are named).
TEST_F(DatasetRules, AProjectDeleteGoesWithEveryDetailRowOrStopsWhole)
{
    using Stage = TdmQuelm::TProjectDeleteStage;
    const char* const details[] = {"RUNPRINTVARIABLES", "RUNPRINTOUTPUTDEPTHS", "RUNPRINTVERTPROFDATES", "CNTSYSEQL",
                                   "CNTSYSNEQ"};
    // project 2's runs are the last ones; each gets an output depth and a vertical-profile date too
    ASSERT_EQ(Value("SELECT GROUP_CONCAT(RUNID) FROM RUNS WHERE PROJECTID = 2"), "4,5");
    // Together with the check above, this fixes the numbers expected at the end: once runs 4 and 5
    // are gone, 3 is the highest stored run.
    ASSERT_EQ(Value("SELECT MAX(RUNID) FROM RUNS"), "5");
    module->dbDatabase->ExecSql("INSERT OR IGNORE INTO RUNPRINTVERTPROFDATES (RUNID, OUTPUTDATE) "
                                "SELECT RUNID, '2001-06-01 00:00:00' FROM RUNS WHERE PROJECTID = 2");
    module->dbDatabase->ExecSql("INSERT OR IGNORE INTO RUNPRINTOUTPUTDEPTHS (RUNID, OUTPUTDEPTH) "
                                "SELECT RUNID, 0.25 FROM RUNS WHERE PROJECTID = 2");
    // Gives one count per detail table, in the order of the list and each followed by a space, so
    // five empty tables read "0 0 0 0 0 ".
    auto detailRows = [&](const String& runs) {
        String counts;
        for (const char* table : details)
            counts += ShellRead(databaseFile, String("SELECT COUNT(*) FROM ") + table + " WHERE RUNID IN (" + runs + ")") + " ";
        return counts;
    };
    const String before2 = detailRows("4, 5"), before1 = detailRows("1, 2, 3");
    ASSERT_EQ(before2.find(" 0 "), String::npos) << "every detail table has rows of the project's runs: " << before2;
    const String work = GetWorkDir();
    ForceDirectories(work);
    const std::vector<String> files = {"4.qmi", "4.sum", "5.qmi", "5.out"};

    struct Case {
        const char* what;
        std::optional<Stage> stopAt;
        const char* told; // the start of the box
        // Whether the delete holds despite the stop. A stop at Runs undoes everything and raises
        // EAbort; a stop at Files comes after the rows are stored, so Delete returns normally.
        bool stored;
    } const cases[] = {
        {"stopped while the runs go", Stage::Runs, "The delete of project 2 was stopped: nothing of it is stored.", false},
        {"stopped while the files go", Stage::Files,
         "The project and its 2 runs are deleted. Removing their files was stopped: 4 of their 4 files stay in", true},
    };
    // The order of the cases matters: the first leaves project 2 whole, and the second needs it
    // there to delete it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const String& name : files)
            WriteStringToFile(JoinPath(work, name), "x");
        std::vector<Stage> heard;
        // Returning false asks the delete to stop. With stopAt at Files, the calls for other
        // stages return true and the delete runs on until the files' turn.
        module->ProjectDeleteProgress = [&](Stage stage, size_t done, size_t total) {
            heard.push_back(stage);
            EXPECT_LE(done, total);
            return stage != c.stopAt;
        };
        OpenOrRefresh(module->tblProjects);
        ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(2), 0));
        OpenOrRefresh(module->tblRuns);
        boxes.Clear();
        module->ConfirmOff();
        if (c.stored)
            module->tblProjects->Delete();
        else
            EXPECT_THROW(module->tblProjects->Delete(), EAbort);
        // The callback holds references to this round's locals, so it must be gone before they
        // are.
        module->ProjectDeleteProgress = nullptr;
        ASSERT_FALSE(heard.empty());
        // Ended is heard last even after a stop, so a listener can rely on it to finish up.
        EXPECT_EQ(heard.back(), Stage::Ended);
        ASSERT_EQ(boxes.Count(), 1);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the text and leaves the rest open.
        EXPECT_EQ(boxes.Last().Text.rfind(c.told, 0), 0u) << boxes.Last().Text;
        EXPECT_FALSE(module->dbDatabase->InTransaction());
        EXPECT_EQ(ShellRead(databaseFile, "PRAGMA integrity_check"), "ok");
        // This check lists only broken references, so an empty answer means there are none.
        EXPECT_EQ(ShellRead(databaseFile, "PRAGMA foreign_key_check"), "");
        EXPECT_EQ(ShellRead(databaseFile, "SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID = 2"), c.stored ? "0" : "1");
        EXPECT_EQ(ShellRead(databaseFile, "SELECT COUNT(*) FROM RUNS WHERE RUNID IN (4, 5)"), c.stored ? "0" : "2");
        EXPECT_EQ(detailRows("4, 5"), c.stored ? String("0 0 0 0 0 ") : before2);
        EXPECT_EQ(detailRows("1, 2, 3"), before1) << "another project's runs keep theirs";
        // Both cases keep all four files: in the first nothing was deleted, in the second the stop
        // came before any file was removed.
        for (const String& name : files)
            EXPECT_TRUE(FileExists(JoinPath(work, name))) << name;
        if (!c.stored)
            EXPECT_EQ(ShownRuns(), (std::vector<int>{4, 5})) << "the runs shown are the stored ones";
    }
    // the files left keep their numbers from new runs, and which were passed over is known
    std::vector<int> passedOver;
    // Numbering would go on at 4 after run 3, but files of 4 and 5 remain, so three new numbers
    // are 6, 7 and 8.
    EXPECT_EQ(module->NewRunIds(3, &passedOver), (std::vector<int>{6, 7, 8})) << "the numbers of the files left";
    // Asking reserves nothing: 6 is offered again because no run was stored under it.
    EXPECT_EQ(module->NewRunIds(1), (std::vector<int>{6}));
    EXPECT_EQ(passedOver, (std::vector<int>{4, 5}));
    for (const String& name : files)
        EXPECT_TRUE(FileExists(JoinPath(work, name))) << name;
}

TEST_F(DatasetRules, PendingPartnerIsSavedFirstWithItsLine)
{
    TTable* schemes = module->tblIrrigationSchemes;
    TTable* irrigations = module->tblIrrigations;
    schemes->Open();
    irrigations->Open();
    module->ConfirmOff();
    schemes->Insert();
    // The scheme's code is not set here; the queries below find this record as IrrigationScheme0.
    schemes->FieldByName("IRRIGATIONTYPECODE")->SetAsString("Sprinkler");
    schemes->Post();
    // Leaves an unposted change in the partner table, which the insert of an irrigation must
    // settle first.
    schemes->Edit();
    schemes->FieldByName("DESCRIPTION")->SetAsString("Changed first");
    boxes.Answer("Yes");
    irrigations->Insert();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Changes were made to the Irrigation Schemes\r \r" + String(kSaveText));
    EXPECT_EQ(schemes->State(), dsBrowse);
    EXPECT_EQ(irrigations->State(), dsInsert);
    EXPECT_EQ(Value("SELECT DESCRIPTION FROM IRRIGATIONSCHEMES WHERE IRRIGATIONSCHEMECODE='IrrigationScheme0'"),
              "Changed first");
    irrigations->Cancel();

    // No at the partner's prompt leaves the partner's post and the insert the user started.
    schemes->Edit();
    schemes->FieldByName("DESCRIPTION")->SetAsString("Changed again");
    boxes.Answer("No");
    // No ends the insert with EAbort before it begins: the irrigations stay in browse and the
    // stored description is unchanged.
    EXPECT_THROW(irrigations->Insert(), EAbort);
    EXPECT_EQ(irrigations->State(), dsBrowse);
    EXPECT_EQ(Value("SELECT DESCRIPTION FROM IRRIGATIONSCHEMES WHERE IRRIGATIONSCHEMECODE='IrrigationScheme0'"),
              "Changed first");
}

TEST_F(DatasetRules, DepthDependentPropertiesOfTwoPredefinedRecordsAreRefused)
{
    Locate(module->tblSubstances, "SUBSTANCECODE", "PARA");
    Locate(module->tblSoilProfiles, "SOILPROFILECODE", "HeathSand");
    TTable* properties = module->tblDepthDependentSubstProperties;
    // Opened after substance and profile are positioned, so that the properties edited belong to
    // PARA in HeathSand.
    module->tblSoilProfilesxSoilBuildingBlocks->Open();
    properties->Open();
    module->ConfirmOff();
    properties->Edit();
    properties->FieldByName("FACZSOR")->SetAsFloat(0.5);
    EXPECT_THROW(properties->Post(), EAbort);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text,
              "Cannot save depth dependent substance properties between MORVA soilprofile and MORVA substance.");
    // The refused Post must still turn confirmation back on, or later changes would be stored
    // unasked.
    EXPECT_TRUE(module->ConfirmEnabled());
}

TEST_F(DatasetRules, SavedMeteoDataRemovesTheStationsWeatherFile)
{
    const String met = JoinPath(GetWorkDir(), "Brimvek.met");
    WriteStringToFile(met, "stale");
    // The lock is lifted before the table is opened, so the record it reads is already unlocked.
    module->dbDatabase->ExecSql("UPDATE METEOSTATIONS SET LOCKED='No' WHERE METEOSTATIONCODE='Brimvek'");
    TTable* stations = module->tblMeteoStations;
    stations->Open();
    ASSERT_TRUE(stations->Locate("METEOSTATIONCODE", QString("Brimvek"), 0));
    module->tblMeteoData->Open();
    module->ConfirmOff();
    module->tblMeteoData->Edit();
    module->tblMeteoData->FieldByName("RAIN")->SetAsFloat(3);
    module->tblMeteoData->Post();
    EXPECT_FALSE(FileExists(met));
    EXPECT_EQ(boxes.Count(), 0);
    // a disk that refuses the delete: the data are stored and the person is told the file stays, and why
    for (const int error : {EROFS, EACCES, EIO}) {
        SCOPED_TRACE(std::strerror(error));
        WriteStringToFile(met, "stale");
        boxes.Clear();
        module->ConfirmOff();
        module->tblMeteoData->Edit();
        // Each error number gives a different rain value, such as 9 for EIO when that is 5, so
        // every round posts a real change.
        module->tblMeteoData->FieldByName("RAIN")->SetAsFloat(4 + error);
        {
            // The fault lasts only for this block; the file must be writable and removable again
            // afterwards.
            TFileDeleteFault fault(1, error);
            module->tblMeteoData->Post();
            // Shows that a delete was really tried; a Post that never touched the file would leave
            // it in place too.
            EXPECT_TRUE(fault.Struck());
        }
        EXPECT_EQ(module->tblMeteoData->State(), dsBrowse);
        EXPECT_TRUE(FileExists(met));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Warning);
        EXPECT_EQ(boxes.Last().Text, "The weather data of station Brimvek are stored, but the weather file \"" + met +
                                         "\" made of the earlier data could not be removed: " + std::strerror(error) +
                                         ".\rEach run writes its weather file anew; the earlier one is not used.");
    }
}

} // namespace

namespace {

// A module that goes away while a table holds an unposted edit runs no rule on the way out.
TEST_F(DatasetRules, TheModuleClosesWithATableInEdit)
{
    module->tblSubstances->Open();
    ASSERT_TRUE(module->tblSubstances->Locate("SUBSTANCECODE", QString("PARA"), 0));
    module->tblSoilProfiles->Open();
    ASSERT_TRUE(module->tblSoilProfiles->Locate("SOILPROFILECODE", QString("HeathSand"), 0));
    module->tblSoilProfilesxSoilBuildingBlocks->Open();
    module->tblDepthDependentSubstProperties->Open();
    module->ConfirmOff();
    module->tblDepthDependentSubstProperties->Edit();
    // The same pair of records whose post is refused with a box in the test above, so a rule run
    // while closing would show up in the box count.
    module->tblDepthDependentSubstProperties->FieldByName("FACZSOR")->SetAsFloat(0.5);
    // Destroys the module with the edit still open; nothing may use it after this line.
    module.reset();
    EXPECT_EQ(boxes.Count(), 0);
}

} // namespace
