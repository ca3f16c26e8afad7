/*
 * Builds a three-part window on a master-detail chain: profiles at the top, the horizons of a
 * profile in the middle and depth factors at the bottom. The constructor creates the panels and
 * then wires them. Once the tables are open, AfterOpenTables hooks the state of dsSoilProfiles,
 * and dsSoilProfilesStateChange uses it to swap the two lower panels for a message while a profile
 * is in edit or insert. That hook sits on the shared data module, so BeforeCloseDone has to remove
 * it before the window goes. Three buttons open further modal windows on the same data module.
 */
#include "gui/windows/SoilProfiles.h"

#include "gui/windows/DepthDependentSubstProperties.h"
#include "gui/windows/EditorLayout.h"
#include "gui/windows/SoilBuildingBlocks.h"
#include "gui/windows/Tortuosity.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Dialogs.h"

using namespace editorlayout;

namespace {

// A panel without a bevel, used as an invisible container: hiding the panel hides the groups in it
// with one call, which dsSoilProfilesStateChange relies on.
TPanel* Panel(TComponent* owner, TWinControl* parent, const String& name, int left, int top, int width, int height)
{
    auto* panel = Make<TPanel>(owner, parent, name, left, top, width, height);
    panel->SetBevelOuter(bvNone);
    return panel;
}

} // namespace

TfrmSoilProfiles::TfrmSoilProfiles(TComponent* owner) : TEditorForm(owner, "%s - Soil Profiles", 320)
{
    SetName("frmSoilProfiles");
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetClientWidth(980);
    SetClientHeight(708);
    TdmQuelm* dm = dmQuelm;
    // The three panels come before the wiring below, which passes edtCode, grdSoils, edtSeqNr and
    // the navigators by pointer; those members stay null until their panel has been created.
    CreateProfilePanel();
    CreateHorizonsPanel();
    CreateDepthEffectsPanel();
    // Lies at 310, within the area of the horizons panel (300 to 532), so the text appears in the
    // gap that the panel leaves when it is hidden. It starts invisible, as the panels are showing
    // at first.
    lblMessage = Make<TLabel>(this, this, "lblMessage", 16, 310, 940, 17);
    lblMessage->SetCaption("Soil horizons and Non default factors for Depth Effect will only be shown after you have "
                           "saved your changes");
    lblMessage->SetVisible(false);

    WireCharacterFilter(edtCode);
    WireNavigator(dbnavSoilProfiles, edtCode, grdSoils);
    WireNavigator(dbnavHorizonInSoilProfiles, edtSeqNr);

    btnHelp = Button(this, this, "btnHelp", "Help", 816, 676, 75);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 897, 676, 75, [this](TObject* s) { btnCloseClick(s); });

    // Both the profile and its horizons can be edited in this window, so both tables are listed.
    // The catalogue and lookup tables are only read here and stay out.
    TablesPostedOnClose = {dm->tblSoilProfiles, dm->tblSoilProfilesxSoilBuildingBlocks};
}

// the profile: browsed on the left, edited on the right
void TfrmSoilProfiles::CreateProfilePanel()
{
    TdmQuelm* dm = dmQuelm;
    TDataSource* profiles = dm->dsSoilProfiles;
    pnlSoilProfiles = Panel(this, this, "pnlSoilProfiles", 8, 8, 964, 284);
    TGroupBox* browse = Group(this, pnlSoilProfiles, "grpBrowseSoilProfiles", " Browse Soil Profiles ", 0, 0, 420, 280);
    grdSoils = Grid(this, browse, "grdSoils", profiles, {{"SOILPROFILECODE", "Code", 120}, {"NAME", "Name", 220}}, 8,
                    22, 404, 184);
    dbnavSoilProfiles = Navigator(this, browse, "dbnavSoilProfiles", profiles, 8, 214);
    btnCopy = Button(this, browse, "btnCopy", "Copy", 8, 246, 80, [this](TObject* s) { btnCopyClick(s); });
    btnCopy->SetHint("Copies the selected run");
    btnCopy->ShowHint = true;

    TGroupBox* edit = Group(this, pnlSoilProfiles, "grpEditSoilProfile", " Edit Soil Profile ", 428, 0, 536, 280);
    const int labelWidth = 230, left = 244;
    int y = 22;
    // Adds one labelled edit at the running height y and then moves y on. y is captured by
    // reference, so the lookups and buttons placed by hand below carry on from where the last row
    // ended. With a second label line the edit sits 6 lower and the step is kTwoLineRow; the first
    // row, at 22, puts the name row at 22 + kRow.
    auto row = [&](TWinControl* parent, TDBEdit** target, const char* name, TDataSource* source, const char* field,
                   int width, const char* label, const char* second = "") {
        Label(this, parent, label, 10, y, labelWidth, second);
        *target = Edit(this, parent, name, source, field, left, y + (*second ? 6 : 0), width);
        y += *second ? kTwoLineRow : kRow;
    };
    row(edit, &edtCode, "edtCode", profiles, "SOILPROFILECODE", 160, "Code:");
    row(edit, &edtName, "edtName", profiles, "NAME", 270, "Name:");
    row(edit, &edtFacEvpSol, "edtFacEvpSol", profiles, "FACEVPSOL", 100, "Crop factor for bare soil (-):");
    row(edit, &edtCofRedEvp, "edtCofRedEvp", profiles, "COFREDEVP", 100, "Parameter in soil evaporation",
        "reduction equation (cm1/2):");
    Label(this, edit, "Bulk density option:", 10, y, labelWidth);
    // The option code serves as both key and displayed text here, whereas the diffusion lookup
    // below stores TORTNAMECODE and shows DESCRIPTION.
    dblupOptRho = Lookup(this, edit, "dblupOptRho", profiles, "OPTRHO", dm->dsOptRhos, "OPTRHO", "OPTRHO", left, y, 160);
    y += kRow;
    Label(this, edit, "Relative diffusion", 10, y, labelWidth, "coefficient:");
    dblupTortName = Lookup(this, edit, "dblupTortName", profiles, "TORTNAMECODE", dm->dsTortNames, "TORTNAMECODE",
                           "DESCRIPTION", left, y + 6, 236);
    btnTortuosities = Button(this, edit, "btnTortuosities", "...", left + 242, y + 4, 30,
                             [this](TObject* s) { btnTortuositiesClick(s); });
    y += kTwoLineRow;
    btnComments = Button(this, edit, "btnComments", "Comments...", left, y, 100);
    WireCommentsButton(btnComments, profiles);
}

// the horizons of the profile
void TfrmSoilProfiles::CreateHorizonsPanel()
{
    TdmQuelm* dm = dmQuelm;
    // A horizon is a row of the table that links profiles to soil building blocks. Thickness,
    // compartments, dispersion length and the default depth factors belong to that link, so one
    // block can be used in several profiles with different values.
    TDataSource* horizons = dm->dsSoilProfilesxSoilBuildingBlocks;
    pnlHorizonsInSoilProfiles = Panel(this, this, "pnlHorizonsInSoilProfiles", 8, 300, 964, 232);
    TGroupBox* browse = Group(this, pnlHorizonsInSoilProfiles, "grpBrowseHorizons", " Browse Horizons in Soil Profiles ", 0, 0,
                   500, 228);
    grdHorizons = Grid(this, browse, "grdHorizons", horizons,
                       {{"HORIZONSEQNO", "Horizon no.", 76},
                        {"SOILBUILDINGBLOCKCODE", "Soil Building Block Code", 160},
                        {"THICKNESS", "Thickness", 80},
                        {"COMPARTMENTCNT", "Numerical comp.", 100}},
                       8, 22, 484, 164);
    dbnavHorizonInSoilProfiles = Navigator(this, browse, "dbnavHorizonInSoilProfiles", horizons, 8, 194);

    TGroupBox* edit = Group(this, pnlHorizonsInSoilProfiles, "grpEditHorizon", " Edit Horizon in Soil ", 508, 0, 456, 228);
    int y = 22;
    const int hLeft = 180;
    Label(this, edit, "Horizon number:", 10, y, 166);
    edtSeqNr = Edit(this, edit, "edtSeqNr", horizons, "HORIZONSEQNO", hLeft, y, 80);
    y += kRow;
    Label(this, edit, "Soil Building", 10, y, 166, "Block code:");
    // The list comes from the building block catalogue, so a horizon picks an existing block. The
    // button beside it opens the catalogue for adding or changing blocks.
    dblupSoilBuildingBlockCode = Lookup(this, edit, "dblupSoilBuildingBlockCode", horizons, "SOILBUILDINGBLOCKCODE",
                                        dm->dsSoilBuildingBlocks, "SOILBUILDINGBLOCKCODE", "SOILBUILDINGBLOCKCODE",
                                        hLeft, y + 6, 200);
    btnSoilBuildingBlocks = Button(this, edit, "btnSoilBuildingBlocks", "...", hLeft + 206, y + 4, 30,
                                   [this](TObject* s) { btnSoilBuildingBlocksClick(s); });
    y += kTwoLineRow;
    Label(this, edit, "Thickness of", 10, y, 166, "horizon (m):");
    edtThickness = Edit(this, edit, "edtThickness", horizons, "THICKNESS", hLeft, y + 6, 80);
    y += kTwoLineRow;
    Label(this, edit, "No. of numerical comp.:", 10, y, 166);
    edtCompartmentCnt = Edit(this, edit, "edtCompartmentCnt", horizons, "COMPARTMENTCNT", hLeft, y, 80);
    y += kRow;
    Label(this, edit, "Dispersion length (m):", 10, y, 166);
    edtLenDisLiq = Edit(this, edit, "edtLenDisLiq", horizons, "LENDISLIQ", hLeft, y, 80);
    y += kRow;
    btnHorizonComments = Button(this, edit, "btnHorizonComments", "Comments...", hLeft, y, 100);
    WireCommentsButton(btnHorizonComments, horizons);
}

// the depth factors of the horizon
void TfrmSoilProfiles::CreateDepthEffectsPanel()
{
    TdmQuelm* dm = dmQuelm;
    TDataSource* horizons = dm->dsSoilProfilesxSoilBuildingBlocks;
    const int hLeft = 180;
    pnlDepthEffects = Panel(this, this, "pnlDepthEffects", 8, 540, 964, 128);
    TGroupBox* group = Group(this, pnlDepthEffects, "grpNonDefaultDepthEffects",
                             "Non Default Factors for Depth Effect ", 0, 0, 500, 124);
    // These FACZTRA and FACZSOR columns come from the table per substance. The two edits below use
    // the same field names but bind to the horizon record, which holds the defaults.
    grdDepthEffects = Grid(this, group, "grdDepthEffects", dm->dsDepthDependentSubstProperties,
                           {{"SUBSTANCECODE", "SubstCode", 100}, {"FACZTRA", "FacZTra", 90}, {"FACZSOR", "FacZSor", 90}},
                           8, 22, 380, 94);
    btnDepthEffect = Button(this, group, "btnDepthEffect", "Edit...", 396, 22, 90,
                            [this](TObject* s) { btnDepthEffectClick(s); });
    // The variable now points at the second box, so the controls created from here on go into the
    // defaults group.
    group = Group(this, pnlDepthEffects, "grpDefaultDepthEffects", "Default Factors for the Effect of Depth ", 508, 0,
                  456, 124);
    Label(this, group, "On Transformation (-):", 10, 22, 166);
    edtFacZTra = Edit(this, group, "edtFacZTra", horizons, "FACZTRA", hLeft, 22, 80);
    Label(this, group, "On Sorption (-):", 10, 50, 166);
    edtFacZSor = Edit(this, group, "edtFacZSor", horizons, "FACZSOR", hLeft, 50, 80);
}

// Within a destructor the call runs this class's own BeforeCloseDone. After a normal close
// stateHandlerAttached_ is already false and the call does nothing.
TfrmSoilProfiles::~TfrmSoilProfiles()
{
    BeforeCloseDone(); // a window freed without being closed leaves no handler behind
}

// Opens or refreshes the two tables edited here together with those behind the lookups and the
// depth factor grid, starting with the profiles.
void TfrmSoilProfiles::OpenTables()
{
    TdmQuelm* dm = dmQuelm;
    // the relative diffusion list is the main window's lookup table; opened here too so that
    // the list never shows empty
    for (TTable* table : {dm->tblSoilProfiles, dm->tblSoilProfilesxSoilBuildingBlocks, dm->tblSoilBuildingBlocks,
                          dm->tblOptRhos, dm->tblDepthDependentSubstProperties, dm->tblTortNames})
        OpenOrRefresh(table);
}

void TfrmSoilProfiles::AfterOpenTables()
{
    // The lambda captures this but is stored in a data source that belongs to the data module. If
    // it stayed there after the window was freed, the next state change would call into a
    // destroyed object.
    dmQuelm->dsSoilProfiles->OnStateChange = [this](TObject* s) { dsSoilProfilesStateChange(s); };
    // Records that the handler is this window's own, so that a window which never got this far
    // does not clear a handler it did not set.
    stateHandlerAttached_ = true;
    lblMessage->SetVisible(false);
    // FindField returns null for a missing field where FieldByName would raise, so the button is
    // simply disabled when the horizon table has no comments.
    btnHorizonComments->SetEnabled(dmQuelm->tblSoilProfilesxSoilBuildingBlocks->FindField("Comments") != nullptr);
}

// Detaches the state handler. Clearing the flag makes a second call harmless, and the dmQuelm test
// covers a data module that is already gone at that point.
void TfrmSoilProfiles::BeforeCloseDone()
{
    if (stateHandlerAttached_ && dmQuelm)
        dmQuelm->dsSoilProfiles->OnStateChange = nullptr;
    stateHandlerAttached_ = false;
}

// Runs on each state change of the profile data source while the handler is attached, and decides
// which of the lower parts are visible.
void TfrmSoilProfiles::dsSoilProfilesStateChange(TObject*)
{
    switch (dmQuelm->dsSoilProfiles->State()) {
    // Horizons are tied to the profile by SOILPROFILECODE, which the user can still change until
    // the profile is posted, so they are out of reach for as long as the profile is in edit or
    // insert.
    case dsEdit:
    case dsInsert:
        pnlHorizonsInSoilProfiles->SetVisible(false);
        pnlDepthEffects->SetVisible(false);
        lblMessage->SetVisible(true);
        break;
    // Reached both after a post and after a cancel. The horizons are refreshed before the depth
    // factors that hang below them.
    case dsBrowse:
        pnlHorizonsInSoilProfiles->SetVisible(true);
        pnlDepthEffects->SetVisible(true);
        OpenOrRefresh(dmQuelm->tblSoilProfilesxSoilBuildingBlocks);
        OpenOrRefresh(dmQuelm->tblDepthDependentSubstProperties);
        lblMessage->SetVisible(false);
        break;
    // States other than edit, insert and browse end here, for example dsInactive when the profile
    // table is closed while the handler is still attached.
    default:
        MessageDlg("Internal error", mtError, {mbOK}, 0);
        break;
    }
}

// Copies the current profile with its horizons and its rows in the three diffusion tables, all
// matched on SOILPROFILECODE.
void TfrmSoilProfiles::btnCopyClick(TObject*)
{
    TdmQuelm* dm = dmQuelm;
    TCopySpec plan;
    plan.master = dm->tblSoilProfiles;
    plan.keyField = "SOILPROFILECODE";
    plan.nameField = "NAME";
    // The tables that are copied as children are also listed here, so that edits still pending in
    // them are posted before the copy reads their rows.
    plan.postFirst = {dm->tblSoilTortMillington, dm->tblSoilTortCurrie, dm->tblSoilTortTroeh,
                      dm->tblSoilProfilesxSoilBuildingBlocks};
    // posting the copy gives it default relative-diffusion rows; the purge makes way for the
    // source's. Depth-dependent substance properties are not copied.
    plan.children = {{dm->tblSoilTortMillington, "SOILPROFILECODE", true},
                     {dm->tblSoilTortCurrie, "SOILPROFILECODE", true},
                     {dm->tblSoilTortTroeh, "SOILPROFILECODE", true},
                     {dm->tblSoilProfilesxSoilBuildingBlocks, "SOILPROFILECODE", true}};
    CopyRecord(plan);
}

// Opens the building block catalogue at the block that the current horizon uses. The edits are
// posted first, profile before horizon, so a block just picked in the lookup is already in the
// record when its code is read.
void TfrmSoilProfiles::btnSoilBuildingBlocksClick(TObject*)
{
    TdmQuelm* dm = dmQuelm;
    PostPendingEdits(dm->tblSoilProfiles);
    PostPendingEdits(dm->tblSoilProfilesxSoilBuildingBlocks);
    // Moves the shared catalogue table itself, the one the new window is bound to. The result is
    // not tested: when no code matches, Locate leaves the current record where it was.
    dm->tblSoilBuildingBlocks->Locate(
        "SOILBUILDINGBLOCKCODE",
        Variant(ToQString(dm->tblSoilProfilesxSoilBuildingBlocks->FieldByName("SOILBUILDINGBLOCKCODE")->AsString())),
        loCaseInsensitive);
    // The form is created without an owner, which leaves the unique_ptr as the one thing that
    // frees it, after ShowModal returns.
    std::unique_ptr<TfrmSoilBuildingBlocks> form(New<TfrmSoilBuildingBlocks>(nullptr));
    form->ShowModal();
}

void TfrmSoilProfiles::btnTortuositiesClick(TObject*)
{
    Screen->SetCursor(crHourGlass);
    // Profile and horizon are posted before the window opens, so that it does not start with
    // unsaved changes pending behind it.
    PostPendingEdits(dmQuelm->tblSoilProfiles);
    PostPendingEdits(dmQuelm->tblSoilProfilesxSoilBuildingBlocks);
    std::unique_ptr<TfrmTortuosity> form(New<TfrmTortuosity>(nullptr));
    form->ShowModal();
}

// The button sits on pnlDepthEffects, which is hidden while the profile is in edit or insert, so
// the profile is normally in browse state when this runs.
void TfrmSoilProfiles::btnDepthEffectClick(TObject*)
{
    std::unique_ptr<TfrmDepthDependentSubstProperties> form(New<TfrmDepthDependentSubstProperties>(nullptr));
    form->ShowModal();
}
