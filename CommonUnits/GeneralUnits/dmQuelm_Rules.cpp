// The dataset rules: locked records, partners posted together, default values of new records,
// modification dates and the checks before a post or a delete.
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

// A table without the field gives an empty text and no error, so the test for LOCKED can be put to
// any table: it simply does not read "YES".
String UpperText(TDataSet* ds, const char* field)
{
    TField* f = ds->FindField(field);
    return f ? UpperCase(f->AsString()) : String();
}

// Tables edited together with a partner: before an edit or insert, a partner holding unposted
// changes is posted first, with a line above its save prompt.
struct PartnerRule {
    // The component name of the table about to be edited, as compared with Name in PostPartners;
    // not the name of the database table.
    const char* table;
    // The component name of the partner, which TableByName turns into the table.
    const char* partner;
    // Says what changed in the partner, since its save question comes up while the person is
    // working in the other table.
    const char* line;
};
// Each pair is listed in both directions, because either side can be the one left with unposted
// changes. A table may occur more than once: tblApplicationSchemes has two partners, and
// PostPartners goes through both. A new pair needs a line for each direction.
const PartnerRule kPartners[] = {
    {"tblApplicationsAbsolute", "tblApplicationSchemes", "Changes were made to the Application Schemes"},
    {"tblApplicationsRelative", "tblApplicationSchemes", "Changes were made to the Application Schemes"},
    {"tblApplicationSchemes", "tblApplicationsAbsolute", "Changes were made to the Applications"},
    {"tblApplicationSchemes", "tblApplicationsRelative", "Changes were made to the Applications"},
    {"tblTillages", "tblTillageSchemes", "Changes were made to the Tillage Schemes"},
    {"tblTillageSchemes", "tblTillages", "Changes were made to the Tillages"},
    {"tblIrrigations", "tblIrrigationSchemes", "Changes were made to the Irrigation Schemes"},
    {"tblIrrigationSchemes", "tblIrrigations", "Changes were made to the Irrigations"},
    {"tblDepositions", "tblDepositionSchemes", "Changes were made to the Deposition Schemes"},
    {"tblDepositionSchemes", "tblDepositions", "Changes were made to the Depositions"},
    {"tblCntSysEql", "tblCntSysNeq", "Changes were made to the Non-equilibrium domain"},
    {"tblCntSysNeq", "tblCntSysEql", "Changes were made to the Equilibrium domain"},
    {"tblCultivationSeqxCropsA", "tblCultivationSeqs", "Changes were made to the Crop Calendar"},
    {"tblCultivationSeqs", "tblCultivationSeqxCropsA", "Changes were made to the Crops in the Calendar"},
    {"tblSoilProfiles", "tblSoilProfilesxSoilBuildingBlocks", "Changes were made to the Soil building blocks"},
    {"tblSoilProfilesxSoilBuildingBlocks", "tblSoilProfiles", "Changes were made to the Soil profile"},
};

// Default values of a new record. A text of "=today" is today's date without time.
struct DefaultValue {
    // A name that the table does not have is passed over by ApplyDefaults.
    const char* field;
    Variant value;
};
// A marker and not a date: the table of defaults is built once and kept, so a real date in it
// would go stale if the program ran past midnight. ApplyDefaults puts in the date when the record
// is made.
const Variant kToday = QStringLiteral("=today");

// The keys are database table names in upper case, since tblAfterInsert looks them up with
// UpperCase(TableName). Several table components on the same database table therefore share one
// set of defaults. A key in mixed case would never be found.
const std::map<String, std::vector<DefaultValue>>& Defaults()
{
    using V = Variant;
    // Built at the first call and kept to the end of the program, so the references handed out
    // stay valid.
    static const std::map<String, std::vector<DefaultValue>> defaults = {
        {"PROJECTS", {{"DESCRIPTION", V("ProjectID0Description")}, {"CREATIONDATE", kToday}, {"MODIFICATIONDATE", kToday},
                      {"LOCKED", V("No")}}},
        {"RUNS",
         {{"DISABLERESULTS", V("Yes")}, {"ISRESTRICTEDRUN", V("No")}, {"SELECTEDFOREXECUTION", V("Yes")},
          {"CULTIVATIONSEQUENCECODE", V("No")}, {"SUBSTANCECODE", V("No")}, {"APPLICATIONSCHEMECODE", V("No")},
          {"IRRIGATIONSCHEMECODE", V("No")}, {"DEPOSITIONSCHEMECODE", V("No")}, {"TILLAGESCHEMECODE", V("No")},
          {"RESULTSREPORT", V("No")}, {"RESULTSDETAILED", V("NotAvailable")}, {"RESULTSSUMMARY", V("NotAvailable")},
          {"DETAILEDOUTPUT", V("Yes")}, {"PRINTCUMULATIVES", V("Yes")}, {"AMASYSEND", V(0.0)},
          {"OPTDELTIMEVT", V("NoRepeat")}, {"REPEATHYDROLOGY", V("No")}, {"OPTDELTIMPRNCODE", V("Other")},
          {"DELTIMPRN", V(1)}, {"DELTIMSWAMIN", V(1e-7)}, {"DELTIMSWAMAX", V(0.2)}, {"THETATOL", V(0.001)},
          {"OPTDATEFORMATCODE", V("DaysFromSta")}, {"OPTHYD", V("OnLine")}, {"ZGRWLEVSTA", V(-100.0)},
          {"ZFOC", V(1.0)}, {"GWLTOL", V(1.0)}, {"MAXITSWA", V(30)}, {"OPTHYSTERESISCODE", V("No")},
          {"PREHEAWETDRYMIN", V(0.2)}, {"OPTOUTPUTDEPTHTYPECODE", V("Other")}, {"REALFORMAT", V("G12.4")},
          {"CREATIONDATE", kToday}, {"MODIFICATIONDATE", kToday}}},
        {"LOCATIONS",
         {{"LOCATIONCODE", V("Location0")}, {"NAME", V("Location0Name")}, {"COUNTRY", V("The Netherlands")},
          {"LONGITUDE", V(5.5)}, {"LATITUDE", V(52.0)}, {"ALTITUDE", V(0.0)}, {"ZPNDMAX", V(0.0)},
          {"TEMLBOSTA", V(10.0)}, {"THIAIRBOULAY", V(0.01)}, {"CREATIONDATE", kToday}, {"MODIFICATIONDATE", kToday},
          {"OPTDRA", V("No")}, {"LBONAMECODE", V("GrwLev")}, {"MORVAZGRWLEVSTA", V(-9900.0)}, {"MORVASELECTED", V(0)},
          {"LOCKED", V("No")}}},
        {"LOCATIONLBOGROUNDWATERS", {{"LOCKED", V("No")}}},
        {"LOCATIONLBODIRICHLETS", {{"LOCKED", V("No")}}},
        {"LOCATIONLBOGROUNDWATERTS", {{"GRWLEV", V(-100.0)}}},
        {"LOCATIONLBODIRICHLETTS", {{"MVALUE", V(-100.0)}}},
        {"LOCATIONLBOFLUXSINES", {{"FLVLIQLBOAVG", V(-0.25)}, {"FLVLIQLBOAMP", V(0.1)},
                                  {"DATEINYRFLVLIQLBOMAX", V("1 Oct")}, {"LOCKED", V("No")}}},
        {"LOCATIONLBOQHS", {{"COFFNCGRWLEV", V(-0.0112)}, {"EXPFNCGRWLEV", V(-2.5)}, {"LOCKED", V("No")}}},
        {"LOCATIONLBOHEADS", {{"OPTSHAPEGRWLEV", V("ELLIPTIC")}, {"HEADRABASE", V(-1.1)}, {"RSTAQT", V(500.0)},
                              {"HEAAQFAVG", V(-1.4)}, {"HEAAQFAMP", V(0.2)}, {"DATEINYRHEAAQFMAX", V("1 Apr")},
                              {"LOCKED", V("No")}}},
        {"DRAINAGES", {{"DRAINAGELEVEL", V(1)}, {"RSTDRA", V(100.0)}, {"DISTDRA", V(20.0)}, {"RSTINF", V(100.0)},
                       {"ZDRA", V(1.5)}, {"ZSURWAT", V(0.0)}, {"OPTDRAINAGETYPECODE", V("Channel")}}},
        {"LBONAMES", {{"LOCKED", V("No")}}},
        {"IRRIGATIONTYPES", {{"LOCKED", V("No")}}},
        {"APPLICATIONTYPES", {{"LOCKED", V("No")}}},
        {"SUBSTANCETRANSFORMATIONS", {{"LOCKED", V("No")}}},
        {"METEOSTATIONS", {{"METEOSTATIONCODE", V("MetStn0")}, {"NAME", V("MeteoStation0Name")},
                           {"COUNTRY", V("The Netherlands")}, {"LONGITUDE", V(5.5)}, {"LATITUDE", V(52.0)},
                           {"ALTITUDE", V(0.0)}, {"EVAPORATIONOPTIONCODE", V("Input")}, {"LOCKED", V("No")}}},
        {"METEODATA", {{"MDATE", kToday}, {"RDD", V(0.0)}, {"TMMN", V(0.0)}, {"TMMX", V(0.0)}, {"VP", V(0.0)},
                       {"WN", V(0.0)}, {"RAIN", V(0.0)}, {"ETREF", V(0.0)}}},
        {"SOILPROFILES", {{"SOILPROFILECODE", V("Soil0")}, {"NAME", V("Soil0Name")}, {"FACEVPSOL", V(1.0)},
                          {"COFREDEVP", V(0.63)}, {"TORTNAMECODE", V("Currie")}, {"OPTRHO", V("Calculate")},
                          {"LOCKED", V("No")}}},
        {"SOILPROFILESXSOILBUILDINGBLOCKS", {{"HORIZONSEQNO", V(1)}, {"THICKNESS", V(0.1)}, {"COMPARTMENTCNT", V(1)},
                                             {"LENDISLIQ", V(0.05)}, {"FACZTRA", V(1.0)}, {"FACZSOR", V(1.0)}}},
        {"SOILBUILDINGBLOCKS",
         {{"SOILBUILDINGBLOCKCODE", V("SoilBuildingBlock0")}, {"FRASAND", V(0.5)}, {"FRASILT", V(0.3)},
          {"FRACLAY", V(0.2)}, {"CNTOM", V(0.05)}, {"PH", V(7.0)}, {"THETASAT", V(0.5)}, {"THETARES", V(0.02)},
          {"ALPHA", V(0.03)}, {"ALPHAWET", V(0.06)}, {"N", V(3.0)}, {"KSAT", V(5.0)}, {"L", V(0.0)},
          {"RHO", V(1300.0)}, {"LOCKED", V("No")}}},
        {"SOILTORTCURRIE", {{"COFDIFGASCUR", V(2.5)}, {"EXPDIFGASCUR", V(3.0)}, {"COFDIFLIQCUR", V(2.5)},
                            {"EXPDIFLIQCUR", V(3.0)}}},
        {"SOILTORTMILLQUIRK", {{"EXPDIFLIQMILNOM", V(2.0)}, {"EXPDIFLIQMILDEN", V(0.6667)}, {"EXPDIFGASMILNOM", V(2.0)},
                               {"EXPDIFGASMILDEN", V(0.6667)}}},
        {"SOILTORTTROEH", {{"COFDIFGASTRO", V(0.5)}, {"EXPDIFGASTRO", V(1.5)}, {"COFDIFLIQTRO", V(0.5)},
                           {"EXPDIFLIQTRO", V(1.5)}}},
        {"CROPS", {{"CROPCODE", V("Crop0")}, {"NAME", V("Crop0Name")}, {"HLIM1", V(-10.0)}, {"HLIM2", V(-25.0)},
                   {"HLIM3U", V(-1000.0)}, {"HLIM3L", V(-1000.0)}, {"HLIM4", V(-8000.0)}, {"COFEXTRAD", V(0.39)},
                   {"COFEXTDIR", V(1.0)}, {"COFINTCRP", V(0.0001)}, {"RSTEVPCRP", V(70.0)}, {"ZTENSIOMETER", V(0.2)},
                   {"MORVASELECTED", V(0)}, {"LOCKED", V("No")}}},
        {"CROPROOTDENSITIES", {{"RELATIVEDEPTH", V(0.0)}, {"ROOTDENSITY", V(0.0)}}},
        {"CULTIVATIONSEQUENCES", {{"CULTIVATIONSEQUENCECODE", V("CultivationSequence0")},
                                  {"NAME", V("CultivationSequence0Name")}, {"REPEATCROPS", V("Yes")},
                                  {"OPTLENCRP", V("Fixed")}, {"LOCKED", V("No")}}},
        {"CULTIVATIONSEQUENCEXCROPSA", {{"CULTIVATIONSEQNO", V(1)}, {"EMERGENCEYEAROFFSET", V(0)},
                                        {"HARVESTYEAROFFSET", V(0)}, {"LOCKED", V("No")}, {"PREHEAIRRSTA", V(-100.0)},
                                        {"IRGTHRESHOLD", V(15.0)}}},
        {"CULTIVATIONSEQUENCEXCROPSB", {{"DEVELOPMENTSTAGE", V(0.0)}, {"LAI", V(0.0)}, {"FACCRP", V(1.0)},
                                        {"ZROOT", V(0.0)}, {"HEIGHTCRP", V(0.0)}}},
        {"SUBSTANCES",
         {{"ISPARENT", V("Yes")}, {"OPTCNTLIQTRAREF", V("No")}, {"EXPLIQTRA", V(0.7)}, {"CNTLIQTRAREF", V(1.0)},
          {"MOLENTTRA", V(65.4)}, {"OPTCOFFRECODE", V("pH-independent")}, {"PHCORRECTION", V(0.0)},
          {"EXPFRE", V(0.9)}, {"CONLIQREF", V(1.0)}, {"COFDESRAT", V(0.0)}, {"FACSORNEQEQL", V(0.0)},
          {"MOLENTSLB", V(27.0)}, {"MOLENTVAP", V(95.0)}, {"MOLENTSOR", V(0.0)}, {"TEMREFSOR", V(20.0)},
          {"FACUPT", V(0.5)}, {"TEMREFDIF", V(20.0)}, {"COFDIFWATREF", V(4.3e-5)}, {"COFDIFAIRREF", V(0.43)},
          {"OPTDSPCRP", V("Lumped")}, {"DT50DSPCRP", V(1000000.0)}, {"DT50PENCRP", V(1000000.0)},
          {"DT50VOLCRP", V(1000000.0)}, {"DT50TRACRP", V(1000000.0)}, {"FACWASCRP", V(100.0)}, {"LOCKED", V("No")}}},
        {"APPLICATIONSCHEMES", {{"APPLICATIONSCHEMECODE", V("ApplicationScheme0")},
                                {"DESCRIPTION", V("ApplicationScheme0Description")}, {"LOCKED", V("No")}}},
        {"APPLICATIONSABSOLUTE", {{"APPLICATIONTYPECODE", V("AppSolSur")}, {"DOSAGE", V(1.0)},
                                  {"APPLICATIONPARAMETER", V(0.0)}}},
        {"APPLICATIONSRELATIVE", {{"CROPCALENDARSEQNO", V(1)}, {"CROPEVENTCODE", V("Emg")}, {"DATERELATIVE", V(0)},
                                  {"APPLICATIONTYPECODE", V("AppSolSur")}, {"DOSAGE", V(1.0)},
                                  {"APPLICATIONPARAMETER", V(0.0)}}},
        {"IRRIGATIONSCHEMES", {{"IRRIGATIONSCHEMECODE", V("IrrigationScheme0")},
                               {"DESCRIPTION", V("IrrigationScheme0Description")}, {"LOCKED", V("No")}}},
        {"IRRIGATIONS", {{"AMOUNT", V(0.0)}}},
        {"DEPOSITIONSCHEMES", {{"DEPOSITIONSCHEMECODE", V("DepositionScheme0")},
                               {"DESCRIPTION", V("DepositionScheme0Description")}, {"LOCKED", V("No")}}},
        {"DEPOSITIONS", {{"FLMDEP", V(0.0)}}},
        {"TILLAGESCHEMES", {{"TILLAGESCHEMECODE", V("TillageScheme0")}, {"DESCRIPTION", V("TillageScheme0Description")},
                            {"LOCKED", V("No")}}},
        {"TILLAGES", {{"DEPTH", V(0.0)}}},
        {"CNTSYSEQL", {{"Z", V(0.0)}, {"CNTSYSEQL", V(0.0)}}},
        {"CNTSYSNEQ", {{"Z", V(0.0)}, {"CNTSYSNEQ", V(0.0)}}},
        {"RUNPRINTOUTPUTDEPTHS", {{"OUTPUTDEPTH", V(0.05)}}},
        {"RUNPRINTVARIABLESDICTIONARY", {{"DEFAULTVALUE", V("No")}, {"BASICTODISPLAYUNITCONVERSION", V(1.0)},
                                         {"HASDEPTH", V("No")}, {"ISCOMPOUND", V("No")}, {"ISVENNICVARIABLE", V("No")}}},
        {"XYGRAPHTEMPLATES", {{"GRAPHTEMPLATECODE", V("GraphTemplate0")}, {"NAME", V("GraphTemplate0Name")},
                              {"XUSE", V("Yes")}, {"YUSE", V("Yes")}}},
    };
    return defaults;
}

// Writes into the current record, which must already be in insert or edit state, and replaces what
// the fields hold. It does not post.
void ApplyDefaults(TDataSet* ds, const std::vector<DefaultValue>& values)
{
    for (const DefaultValue& d : values) {
        TField* f = ds->FindField(d.field);
        if (!f)
            continue;
        // The marker is compared before the value is written, otherwise its text would end up in a
        // date field.
        if (d.value == kToday)
            f->SetAsDateTime(Date());
        else
            f->SetValue(d.value);
    }
}

} // namespace

// A LOCKED field of the table's own settles the matter, and the master is then not asked. A table
// without one takes the lock of its master: an application row counts as locked when its scheme
// has LOCKED "Yes".
bool TdmQuelm::IsRecordLocked(TTable* table)
{
    if (table->FindField("LOCKED"))
        return UpperText(table, "LOCKED") == "YES";
    // Both links can be absent, a table without a master source and a source without a dataset;
    // either way there is no master to ask.
    TDataSet* master = table->MasterSource() ? table->MasterSource()->DataSet() : nullptr;
    // A master source counts only if MasterFields names the link. Without it the rows do not
    // depend on the master's current record.
    return !Trim(table->MasterFields).empty() && master && UpperText(master, "LOCKED") == "YES";
}

// Meant for the before-edit and before-delete handlers: Abort raises an exception, which keeps the
// edit or delete that called the handler from going on.
void TdmQuelm::CheckRecordNotLocked(TTable* table)
{
    if (!IsRecordLocked(table))
        return;
    MessageDlg("Record is locked because it is a predefined record", mtError, {mbCancel}, 0);
    Abort();
}

// Used for inserts, where the record that happens to be current has no say. A new scheme may be
// added while a locked one is selected, but no row may be added below a locked master.
void TdmQuelm::CheckMasterNotLocked(TTable* table)
{
    TDataSet* master = table->MasterSource() ? table->MasterSource()->DataSet() : nullptr;
    if (Trim(table->MasterFields).empty() || !master || UpperText(master, "LOCKED") != "YES")
        return;
    MessageDlg("Record is locked because it is a predefined record", mtError, {mbCancel}, 0);
    Abort();
}

// The table must be in insert or edit state, as it is in a before-post handler, and must have the
// field. Only the date is stored, without a time.
void TdmQuelm::StampModificationDate(TTable* table)
{
    table->FieldByName("MODIFICATIONDATE")->SetAsDateTime(Date());
}

// Called before an insert or edit starts in the table. An exception from the partner's post, such
// as the Abort after a No or Cancel, passes through here and stops that insert or edit too.
void TdmQuelm::PostPartners(TTable* table)
{
    for (const PartnerRule& rule : kPartners) {
        if (!SameText(table->Name, rule.table))
            continue;
        TTable* partner = TableByName(rule.partner);
        // Only a partner in the middle of an insert or edit has something to post.
        if (partner->State() == dsBrowse || partner->State() == dsInactive)
            continue;
        // Added before the post because the partner's tblBeforePost shows the collected lines
        // above its question and then clears them.
        PendingMessages->Add(rule.line);
        // the person's record: one the file cannot take stays as typed, and the insert or edit
        // that called for it does not happen
        partner->PostAsTyped();
    }
}

// The text passed in ends the message, so it must read on after "so": "no run can be made in it"
// gives "... was deleted by another user, so no run can be made in it." Without an open, current
// project there is nothing to check and the method returns.
void TdmQuelm::CheckProjectStillStored(const String& consequence)
{
    if (!tblProjects->Active() || tblProjects->IsEmpty())
        return;
    const int project = tblProjects->FieldByName("PROJECTID")->AsInteger();
    // The count is asked of the database because the open projects table can still show a row that
    // another user has removed.
    std::unique_ptr<TQuery> query(OpenSql("SELECT COUNT(*) AS STORED FROM PROJECTS WHERE PROJECTID = " + IntToStr(project)));
    if (query->FieldByName("STORED")->AsInteger() > 0)
        return;
    throw EProjectDeletedElsewhere("Project \"" + tblProjects->FieldByName("DESCRIPTION")->AsString() + "\" (" +
                                   IntToStr(project) + ") was deleted by another user, so " + consequence + ".");
}

// For a run the project is checked first, before a partner is posted and before the person fills
// in a record that could not be stored.
void TdmQuelm::tblBeforeInsert(TDataSet* dataSet)
{
    auto* table = static_cast<TTable*>(dataSet);
    if (table == tblRuns)
        CheckProjectStillStored("no run can be made in it");
    PostPartners(table);
    // With ConfirmSwitch off the lock is not looked at, which lets the program add default rows
    // below a locked record.
    if (ConfirmSwitch)
        CheckMasterNotLocked(table);
}

// Differs from tblBeforeInsert in the lock it checks: here it is that of the record itself, and
// the master's only if the table has no LOCKED field.
void TdmQuelm::tblBeforeEdit(TDataSet* dataSet)
{
    auto* table = static_cast<TTable*>(dataSet);
    PostPartners(table);
    if (ConfirmSwitch)
        CheckRecordNotLocked(table);
}

namespace {

// The values of the run being posted but those every post stamps anew, to tell a retried post
// from another change.
std::vector<Variant> RunPostValues(TTable* runs)
{
    // The values stand in field order without their names, so two lists can be compared only if
    // both were taken from the same table with the same fields.
    std::vector<Variant> values;
    for (int i = 0; i < runs->FieldCount(); ++i) {
        const String name = UpperCase(runs->Fields(i)->FieldName());
        // RunsBeforePost changes these three fields itself. If they were kept in the list, a post
        // made again would never equal the first one.
        if (name != "DISABLERESULTS" && name != "MODIFICATIONDATE" && name != "CHANGEDETECTION")
            values.push_back(runs->Fields(i)->Value());
    }
    return values;
}

} // namespace

// Keeps the result of reading the work folder for as long as StillHolds says that it is valid, so
// that each new run does not read the folder again. A later call may replace the object, so the
// returned reference should not be stored. The text passed in is handed on to
// ReadRunFilesInFolder.
const TRunFilesInFolder& TdmQuelm::RunFilesForNewRuns(const String& stopped)
{
    if (!newRunFiles_ || !newRunFiles_->StillHolds())
        newRunFiles_ = std::make_unique<TRunFilesInFolder>(ReadRunFilesInFolder(stopped));
    return *newRunFiles_;
}

// A number counts as taken if the database has it or if run files for it lie in the work folder.
// The database is asked first; if the number is stored there, the folder is not looked at.
bool TdmQuelm::RunNumberTaken(int runId, const String& stopped)
{
    std::unique_ptr<TQuery> query(OpenSql("SELECT COUNT(*) AS STORED FROM RUNS WHERE RUNID = " + IntToStr(runId)));
    const bool stored = query->FieldByName("STORED")->AsInteger() > 0;
    query.reset();
    const bool taken = stored || RunFilesForNewRuns(stopped).HasRunFiles(runId);
    // the box tells why the number the new run was typed under gave way, whatever an earlier
    // new run's gave way to
    if (taken && !renumberedRun_)
        renumberedForFiles_ = !stored;
    return taken;
}

// Works on the run being inserted and changes its fields without posting it, so tblRuns must be in
// insert state. Run 12, still named "Run 12", becomes for instance 13 and "Run 13", while a run
// named "Wet year" only changes its number.
void TdmQuelm::RenumberNewRun()
{
    const int taken = tblRuns->FieldByName("RUNID")->AsInteger();
    // One free number is asked for; -1 is the sign that none was found.
    const int id = NewRunIds(1).front();
    if (id == -1)
        throw Exception("Failed to find new ID");
    tblRuns->FieldByName("RUNID")->SetAsInteger(id);
    // the name the number gave it follows the number; a name the person typed stays
    if (tblRuns->FieldByName("NAME")->AsString() == "Run " + IntToStr(taken))
        tblRuns->FieldByName("NAME")->SetAsString("Run " + IntToStr(id));
    // Only the first number is kept. If 12 gives way to 13 and 13 to 14, this still holds 12, the
    // number the person saw while typing.
    if (!renumberedRun_)
        renumberedRun_ = taken;
}

// Runs as part of the before-post rules, ahead of the save question. The number is settled first,
// then the fate of the stored results, and last the two stamps that each post renews.
void TdmQuelm::RunsBeforePost()
{
    // A new run's number is taken when it is stored: one that another user stored meanwhile (or
    // whose run files lie in the work folder) gives way to the next free one.
    if (tblRuns->State() == dsInsert && !runIdGiven_ &&
        RunNumberTaken(tblRuns->FieldByName("RUNID")->AsInteger(), "The new run is not stored"))
        RenumberNewRun();
    // The results token: the post that stores a calculation's results comes with "No" and
    // keeps them; every other post of a run makes its results unavailable. A post that the
    // file did not take and that is made again unchanged (the record kept as typed) keeps them
    // as the first would have.
    TField* token = tblRuns->FieldByName("DISABLERESULTS");
    // Only an edit can be a retry. The test that a kept list exists comes before the comparison,
    // which would otherwise read a list that is not there.
    const bool retried = tblRuns->State() == dsEdit && unstoredResultsKept_ &&
                         *unstoredResultsKept_ == RunPostValues(tblRuns);
    // The kept list is good for one following post only. It is dropped here whatever the outcome,
    // and set again just in the branch that keeps the results.
    unstoredResultsKept_.reset();
    if (UpperCase(token->AsString()) != "YES" || retried) {
        // Sets the token back, so that the next ordinary post finds "Yes" and takes the other
        // branch. A calculation must therefore set "No" again before each post that brings
        // results.
        token->SetAsString("Yes");
        unstoredResultsKept_ = RunPostValues(tblRuns); // until it is stored
    } else {
        // The inputs may have changed, so results calculated earlier no longer count as belonging
        // to this run.
        tblRuns->FieldByName("RESULTSSUMMARY")->SetAsString("NotAvailable");
        tblRuns->FieldByName("RESULTSDETAILED")->SetAsString("NotAvailable");
        tblRuns->FieldByName("RESULTSREPORT")->SetAsString("No");
    }
    StampModificationDate(tblRuns);
    // Dividing by RAND_MAX + 1.0 gives a number from 0 up to but not including 1. The field so
    // gets a new value at practically every post, even when nothing else in the record has
    // changed.
    tblRuns->FieldByName("CHANGEDETECTION")->SetAsString(FloatToStr(std::rand() / (RAND_MAX + 1.0)));
}

// The rules for each table before a post. They also apply when ConfirmSwitch is off, as
// tblBeforePost calls this method before it looks at the switch. Abort stops the post and leaves
// the record in edit or insert state, so that the person can correct it.
void TdmQuelm::TableBeforePost(TTable* table)
{
    if (table == tblProjects) {
        StampModificationDate(table);
    } else if (table == tblRuns) {
        RunsBeforePost();
    } else if (table == tblSubstances) {
        // One line for each field that must be filled in under a given sorption option. The option
        // is written in upper case because it is compared with UpperText.
        struct Need {
            const char* option;
            const char* field;
            const char* text;
        };
        // An option may have several lines: "PH-DEPENDENT" needs three fields, tested in this
        // order. The first empty one is reported and ends the post, so two empty fields take two
        // attempts.
        static const Need needs[] = {
            {"PH-INDEPENDENT", "KOMEQL", "Kom (coef. for sorption on org. matter) cannot be empty."},
            {"PH-DEPENDENT", "KOMEQLACID", "Kom - acid (coef. for sorption on org. matter) cannot be empty."},
            {"PH-DEPENDENT", "KOMEQLBASE", "Kom - base (coef. for sorption on org. matter) cannot be empty."},
            {"PH-DEPENDENT", "PKA", "pKa cannot be empty."},
            {"USERDEFINED", "KSOREQL", "Kf (Coef. for sorption) cannot be empty."},
        };
        const String option = UpperText(table, "OPTCOFFRECODE");
        bool known = false;
        for (const Need& need : needs) {
            if (option != need.option)
                continue;
            known = true;
            // Only a null counts as empty; a typed zero passes.
            if (table->FieldByName(need.field)->IsNull()) {
                MessageDlg(need.text, mtError, {mbOK}, 0);
                Abort();
            }
        }
        if (!known)
            MessageDlg("Internal error", mtError, {mbOK}, 0);
    } else if (table == tblApplicationsAbsolute || table == tblApplicationsRelative) {
        // For these two application types the parameter is set to 0 whatever was typed, so no
        // value left over from another type gets stored.
        const String type = UpperText(table, "APPLICATIONTYPECODE");
        if (type == "APPCRPLAI" || type == "APPSOLSUR")
            table->FieldByName("APPLICATIONPARAMETER")->SetAsFloat(0);
        // A warning only: the lines wait in PendingMessages and appear above the save question,
        // where the person can still answer Yes. When ConfirmSwitch is off they are cleared
        // without being shown.
        if (table == tblApplicationsRelative && table->FieldByName("CROPCALENDARSEQNO")->AsInteger() != 1) {
            PendingMessages->Add("Warning:");
            PendingMessages->Add("The crop number specifies the sequence number of the crop in the crop calendar.");
            PendingMessages->Add("For Morva-QUELM scenarios this sequence number is 1 if only one crop is grown each year.");
            PendingMessages->Add("Only for the crops beans, cabbage and carrots this sequence number can be either 1 or 2.");
        }
    } else if (table == tblCultivationSeqs) {
        // The field is put right and the post is stopped all the same. The person sees the
        // corrected record and has to post it again. The comparison is exact, so "YES" would be
        // refused as well.
        if (table->FieldByName("REPEATCROPS")->AsString() != "Yes") {
            MessageDlg(Format("Repeat crop calendar must be checked for %s", {GetProductName()}), mtError, {mbOK}, 0);
            table->FieldByName("REPEATCROPS")->SetAsString("Yes");
            Abort();
        }
    } else if (table == tblDepthDependentSubstProperties) {
        // Only the combination of a locked substance with a locked soil profile is refused; if
        // either one is not locked the post goes on. Both tables must be open, since the locks are
        // read from their current records.
        if (tblSubstances->Active() && tblSoilProfiles->Active() && UpperText(tblSubstances, "LOCKED") == "YES" &&
            UpperText(tblSoilProfiles, "LOCKED") == "YES") {
            // Abort skips the rest of tblBeforePost, which would have turned the switch on again.
            // Without this line a switch turned off for this post would stay off for the next one.
            ConfirmSwitch = true;
            MessageDlg("Cannot save depth dependent substance properties between MORVA soilprofile and MORVA substance.",
                       mtError, {mbOK}, 0);
            Abort();
        }
    }
}

// The order is fixed: first the rules, which may stop the post or add warnings, then the question
// that shows those warnings. The post goes on only if the method returns normally, which takes
// either a switch that is off or the answer Yes.
void TdmQuelm::tblBeforePost(TDataSet* dataSet)
{
    auto* table = static_cast<TTable*>(dataSet);
    TableBeforePost(table);
    // Turning the switch off holds for one post. It is turned on again here, so code that stores
    // several records has to turn it off before each of them.
    if (!ConfirmSwitch) {
        PendingMessages->Clear();
        ConfirmSwitch = true;
        return;
    }
    // A blank line sets the collected messages apart from the question; without messages the
    // question stands alone.
    if (PendingMessages->Count() > 0)
        PendingMessages->Add(" ");
    PendingMessages->Add("Save the changed information ?");
    String text;
    for (int i = 0; i < PendingMessages->Count(); ++i)
        text += (i ? "\r" : "") + (*PendingMessages)[i];
    const int answer = MessageDlg(text, mtConfirmation, mbYesNoCancel, 0);
    if (Screen)
        Screen->SetCursor(crHourGlass);
    // Cleared and reset before the answer is acted on, because the No and Cancel paths leave
    // through Abort and would otherwise carry old lines into the next question.
    PendingMessages->Clear();
    ConfirmSwitch = true;
    if (answer == mrYes)
        return;
    // No throws the changes away and Cancel keeps the record open for further typing. Neither may
    // store anything, so both end in Abort.
    if (answer == mrNo)
        table->Cancel();
    Abort();
}

// Reads the data again after a cancel, so that the rows shown are those now in the database.
void TdmQuelm::tblAfterCancel(TDataSet* dataSet)
{
    dataSet->Refresh();
}

// The lock check and the question apply only with ConfirmSwitch on; a delete made by the program
// with the switch off goes straight on. What follows them is done in both cases.
void TdmQuelm::tblBeforeDelete(TDataSet* dataSet)
{
    auto* table = static_cast<TTable*>(dataSet);
    if (ConfirmSwitch) {
        // The lock comes before the question, so nobody is asked about a delete that would then be
        // refused.
        CheckRecordNotLocked(table);
        if (MessageDlg("Delete record ?", mtConfirmation, mbYesNo, 0) != mrYes) {
            ConfirmSwitch = true;
            Abort();
        }
    }
    // As with posts, a switch that was turned off counts for this one delete.
    ConfirmSwitch = true;
    if (table == tblProjects) {
        // The runs go here, the project row by the delete that fired this handler; its
        // after-delete commits, a failed delete rolls everything back.
        DeleteRunsOfProject();
    } else if (table == tblRuns) {
        // Noted now, because after the delete the current record is no longer this run.
        deletingRun_ = tblRuns->FieldByName("RUNID")->AsInteger();
        // the run's files must be told from others before the run goes
        if (!projectDelete_)
            ReadRunFilesInFolder("Run " + IntToStr(deletingRun_) + " is not deleted");
    }
}

// Fills in a new record in three steps: the defaults of its table, the output flags of a
// print-variables row, and last a number key for the tables that have one. The key comes after the
// defaults, so none of them can overwrite it or the name of a run.
void TdmQuelm::tblAfterInsert(TDataSet* dataSet)
{
    auto* table = static_cast<TTable*>(dataSet);
    // Not every table has defaults; one that is missing from the list is left as it is.
    auto found = Defaults().find(UpperCase(table->TableName));
    if (found != Defaults().end())
        ApplyDefaults(table, found->second);
    // The loop starts at field 1, as in InsertDefaultRunRows, which sets RUNID by its name.
    if (table == tblRunPrintVariables) {
        // Every output flag starts as "No"; the vertical-profile flags come from the dictionary
        // when the run's default rows are made.
        for (int i = 1; i < table->FieldCount(); ++i)
            if (!EndsText("_VPRF", table->Fields(i)->FieldName()))
                table->Fields(i)->SetAsString("No");
    }
    // The tables whose key is a number made here. Other new records keep what the defaults gave
    // them.
    struct NewKey {
        TTable* table;
        const char* tableName;
        const char* keyField;
    } const keys[] = {{tblProjects, "Projects", "ProjectID"},
                      {tblRuns, "Runs", "RunID"},
                      {tblCultivationSeqxCropsA, "CULTIVATIONSEQUENCEXCROPSA", "CULTIVATIONSEQUENCEXCROPID"}};
    for (const NewKey& key : keys) {
        if (table != key.table)
            continue;
        // Stays -1, the sign for no number, until a key has been found.
        int id = -1;
        try {
            // Runs get their number from NewRunId, the two other tables one above their largest
            // stored key.
            id = table == tblRuns ? NewRunId() : NewKeyValue(key.tableName, key.keyField);
        } catch (...) {
            // a key that could not be read gives no record to fill in (nor one shown as if it were)
            table->Cancel();
            throw;
        }
        if (id == -1) {
            table->Cancel();
            throw Exception("Failed to find new ID");
        }
        table->FieldByName(key.keyField)->SetAsInteger(id);
        // RenumberNewRun compares the name with exactly this form to see whether the person has
        // changed it, so the two must stay alike.
        if (table == tblRuns)
            table->FieldByName("NAME")->SetAsString("Run " + IntToStr(id));
    }
}

// Called after each post of a location. Only tables that are empty get rows, so a second post adds
// nothing and values entered by the person stay.
void TdmQuelm::InsertDefaultLocationRows()
{
    if (Screen)
        Screen->SetCursor(crHourGlass);
    // All tables are opened or read again first, because the tests for emptiness below must see
    // the rows of the location just posted.
    for (TTable* t : {tblLocLboGroundWaters, tblLocLboGroundWaterTS, tblLocLboFluxSines, tblLocLboQHs,
                      tblLocLboDirichlets, tblLocLboDirichletTS, tblLocLboHeads})
        OpenOrRefresh(t);
    const String code = tblLocations->FieldByName("LOCATIONCODE")->AsString();
    // The switch is turned off twice because it is needed twice: for the lock check when the
    // insert starts and for the save question at the post. Any post in between would turn it on
    // again.
    auto insertRow = [this](TTable* t, const std::function<void()>& fill) {
        ConfirmOff();
        t->Insert();
        fill();
        ConfirmOff();
        t->Post();
    };
    // Returns a function that writes the location code into the given table. It holds the code by
    // reference, which is valid only while this method runs; insertRow calls it at once.
    auto setCode = [&code](TTable* t) { return [t, &code] { t->FieldByName("LOCATIONCODE")->SetAsString(code); }; };
    // Makes the head row first and then its series. If a head row already exists nothing is added,
    // even if its series is empty.
    auto series = [&](TTable* head, TTable* ts) {
        if (!head->IsEmpty())
            return;
        insertRow(head, setCode(head));
        // Two dates far apart cover the simulation periods in between. The values come from the
        // defaults, -100 on both days, so the series starts out level.
        for (TDateTime day : {EncodeDate(1900, 1, 1), EncodeDate(2099, 12, 31)})
            insertRow(ts, [&, ts, day] {
                setCode(ts)();
                ts->FieldByName("MDATE")->SetAsDateTime(day);
            });
    };
    series(tblLocLboGroundWaters, tblLocLboGroundWaterTS);
    // Only the code is set here; the other fields of the single-row tables are filled by the
    // defaults when the row is inserted.
    if (tblLocLboFluxSines->IsEmpty())
        insertRow(tblLocLboFluxSines, setCode(tblLocLboFluxSines));
    if (tblLocLboQHs->IsEmpty())
        insertRow(tblLocLboQHs, setCode(tblLocLboQHs));
    series(tblLocLboDirichlets, tblLocLboDirichletTS);
    if (tblLocLboHeads->IsEmpty())
        insertRow(tblLocLboHeads, setCode(tblLocLboHeads));
}

// Fills up whichever of the four detail tables is empty for the current run. Each table is judged
// on its own, so a run that lost only its output depths gets just those back.
void TdmQuelm::InsertDefaultRunRows()
{
    const int run = tblRuns->FieldByName("RUNID")->AsInteger();
    // A run with rows in all four tables gets none. The database answers that at once, where
    // reading the four tables again after every post of a run (a calculation posts each run
    // twice) took more time than the rest of the post.
    TTable* const details[] = {tblRunPrintVariables, tblPrintOutputDepths, tblCntSysEql, tblCntSysNeq};
    // The shortcut counts only if all four tables are open already. Otherwise they must be opened
    // below in any case.
    if (std::all_of(std::begin(details), std::end(details), [](const TTable* t) { return t->Active(); })) {
        // The closing bracket ends the EXISTS that each table name follows. For run 12 the
        // statement begins "SELECT EXISTS (SELECT 1 FROM RunPrintVariables WHERE RUNID = 12) AND
        // EXISTS (".
        const String runRows = " WHERE RUNID = " + IntToStr(run) + ")";
        std::unique_ptr<TQuery> query(OpenSql("SELECT EXISTS (SELECT 1 FROM RunPrintVariables" + runRows +
                                              " AND EXISTS (SELECT 1 FROM RunPrintOutputDepths" + runRows +
                                              " AND EXISTS (SELECT 1 FROM CntSysEql" + runRows +
                                              " AND EXISTS (SELECT 1 FROM CntSysNeq" + runRows + " AS COMPLETE"));
        // The four tests are joined by AND, so anything but 0 means that no table lacks rows.
        if (query->Fields(0)->AsInteger() != 0)
            return;
    }
    for (TTable* t : details)
        OpenOrRefresh(t);
    // One row holds all variables, so the whole set is made with a single insert and post.
    if (tblRunPrintVariables->IsEmpty()) {
        ConfirmOff();
        tblRunPrintVariables->Insert();
        tblRunPrintVariables->FieldByName("RUNID")->SetAsInteger(run);
        // The dictionary's defaults win over the after-insert values.
        TQuery query;
        query.DatabaseName = dbDatabase->DatabaseName();
        // Each field name is looked up in the dictionary as a variable name. Field 0 is passed
        // over, and the run's number has been set above.
        for (int i = 1; i < tblRunPrintVariables->FieldCount(); ++i) {
            TField* field = tblRunPrintVariables->Fields(i);
            query.Close();
            query.SQL.Clear();
            query.SQL.Add("SELECT DefaultValue FROM RunPrintVariablesDictionary");
            query.SQL.Add("WHERE UPPER(VariableName) = " + QuotedStr(UpperCase(field->FieldName())));
            query.Prepare();
            query.Open();
            // A field that the dictionary does not know becomes empty; the "No" written at the
            // insert does not survive here.
            field->SetAsString(query.IsEmpty() ? String() : query.Fields(0)->AsString());
        }
        ConfirmOff();
        tblRunPrintVariables->Post();
    }
    // Adds rows of numbers to a table that is still empty. Each inner list of data is one row and
    // must have at least as many numbers as values has names, because they are matched by
    // position.
    auto rows = [this, run](TTable* t, const std::vector<std::pair<const char*, double>>& values,
                            const std::vector<std::vector<double>>& data) {
        if (!t->IsEmpty())
            return;
        for (const auto& row : data) {
            // Needed for each row, since the post of the row before turned the switch on again.
            ConfirmOff();
            t->Insert();
            t->FieldByName("RUNID")->SetAsInteger(run);
            for (size_t k = 0; k < values.size(); ++k)
                t->FieldByName(values[k].first)->SetAsFloat(row[k]);
            ConfirmOff();
            t->Post();
        }
    };
    // Nine rows, one per depth, from 0.05 to 2.0.
    rows(tblPrintOutputDepths, {{"OUTPUTDEPTH", 0}},
         {{0.05}, {0.1}, {0.2}, {0.3}, {0.4}, {0.5}, {0.75}, {1.0}, {2.0}});
    // Two rows with content 0 at Z 0 and Z 50, so the run starts with nothing present over that
    // range.
    rows(tblCntSysEql, {{"Z", 0}, {"CNTSYSEQL", 0}}, {{0, 0}, {50, 0}});
    rows(tblCntSysNeq, {{"Z", 0}, {"CNTSYSNEQ", 0}}, {{0, 0}, {50, 0}});
}

// Gives a stored record the detail rows it cannot do without. It runs after edits as well as
// inserts, and the tests for emptiness keep it from adding rows a second time. For the tables in
// ConnectPostsWithDefaultRows an exception from here also undoes the post itself.
void TdmQuelm::tblAfterPost(TDataSet* dataSet)
{
    if (dataSet == tblLocations) {
        InsertDefaultLocationRows();
    } else if (dataSet == tblRuns) {
        InsertDefaultRunRows();
    } else if (dataSet == tblCrops) {
        OpenOrRefresh(tblCropRootDensities);
        if (tblCropRootDensities->IsEmpty()) {
            const String crop = tblCrops->FieldByName("CROPCODE")->AsString();
            // Density 1 at both ends of the relative depth describes roots spread evenly, until
            // the person enters something else.
            for (double depth : {0.0, 1.0}) {
                ConfirmOff();
                tblCropRootDensities->Insert();
                tblCropRootDensities->FieldByName("CROPCODE")->SetAsString(crop);
                tblCropRootDensities->FieldByName("RELATIVEDEPTH")->SetAsFloat(depth);
                tblCropRootDensities->FieldByName("ROOTDENSITY")->SetAsFloat(1);
                ConfirmOff();
                tblCropRootDensities->Post();
            }
        }
    } else if (dataSet == tblCultivationSeqxCropsA) {
        if (Screen)
            Screen->SetCursor(crHourGlass);
        // A second component for the stages is used, so the table the person sees keeps its place.
        // It is closed again at the end of this branch.
        TTable* stages = tblCultivationSeqxCropsB2;
        OpenOrRefresh(stages);
        if (stages->IsEmpty()) {
            // Each row follows the order of the field names below. The second one reads stage 0.5,
            // LAI 4, FACCRP 1, ZROOT 0.3 and HEIGHTCRP 0.1; LAI rises from 0 to 4 and falls back
            // to 0 at stage 1.
            static const double rows[3][5] = {{0, 0, 1, 0.1, 0}, {0.5, 4, 1, 0.3, 0.1}, {1, 0, 1, 0.6, 0.2}};
            static const char* const fields[5] = {"DEVELOPMENTSTAGE", "LAI", "FACCRP", "ZROOT", "HEIGHTCRP"};
            for (const auto& row : rows) {
                stages->Insert();
                for (int k = 0; k < 5; ++k)
                    stages->FieldByName(fields[k])->SetAsFloat(row[k]);
                stages->Post();
            }
        }
        stages->Close();
    } else if (dataSet == tblSoilProfiles) {
        if (Screen)
            Screen->SetCursor(crHourGlass);
        const String profile = tblSoilProfiles->FieldByName("SOILPROFILECODE")->AsString();
        // Every profile gets a row in all three tables, whichever of them it uses, so switching to
        // another later finds values in place.
        const std::pair<TTable*, const char*> details[] = {{tblSoilTortCurrie2, "SOILTORTCURRIE"},
                                                           {tblSoilTortMillington2, "SOILTORTMILLQUIRK"},
                                                           {tblSoilTortTroeh2, "SOILTORTTROEH"}};
        for (const auto& [t, name] : details) {
            OpenOrRefresh(t);
            if (!t->IsEmpty())
                continue;
            t->Insert();
            t->FieldByName("SOILPROFILECODE")->SetAsString(profile);
            // The names listed above must be keys of Defaults in just this spelling: at() raises
            // an exception for an unknown one, which would make the post of the profile fail.
            ApplyDefaults(t, Defaults().at(name));
            t->Post();
        }
    } else if (dataSet == tblMeteoData) {
        // the station's weather file is made of the earlier data: it goes, to be written anew
        const String station = tblMeteoData->FieldByName("METEOSTATIONCODE")->AsString();
        // The file is named after the station: code "MetStn0" gives MetStn0.met in the work
        // folder.
        const String path = JoinPath(GetWorkDir(), station + ".met");
        // DeleteFile also fails when there was no file, which is fine. Only a file that is still
        // there is worth a warning, and the stored weather data stay stored.
        if (!DeleteFile(path) && FileExists(path))
            MessageDlg("The weather data of station " + station + " are stored, but the weather file \"" + path +
                           "\" made of the earlier data could not be removed: " + std::strerror(errno) +
                           ".\rEach run writes its weather file anew; the earlier one is not used.",
                       mtWarning, {mbOK}, 0);
    }
}

// Ties each post of these five tables to the default rows it brings along: one transaction starts
// before the post and is committed after the rows are made, so either both are stored or neither.
// The handlers already present are wrapped, so they must be set before this is called, and a
// second call would wrap the wrappers.
void TdmQuelm::ConnectPostsWithDefaultRows()
{
    for (TTable* table : {tblLocations, tblRuns, tblCrops, tblCultivationSeqxCropsA, tblSoilProfiles}) {
        // The old handler is copied into the lambda before the new one takes its place, so rules
        // is the earlier handler and does not call itself.
        table->BeforePost = [this, rules = table->BeforePost](TDataSet* ds) {
            // The rules run before the transaction starts. They may wait for an answer or stop the
            // post, and no transaction should be open during that.
            if (rules)
                rules(ds);
            // If a transaction of this kind is already pending, a further post does not start
            // another and does not become its owner.
            if (!postWithDefaults_ && (ds->State() == dsInsert || ds->State() == dsEdit)) {
                postWithDefaults_ = std::make_unique<TTransactionScope>(dbDatabase);
                // Remembers whose post started the transaction, so that an error or the end of a
                // post in another table does not close it.
                postWithDefaultsOf_ = ds;
                // Kept because after the post the state no longer tells an insert from an edit.
                postWithDefaultsInserts_ = ds->State() == dsInsert;
            }
        };
        table->OnPostError = [this](TDataSet* ds, EDatabaseError& error, TDataAction& action) {
            // Rolled back before anything else, since the checks below send new queries and a
            // retry needs a fresh start.
            if (postWithDefaultsOf_ == ds) {
                postWithDefaults_.reset(); // rolled back
                postWithDefaultsOf_ = nullptr;
            }
            // a new run whose number another user stored since the check before the post
            // takes the next free one, and is posted again
            const auto* engine = dynamic_cast<const EDBEngineError*>(&error);
            // a new run of a project another user deleted while it was typed
            if (ds == tblRuns && ds->State() == dsInsert && engine && SameText(engine->ConstraintName(), "RUNS_FK_1"))
                CheckProjectStillStored("the new run cannot be stored in it");
            // Only a clash on the key of the runs leads here, and only for a number the program
            // chose; a given number is left alone and its error stands. The limit of 100 keeps a
            // clash that never clears from repeating without end.
            if (ds == tblRuns && ds->State() == dsInsert && !runIdGiven_ && engine &&
                SameText(engine->ConstraintName(), "RUNS_PK") && ++runRenumberings_ <= 100) {
                // Must come before RenumberNewRun, which fills renumberedRun_. At this point the
                // cause is a stored run and not files in the folder.
                if (!renumberedRun_)
                    renumberedForFiles_ = false;
                RenumberNewRun();
                // The transaction of the failed post is gone, so the retry gets one of its own,
                // again marked as an insert of this table.
                postWithDefaults_ = std::make_unique<TTransactionScope>(dbDatabase);
                postWithDefaultsOf_ = ds;
                postWithDefaultsInserts_ = true;
                action = daRetry;
            }
        };
        table->AfterPost = [this, rows = table->AfterPost](TDataSet* ds) {
            std::unique_ptr<TTransactionScope> transaction;
            // Copied first, because storing the default rows can set off other posts that change
            // the member.
            const bool inserted = postWithDefaultsInserts_;
            if (postWithDefaultsOf_ == ds) {
                // Moved into a local, so the transaction ends with this handler whichever way it
                // is left.
                transaction = std::move(postWithDefaults_);
                postWithDefaultsOf_ = nullptr;
            }
            try {
                if (rows)
                    rows(ds);
                // Comes after the default rows, so an error while making them still finds the
                // transaction open and takes the record back with them.
                if (transaction)
                    transaction->Commit();
                if (ds == tblRuns)
                    RunStored(inserted);
            } catch (...) {
                if (transaction) {
                    transaction.reset(); // rolled back: the record shown goes with it
                    // the record is kept as typed, for the person to post again
                    if (inserted)
                        ds->TakeBackPostedInsert();
                    else
                        ds->TakeBackPostedEdit();
                }
                // Passed on after the clean-up, so the caller learns that the record was not
                // stored.
                throw;
            }
        };
    }
}

// Turns a failed post of an output date into a readable message and drops the new row. The handler
// looks only at tblPrintVertProfDates2; for other tables the error takes its usual course.
void TdmQuelm::tblPrintVertProfDates2PostError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action)
{
    if (dataSet != tblPrintVertProfDates2)
        return;
    // a file that cannot be written is told as such (its message names the file and the cause),
    // not taken for a date entered twice
    const auto* engine = dynamic_cast<const EDBEngineError*>(&error);
    // Returning leaves the action as it came in, so the error goes on with its own message and the
    // typed row is not cancelled.
    if (engine && engine->ErrorCount() > 0 && engine->Errors(0).ErrorCode == kErrCannotWrite)
        return;
    MessageDlg("Error saving the information, probably a duplicate output date has been entered.", mtError, {mbOK}, 0);
    dataSet->Cancel();
    // The person has been told already, so the post ends without a second message.
    action = daAbort;
}

// Goes through all schemes and stops at the first one without dates. The table is then left on
// that scheme, so the person sees which one is meant; if all is well it ends after the last.
bool TdmQuelm::CheckDepositionSchemes()
{
    tblDepositionSchemes->First();
    while (!tblDepositionSchemes->Eof()) {
        // The code "No" stands for no deposition and may be empty. For the others the test relies
        // on tblDepositions showing the rows of the scheme that is current, so it must be linked
        // to tblDepositionSchemes and open.
        if (UpperText(tblDepositionSchemes, "DEPOSITIONSCHEMECODE") != "NO" && tblDepositions->IsEmpty()) {
            MessageDlg("Depositions should consist of at least one date.", mtError, {mbOK}, 0);
            return false;
        }
        tblDepositionSchemes->Next();
    }
    return true;
}
