// Moist-air thermodynamics: closed forms, the pseudo-adiabat integration and the LCL search.
#include "sounding/Thermo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace thermo {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The Magnus form A * exp(B * T / (T + C)), T in degC, with A the vapour pressure in hPa at 0
// degC. DewPointFromVapourPressure inverts it with the same three constants.
constexpr double MagnusA = 6.112;
constexpr double MagnusB = 17.67;
constexpr double MagnusC = 243.5;

// The Runge-Kutta step of the pseudo-adiabat: small enough for 0.01 K over a whole troposphere.
constexpr double MoistStep = 5.0;

// Rejects NaN and infinity as well as zero and negatives, which log, pow and divisions further
// down cannot take.
bool Positive(double value) {
    return std::isfinite(value) && value > 0.0;
}

double ToKelvin(double celsius) {
    return celsius + ZeroCelsius;
}

double ToCelsius(double kelvin) {
    return kelvin - ZeroCelsius;
}

// dT/dp of a saturated parcel (K/hPa) at temperature T (K) and pressure p (hPa).
double MoistLapse(double kelvin, double pressure) {
    // Mixing ratios are g/kg at the interface, while the formula needs kg/kg.
    const double rs = SaturationMixingRatio(ToCelsius(kelvin), pressure) / 1000.0;
    if (!std::isfinite(rs))
        return NaN;
    // The terms with Lv are the heat released by condensation. With rs at zero the slope falls
    // back to the dry one, Rd * T / (Cpd * p).
    const double numerator = Rd * kelvin + Lv * rs;
    const double denominator = Cpd + Lv * Lv * rs * Epsilon / (Rd * kelvin * kelvin);
    return numerator / (denominator * pressure);
}

// Integrates the pseudo-adiabat from (kelvin, from) to the pressure to.
double IntegrateMoist(double kelvin, double from, double to) {
    // At least one step, so that equal pressures do not divide by zero. From 1000 to 988 hPa, 12 /
    // 5 rounds up to 3 steps with h = -4; h is negative for a rising parcel and positive for a
    // sinking one.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(to - from) / MoistStep)));
    const double h = (to - from) / steps;
    double p = from;
    for (int i = 0; i < steps; ++i) {
        // Fourth-order Runge-Kutta: one slope at the start, two at the middle and one at the end,
        // weighted 1:2:2:1. A NaN slope carries through to the result.
        const double k1 = MoistLapse(kelvin, p);
        const double k2 = MoistLapse(kelvin + 0.5 * h * k1, p + 0.5 * h);
        const double k3 = MoistLapse(kelvin + 0.5 * h * k2, p + 0.5 * h);
        const double k4 = MoistLapse(kelvin + h * k3, p + h);
        kelvin += h * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
        // Computed afresh from the start, so rounding does not build up over many steps.
        p = from + (i + 1) * h;
    }
    return kelvin;
}

} // namespace

double SaturationVapourPressure(double temperature) {
    // Below -243.5 degC the form has a pole; no air is that cold.
    if (!std::isfinite(temperature) || temperature <= -ZeroCelsius)
        return NaN;
    return MagnusA * std::exp(MagnusB * temperature / (temperature + MagnusC));
}

double DewPointFromVapourPressure(double vapourPressure) {
    if (!Positive(vapourPressure))
        return NaN;
    // Solves the Magnus form for temperature: 6.112 hPa gives x = 0 and so 0 degC.
    const double x = std::log(vapourPressure / MagnusA);
    return MagnusC * x / (MagnusB - x);
}

// Humidity above 100 is not capped, so the dew point can exceed the temperature;
// LiftingCondensationLevel limits it for itself.
double DewPoint(double temperature, double relativeHumidity) {
    if (!Positive(relativeHumidity))
        return NaN;
    return DewPointFromVapourPressure(SaturationVapourPressure(temperature) * relativeHumidity / 100.0);
}

double MixingRatio(double vapourPressure, double pressure) {
    // The comparisons are negated so that NaN fails them too. Pressure must exceed the vapour
    // pressure to keep the divisor positive; zero vapour is valid and gives 0.
    if (!(vapourPressure >= 0.0) || !(pressure > vapourPressure) || !std::isfinite(pressure))
        return NaN;
    return 1000.0 * Epsilon * vapourPressure / (pressure - vapourPressure);
}

double SaturationMixingRatio(double temperature, double pressure) {
    return MixingRatio(SaturationVapourPressure(temperature), pressure);
}

double MixingRatioLineTemperature(double mixingRatio, double pressure) {
    if (!Positive(mixingRatio) || !Positive(pressure))
        return NaN;
    const double r = mixingRatio / 1000.0;
    // MixingRatio solved for the vapour pressure, whose dew point is the temperature at which air
    // with this mixing ratio is saturated.
    return DewPointFromVapourPressure(pressure * r / (Epsilon + r));
}

double PotentialTemperature(double temperature, double pressure) {
    if (!Positive(pressure))
        return NaN;
    return ToKelvin(temperature) * std::pow(ReferencePressure / pressure, Kappa);
}

// Takes degC but returns kelvin. Dry air, with a mixing ratio of 0, gives back its own
// temperature.
double VirtualTemperature(double temperature, double mixingRatio) {
    if (!(mixingRatio >= 0.0))
        return NaN;
    const double r = mixingRatio / 1000.0;
    return ToKelvin(temperature) * (r + Epsilon) / (Epsilon * (1.0 + r));
}

double VirtualPotentialTemperature(double temperature, double pressure, double mixingRatio) {
    const double tv = VirtualTemperature(temperature, mixingRatio);
    // Converted back because PotentialTemperature expects degC.
    return PotentialTemperature(ToCelsius(tv), pressure);
}

double EquivalentPotentialTemperature(double temperature, double dewPoint, double pressure) {
    // Saturation at the dew point is the actual vapour pressure of the air.
    const double e = SaturationVapourPressure(dewPoint);
    const double mixing = MixingRatio(e, pressure);
    if (!std::isfinite(mixing) || !std::isfinite(temperature))
        return NaN;
    const double r = mixing / 1000.0;
    const double t = ToKelvin(temperature);
    const double td = ToKelvin(dewPoint);
    // Bolton's eq. 15: the temperature at which the lifted parcel condenses.
    const double tl = 1.0 / (1.0 / (td - 56.0) + std::log(t / td) / 800.0) + 56.0;
    // Uses the pressure of the dry air alone, which the mixing-ratio check has shown to be
    // positive. For t = 300 K and td = 290 K, tl is about 287.7 K.
    const double thetaDl =
        t * std::pow(ReferencePressure / (pressure - e), Kappa) * std::pow(t / tl, 0.28 * r);
    return thetaDl * std::exp((3036.0 / tl - 1.78) * r * (1.0 + 0.448 * r));
}

double DryAdiabatTemperature(double theta, double pressure) {
    if (!Positive(theta) || !Positive(pressure))
        return NaN;
    return ToCelsius(theta * std::pow(pressure / ReferencePressure, Kappa));
}

// The parcel is taken as saturated all the way from its start, and the target may lie at a higher
// or a lower pressure.
double MoistAdiabatTemperature(double startTemperature, double startPressure, double pressure) {
    if (!std::isfinite(startTemperature) || !Positive(startPressure) || !Positive(pressure))
        return NaN;
    return ToCelsius(IntegrateMoist(ToKelvin(startTemperature), startPressure, pressure));
}

std::vector<double> MoistAdiabat(double startTemperature, double startPressure,
                                 const std::vector<double>& pressures) {
    std::vector<double> temperatures(pressures.size(), NaN);
    if (!std::isfinite(startTemperature) || !Positive(startPressure))
        return temperatures;
    // Each pressure continues from the last one reached, so a sorted list costs one integration.
    double kelvin = ToKelvin(startTemperature);
    double at = startPressure;
    for (std::size_t i = 0; i < pressures.size(); ++i) {
        // A skipped pressure stays NaN and leaves the parcel where it was, so the next one
        // continues from the last valid pressure.
        if (!Positive(pressures[i]))
            continue;
        kelvin = IntegrateMoist(kelvin, at, pressures[i]);
        at = pressures[i];
        temperatures[i] = ToCelsius(kelvin);
    }
    return temperatures;
}

TLcl LiftingCondensationLevel(double temperature, double dewPoint, double pressure) {
    // A dew point above the temperature is treated as saturation.
    const double mixing = MixingRatio(SaturationVapourPressure(std::min(dewPoint, temperature)), pressure);
    const double theta = PotentialTemperature(temperature, pressure);
    if (!std::isfinite(mixing) || !std::isfinite(theta) || mixing <= 0.0)
        return {NaN, NaN};
    // Above the LCL the dry adiabat is colder than the mixing-ratio line; below it, warmer.
    const auto excess = [&](double p) {
        return DryAdiabatTemperature(theta, p) - MixingRatioLineTemperature(mixing, p);
    };
    // Saturated air: the dew point reached back from the mixing ratio differs only by rounding.
    constexpr double Rounding = 1e-9;
    double below = pressure;
    if (excess(below) <= Rounding)
        return {pressure, temperature};
    double above = below;
    // Halves the pressure until the sign changes, 1000 then 500 then 250 hPa, which gives the
    // bisection an upper end. Extremely dry air may find no crossing before the limit.
    while (excess(above) > 0.0) {
        above /= 2.0;
        if (above < 1e-3)
            return {NaN, NaN};
    }
    // Each pass halves the bracket while the crossing stays between its ends. A bracket of 500 hPa
    // falls below 1e-6 after 29 passes, well within the cap of 60.
    for (int i = 0; i < 60 && below - above > 1e-6; ++i) {
        const double middle = 0.5 * (below + above);
        (excess(middle) > 0.0 ? below : above) = middle;
    }
    const double p = 0.5 * (below + above);
    return {p, DryAdiabatTemperature(theta, p)};
}

} // namespace thermo
