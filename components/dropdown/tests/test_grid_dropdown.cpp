// The grid drop-down on a real (offscreen) edit with its string-grid list: narrowing and lookup
// while typing, the item-row link through sorting, rows hidden by a filter never chosen, grid
// mode, the list's keys and mouse rules, and the styles.
#include "components/dropdown/PlusCustomGridDropDown.h"
#include "platform/testing/quelm_test_support.h"
#include "components/grid/GridEditors.h"

#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/win/WinWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using GridItem = PlusCustomGridDropDown::TDropDownItem;

using quelmtest::WaitFor;

// The order is fixed by the tests: a city's position here is its item index, so Berlin is 0, Paris
// 3, Zagreb 5 and Brno 6. The list is deliberately unsorted, so a sort moves rows. "ar" occurs in
// three names, once at the start and twice inside, and Zagreb has a "b" only at its end, which
// tells a search inside the text from one at its start.
const char* const kCities[][2] = {{"Berlin", "DE"}, {"Arles", "FR"},    {"Bremen", "DE"}, {"Paris", "FR"},
                                  {"Carthage", "TN"}, {"Zagreb", "HR"}, {"Brno", "CZ"}};

// The drop-down is created with the form as its owner, and the destructor deletes the form alone.
// The members are initialised in the order they are declared, so the form has to stay above the
// control that is built from it.
struct GridFixture {
    TForm* form = New<TForm>(nullptr);
    TPlusGridDropDown* d = new TPlusGridDropDown(form);
    int selects = 0;
    GridFixture()
    {
        form->SetBounds(100, 100, 400, 300);
        d->SetParent(form);
        d->SetBounds(20, 20, 200, 21);
        d->Columns()->Add()->Header = "City";
        d->Columns()->Add()->Header = "Country";
        for (const auto& c : kCities) {
            GridItem* it = d->Items()->Add();
            it->Text()->Add(c[0]);
            it->Text()->Add(c[1]);
        }
        // The lookup list is built only once all the items are in, so that it covers the complete
        // set.
        d->UpdateLookupList();
        d->OnSelect = [this](TObject*) { ++selects; };
        form->Show();
        // Focus and key events depend on the active window, so the form must have become active
        // before the edit takes the focus. This also holds when a test builds a second fixture
        // while the first is still alive.
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form->Host(); }));
        d->SetFocus();
    }
    ~GridFixture() { delete form; }
    TPlusGridDropDown::TPlusColGrid* List() const { return d->GetGrid(); }
    // Cuts the selected part out of the edit's text, which in these tests is the completed tail.
    // After "arl" the text is "Arles" with the selection starting at 3 and 2 long, so the result
    // is "es". With nothing selected it is empty.
    String Selected() const { return d->EditText().substr(size_t(d->SelStart()), size_t(d->SelLength())); }
    // Dropping down is not taken as finished until the window is visible and the list has the
    // focus, because the keys that follow are sent to the list. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    void Open()
    {
        d->ShowDropDown();
        ASSERT_TRUE(WaitFor([&] { return d->IsDroppedDown() && d->DropDownForm()->Visible(); }));
        ASSERT_TRUE(WaitFor([&] { return List()->Focused(); }));
    }
    // Sends the keys to the list's own window, not to the edit. A '\b' in the string stands for
    // the Backspace key, so one string can describe typing and correcting.
    void TypeInList(const char* keys)
    {
        for (const char* k = keys; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(List()->Host(), Qt::Key_Backspace);
            else
                QTest::keyClick(List()->Host(), *k);
        }
    }
    // The lookup texts of the list's data rows, top to bottom.
    std::vector<String> Shown() const
    {
        // Starting at FixedRows leaves out the header, and column 0 is the city. A list with no
        // data rows gives an empty vector.
        std::vector<String> out;
        for (int r = List()->FixedRows(); r < List()->RowCount(); ++r)
            out.push_back(List()->Cells(0, r));
        return out;
    }
};

// What must hold after the keys: the rows left from top to bottom, the edit's text with its
// selected part, and the item index. That index counts all the items and not the rows still shown,
// so Arles is 1 even when it is the first row left.
struct NarrowCase {
    const char* name;
    const char* keys;
    std::vector<String> shown;
    const char* text;
    const char* selected;
    int itemIndex;
};

class GridDropDownNarrowing : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(GridDropDownNarrowing, TypingInTheOpenListNarrowsTheRows)
{
    const NarrowCase& c = GetParam();
    GridFixture f;
    f.d->LookupMethod = lmNarrowDown;
    f.Open();
    f.TypeInList(c.keys);
    EXPECT_EQ(f.Shown(), c.shown);
    EXPECT_EQ(f.d->EditText(), c.text);
    EXPECT_EQ(f.Selected(), c.selected);
    EXPECT_EQ(f.d->ItemIndex(), c.itemIndex);
    // When nothing matches there is no data row that could be current, so the check is left out
    // for that case.
    if (!c.shown.empty())
        EXPECT_EQ(f.List()->Row(), f.List()->FixedRows()) << "the first remaining row is current";
}

// In the open list the edit takes the first remaining row in the item's own case and selects what
// follows the typed letters: "ar" gives "Arles" with "les" selected. "arx" empties the list but
// leaves the text, selection and index that "ar" had set. Backspace after "ar" removes the
// selected tail only, giving "Ar", and brings no row back. The names become parts of the test
// names, so each must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, GridDropDownNarrowing,
    ::testing::Values(
        NarrowCase{"ContainsIgnoringCase", "ar", {"Arles", "Paris", "Carthage"}, "Arles", "les", 1},
        NarrowCase{"OneMoreLetter", "arl", {"Arles"}, "Arles", "es", 1},
        NarrowCase{"FirstLetter", "b", {"Berlin", "Bremen", "Zagreb", "Brno"}, "Berlin", "erlin", 0},
        NarrowCase{"NothingLeft", "arx", {}, "Arles", "les", 1},
        NarrowCase{"BackspaceKeepsTheRowsUntilTheNextLetter", "ar\b", {"Arles", "Paris", "Carthage"}, "Ar", "", 1},
        NarrowCase{"BlankEntryShowsAllRowsAgain", " ", {"Berlin", "Arles", "Bremen", "Paris", "Carthage", "Zagreb", "Brno"},
                   "Berlin", "", 0}),
    [](const auto& info) { return String(info.param.name); });

TEST(GridDropDown, LookupJumpsAndTheEntryRuleFollowsTheStyle)
{
    GridFixture f;
    f.Open();
    // Berlin matches the "b" but falls out with the "r". Bremen at 2 comes before Brno at 6 and
    // wins by item order.
    f.TypeInList("br");
    EXPECT_EQ(f.d->ItemIndex(), 2) << "the first item starting with 'br'";
    EXPECT_EQ(f.List()->Cells(0, f.List()->Row()), "Bremen");
    EXPECT_EQ(f.d->EditText(), "Bremen");
    EXPECT_EQ(f.Selected(), "emen");
    f.d->HideDropDown(true);
    ASSERT_TRUE(WaitFor([&] { return f.d->Focused(); }));
    // The keys now go to the edit. "br" still finds a city there, and the "z" replaces the
    // completed tail, which leaves the three typed letters. Unlike the list, the edit keeps the
    // typed lower case.
    for (char c : {'b', 'r', 'z'})
        QTest::keyClick(f.d->Host(), c);
    EXPECT_EQ(f.d->EditText(), "brz") << "the closed edit completes, and keeps what matches nothing";
    EXPECT_EQ(f.d->LookupEntry(), "brz") << "with dsDropDown a miss keeps the typed entry";

    GridFixture g;
    g.d->SetStyle(dsDropDownList);
    EXPECT_FALSE(g.d->EditorEnabled());
    g.Open();
    g.TypeInList("q");
    EXPECT_EQ(g.d->LookupEntry(), "") << "with dsDropDownList a miss clears the entry";
    // The "b" alone finds Berlin. No city starts with "bz", so the entry is started afresh as "z",
    // which finds Zagreb, item 5. The "q" before it had no match even on its own, so nothing was
    // left of the entry.
    g.TypeInList("bz");
    EXPECT_EQ(g.d->LookupEntry(), "z") << "a miss searches again with the letter alone";
    EXPECT_EQ(g.d->ItemIndex(), 5);
}

TEST(GridDropDown, SortingKeepsEachItemWithItsRow)
{
    GridFixture f;
    f.d->Sorting = gsSingleColumn;
    f.d->SetItemIndex(3); // Paris
    f.Open();
    auto* list = f.List();
    EXPECT_EQ(list->Cells(0, list->Row()), "Paris");
    list->SortByHeaderClick(0, false);
    // Berlin is the first row before the sort. If it were still there, the row checks below could
    // pass on an unsorted list and prove nothing.
    ASSERT_NE(f.Shown().front(), "Berlin") << "the list is sorted";
    // The -1 is a plain number kept in the object pointer of a header cell, so it must not be used
    // as an object.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(list->GetCellObject(c, 0), reinterpret_cast<TObject*>(intptr_t(-1))) << "header cells carry -1";
    // After the sort, row and item no longer differ by a constant, so both directions of the link
    // are checked against each other and against the cell text. The ASSERT keeps a negative item
    // from being used as an index into kCities.
    for (int r = 1; r < list->RowCount(); ++r) {
        const int item = f.d->ItemOfRow(r);
        ASSERT_GE(item, 0);
        EXPECT_EQ(list->Cells(0, r), kCities[item][0]) << "row " << r;
        EXPECT_EQ(f.d->RowOfItem(item), r);
    }
    EXPECT_EQ(list->Cells(0, list->Row()), "Paris") << "the chosen item's row stays current";
    EXPECT_EQ(f.d->ItemIndex(), 3);

    // a jump and a pick land on the sorted row of the item
    f.TypeInList("c");
    EXPECT_EQ(list->Cells(0, list->Row()), "Carthage");
    QTest::keyClick(list->Host(), Qt::Key_Down);
    // The text below Carthage is read from the list instead of being written down, so the test
    // doesn't depend on the sort direction: ascending it is Paris, descending Brno.
    const String below = list->Cells(0, list->Row());
    QTest::keyClick(list->Host(), Qt::Key_Return);
    EXPECT_FALSE(f.d->IsDroppedDown());
    EXPECT_EQ(f.d->EditText(), below);
    EXPECT_EQ(kCities[f.d->ItemIndex()][0], below);
    // Return is the one step that counts as a selection. Setting the index, the jump by letter and
    // the Down key don't raise OnSelect.
    EXPECT_EQ(f.selects, 1);
}

TEST(GridDropDown, RowsTheFilterHidesAreNeverChosen)
{
    GridFixture f;
    f.d->LookupMethod = lmNarrowDown;
    f.Open();
    f.TypeInList("ar"); // Arles, Paris, Carthage remain
    // Changing the lookup method doesn't undo the filter, so the three rows stay. The search now
    // works by jumping, and every city with a "b" is out of sight, so the choice has to stay on
    // Arles.
    f.d->LookupMethod = lmLookup;
    f.TypeInList("\bb");
    EXPECT_EQ(f.d->ItemIndex(), 1) << "Berlin, Bremen and Brno are hidden: no jump";
    EXPECT_EQ(f.Shown(), (std::vector<String>{"Arles", "Paris", "Carthage"}));

    EXPECT_EQ(f.List()->Cells(0, f.List()->Row()), "Arles");

    // the edit's auto-completion skips the hidden rows too
    GridFixture g;
    g.Open(); // fills the list
    g.d->HideDropDown(false);
    ASSERT_TRUE(WaitFor([&] { return g.d->Focused(); }));
    // Filters the closed list directly, without typing, so the edit's text and item index are
    // still untouched when the first key arrives.
    g.List()->NarrowDownRows("ar", 0);
    QTest::keyClick(g.d->Host(), 'b');
    EXPECT_EQ(g.d->ItemIndex(), -1) << "Berlin, Bremen and Brno are hidden";
    EXPECT_EQ(g.d->EditText(), "b");
    // Empties the edit so that the next letter starts a new entry and isn't added to the "b".
    g.d->SetTextDirect("");
    QTest::keyClick(g.d->Host(), 'c');
    EXPECT_EQ(g.d->ItemIndex(), 4);
    // The typed "c" keeps its lower case and only the tail comes from the item.
    EXPECT_EQ(g.d->EditText(), "carthage");
}

TEST(GridDropDown, GridModeReadsTheListCells)
{
    GridFixture f;
    // Without items, the cells of the list are the data. Row 0 is the header, so item i stands in
    // row i + 1, and five rows make four items with indexes 0 to 3.
    f.d->UseItems = false;
    f.d->Items()->Clear();
    auto* list = f.List();
    list->SetColCount(2);
    list->SetRowCount(5);
    const char* rows[] = {"Oslo", "Lima", "Lisbon", "Quito"};
    for (int r = 0; r < 4; ++r)
        list->SetCells(0, r + 1, rows[r]);
    f.d->SetItemIndex(0);
    EXPECT_EQ(f.d->EditText(), "Oslo");
    f.d->SetItemIndex(4);
    EXPECT_EQ(f.d->ItemIndex(), 0) << "past the rows: ignored";
    f.Open();
    // "li" fits Lima first, and the "s" moves the search on to Lisbon.
    f.TypeInList("lis");
    EXPECT_EQ(f.d->ItemIndex(), 2) << "list row 3 with one fixed row";
    EXPECT_EQ(list->Row(), 3);
    QTest::keyClick(list->Host(), Qt::Key_Return);
    EXPECT_EQ(f.d->ItemIndex(), 2);
    EXPECT_EQ(f.d->EditText(), "Lisbon");
    EXPECT_EQ(f.d->ItemCount(), 4);
}

TEST(GridDropDown, ListKeysAndMouseRules)
{
    GridFixture f;
    f.d->SetItemIndex(0);
    f.Open();
    auto* list = f.List();
    int gridKeys = 0;
    // The handler gets the drop-down as the sender although the key was pressed in the list. The
    // spin event tested further down passes the list itself.
    f.d->OnGridKeyDown = [&](TObject* Sender, WORD&, TShiftState) {
        EXPECT_EQ(Sender, f.d);
        ++gridKeys;
    };
    QTest::keyClick(list->Host(), Qt::Key_Down);
    EXPECT_EQ(f.d->ItemIndex(), 1) << "keys in the list take the row at once";
    EXPECT_EQ(gridKeys, 1);
    QTest::keyClick(list->Host(), Qt::Key_Tab);
    EXPECT_TRUE(f.d->IsDroppedDown()) << "Tab does nothing in the list";

    // the right button released over a row does not pick it
    const TRect r = list->CellRect(0, 3);
    QTest::mouseClick(list->Host(), Qt::RightButton, {}, QPoint(r.Left + 5, r.Top + 5));
    EXPECT_TRUE(f.d->IsDroppedDown());
    EXPECT_EQ(f.selects, 0);
    QTest::mouseClick(list->Host(), Qt::LeftButton, {}, QPoint(r.Left + 5, r.Top + 5));
    EXPECT_FALSE(f.d->IsDroppedDown());
    EXPECT_EQ(f.d->ItemIndex(), 2);
    EXPECT_EQ(f.selects, 1);

    // cancelling restores the row of opening time
    QTest::qWait(300);
    // This opening starts from Bremen, item 2. Down takes item 3 at once, and Escape has to undo
    // that, giving back both the index and the text.
    f.Open();
    QTest::keyClick(list->Host(), Qt::Key_Down);
    QTest::keyClick(list->Host(), Qt::Key_Escape);
    EXPECT_FALSE(f.d->IsDroppedDown());
    EXPECT_EQ(f.d->ItemIndex(), 2);
    EXPECT_EQ(f.d->EditText(), "Bremen");
}

TEST(GridDropDown, ReturnInTheEditRightAfterOpeningKeepsTheShownRow)
{
    GridFixture f;
    f.d->SetItemIndex(4);
    f.Open();
    // The list has the focus after opening, so the key message is handed to the edit directly.
    // With nothing typed or moved since, closing this way must keep the chosen item.
    f.d->Perform(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(f.d->IsDroppedDown());
    EXPECT_EQ(f.d->ItemIndex(), 4);
    EXPECT_EQ(f.d->EditText(), "Carthage");
}

// In an edit that takes text, End leaves the item alone. Once the style is dsDropDownList, End
// goes to the last item, 6, and Home to the first.
TEST(GridDropDown, ClosedEditHomeEndOnlyForTheDropDownList)
{
    GridFixture f;
    f.d->SetItemIndex(3);
    QTest::keyClick(f.d->Host(), Qt::Key_End);
    EXPECT_EQ(f.d->ItemIndex(), 3);
    f.d->SetStyle(dsDropDownList);
    QTest::keyClick(f.d->Host(), Qt::Key_End);
    EXPECT_EQ(f.d->ItemIndex(), 6);
    QTest::keyClick(f.d->Host(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(f.d->ItemIndex(), 6) << "not with Shift held";
    QTest::keyClick(f.d->Host(), Qt::Key_Home);
    EXPECT_EQ(f.d->ItemIndex(), 0);
}

TEST(GridDropDown, VersionStylesAndLineWidth)
{
    EXPECT_EQ(TCustomPlusGridDropDown::GetVersionNr(), 0x02030001u);
    GridFixture f;
    f.d->ApplyColorStyle(10);
    EXPECT_EQ(f.d->HeaderColor, TColor(0xFFFDF9));
    EXPECT_EQ(f.d->LineColor, TColor(0xFCF2DA));
    const TColor before = f.d->HeaderColor;
    f.d->ApplyColorStyle(14);
    EXPECT_EQ(f.d->HeaderColor, before) << "styles 13 to 15 add no list colours";
    auto* list = f.List();
    // The list's own GridLineWidth hides the one of its base class. The qualified call below reads
    // the base value, which stays 0 while the list reports 2.
    list->SetGridLineWidth(2);
    EXPECT_EQ(list->GridLineWidth(), 2);
    EXPECT_EQ(list->TPlusStringGrid::GridLineWidth(), 0) << "the grid's own lines are gone";
}

TEST(GridDropDown, RemovedGridImagesAreClearedInTheDropDownAndTheList)
{
    GridFixture f;
    auto* images = new TImageList(16, 16, f.form);
    f.d->SetGridImages(images);
    f.Open();
    EXPECT_EQ(f.List()->GridImages, images);
    f.d->HideDropDown(false);
    // The image list is owned by the form but goes before it. Opening had handed the pointer on to
    // the list, so both places must let go of it, or one would keep a pointer to a deleted object.
    delete images;
    EXPECT_EQ(f.d->GridImages(), nullptr);
    EXPECT_EQ(f.List()->GridImages, nullptr);
}

TEST(GridDropDown, ListKeepsExtraColumnsWhenLoaded)
{
    GridFixture f;
    f.d->UseItems = false;
    // The drop-down defines two columns and the list has four. Opening must bring the drop-down up
    // to four and not cut the list down to two.
    f.List()->SetColCount(4);
    f.Open();
    EXPECT_EQ(f.List()->ColCount(), 4);
    EXPECT_EQ(f.d->Columns()->Count(), 4) << "grid mode adds columns up to the list's";
}

} // namespace

// The list's compare and spin events reach the drop-down's OnGrid... events: a sort by a
// custom or a raw comparison asks the drop-down, and a spin editor's End and Home in an editable
// list tell it the value and the direction.
TEST(GridDropDown, CompareAndSpinEventsOfTheListReachTheDropDown)
{
    GridFixture f;
    f.d->GridEditable = true;
    f.d->RowSelect = false;
    f.Open();
    auto* list = f.List();
    int customs = 0, raws = 0;
    // The format event picks the comparison for the sort. With ssCustom the texts are handed to
    // OnGridCustomCompare, whose swapped operands put Zagreb first, so the result can't come from
    // a normal ascending sort.
    f.d->OnGridGetFormat = [](TObject*, int, TSortStyle& style, String&, String&) { style = ssCustom; };
    f.d->OnGridCustomCompare = [&](TObject*, const String& a, const String& b, int& res) {
        ++customs;
        res = b.compare(a); // backwards
    };
    list->SortSettings()->Column = 0;
    list->SortByColumn();
    EXPECT_GT(customs, 0);
    EXPECT_EQ(f.Shown().front(), "Zagreb");
    EXPECT_EQ(f.Shown().back(), "Arles");

    f.d->OnGridGetFormat = [](TObject*, int, TSortStyle& style, String&, String&) { style = ssRaw; };
    // A raw comparison gets row numbers, not texts. A positive result puts row1 after row2, so the
    // order left by the first sort is turned round and Arles comes first. The two sorts must
    // therefore run in this order.
    f.d->OnGridRawCompare = [&](TObject*, int, int row1, int row2, int& res) {
        ++raws;
        res = row2 - row1; // the rows' order turned round
    };
    list->SortByColumn();
    EXPECT_GT(raws, 0);
    EXPECT_EQ(f.Shown().front(), "Arles");
    EXPECT_EQ(f.Shown().back(), "Zagreb");

    std::vector<std::pair<int, bool>> spins;
    f.d->OnGridGetEditorType = [](TObject*, int, int, TEditorType& type) { type = edSpinEdit; };
    f.d->OnGridSpinClick = [&](TObject* sender, int, int, int value, bool up) {
        EXPECT_EQ(sender, list);
        spins.push_back({value, up});
    };
    list->FocusCell(1, 1, true);
    QTest::keyClick(list->Host(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([&] { return list->GetSpinEditor() && list->GetSpinEditor()->Visible(); }));
    // The keys go to whichever widget has the focus, which is the editor once it is visible.
    // Ctrl+End is reported with up as false and Ctrl+Home with up as true, in the order they were
    // pressed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(spins.size(), 2u);
    EXPECT_FALSE(spins[0].second);
    EXPECT_TRUE(spins[1].second);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}
