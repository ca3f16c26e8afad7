// The application scheme window on a copy of the demo database: the parameter rule of the
// application types, the panels that follow the scheme's state and code, the three copies,
// and the prompts of edits, closing and locked schemes.
#include "gui/windows/tests/scheme_editor_fixture.h"

#include "gui/windows/AppSchemes.h"

#include "platform/db/SqliteFileFaults.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

namespace {

// Puts the window on a chosen scheme and works its controls as a person would. The row that the
// data module's scheme table stands on decides what the window shows, so the tests move the
// module's tables, let pending messages run, and then read the controls. Results are judged from
// three sides: the controls, the recorded message boxes, and SQL run on the database, which does
// not depend on what the window shows.
class ApplicationSchemeWindowTest : public EditorWindowTest {
protected:
    // The scheme table is opened and positioned before the window exists, so the window's
    // activation already finds the wanted scheme. The result of the search is not checked: the
    // code passed in has to exist in the demo database.
    TfrmApplicationSchemes* OpenOn(const char* scheme)
    {
        module->tblApplicationSchemes->Open();
        module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(String(scheme))),
                                              loCaseInsensitive);
        return Open<TfrmApplicationSchemes>();
    }
    // Finds the item by its full shown text, not by the stored code, and takes the first match. A
    // missing item is recorded as a failure but does not end the test, so the expectations after
    // it still run on the unchanged choice.
    static void Pick(TDBLookupComboBox* combo, const String& shown)
    {
        for (int i = 0; i < combo->ItemCount(); ++i)
            if (combo->Item(i) == shown) {
                combo->SelectItem(i);
                return;
            }
        ADD_FAILURE() << "no item " << shown;
    }
};

// One window serves all cases, and each case starts from the state the one before it left, so
// their order matters.
TEST_F(ApplicationSchemeWindowTest, TheParameterFollowsTheApplicationType)
{
    auto* w = OpenOn("MET1_Till");
    EXPECT_EQ(w->Caption(), Format("%s - Application Schemes", {GetApplicationTitle()}));
    TTable* absolute = module->tblApplicationsAbsolute;
    struct Case {
        const char* what;
        std::function<void()> act;
        bool shown;
        const char* label;
    };
    // The first three cases move between stored rows. The injection case inserts a row, and the
    // picks after it change the type of that same pending row, so they depend on it having run. A
    // null label goes with a hidden parameter field, whose caption is then not compared.
    const Case cases[] = {
        {"first row: tillage", [&] { absolute->First(); }, true, "Depth (m):"},
        {"moving to a crop application", [&] { absolute->Last(); }, false, nullptr},
        {"back to tillage", [&] { absolute->First(); }, true, "Depth (m):"},
        {"picking injection", [&] { w->DBNavApplicationsAbsolute->BtnClick(nbInsert); Pick(w->cmbTypeAbsolute, "Injection"); }, true, "Depth (m):"},
        {"picking intercepted fraction", [&] { Pick(w->cmbTypeAbsolute, "Crop canopy, interception given"); }, true, "Fraction intercepted(-):"},
        {"picking interception by leaf area", [&] { Pick(w->cmbTypeAbsolute, "Crop canopy, interception by leaf area"); }, false, nullptr},
        {"picking soil surface", [&] { Pick(w->cmbTypeAbsolute, "Soil surface"); }, false, nullptr},
        {"picking tillage", [&] { Pick(w->cmbTypeAbsolute, "Incorporation by tillage"); }, true, "Depth (m):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        Application->ProcessMessages();
        EXPECT_EQ(w->dbedtAppParameterAbsolute->Visible(), c.shown);
        EXPECT_EQ(w->lblAppParameterAbsolute->Visible(), c.shown);
        if (c.label)
            EXPECT_EQ(w->lblAppParameterAbsolute->Caption(), c.label);
    }
    // The row inserted by the injection case is still pending after the later picks. It is dropped
    // here so that the move to another scheme starts from browsing and stores nothing.
    w->DBNavApplicationsAbsolute->BtnClick(nbCancel);

    // the relative rule follows the row too: each application of a scheme of several types shows
    // the parameter field when its own type has one
    module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(QString("PARA_Crops")), 0);
    TTable* relative = module->tblApplicationsRelative;
    // Collects which of the two outcomes came up. Without the size check at the end, a scheme with
    // no rows, or with rows of one kind only, would pass the loop having shown nothing about the
    // switch.
    std::set<bool> seen;
    for (relative->First(); !relative->Eof(); relative->Next()) {
        const String type = UpperCase(relative->FieldByName("APPLICATIONTYPECODE")->AsString());
        SCOPED_TRACE(type);
        Application->ProcessMessages();
        // Codes are compared in upper case because they are stored in mixed case: AppSolTil
        // becomes APPSOLTIL, matches neither exception, and is expected to show its parameter.
        // Only interception by leaf area and soil surface go without one.
        const bool hasParameter = type != "APPCRPLAI" && type != "APPSOLSUR";
        EXPECT_EQ(w->edtAppParameterRelative->Visible(), hasParameter);
        EXPECT_EQ(w->lblAppParameterRelative->Visible(), hasParameter);
        seen.insert(hasParameter);
    }
    EXPECT_EQ(seen.size(), 2u); // the scheme has rows of both kinds
    // Walking through the relative rows has not turned the page. Only the focus changes that
    // follow are expected to do so.
    EXPECT_TRUE(w->tsAbsolute == w->pgApplications->ActivePage());
    // entering the browse grid of one kind of application shows its page
    w->grdApplicationsRelative->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(w->tsRelative == w->pgApplications->ActivePage());
    w->grdApplicationsAbsolute->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(w->tsAbsolute == w->pgApplications->ActivePage());
}

// Checks that the scheme "No" offers nothing to edit or copy, and that the applications give way
// to a message while the scheme itself is being edited.
TEST_F(ApplicationSchemeWindowTest, PanelsFollowTheSchemeNoAndTheSchemesEditState)
{
    auto* w = OpenOn("PARA_Crops");
    EXPECT_FALSE(w->lblMessage->Visible());
    // "No" comes first so that the second pass also shows the hidden panels coming back. The loop
    // has to end on PARA_Crops, because the typing below edits the scheme it leaves current.
    for (const char* code : {"No", "PARA_Crops"}) {
        SCOPED_TRACE(code);
        module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(String(code))), 0);
        const bool none = String(code) == "No";
        EXPECT_EQ(w->grpbxEditApplicationScheme->Visible(), !none);
        EXPECT_EQ(w->pnlApplications->Visible(), !none);
        EXPECT_EQ(w->btnCopyApplicationScheme->Visible(), !none);
    }
    // A single key is enough to put the scheme into edit state. Cancelling must bring the panel
    // back without a question, which the empty box count at the end confirms.
    Type(w->dbedtDescription, "x");
    EXPECT_FALSE(w->pnlApplications->Visible());
    EXPECT_TRUE(w->lblMessage->Visible());
    w->DBNavApplicationSchemes->BtnClick(nbCancel);
    EXPECT_TRUE(w->pnlApplications->Visible());
    EXPECT_FALSE(w->lblMessage->Visible());
    EXPECT_EQ(boxes.Count(), 0);
}

// A copied scheme takes the code of its source with "copy_" in front, so each source can be copied
// once. Single applications are copied within their own scheme, moved by one day.
TEST_F(ApplicationSchemeWindowTest, CopiesOfSchemesAndOfSingleApplications)
{
    auto* w = OpenOn("PARA_Spring");
    struct Case {
        const char* scheme;
        const char* table;
        int rows;
    };
    const Case cases[] = {{"PARA_Spring", "APPLICATIONSABSOLUTE", 6}, {"PARA_Crops", "APPLICATIONSRELATIVE", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(String(c.scheme))), 0);
        w->btnCopyApplicationScheme->Click();
        const String copy = "copy_" + String(c.scheme);
        EXPECT_EQ(module->tblApplicationSchemes->FieldByName("APPLICATIONSCHEMECODE")->AsString(), copy);
        // The copy must be unlocked whatever its source is; PARA_Spring is a locked scheme, as the
        // prompts test shows. The lock and the description are joined into one string so that one
        // comparison covers both.
        EXPECT_EQ(Value("SELECT LOCKED || '|' || DESCRIPTION FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE='" + copy + "'"),
                  "No|copy_" + Value("SELECT DESCRIPTION FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE='" + String(c.scheme) + "'"));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM " + String(c.table) + " WHERE APPLICATIONSCHEMECODE='" + copy + "'"), c.rows);
        // Pairs the copied rows with source rows that agree in date and dosage, and in crop event
        // for relative ones. Both tables are added up so that one expression serves both cases: 6
        // + 0 for PARA_Spring, 0 + 3 for PARA_Crops. Two source rows with the same values would
        // each match twice and raise the sum.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM APPLICATIONSABSOLUTE A JOIN APPLICATIONSABSOLUTE B ON A.MDATE=B.MDATE AND "
                        "A.DOSAGE=B.DOSAGE WHERE A.APPLICATIONSCHEMECODE='" + copy + "' AND B.APPLICATIONSCHEMECODE='" +
                        String(c.scheme) + "'") +
                      Count("SELECT COUNT(*) FROM APPLICATIONSRELATIVE A JOIN APPLICATIONSRELATIVE B ON "
                            "A.DATERELATIVE=B.DATERELATIVE AND A.CROPEVENTCODE=B.CROPEVENTCODE AND A.DOSAGE=B.DOSAGE WHERE "
                            "A.APPLICATIONSCHEMECODE='" + copy + "' AND B.APPLICATIONSCHEMECODE='" + String(c.scheme) + "'"),
                  c.rows);
        // the copy of a copy's source again meets the first copy's key: nothing of it is stored
        module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(String(c.scheme))), 0);
        // The handler is called outside Application->Guard so that its exception reaches the test.
        // The cancel after it clears any copy left pending, and the repeated count shows that the
        // first copy gained no rows.
        EXPECT_ANY_THROW(w->btnCopyApplicationSchemeClick(nullptr));
        module->tblApplicationSchemes->Cancel();
        EXPECT_EQ(Count("SELECT COUNT(*) FROM " + String(c.table) + " WHERE APPLICATIONSCHEMECODE='" + copy + "'"), c.rows);
    }
    EXPECT_EQ(boxes.Count(), 0);

    // one application: the absolute one a day later, the relative one a day later in its period
    module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(QString("MET1_Till")), 0);
    // The first row of MET1_Till is the source; a day later gives 2000-03-21. The date is matched
    // with LIKE on its beginning, so a time part stored after it does not matter.
    module->tblApplicationsAbsolute->First();
    w->btnCopyApplicationAbsolute->Click();
    EXPECT_EQ(Value("SELECT APPLICATIONTYPECODE || '|' || DOSAGE || '|' || APPLICATIONPARAMETER FROM APPLICATIONSABSOLUTE "
                    "WHERE APPLICATIONSCHEMECODE='MET1_Till' AND MDATE LIKE '2000-03-21%'"),
              "AppSolTil|0.8|0.1");
    module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(QString("PARA_Crops")), 0);
    // Relative dates are day numbers, so the copy of -30 is expected at -29 with the same crop
    // event, type, dosage and parameter.
    module->tblApplicationsRelative->Locate("DATERELATIVE", Variant(-30), 0);
    w->btnCopyApplicationRelative->Click();
    EXPECT_EQ(Value("SELECT CROPEVENTCODE || '|' || APPLICATIONTYPECODE || '|' || DOSAGE || '|' || APPLICATIONPARAMETER "
                    "FROM APPLICATIONSRELATIVE WHERE APPLICATIONSCHEMECODE='PARA_Crops' AND DATERELATIVE=-29"),
              "Har|AppCrpUsr|0.25|0.6");
    EXPECT_EQ(boxes.Count(), 0);
}

// The steps form one story on one window: refusals on the locked scheme, then a new scheme "Mine",
// a pending application under it, two closings, and the delete. A step cannot be moved or run
// alone.
TEST_F(ApplicationSchemeWindowTest, PromptsOfEditsClosingAndLockedSchemes)
{
    auto* w = OpenOn("PARA_Spring");
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<String> answers;
        std::vector<String> expected;
    };
    const String locked = "Record is locked because it is a predefined record";
    const std::vector<Step> steps = {
        {"a locked scheme refuses an edit", [&] { User([&] { Type(w->dbedtDescription, "x"); }); }, {}, {locked}},
        {"and an application under it", [&] { User([&] { w->DBNavApplicationsAbsolute->BtnClick(nbInsert); }); }, {}, {locked}},
        {"and its delete", [&] { User([&] { w->DBNavApplicationSchemes->BtnClick(nbDelete); }); }, {}, {locked}},
        {"a new scheme is posted without a question", [&] {
             w->DBNavApplicationSchemes->BtnClick(nbInsert);
             Retype(w->dbedtCode, "Mine");
             w->DBNavApplicationSchemes->BtnClick(nbPost);
         }, {}, {}},
        {"an application of it: closing with it pending asks, No keeps the window open", [&] {
             // The insert is left unposted on purpose, since the pending row is what makes closing
             // ask. After the answer "No" the next step closes without any question, so nothing
             // may still be pending by then.
             w->DBNavApplicationsAbsolute->BtnClick(nbInsert);
             Type(w->dbedtMDate, "01/05/2003");
             Pick(w->cmbTypeAbsolute, "Soil surface");
             EXPECT_FALSE(CloseWindow());
         }, {"No"}, {"Save the changed information ?"}},
        {"closing again closes", [&] { EXPECT_TRUE(CloseWindow()); w->Show(); }, {}, {}},
        {"deleting the scheme asks once", [&] {
             // The window was closed and shown again in the step before, so the scheme is looked
             // up anew; the delete must not hit whichever row happens to be current.
             module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(QString("Mine")), 0);
             w->DBNavApplicationSchemes->BtnClick(nbDelete);
         }, {"Yes"}, {"Delete record ?"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The record is emptied for each step, so the comparison covers exactly the boxes of that
        // step, in order. Answers are queued before the action because the boxes open while it
        // runs.
        boxes.Clear();
        for (const String& answer : step.answers)
            boxes.Answer(answer);
        EXPECT_NO_THROW(step.act());
        EXPECT_EQ(BoxTexts(), step.expected);
    }
    // Read from the database, not the window: "Mine" is gone, and the refused insert left the
    // locked scheme with its six applications.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE='Mine'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE='PARA_Spring'"), 6);
}

// Gives the fault tests two views of the same applications: the rows the window's table walks
// through and the rows a separate query finds. After a failed copy the two must agree.
class ApplicationCopiesUnderEngineFaults : public ApplicationSchemeWindowTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        ApplicationSchemeWindowTest::SetUp();
    }
    // The keys of the scheme's applications, as shown or as stored.
    static std::multiset<String> Shown(TTable* table, const char* key)
    {
        // A multiset ignores order but keeps duplicates, so a copy whose key equals an existing
        // one still changes the result. The walk leaves the table at its end; callers have to
        // position it again before using the current row.
        std::multiset<String> all;
        for (table->First(); !table->Eof(); table->Next())
            all.insert(table->FieldByName(key)->AsString());
        return all;
    }
    std::multiset<String> Stored(const char* table, const char* key, const char* scheme)
    {
        // A query of its own bypasses the rows the table has loaded. It runs on the module's
        // connection and would therefore also see uncommitted rows, which is why the test checks
        // separately that no transaction is open.
        TQuery q;
        q.SetDatabase(module->dbDatabase);
        q.SQL.SetText(String("SELECT ") + key + " FROM " + table + " WHERE APPLICATIONSCHEMECODE='" + scheme + "'");
        std::multiset<String> all;
        for (q.Open(); !q.Eof(); q.Next())
            all.insert(q.Fields(0)->AsString());
        return all;
    }
};

// The copy of one application (a day later) with the failure inside the engine's own file work
// (a full disk; an input/output or read-only error once) at every step through its commit: the
// file stays sound, the copy is stored whole or not at all, the person is told the file and the
// cause, and the window goes on browsing the applications the file holds, with no half-made copy
// left to post.
TEST_F(ApplicationCopiesUnderEngineFaults, ACopiedApplicationIsStoredOrToldAndTheWindowShowsWhatIsStored)
{
    auto* w = OpenOn("MET1_Till");
    const struct Site {
        const char* name;
        const char* scheme;
        TTable* table;
        const char* tableName;
        const char* key;
        std::function<void()> locate;
        TButton* button;
    } sites[] = {
        {"absolute", "MET1_Till", module->tblApplicationsAbsolute, "APPLICATIONSABSOLUTE", "MDATE",
         [&] { module->tblApplicationsAbsolute->First(); }, w->btnCopyApplicationAbsolute},
        {"relative", "PARA_Crops", module->tblApplicationsRelative, "APPLICATIONSRELATIVE", "DATERELATIVE",
         [&] { module->tblApplicationsRelative->Locate("DATERELATIVE", Variant(-30), 0); },
         w->btnCopyApplicationRelative},
    };
    for (const Site& site : sites) {
        const std::multiset<String> original = Stored(site.tableName, site.key, site.scheme);
        // SQLite normally numbers a new row above the highest present, so whatever lies above this
        // mark is a copy. If the mark were 40, the copy would get 41 and be removed before the
        // next attempt.
        const String lastRow = Value(String("SELECT MAX(ROWID) FROM ") + site.tableName);
        // Restores the starting point, in this order: drop a pending copy, delete the stored one,
        // return to the scheme, reload the rows, and stand on the source application. Without the
        // reload the table could still show the deleted copy.
        auto prepare = [&] {
            if (site.table->State() != dsBrowse)
                site.table->Cancel();
            // the copy of the attempt before goes
            module->dbDatabase->ExecSql(String("DELETE FROM ") + site.tableName + " WHERE ROWID > " + lastRow);
            module->tblApplicationSchemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(String(site.scheme))), 0);
            site.table->Refresh();
            site.locate();
        };
        prepare();
        int steps = 0;
        {
            // A trial run whose failing step is too far away to be reached. It counts the file
            // steps of one copy and leaves behind the result of a successful copy for comparison.
            TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
            Application->Guard([&] { site.button->Click(); });
            steps = count.Steps();
        }
        const std::multiset<String> copied = Stored(site.tableName, site.key, site.scheme);
        // Guards the loops below: if the trial copy had stored nothing, "whole" and "not at all"
        // would be the same, and with no steps counted the loops would not run.
        ASSERT_NE(copied, original) << site.name;
        ASSERT_GT(steps, 0) << site.name;
        for (const TEngineFault& error : kEngineFaults)
            for (int step = 1; step <= steps; ++step) {
                if (!RunsEngineFaultKind(error, step))
                    continue;
                SCOPED_TRACE(String(site.name) + ", " + std::strerror(error.error) + ", step " + IntToStr(step) +
                             " of " + IntToStr(steps));
                prepare();
                ASSERT_EQ(Stored(site.tableName, site.key, site.scheme), original);
                boxes.Clear();
                bool struck = false;
                {
                    // The fault lives only for the click, so the checks after this block read the
                    // database undisturbed. Whether it struck has to be asked before it goes.
                    TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
                    Application->Guard([&] { site.button->Click(); });
                    struck = fault.Struck();
                }
                Application->ProcessMessages();
                EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                const std::multiset<String> stored = Stored(site.tableName, site.key, site.scheme);
                // Both outcomes are accepted, because a fault during the file work does not have
                // to keep the copy from being stored. Anything between them is a failure.
                EXPECT_TRUE(stored == original || stored == copied) << "a part of the copy was stored";
                EXPECT_EQ(site.table->State(), dsBrowse);
                if (site.table->State() == dsBrowse)
                    EXPECT_EQ(Shown(site.table, site.key), stored);
                // With no fault or no message, the copy must be stored whole. The pass ends here,
                // since the checks below need a box to read.
                if (!struck || boxes.Count() == 0) {
                    EXPECT_EQ(stored, copied) << "a failed copy was passed over silently";
                    continue;
                }
                EXPECT_NE(boxes.Last().Text.find("\"" + databaseFile + "\""), String::npos) << boxes.Last().Text;
                EXPECT_NE(boxes.Last().Text.find(error.cause), String::npos) << boxes.Last().Text;
            }
    }
}

// The copy of a whole scheme with its applications with the failure inside the engine's own file
// work (a full disk; an input/output or read-only error once) at every step through its commit:
// the file stays sound, the scheme is stored with all its applications or not at all, no
// transaction stays open, the person is told the file and the cause, the window browses the
// schemes the file holds with no half-made copy left to post, and the same click stores the whole
// copy once the cause is gone.
TEST_F(ApplicationCopiesUnderEngineFaults, ACopiedSchemeIsStoredWithItsApplicationsOrNotAtAll)
{
    auto* w = OpenOn("PARA_Spring");
    TTable* schemes = module->tblApplicationSchemes;
    for (const char* scheme : {"PARA_Spring", "PARA_Crops"}) {
        const String copy = "copy_" + String(scheme);
        // Sums up the stored copy in one string, as schemes:absolute:relative. A whole copy of
        // PARA_Spring with its six absolute applications reads 1:6:0; something like 1:4:0 would
        // be a partial one.
        const String stored = "SELECT (SELECT COUNT(*) FROM APPLICATIONSCHEMES WHERE APPLICATIONSCHEMECODE='" + copy +
                              "') || ':' || (SELECT COUNT(*) FROM APPLICATIONSABSOLUTE WHERE APPLICATIONSCHEMECODE='" +
                              copy + "') || ':' || (SELECT COUNT(*) FROM APPLICATIONSRELATIVE WHERE "
                              "APPLICATIONSCHEMECODE='" + copy + "')";
        // The copy's code is known, so its rows are deleted by code, the applications before the
        // scheme they belong to. A failing assertion in here leaves only this lambda; the test
        // itself goes on with the failure recorded.
        auto prepare = [&] {
            if (schemes->State() != dsBrowse)
                schemes->Cancel();
            for (const char* table : {"APPLICATIONSABSOLUTE", "APPLICATIONSRELATIVE", "APPLICATIONSCHEMES"})
                module->dbDatabase->ExecSql(String("DELETE FROM ") + table + " WHERE APPLICATIONSCHEMECODE='" + copy + "'");
            schemes->Refresh();
            ASSERT_TRUE(schemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(String(scheme))), 0));
        };
        auto click = [&] { Application->Guard([&] { w->btnCopyApplicationScheme->Click(); }); };
        // Searches the rows the window browses, then goes back to the source scheme. The return
        // matters: the retry below clicks the copy button again and would otherwise copy the copy.
        auto shownCopy = [&] {
            const bool shown = schemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(copy)), 0);
            schemes->Locate("APPLICATIONSCHEMECODE", Variant(ToQString(String(scheme))), 0);
            return shown;
        };
        prepare();
        const String before = Value(stored);
        int steps = 0;
        {
            TSqliteFileFault count(std::numeric_limits<int>::max(), EIO);
            click();
            steps = count.Steps();
        }
        const String whole = Value(stored);
        ASSERT_EQ(boxes.Count(), 0) << boxes.Last().Text;
        ASSERT_EQ(before, "0:0:0");
        // The search is tied to position 0, so only a string that begins with "1:" passes, meaning
        // the copied scheme itself was stored.
        ASSERT_NE(whole.rfind("1:", 0), String::npos) << whole;
        ASSERT_GT(steps, 0);
        int told = 0;
        for (const TEngineFault& error : kEngineFaults)
            for (int step = 1; step <= steps; ++step) {
                if (!RunsEngineFault(error, step, steps))
                    continue;
                SCOPED_TRACE(String(scheme) + ", " + std::strerror(error.error) + ", step " + IntToStr(step) + " of " +
                             IntToStr(steps));
                prepare();
                boxes.Clear();
                bool struck = false;
                {
                    TSqliteFileFault fault(step, error.error, error.operations, TSqliteFileFault::AnyFile, error.once);
                    click();
                    struck = fault.Struck();
                }
                Application->ProcessMessages();
                EXPECT_EQ(Value("PRAGMA integrity_check"), "ok");
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                const String reached = Value(stored);
                EXPECT_TRUE(reached == before || reached == whole) << "a part of the copy was stored: " << reached;
                EXPECT_EQ(schemes->State(), dsBrowse) << "a half-made copy is left to post";
                // The wrong state is already recorded as a failure. The remaining checks move the
                // table, so they are left out while a record is still being edited.
                if (schemes->State() != dsBrowse)
                    continue;
                EXPECT_EQ(shownCopy(), reached == whole);
                if (!struck || boxes.Count() == 0) {
                    EXPECT_EQ(reached, whole) << "a failed copy was passed over silently";
                    continue;
                }
                EXPECT_NE(boxes.Last().Text.find("\"" + databaseFile + "\""), String::npos) << boxes.Last().Text;
                EXPECT_NE(boxes.Last().Text.find(error.cause), String::npos) << boxes.Last().Text;
                // Counts the reported failures. Were it to stay at zero, the checks on the message
                // text and on the retry would never have run, and the test would pass without
                // them.
                ++told;
                // The copy was stored although an error was reported. A second click would meet
                // its key, so there is nothing to retry.
                if (reached == whole)
                    continue;
                // the same click once the cause is gone
                boxes.Clear();
                // The fault ended with its block and the table stands on the source again, so this
                // click must store the whole copy without a message.
                click();
                EXPECT_EQ(Value(stored), whole);
                EXPECT_EQ(boxes.Count(), 0);
            }
        EXPECT_GT(told, 0) << "no step failed the copy";
        // Removes the copy left by the last attempt, so that the next scheme starts without it.
        prepare();
    }
}

} // namespace
