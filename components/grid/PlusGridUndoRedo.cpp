#include "components/grid/PlusGridUndoRedo.h"

#include "components/grid/BaseGrid.h"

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
    item->Value = NewValue;
    item->OrigValue = OldValue;
    currentLevel_ = changes_.Count();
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

void TPlusGridUndoRedo::Apply(const TUndoRedoItem& item, bool undo)
{
    if (item.Col < 0 || item.Row < 0 || !linkedGrid_)
        return;
    if (item.Col < linkedGrid_->ColCount() && item.Row < linkedGrid_->RowCount())
        linkedGrid_->SetCellText(item.Col, item.Row, undo ? item.OrigValue : item.Value);
    const TPlusGridUndoRedoEvent& event = undo ? OnUndo : OnRedo;
    if (event)
        event(this, linkedGrid_, item.Col, item.Row, item.OrigValue, item.Value);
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
    // a step is one change, or everything from a sequence's stop back to its start (a sequence
    // that holds no change is passed over)
    while (currentLevel_ > 0) {
        int depth = 0;
        bool changed = false;
        do {
            const TUndoRedoItem& item = *changes_.Items(--currentLevel_);
            if (item.SequenceStop)
                ++depth;
            else if (item.SequenceStart)
                depth = std::max(0, depth - 1);
            else {
                Apply(item, true);
                changed = true;
            }
        } while (depth > 0 && currentLevel_ > 0);
        if (changed)
            return true;
    }
    return false;
}

bool TPlusGridUndoRedo::Redo()
{
    while (currentLevel_ < changes_.Count()) {
        int depth = 0;
        bool changed = false;
        do {
            const TUndoRedoItem& item = *changes_.Items(currentLevel_++);
            if (item.SequenceStart)
                ++depth;
            else if (item.SequenceStop)
                depth = std::max(0, depth - 1);
            else {
                Apply(item, false);
                changed = true;
            }
        } while (depth > 0 && currentLevel_ < changes_.Count());
        if (changed)
            return true;
    }
    return false;
}
