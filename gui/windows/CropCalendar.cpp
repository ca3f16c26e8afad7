/*
 * Builds the window in which crop calendars and the crops inside them are edited, a master panel
 * above a detail panel. The constructor creates both panels and binds their controls to the data
 * sources of dmQuelm, and it accepts a null dmQuelm by binding to null sources. OpenTables and
 * AfterOpenTables then open the tables and tie the lower panel to the state of the calendar; they
 * need a dmQuelm that exists. The two button handlers post the pending edits of both tables before
 * they open a further modal window, so that window starts from stored rows.
 */
#include "gui/windows/CropCalendar.h"

#include "gui/windows/Crops.h"
#include "gui/windows/EditorControls.h"
#include "gui/windows/Stages.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include <memory>

using namespace editor;

namespace {

// The buttons of one navigator are split over two controls, moving on the left and changing on the
// right. Both halves of a pair share one data source, so a move on the left one sets the record
// that the right one deletes or posts.
const TButtonSet kMoveButtons{nbFirst, nbPrior, nbNext, nbLast};
const TButtonSet kEditButtons{nbInsert, nbDelete, nbPost, nbCancel};

} // namespace

TfrmCropCalendar::TfrmCropCalendar(TComponent* owner) : TEditorForm(owner, "%s - Crop Calendar", 380)
{
    SetName("frmCropCalendar");
    SetClientWidth(980);
    SetClientHeight(600);
    Position = poScreenCenter;
    CreateCalendarPanel();
    CreateCropsPanel();
    // The message lies at top 220, inside the area of the crops panel (200 to 560), because the
    // two take turns in the same place. It starts hidden; AfterOpenTables hands both to
    // AttachMasterStatePanel.
    lblMessage = Label(this, this, "Browse Crops in Calendar will only be shown after you have saved your changes", 16,
                       220, 0, "lblMessage");
    lblMessage->SetVisible(false);
    btnHelp = Button(this, this, "btnHelp", "Help", 784, 568, 90);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 882, 568, 90);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };
    // Without the data module there is no table to post, so the list stays empty.
    if (dmQuelm)
        TablesPostedOnClose = {dmQuelm->tblCultivationSeqs, dmQuelm->tblCultivationSeqxCropsA};
}

// The upper half: the calendars in a read grid on the left and the fields of the current one on
// the right. Grid, navigators and edits share one data source, so they show the same record.
void TfrmCropCalendar::CreateCalendarPanel()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsCultivationSeqs : nullptr;
    pnlCropCalendars = Panel(this, this, "pnlCropCalendars", 0, 0, 980, 196);
    auto* browse = Group(this, pnlCropCalendars, "grpbxBrowseCropCalendars", " Browse Crop Calendars ", 8, 8, 470, 184);
    grdCropCalendar = BrowseGrid(this, browse, "grdCropCalendar", ds,
                                 {{"CULTIVATIONSEQUENCECODE", "Calendar Code", 120}, {"NAME", "Calendar Name", 280}},
                                 10, 20, 450, 124);
    dbnavCropCalendar1 = Navigator(this, browse, "dbnavCropCalendar1", ds, 10, 150, kMoveButtons);
    dbnavCropCalendar2 = Navigator(this, browse, "dbnavCropCalendar2", ds, 120, 150, kEditButtons);

    GroupBox2 = Group(this, pnlCropCalendars, "GroupBox2", " Edit Crop Calendar ", 486, 8, 486, 184);
    // The column keeps a running row position: Edit and Lookup place a caption with its control
    // and move one row down, while Top and FieldLeft give the place for controls that are
    // positioned by hand.
    TFieldColumn rows(this, GroupBox2, 10, 24, 110, 340);
    edtCode = rows.Edit("edtCode", "Code:", ds, "CULTIVATIONSEQUENCECODE", 160);
    edtName = rows.Edit("edtName", "Name:", ds, "NAME");
    TDataSource* lengths = dmQuelm ? dmQuelm->dsOptLenCrps : nullptr;
    cmbOptLenCrp = rows.Lookup("cmbOptLenCrp", "Crop cycle:", ds, "OPTLENCRP", lengths, "OPTLENCRP", "OPTLENCRP", 160);
    chkbxRepeatCrops = Check(this, GroupBox2, "chkbxRepeatCrops", "Repeat Crop Calendar", ds, "REPEATCROPS",
                             rows.FieldLeft(), rows.Top());
    // The check box was put at the current row by hand, which does not move the column on. Without
    // this skip the Comments button below would lie on top of it.
    rows.Skip(kRowStep + 4);
    btnComments = Button(this, GroupBox2, "btnComments", "Comments...", rows.FieldLeft(), rows.Top(), 100);

    // Both halves get the same edit and grid, so it makes no difference to the user which half a
    // button belongs to.
    for (TDBNavigator* navigator : {dbnavCropCalendar1, dbnavCropCalendar2})
        WireNavigator(navigator, edtCode, grdCropCalendar);
    WireCharacterFilter(edtCode);
    if (ds)
        WireCommentsButton(btnComments, ds);
}

// The lower half: the crops of the current calendar, with their dates and irrigation settings. It
// also defines two local helpers that put a day and its year offset on one row; they capture by
// reference and are used only while this method runs.
void TfrmCropCalendar::CreateCropsPanel()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsCultivationSeqxCropsA : nullptr;
    TDataSource* crops = dmQuelm ? dmQuelm->dsCrops : nullptr;
    TDataSource* days = dmQuelm ? dmQuelm->dsDateTimeCounting : nullptr;
    pnlCropsInCropCalendars = Panel(this, this, "pnlCropsInCropCalendars", 0, 200, 980, 360);

    auto* browse = Group(this, pnlCropsInCropCalendars, "grpbxBrowseCrops", " Browse Crops in Crop Calendar ", 8, 0,
                         470, 356);
    grdCrops = BrowseGrid(this, browse, "grdCrops", ds,
                          {{"CULTIVATIONSEQNO", "Seq. No.", 60}, {"CROPCODE", "Crop code", 110},
                           {"EMERGENCEDATEINYEAR", "Emergence date", 110}, {"HARVESTDATEINYEAR", "Harvest date", 110}},
                          10, 20, 450, 294);
    dbnavCropsInCropCalendars1 = Navigator(this, browse, "dbnavCropsInCropCalendars1", ds, 10, 322, kMoveButtons);
    dbnavCropsInCropCalendars2 = Navigator(this, browse, "dbnavCropsInCropCalendars2", ds, 120, 322, kEditButtons);

    auto* edit = Group(this, pnlCropsInCropCalendars, "grpbxEditCrop", " Edit Crop in Crop Calendar", 486, 0, 486, 180);
    TFieldColumn rows(this, edit, 10, 22, 80, 250);
    edtSeqNo = rows.Edit("edtSeqNo", "Seq. no.:", ds, "CULTIVATIONSEQNO", 60);
    cmbCropCode = rows.Lookup("cmbCropCode", "Crop:", ds, "CROPCODE", crops, "CROPCODE", "NAME", 220);
    // The lookup has already moved the column on, so its own row is at Top() - kRowStep. The combo
    // is 220 wide, so an offset of 226 leaves a gap of 6 before the button.
    btnCrops = Button(this, edit, "btnCrops", "...", rows.FieldLeft() + 226, rows.Top() - kRowStep - 2, 30);
    // the day in the year, with the year offset beside it
    const int offsetLeft = rows.FieldLeft() + 140;
    Label(this, edit, "Year offset:", offsetLeft, rows.Top() + 2);
    // Makes room for the "Year offset:" heading, which stands above the first offset edit and not
    // beside a caption.
    rows.Skip(20);
    // A date without a year takes two fields, the day in the year and a year offset. The helper
    // makes both controls from one call, so the emergence and harvest rows cannot drift apart in
    // layout or in rules of entry.
    auto dayRow = [&](const String& name, const String& caption, const String& dayField, const String& offsetName,
                      const String& offsetField) {
        auto* combo = rows.Lookup(name, caption, ds, dayField, days, "DATEINYEAR", "DATEINYEAR", 120);
        combo->DropDownRows = 31;
        combo->WholeEntriesOnly = true; // "31 A" is no day, and 31 Aug only one it begins
        // Placed one row step back up, for the same reason as the crop button: the lookup before
        // it has moved the column on. The combo is 120 wide and offsetLeft lies 140 from the
        // field's left, which leaves 20 between them.
        Edit(this, edit, offsetName, ds, offsetField, offsetLeft, rows.Top() - kRowStep, 50);
        return combo;
    };
    cmbEmergence = dayRow("cmbEmergence", "Emer.:", "EMERGENCEDATEINYEAR", "dbedtEmergenceYearOffset",
                          "EMERGENCEYEAROFFSET");
    cmbHarvest = dayRow("cmbHarvest", "Harv.:", "HARVESTDATEINYEAR", "dbedtHarvestYearOffset", "HARVESTYEAROFFSET");
    btnStages = Button(this, edit, "btnStages", "Stages...", 10, rows.Top() + 4, 100);
    btnCropCalendarComments = Button(this, edit, "btnCropCalendarComments", "Comments...", 118, rows.Top() + 4, 100);

    auto* irrigation = Group(this, pnlCropsInCropCalendars, "grpbxIrrigation", " Irrigation (only effective when on !) ",
                             486, 186, 486, 170);
    // This column has the same left, caption and field measures as the one of the crop group. That
    // is why offsetLeft, worked out from that group, lines up here too; a change to one column
    // needs the same change to the other.
    TFieldColumn irg(this, irrigation, 10, 22, 80, 250);
    Label(this, irrigation, "Year offset:", offsetLeft, irg.Top() + 2);
    irg.Skip(20);
    // The counterpart of dayRow for this group: it differs in the column it advances and in the
    // parent of the offset edit.
    auto irrigationRow = [&](const String& name, const String& caption, const String& dayField,
                             const String& offsetName, const String& offsetField) {
        auto* combo = irg.Lookup(name, caption, ds, dayField, days, "DATEINYEAR", "DATEINYEAR", 120);
        combo->DropDownRows = 31;
        combo->WholeEntriesOnly = true; // "31 A" is no day, and 31 Aug only one it begins
        Edit(this, irrigation, offsetName, ds, offsetField, offsetLeft, irg.Top() - kRowStep, 50);
        return combo;
    };
    cmbIrrigationEarliest = irrigationRow("cmbIrrigationEarliest", "Earliest:", "IRGEARLIESTDATEINYEAR",
                                          "dbedtIrgEarliestYearOffset", "IRGEARLIESTYEAROFFSET");
    cmbIrrigationLatest = irrigationRow("cmbIrrigationLatest", "Latest:", "IRGLATESTDATEINYEAR",
                                        "dbedtIrgLatestYearOffset", "IRGLATESTYEAROFFSET");
    // A second column that starts where the first one ended. Its captions are too long for 80, so
    // they get 330, and the fields shrink to 100.
    TFieldColumn amounts(this, irrigation, 10, irg.Top(), 330, 100);
    amounts.Edit("dbedtPreHeaIrrSta", "Critical pressure head for irrigation (cm):", ds, "PREHEAIRRSTA");
    amounts.Edit("dbedtIrgThreshold", "Irrigation threshold (mm):", ds, "IRGTHRESHOLD");

    for (TDBNavigator* navigator : {dbnavCropsInCropCalendars1, dbnavCropsInCropCalendars2})
        WireNavigator(navigator, cmbCropCode);
    btnCrops->OnClick = [this](TObject* sender) { btnCropsClick(sender); };
    btnStages->OnClick = [this](TObject* sender) { btnStagesClick(sender); };
    // both comments buttons edit the calendar's comment
    if (dmQuelm)
        WireCommentsButton(btnCropCalendarComments, dmQuelm->dsCultivationSeqs);
}

// The calendars are opened before the crops that belong to them. The crop, crop cycle and day
// tables feed the lookup combos; the root densities have no control in this window.
void TfrmCropCalendar::OpenTables()
{
    OpenOrRefresh(dmQuelm->tblCultivationSeqs);
    OpenOrRefresh(dmQuelm->tblCultivationSeqxCropsA);
    OpenOrRefresh(dmQuelm->tblCrops);
    OpenOrRefresh(dmQuelm->tblOptLenCrps);
    OpenOrRefresh(dmQuelm->tblCropRootDensities);
    OpenOrRefresh(dmQuelm->tblDateTimeCounting);
}

void TfrmCropCalendar::AfterOpenTables()
{
    // The focus goes to the grid only when it can be seen, since a hidden control cannot take it.
    if (grdCropCalendar->Visible())
        grdCropCalendar->SetFocus();
    AttachMasterStatePanel(dmQuelm->dsCultivationSeqs, pnlCropsInCropCalendars, lblMessage,
                           {dmQuelm->tblCultivationSeqxCropsA});
    AttachScrollRule(dmQuelm->tblCultivationSeqs, "CULTIVATIONSEQUENCECODE", {pnlCropsInCropCalendars, GroupBox2});
}

// Posts the calendar before its crops, because a crop row belongs to a calendar row that must be
// stored first. Then it moves the crop table to the crop of the current row and opens the crop
// window there.
void TfrmCropCalendar::btnCropsClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblCultivationSeqs);
    PostPendingEdits(dmQuelm->tblCultivationSeqxCropsA);
    // the crop window opens on the calendar crop's crop
    const String crop = dmQuelm->tblCultivationSeqxCropsA->Active()
                            ? dmQuelm->tblCultivationSeqxCropsA->FieldByName("CROPCODE")->AsString()
                            : String();
    // The code is empty when the table is closed or the row has no crop yet; the crop table then
    // keeps its position. Locate's result is not needed: a code that is not found leaves the
    // position alone too.
    if (!crop.empty())
        dmQuelm->tblCrops->Locate("CROPCODE", Variant(ToQString(crop)), loCaseInsensitive);
    // The window has no owner, so the unique_ptr frees it once ShowModal returns.
    std::unique_ptr<TfrmCrops> window(New<TfrmCrops>(nullptr));
    window->ShowModal();
}

// Posts in the same order as btnCropsClick, so that the stages window finds the current crop row
// stored.
void TfrmCropCalendar::btnStagesClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblCultivationSeqs);
    PostPendingEdits(dmQuelm->tblCultivationSeqxCropsA);
    std::unique_ptr<TfrmStages> window(New<TfrmStages>(nullptr));
    window->ShowModal();
}
