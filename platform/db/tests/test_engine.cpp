#include "platform/db/DBTables.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <QProcess>

#include <climits>
#include <functional>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const char* kSchema = R"sql(
CREATE TABLE SCHEMES (
  SCHEMECODE   VARCHAR(10) NOT NULL,
  DESCRIPTION  VARCHAR(20),
  LOCKED       VARCHAR(3) NOT NULL,
  CONSTRAINT SCHEMES_PK PRIMARY KEY (SCHEMECODE),
  CONSTRAINT SCHEMES_UQ UNIQUE (DESCRIPTION),
  CONSTRAINT SCHEMES_1 CHECK (UPPER(LOCKED) IN ('YES','NO'))
);
CREATE TABLE EVENTS (
  SCHEMECODE  VARCHAR(10) NOT NULL,
  MDATE       TIMESTAMP NOT NULL,
  AMOUNT      DOUBLE PRECISION,
  REPEATS     INTEGER,
  CONSTRAINT EVENTS_PK PRIMARY KEY (SCHEMECODE, MDATE),
  CONSTRAINT EVENTS_FK_1 FOREIGN KEY (SCHEMECODE) REFERENCES SCHEMES (SCHEMECODE) ON UPDATE CASCADE,
  CONSTRAINT RC_EVENTS CHECK (AMOUNT IS NULL OR AMOUNT >= 0)
);
INSERT INTO SCHEMES VALUES ('No', 'No scheme', 'Yes');
INSERT INTO SCHEMES VALUES ('Wet', 'Wet summers', 'Yes');
INSERT INTO SCHEMES VALUES ('dry', 'Dry summers', 'No');
INSERT INTO EVENTS VALUES ('Wet', '2001-06-01', 10, 1);
INSERT INTO EVENTS VALUES ('Wet', '2001-05-01', 5, 2);
INSERT INTO EVENTS VALUES ('dry', '2002-07-01', 1.5, 3);
)sql";

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("test.vantor");
        WriteStringToFile(path_, "");
        db_.SetDatabaseName("EngineTest");
        db_.Params.Add("SERVER NAME=" + path_);
        db_.Open();
        ExecuteSqlScript(db_, kSchema);
    }

    // Runs `action`, expects an engine error and returns it.
    static EDBEngineError Failure(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const EDBEngineError& e) {
            return e;
        }
        ADD_FAILURE() << "no engine error";
        return EDBEngineError({});
    }

    quelmtest::TempDir dir_;
    String path_;
    TDatabase db_;
};

TEST_F(Engine, TableReturnsRowsInIndexOrderAndMasterRange)
{
    TTable schemes;
    schemes.DatabaseName = "EngineTest";
    schemes.TableName = "Schemes";
    schemes.IndexFieldNames = "SCHEMECODE";
    TDataSource dsSchemes(&schemes);
    TTable events;
    events.DatabaseName = "EngineTest";
    events.TableName = "Events";
    events.IndexFieldNames = "SCHEMECODE;MDATE";
    events.SetMasterSource(&dsSchemes);
    events.MasterFields = "SchemeCode";
    schemes.Open();
    events.Open();

    // Binary order: upper case before lower case, as the file sorts texts.
    EXPECT_EQ(schemes.FieldByName("SCHEMECODE")->AsString(), "No");
    EXPECT_EQ(events.RecordCount(), 0);
    schemes.Next();
    EXPECT_EQ(schemes.FieldByName("SchemeCode")->AsString(), "Wet");
    ASSERT_EQ(events.RecordCount(), 2);
    EXPECT_EQ(events.FieldByName("MDATE")->AsDateTime(), EncodeDate(2001, 5, 1));
    events.Next();
    EXPECT_EQ(events.FieldByName("AMOUNT")->AsFloat(), 10.0);
    events.Next();
    EXPECT_TRUE(events.Eof());

    // A new detail row starts with its master's key.
    events.Insert();
    EXPECT_EQ(events.FieldByName("SCHEMECODE")->AsString(), "Wet");
    events.FieldByName("MDATE")->SetAsDateTime(EncodeDate(2001, 5, 15));
    events.Post();
    EXPECT_EQ(events.RecNo(), 2); // placed between the two other rows
    schemes.Close();
    events.Refresh(); // without an open master the detail shows every row
    EXPECT_EQ(events.RecordCount(), 4);
}

// Tearing down master-detail links never throws, whichever goes first, even where a detail
// cannot reload any more (its table is gone, as when the connection has gone away).
TEST_F(Engine, TearingDownMasterDetailLinksNeverThrows)
{
    for (const char* first : {"master", "source", "detail"}) {
        SCOPED_TRACE(first);
        ExecuteSqlScript(db_, "DROP TABLE IF EXISTS EVENTS2; CREATE TABLE EVENTS2 AS SELECT * FROM EVENTS;");
        auto schemes = std::make_unique<TTable>();
        schemes->DatabaseName = "EngineTest";
        schemes->TableName = "Schemes";
        schemes->IndexFieldNames = "SCHEMECODE";
        auto dsSchemes = std::make_unique<TDataSource>(schemes.get());
        auto events = std::make_unique<TTable>();
        events->DatabaseName = "EngineTest";
        events->TableName = "Events2";
        events->IndexFieldNames = "SCHEMECODE;MDATE";
        events->SetMasterSource(dsSchemes.get());
        events->MasterFields = "SchemeCode";
        schemes->Open();
        events->Open();
        ExecuteSqlScript(db_, "DROP TABLE EVENTS2;");
        // a destructor that throws ends the program
        if (std::string(first) == "master")
            schemes.reset();
        else if (std::string(first) == "source")
            dsSchemes.reset();
        else
            events.reset();
        events.reset();
        dsSchemes.reset();
        schemes.reset();
    }
}

TEST_F(Engine, LocateFiltersAndBookmarks)
{
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "SCHEMES";
    t.IndexFieldNames = "SCHEMECODE";
    t.Open();
    struct Case {
        const char* fields;
        std::vector<Variant> values;
        TLocateOptions options;
        bool found;
        const char* code;
    } cases[] = {
        {"SCHEMECODE", {QString("wet")}, loCaseInsensitive, true, "Wet"},
        {"SCHEMECODE", {QString("wet")}, 0, false, nullptr},
        {"SCHEMECODE;LOCKED", {QString("DRY"), QString("no")}, loCaseInsensitive, true, "dry"},
        {"DESCRIPTION", {QString("wet s")}, loCaseInsensitive | loPartialKey, true, "Wet"},
    };
    for (const Case& c : cases) {
        t.First();
        EXPECT_EQ(t.Locate(c.fields, c.values, c.options), c.found) << c.fields;
        if (c.found)
            EXPECT_EQ(t.FieldByName("SCHEMECODE")->AsString(), c.code);
        else
            EXPECT_EQ(t.RecNo(), 1); // a failed locate does not move
    }

    TBookmark mark = t.GetBookmark();
    t.First();
    t.GotoBookmark(mark);
    EXPECT_EQ(t.FieldByName("SCHEMECODE")->AsString(), "Wet");

    t.FilterOptions = foCaseInsensitive;
    t.SetFilter("SchemeCode <> 'NO' and Locked = 'yes'");
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("SCHEMECODE")->AsString(), "Wet");
    t.FilterOptions = 0;
    t.SetFilter("Locked = 'yes'");
    EXPECT_EQ(t.RecordCount(), 0);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 3);
}

TEST_F(Engine, EventsFireInTheFrameworkOrder)
{
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "SCHEMES";
    t.IndexFieldNames = "SCHEMECODE";
    std::vector<String> log;
    auto note = [&log](const char* what) { return [&log, what](TDataSet*) { log.push_back(what); }; };
    t.BeforeInsert = note("BeforeInsert");
    t.OnNewRecord = note("OnNewRecord");
    t.AfterInsert = note("AfterInsert");
    t.BeforeEdit = note("BeforeEdit");
    t.AfterEdit = note("AfterEdit");
    t.BeforePost = note("BeforePost");
    t.AfterPost = note("AfterPost");
    t.BeforeCancel = note("BeforeCancel");
    t.AfterCancel = note("AfterCancel");
    t.BeforeDelete = note("BeforeDelete");
    t.AfterDelete = note("AfterDelete");
    t.Open();

    t.Insert();
    t.FieldByName("SCHEMECODE")->SetAsString("Zz");
    t.FieldByName("LOCKED")->SetAsString("No");
    t.Post();
    t.Edit();
    t.FieldByName("DESCRIPTION")->SetAsString("changed");
    t.Cancel();
    t.Delete();
    EXPECT_EQ(log, (std::vector<String>{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost",
                                        "BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeDelete",
                                        "AfterDelete"}));
    EXPECT_EQ(t.RecordCount(), 3);

    // A refused post (a handler aborts) leaves the record in edit state with its changes.
    t.BeforePost = [](TDataSet*) { Abort(); };
    t.Edit();
    t.FieldByName("DESCRIPTION")->SetAsString("kept");
    EXPECT_THROW(t.Post(), EAbort);
    EXPECT_EQ(t.State(), dsEdit);
    EXPECT_EQ(t.FieldByName("DESCRIPTION")->AsString(), "kept");
}

TEST_F(Engine, AssignmentsAreCheckedAgainstDeclaredWidthAndType)
{
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "EVENTS";
    t.Open();
    t.Edit();
    EXPECT_THROW(t.FieldByName("SCHEMECODE")->SetAsString("ABCDEFGHIJK"), EDBEngineError); // 11 > 10
    t.FieldByName("SCHEMECODE")->SetAsString("ABCDEFGHIJ");
    EXPECT_THROW(t.FieldByName("AMOUNT")->SetAsString("lots"), EConvertError);
    EXPECT_THROW(t.FieldByName("REPEATS")->SetAsString("2.5"), EConvertError);
    EXPECT_THROW(t.FieldByName("MDATE")->SetAsString("not a date"), EConvertError);
    t.FieldByName("AMOUNT")->SetAsString("2.25");
    EXPECT_EQ(t.FieldByName("AMOUNT")->AsFloat(), 2.25);
    t.FieldByName("AMOUNT")->SetAsString("");
    EXPECT_TRUE(t.FieldByName("AMOUNT")->IsNull());
    t.Cancel();
    EXPECT_EQ(t.FieldByName("SCHEMECODE")->AsString(), "Wet");
}

TEST_F(Engine, ConstraintViolationsNameTheConstraint)
{
    struct Case {
        const char* sql;
        uint8_t category;
        const char* name;
        const char* second;
    } cases[] = {
        {"UPDATE EVENTS SET AMOUNT=-1", kCategoryGeneralSql, "RC_EVENTS",
         "Operation violates CHECK constraint RC_EVENTS on view or table EVENTS"},
        {"INSERT INTO SCHEMES VALUES ('No', 'x', 'No')", kCategoryIntegrity, "SCHEMES_PK",
         "violation of PRIMARY or UNIQUE KEY constraint \"SCHEMES_PK\" on table \"SCHEMES\""},
        {"UPDATE SCHEMES SET DESCRIPTION='Wet summers' WHERE SCHEMECODE='No'", kCategoryIntegrity, "SCHEMES_UQ",
         "violation of PRIMARY or UNIQUE KEY constraint \"SCHEMES_UQ\" on table \"SCHEMES\""},
        {"INSERT INTO EVENTS VALUES ('Nowhere', '2001-01-01', 1, 1)", kCategoryIntegrity, "EVENTS_FK_1",
         "violation of FOREIGN KEY constraint \"EVENTS_FK_1\" on table \"EVENTS\""},
        {"DELETE FROM SCHEMES WHERE SCHEMECODE='Wet'", kCategoryIntegrity, "EVENTS_FK_1",
         "violation of FOREIGN KEY constraint \"EVENTS_FK_1\" on table \"EVENTS\""},
    };
    for (const Case& c : cases) {
        EDBEngineError e = Failure([&] { db_.ExecSql(c.sql); });
        ASSERT_GE(e.ErrorCount(), 2) << c.sql;
        EXPECT_EQ(e.Errors(0).Category(), c.category) << c.sql;
        EXPECT_EQ(e.Errors(1).Message, c.second) << c.sql;
        EXPECT_EQ(e.ConstraintName(), c.name);
        // What the application's handler does: the text between " CONSTRAINT " and " ON ".
        const String upper = UpperCase(e.Errors(1).Message);
        const size_t from = upper.find(" CONSTRAINT ") + 12;
        String name = upper.substr(from, upper.find(" ON ") - from);
        if (!name.empty() && name.front() == '"')
            name = name.substr(1, name.size() - 2);
        EXPECT_EQ(name, UpperCase(c.name));
    }
    // Nothing of the failed statements stayed behind.
    TQuery q;
    q.SetDatabase(&db_);
    q.SQL.Add("SELECT COUNT(*) AS N FROM EVENTS WHERE AMOUNT < 0 OR SCHEMECODE = 'Nowhere'");
    q.Open();
    EXPECT_EQ(q.FieldByName("N")->AsInteger(), 0);
}

TEST_F(Engine, PostErrorsReachTheHandler)
{
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "SCHEMES";
    t.Open();
    bool seen = false;
    t.OnPostError = [&](TDataSet* ds, EDatabaseError& e, TDataAction& action) {
        seen = dynamic_cast<EDBEngineError*>(&e) != nullptr;
        ds->Cancel();
        action = daAbort;
    };
    t.Insert();
    t.FieldByName("SCHEMECODE")->SetAsString("Wet");
    t.FieldByName("LOCKED")->SetAsString("No");
    EXPECT_THROW(t.Post(), EAbort);
    EXPECT_TRUE(seen);
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.RecordCount(), 3);
}

TEST_F(Engine, DatesCompareExactlyWithDateLiterals)
{
    TQuery q;
    q.DatabaseName = "EngineTest";
    q.SQL.Add("SELECT COUNT(*) AS MVALUE FROM EVENTS WHERE SCHEMECODE='Wet' AND   MDATE<='2001-06-01'");
    q.Open();
    EXPECT_EQ(q.FieldByName("MVALUE")->AsInteger(), 2);
    q.Close();
    q.SQL.Clear();
    q.SQL.Add("SELECT MAX(MDATE) AS MVALUE FROM EVENTS WHERE SCHEMECODE=:qName");
    q.ParamByName("qName")->SetAsString("Wet");
    q.Open();
    EXPECT_EQ(q.FieldByName("MVALUE")->AsDateTime(), EncodeDate(2001, 6, 1));
    q.Close();
    // A date written through a field is stored as the day itself.
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "EVENTS";
    t.Open();
    t.Insert();
    t.FieldByName("SCHEMECODE")->SetAsString("No");
    t.FieldByName("MDATE")->SetAsDateTime(EncodeDate(2003, 2, 5));
    t.Post();
    q.SQL.Clear();
    q.SQL.Add("SELECT AMOUNT FROM EVENTS WHERE MDATE='2003-02-05'");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_TRUE(q.FieldByName("AMOUNT")->IsNull());
}

// A query opened again reads its statement's rows anew: with other parameter values, after
// writes and data-definition statements of the same connection, and after a new connection.
TEST_F(Engine, QueriesOpenedAgainReadTheirRowsAnew)
{
    auto count = [&](const String& scheme) {
        TQuery q;
        q.SetDatabase(&db_);
        q.SQL.Add("SELECT COUNT(*) AS N FROM EVENTS WHERE SCHEMECODE=:qName");
        q.ParamByName("qName")->SetAsString(scheme);
        q.Open();
        return q.FieldByName("N")->AsInteger();
    };
    const int wet = count("Wet"), dry = count("dry");
    EXPECT_EQ(wet, 2);
    EXPECT_EQ(count("Wet"), wet);
    EXPECT_EQ(count("dry"), dry);
    // the statement read before neither holds the table nor misses the rows written since
    db_.ExecSql("DELETE FROM EVENTS WHERE SCHEMECODE='Wet'");
    EXPECT_EQ(count("Wet"), 0);
    db_.ExecSql("CREATE TABLE KEPT (SCHEMECODE VARCHAR(10))");
    auto kept = [&] {
        TQuery q;
        q.SetDatabase(&db_);
        q.SQL.Add("SELECT * FROM KEPT");
        q.Open();
        return q.FieldCount();
    };
    EXPECT_EQ(kept(), 1);
    db_.ExecSql("ALTER TABLE KEPT ADD COLUMN AMOUNT DOUBLE PRECISION");
    EXPECT_EQ(kept(), 2);
    db_.ExecSql("DROP TABLE KEPT");
    EXPECT_THROW(kept(), EDatabaseError);
    db_.SetConnected(false);
    db_.SetConnected(true);
    EXPECT_EQ(count("dry"), dry);
}

// The values a query compares its columns with read as written, whether the statement takes
// them as parameters or as they stand, among named parameters on either side.
TEST_F(Engine, ComparedValuesReadAsWritten)
{
    db_.ExecSql("INSERT INTO SCHEMES VALUES ('Q', 'It''s', 'No')");
    db_.ExecSql("INSERT INTO SCHEMES VALUES ('K', 'K\xF6ln \xB5g/l \xB0" "C', 'No')");
    struct Case {
        const char* sql;
        int expected;
    };
    const Case cases[] = {
        {"SELECT COUNT(*) FROM EVENTS WHERE SCHEMECODE='Wet'", 2},
        {"SELECT COUNT(*) FROM EVENTS WHERE SCHEMECODE = 'Wet' AND REPEATS=2", 1},
        {"SELECT COUNT(*) FROM EVENTS WHERE REPEATS=1 OR REPEATS = 3", 2},
        {"SELECT COUNT(*) FROM EVENTS WHERE SCHEMECODE=:p AND REPEATS=2", 1},
        {"SELECT COUNT(*) FROM EVENTS WHERE REPEATS=2 AND SCHEMECODE=:p", 1},
        {"SELECT COUNT(*) FROM EVENTS WHERE REPEATS=1 AND SCHEMECODE=:p OR REPEATS=3 AND SCHEMECODE<>:p", 2},
        {"SELECT COUNT(*) FROM SCHEMES WHERE DESCRIPTION='It''s'", 1},
        {"SELECT COUNT(*) FROM SCHEMES WHERE DESCRIPTION='K\xF6ln \xB5g/l \xB0" "C'", 1},
        {"SELECT COUNT(*) FROM SCHEMES WHERE DESCRIPTION='K\xF6ln'", 0},
        {"SELECT COUNT(*) FROM EVENTS WHERE MDATE='2001-06-01'", 1},
        {"SELECT COUNT(*) FROM EVENTS WHERE REPEATS=2.5", 0},
        {"SELECT COUNT(*) FROM EVENTS WHERE REPEATS=2e0", 1},
        {"SELECT COUNT(*) FROM EVENTS WHERE REPEATS=99999999999999999999", 0},
        {"SELECT COUNT(*) FROM EVENTS WHERE AMOUNT>=5 AND REPEATS<=2", 2},
        {"SELECT COUNT(*) FROM EVENTS WHERE UPPER(SCHEMECODE)='WET'", 2},
        {"SELECT COUNT(*) FROM EVENTS WHERE \"REPEATS\"=3 -- REPEATS=1\n", 1},
        {"SELECT (SELECT COUNT(*) FROM EVENTS WHERE REPEATS=1) FROM SCHEMES WHERE SCHEMECODE='No'", 1},
        {"SELECT COUNT(*) FROM EVENTS WHERE SCHEMECODE IN (SELECT SCHEMECODE FROM SCHEMES WHERE LOCKED='No')", 1},
    };
    for (const Case& c : cases)
        for (int again = 0; again < 2; ++again) {
            TQuery q;
            q.SetDatabase(&db_);
            q.SQL.SetText(c.sql);
            if (q.FindParam("p"))
                q.ParamByName("p")->SetAsString("Wet");
            q.Open();
            EXPECT_EQ(q.Fields(0)->AsInteger(), c.expected) << c.sql;
        }
    // a comparison in the select list names its column as written
    TQuery q;
    q.SetDatabase(&db_);
    q.SQL.Add("SELECT REPEATS=3 FROM EVENTS WHERE SCHEMECODE='dry'");
    q.Open();
    EXPECT_EQ(q.FieldByName("REPEATS=3")->AsInteger(), 1);
}

TEST_F(Engine, ScriptsAndTransactionsHappenWhole)
{
    EXPECT_THROW(ExecuteSqlScript(db_, "INSERT INTO SCHEMES VALUES ('A', 'a', 'No');\n"
                                       "INSERT INTO SCHEMES VALUES ('B', 'b', 'Maybe');"),
                 EDBEngineError);
    TQuery q;
    q.SetDatabase(&db_);
    q.SQL.Add("SELECT COUNT(*) FROM SCHEMES");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 3);
    q.Close();
    db_.StartTransaction();
    db_.ExecSql("DELETE FROM EVENTS");
    db_.Rollback();
    q.SQL.SetText("SELECT COUNT(*) FROM EVENTS");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 3);
}

// Whole numbers as stored, up to the int range's ends; past them a clear error, never a wrapped value.
TEST_F(Engine, StoredNumbersPastTheIntRangeAreRefusedAsIntegers)
{
    struct Case { const char* sql; bool fits; int value; };
    const Case cases[] = {
        {"SELECT 2147483647", true, 2147483647},   {"SELECT -2147483648", true, INT_MIN},
        {"SELECT 2.6", true, 3},                   {"SELECT '42'", true, 42},
        {"SELECT 2147483648", false, 0},           {"SELECT -2147483649", false, 0},
        {"SELECT 99999999999", false, 0},          {"SELECT 1e300", false, 0},
        {"SELECT '99999999999'", false, 0},
    };
    for (const Case& c : cases) {
        TQuery q;
        q.SetDatabase(&db_);
        q.SQL.Add(c.sql);
        q.Open();
        if (c.fits)
            EXPECT_EQ(q.Fields(0)->AsInteger(), c.value) << c.sql;
        else
            EXPECT_THROW(q.Fields(0)->AsInteger(), EConvertError) << c.sql;
    }
}

// Another program may leave any real in an INTEGER column: a whole one within the 64-bit range
// reads as that integer, any other keeps its value (and is refused as an int when past its range).
TEST_F(Engine, StoredRealsInAnIntegerColumnAreRangeCheckedBeforeTheyBecomeIntegers)
{
    struct Case { const char* stored; bool whole; double value; };
    const Case cases[] = {
        {"3.0", true, 3},           {"-4.0", true, -4},          {"2.5", false, 2.5},
        {"1e300", false, 1e300},    {"-1e300", false, -1e300},   {"9223372036854775808.0", false, 9223372036854775808.0},
        {"-9223372036854775808.0", true, -9223372036854775808.0}, {"1e19", false, 1e19},
        {"9e999", false, HUGE_VAL}, {"-9e999", false, -HUGE_VAL},
    };
    for (const Case& c : cases) {
        db_.ExecSql(String("UPDATE EVENTS SET REPEATS = ") + c.stored + " WHERE SCHEMECODE = 'dry'");
        TTable t;
        t.DatabaseName = "EngineTest";
        t.TableName = "EVENTS";
        t.Open();
        ASSERT_TRUE(t.Locate("SCHEMECODE", QString("dry"), 0));
        const Variant v = t.FieldByName("REPEATS")->Value();
        EXPECT_EQ(v.typeId() == QMetaType::LongLong, c.whole) << c.stored;
        EXPECT_EQ(v.toDouble(), c.value) << c.stored;
        if (!(c.value > INT_MIN - 1.0 && c.value < INT_MAX + 1.0))
            EXPECT_THROW(t.FieldByName("REPEATS")->AsInteger(), EConvertError) << c.stored;
    }
}

TEST_F(Engine, ConnectingNeedsAnExistingDatabaseFile)
{
    struct Case {
        String path;
        const char* bytes;
    } cases[] = {{dir_.file("missing.vantor"), nullptr}, {dir_.file("text.vantor"), "this is no database file at all"}};
    for (const Case& c : cases) {
        if (c.bytes)
            WriteStringToFile(c.path, c.bytes);
        TDatabase other;
        other.Params.Add("SERVER NAME=" + c.path);
        EDBEngineError e = Failure([&] { other.Open(); });
        EXPECT_GE(e.ErrorCount(), 2);
        EXPECT_FALSE(other.Connected());
    }
    EXPECT_FALSE(FileExists(dir_.file("missing.vantor"))); // no empty file left behind
}

TEST_F(Engine, ClosingTheConnectionClosesItsDatasets)
{
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "SCHEMES";
    t.Open();
    db_.Close();
    EXPECT_FALSE(t.Active());
    EXPECT_THROW(t.First(), EDatabaseError);
}

TEST_F(Engine, ASecondCursorSeesWritesAfterRefreshAndSourcesReportChanges)
{
    TTable a, b;
    for (TTable* t : {&a, &b}) {
        t->DatabaseName = "EngineTest";
        t->TableName = "SCHEMES";
        t->IndexFieldNames = "SCHEMECODE";
        t->Open();
    }
    TDataSource source(&a);
    std::vector<TDataSetState> states;
    int changes = 0;
    source.OnStateChange = [&](TObject*) { states.push_back(source.State()); };
    source.OnDataChange = [&](TObject*, TField*) { ++changes; };

    a.Last();
    a.Edit();
    a.FieldByName("DESCRIPTION")->SetAsString("Very dry");
    a.Post();
    EXPECT_EQ(states, (std::vector<TDataSetState>{dsEdit, dsBrowse}));
    EXPECT_GE(changes, 3); // scroll, field change, post

    ASSERT_TRUE(b.Locate("SCHEMECODE", QString("dry"), 0));
    EXPECT_EQ(b.FieldByName("DESCRIPTION")->AsString(), "Dry summers"); // its own snapshot
    b.Refresh();
    EXPECT_EQ(b.FieldByName("SCHEMECODE")->AsString(), "dry"); // stays on its row
    EXPECT_EQ(b.FieldByName("DESCRIPTION")->AsString(), "Very dry");

    // Rows by position, for grids, without moving the cursor.
    EXPECT_EQ(a.RecIndex(), 2);
    EXPECT_EQ(a.RowText(0, a.FieldByName("SCHEMECODE")->Index()), "No");
    EXPECT_EQ(a.RowText(2, a.FieldByName("DESCRIPTION")->Index()), "Very dry");
    EXPECT_TRUE(VarIsNull(a.RowValue(3, 0)));
    a.MoveToRecord(1);
    EXPECT_EQ(a.FieldByName("SCHEMECODE")->AsString(), "Wet");

    // With controls disabled nothing is reported until they are enabled again.
    changes = 0;
    a.DisableControls();
    a.First();
    a.Next();
    EXPECT_EQ(changes, 0);
    a.EnableControls();
    EXPECT_EQ(changes, 1);
}

// Two connections on one file, as two programs have them: a post of a record that the other
// changed or deleted since it was read is refused, nothing of the other's is overwritten, and the
// rows are read again. A record unchanged by the other posts as before.
TEST_F(Engine, APostOfARecordAnotherConnectionChangedOrDeletedIsRefusedAndReadAgain)
{
    TDatabase otherDb;
    otherDb.SetDatabaseName("EngineOther");
    otherDb.Params.Add("SERVER NAME=" + path_);
    otherDb.Open();
    TTable mine, theirs;
    for (TTable* t : {&mine, &theirs}) {
        t->DatabaseName = t == &mine ? "EngineTest" : "EngineOther";
        t->TableName = "SCHEMES";
        t->IndexFieldNames = "SCHEMECODE";
        t->Open();
    }
    const auto stored = [&](const char* code) {
        TQuery q;
        q.SetDatabase(&otherDb);
        q.SQL.Add(String("SELECT DESCRIPTION FROM SCHEMES WHERE SCHEMECODE = '") + code + "'");
        q.Open();
        return q.IsEmpty() ? String("<gone>") : q.Fields(0)->AsString();
    };
    const auto edit = [](TTable& t, const char* code, const char* text) {
        ASSERT_TRUE(t.Locate("SCHEMECODE", QString(code), 0));
        t.Edit();
        t.FieldByName("DESCRIPTION")->SetAsString(text);
    };

    // changed by the other: refused, the other's text stays and is what this one shows now
    edit(theirs, "dry", "Their dry");
    theirs.Post();
    edit(mine, "dry", "My dry");
    try {
        mine.Post();
        ADD_FAILURE() << "the post went through";
    } catch (const ERecordChangedElsewhere& e) {
        EXPECT_NE(e.Message().find("changed by another user"), String::npos) << e.Message();
    }
    EXPECT_EQ(mine.State(), dsBrowse);
    EXPECT_EQ(mine.FieldByName("SCHEMECODE")->AsString(), "dry");
    EXPECT_EQ(mine.FieldByName("DESCRIPTION")->AsString(), "Their dry");
    EXPECT_EQ(stored("dry"), "Their dry");
    // read again, the next edit goes through
    edit(mine, "dry", "My dry");
    EXPECT_NO_THROW(mine.Post());
    EXPECT_EQ(stored("dry"), "My dry");

    // another record changed by the other: this one's own record posts
    edit(theirs, "Wet", "Their wet");
    theirs.Post();
    edit(mine, "dry", "My dry again");
    EXPECT_NO_THROW(mine.Post());
    EXPECT_EQ(stored("dry"), "My dry again");
    EXPECT_EQ(stored("Wet"), "Their wet");

    // deleted by the other: refused with that reason, and the record is no longer offered
    ASSERT_TRUE(theirs.Locate("SCHEMECODE", QString("No"), 0));
    theirs.Delete();
    edit(mine, "No", "My none");
    try {
        mine.Post();
        ADD_FAILURE() << "the post went through";
    } catch (const ERecordChangedElsewhere& e) {
        EXPECT_NE(e.Message().find("deleted by another user"), String::npos) << e.Message();
    }
    EXPECT_EQ(mine.State(), dsBrowse);
    EXPECT_FALSE(mine.Locate("SCHEMECODE", QString("No"), 0));
    EXPECT_EQ(mine.RecordCount(), 2);
    EXPECT_EQ(stored("No"), "<gone>");

    // a second cursor of this same connection with an older view still posts its own change
    TTable older;
    older.DatabaseName = "EngineTest";
    older.TableName = "SCHEMES";
    older.Open();
    edit(mine, "Wet", "Mine first");
    mine.Post();
    edit(older, "Wet", "Mine second");
    EXPECT_NO_THROW(older.Post());
    EXPECT_EQ(stored("Wet"), "Mine second");
}


// The statements kept prepared between two reads or writes of a record hold no lock: another
// connection writes and changes the schema in between; they read and write what is stored then,
// and go with the connection, which opens again.
TEST_F(Engine, StatementsKeptPreparedHoldNoLockAndFollowTheFile)
{
    TTable schemes, events;
    TDataSource dsSchemes(&schemes);
    schemes.DatabaseName = events.DatabaseName = "EngineTest";
    schemes.TableName = "SCHEMES";
    schemes.IndexFieldNames = "SCHEMECODE";
    events.TableName = "EVENTS";
    events.IndexFieldNames = "SCHEMECODE;MDATE";
    events.SetMasterSource(&dsSchemes);
    events.MasterFields = "SCHEMECODE";
    schemes.Open();
    events.Open();
    const auto post = [&](const char* code, double amount) {
        ASSERT_TRUE(schemes.Locate("SCHEMECODE", QString(code), 0));
        ASSERT_FALSE(events.IsEmpty());
        events.Edit();
        events.FieldByName("AMOUNT")->SetAsFloat(amount);
        events.Post();
    };
    TDatabase other;
    other.SetDatabaseName("EngineOther");
    other.Params.Add("SERVER NAME=" + path_);
    other.Open();
    const auto storedAmount = [&](const char* code) {
        TQuery q;
        q.SetDatabase(&other);
        q.SQL.Add(String("SELECT MIN(AMOUNT) FROM EVENTS WHERE SCHEMECODE = '") + code + "'");
        q.Open();
        return q.Fields(0)->AsFloat();
    };

    for (int round = 0; round < 2; ++round) {
        post("Wet", 7 + round);
        post("dry", 2 + round);
        EXPECT_EQ(storedAmount("Wet"), 7 + round);
        EXPECT_EQ(storedAmount("dry"), 2 + round);
        // nothing of this connection holds the file between its reads and writes
        EXPECT_NO_THROW(other.ExecSql("BEGIN EXCLUSIVE"));
        other.ExecSql("UPDATE EVENTS SET REPEATS = REPEATS + 10");
        if (round == 0)
            other.ExecSql("ALTER TABLE EVENTS ADD COLUMN NOTE VARCHAR(20)");
        other.ExecSql("COMMIT");
        ASSERT_TRUE(schemes.Locate("SCHEMECODE", QString("Wet"), 0));
        EXPECT_EQ(events.FieldByName("REPEATS")->AsInteger(), 12 + 10 * round);
    }

    db_.Close();
    db_.Open();
    schemes.Open();
    events.Open();
    post("Wet", 9);
    EXPECT_EQ(storedAmount("Wet"), 9);
}

// A write that waited in vain for the lock another connection holds (a second program, a person's
// shell in a transaction) says so, naming the file, and what it meant to write is not stored.
TEST_F(Engine, AWriteThatFindsTheFileLockedByAnotherUserSaysSo)
{
    TDatabase other;
    other.SetDatabaseName("EngineHolder");
    other.Params.Add("SERVER NAME=" + path_);
    other.Open();
    other.ExecSql("BEGIN IMMEDIATE");
    const EDBEngineError e = Failure([&] { db_.ExecSql("UPDATE EVENTS SET REPEATS = 99"); });
    other.ExecSql("COMMIT");
    EXPECT_EQ(e.Message(), "The database \"" + path_ +
                               "\" is being written by another user or program, which held it for longer than 5 "
                               "seconds: try again once that work is done.");
    TQuery q;
    q.SetDatabase(&other);
    q.SQL.Add("SELECT COUNT(*) FROM EVENTS WHERE REPEATS = 99");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
}
} // namespace

namespace {

// SQLite renames a column of a flattened nested join ("SCHEMECODE:1"); the query's field
// keeps the name the statement gives it, unless another result column has that name.
TEST_F(Engine, NestedJoinColumnsKeepTheirNames)
{
    TQuery q;
    q.SetDatabase(&db_);
    q.SQL.SetText("SELECT SCHEMES.SchemeCode, EVENTS.Amount FROM EVENTS INNER JOIN ((SCHEMES INNER JOIN EVENTS E2 "
                  "ON SCHEMES.SCHEMECODE = E2.SCHEMECODE)) ON EVENTS.SCHEMECODE = SCHEMES.SCHEMECODE "
                  "WHERE SCHEMES.SCHEMECODE='dry'");
    q.Open();
    ASSERT_NE(q.FindField("SCHEMECODE"), nullptr);
    EXPECT_EQ(q.FieldByName("SCHEMECODE")->AsString(), "dry");
    EXPECT_EQ(q.FieldByName("AMOUNT")->AsFloat(), 1.5);

    TQuery both;
    both.SetDatabase(&db_);
    both.SQL.SetText("SELECT 1 AS A, 2 AS \"A:1\"");
    both.Open();
    EXPECT_EQ(both.Fields(0)->FieldName(), "A");
    EXPECT_EQ(both.Fields(1)->FieldName(), "A:1");
}

} // namespace

namespace {

TEST(SqlDateText, StoredDatesAndDateTimesReadBack)
{
    TDateTime dt = 0;
    ASSERT_TRUE(SqlTextToDateTime(QStringLiteral("2001-03-05"), dt));
    EXPECT_EQ(dt, EncodeDate(2001, 3, 5));
    ASSERT_TRUE(SqlTextToDateTime(QStringLiteral("2001-03-05 12:00:00"), dt));
    EXPECT_EQ(dt, EncodeDate(2001, 3, 5) + 0.5);
    EXPECT_FALSE(SqlTextToDateTime(QStringLiteral("2001-02-30"), dt));
    EXPECT_FALSE(SqlTextToDateTime(QStringLiteral("2001-0a-05"), dt));
    EXPECT_FALSE(SqlTextToDateTime(QStringLiteral("05/03/2001"), dt));
    EXPECT_EQ(DateTimeToSqlText(EncodeDate(1999, 12, 31)), QStringLiteral("1999-12-31"));
}

} // namespace

// The integer keys a 32-bit number cannot hold, found at the bounds: the primary key that is the
// row id and a key of two columns; a text in a key, or a number in a column that is no key, is no
// key beyond 32 bits.
namespace {
class KeysBeyond32BitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("keys.vantor");
        WriteStringToFile(path_, "");
        db_.Params.Add("SERVER NAME=" + path_);
        db_.Open();
        ExecuteSqlScript(db_, R"sql(
CREATE TABLE RUNS (RUNID INTEGER NOT NULL, NAME VARCHAR(20), STEPS INTEGER, CONSTRAINT RUNS_PK PRIMARY KEY (RUNID));
CREATE TABLE DATES (RUNID INTEGER NOT NULL, SEQNO INTEGER NOT NULL,
  CONSTRAINT DATES_PK PRIMARY KEY (RUNID, SEQNO),
  CONSTRAINT DATES_FK FOREIGN KEY (RUNID) REFERENCES RUNS (RUNID));
)sql");
    }
    quelmtest::TempDir dir_;
    String path_;
    TDatabase db_;
};
} // namespace

TEST_F(KeysBeyond32BitsTest, NamesEachKeyColumnsValuesBeyondTheBoundsSmallestFirst)
{
    EXPECT_TRUE(KeysBeyond32Bits(db_, 10).empty());
    for (const char* id : {"2147483647", "-2147483648", "9007199254740993", "2147483648", "-2147483649", "-1",
                           "9223372036854775807"})
        db_.ExecSql(String("INSERT INTO RUNS VALUES (") + id + ", 'r" + id + "', 9999999999)");
    db_.ExecSql("INSERT INTO DATES VALUES (2147483648, 4294967297)");
    db_.ExecSql("INSERT INTO DATES VALUES (2147483647, 'not a number')");
    const std::vector<TKeyBeyond32Bits> all = KeysBeyond32Bits(db_, 10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].table, "DATES");
    EXPECT_EQ(all[0].column, "RUNID");
    EXPECT_EQ(all[0].values, std::vector<int64_t>{2147483648});
    EXPECT_EQ(all[1].column, "SEQNO");
    EXPECT_EQ(all[1].values, std::vector<int64_t>{4294967297});
    EXPECT_EQ(all[2].table, "RUNS");
    EXPECT_EQ(all[2].values, (std::vector<int64_t>{-2147483649, 2147483648, 9007199254740993, INT64_MAX}));
    EXPECT_FALSE(all[2].more);

    const std::vector<TKeyBeyond32Bits> two = KeysBeyond32Bits(db_, 2);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2].values, (std::vector<int64_t>{-2147483649, 2147483648}));
    EXPECT_TRUE(two[2].more);
}

// A text stored longer than its declared width (another program wrote it) is taken back changed
// at up to its stored length; only what makes it longer is refused, as any text over the width
// of a new record is.
TEST_F(Engine, ATextStoredLongerThanItsWidthIsKeptWholeWhenEdited)
{
    const QString stored = QStringLiteral("Ødegaard's wet summers of the north"); // 35 of 20 characters
    db_.ExecSql("UPDATE SCHEMES SET DESCRIPTION = ? WHERE SCHEMECODE = 'Wet'", {stored});
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "SCHEMES";
    t.IndexFieldNames = "SCHEMECODE";
    t.Open();
    ASSERT_TRUE(t.Locate("SCHEMECODE", Variant("Wet"), 0));
    TField* description = t.FieldByName("DESCRIPTION");
    t.Edit();
    description->SetValue(QString(stored).replace(QStringLiteral("wet"), QStringLiteral("dry")));
    description->SetValue(stored.left(34) + QStringLiteral("S"));
    EXPECT_THROW(description->SetValue(stored + QStringLiteral("!")), EDBEngineError);
    t.Post();
    EXPECT_EQ(description->Value().toString(), stored.left(34) + QStringLiteral("S"));
    t.Insert();
    EXPECT_THROW(t.FieldByName("DESCRIPTION")->SetValue(QString(21, u'x')), EDBEngineError);
    t.Cancel();
}

// A text another program stored in a number's column (SQLite's own shell, '-inf' in a REAL one):
// read as a number it is named with its field and table.
TEST_F(Engine, AStoredTextThatIsNoNumberIsNamedWithItsFieldAndTableWhenRead)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {ToQString(path_), QStringLiteral("UPDATE EVENTS SET AMOUNT = '-inf', REPEATS "
                                                                            "= 'many' WHERE MDATE = '2001-06-01';")});
    ASSERT_TRUE(shell.waitForFinished(30000) && shell.exitCode() == 0) << shell.readAllStandardError().toStdString();
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "EVENTS";
    t.Open();
    t.First(); // the row changed, the first stored
    const struct {
        std::function<void()> read;
        const char* message;
    } cases[] = {{[&] { t.FieldByName("AMOUNT")->AsFloat(); },
                  "'-inf' is not a valid floating point value for field 'AMOUNT' of table 'EVENTS'"},
                 {[&] { t.FieldByName("REPEATS")->AsInteger(); },
                  "'many' is not a valid integer value for field 'REPEATS' of table 'EVENTS'"}};
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "read as a number";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// A text that is no number names the field and the table it was meant for.
TEST_F(Engine, ATextThatIsNoNumberNamesItsFieldAndTable)
{
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "EVENTS";
    t.Open();
    t.Edit();
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"AMOUNT", "abc", "'abc' is not a valid floating point value for field 'AMOUNT' of table "
                                               "'EVENTS': \"a\" cannot begin a number"},
                          Case{"AMOUNT", "1e999", "'1e999' is not a valid floating point value for field 'AMOUNT' of "
                                                 "table 'EVENTS': it lies beyond the largest number, 1.79769313486232E308"},
                          Case{"REPEATS", "1.5x", "'1.5x' is not a valid integer value for field 'REPEATS' of table "
                                                "'EVENTS': \"x\" cannot stand in a number"}}) {
        SCOPED_TRACE(c.text);
        try {
            t.FieldByName(c.field)->SetAsString(c.text);
            ADD_FAILURE() << "taken";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    t.Cancel();
}

// Texts a person types into a number field, each stored as the number it means or refused with
// what could not be taken and the earlier value kept. The values are written from the rules of a
// typed number (a full stop before the fraction, commas grouping the whole part by threes, a sign,
// an exponent, blanks around it); "2,5", whose comma groups nothing, is no number.
TEST_F(Engine, ATypedNumberIsStoredAsItMeansOrRefusedWithTheEarlierValueKept)
{
    TTable t;
    t.DatabaseName = "EngineTest";
    t.TableName = "EVENTS";
    t.Open();
    t.Edit();
    struct Row {
        const char* text;
        const char* amount;  // the floating field's value, or the refusal's reason
        const char* repeats; // the whole number field's
    };
    const Row rows[] = {
        {"1,000", "1000", "1000"},
        {"1,500.25", "1500.25", "a whole number is asked"},
        {"12,345", "12345", "12345"},
        {"7.25", "7.25", "a whole number is asked"},
        {"123.5", "123.5", "a whole number is asked"},
        {"-0.25", "-0.25", "a whole number is asked"},
        {"2,5", "\".\" is the decimal separator, and \",\" groups thousands by threes",
         "\".\" is the decimal separator, and \",\" groups thousands by threes"},
        {"1.234,5", "\",\" groups the digits before the decimal separator", "\",\" groups the digits before"},
        {" 7", "7", "7"},
        {"7 ", "7", "7"},
        {"+3", "3", "3"},
        {"1e5", "100000", "100000"},
        {"1.5+1.25", "\"+\" cannot stand in a number", "\"+\" cannot stand in a number"},
    };
    for (const Row& row : rows) {
        for (const char* field : {"AMOUNT", "REPEATS"}) {
            SCOPED_TRACE(std::string(field) + " <- \"" + row.text + "\"");
            const std::string expected = std::string(field) == "AMOUNT" ? row.amount : row.repeats;
            TField* f = t.FieldByName(field);
            f->SetAsInteger(41);
            try {
                f->SetAsString(row.text);
                EXPECT_EQ(FloatToStr(f->AsFloat()), expected);
            } catch (const EConvertError& e) {
                EXPECT_NE(e.Message().find(": " + expected), String::npos) << e.Message();
                EXPECT_EQ(f->AsInteger(), 41);
            }
        }
    }
    t.Cancel();
}

namespace {

// A link that counts what it hears of its table, and may fail on every notice (as a detail table
// fails to read a disk that fails).
class HeardLink : public TDataLink {
public:
    explicit HeardLink(TDataSource* source) { SetDataSource(source); }
    ~HeardLink() override
    {
        fails = false;
        SetDataSource(nullptr);
    }
    bool fails = false;
    int notices = 0;
    bool sawActive = false;

protected:
    void ActiveChanged() override { Heard(); }
    void RecordChanged(TField*) override { Heard(); }

private:
    void Heard()
    {
        ++notices;
        sawActive = Active();
        if (fails)
            throw EDatabaseError("the disk gave an input/output error");
    }
};

} // namespace

// What a table now shows (its close, a state, new rows, a move) reaches every link of every source
// even where a link before them fails to follow it: the others show it, the table's own step is
// done whole, and the first failure is told once after.
TEST_F(Engine, ANoticeReachesEveryLinkEvenWhereOneFailsToFollowIt)
{
    struct Case {
        const char* name;
        std::function<void(TTable&)> act;
        bool activeAfter;
    };
    const std::vector<Case> cases = {
        {"close", [](TTable& t) { t.Close(); }, false},
        {"refresh", [](TTable& t) { t.Refresh(); }, true},
        {"move", [](TTable& t) { t.Next(); }, true},
        {"edit", [](TTable& t) { t.Edit(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTable schemes;
        schemes.DatabaseName = "EngineTest";
        schemes.TableName = "Schemes";
        schemes.IndexFieldNames = "SCHEMECODE";
        TDataSource first(&schemes);
        TDataSource second(&schemes);
        bool afterClose = false;
        schemes.AfterClose = [&](TDataSet*) { afterClose = true; };
        schemes.Open();
        HeardLink failing(&first);
        failing.fails = true;
        HeardLink sameSource(&first);
        HeardLink otherSource(&second);
        int told = 0;
        try {
            c.act(schemes);
        } catch (const EDatabaseError& e) {
            ++told;
            EXPECT_EQ(e.Message(), "the disk gave an input/output error");
        }
        EXPECT_EQ(told, 1);
        EXPECT_EQ(schemes.Active(), c.activeAfter);
        EXPECT_EQ(afterClose, !c.activeAfter);
        for (const HeardLink* link : {&sameSource, &otherSource}) {
            EXPECT_GT(link->notices, 0);
            EXPECT_EQ(link->sawActive, c.activeAfter);
        }
        failing.fails = false;
        if (schemes.State() == dsEdit)
            schemes.Cancel();
    }
}
