#include "platform/dbctrls/DBCtrls.h"
#include "platform/framework/Forms.h"

#include "platform/db/DBTables.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinWindow.h"
#include "platform/testing/quelm_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DBEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const String path = dir.file("edit.vantor");
        WriteStringToFile(path, "");
        db.SetDatabaseName("DBEditTest");
        db.Params.Add("SERVER NAME=" + path);
        db.Open();
        ExecuteSqlScript(db, "CREATE TABLE CROPS (CROPCODE VARCHAR(10) NOT NULL PRIMARY KEY, "
                             "DESCRIPTION VARCHAR(20), ROOTS INTEGER, YIELD FLOAT);"
                             "INSERT INTO CROPS VALUES ('A', 'Apples', 1, 2.5);"
                             "INSERT INTO CROPS VALUES ('B', 'Beans', 2, 0.75);");
        table.DatabaseName = "DBEditTest";
        table.TableName = "CROPS";
        table.IndexFieldNames = "CROPCODE";
        table.Open();
        source.SetDataSet(&table);
        edit = new TDBEdit(&form);
        edit->SetParent(&form);
        edit->SetDataSource(&source);
    }

    String Stored(const String& code)
    {
        TQuery q;
        q.DatabaseName = "DBEditTest";
        q.SQL.Add("SELECT DESCRIPTION FROM CROPS WHERE CROPCODE='" + code + "'");
        q.Open();
        return q.Fields(0)->AsString();
    }

    // Types at the end of the text (setting a text puts the caret at its start).
    void Type(const char* text)
    {
        QTest::keyClick(edit->Host(), Qt::Key_End);
        QTest::keyClicks(edit->Host(), text);
    }

    void LeaveEdit()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit->Host(), &out);
    }

    quelmtest::TempDir dir;
    TDatabase db;
    TTable table;
    TDataSource source;
    TForm form{nullptr};
    TDBEdit* edit = nullptr;
};

} // namespace

TEST_F(DBEditTest, ShowsTheFieldOfTheCurrentRecord)
{
    EXPECT_EQ(edit->Text(), "");
    edit->SetDataField("DESCRIPTION");
    EXPECT_EQ(edit->Text(), "Apples");
    EXPECT_EQ(edit->Color(), clWindow);
    table.Next();
    EXPECT_EQ(edit->Text(), "Beans");
    table.Edit();
    table.FieldByName("DESCRIPTION")->SetAsString("Broad beans");
    EXPECT_EQ(edit->Text(), "Broad beans");
    table.Cancel();
    EXPECT_EQ(edit->Text(), "Beans");
    table.Close();
    EXPECT_EQ(edit->Text(), "");
    EXPECT_TRUE(edit->ReadOnly());
}

TEST_F(DBEditTest, WritesTheEditBackOnExitEnterAndPost)
{
    edit->SetDataField("DESCRIPTION");
    Type("!");
    EXPECT_EQ(table.State(), dsEdit) << "typing puts the dataset in edit";
    EXPECT_EQ(edit->Text(), "Apples!");
    EXPECT_EQ(table.FieldByName("DESCRIPTION")->AsString(), "Apples") << "not before the edit is left";
    LeaveEdit();
    EXPECT_EQ(table.FieldByName("DESCRIPTION")->AsString(), "Apples!");
    table.Post();
    EXPECT_EQ(Stored("A"), "Apples!");

    table.Next();
    Type("?");
    QTest::keyClick(edit->Host(), Qt::Key_Return);
    EXPECT_EQ(table.FieldByName("DESCRIPTION")->AsString(), "Beans?");
    table.Cancel();
    EXPECT_EQ(edit->Text(), "Beans");

    Type("#");
    table.Post(); // a post takes the pending text along
    EXPECT_EQ(Stored("B"), "Beans#");

    Type("x");
    QTest::keyClick(edit->Host(), Qt::Key_Escape);
    EXPECT_EQ(edit->Text(), "Beans#");
    EXPECT_FALSE(edit->Modified());
    table.Cancel();
}

TEST_F(DBEditTest, RefusedTextStaysInTheEdit)
{
    TMessageBoxInterceptor boxes;
    edit->SetDataField("ROOTS");
    EXPECT_EQ(edit->Text(), "1");
    Type("-"); // characters of a number, not a number
    LeaveEdit();
    EXPECT_EQ(boxes.Count(), 1) << "the field's error is shown";
    EXPECT_EQ(edit->Text(), "1-");
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelLength(), 2) << "the refused text is selected, to be typed over";
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(table.FieldByName("ROOTS")->AsInteger(), 1);
    table.Cancel();
    EXPECT_EQ(edit->Text(), "1");
}

TEST_F(DBEditTest, NoTypingWhereTheRecordCannotChange)
{
    edit->SetDataField("DESCRIPTION");
    source.AutoEdit = false;
    edit->SetDataField("DESCRIPTION");
    EXPECT_TRUE(edit->ReadOnly());
    table.Edit();
    EXPECT_FALSE(edit->ReadOnly());
    table.Cancel();
    EXPECT_TRUE(edit->ReadOnly());
    source.AutoEdit = true;
    table.FieldByName("DESCRIPTION")->ReadOnly = true;
    edit->SetDataField("DESCRIPTION");
    EXPECT_TRUE(edit->ReadOnly());
}

// An edit (or memo) the window makes read-only stays so through the record's edits and moves:
// a key typed into it changes neither the text nor the record (it once took typing as soon as the
// record entered edit, and the text was dropped without a word when the window closed).
TEST_F(DBEditTest, AnEditMadeReadOnlyStaysReadOnlyWhateverTheRecordsState)
{
    auto* memo = new TDBMemo(&form);
    memo->SetParent(&form);
    memo->SetDataSource(&source);
    memo->SetDataField("DESCRIPTION");
    edit->SetDataField("DESCRIPTION");
    edit->SetReadOnly(true);
    memo->SetReadOnly(true);
    for (int step = 0; step < 3; ++step) {
        if (step == 1)
            table.Edit();
        if (step == 2) {
            table.Cancel();
            table.Next();
        }
        EXPECT_TRUE(edit->ReadOnly()) << step;
        EXPECT_TRUE(memo->ReadOnly()) << step;
        const String before = edit->Text();
        Type("xµ");
        QTest::keyClicks(memo->Host(), "y");
        EXPECT_EQ(edit->Text(), before) << step;
        EXPECT_EQ(memo->Text(), before) << step;
        EXPECT_FALSE(edit->Modified());
    }
    EXPECT_EQ(table.State(), dsBrowse);
    edit->SetReadOnly(false);
    memo->SetReadOnly(false);
    EXPECT_FALSE(edit->ReadOnly()); // auto edit: typing may put the record in edit again
    EXPECT_FALSE(memo->ReadOnly());
    Type("s");
    EXPECT_EQ(edit->Text(), "Beanss");
    EXPECT_EQ(table.State(), dsEdit);
    table.Cancel();
    EXPECT_EQ(Stored("B"), "Beans");
}

// What typing leaves in an edit of each type of field: a number field takes only the characters
// a number of its type is written with, each refused one beeps; a comma stays as typed (the text is
// read whole when it is taken: "1,000" is a thousand, "2,5" no number).
TEST_F(DBEditTest, NumberFieldsTakeOnlyTheCharactersOfTheirNumbers)
{
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
        int beeps;
    } const cases[] = {
        // a separator in a whole number stays, for the text to be refused as no whole number
        // (dropped, 1.5 would read 15)
        {"ROOTS", "1.5x+-3", "1.5+-3", 1},
        {"ROOTS", "12,5", "12,5", 0},
        {"ROOTS", "12 345", "12345", 1},
        {"YIELD", "2.5e-3x", "2.5e-3", 1},
        // a comma stays as typed, never turned into the decimal separator
        {"YIELD", "2,5E+1", "2,5E+1", 0},
        {"YIELD", "1.5,2", "1.5,2", 0},
        {"YIELD", "\xb5g", "", 2},
        {"DESCRIPTION", "1.5x Koln", "1.5x Koln", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        edit->SetDataField(c.field);
        edit->SelectAll();
        QTest::keyClick(edit->Host(), Qt::Key_Delete);
        const int beepsBefore = MessageBeepCount();
        QTest::keyClicks(edit->Host(), QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->Text(), c.shown);
        EXPECT_EQ(MessageBeepCount() - beepsBefore, c.beeps);
        table.Cancel();
    }
}

// A pasted text goes into a number field whole when every character of it can be part of the
// number, else not at all (with a beep).
TEST_F(DBEditTest, PastingIntoANumberFieldIsCheckedAsTyping)
{
    edit->SetDataField("YIELD");
    EXPECT_EQ(edit->Text(), "2.5");
    struct Case {
        const char* clipboard;
        const char* shown;
    } const cases[] = {{"1.25e3", "1.25e3"}, {"5x1,2", "2.5"}, {"12 kg", "2.5"}, {"-0.5", "-0.5"}, {"12,5", "12,5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
        edit->SelectAll();
        const int beepsBefore = MessageBeepCount();
        QTest::keyClick(edit->Host(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->Text(), c.shown);
        EXPECT_EQ(MessageBeepCount() - beepsBefore, std::string(c.shown) == "2.5" ? 1 : 0);
        table.Cancel();
    }
}

// On a shown form: leaving a number edit with a text that is no number shows the field's error
// and brings the focus back to the edit, its text selected; the next control is not entered. A
// post of the record with that text does the same.
TEST_F(DBEditTest, TheFocusStaysInAnEditWhoseTextIsRefused)
{
    TMessageBoxInterceptor boxes;
    edit->SetDataField("YIELD");
    auto* next = new TDBEdit(&form);
    next->SetParent(&form);
    next->SetTop(40);
    next->SetDataSource(&source);
    next->SetDataField("DESCRIPTION");
    int nextEntered = 0;
    next->OnEnter = [&](TObject*) { ++nextEntered; };
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    edit->SetFocus();
    ASSERT_TRUE(edit->Focused());
    edit->SelectAll();
    QTest::keyClicks(edit->Host(), "5e1.2");
    next->SetFocus();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "'5e1.2' is not a valid floating point value for field 'YIELD' of table 'CROPS': the decimal "
                                 "separator \".\" cannot stand in the exponent.");
    EXPECT_TRUE(edit->Focused());
    EXPECT_FALSE(next->Focused());
    EXPECT_EQ(nextEntered, 0);
    EXPECT_EQ(edit->SelLength(), 5);
    QTest::keyClicks(edit->Host(), "52.05"); // typed over the selection, into the same field
    EXPECT_EQ(edit->Text(), "52.05");

    edit->SelectAll();
    QTest::keyClicks(edit->Host(), "1e");
    next->SetFocus();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(edit->Focused());
    EXPECT_THROW(table.Post(), Exception);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->SelLength(), 2);
    table.Cancel();
    next->SetFocus();
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(nextEntered, 1);
    form.Hide();
}
