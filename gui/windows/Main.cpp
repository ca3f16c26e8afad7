/*
 * Builds and drives the application's main window: the list of a project's runs, a five-page
 * editor for the current run, and the menus and toolbar. The controls are bound through data
 * sources to tables of dmQuelm, so typing changes the current record, and many commands post
 * pending edits before they open another window or start work. A hidden edit on CHANGEDETECTION
 * signals that another run is shown or that one was posted, and its handler calls
 * UpdateControlState, which works out what is enabled. OpenLookupTables rereads the tables and has
 * to come before code that reads the current run. Calculations are done by dmQuelm, which calls
 * back into this window through a TCalculationView, while WizardBusy, KernelBusy and calculating_
 * tell the other routines what is in progress.
 */
#include "gui/windows/Main.h"

#include "CommonUnits/GeneralUnits/About.h"
#include "gui/windows/AppSchemes.h"
#include "gui/windows/CropCalendar.h"
#include "gui/windows/Depositions.h"
#include "gui/windows/CreateRunsWizard.h"
#include "gui/windows/DetailedOutputGraphs2.h"
#include "gui/windows/DetailedOutputOptions2.h"
#include "gui/windows/GraphTemplates.h"
#include "gui/windows/EditorForm.h"
#include "gui/windows/Initial.h"
#include "gui/windows/InitialGroundWater.h"
#include "gui/windows/KernelProgress.h"
#include "gui/windows/Irrischemes.h"
#include "gui/windows/Substances.h"
#include "gui/windows/TillageSchemes.h"
#include "CommonUnits/GeneralUnits/InputFile.h"
#include "gui/windows/Locations.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "gui/windows/Projects.h"
#include "CommonUnits/GeneralUnits/Report_Unit.h"
#include "gui/windows/TfrmArchiveDirectory_Unit.h"
#include "gui/windows/TfrmMoveRunToOtherProject_Unit.h"
#include "gui/windows/TfrmMultipleRunOptions_Unit.h"
#include "gui/windows/TfrmProjectSummary_Unit.h"
#include "gui/windows/TfrmReportOptions_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_RegionalSettings_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Dialogs.h"
#include "platform/win/WinShell.h"
#include "platform/win/WinWindow.h"

#include <algorithm>
#include <memory>

namespace {

// Rows of the run editor's pages: a label and its control.
constexpr int kRowHeight = 28;
// Edits, lists and check boxes share this height. It has to stay below kRowHeight, which now
// leaves 28 - 21 = 7 pixels between two rows.
constexpr int kMainControlHeight = 21;
// The run list's narrowest width (its navigator and the row of Copy, Graphs and Reports), the run
// editor's (the tabs of its five pages in a row), and the smallest
// client area the window lays itself out in (the tallest page, the Scenario page with its note of
// missing scenario rows, whole).
constexpr int kBrowseRunsMinWidth = 320;
constexpr int kEditRunsMinWidth = 592;
// The 12 is the three 4-pixel gaps left of, between and right of the two groups, as the OnResize
// handler places them. With the present widths the sum is 12 + 320 + 592 = 924.
constexpr int kMainLayoutMinWidth = 12 + kBrowseRunsMinWidth + kEditRunsMinWidth;
constexpr int kMainLayoutMinHeight = 524;

// Owner and parent are separate here: callers in this window pass the form as owner, while the
// parent is the panel, group box or page on which the control appears.
template <class T>
T* MakeMainControl(TComponent* owner, TWinControl* parent, const String& name)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

// Takes the top of the row, the same value its control gets, and moves the 17-pixel label down by
// 3 so that its text lines up with a 21-pixel control. The label gets no component name.
TLabel* AddMainLabel(TForm* form, TWinControl* parent, const String& caption, int left, int top, int width)
{
    auto* label = new TLabel(form);
    label->SetParent(parent);
    label->SetCaption(caption);
    label->SetBounds(left, top + 3, width, 17);
    return label;
}

// Yes/No and availability codes are compared through this, so the constant on the other side of
// the comparison has to be in upper case: a stored "Yes" matches "YES" and not "Yes".
String UpperField(TDataSet* ds, const char* field)
{
    return UpperCase(ds->FieldByName(field)->AsString());
}

// Shows an editor window modally and frees it when it closes.
template <class TEditor>
void ShowEditor()
{
    // The window gets no owner, so the unique_ptr alone frees it, also when ShowModal ends in an
    // exception.
    std::unique_ptr<TEditor> editor(New<TEditor>(nullptr));
    editor->ShowModal();
}

// A catalogue editor opens on the run's own record of the catalogue, after the run is posted;
// the main window activates again after it, to show what changed.
template <class TEditor>
void OpenCatalogueEditor(TfrmMain* main, TTable* catalogue, const char* codeField)
{
    // The steps depend on their order: the run is posted before the catalogue is reread, and the
    // catalogue is reread before the search, so that Locate works on the rows as they are now
    // stored.
    TTable* runs = dmQuelm->tblRuns;
    PostPendingEdits(runs);
    OpenOrRefresh(catalogue);
    // One field name serves both tables, so the code column must have the same name in the runs
    // table and in the catalogue. The result of Locate is not tested: a code that the catalogue
    // lacks still opens the editor, just not on the run's record.
    if (runs->Active() && !runs->IsEmpty())
        catalogue->Locate(codeField, Variant(ToQString(runs->FieldByName(codeField)->AsString())), loCaseInsensitive);
    ShowEditor<TEditor>();
    // Called directly rather than left to the window system, so the lists are reread and the
    // control states worked out before the opener returns.
    main->FormActivate(main);
}

// The catalogue editors that the Edit menu and the "..." buttons beside a run's choices open.
using TCatalogueOpener = void (*)(TfrmMain*);

// The controls of the run editor's pages, each on a field of the current run.
class MainRunControlMaker {
public:
    // Without a data module the data source is null and the pages are still built, with their
    // controls bound to nothing. FormActivate then ends the program.
    explicit MainRunControlMaker(TfrmMain* form) : form_(form), runs_(dmQuelm ? dmQuelm->dsRuns : nullptr) {}
    TDataSource* Runs() const { return runs_; }
    // A pointer to member lets the row tables below name a list without touching dmQuelm. It is
    // followed here, where a missing data module gives null.
    TDataSource* List(TDataSource* TdmQuelm::*member) const { return dmQuelm ? dmQuelm->*member : nullptr; }
    TDBEdit* Edit(TWinControl* parent, const String& name, const String& field, int left, int top, int width) const
    {
        auto* control = MakeMainControl<TDBEdit>(form_, parent, name);
        control->SetDataSource(runs_);
        control->SetDataField(field);
        control->SetBounds(left, top, width, kMainControlHeight);
        return control;
    }
    // Three field names take part: field is the column of the run that stores the choice, key is
    // the column of the list that is matched with it, and shown is the column that the person
    // reads. For the location list these are LOCATIONCODE, LOCATIONCODE and NAME.
    TDBLookupComboBox* Lookup(TWinControl* parent, const String& name, const String& field, TDataSource* list,
                              const String& key, const String& shown, int left, int top, int width) const
    {
        auto* control = MakeMainControl<TDBLookupComboBox>(form_, parent, name);
        control->SetDataSource(runs_);
        control->SetDataField(field);
        control->SetListSource(list);
        control->SetKeyField(key);
        control->SetListField(shown);
        control->SetBounds(left, top, width, kMainControlHeight);
        return control;
    }
    // The click may be null, as for btnRunComments, whose wiring is done elsewhere.
    TButton* Button(TWinControl* parent, const String& name, const String& caption, int left, int top, int width,
                    std::function<void(TObject*)> click) const
    {
        auto* control = MakeMainControl<TButton>(form_, parent, name);
        control->SetCaption(caption);
        control->SetBounds(left, top, width, 25);
        control->OnClick = std::move(click);
        return control;
    }
    // The field is text and not a boolean: a tick stores "Yes" and no tick stores "No". The
    // caption stays empty because the page puts a separate label to the left.
    TDBCheckBox* Check(TWinControl* parent, const String& name, const String& field, int left, int top) const
    {
        auto* control = MakeMainControl<TDBCheckBox>(form_, parent, name);
        control->SetDataSource(runs_);
        control->SetDataField(field);
        control->ValueChecked = "Yes";
        control->ValueUnchecked = "No";
        control->SetBounds(left, top, 20, kMainControlHeight);
        return control;
    }
    // Shifted down by 3 pixels like AddMainLabel, since this is plain text standing in a row with
    // a label.
    TDBText* Text(TWinControl* parent, const String& name, const String& field, int left, int top, int width) const
    {
        auto* control = MakeMainControl<TDBText>(form_, parent, name);
        control->SetDataSource(runs_);
        control->SetDataField(field);
        control->SetBounds(left, top + 3, width, 17);
        return control;
    }
    // a "..." button's click: opens a catalogue editor
    std::function<void(TObject*)> Opens(TCatalogueOpener open) const
    {
        // The form pointer and the function are captured by value. The maker itself is a local of
        // the page-building method and is gone by the time the button is clicked.
        return [form = form_, open](TObject*) { open(form); };
    }

private:
    // Owner of the controls made here and also the window handed to the catalogue openers.
    TfrmMain* form_;
    TDataSource* runs_;
};

// The openers are plain functions, so that they fit TCatalogueOpener and can stand in constant
// tables. Each pairs an editor window with its table and with the code column that the run and the
// catalogue share.
void OpenLocations(TfrmMain* main)
{
    OpenCatalogueEditor<TfrmLocations>(main, dmQuelm->tblLocations, "LOCATIONCODE");
}
void OpenCropCalendars(TfrmMain* main)
{
    OpenCatalogueEditor<TfrmCropCalendar>(main, dmQuelm->tblCultivationSeqs, "CULTIVATIONSEQUENCECODE");
}
void OpenIrrigationSchemes(TfrmMain* main)
{
    OpenCatalogueEditor<TfrmIrrigationSchemes>(main, dmQuelm->tblIrrigationSchemes, "IRRIGATIONSCHEMECODE");
}
// The Edit menu has no item for this one; the button beside the tillage list on the Scenario page
// is the way in.
void OpenTillageSchemes(TfrmMain* main)
{
    OpenCatalogueEditor<TfrmTillageSchemes>(main, dmQuelm->tblTillageSchemes, "TILLAGESCHEMECODE");
}
void OpenSubstances(TfrmMain* main)
{
    OpenCatalogueEditor<TfrmSubstances>(main, dmQuelm->tblSubstances, "SUBSTANCECODE");
}
void OpenApplicationSchemes(TfrmMain* main)
{
    OpenCatalogueEditor<TfrmApplicationSchemes>(main, dmQuelm->tblApplicationSchemes, "APPLICATIONSCHEMECODE");
}
void OpenDepositionSchemes(TfrmMain* main)
{
    OpenCatalogueEditor<TfrmDepositions>(main, dmQuelm->tblDepositionSchemes, "DEPOSITIONSCHEMECODE");
}

} // namespace

// ---------------------------------------------------------------- construction

TfrmMain::TfrmMain(TComponent* owner) : TForm(owner)
{
    SetName("frmMain");
    SetCaption("Main");
    SetClientWidth(1160);
    SetClientHeight(660);
    // The title names the database's path and the project's description, of any length: the
    // window keeps its size and the desktop's title bar shows what fits (a 255-letter description
    // widened the window to the screen's width).
    SetWidensForTitle(false);
    Position = poScreenCenter;

    // The creation order matters. CreateRunEditor collects the toolbar panel and the run list in
    // busyControls_, and the OnResize handler assigned further down uses the panel and both groups
    // without testing them for null.
    CreateMenus();
    CreateToolbar();
    CreateRunList();
    CreateRunEditor();

    // An invisible control used as a signal. FormCreate binds it to the run's CHANGEDETECTION
    // field, and its OnChange then tells the window that another run is shown or that the run was
    // posted.
    dbedtChangeDetection = MakeMainControl<TDBEdit>(this, this, "dbedtChangeDetection");
    dbedtChangeDetection->SetVisible(false);
    dbedtChangeDetection->SetBounds(0, 0, 10, 10);

    // Covers the time in which the tables are opened: FormActivate shows it at the first
    // activation, Opendatabase1Click after a change of database, and both hide it once the results
    // have been reconciled.
    pnlOpeningLastSavedProject = MakeMainControl<TPanel>(this, this, "pnlOpeningLastSavedProject");
    pnlOpeningLastSavedProject->SetCaption("Opening last used project ...");
    pnlOpeningLastSavedProject->SetBounds(356, 280, 300, 60);
    pnlOpeningLastSavedProject->SetVisible(false);

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    // The form sees a key before the focused control does while KeyPreview is on, which
    // SetKernelBusy arranges for the time the kernel runs. Setting key to 0 uses the key up, so
    // that Escape does not also cancel something in a control.
    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (KernelBusy && key == VK_ESCAPE && kernelProgress_) {
            key = 0;
            kernelProgress_->AskToStop();
        }
    };
    OnDestroy = [this](TObject* sender) { FormDestroy(sender); };
    // On a small screen the window follows the screen's size down to this; below it, it scrolls.
    LayoutMinWidth = kMainLayoutMinWidth;
    LayoutMinHeight = kMainLayoutMinHeight;
    OnResize = [this](TObject*) {
        // the two groups share the width below the toolbar: the run editor keeps the width of its
        // pages, the run list gets the rest up to its own width
        const int top = pnlMain->Height() + 4;
        const int height = std::max(100, ClientHeight() - top - 4);
        // At the initial client width of 1160 the rest is 1160 - 12 - 592 = 556, which is cut to
        // 448, and the editor gets 1160 - 448 - 12 = 700. At 1000 the list gets 396 and the editor
        // its 592. At 924 the list reaches its lower limit of 320.
        const int browseWidth = std::clamp(ClientWidth() - 12 - kEditRunsMinWidth, kBrowseRunsMinWidth, 448);
        gbxBrowseRuns->SetBounds(4, top, browseWidth, height);
        gbxEditRuns->SetBounds(browseWidth + 8, top, std::max(200, ClientWidth() - browseWidth - 12), height);
        LayoutRunList(); // also while the window is hidden, when the group hears of its size only later
    };
}

TfrmMain::~TfrmMain()
{
    DoDestroy(); // FormDestroy belongs to this window: it runs while the window is whole
    // The idle handler holds a pointer to this window, so it is taken away from the application
    // before the window goes.
    if (Application->OnIdle && Application->MainForm() == this)
        Application->OnIdle = nullptr;
}

void TfrmMain::CreateMenus()
{
    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    // A null parent puts the item on the menu bar itself. An item without a handler serves as the
    // heading of a submenu, as mnuQuelmUserSupport does.
    auto item = [this](TMenuItem* parent, const String& name, const String& caption,
                       std::function<void(TObject*)> onClick = nullptr) {
        auto* menuItem = new TMenuItem(this);
        menuItem->SetName(name);
        menuItem->SetCaption(caption);
        if (onClick)
            menuItem->OnClick = std::move(onClick);
        (parent ? parent : MainMenu1->Items())->Add(menuItem);
        return menuItem;
    };
    // Turns a member function into the callback type that menu items take, bound to this window,
    // so the menu and the toolbar can share the same methods.
    auto handler = [this](void (TfrmMain::*method)(TObject*)) {
        return [this, method](TObject* sender) { (this->*method)(sender); };
    };
    mnuFile = item(nullptr, "mnuFile", "&File");
    Opendatabase1 = item(mnuFile, "Opendatabase1", "&Open RAVUZAVEDE database...", handler(&TfrmMain::Opendatabase1Click));
    Exit1 = item(mnuFile, "Exit1", "E&xit", handler(&TfrmMain::Exit1Click));

    mnuEdit = item(nullptr, "mnuEdit", "&Edit");
    mnuEditProjects = item(mnuEdit, "mnuEditProjects", "&Projects...", handler(&TfrmMain::btnProjectsClick));
    // The same for the catalogue openers, which are free functions and take the window as their
    // argument instead of the sender.
    auto opens = [this](TCatalogueOpener open) { return [this, open](TObject*) { open(this); }; };
    mnuEditLocations = item(mnuEdit, "mnuEditLocations", "Locations...", opens(OpenLocations));
    mnuEditCropCalendars = item(mnuEdit, "mnuEditCropCalendars", "Crop Calendars...", opens(OpenCropCalendars));
    mnuEditIrrigationSchemes =
        item(mnuEdit, "mnuEditIrrigationSchemes", "Irrigation Schemes...", opens(OpenIrrigationSchemes));
    mnuEditSubstances = item(mnuEdit, "mnuEditSubstances", "Substances...", opens(OpenSubstances));
    mnuEditApplications =
        item(mnuEdit, "mnuEditApplications", "Application Schemes...", opens(OpenApplicationSchemes));
    mnuEditDepositionSchemes =
        item(mnuEdit, "mnuEditDepositionSchemes", "Deposition Schemes...", opens(OpenDepositionSchemes));

    mnuView = item(nullptr, "mnuView", "&View");
    ViewInputFile = item(mnuView, "ViewInputFile", "Input File", handler(&TfrmMain::ViewInputFileClick));
    ViewSummaryOutputFile =
        item(mnuView, "ViewSummaryOutputFile", "Summary Output File", handler(&TfrmMain::ViewSummaryOutputFileClick));
    ViewDetailedOutputFile = item(mnuView, "ViewDetailedOutputFile", "Detailed Output File",
                                  handler(&TfrmMain::ViewDetailedOutputFileClick));
    ViewLogFile = item(mnuView, "ViewLogFile", "Log File", handler(&TfrmMain::ViewLogFileClick));
    ViewErrorFile = item(mnuView, "ViewErrorFile", "Error File", handler(&TfrmMain::ViewErrorFileClick));

    mnuCalculate = item(nullptr, "mnuCalculate", "&Calculate");
    CalculateSelectedRuns1 = item(mnuCalculate, "CalculateSelectedRuns1", "&Calculate Selected Runs",
                                  handler(&TfrmMain::CalculateSelectedRuns1Click));
    CalculateSelectedRuns1->SetShortCut(TextToShortCut("F9"));

    mnuGraphs = item(nullptr, "mnuGraphs", "&Graphs");
    mnuUserdefinedgraphs = item(mnuGraphs, "mnuUserdefinedgraphs", "&User Defined Graphs...",
                                handler(&TfrmMain::mnuUserdefinedgraphsClick));
    GraphTemplates1 =
        item(mnuGraphs, "GraphTemplates1", "Graph &Templates...", handler(&TfrmMain::GraphTemplates1Click));

    mnuRuns = item(nullptr, "mnuRuns", "&Runs");
    Deleteoutputofselectedrun1 = item(mnuRuns, "Deleteoutputofselectedrun1", "&Delete Output of Selected Run",
                                      handler(&TfrmMain::Deleteoutputofselectedrun1Click));
    SelectAllRuns1 =
        item(mnuRuns, "SelectAllRuns1", "Select &All Runs for execution", handler(&TfrmMain::SelectAllRuns1Click));
    DeselectAllRuns1 = item(mnuRuns, "DeselectAllRuns1", "D&eselect All Runs for execution",
                            handler(&TfrmMain::DeselectAllRuns1Click));
    mnuRunsArchiveSelectedRun = item(mnuRuns, "mnuRunsArchiveSelectedRun", "Archive Selected Run...",
                                     handler(&TfrmMain::mnuRunsArchiveSelectedRunClick));
    mnuRunsMoveSelectedRunToOtherProject1 =
        item(mnuRuns, "mnuRunsMoveSelectedRunToOtherProject1", "Move Selected Run to other Project...",
             handler(&TfrmMain::mnuRunsMoveSelectedRunToOtherProject1Click));

    mnuHelp = item(nullptr, "mnuHelp", "&Help");
    mnuQuelmUserSupport = item(mnuHelp, "mnuQuelmUserSupport", "QUELM User Support");
    mnuQuelmTheoryDocument = item(mnuQuelmUserSupport, "mnuQuelmTheoryDocument", "QUELM Theory Document...",
                                  handler(&TfrmMain::mnuQuelmTheoryDocumentClick));
    mnuQuelmWebsite =
        item(mnuQuelmUserSupport, "mnuQuelmWebsite", "QUELM website...", handler(&TfrmMain::mnuQuelmWebsiteClick));
    mnuAbout = item(mnuHelp, "mnuAbout", "&About RAVUZAVEDE 2.1.2...", handler(&TfrmMain::mnuAboutClick));
    MainMenu1->SetForm(this);

    // Just the top-level menus are listed. SetKernelBusy can switch them off and on while the
    // enabled state of the items below them stays as UpdateControlState left it.
    busyMenus_ = {mnuFile, mnuEdit, mnuView, mnuCalculate, mnuGraphs, mnuRuns, mnuHelp};
}

void TfrmMain::CreateToolbar()
{
    pnlMain = MakeMainControl<TPanel>(this, this, "pnlMain");
    pnlMain->Align = alTop;
    pnlMain->SetBounds(0, 0, ClientWidth(), 36);
    // Each entry holds the address of the member that receives the button, so one loop creates the
    // buttons and fills the fields. Adding a button takes a member and a line in this table.
    struct Button {
        TSpeedButton** field;
        const char* name;
        const char* caption;
        const char* hint;
        void (TfrmMain::*click)(TObject*);
    } const buttons[] = {
        {&btnExit, "btnExit", "Exit", "Exits the application", &TfrmMain::Exit1Click},
        {&btnCalculate, "btnCalculate", "Calculate", "Simulate selected runs", &TfrmMain::CalculateSelectedRuns1Click},
        {&btnProjects, "btnProjects", "Projects", "Select or Edit Projects", &TfrmMain::btnProjectsClick},
        {&btnCreateRunsWizard, "btnCreateRunsWizard", "Runs Wizard", "Generate runs with the wizard",
         &TfrmMain::btnCreateRunsWizardClick},
    };
    // Buttons are 90 wide with 4 between them, hence the step of 94: they start at 4, 98, 192 and
    // 286.
    int left = 4;
    for (const Button& b : buttons) {
        auto* button = MakeMainControl<TSpeedButton>(this, pnlMain, b.name);
        button->SetCaption(b.caption);
        button->SetHint(b.hint);
        button->SetShowHint(true);
        button->SetBounds(left, 4, 90, 28);
        // Copied out of the entry because the click handler outlives the table, which is a local
        // of this method.
        auto click = b.click;
        button->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
        *b.field = button;
        left += 94;
    }
}

void TfrmMain::CreateRunList()
{
    gbxBrowseRuns = MakeMainControl<TGroupBox>(this, this, "gbxBrowseRuns");
    gbxBrowseRuns->SetCaption(" Browse Runs ");
    gbxBrowseRuns->SetBounds(4, 40, 448, 616);

    lblWaitForGrid = MakeMainControl<TLabel>(this, gbxBrowseRuns, "lblWaitForGrid");
    lblWaitForGrid->SetCaption("Wait for grid to be displayed ...");
    lblWaitForGrid->SetVisible(false); // it shows while the grid is hidden
    lblWaitForGrid->SetBounds(150, 200, 200, 17);

    grdRuns = MakeMainControl<TDBGrid>(this, gbxBrowseRuns, "grdRuns");
    grdRuns->SetDataSource(dmQuelm ? dmQuelm->dsRuns : nullptr);
    // Nothing is typed into the grid. The Selected column is changed by a double click, which goes
    // through ToggleRunSelection, and the other fields are changed in the run editor.
    grdRuns->SetReadOnly(true);
    grdRuns->SetOptions(TDBGridOptions{dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgRowSelect,
                                       dgAlwaysShowSelection});
    grdRuns->SetHint("Double click to select for execution");
    grdRuns->ShowHint = true;
    struct Column {
        const char* field;
        const char* title;
        int width;
    } const columns[] = {{"RUNID", "RunID", 42},
                         {"SELECTEDFOREXECUTION", "Selected", 52},
                         {"NAME", "Name", 130},
                         {"RESULTSSUMMARY", "ResultsSummary", 88},
                         {"RESULTSDETAILED", "ResultsDetailed", 88}};
    for (const Column& c : columns) {
        TColumn* column = grdRuns->Columns()->Add();
        column->SetFieldName(c.field);
        column->Title()->Caption = c.title;
        column->SetWidth(c.width);
    }
    grdRuns->OnDblClick = [this](TObject* sender) { grdRunsDblClick(sender); };

    navRunsFull = MakeMainControl<TDBNavigator>(this, gbxBrowseRuns, "navRunsFull");
    navRunsFull->SetDataSource(dmQuelm ? dmQuelm->dsRuns : nullptr);
    navRunsFull->SetVisibleButtons(TButtonSet{nbFirst, nbLast, nbInsert, nbDelete, nbPost, nbCancel});
    navRunsFull->SetShowHint(true);
    // The navigator is given UpdateControlState as a callback, since inserting, deleting or
    // cancelling a run changes which commands make sense.
    TEditorForm::WireNavigator(navRunsFull, nullptr, nullptr, [this] { UpdateControlState(); });

    btnCopy = MakeMainControl<TButton>(this, gbxBrowseRuns, "btnCopy");
    btnCopy->SetCaption("Copy");
    btnCopy->SetHint("Copies the selected run");
    btnCopy->ShowHint = true;
    btnCopy->OnClick = [this](TObject* sender) { btnCopyClick(sender); };

    btnUserDefinedGraphs = MakeMainControl<TButton>(this, gbxBrowseRuns, "btnUserDefinedGraphs");
    btnUserDefinedGraphs->SetCaption("Graphs, user defined");
    btnUserDefinedGraphs->SetHint("Show user defined graphs of the selected run");
    btnUserDefinedGraphs->ShowHint = true;
    btnUserDefinedGraphs->OnClick = [this](TObject* sender) { mnuUserdefinedgraphsClick(sender); };

    btnReports = MakeMainControl<TButton>(this, gbxBrowseRuns, "btnReports");
    btnReports->SetCaption("Reports");
    btnReports->SetHint("Shows a report of the selected run");
    btnReports->ShowHint = true;
    btnReports->OnClick = [this](TObject* sender) { btnReportsClick(sender); };

    // The group can change size on its own as well as through the form's OnResize, so both paths
    // lead to the same layout routine. It is also called once here to give the controls their
    // first positions.
    gbxBrowseRuns->OnResize = [this](TObject*) { LayoutRunList(); };
    LayoutRunList();
}

// Works from the bottom of the group upwards: the row of buttons, the navigator above it, and the
// grid in whatever height is left. It can be called repeatedly, as it derives everything from the
// present client area.
void TfrmMain::LayoutRunList()
{
    const TRect area = gbxBrowseRuns->ClientRect();
    const int width = area.Right - area.Left - 16;
    const int bottom = area.Bottom - 8;
    // the graphs button gives up some of its width when the list is narrow
    const int graphsWidth = std::clamp(width - 172, 124, 150);
    // The 172 taken off for the graphs button is two 80-pixel buttons and two gaps of 6. For a
    // width of 304 it becomes 132 wide, and the row fills the width exactly: 80 + 6 + 132 + 6 + 80
    // = 304. Its limits are 124 and 150.
    btnCopy->SetBounds(area.Left + 8, bottom - 25, 80, 25);
    btnUserDefinedGraphs->SetBounds(area.Left + 94, bottom - 25, graphsWidth, 25);
    btnReports->SetBounds(area.Left + 100 + graphsWidth, bottom - 25, 80, 25);
    // The navigator ends 34 pixels above the bottom line, which leaves 9 pixels to the 25-pixel
    // buttons below it.
    navRunsFull->SetBounds(area.Left + 8, bottom - 59, 240, 25);
    // The grid ends at bottom - 67, 8 pixels above the navigator. The lower limit of 40 keeps the
    // height positive when the group is very low.
    grdRuns->SetBounds(area.Left + 8, area.Top + 4, width, std::max(40, bottom - 67 - area.Top - 4));
    // Centred in the area of the grid. The two can share that place because ShowRunsGrid shows one
    // when it hides the other.
    lblWaitForGrid->SetBounds(area.Left + 8 + std::max(0, width - 200) / 2, area.Top + 60, 200, 17);
}

void TfrmMain::CreateRunEditor()
{
    gbxEditRuns = MakeMainControl<TGroupBox>(this, this, "gbxEditRuns");
    gbxEditRuns->SetCaption(" Edit Run ");
    gbxEditRuns->SetBounds(456, 40, 700, 616);

    PageControl1 = MakeMainControl<TPageControl>(this, gbxEditRuns, "PageControl1");
    PageControl1->Align = alClient;
    // Makes an empty page and adds it to the page control, so the order of the calls below is the
    // order of the tabs. The number is the help context of the page.
    auto page = [this](const char* name, const char* caption, int help) {
        auto* sheet = new TTabSheet(this);
        sheet->SetName(name);
        sheet->SetCaption(caption);
        sheet->HelpContext = help;
        sheet->SetPageControl(PageControl1);
        return sheet;
    };
    tsScenario = page("tsScenario", "Scenario", 300);
    tsSimulationControl = page("tsSimulationControl", "Simulation Control", 400);
    tsOutputControl = page("tsOutputControl", "Output Control", 500);
    tsHydrology = page("tsHydrology", "Aquenta Hydrological Module", 405);
    tsRunStatus = page("tsRunStatus", "Run Status", 600);
    // The pages are filled after their sheets exist, because the sheets are the parents of the
    // controls created here.
    CreateScenarioPage();
    CreateSimulationControlPage();
    CreateOutputControlPage();
    CreateHydrologyPage();
    CreateRunStatusPage();
    // Disabling these three containers makes the toolbar, the list and the editor unusable during
    // a calculation without touching the enabled state of the controls inside them. The first two
    // must have been created by now.
    busyControls_ = {pnlMain, gbxBrowseRuns, gbxEditRuns};
}

// the run's name, its scenario and its pesticide data
void TfrmMain::CreateScenarioPage()
{
    const MainRunControlMaker make(this);
    int y = 8;
    AddMainLabel(this, tsScenario, "Name:", 8, y, 60);
    edtRunName = make.Edit(tsScenario, "edtRunName", "NAME", 72, y, 330);
    edtRunName->OnChange = [this](TObject* sender) { edtRunNameChange(sender); };
    // Created without a click handler; WireCommentsButton connects it to the runs, provided there
    // is a data source to connect it to.
    btnRunComments = make.Button(tsScenario, "btnRunComments", "Comments...", 410, y - 2, 100, nullptr);
    if (make.Runs())
        TEditorForm::WireCommentsButton(btnRunComments, make.Runs());

    gbxScenario = MakeMainControl<TGroupBox>(this, tsScenario, "gbxScenario");
    gbxScenario->SetCaption(" Scenario ");
    gbxScenario->SetBounds(8, 40, 512, 176);
    // One line per choice: the members that receive the list and its button, the run's field, the
    // catalogue with its key and shown columns, and what the button opens. The list and button
    // members are given by address so that the loop can fill them.
    struct Row {
        TDBLookupComboBox** combo;
        TButton** more;
        const char* name;
        const char* label;
        const char* field;
        TDataSource* TdmQuelm::*list;
        const char* key;
        const char* shown;
        const char* moreName;
        TCatalogueOpener open;
    };
    const Row scenarioRows[] = {
        {&cbLocations, &btnLocations, "cbLocations", "Location:", "LOCATIONCODE", &TdmQuelm::dsLocations,
         "LOCATIONCODE", "NAME", "btnLocations", OpenLocations},
        {&cbCropCalendars, &btnCropCalendars, "cbCropCalendars", "Crop calendar:", "CULTIVATIONSEQUENCECODE",
         &TdmQuelm::dsCultivationSeqs, "CULTIVATIONSEQUENCECODE", "NAME", "btnCropCalendars", OpenCropCalendars},
        {&cbIrrigationSchemes, &btnIrrigationSchemes, "cbIrrigationSchemes", "Irrigation scheme:",
         "IRRIGATIONSCHEMECODE", &TdmQuelm::dsIrrigationSchemes, "IRRIGATIONSCHEMECODE", "DESCRIPTION",
         "btnIrrigationSchemes", OpenIrrigationSchemes},
        {&cbOptDelTimEvt, nullptr, "cbOptDelTimEvt", "Repeat interval for application events (a):", "OPTDELTIMEVT",
         &TdmQuelm::dsOptDelTimEvt, "OPTDELTIMEVT", "OPTDELTIMEVT", nullptr, nullptr},
        {&cbTillageSchemes, &btnTillageSchemes, "cbTillageSchemes", "Tillage scheme:", "TILLAGESCHEMECODE",
         &TdmQuelm::dsTillageSchemes, "TILLAGESCHEMECODE", "DESCRIPTION", "btnTillageSchemes", OpenTillageSchemes},
    };
    // Rows start below the group's caption, so the five lines stand at 22, 50, 78, 106 and 134,
    // inside the group's height of 176.
    y = 22;
    for (const Row& row : scenarioRows) {
        AddMainLabel(this, gbxScenario, row.label, 10, y, 262);
        *row.combo =
            make.Lookup(gbxScenario, row.name, row.field, make.List(row.list), row.key, row.shown, 276, y, 190);
        // The repeat interval has no catalogue window, so its line has null for the button, the
        // button's name and the opener, and the row gets a list alone.
        if (row.more)
            *row.more = make.Button(gbxScenario, row.moreName, "...", 472, y - 2, 30, make.Opens(row.open));
        y += kRowHeight;
    }

    gbxPesticide = MakeMainControl<TGroupBox>(this, tsScenario, "gbxPesticide");
    gbxPesticide->SetCaption(" Pesticide and scenario dependent ");
    gbxPesticide->SetBounds(8, 224, 512, 152);
    const Row pesticideRows[] = {
        {&cbApplicationSchemes, &btnApplicationSchemes, "cbApplicationSchemes", "Application scheme:",
         "APPLICATIONSCHEMECODE", &TdmQuelm::dsApplicationSchemes, "APPLICATIONSCHEMECODE", "DESCRIPTION",
         "btnApplicationSchemes", OpenApplicationSchemes},
        {&cbDepositionSchemes, &btnDepositionSchemes, "cbDepositionSchemes", "Deposition scheme:",
         "DEPOSITIONSCHEMECODE", &TdmQuelm::dsDepositionSchemes, "DEPOSITIONSCHEMECODE", "DESCRIPTION",
         "btnDepositionSchemes", OpenDepositionSchemes},
        {&cbSubstances, &btnSubstances, "cbSubstances", "Substance:", "SUBSTANCECODE", &TdmQuelm::dsSubstances,
         "SUBSTANCECODE", "NAME", "btnSubstances", OpenSubstances},
    };
    y = 22;
    // Every line of this table has a button, so there is no null test as in the loop above. A line
    // without one would need that test added first.
    for (const Row& row : pesticideRows) {
        AddMainLabel(this, gbxPesticide, row.label, 10, y, 262);
        *row.combo =
            make.Lookup(gbxPesticide, row.name, row.field, make.List(row.list), row.key, row.shown, 276, y, 190);
        *row.more = make.Button(gbxPesticide, row.moreName, "...", 472, y - 2, 30, make.Opens(row.open));
        y += kRowHeight;
    }
    // Must be assigned before the loop at the end of this method, which wraps whatever handler
    // each list has by then. Assigned afterwards, it would replace the wrapper and the note on
    // missing rows would no longer be updated from this list.
    cbSubstances->OnClick = [this](TObject* sender) { cbSubstancesClick(sender); };
    // After three rows y is 22 + 3 * 28 = 106, so the two buttons stand side by side at 108, under
    // the lists.
    btnInitialConditionsPest = make.Button(gbxPesticide, "btnInitialConditionsPest",
                                           "Initial conditions for pesticides...", 10, y + 2, 240, [this](TObject*) {
                                               // The run is posted before the window opens, and the
                                               // tables are reread after it closes so that this
                                               // window shows what was changed there.
                                               PostPendingEdits(dmQuelm->tblRuns);
                                               ShowEditor<TfrmInitial>();
                                               OpenLookupTables();
                                           });
    // the level typed there stays in the run's record until the next post of the run
    btnInitialConditionsGroundWater =
        make.Button(gbxPesticide, "btnInitialConditionsGroundWater", "Initial conditions for groundwater...", 258,
                    y + 2, 244, [this](TObject*) {
                        ShowEditor<TfrmInitialGroundWater>();
                        OpenLookupTables();
                    });

    // (a list whose row is gone shows an empty field: the note says which row and why)
    lblMissingScenarioRows = MakeMainControl<TLabel>(this, tsScenario, "lblMissingScenarioRows");
    lblMissingScenarioRows->SetWordWrap(true);
    // Names from the database can contain an ampersand. With accelerator handling on, a label
    // would take it as a mark for underlining the next letter instead of showing it.
    lblMissingScenarioRows->SetShowAccelChar(false);
    lblMissingScenarioRows->SetBounds(8, 384, 512, 48);
    lblMissingScenarioRows->SetVisible(false);
    // a row picked in place of one that is gone (or of one that is there) says so at once
    for (TDBLookupComboBox* combo : {cbLocations, cbCropCalendars, cbIrrigationSchemes, cbTillageSchemes,
                                     cbApplicationSchemes, cbDepositionSchemes, cbSubstances})
        combo->OnClick = [this, earlier = combo->OnClick](TObject* sender) {
            // The earlier handler runs first because it can change the run: cbSubstancesClick may
            // set the application scheme to "No", and the note has to be worked out from the
            // fields as they are after that.
            if (earlier)
                earlier(sender);
            ShowMissingScenarioRows(true);
        };
}

// the stop criterion and the start and stop dates
void TfrmMain::CreateSimulationControlPage()
{
    const MainRunControlMaker make(this);
    int y = 8;
    AddMainLabel(this, tsSimulationControl, "Stop criterion (kg ha-1):", 8, y, 262);
    edtAmaSysEnd = make.Edit(tsSimulationControl, "edtAmaSysEnd", "AMASYSEND", 276, y, 120);
    y += kRowHeight;
    AddMainLabel(this, tsSimulationControl, "Repeat hydrology:", 8, y, 262);
    chkRepeatHydrology = make.Check(tsSimulationControl, "chkRepeatHydrology", "REPEATHYDROLOGY", 276, y);
    // The group starts at 72, below the two rows above it, which stand at 8 and 36.
    gbxStartStop = MakeMainControl<TGroupBox>(this, tsSimulationControl, "gbxStartStop");
    gbxStartStop->SetCaption(" Start / Stop ");
    gbxStartStop->SetBounds(8, 72, 512, 90);
    AddMainLabel(this, gbxStartStop, "Start date (dd/mm/yyyy):", 10, 22, 262);
    // Both dates are ordinary edits on the run's fields, with the expected notation given in the
    // label. LockRunControls disables them for a restricted run.
    dbedtTimStart = make.Edit(gbxStartStop, "dbedtTimStart", "TIMSTART", 276, 22, 120);
    AddMainLabel(this, gbxStartStop, "Stop date (dd/mm/yyyy):", 10, 50, 262);
    dbedtTimEnd = make.Edit(gbxStartStop, "dbedtTimEnd", "TIMEND", 276, 50, 120);
}

// what the kernel prints
void TfrmMain::CreateOutputControlPage()
{
    const MainRunControlMaker make(this);
    btnDetailedOutputOptions =
        make.Button(tsOutputControl, "btnDetailedOutputOptions", "Detailed output options ...", 8, 8, 200,
                    [this](TObject* sender) { btnDetailedOutputOptionsClick(sender); });
    gbxGeneral = MakeMainControl<TGroupBox>(this, tsOutputControl, "gbxGeneral");
    gbxGeneral->SetCaption(" General");
    gbxGeneral->SetBounds(8, 42, 512, 248);
    int y = 22;
    AddMainLabel(this, gbxGeneral, "Date format:", 10, y, 262);
    cbOptDateFormatCode =
        make.Lookup(gbxGeneral, "cbOptDateFormatCode", "OPTDATEFORMATCODE", make.List(&TdmQuelm::dsOptDateFormats),
                    "OPTDATEFORMATCODE", "DESCRIPTION", 276, y, 190);
    y += kRowHeight;
    AddMainLabel(this, gbxGeneral, "Real format:", 10, y, 262);
    cbRealFormat = make.Edit(gbxGeneral, "cbRealFormat", "REALFORMAT", 276, y, 120);
    y += kRowHeight;
    AddMainLabel(this, gbxGeneral, "Print method:", 10, y, 262);
    // Key and shown column are the same here. cbOptDelTimPrnClick depends on it: it compares the
    // displayed text with "Other", which works because the list displays the code and not a
    // description.
    cbOptDelTimPrn =
        make.Lookup(gbxGeneral, "cbOptDelTimPrn", "OPTDELTIMPRNCODE", make.List(&TdmQuelm::dsOptDelTimPrns),
                    "OPTDELTIMPRNCODE", "OPTDELTIMPRNCODE", 276, y, 190);
    cbOptDelTimPrn->OnClick = [this](TObject* sender) { cbOptDelTimPrnClick(sender); };
    y += kRowHeight;
    AddMainLabel(this, gbxGeneral, "Print timestep (d):", 10, y, 262);
    dbedtDelTimPrn = make.Edit(gbxGeneral, "dbedtDelTimPrn", "DELTIMPRN", 276, y, 120);
    y += kRowHeight;
    AddMainLabel(this, gbxGeneral, "Summary output:", 10, y, 262);
    // Not bound to a field of the run, unlike the other choices on this page. It starts ticked,
    // and cbSummaryClick puts the tick back when it is taken away.
    cbSummary = MakeMainControl<TCheckBox>(this, gbxGeneral, "cbSummary");
    cbSummary->SetChecked(true);
    cbSummary->SetBounds(276, y, 20, kMainControlHeight);
    cbSummary->OnClick = [this](TObject* sender) { cbSummaryClick(sender); };
    y += kRowHeight;
    AddMainLabel(this, gbxGeneral, "Detailed output:", 10, y, 262);
    chkDetailedOutput = make.Check(gbxGeneral, "chkDetailedOutput", "DETAILEDOUTPUT", 276, y);
    y += kRowHeight;
    AddMainLabel(this, gbxGeneral, "Depth of target layer (m):", 10, y, 262);
    edtZFoc = make.Edit(gbxGeneral, "edtZFoc", "ZFOC", 276, y, 120);
    y += kRowHeight;
    AddMainLabel(this, gbxGeneral, "Output cumulative:", 10, y, 262);
    chkPrintCumulatives = make.Check(gbxGeneral, "chkPrintCumulatives", "PRINTCUMULATIVES", 276, y);
}

// the hydrological module's control parameters
void TfrmMain::CreateHydrologyPage()
{
    const MainRunControlMaker make(this);
    gbxHydrology = MakeMainControl<TGroupBox>(this, tsHydrology, "gbxHydrology");
    gbxHydrology->SetCaption("Aquenta Control Parameters");
    gbxHydrology->SetBounds(8, 8, 512, 248);
    // A line names either an edit or a list. All lines use up one row of the group, so the
    // position of a line in the table decides its height on the page.
    struct HydrologyRow {
        const char* label;
        TDBEdit** edit;
        TDBLookupComboBox** combo;
        const char* name;
        const char* field;
    } const hydrologyRows[] = {
        {"Minimum time step (d):", &edtDelTimSwaMin, nullptr, "edtDelTimSwaMin", "DELTIMSWAMIN"},
        {"Maximum time step (d):", &edtDelTimSwaMax, nullptr, "edtDelTimSwaMax", "DELTIMSWAMAX"},
        {"Tolerance in Aquenta (-):", &edtThetaTol, nullptr, "edtThetaTol", "THETATOL"},
        {"Hydraulic option:", nullptr, &cbOptHyd, "cbOptHyd", "OPTHYD"},
        {"Tolerance of the groundwater level (cm):", &edtGWLTol, nullptr, "edtGWLTol", "GWLTOL"},
        {"Maximum number of iterations (-):", &edtMaxItSwa, nullptr, "edtMaxItSwa", "MAXITSWA"},
        {"Hysteresis:", nullptr, &cbOptHysteresisCode, "cbOptHysteresisCode", "OPTHYSTERESISCODE"},
        {"Minimum pressure head to switch drying/wetting (cm):", &edtPreHeaWetDryMin, nullptr, "edtPreHeaWetDryMin",
         "PREHEAWETDRYMIN"},
    };
    int y = 22;
    for (const HydrologyRow& row : hydrologyRows) {
        AddMainLabel(this, gbxHydrology, row.label, 10, y, 330);
        // Lines for a list get just their label in this loop; the lists need more arguments and
        // are made after it.
        if (row.edit)
            *row.edit = make.Edit(gbxHydrology, row.name, row.field, 344, y, 120);
        y += kRowHeight;
    }
    // The 3 is the place of the "Hydraulic option" line in the table, counted from zero, which
    // gives 22 + 3 * 28 = 106. The hysteresis list below uses 6 in the same way and comes at 190.
    // Inserting or moving lines in the table means changing these numbers too.
    cbOptHyd = make.Lookup(gbxHydrology, "cbOptHyd", "OPTHYD", make.List(&TdmQuelm::dsOptHyds), "OPTHYD", "DESCRIPTION",
                           344, 22 + 3 * kRowHeight, 160);
    cbOptHysteresisCode = make.Lookup(gbxHydrology, "cbOptHysteresisCode", "OPTHYSTERESISCODE",
                                      make.List(&TdmQuelm::dsOptHysteresisCodes), "OPTHYSTERESISCODE", "DESCRIPTION",
                                      344, 22 + 6 * kRowHeight, 160);
    cbOptHysteresisCode->OnClick = [this](TObject* sender) { cbOptHysteresisCodeClick(sender); };
}

// the run's status, read only
void TfrmMain::CreateRunStatusPage()
{
    const MainRunControlMaker make(this);
    AddMainLabel(this, tsRunStatus, "RunID:", 8, 8, 160);
    txtRunID = make.Text(tsRunStatus, "txtRunID", "RUNID", 176, 8, 120);
    AddMainLabel(this, tsRunStatus, "QUELM error messages:", 8, 36, 200);
    // A memo would accept typing, so it is set read-only here; the other fields of this page are
    // text controls, which cannot be edited at all.
    memModelErrorText = MakeMainControl<TDBMemo>(this, tsRunStatus, "memModelErrorText");
    memModelErrorText->SetDataSource(make.Runs());
    memModelErrorText->SetDataField("MODELERRORTEXT");
    memModelErrorText->SetReadOnly(true);
    memModelErrorText->SetBounds(8, 60, 512, 200);
    AddMainLabel(this, tsRunStatus, "Creation date:", 8, 270, 160);
    txtCreationDate = make.Text(tsRunStatus, "txtCreationDate", "CREATIONDATE", 176, 270, 200);
    AddMainLabel(this, tsRunStatus, "Modification date:", 8, 298, 160);
    txtModificationDate = make.Text(tsRunStatus, "txtModificationDate", "MODIFICATIONDATE", 176, 298, 200);
    AddMainLabel(this, tsRunStatus, "Summary results:", 8, 326, 160);
    txtResultsSummary = make.Text(tsRunStatus, "txtResultsSummary", "RESULTSSUMMARY", 176, 326, 200);
    AddMainLabel(this, tsRunStatus, "Detailed results:", 8, 354, 160);
    txtResultsDetailed = make.Text(tsRunStatus, "txtResultsDetailed", "RESULTSDETAILED", 176, 354, 200);
}

// ---------------------------------------------------------------- life cycle

void TfrmMain::FormCreate(TObject*)
{
    // The hourglass is not taken away here. ApplicationEvents1Idle restores the normal cursor as
    // soon as the application has nothing left to do.
    Screen->SetCursor(crHourGlass);
    // Installed before the connection is tested, so that errors are also reported through this
    // window when the database is not open.
    Application->OnException = [this](TObject* sender, Exception* e) { ApplicationEvents1Exception(sender, e); };
    Application->OnIdle = [this](TObject* sender, bool& done) { ApplicationEvents1Idle(sender, done); };
    if (!dmQuelm || !dmQuelm->dbDatabase->Connected())
        return;
    // These flags are set before the hidden edit is bound below, because UpdateControlState, which
    // that binding can lead to later, reads WizardBusy.
    WizardBusy = false;
    KernelBusy = false;
    // Makes the next FormActivate do its one-time work: showing the opening panel and reconciling
    // the stored results.
    FirstActivation = true;
    SyncPlotIniFile();
    PageControl1->SetActivePage(tsScenario);
    // The handler is assigned after the data source and the field, so that the binding itself does
    // not call it.
    dbedtChangeDetection->SetDataSource(dmQuelm->dsRuns);
    dbedtChangeDetection->SetDataField("CHANGEDETECTION");
    dbedtChangeDetection->OnChange = [this](TObject* sender) { dbedtChangeDetectionChange(sender); };
}

void TfrmMain::FormActivate(TObject*)
{
    // Runs at each activation of the window and is also called directly, by OpenCatalogueEditor
    // and after a run was moved. What is done here therefore has to be repeatable, apart from the
    // parts guarded by FirstActivation.
    Screen->SetCursor(crHourGlass);
    if (!dmQuelm || !dmQuelm->dbDatabase->Connected()) {
        // the data module has told the user why; the program ends without a working window
        Application->Terminate();
        return;
    }
    Invalidate();
    if (FirstActivation)
        pnlOpeningLastSavedProject->SetVisible(true);
    // The tables come first: the caption reads the current project and the control states read the
    // current run.
    OpenLookupTables();
    UpdateCaption();
    UpdateControlState();
    if (FirstActivation) {
        ReconcileRunResults();
        pnlOpeningLastSavedProject->SetVisible(false);
    }
    if (dmQuelm->tblRuns->IsEmpty())
        MessageDlg("No runs yet in project. Create runs with + button first.", mtInformation, {mbOK}, 0);
    // Cleared at the very end. If opening the tables or reconciling fails with an exception, the
    // flag stays set and the next activation does the one-time work again.
    FirstActivation = false;
}

void TfrmMain::FormClose(TObject*, TCloseAction& action)
{
    // While the kernel runs, closing is refused and turned into a request to stop. The window
    // stays open after the kernel has ended, and the person has to close it again.
    if (KernelBusy) {
        action = caNone;
        if (kernelProgress_)
            kernelProgress_->AskToStop();
        return;
    }
    if (MessageDlg(Format("Close %s application ?", {GetProductName()}), mtConfirmation, mbYesNo, 0) != mrYes) {
        action = caNone;
        return;
    }
    // Pending edits are stored after the person has agreed to close, so answering No leaves the
    // run in the state it was in, still being edited.
    if (dmQuelm && dmQuelm->tblRuns->Active())
        PostPendingEdits(dmQuelm->tblRuns);
}

void TfrmMain::FormDestroy(TObject*)
{
    TVersionInfo::DestroySingleton();
}

void TfrmMain::ApplicationEvents1Idle(TObject*, bool&)
{
    // Undoes the hourglass that FormCreate, FormActivate and SelectProject set and leave on.
    Screen->SetCursor(crDefault);
    // The counterpart of the ConfirmOff calls in SelectProject and btnCreateRunsWizardClick, which
    // do not switch confirmation on again themselves.
    if (dmQuelm && !dmQuelm->ConfirmEnabled())
        dmQuelm->ConfirmOn();
}

void TfrmMain::ApplicationEvents1Exception(TObject*, Exception* e)
{
    // A run another user deleted: the window shows the run that took its place, and the runs list
    // takes the focus, so that no key typed after the message reaches that run's fields.
    if (dynamic_cast<ERecordChangedElsewhere*>(e) && grdRuns && grdRuns->Showing() && grdRuns->Enabled())
        grdRuns->SetFocus();
    // The kinds are tested from here on, and the first that fits ends the handling. The focus
    // change above does not end it, so a record changed elsewhere still gets its message from one
    // of the branches below.
    if (auto* engine = dynamic_cast<EDBEngineError*>(e)) {
        ShowDatabaseError(*engine);
        return;
    }
    if (dynamic_cast<EProjectDeletedElsewhere*>(e)) {
        // the window shows a project that is gone: the list of those stored is offered
        if (MessageDlg(e->Message() + "\r\rChoose another project from the list of projects now?", mtError, mbYesNo, 0) ==
            mrYes)
            SelectProject();
        else
            UpdateCaption();
        return;
    }
    MessageDlg(e->Message(), mtError, {mbOK}, 0);
}

// ---------------------------------------------------------------- the window's own routines

void TfrmMain::OpenLookupTables()
{
    // Used both to open the tables for the first time and to pick up what another window changed.
    // The catalogues come first and the runs last, after the project has been put in place.
    for (TTable* table : {dmQuelm->tblApplicationSchemes, dmQuelm->tblCultivationSeqs, dmQuelm->tblDepositionSchemes,
                          dmQuelm->tblIrrigationSchemes, dmQuelm->tblLocations})
        OpenUnfiltered(table);
    // only parent substances are offered
    TTable* substances = dmQuelm->tblSubstances;
    substances->SetFilter("IsParent = 'Yes'");
    substances->FilterOptions = foCaseInsensitive;
    substances->SetFiltered(true);
    OpenOrRefresh(substances);
    for (TTable* table : {dmQuelm->tblTortNames, dmQuelm->tblTillageSchemes, dmQuelm->tblOptDelTimEvt,
                          dmQuelm->tblOptHyds, dmQuelm->tblOptDateFormats, dmQuelm->tblOptReports,
                          dmQuelm->tblOptDelTimPrns, dmQuelm->tblOptHysteresisCodes,
                          dmQuelm->tblOptOutputDepthTypeCodes})
        OpenUnfiltered(table);
    // Opened when closed and otherwise left alone, so that rereading the lists does not move the
    // window to another project.
    if (!dmQuelm->tblProjects->Active())
        dmQuelm->tblProjects->Open();
    // The last used project is looked up just when this table is first opened. On later calls the
    // table is active, the block is skipped, and a project the person chose in the meantime stays
    // current.
    if (!dmQuelm->tblProjectLast->Active()) {
        dmQuelm->tblProjectLast->Open();
        if (!dmQuelm->tblProjectLast->IsEmpty())
            dmQuelm->tblProjects->Locate("PROJECTID", dmQuelm->tblProjectLast->FieldByName("PROJECTID")->Value(), 0);
    }
    OpenOrRefresh(dmQuelm->tblRuns);
    gbxEditRuns->SetVisible(false);
    gbxEditRuns->SetVisible(true);
}

void TfrmMain::UpdateCaption()
{
    // Falls back to an empty text when there is no project, so the caption can also be made for an
    // empty database.
    const String project = dmQuelm->tblProjects->Active() && !dmQuelm->tblProjects->IsEmpty()
                               ? dmQuelm->tblProjects->FieldByName("DESCRIPTION")->AsString()
                               : String();
    SetCaption(Format("%s - Database: %s, Project: %s",
                      {GetApplicationTitle(), dmQuelm->DatabaseFileName(), project}));
}

// Disables the fields that a restricted run must keep and greys them to match. The run's name, its
// substance, its application scheme and the controls of the Output Control page are not in these
// lists, so they stay as they are in such a run.
void TfrmMain::LockRunControls(bool locked)
{
    const TColor colour = locked ? clBtnFace : clWindow;
    for (TDBLookupComboBox* combo : {cbLocations, cbCropCalendars, cbIrrigationSchemes, cbTillageSchemes,
                                     cbDepositionSchemes, cbOptDelTimEvt, cbOptHysteresisCode}) {
        combo->SetEnabled(!locked);
        combo->SetColor(colour);
    }
    // edtPreHeaWetDryMin gets a first state here. UpdateControlState calls
    // cbOptHysteresisCodeClick afterwards, which can disable it again when hysteresis is off.
    for (TDBEdit* edit : {dbedtTimStart, dbedtTimEnd, edtDelTimSwaMin, edtDelTimSwaMax, edtThetaTol, edtMaxItSwa,
                          edtPreHeaWetDryMin, edtAmaSysEnd}) {
        edit->SetEnabled(!locked);
        edit->SetColor(colour);
    }
    btnInitialConditionsPest->SetEnabled(!locked);
    btnInitialConditionsGroundWater->SetEnabled(!locked);
    chkRepeatHydrology->SetEnabled(!locked);
    // the groundwater tolerance is never edited here; only its colour follows the lock
    edtGWLTol->SetEnabled(false);
    edtGWLTol->SetColor(colour);
}

// The one place that decides which commands and fields can be used. It switches the commands off,
// returns early when there is nothing to work on, and otherwise switches on what the current run
// allows. It reads the state afresh each time, so calling it once too often does no harm.
void TfrmMain::UpdateControlState()
{
    for (TControl* control : std::initializer_list<TControl*>{btnCopy, btnCalculate, btnReports, btnUserDefinedGraphs})
        control->SetEnabled(false);
    // The Projects item is left out on purpose of the list: it has to remain usable when there is
    // no project or run, since it is the way to get one.
    const std::vector<TMenuItem*> commands = {mnuEditLocations, mnuEditCropCalendars, mnuEditIrrigationSchemes,
                                              mnuEditSubstances, mnuEditApplications, mnuEditDepositionSchemes,
                                              ViewInputFile, ViewSummaryOutputFile, ViewDetailedOutputFile,
                                              ViewLogFile, ViewErrorFile, CalculateSelectedRuns1,
                                              mnuUserdefinedgraphs, Deleteoutputofselectedrun1, SelectAllRuns1,
                                              DeselectAllRuns1, mnuRunsArchiveSelectedRun,
                                              mnuRunsMoveSelectedRunToOtherProject1};
    for (TMenuItem* item : commands)
        item->SetEnabled(false);
    // The run's control fields are set once to the state they end in (locked without an open run or
    // for a restricted one): a field the person is typing in is never disabled on the way and keeps
    // the focus.
    const bool ready = dmQuelm && dmQuelm->tblProjects->Active() && dmQuelm->tblRuns->Active() && !WizardBusy;
    // The test of ready comes first, so the field is not read while the table is closed or the
    // wizard is at work.
    const bool restricted = ready && UpperField(dmQuelm->tblRuns, "ISRESTRICTEDRUN") == "YES";
    LockRunControls(!ready || restricted);
    // While runs are calculated the window follows each run's record as it changes (three times
    // a run); it is painted whole once, at the calculation's end, not at each of them.
    if (!calculating_)
        Invalidate();

    // Leaves the commands off and the fields locked, as set above.
    if (!ready)
        return;
    TTable* runs = dmQuelm->tblRuns;
    // A run that is being inserted counts, although the table may still be empty; otherwise the
    // editor would disappear while the first run of a project is being filled in.
    const bool hasRuns = !runs->IsEmpty() || runs->State() == dsInsert;
    if (!hasRuns) {
        gbxEditRuns->SetVisible(false);
    } else {
        gbxEditRuns->SetVisible(true);
        // These need nothing more than a run. The commands that depend on output are decided one
        // by one below.
        for (TMenuItem* item : {mnuEditLocations, mnuEditCropCalendars, mnuEditIrrigationSchemes, mnuEditSubstances,
                                mnuEditApplications, mnuEditDepositionSchemes, ViewInputFile, CalculateSelectedRuns1,
                                Deleteoutputofselectedrun1, SelectAllRuns1, DeselectAllRuns1,
                                mnuRunsArchiveSelectedRun, mnuRunsMoveSelectedRunToOtherProject1})
            item->SetEnabled(true);
        btnCopy->SetEnabled(true);
        btnCalculate->SetEnabled(true);
        const int runId = runs->FieldByName("RUNID")->AsInteger();
        // Results are judged by what the run's record says, whereas the log and error files
        // further down are looked for on disk by run number.
        ViewSummaryOutputFile->SetEnabled(UpperField(runs, "RESULTSSUMMARY") == "AVAILABLE");
        const bool detailed = UpperField(runs, "RESULTSDETAILED") == "AVAILABLE";
        ViewDetailedOutputFile->SetEnabled(detailed);
        btnUserDefinedGraphs->SetEnabled(detailed);
        mnuUserdefinedgraphs->SetEnabled(detailed);
        ViewLogFile->SetEnabled(LogFileExists(runId));
        ViewErrorFile->SetEnabled(ErrorFileExists(runId));
        btnReports->SetEnabled(UpperField(runs, "RESULTSREPORT") == "YES");
    }
    // (while runs are calculated the note stays as it is: the calculation names such a run itself)
    if (!calculating_)
        ShowMissingScenarioRows(hasRuns);
    // Called after LockRunControls, which has just enabled or disabled whole groups of fields.
    // These two refine single fields by the run's choices; they ignore the sender, so any object
    // will do.
    cbOptDelTimPrnClick(this);
    cbOptHysteresisCodeClick(this);
}

// The note of the scenario rows the shown run refers to that are gone from the database (another
// program deleted them past the references), in the words the calculation refuses the run with;
// hidden without a stored run.
void TfrmMain::ShowMissingScenarioRows(bool shown)
{
    TTable* runs = dmQuelm->tblRuns;
    // A run being inserted has no number yet under which rows could be checked. It gets an empty
    // list, and the 0 used as its number below is not looked up.
    const bool stored = shown && runs->State() != dsInsert && !runs->FieldByName("RUNID")->IsNull();
    const int runId = stored ? runs->FieldByName("RUNID")->AsInteger() : 0;
    // (a run being edited: its fields as picked, which a post stores)
    const std::vector<String> missing = !stored                         ? std::vector<String>{}
                                        : runs->State() == dsEdit ? dmQuelm->MissingScenarioRowsOfEditedRun()
                                                                  : dmQuelm->MissingScenarioRows(runId);
    // The text is replaced when there is something to tell. With an empty list the label is hidden
    // and its old text does not matter.
    if (!missing.empty())
        lblMissingScenarioRows->SetCaption("Run " + IntToStr(runId) + " cannot be calculated: " +
                                           TdmQuelm::MissingScenarioRowsText(missing) + ".");
    lblMissingScenarioRows->SetVisible(!missing.empty());
}

void TfrmMain::ReconcileRunResults()
{
    // Every run of the project may be touched, so the work goes through the same wrapper as
    // selecting and deselecting all runs.
    WithRunsGridHidden([] { dmQuelm->ReconcileRunResults(); });
}

// Work over all runs, with the grid hidden while it lasts; the grid comes back however the work
// ends (a write the disk failed is told, and the runs the file holds are shown).
void TfrmMain::WithRunsGridHidden(const std::function<void()>& work)
{
    ShowRunsGrid(false);
    Invalidate();
    try {
        work();
    } catch (...) {
        // The exception is passed on after the grid is back, so that the caller stops and the
        // message appears over a complete window.
        ShowRunsGrid(true);
        throw;
    }
    ShowRunsGrid(true);
}

// The grid and the waiting text take turns in the same place. The calculation calls this as well,
// through the ShowRunsGrid callback of its view.
void TfrmMain::ShowRunsGrid(bool visible)
{
    grdRuns->SetVisible(visible);
    lblWaitForGrid->SetVisible(!visible);
}

void TfrmMain::SetKernelBusy(bool busy)
{
    // Within a calculation of several runs the commands stay off and the progress window stays up
    // from the first run's kernel to the calculation's end: nothing may start between two runs
    // (the window's messages are handled there), and the window is neither disabled and enabled
    // again, nor the progress window hidden and shown, for every run.
    if (!busy && calculating_) {
        // The progress window is told that this run's model has ended, but stays up for the next
        // run.
        if (kernelProgress_)
            kernelProgress_->ModelEnded();
        return;
    }
    // Just a change of state touches the menus and controls. Within a series, run 1 sets
    // KernelBusy, its end returns above without clearing it, and run 2 finds busy equal to
    // KernelBusy and goes straight on to the progress window.
    if (busy != KernelBusy) {
        for (TMenuItem* menu : busyMenus_)
            menu->SetEnabled(!busy);
        for (TControl* control : busyControls_)
            control->SetEnabled(!busy);
    }
    // Read by FormClose, which refuses to close, and by the OnKeyDown handler, which turns Escape
    // into a request to stop.
    KernelBusy = busy;
    // Escape in this window asks to stop the kernel while it runs, and is left alone otherwise
    KeyPreview = busy;
    if (busy) {
        // Created at the first calculation and kept for later ones, with this window as owner.
        // Code that uses the pointer has to allow for null until then.
        if (!kernelProgress_) {
            kernelProgress_ = New<TfrmKernelProgress>(this);
            kernelProgress_->SetPopupParent(this);
        }
        // The number and name come from the current record, so the runs table must stand on the
        // run to be calculated when the window is set busy.
        TTable* runs = dmQuelm->tblRuns;
        kernelProgress_->Start(runs->FieldByName("RUNID")->AsInteger(), runs->FieldByName("NAME")->AsString());
        if (!kernelProgress_->Visible())
            kernelProgress_->ShowWhileWaiting();
    } else if (kernelProgress_) {
        kernelProgress_->Hide();
    }
}

// ---------------------------------------------------------------- commands

void TfrmMain::Opendatabase1Click(TObject*)
{
    // Edits belong to the database that is still open, so they are stored before another one can
    // take its place.
    PostPendingEdits(dmQuelm->tblRuns);
    MessageBeep(0);
    if (MessageDlg("This is for advanced users only !!\r\rDo you want to continue opening another database ?",
                   mtWarning, mbYesNo, 0) != mrYes)
        return;
    // A false result ends the program, because the window has no database left to show.
    if (!dmQuelm->OpenOtherDatabase()) {
        Application->Terminate();
        return;
    }
    pnlOpeningLastSavedProject->SetVisible(true);
    Invalidate();
    // The same steps as at the first activation, and in the same order: tables, caption,
    // reconciling, control states. The states come last because they depend on the result fields
    // that reconciling may change.
    OpenLookupTables();
    UpdateCaption();
    ReconcileRunResults();
    UpdateControlState();
    pnlOpeningLastSavedProject->SetVisible(false);
}

void TfrmMain::Exit1Click(TObject*)
{
    // Goes through FormClose, so a running kernel and the confirmation question are dealt with
    // there.
    Close();
}

void TfrmMain::btnProjectsClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblRuns);
    SelectProject();
}

void TfrmMain::SelectProject()
{
    Application->SetTitle(GetApplicationTitle());
    {
        // the runs shown follow the project chosen in the window, and the title names it
        TDataChangeEvent& changed = dmQuelm->dsProjects->OnDataChange;
        // Puts the event back when the block is left, also by an exception. Without it the handler
        // below would stay in place, and each further visit would wrap it in another layer. The
        // first initialiser binds the event itself, the second copies its present handler.
        struct TRestored {
            TDataChangeEvent& event;
            TDataChangeEvent earlier;
            ~TRestored() { event = earlier; }
        } restored{changed, changed};
        // Captures a copy of the earlier handler, as the event variable is being overwritten by
        // this very assignment. The earlier one is called first, so the caption is made after the
        // data have followed the project.
        changed = [this, earlier = restored.earlier](TObject* sender, TField* field) {
            if (earlier)
                earlier(sender, field);
            UpdateCaption();
        };
        // Declared after the guard, so the window is freed before the event gets its earlier
        // handler back.
        std::unique_ptr<TfrmProjects> projects(New<TfrmProjects>(nullptr));
        projects->ShowModal();
    }
    UpdateCaption();
    Invalidate();
    Screen->SetCursor(crHourGlass);
    ReconcileRunResults();
    UpdateControlState();
    // Records the project for the next start, where OpenLookupTables reads it. An existing row is
    // changed and none is added when the table is empty.
    TTable* last = dmQuelm->tblProjectLast;
    OpenOrRefresh(last);
    if (!last->IsEmpty()) {
        last->First();
        last->Edit();
        last->FieldByName("PROJECTID")->SetAsInteger(dmQuelm->tblProjects->FieldByName("PROJECTID")->AsInteger());
        // Applies to the post below, which the person did not ask for. ApplicationEvents1Idle
        // switches confirmation on again.
        dmQuelm->ConfirmOff();
        last->Post();
    }
    if (dmQuelm->tblRuns->IsEmpty())
        MessageDlg("No runs yet in project. Create runs with + button first", mtInformation, {mbOK}, 0);
}

void TfrmMain::btnCreateRunsWizardClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblRuns);
    // While this is set, UpdateControlState takes the window as not ready. Changes that the wizard
    // makes to the runs then leave the commands off instead of enabling them for a run that is
    // still being made.
    WizardBusy = true;
    try {
        std::unique_ptr<TfrmCreateRunsWizard> wizard(New<TfrmCreateRunsWizard>(nullptr));
        wizard->ShowModal();
    } catch (...) {
        // Without this reset a failure in the wizard would leave the main window's commands
        // disabled for good.
        WizardBusy = false;
        throw;
    }
    UpdateCaption();
    OpenLookupTables();
    gbxEditRuns->SetVisible(false);
    gbxEditRuns->SetVisible(true);
    if (dmQuelm->tblRuns->Active())
        dmQuelm->tblRuns->First();
    // Cleared after the tables have been reread and the first run is shown, so that the one full
    // update that follows sees the final state.
    WizardBusy = false;
    UpdateControlState();
    // the project shown (the wizard's own when it made runs) is the one opened next time
    TTable* last = dmQuelm->tblProjectLast;
    OpenOrRefresh(last);
    // Besides a row to change, this needs a current project, since the wizard can also be left in
    // a database that has none.
    if (!last->IsEmpty() && dmQuelm->tblProjects->Active() && !dmQuelm->tblProjects->IsEmpty()) {
        last->First();
        last->Edit();
        last->FieldByName("PROJECTID")->SetAsInteger(dmQuelm->tblProjects->FieldByName("PROJECTID")->AsInteger());
        dmQuelm->ConfirmOff();
        last->Post();
    }
}

void TfrmMain::mnuUserdefinedgraphsClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblRuns);
    // Another user may have deleted the run since it was shown. The check needs a run number, so
    // it is skipped for an empty table.
    if (!dmQuelm->tblRuns->IsEmpty() &&
        !dmQuelm->RunStillStored(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger(), "its graphs cannot be shown")) {
        UpdateControlState();
        return;
    }
    {
        // The block frees the window before the tables are reread below it. The commands further
        // down that show a window in a block of its own follow the same pattern.
        std::unique_ptr<TfrmDetailedOutputGraphs2> graphs(New<TfrmDetailedOutputGraphs2>(nullptr));
        graphs->ShowModal();
    }
    OpenLookupTables();
}

void TfrmMain::btnDetailedOutputOptionsClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblRuns);
    {
        std::unique_ptr<TfrmDetailedOutputOptions2> options(New<TfrmDetailedOutputOptions2>(nullptr));
        options->ShowModal();
    }
    OpenLookupTables();
}

void TfrmMain::GraphTemplates1Click(TObject*)
{
    PostPendingEdits(dmQuelm->tblRuns);
    {
        std::unique_ptr<TfrmGraphTemplates> templates(New<TfrmGraphTemplates>(nullptr));
        templates->ShowModal();
    }
    OpenLookupTables();
}

void TfrmMain::CalculateSelectedRuns1Click(TObject*)
{
    // The calculation itself is done by dmQuelm. This view is the set of callbacks through which
    // it asks for options, reports progress and learns whether to stop, so that it needs no
    // knowledge of the window.
    TdmQuelm::TCalculationView view;
    // Returning false means that the person cancelled, and the options are then left as they came
    // in.
    view.AskRunOptions = [](TdmQuelm::TRunOptions& options) {
        std::unique_ptr<TfrmMultipleRunOptions> form(New<TfrmMultipleRunOptions>(nullptr));
        if (form->ShowModal() != mrOk)
            return false;
        // With no choice made the index is -1, which max turns into 0, the first mode. The cast
        // requires the items of the radio group to stand in the order of TRunWindowMode.
        options.WindowMode = static_cast<TRunWindowMode>(std::max(0, form->rgWindowType->ItemIndex()));
        options.StopOnError = form->cbxStopOnError->Checked();
        return true;
    };
    view.SetBusy = [this](bool busy) { SetKernelBusy(busy); };
    view.ShowRunsGrid = [this](bool visible) { ShowRunsGrid(visible); };
    view.ShowRunStatus = [this] { PageControl1->SetActivePage(tsRunStatus); };
    // The run's controls and the runs grid show each change of the run as it is stored; the whole
    // window is not painted again for every run.
    view.OpenLookupTables = [this] { OpenLookupTables(); };
    view.UpdateControlState = [this] { UpdateControlState(); };
    // Asked while the kernel runs, with the idle time passed on to the progress window. Without a
    // progress window the answer is no.
    view.StopKernel = [this](int, unsigned idle) { return kernelProgress_ && kernelProgress_->StopRequested(idle); };
    view.StopAsked = [this] { return kernelProgress_ && kernelProgress_->StopAsked(); };
    // the commands come back, and the progress window goes, when the calculation is over
    struct TCalculationEnd {
        // A guard, so that the window becomes usable again however the calculation ends, by a
        // normal return or by an exception.
        TfrmMain* window;
        ~TCalculationEnd()
        {
            // Has to come before SetKernelBusy(false), which returns early as long as calculating_
            // is set and would leave the menus disabled.
            window->calculating_ = false;
            if (window->KernelBusy)
                window->SetKernelBusy(false);
            window->Invalidate();
        }
    } end{this};
    // Set once the guard exists, so there is no moment at which an exception could leave it set.
    calculating_ = true;
    dmQuelm->CalculateSelectedRuns(view);
}

void TfrmMain::grdRunsDblClick(TObject*)
{
    dmQuelm->ToggleRunSelection();
    UpdateControlState();
}

void TfrmMain::SelectAllRuns1Click(TObject*)
{
    // The grid is hidden during the work, because otherwise it would follow the current record
    // through the whole table.
    WithRunsGridHidden([] { dmQuelm->SetAllRunsSelected(true); });
    UpdateControlState();
}

void TfrmMain::DeselectAllRuns1Click(TObject*)
{
    WithRunsGridHidden([] { dmQuelm->SetAllRunsSelected(false); });
    UpdateControlState();
}

void TfrmMain::Deleteoutputofselectedrun1Click(TObject*)
{
    dmQuelm->DeleteRunFiles();
    UpdateControlState();
}

void TfrmMain::btnCopyClick(TObject*)
{
    dmQuelm->CopyCurrentRun();
    UpdateControlState();
}

void TfrmMain::btnReportsClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblRuns);
    // Stays at -1 when the options window is cancelled, and is also -1 when it is confirmed
    // without a choice. In both cases no report is made.
    int choice = -1;
    {
        std::unique_ptr<TfrmReportOptions> options(New<TfrmReportOptions>(nullptr));
        if (options->ShowModal() == mrOk)
            choice = options->ReportOptions->ItemIndex();
    }
    if (choice >= 0) {
        // The note appears for people whose own separator differs from the dot, for example a
        // comma, before either kind of report is shown.
        if (RecordedRegionalSettings().DecimalSeparator != '.')
            MessageDlg("Please take note that the Decimal Separator character\rof this report is a dot !! (So two and "
                       "a half is presented as 2.5)",
                       mtInformation, {mbOK}, 0);
        if (choice == TfrmReportOptions::RunReport)
            ShowRunReport();
        else if (choice == TfrmReportOptions::ProjectSummary)
            ShowProjectSummary();
    }
    OpenLookupTables();
}

void TfrmMain::ShowProjectSummary()
{
    std::unique_ptr<TfrmProjectSummary> summary(New<TfrmProjectSummary>(nullptr));
    // The project is taken from the current run and not from the position of the projects table;
    // the description is then looked up by that number.
    const int projectId = dmQuelm->tblRuns->FieldByName("PROJECTID")->AsInteger();
    summary->SetProjectInfo(projectId,
                            dmQuelm->LookupString(dmQuelm->tblProjects, projectId, "DESCRIPTION", "PROJECTID"));
    summary->ShowModal();
}

void TfrmMain::mnuRunsArchiveSelectedRunClick(TObject*)
{
    PostPendingEdits(dmQuelm->tblRuns);
    // Checked after posting and before the window opens, since the run can have been deleted by
    // another user. The control states are then worked out again and nothing is archived.
    if (!dmQuelm->RunStillStored(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger(), "it cannot be archived")) {
        UpdateControlState();
        return;
    }
    std::unique_ptr<TfrmArchiveDirectory> archive(New<TfrmArchiveDirectory>(nullptr));
    archive->SetRunID(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger());
    archive->ShowModal();
}

void TfrmMain::mnuRunsMoveSelectedRunToOtherProject1Click(TObject*)
{
    TTable* runs = dmQuelm->tblRuns;
    PostPendingEdits(runs);
    // Kept in a variable because rereading the tables can leave another run current; the last line
    // uses it to find the run again.
    const int runId = runs->FieldByName("RUNID")->AsInteger();
    bool moved = false;
    {
        std::unique_ptr<TfrmMoveRunToOtherProject> move(New<TfrmMoveRunToOtherProject>(nullptr));
        move->edtRunID->SetText(IntToStr(runId));
        move->edtRunName->SetText(runs->FieldByName("NAME")->AsString());
        move->CurrentProjectID = runs->FieldByName("PROJECTID")->AsString();
        move->ShowModal();
        // Copied out because the window and its members are gone after the block.
        moved = move->RunMoved;
    }
    // nothing moved (cancelled, refused by the file, or the run deleted by another user, each
    // told): the window stays on its project
    if (!moved)
        return;
    // the chosen project is shown, at the run moved
    runs->Refresh();
    // Called for its whole sequence: it rereads the tables, renews the caption with the project
    // now current and updates the control states. The search for the run has to come after it.
    FormActivate(this);
    runs->Locate("RUNID", Variant(runId), 0);
}

// Shared by the commands that show files from an earlier calculation. The input file does not come
// through here, as it is written anew each time it is viewed.
void TfrmMain::ShowRunFile(const String& path)
{
    PostPendingEdits(dmQuelm->tblRuns);
    ShowFileInViewer(path);
}

void TfrmMain::ViewInputFileClick(TObject*)
{
    // Posted first, so that the file is written from the run with its latest edits.
    PostPendingEdits(dmQuelm->tblRuns);
    const int runId = dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger();
    String unkept; // what the file could not keep of the run's texts, said as the calculation says it
    {
        // The writer lives in a block of its own and is destroyed before the viewer is started on
        // the same path. Its remarks are copied out before that.
        TInputFile writer(runId, InputFilePath(runId));
        writer.WriteInputFile();
        unkept = writer.Unkept();
    }
    if (!unkept.empty())
        MessageDlg("Run " + IntToStr(runId) + ": " + unkept, mtWarning, {mbOK}, 0);
    ShowFileInViewer(InputFilePath(runId));
}

void TfrmMain::ViewSummaryOutputFileClick(TObject*)
{
    ShowRunFile(SummaryFilePath(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger()));
}

void TfrmMain::ViewDetailedOutputFileClick(TObject*)
{
    ShowRunFile(OutputFilePath(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger()));
}

void TfrmMain::ViewLogFileClick(TObject*)
{
    ShowRunFile(LogFilePath(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger()));
}

void TfrmMain::ViewErrorFileClick(TObject*)
{
    ShowRunFile(ErrorFilePath(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger()));
}

void TfrmMain::mnuQuelmWebsiteClick(TObject*)
{
    // The address is data and not part of the program: it is read from the first record of the
    // database's information table.
    OpenOrRefresh(dmQuelm->tbldbInfo);
    dmQuelm->tbldbInfo->First();
    ShellExecute(Handle(), "Open", dmQuelm->tbldbInfo->FieldByName("WEBSITE")->AsString(), "", "", SW_SHOWNORMAL);
}

void TfrmMain::mnuQuelmTheoryDocumentClick(TObject*)
{
    OpenOrRefresh(dmQuelm->tbldbInfo);
    dmQuelm->tbldbInfo->First();
    // The path is simply appended, so the stored address is expected without a slash at its end.
    ShellExecute(Handle(), "Open", dmQuelm->tbldbInfo->FieldByName("WEBSITE")->AsString() + "/pdf/quelmthe.pdf", "",
                 "", SW_SHOWNORMAL);
}

void TfrmMain::mnuAboutClick(TObject*)
{
    std::unique_ptr<TfrmAbout> about(New<TfrmAbout>(nullptr));
    about->ShowModal();
}

// ---------------------------------------------------------------- field rules

void TfrmMain::cbOptDelTimPrnClick(TObject*)
{
    // The time step can be typed for the method "Other" alone. The comparison is exact, capitals
    // included, and uses the displayed text, which for this list is the code.
    dbedtDelTimPrn->SetEnabled(cbOptDelTimPrn->Text() == "Other");
}

void TfrmMain::cbOptHysteresisCodeClick(TObject*)
{
    // the list shows the descriptions; the rule is about the chosen code
    const bool none = dmQuelm && dmQuelm->tblRuns->Active() && !dmQuelm->tblRuns->IsEmpty() &&
                      UpperField(dmQuelm->tblRuns, "OPTHYSTERESISCODE") == "NO";
    // In a restricted run LockRunControls has disabled the field and it must stay so. Otherwise
    // the code decides: with "No" stored, none is true and the field is disabled; with another
    // code it is enabled.
    if (UpperField(dmQuelm->tblRuns, "ISRESTRICTEDRUN") != "YES")
        edtPreHeaWetDryMin->SetEnabled(!none);
}

void TfrmMain::cbSummaryClick(TObject*)
{
    // Also ends the second call that setting the tick at the end of this method can cause.
    if (cbSummary->Checked())
        return;
    MessageDlg("Switching off Summary output not possible yet", mtError, {mbOK}, 0);
    cbSummary->SetChecked(true);
}

void TfrmMain::cbSubstancesClick(TObject*)
{
    // Keeps two choices of the run consistent: substance "No" goes together with application
    // scheme "No". Other substances leave the scheme alone.
    TTable* runs = dmQuelm->tblRuns;
    if (UpperField(runs, "SUBSTANCECODE") != "NO")
        return;
    // A field can be set just while the record is being edited or inserted. A run in either state
    // is left as it is, since starting an edit again is not needed.
    if (runs->State() == dsBrowse)
        runs->Edit();
    // The change stays in the edited record and reaches the database with the next post of the
    // run. The message afterwards tells the person about a field that they did not touch.
    runs->FieldByName("APPLICATIONSCHEMECODE")->SetAsString("No");
    MessageDlg("Changed also Application Scheme to \"No\"", mtInformation, {mbYes}, 0);
}

void TfrmMain::edtRunNameChange(TObject*)
{
    // renaming a run keeps its results (only the user's typing counts, not the value shown
    // again when the record changes state)
    if (dmQuelm && dmQuelm->tblRuns->State() == dsEdit && edtRunName->Modified())
        dmQuelm->tblRuns->FieldByName("DISABLERESULTS")->SetAsString("No");
    // A name too long to read whole shows its end, where the note says that it is not complete
    // (its beginning is in the runs list), until the person types in it.
    if (TField* name = edtRunName->Field(); name && !edtRunName->Modified()) {
        const bool cut = name->IsCut();
        if (cut)
            edtRunName->SetSelStart(static_cast<int>(edtRunName->Text().size()));
        edtRunName->SetHint(cut ? "The database holds a longer name: typing here replaces the whole of it" : "");
        edtRunName->ShowHint = cut;
    }
}

void TfrmMain::dbedtChangeDetectionChange(TObject*)
{
    // The value changes when a run is posted and with the run shown; a run that enters edit shows
    // the same value again, which changes nothing the controls depend on.
    if (dmQuelm && dmQuelm->tblRuns->State() == dsEdit)
        return;
    UpdateControlState();
}

// ---------------------------------------------------------------- database errors

void ShowDatabaseError(const EDBEngineError& error)
{
    // Tries to replace the engine's message with one meant for people: the name of the violated
    // constraint is looked up in the CONSTRAINTS table, and the text stored there is shown.
    bool shown = false;
    // Upper case on this side matches the UPPER(CODE) in the queries, so the spelling of the name
    // in the table does not matter.
    const String name = UpperCase(error.ConstraintName());
    // The count is tested because the first error is read just below, and the connection because
    // the lookup needs the very database that reported the error.
    if (error.ErrorCount() >= 1 && !name.empty() && dmQuelm && dmQuelm->dbDatabase->Connected()) {
        const uint8_t category = error.Errors(0).Category();
        // The name becomes part of the SQL text, so quotes in it are doubled: a name A'B is
        // written as 'A''B' and stays one literal.
        const String quoted = "'" + StringReplace(name, "'", "''", rfReplaceAll) + "'";
        std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
        // For a validation rule without a text of its own, the rule itself is shown, so this
        // branch also reads XCONSTRAINT. The integrity branch below reads the text alone.
        if (category == kCategoryGeneralSql) {
            query->SQL.SetText("SELECT XCONSTRAINT,XTEXT FROM CONSTRAINTS WHERE UPPER(CODE)=" + quoted);
            query->Open();
            if (!query->IsEmpty()) {
                const String text = query->FieldByName("XTEXT")->AsString();
                if (!text.empty())
                    MessageDlg(text, mtError, {mbOK}, 0);
                else
                    MessageDlg("One or more values are prohibited by the validation rule \"" +
                                   query->FieldByName("XCONSTRAINT")->AsString() + "\".",
                               mtError, {mbOK}, 0);
                // Set as soon as a matching row was found, since one of the two messages has then
                // been given.
                shown = true;
            }
        } else if (category == kCategoryIntegrity) {
            query->SQL.SetText("SELECT XTEXT FROM CONSTRAINTS WHERE UPPER(CODE)=" + quoted);
            query->Open();
            if (!query->IsEmpty()) {
                const String text = query->FieldByName("XTEXT")->AsString();
                if (!text.empty()) {
                    MessageDlg(text, mtError, {mbOK}, 0);
                    shown = true;
                } else {
                    MessageDlg("Internal error", mtError, {mbOK}, 0);
                }
            }
        }
    }
    // The engine's own message is the fallback, for instance when the error names no constraint,
    // the database is not connected, or the table has no row for the name.
    if (!shown)
        MessageDlg(error.Message(), mtError, {mbOK}, 0);
}
