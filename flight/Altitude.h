// Altitude integration from pressure, temperature and humidity, and the display rows that carry it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "codec/UlvaneEdu.h"

// A record's texts without its raw time, followed by the altitude text.
using TDisplayRow = std::vector<std::string>;
using TDisplayRows = std::vector<TDisplayRow>;

// Virtual temperature (K) of air at temperature T (K), relative humidity U (%) and pressure p (mbar).
double CalcVirtualTemperature(double T, double U, double p);
// Altitude (m) after a layer from pressure p0 to p (mbar) at virtual temperature Tv (K), starting at z (m).
double CalcAltitude(double z, double p0, double p, double Tv);

// Advances the altitude state (metres; last pressure in mbar, NaN for none yet) by one record.
// A row whose temperature is at or below absolute zero, or whose humidity is too high for its
// pressure, integrates with the dry temperature when that is usable and otherwise leaves the
// altitude as it is; the state never takes a non-finite value.
void UpdateAltitude(const TUlvaneResult& record, double& altitude, double& lastPressure);

// The altitude as shown: fixed, one decimal, the user's decimal separator.
std::string AltitudeToStr(double altitude);

// Advances a caller's altitude state record by record and appends each record's display row.
// It lives for one list of records or one loaded file, whose format settings do not change.
class TDisplayRowBuilder {
public:
    TDisplayRowBuilder(double& altitude, double& lastPressure)
        : Altitude(altitude), LastPressure(lastPressure) {}
    void Append(const TUlvaneResult& record, TDisplayRows& rows);

private:
    std::string ValueText(const TUlvaneResult& record, int channel);

    double& Altitude;
    double& LastPressure;
    // Value texts already formatted, by number of decimals and the value's bits: a flight repeats a
    // limited set of readings, and formatting them is most of the work of a loaded row.
    std::array<std::unordered_map<std::uint64_t, std::string>, 4> ValueTexts;
};

// Empties rows, then advances the state record by record and appends one display row per record.
void BuildDisplayRows(const TUlvaneResultList& records, double& altitude, double& lastPressure,
                      TDisplayRows& rows);
