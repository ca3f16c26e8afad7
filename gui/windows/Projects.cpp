/*
 * Shows the projects in a grid, lets the current one be described or commented on, and reports how
 * far a project delete has come. The grid, navigator and description edit share one data source,
 * so the selected row is also the one edited and the one left current on closing. While the window
 * exists it is the data module's callback for delete progress. That callback opens a small
 * progress window when the work is large or slow, handles waiting messages so that Cancel can be
 * clicked, and answers false once the user has cancelled. The Ended stage closes the progress
 * window and gives the project window back to the user.
 */
#include "gui/windows/Projects.h"

#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Forms.h"

namespace {

// The control belongs to its owner, which frees it; the returned pointer is just for access and
// must not outlive the owner.
template <class T>
T* MakeProjectsControl(TComponent* owner, TWinControl* parent, const String& name)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

} // namespace

TfrmProjects::TfrmProjects(TComponent* owner) : TEditorForm(owner, "%s - Projects", 100)
{
    SetName("frmProjects");
    Position = poScreenCenter;
    SetClientWidth(560);
    SetClientHeight(430);
    TDataSource* projects = dmQuelm ? dmQuelm->dsProjects : nullptr;

    gbxBrowseProjects = MakeProjectsControl<TGroupBox>(this, this, "gbxBrowseProjects");
    gbxBrowseProjects->SetCaption(" Browse Projects ");
    grdProjects = MakeProjectsControl<TDBGrid>(this, gbxBrowseProjects, "grdProjects");
    grdProjects->SetDataSource(projects);
    // Descriptions are changed in the edit below, which leaves the double click on a row free for
    // choosing the project.
    grdProjects->SetReadOnly(true);
    grdProjects->SetOptions(TDBGridOptions{dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgRowSelect,
                                           dgAlwaysShowSelection});
    grdProjects->SetHint("Double click to select project");
    grdProjects->ShowHint = true;
    struct Column {
        const char* field;
        const char* title;
        int width;
    } const columns[] = {{"PROJECTID", "ID", 40}, {"DESCRIPTION", "Description", 330}, {"MODIFICATIONDATE", "Last modified", 100}};
    for (const Column& c : columns) {
        TColumn* column = grdProjects->Columns()->Add();
        column->SetFieldName(c.field);
        column->Title()->Caption = c.title;
        column->SetWidth(c.width);
    }
    grdProjects->OnDblClick = [this](TObject* sender) { grdProjectsDblClick(sender); };
    navProjects = MakeProjectsControl<TDBNavigator>(this, gbxBrowseProjects, "navProjects");
    navProjects->SetDataSource(projects);
    navProjects->SetVisibleButtons(TButtonSet{nbFirst, nbLast, nbInsert, nbDelete, nbPost, nbCancel});
    navProjects->SetShowHint(true);

    gbxEditProject = MakeProjectsControl<TGroupBox>(this, this, "gbxEditProject");
    gbxEditProject->SetCaption(" Edit Project ");
    lblDescription = MakeProjectsControl<TLabel>(this, gbxEditProject, "lblDescription");
    lblDescription->SetCaption("Description:");
    edtDescription = MakeProjectsControl<TDBEdit>(this, gbxEditProject, "edtDescription");
    edtDescription->SetDataSource(projects);
    edtDescription->SetDataField("DESCRIPTION");
    btnComments = MakeProjectsControl<TButton>(this, gbxEditProject, "btnComments");
    btnComments->SetCaption("Comments...");
    if (projects)
        WireCommentsButton(btnComments, projects);
    WireNavigator(navProjects, edtDescription);
    // Escape takes the changed description back, and the record with it: it stays as stored, with
    // no question about saving it later
    edtDescription->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        // Limited to dsEdit: in a newly inserted record Escape does not cancel the insert here.
        if (key == VK_ESCAPE && dmQuelm && dmQuelm->tblProjects->State() == dsEdit)
            dmQuelm->tblProjects->Cancel();
    };

    gbxSelectProject = MakeProjectsControl<TGroupBox>(this, this, "gbxSelectProject");
    lblSelectProject = MakeProjectsControl<TLabel>(this, gbxSelectProject, "lblSelectProject");
    lblSelectProject->SetCaption("Select Project");
    btnOK = MakeProjectsControl<TButton>(this, gbxSelectProject, "btnOK");
    btnOK->SetCaption("OK");
    btnOK->SetDefault(true);
    btnOK->OnClick = [this](TObject* sender) { btnOKClick(sender); };

    if (dmQuelm) {
        TablesPostedOnClose = {dmQuelm->tblProjects};
        // The lambda holds this, so the destructor must take it out of the data module, which can
        // outlive the window.
        dmQuelm->ProjectDeleteProgress = [this](TdmQuelm::TProjectDeleteStage stage, size_t done, size_t total) {
            return ShowDeleteProgress(stage, done, total);
        };
    }
    // the window stays while a delete runs under it: its progress window has the Cancel
    OnCloseQuery = [this](TObject*, bool& canClose) {
        if (deleteProgress_)
            canClose = false;
    };
    // Set after the controls are made, because LayOut uses them without checking for null. The
    // direct call below gives them their first positions.
    OnResize = [this](TObject*) { LayOut(); };
    LayOut();
}

TfrmProjects::~TfrmProjects()
{
    if (dmQuelm)
        dmQuelm->ProjectDeleteProgress = nullptr;
}

// Frees the progress window together with its label and button, which it owns, so their pointers
// are cleared as well. It does no harm when no progress window was opened, as at the end of a
// short delete.
void TfrmProjects::EndDeleteProgress()
{
    deleteProgress_.reset();
    deleteProgressText_ = nullptr;
    deleteProgressCancel_ = nullptr;
    for (TWinControl* group : {gbxBrowseProjects, gbxEditProject, gbxSelectProject})
        group->SetEnabled(true);
}

bool TfrmProjects::ShowDeleteProgress(TdmQuelm::TProjectDeleteStage stage, size_t done, size_t total)
{
    using Stage = TdmQuelm::TProjectDeleteStage;
    if (stage == Stage::Ended) {
        EndDeleteProgress();
        return true;
    }
    // The first report of a new delete restarts the clock and forgets an earlier Cancel. The file
    // stage does not restart the clock, so the half second counts from the start of the whole
    // delete.
    if (stage == Stage::Runs && done == 0 && !deleteProgress_) {
        deleteStarted_ = std::chrono::steady_clock::now();
        deleteCancelled_ = false;
    }
    if (!deleteProgress_) {
        // shown at once for many runs or files, else once the work has lasted half a second: a
        // small delete is over before a window would be seen
        const bool young =
            !deleteStarted_ || std::chrono::steady_clock::now() - *deleteStarted_ < std::chrono::milliseconds(500);
        // With 300 items nothing shows at 0.2 seconds, but the first report after 0.5 seconds
        // opens the window; with 2000 or more it opens at the first report. Until then no messages
        // are handled here, so the user cannot act in the middle of the delete.
        if (total < 2000 && young)
            return true;
        // Made without an owner, so deleteProgress_ alone decides how long it lives. A non-null
        // pointer also tells OnCloseQuery that a delete is being shown.
        deleteProgress_.reset(new TForm(nullptr));
        deleteProgress_->SetName("frmProjectDeleteProgress");
        deleteProgress_->SetCaption(Format("%s - Deleting project", {GetApplicationTitle()}));
        deleteProgress_->SetClientWidth(460);
        deleteProgress_->SetClientHeight(90);
        deleteProgress_->Position = poScreenCenter;
        deleteProgress_->SetBorderStyle(bsDialog);
        deleteProgressText_ = MakeProjectsControl<TLabel>(deleteProgress_.get(), deleteProgress_.get(), "lblProgress");
        deleteProgressText_->SetBounds(16, 16, 428, 17);
        deleteProgressCancel_ = MakeProjectsControl<TButton>(deleteProgress_.get(), deleteProgress_.get(), "btnCancel");
        deleteProgressCancel_->SetCaption("Cancel");
        deleteProgressCancel_->ShowHint = true;
        deleteProgressCancel_->SetBounds(460 - 16 - 75, 90 - 16 - 25, 75, 25);
        // Just sets a flag: freeing the window here would destroy the button while its own click
        // handler is still running. ShowDeleteProgress closes the window after the messages have
        // been handled.
        deleteProgressCancel_->OnClick = [this](TObject*) { deleteCancelled_ = true; };
        // The close box counts as Cancel. The close itself is refused, because the label and
        // button are still used after the messages are handled.
        deleteProgress_->OnCloseQuery = [this](TObject*, bool& canClose) {
            canClose = false;
            deleteCancelled_ = true;
        };
        // the project window takes no clicks meanwhile: the delete runs under it
        for (TWinControl* group : {gbxBrowseProjects, gbxEditProject, gbxSelectProject})
            group->SetEnabled(false);
        deleteProgress_->SetPopupParent(this);
        // The call must return while the window stays open, since the delete goes on only when
        // this callback returns.
        deleteProgress_->ShowWhileWaiting();
    }
    // the window is brought up to date a few times a second, not at every share of the work (at
    // 100,000 files its repaints took longer than the deletes)
    const auto now = std::chrono::steady_clock::now();
    // The first and last reports always pass, so the text starts at 0 and ends at the full count.
    // Between them, reports less than 100 ms after the last one shown are skipped: 100,000 files
    // in 5 seconds give about 50 updates. A click on Cancel waits for the next report that passes.
    if (done != 0 && done != total && lastProgressShown_ && now - *lastProgressShown_ < std::chrono::milliseconds(100))
        return !deleteCancelled_;
    lastProgressShown_ = now;
    const String count = IntToStr(static_cast<int>(done)) + " of " + IntToStr(static_cast<int>(total));
    if (stage == Stage::Runs) {
        deleteProgressText_->SetCaption("Deleting the project's runs: " + count);
        deleteProgressCancel_->SetHint("Stop the delete: the project and its runs are kept as they are");
    } else {
        deleteProgressText_->SetCaption("The project is deleted. Removing its runs' files: " + count);
        deleteProgressCancel_->SetHint("Stop removing the files: those left belong to no run");
    }
    // The delete keeps this thread busy, so this is where the window repaints and a click on
    // Cancel gets through to set the flag tested below.
    Application->ProcessMessages();
    if (deleteCancelled_) {
        // The window goes and the groups are enabled again before the caller learns of the stop; a
        // later Ended report then finds nothing left to close.
        EndDeleteProgress();
        return false;
    }
    return true;
}

// Works upwards from the bottom edge, so the browse group takes the height that is left. At 560 by
// 430 selectTop is 370, editTop 278 and the browse group 262 high, ending 8 above the edit group.
// It stops shrinking at 120, reached at a client height of 288; below that the groups overlap.
void TfrmProjects::LayOut()
{
    const int w = ClientWidth(), h = ClientHeight();
    const int inner = std::max(300, w - 16);
    const int selectTop = h - 8 - 52;
    const int editTop = selectTop - 8 - 84;
    gbxBrowseProjects->SetBounds(8, 8, inner, std::max(120, editTop - 8 - 8));
    const TRect browse = gbxBrowseProjects->ClientRect();
    navProjects->SetBounds(browse.Left + 8, browse.Bottom - 8 - 25, 240, 25);
    // The grid fills what the navigator leaves: 45 less than the group's client height, made up of
    // 4 above, 8 between, 25 for the buttons and 8 below.
    grdProjects->SetBounds(browse.Left + 8, browse.Top + 4, browse.Right - browse.Left - 16,
                           std::max(40, browse.Bottom - 8 - 25 - 8 - browse.Top - 4));

    gbxEditProject->SetBounds(8, editTop, inner, 84);
    const TRect edit = gbxEditProject->ClientRect();
    lblDescription->SetBounds(edit.Left + 8, edit.Top + 7, 80, 17);
    edtDescription->SetBounds(edit.Left + 92, edit.Top + 4, edit.Right - edit.Left - 100, 21);
    btnComments->SetBounds(edit.Left + 92, edit.Top + 33, 100, 25);

    gbxSelectProject->SetBounds(8, selectTop, inner, 52);
    const TRect select = gbxSelectProject->ClientRect();
    lblSelectProject->SetBounds(select.Left + 8, select.Top + 7, 120, 17);
    btnOK->SetBounds(select.Right - 8 - 75, select.Top + 2, 75, 25);
}

void TfrmProjects::OpenTables()
{
    // Opened first, because the field is looked up in the table right after. If the field is not
    // found or reports a size of 0, the edit keeps the limit it has.
    OpenOrRefresh(dmQuelm->tblProjects);
    // the description takes what its field holds, as it is typed or pasted
    if (const TField* description = dmQuelm->tblProjects->FindField("DESCRIPTION"); description && description->Size() > 0)
        edtDescription->SetMaxLength(description->Size());
}
