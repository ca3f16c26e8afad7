#include "components/grid/PlusGridUndoRedo.h"

#include "components/grid/BaseGrid.h"

#include <algorithm>
#include <limits>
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

void TUndoRedoCollection::DeleteSet(std::vector<int> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    if (indexes.empty())
        return;
    Items(indexes.front()); // range checks
    Items(indexes.back());
    // the items that stay close up in one pass (erasing one at a time moves the rest each time)
    size_t to = size_t(indexes.front()), next = 0;
    for (size_t from = to; from < items_.size(); ++from) {
        if (next < indexes.size() && size_t(indexes[next]) == from) {
            ++next;
            continue;
        }
        items_[to++] = std::move(items_[from]);
    }
    items_.resize(to);
}

TPlusGridUndoRedo::TPlusGridUndoRedo(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TPlusGridUndoRedo::~TPlusGridUndoRedo()
{
    BeginDestroy();
}

void TPlusGridUndoRedo::DropOldest()
{
    changes_.Delete(0);
    if (sequenceRowsItem_ >= 0)
        --sequenceRowsItem_;
    if (currentLevel_ > 0)
        --currentLevel_;
}

void TPlusGridUndoRedo::TrimToMaxLevel()
{
    if (MaxLevel > 0 && changes_.Count() >= MaxLevel)
        DropOldest();
}

void TPlusGridUndoRedo::DropRedoSteps()
{
    while (changes_.Count() > currentLevel_)
        changes_.Delete(changes_.Count() - 1);
    if (sequenceRowsItem_ >= changes_.Count())
        sequenceRowsItem_ = -1;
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
    // the rows a sequence adds are one item, wherever among its changes they are named (a paste
    // adds its rows one by one between the changes of their cells); outside a sequence, rows
    // added one after another are
    TUndoRedoItem* item = nullptr;
    const bool recording = currentLevel_ == changes_.Count();
    if (recording && sequenceDepth_ > 0) {
        if (sequenceRowsItem_ >= 0 && sequenceRowsItem_ < changes_.Count() && changes_.Items(sequenceRowsItem_)->AddsRows)
            item = changes_.Items(sequenceRowsItem_);
    } else if (recording && changes_.Count() > 0 && changes_.Items(changes_.Count() - 1)->AddsRows) {
        item = changes_.Items(changes_.Count() - 1);
    }
    if (!item) {
        DropRedoSteps();
        TrimToMaxLevel();
        item = changes_.Add();
        item->AddsRows = true;
        currentLevel_ = changes_.Count();
        if (sequenceDepth_ > 0)
            sequenceRowsItem_ = changes_.Count() - 1;
    }
    for (int r = first; r < first + count && r < linkedGrid_->RowCount(); ++r) {
        item->AddedRows.push_back(linkedGrid_->RowKey(r));
        item->AddedRowsAt.push_back(r);
    }
}

bool TPlusGridUndoRedo::AddStepRows(const std::vector<int>& step)
{
    if (!linkedGrid_)
        return false;
    // the rows of all the step's items are added at once, and the history is gone through once
    // to name their new records: a step of many rows costs one pass, not one a row
    std::vector<TUndoRedoItem*> items;
    size_t total = 0;
    for (int index : step)
        if (TUndoRedoItem& item = *changes_.Items(index); !item.AddedRows.empty()) {
            items.push_back(&item);
            total += item.AddedRows.size();
        }
    if (items.empty())
        return false;
    // rows that stood past the end go at the end together; rows inserted in between go back in
    // their places, in the order they were inserted, a run of neighbours at once
    std::unordered_map<uint64_t, uint64_t> renamed;
    renamed.reserve(total);
    bool added = false;
    for (TUndoRedoItem* item : items) {
        const bool placed = item->AddedRowsAt.size() == item->AddedRows.size();
        std::vector<uint64_t> now;
        now.reserve(item->AddedRows.size());
        for (size_t k = 0; k < item->AddedRows.size();) {
            const int at = placed ? item->AddedRowsAt[k] : linkedGrid_->RowCount();
            size_t end = k + 1;
            if (at >= linkedGrid_->RowCount())
                while (end < item->AddedRows.size() && (!placed || item->AddedRowsAt[end] >= linkedGrid_->RowCount()))
                    ++end;
            else
                while (end < item->AddedRows.size() && item->AddedRowsAt[end] == at + int(end - k))
                    ++end;
            const int count = int(std::min<size_t>(end - k, size_t(std::numeric_limits<int>::max())));
            const std::vector<uint64_t> keys = at >= linkedGrid_->RowCount() ? linkedGrid_->AddRowsOfStep(count)
                                                                              : linkedGrid_->InsertRowsOfStep(at, count);
            for (size_t i = 0; i < keys.size() && k + i < end; ++i) {
                renamed[item->AddedRows[k + i]] = keys[i];
                now.push_back(keys[i]);
            }
            added = added || !keys.empty();
            k = end;
        }
        if (placed)
            item->AddedRowsAt.resize(now.size());
        item->AddedRows = std::move(now);
    }
    for (int i = 0; i < changes_.Count() && !renamed.empty(); ++i) {
        TUndoRedoItem& other = *changes_.Items(i);
        if (other.RowKey == 0)
            continue;
        if (const auto it = renamed.find(other.RowKey); it != renamed.end())
            other.RowKey = it->second;
    }
    return added;
}

bool TPlusGridUndoRedo::RemoveStepRows(const std::vector<int>& step)
{
    if (!linkedGrid_)
        return false;
    // the rows of all the step's items are found in one pass over the grid and leave it at once
    std::vector<TUndoRedoItem*> items;
    std::vector<uint64_t> keys;
    for (int index : step)
        if (TUndoRedoItem& item = *changes_.Items(index); !item.AddedRows.empty()) {
            items.push_back(&item);
            keys.insert(keys.end(), item.AddedRows.begin(), item.AddedRows.end());
        }
    if (items.empty())
        return false;
    std::vector<int> rows = linkedGrid_->RowsWithKeys(keys);
    // a row removed since is not added again by the redo
    size_t at = 0;
    for (TUndoRedoItem* item : items) {
        const bool placed = item->AddedRowsAt.size() == item->AddedRows.size();
        std::vector<uint64_t> found;
        std::vector<int> foundAt;
        for (size_t k = 0; k < item->AddedRows.size(); ++k)
            if (rows[at++] >= 0) {
                found.push_back(item->AddedRows[k]);
                if (placed)
                    foundAt.push_back(item->AddedRowsAt[k]);
            }
        item->AddedRows = std::move(found);
        item->AddedRowsAt = std::move(foundAt);
    }
    rows.erase(std::remove(rows.begin(), rows.end(), -1), rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return false;
    linkedGrid_->RemoveRowsAddedByStep(rows);
    return true;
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

bool TPlusGridUndoRedo::AddStepCols(const std::vector<int>& step)
{
    bool added = false;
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
        added = added || !keys.empty();
    }
    return added;
}

bool TPlusGridUndoRedo::RemoveStepCols(const std::vector<int>& step)
{
    bool removed = false;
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
        removed = removed || !cols.empty();
    }
    return removed;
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
    if (sequenceDepth_++ == 0)
        sequenceRowsItem_ = -1;
}

void TPlusGridUndoRedo::EndSequence()
{
    AddMarker(false);
    if (sequenceDepth_ > 0 && --sequenceDepth_ == 0)
        sequenceRowsItem_ = -1;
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
    // the keys no row holds: hidden or gone, asked of the grid at once (a redo of added rows asks
    // for each of them, before they are added again)
    std::vector<uint64_t> missing;
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] != 0 && rows[k] < 0)
            missing.push_back(keys[k]);
    const std::vector<char> hidden = missing.empty() ? std::vector<char>() : linkedGrid_->RowKeysHidden(missing);
    size_t m = 0;
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] == 0)
            rows[k] = changes_.Items(indexes[k])->AddsRows || changes_.Items(indexes[k])->AddsCols ? kRowsItem : changes_.Items(indexes[k])->Row;
        else if (rows[k] < 0)
            rows[k] = hidden[m++] ? kHiddenRow : kGoneRow;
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
    // (a step of added rows or columns only, as a paste that wrote nothing into them, is one too)
    for (int i = currentLevel_ - 1; i >= 0; --i)
        if (const TUndoRedoItem* item = changes_.Items(i);
            item->Col >= 0 || !item->AddedRows.empty() || !item->AddedCols.empty())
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
        // rows or columns added or removed make the step done even where it wrote no cell
        bool reshaped = false;
        if (!undo && !hidden) {
            reshaped = AddStepRows(step);
            reshaped = AddStepCols(step) || reshaped;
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
            reshaped = RemoveStepRows(step);
            reshaped = RemoveStepCols(step) || reshaped;
        }
        changes_.DeleteSet(gone);
        currentLevel_ = undo ? at : at - int(gone.size());
        if (!gone.empty()) {
            notice_ = gone.size() == 1
                          ? String("The cell of this change was removed: the change was dropped from the undo list.")
                          : Format("The cells of %d changes were removed: the changes were dropped from the undo list.",
                                   {int(gone.size())});
            return applied || reshaped;
        }
        if (applied || reshaped)
            return true;
    }
    return false;
}
