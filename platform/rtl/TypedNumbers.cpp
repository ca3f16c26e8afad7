#include "platform/rtl/TypedNumbers.h"

#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <limits>
#include <locale.h>

namespace {

std::atomic<char> personDecimalSeparator{0};

} // namespace

char PersonDecimalSeparator()
{
    if (const char set = personDecimalSeparator.load())
        return set;
    // the numeric locale the environment names, whatever the process has set for its own numbers
    static const char environment = EnvironmentDecimalSeparator();
    return environment;
}

char EnvironmentDecimalSeparator()
{
    if (const locale_t named = newlocale(LC_NUMERIC_MASK, "", locale_t(0))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, named);
        const char point = radix && radix[0] && !radix[1] ? radix[0] : '.';
        freelocale(named);
        return point;
    }
    // a locale the C library lacks ("de_DE.UTF-8" where it was never made): its separator is
    // unknown, so a comma may be the person's decimal one and is taken as such (refused), where
    // reading it as grouping made "2,500" 2500
    return ',';
}

void SetPersonDecimalSeparator(char separator)
{
    personDecimalSeparator.store(separator);
}

TNumberSeparators ProgramNumberSeparators()
{
    const TFormatSettings& fs = FormatSettings();
    return TNumberSeparators{fs.DecimalSeparator, fs.ThousandSeparator};
}

TNumberSeparators CurrentNumberSeparators()
{
    TNumberSeparators separators = ProgramNumberSeparators();
    separators.commaRefused = PersonDecimalSeparator() == ',' && separators.decimal != ',';
    return separators;
}

namespace {

String QuotedChar(char c)
{
    return "\"" + String(1, c) + "\"";
}

bool TypedDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "-" or the en dash of the code page, which word processors write for a minus
bool TypedMinus(char c)
{
    return c == '-' || c == '\x96';
}

// The plain form of text (see PlainTypedNumber), or false with why.
bool ScanTypedNumber(std::string_view text, TNumberSeparators sep, String& plain, String& why)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    plain.clear();
    if (text.empty()) {
        why = "nothing but blanks is typed";
        return false;
    }
    if (sep.commaRefused && text.find(',') != std::string_view::npos) {
        why = QuotedChar(sep.decimal) + " is the decimal separator here, and \",\" is taken in no number";
        return false;
    }
    const bool grouping = sep.thousand != sep.decimal;
    size_t i = 0;
    if (text[i] == '+' || TypedMinus(text[i])) {
        if (text[i] != '+')
            plain.push_back('-');
        ++i;
    }
    const size_t wholeStart = i;
    // the whole part: digits, grouped by threes or not at all
    int digits = 0;      // digits of the whole part
    int group = 0;       // digits since the last thousand separator
    bool grouped = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (TypedDigit(c)) {
            plain.push_back(c);
            ++digits;
            ++group;
            if (grouped && group > 3) {
                why = QuotedChar(sep.decimal) + " is the decimal separator, and " + QuotedChar(sep.thousand) +
                      " groups thousands by threes";
                return false;
            }
        } else if (grouping && c == sep.thousand) {
            if (!grouped && group > 0 && text[wholeStart] == '0') {
                why = "a group beginning with 0 groups no thousands: " + QuotedChar(sep.decimal) +
                      " is the decimal separator";
                return false;
            }
            if (group == 0 || (grouped ? group != 3 : group > 3)) {
                why = QuotedChar(sep.decimal) + " is the decimal separator, and " + QuotedChar(sep.thousand) +
                      " groups thousands by threes";
                return false;
            }
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    if (grouped && group != 3) {
        why = QuotedChar(sep.decimal) + " is the decimal separator, and " + QuotedChar(sep.thousand) +
              " groups thousands by threes";
        return false;
    }
    // the fraction
    int fraction = 0;
    if (i < text.size() && text[i] == sep.decimal) {
        plain.push_back('.');
        for (++i; i < text.size() && TypedDigit(text[i]); ++i) {
            plain.push_back(text[i]);
            ++fraction;
        }
    }
    if (digits + fraction == 0) {
        why = i < text.size() ? QuotedChar(text[i]) + " cannot begin a number" : String("it holds no digit");
        return false;
    }
    // the exponent
    const bool exponentTyped = i < text.size() && (text[i] == 'e' || text[i] == 'E');
    if (exponentTyped) {
        plain.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || TypedMinus(text[i])))
            plain.push_back(text[i++] == '+' ? '+' : '-');
        int exponent = 0;
        for (; i < text.size() && TypedDigit(text[i]); ++i) {
            plain.push_back(text[i]);
            ++exponent;
        }
        if (exponent == 0) {
            why = "the exponent \"" + String(1, 'e') + "\" has no digits";
            return false;
        }
    }
    if (i < text.size()) {
        const char c = text[i];
        if (c == sep.decimal && exponentTyped)
            why = "the decimal separator " + QuotedChar(c) + " cannot stand in the exponent";
        else if (c == sep.decimal)
            why = "the decimal separator " + QuotedChar(c) + " stands twice";
        else if (grouping && c == sep.thousand)
            why = QuotedChar(c) + " groups the digits before the decimal separator " + QuotedChar(sep.decimal) +
                  " only";
        else if (c == '.' || c == ',')
            why = QuotedChar(c) + " is no separator here: " + QuotedChar(sep.decimal) + " is the decimal separator" +
                  (grouping ? ", " + QuotedChar(sep.thousand) + " groups thousands" : String());
        else if (static_cast<unsigned char>(c) <= ' ')
            why = "a blank stands inside it";
        else
            why = QuotedChar(c) + " cannot stand in a number";
        return false;
    }
    return true;
}

} // namespace

NumberRead ReadTypedNumber(std::string_view text, double& value, String* why)
{
    return ReadTypedNumber(text, value, why, CurrentNumberSeparators());
}

NumberRead ReadTypedNumber(std::string_view text, double& value, String* why, TNumberSeparators separators)
{
    value = 0;
    String plain, reason;
    if (!ScanTypedNumber(text, separators, plain, reason)) {
        if (why)
            *why = reason;
        return NumberRead::NotANumber;
    }
    double read = 0;
    const NumberRead result = ReadRealNumber(plain, read);
    const bool negative = plain.front() == '-';
    if (result == NumberRead::Ok && read == 0 && plain.find_first_of("123456789") < plain.find('e')) {
        // digits other than zero that no double tells from zero
        value = negative ? -0.0 : 0.0;
        if (why)
            *why = "it is too small to tell from zero: the smallest number is " +
                   FloatToStr(std::numeric_limits<double>::denorm_min());
        return NumberRead::OutOfRange;
    }
    if (result == NumberRead::Ok) {
        value = read;
        return NumberRead::Ok;
    }
    // the text is a number by its form: only its size can fail it
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (why)
        *why = "it lies beyond the largest number, " + FloatToStr(std::numeric_limits<double>::max());
    return NumberRead::OutOfRange;
}

String PlainTypedNumber(std::string_view text)
{
    return PlainTypedNumber(text, CurrentNumberSeparators());
}

String PlainTypedNumber(std::string_view text, TNumberSeparators separators)
{
    String plain, why;
    if (!ScanTypedNumber(text, separators, plain, why))
        return String();
    return plain;
}

String TypedNumberRefusal(std::string_view text, const String& why)
{
    return "\"" + String(text) + "\" is no number here: " + why;
}

bool HeldAtDecimals(double value, int decimals)
{
    // (written without the locale, which may write "8,13")
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    double back = 0;
    return written.ec == std::errc() &&
           ReadRealNumber(std::string_view(buffer, size_t(written.ptr - buffer)), back) == NumberRead::Ok && back == value;
}

bool IsMinusSign(char32_t c)
{
    return c == 0x2212 || c == 0x2012 || c == 0x2013 || c == 0xFE63 || c == 0xFF0D;
}

String TypedNumberText(const WideString& text)
{
    WideString plain = text;
    for (char16_t& c : plain)
        if (IsMinusSign(c))
            c = u'-';
    return WideToString(plain);
}
