/*
 * Checks the undo recorder first on its own and then wired to a real grid. The early tests have no
 * linked grid or only a dummy one, so they look at the recorded list alone: its order, its
 * sequence markers and its trimming by MaxLevel. The last test records each change before writing
 * the cell, then walks Undo and Redo and compares both the cell texts and the order in which the
 * callbacks fire.
 */
#include "components/grid/PlusGridUndoRedo.h"

#include "components/grid/BaseGrid.h"
#include "platform/framework/Forms.h"

#include <gtest/gtest.h>

namespace {

// One expected entry of the recorded list. A sequence marker is written as col and row -1 with
// both texts empty and either start or stop set.
struct Expected {
    int col, row;
    const char* orig;
    const char* value;
    bool start, stop;
};

void ExpectItems(const TPlusGridUndoRedo& undo, const std::vector<Expected>& expected)
{
    // A failed ASSERT leaves this helper but not the calling test. It has to come before the loop,
    // because Items throws for an index past the end.
    ASSERT_EQ(undo.Changes().Count(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const TUndoRedoItem* item = undo.Changes().Items(static_cast<int>(i));
        EXPECT_EQ(item->Col, expected[i].col) << i;
        EXPECT_EQ(item->Row, expected[i].row) << i;
        EXPECT_EQ(item->OrigValue, expected[i].orig) << i;
        EXPECT_EQ(item->Value, expected[i].value) << i;
        EXPECT_EQ(item->SequenceStart, expected[i].start) << i;
        EXPECT_EQ(item->SequenceStop, expected[i].stop) << i;
    }
}

TEST(UndoRedo, RecordsChangesOldestFirst)
{
    TPlusGridUndoRedo undo(nullptr);
    EXPECT_EQ(undo.CurrentLevel(), 0);
    EXPECT_EQ(undo.MaxLevel, 0);
    EXPECT_EQ(undo.LinkedGrid(), nullptr);
    undo.AddChange(1, 2, "old", "new");
    undo.AddChange(3, 4, "text", ""); // a cleared cell
    ExpectItems(undo, {{1, 2, "old", "new", false, false}, {3, 4, "text", "", false, false}});
    // Nothing has been undone yet, so the level equals the number of recorded items.
    EXPECT_EQ(undo.CurrentLevel(), 2);
}

TEST(UndoRedo, SequencesAreBracketedByMarkers)
{
    TPlusGridUndoRedo undo(nullptr);
    undo.BeginSequence();
    undo.AddChange(1, 1, "a", "");
    undo.AddChange(2, 1, "b", "");
    undo.EndSequence();
    ExpectItems(undo, {{-1, -1, "", "", true, false}, {1, 1, "a", "", false, false},
                       {2, 1, "b", "", false, false}, {-1, -1, "", "", false, true}});
    // The two markers take a level each, so two cell changes count as 4.
    EXPECT_EQ(undo.CurrentLevel(), 4);
}

TEST(UndoRedo, MaxLevelDropsTheOldestItems)
{
    TPlusGridUndoRedo undo(nullptr);
    undo.MaxLevel = 3;
    for (int i = 1; i <= 5; ++i)
        undo.AddChange(i, 0, "", IntToStr(i));
    // With a limit of 3, adding items 1 to 5 pushes out 1 and 2; the rest keep their order.
    ExpectItems(undo, {{3, 0, "", "3", false, false}, {4, 0, "", "4", false, false}, {5, 0, "", "5", false, false}});
    EXPECT_EQ(undo.CurrentLevel(), 3);
    // markers count and may be dropped from the front
    undo.BeginSequence();
    // The start marker is a fourth item, so item 3 goes.
    ExpectItems(undo, {{4, 0, "", "4", false, false}, {5, 0, "", "5", false, false}, {-1, -1, "", "", true, false}});
    // Zero lifts the limit: the 3 items still held plus 100 new ones make 103, and 102 is the last
    // valid index.
    undo.MaxLevel = 0;
    for (int i = 0; i < 100; ++i)
        undo.AddChange(0, i, "", "");
    EXPECT_EQ(undo.Changes().Count(), 103);
    EXPECT_THROW(undo.Changes().Items(103), EListError);
}

class FakeGrid : public TComponent {
public:
    using TComponent::TComponent;
};

TEST(UndoRedo, ForgetsAFreedGrid)
{
    TPlusGridUndoRedo undo(nullptr);
    auto* grid = new FakeGrid(nullptr);
    // the recorder never looks into the grid; any component stands in for it here
    undo.SetLinkedGrid(reinterpret_cast<TBaseGrid*>(grid), grid);
    EXPECT_NE(undo.LinkedGrid(), nullptr);
    // Destroying the component must clear the link, or LinkedGrid would return a dangling pointer.
    delete grid;
    EXPECT_EQ(undo.LinkedGrid(), nullptr);
}

// Undo walks back one step at a time (a sequence is one step, an empty one is passed over),
// redo walks forward again; a change recorded after an undo drops what could have been redone.
TEST(UndoRedo, UndoAndRedoApplyStepsToTheLinkedGrid)
{
    TForm form(nullptr);
    auto* grid = new TBaseGrid(&form);
    grid->SetParent(&form);
    grid->SetColCount(3);
    grid->SetRowCount(3);
    TPlusGridUndoRedo undo(&form);
    grid->SetUndoRedo(&undo);
    std::vector<String> fired;
    // Both callbacks receive the old text before the new one. This one logs them swapped, so the
    // entry reads in the direction of the change: undoing "a" over an empty cell gives "undo 1,2
    // a->".
    undo.OnUndo = [&](TObject*, TBaseGrid*, int c, int r, const String& o, const String& n) {
        fired.push_back("undo " + IntToStr(c) + "," + IntToStr(r) + " " + n + "->" + o);
    };
    undo.OnRedo = [&](TObject*, TBaseGrid*, int c, int r, const String& o, const String& n) {
        fired.push_back("redo " + IntToStr(c) + "," + IntToStr(r) + " " + o + "->" + n);
    };
    const auto set = [&](int c, int r, const String& text) {
        // The old text is read from the cell, so recording has to come before SetCellText; the
        // other way round, the new text would be stored as the old one.
        undo.AddChange(c, r, grid->GetCellText(c, r), text);
        grid->SetCellText(c, r, text);
    };
    set(1, 1, "K\xF6ln");
    undo.BeginSequence(); // a paste of two cells
    set(1, 2, "a");
    set(2, 2, "b");
    undo.EndSequence();
    undo.BeginSequence(); // a paste that wrote nothing
    undo.EndSequence();

    EXPECT_TRUE(undo.CanUndo());
    EXPECT_FALSE(undo.CanRedo());
    // Passes over the empty sequence and takes back both cells of the paste in a single call.
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(grid->GetCellText(1, 2), "");
    EXPECT_EQ(grid->GetCellText(2, 2), "");
    EXPECT_EQ(grid->GetCellText(1, 1), "K\xF6ln");
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(grid->GetCellText(1, 1), "");
    // With no step left, Undo reports false and leaves the cells alone.
    EXPECT_FALSE(undo.Undo());
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_TRUE(undo.Redo());
    EXPECT_EQ(grid->GetCellText(1, 1), "K\xF6ln");
    EXPECT_TRUE(undo.Redo());
    EXPECT_EQ(grid->GetCellText(2, 2), "b");
    EXPECT_FALSE(undo.Redo());
    // Inside a sequence undo runs from the last change to the first and redo from the first to the
    // last. Markers fire no callback, so three changes undone and redone give six entries.
    EXPECT_EQ(fired, (std::vector<String>{"undo 2,2 b->", "undo 1,2 a->", "undo 1,1 K\xF6ln->", "redo 1,1 ->K\xF6ln",
                                          "redo 1,2 ->a", "redo 2,2 ->b"}));

    // a new change after an undo: the undone step is gone
    EXPECT_TRUE(undo.Undo());
    set(0, 0, "x");
    // The paste was undone before 0,0 was recorded, so it is dropped. That leaves 1,1 and 0,0,
    // which the next two undos take back in reverse.
    EXPECT_FALSE(undo.CanRedo());
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(grid->GetCellText(0, 0), "");
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(grid->GetCellText(1, 1), "");
    // The recorder is destroyed before the form that holds the grid, so the grid has to let go of
    // it first.
    grid->SetUndoRedo(nullptr);
}

} // namespace
