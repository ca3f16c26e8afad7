/*
 * Lets the user pick output variables of the current run and turns them into a job file that is
 * either drawn by plotwell or exported through rowsift. FormActivate copies the run's choice of
 * printed variables into a dictionary table, which also holds the marks for the graph. Each change
 * of those marks goes through ChangeSelection, after which UpdateGraphSelectionState derives the
 * flags and the enabled controls anew. CreateXYSetFile reads the marks, the flags and the check
 * lists, so these must be up to date before it runs. Time series and vertical profiles are kept
 * apart, since they need different axes and data lines.
 */
#include "gui/windows/DetailedOutputGraphs2.h"

#include "CommonUnits/GeneralUnits/DxUtil.h"
#include "gui/windows/GraphUsingTemplate.h"
#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/Metaboliet.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/rtl/RegularFiles.h"
#include "platform/win/WinEnvironment.h"
#include "platform/win/WinShell.h"

#include <cerrno>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// rowsift tells a failure in boxes of its own ("Cannot open <its hidden file>!", "Fatal error!")
// unless told not to; for an export the window tells it once, naming the file the person chose.
// The setting is this program's own while rowsift runs (the window's thread alone starts programs).
class TExportRowsiftQuiet {
public:
    // Remembers the caller's value before it is overwritten, so the setting can be put back
    // exactly.
    TExportRowsiftQuiet()
    {
        if (const char* value = std::getenv(kName))
            earlier_ = value;
        ::setenv(kName, "1", 1);
    }
    // Also runs when starting rowsift throws, so the setting does not leak into programs started
    // later.
    ~TExportRowsiftQuiet()
    {
        if (earlier_)
            ::setenv(kName, earlier_->c_str(), 1);
        else
            ::unsetenv(kName);
    }
    // A copy would restore the variable a second time, possibly while the first object still needs
    // it set.
    TExportRowsiftQuiet(const TExportRowsiftQuiet&) = delete;
    TExportRowsiftQuiet& operator=(const TExportRowsiftQuiet&) = delete;

private:
    static constexpr const char* kName = "ROWSIFT_NO_MESSAGE_BOX";
    // Empty when the variable was not set at all, which differs from set to an empty text: the
    // first is undone by unsetenv, the second by setenv.
    std::optional<std::string> earlier_;
};

// One fixed name in the work folder, so each new graph or export overwrites the job of the one
// before.
const char* const kJobFileName = "UserDefinedGraph.set";

// Profile rows of "<RunID>.out": time, date, "Profile_<substance>", depth, then these values.
struct TProfileColumn {
    const char* name;
    // Counted from 1, as in the $n of a data line. Time, date, name and depth take 1 to 4, so the
    // values start at 5.
    int column;
};
// The names must be in upper case, because ProfileColumn compares them with the upper-case form of
// the variable's name.
const TProfileColumn kProfileColumns[] = {
    {"THETA_VPRF", 5},  {"PREHEA_VPRF", 6}, {"TEM_VPRF", 7},    {"CONSYS_VPRF", 8},
    {"CONSYSEQL_VPRF", 9}, {"CONSYSNEQ_VPRF", 10}, {"CONLIQ_VPRF", 11}, {"CONGAS_VPRF", 12},
};

// Compares without regard to case, but only on the field's side: the text passed in must already
// be upper case, or the result is false for every value with letters.
bool Reads(TDataSet* ds, const char* field, const String& upper)
{
    return UpperCase(ds->FieldByName(field)->AsString()) == upper;
}

template <class T>
T* MakeDetailedOutputGraphs2Control(TComponent* owner, TWinControl* parent, const String& name)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

// Quotes inside the text are not doubled, so the text must hold none. The caller passes field
// names.
String Quote(const String& text)
{
    return "'" + text + "'";
}

// A dictionary row selected for the graph, read before the file is written.
struct TGraphVariable {
    String category;
    String name;
    String descriptionNormal, unitNormal, descriptionCumulative, unitCumulative;
    // Kept as text, since it goes into the expression of a data line as it stands, for example in
    // "factor*$4".
    String factor;
    bool hasDepth = false;
    bool isCompound = false;
};

// Copies the marked rows into memory, so that the query is finished before any line of the job is
// made. The result is empty when nothing is marked.
std::vector<TGraphVariable> SelectedGraphVariables()
{
    std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
    query->SQL.Add("SELECT CATEGORYCODE, VARIABLENAME, DESCRIPTIONNORMAL, UNITXYNORMAL, DESCRIPTIONCUMULATIVE,");
    query->SQL.Add("UNITXYCUMULATIVE, BASICTODISPLAYUNITCONVERSION, HASDEPTH, ISCOMPOUND");
    query->SQL.Add("FROM RunPrintVariablesDictionary WHERE UPPER(SelectedForGraph) = 'YES'");
    // This order is also the order of the curves and of their legend entries in the job file.
    query->SQL.Add("ORDER BY CategoryCode, VariableName");
    query->Open();
    std::vector<TGraphVariable> rows;
    for (; !query->Eof(); query->Next()) {
        TGraphVariable v;
        v.category = query->FieldByName("CATEGORYCODE")->AsString();
        v.name = query->FieldByName("VARIABLENAME")->AsString();
        v.descriptionNormal = query->FieldByName("DESCRIPTIONNORMAL")->AsString();
        v.unitNormal = query->FieldByName("UNITXYNORMAL")->AsString();
        v.descriptionCumulative = query->FieldByName("DESCRIPTIONCUMULATIVE")->AsString();
        v.unitCumulative = query->FieldByName("UNITXYCUMULATIVE")->AsString();
        v.factor = query->FieldByName("BASICTODISPLAYUNITCONVERSION")->AsString();
        // Anything but No counts as having depth, a blank included, whereas isCompound is set only
        // by Yes.
        v.hasDepth = !Reads(query.get(), "HASDEPTH", NO_UPPER);
        v.isCompound = Reads(query.get(), "ISCOMPOUND", YES_UPPER);
        rows.push_back(v);
    }
    return rows;
}

// The items of a check list whose mark is set.
std::vector<String> CheckedItems(TCheckListBox* list)
{
    // Keeps the order of the list; the result is empty when nothing is checked.
    std::vector<String> items;
    for (int i = 0; i < list->Items()->Count(); ++i)
        if (list->Checked(i))
            items.push_back(list->Items()->Strings(i));
    return items;
}

} // namespace

// ---------------------------------------------------------------- free routines

int ProfileColumn(const String& variableName)
{
    // The case of the name does not matter: "tem_vprf" gives 7, like "TEM_VPRF".
    const String upper = UpperCase(variableName);
    for (const TProfileColumn& c : kProfileColumns)
        if (upper == c.name)
            return c.column;
    // Reached by a profile variable that has no row in kProfileColumns. A new profile variable in
    // the dictionary therefore needs its column added there.
    throw Exception("TfrmDetailedOutputGraphs2.CreateXYSetFile : internal error");
}

String TemplateAxisLine(const String& keyword, const String& minimum, const String& maximum, const String& major,
                        const String& minor)
{
    // A division left blank in the template becomes "!", so that the line keeps its number of
    // fields. "x_axis" with 0, 10 and two blanks gives "x_axis 0 10 ! !".
    auto given = [](const String& value) { return value.empty() ? String("!") : value; };
    return keyword + " " + minimum + " " + maximum + " " + given(major) + " " + given(minor);
}

String TemplateFreeText(const String& text)
{
    // Removes one line end at most, with CR LF counted as one, because the writer of the job adds
    // its own. "a\r\n\r\n" becomes "a\r\n": blank lines that the user typed before the last line
    // end stay.
    String line = text;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        line.resize(line.size() - 2);
    else if (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Starts plotwell on the job file without waiting for it to be closed and reports a failure in a
// message box. The result follows ShellExecute: above 32 means started.
intptr_t StartPlotter(const String& jobPath)
{
    const String program = JoinPath(GetPlotwellDir(), "plotwell");
    // a plotwell file without the right to run it would go to the desktop's opener as a document
    const bool runnable = !FileExists(program) || ::access(FileNameToOs(program).SystemChars(), X_OK) == 0;
    // A missing program counts as runnable above, so it still reaches the start call, which then
    // gives the code for "not found". Only a file that exists without the right to run it is
    // refused here.
    const int result =
        runnable ? ShellExecuteProgramFile(program, {"-c", jobPath}, GetWorkDir(), SW_SHOW) : int(SE_ERR_ACCESSDENIED);
    // Values up to 32 are error codes by the convention of ShellExecute.
    if (result <= 32) {
        const String why = result == SE_ERR_ACCESSDENIED ? "is not executable (no permission to run it)"
                           : result == SE_ERR_FNF        ? "was not found"
                                                         : "could not be started";
        MessageDlg("plotwell could not be started: " + program + " " + why + ".", mtError, TMsgDlgButtons{mbOK}, 0);
    }
    return result;
}

// Has rowsift write the data of the job to a hidden file and gives that file the chosen name only
// at the end. Each failure is told in one message and gives false, so the caller has nothing to
// report. The job file must lie in the work folder, because only its name is passed on.
bool ExportGraphData(const String& jobPath, const String& exportPath)
{
    const String program = GetRowsiftExeName();
    // The path is expanded first, so that a bare file name also yields a real folder for the disk
    // check and the hidden file.
    const String folder = ExtractFileDir(ExpandFileName(exportPath));
    // An earlier export is replaced only by a whole new one: until then it stays as it was, and
    // every message says so; a full disk is named as the cause.
    const bool earlier = FileExists(exportPath);
    // The single way out for failures. It returns false, so a check can end with "return
    // refuse(...)". Pass diskTold as true when the text already names the full disk, or the
    // message would say it twice.
    auto refuse = [&](const String& text, bool diskTold = false) {
        String told = text;
        if (!diskTold && DiskIsFull(folder))
            told += " The disk of \"" + folder + "\" is full.";
        // Looked up again, since the file found at the start may have been removed in the
        // meantime; the message must not promise a file that is gone.
        if (earlier && FileExists(exportPath))
            told += " The earlier file \"" + exportPath + "\" is kept as it was.";
        MessageDlg(told, mtError, TMsgDlgButtons{mbOK}, 0);
        return false;
    };
    // rowsift writes the file while the window waits: a FIFO nobody reads would hold it for good,
    // and a folder, a device or a link that leads nowhere cannot take the data
    if (const String why = NotARegularFileReason(exportPath); !why.empty())
        return refuse("\"" + exportPath + "\" " + why + "; the data were not exported.");
    // a file this user may not write stays as it is, as it would when written in place
    if (earlier && ::access(FileNameToOs(exportPath).SystemChars(), W_OK) != 0)
        return refuse("The file \"" + exportPath + "\" could not be replaced: " + String(std::strerror(errno)) +
                      "; the data were not exported.");
    // rowsift writes a hidden file beside the export, which takes the export's name only when
    // rowsift ended normally and wrote data: a full disk or a rowsift that died leaves no cut
    // file under the name, and the earlier export as it was
    String temporary;
    // The hidden file lies in the folder of the export, so the rename at the end stays within one
    // folder and needs no copying. For "out.txt" its name starts with ".out.txt.part-" and ends in
    // ".txt".
    try {
        temporary = CreateUniqueFile("." + ExtractFileName(exportPath) + ".part-", ExtractFileExt(exportPath), folder);
    } catch (const Exception& e) {
        return refuse("The file \"" + exportPath + "\" could not be written: " + e.Message() +
                      "; the data were not exported.");
    }
    // Deletes the hidden file on each way out of the function, exceptions included, as long as its
    // path is set.
    struct TTemporaryFile {
        String path;
        ~TTemporaryFile()
        {
            if (!path.empty())
                DeleteFile(path);
        }
    } partial{temporary};
    bool started = false;
    try {
        // Lives only inside the try block, so the earlier setting is back before any message is
        // shown.
        const TExportRowsiftQuiet quiet;
        started = RunAndWait(program, {ExtractFileName(jobPath), "-o", temporary, "-xy"}, GetWorkDir(), 0);
    } catch (const Exception& e) {
        // the script rowsift is started from could not be written
        return refuse(e.Message() + "; the data were not exported.");
    }
    // Describes the program that was run last, so it has to be read before anything else is
    // started.
    const TProgramEnd end = LastRunEnd();
    if (!started)
        return refuse("rowsift could not be started: " + program + " " + DescribeProgramEnd(end) +
                      "; the data were not exported.");
    // rowsift names only its hidden file; the person is told of the file they chose
    if (!end.EndedNormally() && DiskIsFull(folder))
        return refuse("The file \"" + exportPath + "\" could not be written: the disk of \"" + folder +
                          "\" is full (rowsift " + DescribeProgramEnd(end) + "); the data were not exported.",
                      true);
    if (!end.EndedNormally())
        return refuse("rowsift " + DescribeProgramEnd(end) + "; the data were not exported.");
    // A normal end is not enough: an empty file would otherwise replace a good earlier export.
    if (!FileExists(temporary) || FileSize(temporary) == 0)
        return refuse("rowsift wrote no data to \"" + exportPath + "\"; the export failed.");
    if (!RenameFile(temporary, exportPath))
        return refuse("The file \"" + exportPath + "\" could not be written: " + String(std::strerror(errno)) +
                      "; the data were not exported.");
    // The hidden name no longer exists after the rename. With the path cleared the destructor has
    // nothing to delete.
    partial.path.clear();
    return true;
}

// ---------------------------------------------------------------- construction

TfrmDetailedOutputGraphs2::TfrmDetailedOutputGraphs2(TComponent* owner) : TForm(owner)
{
    SetName("frmDetailedOutputGraphs2");
    SetCaption(Format("%s - User Defined Graphs", {GetApplicationTitle()}));
    SetBorderStyle(bsSingle);
    Position = poScreenCenter;
    SetClientWidth(800);
    SetClientHeight(520);

    // Without the data module the grids are built with no source, so the window can be constructed
    // but shows no records.
    TDataSource* categories = dmQuelm ? dmQuelm->dsRunPrintCategories : nullptr;

    DBgrdCategories = MakeDetailedOutputGraphs2Control<TDBGrid>(this, this, "DBgrdCategories");
    DBgrdCategories->SetDataSource(categories);
    DBgrdCategories->SetReadOnly(true);
    DBgrdCategories->SetOptions(
        TDBGridOptions{dgTitles, dgIndicator, dgColLines, dgRowLines, dgRowSelect, dgAlwaysShowSelection});
    TColumn* category = DBgrdCategories->Columns()->Add();
    category->SetFieldName("DESCRIPTION");
    category->Title()->Caption = "Category";
    category->SetWidth(170);
    DBgrdCategories->SetBounds(8, 8, 206, 270);
    CreateVariableGrid();
    CreateChoiceLists();
    // Makes the buttons of the right-hand column, which differ only in name, caption, height on
    // the form and action.
    auto button = [this](const String& name, const String& caption, int top, std::function<void(TObject*)> click) {
        auto* b = MakeDetailedOutputGraphs2Control<TButton>(this, this, name);
        b->SetCaption(caption);
        b->SetBounds(642, top, 150, 25);
        b->OnClick = std::move(click);
        return b;
    };
    btnGraph = button("btnGraph", "Graph...", 286, [this](TObject* s) { btnGraphClick(s); });
    btnGraph->SetDefault(true);
    btnGraphUsingTemplate =
        button("btnGraphUsingTemplate", "Graph Using Templ...", 317, [this](TObject* s) { btnGraphUsingTemplateClick(s); });
    btnExport = button("btnExport", "Export to file ...", 348, [this](TObject* s) { btnExportClick(s); });
    btnClearAll = button("btnClearAll", "Clear All Variables", 379, [this](TObject* s) { btnClearAllClick(s); });
    btnClose = button("btnClose", "&Close", 426, [this](TObject* s) { btnCloseClick(s); });
    btnClose->Cancel = true;
    // Has no action and is hidden on the next line, hence the null handler.
    btnHelp = button("btnHelp", "&Help", 457, nullptr);
    btnHelp->SetVisible(false);

    StatusBar1 = MakeDetailedOutputGraphs2Control<TStatusBar>(this, this, "StatusBar1");
    StatusBar1->SetSimplePanel(true);
    StatusBar1->Align = alBottom;
    StatusBar1->SetBounds(0, 500, 800, 20);

    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetName("SaveDialog1");

    // The lists are filled on activation and not here, because they depend on the run that is
    // current at that time.
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

// the variables of the chosen category, chosen for a graph by a double click
void TfrmDetailedOutputGraphs2::CreateVariableGrid()
{
    TDataSource* variables = dmQuelm ? dmQuelm->dsRunPrintVariablesDictionary : nullptr;
    DBgrdVariables = MakeDetailedOutputGraphs2Control<TDBGrid>(this, this, "DBgrdVariables");
    DBgrdVariables->SetDataSource(variables);
    DBgrdVariables->SetReadOnly(true);
    DBgrdVariables->SetOptions(
        TDBGridOptions{dgTitles, dgIndicator, dgColLines, dgRowLines, dgRowSelect, dgAlwaysShowSelection});
    DBgrdVariables->SetHint("Double click to select for graph");
    DBgrdVariables->ShowHint = true;
    // The order matters: FormActivate finds the description column as item 1 and switches it
    // between the normal and the cumulative text. A column inserted before it would be relabelled
    // instead.
    struct Column {
        const char* field;
        const char* title;
        int width;
    } const columns[] = {{"SELECTEDFORGRAPH", "Graph", 40},
                         {"DESCRIPTIONNORMAL", "Description Normal", 290},
                         {"HASDEPTH", "HasDepth", 60},
                         {"ISCOMPOUND", "IsCompound", 80},
                         {"ISVERTPROFVARIABLE", "VertProf", 60}};
    for (const Column& c : columns) {
        TColumn* column = DBgrdVariables->Columns()->Add();
        column->SetFieldName(c.field);
        column->Title()->Caption = c.title;
        column->SetWidth(c.width);
    }
    DBgrdVariables->SetBounds(222, 8, 570, 270);
    DBgrdVariables->OnDblClick = [this](TObject* sender) { DBgrdVariablesDblClick(sender); };

    // An invisible edit that serves as a listener. It is bound to the variable's name, so its
    // OnChange fires when another dictionary row becomes current, and the panels can follow the
    // row.
    DBedtVariableName = MakeDetailedOutputGraphs2Control<TDBEdit>(this, this, "DBedtVariableName");
    DBedtVariableName->SetDataSource(variables);
    DBedtVariableName->SetDataField("VARIABLENAME");
    DBedtVariableName->SetVisible(false);
    DBedtVariableName->SetBounds(0, 0, 10, 10);
    DBedtVariableName->OnChange = [this](TObject* sender) { DBedtVariableNameChange(sender); };
}

// the depths, substances and dates a graph shows
void TfrmDetailedOutputGraphs2::CreateChoiceLists()
{
    // Makes a panel with a label and a check list, and hands all three back through the reference
    // parameters. The label's name comes from the panel's: "pnlSubstances" gives "lblSubstances".
    auto listPanel = [this](const String& name, const String& caption, int left, TPanel*& panel, TLabel*& label,
                            TCheckListBox*& list, const String& listName) {
        panel = MakeDetailedOutputGraphs2Control<TPanel>(this, this, name);
        panel->SetBevelOuter(bvNone);
        panel->SetCaption("");
        panel->SetBounds(left, 286, 200, 196);
        label = MakeDetailedOutputGraphs2Control<TLabel>(this, panel, "lbl" + name.substr(3));
        label->SetCaption(caption);
        label->SetBounds(0, 0, 200, 17);
        list = MakeDetailedOutputGraphs2Control<TCheckListBox>(this, panel, listName);
        list->SetBounds(0, 20, 200, 176);
    };
    listPanel("pnlIntendedDepths", "Real output depths (m):", 8, pnlIntendedDepths, lblIntendedDepths,
              clbRealOutputDepths, "clbRealOutputDepths");
    listPanel("pnlSubstances", "Substances:", 216, pnlSubstances, lblSubstances, clbSubstances, "clbSubstances");
    listPanel("pnlVerticalProfileDates", "Output dates:", 424, pnlVerticalProfileDates, lblVerticalProfileDates,
              clbVertProfDates, "clbVertProfDates");
    // A graph shows one substance and one profile date, so these two lists allow a single check.
    // The depth list has no such handler: several depths give several curves.
    clbSubstances->OnClickCheck = [this](TObject*) { clbSingleCheck(clbSubstances); };
    clbVertProfDates->OnClickCheck = [this](TObject*) { clbSingleCheck(clbVertProfDates); };
}

TfrmDetailedOutputGraphs2::~TfrmDetailedOutputGraphs2()
{
    // the hidden edit hears of every record change; it must not call back into a dying window
    DBedtVariableName->OnChange = nullptr;
}

void TfrmDetailedOutputGraphs2::Status(const String& text)
{
    StatusBar1->SetSimpleText(text);
}

// ---------------------------------------------------------------- opening and closing

void TfrmDetailedOutputGraphs2::FormActivate(TObject*)
{
    // Brings the whole window in line with the current run. The steps build on each other: the
    // tables are opened, the run's choice is copied into the dictionary, the dictionary is
    // filtered by that choice, the lists are filled, and the flags and panels follow last.
    TCursorScope busy(crHourGlass);
    TTable* runs = dmQuelm->tblRuns;
    const int runId = runs->FieldByName("RUNID")->AsInteger();

    // the dates never show together with the depths: they take the same place
    pnlVerticalProfileDates->SetBounds(pnlIntendedDepths->Left(), pnlIntendedDepths->Top(),
                                       pnlIntendedDepths->Width(), pnlIntendedDepths->Height());

    // Kept as a member, because CreateXYSetFile later picks descriptions and units by it.
    Cumulative = Reads(runs, "PRINTCUMULATIVES", YES_UPPER);
    TColumn* description = DBgrdVariables->Columns()->Items(1);
    description->SetFieldName(Cumulative ? "DESCRIPTIONCUMULATIVE" : "DESCRIPTIONNORMAL");
    description->Title()->Caption = Cumulative ? "Description Cumulative" : "Description Normal";

    const struct {
        const char* status;
        TTable* table;
    } tables[] = {
        {"Activating table RunPrintCategories...", dmQuelm->tblRunPrintCategories},
        {"Activating table RunPrintVariables...", dmQuelm->tblRunPrintVariables},
        {"Activating table RunPrintVariablesDictionary...", dmQuelm->tblRunPrintVariablesDictionary},
        {"Activating table RunPrintVertProfDates...", dmQuelm->tblPrintVertProfDates2},
    };
    for (const auto& t : tables) {
        Status(t.status);
        OpenOrRefresh(t.table);
    }

    // the dictionary is a working copy: it takes the run's own choice of variables
    Status("Updating list of selected variables for output...");
    const String alias = dmQuelm->dbDatabase->DatabaseName();
    TTable* printVariables = dmQuelm->tblRunPrintVariables;
    {
        // whole or not at all: a disk that fails part way leaves the copy as it was
        TdmQuelm::TTransactionScope transaction(dmQuelm->dbDatabase);
        // Each field of the run's record from index 1 on is named after a variable, so the field
        // name is the key into the dictionary. A field TEM with "Yes" sets SelectedForPrint to
        // 'Yes' in the row TEM; any other value makes it blank.
        for (int i = 1; i < printVariables->FieldCount(); ++i) {
            TField* field = printVariables->Fields(i);
            const bool printed = UpperCase(field->AsString()) == YES_UPPER;
            ExecSql(alias, "UPDATE RunPrintVariablesDictionary SET SelectedForPrint=" +
                               String(printed ? "'Yes'" : "' '") +
                               " WHERE UPPER(VariableName) = " + Quote(UpperCase(field->FieldName())));
        }
        // Must follow the loop. It drops the graph mark of variables that this run does not print
        // but that were still marked from an earlier one.
        ExecSql(alias,
                "UPDATE RunPrintVariablesDictionary SET SelectedForGraph=' ' WHERE UPPER(SelectedForPrint) <> 'YES'");
        transaction.Commit();
    }

    Status("Activating variable dictionary...");
    TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
    // The table is closed and opened again so that it applies the filter to the values just
    // written by SQL. From here on the grid offers only variables that the run printed.
    dictionary->Close();
    dictionary->SetFilter("SelectedForPrint='Yes'");
    dictionary->FilterOptions = foCaseInsensitive;
    dictionary->SetFiltered(true);
    dictionary->Open();

    Status("Filling output depth list...");
    clbRealOutputDepths->Items()->Clear();
    // The position in this list has a meaning: CreateXYSetFile reads item 0 from column 4 of the
    // output, item 1 from column 5 and so on. Sorting the list or leaving out items would assign
    // curves to the wrong depth.
    LoadOutputHeaderItems(!Reads(runs, "OPTOUTPUTDEPTHTYPECODE", "ALL"), OutputFilePath(runId), clbRealOutputDepths);

    Status("Filling list of substances...");
    clbSubstances->Items()->Clear();
    {
        const TMetaboliet tree(runs->FieldByName("SUBSTANCECODE")->AsString());
        TStringList codes;
        CollectCompounds(tree, codes);
        // The first compound collected starts checked, so that a graph of a compound variable has
        // a substance without further clicks.
        for (int i = 0; i < codes.Count(); ++i)
            clbSubstances->SetChecked(clbSubstances->Items()->Add(codes[i]), i == 0);
    }

    clbVertProfDates->Items()->Clear();
    TTable* dates = dmQuelm->tblPrintVertProfDates2;
    for (dates->First(); !dates->Eof(); dates->Next())
        clbVertProfDates->Items()->Add(FormatDateDMY(dates->FieldByName("OUTPUTDATE")->AsDateTime()));
    // Checks the last date in the table's order as the starting choice. An empty list is left as
    // it is; CreateXYSetFile reports that case when a profile is asked for.
    if (clbVertProfDates->Items()->Count() > 0)
        clbVertProfDates->SetChecked(clbVertProfDates->Items()->Count() - 1, true);

    // The flags and the enabled lists come from the stored marks, the visible panels from the
    // current row, so both calls are needed.
    UpdateGraphSelectionState();
    ShowCategoryPanels();
}

void TfrmDetailedOutputGraphs2::FormClose(TObject*, TCloseAction&)
{
    // Detached before the tables close, because closing the dictionary empties the hidden edit and
    // would call ShowCategoryPanels in the middle of it.
    DBedtVariableName->OnChange = nullptr;
    dmQuelm->tblRunPrintVariablesDictionary->Close();
    dmQuelm->tblRunPrintVariablesDictionary3->Close();
    dmQuelm->tblPrintVertProfDates2->Close();
    dmQuelm->tblRunPrintVariables->Close();
    dmQuelm->tblRunPrintCategories->Close();
}

// ---------------------------------------------------------------- selection

void TfrmDetailedOutputGraphs2::UpdateGraphSelectionState()
{
    // Derives the count, the three flags and the enabled controls from the marks in the database
    // and not from the grid. Call it after any change to the marks; CreateXYSetFile relies on the
    // flags.
    Status("Counting number of selected variables for graph...");
    std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
    query->SQL.Add("SELECT HASDEPTH, ISCOMPOUND, ISVERTPROFVARIABLE FROM RunPrintVariablesDictionary");
    query->SQL.Add("WHERE UPPER(SelectedForGraph) = 'YES'");
    query->Open();
    SelectedCount = query->RecordCount();

    const bool any = SelectedCount > 0;
    // With no variable marked there is nothing to draw, export or clear.
    for (TButton* b : {btnGraph, btnExport, btnGraphUsingTemplate, btnClearAll})
        b->SetEnabled(any);
    // All lists start disabled and grey; the loop below enables those that at least one marked
    // variable needs.
    for (TCheckListBox* list : {clbRealOutputDepths, clbSubstances, clbVertProfDates}) {
        list->SetEnabled(false);
        list->SetColor(clBtnFace);
    }

    // the flags say what the current selection holds, so they start cleared each time
    Status("Determining overall status...");
    DepthFlag = SubstanceFlag = ProfileFlag = false;
    auto enable = [](TCheckListBox* list) {
        list->SetEnabled(true);
        list->SetColor(clWindow);
    };
    for (query->First(); !query->Eof(); query->Next()) {
        if (Reads(query.get(), "HASDEPTH", YES_UPPER)) {
            enable(clbRealOutputDepths);
            DepthFlag = true;
        }
        if (Reads(query.get(), "ISCOMPOUND", YES_UPPER)) {
            enable(clbSubstances);
            SubstanceFlag = true;
        }
        // A profile row of the output is found by date and by substance, so such a variable needs
        // both lists, even when it is not marked as a compound.
        if (Reads(query.get(), "ISVERTPROFVARIABLE", YES_UPPER)) {
            enable(clbVertProfDates);
            ProfileFlag = true;
            enable(clbSubstances);
            SubstanceFlag = true;
        }
    }
    Status("Number of selected variables: " + IntToStr(SelectedCount));
}

// Writes to the current dictionary row, so the caller must have placed the table on the right
// variable. A failed Post leaves the table in edit state, which ChangeSelection clears up.
void TfrmDetailedOutputGraphs2::SetSelectedForGraph(const String& value)
{
    TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
    dictionary->Edit();
    dictionary->FieldByName("SELECTEDFORGRAPH")->SetAsString(value);
    dictionary->Post();
}

// Shows the lists that suit the current row, whereas UpdateGraphSelectionState enables them by the
// marked rows. A list can thus be visible but grey while its variable is not yet marked. With the
// table closed or empty all three are hidden.
void TfrmDetailedOutputGraphs2::ShowCategoryPanels()
{
    TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
    const bool row = dictionary->Active() && !dictionary->IsEmpty();
    const bool profile = row && Reads(dictionary, "ISVERTPROFVARIABLE", YES_UPPER);
    const bool depth = row && Reads(dictionary, "HASDEPTH", YES_UPPER);
    const bool compound = row && Reads(dictionary, "ISCOMPOUND", YES_UPPER);
    pnlVerticalProfileDates->SetVisible(profile);
    pnlIntendedDepths->SetVisible(depth);
    pnlSubstances->SetVisible(compound || profile);
}

void TfrmDetailedOutputGraphs2::DBedtVariableNameChange(TObject*)
{
    // Record changes also reach the hidden edit while the window is not shown; the panels are left
    // alone then.
    if (dmQuelm && Visible())
        ShowCategoryPanels();
}

// Refresh comes first because the marks were changed by SQL behind the open table. Locate then
// returns to the row the user was on.
void TfrmDetailedOutputGraphs2::LocateVariable(const String& name)
{
    TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
    dictionary->Refresh();
    dictionary->Locate("VARIABLENAME", Variant(ToQString(name)), 0);
}

void TfrmDetailedOutputGraphs2::ClearAllSelections()
{
    // Plain SQL reaches all rows, also those that the table's filter hides; a loop over the table
    // would miss them.
    ExecSql(dmQuelm->dbDatabase->DatabaseName(), "UPDATE RunPrintVariablesDictionary SET SelectedForGraph=' '");
}

// A double click switches the mark of the current variable. A marked row loses its mark and a
// first mark is simply set. When the new row and the marked ones are of different kinds, profile
// against time series, the user must agree to drop the others. With two time series marked, a
// double click on a profile row asks; OK leaves only that row marked, Cancel changes nothing.
void TfrmDetailedOutputGraphs2::DBgrdVariablesDblClick(TObject*)
{
    TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
    if (!dictionary->Active() || dictionary->IsEmpty())
        return;
    // Taken before any change, because clearing the marks refreshes the table and the row has to
    // be found again by name.
    const String name = dictionary->FieldByName("VARIABLENAME")->AsString();
    const bool profileRow = Reads(dictionary, "ISVERTPROFVARIABLE", YES_UPPER);
    auto clearAndSelect = [&] {
        // one change: a failure keeps the earlier choice whole (it cleared it and selected nothing)
        TdmQuelm::TTransactionScope transaction(dmQuelm->dbDatabase);
        // The order is fixed: the marks are cleared by SQL, LocateVariable refreshes the table and
        // returns to the row, and only then can the mark be set on it.
        ClearAllSelections();
        LocateVariable(name);
        SetSelectedForGraph(YES_TEXT);
        transaction.Commit();
    };
    ChangeSelection([&] {
        if (Reads(dictionary, "SELECTEDFORGRAPH", YES_UPPER)) {
            SetSelectedForGraph(" ");
        } else if (SelectedCount == 0) {
            SetSelectedForGraph(YES_TEXT);
        } else if (!ProfileFlag && profileRow) {
            if (MessageDlg("A vertical profile variable cannot be mixed with another variable.\r\rDo you want to clear "
                           "the other variable(s) ?",
                           mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}, 0) == mrOk)
                clearAndSelect();
        } else if (ProfileFlag && !profileRow) {
            if (MessageDlg("A normal time series variable cannot be mixed with a vertical profile variable.\r\rDo you "
                           "want to clear the other variable(s) ?",
                           mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}, 0) == mrOk)
                clearAndSelect();
        } else {
            SetSelectedForGraph(YES_TEXT);
        }
    });
}

// Runs a change of the marks and brings the window back in line with what is stored, whether the
// change worked or not. The error of a failed change is passed on to the caller.
void TfrmDetailedOutputGraphs2::ChangeSelection(const std::function<void()>& change)
{
    auto showStored = [](TfrmDetailedOutputGraphs2* window) {
        TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
        // A Post that failed leaves the row in edit state; the edit is given up, so that the
        // refresh shows the stored value.
        if (dictionary->State() == dsEdit || dictionary->State() == dsInsert)
            dictionary->Cancel();
        dictionary->Refresh();
        window->UpdateGraphSelectionState();
    };
    try {
        change();
    } catch (...) {
        try {
            showStored(this);
        } catch (...) {
            // a read that fails too gives way to the error on its way
        }
        // Passes on the original error, after the window shows the stored marks again.
        throw;
    }
    // the change is stored: a read of it that the disk failed for a moment is tried once more
    try {
        UpdateGraphSelectionState();
    } catch (const EDatabaseError&) {
        // A second failure is not caught here and reaches the caller.
        showStored(this);
    }
}

void TfrmDetailedOutputGraphs2::btnClearAllClick(TObject*)
{
    TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
    // The name is empty when the dictionary shows no row. Otherwise it brings the user back to the
    // same variable after the marks are cleared.
    const String name = dictionary->IsEmpty() ? String() : dictionary->FieldByName("VARIABLENAME")->AsString();
    ChangeSelection([&] {
        ClearAllSelections();
        LocateVariable(name);
    });
}

void TfrmDetailedOutputGraphs2::clbSingleCheck(TCheckListBox* list)
{
    // the box clicked, which a click on the box alone does not make the current item
    const int index = list->ToggledIndex();
    // No box was toggled, so there is nothing to undo.
    if (index < 0)
        return;
    // Clears the other boxes and leaves the clicked one as the click set it. Clicking the checked
    // box therefore leaves the list with no check at all.
    for (int i = 0; i < list->Items()->Count(); ++i)
        if (i != index)
            list->SetChecked(i, false);
}

// ---------------------------------------------------------------- the job file

double TfrmDetailedOutputGraphs2::ProfileDepth()
{
    // The depth of the soil profile is the sum of the horizon thicknesses: 0.3 and 0.7 give 1.0.
    // The result stays 0 when the horizons of the run cannot be read.
    std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
    double depth = 0;
    if (dmQuelm->QuerySoilHorizonsOfRun(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger(), query.get()))
        for (query->First(); !query->Eof(); query->Next())
            depth += query->FieldByName("THICKNESS")->AsFloat();
    return depth;
}

// the axes that the graph template sets; whether it sets the y axis
bool TfrmDetailedOutputGraphs2::AddTemplateAxes(std::vector<String>& lines)
{
    // Reads the current record of the template table, so a template must have been chosen first.
    // The result tells CreateXYSetFile whether to leave out its own y axis.
    TTable* graphTemplate = dmQuelm->tblXYGraphTemplates;
    auto text = [graphTemplate](const char* field) { return graphTemplate->FieldByName(field)->AsString(); };
    if (Reads(graphTemplate, "XUSE", YES_UPPER))
        lines.push_back(TemplateAxisLine("x_axis", text("XMIN"), text("XMAX"), text("XMAJORDIV"), text("XMINORDIV")));
    const bool templateY = Reads(graphTemplate, "YUSE", YES_UPPER);
    if (templateY)
        lines.push_back(
            TemplateAxisLine("y1_axis", text("Y1MIN"), text("Y1MAX"), text("Y1MAJORDIV"), text("Y1MINORDIV")));
    return templateY;
}

// the substance the graph shows: the one checked, if any
String TfrmDetailedOutputGraphs2::GraphSubstance()
{
    // Stays empty when no marked variable needs a substance or when no box is checked.
    String graphSubstance;
    if (SubstanceFlag) {
        const std::vector<String> checked = CheckedItems(clbSubstances);
        // clbSingleCheck keeps the list to one check, so more than one means that this rule was
        // broken elsewhere.
        if (checked.size() > 1)
            throw Exception("Internal error: more than one substance selected");
        if (!checked.empty())
            graphSubstance = checked.front();
    }
    return graphSubstance;
}

// Writes the job file for the marked variables: first the general settings and template axes, then
// the data lines, titles, axis texts and legend, and the template's free text at the end. jobPath
// is set only near the end, so after an exception the caller has no path to start a program with.
void TfrmDetailedOutputGraphs2::CreateXYSetFile(bool useTemplate, String& jobPath)
{
    TCursorScope busy(crHourGlass);
    TTable* runs = dmQuelm->tblRuns;
    const int runId = runs->FieldByName("RUNID")->AsInteger();
    // another user may have deleted the run, or its output, since the window opened: said so,
    // rather than by plotwell or rowsift failing on a file that is gone
    if (!dmQuelm->RunStillStored(runId, "no graph of it can be drawn or exported")) {
        // Abort ends the command without a further message. Callers must not go on to start a
        // program, and the exception ensures that.
        Close();
        Abort();
    }
    if (!OutputFileExists(runId))
        throw Exception("The detailed output of run " + IntToStr(runId) + " (\"" + OutputFilePath(runId) +
                        "\") is no longer in the work folder (its output was deleted since this window opened), so no "
                        "graph of it can be drawn or exported. Calculate the run again.");
    const String runName = runs->FieldByName("NAME")->AsString();
    // A run without a substance stores No as its code; the title then shows a blank.
    const String parentCode = Reads(runs, "SUBSTANCECODE", NO_UPPER) ? String() : runs->FieldByName("SUBSTANCECODE")->AsString();
    const String outputName = OutputFileName(runId);
    TTable* graphTemplate = dmQuelm->tblXYGraphTemplates;

    std::vector<String> lines = {"escape=^", "open_graph", "no_legendbox", "legend_columns 1"};
    // The template axes are added only when a template is in use. Otherwise templateY is false and
    // the method sets the y axis itself.
    const bool templateY = useTemplate && AddTemplateAxes(lines);

    const String graphSubstance = GraphSubstance();

    String legend = "legend";
    // Appends one quoted entry to the line, so two calls with A and B give "legend 'A' 'B'". Each
    // call goes with exactly one data line, in the same order; a curve added without its entry
    // would shift the names of those after it.
    auto addLegend = [&legend](const String& entry) { legend = Format("%s %s%s%s", {legend, "'", entry, "'"}); };
    const String title1 = Format("title_1 Run %s: \"%s\", substance code of parent: %s, substance code for graph: %s",
                                 {IntToStr(runId), runName, parentCode, graphSubstance});
    String title2, xText, yAxis, yText;
    const std::vector<TGraphVariable> selected = SelectedGraphVariables();

    if (ProfileFlag) {
        if (clbVertProfDates->Items()->Count() == 0)
            throw Exception(
                "No dates for vertical profiles were found, please provide one or more dates and run again.");
        const std::vector<String> dates = CheckedItems(clbVertProfDates);
        const String date = dates.empty() ? String() : dates.front();
        if (date.empty())
            throw Exception("Internal error");
        title2 = "title_2 'Profile at " + date + "'";
        yText = "y1_text Depth (m)";
        for (const TGraphVariable& v : selected) {
            // DBgrdVariablesDblClick does not let the two kinds mix, so in this branch every
            // marked variable must be a profile one.
            QUELM_ASSERT(v.category == VERTICAL_PROFILE_CATEGORY, "");
            addLegend(v.descriptionNormal + " (" + v.unitNormal + ")");
            // The axis runs from the full depth to 0. Horizons that add up to 1 m give "y1_axis
            // 1.00 0 ! ! ! !".
            if (!templateY)
                yAxis = Format("y1_axis %.2f 0 ! ! ! !", {ProfileDepth()});
            // Plots the value against the depth, whose sign is turned to match the axis. The pairs
            // after the expressions select rows: column 3 must read Profile_ with the substance,
            // and column 2 the date. For TEM_VPRF with factor 1 the value part is "1*$7".
            lines.push_back(Format("data %s %s*$%d -1.0*$4 3 Profile_%s 2 %s",
                                   {outputName, v.factor, ProfileColumn(v.name), graphSubstance, date}));
        }
    } else {
        xText = "x_text " + dmQuelm->DateFormatOfRun(runId);
        // An unchecked depth stays in the list as an empty text instead of being left out, so that
        // the index still gives the column of the output file.
        const std::vector<String> depths = [this] {
            std::vector<String> all;
            for (int i = 0; i < clbRealOutputDepths->Items()->Count(); ++i)
                all.push_back(clbRealOutputDepths->Checked(i) ? clbRealOutputDepths->Items()->Strings(i) : String());
            return all;
        }();
        for (const TGraphVariable& v : selected) {
            QUELM_ASSERT(v.category != VERTICAL_PROFILE_CATEGORY, "");
            // The output names a compound variable with its substance: variable V and substance S
            // are looked up as "V_S".
            const String variable = v.isCompound ? v.name + "_" + graphSubstance : v.name;
            const String& description = Cumulative ? v.descriptionCumulative : v.descriptionNormal;
            const String& unit = Cumulative ? v.unitCumulative : v.unitNormal;
            if (v.hasDepth) {
                // Variables with depth are named together in the second title, since their legend
                // entries hold only the depth. The first one starts the line and the others follow
                // after a comma.
                title2 += (title2.empty() ? "title_2 Depth variable(s): " : ", ") + description + " (" + unit + ")";
                for (size_t i = 0; i < depths.size(); ++i) {
                    if (depths[i].empty())
                        continue;
                    addLegend(depths[i] + " m");
                    // One curve for each checked depth. The depth at index 2 is read from column
                    // 6, and two variables with three checked depths give six data lines.
                    lines.push_back(Format("data %s 1 %s*$%d 3 %s",
                                           {outputName, v.factor, static_cast<int>(i) + 4, variable}));
                }
            } else {
                // Without depth there is a single value, in column 4, and the description itself
                // can serve as the legend entry.
                addLegend(description + " (" + unit + ")");
                lines.push_back(Format("data %s 1 %s*$4 3 %s", {outputName, v.factor, variable}));
            }
        }
    }

    QUELM_ASSERT(!title1.empty() && !legend.empty(), "");
    lines.push_back(title1);
    // Only the lines that suit the kind of graph have been filled: a time series has no y axis or
    // y text here, and a profile has no x text.
    for (const String* line : {&title2, &xText, &yAxis, &yText})
        if (!line->empty())
            lines.push_back(*line);
    lines.push_back(legend);
    if (useTemplate)
        // the memo's CR LF lines become lines of the file
        lines.push_back(StringReplace(TemplateFreeText(graphTemplate->FieldByName("FREETEXT")->AsString()), "\r\n",
                                      "\n", rfReplaceAll));

    jobPath = JoinPath(GetWorkDir(), kJobFileName);
    String text;
    for (const String& line : lines)
        text += line + "\n";
    // The old job is still complete if the writing fails, and the exception keeps the callers from
    // starting a program on it.
    WriteStringToFile(jobPath, text); // put in place only when whole

}

// ---------------------------------------------------------------- commands

void TfrmDetailedOutputGraphs2::btnGraphClick(TObject*)
{
    String jobPath;
    // Throws when the job cannot be made, so plotwell is not started on an old job file.
    CreateXYSetFile(false, jobPath);
    StartPlotter(jobPath);
    // Reads the marks again, which also sets the count back in the status bar.
    UpdateGraphSelectionState();
}

void TfrmDetailedOutputGraphs2::btnGraphUsingTemplateClick(TObject*)
{
    {
        // The inner block frees the chooser before the marks are read again. It gets a pointer to
        // this window, which outlives it because ShowModal returns first.
        std::unique_ptr<TfrmGraphUsingTemplate> chooser(New<TfrmGraphUsingTemplate>(nullptr));
        chooser->GraphsWindow = this;
        chooser->ShowModal();
    }
    UpdateGraphSelectionState();
}

void TfrmDetailedOutputGraphs2::btnExportClick(TObject*)
{
    SaveDialog1->Title = "Save Export as";
    SaveDialog1->FileName = "RAVUZAVEDEExport.txt";
    // the user's home folder stands for the root of the system drive
    SaveDialog1->InitialDir = GetEnvironmentVariable("HOME").value_or("/");
    SaveDialog1->Filter = "Text files (*.txt) |*.TXT|All files (*.*)|*.*";
    // The question about overwriting is asked here, since ExportGraphData replaces an existing
    // file without asking.
    SaveDialog1->Options << ofOverwritePrompt;
    // The file is chosen before the job is made, so a cancelled dialog leaves the job file in the
    // work folder untouched.
    if (!SaveDialog1->Execute())
        return;
    String jobPath;
    CreateXYSetFile(false, jobPath);
    // The result can be ignored, because ExportGraphData has already told the user of a failure.
    ExportGraphData(jobPath, SaveDialog1->FileName);
}
