// The grid demo's row of editor and filter controls: a person picks the editor of the current
// column among every editor kind of the grid (the drop-down editors too) and filters the current
// column by a value list, a "contains" text or a pattern, and turns the edit frame around the cell
// being edited on and off.
#include "components/grid/dropdowneditors/GridDropDownEditors.h"
#include "components/grid/CellText.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusGrid.h"
#include "components/grid/PsgUni.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/framework/StdCtrls.h"
#include "platform/rtl/WideText.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <map>
#include <memory>
#include <set>

namespace {

// The filter text box takes every letter a person types, those beyond the code page too.
class GridDemoFilterEdit : public TEdit {
public:
    explicit GridDemoFilterEdit(TComponent* owner) : TEdit(owner) {}
    bool TakesWideCharacters() const override { return true; }
};

struct EditorChoice {
    TEditorType type;
    const char* name; // as the list shows it
};

// Every editor kind a person can pick (an application editor needs a program of its own).
const EditorChoice kEditorChoices[] = {
    {edNormal, "Text (default)"},
    {edNumeric, "Whole number"},
    {edPositiveNumeric, "Positive whole number"},
    {edFloat, "Number"},
    {edPositiveFloat, "Positive number"},
    {edCapital, "Capitals"},
    {edMixedCase, "Mixed case"},
    {edLowerCase, "Lower case"},
    {edUpperCase, "Upper case"},
    {edPassword, "Password"},
    {edValidChars, "Valid characters (digits, +, -)"},
    {edSpinEdit, "Spin"},
    {edFloatSpinEdit, "Number spin"},
    {edTimeSpinEdit, "Time spin"},
    {edDateSpinEdit, "Date spin"},
    {edComboEdit, "Combo box"},
    {edComboList, "Combo list"},
    {edEditBtn, "Edit with button"},
    {edNumericEditBtn, "Whole number with button"},
    {edFloatEditBtn, "Number with button"},
    {edUnitEditBtn, "Number with unit"},
    {edCheckBox, "Check box"},
    {edDataCheckBox, "Data check box"},
    {edButton, "Button"},
    {edDateEdit, "Date picker"},
    {edDateEditUpDown, "Date picker with arrows"},
    {edTimeEdit, "Time picker"},
    {edDateTimeEdit, "Date and time drop-down"},
    {edUniEdit, "Unicode text"},
    {edUniEditBtn, "Unicode text with button"},
    {edUniMemo, "Unicode memo"},
    {edUniComboEdit, "Unicode combo box"},
    {edUniComboList, "Unicode combo list"},
    {edRichEdit, "Rich text"},
    {edTrackbarDropDown, "Track bar drop-down"},
    {edMemoDropDown, "Memo drop-down"},
    {edCalculatorDropDown, "Calculator drop-down"},
    {edTimePickerDropDown, "Clock drop-down"},
    {edDetailDropDown, "Detail drop-down"},
    {edGridDropDown, "Multi-column drop-down"},
    {edPlusGridDropDown, "Grid drop-down"},
    {edColorPickerDropDown, "Colour drop-down"},
    {edImagePickerDropDown, "Image drop-down"},
    {edNone, "None (read only)"},
};

// The distinct texts of a column, in the order of the rows (at most 40, from the first rows).
std::vector<String> GridDemoColumnValues(TPlusStringGrid* grid, int col)
{
    std::vector<String> values;
    std::set<String> seen;
    for (int r = grid->FixedRows(); r < grid->RowCount() && r < 2000 && values.size() < 40; ++r) {
        const String text = grid->Cells(col, r);
        if (!text.empty() && seen.insert(text).second)
            values.push_back(text);
    }
    return values;
}

// The lists of the list editors hold the column's own texts as a person reads them: the
// Unicode combo every one, the lists of code-page texts those that fit the code page (a stored
// wide form would show as its marker and code units).
void GridDemoFillLists(TPlusStringGrid* grid, int col)
{
    std::vector<String> values;
    grid->ComboEditor()->Items()->Clear();
    grid->UniComboEditor()->Items()->Clear();
    grid->UniComboEditor()->WideItems()->Clear();
    for (const String& v : GridDemoColumnValues(grid, col)) {
        grid->UniComboEditor()->WideItems()->Add(DecodeWideCellText(v));
        if (!IsWideCellText(v)) {
            values.push_back(v);
            grid->ComboEditor()->Items()->Add(v);
        }
    }
    if (auto* detail = dynamic_cast<TGridDetailPickerDropDown*>(grid->ExternalEditor(edDetailDropDown))) {
        detail->Items()->Clear();
        for (const String& v : values)
            detail->Items()->Add()->SetCaption(v);
    }
    auto fillColumns = [&](auto* d, auto* item) {
        using Item = std::remove_pointer_t<decltype(item)>;
        d->Items()->Clear();
        if (d->Columns()->Count() == 0) {
            d->Columns()->Add()->Header = grid->Cells(col, 0).empty() ? String("Value") : grid->Cells(col, 0);
            d->Columns()->Add()->Header = "Row";
        }
        for (const String& v : values) {
            auto* it = static_cast<Item*>(d->Items()->Add());
            it->Text()->Add(v);
            it->Text()->Add(IntToStr(int(d->Items()->Count())));
        }
        d->UpdateLookupList();
    };
    if (auto* multi = dynamic_cast<TGridGridDropDown*>(grid->ExternalEditor(edGridDropDown)))
        fillColumns(multi, static_cast<PlusMultiColumnDropDown::TDropDownItem*>(nullptr));
    if (auto* list = dynamic_cast<TGridPlusGridDropDown*>(grid->ExternalEditor(edPlusGridDropDown)))
        fillColumns(list, static_cast<PlusCustomGridDropDown::TDropDownItem*>(nullptr));
    if (auto* colours = dynamic_cast<TGridColorDropDown*>(grid->ExternalEditor(edColorPickerDropDown));
        colours && colours->Colors()->Count() == 0)
        colours->AddStandardColors();
    if (auto* images = dynamic_cast<TGridImageDropDown*>(grid->ExternalEditor(edImagePickerDropDown));
        images && !images->Images()) {
        auto* list = new TImageList(16, 16, grid->Owner());
        for (TColor c : {TColor(0x3050E0), TColor(0x30A040), TColor(0xD08020), TColor(0x20B0E0)}) {
            TBitmap b;
            b.SetSize(16, 16);
            b.Canvas()->Brush->Color = clWhite;
            b.Canvas()->FillRect(TRect(0, 0, 16, 16));
            b.Canvas()->Brush->Color = c;
            b.Canvas()->Ellipse(1, 1, 15, 15);
            list->AddMasked(&b, clWhite);
        }
        images->SetImages(list);
        images->AddImageListItems();
        const char* names[] = {"Red", "Green", "Orange", "Blue"};
        for (int i = 0; i < 4; ++i)
            images->Items()->GetItem(i)->SetCaption(names[i]);
    }
}

TLabel* GridDemoLabel(TForm* form, int left, int top, int width, const char* caption)
{
    auto* l = new TLabel(form);
    l->SetParent(form);
    l->SetBounds(left, top + 4, width, 20);
    l->SetCaption(caption);
    return l;
}

} // namespace

void AddEditorAndFilterControls(TForm* form, TPlusStringGrid* grid, int top)
{
    RegisterGridDropDownEditors();
    auto kinds = std::make_shared<std::map<int, TEditorType>>();
    grid->OnGetEditorType = [kinds](TObject*, int col, int, TEditorType& editor) {
        if (auto it = kinds->find(col); it != kinds->end())
            editor = it->second;
    };
    // the valid characters of that editor kind
    grid->ValidChars = "0123456789+-";

    GridDemoLabel(form, 8, top, 56, "Editor:");
    auto* editors = new TComboBox(form, csDropDownList);
    editors->SetName("EditorKind");
    editors->SetParent(form);
    editors->SetBounds(64, top, 200, 24);
    for (const EditorChoice& c : kEditorChoices)
        editors->Items()->Add(c.name);
    editors->SetItemIndex(0);
    editors->OnChange = [grid, editors, kinds](TObject*) {
        const int i = editors->ItemIndex();
        if (i < 0 || i >= int(std::size(kEditorChoices)))
            return;
        const int col = grid->DisplayToRealColumn(grid->Col());
        (*kinds)[col] = kEditorChoices[i].type;
        GridDemoFillLists(grid, col);
        // a data check box column shows each cell as a box bound to its text (ticked for the
        // check-true text); the boxes go again when the column takes another kind
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
            if (kEditorChoices[i].type == edDataCheckBox)
                grid->AddDataCheckBox(col, r);
            else if (grid->GetCellType(col, r) == ctDataCheckBox)
                grid->RemoveCellGraphic(col, r);
        }
        grid->Invalidate();
        // the chosen editor opens on F2, a typed character or a click on a cell of the column
        grid->SetOptions(grid->Options() - TGridOptions{goRowSelect} + TGridOptions{goEditing});
    };

    // the list shows the editor kind of the current cell's column, for a choice applies to that
    // column only: the list kept showing the kind picked for another column, and a number typed
    // into a cell of this one went into its text editor without a word. It follows the cell as it
    // moves, before the next key: a list brought up to date later, by a timer, changed under the
    // keys of a person who had gone on to it (Home found the list at the first kind already, and
    // the Down keys then counted from the column's kind shown after it)
    auto shownCol = std::make_shared<int>(-1);
    auto follow = [editors, kinds, shownCol](int col) {
        if (col == *shownCol || editors->Widget()->view()->isVisible())
            return;
        *shownCol = col;
        const auto it = kinds->find(col);
        const TEditorType type = it != kinds->end() ? it->second : edNormal;
        for (int i = 0; i < int(std::size(kEditorChoices)); ++i)
            if (kEditorChoices[i].type == type)
                editors->SetItemIndex(i);
    };
    grid->OnSelectCell = [grid, follow](TObject*, int col, int, bool&) { follow(grid->DisplayToRealColumn(col)); };
    // the current cell also moves without a selection (a sort, a filter, columns moved): the
    // timer catches those, but leaves the list alone while the person is in it
    auto* later = new TTimer(form);
    later->SetInterval(100);
    later->SetOnTimer([grid, editors, follow](TObject*) {
        if (editors->Widget()->window()->focusWidget() != editors->Widget())
            follow(grid->DisplayToRealColumn(grid->Col()));
    });

    GridDemoLabel(form, 280, top, 40, "Filter:");
    auto* filters = new TComboBox(form, csDropDownList);
    filters->SetName("FilterKind");
    filters->SetParent(form);
    filters->SetBounds(322, top, 170, 24);
    for (const char* f : {"Value list (header button)", "Contains", "Pattern (* ? < > =)"})
        filters->Items()->Add(f);
    filters->SetItemIndex(0);
    auto* text = new GridDemoFilterEdit(form);
    text->SetName("FilterText");
    text->SetParent(form);
    text->SetBounds(498, top, 120, 24);
    auto* apply = new TButton(form);
    apply->SetParent(form);
    apply->SetBounds(624, top, 70, 26);
    apply->SetCaption("Filter");
    apply->OnClick = [grid, filters, text](TObject*) {
        const int col = grid->DisplayToRealColumn(grid->Col());
        if (filters->ItemIndex() <= 0) {
            // the list of the column's values opens from the button in its header
            grid->SetFilterDropDownAuto(true);
            grid->Invalidate();
            return;
        }
        const WideString typed = text->WideText();
        grid->SetFilterActive(false);
        grid->Filter()->Clear();
        grid->OnCustomFilter = nullptr;
        TFilterData* f = grid->Filter()->GetColumnFilter(col);
        f->CaseSensitive = false;
        if (FitsCodePage(typed)) {
            f->Condition = filters->ItemIndex() == 1 ? "*" + WideToString(typed) + "*" : WideToString(typed);
        } else {
            // letters beyond the code page: the column's cells are searched as a person reads them
            // (the pattern kind compares the whole text)
            const bool contains = filters->ItemIndex() == 1;
            f->Condition = String();
            grid->OnCustomFilter = [grid, col, typed, contains](TObject*, int row, bool& accept) {
                const WideString have = GetWideCellText(*grid, col, row);
                accept = contains ? WideContainsText(have, typed) : WideCompareText(have, typed) == 0;
            };
        }
        grid->SetFilterActive(true);
        grid->Invalidate();
    };
    auto* frame = new TCheckBox(form);
    frame->SetName("EditFrame");
    frame->SetParent(form);
    frame->SetBounds(704, top + 2, 90, 22);
    frame->SetCaption("Edit frame");
    frame->OnClick = [grid, frame](TObject*) { grid->FocusHelper()->Enabled = frame->Checked(); };
}
