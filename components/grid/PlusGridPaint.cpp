// The string grid's painting: the colours and font of each cell, the order in which one cell
// is drawn (fixed-cell look, text, borders, look lines, graphic, draw events, focus rectangle)
// and the background beyond the cells. The framework's paint loop visits only the visible
// cells, so the cost of a paint does not depend on the number of rows.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/DrawRoutines.h"
#include "components/grid/HtmlRender.h"
#include "components/grid/TextRoutines.h"
#include "platform/win/WinFrameControl.h"

#include <algorithm>
#include <cmath>

namespace {

// Looks whose fixed cells take the fixed-cell gradient and the raised look lines.
bool GradientLook(TGridLook look) { return look > glClassic; }

// Combines selection and cell colour by multiplying channel by channel: 200 and 128 give 200 * 128
// / 255, rounded to 100. White therefore leaves the other colour as it is, and the result is never
// lighter than either one. A colour of clNone gives way to the other, and without the mixer the
// selection colour is used alone.
TColor MixSelectionColor(TColor selection, TColor cell, bool mixer)
{
    if (!mixer)
        return selection;
    if (selection == clNone)
        return cell;
    if (cell == clNone)
        return selection;
    // System colours have to be turned into real RGB values before their channels can be split.
    const TColor a = ColorToRGB(selection), b = ColorToRGB(cell);
    auto mix = [](int x, int y) { return int(std::nearbyint(x / 255.0 * y / 255.0 * 255.0)); };
    const int r = mix(a & 0xFF, b & 0xFF);
    const int g = mix((a >> 8) & 0xFF, (b >> 8) & 0xFF);
    const int bl = mix((a >> 16) & 0xFF, (b >> 16) & 0xFF);
    return TColor(r + g * 256 + bl * 65536);
}

void Line(TCanvas* canvas, int x1, int y1, int x2, int y2)
{
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
}

} // namespace

// ---------------------------------------------------------------- colours

void TPlusStringGrid::GetCellColors(int col, int row, TGridDrawState& state, bool printing, bool applySelection,
                                    bool mapColumn, TBrush* brush, TColor& colorTo, TColor& mirrorColor,
                                    TColor& mirrorColorTo, TFont* font, TAlignment& alignment,
                                    TVAlignment& vAlignment, bool& wordWrap,
                                    TCellGradientDirection& gradientDirection)
{
    // Works out the colours, font and alignment of a cell in layers, where a later one wins: the
    // cell's own record, the row bands, the fixed colour, the look of fixed cells, the
    // GetCellColor hook, the selection and last the font colour of disabled rows. The order
    // matters, since the selection mixes with whatever colour the hook left in the brush.
    const int fixedCols = TBaseGrid::FixedCols();
    const int fixedRows = TBaseGrid::FixedRows();
    const bool fixedArea = col < fixedCols || row < fixedRows;
    font->Assign(fixedArea ? st_->fixedFont_.get() : Font());
    // col is a display column if mapColumn is set; records and hooks are asked with the real
    // column.
    const int rc = mapColumn ? DisplayToRealColumn(col) : col;
    // Selection and disabling flags are looked up by real row if they are kept per row of data,
    // which is the case for a persistent row selection or once row disabling is used. Otherwise
    // the display row serves.
    const int sr =
        (st_->mouseActions_->DisjunctRowSelect() && st_->mouseActions_->RowSelectPersistent) || RowDisablingUsed
            ? DisplayToRealRow(row)
            : row;
    TColor brushColor = clNone;
    colorTo = mirrorColor = mirrorColorTo = clNone;
    // Set when the cell's record brings a colour that must hold against the fixed colour and the
    // look of fixed cells. For cells with a graphic such as a button or check box the record's
    // colour is used but does not count as own.
    bool ownColor = false;
    if (const TCellProperties* record = CellProperties(rc, row)) {
        const TCellType type = GetCellType(col, row);
        if (type == ctNone || type == ctRotated || type == ctEmpty) {
            if (record->BrushColor() != clNone) {
                brushColor = record->BrushColor();
                ownColor = true;
            }
        } else {
            brushColor = record->BrushColor();
        }
        if (record->FontColor != clNone)
            font->Color = record->FontColor;
        if (!record->FontStyle.Empty())
            font->Style = record->FontStyle;
        if (!record->FontName.empty())
            font->Name = record->FontName;
        // Once a cell has a record, its word wrap replaces the value the caller passed in.
        wordWrap = record->WordWrap();
        colorTo = record->BrushColorTo();
        gradientDirection = record->GradientDirection;
    }
    if (state.Contains(gdSelected))
        gradientDirection = GradientVertical;
    if (brushColor == clNone) {
        brushColor = Color();
        if (st_->bands_->Active() && (!printing || st_->bands_->Print) && col >= fixedCols &&
            col <= ColCount() - st_->fixedRightCols_ + HiddenColCount - 1 && row >= fixedRows &&
            row <= RowCount() - st_->fixedFooters_ - 1 &&
            st_->bands_->PrimaryLength() + st_->bands_->SecondaryLength() >= 1)
            brushColor = (row - fixedRows) % (st_->bands_->PrimaryLength() + st_->bands_->SecondaryLength()) <
                                 st_->bands_->PrimaryLength()
                             ? st_->bands_->PrimaryColor()
                             : st_->bands_->SecondaryColor();
        // Fixed columns and rows, right fixed columns and footers take the fixed colour, even if a
        // band colour was found before.
        if (fixedArea || MapDisplayColumn(col) >= ColCount() - st_->fixedRightCols_ ||
            row >= RowCount() - st_->fixedFooters_)
            brushColor = FixedColor();
    }
    const bool fixed = fixedArea || IsFixedCell(col, row);
    if (fixed && !printing && !ownColor) {
        brushColor = FixedColor();
        // Replaces the font changes made from the record above, so a fixed cell without a colour
        // of its own shows the plain fixed font.
        font->Assign(st_->fixedFont_.get());
        state << gdFixed;
    }
    if (fixed && !ownColor && GradientLook(st_->look_)) {
        // A look without a start colour keeps the brush colour found so far; the other three are
        // taken over even if they are clNone.
        brushColor = FixedLookColors.From != clNone ? FixedLookColors.From : brushColor;
        colorTo = FixedLookColors.To;
        mirrorColor = FixedLookColors.MirrorFrom;
        mirrorColorTo = FixedLookColors.MirrorTo;
        // The fixed-cell look paints the gradient over the inside of the cell and its lines
        // cover the rest, so the background under it needs no gradient of its own.
        if (applySelection && !Flat() && Options().Contains(goFixedHorzLine) && Options().Contains(goFixedVertLine))
            colorTo = mirrorColor = mirrorColorTo = clNone;
    }
    brush->Color = brushColor;
    GetCellColor(rc, row, state, brush, font);
    // Fixed cells, printing and a hidden or parked selection keep the normal colours, and so do
    // callers that pass applySelection as false.
    const bool selectable = applySelection && !printing && ShowSelection && !SelectionParked && !fixed && col >= fixedCols &&
                            row >= fixedRows;
    auto select = [&]() {
        brush->Color = MixSelectionColor(st_->selectionColor_, brush->Color, st_->selectionColorMixer_);
        colorTo = st_->selectionColorTo_;
        mirrorColor = st_->selectionMirrorColor_;
        mirrorColorTo = st_->selectionMirrorColorTo_;
        if (st_->selectionTextColor_ != clNone)
            font->Color = st_->selectionTextColor_;
    };
    if (selectable && st_->mouseActions_->DisjunctRowSelect()) {
        if (GetRowSelected(sr)) {
            // Replaces the whole state, so flags such as the focus are dropped and the cell counts
            // as selected and nothing else.
            state = TGridDrawState() << gdSelected;
            select();
        } else {
            // In disjunct mode the row flags decide alone, so a mark set by the grid's ordinary
            // selection range is taken off again.
            state >> gdSelected;
        }
    } else if (selectable && st_->mouseActions_->DisjunctColSelect()) {
        if (GetColSelected(col)) {
            state = TGridDrawState() << gdSelected;
            select();
        } else {
            state >> gdSelected;
        }
    } else if (selectable && Selection().Contains(col, row)) {
        select();
        state << gdSelected;
    }
    // Comes after the selection so that a disabled row keeps its grey text even when it is
    // selected.
    if (GrayDisabledRows && ((RowDisablingUsed && !GetRowEnabled(sr)) || !Enabled()))
        font->Color = DisabledFontColor;
    GetCellAlignment(rc, row, alignment, vAlignment);
}

// ---------------------------------------------------------------- paint

void TPlusStringGrid::Paint()
{
    // Painting starts with a fresh count and an empty set of drawn merged ranges; entries left
    // from the last paint would keep those ranges from being drawn again.
    PaintedCellCount = 0;
    st_->mergedDrawn_.clear();
    Canvas()->Pen->Style = psSolid;
    Canvas()->Brush->Style = bsSolid;
    // The base class loop calls DrawCell for the cells; the background beyond them and the helpers
    // on top follow once the cells stand.
    TBaseGrid::Paint();
    Canvas()->Pen->Color = clBlack;
    if (st_->backGround_->HasPicture() || st_->backGround_->ColorTo() != clNone)
        PaintBackgroundOutsideCells();
    ScrollBarsUpdated();
    PaintDesignHelper();
    PaintSelectionResizer();
}

void TPlusStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state)
{
    // the floating footer paints the last row in the grid's stead
    if (st_->hideLastRow_ && row == RowCount() - 1) {
        Canvas()->Brush->Style = bsSolid;
        Canvas()->Brush->Color = Color();
        Canvas()->FillRect(rect);
        return;
    }
    // a merged range is drawn once per paint, by whichever of its cells the loop meets first
    if (!st_->drawingMerged_ && InMergedRange(col, row)) {
        const TPoint base = BaseCellOf(col, row);
        // The set is keyed by the base cell, so the other cells of a range find it there and
        // leave.
        if (!st_->mergedDrawn_.insert({base.X, base.Y}).second)
            return;
        // While the flag is set, DrawCell passes merged cells straight on. It is also cleared
        // after an exception, because otherwise later ranges would be drawn once for each of their
        // cells.
        st_->drawingMerged_ = true;
        try {
            TBaseGrid::DrawCell(col, row, rect, state);
        } catch (...) {
            st_->drawingMerged_ = false;
            throw;
        }
        st_->drawingMerged_ = false;
        return;
    }
    TBaseGrid::DrawCell(col, row, rect, state);
}

bool TPlusStringGrid::CanScrollByCopy() const
{
    // a background picture or gradient stays put while the cells move
    return !st_->backGround_->HasPicture() && !st_->backGround_->IsGradient() && UpdateCount == 0;
}

// ---------------------------------------------------------------- background

void TPlusStringGrid::DrawFixedBackground(TCanvas* canvas, const TRect& d)
{
    // Draws the part of a picture at a fixed place in the grid that falls into d. Each cell shows
    // its own piece, so together they show one picture.
    TBitmap* bitmap = st_->backGround_->Bitmap();
    const TRect p(st_->backGround_->Left(), st_->backGround_->Top(), st_->backGround_->Left() + bitmap->Width(),
                  st_->backGround_->Top() + bitmap->Height());
    if (d.Right <= p.Left || p.Right <= d.Left || d.Bottom <= p.Top || p.Bottom <= d.Top)
        return;
    SetBkMode(canvas->Handle(), TRANSPARENT);
    TRect dest = d;
    TRect src(d.Left - p.Left, d.Top - p.Top, d.Right - p.Left, d.Bottom - p.Top);
    // The cell starts before the picture. With the picture from 50 to 150 and a cell from 40 to
    // 90, the source would start at -10; drawing starts at 50 instead, from the picture's first
    // pixel.
    if (src.Left < 1) {
        dest.Left = p.Left;
        src.Left = 0;
    }
    if (src.Top < 1) {
        dest.Top = p.Top;
        src.Top = 0;
    }
    // The cell reaches past the end of the picture. For a cell from 120 to 200 and the same
    // picture, 30 pixels are left from source position 70, so the target ends at 150.
    if (dest.Right - dest.Left > bitmap->Width() - src.Left) {
        dest.Right = dest.Left + bitmap->Width() - src.Left;
        src.Right = bitmap->Width();
    }
    if (dest.Bottom - dest.Top > bitmap->Height() - src.Top) {
        dest.Bottom = dest.Top + bitmap->Height() - src.Top;
        src.Bottom = bitmap->Height();
    }
    // Source and target are made the same size, because CopyRect would stretch the picture if they
    // differed.
    src.Right = src.Left + (dest.Right - dest.Left);
    src.Bottom = src.Top + (dest.Bottom - dest.Top);
    canvas->CopyRect(dest, bitmap->Canvas(), src);
}

void TPlusStringGrid::TileBackground(TCanvas* canvas, const TRect& d, int phaseX, int phaseY)
{
    // Fills d with copies of the picture. The phases say how far into the picture the first copy
    // starts and must be smaller than its size, otherwise the first piece has no positive width or
    // height and the loops do not move forward.
    TBitmap* bitmap = st_->backGround_->Bitmap();
    const int bw = bitmap->Width(), bh = bitmap->Height();
    if (bw <= 0 || bh <= 0)
        return;
    SetBkMode(canvas->Handle(), TRANSPARENT);
    int sy = phaseY;
    // The phase holds for the first row of tiles, and sx below does the same for columns. With a
    // picture 32 wide and a phase of 20, the first piece is 12 pixels wide and the next ones start
    // at 0.
    for (int y = d.Top - 1; y < d.Bottom; sy = 0) {
        const int h = std::min(bh - sy, d.Bottom - y);
        int sx = phaseX;
        for (int x = d.Left - 1; x < d.Right; sx = 0) {
            const int w = std::min(bw - sx, d.Right - x);
            canvas->CopyRect(TRect(x, y, x + w, y + h), bitmap->Canvas(), TRect(sx, sy, sx + w, sy + h));
            x += w;
        }
        y += h;
    }
}

void TPlusStringGrid::DrawCellBackground(TCanvas* canvas, int rc, int row, const TRect& tr, TGridDrawState state)
{
    // Paints the background picture or gradient inside one cell, if the setting asks for cells of
    // this kind, fixed or normal. A picture yields to a colour of the cell's own and to a visible
    // selection.
    const bool fixed = state.Contains(gdFixed);
    const TBackGroundCells cells = st_->backGround_->Cells();
    const bool kindMatches = fixed ? cells == bcFixed || cells == bcAll : cells == bcNormal || cells == bcAll;
    if (!kindMatches)
        return;
    const bool ownColor = GetColors(rc, row) != clNone;
    const int lw = TCustomGrid::GridLineWidth();
    if (st_->backGround_->HasPicture() && !ownColor && (!ShowSelection || !state.Contains(gdSelected))) {
        const TRect d(tr.Left + 1 - lw, tr.Top + 1 - lw, tr.Right, tr.Bottom);
        if (st_->backGround_->Display() == bdTile) {
            // the phase keeps the picture continuous across cells
            const int firstCol = cells == bcNormal ? TBaseGrid::FixedCols() : 0;
            const int firstRow = cells == bcNormal ? TBaseGrid::FixedRows() : 0;
            // Adds up the sizes of the columns and rows before this cell; the wide type keeps the
            // sum from overflowing with very many rows. Columns of 60 and 50 before the cell and a
            // picture 64 wide give 110 % 64 = 46 as the phase.
            long long px = 0, py = 0;
            for (int c = firstCol; c < RealToDisplayColumn(rc); ++c)
                px += ColWidths(c);
            for (int r = firstRow; r < row; ++r)
                py += RowHeights(r);
            TileBackground(canvas, d, int(px % st_->backGround_->Bitmap()->Width()),
                           int(py % st_->backGround_->Bitmap()->Height()));
        } else {
            DrawFixedBackground(canvas, d);
        }
    }
    if (!st_->backGround_->IsGradient())
        return;
    const TCellType type = GetCellType(RealToDisplayColumn(rc), row);
    // For these control types the gradient is painted even if the cell has a colour of its own.
    const bool control =
        type == ctCheckBox || type == ctDataCheckBox || type == ctRadio || type == ctButton || type == ctRadioButton;
    // The focused cell counts as drawn selected only with goDrawFocusSelected; without it the
    // gradient shows through there.
    const bool drawnSelected = state.Contains(gdSelected) &&
                               !(state.Contains(gdFocused) && !Options().Contains(goDrawFocusSelected));
    if ((ownColor && !control) || (ShowSelection && drawnSelected))
        return;
    const TRect d(tr.Left - 1, tr.Top - lw, tr.Right, tr.Bottom + lw - 1);
    const bool horizontal = st_->backGround_->Display() == bdGradientHorz;
    // The gradient spans the whole grid, and the cell paints the slice at its own position. Its
    // end colours are read off the full range at its two edges, so neighbouring cells join into
    // one gradient. The lower limit of 1 avoids an empty range in a grid without size.
    const int extent = std::max(1, horizontal ? Width() : Height());
    const TColor c1 = GradientColorAt(st_->backGround_->Color(), st_->backGround_->ColorTo(), 0, extent,
                                      horizontal ? d.Left : d.Top);
    const TColor c2 = GradientColorAt(st_->backGround_->Color(), st_->backGround_->ColorTo(), 0, extent,
                                      horizontal ? d.Right : d.Bottom);
    canvas->Brush->Color = c2;
    canvas->Pen->Color = c2;
    FillGradient(canvas, c1, c2, 128, d, horizontal);
}

void TPlusStringGrid::PaintBackgroundOutsideCells()
{
    // Covers the client area to the right of the last column and below the last row. If neither of
    // them is in view, the cells fill the client area and there is nothing to paint.
    const int lastCol = ColCount() - 1, lastRow = RowCount() - 1;
    const bool lastColShown = LeftCol() + VisibleColCount() >= ColCount();
    const bool lastRowShown = TopRow() + VisibleRowCount() >= RowCount();
    if (!lastColShown && !lastRowShown)
        return;
    if (st_->backGround_->IsGradient() && st_->backGround_->ColorTo() == clNone)
        return;
    TRect client(0, 0, ClientWidth(), ClientHeight());
    const int lw = TCustomGrid::GridLineWidth();
    HRGN region = nullptr;
    if (lastColShown) {
        TRect e = CellRect(lastCol, TopRow());
        if (e.Right + lw < client.Right && !e.IsEmpty())
            region = CreateRectRgn(e.Right + lw, 0, client.Right, client.Bottom);
    }
    if (lastRowShown) {
        TRect e = CellRect(LeftCol(), lastRow);
        if (e.Bottom + lw < client.Bottom && !e.IsEmpty()) {
            HRGN bottom = CreateRectRgn(0, e.Bottom + lw, client.Right, client.Bottom);
            if (region) {
                // The union goes into region, so the second handle is no longer needed and is
                // freed at once; region itself lives until the end of the method.
                CombineRgn(region, region, bottom, RGN_OR);
                DeleteObject(bottom);
            } else {
                region = bottom;
            }
        }
    }
    if (!region)
        return;
    if (st_->searchFooter_->Visible())
        client.Bottom -= 32;
    TCanvas* canvas = Canvas();
    canvas->RequiredState();
    // The fills below are laid over the whole client area so that they line up with the slices in
    // the cells; the clip keeps them off the cells already drawn.
    SelectClipRgn(canvas->Handle(), region);
    if (!st_->backGround_->HasPicture()) {
        if (st_->backGround_->IsGradient())
            FillGradient(canvas, st_->backGround_->Color(), st_->backGround_->ColorTo(), 128, client,
                         st_->backGround_->Display() == bdGradientHorz);
    } else if (st_->backGround_->Display() != bdTile) {
        DrawFixedBackground(canvas, client);
    } else if (st_->backGround_->Cells() != bcFixed) {
        TRect t = client;
        if (st_->backGround_->Cells() == bcNormal) {
            // Tiling over normal cells starts at the first scrolled cell in view instead of the
            // client corner.
            const TRect first = CellRect(LeftCol(), TopRow());
            t.Left = first.Left;
            t.Top = first.Top;
        }
        t.Top += XYOffset.Y;
        t.Left += XYOffset.X;
        TileBackground(canvas, t, 0, 0);
    }
    // The clip is lifted before the region goes, or later drawing on this canvas would stay cut to
    // the free area.
    SelectClipRgn(canvas->Handle(), nullptr);
    DeleteObject(region);
}

// ---------------------------------------------------------------- one cell

namespace {

// Draws one cell text with the cell's alignment; `draw` (rect, flags) draws the text itself,
// so that single-byte and wide texts lay out alike.
template <class Draw>
void PaintGridCellTextAligned(TCanvas* canvas, bool hasLineBreak, TRect tr, TAlignment hAlign, TVAlignment vAlign,
                              bool wordWrap, const Draw& draw)
{
    // Ampersands are drawn as they are, and text that does not fit ends in an ellipsis.
    UINT flags = DT_NOPREFIX | DT_END_ELLIPSIS;
    flags |= hAlign == taRightJustify ? DT_RIGHT : hAlign == taCenter ? DT_CENTER : DT_LEFT;
    const bool multiLine = wordWrap || hasLineBreak;
    if (multiLine) {
        flags |= DT_WORDBREAK;
        // DrawText centres or bottom-aligns single lines only, so for several lines the height is
        // measured first and the rectangle moved down. A cell 60 high with text 26 high leaves 34,
        // which moves the top by 17 for centred and by 34 for bottom text. Text higher than the
        // cell stays at the top, so its beginning remains visible.
        if (vAlign != vtaTop) {
            RECT calc = tr;
            canvas->RequiredState();
            draw(&calc, flags | DT_CALCRECT);
            const int h = calc.bottom - calc.top;
            const int space = tr.Bottom - tr.Top - h;
            if (space > 0)
                tr.Top += vAlign == vtaCenter ? space / 2 : space;
        }
    } else {
        flags |= DT_SINGLELINE;
        flags |= vAlign == vtaCenter ? DT_VCENTER : vAlign == vtaBottom ? DT_BOTTOM : DT_TOP;
    }
    canvas->RequiredState();
    RECT wr = tr;
    // wrapped lines are drawn whole: a line the cell has no room for is left out, not
    // cut through its letters (the first line always shows)
    if (multiLine) {
        // the font's line height: the height of a text extent is the font's whatever the text,
        // so no text is measured for it
        const int lineHeight = std::max(1, canvas->TextHeight(String()));
        // A cell 40 high with lines of 13 has room for 3, so the bottom is set to 39 pixels below
        // the top and a fourth line does not appear in part.
        const int lines = std::max(1, (tr.Bottom - tr.Top) / lineHeight);
        wr.bottom = std::min<LONG>(wr.bottom, tr.Top + lines * lineHeight);
    }
    draw(&wr, flags);
}

} // namespace

String TPlusStringGrid::ShownCellText(int col, int row, size_t maxLineBytes, size_t maxLines, bool byLines)
{
    // Short texts and texts with markup come back whole, because a cut could fall inside the
    // markup; plain text is cut by lines or simply after maxLineBytes bytes.
    auto cut = [&](std::string_view text) {
        if (text.size() <= maxLineBytes || GetCellTextKind(text, EnableHTML) != ctkPlain)
            return String(text);
        return byLines ? ShownTextPart(text, maxLineBytes, maxLines) : String(text.substr(0, maxLineBytes));
    };
    // A cell in a merged range shows the text of the range's base cell.
    TPoint base(col, row);
    if (const TCellProperties* record = HasCellProperties(col, row) ? CellProperties(col, row) : nullptr)
        base = record->ResolveBaseCell(col, row);
    // the hooks get the whole text and may change it (GetDisplText); without them the stored text
    // is the shown one, and only its shown part is copied (a field of 100 MB was copied whole at
    // each drawing and measuring of its cell)
    const bool hooked = OnGetDisplText || OnGetDisplWideText || URLShowInText ||
                        (st_->grouping_->ShowGroupCount && base.X == 1);
    if (hooked)
        return cut(GetCellText(col, row));
    // Reads the stored text in place, so the copy made is no longer than the part shown.
    return cut(CellView(base.X, base.Y));
}

void TPlusStringGrid::DrawPlainCellText(TCanvas* canvas, const String& text, TRect tr, TAlignment hAlign,
                                        TVAlignment vAlign, bool wordWrap)
{
    // A line break in the text switches to several lines even without word wrap.
    PaintGridCellTextAligned(canvas, text.find('\n') != String::npos, tr, hAlign, vAlign, wordWrap,
                             [&](RECT* r, UINT flags) { ::DrawText(canvas->Handle(), text, r, flags); });
}

void TPlusStringGrid::DrawFixedCellEdges(TCanvas* canvas, const TRect& outer)
{
    // Draws the raised edges of a fixed cell. The outer rectangle is one pixel larger than the
    // cell on each side, which is why the offsets below go inwards. Line leaves the pen at its end
    // point, so the LineTo calls after it continue around the corner.
    if (!Flat() && GradientLook(st_->look_)) {
        TRect lr = outer;
        lr.Bottom += 1;
        if (Options().Contains(goFixedHorzLine)) {
            canvas->Pen->Width = 1;
            canvas->Pen->Color = HalfColor(ColorToRGB(FixedColor()));
            Line(canvas, lr.Left, lr.Bottom - 1, lr.Right - 1, lr.Bottom - 1);
        }
        canvas->Pen->Color = clWhite;
        canvas->Pen->Width = 1;
        Line(canvas, lr.Right - 2, lr.Top + 1, lr.Left + 1, lr.Top + 1);
        canvas->LineTo(lr.Left + 1, lr.Bottom - 1);
    } else if (st_->look_ == glClassic) {
        canvas->Pen->Color = clWhite;
        Line(canvas, outer.Left + 1, outer.Bottom - 2, outer.Left + 1, outer.Top + 1);
        canvas->LineTo(outer.Right - 1, outer.Top + 1);
        canvas->Pen->Color = clGray;
        Line(canvas, outer.Right - 2, outer.Top + 1, outer.Right - 2, outer.Bottom - 2);
        canvas->LineTo(outer.Left, outer.Bottom - 2);
    }
}

void TPlusStringGrid::DrawCurrentCellFocus(TCanvas* canvas, int rc, int row, const TRect& outer)
{
    const int fixedCols = TBaseGrid::FixedCols();
    const int fixedRows = TBaseGrid::FixedRows();
    // A grid in row select mode, without the focus or with HideFocusRect set draws no focus frame,
    // and neither does one whose current cell lies in the fixed area.
    if (!HideFocusRect && HasFocusForDrawing() && !Options().Contains(goRowSelect) && Row() >= fixedRows &&
        Col() >= fixedCols) {
        // Compares by base cell, because a merged range is drawn by whichever of its cells came
        // first, which need not be the current one.
        const TPoint base = BaseCellOf(rc, row);
        if (RealToDisplayColumn(base.X) == Col() && base.Y == Row()) {
            TRect fr = outer;
            const int grow = GridLineWidth() - 1;
            fr = TRect(fr.Left - grow, fr.Top - grow, fr.Right + grow - 1, fr.Bottom + grow - 1);
            // Sets a plain white and black pair first, so the frame does not pick up the colours
            // of the cell.
            canvas->Brush->Color = clWhite;
            canvas->Font->Color = clBlack;
            canvas->DrawFocusRect(fr);
        }
    }
}

void TPlusStringGrid::DrawCellText(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state)
{
    // Draws a whole cell in a fixed order: fixed look, modified mark, background event, picture or
    // gradient, scroll bar and graphic, header buttons, text, borders, edges, tree lines, draw
    // events and focus. textRect shrinks from step to step, so each part takes its room before the
    // text is laid out.
    ++PaintedCellCount;
    const int rc = DisplayToRealColumn(col);
    const int fixedCols = TBaseGrid::FixedCols();
    const int fixedRows = TBaseGrid::FixedRows();
    TRect r = rect;
    bool wordWrap = WordWrap;
    TColor colorTo, mirrorColor, mirrorColorTo;
    TAlignment hAlign = taLeftJustify;
    TVAlignment vAlign = vtaTop;
    TCellGradientDirection direction = GradientVertical;
    // GetCellColors may change the state it gets, so it works on a copy and the events below
    // receive the state of the paint loop.
    TGridDrawState cellState = state;
    // Colours are fetched without the selection; the text colour of a selected cell is set right
    // after.
    GetCellColors(col, row, cellState, false, false, true, canvas->Brush, colorTo, mirrorColor, mirrorColorTo,
                  canvas->Font, hAlign, vAlign, wordWrap, direction);
    const bool fixed = IsFixedCell(col, row) || col < fixedCols || row < fixedRows;
    // selected text takes the selection's text colour
    if (state.Contains(gdSelected) && ShowSelection && !fixed && st_->selectionTextColor_ != clNone)
        canvas->Font->Color = st_->selectionTextColor_;
    // A selected cell in a grid without focus and without a selection colour gets the system
    // highlight as its brush.
    if (state.Contains(gdSelected) && !HasFocusForDrawing() && st_->selectionColor_ == clNone)
        canvas->Brush->Color = clHighlight;
    // A large negative delta must not bring the size to 0 or below, so 1 is the smallest.
    if (FontSizeDelta != 0)
        canvas->Font->SetSize(std::max(1, canvas->Font->Size() + FontSizeDelta));
    // Noted after the colours are final, so that putting them back after the text gives the
    // borders and events the cell's own colours.
    const TColor savedBrush = canvas->Brush->Color;
    const TColor savedFont = canvas->Font->Color;
    if (fixed && GradientLook(st_->look_))
        DrawFixedLook(canvas, col, row, r);
    // the modified mark of the row header
    if (col == 0 && st_->showModified_->Enabled && GetRowModified(row)) {
        canvas->Brush->Color = st_->showModified_->Color();
        canvas->Pen->Color = st_->showModified_->Color();
        canvas->Rectangle(r.Right - 4, r.Top, r.Right, r.Bottom);
        canvas->Brush->Color = savedBrush;
    }
    // The handler paints after the fixed look and before the picture, graphic and text, so these
    // come to lie over what it draws.
    if (OnCustomCellBkgDraw)
        OnCustomCellBkgDraw(this, canvas, rc, row, state, r, false);

    if (st_->backGround_->HasPicture() || st_->backGround_->IsGradient())
        DrawCellBackground(canvas, rc, row, r, state);
    TCellGraphic* graphic = GetCellGraphicOf(rc, row);
    // a cell shows no more than a screen can: a long plain text is drawn from its first lines,
    // each as far as its first 4096 bytes (a field of 100 MB was laid out whole, and its
    // shortening with "..." took more memory than the program had)
    const String text = ShownCellText(rc, row, 4096, 1024, true);
    // the graphic takes its place first; text beside it gets the rest of the cell
    TRect textRect = r;
    // a scroll-bar cell shows its bar at the right and its text from the bar's position on
    const int textScroll = IsScrollBarCell(rc, row) ? DrawScrollBarCell(canvas, rc, row, textRect) : 0;
    if (graphic)
        DrawCellGraphic(canvas, graphic, col, row, textRect, text);
    // Progress bars, ratings, range indicators and rotated cells are given the text and use it
    // themselves, and radio cells are left out too, so it is not drawn a second time. With
    // OwnerDrawCells the text is left to the handler, provided that a draw event is assigned.
    const bool drawText = !(OwnerDrawCells && (OnDrawCell || OnCustomCellDraw)) && !text.empty() &&
                          !(graphic && (graphic->CellType == ctProgress || graphic->CellType == ctRangeIndicator ||
                                        graphic->CellType == ctXPProgress || graphic->CellType == ctRating ||
                                        graphic->CellType == ctRotated || graphic->CellType == ctRadio));
    // the filter button at the right end of a header cell of the filter row; the text keeps
    // clear of it
    if (row == st_->filterDropDownRow_ && row < fixedRows && ShowsFilterButton(rc)) {
        DrawFilterButton(canvas, rc, textRect);
        textRect.Right -= 16;
    }
    // the sort indicator of the sorted column's header
    if (row == fixedRows - 1 && fixed && st_->sortSettings_->Show &&
        (st_->sortSettings_->IndexShow ? st_->sortIndexList_->IndexOfColumn(rc) >= 0
                                       : rc == st_->sortSettings_->Column))
        DrawSortIndicator(canvas, rc, textRect);
    if (drawText) {
        canvas->Brush->Style = bsClear;
        TRect tr(textRect.Left + XYOffset.X, textRect.Top + XYOffset.Y, textRect.Right - XYOffset.X,
                 textRect.Bottom - 1);
        HRGN outerClip = nullptr;
        bool hadClip = false;
        // Scrolled text starts above the cell, so the drawing is clipped to the text area and the
        // top moved up. With a position of 30, the first 30 pixels of the text lie above the clip
        // and stay hidden.
        if (textScroll > 0) {
            outerClip = CreateRectRgn(0, 0, 0, 0);
            // GetClipRgn returns 1 if a clip was set. That clip is put back afterwards; if there
            // was none, the clip is removed.
            hadClip = GetClipRgn(canvas->Handle(), outerClip) == 1;
            IntersectClipRect(canvas->Handle(), tr.Left, tr.Top, tr.Right, tr.Bottom);
            tr.Top -= textScroll;
        }
        const uint8_t textKind = GetCellTextKind(text, EnableHTML);
        if (textKind == ctkRtf) {
            // rich text draws itself over the brush (left as it is on a selected cell of a grid
            // without the focus and without a selection colour)
            if (!(state.Contains(gdSelected) && !HasFocusForDrawing() && st_->selectionColor_ == clNone)) {
                // Fills the text area with the cell's brush first, as the rich text is then drawn
                // with a clear brush.
                canvas->Brush->Style = bsSolid;
                canvas->Pen->Color = canvas->Brush->Color;
                canvas->FillRect(tr);
            }
            canvas->Brush->Style = bsClear;
            DrawRichTextCell(rc, row, canvas, tr);
            canvas->Font->Color = clBlack;
        } else if (EnableHTML && textKind == 1) {
            THtmlDrawArgs args;
            args.LinkColor = URLColor;
            args.WrapWords = wordWrap;
            // The pressed button is stored with the real column, while the hovered link below is
            // compared by display column; mixing them up would light up the wrong cell once
            // columns are hidden.
            args.ControlDown = HTMLButtonPressed && HTMLButtonCell == TPoint(rc, row);
            args.UnderlineOnHover = URLUnderlineOnHover;
            args.HoverLink = st_->linkHover_ == TPoint(col, row) ? st_->linkHoverAnchor_ : -1;
            THtmlDrawResult result;
            DrawHtml(canvas, text, tr, args, result);
        } else if (textKind == ctkWide) {
            // the stored wide form is never shown: its characters are drawn like a plain text
            const WideString wide = DecodeWideCellText(text);
            if (!wide.empty())
                PaintGridCellTextAligned(
                    canvas, wide.find(u'\n') != WideString::npos, tr, hAlign, vAlign, wordWrap,
                    [&](RECT* r, UINT flags) { DrawTextW(canvas->Handle(), wide.c_str(), int(wide.size()), r, flags); });
        } else {
            DrawPlainCellText(canvas, text, tr, hAlign, vAlign, wordWrap);
        }
        if (outerClip) {
            SelectClipRgn(canvas->Handle(), hadClip ? outerClip : nullptr);
            DeleteObject(outerClip);
        }
        canvas->Brush->Style = bsSolid;
    }
    // The text, above all rich text, may have left other colours behind.
    canvas->Brush->Color = savedBrush;
    canvas->Font->Color = savedFont;
    // One pixel larger on each side, so that borders, edges and the focus frame can reach the grid
    // lines around the cell.
    TRect outer(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1);
    DrawCellBorders(canvas, rc, row, outer);
    // the raised look lines of fixed cells
    if (fixed)
        DrawFixedCellEdges(canvas, outer);
    // The tree lines belong to the real first column and come after the borders, so they are not
    // painted over by them.
    if (rc == 0 && NodeCount > 0)
        DrawTreeLines(canvas, row, r);
    if (OnDrawCell)
        OnDrawCell(this, rc, row, TRect(r.Left + 1, r.Top + 1, r.Right - GridLineWidth(), r.Bottom - GridLineWidth()),
                   state);
    if (OnCustomCellDraw)
        OnCustomCellDraw(this, canvas, rc, row, state, r, false);
    // the focus rectangle of the current cell
    DrawCurrentCellFocus(canvas, rc, row, outer);
}

bool TPlusStringGrid::ShowsFilterButton(int realCol)
{
    if (!st_->filterDropDownAuto_ && !OnGetColumnFilter)
        return false;
    // the automatic list always holds the clear entry or a value of a row: a paint need not
    // collect the column's values for the answer
    if (st_->filterDropDownAuto_ && !OnGetColumnFilter && realCol >= TBaseGrid::FixedCols())
        return !FilterDropDownClear.empty() || RowCount() - st_->fixedFooters_ > TBaseGrid::FixedRows() ||
               !st_->hiddenRows_.empty();
    // With a handler, or for a fixed column in automatic mode, the list is really built and its
    // result decides whether the button shows.
    return BuildColumnFilterList(realCol);
}

void TPlusStringGrid::DrawFilterButton(TCanvas* canvas, int realCol, const TRect& rect)
{
    // The glyph for active filters is used while the column has a condition. If the chosen glyph
    // is empty, a default button is drawn instead.
    const bool active = st_->filter_->HasColumnFilter(realCol);
    TBitmap* glyph = active ? st_->filterDropDown_->GlyphActive() : st_->filterDropDown_->Glyph();
    if (glyph && !glyph->Empty()) {
        glyph->Transparent = true;
        canvas->Draw(rect.Right - 16, rect.Top, glyph);
        return;
    }
    // the default button: a raised face with a down arrow, the arrow in the highlight colour
    // while the column has a condition
    const int h = std::min(rect.Bottom - rect.Top, 18);
    const TRect face(rect.Right - 16, rect.Top + 1, rect.Right - 1, rect.Top + h - 1);
    // A face this small has no room for the arrow, so nothing is drawn.
    if (face.Right - face.Left < 8 || face.Bottom - face.Top < 6)
        return;
    const TColor savedBrush = canvas->Brush->Color, savedPen = canvas->Pen->Color;
    const TBrushStyle savedStyle = canvas->Brush->Style;
    RECT r = face;
    DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    const int cx = (face.Left + face.Right) / 2, cy = (face.Top + face.Bottom) / 2;
    const TColor arrow = active ? clHighlight : clBlack;
    canvas->Brush->Style = bsSolid;
    canvas->Brush->Color = arrow;
    canvas->Pen->Color = arrow;
    // The arrow is 8 pixels wide and 4 high, with its tip pointing down from the centre of the
    // face.
    canvas->Polygon({TPoint(cx - 4, cy - 2), TPoint(cx + 4, cy - 2), TPoint(cx, cy + 2)});
    canvas->Brush->Style = savedStyle;
    canvas->Brush->Color = savedBrush;
    canvas->Pen->Color = savedPen;
}

void TPlusStringGrid::DrawFixedLook(TCanvas* canvas, int col, int row, const TRect& rect)
{
    if (Flat())
        return;
    const int fixedCols = TBaseGrid::FixedCols();
    const int fixedRows = TBaseGrid::FixedRows();
    // Marks the headers of the current cell. With one fixed column and one fixed row, these are
    // column 0 in the current row and row 0 in the current column. With more fixed ones, just
    // those next to the normal cells are marked. This comes before the hot look, so a marked
    // header does not change under the mouse.
    if (st_->activeCellShow_ && ((col + 1 == fixedCols && row == Row()) || (col == Col() && row + 1 == fixedRows))) {
        DrawGradientBackground(canvas, rect, st_->activeCellColor_, st_->activeCellColorTo_, clNone, clNone, true,
                               clNone, false, true);
        return;
    }
    if (DrawHotFixedLook(canvas, col, row, rect))
        return;
    // The gradient starts from the colour in the canvas brush, which GetCellColors has set, so
    // this must run before another step changes the brush.
    DrawGradientBackground(canvas, rect, canvas->Brush->Color, FixedLookColors.To, FixedLookColors.MirrorFrom,
                           FixedLookColors.MirrorTo, true, st_->look_ == glVista ? clWhite : clNone, true, true);
}

void TPlusStringGrid::DrawSortIndicator(TCanvas* canvas, int col, TRect& rect)
{
    // Draws the sort mark at the right end of the header and narrows rect for the text. A column
    // missing from the index list leaves both the canvas and rect unchanged.
    const int x = rect.Right - 10;
    const int y = rect.Top + (rect.Bottom - rect.Top) / 2;
    const TColor savedBrush = canvas->Brush->Color;
    const TColor savedPen = canvas->Pen->Color;
    if (st_->sortSettings_->IndexShow) {
        const int position = st_->sortIndexList_->IndexOfColumn(col);
        if (position < 0)
            return;
        const bool ascending = st_->sortIndexList_->AscendingAt(position);
        canvas->Brush->Color = st_->sortSettings_->IndexColor;
        canvas->Pen->Color = clBlack;
        // With IndexShow the mark is a filled triangle, pointing up for ascending, that carries
        // the column's place in the sort order counted from 1.
        if (ascending)
            canvas->Polygon({TPoint(x - 6, y + 8), TPoint(x + 6, y + 8), TPoint(x, y - 4)});
        else
            canvas->Polygon({TPoint(x - 7, y - 5), TPoint(x + 7, y - 5), TPoint(x, y + 8)});
        const int oldSize = canvas->Font->Size();
        const TColor oldColor = canvas->Font->Color;
        canvas->Font->SetSize(6);
        canvas->Font->Color = clBlack;
        canvas->Brush->Style = bsClear;
        canvas->TextOut(x - 2, ascending ? y - 2 : y - 4, std::to_string(position + 1));
        canvas->Brush->Style = bsSolid;
        canvas->Font->SetSize(oldSize);
        canvas->Font->Color = oldColor;
    } else if (st_->sortSettings_->Direction == sdDescending) {
        // The plain mark is an outline in white and grey, which gives it a light and a dark side;
        // each LineTo goes on from the end of the line before.
        canvas->Pen->Width = 1;
        canvas->Pen->Color = clWhite;
        Line(canvas, x + 4, y - 4, x, y + 4);
        canvas->Pen->Color = clGray;
        canvas->LineTo(x - 4, y - 4);
        canvas->LineTo(x + 4, y - 4);
    } else {
        canvas->Pen->Width = 1;
        canvas->Pen->Color = clWhite;
        Line(canvas, x - 4, y + 4, x + 4, y + 4);
        canvas->LineTo(x, y - 4);
        canvas->Pen->Color = clGray;
        canvas->LineTo(x - 4, y + 4);
    }
    canvas->Pen->Color = savedPen;
    canvas->Brush->Color = savedBrush;
    rect.Right -= 20; // the header text stays clear of the indicator
}

void TPlusStringGrid::DrawCellBorders(TCanvas* canvas, int col, int row, TRect rect)
{
    TCellBorders borders;
    // The border hook may change the canvas pen to choose colour and width, so the pen is copied
    // first and put back on both ways out.
    TPen saved;
    saved.Assign(canvas->Pen);
    DoGetCellBorder(col, row, canvas->Pen, borders);
    if (borders.Empty()) {
        canvas->Pen->Assign(&saved);
        return;
    }
    const int w = canvas->Pen->Width;
    // Half the pen width, rounded up, moves the lines onto the grid lines: 1 for a pen of 1 and 2
    // for a pen of 3. Without grid lines in that direction nothing is moved.
    const int hx = Options().Contains(goVertLine) ? (w + 1) / 2 : 0;
    const int hy = Options().Contains(goHorzLine) ? (w + 1) / 2 : 0;
    TRect r(rect.Left + hx, rect.Top + hy, rect.Right - hx, rect.Bottom - hy);
    // The limit at 0 keeps the left border of the first column visible when its position would
    // fall off the canvas.
    if (borders.Contains(cbLeft))
        Line(canvas, std::max(0, r.Left - hx), r.Top - hy, std::max(0, r.Left - hx), r.Bottom);
    if (borders.Contains(cbRight))
        Line(canvas, r.Right - 1, r.Top - hy, r.Right - 1, r.Bottom);
    if (borders.Contains(cbTop)) {
        // Without grid lines the top border is drawn inside the cell; otherwise it goes onto the
        // line above. With a pen and grid lines of 1, that is the top of the rectangle passed in.
        const int y = GridLineWidth() == 0 ? r.Top + 1 : std::max(0, r.Top - GridLineWidth() + w / 2);
        Line(canvas, r.Left, y, r.Right, y);
    }
    if (borders.Contains(cbBottom))
        Line(canvas, r.Left - GridLineWidth() - 1, r.Bottom - 1 - w / 2, r.Right, r.Bottom - 1 - w / 2);
    canvas->Pen->Assign(&saved);
}

// ---------------------------------------------------------------- graphics

void TPlusStringGrid::DrawCellGraphic(TCanvas* canvas, TCellGraphic* g, int col, int row, TRect& rect,
                                      const String& text)
{
    // A copy of the full cell, since placing a graphic beside the text narrows rect, and rect goes
    // back to the caller as the room left for the text.
    const TRect cell = rect;
    const TColor savedBrush = canvas->Brush->Color;
    const TColor savedPen = canvas->Pen->Color;
    const int savedPenWidth = canvas->Pen->Width;
    switch (g->CellType) {
    case ctCheckBox:
    case ctDataCheckBox:
    case ctVirtCheckBox:
    case ctRowCheckBox:
    case ctRadioButton:
    case ctRadio: DrawControlGraphic(canvas, g, col, row, cell, rect, text); break;
    case ctNode: DrawNodeGlyph(canvas, g, row, cell); break;
    case ctProgress: DrawProgressGraphic(canvas, g, cell, text); break;
    case ctProgressPie: DrawProgressPieGraphic(canvas, g, PlaceCellGraphic(g, cell, 20, 20, rect)); break;
    case ctComment:
        // CellIndex holds the colour of the corner mark here, and 0 stands for red.
        canvas->Brush->Color = g->CellIndex != 0 ? TColor(g->CellIndex) : clRed;
        canvas->Pen->Color = canvas->Brush->Color;
        canvas->Polygon({TPoint(cell.Right - 7, cell.Top), TPoint(cell.Right, cell.Top), TPoint(cell.Right, cell.Top + 7)});
        break;
    case ctButton:
    case ctBitButton: DrawButtonGraphic(canvas, g, col, row, cell, rect); break;
    case ctRating: DrawRatingGraphic(canvas, g, cell, text); break;
    case ctShape: DrawShapeGraphic(canvas, g, PlaceCellGraphic(g, cell, 14, 14, rect)); break;
    case ctRangeIndicator: DrawRangeIndicatorGraphic(canvas, g, cell, text); break;
    case ctBitmap:
        // A cell whose data is missing or is no bitmap is left without a graphic, and the text
        // keeps the full width.
        if (auto* bitmap = dynamic_cast<TBitmap*>(g->CellData); bitmap && !bitmap->Empty())
            DrawBitmapGraphic(canvas, g, bitmap, PlaceCellGraphic(g, cell, bitmap->Width(), bitmap->Height(), rect));
        break;
    case ctRotated: DrawRotatedGraphic(canvas, g, cell, text); break;
    default: break;
    }
    // Brush and pen colours and the pen width go back to what they were, so the helpers called
    // above are free to change them.
    canvas->Brush->Color = savedBrush;
    canvas->Pen->Color = savedPen;
    canvas->Pen->Width = savedPenWidth;
}

TRect TPlusStringGrid::PlaceCellGraphic(const TCellGraphic* g, const TRect& cell, int w, int h, TRect& textRect)
{
    // Places a box of w by h in the cell with a margin of 2 pixels; alignments not named below
    // fall back to the left and the top. Text gives way only for haBeforeText and haAfterText. In
    // a cell from 0 to 100 with a box 20 wide, the first puts the box at 2 and the text from 23,
    // the second puts the box at 78 and ends the text at 77.
    int x = cell.Left + 2, y = cell.Top + 2;
    switch (g->CellHAlign) {
    case haRight:
    case haAfterText: x = cell.Right - w - 2; break;
    case haCenter: x = cell.Left + (cell.Right - cell.Left - w) / 2; break;
    default: break;
    }
    switch (g->CellVAlign) {
    case vaBottom: y = cell.Bottom - h - 2; break;
    case vaCenter: y = cell.Top + (cell.Bottom - cell.Top - h) / 2; break;
    default: break;
    }
    if (g->CellHAlign == haBeforeText)
        textRect.Left = x + w + 1;
    else if (g->CellHAlign == haAfterText)
        textRect.Right = x - 1;
    return TRect(x, y, x + w, y + h);
}

void TPlusStringGrid::DrawProgressGraphic(TCanvas* canvas, const TCellGraphic* g, const TRect& cell,
                                          const String& text)
{
    // (a number beyond the range of a double fills the bar or leaves it empty, by its sign)
    double value = 0;
    ReadFormattedNumber(text, value);
    // Values outside 0 to 100 are cut, so the fill cannot leave the frame and the label stays
    // within 0% and 100%.
    value = std::clamp(value, 0.0, 100.0);
    TRect bar(cell.Left + 2, cell.Top + 2, cell.Right - 2, cell.Bottom - 2);
    canvas->Pen->Color = clGray;
    canvas->Brush->Color = g->CellColor2 != clNone ? g->CellColor2 : clWhite;
    canvas->Rectangle(bar);
    // The 2 pixels of the frame are not filled. A bar 100 wide has 98 inside, so 50 fills 49. The
    // width is cut while the label is rounded: 99.6 shows as 100% with 97 pixels filled.
    const int fillW = int((bar.Right - bar.Left - 2) * value / 100.0);
    if (fillW > 0)
        FillRectColor(canvas, TRect(bar.Left + 1, bar.Top + 1, bar.Left + 1 + fillW, bar.Bottom - 1),
                      g->CellColor != clNone ? g->CellColor : clHighlight);
    const String label = std::to_string(int(std::lround(value))) + "%";
    canvas->Brush->Style = bsClear;
    RECT wr = bar;
    canvas->RequiredState();
    ::DrawText(canvas->Handle(), label, &wr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    canvas->Brush->Style = bsSolid;
}

void TPlusStringGrid::DrawProgressPieGraphic(TCanvas* canvas, const TCellGraphic* g, const TRect& box)
{
    canvas->Pen->Color = clGray;
    canvas->Brush->Color = clWhite;
    canvas->Ellipse(box);
    // CellAngle holds the percentage here, not an angle. At 0 or below just the empty circle
    // remains.
    const double value = std::clamp(g->CellAngle, 0, 100);
    if (value <= 0)
        return;
    std::vector<TPoint> points;
    // The centre is fixed at 10 pixels from the corner, which fits the box of 20 by 20 that
    // DrawCellGraphic asks for.
    const double cx = box.Left + 10, cy = box.Top + 10;
    points.push_back(TPoint(int(cx), int(cy)));
    // One step for every 2 percent keeps the arc round, and small slices still get 2 steps.
    const int steps = std::max(2, int(value / 2));
    for (int i = 0; i <= steps; ++i) {
        // Starts at the top and runs clockwise, as y grows downwards. A value of 25 has its last
        // point a quarter turn on, straight to the right of the centre.
        const double a = -M_PI / 2 + 2 * M_PI * value / 100.0 * i / steps;
        points.push_back(TPoint(int(std::lround(cx + 9 * std::cos(a))), int(std::lround(cy + 9 * std::sin(a)))));
    }
    canvas->Brush->Color = g->CellColor != clNone ? g->CellColor : clRed;
    canvas->Polygon(points);
}

void TPlusStringGrid::DrawButtonGraphic(TCanvas* canvas, TCellGraphic* g, int col, int row, const TRect& cell,
                                        TRect& textRect)
{
    // CellIndex packs the button size, with the width in the low 16 bits and the height above
    // them. A button of 80 by 20 is 20 * 65536 + 80 = 1310800. Full alignment ignores the stored
    // size and takes the cell less 4 pixels.
    int w = g->CellIndex & 0xFFFF, h = (g->CellIndex >> 16) & 0x7FFF;
    if (g->CellHAlign == haFull)
        w = cell.Right - cell.Left - 4;
    if (g->CellVAlign == vaFull)
        h = cell.Bottom - cell.Top - 4;
    const TRect box = PlaceCellGraphic(g, cell, std::max(4, w), std::max(4, h), textRect);
    // Painting stores the button's offset inside the cell in the record, packed in the same way:
    // an offset of 2 and 2 gives 2 + 2 * 65536 = 131074. The value is therefore as old as the last
    // paint of the cell.
    g->CellValue = double((box.Left - cell.Left) | ((box.Top - cell.Top) << 16));
    canvas->RequiredState();
    RECT wr = box;
    // A pressed button does not light up, even with the mouse over it.
    const bool hot = st_->hotButton_ == TPoint(col, row) && !g->CellBoolean;
    DrawFrameControl(canvas->Handle(), &wr, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (g->CellBoolean ? DFCS_PUSHED : 0) | (hot ? DFCS_HOT : 0));
    if (hot) {
        // the button under the mouse lights up inside its edges
        canvas->Brush->Style = bsSolid;
        canvas->Brush->Color = TColor(0xFBF1E5);
        canvas->FillRect(TRect(box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2));
    }
    canvas->Brush->Style = bsClear;
    const TColor oldFont = canvas->Font->Color;
    canvas->Font->Color = clBtnText;
    canvas->RequiredState();
    ::DrawText(canvas->Handle(), g->CellText, &wr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    canvas->Font->Color = oldFont;
    canvas->Brush->Style = bsSolid;
}

void TPlusStringGrid::DrawRatingGraphic(TCanvas* canvas, const TCellGraphic* g, const TRect& cell,
                                        const String& text)
{
    double value = 0;
    ReadFormattedNumber(text, value);
    // CellAngle is the number of stars. It is raised to at least 0 for the limit because
    // std::clamp needs an upper bound that is not below the lower one.
    value = std::clamp(value, 0.0, double(std::max(g->CellAngle, 0))); // beyond the range: every star
    for (int i = 0; i < g->CellAngle; ++i) {
        const int x = cell.Left + 2 + i * 18, y = cell.Top + (cell.Bottom - cell.Top - 16) / 2;
        std::vector<TPoint> star;
        // The ten corners alternate between an outer radius of 7.5 and an inner one of 3.2, a
        // tenth of a turn apart, starting with the tip at the top.
        for (int k = 0; k < 10; ++k) {
            const double a = -M_PI / 2 + k * M_PI / 5;
            const double rr = k % 2 == 0 ? 7.5 : 3.2;
            star.push_back(TPoint(int(std::lround(x + 8 + rr * std::cos(a))), int(std::lround(y + 8 + rr * std::sin(a)))));
        }
        // Half values round up: 3.5 becomes 4 and fills the stars 0 to 3.
        const bool filled = i < int(std::lround(value));
        canvas->Brush->Color = filled ? (g->CellColor != clNone ? g->CellColor : clYellow)
                                      : (g->CellColor2 != clNone ? g->CellColor2 : clWhite);
        canvas->Pen->Color = clGray;
        canvas->Polygon(star);
    }
}

void TPlusStringGrid::DrawShapeGraphic(TCanvas* canvas, const TCellGraphic* g, const TRect& box)
{
    canvas->Brush->Color = g->CellColor != clNone ? g->CellColor : clBlack;
    // Without a second colour the outline takes the fill colour, so the brush has to be set first.
    canvas->Pen->Color = g->CellColor2 != clNone ? g->CellColor2 : canvas->Brush->Color;
    const int midX = (box.Left + box.Right) / 2, midY = (box.Top + box.Bottom) / 2;
    // CellAngle picks the shape: 0 is an ellipse, 1 a rectangle, 2 a triangle and 3 a diamond.
    // Larger numbers start over, so 5 is a rectangle again.
    switch (g->CellAngle % 4) {
    case 0: canvas->Ellipse(box); break;
    case 1: canvas->Rectangle(box); break;
    case 2: canvas->Polygon({TPoint(box.Left, box.Bottom), TPoint(box.Right, box.Bottom), TPoint(midX, box.Top)}); break;
    default:
        canvas->Polygon(
            {TPoint(midX, box.Top), TPoint(box.Right, midY), TPoint(midX, box.Bottom), TPoint(box.Left, midY)});
        break;
    }
}

void TPlusStringGrid::DrawRangeIndicatorGraphic(TCanvas* canvas, const TCellGraphic* g, const TRect& cell,
                                                const String& text)
{
    int value = 0;
    try {
        // Text that is no whole number makes StrToInt throw; it then counts as 0, which draws no
        // bar.
        value = StrToInt(Trim(text));
    } catch (...) {
        value = 0;
    }
    const int cellW = cell.Right - cell.Left;
    const int mid = cell.Left + cellW / 2;
    const int half = cellW / 2 - 2;
    // CellIndex is the value at which the bar reaches its full half of the cell; the lower limit
    // of 1 avoids dividing by zero. In a cell 104 wide the half is 50, so a value of 100 with
    // CellIndex 200 gives 25 pixels. Larger values stop at the full half.
    const int len = int(std::lround(half * std::min(1.0, std::abs(value) / double(std::max(1, g->CellIndex)))));
    // Negative values grow to the left of the middle, positive ones to the right, each with its
    // own colour.
    if (value < 0)
        FillRectColor(canvas, TRect(mid - len, cell.Top + 3, mid, cell.Bottom - 3),
                      g->CellColor != clNone ? g->CellColor : clRed);
    else if (value > 0)
        FillRectColor(canvas, TRect(mid, cell.Top + 3, mid + len, cell.Bottom - 3),
                      g->CellColor2 != clNone ? g->CellColor2 : clGreen);
    // CellBoolean decides whether the text is also written over the bar, unchanged even if it is
    // no number.
    if (g->CellBoolean) {
        canvas->Brush->Style = bsClear;
        RECT wr = cell;
        canvas->RequiredState();
        ::DrawText(canvas->Handle(), text, &wr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        canvas->Brush->Style = bsSolid;
    }
}

void TPlusStringGrid::DrawBitmapGraphic(TCanvas* canvas, const TCellGraphic* g, TBitmap* bitmap, const TRect& box)
{
    // A transparent bitmap is drawn against the brush colour, which at this point is still that of
    // the cell.
    if (g->CellTransparent)
        DrawTransparentBitmap(canvas, bitmap, canvas->Brush->Color, box);
    else
        canvas->Draw(box.Left, box.Top, bitmap);
}

void TPlusStringGrid::DrawRotatedGraphic(TCanvas* canvas, const TCellGraphic* g, const TRect& cell,
                                         const String& text)
{
    const int oldOrientation = canvas->Font->Orientation;
    // Font orientation counts in tenths of a degree, so an angle of 90 becomes 900 and the text
    // runs upwards.
    canvas->Font->Orientation = g->CellAngle * 10;
    canvas->Brush->Style = bsClear;
    // The text starts near the lower left corner, which leaves it room to run up the cell.
    canvas->TextOut(cell.Left + 2, cell.Bottom - 4, text);
    canvas->Brush->Style = bsSolid;
    canvas->Font->Orientation = oldOrientation;
}
