// The string grid's per-cell questions (editable, fixed, password, word wrap, editor kind,
// permanent buttons, check texts, format, filter values) and its notification hooks. Each one
// answers from the grid's settings and then lets the application's event change the answer; a
// descendant may override them.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/PlusRichEdit.h"
#include "components/grid/TextRoutines.h"

#include <algorithm>

// ---------------------------------------------------------------- cell questions

void TPlusStringGrid::GetCellFormat(int col, int row, TFont* font, TBrush* brush, TColor& colorTo,
                                    TColor& mirrorColor, TColor& mirrorColorTo, TAlignment& alignment,
                                    TVAlignment& vAlignment, bool& wordWrap, TCellGradientDirection& gradientDirection)
{
    TGridDrawState state;
    GetCellColors(col, row, state, false, false, true, brush, colorTo, mirrorColor, mirrorColorTo, font, alignment,
                  vAlignment, wordWrap, gradientDirection);
    // a new cell record keeps no colour that comes from the grid rather than from the cell
    if (IsFixedCell(col, row) || st_->bands_->Active() || st_->backGround_->IsGradient() ||
        state.Contains(gdSelected)) {
        brush->Color = clNone;
        colorTo = clNone;
    }
}

// The event takes the row before the column, the reverse of this method. Both are plain ints, so a
// swap here would compile and ask about the wrong cell.
void TPlusStringGrid::DoCanEditCell(int col, int row, bool& canEdit)
{
    if (OnCanEditCell)
        OnCanEditCell(this, row, col, canEdit);
}

// Works out a first answer from the base cell's record, then lets DoCanEditCell change it, so a
// handler can allow a read-only cell or refuse a writable one. A cell without a record starts as
// editable.
bool TPlusStringGrid::CanEditCell(int col, int row)
{
    bool canEdit = true;
    const TPoint base = BaseCellOf(col, row);
    if (const TCellProperties* record = CellProperties(base.X, base.Y)) {
        canEdit = !record->ReadOnly;
        if (!Options().Contains(goEditing) && !AlwaysEditing && !st_->mouseActions_->RangeSelectAndEdit)
            canEdit = false;
    }
    // The limit counts hidden columns too: with ColCount() 5 and HiddenColCount 2, columns 0 to 6
    // reach the event. A base column beyond that is answered with true, whatever its record said.
    if (base.X < ColCount() + HiddenColCount)
        DoCanEditCell(base.X, base.Y, canEdit);
    else
        canEdit = true;
    return canEdit;
}

// Tests the grid-wide editing settings before the cell. With all three off the answer is false and
// the event is not raised, so a handler cannot open a cell in a grid that does not edit.
bool TPlusStringGrid::CanEditCellAt(int col, int row)
{
    if (!Options().Contains(goEditing) && !st_->mouseActions_->RangeSelectAndEdit && !AlwaysEditing)
        return false;
    return CanEditCellQuery(col, row);
}

// The event is asked before the fixed test, so handlers also hear about fixed cells, but their
// true cannot make one editable. Negative indexes are refused before BaseCellOf sees them.
bool TPlusStringGrid::CanEditCellQuery(int col, int row)
{
    if (col < 0 || row < 0)
        return false;
    const TPoint base = BaseCellOf(col, row);
    const bool allow = CanEditCell(base.X, base.Y);
    return allow && !DoIsFixedCell(RealColIndex(base.X), base.Y);
}

void TPlusStringGrid::DoSearchFooterAction(const String& value, int col, int row, TSearchAction action)
{
    if (OnSearchFooterAction)
        OnSearchFooterAction(this, value, col, row, action);
}

void TPlusStringGrid::DoButtonClick(int col, int row)
{
    if (OnButtonClick)
        OnButtonClick(this, col, row);
}

// Three events refine one hint in turn: the plain text, which is also copied to the office hint's
// notes, then a wide text that replaces it unless empty, then the office hint object itself. An
// OnOfficeHint handler therefore finds the notes already filled by OnGridHint.
void TPlusStringGrid::DoGridHint(int row, int col, WideString& wideHint, String& hint)
{
    if (OnGridHint) {
        OnGridHint(this, row, col, hint);
        st_->officeHint_->Notes()->SetText(hint);
    }
    if (OnGridWideHint) {
        OnGridWideHint(this, row, col, wideHint);
        if (!wideHint.empty())
            hint = EncodeWideCellText(wideHint);
    }
    if (OnOfficeHint)
        OnOfficeHint(this, col, row, st_->officeHint_.get());
}

void TPlusStringGrid::DoGetCellPrintColor(int col, int row, TGridDrawState state, TBrush* brush, TFont* font)
{
    if (OnGetCellPrintColor)
        OnGetCellPrintColor(this, row, col, state, brush, font);
}

void TPlusStringGrid::DoGetCellPrintBorder(int col, int row, TPen* pen, TCellBorders& borders)
{
    if (OnGetCellPrintBorder)
        OnGetCellPrintBorder(this, row, col, pen, borders);
}

void TPlusStringGrid::DoGetAlignment(int col, int row, TAlignment& hAlign, TVAlignment& vAlign)
{
    if (col == 0 && st_->mouseActions_->HotmailRowSelect())
        hAlign = taCenter;
    if (OnGetAlignment)
        OnGetAlignment(this, row, col, hAlign, vAlign);
}

void TPlusStringGrid::DoIsPasswordCell(int col, int row, bool& isPassword)
{
    if (OnIsPasswordCell)
        OnIsPasswordCell(this, row, col, isPassword);
}

bool TPlusStringGrid::IsPasswordCell(int col, int row)
{
    bool isPassword = false;
    DoIsPasswordCell(col, row, isPassword);
    return isPassword;
}

void TPlusStringGrid::DoGetWordWrap(int col, int row, bool& wordWrap)
{
    if (OnGetWordWrap)
        OnGetWordWrap(this, col, row, wordWrap);
}

bool TPlusStringGrid::HasComboBox(int col, int row)
{
    // A handler's answer is final: it starts from false, and neither DropDownAlwaysVisible nor the
    // editor kind is looked at.
    if (OnHasComboBox) {
        bool has = false;
        OnHasComboBox(this, col, row, has);
        return has;
    }
    if (!DropDownAlwaysVisible)
        return false;
    TEditorType editor = DefaultEditor;
    GetEditorType(col, row, editor);
    return editor == edComboEdit || editor == edComboList || editor == edUniComboEdit || editor == edUniComboList;
}

bool TPlusStringGrid::HasSpinEdit(int col, int row)
{
    if (OnHasSpinEdit) {
        bool has = false;
        OnHasSpinEdit(this, col, row, has);
        return has;
    }
    // The column here is a real index, while IsFixedCell is given the display one, hence the
    // conversion. Fixed cells show no spin buttons unless the event above asks for them.
    if (!DropDownAlwaysVisible || IsFixedCell(RealToDisplayColumn(col), row))
        return false;
    TEditorType editor = DefaultEditor;
    QueryEditorType(col, row, editor);
    return editor == edSpinEdit || editor == edFloatSpinEdit || editor == edTimeSpinEdit || editor == edDateSpinEdit;
}

namespace {

// A value with a blank inside is offered by its text and filtered on the quoted text.
// A value as the filter list holds it: a value with a blank is matched as a quoted phrase.
// A value of the filter list: without the search's highlight marks; a value with a blank names
// its quoted condition; a wide value stands as it is (its bytes are no text to split).
String FilterListEntry(String text)
{
    if (text.find("<hi>") != String::npos || text.find("<HI>") != String::npos)
        text = RemoveHighlightTags(text, "hi");
    if (IsWideCellText(text))
        return text;
    // New York becomes New York="New York", the name and its condition joined by an equals sign;
    // Oslo stays as it is.
    return text.find(' ') != String::npos ? text + "=\"" + text + "\"" : text;
}

} // namespace

// The list is rebuilt from nothing on each call, then handed to OnGetColumnFilter, which has the
// last word; the result says whether there is anything to show. With automatic filling off, or for
// a fixed column, the event receives an empty list.
bool TPlusStringGrid::BuildColumnFilterList(int col)
{
    st_->filterValues_->Clear();
    if (st_->filterDropDownAuto_ && col >= FixedCols()) {
        // the column's distinct values in order, the first of values equal but for case kept:
        // one sort of them all, so that a column of a million different values lists at once
        std::vector<String> values;
        // Ten rows with one fixed and one footer reserve 8 places plus one per hidden row. The max
        // keeps a grid with fewer rows than its fixed ones from turning a negative count into a
        // huge size_t.
        values.reserve(size_t(std::max(0, RowCount() - st_->fixedFooters_ - FixedRows())) + st_->hiddenRows_.size());
        for (int r = FixedRows(); r <= RowCount() - st_->fixedFooters_ - 1; ++r)
            values.push_back(FilterListEntry(Trim(GetCellText(col, r))));
        // Hidden rows count as well, so a value whose rows are all hidden stays on offer. A row
        // with too few strings gives an empty value.
        for (const TGridItem* item : st_->hiddenRows_)
            values.push_back(
                FilterListEntry(col >= 0 && col < item->Items->Count() ? item->Items->Strings(col) : String()));
        const bool matchCase = st_->filterValues_->CaseSensitive;
        auto compare = [matchCase](const String& a, const String& b) {
            return matchCase ? CompareStr(a, b) : CompareText(a, b);
        };
        // The sort must be stable for the first spelling to win: with case ignored, Oslo before
        // oslo in the rows leaves Oslo. Shown rows were added first, so their spelling beats that
        // of hidden ones.
        std::stable_sort(values.begin(), values.end(),
                         [&](const String& a, const String& b) { return compare(a, b) < 0; });
        // unique drops equal neighbours, so it has to use the same comparison as the sort.
        values.erase(std::unique(values.begin(), values.end(),
                                 [&](const String& a, const String& b) { return compare(a, b) == 0; }),
                     values.end());
        // Sorting is off because the values arrive in order and the FilterDropDownClear entry has
        // to stay at the top; the extra place in the capacity is for it.
        st_->filterValues_->SetSorted(false);
        st_->filterValues_->SetCapacity(int(values.size()) + 1);
        if (!FilterDropDownClear.empty())
            st_->filterValues_->Add(FilterDropDownClear);
        for (const String& v : values)
            st_->filterValues_->Add(v);
    }
    if (OnGetColumnFilter)
        OnGetColumnFilter(this, col, st_->filterValues_.get());
    return st_->filterValues_->Count() > 0;
}

// ---------------------------------------------------------------- date picker editors

void TPlusStringGrid::DateTimePickerChange(TDateTime dateTime)
{
    if (OnDateTimeChange)
        OnDateTimeChange(this, Col(), Row(), dateTime);
}

void TPlusStringGrid::DatePickerChange(bool showsTime, TDateTime value)
{
    if (OnEditChange)
        OnEditChange(this, Col(), Row(), showsTime ? TimeToStr(value) : DateToStr(value));
}

bool TPlusStringGrid::DatePickerCloseUp()
{
    if (OnDatePickerCloseUp)
        OnDatePickerCloseUp(this, Row(), Col());
    return st_->mouseActions_->DirectDateClose;
}

void TPlusStringGrid::DatePickerDropDown()
{
    if (OnDatePickerDropDown)
        OnDatePickerDropDown(this, Row(), Col());
}

// ---------------------------------------------------------------- notifications

void TPlusStringGrid::SelectionChanged(int left, int top, int right, int bottom)
{
    if (Look() == glVista || Look() == glWin7 || Look() == glOffice2007) {
        const TGridRect s = Selection();
        InvalidateCellRect(s.Left, s.Top, s.Right, s.Bottom);
    }
    if (SelectionRectangle())
        Invalidate();
    if (OnSelectionChanged)
        OnSelectionChanged(this, left, top, right, bottom);
}

void TPlusStringGrid::AutoInsertRow(int row)
{
    // Chooses by nodes: none means a plain insert; with nodes, a parent of -1 marks a row that
    // belongs to no node.
    if (NodeCount <= 0)
        InsertRows(row, 1, true);
    else if (GetParentNode(RealToDisplayRow(row)) == -1)
        InsertRowOutsideNodes(row);
    else
        InsertRowInNode(row, 0);
}

// With nodes the row's parent decides how it is removed. Without them the last data row is emptied
// instead, unless FixedRowAlways is set: RowCount() 3 with one fixed row and one footer leaves 1,
// so ClearRows runs.
void TPlusStringGrid::AutoDeleteRow(int row)
{
    if (NodeCount > 0 && GetParentNode(row) == -1)
        RemoveRowOutsideNodes(row);
    else if (NodeCount > 0)
        RemoveRowInNode(row);
    else if (RowCount() - FixedRows() - st_->fixedFooters_ == 1 && !FixedRowAlways)
        ClearRows(row, 1);
    else
        RemoveRows(row, 1);
    if (OnAutoDeleteRow)
        OnAutoDeleteRow(this, row);
}

void TPlusStringGrid::FilterDone()
{
    if (OnFilterDone)
        OnFilterDone(this);
}

void TPlusStringGrid::GetCalcCellText(int col, int row, String& text)
{
    text = GetCellText(col, row);
}

String TPlusStringGrid::GetFormattedCellText(int col, int row)
{
    if (col < 0 || row < 0)
        return String();
    String text = GetCellText(col, row);
    if (IsPasswordCell(col, row))
        text = String(text.size(), PasswordChar);
    return text;
}

void TPlusStringGrid::SaveCellText(int col, int row, String& text)
{
    text = ExportDisplayText ? GetFormattedCellText(col, row) : GetRawCell(col, row);
    // A check box cell with no text of its own is written as its check text. The state is looked
    // up by real row, the texts by the row as given.
    if (text.empty() && GetCellType(col, row) == ctCheckBox) {
        text = GetCheckBoxState(col, DisplayToRealRow(row)) ? GetCheckTrue(col, row) : GetCheckFalse(col, row);
    }
    switch (GetCellTextKind(text, true)) {
    case ctkHtml:
        if (!ExportHTMLTags)
            text = HtmlToPlainText(text);
        break;
    case ctkRtf:
        if (ExportRTFLineBreaksOnly) {
            String plain;
            for (char c : text)
                if (c != '\r' && c != '\n')
                    plain += c;
            text = plain;
        } else {
            LoadRichEditFromCell(col, row, GetRichEditRenderer());
            text = GetRichEditRenderer()->Text();
        }
        break;
    default:
        break;
    }
    // The event comes last and sees the converted text, so what it sets is what the caller
    // receives.
    if (OnSaveCell)
        OnSaveCell(this, col, row, text);
}
