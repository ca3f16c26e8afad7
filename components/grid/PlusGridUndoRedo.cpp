#include "components/grid/PlusGridUndoRedo.h"

#include "components/grid/BaseGrid.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

TUndoRedoItem* TUndoRedoCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return items_[static_cast<size_t>(index)].get();
}

TUndoRedoItem* TUndoRedoCollection::Add()
{
    items_.push_back(std::make_unique<TUndoRedoItem>());
    return items_.back().get();
}

void TUndoRedoCollection::Delete(int index)
{
    Items(index); // range check
    items_.erase(items_.begin() + index);
}

TPlusGridUndoRedo::TPlusGridUndoRedo(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TPlusGridUndoRedo::~TPlusGridUndoRedo()
{
    BeginDestroy();
}

void TPlusGridUndoRedo::TrimToMaxLevel()
{
    if (MaxLevel > 0 && changes_.Count() >= MaxLevel)
        changes_.Delete(0);
}

void TPlusGridUndoRedo::DropRedoSteps()
{
    while (changes_.Count() > currentLevel_)
        changes_.Delete(changes_.Count() - 1);
}

void TPlusGridUndoRedo::AddChange(int Col, int Row, const String& OldValue, const String& NewValue)
{
    DropRedoSteps();
    TrimToMaxLevel();
    TUndoRedoItem* item = changes_.Add();
    item->Col = Col;
    item->Row = Row;
    if (linkedGrid_ && Row >= 0 && Row < linkedGrid_->RowCount())
        item->RowKey = linkedGrid_->RowKey(Row);
    if (linkedGrid_ && Col >= 0 && Col < linkedGrid_->TotalColCount())
        item->ColKey = linkedGrid_->ColumnKey(Col);
    item->Value = NewValue;
    item->OrigValue = OldValue;
    currentLevel_ = changes_.Count();
}

void TPlusGridUndoRedo::AddRows(int first, int count)
{
    if (!linkedGrid_ || count <= 0)
        return;
    // rows added one after another in a step are one item
    TUndoRedoItem* item = nullptr;
    if (currentLevel_ == changes_.Count() && changes_.Count() > 0 && changes_.Items(changes_.Count() - 1)->AddsRows)
        item = changes_.Items(changes_.Count() - 1);
    if (!item) {
        DropRedoSteps();
        TrimToMaxLevel();
        item = changes_.Add();
        item->AddsRows = true;
        currentLevel_ = changes_.Count();
    }
    for (int r = first; r < first + count && r < linkedGrid_->RowCount(); ++r)
        item->AddedRows.push_back(linkedGrid_->RowKey(r));
}

void TPlusGridUndoRedo::AddStepRows(const std::vector<int>& step)
{
    for (int index : step) {
        TUndoRedoItem& item = *changes_.Items(index);
        if (item.AddedRows.empty() || !linkedGrid_)
            continue;
        const std::vector<uint64_t> keys = linkedGrid_->AddRowsOfStep(int(item.AddedRows.size()));
        // the history's items of the rows name their new records
        std::unordered_map<uint64_t, uint64_t> renamed;
        for (size_t k = 0; k < keys.size() && k < item.AddedRows.size(); ++k)
            renamed[item.AddedRows[k]] = keys[k];
        for (int i = 0; i < changes_.Count(); ++i) {
            TUndoRedoItem& other = *changes_.Items(i);
            if (const auto it = renamed.find(other.RowKey); other.RowKey != 0 && it != renamed.end())
                other.RowKey = it->second;
        }
        item.AddedRows = keys;
    }
}

void TPlusGridUndoRedo::RemoveStepRows(const std::vector<int>& step)
{
    for (int index : step) {
        TUndoRedoItem& item = *changes_.Items(index);
        if (item.AddedRows.empty() || !linkedGrid_)
            continue;
        std::vector<int> rows = linkedGrid_->RowsWithKeys(item.AddedRows);
        // a row removed since is not added again by the redo
        std::vector<uint64_t> found;
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k] >= 0)
                found.push_back(item.AddedRows[k]);
        item.AddedRows = std::move(found);
        rows.erase(std::remove(rows.begin(), rows.end(), -1), rows.end());
        std::sort(rows.begin(), rows.end());
        linkedGrid_->RemoveRowsAddedByStep(rows);
    }
}

void TPlusGridUndoRedo::AddCols(int first, int count)
{
    if (!linkedGrid_ || count <= 0)
        return;
    DropRedoSteps();
    TrimToMaxLevel();
    TUndoRedoItem* item = changes_.Add();
    item->AddsCols = true;
    currentLevel_ = changes_.Count();
    for (int c = first; c < first + count && c < linkedGrid_->TotalColCount(); ++c)
        item->AddedCols.push_back(linkedGrid_->ColumnKey(c));
}

void TPlusGridUndoRedo::AddStepCols(const std::vector<int>& step)
{
    for (int index : step) {
        TUndoRedoItem& item = *changes_.Items(index);
        if (item.AddedCols.empty() || !linkedGrid_)
            continue;
        const std::vector<uint64_t> keys = linkedGrid_->AddColsOfStep(int(item.AddedCols.size()));
        // the history's items of the columns name their new columns
        std::unordered_map<uint64_t, uint64_t> renamed;
        for (size_t k = 0; k < keys.size() && k < item.AddedCols.size(); ++k)
            renamed[item.AddedCols[k]] = keys[k];
        for (int i = 0; i < changes_.Count(); ++i) {
            TUndoRedoItem& other = *changes_.Items(i);
            if (const auto it = renamed.find(other.ColKey); other.ColKey != 0 && it != renamed.end())
                other.ColKey = it->second;
        }
        item.AddedCols = keys;
    }
}

void TPlusGridUndoRedo::RemoveStepCols(const std::vector<int>& step)
{
    for (int index : step) {
        TUndoRedoItem& item = *changes_.Items(index);
        if (item.AddedCols.empty() || !linkedGrid_)
            continue;
        std::vector<int> cols;
        std::vector<uint64_t> found;
        for (uint64_t key : item.AddedCols)
            if (const int col = linkedGrid_->ColumnWithKey(key); col >= 0) {
                cols.push_back(col);
                found.push_back(key);
            }
        // a column removed since is not added again by the redo
        item.AddedCols = std::move(found);
        std::sort(cols.begin(), cols.end());
        linkedGrid_->RemoveColsAddedByStep(cols);
    }
}

void TPlusGridUndoRedo::AddMarker(bool start)
{
    DropRedoSteps();
    TrimToMaxLevel();
    TUndoRedoItem* item = changes_.Add();
    item->SequenceStart = start;
    item->SequenceStop = !start;
    currentLevel_ = changes_.Count();
}

void TPlusGridUndoRedo::BeginSequence()
{
    AddMarker(true);
}

void TPlusGridUndoRedo::EndSequence()
{
    AddMarker(false);
}

void TPlusGridUndoRedo::SetLinkedGrid(TBaseGrid* grid, TComponent* gridComponent)
{
    linkedGrid_ = grid;
    linkedComponent_ = gridComponent;
    if (gridComponent)
        FreeNotification(gridComponent);
}

void TPlusGridUndoRedo::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent != nullptr && AComponent == linkedComponent_) {
        linkedGrid_ = nullptr;
        linkedComponent_ = nullptr;
    }
}

std::vector<int> TPlusGridUndoRedo::RowsOf(const std::vector<int>& indexes)
{
    std::vector<uint64_t> keys;
    for (int index : indexes)
        keys.push_back(linkedGrid_ ? changes_.Items(index)->RowKey : 0);
    // (one pass over the grid's rows for the whole step)
    std::vector<int> rows = linkedGrid_ ? linkedGrid_->RowsWithKeys(keys) : std::vector<int>(keys.size(), -1);
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] == 0)
            rows[k] = changes_.Items(indexes[k])->AddsRows || changes_.Items(indexes[k])->AddsCols ? kRowsItem : changes_.Items(indexes[k])->Row;
        else if (rows[k] < 0)
            rows[k] = linkedGrid_->RowKeyHidden(keys[k]) ? kHiddenRow : kGoneRow;
    // the column follows its key too (a column moved, or columns inserted or removed before it)
    for (size_t k = 0; k < keys.size(); ++k) {
        TUndoRedoItem& item = *changes_.Items(indexes[k]);
        if (!linkedGrid_ || item.ColKey == 0)
            continue;
        const int col = linkedGrid_->ColumnWithKey(item.ColKey);
        if (col < 0)
            rows[k] = kGoneRow;
        else
            item.Col = col;
    }
    return rows;
}

void TPlusGridUndoRedo::Apply(TUndoRedoItem& item, int row, bool undo)
{
    if (item.Col < 0 || row < 0 || !linkedGrid_)
        return;
    item.Row = row;
    if (item.Col < linkedGrid_->TotalColCount() && row < linkedGrid_->RowCount())
        linkedGrid_->SetCellText(item.Col, row, undo ? item.OrigValue : item.Value);
    const TPlusGridUndoRedoEvent& event = undo ? OnUndo : OnRedo;
    if (event)
        event(this, linkedGrid_, item.Col, row, item.OrigValue, item.Value);
}

bool TPlusGridUndoRedo::CanUndo() const
{
    for (int i = currentLevel_ - 1; i >= 0; --i)
        if (changes_.Items(i)->Col >= 0)
            return true;
    return false;
}

bool TPlusGridUndoRedo::Undo()
{
    return Replay(true);
}

bool TPlusGridUndoRedo::Redo()
{
    return Replay(false);
}

bool TPlusGridUndoRedo::Replay(bool undo)
{
    notice_.clear();
    // a step is one change, or everything from a sequence's start to its stop (a sequence that
    // holds no change is passed over); undo walks back from the current level, redo forward
    while (undo ? currentLevel_ > 0 : currentLevel_ < changes_.Count()) {
        int at = currentLevel_;
        int depth = 0;
        std::vector<int> step; // the step's changes, in the order they are applied
        do {
            const int index = undo ? --at : at++;
            const TUndoRedoItem& item = *changes_.Items(index);
            const bool opens = undo ? item.SequenceStop : item.SequenceStart;
            const bool closes = undo ? item.SequenceStart : item.SequenceStop;
            if (opens)
                ++depth;
            else if (closes)
                depth = std::max(0, depth - 1);
            else
                step.push_back(index);
        } while (depth > 0 && (undo ? at > 0 : at < changes_.Count()));

        // rows the step added come back before their cells are written again (once no row of the
        // step is hidden)
        std::vector<int> rows = RowsOf(step);
        const bool hidden = std::find(rows.begin(), rows.end(), kHiddenRow) != rows.end();
        if (!undo && !hidden) {
            AddStepRows(step);
            AddStepCols(step);
            rows = RowsOf(step);
        }
        if (hidden) {
            notice_ = undo ? "This change cannot be undone while its row is hidden. Show the row, then undo again."
                           : "This change cannot be redone while its row is hidden. Show the row, then redo again.";
            return false;
        }
        bool applied = false;
        for (size_t k = 0; k < step.size(); ++k)
            if (rows[k] != kGoneRow) {
                Apply(*changes_.Items(step[k]), rows[k], undo);
                applied = true;
            }
        // the changes of rows that are gone leave the history (from the back, so that the
        // indexes still to go stay right)
        std::vector<int> gone;
        for (size_t k = 0; k < step.size(); ++k)
            if (rows[k] == kGoneRow)
                gone.push_back(step[k]);
        // and go after their cells were written back
        if (undo) {
            RemoveStepRows(step);
            RemoveStepCols(step);
        }
        std::sort(gone.rbegin(), gone.rend());
        for (int index : gone)
            changes_.Delete(index);
        currentLevel_ = undo ? at : at - int(gone.size());
        if (!gone.empty()) {
            notice_ = gone.size() == 1
                          ? String("The cell of this change was removed: the change was dropped from the undo list.")
                          : Format("The cells of %d changes were removed: the changes were dropped from the undo list.",
                                   {int(gone.size())});
            return applied;
        }
        if (applied)
            return true;
    }
    return false;
}
