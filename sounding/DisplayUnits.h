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
