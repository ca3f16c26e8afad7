/*
 * Builds the window in two stages. The constructor creates the controls and binds them to the data
 * sources of dmQuelm, without opening a table itself. OpenTables then opens the tables behind
 * those sources, and AfterOpenTables aligns the list of boundary kinds with the current location
 * before it picks the page and enables the comments buttons. That order matters, because both last
 * steps read records or fields of open tables. The two import handlers check for a lock and leave
 * the reading of the file to the data module.
 */
#include "gui/windows/Boundaries.h"

#include "gui/windows/EditorLayout.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Dialogs.h"

using namespace editorlayout;

namespace {

const char* const kLockedImportText = "Data cannot be imported for a predefined record";

// A comments button edits the field "Comments" of its record; a table without that field
// has nothing to edit, and its button stays disabled rather than fail on every press.
void EnableCommentsButton(TButton* button, TDataSource* source)
{
    // The tests run from left to right, so a source without a data set is not dereferenced and a
    // closed one is not searched. FindField gives null for a field that is absent, where
    // FieldByName would raise an exception.
    TDataSet* data = source->DataSet();
    button->SetEnabled(data && data->Active() && data->FindField("Comments"));
}

} // namespace

// dmQuelm must exist before this window is created, since its data sources are read here without a
// test for null.
TfrmBoundaries::TfrmBoundaries(TComponent* owner) : TEditorForm(owner, "%s - Lower Boundary Conditions", 360)
{
    SetName("frmBoundaries");
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetClientWidth(1090);
    SetClientHeight(430);
    TdmQuelm* dm = dmQuelm;

    // The description comes from the current record of the list of kinds, which AfterOpenTables
    // moves. It is read-only because typing here would rename the kind in that shared list, not
    // choose another one for the location.
    Label(this, this, "Selected Lower Boundary Condition:", 8, 8, 230);
    edtLBO = Edit(this, this, "edtLBO", dm->dsLboNames, "DESCRIPTION", 242, 8, 380);
    edtLBO->SetReadOnly(true);
    edtLBO->SetColor(clBtnFace);

    pgLBO = Make<TPageControl>(this, this, "pgLBO", 8, 38, 1074, 350);
    auto page = [this](const char* name, const char* caption) {
        auto* sheet = new TTabSheet(this);
        sheet->SetName(name);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pgLBO);
        return sheet;
    };
    tsGrwLev = page("tsGrwLev", "Time dependent groundwater level");
    tsFlux = page("tsFlux", "Sine function");
    tsCauchy = page("tsCauchy", "Cauchy");
    tsFncGrwLev = page("tsFncGrwLev", "Flux boundary condition");
    tsDirichlet = page("tsDirichlet", "Pressure head lower boundary conditions");
    tsZeroFlux = page("tsZeroFlux", " Zero flux ");
    tsFreeDrain = page("tsFreeDrain", " Free drainage ");
    tsLysimeter = page("tsLysimeter", " Lysimeter ");

    // The sheets must exist by now, as they become the parents of what is built here. The flag
    // picks the groundwater sources and names when true, the pressure-head ones when false.
    BuildSeriesPage(tsGrwLev, true);
    BuildSeriesPage(tsDirichlet, false);

    // The pages of one record each: a comments button, then the labelled fields.
    const int labelWidth = 300, left = 320;
    // Both lambdas below hold y by reference and move it down one row per field, so the order of
    // the calls is the order on the page. Each page sets it back to 44, below its comments button:
    // the three fields of the sine page stand at 44, 44 + kRow and 44 + 2 * kRow.
    int y = 0;
    auto edit = [&](TTabSheet* sheet, TDBEdit** target, const char* name, TDataSource* source, const char* field,
                    const char* label) {
        Label(this, sheet, label, 8, y, labelWidth);
        *target = Edit(this, sheet, name, source, field, left, y, 120);
        y += kRow;
    };
    // DATEINYEAR is both the key and the text shown, so the day stored in the record is the very
    // text picked from the list.
    auto dayInYear = [&](TTabSheet* sheet, TDBLookupComboBox** target, const char* name, TDataSource* source,
                         const char* field, const char* label) {
        Label(this, sheet, label, 8, y, labelWidth);
        *target = Lookup(this, sheet, name, source, field, dm->dsDateTimeCounting, "DATEINYEAR", "DATEINYEAR", left,
                         y, 120);
        (*target)->WholeEntriesOnly = true; // a day is typed whole: "31 A" is none
        y += kRow;
    };

    btnFluxComments = Button(this, tsFlux, "btnFluxComments", "Comments...", 8, 8, 100);
    // Only the wiring is done here. Whether the button is enabled is settled in AfterOpenTables,
    // once the table is open and its fields can be looked up.
    WireCommentsButton(btnFluxComments, dm->dsLocLboFluxSines);
    y = 44;
    edit(tsFlux, &edtFlvLiqLboAvg, "edtFlvLiqLboAvg", dm->dsLocLboFluxSines, "FLVLIQLBOAVG",
         "Average annual lower boundary flux (m.a-1):");
    edit(tsFlux, &edtFlvLiqLboAmp, "edtFlvLiqLboAmp", dm->dsLocLboFluxSines, "FLVLIQLBOAMP",
         "Amplitude of lower boundary flux (m.a-1):");
    dayInYear(tsFlux, &dblupDateInYrFlvLiqLboMax, "dblupDateInYrFlvLiqLboMax", dm->dsLocLboFluxSines,
              "DATEINYRFLVLIQLBOMAX", "Day when flux is at its maximum:");

    btnCauchyComments = Button(this, tsCauchy, "btnCauchyComments", "Comments...", 8, 8, 100);
    WireCommentsButton(btnCauchyComments, dm->dsLocLboHeads);
    y = 44;
    // This lookup stores a code but shows a name, so it fits neither lambda and is placed by hand.
    // It must therefore advance y itself, or the drainage base would be drawn over it.
    Label(this, tsCauchy, "Shape type of groundwater level:", 8, y, labelWidth);
    dblupOptShapeGrwLev = Lookup(this, tsCauchy, "dblupOptShapeGrwLev", dm->dsLocLboHeads, "OPTSHAPEGRWLEV",
                                 dm->dsOptShapeGrwLevs, "OPTSHAPEGRWLEVCODE", "NAME", left, y, 160);
    y += kRow;
    edit(tsCauchy, &edtHeaDraBase, "edtHeaDraBase", dm->dsLocLboHeads, "HEADRABASE",
         "Drainage base to correct GWL (m):");
    edit(tsCauchy, &edtRstAqt, "edtRstAqt", dm->dsLocLboHeads, "RSTAQT", "Resistance of aquitard (d):");
    edit(tsCauchy, &edtHeaAqfAvg, "edtHeaAqfAvg", dm->dsLocLboHeads, "HEAAQFAVG",
         "Mean hydraulic head of aquifer (m):");
    edit(tsCauchy, &edtHeaAqfAmp, "edtHeaAqfAmp", dm->dsLocLboHeads, "HEAAQFAMP",
         "Amplitude of aquifer hydraulic head (m):");
    dayInYear(tsCauchy, &dblupDateInYrHeaAqfMax, "dblupDateInYrHeaAqfMax", dm->dsLocLboHeads, "DATEINYRHEAAQFMAX",
              "Day number with top hydraulic head:");

    btnFncGrwLevComments = Button(this, tsFncGrwLev, "btnFncGrwLevComments", "Comments...", 8, 8, 100);
    WireCommentsButton(btnFncGrwLevComments, dm->dsLocLboQHs);
    y = 44;
    edit(tsFncGrwLev, &edtCofFncGrwLev, "edtCofFncGrwLev", dm->dsLocLboQHs, "COFFNCGRWLEV",
         "Coefficient in Q(h) relationship (m d-1):");
    edit(tsFncGrwLev, &edtExpFncGrwLev, "edtExpFncGrwLev", dm->dsLocLboQHs, "EXPFNCGRWLEV",
         "Exponent in Q(h) relationship (m-1):");

    Label(this, tsZeroFlux, "No additional inputs required.", 8, 8, 300);
    Label(this, tsFreeDrain, "No additional input required.", 8, 8, 300);
    Label(this, tsLysimeter, "No additional input required.", 8, 8, 300);

    btnHelp = Button(this, this, "btnHelp", "Help", 926, 398, 75);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 1007, 398, 75, [this](TObject* s) { btnCloseClick(s); });

    // These are the seven tables whose records the pages edit. The lookup tables for shapes, days
    // and kinds are left out, since the window only reads them. A page bound to a further table
    // needs that table here and in OpenTables.
    TablesPostedOnClose = {dm->tblLocLboGroundWaters, dm->tblLocLboGroundWaterTS, dm->tblLocLboFluxSines,
                           dm->tblLocLboQHs,          dm->tblLocLboDirichlets,   dm->tblLocLboDirichletTS,
                           dm->tblLocLboHeads};
}

// Builds the same layout for either series. The controls are held in locals first and handed to
// the members of the chosen kind at the end, so a change of layout reaches both pages at once.
void TfrmBoundaries::BuildSeriesPage(TTabSheet* sheet, bool groundwater)
{
    TdmQuelm* dm = dmQuelm;
    TDataSource* head = groundwater ? dm->dsLocLboGroundWaters : dm->dsLocLboDirichlets;
    TDataSource* series = groundwater ? dm->dsLocLboGroundWaterTS : dm->dsLocLboDirichletsTS;
    const char* valueField = groundwater ? "GRWLEV" : "MVALUE";

    // There are two levels of comments: this button belongs to the head record of the series, the
    // one under the grid to the current row.
    TButton* headComments =
        Button(this, sheet, groundwater ? "btnGrwLevComments" : "btnDirichletComments", "Comments...", 8, 8, 100);
    WireCommentsButton(headComments, head);

    TGroupBox* browse = Group(this, sheet, groundwater ? "grpGrwLevBrowse" : "grpDirichletBrowse",
                              " Browse Time Series ", 8, 40, 360, 280);
    // The grid, its navigator and the edit fields on the right share one data source, so selecting
    // a row in the grid brings that row into the fields.
    TDBGrid* grid = Grid(this, browse, groundwater ? "grdGrwLevTS" : "grdDirichletTS", series,
                         {{"MDATE", "Date", 110}, {valueField, groundwater ? "Grw level (cm)" : "Value (cm)", 110}},
                         8, 22, 344, 178);
    TDBNavigator* navigator = Navigator(this, browse, groundwater ? "DBNavigator1" : "DBNavigator2", series, 8, 208);
    TButton* rowComments = Button(this, browse, groundwater ? "btnGrwLevTSComments" : "btnDirichletTSComments",
                                  "Comments...", 8, 242, 100);
    WireCommentsButton(rowComments, series);
    TButton* import = Button(this, browse, groundwater ? "btnImportGrwlev" : "btnImportPressureHeadLBO",
                             "Import Datafile...", 116, 242, 130);

    TGroupBox* editGroup = Group(this, sheet, groundwater ? "grpGrwLevEdit" : "grpDirichletEdit",
                                 " Edit Time Series ", 376, 40, 360, 96);
    Label(this, editGroup, groundwater ? "Groundwaterlevel (cm):" : "Pressure Head (cm):", 10, 22, 160);
    TDBEdit* value = Edit(this, editGroup, groundwater ? "edtGrwLev" : "edtMValue", series, valueField, 180, 22, 120);
    Label(this, editGroup, "Date in Year:", 10, 50, 160);
    TDBEdit* date =
        Edit(this, editGroup, groundwater ? "edtGrwLevDate" : "edtDirichletDate", series, "MDATE", 180, 50, 120);

    WireNavigator(navigator);
    // Each branch must fill its own set of members. AfterOpenTables later uses the comments
    // buttons of both pages without a test for null, so one left out here would crash there.
    if (groundwater) {
        // this navigator asks its own delete question before the data module's
        navigator->ConfirmDelete = true;
        btnGrwLevComments = headComments;
        grdGrwLevTS = grid;
        DBNavigator1 = navigator;
        btnGrwLevTSComments = rowComments;
        btnImportGrwlev = import;
        edtGrwLev = value;
        edtGrwLevDate = date;
        import->OnClick = [this](TObject* s) { btnImportGrwlevClick(s); };
    } else {
        btnDirichletComments = headComments;
        grdDirichletTS = grid;
        DBNavigator2 = navigator;
        btnDirichletTSComments = rowComments;
        btnImportPressureHeadLBO = import;
        edtMValue = value;
        edtDirichletDate = date;
        import->OnClick = [this](TObject* s) { btnImportPressureHeadLBOClick(s); };
    }
}

// The list of kinds is not opened here but in AfterOpenTables, right before it is positioned.
void TfrmBoundaries::OpenTables()
{
    TdmQuelm* dm = dmQuelm;
    for (TTable* table : {dm->tblLocLboDirichlets, dm->tblLocLboDirichletTS, dm->tblLocLboFluxSines,
                          dm->tblLocLboGroundWaters, dm->tblLocLboGroundWaterTS, dm->tblLocLboHeads, dm->tblLocLboQHs,
                          dm->tblOptShapeGrwLevs, dm->tblDateTimeCounting})
        OpenOrRefresh(table);
}

void TfrmBoundaries::AfterOpenTables()
{
    TdmQuelm* dm = dmQuelm;
    // the kind shown is the location's own, also when the window is opened on its own
    TTable* locations = dm->tblLocations;
    TTable* kinds = dm->tblLboNames;
    OpenOrRefresh(kinds);
    // Without a current location there is no kind to look for, and the list stays on the record it
    // is at.
    if (locations->Active() && !locations->IsEmpty()) {
        const String kind = locations->FieldByName("LBONAMECODE")->AsString();
        // Case is ignored both here and in the search, so "Flux" and "FLUX" count as the same kind
        // and the list is not moved needlessly.
        if (!SameText(kinds->FieldByName("LBONAMECODE")->AsString(), kind))
            kinds->Locate("LBONAMECODE", Variant(ToQString(kind)), loCaseInsensitive);
    }
    // Must follow the search above, because the page is chosen from the current record of the list
    // of kinds, not from the location.
    SelectLboPage();
    const std::pair<TButton*, TDataSource*> comments[] = {
        {btnGrwLevComments, dm->dsLocLboGroundWaters}, {btnGrwLevTSComments, dm->dsLocLboGroundWaterTS},
        {btnFluxComments, dm->dsLocLboFluxSines},      {btnCauchyComments, dm->dsLocLboHeads},
        {btnFncGrwLevComments, dm->dsLocLboQHs},       {btnDirichletComments, dm->dsLocLboDirichlets},
        {btnDirichletTSComments, dm->dsLocLboDirichletsTS}};
    for (const auto& [button, source] : comments)
        EnableCommentsButton(button, source);
}

// The code is put in upper case to match the table below: "Cauchy" becomes "CAUCHY" and opens
// tsCauchy. With a closed table the code is empty, and an empty or unknown code matches no entry,
// which leaves the active page as it was. A new kind needs an entry here as well as its sheet.
void TfrmBoundaries::SelectLboPage()
{
    const std::pair<const char*, TTabSheet*> pages[] = {
        {"GRWLEV", tsGrwLev},       {"FLUX", tsFlux},         {"CAUCHY", tsCauchy},         {"FNCGRWLEV", tsFncGrwLev},
        {"DIRICHLET", tsDirichlet}, {"ZEROFLUX", tsZeroFlux}, {"FREEDRAIN", tsFreeDrain}, {"LYSIMETER", tsLysimeter}};
    TTable* kinds = dmQuelm->tblLboNames;
    const String kind = kinds->Active() ? UpperCase(kinds->FieldByName("LBONAMECODE")->AsString()) : String();
    for (const auto& [code, sheet] : pages)
        if (kind == code) {
            pgLBO->SetActivePage(sheet);
            break;
        }
    if (pgLBO->Visible())
        pgLBO->SetFocus();
}

void TfrmBoundaries::btnImportGrwlevClick(TObject*)
{
    // The lock is asked of the head record, not of the series rows, and before the import starts,
    // so a predefined boundary keeps its series.
    if (dmQuelm->IsRecordLocked(dmQuelm->tblLocLboGroundWaters)) {
        MessageDlg(kLockedImportText, mtError, {mbOK}, 0);
        return;
    }
    dmQuelm->ImportGroundwaterLevels(dmQuelm->tblLocations->FieldByName("LOCATIONCODE")->AsString());
}

void TfrmBoundaries::btnImportPressureHeadLBOClick(TObject*)
{
    // Tests the pressure-head table, not the groundwater one: each import is barred by the lock of
    // its own head record.
    if (dmQuelm->IsRecordLocked(dmQuelm->tblLocLboDirichlets)) {
        MessageDlg(kLockedImportText, mtError, {mbOK}, 0);
        return;
    }
    dmQuelm->ImportPressureHeads(dmQuelm->tblLocations->FieldByName("LOCATIONCODE")->AsString());
}
