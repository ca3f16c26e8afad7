// Numbers made by a seeded generator entered into every number editor of the grid and every
// drop-down field that holds a number, each way a person enters one: typed over the whole value,
// typed after Home or End into the value 41, typed on the numeric keypad, pasted over the whole
// value, after Home or after End; on the US and German keyboards, for a person whose decimal
// separator is the full stop (English locale) or the comma (German locale), typed as a person
// types (each key taken before the next) or as fast as the window system delivers them. Judged
// by a reading written here from the rule of a typed number, apart from the program's: the editor
// holds the value of the text it then shows, or refuses it with a word and keeps 41.
#include "components/grid/dropdowneditors/GridDropDownEditors.h"

#include "components/dropdown/PlusCalculatorDropdown.h"
#include "components/dropdown/PlusDropDown.h"
#include "components/dropdown/PlusTrackBarDropDown.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PlusInplaceEdit.h"
#include "components/grid/asgspin.h"
#include "components/grid/tests/GridEditorsFixture.h"

#include "platform/rtl/TypedNumbers.h"
#include "platform/testing/journey/JourneyKeyboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QWindow>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <regex>
#include <string>
#include <vector>

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace number_table {

// ---------------------------------------------------------------- the rule, read apart

struct RuleReading {
    bool number = false; // false: no number here (by its form, a comma from the comma person,
                         // past a double's range, or other than zero and too small to tell from it)
    double value = 0;
    bool point = false; // a decimal separator stands in it
};

// A text as the rule reads it: blanks around passed over; "-", "+" or a minus sign of other
// programs (U+2212) first; digits not grouped, or grouped by threes with "," after a first group
// of one to three digits not beginning with 0; "." and more digits; "e" or "E", a sign and
// digits. A comma from a person whose decimal separator is the comma is taken in no number.
RuleReading ReadByTheRule(std::string text, char person)
{
    for (size_t at; (at = text.find("\xE2\x88\x92")) != std::string::npos;)
        text.replace(at, 3, "-");
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.erase(0, 1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.pop_back();
    RuleReading r;
    if (person == ',' && text.find(',') != std::string::npos)
        return r;
    static const std::regex form(R"(^[+-]?(?:[1-9][0-9]{0,2}(?:,[0-9]{3})+|[0-9]*)(?:\.[0-9]*)?(?:[eE][+-]?[0-9]+)?$)");
    if (!std::regex_match(text, form))
        return r;
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    if (mantissa.find_first_of("0123456789") == std::string::npos)
        return r;
    std::string plain;
    for (const char c : text)
        if (c != ',' && c != '+')
            plain.push_back(c);
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const double v = strtod_l(plain.c_str(), nullptr, c);
    if (std::isinf(v) || (v == 0 && mantissa.find_first_of("123456789") != std::string::npos))
        return r;
    r.number = true;
    r.value = v;
    r.point = mantissa.find('.') != std::string::npos;
    return r;
}

bool HeldAtTwo(double v)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return std::strtod(buffer, nullptr) == v;
}

// ---------------------------------------------------------------- the generator

// A text of a number as people type or paste it: a sign (none, "-", "+", U+2212), whole digits
// (plain, grouped by threes, or grouped another way: "12,34", "1,0000", "0,125"), 0 to 8
// decimals, an exponent past either end or not; pasted texts may bring blanks around them, a
// no-break space between groups, or a word.
std::string GenerateNumberText(std::mt19937& random, bool pasted)
{
    static const char* const kSigns[] = {"", "", "-", "+", "\xE2\x88\x92"};
    static const char* const kWholes[] = {"0",          "7",          "41",         "150",       "12345",
                                          "2147483647", "2147483648", "3000000000", "9007199254740993",
                                          "9223372036854775808",      "1000000000000000000",   "",
                                          "1,000",      "12,345",     "2,147,483,648", "9,223,372,036,854,775,808",
                                          "12,34",      "1,0000",     "0,125",      "01,000",    "1,5"};
    static const char* const kExponents[] = {"e2", "e-2", "e400", "e-400", "E17", "e+3", "e-330"};
    std::string text = kSigns[random() % std::size(kSigns)];
    text += kWholes[random() % std::size(kWholes)];
    const unsigned decimals = random() % 9;
    if (decimals > 0 || random() % 4 == 0)
        text.push_back('.');
    for (unsigned i = 0; i < decimals; ++i)
        text.push_back(char('0' + random() % 10));
    if (random() % 5 == 0)
        text += kExponents[random() % std::size(kExponents)];
    if (pasted) {
        switch (random() % 8) {
        case 0: text = " " + text + " "; break;
        case 1: text = "1\xC2\xA0" "000"; break; // a no-break space, as spreadsheets copy it
        case 2: text += " kg"; break;
        default: break;
        }
    }
    return text;
}

// ---------------------------------------------------------------- the editors

enum class Rule {
    Float,         // any number
    PositiveFloat, // no negative number
    Whole,         // no decimal separator, a whole number up to 2^53
    PositiveWhole,
    Int32,         // a whole number an int holds
    TwoDecimals,   // a number its two decimals write as itself
    WholeField,    // a drop-down's whole number: no decimal separator, a whole number below 2^63
    Slider,        // a whole number from -1000 to 1000000 (a decimal separator taken: "5.0" is 5)
};

struct Entry {
    const char* name;
    bool grid;        // a cell editor of the grid (else a drop-down field on the form)
    TEditorType kind; // the cell editor's kind
    int field;        // the drop-down field's index
    Rule rule;
    double low = -INFINITY, high = INFINITY; // the editor's range
};

const Entry kEntries[] = {
    {"whole cell", true, edNumeric, 0, Rule::Whole},
    {"positive whole cell", true, edPositiveNumeric, 0, Rule::PositiveWhole},
    {"number cell", true, edFloat, 0, Rule::Float},
    {"positive number cell", true, edPositiveFloat, 0, Rule::PositiveFloat},
    {"whole cell with a button", true, edNumericEditBtn, 0, Rule::Whole},
    {"number cell with a button", true, edFloatEditBtn, 0, Rule::Float},
    {"whole spin cell", true, edSpinEdit, 0, Rule::Int32},
    {"number spin cell", true, edFloatSpinEdit, 0, Rule::TwoDecimals, -1e6, 1e6},
    {"track bar cell", true, edTrackbarDropDown, 0, Rule::Slider, -1000, 1e6},
    {"number field", false, edNone, 0, Rule::TwoDecimals},
    {"whole-number field", false, edNone, 1, Rule::WholeField},
    {"money field", false, edNone, 2, Rule::TwoDecimals},
    {"whole spin", false, edNone, 4, Rule::Int32, -1e6, 1e6},
    {"track bar", false, edNone, 5, Rule::Int32, -1000, 1e6}, // (its text typed: a whole number as the
                                                             // whole-number field's, "5.0" none)
};

// What the entry holds for the text it shows: the value, or refused (false).
bool HeldByTheRule(const Entry& e, const RuleReading& r, double& value)
{
    if (!r.number)
        return false;
    const double v = r.value;
    value = v;
    const bool whole = !r.point && v == std::trunc(v);
    bool held = true;
    switch (e.rule) {
    case Rule::Float: break;
    case Rule::PositiveFloat: held = !(v < 0); break;
    case Rule::Whole: held = whole && std::fabs(v) <= 9007199254740992.0; break;
    case Rule::PositiveWhole: held = whole && std::fabs(v) <= 9007199254740992.0 && !(v < 0); break;
    case Rule::Int32: held = whole && v >= INT32_MIN && v <= INT32_MAX; break;
    case Rule::TwoDecimals: held = HeldAtTwo(v); break;
    case Rule::WholeField: held = whole && std::fabs(v) < 9223372036854775808.0; break;
    case Rule::Slider: held = v == std::trunc(v); break;
    }
    return held && v >= e.low && v <= e.high;
}

// The text a drop-down field of a signed number shows once <typed> is typed at <caret> into
// <value>, nothing selected: the minus key (U+2212 too) toggles the sign in front of the value
// wherever the caret stands, but after the exponent's letter; every other character goes in.
std::string TypedWithTheSignKey(std::string value, size_t caret, std::string typed)
{
    for (size_t at; (at = typed.find("\xE2\x88\x92")) != std::string::npos;)
        typed.replace(at, 3, "-");
    for (const char c : typed) {
        const bool afterExponent = caret > 0 && (value[caret - 1] == 'e' || value[caret - 1] == 'E');
        if (c != '-' || afterExponent) {
            value.insert(caret++, 1, c);
        } else if (const size_t sign = value.find('-'); sign != std::string::npos) {
            value.erase(sign, 1);
            caret = caret > 0 ? caret - 1 : 0;
        } else {
            value.insert(0, 1, '-');
            ++caret;
        }
    }
    return value;
}

enum class Way { Over, AfterHome, AfterEnd, Keypad, PastedOver, PastedAfterHome, PastedAfterEnd };
const char* const kWayNames[] = {"typed over the value", "typed after Home", "typed after End", "typed on the keypad",
                                 "pasted over the value", "pasted after Home", "pasted after End"};

struct NumberTableFixture : GridEditFixture {
    NumberTableFixture()
    {
        RegisterGridDropDownEditors();
        grid->OnCellValidate = nullptr;
        grid->SetOptions(grid->Options() - TGridOptions{goTabs});
        TGridSpin* spin = grid->GetSpinEditor();
        spin->MinValue = spin->MaxValue = 0; // (no range: an int's)
        spin->MinFloatValue = -1e6;
        spin->MaxFloatValue = 1e6;
        auto* slider = static_cast<TPlusTrackBarDropDown*>(grid->ExternalEditor(edTrackbarDropDown));
        slider->SetMin(-1000);
        slider->SetMax(1000000);

        number = new TPlusCustomDropDown(&form);
        number->SetEditRule(erFloat);
        number->SetPrecision(2);
        number->SetSigned(true);
        whole = new TPlusCustomDropDown(&form);
        whole->SetEditRule(erInteger);
        whole->SetSigned(true);
        money = new TPlusCustomDropDown(&form);
        money->SetEditRule(erMoney);
        money->SetPrecision(2);
        money->SetSigned(true);
        numberSpin = new TPsgSpinEdit(&form);
        numberSpin->SetSpinType(sptFloat);
        numberSpin->SetPrecision(2);
        numberSpin->MinFloatValue = numberSpin->MaxFloatValue = 0; // (no range)
        wholeSpin = new TPsgSpinEdit(&form);
        wholeSpin->MinValue = -1000000;
        wholeSpin->MaxValue = 1000000;
        track = new TPlusTrackBarDropDown(&form);
        track->SetMin(-1000);
        track->SetMax(1000000);
        track->SetEditorEnabled(true); // (its text typed: else it is moved by its keys and slider alone)
        next = new TPsgSpinEdit(&form);
        int top = 0;
        for (TCustomEdit* f : Fields()) {
            f->SetParent(&form);
            f->SetBounds(10, top += 28, 120, 24);
            f->SetVisible(false);
        }
        next->SetParent(&form);
        next->SetBounds(200, 10, 120, 24);
        auto hear = [this](TObject*, const String& why) { said.push_back(why); };
        for (TPlusCustomDropDown* d : {number, whole, money, static_cast<TPlusCustomDropDown*>(track)})
            d->OnRefusedText = hear;
        for (TPsgSpinEdit* s : {numberSpin, wholeSpin})
            s->OnValueRefused = hear;
    }
    std::vector<TCustomEdit*> Fields() { return {number, whole, money, numberSpin, wholeSpin, track}; }

    // The keys of <text> on <layout> as the window system sends them; on the keypad, its digits,
    // decimal key (which types "," on the German keypad), "-" and "+"; U+2212 as a character of
    // its own. A person's pace takes each character's keys before the next.
    void Type(const QString& layout, const QString& text, bool keypad, bool paced)
    {
        QWindow* window = form.Host()->windowHandle();
        ASSERT_NE(window, nullptr);
        auto send = [window](int key, Qt::KeyboardModifiers mods, const QString& t) {
            qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, t, false, 1);
            qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, t, false, 1);
        };
        for (const char32_t c : text.toUcs4()) {
            if (c == 0x2212)
                send(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x2212)));
            else if (keypad && c >= '0' && c <= '9')
                send(Qt::Key_0 + int(c - '0'), Qt::KeypadModifier, QString(QChar(c)));
            else if (keypad && c == '.')
                send(layout == QLatin1String("de") ? Qt::Key_Comma : Qt::Key_Period, Qt::KeypadModifier,
                     layout == QLatin1String("de") ? QStringLiteral(",") : QStringLiteral("."));
            else if (keypad && (c == '-' || c == '+'))
                send(c == '-' ? Qt::Key_Minus : Qt::Key_Plus, Qt::KeypadModifier, QString(QChar(c)));
            else
                for (const journey::KeyStroke& k : journey::TypedKeys(layout, c))
                    qt_handleKeyEvent(window, k.type, k.key, k.modifiers, k.text, false, 1);
            if (paced)
                QApplication::processEvents();
        }
        Pump();
    }
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QWindow* window = form.Host()->windowHandle();
        qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, text, false, 1);
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, text, false, 1);
        Pump();
    }
    static void ForgetBalloon(TCustomEdit* e)
    {
        EDITBALLOONTIP tip;
        tip.pszTitle = "";
        tip.pszText = "";
        tip.ttiIcon = 0;
        e->Perform(EM_SHOWBALLOONTIP, 0, LPARAM(&tip));
        e->Perform(EM_HIDEBALLOONTIP, 0, 0);
    }
    TCustomEdit* CellEditor(TEditorType kind)
    {
        switch (kind) {
        case edNumericEditBtn:
        case edFloatEditBtn: return grid->EditBtnEditor();
        case edSpinEdit:
        case edFloatSpinEdit: return grid->GetSpinEditor();
        case edTrackbarDropDown: return dynamic_cast<TCustomEdit*>(grid->ExternalEditor(kind));
        default: return grid->GetInplaceEditor();
        }
    }
    double FieldValue(int field)
    {
        switch (field) {
        case 0: return number->GetFloatValue();
        case 1: return whole->GetFloatValue();
        case 2: return money->GetFloatValue();
        case 3: return numberSpin->FloatValue();
        case 4: return wholeSpin->Value();
        default: return track->Position();
        }
    }
    void SetField41(int field)
    {
        switch (field) {
        case 0: number->SetFloatValue(41); break;
        case 1: whole->SetIntValue(41); break;
        case 2: money->SetFloatValue(41); break;
        case 3: numberSpin->SetFloatValue(41); break;
        case 4: wholeSpin->SetValue(41); break;
        default: track->SetPosition(41); track->SetText("41"); break;
        }
    }

    // Enters <text> into the entry holding 41 the way given and ends the edit (Return in a cell,
    // Tab out of a field). True when the entry then holds the text's value by the rule, or
    // refused it with a word and holds 41; else a failure is added.
    void EnterAndJudge(const Entry& e, Way way, const std::string& text, const QString& layout, char person, bool paced)
    {
        const QString typed = QString::fromUtf8(text);
        const bool pasted = way >= Way::PastedOver;
        TCustomEdit* edit = nullptr;
        if (e.grid) {
            editor = e.kind;
            grid->SetCells(1, 1, "41");
            grid->SetFocus();
            Go(1, 1);
            Press(Qt::Key_F2);
            if (!grid->Editing) {
                ADD_FAILURE() << "no editor";
                return;
            }
            edit = CellEditor(e.kind);
        } else {
            SetField41(e.field);
            edit = Fields()[size_t(e.field)];
            edit->SetVisible(true);
            edit->SetFocus();
            Pump();
        }
        // the text the editor shows once it is entered: the blanks around a paste go
        std::string entered = text;
        if (pasted) {
            while (!entered.empty() && static_cast<unsigned char>(entered.front()) <= ' ')
                entered.erase(0, 1);
            while (!entered.empty() && static_cast<unsigned char>(entered.back()) <= ' ')
                entered.pop_back();
        }
        const std::string before = edit->Text(); // 41 as the editor writes it ("41.00")
        std::string shown = entered;
        if (way == Way::AfterHome || way == Way::PastedAfterHome)
            shown = entered + before;
        else if (way == Way::AfterEnd || way == Way::PastedAfterEnd)
            shown = before + entered;
        const bool dropDown = e.grid ? e.kind == edTrackbarDropDown : e.field <= 2 || e.field == 5;
        if (dropDown && (way == Way::AfterHome || way == Way::AfterEnd))
            shown = TypedWithTheSignKey(before, way == Way::AfterHome ? 0 : before.size(), entered);
        double expected = 0;
        // (blanks alone pasted are no number: refused)
        const bool held = !(pasted && entered.empty()) && HeldByTheRule(e, ReadByTheRule(shown, person), expected);
        SCOPED_TRACE("\"" + text + "\" " + kWayNames[int(way)] + " into the " + e.name + " on " + layout.toStdString() +
                     (paced ? " at a person's pace" : " at once") + ", person of \"" + person + "\" (then \"" +
                     shown + "\", " + (held ? "held" : "refused") + ")");
        ForgetBalloon(edit);
        said.clear();
        if (way == Way::AfterHome || way == Way::PastedAfterHome)
            Press(Qt::Key_Home);
        else if (way == Way::AfterEnd || way == Way::PastedAfterEnd)
            Press(Qt::Key_End);
        else
            Press(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
        if (pasted) {
            QGuiApplication::clipboard()->setText(typed);
            edit->Perform(WM_PASTE, 0, 0);
            Pump();
        } else {
            Type(layout, typed, way == Way::Keypad, paced);
        }
        const bool refusedAtOnce = !edit->Balloon().Text.empty() || !said.empty();
        if (e.grid) {
            Press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            const bool open = grid->Editing;
            const bool saidIt = refusedAtOnce || !edit->Balloon().Text.empty() || !said.empty();
            if (open)
                Press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            if (grid->Editing) {
                ADD_FAILURE() << "still editing after Esc";
                grid->HideInplaceEditor();
            }
            const std::string cell = grid->Cells(1, 1);
            if (!held) {
                EXPECT_TRUE(open || refusedAtOnce) << "stored " << cell;
                EXPECT_EQ(cell, "41");
                EXPECT_TRUE(saidIt) << "refused without a word";
            } else {
                EXPECT_FALSE(open) << edit->Balloon().Text;
                static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
                char* end = nullptr;
                const double stored = strtod_l(cell.c_str(), &end, c);
                EXPECT_TRUE(end && *end == 0 && !cell.empty()) << "the cell holds \"" << cell << "\"";
                EXPECT_EQ(stored, expected) << "the cell holds \"" << cell << "\"";
                EXPECT_FALSE(refusedAtOnce) << edit->Balloon().Text;
            }
            grid->SetFocus();
            Pump();
        } else {
            Press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            const bool saidIt = refusedAtOnce || !said.empty() || !edit->Balloon().Text.empty();
            if (edit->Focused()) {
                // (kept as typed to be put right: Esc puts back the value held)
                Press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
                next->SetFocus();
                Pump();
            }
            const double value = FieldValue(e.field);
            if (!held) {
                EXPECT_EQ(value, 41);
                EXPECT_TRUE(saidIt) << "refused without a word";
            } else {
                EXPECT_EQ(value, expected) << edit->Text();
                EXPECT_FALSE(saidIt) << (said.empty() ? edit->Balloon().Text : said.front());
            }
            edit->SetVisible(false);
        }
    }

    TPlusCustomDropDown* number = nullptr;
    TPlusCustomDropDown* whole = nullptr;
    TPlusCustomDropDown* money = nullptr;
    TPsgSpinEdit* numberSpin = nullptr;
    TPsgSpinEdit* wholeSpin = nullptr;
    TPlusTrackBarDropDown* track = nullptr;
    TPsgSpinEdit* next = nullptr;
    std::vector<String> said;
};

} // namespace number_table

using number_table::NumberTableFixture;

TEST_F(NumberTableFixture, EveryNumberEditorHoldsTheValueOfTheTextOrRefusesItWithAWord)
{
    using namespace number_table;
    std::mt19937 random(120);
    const QLocale saved;
    const int perCombination = 3;
    for (const char person : {'.', ','}) {
        SetPersonDecimalSeparator(person);
        QLocale::setDefault(QLocale(QString::fromLatin1(person == ',' ? "de_DE" : "en_US")));
        for (const char* layout : {"us", "de"}) {
            for (const Entry& e : kEntries) {
                for (int w = 0; w <= int(Way::PastedAfterEnd); ++w) {
                    const Way way = Way(w);
                    for (int i = 0; i < perCombination; ++i) {
                        std::string text;
                        while (text.empty()) // (nothing typed is no entry)
                            text = GenerateNumberText(random, way >= Way::PastedOver);
                        EnterAndJudge(e, way, text, QString::fromLatin1(layout), person, random() % 2 == 0);
                        if (HasFailure() && ::testing::Test::HasFatalFailure())
                            return;
                    }
                }
            }
        }
    }
    QLocale::setDefault(saved);
    SetPersonDecimalSeparator(0);
}
