// The runs wizard's batch beside plain SQL on a copy of the same database file:
//   wizard_runs_bench <database> [existing project]
// The database holds crops and locations marked as chosen in the wizard whose defined pairs are
// the runs to make (scripts/bench-quelmgui-projects.sh makes 1,000 of them; bound 2 s). The
// wizard makes them into a new project as Finish does, or into the existing project named (one
// of many runs, with their detail rows); plain SQL makes the same project, runs and default
// detail rows with one INSERT ... SELECT a table, in one transaction. The two are checked to have
// made the same rows: every column of every new run (but the change token, which is random) and
// every detail row, matched by the run's name.
#include "benchmarks/BenchInstallation.h"
#include "gui/windows/CreateRunsWizard.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/db/DBTables.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/DateUtils.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <limits>
#include <memory>

namespace {

String Text(TDatabase& db, const String& sql)
{
    TQuery query;
    query.SetDatabase(&db);
    query.SQL.SetText(sql);
    query.Open();
    return query.IsEmpty() ? String() : query.Fields(0)->AsString();
}

double Seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The columns of the table, but those left out, joined by ", " with each name after `prefix`.
String Columns(TDatabase& db, const String& table, const String& leaveOut, const String& prefix)
{
    return Text(db, "SELECT GROUP_CONCAT('" + prefix + "' || name, ', ') FROM pragma_table_info('" + table +
                        "') WHERE name NOT IN (" + leaveOut + ")");
}

// The pairs the wizard makes runs of, as its query finds them.
const char* const kPairs =
    "FROM MorvaApplicationScheme, MorvaSubstance, MorvaOptDelTimEvt "
    "INNER JOIN OptDelTimEvts ON MorvaOptDelTimEvt.OptDelTimEvt = OptDelTimEvts.OptDelTimEvt, "
    "Locations INNER JOIN (Crops INNER JOIN MorvaCropsxLocations ON Crops.CropCode = MorvaCropsxLocations.CropCode) "
    "ON Locations.LocationCode = MorvaCropsxLocations.LocationCode "
    "WHERE Locations.MorvaSelected = 2 AND Crops.MorvaSelected = 2";

// The same project, runs and detail rows as the wizard's, in plain SQL on a connection of its own;
// `existing` names the project that takes the runs, or is empty for a new one.
double PlainSql(const String& file, const String& today, const String& existing)
{
    TDatabase db;
    db.Params.Add("SERVER NAME=" + file);
    db.Open();
    // each print variable's default from the dictionary
    TQuery columns;
    columns.SetDatabase(&db);
    columns.SQL.SetText("SELECT name FROM pragma_table_info('RUNPRINTVARIABLES') WHERE name <> 'RUNID'");
    String names, defaults;
    for (columns.Open(); !columns.Eof(); columns.Next()) {
        const String name = columns.Fields(0)->AsString();
        names += ", " + name;
        defaults += ", COALESCE((SELECT DefaultValue FROM RunPrintVariablesDictionary WHERE UPPER(VariableName) = '" +
                    name + "'), '')";
    }
    columns.Close();
    const String date = "'" + today + "'";
    const String project = existing.empty() ? String("(SELECT MAX(PROJECTID) FROM PROJECTS)") : existing;
    QElapsedTimer timer;
    timer.start();
    db.StartTransaction();
    const String firstNew = "(SELECT MAX(RUNID) FROM RUNS)";
    const String first = IntToStr(StrToInt(Text(db, "SELECT MAX(RUNID) + 1 FROM RUNS")));
    const String newRuns = " FROM RUNS r WHERE r.RUNID >= " + first;
    if (existing.empty())
        db.ExecSql("INSERT INTO PROJECTS (PROJECTID, DESCRIPTION, CREATIONDATE, MODIFICATIONDATE, LOCKED) "
                   "SELECT MAX(PROJECTID) + 1, 'Bench', " + date + ", " + date + ", 'No' FROM PROJECTS");
    db.ExecSql(
        "INSERT INTO RUNS (RUNID, PROJECTID, NAME, CHANGEDETECTION, TIMSTART, TIMEND, LOCATIONCODE, "
        "CULTIVATIONSEQUENCECODE, IRRIGATIONSCHEMECODE, SUBSTANCECODE, APPLICATIONSCHEMECODE, OPTDELTIMEVT, ZGRWLEVSTA, "
        "DISABLERESULTS, ISRESTRICTEDRUN, SELECTEDFOREXECUTION, DEPOSITIONSCHEMECODE, TILLAGESCHEMECODE, "
        "RESULTSREPORT, RESULTSDETAILED, RESULTSSUMMARY, DETAILEDOUTPUT, PRINTCUMULATIVES, AMASYSEND, "
        "REPEATHYDROLOGY, OPTDELTIMPRNCODE, DELTIMPRN, DELTIMSWAMIN, DELTIMSWAMAX, THETATOL, OPTDATEFORMATCODE, "
        "OPTHYD, ZFOC, GWLTOL, MAXITSWA, OPTHYSTERESISCODE, PREHEAWETDRYMIN, OPTOUTPUTDEPTHTYPECODE, REALFORMAT, "
        "CREATIONDATE, MODIFICATIONDATE) "
        "SELECT " + firstNew + " + ROW_NUMBER() OVER (), " + project + ", "
        "Crops.CropCode || '-' || Locations.LocationCode, ABS(RANDOM() % 1000000) / 1000000.0, "
        "OptDelTimEvts.TimStart, OptDelTimEvts.TimEnd, Locations.LocationCode, "
        "MorvaCropsxLocations.CultivationSequenceCode, MorvaCropsxLocations.IrrigationSchemeCode, "
        "MorvaSubstance.SubstanceCode, MorvaApplicationScheme.ApplicationSchemeCode, MorvaOptDelTimEvt.OptDelTimEvt, "
        "Locations.MorvaZGrwLevSta, 'Yes', 'Yes', 'Yes', 'No', 'No', 'No', 'NotAvailable', 'NotAvailable', 'No', "
        "'Yes', 0.0, 'No', 'Month', 30, 1e-7, 0.2, 0.001, 'DaysFromSta', 'OnLine', 1.0, 1.0, 30, 'No', 0.2, 'Other', "
        "'G12.4', " + date + ", " + date + " " + kPairs);
    db.ExecSql("INSERT INTO RUNPRINTVARIABLES (RUNID" + names + ") SELECT r.RUNID" + defaults + newRuns);
    db.ExecSql("INSERT INTO RUNPRINTOUTPUTDEPTHS (RUNID, OUTPUTDEPTH) SELECT r.RUNID, d.column1" + newRuns.substr(0, 12) +
               ", (VALUES (0.05), (0.1), (0.2), (0.3), (0.4), (0.5), (0.75), (1.0), (2.0)) d" + newRuns.substr(12));
    for (const char* table : {"CNTSYSEQL", "CNTSYSNEQ"})
        db.ExecSql(String("INSERT INTO ") + table + " (RUNID, Z, " + table + ") SELECT r.RUNID, d.column1, 0.0" +
                   newRuns.substr(0, 12) + ", (VALUES (0.0), (50.0)) d" + newRuns.substr(12));
    db.Commit();
    return Seconds(timer);
}

// The columns of a "SELECT <columns> FROM ..." as one text of quoted values.
String Quoted(const String& select)
{
    const String columns = select.substr(7, select.find(" FROM ") - 7);
    String all;
    for (size_t start = 0; start < columns.size();) {
        size_t end = columns.find(", ", start);
        if (end == String::npos)
            end = columns.size();
        String column = columns.substr(start, end - start);
        if (const size_t dot = column.find('.'); dot != String::npos)
            column = column.substr(dot + 1);
        all += (all.empty() ? "" : " || '|' || ") + String("quote(") + column + ")";
        start = end + 2;
    }
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TQApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: wizard_runs_bench <database> [existing project]\n");
        return 2;
    }
    int existingProject = 0;
    if (argc > 2 && ReadWholeNumber(argv[2], existingProject, 1, std::numeric_limits<int>::max()) != NumberRead::Ok) {
        std::fprintf(stderr, "wizard_runs_bench: the project must be a whole number from 1 on, not %s\n", argv[2]);
        return 2;
    }
    const String existing = existingProject ? IntToStr(existingProject) : String();
    TBenchInstallation installation(argv[1]);
    const String peerDatabase = PathJoin(installation.folder, "peer.vantor");
    CopyFileTo(installation.database, peerDatabase, false);

    std::unique_ptr<TdmQuelm> module(New<TdmQuelm>(nullptr));
    if (!module->dbDatabase->Connected()) {
        std::fprintf(stderr, "wizard_runs_bench: the database did not open\n");
        return 1;
    }
    TDatabase& db = *module->dbDatabase;
    const String pairs = Text(db, String("SELECT COUNT(*) ") + kPairs);
    module->tblProjects->Open();
    std::unique_ptr<TfrmCreateRunsWizard> wizard(New<TfrmCreateRunsWizard>(nullptr));
    wizard->Show();
    Application->ProcessMessages();
    for (int page = 0; page < 3; ++page)
        wizard->btnNext->Click();
    wizard->edtProjectName->SetText("Bench");
    if (existingProject) {
        wizard->rdgrpProject->SetItemIndex(1);
        const int item = wizard->ProjectIDs->IndexOf(existing);
        if (item < 0) {
            std::fprintf(stderr, "wizard_runs_bench: no project %d\n", existingProject);
            return 2;
        }
        wizard->cbxProjectDescriptions->SetItemIndex(item);
    }
    const String firstNew = Text(db, "SELECT MAX(RUNID) + 1 FROM RUNS");
    const String runsBefore = Text(db, "SELECT COUNT(*) FROM RUNS");
    QElapsedTimer timer;
    timer.start();
    const int made = wizard->GenerateRuns();
    const double mine = Seconds(timer);
    wizard.reset();

    const String project = existing.empty() ? Text(db, "SELECT MAX(PROJECTID) FROM PROJECTS") : existing;
    const String today = FromQString(DateTimeToSqlText(Date())); // as the wizard's post stores it
    const double plain = PlainSql(peerDatabase, today, existing);
    // the runs made, in either file: those numbered from the first free number on
    const String made_ = " AND r.RUNID >= " + firstNew;

    // the same rows: every column of each run but its number and change token, and its detail
    // rows, by the run's name, in both files, either way
    db.ExecSql("ATTACH DATABASE ? AS peer", {ToQString(peerDatabase)});
    const String runColumns = Columns(db, "RUNS", "'RUNID', 'CHANGEDETECTION'", "r.");
    String differences, example;
    auto differ = [&](const String& select) {
        for (auto [a, b] : {std::pair{"main", "peer"}, std::pair{"peer", "main"}}) {
            String one = select, other = select;
            for (String* text : {&one, &other})
                for (size_t at; (at = text->find("$.")) != String::npos;)
                    text->replace(at, 1, text == &one ? a : b);
            const String count = Text(db, "SELECT COUNT(*) FROM (" + one + " EXCEPT " + other + ")");
            differences += count + " ";
            if (count != "0" && example.empty()) // the first row of each side that the other lacks
                example = Text(db, "SELECT " + Quoted(one) + " FROM (" + one + " EXCEPT " + other + ") LIMIT 1") +
                          "\n  " + Text(db, "SELECT " + Quoted(other) + " FROM (" + other + " EXCEPT " + one + ") LIMIT 1");
        }
    };
    differ("SELECT " + runColumns + " FROM $.RUNS r WHERE r.PROJECTID = " + project + made_);
    for (const char* table : {"RUNPRINTVARIABLES", "RUNPRINTOUTPUTDEPTHS", "CNTSYSEQL", "CNTSYSNEQ"})
        differ("SELECT r.NAME, " + Columns(db, table, "'RUNID'", "d.") + " FROM $.RUNS r JOIN $." + table +
               " d ON d.RUNID = r.RUNID WHERE r.PROJECTID = " + project + made_);
    const String runs = Text(db, "SELECT COUNT(*) FROM RUNS r WHERE r.PROJECTID = " + project + made_);
    const String peerRuns = Text(db, "SELECT COUNT(*) FROM peer.RUNS r WHERE r.PROJECTID = " + project + made_);
    const String details = Text(db, "SELECT COUNT(*) FROM CNTSYSEQL d JOIN RUNS r ON r.RUNID = d.RUNID WHERE "
                                    "r.PROJECTID = " + project + made_);
    const bool same = differences == "0 0 0 0 0 0 0 0 0 0 " && runs == pairs && peerRuns == pairs &&
                      IntToStr(made) == pairs && details == IntToStr(2 * made) &&
                      Text(db, "SELECT COUNT(*) FROM RUNS") == IntToStr(StrToInt(runsBefore) + made);
    std::printf("Runs wizard   quelmgui %8.3f s   plain SQL %8.3f s   (%s runs into %s; bound 2 s for 1,000)\n", mine,
                plain, runs.c_str(),
                existing.empty() ? "a new project"
                                 : ("project " + existing + " of " +
                                    Text(db, "SELECT COUNT(*) - " + runs + " FROM RUNS WHERE PROJECTID = " + existing) +
                                    " runs").c_str());
    if (!same)
        std::printf("NOT THE SAME WORK: pairs %s, runs %s and %s, made %d, rows that differ %s\n  %s\n", pairs.c_str(),
                    runs.c_str(), peerRuns.c_str(), made, differences.c_str(), example.c_str());
    return same ? 0 : 1;
}
