// The flight data file: the proposed name, the four header lines and loading a saved file.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "codec/UlvaneEdu.h"
#include "flight/FlightTable.h"

// A data file that cannot be created, written or read; the message names the path and the reason.
class EDataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* CorruptConfigurationMessage =
    "Corrupt file!  Cannot read the Ulvane configuration.";
inline constexpr const char* CorruptElevationMessage = "Corrupt file!  Cannot read the launch elevation.";

// "Ulvane_mmm_dd_yyyy_hhnn.txt" for a local date-time, with the user's short month name. A file name only.
std::string ProposeDataFileName(double localDateTime);

// The launch elevation as line 3 stores it: rounded to an integer, halves to even ("1524", "-4", "0").
std::string ElevationToFileText(double launchElevation);

// Creates (or empties) the file and writes its four header lines. Raises EDataFileError.
void WriteDataFileHeader(const std::string& path, const TUlvaneResult& config, double launchElevation);

// The column headers without "Raw Time", then "Altitude (m)": the header row of the grids.
std::vector<std::string> SavedDataGridHeaders(const TUlvaneResult& config);

enum class TLoadOutcome { Loaded, CorruptConfiguration, CorruptElevation };

struct TLoadedDataFile {
    TLoadOutcome Outcome = TLoadOutcome::Loaded;
    // The configuration of line 2 (meaningful when Loaded).
    TUlvaneResult Config;
    // The elevation of line 3 (meaningful when Loaded); the altitudes start from it.
    double LaunchElevation = 0.0;
    // One display row per line after line 4, altitudes recomputed; formatted when read.
    TFlightTable Rows;
};

// The message box text of a corrupt-file outcome; empty for Loaded.
std::string LoadOutcomeMessage(TLoadOutcome outcome);

// Reads a saved data file. The corrupt-file outcomes are results; a file that cannot be read or
// has too few lines raises EDataFileError.
TLoadedDataFile LoadDataFile(const std::string& path);
// The error of a data file whose rows do not fit in memory.
EDataFileError TooLargeError(const std::string& path);
