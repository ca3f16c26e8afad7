/*
 * Shows schemes in an upper panel and the irrigation rows of the current scheme in a lower one.
 * The idle update of an action list reads the state and type of the scheme and decides whether the
 * rows, or one of two notes, fill the lower panel. No handler needs to report a change for this,
 * since the next idle moment picks it up. Copying hands the scheme and its irrigation rows to
 * CopyRecord.
 */
#include "gui/windows/Irrischemes.h"

#include "gui/windows/EditorControls.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

using namespace editor;

namespace {

// Irrigation types that the model schedules itself: their schemes have no irrigation rows.
bool WithoutIrrigations(const String& type)
{
    // Upper-casing makes the comparison ignore case, so "Surface_Auto" matches too. An empty or
    // unlisted type matches none of the names and therefore keeps its irrigation rows.
    const String t = UpperCase(type);
    return t == "NO" || t == "SPRINKLER_AUTO" || t == "SURFACE_AUTO" || t == "SPRINKLER_WEEKLY";
}

// Builds a read-only memo, one line per list entry. It starts hidden, and only alSetControlsUpdate
// shows it.
TMemo* Note(TComponent* owner, TWinControl* parent, const String& name, std::initializer_list<const char*> lines,
            int left, int top, int width, int height)
{
    auto* memo = Make<TMemo>(owner, parent, name, left, top, width, height);
    for (const char* line : lines)
        memo->Lines()->Add(line);
    memo->SetReadOnly(true);
    memo->SetVisible(false);
    return memo;
}

} // namespace

TfrmIrrigationSchemes::TfrmIrrigationSchemes(TComponent* owner)
    : TEditorForm(owner, "%s - Irrigation Schemes", 390)
{
    SetName("frmIrrigationSchemes");
    SetClientWidth(900);
    SetClientHeight(560);
    Position = poScreenCenter;
    // Without a data module the controls are created unbound, and the comment buttons and the list
    // of tables to post are left unwired below.
    TDataSource* ds = dmQuelm ? dmQuelm->dsIrrigationSchemes : nullptr;
    TDataSource* rows = dmQuelm ? dmQuelm->dsIrrigations : nullptr;
    TDataSource* types = dmQuelm ? dmQuelm->dsIrrigationTypes : nullptr;

    pnlIrrigationSchemes = Panel(this, this, "pnlIrrigationSchemes", 0, 0, 900, 200);
    auto* browse = Group(this, pnlIrrigationSchemes, "grpbxBrowseIrrigationSchemes", " Browse Irrigation Schemes ", 8,
                         8, 440, 186);
    grdSchemes = BrowseGrid(this, browse, "grdSchemes", ds,
                            {{"IRRIGATIONSCHEMECODE", "Irr. Scheme Code", 130}, {"DESCRIPTION", "Description", 250}},
                            10, 20, 420, 124);
    // With only First and Last here, a changed scheme has to be posted some other way, for
    // instance by closing the window.
    dbnavIrrigationSchemes = Navigator(this, browse, "dbnavIrrigationSchemes", ds, 10, 152, TButtonSet{nbFirst, nbLast});
    btnCopy = Button(this, browse, "btnCopy", "Copy", 70, 152, 80);

    auto* edit = Group(this, pnlIrrigationSchemes, "grpbxEditIrrigationScheme", " Edit Irrigation Scheme ", 456, 8,
                       436, 186);
    TFieldColumn fields(this, edit, 10, 24, 100, 316);
    dbedtCode = fields.Edit("dbedtCode", "Code:", ds, "IRRIGATIONSCHEMECODE", 160);
    dbedtDescription = fields.Edit("dbedtDescription", "Description:", ds, "DESCRIPTION");
    cmbIrrigationType = fields.Lookup("cmbIrrigationType", "Type:", ds, "IRRIGATIONTYPECODE", types,
                                      "IRRIGATIONTYPECODE", "NAME");
    // Top() is read after the three fields have been added, so the button lands below them. A new
    // field belongs above this line.
    btnSchemeComments = Button(this, edit, "btnSchemeComments", "Comments...", fields.FieldLeft(), fields.Top() + 4, 100);

    pnlIrrigations = Panel(this, this, "pnlIrrigations", 0, 204, 900, 316);
    gbxIrrigations = Group(this, pnlIrrigations, "gbxIrrigations", " Irrigations ", 8, 0, 884, 312);
    grdIrrigation = BrowseGrid(this, gbxIrrigations, "grdIrrigation", rows,
                               {{"MDATE", "Date", 100}, {"AMOUNT", "Amount", 100}}, 10, 20, 420, 250);
    dbnavIrrigations = Navigator(this, gbxIrrigations, "dbnavIrrigations", rows, 10, 278);
    TFieldColumn irrigation(this, gbxIrrigations, 448, 24, 150, 110);
    dbedtMDate = irrigation.Edit("dbedtMDate", "Date (dd/mm/yyyy):", rows, "MDATE");
    irrigation.Edit("dbedtAmount", "Amount (mm):", rows, "AMOUNT");
    btnIrrigationComments = Button(this, gbxIrrigations, "btnIrrigationComments", "Comments...", irrigation.FieldLeft(),
                                   irrigation.Top() + 4, 100);
    // Both notes are children of the panel and not of the group box, because the idle update hides
    // the group box and would take them with it. They share the same corner, so one at most should
    // be visible at a time.
    memoIrrigations1 = Note(this, pnlIrrigations, "memoIrrigations1",
                            {"Irrigations will only be shown ", "after", "you have saved your changes"}, 8, 8, 300, 64);
    memoIrrigations2 = Note(this, pnlIrrigations, "memoIrrigations2",
                            {"This irrigation scheme can have ", "no irrigations"}, 8, 8, 300, 48);

    // the action list only exists for its idle update; its check box lies hidden behind a panel
    alSetControls = new TActionList(this);
    alSetControls->SetName("alSetControls");
    actSetControls = new TAction(this);
    actSetControls->SetName("actSetControls");
    actSetControls->SetCaption("actGbxIrrigations");
    actSetControls->SetActionList(alSetControls);
    alSetControls->OnUpdate = [this](TAction* action, bool& handled) { alSetControlsUpdate(action, handled); };
    cbxAction = Make<TCheckBox>(this, this, "cbxAction", 8, 528, 140, 21);
    actSetControls->Link(cbxAction);
    // The panel spans 4 to 204 across and 524 to 554 down, and the check box 8 to 148 and 528 to
    // 549, so it is covered completely. Moving or enlarging either one means checking these
    // numbers again.
    pnlHideActionCheckbox = Make<TPanel>(this, this, "pnlHideActionCheckbox", 4, 524, 200, 30);
    pnlHideActionCheckbox->SetBevelOuter(bvNone);
    pnlHideActionCheckbox->SetCaption("Panel to hide action checkbox");

    btnHelp = Button(this, this, "btnHelp", "Help", 704, 528, 90);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 802, 528, 90);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };

    WireNavigator(dbnavIrrigations, dbedtMDate);
    WireCharacterFilter(dbedtCode);
    btnCopy->OnClick = [this](TObject* sender) { btnCopyClick(sender); };
    if (ds) {
        WireCommentsButton(btnSchemeComments, ds);
        WireCommentsButton(btnIrrigationComments, rows);
    }
    // The irrigation rows are listed ahead of the scheme they belong to.
    if (dmQuelm)
        TablesPostedOnClose = {dmQuelm->tblIrrigations, dmQuelm->tblIrrigationSchemes};
}

void TfrmIrrigationSchemes::OpenTables()
{
    // The types fill the lookup of the scheme's type field, so they are opened first; the schemes
    // follow, and then the rows that depend on a scheme.
    OpenOrRefresh(dmQuelm->tblIrrigationTypes);
    OpenOrRefresh(dmQuelm->tblIrrigationSchemes);
    OpenOrRefresh(dmQuelm->tblIrrigations);
}

void TfrmIrrigationSchemes::AfterOpenTables()
{
    // The caption set in the constructor is cleared here, before the panel is raised over the
    // check box, so that the user sees an empty area.
    pnlHideActionCheckbox->SetCaption("");
    pnlHideActionCheckbox->BringToFront();
    // an irrigation has no comment field in the database: the button would only fail
    btnIrrigationComments->SetEnabled(dmQuelm->tblIrrigations->FindField("COMMENTS") != nullptr);
}

void TfrmIrrigationSchemes::alSetControlsUpdate(TAction*, bool& handled)
{
    // Marks the update as dealt with, so the action gets no further update of its own. This holds
    // for the early return as well, which leaves the controls as they were.
    handled = true;
    TTable* schemes = dmQuelm ? dmQuelm->tblIrrigationSchemes : nullptr;
    if (!schemes || !schemes->Active())
        return;
    // Only a scheme at rest is judged by its type. While it is edited or inserted the type may
    // still change, so the other branch hides the rows whatever the type is and asks for a save.
    if (schemes->State() == dsBrowse) {
        memoIrrigations1->SetVisible(false);
        // For the type "sprinkler_weekly" this is true: the group box disappears, Copy is disabled
        // and the second note appears. For a type not in the list it is false, and the rows and
        // Copy come back.
        const bool none = WithoutIrrigations(schemes->FieldByName("IRRIGATIONTYPECODE")->AsString());
        gbxIrrigations->SetVisible(!none);
        btnCopy->SetEnabled(!none);
        memoIrrigations2->SetVisible(none);
        if (none)
            memoIrrigations2->BringToFront();
    } else {
        gbxIrrigations->SetVisible(false);
        memoIrrigations2->SetVisible(false);
        btnCopy->SetEnabled(false);
        memoIrrigations1->SetVisible(true);
        memoIrrigations1->BringToFront();
    }
}

void TfrmIrrigationSchemes::btnCopyClick(TObject*)
{
    // The idle update enables Copy only while the scheme is in browse state, so the scheme itself
    // has no open edit then. An irrigation row may still have one, which is why its table is also
    // named in postFirst. The child rows are tied to the scheme by its code.
    TCopySpec plan;
    plan.master = dmQuelm->tblIrrigationSchemes;
    plan.keyField = "IRRIGATIONSCHEMECODE";
    plan.nameField = "DESCRIPTION";
    plan.postFirst = {dmQuelm->tblIrrigations};
    plan.children = {{dmQuelm->tblIrrigations, "IRRIGATIONSCHEMECODE"}};
    CopyRecord(plan);
}
