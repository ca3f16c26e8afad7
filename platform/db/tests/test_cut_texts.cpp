// A stored text beyond what a table reads (TTable::TextsCutAbove) is read in part: its beginning
// and a note of its size, the field marked. The rest stays in the file: no post writes the part
// read over it, and a text the person typed in its place is written as typed.
#include "platform/db/DBTables.h"
#include "platform/db/tests/sqlite3_shell.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// 3 MiB of text, with a two-byte letter straddling the end of the part read
const QString& LongName()
{
    static const QString text = [] {
        QString t = QStringLiteral("Løb ") + QString(4090, u'x') + QStringLiteral("øøø");
        t += QString(3 * 1024 * 1024 - t.toUtf8().size(), u'y');
        return t;
    }();
    return text;
}

class CutTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("cut.vantor");
        WriteStringToFile(path_, "");
        db_.SetDatabaseName("CutTest");
        db_.Params.Add("SERVER NAME=" + path_);
        db_.Open();
        ExecuteSqlScript(db_, R"sql(
CREATE TABLE RUNS (
  RUNID     INTEGER      NOT NULL,
  NAME      VARCHAR(255) NOT NULL,
  COMMENTS  TEXT,
  STATE     VARCHAR(20),
  CONSTRAINT RUNS_PK PRIMARY KEY (RUNID)
);
)sql");
        for (int id = 1; id <= 40; ++id)
            db_.ExecSql("INSERT INTO RUNS VALUES (?, ?, ?, 'Available')",
                        {id, id == 17 ? LongName() : QString("Run %1").arg(id), id == 17 ? Variant(LongName()) : Variant()});
        saved_ = TTable::PagedRowsAbove;
    }
    void TearDown() override { TTable::PagedRowsAbove = saved_; }

    std::unique_ptr<TTable> Open(bool paged)
    {
        TTable::PagedRowsAbove = paged ? 10 : 1 << 30;
        auto t = std::make_unique<TTable>();
        t->DatabaseName = "CutTest";
        t->TableName = "RUNS";
        t->IndexFieldNames = "RUNID";
        t->Open();
        return t;
    }

    int64_t StoredBytes(const char* column)
    {
        std::unique_ptr<TQuery> q(new TQuery);
        q->DatabaseName = "CutTest";
        q->SQL.Add(String("SELECT length(CAST(") + column + " AS BLOB)) AS N FROM RUNS WHERE RUNID = 17");
        q->Open();
        return q->Fields(0)->Value().toLongLong();
    }

    quelmtest::TempDir dir_;
    String path_;
    TDatabase db_;
    int saved_ = 0;
};

TEST_F(CutTexts, ALongTextIsReadAsItsBeginningWithANoteOfItsSize)
{
    const qsizetype bytes = LongName().toUtf8().size();
    const QString shown = LongName().left(4094) + TextCutNote(bytes); // the split letter left out
    for (bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "read whole");
        auto runs = Open(paged);
        ASSERT_EQ(runs->RecordCount(), 40);
        const int name = runs->FieldByName("NAME")->Index();
        EXPECT_EQ(runs->RowValue(16, name).toString(), shown);
        EXPECT_TRUE(runs->RowValueCut(16, name));
        EXPECT_EQ(runs->RowText(15, name), "Run 16");
        EXPECT_FALSE(runs->RowValueCut(15, name));
        ASSERT_TRUE(runs->Locate("RUNID", Variant(17), 0));
        EXPECT_TRUE(runs->FieldByName("NAME")->IsCut());
        EXPECT_TRUE(runs->FieldByName("COMMENTS")->IsCut());
        EXPECT_FALSE(runs->FieldByName("STATE")->IsCut());
        EXPECT_EQ(runs->FieldByName("STATE")->AsString(), "Available"); // the field after the long ones
    }
}

TEST_F(CutTexts, APostKeepsTheStoredTextUnlessThePersonTypedAnother)
{
    const int64_t bytes = LongName().toUtf8().size();
    auto runs = Open(false);
    ASSERT_TRUE(runs->Locate("RUNID", Variant(17), 0));
    TField* name = runs->FieldByName("NAME");
    // another field changed, the part read given back as a control or a copy does: the file
    // keeps the whole text, also when another connection wrote since (the record is compared)
    runs->Edit();
    name->SetAsString(name->AsString());
    runs->FieldByName("COMMENTS")->SetValue(runs->FieldByName("COMMENTS")->Value());
    runs->FieldByName("STATE")->SetAsString("NotAvailable");
    TDatabase other;
    other.Params.Add("SERVER NAME=" + path_);
    other.Open();
    other.ExecSql("UPDATE RUNS SET STATE = 'Error' WHERE RUNID = 3");
    runs->Post();
    EXPECT_EQ(StoredBytes("NAME"), bytes);
    EXPECT_EQ(StoredBytes("COMMENTS"), bytes);
    EXPECT_TRUE(name->IsCut());
    EXPECT_EQ(runs->FieldByName("STATE")->AsString(), "NotAvailable");

    // the person's own name is written as typed, the comment left as stored
    runs->Edit();
    name->SetAsString("Maize on Kelvaro");
    EXPECT_FALSE(name->IsCut());
    runs->Post();
    EXPECT_EQ(StoredBytes("NAME"), 16);
    EXPECT_EQ(StoredBytes("COMMENTS"), bytes);
    runs->Refresh();
    EXPECT_EQ(name->AsString(), "Maize on Kelvaro");
    EXPECT_TRUE(runs->FieldByName("COMMENTS")->IsCut());
}

// A record copied field by field (as the copies of runs and of editor records are made) copies a
// text read in part as stored, whole, into a new record and over an existing one, in a table
// read whole or in pages; a text typed over the copied part is written as typed.
TEST_F(CutTexts, ACopyOfARecordCopiesATextReadInPartAsStored)
{
    for (bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "paged" : "read whole");
        db_.ExecSql("DELETE FROM RUNS WHERE RUNID > 40");
        db_.ExecSql("UPDATE RUNS SET NAME = 'Run 5', COMMENTS = NULL WHERE RUNID = 5");
        auto source = Open(paged);
        auto target = Open(paged);
        ASSERT_TRUE(source->Locate("RUNID", Variant(17), 0));
        ASSERT_TRUE(source->FieldByName("COMMENTS")->IsCut());
        auto copyInto = [&](bool inserting, int id) {
            if (inserting) {
                target->Insert();
            } else {
                ASSERT_TRUE(target->Locate("RUNID", Variant(id), 0));
                target->Edit();
            }
            for (int i = 0; i < source->FieldCount(); ++i)
                target->Fields(i)->AssignFrom(*source->Fields(i));
            EXPECT_TRUE(target->FieldByName("COMMENTS")->IsCut());
            EXPECT_EQ(target->FieldByName("COMMENTS")->Value(), source->FieldByName("COMMENTS")->Value());
            target->FieldByName("RUNID")->SetAsInteger(id);
            target->Post();
            EXPECT_TRUE(target->FieldByName("COMMENTS")->IsCut());
        };
        copyInto(true, 41);
        copyInto(false, 5);
        // the copy's name typed over: written as typed, the comment still copied whole
        target->Insert();
        for (int i = 0; i < source->FieldCount(); ++i)
            target->Fields(i)->AssignFrom(*source->Fields(i));
        target->FieldByName("RUNID")->SetAsInteger(42);
        target->FieldByName("NAME")->SetAsString("Copy of the long one");
        target->Post();

        EXPECT_EQ(Sqlite3Shell(path_, "SELECT r.RUNID, r.NAME = s.NAME, r.COMMENTS = s.COMMENTS, length(CAST(r.COMMENTS AS BLOB)) "
                                      "FROM RUNS r, RUNS s WHERE s.RUNID = 17 AND r.RUNID IN (5, 41, 42) ORDER BY r.RUNID"),
                  "5|1|1|" + std::to_string(LongName().toUtf8().size()) + "\n41|1|1|" +
                      std::to_string(LongName().toUtf8().size()) + "\n42|0|1|" + std::to_string(LongName().toUtf8().size()) +
                      "\n");
        EXPECT_EQ(Sqlite3Shell(path_, "SELECT NAME FROM RUNS WHERE RUNID = 42"), "Copy of the long one\n");
    }
}

} // namespace
