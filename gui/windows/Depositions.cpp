/*
 * Builds the window for deposition schemes and their dated depositions, a master above a detail,
 * and guards its closing. The constructor binds the controls and puts FormCloseCheck in place as
 * the close handler. FormCloseCheck first lets the base class post the edits and then asks the
 * data module whether the schemes are complete. If they are not, it activates the form again and
 * cancels the close, so the order of these steps matters.
 */
#include "gui/windows/Depositions.h"

#include "gui/windows/EditorControls.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

using namespace editor;

TfrmDepositions::TfrmDepositions(TComponent* owner) : TEditorForm(owner, "%s - Deposition Schemes", 460)
{
    SetName("frmDepositions");
    SetClientWidth(900);
    SetClientHeight(520);
    Position = poScreenCenter;
    TDataSource* ds = dmQuelm ? dmQuelm->dsDepositionSchemes : nullptr;
    // Despite its name this is the data source of the depositions; the columns of fields are
    // called fields and row.
    TDataSource* rows = dmQuelm ? dmQuelm->dsDepositions : nullptr;

    auto* browse = Group(this, this, "grpbxBrowseDepositionSchemes", " Browse Deposition Schemes ", 8, 8, 440, 186);
    grdSchemes = BrowseGrid(this, browse, "grdSchemes", ds,
                            {{"DEPOSITIONSCHEMECODE", "Code", 120}, {"DESCRIPTION", "Description", 260}}, 10, 20, 420, 124);
    dbnavDepositionSchemes = Navigator(this, browse, "dbnavDepositionSchemes", ds, 10, 152);
    grpbxEditDepositionScheme = Group(this, this, "grpbxEditDepositionScheme", " Edit Deposition Scheme ", 456, 8, 436, 186);
    TFieldColumn fields(this, grpbxEditDepositionScheme, 10, 24, 100, 316);
    dbedtCode = fields.Edit("dbedtCode", "Code:", ds, "DEPOSITIONSCHEMECODE", 160);
    dbedtDescription = fields.Edit("dbedtDescription", "Description:", ds, "DESCRIPTION");
    btnComments = Button(this, grpbxEditDepositionScheme, "btnComments", "Comments...", fields.FieldLeft(),
                         fields.Top() + 4, 100);

    // At top 212 the message lies where the depositions panel is (200 to 476); the two are meant
    // to be shown in turn.
    lblMessage = Label(this, this, "Depositions will only be shown after you have saved your changes", 16, 212, 0,
                       "lblMessage");
    lblMessage->SetVisible(false);
    pnlDepositions = Panel(this, this, "pnlDepositions", 0, 200, 900, 276);
    auto* group = Group(this, pnlDepositions, "grpbxDepositions", " Depositions ", 8, 0, 884, 272);
    grdDepositions = BrowseGrid(this, group, "grdDepositions", rows, {{"MDATE", "Date", 100}, {"FLMDEP", "Deposition Flux", 120}},
                             10, 20, 420, 210);
    dbnavDepositions = Navigator(this, group, "dbnavDepositions", rows, 10, 238);
    TFieldColumn row(this, group, 448, 24, 230, 110);
    dbedtDepositionDate = row.Edit("dbedtDepositionDate", "Date (dd/mm/yyyy):", rows, "MDATE");
    row.Edit("dbedtFlmDep", "Deposition flux (kg ha-1 d-1):", rows, "FLMDEP");

    btnHelp = Button(this, this, "btnHelp", "Help", 704, 488, 90);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 802, 488, 90);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };

    WireNavigator(dbnavDepositionSchemes, dbedtCode, grdSchemes);
    WireNavigator(dbnavDepositions, dbedtDepositionDate);
    WireCharacterFilter(dbedtCode);
    if (ds)
        WireCommentsButton(btnComments, ds);
    // The depositions stand before the schemes that they belong to.
    if (dmQuelm)
        TablesPostedOnClose = {dmQuelm->tblDepositions, dmQuelm->tblDepositionSchemes};
    // Set last, so that closing goes through the check, which itself calls FormClose.
    OnClose = [this](TObject* sender, TCloseAction& action) { FormCloseCheck(sender, action); };
}

void TfrmDepositions::FormCloseCheck(TObject* sender, TCloseAction& action)
{
    FormClose(sender, action); // posts and detaches the handlers
    // The base class has already refused to close, so the window stays and the check on the
    // schemes is left for the next attempt.
    if (action == caNone)
        return;
    // This can only come after FormClose: the check has to see the depositions that were still
    // being typed when the user closed the window.
    if (!dmQuelm->CheckDepositionSchemes()) {
        // the offending scheme is current: activation shows it with its rows again
        FormActivate(this);
        // caNone keeps the window open. The activation before it is needed because FormClose
        // detached the handlers, without which the panel would no longer follow the scheme.
        action = caNone;
    }
}

void TfrmDepositions::OpenTables()
{
    OpenOrRefresh(dmQuelm->tblDepositionSchemes);
    OpenOrRefresh(dmQuelm->tblDepositions);
}

// Ties the depositions panel and the message to the state of the scheme. Both calls need open
// tables, so they belong here and not in the constructor.
void TfrmDepositions::AfterOpenTables()
{
    AttachMasterStatePanel(dmQuelm->dsDepositionSchemes, pnlDepositions, lblMessage, {dmQuelm->tblDepositions});
    AttachScrollRule(dmQuelm->tblDepositionSchemes, "DEPOSITIONSCHEMECODE", {pnlDepositions, grpbxEditDepositionScheme});
}
