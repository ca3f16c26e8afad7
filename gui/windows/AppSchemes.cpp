/*
 * Builds and runs the window that edits application schemes: the scheme record on top, and below
 * it a page each for applications on absolute dates and for those relative to a crop event. The
 * constructor creates the controls and binds them to the data sources of dmQuelm; OpenTables opens
 * the tables, and AfterOpenTables then attaches the rules that follow the current record. A change
 * of type or of record ends in ApplyParameterRule, which fits the parameter field to the type.
 * Both application Copy buttons share CopyApplication, while the scheme's own Copy hands a plan to
 * CopyRecord. The constructor and the type handlers allow for a null dmQuelm; the opening, page
 * change and copy methods need it set.
 */
#include "gui/windows/AppSchemes.h"

#include "gui/windows/EditorControls.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include <memory>

using namespace editor;

namespace {

// Shows, hides and labels the parameter of an application after its type.
void ApplyParameterRule(TTable* table, TLabel* label, TDBEdit* edit)
{
    // TRecordShownLink calls back on ActiveChanged too, so this can be reached with the table
    // closed and no type to read; label and field then stay as they are.
    if (!table->Active())
        return;
    const String type = UpperCase(table->FieldByName("APPLICATIONTYPECODE")->AsString());
    // Starts from visible, so that moving from a type without a parameter to any other type brings
    // the field back. The code is compared in upper case: "appsolinj" shows the field as "Depth
    // (m):", "appcrplai" hides it.
    bool shown = true;
    if (type == "APPCRPLAI" || type == "APPSOLSUR")
        shown = false;
    else if (type == "APPSOLINJ" || type == "APPSOLTIL")
        label->SetCaption("Depth (m):");
    else if (type == "APPCRPUSR")
        label->SetCaption("Fraction intercepted(-):");
    label->SetVisible(shown);
    edit->SetVisible(shown);
}

// Calls <Changed> whenever its data source shows another record, or the same one changed.
class TRecordShownLink : public TDataLink {
public:
    explicit TRecordShownLink(std::function<void()> changed) : changed_(std::move(changed)) {}
    // The field is ignored: whichever one changed, the callback works out the whole state again,
    // and running it twice gives the same result.
    void RecordChanged(TField*) override { changed_(); }
    // Covers a table that opens or closes under the link, so the callback must cope with a closed
    // table.
    void ActiveChanged() override { changed_(); }

private:
    std::function<void()> changed_;
};

} // namespace

// Without dmQuelm the window is still built, with null data sources passed to the controls and no
// comments buttons wired.
TfrmApplicationSchemes::TfrmApplicationSchemes(TComponent* owner)
    : TEditorForm(owner, "%s - Application Schemes", 410)
{
    SetName("frmApplicationSchemes");
    SetClientWidth(900);
    SetClientHeight(600);
    Position = poScreenCenter;
    CreateSchemePanel();
    CreateApplicationPanel();

    // Lies in the area that pnlApplications covers (it starts at 204), so it is meant for the time
    // the panel is out of sight. It starts hidden; AfterOpenTables hands both to
    // AttachMasterStatePanel.
    lblMessage = Label(this, this, "Applications will only be shown after you have saved your changes", 16, 220, 0,
                       "lblMessage");
    lblMessage->SetVisible(false);
    btnHelp = Button(this, this, "btnHelp", "Help", 704, 568, 90);
    btnHelp->SetVisible(false);
    btnClose = Button(this, this, "btnClose", "Close", 802, 568, 90);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };

    // Both application tables stand ahead of the scheme table they belong to.
    if (dmQuelm)
        TablesPostedOnClose = {dmQuelm->tblApplicationsAbsolute, dmQuelm->tblApplicationsRelative,
                               dmQuelm->tblApplicationSchemes};
}

void TfrmApplicationSchemes::CreateSchemePanel()
{
    TDataSource* ds = dmQuelm ? dmQuelm->dsApplicationSchemes : nullptr;
    pnlApplicationSchemes = Panel(this, this, "pnlApplicationSchemes", 0, 0, 900, 200);
    auto* browse = Group(this, pnlApplicationSchemes, "grpbxBrowseApplicationSchemes", " Browse Application Schemes ",
                         8, 8, 440, 186);
    grdSchemes = BrowseGrid(this, browse, "grdSchemes", ds,
                            {{"APPLICATIONSCHEMECODE", "Code", 120}, {"DESCRIPTION", "Description", 260}}, 10, 20,
                            420, 124);
    DBNavApplicationSchemes = Navigator(this, browse, "DBNavApplicationSchemes", ds, 10, 152);
    btnCopyApplicationScheme = Button(this, browse, "btnCopyApplicationScheme", "Copy", 170, 152, 80);

    grpbxEditApplicationScheme = Group(this, pnlApplicationSchemes, "grpbxEditApplicationScheme",
                                       " Edit Application Scheme ", 456, 8, 436, 186);
    TFieldColumn rows(this, grpbxEditApplicationScheme, 10, 24, 100, 316);
    dbedtCode = rows.Edit("dbedtCode", "Code:", ds, "APPLICATIONSCHEMECODE", 160);
    dbedtDescription = rows.Edit("dbedtDescription", "Description:", ds, "DESCRIPTION");
    // rows.Top() is read after the edits are added, so the button lands below the last of them and
    // moves along when a field is put in before it.
    btnSchemeComments = Button(this, grpbxEditApplicationScheme, "btnSchemeComments", "Comments...", rows.FieldLeft(),
                               rows.Top() + 4, 100);

    WireNavigator(DBNavApplicationSchemes, dbedtCode, grdSchemes);
    WireCharacterFilter(dbedtCode);
    btnCopyApplicationScheme->OnClick = [this](TObject* sender) { btnCopyApplicationSchemeClick(sender); };
    if (ds)
        WireCommentsButton(btnSchemeComments, ds);
}

void TfrmApplicationSchemes::CreateApplicationPanel()
{
    TDataSource* absolute = dmQuelm ? dmQuelm->dsApplicationsAbsolute : nullptr;
    TDataSource* relative = dmQuelm ? dmQuelm->dsApplicationsRelative : nullptr;
    TDataSource* types = dmQuelm ? dmQuelm->dsApplicationTypes : nullptr;
    TDataSource* events = dmQuelm ? dmQuelm->dsCropEvents : nullptr;
    pnlApplications = Panel(this, this, "pnlApplications", 0, 204, 900, 356);

    pgApplications = Make<TPageControl>(this, pnlApplications, "pgApplications", 8, 0, 440, 352);
    tsAbsolute = new TTabSheet(this);
    tsAbsolute->SetName("tsAbsolute");
    tsAbsolute->SetCaption("Absolute applications");
    tsAbsolute->SetPageControl(pgApplications);
    tsRelative = new TTabSheet(this);
    tsRelative->SetName("tsRelative");
    tsRelative->SetCaption("Relative applications");
    tsRelative->SetPageControl(pgApplications);
    pgApplications->SetActivePage(tsAbsolute);
    // Assigned after the first page is set: the handler uses dmQuelm without a null check, so it
    // must not run while the window is being built.
    pgApplications->OnChange = [this](TObject* sender) { pgApplicationsChange(sender); };

    auto* editAbsolute = Group(this, tsAbsolute, "grpbxEditAbsolute", " Edit Absolute Application ", 8, 8, 416, 200);
    TFieldColumn abs(this, editAbsolute, 10, 24, 150, 240);
    dbedtMDate = abs.Edit("dbedtMDate", "Date (dd/mm/yyyy):", absolute, "MDATE", 100);
    abs.Edit("dbedtDosageAbsolute", "Dosage (kg ha-1):", absolute, "DOSAGE", 100);
    cmbTypeAbsolute = abs.Lookup("cmbTypeAbsolute", "Application type:", absolute, "APPLICATIONTYPECODE", types,
                                 "APPLICATIONTYPECODE", "NAME");
    // The caption is made apart from its edit, which gets an empty one, because ApplyParameterRule
    // needs the label itself to retitle and hide it. The text here is only a start value.
    lblAppParameterAbsolute = abs.Caption("Depth (-):", "lblAppParameterAbsolute");
    dbedtAppParameterAbsolute = abs.Edit("dbedtAppParameterAbsolute", "", absolute, "APPLICATIONPARAMETER", 100);
    auto* absoluteComments = Button(this, editAbsolute, "btnAbsoluteComments", "Comments...", abs.FieldLeft(),
                                    abs.Top() + 4, 100);

    auto* editRelative = Group(this, tsRelative, "grpbxEditRelative", " Edit Relative Application ", 8, 8, 416, 290);
    TFieldColumn rel(this, editRelative, 10, 24, 150, 240);
    dbedtCropCalendarSeqNo = rel.Edit("dbedtCropCalendarSeqNo", "Crop number:", relative, "CROPCALENDARSEQNO", 60);
    cmbCropEvent = rel.Lookup("cmbCropEvent", "Crop event:", relative, "CROPEVENTCODE", events, "CROPEVENTCODE", "NAME");
    // Two captions that read as one label over two lines, "Period (days) before" and "or after
    // event:"; the small skip keeps them close together.
    rel.Caption("Period (days) before");
    rel.Skip(16);
    dbedtDateRelative = rel.Edit("dbedtDateRelative", "or after event:", relative, "DATERELATIVE", 60);
    rel.Edit("dbedtDosageRelative", "Dosage (kg ha-1):", relative, "DOSAGE", 100);
    cmbTypeRelative = rel.Lookup("cmbTypeRelative", "Application type:", relative, "APPLICATIONTYPECODE", types,
                                 "APPLICATIONTYPECODE", "NAME");
    lblAppParameterRelative = rel.Caption("Depth (-):", "lblAppParameterRelative");
    edtAppParameterRelative = rel.Edit("edtAppParameterRelative", "", relative, "APPLICATIONPARAMETER", 100);
    auto* relativeComments = Button(this, editRelative, "btnRelativeComments", "Comments...", rel.FieldLeft(),
                                    rel.Top() + 4, 100);

    auto* browseAbsolute = Group(this, pnlApplications, "grpbxBrowseAbsolute", " Browse Absolute Applications ", 456, 0,
                                 436, 172);
    grdApplicationsAbsolute = BrowseGrid(this, browseAbsolute, "grdApplicationsAbsolute", absolute,
                                         {{"MDATE", "Date", 80}, {"APPLICATIONTYPECODE", "Type", 80},
                                          {"DOSAGE", "Dosage", 60}, {"APPLICATIONPARAMETER", "Application Parameter", 150}},
                                         10, 20, 416, 112);
    DBNavApplicationsAbsolute = Navigator(this, browseAbsolute, "DBNavApplicationsAbsolute", absolute, 10, 138);
    btnCopyApplicationAbsolute = Button(this, browseAbsolute, "btnCopyApplicationAbsolute", "Copy", 170, 138, 80);

    auto* browseRelative = Group(this, pnlApplications, "grpbxBrowseRelative", " Browse Relative Applications ", 456,
                                 180, 436, 172);
    grdApplicationsRelative =
        BrowseGrid(this, browseRelative, "grdApplicationsRelative", relative,
                   {{"CROPEVENTCODE", "Crop Event", 80}, {"DATERELATIVE", "Period", 50}, {"CROPCALENDARSEQNO", "Crop No.", 60},
                    {"DOSAGE", "Dosage", 60}, {"APPLICATIONPARAMETER", "Application Parameter", 150}},
                   10, 20, 416, 112);
    DBNavApplicationsRelative = Navigator(this, browseRelative, "DBNavApplicationsRelative", relative, 10, 138);
    btnCopyApplicationRelative = Button(this, browseRelative, "btnCopyApplicationRelative", "Copy", 170, 138, 80);

    // Never shown. It is bound to the type of the current absolute application, so its text
    // changes as the grid moves and OnChange applies the parameter rule. Moving between two
    // records of one type needs no call, since the rule would give the same result.
    dbedtApplicationTypeCode = Edit(this, this, "dbedtApplicationTypeCode", absolute, "APPLICATIONTYPECODE", 0, 0, 10);
    dbedtApplicationTypeCode->SetVisible(false);
    dbedtApplicationTypeCode->OnChange = [this](TObject* sender) { cmbTypeAbsoluteClick(sender); };
    cmbTypeAbsolute->OnClick = [this](TObject* sender) { cmbTypeAbsoluteClick(sender); };
    cmbTypeRelative->OnClick = [this](TObject* sender) { cmbTypeRelativeClick(sender); };

    // the controls of each kind of application show their page
    auto follow = [this](TTabSheet* page, std::initializer_list<TWinControl*> controls) {
        // The browse grids of both kinds are visible side by side with the pages, so entering a
        // grid, navigator or Copy button brings up the page that edits the same records.
        for (TWinControl* control : controls)
            control->OnEnter = [this, page](TObject*) { ShowPage(page); };
    };
    follow(tsAbsolute, {grdApplicationsAbsolute, DBNavApplicationsAbsolute, btnCopyApplicationAbsolute});
    follow(tsRelative, {grdApplicationsRelative, DBNavApplicationsRelative, btnCopyApplicationRelative});
    // Must come before the loop below, which wraps the BeforeAction it finds on each navigator and
    // calls it without testing for an empty one.
    WireNavigator(DBNavApplicationsAbsolute, cmbTypeAbsolute);
    WireNavigator(DBNavApplicationsRelative, cmbTypeRelative);
    for (const auto& pair : {std::pair{DBNavApplicationsAbsolute, tsAbsolute}, std::pair{DBNavApplicationsRelative, tsRelative}}) {
        TDBNavigator* navigator = pair.first;
        TTabSheet* page = pair.second;
        auto before = navigator->BeforeAction;
        // The page is shown first, so the record's edit controls are in view, and a page switch
        // has posted pending relative edits, before the earlier handler acts on the button.
        navigator->BeforeAction = [this, page = page, before](TObject* sender, TNavigateBtn button) {
            ShowPage(page);
            before(sender, button);
        };
    }
    btnCopyApplicationAbsolute->OnClick = [this](TObject* sender) { btnCopyApplicationAbsoluteClick(sender); };
    btnCopyApplicationRelative->OnClick = [this](TObject* sender) { btnCopyApplicationRelativeClick(sender); };
    // One test serves both pages, as both sources are taken from dmQuelm in the same way.
    if (absolute) {
        WireCommentsButton(absoluteComments, absolute);
        WireCommentsButton(relativeComments, relative);
    }
}

// The scheme table is opened ahead of the applications that belong to it; the last two tables fill
// the crop event and type lookups.
void TfrmApplicationSchemes::OpenTables()
{
    OpenOrRefresh(dmQuelm->tblApplicationSchemes);
    OpenOrRefresh(dmQuelm->tblApplicationsAbsolute);
    OpenOrRefresh(dmQuelm->tblApplicationsRelative);
    OpenOrRefresh(dmQuelm->tblCropEvents);
    OpenOrRefresh(dmQuelm->tblApplicationTypes);
}

void TfrmApplicationSchemes::AfterOpenTables()
{
    pgApplications->SetActivePage(tsAbsolute);
    // the parameter field of a relative application shows for the types that have one, on every
    // record the grid moves to, as the absolute one does through its hidden type edit
    relativeTypeLink_ = std::make_unique<TRecordShownLink>([this] { cmbTypeRelativeClick(this); });
    // The callback captures this form, and the form holds the link, so the link must not be handed
    // to anything that outlives the window. A repeated call of this method replaces the earlier
    // link instead of adding a second.
    relativeTypeLink_->SetDataSource(dmQuelm->dsApplicationsRelative);
    // Sets both parameter fields for the records that are current now, without relying on a
    // notification having come while the tables were opened.
    cmbTypeAbsoluteClick(this);
    cmbTypeRelativeClick(this);
    AttachMasterStatePanel(dmQuelm->dsApplicationSchemes, pnlApplications, lblMessage,
                           {dmQuelm->tblApplicationsAbsolute, dmQuelm->tblApplicationsRelative});
    AttachScrollRule(dmQuelm->tblApplicationSchemes, "APPLICATIONSCHEMECODE",
                     {grpbxEditApplicationScheme, pnlApplications, btnCopyApplicationScheme});
}

void TfrmApplicationSchemes::ShowPage(TTabSheet* page)
{
    // Controls call this each time they get the focus; returning early keeps moves within the
    // shown page from posting edits every time.
    if (pgApplications->ActivePage() == page)
        return;
    pgApplications->SetActivePage(page);
    // Called directly, so that a switch made from code posts pending edits just as a click on a
    // tab does.
    pgApplicationsChange(pgApplications);
}

void TfrmApplicationSchemes::pgApplicationsChange(TObject*)
{
    // Switches in both directions come here, so a relative application still being edited is
    // posted whether its page is left or entered.
    PostPendingEdits(dmQuelm->tblApplicationsRelative);
}

void TfrmApplicationSchemes::cmbTypeAbsoluteClick(TObject*)
{
    // The hidden type edit and the combo are wired even when there is no data module, hence the
    // test.
    if (dmQuelm)
        ApplyParameterRule(dmQuelm->tblApplicationsAbsolute, lblAppParameterAbsolute, dbedtAppParameterAbsolute);
}

void TfrmApplicationSchemes::cmbTypeRelativeClick(TObject*)
{
    if (dmQuelm)
        ApplyParameterRule(dmQuelm->tblApplicationsRelative, lblAppParameterRelative, edtAppParameterRelative);
}

void TfrmApplicationSchemes::btnCopyApplicationSchemeClick(TObject*)
{
    TCopySpec plan;
    plan.master = dmQuelm->tblApplicationSchemes;
    plan.keyField = "APPLICATIONSCHEMECODE";
    plan.nameField = "DESCRIPTION";
    // Edits still open in the application tables are to be posted before copying, so that the new
    // scheme gets them too.
    plan.postFirst = {dmQuelm->tblApplicationsAbsolute, dmQuelm->tblApplicationsRelative};
    // Each child table is paired with the field that ties its rows to the scheme.
    plan.children = {{dmQuelm->tblApplicationsAbsolute, "APPLICATIONSCHEMECODE"},
                     {dmQuelm->tblApplicationsRelative, "APPLICATIONSCHEMECODE"}};
    CopyRecord(plan);
}

// Inserts a copy of the current row with <shiftedField> raised by one, so that it differs from its
// source in one of the fields that identify a row. <locateFields> is a list parted by semicolons
// that must pick out the source row.
void TfrmApplicationSchemes::CopyApplication(TTable* table, const String& locateFields, const String& shiftedField)
{
    Screen->SetCursor(crHourGlass);
    // Posting first puts the row in the table as the user sees it, so the clone can find it with
    // its latest values.
    PostPendingEdits(table);
    if (table->IsEmpty())
        return;
    // Everything needed from the source is read before Insert, since from then on the table's
    // current row is the new one.
    const String scheme = table->FieldByName("APPLICATIONSCHEMECODE")->AsString();
    const String type = table->FieldByName("APPLICATIONTYPECODE")->AsString();
    TField* shifted = table->FieldByName(shiftedField);
    // MDATE is shifted as a date, any other field as an integer; the value of the kind not in use
    // stays 0 and is not read.
    const bool isDate = shiftedField == "MDATE";
    const double date = isDate ? shifted->AsDateTime() : 0;
    const int period = isDate ? 0 : shifted->AsInteger();
    // the source row in a clone: the current row, found by its own key fields
    std::vector<Variant> key;
    // The values are gathered in the order of the field names, as Locate matches them up by
    // position.
    for (const String& field : SplitString(locateFields, ';'))
        key.push_back(table->FieldByName(field)->Value());
    // A cursor of its own stays on the source row while <table> is in insert state.
    std::unique_ptr<TTable> clone(CloneTable(table));
    clone->Locate(locateFields, key, loCaseInsensitive);
    table->Insert();
    CopyFieldValues(clone.get(), table);
    table->FieldByName("APPLICATIONSCHEMECODE")->SetAsString(scheme);
    table->FieldByName("APPLICATIONTYPECODE")->SetAsString(type);
    // Dates count in days, so adding 1 turns 30 April into 1 May. This has to follow
    // CopyFieldValues, which could otherwise put the source's value back.
    if (isDate)
        table->FieldByName(shiftedField)->SetAsDateTime(date + 1);
    else
        table->FieldByName(shiftedField)->SetAsInteger(period + 1);
    dmQuelm->ConfirmOff();
    // a row that exists already fails here and stays in insert state for the user
    table->Post();
    // Reached only when Post succeeds; the clone is let go before the table is refreshed. If Post
    // throws, the unique_ptr still frees it.
    clone.reset();
    OpenOrRefresh(table);
}

void TfrmApplicationSchemes::btnCopyApplicationAbsoluteClick(TObject*)
{
    CopyApplication(dmQuelm->tblApplicationsAbsolute, "APPLICATIONSCHEMECODE;MDATE;APPLICATIONTYPECODE", "MDATE");
}

void TfrmApplicationSchemes::btnCopyApplicationRelativeClick(TObject*)
{
    // the relative row is found by its whole key, so that the copy takes the current row
    CopyApplication(dmQuelm->tblApplicationsRelative,
                    "APPLICATIONSCHEMECODE;CROPCALENDARSEQNO;CROPEVENTCODE;DATERELATIVE", "DATERELATIVE");
}
