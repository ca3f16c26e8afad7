// Whole-project work of quelmgui's data module beside plain SQL on the same database file:
//   project_runs_bench <database> [files per run]
// The database is a project database whose project 1 holds many runs (scripts/bench-quelmgui-
// projects.sh makes them). Timed, each beside the same change made with plain statements on a
// connection of its own (and, for the delete, the files removed with one read of the folder):
//   - Select All Runs and Deselect All Runs of project 1 (bound 2 s each);
//   - Move of project 1's last run to project 2 and back, the runs read again after each (the plain
//     peer reads every run of the target project);
//   - the delete of project 1 with its runs and their files, `files per run` (default 4) made in
//     the work folder for each of its runs first (bound 10 s for 25,000 runs and 100,000 files);
//     0 files per run leaves it out.
// Each pair is checked to have done the same work (the rows selected, the rows and files gone).
#include "benchmarks/BenchInstallation.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"
#include "gui/windows/TfrmMoveRunToOtherProject_Unit.h"

#include "platform/db/DBTables.h"
#include "platform/framework/Forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

int64_t Count(TDatabase& db, const String& sql)
{
    TQuery query;
    query.SetDatabase(&db);
    query.SQL.SetText(sql);
    query.Open();
    return query.Fields(0)->Value().toLongLong();
}

// A connection of its own on the file, as a plain SQL client has.
struct PlainConnection {
    explicit PlainConnection(const String& file)
    {
        db.Params.Add("SERVER NAME=" + file);
        db.Open();
    }
    TDatabase db;
};

// Makes `perRun` files for each run of project 1 in the work folder; returns how many.
size_t MakeRunFiles(TDatabase& db, int perRun)
{
    static const char* const extensions[] = {".qmi", ".sum", ".out", ".log", ".bot", ".err"};
    TQuery query;
    query.SetDatabase(&db);
    query.SQL.SetText("SELECT RUNID FROM RUNS WHERE PROJECTID = 1");
    query.Open();
    const String work = GetWorkDir();
    size_t made = 0;
    for (; !query.Eof(); query.Next())
        for (int i = 0; i < perRun && i < 6; ++i, ++made)
            std::ofstream(FileNameToOs(JoinPath(work, query.Fields(0)->AsString() + extensions[i])).SystemPath()) << "x\n";
    return made;
}

size_t FilesIn(const String& folder)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(FileNameToOs(folder).SystemPath()))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

double Seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TQApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: project_runs_bench <database> [files per run]\n");
        return 2;
    }
    // 0 files per run leaves the delete out
    const int perRun = argc > 2 && String(argv[2]) == "0" ? 0 : BenchCount(argc, argv, 2, 4, "project_runs_bench");
    TBenchInstallation installation(argv[1]);
    int failures = 0;
    auto check = [&](bool same, const char* what) {
        if (!same) {
            std::printf("NOT THE SAME WORK: %s\n", what);
            ++failures;
        }
    };

    std::unique_ptr<TdmQuelm> module(New<TdmQuelm>(nullptr));
    if (!module->dbDatabase->Connected()) {
        std::fprintf(stderr, "project_runs_bench: the database did not open\n");
        return 1;
    }
    module->tblProjects->Open();
    module->tblProjects->Locate("PROJECTID", Variant(1), 0);
    module->tblRuns->Open();
    const int64_t runs = Count(*module->dbDatabase, "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1");
    std::printf("project 1: %lld runs\n", static_cast<long long>(runs));

    for (bool selected : {true, false}) {
        const char* name = selected ? "Select All" : "Deselect All";
        QElapsedTimer timer;
        timer.start();
        module->SetAllRunsSelected(selected);
        const double mine = Seconds(timer);
        const String value = selected ? "'Yes'" : "' '";
        const int64_t done = Count(*module->dbDatabase, "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1 AND "
                                                        "SELECTEDFOREXECUTION = " + value);
        double plain = 0;
        {
            PlainConnection peer(installation.database);
            peer.db.ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION = NULL WHERE PROJECTID = 1");
            timer.restart();
            peer.db.ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION = " + value + " WHERE PROJECTID = 1");
            plain = Seconds(timer);
            check(Count(peer.db, "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1 AND SELECTEDFOREXECUTION = " +
                                     value) == done &&
                      done == runs,
                  name);
        }
        std::printf("%-13s quelmgui %8.3f s   plain SQL %8.3f s   (bound 2 s)\n", name, mine, plain);
    }

    // Move: a run of project 1 to project 2 and back, through the move window as "&Move" closes
    // it, with the runs then read again and the run found as the main window does; plain SQL runs
    // the same change and reads the target project's runs.
    {
        TTable* runsTable = module->tblRuns;
        const int64_t target2 = Count(*module->dbDatabase, "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 2");
        runsTable->Last();
        const int moved = runsTable->FieldByName("RUNID")->AsInteger();
        double mine = 0;
        for (auto [to, from] : {std::pair{"2", "1"}, std::pair{"1", "2"}}) {
            QElapsedTimer timer;
            timer.start();
            std::unique_ptr<TfrmMoveRunToOtherProject> move(New<TfrmMoveRunToOtherProject>(nullptr));
            move->edtRunID->SetText(IntToStr(moved));
            move->CurrentProjectID = String(from);
            move->cbxProjects->SetItemIndex(move->ProjectIDs.IndexOf(to));
            TCloseAction action = caHide;
            move->FormClose(nullptr, action);
            check(move->RunMoved, "the move window's move");
            move.reset();
            runsTable->Refresh();
            check(runsTable->Locate("RUNID", Variant(moved), 0), "the moved run shown");
            mine += Seconds(timer);
        }
        double plain = 0;
        {
            PlainConnection peer(installation.database);
            for (const char* to : {"2", "1"}) {
                QElapsedTimer timer;
                timer.start();
                peer.db.ExecSql(String("UPDATE RUNS SET PROJECTID = ") + to + " WHERE RUNID = " + IntToStr(moved));
                // every run of the target, read as a plain client lists them
                QSqlQuery query(peer.db.Connection());
                query.setForwardOnly(true);
                query.exec(QString::fromStdString(String("SELECT * FROM RUNS WHERE PROJECTID = ") + to +
                                                  " ORDER BY PROJECTID, RUNID"));
                int64_t read = 0;
                while (query.next())
                    read += query.value(0).isNull() ? 0 : 1;
                plain += Seconds(timer);
                check(read == (String(to) == "2" ? target2 + 1 : runs), "the plain move's runs read");
            }
        }
        std::printf("Move (there and back) quelmgui %8.3f s   plain SQL %8.3f s\n", mine, plain);
    }

    if (perRun == 0)
        return failures == 0 ? 0 : 1;
    // the delete of the project: the data module's, then plain SQL and one read of the folder
    const String work = GetWorkDir();
    const size_t files = MakeRunFiles(*module->dbDatabase, perRun);
    const size_t before = FilesIn(work);
    QElapsedTimer timer;
    timer.start();
    module->ConfirmOff();
    module->tblProjects->Delete();
    const double mine = Seconds(timer);
    const int64_t left = Count(*module->dbDatabase, "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1");
    const size_t filesLeft = FilesIn(work);
    module.reset();
    check(left == 0 && before - filesLeft == files, "quelmgui's project delete");

    const String peerDatabase = PathJoin(installation.folder, "peer.vantor");
    CopyFileTo(FileNameFromOs(argv[1]), peerDatabase, false);
    double plain = 0;
    {
        PlainConnection peer(peerDatabase);
        const String peerWork = ExcludeTrailingPathDelimiter(ChangeFileExt(peerDatabase, ""));
        ForceDirectories(peerWork);
        TQuery query;
        query.SetDatabase(&peer.db);
        query.SQL.SetText("SELECT RUNID FROM RUNS WHERE PROJECTID = 1");
        query.Open();
        static const char* const extensions[] = {".qmi", ".sum", ".out", ".log", ".bot", ".err"};
        for (; !query.Eof(); query.Next())
            for (int i = 0; i < perRun && i < 6; ++i)
                std::ofstream(FileNameToOs(JoinPath(peerWork, query.Fields(0)->AsString() + extensions[i])).SystemPath()) << "x\n";
        query.Close();
        const size_t peerBefore = FilesIn(peerWork);
        timer.restart();
        peer.db.StartTransaction();
        for (const char* table : {"CNTSYSEQL", "CNTSYSNEQ", "RUNPRINTOUTPUTDEPTHS", "RUNPRINTVARIABLES",
                                  "RUNPRINTVERTPROFDATES"})
            peer.db.ExecSql(String("DELETE FROM ") + table + " WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = 1)");
        peer.db.ExecSql("DELETE FROM RUNS WHERE PROJECTID = 1");
        peer.db.ExecSql("DELETE FROM PROJECTLAST WHERE PROJECTID = 1");
        peer.db.ExecSql("DELETE FROM PROJECTS WHERE PROJECTID = 1");
        peer.db.Commit();
        for (const auto& entry : fs::directory_iterator(FileNameToOs(peerWork).SystemPath()))
            if (entry.is_regular_file() && std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])))
                fs::remove(entry.path());
        plain = Seconds(timer);
        check(peerBefore - FilesIn(peerWork) == files, "the plain delete's files");
    }
    std::printf("Delete project quelmgui %8.3f s   plain SQL %8.3f s   (%zu files; bound 10 s for 25,000 runs)\n",
                mine, plain, files);
    return failures == 0 ? 0 : 1;
}
