// The start of a capture begun in flight.
#include "flight/InFlightStart.h"

#include <cmath>
#include <cstdio>

#include "flight/StandardAtmosphere.h"

// Judges a first pressure against the standard atmosphere at the launch elevation and picks the
// altitude where integration starts. StartAltitude's result feeds InFlightWarning, which reads it
// as the ground's altitude unless the flight is marked as already flying. At 0 m the standard
// gives 1013.25 hPa, so 980 hPa passes as ground while 500 hPa counts as flying.
bool BegunInFlight(double launchElevation, double firstPressure) {
    return std::isfinite(firstPressure) &&
           std::abs(firstPressure - StandardPressureAt(launchElevation)) > InFlightPressureDifference;
}

double StartAltitude(double launchElevation, bool alreadyFlying, double firstPressure) {
    // NaN for a pressure that is zero, negative or not finite, which then falls back to the launch
    // elevation.
    const double flying = StandardAltitudeOf(firstPressure);
    return alreadyFlying && std::isfinite(flying) ? flying : launchElevation;
}

std::string InFlightWarning(double startAltitude, double firstPressure, bool alreadyFlying) {
    char text[400];
    if (alreadyFlying) {
        std::snprintf(text, sizeof(text),
                      "Capture began in flight at %.1f mbar: altitudes start from the standard atmosphere's "
                      "%.0f m there, so they are estimates.",
                      firstPressure, startAltitude);
        return text;
    }
    if (!BegunInFlight(startAltitude, firstPressure))
        return {};
    std::snprintf(
        text, sizeof(text),
        "The first frame's pressure, %.1f mbar, is far from the %.0f mbar of the ground at %.0f m: the "
        "sonde seems to be flying already, so the altitudes, launch, tropopause and cloud base are "
        "wrong. Start the flight again and choose \"The sonde is already flying\".",
        firstPressure, StandardPressureAt(startAltitude), startAltitude);
    return text;
}
