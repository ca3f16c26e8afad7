#include "components/dropdown/PlusDropDown.h"

#include "components/grid/TextRoutines.h"

#include "platform/rtl/TypedNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

char DecSep() { return FormatSettings().DecimalSeparator; }
char ThouSep() { return FormatSettings().ThousandSeparator; }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool Contains(const String& s, char ch) { return s.find(ch) != String::npos; }
constexpr char kBackspace = '\b';

// Why a whole-number field does not hold the number x read from text; empty when it does. Its
// range is the one a 64-bit whole number holds either way round.
String WholeNumberWhy(const String& text, double x)
{
    if (Contains(text, DecSep()) || x != std::trunc(x))
        return "this field takes whole numbers only, and \"" + String(1, DecSep()) + "\" is the decimal separator";
    if (!(std::fabs(x) < 9223372036854775808.0))
        return String("this field holds whole numbers from -9223372036854775807 to 9223372036854775807");
    return String();
}

String FormatPrecision(double x, int precision, char type)
{
    if (precision < 0)
        return Format("%g", {x});
    return Format("%." + IntToStr(precision) + String(1, type), {x});
}

// digits grouped by three with the thousand separator ("1234567" -> "1,234,567")
String GroupThousands(const String& digits)
{
    String out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ThouSep();
        out += digits[i];
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- free routines

int ClassifyNumberText(const String& s)
{
    if (s.empty())
        return 2;
    bool integer = true, decimal = true, hex = true;
    int decimals = 0, signs = 0;
    int lastThousand = -1; // 1-based position of the previous thousand separator
    const char ds = DecSep(), ts = ThouSep();
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        const char ch = s[i];
        const bool digit = IsDigit(ch);
        if (!(digit || ch == '-'))
            integer = false;
        if (!(digit || ch == ',' || ch == '-' || ch == '.'))
            decimal = false;
        if (ch == ts) {
            if (i + 1 - lastThousand < 3)
                decimal = false;
            lastThousand = i + 1;
        }
        if (!(digit || ch == '-' || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f')))
            hex = false;
        if (ch == ds)
            ++decimals;
        if (ch == '-')
            ++signs;
    }
    int result = (hex && !integer) ? 5 : integer ? 0 : decimal ? 1 : 2;
    if (signs > 1 || decimals > 1)
        result = 2;
    return result;
}

String StripThousandSeparators(const String& s)
{
    String out;
    for (char ch : s)
        if (ch != ThouSep())
            out += ch;
    return out;
}

int HexDigitValue(char ch)
{
    if (IsDigit(ch))
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return 0;
}

int64_t HexToInt(const String& s)
{
    // wraps like the machine word instead of overflowing; a '-' in front negates the value
    uint64_t result = 0;
    const bool negative = !s.empty() && s[0] == '-';
    for (char ch : s)
        result = result * 16 + static_cast<uint64_t>(HexDigitValue(ch));
    return static_cast<int64_t>(negative ? 0 - result : result);
}

bool IsRangeSeparator(char ch) { return ch == ',' || ch == '-' || ch == ';'; }

double TextToFloat(const String& s)
{
    // read as a typed number: a text that is none (a comma grouping nothing) is 0, never the
    // number its digits would make without the separator
    double value = 0;
    // (the field's own text: a comma of a person whose decimal separator is the comma is refused
    // as it is typed or pasted, and the money field's grouping is its own)
    if (ReadTypedNumber(s, value, nullptr, ProgramNumberSeparators()) != NumberRead::Ok)
        return 0;
    return value;
}

// ---------------------------------------------------------------- value text

String TDropDownValueText::GetText() const
{
    String s = EditText;
    if (!TextPrefix.empty() && s.compare(0, TextPrefix.size(), TextPrefix) == 0)
        s.erase(0, TextPrefix.size());
    if (!TextSuffix.empty())
        s.erase(s.size() - std::min(s.size(), TextSuffix.size()));
    return s;
}

void TDropDownValueText::SetText(const String& value)
{
    String v = value;
    if (v.empty() && (IsNumericRule() || EditRule == erHex))
        v = "0";
    if (Precision > 0 && !v.empty() && v != "Error") {
        if (EditRule == erMoney)
            v = FormatPrecision(TextToFloat(v), Precision, 'n');
        else if (EditRule == erFloat)
            v = FormatPrecision(TextToFloat(v), Precision, 'f');
    }
    if (EditRule == erHex)
        v = UpperCase(v);
    EditText = TextPrefix + v + TextSuffix;
    SelStart = SelLength = 0; // a new text puts the caret at the start, as the edit does
    CaretAtStart = false;
    lastSet_ = v;
    Modified = false;
    typed_ = false;
    thousandTyped_ = false;
    commaTyped_ = false;
    NoteHeldNumber();
}

bool TDropDownValueText::HoldsNoNumber() const { return !NoNumberWhy().empty(); }

bool TDropDownValueText::RestoreHeldNumber()
{
    if (!HoldsNoNumber())
        return false;
    SetText(heldText_);
    return true;
}

void TDropDownValueText::NoteHeldNumber()
{
    if (!HoldsNoNumber()) {
        heldNumber_ = GetFloatValue();
        heldText_ = GetText();
    }
}

void TDropDownValueText::SetTextDirect(const String& text)
{
    EditText = text;
    SelStart = SelLength = 0;
    typed_ = false;
}

void TDropDownValueText::SetValueKeepAffixes(const String& value)
{
    EditText = TextPrefix + value + TextSuffix;
    SelStart = SelLength = 0;
}

double TDropDownValueText::GetFloatValue() const
{
    String v = GetText();
    switch (EditRule) {
    case erText: {
        double x = 0;
        return ReadTypedNumber(v, x, nullptr, TNumberSeparators{}) == NumberRead::Ok ? x : 0;
    }
    case erInteger:
    case erFloat:
    case erMoney:
        // the text read whole; while it is none of the field's numbers ("2,5", "1e5x"), the
        // number held before it, never one its characters would make with some dropped
        if (HoldsNoNumber())
            return heldNumber_;
        return TextToFloat(v);
    case erHex:
        return static_cast<double>(HexToInt(v));
    default:
        return 0;
    }
}

void TDropDownValueText::SetFloatValue(double x)
{
    switch (EditRule) {
    case erText:
    case erFloat:
        SetText(FormatPrecision(x, Precision, 'f'));
        break;
    case erInteger: {
        // An integer value is shown as its digits only: a formatted text with grouping,
        // decimals or an exponent would be refused by the integer rule itself.
        const double r = std::round(x);
        const double limit = 9.2e18;
        SetText(IntToStr(static_cast<int64_t>(std::clamp(std::isfinite(r) ? r : 0.0, -limit, limit))));
        break;
    }
    case erMoney: {
        // the money text is regrouped from its digits, so it never takes an exponent form
        String text = FormatPrecision(x, Precision, 'f');
        if (text.find_first_of("Ee") != String::npos) {
            char digits[400];
            std::snprintf(digits, sizeof digits, "%.0f", std::isfinite(x) ? x : 0.0);
            text = digits;
        }
        SetText(text);
        ApplyThousandSeparators();
        break;
    }
        break;
    case erHex: {
        const double t = std::trunc(x);
        SetText(IntToHex(static_cast<int64_t>(std::isfinite(t) ? std::clamp(t, -9.2e18, 9.2e18) : 0.0), 0));
        break;
    }
    default:
        break;
    }
    Modified = true;
}

void TDropDownValueText::SetIntValue(int64_t n)
{
    switch (EditRule) {
    case erInteger:
    case erFloat:
        SetText(IntToStr(n));
        break;
    case erMoney:
        SetText(IntToStr(n));
        ApplyThousandSeparators();
        break;
    case erHex:
        SetText(IntToHex(n, 0));
        break;
    default:
        break;
    }
    Modified = true;
}

void TDropDownValueText::SetEditRule(TDropDownEditRule rule)
{
    if (rule == EditRule)
        return;
    EditRule = rule;
    const int k = ClassifyNumberText(GetText());
    if (rule == erInteger && k != 0)
        SetIntValue(0);
    else if ((rule == erFloat || rule == erMoney) && k > 1)
        SetFloatValue(0);
    else if (rule == erHex && k != 0 && k != 5)
        SetIntValue(0);
}

void TDropDownValueText::SetPrecision(int value)
{
    if (value == Precision || !(EditRule == erText || EditRule == erFloat || EditRule == erMoney))
        return;
    Precision = value;
    if (ClassifyNumberText(GetText()) > 1)
        SetFloatValue(0);
    else
        SetFloatValue(GetFloatValue());
}

void TDropDownValueText::Select(int anchor, int caret)
{
    SelStart = std::min(anchor, caret);
    SelLength = std::abs(caret - anchor);
    CaretAtStart = caret < anchor;
}

void TDropDownValueText::SelectValue()
{
    SelStart = static_cast<int>(TextPrefix.size());
    SelLength = static_cast<int>(GetText().size());
    CaretAtStart = false;
}

void TDropDownValueText::CaretToDecimals()
{
    const int p = Pos(String(1, DecSep()), GetText());
    SelStart = static_cast<int>(TextPrefix.size()) + p;
    SelLength = 0;
}

void TDropDownValueText::CaretBeforeDecimals()
{
    const int p = Pos(String(1, DecSep()), GetText());
    SelStart = static_cast<int>(TextPrefix.size()) + (p > 0 ? p - 1 : 0);
    SelLength = 0;
}

void TDropDownValueText::ApplyThousandSeparators()
{
    String value = GetText();
    if (value.empty())
        return;
    const int l0 = static_cast<int>(value.size());
    const int c0 = SelStart;
    String sign;
    if (value[0] == '-') {
        sign = "-";
        value.erase(0, 1);
    }
    const size_t dp = value.find(DecSep());
    const String fraction = dp == String::npos ? String() : value.substr(dp, 255);
    // The integer part is regrouped from its own digits, so long values keep every digit
    // (a round trip through a floating-point number would change digits past the 15th).
    String digits;
    for (char ch : value.substr(0, dp))
        if (IsDigit(ch))
            digits += ch;
    const size_t firstNonZero = digits.find_first_not_of('0');
    digits = firstNonZero == String::npos ? String("0") : digits.substr(firstNonZero);
    const String integerPart = AutoThousands ? GroupThousands(digits) : digits;
    SetValueKeepAffixes(sign + integerPart + fraction);
    SelStart = std::max(0, c0 + static_cast<int>(GetText().size()) - l0);
    SelLength = 0;
}

int TDropDownValueText::IntegerPartEnd(const String& s) const
{
    const String t = StripThousandSeparators(s);
    const int p = Pos(String(1, DecSep()), t);
    int end = p > 0 ? p : static_cast<int>(t.size()) + 1;
    if (Signed && IsNumericRule() && Contains(t, '-'))
        --end;
    return end;
}

int TDropDownValueText::DecimalSeparatorPosition() const
{
    const String v = GetText();
    const int p = Pos(String(1, DecSep()), v);
    const int prefix = static_cast<int>(TextPrefix.size());
    return p > 0 ? prefix + p : prefix + static_cast<int>(v.size() + TextSuffix.size()) + 1;
}

int TDropDownValueText::IntegerDigits(const String& value) const
{
    int n = 0;
    for (char ch : value) {
        if (ch == DecSep())
            break;
        if (IsDigit(ch))
            ++n;
    }
    return n;
}

bool TDropDownValueText::IsReadableValue(const String& value) const
{
    if (!IsNumericRule())
        return true;
    if (value.empty() || value == "-")
        return true;
    const size_t sign = value.find('-');
    if (sign != String::npos && (sign != 0 || !Signed))
        return false;
    if (EditRule == erInteger) {
        // "," and "." stay as typed, so that "1.5" is not taken as 15: leaving the field refuses a
        // text that is no whole number (HoldsNoNumber)
        String digits;
        for (char ch : value)
            if (ch != ',' && ch != '.')
                digits += ch;
        return digits.empty() || digits == "-" || ClassifyNumberText(digits) == 0;
    }
    if (ClassifyNumberText(value) > 1)
        return false;
    const char ds = DecSep(), ts = ThouSep();
    String body = value.substr(sign == 0 ? 1 : 0);
    const size_t dp = body.find(ds);
    // thousand separators belong to the integer part only; the other of ',' and '.' that is
    // neither separator is no part of a number here
    for (size_t i = 0; i < body.size(); ++i) {
        const char ch = body[i];
        if (IsDigit(ch) || ch == ds)
            continue;
        if (ch != ts || (dp != String::npos && i > dp) || i == 0)
            return false;
    }
    if (!body.empty() && body.back() == ds)
        body.pop_back();
    if (body.empty())
        return true;
    double x = 0;
    return TryStrToFloat(StripThousandSeparators(body), x);
}

// ---------------------------------------------------------------- typing

void TDropDownValueText::InsertDefault(char ch)
{
    const int len = static_cast<int>(EditText.size());
    SelStart = std::clamp(SelStart, 0, len);
    SelLength = std::clamp(SelLength, 0, len - SelStart);
    if (ch == kBackspace) {
        if (SelLength > 0) {
            EditText.erase(SelStart, SelLength);
        } else if (SelStart > 0) {
            EditText.erase(SelStart - 1, 1);
            --SelStart;
        }
        SelLength = 0;
        Modified = true;
        return;
    }
    if (static_cast<unsigned char>(ch) < 0x20)
        return; // Tab, Return and other control characters insert nothing
    if (MaxLength > 0 && len - SelLength + 1 > MaxLength)
        return;
    EditText.replace(SelStart, SelLength, 1, ch);
    ++SelStart;
    SelLength = 0;
    Modified = true;
}

void TDropDownValueText::ToggleSign()
{
    String v = GetText();
    const int prefix = static_cast<int>(TextPrefix.size());
    const size_t sign = v.find('-');
    int caret = 0;
    if (sign != String::npos) {
        v.erase(sign, 1);
        caret = SelStart <= prefix ? prefix : SelStart - 1;
    } else {
        v.insert(0, "-");
        caret = std::max(SelStart, prefix) + 1;
    }
    SetValueKeepAffixes(v);
    SelStart = caret;
    Modified = true;
}

bool TDropDownValueText::DecimalsFullAtCaret() const
{
    if (Precision <= 0)
        return false;
    const String v = GetText();
    const int c = SelStart - static_cast<int>(TextPrefix.size());
    const int len = static_cast<int>(v.size());
    if (Precision < len - c)
        return false;
    const int q = Pos(String(1, DecSep()), v);
    return q > 0 && c >= q && len - q >= Precision;
}

// Whether ch is a character a typed number is written with: digits, the separators, the signs,
// the exponent's letter and blanks (which the reading passes over at both ends).
bool TDropDownValueText::IsNumberChar(char ch)
{
    return IsDigit(ch) || ch == ',' || ch == '.' || ch == DecSep() || ch == ThouSep() || ch == '-' || ch == '+' ||
           ch == 'e' || ch == 'E' || ch == ' ';
}

// A character of a number field: every character a number is written with goes in as typed, and
// the text is read whole when the field is left (NoNumberWhy), so that no key dropped here makes
// another number of the rest ("1e5" went on as 15, "2,5" as 25, "1.234" as 1.23).
bool TDropDownValueText::TypeNumberChar(char ch, const String& value, bool ctrlHeld)
{
    const char ds = DecSep();
    const bool money = EditRule == erMoney;
    const int prefix = static_cast<int>(TextPrefix.size());
    const int c = SelStart - prefix;
    const bool afterExponent = SelLength == 0 && c > 0 && c <= static_cast<int>(value.size()) &&
                               (value[c - 1] == 'e' || value[c - 1] == 'E');
    if (ch == '\t' || ch == '\r')
        return true;
    typed_ = true; // (the sign's and the decimals' limits hold for what a person typed)
    if (ch == ',' && ds != ',' && CurrentNumberSeparators().commaRefused)
        commaTyped_ = true; // (never a separator from that person: the text is refused whole)
    if (ch == ThouSep() && ch != ds)
        thousandTyped_ = true;
    if (!IsNumberChar(ch)) {
        if (EditRule == erInteger && ctrlHeld) {
            InsertDefault(ch);
            return true;
        }
        // a letter no number is written with is said, where it is refused
        RefusedWhy = "\"" + String(1, ch) + "\" is not taken: this field takes a number";
        return false;
    }
    if (ch == '-' && !afterExponent && Signed) {
        // the sign in front of the value, wherever the caret stands
        if (SelLength == static_cast<int>(value.size()) && SelLength > 0) {
            SetValueKeepAffixes("-");
            SelStart = prefix + 1;
            SelLength = 0;
            Modified = true;
            return true;
        }
        if (SelLength == 0) {
            ToggleSign();
            return true;
        }
    }
    if (money && ch == ds && Precision == 0 && !value.empty() && SelLength == static_cast<int>(value.size()) &&
        !Contains(value, ds)) {
        // over the whole value the separator starts its decimals afresh
        SetText("0" + String(1, ds) + "0");
        return false;
    }
    if (EditRule != erInteger && ch == ds) {
        const String selected = EditText.substr(std::min<size_t>(SelStart, EditText.size()), SelLength);
        const size_t at = value.find(ds);
        if (!Contains(selected, ds) && at != String::npos && static_cast<int>(at) == c && SelLength == 0 &&
            Precision > 0) {
            // typed just before the separator of a value that has its decimals: the caret goes to
            // them (typed further in, it goes in as typed, and a second one is refused whole: the
            // caret jumping made "7.27" typed after Home into "41.00" 741.27)
            CaretToDecimals();
            return false;
        }
        if (value.empty() && c <= 0) {
            SetValueKeepAffixes("0" + String(1, ds));
            SelStart = prefix + 2;
            SelLength = 0;
            Modified = true;
            return true;
        }
    }
    if (EditRule != erInteger && IsDigit(ch) && SelLength == 0 && DecimalsFullAtCaret() &&
        c < static_cast<int>(value.size()))
        SelLength = 1; // the digit replaces the next decimal; at the end it goes on, read whole
    const String before = value;
    InsertDefault(ch);
    if (money && ch != ThouSep() && ch != ds)
        RegroupTypedMoney(before);
    return true;
}

// The money field groups the thousands of its value as they are typed, as long as that shows the
// number typed: a value read whole, or a digit typed into a value that was one (its separators
// then the field's own). A separator the person typed where no grouping puts one stays as typed,
// to be refused when the field is left ("2,5" was regrouped into 25).
void TDropDownValueText::RegroupTypedMoney(const String& before)
{
    const String now = GetText();
    if (now.empty() || now == "-" || commaTyped_)
        return; // (a comma that person typed is no grouping: the text stays as typed)
    auto read = [](const String& t, double& x) {
        return ReadTypedNumber(t, x, nullptr, ProgramNumberSeparators()) == NumberRead::Ok;
    };
    const String b = Trim(before);
    double x = 0, was = 0;
    double meant = 0;
    if (read(now, x))
        meant = x;
    else if (!thousandTyped_ && (b.empty() || b == "-" || read(before, was)) && read(StripThousandSeparators(now), x))
        meant = x;
    else
        return;
    TDropDownValueText regrouped = *this;
    regrouped.ApplyThousandSeparators();
    double shown = 0;
    // (and only its separators change: a 0 typed first stays, so that "01,000" is refused as no
    // grouping, where the 0 went and it was taken as 1,000)
    if (read(regrouped.GetText(), shown) && shown == meant &&
        StripThousandSeparators(regrouped.GetText()) == StripThousandSeparators(now)) {
        EditText = regrouped.EditText;
        SelStart = regrouped.SelStart;
        SelLength = regrouped.SelLength;
    }
}

// a character of the hexadecimal, letters-and-digits and character-set rules
bool TDropDownValueText::TypeRestrictedChar(char ch, const String& value)
{
    const int prefix = static_cast<int>(TextPrefix.size());
    const bool hexDigit = IsDigit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    bool ok = false;
    if (EditRule == erHex) {
        ok = ch == '\t' || ch == '\r' || hexDigit;
        if (ch == '-') {
            // a sign only in front of the value, and only one
            const int c = SelStart - prefix;
            String rest = value;
            rest.erase(std::clamp(c, 0, static_cast<int>(rest.size())),
                       std::max(0, SelLength));
            ok = c == 0 && !Contains(rest, '-');
        }
    }
    else if (EditRule == erAlphaNumeric)
        ok = ch == '\t' || ch == '\r' || IsDigit(ch) || letter;
    else
        ok = Contains(AllowedChars, ch);
    if (!ok)
        return false;
    InsertDefault(ch);
    return true;
}

// a character of a list of ranges ("1-3,5")
bool TDropDownValueText::TypeRangeListChar(char ch)
{
    const int prefix = static_cast<int>(TextPrefix.size());
    if (!(ch == '\t' || ch == '\r' || IsRangeSeparator(ch) || IsDigit(ch)))
        return false;
    if (IsRangeSeparator(ch)) {
        // separators never stand side by side or at the start: the neighbours that stay
        // after the selection is replaced decide
        const int end = SelStart + SelLength;
        const bool before = SelStart > prefix && IsRangeSeparator(EditText[SelStart - 1]);
        const bool after = end < static_cast<int>(EditText.size() - TextSuffix.size()) &&
                           IsRangeSeparator(EditText[end]);
        if (SelStart <= prefix || before || after)
            return false;
    }
    InsertDefault(ch);
    return true;
}

bool TDropDownValueText::TypeChar(char ch, bool ctrlHeld)
{
    RefusedWhy.clear();
    const String value = GetText();
    const int prefix = static_cast<int>(TextPrefix.size());
    const bool numeric = IsNumericRule();

    if (ch == kBackspace && !TextPrefix.empty() && SelStart <= prefix && SelLength == 0)
        return false;
    // at the digit limit a further digit is dropped; a thousand separator adds no digit, so it
    // goes on to the rule, which takes it or says why not (it was dropped without a word)
    if (IntegerDigitLimit > 0 && IntegerPartEnd(value) > IntegerDigitLimit && SelLength == 0 &&
        SelStart < DecimalSeparatorPosition() && ch != kBackspace && ch != DecSep() &&
        !(numeric && ch == ThouSep()) && !(Signed && numeric && ch == '-'))
        return false;
    // a '-' in a field without a sign goes in as typed: the exponent's sign, or a negative number
    // the field refuses as it is left (dropped, "1e-5" went on as 1e5 and "-3" as 3)

    // Numeric rules keep a value they can read back: a character whose result the rule
    // cannot read is taken back as if it had been dropped.
    const String savedText = EditText;
    const int savedStart = SelStart, savedLength = SelLength;
    const bool savedModified = Modified;
    auto keepDigitLimit = [&](bool reached) {
        if (!reached)
            return false;
        const String now = GetText();
        if (!(IntegerDigitLimit > 0 && IntegerDigits(now) > IntegerDigitLimit &&
              IntegerDigits(now) > IntegerDigits(value)))
            return true;
        EditText = savedText;
        SelStart = savedStart;
        SelLength = savedLength;
        Modified = savedModified;
        return false;
    };

    if (ch == kBackspace) {
        // a deletion may join the digits around a decimal separator: the digit limit holds
        InsertDefault(ch);
        return keepDigitLimit(true);
    }

    switch (EditRule) {
    case erText:
    case erPassword:
        InsertDefault(ch);
        return true;
    case erUpperCase:
        InsertDefault(AnsiUpperCase(String(1, ch))[0]);
        return true;
    case erLowerCase:
        InsertDefault(AnsiLowerCase(String(1, ch))[0]);
        return true;
    case erCapitalized: {
        const int caret = SelStart;
        InsertDefault(ch);
        SetValueKeepAffixes(CapitalizeWords(GetText()));
        SelStart = caret + 1;
        SelLength = 0;
        return true;
    }
    case erHex:
    case erAlphaNumeric:
    case erCharSet:
        return TypeRestrictedChar(ch, value);
    case erRangeList:
        return TypeRangeListChar(ch);
    case erInteger:
    case erFloat:
    case erMoney:
        return keepDigitLimit(TypeNumberChar(ch, value, ctrlHeld));
    }
    return false;
}

// ---------------------------------------------------------------- keys

bool TDropDownValueText::KeyDown(int key, bool shift)
{
    const int prefix = static_cast<int>(TextPrefix.size());
    const int valueEnd = prefix + static_cast<int>(GetText().size());
    const int selEnd = SelStart + SelLength;
    switch (key) {
    case VK_RIGHT:
        return !TextSuffix.empty() && (shift ? Caret() : selEnd) >= valueEnd;
    case VK_LEFT:
        return !TextPrefix.empty() && (shift ? Caret() : selEnd) <= prefix;
    case VK_END:
        if (TextSuffix.empty())
            return false;
        Select(shift ? std::min(Anchor(), valueEnd) : valueEnd, valueEnd);
        return true;
    case VK_HOME:
        if (TextPrefix.empty())
            return false;
        Select(shift ? std::max(Anchor(), prefix) : prefix, prefix);
        return true;
    case VK_BACK:
        // only the key-down; the character itself follows the prefix rule of TypeChar
        return !TextPrefix.empty() && SelStart <= prefix + 1;
    case VK_DELETE: {
        if (!TextSuffix.empty() && selEnd >= valueEnd && SelLength == 0)
            return true;
        if (SelStart < prefix)
            return false;
        String predicted = GetText();
        const int c = SelStart - prefix;
        if (c < static_cast<int>(predicted.size()))
            predicted.erase(c, SelLength > 0 ? SelLength : 1);
        if (IntegerDigitLimit > 0 && IntegerPartEnd(predicted) - 1 > IntegerDigitLimit)
            return true; // removing a decimal separator may not join too many digits
        return false;
    }
    default:
        return false;
    }
}

void TDropDownValueText::DeleteForward()
{
    const int len = static_cast<int>(EditText.size());
    SelStart = std::clamp(SelStart, 0, len);
    SelLength = std::clamp(SelLength, 0, len - SelStart);
    if (SelLength > 0)
        EditText.erase(SelStart, SelLength);
    else if (SelStart < len)
        EditText.erase(SelStart, 1);
    SelLength = 0;
    Modified = true;
}

void TDropDownValueText::AfterKeyDown(int key)
{
    if (key == VK_DELETE && EditRule == erMoney)
        ApplyThousandSeparators();
    // both ends of the selection stay between the prefix and the suffix
    const int prefix = static_cast<int>(TextPrefix.size());
    const int valueEnd = prefix + static_cast<int>(GetText().size());
    const int low = TextPrefix.empty() ? 0 : prefix;
    const int high = TextSuffix.empty() ? static_cast<int>(EditText.size()) : valueEnd;
    if (high < low)
        return;
    const int anchor = std::clamp(Anchor(), low, high), caret = std::clamp(Caret(), low, high);
    if (anchor != Anchor() || caret != Caret())
        Select(anchor, caret);
}

void TDropDownValueText::KeepSelectionInValue()
{
    const int prefix = static_cast<int>(TextPrefix.size());
    const int valueEnd = prefix + static_cast<int>(GetText().size());
    if (!TextPrefix.empty() && SelStart < prefix) {
        SelectValue();
        return;
    }
    if (TextSuffix.empty())
        return;
    if (SelStart > valueEnd) {
        SelStart = valueEnd;
        SelLength = 0;
    } else if (SelStart + SelLength > valueEnd) {
        SelLength = valueEnd - SelStart;
    }
}

// ---------------------------------------------------------------- clipboard and focus

bool TDropDownValueText::Paste(const String& pasted)
{
    // (the blanks and line ends around a number go, as spreadsheets copy them)
    const String clip = IsNumericRule() ? Trim(pasted) : pasted;
    const String value = GetText();
    const int prefix = static_cast<int>(TextPrefix.size());
    const int c = std::clamp(SelStart - prefix, 0, static_cast<int>(value.size()));
    const int selLen = std::clamp(SelLength, 0, static_cast<int>(value.size()) - c);
    String prediction = value;
    prediction.replace(c, selLen, clip);
    const int newStart = c + prefix + (selLen > 0 ? 0 : static_cast<int>(clip.size()));
    const int newLength = selLen > 0 ? static_cast<int>(clip.size()) : 0;

    if (IsNumericRule() && CurrentNumberSeparators().commaRefused && Contains(clip, ',')) {
        // a person whose decimal separator is the comma: refused, saying which is the decimal one
        double x = 0;
        String why;
        ReadTypedNumber(clip, x, &why);
        RefusedWhy = TypedNumberRefusal(clip, why);
        return false;
    }
    bool allow = true;
    if (OnPasteText)
        OnPasteText(prediction, allow);
    if (!allow)
        return false;
    if (MaxLength > 0 && static_cast<int>(clip.size() + value.size()) - selLen > MaxLength)
        return false;

    bool changed = false;
    const bool tooManyDigits = IntegerDigitLimit > 0 && IntegerDigits(prediction) > IntegerDigitLimit;
    switch (EditRule) {
    case erText:
    case erPassword:
        SetText(prediction);
        changed = true;
        break;
    case erInteger:
        // read whole as typed ("+7", "1e3"), within the range the field holds
        if (double read = 0; !prediction.empty() && prediction != "-" && !tooManyDigits &&
                             ReadTypedNumber(prediction, read, nullptr, ProgramNumberSeparators()) == NumberRead::Ok &&
                             (Signed || !(read < 0)) && WholeNumberWhy(prediction, read).empty()) {
            SetText(prediction);
            Modified = true;
            changed = true;
        }
        break;
    case erFloat:
    case erMoney:
        // (a text that is no number whole is refused: it was set and shown as 0.00)
        // (read whole as typed: a "+" or an exponent is a number's, and was refused as one the field
        // does not hold)
        if (double read = 0; !prediction.empty() && prediction != "-" && !tooManyDigits && !(Precision == 0 && Contains(clip, DecSep())) &&
                             ReadTypedNumber(prediction, read, nullptr, ProgramNumberSeparators()) == NumberRead::Ok &&
                             (Signed || !(read < 0)) && (Precision <= 0 || HeldAtDecimals(read, Precision))) {
            SetText(prediction);
            SetFloatValue(GetFloatValue());
            Modified = true;
            changed = true;
        }
        break;
    case erUpperCase:
        SetText(AnsiUpperCase(prediction));
        changed = true;
        break;
    case erCapitalized:
        SetText(CapitalizeWords(prediction));
        changed = true;
        break;
    case erLowerCase:
        SetText(AnsiLowerCase(prediction));
        changed = true;
        break;
    case erAlphaNumeric:
    case erCharSet: {
        const bool ok = std::all_of(prediction.begin(), prediction.end(), [&](char ch) {
            return IsDigit(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || Contains(AllowedChars, ch);
        });
        if (ok) {
            SetText(prediction);
            Modified = true;
            changed = true;
        }
        break;
    }
    case erRangeList:
    case erHex:
        break;
    }

    if (!changed && IsNumericRule()) {
        // said with the text pasted and why the field does not take it
        double x = 0;
        String why;
        if (ReadTypedNumber(prediction, x, &why) == NumberRead::Ok)
            why = tooManyDigits                        ? String("it holds more digits than the field")
                  : !Signed && x < 0                   ? String("this field takes no negative number")
                  : EditRule == erInteger              ? WholeNumberWhy(prediction, x)
                  : Precision > 0 && EditRule != erInteger && !HeldAtDecimals(x, Precision)
                      ? "the number holds " + IntToStr(Precision) + (Precision == 1 ? " decimal" : " decimals") + " at most"
                      : String("the field does not hold it");
        RefusedWhy = TypedNumberRefusal(clip, why);
        return false;
    }
    const int textLen = static_cast<int>(EditText.size());
    if (EditRule == erMoney && GetText().size() > 3) {
        SelectValue();
    } else {
        SelStart = std::clamp(newStart, 0, textLen);
        SelLength = std::clamp(newLength, 0, textLen - SelStart);
    }
    if (EditRule == erText || (EditRule >= erUpperCase && EditRule <= erPassword))
        Modified = true;
    return changed;
}

String TDropDownValueText::NoNumberWhy() const
{
    if (!IsNumericRule())
        return String();
    const String text = GetText();
    const String trimmed = Trim(text);
    if (trimmed.empty() || text == "Error")
        return String(); // nothing typed yet (a sign alone is no number: it was left as 0)
    // the whole text read as every typed number is: "1,500" groups thousands, "2,5" is none
    double x = 0;
    String why;
    // (a comma that person typed is read as that person's: refused, saying which separator is
    // the decimal one here)
    if (ReadTypedNumber(text, x, &why, commaTyped_ ? CurrentNumberSeparators() : ProgramNumberSeparators()) !=
        NumberRead::Ok)
        return TypedNumberRefusal(text, why);
    if (EditRule == erInteger && !WholeNumberWhy(text, x).empty())
        why = WholeNumberWhy(text, x);
    else if (!Signed && x < 0 && typed_)
        why = "this field takes no negative number";
    else if (EditRule != erInteger && Precision >= 0 && typed_) {
        // a digit past the decimals the field holds would be cut as it is shown: never taken
        double shown = 0;
        if (ReadTypedNumber(FormatPrecision(x, Precision, 'f'), shown) != NumberRead::Ok || shown != x)
            why = Precision == 0 ? String("the number holds no decimals")
                                 : "the number holds " + IntToStr(Precision) +
                                       (Precision == 1 ? " decimal" : " decimals") + " at most";
    }
    return why.empty() ? String() : TypedNumberRefusal(text, why);
}

void TDropDownValueText::FocusLost()
{
    // the whole text is read as the field is left: a text that is no number of the field is
    // refused with the reason, and the number held before it is shown again (a key dropped as
    // it was typed made another number of the rest: "1e5" went on as 15, "2,5" as 25)
    RefusedWhy = NoNumberWhy();
    if (!RefusedWhy.empty()) {
        const bool wasModified = Modified;
        SetText(heldText_);
        Modified = wasModified;
        return;
    }
    if (Precision > 0 && (EditRule == erFloat || EditRule == erMoney) && (!GetText().empty() || !AllowEmptyNumber)) {
        const bool wasModified = Modified;
        SetFloatValue(GetFloatValue());
        Modified = wasModified;
    }
    typed_ = false;
    if (!GetText().empty() || AllowEmptyNumber) {
        NoteHeldNumber();
        return;
    }
    if (EditRule == erInteger)
        SetText("0");
    else if (EditRule == erFloat || EditRule == erMoney)
        SetFloatValue(0);
}
