#pragma once
// A number a person types, read one way in every field of every program: the data-aware fields,
// every cell editor and drop-down field of the component library, and the grid's sort, filter and
// sums when they take a cell's text for a number.
//
// The text, with its blanks at both ends passed over, must be a number as a whole:
//   an optional sign ("+" or "-"),
//   digits, grouped by threes with the thousand separator or not grouped at all ("1,000",
//     "12,345,678", "1000"; a first group of one to three digits, every later group of three),
//   optionally the decimal separator and more digits ("7.25", ".5", "5."), no separator past it,
//   optionally an exponent: "e" or "E", an optional sign, digits ("1e5", "-2.5E-3").
// Nothing else: "2,5" (a group of one digit after the separator), "1.234,5" (with "." as the
// decimal separator), "1.5+1.25", "12 kg", "0x10" are no numbers, and are refused where they are
// typed; no character of a typed text is ever dropped to make a number of it.
// The separators are the process's format settings (a full stop and a comma unless a program sets
// others: they never follow the user's locale); numbers are written back with the decimal
// separator of the same settings, which is the full stop.
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/SysUtils.h"

#include <string_view>

struct TNumberSeparators {
    char decimal = '.';
    char thousand = ',';
};
// The separators of the process's format settings.
TNumberSeparators CurrentNumberSeparators();

// Ok with the value; OutOfRange for a number beyond the largest double (value the signed infinity,
// so that an order places it past every number); NotANumber otherwise (value 0), also for a text
// of blanks alone. why (when given) names what could not be taken, for the message of a refusal.
NumberRead ReadTypedNumber(std::string_view text, double& value, String* why = nullptr);
NumberRead ReadTypedNumber(std::string_view text, double& value, String* why, TNumberSeparators separators);

// The number a typed text holds in the plain form every reader of the C locale takes: the sign
// when it is "-", the digits without thousand separators, "." as the decimal separator, the
// exponent as typed ("+1,500.25" gives "1500.25", " 7 " gives "7"). Empty when the text is no
// number (ReadTypedNumber says why).
String PlainTypedNumber(std::string_view text);
String PlainTypedNumber(std::string_view text, TNumberSeparators separators);

// The message of a refused text: "<text>" is no number here: <why>.
String TypedNumberRefusal(std::string_view text, const String& why);
