/*
 * Builds the list of windows that the layout and key checks work through, together with the
 * surroundings those windows need. The constructor first sets up Fixtures, a temporary folder with
 * a database copy, settings and the data module, and then fills entries_ with factories; no window
 * exists until a check calls Create. Where a window needs data, its factory opens the tables and
 * places the cursors before it makes the window. The factories share one data module, so a cursor
 * moved for one window stays there for the next. The environment variables and the database name
 * source belong to the whole process, so only one catalogue should live at a time.
 */
#include "tests/window_catalogue.h"

#include "platform/win/WinVersion.h"

#include "CommonUnits/GeneralUnits/About.h"
#include "CommonUnits/GeneralUnits/Comment.h"
#include "CommonUnits/GeneralUnits/FileView.h"
#include "CommonUnits/GeneralUnits/TForm_Splash_Unit.h"
#include "CommonUnits/GeneralUnits/TfrmCopyProgress_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/TfrmDBUpdate_Unit.h"
#include "CommonUnits/GeneralUnits/Vantor6_5_Install_Unit.h"
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"
#include "gui/windows/CreateRunsWizard.h"
#include "gui/windows/DetailedOutputGraphs2.h"
#include "gui/windows/DetailedOutputOptions2.h"
#include "gui/windows/GraphTemplates.h"
#include "gui/windows/GraphUsingTemplate.h"
#include "gui/windows/KernelProgress.h"
#include "gui/windows/Main.h"
#include "gui/windows/Projects.h"
#include "gui/windows/TfrmArchiveDirectory_Unit.h"
#include "gui/windows/TfrmMoveRunToOtherProject_Unit.h"
#include "gui/windows/TfrmMultipleRunOptions_Unit.h"
#include "gui/windows/TfrmProjectSummary_Unit.h"
#include "gui/windows/TfrmReportOptions_Unit.h"

#if __has_include("gui/windows/Substances.h")
// One header stands for the whole group: if Substances.h is there, the other nine must be too, or
// the build stops. The macro carries the answer down to the constructor, so the entries are
// compiled exactly when their classes are known.
#define QUELM_HAS_EDITOR_WINDOWS 1
#include "gui/windows/AppSchemes.h"
#include "gui/windows/CropCalendar.h"
#include "gui/windows/Crops.h"
#include "gui/windows/Depositions.h"
#include "gui/windows/Irrischemes.h"
#include "gui/windows/MetaboliteEditor2.h"
#include "gui/windows/RootDensity.h"
#include "gui/windows/Stages.h"
#include "gui/windows/Substances.h"
#include "gui/windows/TillageSchemes.h"
#endif

#if __has_include("gui/windows/Locations.h")
// Tested separately from the editor windows, so either group can be present without the other.
#define QUELM_HAS_LOCATION_WINDOWS 1
#include "gui/windows/Boundaries.h"
#include "gui/windows/DepthDependentSubstProperties.h"
#include "gui/windows/Drainage.h"
#include "gui/windows/Initial.h"
#include "gui/windows/InitialGroundWater.h"
#include "gui/windows/Locations.h"
#include "gui/windows/SoilBuildingBlocks.h"
#include "gui/windows/SoilProfiles.h"
#include "gui/windows/Tortuosity.h"
#endif

#include <cstdlib>
#include <functional>
#include <tuple>

// What the windows of the catalogue need around them: the program's version information, a
// settings store of their own and the data module on a fresh copy of the demo database.
struct TWindowCatalogue::Fixtures {
    Fixtures()
    {
        // Starts from a newly made singleton, whatever was left in the process. The members are
        // initialised before this body runs, so the version resource below is already in place
        // here.
        TVersionInfo::DestroySingleton();
        TVersionInfo::CreateSingleton();
        // The three folders lie inside the temporary folder and are set before the registry write
        // and the data module below. setenv copies its text, so the temporary strings behind
        // c_str() may go at once; the 1 replaces a value that is already set.
        setenv("QUELM_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        setenv("QUELM_WINDIR", dir.file("windows").c_str(), 1);
        setenv("QUELM_DATA_DIR", dir.file("data").c_str(), 1);
        // The lambda holds this and reads databaseFile at each call. That works because Fixtures
        // sits behind a unique_ptr and does not move, and because the destructor takes the source
        // away again.
        SetDatabaseFileNameSource([this] { return databaseFile; });
        PrepareEmbeddedEngine(dir);
        // The copy and its registry entry come before the data module, which is to find a database
        // already in place. Checks change the copy and leave the template as it was.
        CopyFileTo(DemoTemplate(), databaseFile, false);
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, databaseFile);
        module.reset(New<TdmQuelm>(nullptr));
        module->ConfirmOn();
    }
    ~Fixtures()
    {
        // The module goes first, while the embedded server, the database name source and the
        // folders still exist. Left to the normal destruction of members it would go only after
        // this body, when all of those have been taken down.
        module.reset();
        ResetEmbeddedServer();
        // Ends the use of the lambda that points into this object, which would dangle once the
        // fixture is gone.
        SetDatabaseFileNameSource(nullptr);
        unsetenv("QUELM_REGISTRY_DIR");
        unsetenv("QUELM_WINDIR");
        unsetenv("QUELM_DATA_DIR");
        TVersionInfo::DestroySingleton();
    }
    TVersionResource version{2, 1, 2, 10};
    TMessageBoxInterceptor boxes;
    // Must stay above databaseFile, whose initialiser calls dir.file(); members are initialised in
    // the order of their declaration.
    quelmtest::TempDir dir;
    String databaseFile = dir.file("Projects.vantor");
    std::unique_ptr<TdmQuelm> module;
};

// The fixtures are made before the body runs, so the body can take the module's pointer from them.
TWindowCatalogue::TWindowCatalogue() : fixtures_(std::make_unique<Fixtures>())
{
    // The fields are name, factory, allowed overlaps and FollowsSmallScreens. The last is left
    // out, and so false, except for Main, which must then lay itself out on a small screen without
    // scrolling.
    entries_ = {
        {"About", [] { return New<TfrmAbout>(nullptr); }, {}},
        {"Comment", [] { return New<TfrmComment>(nullptr); }, {}},
        {"FileView", [] { return New<TfrmFileView>(nullptr); }, {}},
        {"Splash", [] { return New<TForm_Splash>(nullptr); }, {}},
        {"CopyProgress", [] { return New<TfrmCopyProgress>(nullptr); }, {}},
        {"KernelProgress",
         [] {
             auto* progress = New<TfrmKernelProgress>(nullptr);
             progress->Start(3, "Maize on Vellmark loam");
             return progress;
         },
         {}},
        {"DBUpdate", [] { return New<TfrmDBUpdate>(nullptr); }, {}},
        {"ServerInstall", [] { return New<TfrmVantorInstall6_5>(nullptr); }, {}},
        {"ArchiveDirectory", [] { return New<TfrmArchiveDirectory>(nullptr); }, {}},
        {"ReportOptions", [] { return New<TfrmReportOptions>(nullptr); }, {}},
        {"Projects", [] { return New<TfrmProjects>(nullptr); }, {}},
        {"MoveRunToOtherProject",
         [] {
             // Fills in by hand the run and project that the window is to show, here run 1 of
             // project 1.
             auto* move = New<TfrmMoveRunToOtherProject>(nullptr);
             move->edtRunID->SetText("1");
             move->edtRunName->SetText("Maize on Vellmark loam");
             move->CurrentProjectID = "1";
             return static_cast<TForm*>(move);
         },
         {}},
        {"ProjectSummary",
         [] {
             auto* summary = New<TfrmProjectSummary>(nullptr);
             summary->SetProjectInfo(1, "Demonstration project");
             return static_cast<TForm*>(summary);
         },
         {{"lblWait", "pnlGrid"}}},
        {"Main", [] { return New<TfrmMain>(nullptr); }, {}, true},
        {"MultipleRunOptions", [] { return New<TfrmMultipleRunOptions>(nullptr); }, {}},
        // the profile dates take the place of the depths; the two never show together
        {"DetailedOutputGraphs2",
         [] {
             // the first run with the header of its detailed output, as the graph window reads it
             OpenOrRefresh(dmQuelm->tblProjects);
             OpenOrRefresh(dmQuelm->tblRuns);
             // The next statement takes RUNID from the current record, so the cursor has to stand
             // on a run before the file name is formed.
             dmQuelm->tblRuns->First();
             // Written before the window is made. The file has a comment line and a header with
             // the depths 0.05, 0.15 and 0.5, but no rows of values.
             quelmtest::WriteFileBytes(OutputFilePath(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger()),
                                       "* output\nTime Date/Variable 0.05 0.15 0.5\n");
             return static_cast<TForm*>(New<TfrmDetailedOutputGraphs2>(nullptr));
         },
         {{"pnlIntendedDepths", "pnlVerticalProfileDates"}}},
        {"GraphTemplates", [] { return New<TfrmGraphTemplates>(nullptr); }, {}},
        {"GraphUsingTemplate", [] { return New<TfrmGraphUsingTemplate>(nullptr); }, {}},
        {"DetailedOutputOptions2",
         [] {
             OpenOrRefresh(dmQuelm->tblProjects);
             OpenOrRefresh(dmQuelm->tblRuns);
             dmQuelm->tblRuns->First();
             OpenOrRefresh(dmQuelm->tblOptOutputDepthTypeCodes);
             return static_cast<TForm*>(New<TfrmDetailedOutputOptions2>(nullptr));
         },
         {{"pnlIntendedDepths", "pnlVerticalProfileDates"}}},
        // the wizard's pages lie on one another; one shows at a time
        {"CreateRunsWizard", [] { return New<TfrmCreateRunsWizard>(nullptr); }, {}},
    };
#ifdef QUELM_HAS_EDITOR_WINDOWS
    // Editor windows, each on a record that shows all of its editing controls.
    auto on = [](TTable* table, const char* field, const char* code) {
        // The result of Locate is not looked at, so the code has to exist in the demo database for
        // the window to show the intended record. Upper and lower case count as equal.
        table->Open();
        table->Locate(field, Variant(ToQString(String(code))), loCaseInsensitive);
    };
    // A plain pointer, copied into the factories below. It is valid as long as fixtures_, so a
    // copied entry must not be called after its catalogue has gone.
    TdmQuelm* dm = fixtures_->module.get();
    // Both dm and on are captured by value because they are locals of the constructor, while the
    // factory runs long after it has returned.
    entries_.push_back({"Substances", [dm, on] {
                            on(dm->tblSubstances, "SUBSTANCECODE", "PARA");
                            return New<TfrmSubstances>(nullptr);
                        }, {}});
    entries_.push_back({"MetaboliteEditor2", [dm, on] {
                            // Locates the substance again although the entry before uses the same
                            // one: a check may create a single window by name, or an earlier
                            // window may have moved the cursor.
                            on(dm->tblSubstances, "SUBSTANCECODE", "PARA");
                            return New<TfrmMetaboliteEditor2>(nullptr);
                        }, {}});
    entries_.push_back({"AppSchemes", [dm, on] {
                            on(dm->tblApplicationSchemes, "APPLICATIONSCHEMECODE", "PARA_Spring");
                            return New<TfrmApplicationSchemes>(nullptr);
                        }, {}});
    entries_.push_back({"CropCalendar", [dm, on] {
                            on(dm->tblCultivationSeqs, "CULTIVATIONSEQUENCECODE", "PotCover");
                            return New<TfrmCropCalendar>(nullptr);
                        }, {}});
    entries_.push_back({"Stages", [dm, on] {
                            on(dm->tblCultivationSeqs, "CULTIVATIONSEQUENCECODE", "PotCover");
                            dm->tblCultivationSeqxCropsA->Open();
                            return New<TfrmStages>(nullptr);
                        }, {}});
    entries_.push_back({"Crops", [dm, on] {
                            on(dm->tblCrops, "CROPCODE", "Maize");
                            return New<TfrmCrops>(nullptr);
                        }, {}});
    entries_.push_back({"RootDensity", [dm, on] {
                            on(dm->tblCrops, "CROPCODE", "Maize");
                            return New<TfrmRootDensity>(nullptr);
                        }, {}});
    // The layout check compares the two component names in either order, and only between controls
    // of the same parent. Renaming one of them in the form means changing it here too.
    entries_.push_back({"IrrigationSchemes", [dm, on] {
                            on(dm->tblIrrigationSchemes, "IRRIGATIONSCHEMECODE", "Summer_Data");
                            return New<TfrmIrrigationSchemes>(nullptr);
                        }, {{"cbxAction", "pnlHideActionCheckbox"}}});
    entries_.push_back({"TillageSchemes", [dm, on] {
                            on(dm->tblTillageSchemes, "TILLAGESCHEMECODE", "Plough");
                            return New<TfrmTillageSchemes>(nullptr);
                        }, {}});
    entries_.push_back({"Depositions", [dm, on] {
                            on(dm->tblDepositionSchemes, "DEPOSITIONSCHEMECODE", "Drift_Low");
                            return New<TfrmDepositions>(nullptr);
                        }, {}});
#endif
#ifdef QUELM_HAS_LOCATION_WINDOWS
    // Windows of a location, its soil and a run's initial conditions, on predefined records
    // that have every kind of row; the message label of the soil profile window waits behind
    // the horizons panel it stands for.
    TdmQuelm* data = fixtures_->module.get();
    // Calling at() opens nothing; it returns a factory that does the work when Create is called.
    // For Drainage that means locating Vellmark and RiverLoam, refreshing the four other tables
    // and then making the window.
    auto at = [data](const char* location, const char* profile, std::function<TForm*()> create) {
        // Only the pointers to the codes are captured, not their text. String literals live for
        // the whole program; text from a temporary string would be gone by the time the factory
        // runs.
        return [data, location, profile, create] {
            // Both tuples need the same type for this list to compile, so the two tables must be
            // declared with the same pointer type.
            for (auto [table, field, code] : {std::tuple{data->tblLocations, "LOCATIONCODE", location},
                                              std::tuple{data->tblSoilProfiles, "SOILPROFILECODE", profile}}) {
                OpenOrRefresh(table);
                table->Locate(field, Variant(ToQString(String(code))), loCaseInsensitive);
            }
            // Opened once the location and the profile are current and before create() runs, so
            // the window finds these tables open on fresh data.
            OpenOrRefresh(data->tblProjects);
            OpenOrRefresh(data->tblRuns);
            OpenOrRefresh(data->tblSoilProfilesxSoilBuildingBlocks);
            OpenOrRefresh(data->tblDepthDependentSubstProperties);
            return create();
        };
    };
    const std::vector<TWindowEntry> locationWindows = {
        {"Locations", at("Vellmark", "RiverLoam", [] { return New<TfrmLocations>(nullptr); }), {}},
        {"Drainage", at("Vellmark", "RiverLoam", [] { return New<TfrmDrainage>(nullptr); }), {}},
        {"Boundaries", at("Vellmark", "RiverLoam", [] { return New<TfrmBoundaries>(nullptr); }), {}},
        {"SoilProfiles", at("Vellmark", "HeathSand", [] { return New<TfrmSoilProfiles>(nullptr); }),
         {{"lblMessage", "pnlHorizonsInSoilProfiles"}}},
        {"SoilBuildingBlocks", at("Vellmark", "HeathSand", [] { return New<TfrmSoilBuildingBlocks>(nullptr); }), {}},
        {"Tortuosity", at("Vellmark", "HeathSand", [] { return New<TfrmTortuosity>(nullptr); }), {}},
        {"DepthDependentSubstProperties",
         at("Vellmark", "HeathSand", [] { return New<TfrmDepthDependentSubstProperties>(nullptr); }), {}},
        {"Initial", at("Vellmark", "HeathSand", [] { return New<TfrmInitial>(nullptr); }), {}},
        {"InitialGroundWater", at("Vellmark", "HeathSand", [] { return New<TfrmInitialGroundWater>(nullptr); }), {}},
    };
    // Appends, where an assignment would drop the entries gathered so far. It also has to come
    // before the loop below, which wraps only what is in the list by then.
    entries_.insert(entries_.end(), locationWindows.begin(), locationWindows.end());
#endif
    // The main window frees the program's version information when it is destroyed, as at
    // the program's end; every window of the check finds it in place.
    for (TWindowEntry& entry : entries_)
        entry.Create = [create = entry.Create] {
            // Tested at each call, not once for the list: after Main has been deleted, creating
            // MultipleRunOptions finds no singleton and makes a new one. The capture copies the
            // old factory before the assignment replaces it, so create() runs that one and not
            // this wrapper.
            if (!TVersionInfo::SingletonExists())
                TVersionInfo::CreateSingleton();
            return create();
        };
}

// Defined here because the header only declares Fixtures, and unique_ptr needs the complete type
// to delete it. entries_ is declared after fixtures_ and so goes first, before the module its
// factories point to.
TWindowCatalogue::~TWindowCatalogue() = default;
