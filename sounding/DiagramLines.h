// The background line families of the thermodynamic diagram, one set for the window's skew-T and
// the shared page, so that a class comparing the two sees the same lines.
#pragma once

#include <array>
#include <vector>

namespace diagram {

// Potential temperatures of the dry adiabats, K: every 10 K in the lower air, every 20 K above
// 400 K, where they crowd together.
std::vector<double> DryAdiabats();

// The 1000 hPa temperatures of the moist adiabats, degC, every 5 degrees.
std::vector<double> MoistAdiabatStarts();
inline constexpr double MoistAdiabatBase = 1000.0;
// Saturated parcels are followed up to here; above it they run along the dry adiabats.
inline constexpr double MoistAdiabatTop = 200.0;

// Saturation mixing ratios, g/kg, and where their lines stop: above it the air holds too little
// water to read them.
inline constexpr std::array<double, 8> MixingRatios{0.4, 1, 2, 4, 7, 10, 16, 24};
inline constexpr double MixingRatioTop = 500.0;

} // namespace diagram
