/*
 * Drives the project database end to end on copies of the demo template: shipped data, the data
 * module with its queries and side files, the server check, the stepwise upgrade and the choice of
 * the database file. A test puts a file and the registry value in place, queues answers for
 * message boxes and file dialogs, and only then builds the module, because the module connects
 * while it is constructed. The outcome is read from the module, from the recorded boxes and dialog
 * requests, or from the file through a separate connection. Server settings, the dialog handler
 * and the version singleton are shared by the whole process, so the fixture sets them up and puts
 * them back around each test.
 */
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "CommonUnits/GeneralUnits/QuelmStartup.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/TfrmDBUpdate_Unit.h"
#include "CommonUnits/GeneralUnits/Vantor6_5_Install_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/db/DBTables.h"
#include "platform/win/WinVersion.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_locations.h"
#include "platform/testing/quelm_test_support.h"
#include <QProcess>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

// Fixture that gives each test a fresh demo copy at databaseFile, an embedded engine prepared
// below dir, and a scripted open-file dialog. No module exists after SetUp: a test first arranges
// the file, registry and answers, then calls StartModule or builds the module itself.
class DatabaseTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The singleton is dropped before it is created, so an instance left by an earlier test is
        // not carried into this one.
        TVersionInfo::DestroySingleton();
        TVersionInfo::CreateSingleton();
        PrepareEmbeddedEngine(dir);
        CopyFileTo(DemoTemplate(), databaseFile, false);
        // Stands in for the user at the file dialog. The request is recorded before FileName is
        // filled in, so dialogs shows what the program asked for. Answers are used front first,
        // one per dialog, and an empty queue returns false, which the program takes as Cancel.
        SetOpenFileDialog([this](TOpenFileRequest& request) {
            dialogs.push_back(request);
            if (dialogAnswers.empty())
                return false;
            request.FileName = dialogAnswers.front();
            dialogAnswers.erase(dialogAnswers.begin());
            return true;
        });
    }
    void TearDown() override
    {
        // The module goes first, while the engine settings, the dialog handler and the version
        // singleton it may use are still there.
        module.reset();
        // The handler captures this fixture, so it must not stay installed once the fixture is
        // destroyed.
        SetOpenFileDialog(nullptr);
        ResetEmbeddedServer();
        // A static value that outlives the test. It is put back here so that a test which shortens
        // the wait does not change the next one.
        TDBConnector::ReconnectWaitMs = 2000;
        TVersionInfo::DestroySingleton();
        SettingsTest::TearDown();
    }

    void StartModule()
    {
        // The registry value has to be written before the module is built, since the constructor
        // reads it to find its file. As reset destroys the old module only after the new one has
        // been constructed, tests that start more than once empty module first.
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, databaseFile);
        module.reset(New<TdmQuelm>(nullptr));
    }

    // Runs a statement on a connection of its own.
    void Exec(const String& path, const String& sql)
    {
        // The database object is local, so it is gone when the call returns, before a test starts
        // the module or compares the bytes of the file.
        TDatabase db;
        db.Params.Add("SERVER NAME=" + path);
        db.Open();
        db.ExecSql(sql);
    }

    // A member is constructed before SetUp runs, so the version resource is in place when SetUp
    // creates the singleton.
    TVersionResource version{2, 1, 2, 10};
    // The requests in the order they were made, each as it stood before an answer was filled in.
    std::vector<TOpenFileRequest> dialogs;
    std::vector<String> dialogAnswers;
    // Owned by the fixture. It is the last member declared and therefore the first one destroyed,
    // even if TearDown did not get as far as emptying it.
    std::unique_ptr<TdmQuelm> module;
};

// ---------------------------------------------------------------- schema and shipped data

TEST_F(DatabaseTest, EveryNamedRuleHasItsTextAndTheShippedDataIsConsistent)
{
    TDatabase db;
    db.Params.Add("SERVER NAME=" + databaseFile);
    db.Open();
    TQuery q;
    q.SetDatabase(&db);
    q.SQL.SetText("SELECT name FROM sqlite_master WHERE type='table'");
    q.Open();
    // Rule codes in capitals. The codes are raised by the SQL and the constraint names by
    // UpperCase below, so a difference in case alone does not count as a missing text.
    std::set<String> texts;
    {
        TQuery c;
        c.SetDatabase(&db);
        c.SQL.SetText("SELECT UPPER(CODE) AS CODE, XTEXT FROM CONSTRAINTS");
        c.Open();
        for (; !c.Eof(); c.Next()) {
            EXPECT_FALSE(c.FieldByName("XTEXT")->AsString().empty()) << c.FieldByName("CODE")->AsString();
            texts.insert(c.FieldByName("CODE")->AsString());
        }
    }
    int rules = 0;
    for (; !q.Eof(); q.Next()) {
        const TTableInfo* info = db.TableInfo(q.Fields(0)->AsString());
        ASSERT_NE(info, nullptr);
        for (const TConstraintInfo& c : info->constraints) {
            ++rules;
            EXPECT_TRUE(texts.count(UpperCase(c.name))) << c.name;
        }
    }
    // A lower bound, not an exact count: without it the test would pass if the schema reported no
    // constraints and the loop above checked nothing.
    EXPECT_GT(rules, 200);

    TQuery check;
    check.SetDatabase(&db);
    // SQLite returns one row for each row whose foreign key finds no parent, so an empty result
    // means that all references in the shipped data resolve.
    check.SQL.SetText("PRAGMA foreign_key_check");
    check.Open();
    EXPECT_TRUE(check.IsEmpty());
    check.Close();
    // Every flag column of a run's print variables has its dictionary row.
    check.SQL.SetText("SELECT * FROM RUNPRINTVARIABLES");
    check.Open();
    // Column 0 is passed over. Each later column must be found exactly once, so a missing and a
    // doubled dictionary row both fail. Only the dictionary side is raised to capitals in the
    // query, so the match also needs the column names to arrive in capitals.
    for (int i = 1; i < check.FieldCount(); ++i) {
        TQuery d;
        d.SetDatabase(&db);
        d.SQL.SetText("SELECT VARIABLENAME FROM RUNPRINTVARIABLESDICTIONARY WHERE UPPER(VARIABLENAME)=" +
                      QuotedStr(check.Fields(i)->FieldName()));
        d.Open();
        EXPECT_EQ(d.RecordCount(), 1) << check.Fields(i)->FieldName();
    }
    // The codes the program compares against.
    struct Code {
        // Yields a single number in its first field. Where a list of codes is counted in its own
        // code table, the expected count is the length of the list, so a renamed code lowers it:
        // five boundary codes must give 5. LOCATIONS is counted with DISTINCT because several
        // locations may share one code.
        const char* sql;
        int count;
    } codes[] = {
        {"SELECT COUNT(*) FROM DBINFO WHERE DBVERSION=89", 1},
        {"SELECT COUNT(*) FROM DATETIMECOUNTING", 365},
        {"SELECT COUNT(*) FROM DATETIMECOUNTING WHERE DATEINYEAR IN ('1 Oct','1 Apr','1 Jan','31 Dec')", 4},
        {"SELECT COUNT(*) FROM LBONAMES WHERE LBONAMECODE IN ('GrwLev','Dirichlet','Flux','Cauchy','FncGrwLev')", 5},
        {"SELECT COUNT(*) FROM TORTNAMES WHERE TORTNAMECODE IN ('Currie','MillingtonQuirk','Troeh')", 3},
        {"SELECT COUNT(*) FROM OPTCOFFRES WHERE UPPER(OPTCOFFRECODE) IN ('PH-INDEPENDENT','PH-DEPENDENT','USERDEFINED')",
         3},
        {"SELECT COUNT(*) FROM IRRIGATIONSCHEMES WHERE IRRIGATIONSCHEMECODE='No'", 1},
        {"SELECT COUNT(*) FROM DEPOSITIONSCHEMES WHERE UPPER(DEPOSITIONSCHEMECODE)='NO'", 1},
        {"SELECT COUNT(*) FROM SUBSTANCETRANSFORMATIONS WHERE SUBSTANCECODEIN IN ('PARA','MET1')", 2},
        {"SELECT COUNT(DISTINCT LBONAMECODE) FROM LOCATIONS WHERE LBONAMECODE IN ('GrwLev','Dirichlet')", 2},
        {"SELECT COUNT(*) FROM LOCATIONS WHERE UPPER(OPTDRA)='YES'", 1},
        {"SELECT COUNT(*) FROM METEODATA WHERE METEOSTATIONCODE='Brimvek'", 2192},
        {"SELECT COUNT(*) FROM RUNS WHERE PROJECTID=1", 3},
    };
    for (const Code& c : codes) {
        TQuery n;
        n.SetDatabase(&db);
        n.SQL.SetText(c.sql);
        n.Open();
        EXPECT_EQ(n.Fields(0)->AsInteger(), c.count) << c.sql;
    }
}

// The kernel writes every output variable in its basic unit; a graph shows it multiplied by
// BASICTODISPLAYUNITCONVERSION, with the dictionary's units in its legend. So every unit of a row
// must be the one that the factor turns the basic unit into.
TEST_F(DatabaseTest, EveryOutputUnitAgreesWithItsConversionFactor)
{
    // a unit, and how many of it make one of its basic unit
    const std::map<String, double> scale = {
        {"-", 1},          {"C", 1},           {"d", 1},           {"d-1", 1},        {"m2.m-2", 1},
        {"m3.m-3", 1},     {"m", 1},           {"cm", 100},        {"mm", 1000},      {"m.d-1", 1},
        {"mm.d-1", 1000},  {"d.m-1", 1},       {"s.m-1", 86400},   {"kg.m-2", 1},     {"kg.ha-1", 10000},
        {"kg.m-2.d-1", 1}, {"kg.ha-1.d-1", 10000}, {"kg.m-3", 1},  {"mg.L-1", 1000},  {"ug.L-1", 1000000},
        {"mg.kg-1", 1000},
    };
    TDatabase db;
    db.Params.Add("SERVER NAME=" + databaseFile);
    db.Open();
    TQuery q;
    q.SetDatabase(&db);
    q.SQL.SetText("SELECT VARIABLENAME, UNITXYNORMAL, UNITGUINORMAL, UNITXYCUMULATIVE, UNITGUICUMULATIVE, "
                  "BASICTODISPLAYUNITCONVERSION FROM RUNPRINTVARIABLESDICTIONARY");
    q.Open();
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows) {
        const String name = q.FieldByName("VARIABLENAME")->AsString();
        // One factor serves all four units of the row, so they must all have the same scale. With
        // a factor of 10000, kg.ha-1 passes, as 1 kg.m-2 is 10000 kg.ha-1, while kg.m-2 in the
        // same row would fail with its scale of 1.
        const double factor = q.FieldByName("BASICTODISPLAYUNITCONVERSION")->AsFloat();
        for (const char* field : {"UNITXYNORMAL", "UNITGUINORMAL", "UNITXYCUMULATIVE", "UNITGUICUMULATIVE"}) {
            const String unit = q.FieldByName(field)->AsString();
            const auto known = scale.find(unit);
            // Must stop the test, because known is dereferenced on the next line and an iterator
            // at the end may not be. A new unit in the dictionary therefore needs an entry in the
            // scale table first.
            ASSERT_NE(known, scale.end()) << name << " " << field << ": unknown unit '" << unit << "'";
            EXPECT_DOUBLE_EQ(known->second, factor) << name << " " << field << " '" << unit << "'";
        }
    }
    // Guards against an empty dictionary, for which the loop would check nothing and still pass.
    EXPECT_GT(rows, 80);
}

// The statements carry the values a new record starts with, so the schema's rules have to accept
// them before the user has changed anything. A stricter rule or a new mandatory column shows up
// here as a refused insert.
TEST_F(DatabaseTest, NewRecordsWithTheirDefaultValuesCanBeSavedAtOnce)
{
    const char* const inserts[] = {
        "INSERT INTO LOCATIONS (LOCATIONCODE, NAME, COUNTRY, LONGITUDE, LATITUDE, ALTITUDE, ZPNDMAX, TEMLBOSTA, "
        "THIAIRBOULAY, CREATIONDATE, MODIFICATIONDATE, OPTDRA, LBONAMECODE, MORVAZGRWLEVSTA, MORVASELECTED, LOCKED) "
        "VALUES ('Location0', 'Location0Name', 'The Netherlands', 5.5, 52, 0, 0, 10, 0.01, '2026-01-01', "
        "'2026-01-01', 'No', 'GrwLev', -9900, 0, 'No')",
        "INSERT INTO CULTIVATIONSEQUENCEXCROPSA (CULTIVATIONSEQUENCEXCROPID, CULTIVATIONSEQUENCECODE, CULTIVATIONSEQNO, "
        "EMERGENCEYEAROFFSET, HARVESTYEAROFFSET, LOCKED, PREHEAIRRSTA, IRGTHRESHOLD) VALUES (100, 'Maize', 1, 0, 0, 'No', "
        "-100, 15)",
        "INSERT INTO SOILPROFILESXSOILBUILDINGBLOCKS (SOILPROFILECODE, HORIZONSEQNO, THICKNESS, COMPARTMENTCNT, LENDISLIQ, "
        "FACZTRA, FACZSOR) VALUES ('RiverLoam', 4, 0.1, 1, 0.05, 1, 1)",
        "INSERT INTO IRRIGATIONSCHEMES (IRRIGATIONSCHEMECODE, DESCRIPTION, LOCKED) VALUES ('IrrigationScheme0', "
        "'IrrigationScheme0Description', 'No')",
        "INSERT INTO RUNPRINTVARIABLESDICTIONARY (CATEGORYCODE, VARIABLENAME, DEFAULTVALUE, BASICTODISPLAYUNITCONVERSION, "
        "HASDEPTH, ISCOMPOUND, ISVENNICVARIABLE) VALUES ('QuelmCrop', 'NewVar', 'No', 1, 'No', 'No', 'No')",
        "UPDATE RUNPRINTVARIABLESDICTIONARY SET SELECTEDFORGRAPH=' ', SELECTEDFORPRINT='Yes'",
    };
    TDatabase db;
    db.Params.Add("SERVER NAME=" + databaseFile);
    db.Open();
    // The statements run in order on one connection, and a refused one does not stop the rest. The
    // closing UPDATE has no WHERE, so it reaches the row NewVar inserted just before it as well as
    // the shipped rows.
    for (const char* sql : inserts)
        EXPECT_NO_THROW(db.ExecSql(sql)) << sql;
}

// ---------------------------------------------------------------- the data module

TEST_F(DatabaseTest, ModuleConnectsAndOpensEveryTableWithItsMasterRows)
{
    StartModule();
    ASSERT_TRUE(module->dbDatabase->Connected());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(module->DatabaseFileName(), databaseFile);
    EXPECT_TRUE(module->ConfirmEnabled());
    // The number is kept by hand: adding a table to the module or taking one away means changing
    // it here.
    EXPECT_EQ(module->Tables().size(), 77u);
    // Each table is checked as closed right before its own Open, which also shows that opening an
    // earlier table in the list did not open this one. All of them stay open, since the
    // master-detail checks below rely on it.
    for (TTable* t : module->Tables()) {
        EXPECT_FALSE(t->Active()) << t->Name;
        t->Open();
        EXPECT_TRUE(t->Active()) << t->Name;
    }
    // Master-detail: the runs of the current project, the horizons of the current profile...
    EXPECT_EQ(module->tblProjects->FieldByName("PROJECTID")->AsInteger(), 1);
    // No Locate has been made yet: the detail follows the project on which the master stands after
    // Open. The checks that follow move a master and expect its details to follow without being
    // reopened, down to zero rows for a location that has no drainages.
    EXPECT_EQ(module->tblRuns->RecordCount(), 3);
    // The code is given in small letters on purpose, so this call depends on loCaseInsensitive.
    // The other calls pass 0 and spell the code as it is stored.
    ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("vellmark"), loCaseInsensitive));
    EXPECT_EQ(module->tblDrainages->RecordCount(), 2);
    EXPECT_EQ(module->tblLocLboGroundWaterTS->RecordCount(), 24);
    ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("Torrsund"), 0));
    EXPECT_EQ(module->tblDrainages->RecordCount(), 0);
    EXPECT_EQ(module->tblLocLboGroundWaterTS->RecordCount(), 2);
    EXPECT_EQ(module->tblLocLboDirichletTS->RecordCount(), 24);
    ASSERT_TRUE(module->tblSoilProfiles->Locate("SOILPROFILECODE", QString("HeathSand"), 0));
    EXPECT_EQ(module->tblSoilProfilesxSoilBuildingBlocks->RecordCount(), 3);
    EXPECT_EQ(module->tblDepthDependentSubstProperties->RecordCount(), 1); // horizon 1 of the profile
    EXPECT_EQ(module->tblSoilTortMillington->RecordCount(), 1);
    ASSERT_TRUE(module->tblCultivationSeqs->Locate("CULTIVATIONSEQUENCECODE", QString("Maize"), 0));
    EXPECT_EQ(module->tblCultivationSeqxCropsA->RecordCount(), 1);
    EXPECT_EQ(module->tblCultivationSeqxCropsB->RecordCount(), 5);
    // The sources form a chain: the one named for the B table stands on the A table, and the one
    // named for the crop stages stands on the B table. Each source is named for the detail it
    // feeds, not for the table it reads.
    EXPECT_EQ(module->dsCultivationSeqxCropsB->DataSet(), module->tblCultivationSeqxCropsA);
    EXPECT_EQ(module->dsCropStages->DataSet(), module->tblCultivationSeqxCropsB);
    ASSERT_TRUE(module->tblSubstances->Locate("SUBSTANCECODE", QString("PARA"), 0));
    EXPECT_EQ(module->tblSubstanceTransformations->RecordCount(), 1);
    ASSERT_TRUE(module->tblMeteoStations->Locate("METEOSTATIONCODE", QString("Olvasto"), 0));
    EXPECT_EQ(module->tblMeteoData->RecordCount(), 2192);
    EXPECT_EQ(module->tblRunPrintCategories->RecordCount(), 6);
    // The meteo query of the side files.
    module->qryMeteoData->ParamByName("qName")->SetAsString("Brimvek");
    // The parameter has to be set before Open, because the rows are chosen when the query is
    // opened.
    module->qryMeteoData->Open();
    EXPECT_EQ(module->qryMeteoData->RecordCount(), 2192);
    EXPECT_EQ(module->qryMeteoData->FieldByName("MDATE")->AsDateTime(), EncodeDate(2000, 1, 1));
}

// Runs the module's ready-made queries against known demo rows, then its small helpers for codes,
// dates, new keys and lookups. The expected values are demo data, so a change to the demo SQL may
// need a change here.
TEST_F(DatabaseTest, PerRunQueriesReadTheScenarioOfARun)
{
    StartModule();
    ASSERT_TRUE(module->dbDatabase->Connected());
    // One row per query method. The callable fills the query it is handed and returns whether it
    // opened; rows is the expected record count, and column with first check the first record as
    // text. The quote case passes a code holding an apostrophe: it must find nothing and raise no
    // error, which shows that the code is quoted before it enters the SQL. With no record to read,
    // its column is null.
    struct Case {
        const char* what;
        std::function<bool(TQuery*)> open;
        int rows;
        const char* column;
        const char* first;
    } cases[] = {
        {"substance", [&](TQuery* q) { return module->QuerySubstanceOfRun(1, q); }, 1, "SUBSTANCECODE", "PARA"},
        {"absolute", [&](TQuery* q) { return module->QueryApplicationsAbsolute(1, q); }, 6, "APPLICATIONTYPECODE", "AppSolSur"},
        {"relative", [&](TQuery* q) { return module->QueryApplicationsRelative(2, q); }, 2, "CROPEVENTCODE", "Emg"},
        {"eql", [&](TQuery* q) { return module->QueryCntSysEql(1, q); }, 2, "Z", "0"},
        {"neq", [&](TQuery* q) { return module->QueryCntSysNeq(1, q); }, 2, "Z", "0"},
        {"crop", [&](TQuery* q) { return module->QueryCrop("Maize", q); }, 1, "NAME", "Maize"},
        {"roots", [&](TQuery* q) { return module->QueryCropRootDensities("Maize", q); }, 3, "ROOTDENSITY", "1"},
        {"calendar", [&](TQuery* q) { return module->QueryCalendarCrops("Maize", q); }, 1, "EMERGENCEDATEINYEAR", "15 May"},
        {"stages", [&](TQuery* q) { return module->QueryCropStages(1, q); }, 5, "DEVELOPMENTSTAGE", "0"},
        {"depositions", [&](TQuery* q) { return module->QueryDepositions("Drift_Low", q); }, 6, "FLMDEP", "0.0005"},
        {"drainages", [&](TQuery* q) { return module->QueryDrainages("Vellmark", q); }, 2, "DRAINAGELEVEL", "1"},
        {"irrigation", [&](TQuery* q) { return module->QueryIrrigationTypeOfRun(2, q); }, 1, "IRRIGATIONTYPECODE", "Sprinkler"},
        {"dirichlet", [&](TQuery* q) { return module->QueryDirichletSeries("Torrsund", q); }, 24, "MVALUE", "-150"},
        {"groundwater", [&](TQuery* q) { return module->QueryGroundwaterSeries("Vellmark", q); }, 24, "GRWLEV", "-70"},
        {"location", [&](TQuery* q) { return module->QueryLocationOfRun(2, q); }, 1, "LBONAMECODE", "Dirichlet"},
        {"station", [&](TQuery* q) { return module->QueryMeteoStationOfRun(1, q); }, 1, "METEOSTATIONCODE", "Brimvek"},
        {"depths", [&](TQuery* q) { return module->QueryOutputDepths(1, q); }, 9, "OUTPUTDEPTH", "0.05"},
        {"print", [&](TQuery* q) { return module->QueryPrintVariables(1, q); }, 1, "RUNID", "1"},
        {"profiles", [&](TQuery* q) { return module->QueryVertProfDates(1, q); }, 2, "RUNID", "1"},
        {"horizons", [&](TQuery* q) { return module->QuerySoilHorizonsOfRun(1, q); }, 3, "SOILBUILDINGBLOCKCODE", "Ls_Top"},
        {"substance code", [&](TQuery* q) { return module->QuerySubstance("MET1", q); }, 1, "OPTCOFFRECODE", "pH-dependent"},
        {"transformations", [&](TQuery* q) { return module->QueryTransformations("PARA", q); }, 1, "SUBSTANCECODEOUT", "MET1"},
        {"daughters", [&](TQuery* q) { return module->QueryDaughters("MET1", q); }, 1, "FRAPRTDAU", "0.8"},
        {"tillages", [&](TQuery* q) { return module->QueryTillagesOfRun(1, q); }, 6, "DEPTH", "0.25"},
        {"tortuosity", [&](TQuery* q) { return module->QuerySoilProfileDetail("SOILTORTCURRIE", "RiverLoam", q); }, 1,
         "COFDIFGASCUR", "2.5"},
        {"quote", [&](TQuery* q) { return module->QueryCrop("X'1", q); }, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A new query for each case, owned here, so no SQL text or parameter of the previous case
        // is left in it.
        std::unique_ptr<TQuery> q(module->NewQuery());
        // Stops the test when the query did not open, because the checks below read its records
        // and fields.
        ASSERT_TRUE(c.open(q.get())) << c.what;
        EXPECT_EQ(q->RecordCount(), c.rows) << c.what;
        if (c.column)
            EXPECT_EQ(q->FieldByName(c.column)->AsString(), c.first) << c.what;
    }
    // Checked before the deliberate failure that follows, so a box raised by one of the cases
    // above is not mistaken for that one.
    EXPECT_EQ(boxes.Count(), 0);
    std::unique_ptr<TQuery> bad(module->NewQuery());
    // A query that fails returns false and reports through a message box instead of throwing.
    EXPECT_FALSE(module->OpenQuery(bad.get(), {"SELECT *", "FROM NOSUCHTABLE"}));
    // Finding the text from the right at position 0 is a test for a prefix. It pins down the
    // wording and the SQL lines joined by CR LF, and leaves the engine's own message after it
    // open.
    EXPECT_EQ(boxes.Last().Text.rfind("Error in query.\rSQL= \"SELECT *\r\nFROM NOSUCHTABLE\", Message= \"", 0), 0u);

    EXPECT_EQ(module->EvaporationOptionOfRun(2), "Penman");
    EXPECT_EQ(module->DateFormatOfRun(1), "DaysFromSta");
    EXPECT_EQ(module->SubstanceCodeOfRun(3), "No");
    EXPECT_EQ(module->PrintVariableName("zpnd"), "ZPnd");
    EXPECT_EQ(module->PrintVariableName("nothing"), "");
    // The day is padded to two digits, so 1 Feb becomes 01-Feb while 10 Feb only gets its hyphen.
    EXPECT_EQ(module->DayMonthOfDateInYear("1 Feb"), "01-Feb");
    EXPECT_EQ(module->DayMonthOfDateInYear("10 Feb"), "10-Feb");
    // Reads the highest key straight from the table, so the expected new key follows the demo data
    // and is not a literal. OpenSql hands over a query that the caller must delete, here through
    // the unique_ptr.
    auto maximum = [&](const String& sql) {
        std::unique_ptr<TQuery> q(module->OpenSql(sql));
        return q->Fields(0)->AsInteger();
    };
    EXPECT_EQ(module->NewKeyValue("Runs", "RunID"), maximum("SELECT MAX(RUNID) FROM RUNS") + 1);
    module->dbDatabase->ExecSql("INSERT INTO PROJECTS (PROJECTID, LOCKED) VALUES (41, 'No')"); // the highest
    // The row with key 41 was inserted through the database and not through a table of the module,
    // so the new key has to come from the stored rows: 41 + 1 = 42.
    EXPECT_EQ(module->NewKeyValue("Projects", "ProjectID"), 42);
    EXPECT_EQ(module->NewKeyValue("RunPrintVertProfDates", "RunID"),
              maximum("SELECT MAX(RUNID) FROM RUNPRINTVERTPROFDATES") + 1);
    module->dbDatabase->ExecSql("DELETE FROM RUNPRINTVERTPROFDATES");
    EXPECT_EQ(module->NewKeyValue("RunPrintVertProfDates", "RunID"), 1); // an empty table starts at 1

    TTable* runs = module->tblRuns;
    // The arguments are the table, the key to look for, the column wanted and the column that
    // holds the key. A key that is not found gives false or an empty string and no error, as the
    // calls with 99 below show.
    EXPECT_EQ(module->LookupString(runs, 2, "LocationCode", "RunID"), "Torrsund");
    EXPECT_EQ(module->LookupInteger(runs, 1, "MaxItSwa", "RunID"), 30);
    EXPECT_DOUBLE_EQ(module->LookupFloat(runs, 1, "DelTimSwaMax", "RunID"), 0.2);
    EXPECT_EQ(module->LookupDate(runs, 1, "TimStart", "RunID"), EncodeDate(2000, 1, 1));
    EXPECT_TRUE(module->LookupYesNo(runs, 1, "PrintCumulatives", "RunID"));
    EXPECT_FALSE(module->LookupYesNo(runs, 99, "PrintCumulatives", "RunID"));
    EXPECT_EQ(module->LookupString(runs, 99, "Name", "RunID"), "");
    EXPECT_TRUE(module->LookupYesNoByCode(module->tblLocations, "Vellmark", "OptDra", "LocationCode"));
    EXPECT_EQ(module->LookupStringByCode(module->tblSoilProfiles, "HeathSand", "TortNameCode", "SoilProfileCode"),
              "MillingtonQuirk");
    EXPECT_DOUBLE_EQ(module->LookupFloatByCode(module->tblLocations, "Kelvaro", "TemLboSta", "LocationCode"), 9.5);
    // Unlike the other lookups by code, this one takes the value as SQL text, so the caller puts
    // the quotes around it.
    EXPECT_EQ(module->LookupValueByCode(module->tblLocations, "'Kelvaro'", "LBONAMECODE", "LocationCode").toString(),
              "Flux");
}

TEST_F(DatabaseTest, SideFilesOfTheKernel)
{
    StartModule();
    ASSERT_TRUE(module->dbDatabase->Connected());
    // The side files go to a folder named like the database without its extension, beside the
    // database file.
    const String work = ChangeFileExt(databaseFile, "");
    module->WriteIrrigationFile("Summer_Data");
    TStringList irr;
    irr.LoadFromFile(work + "/Summer_Data.irr");
    // The table header, 24 data lines and the end_table line make 26. The scheme No has no data
    // lines, and its file still gets the header and the end, which makes 2.
    ASSERT_EQ(irr.Count(), 26);
    EXPECT_EQ(irr[0], "table IrrTab (mm)");
    EXPECT_EQ(irr[1], "20-Jun-2000     15");
    EXPECT_EQ(irr[25], "end_table");
    // The file is read raw because TStringList splits it into lines and so hides the line ends,
    // which have to be CR LF.
    EXPECT_NE(ReadFileToString(work + "/Summer_Data.irr").find("end_table\r\n"), String::npos);
    module->WriteIrrigationFile("No");
    irr.LoadFromFile(work + "/No.irr");
    EXPECT_EQ(irr.Count(), 2);

    const String met = module->WriteMeteoFile("Brimvek");
    EXPECT_EQ(met, work + "/Brimvek.met");
    TStringList lines;
    lines.LoadFromFile(met);
    // Six heading lines come before the daily rows, so lines[6] is the first day. The exact column
    // positions of that row are compared too, so a changed field width fails here.
    ASSERT_EQ(lines.Count(), 6 + 2192);
    EXPECT_EQ(lines[0], String(74, '*'));
    EXPECT_EQ(lines[1], "* Contents: Meteo data of 'Brimvek'     weather station");
    EXPECT_EQ(lines[3], String(75, '*'));
    EXPECT_EQ(lines[6], "'Brimvek'      1  1 2000     2767   -3.9      1   0.56    4.6    0.5     0.5");
    // The slash makes the name point into a folder that does not exist. The failure is told by an
    // empty path, not by an exception, so callers have to test the result.
    EXPECT_EQ(module->WriteMeteoFile("Nowhere/x"), ""); // cannot be written
}

TEST_F(DatabaseTest, ACalculationWritesEachWeatherFileOnce)
{
    StartModule();
    const String met = module->WriteMeteoFile("Brimvek");
    // a mark the writer never writes tells whether the file was written again
    auto mark = [&] { quelmtest::WriteFileBytes(met, ReadFileToString(met) + "marked\r\n"); };
    auto marked = [&] { return ReadFileToString(met).find("marked") != String::npos; };
    {
        // While a batch object lives, the module writes a station's file at the first request and
        // keeps it for later ones. The file written before the batch does not count: the first
        // request inside replaces the marked file.
        const TdmQuelm::TSideFileBatch batch(*module);
        mark();
        EXPECT_EQ(module->WriteMeteoFile("Brimvek"), met);
        EXPECT_FALSE(marked()); // written for the first run of the calculation
        mark();
        EXPECT_EQ(module->WriteMeteoFile("Brimvek"), met);
        EXPECT_TRUE(marked()); // kept for the next run
        DeleteFile(met);
        EXPECT_EQ(module->WriteMeteoFile("Brimvek"), met);
        EXPECT_TRUE(FileExists(met)); // a file gone meanwhile is written again
        // Marks the file once more so that the call after the block can show a rewrite. The block
        // must end first, because the batch is over when the object is destroyed.
        mark();
    }
    EXPECT_EQ(module->WriteMeteoFile("Brimvek"), met);
    EXPECT_FALSE(marked()); // outside a calculation every call writes it
}

// Each violation is provoked for real, then the rule's name is cut from the engine's message and
// looked up in CONSTRAINTS. This fails if a rule is renamed in the schema without its text, or if
// the form of the message changes.
TEST_F(DatabaseTest, AViolatedRuleIsReportedByTheNameThatFindsItsText)
{
    StartModule();
    ASSERT_TRUE(module->dbDatabase->Connected());
    TTable* drainages = module->tblDrainages;
    module->tblLocations->Open();
    drainages->Open();
    ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("Vellmark"), 0));
    // Runs an action that should break a rule and returns the text for that rule. The two other
    // results, no error and no text for a name, are strings as well, so a failed comparison says
    // which stage went wrong.
    auto constraintOf = [&](const std::function<void()>& action) -> String {
        try {
            action();
        } catch (const EDBEngineError& e) {
            // The name as the application's handler takes it from the second message.
            const String upper = UpperCase(e.Errors(1).Message);
            const bool integrity = e.Errors(0).Category() == kCategoryIntegrity;
            // Integrity errors carry the name in quotes, as in CONSTRAINT "NAME" ON, and the other
            // errors carry it bare, as in CONSTRAINT NAME ON. The markers must therefore match the
            // category, or the quotes would end up in the name that is looked up.
            const String open = integrity ? " CONSTRAINT \"" : " CONSTRAINT ";
            const String close = integrity ? "\" ON " : " ON ";
            const size_t from = upper.find(open) + open.size();
            // The name runs from just behind the opening marker to the closing one. It is in
            // capitals because the whole message was raised, which is why the lookup raises CODE
            // too.
            const String name = upper.substr(from, upper.find(close) - from);
            TQuery q;
            q.SetDatabase(module->dbDatabase);
            q.SQL.SetText("SELECT XTEXT FROM CONSTRAINTS WHERE UPPER(CODE)=" + QuotedStr(name));
            q.Open();
            return q.IsEmpty() ? "no text for " + name : q.FieldByName("XTEXT")->AsString();
        }
        return "no error";
    };
    EXPECT_EQ(constraintOf([&] {
                  module->ConfirmOff(); // a program's change: no lock guard, no question
                  drainages->Edit();
                  drainages->FieldByName("ZSURWAT")->SetAsFloat(5.0);
                  drainages->Post();
              }),
              "The depth of the surface water level (ZSurWat) may not be larger than the depth of the drain (ZDra).");
    // Gives up the refused edit, so the value that broke the rule is not pending on the table
    // during the statements that follow.
    drainages->Cancel();
    EXPECT_EQ(constraintOf([&] {
                  module->dbDatabase->ExecSql("UPDATE SUBSTANCES SET NAME='Parvolin' WHERE SUBSTANCECODE='MET1'");
              }),
              "A substance with this name already exists. Choose another name.");
    EXPECT_EQ(constraintOf([&] { module->dbDatabase->ExecSql("DELETE FROM PROJECTS WHERE PROJECTID=1"); }),
              "The run refers to a project that does not exist, or the project still has runs.");
    // 31 is the first value above the permitted range of 1 to 30.
    EXPECT_EQ(constraintOf([&] { module->dbDatabase->ExecSql("UPDATE RUNS SET MAXITSWA=31"); }),
              "The maximum number of iterations (MaxItSwa) must lie between 1 and 30.");
}

TEST_F(DatabaseTest, FirstAccessIsAskedOnceAndCanBeRefused)
{
    // accessed is the flag stored beforehand, answer the button pressed, and after the flag
    // expected at the end. A null answer means that no question may appear. The first two rows
    // spell the flag as no and No, and both must lead to the question; refusing it leaves the flag
    // at No, so it would be asked again.
    struct Case {
        const char* accessed;
        const char* answer;
        bool connected;
        const char* after;
    } cases[] = {{"no", "Yes", true, "Yes"}, {"No", "No", false, "No"}, {"Yes", nullptr, true, "Yes"}};
    for (const Case& c : cases) {
        Exec(databaseFile, String("UPDATE DBINFO SET ACCESSED='") + c.accessed + "'");
        boxes.Clear();
        // The answer must be waiting before StartModule, because the question comes up while the
        // module is being constructed.
        if (c.answer)
            boxes.Answer(c.answer);
        StartModule();
        EXPECT_EQ(module->dbDatabase->Connected(), c.connected) << c.accessed;
        EXPECT_EQ(boxes.Count(), c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_EQ(boxes.Last().Text, "The database \"" + databaseFile + "\"\rhas never been accessed before by " +
                                             GetApplicationTitle() + "\r" + "The " + GetProductName() +
                                             " team offers the possibility to upgrade a " + GetProductName() +
                                             " 1 database to " + GetApplicationTitle() + "\rAccessing this " +
                                             GetApplicationTitle() +
                                             " database now will invalidate this database as a valid\r"
                                             "target when upgrading a " +
                                             GetProductName() + " 1 database to a " + GetApplicationTitle() +
                                             " database.\r\rDo you want to continue ?");
        }
        // The registry already names the file, also when the question was refused.
        EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), databaseFile);
        // The module is destroyed before the flag is read, so the value seen is the one stored in
        // the file.
        module.reset();
        TDatabase db;
        db.Params.Add("SERVER NAME=" + databaseFile);
        db.Open();
        TQuery q;
        q.SetDatabase(&db);
        q.SQL.SetText("SELECT ACCESSED FROM DBINFO");
        q.Open();
        EXPECT_EQ(q.Fields(0)->AsString(), c.after);
    }
}

TEST_F(DatabaseTest, OpeningAnotherDatabase)
{
    const String other = dir.file("Other.vantor");
    CopyFileTo(DemoTemplate(), other, false);
    StartModule();
    ASSERT_TRUE(module->dbDatabase->Connected());

    // The file already open: the warning, and the connection stays as it was.
    dialogAnswers = {databaseFile};
    // The result is true for an identical file, a cancelled dialog and a real change alike.
    // Whether another file is now open can only be told from DatabaseFileName.
    EXPECT_TRUE(module->OpenOtherDatabase());
    EXPECT_EQ(boxes.Last().Text, "Old and new database file are identical, cancelling opening.");
    EXPECT_EQ(module->DatabaseFileName(), databaseFile);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Title, "Open " + GetProductName() + " database");
    EXPECT_EQ(dialogs[0].InitialDir, ExtractFileDir(databaseFile));

    // Cancelled: nothing changes.
    EXPECT_TRUE(module->OpenOtherDatabase());
    // The single queued answer was used up by the call before, so the dialog handler returned
    // false this time.
    EXPECT_EQ(module->DatabaseFileName(), databaseFile);

    // Another file: connected there, and the user's value follows.
    module->tblProjects->Open();
    dialogAnswers = {other};
    EXPECT_TRUE(module->OpenOtherDatabase());
    EXPECT_EQ(module->DatabaseFileName(), other);
    EXPECT_EQ(module->dbDatabase->FileName(), other);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), other);
    EXPECT_FALSE(module->tblProjects->Active()); // closed by the connection change
}

// A database made without the runs' indexes gains them when it is opened; the runs list of a
// project and the walks over the selected runs and the runs claiming results read an index, not
// every run of the database.
TEST_F(DatabaseTest, TheRunsListsReadIndexesAlsoInADatabaseMadeWithoutThem)
{
    // The indexes are dropped on a separate connection before the module starts, as they are
    // expected back once the module has opened the file.
    for (const char* index : {"RUNS_OF_PROJECT", "RUNS_SELECTED", "RUNS_CLAIMING_RESULTS"})
        Exec(databaseFile, String("DROP INDEX ") + index);
    StartModule();
    ASSERT_TRUE(module->dbDatabase->Connected());
    // Joins the steps of SQLite's query plan, each closed by a semicolon. As the whole string is
    // compared, an added step such as a separate sort makes the check fail, not only a different
    // index.
    const auto plan = [&](const String& query) {
        std::unique_ptr<TQuery> q(module->OpenSql("EXPLAIN QUERY PLAN " + query));
        String steps;
        for (; !q->Eof(); q->Next())
            steps += q->FieldByName("detail")->AsString() + ";";
        return steps;
    };
    EXPECT_EQ(plan("SELECT _ROWID_ FROM RUNS WHERE PROJECTID = 1 ORDER BY PROJECTID, RUNID, _ROWID_"),
              "SEARCH RUNS USING COVERING INDEX RUNS_OF_PROJECT (PROJECTID=?);");
    // The conditions are the program's own constants. SQLite uses such an index only while the
    // query's condition still fits it, so a change to a constant that no longer suits the index
    // shows up here as a different plan.
    EXPECT_EQ(plan(String("SELECT _ROWID_ FROM RUNS WHERE ") + kRunSelectedCondition), "SCAN RUNS USING INDEX RUNS_SELECTED;");
    EXPECT_EQ(plan(String("SELECT _ROWID_ FROM RUNS WHERE ") + kRunClaimsResultsCondition),
              "SCAN RUNS USING INDEX RUNS_CLAIMING_RESULTS;");
}

TEST_F(DatabaseTest, WithoutAUsableDatabaseOneMessageAndNoConnection)
{
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, dir.file("gone.vantor"));
    module.reset(New<TdmQuelm>(nullptr));
    EXPECT_FALSE(module->dbDatabase->Connected());
    // Two boxes: the missing file by name, then the exit message. Between them the file dialog
    // opens in the folder of the missing file and is cancelled, since no answer is queued.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Boxes()[0].Text,
              "The file \"" + dir.file("gone.vantor") + "\" does not exist, please select an alternative database file.");
    EXPECT_EQ(boxes.Boxes()[1].Text, "You are not connected to a database, exiting " + GetProductName() + " !");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].InitialDir, dir.str());
    module.reset();

    // A chosen file that is no database: its error, then the one exit message.
    const String junk = dir.file("junk.vantor");
    WriteStringToFile(junk, "not a database");
    // The boxes of the first part are dropped, so the count below covers only the second start.
    boxes.Clear();
    dialogAnswers = {junk};
    // With an empty registry value the file comes from the dialog, which hands over the junk file
    // queued above.
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "");
    module.reset(New<TdmQuelm>(nullptr));
    EXPECT_FALSE(module->dbDatabase->Connected());
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Boxes()[1].Text, "You are not connected to a database, exiting " + GetProductName() + " !");
}

TEST_F(DatabaseTest, ADatabaseThatCannotBeWrittenIsReportedByNameWhenOpened)
{
    namespace fs = std::filesystem;
    // Takes the write permission from owner, group and others. The refusals expected below need
    // the system to enforce these bits, which it does not do for root.
    const auto readOnly = [](const String& path) {
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    const auto cannotWrite = [](const String& path) {
        return "The file \"" + path +
               "\" cannot be written (the file or its folder is read-only), please select an alternative database file.";
    };
    // the settings name a read-only file; in the dialog the user first picks a writable file in a
    // read-only folder, then a writable one
    const String lockedFolder = dir.file("locked");
    ForceDirectories(lockedFolder);
    const String inLockedFolder = PathJoin(lockedFolder, "Projects.vantor");
    CopyFileTo(DemoTemplate(), inLockedFolder, false);
    // The folder is locked only after the file has been copied into it, since no file can be
    // created there afterwards. The file itself stays writable: it has to be refused because of
    // its folder, where SQLite would need to create its journal.
    readOnly(lockedFolder);
    const String other = dir.file("Other.vantor");
    CopyFileTo(DemoTemplate(), other, false);
    readOnly(databaseFile);
    // The first answer is refused and the second accepted, so the dialog must come up twice. The
    // second time it starts in the folder of the file just refused.
    dialogAnswers = {inLockedFolder, other};
    StartModule();
    EXPECT_TRUE(module->dbDatabase->Connected());
    EXPECT_EQ(module->DatabaseFileName(), other);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Boxes()[0].Text, cannotWrite(databaseFile));
    EXPECT_EQ(boxes.Boxes()[1].Text, cannotWrite(inLockedFolder));
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].InitialDir, dir.str());
    EXPECT_EQ(dialogs[1].InitialDir, lockedFolder);
    // what the user does next is stored
    module->tblProjects->Open();
    module->tblProjects->Edit();
    module->tblProjects->FieldByName("DESCRIPTION")->SetAsString("Renamed");
    // Being connected does not yet show that the file can be written, so a change is actually
    // posted.
    EXPECT_NO_THROW(module->tblProjects->Post());

    // opening another database: the read-only file is refused, the current one stays open
    boxes.Clear();
    dialogAnswers = {databaseFile};
    EXPECT_TRUE(module->OpenOtherDatabase());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, cannotWrite(databaseFile));
    EXPECT_EQ(module->DatabaseFileName(), other);
    EXPECT_TRUE(module->dbDatabase->Connected());
    // The owner's rights are given back because entries of a folder without write permission
    // cannot be deleted, which would hinder the removal of the temporary folder.
    fs::permissions(lockedFolder, fs::perms::owner_all, fs::perm_options::add);
}

// ---------------------------------------------------------------- server check

TEST_F(DatabaseTest, ServerCheckFailurePaths)
{
    TfrmVantorInstall6_5 form(nullptr);
    // The form stands on the stack and is not made with New, so this step is called explicitly
    // before the caption and the layout are read.
    form.AfterConstruction();
    EXPECT_EQ(form.Caption(), GetApplicationTitle() + " - Installation of Vantor 6.5");
    EXPECT_EQ(form.lblInstallationLog->Caption(), "Installation Log:");
    // the log fills the fixed window below its label
    EXPECT_EQ(form.mmoInstallationLog->Top(), form.lblInstallationLog->Top() + form.lblInstallationLog->Height() + 3);
    EXPECT_EQ(form.mmoInstallationLog->Left() + form.mmoInstallationLog->Width(), form.ClientWidth() - 8);
    EXPECT_EQ(form.mmoInstallationLog->Top() + form.mmoInstallationLog->Height(), form.ClientHeight() - 8);
    EXPECT_TRUE(form.CheckServerInstallation());
    EXPECT_EQ(boxes.Count(), 0);

    const String notInstalled = "Vantor is not installed, contact " + GetProductName() + " / RavuzAVEDE technical support.";
    const String otherVersion = "A different version of Vantor is already installed !\r\rSee the file "
                                "ReadMeDuringInstallation.rtf for an explanation of this message.";
    const String cannot = "Cannot establish Vantor connection. Please try again.\r\rContact " + GetProductName() +
                          " / RavuzAVEDE technical support if this problem persists.";
    // From here one property of the embedded server is changed at a time, with a reset before the
    // next case, so each message can be traced to a single cause.
    EmbeddedServer().Installed = false;
    EXPECT_FALSE(form.CheckServerInstallation());
    EXPECT_EQ(BoxTexts(), std::vector<String>{notInstalled});

    ResetEmbeddedServer();
    // No waiting for the guardian in a test. The value is set again after each reset.
    EmbeddedServer().GuardianWaitMs = 0;
    EmbeddedServer().Version = "WI-V6.5.0.2";
    boxes.Clear();
    EXPECT_FALSE(form.CheckServerInstallation());
    EXPECT_EQ(BoxTexts(), std::vector<String>{otherVersion});

    // Installed but not running: the guardian is started once and the check passes quietly.
    ResetEmbeddedServer();
    EmbeddedServer().GuardianWaitMs = 0;
    EmbeddedServer().Running = false;
    std::vector<String> started;
    // Takes the place of starting the real program: it records the command line and marks the
    // server as running, which the check needs in order to succeed. Comparing started with a
    // single entry also shows that the guardian was called only once.
    EmbeddedServer().StartGuardian = [&](const String& program, const String& args, const String&) {
        started.push_back(program + " " + args);
        EmbeddedServer().Running = true;
    };
    boxes.Clear();
    EXPECT_TRUE(form.CheckServerInstallation());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(started, std::vector<String>{dir.file("install") + "/vantorguard -a"});

    // A missing test database: the internal error for both attempts, then the final message.
    DeleteFile(PathJoin(PathJoin(dir.file("install"), "Bin"), "ConnectionTest.vantor"));
    boxes.Clear();
    EXPECT_FALSE(form.CheckServerInstallation());
    const String internal = "Internal error, connection test file " + dir.file("install") +
                            "/Bin/ConnectionTest.vantor does not exist.";
    // The check makes two attempts, and each reports the missing file. The general message comes
    // once at the end.
    EXPECT_EQ(BoxTexts(), (std::vector<String>{internal, internal, cannot}));

    // The module gives up with its own message when the check fails.
    boxes.Clear();
    // The test file is still missing, so the check made by the module fails as well. The module
    // then gives up before it gets to a project database.
    module.reset(New<TdmQuelm>(nullptr));
    EXPECT_FALSE(module->dbDatabase->Connected());
    EXPECT_EQ(boxes.Last().Text, "Vantor installation not finished, exiting " + GetProductName() + " !");
}

// ---------------------------------------------------------------- upgrade

TEST_F(DatabaseTest, UpgradeRunsStepsUntilOneFailsAndLeavesTheDatabaseConsistent)
{
    // Sets the version back so that the steps 84 to 88 are due. The script in Memo(n) takes a
    // database from version n to n + 1.
    Exec(databaseFile, "UPDATE DBINFO SET DBVERSION=84");
    TDatabase db;
    TDBConnector(databaseFile).ConfigureDatabase(db, "TestConnection");
    db.Open();
    TfrmDBUpdate form(nullptr);
    form.SetDatabase(&db);
    // Shows what a script may hold: a comment line and blank lines are skipped, a statement may
    // span several lines, and a marker alone on its line ends it, in capitals or not.
    form.Memo(84).SetText("// a comment\n\nCREATE TABLE STEPLOG (\n  STEP INTEGER NOT NULL\n)\n<execute>\n"
                          "INSERT INTO STEPLOG VALUES (84)\n<COMMIT>\n");
    form.Memo(85).SetText("INSERT INTO STEPLOG VALUES (85)\n <EXECUTE>\n"); // a marker with a blank is SQL text
    form.Memo(86).SetText("INSERT INTO STEPLOG VALUES (86)\n<EXECUTE>\nUPDATE RUNS SET MAXITSWA=99\n<EXECUTE>\n");
    // Without any marker the text up to the end of the script still counts as a statement. The
    // five rows found at the end include those of steps 87 and 88.
    form.Memo(87).SetText("INSERT INTO STEPLOG VALUES (87)\n");
    form.Memo(88).SetText("INSERT INTO STEPLOG VALUES (88)\n");
    EXPECT_TRUE(form.NeedsUpgrade(false));
    // The check for an upgrade leaves the connection closed, so UpgradeDatabase starts from a
    // closed one and opens it itself.
    EXPECT_FALSE(db.Connected());
    boxes.Clear();
    form.UpgradeDatabase();
    const std::vector<String> texts = BoxTexts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[0], "This database is about to be upgraded to version 85.\r(Change print variable AmaErrMic).\r\r"
                        "Please be patient, this could take some time.");
    EXPECT_EQ(texts[1], "This database is succesfully upgraded to version 85.\r(Change print variable AmaErrMic).");
    // Step 85: its one statement ends in " <EXECUTE>", which is SQL text and fails.
    EXPECT_NE(texts[3].find(" database update error !\r"), String::npos);
    EXPECT_NE(texts[3].find("database could not be updated to version 86.\r"), String::npos);
    EXPECT_NE(texts[3].find("\r\rSQL= \"INSERT INTO STEPLOG VALUES (85)\r\n <EXECUTE>\", Message= \""), String::npos);
    EXPECT_EQ(texts[4], "This database could not be upgraded to version 86.");
    EXPECT_EQ(texts.back(), "This database with version 85 could not be upgraded by this version of " +
                                GetProductName() + " to database version 89.");
    EXPECT_FALSE(db.Connected());

    // Opened again to see what was really stored. Step 84 was completed and stays, so the version
    // is 85 although the run as a whole failed.
    db.Open();
    EXPECT_EQ(form.GetDatabaseVersion(), 85);
    TQuery q;
    q.SetDatabase(&db);
    q.SQL.SetText("SELECT STEP FROM STEPLOG ORDER BY STEP");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1); // only step 84's row: the failed step left nothing
    EXPECT_EQ(q.Fields(0)->AsInteger(), 84);
    q.Close();

    // Repaired, the remaining steps run; step 86 fails on a rule and is rolled back whole.
    form.Memo(85).SetText("INSERT INTO STEPLOG VALUES (85)\n");
    boxes.Clear();
    form.UpgradeDatabase();
    db.Open();
    // Step 85 was stored and step 86 was not. Its INSERT was accepted, but its second statement
    // sets MAXITSWA to 99, beyond the limit of 30, so the row 86 is taken back with it and two
    // rows remain: 84 and 85.
    EXPECT_EQ(form.GetDatabaseVersion(), 86);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.Close();
    form.Memo(86).SetText("INSERT INTO STEPLOG VALUES (86)\n<EXECUTE>\nUPDATE RUNS SET MAXITSWA=20");
    boxes.Clear();
    form.UpgradeDatabase();
    // After a complete upgrade the connection stays open, whereas after a failed step it is
    // closed.
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(form.GetDatabaseVersion(), 89);
    q.Open();
    // One row for each of the steps 84 to 88. Steps done in an earlier run are not repeated, or
    // there would be more.
    EXPECT_EQ(q.RecordCount(), 5);
    EXPECT_FALSE(form.NeedsUpgrade(true));
}

TEST_F(DatabaseTest, UpgradeFromTheConnectorAsksOnceAndLeavesADatabaseItCannotBringUpAsItWas)
{
    // Refusing the upgrade: no connection, no further question.
    Exec(databaseFile, "UPDATE DBINFO SET DBVERSION=88");
    boxes.Clear();
    boxes.Answer("Cancel");
    StartModule();
    EXPECT_FALSE(module->dbDatabase->Connected());
    // The question about the upgrade and the exit message, with nothing in between.
    EXPECT_EQ(boxes.Count(), 2);
    module.reset();
    std::vector<String> texts;

    // Steps whose statements this program does not carry: no step runs (not even the ones it
    // holds, 77 here), the message names both versions and the first missing step, and the file
    // is the same bytes as before.
    const struct {
        int version;
        // The first step without statements, which need not be the step from the stored version:
        // 77 can be taken to 78, so the gap named is 78 to 79. The step from 76 reads its
        // statements from a file in the Updates folder, which this test does not provide, so there
        // the gap is the very first step.
        const char* missing;
    } lacking[] = {{88, "88 to 89"}, {77, "78 to 79"}, {76, "76 to 77"}, {5, "5 to 6"}};
    for (const auto& c : lacking) {
        SCOPED_TRACE(c.version);
        Exec(databaseFile, "UPDATE DBINFO SET DBVERSION=" + IntToStr(c.version));
        // Read after the version has been set, so the comparison covers only what the module does
        // to the file.
        const String before = ReadFileToString(databaseFile);
        boxes.Clear();
        boxes.Answer("OK");
        StartModule();
        EXPECT_FALSE(module->dbDatabase->Connected());
        texts = BoxTexts();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[1], "This database with version " + IntToStr(c.version) + " cannot be upgraded by this version of " +
                                GetProductName() + " to database version 89: the statements of the step from version " +
                                c.missing + " are not part of this program.\rThe database is left as it was.");
        EXPECT_EQ(texts[2], "You are not connected to a database, exiting " + GetProductName() + " !");
        module.reset();
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print the whole contents of both
        // files on a difference.
        EXPECT_TRUE(ReadFileToString(databaseFile) == before);
    }
}

// A file that cannot be a project database of this program is refused at open with one message
// that names it and says what is wrong in the user's words, and its bytes stay as they were.
TEST_F(DatabaseTest, DamagedForeignAndNewerFilesAreNamedWithWhatIsWrongAndLeftAsTheyAre)
{
    const String demo = ReadFileToString(DemoTemplate());
    const String half = std::to_string(demo.size() / 2);
    // make spoils a fresh demo copy at the path it is given. says is the text expected right
    // behind the file name and begins with the closing quote of that name.
    struct Case {
        const char* name;
        std::function<void(const String&)> make;
        String says;
    };
    // The cases go from files that are no database at all, through foreign ones, to project
    // databases with a wrong version or missing parts. Half a demo file still has its header, so
    // both sizes can be named; 40 bytes are less than SQLite's header of 100, so there only the
    // length is told.
    const Case cases[] = {
        {"empty", [](const String& f) { WriteStringToFile(f, ""); }, "\" is empty: it cannot be opened"},
        {"zeros", [](const String& f) { WriteStringToFile(f, String(8192, '\0')); },
         "\" holds only zero bytes where a database has its header (it is damaged): it cannot be opened"},
        {"half", [&](const String& f) { WriteStringToFile(f, demo.substr(0, demo.size() / 2)); },
         "\" is truncated: it holds " + half + " of the " + std::to_string(demo.size()) + " bytes its header declares"},
        {"header only", [&](const String& f) { WriteStringToFile(f, demo.substr(0, 40)); },
         "\" is truncated: it holds 40 bytes, less than a database's header"},
        {"text", [](const String& f) { WriteStringToFile(f, "Łódź is no database, just a line of text\n"); },
         "\" is not a database: it cannot be opened"},
        {"another database",
         [this](const String& f) {
             // Emptied first because the path holds a copy of the demo. SQLite takes an empty file
             // for a new database, so afterwards the file contains nothing but the table NOTES.
             WriteStringToFile(f, "");
             Exec(f, "CREATE TABLE NOTES (TEXT VARCHAR(20))");
         },
         "\" is a database, but no project database: it has no table DBINFO"},
        {"no version", [this](const String& f) { Exec(f, "DELETE FROM DBINFO"); },
         "\" holds no version (its table DBINFO is empty): it cannot be opened and is left as it is."},
        {"version past every range", [this](const String& f) { Exec(f, "UPDATE DBINFO SET DBVERSION=1e300"); },
         "\" holds no valid version number (in its table DBINFO): it cannot be opened"},
        {"newer", [this](const String& f) { Exec(f, "UPDATE DBINFO SET DBVERSION=90"); },
         "\" is of version 90, newer than this version of " + GetProductName() + " knows (89): it needs a newer version of " +
             GetProductName() + ". It is left as it is."},
        {"missing column",
         [this](const String& f) {
             // Two columns in two tables, so the message has to list everything that is missing
             // and not stop at the first find.
             Exec(f, "ALTER TABLE METEOSTATIONS DROP COLUMN COMMENTS");
             Exec(f, "ALTER TABLE RUNS DROP COLUMN REALFORMAT");
         },
         "\" lacks what this version of " + GetProductName() +
             " uses:\r  column COMMENTS of table METEOSTATIONS\r  column REALFORMAT of table RUNS\r\rIt cannot be opened "
             "and is left as it is."},
        {"missing table", [this](const String& f) { Exec(f, "DROP TABLE RUNPRINTVERTPROFDATES"); },
         "\" lacks what this version of " + GetProductName() + " uses:\r  table RUNPRINTVERTPROFDATES\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String file = dir.file(String("K\xF6ln ") + c.name + ".vantor"); // "Köln" in the code page
        CopyFileTo(DemoTemplate(), file, false);
        c.make(file);
        // Read after make, so the spoiled state is what has to survive the attempt to open it.
        const String before = ReadFileToString(file);
        boxes.Clear();
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, file);
        module.reset(New<TdmQuelm>(nullptr));
        EXPECT_FALSE(module->dbDatabase->Connected());
        const std::vector<String> texts = BoxTexts();
        ASSERT_EQ(texts.size(), 2u);
        // The quoted path and the explanation must stand directly together, which also checks that
        // a name with a letter beyond ASCII reaches the message unchanged.
        EXPECT_NE(texts[0].find("\"" + file + c.says), String::npos) << texts[0];
        // Words of the engine must not leak into a message meant for the user.
        for (const char* engineWords : {"no such", "network request", "localhost", "SQL"})
            EXPECT_EQ(texts[0].find(engineWords), String::npos) << texts[0];
        EXPECT_EQ(texts[1], "You are not connected to a database, exiting " + GetProductName() + " !");
        module.reset();
        EXPECT_TRUE(ReadFileToString(file) == before);
        // A journal left beside the file would mean that a write had been started on it.
        EXPECT_FALSE(FileExists(file + "-journal"));
    }
}

// The step from 76 to 77 takes its statements from a text file, one per line. A line that fails is
// reported but does not stop the step, unlike the steps held in memos, which are rolled back
// whole.
TEST_F(DatabaseTest, TheFileStepRunsEveryLineAndSetsVersion77)
{
    const String updates = dir.file("install") + "/Updates";
    ForceDirectories(updates);
    WriteStringToFile(updates + "/Update_76_77.txt",
                      "UPDATE METEODATA SET ETREF=1.5 WHERE METEOSTATIONCODE='Brimvek' AND MDATE='2000-01-01'\n"
                      "UPDATE NOSUCHTABLE SET X=1\n"
                      "UPDATE METEODATA SET ETREF=2.5 WHERE METEOSTATIONCODE='Olvasto' AND MDATE='2000-01-01'\n");
    Exec(databaseFile, "UPDATE DBINFO SET DBVERSION=76");
    TDatabase db;
    TDBConnector(databaseFile).ConfigureDatabase(db, "TestConnection");
    db.Open();
    TfrmDBUpdate form(nullptr);
    form.SetDatabase(&db);
    // All later steps need some statement, as the upgrade is refused when one is missing. These
    // harmless ones let it run on to version 89.
    for (int n = 77; n < 89; ++n)
        form.Memo(n).SetText("UPDATE DBINFO SET WEBSITE='step " + IntToStr(n) + "'\n");
    form.UpgradeDatabase();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(form.GetDatabaseVersion(), 89);
    int errors = 0;
    // Adds one for each box that mentions the table, so the failing line must be reported exactly
    // once.
    for (const String& text : BoxTexts())
        errors += text.find("NOSUCHTABLE") != String::npos;
    EXPECT_EQ(errors, 1);
    TQuery q;
    q.SetDatabase(&db);
    q.SQL.SetText("SELECT SUM(ETREF) FROM METEODATA WHERE MDATE='2000-01-01'");
    q.Open();
    // The sum runs over all stations on that date: 1.5 from the line before the failing one plus
    // 2.5 from the line after it. If the step had stopped or been rolled back at the error, it
    // would differ.
    EXPECT_DOUBLE_EQ(q.Fields(0)->AsFloat(), 4.0);
}

// ---------------------------------------------------------------- the user's demo database

TEST_F(DatabaseTest, FirstStartMakesTheUsersDemoDatabase)
{
    setenv("QUELM_DATA_DIR", dir.file("data").c_str(), 1);
    const String expected = PathJoin(dir.file("data"), "Projects.vantor");
    EXPECT_EQ(DefaultDemoDatabasePath(), expected);
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, databaseFile);
    // Goes through the states of the registered value in turn: an existing file is kept, a missing
    // file is kept too and nothing is created, and only an empty value leads to a new database,
    // whose path is then registered.
    EXPECT_EQ(ProvideDemoDatabase(), databaseFile); // the registered file exists: kept

    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, dir.file("removed.vantor"));
    EXPECT_EQ(ProvideDemoDatabase(), dir.file("removed.vantor")); // the connection reports it
    EXPECT_FALSE(FileExists(expected));
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "");
    EXPECT_EQ(ProvideDemoDatabase(), expected);
    EXPECT_TRUE(FileExists(expected));
    // No file under the .part name may remain beside the finished database.
    EXPECT_FALSE(FileExists(expected + ".part"));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), expected);
    EXPECT_THROW(CreateProjectDatabase(expected, true), EInOutError); // never overwritten
    EXPECT_EQ(ProvideDemoDatabase(), expected);
    // The variable belongs to the process and would reach later tests. With it gone, the module
    // below can find the database only through the registry value.
    unsetenv("QUELM_DATA_DIR");

    module.reset(New<TdmQuelm>(nullptr));
    EXPECT_TRUE(module->dbDatabase->Connected());
    EXPECT_EQ(module->DatabaseFileName(), expected);
    EXPECT_EQ(boxes.Count(), 0);
}

// The build's demo database is a template: the user works in a copy of their own that no
// later build or install touches.
TEST_F(DatabaseTest, TheUsersCopyOfTheDemoDatabaseOutlivesANewTemplate)
{
    const String templateFile = dir.file("build/demo/Projects.vantor");
    ForceDirectories(ExtractFileDir(templateFile));
    CopyFileTo(DemoTemplate(), templateFile, false);
    // The machine-wide value names the template, as an installation would. The user's own value is
    // filled from it at the first start.
    WriteRegistryString(HKEY_LOCAL_MACHINE, REG_DATABASE, templateFile);
    const String own = DefaultDemoDatabasePath();
    auto runName = [](const String& file) {
        TDatabase db;
        db.Params.Add("SERVER NAME=" + file);
        db.Open();
        TQuery q;
        q.SetDatabase(&db);
        q.SQL.SetText("SELECT NAME FROM RUNS WHERE RUNID=1");
        q.Open();
        return q.Fields(0)->AsString();
    };
    // Repeats the program's start in its order: fill the user's value, replace the template by the
    // user's copy, then connect. The module has to come last because it reads the value the other
    // two settle. The ASSERT leaves only this lambda, not the test.
    auto start = [&] {
        module.reset();
        SeedUserDatabaseValue();
        ProvideDemoDatabase();
        module.reset(New<TdmQuelm>(nullptr));
        ASSERT_TRUE(module->dbDatabase->Connected());
    };

    // first start: the template's path is seeded, and the user's copy is what opens
    start();
    EXPECT_EQ(module->DatabaseFileName(), own);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), own);
    module->tblProjects->Open();
    module->tblRuns->Open();
    LocateIntegerKey(module->tblRuns, 1);
    module->tblRuns->Edit();
    module->tblRuns->FieldByName("NAME")->SetAsString("my own run");
    // A change made by the program: it turns off the lock guard and the question that would
    // otherwise come with Post.
    module->ConfirmOff();
    module->tblRuns->Post();

    // a rebuild with changed demo SQL replaces the template
    module.reset();
    DeleteFile(templateFile);
    CopyFileTo(DemoTemplate(), templateFile, false);
    {
        TDatabase db;
        db.Params.Add("SERVER NAME=" + templateFile);
        db.Open();
        // Gives the new template a different run name, so that a copy made from it could be told
        // from the user's own.
        db.ExecSql("UPDATE RUNS SET NAME='new demo' WHERE RUNID=1");
    }

    start();
    EXPECT_EQ(module->DatabaseFileName(), own);
    // The module lets go of the user's file before runName opens it on a connection of its own.
    module.reset();
    EXPECT_EQ(runName(own), "my own run");
    EXPECT_EQ(runName(templateFile), "new demo");

    // a user whose value still names the template (as earlier builds registered it) moves to
    // the copy, which is not replaced when it exists
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, templateFile);
    EXPECT_EQ(ProvideDemoDatabase(), own);
    EXPECT_EQ(runName(own), "my own run");
    EXPECT_FALSE(FileExists(own + ".part"));
    EXPECT_EQ(boxes.Count(), 0);
}

// The editors offer these options by name, so a row without one would appear as an empty entry.
TEST_F(DatabaseTest, OptionListsThatEditorsShowByNameHaveANameForEveryRow)
{
    TDatabase db;
    db.Params.Add("SERVER NAME=" + databaseFile);
    db.Open();
    for (const char* table : {"OPTSHAPEGRWLEVS", "OPTCOFFRES", "CROPEVENTS", "APPLICATIONTYPES", "OPTDRAINAGETYPES"}) {
        SCOPED_TRACE(table);
        TQuery q;
        q.SetDatabase(&db);
        // The second number counts the rows without a usable name. COALESCE turns null into an
        // empty string and TRIM removes blanks, so null, empty and blank names all count.
        q.SQL.SetText(String("SELECT COUNT(*), SUM(CASE WHEN TRIM(COALESCE(NAME,''))='' THEN 1 ELSE 0 END) FROM ") + table);
        q.Open();
        // An empty option table would have no nameless rows either, so the number of rows is
        // checked as well.
        EXPECT_GT(q.Fields(0)->AsInteger(), 0);
        EXPECT_EQ(q.Fields(1)->AsInteger(), 0);
        EXPECT_EQ(db.TableInfo(table)->Column("NAME")->size, 100);
    }
    // a drainage type's name is what the drainage editor stores as its code
    EXPECT_NO_THROW(db.ExecSql("UPDATE DRAINAGES SET OPTDRAINAGETYPECODE=(SELECT NAME FROM OPTDRAINAGETYPES "
                               "WHERE OPTDRAINAGETYPECODE='Tube')"));
}

} // namespace

// The build makes the demo database with this program, in a build folder that may lie in a folder
// named beyond ASCII: the file is written where the argument names it (it went to a folder of
// mangled name, and the program said it had done its work).
TEST(DemoDatabaseProgram, WritesTheFileItsArgumentNamesInAFolderBeyondAscii)
{
    quelmtest::TempDir temp;
    // The two escaped bytes are one letter in UTF-8. The test does not create this folder, so the
    // program has to make it before it can write the file.
    const std::filesystem::path file = temp.path() / "Ablage K\xC3\xB6ln" / "Projects.vantor";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0"); // as the build runs it
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QString::fromUtf8(MAKE_DEMO_DATABASE_PROGRAM), {"--empty", QString::fromStdString(file.string())});
    // Stops the test if the program could not start or has not ended within 60 seconds, as there
    // would be no meaningful exit code to read.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // An exit code of 0 is not enough: the file must exist under exactly the path that was passed.
    EXPECT_TRUE(std::filesystem::exists(file));
}
