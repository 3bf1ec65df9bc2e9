// The capture cycle without windows: decoder link, data file and sounding, one tick a second.
#pragma once

#include "codec/UlvaneEdu.h"
#include "datafile/DataFileWriter.h"
#include "reception/UlvaneReceiver.h"
#include "sounding/FlightSounding.h"

#include <cstddef>
#include <memory>
#include <string>

// What one tick did.
struct TCaptureTick {
    std::size_t DataFrames = 0;
    // Set when a write failure began or ended: the text to tell the operator.
    TAppendReport Append;
};

// The same steps as the main window's telemetry tick while it captures: every data frame's line is
// appended to the data file at once (lines that cannot be written wait and are retried first), and
// the frames grow the flight's sounding.
class TCaptureCycle {
public:
    // Writes the data file's header and starts appending to it. Raises EDataFileError.
    TCaptureCycle(std::unique_ptr<TUlvaneReceiver> receiver, const TUlvaneResult& config,
                  double launchElevation, const std::string& dataFile);

    TCaptureTick Tick();

    const TSounding& Sounding() const { return Live.Sounding(); }
    const TUlvaneResult& Config() const { return FlightConfig; }
    double LaunchElevation() const { return Elevation; }
    const std::string& DataFile() const { return Path; }
    std::size_t FramesCaptured() const { return Frames; }
    std::size_t WaitingLines() const { return Writer.WaitingCount(); }
    std::string WaitingSummary() const { return Writer.WaitingSummary(); }

private:
    std::unique_ptr<TUlvaneReceiver> Receiver;
    TUlvaneResult FlightConfig;
    double Elevation;
    std::string Path;
    TDataFileWriter Writer;
    TLiveSounding Live;
    std::size_t Frames = 0;
};
