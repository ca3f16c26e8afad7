/*
 * Tries the directory tree control on a real folder tree in a temporary directory. Each test
 * starts from a TreeFixture, which makes the folders, shows the tree on a form and counts its
 * OnChange calls. The tests then select a folder in code, through the Qt model or by a mouse
 * click, and compare Directory() and that count with what each way should leave behind.
 */
#include "platform/framework/FileCtrl.h"
#include "platform/framework/Forms.h"

#include "platform/testing/quelm_test_support.h"

#include <QFileSystemModel>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The tree is created with the form as its owner, so the form is declared before it. Members go in
// reverse order, so the window is gone before the temporary folder is.
struct TreeFixture {
    TreeFixture()
    {
        std::filesystem::create_directories(folder.path() / "a" / "b");
        std::filesystem::create_directories(folder.path() / "c");
        // The file lies inside "a", so the folders have to be made first.
        quelmtest::WriteFileBytes(folder.file("a/file.txt"), "not a folder");
        tree->SetParent(&form);
        tree->SetBounds(0, 0, 300, 200);
        form.Show();
        // The handler holds the fixture's address: a copied or moved fixture would go on counting
        // in the old one.
        tree->OnChange = [this](TObject*) { ++changes; };
    }
    quelmtest::TempDir folder;
    TForm form{nullptr};
    TDirectoryTreeView* tree = new TDirectoryTreeView(&form);
    int changes = 0;
};

} // namespace

TEST(DirectoryTreeView, SettingAFolderInCodeSelectsItWithoutChangeEvent)
{
    TreeFixture f;
    const String target = f.folder.file("a/b");
    EXPECT_TRUE(f.tree->SetDirectory(target + "/"));
    EXPECT_EQ(f.tree->Directory(), target) << "without trailing delimiter";
    EXPECT_EQ(f.changes, 0);
    auto* model = qobject_cast<QFileSystemModel*>(f.tree->Widget()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(FromQString(model->filePath(f.tree->Widget()->currentIndex())), target);

    // a file or a missing path is no folder: the selection stays
    EXPECT_FALSE(f.tree->SetDirectory(f.folder.file("a/file.txt")));
    EXPECT_FALSE(f.tree->SetDirectory(f.folder.file("missing")));
    EXPECT_FALSE(f.tree->SetDirectory(""));
    EXPECT_EQ(f.tree->Directory(), target);
}

// A folder whose name the code page cannot hold ("Łódź" is "?ód?" inside), with a line break:
// the tree selects that very folder.
TEST(DirectoryTreeView, AFolderBeyondTheCodePageIsSelected)
{
    TreeFixture f;
    // The literal is split before "d" because a hex escape swallows every hex digit after it:
    // "\xB3d" would be read as one number.
    const std::filesystem::path whole = f.folder.path() / "\xC5\x81\xC3\xB3" "d\xC5\xBA\nzwei";
    std::filesystem::create_directories(whole);
    const String inside = FromQString(QString::fromStdString(whole.string()));
    ASSERT_NE(inside.find("?\xF3" "d?"), String::npos);
    EXPECT_TRUE(f.tree->SetDirectory(inside));
    // The string handed in has lost two letters to "?", so only the way back to the system's bytes
    // shows that the right folder was found.
    EXPECT_EQ(FileNameToOs(f.tree->Directory()).SystemBytes(), whole.string());
    auto* model = qobject_cast<QFileSystemModel*>(f.tree->Widget()->model());
    EXPECT_EQ(model->filePath(f.tree->Widget()->currentIndex()).toStdString(), whole.string());
}

TEST(DirectoryTreeView, UsersSelectionChangesTheDirectoryAndFiresOnChange)
{
    TreeFixture f;
    ASSERT_TRUE(f.tree->SetDirectory(f.folder.file("a")));
    auto* model = qobject_cast<QFileSystemModel*>(f.tree->Widget()->model());
    const QModelIndex other = model->index(ToQString(f.folder.file("c")));
    ASSERT_TRUE(other.isValid());
    // the model moving the current index is no choice of the user's
    f.tree->Widget()->setCurrentIndex(other);
    EXPECT_EQ(f.tree->Directory(), f.folder.file("a"));
    EXPECT_EQ(f.changes, 0);
    // a click is
    f.tree->Widget()->setCurrentIndex(model->index(ToQString(f.folder.file("a"))));
    // The click needs a place on the viewport: scrollTo opens and scrolls to the item, while
    // visualRect is empty for an item that is not shown. The current index was put back on "a"
    // just before, so that the click on "c" is a real change.
    f.tree->Widget()->scrollTo(other);
    const QRect place = f.tree->Widget()->visualRect(other);
    ASSERT_FALSE(place.isEmpty());
    QTest::mouseClick(f.tree->Widget()->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    EXPECT_EQ(f.tree->Directory(), f.folder.file("c"));
    // One in all: neither setCurrentIndex call above was counted.
    EXPECT_EQ(f.changes, 1);
}

TEST(DirectoryTreeView, AFolderMadeAfterwardsCanBeSelected)
{
    TreeFixture f;
    ASSERT_TRUE(f.tree->SetDirectory(f.folder.file("c")));
    // The folder is made when "c" is already selected, so the tree may have listed "c" without it;
    // Refresh comes before the new selection.
    std::filesystem::create_directories(f.folder.path() / "c" / "new");
    f.tree->Refresh();
    EXPECT_TRUE(f.tree->SetDirectory(f.folder.file("c/new")));
    EXPECT_EQ(f.tree->Directory(), f.folder.file("c/new"));
}
