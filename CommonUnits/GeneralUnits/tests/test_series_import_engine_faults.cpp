// The import of a lower-boundary series (groundwater levels, pressure heads) under a disk that
// fills, fails or turns read-only at each file step of the engine, from the delete of the old
// series through the commit of the new one. Judge: the engine's own file layer failing, and a
// connection of its own reading the file after each step: the old series stays whole or the new
// one is stored whole, the window's series is the file's, the box names the database file and the
// cause, and the same import goes through once the cause is gone.
#include "CommonUnits/GeneralUnits/tests/engine_fault_steps.h"

#include "platform/db/tests/sqlite3_shell.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"

#include <algorithm>

namespace {

class SeriesImportUnderEngineFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        InstallSqliteFileFaults();
        DataModuleTest::SetUp();
        SetOpenFileDialog([this](TOpenFileRequest& request) {
            request.FileName = importFile;
            return true;
        });
        WriteStringToFile(importFile, "* Torrsund, Grundwasser\r\n5 2 2002 -100\r\n6 2 2002 -95.5\r\n7 2 2002 -90\r\n");
        module->tblLocations->Open();
        ASSERT_TRUE(module->tblLocations->Locate("LOCATIONCODE", QString("Torrsund"), 0));
        module->tblLocLboGroundWaters->Open();
        module->tblLocLboDirichlets->Open();
    }
    void TearDown() override
    {
        SetOpenFileDialog(nullptr);
        DataModuleTest::TearDown();
    }
    // A series as "count:date=value,...", in date order.
    static String SeriesText(int count, const std::vector<String>& rows)
    {
        String text = IntToStr(count) + ":";
        for (size_t i = 0; i < rows.size(); ++i)
            text += (i ? "," : "") + rows[i];
        return text;
    }

    const String importFile = dir.file("Grundwasserstände Łódź.txt");
};

} // namespace

TEST_F(SeriesImportUnderEngineFaults, TheOldSeriesStaysWholeOrTheNewOneIsStoredWhole)
{
    const struct {
        const char* name;
        const char* table;
        const char* valueField;
        TTable* shown;
        std::function<void()> import;
    } imports[] = {
        {"groundwater levels", "LOCATIONLBOGROUNDWATERTS", "GRWLEV", module->tblLocLboGroundWaterTS,
         [&] { module->ImportGroundwaterLevels("Torrsund"); }},
        {"pressure heads", "LOCATIONLBODIRICHLETTS", "MVALUE", module->tblLocLboDirichletTS,
         [&] { module->ImportPressureHeads("Torrsund"); }},
    };
    for (const auto& import : imports) {
        const String field = import.valueField;
        const String stored = String("SELECT COUNT(*) || ':' || IFNULL(GROUP_CONCAT(D, ','), '') FROM (SELECT "
                                     "SUBSTR(MDATE, 1, 10) || '=' || PRINTF('%g', ") +
                              field + ") AS D FROM " + import.table +
                              " WHERE LOCATIONCODE = 'Torrsund' ORDER BY MDATE)";
        // the series the window holds, read as it stands (no refresh)
        auto shown = [&] {
            TTable* series = import.shown;
            std::vector<String> rows;
            series->DisableControls();
            for (series->First(); !series->Eof(); series->Next())
                rows.push_back(FromQString(DateTimeToSqlText(series->FieldByName("MDATE")->AsDateTime())) + "=" +
                               FloatToStr(series->FieldByName(field)->AsFloat()));
            series->EnableControls();
            std::sort(rows.begin(), rows.end());
            return SeriesText(static_cast<int>(rows.size()), rows);
        };
        // an old series of two days, which the import replaces
        auto oldSeries = [&] {
            module->dbDatabase->ExecSql(String("DELETE FROM ") + import.table + " WHERE LOCATIONCODE = 'Torrsund'");
            module->dbDatabase->ExecSql(String("INSERT INTO ") + import.table + " (LOCATIONCODE, MDATE, " + field +
                                        ") VALUES ('Torrsund', '1999-01-01', -1), ('Torrsund', '1999-01-02', -2.5)");
            import.shown->Close();
            import.shown->Open();
            boxes.Clear();
            boxes.Answer("Yes"); // "Do you want to proceed importing data ?"
        };
        const String before = "2:1999-01-01=-1,1999-01-02=-2.5";
        const String imported = "3:2002-02-05=-100,2002-02-06=-95.5,2002-02-07=-90";
        int kept = 0;
        ForEachEngineFaultStep(
            import.name, oldSeries,
            [&](const TArmEngineFault& arm) {
                ASSERT_EQ(ReadByOwnConnection(databaseFile, stored), before);
                arm(true);
                import.import();
            },
            [&](const TEngineFaultTry& done) {
                EXPECT_FALSE(module->dbDatabase->InTransaction());
                EXPECT_TRUE(done.message.empty()) << "the import let an error out: " << done.message;
                const String now = ReadByOwnConnection(databaseFile, stored);
                EXPECT_TRUE(now == before || now == imported) << "neither the old series nor the new: " << now;
                EXPECT_EQ(shown(), now) << "the window's series is not the file's";
                ASSERT_EQ(boxes.Count(), 2) << "the question and one answer";
                const String told = boxes.Last().Text;
                if (told == "Imported: 3 record(s)") {
                    EXPECT_EQ(now, imported) << "an import the file refused was told as done";
                    return;
                }
                EXPECT_TRUE(done.struck);
                EXPECT_EQ(told.rfind("The file \"" + importFile + "\" was not imported: ", 0), 0u) << told;
                ExpectFileAndCauseNamed(told, databaseFile, done);
                EXPECT_NE(told.find("The existing data are unchanged."), String::npos) << told;
                EXPECT_EQ(now, before) << "told unchanged, but the file holds another series: " << told;
                kept += now == before ? 1 : 0;
            });
        EXPECT_GT(kept, 0) << import.name << ": no step failed the import";
        // the cause gone, the same import stores the new series
        oldSeries();
        import.import();
        EXPECT_EQ(boxes.Last().Text, "Imported: 3 record(s)");
        EXPECT_EQ(ReadByOwnConnection(databaseFile, stored), imported);
        EXPECT_EQ(shown(), imported);
    }
    EXPECT_EQ(Sqlite3Shell(databaseFile, "PRAGMA integrity_check"), "ok\n");
}
