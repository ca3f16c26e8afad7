// Hints and balloons: the hint window that measures and draws mini-HTML and encoded wide text,
// the grid's hint over a cell (text, place, colour, window class, the cell as the area the hint
// stays for), the balloon settings with the set-up and removal of the balloon tool tip, and the
// on-screen size of a cell's graphic and the line count of a row.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/HtmlRender.h"
#include "components/grid/HtmlUtils.h"
#include "components/grid/LayeredWindows.h"

#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinToolTip.h"
#include "platform/win/WinWindow.h"

#include <algorithm>

// HintShow is where a cell's hint starts: it has BuildCellHint choose text, place and colour,
// limits the hint to the cell, and picks THTMLHintWindow for the texts that window draws itself.
// The window measures a text in ActivateHintData, and Paint reuses the decoded text and height
// from there, so measuring has to come first. The font name below is shared by both: the grid
// writes it and the window reads it. The balloon is separate and follows the Enable setting, with
// BalloonToolTip recording the state of its window.
String HintFontName;

// ---------------------------------------------------------------- hint window

THTMLHintWindow::THTMLHintWindow(TComponent* owner) : THintWindow(owner)
{
}

namespace {

// Kind 5 is the encoded wide text that has to pass through DecodeWideCellText before it can be
// measured or drawn.
bool IsWideHint(const String& hint)
{
    return GetCellTextKind(hint, true) == 5;
}

} // namespace

TSize THTMLHintWindow::Measure(const String& hint, int maxWidth)
{
    // measured on a canvas of its own: the window's image changes size when it is shown
    if (measure_.Width() < 1)
        measure_.SetSize(1, 1);
    TCanvas* canvas = measure_.Canvas();
    canvas->Font->Assign(Font());
    // Besides the size, this sets wideText_. ActivateHintData and Paint later tell the two kinds
    // of hint apart by whether it is empty.
    if (IsWideHint(hint)) {
        wideText_ = DecodeWideCellText(hint);
        if (!HintFontName.empty())
            canvas->Font->Name = HintFontName;
        // Brings the font into the device context, because the call below goes straight to GDI and
        // bypasses the canvas.
        canvas->RequiredState();
        RECT r = TRect(0, 0, maxWidth, 0);
        // With DT_CALCRECT nothing is drawn: the call sets r.right to the width of the text and
        // returns its height.
        const int h = DrawTextW(canvas->Handle(), wideText_.c_str(), int(wideText_.size()), &r,
                                DT_NOPREFIX | DT_CALCRECT | DT_SINGLELINE);
        return TSize{r.right, h};
    }
    // A wide text from an earlier hint must go, or Paint would draw it in place of the HTML.
    wideText_.clear();
    THtmlDrawArgs args;
    args.MeasureOnly = true;
    args.LinkColor = clBlue;
    THtmlDrawResult result;
    DrawHtml(canvas, hint, TRect(0, 0, maxWidth, 4096), args, result);
    return TSize{result.ExtentX, result.ExtentY};
}

TRect THTMLHintWindow::CalcHintRect(int maxWidth, const String& hint, void*)
{
    // This is the bare text size; the margins are added in ActivateHintData, which measures again.
    const TSize size = Measure(hint, maxWidth);
    return TRect(0, 0, size.cx, size.cy);
}

void THTMLHintWindow::ActivateHint(const TRect& rect, const String& hint)
{
    ActivateHintData(rect, hint, nullptr);
}

void THTMLHintWindow::ActivateHintData(const TRect& area, const String& hint, void* data)
{
    TRect rect = area;
    // Only the left and top of the area are used. The width is set to 1008 as the limit for
    // wrapping, and the final size comes from the text.
    rect.Right = rect.Left + 1008;
    const TSize size = Measure(hint, rect.Right - rect.Left);
    // Tests what Measure has just left in wideText_. An HTML text of 200 by 13 at (500, 100) gives
    // a window up to (716, 117), a wide text of that size one up to (708, 117).
    const int margin = wideText_.empty() ? 16 : 8;
    TextWidth = size.cx;
    TextHeight = size.cy;
    rect.Right = rect.Left + size.cx + margin;
    rect.Bottom = rect.Top + size.cy + 4;
    // kept on the screen: shifted left, or up, so that it ends 2 pixels inside
    const int screenWidth = Screen->Width(), screenHeight = Screen->Height();
    if (rect.Right > screenWidth) {
        // The width is kept while shifting: on a screen 600 wide, a window from 500 to 716 moves
        // to 382 to 598.
        const int w = rect.Right - rect.Left;
        rect.Right = screenWidth - 2;
        rect.Left = rect.Right - w;
    }
    if (rect.Bottom > screenHeight) {
        rect.Bottom = screenHeight - 2;
        rect.Top = rect.Bottom - size.cy - 4;
    }
    ShownRect = rect;
    THintWindow::ActivateHintData(rect, hint, data);
}

void THTMLHintWindow::Paint()
{
    TCanvas* canvas = Canvas();
    const TRect client(0, 0, Width(), Height());
    canvas->Brush->Color = Color();
    canvas->FillRect(client);
    canvas->Pen->Width = 1;
    // The light line runs along the left and top edges, the dark one along the bottom and right,
    // which gives a raised look.
    canvas->Pen->Color = cl3DLight;
    canvas->MoveTo(client.Left, client.Bottom - 2);
    canvas->LineTo(client.Left, client.Top);
    canvas->LineTo(client.Right - 1, client.Top);
    canvas->Pen->Color = cl3DDkShadow;
    canvas->MoveTo(client.Left, client.Bottom - 1);
    canvas->LineTo(client.Right - 1, client.Bottom - 1);
    // LineTo leaves out its end point, so the line aims one pixel above the top to cover the
    // corner as well.
    canvas->LineTo(client.Right - 1, client.Top - 1);
    TRect text(client.Left + 4, 0, client.Right - 4, 0);
    // Centres the measured height: a window 17 high with a text of 13 starts it at 2. The
    // rectangle gets 8 more pixels at the bottom than the text needs.
    text.Top = client.Top + (client.Bottom - client.Top - TextHeight) / 2;
    text.Bottom = text.Top + TextHeight + 8;
    canvas->Brush->Color = Color();
    canvas->Font->Color = clInfoText;
    if (!wideText_.empty()) {
        if (!HintFontName.empty())
            canvas->Font->Name = HintFontName;
        // A clear brush keeps GDI from filling behind the letters; the solid style is put back
        // afterwards for later painting.
        canvas->Brush->Style = bsClear;
        canvas->RequiredState();
        RECT r = text;
        DrawTextW(canvas->Handle(), wideText_.c_str(), int(wideText_.size()), &r, DT_NOPREFIX | DT_SINGLELINE);
        canvas->Brush->Style = bsSolid;
        return;
    }
    THtmlDrawArgs args;
    args.LinkColor = clBlue;
    THtmlDrawResult result;
    DrawHtml(canvas, Caption(), text, args, result);
}

// ---------------------------------------------------------------- balloon settings

void TBalloonSettings::SetEnable(bool value)
{
    // The event is raised on every call, even if the value stays the same. InitBalloonHints copes
    // with that through its Created flag.
    enable_ = value;
    if (OnEnableChange)
        OnEnableChange(this);
}

void TBalloonSettings::Assign(TPersistent* source)
{
    auto* o = dynamic_cast<TBalloonSettings*>(source);
    if (!o || o == this)
        return;
    TextColor = o->TextColor;
    BackgroundColor = o->BackgroundColor;
    InitialDelay = o->InitialDelay;
    AutoHideDelay = o->AutoHideDelay;
    ReshowDelay = o->ReshowDelay;
    // The field is copied directly, so OnEnableChange is not raised and no balloon is made or
    // removed by an assignment. Created is left alone, as it describes the tool tip window of this
    // object's own grid.
    enable_ = o->enable_;
}

// ---------------------------------------------------------------- the grid's hints

TBalloonSettings* TPlusStringGrid::Balloon()
{
    // Made on first use and connected to the grid, so that a later change of Enable reaches
    // BalloonSettingsChanged.
    if (!st_->balloon_) {
        st_->balloon_ = std::make_unique<TBalloonSettings>();
        st_->balloon_->OnEnableChange = [this](TObject* sender) { BalloonSettingsChanged(sender); };
    }
    return st_->balloon_.get();
}

void TPlusStringGrid::BalloonSettingsChanged(TObject*)
{
    // A change of Enable during loading creates and removes nothing.
    if (Loading())
        return;
    if (Balloon()->Enable())
        InitBalloonHints();
    else
        DoneBalloonHints();
}

void TPlusStringGrid::ShowModifiedChanged(TObject*) { RepaintCol(0); }

void TPlusStringGrid::BandsChanged(TObject*) { Invalidate(); }

void TPlusStringGrid::UnitChanged(TObject* sender, const String& newUnit)
{
    if (OnUnitChanged)
        OnUnitChanged(sender, Col(), Row(), newUnit);
}

void TPlusStringGrid::CreateBalloonToolTipWindow()
{
    // the always-tip, no-prefix balloon style, owned by the grid and kept above other windows
    ++BalloonToolTip.Creations;
    BalloonToolTip.Style = TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON;
    BalloonToolTip.ToolAdded = false;
    HWND tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, BalloonToolTip.Style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr, GetModuleHandle(nullptr), nullptr);
    BalloonToolTip.Window = tip;
    // The record follows the real outcome: without a window Exists stays false, and
    // AddBalloonToolTip and DestroyBalloonToolTipWindow then do nothing.
    BalloonToolTip.Exists = tip != nullptr;
    BalloonToolTip.Topmost =
        tip && SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TPlusStringGrid::DestroyBalloonToolTipWindow()
{
    // Makes a second call harmless, and one made when no balloon was ever created.
    if (!BalloonToolTip.Exists)
        return;
    DestroyWindow(BalloonToolTip.Window);
    BalloonToolTip.Window = nullptr;
    BalloonToolTip.Exists = false;
    BalloonToolTip.ToolAdded = false;
    ++BalloonToolTip.Destructions;
}

void TPlusStringGrid::AddBalloonToolTip(int iconType, const String&, const String& title)
{
    // the text is asked from the grid when the balloon shows, so only the title and icon stay
    if (!HandleAllocated() || !BalloonToolTip.Exists)
        return;
    TOOLINFO tool;
    // The tool is the whole grid window, named by its handle in uId. With TTF_SUBCLASS the tool
    // tip watches the window's mouse messages itself, so the grid need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hinst = GetModuleHandle(nullptr);
    tool.hwnd = Handle();
    tool.uId = UINT_PTR(Handle());
    tool.rect = ClientRect();
    tool.lpszText = LPSTR_TEXTCALLBACK;
    BalloonToolTip.ToolAdded = SendMessage(BalloonToolTip.Window, TTM_ADDTOOL, 0, LPARAM(&tool)) != 0;
    BalloonToolTip.ToolFlags = tool.uFlags;
    BalloonToolTip.ToolRect = ClientRect();
    // the title goes through a buffer of 256 characters: a longer one is cut, never overrun
    char buffer[256] = {};
    // One place is kept for the closing zero, which the zeroed buffer supplies: a title of 300
    // characters is cut to 255.
    const size_t length = std::min(title.size(), sizeof buffer - 1);
    std::copy_n(title.data(), length, buffer);
    BalloonToolTip.Title = String(buffer, length);
    // 0 to 3 are the standard icons none, information, warning and error; any other number becomes
    // none.
    BalloonToolTip.Icon = iconType >= 0 && iconType <= 3 ? iconType : 0;
    SendMessage(BalloonToolTip.Window, TTM_SETTITLE, WPARAM(BalloonToolTip.Icon), LPARAM(buffer));
}

void TPlusStringGrid::InitBalloonHints()
{
    TBalloonSettings* b = Balloon();
    // Keeps a second enabling from creating another tool tip window while one is in use.
    if (b->Created)
        return;
    b->Created = true;
    // The grid's window has to exist first: it becomes the owner of the tool tip, and
    // AddBalloonToolTip returns at once without it.
    HandleNeeded();
    CreateBalloonToolTipWindow();
    AddBalloonToolTip(3, "ToolTipText", "ToolTipText");
    HWND tip = BalloonToolTip.Window;
    // a delay of -1 keeps the tool tip's own
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, LPARAM(LOWORD(b->InitialDelay)));
    // Only the low word carries the delay, so a setting of -1 is sent as 65535.
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_RESHOW, LPARAM(LOWORD(b->ReshowDelay)));
    SendMessage(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, LPARAM(LOWORD(b->AutoHideDelay)));
    BalloonToolTip.InitialDelay = b->InitialDelay;
    BalloonToolTip.ReshowDelay = b->ReshowDelay;
    BalloonToolTip.AutoHideDelay = b->AutoHideDelay;
    // Transparency is the reverse of alpha: 55 gives 200. With 0 the balloon is opaque and the
    // layered style is not set at all.
    BalloonToolTip.Alpha = b->Transparency != 0 ? 255 - b->Transparency : 255;
    if (b->Transparency != 0)
        ShowLayeredWindowAlpha(tip, TColor(0), BYTE(BalloonToolTip.Alpha), TRect(0, 0, 100, 100));
}

void TPlusStringGrid::DoneBalloonHints()
{
    // Clearing Created afterwards lets the next enabling build a new window with the settings of
    // that moment.
    DestroyBalloonToolTipWindow();
    Balloon()->Created = false;
}

void ShowLayeredWindowAlpha(HWND wnd, TColor colorKey, BYTE alpha, const TRect& r)
{
    if (!wnd)
        return;
    // The layered style is added to those the window has and must be there before the alpha is
    // set, because Windows refuses the attributes for a window without it.
    SetWindowLong(wnd, GWL_EXSTYLE, GetWindowLong(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    CallSetLayeredWindowAttributes(wnd, COLORREF(colorKey), alpha, LWA_ALPHA);
    HDC screen = GetDC(nullptr);
    HDC own = GetDC(wnd);
    POINT source{r.Left, r.Top};
    SIZE size{r.Right - r.Left, r.Bottom - r.Top};
    BLENDFUNCTION blend{};
    CallUpdateLayeredWindow(wnd, screen, nullptr, &size, own, &source, COLORREF(colorKey), &blend, ULW_ALPHA);
    // Each device context is released with the same window argument it was obtained with.
    ReleaseDC(wnd, own);
    ReleaseDC(nullptr, screen);
}

bool TPlusStringGrid::HintShow(THintInfo& info)
{
    // Passed through a global because the hint window is created elsewhere and knows nothing of
    // the grid's font.
    HintFontName = Font()->Name;
    bool canShow = true;
    BuildCellHint(info.HintStr, canShow, info);
    int col = -1, row = -1;
    MouseToCell(info.CursorPos.X, info.CursorPos.Y, col, row);
    // the hint stays while the mouse is on this cell; another cell asks again
    if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount())
        info.CursorRect = CellRect(col, row);
    if (!canShow || info.HintStr.empty())
        return false;
    // The kind is taken from the final text, after OnGridHint may have replaced it. For other
    // kinds the window class already in info stays.
    const uint8_t kind = GetCellTextKind(info.HintStr, true);
    if (UseInternalHintClass && (kind == 1 || kind == 5))
        info.HintWindowClass = [](TComponent* owner) -> THintWindow* { return new THTMLHintWindow(owner); };
    return true;
}

// ---------------------------------------------------------------- cell hints and graphic sizes

namespace {

// Check boxes and radio buttons in cells are drawn this many pixels square.
constexpr int kCheckSize = 15;
constexpr int kRadioSize = 10;

} // namespace

void TPlusStringGrid::BuildCellHint(String& hintStr, bool& /*canShow*/, THintInfo& info)
{
    int col = -1, row = -1;
    MouseToCell(info.CursorPos.X, info.CursorPos.Y, col, row);
    if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount()) {
        HintCell = TPoint(col, row);
        const TRect r = MergedCellRect(col, row);
        const int realCol = DisplayToRealColumn(col);
        // The default place is below the cell at the mouse's x. The sources that follow are tried
        // in turn, and each that applies overwrites the text of the one before: comment, cell
        // text, text too large for its cell, and finally the event.
        TPoint at(info.CursorPos.X, r.Bottom + 6);
        const TCellGraphic* graphic = GetCellGraphicOf(realCol, row);
        if (graphic && graphic->CellType == ctComment) {
            hintStr = graphic->CellText;
            at = TPoint(r.Right, r.Top);
        }
        const String raw = Cells(realCol, row);
        const bool html = EnableHTML && GetCellTextKind(raw, true) == ctkHtml;
        // Cell texts are offered for data cells only; fixed rows and columns, the fixed columns on
        // the right and the footers are left out.
        if (HintShowCells && col >= TBaseGrid::FixedCols() && row >= TBaseGrid::FixedRows() &&
            col < ColCount() - st_->fixedRightCols_ && row < RowCount() - st_->fixedFooters_) {
            at.Y = r.Top;
            hintStr = HTMLHint ? raw : HtmlToPlainText(raw);
        }
        if (HintShowLargeText) {
            TBitmap measure;
            measure.SetSize(1, 1);
            // Fixed rows are measured in their own font, since unlike the cell hint above this one
            // covers them too.
            measure.Canvas()->Font->Assign(row < TBaseGrid::FixedRows() ? FixedFont() : Font());
            const String plain = HtmlToPlainText(raw);
            // The offset counts on both sides: a text 90 wide with an XYOffset.X of 2 needs 94, so
            // a cell 92 wide gets the hint.
            const int textWidth = measure.Canvas()->TextWidth(plain) + 2 * XYOffset.X;
            const int textHeight = measure.Canvas()->TextHeight(plain.empty() ? "gh" : plain) * CountTextLines(plain, true);
            if (!plain.empty() && (r.Width() < textWidth || r.Height() < textHeight)) {
                at.Y = r.Top;
                hintStr = html && !HTMLHint ? plain : raw;
            }
        }
        // The handler has the last word. If it empties the text, HintShow reports that there is no
        // hint.
        if (OnGridHint)
            OnGridHint(this, row, realCol, hintStr);
        info.HintPos = ClientToScreen(at);
    }
    info.HintColor = HintColor;
}

void TPlusStringGrid::GetCellGraphicSize(int col, int row, TPoint& size)
{
    size = TPoint(0, 0);
    TCellGraphic* g = GetCellGraphicOf(col, row);
    if (!g)
        return;
    const String text = Cells(col, row);
    // A graphic beside the text takes only width from it and one above or below only height, so
    // the other measure stays 0. A bitmap of 16 by 16 before a text gives (16, 0), and in a cell
    // without text (16, 16).
    const bool beside = g->CellHAlign == haBeforeText || g->CellHAlign == haAfterText;
    const bool overUnder = g->CellVAlign == vaUnderText || g->CellVAlign == vaAboveText;
    TBitmap measure;
    measure.SetSize(1, 1);
    TCanvas* canvas = measure.Canvas();
    canvas->Font->Assign(Font());
    const TRect cell = MergedCellRect(RealToDisplayColumn(col), row);
    switch (g->CellType) {
    case ctBitmap:
        if (auto* bitmap = dynamic_cast<TBitmap*>(g->CellData)) {
            size.X = beside || text.empty() ? bitmap->Width() : 0;
            size.Y = overUnder || text.empty() ? bitmap->Height() : 0;
        }
        break;
    case ctImageList:
    case ctDataImage:
        if (GridImages) {
            size.X = beside || text.empty() ? GridImages->Width() : 0;
            size.Y = overUnder || text.empty() ? GridImages->Height() : 0;
        }
        break;
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox: size = TPoint(kCheckSize, kCheckSize); break;
    case ctButton:
    case ctBitButton:
        // A button packs its size into CellIndex, with the width in the low 16 bits and the height
        // in the high ones: 0x00140050 is 80 wide and 20 high.
        size.X = g->CellIndex & 0xFFFF;
        size.Y = (g->CellIndex >> 16) & 0xFFFF;
        if (!text.empty()) {
            if (g->CellHAlign == haCenter)
                size.X = 0;
            else if (g->CellHAlign == haFull)
                size.X = canvas->TextWidth(g->CellText) + 4;
            // Next to a text a button gives up one measure too: above or below the text it keeps
            // its height, otherwise at most its width.
            if (overUnder)
                size.X = 0;
            if (!overUnder)
                size.Y = 0;
        } else if (g->CellHAlign == haFull) {
            size.X = canvas->TextWidth(g->CellText) + 4;
        }
        break;
    case ctProgressPie: size = TPoint(20, 20); break;
    case ctRadioButton: size = TPoint(kRadioSize, kRadioSize); break;
    // The width grows with CellAngle, at 18 pixels for each unit: 5 gives 90 by 16.
    case ctRating: size = TPoint(g->CellAngle * 18, 16); break;
    default: break;
    }
    // Full alignment comes last because it replaces what the type has set. For the width, ratings
    // are exempt, and so are captioned buttons in cells without text, which keep the width worked
    // out above.
    if (g->CellVAlign == vaFull)
        size.Y = cell.Height();
    const bool buttonWithoutText = (g->CellType == ctButton || g->CellType == ctBitButton) && text.empty() &&
                                   !g->CellText.empty();
    if (g->CellHAlign == haFull && g->CellType != ctRating && !buttonWithoutText)
        size.X = cell.Width();
}

int TPlusStringGrid::MaxRowLineCount(int row)
{
    // Without multi-line cells, or for a row outside the grid, the answer is 1, so callers can
    // multiply by it without a test for 0.
    if (ColCount() == 0 || !Multilinecells || row < 0 || row >= RowCount())
        return 1;
    int lines = 1;
    for (int c = 0; c < ColCount(); ++c)
        lines = std::max(lines, CountTextLines(Cells(DisplayToRealColumn(c), row), true));
    return lines;
}
