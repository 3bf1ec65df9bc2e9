// Number, time and list helpers shared by the codec, the flight computations and the data file.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

// The platform's number-conversion error.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Number and time conventions of one locale. Every field holds a usable value: what a locale
// leaves empty has already been replaced by its fallback.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string TimeSeparator = ":";
    std::string TimeAMString = "am";
    std::string TimePMString = "pm";
    // The long time form, derived from the locale's time format.
    bool TwelveHourClock = true;
    bool HourLeadingZero = false;
    bool DesignatorFirst = false;
    // Short month names, January first.
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
};

// The settings of an installed locale by name ("de_DE.UTF-8"); "", "C", "POSIX" or a name that is not
// installed give the POSIX locale's settings with the fallbacks applied.
TFormatSettings FormatSettingsForLocale(const std::string& localeName);

// The settings with numbers taken from one locale and times (and month names) from another.
TFormatSettings FormatSettingsForLocales(const std::string& numericLocale, const std::string& timeLocale);

// Derives TwelveHourClock, HourLeadingZero, DesignatorFirst and TimeSeparator from a locale's time
// format (T_FMT, and T_FMT_AMPM for its %r); a format without an hour leaves the settings as they are.
void SetLongTimeFormat(TFormatSettings& settings, const std::string& timeFormat,
                       const std::string& ampmFormat);

// The locale names that a locale configuration file (KEY=value lines, as in /etc/default/locale or
// /etc/locale.conf) gives for numbers and for times: LC_ALL when set, else LC_NUMERIC or LC_TIME, else
// LANG. Both are empty when the file cannot be read or names no locale.
struct TLocaleNames {
    std::string Numeric;
    std::string Time;
};
TLocaleNames ReadLocaleConfigFile(const std::string& path);

// The machine-wide default locale, read once per run from /etc/default/locale (else /etc/locale.conf).
const TFormatSettings& GetSystemFormatSettings();
// The current user's regional settings: the process environment's locale, read once per run.
const TFormatSettings& GetUserFormatSettings();

// Replaces both settings for the current thread while it lives, so that a test can run the codec
// under a chosen locale without touching the machine. Scopes nest; the previous settings return
// when the scope ends.
class ScopedFormatSettings {
public:
    ScopedFormatSettings(TFormatSettings system, TFormatSettings user);
    explicit ScopedFormatSettings(const TFormatSettings& both) : ScopedFormatSettings(both, both) {}
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    TFormatSettings System;
    TFormatSettings User;
    const TFormatSettings* SavedSystem;
    const TFormatSettings* SavedUser;
};

// Reads a decimal number: optional blanks, sign, digits with the given decimal separator, optional
// exponent, optional blanks, nothing else. Raises EConvertError otherwise, also for a magnitude beyond
// the range of a double; a magnitude below the smallest double reads as zero.
double StrToFloat(const std::string& text, const TFormatSettings& settings);
// StrToFloat without the exception: false, and value untouched, when the text is not a number.
bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings);
// StrToFloat with the system default locale's settings.
double StrToFloatSystem(const std::string& text);

// The general form with 15 significant digits ("39784.6543210648", "5E-5").
std::string FloatToStrGeneral(double value, const TFormatSettings& settings);
// The fixed form with the given number of decimals ("0.313", "-0.1", "0.0").
std::string FloatToStrFixed(double value, int decimals, const TFormatSettings& settings);
// The time of day of a date-time in the long time form ("15:42:13", "3:42:13 PM").
std::string TimeToStrLong(double dateTime, const TFormatSettings& settings);

double CelsiusToKelvin(double celsius);
double KelvinToCelsius(double kelvin);

// Pieces of the text between occurrences of the separator; k occurrences give k + 1 pieces.
std::vector<std::string> SplitString(const std::string& separator, const std::string& text);
std::string JoinStrings(const std::string& separator, const std::vector<std::string>& list);

// Date-times are day counts since 30 December 1899 plus the fraction of the day, local time.
struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// Raises EConvertError "Invalid date or time" for parts outside the calendar (years 1 to 9999).
double EncodeDateTime(const TDateTimeParts& parts);
// Rounds to the millisecond; a time that rounds up to midnight belongs to the next day. Raises
// EConvertError "Invalid date or time" outside the years 1 to 9999.
TDateTimeParts DecodeDateTime(double dateTime);
// The local clock now, and today's date at midnight.
double Now();
double Date();
