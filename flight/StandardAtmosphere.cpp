// The 1976 standard atmosphere up to 47 km: layers of constant lapse rate in geopotential altitude.
#include "flight/StandardAtmosphere.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Converts between geometric altitude, pressure and temperature through a table of layer bases
// computed once from sea level upwards. The formulas work in geopotential altitude, so altitudes
// are converted on the way in and back on the way out. Both directions share the table, which
// keeps them inverse to each other below the 47 km cap.
constexpr double EarthRadius = 6356766.0;      // m, for geopotential altitude
constexpr double SeaLevelPressure = 1013.25;   // hPa
constexpr double SeaLevelTemperature = 288.15; // K
constexpr double CelsiusZero = 273.15;         // K
// g0 M / R, K per m of geopotential altitude.
constexpr double Hydrostatic = 0.034163195;

struct TLayer {
    double Base;  // m geopotential
    double Lapse; // K per m, as temperature changes upwards
};

// The layers a sonde flies through; the last one reaches above any balloon.
constexpr std::array<TLayer, 4> Layers{{{0.0, -0.0065}, {11000.0, 0.0}, {20000.0, 0.001}, {32000.0, 0.0028}}};
constexpr double Top = 47000.0;

struct TBase {
    double Temperature;
    double Pressure;
};

// The temperature and pressure at the base of every layer.
std::array<TBase, Layers.size()> Bases() {
    std::array<TBase, Layers.size()> bases{};
    bases[0] = {SeaLevelTemperature, SeaLevelPressure};
    // Each base continues from the one below, so pressure and temperature have no jump at a
    // boundary: over the first 11000 m, 288.15 K falls by 71.5 K to 216.65 K and the pressure to
    // about 226.3 hPa.
    for (std::size_t i = 1; i < Layers.size(); ++i) {
        const double depth = Layers[i].Base - Layers[i - 1].Base;
        const TBase& below = bases[i - 1];
        const double lapse = Layers[i - 1].Lapse;
        const double temperature = below.Temperature + lapse * depth;
        // A layer of constant temperature needs the exponential form, since the power form divides
        // by the lapse rate.
        const double pressure =
            lapse == 0.0 ? below.Pressure * std::exp(-Hydrostatic * depth / below.Temperature)
                         : below.Pressure * std::pow(below.Temperature / temperature, Hydrostatic / lapse);
        bases[i] = {temperature, pressure};
    }
    return bases;
}

const std::array<TBase, Layers.size()> LayerBases = Bases();

double Geopotential(double geometric) {
    return EarthRadius * geometric / (EarthRadius + geometric);
}

double Geometric(double geopotential) {
    return EarthRadius * geopotential / (EarthRadius - geopotential);
}

std::size_t LayerOf(double geopotential) {
    // Searches from the top down; an altitude below sea level ends in layer 0, which is then
    // extrapolated downwards.
    std::size_t i = Layers.size() - 1;
    while (i > 0 && geopotential < Layers[i].Base)
        --i;
    return i;
}

} // namespace

double StandardPressureAt(double altitude) {
    // The cap applies to geopotential metres, so anything higher gets the value at the top.
    const double h = std::min(Geopotential(altitude), Top);
    const std::size_t i = LayerOf(h);
    const TBase& base = LayerBases[i];
    const double lapse = Layers[i].Lapse;
    const double dh = h - Layers[i].Base;
    if (lapse == 0.0)
        return base.Pressure * std::exp(-Hydrostatic * dh / base.Temperature);
    return base.Pressure * std::pow(base.Temperature / (base.Temperature + lapse * dh), Hydrostatic / lapse);
}

double StandardTemperatureAt(double altitude) {
    const double h = std::min(Geopotential(altitude), Top);
    const std::size_t i = LayerOf(h);
    return LayerBases[i].Temperature + Layers[i].Lapse * (h - Layers[i].Base) - CelsiusZero;
}

double StandardAltitudeOf(double pressure) {
    // The negated comparison also catches NaN.
    if (!(pressure > 0.0) || !std::isfinite(pressure))
        return std::numeric_limits<double>::quiet_NaN();
    std::size_t i = Layers.size() - 1;
    // Pressure falls with height, so a pressure above a layer's base value lies in a lower layer:
    // 500 hPa exceeds all three upper bases and ends in layer 0.
    while (i > 0 && pressure > LayerBases[i].Pressure)
        --i;
    const TBase& base = LayerBases[i];
    const double lapse = Layers[i].Lapse;
    const double ratio = pressure / base.Pressure;
    // Solves StandardPressureAt's two formulas for the height above the base; 500 hPa gives about
    // 5575 geopotential metres.
    const double dh = lapse == 0.0 ? -base.Temperature / Hydrostatic * std::log(ratio)
                                   : base.Temperature / lapse * (std::pow(ratio, -lapse / Hydrostatic) - 1.0);
    return Geometric(std::min(Layers[i].Base + dh, Top));
}
