/*
 * Checks dates held as days counted from 30 December 1899, with the time of day as the fraction:
 * encoding, formatting, parsing and the clock. The format settings and the clock belong to the
 * whole process, so a test that changes them puts them back at its end.
 */
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(DateTime, EncodeDecodeRoundTrip)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2001, 3, 5), 36955.0);
    // 59, 60 and 61 are 27 February, 28 February and 1 March 1900, a year without a 29 February;
    // 73050 is the last day of 2099.
    for (TDateTime d : {0.0, 2.0, 36955.0, 59.0, 60.0, 61.0, 73050.0, -1.0 + 1}) {
        int y, m, day;
        DecodeDate(d, y, m, day);
        EXPECT_EQ(EncodeDate(y, m, day), d);
    }
    int y, m, d;
    DecodeDate(EncodeDate(2000, 2, 29), y, m, d);
    // Packing the three parts into one number checks them together.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    // The count starts at Sunday as 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 10)), 5); // a Thursday
    // 31 days of January, 28 of February and 5 of March make 64.
    EXPECT_EQ(DayOfTheYear(EncodeDate(2001, 3, 5)), 64);
}

TEST(DateTime, FormatsUnderTheProcessSettings)
{
    TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    FormatSettings().DateSeparator = '/';
    TDateTime dt = EncodeDate(2001, 3, 5) + EncodeTime(14, 7, 9, 0);
    EXPECT_EQ(DateToStr(dt), "05/03/2001");
    EXPECT_EQ(DateTimeToStr(dt), "05/03/2001 14:07:09");
    // At midnight exactly the time is left out and only the date is written.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2001, 3, 5)), "05/03/2001");
    // Minutes are nn here, because mm after yyyy means the month.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", dt), "2001-03-05 14:07");
    EXPECT_EQ(FormatDateTime("d mmm yy", dt), "5 Mar 01");
    // With am/pm in the format the hour runs on twelve, so 14 becomes 2.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", dt), "2:07 pm");
    EXPECT_EQ(FormatDateTime("'day' dd", dt), "day 05");
    FormatSettings().DateSeparator = '-';
    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    EXPECT_EQ(DateToStr(dt), "2001-03-05");
    FormatSettings() = saved;
}

// Each token against the C library's strftime in the "C" locale, where the two languages agree
// (English names, 24-hour or 12-hour hours, zero-padded fields), over moments that reach midnight,
// noon, single digits and each end of the year.
TEST(DateTime, TokensAgreeWithStrftime)
{
    // A full copy, since the lines below write into the shared settings; strftime writes its
    // slashes and colons literally, so both separators are fixed to match.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DateSeparator = '/';
    FormatSettings().TimeSeparator = ':';
    struct Case {
        const char* ours;
        const char* strftimeFormat;
    };
    // In "hh:mm" the mm follows an hour and means minutes, while in "yyyy-mm-dd" it is the month.
    // Text in single or double quotes is copied as it stands.
    const Case cases[] = {
        {"yyyy-mm-dd", "%Y-%m-%d"},     {"yy/mm/dd", "%y/%m/%d"},   {"hh:nn:ss", "%H:%M:%S"},
        {"hh:mm", "%H:%M"},             {"dddd, d mmmm", "%A, %e %B"}, {"ddd mmm", "%a %b"},
        {"hh am/pm", "%I %p"},          {"\"at\" hh", "at %H"},     {"'T'hh'h'", "T%Hh"},
    };
    struct Moment {
        int y, mo, d, h, mi, s;
    };
    const Moment moments[] = {{2001, 3, 5, 14, 7, 9}, {1999, 12, 31, 0, 0, 0}, {2024, 1, 1, 12, 59, 59},
                              {1900, 2, 28, 23, 5, 1}, {2026, 10, 17, 9, 30, 0}};
    for (const Moment& m : moments) {
        std::tm tm{};
        tm.tm_year = m.y - 1900;
        tm.tm_mon = m.mo - 1;
        tm.tm_mday = m.d;
        tm.tm_hour = m.h;
        tm.tm_min = m.mi;
        tm.tm_sec = m.s;
        // The C structure counts weekdays from Sunday as 0, so one is taken off; strftime does not
        // work the weekday out from the date, and %A and %a would name the wrong day without this.
        tm.tm_wday = DayOfWeek(EncodeDate(m.y, m.mo, m.d)) - 1;
        TDateTime dt = EncodeDate(m.y, m.mo, m.d) + EncodeTime(m.h, m.mi, m.s, 0);
        for (const Case& c : cases) {
            char want[128];
            std::strftime(want, sizeof want, c.strftimeFormat, &tm);
            String expected = want;
            // strftime pads %e with a space, ours writes the day alone; its %p is upper-case.
            if (String(c.strftimeFormat).find("%e") != String::npos && m.d < 10)
                expected.erase(expected.find(", ") + 2, 1);
            // The one format with %p holds no other letters, so lowering the whole text changes
            // just AM or PM.
            if (String(c.strftimeFormat).find("%p") != String::npos)
                for (char& ch : expected)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(FormatDateTime(c.ours, dt), expected) << c.ours << " at " << m.y << "-" << m.mo << "-" << m.d;
        }
    }
    FormatSettings() = saved;
}

TEST(DateTime, ParsesInTheShortDateOrder)
{
    TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    FormatSettings().DateSeparator = '/';
    EXPECT_EQ(StrToDate("05/03/2001"), EncodeDate(2001, 3, 5));
    EXPECT_EQ(StrToDate("5/3/0099"), EncodeDate(99, 3, 5)); // four digits stand as they are
    EXPECT_THROW(StrToDate("31/02/2001"), EConvertError);
    // Only the separator of the settings is accepted, not a dash while it is a slash.
    EXPECT_THROW(StrToDate("05-03-2001"), EConvertError);
    TDateTime dt;
    EXPECT_TRUE(TryStrToDateTime("05/03/2001 14:07:09", dt));
    EXPECT_DOUBLE_EQ(dt, EncodeDate(2001, 3, 5) + EncodeTime(14, 7, 9, 0));
    // With the month first, "03/05/01" is the same 5 March that "05/03/2001" gave above.
    FormatSettings().ShortDateFormat = "mm/dd/yy";
    // The clock is held in 2026 while two-digit years are read, so the century found does not
    // depend on the day the test runs: 01 gives 2001 and 80 gives 1980.
    SetClockForTesting([] { return EncodeDate(2026, 6, 1); });
    EXPECT_EQ(StrToDate("03/05/01"), EncodeDate(2001, 3, 5));
    EXPECT_EQ(StrToDate("03/05/80"), EncodeDate(1980, 3, 5));
    SetClockForTesting({});
    FormatSettings() = saved;
}

TEST(DateTime, InjectableClock)
{
    // Half a day past midnight is noon: Date() gives the whole days and Time() the fraction.
    SetClockForTesting([] { return EncodeDate(2020, 1, 2) + 0.5; });
    EXPECT_EQ(Date(), EncodeDate(2020, 1, 2));
    EXPECT_DOUBLE_EQ(Time(), 0.5);
    SetClockForTesting({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

} // namespace
