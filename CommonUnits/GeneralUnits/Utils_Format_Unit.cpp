/*
 * Turns numbers, flags and dates into padded text fields, and also offers a 7-bit text filter and
 * a date literal for SQL. The field routines share one path: the value becomes text, is adjusted
 * where its format asks for it, and goes to PadRight or PadLeft. Text too long for its field is
 * not cut; it pushes what follows to the right.
 */
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"

#include "CommonUnits/GeneralUnits/Utils_RegionalSettings_Unit.h"

#include <climits>
#include <cmath>

String PadRight(const String& text, int width)
{
    // For width 5, "abc" gets two blanks and "abcde" one, making six characters. The test also
    // keeps the unsigned subtraction below from wrapping round.
    if (static_cast<int>(text.size()) >= width)
        return text + ' ';
    return text + String(static_cast<size_t>(width) - text.size(), ' ');
}

String PadLeft(const String& text, int width)
{
    if (static_cast<int>(text.size()) >= width)
        return text + ' ';
    return String(static_cast<size_t>(width) - text.size(), ' ') + text;
}

String IntField(int64_t value, int width)
{
    return PadRight(IntToStr(value), width);
}

String IntFieldRight(int64_t value, int width)
{
    return PadLeft(IntToStr(value), width);
}

namespace {

// The fifteen significant digits of a real, as FloatToStr gives them, but never beyond the range
// of reals: the largest values round up past it ("1.79769313486232E308" is read back as an
// overflow), so those are rounded towards zero instead.
String RealInRange(double value)
{
    String text = FloatToStr(value);
    double back = 0;
    // Infinities and NaN skip the loop and keep the text FloatToStr gives them; eight passes are
    // the limit.
    for (int i = 0; i < 8 && std::isfinite(value) && !(TryStrToFloat(text, back) && std::isfinite(back)); ++i) {
        value *= 1 - 1e-15;
        text = FloatToStr(value);
    }
    return text;
}

} // namespace

String FloatField(double value, int width)
{
    String text = RealInRange(value);
    int64_t whole = 0;
    if (TryStrToInt64(text, whole) && whole >= INT32_MIN && whole <= INT32_MAX)
        text += ".0";
    return PadRight(text, width);
}

String FloatFieldRight(double value, int width)
{
    String text = RealInRange(value);
    const size_t e = text.find('E');
    if (e != String::npos) {
        // "1E-5" has one digit after the sign and becomes "1E-0005"; "1E20" has two and becomes
        // "1E0020".
        const size_t digits = text[e + 1] == '-' ? e + 2 : e + 1;
        const size_t count = text.size() - digits;
        if (count < 4)
            text.insert(digits, 4 - count, '0');
    }
    return PadLeft(text, width);
}

String YesNoField(bool value, int width)
{
    return PadRight(value ? YES_TEXT : NO_TEXT, width);
}

String DateField(TDateTime date, int width)
{
    return PadRight(FormatDateDMY(date), width);
}

String FormatDateDMY(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return Format("%.2d-%s-%.4d", {day, MONTH_ABBREVIATIONS[month - 1], year});
}

bool HasExtendedAscii(const String& text)
{
    // Read as unsigned because a signed char would make codes from 128 up negative, and the test
    // would miss them.
    for (unsigned char c : text)
        if (c >= 128)
            return true;
    return false;
}

String StripExtendedAscii(const String& text)
{
    String result;
    result.reserve(text.size());
    for (unsigned char c : text)
        if (c < 128)
            result += static_cast<char>(c);
    return result;
}

String SqlDateLiteral(TDateTime date)
{
    // the forced settings come back even when the conversion fails
    struct Reforce {
        ~Reforce() { ForceRegionalSettings(); }
    } reforce;
    // These settings are shared. The returned text is built before reforce is destroyed, so the
    // conversion still sees the changed format.
    TFormatSettings& fs = FormatSettings();
    fs.DateSeparator = '-';
    fs.ShortDateFormat = "yyyy-mm-dd";
    return QuotedStr(DateToStr(date));
}
