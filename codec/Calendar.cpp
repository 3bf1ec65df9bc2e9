// Date-times as day counts since 30 December 1899: the calendar, the clock and the long time form.
#include "codec/CommonUtilities.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

constexpr std::int64_t MillisecondsPerDay = 86400000;

// Days since 1 January 1970 of a date in the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Years start in March here, so January and February count to the year before and a leap day
    // falls at the very end of its year.
    year -= month <= 2 ? 1 : 0;
    // Division rounds toward zero, so negative years are shifted to round down: year -1 gives era
    // -1 and year 399 of that era.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Months count from March as 0, and (153 * m + 2) / 5 is the number of days before month m:
    // April gives 155 / 5 = 31, May 308 / 5 = 61.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and 1
    // January 1970.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years. Only Year, Month and Day are
// written; the time fields stay as the caller left them.
void CivilFromDays(std::int64_t days, TDateTimeParts& parts) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days before dividing by 365. Day 1460, a 29 February,
    // gives (1460 - 1) / 365 = 3; without them it would slip into year 4.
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
    // The month's range has to be tested before DaysInMonth, which uses it to index its table.
    return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
           p.Day <= DaysInMonth(p.Year, p.Month) && p.Hour >= 0 && p.Hour < 24 && p.Minute >= 0 &&
           p.Minute < 60 && p.Second >= 0 && p.Second < 60 && p.Millisecond >= 0 && p.Millisecond < 1000;
}

// The time of day in milliseconds, rounded; a day count's fraction is read without its sign.
std::int64_t MillisecondOfDay(double dateTime) {
    // Infinities and NaN have no fraction to round, so they count as midnight.
    if (!std::isfinite(dateTime))
        return 0;
    const double fraction = std::fabs(dateTime - std::trunc(dateTime));
    // A fraction just below 1 can round up to the full 86400000, which each caller has to handle:
    // TimeToStrLong wraps it to 0, DecodeDateTime carries it into the day.
    return std::llround(fraction * static_cast<double>(MillisecondsPerDay));
}

// Holds for values from 0 to 99 only.
void AppendTwoDigits(std::string& text, int value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

} // namespace

std::string TimeToStrLong(double dateTime, const TFormatSettings& settings) {
    const std::int64_t milliseconds = MillisecondOfDay(dateTime) % MillisecondsPerDay;
    // Milliseconds are cut off, not rounded, so 15:42:13.900 still shows 13 seconds.
    const int seconds = static_cast<int>(milliseconds / 1000);
    int hour = seconds / 3600;
    // Chosen while the hour still runs from 0 to 23; the next step turns 15 into 3 and loses the
    // half of the day.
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
    // Before day 0 the fraction is subtracted, because readers take it without its sign: 29
    // December 1899 at 06:00 is -1 - 0.25 = -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

TDateTimeParts DecodeDateTime(double dateTime) {
    // Written as a negated range so that NaN is refused too. The lower bound lies a day early
    // because times on a negative day reach downward: FirstDay - 0.75 is still 1 January 0001, at
    // 18:00.
    if (!(dateTime > FirstDay - 1 && dateTime < EndDay))
        throw EConvertError("Invalid date or time");
    std::int64_t days = static_cast<std::int64_t>(std::trunc(dateTime));
    std::int64_t milliseconds = MillisecondOfDay(dateTime);
    // The carry goes forward for negative day counts as well: just above -2 is the last moment of
    // 29 December 1899, which becomes day 0 at midnight.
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
    // The C library counts years from 1900 and months from 0. A leap second may read as 60, which
    // EncodeDateTime would refuse, so it is held at 59.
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
