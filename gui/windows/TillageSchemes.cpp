/*
 * Lays out a master and detail editor: a grid of schemes with edit fields above, and the tillages
 * of a scheme in a panel below. The controls are bound to the data module's sources by field name,
 * so browsing and editing records runs through the shared tables and not through code here. The
 * constructor copes with a missing data module, but OpenTables and AfterOpenTables use dmQuelm
 * directly and need one.
 */
#include "gui/windows/TillageSchemes.h"

#include "gui/windows/EditorControls.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

using namespace editor;

TfrmTillageSchemes::TfrmTillageSchemes(TComponent* owner) : TEditorForm(owner, "%s - Tillage Schemes", 430)
{
    SetName("frmTillageSchemes");
    SetClientWidth(900);
    SetClientHeight(520);
    Position = poScreenCenter;
    TDataSource* ds = dmQuelm ? dmQuelm->dsTillageSchemes : nullptr;
    TDataSource* rows = dmQuelm ? dmQuelm->dsTillages : nullptr;

    auto* browse = Group(this, this, "grpbxBrowseTillageSchemes", " Browse Tillage Schemes ", 8, 8, 440, 186);
    grdSchemes = BrowseGrid(this, browse, "grdSchemes", ds,
                            {{"TILLAGESCHEMECODE", "Code", 120}, {"DESCRIPTION", "Description", 260}}, 10, 20, 420, 124);
    dbnavTillageSchemes = Navigator(this, browse, "dbnavTillageSchemes", ds, 10, 152);
    grpbxEditTillageScheme = Group(this, this, "grpbxEditTillageScheme", " Edit Tillage Scheme ", 456, 8, 436, 186);
    TFieldColumn fields(this, grpbxEditTillageScheme, 10, 24, 100, 316);
    DBEdtCode = fields.Edit("DBEdtCode", "Code:", ds, "TILLAGESCHEMECODE", 160);
    DBEdtDescription = fields.Edit("DBEdtDescription", "Description:", ds, "DESCRIPTION");
    btnComments = Button(this, grpbxEditTillageScheme, "btnComments", "Comments...", fields.FieldLeft(),
                         fields.Top() + 4, 100);

    // The label lies at y 212, inside the strip from 200 to 476 that pnlTillages covers, and
    // starts hidden; AfterOpenTables hands the two together to AttachMasterStatePanel.
    lblMessage = Label(this, this, "Tillages will only be shown after you have saved your changes", 16, 212, 0,
                       "lblMessage");
    lblMessage->SetVisible(false);
    pnlTillages = Panel(this, this, "pnlTillages", 0, 200, 900, 276);
    auto* group = Group(this, pnlTillages, "grpbxTillages", " Tillages ", 8, 0, 884, 272);
    grdTillages = BrowseGrid(this, group, "grdTillages", rows, {{"MDATE", "Date", 100}, {"DEPTH", "Depth (m)", 100}},
                             10, 20, 420, 210);
    dbnavTillages = Navigator(this, group, "dbnavTillages", rows, 10, 238);
    TFieldColumn row(this, group, 448, 24, 150, 110);
    // Kept in a member because WireNavigator needs it below; nothing here refers to the depth
    // field again, so its pointer is dropped.
    DBEdtTillageDate = row.Edit("DBEdtTillageDate", "Date (dd/mm/yyyy):", rows, "MDATE");
    row.Edit("DBEdtDepth", "Depth (m):", rows, "DEPTH");

    btnHelp = Button(this, this, "btnHelp", "Help", 704, 488, 90);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 802, 488, 90);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };

    WireNavigator(dbnavTillageSchemes, DBEdtCode, grdSchemes);
    WireNavigator(dbnavTillages, DBEdtTillageDate);
    WireCharacterFilter(DBEdtCode);
    if (ds)
        WireCommentsButton(btnComments, ds);
    // The entries are read through dmQuelm, so the list stays as it was without a data module; the
    // detail table stands before the scheme table.
    if (dmQuelm)
        TablesPostedOnClose = {dmQuelm->tblTillages, dmQuelm->tblTillageSchemes};
}

void TfrmTillageSchemes::OpenTables()
{
    OpenOrRefresh(dmQuelm->tblTillageSchemes);
    OpenOrRefresh(dmQuelm->tblTillages);
}

void TfrmTillageSchemes::AfterOpenTables()
{
    AttachMasterStatePanel(dmQuelm->dsTillageSchemes, pnlTillages, lblMessage, {dmQuelm->tblTillages});
    AttachScrollRule(dmQuelm->tblTillageSchemes, "TILLAGESCHEMECODE", {pnlTillages, grpbxEditTillageScheme});
}
