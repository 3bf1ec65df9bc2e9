// The 1976 US Standard Atmosphere up to 86 km, for the simulated flight.
#pragma once

struct AtmosphereState {
    double TemperatureKelvin;
    double PressureMbar;
};

// The standard temperature and pressure at a geometric altitude in metres (clamped to 0..86,000 m).
AtmosphereState StandardAtmosphere(double altitudeMetres);
// Air density relative to sea level, which sets how fast a parachute falls.
double RelativeDensity(double altitudeMetres);
