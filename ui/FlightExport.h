// File > Export: a flight's sounding written to a file the user names.
#pragma once

#include <string>
#include <vector>

#include "sounding/Sounding.h"

class QWidget;

// LevelsCsv: the standard-levels table, against the reference remembered with the flight.
enum class TExportFormat { Csv, SoundingText, LevelsCsv };

// A flight loaded from a data file, kept for the charts and the exports.
struct TSavedFlight {
    std::string Path;
    std::string ModelName;
    double LaunchElevation = NoValue;
    TSounding Sounding;
};

// What an export needs to know about the flight besides its rows.
struct TFlightToExport {
    const TSounding& Sounding;
    std::string DataFile; // where the rows come from, for the proposed name and the title
    std::string ModelName;
    double LaunchElevation;
};

// Asks for the file name through the user dialogs (refusing the flightFiles and any other data file),
// writes the file safely and reports a failure in an error box. True once the file is written.
bool ExportFlight(QWidget* parent, const TFlightToExport& flight, TExportFormat format,
                  const std::vector<std::string>& flightFiles);
