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
#include "sounding/Presentation.h"

namespace {

// Turns a sounding into CSV, a fixed-width text list and a plain summary, and writes a file by way
// of a temporary one. The writers take an open stream and know nothing of paths, so
// WriteFileSafely can run one as its callback. An unknown number or time comes back from the text
// functions as an empty string, which leaves an empty CSV field or a blank list column. The CSV
// covers all rows, the text list a filtered part of them.
std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

struct TCsvColumn {
    const char* Header;
    int Decimals;
    double TSoundingPoint::*Value;
};

// Drives both the heading line and the cells of a row, so the two stay in step. A size above the
// number of entries would leave a null header and a null member pointer.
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
// Has to match the heading literals in WriteSoundingTextList, which spell out columns of seven
// characters. Padded does not cut, so a longer cell would push the rest of its row to the right.
constexpr int ListWidth = 7;

// The cells follow the order of the heading line. An empty string is padded to seven blanks, so
// the wind columns and unknown values keep later columns in place.
void WriteListRow(std::ostream& out, const TSoundingPoint& p) {
    const std::string cells[] = {
        FixedText(p.Pressure, 1),
        FixedText(p.Altitude, 0),
        FixedText(p.Temperature, 1),
        FixedText(p.DewPoint, 1),
        FixedText(p.Humidity, 0),
        FixedText(p.MixingRatio, 2),
        {}, // wind direction
        {}, // wind speed
        FixedText(p.PotentialTemperature, 1),
        FixedText(p.EquivalentPotentialTemperature, 1),
        FixedText(p.VirtualPotentialTemperature, 1),
    };
    for (const std::string& cell : cells)
        out << Padded(cell, ListWidth);
    out << '\n';
}

// "name: value" with the names right-aligned, as the station block of a text list has them.
void WriteIndex(std::ostream& out, const std::string& name, const std::string& value) {
    out << Padded(name, 43) << ": " << value << '\n';
}

// Leaves the throw to the caller, which lets `fail` delete the temporary file in between.
EExportError WriteError(const std::string& path, const std::string& reason) {
    return EExportError("Cannot write \"" + path + "\": " + reason + ".");
}

// Syncs the written file to the disk before it replaces the old one.
bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when fsync
    // failed.
    return ::close(fd) == 0 && synced;
}

} // namespace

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
    // The first row with a known time is the zero of the elapsed column. Without one, start stays
    // NaN, the differences are NaN too and the column stays empty.
    for (const TSoundingPoint& p : points)
        if (std::isfinite(p.Time)) {
            start = p.Time;
            break;
        }
    for (const TSoundingPoint& p : points) {
        out << IsoLocalTime(p.Time) << ',' << FixedText(p.Time - start, 1);
        for (const TCsvColumn& column : CsvColumns)
            out << ',' << FixedText(p.*column.Value, column.Decimals);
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
    // With a negative LaunchIndex the scan starts at row 0, and the cast in the loop gives a huge
    // number that no row matches. With a launch, its row is let through even if IsAscentRow
    // rejects it.
    for (std::size_t i = summary.LaunchIndex >= 0 ? static_cast<std::size_t>(summary.LaunchIndex) : 0;
         i < points.size(); ++i) {
        const TSoundingPoint& p = points[i];
        if (!sounding.IsAscentRow(i) && i != static_cast<std::size_t>(summary.LaunchIndex))
            continue;
        if (!std::isfinite(p.Pressure) || !std::isfinite(p.Altitude))
            continue;
        // After 500.04 hPa, printed 500.0, a row at 499.96 also rounds to 500.0 and is skipped,
        // while 499.94 prints as 499.9 and is kept.
        const double printed = std::round(p.Pressure * 10.0) / 10.0;
        if (std::isfinite(lastPressure) && !(printed < lastPressure))
            continue;
        lastPressure = printed;
        WriteListRow(out, p);
    }
    out << "\nStation information and sounding indices\n";
    if (std::isfinite(stationElevation))
        WriteIndex(out, "Station elevation", FixedText(stationElevation, 1));
    WriteIndex(out, "Observation time", LocalTimeText(summary.LaunchTime));
    // The pressure decides for both LCL lines. The temperature is converted from Celsius, so 10 is
    // written as 283.15.
    if (std::isfinite(summary.LclPressure)) {
        WriteIndex(out, "LCL temperature [K]", FixedText(summary.LclTemperature + 273.15, 2));
        WriteIndex(out, "LCL pressure level [hPa]", FixedText(summary.LclPressure, 2));
    }
    if (std::isfinite(summary.TropopausePressure))
        WriteIndex(out, "Tropopause pressure level [hPa]", FixedText(summary.TropopausePressure, 2));
}

std::string FlightSummaryText(const TFlightSummary& summary, const TDisplayUnits& units) {
    std::string text;
    for (const TSummaryItem& item : SummaryItems(summary, units))
        text.append(item.Label).append(": ").append(item.Value).append("\n");
    return text;
}

// Claims a new name, lets the callback fill that file, syncs it and renames it over the target.
// The target is untouched until the rename.
void WriteFileSafely(const std::string& path, const std::function<void(std::ostream&)>& write) {
    // A new name beside the target, created with the ordinary permissions of a new file.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes open fail with EEXIST if the name is taken, and the next number is tried.
        // Another error would not be cured by a new name, so the loop ends with errno intact for
        // the message.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw WriteError(path, std::strerror(errno));
    ::close(fd);
    // The reason is already a string when remove runs, so a change of errno there cannot alter the
    // message.
    const auto fail = [&](const std::string& reason) {
        std::remove(temporary.c_str());
        return WriteError(path, reason);
    };
    try {
        // Local to the try block, so the stream is closed before SyncFile and the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // Cleared so that a stale code from an earlier call is not reported as the cause.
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
