// Number, time and list helpers: locale settings, number texts, date-times and list splitting.
#include "codec/CommonUtilities.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <string_view>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------------------------
// Locale settings

using TLocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;

// An installed locale by name; "" and names that are not installed give the POSIX locale, so the
// process environment never leaks in through newlocale's empty-name rule.
TLocaleHandle OpenLocale(const std::string& name) {
    locale_t handle = name.empty() ? nullptr : newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (handle == nullptr)
        handle = newlocale(LC_ALL_MASK, "C", nullptr);
    return TLocaleHandle(handle, &freelocale);
}

std::string LangInfo(nl_item item, locale_t locale, const std::string& fallback) {
    const char* text = nl_langinfo_l(item, locale);
    return (text == nullptr || *text == '\0') ? fallback : std::string(text);
}

// What the locale's time format says about the long time form.
struct TTimeLayout {
    bool HasHour = false;
    bool TwelveHourClock = true;
    bool HourLeadingZero = false;
    bool DesignatorFirst = false;
    std::string Separator;
};

// Replaces the composite conversions by their parts so the scan below sees only simple ones.
std::string ExpandTimeFormat(const std::string& format, const std::string& ampmFormat) {
    std::string expanded;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            expanded += format[i];
            continue;
        }
        const char conversion = format[++i];
        if (conversion == 'T')
            expanded += "%H:%M:%S";
        else if (conversion == 'R')
            expanded += "%H:%M";
        else if (conversion == 'r')
            expanded += ampmFormat.empty() ? "%I:%M:%S %p" : ampmFormat;
        else
            (expanded += '%') += conversion;
    }
    return expanded;
}

// One conversion of a time format: its letter and its padding flag ('-' none, '_' blanks, '0' zeros).
struct TConversion {
    char Letter = '\0';
    char Padding = '\0';
};

// Reads the conversion whose '%' stands at `i`, skipping flags, width and the E/O modifiers; `i` ends
// on the conversion letter. A format that ends inside the conversion gives the letter '\0'.
TConversion ReadConversion(const std::string& format, std::size_t& i) {
    TConversion conversion;
    while (i + 1 < format.size() && std::string_view("-_0^#").find(format[i + 1]) != std::string_view::npos)
        conversion.Padding = format[++i];
    while (i + 1 < format.size() && (std::isdigit(static_cast<unsigned char>(format[i + 1])) ||
                                     format[i + 1] == 'E' || format[i + 1] == 'O'))
        ++i;
    if (i + 1 < format.size())
        conversion.Letter = format[++i];
    else
        i = format.size();
    return conversion;
}

// Notes what an hour or designator conversion says; true for an hour.
bool NoteConversion(TTimeLayout& layout, const TConversion& conversion) {
    const bool padded = conversion.Padding != '-' && conversion.Padding != '_';
    const bool zeroFlag = conversion.Padding == '0';
    const bool hour = std::string_view("HkIl").find(conversion.Letter) != std::string_view::npos;
    if (hour) {
        layout.HasHour = true;
        layout.TwelveHourClock = conversion.Letter == 'I' || conversion.Letter == 'l';
        layout.HourLeadingZero = (conversion.Letter == 'H' || conversion.Letter == 'I') ? padded : zeroFlag;
    } else if ((conversion.Letter == 'p' || conversion.Letter == 'P') && !layout.HasHour) {
        layout.DesignatorFirst = true;
    }
    return hour;
}

// Reads the clock, the hour's padding, the designator's place and the separator that follows the hour.
TTimeLayout ScanTimeFormat(const std::string& format) {
    TTimeLayout layout;
    bool collectingSeparator = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            if (collectingSeparator)
                layout.Separator += format[i];
            continue;
        }
        const TConversion conversion = ReadConversion(format, i);
        if (conversion.Letter == '%') {
            if (collectingSeparator)
                layout.Separator += '%';
            continue;
        }
        const bool hour = NoteConversion(layout, conversion);
        collectingSeparator = hour && layout.Separator.empty();
    }
    return layout;
}

constexpr nl_item ShortMonthItems[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                         ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};

void ApplyTimeLocale(TFormatSettings& settings, locale_t locale) {
    settings.TimeAMString = LangInfo(AM_STR, locale, settings.TimeAMString);
    settings.TimePMString = LangInfo(PM_STR, locale, settings.TimePMString);
    for (std::size_t month = 0; month < 12; ++month)
        settings.ShortMonthNames[month] =
            LangInfo(ShortMonthItems[month], locale, settings.ShortMonthNames[month]);
    SetLongTimeFormat(settings, LangInfo(T_FMT, locale, ""), LangInfo(T_FMT_AMPM, locale, ""));
}

void ApplyNumericLocale(TFormatSettings& settings, locale_t locale) {
    settings.DecimalSeparator = LangInfo(RADIXCHAR, locale, settings.DecimalSeparator);
    settings.ThousandSeparator = LangInfo(THOUSEP, locale, settings.ThousandSeparator);
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Unquoted(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

const char* FirstNonEmpty(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (name != nullptr && *name != '\0')
            return name;
    return "";
}

TFormatSettings LoadSystemFormatSettings() {
    TLocaleNames names = ReadLocaleConfigFile("/etc/default/locale");
    if (names.Numeric.empty() && names.Time.empty())
        names = ReadLocaleConfigFile("/etc/locale.conf");
    return FormatSettingsForLocales(names.Numeric, names.Time);
}

TFormatSettings LoadUserFormatSettings() {
    const char* all = std::getenv("LC_ALL");
    const char* lang = std::getenv("LANG");
    return FormatSettingsForLocales(FirstNonEmpty({all, std::getenv("LC_NUMERIC"), lang}),
                                    FirstNonEmpty({all, std::getenv("LC_TIME"), lang}));
}

thread_local const TFormatSettings* SystemOverride = nullptr;
thread_local const TFormatSettings* UserOverride = nullptr;

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double

// A finite non-zero value's decimal expansion: Digits[0] stands for 10^Exponent, and Count digits
// are significant (trailing zeros dropped); Count 0 means the value rounded to zero.
struct TDecimal {
    char Digits[20] = {};
    int Count = 0;
    int Exponent = 0;
    bool Negative = false;
};

void DropTrailingZeros(TDecimal& decimal) {
    while (decimal.Count > 0 && decimal.Digits[decimal.Count - 1] == '0')
        --decimal.Count;
}

// The exact binary value taken to 18 significant digits; every later rounding works on these digits.
TDecimal ExactDigits(double value) {
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 17);
    TDecimal decimal;
    const char* p = text;
    if (*p == '-') {
        decimal.Negative = true;
        ++p;
    }
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.')
            decimal.Digits[decimal.Count++] = *p;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, decimal.Exponent);
    DropTrailingZeros(decimal);
    return decimal;
}

// Keeps `keep` significant digits, halves away from zero; keep <= 0 may round up to one unit of the
// position just above the first digit.
void RoundDigits(TDecimal& decimal, int keep) {
    if (keep >= decimal.Count)
        return;
    if (keep < 0) {
        decimal.Count = 0;
        return;
    }
    const bool roundUp = decimal.Digits[keep] >= '5';
    decimal.Count = keep;
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0 && decimal.Digits[i] == '9')
            --i;
        if (i < 0) {
            decimal.Digits[0] = '1';
            decimal.Count = 1;
            ++decimal.Exponent;
            return;
        }
        ++decimal.Digits[i];
        decimal.Count = i + 1;
    }
    DropTrailingZeros(decimal);
}

char DigitAtPower(const TDecimal& decimal, int power) {
    const int index = decimal.Exponent - power;
    return (index >= 0 && index < decimal.Count) ? decimal.Digits[index] : '0';
}

// Integer digits (at least one) and `decimals` digits after the separator.
void AppendPositional(std::string& text, const TDecimal& decimal, int decimals,
                      const std::string& separator) {
    if (decimal.Count == 0 || decimal.Exponent < 0)
        text += '0';
    else
        for (int power = decimal.Exponent; power >= 0; --power)
            text += DigitAtPower(decimal, power);
    if (decimals <= 0)
        return;
    text += separator;
    for (int power = -1; power >= -decimals; --power)
        text += DigitAtPower(decimal, power);
}

void AppendScientific(std::string& text, const TDecimal& decimal, const std::string& separator) {
    text += decimal.Digits[0];
    if (decimal.Count > 1) {
        text += separator;
        text.append(decimal.Digits + 1, decimal.Digits + decimal.Count);
    }
    text += 'E';
    if (decimal.Exponent < 0)
        text += '-';
    text += std::to_string(std::abs(decimal.Exponent));
}

const char* NonFiniteText(double value) {
    if (std::isnan(value))
        return "NAN";
    return value > 0 ? "INF" : "-INF";
}

constexpr int Precision = 15;

// ---------------------------------------------------------------------------------------------
// Number grammar

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipDigits(const std::string& text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

std::size_t SkipSpaces(const std::string& text, std::size_t i) {
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

// The C-locale spelling of a text that follows the grammar, or "" when it does not.
std::string NormalisedNumber(const std::string& text, const std::string& separator) {
    std::string number;
    std::size_t i = SkipSpaces(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    std::size_t end = SkipDigits(text, i);
    const bool hasIntegerDigits = end > i;
    number.append(text, i, end - i);
    i = end;
    bool hasSeparator = false;
    if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
        hasSeparator = true;
        i += separator.size();
        end = SkipDigits(text, i);
        number += '.';
        number.append(text, i, end - i);
        i = end;
    }
    if (!hasIntegerDigits && !hasSeparator)
        return "";
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        number += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            number += text[i++];
        end = SkipDigits(text, i);
        if (end == i)
            return "";
        number.append(text, i, end - i);
        i = end;
    }
    if (SkipSpaces(text, i) != text.size())
        return "";
    if (!hasIntegerDigits)
        number.insert(number.find('.'), "0");
    return number;
}

locale_t CLocale() {
    static const TLocaleHandle locale = OpenLocale("C");
    return locale.get();
}

// ---------------------------------------------------------------------------------------------
// Calendar

constexpr std::int64_t MillisecondsPerDay = 86400000;

// Days since 1 January 1970 of a date in the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, TDateTimeParts& parts) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    parts.Day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    parts.Month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    parts.Year = static_cast<int>(yearOfEra + era * 400 + (parts.Month <= 2 ? 1 : 0));
}

// Constants, so that records created during other units' start-up already see them.
constexpr std::int64_t DayZero = DaysFromCivil(1899, 12, 30);
// Day counts of 1 January 0001 and of the day after 31 December 9999.
constexpr double FirstDay = static_cast<double>(DaysFromCivil(1, 1, 1) - DayZero);
constexpr double EndDay = static_cast<double>(DaysFromCivil(10000, 1, 1) - DayZero);

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (month == 2 && IsLeapYear(year)) ? 29 : Days[month - 1];
}

bool IsValidDateTime(const TDateTimeParts& p) {
    return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
           p.Day <= DaysInMonth(p.Year, p.Month) && p.Hour >= 0 && p.Hour < 24 && p.Minute >= 0 &&
           p.Minute < 60 && p.Second >= 0 && p.Second < 60 && p.Millisecond >= 0 && p.Millisecond < 1000;
}

// The time of day in milliseconds, rounded; a day count's fraction is read without its sign.
std::int64_t MillisecondOfDay(double dateTime) {
    if (!std::isfinite(dateTime))
        return 0;
    const double fraction = std::fabs(dateTime - std::trunc(dateTime));
    return std::llround(fraction * static_cast<double>(MillisecondsPerDay));
}

void AppendTwoDigits(std::string& text, int value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Locale settings

TFormatSettings FormatSettingsForLocales(const std::string& numericLocale, const std::string& timeLocale) {
    TFormatSettings settings;
    ApplyNumericLocale(settings, OpenLocale(numericLocale).get());
    ApplyTimeLocale(settings, OpenLocale(timeLocale).get());
    return settings;
}

void SetLongTimeFormat(TFormatSettings& settings, const std::string& timeFormat,
                       const std::string& ampmFormat) {
    const TTimeLayout layout = ScanTimeFormat(ExpandTimeFormat(timeFormat, ampmFormat));
    if (!layout.HasHour)
        return;
    settings.TwelveHourClock = layout.TwelveHourClock;
    settings.HourLeadingZero = layout.HourLeadingZero;
    settings.DesignatorFirst = layout.TwelveHourClock && layout.DesignatorFirst;
    if (!layout.Separator.empty())
        settings.TimeSeparator = layout.Separator;
}

TFormatSettings FormatSettingsForLocale(const std::string& localeName) {
    return FormatSettingsForLocales(localeName, localeName);
}

TLocaleNames ReadLocaleConfigFile(const std::string& path) {
    std::ifstream file(path);
    std::string all, numeric, time, lang, line;
    while (std::getline(file, line)) {
        line = Trimmed(line);
        if (line.rfind("export ", 0) == 0)
            line = Trimmed(line.substr(7));
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Unquoted(Trimmed(line.substr(equals + 1)));
        if (key == "LC_ALL")
            all = value;
        else if (key == "LC_NUMERIC")
            numeric = value;
        else if (key == "LC_TIME")
            time = value;
        else if (key == "LANG")
            lang = value;
    }
    return {FirstNonEmpty({all.c_str(), numeric.c_str(), lang.c_str()}),
            FirstNonEmpty({all.c_str(), time.c_str(), lang.c_str()})};
}

const TFormatSettings& GetSystemFormatSettings() {
    if (SystemOverride != nullptr)
        return *SystemOverride;
    static const TFormatSettings settings = LoadSystemFormatSettings();
    return settings;
}

const TFormatSettings& GetUserFormatSettings() {
    if (UserOverride != nullptr)
        return *UserOverride;
    static const TFormatSettings settings = LoadUserFormatSettings();
    return settings;
}

ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& system, const TFormatSettings& user)
    : System(system), User(user), SavedSystem(SystemOverride), SavedUser(UserOverride) {
    SystemOverride = &System;
    UserOverride = &User;
}

ScopedFormatSettings::~ScopedFormatSettings() {
    SystemOverride = SavedSystem;
    UserOverride = SavedUser;
}

// ---------------------------------------------------------------------------------------------
// Numbers

bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings) {
    const std::string number = NormalisedNumber(text, settings.DecimalSeparator);
    if (number.empty())
        return false;
    double result = 0.0;
    const char* first = number.data() + (number[0] == '+' ? 1 : 0);
    if (std::from_chars(first, number.data() + number.size(), result).ec != std::errc()) {
        // Out of range either way; strtod tells overflow (refused) from underflow (towards zero).
        result = strtod_l(number.c_str(), nullptr, CLocale());
        if (std::isinf(result))
            return false;
    }
    value = result;
    return true;
}

double StrToFloat(const std::string& text, const TFormatSettings& settings) {
    double value = 0.0;
    if (!TryStrToFloat(text, value, settings))
        throw EConvertError("\"" + text + "\" is not a valid floating point value");
    return value;
}

double StrToFloatSystem(const std::string& text) {
    return StrToFloat(text, GetSystemFormatSettings());
}

std::string FloatToStrGeneral(double value, const TFormatSettings& settings) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    if (value == 0.0)
        return "0";
    TDecimal decimal = ExactDigits(value);
    RoundDigits(decimal, Precision);
    std::string text = decimal.Negative ? "-" : "";
    if (decimal.Exponent < -4 || decimal.Exponent >= Precision)
        AppendScientific(text, decimal, settings.DecimalSeparator);
    else
        AppendPositional(text, decimal, std::max(0, decimal.Count - 1 - decimal.Exponent),
                         settings.DecimalSeparator);
    return text;
}

std::string FloatToStrFixed(double value, int decimals, const TFormatSettings& settings) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    decimals = std::max(0, decimals);
    TDecimal decimal;
    if (value != 0.0) {
        decimal = ExactDigits(value);
        RoundDigits(decimal, std::min(Precision, decimal.Exponent + 1 + decimals));
    }
    if (decimal.Count > 0 && decimal.Exponent >= Precision)
        return FloatToStrGeneral(value, settings);
    std::string text = (decimal.Negative && decimal.Count > 0) ? "-" : "";
    AppendPositional(text, decimal, decimals, settings.DecimalSeparator);
    return text;
}

double CelsiusToKelvin(double celsius) {
    return celsius + 273.15;
}
double KelvinToCelsius(double kelvin) {
    return kelvin - 273.15;
}

// ---------------------------------------------------------------------------------------------
// Times

std::string TimeToStrLong(double dateTime, const TFormatSettings& settings) {
    const std::int64_t milliseconds = MillisecondOfDay(dateTime) % MillisecondsPerDay;
    const int seconds = static_cast<int>(milliseconds / 1000);
    int hour = seconds / 3600;
    const std::string& designator = hour < 12 ? settings.TimeAMString : settings.TimePMString;
    if (settings.TwelveHourClock)
        hour = (hour % 12 == 0) ? 12 : hour % 12;
    std::string text;
    text.reserve(16);
    if (settings.TwelveHourClock && settings.DesignatorFirst)
        (text += designator) += ' ';
    if (settings.HourLeadingZero || hour >= 10)
        AppendTwoDigits(text, hour);
    else
        text += static_cast<char>('0' + hour);
    text += settings.TimeSeparator;
    AppendTwoDigits(text, seconds / 60 % 60);
    text += settings.TimeSeparator;
    AppendTwoDigits(text, seconds % 60);
    if (settings.TwelveHourClock && !settings.DesignatorFirst)
        (text += ' ') += designator;
    return text;
}

double EncodeDateTime(const TDateTimeParts& parts) {
    if (!IsValidDateTime(parts))
        throw EConvertError("Invalid date or time");
    const double days = static_cast<double>(DaysFromCivil(parts.Year, parts.Month, parts.Day) - DayZero);
    const std::int64_t milliseconds =
        ((parts.Hour * 60 + parts.Minute) * 60 + parts.Second) * std::int64_t{1000} + parts.Millisecond;
    const double fraction = static_cast<double>(milliseconds) / static_cast<double>(MillisecondsPerDay);
    return days < 0 ? days - fraction : days + fraction;
}

TDateTimeParts DecodeDateTime(double dateTime) {
    if (!(dateTime > FirstDay - 1 && dateTime < EndDay))
        throw EConvertError("Invalid date or time");
    std::int64_t days = static_cast<std::int64_t>(std::trunc(dateTime));
    std::int64_t milliseconds = MillisecondOfDay(dateTime);
    if (milliseconds >= MillisecondsPerDay) {
        milliseconds -= MillisecondsPerDay;
        ++days;
    }
    TDateTimeParts parts;
    CivilFromDays(days + DayZero, parts);
    parts.Hour = static_cast<int>(milliseconds / 3600000);
    parts.Minute = static_cast<int>(milliseconds / 60000 % 60);
    parts.Second = static_cast<int>(milliseconds / 1000 % 60);
    parts.Millisecond = static_cast<int>(milliseconds % 1000);
    return parts;
}

double Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    TDateTimeParts parts{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         std::min(local.tm_sec, 59),
                         static_cast<int>(sinceEpoch.count() % 1000)};
    return EncodeDateTime(parts);
}

double Date() {
    return std::trunc(Now());
}

// ---------------------------------------------------------------------------------------------
// Lists

std::vector<std::string> SplitString(const std::string& separator, const std::string& text) {
    std::vector<std::string> items;
    if (separator.empty()) {
        items.push_back(text);
        return items;
    }
    std::size_t start = 0;
    for (std::size_t found = text.find(separator); found != std::string::npos;
         found = text.find(separator, start)) {
        items.emplace_back(text, start, found - start);
        start = found + separator.size();
    }
    items.emplace_back(text, start);
    return items;
}

std::string JoinStrings(const std::string& separator, const std::vector<std::string>& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += separator;
        text += list[i];
    }
    return text;
}
