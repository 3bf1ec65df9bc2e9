// Altitude integration from pressure, temperature and humidity, and the display rows that carry it.
#pragma once

#include <string>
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
class TDisplayRowBuilder {
public:
    TDisplayRowBuilder(double& altitude, double& lastPressure)
        : Altitude(altitude), LastPressure(lastPressure) {}
    void Append(const TUlvaneResult& record, TDisplayRows& rows);

private:
    double& Altitude;
    double& LastPressure;
};

// Empties rows, then advances the state record by record and appends one display row per record.
void BuildDisplayRows(const TUlvaneResultList& records, double& altitude, double& lastPressure,
                      TDisplayRows& rows);
