// What a person types into a cell editor is what the cell keeps: keys typed in one burst on a
// cell not being edited (a word, a number, a date or time) reach the editor that they open in
// their order; a whole date or time typed in the editor's own format (with or without
// separators, after Ctrl+A or Home, or as the keys that open the editor) is stored as typed,
// and a text that is no date or time is refused with the old value kept; letters beyond the
// first 65,536 stay whole. The numbers people type are typed as X key events of the US, German
// and French keyboards into every cell editor, drop-down field and data-aware field that holds a
// number, each read one way whatever the locale, and written back with a full stop.
#include "components/grid/dropdowneditors/GridDropDownEditors.h"

#include "components/grid/CellText.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/asgspin.h"
#include "components/dropdown/PlusCalculatorDropdown.h"
#include "components/dropdown/PlusDropDown.h"
#include "components/grid/tests/GridEditorsFixture.h"

#include "platform/db/DBTables.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/TypedNumbers.h"
#include "platform/rtl/WideText.h"
#include "platform/win/WinMessageBox.h"
#include "platform/testing/journey/JourneyKeyboard.h"
#include "platform/testing/quelm_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QWindow>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace {

// Keys typed on a cell holding <before> and the text the cell then holds.
struct TypedCase {
    TEditorType type;
    const char* name;
    const char* before;
    const char* keys;
    const char* stored;
};

struct TypedValuesFixture : GridEditFixture {
    TypedValuesFixture()
    {
        RegisterGridDropDownEditors();
        grid->OnCellValidate = nullptr;
        grid->OnGetEditorType = [this](TObject*, int, int, TEditorType& e) { e = editor; };
    }
    // Keys as a keyboard sends them through the window system, one after the other without
    // waiting for the program to take any: "{F2}", "{Home}", "{^A}" (Ctrl+A), "{Bs}", "{Ret}",
    // "{Tab}" and "{Esc}" are keys, "{Click}" a click on cell 2,2, every other character is
    // typed (a letter beyond the first 65,536 in one event).
    void Burst(const QString& keys)
    {
        QWindow* window = form.Host()->windowHandle();
        ASSERT_NE(window, nullptr);
        auto press = [window](int key, Qt::KeyboardModifiers mods, const QString& text) {
            qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, text, false, 1);
            qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, text, false, 1);
        };
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i] == QLatin1Char('{')) {
                const qsizetype close = keys.indexOf(QLatin1Char('}'), i);
                const QString name = keys.mid(i + 1, close - i - 1);
                i = close;
                if (name == QLatin1String("F2"))
                    press(Qt::Key_F2, Qt::NoModifier, QString());
                else if (name == QLatin1String("Home"))
                    press(Qt::Key_Home, Qt::NoModifier, QString());
                else if (name == QLatin1String("^A"))
                    press(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
                else if (name == QLatin1String("Ret"))
                    press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                else if (name == QLatin1String("Click")) {
                    // on cell 2,2, once the keys before it are taken
                    for (int p = 0; p < 5; ++p)
                        Pump();
                    const TRect r = grid->CellRect(2, 2);
                    QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier,
                                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
                } else if (name == QLatin1String("Tab"))
                    press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
                else if (name == QLatin1String("Bs"))
                    press(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
                else if (name == QLatin1String("Esc"))
                    press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
                else
                    ADD_FAILURE() << "unknown key " << name.toStdString();
                continue;
            }
            const qsizetype n = keys[i].isHighSurrogate() && i + 1 < keys.size() ? 2 : 1;
            const QString one = keys.mid(i, n);
            i += n - 1;
            int key = int(one.toUpper().toUcs4().value(0));
            if (one == QLatin1String(" "))
                key = Qt::Key_Space;
            press(key, one != one.toLower() ? Qt::ShiftModifier : Qt::NoModifier, one);
        }
        for (int i = 0; i < 5; ++i)
            Pump();
    }
    // Each character of <text> as a keyboard of <layout> sends it through the window system
    // (Shift and AltGr pressed and released around the keys that need them), in one burst.
    void BurstOnLayout(const QString& layout, const QString& text)
    {
        QWindow* window = form.Host()->windowHandle();
        ASSERT_NE(window, nullptr);
        for (const char32_t c : text.toUcs4())
            for (const journey::KeyStroke& k : journey::TypedKeys(layout, c))
                qt_handleKeyEvent(window, k.type, k.key, k.modifiers, k.text, false, 1);
        for (int i = 0; i < 5; ++i)
            Pump();
    }
    // Types the keys and ends the edit as a person does: Return, or (in a memo, where Return
    // starts a new line) a click on another cell.
    void Store(const QString& keys)
    {
        const int row = grid->Row();
        if (editor == edUniMemo) {
            Burst(keys);
            Go(2, row);
        } else {
            Burst(keys + QStringLiteral("{Ret}"));
        }
        if (grid->Editing) {
            ADD_FAILURE() << "still editing";
            Burst(QStringLiteral("{Esc}"));
        }
    }
    template <size_t N>
    void ExpectEachStored(const TypedCase (&cases)[N])
    {
        for (const TypedCase& c : cases) {
            editor = c.type;
            grid->SetCells(1, 1, c.before);
            Go(1, 1);
            Burst(QString::fromUtf8(c.keys));
            EXPECT_EQ(grid->Cells(1, 1), c.stored) << c.name;
            if (grid->Editing) {
                ADD_FAILURE() << c.name << ": still editing";
                Burst(QStringLiteral("{Esc}"));
            }
        }
    }
    std::string Cell(int col, int row) const { return WideToUtf8(GetWideCellText(*grid, col, row)); }
    void SetUtf8(int col, int row, const char* text) { grid->SetCellText(col, row, EncodeWideCellText(Utf8ToWide(text))); }
};

struct TypedKind {
    TEditorType type;
    const char* name;
};

// Every editor kind that takes a typed word.
const TypedKind kWordKinds[] = {
    {edNormal, "default"},
    {edMixedCase, "mixed case"},
    {edComboEdit, "combo box"},
    {edEditBtn, "edit with a button"},
    {edUniEdit, "Unicode edit"},
    {edUniEditBtn, "Unicode edit with a button"},
    {edUniComboEdit, "Unicode combo box"},
    {edUniMemo, "Unicode memo"},
    {edMemoDropDown, "memo drop-down"},
    {edDetailDropDown, "detail drop-down"},
    {edGridDropDown, "multi-column drop-down"},
    {edPlusGridDropDown, "grid drop-down"},
};

} // namespace

TEST_F(TypedValuesFixture, AWordTypedInOneBurstIsStoredInItsOrderByEveryEditor)
{
    for (const TypedKind& kind : kWordKinds) {
        editor = kind.type;
        grid->SetCells(1, 1, "Paris");
        Go(1, 1);
        Store(QStringLiteral("Lyonnaise"));
        EXPECT_EQ(grid->Cells(1, 1), "Lyonnaise") << kind.name;
    }
}

// The key that takes the word is the step that Ctrl+Z takes back, and Ctrl+Y does again.
TEST_F(TypedValuesFixture, AWordTakenWithAKeyIsTakenBackByTheCtrlZThatFollows)
{
    grid->UniComboEditor()->WideItems()->Add(u"Lyonnaise");
    grid->ComboEditor()->Items()->Add("Lyonnaise");
    TGridOptions o = grid->Options();
    o << goTabs; // (Tab moves on to the next cell)
    grid->SetOptions(o);
    for (const TypedKind& kind : kWordKinds) {
        for (bool tab : {false, true}) {
            if (tab && kind.type == edUniMemo)
                continue; // (Tab is a letter of its text)
            SCOPED_TRACE(std::string(kind.name) + (tab ? ", Tab" : ", Return"));
            TPlusGridUndoRedo undo(nullptr); // (a history of its own: an earlier step undone is no pass)
            grid->SetUndoRedo(&undo);
            editor = kind.type;
            grid->SetCells(1, 1, "Paris");
            Go(1, 1);
            if (tab)
                Burst(QStringLiteral("Lyonnaise{Tab}"));
            else
                Store(QStringLiteral("Lyonnaise"));
            EXPECT_EQ(grid->Cells(1, 1), "Lyonnaise");
            Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(grid->Cells(1, 1), "Paris");
            Key(Qt::Key_Y, Qt::ControlModifier);
            EXPECT_EQ(grid->Cells(1, 1), "Lyonnaise");
            if (grid->Editing)
                Burst(QStringLiteral("{Esc}"));
            grid->SetUndoRedo(nullptr);
        }
    }
}

TEST_F(TypedValuesFixture, LettersBeyondTheFirst65536StayWholeInEveryTextEditor)
{
    for (const TypedKind& kind : kWordKinds) {
        editor = kind.type;
        grid->SetCells(1, 1, "a");
        Go(1, 1);
        Store(QStringLiteral("{F2}{^A}") + QString::fromUtf8("😀x"));
        EXPECT_EQ(Cell(1, 1), "😀x") << kind.name;
        // as the key that opens the editor too
        grid->SetCells(1, 2, "b");
        Go(1, 2);
        Store(QString::fromUtf8("😀y"));
        EXPECT_EQ(Cell(1, 2), "😀y") << kind.name;
    }
}

namespace {

const TypedCase kDateCases[] = {
    // typed on a cell not being edited: the first key opens the editor and is its first key
    {edDateEdit, "date picker", "31/12/1999", "14/12/2030{Ret}", "14/12/2030"},
    {edDateEditUpDown, "date picker with arrows", "31/12/1999", "14/12/2030{Ret}", "14/12/2030"},
    {edDateTimeEdit, "date and time", "31/12/1999 10:20:30", "14/12/2030{Ret}", "14/12/2030 10:20:30"},
    {edTimeEdit, "time picker", "00:00:00", "09:08:07{Ret}", "09:08:07"},
    // F2, then the whole value replaced after Ctrl+A or Home
    {edDateEdit, "date picker, Ctrl+A", "29/02/2024", "{F2}{^A}03/05/2021{Ret}", "03/05/2021"},
    {edDateEditUpDown, "date picker with arrows, Home", "29/02/2024", "{F2}{Home}03/05/2021{Ret}", "03/05/2021"},
    {edDateTimeEdit, "date and time, Ctrl+A", "29/02/2024 10:20:30", "{F2}{^A}03/05/2021{Ret}", "03/05/2021 10:20:30"},
    {edTimeEdit, "time picker, Ctrl+A", "23:59:59", "{F2}{^A}21:43:05{Ret}", "21:43:05"},
    {edTimeEdit, "time picker, Home", "23:59:59", "{F2}{Home}214305{Ret}", "21:43:05"},
    // digits alone; a field that moves on by itself takes no separator away from the next
    {edDateEdit, "date picker, digits alone", "31/12/1999", "14122030{Ret}", "14/12/2030"},
    {edDateEdit, "date picker, short fields", "31/12/1999", "4/5/2021{Ret}", "04/05/2021"},
    {edDateEdit, "date picker, a digit taken back", "31/12/1999", "15{Bs}4/12/2030{Ret}", "14/12/2030"},
    {edDateEdit, "date picker, fields that moved on", "31/12/1999", "{F2}{^A}4/05/2021{Ret}", "04/05/2021"},
    {edTimeEdit, "time picker, short fields", "23:59:59", "7:8:9{Ret}", "07:08:09"},
    {edDateTimeEdit, "date and time, the time typed on", "31/12/1999 10:20:30", "14/12/2030 09:08:07{Ret}",
     "14/12/2030 09:08:07"},
    // a date typed over a cell holding a date and a time is stored as typed, whichever way the
    // editor opened and whether or not it is the date the cell held; an editor opened and
    // closed with nothing typed leaves the cell as it was
    {edDateEdit, "date picker, the date a date and time held", "14/12/2030 09:08:07", "14/12/2030{Ret}", "14/12/2030"},
    {edDateEditUpDown, "date picker with arrows, the date a date and time held, Ctrl+A", "14/12/2030 09:08:07",
     "{F2}{^A}14/12/2030{Ret}", "14/12/2030"},
    {edDateEdit, "date picker, another date over a date and time, Home", "14/12/2030 09:08:07",
     "{F2}{Home}03/05/2021{Ret}", "03/05/2021"},
    {edDateEditUpDown, "date picker with arrows, another date over a date and time", "14/12/2030 09:08:07",
     "03/05/2021{Ret}", "03/05/2021"},
    {edDateEdit, "date picker, nothing typed", "14/12/2030 09:08:07", "{F2}{Ret}", "14/12/2030 09:08:07"},
    {edTimeEdit, "time picker, the time a time held", "9:08:07", "{F2}{^A}09:08:07{Ret}", "09:08:07"},
    // a text that is no date or time: refused, the old value stays
    {edDateEdit, "date picker, no such day", "31/12/1999", "31/02/2021{Ret}{Esc}", "31/12/1999"},
    {edDateEditUpDown, "date picker with arrows, no such day", "31/12/1999", "{F2}{^A}30022021{Ret}{Esc}",
     "31/12/1999"},
    {edDateTimeEdit, "date and time, no such day", "31/12/1999 10:20:30", "29/02/2023{Ret}{Esc}", "31/12/1999 10:20:30"},
    {edTimeEdit, "time picker, no such minute", "23:59:59", "{F2}{^A}21:73:05{Ret}{Esc}", "23:59:59"},
    // refused, or separators alone, on a cell the picker could not read, the edit ended by a
    // click on another cell: the cell keeps its text
    {edDateEdit, "date picker, no such day, a click", "31/02/2026", "{F2}50{Click}", "31/02/2026"},
    {edDateEditUpDown, "date picker with arrows, no such day, a click", "n/a", "{F2}50{Click}", "n/a"},
    {edTimeEdit, "time picker, no such hour, a click", "25:99:99", "{F2}50{Click}", "25:99:99"},
    {edDateEdit, "date picker, separators alone, a click", "1e400", "{F2}/-{Click}", "1e400"},
    {edTimeEdit, "time picker, separators alone, a click", "-5", "{F2}{Home}:{Click}", "-5"},
};

} // namespace

TEST_F(TypedValuesFixture, AWholeDateOrTimeTypedInTheEditorsFormatIsStoredAsTyped)
{
    ExpectEachStored(kDateCases);
}

namespace {

// The kinds that take numbers, dates and times in a text of their own.
const TypedCase kNumberCases[] = {
    {edNumeric, "numeric", "7", "4096{Ret}", "4096"},
    {edFloat, "float", "7", "4096{Ret}", "4096"},
    {edValidChars, "valid characters", "7", "-4096{Ret}", "-4096"},
    {edSpinEdit, "spin", "7", "96{Ret}", "96"},
    {edFloatSpinEdit, "float spin", "7", "96{Ret}", "96.00"},
    // past the spins' range (0 to 100): refused, Esc keeping the cell's value
    {edSpinEdit, "spin, past its range", "7", "4096{Ret}{Esc}", "7"},
    {edFloatSpinEdit, "float spin, past its range", "7", "100.01{Ret}{Esc}", "7"},
    {edNumericEditBtn, "numeric edit with a button", "7", "4096{Ret}", "4096"},
    {edFloatEditBtn, "float edit with a button", "7", "4096{Ret}", "4096"},
    {edUnitEditBtn, "unit edit", "7", "4096{Ret}", "4096"},
    {edCalculatorDropDown, "calculator drop-down", "7", "4096{Ret}", "4096.00"},
    {edTimeSpinEdit, "time spin", "23:59:59", "09:08:07{Ret}", "09:08:07"},
    {edDateSpinEdit, "date spin", "31/12/1999", "14/12/2030{Ret}", "14/12/2030"},
    {edTimePickerDropDown, "clock drop-down", "23:59:59", "09:08:07{Ret}", "09:08:07"},
};

} // namespace

TEST_F(TypedValuesFixture, ANumberDateOrTimeTypedInOneBurstIsStoredByEveryEditorThatTakesIt)
{
    grid->ValidChars = "0123456789+-";
    ExpectEachStored(kNumberCases);
}

namespace {

// The texts people type into a number, and what each number editor of the grid stores for each
// over a cell holding 41 (typed in one burst after F2 and Ctrl+A, then Return; a refused text is
// left with Esc). The values are written from the rules of a typed number: a full stop before the
// fraction, a comma grouping the whole part by threes, a sign, an exponent, blanks around it; a
// text that is no number ("2,5", "1.234,5") is refused where it is typed and the cell keeps 41 (the
// spin dropped the comma of "2,5" and stored 25.00). The stored text
// is the typed one without its thousand separators (a blank before the number is not taken by
// these editors: it is no part of the number); the spins and the calculator write their value in
// their own format (two decimals).
// (the last three are no number any field holds: a comma grouping four digits, a first group of
// a lone 0, a number too small to tell from zero)
const char* const kTypedTexts[] = {"1,000", "1,500.25", "12,345", "7.25", "123.5", "-0.25",  "2,5",
                                   "1.234,5", " 7",     "+3",     "1e5",  "1,0000", "0,125", "1e-400"};

struct NumberKindRow {
    TEditorType type;
    const char* name;
    const char* stored[std::size(kTypedTexts)]; // nullptr: refused, the cell keeps 41
};

const NumberKindRow kNumberKinds[] = {
    {edFloat, "float", {"1000", "1500.25", "12345", "7.25", "123.5", "-0.25", nullptr, nullptr, "7", "+3", "1e5"}},
    {edFloatEditBtn, "float with a button",
     {"1000", "1500.25", "12345", "7.25", "123.5", "-0.25", nullptr, nullptr, "7", "+3", "1e5"}},
    {edPositiveFloat, "positive float",
     {"1000", "1500.25", "12345", "7.25", "123.5", nullptr, nullptr, nullptr, "7", "+3", "1e5"}},
    {edNumeric, "whole", {"1000", nullptr, "12345", nullptr, nullptr, nullptr, nullptr, nullptr, "7", "+3", "100000"}},
    {edNumericEditBtn, "whole with a button",
     {"1000", nullptr, "12345", nullptr, nullptr, nullptr, nullptr, nullptr, "7", "+3", "100000"}},
    {edPositiveNumeric, "positive whole",
     {"1000", nullptr, "12345", nullptr, nullptr, nullptr, nullptr, nullptr, "7", "+3", "100000"}},
    {edFloatSpinEdit, "number spin",
     {"1000.00", "1500.25", "12345.00", "7.25", "123.50", "-0.25", nullptr, nullptr, "7.00", "3.00", "100000.00"}},
    {edSpinEdit, "whole spin", {"1000", nullptr, "12345", nullptr, nullptr, nullptr, nullptr, nullptr, "7", "3", "100000"}},
    // (a sign typed in the calculator's edit is its operation on the value shown, as on a pocket
    // calculator: 41 - 0.25, 41 + 3)
    {edCalculatorDropDown, "calculator",
     {"1000.00", "1500.25", "12345.00", "7.25", "123.50", "40.75", nullptr, nullptr, "7.00", "44.00", "100000.00"}},
};

} // namespace

// On the US, German and French keyboards, with the program's locale English or German (which
// changes nothing: numbers are read and written with the full stop whatever the locale).
TEST_F(TypedValuesFixture, EveryNumberEditorStoresATypedNumberAsItMeansOrRefusesIt)
{
    grid->GetSpinEditor()->MinFloatValue = grid->GetSpinEditor()->MaxFloatValue = 0; // (no range)
    grid->GetSpinEditor()->MinValue = grid->GetSpinEditor()->MaxValue = 0;
    const QLocale saved;
    for (const char* locale : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const char* layout : {"us", "de", "fr"}) {
            for (const NumberKindRow& kind : kNumberKinds) {
                for (size_t i = 0; i < std::size(kTypedTexts); ++i) {
                    const char* text = kTypedTexts[i];
                    SCOPED_TRACE(std::string(kind.name) + " <- \"" + text + "\" on " + layout + " under " + locale);
                    editor = kind.type;
                    grid->SetCells(1, 1, "41");
                    Go(1, 1);
                    Burst(QStringLiteral("{F2}{^A}"));
                    BurstOnLayout(QString::fromLatin1(layout), QString::fromLatin1(text));
                    Burst(QStringLiteral("{Ret}"));
                    const bool refused = kind.stored[i] == nullptr;
                    EXPECT_EQ(grid->Editing, refused) << "stored " << grid->Cells(1, 1);
                    if (grid->Editing)
                        Burst(QStringLiteral("{Esc}"));
                    EXPECT_EQ(grid->Cells(1, 1), refused ? "41" : kind.stored[i]);
                    EXPECT_FALSE(grid->Editing);
                }
            }
        }
    }
    QLocale::setDefault(saved);
}

// The calculator takes what is typed in its edit, its pop-up closed or open, as a calculator does:
// the decimal point in every number, "+" between two numbers, the result written with its two
// decimals; typed on a cell not being edited as well as after F2.
TEST_F(TypedValuesFixture, TheCalculatorKeepsTheDecimalPointOfEveryNumberTyped)
{
    const TypedCase cases[] = {
        {edCalculatorDropDown, "after F2 and Ctrl+A", "7", "{F2}{^A}7.25{Ret}", "7.25"},
        {edCalculatorDropDown, "typed on the cell", "7", "123.5{Ret}", "123.50"},
        {edCalculatorDropDown, "a number taken from a negative one", "-5", "{F2}{^A}-0.25{Ret}", "-5.25"},
        {edCalculatorDropDown, "a sum", "7", "{F2}{^A}1.5+1.25{Ret}", "2.75"},
        {edCalculatorDropDown, "a sum typed on the cell", "7", "1.5+1.25{Ret}", "2.75"},
        {edCalculatorDropDown, "zero point", "7", "{F2}{^A}0.05{Ret}", "0.05"},
    };
    ExpectEachStored(cases);
}


// Texts made of the characters of a number that are no number as a whole: every number editor of
// the grid takes each key as typed and refuses the text on Return, keeping it open to be put
// right (the number spin dropped the "+" and the second point of "1.5+1.25" with a beep and
// stored 1.51); Esc leaves the cell's 41. The calculator alone reads "1.5+1.25" as a sum.
TEST_F(TypedValuesFixture, ATextOfNumberCharactersThatIsNoNumberIsRefusedByEveryNumberEditor)
{
    grid->GetSpinEditor()->MinFloatValue = grid->GetSpinEditor()->MaxFloatValue = 0; // (no range)
    grid->GetSpinEditor()->MinValue = grid->GetSpinEditor()->MaxValue = 0;
    const TEditorType kinds[] = {edFloat,           edFloatEditBtn,  edPositiveFloat, edNumeric,
                                 edNumericEditBtn,  edPositiveNumeric, edFloatSpinEdit, edSpinEdit,
                                 edCalculatorDropDown, edTrackbarDropDown};
    for (const char* layout : {"us", "de", "fr"}) {
        for (const TEditorType kind : kinds) {
            for (const char* text : {"1.5+1.25", "1.5.2", "1-2", "12e"}) {
                SCOPED_TRACE("editor " + std::to_string(int(kind)) + " <- \"" + text + "\" on " + layout);
                const bool sums = kind == edCalculatorDropDown && std::string(text) == "1.5+1.25";
                if (kind == edCalculatorDropDown && !sums)
                    continue; // (its keys are a calculator's: "-" takes away, "." after a point is dropped)
                editor = kind;
                grid->SetCells(1, 1, "41");
                Go(1, 1);
                Burst(QStringLiteral("{F2}{^A}"));
                BurstOnLayout(QString::fromLatin1(layout), QString::fromLatin1(text));
                Burst(QStringLiteral("{Ret}"));
                EXPECT_EQ(grid->Editing, !sums) << "stored " << grid->Cells(1, 1);
                if (grid->Editing)
                    Burst(QStringLiteral("{Esc}"));
                EXPECT_EQ(grid->Cells(1, 1), sums ? "2.75" : "41");
                EXPECT_FALSE(grid->Editing);
            }
        }
    }
    // the track bar says why it takes no text past its slider's range or with a fraction: Return
    // keeps it open, Tab closes it on the cell's value (".2510" was stored for "1,500.25")
    editor = edTrackbarDropDown;
    for (const bool tabs : {false, true}) {
        grid->SetOptions(tabs ? grid->Options() + TGridOptions{goTabs} : grid->Options() - TGridOptions{goTabs});
        for (const char* text : {"1,500.25", "12", "7.25"}) {
            SCOPED_TRACE(std::string("track bar <- ") + text + (tabs ? " with goTabs" : ""));
            grid->SetCells(1, 1, "4");
            Go(1, 1);
            Burst(QStringLiteral("{F2}{^A}"));
            BurstOnLayout(QStringLiteral("us"), QString::fromLatin1(text));
            Burst(QStringLiteral("{Ret}"));
            EXPECT_TRUE(grid->Editing);
            // (the reason names the text: past the slider's range, or no whole number)
            const String said =
                static_cast<TPlusCustomDropDown*>(grid->ExternalEditor(edTrackbarDropDown))->Balloon().Text;
            EXPECT_EQ(said.rfind("\"" + String(text) + "\" is no", 0), 0u) << said;
            Burst(QStringLiteral("{Tab}"));
            EXPECT_FALSE(grid->Editing);
            EXPECT_EQ(grid->Cells(1, 1), "4");
        }
    }
}

// The calculator field says why it does not take a typed text that is no number when Return is
// pressed, in a balloon that stays up (the Return's own character took it away at once), and
// keeps its value.
TEST_F(TypedValuesFixture, TheCalculatorFieldKeepsUpWhyOnReturnATypedTextIsNoNumber)
{
    auto* calculator = new TPlusCalculatorDropdown(&form);
    calculator->SetParent(&form);
    calculator->SetBounds(10, 30, 120, 24);
    grid->SetVisible(false);
    std::vector<String> said;
    calculator->OnRefusedText = [&said](TObject*, const String& why) { said.push_back(why); };
    for (const char* layout : {"us", "de", "fr"}) {
        for (const char* text : {"2,5", "1.234,5"}) {
            SCOPED_TRACE(std::string(text) + " on " + layout);
            calculator->SetFloatValue(41);
            calculator->SetFocus();
            Pump();
            calculator->SelectValue();
            said.clear();
            BurstOnLayout(QString::fromLatin1(layout), QString::fromLatin1(text));
            Burst(QStringLiteral("{Ret}"));
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said.front().rfind("\"" + String(text) + "\" is no number here", 0), 0u) << said.front();
            EXPECT_TRUE(calculator->Balloon().Shown);
            EXPECT_EQ(calculator->Balloon().Text, said.front());
            EXPECT_EQ(calculator->GetFloatValue(), 41);
        }
    }
}

// A date or time spin refuses a text that is no date or time and says why (a beep, a balloon and
// the spin's event with the reason): Return leaves it open on the text to be put right, Tab
// closes it, the cell keeping the value it had, and goes on (it stayed open without a word).
TEST_F(TypedValuesFixture, ADateOrTimeSpinSaysWhyItRefusesATextAndTabClosesItOnTheEarlierValue)
{
    std::vector<String> said;
    grid->GetSpinEditor()->OnValueRefused = [&](TObject*, const String& why) { said.push_back(why); };
    const struct {
        TEditorType type;
        const char* before;
        const char* typed;
        const char* why;
    } cases[] = {
        {edDateSpinEdit, "31/12/1999", "31/02/2021", "\"31/02/2021\" is no date here: a date is typed as \"31/12/2030\""},
        {edTimeSpinEdit, "23:59:59", "21:73:05", "\"21:73:05\" is no time here: a time is typed as \"23:59:58\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        editor = c.type;
        grid->SetCells(1, 1, c.before);
        Go(1, 1);
        said.clear();
        Burst(QStringLiteral("{F2}{^A}") + QString::fromLatin1(c.typed) + QStringLiteral("{Ret}"));
        EXPECT_TRUE(grid->Editing) << "Return leaves the text to be put right";
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].substr(0, std::string(c.why).size()), c.why) << said[0];
        EXPECT_EQ(grid->GetSpinEditor()->Balloon().Text, said[0]);
        Burst(QStringLiteral("{Tab}"));
        EXPECT_FALSE(grid->Editing) << "Tab closes the editor";
        EXPECT_EQ(said.size(), 2u) << "and says it once more";
        EXPECT_EQ(grid->Cells(1, 1), c.before);
        if (grid->Editing)
            Burst(QStringLiteral("{Esc}"));
        grid->SetFocus();
        Pump();
    }
}

namespace {

// Switches the process to the locale <name> (a decimal comma); when the machine lacks it, it is
// built once from the machine's locale sources into a folder of the temporary files that later
// runs take it from. False when none can be had.
bool EnterLocale(const char* name, const char* source)
{
    unsetenv("LOCPATH"); // (the machine's own locales first)
    if (std::setlocale(LC_ALL, name))
        return true;
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("quelm-test-locales-" + std::to_string(getuid()));
    // (built before the C library looks for it there: it remembers a locale it did not find)
    std::error_code error;
    if (!std::filesystem::is_directory(cache / name, error)) {
        quelmtest::TempDir dir;
        const std::string command =
            std::string("localedef -i ") + source + " -f UTF-8 " + dir.file(name) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return false;
        std::filesystem::create_directories(cache, error);
        // (another run may have put it there meanwhile: either copy serves)
        std::filesystem::rename(dir.file(name), cache / name, error);
    }
    setenv("LOCPATH", cache.c_str(), 1);
    return std::setlocale(LC_ALL, name) != nullptr;
}

} // namespace

// Under a German or a French locale (whose C library writes "7,00") the number spin and the
// calculator write their values with a full stop ("1234,50" was written, and the grid's filter
// then read "7,00" as no number below 10), and the filter "<10" keeps the rows below 10 alone.
TEST_F(TypedValuesFixture, UnderADecimalCommaLocaleTheNumbersWrittenKeepTheirPointForTheFilter)
{
    grid->GetSpinEditor()->MinFloatValue = grid->GetSpinEditor()->MaxFloatValue = 0; // (no range)
    const std::pair<const char*, const char*> locales[] = {{"de_DE.UTF-8", "de_DE"}, {"fr_FR.UTF-8", "fr_FR"}};
    for (const auto& [name, source] : locales) {
        if (!EnterLocale(name, source))
            GTEST_SKIP() << "no locale " << name << " on this machine";
        SCOPED_TRACE(name);
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale is not in force";
        for (TEditorType type : {edFloatSpinEdit, edCalculatorDropDown}) {
            editor = type;
            const char* const typed[] = {"7", "1234.5", "-4.9"};
            for (int row = 1; row <= 3; ++row) {
                grid->SetCells(1, row, "0"); // (a sign typed in the calculator takes from the value shown)
                Go(1, row);
                Store(QStringLiteral("{F2}{^A}") + QString::fromLatin1(typed[row - 1]));
            }
            EXPECT_EQ(grid->Cells(1, 1), "7.00");
            EXPECT_EQ(grid->Cells(1, 2), "1234.50");
            EXPECT_EQ(grid->Cells(1, 3), "-4.90");
            grid->SetCells(1, 4, "10");
            grid->SetCells(1, 5, "12");
            TFilterData* below = grid->Filter()->Add();
            below->Column = 1;
            below->Condition = "<10";
            grid->SetFilterActive(true);
            std::vector<std::string> shown;
            for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
                shown.push_back(grid->Cells(1, r));
            EXPECT_EQ(shown, (std::vector<std::string>{"7.00", "-4.90"}));
            grid->SetFilterActive(false);
            grid->Filter()->Clear();
        }
    }
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

namespace {

// The drop-down fields that hold a number, and what each holds after each text of kTypedTexts is
// typed over its value 41 (the field's text selected whole) and the field left with Tab. The values
// are written from the same rules as the cell editors' above: every key goes in as typed and the
// text is read whole as the field is left; a text that is no number for the field is refused with
// a word (the field's event names the reason) and the field's value stays 41. The whole-number
// fields take no fraction (an exponent that makes a whole number is one: "1e5" is 100000, as the
// data-aware whole-number field and the grid's whole-number editors store it); a sign typed in the
// calculator is its operation on the value shown (41 - 0.25, 41 + 3).
struct DropDownFieldRow {
    const char* name;
    double held[std::size(kTypedTexts)]; // kRefusedHere: refused, the value stays 41
    // per text, "w" where a key is refused with a word though the rest is a number the field holds
    // (the number spin refuses a digit past its decimals: "1.234,5" leaves 1.23 beside the word),
    // "." where nothing is said
    const char* said;
};
constexpr double kRefusedHere = -999;

const DropDownFieldRow kDropDownFields[] = {
    {"number field", {1000, 1500.25, 12345, 7.25, 123.5, -0.25, kRefusedHere, kRefusedHere, 7, 3, 100000, kRefusedHere, kRefusedHere, kRefusedHere}, "..............."},
    {"whole-number field",
     {1000, kRefusedHere, 12345, kRefusedHere, kRefusedHere, kRefusedHere, kRefusedHere, kRefusedHere, 7, 3, 100000, kRefusedHere, kRefusedHere, kRefusedHere},
     "..............."},
    {"calculator", {1000, 1500.25, 12345, 7.25, 123.5, 40.75, kRefusedHere, kRefusedHere, 7, 44, 100000, kRefusedHere, kRefusedHere, kRefusedHere}, "..............."},
    {"number spin", {1000, 1500.25, 12345, 7.25, 123.5, -0.25, kRefusedHere, 1.23, 7, 3, 100000, kRefusedHere, kRefusedHere, kRefusedHere}, ".......w......."},
    {"whole-number spin",
     {1000, kRefusedHere, 12345, kRefusedHere, kRefusedHere, kRefusedHere, kRefusedHere, kRefusedHere, 7, 3, 100000, kRefusedHere, kRefusedHere, kRefusedHere},
     "..............."},
    // the money field groups its thousands itself as the digits are typed; a thousand separator
    // typed where no grouping puts one stays as typed, and the text is refused as the field is left
    {"money field", {1000, 1500.25, 12345, 7.25, 123.5, -0.25, kRefusedHere, kRefusedHere, 7, 3, 100000, kRefusedHere, kRefusedHere, kRefusedHere}, "..............."},
};

} // namespace

// The same texts typed into the drop-down fields on the US, German and French keyboards, under an
// English and a German locale.
TEST_F(TypedValuesFixture, EveryDropDownFieldHoldsATypedNumberAsItMeansOrRefusesIt)
{
    std::vector<String> said;
    auto hear = [&said](TObject*, const String& why) { said.push_back(why); };
    auto* number = new TPlusCustomDropDown(&form);
    number->SetEditRule(erFloat);
    number->SetPrecision(2);
    number->SetSigned(true);
    auto* whole = new TPlusCustomDropDown(&form);
    whole->SetEditRule(erInteger);
    whole->SetSigned(true);
    auto* calculator = new TPlusCalculatorDropdown(&form);
    auto* numberSpin = new TPsgSpinEdit(&form);
    numberSpin->SetSpinType(sptFloat);
    numberSpin->SetPrecision(2);
    auto* wholeSpin = new TPsgSpinEdit(&form);
    auto* money = new TPlusCustomDropDown(&form);
    money->SetEditRule(erMoney);
    money->SetPrecision(2);
    money->SetSigned(true);
    numberSpin->MinFloatValue = numberSpin->MaxFloatValue = 0; // (no range)
    wholeSpin->MinValue = wholeSpin->MaxValue = 0;
    TWinControl* const fields[] = {number, whole, calculator, numberSpin, wholeSpin, money};
    int top = 0;
    for (TWinControl* f : fields) {
        f->SetParent(&form);
        f->SetBounds(10, top += 30, 120, 24);
    }
    grid->SetVisible(false);
    for (TPlusCustomDropDown* d : {number, whole, static_cast<TPlusCustomDropDown*>(calculator), money})
        d->OnRefusedText = hear;
    for (TPsgSpinEdit* s : {numberSpin, wholeSpin})
        s->OnValueRefused = hear;
    auto held = [&](size_t field) -> double {
        switch (field) {
        case 0: return number->GetFloatValue();
        case 1: return whole->GetFloatValue();
        case 2: return calculator->GetFloatValue();
        case 3: return numberSpin->FloatValue();
        case 4: return wholeSpin->Value();
        default: return money->GetFloatValue();
        }
    };
    const QLocale saved;
    for (const char* locale : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const char* layout : {"us", "de", "fr"}) {
            for (size_t f = 0; f < std::size(kDropDownFields); ++f) {
                const DropDownFieldRow& row = kDropDownFields[f];
                for (size_t i = 0; i < std::size(kTypedTexts); ++i) {
                    const char* text = kTypedTexts[i];
                    SCOPED_TRACE(std::string(row.name) + " <- \"" + text + "\" on " + layout + " under " + locale);
                    number->SetFloatValue(41);
                    whole->SetIntValue(41);
                    calculator->SetFloatValue(41);
                    numberSpin->SetFloatValue(41);
                    wholeSpin->SetValue(41);
                    money->SetFloatValue(41);
                    fields[f]->SetFocus();
                    Pump();
                    if (f < 3 || f == 5)
                        static_cast<TPlusCustomDropDown*>(fields[f])->SelectValue();
                    else
                        static_cast<TPsgSpinEdit*>(fields[f])->SelectAll();
                    said.clear();
                    for (TPsgSpinEdit* s : {numberSpin, wholeSpin}) {
                        // (a key a spin refuses is said in a balloon alone)
                        EDITBALLOONTIP tip;
                        tip.pszTitle = "";
                        tip.pszText = "";
                        tip.ttiIcon = 0;
                        s->Perform(EM_SHOWBALLOONTIP, 0, LPARAM(&tip));
                        s->Perform(EM_HIDEBALLOONTIP, 0, 0);
                    }
                    BurstOnLayout(QString::fromLatin1(layout), QString::fromLatin1(text));
                    if ((f == 3 || f == 4) && !static_cast<TPsgSpinEdit*>(fields[f])->Balloon().Text.empty())
                        said.push_back(static_cast<TPsgSpinEdit*>(fields[f])->Balloon().Text);
                    Burst(QStringLiteral("{Tab}"));
                    const bool refused = row.held[i] == kRefusedHere;
                    EXPECT_EQ(held(f), refused ? 41 : row.held[i]);
                    EXPECT_EQ(!said.empty(), refused || row.said[i] == 'w')
                        << (said.empty() ? std::string() : said.front());
                    if (refused && (f < 2 || f == 5) && !said.empty()) {
                        // the word names the text as typed, and the field shows 41 again
                        const String quoted = "\"" + String(text) + "\"";
                        EXPECT_EQ(said.front().substr(0, quoted.size()), quoted) << said.front();
                        EXPECT_EQ(TextToFloat(static_cast<TPlusCustomDropDown*>(fields[f])->GetText()), 41);
                    }
                }
            }
        }
    }
    // a sum typed in the calculator, left with Tab as with Return
    for (const char* ending : {"{Tab}", "{Ret}"}) {
        SCOPED_TRACE(ending);
        calculator->SetFloatValue(41);
        calculator->SetFocus();
        Pump();
        calculator->SelectValue();
        BurstOnLayout(QStringLiteral("de"), QStringLiteral("1.5+1.25"));
        Burst(QString::fromLatin1(ending));
        EXPECT_EQ(calculator->GetFloatValue(), 2.75);
    }
    QLocale::setDefault(saved);
}

namespace {

// The data-aware number fields of the programs (a whole number and a floating-point number of a
// table), and what each stores for each text of kTypedTexts typed over its value 41 (selected
// whole) when the field is left: the same rules again; a text that is no number for the field is
// refused with the field's message, the record keeping 41.
struct DataFieldRow {
    const char* field;
    double stored[std::size(kTypedTexts)]; // kRefusedHere: refused, the record keeps 41
};

const DataFieldRow kDataFields[] = {
    {"ROOTS",
     {1000, kRefusedHere, 12345, kRefusedHere, kRefusedHere, kRefusedHere, kRefusedHere, kRefusedHere, 7, 3, 100000, kRefusedHere, kRefusedHere, kRefusedHere}},
    {"YIELD", {1000, 1500.25, 12345, 7.25, 123.5, -0.25, kRefusedHere, kRefusedHere, 7, 3, 100000, kRefusedHere, kRefusedHere, kRefusedHere}},
};

} // namespace

TEST_F(TypedValuesFixture, EveryDataAwareNumberFieldStoresATypedNumberAsItMeansOrRefusesIt)
{
    quelmtest::TempDir dir;
    const String path = dir.file("typed.vantor");
    WriteStringToFile(path, "");
    TDatabase db;
    db.SetDatabaseName("TypedNumbers");
    db.Params.Add("SERVER NAME=" + path);
    db.Open();
    ExecuteSqlScript(db, "CREATE TABLE CROPS (CROPCODE VARCHAR(10) NOT NULL PRIMARY KEY, ROOTS INTEGER, YIELD FLOAT);"
                         "INSERT INTO CROPS VALUES ('A', 41, 41);");
    TTable table;
    table.DatabaseName = "TypedNumbers";
    table.TableName = "CROPS";
    table.IndexFieldNames = "CROPCODE";
    table.Open();
    TDataSource source;
    source.SetDataSet(&table);
    auto* edit = new TDBEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 24);
    edit->SetDataSource(&source);
    auto* next = new TDBEdit(&form);
    next->SetParent(&form);
    next->SetBounds(10, 40, 120, 24);
    next->SetDataSource(&source);
    next->SetDataField("CROPCODE");
    grid->SetVisible(false);
    TMessageBoxInterceptor boxes;
    const QLocale saved;
    for (const char* locale : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const char* layout : {"us", "de", "fr"}) {
            for (const DataFieldRow& row : kDataFields) {
                edit->SetDataField(row.field);
                for (size_t i = 0; i < std::size(kTypedTexts); ++i) {
                    const char* text = kTypedTexts[i];
                    SCOPED_TRACE(std::string(row.field) + " <- \"" + text + "\" on " + layout + " under " + locale);
                    edit->SetFocus();
                    Pump();
                    edit->SelectAll();
                    const int before = boxes.Count();
                    BurstOnLayout(QString::fromLatin1(layout), QString::fromLatin1(text));
                    next->SetFocus();
                    Pump();
                    const bool refused = row.stored[i] == kRefusedHere;
                    EXPECT_EQ(boxes.Count() - before, refused ? 1 : 0)
                        << (boxes.Count() > before ? boxes.Last().Text : String());
                    if (!refused)
                        EXPECT_EQ(table.FieldByName(row.field)->AsFloat(), row.stored[i]) << edit->Text();
                    table.Cancel();
                    EXPECT_EQ(table.FieldByName(row.field)->AsFloat(), 41);
                }
            }
        }
    }
    QLocale::setDefault(saved);

    // pasted: the minus sign of other programs is a minus, the blanks around go, and a text with
    // a character no number holds is refused with a word naming it, the record as it was
    edit->SetDataField("YIELD");
    const struct {
        const char* utf8;
        double stored; // kRefusedHere: refused
    } pastes[] = {{"\u22123", -3}, {" 7 ", 7}, {"1\u00A0000", kRefusedHere}, {"12 kg", kRefusedHere}};
    for (const auto& p : pastes) {
        SCOPED_TRACE(std::string("pasted ") + p.utf8);
        edit->SetFocus();
        Pump();
        edit->SelectAll();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(p.utf8));
        edit->Perform(EM_HIDEBALLOONTIP, 0, 0);
        edit->Perform(WM_PASTE, 0, 0);
        if (p.stored == kRefusedHere) {
            EXPECT_EQ(edit->Balloon().Text.rfind("\"" + WideToString(Utf8ToWide(p.utf8)) + "\" is no number here", 0), 0u)
                << edit->Balloon().Text;
            EXPECT_EQ(edit->Text(), "41");
        }
        next->SetFocus();
        Pump();
        EXPECT_EQ(table.FieldByName("YIELD")->AsFloat(), p.stored == kRefusedHere ? 41 : p.stored);
        table.Cancel();
    }

    // a person whose decimal separator is the comma: a comma is refused with the word that "."
    // is the decimal separator here (it was read as thousands: "0,410" stored 410), and the
    // keypad's decimal key types "." whatever the German keypad gives
    SetPersonDecimalSeparator(',');
    for (const char* text : {"0,410", "2,500"}) {
        SCOPED_TRACE(text);
        edit->SetFocus();
        Pump();
        edit->SelectAll();
        const int before = boxes.Count();
        BurstOnLayout(QStringLiteral("de"), QString::fromLatin1(text));
        next->SetFocus();
        Pump();
        ASSERT_EQ(boxes.Count() - before, 1);
        EXPECT_NE(boxes.Last().Text.find("\".\" is the decimal separator here"), String::npos) << boxes.Last().Text;
        table.Cancel();
        EXPECT_EQ(table.FieldByName("YIELD")->AsFloat(), 41);
    }
    edit->SetFocus();
    Pump();
    edit->SelectAll();
    QWindow* window = form.Host()->windowHandle();
    for (const auto& [key, text] : {std::pair{Qt::Key_0, "0"}, std::pair{Qt::Key_Comma, ","}, std::pair{Qt::Key_4, "4"},
                                    std::pair{Qt::Key_1, "1"}}) {
        qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::KeypadModifier, QString::fromLatin1(text), false, 1);
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::KeypadModifier, QString::fromLatin1(text), false, 1);
    }
    Pump();
    EXPECT_EQ(edit->Text(), "0.41");
    next->SetFocus();
    Pump();
    EXPECT_EQ(table.FieldByName("YIELD")->AsFloat(), 0.41);
    table.Cancel();
    SetPersonDecimalSeparator(0);
    next->SetFocus();
    table.Close();
}

namespace {

// A number made by a seeded generator for the cell editors: its sign, whole digits, decimals and
// exponent, its value read by the C library from the generator's own plain writing, and its text
// as a person types it.
struct GeneratedCellNumber {
    int sign = 0; // 0 none, 1 "-", 2 U+2212
    std::string whole, fraction;
    int exponent = 0;
    bool exponentTyped = false;
    bool grouped = false;
    double value = 0;
    bool beyond = false; // past the range of a double, or other than zero and below it
};

GeneratedCellNumber GenerateCellNumber(std::mt19937& random)
{
    GeneratedCellNumber n;
    n.sign = int(random() % 3);
    static const char* const kWholes[] = {"0", "7", "41", "150", "3000000000", "9223372036854775808",
                                          "1000000000000000000", "2147483647", "12345"};
    n.whole = kWholes[random() % std::size(kWholes)];
    for (unsigned i = 0, count = random() % 5; i < count; ++i)
        n.fraction.push_back(char('0' + random() % 10));
    n.exponentTyped = random() % 5 == 0;
    static const int kExponents[] = {2, -2, 400, -400};
    n.exponent = n.exponentTyped ? kExponents[random() % std::size(kExponents)] : 0;
    n.grouped = n.whole.size() > 3 && random() % 2;
    const std::string plain = (n.sign ? "-" : "") + n.whole + "." + n.fraction + "0e" + std::to_string(n.exponent);
    n.value = std::strtod(plain.c_str(), nullptr);
    n.beyond = std::isinf(n.value) || (n.value == 0 && (n.whole + n.fraction).find_first_not_of('0') != std::string::npos);
    return n;
}

// True when the number written with two decimals by the C library reads back as itself: the
// number spin's cell (written "%.2f") holds it.
bool HeldAtTwoDecimals(double value)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return std::strtod(buffer, nullptr) == value;
}

QString CellNumberDigits(const GeneratedCellNumber& n)
{
    std::string whole;
    for (size_t i = 0; i < n.whole.size(); ++i) {
        if (n.grouped && i > 0 && (n.whole.size() - i) % 3 == 0)
            whole.push_back(',');
        whole.push_back(n.whole[i]);
    }
    return QString::fromStdString(whole + (n.fraction.empty() ? "" : "." + n.fraction) +
                                  (n.exponentTyped ? "e" + std::to_string(n.exponent) : ""));
}

} // namespace

// Generated numbers typed on the US and German keyboards (the minus sign of other programs,
// U+2212, among them) over the whole text of the grid's whole-number and number editors and
// spins, under the English and German locales, for a person whose decimal separator is the full
// stop or the comma. Judged by the rule: the cell keeps the text's value, or the editor refuses
// it and stays open, Esc leaving the cell's 41. A value refused: past a double's range, a
// fraction in a whole-number editor, beyond the whole numbers a whole spin holds, more decimals
// than the number spin's cell writes (two), a comma from the person of the comma.
TEST_F(TypedValuesFixture, GeneratedNumbersAreStoredAsTheirValueOrRefused)
{
    grid->GetSpinEditor()->MinFloatValue = grid->GetSpinEditor()->MaxFloatValue = 0; // (no range)
    grid->GetSpinEditor()->MinValue = grid->GetSpinEditor()->MaxValue = 0;
    std::mt19937 random(1217);
    std::vector<GeneratedCellNumber> numbers;
    for (int i = 0; i < 24; ++i)
        numbers.push_back(GenerateCellNumber(random));
    const QLocale saved;
    for (const char person : {'.', ','}) {
        SetPersonDecimalSeparator(person);
        QLocale::setDefault(QLocale(QString::fromLatin1(person == ',' ? "de_DE" : "en_US")));
        for (const char* layout : {"us", "de"}) {
            for (const TEditorType kind : {edSpinEdit, edFloatSpinEdit, edNumeric, edFloat}) {
                const bool whole = kind == edSpinEdit || kind == edNumeric;
                for (const GeneratedCellNumber& n : numbers) {
                    const QString digits = CellNumberDigits(n);
                    const QString sign = n.sign == 0 ? QString() : n.sign == 1 ? QStringLiteral("-") : QString(QChar(0x2212));
                    SCOPED_TRACE("\"" + (sign + digits).toStdString() + "\" in kind " + std::to_string(int(kind)) +
                                 " on " + layout + ", person of \"" + person + "\"");
                    const bool fraction = n.value != std::trunc(n.value) || !n.fraction.empty();
                    const bool refused = n.beyond || (person == ',' && n.grouped) || (whole && fraction) ||
                                         (kind == edSpinEdit && (n.value > INT32_MAX || n.value < INT32_MIN)) ||
                                         (kind == edNumeric && std::fabs(n.value) > 9007199254740992.0) ||
                                         (kind == edFloatSpinEdit && !n.beyond && !HeldAtTwoDecimals(n.value));
                    editor = kind;
                    grid->SetCells(1, 1, "41");
                    Go(1, 1);
                    Burst(QStringLiteral("{F2}{^A}"));
                    if (!sign.isEmpty())
                        Burst(sign);
                    BurstOnLayout(QString::fromLatin1(layout), digits);
                    Burst(QStringLiteral("{Ret}"));
                    EXPECT_EQ(grid->Editing, refused) << "the cell holds " << grid->Cells(1, 1);
                    if (grid->Editing) {
                        Burst(QStringLiteral("{Esc}"));
                        EXPECT_EQ(grid->Cells(1, 1), "41");
                    } else if (!refused) {
                        const double stored = std::strtod(grid->Cells(1, 1).c_str(), nullptr);
                        EXPECT_EQ(stored, n.value) << grid->Cells(1, 1);
                    }
                    EXPECT_FALSE(grid->Editing);
                }
            }
        }
    }
    QLocale::setDefault(saved);
    SetPersonDecimalSeparator(0);
}

// The calculator stores what it calculates or what is typed, never a value rounded to its cell's
// two decimals, and a calculation with no result (a division by zero, an overflow, "%" with no
// number before it) is said and stored nowhere: the editor stays open on it, Esc keeping the
// cell's value. A point typed over the whole display begins the number typed.
TEST_F(TypedValuesFixture, TheCalculatorStoresItsResultOrSaysWhyNot)
{
    struct CalculatorCase {
        const char* name;
        const char* before;
        const char* keys;
        const char* stored; // nullptr: refused and said, the editor open on it
    };
    const CalculatorCase cases[] = {
        {"a point over the whole display", "3.25", "{F2}{^A}.5", "0.50"},
        {"typed on the cell", "3.25", ".5", "0.50"},
        {"two decimals", "7", "{F2}{^A}8.12", "8.12"},
        {"three decimals", "7", "{F2}{^A}8.125", nullptr},
        {"a small number", "7", "{F2}{^A}0.004", nullptr},
        {"a result of three decimals", "7", "{F2}{^A}1/8", nullptr},
        {"a division by zero", "7", "{F2}{^A}5/0", nullptr},
        {"an overflow", "7", "{F2}{^A}1e308*10", nullptr},
        {"a sum", "7", "{F2}{^A}1.5+1.25", "2.75"},
    };
    editor = edCalculatorDropDown;
    auto* calculator = static_cast<TPlusCalculatorDropdown*>(grid->ExternalEditor(edCalculatorDropDown));
    std::vector<String> said;
    calculator->OnRefusedText = [&said](TObject*, const String& why) { said.push_back(why); };
    for (const CalculatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        said.clear();
        grid->SetCells(1, 1, c.before);
        Go(1, 1);
        Burst(QString::fromUtf8(c.keys) + QStringLiteral("{Ret}"));
        if (c.stored) {
            EXPECT_FALSE(grid->Editing);
            EXPECT_EQ(grid->Cells(1, 1), c.stored);
        } else {
            EXPECT_TRUE(grid->Editing) << "stored " << grid->Cells(1, 1);
            EXPECT_FALSE(said.empty());
            if (grid->Editing)
                Burst(QStringLiteral("{Esc}"));
            EXPECT_EQ(grid->Cells(1, 1), c.before);
        }
        EXPECT_FALSE(grid->Editing);
    }
}

// A text pasted over the whole value of a drop-down number field is taken as the number it means
// or refused with a word that names the text pasted, the value kept: the minus sign of other
// programs (U+2212) is a minus, a no-break space between digits (as spreadsheets copy "1 000")
// no separator, and a comma from a person whose decimal separator is the comma none at all.
TEST_F(TypedValuesFixture, APasteIntoADropDownNumberFieldIsItsNumberOrSaidByItsText)
{
    std::vector<String> said;
    auto* number = new TPlusCustomDropDown(&form);
    number->SetEditRule(erFloat);
    number->SetPrecision(2);
    number->SetSigned(true);
    auto* money = new TPlusCustomDropDown(&form);
    money->SetEditRule(erMoney);
    money->SetPrecision(2);
    money->SetSigned(true);
    grid->SetVisible(false);
    const struct {
        const char* utf8;
        double value;      // kRefusedHere: refused
        double fromComma;  // the same for a person whose decimal separator is the comma
    } pastes[] = {
        {"\u22123", -3, -3},
        {"\u22120.25", -0.25, -0.25},
        {"1\u00A0000", kRefusedHere, kRefusedHere},
        {"2,500", 2500, kRefusedHere},
        {"0,125", kRefusedHere, kRefusedHere},
        {"7.5", 7.5, 7.5},
        {"7.125", kRefusedHere, kRefusedHere}, // more decimals than the field's two
        {"abc", kRefusedHere, kRefusedHere},
    };
    for (const char person : {'.', ','}) {
        SetPersonDecimalSeparator(person);
        for (TPlusCustomDropDown* field : {number, money}) {
            field->SetParent(&form);
            field->OnRefusedText = [&said](TObject*, const String& why) { said.push_back(why); };
            for (const auto& p : pastes) {
                SCOPED_TRACE(std::string(p.utf8) + (field == money ? " into the money field" : " into the number field") +
                             " from a person of \"" + person + "\"");
                const double expected = person == ',' ? p.fromComma : p.value;
                field->SetFloatValue(41);
                field->SetFocus();
                Pump();
                field->SelectValue();
                QGuiApplication::clipboard()->setText(QString::fromUtf8(p.utf8));
                said.clear();
                field->Perform(WM_PASTE, 0, 0);
                Burst(QStringLiteral("{Tab}"));
                if (expected == kRefusedHere) {
                    EXPECT_EQ(field->GetFloatValue(), 41);
                    ASSERT_FALSE(said.empty());
                    const String quoted = "\"" + WideToString(Utf8ToWide(p.utf8)) + "\"";
                    const String named = "\"" + TypedNumberText(Utf8ToWide(p.utf8)) + "\"";
                    EXPECT_TRUE(said.front().find(quoted) != String::npos || said.front().find(named) != String::npos)
                        << said.front();
                } else {
                    EXPECT_EQ(field->GetFloatValue(), expected);
                    EXPECT_TRUE(said.empty()) << said.front();
                }
            }
        }
    }
    SetPersonDecimalSeparator(0);
}

// The arrows step from the number typed: one outside the range they step in is said, never
// first brought into it (150 typed over a range of 0 to 100 went to 100 at the Up key); a number
// inside steps as ever.
TEST_F(TypedValuesFixture, TheSpinsArrowsNeverPullATypedNumberIntoTheirRange)
{
    TGridSpin* spin = grid->GetSpinEditor();
    std::vector<String> said;
    spin->OnValueRefused = [&said](TObject*, const String& why) { said.push_back(why); };
    for (const TEditorType kind : {edSpinEdit, edFloatSpinEdit}) {
        SCOPED_TRACE(int(kind));
        editor = kind;
        spin->MinValue = 0;
        spin->MaxValue = 100;
        spin->MinFloatValue = 0;
        spin->MaxFloatValue = 100;
        grid->SetCells(1, 1, "41");
        Go(1, 1);
        said.clear();
        Burst(QStringLiteral("{F2}{^A}150"));
        spin->Perform(WM_KEYDOWN, VK_UP, 0);
        Pump();
        EXPECT_EQ(Trim(spin->Text()), "150");
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("\"150\" is no number here: it lies outside the field's range, 0 to 100", 0), 0u) << said[0];
        Burst(QStringLiteral("{^A}50"));
        spin->Perform(WM_KEYDOWN, VK_UP, 0);
        Pump();
        EXPECT_EQ(spin->FloatValue(), kind == edSpinEdit ? 51 : 50 + spin->IncrementFloat);
        Burst(QStringLiteral("{Esc}"));
        EXPECT_EQ(grid->Cells(1, 1), "41");
    }
}

// A number pasted into the grid's number spin: the minus sign of other programs is a minus and
// the blanks around go; a text with a character no number holds is refused as it is pasted, with
// a word that names it, the spin keeping its text and the cell its value.
TEST_F(TypedValuesFixture, APasteIntoTheNumberSpinIsItsNumberOrRefusedByName)
{
    TGridSpin* spin = grid->GetSpinEditor();
    spin->MinFloatValue = spin->MaxFloatValue = 0; // (no range)
    std::vector<String> said;
    spin->OnValueRefused = [&said](TObject*, const String& why) { said.push_back(why); };
    editor = edFloatSpinEdit;
    const struct {
        const char* utf8;
        const char* stored; // nullptr: refused
        const char* named;  // the text the word names
    } pastes[] = {{"\u22123", "-3.00", ""}, {" 7 ", "7.00", ""}, {"1\u00A0000", nullptr, "\"1\xA0" "000\""}};
    for (const auto& p : pastes) {
        SCOPED_TRACE(p.utf8);
        grid->SetCells(1, 1, "41");
        Go(1, 1);
        said.clear();
        Burst(QStringLiteral("{F2}{^A}"));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(p.utf8));
        spin->Perform(WM_PASTE, 0, 0);
        Burst(QStringLiteral("{Ret}"));
        EXPECT_FALSE(grid->Editing);
        if (p.stored) {
            EXPECT_EQ(grid->Cells(1, 1), p.stored);
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find(p.named), String::npos) << said[0];
            EXPECT_EQ(grid->Cells(1, 1), "41");
        }
    }
}
