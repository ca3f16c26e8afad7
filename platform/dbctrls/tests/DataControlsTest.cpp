// The data-aware controls other than the edit: navigator, lookup list, memo, check box, text
// and grid, on a small table in a real database file.
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/ComCtrls.h"

#include "platform/db/DBTables.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinWindow.h"
#include "platform/testing/quelm_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

class DataControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const String path = dir.file("controls.vantor");
        WriteStringToFile(path, "");
        db.SetDatabaseName("DataControlsTest");
        db.Params.Add("SERVER NAME=" + path);
        db.Open();
        ExecuteSqlScript(db, "CREATE TABLE RUNS (RUNID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                             "LOCATIONCODE VARCHAR(10), REPEATHYDROLOGY VARCHAR(3), COMMENTS VARCHAR(40), "
                             "CHANGEDETECTION VARCHAR(10), DEPTH FLOAT);"
                             "INSERT INTO RUNS VALUES (1, 'First', 'HAM', 'Yes', 'one', 'same', 0.5);"
                             "INSERT INTO RUNS VALUES (2, 'Second', 'OKE', 'No', NULL, 'same', 1.0);"
                             "INSERT INTO RUNS VALUES (3, 'Third', 'HAM', 'YES', 'three', 'other', 2.0);"
                             "CREATE TABLE LOCATIONS (LOCATIONCODE VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                             "INSERT INTO LOCATIONS VALUES ('HAM', 'Hamburg');"
                             "INSERT INTO LOCATIONS VALUES ('OKE', 'Okehampton');");
        runs.DatabaseName = "DataControlsTest";
        runs.TableName = "RUNS";
        runs.IndexFieldNames = "RUNID";
        runs.Open();
        runsSource.SetDataSet(&runs);
        locations.DatabaseName = "DataControlsTest";
        locations.TableName = "LOCATIONS";
        locations.IndexFieldNames = "LOCATIONCODE";
        locations.Open();
        locationsSource.SetDataSet(&locations);
    }

    String Stored(const String& column, int runId)
    {
        TQuery q;
        q.DatabaseName = "DataControlsTest";
        q.SQL.Add("SELECT " + column + " FROM RUNS WHERE RUNID=" + IntToStr(runId));
        q.Open();
        return q.Fields(0)->AsString();
    }

    quelmtest::TempDir dir;
    TDatabase db;
    TTable runs;
    TTable locations;
    TDataSource runsSource;
    TDataSource locationsSource;
    TForm form{nullptr};
};

} // namespace

// ---------------------------------------------------------------- navigator

TEST_F(DataControlsTest, NavigatorConfirmsDeleteOnlyWhenAsked)
{
    auto* nav = new TDBNavigator(&form);
    nav->SetParent(&form);
    nav->SetDataSource(&runsSource);
    TMessageBoxInterceptor boxes;

    boxes.Answer("Cancel");
    nav->BtnClick(nbDelete);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Delete record?");
    EXPECT_EQ(boxes.Last().Caption, "Confirm");
    EXPECT_EQ(runs.RecordCount(), 3) << "Cancel keeps the record";

    boxes.Answer("OK");
    nav->BtnClick(nbDelete);
    EXPECT_EQ(runs.RecordCount(), 2);

    nav->ConfirmDelete = false;
    nav->BtnClick(nbDelete);
    EXPECT_EQ(boxes.Count(), 2) << "no question without ConfirmDelete";
    EXPECT_EQ(runs.RecordCount(), 1);
}

TEST_F(DataControlsTest, NavigatorRunsBeforeActionThenTheActionThenOnClick)
{
    auto* nav = new TDBNavigator(&form);
    nav->SetParent(&form);
    nav->SetDataSource(&runsSource);
    std::vector<String> log;
    nav->BeforeAction = [&](TObject*, TNavigateBtn b) {
        log.push_back("before " + IntToStr(int(b)) + " at " + IntToStr(runs.RecNo()));
        if (b == nbLast)
            Abort(); // stops the action and the click event
    };
    nav->OnClick = [&](TObject*, TNavigateBtn b) {
        log.push_back("click " + IntToStr(int(b)) + " at " + IntToStr(runs.RecNo()));
    };
    nav->BtnClick(nbNext);
    EXPECT_THROW(nav->BtnClick(nbLast), EAbort);
    EXPECT_EQ(runs.RecNo(), 2);
    EXPECT_EQ(log, (std::vector<String>{"before 2 at 1", "click 2 at 2", "before 3 at 2"}));

    // a click on the button itself goes the same way; the abort reaches no box
    TMessageBoxInterceptor boxes;
    log.clear();
    QTest::mouseClick(static_cast<QWidget*>(nav->Controls(nbPrior)->Host()), Qt::LeftButton);
    EXPECT_EQ(runs.RecNo(), 1);
    EXPECT_EQ(log.size(), 2u);
    QTest::mouseClick(static_cast<QWidget*>(nav->Controls(nbLast)->Host()), Qt::LeftButton);
    EXPECT_EQ(runs.RecNo(), 1);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(DataControlsTest, TwoNavigatorsOnOneSourceFollowTheDataset)
{
    auto* full = new TDBNavigator(&form);
    auto* small = new TDBNavigator(&form);
    full->SetParent(&form);
    small->SetParent(&form);
    full->SetDataSource(&runsSource);
    small->SetDataSource(&runsSource);
    small->SetVisibleButtons(TButtonSet() << nbFirst << nbLast << nbInsert << nbDelete << nbPost << nbCancel);
    EXPECT_FALSE(small->ButtonVisible(nbNext));
    EXPECT_TRUE(small->Controls(nbFirst)->Visible());
    EXPECT_FALSE(small->Controls(nbNext)->Visible());

    struct Case {
        const char* what;
        std::function<void()> act;
        bool first, last, post, edit;
    };
    const Case cases[] = {
        {"at the first record", [] {}, false, true, false, true},
        {"at the last record", [&] { full->BtnClick(nbLast); }, true, false, false, true},
        {"while editing", [&] { small->BtnClick(nbInsert); }, false, false, true, false},
        {"after cancel", [&] { full->BtnClick(nbCancel); }, true, false, false, true},
    };
    for (const Case& c : cases) {
        c.act();
        for (TDBNavigator* nav : {full, small}) {
            EXPECT_EQ(nav->ButtonEnabled(nbFirst), c.first) << c.what;
            EXPECT_EQ(nav->ButtonEnabled(nbLast), c.last) << c.what;
            EXPECT_EQ(nav->ButtonEnabled(nbPost), c.post) << c.what;
            EXPECT_EQ(nav->ButtonEnabled(nbCancel), c.post) << c.what;
            EXPECT_EQ(nav->ButtonEnabled(nbEdit), c.edit) << c.what;
        }
    }
    runs.Close();
    EXPECT_FALSE(full->ButtonEnabled(nbInsert));
    EXPECT_FALSE(small->ButtonEnabled(nbFirst));
}

// ---------------------------------------------------------------- lookup list

TEST_F(DataControlsTest, LookupClickFiresOnlyOnTheUsersPick)
{
    auto* box = new TDBLookupComboBox(&form);
    box->SetParent(&form);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetListSource(&locationsSource);
    box->SetKeyField("LOCATIONCODE");
    box->SetListField("NAME");
    box->SetDataSource(&runsSource);
    box->SetDataField("LOCATIONCODE");

    ASSERT_EQ(box->ItemCount(), 2);
    EXPECT_EQ(box->Item(1), "Okehampton");
    EXPECT_EQ(box->Text(), "Hamburg");
    runs.Next();
    EXPECT_EQ(box->Text(), "Okehampton");
    locations.Refresh();
    runs.Prior();
    EXPECT_EQ(clicks, 0) << "moving through the records and the list is no click";

    // the user's pick: the key goes into the record and the click fires once
    QComboBox* widget = box->Widget();
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(runs.State(), dsEdit);
    EXPECT_EQ(runs.FieldByName("LOCATIONCODE")->AsString(), "OKE");
    EXPECT_EQ(box->KeyValue().toString(), "OKE");
    runs.Post();
    EXPECT_EQ(Stored("LOCATIONCODE", 1), "OKE");

    // a key that is not in the list shows nothing
    runs.Edit();
    runs.FieldByName("LOCATIONCODE")->SetAsString("XXX");
    EXPECT_EQ(box->Text(), "");
    runs.Cancel();
    EXPECT_EQ(clicks, 1);
}

// Typing a day into a closed day-of-year list picks the row of all that was typed, the month
// too: the space neither opens the list nor ends the search.
TEST_F(DataControlsTest, LookupTypedIntoPicksTheRowOfTheWholeText)
{
    ExecuteSqlScript(db, "CREATE TABLE DAYS (DAYINYEAR INTEGER NOT NULL PRIMARY KEY, DATEINYEAR VARCHAR(6));"
                         "INSERT INTO DAYS VALUES (244, '1 Sep'), (253, '10 Sep'), (263, '20 Sep'), (274, '1 Oct'),"
                         " (283, '10 Oct'), (293, '20 Oct'), (305, '1 Nov');");
    TTable days;
    days.DatabaseName = "DataControlsTest";
    days.TableName = "DAYS";
    days.IndexFieldNames = "DAYINYEAR";
    days.Open();
    TDataSource daysSource;
    daysSource.SetDataSet(&days);
    form.SetBounds(0, 0, 300, 200);
    auto* box = new TDBLookupComboBox(&form);
    box->SetParent(&form);
    box->SetBounds(8, 8, 120, 21);
    box->SetListSource(&daysSource);
    box->SetKeyField("DATEINYEAR");
    box->SetListField("DATEINYEAR");
    box->SetDataSource(&runsSource);
    box->SetDataField("NAME");
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));

    struct Case {
        const char* typed;
        const char* stored;
    } const cases[] = {
        {"10 Oct", "10 Oct"},
        {"20 Sep", "20 Sep"},
        {"10 oct", "10 Oct"},      // the case of the letters does not matter
        {"1 N", "1 Nov"},          // as far as it tells one row from the others
        {"10 Oct20 O", "20 Oct"},  // after a whole entry, a key that fits nothing with it starts anew
        // a text that begins no entry is refused and said, and the value from before the typing
        // stays: never a row its beginning picked ("31 Apr" kept "31 Aug", "29 Feb" "29 Jan")
        {"10 Ocx", nullptr},
        {"10 Nov", nullptr},
        {"30 Sep", nullptr},
        {"10 Nov ", nullptr},
    };
    std::vector<String> said;
    box->OnTextRefused = [&said](TObject*, const String& why) { said.push_back(why); };
    QComboBox* widget = box->Widget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        said.clear();
        ExecuteSqlScript(db, "UPDATE RUNS SET NAME = '1 Sep' WHERE RUNID = 1;");
        runs.Refresh();
        runs.First();
        widget->clearFocus();
        widget->setFocus();
        ASSERT_EQ(box->Text(), "1 Sep");
        QTest::keyClicks(widget, c.typed);
        EXPECT_FALSE(widget->view()->isVisible()) << "the space opens no list";
        const String stored = c.stored ? c.stored : "1 Sep";
        EXPECT_EQ(box->Text(), stored);
        if (c.stored) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.back(), "\"" + String(c.typed) + "\" is not one of the list's entries: the field keeps \"1 Sep\"");
        }
        if (runs.State() != dsBrowse)
            runs.Post();
        EXPECT_EQ(Stored("NAME", 1), stored);
    }
    // Backspace takes the last key back and looks again
    widget->clearFocus();
    widget->setFocus();
    QTest::keyClicks(widget, "20 S");
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClick(widget, Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), "20 Sep");
    QTest::keyClicks(widget, " Oct");
    EXPECT_EQ(box->Text(), "20 Oct");
    form.Close();
}

// With the list opened by a click, typed keys still go to the field and Tab stores what was
// typed, or the row the arrow keys marked after, and goes on to the next control (as the plain
// boxes' Tab does): the row under the mouse is never what Tab stores.
TEST_F(DataControlsTest, LookupOpenedByAClickTakesTypedKeysAndTabStoresThem)
{
    ExecuteSqlScript(db, "CREATE TABLE DAYS (DAYINYEAR INTEGER NOT NULL PRIMARY KEY, DATEINYEAR VARCHAR(6));"
                         "INSERT INTO DAYS VALUES (6, '6 Jan'), (16, '16 Jan'), (69, '10 Mar'), (79, '20 Mar'),"
                         " (89, '30 Mar'), (100, '10 Apr');");
    TTable days;
    days.DatabaseName = "DataControlsTest";
    days.TableName = "DAYS";
    days.IndexFieldNames = "DAYINYEAR";
    days.Open();
    TDataSource daysSource;
    daysSource.SetDataSet(&days);
    form.SetBounds(0, 0, 300, 300);
    auto* box = new TDBLookupComboBox(&form);
    box->SetParent(&form);
    box->SetBounds(8, 8, 120, 21);
    box->SetListSource(&daysSource);
    box->SetKeyField("DATEINYEAR");
    box->SetListField("DATEINYEAR");
    box->SetDataSource(&runsSource);
    box->SetDataField("NAME");
    auto* next = new TEdit(&form);
    next->SetParent(&form);
    next->SetBounds(8, 40, 120, 21);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    QComboBox* widget = box->Widget();

    struct Case {
        const char* typed;
        int downs; // Down keys after the typed ones
        const char* stored;
    } const cases[] = {
        {"20 Mar", 0, "20 Mar"},
        {"10 a", 0, "10 Apr"},
        {"", 0, "16 Jan"},       // nothing typed: the value stays
        {"", 2, "10 Mar"},       // two rows below the one under the mouse
        {"20 Mar", 1, "30 Mar"}, // the row below the typed one
        {"", 1, "16 Jan"},       // the row it holds: no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ExecuteSqlScript(db, "UPDATE RUNS SET NAME = '16 Jan' WHERE RUNID = 1;");
        runs.Refresh();
        runs.First();
        widget->setFocus();
        ASSERT_EQ(box->Text(), "16 Jan");
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, widget->height() / 2));
        QAbstractItemView* list = widget->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000)) << "the click opens the list";
        // the mouse rests on the first row ("6 Jan")
        const QRect first = list->visualRect(list->model()->index(0, 0));
        QTest::mouseMove(list->viewport(), first.center());
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        if (c.downs == 0)
            EXPECT_EQ(box->Text(), c.stored) << "the typed keys went to the field";
        for (int down = 0; down < c.downs; ++down)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000)) << "Tab closes the list";
        EXPECT_TRUE(QTest::qWaitFor([&] { return next->Focused(); }, 2000)) << "and goes on";
        EXPECT_EQ(box->Text(), c.stored);
        if (runs.State() != dsBrowse)
            runs.Post();
        EXPECT_EQ(Stored("NAME", 1), c.stored);
    }
    form.Close();
}

namespace {

// The days of a year of 365 as a person writes them, "1 Jan" to "31 Dec".
struct YearDay {
    int day;
    int month; // 0 to 11
};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// What a day list that takes whole entries only stores for a typed text, written from the rule:
// the day the text names (the case of its letters and blanks at both ends aside, one blank
// between day and month as the list writes it), when the year has it; else nothing (refused).
std::optional<String> DayTheTextNames(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const std::string inner = text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (int month = 0; month < 12; ++month)
        for (int day = 1; day <= kMonthDays[month]; ++day) {
            const std::string written = std::to_string(day) + " " + kMonthNames[month];
            if (inner.size() == written.size() &&
                std::equal(inner.begin(), inner.end(), written.begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
                return written;
        }
    return std::nullopt;
}

} // namespace

// A day list that takes whole entries only, typed into closed and opened, left with Tab or
// Return: the day a text names is stored, any other text (a beginning such as "31 A", which the
// list's search completed to 31 Aug, a day the year lacks such as "31 Apr" or "29 Feb") is
// refused with a message naming it and the day from before stays. The field shows what is typed
// until it is taken. Judged by the days of the year written apart from the list.
TEST_F(DataControlsTest, ADayListStoresOnlyTheWholeDayTyped)
{
    ExecuteSqlScript(db, "CREATE TABLE DAYS (DAYINYEAR INTEGER NOT NULL PRIMARY KEY, DATEINYEAR VARCHAR(6));");
    {
        std::string insert;
        int n = 0;
        for (int month = 0; month < 12; ++month)
            for (int day = 1; day <= kMonthDays[month]; ++day)
                insert += "INSERT INTO DAYS VALUES (" + std::to_string(++n) + ", '" + std::to_string(day) + " " +
                          kMonthNames[month] + "');";
        ExecuteSqlScript(db, insert);
    }
    TTable days;
    days.DatabaseName = "DataControlsTest";
    days.TableName = "DAYS";
    days.IndexFieldNames = "DAYINYEAR";
    days.Open();
    TDataSource daysSource;
    daysSource.SetDataSet(&days);
    form.SetBounds(0, 0, 300, 300);
    auto* box = new TDBLookupComboBox(&form);
    box->SetParent(&form);
    box->SetBounds(8, 8, 120, 21);
    box->WholeEntriesOnly = true;
    box->DropDownRows = 31;
    box->SetListSource(&daysSource);
    box->SetKeyField("DATEINYEAR");
    box->SetListField("DATEINYEAR");
    box->SetDataSource(&runsSource);
    box->SetDataField("NAME");
    auto* next = new TEdit(&form);
    next->SetParent(&form);
    next->SetBounds(8, 40, 120, 21);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    QComboBox* widget = box->Widget();
    std::vector<String> said;
    box->OnTextRefused = [&said](TObject*, const String& why) { said.push_back(why); };

    std::vector<std::string> texts = {
        "31 Aug", "1 Jan", "31 Dec", "28 Feb", "30 Apr",           // whole days
        "31 aug", "15 MAY", "1 jAn",                                // the case aside
        " 31 Aug", "31 Aug ", "  10 Oct  ",                         // blanks at the ends aside
        "31 A", "1 N", "3", "31", "31 ", "1 Ja", "15 Ma", "2",       // beginnings: refused
        "31 Apr", "29 Feb", "30 Feb", "31 Jun", "32 Jan", "0 Jan",  // days the year lacks
        "31  Aug", "31Aug", "31 August", "Aug 31", " ", "x",         // not as the list writes a day
    };
    // and a day of every month's 28 to 31 and a few more, every case
    for (int month = 0; month < 12; ++month)
        for (const int day : {1, 28, 29, 30, 31})
            texts.push_back(std::to_string(day) + " " + (month % 2 ? kMonthNames[month] : String(kMonthNames[month]).substr(0, 1) + "x"));
    for (int month = 0; month < 12; ++month)
        for (const int day : {29, 30, 31})
            texts.push_back(std::to_string(day) + " " + kMonthNames[month]);

    enum class Way { ClosedTab, ClosedReturn, OpenTab, OpenReturn };
    for (const Way way : {Way::ClosedTab, Way::ClosedReturn, Way::OpenTab, Way::OpenReturn}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE("\"" + text + "\", way " + std::to_string(int(way)));
            const std::optional<String> named = DayTheTextNames(text);
            const String stored = named ? *named : String("15 Apr");
            said.clear();
            ExecuteSqlScript(db, "UPDATE RUNS SET NAME = '15 Apr' WHERE RUNID = 1;");
            runs.Refresh();
            runs.First();
            widget->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 2000));
            ASSERT_EQ(box->Text(), "15 Apr");
            QWidget* keys = widget;
            if (way == Way::OpenTab || way == Way::OpenReturn) {
                QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, widget->height() / 2));
                ASSERT_TRUE(QTest::qWaitFor([&] { return widget->view()->isVisible(); }, 2000)) << "the click opens the list";
                keys = QApplication::focusWidget();
            }
            QTest::keyClicks(keys, QString::fromStdString(text));
            // what the field shows: the typed text until it names a day, then the day
            if (!named) {
                EXPECT_EQ(box->PendingText(), text);
                EXPECT_EQ(box->Text(), "15 Apr") << "nothing taken while the text names no day";
            } else {
                EXPECT_EQ(box->PendingText(), "");
                EXPECT_EQ(box->Text(), *named);
            }
            const bool tab = way == Way::ClosedTab || way == Way::OpenTab;
            QTest::keyClick(QApplication::focusWidget(), tab ? Qt::Key_Tab : Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !widget->view()->isVisible(); }, 2000));
            if (tab)
                EXPECT_TRUE(QTest::qWaitFor([&] { return next->Focused(); }, 2000)) << "Tab goes on";
            EXPECT_EQ(box->Text(), stored);
            EXPECT_EQ(box->PendingText(), "");
            if (named) {
                EXPECT_TRUE(said.empty()) << said.front();
            } else {
                ASSERT_FALSE(said.empty());
                EXPECT_NE(said.back().find("\"" + text + "\""), String::npos) << said.back();
                EXPECT_NE(said.back().find("the field keeps \"15 Apr\""), String::npos) << said.back();
            }
            if (runs.State() != dsBrowse)
                runs.Post();
            EXPECT_EQ(Stored("NAME", 1), stored);
        }
    }

    // a text left in the field by a post that another control starts is refused as at Tab
    ExecuteSqlScript(db, "UPDATE RUNS SET NAME = '15 Apr' WHERE RUNID = 1;");
    runs.Refresh();
    runs.First();
    widget->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 2000));
    runs.Edit();
    runs.FieldByName("COMMENTS")->SetAsString("posted");
    said.clear();
    QTest::keyClicks(widget, "31 A");
    runs.Post();
    EXPECT_EQ(Stored("NAME", 1), "15 Apr");
    EXPECT_EQ(Stored("COMMENTS", 1), "posted");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "\"31 A\" is only the beginning of an entry of the list: the field keeps \"15 Apr\"");
    EXPECT_EQ(box->PendingText(), "");

    // Backspace takes a key back, Escape the whole typing
    QTest::keyClicks(widget, "31 Ap");
    EXPECT_EQ(box->PendingText(), "31 Ap");
    QTest::keyClick(widget, Qt::Key_Backspace);
    QTest::keyClicks(widget, "ug");
    EXPECT_EQ(box->Text(), "31 Aug");
    EXPECT_EQ(box->PendingText(), "");
    next->SetFocus();
    widget->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }, 2000));
    QTest::keyClicks(widget, "1 Ma");
    EXPECT_EQ(box->PendingText(), "1 Ma");
    QTest::keyClick(widget, Qt::Key_Escape);
    EXPECT_EQ(box->PendingText(), "");
    EXPECT_EQ(box->Text(), "31 Aug");
    runs.Cancel();
    form.Close();
}

// A text field takes at most what its column holds, typed or pasted, and says so when a text is
// cut; a limit the window set stays, and a number field has none.
TEST_F(DataControlsTest, ATextFieldTakesWhatItsColumnHoldsAndSaysSoWhenATextIsCut)
{
    form.SetBounds(0, 0, 300, 200);
    auto* edit = new TDBEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(8, 8, 120, 21);
    edit->SetDataSource(&runsSource);
    edit->SetDataField("REPEATHYDROLOGY"); // VARCHAR(3)
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    QWidget* w = edit->Host();
    EXPECT_EQ(edit->MaxLength(), 3);

    struct Case {
        const char* what;
        std::function<void()> keys;
        const char* stored;
    } const cases[] = {
        {"typed", [&] { QTest::keyClicks(w, "abcd"); }, "abc"},
        {"pasted",
         [&] {
             Clipboard()->SetAsText("wxyz12");
             QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
         },
         "wxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecuteSqlScript(db, "UPDATE RUNS SET REPEATHYDROLOGY = NULL WHERE RUNID = 1;");
        runs.Refresh();
        runs.First();
        edit->SetFocus();
        ASSERT_EQ(edit->Text(), "");
        c.keys();
        EXPECT_EQ(edit->Text(), c.stored);
        EXPECT_TRUE(edit->Balloon().Shown) << "the cut is told";
        EXPECT_NE(edit->Balloon().Text.find("at most 3 characters"), String::npos) << edit->Balloon().Text;
        edit->UpdateRecord();
        runs.Post();
        EXPECT_EQ(Stored("REPEATHYDROLOGY", 1), c.stored);
    }
    // a text that fits says nothing
    ExecuteSqlScript(db, "UPDATE RUNS SET REPEATHYDROLOGY = NULL WHERE RUNID = 1;");
    runs.Refresh();
    runs.First();
    edit->SetFocus();
    QTest::keyClicks(w, "Yes");
    EXPECT_EQ(edit->Text(), "Yes");
    runs.Cancel();

    // a limit of the window's own stays; a number field has no text width
    auto* own = new TDBEdit(&form);
    own->SetParent(&form);
    own->SetMaxLength(2);
    own->SetDataSource(&runsSource);
    own->SetDataField("COMMENTS");
    EXPECT_EQ(own->MaxLength(), 2);
    auto* depth = new TDBEdit(&form);
    depth->SetParent(&form);
    depth->SetDataSource(&runsSource);
    depth->SetDataField("DEPTH");
    EXPECT_EQ(depth->MaxLength(), 0);
    // the limit follows the field shown
    edit->SetDataField("LOCATIONCODE"); // VARCHAR(10)
    EXPECT_EQ(edit->MaxLength(), 10);
    form.Close();
}

// Undo takes back all the typing since the field got the focus, never part of it, and the
// value it gives back is the one stored.
TEST_F(DataControlsTest, UndoTakesBackTheWholeTypingAndStoresWhatItGivesBack)
{
    form.SetBounds(0, 0, 300, 200);
    auto* depth = new TDBEdit(&form);
    depth->SetParent(&form);
    depth->SetBounds(8, 8, 120, 21);
    depth->SetDataSource(&runsSource);
    depth->SetDataField("DEPTH");
    auto* other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(8, 40, 120, 21);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    QWidget* w = depth->Host();

    struct Case {
        const char* what;
        std::function<void()> keys;
        const char* shown;
        const char* stored;
    };
    const auto selectAll = [w] { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); };
    const auto undo = [w] { QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier); };
    const std::vector<Case> cases = {
        {"typing over the value", [&] { selectAll(); QTest::keyClicks(w, "48.5"); undo(); }, "0.5", "0.5"},
        {"typing with backspaces",
         [&] {
             QTest::keyClick(w, Qt::Key_End);
             QTest::keyClicks(w, "25");
             QTest::keyClick(w, Qt::Key_Backspace);
             QTest::keyClicks(w, "7");
             undo();
         },
         "0.5", "0.5"},
        {"undo twice gives the typing back", [&] { selectAll(); QTest::keyClicks(w, "48.5"); undo(); undo(); }, "48.5",
         "48.5"},
        {"typing after the focus came back",
         [&] {
             selectAll();
             QTest::keyClicks(w, "48.5");
             other->SetFocus();
             depth->SetFocus();
             QTest::keyClick(w, Qt::Key_End);
             QTest::keyClicks(w, "25");
             undo();
         },
         "48.5", "48.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecuteSqlScript(db, "UPDATE RUNS SET DEPTH = 0.5 WHERE RUNID = 1;");
        runs.Refresh();
        runs.First();
        depth->SetFocus();
        ASSERT_EQ(depth->Text(), "0.5");
        c.keys();
        EXPECT_EQ(depth->Text(), c.shown);
        other->SetFocus();
        if (runs.State() == dsEdit)
            runs.Post();
        EXPECT_EQ(Stored("DEPTH", 1), c.stored);
    }
    form.Close();
}

// ---------------------------------------------------------------- check box, memo, text

TEST_F(DataControlsTest, CheckBoxWithYesNoValues)
{
    auto* check = new TDBCheckBox(&form);
    check->SetParent(&form);
    check->ValueChecked = "Yes";
    check->ValueUnchecked = "No";
    int clicks = 0;
    check->OnClick = [&](TObject*) { ++clicks; };
    check->SetDataSource(&runsSource);
    check->SetDataField("REPEATHYDROLOGY");

    struct Case {
        int recNo;
        bool checked;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{3, true} /* "YES": case-blind */}) {
        runs.MoveBy(c.recNo - runs.RecNo());
        EXPECT_EQ(check->Checked(), c.checked) << "record " << c.recNo;
    }
    runs.First();
    clicks = 0;
    QTest::mouseClick(check->Widget(), Qt::LeftButton, {}, QPoint(5, check->Widget()->height() / 2));
    EXPECT_FALSE(check->Checked());
    EXPECT_EQ(runs.FieldByName("REPEATHYDROLOGY")->AsString(), "No");
    EXPECT_EQ(clicks, 1);
    runs.Post();
    EXPECT_EQ(Stored("REPEATHYDROLOGY", 1), "No");
}

TEST_F(DataControlsTest, MemoAndTextShowTheFieldAndTheMemoWritesBack)
{
    auto* memo = new TDBMemo(&form);
    auto* text = new TDBText(&form);
    memo->SetParent(&form);
    text->SetParent(&form);
    memo->SetDataSource(&runsSource);
    memo->SetDataField("COMMENTS");
    text->SetDataSource(&runsSource);
    text->SetDataField("NAME");
    EXPECT_EQ(memo->Text(), "one");
    EXPECT_EQ(text->Caption(), "First");
    runs.Next();
    EXPECT_EQ(memo->Text(), "");
    EXPECT_EQ(text->Caption(), "Second");

    QTest::keyClicks(memo->Host(), "two");
    EXPECT_EQ(runs.State(), dsEdit);
    EXPECT_TRUE(memo->Modified());
    runs.Post(); // the post takes the memo's text
    EXPECT_EQ(Stored("COMMENTS", 2), "two");

    QTest::keyClicks(memo->Host(), "!");
    QTest::keyClick(memo->Host(), Qt::Key_Escape);
    EXPECT_EQ(memo->Text(), "two");
    runs.Cancel();
    runs.Close();
    EXPECT_EQ(memo->Text(), "");
    EXPECT_TRUE(memo->ReadOnly());
}

TEST_F(DataControlsTest, EditChangeFiresOnEveryShownValue)
{
    // a hidden edit on a field that holds the same text on several records still hears of
    // each scroll, post and cancel
    auto* detector = new TDBEdit(&form);
    detector->SetParent(&form);
    detector->SetVisible(false);
    detector->SetDataSource(&runsSource);
    detector->SetDataField("CHANGEDETECTION");
    std::vector<String> seen;
    detector->OnChange = [&seen, detector](TObject*) { seen.push_back(detector->Text()); };

    runs.Next(); // same text
    runs.Next(); // another text
    runs.Prior();
    runs.Edit();  // the record shows again
    runs.FieldByName("NAME")->SetAsString("Renamed");
    runs.Post(); // same text again
    runs.Edit();
    runs.FieldByName("CHANGEDETECTION")->SetAsString("posted");
    runs.Cancel();
    EXPECT_EQ(seen, (std::vector<String>{"same", "other", "same", "same", "same", "same", "posted", "same"}));
    detector->OnChange = nullptr;
}

// ---------------------------------------------------------------- grid

TEST_F(DataControlsTest, GridShowsColumnsTitlesAndFollowsTheRecord)
{
    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(&runsSource);
    EXPECT_EQ(grid->VisibleColumnCount(), 7) << "a column per field without customised columns";

    TColumn* id = grid->Columns()->Add();
    id->SetFieldName("RUNID");
    id->Title()->Caption = "RunID";
    TColumn* name = grid->Columns()->Add();
    name->SetFieldName("NAME");
    name->Title()->Caption = "Name";
    grid->SetOptions(grid->Options() << dgRowSelect);
    grid->SetReadOnly(true);

    EXPECT_EQ(grid->VisibleColumnCount(), 2);
    EXPECT_EQ(grid->ColCount(), 3) << "indicator and two columns";
    EXPECT_EQ(grid->RowCount(), 4) << "titles and three rows";
    EXPECT_EQ(grid->CellText(1, 2), "Third");
    EXPECT_EQ(grid->Row(), 1);

    runs.Last();
    EXPECT_EQ(grid->Row(), 3) << "the grid follows the dataset";
    grid->SetRow(2);
    EXPECT_EQ(runs.RecNo(), 2) << "the dataset follows the grid";
    EXPECT_TRUE(grid->Options().Contains(dgRowSelect));
    EXPECT_FALSE(grid->TCustomGrid::Options().Contains(goEditing)) << "a read-only grid opens no editor";

    int doubleClicks = 0;
    grid->OnDblClick = [&](TObject*) { ++doubleClicks; };
    const TRect cell = grid->CellRect(2, 3);
    QTest::mouseDClick(grid->Host(), Qt::LeftButton, {}, QPoint(cell.Left + 5, cell.Top + 5));
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(runs.RecNo(), 3);

    runs.Insert();
    EXPECT_EQ(grid->RowCount(), 5) << "the new record gets a row";
    EXPECT_EQ(grid->CellText(1, 2), "") << "where it is inserted";
    EXPECT_EQ(grid->CellText(1, 3), "Third");
    runs.Cancel();
    EXPECT_EQ(grid->RowCount(), 4);
}

TEST_F(DataControlsTest, GridEditsInPlace)
{
    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, 200);
    TColumn* name = grid->Columns()->Add();
    name->SetFieldName("NAME");
    grid->SetDataSource(&runsSource);
    form.Show();
    grid->SetFocus();
    QApplication::processEvents();

    QTest::keyClick(grid->Host(), Qt::Key_F2);
    ASSERT_TRUE(grid->EditorMode());
    QWidget* editor = grid->InplaceEditor()->Host();
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "ly");
    EXPECT_EQ(runs.State(), dsEdit);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(runs.FieldByName("NAME")->AsString(), "Firstly");
    runs.Post();
    EXPECT_EQ(Stored("NAME", 1), "Firstly");

    // Escape drops the edit and the record's changes
    QTest::keyClick(grid->Host(), Qt::Key_F2);
    editor = grid->InplaceEditor()->Host();
    QTest::keyClicks(editor, "xx");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(runs.State(), dsBrowse);
    EXPECT_EQ(grid->CellText(0, 0), "Firstly");

    // moving to another row writes the edit, and the move posts it
    QTest::keyClick(grid->Host(), Qt::Key_F2);
    editor = grid->InplaceEditor()->Host();
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "!");
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(runs.RecNo(), 2);
    EXPECT_EQ(Stored("NAME", 1), "Firstly!");
    form.Close();
}

// A number cell takes only the characters of a number; a cell left with a text that is no number
// shows the field's error and keeps the text, selected in the cell's editor, and the grid stays
// on the cell; the corrected text goes in.
TEST_F(DataControlsTest, GridNumberCellsKeepARefusedTextForCorrection)
{
    TMessageBoxInterceptor boxes;
    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, 200);
    grid->Columns()->Add()->SetFieldName("DEPTH");
    grid->Columns()->Add()->SetFieldName("NAME");
    grid->SetDataSource(&runsSource);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    grid->SetFocus();
    QApplication::processEvents();

    QTest::keyClick(grid->Host(), Qt::Key_F2);
    ASSERT_TRUE(grid->EditorMode());
    QWidget* editor = grid->InplaceEditor()->Host();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    const int beepsBefore = MessageBeepCount();
    QTest::keyClicks(editor, "5x1.2e");
    EXPECT_EQ(grid->InplaceEditor()->Text(), "51.2e");
    EXPECT_EQ(MessageBeepCount() - beepsBefore, 1);

    QTest::keyClick(editor, Qt::Key_Down); // to the next record: refused
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "'51.2e' is not a valid floating point value for field 'DEPTH' of table 'RUNS': the exponent "
                                 "\"e\" has no digits.");
    EXPECT_EQ(runs.RecNo(), 1);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    ASSERT_TRUE(grid->InplaceEditor()->Visible());
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "51.2e");
    EXPECT_EQ(grid->InplaceEditor()->SelLength(), 5);

    QTest::keyClick(editor, Qt::Key_Tab); // to the next column: refused too
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(grid->SelectedIndex(), 0);

    QTest::keyClicks(editor, "0.75"); // over the selection
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(runs.RecNo(), 2);
    EXPECT_EQ(Stored("DEPTH", 1), "0.75");
    form.Close();
}

// Escape after a refused cell puts back what the cell held before: nothing of the refused text
// stays in the editor, the field or the record, and a change made in another cell afterwards
// is stored with the cell's earlier value.
TEST_F(DataControlsTest, EscapeAfterARefusedCellPutsBackTheEarlierValue)
{
    TMessageBoxInterceptor boxes;
    auto* grid = new TDBGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 400, 200);
    grid->Columns()->Add()->SetFieldName("DEPTH");
    grid->Columns()->Add()->SetFieldName("NAME");
    grid->SetDataSource(&runsSource);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    grid->SetFocus();
    QApplication::processEvents();

    QTest::keyClick(grid->Host(), Qt::Key_F2);
    ASSERT_TRUE(grid->EditorMode());
    QWidget* editor = grid->InplaceEditor()->Host();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "12,5");
    QTest::keyClick(editor, Qt::Key_Return); // refused: a comma groups thousands
    ASSERT_EQ(boxes.Count(), 1);
    // the cell keeps its editor, the text selected, and the focus
    ASSERT_TRUE(grid->InplaceEditor()->Visible());
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "12,5");
    EXPECT_EQ(grid->InplaceEditor()->SelLength(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(runs.State(), dsBrowse);
    EXPECT_EQ(runs.FieldByName("DEPTH")->AsFloat(), 0.5);
    EXPECT_EQ(grid->CellText(0, 0), "0.5");

    // the other cell of the record changed and the record posted
    grid->SetSelectedIndex(1);
    QTest::keyClick(grid->Host(), Qt::Key_F2);
    ASSERT_TRUE(grid->EditorMode());
    editor = grid->InplaceEditor()->Host();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Once");
    EXPECT_EQ(grid->InplaceEditor()->Text(), "Once");
    EXPECT_NO_THROW(runs.PostAsTyped());
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(runs.State(), dsBrowse);
    EXPECT_EQ(Stored("DEPTH", 1), "0.5");
    EXPECT_EQ(Stored("NAME", 1), "Once");
    form.Close();
}

// A post that a rule of the database refuses puts the focus where the refused value is corrected:
// in the grid, the cell of its column with the text selected in the cell's editor; an edit on a
// page not shown comes to the front with its text selected.
TEST_F(DataControlsTest, ARefusedPostFocusesTheControlOfTheFieldItNames)
{
    ExecuteSqlScript(db, "CREATE TABLE LAYERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), DEPTH FLOAT, "
                         "CONSTRAINT LAYERS_1 CHECK (DEPTH >= 0), CONSTRAINT LAYERS_2 CHECK (NAME <> 'bad'));"
                         "INSERT INTO LAYERS VALUES (1, 'top', 0.25);");
    TTable layers;
    layers.DatabaseName = "DataControlsTest";
    layers.TableName = "LAYERS";
    layers.IndexFieldNames = "ID";
    layers.Open();
    TDataSource source(&layers);
    auto* pages = new TPageControl(&form);
    pages->SetParent(&form);
    pages->SetBounds(0, 0, 400, 300);
    auto* first = new TTabSheet(&form);
    first->SetPageControl(pages);
    auto* second = new TTabSheet(&form);
    second->SetPageControl(pages);
    auto* grid = new TDBGrid(&form);
    grid->SetParent(first);
    grid->SetBounds(0, 0, 300, 150);
    grid->Columns()->Add()->SetFieldName("NAME");
    grid->Columns()->Add()->SetFieldName("DEPTH");
    grid->SetDataSource(&source);
    auto* name = new TDBEdit(&form);
    name->SetParent(second);
    name->SetDataSource(&source);
    name->SetDataField("NAME");
    pages->SetActivePage(first);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));
    grid->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(grid->SelectedIndex(), 0);

    layers.Edit();
    layers.FieldByName("DEPTH")->SetAsFloat(-1);
    EXPECT_THROW(layers.Post(), EDBEngineError);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
    EXPECT_TRUE(grid->InplaceEditor()->Focused());
    EXPECT_EQ(grid->InplaceEditor()->Text(), "-1");
    EXPECT_EQ(grid->InplaceEditor()->SelLength(), 2);
    layers.Cancel();

    layers.Edit();
    layers.FieldByName("NAME")->SetAsString("bad");
    EXPECT_THROW(layers.Post(), EDBEngineError);
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_TRUE(name->Focused());
    EXPECT_EQ(name->SelLength(), 3);
    layers.Cancel();
    form.Close();
}

// A drop-down list opens below its box with at most the rows its count says and a scroll bar for
// the rest, however many items it holds (a list of every day of the year stays a short list).
TEST_F(DataControlsTest, DropDownListsShowTheirRowCountWithAScrollBar)
{
    ExecuteSqlScript(db, "CREATE TABLE DAYS (DATEINYEAR VARCHAR(6) NOT NULL PRIMARY KEY);"
                         "INSERT INTO DAYS WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                         "WHERE I < 365) SELECT printf('%03d', I) FROM N;");
    TTable days;
    days.DatabaseName = "DataControlsTest";
    days.TableName = "DAYS";
    days.IndexFieldNames = "DATEINYEAR";
    days.Open();
    TDataSource daysSource;
    daysSource.SetDataSet(&days);

    form.SetBounds(0, 0, 300, 200);
    auto* plain = new TComboBox(&form);
    plain->SetParent(&form);
    plain->SetBounds(8, 8, 120, 21);
    for (int day = 1; day <= 365; ++day)
        plain->Items()->Add(IntToStr(day));
    auto* lookup = new TDBLookupComboBox(&form);
    lookup->SetParent(&form);
    lookup->SetBounds(140, 8, 120, 21);
    lookup->SetDataSource(&runsSource);
    lookup->SetDataField("NAME");
    lookup->SetListSource(&daysSource);
    lookup->SetKeyField("DATEINYEAR");
    lookup->SetListField("DATEINYEAR");
    lookup->DropDownRows = 31;
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.Host()));

    struct Case {
        const char* what;
        QComboBox* box;
        int rows;
    } const cases[] = {{"plain", plain->Widget(), 8}, {"lookup", lookup->Widget(), 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.box->count(), 365);
        c.box->showPopup();
        QApplication::processEvents();
        QAbstractItemView* list = c.box->view();
        ASSERT_TRUE(list->isVisible());
        const int rowHeight = list->sizeHintForRow(0);
        EXPECT_LE(list->viewport()->height(), rowHeight * c.rows + 4);
        EXPECT_GE(list->viewport()->height(), rowHeight * (c.rows - 1));
        EXPECT_TRUE(list->verticalScrollBar()->isVisible());
        EXPECT_GE(list->window()->geometry().top(), c.box->mapToGlobal(QPoint(0, 0)).y())
            << "the list opens below the box";
        list->window()->grab().save(QString::fromStdString(
            quelmtest::PicturePath(std::string("dropdown-") + c.what + ".png")));
        c.box->hidePopup();
    }
    form.Close();
}

// Typing into an edit or a memo gives the text a person expects, stored as typed, wherever the
// caret stands, even though the first key puts the record into edit state and every change
// writes another field of the record (as a window's change handler does).
TEST_F(DataControlsTest, TypingKeepsTheTextAndTheCaretOfEditsAndMemos)
{
    struct Case {
        const char* what;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char* typed;
        const char* stored;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const std::vector<Case> cases = {
        {"at the end", {{Qt::Key_End, none}}, " XYZ", "First XYZ"},
        {"in the middle", {{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}}, "ab", "Fiabrst"},
        {"over a selection", {{Qt::Key_Home, none}, {Qt::Key_End, Qt::ShiftModifier}}, "New", "New"},
        {"after backspaces", {{Qt::Key_End, none}, {Qt::Key_Backspace, none}, {Qt::Key_Backspace, none}}, "X", "FirX"},
    };
    for (const bool memo : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(memo ? "memo, " : "edit, ") + c.what);
            ExecuteSqlScript(db, "UPDATE RUNS SET NAME = 'First', COMMENTS = 'First', CHANGEDETECTION = 'same' WHERE RUNID = 1;");
            runs.Refresh();
            runs.First();
            TCustomEdit* control = nullptr;
            const char* field = memo ? "COMMENTS" : "NAME";
            int changes = 0;
            // a change of the user's marks another field of the record, as the main window does
            const auto markChanged = [this, &changes](TObject*) {
                if (runs.State() == dsEdit)
                    runs.FieldByName("CHANGEDETECTION")->SetAsString("changed" + IntToStr(++changes));
            };
            if (memo) {
                auto* m = new TDBMemo(&form);
                m->SetParent(&form);
                m->SetDataSource(&runsSource);
                m->SetDataField(field);
                m->OnChange = markChanged;
                control = m;
            } else {
                auto* e = new TDBEdit(&form);
                e->SetParent(&form);
                e->SetDataSource(&runsSource);
                e->SetDataField(field);
                e->OnChange = markChanged;
                control = e;
            }
            ASSERT_EQ(control->Text(), "First");
            for (const auto& [key, modifiers] : c.keys)
                QTest::keyClick(control->Host(), key, modifiers);
            QTest::keyClicks(control->Host(), c.typed);
            EXPECT_EQ(control->Text(), c.stored);
            EXPECT_GT(changes, 0);
            runs.Post();
            EXPECT_EQ(Stored(field, 1), c.stored);
            EXPECT_EQ(control->Text(), c.stored);
            delete control;
        }
    }
}
