// The runs of the current project: selection for execution, result states kept honest
// against the files in the work folder, a run's files, the copy of a run, and the
// calculation of the selected runs.
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "CommonUnits/GeneralUnits/InputFile.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Report_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"

#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinWindow.h"

#include <exception>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace {

const char* const kRunDetailTables[] = {"tblCntSysEql", "tblCntSysNeq", "tblPrintOutputDepths", "tblRunPrintVariables"};

void Call(const std::function<void()>& step)
{
    if (step)
        step();
}

void Call(const std::function<void(bool)>& step, bool value)
{
    if (step)
        step(value);
}

// The busy state of a kernel run, taken back however the run ends.
class TBusyScope {
public:
    explicit TBusyScope(const std::function<void(bool)>& setBusy) : setBusy_(setBusy) { Call(setBusy_, true); }
    ~TBusyScope()
    {
        try {
            Call(setBusy_, false);
        } catch (...) {
        }
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    const std::function<void(bool)>& setBusy_;
};

// Moves and edits of the runs' cursor tell neither the window nor the run's detail tables at each
// step (at a hundred thousand runs that telling was nearly all of a walk's work); they hear of the
// change once, when the scope ends.
class TRunControlsHeld {
public:
    explicit TRunControlsHeld(TDataSet* runs) : runs_(runs) { runs_->DisableControls(); }
    // The controls reload what they show here, which reads the file and can fail. Where the scope
    // ends by an error already (a read after a commit the disk failed), the reload's own failure
    // is the same cause told twice: the first error goes on, and the program does not end.
    ~TRunControlsHeld() noexcept(false)
    {
        if (handedOn_)
            return;
        try {
            runs_->EnableControls();
        } catch (...) {
            if (std::uncaught_exceptions() == uncaught_)
                throw;
        }
    }
    TRunControlsHeld(const TRunControlsHeld&) = delete;
    TRunControlsHeld& operator=(const TRunControlsHeld&) = delete;
    // The controls stay held past the scope; whoever it was handed to enables them.
    void HandOn() { handedOn_ = true; }

private:
    TDataSet* runs_;
    int uncaught_ = std::uncaught_exceptions();
    bool handedOn_ = false;
};

// The row ids of the runs whose records meet an SQL condition, in order. A walk over a large
// project's runs asks these instead of each run's record, which would read every run.
std::vector<int64_t> RunRowsWhere(TdmQuelm& module, const String& condition)
{
    // a run being edited is stored first, as the walk after this would store it
    PostPendingEdits(module.tblRuns);
    std::vector<int64_t> rows;
    std::unique_ptr<TQuery> query(module.OpenSql("SELECT _ROWID_ AS RUNROW FROM RUNS WHERE " + condition));
    for (; !query->Eof(); query->Next())
        rows.push_back(query->FieldByName("RUNROW")->Value().toLongLong());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool HasRow(const std::vector<int64_t>& rows, int64_t row)
{
    return std::binary_search(rows.begin(), rows.end(), row);
}

// The first run at or after row `from` of the runs' order that is one of `rows`, or -1; the
// runs passed over are neither read nor scrolled through.
int FindRunIn(const TDataSet* runs, int from, const std::vector<int64_t>& rows)
{
    return runs->FindRowId(from, [&rows](int64_t row) { return HasRow(rows, row); });
}

// Moves the cursor to the first run at or after row `from` that is one of `rows`, or past the
// last run (Eof) when none is, as a walk from run to run would; the window and the run's detail
// tables hear of the move once.
void MoveToRunIn(TDataSet* runs, int from, const std::vector<int64_t>& rows)
{
    const int row = FindRunIn(runs, from, rows);
    TRunControlsHeld held(runs);
    if (row < 0) {
        runs->Last();
        return;
    }
    runs->First(); // no end reached before stays behind
    runs->MoveToRecord(row);
}

int CountRunsIn(const TDataSet* runs, const std::vector<int64_t>& rows)
{
    int count = 0;
    for (int row = FindRunIn(runs, 0, rows); row >= 0; row = FindRunIn(runs, row + 1, rows))
        ++count;
    return count;
}

} // namespace

bool TdmQuelm::IsSelectedForExecution(TDataSet* runs)
{
    return UpperCase(runs->FieldByName("SELECTEDFOREXECUTION")->AsString()) == "YES";
}

int TdmQuelm::CountSelectedRuns()
{
    return CountRunsIn(tblRuns, RunRowsWhere(*this, kRunSelectedCondition));
}

void TdmQuelm::ToggleRunSelection()
{
    Screen->SetCursor(crHourGlass);
    PostPendingEdits(tblRuns);
    if (tblRuns->IsEmpty())
        return;
    const bool selected = IsSelectedForExecution(tblRuns);
    ConfirmOff();
    tblRuns->Edit();
    tblRuns->FieldByName("SELECTEDFOREXECUTION")->SetAsString(selected ? " " : "Yes");
    tblRuns->FieldByName("DISABLERESULTS")->SetAsString("No");
    ConfirmOff();
    tblRuns->Post();
}

void TdmQuelm::SetAllRunsSelected(bool selected)
{
    PostPendingEdits(tblRuns);
    if (!tblRuns->Active() || !tblProjects->Active() || tblProjects->IsEmpty())
        return;
    // One statement for the whole project, with what a post of each run would store: the
    // selection, the results kept (the token "Yes" a post with "No" leaves), today's
    // modification date and a new change mark, so that another user's copy of a run sees it
    // was changed.
    TTransactionScope transaction(dbDatabase);
    dbDatabase->ExecSql("UPDATE RUNS SET SELECTEDFOREXECUTION = ?, DISABLERESULTS = 'Yes', MODIFICATIONDATE = ?, "
                        "CHANGEDETECTION = CAST((ABS(RANDOM()) % 1000000) / 1000000.0 AS TEXT) WHERE PROJECTID = ?",
                        {Variant(selected ? "Yes" : " "), Variant(DateTimeToSqlText(Date())),
                         Variant(tblProjects->FieldByName("PROJECTID")->AsInteger())});
    transaction.Commit();
    TRunControlsHeld held(tblRuns);
    // The selection is stored: a read of it that the disk failed for a moment is tried once more,
    // so that the runs shown are the stored ones (a read that fails again is told, and the rows
    // shown stay as they were).
    try {
        tblRuns->Refresh();
    } catch (const EDatabaseError&) {
        tblRuns->Refresh();
    }
    tblRuns->First();
}

void TdmQuelm::ReconcileRunResult()
{
    if (tblRuns->IsEmpty())
        return;
    const int runId = tblRuns->FieldByName("RUNID")->AsInteger();
    auto keep = [&](const char* field, const char* value) {
        ConfirmOff();
        tblRuns->Edit();
        tblRuns->FieldByName(field)->SetAsString(value);
        tblRuns->FieldByName("DISABLERESULTS")->SetAsString("No");
        ConfirmOff();
        tblRuns->Post();
    };
    if (UpperCase(tblRuns->FieldByName("RESULTSSUMMARY")->AsString()) == "AVAILABLE" && !SummaryFileExists(runId))
        keep("RESULTSSUMMARY", "NotAvailable");
    if (UpperCase(tblRuns->FieldByName("RESULTSDETAILED")->AsString()) == "AVAILABLE" && !OutputFileExists(runId))
        keep("RESULTSDETAILED", "NotAvailable");
    if (UpperCase(tblRuns->FieldByName("RESULTSREPORT")->AsString()) == "YES" && !IsMorvaRun(runId))
        keep("RESULTSREPORT", "No");
}

void TdmQuelm::ReconcileRunResults()
{
    Screen->SetCursor(crHourGlass);
    // Only a run whose record claims results can have lost them. The database names those, so
    // that the walk reads no other run's record: a large project's runs are read in pages as
    // they are shown, and a check of every record would read them all.
    const std::vector<int64_t> claiming = RunRowsWhere(*this, kRunClaimsResultsCondition);
    TRunControlsHeld held(tblRuns);
    for (int row = FindRunIn(tblRuns, 0, claiming); row >= 0; row = FindRunIn(tblRuns, tblRuns->RecIndex() + 1, claiming)) {
        tblRuns->MoveToRecord(row);
        ReconcileRunResult();
    }
    tblRuns->First();
}

String TdmQuelm::RunDeletedElsewhereText(int runId, const String& consequence)
{
    return "Run " + IntToStr(runId) + " was deleted by another user, so " + consequence + ".";
}

bool TdmQuelm::RunStillStored(int runId, const String& consequence)
{
    std::unique_ptr<TQuery> query(OpenSql("SELECT COUNT(*) AS STORED FROM RUNS WHERE RUNID = " + IntToStr(runId)));
    if (query->FieldByName("STORED")->AsInteger() > 0)
        return true;
    query.reset();
    ConfirmOn();
    if (tblRuns->State() == dsEdit || tblRuns->State() == dsInsert)
        tblRuns->Cancel();
    ReadAgainIfReadable(tblRuns);
    MessageDlg(RunDeletedElsewhereText(runId, consequence), mtError, {mbOK}, 0);
    return false;
}

void TdmQuelm::DeleteRunFiles()
{
    PostPendingEdits(tblRuns);
    if (tblRuns->IsEmpty())
        return;
    const int runId = tblRuns->FieldByName("RUNID")->AsInteger();
    // the files of a run another user deleted are that user's to remove
    if (!RunStillStored(runId, "its output files cannot be deleted"))
        return;
    const TRunFilesDeleted deleted = DeleteAllRunFiles(runId, "The output files of run " + IntToStr(runId) + " are not deleted");
    // the run's results follow the files that stay
    ReconcileRunResult();
    const String kept = OtherFilesKeptText(deleted.kept);
    if (deleted.left.empty()) {
        MessageDlg("Deleted output files for Run : " + IntToStr(runId) + kept, mtInformation, {mbOK}, 0);
        return;
    }
    const bool resultsStay = SummaryFileExists(runId) || OutputFileExists(runId);
    MessageDlg(IntToStr(static_cast<int>(deleted.left.size())) + " files of run " + IntToStr(runId) + " in \"" +
                   GetWorkDir() + "\" could not be deleted: " + FilesLeftText(deleted.left) + "." +
                   (resultsStay ? "\rThe results they hold stay with the run." : "") + kept,
               mtError, {mbOK}, 0);
}

std::vector<String> TdmQuelm::MissingScenarioRows(int runId)
{
    return MissingScenarioRowsOf("RUNS", "R.RUNID = " + IntToStr(runId));
}

std::vector<String> TdmQuelm::MissingScenarioRowsOfEditedRun()
{
    // the record as it is being edited, in place of the stored run
    String values;
    for (const char* name : {"LOCATIONCODE", "CULTIVATIONSEQUENCECODE", "SUBSTANCECODE", "APPLICATIONSCHEMECODE",
                             "IRRIGATIONSCHEMECODE", "DEPOSITIONSCHEMECODE", "TILLAGESCHEMECODE"}) {
        TField* field = tblRuns->FieldByName(name);
        values += String(values.empty() ? "" : ", ") + (field->IsNull() ? String("NULL") : QuotedStr(field->AsString())) +
                  " AS " + name;
    }
    return MissingScenarioRowsOf("(SELECT " + values + ")", "1 = 1");
}

std::vector<String> TdmQuelm::MissingScenarioRowsOf(const String& runs, const String& which)
{
    // what the run (or its location) names, the table that holds it, its key
    struct TReference {
        const char* what;
        const char* owner; // R: the run, L: its location
        const char* field;
        const char* table;
    };
    static const TReference references[] = {
        {"location", "R", "LOCATIONCODE", "LOCATIONS"},
        {"soil profile", "L", "SOILPROFILECODE", "SOILPROFILES"},
        {"meteo station", "L", "METEOSTATIONCODE", "METEOSTATIONS"},
        {"lower boundary", "L", "LBONAMECODE", "LBONAMES"},
        {"crop calendar", "R", "CULTIVATIONSEQUENCECODE", "CULTIVATIONSEQUENCES"},
        {"substance", "R", "SUBSTANCECODE", "SUBSTANCES"},
        {"application scheme", "R", "APPLICATIONSCHEMECODE", "APPLICATIONSCHEMES"},
        {"irrigation scheme", "R", "IRRIGATIONSCHEMECODE", "IRRIGATIONSCHEMES"},
        {"deposition scheme", "R", "DEPOSITIONSCHEMECODE", "DEPOSITIONSCHEMES"},
        {"tillage scheme", "R", "TILLAGESCHEMECODE", "TILLAGESCHEMES"},
    };
    std::vector<String> missing;
    for (const TReference& ref : references) {
        const String owner = ref.owner;
        const String field = owner + "." + ref.field;
        std::unique_ptr<TQuery> query(OpenSql(
            "SELECT " + field + " AS CODE FROM " + runs + " R LEFT JOIN LOCATIONS L ON L.LOCATIONCODE = R.LOCATIONCODE WHERE " +
            which + (owner == "L" ? " AND L.LOCATIONCODE IS NOT NULL" : "") + " AND NOT EXISTS (SELECT 1 FROM " +
            ref.table + " T WHERE T." + ref.field + " = " + field + ")"));
        if (!query->IsEmpty())
            missing.push_back(String(ref.what) + " \"" + query->FieldByName("CODE")->AsString() + "\"");
    }
    return missing;
}

String TdmQuelm::MissingScenarioRowsText(const std::vector<String>& missing)
{
    String text = "its scenario names ";
    for (size_t i = 0; i < missing.size(); ++i)
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return text + (missing.size() == 1 ? ", which is" : ", which are") + " no longer in the database";
}

int TdmQuelm::NewRunId()
{
    renumberedRun_.reset();
    runRenumberings_ = 0;
    runIdGiven_ = givenRunId_.has_value();
    if (givenRunId_) {
        const int id = *givenRunId_;
        givenRunId_.reset();
        return id;
    }
    return NewRunIds(1).front();
}

void TdmQuelm::RunStored(bool inserted)
{
    unstoredResultsKept_.reset();
    runIdGiven_ = false;
    runRenumberings_ = 0;
    // a new run given up after its number gave way leaves nothing to tell at a later edit's post
    if (!inserted)
        renumberedRun_.reset();
    if (!renumberedRun_)
        return;
    const int taken = *renumberedRun_;
    renumberedRun_.reset();
    const String why = renumberedForFiles_ ? " is borne by run files in \"" + GetWorkDir() + "\" that no run owns"
                                           : " was taken by another user while the new run was typed";
    MessageDlg("Run number " + IntToStr(taken) + why + ": it is stored as run " +
                   tblRuns->FieldByName("RUNID")->AsString() + ", with everything typed.",
               mtInformation, {mbOK}, 0);
}

std::vector<int> TdmQuelm::NewRunIds(size_t count, std::vector<int>* passedOver)
{
    const int first = NewKeyValue("Runs", "RunID");
    std::vector<int> ids;
    if (first <= 0)
        return std::vector<int>(count, -1);
    // Run files that a deleted run left (a project delete the person stopped, a file that could
    // not be removed) keep their number: no new run takes it, so that none takes them as its own
    // nor removes them. The work folder is read once.
    const TRunFilesInFolder& files = RunFilesForNewRuns(count == 1 ? "No new run is made" : "No runs are made");
    auto hasFiles = [&files](int id) { return files.HasRunFiles(id); };
    for (long long id = first; ids.size() < count; ++id) {
        if (id >= std::numeric_limits<int>::max()) {
            ids.resize(count, -1);
            break;
        }
        if (hasFiles(static_cast<int>(id))) {
            if (passedOver)
                passedOver->push_back(static_cast<int>(id));
            continue;
        }
        ids.push_back(static_cast<int>(id));
    }
    return ids;
}

int TdmQuelm::CopyCurrentRun()
{
    Screen->SetCursor(crHourGlass);
    PostPendingEdits(tblRuns);
    std::unique_ptr<TTable> source(CloneTable(tblRuns));
    const int oldId = tblRuns->FieldByName("RUNID")->AsInteger();
    if (!source->Locate("RUNID", Variant(oldId), 0)) {
        // another user deleted it since the runs were read
        ReadAgainIfReadable(tblRuns);
        throw Exception(RunDeletedElsewhereText(oldId, "it cannot be copied"));
    }
    {
        // another user may have moved it to another project since the runs were read
        std::unique_ptr<TQuery> stored(OpenSql("SELECT PROJECTID FROM RUNS WHERE RUNID = " + IntToStr(oldId)));
        const bool gone = stored->IsEmpty();
        const int project = gone ? 0 : stored->Fields(0)->AsInteger();
        stored.reset();
        if (gone || project != tblProjects->FieldByName("PROJECTID")->AsInteger()) {
            ReadAgainIfReadable(tblRuns);
            throw Exception(gone ? RunDeletedElsewhereText(oldId, "it cannot be copied")
                                 : "Run " + IntToStr(oldId) + " was moved to project " + IntToStr(project) +
                                       " by another user, so it is no longer in this project and is not copied here.");
        }
    }

    // The run and its detail rows are one change: a failure anywhere leaves no part of it.
    int newId = 0;
    try {
        TTransactionScope transaction(dbDatabase);
        tblRuns->Insert();
        newId = tblRuns->FieldByName("RUNID")->AsInteger();
        CopyFieldValues(source.get(), tblRuns);
        tblRuns->FieldByName("RUNID")->SetAsInteger(newId);
        tblRuns->FieldByName("NAME")->SetValue(PrefixedText("copy_", source->FieldByName("NAME")));
        tblRuns->FieldByName("RESULTSSUMMARY")->SetAsString(ResultNotAvailable);
        tblRuns->FieldByName("RESULTSDETAILED")->SetAsString(ResultNotAvailable);
        tblRuns->FieldByName("ISRESTRICTEDRUN")->SetAsString("No");
        ConfirmOff();
        tblRuns->Post();
        newId = tblRuns->FieldByName("RUNID")->AsInteger(); // another user may have taken the first
        source.reset();
        tblRuns->Refresh();
        // the default rows that posting the new run made give way to the copied ones
        for (const char* name : kRunDetailTables) {
            TTable* detail = TableByName(name);
            OpenOrRefresh(detail);
            while (detail->Locate("RUNID", Variant(newId), 0)) {
                ConfirmOff();
                detail->Delete();
            }
            CopyRecordsWithIntegerKey(detail, "RUNID", oldId, newId);
        }
        transaction.Commit();
    } catch (...) {
        // rolled back by now, and the tables hold again the rows they held before the copy
        ConfirmOn();
        if (tblRuns->State() == dsInsert || tblRuns->State() == dsEdit)
            tblRuns->Cancel();
        ReadAgainIfReadable(tblRuns, [&] { tblRuns->Locate("RUNID", Variant(oldId), 0); });
        for (const char* name : kRunDetailTables)
            ReadAgainIfReadable(TableByName(name));
        throw;
    }
    tblRuns->Locate("RUNID", Variant(newId), 0);
    return newId;
}

String TdmQuelm::ModelErrorText(int runId)
{
    const String errorFile = ErrorFilePath(runId);
    const String text = ReadTextFile(errorFile);
    const int size = tblRuns->FieldByName("MODELERRORTEXT")->Size();
    const int limit = size - 200;
    if (static_cast<int>(text.size()) <= limit)
        return text;
    String note = Format("< Listing not complete, see the Aquenta log file \"%s\" for complete information >", {errorFile});
    // the listing gives way to the whole note, however long the error file's path, so that
    // the stored text never exceeds the field
    if (static_cast<int>(note.size()) > size - 1)
        note.resize(static_cast<size_t>(std::max(0, size - 1)));
    const int keep = std::max(0, std::min(limit, size - 1 - static_cast<int>(note.size())));
    return text.substr(0, static_cast<size_t>(keep)) + "\r" + note;
}

String TdmQuelm::StopAfterEndText(int runId, TRunResultState state, bool runsFollow)
{
    const String run = "Run " + IntToStr(runId);
    String text;
    if (state == rsSucceeded)
        text = run + " had finished before the stop was answered: it is calculated and its results are kept.";
    else
        text = run + " had ended before the stop was answered; its outcome is stored as it ended.";
    if (runsFollow)
        text += " The calculation stops here: the selected runs after it are not calculated.";
    return text;
}

bool TdmQuelm::EndsCalculation(TRunResultState state, const TRunOptions& options)
{
    return state == rsNotStarted || state == rsInterrupted || state == rsStopped ||
           (state == rsModelError && options.StopOnError);
}

void TdmQuelm::ResetRunResults()
{
    ConfirmOff();
    tblRuns->Edit();
    tblRuns->FieldByName("RESULTSSUMMARY")->SetAsString(ResultNotAvailable);
    tblRuns->FieldByName("RESULTSDETAILED")->SetAsString(ResultNotAvailable);
    tblRuns->FieldByName("RESULTSREPORT")->SetAsString("No");
    tblRuns->FieldByName("MODELERRORTEXT")->SetAsString("");
    ConfirmOff();
    tblRuns->Post();
}

TRunResultState TdmQuelm::CalculateRun(const TRunOptions& options, const TCalculationView& view)
{
    ResetRunResults();
    return CalculateResetRun(options, view, nullptr);
}

TRunResultState TdmQuelm::CalculateResetRun(const TRunOptions& options, const TCalculationView& view,
                                            const std::function<void()>& resetNext)
{
    const int runId = tblRuns->FieldByName("RUNID")->AsInteger();
    Call(view.Repaint);

    // an input file without them would reach the model without a word of what is missing
    if (const std::vector<String> missing = MissingScenarioRows(runId); !missing.empty())
        throw Exception("Run " + IntToStr(runId) + " is not calculated: " + MissingScenarioRowsText(missing) + ".");
    // an error file of an earlier run must never be taken for this run's outcome, nor its output
    // for this run's
    const std::vector<String> stale = DeleteRunOutputFiles(runId, true);
    if (!stale.empty())
        throw Exception("Run " + IntToStr(runId) + " is not calculated: files of its earlier calculation in \"" +
                        GetWorkDir() + "\" could not be removed: " + FilesLeftText(stale) + ".");
    String unkept; // what the input file could not keep of the run's texts
    {
        TInputFile writer(runId, InputFilePath(runId));
        Call(view.Repaint);
        writer.WriteInputFile();
        unkept = writer.Unkept();
    }

    TKernelOutcome outcome;
    {
        TBusyScope busy(view.SetBusy);
        TKernelStopQuery stop;
        if (view.StopKernel)
            stop = [&](unsigned idle) { return view.StopKernel(runId, idle); };
        // the window hears of the runs' cursor (this run, reset, after the last run's stored
        // outcome) once the kernel runs
        outcome = RunKernel(InputFileName(runId), options.WindowMode, stop, [this] { ReleaseRunControlsHeldForKernel(); });
    }
    ReleaseRunControlsHeldForKernel(); // a kernel that did not start
    const TRunResultState state = outcome.State;
    // a stop asked while the kernel ended by itself ends the calculation after this run
    const bool stopAsked = view.StopAsked && view.StopAsked() && state != rsStopped;
    const int errorTextRoom = tblRuns->FieldByName("MODELERRORTEXT")->Size() - 1;
    if (errorTextRoom > 0 && static_cast<int>(outcome.Message.size()) > errorTextRoom)
        outcome.Message.resize(static_cast<size_t>(errorTextRoom));

    String message;
    TMsgDlgType messageType = mtError;
    {
        // the window and the run's detail tables follow the outcome and the next reset once
        TRunControlsHeld held(tblRuns);
        ConfirmOff();
        tblRuns->Edit();
        tblRuns->FieldByName("DISABLERESULTS")->SetAsString("No");
        auto results = [&](const String& value) {
            tblRuns->FieldByName("RESULTSSUMMARY")->SetAsString(value);
            tblRuns->FieldByName("RESULTSDETAILED")->SetAsString(value);
            tblRuns->FieldByName("RESULTSREPORT")->SetAsString("No");
        };
        switch (state) {
        case rsSucceeded:
            if (SummaryFileExists(runId))
                tblRuns->FieldByName("RESULTSSUMMARY")->SetAsString(ResultAvailable);
            if (OutputFileExists(runId))
                tblRuns->FieldByName("RESULTSDETAILED")->SetAsString(ResultAvailable);
            tblRuns->FieldByName("MODELERRORTEXT")->SetAsString("");
            tblRuns->FieldByName("SELECTEDFOREXECUTION")->SetAsString(" ");
            tblRuns->FieldByName("RESULTSREPORT")->SetAsString(IsMorvaRun(runId) ? "Yes" : "No");
            break;
        case rsModelError:
            results("Error");
            tblRuns->FieldByName("MODELERRORTEXT")->SetAsString(ModelErrorText(runId));
            if (options.StopOnError)
                message = tblRuns->FieldByName("MODELERRORTEXT")->AsString();
            break;
        case rsNotStarted:
            results("Error");
            message = outcome.Message.empty() ? String("Run interrupted, could not create process") : outcome.Message;
            tblRuns->FieldByName("MODELERRORTEXT")->SetAsString(message);
            break;
        case rsInterrupted:
            results("Error");
            // a kernel that died or left no output says how; a stop from the keyboard is a warning
            message = outcome.Message.empty() ? String("Run interrupted, possibly by ^C from keyboard") : outcome.Message;
            messageType = outcome.Message.empty() ? mtWarning : mtError;
            tblRuns->FieldByName("MODELERRORTEXT")->SetAsString(message);
            break;
        case rsStopped:
            // not calculated: no results, and what the kernel had written so far is no output of it;
            // the run stays selected
            results(ResultNotAvailable);
            message = outcome.Message;
            messageType = mtWarning;
            tblRuns->FieldByName("MODELERRORTEXT")->SetAsString(message);
            if (const std::vector<String> left = DeleteStoppedRunOutput(runId); !left.empty()) {
                // the person is told of what stays; the run is no less not calculated (its next
                // calculation removes them first, or is refused)
                message += "\rWhat the model had written of it in \"" + GetWorkDir() + "\" could not be removed: " +
                           FilesLeftText(left) + ". It is not the run's output.";
                messageType = mtError;
            }
            break;
        }
        bool nextRunReset = false;
        try {
            TTransactionScope transaction(dbDatabase);
            ConfirmOff();
            tblRuns->Post();
            if (resetNext && !stopAsked && !EndsCalculation(state, options)) {
                try {
                    resetNext();
                } catch (...) {
                    transaction.Commit(); // the outcome stays stored whatever became of the next run
                    throw;
                }
                nextRunReset = !tblRuns->Eof();
            }
            transaction.Commit();
        } catch (const ERecordChangedElsewhere& e) {
            // another user changed or deleted the run while it was calculated: the outcome is
            // what was not stored, not the person's changes
            ShowStoredRuns();
            const bool deleted = String(e.what()).find("deleted") != String::npos;
            throw ERecordChangedElsewhere("Run " + IntToStr(runId) + " was " + (deleted ? "deleted" : "changed") +
                                          " by another user while it was calculated, so the outcome of its calculation "
                                          "is not stored." +
                                          (deleted ? String() : String(" Calculate it again to store one.")));
        } catch (...) {
            // An outcome the file did not take (its commit failed) is not shown as stored: the
            // runs are read again as the file holds them, the error on its way.
            ShowStoredRuns();
            throw;
        }
        // With the next run to calculate and nothing to tell, the window hears of the stored
        // outcome and the next run once that run's kernel runs (it paints them beside it): the
        // next run's input file does not wait for the window.
        if (nextRunReset && unkept.empty() && message.empty()) {
            held.HandOn();
            runControlsHeldForKernel_ = true;
        }
    }
    // the outcome is stored before the user is told
    if (!unkept.empty())
        MessageDlg("Run " + IntToStr(runId) + ": " + unkept, mtWarning, {mbOK}, 0);
    if (!message.empty())
        MessageDlg(message, messageType, {mbOK}, 0);
    return state;
}

void TdmQuelm::ReleaseRunControlsHeldForKernel()
{
    if (!runControlsHeldForKernel_)
        return;
    runControlsHeldForKernel_ = false;
    tblRuns->EnableControls();
}

void TdmQuelm::ReleaseRunControlsHeldForKernelQuietly() noexcept
{
    try {
        ReleaseRunControlsHeldForKernel();
    } catch (...) {
        // the error on its way is the one told
    }
}

void TdmQuelm::ShowStoredRuns()
{
    try {
        ConfirmOn();
        if (tblRuns->State() == dsEdit || tblRuns->State() == dsInsert)
            tblRuns->Cancel();
        tblRuns->Refresh();
    } catch (...) {
        // a read that fails too gives way to the error that is on its way
    }
}

void TdmQuelm::CalculateSelectedRuns(const TCalculationView& view)
{
    Screen->SetCursor(crHourGlass);
    PostPendingEdits(tblRuns);
    TBookmark bookmark = tblRuns->GetBookmark();

    Call(view.ShowRunsGrid, false);
    // the runs selected now are the runs calculated (the options dialog below is modal)
    const std::vector<int64_t> selectedRows = RunRowsWhere(*this, kRunSelectedCondition);
    const int selected = CountRunsIn(tblRuns, selectedRows);
    Call(view.ShowRunsGrid, true);

    // Puts the window back on the run it showed; runs after the calculation, also when the
    // calculation ended in an exception.
    auto restore = [&] {
        Application->ProcessMessages();
        Call(view.OpenLookupTables);
        if (tblRuns->Active() && tblRuns->BookmarkValid(bookmark))
            tblRuns->GotoBookmark(bookmark);
        tblRuns->FreeBookmark(bookmark);
        Call(view.UpdateControlState);
    };

    // A run whose number this program cannot hold (SQLite keeps 64 bits, the runs' files and
    // windows 32) is named and nothing is calculated, rather than ending the program midway.
    {
        std::unique_ptr<TQuery> wide(OpenSql("SELECT CAST(RUNID AS TEXT) AS WIDEID FROM RUNS WHERE " + String(kRunSelectedCondition) +
                                             " AND (RUNID > 2147483647 OR RUNID < -2147483648) ORDER BY RUNID"));
        if (!wide->Eof()) {
            MessageDlg("Run " + wide->Fields(0)->AsString() +
                           " cannot be calculated: its number is beyond the largest this program holds "
                           "(2147483647). Nothing was calculated; give the run a smaller number or leave it out "
                           "of the selection.",
                       mtError, {mbOK}, 0);
            restore();
            return;
        }
    }
    TRunOptions options;
    if (selected == 0) {
        MessageDlg("No runs selected in this project. Select a run by double clicking on the grid.", mtError, {mbOK}, 0);
        restore();
        return;
    }
    if (selected > 1 && view.AskRunOptions && !view.AskRunOptions(options))
        return;

    try {
        const TSideFileBatch sideFiles(*this);
        Screen->SetCursor(crHourGlass);
        // The runs between two selected ones are passed over by their row ids, without reading
        // their records and with the window told only where the walk stops.
        MoveToRunIn(tblRuns, 0, selectedRows);
        Call(view.ShowRunStatus);
        // Each run's outcome and the next selected run's reset are stored together; the
        // calculation ends on the run whose outcome ends it, or past the last run.
        auto resetNextRun = [&] {
            MoveToRunIn(tblRuns, tblRuns->RecIndex() + 1, selectedRows);
            if (!tblRuns->Eof())
                ResetRunResults();
        };
        Application->ProcessMessages();
        if (!tblRuns->Eof())
            ResetRunResults();
        // The window paints a run's stored outcome while the next run's kernel runs (the wait
        // for the kernel handles the window's messages from its start), not before that kernel
        // starts; the calculation's end paints the last.
        while (!tblRuns->Eof()) {
            const TRunResultState state = CalculateResetRun(options, view, resetNextRun);
            if (EndsCalculation(state, options))
                break;
            if (view.StopAsked && view.StopAsked()) {
                ReleaseRunControlsHeldForKernel();
                const bool runsFollow = FindRunIn(tblRuns, tblRuns->RecIndex() + 1, selectedRows) >= 0;
                MessageDlg(StopAfterEndText(tblRuns->FieldByName("RUNID")->AsInteger(), state, runsFollow),
                           mtInformation, {mbOK}, 0);
                break;
            }
        }
        ReleaseRunControlsHeldForKernel(); // none is held past the last run; a failure goes the way below
    } catch (...) {
        ReleaseRunControlsHeldForKernelQuietly();
        ConfirmOn();
        if (tblRuns->State() == dsEdit || tblRuns->State() == dsInsert)
            tblRuns->Cancel();
        try {
            restore();
        } catch (...) {
        }
        throw;
    }
    if (selected > 1)
        MessageBeep(0);
    restore();
}
