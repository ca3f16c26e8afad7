/*
 * Builds the program's data module from constant tables, wires its dataset handlers, and connects
 * it to a checked database. The constructor makes table components, data sources, master links and
 * events in that order, since each stage finds earlier objects by component name.
 * AfterConstruction then publishes the module and runs the start-up: server check, connection, key
 * range, first access. OpenOtherDatabase repeats the steps from the connection on. Whether a
 * database was accepted is read from the state of dbDatabase, while DatabaseFile names the file.
 * Teardown removes the handlers, closes details before masters, then frees the components.
 */
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include <algorithm>

#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TQuelmIniFile_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Comment.h"
#include "CommonUnits/GeneralUnits/DxTxtFle.h"
#include "CommonUnits/GeneralUnits/TfrmCopyProgress_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"
#include "CommonUnits/GeneralUnits/Vantor6_5_Install_Unit.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinEnvironment.h"


#include <cstdlib>
#include <ctime>

// Set in AfterConstruction, not in the constructor, and cleared by the destructor of the module it
// points to, so code running while the constructor builds components does not see that module here
// yet.
TdmQuelm* dmQuelm = nullptr;

namespace {

// One row per table component. CreateComponents walks these rows twice, first to create the tables
// and, after the data sources exist, again to link masters. Several rows may name the same
// database table: tblSoilTortTroeh and tblSoilTortTroeh2 both use SoilTortTroeh, each with its own
// cursor.
struct TableSpec {
    const char* component;
    // A pointer to member, so that one loop can fill the named public field of the module that
    // belongs to this row.
    TTable* TdmQuelm::*member;
    const char* table;
    // Semicolon-separated sort order. In a detail table the leading fields are those matched with
    // masterFields, by position and not by name: tblSubstanceTransformations starts with
    // SUBSTANCECODEIN and is linked on the master's SubstanceCode. An empty text names no order.
    const char* indexFields;
    // Component name of a data source from kSources, not of a table; empty for a table without a
    // master.
    const char* masterSource;
    const char* masterFields;
    // True only for tblRunPrintVariablesDictionary3, which gets the filter on SelectedForPrint
    // when it is created.
    bool filtered;
};

// The table components: table, index order and master link, as the module defines them.
const TableSpec kTables[] = {
    {"tblProjects", &TdmQuelm::tblProjects, "Projects", "PROJECTID", "", "", false},
    {"tblRuns", &TdmQuelm::tblRuns, "Runs", "PROJECTID;RUNID", "dsProjects", "PROJECTID", false},
    {"tblLocations", &TdmQuelm::tblLocations, "Locations", "LOCATIONCODE", "", "", false},
    {"tblLocLboGroundWaters", &TdmQuelm::tblLocLboGroundWaters, "LocationLboGroundWaters", "LOCATIONCODE", "dsLocations", "LocationCode", false},
    {"tblLocLboGroundWaterTS", &TdmQuelm::tblLocLboGroundWaterTS, "LocationLboGroundWaterTS", "LOCATIONCODE;MDATE", "dsLocLboGroundWaters", "LocationCode", false},
    {"tblLocLboFluxSines", &TdmQuelm::tblLocLboFluxSines, "LocationLboFluxSines", "LOCATIONCODE", "dsLocations", "LocationCode", false},
    {"tblLocLboQHs", &TdmQuelm::tblLocLboQHs, "LocationLboQHs", "LOCATIONCODE", "dsLocations", "LocationCode", false},
    {"tblLocLboDirichlets", &TdmQuelm::tblLocLboDirichlets, "LocationLboDirichlets", "LOCATIONCODE", "dsLocations", "LocationCode", false},
    {"tblLocLboDirichletTS", &TdmQuelm::tblLocLboDirichletTS, "LocationLboDirichletTS", "LOCATIONCODE;MDATE", "dsLocLboDirichlets", "LocationCode", false},
    {"tblLocLboHeads", &TdmQuelm::tblLocLboHeads, "LocationLboHeads", "LOCATIONCODE", "dsLocations", "LocationCode", false},
    {"tblDrainages", &TdmQuelm::tblDrainages, "Drainages", "LOCATIONCODE;DRAINAGELEVEL", "dsLocations", "LocationCode", false},
    {"tblLboNames", &TdmQuelm::tblLboNames, "LboNames", "LBONAMECODE", "", "", false},
    {"tblMeteoStations", &TdmQuelm::tblMeteoStations, "MeteoStations", "METEOSTATIONCODE", "", "", false},
    {"tblMeteoData", &TdmQuelm::tblMeteoData, "MeteoData", "METEOSTATIONCODE;MDATE", "dsMeteoStations", "MeteoStationCode", false},
    {"tblSoilProfiles", &TdmQuelm::tblSoilProfiles, "SoilProfiles", "SOILPROFILECODE", "", "", false},
    {"tblSoilProfilesxSoilBuildingBlocks", &TdmQuelm::tblSoilProfilesxSoilBuildingBlocks, "SoilProfilesxSoilBuildingBlocks", "SOILPROFILECODE;HORIZONSEQNO", "dsSoilProfiles", "SoilProfileCode", false},
    {"tblDepthDependentSubstProperties", &TdmQuelm::tblDepthDependentSubstProperties, "DepthDependentSubstProperties", "SOILPROFILECODE;HORIZONSEQNO", "dsSoilProfilesxSoilBuildingBlocks", "SoilProfileCode;HorizonSeqNo", false},
    {"tblSoilBuildingBlocks", &TdmQuelm::tblSoilBuildingBlocks, "SoilBuildingBlocks", "SOILBUILDINGBLOCKCODE", "", "", false},
    {"tblSoilTortMillington", &TdmQuelm::tblSoilTortMillington, "SoilTortMillQuirk", "SOILPROFILECODE", "dsSoilProfiles", "SoilProfileCode", false},
    {"tblSoilTortTroeh", &TdmQuelm::tblSoilTortTroeh, "SoilTortTroeh", "SOILPROFILECODE", "dsSoilProfiles", "SoilProfileCode", false},
    {"tblSoilTortCurrie", &TdmQuelm::tblSoilTortCurrie, "SoilTortCurrie", "SOILPROFILECODE", "dsSoilProfiles", "SoilProfileCode", false},
    {"tblSoilTortMillington2", &TdmQuelm::tblSoilTortMillington2, "SoilTortMillQuirk", "SOILPROFILECODE", "dsSoilProfiles", "SoilProfileCode", false},
    {"tblSoilTortTroeh2", &TdmQuelm::tblSoilTortTroeh2, "SoilTortTroeh", "SOILPROFILECODE", "dsSoilProfiles", "SoilProfileCode", false},
    {"tblSoilTortCurrie2", &TdmQuelm::tblSoilTortCurrie2, "SoilTortCurrie", "SOILPROFILECODE", "dsSoilProfiles", "SoilProfileCode", false},
    {"tblTortNames", &TdmQuelm::tblTortNames, "TortNames", "TORTNAMECODE", "", "", false},
    {"tblCrops", &TdmQuelm::tblCrops, "Crops", "CROPCODE", "", "", false},
    {"tblCropRootDensities", &TdmQuelm::tblCropRootDensities, "CropRootDensities", "CROPCODE;RELATIVEDEPTH", "dsCrops", "CropCode", false},
    {"tblCultivationSeqs", &TdmQuelm::tblCultivationSeqs, "CultivationSequences", "CULTIVATIONSEQUENCECODE", "", "", false},
    {"tblCultivationSeqxCropsA", &TdmQuelm::tblCultivationSeqxCropsA, "CultivationSequencexCropsA", "CULTIVATIONSEQUENCECODE;CULTIVATIONSEQNO", "dsCultivationSeqs", "CultivationSequenceCode", false},
    {"tblCultivationSeqxCropsB", &TdmQuelm::tblCultivationSeqxCropsB, "CultivationSequencexCropsB", "CULTIVATIONSEQUENCEXCROPID;DEVELOPMENTSTAGE", "dsCultivationSeqxCropsA", "CultivationSequencexCropID", false},
    {"tblCultivationSeqxCropsB2", &TdmQuelm::tblCultivationSeqxCropsB2, "CultivationSequencexCropsB", "CULTIVATIONSEQUENCEXCROPID;DEVELOPMENTSTAGE", "dsCultivationSeqxCropsA", "CultivationSequencexCropID", false},
    {"tblCropEvents", &TdmQuelm::tblCropEvents, "CropEvents", "CROPEVENTCODE", "", "", false},
    {"tblSubstances", &TdmQuelm::tblSubstances, "Substances", "SUBSTANCECODE", "", "", false},
    {"tblSubstanceTransformations", &TdmQuelm::tblSubstanceTransformations, "SubstanceTransformations", "SUBSTANCECODEIN;SUBSTANCECODEOUT", "dsSubstances", "SubstanceCode", false},
    {"tblSubstanceTransformations2", &TdmQuelm::tblSubstanceTransformations2, "SubstanceTransformations", "SUBSTANCECODEIN;SUBSTANCECODEOUT", "dsSubstances", "SubstanceCode", false},
    {"tblApplicationSchemes", &TdmQuelm::tblApplicationSchemes, "ApplicationSchemes", "APPLICATIONSCHEMECODE", "", "", false},
    {"tblApplicationsAbsolute", &TdmQuelm::tblApplicationsAbsolute, "ApplicationsAbsolute", "APPLICATIONSCHEMECODE;MDATE;APPLICATIONTYPECODE", "dsApplicationSchemes", "ApplicationSchemeCode", false},
    {"tblApplicationsRelative", &TdmQuelm::tblApplicationsRelative, "ApplicationsRelative", "APPLICATIONSCHEMECODE;CROPCALENDARSEQNO;CROPEVENTCODE;DATERELATIVE", "dsApplicationSchemes", "ApplicationSchemeCode", false},
    {"tblApplicationTypes", &TdmQuelm::tblApplicationTypes, "ApplicationTypes", "APPLICATIONTYPECODE", "", "", false},
    {"tblIrrigationSchemes", &TdmQuelm::tblIrrigationSchemes, "IrrigationSchemes", "IRRIGATIONSCHEMECODE", "", "", false},
    {"tblIrrigations", &TdmQuelm::tblIrrigations, "Irrigations", "IRRIGATIONSCHEMECODE;MDATE", "dsIrrigationSchemes", "IrrigationSchemeCode", false},
    {"tblIrrigationTypes", &TdmQuelm::tblIrrigationTypes, "IrrigationTypes", "IRRIGATIONTYPECODE", "", "", false},
    {"tblDepositionSchemes", &TdmQuelm::tblDepositionSchemes, "DepositionSchemes", "DEPOSITIONSCHEMECODE", "", "", false},
    {"tblDepositions", &TdmQuelm::tblDepositions, "Depositions", "DEPOSITIONSCHEMECODE;MDATE", "dsDepositionSchemes", "DepositionSchemeCode", false},
    {"tblTillageSchemes", &TdmQuelm::tblTillageSchemes, "TillageSchemes", "TILLAGESCHEMECODE", "", "", false},
    {"tblTillages", &TdmQuelm::tblTillages, "Tillages", "TILLAGESCHEMECODE;MDATE", "dsTillageSchemes", "TillageSchemeCode", false},
    {"tblCntSysEql", &TdmQuelm::tblCntSysEql, "CntSysEql", "RUNID;Z", "dsRuns", "RunID", false},
    {"tblCntSysNeq", &TdmQuelm::tblCntSysNeq, "CntSysNeq", "RUNID;Z", "dsRuns", "RunID", false},
    {"tblPrintOutputDepths", &TdmQuelm::tblPrintOutputDepths, "RunPrintOutputDepths", "RUNID;OUTPUTDEPTH", "dsRuns", "RunID", false},
    {"tblPrintOutputDepths2", &TdmQuelm::tblPrintOutputDepths2, "RunPrintOutputDepths", "RUNID;OUTPUTDEPTH", "dsRuns", "RunID", false},
    {"tblRunPrintVariables", &TdmQuelm::tblRunPrintVariables, "RunPrintVariables", "RUNID", "dsRuns", "RunID", false},
    {"tblPrintVertProfDates2", &TdmQuelm::tblPrintVertProfDates2, "RunPrintVertProfDates", "RUNID;OUTPUTDATE", "dsRuns", "RunID", false},
    {"tblRunPrintCategories", &TdmQuelm::tblRunPrintCategories, "RunPrintCategories", "SEQUENCENUMBER", "", "", false},
    {"tblRunPrintVariablesDictionary", &TdmQuelm::tblRunPrintVariablesDictionary, "RunPrintVariablesDictionary", "CATEGORYCODE;VARIABLENAME", "dsRunPrintCategories", "CategoryCode", false},
    {"tblRunPrintVariablesDictionary3", &TdmQuelm::tblRunPrintVariablesDictionary3, "RunPrintVariablesDictionary", "CATEGORYCODE;VARIABLENAME", "", "", true},
    {"tblXYGraphTemplates", &TdmQuelm::tblXYGraphTemplates, "XYGraphTemplates", "GRAPHTEMPLATECODE", "", "", false},
    {"tblDateTimeCounting", &TdmQuelm::tblDateTimeCounting, "DateTimeCounting", "DAYINYEAR", "", "", false},
    {"tblEvapOptions", &TdmQuelm::tblEvapOptions, "EvaporationOptions", "EVAPORATIONOPTIONCODE", "", "", false},
    {"tblOptDspCrps", &TdmQuelm::tblOptDspCrps, "OptDspCrps", "OPTDSPCRP", "", "", false},
    {"tblOptLenCrps", &TdmQuelm::tblOptLenCrps, "OptLenCrps", "OPTLENCRP", "", "", false},
    {"tblOptShapeGrwLevs", &TdmQuelm::tblOptShapeGrwLevs, "OptShapeGrwLevs", "OPTSHAPEGRWLEVCODE", "", "", false},
    {"tblOptCofFres", &TdmQuelm::tblOptCofFres, "OptCofFres", "OPTCOFFRECODE", "", "", false},
    {"tblOptDrainageTypes", &TdmQuelm::tblOptDrainageTypes, "OptDrainageTypes", "OPTDRAINAGETYPECODE", "", "", false},
    {"tblOptDateFormats", &TdmQuelm::tblOptDateFormats, "OptDateFormats", "OPTDATEFORMATCODE", "", "", false},
    {"tblOptHyds", &TdmQuelm::tblOptHyds, "OptHyds", "OPTHYD", "", "", false},
    {"tblOptRhos", &TdmQuelm::tblOptRhos, "OptRhos", "OPTRHO", "", "", false},
    {"tblOptDelTimEvt", &TdmQuelm::tblOptDelTimEvt, "OptDelTimEvts", "OPTDELTIMEVT", "", "", false},
    {"tblOptDelTimPrns", &TdmQuelm::tblOptDelTimPrns, "OptDelTimPrns", "OPTDELTIMPRNCODE", "", "", false},
    {"tblOptHysteresisCodes", &TdmQuelm::tblOptHysteresisCodes, "OptHysteresisCodes", "OPTHYSTERESISCODE", "", "", false},
    {"tblOptOutputDepthTypeCodes", &TdmQuelm::tblOptOutputDepthTypeCodes, "OptOutputDepthTypeCodes", "OPTOUTPUTDEPTHTYPECODE", "", "", false},
    {"tblOptReports", &TdmQuelm::tblOptReports, "OptReports", "OPTREPORTCODE", "", "", false},
    {"tblMorvaOptDelTimEvts", &TdmQuelm::tblMorvaOptDelTimEvts, "MorvaOptDelTimEvts", "OPTDELTIMEVT", "", "", false},
    {"tblMorvaOptDelTimEvt", &TdmQuelm::tblMorvaOptDelTimEvt, "MorvaOptDelTimEvt", "OPTDELTIMEVT", "", "", false},
    {"tblMorvaSubstance", &TdmQuelm::tblMorvaSubstance, "MorvaSubstance", "", "", "", false},
    {"tblMorvaApplicationScheme", &TdmQuelm::tblMorvaApplicationScheme, "MorvaApplicationScheme", "", "", "", false},
    {"tblProjectLast", &TdmQuelm::tblProjectLast, "ProjectLast", "PROJECTID", "", "", false},
    {"tbldbInfo", &TdmQuelm::tbldbInfo, "dbInfo", "", "", "", false},
};

// One row per data source. The rows are read after all tables exist, because each source is given
// its table at once.
struct SourceSpec {
    const char* name;
    TDataSource* TdmQuelm::*member;
    // The component name from kTables, not the database table name: dsMillington names
    // tblSoilTortMillington, whose table is SoilTortMillQuirk.
    const char* dataSet;
};

// The data sources and the table each shows (dsCultivationSeqxCropsB shows the calendar
// crops, not the B table; dsCropStages shows the B table).
const SourceSpec kSources[] = {
    {"dsProjects", &TdmQuelm::dsProjects, "tblProjects"},
    {"dsRuns", &TdmQuelm::dsRuns, "tblRuns"},
    {"dsLocations", &TdmQuelm::dsLocations, "tblLocations"},
    {"dsLocLboGroundWaters", &TdmQuelm::dsLocLboGroundWaters, "tblLocLboGroundWaters"},
    {"dsLocLboGroundWaterTS", &TdmQuelm::dsLocLboGroundWaterTS, "tblLocLboGroundWaterTS"},
    {"dsLocLboFluxSines", &TdmQuelm::dsLocLboFluxSines, "tblLocLboFluxSines"},
    {"dsLocLboQHs", &TdmQuelm::dsLocLboQHs, "tblLocLboQHs"},
    {"dsLocLboDirichlets", &TdmQuelm::dsLocLboDirichlets, "tblLocLboDirichlets"},
    {"dsLocLboDirichletsTS", &TdmQuelm::dsLocLboDirichletsTS, "tblLocLboDirichletTS"},
    {"dsLocLboHeads", &TdmQuelm::dsLocLboHeads, "tblLocLboHeads"},
    {"dsDrainages", &TdmQuelm::dsDrainages, "tblDrainages"},
    {"dsLboNames", &TdmQuelm::dsLboNames, "tblLboNames"},
    {"dsMeteoStations", &TdmQuelm::dsMeteoStations, "tblMeteoStations"},
    {"dsMeteoData", &TdmQuelm::dsMeteoData, "tblMeteoData"},
    {"dsSoilProfiles", &TdmQuelm::dsSoilProfiles, "tblSoilProfiles"},
    {"dsSoilProfilesxSoilBuildingBlocks", &TdmQuelm::dsSoilProfilesxSoilBuildingBlocks, "tblSoilProfilesxSoilBuildingBlocks"},
    {"dsDepthDependentSubstProperties", &TdmQuelm::dsDepthDependentSubstProperties, "tblDepthDependentSubstProperties"},
    {"dsSoilBuildingBlocks", &TdmQuelm::dsSoilBuildingBlocks, "tblSoilBuildingBlocks"},
    {"dsMillington", &TdmQuelm::dsMillington, "tblSoilTortMillington"},
    {"dsTroeh", &TdmQuelm::dsTroeh, "tblSoilTortTroeh"},
    {"dsCurrie", &TdmQuelm::dsCurrie, "tblSoilTortCurrie"},
    {"dsTortNames", &TdmQuelm::dsTortNames, "tblTortNames"},
    {"dsCrops", &TdmQuelm::dsCrops, "tblCrops"},
    {"dsCropRootDensities", &TdmQuelm::dsCropRootDensities, "tblCropRootDensities"},
    {"dsCultivationSeqs", &TdmQuelm::dsCultivationSeqs, "tblCultivationSeqs"},
    {"dsCultivationSeqxCropsA", &TdmQuelm::dsCultivationSeqxCropsA, "tblCultivationSeqxCropsA"},
    {"dsCultivationSeqxCropsB", &TdmQuelm::dsCultivationSeqxCropsB, "tblCultivationSeqxCropsA"},
    {"dsCropStages", &TdmQuelm::dsCropStages, "tblCultivationSeqxCropsB"},
    {"dsCropEvents", &TdmQuelm::dsCropEvents, "tblCropEvents"},
    {"dsSubstances", &TdmQuelm::dsSubstances, "tblSubstances"},
    {"dsSubstanceTransformations", &TdmQuelm::dsSubstanceTransformations, "tblSubstanceTransformations"},
    {"dsApplicationSchemes", &TdmQuelm::dsApplicationSchemes, "tblApplicationSchemes"},
    {"dsApplicationsAbsolute", &TdmQuelm::dsApplicationsAbsolute, "tblApplicationsAbsolute"},
    {"dsApplicationsRelative", &TdmQuelm::dsApplicationsRelative, "tblApplicationsRelative"},
    {"dsApplicationTypes", &TdmQuelm::dsApplicationTypes, "tblApplicationTypes"},
    {"dsIrrigationSchemes", &TdmQuelm::dsIrrigationSchemes, "tblIrrigationSchemes"},
    {"dsIrrigations", &TdmQuelm::dsIrrigations, "tblIrrigations"},
    {"dsIrrigationTypes", &TdmQuelm::dsIrrigationTypes, "tblIrrigationTypes"},
    {"dsDepositionSchemes", &TdmQuelm::dsDepositionSchemes, "tblDepositionSchemes"},
    {"dsDepositions", &TdmQuelm::dsDepositions, "tblDepositions"},
    {"dsTillageSchemes", &TdmQuelm::dsTillageSchemes, "tblTillageSchemes"},
    {"dsTillages", &TdmQuelm::dsTillages, "tblTillages"},
    {"dsCntSysEql", &TdmQuelm::dsCntSysEql, "tblCntSysEql"},
    {"dsCntSysNeq", &TdmQuelm::dsCntSysNeq, "tblCntSysNeq"},
    {"dsPrintOutputDepths2", &TdmQuelm::dsPrintOutputDepths2, "tblPrintOutputDepths2"},
    {"dsRunPrintVariables", &TdmQuelm::dsRunPrintVariables, "tblRunPrintVariables"},
    {"dsPrintVertProfDates2", &TdmQuelm::dsPrintVertProfDates2, "tblPrintVertProfDates2"},
    {"dsRunPrintCategories", &TdmQuelm::dsRunPrintCategories, "tblRunPrintCategories"},
    {"dsRunPrintVariablesDictionary", &TdmQuelm::dsRunPrintVariablesDictionary, "tblRunPrintVariablesDictionary"},
    {"dsXYGraphTemplates", &TdmQuelm::dsXYGraphTemplates, "tblXYGraphTemplates"},
    {"dsDateTimeCounting", &TdmQuelm::dsDateTimeCounting, "tblDateTimeCounting"},
    {"dsEvapOptions", &TdmQuelm::dsEvapOptions, "tblEvapOptions"},
    {"dsOptDspCrps", &TdmQuelm::dsOptDspCrps, "tblOptDspCrps"},
    {"dsOptLenCrps", &TdmQuelm::dsOptLenCrps, "tblOptLenCrps"},
    {"dsOptShapeGrwLevs", &TdmQuelm::dsOptShapeGrwLevs, "tblOptShapeGrwLevs"},
    {"dsOptCofFres", &TdmQuelm::dsOptCofFres, "tblOptCofFres"},
    {"dsOptDrainageTypes", &TdmQuelm::dsOptDrainageTypes, "tblOptDrainageTypes"},
    {"dsOptDateFormats", &TdmQuelm::dsOptDateFormats, "tblOptDateFormats"},
    {"dsOptHyds", &TdmQuelm::dsOptHyds, "tblOptHyds"},
    {"dsOptRhos", &TdmQuelm::dsOptRhos, "tblOptRhos"},
    {"dsOptDelTimEvt", &TdmQuelm::dsOptDelTimEvt, "tblOptDelTimEvt"},
    {"dsOptDelTimPrns", &TdmQuelm::dsOptDelTimPrns, "tblOptDelTimPrns"},
    {"dsOptHysteresisCodes", &TdmQuelm::dsOptHysteresisCodes, "tblOptHysteresisCodes"},
    {"dsOptOutputDepthTypeCodes", &TdmQuelm::dsOptOutputDepthTypeCodes, "tblOptOutputDepthTypeCodes"},
    {"dsOptReports", &TdmQuelm::dsOptReports, "tblOptReports"},
    {"dsMorvaOptDelTimEvts", &TdmQuelm::dsMorvaOptDelTimEvts, "tblMorvaOptDelTimEvts"},
    {"dsMorvaOptDelTimEvt", &TdmQuelm::dsMorvaOptDelTimEvt, "tblMorvaOptDelTimEvt"},
    {"dsMorvaSubstance", &TdmQuelm::dsMorvaSubstance, "tblMorvaSubstance"},
    {"dsMorvaApplicationScheme", &TdmQuelm::dsMorvaApplicationScheme, "tblMorvaApplicationScheme"},
};

// Tables with the shared lock guards and prompts; the after-cancel refresh leaves out the
// depth-dependent substance properties. RunPrintVariables has only the delete guard.
const char* const kRuleTables[] = {"tblProjects", "tblRuns", "tblLocations", "tblLocLboGroundWaters", "tblLocLboGroundWaterTS", "tblLocLboFluxSines", "tblLocLboQHs", "tblLocLboDirichlets", "tblLocLboDirichletTS", "tblLocLboHeads", "tblDrainages", "tblMeteoStations", "tblMeteoData", "tblSoilProfiles", "tblSoilProfilesxSoilBuildingBlocks", "tblDepthDependentSubstProperties", "tblSoilBuildingBlocks", "tblSoilTortMillington", "tblSoilTortTroeh", "tblSoilTortCurrie", "tblTortNames", "tblCrops", "tblCropRootDensities", "tblCultivationSeqs", "tblCultivationSeqxCropsA", "tblCultivationSeqxCropsB", "tblSubstances", "tblSubstanceTransformations", "tblApplicationSchemes", "tblApplicationsAbsolute", "tblApplicationsRelative", "tblApplicationTypes", "tblIrrigationSchemes", "tblIrrigations", "tblDepositionSchemes", "tblDepositions", "tblTillageSchemes", "tblTillages", "tblCntSysEql", "tblCntSysNeq", "tblPrintOutputDepths", "tblXYGraphTemplates"};
// Tables whose new records go through tblAfterInsert. The list is not the same as kRuleTables: it
// adds tblLboNames, tblIrrigationTypes, tblRunPrintVariables and tblRunPrintVariablesDictionary,
// and leaves out tblDepthDependentSubstProperties and tblTortNames. A new table may therefore need
// an entry in each list.
const char* const kAfterInsertTables[] = {"tblProjects", "tblRuns", "tblLocations", "tblLocLboGroundWaters", "tblLocLboGroundWaterTS", "tblLocLboFluxSines", "tblLocLboQHs", "tblLocLboDirichlets", "tblLocLboDirichletTS", "tblLocLboHeads", "tblDrainages", "tblLboNames", "tblMeteoStations", "tblMeteoData", "tblSoilProfiles", "tblSoilProfilesxSoilBuildingBlocks", "tblSoilBuildingBlocks", "tblSoilTortMillington", "tblSoilTortTroeh", "tblSoilTortCurrie", "tblCrops", "tblCropRootDensities", "tblCultivationSeqs", "tblCultivationSeqxCropsA", "tblCultivationSeqxCropsB", "tblSubstances", "tblSubstanceTransformations", "tblApplicationSchemes", "tblApplicationsAbsolute", "tblApplicationsRelative", "tblApplicationTypes", "tblIrrigationSchemes", "tblIrrigations", "tblIrrigationTypes", "tblDepositionSchemes", "tblDepositions", "tblTillageSchemes", "tblTillages", "tblCntSysEql", "tblCntSysNeq", "tblPrintOutputDepths", "tblRunPrintVariables", "tblRunPrintVariablesDictionary", "tblXYGraphTemplates"};
// Tables with follow-up work once a record is posted. Each of them is in kRuleTables too, so its
// records also go through the shared guards before the post.
const char* const kAfterPostTables[] = {"tblLocations", "tblRuns", "tblCrops", "tblCultivationSeqxCropsA",
                                        "tblSoilProfiles", "tblMeteoData"};

// Gives the DBVERSION number of the open database as text, for example "3" for a stored 3. The
// text is empty without a module, without a connection or when DBINFO has no row. It goes through
// the global pointer instead of a captured module, so it can be registered as a plain function and
// still answer when no module exists.
String DatabaseVersionOfModule()
{
    if (!dmQuelm || !dmQuelm->dbDatabase->Connected())
        return String();
    // A local query on the module's own connection leaves tbldbInfo alone, which CheckFirstAccess
    // opens and closes for itself.
    TQuery q;
    q.SetDatabase(dmQuelm->dbDatabase);
    q.SQL.Add("SELECT DBVERSION FROM DBINFO");
    q.Open();
    return q.IsEmpty() ? String() : IntToStr(q.Fields(0)->AsInteger());
}

} // namespace

// Components come before events, since ConnectEvents uses the table pointers at once. No database
// is touched here; that waits for AfterConstruction.
TdmQuelm::TdmQuelm(TComponent* owner) : TComponent(owner)
{
    SetName("dmQuelm");
    CreateComponents();
    ConnectEvents();
}

// The handlers are taken away before the tables close, so closing them starts no rule of this
// half-destroyed module. The order of the remaining steps matters as well: tables can only be
// closed details first while their data sources still exist to show who is whose master.
TdmQuelm::~TdmQuelm()
{
    DataModuleDestroy(this);
    DisconnectEvents();
    CloseTablesDetailsFirst();
    // Tables before data sources before the connection: each detaches from what it uses.
    tables_.clear();
    // From here on the raw pointers in tableList_ and in the public table fields no longer point
    // to live tables, so nothing below may look up a table.
    dataSources_.clear();
    meteoQuery_.reset();
    database_.reset();
    // A module that is not the published one leaves the global and the two registered sources
    // alone, as they belong to another module.
    if (dmQuelm == this) {
        dmQuelm = nullptr;
        // The registered function captured this module's address, so it must not outlive the
        // module.
        SetDatabaseFileNameSource(nullptr);
        SetDatabaseVersionSource(nullptr);
    }
}

// Works in passes over the open tables. With tblLocations, tblLocLboGroundWaters and
// tblLocLboGroundWaterTS open, the first pass closes only the time series, the second the ground
// waters and the third the locations. Every pass shortens the list by at least one table, so the
// loop ends even when a table refuses to close.
void TdmQuelm::CloseTablesDetailsFirst() noexcept
{
    // A table closes once no open table takes it as its master, so that no detail reloads for a
    // master that closes; what cannot close cleanly is dropped with its table.
    std::vector<TTable*> open;
    // Only open tables take part: a closed detail has nothing to reload and must not hold back its
    // master.
    for (const auto& table : tables_)
        if (table->Active())
            open.push_back(table.get());
    while (!open.empty()) {
        // Tables that have to wait for the next pass. The list being examined stays unchanged
        // during a pass, so a master waits one more pass even if its last detail has just closed.
        std::vector<TTable*> still;
        for (TTable* table : open) {
            // A table counts as a master when another table in the list has a master source that
            // shows it. A table without a master source is skipped, and a table linked to itself
            // does not block its own closing.
            const bool isMaster = std::any_of(open.begin(), open.end(), [table](TTable* other) {
                return other != table && other->MasterSource() && other->MasterSource()->DataSet() == table;
            });
            if (isMaster)
                still.push_back(table);
            else {
                // The method is noexcept, so an exception leaving it would end the program. A
                // table that fails here is not put in the waiting list and is therefore not tried
                // again.
                try {
                    table->Close();
                } catch (...) {
                }
            }
        }
        // Equal sizes mean that the pass closed nothing. The list was not empty, so there is a
        // first element to take. If A and B are each other's master, A is closed by force, and the
        // next pass closes B in the normal way.
        if (still.size() == open.size()) { // a ring of masters: close them as they come
            try {
                still.front()->Close();
            } catch (...) {
            }
            // Removed whether or not the close succeeded; otherwise the same ring would come back
            // in each pass without end.
            still.erase(still.begin());
        }
        open = std::move(still);
    }
}

// The global and both sources are set before DataModuleCreate, so that the dialogs and checks of
// the start-up can already reach the module, its file name and its database version.
void TdmQuelm::AfterConstruction()
{
    dmQuelm = this;
    // Reads the field at each call, so a later change by OpenOtherDatabase is seen without
    // registering again.
    SetDatabaseFileNameSource([this] { return DatabaseFile; });
    SetDatabaseVersionSource(&DatabaseVersionOfModule);
    DataModuleCreate(this);
}

// Tables and data sources refer to each other: a source shows a table, and a detail table follows
// a source. The links are therefore made in three passes: all tables, then all sources with their
// tables, then the master sources of the details.
void TdmQuelm::CreateComponents()
{
    database_ = std::make_unique<TDatabase>();
    dbDatabase = database_.get();
    dbDatabase->Name = "dbDatabase";
    // The alias that ties everything together: the query and every table below carry the same text
    // in DatabaseName, so it has to be changed in all these places or in none.
    dbDatabase->SetDatabaseName("theDatabase");
    dbDatabase->DriverName = "VANTOR";
    // No login dialog appears; the user name is supplied through Params instead.
    dbDatabase->LoginPrompt = false;
    dbDatabase->SessionName = "Default";
    dbDatabase->Params.Add("USER NAME=" + TQuelmIniFile::UserName());

    meteoQuery_ = std::make_unique<TQuery>();
    qryMeteoData = meteoQuery_.get();
    qryMeteoData->Name = "qryMeteoData";
    qryMeteoData->DatabaseName = "theDatabase";
    qryMeteoData->AutoCalcFields = false;
    qryMeteoData->SQL.Add("SELECT *");
    qryMeteoData->SQL.Add("FROM METEODATA");
    // The station code is a parameter, so the caller sets qName before opening the query, and a
    // code containing a quote needs no escaping.
    qryMeteoData->SQL.Add("WHERE METEOSTATIONCODE=:qName");
    qryMeteoData->SQL.Add("ORDER BY MDATE");
    // The type is fixed in advance because the station code is text, also when it consists of
    // digits only.
    qryMeteoData->ParamByName("qName")->DataType = ftString;

    for (const TableSpec& entry : kTables) {
        auto table = std::make_unique<TTable>();
        table->Name = entry.component;
        table->DatabaseName = "theDatabase";
        table->TableName = entry.table;
        // Stays empty for tblMorvaSubstance, tblMorvaApplicationScheme and tbldbInfo, which have
        // no order in kTables.
        table->IndexFieldNames = entry.indexFields;
        // Only the field names are set here; the link takes effect when the third pass below
        // supplies the master source.
        table->MasterFields = entry.masterFields;
        // The filter text and its option are in place before the filter is switched on. The
        // comparison ignores letter case, so a stored "YES" passes as well as "Yes".
        if (entry.filtered) {
            table->FilterOptions = foCaseInsensitive;
            table->SetFilter("SelectedForPrint = 'Yes'");
            table->SetFiltered(true);
        }
        // Both raw pointers have to be taken before the move below, which leaves the local pointer
        // empty. Ownership lies with tables_ alone; the named field and tableList_ only refer to
        // the table.
        this->*entry.member = table.get();
        tableList_.push_back(table.get());
        tables_.push_back(std::move(table));
    }
    for (const SourceSpec& entry : kSources) {
        auto source = std::make_unique<TDataSource>();
        source->Name = entry.name;
        // TableByName gives null for an unknown name, so the text in kSources has to match a
        // component in kTables.
        source->SetDataSet(TableByName(entry.dataSet));
        this->*entry.member = source.get();
        dataSources_.push_back(std::move(source));
    }
    // Only now do all sources exist. For example, tblRuns receives dsProjects and from then on
    // follows the current project through PROJECTID. An empty masterSource starts with the
    // terminating zero, which is what the test looks at.
    for (const TableSpec& entry : kTables)
        if (*entry.masterSource)
            TableByName(entry.component)->SetMasterSource(DataSourceByName(entry.masterSource));
}

// Handlers are connected by component name from the lists above. The results of TableByName are
// used without a null check, so each name in those lists must be a component in kTables.
void TdmQuelm::ConnectEvents()
{
    // Turns a member function into a handler for a dataset event. The handler holds this module's
    // raw address, which is why the destructor disconnects the events before anything else is torn
    // down.
    auto bind = [this](void (TdmQuelm::*handler)(TDataSet*)) {
        return [this, handler](TDataSet* ds) { (this->*handler)(ds); };
    };
    for (const char* name : kRuleTables) {
        TTable* t = TableByName(name);
        t->BeforeInsert = bind(&TdmQuelm::tblBeforeInsert);
        t->BeforeEdit = bind(&TdmQuelm::tblBeforeEdit);
        t->BeforePost = bind(&TdmQuelm::tblBeforePost);
        if (t != tblDepthDependentSubstProperties)
            t->AfterCancel = bind(&TdmQuelm::tblAfterCancel);
        t->BeforeDelete = bind(&TdmQuelm::tblBeforeDelete);
    }
    tblRunPrintVariables->BeforeDelete = bind(&TdmQuelm::tblBeforeDelete);
    for (const char* name : kAfterInsertTables)
        TableByName(name)->AfterInsert = bind(&TdmQuelm::tblAfterInsert);
    for (const char* name : kAfterPostTables)
        TableByName(name)->AfterPost = bind(&TdmQuelm::tblAfterPost);
    // This event also passes the error and an action by reference, so the helper above does not
    // fit; the handler answers the dataset through the action.
    tblPrintVertProfDates2->OnPostError = [this](TDataSet* ds, EDatabaseError& e, TDataAction& action) {
        tblPrintVertProfDates2PostError(ds, e, action);
    };
    ConnectPostsWithDefaultRows();
    ConnectDeleteEvents();
}

// Searches by component name, ignoring letter case, and gives null when there is none. A database
// table name would not do as a key, since several components may share one. It already works
// during CreateComponents, once the first pass has filled tableList_.
TTable* TdmQuelm::TableByName(const String& name) const
{
    for (TTable* t : tableList_)
        if (SameText(t->Name, name))
            return t;
    return nullptr;
}

// The counterpart for data sources, also without regard to case and null when not found. The
// module keeps ownership of the result.
TDataSource* TdmQuelm::DataSourceByName(const String& name) const
{
    for (const auto& s : dataSources_)
        if (SameText(s->Name, name))
            return s.get();
    return nullptr;
}

// ---------------------------------------------------------------- start-up

bool TdmQuelm::CheckServer()
{
    // The form is created without an owner, so the smart pointer alone frees it when the method
    // returns.
    std::unique_ptr<TfrmVantorInstall6_5> form(New<TfrmVantorInstall6_5>(nullptr));
    return form->CheckServerInstallation();
}

// Each step runs only if the one before succeeded. A failure does not raise an exception: a
// message is shown and the method returns, so callers have to look at dbDatabase to learn whether
// a database is open. ConfirmSwitch keeps its initial false unless the whole chain succeeds.
void TdmQuelm::DataModuleCreate(TObject*)
{
    PendingMessages = std::make_unique<TStringList>();
    // Start-up expects a fresh module; a connection that is already open would mean this runs a
    // second time.
    Assert(!dbDatabase->Connected(), "", "CommonUnits\\GeneralUnits\\dmQuelm_Unit", __LINE__);
    DatabaseFile.clear();
    if (!CheckServer()) {
        MessageDlg("Vantor installation not finished, exiting " + GetProductName() + " !", mtError, {mbOK}, 0);
        return;
    }
    // For a user with no stored database the name stays empty, and the connector starts with that
    // empty name.
    if (RegistryValueExists(HKEY_CURRENT_USER, REG_DATABASE))
        DatabaseFile = ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE);
    {
        // The block ends the connector's life before the registry is written and the checks run;
        // only the connection and the file name survive it.
        TDBConnector connector(DatabaseFile);
        if (!connector.Connect(TQuelmIniFile::IsLocalDatabase(), false, dbDatabase)) {
            MessageDlg("You are not connected to a database, exiting " + GetProductName() + " !", mtError, {mbOK}, 0);
            return;
        }
        // Taken back from the connector, because the file it connected to need not be the one it
        // was given.
        DatabaseFile = connector.DatabaseFile();
    }
    // Remembered as soon as the connection stands, before the two checks, so the next start begins
    // with this file even if a check turns it down now.
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, DatabaseFile);
    // The order inside the condition matters. When a key does not fit, CheckKeysFit has already
    // closed the connection, and CheckFirstAccess, which requires an open one, is skipped. When
    // the user declines the first access, the connection is still open and is closed here.
    if (CheckKeysFit() && !CheckFirstAccess())
        dbDatabase->Close();
    if (dbDatabase->Connected()) {
        // From here on the lock guards and the prompts for posts and deletes are active; until now
        // the start-up could write without them.
        ConfirmSwitch = true;
        // Seeds std::rand from the clock in whole seconds, so its sequence differs between
        // sessions started in different seconds.
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    }
}

void TdmQuelm::DataModuleDestroy(TObject*)
{
    PendingMessages.reset();
}

// The records, run files and windows of this program number their records with 32 bits, the file
// with 64. A record numbered beyond that (another tool wrote it) ended the program at the first use
// of its number, and a new record took the number after it; such a database is named with its
// records before anything in it is read or written.
bool TdmQuelm::CheckKeysFit()
{
    // Needs an open connection, as the keys are read from the database itself.
    Assert(dbDatabase->Connected(), "", "CommonUnits\\GeneralUnits\\dmQuelm_Unit", __LINE__);
    // Upper limit of the values named for one column, which keeps the message readable when a
    // large table is affected.
    constexpr size_t kNamedPerColumn = 10;
    const std::vector<TKeyBeyond32Bits> wide = KeysBeyond32Bits(*dbDatabase, kNamedPerColumn);
    if (wide.empty())
        return true;
    // Builds one line per affected column. Keys 3000000000 and 3000000001 in RUNS.RUNID give "Run
    // 3000000000, Run 3000000001 (RUNS.RUNID)", with " and more" before the bracket when further
    // values were left out.
    String named;
    for (const TKeyBeyond32Bits& key : wide) {
        // Only the key of the runs table itself gets the word "Run"; a RUNID column of a detail
        // table shows bare numbers.
        const bool runs = SameText(key.table, "RUNS") && SameText(key.column, "RUNID");
        String values;
        for (size_t i = 0; i < key.values.size(); ++i)
            values += (i == 0 ? "" : ", ") + String(runs ? "Run " : "") + IntToStr(key.values[i]);
        if (key.more)
            values += " and more";
        named += "\r" + values + " (" + UpperCase(key.table) + "." + UpperCase(key.column) + ")";
    }
    // Closed before the message, so the connection does not stay open while the dialog waits, and
    // the caller finds it closed.
    dbDatabase->Close();
    MessageDlg("The database \"" + DatabaseFile + "\" holds records numbered beyond what " + GetProductName() +
                   " holds (from -2147483648 to 2147483647):" + named +
                   "\r\rThe database was not opened and is left as it was. Give these records numbers within "
                   "these bounds with another tool, or choose another database.",
               mtError, {mbOK}, 0);
    return false;
}

// Gives false only when the database is marked as never accessed and the user does not agree to go
// on. It does not close the connection in that case; both callers do so on a false result.
bool TdmQuelm::CheckFirstAccess()
{
    Assert(dbDatabase->Connected(), "", "CommonUnits\\GeneralUnits\\dmQuelm_Unit", __LINE__);
    bool result = true;
    // The table is open only for this check and is closed on the normal path as well as after an
    // exception.
    tbldbInfo->Open();
    try {
        // Only "no", in any letter case, leads to the question; any other content counts as
        // already accessed.
        if (UpperCase(tbldbInfo->FieldByName("ACCESSED")->AsString()) == "NO") {
            const String title = GetApplicationTitle();
            const String product = GetProductName();
            const String text = "The database \"" + DatabaseFile + "\"\r" +
                                "has never been accessed before by " + title + "\r" +
                                "The " + product + " team offers the possibility to upgrade a " + product +
                                " 1 database to " + title + "\r" +
                                "Accessing this " + title + " database now will invalidate this database as a valid\r" +
                                "target when upgrading a " + product + " 1 database to a " + title + " database.\r" +
                                "\r" +
                                "Do you want to continue ?";
            // Anything but an explicit Yes counts as a refusal, including a dialog that is closed
            // in another way.
            if (MessageDlg(text, mtWarning, {mbYes, mbNo}, 0) == mrYes) {
                // Stores the mark so that the question does not come back for this database.
                // tbldbInfo is in none of the handler lists above, so no shared lock guard or save
                // prompt gets in the way of this post.
                tbldbInfo->Edit();
                tbldbInfo->FieldByName("ACCESSED")->SetAsString("Yes");
                tbldbInfo->Post();
            } else {
                // Nothing is written, so the database keeps its mark and the same question appears
                // the next time it is opened.
                result = false;
            }
        }
    } catch (...) {
        // The table is closed here too, and the error then goes on to the caller unchanged.
        tbldbInfo->Close();
        throw;
    }
    tbldbInfo->Close();
    return result;
}

// Lets the user change database while the program runs, with the same checks as the start-up but
// without the server check. When the connector reports no connection, DatabaseFile and the
// registry keep their earlier values.
bool TdmQuelm::OpenOtherDatabase()
{
    TDBConnector connector(DatabaseFile);
    if (connector.Connect(TQuelmIniFile::IsLocalDatabase(), true, dbDatabase)) {
        DatabaseFile = connector.DatabaseFile();
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, DatabaseFile);
        // The same sequence as in DataModuleCreate: a failed key check has closed the connection
        // itself, a declined first access is closed here.
        if (CheckKeysFit() && !CheckFirstAccess())
            dbDatabase->Close();
        if (dbDatabase->Connected()) {
            ConfirmSwitch = true;
            std::srand(static_cast<unsigned>(std::time(nullptr)));
        }
    }
    // Reports the state of the connection after all checks, so a database that was connected and
    // then turned down gives false.
    return dbDatabase->Connected();
}
