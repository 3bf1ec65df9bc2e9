// Moist-air thermodynamics of a sounding: humidity measures, potential temperatures, adiabats, LCL.
//
// Units throughout: temperatures in degrees Celsius unless the name says Kelvin (potential
// temperatures are always kelvin), pressures in hPa (= mbar), relative humidity in percent,
// mixing ratios in g/kg. Every function returns NaN when an input is NaN or outside the range where
// the formula means anything (a humidity at or below zero, a pressure at or below zero).
#pragma once

#include <vector>

namespace thermo {

// Gas constant of dry air, J/(kg K): the universal gas constant over the molar mass of dry air,
// 8.314462618 / 0.02896546.
inline constexpr double Rd = 287.04749;
// Specific heat of dry air at constant pressure, J/(kg K): 7/2 Rd, as for an ideal diatomic gas,
// so Rd/cp is exactly 2/7.
inline constexpr double Cpd = 3.5 * Rd;
inline constexpr double Kappa = Rd / Cpd;
// Molar mass of water over that of dry air (18.01528 / 28.96546), which is also Rd/Rv.
inline constexpr double Epsilon = 0.6219569;
// Latent heat of vaporisation at 0 degC, J/kg.
inline constexpr double Lv = 2.50084e6;
inline constexpr double ZeroCelsius = 273.15;
// Reference pressure of potential temperatures, hPa.
inline constexpr double ReferencePressure = 1000.0;

// Saturation vapour pressure over liquid water (hPa), also below 0 degC. Magnus form with the
// constants of Bolton (1980, Mon. Wea. Rev. 108, eq. 10): es = 6.112 exp(17.67 T / (T + 243.5)),
// within 0.3% of the exact values from -35 to 35 degC.
double SaturationVapourPressure(double temperature);
// The temperature (degC) at which the vapour pressure (hPa) saturates: the inverse of the above.
double DewPointFromVapourPressure(double vapourPressure);
// Dew point (degC) from temperature (degC) and relative humidity over water (%).
double DewPoint(double temperature, double relativeHumidity);

// Mixing ratio (g/kg) of a vapour pressure (hPa) at a total pressure (hPa).
double MixingRatio(double vapourPressure, double pressure);
double SaturationMixingRatio(double temperature, double pressure);
// The temperature (degC) at which air of this mixing ratio (g/kg) saturates at this pressure:
// the mixing-ratio lines of a thermodynamic diagram.
double MixingRatioLineTemperature(double mixingRatio, double pressure);

// Potential temperature (K): T (1000/p)^(Rd/cp).
double PotentialTemperature(double temperature, double pressure);
// Virtual temperature (K) of air with this mixing ratio (g/kg): T (r + eps)/(eps (1 + r)).
double VirtualTemperature(double temperature, double mixingRatio);
// Virtual potential temperature (K).
double VirtualPotentialTemperature(double temperature, double pressure, double mixingRatio);
// Equivalent potential temperature (K) of Bolton (1980), eq. 39, with the condensation
// temperature of his eq. 15; the most accurate of the non-iterative forms (Davies-Jones 2009).
double EquivalentPotentialTemperature(double temperature, double dewPoint, double pressure);

// The temperature (degC) on the dry adiabat of potential temperature theta (K) at a pressure.
double DryAdiabatTemperature(double theta, double pressure);
// The temperature (degC) of a saturated parcel lifted or lowered pseudo-adiabatically from
// (startTemperature, startPressure) to pressure: dT/dp = (Rd T + Lv rs) / (p (cp + Lv^2 rs eps /
// (Rd T^2))), integrated by fourth-order Runge-Kutta in steps of at most 5 hPa.
double MoistAdiabatTemperature(double startTemperature, double startPressure, double pressure);
// The same along a list of pressures, in one integration (the pressures in any order).
std::vector<double> MoistAdiabat(double startTemperature, double startPressure,
                                 const std::vector<double>& pressures);

struct TLcl {
    double Pressure;    // hPa
    double Temperature; // degC
};
// Lifting condensation level of a parcel from (temperature, dewPoint, pressure): where the dry
// adiabat through the parcel meets its mixing-ratio line, solved by bisection. A dew point above
// the temperature counts as saturated air: the LCL is the start. NaN members when not computable.
TLcl LiftingCondensationLevel(double temperature, double dewPoint, double pressure);

} // namespace thermo
