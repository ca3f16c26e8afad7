// The Locations editor's writes under a disk that fills, fails or turns read-only at each file
// step of the engine through the commit: Copy (the record and its child rows in one
// transaction), and the navigator's Post of a changed location and Delete of one with its rows.
// Judge: the engine's own file layer failing, and a connection of its own reading the file after
// each step: all or nothing is stored, the window shows what the file holds (a change typed by the
// person stays as typed), the box names the file and the cause, and the same click goes through
// once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/engine_fault_steps.h"

#include "gui/windows/Locations.h"

#include "platform/framework/Forms.h"

#include <memory>

namespace {

// The tables of a location's own rows, each shown in the editor for the current location.
const struct {
    const char* table;
    TTable* TdmQuelm::*shown;
} kLocationRows[] = {{"DRAINAGES", &TdmQuelm::tblDrainages},
                     {"LOCATIONLBOGROUNDWATERS", &TdmQuelm::tblLocLboGroundWaters},
                     {"LOCATIONLBOGROUNDWATERTS", &TdmQuelm::tblLocLboGroundWaterTS},
                     {"LOCATIONLBOFLUXSINES", &TdmQuelm::tblLocLboFluxSines},
                     {"LOCATIONLBOQHS", &TdmQuelm::tblLocLboQHs},
                     {"LOCATIONLBODIRICHLETS", &TdmQuelm::tblLocLboDirichlets},
                     {"LOCATIONLBODIRICHLETTS", &TdmQuelm::tblLocLboDirichletTS},
                     {"LOCATIONLBOHEADS", &TdmQuelm::tblLocLboHeads}};

class LocationsEditorUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults(); // the module's connection opens through the engine's fault layer
        DataModuleTest::SetUp();
        module->tblLocations->Open();
        window.reset(New<TfrmLocations>(nullptr));
        window->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        if (module->tblLocations->State() != dsBrowse)
            module->tblLocations->Cancel();
        window.reset();
        Application->ProcessMessages();
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
    // A location with its rows, by count: as the file holds it, and as the window shows the
    // current location.
    String Stored(const String& code)
    {
        const String where = " WHERE LOCATIONCODE = '" + code + "')";
        String sql = "SELECT (SELECT COUNT(*) FROM LOCATIONS" + where;
        for (const auto& rows : kLocationRows)
            sql += String(" || ',' || (SELECT COUNT(*) FROM ") + rows.table + where;
        return ReadByOwnConnection(databaseFile, sql);
    }
    String ShownCurrent()
    {
        String text = "1";
        for (const auto& rows : kLocationRows)
            text += "," + IntToStr((module.get()->*rows.shown)->RecordCount());
        return text;
    }
    String CurrentCode() { return module->tblLocations->FieldByName("LOCATIONCODE")->AsString(); }
    std::vector<String> ShownCodes()
    {
        std::vector<String> codes;
        TTable* table = module->tblLocations;
        const String current = CurrentCode();
        table->DisableControls();
        for (table->First(); !table->Eof(); table->Next())
            codes.push_back(table->FieldByName("LOCATIONCODE")->AsString());
        table->Locate("LOCATIONCODE", Variant(ToQString(current)), 0);
        table->EnableControls();
        return codes;
    }
    std::vector<String> StoredCodes()
    {
        const String codes = ReadByOwnConnection(
            databaseFile, "SELECT GROUP_CONCAT(LOCATIONCODE, ',') FROM (SELECT LOCATIONCODE FROM LOCATIONS ORDER BY LOCATIONCODE)");
        return SplitString(codes, ',');
    }
    // The box of the failure names the file and the cause; returns whether there was one.
    bool ToldFailure(const TEngineFaultTry& done) { return ToldFailureOnce(BoxTexts(), databaseFile, done); }
    void Click(TNavigateBtn button)
    {
        Application->Guard([&] { window->navLocations->BtnClick(button); });
    }
    // The copy of Sorvik removed, Sorvik current.
    void NoCopy()
    {
        if (module->tblLocations->State() != dsBrowse)
            module->tblLocations->Cancel();
        for (const auto& rows : kLocationRows)
            module->dbDatabase->ExecSql(String("DELETE FROM ") + rows.table + " WHERE LOCATIONCODE = 'copy_Sorvik'");
        module->dbDatabase->ExecSql("DELETE FROM LOCATIONS WHERE LOCATIONCODE = 'copy_Sorvik'");
        module->tblLocations->Refresh();
        ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", Variant(QString("Sorvik")), 0));
        boxes.Clear();
    }

    std::unique_ptr<TfrmLocations> window;
};

} // namespace

// Copy makes the record and its rows in one transaction: "copy_Sorvik" is stored with all of
// Sorvik's rows or not at all, and the window stands on "copy_Sorvik" when the file holds it and
// on Sorvik, whose rows stay as they were, when it does not.
TEST_F(LocationsEditorUnderEngineFaults, ACopyIsStoredWholeOrNotAtAllAndTheWindowShowsWhich)
{
    const String none = "0,0,0,0,0,0,0,0,0";
    NoCopy();
    const String sorvik = Stored("Sorvik");
    window->btnCopy->Click();
    const String whole = Stored("copy_Sorvik");
    ASSERT_EQ(whole, sorvik);
    ASSERT_EQ(CurrentCode(), "copy_Sorvik");
    int refused = 0;
    ForEachEngineFaultStep(
        "location copy", [&] { NoCopy(); },
        [&](const TArmEngineFault& arm) {
            arm(true);
            Application->Guard([&] { window->btnCopy->Click(); });
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(module->tblLocations->State(), dsBrowse);
            const String stored = Stored("copy_Sorvik");
            EXPECT_TRUE(stored == whole || stored == none) << "part of the copy stored: " << stored;
            EXPECT_EQ(ShownCodes(), StoredCodes()) << done.message;
            EXPECT_EQ(CurrentCode(), stored == whole ? "copy_Sorvik" : "Sorvik");
            EXPECT_EQ(ShownCurrent(), Stored(CurrentCode())) << "the rows shown are not the file's";
            if (!ToldFailure(done)) {
                EXPECT_EQ(stored, whole) << "a failed copy was passed over silently";
                return;
            }
            EXPECT_EQ(stored, none) << "a copy the file holds was told as failed: " << BoxTexts()[0];
            refused += stored == none ? 1 : 0;
        });
    EXPECT_GT(refused, 0);
    // the cause gone, the same click copies
    NoCopy();
    window->btnCopy->Click();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Stored("copy_Sorvik"), whole);
}

// The navigator's Post of a location changed in the window: the change is stored, or it stays as
// typed and the same click stores it once the cause is gone.
TEST_F(LocationsEditorUnderEngineFaults, APostTheFileRefusedStaysAsTypedAndTheSameClickStoresIt)
{
    const String name = "SELECT NAME FROM LOCATIONS WHERE LOCATIONCODE = 'Sorvik'";
    const String before = ReadByOwnConnection(databaseFile, name);
    const String typed = "Sørvik, Łąka nad potokiem";
    auto typeName = [&] {
        if (module->tblLocations->State() != dsBrowse)
            module->tblLocations->Cancel();
        module->dbDatabase->ExecSql("UPDATE LOCATIONS SET NAME = ? WHERE LOCATIONCODE = 'Sorvik'",
                                    {Variant(ToQString(before))});
        module->tblLocations->Refresh();
        ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", Variant(QString("Sorvik")), 0));
        window->edtName->SetText(typed);
        ASSERT_EQ(module->tblLocations->State(), dsEdit);
        boxes.Clear();
    };
    int kept = 0;
    ForEachEngineFaultStep(
        "navigator post", typeName,
        [&](const TArmEngineFault& arm) {
            arm(true);
            Click(nbPost);
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            const String stored = ReadByOwnConnection(databaseFile, name);
            EXPECT_TRUE(stored == before || stored == typed) << stored;
            if (!ToldFailure(done)) {
                EXPECT_EQ(stored, typed) << "a failed post was passed over silently";
                EXPECT_EQ(module->tblLocations->State(), dsBrowse);
                EXPECT_EQ(window->edtName->Text(), typed);
                return;
            }
            if (stored == typed) {
                // stored, though the disk failed after: the window shows it as stored
                EXPECT_EQ(module->tblLocations->State(), dsBrowse);
                EXPECT_EQ(module->tblLocations->FieldByName("NAME")->AsString(), typed);
                return;
            }
            ++kept;
            ASSERT_EQ(module->tblLocations->State(), dsEdit) << "what was typed is gone";
            EXPECT_EQ(window->edtName->Text(), typed);
            boxes.Clear();
            Click(nbPost);
            EXPECT_EQ(boxes.Count(), 0) << BoxTexts()[0];
            EXPECT_EQ(ReadByOwnConnection(databaseFile, name), typed);
            EXPECT_EQ(module->tblLocations->State(), dsBrowse);
        });
    EXPECT_GT(kept, 0);
}

// The navigator's Delete of a location (the question answered Yes) takes the record and its rows
// in one transaction: all go or all stay, and the window shows which.
TEST_F(LocationsEditorUnderEngineFaults, ADeleteTakesTheLocationWithItsRowsOrLeavesThemAllShown)
{
    const String none = "0,0,0,0,0,0,0,0,0";
    NoCopy();
    window->btnCopy->Click();
    const String whole = Stored("copy_Sorvik");
    ASSERT_NE(whole, none);
    // a deleted copy made again in SQL, row by row (the window's Copy takes many more steps)
    auto copyAgain = [&](const char* table) {
        TDatabase* db = module->dbDatabase;
        db->ExecSql(String("CREATE TEMP TABLE C AS SELECT * FROM ") + table + " WHERE LOCATIONCODE = 'Sorvik'");
        db->ExecSql(String("UPDATE C SET LOCATIONCODE = 'copy_Sorvik'") +
                    (String(table) == "LOCATIONS" ? ", NAME = 'copy_' || NAME" : ""));
        db->ExecSql(String("INSERT INTO ") + table + " SELECT * FROM C");
        db->ExecSql("DROP TABLE C");
    };
    auto copyShown = [&] {
        if (Stored("copy_Sorvik") == none) {
            copyAgain("LOCATIONS");
            for (const auto& rows : kLocationRows)
                copyAgain(rows.table);
        }
        ASSERT_EQ(Stored("copy_Sorvik"), whole);
        module->tblLocations->Refresh();
        ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", Variant(QString("copy_Sorvik")), 0));
        boxes.Clear();
        boxes.Answer("Yes"); // "Delete record ?"
    };
    int kept = 0;
    ForEachEngineFaultStep(
        "navigator delete", copyShown,
        [&](const TArmEngineFault& arm) {
            arm(true);
            Click(nbDelete);
        },
        [&](const TEngineFaultTry& done) {
            EXPECT_FALSE(module->dbDatabase->InTransaction());
            EXPECT_EQ(module->tblLocations->State(), dsBrowse);
            const String stored = Stored("copy_Sorvik");
            EXPECT_TRUE(stored == whole || stored == none) << "part of the delete stored: " << stored;
            EXPECT_EQ(ShownCodes(), StoredCodes());
            EXPECT_EQ(ShownCurrent(), Stored(CurrentCode())) << "the rows shown are not the file's";
            std::vector<String> texts = BoxTexts();
            ASSERT_FALSE(texts.empty());
            texts.erase(texts.begin()); // the question
            if (texts.empty()) {
                EXPECT_EQ(stored, none) << "a failed delete was passed over silently";
                return;
            }
            ToldFailureOnce(texts, databaseFile, done);
            if (stored == none)
                return; // deleted; a read of the rows after it failed for a moment, and is told
            EXPECT_EQ(CurrentCode(), "copy_Sorvik");
            ++kept;
        });
    EXPECT_GT(kept, 0);
    // the cause gone, the same click deletes
    copyShown();
    Click(nbDelete);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(Stored("copy_Sorvik"), none);
}
