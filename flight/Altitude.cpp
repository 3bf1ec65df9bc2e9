// Hypsometric altitude integration and the display rows of records.
#include "flight/Altitude.h"

#include <cmath>

#include "codec/CommonUtilities.h"

namespace {

// A layer temperature usable in the hypsometric equation: finite and above absolute zero.
bool IsUsableTemperature(double kelvin) {
    return std::isfinite(kelvin) && kelvin > 0.0;
}

bool IsUsablePressure(double millibar) {
    return std::isfinite(millibar) && millibar > 0.0;
}

// The virtual temperature when the humidity gives a meaningful one, else the dry temperature:
// a humidity too high for the pressure makes the denominator zero or negative.
double LayerTemperature(const TUlvaneResult& record, double kelvin, double pressure) {
    if (!record.HasHumidity())
        return kelvin;
    const double virtualKelvin = CalcVirtualTemperature(kelvin, record.GetHumidity(), pressure);
    return IsUsableTemperature(virtualKelvin) ? virtualKelvin : kelvin;
}

} // namespace

double CalcVirtualTemperature(double T, double U, double p) {
    // The reference temperature here is 273 K exactly, not 273.15 K.
    const double e = (U / 100.0) * 6.11 * std::exp(5423.0 * (1.0 / 273.0 - 1.0 / T));
    return T / (1.0 - 0.378 * e / p);
}

double CalcAltitude(double z, double p0, double p, double Tv) {
    return z + 29.3 * Tv * std::log(p0 / p);
}

void UpdateAltitude(const TUlvaneResult& record, double& altitude, double& lastPressure) {
    if (record.HasErrorValue() || !record.HasPressure())
        return;
    const double pressure = record.GetPressure();
    // Values from frames and files pass the plausibility limits, so this only guards the state.
    if (!IsUsablePressure(pressure))
        return;
    if (record.HasTemperature() && !std::isnan(lastPressure)) {
        const double kelvin = CelsiusToKelvin(record.GetTemperature());
        if (IsUsableTemperature(kelvin)) {
            const double next =
                CalcAltitude(altitude, lastPressure, pressure, LayerTemperature(record, kelvin, pressure));
            if (std::isfinite(next))
                altitude = next;
        }
    }
    lastPressure = pressure;
}

std::string AltitudeToStr(double altitude) {
    return FloatToStrFixed(altitude, 1, GetUserFormatSettings());
}

void TDisplayRowBuilder::Append(const TUlvaneResult& record, TDisplayRows& rows) {
    // The texts of GetValueStrings after the raw time, built here so that a loaded file's million
    // rows do not each format a raw time only to drop it.
    std::size_t used = 0;
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        used += record.IsChannelUsed(channel) ? 1 : 0;
    TDisplayRow row;
    row.reserve(used + 2);
    row.push_back(record.GetTimeString());
    for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
        if (!record.IsChannelUsed(channel))
            continue;
        const double value = record.Values[channel];
        row.push_back(IsErrorValue(value) ? std::string("Error")
                                          : FloatToStrFixed(value, record.GetDecimalPlaces(channel),
                                                            GetSystemFormatSettings()));
    }
    UpdateAltitude(record, Altitude, LastPressure);
    row.push_back(AltitudeToStr(Altitude));
    rows.push_back(std::move(row));
}

void BuildDisplayRows(const TUlvaneResultList& records, double& altitude, double& lastPressure,
                      TDisplayRows& rows) {
    rows.clear();
    rows.reserve(records.size());
    TDisplayRowBuilder builder(altitude, lastPressure);
    for (const auto& record : records)
        builder.Append(*record, rows);
}
