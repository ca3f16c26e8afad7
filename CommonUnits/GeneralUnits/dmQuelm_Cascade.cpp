// Changes that must happen whole: the transaction scope of the data module, the delete of a
// project with its runs as one change and the run files that go with a deleted run; and the
// module's handlers taken away before its tables go.
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"

#include "platform/framework/Dialogs.h"

void TdmQuelm::ConnectDeleteEvents()
{
    tblProjects->AfterDelete = [this](TDataSet*) { FinishProjectDelete(true); };
    tblProjects->OnDeleteError = [this](TDataSet*, EDatabaseError&, TDataAction&) { FinishProjectDelete(false); };
    tblRuns->AfterDelete = [this](TDataSet*) {
        if (projectDelete_) {
            deletedRuns_.push_back(deletingRun_);
            return;
        }
        const std::vector<String> left = DeleteAllRunFiles(deletingRun_);
        if (!left.empty())
            MessageDlg(RunFilesLeftText("Run " + IntToStr(deletingRun_) + " is deleted", left), mtWarning, {mbOK}, 0);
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
        bool stopped = false;
        const std::vector<String> left = DeleteRunsFiles(runs, [&](size_t done, size_t total) {
            stopped = ProjectFilesProgress && !ProjectFilesProgress(done, total);
            return !stopped;
        });
        if (stopped)
            MessageDlg("The project and its " + IntToStr(static_cast<int>(runs.size())) +
                           " runs are deleted. Removing their files was stopped: the files left in \"" + GetWorkDir() +
                           "\" belong to no run, and a new run never takes the number of a run whose files stay.",
                       mtWarning, {mbOK}, 0);
        else if (!left.empty())
            MessageDlg(RunFilesLeftText("The project and its " + IntToStr(static_cast<int>(runs.size())) +
                                            " runs are deleted",
                                        left),
                       mtWarning, {mbOK}, 0);
        return;
    }
    projectDelete_.reset();
    if (tblRuns->Active())
        tblRuns->Refresh();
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
