// Conversions for showing a sounding in the user's units; files and grids keep the metric ones.
#pragma once

inline constexpr double MetresPerFoot = 0.3048;
// Standard inch of mercury at 0 degC, hPa.
inline constexpr double HectopascalsPerInchOfMercury = 33.8638866667;

constexpr double CelsiusToFahrenheit(double celsius) {
    return celsius * 9.0 / 5.0 + 32.0;
}
constexpr double FahrenheitToCelsius(double fahrenheit) {
    return (fahrenheit - 32.0) * 5.0 / 9.0;
}
constexpr double MetresToFeet(double metres) {
    return metres / MetresPerFoot;
}
constexpr double FeetToMetres(double feet) {
    return feet * MetresPerFoot;
}
constexpr double HectopascalsToInchesOfMercury(double hectopascals) {
    return hectopascals / HectopascalsPerInchOfMercury;
}
constexpr double InchesOfMercuryToHectopascals(double inches) {
    return inches * HectopascalsPerInchOfMercury;
}

enum class TTemperatureUnit { Celsius, Fahrenheit };
enum class TAltitudeUnit { Metres, Feet };
enum class TPressureUnit { Millibar, InchesOfMercury };

// The units in which the charts, the summaries and the shared page show values; files and grids keep
// degrees Celsius, metres and millibar.
struct TDisplayUnits {
    TTemperatureUnit Temperature = TTemperatureUnit::Celsius;
    TAltitudeUnit Altitude = TAltitudeUnit::Metres;
    TPressureUnit Pressure = TPressureUnit::Millibar;

    bool Fahrenheit() const { return Temperature == TTemperatureUnit::Fahrenheit; }
    bool Feet() const { return Altitude == TAltitudeUnit::Feet; }
    bool InchesOfMercury() const { return Pressure == TPressureUnit::InchesOfMercury; }

    // From degrees Celsius, metres, m/s, millibar and K/km into the chosen units.
    double TemperatureValue(double celsius) const {
        return Fahrenheit() ? CelsiusToFahrenheit(celsius) : celsius;
    }
    // A temperature difference, such as a lapse rate's degrees.
    double TemperatureDifference(double kelvin) const { return Fahrenheit() ? kelvin * 1.8 : kelvin; }
    double AltitudeValue(double metres) const { return Feet() ? MetresToFeet(metres) : metres; }
    double RateValue(double metresPerSecond) const { return AltitudeValue(metresPerSecond); }
    double PressureValue(double millibar) const {
        return InchesOfMercury() ? HectopascalsToInchesOfMercury(millibar) : millibar;
    }
    // Per 1000 ft in the imperial form, as aviation gives lapse rates.
    double LapseRateValue(double kelvinPerKilometre) const {
        const double perKilometre = TemperatureDifference(kelvinPerKilometre);
        return Feet() ? perKilometre * MetresPerFoot : perKilometre;
    }
    // Back into millibar and degrees Celsius, for the pointer's position on a diagram.
    double MillibarFrom(double value) const {
        return InchesOfMercury() ? InchesOfMercuryToHectopascals(value) : value;
    }
    double CelsiusFrom(double value) const { return Fahrenheit() ? FahrenheitToCelsius(value) : value; }

    // UTF-8 symbols.
    const char* TemperatureSymbol() const { return Fahrenheit() ? "\u00b0F" : "\u00b0C"; }
    const char* AltitudeSymbol() const { return Feet() ? "ft" : "m"; }
    const char* RateSymbol() const { return Feet() ? "ft/s" : "m/s"; }
    const char* PressureSymbol() const { return InchesOfMercury() ? "inHg" : "mbar"; }
    const char* LapseRateSymbol() const {
        if (Feet())
            return Fahrenheit() ? "\u00b0F/1000 ft" : "K/1000 ft";
        return Fahrenheit() ? "\u00b0F/km" : "K/km";
    }
    // Decimals that show a pressure to about a millibar.
    int PressureDecimals() const { return InchesOfMercury() ? 2 : 0; }

    bool operator==(const TDisplayUnits&) const = default;
};
