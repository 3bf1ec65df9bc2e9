// Least-squares lines through stretches of a flight, and their texts.
#include "sounding/LineFit.h"

#include "sounding/Presentation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Fits straight lines to a stretch of a sounding and words the result. FitAscentRate and
// FitLapseRate pick the rows, pass two parallel lists to FitLine and wrap its line with a rate in
// metric units. The text functions convert to the display units at the very end. NaN carries "not
// known" all the way: a NaN rate becomes the sentence about too few points, and a NaN spread drops
// the uncertainty.
constexpr double MetresPerKilometre = 1000.0;

// Takes the limits in either order, so a stretch dragged backwards works, and includes both ends.
// A NaN value fails the comparisons and is left out.
bool Between(double value, double from, double to) {
    return value >= std::min(from, to) && value <= std::max(from, to);
}

std::string Ranged(double from, double to, int decimals, const std::string& symbol) {
    return FixedText(std::min(from, to), decimals) + " to " + FixedText(std::max(from, to), decimals) + " " +
           symbol;
}

std::string TooFew(const char* what, std::size_t points) {
    return std::string(what) + ": too few points to fit a line (" + std::to_string(points) +
           "); drag over a longer stretch";
}

// " ± 0.1 K/km (points 0.4 K from the line)" when the spread is known.
std::string Uncertainty(const TLineFit& line, double rateError, int decimals, const std::string& rateSymbol,
                        double spread, int spreadDecimals, const std::string& spreadSymbol) {
    // FitLine sets Spread and SlopeError together, so this one test covers both. A line through
    // two points is therefore shown without an uncertainty.
    if (!std::isfinite(line.Spread))
        return {};
    return " \u00b1 " + FixedText(rateError, decimals) + " " + rateSymbol + " (points spread " +
           FixedText(spread, spreadDecimals) + " " + spreadSymbol + " about the line)";
}

} // namespace

// For x 0, 1, 2 and y 0, 1, 3 the means are 1 and 1.333, sxx is 2 and sxy is 3, so the slope is
// 1.5 and the intercept -0.167. The squared residuals add up to 0.167 over one degree of freedom,
// which gives a spread of 0.41 and a slope error of 0.29.
TLineFit FitLine(std::span<const double> x, std::span<const double> y) {
    const std::size_t size = std::min(x.size(), y.size());
    TLineFit fit;
    double meanX = 0.0;
    double meanY = 0.0;
    for (std::size_t i = 0; i < size; ++i)
        if (std::isfinite(x[i]) && std::isfinite(y[i])) {
            ++fit.Points;
            // Running means: altitudes and times near 4e9 s lose nothing to a sum of squares.
            const double n = static_cast<double>(fit.Points);
            meanX += (x[i] - meanX) / n;
            meanY += (y[i] - meanY) / n;
        }
    double sxx = 0.0;
    double sxy = 0.0;
    for (std::size_t i = 0; i < size; ++i)
        if (std::isfinite(x[i]) && std::isfinite(y[i])) {
            sxx += (x[i] - meanX) * (x[i] - meanX);
            sxy += (x[i] - meanX) * (y[i] - meanY);
        }
    // Equal x values make sxx zero, and the slope would divide by it. Points is already set on
    // this return, since the texts quote it.
    if (fit.Points < 2 || !(sxx > 0.0))
        return fit;
    fit.Slope = sxy / sxx;
    fit.Intercept = meanY - fit.Slope * meanX;
    // Two points lie exactly on their line, and n - 2 would be zero below.
    if (fit.Points < 3)
        return fit;
    double residuals = 0.0;
    for (std::size_t i = 0; i < size; ++i)
        if (std::isfinite(x[i]) && std::isfinite(y[i])) {
            // Measured from the means, not through Intercept: with times near 4e9 the intercept is
            // huge, and subtracting it would cost digits.
            const double residual = y[i] - meanY - fit.Slope * (x[i] - meanX);
            residuals += residual * residual;
        }
    const double variance = residuals / static_cast<double>(fit.Points - 2);
    fit.Spread = std::sqrt(variance);
    fit.SlopeError = std::sqrt(variance / sxx);
    return fit;
}

TStretchFit FitAscentRate(const TSounding& sounding, double from, double to) {
    std::vector<double> times;
    std::vector<double> altitudes;
    for (const TSoundingPoint& point : sounding.Points())
        if (Between(point.Time, from, to)) {
            times.push_back(point.Time);
            // An unknown altitude is stored all the same, to keep the two lists aligned; FitLine
            // skips the pair.
            altitudes.push_back(point.Altitude);
        }
    const TLineFit line = FitLine(times, altitudes);
    return {line, line.Slope, line.SlopeError, from, to};
}

TStretchFit FitLapseRate(const TSounding& sounding, double from, double to) {
    std::vector<double> kilometres;
    std::vector<double> temperatures;
    const std::vector<TSoundingPoint>& points = sounding.Points();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (sounding.IsAscentRow(i) && Between(points[i].Altitude, from, to)) {
            // Kilometres here make the slope come out in K/km without a later conversion.
            kilometres.push_back(points[i].Altitude / MetresPerKilometre);
            temperatures.push_back(points[i].Temperature);
        }
    const TLineFit line = FitLine(kilometres, temperatures);
    // Cooling with height reads as a positive lapse rate.
    return {line, -line.Slope, line.SlopeError, from, to};
}

std::string AscentRateText(const TStretchFit& fit, const TDisplayUnits& units, double startTime) {
    const TLineFit& line = fit.Line;
    if (!std::isfinite(fit.Rate))
        return TooFew("Ascent rate", line.Points);
    return "Ascent rate " + FixedText(units.RateValue(fit.Rate), 2) + " " + units.RateSymbol() +
           Uncertainty(line, units.RateValue(fit.RateError), 2, units.RateSymbol(),
                       units.AltitudeValue(line.Spread), 0, units.AltitudeSymbol()) +
           ", " + std::to_string(line.Points) + " points from " +
           Ranged((fit.From - startTime) / 60.0, (fit.To - startTime) / 60.0, 1, "min");
}

std::string LapseRateText(const TStretchFit& fit, const TDisplayUnits& units) {
    const TLineFit& line = fit.Line;
    if (!std::isfinite(fit.Rate))
        return TooFew("Lapse rate", line.Points);
    // The spread is a difference of temperatures, so it is converted by TemperatureDifference and
    // labelled K, not degrees Celsius.
    const std::string degrees = units.Fahrenheit() ? "\u00b0F" : "K";
    return "Lapse rate " + FixedText(units.LapseRateValue(fit.Rate), 1) + " " + units.LapseRateSymbol() +
           Uncertainty(line, units.LapseRateValue(fit.RateError), 2, units.LapseRateSymbol(),
                       units.TemperatureDifference(line.Spread), 1, degrees) +
           ", " + std::to_string(line.Points) + " points from " +
           Ranged(units.AltitudeValue(fit.From), units.AltitudeValue(fit.To), 0, units.AltitudeSymbol()) +
           " (positive: cooler higher up)";
}
