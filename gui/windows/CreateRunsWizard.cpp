#include "gui/windows/CreateRunsWizard.h"

#include "gui/windows/EditorForm.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Sql_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/db/DBTables.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

template <class T>
T* MakeCreateRunsWizardControl(TComponent* owner, TWinControl* parent, const String& name)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

TLabel* AddLabel(TComponent* owner, TWinControl* parent, const String& caption, int left, int top, int width)
{
    auto* label = new TLabel(owner);
    label->SetParent(parent);
    label->SetCaption(caption);
    label->SetBounds(left, top, width, 17);
    return label;
}

} // namespace

// The key of the record behind a list item; it travels with the item between the lists.
struct TfrmCreateRunsWizard::TRecordKey : TObject {
    explicit TRecordKey(const String& code) : Code(code) {}
    String Code;
};

TfrmCreateRunsWizard::TfrmCreateRunsWizard(TComponent* owner)
    : TForm(owner), ProjectIDs(std::make_unique<TStringList>())
{
    SetName("frmCreateRunsWizard");
    SetCaption(Format("%s - Runs Wizard", {GetApplicationTitle()}));
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetClientWidth(560);
    SetClientHeight(376);
    CreateListPages();
    const bool crops = true;
    WireListPage(crops);
    WireListPage(!crops);
    CreateMiscellaneousPage();
    CreateProjectPage();
    CreateButtons();
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
}

// a page of the wizard, hidden until its step
TPanel* TfrmCreateRunsWizard::MakePage(const String& name)
{
    auto* panel = MakeCreateRunsWizardControl<TPanel>(this, this, name);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption("");
    panel->SetBounds(0, 0, 560, 328);
    panel->SetVisible(false);
    return panel;
}

// the pages choosing crops and locations: the available and the chosen ones, four buttons between
void TfrmCreateRunsWizard::CreateListPages()
{
    struct ListPage {
        TPanel** panel;
        const char* name;
        const char* question;
        const char* available;
        const char* chosen;
        TListBox** src;
        TListBox** dst;
        const char* prefix;
        TButton** buttons[4];
    };
    const ListPage listPages[] = {
        {&pnlCrops, "pnlCrops", "Which crops do you want to do calculations for ?", "Available Crops:",
         "Selected Crops:", &CropsSrcList, &CropsDstList, "Crops",
         {&btnCropsInclude, &btnCropsIncludeAll, &btnCropsExclude, &btnCropsExcludeAll}},
        {&pnlLocations, "pnlLocations", "Which locations do you want to do calculations for ?",
         "Available locations:", "Selected Locations:", &LocationsSrcList, &LocationsDstList, "Locations",
         {&btnLocationsInclude, &btnLocationsIncludeAll, &btnLocationsExclude, &btnLocationsExcludeAll}},
    };
    const char* const captions[4] = {">", ">>", "<", "<<"};
    const char* const suffixes[4] = {"Include", "IncludeAll", "Exclude", "ExcludeAll"};
    for (const ListPage& p : listPages) {
        *p.panel = MakePage(p.name);
        AddLabel(this, *p.panel, p.question, 16, 14, 520);
        AddLabel(this, *p.panel, p.available, 16, 44, 220);
        AddLabel(this, *p.panel, p.chosen, 324, 44, 220);
        *p.src = MakeCreateRunsWizardControl<TListBox>(this, *p.panel, String(p.prefix) + "SrcList");
        (*p.src)->SetSorted(true);
        (*p.src)->SetMultiSelect(true);
        (*p.src)->SetBounds(16, 64, 220, 250);
        *p.dst = MakeCreateRunsWizardControl<TListBox>(this, *p.panel, String(p.prefix) + "DstList");
        (*p.dst)->SetMultiSelect(true);
        (*p.dst)->SetBounds(324, 64, 220, 250);
        for (int i = 0; i < 4; ++i) {
            TButton* b = MakeCreateRunsWizardControl<TButton>(this, *p.panel, "btn" + String(p.prefix) + suffixes[i]);
            b->SetCaption(captions[i]);
            b->SetBounds(252, 96 + i * 34 + (i >= 2 ? 24 : 0), 56, 25);
            *p.buttons[i] = b;
        }
    }
}

// the buttons of the crops' or the locations' page move the items between the lists
void TfrmCreateRunsWizard::WireListPage(bool forCrops)
{
    TListBox* src = forCrops ? CropsSrcList : LocationsSrcList;
    TListBox* dst = forCrops ? CropsDstList : LocationsDstList;
    auto setItem = [this, forCrops](TListBox* list, int index) {
        forCrops ? CropsSetItem(list, index) : LocationsSetItem(list, index);
    };
    auto move = [this, setItem](TListBox* from, TListBox* to) {
        const int first = GetFirstSelection(from);
        MoveSelected(from, to->Items());
        setItem(from, first);
    };
    TButton* include = forCrops ? btnCropsInclude : btnLocationsInclude;
    TButton* includeAll = forCrops ? btnCropsIncludeAll : btnLocationsIncludeAll;
    TButton* exclude = forCrops ? btnCropsExclude : btnLocationsExclude;
    TButton* excludeAll = forCrops ? btnCropsExcludeAll : btnLocationsExcludeAll;
    include->OnClick = [move, src, dst](TObject*) { move(src, dst); };
    exclude->OnClick = [move, src, dst](TObject*) { move(dst, src); };
    includeAll->OnClick = [this, src, dst, setItem](TObject*) {
        MoveAll(src, dst);
        setItem(src, 0);
    };
    excludeAll->OnClick = [this, src, dst, setItem](TObject*) {
        MoveAll(dst, src);
        setItem(dst, 0);
    };
}

// the substance, the application scheme and its repeat interval
void TfrmCreateRunsWizard::CreateMiscellaneousPage()
{
    pnlMiscellaneous = MakePage("pnlMiscellaneous");
    AddLabel(this, pnlMiscellaneous, "Which substance, application scheme and", 16, 14, 520);
    AddLabel(this, pnlMiscellaneous, "repeat interval for the application scheme (in years) ?", 16, 32, 520);
    struct Lookup {
        TDBLookupComboBox** combo;
        const char* name;
        const char* label;
        TDataSource* TdmQuelm::*data;
        const char* field;
        TDataSource* TdmQuelm::*list;
        const char* shown;
    } const lookups[] = {
        {&cbxSubstance, "cbxSubstance", "Substance:", &TdmQuelm::dsMorvaSubstance, "SUBSTANCECODE",
         &TdmQuelm::dsSubstances, "NAME"},
        {&cbxApplication, "cbxApplication", "Application scheme:", &TdmQuelm::dsMorvaApplicationScheme,
         "APPLICATIONSCHEMECODE", &TdmQuelm::dsApplicationSchemes, "DESCRIPTION"},
        {&cbxOptDelTimEvt, "cbxOptDelTimEvt", "Repeat interval for years:", &TdmQuelm::dsMorvaOptDelTimEvt,
         "OPTDELTIMEVT", &TdmQuelm::dsMorvaOptDelTimEvts, "OPTDELTIMEVT"},
    };
    int top = 70;
    for (const Lookup& l : lookups) {
        AddLabel(this, pnlMiscellaneous, l.label, 16, top + 3, 180);
        auto* combo = MakeCreateRunsWizardControl<TDBLookupComboBox>(this, pnlMiscellaneous, l.name);
        if (dmQuelm) {
            combo->SetDataSource(dmQuelm->*l.data);
            combo->SetListSource(dmQuelm->*l.list);
        }
        combo->SetDataField(l.field);
        combo->SetKeyField(l.field);
        combo->SetListField(l.shown);
        combo->SetBounds(200, top, 300, 21);
        *l.combo = combo;
        top += 36;
    }
}

// a new project's name or an existing project
void TfrmCreateRunsWizard::CreateProjectPage()
{
    pnlProjectSpecs = MakePage("pnlProjectSpecs");
    AddLabel(this, pnlProjectSpecs, "What name would you like to give to this project ?", 16, 14, 520);
    rdgrpProject = MakeCreateRunsWizardControl<TRadioGroup>(this, pnlProjectSpecs, "rdgrpProject");
    rdgrpProject->SetCaption("");
    rdgrpProject->Items()->Add("Create New Project");
    rdgrpProject->Items()->Add("Use Existing Project");
    rdgrpProject->SetItemIndex(0);
    rdgrpProject->SetBounds(16, 40, 260, 72);
    rdgrpProject->OnClick = [this](TObject* sender) { rdgrpProjectClick(sender); };
    AddLabel(this, pnlProjectSpecs, "Project Name:", 16, 127, 110);
    edtProjectName = MakeCreateRunsWizardControl<TEdit>(this, pnlProjectSpecs, "edtProjectName");
    edtProjectName->SetText("Project");
    edtProjectName->SetBounds(130, 124, 300, 21);
    edtProjectName->OnChange = [this](TObject* sender) { edtProjectNameChange(sender); };
    cbxProjectDescriptions = MakeCreateRunsWizardControl<TComboBox>(this, pnlProjectSpecs, "cbxProjectDescriptions");
    cbxProjectDescriptions->SetStyle(csDropDownList);
    cbxProjectDescriptions->SetBounds(16, 160, 528, 21);
    cbxProjectDescriptions->OnChange = [this](TObject*) { UpdateNavigation(); };
}

// Help, Cancel, Back, Next and Finish along the bottom
void TfrmCreateRunsWizard::CreateButtons()
{
    auto button = [this](const String& name, const String& caption, int left, std::function<void(TObject*)> click) {
        auto* b = MakeCreateRunsWizardControl<TButton>(this, this, name);
        b->SetCaption(caption);
        b->SetBounds(left, 340, 80, 25);
        b->OnClick = std::move(click);
        return b;
    };
    btnHelp = button("btnHelp", "&Help", 16, nullptr);
    btnHelp->SetVisible(false);
    btnCancel = button("btnCancel", "Cancel", 200, nullptr);
    btnCancel->Cancel = true;
    btnCancel->ModalResult = mrCancel;
    btnBack = button("btnBack", "< Back", 288, [this](TObject* s) { btnBackClick(s); });
    btnNext = button("btnNext", "Next >", 370, [this](TObject* s) { btnNextClick(s); });
    btnFinish = button("btnFinish", "Finish", 464, [this](TObject* s) { btnFinishClick(s); });
}

TfrmCreateRunsWizard::~TfrmCreateRunsWizard()
{
    // the list items point at the keys: they go first
    for (TListBox* list : {CropsSrcList, CropsDstList, LocationsSrcList, LocationsDstList})
        list->Items()->Clear();
}

TObject* TfrmCreateRunsWizard::KeyObject(const String& key)
{
    keys_.push_back(std::make_unique<TRecordKey>(key));
    return keys_.back().get();
}

// ---------------------------------------------------------------- pages

void TfrmCreateRunsWizard::FormActivate(TObject*)
{
    TCursorScope busy(crHourGlass);
    // the new project's name takes what the description field holds, as it is typed or pasted
    if (const TTableInfo* info = dmQuelm->dbDatabase->TableInfo("PROJECTS"))
        if (const TColumnInfo* description = info->Column("DESCRIPTION"); description && description->size > 0)
            edtProjectName->SetMaxLength(description->size);
    ShowPage(pnlCrops);
}

void TfrmCreateRunsWizard::ShowPage(TPanel* page)
{
    for (TPanel* p : {pnlCrops, pnlLocations, pnlMiscellaneous, pnlProjectSpecs})
        p->SetVisible(p == page);
    page_ = page;
    // every page reloads its data when it is shown
    if (page == pnlCrops)
        pnlCropsEnter(page);
    else if (page == pnlLocations)
        pnlLocationsEnter(page);
    else if (page == pnlMiscellaneous)
        pnlMiscellaneousEnter(page);
    else
        pnlProjectSpecsEnter(page);
    UpdateNavigation();
    if (Visible() && page->CanFocus())
        page->SetFocus();
}

void TfrmCreateRunsWizard::UpdateNavigation()
{
    btnBack->SetEnabled(page_ != pnlCrops);
    if (page_ == pnlCrops)
        btnNext->SetEnabled(CropsDstList->Items()->Count() > 0);
    else if (page_ == pnlLocations)
        btnNext->SetEnabled(LocationsDstList->Items()->Count() > 0);
    else
        btnNext->SetEnabled(page_ == pnlMiscellaneous);
    const bool last = page_ == pnlProjectSpecs;
    btnFinish->SetEnabled(last && ProjectChosen());
    btnFinish->SetDefault(last);
    btnNext->SetDefault(!last);
}

void TfrmCreateRunsWizard::FillList(TTable* table, const char* keyField, TListBox* available, TListBox* chosen)
{
    OpenOrRefresh(table);
    available->Items()->Clear();
    chosen->Items()->Clear();
    for (table->First(); !table->Eof(); table->Next()) {
        const int mark = table->FieldByName("MORVASELECTED")->AsInteger();
        if (mark != 1 && mark != 2)
            continue;
        TListBox* list = mark == 1 ? available : chosen;
        list->Items()->AddObject(table->FieldByName("NAME")->AsString(),
                                 KeyObject(table->FieldByName(keyField)->AsString()));
    }
}

void TfrmCreateRunsWizard::pnlCropsEnter(TObject*)
{
    FillList(dmQuelm->tblCrops, "CROPCODE", CropsSrcList, CropsDstList);
    CropsSetButtons();
}

void TfrmCreateRunsWizard::pnlLocationsEnter(TObject*)
{
    FillList(dmQuelm->tblLocations, "LOCATIONCODE", LocationsSrcList, LocationsDstList);
    LocationsSetButtons();
}

void TfrmCreateRunsWizard::pnlMiscellaneousEnter(TObject*)
{
    for (TTable* table : {dmQuelm->tblMorvaOptDelTimEvt, dmQuelm->tblMorvaOptDelTimEvts,
                          dmQuelm->tblMorvaApplicationScheme})
        OpenOrRefresh(table);
    TTable* schemes = dmQuelm->tblApplicationSchemes;
    schemes->SetFilter("ApplicationSchemeCode <> 'NO'");
    schemes->FilterOptions = foCaseInsensitive;
    schemes->SetFiltered(true);
    OpenOrRefresh(schemes);
    OpenOrRefresh(dmQuelm->tblMorvaSubstance);
    TTable* substances = dmQuelm->tblSubstances;
    substances->Close();
    substances->SetFilter("SubstanceCode <> 'NO' and IsParent = 'Yes'");
    substances->FilterOptions = foCaseInsensitive;
    substances->SetFiltered(true);
    substances->Open();
}

void TfrmCreateRunsWizard::pnlProjectSpecsEnter(TObject*)
{
    cbxProjectDescriptions->Items()->Clear();
    ProjectIDs->Clear();
    FillComboFromQuery("theDatabase",
                       "SELECT CAST(DESCRIPTION AS VARCHAR(200))||' (ID='||PROJECTID||')' AS ITEM1, PROJECTID AS ITEM2 "
                       "FROM PROJECTS",
                       cbxProjectDescriptions, false, ProjectIDs.get());
    rdgrpProjectClick(this);
}

void TfrmCreateRunsWizard::rdgrpProjectClick(TObject*)
{
    const bool existing = rdgrpProject->ItemIndex() == 1;
    cbxProjectDescriptions->SetEnabled(existing);
    cbxProjectDescriptions->SetColor(existing ? clWindow : clBtnFace);
    UpdateNavigation();
}

bool TfrmCreateRunsWizard::ProjectChosen() const
{
    if (rdgrpProject->ItemIndex() != 1)
        return true;
    const int index = cbxProjectDescriptions->ItemIndex();
    return index >= 0 && index < ProjectIDs->Count();
}

void TfrmCreateRunsWizard::edtProjectNameChange(TObject*)
{
    // a project's name keeps the code page's letters (the edit refuses the others as typed)
}

void TfrmCreateRunsWizard::btnNextClick(TObject*)
{
    if (page_ == pnlCrops) {
        CropsSave();
        ShowPage(pnlLocations);
    } else if (page_ == pnlLocations) {
        LocationsSave();
        ShowPage(pnlMiscellaneous);
    } else if (page_ == pnlMiscellaneous) {
        ShowPage(pnlProjectSpecs);
    }
}

void TfrmCreateRunsWizard::btnBackClick(TObject*)
{
    if (page_ == pnlLocations) {
        LocationsSave();
        ShowPage(pnlCrops);
    } else if (page_ == pnlMiscellaneous) {
        ShowPage(pnlLocations);
    } else if (page_ == pnlProjectSpecs) {
        ShowPage(pnlMiscellaneous);
    }
}

void TfrmCreateRunsWizard::btnFinishClick(TObject*)
{
    if (page_ != pnlProjectSpecs)
        return;
    if (!ProjectChosen()) {
        MessageDlg("Please choose the project to add the runs to.", mtWarning, TMsgDlgButtons{mbOK}, 0);
        return;
    }
    try {
        GenerateRuns();
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        // told while the wizard stays open with everything chosen; once the box is answered the
        // main window shows what the file holds (a disk that failed may be sound again by then)
        Application->HandleException(this);
        if (unreadAfterFailure_)
            ShowStoredRuns();
        return;
    }
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------- the lists

int TfrmCreateRunsWizard::GetFirstSelection(TListBox* list)
{
    for (int i = 0; i < list->Items()->Count(); ++i)
        if (list->Selected(i))
            return i;
    return -1;
}

void TfrmCreateRunsWizard::MoveSelected(TListBox* source, TStrings* target)
{
    for (int i = source->Items()->Count() - 1; i >= 0; --i) {
        if (!source->Selected(i))
            continue;
        target->AddObject(source->Items()->Strings(i), source->Items()->Objects(i));
        source->Items()->Delete(i);
    }
}

void TfrmCreateRunsWizard::MoveAll(TListBox* source, TListBox* target)
{
    for (int i = 0; i < source->Items()->Count(); ++i)
        target->Items()->AddObject(source->Items()->Strings(i), source->Items()->Objects(i));
    source->Items()->Clear();
}

void TfrmCreateRunsWizard::SetItem(TListBox* list, int index)
{
    const int count = list->Items()->Count();
    if (list->CanFocus())
        list->SetFocus();
    if (count > 0) {
        const int item = index < 0 ? 0 : std::min(index, count - 1);
        for (int i = 0; i < count; ++i)
            list->SetSelected(i, i == item);
        list->SetItemIndex(item);
    }
}

void TfrmCreateRunsWizard::CropsSetItem(TListBox* list, int index)
{
    SetItem(list, index);
    CropsSetButtons();
}

void TfrmCreateRunsWizard::LocationsSetItem(TListBox* list, int index)
{
    SetItem(list, index);
    LocationsSetButtons();
}

void TfrmCreateRunsWizard::SetButtons(TListBox* available, TListBox* chosen, TButton* include, TButton* includeAll,
                                      TButton* exclude, TButton* excludeAll)
{
    const bool any = available->Items()->Count() > 0;
    const bool some = chosen->Items()->Count() > 0;
    include->SetEnabled(any);
    includeAll->SetEnabled(any);
    exclude->SetEnabled(some);
    excludeAll->SetEnabled(some);
    UpdateNavigation();
}

void TfrmCreateRunsWizard::CropsSetButtons()
{
    SetButtons(CropsSrcList, CropsDstList, btnCropsInclude, btnCropsIncludeAll, btnCropsExclude, btnCropsExcludeAll);
}

void TfrmCreateRunsWizard::LocationsSetButtons()
{
    SetButtons(LocationsSrcList, LocationsDstList, btnLocationsInclude, btnLocationsIncludeAll, btnLocationsExclude,
               btnLocationsExcludeAll);
}

void TfrmCreateRunsWizard::SaveChoice(const String& table, const String& keyField, TListBox* available,
                                      TListBox* chosen)
{
    // records are marked by their key, given as a parameter: any name is safe, and records
    // that share a name stay apart
    // the choice is stored whole or not at all (a disk that fails midway kept part of it)
    TdmQuelm::TTransactionScope transaction(dmQuelm->dbDatabase);
    std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
    auto mark = [&](TListBox* list, int to, int from) {
        for (int i = 0; i < list->Items()->Count(); ++i) {
            query->SQL.Clear();
            query->SQL.Add("UPDATE " + table + " SET MORVASELECTED=" + IntToStr(to));
            query->SQL.Add(" WHERE " + keyField + " = :KeyValue");
            query->SQL.Add(" AND MORVASELECTED = " + IntToStr(from));
            query->ParamByName("KeyValue")->SetAsString(static_cast<TRecordKey*>(list->Items()->Objects(i))->Code);
            query->ExecSQL();
        }
    };
    mark(chosen, 2, 1);
    mark(available, 1, 2);
    transaction.Commit();
}

void TfrmCreateRunsWizard::CropsSave()
{
    SaveChoice("Crops", "CropCode", CropsSrcList, CropsDstList);
}

void TfrmCreateRunsWizard::LocationsSave()
{
    SaveChoice("Locations", "LocationCode", LocationsSrcList, LocationsDstList);
}

// ---------------------------------------------------------------- the runs

namespace {

// What a batch tells of the run numbers it passed over for their files.
String PassedOverText(const std::vector<int>& numbers)
{
    // runs of numbers as "a to b", the first few of them
    String ranges;
    int shown = 0;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (shown == 5) {
            ranges += ", ...";
            break;
        }
        ranges += (ranges.empty() ? "" : ", ") + IntToStr(numbers[i]) +
                  (j > i ? (j == i + 1 ? ", " : " to ") + IntToStr(numbers[j]) : String());
        ++shown;
        i = j + 1;
    }
    const bool one = numbers.size() == 1;
    return IntToStr(static_cast<int>(numbers.size())) + (one ? " run number was" : " run numbers were") +
           " passed over (" + ranges + "): files in \"" + GetWorkDir() + "\" bear " + (one ? "it" : "them") +
           ", left by deleted runs. The files are kept; no run takes them as its own.";
}

} // namespace

String TfrmCreateRunsWizard::NotStoredText(const String& cause) const
{
    const String project = rdgrpProject->ItemIndex() == 1 ? String() : " nor the project \"" + edtProjectName->Text() + "\"";
    const bool stop = !cause.empty() && static_cast<unsigned char>(cause.back()) > '.';
    return String(stop ? "." : "") + "\rNo run of this batch is stored" + project +
           ": the database holds what it held before Finish. The choices stay in the wizard, for Finish once the "
           "cause is gone.";
}

void TfrmCreateRunsWizard::ShowStoredRuns()
{
    // A batch rolled back: the tables are read again. A disk that still fails cannot be read, and
    // what the tables held may then be runs of the batch: the runs table closes, so that no run
    // the file lacks is shown, until it is read again (the box answered, or the wizard closed).
    unreadAfterFailure_ = false;
    try {
        OpenOrRefresh(dmQuelm->tblProjects);
        if (shownProject_)
            LocateIntegerKey(dmQuelm->tblProjects, *shownProject_);
        OpenOrRefresh(dmQuelm->tblRuns);
    } catch (...) {
        unreadAfterFailure_ = true;
        try {
            if (dmQuelm->tblRuns->State() == dsInsert || dmQuelm->tblRuns->State() == dsEdit)
                dmQuelm->tblRuns->Cancel();
            dmQuelm->tblRuns->Close();
        } catch (...) {
            // the failure of the runs is the one to tell
        }
    }
}

int TfrmCreateRunsWizard::GenerateRuns()
{
    TCursorScope busy(crHourGlass);
    // The project and its runs are one change: a failure (a full disk) stores none of them, and
    // the tables show what the file holds, the project shown before still the current one.
    const bool hadProject = dmQuelm->tblProjects->Active() && !dmQuelm->tblProjects->IsEmpty();
    const int shownProject = hadProject ? dmQuelm->tblProjects->FieldByName("PROJECTID")->AsInteger() : 0;
    int count = 0;
    std::exception_ptr failure;
    {
        TdmQuelm::TTransactionScope transaction(dmQuelm->dbDatabase);
        try {
            // The file's write lock comes first, before any read: the numbers the batch reads are
            // then the ones it stores, as no other user can store a run between. (Read first, another
            // user's store coming between left both waiting on the other, and the batch failed.) A
            // store of another user under way is waited for, and its numbers passed over.
            dmQuelm->dbDatabase->ExecSql("UPDATE RUNS SET RUNID = RUNID WHERE 0");
            count = StoreGeneratedRuns();
            transaction.Commit();
        } catch (...) {
            for (TTable* table : {dmQuelm->tblProjects, dmQuelm->tblRuns})
                if (table->State() == dsInsert || table->State() == dsEdit)
                    table->Cancel();
            failure = std::current_exception();
        }
    }
    if (failure) { // rolled back by now
        shownProject_ = hadProject ? std::optional<int>(shownProject) : std::nullopt;
        ShowStoredRuns();
        // what the box tells: the cause, and that the batch left nothing in the file (a refusal
        // that a rule of the database names has a text of its own)
        try {
            std::rethrow_exception(failure);
        } catch (EDBEngineError& e) {
            if (e.ConstraintName().empty())
                e.SetMessage(e.Message() + NotStoredText(e.Message()));
            throw;
        } catch (EAbort&) {
            throw;
        } catch (Exception& e) {
            e.SetMessage(e.Message() + NotStoredText(e.Message()));
            throw;
        }
    }
    // numbers that files of the work folder bear were passed over, the files kept: said, so that
    // the gap in the numbers is understood
    String passed;
    if (count > 0 && !passedOver_.empty())
        passed = "\r" + PassedOverText(passedOver_);
    if (count == 0)
        MessageDlg("No runs were found in the combination you selected", mtWarning, TMsgDlgButtons{mbOK}, 0);
    else if (count == 1)
        MessageDlg("Generated " + String("1") + " run" + passed, mtInformation, TMsgDlgButtons{mbOK}, 0);
    else
        MessageDlg("Generated " + IntToStr(count) + " runs" + passed, mtInformation, TMsgDlgButtons{mbOK}, 0);
    return count;
}

namespace {

// The values of a run that come from its crop and location pair.
struct TPairValues {
    Variant name, location, cultivationSequence, irrigationScheme, substance, applicationScheme, event;
    TDateTime start = 0, end = 0;
    double groundWaterLevel = 0;
};

// The columns of a generated run that differ from run to run, in the order they are bound.
const char* const kRunOwnColumns[] = {"RUNID",         "NAME",          "TIMSTART",          "TIMEND",
                                      "LOCATIONCODE",  "CULTIVATIONSEQUENCECODE", "IRRIGATIONSCHEMECODE",
                                      "SUBSTANCECODE", "APPLICATIONSCHEMECODE",   "OPTDELTIMEVT",
                                      "ZGRWLEVSTA",    "CHANGEDETECTION"};

// The form a value of the field takes in the file, as a post of the table writes it.
Variant StoredValue(TField* field, const Variant& value)
{
    const Variant v = field->Coerce(value);
    if (!VarIsNull(v) && (field->DataType() == ftDateTime || field->DataType() == ftDate) &&
        v.typeId() != QMetaType::QString)
        return DateTimeToSqlText(v.toDouble());
    return v;
}

// A run's change-detection token, as every post of a run makes one.
String ChangeToken()
{
    return FloatToStr(std::rand() / (RAND_MAX + 1.0));
}

// The columns of the table other than those named, each quoted and joined by ", ", with `prefix`.
String OtherColumns(const TTableInfo& table, const std::vector<String>& leaveOut, const String& prefix)
{
    String list;
    for (const TColumnInfo& column : table.columns) {
        if (std::any_of(leaveOut.begin(), leaveOut.end(), [&](const String& c) { return SameText(c, column.name); }))
            continue;
        list += (list.empty() ? "" : ", ") + prefix + "\"" + column.name + "\"";
    }
    return list;
}

const TTableInfo& TableOf(TDatabase* db, const char* name)
{
    const TTableInfo* info = db->TableInfo(name);
    if (!info)
        throw Exception(String("The database has no table ") + name);
    return *info;
}

// Posts a new run of the pair to the runs table under the key given, as a person's new run is
// posted.
void PostGeneratedRun(int projectId, const TPairValues& pair, int runId)
{
    TTable* runs = dmQuelm->tblRuns;
    if (runId == -1) {
        runs->Cancel();
        throw Exception("Failed to find new ID");
    }
    // the insert takes it, without reading the work folder again; an insert refused leaves it to none
    dmQuelm->GiveNextRunId(runId);
    struct TGivenBack {
        ~TGivenBack() { dmQuelm->GiveNextRunId(std::nullopt); }
    } givenBack;
    runs->Insert();
    auto field = [runs](const char* name) { return runs->FieldByName(name); };
    field("RUNID")->SetAsInteger(runId);
    field("PROJECTID")->SetAsInteger(projectId);
    // names and codes are copied as stored, every character kept
    field("NAME")->SetValue(pair.name);
    field("TIMSTART")->SetAsDateTime(pair.start);
    field("TIMEND")->SetAsDateTime(pair.end);
    field("LOCATIONCODE")->SetValue(pair.location);
    field("CULTIVATIONSEQUENCECODE")->SetValue(pair.cultivationSequence);
    field("IRRIGATIONSCHEMECODE")->SetValue(pair.irrigationScheme);
    field("SUBSTANCECODE")->SetValue(pair.substance);
    field("APPLICATIONSCHEMECODE")->SetValue(pair.applicationScheme);
    field("OPTDELTIMEVT")->SetValue(pair.event);
    field("ZGRWLEVSTA")->SetAsFloat(pair.groundWaterLevel);
    struct TFixedValue {
        const char* field;
        const char* text;
    };
    static const TFixedValue fixed[] = {
        {"ISRESTRICTEDRUN", "Yes"}, {"SELECTEDFOREXECUTION", "Yes"}, {"OPTHYD", "OnLine"},
        {"DETAILEDOUTPUT", "No"},   {"OPTDELTIMPRNCODE", "Month"},  {"OPTHYSTERESISCODE", "No"},
    };
    for (const TFixedValue& f : fixed)
        field(f.field)->SetAsString(f.text);
    field("DELTIMPRN")->SetAsInteger(30);
    field("DELTIMSWAMIN")->SetAsFloat(1e-7);
    field("GWLTOL")->SetAsFloat(1.0);
    field("MAXITSWA")->SetAsInteger(30);
    field("PREHEAWETDRYMIN")->SetAsFloat(0.2);
    field("CREATIONDATE")->SetAsDateTime(Date());
    dmQuelm->ConfirmOff();
    runs->Post();
}

} // namespace

int TfrmCreateRunsWizard::StoreGeneratedRuns()
{
    // moving to the first record posts a choice pending in a lookup
    for (TTable* table : {dmQuelm->tblMorvaApplicationScheme, dmQuelm->tblMorvaSubstance,
                          dmQuelm->tblMorvaOptDelTimEvt}) {
        OpenOrRefresh(table);
        table->First();
    }
    TTable* projects = dmQuelm->tblProjects;
    TTable* runs = dmQuelm->tblRuns;
    OpenOrRefresh(projects);
    runs->Close();

    int projectId = 0;
    if (rdgrpProject->ItemIndex() == 1) {
        projectId = StrToInt(ProjectIDs->Strings(cbxProjectDescriptions->ItemIndex()));
    } else {
        projectId = dmQuelm->NewKeyValue("Projects", "ProjectID");
        if (projectId == -1) {
            projects->Cancel();
            throw Exception("Failed to find new ID");
        }
        projects->Insert();
        projects->FieldByName("PROJECTID")->SetAsInteger(projectId);
        projects->FieldByName("CREATIONDATE")->SetAsDateTime(Date());
        projects->FieldByName("MODIFICATIONDATE")->SetAsDateTime(Date());
        projects->FieldByName("DESCRIPTION")->SetAsString(edtProjectName->Text());
        dmQuelm->ConfirmOff();
        projects->Post();
    }
    projects->Refresh();
    // the project that receives the runs is the current one, so that the runs show
    LocateIntegerKey(projects, projectId);
    runs->Open();

    std::vector<TPairValues> pairs;
    {
        std::unique_ptr<TQuery> query(dmQuelm->NewQuery());
        for (const char* line :
             {"SELECT Crops.CropCode || '-' || Locations.LocationCode AS Name, ", "OptDelTimEvts.TimStart, ",
              "OptDelTimEvts.TimEnd, ", "Locations.LocationCode, ", "MorvaCropsxLocations.CultivationSequenceCode, ",
              "MorvaSubstance.SubstanceCode, ", "MorvaApplicationScheme.ApplicationSchemeCode, ",
              "MorvaOptDelTimEvt.OptDelTimEvt, ", "MorvaCropsxLocations.IrrigationSchemeCode, ",
              "Locations.MorvaZGrwLevSta ", "FROM MorvaApplicationScheme, MorvaSubstance, MorvaOptDelTimEvt ",
              "INNER JOIN OptDelTimEvts ON MorvaOptDelTimEvt.OptDelTimEvt = OptDelTimEvts.OptDelTimEvt, ",
              "Locations INNER JOIN (Crops INNER JOIN MorvaCropsxLocations ON ",
              "Crops.CropCode = MorvaCropsxLocations.CropCode) ON ",
              "Locations.LocationCode = MorvaCropsxLocations.LocationCode",
              "WHERE (((Locations.MorvaSelected)=2) AND ((Crops.MorvaSelected)=2))"})
            query->SQL.Add(line);
        query->Open();
        for (; !query->Eof(); query->Next()) {
            auto value = [&query](const char* name) { return query->FieldByName(name); };
            TPairValues pair;
            pair.name = value("NAME")->Value();
            pair.start = value("TIMSTART")->AsDateTime();
            pair.end = value("TIMEND")->AsDateTime();
            pair.location = value("LOCATIONCODE")->Value();
            pair.cultivationSequence = value("CULTIVATIONSEQUENCECODE")->Value();
            pair.irrigationScheme = value("IRRIGATIONSCHEMECODE")->Value();
            pair.substance = value("SUBSTANCECODE")->Value();
            pair.applicationScheme = value("APPLICATIONSCHEMECODE")->Value();
            pair.event = value("OPTDELTIMEVT")->Value();
            pair.groundWaterLevel = value("MORVAZGRWLEVSTA")->AsFloat();
            pairs.push_back(std::move(pair));
        }
    }
    if (pairs.empty())
        return 0;

    // The first run is posted as any new run is: its defaults, the rules of a post and its
    // detail rows. The others are that run with the values of their own pair, written by one
    // prepared statement, and their detail rows by one statement a table: a run posted on its
    // own read the detail tables again each time (1,000 runs took ten seconds).
    // The keys of the batch, with the work folder read once: a number that files of a deleted run
    // bear is passed over (the files stay, and are no run's).
    passedOver_.clear();
    const std::vector<int> ids = dmQuelm->NewRunIds(pairs.size(), &passedOver_);
    PostGeneratedRun(projectId, pairs.front(), ids.front());
    const int firstId = runs->FieldByName("RUNID")->AsInteger();
    int lastId = firstId;
    if (pairs.size() > 1) {
        TDatabase* db = dmQuelm->dbDatabase;
        std::vector<String> own(std::begin(kRunOwnColumns), std::end(kRunOwnColumns));
        std::vector<TField*> ownFields;
        String columns, markers;
        for (const String& name : own) {
            ownFields.push_back(runs->FieldByName(name));
            columns += (columns.empty() ? "" : ", ") + name;
            markers += markers.empty() ? "?" : ", ?";
        }
        const TTableInfo& runTable = TableOf(db, "RUNS");
        const String rest = OtherColumns(runTable, own, "");
        const String first = IntToStr(firstId);
        db->ExecSqlRows(
            "INSERT INTO RUNS (" + columns + ", " + rest + ") SELECT " + markers + ", " + rest +
                " FROM RUNS WHERE RUNID = " + first,
            pairs.size() - 1,
            [&](size_t row, std::vector<Variant>& binds) {
                const TPairValues& pair = pairs[row + 1];
                lastId = ids[row + 1];
                if (lastId == -1)
                    throw Exception("Failed to find new ID");
                const Variant values[] = {lastId,
                                          pair.name,
                                          pair.start,
                                          pair.end,
                                          pair.location,
                                          pair.cultivationSequence,
                                          pair.irrigationScheme,
                                          pair.substance,
                                          pair.applicationScheme,
                                          pair.event,
                                          pair.groundWaterLevel,
                                          ToQString(ChangeToken())};
                for (size_t i = 0; i < ownFields.size(); ++i)
                    binds.push_back(StoredValue(ownFields[i], values[i]));
            },
            [](size_t) { Application->ProcessMessages(); }, 200);
        // every run numbered above the first is one of these: the first took the highest number
        for (const char* detail : {"RUNPRINTVARIABLES", "RUNPRINTOUTPUTDEPTHS", "CNTSYSEQL", "CNTSYSNEQ"}) {
            const String values = OtherColumns(TableOf(db, detail), {"RUNID"}, "d.");
            db->ExecSql(String("INSERT INTO ") + detail + " (RUNID, " + OtherColumns(TableOf(db, detail), {"RUNID"}, "") +
                        ") SELECT r.RUNID, " + values + " FROM RUNS r, " + detail + " d WHERE d.RUNID = " + first +
                        " AND r.RUNID > " + first);
        }
        runs->Refresh();
        // found by its key: a walk from the first run read every run of a large project, and its
        // detail rows at each step (5 s at 26,000 runs)
        runs->Locate("RUNID", Variant(lastId), 0);
    }
    Application->ProcessMessages();
    return static_cast<int>(pairs.size());
}
