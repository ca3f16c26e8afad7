/*
 * Runs the data module's tables against a real copy of the demo database and checks the rules that
 * fire on insert, edit, post and delete: defaults, added detail rows, locks, prompts and refusals.
 * The fixture opens the module on a private database file, and each test drives the table
 * components and then reads the outcome back with separate SQL, so stored rows are checked and not
 * just buffers. Message boxes are answered and recorded through the inherited `boxes`. Tests that
 * want a silent post call ConfirmOff first, and a successful post switches the questions on again.
 * Master tables are opened and positioned before their details, because a detail shows and fills
 * in the key of the current master record.
 */
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Vantor6_5_Install_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/rtl/FileUtils.h"
#include "platform/win/WinVersion.h"

#include <memory>

namespace {

// The data module on a fresh copy of the demo database, every box recorded.
class RulesTest : public SettingsTest {
protected:
    // The order matters: the database file and the registry value that names it must exist before
    // the module is made, since creating the module already connects, as the assertion right after
    // it expects. The boxes are cleared last, so a test can count from zero.
    void SetUp() override
    {
        SettingsTest::SetUp();
        TVersionInfo::DestroySingleton();
        TVersionInfo::CreateSingleton();
        PrepareEmbeddedEngine(dir);
        CopyFileTo(DemoTemplate(), databaseFile, false);
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, databaseFile);
        module.reset(New<TdmQuelm>(nullptr));
        ASSERT_TRUE(module->dbDatabase->Connected());
        boxes.Clear();
    }
    // Undoes SetUp in reverse, so the module is gone before the version singleton and the base
    // fixture's surroundings are. It also runs when the assertion in SetUp fails.
    void TearDown() override
    {
        module.reset();
        TVersionInfo::DestroySingleton();
        SettingsTest::TearDown();
    }
    // Returns the first field of the first row, so it serves COUNT(*) as well as MAX(). The caller
    // of OpenSql owns the query, hence the unique_ptr.
    int Count(const String& sql)
    {
        std::unique_ptr<TQuery> q(module->OpenSql(sql));
        return q->Fields(0)->AsInteger();
    }

    // Being a member, it exists before SetUp creates the TVersionInfo singleton and outlives
    // TearDown, which destroys it.
    TVersionResource version{2, 1, 2, 10};
    std::unique_ptr<TdmQuelm> module;
};

// The insert fills in a free code and today's date, and the post adds one row to each of five
// boundary tables plus the starting series. A later post of the same location must add nothing.
TEST_F(RulesTest, ANewLocationGetsItsBoundaryRowsOnce)
{
    TTable* locations = module->tblLocations;
    locations->Open();
    // Covers the whole edit from Insert to Post. The post itself turns the questions back on,
    // which is checked below, so each further silent edit needs its own call.
    module->ConfirmOff();
    locations->Insert();
    EXPECT_EQ(locations->FieldByName("LOCATIONCODE")->AsString(), "Location0");
    EXPECT_EQ(locations->FieldByName("CREATIONDATE")->AsDateTime(), Date());
    locations->FieldByName("METEOSTATIONCODE")->SetAsString("Brimvek");
    locations->FieldByName("SOILPROFILECODE")->SetAsString("HeathSand");
    locations->Post();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(module->ConfirmEnabled());
    const char* const counts[] = {"LOCATIONLBOGROUNDWATERS", "LOCATIONLBOFLUXSINES", "LOCATIONLBOQHS",
                                  "LOCATIONLBODIRICHLETS", "LOCATIONLBOHEADS"};
    for (const char* table : counts)
        EXPECT_EQ(Count(String("SELECT COUNT(*) FROM ") + table + " WHERE LOCATIONCODE='Location0'"), 1) << table;
    // The new groundwater series has two rows, both at -100. The Dirichlet series likewise gets a
    // first and a last date, 1900-01-01 and 2099-12-31, that enclose the dates between them.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Location0' AND GRWLEV=-100"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBODIRICHLETTS WHERE LOCATIONCODE='Location0' AND "
                    "MDATE IN ('1900-01-01','2099-12-31')"),
              2);
    // A second post on the existing record: the count must stay at 2, where rules that ran on
    // every post would make it 4.
    module->ConfirmOff();
    locations->Edit();
    locations->FieldByName("NAME")->SetAsString("Renamed");
    locations->Post();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Location0'"), 2);
}

TEST_F(RulesTest, ANewRunGetsItsKeyDefaultsAndDetailRows)
{
    // Projects are opened first, because the new run takes its PROJECTID, 1 here, from the current
    // project.
    module->tblProjects->Open();
    TTable* runs = module->tblRuns;
    runs->Open();
    // Read before the insert, since the expected key is the highest stored RUNID plus one. Taken
    // after the post it would already include the new run and be one too high.
    const int id = Count("SELECT MAX(RUNID) FROM RUNS") + 1;
    const String where = " WHERE RUNID=" + IntToStr(id);
    module->ConfirmOff();
    runs->Insert();
    EXPECT_EQ(runs->FieldByName("RUNID")->AsInteger(), id);
    EXPECT_EQ(runs->FieldByName("NAME")->AsString(), "Run " + IntToStr(id));
    EXPECT_EQ(runs->FieldByName("PROJECTID")->AsInteger(), 1);
    runs->FieldByName("LOCATIONCODE")->SetAsString("Vellmark");
    runs->FieldByName("TIMSTART")->SetAsDateTime(EncodeDate(2000, 1, 1));
    runs->FieldByName("TIMEND")->SetAsDateTime(EncodeDate(2001, 12, 31));
    runs->Post();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES" + where), 1);
    // The count above shows there is exactly one row; this one shows that the same row carries the
    // expected defaults.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTVARIABLES" + where + " AND CONLIQLBO='Yes' AND CONGAS='No'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNPRINTOUTPUTDEPTHS" + where), 9);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CNTSYSEQL" + where), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CNTSYSNEQ" + where), 2);

    // A run that lost the rows of one detail table (another program, an older version) gets
    // them back at its next post, the detail tables open or not; the other tables get no more.
    const std::pair<const char*, int> details[] = {
        {"RUNPRINTVARIABLES", 1}, {"RUNPRINTOUTPUTDEPTHS", 9}, {"CNTSYSEQL", 2}, {"CNTSYSNEQ", 2}};
    // Two states times four tables gives eight passes. Each pass removes the rows of one table
    // only, so the other three also show that a post does not add to rows that are already
    // complete.
    for (bool open : {true, false}) {
        for (const auto& [lost, rows] : details) {
            SCOPED_TRACE(String(lost) + (open ? ", tables open" : ", tables closed"));
            for (TTable* t : {module->tblRunPrintVariables, module->tblPrintOutputDepths, module->tblCntSysEql,
                              module->tblCntSysNeq})
                t->SetActive(open);
            // Deleting with SQL goes round the table components, so in the open passes the rules
            // cannot rely on having seen the rows go.
            module->dbDatabase->ExecSql(String("DELETE FROM ") + lost + where);
            module->ConfirmOff();
            runs->Edit();
            // The name differs from the one left by the previous pass, so each pass posts a real
            // change to the run.
            runs->FieldByName("NAME")->SetAsString(String("Renamed ") + lost);
            module->ConfirmOff();
            runs->Post();
            for (const auto& [table, expected] : details)
                EXPECT_EQ(Count(String("SELECT COUNT(*) FROM ") + table + where), expected) << table;
        }
    }
}

// Setting DISABLERESULTS to "No" works as a pass for one post: the results stay "Available", the
// field returns to "Yes" and CHANGEDETECTION gets a new value. The next ordinary change finds
// "Yes" and so resets both result fields to "NotAvailable".
TEST_F(RulesTest, TheResultsTokenKeepsResultsOnceAfterACalculation)
{
    module->tblProjects->Open();
    TTable* runs = module->tblRuns;
    runs->Open();
    const String token = runs->FieldByName("CHANGEDETECTION")->AsString();
    module->ConfirmOff();
    runs->Edit();
    runs->FieldByName("RESULTSSUMMARY")->SetAsString("Available");
    runs->FieldByName("RESULTSDETAILED")->SetAsString("Available");
    runs->FieldByName("DISABLERESULTS")->SetAsString("No");
    runs->Post();
    EXPECT_EQ(runs->FieldByName("RESULTSSUMMARY")->AsString(), "Available");
    EXPECT_EQ(runs->FieldByName("DISABLERESULTS")->AsString(), "Yes");
    EXPECT_NE(runs->FieldByName("CHANGEDETECTION")->AsString(), token);
    module->ConfirmOff();
    runs->Edit();
    runs->FieldByName("NAME")->SetAsString("Renamed");
    runs->Post();
    EXPECT_EQ(runs->FieldByName("RESULTSSUMMARY")->AsString(), "NotAvailable");
    EXPECT_EQ(runs->FieldByName("RESULTSDETAILED")->AsString(), "NotAvailable");
    EXPECT_EQ(runs->FieldByName("RESULTSREPORT")->AsString(), "No");
}

TEST_F(RulesTest, LockedRecordsAndTheirDetailsAreRefused)
{
    module->tblLocations->Open();
    TTable* drainages = module->tblDrainages;
    drainages->Open();
    // Moves to a predefined location. The drainages follow as its details, and the lock of the
    // master must hold for them too.
    ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("Vellmark"), 0));
    EXPECT_THROW(drainages->Edit(), EAbort);
    EXPECT_EQ(boxes.Last().Text, "Record is locked because it is a predefined record");
    EXPECT_THROW(drainages->Insert(), EAbort);
    // The refused Insert has to leave the table browsing, not stranded in a half-started insert.
    EXPECT_EQ(drainages->State(), dsBrowse);
    boxes.Clear();
    EXPECT_THROW(module->tblLocations->Delete(), EAbort);
    EXPECT_EQ(boxes.Count(), 1); // refused before the "Delete record ?" question
    // With the switch off a program changes a locked record without a question.
    module->ConfirmOff();
    drainages->Edit();
    drainages->FieldByName("RSTDRA")->SetAsFloat(300);
    drainages->Post();
    // Still the single box from the refused delete, so neither the Edit nor the Post below the
    // switch showed one.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DRAINAGES WHERE RSTDRA=300"), 1);
}

TEST_F(RulesTest, SaveAndDeletePrompts)
{
    TTable* projects = module->tblProjects;
    projects->Open();
    // One answer to the save question and its outcome: whether Post throws, the state the table is
    // left in, and the description then found in the database. "No" drops the edit, while "Cancel"
    // keeps it open for more typing. "Yes" has to come last, because it changes the stored text
    // that the other two expect to find untouched.
    struct Case {
        const char* answer;
        bool throws;
        TDataSetState state;
        const char* stored;
    } cases[] = {{"No", true, dsBrowse, "Demonstration project"},
                 {"Cancel", true, dsEdit, "Demonstration project"},
                 {"Yes", false, dsBrowse, "Changed"}};
    for (const Case& c : cases) {
        // The "Cancel" case leaves the table in dsEdit, so that pending edit is dropped before the
        // next case starts its own.
        if (projects->State() == dsEdit)
            projects->Cancel();
        boxes.Clear();
        projects->Edit();
        projects->FieldByName("DESCRIPTION")->SetAsString("Changed");
        boxes.Answer(c.answer);
        if (c.throws)
            EXPECT_THROW(projects->Post(), EAbort) << c.answer;
        else
            EXPECT_NO_THROW(projects->Post());
        EXPECT_EQ(boxes.Last().Text, "Save the changed information ?");
        EXPECT_EQ(projects->State(), c.state) << c.answer;
        // A separate query reads the stored value. After "Cancel" the table's own buffer still
        // holds "Changed" while the database does not.
        std::unique_ptr<TQuery> q(module->OpenSql("SELECT DESCRIPTION FROM PROJECTS WHERE PROJECTID=1"));
        EXPECT_EQ(q->Fields(0)->AsString(), c.stored) << c.answer;
        EXPECT_TRUE(module->ConfirmEnabled());
    }

    // Deleting a project deletes its runs without further questions.
    boxes.Clear();
    boxes.Answer("Yes");
    // One answer is enough: the runs go along with the project, and a count of one box proves that
    // none of them asked for itself.
    projects->Delete();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Delete record ?");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PROJECTS WHERE PROJECTID=1"), 0);
}

TEST_F(RulesTest, TableChecksBeforePost)
{
    // A relative application with crop number 2: four warning lines above the one question.
    module->tblApplicationSchemes->Open();
    module->tblApplicationsRelative->Open();
    ASSERT_TRUE(module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", QString("PARA_Emerg"), 0));
    // Details of a locked scheme are refused, so the lock is lifted first. This is done with SQL,
    // past the table component, and the Refresh makes the component see the new value.
    module->dbDatabase->ExecSql("UPDATE APPLICATIONSCHEMES SET LOCKED='No'");
    module->tblApplicationSchemes->Refresh();
    module->tblApplicationsRelative->Insert();
    module->tblApplicationsRelative->FieldByName("CROPCALENDARSEQNO")->SetAsInteger(2);
    // The 5 is not meant to survive: the post stores 0 for this relative application, as the count
    // below checks.
    module->tblApplicationsRelative->FieldByName("APPLICATIONPARAMETER")->SetAsFloat(5);
    boxes.Answer("Yes");
    module->tblApplicationsRelative->Post();
    EXPECT_EQ(boxes.Last().Text,
              "Warning:\rThe crop number specifies the sequence number of the crop in the crop calendar.\r"
              "For Morva-QUELM scenarios this sequence number is 1 if only one crop is grown each year.\r"
              "Only for the crops beans, cabbage and carrots this sequence number can be either 1 or 2.\r \r"
              "Save the changed information ?");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM APPLICATIONSRELATIVE WHERE APPLICATIONSCHEMECODE='PARA_Emerg' AND "
                    "CROPCALENDARSEQNO=2 AND APPLICATIONPARAMETER=0"),
              1);

    // A crop calendar without "Yes" in REPEATCROPS is refused once and comes back corrected.
    TTable* calendars = module->tblCultivationSeqs;
    calendars->Open();
    module->ConfirmOff();
    calendars->Insert();
    calendars->FieldByName("REPEATCROPS")->SetAsString("No");
    // The refusal corrects the field to "Yes" but keeps the record in dsInsert, so nothing typed
    // is lost and simply posting again succeeds.
    EXPECT_THROW(calendars->Post(), EAbort);
    EXPECT_EQ(boxes.Last().Text, "Repeat crop calendar must be checked for " + GetProductName());
    EXPECT_EQ(calendars->State(), dsInsert);
    EXPECT_EQ(calendars->FieldByName("REPEATCROPS")->AsString(), "Yes");
    module->ConfirmOff();
    calendars->Post();

    // A substance needs the sorption coefficient of its option.
    TTable* substances = module->tblSubstances;
    substances->Open();
    module->ConfirmOff();
    substances->Insert();
    substances->FieldByName("SUBSTANCECODE")->SetAsString("NEW");
    // Only the code was filled in, so KOMEQL is still empty and the post is refused. The record
    // stays open, which lets the value 10 be set and the same insert be posted.
    EXPECT_THROW(substances->Post(), EAbort);
    EXPECT_EQ(boxes.Last().Text, "Kom (coef. for sorption on org. matter) cannot be empty.");
    substances->FieldByName("KOMEQL")->SetAsFloat(10);
    module->ConfirmOff();
    substances->Post();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SUBSTANCES WHERE SUBSTANCECODE='NEW'"), 1);
}

// Each new parent record gets a generated code ending in 0 and its default detail rows, all
// without a box. The steps build on each other: the calendar crop further down refers to the Crop0
// made first.
TEST_F(RulesTest, NewCropsCalendarCropsAndProfilesGetTheirDefaultRows)
{
    TTable* crops = module->tblCrops;
    crops->Open();
    module->ConfirmOff();
    crops->Insert();
    crops->Post();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CROPROOTDENSITIES WHERE CROPCODE='Crop0' AND ROOTDENSITY=1"), 2);

    module->tblCultivationSeqs->Open();
    ASSERT_TRUE(module->tblCultivationSeqs->Locate("CULTIVATIONSEQUENCECODE", QString("No"), 0));
    TTable* calendarCrops = module->tblCultivationSeqxCropsA;
    calendarCrops->Open();
    // Taken before the insert for the same reason as a run's key: the new row must get the highest
    // stored id plus one. The rows in the B table are then looked up by that id.
    const int id = Count("SELECT MAX(CULTIVATIONSEQUENCEXCROPID) FROM CULTIVATIONSEQUENCEXCROPSA") + 1;
    module->ConfirmOff();
    calendarCrops->Insert();
    EXPECT_EQ(calendarCrops->FieldByName("CULTIVATIONSEQUENCEXCROPID")->AsInteger(), id);
    calendarCrops->FieldByName("CROPCODE")->SetAsString("Crop0");
    calendarCrops->Post();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CULTIVATIONSEQUENCEXCROPSB WHERE CULTIVATIONSEQUENCEXCROPID=" + IntToStr(id)), 3);

    TTable* profiles = module->tblSoilProfiles;
    profiles->Open();
    module->ConfirmOff();
    profiles->Insert();
    profiles->Post();
    for (const char* table : {"SOILTORTCURRIE", "SOILTORTMILLQUIRK", "SOILTORTTROEH"})
        EXPECT_EQ(Count(String("SELECT COUNT(*) FROM ") + table + " WHERE SOILPROFILECODE='Soil0'"), 1) << table;
    // This count covers all profiles, not just Soil0. Soil0 has one row in the table, so at least
    // two of the three belong to profiles of the demo database, and changing those changes the
    // expected number.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SOILTORTMILLQUIRK WHERE EXPDIFLIQMILDEN=0.6667"), 3);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(RulesTest, DepositionSchemesNeedADepositionExceptNo)
{
    module->tblDepositionSchemes->Open();
    module->tblDepositions->Open();
    // The demo schemes pass as they are, so the failure further down comes from the rows added
    // next.
    EXPECT_TRUE(module->CheckDepositionSchemes());
    module->dbDatabase->ExecSql("INSERT INTO DEPOSITIONSCHEMES (DEPOSITIONSCHEMECODE, LOCKED) VALUES ('Empty', 'No')");
    // Neither new scheme has a deposition, but the one reported must be 'Empty'. The failed check
    // leaves the table on that scheme, so its position tells which record needs attention.
    module->dbDatabase->ExecSql("INSERT INTO DEPOSITIONSCHEMES (DEPOSITIONSCHEMECODE, LOCKED) VALUES ('no', 'No')");
    module->tblDepositionSchemes->Refresh();
    EXPECT_FALSE(module->CheckDepositionSchemes());
    EXPECT_EQ(boxes.Last().Text, "Depositions should consist of at least one date.");
    EXPECT_EQ(module->tblDepositionSchemes->FieldByName("DEPOSITIONSCHEMECODE")->AsString(), "Empty");
}

TEST_F(RulesTest, ADuplicateProfileDateIsReportedAndDropped)
{
    module->tblProjects->Open();
    module->tblRuns->Open();
    TTable* dates = module->tblPrintVertProfDates2;
    dates->Open();
    // The current run has two dates, one of them 30 June 2002, which is entered again below.
    // Unlike a refusal by a table check, this failure drops the new row, so the table is back in
    // dsBrowse with two records.
    ASSERT_EQ(dates->RecordCount(), 2);
    dates->Insert();
    dates->FieldByName("OUTPUTDATE")->SetAsDateTime(EncodeDate(2002, 6, 30));
    EXPECT_THROW(dates->Post(), EAbort);
    EXPECT_EQ(boxes.Last().Text, "Error saving the information, probably a duplicate output date has been entered.");
    EXPECT_EQ(dates->State(), dsBrowse);
    EXPECT_EQ(dates->RecordCount(), 2);
}

TEST_F(RulesTest, CopyingDetailRowsUnderANewKey)
{
    // The location is added with SQL, so the rules that give a posted location its boundary rows
    // do not run. The copies below therefore meet no rows that are already there.
    module->dbDatabase->ExecSql("INSERT INTO LOCATIONS (LOCATIONCODE, OPTDRA, LBONAMECODE, MORVASELECTED, LOCKED) "
                                "VALUES ('copy_Vellmark', 'Yes', 'GrwLev', 0, 'No')");
    module->tblLocations->Open();
    ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("copy_Vellmark"), 0));
    TTable* drainages = module->tblDrainages;
    drainages->Open();
    const int total = Count("SELECT COUNT(*) FROM DRAINAGES");
    EXPECT_TRUE(CopyRecordsWithKey(drainages, "LOCATIONCODE", "Vellmark", "copy_Vellmark"));
    EXPECT_TRUE(drainages->Active());
    EXPECT_EQ(drainages->RecordCount(), 2); // the detail of the new location
    // The record count above sees only the current location's details. The total over the whole
    // table shows that the two rows were added and that Vellmark's own were not moved to the new
    // key.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DRAINAGES"), total + 2);
    EXPECT_TRUE(CopyRecordsWithKey(module->tblLocLboGroundWaters, "LOCATIONCODE", "Vellmark", "copy_Vellmark"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERS WHERE LOCATIONCODE='copy_Vellmark' AND LOCKED='No'"),
              1);
    // The lower-case key matches no rows. That still counts as success: the function returns true
    // and copies nothing.
    EXPECT_TRUE(CopyRecordsWithKey(module->tblLocLboQHs, "LOCATIONCODE", "vellmark", "copy_Vellmark")); // case counts
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOQHS WHERE LOCATIONCODE='copy_Vellmark'"), 0);

    // Going through a temporary table duplicates a whole run without naming its columns: copy run
    // 1, change the key to 99, insert it back. As with the location above, no detail rows are made
    // on the way, so the two found later come from the copy.
    module->dbDatabase->ExecSql("CREATE TEMP TABLE ONE_RUN AS SELECT * FROM RUNS WHERE RUNID=1");
    module->dbDatabase->ExecSql("UPDATE ONE_RUN SET RUNID=99");
    module->dbDatabase->ExecSql("INSERT INTO RUNS SELECT * FROM ONE_RUN");
    EXPECT_TRUE(CopyRecordsWithIntegerKey(module->tblCntSysEql, "RUNID", 1, 99));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CNTSYSEQL WHERE RUNID=99"), 2);
    // A second copy meets the rows already there: the key rule stops it, the table is open again.
    EXPECT_THROW(CopyRecordsWithIntegerKey(module->tblCntSysEql, "RUNID", 1, 99), EDBEngineError);
    EXPECT_TRUE(module->tblCntSysEql->Active());

    // The clone can be used without a call to Open and belongs to the caller, who deletes it.
    TTable* clone = CloneTable(module->tblRuns);
    LocateIntegerKey(clone, 99);
    EXPECT_EQ(clone->FieldByName("RUNID")->AsInteger(), 99);
    // A key that does not exist moves to the first record; the clone does not stay on run 99.
    LocateIntegerKey(clone, 12345);
    EXPECT_EQ(clone->RecNo(), 1);
    delete clone;
}

// An import asks first, then replaces the whole series of the location. When the question is
// refused or the file cannot be used, the old series must remain complete.
TEST_F(RulesTest, ImportsReplaceALocationsSeries)
{
    module->tblLocations->Open();
    module->tblLocLboGroundWaters->Open();
    module->tblLocLboDirichlets->Open();
    std::vector<String> files;
    // Stands in for the file dialog: each request takes the next name from the list, and an empty
    // list acts as a cancelled dialog. The lambda refers to the local `files`, so it must be
    // removed before the test ends.
    SetOpenFileDialog([&files](TOpenFileRequest& request) {
        if (files.empty())
            return false;
        request.FileName = files.front();
        files.erase(files.begin());
        return true;
    });
    const String one = dir.file("one.txt");
    // Covers comment lines starting with an asterisk, runs of several spaces and a last line
    // without a line end. The fields are day, month, year and level, so "5 2 2002 -100" becomes
    // 2002-02-05 with level -100.
    WriteStringToFile(one, "* groundwater of the Vellmark polder\r\n*  day month year level\r\n5    2    2002    -100");
    files = {one};
    boxes.Answer("Yes");
    module->ImportGroundwaterLevels("Vellmark");
    EXPECT_EQ(boxes.Last().Text, "Imported: 1 record(s)");
    // Box 0 is the question and the last box the result. rfind with position 0 returns 0 only if
    // the text starts with the given string, so whatever follows the prefix is left open.
    EXPECT_EQ(boxes.Boxes()[0].Text.rfind("Important:\rImporting Groundwater data will erase any existing groundwater "
                                          "data for the\rselected location: Vellmark\r \r",
                                          0),
              0u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Vellmark'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Vellmark' AND "
                    "MDATE='2002-02-05' AND GRWLEV=-100"),
              1);

    // A file of comments only: an error, and the old series stays.
    const String comments = dir.file("comments.txt");
    WriteStringToFile(comments, "* nothing here\n");
    files = {comments};
    boxes.Clear();
    boxes.Answer("Yes");
    module->ImportPressureHeads("Torrsund");
    // Two boxes: the question and the error. The 24 rows are Torrsund's existing series.
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBODIRICHLETTS WHERE LOCATIONCODE='Torrsund'"), 24);

    // An impossible date: a message naming the line, and the old series stays whole.
    const String bad = dir.file("bad.txt");
    WriteStringToFile(bad, "1 1 2001 -120\n30 2 2001 -130\n");
    files = {bad};
    boxes.Clear();
    boxes.Answer("Yes");
    module->ImportPressureHeads("Torrsund");
    EXPECT_EQ(boxes.Last().Text.rfind("Line 2 of the file", 0), 0u) << boxes.Last().Text;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBODIRICHLETTS WHERE LOCATIONCODE='Torrsund'"), 24);

    // Refusing the question changes nothing.
    boxes.Answer("No");
    module->ImportGroundwaterLevels("Vellmark");
    // The one row is the result of the first import in this test.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE='Vellmark'"), 1);
    SetOpenFileDialog(nullptr);
}

} // namespace
