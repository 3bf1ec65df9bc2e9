// The thermodynamic diagram's mapping of pressure and temperature onto the plot, and its range.
#include "sounding/SkewTMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Half the width of the bottom edge's temperature range at least, and the room kept around the
// traces, degC.
constexpr double TemperatureStep = 10.0;
constexpr double TraceRoom = 3.0;

} // namespace

std::pair<double, double> TSkewTMapping::Map(const TPlotBox& plot, double pressure,
                                             double temperature) const {
    const double up =
        std::log(BottomPressure / pressure) / std::log(BottomPressure / TopPressure) * plot.Height;
    const double x = plot.Left +
                     (temperature - LeftTemperature) / (RightTemperature - LeftTemperature) * plot.Width +
                     Skew * up;
    return {x, plot.Bottom() - up};
}

std::pair<double, double> TSkewTMapping::Unmap(const TPlotBox& plot, double x, double y) const {
    const double up = plot.Bottom() - y;
    const double pressure =
        BottomPressure * std::exp(-up / plot.Height * std::log(BottomPressure / TopPressure));
    const double temperature =
        LeftTemperature + (x - Skew * up - plot.Left) / plot.Width * (RightTemperature - LeftTemperature);
    return {pressure, temperature};
}

double DiagramTopPressure(double lowestPressure) {
    for (double top : {100.0, 50.0, 20.0})
        if (lowestPressure >= top)
            return top;
    return 10.0;
}

// A point's place across the plot is its temperature plus the skew of its height, in degrees.
void FitTemperatures(TSkewTMapping& mapping, const TPlotBox& plot, const std::vector<TSkewTLevel>& trace) {
    const double span = std::log(mapping.BottomPressure / mapping.TopPressure);
    for (double width = mapping.RightTemperature - mapping.LeftTemperature;; width += TemperatureStep) {
        const double skew = mapping.Skew * plot.Height / plot.Width * width / span;
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -lowest;
        for (const TSkewTLevel& level : trace) {
            if (!(level.Pressure <= mapping.BottomPressure && level.Pressure >= mapping.TopPressure))
                continue;
            for (double t : {level.Temperature, level.DewPoint})
                if (std::isfinite(t)) {
                    const double across = t + skew * std::log(mapping.BottomPressure / level.Pressure);
                    lowest = std::min(lowest, across);
                    highest = std::max(highest, across);
                }
        }
        if (lowest > highest)
            return; // no trace yet: the standard range
        // Left edges on whole steps that keep every point inside; none: a wider range.
        const double lowestLeft =
            std::ceil((highest + TraceRoom - width) / TemperatureStep) * TemperatureStep;
        const double highestLeft = std::floor((lowest - TraceRoom) / TemperatureStep) * TemperatureStep;
        if (lowestLeft > highestLeft && width < 400.0)
            continue;
        // As close to the standard range as the traces allow.
        mapping.LeftTemperature = std::max(lowestLeft, std::min(mapping.LeftTemperature, highestLeft));
        mapping.RightTemperature = mapping.LeftTemperature + width;
        return;
    }
}

std::vector<double> PressureSteps(const TSkewTMapping& mapping, double top, int steps) {
    std::vector<double> pressures;
    const double span = std::log(mapping.BottomPressure / top);
    for (int i = 0; i <= steps; ++i)
        pressures.push_back(mapping.BottomPressure * std::exp(-span * i / steps));
    return pressures;
}
