// Every editor kind a cell can have goes through the binary cell stream and comes back as itself:
// a kind the stream's name table lacked would come back as the plain editor.
#include "components/grid/PlusGrid.h"

#include "platform/framework/Forms.h"

#include <gtest/gtest.h>
#include <set>

namespace {

struct EditorStreamGrid {
    EditorStreamGrid()
    {
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetColCount(3);
        grid->SetRowCount(3);
    }
    TForm form{nullptr};
    TPlusStringGrid* grid = nullptr;
};

} // namespace

TEST(PlusGridStreamEditors, EveryEditorKindIsSavedAndReadBackAsItself)
{
    std::set<String> streams;
    for (int kind = edNormal; kind <= edLastKind; ++kind) {
        SCOPED_TRACE(kind);
        EditorStreamGrid source;
        source.grid->SetCellText(1, 1, "Løb"); // the cell keeps its text beside its editor
        source.grid->EnsureCellProperties(1, 1)->Editor = TEditorType(kind);
        TMemoryStream stream;
        source.grid->WriteBinaryCellStream(TRect(1, 1, 1, 1), &stream);
        streams.insert(String(stream.Bytes().begin(), stream.Bytes().end()));

        EditorStreamGrid target;
        stream.SetPosition(0);
        target.grid->ReadBinaryCellStream(&stream, TPoint{2, 2});
        const TCellProperties* read = target.grid->CellProperties(2, 2);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Editor, TEditorType(kind));
        EXPECT_EQ(target.grid->GetCellText(2, 2), "Løb");
    }
    // each kind is written under a name of its own
    EXPECT_EQ(streams.size(), static_cast<size_t>(edLastKind + 1));
}
