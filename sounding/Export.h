// A flight's sounding as files for other programs: spreadsheet CSV, the sounding text list that
// sounding tools read, and the plain-text flight summary. Numbers always use "." as the decimal
// point, whatever the user's locale, so a file reads the same everywhere.
#pragma once

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "sounding/DisplayUnits.h"
#include "sounding/Sounding.h"

// A file that could not be written; the message names the path and the reason.
class EExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One header line of names with units, then every row with its derived quantities; "," between
// fields, missing values empty, lines ending in CR LF as spreadsheets expect. Values that quality
// control found doubtful are left empty and named in the last column.
void WriteSoundingCsv(std::ostream& out, const TSounding& sounding);

// The fixed-width text list: a title line, the column block PRES HGHT TEMP DWPT RELH MIXR DRCT
// SKNT THTA THTE THTV (seven characters each, wind columns empty since the sonde has no wind),
// and the station block with the launch site's elevation (m; left out when NaN). Only ascent rows
// from the launch on, each at a lower pressure (as printed) than the one before.
void WriteSoundingTextList(std::ostream& out, const TSounding& sounding, const std::string& title,
                           double stationElevation);

// "flight.txt  Model-B  launched 16 Dec 2026 12:02 local time": the text list's title line for a
// flight from a data file (empty for the live flight) of the named sonde model.
std::string SoundingListTitle(const std::string& dataFile, const std::string& modelName,
                              const TSounding& sounding);

// The flight summary as lines of "name: value", a dash for what was not found.
std::string FlightSummaryText(const TFlightSummary& summary, const TDisplayUnits& units = {});

// Writes a file through a temporary file in the same folder, synced and renamed over the path,
// so that the path holds either its old contents or the whole new file. Raises EExportError; the
// writer's own exceptions pass through, with the temporary file removed.
void WriteFileSafely(const std::string& path, const std::function<void(std::ostream&)>& write);
