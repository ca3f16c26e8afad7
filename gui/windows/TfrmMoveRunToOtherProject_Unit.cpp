/*
 * Lets the user pick another project for a run and stores the change. The work is done in
 * FormClose, not in the buttons: Move just closes the window, while Cancel first sets closing_ so
 * that FormClose leaves the run alone. CurrentProjectID and the run number in edtRunID are read
 * here but not filled, so both must be set before the window is used. RunMoved is set once the
 * database has taken the change.
 */
#include "gui/windows/TfrmMoveRunToOtherProject_Unit.h"

#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Dialogs.h"

#include <memory>

namespace {

template <class T>
T* MakeMoveRunToOtherProjectControl(TComponent* owner, TWinControl* parent, const String& name)
{
    // Owner and parent differ for controls inside a group box: the form owns them, the box holds
    // them, and their bounds count from the box's corner.
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

} // namespace

TfrmMoveRunToOtherProject::TfrmMoveRunToOtherProject(TComponent* owner) : TForm(owner)
{
    SetName("frmMoveRunToOtherProject");
    Position = poScreenCenter;
    SetBorderStyle(bsDialog);
    SetClientWidth(491);
    SetClientHeight(250);

    gbxRun = MakeMoveRunToOtherProjectControl<TGroupBox>(this, this, "gbxRun");
    gbxRun->SetCaption(" Information on Run to be moved ");
    gbxRun->SetBounds(12, 10, 467, 88);
    lblRunID = MakeMoveRunToOtherProjectControl<TLabel>(this, gbxRun, "lblRunID");
    lblRunID->SetCaption("RunID:");
    lblRunID->SetBounds(12, 27, 80, 17);
    edtRunID = MakeMoveRunToOtherProjectControl<TEdit>(this, gbxRun, "edtRunID");
    edtRunID->SetReadOnly(true);
    edtRunID->SetBounds(96, 24, 80, 21);
    lblRunName = MakeMoveRunToOtherProjectControl<TLabel>(this, gbxRun, "lblRunName");
    lblRunName->SetCaption("Run Name:");
    lblRunName->SetBounds(12, 56, 80, 17);
    edtRunName = MakeMoveRunToOtherProjectControl<TEdit>(this, gbxRun, "edtRunName");
    edtRunName->SetReadOnly(true);
    edtRunName->SetBounds(96, 53, 358, 21);

    gbxProject = MakeMoveRunToOtherProjectControl<TGroupBox>(this, this, "gbxProject");
    gbxProject->SetCaption(" Select project where run should be moved to ");
    gbxProject->SetBounds(12, 108, 467, 64);
    lblProject = MakeMoveRunToOtherProjectControl<TLabel>(this, gbxProject, "lblProject");
    lblProject->SetCaption("Project:");
    lblProject->SetBounds(12, 29, 80, 17);
    cbxProjects = MakeMoveRunToOtherProjectControl<TComboBox>(this, gbxProject, "cbxProjects");
    // A pure drop-down list takes no typed text, so the selection is either a listed project or
    // none (-1).
    cbxProjects->SetStyle(csDropDownList);
    cbxProjects->SetBounds(96, 26, 358, 21);

    btnClose = MakeMoveRunToOtherProjectControl<TButton>(this, this, "btnClose");
    btnClose->SetCaption("&Move");
    btnClose->SetDefault(true);
    btnClose->SetBounds(316, 213, 75, 25);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };
    btnCancel = MakeMoveRunToOtherProjectControl<TButton>(this, this, "btnCancel");
    btnCancel->SetCaption("Cancel");
    btnCancel->SetBounds(404, 213, 75, 25);
    btnCancel->OnClick = [this](TObject* sender) { btnCancelClick(sender); };

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

void TfrmMoveRunToOtherProject::FormCreate(TObject*)
{
    SetCaption(Format("%s - Move Run to Other Project", {GetApplicationTitle()}));
    // The combo and ProjectIDs are filled from the same rows, so one index serves both; sorting
    // the combo alone would move runs to the wrong project. A project 7 described as "Trial" is
    // shown as "Trial (ID=7)".
    FillComboFromQuery("theDatabase",
                       "SELECT CAST(DESCRIPTION AS VARCHAR(200))||' (ID='||PROJECTID||')' AS ITEM1, "
                       "PROJECTID AS ITEM2 FROM PROJECTS",
                       cbxProjects, false, &ProjectIDs);
    closing_ = TClosing::Move;
}

void TfrmMoveRunToOtherProject::FormActivate(TObject*)
{
    // A project that is not in the list gives -1: nothing is selected, and closing then moves
    // nothing.
    cbxProjects->SetItemIndex(ProjectIDs.IndexOf(CurrentProjectID));
}

void TfrmMoveRunToOtherProject::btnCloseClick(TObject*)
{
    Close();
}

void TfrmMoveRunToOtherProject::btnCancelClick(TObject*)
{
    const int index = cbxProjects->ItemIndex();
    // The index is tested before it is used on the list. With nothing selected the choice counts
    // as changed, so the question is asked.
    const bool unchanged = index >= 0 && ProjectIDs[index] == CurrentProjectID;
    if (!unchanged && MessageDlg("Do you want to cancel moving the run to another project ?", mtConfirmation,
                                 {mbYes, mbNo}, 0) != mrYes)
        return;
    // Set before Close, because FormClose reads it; answering No leaves the window open and
    // closing_ as it was.
    closing_ = TClosing::Cancel;
    Close();
}

void TfrmMoveRunToOtherProject::FormClose(TObject*, TCloseAction&)
{
    const int index = cbxProjects->ItemIndex();
    if (closing_ != TClosing::Move || index < 0 || index >= ProjectIDs.Count())
        return; // cancelled, or no project chosen: the run stays where it is
    // Both IDs are compared as numbers, and text that is no number counts as 0. Choosing the run's
    // own project ends here without touching the database.
    const int target = StrToIntDef(ProjectIDs[index], 0);
    if (target == StrToIntDef(CurrentProjectID, 0))
        return;
    const int runId = StrToInt(edtRunID->Text());
    // a project another user deleted while the window was open takes no run (the file would refuse
    // it with a general foreign-key error)
    {
        std::unique_ptr<TQuery> query(
            dmQuelm->OpenSql("SELECT COUNT(*) AS STORED FROM PROJECTS WHERE PROJECTID = " + IntToStr(target)));
        // COUNT(*) returns one row even when nothing matches, so the field can be read without a
        // test for an empty result.
        if (query->FieldByName("STORED")->AsInteger() == 0) {
            // Released before the message, so that no query stays open while the user reads it.
            query.reset();
            MessageDlg("Project " + IntToStr(target) + " was deleted by another user, so run " + IntToStr(runId) +
                           " cannot be moved to it.",
                       mtError, {mbOK}, 0);
            return;
        }
    }
    // The run's project is changed first: the window turns to the chosen project only once that
    // is stored (a change the file refused leaves it on the run's project, the cause told).
    const int changed = dmQuelm->dbDatabase->ExecSql("UPDATE RUNS SET PROJECTID = ? WHERE RUNID = ?",
                                                     {Variant(target), Variant(runId)});
    // The count is of the rows updated, so 0 means that no run with this ID took the change.
    // RunStillStored is given the text for a deleted run; the message here covers a run that is
    // still there.
    if (changed == 0) {
        // another user deleted the run since it was read: told, and the runs read again
        if (dmQuelm->RunStillStored(runId, "it cannot be moved"))
            MessageDlg("Run " + IntToStr(runId) + " was not moved.", mtError, {mbOK}, 0);
        return;
    }
    // Reached only after the update changed a row, so the returns above leave the flag untouched.
    RunMoved = true;
    TTable* projects = dmQuelm->tblProjects;
    // The projects table is placed on the target, so the program goes on with the project that now
    // holds the run.
    ReadAgainIfReadable(projects, [&] { projects->Locate("PROJECTID", Variant(target), 0); });
}
