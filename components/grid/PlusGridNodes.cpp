// Row nodes: a node row heads a block of rows (its span) that contracts into
// hidden rows and expands back; nodes nest, and every row carries the node
// level that indents it and draws its tree lines. Contracting and expanding go
// through the hidden-row machinery, so the rows of a contracted node keep their
// cells, heights and properties until they come back.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "platform/win/WinFrameControl.h"

#include <algorithm>

// ---------------------------------------------------------------- node look

TCellNode::TCellNode(TPlusStringGrid* grid) : grid_(grid), expandGlyph_(new TBitmap), contractGlyph_(new TBitmap)
{
}

TCellNode::~TCellNode()
{
    delete expandGlyph_;
    delete contractGlyph_;
}

// Copies the look of another TCellNode. The two glyphs are copied into this object's own bitmaps,
// which the destructor deletes, so no bitmap is shared between source and target. A null source,
// one of another type or the object itself changes nothing. The grid link stays as it is, and no
// repaint is asked for here.
void TCellNode::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCellNode*>(source);
    if (!other || other == this)
        return;
    Color = other->Color;
    NodeColor = other->NodeColor;
    ExpandOne = other->ExpandOne;
    nodeType_ = other->nodeType_;
    expandGlyph_->Assign(other->expandGlyph_);
    contractGlyph_->Assign(other->contractGlyph_);
    showTree_ = other->showTree_;
    showTreeFull_ = other->showTreeFull_;
    nodeIndent_ = other->nodeIndent_;
    treeColor_ = other->treeColor_;
}

namespace {

// Sets a setting to a new value; false when it already held it.
template <class T>
bool PlusGridNodesChange(T& setting, const T& value)
{
    // The early false keeps a setter that gets the value it already has from repainting the grid.
    if (value == setting)
        return false;
    setting = value;
    return true;
}

} // namespace

// A node look without a grid is allowed; its setters then just store the value.
void TCellNode::Changed()
{
    if (grid_)
        grid_->Invalidate();
}

void TCellNode::SetNodeType(TNodeType value)
{
    if (PlusGridNodesChange(nodeType_, value))
        Changed();
}

void TCellNode::SetExpandGlyph(TBitmap* value)
{
    // The picture is copied into the bitmap owned here and the pointer is not kept, so the caller
    // goes on owning its bitmap.
    expandGlyph_->Assign(value);
}
void TCellNode::SetContractGlyph(TBitmap* value)
{
    contractGlyph_->Assign(value);
}

void TCellNode::SetShowTree(bool value)
{
    if (PlusGridNodesChange(showTree_, value))
        Changed();
}

void TCellNode::SetShowTreeFull(bool value)
{
    if (PlusGridNodesChange(showTreeFull_, value))
        Changed();
}

void TCellNode::SetNodeIndent(int value)
{
    if (PlusGridNodesChange(nodeIndent_, value))
        Changed();
}

void TCellNode::SetTreeColor(TColor value)
{
    if (PlusGridNodesChange(treeColor_, value))
        Changed();
}

// ---------------------------------------------------------------- queries

namespace {

// Finds the node record of a display row, or null when the row is out of range or heads no node.
// The record is the graphic of the cell in column 0, whose general fields are reused: CellBoolean
// is true while the node is contracted, CellIndex is the span and CellErrFrom counts the uncounted
// rows. The node queries below go through this function, so they accept row numbers outside the
// grid.
TCellGraphic* NodeGraphic(TPlusStringGrid* grid, int row)
{
    if (row < 0 || row >= grid->RowCount())
        return nullptr;
    TCellGraphic* g = grid->GetCellGraphicOf(0, row);
    return g && g->CellType == ctNode ? g : nullptr;
}

} // namespace

bool TPlusStringGrid::IsNodeRow(int row)
{
    return NodeGraphic(this, row) != nullptr;
}

bool TPlusStringGrid::IsSummaryRow(int row)
{
    if (row < 0 || row >= RowCount())
        return false;
    const TCellGraphic* g = GetCellGraphicOf(0, row);
    return g && g->CellType == ctSummary;
}

bool TPlusStringGrid::IsNodeContracted(int row)
{
    const TCellGraphic* g = NodeGraphic(this, row);
    return g && g->CellBoolean;
}

// Gives -1 for a row that is no node, which keeps it apart from a node whose level is 0.
int TPlusStringGrid::GetNodeLevel(int row)
{
    if (!NodeGraphic(this, row))
        return -1;
    const TCellProperties* p = CellProperties(0, row);
    return p ? p->NodeLevel : 0;
}

// The span counts the node row itself: a node at row 10 with span 4 covers rows 10 to 13. A span
// of 0 marks an open node that reaches to the next node row (see NodeEnd), and -1 means the row is
// no node.
int TPlusStringGrid::GetNodeSpan(int row)
{
    const TCellGraphic* g = NodeGraphic(this, row);
    return g ? g->CellIndex : -1;
}

// Starts at 0 in AddNode and then follows the rows put into or taken out of the node by
// InsertRowInNode and RemoveRowInNode.
int TPlusStringGrid::GetNodeUncountedRows(int row)
{
    const TCellGraphic* g = NodeGraphic(this, row);
    return g ? g->CellErrFrom : 0;
}

// Changes the stored span alone; the levels of the rows that join or leave the node are up to the
// caller. A row that is no node is passed over.
void TPlusStringGrid::AddNodeSpan(int row, int delta)
{
    if (TCellGraphic* g = NodeGraphic(this, row))
        g->CellIndex += delta;
}

void TPlusStringGrid::AddNodeUncountedRows(int row, int delta)
{
    if (TCellGraphic* g = NodeGraphic(this, row))
        g->CellErrFrom += delta;
}

// The indent in pixels is the row's level times the node indent, so level 2 with an indent of 10
// gives 20. Plain rows have a level too, because AddNode raises it on the whole span.
int TPlusStringGrid::GetNodeIndent(int row)
{
    if (NodeCount <= 0 || row < 0 || row >= RowCount())
        return 0;
    const TCellProperties* p = CellProperties(0, row);
    return p ? p->NodeLevel * st_->cellNode_->NodeIndent() : 0;
}

// Returns the record that holds the row's level, making one if needed. A new record gets "none"
// colours and an empty font name and style, which GetCellColors reads as not set, so storing a
// level does not change the colours or font of the cell. An existing record is returned untouched.
TCellProperties* TPlusStringGrid::NodeLevelRecord(int row)
{
    if (TCellProperties* p = CellProperties(0, row))
        return p;
    TCellProperties* p = EnsureCellProperties(0, row);
    p->SetBrushColor(clNone);
    p->SetBrushColorTo(clNone);
    p->FontColor = clNone;
    p->FontName.clear();
    p->FontStyle = TFontStyles();
    return p;
}

// Returns the first row after the node's block, as if its rows were all shown. A node at row 5
// with span 3 gives 8, cut to the row count. With span 0 the block runs up to the next node row or
// the end of the grid.
int TPlusStringGrid::NodeEnd(int row)
{
    const int span = GetNodeSpan(row);
    if (span > 0)
        return std::min(row + span, RowCount());
    int e = row + 1;
    while (e < RowCount() && !IsNodeRow(e))
        ++e;
    return e;
}

// Walks up from the row to the nearest node whose block reaches it. For a node row the search asks
// for a lower level, and the row itself is the answer when nothing encloses it, so callers that
// climb must stop when the parent equals the row they asked about. A plain row outside the nodes
// gives -1.
int TPlusStringGrid::GetParentNode(int row)
{
    if (NodeCount == 0 || row < 0 || row >= RowCount())
        return -1;
    // Higher than the levels met in practice, so that for a plain row a node of whatever level can
    // be the parent.
    int level = 65535;
    int answer = -1;
    if (IsNodeRow(row)) {
        level = GetNodeLevel(row);
        answer = row;
    }
    // Spans count hidden rows but row numbers here do not, so the rows hidden by contracted nodes
    // on the way up are taken off. Take a node at 10 with span 8 and inside it a contracted node
    // at 12 with span 3: two rows are hidden. For row 14 the inner node reaches 12 + 3 - 2 = 13
    // and is passed over, while the outer one reaches 10 + 8 - 2 = 16, so 10 is returned.
    int hidden = 0;
    for (int i = row; i >= TBaseGrid::FixedRows(); --i) {
        if (!IsNodeRow(i) || GetNodeLevel(i) >= level)
            continue;
        const int span = GetNodeSpan(i);
        if (IsNodeContracted(i))
            hidden += span - 1;
        if (i + span - hidden > row)
            return i;
    }
    return answer;
}

// Tells DrawTreeLines how the vertical line runs: 0 for a node row, which draws its own, 1 where
// the block ends and the line stops at half height, 2 where it goes on into the next row.
int TPlusStringGrid::GetTreeLineKind(int row)
{
    if (IsNodeRow(row))
        return 0;
    // The last row above the footers ends the line, whatever level the footer below it has.
    if (row >= RowCount() - FixedFooters() - 1)
        return 1;
    const TCellProperties* next = CellProperties(0, row + 1);
    if (!next)
        return 1;
    const TCellProperties* own = CellProperties(0, row);
    return next->NodeLevel < (own ? own->NodeLevel : 0) ? 1 : 2;
}

// Tells whether x lies on the glyph of a node row. Without PreciseNodeClick the whole width counts
// as a hit.
bool TPlusStringGrid::HitNodeGlyph(int row, int x)
{
    if (!st_->mouseActions_->PreciseNodeClick)
        return true;
    const int level = GetNodeLevel(row);
    const int indent = st_->cellNode_->NodeIndent();
    // w is how far the hit area reaches beyond the row's indent and m how far it starts after the
    // indent of the level above. With the default 4 and 4, level 2 and an indent of 10, x must lie
    // between 14 and 24, which is the framed box that DrawNodeGlyph paints.
    int w = 4, m = 4;
    switch (st_->cellNode_->NodeType()) {
    case cn3D:
        w = 6;
        m = 0;
        break;
    case cnGlyph: {
        const bool empty = st_->cellNode_->ExpandGlyph()->Empty();
        w = empty ? 0 : st_->cellNode_->ExpandGlyph()->Width() / 2;
        m = empty ? 0 : 2;
        break;
    }
    case cnLeaf:
        w = 8;
        m = 2;
        break;
    default:
        break;
    }
    if (BiDiMode == bdRightToLeft) {
        // Right to left, the same area is measured from the right edge. The width of a vertical
        // scroll bar is added to x when the rows do not fit into the view.
        const int sb = RowCount() - TBaseGrid::FixedRows() > VisibleRowCount() ? GetSystemMetrics(SM_CXVSCROLL) : 0;
        return Width() - 2 - level * indent - w <= x + sb && x + sb < Width() - (level - 1) * indent;
    }
    return (level - 1) * indent + m < x && x < level * indent + w;
}

// ---------------------------------------------------------------- creating and
// removing

void TPlusStringGrid::AddNode(int realRow, int span)
{
    const int d = RealToDisplayRow(realRow);
    if (realRow < 0 || IsRowHidden(realRow) || d >= RowCount() || TotalColCount() < 1)
        return;
    span = std::max(0, span);
    // Has to be read before the cell's type is set below, or the row would look like a node
    // already and NodeCount would not grow.
    const bool wasNode = IsNodeRow(d);
    TCellGraphic* g = CreateCellGraphic(0, d);
    if (!g)
        return;
    g->CellType = ctNode;
    g->CellAngle = d;
    g->CellBoolean = false;
    g->CellIndex = span;
    g->CellHAlign = haBeforeText;
    g->CellVAlign = vaCenter;
    g->CellErrFrom = 0;
    g->CellVariant = -1;
    // An open node (span 0) raises no level, its own row included. RemoveNode runs over the same
    // span, so it takes back what was added here.
    for (int r = d; r < d + span && r < RowCount(); ++r)
        ++NodeLevelRecord(r)->NodeLevel;
    // a node row counts once, however often it is made a node
    if (!wasNode) {
        // Indents and tree lines are left out while NodeCount is 0, so the first node changes the
        // look of the whole first column.
        if (NodeCount == 0)
            RepaintCol(0);
        ++NodeCount;
    }
    // Column 0 now carries the node glyphs, so the current cell leaves it if there is another
    // column to go to.
    if (Col() == 0 && ColCount() > 1)
        SetCol(1);
}

// Being a summary row is the type of the cell in column 0, the same field that marks a node, so a
// row can be one or the other but not both. Levels and NodeCount stay as they are.
void TPlusStringGrid::MarkSummaryRow(int realRow)
{
    const int d = RealToDisplayRow(realRow);
    if (realRow < 0 || IsRowHidden(realRow) || d >= RowCount())
        return;
    if (TCellGraphic* g = CreateCellGraphic(0, d))
        g->CellType = ctSummary;
}

// Turns a node row back into a plain row and keeps the rows of its block. A hidden row or one that
// is no node is left alone.
void TPlusStringGrid::RemoveNode(int realRow)
{
    const int before = RealToDisplayRow(realRow);
    if (realRow < 0 || IsRowHidden(realRow) || !IsNodeRow(before))
        return;
    // The node is opened first so that its hidden rows are back and the loop below, which works on
    // display rows, can lower their levels.
    DoExpandNode(realRow);
    const int d = RealToDisplayRow(realRow);
    const int span = GetNodeSpan(d);
    for (int r = d; r < d + span && r < RowCount(); ++r) {
        TCellProperties* p = NodeLevelRecord(r);
        // The limit at 0 keeps a level that was already 0 from going negative and giving a
        // negative indent.
        p->NodeLevel = std::max(0, p->NodeLevel - 1);
    }
    RemoveCellGraphicOfType(0, d, ctNode);
    if (NodeCount > 0)
        --NodeCount;
}

void TPlusStringGrid::RemoveAllNodes()
{
    if (NodeCount == 0)
        return;
    BeginUpdate();
    try {
        // Going down the grid, opening a node puts its rows back right below i, so nodes nested in
        // them are met later in the same loop. RowCount is read again on each pass for that
        // reason.
        for (int i = 0; i < RowCount(); ++i) {
            if (!IsNodeRow(i))
                continue;
            // DoExpandNode is used instead of ExpandNode, because with ExpandOne set the latter
            // would contract the other open nodes while they are being removed.
            DoExpandNode(DisplayToRealRow(i));
            const int span = GetNodeSpan(i);
            for (int r = i; r < i + span && r < RowCount(); ++r) {
                TCellProperties* p = NodeLevelRecord(r);
                p->NodeLevel = std::max(0, p->NodeLevel - 1);
            }
            RemoveCellGraphicOfType(0, i, ctNode);
            if (NodeCount > 0)
                --NodeCount;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---------------------------------------------------------------- expanding
// and contracting

void TPlusStringGrid::ExpandNode(int realRow)
{
    if (realRow < 0 || NodeCount == 0)
        return;
    if (st_->cellNode_->ExpandOne) {
        // the node to expand is found again by its real index after the others
        // closed
        for (int a = TBaseGrid::FixedRows(); a < RowCount(); ++a)
            if (IsNodeRow(a) && !IsNodeContracted(a) && DisplayToRealRow(a) != realRow)
                ContractNode(DisplayToRealRow(a));
    }
    DoExpandNode(realRow);
}

// Brings back the rows of a contracted node and returns true if it did so. It returns false when
// the row is hidden, is no node or is open already, so calling it twice does no harm.
bool TPlusStringGrid::DoExpandNode(int realRow)
{
    if (realRow < 0 || IsRowHidden(realRow))
        return false;
    const int d = RealToDisplayRow(realRow);
    TCellGraphic* g = NodeGraphic(this, d);
    if (!g || !g->CellBoolean)
        return false;
    g->CellBoolean = false;
    // While the node is contracted, the next shown row is the first one after its block. With the
    // node at real row 10 and rows 11 to 13 hidden, b is real row 14, and the rows to bring back
    // are 11 to 13.
    int b = d + 1;
    // An open node ends at the next node row, so plain rows still shown below it are stepped over
    // to find the end.
    if (g->CellIndex == 0) {
        b = d + 1;
        while (b < RowCount() && !IsNodeRow(b))
            ++b;
    }
    const int c = DisplayToRealRow(b);
    const int e = realRow;
    // The top row and the current row are noted before the options change, so that both can be set
    // again once row selection is back on.
    const int top = TopRow();
    const int current = Row();
    // Disjunct row selection is switched off while the rows come back; its old state is put back
    // on the normal way out and after an exception.
    const bool disjunct = st_->mouseActions_->DisjunctRowSelect();
    st_->mouseActions_->SetDisjunctRowSelect(false);
    const bool rowSelect = Options().Contains(goRowSelect);
    try {
        if (rowSelect) {
            TGridOptions o = Options();
            o >> goRowSelect;
            SetOptions(o);
        }
        BeginUpdate();
        try {
            // When the next shown row follows directly in real numbers too, the range is empty and
            // nothing has to come back.
            if (e + 1 <= c - 1)
                UnhideNodeRows(e + 1, c - 1);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        if (rowSelect) {
            TGridOptions o = Options();
            o << goRowSelect;
            SetOptions(o);
            if (current >= TBaseGrid::FixedRows() && current < RowCount())
                SetRow(current);
            SetTopRowChecked(top);
        }
    } catch (...) {
        st_->mouseActions_->SetDisjunctRowSelect(disjunct);
        throw;
    }
    st_->mouseActions_->SetDisjunctRowSelect(disjunct);
    // The rows came back below the node, so d still names its row and repainting its first cell is
    // enough to turn the glyph.
    RepaintCell(0, d);
    return true;
}

// Hides the rows of a node below its head row. Nested nodes that are contracted already need extra
// care, because the span counts their hidden rows while the display rows do not. InternalRowChange
// is set during the work and cleared on the early return, after an exception and at the end.
void TPlusStringGrid::ContractNode(int realRow)
{
    if (realRow < 0 || IsRowHidden(realRow) || NodeCount == 0)
        return;
    // The editor may stand in one of the rows about to disappear, so it is closed first.
    if (EditorMode())
        HideEditor();
    InternalRowChange = true;
    const int d = RealToDisplayRow(realRow);
    TCellGraphic* g = NodeGraphic(this, d);
    if (!g || g->CellBoolean) {
        InternalRowChange = false;
        return;
    }
    g->CellBoolean = true;
    try {
        // e is the end of the block counted as if nothing in it were hidden; the loop corrects it
        // for each contracted nested node it meets.
        int e = NodeEnd(d);
        const int start = d + 1;
        int i = d + 1;
        while (i < e && i < RowCount()) {
            if (IsNodeRow(i) && IsNodeContracted(i)) {
                // a nested node whose children are hidden already: it goes with them,
                // marked expanded, so that expanding this node later shows every row of
                // it
                TCellGraphic* nested = NodeGraphic(this, i);
                nested->CellBoolean = false;
                if (TControl* control = GetCellControl(1, i + 1))
                    control->SetVisible(false);
                // Remembered to see whether HideRows took anything away.
                const int before = RowCount();
                st_->hidingForNode_ = true;
                HideRows(DisplayToRealRow(start), DisplayToRealRow(i));
                st_->hidingForNode_ = false;
                if (RowCount() == before) {
                    // If no row went away, i has to move on, or the loop would meet the same
                    // nested node for ever.
                    ++i;
                    continue;
                }
                // Take the node at 10 with span 8, so e is 18 and start is 11, and a contracted
                // nested node at 12 with span 3. Rows 11 and 12 are hidden, and e becomes 18 - 3 -
                // 1 = 14. The three rows left in the block are now rows 11 to 13, so the scan
                // starts again at 11 and the final call hides just those.
                e = e - std::max(0, nested->CellIndex) - (i - start);
                i = start;
            } else {
                ++i;
            }
        }
        // The rows left after the last nested node go in one call. A node with span 1 has none, so
        // nothing is hidden though it is marked contracted.
        if (i - 1 >= start) {
            st_->hidingForNode_ = true;
            HideRows(DisplayToRealRow(start), DisplayToRealRow(i - 1));
            st_->hidingForNode_ = false;
        }
    } catch (...) {
        st_->hidingForNode_ = false;
        InternalRowChange = false;
        throw;
    }
    InternalRowChange = false;
    RepaintCell(0, d);
}

void TPlusStringGrid::ExpandAllNodes()
{
    if (NodeCount == 0)
        return;
    BeginUpdate();
    try {
        // Rows that come back land below b, so nested nodes are reached after the node that hid
        // them, and the row count is read anew on each pass.
        for (int b = TBaseGrid::FixedRows(); b < RowCount(); ++b) {
            if (!IsNodeRow(b))
                continue;
            ExpandNode(DisplayToRealRow(b));
            if (TCellGraphic* g = NodeGraphic(this, b))
                g->CellBoolean = false;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    UpdateCellControls(false);
}

// Opens the nodes first, then gathers the rows below the outermost nodes and hides them in one
// call instead of node by node.
void TPlusStringGrid::ContractAllNodes()
{
    if (NodeCount == 0)
        return;
    BeginUpdate();
    try {
        ExpandAllNodes();
        TIntList rows(-1, -1);
        std::vector<TCellGraphic*> marked;
        int a = TBaseGrid::FixedRows();
        while (a < RowCount()) {
            if (!IsNodeRow(a)) {
                ++a;
                continue;
            }
            TCellGraphic* g = NodeGraphic(this, a);
            // Just the outermost nodes are marked, since the scan jumps to the end of the block.
            // With a node at 2 of span 5 and one inside it at 4, rows 3 to 6 are listed and the
            // scan goes on at 7. The inner node stays marked expanded, as ContractNode leaves it
            // too.
            g->CellBoolean = true;
            marked.push_back(g);
            const int e = NodeEnd(a);
            for (int r = a + 1; r < e; ++r)
                rows.Add(r);
            a = std::max(e, a + 1);
        }
        const int before = RowCount();
        st_->hidingForNode_ = true;
        HideRowList(&rows);
        st_->hidingForNode_ = false;
        // rows that could not go (the grid keeps one row shown) leave their nodes
        // open
        if (rows.Count() > 0 && RowCount() == before)
            for (TCellGraphic* g : marked)
                g->CellBoolean = false;
    } catch (...) {
        st_->hidingForNode_ = false;
        EndUpdate();
        throw;
    }
    EndUpdate();
    UpdateCellControls(false);
}

// Opens or closes the node of a display row and fires the events around it. The result tells that
// the row is a node, not that something changed: a handler that clears allow still gets true back
// to the caller.
bool TPlusStringGrid::ToggleNode(int row)
{
    if (!IsNodeRow(row))
        return false;
    // Taken before anything moves. The display row can change, for instance when ExpandOne closes
    // a node further up, so the later event works it out again from the real row.
    const int real = DisplayToRealRow(row);
    bool allow = true;
    if (IsNodeContracted(row)) {
        if (OnBeforeExpandNode)
            OnBeforeExpandNode(this, row, real, allow);
        if (!allow)
            return true;
        ExpandNode(real);
        if (OnExpandNode)
            OnExpandNode(this, RealToDisplayRow(real), real);
    } else {
        if (OnBeforeContractNode)
            OnBeforeContractNode(this, row, real, allow);
        if (!allow)
            return true;
        ContractNode(real);
        if (OnContractNode)
            OnContractNode(this, RealToDisplayRow(real), real);
    }
    return true;
}

bool TPlusStringGrid::NodeClick(int row, int x)
{
    if (!IsNodeRow(row) || !HitNodeGlyph(row, x))
        return false;
    return ToggleNode(row);
}

// ---------------------------------------------------------------- inserting
// and removing rows

void TPlusStringGrid::InsertRowOutsideNodes(int realRow)
{
    if (realRow < 0 || realRow > GetAllRowCount())
        return;
    // the row insertion keeps hidden rows below the new row in their places
    InsertRows(RealToDisplayRow(realRow), 1, true);
}

// Inserts a row at an offset from a shown row and makes it part of the node around that row. The
// parent and the nodes enclosing it get one more row in their spans and are expanded, so that the
// new row lands among rows that are shown.
void TPlusStringGrid::InsertRowInNode(int realRow, int offset)
{
    if (realRow < 0 || IsRowHidden(realRow) || RealToDisplayRow(realRow) >= RowCount())
        return;
    int b = RealToDisplayRow(realRow);
    const int p = GetParentNode(b);
    int level = 1;
    if (p != -1) {
        const int pr = DisplayToRealRow(p);
        AddNodeSpan(p, 1);
        AddNodeUncountedRows(p, 1);
        // Expanding can shift display rows, so the node is kept by its real row and looked up
        // again before it is used.
        ExpandNode(pr);
        const int pd = RealToDisplayRow(pr);
        level = CellProperties(0, pd) ? CellProperties(0, pd)->NodeLevel : 0;
        int lvl = level;
        int a = pd;
        // Climbs to the enclosing nodes. For a row in a level 2 node inside a level 1 node, both
        // spans grow by one; without the outer one, its last row would fall out of the block.
        while (lvl > 1 && a != -1 && a >= TBaseGrid::FixedRows()) {
            const int parent = GetParentNode(a);
            if (parent == -1 || parent == a)
                break;
            a = parent;
            const int al = GetNodeLevel(a);
            if (al < lvl) {
                const int ar = DisplayToRealRow(a);
                AddNodeSpan(a, 1);
                AddNodeUncountedRows(a, 1);
                ExpandNode(ar);
                a = RealToDisplayRow(ar);
                lvl = al;
            }
        }
        b = RealToDisplayRow(realRow);
    }
    bool moveTexts = false;
    // A row put in front of the node row would lie outside the node. The new row therefore goes
    // below the head, and the contents of the head are moved into it, which looks as if the row
    // had been inserted above while the node still starts at the same place.
    if (IsNodeRow(b) && offset == 0) {
        offset = 1;
        moveTexts = true;
    }
    offset = std::max(0, offset);
    if (b + offset > RowCount())
        return;
    InsertRows(b + offset, 1, true);
    if (moveTexts) {
        for (int c = 0; c < TotalColCount(); ++c) {
            SetCellText(c, b + 1, GetRawCell(c, b));
            SetCellText(c, b, String());
            // In column 0 the text moves but the object stays with the node row.
            if (c > 0) {
                SetCellObject(c, b + 1, GetCellObject(c, b));
                SetCellObject(c, b, nullptr);
            }
        }
    }
    if (p != -1)
        NodeLevelRecord(b + offset)->NodeLevel = level;
}

// Takes a display row, unlike RemoveRowInNode, which takes a real one. Spans of enclosing nodes
// are not adjusted.
void TPlusStringGrid::RemoveRowOutsideNodes(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    // Asked before the removal, because afterwards this row number belongs to another row.
    const bool nodeGoes = IsNodeRow(row);
    RemoveRowsWithCells(row, 1);
    if (nodeGoes && NodeCount > 0)
        --NodeCount;
    HighestRowCount = std::max(RowCount(), HighestRowCount - 1);
}

// Removes a shown row and takes it out of the spans of its node and of the nodes around that. Like
// InsertRowInNode it expands these nodes on the way and finds them again by their real rows.
void TPlusStringGrid::RemoveRowInNode(int realRow)
{
    if (realRow < 0 || IsRowHidden(realRow) || RealToDisplayRow(realRow) >= RowCount())
        return;
    int b = RealToDisplayRow(realRow);
    for (int i = 0; i < st_->cellControlList_->Count(); ++i) {
        TControlItem* item = st_->cellControlList_->ItemAt(i);
        if (item->CellRow >= realRow)
            --item->CellRow;
    }
    const bool nodeGoes = IsNodeRow(b);
    int p = GetParentNode(b);
    if (p != -1) {
        const int d = GetNodeLevel(p);
        // A span is not lowered below 1, because 0 would turn the node into an open one that
        // reaches to the next node row.
        if (GetNodeSpan(p) > 1) {
            AddNodeSpan(p, -1);
            AddNodeUncountedRows(p, -1);
        }
        for (;;) {
            const int pr = DisplayToRealRow(p);
            ExpandNode(pr);
            p = RealToDisplayRow(pr);
            if (GetNodeLevel(p) <= 1)
                break;
            const int parent = GetParentNode(p);
            // The climb ends at the outermost node, where GetParentNode returns the node itself,
            // or at a parent that is not of a lower level than the starting node.
            if (parent == -1 || parent == p || GetNodeLevel(parent) >= d)
                break;
            p = parent;
            if (GetNodeSpan(p) > 1) {
                AddNodeSpan(p, -1);
                AddNodeUncountedRows(p, -1);
            }
        }
        b = RealToDisplayRow(realRow);
    }
    RemoveRows(b, 1);
    // a node row that goes takes its node with it
    if (nodeGoes && NodeCount > 0)
        --NodeCount;
    HighestRowCount = std::max(RowCount(), HighestRowCount - 1);
}

// ---------------------------------------------------------------- painting

void TPlusStringGrid::DrawNodeGlyph(TCanvas* canvas, TCellGraphic* g, int row, const TRect& r)
{
    const int indent = st_->cellNode_->NodeIndent();
    const int own = GetNodeIndent(row);
    const bool contracted = g->CellBoolean;
    const int x0 = own - indent + 2 + indent / 2;
    const TColor savedPen = canvas->Pen->Color;
    const TColor savedBrush = canvas->Brush->Color;
    const int h = r.Bottom - r.Top;
    if (st_->cellNode_->ShowTree() && row >= TBaseGrid::FixedRows()) {
        canvas->Pen->Color = st_->cellNode_->TreeColor();
        canvas->Pen->Width = 1;
        const int next = row + 1 < RowCount() ? GetNodeIndent(row + 1) : 0;
        // The line goes down from the glyph when the next row is indented. A contracted node
        // followed by a shallower row has nothing below it to join, so it gets none.
        if (next >= 1 && row + 1 < RowCount() && !(contracted && next < own)) {
            canvas->MoveTo(x0, r.Top + h / 2);
            canvas->LineTo(x0, r.Bottom);
        }
        // A short piece at the top joins the line of the row above if that row is at least as
        // deep.
        if (row > 0 && GetNodeIndent(row - 1) >= own) {
            canvas->MoveTo(x0, r.Top);
            canvas->LineTo(x0, r.Top + 6);
        }
    }
    const int left = own - indent / 2 - 4;
    TColor bg = canvas->Brush->Color;
    if (bg == clNone)
        bg = TBaseGrid::FixedCols() > 0 ? FixedColor() : Color();
    // Draws the framed box centred in the row height and returns it without its frame. The sign is
    // a minus, and a contracted node gets the upright stroke that makes it a plus. The 3D look
    // asks for no sign because its edge shows the state.
    auto flatBox = [&](bool sign) {
        const TRect box(left + 4, r.Top + std::max(0, h - 8) / 2, left + 12, r.Top + std::max(0, h - 8) / 2 + 8);
        canvas->Brush->Color = st_->cellNode_->Color;
        canvas->Pen->Color = st_->cellNode_->NodeColor;
        canvas->Rectangle(TRect(box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1));
        if (!sign)
            return box;
        canvas->MoveTo(box.Left + 1, box.Top + 3);
        canvas->LineTo(box.Left + 6, box.Top + 3);
        if (contracted) {
            canvas->MoveTo(box.Left + 3, box.Top + 1);
            canvas->LineTo(box.Left + 3, box.Top + 6);
        }
        return box;
    };
    switch (st_->cellNode_->NodeType()) {
    case cn3D: {
        const TRect area(left, r.Top, r.Right, r.Bottom);
        FillRectColor(canvas, area, st_->cellNode_->Color);
        const TRect box = flatBox(false);
        RECT wr = TRect(box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1);
        canvas->RequiredState();
        DrawEdge(canvas->Handle(), &wr, contracted ? EDGE_RAISED : EDGE_SUNKEN, BF_RECT | BF_SOFT);
        break;
    }
    case cnGlyph: {
        TBitmap* glyph = contracted ? st_->cellNode_->ContractGlyph() : st_->cellNode_->ExpandGlyph();
        // Both pictures must be there; with one missing, the flat box stands in for both states,
        // so the two never mix.
        if (st_->cellNode_->ExpandGlyph()->Empty() || st_->cellNode_->ContractGlyph()->Empty()) {
            flatBox(true);
            break;
        }
        const int top = r.Top + (h - glyph->Height()) / 2;
        DrawTransparentBitmap(canvas, glyph, bg, TRect(left, top, left + glyph->Width(), top + glyph->Height()));
        break;
    }
    case cnLeaf: {
        // a folder leaf: open when expanded, closed when contracted
        const int top = r.Top + (h - 12) / 2;
        canvas->Pen->Color = TColor(0x2C86C4);
        canvas->Brush->Color = contracted ? TColor(0x5CC4F0) : TColor(0x9DDDF8);
        canvas->Polygon({TPoint(left + 1, top + 2), TPoint(left + 5, top + 2), TPoint(left + 6, top + 3),
                         TPoint(left + 11, top + 3), TPoint(left + 11, top + 10), TPoint(left + 1, top + 10)});
        if (!contracted) {
            canvas->Brush->Color = TColor(0x5CC4F0);
            canvas->Polygon({TPoint(left + 3, top + 5), TPoint(left + 12, top + 5), TPoint(left + 10, top + 10),
                             TPoint(left + 1, top + 10)});
        }
        break;
    }
    case cnXP: {
        // a 9-pixel box with a soft gradient face and a grey-blue frame
        const int top = r.Top + (h - 10) / 2;
        const TRect box(left + 4, top, left + 13, top + 9);
        FillGradient(canvas, clWhite, TColor(0xC9D6D9), 9,
                     TRect(box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1), false);
        // The frame is drawn with a clear brush, since a solid one would fill over the gradient
        // just painted.
        canvas->Brush->Style = bsClear;
        canvas->Pen->Color = TColor(0xA99A7B);
        canvas->Rectangle(box);
        canvas->Brush->Style = bsSolid;
        canvas->Pen->Color = clBlack;
        canvas->MoveTo(box.Left + 2, box.Top + 4);
        canvas->LineTo(box.Right - 2, box.Top + 4);
        if (contracted) {
            canvas->MoveTo(box.Left + 4, box.Top + 2);
            canvas->LineTo(box.Left + 4, box.Bottom - 2);
        }
        break;
    }
    default:
        flatBox(true);
        break;
    }
    canvas->Pen->Color = savedPen;
    canvas->Brush->Color = savedBrush;
}

// Draws the lines of plain rows; node rows get theirs in DrawNodeGlyph, whose formula for x is
// repeated here so that the lines meet.
void TPlusStringGrid::DrawTreeLines(TCanvas* canvas, int row, const TRect& r)
{
    if (NodeCount == 0 || row < TBaseGrid::FixedRows() || !st_->cellNode_->ShowTree() || IsNodeRow(row))
        return;
    const int indent = st_->cellNode_->NodeIndent();
    const TCellProperties* own = CellProperties(0, row);
    const int level = own ? own->NodeLevel : 0;
    const int left = GetNodeIndent(row);
    const int x = left - indent + indent / 2 + 2;
    const int m = r.Top + (r.Bottom - r.Top) / 2;
    const TColor savedPen = canvas->Pen->Color;
    canvas->Pen->Color = st_->cellNode_->TreeColor();
    canvas->Pen->Width = 1;
    canvas->Pen->Style = psSolid;
    if (level > 0) {
        canvas->MoveTo(x, m);
        canvas->LineTo(st_->cellNode_->ShowTreeFull() ? r.Right : left + 4, m);
    }
    const int kind = GetTreeLineKind(row);
    if (kind == 1) {
        canvas->MoveTo(x, r.Top);
        canvas->LineTo(x, m);
    } else if (kind == 2) {
        canvas->MoveTo(x, r.Top);
        canvas->LineTo(x, r.Bottom + 4);
    }
    const bool last = row >= RowCount() - 1;
    const TCellProperties* next = last ? nullptr : CellProperties(0, row + 1);
    // Lines of the enclosing levels stand one indent further left each. With level 2 and an indent
    // of 10, x is 17, so the first is at 7 and the second at -3, beyond the left edge. Where the
    // next row has level 0, the lines end at half height, and the inner ones turn right to meet
    // the line beside them.
    for (int i = 1; i <= level; ++i) {
        const int xi = x - i * indent;
        canvas->MoveTo(xi, r.Top);
        if (!last && next && next->NodeLevel != 0)
            canvas->LineTo(xi, r.Bottom + 4);
        else if (i < level) {
            canvas->LineTo(xi, m);
            canvas->LineTo(xi + indent, m);
        } else {
            canvas->LineTo(xi, m);
        }
    }
    canvas->Pen->Color = savedPen;
}
