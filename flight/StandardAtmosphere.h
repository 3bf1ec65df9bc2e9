// The 1976 standard atmosphere: the one model of it that the ground station uses, for a capture
// begun in flight and as the reference a flight is compared with.
#pragma once

// hPa of the standard atmosphere at a geometric altitude (m), from below sea level to 47 km.
double StandardPressureAt(double altitude);
// degC of the standard atmosphere at a geometric altitude (m), to 47 km.
double StandardTemperatureAt(double altitude);
// m: the geometric altitude where the standard atmosphere has this pressure (hPa); NaN for none.
double StandardAltitudeOf(double pressure);
