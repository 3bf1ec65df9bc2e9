// Where a pressure and a temperature lie on the thermodynamic diagram (the skew-T log-p diagram, or
// without its skew the emagram), and the range of the diagram that a sounding needs.
#pragma once

#include <utility>
#include <vector>

// One level of the ascent: hPa, degrees Celsius (NaN where missing) and metres.
struct TSkewTLevel {
    double Pressure;
    double Temperature;
    double DewPoint;
    double Altitude;
};

// The plot's box in pixels, y growing downwards.
struct TPlotBox {
    double Left = 0.0;
    double Top = 0.0;
    double Width = 0.0;
    double Height = 0.0;
    double Bottom() const { return Top + Height; }
};

// Height goes with the logarithm of the pressure, and in the skew-T the isotherms lean 45 degrees
// to the right.
struct TSkewTMapping {
    double BottomPressure = 1050.0;
    double TopPressure = 100.0;
    // The temperatures (degC) at the left and right ends of the bottom edge.
    double LeftTemperature = -40.0;
    double RightTemperature = 50.0;
    // Pixels to the right per pixel up: 1 for the skew-T, 0 for the emagram.
    double Skew = 1.0;

    // The point (x, y) of the plot at a pressure (hPa) and a temperature (degC).
    std::pair<double, double> Map(const TPlotBox& plot, double pressure, double temperature) const;
    // The pressure (hPa) and temperature (degC) at a point (x, y) of the plot.
    std::pair<double, double> Unmap(const TPlotBox& plot, double x, double y) const;
};

// The top of the diagram: the standard 100 hPa, or higher when the flight climbed above it.
double DiagramTopPressure(double lowestPressure);

// Moves the bottom edge's temperature range in steps of ten degrees, widening it when it must, until
// every point of the traces lies inside the plot.
void FitTemperatures(TSkewTMapping& mapping, const TPlotBox& plot, const std::vector<TSkewTLevel>& trace);

// Pressures from the bottom of the diagram to top, evenly spaced in log-pressure.
std::vector<double> PressureSteps(const TSkewTMapping& mapping, double top, int steps = 48);
