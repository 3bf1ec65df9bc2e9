// The flight data file: the proposed name, the header and loading a saved file.
#include "datafile/DataFile.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>

#include "codec/CommonUtilities.h"
#include "datafile/FileIo.h"

namespace {

constexpr std::string_view LineBreak = "\r\n";

std::string HeaderText(const TUlvaneResult& config, double launchElevation) {
    std::vector<std::string> headers;
    config.GetColumnHeaders(headers);
    std::string text;
    text.append("Ulvane data\t").append(config.GetModelName()).append(LineBreak);
    text.append("Configuration\t").append(config.GetConfigString()).append(LineBreak);
    text.append("Launch Elevation (m):\t").append(ElevationToFileText(launchElevation)).append(LineBreak);
    text.append(JoinStrings("\t", headers)).append(LineBreak);
    return text;
}

// Splits at every TAB into fields, reusing the strings' storage from line to line.
void SplitFields(std::string_view line, std::vector<std::string>& fields) {
    // Counts the fields of this line; the vector may still hold more from the line before.
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        const std::string_view piece =
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (count == fields.size())
            fields.emplace_back();
        fields[count++].assign(piece);
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    // Drops leftovers of a longer previous line: after six fields, a line "a TAB TAB b" leaves
    // three, the middle one empty. An empty line gives one empty field.
    fields.resize(count);
}

std::string SecondField(std::string_view line, bool& present) {
    const std::vector<std::string> fields = SplitString("\t", std::string(line));
    present = fields.size() >= 2;
    return present ? fields[1] : std::string();
}

EDataFileError ReadError(const std::string& path, const std::string& reason) {
    return EDataFileError("Cannot read the data file \"" + path + "\": " + reason + ".");
}

EDataFileError TooShort(const std::string& path, int lines) {
    return EDataFileError(
        "The data file \"" + path + "\" is too short: it ends after " + std::to_string(lines) +
        (lines == 1 ? " line" : " lines") +
        ", but a data file has its configuration in line 2 and its launch elevation in line 3.");
}

bool ReadConfiguration(std::string_view line, TUlvaneResult& config) {
    bool present = false;
    const std::string text = SecondField(line, present);
    if (!present)
        return false;
    // Only a rejected configuration string counts as corruption; other exceptions pass through to
    // the caller.
    try {
        config.SetConfigString(text);
    } catch (const EUlvaneConfigStringError&) {
        return false;
    }
    return true;
}

bool ReadElevation(std::string_view line, double& elevation) {
    bool present = false;
    const std::string text = SecondField(line, present);
    if (!present)
        return false;
    try {
        // ElevationToFileText writes bare digits with an optional minus sign, so a header written
        // here holds no separator that the user's settings could read differently.
        elevation = StrToFloat(text, GetUserFormatSettings());
    } catch (const EConvertError&) {
        return false;
    }
    // An infinite elevation would make every altitude meaningless.
    return std::isfinite(elevation);
}

// Appends one row per remaining line, even for an empty one. Rows must be handled in file order,
// because the record, altitude and last pressure carry over from each row to the next.
void LoadRows(TLineReader& lines, TLoadedDataFile& loaded) {
    loaded.Rows = TFlightTable(loaded.Config);
    // One working record carries over from line to line, as a data line that cannot be parsed
    // keeps the previous line's time.
    TUlvaneResult record;
    record.Assign(loaded.Config);
    double altitude = loaded.LaunchElevation;
    // NaN because no pressure precedes the first row.
    double lastPressure = std::nan("");
    std::vector<std::string> fields;
    std::string_view line;
    while (lines.Next(line)) {
        SplitFields(line, fields);
        record.LoadValueStrings(fields);
        UpdateAltitude(record, altitude, lastPressure);
        loaded.Rows.Append(record, altitude);
    }
}

} // namespace

std::string ProposeDataFileName(double localDateTime) {
    const TDateTimeParts parts = DecodeDateTime(localDateTime);
    // Month counts from 1 and the name list from 0; at() throws rather than read outside the list.
    const std::string& month =
        GetUserFormatSettings().ShortMonthNames.at(static_cast<std::size_t>(parts.Month - 1));
    char stamp[64];
    // Day 7 of 2024 at 9:05 gives "_07_2024_0905".
    std::snprintf(stamp, sizeof stamp, "_%02d_%04d_%02d%02d", parts.Day, parts.Year, parts.Hour,
                  parts.Minute);
    return "Ulvane_" + month + stamp + ".txt";
}

std::string ElevationToFileText(double launchElevation) {
    // nearbyint follows the default rounding mode, to nearest with halves to even; adding 0.0
    // turns -0 (from -0.4 or -0.5) into 0.
    const double rounded = std::nearbyint(launchElevation) + 0.0;
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", rounded);
    return text;
}

void WriteDataFileHeader(const std::string& path, const TUlvaneResult& config, double launchElevation) {
    // Checked before WriteNewFile, which empties an existing file as it opens it.
    if (!std::isfinite(launchElevation))
        throw EDataFileError("Cannot write the data file \"" + path +
                             "\": the launch elevation is not a number.");
    const std::string text = HeaderText(config, launchElevation);
    std::string reason;
    if (!WriteNewFile(path, text, reason))
        throw EDataFileError("Cannot write the data file \"" + path + "\": " + reason + ".");
}

std::vector<std::string> SavedDataGridHeaders(const TUlvaneResult& config) {
    std::vector<std::string> headers;
    config.GetColumnHeaders(headers);
    // erase() on an empty vector is undefined behaviour.
    if (!headers.empty())
        headers.erase(headers.begin());
    headers.emplace_back("Altitude (m)");
    return headers;
}

std::string LoadOutcomeMessage(TLoadOutcome outcome) {
    switch (outcome) {
    case TLoadOutcome::CorruptConfiguration:
        return CorruptConfigurationMessage;
    case TLoadOutcome::CorruptElevation:
        return CorruptElevationMessage;
    case TLoadOutcome::Loaded:
        break;
    }
    return {};
}

EDataFileError TooLargeError(const std::string& path) {
    return EDataFileError("The data file \"" + path + "\" is too large: its rows do not fit in memory.");
}

TLoadedDataFile LoadDataFile(const std::string& path) {
    TLineReader lines(path);
    std::string_view line;
    // Next returns false both at the end of the file and on failure; a non-empty Failure tells
    // them apart. Each call replaces the view in line, so a line must be parsed before the next is
    // fetched.
    const auto nextLine = [&]() {
        if (lines.Next(line))
            return true;
        if (!lines.Failure().empty())
            throw ReadError(path, lines.Failure());
        return false;
    };
    // The title line only has to exist; its text is not compared.
    if (!nextLine())
        throw TooShort(path, 0);
    if (!nextLine())
        throw TooShort(path, 1);

    TLoadedDataFile loaded;
    if (!ReadConfiguration(line, loaded.Config)) {
        loaded.Outcome = TLoadOutcome::CorruptConfiguration;
        return loaded;
    }
    if (!nextLine())
        throw TooShort(path, 2);
    if (!ReadElevation(line, loaded.LaunchElevation)) {
        loaded.Outcome = TLoadOutcome::CorruptElevation;
        return loaded;
    }
    nextLine(); // the column headers, rebuilt from the configuration instead
    try {
        LoadRows(lines, loaded);
    } catch (const std::bad_alloc&) {
        throw TooLargeError(path);
    }
    // LoadRows stops the same way at the end and on a read failure, so without this check a partly
    // read file would pass as complete.
    if (!lines.Failure().empty())
        throw ReadError(path, lines.Failure());
    return loaded;
}
