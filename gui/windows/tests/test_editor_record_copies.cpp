// Copies of editor records whose stored values do not fit the copy: nothing is left half made.
#include "gui/windows/tests/scheme_editor_fixture.h"

#include "gui/windows/Substances.h"

namespace {

class EditorRecordCopyTest : public EditorWindowTest {};

// The copy of a substance whose name fills its field ("copy_" and the name do not fit): the copy is
// refused with the field named, no record is left in insert mode half filled, and the file holds
// no copy.
TEST_F(EditorRecordCopyTest, ASubstanceCopyThatCannotBeFilledInLeavesNoRecordHalfMade)
{
    const String longName(98, 'n');
    module->dbDatabase->ExecSql("UPDATE SUBSTANCES SET NAME = ? WHERE SUBSTANCECODE = 'PARA'", {ToQString(longName)});
    auto* w = Open<TfrmSubstances>();
    OpenOrRefresh(module->tblSubstances);
    ASSERT_TRUE(module->tblSubstances->Locate("SUBSTANCECODE", Variant("PARA"), loCaseInsensitive));
    Application->ProcessMessages();
    try {
        w->btnCopyClick(nullptr);
        ADD_FAILURE() << "the copy was made";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("Field 'NAME' holds at most 100 characters, 103 given"), String::npos) << e.Message();
    }
    EXPECT_EQ(module->tblSubstances->State(), dsBrowse);
    EXPECT_EQ(module->tblSubstances->FieldByName("SUBSTANCECODE")->AsString(), "PARA");
    EXPECT_EQ(module->tblSubstances->FieldByName("NAME")->AsString(), longName);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SUBSTANCES WHERE SUBSTANCECODE = 'copy'"), 0);
}

} // namespace
