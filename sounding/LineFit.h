// Measuring on a chart: a least-squares straight line through a stretch of a flight, with how far the
// points stray from it, for the ascent rate (altitude over time) and the lapse rate (temperature over
// altitude).
#pragma once

#include "sounding/DisplayUnits.h"
#include "sounding/Sounding.h"

#include <cstddef>
#include <span>
#include <string>

struct TLineFit {
    std::size_t Points = 0;     // pairs with both values known
    double Slope = NoValue;     // y per x; NaN with fewer than two distinct x
    double Intercept = NoValue; // y at x = 0
    double Spread = NoValue; // standard deviation of the points about the line, in y; NaN below three points
    double SlopeError = NoValue; // standard error of the slope; NaN below three points
};

// Fits y = a + b x over the pairs where both are finite. The spread divides by n - 2, as the line
// took two of the points' degrees of freedom.
TLineFit FitLine(std::span<const double> x, std::span<const double> y);

// A measurement over a stretch of the flight, in metric units.
struct TStretchFit {
    TLineFit Line;              // y over x as the rows give them
    double Rate = NoValue;      // the measured rate: m/s, or K/km positive when cooling with height
    double RateError = NoValue; // its standard error
    double From = NoValue;      // the stretch: seconds of the flight's times, or metres of altitude
    double To = NoValue;
};

// The ascent rate (m/s, positive upwards) over the rows timed from `from` to `to` (s, as the samples'
// times); the spread is in metres.
TStretchFit FitAscentRate(const TSounding& sounding, double from, double to);
// The lapse rate (K/km, positive when the temperature falls with height) over the ascent rows between
// the two altitudes (m); the spread is in kelvin. Descent rows are left out: a sonde falls through
// the air far faster than it rose, and its sensor lags.
TStretchFit FitLapseRate(const TSounding& sounding, double from, double to);

// What the chart shows and copies, in the chosen units, e.g. "Ascent rate 5.20 m/s ± 0.02 m/s (points
// spread 8 m about the line), 42 points from 10.5 to 24.0 min"; a sentence saying why when there are
// too few points. startTime is the time the chart's minutes count from.
std::string AscentRateText(const TStretchFit& fit, const TDisplayUnits& units, double startTime);
std::string LapseRateText(const TStretchFit& fit, const TDisplayUnits& units);
