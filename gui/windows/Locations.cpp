/*
 * Edits locations in a grid and a column of bound fields, and opens further windows for the soil
 * profile, the lower boundary and the drainage of the current one. A data link reports record
 * changes to LocationChanged, which keeps the drainage button and the position in the table of
 * lower boundary kinds in step. The link is attached once the tables are open and detached on
 * closing or destruction, because its callback uses the window. The buttons that open another
 * window first post the location, so that it starts from stored values.
 */
#include "gui/windows/Locations.h"

#include "gui/windows/Boundaries.h"
#include "gui/windows/Drainage.h"
#include "gui/windows/EditorLayout.h"
#include "gui/windows/SoilProfiles.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

using namespace editorlayout;

namespace {

// Hears of every change of the current record of a data source (another record, a post, a
// cancel, a field set by the user).
class TRecordLink : public TDataLink {
public:
    std::function<void()> Changed;
    void RecordChanged(TField*) override
    {
        if (Changed)
            Changed();
    }
    // Opening or closing the table counts as a change too, so the callback may run while the table
    // is closed and must check for that.
    void ActiveChanged() override { RecordChanged(nullptr); }
};

} // namespace

TfrmLocations::TfrmLocations(TComponent* owner) : TEditorForm(owner, "%s - Locations", 310)
{
    SetName("frmLocations");
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetClientWidth(928);
    SetClientHeight(506);
    TDataSource* locations = dmQuelm->dsLocations;

    grpBrowse = Group(this, this, "grpBrowse", " Browse Locations ", 8, 8, 404, 452);
    grdLocations = Grid(this, grpBrowse, "grdLocations", locations,
                        {{"LOCATIONCODE", "Code", 76}, {"NAME", "Name", 116}, {"COUNTRY", "Country", 76},
                         {"MODIFICATIONDATE", "Last modified", 94}},
                        8, 22, 388, 352);
    navLocations = Navigator(this, grpBrowse, "navLocations", locations, 8, 382);
    btnCopy = Button(this, grpBrowse, "btnCopy", "Copy", 8, 414, 80, [this](TObject* s) { btnCopyClick(s); });
    btnComments = Button(this, grpBrowse, "btnComments", "Comments...", 96, 414, 100);
    WireCommentsButton(btnComments, locations);

    grpEdit = Group(this, this, "grpEdit", " Edit Location ", 420, 8, 500, 452);
    const int labelLeft = 10, labelWidth = 206, left = 220;
    // The top of the next row. The helpers below read it, and the order of their calls is the
    // order of the rows on screen.
    int y = 22;
    // Adds a labelled field and moves y on. A non-empty second text makes a two-line label: the
    // field then sits 6 lower, to be centred beside it, and the row takes kTwoLineRow instead of
    // kRow.
    auto edit = [&](TDBEdit** target, const char* name, const char* field, int width, const char* label,
                    const char* second = "") {
        Label(this, grpEdit, label, labelLeft, y, labelWidth, second);
        *target = Edit(this, grpEdit, name, locations, field, left, y + (*second ? 6 : 0), width);
        y += *second ? kTwoLineRow : kRow;
    };
    // Unlike edit, this leaves y where it is, so that a button can join the same row. The caller
    // has to add kRow afterwards, or the next row would be drawn over this one.
    auto lookup = [&](TDBLookupComboBox** target, const char* name, const char* field, TDataSource* list,
                      const char* key, const char* shown, const char* label) {
        Label(this, grpEdit, label, labelLeft, y, labelWidth);
        *target = Lookup(this, grpEdit, name, locations, field, list, key, shown, left, y, 230);
    };
    edit(&edtCode, "edtCode", "LOCATIONCODE", 150, "Code:");
    edit(&edtName, "edtName", "NAME", 266, "Name:");
    edit(&Country, "Country", "COUNTRY", 200, "Country:");
    edit(&edtLongitude, "edtLongitude", "LONGITUDE", 100, "Longitude (dec. degrees,", " East positive):");
    edit(&edtLatitude, "edtLatitude", "LATITUDE", 100, "Latitude (dec. degrees):");
    edit(&edtAltitude, "edtAltitude", "ALTITUDE", 100, "Altitude (m):");
    lookup(&dblupSoilProfileCode, "dblupSoilProfileCode", "SOILPROFILECODE", dmQuelm->dsSoilProfiles,
           "SOILPROFILECODE", "NAME", "Soil Profile:");
    // The lookup runs from 220 to 450, so the button at 456 leaves a gap of 6 and ends at 486,
    // inside the group's width of 500.
    btnSoilProfiles = Button(this, grpEdit, "btnSoilProfiles", "...", left + 236, y - 2, 30,
                             [this](TObject* s) { btnSoilProfilesClick(s); });
    y += kRow;
    lookup(&dblupMeteoStationCode, "dblupMeteoStationCode", "METEOSTATIONCODE", dmQuelm->dsMeteoStations,
           "METEOSTATIONCODE", "NAME", "Meteostation:");
    y += kRow;
    edit(&edtZPndMax, "edtZPndMax", "ZPNDMAX", 100, "Max ponding depth (m):");
    edit(&edtTemLboSta, "edtTemLboSta", "TEMLBOSTA", 100, "Initial soil temperature", "at bottom of profile (C):");
    lookup(&dblupLboNameCode, "dblupLboNameCode", "LBONAMECODE", dmQuelm->dsLboNames, "LBONAMECODE", "DESCRIPTION",
           "Lower boundary:");
    btnLBOs = Button(this, grpEdit, "btnLBOs", "...", left + 236, y - 2, 30, [this](TObject* s) { btnLBOsClick(s); });
    y += kRow;
    cbCalcLateralDrainage = Make<TDBCheckBox>(this, grpEdit, "cbCalcLateralDrainage", labelLeft, y, 200, kControlHeight);
    cbCalcLateralDrainage->SetCaption("Calculate lateral drainage");
    // The field holds the texts "Yes" and "No", and these two lines map them to the box. Other
    // spellings would not be stored or recognised as such.
    cbCalcLateralDrainage->ValueChecked = "Yes";
    cbCalcLateralDrainage->ValueUnchecked = "No";
    cbCalcLateralDrainage->SetDataSource(locations);
    cbCalcLateralDrainage->SetDataField("OPTDRA");
    // The drainage button follows the click at once, before the location is posted.
    cbCalcLateralDrainage->OnClick = [this](TObject* s) { cbCalcLateralDrainageClick(s); };
    btnDrainage = Button(this, grpEdit, "btnDrainage", "Drainage levels ...", left, y - 2, 140,
                         [this](TObject* s) { btnDrainageClick(s); });
    y += kRow;
    edit(&edtThiAirBouLay, "edtThiAirBouLay", "THIAIRBOULAY", 100, "Air boundary layer", "Thickness (m):");

    WireCharacterFilter(edtCode);
    WireNavigator(navLocations, edtCode);

    btnHelp = Button(this, this, "btnHelp", "Help", 756, 472, 75);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 845, 472, 75, [this](TObject* s) { btnCloseClick(s); });

    TablesPostedOnClose = {dmQuelm->tblLocations};
}

TfrmLocations::~TfrmLocations()
{
    // Covers a window destroyed without having been closed. The link is null if the tables were
    // never opened, and detaching it a second time after BeforeCloseDone does no harm.
    if (locationLink_)
        locationLink_->SetDataSource(nullptr);
}

void TfrmLocations::OpenTables()
{
    for (TTable* table : {dmQuelm->tblLocations, dmQuelm->tblSoilProfiles, dmQuelm->tblMeteoStations,
                          dmQuelm->tblLboNames})
        OpenOrRefresh(table);
}

void TfrmLocations::AfterOpenTables()
{
    // The callback is set before the data source, so a notification sent while attaching already
    // reaches it. The direct call at the end sets the first state even if attaching reports
    // nothing.
    auto link = std::make_unique<TRecordLink>();
    link->Changed = [this] { LocationChanged(); };
    link->SetDataSource(dmQuelm->dsLocations);
    locationLink_ = std::move(link);
    LocationChanged();
}

void TfrmLocations::BeforeCloseDone()
{
    // From here on, changes to the table, which outlives the window, no longer reach its controls.
    if (locationLink_)
        locationLink_->SetDataSource(nullptr);
}

void TfrmLocations::LocationChanged()
{
    // This comes before the checks below, so the button also follows the box when there is no
    // location at all.
    cbCalcLateralDrainageClick(this);
    TTable* locations = dmQuelm->tblLocations;
    TTable* kinds = dmQuelm->tblLboNames;
    // Fields can only be read from open tables, and an empty location table has no kind to look
    // for.
    if (!locations->Active() || !kinds->Active() || locations->IsEmpty())
        return;
    const String kind = locations->FieldByName("LBONAMECODE")->AsString();
    // The kind table is moved only when it stands on another record. The comparison and the search
    // both ignore case, so "flux" against "FLUX" causes no move; with an empty kind the table
    // stays where it is.
    if (!kind.empty() && !SameText(kinds->FieldByName("LBONAMECODE")->AsString(), kind))
        kinds->Locate("LBONAMECODE", Variant(ToQString(kind)), loCaseInsensitive);
}

// Serves both the user's click and LocationChanged, so the button has a single rule: enabled
// exactly when the box is checked.
void TfrmLocations::cbCalcLateralDrainageClick(TObject*)
{
    btnDrainage->SetEnabled(cbCalcLateralDrainage->Checked());
}

void TfrmLocations::btnCopyClick(TObject*)
{
    // All eight child tables hang on LOCATIONCODE, so a new table with location data has to be
    // added to the list below to be copied along. The last value is false only for the two series
    // tables, GroundWaterTS and DirichletTS.
    TCopySpec plan;
    plan.master = dmQuelm->tblLocations;
    plan.keyField = "LOCATIONCODE";
    plan.nameField = "NAME";
    plan.resetMorvaSelected = true;
    TdmQuelm* dm = dmQuelm;
    plan.postFirst = {dm->tblLocLboGroundWaters, dm->tblLocLboGroundWaterTS, dm->tblLocLboFluxSines,
                      dm->tblLocLboQHs,          dm->tblLocLboDirichlets,   dm->tblLocLboDirichletTS,
                      dm->tblLocLboHeads};
    // the series go with their heads: purging a head takes its default series rows along
    plan.children = {{dm->tblDrainages, "LOCATIONCODE", true},
                     {dm->tblLocLboGroundWaters, "LOCATIONCODE", true},
                     {dm->tblLocLboGroundWaterTS, "LOCATIONCODE", false},
                     {dm->tblLocLboFluxSines, "LOCATIONCODE", true},
                     {dm->tblLocLboQHs, "LOCATIONCODE", true},
                     {dm->tblLocLboDirichlets, "LOCATIONCODE", true},
                     {dm->tblLocLboDirichletTS, "LOCATIONCODE", false},
                     {dm->tblLocLboHeads, "LOCATIONCODE", true}};
    CopyRecord(plan);
}

void TfrmLocations::btnSoilProfilesClick(TObject*)
{
    // The order matters: posting stores a newly chosen profile, the refresh makes sure the profile
    // table is open, and only then can Locate put it on the location's profile, where the window
    // starts. If the code is not found, the table keeps its position.
    PostPendingEdits(dmQuelm->tblLocations);
    OpenOrRefresh(dmQuelm->tblSoilProfiles);
    dmQuelm->tblSoilProfiles->Locate(
        "SOILPROFILECODE", Variant(ToQString(dmQuelm->tblLocations->FieldByName("SOILPROFILECODE")->AsString())),
        loCaseInsensitive);
    // The form has no owner, so the unique_ptr alone frees it, after ShowModal has returned.
    std::unique_ptr<TfrmSoilProfiles> form(New<TfrmSoilProfiles>(nullptr));
    form->ShowModal();
}

void TfrmLocations::btnLBOsClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblLocations);
    // No Locate is needed here, since LocationChanged has already moved the kind table along with
    // the location.
    std::unique_ptr<TfrmBoundaries> form(New<TfrmBoundaries>(nullptr));
    form->ShowModal();
}

void TfrmLocations::btnDrainageClick(TObject*)
{
    // Reached only with the drainage box checked, as the button is disabled otherwise; the post
    // stores that choice before the levels are shown.
    PostPendingEdits(dmQuelm->tblLocations);
    std::unique_ptr<TfrmDrainage> form(New<TfrmDrainage>(nullptr));
    form->ShowModal();
}
