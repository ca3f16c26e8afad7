// The string grid and the system clipboard: copy, cut and paste of cell rectangles as TAB text,
// rich text and the binary cell stream, and the smart fill of a selection after a paste.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/TextRoutines.h"

#include "platform/framework/Clipbrd.h"
#include "platform/win/WinClipboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char kRtfFormatName[] = "Rich Text Format";
const char kCellsFormatName[] = "TPlusStringGrid Cells";

bool Holds(const String& text, const char* part) { return text.find(part) != String::npos; }

bool IsCheckType(TCellType type) { return type == ctCheckBox || type == ctDataCheckBox; }

// Puts a copy of bytes (and a zero when asked) on the open clipboard under the format; the
// block is freed when the clipboard does not take it.
void PutBlock(UINT format, const char* bytes, size_t size, bool zero, UINT flags)
{
    HGLOBAL block = GlobalAlloc(flags, size + (zero ? 1 : 0));
    if (!block)
        return;
    auto* p = static_cast<char*>(GlobalLock(block));
    if (size)
        std::memcpy(p, bytes, size);
    if (zero)
        p[size] = '\0';
    GlobalUnlock(block);
    if (!SetClipboardData(format, block))
        GlobalFree(block);
}

// The bytes of a clipboard block up to its first zero byte (the whole block without one).
String BlockText(HGLOBAL block)
{
    const char* p = static_cast<const char*>(GlobalLock(block));
    if (!p)
        return String();
    const size_t size = GlobalSize(block);
    const size_t n = strnlen(p, size);
    String text(p, n);
    GlobalUnlock(block);
    return text;
}

// The end of a quoted field that opens at `open` (a double quote at a field's start): the index
// of its closing quote, the first quote not doubled, when a TAB, a line break or the end of the
// text follows it; npos when there is none (the field is then taken as it stands). The search
// stops at the first quote that is not doubled.
size_t ClipboardQuotedFieldEnd(const String& text, size_t open)
{
    for (size_t i = text.find('"', open + 1); i != String::npos; i = text.find('"', i + 2)) {
        if (i + 1 < text.size() && text[i + 1] == '"')
            continue;
        const size_t after = i + 1;
        if (after == text.size() || text[after] == '\t' || text[after] == '\r' || text[after] == '\n')
            return i;
        return String::npos;
    }
    return String::npos;
}

// Splits clipboard text into rows and fields as spreadsheets write it: TAB ends a field; CR LF,
// LF and CR each end a row (programs differ in what they write). A field that starts with a
// double quote and has its closing quote (see ClipboardQuotedFieldEnd) is quoted: it keeps TABs
// and line breaks, and a doubled quote in it stands for one. Any other field is taken as it
// stands. Each search only goes forward, so splitting a whole text costs about its length.
class ClipboardRowSplitter {
public:
    explicit ClipboardRowSplitter(const String& text) : text_(text) {}

    // The fields of the row that starts at `pos`, quoted ones unquoted; `next` is where the
    // following row starts, npos when the row ends the text without a line break. `end` is where
    // the row's text ends.
    std::vector<String> Row(size_t pos, size_t& next, size_t& end)
    {
        std::vector<String> fields;
        size_t i = pos;
        for (;;) {
            String field;
            if (i < text_.size() && text_[i] == '"') {
                const size_t close = ClipboardQuotedFieldEnd(text_, i);
                if (close != String::npos) {
                    field.reserve(close - i);
                    for (size_t k = i + 1; k < close; ++k) {
                        field += text_[k];
                        if (text_[k] == '"')
                            ++k; // a doubled quote stands for one
                    }
                    // the quoted multi-line form keeps its line breaks as byte 11
                    VTabToLineBreaks(field);
                    i = close + 1;
                    fields.push_back(std::move(field));
                    if (EndsRowAt(i, next, end))
                        return fields;
                    ++i; // the TAB
                    continue;
                }
            }
            size_t stop = i;
            while (stop < text_.size() && text_[stop] != '\t' && text_[stop] != '\r' && text_[stop] != '\n')
                ++stop;
            fields.push_back(text_.substr(i, stop - i));
            i = stop;
            if (EndsRowAt(i, next, end))
                return fields;
            ++i;
        }
    }

private:
    // Whether the row ends at i (a line break or the end of the text, not a TAB); then next and end.
    bool EndsRowAt(size_t i, size_t& next, size_t& end) const
    {
        if (i < text_.size() && text_[i] == '\t')
            return false;
        end = i;
        if (i >= text_.size()) {
            next = String::npos;
            return true;
        }
        next = i + 1;
        if (text_[i] == '\r' && next < text_.size() && text_[next] == '\n')
            ++next;
        return true;
    }

    const String& text_;
};

// A cell's text as one field of copied text: a text that holds a TAB, a line break or a double
// quote goes in double quotes with its quotes doubled, as spreadsheets write and read it; any
// other text stays as it is.
void QuoteClipboardField(String& v)
{
    if (v.find_first_of("\t\r\n\"") == String::npos)
        return;
    String quoted;
    quoted.reserve(v.size() + 2);
    quoted += '"';
    for (char c : v) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    v = std::move(quoted);
}

} // namespace


String TPlusStringGrid::GetCellPlainText(int col, int row)
{
    return HtmlToPlainText(GetCellText(col, row));
}

// ---------------------------------------------------------------- copy

String TPlusStringGrid::CellRectAsText(const TGridRect& rect, bool disjunct)
{
    return CellRectAsText(rect, disjunct, false);
}

String TPlusStringGrid::CellRectAsText(const TGridRect& rect, bool disjunct, bool utf8)
{
    const TMouseActions& ma = *st_->mouseActions_;
    String out;
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
        NotifyProgress(1, r);
        if (disjunct && ma.DisjunctRowSelect() && !ma.DisjunctColSelect() &&
            !GetRowSelected(ma.RowSelectPersistent ? DisplayToRealRow(r) : r))
            continue;
        for (int c = rect.Left; c <= rect.Right; ++c) {
            if (disjunct && ma.DisjunctColSelect() && !GetColSelected(c))
                continue;
            String v;
            SaveCellText(DisplayToRealColumn(c), r, v);
            bool inUtf8 = false;
            if (v.size() >= 2 && v[0] == '|' && v[1] == '\\') {
                inUtf8 = utf8;
                v = utf8 ? CellTextToUtf8(v) : WideToString(DecodeWideCellText(v));
            }
            if (!st_->navigation_->CopyHTMLTagsToClipboard && (Holds(v, "</") || Holds(v, "<B") || Holds(v, "<I"))) {
                v = GetCellPlainText(DisplayToRealColumn(c), r);
                inUtf8 = false;
            } else if (Holds(v, "{\\")) {
                const String rich = GetCellText(DisplayToRealColumn(c), r);
                v = utf8 ? RichTextToPlainUtf8(rich) : RichTextToPlainText(rich);
                inUtf8 = utf8;
            }
            if (Multilinecells && Holds(v, "\r") && ClipboardQuoteMultiLine)
                QuoteMultiLineText(v); // its own quoted form: line breaks as byte 11
            else
                QuoteClipboardField(v);
            if (utf8 && !inUtf8)
                v = StringToUtf8(v);
            out += v;
            if (c < rect.Right)
                out += '\t';
        }
        if (rect.Top < rect.Bottom)
            out += "\r\n";
    }
    return out;
}

void TPlusStringGrid::CopyCellRectToClipboard(const TGridRect& rect, bool disjunct)
{
    ClipboardOrigin = TPoint(rect.Left, rect.Top);
    NotifyProgress(0, -1);
    // the text goes out in Unicode, so that wide cells keep every character
    const WideString text = Utf8ToWide(CellRectAsText(rect, disjunct, true));
    Clipboard()->SetBuffer(CF_UNICODETEXT, text.c_str(), int(text.size() + 1) * 2);
    if (st_->navigation_->AllowRTFClipboard)
        CopyCellRTFToClipboard(rect.Left, rect.Top);
    if (st_->navigation_->AllowFmtClipboard)
        CopyCellStreamToClipboard(rect);
    NotifyProgress(2, -1);
}

void TPlusStringGrid::CopyCellRTFToClipboard(int col, int row)
{
    const String text = GetCellText(col, row);
    if (!Holds(text, "{\\"))
        return;
    if (!OpenClipboard(Handle()))
        return;
    PutBlock(RegisterClipboardFormat(kRtfFormatName), text.data(), text.size(), true, GMEM_MOVEABLE);
    CloseClipboard();
}

void TPlusStringGrid::CopyCellStreamToClipboard(const TGridRect& rect)
{
    TMemoryStream stream;
    WriteBinaryCellStream(TRect(rect.Left, rect.Top, rect.Right, rect.Bottom), &stream);
    if (!OpenClipboard(Handle()))
        return;
    PutBlock(RegisterClipboardFormat(kCellsFormatName), stream.Bytes().data(), stream.Bytes().size(), false,
             GMEM_MOVEABLE | GMEM_DDESHARE);
    CloseClipboard();
}

void TPlusStringGrid::ExpandSelectionToMergedCells()
{
    TGridRect s = Selection();
    const TGridRect old = s;
    if (InMergedRange(s.Left, s.Top)) {
        const TPoint base = BaseCellOf(s.Left, s.Top);
        s.Left = std::min(s.Left, base.X);
        s.Top = std::min(s.Top, base.Y);
    }
    if (InMergedRange(s.Right, s.Bottom)) {
        const TPoint base = BaseCellOf(s.Right, s.Bottom);
        const TPoint span = MergeSpanOf(s.Right, s.Bottom);
        s.Right = std::max(s.Right, base.X + span.X);
        s.Bottom = std::max(s.Bottom, base.Y + span.Y);
    }
    if (!(s == old))
        SetSelection(s);
}

namespace {

TGridRect GridRect(int left, int top, int right, int bottom)
{
    TGridRect r;
    r.Left = left;
    r.Top = top;
    r.Right = right;
    r.Bottom = bottom;
    return r;
}

} // namespace

void TPlusStringGrid::CopySelectionToClipboard()
{
    ExpandSelectionToMergedCells();
    const TMouseActions& ma = *st_->mouseActions_;
    if (ma.DisjunctRowSelect()) {
        if (st_->navigation_->AllowFmtClipboard)
            CopyCellRectToClipboard(Selection(), false);
        else
            CopyCellRectToClipboard(GridRect(TBaseGrid::FixedCols(), SaveFixedCells ? 0 : TBaseGrid::FixedRows(),
                                             ColCount() - st_->fixedRightCols_ - 1,
                                             RowCount() - (SaveFixedCells ? 0 : st_->fixedFooters_) - 1),
                                    true);
    } else if (ma.DisjunctColSelect() && !st_->navigation_->AllowFmtClipboard) {
        CopyCellRectToClipboard(SaveFixedCells ? GridRect(0, 0, ColCount() - 1, RowCount() - 1)
                                               : GridRect(TBaseGrid::FixedCols(), TBaseGrid::FixedRows(),
                                                          ColCount() - st_->fixedRightCols_ - 1,
                                                          RowCount() - st_->fixedFooters_ - 1),
                                true);
    } else {
        CopyCellRectToClipboard(Selection(), false);
    }
    LastCopyWasCopy = true;
}

void TPlusStringGrid::CopyWholeGridToClipboard()
{
    if (SaveFixedCells)
        CopyCellRectToClipboard(GridRect(0, 0, ColCount() - 1, RowCount() - 1), false);
    else
        CopyCellRectToClipboard(GridRect(TBaseGrid::FixedCols(), TBaseGrid::FixedRows(),
                                         ColCount() - st_->fixedRightCols_ - 1, RowCount() - st_->fixedFooters_ - 1),
                                false);
    LastCopyWasCopy = true;
}

void TPlusStringGrid::CutSelectionToClipboard()
{
    const TGridRect r = Selection();
    CopySelectionToClipboard();
    const TMouseActions& ma = *st_->mouseActions_;
    if (ma.DisjunctRowSelect()) {
        for (int row = TBaseGrid::FixedRows(); row < RowCount(); ++row)
            if (GetRowSelected(ma.RowSelectPersistent ? DisplayToRealRow(row) : row)) {
                ClearRows(row, 1);
                if (ShowModified()->Enabled)
                    SetRowModified(row, true);
            }
    } else if (ma.DisjunctColSelect()) {
        for (int col = TBaseGrid::FixedCols(); col < ColCount(); ++col)
            if (GetColSelected(col))
                ClearCols(col, 1);
    } else {
        const TGridRect s = Selection();
        TPlusGridUndoRedo* undo = UndoRedo();
        if (undo)
            undo->BeginSequence();
        for (int c = s.Left; c <= s.Right; ++c)
            for (int row = s.Top; row <= s.Bottom; ++row) {
                const int real = DisplayToRealColumn(c);
                if (CanEditCell(real, row) || st_->navigation_->AllowClipboardAlways) {
                    if (undo)
                        undo->AddChange(real, row, GetCellText(real, row), "");
                    SetCellText(real, row, "");
                }
            }
        if (ShowModified()->Enabled)
            for (int row = s.Top; row <= s.Bottom; ++row)
                SetRowModified(row, true);
        if (undo)
            undo->EndSequence();
        if (st_->navigation_->AllowFmtClipboard)
            ClearCellPropertiesRange(s.Left, s.Top, s.Right, s.Bottom);
    }
    LastCopyWasCopy = false;
    if (OnCellsChanged)
        OnCellsChanged(this, TRect(r.Left, r.Top, r.Right, r.Bottom));
    if (HiddenColCount > 0)
        Invalidate();
}

// ---------------------------------------------------------------- paste

bool TPlusStringGrid::CanPasteCellStream()
{
    return st_->navigation_->AllowFmtClipboard;
}

void TPlusStringGrid::CellsPasted(TPoint, const TGridRect& target, bool)
{
    if (ShowModified()->Enabled)
        for (int r = target.Top; r <= target.Bottom; ++r)
            SetRowModified(r, true);
}

void TPlusStringGrid::SetPastedCellText(int col, int row, const String& text)
{
    const int real = DisplayToRealColumn(col);
    if (TPlusGridUndoRedo* undo = UndoRedo())
        undo->AddChange(real, row, GetCellText(real, row), text);
    if (IsCheckType(GetCellType(real, row)))
        SetCheckBoxState(real, row, text == CheckTrueText);
    else
        SetCellText(real, row, text);
    if (real != col)
        RepaintCell(col, row);
}

int TPlusStringGrid::PasteClipboardAtCell(int col, int row, int& rows, int& cols)
{
    st_->pasteEndedWithRowBreak_ = false;
    rows = 0;
    cols = 0;
    const UINT cellsFormat = RegisterClipboardFormat(kCellsFormatName);
    if (CanPasteCellStream() && IsClipboardFormatAvailable(cellsFormat)) {
        if (!OpenClipboard(Handle()))
            return 0;
        BeginPaste();
        TMemoryStream stream;
        HGLOBAL block = GetClipboardData(cellsFormat);
        const void* p = block ? GlobalLock(block) : nullptr;
        if (p) {
            stream.WriteBuffer(p, long(GlobalSize(block)));
            GlobalUnlock(block);
        }
        CloseClipboard();
        int result = 0;
        try {
            stream.Seek(0, soFromBeginning);
            int headerCols = 0, headerRows = 0;
            int32_t id = 0;
            if (!ReadBinaryCellStreamHeader(&stream, headerCols, headerRows, id)) {
                EndPaste();
                return 0;
            }
            const TNavigation& nav = *st_->navigation_;
            TPlusGridUndoRedo* undo = UndoRedo();
            if (undo)
                undo->BeginSequence();
            struct SequenceEnd {
                TPlusGridUndoRedo* undo;
                ~SequenceEnd()
                {
                    if (undo)
                        undo->EndSequence();
                }
            };
            [[maybe_unused]] const SequenceEnd sequence{undo};
            if (nav.AllowClipboardRowGrow || nav.AllowClipboardColGrow || nav.ClipboardPasteAction == paInsert) {
                if (headerCols + col >= ColCount() && nav.AllowClipboardColGrow) {
                    const int before = TotalColCount();
                    SetColCount(headerCols + col);
                    // the columns go again with the paste's undo
                    if (undo && TotalColCount() > before)
                        undo->AddCols(before, TotalColCount() - before);
                }
                if (headerRows + row >= RowCount() && nav.AllowClipboardRowGrow) {
                    const int before = RowCount();
                    SetRowCount(headerRows + row);
                    // the rows go again with the paste's undo
                    if (undo)
                        undo->AddRows(before, RowCount() - before);
                }
                cols = ColCount();
                rows = RowCount();
                if (nav.ClipboardPasteAction == paInsert) {
                    const int before = RowCount();
                    InsertRows(row, headerRows);
                    // the inserted rows go again with the paste's undo, as grown ones do
                    if (undo && RowCount() > before)
                        undo->AddRows(row, RowCount() - before);
                }
            }
            // the cells the stream writes are changes of the paste's step, as the cells of a pasted
            // text are: its undo gives them back their texts (and those of rows it added, which
            // its redo adds again, their texts with them)
            const int lastCol = std::min(col + headerCols, TotalColCount()) - 1;
            const int lastRow = std::min(row + headerRows, RowCount()) - 1;
            std::vector<String> before;
            if (undo && col >= 0 && row >= 0)
                for (int r = row; r <= lastRow; ++r)
                    for (int c = col; c <= lastCol; ++c)
                        before.push_back(GetCellText(c, r));
            stream.Seek(0, soFromBeginning);
            ReadBinaryCellStream(&stream, TPoint(col, row));
            if (!before.empty()) {
                size_t k = 0;
                for (int r = row; r <= lastRow; ++r)
                    for (int c = col; c <= lastCol; ++c, ++k)
                        if (r < RowCount() && c < TotalColCount())
                            if (const String now = GetCellText(c, r); now != before[k])
                                undo->AddChange(c, r, before[k], now);
            }
            CellsPasted(id == StreamID() ? ClipboardOrigin : TPoint(-1, -1),
                        GridRect(col, row, col + headerCols - 1, row + headerRows - 1), LastCopyWasCopy);
            result = headerCols * headerRows;
        } catch (...) {
            EndPaste();
            throw;
        }
        EndPaste();
        return result;
    }
    const UINT rtfFormat = RegisterClipboardFormat(kRtfFormatName);
    if (st_->navigation_->AllowRTFClipboard && IsClipboardFormatAvailable(rtfFormat)) {
        if (!OpenClipboard(Handle()))
            return 0;
        HGLOBAL block = GetClipboardData(rtfFormat);
        const String text = block ? BlockText(block) : String();
        CloseClipboard();
        if (!block)
            return 0;
        if (CanEditCell(DisplayToRealColumn(col), row))
            SetPastedCellText(col, row, text);
        rows = 1;
        cols = 1;
        return 0;
    }
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        if (!OpenClipboard(Handle()))
            return 0;
        HGLOBAL block = GetClipboardData(CF_UNICODETEXT);
        WideString text;
        if (const auto* units = block ? static_cast<const char16_t*>(GlobalLock(block)) : nullptr) {
            text.assign(units, std::char_traits<char16_t>::length(units));
            GlobalUnlock(block);
        }
        CloseClipboard();
        if (!block)
            return 0;
        if (FitsCodePage(text))
            return PasteTextAtCell(col, row, rows, cols, WideToString(text));
        // text from another program that the code page cannot hold: its fields that do not fit
        // go into wide cells
        st_->pasteUtf8_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{st_->pasteUtf8_};
        return PasteTextAtCell(col, row, rows, cols, WideToUtf8(text));
    }
    return 0;
}

int TPlusStringGrid::PasteTextAtCell(int col, int row, int& rows, int& cols, const String& source)
{
    rows = 0;
    cols = 0;
    const TNavigation& nav = *st_->navigation_;
    if (col < 0 || row < 0 ||
        !(Options().Contains(goEditing) || nav.AllowClipboardAlways || st_->mouseActions_->RangeSelectAndEdit))
        return 0;
    const String text = source.substr(0, strnlen(source.c_str(), source.size()));
    int i = row, j = col, n = 0;
    int maxCol = col, maxRow = row;
    TPlusGridUndoRedo* undo = UndoRedo();
    if (undo)
        undo->BeginSequence();
    const int colsBefore = TotalColCount();

    auto taken = [&](int jj, int ii) {
        if (ii >= RowCount())
            return false;
        if (jj > ColCount() || (jj == ColCount() && !nav.AllowClipboardColGrow))
            return false;
        if (jj == ColCount())
            SetColCount(jj + 1);
        return CanEditCell(DisplayToRealColumn(jj), ii) || nav.AllowClipboardAlways;
    };
    auto write = [&](int jj, int ii, String field) {
        bool allow = true;
        if (st_->pasteUtf8_)
            field = OutsideTextToCellText(field, TOutsideEncoding::Utf8);
        const bool wide = field.size() >= 2 && field[0] == '|' && field[1] == '\\';
        WideString wvalue;
        if (wide) {
            wvalue = DecodeWideCellText(field);
            if (OnClipboardBeforePasteWideCell)
                OnClipboardBeforePasteWideCell(this, jj, ii, wvalue, allow);
            field = EncodeWideCellText(wvalue);
        } else if (OnClipboardBeforePasteCell) {
            OnClipboardBeforePasteCell(this, jj, ii, field, allow);
        }
        if (!allow)
            return;
        SetPastedCellText(jj, ii, field);
        maxCol = std::max(maxCol, jj);
        maxRow = std::max(maxRow, ii);
        if (wide && OnClipboardAfterPasteWideCell)
            OnClipboardAfterPasteWideCell(this, jj, ii, wvalue);
        else if (!wide && OnClipboardAfterPasteCell)
            OnClipboardAfterPasteCell(this, jj, ii, field);
    };

    // every line up to a row end is a row; the empty remainder after a final line break is a
    // line of its own whose one (empty) field is counted but not written
    ClipboardRowSplitter rowsOf(text);
    size_t pos = 0;
    for (;;) {
        size_t next, end;
        std::vector<String> fields = rowsOf.Row(pos, next, end);
        const bool hadBreak = next != String::npos;
        const bool emptyRemainder = !hadBreak && end == pos;
        st_->pasteEndedWithRowBreak_ = emptyRemainder;
        ++rows;
        NotifyPaste(3, i);
        if (end > pos && nav.ClipboardPasteAction == paInsert) {
            const int before = RowCount();
            InsertRows(i, 1);
            // the inserted row goes again with the paste's undo
            if (undo && RowCount() > before)
                undo->AddRows(i, 1);
        }
        cols = int(fields.size());
        for (size_t f = 0; f + 1 < fields.size(); ++f) {
            if (taken(j, i))
                write(j, i, fields[f]);
            ++n;
            ++j;
            if (ColCount() < j && nav.AllowClipboardColGrow)
                SetColCount(j);
        }
        const bool lastTaken = !emptyRemainder && taken(j, i);
        if (lastTaken)
            write(j, i, fields.back());
        ++n;
        if (lastTaken)
            ++j;
        if (ColCount() < j && nav.AllowClipboardColGrow)
            SetColCount(j);
        if (!hadBreak)
            break;
        pos = next;
        j = col;
        const bool remains = pos < text.size();
        if (remains)
            ++i;
        if (i == RowCount() && remains && nav.AllowClipboardRowGrow) {
            SetRowCount(RowCount() + 1);
            // the row goes again with the paste's undo
            if (undo && RowCount() == i + 1)
                undo->AddRows(i, 1);
        }
    }
    if (undo) {
        // the columns the paste added go again with its undo
        if (TotalColCount() > colsBefore)
            undo->AddCols(colsBefore, TotalColCount() - colsBefore);
        undo->EndSequence();
    }
    CellsPasted(ClipboardOrigin, GridRect(col, row, maxCol, maxRow), LastCopyWasCopy);
    CellsChanged(TRect(DisplayToRealColumn(col), row, DisplayToRealColumn(maxCol), maxRow));
    return n;
}

void TPlusStringGrid::MeasureClipboardText(const String& text, int& cols, int& rows)
{
    cols = 0;
    rows = 0;
    int nonEmpty = 0;
    ClipboardRowSplitter rowsOf(text);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next, end;
        cols = std::max(cols, int(rowsOf.Row(pos, next, end).size()));
        if (end > pos)
            ++nonEmpty;
        pos = next == String::npos ? text.size() : next;
    }
    rows = nonEmpty - 1;
}

// ---------------------------------------------------------------- paste with smart fill

bool TPlusStringGrid::SmartPasteChangeable(int c, int r, bool always)
{
    return CanEditCell(DisplayToRealColumn(c), r) || (always && st_->navigation_->AllowClipboardAlways);
}

void TPlusStringGrid::SmartPasteFillCell(const TGridRect& s, int c, int r, String value, bool eventsAlways)
{
    const bool topLeft = c == s.Left && r == s.Top;
    bool allow = true;
    if (!topLeft && OnClipboardBeforePasteCell)
        OnClipboardBeforePasteCell(this, c, r, value, allow);
    if (allow)
        SetPastedCellText(c, r, value);
    if (allow || eventsAlways) {
        CellsPasted(ClipboardOrigin, GridRect(c, r, c, r), true);
        if (!topLeft && OnClipboardAfterPasteCell)
            OnClipboardAfterPasteCell(this, c, r, value);
    }
}

void TPlusStringGrid::SmartPasteOneValue(const TGridRect& s)
{
    const int real = DisplayToRealColumn(s.Left);
    String value = GetCellText(real, s.Top);
    if (IsCheckType(GetCellType(real, s.Top)))
        value = GetCheckBoxState(real, s.Top) ? CheckTrueText : CheckFalseText;
    for (int c = s.Left; c <= s.Right; ++c)
        for (int r = s.Top; r <= s.Bottom; ++r)
            if (SmartPasteChangeable(c, r, true))
                SmartPasteFillCell(s, c, r, value, true);
}

void TPlusStringGrid::SmartPasteRepeat(const TGridRect& s, int n, bool down)
{
    const int first = down ? s.Top : s.Left;
    const int last = down ? s.Bottom : s.Right;
    for (int i = first + n; i <= last; ++i) {
        const int c = down ? s.Left : i;
        const int r = down ? i : s.Top;
        if (!SmartPasteChangeable(c, r, false))
            continue;
        String value = down ? GetCellText(DisplayToRealColumn(s.Left), r - n)
                            : GetCellText(DisplayToRealColumn(c - n), s.Top);
        bool allow = true;
        if (i != first && OnClipboardBeforePasteCell)
            OnClipboardBeforePasteCell(this, c, r, value, allow);
        if (allow) {
            SetPastedCellText(c, r, value);
            if (i != first && OnClipboardAfterPasteCell)
                OnClipboardAfterPasteCell(this, c, r, value);
        }
    }
    CellsPasted(TPoint(s.Left, s.Top),
                down ? GridRect(s.Left, s.Top + n, s.Left, s.Bottom) : GridRect(s.Left + n, s.Top, s.Right, s.Top),
                true);
}

void TPlusStringGrid::SmartPasteSeries(const TGridRect& s, int n)
{
    const bool singleCol = s.Left == s.Right;
    const bool singleRow = s.Top == s.Bottom;
    auto textAt = [&](int c, int r) { return GetCellText(DisplayToRealColumn(c), r); };
    const String t1 = textAt(s.Left, s.Top);
    const String t2 = singleRow ? textAt(s.Left + 1, s.Top) : textAt(s.Left, s.Top + 1);
    const TFormatSettings& fs = FormatSettings();
    auto dateLike = [&](const String& t) { return LooksLikeDate(t) || t.find(fs.TimeSeparator) != String::npos; };
    try {
        if (dateLike(t1) && dateLike(t2)) {
            TDateTime d = StrToDateTime(t1);
            const TDateTime d2 = StrToDateTime(t2);
            const double step = d2 - d;
            int y1, m1, dd1, y2, m2, dd2;
            DecodeDate(d, y1, m1, dd1);
            DecodeDate(d2, y2, m2, dd2);
            const bool asDate = t1.find(fs.DateSeparator) != String::npos;
            for (int c = s.Left; c <= s.Right; ++c)
                for (int r = s.Top; r <= s.Bottom; ++r) {
                    if (SmartPasteChangeable(c, r, false))
                        SmartPasteFillCell(s, c, r, asDate ? DateToStr(d) : TimeToStr(d), true);
                    d = AddDateStep(int16_t(y2 - y1), int16_t(m2 - m1), int16_t(dd2 - dd1), d, step);
                }
        } else if (t1.find(fs.DecimalSeparator) != String::npos || t2.find(fs.DecimalSeparator) != String::npos) {
            // the two numbers, written with the locale's decimal separator; a text that is none, or
            // a number beyond the range of a double, ends the series as a conversion error does
            auto number = [&](String t, double& v) {
                if (fs.DecimalSeparator != '.') {
                    if (t.find('.') != String::npos)
                        return false;
                    std::replace(t.begin(), t.end(), fs.DecimalSeparator, '.');
                }
                return ReadNumberText(t, v) == NumberRead::Ok;
            };
            double f = 0, f2 = 0;
            if (!number(t1, f) || !number(t2, f2))
                return;
            const double step = f2 - f;
            for (int c = s.Left; c <= s.Right; ++c)
                for (int r = s.Top; r <= s.Bottom; ++r) {
                    if (!std::isfinite(f))
                        return; // the series left the range of a double: no "inf" is written
                    if (SmartPasteChangeable(c, r, false))
                        SmartPasteFillCell(s, c, r, FormatFloatValue(f), false);
                    f += step;
                }
        } else {
            int v1 = 0, v2 = 0;
            if (TryStrToInt(t1, v1) && TryStrToInt(t2, v2)) {
                int64_t v = v1;
                const int64_t step = int64_t(v2) - v1;
                for (int c = s.Left; c <= s.Right; ++c)
                    for (int r = s.Top; r <= s.Bottom; ++r) {
                        if (SmartPasteChangeable(c, r, false))
                            SmartPasteFillCell(s, c, r, std::to_string(v), false);
                        v += step;
                    }
            } else {
                SmartPasteRepeat(s, n, singleCol);
            }
        }
    } catch (const EConvertError&) {
        // a series whose texts do not convert ends here; the cells written stay
    }
}

void TPlusStringGrid::PasteFromClipboard()
{
    NotifyPaste(0, -1);
    ExpandSelectionToMergedCells();
    const TGridRect s = Selection();
    int rows = 0, cols = 0;
    const int n = PasteClipboardAtCell(Options().Contains(goRowSelect) ? TBaseGrid::FixedCols() : s.Left, s.Top,
                                       rows, cols);
    const int cells = (s.Right - s.Left + 1) * (s.Bottom - s.Top + 1);
    // the cells the paste wrote: a text ending in a row break counts the empty field after it
    const int pasted = n - (st_->pasteEndedWithRowBreak_ ? 1 : 0);
    auto finish = [&] {
        NotifyPaste(2, -1);
        CellsChanged(TRect(s.Left, s.Top, s.Right, s.Bottom));
    };
    if (!st_->navigation_->AllowSmartClipboard || pasted == cells) {
        finish();
        return;
    }
    BeginPaste();
    try {
        const bool singleCol = s.Left == s.Right;
        const bool singleRow = s.Top == s.Bottom;
        if (pasted == 1 && cells > 1)
            SmartPasteOneValue(s);
        else if (pasted > 1 && (singleCol || singleRow) && cells > 1)
            SmartPasteSeries(s, pasted);
    } catch (...) {
        EndPaste();
        throw;
    }
    EndPaste();
    const bool block = s.Right > s.Left && s.Bottom > s.Top;
    if (block && rows == 1) {
        for (int r = s.Top + 1; r <= s.Bottom; ++r) {
            SetRow(r);
            int rr = 0, cc = 0;
            PasteClipboardAtCell(s.Left, r, rr, cc);
        }
        SetSelection(s);
    } else if (block && cols == 1) {
        for (int c = s.Left + 1; c <= s.Right; ++c) {
            SetCol(c);
            int rr = 0, cc = 0;
            PasteClipboardAtCell(c, s.Top, rr, cc);
        }
        SetSelection(s);
    }
    finish();
}
