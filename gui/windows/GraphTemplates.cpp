/*
 * Builds the window that edits graph templates and lists them in a grid. The edits, check boxes,
 * memo, grid and navigator share one data source, so moving to another row in the grid changes the
 * record that the fields show. The constructor creates and places the controls and names the table
 * to post on close; the table itself is opened later, when the base class's activation calls
 * OpenTables. Edited values reach the table through the navigator's Post or through the posting
 * that the base class does on closing.
 */
#include "gui/windows/GraphTemplates.h"

#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

namespace {

// Leaves the bounds to the caller, which has to set them after the control has its parent.
template <class T>
T* MakeGraphTemplatesControl(TComponent* owner, TWinControl* parent, const String& name)
{
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

TGroupBox* Group(TForm* form, const String& name, const String& caption, int left, int top, int width, int height)
{
    // The form is both owner and parent, so the group's position counts from the form's client
    // area.
    auto* group = MakeGraphTemplatesControl<TGroupBox>(form, form, name);
    group->SetCaption(caption);
    group->SetBounds(left, top, width, height);
    return group;
}

void AddTemplateLabel(TForm* form, TWinControl* parent, const String& text, int left, int top, int width)
{
    // Made directly because the helper above sets a name on what it creates, and these labels need
    // none.
    auto* label = new TLabel(form);
    label->SetParent(parent);
    label->SetCaption(text);
    label->SetBounds(left, top + 3, width, 17);
}

} // namespace

TfrmGraphTemplates::TfrmGraphTemplates(TComponent* owner) : TEditorForm(owner, "%s - Graph Templates", 915)
{
    SetName("frmGraphTemplates");
    SetBorderStyle(bsSingle);
    Position = poScreenCenter;
    SetClientWidth(740);
    // The browse group ends at 312 + 182 = 494 and the buttons run from 502 to 527, which leaves 9
    // pixels below them. Both the axis groups and the browse group end at 732, 8 short of the
    // client width.
    SetClientHeight(536);

    // Without the data module the controls are still built, but with no source to show.
    TDataSource* source = dmQuelm ? dmQuelm->dsXYGraphTemplates : nullptr;
    auto edit = [&](TWinControl* parent, const String& name, const String& field, int left, int top, int width) {
        auto* e = MakeGraphTemplatesControl<TDBEdit>(this, parent, name);
        e->SetDataSource(source);
        e->SetDataField(field);
        e->SetBounds(left, top, width, 21);
        return e;
    };
    auto check = [&](TWinControl* parent, const String& name, const String& field, int left, int top) {
        auto* c = MakeGraphTemplatesControl<TDBCheckBox>(this, parent, name);
        c->SetDataSource(source);
        c->SetDataField(field);
        c->ValueChecked = "Yes";
        c->ValueUnchecked = "No";
        // The text stands in a separate "Use axis:" label, so the box itself carries none and 20
        // pixels are enough.
        c->SetCaption("");
        c->SetBounds(left, top, 20, 21);
        return c;
    };

    gbxEditTemplate = Group(this, "gbxEditTemplate", " Edit Graph Template ", 8, 8, 440, 296);
    AddTemplateLabel(this, gbxEditTemplate, "Template name:", 10, 24, 110);
    DBEdit10 = edit(gbxEditTemplate, "DBEdit10", "NAME", 124, 24, 304);
    AddTemplateLabel(this, gbxEditTemplate, "Template code:", 10, 52, 110);
    DBEdit9 = edit(gbxEditTemplate, "DBEdit9", "GRAPHTEMPLATECODE", 124, 52, 180);
    AddTemplateLabel(this, gbxEditTemplate, "plotwell commands to be inserted in plotwell command file:", 10, 80, 418);
    DBMemoFreeText = MakeGraphTemplatesControl<TDBMemo>(this, gbxEditTemplate, "DBMemoFreeText");
    DBMemoFreeText->SetDataSource(source);
    DBMemoFreeText->SetDataField("FREETEXT");
    DBMemoFreeText->SetBounds(10, 104, 418, 180);
    // The filter goes on the code edit and not on the name edit, since names may keep their
    // extended letters.
    TEditorForm::WireCharacterFilter(DBEdit9);

    // Each entry describes one axis group. Pointers to the member pointers let a single loop
    // create the controls and store them in the window's fields. The three arrays and the labels
    // below share an index: index 2 joins "Major divisions:", edtXMajorDiv and XMAJORDIV, so a
    // change of order must be made in all of them.
    struct AxisGroup {
        TGroupBox** group;
        const char* name;
        const char* caption;
        int top;
        TDBEdit** edits[4];
        const char* editNames[4];
        const char* fields[4];
        TDBCheckBox** use;
        const char* useName;
        const char* useField;
    } const axes[] = {
        {&gbxTimeAxis, "gbxTimeAxis", " Time Axis settings ", 8, {&edtXMin, &edtXMax, &edtXMajorDiv, &edtXMinorDiv},
         {"edtXMin", "edtXMax", "edtXMajorDiv", "edtXMinorDiv"}, {"XMIN", "XMAX", "XMAJORDIV", "XMINORDIV"},
         &chkXUse, "chkXUse", "XUSE"},
        {&gbxYAxis, "gbxYAxis", " Y-Axis settings ", 160, {&edtY1Min, &edtY1Max, &edtY1MajorDiv, &edtY1MinorDiv},
         {"edtY1Min", "edtY1Max", "edtY1MajorDiv", "edtY1MinorDiv"}, {"Y1MIN", "Y1MAX", "Y1MAJORDIV", "Y1MINORDIV"},
         &chkYUse, "chkYUse", "YUSE"},
    };
    const char* const labels[4] = {"Starts at:", "Ends at:", "Major divisions:", "Minor divisions:"};
    for (const AxisGroup& a : axes) {
        *a.group = Group(this, a.name, a.caption, 456, a.top, 276, 144);
        for (int i = 0; i < 4; ++i) {
            // The four rows start at 20, 44, 68 and 92. The check box follows at 116 and ends at
            // 137, inside the group's height of 144.
            const int top = 20 + i * 24;
            AddTemplateLabel(this, *a.group, labels[i], 10, top, 120);
            *a.edits[i] = edit(*a.group, a.editNames[i], a.fields[i], 136, top, 120);
        }
        AddTemplateLabel(this, *a.group, "Use axis:", 10, 116, 120);
        *a.use = check(*a.group, a.useName, a.useField, 136, 116);
    }
    // Has to come after DBEdit10 is created, because the navigator wired in there takes that
    // pointer by value as its focus target; a null one would leave Insert without a focus change.
    CreateBrowseGroup();
    btnClose = MakeGraphTemplatesControl<TButton>(this, this, "btnClose");
    btnClose->SetCaption("&Close");
    // Makes the Esc key press this button, so Esc goes through the same posting and save prompt as
    // a click.
    btnClose->Cancel = true;
    btnClose->SetBounds(657, 502, 75, 25);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };
    btnHelp = MakeGraphTemplatesControl<TButton>(this, this, "btnHelp");
    btnHelp->SetCaption("&Help");
    btnHelp->SetBounds(576, 502, 75, 25);
    btnHelp->SetVisible(false);

    // With no data module the list stays empty and closing has nothing to post.
    if (dmQuelm)
        TablesPostedOnClose = {dmQuelm->tblXYGraphTemplates};
}

// the list of the templates and its navigator
void TfrmGraphTemplates::CreateBrowseGroup()
{
    TDataSource* source = dmQuelm ? dmQuelm->dsXYGraphTemplates : nullptr;
    gbxBrowse = Group(this, "gbxBrowse", " Browse Graph Templates ", 8, 312, 724, 182);
    grdTemplates = MakeGraphTemplatesControl<TDBGrid>(this, gbxBrowse, "grdTemplates");
    grdTemplates->SetDataSource(source);
    grdTemplates->SetReadOnly(true);
    grdTemplates->SetOptions(
        TDBGridOptions{dgTitles, dgIndicator, dgColLines, dgRowLines, dgRowSelect, dgAlwaysShowSelection});
    // The deduced tuples turn the literals into const char*, which gives both entries one type, as
    // the braced list requires. The widths add up to 640 of the grid's 704 pixels, leaving room
    // for the indicator and a scroll bar.
    for (auto [field, title, width] : {std::tuple{"GRAPHTEMPLATECODE", "GraphTemplateCode", 200},
                                       std::tuple{"NAME", "Name", 440}}) {
        TColumn* column = grdTemplates->Columns()->Add();
        column->SetFieldName(field);
        column->Title()->Caption = title;
        column->SetWidth(width);
    }
    grdTemplates->SetBounds(10, 22, 704, 120);
    DBNavigator = MakeGraphTemplatesControl<TDBNavigator>(this, gbxBrowse, "DBNavigator");
    DBNavigator->SetDataSource(source);
    DBNavigator->SetVisibleButtons(TButtonSet{nbFirst, nbLast, nbInsert, nbDelete, nbPost, nbCancel});
    DBNavigator->SetShowHint(true);
    DBNavigator->SetBounds(10, 148, 240, 25);
    // Insert moves the focus to the template's name. No target is given for Cancel, so the focus
    // stays where it was.
    TEditorForm::WireNavigator(DBNavigator, DBEdit10);
}

void TfrmGraphTemplates::OpenTables()
{
    // Runs on each activation: a closed table is opened, and one already open is read again.
    OpenOrRefresh(dmQuelm->tblXYGraphTemplates);
}
