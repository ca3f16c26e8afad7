/*
 * Forces fixed date and number separators on the process and remembers the values they replaced.
 * The shared state is one optional record, empty until the first ForceRegionalSettings fills it
 * from the current settings. LoadUserRegionalSettings has to come before that call: later it would
 * overwrite the forced values, and the record would not take up what it loaded.
 */
#include "CommonUnits/GeneralUnits/Utils_RegionalSettings_Unit.h"

#include "platform/rtl/TypedNumbers.h"
#include "platform/win/WinEnvironment.h"

#include <optional>

namespace {

std::optional<TRecordedRegionalSettings>& Recorded()
{
    static std::optional<TRecordedRegionalSettings> recorded;
    return recorded;
}

TRecordedRegionalSettings Current()
{
    const TFormatSettings& fs = FormatSettings();
    return TRecordedRegionalSettings{fs.DateSeparator, fs.ShortDateFormat, fs.DecimalSeparator, fs.ThousandSeparator};
}

} // namespace

namespace {

// The single-byte form of a separator of the locale; the fallback when it has none.
char SingleByte(DWORD type, char fallback)
{
    const String bytes = GetUserLocaleInfo(type);
    // A char holds one byte, so an empty or multi-byte separator gives the fallback, as does '?';
    // "," gives ','.
    return bytes.size() == 1 && bytes[0] != '?' ? bytes[0] : fallback;
}

} // namespace

void LoadUserRegionalSettings()
{
    TFormatSettings settings = UserFormatSettings();
    settings.DecimalSeparator = SingleByte(LOCALE_SDECIMAL, settings.DecimalSeparator);
    settings.ThousandSeparator = SingleByte(LOCALE_STHOUSAND, settings.ThousandSeparator);
    settings.DateSeparator = SingleByte(LOCALE_SDATE, settings.DateSeparator);
    SetUserFormatSettings(settings, true);
}

void ForceRegionalSettings()
{
    // Without this test a second call would record the forced '/' and '.' as the user's own.
    if (!Recorded()) {
        Recorded() = Current();
        // what the user types is read knowing the user's own decimal separator
        SetPersonDecimalSeparator(Recorded()->DecimalSeparator);
    }
    TFormatSettings& fs = FormatSettings();
    fs.DateSeparator = '/';
    // Reads the separator set one line above, giving "dd/mm/yyyy".
    fs.ShortDateFormat = String("dd") + fs.DateSeparator + "mm" + fs.DateSeparator + "yyyy";
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
}

TRecordedRegionalSettings RecordedRegionalSettings()
{
    return Recorded() ? *Recorded() : Current();
}

bool RegionalSettingsRecorded()
{
    return Recorded().has_value();
}

void ResetRecordedRegionalSettingsForTesting()
{
    Recorded().reset();
    SetPersonDecimalSeparator(0);
}
