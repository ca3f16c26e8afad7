// TPlusStringGrid: OLE drag and drop. As a source the grid offers its selection (text, the
// pressed cell as rich text, and the cell stream with AllowFmtClipboard) or a header column's
// index; as a target it takes cells, text, rich text, URLs, a column index and one CSV or
// spreadsheet file, on the foundation's drop-target and drop-source classes.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/LayeredWindows.h"

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------- settings

void TDragDropSettings::Assign(TPersistent* source)
{
    // A null source or one of another class changes nothing. grid_ is not copied: each settings
    // object stays bound to its own grid.
    auto* other = dynamic_cast<TDragDropSettings*>(source);
    if (!other)
        return;
    oleDropTarget_ = other->oleDropTarget_;
    OleDropSource = other->OleDropSource;
    acceptText_ = other->acceptText_;
    acceptFiles_ = other->acceptFiles_;
    acceptURLs_ = other->acceptURLs_;
    oleDropRTF_ = other->oleDropRTF_;
    OleEntireRows = other->OleEntireRows;
    OleInsertRows = other->OleInsertRows;
    OleRemoveRows = other->OleRemoveRows;
    OleCopyAlways = other->OleCopyAlways;
    OleColumnDragDrop = other->OleColumnDragDrop;
    showCells_ = other->showCells_;
}

void TDragDropSettings::SetOleDropTarget(bool value)
{
    oleDropTarget_ = value;
    // The value is stored before this test, so the designer can keep the setting without a window
    // being registered.
    if (!grid_ || grid_->HasState(csDesigning))
        return;
    if (value) {
        // a window registered already keeps its target: registering it again would fail and
        // leave the grid believing it is not registered while it still is
        if (grid_->OleDropRegistered)
            return;
        // The switches are copied to the new target before it is registered, so the first drag
        // over the window already meets the current settings.
        grid_->st_->dropTarget_.reset(new TGridDropTarget(grid_));
        ApplyAcceptSwitches();
        // A failed registration leaves the flag false, so setting the property to true again makes
        // another attempt and no revoke is tried for it.
        grid_->OleDropRegistered = RegisterDragDrop(grid_->Handle(), grid_->st_->dropTarget_.get()) == S_OK;
    } else if (grid_->OleDropRegistered) {
        // Only the window's registration ends here. The grid goes on holding the target object
        // until a later registration replaces it.
        RevokeDragDrop(grid_->Handle());
        grid_->OleDropRegistered = false;
    }
}

void TDragDropSettings::SetOleDropRTF(bool value)
{
    SetDragDropRTFMode(value);
    oleDropRTF_ = value;
}

void TDragDropSettings::SetOleAcceptText(bool value)
{
    acceptText_ = value;
    ApplyAcceptSwitches();
}

void TDragDropSettings::SetOleAcceptFiles(bool value)
{
    acceptFiles_ = value;
    ApplyAcceptSwitches();
}

void TDragDropSettings::SetOleAcceptURLs(bool value)
{
    acceptURLs_ = value;
    ApplyAcceptSwitches();
}

void TDragDropSettings::ApplyAcceptSwitches()
{
    // Without a target the values simply wait in their fields; SetOleDropTarget calls this again
    // once it has created one.
    if (!grid_ || !grid_->DropTarget())
        return;
    TGridDropTarget* target = grid_->DropTarget();
    target->AcceptsText = acceptText_;
    target->AcceptsFiles = acceptFiles_;
    target->AcceptsURLs = acceptURLs_;
}

TDragDropSettings* TPlusStringGrid::DragDropSettings()
{
    // The settings are created on first access. Code that reads st_->dragDropSettings_ directly
    // must allow for null, as OleDragMouseMove does.
    if (!st_->dragDropSettings_)
        st_->dragDropSettings_ = std::make_unique<TDragDropSettings>(this);
    return st_->dragDropSettings_.get();
}

void TPlusStringGrid::SetDragDropSettings(TDragDropSettings* value)
{
    // The values are copied and the caller's object is not adopted, so it remains the caller's to
    // free.
    DragDropSettings()->Assign(value);
}

void TPlusStringGrid::TDropTargetRelease::operator()(TGridDropTarget* target) const
{
    // the window's registration may hold the target a little longer: it must not reach the grid
    target->Detach();
    // The target is reference counted, so the grid gives up its own reference instead of deleting
    // an object that OLE may still hold.
    target->Release();
}

// ---------------------------------------------------------------- indicators

TArrowWindow* TPlusStringGrid::DropArrow(int which)
{
    // Arrows are created on first use and kept for later drags. An index out of range gives null,
    // which ShowDropArrow takes as nothing to show.
    if (which < 0 || which >= int(st_->dropArrows_.size()))
        return nullptr;
    if (!st_->dropArrows_[size_t(which)]) {
        // down onto a header from above, up from below, right at a row from its left, left from its right
        static constexpr uint8_t Directions[] = {1, 0, 2, 3};
        st_->dropArrows_[size_t(which)] = new TArrowWindow(this, Directions[which]);
    }
    return st_->dropArrows_[size_t(which)];
}

void TPlusStringGrid::ShowDropArrow(int which, TPoint screen, bool visible)
{
    TArrowWindow* arrow = DropArrow(which);
    if (!arrow)
        return;
    // every direction's outline lies within 11 x 11 pixels (points 0 to 10); the window takes
    // that size whatever size it had before, so that the whole arrow shows
    constexpr int Extent = 11;
    arrow->SetBounds(screen.X, screen.Y, Extent, Extent);
    arrow->SetVisible(visible);
}

void TPlusStringGrid::DragStartHook()
{
    // The handler may set a drag object, but it is not used: the OLE drag runs with its own source
    // object.
    if (OnStartDrag) {
        TObject* dragObject = nullptr;
        OnStartDrag(this, dragObject);
    }
}

void TPlusStringGrid::DragEndHook()
{
    if (OnEndDrag)
        OnEndDrag(this, nullptr, 0, 0);
}

void TPlusStringGrid::HideDropArrows(bool columnArrows, bool lowerColumnArrow)
{
    // The two flags guard only the column arrows in slots 0 and 1; the row arrows are hidden in
    // any case. With (true, false) the arrow below the header, slot 1, keeps its state. Slots
    // without an arrow are passed over, so hiding creates none.
    for (size_t i = 0; i < st_->dropArrows_.size(); ++i) {
        TArrowWindow* arrow = st_->dropArrows_[i];
        if (!arrow || (i == 0 && !columnArrows) || (i == 1 && !lowerColumnArrow))
            continue;
        arrow->SetVisible(false);
    }
}

// ---------------------------------------------------------------- source

void TGridDropSource::DragFinished()
{
    TPSGDropSource::DragFinished();
    // OleDragMouseMove frees the same window when it returns. The second call does no harm,
    // because FreeDragCellsWindow clears the pointer.
    if (grid_ && grid_->DragDropSettings()->ShowCells())
        grid_->FreeDragCellsWindow();
}

void TGridDropSource::EffectChanged(int effect)
{
    // Other effects, such as none while the cursor is over a place that refuses the drop, leave
    // the last copy or move remembered.
    if (effect == DROPEFFECT_MOVE || effect == DROPEFFECT_COPY)
        LastEffect = effect;
}

void TGridDropSource::DragQueried()
{
    if (!grid_)
        return;
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // The picture follows the cursor. The cells window keeps 4 pixels away to the lower right, so
    // it does not lie under the hot spot; without ShowCells the header button is moved instead,
    // with its bottom edge at the cursor.
    if (grid_->DragDropSettings()->ShowCells()) {
        if (TDragCellsWindow* w = grid_->st_->dragCellsWindow_)
            w->SetBounds(cursor.x + 4, cursor.y + 4, w->Width(), w->Height());
    } else if (TPopupButton* header = grid_->st_->columnDragImage_) {
        header->SetBounds(cursor.x, cursor.y - header->Height(), header->Width(), header->Height());
    }
}

// ---------------------------------------------------------------- drag pictures

TDragCellsWindow::TDragCellsWindow(TComponent* owner) : TCustomControl(owner)
{
    // The window stays hidden until ShowCellsPicture has given it a picture and a place.
    SetVisible(false);
}

void TDragCellsWindow::CreateParams(TCreateParams& Params)
{
    TCustomControl::CreateParams(Params);
    // A disabled popup takes no mouse or keyboard input, so it cannot disturb the drag. It stays
    // above other windows when the drag leaves the grid, and the tool window style keeps it off
    // the taskbar.
    Params.Style = WS_POPUP | WS_DISABLED;
    Params.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
}

void TDragCellsWindow::CreateWnd()
{
    // The opacity belongs to the window handle, so it is set after each creation of the handle and
    // not once in the constructor.
    TCustomControl::CreateWnd();
    // the cells show through, so that what lies under the cursor stays visible
    CallSetLayeredWindowAttributes(Handle(), 0, Opacity, LWA_ALPHA);
}

void TDragCellsWindow::SetPicture(const QImage& picture)
{
    picture_.SetImage(picture);
    // The window takes the size of the picture and keeps its position; the caller moves it
    // afterwards.
    SetBounds(Left(), Top(), picture.width(), picture.height());
    Invalidate();
}

void TDragCellsWindow::Paint()
{
    TCanvas* c = Canvas();
    c->Draw(0, 0, &picture_);
    // a thin frame sets the picture off from what lies below
    c->Brush->Color = clGray;
    c->FrameRect(ClientRect());
}

TPopupButton* TPlusStringGrid::ColumnDragImage()
{
    // Unlike the cells window, this button is kept between drags and only hidden. It is disabled
    // so that it takes no input while it is shown.
    if (!st_->columnDragImage_) {
        st_->columnDragImage_ = new TPopupButton(this);
        st_->columnDragImage_->SetVisible(false);
        st_->columnDragImage_->SetEnabled(false);
        st_->columnDragImage_->SetParent(this);
    }
    return st_->columnDragImage_;
}

// Joins the rectangles of the visible cells, clips the result to the client area, grabs that part
// of the grid and shows it in a new window at the screen point. Returns false, without a window,
// when none of the cells is in view or there is no host to grab from.
bool TPlusStringGrid::ShowCellsPicture(const TGridRect& cells, TPoint screen)
{
    TRect area(0, 0, 0, 0);
    const auto addCell = [&](int c, int r) {
        const TRect cell = CellRect(c, r);
        if (cell.Right <= cell.Left || cell.Bottom <= cell.Top)
            return;
        // The first cell replaces the empty start area instead of being joined to it, since a
        // union would stretch the picture to the point 0,0.
        area = area.Right > area.Left ? TRect(std::min(area.Left, cell.Left), std::min(area.Top, cell.Top),
                                              std::max(area.Right, cell.Right), std::max(area.Bottom, cell.Bottom))
                                      : cell;
    };
    // only the cells in view can be pictured: the fixed ones and the scrolled ones on screen
    const int lastCol = std::min(cells.Right, LeftCol() + VisibleColCount());
    const int lastRow = std::min(cells.Bottom, TopRow() + VisibleRowCount());
    for (int r = cells.Top; r <= lastRow; ++r) {
        // Rows scrolled away under the fixed ones are skipped: with one fixed row and TopRow 20, a
        // selection from row 0 pictures row 0 and then goes on at row 20. The columns are treated
        // alike below.
        if (r >= TBaseGrid::FixedRows() && r < TopRow())
            continue;
        for (int c = cells.Left; c <= lastCol; ++c)
            if (c < TBaseGrid::FixedCols() || c >= LeftCol())
                addCell(c, r);
    }
    area = TRect(std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, ClientWidth()),
                 std::min(area.Bottom, RowsClientHeight()));
    if (area.Right <= area.Left || area.Bottom <= area.Top || !Host())
        return false;
    // The grid is painted at once, so the grab shows its present state, including the selection
    // highlight that ShowDragPictures has just switched off.
    Repaint();
    const QImage picture =
        Host()->grab(QRect(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top)).toImage();
    // A window left from an earlier drag is freed first, because the pointer holds only one.
    FreeDragCellsWindow();
    st_->dragCellsWindow_ = new TDragCellsWindow(this);
    st_->dragCellsWindow_->SetParent(this);
    st_->dragCellsWindow_->SetPicture(picture);
    st_->dragCellsWindow_->SetBounds(screen.X, screen.Y, st_->dragCellsWindow_->Width(),
                                     st_->dragCellsWindow_->Height());
    st_->dragCellsWindow_->SetVisible(true);
    return true;
}

// The settings must exist: they are read here without a null test, and OleDragMouseMove has
// already returned if they are missing.
void TPlusStringGrid::ShowDragPictures(int col, int row, bool columnDrag)
{
    // the cells of the drag that are in view, as the grid shows them
    TGridRect cells;
    if (columnDrag) {
        cells.Left = cells.Right = col;
        cells.Top = cells.Bottom = row;
    } else {
        cells = Selection();
        // OleDragMouseMove widens the selection in the same way for the data it offers. Both
        // places must agree, or the picture would show other cells than those dragged.
        if (Options().Contains(goRowSelect) && st_->dragDropSettings_->OleEntireRows) {
            cells.Left = 0;
            cells.Right = ColCount() - 1;
        }
    }
    if (columnDrag) {
        // the header-button window starts over the header cell it shows
        TPopupButton* header = ColumnDragImage();
        // The text is looked up by real column and the rectangle by displayed column; the two
        // differ once columns have been moved or hidden. The minimum of 8 pixels keeps the button
        // visible for a very narrow or empty cell.
        header->SetCaption(GetCellText(DisplayToRealColumn(col), row));
        const TRect cell = CellRect(col, row);
        const TPoint at = ClientToScreen(TPoint(cell.Left, cell.Top));
        header->SetBounds(at.X, at.Y, std::max(cell.Right - cell.Left, 8), std::max(cell.Bottom - cell.Top, 8));
        header->SetVisible(true);
    }
    if (!st_->dragDropSettings_->ShowCells())
        return;
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // the picture shows the cells themselves, not the selection's highlight
    const bool selectionShown = ShowSelection;
    SetShowSelection(false);
    ShowCellsPicture(cells, TPoint(cursor.x + 4, cursor.y + 4));
    SetShowSelection(selectionShown);
}

void TPlusStringGrid::FreeDragCellsWindow()
{
    // Clearing the pointer makes repeated calls harmless, and DragQueried relies on null to know
    // that there is no window to move.
    delete st_->dragCellsWindow_;
    st_->dragCellsWindow_ = nullptr;
}

void TPlusStringGrid::HideColumnDragImage()
{
    if (st_->columnDragImage_)
        st_->columnDragImage_->SetVisible(false);
}

// Returns true once a drag has run, whatever its outcome, and false if the mouse move is still the
// grid's to handle. The drag runs inside this call, and handlers called meanwhile may destroy the
// grid, so the life flag is tested before the grid is used again.
bool TPlusStringGrid::OleDragMouseMove(int x, int y)
{
    // only a press on the selection starts a drag, once the mouse left the press by 4 pixels
    if (!st_->dragCandidate_ || st_->oleDragging_ || !st_->buttonDown_ || HasState(csDesigning))
        return false;
    // A move of 3 pixels in both directions is still a click; 4 pixels in either direction go on
    // to the drag.
    if (std::abs(x - st_->downPoint_.X) <= 3 && std::abs(y - st_->downPoint_.Y) < 4)
        return false;
    int col = -1, row = -1;
    // The cell comes from the point of the press, not from the present position, which may already
    // lie over a neighbour.
    MouseToCell(st_->downPoint_.X, st_->downPoint_.Y, col, row);
    if (!st_->dragDropSettings_ || !st_->dragDropSettings_->OleDropSource || GridState() == gsColSizing ||
        SelectionResizerHandle().Contains(TPoint(x, y))) {
        // no drag can start: the press on a data cell becomes the start of a range selection,
        // as a press the grid had taken itself, and the release keeps the range
        st_->dragCandidate_ = false;
        if (GridState() == gsNormal && col >= TBaseGrid::FixedCols() && row >= TBaseGrid::FixedRows()) {
            // Inside a merged cell the focus goes to its base cell, not to the covered cell that
            // was pressed.
            const TPoint base = BaseCellOf(col, row);
            if (GetKeyState(VK_SHIFT) < 0 && Options().Contains(goRangeSelect))
                MoveColRow(base.X, base.Y, false, true);
            else
                FocusCell(base.X, base.Y, true);
            SetGridState(gsSelecting);
        }
        return false;
    }
    // Each press gets one attempt. If OnOleDrag refuses, further moves with the button held do not
    // ask again.
    st_->dragCandidate_ = false;
    if (col < 0 || row < 0)
        return false;
    const int realCol = DisplayToRealColumn(col);
    bool allow = true;
    if (OnOleDrag)
        OnOleDrag(this, row, realCol, GetCellText(realCol, row), allow);
    if (!allow)
        return false;
    // the press becomes the drag: the grid's own selecting ends here
    st_->buttonDown_ = false;
    Perform(WM_CANCELMODE, 0, 0);
    st_->oleDragging_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{st_->oleDragging_};
    TDragDropSettings* settings = st_->dragDropSettings_.get();
    auto* source = new TGridDropSource(this);
    // Gives up this function's reference to the source on every return path. Guards run in reverse
    // order of declaration, so the pictures are gone before the source is released.
    struct Release {
        TGridDropSource* source;
        ~Release() { source->Release(); }
    } release{source};
    if (OnOleDragStart)
        OnOleDragStart(this, row, realCol);
    DragStartHook();
    // A press in the header drags the column only if OleColumnDragDrop is set; otherwise the
    // selected cells are dragged from there too.
    const bool columnDrag = row < TBaseGrid::FixedRows() && settings->OleColumnDragDrop;
    ShowDragPictures(col, row, columnDrag);
    // however the drag ends (a drop anywhere, Escape, a failure), no picture of it stays up
    struct PicturesGone {
        TPlusStringGrid* grid;
        // The shared copy of the flag outlives the grid, so the destructor can still read it after
        // the grid has been destroyed during the drag.
        std::shared_ptr<bool> alive;
        ~PicturesGone()
        {
            if (*alive) {
                grid->FreeDragCellsWindow();
                grid->HideColumnDragImage();
            }
        }
    } picturesGone{this, Life()};
    const auto life = Life();
    DWORD effect = DROPEFFECT_NONE;
    HRESULT result = S_OK;
    if (columnDrag) {
        result = BeginColumnDrag(source, realCol, DROPEFFECT_COPY | DROPEFFECT_MOVE, effect);
    } else {
        TGridRect s = Selection();
        if (Options().Contains(goRowSelect) && settings->OleEntireRows) {
            s.Left = 0;
            s.Right = ColCount() - 1;
        }
        // The rectangle is kept in a member because DropText moves it when rows are inserted above
        // it by a drop into this same grid.
        DragSourceRect = TRect(s.Left, s.Top, s.Right, s.Bottom);
        const String text = CellRectAsText(s, false);
        IStream* cells = nullptr;
        if (Navigation()->AllowFmtClipboard) {
            TMemoryStream stream;
            WriteBinaryCellStream(TRect(s.Left, s.Top, s.Right, s.Bottom), &stream);
            // SHCreateMemStream copies the bytes, so the local stream may go at the end of this
            // block. It returns null on failure, which the guard below allows for.
            cells = SHCreateMemStream(static_cast<const BYTE*>(stream.Memory()), UINT(stream.Size()));
        }
        struct ReleaseCells {
            IStream* cells;
            ~ReleaseCells()
            {
                if (cells)
                    cells->Release();
            }
        } releaseCells{cells};
        const auto alive = Life();
        result = BeginCellTextDrag(source, text, GetCellText(realCol, row), cells, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                                   effect);
        // A handler run during the drag may have destroyed the grid. The drag still counts as
        // handled, but no member may be touched any more.
        if (!*alive)
            return true;
        // Only a completed move takes the cells from the source; a copy or a cancelled drag leaves
        // them. With row selection and OleRemoveRows whole rows go, for rows 5 to 7 as
        // RemoveRows(5, 3). Otherwise the cells are cleared, unless OleCopyAlways keeps them.
        if (result == DRAGDROP_S_DROP && effect == DROPEFFECT_MOVE) {
            // the stored rectangle followed rows that a drop into this grid inserted above it
            const TRect r = DragSourceRect;
            if (settings->OleRemoveRows && Options().Contains(goRowSelect))
                RemoveRows(r.Top, r.Bottom - r.Top + 1);
            else if (!settings->OleCopyAlways)
                ClearRect(r.Left, r.Top, r.Right, r.Bottom);
        }
    }
    if (!*life)
        return true;
    // OnEndDrag may destroy the grid as well, hence the second test. It is called for a cancelled
    // drag too, while OnOleDragStop is called only after a drop.
    DragEndHook();
    if (!*life)
        return true;
    if (result == DRAGDROP_S_DROP && OnOleDragStop)
        OnOleDragStop(this, int(effect));
    return true;
}

// ---------------------------------------------------------------- target

void TGridDropTarget::DragOverPoint(POINT point, bool& allow, uint8_t formats)
{
    // The grid pointer is null once the grid has let go of this target, so each handler tests it
    // before anything else.
    TPlusStringGrid* g = grid_;
    if (!g)
        return;
    int col = -1, row = -1;
    g->ScreenToCell(TPoint(point.x, point.y), col, row);
    const TPoint client = g->ScreenToClient(TPoint(point.x, point.y));
    allow = row >= 0 && col >= 0;
    const bool columnDrag = (formats & ofColumn) != 0;
    const int fixedRows = g->TBaseGrid::FixedRows(), fixedCols = g->TBaseGrid::FixedCols();
    // Dragging data near an edge scrolls the grid by one row per call: up over row 0, or within
    // the top 7 pixels if there is no fixed row, and down over the first row past the visible
    // count. With TopRow 10 and 8 visible rows that is row 18, and TopRow becomes 11.
    if (allow && !columnDrag) {
        if (row == 0 && g->TopRow() > fixedRows)
            g->SetTopRow(g->TopRow() - 1);
        else if (client.Y <= 7 && fixedRows == 0 && g->TopRow() >= 1)
            g->SetTopRow(g->TopRow() - 1);
        else if (row == g->TopRow() + g->VisibleRowCount() && row < g->RowCount())
            g->SetTopRow(g->TopRow() + 1);
        // sideways at most once per timer tick
        if (g->st_->tickCount_ % 2 == 0) {
            // Making the count odd, say 4 to 5, blocks further sideways steps until it is even
            // again.
            ++g->st_->tickCount_;
            if (col == 0 && g->LeftCol() > fixedCols)
                g->SetLeftCol(g->LeftCol() - 1);
            else if (col == g->LeftCol() + g->VisibleColCount() && col < g->ColCount())
                g->SetLeftCol(g->LeftCol() + 1);
        }
    }
    if (columnDrag) {
        // A column can be dropped only on a header cell to the right of the fixed columns.
        if (row >= fixedRows || col < fixedCols)
            allow = false;
    } else if (row < fixedRows && !(g->RowCount() == 1 && g->FixedRowAlways)) {
        // Fixed rows refuse data, except in a grid whose only row is a fixed one kept by
        // FixedRowAlways. It has no data row to aim at, and DropText turns such a drop into row 1.
        allow = false;
    }
    // Files and cell streams are accepted whatever the position tests said. The handler then has
    // its say, but the test after it still refuses a point outside the cells for everything except
    // files.
    allow = allow || (formats & ofFiles) || (formats & ofCells);
    if (g->OnOleDragOver)
        g->OnOleDragOver(g, row, col, allow);
    allow = allow && ((row >= 0 && col >= 0) || (formats & ofFiles));
    if (allow && columnDrag) {
        // The merged rectangle puts both arrows at the left edge of the whole merged header, one
        // above it and one below.
        const TRect r = g->MergedCellRect(col, row);
        const TPoint top = g->ClientToScreen(TPoint(r.Left, r.Top));
        const TPoint bottom = g->ClientToScreen(TPoint(r.Left, r.Bottom));
        g->ShowDropArrow(0, TPoint(top.X, top.Y - 8));
        g->ShowDropArrow(1, bottom);
    } else if (allow && row >= 0 && col >= 0) {
        // With a fixed row always present the arrow points at the first data row instead of the
        // header.
        if (row == 0 && g->FixedRowAlways)
            row = 1;
        const bool entire = g->DragDropSettings()->OleEntireRows;
        const TRect r = g->MergedCellRect(entire ? fixedCols : col, row);
        const TPoint at = g->ClientToScreen(TPoint(r.Left, r.Top));
        g->ShowDropArrow(2, TPoint(at.X - 10, at.Y));
    } else {
        g->HideDropArrows(true, true);
    }
}

void TGridDropTarget::DragLeft()
{
    if (grid_)
        grid_->HideDropArrows(true, true);
}

void TGridDropTarget::DropText(POINT point, const String& text)
{
    TPlusStringGrid* g = grid_;
    if (!g)
        return;
    int col = -1, row = -1;
    g->ScreenToCell(TPoint(point.x, point.y), col, row);
    bool allow = true;
    int cols = 0, rows = 0;
    // The code below takes cols as a count but rows as the offset of the last line, hence the rows
    // + 1 when inserting. For cols 3 and rows 2, dropped at column 1 and row 5 without row
    // selection, the new selection covers columns 1 to 3 and rows 5 to 7.
    g->MeasureClipboardText(text, cols, rows);
    TDragDropSettings* settings = g->DragDropSettings();
    const int fixedCols = g->TBaseGrid::FixedCols();
    // With row selection the text starts at the beginning of the row, whichever column the cursor
    // was over.
    if (g->Options().Contains(goRowSelect))
        col = settings->OleEntireRows ? 0 : fixedCols;
    if (g->OnOleDrop)
        g->OnOleDrop(g, row, col, text, allow);
    if (allow && row >= 0 && col >= 0) {
        if (row == 0 && g->FixedRowAlways && g->RowCount() == 1)
            row = 1;
        if (settings->OleInsertRows) {
            // rows inserted above the rectangle of a drag from this grid move it down with them
            TRect r = g->DragSourceRect;
            // The source rows are removed only after this drop returns, so their rectangle must
            // follow the insertion. Rows 8 to 9 dropped at row 3 with rows = 1 become 10 to 11,
            // and OleDragMouseMove then removes those.
            if (r.Top >= row && settings->OleRemoveRows) {
                r.Top += rows + 1;
                r.Bottom += rows + 1;
                g->DragSourceRect = r;
            }
            // The scroll position is remembered and set again, so that the insertion does not
            // leave the view elsewhere.
            const int top = g->TopRow();
            g->InsertRows(row, rows + 1);
            if (top > 0)
                g->SetTopRowChecked(top);
        }
        int pastedRows = 0, pastedCols = 0;
        g->PasteTextAtCell(col, row, pastedRows, pastedCols, text);
        col = std::max(col, fixedCols);
        const int right = g->Options().Contains(goRowSelect) ? col + cols - fixedCols : col + cols - 1;
        TGridRect s;
        // Left and Top are limited to the grid first, because std::clamp below needs a lower bound
        // that does not exceed the upper one.
        s.Left = std::min(col, g->ColCount() - 1);
        s.Top = std::min(row, g->RowCount() - 1);
        s.Right = std::clamp(right, s.Left, g->ColCount() - 1);
        s.Bottom = std::clamp(row + std::max(rows, 0), s.Top, g->RowCount() - 1);
        g->SetSelection(s);
    }
    // From here on the code also runs after a refused drop, so the arrows always go and
    // OnOleDropped is called with the selection as it then is.
    g->HideDropArrows(true, true);
    if (g->OnOleDropped)
        g->OnOleDropped(g, g->Selection());
}

void TGridDropTarget::DropCells(POINT point, IStream* stream)
{
    TPlusStringGrid* g = grid_;
    if (!g || !stream)
        return;
    int col = -1, row = -1;
    g->ScreenToCell(TPoint(point.x, point.y), col, row);
    if (col >= 0 && row >= 0) {
        TMemoryStream cells;
        const std::vector<uint8_t>& bytes = stream->Bytes();
        if (!bytes.empty())
            cells.Write(bytes.data(), long(bytes.size()));
        // Writing left the position at the end; reading must start at the first byte.
        cells.SetPosition(0);
        // ScreenToCell gives the displayed column, while the cells are stored by real column.
        g->ReadBinaryCellStream(&cells, TPoint(g->DisplayToRealColumn(col), row));
    }
    g->HideDropArrows(true, true);
    g->HideColumnDragImage();
    if (g->OnOleDropped)
        g->OnOleDropped(g, g->Selection());
}

void TGridDropTarget::DropColumn(POINT point, int index)
{
    TPlusStringGrid* g = grid_;
    if (!g)
        return;
    int col = -1, row = -1;
    g->ScreenToCell(TPoint(point.x, point.y), col, row);
    g->HideDropArrows(true, true);
    if (ColumnDrag())
        g->HideColumnDragImage();
    // The grid moves no column itself. It passes the drop cell, which may be -1 outside the cells,
    // and the dragged index to the handler, which decides what happens.
    if (g->OnOleDropCol)
        g->OnOleDropCol(g, row, col, index);
}

// Shared by rich text and URLs: the text goes into the one cell under the cursor, without
// inserting rows or changing the selection. The caller chooses the event that may refuse it; with
// none assigned the drop is allowed.
void TGridDropTarget::DropTextInCell(POINT point, const String& text, const TOleDragDropEvent& event)
{
    TPlusStringGrid* g = grid_;
    if (!g)
        return;
    int col = -1, row = -1;
    g->ScreenToCell(TPoint(point.x, point.y), col, row);
    bool allow = true;
    if (event)
        event(g, row, col, text, allow);
    if (allow && col >= 0 && row >= 0)
        g->SetCellText(g->DisplayToRealColumn(col), row, text);
    g->HideDropArrows(true, false);
}

void TGridDropTarget::DropRTF(POINT point, const String& text)
{
    // Rich text asks the same event as plain text, whereas URLs have one of their own.
    if (grid_)
        DropTextInCell(point, text, grid_->OnOleDrop);
}

void TGridDropTarget::DropURL(POINT point, const String& text)
{
    if (grid_)
        DropTextInCell(point, text, grid_->OnOleDropURL);
}

void TGridDropTarget::DropFiles(POINT point, TStrings* names)
{
    TPlusStringGrid* g = grid_;
    // Several files at once are ignored, since loading is meant for a single one.
    if (!g || !names || names->Count() != 1)
        return;
    const String name = names->Strings(0);
    int col = -1, row = -1;
    g->ScreenToCell(TPoint(point.x, point.y), col, row);
    bool allow = true;
    if (g->OnOleDropFile)
        g->OnOleDropFile(g, row, col, name, allow);
    const String upper = UpperCase(name);
    // The name is compared in upper case, so the case of the extension does not matter, and
    // ".xlsx" passes the ".XLS" test below as well.
    if (allow && upper.find(".CSV") != String::npos) {
        // A recognised file is asked about twice: OnOleDropFile has had the drop cell, and
        // OnOleDrop now gets -1, -1 with the file name as text. Either can refuse, and the load
        // itself does not use the drop cell.
        if (g->OnOleDrop)
            g->OnOleDrop(g, -1, -1, name, allow);
        if (allow)
            g->LoadCsvFile(name);
    }
    if (allow && upper.find(".XLS") != String::npos) {
        if (g->OnOleDrop)
            g->OnOleDrop(g, -1, -1, name, allow);
        if (allow)
            g->LoadXlsFile(name);
    }
    g->HideDropArrows(true, false);
}
