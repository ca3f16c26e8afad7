/*
 * Archives one run: its files are copied from the work folder into a folder of its own, and each
 * step is written to the log box. SetRunID has to come before btnArchiveClick, because the handler
 * works on runId_, which starts at 0. The handler checks that the run is still stored, gets the
 * target from ArchiveFolder, creates it or has ReplaceEarlierArchive clear it, and then copies
 * what RunFiles lists. archivedTo_ carries the target from one click to the next, so that a
 * repeated archive goes to the same place.
 */
#include "gui/windows/TfrmArchiveDirectory_Unit.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"
#include "CommonUnits/GeneralUnits/secWeather.h"

#include "platform/framework/Dialogs.h"
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

template <class T>
T* MakeArchiveDirectoryControl(TForm* form, const String& name)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetParent(form);
    return control;
}

// One text field of the first row of a per-run query; empty when the query has no row.
String QueryText(bool (TdmQuelm::*query)(int, TQuery*), int runId, const char* field)
{
    // The query object belongs to this function and is freed on either return, so only the text
    // leaves it. A query that fails and one without rows look the same to the caller.
    std::unique_ptr<TQuery> q(dmQuelm->NewQuery());
    if (!(dmQuelm->*query)(runId, q.get()) || q->IsEmpty())
        return String();
    return q->FieldByName(field)->AsString();
}

// A text as it is shown: every character of a name beyond the code page ("Łódź", read as "?ód?");
// in a field of one line a line break (a folder's name may hold one) as the sign of one.
WideString Shown(const String& text, bool oneLine = false)
{
    WideString shown = QStringToWide(MessageTextToQString(text));
    // The replacement is one character for one, so the length stays the same. It is for display
    // only; paths for file work are taken from the list, not from the edit box.
    if (oneLine)
        std::replace(shown.begin(), shown.end(), u'\n', u'\u21B5');
    return shown;
}

} // namespace

// LayOut uses the pointer of every control, so both the direct call and the OnResize handler come
// after the last control is made.
TfrmArchiveDirectory::TfrmArchiveDirectory(TComponent* owner) : TForm(owner)
{
    SetName("frmArchiveDirectory");
    Position = poScreenCenter;
    SetClientWidth(604);
    SetClientHeight(550);

    lblSelect = MakeArchiveDirectoryControl<TLabel>(this, "lblSelect");
    lblSelect->SetCaption("Select the drive and directory where the archive should be placed");
    DirectoryListBox = MakeArchiveDirectoryControl<TDirectoryTreeView>(this, "DirectoryListBox");
    lblArchiveDirectory = MakeArchiveDirectoryControl<TLabel>(this, "lblArchiveDirectory");
    lblArchiveDirectory->SetCaption("Archive directory:");
    edtArchiveDirectory = MakeArchiveDirectoryControl<TEdit>(this, "edtArchiveDirectory");
    edtArchiveDirectory->SetReadOnly(true);
    lblArchiveLog = MakeArchiveDirectoryControl<TLabel>(this, "lblArchiveLog");
    lblArchiveLog->SetCaption("Archive log:");
    memoLog = MakeArchiveDirectoryControl<TMemo>(this, "memoLog");
    memoLog->SetReadOnly(true);
    memoLog->SetScrollBars(ssVertical);

    btnArchive = MakeArchiveDirectoryControl<TButton>(this, "btnArchive");
    btnArchive->SetCaption("&Archive");
    btnArchive->SetDefault(true);
    btnArchive->OnClick = [this](TObject* sender) { btnArchiveClick(sender); };
    btnClose = MakeArchiveDirectoryControl<TButton>(this, "btnClose");
    btnClose->SetCaption("Cancel");
    btnClose->Cancel = true;
    btnClose->OnClick = [this](TObject*) { Close(); };
    btnHelp = MakeArchiveDirectoryControl<TButton>(this, "btnHelp");
    btnHelp->SetCaption("&Help");
    btnHelp->SetVisible(false); // the program has no help file

    DirectoryListBox->OnChange = [this](TObject* sender) { DirectoryListBoxClick(sender); };
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnResize = [this](TObject*) { LayOut(); };
    LayOut();
}

void TfrmArchiveDirectory::LayOut()
{
    // At the starting height of 550 the buttons sit at 513, the log is (550 - 160) / 3 = 130 high
    // and starts at 375, the directory field is at 322 with its label at 303, and the folder list
    // gets 303 - 8 - 32 = 263. Positions are worked out from the bottom up, so the list takes the
    // height that remains. Below a height of 340 the log stays at its minimum of 60.
    const int w = ClientWidth(), h = ClientHeight();
    const int inner = std::max(200, w - 24);
    const int buttonsTop = h - 37;
    const int logHeight = std::max(60, (h - 160) / 3);
    const int logTop = buttonsTop - 8 - logHeight;
    lblSelect->SetBounds(12, 10, inner, 17);
    edtArchiveDirectory->SetBounds(12, logTop - 24 - 21 - 8, inner, 21);
    lblArchiveDirectory->SetBounds(12, edtArchiveDirectory->Top() - 19, inner, 17);
    DirectoryListBox->SetBounds(12, 32, inner, std::max(60, lblArchiveDirectory->Top() - 8 - 32));
    lblArchiveLog->SetBounds(12, logTop - 19, inner, 17);
    memoLog->SetBounds(12, logTop, inner, logHeight);
    btnHelp->SetBounds(w - 12 - 75, buttonsTop, 75, 25);
    btnClose->SetBounds(w - 12 - 75 - 8 - 75, buttonsTop, 75, 25);
    btnArchive->SetBounds(btnClose->Left() - 8 - 75, buttonsTop, 75, 25);
}

void TfrmArchiveDirectory::FormCreate(TObject* sender)
{
    SetCaption(Format("%s - Archive run", {GetApplicationTitle()}));
    // the folder list starts in the work folder, where the run's files are
    DirectoryListBox->SetDirectory(GetWorkDir());
    // Called directly so that the field shows the starting folder whether or not SetDirectory
    // reports a change.
    DirectoryListBoxClick(sender);
}

void TfrmArchiveDirectory::SetRunID(int runId)
{
    // Only the number is stored; whether the run exists is checked when the user presses Archive.
    // The caption replaces the general one from FormCreate, so this has to be called after it.
    runId_ = runId;
    SetCaption(Format("%s - Archive Run: %d", {GetProductName(), runId}));
}

void TfrmArchiveDirectory::DirectoryListBoxClick(TObject*)
{
    edtArchiveDirectory->SetWideText(Shown(DirectoryListBox->Directory(), true));
}

String TfrmArchiveDirectory::ArchiveFolder() const
{
    const String chosen = DirectoryListBox->Directory();
    // With database "Demo" and run 12, choosing "/data" gives "/data/Demo_Run12". After that
    // archive the list stands on "/data/Demo_Run12", which matches archivedTo_ and is returned as
    // it is, instead of "/data/Demo_Run12/Demo_Run12". Trailing delimiters are dropped on both
    // sides, so that "/data/Demo_Run12/" matches too.
    if (!archivedTo_.empty() &&
        ExcludeTrailingPathDelimiter(chosen) == ExcludeTrailingPathDelimiter(archivedTo_))
        return archivedTo_;
    return JoinPath(chosen, GetDatabaseName() + "_Run" + IntToStr(runId_));
}

std::vector<TfrmArchiveDirectory::TRunFile> TfrmArchiveDirectory::RunFiles(int runId)
{
    const String id = IntToStr(runId);
    // The side files the kernel reads are those the run's input file names; without an input
    // file (a run never calculated) the run's records say which it would name.
    String boundaryFile, meteoFile, irrigationFile;
    if (FileExists(InputFilePath(runId))) {
        TStringList input;
        input.LoadFromFile(InputFilePath(runId));
        for (int i = 0; i < input.Count(); ++i) {
            // a keyword line: the value, blanks, the keyword (and its unit)
            std::istringstream line(input[i]);
            String value, keyword;
            // Lines with fewer than two words are passed over. A line "abc MeteoStation" gives
            // "abc.met"; if a keyword occurs twice, the later line wins.
            if (!(line >> value >> keyword))
                continue;
            if (keyword == "LowerBoundaryFile")
                boundaryFile = value + ".bot";
            else if (keyword == "MeteoStation")
                meteoFile = value + ".met";
            else if (keyword == "IrrigationData")
                irrigationFile = value + ".irr";
        }
    } else {
        const String location = QueryText(&TdmQuelm::QueryLocationOfRun, runId, "LOCATIONCODE");
        const String boundary =
            dmQuelm->LookupStringByCode(dmQuelm->tblLocations, location, "LboNameCode", "LocationCode");
        // Only these two boundary types add a file here, and it is named after the run: run 12
        // gives "12.bot". Any other type leaves the name empty, and the list below then has no
        // entry for it.
        if (boundary == "GrwLev" || boundary == "Dirichlet")
            boundaryFile = id + ".bot";
        meteoFile = QueryText(&TdmQuelm::QueryMeteoStationOfRun, runId, "METEOSTATIONCODE") + ".met";
        if (IrrigationTypeHasDataFile(QueryText(&TdmQuelm::QueryIrrigationTypeOfRun, runId, "IRRIGATIONTYPECODE")))
            irrigationFile = QueryText(&TdmQuelm::QueryIrrigationTypeOfRun, runId, "IRRIGATIONSCHEMECODE") + ".irr";
    }

    // The list says what belongs to the run, not what is there: existence is checked by
    // btnArchiveClick. Only the output file and the log may be absent without making the archive
    // incomplete.
    std::vector<TRunFile> files{{InputFileName(runId), true}};
    if (!boundaryFile.empty())
        files.push_back({boundaryFile, true});
    files.push_back({SummaryFileName(runId), true});
    files.push_back({OutputFileName(runId), false});
    files.push_back({id + ".log", false});
    if (!meteoFile.empty())
        files.push_back({meteoFile, true});
    if (!irrigationFile.empty())
        files.push_back({irrigationFile, true});
    return files;
}

void TfrmArchiveDirectory::Log(const String& line)
{
    // The whole text is read and set again for each line. The line break goes before a new line,
    // not after it, so the log neither starts nor ends with an empty one.
    WideString text = memoLog->WideText();
    if (!text.empty())
        text += u"\r\n";
    memoLog->SetWideText(text + Shown(line));
}

void TfrmArchiveDirectory::btnArchiveClick(TObject*)
{
    // a run another user deleted while the window was open has no files to archive
    if (!dmQuelm->RunStillStored(runId_, "it cannot be archived")) {
        Log("Run " + IntToStr(runId_) + " was deleted by another user: nothing was archived");
        return;
    }
    // ArchiveFolder reads archivedTo_, so it is asked before the field is overwritten. The field
    // is set before the folder is made, so a try that stops halfway is repeated in the same place.
    const String folder = ArchiveFolder();
    archivedTo_ = folder;
    if (DirectoryExists(folder)) {
        // Agreeing replaces the folder as a whole: ReplaceEarlierArchive moves all its contents
        // out, including files that are not in this run's list. Cancelling leaves it untouched.
        if (MessageDlg("The archive directory '" + folder + "' already exists.\r\rOverwrite existing files ?",
                       mtWarning, {mbOK, mbCancel}, 0) != mrOk)
            return;
        if (!ReplaceEarlierArchive(folder))
            return;
    } else if (!CreateDir(folder)) {
        // a read-only or vanished target: named with its cause, rather than as every copy's
        // missing folder
        const String why = "The archive folder \"" + folder + "\" could not be made: " + std::strerror(errno);
        Log(why);
        MessageDlg(why + ".\rNothing was archived.", mtError, {mbOK}, 0);
        return;
    }
    Log("Archiving to " + folder);

    bool complete = true;
    String firstFailure; // why the first essential file is missing from the archive
    const String work = GetWorkDir();
    for (const TRunFile& file : RunFiles(runId_)) {
        const String source = JoinPath(work, file.Name);
        // An absent optional file is skipped without a log line; an absent essential one goes on
        // to be logged as a failure.
        if (!file.Essential && !FileExists(source))
            continue;
        // each copy takes its name only when whole: a full disk leaves no empty or cut file
        String why = "\"" + source + "\" does not exist";
        // The existence test comes first, so a missing source keeps the text set above; CopyFileTo
        // is handed the same string for its own cause.
        if (FileExists(source) && CopyFileTo(source, JoinPath(folder, file.Name), false, &why)) {
            Log("Copied " + file.Name);
            continue;
        }
        Log("Could not copy " + file.Name + " !!! " + why);
        if (file.Essential) {
            // The flag is tested before it is cleared, which keeps the first cause. If the input
            // file and the weather file both fail, the final message gives the cause for the input
            // file, while the log has both. A failed optional copy is logged but leaves the
            // archive complete.
            if (complete)
                firstFailure = why;
            complete = false;
        }
    }

    btnClose->SetCaption("Close");
    // The tree is read again first so that it can find a folder made a moment ago. Selecting that
    // folder is what lets ArchiveFolder recognise it at the next click.
    DirectoryListBox->Refresh();
    if (DirectoryListBox->SetDirectory(folder))
        edtArchiveDirectory->SetWideText(Shown(DirectoryListBox->Directory(), true));
    Log("FINISHED");

    if (complete) {
        MessageDlg("Finished archiving.", mtInformation, {mbOK}, 0);
        return;
    }
    MessageDlg("Archive of this run is missing one or more essential files.\r" + firstFailure, mtError, {mbOK}, 0);
    MessageDlg("Finished archiving with errors.", mtInformation, {mbOK}, 0);
}

bool TfrmArchiveDirectory::ReplaceEarlierArchive(const String& folder)
{
    // The earlier archive is moved aside whole and its files removed from there: a delete that
    // fails leaves a file apart from the new archive, never one mixed into it.
    String aside = JoinPath(ExtractFileDir(folder), "." + ExtractFileName(folder) + ".earlier");
    // For "/data/Demo_Run12" the names tried are ".Demo_Run12.earlier", then
    // ".Demo_Run12.earlier-2", "-3" and so on, all in "/data". A file of that name blocks it as
    // much as a folder does, so leftovers of former tries are not touched.
    for (int n = 2; DirectoryExists(aside) || FileExists(aside); ++n)
        aside = JoinPath(ExtractFileDir(folder), "." + ExtractFileName(folder) + ".earlier-" + IntToStr(n));
    if (!RenameFile(folder, aside)) {
        const String why = "The earlier archive in \"" + folder + "\" could not be replaced: " + std::strerror(errno);
        Log(why);
        MessageDlg(why + ".\rNothing was archived; the earlier archive is kept as it was.", mtError, {mbOK}, 0);
        return false;
    }
    if (!CreateDir(folder)) {
        const String why = "The archive folder \"" + folder + "\" could not be made: " + std::strerror(errno);
        // The cause was put into the text before this rename, which may change errno. If the
        // rename back fails too, the message tells the user the name under which the earlier
        // archive now lies.
        const bool back = RenameFile(aside, folder);
        Log(why);
        MessageDlg(why + ".\rNothing was archived; the earlier archive is kept " +
                       (back ? String("as it was.") : "in \"" + aside + "\"."),
                   mtError, {mbOK}, 0);
        return false;
    }
    std::vector<String> left;
    const int matched = DeleteFilesByMask(aside, "*", &left);
    // Files that could not be deleted count as matched: 7 matched with 2 left gives 5 deleted.
    const int deleted = matched - static_cast<int>(left.size());
    if (matched > 0)
        Log("Deleted " + IntToStr(deleted) + " file(s)");
    // The folder is removed only when no file was left in it. If RemoveDir fails, left is still
    // empty, and that is how the text below tells the two cases apart.
    if (left.empty() && RemoveDir(aside))
        return true;
    const String why = left.empty()
                           ? "The folder \"" + aside + "\" of the earlier archive could not be removed: " +
                                 std::strerror(errno)
                           : IntToStr(static_cast<int>(left.size())) + " files of the earlier archive could not be deleted: " +
                                 FilesLeftText(left) + ". They stay in \"" + aside + "\", apart from the new archive";
    Log(why);
    MessageDlg(why + ".", mtWarning, {mbOK}, 0);
    // Leftovers only bring a warning: the new folder already exists and is empty, so copying can
    // go on.
    return true;
}
