// TPlusStringGrid: the floating footer, a strip under the cells that shows the last row (a fixed
// footer row, typically column totals) or a preview of the current row, and the calculations
// that fill the footer row.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/HtmlRender.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- settings

void TFloatingFooter::Assign(TPersistent* source)
{
    // A source of another type, or the object itself, is ignored. Plain fields are copied
    // directly; the two setters at the end also update the panel and the grid.
    auto* o = dynamic_cast<TFloatingFooter*>(source);
    if (!o || o == this)
        return;
    CalculateHiddenRows = o->CalculateHiddenRows;
    color_ = o->color_;
    column_ = o->column_;
    customTemplate_ = o->customTemplate_;
    footerStyle_ = o->footerStyle_;
    SetShowHint(o->showHint_);
    // Must come last: SetVisible reads footerStyle_ to decide whether the last row leaves the
    // cells, so the new style has to be in place already.
    SetVisible(o->visible_);
}

void TFloatingFooter::Repaint()
{
    grid_->InvalidateFooter();
}

void TFloatingFooter::SetBorderColor(TColor value)
{
    if (borderColor_ == value)
        return;
    borderColor_ = value;
    Repaint();
}

void TFloatingFooter::SetColor(TColor value)
{
    color_ = value;
    Repaint();
}

void TFloatingFooter::SetColumn(int value)
{
    column_ = value;
    Repaint();
}

void TFloatingFooter::SetCustomTemplate(const String& value)
{
    customTemplate_ = value;
    Repaint();
}

void TFloatingFooter::SetFooterStyle(TFooterStyle value)
{
    footerStyle_ = value;
    // The last row is hidden among the cells only while a visible strip shows it instead; with the
    // strip hidden or in another style it stays an ordinary row.
    grid_->SetHideLastRow(value == fsFixedLastRow && visible_);
    grid_->Invalidate();
    Repaint();
}

void TFloatingFooter::SetShowHint(bool value)
{
    showHint_ = value;
    // Before the first show there is no panel yet; SetVisible hands it the stored value when it
    // creates it.
    if (grid_->st_->footerPanel_)
        grid_->st_->footerPanel_->ShowHint = value;
}

void TFloatingFooter::SetVisible(bool value)
{
    visible_ = value;
    TPlusStringGrid& g = *grid_;
    // The panel is built on the first show and then kept; hiding it later only sets its height to
    // 0 and makes it invisible.
    if (value && !g.st_->footerPanel_) {
        g.st_->footerPanel_ = new TFooterPanel(&g);
        g.st_->footerPanel_->ShowHint = showHint_;
        g.st_->footerPanel_->SetParent(&g);
    }
    if (TFooterPanel* panel = g.st_->footerPanel_) {
        panel->SetHeight(value ? FooterHeight - 1 : 0);
        panel->SetVisible(value);
        g.Realign();
    }
    const bool lastRow = value && footerStyle_ == fsFixedLastRow;
    g.SetFixedFooters(lastRow ? 1 : 0);
    g.SetHideLastRow(lastRow);
    // the rows' room changed: the scroll range follows, and the current row stays in full view
    if (g.HandleAllocated()) {
        g.UpdateScrollBars();
        if (value && g.Row() >= g.TBaseGrid::FixedRows() && g.Row() < g.RowCount())
            g.ClampInView(g.Col(), g.Row());
    }
    g.Invalidate();
}

// ---------------------------------------------------------------- the grid's part

TFloatingFooter* TPlusStringGrid::FloatingFooter()
{
    // The settings object is created on first use and takes the default row height of that moment.
    // Code that must not create it, such as RowsClientHeight, tests st_->floatingFooter_ directly.
    if (!st_->floatingFooter_) {
        st_->floatingFooter_ = std::make_unique<TFloatingFooter>(this);
        st_->floatingFooter_->FooterHeight = DefaultRowHeight();
    }
    return st_->floatingFooter_.get();
}

int TPlusStringGrid::RowsClientHeight() const
{
    const int height = ClientHeight();
    // Room is taken off only when both the panel and the settings say visible. A client height of
    // 300 with a strip of 24 leaves 276, and a strip taller than the client leaves 0 instead of a
    // negative height.
    if (!st_->footerPanel_ || !st_->footerPanel_->Visible() || !st_->floatingFooter_ ||
        !st_->floatingFooter_->Visible())
        return height;
    return std::max(0, height - st_->footerPanel_->Height());
}

void TPlusStringGrid::InvalidateFooter()
{
    // Nothing is requested while UpdateCount is nonzero, so a batch of cell changes does not
    // repaint the strip at every step.
    if (st_->footerPanel_ && UpdateCount == 0)
        st_->footerPanel_->Invalidate();
}

void TPlusStringGrid::CalcFloatingFooter(int col)
{
    if (!st_->floatingFooter_ || !st_->floatingFooter_->Visible() ||
        st_->floatingFooter_->FooterStyle() != fsFixedLastRow || !st_->floatingFooter_->Calculate || RowCount() < 1)
        return;
    const int footerRow = RowCount() - 1;
    // A negative col means all columns. The range is in real indexes and so includes hidden
    // columns: 5 shown and 2 hidden give 0 to 6.
    const int first = col < 0 ? 0 : col;
    const int last = col < 0 ? ColCount() + HiddenColCount - 1 : col;
    const int hidden = st_->floatingFooter_->CalculateHiddenRows ? HiddenRowCount() : 0;
    // the range ends before the footer row; with hidden rows counted it reaches into the real
    // indexes, which makes the calculations read the hidden rows from their records
    const int lastRow = RowCount() - 2 + hidden;
    // Example: 10 shown rows, 1 of them fixed, and 3 counted hidden rows give the range 1 to 11,
    // while the result still goes to shown row 9.
    const int fromRow = TBaseGrid::FixedRows();
    for (int c = first; c <= last; ++c) {
        TCellProperties* props = CellProperties(c, footerRow);
        if (!props)
            continue;
        switch (props->FooterCalcKind) {
        case 1: SetCellFloat(c, footerRow, ColumnSum(c, fromRow, lastRow)); break;
        case 2: SetCellFloat(c, footerRow, ColumnAverage(c, fromRow, lastRow)); break;
        // This equals lastRow - fromRow + 1, the number of rows in the range: with 10 shown rows,
        // 1 fixed and 3 hidden it is 10 - 1 - 1 + 3 = 11.
        case 3: SetCellInteger(c, footerRow, RowCount() - 1 - fromRow + hidden); break;
        case 4:
            // An empty range has no minimum, so the footer cell keeps what it held; the maximum
            // below does the same.
            if (lastRow >= fromRow)
                SetCellFloat(c, footerRow, ColumnMin(c, fromRow, lastRow));
            break;
        case 5:
            if (lastRow >= fromRow)
                SetCellFloat(c, footerRow, ColumnMax(c, fromRow, lastRow));
            break;
        case 7: {
            // The grid's handler takes precedence and the footer's own is called only without it.
            // Both get the row shifted by the hidden count, but the text is written to the shown
            // footer row. With no handler the value stays empty and clears the cell.
            String value;
            if (OnFooterCalc)
                OnFooterCalc(this, c, footerRow + hidden, value);
            else if (st_->floatingFooter_->OnCalcFooter)
                st_->floatingFooter_->OnCalcFooter(this, c, footerRow + hidden, value);
            SetCellText(c, footerRow, value);
            break;
        }
        default: break;
        }
    }
    InvalidateFooter();
}

// ---------------------------------------------------------------- the strip

TFooterPanel::TFooterPanel(TPlusStringGrid* grid) : TPanel(grid), grid_(grid)
{
    Align = alBottom;
    SetBevelOuter(bvNone);
    SetBorderWidth(0);
    SetCaption("");
    // Starts with no height, so an aligned panel takes no room from the cells until SetVisible or
    // CreateWnd sets one.
    SetHeight(0);
}

void TFooterPanel::CreateWnd()
{
    TPanel::CreateWnd();
    TFloatingFooter* f = grid_->FloatingFooter();
    // The height is set again whenever the window is created, and the parent then realigns its
    // controls around it. The event comes last so that its handler finds the window and its height
    // ready.
    SetHeight(f->Visible() ? f->FooterHeight : 0);
    if (Parent())
        Parent()->Realign();
    if (grid_->OnCreatedFloatingFooter)
        grid_->OnCreatedFloatingFooter(grid_);
}

int TFooterPanel::ColumnsWidth()
{
    int w = 0;
    for (int c = 0; c < grid_->TBaseGrid::FixedCols(); ++c)
        w += grid_->ColWidths(c);
    // Columns scrolled off to the left are not counted, but those past the right edge are, so the
    // sum can exceed the strip; Paint limits it to the client width.
    for (int c = grid_->LeftCol(); c < grid_->ColCount(); ++c)
        w += grid_->ColWidths(c);
    return w;
}

TRect TFooterPanel::MirrorRect(bool rightToLeft, const TRect& r)
{
    if (!rightToLeft)
        return r;
    // Left and right swap around the client width: at width 200, a rectangle from 10 to 50 becomes
    // 150 to 190. Painting code computes left to right and mirrors at the end.
    const int w = ClientWidth();
    return TRect(w - r.Right, r.Top, w - r.Left, r.Bottom);
}

int TFooterPanel::ColumnAt(int x)
{
    // Walks the columns in painting order, fixed ones first, and returns a display index. An edge
    // belongs to the next column: with widths 50 and 80, x = 49 gives the first and x = 50 the
    // second. Beyond the last column the result is -1.
    int edge = 0;
    const int fixedCols = grid_->TBaseGrid::FixedCols();
    for (int c = 0; c < fixedCols; ++c) {
        edge += grid_->ColWidths(c);
        if (x < edge)
            return c;
    }
    for (int c = std::max(grid_->LeftCol(), fixedCols); c < grid_->ColCount(); ++c) {
        edge += grid_->ColWidths(c);
        if (x < edge)
            return c;
    }
    return -1;
}

String TFooterPanel::ExpandTemplate(const String& templ)
{
    // Each tag of the form <#n> is replaced by the current row's text in column n. In "A<#1>B" the
    // tag starts at 1 and closes at 4, the content is "1", and copying resumes at 5.
    String result;
    size_t pos = 0;
    for (;;) {
        const size_t tag = templ.find("<#", pos);
        if (tag == String::npos)
            break;
        result.append(templ, pos, tag - pos);
        const size_t close = templ.find('>', tag);
        const String content =
            templ.substr(tag + 2, (close == String::npos ? templ.size() : close) - tag - 2);
        int col = 0;
        // A tag whose content is not a number, or is outside the total column count, is dropped
        // without inserting anything.
        if (TryStrToInt(content, col) && col >= 0 && col < grid_->TotalColCount())
            result += grid_->GetCellText(col, grid_->Row());
        // Without a closing bracket the rest of the template was taken as the tag's content, so
        // nothing remains to append.
        if (close == String::npos)
            return result;
        pos = close + 1;
    }
    result.append(templ, pos, String::npos);
    return result;
}

namespace {

bool RaisedLook(TGridLook look)
{
    return look == glSoft || look == glVirel || look == glXP || look == glVista;
}

} // namespace

void TFooterPanel::PaintFixedLastRow(int width)
{
    TCanvas* canvas = Canvas();
    TPlusStringGrid& g = *grid_;
    const TFloatingFooter& f = *g.FloatingFooter();
    const bool rtl = g.UseRightToLeftAlignment();
    canvas->Brush->Style = bsSolid;
    canvas->Brush->Color = f.Color();
    canvas->FillRect(MirrorRect(rtl, TRect(0, 0, width, Height())));
    if (g.RowCount() < 1)
        return;
    const int row = g.RowCount() - 1;
    const bool raised = RaisedLook(g.Look()) && !g.Flat();
    const int fixedCols = g.TBaseGrid::FixedCols();
    std::vector<int> columns;
    for (int c = 0; c < fixedCols; ++c)
        columns.push_back(c);
    // Starting at the larger of the two indexes keeps a fixed column from being listed twice.
    for (int c = std::max(g.LeftCol(), fixedCols); c < g.ColCount(); ++c)
        columns.push_back(c);

    int x = 0;
    for (int c : columns) {
        const int w = g.ColWidths(c);
        const bool fixedCol = c < fixedCols;
        // Two indexes run side by side: widths and text drawing take the display column c, while
        // cell properties, colours and the colour event take the real column rc.
        const int rc = g.DisplayToRealColumn(c);
        // a merged cell is drawn by its base cell over the merged width; covered cells not at all
        if (g.IsBaseOrPlainCell(rc, row)) {
            int cellWidth = w;
            const TCellProperties* props = g.CellProperties(rc, row);
            // CellSpanX counts the extra columns: a span of 2 over widths 50, 40 and 30 gives 120.
            // The loop stops at the last column if the span reaches further.
            if (props && props->CellSpanX > 0)
                for (int k = 1; k <= props->CellSpanX && c + k < g.ColCount(); ++k)
                    cellWidth += g.ColWidths(c + k);
            TRect cell(x, 0, x + cellWidth, Height());
            // The insets leave the pixels of the grid lines free. They are applied before
            // mirroring, so they move to the proper side in a right-to-left grid.
            if (g.Options().Contains(goFixedHorzLine) && raised)
                cell.Left += 1;
            if (g.Options().Contains(goFixedHorzLine))
                cell.Top += 1;
            cell.Right -= 1;
            cell = MirrorRect(rtl, cell);
            // The event's colour wins over the cell's own, and clNone means no choice, which
            // leaves the strip's colour showing. Fixed columns do not raise the event, and the
            // font passed to it is a scratch copy that is not used for drawing.
            TColor background = clNone;
            if (!fixedCol && g.OnGetCellColor) {
                TBrush brush;
                brush.Color = clNone;
                TFont font;
                font.Assign(g.Font());
                g.OnGetCellColor(&g, row, rc, TGridDrawState() << gdFixed, &brush, &font);
                background = brush.Color;
            }
            if (background == clNone && g.GetColors(rc, row) != clNone)
                background = g.GetColors(rc, row);
            if (background != clNone) {
                canvas->Brush->Color = background;
                canvas->FillRect(cell);
            }
            // The brush matches the cell's background even when nothing was filled, so the handler
            // or text drawing starts from the right colour.
            canvas->Brush->Color = background != clNone ? background : f.Color();
            if (g.OnFooterPaint)
                g.OnFooterPaint(this, c, canvas, cell);
            else
                g.DrawCellText(canvas, c, row, cell, TGridDrawState() << gdFixed);
        }
        if (g.Options().Contains(goFixedVertLine)) {
            canvas->Pen->Width = 1;
            canvas->Pen->Color = fixedCol ? g.GridLineColor() : g.Look() == glVista ? g.GridLineColor() : clGray;
            const TRect line = MirrorRect(rtl, TRect(x + w - 1, 0, x + w, Height()));
            canvas->MoveTo(line.Left, 0);
            canvas->LineTo(line.Left, Height());
            if (raised) {
                canvas->Pen->Color = clWhite;
                const TRect lead = MirrorRect(rtl, TRect(x, 0, x + 1, Height()));
                canvas->MoveTo(lead.Left, 0);
                canvas->LineTo(lead.Left, Height());
            }
        }
        // Advances by the column's own width, not the merged one, because covered columns still
        // pass through the loop and add theirs.
        x += w;
    }
    if (g.Options().Contains(goFixedHorzLine)) {
        canvas->Pen->Color = g.GridLineColor();
        const TRect top = MirrorRect(rtl, TRect(0, 0, width, 1));
        canvas->MoveTo(top.Left, 0);
        canvas->LineTo(top.Right, 0);
    }
}

void TFooterPanel::PaintPreviewFrame(const TRect& area)
{
    TCanvas* canvas = Canvas();
    canvas->Brush->Style = bsSolid;
    canvas->Brush->Color = grid_->FloatingFooter()->Color();
    canvas->FillRect(area);
    canvas->Pen->Width = 1;
    canvas->Pen->Color = clGray;
    canvas->MoveTo(area.Left, area.Bottom - 1);
    canvas->LineTo(area.Right - 1, area.Bottom - 1);
    // LineTo leaves out its end point, so the target lies one pixel above the area for the line to
    // include the top pixel.
    canvas->LineTo(area.Right - 1, area.Top - 1);
    canvas->Pen->Color = clWhite;
    // Starts one pixel short of the right edge so that the white line does not overwrite the gray
    // one.
    canvas->MoveTo(area.Right - 2, area.Top);
    canvas->LineTo(area.Left, area.Top);
    canvas->LineTo(area.Left, area.Bottom - 1);
}

void TFooterPanel::Paint()
{
    TPlusStringGrid& g = *grid_;
    const TFloatingFooter& f = *g.FloatingFooter();
    BiDiMode = g.BiDiMode;
    const bool rtl = g.UseRightToLeftAlignment();
    TCanvas* canvas = Canvas();
    // The strip's own drawing ends where the columns end, except in the custom paint style, which
    // gets the whole client width.
    int width = std::min(ColumnsWidth(), ClientWidth());
    if (f.FooterStyle() == fsCustomPaint)
        width = ClientWidth();
    // beyond the columns the strip shows the grid's colour
    canvas->Brush->Style = bsSolid;
    canvas->Brush->Color = g.Color();
    canvas->FillRect(MirrorRect(rtl, TRect(width, 0, ClientWidth(), Height())));
    const TRect area = MirrorRect(rtl, TRect(0, 0, width, Height()));
    canvas->Font->Assign(g.Font());

    switch (f.FooterStyle()) {
    case fsFixedLastRow: PaintFixedLastRow(width); break;
    case fsColumnPreview: {
        PaintPreviewFrame(area);
        if (g.OnFooterPaint) {
            g.OnFooterPaint(this, f.Column(), canvas, area);
            break;
        }
        const TColor saved = g.SelectionTextColor();
        // The grid's selection text colour is replaced only while this cell is drawn. Both the
        // normal path and the catch block restore it, so an exception cannot leave the grid with
        // the changed colour.
        g.st_->selectionTextColor_ = 0;
        try {
            canvas->Brush->Color = f.Color();
            // The previewed column is stored as a real index and drawing needs a display index; if
            // that falls outside the shown columns, or there is no valid current row, only the
            // frame appears.
            const int col = g.RealToDisplayColumn(f.Column());
            if (col >= 0 && col < g.ColCount() && g.Row() >= 0 && g.Row() < g.RowCount())
                g.DrawCellText(canvas, col, g.Row(), area, TGridDrawState() << gdFixed);
        } catch (...) {
            g.st_->selectionTextColor_ = saved;
            throw;
        }
        g.st_->selectionTextColor_ = saved;
        break;
    }
    case fsCustomPreview: {
        PaintPreviewFrame(area);
        TRect textArea = area;
        textArea.Top += 2;
        textArea.Left += 2;
        // At design time the template is shown with its tags unexpanded.
        const String text = HasState(csDesigning) ? f.CustomTemplate() : ExpandTemplate(f.CustomTemplate());
        THtmlDrawArgs args;
        args.LinkColor = g.URLColor;
        THtmlDrawResult result;
        // A clear brush keeps the text from painting over the frame's fill; it is set back to
        // solid for later drawing.
        canvas->Brush->Style = bsClear;
        DrawHtml(canvas, text, textArea, args, result);
        canvas->Brush->Style = bsSolid;
        break;
    }
    case fsCustomPaint:
        if (g.OnFooterPaint)
            g.OnFooterPaint(this, f.Column(), canvas, MirrorRect(rtl, ClientRect()));
        break;
    }
    if (f.BorderColor() != clNone) {
        canvas->Pen->Width = 1;
        canvas->Pen->Color = f.BorderColor();
        const TRect top = MirrorRect(rtl, TRect(0, 0, width, 1));
        canvas->MoveTo(top.Left, 0);
        canvas->LineTo(top.Right, 0);
    }
}

void TFooterPanel::WndProc(TMessage& message)
{
    if (message.Msg == CM_HINTSHOW) {
        auto* info = reinterpret_cast<THintInfo*>(message.LParam);
        TFloatingFooter* f = grid_->FloatingFooter();
        // The handler may change the hint text for the column under the cursor, with the last row
        // as its row. That column is remembered so MouseMove can tell when the cursor leaves it.
        if (info) {
            const int col = ColumnAt(info->CursorPos.X);
            if (col >= 0 && grid_->OnGridHint)
                grid_->OnGridHint(grid_, grid_->RowCount() - 1, grid_->DisplayToRealColumn(col), info->HintStr);
            hintColumn_ = f->ShowHint() ? col : -1;
        }
        // A result of 0 lets the hint appear and a nonzero one suppresses it.
        message.Result = f->ShowHint() ? 0 : 1;
        return;
    }
    if (message.Msg == CM_MOUSELEAVE)
        hintColumn_ = -1;
    TPanel::WndProc(message);
}

void TFooterPanel::MouseMove(TShiftState shift, int x, int y)
{
    TPanel::MouseMove(shift, x, y);
    if (!grid_->FloatingFooter()->ShowHint())
        return;
    const int col = ColumnAt(x);
    // Cancelling the hint on a column change lets a new one be requested with that column's text.
    if (col != hintColumn_) {
        Application->CancelHint();
        hintColumn_ = col;
    }
}

void TFooterPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TPanel::MouseUp(button, shift, x, y);
    // A click on the strip is reported as a click on the grid's last row, whatever the footer
    // style; the column is -1 beyond the last column.
    if (grid_->OnClick)
        grid_->OnClick(grid_);
    if (grid_->OnClickCell)
        grid_->OnClickCell(grid_, grid_->RowCount() - 1, ColumnAt(x));
}
