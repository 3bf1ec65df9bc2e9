// One way to put a sounding into words: the number and time texts and the summary's items.
#include "sounding/Presentation.h"

#include "codec/CommonUtilities.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Puts numbers, times and the flight summary into words. FixedText and the time functions return
// an empty string for a value that is not finite, and callers choose what to show in its place.
// SummaryItems builds on them through TQuantityText, which adds the unit symbol and turns an empty
// number into a dash. Times come in as seconds and are divided into days before they are decoded.
constexpr double SecondsPerDay = 86400.0;
constexpr std::array<const char*, 12> MonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Shared frame of the date texts: the caller's format sees decoded parts only if the time is
// finite and DecodeDateTime accepts it. An EConvertError is swallowed here and gives the same
// empty string as an unknown time.
template <typename Format>
std::string DateTimeText(double seconds, Format format) {
    if (!std::isfinite(seconds))
        return {};
    try {
        return format(DecodeDateTime(seconds / SecondsPerDay));
    } catch (const EConvertError&) {
        return {};
    }
}

// Quantities of the summary as text in the chosen units; "-" for a missing one.
class TQuantityText {
public:
    // Keeps a reference to the units, so they have to outlive this object; in SummaryItems it is a
    // local.
    TQuantityText(const TDisplayUnits& units, char decimalPoint) : Units(units), DecimalPoint(decimalPoint) {}

    std::string Altitude(double metres) const {
        return WithSymbol(Units.AltitudeValue(metres), 0, Units.AltitudeSymbol());
    }
    std::string Temperature(double celsius) const {
        return WithSymbol(Units.TemperatureValue(celsius), 1, Units.TemperatureSymbol());
    }
    std::string Pressure(double millibar) const {
        // Shows one decimal more than the unit's own setting.
        return WithSymbol(Units.PressureValue(millibar), Units.PressureDecimals() + 1,
                          Units.PressureSymbol());
    }
    std::string Rate(double metresPerSecond) const {
        return WithSymbol(Units.RateValue(metresPerSecond), 1, Units.RateSymbol());
    }
    std::string LapseRate(double kelvinPerKilometre) const {
        return WithSymbol(Units.LapseRateValue(kelvinPerKilometre), 1, Units.LapseRateSymbol());
    }

private:
    std::string WithSymbol(double value, int decimals, const char* symbol) const {
        const std::string text = FixedText(value, decimals, DecimalPoint);
        // The symbol is left off a missing value, so it reads "-" alone; At looks for exactly that
        // text.
        return text.empty() ? "-" : text + " " + symbol;
    }

    const TDisplayUnits& Units;
    char DecimalPoint;
};

bool Known(double value) {
    return std::isfinite(value);
}

// "a at b", or "a" alone when b is not known.
std::string At(const std::string& value, const std::string& where) {
    return where.empty() || where == "-" ? value : value + " at " + where;
}

} // namespace

// Does not depend on the locale, since to_chars writes "." and the caller's decimal point is put
// in at the end. The test for a negative zero has to run before that, as it looks for "." among
// the characters: -0.04 with one decimal becomes "-0.0" and then "0.0".
std::string FixedText(double value, int decimals, char decimalPoint) {
    if (!std::isfinite(value))
        return {};
    char text[64];
    const auto result =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals);
    std::string fixed(text, result.ptr);
    // "-0.0" reads as a sign error in a table.
    if (fixed.find_first_not_of("-0.") == std::string::npos && fixed.front() == '-')
        fixed.erase(0, 1);
    if (const std::size_t point = fixed.find('.'); point != std::string::npos)
        fixed[point] = decimalPoint;
    return fixed;
}

// Takes the time of day from the fraction of a day, without its sign. Rounding to milliseconds
// first absorbs floating-point error that would otherwise drop a second when the division by 1000
// truncates. The remainder wraps a full day to zero: 86399.9996 s rounds to 86400000 ms and gives
// 00:00:00, not 24:00:00.
std::string ClockText(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    const double days = seconds / SecondsPerDay;
    const double fraction = std::fabs(days - std::trunc(days));
    const long day = static_cast<long>(std::llround(fraction * 86400000.0) % 86400000 / 1000);
    char text[64];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", day / 3600, day / 60 % 60, day % 60);
    return text;
}

std::string DateText(double seconds) {
    return DateTimeText(seconds, [](const TDateTimeParts& p) {
        // Month counts from 1, the array from 0.
        return std::to_string(p.Day) + " " + MonthNames[static_cast<std::size_t>(p.Month - 1)] + " " +
               std::to_string(p.Year);
    });
}

std::string LocalTimeText(double seconds) {
    return DateTimeText(seconds, [](const TDateTimeParts& p) {
        return std::to_string(p.Day) + " " + MonthNames[static_cast<std::size_t>(p.Month - 1)] + " " +
               std::to_string(p.Year) + " " + TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + " local time";
    });
}

// Year first and two-digit parts, so for four-digit years the texts sort in time order. Unlike
// LocalTimeText it keeps the seconds.
std::string IsoLocalTime(double seconds) {
    return DateTimeText(seconds, [](const TDateTimeParts& p) {
        return std::to_string(p.Year) + "-" + TwoDigits(p.Month) + "-" + TwoDigits(p.Day) + " " +
               TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + ":" + TwoDigits(p.Second);
    });
}

// Rounds to whole seconds and lets the hours run past 24, unlike ClockText: 7384 s gives 2:03:04.
// A negative duration counts as unknown.
std::string DurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        return {};
    const long total = static_cast<long>(std::llround(seconds));
    char text[64];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// The wording for a missing value depends on the item: "not yet" for the launch and the burst,
// "not found yet" for the tropopause, a dash for other quantities. Where an item joins several
// values, the main one decides whether it is shown, and At drops an unknown second part.
std::vector<TSummaryItem> SummaryItems(const TFlightSummary& s, const TDisplayUnits& units,
                                       char decimalPoint) {
    const TQuantityText q(units, decimalPoint);
    const std::string none = "-";
    const std::string notYet = "not yet";
    // Before a launch is known, the date comes from the time of the highest altitude; if that is
    // unknown too, the text is empty and a dash is shown.
    const std::string date = DateText(Known(s.LaunchTime) ? s.LaunchTime : s.MaxAltitudeTime);
    const std::string duration = DurationText(s.Duration);
    return {
        {"Warning", s.Warning.empty() ? "none" : s.Warning},
        {"Frames received", std::to_string(s.FramesReceived)},
        {"Rows with doubtful values (left out)", std::to_string(s.DoubtfulRows)},
        {"Date", date.empty() ? none : date},
        {"Launch", Known(s.LaunchTime) ? At(ClockText(s.LaunchTime), q.Altitude(s.LaunchAltitude)) : notYet},
        {"Duration", duration.empty() ? none : duration},
        {"Highest altitude",
         Known(s.MaxAltitude) ? At(q.Altitude(s.MaxAltitude), ClockText(s.MaxAltitudeTime)) : none},
        {"Burst", Known(s.BurstAltitude)
                      ? At(q.Altitude(s.BurstAltitude) +
                               (Known(s.BurstPressure) ? ", " + q.Pressure(s.BurstPressure) : ""),
                           ClockText(s.BurstTime))
                      : notYet},
        {"Mean ascent rate", q.Rate(s.MeanAscentRate)},
        {"Lowest temperature",
         Known(s.MinTemperature)
             ? At(q.Temperature(s.MinTemperature),
                  Known(s.MinTemperatureAltitude) ? q.Altitude(s.MinTemperatureAltitude) : std::string())
             : none},
        {"Tropopause", Known(s.TropopauseAltitude)
                           ? q.Altitude(s.TropopauseAltitude) + ", " + q.Pressure(s.TropopausePressure) +
                                 ", " + q.Temperature(s.TropopauseTemperature)
                           : "not found yet"},
        {"Mean lapse rate", q.LapseRate(s.MeanLapseRate)},
        {"Cloud base (LCL)", Known(s.LclPressure)
                                 ? (Known(s.LclAltitude) ? q.Altitude(s.LclAltitude) + ", " : std::string()) +
                                       q.Pressure(s.LclPressure)
                                 : none},
    };
}
