// The 1976 US Standard Atmosphere: seven layers of constant lapse rate in geopotential altitude.
#include "decoder/Atmosphere.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double EarthRadiusKm = 6356.766;
constexpr double SeaLevelPressurePa = 101325.0;
constexpr double SeaLevelTemperature = 288.15;
// g0 * M / R in kelvin per kilometre of geopotential altitude.
constexpr double HydrostaticConstant = 34.163195;

// A layer ends where the next entry begins, so the table must stay in ascending order.
struct Layer {
    double BaseKm; // geopotential
    double LapseKPerKm;
};

constexpr std::array<Layer, 7> Layers{{
    {0.0, -6.5},
    {11.0, 0.0},
    {20.0, 1.0},
    {32.0, 2.8},
    {47.0, 0.0},
    {51.0, -2.8},
    {71.0, -2.0},
}};

} // namespace

// Climbs layer by layer from sea level, carrying the temperature and pressure reached at each top
// as the base of the next. The first layer's top at 11 km gives 288.15 - 6.5 * 11 = 216.65 K.
AtmosphereState StandardAtmosphere(double altitudeMetres) {
    const double z = std::clamp(altitudeMetres, 0.0, 86000.0) / 1000.0;
    // Geometric to geopotential kilometres, the scale of the layer table: 11 km becomes about
    // 10.981.
    const double h = EarthRadiusKm * z / (EarthRadiusKm + z);
    double baseTemperature = SeaLevelTemperature;
    double basePressure = SeaLevelPressurePa;
    for (std::size_t i = 0; i < Layers.size(); ++i) {
        const Layer& layer = Layers[i];
        const double top = i + 1 < Layers.size() ? Layers[i + 1].BaseKm : 84.852;
        const double dh = std::min(h, top) - layer.BaseKm;
        const double temperature = baseTemperature + layer.LapseKPerKm * dh;
        // Without a lapse rate the power law would divide by zero, so constant-temperature layers
        // use the exponential form.
        const double pressure = layer.LapseKPerKm == 0.0
                                    ? basePressure * std::exp(-HydrostaticConstant * dh / baseTemperature)
                                    : basePressure * std::pow(baseTemperature / temperature,
                                                              HydrostaticConstant / layer.LapseKPerKm);
        // At 86 km h comes to about 84.85205, just above the last top of 84.852, so the last layer
        // returns regardless.
        if (h <= top || i + 1 == Layers.size())
            return {temperature, pressure / 100.0};
        baseTemperature = temperature;
        basePressure = pressure;
    }
    return {baseTemperature, basePressure / 100.0};
}

double RelativeDensity(double altitudeMetres) {
    const AtmosphereState state = StandardAtmosphere(altitudeMetres);
    // Density goes as pressure over temperature; the gas constant cancels in the ratio, giving 1
    // at sea level.
    return (state.PressureMbar / state.TemperatureKelvin) /
           (SeaLevelPressurePa / 100.0 / SeaLevelTemperature);
}
