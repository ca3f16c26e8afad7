#pragma once
// TPlusGridUndoRedo: records the cell text changes of a linked grid as a bounded history.
// Multi-cell operations are bracketed by sequence markers (Col = Row = -1). When MaxLevel is
// above 0 the oldest item, marker or change, is dropped to make room.
//
// A change recorded while a grid is linked belongs to the row's record, not to its place: the
// item keeps the record's key (TStringGrid::RowKey), and undo and redo write into the row that
// holds it now, however the rows were sorted, filtered, hidden, inserted or removed since; the
// column is followed the same way (TStringGrid::ColumnKey) through moved, inserted and removed
// columns. A step whose record is hidden is refused (it stays, to be taken back once the row
// shows); the changes of records or columns that were removed are dropped from the history.
// Neither ever writes into another cell; Notice() says what happened in words for the person.
#include "platform/framework/Component.h"

#include <functional>
#include <memory>
#include <vector>

class TBaseGrid;

class TUndoRedoItem : public TObject {
public:
    // published
    String Value;      // the new text of the cell
    String OrigValue;  // the text before the change
    int Col = -1;
    int Row = -1;
    bool SequenceStart = false;
    bool SequenceStop = false;
    // The key of the row's record in the linked grid (0: none was linked; Row names the place).
    // Row follows the record: undo and redo set it to where the record was found.
    uint64_t RowKey = 0;
    // The same for the column (Col follows it).
    uint64_t ColKey = 0;
    // An item of rows that the step added at the grid's end (a paste that grew the table): the
    // keys of their records. Undo removes the rows, redo adds them again (with new keys, which
    // the history's items of those rows then name).
    std::vector<uint64_t> AddedRows;
    // Where each of them stood when added (a paste in insert mode puts its rows in between), so
    // that redo puts them back there; rows added past the end are added at the end again.
    std::vector<int> AddedRowsAt;
    bool AddsRows = false; // an item of rows (AddedRows may have been emptied since)
    // The same for columns the step added at the grid's right.
    std::vector<uint64_t> AddedCols;
    bool AddsCols = false;
};

// Owns its items, oldest first.
class TUndoRedoCollection : public TObject {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TUndoRedoItem* Items(int index) const; // EListError for an index out of range
    TUndoRedoItem* Add();
    void Delete(int index);
    // Deletes the items at these indexes (each once, in any order) in one pass.
    void DeleteSet(std::vector<int> indexes);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TUndoRedoItem>> items_;
};

using TPlusGridUndoRedoEvent = std::function<void(TObject* Sender, TBaseGrid* Grid, int Col, int Row,
                                                  const String& OrigValue, const String& NewValue)>;

class TPlusGridUndoRedo : public TComponent {
public:
    explicit TPlusGridUndoRedo(TComponent* AOwner);
    ~TPlusGridUndoRedo() override;
    String ClassName() const override { return "TPlusGridUndoRedo"; }

    virtual void AddChange(int Col, int Row, const String& OldValue, const String& NewValue);
    virtual void BeginSequence();
    virtual void EndSequence();
    // The rows first..first+count-1 of the linked grid were added (at the end, or inserted there)
    // by the step being recorded (within its sequence, before the changes of their cells). The rows a sequence adds are one
    // item however many calls name them, so that its undo and redo take them away and add them
    // again at once.
    void AddRows(int first, int count);
    // The same for the real columns first..first+count-1.
    void AddCols(int first, int count);

    TUndoRedoCollection& Changes() { return changes_; }
    const TUndoRedoCollection& Changes() const { return changes_; }
    int CurrentLevel() const { return currentLevel_; }

    // Takes back the last step (one change, or a sequence as a whole) on the linked grid: each
    // cell gets its text from before the change and OnUndo fires. Redo applies the next step
    // taken back again, firing OnRedo. Each answers whether a step was there; a change recorded
    // after an undo drops the steps that could have been redone.
    bool Undo();
    bool Redo();
    // What the last Undo or Redo could not do, for the person to read; empty when it did its
    // whole step (or found none).
    const String& Notice() const { return notice_; }
    bool CanUndo() const;
    bool CanRedo() const { return currentLevel_ < changes_.Count(); }

    TBaseGrid* LinkedGrid() const { return linkedGrid_; }
    // Called by the grid whose UndoRedo property is set to this component. The component
    // forgets the grid when the grid is freed.
    template <class Grid>
    void SetLinkedGrid(Grid* grid)
    {
        SetLinkedGrid(grid, grid);
    }
    // The same with the grid and the component it is given apart (TBaseGrid need not be
    // complete where this is called).
    void SetLinkedGrid(TBaseGrid* grid, TComponent* gridComponent);

    // published
    int MaxLevel = 0; // 0 or less: unlimited
    TPlusGridUndoRedoEvent OnUndo;
    TPlusGridUndoRedoEvent OnRedo;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void AddMarker(bool start);
    void DropRedoSteps();
    void Apply(TUndoRedoItem& item, int row, bool undo);
    // Takes back (undo) or applies again one step; false when none was done.
    bool Replay(bool undo);
    // The row of the grid an item's change is in now; kHiddenRow or kGoneRow when it is in none.
    // (kRowsItem: the item of rows a step added, which has no cell)
    static constexpr int kHiddenRow = -1, kGoneRow = -2, kRowsItem = -3;
    // (Col is set to where the item's column is now)
    std::vector<int> RowsOf(const std::vector<int>& indexes);
    void TrimToMaxLevel();
    // Adds again the rows of the step's row items (redo), or removes them (undo), all of the step's
    // at once; each answers whether it added or removed any.
    bool AddStepRows(const std::vector<int>& step);
    bool RemoveStepRows(const std::vector<int>& step);
    bool AddStepCols(const std::vector<int>& step);
    bool RemoveStepCols(const std::vector<int>& step);
    // Items dropped from the front by MaxLevel move the index below.
    void DropOldest();

    TUndoRedoCollection changes_;
    TBaseGrid* linkedGrid_ = nullptr;
    TComponent* linkedComponent_ = nullptr;
    int currentLevel_ = 0;
    String notice_;
    // The depth of the sequences open while recording, and the index of the item of rows the
    // outermost one added so far (-1: none).
    int sequenceDepth_ = 0;
    int sequenceRowsItem_ = -1;
};
