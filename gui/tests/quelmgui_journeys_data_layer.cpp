// quelmgui's data under what happens outside it: record numbers another tool wrote beyond what the
// program holds, a run another connection deleted before the window read it, and a commit that
// fails inside the engine's own file work.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

std::string StoredBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs <sql> (statements) with SQLite's own shell on <database>, as a person with that tool would.
void Sqlite3Shell(const fs::path& database, const std::string& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QString::fromStdString(database.string())});
    ASSERT_TRUE(shell.waitForStarted(10000)) << "sqlite3 did not start";
    shell.write(QByteArray::fromStdString(sql));
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

// Copies of run 1 stored with the shell under the numbers given.
std::string RunsNumbered(const std::vector<std::string>& ids)
{
    std::string sql = "CREATE TEMP TABLE COPY AS SELECT * FROM RUNS WHERE RUNID = 1;\n";
    for (const std::string& id : ids)
        sql += "UPDATE COPY SET RUNID = " + id + ", NAME = 'Numbered " + id + "';\nINSERT INTO RUNS SELECT * FROM COPY;\n";
    return sql;
}

std::string FirstValue(const fs::path& database, const std::string& sql)
{
    const auto rows = journey::QueryDatabase(database, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

// The journey's steps that type `typed` at the end of the run name `name`, then arm the fault.
std::string TypeAtTheEndOfTheRunNameAndArm(const std::string& name, const std::string& typed)
{
    return "text name=edtRunName is ^" + name + "$\nclick name=edtRunName\nkey End\ntype " + typed +
           "\ntext name=edtRunName is ^" + name + typed + "$\ntouch ${ARMED}\n";
}

// The journey's steps that wait for the message of a database that cannot be written for `cause`.
std::string TheDatabaseCannotBeWritten(const std::string& cause)
{
    return "window ^Error$\ntext class=QLabel is ^The database \".*Projects\\.vantor\" cannot be written: " + cause +
           "\\.$\n";
}

class QuelmguiDataLayerJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};
    fs::path Database() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }
    void SetUp() override
    {
        fs::create_directories(Database().parent_path());
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    }
    // Arms the engine's fault switch of the program with `fault`; its steps count from when the
    // journey touches ${ARMED}.
    void ArmFault(const char* fault)
    {
        const fs::path armed = run.Root() / "arm-the-fault";
        fs::remove(armed);
        run.SetEnv("QUELM_SQLITE_FAULT", fault);
        run.SetEnv("QUELM_SQLITE_FAULT_WHEN", armed.string());
        run.SetEnv("ARMED", armed.string());
    }
};

// Runs numbered 2^31, 2^32+1 and 2^53+1 (SQLite's INTEGER holds them, the program's 32-bit numbers
// do not) are named when the database opens, which is then not opened and keeps its bytes; the
// program ends without a window on it. A run numbered -1 fits and is not named.
TEST_F(QuelmguiDataLayerJourney, RunNumbersBeyond32BitsAreNamedAtOpenAndTheFileIsLeftAsItWas)
{
    Sqlite3Shell(Database(), RunsNumbered({"2147483648", "4294967297", "9007199254740993", "-1"}));
    const std::string before = StoredBytes(Database());
    const journey::JourneyResult result = run.Run(R"(
window ^Error$
text class=QLabel is ^The database ".*Projects\.vantor" holds records numbered beyond what .* holds \(from -2147483648 to 2147483647\):\s+Run 2147483648, Run 4294967297, Run 9007199254740993 \(RUNS\.RUNID\)\s+The database was not opened and is left as it was
shot run_numbers_beyond_32_bits
click class=QAbstractButton text=^OK$
)", {}, 30000);
    EXPECT_FALSE(result.driverFailed || result.timedOut) << result.Describe();
    EXPECT_EQ(result.exitStatus, 1) << result.Describe(); // a start that could not finish
    EXPECT_FALSE(result.ShowedWindow("quelmgui", "Database:")) << result.Describe();
    EXPECT_TRUE(StoredBytes(Database()) == before) << result.Describe();
}

// A run numbered -1 fits the program's numbers: the database opens with it first in the runs list,
// and it is calculated alone with F9 (its files are "-1.*", given to the kernel by name).
TEST_F(QuelmguiDataLayerJourney, ARunNumberedMinusOneOpensAndIsCalculated)
{
    Sqlite3Shell(Database(), RunsNumbered({"-1"}));
    run.SetEnv("KERNEL_DEADLINE_MS", "120000");
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateTheFirstRun + R"(shot run_numbered_minus_one
)" + kExitConfirmed, {}, 180000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(FirstValue(Database(), "SELECT RESULTSSUMMARY || '|' || RESULTSDETAILED FROM RUNS WHERE RUNID = -1"),
              "Available|Available");
    EXPECT_EQ(FirstValue(Database(), "SELECT COUNT(*) FROM RUNS WHERE RUNID > 0 AND RESULTSDETAILED = 'Available'"), "0");
}

// Another connection (SQLite's shell) deletes the last of 1,005 runs after the window read the runs'
// numbers but before it read that run's page. The first key typed into its name is refused with a
// message; the window then shows the run before it (not run 1), and the keys typed after the
// message reach no run's fields: the runs list has the focus.
TEST_F(QuelmguiDataLayerJourney, AKeyOnARunDeletedBeforeItsPageWasReadLeavesTheWindowNearItAndChangesNoRun)
{
    std::vector<std::string> ids;
    for (int id = 6; id <= 1005; ++id)
        ids.push_back(std::to_string(id));
    Sqlite3Shell(Database(), RunsNumbered(ids));
    const fs::path signs = run.Root() / "signs";
    fs::create_directories(signs);
    run.SetEnv("SIGNALS", signs.string());
    run.SetEnv("QUELM_DB_PAGED_ROWS_ABOVE", "0");
    std::thread other([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(signs / "delete-now") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Sqlite3Shell(Database(), "DELETE FROM RUNS WHERE RUNID = 1005;");
        std::ofstream(signs / "deleted").put('x');
    });
    const journey::JourneyResult result = run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
touch ${SIGNALS}/delete-now
file ${SIGNALS}/deleted
click in=navRunsFull text=^▶\|$
click name=edtRunName
key End
type t
window ^Error$
text class=QLabel is ^This record was deleted by another user, so it cannot be changed
shot deleted-before-read
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=edtRunName is ^Numbered 1004$
type yped this
shot after-deleted-before-read
text name=edtRunName is ^Numbered 1004$
)" + kExitConfirmed, {}, 90000);
    other.join();
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(FirstValue(Database(), "SELECT COUNT(*) FROM RUNS WHERE NAME LIKE '%yped%' OR NAME LIKE '%this%'"), "0");
    EXPECT_EQ(FirstValue(Database(), "SELECT NAME FROM RUNS WHERE RUNID = 1"), "Maize on Vellmark loam");
    EXPECT_EQ(FirstValue(Database(), "SELECT NAME FROM RUNS WHERE RUNID = 1004"), "Numbered 1004");
    EXPECT_EQ(FirstValue(Database(), "SELECT COUNT(*) FROM RUNS"), "1004");
}

// One value of a query, read by SQLite's own shell.
std::string ShellValue(const fs::path& database, const std::string& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"),
                                            QString::fromStdString(database.string()), QString::fromStdString(sql)});
    if (!shell.waitForStarted(10000) || !shell.waitForFinished(30000) || shell.exitCode() != 0)
        return "<sqlite3 failed: " + shell.readAllStandardError().toStdString() + ">";
    return shell.readAllStandardOutput().trimmed().toStdString();
}

// The engine's file layer under the running program fails an operation inside the commit of a new
// run (the first write of the database file, which comes only at the commit; the sync of the
// journal; the journal growing on a full disk; the journal's sync or the file's lock on a full or
// read-only disk, named as such), once or from then on. The message names the file and the
// cause; nothing of the run is stored, and the editor keeps what was typed, still a new run: once
// the cause is gone the same click stores it, with its default rows, as SQLite's shell reads back.
TEST_F(QuelmguiDataLayerJourney, ACommitThatFailsInsideTheEngineKeepsTheTypedRunToPostAgain)
{
    struct Case {
        const char* fault;
        const char* cause;
    };
    const Case cases[] = {
        {"write:database:1:EIO:once", "the disk gave an input/output error"},
        {"sync:journal:1:EIO", "the disk gave an input/output error"},
        {"write:journal:1:ENOSPC", "its disk is full"},
        {"sync:journal:1:ENOSPC", "its disk is full"},
        {"lock:database:1:EROFS", "the file or its folder is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string runsBefore = ShellValue(Database(), "SELECT COUNT(*) FROM RUNS");
        const std::string lastBefore = ShellValue(Database(), "SELECT MAX(RUNID) FROM RUNS");
        ArmFault(c.fault);
        const journey::JourneyResult result = run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
click class=QToolButton text=^\+$
click class=QToolButton text=^\x{2713}$
window ^Error$
text class=QLabel is ^Field 'LOCATIONCODE' must have a value
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(key Down
text name=cbLocations is .
click class=QToolButton text=^\x{2713}$
window ^Error$
text class=QLabel is ^Field 'TIMSTART' must have a value
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(type 01/01/2001
text name=dbedtTimStart is ^01/01/2001$
click class=QToolButton text=^\x{2713}$
window ^Error$
text class=QLabel is ^Field 'TIMEND' must have a value
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(type 31/12/2001
touch ${ARMED}
click class=QToolButton text=^\x{2713}$
window ^Error$
text class=QLabel is ^The database ".*Projects\.vantor" cannot be written: )" + c.cause + R"(\.$
shot commit-failed
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=dbedtTimStart is ^01/01/2001$
text name=dbedtTimEnd is ^31/12/2001$
shot after-commit-failed
remove ${ARMED}
click class=QToolButton text=^\x{2713}$
click in=navRunsFull text=^\|◀$
text name=dbedtTimStart is ^01/01/2000$
shot stored-when-posted-again
)" + kExitConfirmed, {}, 90000);
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_EQ(std::stoi(ShellValue(Database(), "SELECT COUNT(*) FROM RUNS")), std::stoi(runsBefore) + 1);
        const std::string added = "(SELECT RUNID FROM RUNS WHERE RUNID > " + lastBefore + ")";
        EXPECT_EQ(ShellValue(Database(), "SELECT (NAME = 'Run ' || RUNID) || '|' || TIMSTART || '|' || TIMEND || '|' || "
                                         "(LOCATIONCODE IS NOT NULL) FROM RUNS WHERE RUNID = " + added),
                  "1|2001-01-01|2001-12-31|1");
        EXPECT_EQ(ShellValue(Database(), "SELECT COUNT(*) FROM RUNPRINTOUTPUTDEPTHS WHERE RUNID = " + added), "9");
        EXPECT_EQ(ShellValue(Database(), "PRAGMA integrity_check"), "ok");
    }
}

// A stored run whose changed name the file cannot take at the commit (the first write of the
// database file, once; the journal growing on a full disk): the message names the file and the
// cause, the editor keeps the name as typed (it used to go back to the stored one, the typing
// lost), and once the cause is gone the same click stores it, as SQLite's shell reads back.
TEST_F(QuelmguiDataLayerJourney, AChangedRunWhoseCommitFailsKeepsWhatWasTypedToPostAgain)
{
    const struct {
        const char* fault;
        const char* cause;
        const char* typed;
    } cases[] = {
        {"write:database:1:EIO:once", "the disk gave an input/output error", "-Ærø"},
        {"write:journal:1:ENOSPC", "its disk is full", "-Müller"},
    };
    std::string name = "Maize on Vellmark loam";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ArmFault(c.fault);
        const std::string changed = name + c.typed;
        const journey::JourneyResult result = run.Run(kMainWindow + TypeAtTheEndOfTheRunNameAndArm(name, c.typed) +
                                                      "click class=QToolButton text=^\\x{2713}$\n" +
                                                      TheDatabaseCannotBeWritten(c.cause) + R"(shot edit-commit-failed
click class=QAbstractButton text=^OK$
)" + kMainWindow + "text name=edtRunName is ^" + changed + R"($
shot edit-kept-as-typed
remove ${ARMED}
click class=QToolButton text=^\x{2713}$
text name=edtRunName is ^)" + changed + R"($
)" + kExitConfirmed, {}, 90000);
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_EQ(ShellValue(Database(), "SELECT NAME FROM RUNS WHERE RUNID = 1"), changed);
        EXPECT_EQ(ShellValue(Database(), "SELECT COUNT(*) FROM RUNS WHERE NAME LIKE 'Maize on Vellmark loam%'"), "1");
        EXPECT_EQ(ShellValue(Database(), "PRAGMA integrity_check"), "ok");
        name = changed;
    }
}

// A stored run whose changed name is posted by a move to another run (a click on another row of
// the runs list) and the file cannot take it at the commit (the first write of the database file,
// once; the journal growing on a full disk): the message names the file and the cause, the window
// stays on the run with the name as typed (the move used to drop the typing), and once the cause
// is gone the same move stores it and goes to the run clicked, as SQLite's shell reads back.
TEST_F(QuelmguiDataLayerJourney, AChangedRunPostedByAMoveWhoseCommitFailsStaysAsTypedAndTheSameMoveStoresIt)
{
    const struct {
        const char* fault;
        const char* cause;
        const char* typed;
        const char* move; // a click on another row of the runs list
        int landsOn;
    } cases[] = {
        {"write:database:1:EIO:once", "the disk gave an input/output error", "-Bröl", "click name=grdRuns at 150,47", 2},
        {"write:journal:1:ENOSPC", "its disk is full", "-Ærø", "click name=grdRuns at 150,66", 3},
    };
    std::string name = "Maize on Vellmark loam";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ArmFault(c.fault);
        const std::string changed = name + c.typed;
        const std::string other =
            ShellValue(Database(), "SELECT NAME FROM RUNS WHERE RUNID = " + std::to_string(c.landsOn));
        const journey::JourneyResult result = run.Run(kMainWindow + TypeAtTheEndOfTheRunNameAndArm(name, c.typed) +
                                                      c.move + "\n" + kSaveTheChanges +
                                                      TheDatabaseCannotBeWritten(c.cause) + R"(shot move-commit-failed
click class=QAbstractButton text=^OK$
)" + kMainWindow + "text name=edtRunName is ^" + changed + R"($
shot move-kept-as-typed
remove ${ARMED}
)" + c.move + "\n" + kSaveTheChanges + kMainWindow + "text name=edtRunName is ^\\Q" +
                                                          other + R"(\E$
shot moved-once-stored
)" + kExitConfirmed, {}, 90000);
        EXPECT_EQ(result.exitStatus, 0) << result.Describe();
        EXPECT_EQ(ShellValue(Database(), "SELECT NAME FROM RUNS WHERE RUNID = 1"), changed);
        EXPECT_EQ(ShellValue(Database(), "SELECT NAME FROM RUNS WHERE RUNID = " + std::to_string(c.landsOn)), other);
        EXPECT_EQ(ShellValue(Database(), "PRAGMA integrity_check"), "ok");
        name = changed;
    }
}

// A comment stored longer than the field's 255 characters (another tool wrote 300, with letters
// beyond ASCII) is kept whole when the person types in it: a key that would make it longer still is
// refused, the text as it was; letters removed and typed in their place are stored with the whole
// rest of the comment (the first key used to cut it to 255 and the cut was stored).
TEST_F(QuelmguiDataLayerJourney, ACommentStoredLongerThanItsFieldIsKeptWholeWhileItIsEdited)
{
    std::string stored = "Bodenprüfung über Ærø, längere Notiz: ";
    while (QString::fromStdString(stored).size() < 300)
        stored += "x";
    ASSERT_EQ(QString::fromStdString(stored).size(), 300);
    Sqlite3Shell(Database(), "UPDATE RUNS SET COMMENTS = '" + stored + "' WHERE RUNID = 1;");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
click name=btnRunComments
window - Comment$
text name=mmComment is ^Bodenprüfung über Ærø, längere Notiz: x+$
key Ctrl+End
type !
text name=mmComment is ^Bodenprüfung über Ærø, längere Notiz: x+$
key Backspace Backspace Backspace Backspace Backspace
type typed
text name=mmComment is ^Bodenprüfung über Ærø, längere Notiz: x+typed$
shot comment-kept-whole
key Escape
gone - Comment$
)" + kMainWindow + R"(click class=QToolButton text=^\x{2713}$
)" + kMainWindow + kExitConfirmed, {}, 60000);
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    const std::string expected = stored.substr(0, stored.size() - 5) + "typed";
    EXPECT_EQ(FirstValue(Database(), "SELECT COMMENTS FROM RUNS WHERE RUNID = 1"), expected) << result.Describe();
    EXPECT_EQ(FirstValue(Database(), "SELECT length(COMMENTS) FROM RUNS WHERE RUNID = 1"), "300");
}

} // namespace
