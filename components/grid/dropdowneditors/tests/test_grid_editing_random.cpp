// A seeded random walk through cell editing on a shown grid, with real key and mouse events: each
// episode picks an editor kind, fills the cells (ASCII, letters beyond the code page, empty,
// numbers and dates outside an editor's range, long texts), opens the editor on one cell (F2, a
// typed character, a double click) and plays a few keys and clicks (typing in the middle, moving
// keys and Page keys while editing, clicks on other cells, the wheel, Esc, Return, Tab,
// Shift+Tab, paste, undo). After every step:
//  - no cell other than the edited one has changed;
//  - Esc leaves the edited cell as it was;
//  - an edit ended without a change of the shown value leaves the cell's stored text as it was;
//  - a text editor's commit writes what it showed.
// QUELM_GRID_EDIT_SEED and QUELM_GRID_EDIT_EPISODES choose the walk (a fixed one by default);
// QUELM_GRID_EDIT_SECONDS keeps walking with seeds from the first on until the time is up.
// scripts/fuzz-grid-editing.sh runs it for minutes with fresh seeds.
#include "components/grid/dropdowneditors/GridDropDownEditors.h"

#include "components/grid/CellText.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/PsgUni.h"
#include "components/grid/dropdowneditors/tests/GridEditingWalk.h"
#include "components/grid/tests/GridEditorsFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWheelEvent>
#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Kind {
    TEditorType type;
    const char* name;
    bool text; // a commit writes exactly the shown text
    // a typed key may change the value without changing what shows (the calculator's operation
    // waits for Return: "-5", type "/", still shows "-5", Return writes 1)
    bool keysBeyondShown = false;
    // typed digits are a typed value even where it shows what showed before (a date picker's
    // date typed over a cell it could not read, or over a date and a time, is stored)
    bool digitsBeyondShown = false;
};

const Kind kKinds[] = {
    {edNormal, "default", true},
    {edNumeric, "numeric", false},
    {edFloat, "float", false},
    {edUpperCase, "upper case", false},
    {edLowerCase, "lower case", false},
    {edMixedCase, "mixed case", false},
    {edCapital, "capital", false},
    {edPassword, "password", false},
    {edValidChars, "valid characters", false},
    {edSpinEdit, "spin", false},
    {edFloatSpinEdit, "float spin", false},
    {edTimeSpinEdit, "time spin", false},
    {edDateSpinEdit, "date spin", false},
    {edComboEdit, "combo box", true},
    {edComboList, "combo list", false},
    {edEditBtn, "edit with a button", true},
    {edNumericEditBtn, "numeric edit with a button", false},
    {edFloatEditBtn, "float edit with a button", false},
    {edUnitEditBtn, "unit edit", false},
    {edUniEdit, "Unicode edit", true},
    {edUniEditBtn, "Unicode edit with a button", true},
    {edUniComboEdit, "Unicode combo box", true},
    {edUniComboList, "Unicode combo list", false},
    {edUniMemo, "Unicode memo", false},
    {edDateEdit, "date picker", false, false, true},
    {edDateEditUpDown, "date picker with arrows", false, false, true},
    {edTimeEdit, "time picker", false, false, true},
    {edDateTimeEdit, "date and time picker", false},
    {edTrackbarDropDown, "track bar drop-down", false},
    {edMemoDropDown, "memo drop-down", false},
    {edCalculatorDropDown, "calculator drop-down", false, true},
    {edTimePickerDropDown, "clock drop-down", false},
    {edDetailDropDown, "detail drop-down", false},
    {edGridDropDown, "grid drop-down", false},
};

const char* const kCellTexts[] = {
    "note 13", "Bonn", "São Paulo", "Köln", "Łódź", "Gdańsk", "Ωμέγα", "Жук", "", "", "4", "7", "444", "-5",
    "1.5", "1e400", "abc", "05/12/2026", "31/02/2026", "11:21:35", "25:99:99", "Łódź 12 ż",
    "a rather long text that runs well past the width of its cell, with Łódź and Ωμέγα in it",
};

const char* const kTyped[] = {"a", "x", "5", "0", " ", "-", ".", ":", "/", "ł", "Ω", "é", "ż", "Ж"};

std::string Utf8(const WideString& w) { return QString::fromStdU16String(w).toStdString(); }

struct RandomEditFixture : GridEditFixture {
    RandomEditFixture()
    {
        RegisterGridDropDownEditors();
        grid->OnCellValidate = nullptr;
        grid->SetRowCount(40);
        grid->SetColCount(5);
        for (const char* item : {"note 13", "note 5", "4", "7", "Bonn"}) {
            grid->ComboEditor()->Items()->Add(item);
            grid->UniComboEditor()->WideItems()->Add(Utf8ToWide(item));
        }
        grid->UniComboEditor()->WideItems()->Add(u"Łódź");
    }

    std::mt19937 rng;
    std::ostringstream log;
    int steps = 0;

    int Pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    template <class T, size_t N>
    const T& PickOf(const T (&a)[N])
    {
        return a[size_t(Pick(int(N)))];
    }

    std::vector<String> Snapshot() const
    {
        std::vector<String> cells;
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                cells.push_back(grid->GetRawCell(c, r));
        return cells;
    }
    String Raw(const std::vector<String>& cells, int col, int row) const
    {
        return cells[size_t(row * grid->ColCount() + col)];
    }
    TWinControl* ActiveControl() const
    {
        if (grid->SpecialEditorOpen && grid->ActiveEditor)
            return grid->ActiveEditor;
        return grid->GetInplaceEditor();
    }
    WideString Shown() const
    {
        if (!grid->Editing)
            return WideString();
        WideString shown = GetControlWideText(ActiveControl());
        // the date-and-time editor's time shows in its time part (a click on its arrows steps it)
        if (auto* picker = dynamic_cast<TPlusDateTimePicker*>(ActiveControl()); picker && picker->TimePicker())
            shown += u" " + GetControlWideText(picker->TimePicker());
        return shown;
    }
    QPoint CellPoint(int col, int row) const
    {
        const TRect r = grid->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    // One step; its name goes to the log.
    void Step(const std::string& what, const std::function<void()>& act)
    {
        log << "  " << what << "\n";
        act();
        Pump();
        ++steps;
    }

    // Plays one episode; false after a broken invariant (the trace says which).
    bool Episode(int index)
    {
        const Kind& kind = PickOf(kKinds);
        editor = kind.type;
        log.str(std::string());
        log << "episode " << index << ": " << kind.name << "\n";
        if (grid->Editing)
            grid->HideInplaceEditor();
        grid->SetFocus();
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 1; c < grid->ColCount(); ++c)
                grid->SetRawCell(c, r, OutsideTextToCellText(PickOf(kCellTexts), TOutsideEncoding::Utf8));
        const int col = 1 + Pick(grid->ColCount() - 1);
        const int row = 1 + Pick(std::min(12, grid->RowCount() - 1));
        grid->FocusCell(col, row, true);
        Pump();
        const std::vector<String> before = Snapshot();
        log << "  cell " << col << "," << row << " holds '" << CellTextToUtf8(Raw(before, col, row)) << "'\n";

        bool openedByTyping = false;
        switch (Pick(3)) {
        case 0: Step("F2", [&] { Key(Qt::Key_F2); }); break;
        case 1: {
            openedByTyping = true;
            const char* c = PickOf(kTyped);
            Step(std::string("type '") + c + "' to open", [&] { TypeUnicode(QString::fromUtf8(c)); });
            break;
        }
        default:
            Step("double click", [&] { DoubleClick(grid->Host(), CellPoint(col, row)); });
            break;
        }
        if (!grid->Editing)
            return true; // the kind opens no editor that way (a typed character a list refuses)
        const WideString shownAtOpen = Shown();
        bool changed = openedByTyping; // the shown value changed at some point

        const int count = 1 + Pick(7);
        for (int i = 0; i < count && grid->Editing; ++i) {
            const WideString shownBefore = Shown();
            changed = changed || shownBefore != shownAtOpen;
            bool esc = false;
            switch (Pick(16)) {
            case 0:
            case 1:
            case 2: {
                std::string text;
                for (int n = 1 + Pick(3); n > 0; --n)
                    text += PickOf(kTyped);
                Step("type '" + text + "'", [&] { TypeUnicode(QString::fromUtf8(text.c_str())); });
                changed = changed || kind.keysBeyondShown ||
                          (kind.digitsBeyondShown && text.find_first_of("0123456789") != std::string::npos);
                break;
            }
            case 3: Step("Home", [&] { Key(Qt::Key_Home); }); break;
            case 4: Step("End", [&] { Key(Qt::Key_End); }); break;
            case 5: Step("Left", [&] { Key(Qt::Key_Left); }); break;
            case 6: Step("Backspace", [&] { Key(Qt::Key_Backspace); }); break;
            case 7: {
                static const std::pair<Qt::Key, const char*> keys[] = {
                    {Qt::Key_PageDown, "Page Down"}, {Qt::Key_PageUp, "Page Up"}, {Qt::Key_Up, "Up"},
                    {Qt::Key_Down, "Down"}, {Qt::Key_Right, "Right"}};
                const auto& k = PickOf(keys);
                Step(k.second, [&] { Key(k.first); });
               
                break;
            }
            case 8: {
                const bool end = Pick(2) == 0;
                Step(end ? "Ctrl+End" : "Ctrl+Home",
                     [&] { Key(end ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier); });
               
                break;
            }
            case 9: {
                const int c = 1 + Pick(grid->ColCount() - 1), r = grid->TopRow() + Pick(5);
                Step("click " + std::to_string(c) + "," + std::to_string(r), [&] {
                    // as a person's mouse does: to the widget under the point, an open editor
                    // over the cell included
                    const QPoint at = CellPoint(c, r);
                    QWidget* under = grid->Host()->childAt(at);
                    if (!under)
                        under = grid->Host();
                    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(grid->Host(), at));
                });
               
                break;
            }
            case 10: {
                const int delta = Pick(2) ? 120 : -120;
                Step("wheel " + std::to_string(delta), [&] {
                    const QPoint at = CellPoint(1, grid->TopRow() + 1);
                    QWheelEvent wheel(at, grid->Host()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                                      Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(grid->Host(), &wheel);
                });
               
                break;
            }
            case 11: Step("Esc", [&] { Key(Qt::Key_Escape); }); esc = true; break;
            case 12: Step("Return", [&] { Key(Qt::Key_Return); }); break;
            case 13: {
                const bool back = Pick(2) == 0;
                Step(back ? "Shift+Tab" : "Tab",
                     [&] { Key(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier); });
               
                break;
            }
            case 14: {
                const char* text = PickOf(kCellTexts);
                Step(std::string("paste '") + text + "'", [&] {
                    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
                    Key(Qt::Key_V, Qt::ControlModifier);
                });
                break;
            }
            default: Step("Ctrl+Z", [&] { Key(Qt::Key_Z, Qt::ControlModifier); }); break;
            }
            // an editor that went on to another cell (a click there, a key that edits on) ends here
            if (grid->Editing && (grid->Col() != col || grid->Row() != row)) {
                Step("Esc on the cell the editor went to", [&] { Key(Qt::Key_Escape); });
                if (grid->Editing)
                    grid->HideInplaceEditor();
            }
            const std::vector<String> now = Snapshot();
            for (int r = 0; r < grid->RowCount(); ++r)
                for (int c = 0; c < grid->ColCount(); ++c)
                    if (!(c == col && r == row) && Raw(now, c, r) != Raw(before, c, r)) {
                        ADD_FAILURE() << "cell " << c << "," << r << " changed from '"
                                      << CellTextToUtf8(Raw(before, c, r)) << "' to '"
                                      << CellTextToUtf8(Raw(now, c, r)) << "'\n" << log.str();
                        return false;
                    }
            if (grid->Editing)
                continue;
            // the edit has ended with this step
            const String after = grid->GetRawCell(col, row);
            if (esc && after != Raw(before, col, row)) {
                ADD_FAILURE() << "Esc left '" << CellTextToUtf8(after) << "' for '"
                              << CellTextToUtf8(Raw(before, col, row)) << "'\n" << log.str();
                return false;
            }
            if (!changed && shownBefore == shownAtOpen && after != Raw(before, col, row)) {
                ADD_FAILURE() << "left without a change, the cell became '" << CellTextToUtf8(after) << "' from '"
                              << CellTextToUtf8(Raw(before, col, row)) << "'\n" << log.str();
                return false;
            }
            if (!esc && kind.text && shownBefore != shownAtOpen && DecodeWideCellText(after) != shownBefore) {
                ADD_FAILURE() << "the commit wrote '" << CellTextToUtf8(after) << "' where the editor showed '"
                              << Utf8(shownBefore) << "'\n" << log.str();
                return false;
            }
        }
        if (grid->Editing) {
            Step("Esc at the end", [&] { Key(Qt::Key_Escape); });
            if (grid->Editing)
                grid->HideInplaceEditor();
        }
        grid->SetFocus();
        Pump();
        return true;
    }
};

} // namespace

TEST_F(RandomEditFixture, RandomEditingKeepsEveryValue)
{
    const long episodes = GridWalkEnvNumber("QUELM_GRID_EDIT_EPISODES", 150, 1, 100000000);
    const TGridWalkSeeds seeds = WalkGridSeeds(20261212, [&](uint32_t seed) {
        rng.seed(seed);
        bool ok = true;
        for (long e = 0; e < episodes && ok; ++e)
            ok = Episode(int(e));
        return ok;
    });
    std::printf("grid editing walk: %ld seed(s) from %ld, %d steps\n", seeds.walked, seeds.first, steps);
}

// One walk after another in the same grid, as a timed walk goes on: what the first leaves behind
// (a number editor left by a click on a cell holding no number, its check still pending) must not
// send the second walk's keys to that cell when the program writes it and moves on.
TEST_F(RandomEditFixture, AWalkGoesOnOverWhatThePreviousWalkLeft)
{
    for (const uint32_t seed : {227395805u, 227395806u}) {
        rng.seed(seed);
        bool ok = true;
        for (int e = 0; e < 150 && ok; ++e)
            ok = Episode(e);
        ASSERT_TRUE(ok) << "seed " << seed;
    }
}

// A seed a timed walk found broken may break a rule only after the seeds before it, walked in the
// same grid: its report names the replay of the seeds from the walk's first to it, and that replay
// walks exactly those, in order, and reports each that breaks (the advice to replay the seed alone
// did not hold for such a seed). The first seed is replayed alone.
TEST(GridWalkSeeds, AReplayWalksTheSeedsBeforeTheBrokenOneInOrder)
{
    struct Case {
        const char* first;
        const char* last; // null: unset
        std::vector<uint32_t> walked;
        std::vector<std::string> said;
    } cases[] = {
        {"40", "43", {40, 41, 42, 43}, {"seed 42, after the seeds before it in the same grid; replay: "
                                        "QUELM_GRID_EDIT_SEED=40 QUELM_GRID_EDIT_LAST_SEED=42"}},
        {"42", nullptr, {42}, {"seed 42; replay: QUELM_GRID_EDIT_SEED=42"}},
        {"41", "39", {41}, {}},
    };
    unsetenv("QUELM_GRID_EDIT_SECONDS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        setenv("QUELM_GRID_EDIT_SEED", c.first, 1);
        if (c.last)
            setenv("QUELM_GRID_EDIT_LAST_SEED", c.last, 1);
        else
            unsetenv("QUELM_GRID_EDIT_LAST_SEED");
        std::vector<uint32_t> walked;
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            WalkGridSeeds(1, [&](uint32_t seed) {
                walked.push_back(seed);
                return seed != 42;
            });
        }
        EXPECT_EQ(walked, c.walked);
        std::vector<std::string> said;
        for (int i = 0; i < failures.size(); ++i) {
            // the line of the report that names the seed
            const std::string message = failures.GetTestPartResult(i).message();
            const size_t at = message.find("seed ");
            said.push_back(at == std::string::npos ? message : message.substr(at, message.find('\n', at) - at));
        }
        EXPECT_EQ(said, c.said);
    }
    unsetenv("QUELM_GRID_EDIT_SEED");
    unsetenv("QUELM_GRID_EDIT_LAST_SEED");
}
