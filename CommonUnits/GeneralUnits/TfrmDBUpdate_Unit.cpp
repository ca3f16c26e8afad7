/*
 * Brings a project database to the target schema version by running, in order, the step that leads
 * from each version to the next. The constructor fills the table of steps with titles and scripts;
 * UpgradeDatabase reopens the connection, checks that each step still to run has statements, then
 * runs them, each in its own transaction that also stores the new version. The version in DBINFO
 * is the only record of progress: it is read back after each step and decides whether the next one
 * runs. SetDatabase has to be called before the version is read or an upgrade starts.
 */
#include "CommonUnits/GeneralUnits/TfrmDBUpdate_Unit.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by version minus FirstVersion: entry 0 belongs to the step from 5 to 6 and entry 83, the
// last, to the step from 88 to 89. Position is the only link, so an entry added or dropped in the
// middle shifts the titles of the steps after it.
const char* const kStepTitles[] = {
    "Update test",
    "Adding ZPnd part 1",
    "Adding ZPnd part 2",
    "Adding ZPnd part 3",
    "Adding ZPnd part 4",
    "Correcting error in lowerboundary condition JORVIKEN",
    "Changing Report data part 1",
    "Changing Report data part 2",
    "Changing Report data part 3",
    "Changing Report data part 4",
    "Changing Report data part 5",
    "Correcting morvasetfile 1",
    "Correcting morvasetfile 2",
    "Adding duplication message Substances code",
    "Adding duplication message Substances name",
    "Change PreHeaIrrSta part 1",
    "Change PreHeaIrrSta part 2",
    "Change PreHeaIrrSta part 3",
    "Change PreHeaIrrSta part 4",
    "Adding record constraint crops",
    "Adding record constraint crop calendar",
    "Adding record constraint drainages",
    "Adding record constraint soil building blocks",
    "Change of error message",
    "Changed output variable volume flux of groundwater recharge",
    "Change output variable substance concentrations in drainage water",
    "Change PenmanMonteith evaporation to Penman",
    "Delete PenmanMonteith evaporation option",
    "Delete water balance error part 1",
    "Delete water balance error part 2",
    "Delete water balance error part 3",
    "Unit change pressure head boundary condition",
    "Change of GraphTemplates",
    "Adding standard soil building blocks",
    "Add column to system table",
    "Adjust valid range of HLim values",
    "Changed 'There' and 'NotThere' into 'Available' and 'NotAvailable'",
    "Correction of Pressure Head display unit",
    "Correct flags for Cultivationsequences",
    "Truncation to 250 characters of all Comments fields",
    "Change e-mail support address",
    "Shorten Locations.MeteoStationCode",
    "Change ModelErrorText to 2000 characters",
    "Shorten DepthDependentSubstProperties.SubstanceCode",
    "Shorten MeteoData.MeteoStationCode",
    "Change lowerboundary of Sarnela",
    "Change Soybeen into Soybean",
    "Change of unit of FlvLiqGrw",
    "Change of unit of StoCap",
    "Change QUELM Website address",
    "Change in uppercase of constraint codes",
    "Change of ThetaRes valid range",
    "Add print_AvoLiqSol",
    "Change e-mail support address",
    "Correction of LAI for Apples in Pelmar",
    "Change in website and email address",
    "Change of name of national standard scenario",
    "Change of name of national standard scenario in project table",
    "Change in valid range of Crop Wash-off factor",
    "Change in constraint text",
    "Add irrigation threshold",
    "Add irrigation periods",
    "Set Morva data for irrigation period",
    "Correct rooting depth for all crops",
    "Replace MORVA irrigation schemes",
    "Create table for vertical profiles",
    "Add output category for vertical profiles",
    "Add extra columns for vertical profiles",
    "Add extra column in print dictionary",
    "Small changes in MORVA 2009 crop data",
    "Small changes in MORVA 2009 soil data",
    "Update of ETRef data",
    "Invalidate all output and reset wizard settings",
    "Correct PreHeaIrrSta",
    "Correct Tivoren soil pH",
    "Correct Pelmar irrigation",
    "Structural change of irrigation data",
    "Change of RUNS.MAXITSWA",
    "Changes of print variables",
    "Change print variable AmaErrMic",
    "Remove column OptReportCode",
    "Correct print variables",
    "Correct irrigations and substances",
    "Correct irrigations part 2",
};

// The scripts that ship with the form. The statements of the other historic steps are not
// part of this program: no database of those versions exists for it, and such a step fails
// instead of marking a database upgraded that was not.
const std::map<int, std::vector<String>>& ShippedScripts()
{
    // Keyed by the version a step starts from. The single line under 76 is no SQL: UpgradeSteps
    // runs a file for that version and does not pass this memo to RunUpdateScript.
    static const std::map<int, std::vector<String>> scripts = {
        {39,
         {"ALTER TABLE DBINFO ADD ACCESSED VARCHAR(3) NOT NULL", "<EXECUTE>", "UPDATE DBINFO SET ACCESSED='Yes'",
          "<EXECUTE>", "ALTER TABLE DBINFO ADD CONSTRAINT DBINFO_1 CHECK (Accessed='Yes' Or Accessed='No')",
          "<EXECUTE>"}},
        {70,
         {"CREATE TABLE RUNPRINTVERTPROFDATES ", "(", "  RUNID        INTEGER   NOT NULL,",
          "  OUTPUTDATE   TIMESTAMP NOT NULL,", "CONSTRAINT RUNPRINTVERTPROFDATES_PK PRIMARY KEY (RUNID, OUTPUTDATE)", ")",
          "<EXECUTE>",
          "ALTER TABLE RUNPRINTVERTPROFDATES ADD CONSTRAINT RUNPRINTVERTPROFDATES_FK_001 FOREIGN KEY (RUNID) "
          "REFERENCES RUNS (RUNID) ON UPDATE CASCADE ON DELETE CASCADE",
          "<EXECUTE>"}},
        {76, {"UPDATE FROM FILE !!!"}},
        {77,
         {"UPDATE RUNS SET ResultsReport='No'", "<COMMIT>", "UPDATE RUNS SET ResultsDetailed='NotAvailable'",
          "<COMMIT>", "UPDATE RUNS SET ResultsSummary='NotAvailable'", "<COMMIT>",
          "UPDATE CROPS SET MorvaSelected=1 WHERE MorvaSelected=2", "<COMMIT>",
          "UPDATE LOCATIONS SET MorvaSelected=1 WHERE MorvaSelected=2", "<COMMIT>"}},
    };
    return scripts;
}

// A database file that cannot be written (its disk full or failing, read-only, gone): the
// person can mend that, and the error names the file and the cause.
bool DBUpdateCannotWrite(const std::exception& e)
{
    // The cast is made on a pointer, so an exception of another type gives null and the answer
    // false instead of throwing. The code is taken from the first error in the list, while
    // LastEngineMessage takes its text from the last.
    const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
    return engine && engine->ErrorCount() > 0 && engine->Errors(0).ErrorCode == kErrCannotWrite;
}

// The last message of an engine error (the one that names the file and the cause), or its text.
String LastEngineMessage(const std::exception& e)
{
    const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
    return engine && engine->ErrorCount() > 0 ? engine->Errors(engine->ErrorCount() - 1).Message : String(e.what());
}

bool IsMarker(const String& line, const char* marker)
{
    // Only the line is put in capitals, so marker has to be given in capitals. "<execute>"
    // matches, but "<EXECUTE>" followed by a blank does not and would be added to the statement as
    // text.
    return UpperCase(line) == marker;
}

} // namespace

TfrmDBUpdate::TfrmDBUpdate(TComponent* owner) : TForm(owner)
{
    SetName("frmDBUpdate");
    for (int n = FirstVersion; n < TargetVersion; ++n) {
        TUpdateStep& step = Step(n);
        step.edit = kStepTitles[n - FirstVersion];
        step.label = Format("%d -> %d", {n, n + 1});
        // A step without a script keeps an empty memo, and FirstMissingStep reads that emptiness
        // as a step that cannot be run.
        auto script = ShippedScripts().find(n);
        if (script != ShippedScripts().end())
            for (const String& line : script->second)
                step.memo.Add(line);
    }
}

TfrmDBUpdate::TUpdateStep& TfrmDBUpdate::Step(int n)
{
    // Checked before the map is indexed, since operator[] would quietly create an empty step for a
    // wrong number. 88 is the last one accepted; no step starts from the target version itself.
    if (n < FirstVersion || n >= TargetVersion)
        throw EListError(Format("There is no upgrade step from version %d", {n}));
    return steps_[n];
}

int TfrmDBUpdate::GetDatabaseVersion()
{
    TQuery query;
    query.SetDatabase(database_);
    query.SQL.Add("SELECT DBVERSION FROM DBINFO");
    query.Prepare();
    query.Open();
    query.First();
    // the version is read from the file: a missing one, or one that is no whole number of the
    // versions that exist, is named as such and never narrowed
    const auto refuse = [this](const char* what) {
        MessageDlg(Format("The database \"%s\" %s: it cannot be opened and is left as it is.",
                          {database_->FileName(), String(what)}),
                   mtError, {mbOK}, 0);
        // This value is below FirstVersion, so no step matches it, and it differs from
        // TargetVersion, so NeedsUpgrade answers true and UpgradeSteps goes straight to its
        // closing message without running a statement.
        return -99;
    };
    if (query.IsEmpty())
        return refuse("holds no version (its table DBINFO is empty)");
    TField* field = query.FieldByName("DBVERSION");
    bool number = false;
    // A null field leaves number false and is refused below, whereas a stored 0 is a valid number
    // and passes.
    const double version = field->IsNull() ? 0 : field->Value().toDouble(&number);
    // The range is tested in negated form so that a NaN, for which both comparisons are false, is
    // refused too. The upper bound keeps the later cast within int. 76 passes, 76.5 fails the
    // floor test and -1 fails the range.
    if (!number || !(version >= 0 && version <= 1e6) || version != std::floor(version))
        return refuse("holds no valid version number (in its table DBINFO)");
    return static_cast<int>(version);
}

void TfrmDBUpdate::SetDatabaseVersion(int version)
{
    // Opens no transaction of its own: the step runners call it inside theirs, before Commit, so
    // that a step's changes and its version are stored or dropped together. Without a WHERE the
    // update reaches each row of DBINFO.
    database_->ExecSql("UPDATE DBINFO SET DBVERSION=" + IntToStr(version) + ", DBDATE=CURRENT_TIMESTAMP");
}

bool TfrmDBUpdate::NeedsUpgrade(bool reconnectFirst)
{
    if (reconnectFirst) {
        database_->Close();
        database_->Open();
    }
    const int version = GetDatabaseVersion();
    // The connection stays open only when the version already fits; UpgradeDatabase opens it again
    // itself. A newer database, say version 90, also gets true here, and UpgradeSteps then refuses
    // it without running a step.
    if (version != TargetVersion)
        database_->Close();
    return version != TargetVersion;
}

void TfrmDBUpdate::UpgradeDatabase()
{
    // The file may fail outside a step too (opened again, its version read between the steps):
    // the steps finished are kept, the person is told the file and the cause, and the database
    // is closed, as after every upgrade that did not go through.
    try {
        UpgradeSteps();
    } catch (const EDatabaseError& e) {
        // A transaction still open is undone before the message, which waits for the person, and
        // before the database is closed.
        if (database_->InTransaction())
            RollbackQuietly();
        MessageDlg(LastEngineMessage(e) + "\rThe database could not be upgraded to version " + IntToStr(TargetVersion) +
                       "; the steps it finished are kept, and the update runs again when the database is opened "
                       "once the cause is gone.",
                   mtError, {mbOK}, 0);
        database_->Close();
    }
}

void TfrmDBUpdate::RollbackQuietly()
{
    // Called from catch blocks, where an exception leaving Rollback would take the place of the
    // failure that is about to be reported.
    try {
        database_->Rollback();
    } catch (const EDatabaseError&) {
        // the engine took the transaction back itself; the step's failure is told by the caller
    }
}

void TfrmDBUpdate::UpgradeSteps()
{
    // NeedsUpgrade leaves the database closed when it asks for an upgrade, so it has to be opened
    // before the version can be read.
    database_->Close();
    database_->Open();
    int current = GetDatabaseVersion();
    // Versions outside 5 to 88 skip this check because no step starts from them. 89 then passes
    // through without any message, and the others are told after the loop.
    if (current >= FirstVersion && current < TargetVersion) {
        // The whole way is checked before the first statement runs, because a committed step is
        // not undone when a later one cannot run: a database at 70 with no statements for step 73
        // would otherwise be left at 73.
        const int missing = FirstMissingStep(current);
        if (missing != TargetVersion) {
            MessageDlg("This database with version " + IntToStr(current) + " cannot be upgraded by this version of " +
                           GetProductName() + " to database version " + IntToStr(TargetVersion) +
                           ": the statements of the step from version " + IntToStr(missing) + " to " +
                           IntToStr(missing + 1) + " are not part of this program.\rThe database is left as it was.",
                       mtError, {mbOK}, 0);
            database_->Close();
            return;
        }
    }
    // current changes only to what the runners read back from the database. When step 70 succeeds
    // it becomes 71 and the next pass matches; when the step fails it stays 70, no later n equals
    // it, and the loop runs out without touching anything more.
    for (int n = FirstVersion; n < TargetVersion; ++n) {
        if (current != n)
            continue;
        const int target = n + 1;
        ReportUpgradeStep(target, current, false, Edit(n));
        if (n != 76) {
            current = RunUpdateScript(Memo(n), target);
        } else {
            // Folder and name are joined with nothing between them, so GetUpdatesDir has to supply
            // the separator. FirstMissingStep builds the same path, and the two have to stay alike
            // or the check would look at another file than the one run.
            current = RunUpdateFile(Format("%sUpdate_%d_%d.txt", {GetUpdatesDir(), n, target}), target);
        }
        ReportUpgradeStep(target, current, true, Edit(n));
    }
    // Reached with a failed step, an unreadable version, one below 5 and one above 89 alike; each
    // ends with the database closed.
    if (current != TargetVersion) {
        MessageDlg("This database with version " + IntToStr(current) + " could not be upgraded by this version of " +
                       GetProductName() + " to database version " + IntToStr(TargetVersion) + ".",
                   mtError, {mbOK}, 0);
        database_->Close();
    }
}

int TfrmDBUpdate::FirstMissingStep(int version)
{
    // Follows the line rules of RunUpdateScript, so that a memo of only comments and markers
    // counts as holding nothing. A line of blanks does not count either.
    const auto statement = [](const String& line) {
        return !Trim(line).empty() && line.compare(0, 2, "//") != 0 && !IsMarker(line, "<EXECUTE>") &&
               !IsMarker(line, "<COMMIT>");
    };
    // A version below FirstVersion starts the search at 5, the first step there is.
    for (int n = std::max(version, int(FirstVersion)); n < TargetVersion; ++n) {
        bool holds = false;
        if (n == 76) {
            const String path = Format("%sUpdate_%d_%d.txt", {GetUpdatesDir(), n, n + 1});
            if (FileExists(path)) {
                TStringList lines;
                lines.LoadFromFile(path);
                // One line that is not blank is enough here, even one starting with "//":
                // RunUpdateFile knows no comments or markers and sends each such line to the
                // database.
                for (int i = 0; i < lines.Count() && !holds; ++i)
                    holds = !Trim(lines[i]).empty();
            }
        } else {
            TStringList& memo = Memo(n);
            for (int i = 0; i < memo.Count() && !holds; ++i)
                holds = statement(memo[i]);
        }
        // With the memos as the constructor fills them, a search from 77 passes step 77, which has
        // statements, and returns 78, whose memo is empty.
        if (!holds)
            return n;
    }
    return TargetVersion;
}

void TfrmDBUpdate::ShowScriptError(const String& sql, const String& message, int targetVersion)
{
    const String product = GetProductName();
    MessageDlg(product + " database update error !\r" + product + " database could not be updated to version " +
                   IntToStr(targetVersion) + ".\rReport the following error message to " + product +
                   " technical support:\r\rSQL= \"" + sql + "\", Message= \"" + message + "\"",
               mtError, {mbOK}, 0);
}

// Gathers lines into one query and runs it at each marker. <COMMIT> acts just like <EXECUTE> and
// commits nothing by itself, since a single transaction spans the step. The result is the version
// read back from the database, targetVersion after the commit and the old one after a rollback, so
// the caller needs no separate sign of success.
int TfrmDBUpdate::RunUpdateScript(TStrings& memo, int targetVersion)
{
    TQuery query;
    query.SetDatabase(database_);
    query.SQL.Clear();
    bool pending = false;
    bool ran = false;
    auto execute = [&] {
        // The text is cleared only once ExecSQL has returned. If it throws, the query still holds
        // the failing statement, which the catch block below puts in its report.
        query.ExecSQL();
        query.SQL.Clear();
        pending = false;
        ran = true;
    };
    database_->StartTransaction();
    try {
        for (int i = 0; i < memo.Count(); ++i) {
            const String line = memo[i];
            if (line.empty() || line.compare(0, 2, "//") == 0)
                continue;
            // In step 70 the six lines before the first marker become one CREATE TABLE statement,
            // and the ALTER TABLE after it a second. Step 39 gives three statements of one line
            // each.
            if (!IsMarker(line, "<EXECUTE>") && !IsMarker(line, "<COMMIT>")) {
                query.SQL.Add(line);
                pending = true;
                continue;
            }
            // A marker with no text before it, or a second one in a row, finds nothing pending and
            // is passed over, so an empty query is not sent.
            if (pending)
                execute();
        }
        if (pending)
            execute();
        // A script that ran nothing must not raise the version. The exception takes the same way
        // as a failing statement: rollback, report, old version returned.
        if (!ran)
            throw EDatabaseError("The statements of this step are not part of this program");
        SetDatabaseVersion(targetVersion);
        database_->Commit();
    } catch (const std::exception& e) {
        // The engine may have ended the transaction itself when the statement failed, so its state
        // is asked for before a rollback.
        if (database_->InTransaction())
            RollbackQuietly();
        String sql = query.SQL.Text();
        // The line breaks at the end are cut so that the closing quote in the message follows the
        // statement directly. When the version update or the commit is what failed, the query has
        // already been cleared and the reported SQL is empty.
        while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r'))
            sql.pop_back();
        ReportStepFailure(sql, e, targetVersion);
    }
    return GetDatabaseVersion();
}

int TfrmDBUpdate::RunUpdateFile(const String& path, int targetVersion)
{
    Assert(!Trim(path).empty(), "", "CommonUnits\\GeneralUnits\\TfrmDBUpdate_Unit", 382);
    TStringList lines;
    // Loaded before the transaction starts, so a file that cannot be read leaves nothing to roll
    // back; that exception is not caught here and goes on to the caller.
    lines.LoadFromFile(path);
    TQuery query;
    query.SetDatabase(database_);
    // The file's statements are stored together with the version they lead to: a statement the
    // database refuses is told and the next one runs, but a file that cannot be written (a full
    // or failing disk) keeps none of them and the version where it was.
    String sql;
    database_->StartTransaction();
    try {
        for (int i = 0; i < lines.Count(); ++i) {
            if (Trim(lines[i]).empty())
                continue;
            // Declared outside the try block and kept up to date so that the outer catch can name
            // the line, or the version update, at which the step broke off.
            sql = lines[i];
            query.SQL.Clear();
            query.SQL.Add(lines[i]);
            try {
                query.ExecSQL();
            } catch (const EDatabaseError& e) {
                // Only this kind of error is passed to the outer catch, which drops the whole
                // step. Any other refusal costs just its own line, and the version update still
                // follows.
                if (DBUpdateCannotWrite(e))
                    throw;
                ShowScriptError(lines[i], e.what(), targetVersion);
            }
        }
        // This text is for the report only; SetDatabaseVersion builds the statement that runs,
        // which sets DBDATE as well.
        sql = "UPDATE DBINFO SET DBVERSION=" + IntToStr(targetVersion);
        SetDatabaseVersion(targetVersion);
        database_->Commit();
    } catch (const std::exception& e) {
        if (database_->InTransaction())
            RollbackQuietly();
        ReportStepFailure(sql, e, targetVersion);
    }
    return GetDatabaseVersion();
}

void TfrmDBUpdate::ReportStepFailure(const String& sql, const std::exception& error, int targetVersion)
{
    if (!DBUpdateCannotWrite(error)) {
        ShowScriptError(sql, error.what(), targetVersion);
        return;
    }
    MessageDlg(String(error.what()) + "\rIt could not be updated to version " + IntToStr(targetVersion) +
                   " and stays as it was before this step; the update runs again when the database is opened "
                   "once the cause is gone.",
               mtError, {mbOK}, 0);
}

void TfrmDBUpdate::ReportUpgradeStep(int targetVersion, int currentVersion, bool afterStep, const String& title)
{
    // currentVersion counts only after the step, since before it the value is still the old
    // version. For target 71, a current version of 71 then tells success and 70 tells failure.
    if (!afterStep) {
        MessageDlg("This database is about to be upgraded to version " + IntToStr(targetVersion) + ".\r(" + title +
                       ").\r\rPlease be patient, this could take some time.",
                   mtInformation, {mbOK}, 0);
    } else if (currentVersion == targetVersion) {
        MessageDlg("This database is succesfully upgraded to version " + IntToStr(targetVersion) + ".\r(" + title +
                       ").",
                   mtInformation, {mbOK}, 0);
    } else {
        MessageDlg("This database could not be upgraded to version " + IntToStr(targetVersion) + ".", mtError,
                   {mbOK}, 0);
    }
    // Lets the windows repaint once the message is closed, before the next script keeps the
    // program busy. Without an application object there are no messages to handle.
    if (Application)
        Application->ProcessMessages();
}
