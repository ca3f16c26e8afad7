// Changes that must happen whole: the transaction scope of the data module, the delete of a
// project with its runs as one change and the run files that go with a deleted run; and the
// module's handlers taken away before its tables go.
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"

#include "platform/framework/Dialogs.h"

#include <algorithm>
#include <memory>

namespace {

// The runs of a project leave the database this many at a time, so that the progress is told and
// a stop is heard between statements of well under a second.
constexpr size_t kProjectDeleteRunsAStep = 2000;

// The tables whose rows belong to a run: those whose RUNID refers to the runs.
std::vector<String> RunDetailTableNames(TDatabase& db)
{
    std::vector<String> names;
    for (const String& name : db.TableNames()) {
        const TTableInfo* info = db.TableInfo(name);
        if (!info || SameText(name, "RUNS"))
            continue;
        for (const TConstraintInfo& constraint : info->constraints)
            if (constraint.kind == TConstraintInfo::ForeignKey && SameText(constraint.parentTable, "RUNS") &&
                constraint.columns.size() == 1 && SameText(constraint.columns[0], "RUNID")) {
                names.push_back(info->name);
                break;
            }
    }
    return names;
}

// Thrown out of the delete of a project's runs when the person stopped it.
struct TProjectDeleteStopped {};

} // namespace

void TdmQuelm::DeleteRunsOfProject()
{
    projectDelete_ = std::make_unique<TTransactionScope>(dbDatabase);
    deletedRuns_.clear();
    deletingProject_ = tblProjects->FieldByName("PROJECTID")->Value();
    const int project = tblProjects->FieldByName("PROJECTID")->AsInteger();
    // The runs shown belong to the project and are going: their controls read none of them while
    // the progress shows (the delete is not stored yet), and hear of the change once it ended.
    try {
        // the files of its runs must be told from others before anything of it goes
        ReadRunFilesInFolder("Project " + IntToStr(project) + " is not deleted");
        if (tblRuns->State() == dsEdit || tblRuns->State() == dsInsert)
            tblRuns->Cancel();
        tblRuns->DisableControls();
        runsHeldForProjectDelete_ = true;
        {
            std::unique_ptr<TQuery> query(
                OpenSql("SELECT RUNID FROM RUNS WHERE PROJECTID = " + IntToStr(project) + " ORDER BY RUNID"));
            for (; !query->Eof(); query->Next())
                deletedRuns_.push_back(query->Fields(0)->AsInteger());
        }
        // The detail rows of each share of runs go first, then the runs; what a run's delete would
        // cascade to is deleted by statements that find the rows by their run's key.
        const std::vector<String> details = RunDetailTableNames(*dbDatabase);
        const size_t total = deletedRuns_.size();
        for (size_t at = 0; at < total; at += kProjectDeleteRunsAStep) {
            if (ProjectDeleteProgress && !ProjectDeleteProgress(TProjectDeleteStage::Runs, at, total))
                throw TProjectDeleteStopped();
            const std::vector<Variant> share = {Variant(project), Variant(deletedRuns_[at]),
                                                Variant(deletedRuns_[std::min(at + kProjectDeleteRunsAStep, total) - 1])};
            for (const String& detail : details)
                dbDatabase->ExecSql("DELETE FROM " + detail +
                                        " WHERE RUNID IN (SELECT RUNID FROM RUNS WHERE PROJECTID = ? AND RUNID BETWEEN ? AND ?)",
                                    share);
            dbDatabase->ExecSql("DELETE FROM RUNS WHERE PROJECTID = ? AND RUNID BETWEEN ? AND ?", share);
        }
        if (ProjectDeleteProgress && !ProjectDeleteProgress(TProjectDeleteStage::Runs, total, total))
            throw TProjectDeleteStopped();
    } catch (const TProjectDeleteStopped&) {
        deletedRuns_.clear();
        FinishProjectDelete(false);
        MessageDlg("The delete of project " + IntToStr(project) +
                       " was stopped: nothing of it is stored. The project, its runs and their files are kept as "
                       "they were.",
                   mtInformation, {mbOK}, 0);
        Abort();
    } catch (...) {
        deletedRuns_.clear();
        FinishProjectDelete(false);
        throw;
    }
}

void TdmQuelm::ConnectDeleteEvents()
{
    tblProjects->AfterDelete = [this](TDataSet*) { FinishProjectDelete(true); };
    tblProjects->OnDeleteError = [this](TDataSet*, EDatabaseError&, TDataAction&) { FinishProjectDelete(false); };
    tblRuns->AfterDelete = [this](TDataSet*) {
        if (projectDelete_) {
            deletedRuns_.push_back(deletingRun_);
            return;
        }
        const String run = "Run " + IntToStr(deletingRun_);
        TRunFilesDeleted deleted;
        try {
            deleted = DeleteAllRunFiles(deletingRun_, run + " is deleted, but its files are not");
        } catch (const Exception& e) {
            // the folder was listed before the delete; it cannot be now
            MessageDlg(e.Message() + "\rThey belong to no run: no new run takes the number of a run whose files stay.",
                       mtWarning, {mbOK}, 0);
            return;
        }
        if (!deleted.left.empty())
            MessageDlg(RunFilesLeftText(run + " is deleted", deleted.left) + OtherFilesKeptText(deleted.kept), mtWarning,
                       {mbOK}, 0);
        else if (!deleted.kept.empty())
            MessageDlg(run + " and its files are deleted." + OtherFilesKeptText(deleted.kept), mtInformation, {mbOK}, 0);
    };
}

// Commits the project delete and then removes the files of its runs, or rolls everything
// back and shows the runs again.
void TdmQuelm::FinishProjectDelete(bool committed)
{
    std::vector<int> runs;
    runs.swap(deletedRuns_);
    if (!projectDelete_)
        return;
    // the progress hears the end on every way out
    struct TEnded {
        TdmQuelm* module;
        ~TEnded()
        {
            if (module->ProjectDeleteProgress)
                module->ProjectDeleteProgress(TProjectDeleteStage::Ended, 0, 0);
        }
    } ended{this};
    // the runs' controls show what the file holds once the delete ended, stored or not (a read
    // that the disk fails leaves them as they were)
    struct TRunsShownAgain {
        TdmQuelm* module;
        ~TRunsShownAgain()
        {
            if (!module->runsHeldForProjectDelete_)
                return;
            module->runsHeldForProjectDelete_ = false;
            try {
                module->tblRuns->EnableControls();
            } catch (...) {
            }
        }
    } shownAgain{this};
    if (committed) {
        try {
            projectDelete_->Commit();
        } catch (...) {
            // Nothing of the delete is stored (the engine gave the transaction up, or the scope
            // rolls it back): the project and its runs are shown again as the file holds them,
            // and their files stay.
            projectDelete_.reset();
            ShowStoredProject();
            throw;
        }
        projectDelete_.reset();
        // the work folder is read once for all the runs
        TRunFilesInFolder files;
        try {
            files = ReadRunFilesInFolder("The project and its " + IntToStr(static_cast<int>(runs.size())) +
                                         " runs are deleted, but their files are not");
        } catch (const Exception& e) {
            MessageDlg(e.Message() + "\rThey belong to no run: no new run takes the number of a run whose files stay.",
                       mtWarning, {mbOK}, 0);
            return;
        }
        bool stopped = false;
        size_t kept = 0, all = 0;
        const TRunFilesDeleted deleted = DeleteRunsFiles(files, runs, [&](size_t done, size_t total) {
            stopped = ProjectDeleteProgress && !ProjectDeleteProgress(TProjectDeleteStage::Files, done, total);
            kept = total - done;
            all = total;
            return !stopped;
        });
        if (stopped)
            MessageDlg("The project and its " + IntToStr(static_cast<int>(runs.size())) +
                           " runs are deleted. Removing their files was stopped: " + IntToStr(static_cast<int>(kept)) +
                           " of their " + IntToStr(static_cast<int>(all)) + " files stay in \"" + GetWorkDir() +
                           "\". They belong to no run, and a new run never takes the number of a run whose files stay." +
                           OtherFilesKeptText(deleted.kept),
                       mtWarning, {mbOK}, 0);
        else if (!deleted.left.empty())
            MessageDlg(RunFilesLeftText("The project and its " + IntToStr(static_cast<int>(runs.size())) +
                                            " runs are deleted",
                                        deleted.left) +
                           OtherFilesKeptText(deleted.kept),
                       mtWarning, {mbOK}, 0);
        else if (!deleted.kept.empty())
            MessageDlg("The project, its " + IntToStr(static_cast<int>(runs.size())) + " runs and their files are deleted." +
                           OtherFilesKeptText(deleted.kept),
                       mtInformation, {mbOK}, 0);
        return;
    }
    projectDelete_.reset();
    // the runs shown again as stored; a read the disk fails here gives way to the delete's own
    // error, which is on its way and says what failed
    try {
        if (tblRuns->Active())
            tblRuns->Refresh();
    } catch (...) {
    }
}

// After a project delete that the file did not take; a read that fails here gives way to the
// error of the delete, which is on its way.
void TdmQuelm::ShowStoredProject()
{
    try {
        tblProjects->Refresh();
        tblProjects->Locate("PROJECTID", deletingProject_, 0);
        if (tblRuns->Active())
            tblRuns->Refresh();
    } catch (...) {
    }
}

void TdmQuelm::DisconnectEvents()
{
    for (TTable* t : tableList_) {
        t->BeforeInsert = t->AfterInsert = t->BeforeEdit = t->BeforePost = t->AfterPost = nullptr;
        t->AfterCancel = t->BeforeDelete = t->AfterDelete = nullptr;
        t->OnPostError = t->OnDeleteError = nullptr;
    }
}

// ---------------------------------------------------------------- transactions

TdmQuelm::TTransactionScope::TTransactionScope(TDatabase* database) : database_(database)
{
    if (database_ && database_->Connected() && !database_->InTransaction()) {
        database_->StartTransaction();
        owns_ = true;
    }
}

TdmQuelm::TTransactionScope::~TTransactionScope()
{
    if (!owns_ || !database_->InTransaction())
        return;
    try {
        database_->Rollback();
    } catch (...) {
    }
}

void TdmQuelm::TTransactionScope::Commit()
{
    if (owns_ && database_->InTransaction())
        database_->Commit();
    owns_ = false;
}
