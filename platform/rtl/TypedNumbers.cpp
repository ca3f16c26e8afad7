#include "platform/rtl/TypedNumbers.h"

#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <memory>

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

std::string_view WithoutBlanksAround(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// What a scan of a text found: the fault where it is no number (and the character the fault
// names), else None and the length of its plain form where it was written.
struct TScan {
    NumberFault fault;
    char character;
    size_t length;
};

// Reads text (without blanks around it) as a typed number: the fault where it is no number; with
// WritePlain, its plain form (see PlainTypedNumber) is written to plain, which has room for
// text.size() characters (the plain form is never longer). Composes nothing.
template <bool WritePlain>
[[gnu::always_inline]] inline TScan ScanTypedNumber(std::string_view text, TNumberSeparators sep, char* plain)
{
    size_t length = 0; // (counted here, not through a reference that each character written may alias)
    const auto put = [&](char c) {
        if constexpr (WritePlain)
            plain[length++] = c;
    };
    if (text.empty())
        return {NumberFault::Blanks, 0, 0};
    if (sep.commaRefused && text.find(',') != std::string_view::npos)
        return {NumberFault::CommaRefused, 0, 0};
    const bool grouping = sep.thousand != sep.decimal;
    size_t i = 0;
    if (text[i] == '+' || TypedMinus(text[i])) {
        if (text[i] != '+')
            put('-');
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
            put(c);
            ++digits;
            ++group;
            if (grouped && group > 3)
                return {NumberFault::GroupedBadly, 0, 0};
        } else if (grouping && c == sep.thousand) {
            if (!grouped && group > 0 && text[wholeStart] == '0')
                return {NumberFault::GroupBeginsWithZero, 0, 0};
            if (group == 0 || (grouped ? group != 3 : group > 3))
                return {NumberFault::GroupedBadly, 0, 0};
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    if (grouped && group != 3)
        return {NumberFault::GroupedBadly, 0, 0};
    // the fraction
    int fraction = 0;
    if (i < text.size() && text[i] == sep.decimal) {
        put('.');
        for (++i; i < text.size() && TypedDigit(text[i]); ++i) {
            put(text[i]);
            ++fraction;
        }
    }
    if (digits + fraction == 0) {
        if (i == text.size())
            return {NumberFault::NoDigit, 0, 0};
        return {NumberFault::CannotBegin, text[i], 0};
    }
    // the exponent
    const bool exponentTyped = i < text.size() && (text[i] == 'e' || text[i] == 'E');
    if (exponentTyped) {
        put('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || TypedMinus(text[i])))
            put(text[i++] == '+' ? '+' : '-');
        int exponent = 0;
        for (; i < text.size() && TypedDigit(text[i]); ++i) {
            put(text[i]);
            ++exponent;
        }
        if (exponent == 0)
            return {NumberFault::ExponentWithoutDigits, 0, 0};
    }
    if (i == text.size())
        return {NumberFault::None, 0, length};
    const char c = text[i];
    if (c == sep.decimal)
        return {exponentTyped ? NumberFault::DecimalInExponent : NumberFault::DecimalTwice, c, 0};
    if (grouping && c == sep.thousand)
        return {NumberFault::GroupAfterDecimal, c, 0};
    if (c == '.' || c == ',')
        return {NumberFault::NoSeparatorHere, c, 0};
    if (static_cast<unsigned char>(c) <= ' ')
        return {NumberFault::BlankInside, c, 0};
    return {NumberFault::CannotStand, c, 0};
}

// Room for the plain form of a text: on the stack up to 64 characters, from the heap past them.
class TPlainRoom {
public:
    explicit TPlainRoom(size_t size)
    {
        if (size > sizeof local_) {
            heap_ = std::make_unique<char[]>(size);
            at_ = heap_.get();
        }
    }
    char* data() { return at_; }

private:
    char local_[64];
    char* at_ = local_;
    std::unique_ptr<char[]> heap_;
};

// The value of text (without blanks around it), a number by its form (its scan found no fault),
// where one product or quotient of two doubles gives it: its digits, without the separators, a
// whole number of at most 2^53 (every one of them a double), and its power of ten within 10^22
// either way (every one of them a double too); the single rounding of that product or quotient
// is the rounding of the number's value, as the full conversion gives it. False for any other
// number (more digits, a larger power), which the full conversion reads.
bool QuickValue(std::string_view text, TNumberSeparators sep, double& value)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t n = text.size();
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || TypedMinus(text[0])) {
        negative = text[0] != '+';
        i = 1;
    }
    uint64_t digits = 0;
    int significant = 0; // digits counted from the first other than 0
    int power = 0;       // less one for each digit of the fraction
    bool fraction = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (TypedDigit(c)) {
            if (significant > 0 || c != '0') {
                if (++significant > 16)
                    return false;
                digits = digits * 10 + uint64_t(c - '0');
            }
            power -= fraction;
        } else if (c == sep.decimal) {
            fraction = true;
        } else if (c == 'e' || c == 'E') {
            break;
        } // (else a thousand separator)
    }
    if (i < n) {
        // the exponent: an optional sign, digits
        ++i;
        bool below = false;
        if (text[i] == '+' || TypedMinus(text[i])) {
            below = text[i] != '+';
            ++i;
        }
        int exponent = 0;
        for (; i < n; ++i) {
            if (exponent > 1000)
                return false;
            exponent = exponent * 10 + (text[i] - '0');
        }
        power += below ? -exponent : exponent;
    }
    if (digits > (uint64_t(1) << 53) || power < -22 || power > 22)
        return false;
    const double whole = static_cast<double>(digits);
    const double read = power < 0 ? whole / kPowersOfTen[-power] : whole * kPowersOfTen[power];
    value = negative ? -read : read;
    return true;
}

// The reading of text (without blanks around it, a number by its form) by the full conversion of
// its plain form: the numbers QuickValue does not read, those past the range of a double among them.
[[gnu::noinline]] NumberRead ReadByFullConversion(std::string_view text, TNumberSeparators separators, double& value,
                                                  TNumberRefusal& refusal)
{
    TPlainRoom room(text.size());
    const TScan scan = ScanTypedNumber<true>(text, separators, room.data());
    const std::string_view plain(room.data(), scan.length);
    double read = 0;
    const NumberRead result = ReadRealNumber(plain, read);
    const bool negative = plain.front() == '-';
    if (result == NumberRead::Ok && read == 0 && plain.find_first_of("123456789") < plain.find('e')) {
        // digits other than zero that no double tells from zero
        value = negative ? -0.0 : 0.0;
        refusal.fault = NumberFault::TooSmall;
        return NumberRead::OutOfRange;
    }
    if (result == NumberRead::Ok) {
        value = read;
        return NumberRead::Ok;
    }
    // the text is a number by its form: only its size can fail it
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    refusal.fault = NumberFault::TooLarge;
    return NumberRead::OutOfRange;
}

// The one reading (ReadTypedNumber): value, and the fault where the text is no number.
[[gnu::always_inline]] inline NumberRead ReadTyped(std::string_view text, double& value, TNumberRefusal& refusal,
                                                   TNumberSeparators separators)
{
    value = 0;
    refusal = TNumberRefusal{NumberFault::None, 0, separators};
    text = WithoutBlanksAround(text);
    const TScan scan = ScanTypedNumber<false>(text, separators, nullptr);
    if (scan.fault != NumberFault::None) {
        refusal.fault = scan.fault;
        refusal.character = scan.character;
        return NumberRead::NotANumber;
    }
    if (QuickValue(text, separators, value))
        return NumberRead::Ok;
    return ReadByFullConversion(text, separators, value, refusal);
}

} // namespace

String TNumberRefusal::Why() const
{
    const TNumberSeparators& sep = separators;
    const bool grouping = sep.thousand != sep.decimal;
    switch (fault) {
    case NumberFault::None:
        return String();
    case NumberFault::Blanks:
        return "nothing but blanks is typed";
    case NumberFault::CommaRefused:
        return QuotedChar(sep.decimal) + " is the decimal separator here, and \",\" is taken in no number";
    case NumberFault::GroupedBadly:
        return QuotedChar(sep.decimal) + " is the decimal separator, and " + QuotedChar(sep.thousand) +
               " groups thousands by threes";
    case NumberFault::GroupBeginsWithZero:
        return "a group beginning with 0 groups no thousands: " + QuotedChar(sep.decimal) + " is the decimal separator";
    case NumberFault::CannotBegin:
        return QuotedChar(character) + " cannot begin a number";
    case NumberFault::NoDigit:
        return "it holds no digit";
    case NumberFault::ExponentWithoutDigits:
        return "the exponent \"" + String(1, 'e') + "\" has no digits";
    case NumberFault::DecimalInExponent:
        return "the decimal separator " + QuotedChar(character) + " cannot stand in the exponent";
    case NumberFault::DecimalTwice:
        return "the decimal separator " + QuotedChar(character) + " stands twice";
    case NumberFault::GroupAfterDecimal:
        return QuotedChar(character) + " groups the digits before the decimal separator " + QuotedChar(sep.decimal) +
               " only";
    case NumberFault::NoSeparatorHere:
        return QuotedChar(character) + " is no separator here: " + QuotedChar(sep.decimal) + " is the decimal separator" +
               (grouping ? ", " + QuotedChar(sep.thousand) + " groups thousands" : String());
    case NumberFault::BlankInside:
        return "a blank stands inside it";
    case NumberFault::CannotStand:
        return QuotedChar(character) + " cannot stand in a number";
    case NumberFault::TooSmall:
        return "it is too small to tell from zero: the smallest number is " +
               FloatToStr(std::numeric_limits<double>::denorm_min());
    case NumberFault::TooLarge:
        return "it lies beyond the largest number, " + FloatToStr(std::numeric_limits<double>::max());
    }
    return String();
}

NumberRead ReadTypedNumber(std::string_view text, double& value, TNumberRefusal& refusal)
{
    return ReadTypedNumber(text, value, refusal, CurrentNumberSeparators());
}

NumberRead ReadTypedNumber(std::string_view text, double& value, TNumberRefusal& refusal, TNumberSeparators separators)
{
    return ReadTyped(text, value, refusal, separators);
}

NumberRead ReadTypedNumber(std::string_view text, double& value, String* why)
{
    return ReadTypedNumber(text, value, why, CurrentNumberSeparators());
}

NumberRead ReadTypedNumber(std::string_view text, double& value, String* why, TNumberSeparators separators)
{
    TNumberRefusal refusal;
    const NumberRead read = ReadTyped(text, value, refusal, separators);
    if (why && refusal.Refused())
        *why = refusal.Why();
    return read;
}

String PlainTypedNumber(std::string_view text)
{
    return PlainTypedNumber(text, CurrentNumberSeparators());
}

String PlainTypedNumber(std::string_view text, TNumberSeparators separators)
{
    text = WithoutBlanksAround(text);
    String plain(text.size(), '\0');
    const TScan scan = ScanTypedNumber<true>(text, separators, plain.data());
    if (scan.fault != NumberFault::None)
        return String();
    plain.resize(scan.length);
    return plain;
}

String TypedNumberRefusal(std::string_view text, const String& why)
{
    return "\"" + String(text) + "\" is no number here: " + why;
}

String TypedNumberRefusal(std::string_view text, const TNumberRefusal& refusal)
{
    return TypedNumberRefusal(text, refusal.Why());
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
