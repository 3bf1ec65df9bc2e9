// Feeding a sounding from the codec's records: the live flight tick by tick, and saved data files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/UlvaneEdu.h"
#include "datafile/DataFile.h"
#include "sounding/Sounding.h"

// The sample of one record whose altitude (m) was integrated up to it, as UpdateAltitude or the
// data file loader leave it. The primary temperature, pressure and humidity channels give the
// values; a channel that is missing or holds the "Error" value gives NaN. A record that the
// altitude integration skipped (no pressure, or any "Error" value) has no altitude of its own.
TSoundingSample SampleFromRecord(const TUlvaneResult& record, double altitude);

// The sounding of the flight being captured. It integrates the altitudes itself, exactly as the
// grid rows do (UpdateAltitude from the launch elevation), so the window just hands over each
// tick's data frames.
class TLiveSounding {
public:
    // Empties the sounding for a new flight starting at the launch elevation (m), or for a sonde
    // already flying, at the standard atmosphere's altitude of the first pressure.
    void Reset(double launchElevation, bool alreadyFlying = false);
    // The first pressure decides where a flight begun in flight starts and whether the summary
    // warns that the sonde seems to be flying already.
    void Append(const TUlvaneResultList& dataFrames);
    // The altitude the integration started from (m): the launch elevation until the first
    // pressure of a flight begun in flight.
    double StartAltitude() const { return Start; }
    const TSounding& Sounding() const { return Rows; }
    TSounding& Sounding() { return Rows; }

private:
    TSounding Rows;
    double Start = 0.0;
    bool AlreadyFlying = false;
    double Altitude = 0.0;
    double LastPressure = NoValue;
    bool Started = false;
};

// The grid columns (as the display rows have them: the time first, then the used channels, the
// altitude last) that hold a row's doubtful values under this configuration; the altitude comes
// from the pressure, so it is in doubt with it.
std::vector<int> DoubtfulColumns(const TUlvaneResult& config, std::uint8_t doubtful);

struct TLoadedSounding {
    TLoadedDataFile File;
    // Empty unless File.Outcome is Loaded.
    TSounding Sounding;
};

// Loads a saved data file (LoadDataFile: the same outcomes and EDataFileError) and builds its
// sounding from the loaded rows; the summary warns when the first pressure does not suit the
// file's launch elevation.
TLoadedSounding LoadSoundingFile(const std::string& path);
