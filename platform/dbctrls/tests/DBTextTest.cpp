// Text beyond ASCII in the data-aware controls: the database's text is UTF-8 and the narrow
// controls hold the code page. A stored text of the code page's letters is shown and edited
// right; one holding a character the code page lacks is shown whole, cannot be edited (the
// control says why), and is never written back changed.
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/framework/Forms.h"

#include "platform/db/DBTables.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"
#include "platform/win/WinWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DBTextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const String path = dir.file("text.vantor");
        WriteStringToFile(path, "");
        db.SetDatabaseName("DBTextTest");
        db.Params.Add("SERVER NAME=" + path);
        db.Open();
        // the script's texts are UTF-8 as SQLite keeps them
        ExecuteSqlScript(db, Utf8ToString("CREATE TABLE RUNS (RUNID INTEGER NOT NULL PRIMARY KEY, "
                                          "NAME VARCHAR(60), ROOTS INTEGER);"
                                          "INSERT INTO RUNS VALUES (1, 'Maïs op Kölner Börde µg', 1);"));
        // a text the code page cannot hold goes in through SQLite directly
        db.ExecSql("INSERT INTO RUNS VALUES (2, ?, 2)", {Variant(QString::fromUtf8("Łódź Köln Ω"))});
        table.DatabaseName = "DBTextTest";
        table.TableName = "RUNS";
        table.IndexFieldNames = "RUNID";
        table.Open();
        source.SetDataSet(&table);
        edit = new TDBEdit(&form);
        edit->SetParent(&form);
        edit->SetBounds(10, 10, 300, 24);
        edit->SetDataSource(&source);
        edit->SetDataField("NAME");
    }

    std::string StoredUtf8(int id)
    {
        TQuery q;
        q.DatabaseName = "DBTextTest";
        q.SQL.Add("SELECT NAME FROM RUNS WHERE RUNID=" + IntToStr(id));
        q.Open();
        return q.Fields(0)->AsWideString().empty() ? std::string()
                                                   : WideToQString(q.Fields(0)->AsWideString()).toStdString();
    }

    void TypeAtTheEnd(const QString& text)
    {
        form.Show();
        QApplication::setActiveWindow(form.Host());
        edit->SetFocus();
        QTest::keyClick(edit->Host(), Qt::Key_End);
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit->Host(), &press);
        }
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

TEST_F(DBTextFixture, AStoredTextOfTheCodePageIsShownAndKeptThroughAnEdit)
{
    EXPECT_EQ(edit->Text(), Utf8ToString("Maïs op Kölner Börde µg"));
    EXPECT_FALSE(edit->ReadOnly());
    TypeAtTheEnd(QString::fromUtf8(" °C"));
    LeaveEdit();
    table.Post();
    EXPECT_EQ(StoredUtf8(1), "Maïs op Kölner Börde µg °C");
}

TEST_F(DBTextFixture, AStoredTextOutsideTheCodePageIsShownWholeAndNeverRewritten)
{
    table.Locate("RUNID", Variant(2), 0);
    EXPECT_EQ(WideToQString(edit->WideText()), QString::fromUtf8("Łódź Köln Ω")) << "shown whole, no '?'";
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(edit->ShowHint);
    EXPECT_NE(edit->Hint().find("cannot be edited"), String::npos);

    const int beeps = MessageBeepCount();
    TypeAtTheEnd("X");
    EXPECT_GT(MessageBeepCount(), beeps) << "the typing is refused where the user sees it";
    LeaveEdit();

    // another field of the record changes and is posted: the name stays as stored
    table.Edit();
    table.FieldByName("ROOTS")->SetAsInteger(7);
    table.FieldByName("NAME")->SetAsString(table.FieldByName("NAME")->AsString()); // its code-page form
    table.Post();
    EXPECT_EQ(StoredUtf8(2), "Łódź Köln Ω");

    // the next record fits again: the edit takes typing and says nothing more
    table.Locate("RUNID", Variant(1), 0);
    EXPECT_FALSE(edit->ReadOnly());
    EXPECT_FALSE(edit->ShowHint);
}

TEST_F(DBTextFixture, TheGridShowsEveryStoredCharacterAndDoesNotEditATextOutsideTheCodePage)
{
    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(10, 40, 400, 200);
    grid->SetDataSource(&source);
    grid->SetOptions(grid->Options() << dgEditing);
    const int nameColumn = 1;
    EXPECT_EQ(WideToQString(grid->CellWideText(nameColumn, 0)), QString::fromUtf8("Maïs op Kölner Börde µg"));
    EXPECT_EQ(WideToQString(grid->CellWideText(nameColumn, 1)), QString::fromUtf8("Łódź Köln Ω"));
    form.Show();
    QApplication::setActiveWindow(form.Host());
    grid->SetFocus();
    grid->SetSelectedIndex(nameColumn);
    table.Locate("RUNID", Variant(1), 0);
    QTest::keyClick(grid->Host(), Qt::Key_F2);
    EXPECT_TRUE(grid->EditorMode()) << "a text of the code page is edited in place";
    QTest::keyClick(grid->InplaceEditor()->Host(), Qt::Key_Escape);
    table.Locate("RUNID", Variant(2), 0);
    QTest::keyClick(grid->Host(), Qt::Key_F2);
    EXPECT_FALSE(grid->EditorMode() && grid->InplaceEditor()->Visible())
        << "no in-place editor on a text outside the code page";
}

// The label and the lookup's list show the stored text whole, and a record that fits the code
// page after one that does not is shown in its own form again.
TEST_F(DBTextFixture, TheLabelAndTheLookupListShowEveryStoredCharacter)
{
    auto* label = new TDBText(&form);
    label->SetParent(&form);
    label->SetDataSource(&source);
    label->SetDataField("NAME");
    TTable list;
    list.DatabaseName = "DBTextTest";
    list.TableName = "RUNS";
    list.IndexFieldNames = "RUNID";
    list.Open();
    TDataSource listSource(&list);
    auto* lookup = new TDBLookupComboBox(&form);
    lookup->SetParent(&form);
    lookup->SetListSource(&listSource);
    lookup->SetKeyField("RUNID");
    lookup->SetListField("NAME");
    lookup->SetDataSource(&source);
    lookup->SetDataField("ROOTS");
    const QString names[] = {QString::fromUtf8("Maïs op Kölner Börde µg"), QString::fromUtf8("Łódź Köln Ω")};
    ASSERT_EQ(lookup->ItemCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lookup->Widget()->itemText(i), names[i]);
    for (int id : {2, 1, 2}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(table.Locate("RUNID", Variant(id), 0));
        EXPECT_EQ(label->Widget()->text(), names[id - 1]);
        EXPECT_EQ(WideToQString(label->ShownText()), names[id - 1]);
        EXPECT_EQ(lookup->Widget()->currentText(), names[id - 1]);
    }
}

} // namespace
