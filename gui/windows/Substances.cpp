/*
 * Builds a window with a substance grid on the left and five tab pages of bound edits on the
 * right. Two fields of the record, OPTCOFFRECODE and OPTDSPCRP, and one check box decide which of
 * those edits are shown or enabled. ShowSorptionGroup, EnableLiquidContentEdit and
 * EnableCanopyEdits apply these choices, each just for its own page while that page is active.
 * They run when the deciding value changes, through two hidden bound edits and the check box, and
 * again from pgSubstanceChange when the page is opened. OpenTables takes the filter off the shared
 * table but keeps the caller's substance current.
 */
#include "gui/windows/Substances.h"

#include "gui/windows/EditorControls.h"
#include "gui/windows/MetaboliteEditor2.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Dialogs.h"

#include <memory>

using namespace editor;

namespace {

constexpr int kPageLabel = 330; // label column of the pages
constexpr int kValue = 110;     // width of a value edit

// A label of two lines beside a field: the first line level with the field.
void TwoLineLabel(TComponent* owner, TWinControl* parent, const String& first, const String& second, int left,
                  int top, int width)
{
    // The two lines stand 16 apart. For a label with top 22 they come at 23 and 39, next to an
    // edit placed at 26.
    Label(owner, parent, first, left, top + 1, width);
    Label(owner, parent, second, left, top + 17, width);
}

} // namespace

TfrmSubstances::TfrmSubstances(TComponent* owner) : TEditorForm(owner, "%s - Substances", 440)
{
    SetName("frmSubstances");
    SetClientWidth(944);
    SetClientHeight(560);
    Position = poScreenCenter;
    TDataSource* ds = dmQuelm ? dmQuelm->dsSubstances : nullptr;

    grdSubstances = BrowseGrid(this, this, "grdSubstances", ds,
                               {{"SUBSTANCECODE", "Code", 60}, {"NAME", "Name", 150}, {"ISPARENT", "Parent", 50},
                                {"MOLMAS", "Molar Mass", 80}},
                               8, 8, 384, 448);
    DBNavigator = Navigator(this, this, "DBNavigator", ds, 8, 464);
    btnCopy = Button(this, this, "btnCopy", "Copy", 8, 496, 80);
    btnTransformationScheme = Button(this, this, "btnTransformationScheme", "Transformation Scheme...", 96, 496, 200);
    btnHelp = Button(this, this, "btnHelp", "Help", 754, 528, 90);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 846, 528, 90);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };

    pgSubstance = Make<TPageControl>(this, this, "pgSubstance", 400, 8, 536, 512);
    // Adds a page to pgSubstance, which must therefore exist already. The form owns the sheet, and
    // the tabs appear in the order of these calls.
    auto page = [this](const char* name, const char* caption, int help) {
        auto* sheet = new TTabSheet(this);
        sheet->SetName(name);
        sheet->SetCaption(caption);
        sheet->HelpContext = help;
        sheet->SetPageControl(pgSubstance);
        return sheet;
    };
    tsGeneral = page("tsGeneral", " General ", 442);
    tsFreundlich = page("tsFreundlich", "  Freundlich sorption ", 444);
    // The names of two sheets differ from what they carry: tsPartitioning is the transformation
    // page and tsHalflife the crop page.
    tsPartitioning = page("tsPartitioning", "Transformation", 446);
    tsDiffusion = page("tsDiffusion", " Diffusion ", 448);
    tsHalflife = page("tsHalflife", "Crop", 449);
    pgSubstance->SetActivePage(tsGeneral);
    pgSubstance->OnChange = [this](TObject* sender) { pgSubstanceChange(sender); };

    // These calls create the edits, check boxes and groups that the wiring further down uses, so
    // they have to come first.
    CreateGeneralPage();
    CreateFreundlichPage();
    CreateTransformationPage();
    CreateDiffusionPage();
    CreateCropPage();

    // An invisible edit that serves as a change detector: bound to the option field, its OnChange
    // runs when the displayed value changes, whether the user picks another option or moves to
    // another substance. edtChangeDetect2 does the same for the canopy option.
    edtChangeDetect = Edit(this, this, "edtChangeDetect", ds, "OPTCOFFRECODE", 0, 0, 10);
    edtChangeDetect->SetVisible(false);
    edtChangeDetect->OnChange = [this](TObject*) { ShowSorptionGroup(); };
    edtChangeDetect2 = Edit(this, this, "edtChangeDetect2", ds, "OPTDSPCRP", 0, 0, 10);
    edtChangeDetect2->SetVisible(false);
    edtChangeDetect2->OnChange = [this](TObject*) { EnableCanopyEdits(); };

    WireNavigator(DBNavigator, edtCode);
    // an insert shows the general page first, so that the code edit can take the focus
    auto focusAfterInsert = DBNavigator->OnClick;
    DBNavigator->OnClick = [this, focusAfterInsert](TObject* sender, TNavigateBtn button) {
        if (button == nbInsert)
            pgSubstance->SetActivePage(tsGeneral);
        focusAfterInsert(sender, button);
    };
    WireCharacterFilter(edtCode);
    btnCopy->OnClick = [this](TObject* sender) { btnCopyClick(sender); };
    btnTransformationScheme->OnClick = [this](TObject* sender) { btnTransformationSchemeClick(sender); };
    if (ds)
        WireCommentsButton(btnComments, ds);
    TablesPostedOnClose = {dmQuelm ? dmQuelm->tblSubstances : nullptr};
}

void TfrmSubstances::CreateGeneralPage()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsSubstances : nullptr;
    TFieldColumn rows(this, tsGeneral, 12, 16, kPageLabel, kValue);
    edtCode = rows.Edit("edtCode", "Code:", ds, "SUBSTANCECODE", 80);
    edtName = rows.Edit("edtName", "Name:", ds, "NAME", 180);
    // The check box is placed by hand at the column's current position. Check knows nothing of the
    // column, so Skip makes room for it before the next edit; the transformation page does the
    // same.
    chkbxIsParent = Check(this, tsGeneral, "chkbxIsParent", "Parent", ds, "ISPARENT", rows.FieldLeft(), rows.Top());
    rows.Skip(kRowStep);
    rows.Edit("dbedtMolMas", "Molar mass (g mol-1):", ds, "MOLMAS");
    rows.Edit("dbedtPreVapRef", "Saturated vapour pressure (Pa):", ds, "PREVAPREF");
    rows.Edit("dbedtTemRefVap", "measured at (C):", ds, "TEMREFVAP");
    rows.Edit("dbedtSlbWatRef", "Solubility in water (mg L-1):", ds, "SLBWATREF");
    rows.Edit("dbedtTemRefSlb", "measured at (C):", ds, "TEMREFSLB");
    rows.Edit("dbedtMolEntSlb", "Molar enthalpy of dissolution (kJ mol-1):", ds, "MOLENTSLB");
    rows.Edit("dbedtMolEntVap", "Molar enthalpy of vaporisation (kJ mol-1):", ds, "MOLENTVAP");
    rows.Skip(8);
    btnComments = Button(this, tsGeneral, "btnComments", "Comments...", rows.FieldLeft(), rows.Top(), 100);
}

// Lays out the sorption page, including three alternative groups of which ShowSorptionGroup makes
// at most one visible.
void TfrmSubstances::CreateFreundlichPage()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsSubstances : nullptr;
    TDataSource* options = dmQuelm ? dmQuelm->dsOptCofFres : nullptr;
    TFieldColumn top(this, tsFreundlich, 12, 12, 70, 220);
    cmbOptCofFre = top.Lookup("cmbOptCofFre", "Option:", ds, "OPTCOFFRECODE", options, "OPTCOFFRECODE", "NAME");

    auto* equilibrium = Group(this, tsFreundlich, "grpbxEquilibrium", " Equilibrium sorption ", 8, 44, 512, 236);
    TFieldColumn enthalpy(this, equilibrium, 10, 22, kPageLabel, kValue);
    enthalpy.Edit("dbedtMolEntSor", "Molar enthalpy of sorption (kJ mol-1):", ds, "MOLENTSOR");

    // The three alternative groups share this top and the same left edge, lying on top of one
    // another. The tallest, pH-dependent with 176, ends at 226 and sets the height needed in the
    // surrounding group of 236.
    const int groupTop = 50;
    const int groupWidth = 492;
    grpbxPHIndependent = Group(this, equilibrium, "grpbxPHIndependent", " pH - independent ", 10, groupTop, groupWidth, 90);
    TwoLineLabel(this, grpbxPHIndependent, "Kom (coef. for sorption on", "org. matter (L kg-1):", 10, 22, 300);
    Edit(this, grpbxPHIndependent, "dbedtKomEql", ds, "KOMEQL", 320, 26, kValue);
    Label(this, grpbxPHIndependent, "measured at (C):", 10, 61, 300);
    // TEMREFSOR has an edit in each of the three groups. They are separate controls on one field,
    // so the temperature stays the same when the option changes.
    Edit(this, grpbxPHIndependent, "dbedtTemRefSorIndependent", ds, "TEMREFSOR", 320, 58, kValue);

    grpbxPHDependent = Group(this, equilibrium, "grpbxPHDependent", " pH - dependent ", 10, groupTop, groupWidth, 176);
    TwoLineLabel(this, grpbxPHDependent, "Kom - acid (coef. for sorption", "on org. matter) (L kg-1):", 10, 20, 300);
    Edit(this, grpbxPHDependent, "dbedtKomEqlAcid", ds, "KOMEQLACID", 320, 24, kValue);
    TwoLineLabel(this, grpbxPHDependent, "Kom - base (coef. for sorption", "on org. matter) (L kg-1):", 10, 56, 300);
    Edit(this, grpbxPHDependent, "dbedtKomEqlBase", ds, "KOMEQLBASE", 320, 60, kValue);
    // Left edge 10 plus a label width of 310 brings these edits to 320, in line with the two
    // placed by hand above.
    TFieldColumn dependent(this, grpbxPHDependent, 10, 94, 310, kValue);
    dependent.Edit("dbedtPKa", "pKa (-):", ds, "PKA");
    dependent.Edit("dbedtPHCorrection", "pH correction (-):", ds, "PHCORRECTION");
    dependent.Edit("dbedtTemRefSorDependent", "measured at (C):", ds, "TEMREFSOR");

    grpbxKfUserDefined = Group(this, equilibrium, "grpbxKfUserDefined", " Kf User Defined ", 10, groupTop, groupWidth, 80);
    TFieldColumn user(this, grpbxKfUserDefined, 10, 22, 310, kValue);
    user.Edit("dbedtKSorEql", "Kf (Coef. for sorption) (L kg-1):", ds, "KSOREQL");
    user.Edit("dbedtTemRefSorUser", "measured at (C):", ds, "TEMREFSOR");
    // No group shows until ShowSorptionGroup has read the option of a substance.
    for (TGroupBox* group : {grpbxPHIndependent, grpbxPHDependent, grpbxKfUserDefined})
        group->SetVisible(false);

    auto* reference = Group(this, tsFreundlich, "grpbxEquilibrium2", " Equilibrium sorption ", 8, 288, 512, 82);
    TFieldColumn freundlich(this, reference, 10, 22, kPageLabel + 30, kValue);
    freundlich.Edit("dbedtConLiqRef", "Reference concentration in liquid phase (mg L-1):", ds, "CONLIQREF");
    freundlich.Edit("dbedtExpFre", "Freundlich sorption exponent (-):", ds, "EXPFRE");

    auto* nonEquilibrium = Group(this, tsFreundlich, "grpbxNonEquilibrium", " Non-equilibrium sorption ", 8, 378, 512, 82);
    TFieldColumn neq(this, nonEquilibrium, 10, 22, kPageLabel + 30, kValue);
    neq.Edit("dbedtCofDesRat", "Desorption rate coefficient (d-1):", ds, "COFDESRAT");
    neq.Edit("dbedtFacSorNeqEql", "Factor relating CofFreNeq and CofFreEql (-):", ds, "FACSORNEQEQL");
}

void TfrmSubstances::CreateTransformationPage()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsSubstances : nullptr;
    auto* group = Group(this, tsPartitioning, "grpbxTransformation", " Transformation ", 8, 8, 512, 196);
    TFieldColumn rows(this, group, 10, 22, kPageLabel + 30, kValue);
    rows.Edit("dbedtMolEntTra", "Molar activation energy (kJ mol-1):", ds, "MOLENTTRA");
    rows.Edit("dbedtDt50Ref", "Half-life (d):", ds, "DT50REF");
    rows.Edit("dbedtTemRefTra", "measured at (C):", ds, "TEMREFTRA");
    rows.Caption("Optimum moisture conditions (pF 2 or wetter):");
    chkbxOptCntLiqTraRef =
        Check(this, group, "chkbxOptCntLiqTraRef", "", ds, "OPTCNTLIQTRAREF", rows.FieldLeft(), rows.Top(), 24);
    // Ticking the box means optimum moisture, in which case the liquid content below does not
    // apply; the click enables or disables that edit at once.
    chkbxOptCntLiqTraRef->OnClick = [this](TObject*) { EnableLiquidContentEdit(); };
    rows.Skip(kRowStep);
    dbedtCntLiqTraRef = rows.Edit("dbedtCntLiqTraRef", "Liquid content in incubation experiment (kg kg-1):", ds,
                                  "CNTLIQTRAREF");
    rows.Edit("dbedtExpLiqTra", "Exponent for the effect of liquid (-):", ds, "EXPLIQTRA");
}

void TfrmSubstances::CreateDiffusionPage()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsSubstances : nullptr;
    auto* group = Group(this, tsDiffusion, "grpbxDiffusion", "Diffusion of solute in liquid and gas phases ", 8, 8,
                        512, 110);
    TFieldColumn rows(this, group, 10, 22, kPageLabel + 30, kValue);
    rows.Edit("dbedtTemRefDif", "Reference temperature for diffusion (C):", ds, "TEMREFDIF");
    rows.Edit("dbedtCofDifWatRef", "Reference diffusion coefficient in water (m2 d-1):", ds, "COFDIFWATREF");
    rows.Edit("dbedtCofDifAirRef", "Reference diffusion coefficient in air (m2 d-1):", ds, "COFDIFAIRREF");
}

// Lays out the crop page. The Lumped and Specified groups both stay visible, and EnableCanopyEdits
// enables the edits of the one that the option selects.
void TfrmSubstances::CreateCropPage()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsSubstances : nullptr;
    TDataSource* options = dmQuelm ? dmQuelm->dsOptDspCrps : nullptr;
    auto* canopy = Group(this, tsHalflife, "grpbxCanopy", " Canopy processes ", 8, 8, 512, 290);
    TwoLineLabel(this, canopy, "Canopy process", "option:", 10, 20, 200);
    cmbOptDspCrp = Lookup(this, canopy, "cmbOptDspCrp", ds, "OPTDSPCRP", options, "OPTDSPCRP", "OPTDSPCRP", 220, 24, 150);
    TFieldColumn wash(this, canopy, 10, 58, kPageLabel, kValue);
    wash.Edit("dbedtFacWasCrp", "Wash-off factor (m-1):", ds, "FACWASCRP");

    auto* lumped = Group(this, canopy, "grpbxLumped", " Lumped ", 10, 88, 492, 54);
    // The label column is 10 narrower than the one used directly in the canopy group, which makes
    // up for this group's own offset of 10 and keeps the value edits in one vertical line. The
    // Specified group does likewise.
    TFieldColumn lump(this, lumped, 10, 22, kPageLabel - 10, kValue);
    edtDt50DspCrp = lump.Edit("edtDt50DspCrp", "Half-life at crop surface (d):", ds, "DT50DSPCRP");

    auto* specified = Group(this, canopy, "grpbxSpecified", " Specified ", 10, 148, 492, 132);
    Label(this, specified, "Half-life due to:", 10, 22);
    TFieldColumn specifiedColumn(this, specified, 10, 42, kPageLabel - 10, kValue);
    edtDt50PenCrp = specifiedColumn.Edit("edtDt50PenCrp", "- Penetration (d):", ds, "DT50PENCRP");
    edtDt50VolCrp = specifiedColumn.Edit("edtDt50VolCrp", "- Volatilization (d):", ds, "DT50VOLCRP");
    edtDt50TraCrp = specifiedColumn.Edit("edtDt50TraCrp", "- Transformation (d):", ds, "DT50TRACRP");

    auto* root = Group(this, tsHalflife, "grpbxRoot", " Root processes ", 8, 306, 512, 56);
    TFieldColumn uptake(this, root, 10, 22, kPageLabel, kValue);
    uptake.Edit("dbedtFacUpt", "Coefficient for uptake by plant (-):", ds, "FACUPT");
}

void TfrmSubstances::OpenTables()
{
    // every substance, parents and metabolites (the main window shows parents only); the
    // substance that the caller chose stays the current one
    TTable* substances = dmQuelm->tblSubstances;
    // The code is read before Close, since the field cannot be read afterwards. With the table not
    // yet open there is no current substance, and the Locate below is skipped.
    const String current = substances->Active() ? substances->FieldByName("SUBSTANCECODE")->AsString() : String();
    substances->Close();
    // Switched off while the table is closed, so the Open that follows already delivers the
    // metabolites too.
    substances->SetFiltered(false);
    substances->Open();
    if (!current.empty())
        substances->Locate("SUBSTANCECODE", Variant(ToQString(current)), loCaseInsensitive);
    OpenOrRefresh(dmQuelm->tblOptCofFres);
    OpenOrRefresh(dmQuelm->tblOptDspCrps);
}

// Starts each opening on the general page, whichever page was active before.
void TfrmSubstances::AfterOpenTables()
{
    pgSubstance->SetActivePage(tsGeneral);
    AttachScrollRule(dmQuelm->tblSubstances, "SUBSTANCECODE", {btnCopy, btnTransformationScheme, pgSubstance});
}

// Selects a page from code and then calls the change handler itself, so the page's controls are
// brought up to date without relying on OnChange firing for a change made in code.
void TfrmSubstances::ShowPage(TTabSheet* page)
{
    pgSubstance->SetActivePage(page);
    pgSubstanceChange(pgSubstance);
}

// Brings the page just opened up to date. The three methods called here return early while their
// page is not active, so a substance or option changed in the meantime has not reached the page's
// controls yet. The general and diffusion pages have no controls that depend on an option.
void TfrmSubstances::pgSubstanceChange(TObject*)
{
    TTabSheet* page = pgSubstance->ActivePage();
    if (page == tsFreundlich)
        ShowSorptionGroup();
    else if (page == tsPartitioning)
        EnableLiquidContentEdit();
    else if (page == tsHalflife)
        EnableCanopyEdits();
}

// Shows the sorption group that belongs to the option of the current substance. Called by
// edtChangeDetect and on opening the page.
void TfrmSubstances::ShowSorptionGroup()
{
    // The page test comes first, so dmQuelm is not touched while another page is active. The
    // Active test is needed because the hidden edit can also report a change while the table is
    // closed, as in the middle of OpenTables, when the field cannot be read.
    if (pgSubstance->ActivePage() != tsFreundlich || !dmQuelm->tblSubstances->Active())
        return;
    // Only a group whose option is no longer chosen is hidden: the group shown stays as it is,
    // so that a field of it keeps the focus while the user types (this runs whenever the record
    // is shown again, also when it goes into edit at the first key).
    // An option not chosen yet (a new substance, an empty field) shows none of the groups.
    const String option = UpperCase(dmQuelm->tblSubstances->FieldByName("OPTCOFFRECODE")->AsString());
    // The option is compared in upper case, so the spelling in the table may vary: "pH-dependent"
    // becomes "PH-DEPENDENT" and shows the second group while the other two are hidden.
    grpbxPHIndependent->SetVisible(option == "PH-INDEPENDENT");
    grpbxPHDependent->SetVisible(option == "PH-DEPENDENT");
    grpbxKfUserDefined->SetVisible(option == "USERDEFINED");
}

// Works from the check box and not from the field, so it follows a click that has not been posted
// yet and needs no open table.
void TfrmSubstances::EnableLiquidContentEdit()
{
    if (pgSubstance->ActivePage() != tsPartitioning)
        return;
    EnableDBEdit(dbedtCntLiqTraRef, !chkbxOptCntLiqTraRef->Checked());
}

// Called by edtChangeDetect2 and on opening the page, with the same two guards as
// ShowSorptionGroup.
void TfrmSubstances::EnableCanopyEdits()
{
    if (pgSubstance->ActivePage() != tsHalflife || !dmQuelm->tblSubstances->Active())
        return;
    const String option = UpperCase(dmQuelm->tblSubstances->FieldByName("OPTDSPCRP")->AsString());
    // LUMPED enables the single half-life and disables the three separate ones, SPECIFIED does the
    // reverse, and with any other text all four are disabled.
    EnableDBEdit(edtDt50DspCrp, option == "LUMPED");
    for (TDBEdit* edit : {edtDt50PenCrp, edtDt50VolCrp, edtDt50TraCrp})
        EnableDBEdit(edit, option == "SPECIFIED");
}

// Copies the current substance together with the transformation rows that have it as
// SUBSTANCECODEIN.
void TfrmSubstances::btnCopyClick(TObject*)
{
    TCopySpec plan;
    plan.master = dmQuelm->tblSubstances;
    plan.keyField = "SUBSTANCECODE";
    plan.nameField = "NAME";
    // The new record gets this fixed code instead of one derived from the source. A second copy
    // would need the same key while the first still carries it, which is why the user is told to
    // rename the substance.
    plan.fixedKey = "copy";
    plan.postFirst = {dmQuelm->tblSubstanceTransformations};
    plan.children = {{dmQuelm->tblSubstanceTransformations, "SUBSTANCECODEIN"}};
    CopyRecord(plan);
    MessageDlg("It is a good idea to rename your Substance, otherwise future copying will fail.", mtInformation,
               {mbOK}, 0);
}

void TfrmSubstances::btnTransformationSchemeClick(TObject*)
{
    // Saves the substance first, so that the scheme editor does not open with its changes still
    // pending.
    PostPendingEdits(dmQuelm->tblSubstances);
    // Created without an owner and held by the unique_ptr, so the editor is freed on leaving this
    // method, once ShowModal has returned.
    std::unique_ptr<TfrmMetaboliteEditor2> editor(New<TfrmMetaboliteEditor2>(nullptr));
    editor->ShowModal();
}
