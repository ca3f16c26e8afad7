/*
 * Converts between calendar dates, clock times and text on the one side and a day count held in a
 * double on the other. Encoding and decoding share the month table and the day offset, so they
 * must keep the same numbering. Formatting decodes the moment once, then walks the format, and
 * calls itself for tokens that stand for a whole format from the settings. Parsing takes its field
 * order and separators from those same settings and hands the numbers to the encoders, which do
 * the range checks. The current time comes from a replaceable clock, which also affects parsing
 * when a year is short or left out.
 */
#include "platform/rtl/DateUtils.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Days from 1 January of year 1 to 30 December 1899.
constexpr int kDateDelta = 693594;

// A function-local static is built on first use, so the hook can be used even while other files'
// globals are being constructed. It is returned by reference so that Now and SetClockForTesting
// work on the same object.
std::function<TDateTime()>& ClockHook()
{
    static std::function<TDateTime()> hook;
    return hook;
}

// Row 0 is for common years and row 1 for leap years; January is column 0, so callers subtract 1
// from the month.
const int kMonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12: it indexes the table unchecked.
int DaysInAMonth(int year, int month)
{
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

// Leaves date untouched when it returns false. Example: 1 March 2000 gives day 1 + 31 + 29 = 61,
// the 1999 full years before it give 730119 days, and 730180 - 693594 = 36586.
bool TryEncodeDate(int year, int month, int day, TDateTime& date)
{
    // The month test must stand before DaysInAMonth, which would otherwise index outside its
    // table.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    const int* days = kMonthDays[IsLeapYear(year) ? 1 : 0];
    for (int m = 0; m < month - 1; ++m)
        day += days[m];
    // Only the years already completed add whole years and leap days; the current year's leap day
    // comes in through the month table.
    int y = year - 1;
    date = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + day - kDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError("Invalid argument to date encode");
    return d;
}

// Peels off 400-, 100-, 4- and 1-year blocks, then months. Days before year 1 give 0 for all three
// parts. The 1e-9 of a day, about 0.09 ms, lets a sum that rounding left just under a whole number
// count as that day.
void DecodeDate(TDateTime date, int& year, int& month, int& day)
{
    long long t = static_cast<long long>(std::floor(date + 1e-9)) + kDateDelta; // days since 1-1-1 minus one... see below
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    --t; // zero-based day number from 1 January of year 1
    long long y = 1;
    long long n400 = t / 146097;
    t %= 146097;
    y += n400 * 400;
    long long n100 = t / 36524;
    // The last day of a 400-year cycle would otherwise count as a fifth century. For 31 December
    // 2000 the remainder is 146096, and 146096 / 36524 is 4; capped at 3, it leaves 36524 days for
    // the steps below, which end on day 366 of year 2000.
    if (n100 == 4)
        n100 = 3;
    t -= n100 * 36524;
    y += n100 * 100;
    long long n4 = t / 1461;
    t %= 1461;
    y += n4 * 4;
    long long n1 = t / 365;
    // The same cap for the 366th day of a leap year: 1460 / 365 is 4, but the day still belongs to
    // the fourth year of its block.
    if (n1 == 4)
        n1 = 3;
    t -= n1 * 365;
    y += n1;
    year = static_cast<int>(y);
    const int* days = kMonthDays[IsLeapYear(year) ? 1 : 0];
    int m = 0;
    while (t >= days[m]) {
        t -= days[m];
        ++m;
    }
    month = m + 1;
    day = static_cast<int>(t) + 1;
}

// Accepts 00:00:00.000 to 23:59:59.999, so the result is at least 0 and below 1. Example: 18:00 is
// 64800000 / 86400000 = 0.75.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time)
{
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec)
{
    double frac = std::fabs(time - std::trunc(time));
    long long ms = std::llround(frac * 86400000.0);
    // A fraction less than half a millisecond before midnight rounds up to a full day, which would
    // read as hour 24. It is held at 23:59:59.999 because the date is decoded separately and would
    // not move on.
    if (ms >= 86400000)
        ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

// Day 0 must give 7: (0 + 7 + 6) % 7 + 1 = 7, and day 1 gives 1, a Sunday. The added 7 keeps the
// remainder positive for days before 1899-12-30, since % keeps the sign in C++.
int DayOfWeek(TDateTime date)
{
    long long d = static_cast<long long>(std::floor(date + 1e-9));
    // 30-12-1899 was a Saturday
    return static_cast<int>(((d % 7) + 7 + 6) % 7) + 1;
}

// Counts from 1 January of the decoded year, so 1 February gives 32. A date before year 1 decodes
// to year 0, and EncodeDate then raises EConvertError.
int DayOfTheYear(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return static_cast<int>(std::floor(date + 1e-9) - EncodeDate(y, 1, 1)) + 1;
}

TDateTime DateOf(TDateTime dt)
{
    return std::floor(dt + 1e-9);
}

TDateTime TimeOf(TDateTime dt)
{
    return dt - std::trunc(dt);
}

TDateTime Now()
{
    if (ClockHook())
        return ClockHook()();
    // Seconds and milliseconds come from this one reading, so they belong to the same moment.
    auto now = std::chrono::system_clock::now();
    std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&tt, &local);
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    // tm_sec may be 60 in a leap second, which EncodeTime would refuse with an exception; it is
    // therefore held at 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms);
}

// Date and Time each read the clock anew. Code that needs a matching pair should call Now once and
// split it, or midnight may fall between the two calls.
TDateTime Date()
{
    return DateOf(Now());
}

TDateTime Time()
{
    return TimeOf(Now());
}

void SetClockForTesting(std::function<TDateTime()> clock)
{
    ClockHook() = std::move(clock);
}

namespace {

String Two(int v)
{
    return v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}

String Padded(int v, int width)
{
    String s = std::to_string(v);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

bool MatchCI(const String& format, size_t pos, const char* token)
{
    size_t n = std::strlen(token);
    return pos + n <= format.size() && SameText(format.substr(pos, n), token);
}

// Declared ahead because the writer calls it for nested formats and it in turn creates a writer.
void AppendFormatted(String& out, const String& format, TDateTime dt, int depth);

// Does the format hold an am/pm marker? Then hours are 12-hour.
bool HasAmPmMarker(const String& format)
{
    for (size_t k = 0; k < format.size(); ++k)
        if (MatchCI(format, k, "am/pm") || MatchCI(format, k, "a/p") || MatchCI(format, k, "ampm"))
            return true;
    return false;
}

// One pass over a date/time format: the decoded parts of the moment and the state that carries
// from one token to the next (an "m" right after an hour is a minute).
class DateFormatWriter {
public:
    // The am/pm marker usually follows the hour, so the whole format is searched before anything
    // is written. The writer keeps references to out and format, which must outlive it.
    DateFormatWriter(String& out, const String& format, TDateTime dt, int depth)
        : out_(out), format_(format), dt_(dt), depth_(depth), fs_(FormatSettings()),
          twelve_(HasAmPmMarker(format))
    {
        DecodeDate(dt, year_, month_, day_);
        DecodeTime(dt, hour_, minute_, second_, msec_);
    }

    // Each turn must move the cursor or the loop would not end. Quoted text goes first so that its
    // letters are not taken for tokens; a character that starts no token is copied as it is.
    void Write()
    {
        while (i_ < format_.size()) {
            char c = format_[i_];
            if (c == '"' || c == '\'') {
                AppendQuoted(c);
                continue;
            }
            char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (AppendToken(lc))
                continue;
            if (lc == 'a' && AppendAmPm())
                continue;
            out_.push_back(c);
            ++i_;
        }
    }

private:
    // Length of the run of letter ch (either case) at the cursor.
    size_t Run(char ch) const
    {
        size_t n = 0;
        while (i_ + n < format_.size() && std::tolower(static_cast<unsigned char>(format_[i_ + n])) == ch)
            ++n;
        return n;
    }

    // The depth limit stops settings formats that refer to themselves, such as a ShortDateFormat
    // containing ddddd. The caller's format is depth 0 and two levels may nest below it; beyond
    // that the token writes nothing, though the caller still skips it.
    void Nested(const String& format)
    {
        if (depth_ < 2)
            AppendFormatted(out_, format, dt_, depth_ + 1);
    }

    // Only the same kind of quote closes the text, so an apostrophe can stand between double
    // quotes. Without a closing quote the rest of the format is literal.
    void AppendQuoted(char quote)
    {
        size_t close = format_.find(quote, i_ + 1);
        out_ += format_.substr(i_ + 1, close == String::npos ? String::npos : close - i_ - 1);
        i_ = close == String::npos ? format_.size() : close + 1;
    }

    // Writes the token starting with lower-case letter lc; false when lc starts none.
    bool AppendToken(char lc)
    {
        switch (lc) {
        case 'd': AppendDay(Run('d')); return true;
        case 'm': AppendMonthOrMinute(Run('m')); return true;
        case 'y': AppendNumber(Run('y'), [&](size_t n) { return n <= 2 ? Two(year_ % 100) : Padded(year_, 4); }); return true;
        case 'h': AppendHour(Run('h')); return true;
        case 'n':
            AppendNumber(Run('n'), [&](size_t n) { return n == 1 ? std::to_string(minute_) : Two(minute_); });
            lastWasHour_ = false;
            return true;
        case 's': AppendNumber(Run('s'), [&](size_t n) { return n == 1 ? std::to_string(second_) : Two(second_); }); return true;
        case 'z': AppendNumber(Run('z'), [&](size_t n) { return n == 1 ? std::to_string(msec_) : Padded(msec_, 3); }); return true;
        case 't': {
            size_t n = Run('t');
            Nested(n == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat);
            i_ += n;
            return true;
        }
        case 'c': AppendDateAndTime(); return true;
        case '/': out_ += fs_.DateSeparator; ++i_; return true;
        case ':': out_ += fs_.TimeSeparator; ++i_; return true;
        default: return false;
        }
    }

    template <class Text>
    void AppendNumber(size_t n, Text text)
    {
        out_ += text(n);
        i_ += n;
    }

    // Day names are indexed from Sunday at 0, hence DayOfWeek - 1. Five letters expand to the
    // short date format, six or more to the long one.
    void AppendDay(size_t n)
    {
        if (n == 1) out_ += std::to_string(day_);
        else if (n == 2) out_ += Two(day_);
        else if (n == 3) out_ += fs_.ShortDayNames[DayOfWeek(dt_) - 1];
        else if (n == 4) out_ += fs_.LongDayNames[DayOfWeek(dt_) - 1];
        else Nested(n == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat);
        i_ += n;
        lastWasHour_ = false;
    }

    // Separators and literals leave lastWasHour_ set, so the colon in hh:mm does not matter. This
    // call clears it: in "hh:mm mm" the first mm is the minute and the second the month. Three or
    // more letters name the month even after an hour.
    void AppendMonthOrMinute(size_t n)
    {
        if (lastWasHour_ && n <= 2) out_ += n == 1 ? std::to_string(minute_) : Two(minute_);
        else if (n == 1) out_ += std::to_string(month_);
        else if (n == 2) out_ += Two(month_);
        else if (n == 3) out_ += fs_.ShortMonthNames[month_ - 1];
        else out_ += fs_.LongMonthNames[month_ - 1];
        i_ += n;
        lastWasHour_ = false;
    }

    void AppendHour(size_t n)
    {
        int h = hour_;
        // On the 12-hour clock hour 0 and hour 12 both show as 12, and 13 shows as 1.
        if (twelve_) {
            h = hour_ % 12;
            if (h == 0)
                h = 12;
        }
        out_ += n == 1 ? std::to_string(h) : Two(h);
        i_ += n;
        lastWasHour_ = true;
    }

    void AppendDateAndTime()
    {
        if (depth_ < 2) {
            AppendFormatted(out_, fs_.ShortDateFormat, dt_, depth_ + 1);
            // Only a time part of exactly 0 is left out, together with the blank before it.
            if (TimeOf(dt_) != 0) {
                out_ += ' ';
                AppendFormatted(out_, fs_.LongTimeFormat, dt_, depth_ + 1);
            }
        }
        ++i_;
    }

    // am/pm and a/p keep the case of their first letter; ampm writes the locale's strings.
    bool AppendAmPm()
    {
        // Judged by the 24-hour value, not the hour written: 12 is noon and pm, 0 is midnight and
        // am.
        bool pm = hour_ >= 12;
        bool upper = std::isupper(static_cast<unsigned char>(format_[i_])) != 0;
        if (MatchCI(format_, i_, "am/pm")) {
            out_ += pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
            i_ += 5;
            return true;
        }
        if (MatchCI(format_, i_, "a/p")) {
            out_ += pm ? (upper ? "P" : "p") : (upper ? "A" : "a");
            i_ += 3;
            return true;
        }
        if (MatchCI(format_, i_, "ampm")) {
            out_ += pm ? fs_.TimePMString : fs_.TimeAMString;
            i_ += 4;
            return true;
        }
        return false;
    }

    String& out_;
    const String& format_;
    TDateTime dt_;
    int depth_;
    const TFormatSettings& fs_;
    bool twelve_;
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
    bool lastWasHour_ = false;
    size_t i_ = 0;
};

void AppendFormatted(String& out, const String& format, TDateTime dt, int depth)
{
    DateFormatWriter(out, format, dt, depth).Write();
}

} // namespace

String FormatDateTime(const String& format, TDateTime dt)
{
    String out;
    AppendFormatted(out, format.empty() ? String("c") : format, dt, 0);
    return out;
}

String DateToStr(TDateTime date)
{
    return FormatDateTime("ddddd", date);
}

String TimeToStr(TDateTime time)
{
    return FormatDateTime("tt", time);
}

String DateTimeToStr(TDateTime dt)
{
    return FormatDateTime("c", dt);
}

namespace {

// Stops after nine digits so that value cannot overflow an int; a tenth digit stays unread and
// makes the callers reject the text. digits counts leading zeros too, which lets ExpandYear tell
// 05 from 0005.
bool ReadInt(const String& s, size_t& i, int& value, int& digits)
{
    while (i < s.size() && s[i] == ' ')
        ++i;
    digits = 0;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 9) {
        value = value * 10 + (s[i] - '0');
        ++digits;
        ++i;
    }
    return digits > 0;
}

// Places a one- or two-digit year in the hundred years starting at pivot. With a window of 50 in
// 2024 the pivot is 1974: 80 becomes 1980, while 30 becomes 1930 and then 2030. A window of 0
// keeps the current century.
int ExpandYear(int year, int digits)
{
    if (digits > 2)
        return year;
    const TFormatSettings& fs = FormatSettings();
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    int pivot = y - fs.TwoDigitYearCenturyWindow;
    int century = pivot / 100 * 100;
    year += century;
    if (fs.TwoDigitYearCenturyWindow > 0 && year < pivot)
        year += 100;
    return year;
}

} // namespace

bool TryStrToDate(const String& text, TDateTime& date)
{
    const TFormatSettings& fs = FormatSettings();
    String s = Trim(text);
    // order of day, month and year from the short date format
    String order;
    // The first appearance of each letter sets the order, so dd/mm/yyyy gives dmy. If one of the
    // three is absent, month, day, year is used.
    for (char c : fs.ShortDateFormat) {
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((lc == 'd' || lc == 'm' || lc == 'y') && order.find(lc) == String::npos)
            order.push_back(lc);
    }
    if (order.size() != 3)
        order = "mdy";
    int values[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
    size_t i = 0;
    int count = 0;
    for (; count < 3; ++count) {
        if (!ReadInt(s, i, values[count], digits[count]))
            break;
        while (i < s.size() && s[i] == ' ')
            ++i;
        if (count < 2) {
            if (i < s.size() && s[i] == fs.DateSeparator)
                ++i;
            else {
                // break skips the loop's own increment, so the number just read is counted here.
                ++count;
                break;
            }
        }
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    // Text left over, or fewer than two numbers, is refused.
    if (i != s.size() || count < 2)
        return false;
    int year = 0, month = 0, day = 0, yearDigits = 0;
    if (count == 2) {
        int y, m, d;
        DecodeDate(Date(), y, m, d);
        year = y;
        // Four digits make ExpandYear leave the current year alone. With order dmy, 3/4 is then 3
        // April; with mdy it is 4 March.
        yearDigits = 4;
        // the two values keep their order without the year
        int k = 0;
        for (char c : order)
            if (c != 'y' && k < 2)
                (c == 'd' ? day : month) = values[k++];
    } else {
        for (int k = 0; k < 3; ++k) {
            if (order[k] == 'd') day = values[k];
            else if (order[k] == 'm') month = values[k];
            else {
                year = values[k];
                yearDigits = digits[k];
            }
        }
    }
    year = ExpandYear(year, yearDigits);
    return TryEncodeDate(year, month, day, date);
}

TDateTime StrToDate(const String& s)
{
    TDateTime d;
    if (!TryStrToDate(s, d))
        throw EConvertError("'" + s + "' is not a valid date");
    return d;
}

// Minutes and seconds may be left out and count as 0, so "7" is 07:00. "9:30 PM" reads 9 and 30,
// then the remaining PM makes the hour 21. Any other remaining text fails.
bool TryStrToTime(const String& text, TDateTime& time)
{
    const TFormatSettings& fs = FormatSettings();
    String s = Trim(text);
    int parts[3] = {0, 0, 0}, digits = 0;
    size_t i = 0;
    int count = 0;
    while (count < 3 && ReadInt(s, i, parts[count], digits)) {
        ++count;
        if (i < s.size() && s[i] == fs.TimeSeparator)
            ++i;
        else
            break;
    }
    if (count == 0)
        return false;
    while (i < s.size() && s[i] == ' ')
        ++i;
    String rest = s.substr(i);
    if (!rest.empty()) {
        if (SameText(rest, "PM") || SameText(rest, fs.TimePMString)) {
            // 12 PM stays 12, and 12 AM below becomes 0. Hours above 12 pass unchanged, so 13 PM
            // is 13:00.
            if (parts[0] < 12)
                parts[0] += 12;
        } else if (SameText(rest, "AM") || SameText(rest, fs.TimeAMString)) {
            if (parts[0] == 12)
                parts[0] = 0;
        } else {
            return false;
        }
    }
    return TryEncodeTime(parts[0], parts[1], parts[2], 0, time);
}

TDateTime StrToTime(const String& s)
{
    TDateTime t;
    if (!TryStrToTime(s, t))
        throw EConvertError("'" + s + "' is not a valid time");
    return t;
}

// Splits at the first blank, so the date itself must contain none; text without a blank is read as
// a date at midnight. dt is set only when both halves parse.
bool TryStrToDateTime(const String& text, TDateTime& dt)
{
    String s = Trim(text);
    size_t blank = s.find(' ');
    if (blank == String::npos)
        return TryStrToDate(s, dt);
    TDateTime d, t;
    if (!TryStrToDate(s.substr(0, blank), d) || !TryStrToTime(s.substr(blank + 1), t))
        return false;
    dt = d + t;
    return true;
}

TDateTime StrToDateTime(const String& s)
{
    TDateTime dt;
    if (!TryStrToDateTime(s, dt))
        throw EConvertError("'" + s + "' is not a valid date and time");
    return dt;
}
