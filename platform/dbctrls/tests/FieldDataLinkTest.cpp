// The field link every data-aware control ties itself to: which of the control's routines each
// change of the data source reaches, the routines a control leaves out, and that nothing reaches
// a control once it has untied itself (its destructor does so before it goes).
#include "platform/dbctrls/DBCtrls.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Forms.h"

#include "platform/db/DBTables.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class FieldDataLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const String path = dir.file("link.vantor");
        WriteStringToFile(path, "");
        db.SetDatabaseName("FieldDataLinkTest");
        db.Params.Add("SERVER NAME=" + path);
        db.Open();
        ExecuteSqlScript(db, "CREATE TABLE PLOTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), AREA FLOAT);"
                             "INSERT INTO PLOTS VALUES (1, 'north', 2.5);"
                             "INSERT INTO PLOTS VALUES (2, 'south', 4);");
        table.DatabaseName = "FieldDataLinkTest";
        table.TableName = "PLOTS";
        table.IndexFieldNames = "ID";
        source.SetDataSet(&table);
        link.FieldName = "NAME";
        link.SetDataSource(&source);
    }

    // The calls of a control that notes each one it gets.
    TFieldDataLink::TCalls Noting(TWinControl* focus = nullptr)
    {
        return {.dataChange = [this] { calls.push_back("data"); },
                .editingChange = [this] { calls.push_back("editing"); },
                .updateData = [this] { calls.push_back("update"); },
                .focusForCorrection = focus,
                .holdsUserChange = [this] { return holding; }};
    }

    // What the calls noted since the last look.
    std::vector<std::string> Noted() { return std::exchange(calls, {}); }

    quelmtest::TempDir dir;
    TDatabase db;
    TTable table;
    TDataSource source;
    TFieldDataLink link;
    std::vector<std::string> calls;
    bool holding = false;
};

using Calls = std::vector<std::string>;

TEST_F(FieldDataLinkTest, EachChangeReachesTheRoutineTheControlGaveForIt)
{
    link.Connect(Noting());
    table.Open();
    EXPECT_EQ(Noted(), (Calls{"data", "editing"})) << "opening";
    table.Next();
    EXPECT_EQ(Noted(), Calls{"data"}) << "another record";
    ASSERT_TRUE(link.Edit());
    EXPECT_EQ(Noted(), (Calls{"editing", "data"})) << "edit state (the record is read again)";
    table.FieldByName("AREA")->SetAsFloat(3);
    EXPECT_EQ(Noted(), Calls{}) << "another field's change";
    table.FieldByName("NAME")->SetAsString("Süd");
    EXPECT_EQ(Noted(), Calls{"data"}) << "its field's change";
    table.Post();
    EXPECT_EQ(Noted(), (Calls{"update", "editing", "data"})) << "a post asks for the pending change first";
    table.Close();
    EXPECT_EQ(Noted(), (Calls{"data", "editing"})) << "closing";
    EXPECT_EQ(link.Field(), nullptr);
}

// A control that holds a change of the person's, not yet in the field, keeps it when the whole
// record is told again; a change of its own field still shows.
TEST_F(FieldDataLinkTest, AControlHoldingAChangeKeepsItThroughAWholeRecordChange)
{
    link.Connect(Noting());
    table.Open();
    ASSERT_TRUE(link.Edit());
    Noted();
    holding = true;
    link.RecordChanged(nullptr);
    EXPECT_EQ(Noted(), Calls{});
    table.FieldByName("NAME")->SetAsString("Nord");
    EXPECT_EQ(Noted(), Calls{"data"});
    table.Cancel();
    Noted();
    link.RecordChanged(nullptr); // in browse state the record shows again
    EXPECT_EQ(Noted(), Calls{"data"});
}

// A control that gives only some routines gets only those; the field asking for the focus brings
// the page of the control given for a correction to the front.
TEST_F(FieldDataLinkTest, RoutinesLeftOutAreNotCalledAndTheFocusGoesToTheGivenControl)
{
    TForm form(nullptr);
    auto* pages = new TPageControl(&form);
    pages->SetParent(&form);
    pages->SetBounds(0, 0, 300, 200);
    auto* first = new TTabSheet(&form);
    first->SetPageControl(pages);
    auto* second = new TTabSheet(&form);
    second->SetPageControl(pages);
    auto* edit = new TEdit(&form);
    edit->SetParent(second);
    pages->SetActivePage(first);

    link.Connect({.dataChange = [this] { calls.push_back("data"); }});
    table.Open();
    ASSERT_TRUE(link.Edit());
    table.FieldByName("NAME")->FocusControl();
    table.Post();
    EXPECT_EQ(Noted(), (Calls{"data", "data", "data"})) << "opened, edited, posted";
    EXPECT_EQ(pages->ActivePage(), first);

    link.Connect(Noting(edit));
    table.FieldByName("AREA")->FocusControl();
    EXPECT_EQ(pages->ActivePage(), first) << "another field";
    table.FieldByName("NAME")->FocusControl();
    EXPECT_EQ(pages->ActivePage(), second);

    // tied again without a control for corrections, the field's asking goes nowhere
    pages->SetActivePage(first);
    link.Connect(Noting());
    table.FieldByName("NAME")->FocusControl();
    EXPECT_EQ(pages->ActivePage(), first);
    EXPECT_EQ(Noted(), Calls{});
}

// Untied, the link calls nothing of the control (which may be half gone) and has left its source.
TEST_F(FieldDataLinkTest, AnUntiedLinkCallsNothingAndLeavesItsSource)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    link.Connect(Noting(edit));
    link.OnActiveChange = [this] { calls.push_back("active"); };
    table.Open();
    EXPECT_EQ(Noted(), (Calls{"active", "data", "editing"}));

    link.Disconnect();
    EXPECT_EQ(link.DataSource(), nullptr);
    link.SetDataSource(&source); // even tied to a source again by mistake
    for (auto change : {+[](TTable& t) { t.Next(); }, +[](TTable& t) { t.Edit(); },
                        +[](TTable& t) { t.FieldByName("NAME")->SetAsString("Øst"); },
                        +[](TTable& t) { t.FieldByName("NAME")->FocusControl(); }, +[](TTable& t) { t.Post(); },
                        +[](TTable& t) { t.Close(); }})
        change(table);
    EXPECT_EQ(Noted(), Calls{});
}

} // namespace
