// The scanning of SQL texts before SQLite sees them, judged by SQLite itself: the parameters it
// finds in a query's own text, the rows a statement gives before and after its compared values
// are lifted, and the statements its own reading of a script makes. The program's texts are in
// its code page and go to SQLite as UTF-8 (the cases are written in UTF-8 and taken in as the
// program takes a text in), so letters beyond ASCII cross both conversions.
#include "platform/db/SqlText.h"
#include "platform/rtl/System.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SqlTextCloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct SqlTextFinish {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqlTextDb = std::unique_ptr<sqlite3, SqlTextCloseDb>;
using SqlTextStatement = std::unique_ptr<sqlite3_stmt, SqlTextFinish>;

// A memory database with a table of runs whose names and codes go beyond ASCII.
SqlTextDb SqlTextRunsDb()
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    SqlTextDb engine(db);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE RUNS (RUNID INTEGER, NAME TEXT, CODE TEXT, \"Värde\" REAL);"
                           "INSERT INTO RUNS VALUES (1, 'Løb', 'Wet', 1.5), (2, 'it''s', 'Dry', 2.5),"
                           " (12, 'x=1', 'Wet', 3), (9223372036854775807, '--', ':a', 4);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    return engine;
}

// A program's text (code page) from the UTF-8 of a case.
String SqlTextIn(const char* utf8)
{
    return Utf8ToString(utf8);
}

// Prepares the program's statement as the engine gets it: in UTF-8.
SqlTextStatement SqlTextPrepare(sqlite3* db, const String& program)
{
    const std::string sql = StringToUtf8(program);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, &tail), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    EXPECT_STREQ(tail, "") << sql;
    return SqlTextStatement(statement);
}

void SqlTextBind(sqlite3_stmt* statement, const std::vector<Variant>& binds)
{
    for (size_t k = 0; k < binds.size(); ++k) {
        const int at = static_cast<int>(k) + 1;
        const Variant& v = binds[k];
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(statement, at, v.toLongLong());
        } else {
            const QByteArray text = v.toString().toUtf8();
            sqlite3_bind_text(statement, at, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    }
}

// Every row the statement gives, each value as SQLite writes it as text, the values apart by "|".
std::vector<String> SqlTextRows(sqlite3* db, const String& sql, const std::vector<Variant>& binds)
{
    SqlTextStatement statement = SqlTextPrepare(db, sql);
    std::vector<String> rows;
    if (!statement)
        return rows;
    EXPECT_EQ(sqlite3_bind_parameter_count(statement.get()), static_cast<int>(binds.size())) << sql;
    SqlTextBind(statement.get(), binds);
    int step = 0;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        String row;
        for (int c = 0; c < sqlite3_column_count(statement.get()); ++c) {
            const unsigned char* text = sqlite3_column_text(statement.get(), c);
            row += (c ? "|" : "") + String(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    EXPECT_EQ(step, SQLITE_DONE) << sql;
    return rows;
}

} // namespace

// A query's ":name" parameters are those SQLite finds in the same text, in the order it numbers
// them; quoted texts and comments keep their colons, and the marked statement has one marker a name.
TEST(SqlText, AQueryHasTheParametersSqliteFindsInItsText)
{
    struct Case {
        const char* sql;
        std::vector<String> names; // in the order of the markers
    };
    const Case cases[] = {
        {"SELECT * FROM RUNS WHERE RUNID=:RunID", {"RunID"}},
        {"SELECT * FROM RUNS WHERE RUNID=:a OR RUNID=:b OR RUNID=:a", {"a", "b", "a"}},
        {"SELECT * FROM RUNS WHERE NAME=':not' AND CODE=:code", {"code"}},
        {"SELECT * FROM RUNS WHERE NAME='it'':s' AND CODE=:c", {"c"}},
        {"SELECT \"Värde\" AS \"a:b\" FROM RUNS WHERE RUNID=:_id1", {"_id1"}},
        {"SELECT * FROM RUNS -- :gone\nWHERE RUNID=:kept", {"kept"}},
        {"SELECT * FROM RUNS /* :gone\n :also */ WHERE RUNID=:kept", {"kept"}},
        {"SELECT * FROM RUNS WHERE NAME=:Jörg AND RUNID=:n$2", {"Jörg", "n$2"}},
        {"SELECT * FROM RUNS WHERE RUNID=:1", {"1"}},
        {"SELECT * FROM RUNS WHERE RUNID = 1", {}},
        {"SELECT * FROM RUNS WHERE NAME='open :x", {}},
    };
    const SqlTextDb engine = SqlTextRunsDb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<String> names;
        const String marked = sqltext::MarkParameters(SqlTextIn(c.sql), names);
        for (String& name : names)
            name = StringToUtf8(name);
        EXPECT_EQ(names, c.names);
        // the judge: SQLite's own reading of the parameters of the text as written
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(engine.get(), c.sql, -1, &raw, nullptr) != SQLITE_OK) {
            EXPECT_TRUE(c.names.empty()) << "SQLite refuses the text: " << sqlite3_errmsg(engine.get());
            continue;
        }
        const SqlTextStatement original(raw);
        std::vector<String> distinct;
        for (const String& n : names)
            if (std::find(distinct.begin(), distinct.end(), n) == distinct.end())
                distinct.push_back(n);
        ASSERT_EQ(sqlite3_bind_parameter_count(original.get()), static_cast<int>(distinct.size()));
        for (size_t k = 0; k < distinct.size(); ++k)
            EXPECT_EQ(String(sqlite3_bind_parameter_name(original.get(), static_cast<int>(k) + 1)), ":" + distinct[k]);
        const SqlTextStatement statement = SqlTextPrepare(engine.get(), marked);
        ASSERT_TRUE(statement);
        EXPECT_EQ(sqlite3_bind_parameter_count(statement.get()), static_cast<int>(names.size())) << marked;
    }
}

// The values an outer WHERE compares a column with by "=" become parameters; the statement gives
// SQLite the same rows either way. What is not such a value stays as it was written.
TEST(SqlText, LiftedComparedValuesGiveTheSameRows)
{
    struct Case {
        const char* sql;
        std::vector<Variant> binds;
        const char* lifted; // the statement SQLite is given
        int liftedBinds;
    };
    const Case cases[] = {
        {"SELECT NAME FROM RUNS WHERE RUNID=12", {}, "SELECT NAME FROM RUNS WHERE RUNID=?", 1},
        {"SELECT NAME FROM RUNS WHERE CODE = 'Wet' ORDER BY RUNID", {}, "SELECT NAME FROM RUNS WHERE CODE =? ORDER BY RUNID", 1},
        {"SELECT RUNID FROM RUNS WHERE NAME='it''s'", {}, "SELECT RUNID FROM RUNS WHERE NAME=?", 1},
        {"SELECT RUNID FROM RUNS WHERE NAME='Løb' AND RUNID=?", {qlonglong(1)}, "SELECT RUNID FROM RUNS WHERE NAME=? AND RUNID=?", 2},
        {"SELECT RUNID FROM RUNS WHERE RUNID=? AND CODE='Wet'", {qlonglong(12)}, "SELECT RUNID FROM RUNS WHERE RUNID=? AND CODE=?", 2},
        {"SELECT RUNID FROM RUNS WHERE \"Värde\"=4", {}, "SELECT RUNID FROM RUNS WHERE \"Värde\"=?", 1},
        {"SELECT RUNID FROM RUNS WHERE RUNID=9223372036854775807", {}, "SELECT RUNID FROM RUNS WHERE RUNID=?", 1},
        // what stays: a literal of the select list or of a WHERE inside it, a real, a number past
        // 64 bits, a comparison other than "=", a value compared with a function's result, what
        // quoted texts and comments hold
        {"SELECT RUNID=12 FROM RUNS WHERE RUNID<=12", {}, "SELECT RUNID=12 FROM RUNS WHERE RUNID<=12", 0},
        {"SELECT RUNID FROM RUNS WHERE \"Värde\"=1.5", {}, "SELECT RUNID FROM RUNS WHERE \"Värde\"=1.5", 0},
        {"SELECT RUNID FROM RUNS WHERE RUNID=99999999999999999999 OR CODE='Dry'", {},
         "SELECT RUNID FROM RUNS WHERE RUNID=99999999999999999999 OR CODE=?", 1},
        {"SELECT RUNID FROM RUNS WHERE NAME LIKE 'x=1'", {}, "SELECT RUNID FROM RUNS WHERE NAME LIKE 'x=1'", 0},
        {"SELECT RUNID FROM RUNS WHERE RUNID+0=12", {}, "SELECT RUNID FROM RUNS WHERE RUNID+0=?", 1},
        {"SELECT RUNID FROM RUNS WHERE lower(CODE)='wet'", {}, "SELECT RUNID FROM RUNS WHERE lower(CODE)='wet'", 0},
        {"SELECT (SELECT COUNT(*) FROM RUNS WHERE CODE='Dry') FROM RUNS WHERE RUNID=1", {},
         "SELECT (SELECT COUNT(*) FROM RUNS WHERE CODE='Dry') FROM RUNS WHERE RUNID=?", 1},
        // after the outer WHERE, a nested one's values are lifted too
        {"SELECT RUNID FROM RUNS WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE CODE='Dry')", {},
         "SELECT RUNID FROM RUNS WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE CODE=?)", 1},
        {"SELECT RUNID FROM RUNS WHERE NAME='x=1' -- CODE=1\n", {}, "SELECT RUNID FROM RUNS WHERE NAME=? -- CODE=1\n", 1},
        {"SELECT RUNID FROM RUNS /* WHERE RUNID=1 */ WHERE CODE=':a'", {}, "SELECT RUNID FROM RUNS /* WHERE RUNID=1 */ WHERE CODE=?", 1},
        {"SELECT RUNID FROM RUNS WHERE NAME='--'", {}, "SELECT RUNID FROM RUNS WHERE NAME=?", 1},
    };
    const SqlTextDb engine = SqlTextRunsDb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<Variant> binds = c.binds;
        const String lifted = sqltext::LiftComparedValues(SqlTextIn(c.sql), binds);
        EXPECT_EQ(lifted, SqlTextIn(c.lifted));
        EXPECT_EQ(binds.size(), static_cast<size_t>(c.liftedBinds));
        // the judge: SQLite gives the same rows for the statement as written and as lifted
        const std::vector<String> expected = SqlTextRows(engine.get(), SqlTextIn(c.sql), c.binds);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(SqlTextRows(engine.get(), lifted, binds), expected);
    }
}

// A statement whose markers and values do not match in number is left as it is: the engine then
// names the mismatch, not a statement the person never wrote.
TEST(SqlText, MarkersAndValuesOfAnotherNumberLeaveTheStatementAlone)
{
    const String sql = "SELECT RUNID FROM RUNS WHERE RUNID=? AND CODE='Wet'";
    std::vector<Variant> none;
    EXPECT_EQ(sqltext::LiftComparedValues(sql, none), sql);
    EXPECT_TRUE(none.empty());
    std::vector<Variant> two{qlonglong(1), qlonglong(2)};
    EXPECT_EQ(sqltext::LiftComparedValues(sql, two), sql);
    EXPECT_EQ(two.size(), 2u);
}

// A script's statements are the ones SQLite's own reading of the script makes, one by one;
// semicolons in quoted texts and comments part nothing, and comments go.
TEST(SqlText, AScriptSplitsIntoTheStatementsSqliteReadsInIt)
{
    const char* scripts[] = {
        "CREATE TABLE A (X TEXT); INSERT INTO A VALUES ('a;b');\nINSERT INTO A VALUES (\"c;d\")",
        "-- a heading; with a semicolon\nCREATE TABLE A (X TEXT);\n\n;;INSERT INTO A VALUES ('Løb');",
        "CREATE TABLE A (X TEXT); /* two; statements\n in a comment; */ INSERT INTO A VALUES ('x'); -- the end;",
        "CREATE TABLE A (X TEXT);INSERT/* a comment parts the words */INTO A VALUES ('it''s;');",
        "   ",
        "CREATE TABLE A (X TEXT); -- no newline at the end",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const std::vector<String> statements = sqltext::SplitScript(SqlTextIn(script));
        // the judge: SQLite's statements, read one after another from the script's text
        std::vector<String> sqliteStatements;
        {
            const SqlTextDb engine = SqlTextRunsDb();
            const char* rest = script;
            while (*rest) {
                sqlite3_stmt* raw = nullptr;
                const char* tail = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(engine.get(), rest, -1, &raw, &tail), SQLITE_OK) << sqlite3_errmsg(engine.get());
                const SqlTextStatement statement(raw);
                if (statement) {
                    sqliteStatements.push_back(SqlTextIn(sqlite3_sql(statement.get())));
                    ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_DONE);
                }
                rest = tail;
            }
        }
        ASSERT_EQ(statements.size(), sqliteStatements.size());
        // each statement of ours is one whole statement to SQLite, and does what SQLite's does
        const SqlTextDb ours = SqlTextRunsDb();
        const SqlTextDb theirs = SqlTextRunsDb();
        for (size_t k = 0; k < statements.size(); ++k) {
            EXPECT_TRUE(sqlite3_complete(StringToUtf8(statements[k] + ";").c_str())) << statements[k];
            EXPECT_EQ(statements[k].find("--"), String::npos) << statements[k];
            EXPECT_EQ(statements[k].find("/*"), String::npos) << statements[k];
            SqlTextRows(ours.get(), statements[k], {});
            SqlTextRows(theirs.get(), sqliteStatements[k], {});
        }
        if (!statements.empty()) {
            const String dump = "SELECT * FROM A ORDER BY X";
            EXPECT_EQ(SqlTextRows(ours.get(), dump, {}), SqlTextRows(theirs.get(), dump, {}));
        }
    }
}
