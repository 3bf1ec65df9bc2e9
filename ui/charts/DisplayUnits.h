// The units in which the charts and the flight summary show values; files and grids keep their own.
#pragma once

#include <QString>

enum class TTemperatureUnit { Celsius, Fahrenheit };
enum class TAltitudeUnit { Metres, Feet };
enum class TPressureUnit { Millibar, InchesOfMercury };

struct TDisplayUnits {
    TTemperatureUnit Temperature = TTemperatureUnit::Celsius;
    TAltitudeUnit Altitude = TAltitudeUnit::Metres;
    TPressureUnit Pressure = TPressureUnit::Millibar;

    // From degrees Celsius, metres, m/s, millibar and K/km into the chosen units.
    double TemperatureValue(double celsius) const;
    // A temperature difference, such as a lapse rate's degrees.
    double TemperatureDifference(double kelvin) const;
    double AltitudeValue(double metres) const;
    double RateValue(double metresPerSecond) const;
    double PressureValue(double millibar) const;
    double LapseRateValue(double kelvinPerKilometre) const;
    // Back into millibar and degrees Celsius, for the pointer's position on a diagram.
    double MillibarFrom(double value) const;
    double CelsiusFrom(double value) const;

    QString TemperatureSymbol() const;
    QString AltitudeSymbol() const;
    QString RateSymbol() const;
    QString PressureSymbol() const;
    QString LapseRateSymbol() const;
    // Decimals that show a pressure to about a millibar.
    int PressureDecimals() const;

    bool operator==(const TDisplayUnits&) const = default;
};

// The units the user chose last time; Celsius, metres and millibar at first.
TDisplayUnits LoadDisplayUnits();
void SaveDisplayUnits(const TDisplayUnits& units);

// Whether the charts draw the standard atmosphere; off at first.
bool LoadStandardAtmosphereShown();
void SaveStandardAtmosphereShown(bool shown);
