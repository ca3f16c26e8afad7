/*
 * Builds and runs the window in which the current run's output variables, depths and profile dates
 * are chosen. Activation opens the tables of the data module and copies the run's flags into the
 * dictionary by SQL; the double click and the bulk buttons then change the dictionary, and closing
 * copies its flags back into the run's record. Both copies match a field name of that record to a
 * variable name of the dictionary, so activation must come before any selection. A hidden category
 * edit decides whether the depth or the date controls show.
 */
#include "gui/windows/DetailedOutputOptions2.h"

#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/framework/Dialogs.h"

#include <functional>
#include <memory>

namespace {

// Owner and parent differ for a control inside a group box or panel: the window stays the owner.
// Nothing here deletes the control, so its lifetime rests with that owner.
template <class T>
T* MakeOptionControl(TComponent* owner, TWinControl* parent, const String& name)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

// The argument upper must already be in capitals, since only the field's text is converted. With
// "YES", a stored "Yes" or "yes" gives true and a blank gives false.
bool ReadsOption(TDataSet* ds, const char* field, const String& upper)
{
    return UpperCase(ds->FieldByName(field)->AsString()) == upper;
}

String Quoted(const String& text)
{
    return "'" + text + "'";
}

// With rowSelect the grid marks whole rows and is read-only, so a flag changes only through a
// double click or a button; without it the cells can be edited in place, as the depths and dates
// need.
TDBGrid* Grid(TComponent* owner, TWinControl* parent, const String& name, TDataSource* source, bool rowSelect)
{
    auto* grid = MakeOptionControl<TDBGrid>(owner, parent, name);
    grid->SetDataSource(source);
    TDBGridOptions options{dgTitles, dgIndicator, dgColLines, dgRowLines, dgAlwaysShowSelection};
    if (rowSelect)
        options << dgRowSelect;
    grid->SetOptions(options);
    grid->SetReadOnly(rowSelect);
    return grid;
}

// Columns are appended, so the order of the calls fixes both the order on screen and the index by
// which FormActivate finds a column.
void AddColumn(TDBGrid* grid, const String& field, const String& title, int width)
{
    TColumn* column = grid->Columns()->Add();
    column->SetFieldName(field);
    column->Title()->Caption = title;
    column->SetWidth(width);
}

void EnableInWindowColour(TControl* control, bool enabled)
{
    control->SetEnabled(enabled);
    control->SetColor(enabled ? clWindow : clBtnFace);
}

// Runs the posts of `work` to `tables` as one transaction: when one fails (a full or failing disk)
// none of them is stored, and the tables show what the file holds.
void PostWhole(std::initializer_list<TTable*> tables, const std::function<void()>& work)
{
    // Opened before the first post and committed only after work returns, so an exception from any
    // post skips the commit.
    auto transaction = std::make_unique<TdmQuelm::TTransactionScope>(dmQuelm->dbDatabase);
    try {
        work();
        transaction->Commit();
    } catch (...) {
        // The rollback must come before the refresh, or the tables could read rows that are about
        // to vanish. Cancel then drops the edit that a failed post left pending. Each table has
        // its own try, so trouble with one does not keep the next from being restored.
        transaction.reset(); // rolled back
        for (TTable* table : tables)
            try {
                table->Cancel();
                table->Refresh();
            } catch (const Exception&) {
                // a read that fails too keeps the rows shown; the failure told is the write's
            }
        throw;
    }
}

} // namespace

// The window events are attached last: FormActivate writes to the status bar and uses the grids
// and panels, so these must exist before it can run. No table is opened here.
TfrmDetailedOutputOptions2::TfrmDetailedOutputOptions2(TComponent* owner) : TForm(owner)
{
    SetName("frmDetailedOutputOptions2");
    SetCaption(Format("%s - Detailed Output Options", {GetApplicationTitle()}));
    SetBorderStyle(bsSingle);
    Position = poScreenCenter;
    SetClientWidth(800);
    SetClientHeight(560);
    CreateVariableLists();
    CreateDepthsAndDates();
    CreateButtons();
    StatusBar1 = MakeOptionControl<TStatusBar>(this, this, "StatusBar1");
    StatusBar1->SetSimplePanel(true);
    StatusBar1->Align = alBottom;
    StatusBar1->SetBounds(0, 540, 800, 20);

    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
}

// the categories and the variables of the dictionary, chosen for output by a double click
void TfrmDetailedOutputOptions2::CreateVariableLists()
{
    // Gives a null data source when there is no data module, so the controls can still be built;
    // activation needs the module.
    auto ds = [](TDataSource* TdmQuelm::*member) { return dmQuelm ? dmQuelm->*member : nullptr; };
    gbxCategories = MakeOptionControl<TGroupBox>(this, this, "gbxCategories");
    gbxCategories->SetCaption(" Categories of variables available for output ");
    gbxCategories->SetBounds(8, 8, 300, 250);
    DBgrdCategories = Grid(this, gbxCategories, "DBgrdCategories", ds(&TdmQuelm::dsRunPrintCategories), true);
    AddColumn(DBgrdCategories, "DESCRIPTION", "Category", 250);
    DBgrdCategories->SetBounds(8, 22, 284, 218);

    dbedtCategoryCode = MakeOptionControl<TDBEdit>(this, this, "dbedtCategoryCode");
    dbedtCategoryCode->SetDataSource(ds(&TdmQuelm::dsRunPrintCategories));
    dbedtCategoryCode->SetDataField("CATEGORYCODE");
    dbedtCategoryCode->SetVisible(false);
    dbedtCategoryCode->SetBounds(0, 0, 10, 10);
    // Attached only after source and field are set: the handler uses the depth and date controls,
    // which CreateDepthsAndDates makes later and which are still null here.
    dbedtCategoryCode->OnChange = [this](TObject* sender) { dbedtCategoryCodeChange(sender); };

    DBgrdVariables = Grid(this, this, "DBgrdVariables", ds(&TdmQuelm::dsRunPrintVariablesDictionary), true);
    DBgrdVariables->SetHint("Double click to select for detailed output");
    DBgrdVariables->ShowHint = true;
    AddColumn(DBgrdVariables, "SELECTEDFORPRINT", "Output", 46);
    // Must stay the second column, index 1: FormActivate switches its field between the normal and
    // the cumulative description.
    AddColumn(DBgrdVariables, "DESCRIPTIONNORMAL", "Description Normal", 214);
    AddColumn(DBgrdVariables, "HASDEPTH", "HasDepth", 60);
    AddColumn(DBgrdVariables, "ISCOMPOUND", "IsCompound", 80);
    AddColumn(DBgrdVariables, "DEFAULTVALUE", "Default", 52);
    DBgrdVariables->SetBounds(316, 14, 476, 244);
    DBgrdVariables->OnDblClick = [this](TObject* sender) { DBgrdVariablesDblClick(sender); };
}

// the output depths and the dates of the vertical profiles
void TfrmDetailedOutputOptions2::CreateDepthsAndDates()
{
    auto ds = [](TDataSource* TdmQuelm::*member) { return dmQuelm ? dmQuelm->*member : nullptr; };
    lblDepthType = MakeOptionControl<TLabel>(this, this, "lblDepthType");
    lblDepthType->SetCaption("Output depths:");
    lblDepthType->SetBounds(8, 272, 100, 17);
    cbOptOutputDepthTypeCode = MakeOptionControl<TDBLookupComboBox>(this, this, "cbOptOutputDepthTypeCode");
    // The data source is the run and the list source the code table, so choosing an entry writes
    // its code into the run's record, which the click handler then posts.
    cbOptOutputDepthTypeCode->SetDataSource(ds(&TdmQuelm::dsRuns));
    cbOptOutputDepthTypeCode->SetDataField("OPTOUTPUTDEPTHTYPECODE");
    cbOptOutputDepthTypeCode->SetListSource(ds(&TdmQuelm::dsOptOutputDepthTypeCodes));
    cbOptOutputDepthTypeCode->SetKeyField("OPTOUTPUTDEPTHTYPECODE");
    cbOptOutputDepthTypeCode->SetListField("OPTOUTPUTDEPTHTYPECODE");
    cbOptOutputDepthTypeCode->SetBounds(112, 269, 150, 21);
    cbOptOutputDepthTypeCode->OnClick = [this](TObject* sender) { cbOptOutputDepthTypeCodeClick(sender); };

    lblDepths = MakeOptionControl<TLabel>(this, this, "lblDepths");
    lblDepths->SetCaption("Depths:");
    lblDepths->SetBounds(8, 302, 100, 17);

    // Builds one panel with grid, navigator and edit; the pointers come by reference so that the
    // members themselves are filled. Both panels get the same rectangle, which works because only
    // one is visible at a time. The edit gets no bounds here, as its place differs: the depth edit
    // starts at 0, the date edit at 154, just right of its 150 wide label.
    auto datesOrDepths = [this](const String& panelName, TPanel*& panel, TDBGrid*& grid, const String& gridName,
                                TDataSource* source, const String& field, const String& title, TDBNavigator*& nav,
                                const String& navName, TDBEdit*& edit, const String& editName) {
        panel = MakeOptionControl<TPanel>(this, this, panelName);
        panel->SetBevelOuter(bvNone);
        panel->SetCaption("");
        panel->SetBounds(112, 298, 260, 212);
        grid = Grid(this, panel, gridName, source, false);
        AddColumn(grid, field, title, 180);
        grid->SetBounds(0, 24, 220, 150);
        nav = MakeOptionControl<TDBNavigator>(this, panel, navName);
        nav->SetDataSource(source);
        nav->SetVisibleButtons(TButtonSet{nbInsert, nbDelete, nbPost, nbCancel});
        nav->SetShowHint(true);
        nav->SetBounds(0, 182, 160, 25);
        edit = MakeOptionControl<TDBEdit>(this, panel, editName);
        edit->SetDataSource(source);
        edit->SetDataField(field);
    };
    datesOrDepths("pnlIntendedDepths", pnlIntendedDepths, grdNodal, "grdNodal", ds(&TdmQuelm::dsPrintOutputDepths2),
                  "OUTPUTDEPTH", "Intended depths (m)", dbnavNodal, "dbnavNodal", edtOutputDepth, "edtOutputDepth");
    edtOutputDepth->SetBounds(0, 0, 120, 21);
    datesOrDepths("pnlVerticalProfileDates", pnlVerticalProfileDates, grdVerticalProfDates, "grdVerticalProfDates",
                  ds(&TdmQuelm::dsPrintVertProfDates2), "OUTPUTDATE", "Output dates", dbnavVerticalProfDates,
                  "dbnavVerticalProfDates", dbedtOutputDate, "dbedtOutputDate");
    lblOutputDate = MakeOptionControl<TLabel>(this, pnlVerticalProfileDates, "lblOutputDate");
    lblOutputDate->SetCaption("Output date (dd/mm/yyyy)");
    lblOutputDate->SetBounds(0, 3, 150, 17);
    dbedtOutputDate->SetBounds(154, 0, 100, 21);
    // Depths are the starting state; dbedtCategoryCodeChange swaps the two panels to suit the
    // category row.
    pnlVerticalProfileDates->SetVisible(false);
    for (TDBNavigator* nav : {dbnavNodal, dbnavVerticalProfDates}) {
        // The navigators delete without a question of their own. Their click handler calls
        // ConfirmOn, the counterpart of the ConfirmOff in cbOptOutputDepthTypeCodeClick.
        nav->ConfirmDelete = false;
        nav->OnClick = [](TObject*, TNavigateBtn) { dmQuelm->ConfirmOn(); };
    }
}

// the buttons choosing many variables at once, Close and Help
void TfrmDetailedOutputOptions2::CreateButtons()
{
    // The four bulk buttons differ only in the mode number they hand to SetSelectionForAll, so
    // these numbers must agree with its switch.
    auto button = [this](const String& name, const String& caption, int left, int top,
                         std::function<void(TObject*)> click) {
        auto* b = MakeOptionControl<TButton>(this, this, name);
        b->SetCaption(caption);
        b->SetBounds(left, top, 150, 25);
        b->OnClick = std::move(click);
        return b;
    };
    btnSetDefaults = button("btnSetDefaults", "Set Defaults", 642, 272, [this](TObject*) { SetSelectionForAll(1); });
    btnSetAll = button("btnSetAll", "Set All Variables", 642, 303, [this](TObject*) { SetSelectionForAll(2); });
    btnClearAll = button("btnClearAll", "Clear All Variables", 642, 334, [this](TObject*) { SetSelectionForAll(3); });
    btnAddVennicVariables =
        button("btnAddVennicVariables", "Add VENNIC Variables", 642, 365, [this](TObject*) { SetSelectionForAll(4); });
    btnClose = button("btnClose", "&Close", 642, 500, [this](TObject* s) { btnCloseClick(s); });
    // Lets the Esc key press this button, so it closes the window the same way as a click.
    btnClose->Cancel = true;
    btnHelp = button("btnHelp", "&Help", 642, 469, nullptr);
    btnHelp->SetVisible(false);
}

TfrmDetailedOutputOptions2::~TfrmDetailedOutputOptions2()
{
    // Detached before the controls are torn down: the handler shows and hides sibling controls,
    // which may be gone if the edit changes during destruction.
    dbedtCategoryCode->OnChange = nullptr;
}

void TfrmDetailedOutputOptions2::Status(const String& text)
{
    StatusBar1->SetSimpleText(text);
}

// ---------------------------------------------------------------- opening and closing

void TfrmDetailedOutputOptions2::FormActivate(TObject*)
{
    // The order below matters: the tables are opened, the run's flags are copied into the
    // dictionary, and only then are the rows counted and the controls set to match.
    TCursorScope busy(crHourGlass);
    pnlVerticalProfileDates->SetBounds(pnlIntendedDepths->Left(), pnlIntendedDepths->Top(),
                                       pnlIntendedDepths->Width(), pnlIntendedDepths->Height());

    // Sets field and title in both cases, because the constructor starts the column on the normal
    // text and an earlier activation may have left the cumulative one.
    const bool cumulative = ReadsOption(dmQuelm->tblRuns, "PRINTCUMULATIVES", YES_UPPER);
    TColumn* description = DBgrdVariables->Columns()->Items(1);
    description->SetFieldName(cumulative ? "DESCRIPTIONCUMULATIVE" : "DESCRIPTIONNORMAL");
    description->Title()->Caption = cumulative ? "Description Cumulative" : "Description Normal";

    const struct {
        const char* status;
        TTable* table;
    } tables[] = {
        {"Activating table RunPrintCategories...", dmQuelm->tblRunPrintCategories},
        {"Activating table RunPrintVariables...", dmQuelm->tblRunPrintVariables},
        {"Activating table RunPrintVariablesDictionary...", dmQuelm->tblRunPrintVariablesDictionary},
        {"Activating table RunPrintOutputDepths...", dmQuelm->tblPrintOutputDepths2},
        {"Activating table RunPrintVertProfDates...", dmQuelm->tblPrintVertProfDates2},
    };
    for (const auto& t : tables) {
        Status(t.status);
        OpenOrRefresh(t.table);
        Invalidate();
    }
    OpenOrRefresh(dmQuelm->tblOptOutputDepthTypeCodes);

    // the dictionary is a working copy: it takes the run's own choice
    Status("Updating list of selected variables for output...");
    const String alias = dmQuelm->dbDatabase->DatabaseName();
    TTable* printVariables = dmQuelm->tblRunPrintVariables;
    {
        // the copy is whole or not made: a part of it would show another run's choice as this one's
        TdmQuelm::TTransactionScope transaction(dmQuelm->dbDatabase);
        // Field 0 is left out; from 1 on, a field's name is taken as a variable's name. A field
        // ABC holding "Yes" sets 'Yes' on the dictionary row ABC, and any other content sets a
        // blank. A name that the dictionary lacks updates no row and raises no error.
        for (int i = 1; i < printVariables->FieldCount(); ++i) {
            TField* field = printVariables->Fields(i);
            const bool printed = UpperCase(field->AsString()) == YES_UPPER;
            ExecSql(alias, "UPDATE RunPrintVariablesDictionary SET SelectedForPrint=\n" +
                               String(printed ? "'Yes'" : "' '") + "\nWHERE UPPER(VariableName) = " +
                               Quoted(UpperCase(field->FieldName())));
        }
        transaction.Commit();
    }

    Status("Activating variable dictionary...");
    // The updates went through SQL and not through this table object, so it is brought up again
    // after the commit to show them.
    OpenUnfiltered(dmQuelm->tblRunPrintVariablesDictionary);
    CountSelectedForOutput();
    // Both handlers are called directly, since the stored depth type and category must take effect
    // even when no click or change has occurred.
    cbOptOutputDepthTypeCodeClick(this);
    dbedtCategoryCodeChange(this);
}

void TfrmDetailedOutputOptions2::FormClose(TObject*, TCloseAction&)
{
    // The reverse of the copy in FormActivate. Until this runs, changed flags are stored in the
    // shared dictionary only and not in the run's own record.
    TCursorScope busy(crHourGlass);
    Status("Updating list of selected variables for output...");
    TTable* printVariables = dmQuelm->tblRunPrintVariables;
    std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
    // the run's choice is one record: written by one post, whole or not at all
    printVariables->Edit();
    try {
        for (int i = 1; i < printVariables->FieldCount(); ++i) {
            TField* field = printVariables->Fields(i);
            query->Close();
            query->SQL.Clear();
            query->SQL.Add("SELECT SelectedForPrint FROM RunPrintVariablesDictionary");
            query->SQL.Add("WHERE UPPER(VariableName) = " + Quoted(UpperCase(field->FieldName())));
            query->Open();
            // A variable that the dictionary lacks counts as not chosen. The test for an empty
            // result comes first, so no field is read from a result without rows.
            const bool printed = !query->IsEmpty() && ReadsOption(query.get(), "SELECTEDFORPRINT", YES_UPPER);
            field->SetAsString(printed ? YES_TEXT : NO_TEXT);
        }
        printVariables->Post();
    } catch (...) {
        // Drops the partly filled record when a query or the post fails. The exception goes on, so
        // the steps below, closing the tables included, do not run.
        printVariables->Cancel();
        throw;
    }
    // A depth still being edited has to be posted while its table is open, hence before the loop
    // that closes the tables.
    PostPendingEdits(dmQuelm->tblPrintOutputDepths2);
    // Closing the category table can change the hidden edit, which must no longer switch the
    // panels of a closing window.
    dbedtCategoryCode->OnChange = nullptr;
    for (TTable* table : {dmQuelm->tblRunPrintCategories, dmQuelm->tblRunPrintVariables,
                          dmQuelm->tblRunPrintVariablesDictionary, dmQuelm->tblRunPrintVariablesDictionary3,
                          dmQuelm->tblPrintOutputDepths2, dmQuelm->tblPrintVertProfDates2})
        table->Close();
}

// ---------------------------------------------------------------- selection

int TfrmDetailedOutputOptions2::CountSelectedForOutput()
{
    // Asks the database instead of walking the grid's table, so the number covers the whole
    // dictionary and the grid's row stays put. A second failure in a row goes to the caller.
    Status("Counting number of selected variables for graph...");
    auto countStored = [] {
        return QueryIntegerValue(dmQuelm->dbDatabase->DatabaseName(),
                                 "SELECT COUNT(*) AS MVALUE FROM RunPrintVariablesDictionary WHERE "
                                 "UPPER(SelectedForPrint) = 'YES'");
    };
    int count = 0;
    try {
        count = countStored();
    } catch (const EDatabaseError&) {
        // the choice is stored by then: a read that the disk failed for a moment is tried once more
        count = countStored();
    }
    Status("Number of selected variables: " + IntToStr(count));
    return count;
}

void TfrmDetailedOutputOptions2::dbedtCategoryCodeChange(TObject*)
{
    if (!dmQuelm)
        return;
    TTable* categories = dmQuelm->tblRunPrintCategories;
    // A closed or empty category table counts as no profile category, so the depth controls show.
    // The tests run left to right, which keeps CATEGORYCODE from being read without a row.
    const bool profiles = categories->Active() && !categories->IsEmpty() &&
                          UpperCase(categories->FieldByName("CATEGORYCODE")->AsString()) ==
                              UpperCase(VERTICAL_PROFILE_CATEGORY);
    cbOptOutputDepthTypeCode->SetVisible(!profiles);
    lblDepthType->SetVisible(!profiles);
    pnlIntendedDepths->SetVisible(!profiles);
    lblDepths->SetVisible(!profiles);
    pnlVerticalProfileDates->SetVisible(profiles);
}

void TfrmDetailedOutputOptions2::DBgrdVariablesDblClick(TObject*)
{
    TTable* dictionary = dmQuelm->tblRunPrintVariablesDictionary;
    if (!dictionary->Active() || dictionary->IsEmpty())
        return;
    // The category of the clicked variable decides the case: an ordinary variable toggles alone
    // and at once, profile variables toggle together after a confirmation.
    const bool profiles =
        UpperCase(dictionary->FieldByName("CATEGORYCODE")->AsString()) == UpperCase(VERTICAL_PROFILE_CATEGORY);
    if (!profiles) {
        // the row shows what the file holds, whether its post was stored or refused
        const bool selected = ReadsOption(dictionary, "SELECTEDFORPRINT", YES_UPPER);
        PostWhole({dictionary}, [&] {
            dictionary->Edit();
            // Off is stored as a single blank, the value FormActivate writes too; the tests in
            // this window compare with YES, so a blank reads as not chosen.
            dictionary->FieldByName("SELECTEDFORPRINT")->SetAsString(selected ? String(" ") : YES_TEXT);
            dictionary->Post();
        });
        CountSelectedForOutput();
        return;
    }

    if (MessageDlg("Switching a \"Quelm Vertical Profiles\" variable on/off switches them ALL on/off.", mtInformation,
                   TMsgDlgButtons{mbOK, mbCancel}, 0) == mrOk) {
        // The clicked row sets the state for the whole group, nothing is inverted row by row: if
        // it is on and another is off, switchOn is false and both end up off.
        const bool switchOn = !ReadsOption(dictionary, "SELECTEDFORPRINT", YES_UPPER);
        // Kept as a copy because the loop below moves the cursor to the end; Locate uses it to
        // return to the clicked row.
        const QString clicked = ToQString(dictionary->FieldByName("VARIABLENAME")->AsString());
        TTable* dates = dmQuelm->tblPrintVertProfDates2;
        OpenOrRefresh(dates);
        // the profiles switched and the first output date they need are one change: a profile
        // switched on is never stored without a date to draw it at
        bool dateAdded = false;
        // Keeps the grid from following the loop. Success and failure must both reach
        // EnableControls, or the grid would stay frozen.
        dictionary->DisableControls();
        try {
            PostWhole({dictionary, dates}, [&] {
                for (dictionary->First(); !dictionary->Eof(); dictionary->Next()) {
                    dictionary->Edit();
                    dictionary->FieldByName("SELECTEDFORPRINT")->SetAsString(switchOn ? YES_TEXT : String(" "));
                    dictionary->Post();
                }
                // Only switching on adds a date, and existing dates stay untouched. A run without
                // dates whose TIMEND is 31 December gets one row with that day.
                if (switchOn && dates->IsEmpty()) {
                    dates->Insert();
                    dates->FieldByName("RUNID")->SetAsInteger(dmQuelm->tblRuns->FieldByName("RUNID")->AsInteger());
                    dates->FieldByName("OUTPUTDATE")->SetAsDateTime(dmQuelm->tblRuns->FieldByName("TIMEND")->AsDateTime());
                    dates->Post();
                    dateAdded = true;
                }
            });
        } catch (...) {
            // the clicked row again, and the count of what the file holds; a read that fails too
            // gives way to the write's failure on its way
            try {
                dictionary->Locate("VARIABLENAME", Variant(clicked), 0);
            } catch (const Exception&) {
            }
            dictionary->EnableControls();
            try {
                CountSelectedForOutput();
            } catch (const Exception&) {
            }
            throw;
        }
        dictionary->Locate("VARIABLENAME", Variant(clicked), 0);
        dictionary->EnableControls();
        // Told only after the commit, so the message never speaks of a date that was rolled back.
        if (dateAdded)
            MessageDlg("No output dates for Vertical Profiles added yet, added the last day of simulation of this run.",
                       mtInformation, TMsgDlgButtons{mbOK}, 0);
    }
    CountSelectedForOutput();
}

void TfrmDetailedOutputOptions2::SetSelectionForAll(int mode)
{
    // Uses a table object other than the one behind the grid, so the loop does not drag the grid's
    // cursor along.
    TTable* all = dmQuelm->tblRunPrintVariablesDictionary3;
    OpenUnfiltered(all);
    if (mode < 1 || mode > 4)
        return;
    all->DisableControls();
    try {
        PostWhole({all}, [&] {
            for (all->First(); !all->Eof(); all->Next()) {
                String value;
                switch (mode) {
                case 1: value = ReadsOption(all, "DEFAULTVALUE", YES_UPPER) ? YES_TEXT : String(" "); break;
                case 2: value = YES_TEXT; break;
                case 3: value = " "; break;
                default:
                    // The continue goes on with the enclosing loop and so skips the Edit and Post
                    // below. Mode 4 therefore only adds: a row chosen earlier remains chosen.
                    if (!ReadsOption(all, "ISVENNICVARIABLE", YES_UPPER))
                        continue; // the others keep their choice
                    value = YES_TEXT;
                    break;
                }
                all->Edit();
                all->FieldByName("SELECTEDFORPRINT")->SetAsString(value);
                all->Post();
            }
        });
    } catch (...) {
        all->EnableControls();
        throw;
    }
    all->EnableControls();
    // The grid's table did not make these posts itself, so it has to read the new flags before
    // they show.
    dmQuelm->tblRunPrintVariablesDictionary->Refresh();
    CountSelectedForOutput();
}

void TfrmDetailedOutputOptions2::cbOptOutputDepthTypeCodeClick(TObject*)
{
    // Only the exact text "Other", case included, opens the depth list for editing; with another
    // type its grid and edit turn grey and its navigator is off.
    const bool other = cbOptOutputDepthTypeCode->Text() == "Other";
    EnableInWindowColour(grdNodal, other);
    EnableInWindowColour(edtOutputDepth, other);
    dbnavNodal->SetEnabled(other);
    // FormActivate calls this method as well, so opening the window also posts an edit pending on
    // the run.
    dmQuelm->ConfirmOff();
    PostPendingEdits(dmQuelm->tblRuns);
}
