// The comment window on a real table of the demo database, and the copy-progress window.
#include "CommonUnits/GeneralUnits/tests/settings_fixture.h"

#include "CommonUnits/GeneralUnits/Comment.h"
#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/TfrmCopyProgress_Unit.h"

#include "platform/db/DBTables.h"
#include "platform/win/WinVersion.h"


#include <memory>

namespace {

class CommentWindow : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        if (!TVersionInfo::SingletonExists())
            TVersionInfo::CreateSingleton();
        CreateProjectDatabase(databaseFile, true);
        db.Params.Add("SERVER NAME=" + databaseFile);
        db.Open();
        projects.SetDatabase(&db);
        projects.TableName = "Projects";
        projects.Open();
        source.SetDataSet(&projects);
        form.reset(New<TfrmComment>(nullptr));
        form->SetDataSource(&source);
    }
    void TearDown() override
    {
        form.reset();
        TVersionInfo::DestroySingleton();
        SettingsTest::TearDown();
    }

    // Types or pastes text at the caret, as the user does.
    // Types or pastes text at the caret, as the user does (the text replaces the selection).
    void InsertAtCaret(const String& text) { form->mmComment->SetSelText(text); }
    int Caret() const { return form->mmComment->SelStart(); }
    void PutCaret(int position) { form->mmComment->SetSelStart(position); }
    String Shown() const { return form->mmComment->Text(); }

    TVersionResource version{2, 1, 2, 10};
    TDatabase db;
    TTable projects;
    TDataSource source;
    std::unique_ptr<TfrmComment> form;
};

TEST_F(CommentWindow, ShowsTheRecordsCommentAndItsCaption)
{
    EXPECT_EQ(form->Caption(), GetApplicationTitle() + " - Comment");
    EXPECT_EQ(form->Width(), 600);
    EXPECT_EQ(form->Height(), 250);
    EXPECT_EQ(form->btnClose->Caption(), "&Close");
    EXPECT_EQ(Shown(), "Three runs on the invented scenarios");
}

TEST_F(CommentWindow, PastedLettersOfTheCodePageStayAndTheCaretFollowsThem)
{
    form->mmComment->SetText("abc"); // as a paste over the whole text
    EXPECT_EQ(projects.State(), dsEdit);
    PutCaret(1);
    InsertAtCaret("x\xE9y \xB5g/l"); // "xéy µg/l" in the single-byte code page
    EXPECT_EQ(Shown(), "ax\xE9y \xB5g/lbc");
    EXPECT_EQ(Caret(), 9);
    EXPECT_EQ(projects.FieldByName("COMMENTS")->AsString(), "ax\xE9y \xB5g/lbc");
}

TEST_F(CommentWindow, SevenBitTypingIsLeftAlone)
{
    form->mmComment->SetText("");
    for (const char* piece : {"Plain ", "text, ", "typed."})
        InsertAtCaret(piece);
    EXPECT_EQ(Shown(), "Plain text, typed.");
    EXPECT_EQ(Caret(), 18);
}

TEST_F(CommentWindow, SavesThroughTheCallersPost)
{
    form->mmComment->SetText("A new comment");
    EXPECT_EQ(projects.State(), dsEdit);
    projects.Post();
    TQuery q;
    q.SetDatabase(&db);
    q.SQL.SetText("SELECT COMMENTS FROM PROJECTS WHERE PROJECTID=1");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsString(), "A new comment");
    // A paste beyond the width of the field keeps what fits.
    form->mmComment->SetText(String(300, 'x'));
    EXPECT_EQ(projects.FieldByName("COMMENTS")->AsString(), String(250, 'x'));
}

// Typed or pasted at the field's width, a change keeps the comment's own text and as much of
// itself as there is room for: in the middle of a full comment nothing of the end is cut; a comment
// stored longer than the width (another program wrote it) is edited at its length, not cut to it.
TEST_F(CommentWindow, AChangeAtTheWidthNeverCutsTheCommentsOwnText)
{
    struct Case {
        const char* what;
        size_t stored;    // characters stored before the window shows the record
        int caret;        // where the text goes in
        const char* text; // typed or pasted
        size_t keptOfIt;  // characters of it kept
    };
    const Case cases[] = {
        {"a key in the middle of a full comment", 250, 100, "k", 0},
        {"a paste near the width", 245, 10, "0123456789", 5},
        {"a key in a comment stored longer", 300, 150, "k", 0},
        {"a paste in a comment stored longer, after a cut of three", 300, 0, "abcdef", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        projects.Cancel();
        String stored;
        for (size_t i = 0; i < c.stored; ++i)
            stored += char('a' + i % 26);
        db.ExecSql("UPDATE PROJECTS SET COMMENTS = ? WHERE PROJECTID = 1", {ToQString(stored)});
        projects.Refresh();
        ASSERT_EQ(Shown(), stored);
        String expected = stored;
        if (String(c.what).find("cut of three") != String::npos) {
            form->mmComment->SetSelStart(0);
            form->mmComment->SetSelLength(3);
            InsertAtCaret("");
            expected = stored.substr(3);
        }
        PutCaret(c.caret);
        InsertAtCaret(c.text);
        expected.insert(size_t(c.caret), String(c.text).substr(0, c.keptOfIt));
        EXPECT_EQ(Shown(), expected);
        EXPECT_EQ(Caret(), c.caret + int(c.keptOfIt));
        EXPECT_EQ(projects.FieldByName("COMMENTS")->AsString(), expected);
        projects.Post();
        EXPECT_EQ(projects.FieldByName("COMMENTS")->AsString(), expected);
    }
}

TEST_F(CommentWindow, ARecordThatRefusesEditKeepsItsComment)
{
    projects.BeforeEdit = [](TDataSet*) { Abort(); };
    // typing goes through the application's guard, which drops the silent refusal
    Application->Guard([&] { InsertAtCaret("more"); });
    EXPECT_EQ(Shown(), "Three runs on the invented scenarios");
    EXPECT_EQ(projects.State(), dsBrowse);
}

TEST_F(CommentWindow, ATableWithoutCommentsCannotBeBound)
{
    TTable info;
    info.SetDatabase(&db);
    info.TableName = "DBINFO";
    info.Open();
    TDataSource other(&info);
    EXPECT_THROW(form->SetDataSource(&other), EDatabaseError);
}

TEST(CopyProgressWindow, CaptionLabelsAndCounts)
{
    TVersionResource version{2, 1, 2, 10};
    if (!TVersionInfo::SingletonExists())
        TVersionInfo::CreateSingleton();
    std::unique_ptr<TfrmCopyProgress> form(New<TfrmCopyProgress>(nullptr));
    EXPECT_EQ(form->Caption(), GetApplicationTitle() + " - Copy progress");
    EXPECT_EQ(form->Width(), 315);
    EXPECT_EQ(form->Height(), 127);
    EXPECT_EQ(form->edtRecordsProcessed->Text(), "0");
    EXPECT_FALSE(form->edtRecordsProcessed->Enabled());
    form->ShowScanned(1234);
    form->ShowCopied(7);
    EXPECT_EQ(form->edtRecordsProcessed->Text(), "1234");
    EXPECT_EQ(form->edtRecordsCopied->Text(), "7");
    TVersionInfo::DestroySingleton();
}

} // namespace
