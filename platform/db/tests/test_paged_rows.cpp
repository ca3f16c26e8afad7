// A table of many rows is read in pages: its row ids when it opens, a page of values when a
// view or an operation first asks for one of its rows. Whatever is asked, and in whatever
// order, the paged table answers as a table read whole does.
#include "platform/db/DBTables.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

constexpr int kPagedRows = 1000; // four pages and a bit

class PagedRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("paged.vantor");
        WriteStringToFile(path_, "");
        db_.SetDatabaseName("PagedTest");
        db_.Params.Add("SERVER NAME=" + path_);
        db_.Open();
        ExecuteSqlScript(db_, R"sql(
CREATE TABLE RUNS (
  RUNID      INTEGER      NOT NULL,
  PROJECTID  INTEGER      NOT NULL,
  NAME       VARCHAR(255) NOT NULL,
  STATE      VARCHAR(20),
  AMOUNT     DOUBLE PRECISION,
  STARTED    TIMESTAMP,
  CONSTRAINT RUNS_PK PRIMARY KEY (RUNID)
);
)sql");
        // names out of the key's order, many equal texts, letters beyond ASCII, empty values
        db_.StartTransaction();
        db_.ExecSqlRows(
            "INSERT INTO RUNS VALUES (?, ?, ?, ?, ?, ?)", kPagedRows, [](size_t i, std::vector<Variant>& b) {
                const int id = static_cast<int>(i) + 1;
                b = {id, id % 3 == 0 ? 2 : 1, QString("Løb %1 – Żółw").arg((id * 7919) % kPagedRows, 4, 10, QChar('0')),
                     id % 5 == 0 ? Variant() : Variant(QString(id % 2 ? "Available" : "NotAvailable")),
                     id % 4 == 0 ? Variant() : Variant(id * 0.25),
                     id % 6 == 0 ? Variant() : Variant(QString("2024-0%1-1%2").arg(1 + id % 9).arg(id % 10))};
            });
        db_.Commit();
        saved_ = TTable::PagedRowsAbove;
    }
    void TearDown() override { TTable::PagedRowsAbove = saved_; }

    // A table on RUNS in the order of `index`, read whole or in pages.
    std::unique_ptr<TTable> Open(bool paged, const char* index, const char* database = "PagedTest")
    {
        TTable::PagedRowsAbove = paged ? 10 : 1 << 30;
        auto t = std::make_unique<TTable>();
        t->DatabaseName = database;
        t->TableName = "RUNS";
        t->IndexFieldNames = index;
        t->Open();
        return t;
    }

    static std::vector<String> RowTexts(TTable& t, int row)
    {
        std::vector<String> texts;
        for (int f = 0; f < t.FieldCount(); ++f)
            texts.push_back(t.RowText(row, f));
        return texts;
    }

    quelmtest::TempDir dir_;
    String path_;
    TDatabase db_;
    int saved_ = 0;
};

TEST_F(PagedRows, AskedInAnyOrderTheRowsAreThoseOfATableReadWhole)
{
    for (const char* index : {"RUNID", "NAME", "PROJECTID;NAME"}) {
        SCOPED_TRACE(index);
        auto whole = Open(false, index);
        auto paged = Open(true, index);
        ASSERT_EQ(paged->RecordCount(), kPagedRows);
        // jumps as a grid's scroll bar makes them, then every row from the end backwards
        std::mt19937 random(7);
        for (int k = 0; k < 200; ++k) {
            const int row = static_cast<int>(random() % kPagedRows);
            ASSERT_EQ(RowTexts(*paged, row), RowTexts(*whole, row)) << "row " << row;
        }
        for (int row = kPagedRows - 1; row >= 0; --row)
            ASSERT_EQ(RowTexts(*paged, row), RowTexts(*whole, row)) << "row " << row;
        // the cursor's fields, and a search by a field that is no key
        paged->Last();
        EXPECT_EQ(paged->FieldByName("NAME")->AsString(), (whole->Last(), whole->FieldByName("NAME")->AsString()));
        ASSERT_TRUE(paged->Locate("NAME", whole->RowValue(517, whole->FieldByName("NAME")->Index()), 0));
        EXPECT_EQ(paged->RecIndex(), 517);
    }
}

TEST_F(PagedRows, EditsInsertsDeletesAndFiltersKeepTheOrderAndTheFile)
{
    auto paged = Open(true, "NAME");
    const int name = paged->FieldByName("NAME")->Index();
    // a row renamed to sort first moves there; its neighbours were never read before
    paged->MoveBy(700);
    const int64_t moved = paged->CurrentRowId();
    paged->Edit();
    paged->FieldByName("NAME")->SetAsString("Aaa first");
    paged->Post();
    EXPECT_EQ(paged->RecIndex(), 0);
    EXPECT_EQ(paged->CurrentRowId(), moved);
    // an inserted row takes its place by name among rows not yet read
    paged->Insert();
    paged->FieldByName("RUNID")->SetAsInteger(5000);
    paged->FieldByName("PROJECTID")->SetAsInteger(1);
    paged->FieldByName("NAME")->SetValue(Variant(QString("Løb 0500 – Żółw b")));
    paged->Post();
    EXPECT_EQ(paged->RowValue(paged->RecIndex() - 1, name).toString(), QString("Løb 0500 – Żółw"));
    // a row deleted far from every row read so far
    paged->Last();
    const Variant last = paged->FieldByName("NAME")->Value();
    paged->Delete();
    EXPECT_EQ(paged->RecordCount(), kPagedRows);

    auto whole = Open(false, "NAME");
    ASSERT_EQ(whole->RecordCount(), kPagedRows);
    EXPECT_FALSE(whole->Locate("NAME", last, 0));
    for (int row = 0; row < kPagedRows; ++row)
        ASSERT_EQ(RowTexts(*paged, row), RowTexts(*whole, row)) << "row " << row;

    // a filtered table reads what it filters
    paged->SetFilter("STATE = 'Available' and PROJECTID = 2");
    paged->SetFiltered(true);
    whole->SetFilter("STATE = 'Available' and PROJECTID = 2");
    whole->SetFiltered(true);
    ASSERT_EQ(paged->RecordCount(), whole->RecordCount());
    for (int row = 0; row < whole->RecordCount(); ++row)
        ASSERT_EQ(RowTexts(*paged, row), RowTexts(*whole, row)) << "row " << row;
}

// An edited row keeps its place while its order fields still sort it there, and moves, across
// rows never read, to where a table read again would show it when they do not.
TEST_F(PagedRows, AnEditedRowStaysOrMovesToWhereTheOrderPutsIt)
{
    for (bool pagedRead : {true, false}) {
        SCOPED_TRACE(pagedRead ? "paged" : "read whole");
        auto t = Open(pagedRead, "NAME");
        const int name = t->FieldByName("NAME")->Index();
        std::mt19937 random(pagedRead ? 7 : 11);
        db_.StartTransaction();
        for (int edit = 0; edit < 150; ++edit) {
            const int row = static_cast<int>(random() % kPagedRows);
            t->MoveToRecord(row);
            const int64_t id = t->CurrentRowId();
            const Variant old = t->FieldByName("NAME")->Value();
            // the same name, another row's name (a tie), the first or the last, or a new one
            Variant wanted;
            switch (random() % 5) {
            case 0: wanted = old; break;
            case 1: wanted = t->RowValue(static_cast<int>(random() % kPagedRows), name); break;
            case 2: wanted = Variant(QString("A first")); break;
            case 3: wanted = Variant(QString("Łast")); break;
            default: wanted = Variant(QString("Løb %1 – ż").arg(random() % 1200)); break;
            }
            t->Edit();
            t->FieldByName("NAME")->SetValue(wanted);
            t->FieldByName("STATE")->SetAsString("Edited");
            t->Post();
            ASSERT_EQ(t->CurrentRowId(), id) << "edit " << edit;
            if (wanted == old)
                ASSERT_EQ(t->RecIndex(), row) << "edit " << edit;
        }
        db_.Commit();
        auto whole = Open(false, "NAME");
        ASSERT_EQ(t->RecordCount(), whole->RecordCount());
        std::vector<int64_t> ids, wholeIds;
        for (int row = 0; row < kPagedRows; ++row) {
            ASSERT_EQ(t->RowText(row, name), whole->RowText(row, name)) << "row " << row;
            ids.push_back(t->RowValue(row, 0).toLongLong());
            wholeIds.push_back(whole->RowValue(row, 0).toLongLong());
        }
        std::sort(ids.begin(), ids.end());
        std::sort(wholeIds.begin(), wholeIds.end());
        EXPECT_EQ(ids, wholeIds);
    }
}

// A row is as another connection left it when this one first reads it; a change by the other
// after that is refused at the post, and a row the other deleted before it was read cannot be
// saved into.
TEST_F(PagedRows, AnotherConnectionsChangesAreSeenOrRefusedNeverOverwritten)
{
    TDatabase otherDb;
    otherDb.SetDatabaseName("PagedOther");
    otherDb.Params.Add("SERVER NAME=" + path_);
    otherDb.Open();
    auto mine = Open(true, "RUNID");
    auto theirs = Open(true, "RUNID", "PagedOther");
    const auto stored = [&](int runId) {
        TQuery q;
        q.SetDatabase(&otherDb);
        q.SQL.Add("SELECT STATE FROM RUNS WHERE RUNID = " + IntToStr(runId));
        q.Open();
        return q.IsEmpty() ? String("<gone>") : q.Fields(0)->AsString();
    };
    const auto edit = [](TTable& t, int runId, const char* text) {
        ASSERT_TRUE(t.Locate("RUNID", Variant(runId), 0));
        t.Edit();
        t.FieldByName("STATE")->SetAsString(text);
    };

    // read by this one, then changed by the other: refused
    ASSERT_TRUE(mine->Locate("RUNID", Variant(901), 0));
    EXPECT_EQ(mine->FieldByName("STATE")->AsString(), "Available");
    edit(*theirs, 901, "Theirs");
    theirs->Post();
    edit(*mine, 901, "Mine");
    EXPECT_THROW(mine->Post(), ERecordChangedElsewhere);
    EXPECT_EQ(stored(901), "Theirs");
    EXPECT_EQ(mine->FieldByName("STATE")->AsString(), "Theirs");

    // changed by the other before this one read it (a search by the row id reads no row): this
    // one sees the change and may post
    edit(*theirs, 100, "Theirs first");
    theirs->Post();
    ASSERT_TRUE(mine->Locate("RUNID", Variant(100), 0));
    EXPECT_EQ(mine->FieldByName("STATE")->AsString(), "Theirs first");
    edit(*mine, 100, "Mine after");
    mine->Post();
    EXPECT_EQ(stored(100), "Mine after");

    // deleted by the other before this one read it: shown empty, refused at the edit, and the
    // rows are read again without it
    ASSERT_TRUE(theirs->Locate("RUNID", Variant(10), 0));
    theirs->Delete();
    mine->First();
    mine->MoveBy(9);
    EXPECT_EQ(mine->CurrentRowId(), 10);
    EXPECT_THROW(mine->Edit(), ERecordChangedElsewhere);
    EXPECT_EQ(mine->RecordCount(), kPagedRows - 1);
    EXPECT_EQ(stored(10), "<gone>");
}

} // namespace
