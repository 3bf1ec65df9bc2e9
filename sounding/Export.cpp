// The export files and the summary text, and writing a file so that no half of it is ever left.
#include "sounding/Export.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>
#include <unistd.h>

#include "codec/CommonUtilities.h"
#include "sounding/DisplayUnits.h"

namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr std::array<const char*, 12> MonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Fixed-point text with "." (to_chars ignores the locale); empty for a missing value.
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value))
        return {};
    char text[64];
    const auto result =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, decimals);
    std::string fixed(text, result.ptr);
    // "-0.0" reads as a sign error in a table.
    if (fixed.find_first_not_of("-0.") == std::string::npos && fixed.front() == '-')
        fixed.erase(0, 1);
    return fixed;
}

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// "2026-12-16 12:02:05": a date-time spreadsheets recognise.
std::string IsoLocalTime(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    try {
        const TDateTimeParts p = DecodeDateTime(seconds / SecondsPerDay);
        return std::to_string(p.Year) + "-" + TwoDigits(p.Month) + "-" + TwoDigits(p.Day) + " " +
               TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + ":" + TwoDigits(p.Second);
    } catch (const EConvertError&) {
        return {};
    }
}

struct TCsvColumn {
    const char* Header;
    int Decimals;
    double TSoundingPoint::*Value;
};

const std::array<TCsvColumn, 10> CsvColumns{{
    {"Altitude (m)", 1, &TSoundingPoint::Altitude},
    {"Pressure (hPa)", 2, &TSoundingPoint::Pressure},
    {"Temperature (degC)", 2, &TSoundingPoint::Temperature},
    {"Relative humidity (%)", 1, &TSoundingPoint::Humidity},
    {"Dew point (degC)", 2, &TSoundingPoint::DewPoint},
    {"Mixing ratio (g/kg)", 3, &TSoundingPoint::MixingRatio},
    {"Potential temperature (K)", 2, &TSoundingPoint::PotentialTemperature},
    {"Virtual potential temperature (K)", 2, &TSoundingPoint::VirtualPotentialTemperature},
    {"Equivalent potential temperature (K)", 2, &TSoundingPoint::EquivalentPotentialTemperature},
    {"Ascent rate (m/s)", 2, &TSoundingPoint::AscentRate},
}};

constexpr std::string_view Rule =
    "-----------------------------------------------------------------------------";
constexpr int ListWidth = 7;

void WriteListRow(std::ostream& out, const TSoundingPoint& p) {
    const std::string cells[] = {
        Fixed(p.Pressure, 1),
        Fixed(p.Altitude, 0),
        Fixed(p.Temperature, 1),
        Fixed(p.DewPoint, 1),
        Fixed(p.Humidity, 0),
        Fixed(p.MixingRatio, 2),
        {}, // wind direction
        {}, // wind speed
        Fixed(p.PotentialTemperature, 1),
        Fixed(p.EquivalentPotentialTemperature, 1),
        Fixed(p.VirtualPotentialTemperature, 1),
    };
    for (const std::string& cell : cells)
        out << Padded(cell, ListWidth);
    out << '\n';
}

// "name: value" with the names right-aligned, as the station block of a text list has them.
void WriteIndex(std::ostream& out, const std::string& name, const std::string& value) {
    out << Padded(name, 43) << ": " << value << '\n';
}

std::string WithUnit(double value, int decimals, const char* unit) {
    const std::string text = Fixed(value, decimals);
    return text.empty() ? "-" : text + " " + unit;
}

std::string Duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        return "-";
    const auto whole = static_cast<long>(std::lround(seconds));
    return std::to_string(whole / 3600) + " h " + TwoDigits(static_cast<int>(whole / 60 % 60)) + " min " +
           TwoDigits(static_cast<int>(whole % 60)) + " s";
}

class TSummaryUnits {
public:
    explicit TSummaryUnits(const TDisplayUnits& units) : Units(units) {}
    std::string Altitude(double metres) const {
        return Units.Feet ? WithUnit(MetresToFeet(metres), 0, "ft") : WithUnit(metres, 0, "m");
    }
    std::string Temperature(double celsius) const {
        return Units.Fahrenheit ? WithUnit(CelsiusToFahrenheit(celsius), 1, "degF")
                                : WithUnit(celsius, 1, "degC");
    }
    std::string Pressure(double hectopascals) const {
        return Units.InchesOfMercury ? WithUnit(HectopascalsToInchesOfMercury(hectopascals), 2, "inHg")
                                     : WithUnit(hectopascals, 1, "mbar");
    }
    std::string Rate(double metresPerSecond) const {
        return Units.Feet ? WithUnit(MetresToFeet(metresPerSecond), 1, "ft/s")
                          : WithUnit(metresPerSecond, 1, "m/s");
    }
    std::string LapseRate(double kelvinPerKm) const {
        const double degrees = Units.Fahrenheit ? kelvinPerKm * 1.8 : kelvinPerKm;
        if (Units.Feet)
            return WithUnit(degrees * FeetToMetres(1000.0) / 1000.0, 2,
                            Units.Fahrenheit ? "degF/1000 ft" : "K/1000 ft");
        return WithUnit(degrees, 1, Units.Fahrenheit ? "degF/km" : "K/km");
    }

private:
    TDisplayUnits Units;
};

void Line(std::string& text, const char* name, const std::string& value) {
    text.append(name).append(": ").append(value).append("\n");
}

std::string At(const std::string& value, const std::string& where) {
    return value == "-" || where == "-" ? value : value + " at " + where;
}

EExportError WriteError(const std::string& path, const std::string& reason) {
    return EExportError("Cannot write \"" + path + "\": " + reason + ".");
}

// Syncs the written file to the disk before it replaces the old one.
bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace

std::string LocalTimeText(double seconds) {
    if (!std::isfinite(seconds))
        return {};
    try {
        const TDateTimeParts p = DecodeDateTime(seconds / SecondsPerDay);
        return std::to_string(p.Day) + " " + MonthNames[static_cast<std::size_t>(p.Month - 1)] + " " +
               std::to_string(p.Year) + " " + TwoDigits(p.Hour) + ":" + TwoDigits(p.Minute) + " local time";
    } catch (const EConvertError&) {
        return {};
    }
}

std::string SoundingListTitle(const std::string& dataFile, const std::string& modelName,
                              const TSounding& sounding) {
    std::string title =
        dataFile.empty() ? std::string("Live flight") : std::filesystem::path(dataFile).filename().string();
    title += "  " + modelName;
    const std::string launched = LocalTimeText(sounding.Summary().LaunchTime);
    if (!launched.empty())
        title += "  launched " + launched;
    return title;
}

void WriteSoundingCsv(std::ostream& out, const TSounding& sounding) {
    constexpr std::string_view End = "\r\n";
    out << "Local time,Elapsed time (s)";
    for (const TCsvColumn& column : CsvColumns)
        out << ',' << column.Header;
    out << ",Doubtful values" << End;
    const auto& points = sounding.Points();
    double start = NoValue;
    for (const TSoundingPoint& p : points)
        if (std::isfinite(p.Time)) {
            start = p.Time;
            break;
        }
    for (const TSoundingPoint& p : points) {
        out << IsoLocalTime(p.Time) << ',' << Fixed(p.Time - start, 1);
        for (const TCsvColumn& column : CsvColumns)
            out << ',' << Fixed(p.*column.Value, column.Decimals);
        // Left out above, named here; quoted, since several are separated by commas.
        const std::string doubtful = DoubtfulValueNames(p.Doubtful);
        out << ',' << (doubtful.empty() ? doubtful : '"' + doubtful + '"') << End;
    }
}

void WriteSoundingTextList(std::ostream& out, const TSounding& sounding, const std::string& title,
                           double stationElevation) {
    out << title << "\n\n" << Rule << '\n';
    out << "   PRES   HGHT   TEMP   DWPT   RELH   MIXR   DRCT   SKNT   THTA   THTE   THTV\n";
    out << "    hPa     m      C      C      %    g/kg    deg   knot     K      K      K \n";
    out << Rule << '\n';
    const TFlightSummary summary = sounding.Summary();
    const auto& points = sounding.Points();
    // Compared as printed, so that the file's pressures strictly decrease.
    double lastPressure = NoValue;
    for (std::size_t i = summary.LaunchIndex >= 0 ? static_cast<std::size_t>(summary.LaunchIndex) : 0;
         i < points.size(); ++i) {
        const TSoundingPoint& p = points[i];
        if (!sounding.IsAscentRow(i) && i != static_cast<std::size_t>(summary.LaunchIndex))
            continue;
        if (!std::isfinite(p.Pressure) || !std::isfinite(p.Altitude))
            continue;
        const double printed = std::round(p.Pressure * 10.0) / 10.0;
        if (std::isfinite(lastPressure) && !(printed < lastPressure))
            continue;
        lastPressure = printed;
        WriteListRow(out, p);
    }
    out << "\nStation information and sounding indices\n";
    if (std::isfinite(stationElevation))
        WriteIndex(out, "Station elevation", Fixed(stationElevation, 1));
    WriteIndex(out, "Observation time", LocalTimeText(summary.LaunchTime));
    if (std::isfinite(summary.LclPressure)) {
        WriteIndex(out, "LCL temperature [K]", Fixed(summary.LclTemperature + 273.15, 2));
        WriteIndex(out, "LCL pressure level [hPa]", Fixed(summary.LclPressure, 2));
    }
    if (std::isfinite(summary.TropopausePressure))
        WriteIndex(out, "Tropopause pressure level [hPa]", Fixed(summary.TropopausePressure, 2));
}

std::string FlightSummaryText(const TFlightSummary& s, const TDisplayUnits& units) {
    const TSummaryUnits u(units);
    const auto time = [](double seconds) {
        const std::string text = LocalTimeText(seconds);
        return text.empty() ? std::string("-") : text;
    };
    std::string text;
    if (!s.Warning.empty())
        Line(text, "Warning", s.Warning);
    Line(text, "Frames received", std::to_string(s.FramesReceived));
    if (s.DoubtfulRows > 0)
        Line(text, "Rows with doubtful values (left out)", std::to_string(s.DoubtfulRows));
    Line(text, "Launch", s.LaunchIndex >= 0 ? At(time(s.LaunchTime), u.Altitude(s.LaunchAltitude)) : "-");
    Line(text, "Burst", s.BurstIndex >= 0 ? At(u.Altitude(s.BurstAltitude), time(s.BurstTime)) : "-");
    Line(text, "Maximum altitude", u.Altitude(s.MaxAltitude));
    Line(text, "Minimum temperature",
         At(u.Temperature(s.MinTemperature), u.Altitude(s.MinTemperatureAltitude)));
    Line(text, "Tropopause",
         std::isfinite(s.TropopauseAltitude)
             ? u.Altitude(s.TropopauseAltitude) + ", " + u.Pressure(s.TropopausePressure) + ", " +
                   u.Temperature(s.TropopauseTemperature)
             : "-");
    Line(text, "Mean lapse rate", u.LapseRate(s.MeanLapseRate));
    Line(text, "Lifting condensation level",
         std::isfinite(s.LclPressure) ? At(u.Pressure(s.LclPressure), u.Altitude(s.LclAltitude)) : "-");
    Line(text, "Mean ascent rate", u.Rate(s.MeanAscentRate));
    Line(text, "Duration", Duration(s.Duration));
    return text;
}

void WriteFileSafely(const std::string& path, const std::function<void(std::ostream&)>& write) {
    // A new name beside the target, created with the ordinary permissions of a new file.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw WriteError(path, std::strerror(errno));
    ::close(fd);
    const auto fail = [&](const std::string& reason) {
        std::remove(temporary.c_str());
        return WriteError(path, reason);
    };
    try {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        errno = 0;
        write(out);
        out.flush();
        if (!out)
            throw fail(errno != 0 ? std::strerror(errno) : "writing failed");
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    if (!SyncFile(temporary))
        throw fail(std::strerror(errno));
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw fail(std::strerror(errno));
}
