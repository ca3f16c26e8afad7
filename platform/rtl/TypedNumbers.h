#pragma once
// A number a person types, read one way in every field of every program: the data-aware fields,
// every cell editor and drop-down field of the component library, and the grid's sort, filter and
// sums when they take a cell's text for a number.
//
// The text, with its blanks at both ends passed over, must be a number as a whole:
//   an optional sign ("+" or "-"),
//   digits, grouped by threes with the thousand separator or not grouped at all ("1,000",
//     "12,345,678", "1000"; a first group of one to three digits not beginning with 0, every
//     later group of three: "0,125" and "01,000" group no thousands),
//   optionally the decimal separator and more digits ("7.25", ".5", "5."), no separator past it,
//   optionally an exponent: "e" or "E", an optional sign, digits ("1e5", "-2.5E-3").
// The sign may also be one of the minus signs other programs write in place of "-": the en dash,
// the code page's one (ToolkitText's PlainMinusSigns turns the others into "-" where a text
// enters from the toolkit).
// Nothing else: "2,5" (a group of one digit after the separator), "1.234,5" (with "." as the
// decimal separator), "1.5+1.25", "12 kg", "0x10" are no numbers, and are refused where they are
// typed; no character of a typed text is ever dropped to make a number of it.
// The separators are the process's format settings (a full stop and a comma unless a program sets
// others: they never follow the user's locale); numbers are written back with the decimal
// separator of the same settings, which is the full stop. Where the person's own decimal
// separator is the comma and the program's is not (PersonDecimalSeparator), a comma is no
// separator at all: "0,125" or "2,500" from that person may mean a fraction, so a text holding a
// comma is refused, saying which separator is the decimal one here, and never read as thousands.
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/SysUtils.h"

#include <string_view>

struct TNumberSeparators {
    char decimal = '.';
    char thousand = ',';
    // the person's own decimal separator is a comma, the program's is not: no comma is taken
    bool commaRefused = false;
};
// The separators of the process's format settings, a comma refused where the person's decimal
// separator is the comma and the settings' is not: the reading of what a person types or pastes.
TNumberSeparators CurrentNumberSeparators();
// The separators of the process's format settings alone: the reading of the texts the program
// wrote itself (a grid's cells for its sort, filter and sums). (Inline: a sort asks for them at
// each cell.)
inline TNumberSeparators ProgramNumberSeparators()
{
    const TFormatSettings& fs = FormatSettings();
    return TNumberSeparators{fs.DecimalSeparator, fs.ThousandSeparator};
}

// The decimal separator of the person at the keyboard: the one a program recorded from its user's
// own settings (SetPersonDecimalSeparator), else the process locale's: the numeric locale the
// environment names (LC_ALL, LC_NUMERIC, LANG), read once, whatever locale the program has since
// set for its own numbers.
char PersonDecimalSeparator();
// 0 goes back to the process locale's.
void SetPersonDecimalSeparator(char separator);
// The decimal separator of the numeric locale the environment names, read now; "," where the C
// library lacks that locale (its separator unknown, a comma is not taken for grouping).
char EnvironmentDecimalSeparator();

// Why a typed text is no number, told by the reader without composing a message: a caller that
// shows none (a sort, a filter, the sums reading every cell of a column) reads with none made,
// and one that shows it asks for its words (Why) only then.
enum class NumberFault : unsigned char {
    None,
    Blanks,                // nothing but blanks
    CommaRefused,          // a comma, where the person's decimal separator is the comma
    GroupedBadly,          // a thousand separator grouping other than threes
    GroupBeginsWithZero,   // a first group beginning with 0 ("0,125")
    CannotBegin,           // character, the first after the sign, begins no number
    NoDigit,               // a sign or a decimal separator alone
    ExponentWithoutDigits, // "1e"
    DecimalInExponent,     // character, the decimal separator, after the exponent
    DecimalTwice,          // character, the decimal separator, after the fraction
    GroupAfterDecimal,     // character, the thousand separator, after the fraction
    NoSeparatorHere,       // character, a full stop or a comma that is neither separator
    BlankInside,           // a blank between characters of the number
    CannotStand,           // character, which no number holds
    TooSmall,              // digits other than zero that no double tells from zero
    TooLarge,              // beyond the largest double
};
struct TNumberRefusal {
    NumberFault fault = NumberFault::None;
    char character = 0;           // the character the fault names, where it names one
    TNumberSeparators separators; // those the text was read with
    bool Refused() const { return fault != NumberFault::None; }
    // What could not be taken, in the words of the message of a refusal (TypedNumberRefusal);
    // empty where nothing was refused.
    String Why() const;
};

// Ok with the value; OutOfRange for a number beyond the largest double (value the signed infinity,
// so that an order places it past every number) and for one other than zero too small to tell
// from zero ("1e-400": value the signed zero); NotANumber otherwise (value 0), also for a text
// of blanks alone. refusal says why for the two refusals (None where the text is a number), why
// (when given) the same in words. A reading without why composes nothing and takes nothing from
// the heap (but for a number of more than 64 characters too long or too large for a quick
// reading, whose plain form is made there).
NumberRead ReadTypedNumber(std::string_view text, double& value, TNumberRefusal& refusal);
NumberRead ReadTypedNumber(std::string_view text, double& value, TNumberRefusal& refusal, TNumberSeparators separators);
NumberRead ReadTypedNumber(std::string_view text, double& value, String* why = nullptr);
NumberRead ReadTypedNumber(std::string_view text, double& value, String* why, TNumberSeparators separators);

// The number a typed text holds in the plain form every reader of the C locale takes: the sign
// when it is "-", the digits without thousand separators, "." as the decimal separator, the
// exponent as typed ("+1,500.25" gives "1500.25", " 7 " gives "7"). Empty when the text is no
// number (ReadTypedNumber says why).
String PlainTypedNumber(std::string_view text);
String PlainTypedNumber(std::string_view text, TNumberSeparators separators);

// The minus signs other programs write in place of "-": U+2212, the dashes U+2012 and U+2013,
// the small and the full-width hyphen-minus.
bool IsMinusSign(char32_t c);
// A number's text that comes from outside the code page (a paste): those minus signs as "-",
// the rest in the code page (a letter it lacks as "?", which no number holds).
String TypedNumberText(const WideString& text);

// True when value written with that many decimals reads back as value: a field or cell of that
// many decimals holds it without rounding (8.12 at 2, not 8.125).
bool HeldAtDecimals(double value, int decimals);

// The message of a refused text: "<text>" is no number here: <why>.
String TypedNumberRefusal(std::string_view text, const String& why);
String TypedNumberRefusal(std::string_view text, const TNumberRefusal& refusal);
