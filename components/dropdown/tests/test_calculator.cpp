// The calculator drop-down: key sequences on the panel, typing in the edit, errors.
#include "components/dropdown/PlusCalculatorDropdown.h"

#include "platform/framework/Forms.h"

#include <gtest/gtest.h>

namespace {

// One character per key: digits, + - * / = % . , '~' sign, 'C' clear, 'B' back,
// 'S' memory store, 'R' recall, 'P' memory add, 'Z' memory clear, 'Q' square root, 'I' 1/x.
int CodeOf(char k)
{
    // A digit key's code is the digit itself, so '7' gives 7; the other keys need the table below.
    if (k >= '0' && k <= '9')
        return k - '0';
    switch (k) {
    case '+': return 10;
    case '-': return 11;
    case '*': return 12;
    case '/': return 13;
    case '~': return 14;
    case '.': return 15;
    case 'C': return 16;
    case '=': return 17;
    case '%': return 18;
    case 'B': return 31;
    case 'Z': return 33;
    case 'R': return 34;
    case 'S': return 35;
    case 'P': return 36;
    case 'Q': return 37;
    case 'I': return 38;
    // ADD_FAILURE does not stop the test, so -1 still goes on to PressKey after a mistyped key.
    default: ADD_FAILURE() << "no key " << k; return -1;
    }
}

// A calculator on a form of its own, fresh for each test, so memory and pending operations don't
// carry over. The form is declared first because the initialiser of c uses it.
struct Calc {
    TForm* form = New<TForm>(nullptr);
    TPlusCalculatorDropdown* c = new TPlusCalculatorDropdown(form);
    Calc() { c->SetParent(form); }
    ~Calc() { delete form; }
    // Presses keys by code, going round both the panel's mouse handling and the edit's character
    // handling.
    void Keys(const String& keys)
    {
        for (char k : keys)
            c->PressKey(CodeOf(k));
    }
    // Sends each character to the edit as a WM_CHAR message, handled before Perform returns. The
    // cast to uint8_t keeps a character above 127 from being sign-extended in WPARAM.
    void Type(const String& chars)
    {
        for (char ch : chars)
            c->Perform(WM_CHAR, WPARAM(uint8_t(ch)), 0);
    }
};

struct SequenceCase {
    const char* name;
    String keys;
    String display;
};

class CalculatorKeys : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(CalculatorKeys, ShowTheResult)
{
    Calc k;
    k.Keys(GetParam().keys);
    EXPECT_EQ(k.c->GetText(), GetParam().display);
}

// Operators apply from left to right: 2+3*4= is 5 * 4 = 20, and 9-3/4= is 6 / 4 = 1.5. Percent
// turns the entry into a share of the running value, so 200+10% shows 20 and the equals key then
// adds it to 200. A second decimal key adds tenths again: 1.5 + 0.2 = 1.7. Case names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CalculatorKeys,
    ::testing::Values(SequenceCase{"NoPrecedence", "2+3*4=", "20.00"},
                      SequenceCase{"DivisionByZero", "7/0=", "Error"},
                      SequenceCase{"ErrorReadsAsZeroAfterwards", "7/0=+5=", "5.00"},
                      SequenceCase{"PercentOfTheRunningValue", "200+10%", "20.00"},
                      SequenceCase{"PercentThenEquals", "200+10%=", "220.00"},
                      SequenceCase{"DecimalKey", "1.5", "1.50"},
                      SequenceCase{"SecondDecimalKeyCountsTenthsAgain", "1.5.2", "1.70"},
                      SequenceCase{"MemoryStoreClearRecall", "12.5SCR", "12.50"},
                      SequenceCase{"MemoryAdd", "12.5SC3PR", "15.50"},
                      SequenceCase{"MemoryClear", "12.5SZR", "0.00"},
                      SequenceCase{"ChangeSign", "4~", "-4.00"},
                      SequenceCase{"ChangeSignBack", "4~~", "4.00"},
                      SequenceCase{"RootOfNegativeIsError", "4~Q", "Error"},
                      SequenceCase{"Root", "9Q", "3.00"},
                      SequenceCase{"ReciprocalOfZeroIsError", "0I", "Error"},
                      SequenceCase{"Reciprocal", "4I", "0.25"},
                      SequenceCase{"BackRemovesTheLastDigit", "123B", "12.00"},
                      SequenceCase{"ClearForgetsThePendingOperation", "5+3C2=", "2.00"},
                      SequenceCase{"SubtractAndDivide", "9-3/4=", "1.50"}),
    [](const auto& info) { return String(info.param.name); });

TEST(Calculator, OverflowIsAnErrorNotInfinity)
{
    Calc k;
    // The operands are set directly, as keying them would take 301 digits each. Their product,
    // 1e600, is beyond the range of a double, which ends near 1.8e308.
    k.c->SetFloatValue(1e300);
    k.Keys("*");
    k.c->SetFloatValue(1e300);
    k.Keys("=");
    EXPECT_EQ(k.c->GetText(), "Error");
    k.Keys("+2=");
    EXPECT_EQ(k.c->GetText(), "2.00") << "the running value went back to 0";
}

TEST(Calculator, DivisionByZeroResetsTheRunningValue)
{
    Calc k;
    k.Keys("8/0");
    // Finishes the sum without the equals key. A pending operation of -1 means none is waiting,
    // and the next sum starts from 0, giving 0 + 1.
    k.c->CompleteCalculation();
    EXPECT_EQ(k.c->GetText(), "Error");
    EXPECT_EQ(k.c->PendingOperation(), -1);
    k.Keys("+1=");
    EXPECT_EQ(k.c->GetText(), "1.00");
}

TEST(Calculator, AFullDisplayTakesNoMoreDigits)
{
    Calc k;
    k.Keys("1");
    ASSERT_EQ(k.c->GetText(), "1.00");
    // "1.00" already fills four characters, so the limit is set only after the first key.
    k.c->SetMaxLength(4);
    // Cleared here so that the last check speaks only for the refused keys: a digit, the decimal
    // point and the sign.
    k.c->SetValueModified(false);
    k.Keys("2.~");
    EXPECT_EQ(k.c->GetText(), "1.00");
    EXPECT_FALSE(k.c->ValueModified());
}

TEST(Calculator, ThousandSeparatorsShowAndAreRead)
{
    Calc k;
    k.c->SetShowThousandSeparator(true);
    k.c->SetFloatValue(1234.5);
    EXPECT_EQ(k.c->GetText(), "1,234.50");
    // Storing reads the value back from the shown "1,234.50", so the memory check below fails if
    // the comma ends the number early. The sum then gives 1234.5 + 1.
    k.Keys("S+1=");
    EXPECT_EQ(k.c->GetText(), "1,235.50");
    EXPECT_DOUBLE_EQ(k.c->Memory(), 1234.5);
}

TEST(Calculator, TypingOperatorsInTheClosedEdit)
{
    Calc k;
    // a number being typed shows as typed (shown as "5.00" at once, the decimal point typed next
    // was taken for the display's own and lost: "7.25" went on as 725)
    k.Type("5");
    EXPECT_EQ(k.c->GetText(), "5");
    k.Type("+");
    EXPECT_EQ(k.c->GetText(), "5.00") << "the operator is not inserted";
    // Plus is operation 0, so 0 here means an addition is waiting, not that there is none.
    EXPECT_EQ(k.c->PendingOperation(), 0);
    k.Type("3.25");
    EXPECT_EQ(k.c->GetText(), "3.25");
    k.Type("=");
    EXPECT_EQ(k.c->GetText(), "8.25");
    // A typed lower-case c clears the 8.25, and the 3 starts a new number, shown as typed until an
    // operator formats it.
    k.Type("c3");
    EXPECT_EQ(k.c->GetText(), "3");
    k.Type("+5=");
    EXPECT_EQ(k.c->GetText(), "8.00");
    k.Type("x");
    EXPECT_EQ(k.c->GetText(), "8.00") << "letters are dropped";
    k.Type("c");
    EXPECT_EQ(k.c->GetText(), "0.00");
}

TEST(Calculator, PanelKeysAndLayout)
{
    Calc k;
    TCustomButtonPanel* p = k.c->ButtonPanel();
    ASSERT_NE(p, nullptr);
    // Fatal on purpose: the items below are fetched by fixed index, up to 24. These indexes are
    // places in the panel's list, not key codes: five is item 13 but has code 5.
    ASSERT_EQ(p->Buttons()->Count(), 28);
    p->SetBounds(0, 0, 230, 150);
    p->LayoutButtons();
    const TRect area = p->GetButtonArea();
    // Repeats the panel's whole-number division, so an area 230 wide gives keys of 222 / 6 = 37.
    // Neighbouring digit keys then start 36 apart, overlapping by one pixel.
    const int W = (area.Width() - 8) / 6, H = (area.Height() - 4) / 5;
    TButtonItem* seven = p->Buttons()->Items(11);
    TButtonItem* memory = p->Buttons()->Items(4);
    EXPECT_EQ(seven->Caption, "7");
    EXPECT_EQ(seven->Left, memory->Left + W + 4) << "the memory column stands 4 pixels apart";
    EXPECT_EQ(p->Buttons()->Items(12)->Left, seven->Left + W - 1) << "digit columns share a border";
    EXPECT_EQ(p->Buttons()->Items(10)->Top, seven->Top + H - 1);
    TButtonItem* equals = p->Buttons()->Items(24);
    TButtonItem* clear = p->Buttons()->Items(3);
    EXPECT_EQ(clear->Caption, "C");
    EXPECT_EQ(clear->Left + clear->Width, equals->Left + equals->Width) << "C ends at the last column";
    // Two pixels in from the corner keeps the point off the border shared with a neighbour.
    EXPECT_EQ(p->ButtonAtPos(seven->Left + 2, seven->Top + 2), 11);
    // a click on key 13 (five) goes through the panel's click event
    const TButtonItem* five = p->Buttons()->Items(13);
    // The position travels packed in LPARAM, so the real mouse cursor plays no part.
    p->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(five->Left + 3, five->Top + 3));
    p->Perform(WM_LBUTTONUP, 0, MAKELPARAM(five->Left + 3, five->Top + 3));
    EXPECT_EQ(k.c->GetText(), "5.00");
    // pressed on five, released on six: no click, nothing stays pressed
    const TButtonItem* six = p->Buttons()->Items(18);
    p->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(five->Left + 3, five->Top + 3));
    p->Perform(WM_LBUTTONUP, 0, MAKELPARAM(six->Left + 3, six->Top + 3));
    // Digits append to the entry, so a click counted for either key would have shown 55.00 or
    // 56.00.
    EXPECT_EQ(k.c->GetText(), "5.00");
    EXPECT_EQ(p->PressedIndex(), -1);
    // a disabled key never becomes hot or pressed
    p->Buttons()->Items(18)->Enabled = false;
    // The pointer is tried before the button, as hot and pressed are tracked separately; -1 means
    // no key in both.
    p->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(six->Left + 3, six->Top + 3));
    EXPECT_EQ(p->HotIndex(), -1);
    p->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(six->Left + 3, six->Top + 3));
    EXPECT_EQ(p->PressedIndex(), -1);
}

} // namespace
