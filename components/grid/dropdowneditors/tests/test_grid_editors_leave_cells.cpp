// Every editor kind opened on a cell and left keeps the cell: left without a change (Esc,
// Return, Tab, a click on another cell) its stored text stays byte for byte, whatever the cell
// holds (letters beyond the code page, a value outside the editor's range, a text the editor
// cannot read, an item not in its list); Esc after typing puts it back too. Keys that move the
// current cell never write into another cell, and the text editors keep letters beyond the code
// page wherever the typing goes.
#include "components/grid/dropdowneditors/GridDropDownEditors.h"

#include "components/grid/CellText.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/PlusGridEditLink.h"
#include "components/grid/PsgUni.h"
#include "components/grid/tests/GridEditorsFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWheelEvent>

#include <string>

namespace {

struct NamedKind {
    TEditorType type;
    const char* name;
};

const NamedKind kEveryKind[] = {
    {edNormal, "default"},
    {edNumeric, "numeric"},
    {edFloat, "float"},
    {edPositiveNumeric, "positive numeric"},
    {edPositiveFloat, "positive float"},
    {edUpperCase, "upper case"},
    {edLowerCase, "lower case"},
    {edMixedCase, "mixed case"},
    {edCapital, "capital"},
    {edPassword, "password"},
    {edValidChars, "valid characters"},
    {edSpinEdit, "spin"},
    {edFloatSpinEdit, "float spin"},
    {edTimeSpinEdit, "time spin"},
    {edDateSpinEdit, "date spin"},
    {edComboEdit, "combo box"},
    {edComboList, "combo list"},
    {edEditBtn, "edit with a button"},
    {edNumericEditBtn, "numeric edit with a button"},
    {edFloatEditBtn, "float edit with a button"},
    {edUnitEditBtn, "unit edit"},
    {edUniEdit, "Unicode edit"},
    {edUniEditBtn, "Unicode edit with a button"},
    {edUniComboEdit, "Unicode combo box"},
    {edUniComboList, "Unicode combo list"},
    {edUniMemo, "Unicode memo"},
    {edDateEdit, "date picker"},
    {edDateEditUpDown, "date picker with arrows"},
    {edTimeEdit, "time picker"},
    {edDateTimeEdit, "date and time picker"},
    {edTrackbarDropDown, "track bar drop-down"},
    {edMemoDropDown, "memo drop-down"},
    {edCalculatorDropDown, "calculator drop-down"},
    {edTimePickerDropDown, "clock drop-down"},
    {edDetailDropDown, "detail drop-down"},
    {edGridDropDown, "grid drop-down"},
};

struct LeaveCellsFixture : GridEditFixture {
    LeaveCellsFixture()
    {
        RegisterGridDropDownEditors();
        grid->OnCellValidate = nullptr;
        grid->SetRowCount(12);
        for (const char* item : {"note 13", "note 5", "4", "Bonn"}) {
            grid->ComboEditor()->Items()->Add(item);
            grid->UniComboEditor()->WideItems()->Add(Utf8ToWide(item));
        }
        grid->UniComboEditor()->WideItems()->Add(u"Łódź");
    }
    void SetUtf8(int col, int row, const char* text)
    {
        grid->SetRawCell(col, row, OutsideTextToCellText(text, TOutsideEncoding::Utf8));
    }
    std::string Utf8Cell(int col, int row) const { return CellTextToUtf8(grid->GetRawCell(col, row)); }
    std::string Shown() const
    {
        TWinControl* control = grid->SpecialEditorOpen && grid->ActiveEditor ? grid->ActiveEditor
                                                                             : grid->GetInplaceEditor();
        return QString::fromStdU16String(GetControlWideText(control)).toStdString();
    }
    QPoint Middle(int col, int row) const
    {
        const TRect r = grid->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // A click as a person's mouse gives it: to the widget under the point, an open editor over
    // the cell included.
    void ClickAt(int col, int row)
    {
        const QPoint at = Middle(col, row);
        QWidget* under = grid->Host()->childAt(at);
        if (!under)
            under = grid->Host();
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(grid->Host(), at));
        Pump();
    }
    // Every cell but the edited one, to see that no other cell is written.
    std::vector<String> Others(int col, int row) const
    {
        std::vector<String> cells;
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                cells.push_back(c == col && r == row ? String() : grid->GetRawCell(c, r));
        return cells;
    }
    void Fill()
    {
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 1; c < grid->ColCount(); ++c)
                SetUtf8(c, r, ("r" + std::to_string(r) + " Łódź " + std::to_string(c)).c_str());
        SetUtf8(2, grid->RowCount() - 1, "trailing");
    }
    // Ends whatever edit is still open (on the cell or on one an ending key went on to).
    void Close()
    {
        if (grid->Editing)
            Key(Qt::Key_Escape);
        if (grid->Editing)
            grid->HideInplaceEditor();
        grid->SetFocus();
        Pump();
    }
};

enum Ending { ByEsc, ByReturn, ByTab, ByShiftTab, ByClick };
const char* const kEndingNames[] = {"Esc", "Return", "Tab", "Shift+Tab", "a click on another cell"};

} // namespace

// Opened by F2 and left without a change, no editor kind changes the cell's stored text.
TEST_F(LeaveCellsFixture, OpenedAndLeftWithoutAChangeEveryKindKeepsTheCell)
{
    const char* const texts[] = {"note 13", "Łódź", "Ωμέγα", "", "444", "-5", "1e400", "abc",
                                 "05/12/2026", "31/02/2026", "11:21:35", "25:99:99"};
    for (const NamedKind& kind : kEveryKind) {
        editor = kind.type;
        for (const char* text : texts) {
            for (Ending ending : {ByEsc, ByReturn, ByTab, ByClick}) {
                SCOPED_TRACE(std::string(kind.name) + " on '" + text + "' left by " + kEndingNames[ending]);
                SetUtf8(2, 2, text);
                const String raw = grid->GetRawCell(2, 2);
                Go(2, 2);
                Open();
                ASSERT_TRUE(grid->Editing);
                switch (ending) {
                case ByEsc: Key(Qt::Key_Escape); break;
                case ByReturn: Key(Qt::Key_Return); break;
                case ByTab: Key(Qt::Key_Tab); break;
                case ByShiftTab: Key(Qt::Key_Tab, Qt::ShiftModifier); break;
                case ByClick:
                    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(4, 4));
                    Pump();
                    break;
                }
                Close();
                EXPECT_EQ(Utf8Cell(2, 2), text);
                EXPECT_EQ(grid->GetRawCell(2, 2), raw) << "stored as '" << Utf8Cell(2, 2) << "'";
            }
        }
    }
}

// Esc after typing or pasting puts back the text the cell had, whatever the editor made of it
// (an edit with a button wrote a paste into the cell at once).
TEST_F(LeaveCellsFixture, EscAfterTypingPutsTheCellBack)
{
    const char* const texts[] = {"note 13", "Łódź", "", "444", "abc", "05/12/2026", "11:21:35"};
    const char* const typed[] = {"5", "x", "ł", "paste abc", "paste Łódź", "paste "};
    for (const NamedKind& kind : kEveryKind) {
        editor = kind.type;
        for (const char* text : texts) {
            for (const char* t : typed) {
                SCOPED_TRACE(std::string(kind.name) + " on '" + text + "', End, then '" + t + "'");
                SetUtf8(2, 2, text);
                const String raw = grid->GetRawCell(2, 2);
                Go(2, 2);
                Open();
                ASSERT_TRUE(grid->Editing);
                Key(Qt::Key_End);
                if (std::string(t).rfind("paste ", 0) == 0) {
                    QGuiApplication::clipboard()->setText(QString::fromUtf8(t + 6));
                    Key(Qt::Key_V, Qt::ControlModifier);
                } else {
                    TypeUnicode(QString::fromUtf8(t));
                }
                if (grid->Editing)
                    Key(Qt::Key_Escape);
                Close();
                EXPECT_EQ(grid->GetRawCell(2, 2), raw) << "stored as '" << Utf8Cell(2, 2) << "'";
            }
        }
    }
}

// Ctrl+Home, Ctrl+End and the Page keys while a cell is edited never write another cell, in any
// editor kind; Esc afterwards leaves the edited cell as it was or as the edit ended it.
TEST_F(LeaveCellsFixture, MovingKeysWhileEditingNeverWriteAnotherCell)
{
    struct Move {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Move moves[] = {
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier}, {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier},  {"Page Up", Qt::Key_PageUp, Qt::NoModifier},
        {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
    };
    for (const NamedKind& kind : kEveryKind) {
        editor = kind.type;
        for (const Move& m : moves) {
            // before the key: nothing, typing at the end, Backspace (a picker's field left empty)
            for (const char* before : {"", "End 5", "Backspace"}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + before + ", then " + m.name);
                Fill();
                Go(2, 5);
                Open();
                ASSERT_TRUE(grid->Editing);
                if (std::string(before) == "End 5") {
                    Key(Qt::Key_End);
                    TypeUnicode("5");
                } else if (*before) {
                    Key(Qt::Key_Backspace);
                }
                const std::vector<String> others = Others(2, 5);
                Key(m.key, m.mods);
                if (grid->Editing)
                    EXPECT_TRUE(grid->Col() == 2 && grid->Row() == 5)
                        << "an editor open on " << grid->Col() << "," << grid->Row();
                // a click on another cell ends whatever edit is still open, writing it
                QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(3, grid->TopRow()));
                Pump();
                Close();
                const std::vector<String> now = Others(2, 5);
                for (size_t i = 0; i < now.size(); ++i)
                    EXPECT_EQ(CellTextToUtf8(now[i]), CellTextToUtf8(others[i]))
                        << "cell " << i % size_t(grid->ColCount()) << "," << i / size_t(grid->ColCount());
            }
        }
    }
}

// Text editors keep letters beyond the code page in a cell when typing goes before, inside or
// after them, and commit what they show.
TEST_F(LeaveCellsFixture, TextEditorsKeepWideLettersAroundWhatIsTyped)
{
    const TEditorType kinds[] = {edNormal,        edComboEdit,        edEditBtn,       edUniEdit,
                                 edUniEditBtn,    edUniComboEdit,     edUniMemo,       edMemoDropDown,
                                 edGridDropDown,  edDetailDropDown,   edUnitEditBtn};
    struct Case {
        const char* start;
        Qt::Key where; // Home or End before the typing
        const char* typed;
        const char* after;
    };
    const Case cases[] = {
        {"Łódź", Qt::Key_End, "x", "Łódźx"},
        {"Łódź", Qt::Key_Home, "x", "xŁódź"},
        {"Ωμέγα", Qt::Key_End, " 2", "Ωμέγα 2"},
        {"Bonn", Qt::Key_End, "ł", "Bonnł"},
    };
    for (TEditorType type : kinds) {
        editor = type;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(int(type)) + ": '" + c.start + "' then '" + c.typed + "'");
            SetUtf8(2, 2, c.start);
            Go(2, 2);
            Open();
            ASSERT_TRUE(grid->Editing);
            EXPECT_EQ(Shown(), c.start);
            Key(c.where);
            TypeUnicode(QString::fromUtf8(c.typed));
            const std::string shown = Shown();
            EXPECT_EQ(shown, c.after);
            Key(Qt::Key_Tab); // Return in a memo starts a new line
            Close();
            EXPECT_EQ(Utf8Cell(2, 2), shown);
        }
    }
}

// A drop-down whose value stands between a prefix and a suffix shows a wide cell's letters
// between them, keeps the cell when left without a change and writes what is typed around it.
TEST_F(LeaveCellsFixture, DropDownsWithAPrefixAndASuffixKeepWideLetters)
{
    grid->OnGetEditorProp = [this](TObject*, int, int, TEditLink*) {
        if (auto* dropDown = dynamic_cast<TPlusCustomDropDown*>(grid->ExternalEditor(editor))) {
            dropDown->SetTextPrefix("No. ");
            dropDown->SetTextSuffix(" kg");
        }
    };
    struct Case {
        TEditorType type;
        const char* start;
        const char* typed; // at the end of the value; empty: open and leave
        const char* after;
    };
    const Case cases[] = {
        {edMemoDropDown, "Łódź", "", "Łódź"},        {edMemoDropDown, "Łódź", "x", "Łódźx"},
        {edMemoDropDown, "Bonn", "ł", "Bonnł"},      {edGridDropDown, "Łódź", "", "Łódź"},
        {edGridDropDown, "Łódź", "x", "Łódźx"},      {edDetailDropDown, "Ωμέγα", "", "Ωμέγα"},
        {edDetailDropDown, "Ωμέγα", " 2", "Ωμέγα 2"}, {edCalculatorDropDown, "Łódź", "", "Łódź"},
        {edCalculatorDropDown, "abc", "", "abc"},     {edCalculatorDropDown, "12", "", "12"},
    };
    for (const Case& c : cases) {
        for (Ending ending : {ByEsc, ByReturn, ByTab, ByClick}) {
            SCOPED_TRACE(std::to_string(int(c.type)) + ": '" + c.start + "' typed '" + c.typed + "' left by " +
                         kEndingNames[ending]);
            editor = c.type;
            SetUtf8(2, 2, c.start);
            const String raw = grid->GetRawCell(2, 2);
            Go(2, 2);
            Open();
            ASSERT_TRUE(grid->Editing);
            if (c.type != edCalculatorDropDown || !FitsCodePage(Utf8ToWide(c.start)))
                EXPECT_EQ(Shown(), std::string("No. ") + c.start + " kg");
            if (*c.typed) {
                Key(Qt::Key_End);
                TypeUnicode(QString::fromUtf8(c.typed));
            }
            switch (ending) {
            case ByEsc: Key(Qt::Key_Escape); break;
            case ByReturn: Key(Qt::Key_Return); break;
            case ByTab: Key(Qt::Key_Tab); break;
            case ByShiftTab: break;
            case ByClick:
                QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(4, 4));
                Pump();
                break;
            }
            Close();
            if (ending == ByEsc || !*c.typed)
                EXPECT_EQ(grid->GetRawCell(2, 2), raw) << "stored as '" << Utf8Cell(2, 2) << "'";
            else
                EXPECT_EQ(Utf8Cell(2, 2), c.after);
        }
    }
}

// The calculator starts every cell afresh: an operation typed in one cell and left by Esc or a
// click is not applied when another cell's editor is left by Return.
TEST_F(LeaveCellsFixture, CalculatorStartsEachCellWithoutAPendingOperation)
{
    editor = edCalculatorDropDown;
    for (const char* op : {"+", "-", "*", "/"}) {
        for (const char* start : {"444", "abc", "Łódź", ""}) {
            SCOPED_TRACE(std::string(op) + " pending, then '" + start + "'");
            SetUtf8(1, 1, "12");
            Go(1, 1);
            Open();
            TypeUnicode(op);
            Key(Qt::Key_Escape);
            Close();
            EXPECT_EQ(Utf8Cell(1, 1), "12");
            SetUtf8(2, 2, start);
            const String raw = grid->GetRawCell(2, 2);
            Go(2, 2);
            Open();
            Key(Qt::Key_Return);
            Close();
            EXPECT_EQ(grid->GetRawCell(2, 2), raw) << "stored as '" << Utf8Cell(2, 2) << "'";
        }
    }
}

// Alt+Down in an editor that has no list to drop, then Esc; the next edit's Esc on another kind
// puts back its own cell's text (it wrote the row below's text, kept from the first edit).
TEST_F(LeaveCellsFixture, AltDownThenEscKeepsTheNextEditsCell)
{
    for (TEditorType second : {edNumeric, edNormal, edFloat}) {
        SCOPED_TRACE(int(second));
        SetUtf8(1, 2, "Łódź");
        SetUtf8(1, 3, "Gdańsk");
        editor = edNormal;
        Go(1, 2);
        Open();
        Key(Qt::Key_Down, Qt::AltModifier);
        Key(Qt::Key_Escape);
        Key(Qt::Key_Escape);
        EXPECT_EQ(Utf8Cell(1, 2), "Łódź");
        EXPECT_EQ(Utf8Cell(1, 3), "Gdańsk");
        editor = second;
        Go(1, 2);
        Open();
        Key(Qt::Key_Escape);
        Close();
        EXPECT_EQ(Utf8Cell(1, 2), "Łódź");
        EXPECT_EQ(Utf8Cell(1, 3), "Gdańsk");
    }
}

// Alt+Down drops the list of either combo box editor and leaves the current cell where it is.
TEST_F(LeaveCellsFixture, AltDownDropsTheComboListsInPlace)
{
    for (TEditorType type : {edComboEdit, edComboList, edUniComboEdit, edUniComboList}) {
        SCOPED_TRACE(int(type));
        editor = type;
        SetUtf8(1, 2, "Bonn");
        Go(1, 2);
        Open();
        Key(Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(grid->Editing);
        EXPECT_EQ(grid->Row(), 2);
        auto* combo = dynamic_cast<TCustomComboBox*>(grid->ActiveEditor);
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->DroppedDown());
        Key(Qt::Key_Escape);
        Close();
        EXPECT_EQ(Utf8Cell(1, 2), "Bonn");
    }
}

// A text editor's commit writes what it showed, however the edit ends: typed and pasted letters
// (those beyond the code page too), ended by a moving key, the wheel, Return, Tab or a click.
TEST_F(LeaveCellsFixture, TextEditorsCommitWhatTheyShowedHoweverTheEditEnds)
{
    const TEditorType kinds[] = {edNormal, edComboEdit, edEditBtn, edUniEdit, edUniEditBtn, edUniComboEdit};
    const char* const changes[] = {"é", "ł", "paste Łódź 12 ż", "paste abc"};
    const char* const endings[] = {"Ctrl+End", "wheel", "Return", "Tab", "click"};
    for (TEditorType type : kinds) {
        editor = type;
        for (const char* change : changes) {
            for (const char* ending : endings) {
                SCOPED_TRACE(std::to_string(int(type)) + ": " + change + ", " + ending);
                Fill();
                SetUtf8(1, 1, "444");
                Go(1, 1);
                Open();
                ASSERT_TRUE(grid->Editing);
                if (std::string(change).rfind("paste ", 0) == 0) {
                    QGuiApplication::clipboard()->setText(QString::fromUtf8(change + 6));
                    Key(Qt::Key_V, Qt::ControlModifier);
                } else {
                    TypeUnicode(QString::fromUtf8(change));
                }
                const std::string shown = Shown();
                const std::string e = ending;
                if (e == "Ctrl+End") {
                    Key(Qt::Key_End, Qt::ControlModifier);
                } else if (e == "wheel") {
                    const QPoint at = Middle(3, 2);
                    QWheelEvent wheel(at, grid->Host()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                      Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(grid->Host(), &wheel);
                    Pump();
                } else if (e == "Return") {
                    Key(Qt::Key_Return);
                } else if (e == "Tab") {
                    Key(Qt::Key_Tab);
                } else {
                    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(3, 3));
                    Pump();
                }
                // an editor that took the key as its own (Ctrl+End moves the caret) still shows it
                if (grid->Editing && grid->Col() == 1 && grid->Row() == 1) {
                    EXPECT_EQ(Shown(), shown);
                    Key(Qt::Key_Tab);
                }
                Close();
                EXPECT_EQ(Utf8Cell(1, 1), shown);
            }
        }
    }
}

// A calculation that ends in an error is no value: Return, which completes the calculation,
// keeps the calculator open on it; Tab writes the value shown; either way no "Error" is written.
TEST_F(LeaveCellsFixture, CalculatorRefusesToWriteAnError)
{
    editor = edCalculatorDropDown;
    for (Qt::Key ending : {Qt::Key_Return, Qt::Key_Tab}) {
        for (const char* start : {"", "0"}) {
            SCOPED_TRACE(std::string("'") + start + "' ended by " + std::to_string(int(ending)));
            SetUtf8(2, 2, start);
            Go(2, 2);
            Open();
            TypeUnicode("/"); // divided by itself, 0
            Key(ending);
            if (ending == Qt::Key_Return)
                EXPECT_TRUE(grid->Editing) << "the error is refused";
            Close();
            EXPECT_NE(Utf8Cell(2, 2), "Error");
            if (ending == Qt::Key_Return)
                EXPECT_EQ(Utf8Cell(2, 2), start);
        }
    }
}

// An editor that stayed open while the current cell moved on (a click on another cell, Tab or
// Shift+Tab that the editor passed on) writes its value into the cell it was opened on, never
// into the cell the grid moved to: the date-and-time editor wrote its date into the next cell
// that a key or a click ended its edit on.
TEST_F(LeaveCellsFixture, AnEditEndsOnItsOwnCellWhereverTheCurrentCellMoves)
{
    const char* const endings[] = {"click", "Tab", "Shift+Tab"};
    for (const NamedKind& kind : kEveryKind) {
        editor = kind.type;
        for (const char* ending : endings) {
            SCOPED_TRACE(std::string(kind.name) + ", " + ending);
            Fill();
            SetUtf8(2, 4, "05/12/2026 10:20:30");
            Go(2, 4);
            Open();
            ASSERT_TRUE(grid->Editing);
            QGuiApplication::clipboard()->setText("4");
            Key(Qt::Key_V, Qt::ControlModifier);
            const std::vector<String> others = Others(2, 4);
            const std::string e = ending;
            if (e == "click")
                ClickAt(3, 6);
            else
                Key(Qt::Key_Tab, e == "Tab" ? Qt::NoModifier : Qt::ShiftModifier);
            // then keys and a click that move the current cell further
            Key(Qt::Key_End);
            Key(Qt::Key_Down);
            ClickAt(1, 2);
            Close();
            const std::vector<String> now = Others(2, 4);
            for (size_t i = 0; i < now.size(); ++i)
                EXPECT_EQ(CellTextToUtf8(now[i]), CellTextToUtf8(others[i]))
                    << "cell " << i % size_t(grid->ColCount()) << "," << i / size_t(grid->ColCount());
            if (kind.type == edDateTimeEdit)
                EXPECT_EQ(Utf8Cell(2, 4), "04/12/2026 10:20:30") << "the pasted day is written, the time kept";
        }
    }
}

// A click away from the edited cell ends the edit by the grid's rules, or leaves the editor
// with the focus; never is an editor left open over its cell while the keys go elsewhere (the
// date-and-time editor was: Esc then stored its value, and its own Esc, which abandons the
// edit, was never reached). So Home, a letter and Esc after the click leave the cell as the click
// left it. The click comes on another cell, on the grid beside the cells, and on another cell
// after a press whose release never reached the grid (a message shown during a press takes it):
// that click, too, moves the current cell.
TEST_F(LeaveCellsFixture, AClickAwayEndsTheEditOrLeavesTheEditorTheFocus)
{
    struct Way {
        const char* name;
        bool lostRelease;
        bool onCell;
    };
    const Way ways[] = {
        {"a click on another cell", false, true},
        {"a click beside the cells", false, false},
        {"a click on another cell after a press without its release", true, true},
    };
    for (const NamedKind& kind : kEveryKind) {
        editor = kind.type;
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
            Fill();
            SetUtf8(2, 4, "");
            if (way.lostRelease) {
                QTest::mousePress(grid->Host(), Qt::LeftButton, Qt::NoModifier, Middle(1, 8));
                Pump();
                Close();
            }
            Go(2, 4);
            Open();
            ASSERT_TRUE(grid->Editing);
            QGuiApplication::clipboard()->setText("4");
            Key(Qt::Key_V, Qt::ControlModifier);
            if (way.onCell) {
                ClickAt(3, 6);
                EXPECT_EQ(grid->Col() * 100 + grid->Row(), 306) << "the click moved the current cell";
            } else {
                const TRect last = grid->CellRect(grid->ColCount() - 1, 4);
                ASSERT_LT(last.Right + 10, grid->ClientWidth());
                QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier,
                                  QPoint(last.Right + 10, (last.Top + last.Bottom) / 2));
                Pump();
            }
            const bool ended = !grid->Editing || grid->Col() != 2 || grid->Row() != 4;
            if (!ended) {
                TWinControl* open = grid->SpecialEditorOpen && grid->ActiveEditor ? grid->ActiveEditor
                                                                                   : grid->GetInplaceEditor();
                QWidget* focus = QApplication::focusWidget();
                EXPECT_TRUE(open && focus && (open->Host() == focus || open->Host()->isAncestorOf(focus)))
                    << "the edit goes on, and its editor has no focus";
            }
            const std::string afterClick = Utf8Cell(2, 4);
            Key(Qt::Key_Home);
            TypeUnicode(QString::fromUtf8("é"));
            Key(Qt::Key_Escape);
            Close();
            EXPECT_EQ(Utf8Cell(2, 4), ended ? afterClick : "");
        }
    }
}

// A click into the cell being edited lands in its editor, as a person's click does, and keeps
// the edit: Esc then puts the cell back, whatever kind of editor it is.
TEST_F(LeaveCellsFixture, AClickIntoTheEditedCellKeepsTheEdit)
{
    for (const NamedKind& kind : kEveryKind) {
        SCOPED_TRACE(kind.name);
        editor = kind.type;
        Fill();
        SetUtf8(2, 5, "1.5");
        Go(2, 5);
        Open();
        ASSERT_TRUE(grid->Editing);
        Key(Qt::Key_Backspace);
        ClickAt(2, 5);
        EXPECT_TRUE(grid->Editing);
        Key(Qt::Key_Escape);
        Close();
        EXPECT_EQ(Utf8Cell(2, 5), "1.5");
    }
}

// The edits with a button write a paste into the cell as it comes; undone back to the text the
// edit began with, the edit ends with the cell's text of before (an ending key wrote the text
// that the undone paste had left, "a" over "1.5").
TEST_F(LeaveCellsFixture, AnUndonePasteLeavesTheCellAsItWas)
{
    const TEditorType kinds[] = {edEditBtn, edNumericEditBtn, edFloatEditBtn};
    const char* const pastes[] = {"", "7"};
    const char* const endings[] = {"Return", "Tab", "click"};
    for (TEditorType type : kinds) {
        editor = type;
        for (const char* pasted : pastes) {
            for (const char* ending : endings) {
                for (bool byTyping : {true, false}) {
                    SCOPED_TRACE(std::to_string(int(type)) + ": paste '" + pasted + "', " + ending +
                                 (byTyping ? ", opened by typing" : ", opened by F2"));
                    Fill();
                    SetUtf8(1, 1, "1.5");
                    Go(1, 1);
                    if (byTyping) {
                        TypeUnicode("5");
                    } else {
                        Open();
                        Key(Qt::Key_End);
                    }
                    ASSERT_TRUE(grid->Editing);
                    const std::string typed = Shown();
                    QGuiApplication::clipboard()->setText(QString::fromUtf8(pasted));
                    Key(Qt::Key_V, Qt::ControlModifier);
                    Key(Qt::Key_Z, Qt::ControlModifier);
                    const std::string shown = Shown();
                    const std::string e = ending;
                    if (e == "Return")
                        Key(Qt::Key_Return);
                    else if (e == "Tab")
                        Key(Qt::Key_Tab);
                    else
                        ClickAt(3, 3);
                    Close();
                    // a whole number refuses "1.57" (its decimal separator) and the cell keeps its own
                    const bool refused = type == edNumericEditBtn && shown.find('.') != std::string::npos;
                    EXPECT_EQ(Utf8Cell(1, 1), refused ? "1.5" : shown) << "typed '" << typed << "'";
                }
            }
        }
    }
}

// The clock's masked field loaded with a text longer than its mask ("r5 Łódź 2" has nine
// letters, the mask eight): Backspace and Delete over the whole text and typing stay within the
// mask (the sanitizer build stopped on a blanking past the mask's end), and Esc puts the cell
// back.
TEST_F(LeaveCellsFixture, ClockOnATextLongerThanItsMaskEditsWithinIt)
{
    editor = edTimePickerDropDown;
    for (Qt::Key erase : {Qt::Key_Backspace, Qt::Key_Delete}) {
        SCOPED_TRACE(int(erase));
        Fill();
        Go(2, 5);
        Open();
        ASSERT_TRUE(grid->Editing);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(erase);
        TypeUnicode("1");
        Key(Qt::Key_End);
        Key(Qt::Key_Backspace);
        Key(Qt::Key_Escape);
        Close();
        EXPECT_EQ(Utf8Cell(2, 5), "r5 Łódź 2");
    }
}
