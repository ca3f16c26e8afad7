// Copies of detail rows under a new key, and the comment window called by the editors.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/Comment.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

// Checks how detail rows are copied from one key value to another, and how the comment window
// writes into a record. The copy tests start from demo rows, run one copy function and then read
// the result back with separate SQL, so a wrong copy can't hide behind the state of the table
// component. They cover text keys, keys passed as stored text, integer keys, a copy that fails
// midway and a copy nested in a larger transaction. The last test answers a modal window from a
// timer callback, which has to be queued before the window opens.
class RecordCopies : public DataModuleTest {};

TEST_F(RecordCopies, CopiedRowsGetTheNewKeyAndAreUnlocked)
{
    TTable* transformations = module->tblSubstanceTransformations;
    transformations->Open();
    const int before = Count("SELECT COUNT(*) FROM SUBSTANCETRANSFORMATIONS");
    // PARA has a single transformation row, so a correct copy raises the total by exactly one.
    EXPECT_TRUE(CopyRecordsWithKey(transformations, "SUBSTANCECODEIN", "PARA", "MET2"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SUBSTANCETRANSFORMATIONS"), before + 1);
    // The two copied columns have to match the source, while LOCKED has to turn from the source's
    // "Yes" into "No". Joining them into one string checks all three at once.
    EXPECT_EQ(Value("SELECT SUBSTANCECODEOUT || ' ' || FRAPRTDAU || ' ' || LOCKED FROM SUBSTANCETRANSFORMATIONS "
                    "WHERE SUBSTANCECODEIN='MET2'"),
              Value("SELECT SUBSTANCECODEOUT || ' ' || FRAPRTDAU FROM SUBSTANCETRANSFORMATIONS WHERE "
                    "SUBSTANCECODEIN='PARA'") +
                  " No");
    EXPECT_EQ(Value("SELECT LOCKED FROM SUBSTANCETRANSFORMATIONS WHERE SUBSTANCECODEIN='PARA'"), "Yes");
    EXPECT_TRUE(transformations->Active());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Screen->FormCount(), 0) << "the progress window is gone";

    // The key compares with its letter case; nothing matches "para".
    EXPECT_TRUE(CopyRecordsWithKey(transformations, "SUBSTANCECODEIN", "para", "MET2"));
    // A source key that matches no row is not an error: the call returns true and the total stays
    // at before + 1.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SUBSTANCETRANSFORMATIONS"), before + 1);
}

// Detail rows whose key holds text outside the code page are found and copied by the whole key.
TEST_F(RecordCopies, StoredKeysOutsideTheCodePageAreCopiedWhole)
{
    // Both members spell the same key and must be kept in step: sql is an expression pasted
    // unquoted into statements, utf8 is what the C++ side passes and expects back.
    struct Case {
        const char* sql; // the key as SQL, by its code points
        const char* utf8;
    } const cases[] = {{"char(321,243,100,378,32,937)", "Łódź Ω"}, {"char(181,103,47,108,32,75,246,108,110)", "µg/l Köln"}};
    TTable* absolute = module->tblApplicationsAbsolute;
    absolute->Open();
    // Left open on purpose: each use appends the key expression and the closing bracket.
    const String from = "(SELECT COUNT(*) FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE=";
    const int rows = Count("SELECT " + from + "'PARA_Spring')");
    ASSERT_GT(rows, 0);
    // Holds the scheme's current name as an SQL expression, quotes included, so that the next
    // UPDATE finds it. The first pass renames 'PARA_Spring' to char(321,...), the second renames
    // char(321,...) to char(181,...).
    String previous = "'PARA_Spring'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString key = QString::fromUtf8(c.utf8);
        // the scheme takes the name (its rows follow), and a scheme named as its copy is made
        module->dbDatabase->ExecSql("UPDATE APPLICATIONSCHEMES SET APPLICATIONSCHEMECODE=" + String(c.sql) +
                                    " WHERE APPLICATIONSCHEMECODE=" + previous);
        module->dbDatabase->ExecSql("INSERT INTO APPLICATIONSCHEMES (APPLICATIONSCHEMECODE, LOCKED) VALUES ('copy_' || " +
                                    String(c.sql) + ", 'No')");
        // the code-page form of a key outside it names no row
        EXPECT_TRUE(CopyRecordsWithKey(absolute, "APPLICATIONSCHEMECODE", FromQString(key), "copy_" + FromQString(key)));
        // The call above returns true either way. Only the count tells whether the converted key
        // still named the source rows: all of them if the key fits the code page, none if it
        // doesn't.
        EXPECT_EQ(Count("SELECT " + from + "'copy_' || " + c.sql + ")"), FitsCodePage(key) ? rows : 0);
        // Clears the rows just copied, so that the count after the next copy can come only from
        // CopyRecordsWithStoredKey.
        if (FitsCodePage(key))
            module->dbDatabase->ExecSql("DELETE FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE='copy_' || " + String(c.sql));
        // Here the key travels as a QString inside the Variant and never passes through
        // FromQString, so characters outside the code page survive and both cases must copy every
        // row.
        EXPECT_TRUE(CopyRecordsWithStoredKey(absolute, "APPLICATIONSCHEMECODE", Variant(key), Variant("copy_" + key)));
        EXPECT_EQ(Count("SELECT " + from + "'copy_' || " + c.sql + ")"), rows);
        // Reads the key back as text, which shows that the new rows hold the full name and not a
        // converted form of it.
        EXPECT_EQ(StoredText("SELECT MIN(APPLICATIONSCHEMECODE) FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE "
                             "LIKE 'copy_%'"),
                  "copy_" + key);
        module->dbDatabase->ExecSql("DELETE FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE='copy_' || " + String(c.sql));
        previous = c.sql;
    }
}

TEST_F(RecordCopies, IntegerKeyCopyTakesEveryStageOnce)
{
    const int source = Count("SELECT MIN(CULTIVATIONSEQUENCEXCROPID) FROM CULTIVATIONSEQUENCEXCROPSB");
    const int stages = Count("SELECT COUNT(*) FROM CULTIVATIONSEQUENCEXCROPSB WHERE CULTIVATIONSEQUENCEXCROPID=" +
                             IntToStr(source));
    // With a single stage the test could not tell a copy of every row from a copy of the first
    // one.
    ASSERT_GT(stages, 1);
    module->dbDatabase->ExecSql("INSERT INTO CULTIVATIONSEQUENCEXCROPSA (CULTIVATIONSEQUENCEXCROPID, "
                                "CULTIVATIONSEQUENCECODE, CULTIVATIONSEQNO, EMERGENCEYEAROFFSET, HARVESTYEAROFFSET, "
                                "LOCKED) VALUES (900, 'Maize', 2, 0, 0, 'No')");
    EXPECT_TRUE(CopyRecordsWithIntegerKey(module->tblCultivationSeqxCropsB, "CULTIVATIONSEQUENCEXCROPID", source, 900));
    // The inner ORDER BY gives both lists the same order, so a dropped, repeated or changed
    // stage:LAI pair makes the two strings differ.
    EXPECT_EQ(Value("SELECT GROUP_CONCAT(DEVELOPMENTSTAGE || ':' || LAI, ' ') FROM (SELECT * FROM "
                    "CULTIVATIONSEQUENCEXCROPSB WHERE CULTIVATIONSEQUENCEXCROPID=900 ORDER BY DEVELOPMENTSTAGE)"),
              Value("SELECT GROUP_CONCAT(DEVELOPMENTSTAGE || ':' || LAI, ' ') FROM (SELECT * FROM "
                    "CULTIVATIONSEQUENCEXCROPSB WHERE CULTIVATIONSEQUENCEXCROPID=" +
                    IntToStr(source) + " ORDER BY DEVELOPMENTSTAGE)"));
}

TEST_F(RecordCopies, AFailedCopyCopiesNothing)
{
    const int source = Count("SELECT MIN(CULTIVATIONSEQUENCEXCROPID) FROM CULTIVATIONSEQUENCEXCROPSB");
    module->dbDatabase->ExecSql("INSERT INTO CULTIVATIONSEQUENCEXCROPSA (CULTIVATIONSEQUENCEXCROPID, "
                                "CULTIVATIONSEQUENCECODE, CULTIVATIONSEQNO, EMERGENCEYEAROFFSET, HARVESTYEAROFFSET, "
                                "LOCKED) VALUES (900, 'Maize', 2, 0, 0, 'No')");
    // The target already holds the last stage of the source: the copy fails at that row.
    module->dbDatabase->ExecSql("INSERT INTO CULTIVATIONSEQUENCEXCROPSB (CULTIVATIONSEQUENCEXCROPID, DEVELOPMENTSTAGE) "
                                "SELECT 900, MAX(DEVELOPMENTSTAGE) FROM CULTIVATIONSEQUENCEXCROPSB WHERE "
                                "CULTIVATIONSEQUENCEXCROPID=" +
                                IntToStr(source));
    TTable* stages = module->tblCultivationSeqxCropsB;
    EXPECT_THROW(CopyRecordsWithIntegerKey(stages, "CULTIVATIONSEQUENCEXCROPID", source, 900), EDBEngineError);
    // The one row left is the one planted above. Stages copied before the clash must have been
    // rolled back.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CULTIVATIONSEQUENCEXCROPSB WHERE CULTIVATIONSEQUENCEXCROPID=900"), 1);
    // Even when the copy throws, it has to leave the table open, no transaction pending and no
    // progress window on the screen.
    EXPECT_TRUE(stages->Active());
    EXPECT_FALSE(module->dbDatabase->InTransaction());
    EXPECT_EQ(Screen->FormCount(), 0);
}

// The editors copy a catalogue record and its detail rows inside one transaction: a detail
// copy that fails takes the new master record with it.
TEST_F(RecordCopies, ACatalogueCopyInOneTransactionIsAllOrNothing)
{
    TTable* schemes = module->tblApplicationSchemes;
    schemes->Open();
    module->tblApplicationsAbsolute->Open();
    module->tblApplicationsRelative->Open();
    ASSERT_TRUE(schemes->Locate("APPLICATIONSCHEMECODE", QString("PARA_Spring"), 0));
    auto copyScheme = [&](const String& newCode) {
        TdmQuelm::TTransactionScope transaction(module->dbDatabase);
        // A second cursor keeps the source record readable while schemes itself is in insert
        // state.
        std::unique_ptr<TTable> clone(CloneTable(schemes));
        ASSERT_TRUE(clone->Locate("APPLICATIONSCHEMECODE", QString("PARA_Spring"), 0));
        module->ConfirmOff();
        schemes->Insert();
        CopyFieldValues(clone.get(), schemes);
        // Must come after CopyFieldValues, which brings the old code along with the other fields,
        // and before Post, which would otherwise write PARA_Spring again.
        schemes->FieldByName("APPLICATIONSCHEMECODE")->SetAsString(newCode);
        module->ConfirmOff();
        schemes->Post();
        // Runs after Post so that the detail rows have a master, and before Commit so that a
        // failure here also undoes that master.
        CopyRecordsWithKey(module->tblApplicationsAbsolute, "APPLICATIONSCHEMECODE", "PARA_Spring", newCode);
        // An exception in any step above skips this call, and the scope then rolls everything back
        // as it is destroyed.
        transaction.Commit();
    };
    const int rows = Count("SELECT COUNT(*) FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE='PARA_Spring'");
    copyScheme("copy_PARA_Spring");
    EXPECT_EQ(Value("SELECT LOCKED FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE='copy_PARA_Spring'"), "No");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE='copy_PARA_Spring'"), rows);

    // A copy whose second detail row fails.
    module->dbDatabase->ExecSql("CREATE TRIGGER STOP_SECOND BEFORE INSERT ON APPLICATIONSABSOLUTE WHEN "
                                "NEW.APPLICATIONSCHEMECODE='Second' AND (SELECT COUNT(*) FROM APPLICATIONSABSOLUTE "
                                "WHERE APPLICATIONSCHEMECODE='Second') >= 1 BEGIN SELECT RAISE(ABORT, 'stop'); END");
    // The trigger lets the first 'Second' row in, as the count is then 0, and aborts the next,
    // when it is 1. With fewer than two source rows it would never fire.
    ASSERT_GT(rows, 1);
    EXPECT_THROW(copyScheme("Second"), EDBEngineError);
    EXPECT_FALSE(module->dbDatabase->InTransaction());
    // The master had already been posted and one detail row inserted when the trigger fired, so
    // both zero counts depend on the rollback.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE='Second'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE='Second'"), 0);
}

TEST_F(RecordCopies, EditCommentWritesIntoTheCurrentRecord)
{
    module->tblProjects->Open();
    // EditComment blocks until the window closes, so the callback is queued first and runs from
    // the window's own event loop.
    QTimer::singleShot(0, [] {
        TfrmComment* window = nullptr;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* w = dynamic_cast<TfrmComment*>(Screen->Forms(i)); w && w->Modal())
                window = w;
        ASSERT_NE(window, nullptr);
        // Selecting everything first makes SetSelText replace the old comment instead of adding to
        // it.
        window->mmComment->SelectAll();
        window->mmComment->SetSelText("Edited in the comment window");
        window->btnClose->Widget()->click();
    });
    EditComment(module->dsProjects);
    // EditComment changes the field but doesn't post. The record stays in edit state until the
    // caller posts it, which is why the database is read only after Post.
    EXPECT_EQ(module->tblProjects->State(), dsEdit);
    EXPECT_EQ(module->tblProjects->FieldByName("COMMENTS")->AsString(), "Edited in the comment window");
    module->ConfirmOff();
    module->tblProjects->Post();
    EXPECT_EQ(Value("SELECT COMMENTS FROM PROJECTS WHERE PROJECTID=1"), "Edited in the comment window");
}

} // namespace
