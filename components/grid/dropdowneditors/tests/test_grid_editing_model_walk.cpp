// A seeded random walk over a shown grid that keeps its own model of the table, by record: each
// row carries its record's number in the fixed column 0, and the model holds what every record's
// cells must read. The walk types whole values into editors (a word in one burst on a cell that
// is not being edited, then Return), pastes blocks over what a filter shows, sorts by a header
// click, filters (a value, a "contains" text, the whole row, the narrow-down lookup), clears
// filters, hides, inserts and removes rows, and presses Ctrl+Z and Ctrl+Y in between. After every
// step the grid must equal the model:
//  - every shown row reads as its record does in the model, no record is shown twice, and the
//    shown and hidden rows together are the model's records;
//  - a typed value is stored as the editor kind means it (the word itself, or its case changed);
//  - after a sort, and after a filter set, narrowed or cleared over a table a sort left in order,
//    the shown rows stand in the order of the header's sort mark;
//  - Ctrl+Z and Ctrl+Y write the cells of the step's records, wherever those rows are now; a step
//    whose record is hidden is refused, the changes of removed records are dropped, both with a
//    message.
// Values are typed as a keyboard of a layout picked for each edit sends them (US, German, French,
// Swiss German: Shift and AltGr pressed and released around the keys that need them), and a
// paste may run past the last row, growing the table by records of its own (their numbers pasted
// into column 0), which Ctrl+Z takes away again and Ctrl+Y brings back.
// QUELM_GRID_EDIT_SEED, QUELM_GRID_EDIT_STEPS and QUELM_GRID_EDIT_SECONDS choose the walk as for
// the walk of RandomEditingKeepsEveryValue (scripts/fuzz-grid-editing.sh runs both).
#include "components/grid/dropdowneditors/GridDropDownEditors.h"

#include "components/grid/CellText.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PsgUni.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/dropdowneditors/tests/GridEditingWalk.h"
#include "components/grid/tests/GridEditorsFixture.h"

#include "platform/testing/journey/JourneyKeyboard.h"
#include "platform/win/WinMessageBox.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace grid_model_walk {

enum class Stores { Typed, Upper, Lower };

// An editor kind and the whole values a person types into it, with what each must store.
struct IntentKind {
    TEditorType type;
    const char* name;
    std::vector<const char*> typed;
    Stores stores = Stores::Typed;
};

// Kinds whose typing stores what was meant: words and numbers, whole dates and times typed in
// the kind's format (a date typed over a date and a time is that date alone), keys typed in a
// burst before an editor opens, letters beyond the first 65,536 in the drop-downs' text fields.
const IntentKind kKinds[] = {
    {edNormal,
     "default",
     {"Lyonnaise", "K\xC3\xB6ln", "\xC5\x81\xC3\xB3\x64\xC5\xBA 12", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "a b",
      "S\xC3\xA3o Paulo", "7"}},
    {edNumeric, "numeric", {"123", "7", "40503", "0"}},
    {edFloat, "float", {"12.5", "0.25", "3", "1000.125"}},
    {edUpperCase, "upper case", {"lyon", "Bremen", "arles"}, Stores::Upper},
    {edLowerCase, "lower case", {"LYON", "Bremen", "ARLES"}, Stores::Lower},
    {edUniEdit, "Unicode edit", {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xD0\x96\xD1\x83\xD0\xBA", "Rome"}},
    {edDateEdit, "date picker", {"14/12/2030", "03/05/2021"}},
    {edDateEditUpDown, "date picker with arrows", {"14/12/2030", "29/02/2024"}},
    {edDateTimeEdit, "date and time picker", {"14/12/2030 09:08:07"}},
    {edTimeEdit, "time picker", {"09:08:07", "21:43:05"}},
    {edComboEdit, "combo box", {"Lyonnaise"}},
    {edUniComboEdit, "Unicode combo box", {"Lyonnaise"}},
    {edMemoDropDown, "memo drop-down", {"Lyonnaise", "\xF0\x9F\x98\x80x"}},
    {edDetailDropDown, "detail drop-down", {"Lyonnaise", "\xF0\x9F\x98\x80x"}},
    {edGridDropDown, "grid drop-down", {"Lyonnaise", "\xF0\x9F\x98\x80x"}},
};

const char* const kStartTexts[] = {"Bonn", "K\xC3\xB6ln", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "Paris", "Arles", "Rome",
                                   "Zagreb", "4", "17", "", "lima", "Lima", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"};
const char* const kPasted[] = {"one", "two", "Bremen", "K\xC3\xB6ln", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "", "9", "lima"};
const char* const kNeedles[] = {"a", "e", "o", "li", "r", "n"};

constexpr int kCols = 4;     // the record's number, then three cells
constexpr int kRecords = 24; // at the start

std::string AsciiCase(std::string s, bool upper)
{
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x80)
            c = char(upper ? std::toupper(c) : std::tolower(c));
    return s;
}

// One change of a step of the history, by record; col -1: the record came with the step (a
// growing paste), its cells in `after`, split by the unit separator.
struct Change {
    std::string record;
    int col;
    std::string before, after;
};

std::string JoinCells(const std::vector<std::string>& cells)
{
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? "\x1F" : "") + cells[i];
    return out;
}

std::vector<std::string> SplitCells(const std::string& joined)
{
    std::vector<std::string> out(1);
    for (const char c : joined)
        if (c == '\x1F')
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

struct ModelWalkFixture : GridEditFixture {
    ModelWalkFixture()
    {
        RegisterGridDropDownEditors();
        grid->OnCellValidate = nullptr;
        grid->SetColCount(kCols);
        grid->SetRowCount(kRecords + 1);
        grid->Navigation()->AllowClipboardShortCuts = true;
        grid->SortSettings()->Show = true;
        grid->FixedRowAlways = true;
        for (const char* item : {"Lyonnaise", "Bremen", "Rome"}) {
            grid->ComboEditor()->Items()->Add(item);
            grid->UniComboEditor()->WideItems()->Add(Utf8ToWide(item));
        }
    }
    ~ModelWalkFixture() override { grid->SetUndoRedo(nullptr); }

    std::unique_ptr<TPlusGridUndoRedo> undo;
    TMessageBoxInterceptor boxes;
    std::mt19937 rng;
    std::ostringstream log;
    long steps = 0;

    // the model: each record's cells (index 0 its number), the history of steps and how far it
    // was taken back, the boxes that must have been shown, the filter state the walk set up
    std::map<std::string, std::vector<std::string>> records;
    std::vector<std::vector<Change>> history;
    size_t level = 0;
    int expectedBoxes = 0;
    int nextRecord = 0;
    bool filtered = false, narrowed = false, rowsHidden = false;
    // the sort the header's mark shows, while no change of a cell or a row came after it (-1: none
    // that the shown rows must follow)
    int sortedCol = -1;
    TSortDirection sortedDirection = sdAscending;
    String narrowText;
    int narrowCol = 1;

    int Pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }
    template <class T, size_t N>
    const T& PickOf(const T (&a)[N])
    {
        return a[size_t(Pick(int(N)))];
    }

    std::string Text(int col, int row) const { return CellTextToUtf8(grid->GetRawCell(col, row)); }
    int FirstRow() const { return grid->FixedRows(); }
    int ShownRows() const { return grid->RowCount() - FirstRow(); }
    bool Shown(const std::string& record) const { return RowOf(record) >= 0; }
    int RowOf(const std::string& record) const
    {
        for (int r = FirstRow(); r < grid->RowCount(); ++r)
            if (Text(0, r) == record)
                return r;
        return -1;
    }
    QPoint CellPoint(int col, int row) const
    {
        const TRect r = grid->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    void Start()
    {
        if (grid->Editing)
            grid->HideInplaceEditor();
        grid->SetFilterActive(false);
        grid->Filter()->Clear();
        grid->UnhideAllRows();
        grid->SetRowCount(kRecords + 1);
        grid->SetFixedRows(1);
        records.clear();
        history.clear();
        level = 0;
        grid->SetUndoRedo(nullptr);
        undo = std::make_unique<TPlusGridUndoRedo>(nullptr);
        grid->SetUndoRedo(undo.get());
        filtered = narrowed = rowsHidden = false;
        sortedCol = -1;
        nextRecord = 0;
        boxes.Clear(); // (a walk that broke a rule may have left one due or shown)
        expectedBoxes = 0;
        for (int r = 1; r <= kRecords; ++r) {
            std::vector<std::string> cells{"r" + std::to_string(++nextRecord)};
            for (int c = 1; c < kCols; ++c)
                cells.push_back(PickOf(kStartTexts));
            for (int c = 0; c < kCols; ++c)
                grid->SetCells(c, r, OutsideTextToCellText(cells[size_t(c)], TOutsideEncoding::Utf8));
            records[cells[0]] = cells;
        }
        grid->SetFocus();
        Pump();
    }

    // What the grid shows must be what the model holds; false (with a failure) when not.
    bool Check(const std::string& after)
    {
        if (grid->TBaseGrid::FixedRows() != 1 && grid->RowCount() > 1) {
            ADD_FAILURE() << after << ": the grid has " << grid->TBaseGrid::FixedRows() << " fixed rows\n" << log.str();
            return false;
        }
        std::set<std::string> seen;
        for (int r = FirstRow(); r < grid->RowCount(); ++r) {
            const std::string id = Text(0, r);
            const auto it = records.find(id);
            if (it == records.end() || !seen.insert(id).second) {
                ADD_FAILURE() << after << ": row " << r << " holds record '" << id
                              << (it == records.end() ? "', which the model has not" : "' a second time") << "\n"
                              << log.str();
                return false;
            }
            for (int c = 1; c < kCols; ++c)
                if (Text(c, r) != it->second[size_t(c)]) {
                    ADD_FAILURE() << after << ": record " << id << " (row " << r << ") reads '" << Text(c, r)
                                  << "' in column " << c << " where '" << it->second[size_t(c)] << "' was meant\n"
                                  << log.str();
                    return false;
                }
        }
        if (int(seen.size()) + grid->HiddenRowCount() != int(records.size()) ||
            (!filtered && !narrowed && !rowsHidden && seen.size() != records.size())) {
            ADD_FAILURE() << after << ": " << seen.size() << " records shown and " << grid->HiddenRowCount()
                          << " hidden of " << records.size() << " (the grid has " << grid->RowCount() << " rows, "
                          << grid->FixedRows() << " fixed)\n" << log.str();
            return false;
        }
        if (boxes.Count() != expectedBoxes) {
            ADD_FAILURE() << after << ": " << boxes.Count() << " messages shown where " << expectedBoxes
                          << " were due" << (boxes.Count() ? ", the last: " + boxes.Last().Text : String()) << "\n"
                          << log.str();
            return false;
        }
        return true;
    }

    void Record(std::vector<Change> step)
    {
        if (step.empty())
            return;
        history.resize(level);
        history.push_back(std::move(step));
        level = history.size();
    }

    // Whether Ctrl+Z (back) or Ctrl+Y is refused: a record of its step is hidden (asked before
    // the key, while the rows a paste added are still there to be asked about).
    bool Refused(bool back) const
    {
        if (back ? level == 0 : level == history.size())
            return false;
        for (const Change& change : history[back ? level - 1 : level])
            if (records.count(change.record) && !Shown(change.record))
                return true;
        return false;
    }

    // Ctrl+Z or Ctrl+Y as the model sees it.
    void Replay(bool back, bool refused)
    {
        if (back ? level == 0 : level == history.size())
            return;
        const size_t at = back ? level - 1 : level;
        std::vector<Change>& step = history[at];
        if (refused) {
            ++expectedBoxes; // refused until the row shows
            return;
        }
        std::vector<Change> kept;
        bool dropped = false;
        for (const Change& change : step) {
            if (change.col < 0) {
                // a record the step added: its row goes with the undo (unless it went before,
                // with the changes of its cells), and comes back with the redo
                if (back && !records.erase(change.record)) {
                    dropped = true;
                    continue;
                }
                if (!back)
                    records[change.record] = SplitCells(change.after);
                kept.push_back(change);
                continue;
            }
            const auto it = records.find(change.record);
            if (it == records.end()) {
                dropped = true;
                continue;
            }
            it->second[size_t(change.col)] = back ? change.before : change.after;
            kept.push_back(change);
        }
        if (dropped)
            ++expectedBoxes;
        if (kept.empty()) {
            history.erase(history.begin() + ptrdiff_t(at));
            level = at;
            return;
        }
        step = kept;
        level = back ? at : at + 1;
    }

    // A data row the grid shows (-1: none).
    int AnyShownRow() { return ShownRows() > 0 ? FirstRow() + Pick(ShownRows()) : -1; }

    void Step(const std::string& what, const std::function<void()>& act)
    {
        log << "  " << what << "\n";
        act();
        Pump();
        ++steps;
    }

    bool Edit()
    {
        const int row = AnyShownRow();
        if (row < 0)
            return true;
        const int col = 1 + Pick(kCols - 1);
        const IntentKind& kind = PickOf(kKinds);
        const std::string typed = kind.typed[size_t(Pick(int(kind.typed.size())))];
        const std::string id = Text(0, row);
        editor = kind.type;
        const QStringList layouts = journey::KeyboardLayouts();
        const QString layout = layouts[Pick(int(layouts.size()))];
        Step("edit record " + id + " column " + std::to_string(col) + " with the " + kind.name + " editor: type '" +
                 typed + "' on the " + layout.toStdString() + " keyboard, Return",
             [&] {
                 Go(col, row);
                 TypeOnLayout(layout, QString::fromUtf8(typed.c_str()));
                 Key(Qt::Key_Return);
             });
        if (grid->Editing) {
            ADD_FAILURE() << "the " << kind.name << " editor stayed open after Return\n" << log.str();
            Key(Qt::Key_Escape);
            if (grid->Editing)
                grid->HideInplaceEditor();
            return false;
        }
        const std::string meant = kind.stores == Stores::Upper   ? AsciiCase(typed, true)
                                  : kind.stores == Stores::Lower ? AsciiCase(typed, false)
                                                                 : typed;
        std::string& cell = records[id][size_t(col)];
        if (meant != cell) {
            Record({{id, col, cell, meant}});
            cell = meant;
        }
        return Check("the edit");
    }

    // Each character's key events as a keyboard of <layout> sends them, to the widget with the
    // focus at that moment (the first key opens the editor). The modifiers are the keys down
    // before the event, as the window system reports them.
    void TypeOnLayout(const QString& layout, const QString& text)
    {
        for (const char32_t c : text.toUcs4())
            for (const journey::KeyStroke& k : journey::TypedKeys(layout, c)) {
                QWidget* w = Target();
                QKeyEvent event(k.type, k.key, k.modifiers, k.text);
                QApplication::sendEvent(w ? w : grid->Host(), &event);
            }
        Pump();
    }

    // A paste past the last row (not while a filter or hidden rows keep some out): the table
    // grows by a row for each line beyond it; the walk writes the new records' numbers into the
    // fixed column 0 (its labels, which no step of the person's changes). The step's undo takes
    // the rows away again, its redo brings them back.
    bool GrowingPaste()
    {
        if (filtered || narrowed || rowsHidden || grid->HiddenRowCount() > 0)
            return Paste();
        const int last = grid->RowCount() - 1;
        const int lines = 2 + Pick(3);
        std::string text;
        std::vector<Change> step;
        std::vector<std::string> added;
        for (int i = 0; i < lines; ++i) {
            const std::string id = i == 0 ? Text(0, last) : "r" + std::to_string(++nextRecord);
            std::vector<std::string> cells{id};
            for (int c = 1; c < kCols; ++c) {
                const std::string field = c == kCols - 1 ? std::string("g") + std::to_string(i) : PickOf(kPasted);
                text += (c > 1 ? "\t" : "") + field;
                cells.push_back(field);
            }
            text += i + 1 < lines ? "\n" : "";
            if (i == 0) {
                for (int c = 1; c < kCols; ++c) {
                    std::string& cell = records[id][size_t(c)];
                    step.push_back({id, c, cell, cells[size_t(c)]});
                    cell = cells[size_t(c)];
                }
            } else {
                records[id] = cells;
                added.push_back(id);
                step.push_back({id, -1, "", JoinCells(cells)}); // the record came with the paste
            }
        }
        std::string shown = text;
        std::replace(shown.begin(), shown.end(), '\t', '|');
        std::replace(shown.begin(), shown.end(), '\n', '/');
        Step("paste '" + shown + "' at column 1 of the last row, growing the table", [&] {
            grid->Navigation()->AllowClipboardRowGrow = true;
            Go(1, last);
            QGuiApplication::clipboard()->setText(QString::fromUtf8(text.c_str()));
            Key(Qt::Key_V, Qt::ControlModifier);
            grid->Navigation()->AllowClipboardRowGrow = false;
        });
        if (grid->RowCount() != last + lines) {
            ADD_FAILURE() << "the paste of " << lines << " lines on the last row left " << grid->RowCount() - 1
                          << " rows where " << last + lines - 1 << " were due\n" << log.str();
            return false;
        }
        LabelNewRows(added);
        Record(step);
        return Check("the growing paste");
    }

    // The walk's numbers of records added at the end, into the rows that have none yet.
    void LabelNewRows(const std::vector<std::string>& ids)
    {
        size_t k = 0;
        for (int r = FirstRow(); r < grid->RowCount() && k < ids.size(); ++r)
            if (Text(0, r).empty())
                grid->SetCells(0, r, ids[k++]);
    }

    bool Paste()
    {
        const int row = AnyShownRow();
        if (row < 0)
            return true;
        const int col = 1 + Pick(kCols - 1);
        const int lines = std::min(1 + Pick(3), grid->RowCount() - row);
        const int fields = std::min(1 + Pick(2), kCols - col);
        std::string text;
        std::vector<Change> step;
        for (int i = 0; i < lines; ++i) {
            const std::string id = Text(0, row + i);
            for (int j = 0; j < fields; ++j) {
                std::string field = PickOf(kPasted);
                if (field.empty() && fields == 1 && i + 1 == lines)
                    field = "x"; // (an empty last line is the end of the text, not a line)
                text += (j ? "\t" : "") + field;
                std::string& cell = records[id][size_t(col + j)];
                step.push_back({id, col + j, cell, field});
                cell = field;
            }
            text += i + 1 < lines ? "\n" : "";
        }
        std::string shown = text;
        std::replace(shown.begin(), shown.end(), '\t', '|');
        std::replace(shown.begin(), shown.end(), '\n', '/');
        Step("paste '" + shown + "' at column " + std::to_string(col) + " of record " + Text(0, row), [&] {
            Go(col, row);
            QGuiApplication::clipboard()->setText(QString::fromUtf8(text.c_str()));
            Key(Qt::Key_V, Qt::ControlModifier);
        });
        Record(step);
        return Check("the paste");
    }

    // The shown rows stand in the order the header's sort mark shows: each next to the one before
    // it by the grid's comparison of two cells (after a sort, and after a filter set or cleared
    // over a sorted table: the rows a filter gives back stand sorted too).
    bool CheckOrder(const std::string& after)
    {
        if (sortedCol < 0)
            return true;
        const BYTE direction = sortedDirection == sdAscending ? 0 : 1;
        for (int r = FirstRow(); r + 1 < grid->RowCount(); ++r) {
            const int order = grid->CompareCellsForSort(sortedCol, r, direction, r + 1);
            if (direction == 0 ? order > 0 : order < 0) {
                ADD_FAILURE() << after << ": rows " << r << " and " << r + 1 << " ('" << Text(sortedCol, r)
                              << "', '" << Text(sortedCol, r + 1) << "') are not in the order of the sort mark ("
                              << (direction == 0 ? "ascending" : "descending") << " on column " << sortedCol
                              << ")\n" << log.str();
                return false;
            }
        }
        return true;
    }

    bool Sort()
    {
        const int col = 1 + Pick(kCols - 1);
        const int markColumn = grid->SortSettings()->Column;
        const TSortDirection markDirection = grid->SortSettings()->Direction;
        Step("click the header of column " + std::to_string(col),
             [&] { QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier, CellPoint(col, 0)); });
        // a click that left the mark as it was sorted nothing (a grid down to one shown row takes
        // its header as fixed): the rows follow the mark only if they did before
        if (grid->SortSettings()->Column != markColumn || grid->SortSettings()->Direction != markDirection) {
            sortedCol = grid->SortSettings()->Column == col ? col : -1;
            sortedDirection = grid->SortSettings()->Direction;
        }
        return Check("the sort") && CheckOrder("the sort");
    }

    bool Filter()
    {
        if (filtered || narrowed)
            return ClearFilter();
        const int row = AnyShownRow();
        if (row < 0)
            return true;
        const int col = 1 + Pick(kCols - 1);
        const std::string needle = PickOf(kNeedles);
        // the condition the rows that stay meet (null: not looked at)
        std::function<bool(const std::vector<std::string>&)> keeps;
        grid->Filter()->Clear();
        switch (Pick(4)) {
        case 0: {
            // a value of the column, as the header list offers it; texts with blanks or the
            // expression's signs stay out (the list quotes those)
            const std::string value = Text(col, row);
            const String condition = OutsideTextToCellText(value, TOutsideEncoding::Utf8);
            if (value.empty() || value.find_first_of(" *?<>=!&|^\"") != std::string::npos ||
                condition.rfind("|\\", 0) == 0)
                return true;
            Step("filter column " + std::to_string(col) + " on the value '" + value + "'", [&] {
                TFilterData* item = grid->Filter()->Add();
                item->Column = int16_t(col);
                item->Condition = condition;
                grid->SetFilterActive(true);
            });
            keeps = [=](const std::vector<std::string>& cells) { return cells[size_t(col)] == value; };
            break;
        }
        case 1:
            Step("filter column " + std::to_string(col) + " on containing '" + needle + "'", [&] {
                TFilterData* item = grid->Filter()->Add();
                item->Column = int16_t(col);
                item->Condition = "*" + needle + "*";
                item->CaseSensitive = false;
                grid->SetFilterActive(true);
            });
            keeps = [=](const std::vector<std::string>& cells) {
                return AsciiCase(cells[size_t(col)], false).find(needle) != std::string::npos;
            };
            break;
        case 2:
            Step("filter the whole rows on containing '" + needle + "'", [&] {
                TFilterData* item = grid->Filter()->Add();
                item->Column = 0;
                item->Data = fcRow;
                item->Condition = needle;
                grid->SetFilterActive(true);
            });
            break;
        default:
            narrowCol = col;
            narrowText = needle.substr(0, 1);
            Step("narrow column " + std::to_string(col) + " down to '" + narrowText + "'",
                 [&] { grid->NarrowDownRows(narrowText, narrowCol); });
            narrowed = true;
            return Check("the narrowing") && CheckOrder("the narrowing");
        }
        filtered = true;
        // the rows that stay meet the condition
        for (int r = FirstRow(); r < grid->RowCount() && keeps; ++r)
            if (records.count(Text(0, r)) && !keeps(records[Text(0, r)])) {
                ADD_FAILURE() << "the filter kept record " << Text(0, r) << "\n" << log.str();
                return false;
            }
        return Check("the filter") && CheckOrder("the filter");
    }

    bool ClearFilter()
    {
        if (narrowed) {
            Step("narrow down to nothing", [&] {
                grid->NarrowDownRows("", narrowCol);
                grid->Filter()->Clear();
            });
            narrowed = false;
        } else if (filtered) {
            Step("clear the filter", [&] {
                grid->SetFilterActive(false);
                grid->Filter()->Clear();
            });
            filtered = false;
        }
        return Check("clearing the filter") && CheckOrder("clearing the filter");
    }

    bool Rows()
    {
        if (filtered || narrowed)
            return Paste();
        const int row = AnyShownRow();
        if (row < 0)
            return true;
        switch (Pick(4)) {
        case 0: {
            const std::string id = "r" + std::to_string(++nextRecord);
            Step("insert record " + id + " at row " + std::to_string(row), [&] {
                grid->InsertRows(row, 1);
                grid->SetCells(0, row, id);
            });
            records[id] = {id, "", "", ""};
            break;
        }
        case 1:
            if (ShownRows() < 3)
                return true;
            Step("remove record " + Text(0, row), [&] {
                records.erase(Text(0, row));
                grid->RemoveRows(row, 1);
            });
            break;
        case 2: {
            if (rowsHidden || ShownRows() < 4)
                return true;
            const int count = 1 + Pick(2);
            const int real = grid->DisplayToRealRow(row);
            Step("hide the rows from real row " + std::to_string(real) + ", " + std::to_string(count),
                 [&] { grid->HideRows(real, real + count - 1); });
            rowsHidden = grid->HiddenRowCount() > 0;
            break;
        }
        default:
            Step("show every row", [&] { grid->UnhideAllRows(); });
            rowsHidden = false;
            break;
        }
        return Check("the rows' change");
    }

    bool UndoOrRedo(bool back)
    {
        const bool refused = Refused(back);
        Step(back ? "Ctrl+Z" : "Ctrl+Y", [&] {
            grid->SetFocus();
            Key(back ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
        });
        const size_t levelBefore = level;
        Replay(back, refused);
        // records a redone paste added again take their numbers
        if (!back && level > levelBefore) {
            std::vector<std::string> ids;
            for (const Change& change : history[level - 1])
                if (change.col < 0)
                    ids.push_back(change.record);
            LabelNewRows(ids);
        }
        return Check(back ? "Ctrl+Z" : "Ctrl+Y");
    }

    // Plays `count` steps from a fresh table; false after a broken rule (the failure says which).
    bool Walk(long count)
    {
        log.str(std::string());
        Start();
        for (long i = 0; i < count; ++i) {
            bool ok;
            const int pick = Pick(20);
            // a change of cells or rows leaves the order to the person: the mark stays, the rows
            // need not follow it
            if (pick < 9 || pick > 13)
                sortedCol = -1;
            switch (pick) {
            case 0: case 1: case 2: case 3: case 4: case 5: ok = Edit(); break;
            case 6: case 7: ok = Paste(); break;
            case 8: ok = GrowingPaste(); break;
            case 9: case 10: ok = Sort(); break;
            case 11: case 12: ok = Filter(); break;
            case 13: ok = ClearFilter(); break;
            case 14: ok = Rows(); break;
            case 15: case 16: case 17: ok = UndoOrRedo(true); break;
            default: ok = UndoOrRedo(false); break;
            }
            if (!ok)
                return false;
        }
        return true;
    }
};

} // namespace grid_model_walk

using grid_model_walk::ModelWalkFixture;

TEST_F(ModelWalkFixture, EditsPastesAndUndoFollowTheRecordsThroughSortsAndFilters)
{
    const long count = GridWalkEnvNumber("QUELM_GRID_EDIT_STEPS", 400, 1, 100000000);
    const TGridWalkSeeds seeds = WalkGridSeeds(20261213, [&](uint32_t seed) {
        rng.seed(seed);
        return Walk(count);
    });
    std::printf("grid editing walk with a model: %ld seed(s) from %ld, %ld steps\n", seeds.walked, seeds.first, steps);
}
