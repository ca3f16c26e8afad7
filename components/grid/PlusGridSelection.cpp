// TPlusStringGrid: whether a cell counts as selected, the selection as text, the one-pixel look
// border in the non-client area, common-control notifications (date-time picker changes and
// balloon tool tips), and the never-activating pop-up form.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/PsgUni.h"

#include "platform/win/WinCommCtrl.h"

#include <cstring>

// ---------------------------------------------------------------- selection queries

TIntList* TPlusStringGrid::SelectedCells()
{
    // Made at the first request. IsCellSelected tests the pointer instead of calling this, so
    // merely asking about a cell does not create the list.
    if (!st_->selectedCells_)
        st_->selectedCells_ = std::make_unique<TIntList>(-1, -1);
    return st_->selectedCells_.get();
}

// The selection modes are tried in a fixed order: separate cells, separate rows, separate columns,
// and last the ordinary rectangle. The first mode that is on decides alone, so the rectangle is
// ignored while one of the others is active.
bool TPlusStringGrid::IsCellSelected(int col, int row)
{
    // Fixed cells are never selected, in any mode.
    if (row < TBaseGrid::FixedRows() || col < TBaseGrid::FixedCols())
        return false;
    const TMouseActions& ma = *st_->mouseActions_;
    if (ma.DisjunctCellSelect())
        return st_->selectedCells_ && st_->selectedCells_->HasValue(PackCell(col, row));
    // With RowSelectPersistent the state is looked up by the real row instead of the displayed
    // one, so the displayed row has to be translated first. SelectionAsText makes the same choice,
    // and the two must stay alike.
    if (ma.DisjunctRowSelect())
        return GetRowSelected(ma.RowSelectPersistent ? DisplayToRealRow(row) : row);
    if (ma.DisjunctColSelect())
        return GetColSelected(col);
    const TGridRect s = Selection();
    return col >= s.Left && col <= s.Right && row >= s.Top && row <= s.Bottom;
}

namespace {

bool IsRichText(const String& text)
{
    return text.find(kRtfMarker) != String::npos;
}

} // namespace

String TPlusStringGrid::SelectionAsText(bool entireRows)
{
    // A local copy, so widening it to whole rows leaves the grid's selection alone. The widened
    // range starts at column 0 and so takes in the fixed columns.
    TGridRect r = Selection();
    if (Options().Contains(goRowSelect) && entireRows) {
        r.Left = 0;
        r.Right = ColCount() - 1;
    }
    auto cellText = [&](int c, int row) {
        // Columns are walked in display order, while the text is fetched by the real column.
        String text = GetCellText(DisplayToRealColumn(c), row);
        // Rich text is flattened before the lines are counted, so both the count and the quoting
        // work on the text that is really put out.
        if (IsRichText(text))
            text = RichTextToPlainText(text);
        // Quoting keeps the line breaks inside a cell apart from those that separate rows.
        if (Multilinecells && CountTextLines(text, true) > 1 && ClipboardQuoteMultiLine)
            QuoteMultiLineText(text);
        return text;
    };
    auto rowText = [&](int row) {
        String line;
        for (int c = r.Left; c <= r.Right; ++c) {
            line += cellText(c, row);
            // Tabs stand between cells and not after the last one: three columns give a, tab, b,
            // tab, c.
            if (c < r.Right)
                line += '\t';
        }
        return line;
    };
    String out;
    const TMouseActions& ma = *st_->mouseActions_;
    if (ma.DisjunctRowSelect()) {
        // Separately selected rows can lie anywhere, so all rows below the fixed ones are searched
        // instead of the span of the rectangle. The columns still come from the rectangle.
        for (int row = TBaseGrid::FixedRows(); row < RowCount(); ++row) {
            if (!GetRowSelected(ma.RowSelectPersistent ? DisplayToRealRow(row) : row))
                continue;
            out += rowText(row);
            if (row != r.Bottom)
                out += "\r\n";
        }
        return out;
    }
    for (int row = r.Top; row <= r.Bottom; ++row) {
        out += rowText(row);
        if (row != r.Bottom)
            out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------- look border

void TPlusStringGrid::DrawLookBorder(TCanvas* canvas, int width, int height)
{
    // For looks outside this list, and for a grid without a border style or border colour or with
    // the flat setting, nothing is drawn.
    static const TGridLook kBorderLooks[] = {glSoft, glVirel, glXP, glListView, glVista, glWin7, glOffice2007};
    if (std::find(std::begin(kBorderLooks), std::end(kBorderLooks), st_->look_) == std::end(kBorderLooks) ||
        BorderStyle == bsNone || st_->borderColor_ == clNone || st_->flat_)
        return;
    // A clear brush makes Rectangle draw its outline alone; a solid one would paint over the
    // grid's contents.
    canvas->Brush->Style = bsClear;
    canvas->Pen->Width = 1;
    canvas->Pen->Style = psSolid;
    canvas->Pen->Color = st_->borderColor_;
    if (InsetLookBorder) {
        // The inset border runs one pixel inside the window's edge, and the outermost pixel is
        // then drawn in the parent's colour so that it blends into the surroundings.
        canvas->MoveTo(1, height);
        canvas->LineTo(1, 1);
        canvas->LineTo(width - 2, 1);
        canvas->LineTo(width - 2, height - 2);
        canvas->LineTo(1, height - 2);
        if (Parent()) {
            canvas->Pen->Color = Parent()->Color();
            canvas->Rectangle(0, 0, width, height);
        }
    } else if (CommonControls6) {
        canvas->Rectangle(0, 0, width, height);
    }
    canvas->Brush->Style = bsSolid;
}

void TPlusStringGrid::PaintLookBorder()
{
    if (!HandleAllocated())
        return;
    // This device context covers the whole window, including the non-client area where the border
    // lies; an ordinary client one would cut it off.
    HDC dc = GetWindowDC(Handle());
    if (!dc)
        return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    DrawLookBorder(&canvas, Width(), Height());
    // The canvas lets go of the handle before it is released, so it is not left holding a context
    // that has been given back.
    canvas.SetHandle(nullptr);
    ReleaseDC(Handle(), dc);
}

void TPlusStringGrid::WMNCPaint(TMessage& message)
{
    // The inherited painting goes first because it draws the ordinary frame, which the border then
    // covers. While updates are held back, the border is left out.
    Inherited(message);
    if (UpdateCount == 0) {
        PaintLookBorder();
        message.Result = 0;
    }
}

// ---------------------------------------------------------------- notifications

String TPlusStringGrid::BalloonCellText(int col, int row)
{
    const String raw = GetCellText(col, row);
    String text;
    // The test for HTML comes first, then rich text, then the wide-text marker. Whatever matches
    // is turned into plain text, since a tool tip would show the markup literally.
    const uint8_t kind = GetCellTextKind(raw, true);
    if (kind == 1)
        text = HtmlToPlainText(raw);
    else if (IsRichText(raw))
        text = RichTextToPlainText(raw);
    else if (raw.size() >= 2 && raw.compare(0, 2, kWideCellMarker) == 0)
        text = WideToString(DecodeWideCellText(raw));
    else
        text = raw;
    for (char& ch : text)
        if (ch == '\t')
            ch = ' ';
    // Leading line breaks are dropped so that the balloon does not open with empty lines.
    size_t start = 0;
    while (start < text.size() && (text[start] == '\r' || text[start] == '\n' || text[start] == '\t'))
        ++start;
    text.erase(0, start);
    // Longer text is cut to 1021 characters plus three dots, which makes exactly 1024.
    if (text.size() > 1024)
        text = text.substr(0, 1021) + "...";
    return text;
}

void TPlusStringGrid::WMNotify(TMessage& message)
{
    const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
    if (!header) {
        Inherited(message);
        return;
    }
    switch (header->code) {
    case DTN_DATETIMECHANGE: {
        if (OnDateTimeChange) {
            const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(message.LParam);
            const SYSTEMTIME& st = change->st;
            TDateTime value = 0;
            TDateTime time = 0;
            // The value stays 0 unless the date has no zero part and both date and time can be
            // encoded. A date-time holds days with the time as a fraction, so the two are simply
            // added.
            if (st.wYear != 0 && st.wMonth != 0 && st.wDay != 0 && TryEncodeDate(st.wYear, st.wMonth, st.wDay, value) &&
                TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, time))
                value = value + time;
            else
                value = 0;
            OnDateTimeChange(this, Col(), Row(), value);
        }
        Inherited(message);
        return;
    }
    case TTN_SHOW:
    case TTN_POP: return;
    case TTN_GETDISPINFOA: {
        if (!Balloon()->Enable())
            break;
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(message.LParam);
        // The request does not say which cell it is for, so the cell is found from where the
        // pointer is now. Outside the cells the method returns without supplying a text.
        POINT cursor{};
        GetCursorPos(&cursor);
        const TPoint at = ScreenToClient(TPoint(cursor.x, cursor.y));
        int col = -1, row = -1;
        MouseToCell(at.X, at.Y, col, row);
        if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
            return;
        const int realCol = DisplayToRealColumn(col);
        String text = BalloonCellText(realCol, row);
        String title = " ";
        int icon = 1;
        // The cell's own values go into separate variables and replace the defaults just when the
        // lookup succeeds. OnCellBalloon comes after that and sees the values chosen so far.
        int cellIcon = icon;
        String cellText, cellTitle;
        if (GetCellBalloonInfo(realCol, row, cellIcon, cellText, cellTitle)) {
            icon = cellIcon;
            text = cellText;
            title = cellTitle;
        }
        if (OnCellBalloon)
            OnCellBalloon(this, realCol, row, title, text, icon);
        BalloonCell = TPoint(realCol, row);
        // The tool tip reads the text through a pointer after this method has returned, so it must
        // live in the grid's state; a local string would be gone by then.
        st_->balloonText_ = text;
        info->lpszText = st_->balloonText_.data();
        if (title.size() > 100)
            title = title.substr(0, 97) + "...";
        BalloonToolTip.Title = title;
        BalloonToolTip.Icon = icon;
        HWND tip = header->hwndFrom;
        if (tip) {
            // A maximum width also makes the tool tip break long text into several lines.
            SendMessage(tip, TTM_SETMAXTIPWIDTH, 0, 300);
            if (Balloon()->TextColor != clNone)
                SendMessage(tip, TTM_SETTIPTEXTCOLOR, WPARAM(ColorToRGB(Balloon()->TextColor)), 0);
            if (Balloon()->BackgroundColor != clNone)
                SendMessage(tip, TTM_SETTIPBKCOLOR, WPARAM(ColorToRGB(Balloon()->BackgroundColor)), 0);
            SendMessage(tip, TTM_SETTITLEA, WPARAM(icon), LPARAM(title.c_str()));
        }
        return;
    }
    default: break;
    }
    Inherited(message);
}

// ---------------------------------------------------------------- the never-activating form

namespace {
constexpr LRESULT kNoActivate = 3; // MA_NOACTIVATE
}

TNoActiveForm::TNoActiveForm(TComponent* owner) : TForm(owner) {}

void TNoActiveForm::CreateParams(TCreateParams& params)
{
    // The base fills in the parameters first; the style is then replaced as a whole, while the
    // class style just gains a flag. CS_SAVEBITS lets the system restore what the pop-up covered
    // without repainting it.
    TForm::CreateParams(params);
    params.Style = WS_POPUP | WS_DISABLED | WS_BORDER;
    params.WindowClass.style |= CS_SAVEBITS;
}

void TNoActiveForm::WndProc(TMessage& message)
{
    // Answered without the base, so a click on the form leaves the active window as it is.
    if (message.Msg == WM_MOUSEACTIVATE) {
        message.Result = kNoActivate;
        return;
    }
    TForm::WndProc(message);
    if (message.Msg == WM_ACTIVATE)
        message.Result = 1;
}
