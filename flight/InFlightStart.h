// A capture begun after the launch: the first pressure, not the launch elevation, tells where the
// altitudes start, by the standard atmosphere.
#pragma once

#include <string>

#include "flight/StandardAtmosphere.h"

// A first pressure further than this from the launch elevation's standard pressure cannot be a
// sonde on the ground: weather moves the surface pressure by some 30 hPa at most, hPa.
inline constexpr double InFlightPressureDifference = 50.0;

// True when a flight's first pressure (hPa) shows that the sonde was already flying.
bool BegunInFlight(double launchElevation, double firstPressure);

// The altitude a flight's integration starts from: the launch elevation, or when the sonde is
// already flying, the standard atmosphere's altitude of the first pressure (the launch elevation
// when that pressure is unusable).
double StartAltitude(double launchElevation, bool alreadyFlying, double firstPressure);

// What the status bar and the summary say about a flight begun in flight; empty when the first
// pressure (hPa) suits the start altitude (m).
std::string InFlightWarning(double startAltitude, double firstPressure, bool alreadyFlying);
