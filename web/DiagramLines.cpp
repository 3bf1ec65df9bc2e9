// Isotherms, dry and moist adiabats and mixing-ratio lines between 1050 and 100 hPa.
#include "web/DiagramLines.h"

#include "sounding/DiagramLines.h"
#include "sounding/Thermo.h"
#include "web/Json.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Builds the text of one JSON object holding four families of diagram lines. DiagramLinesJson
// first makes the lists of pressure levels, then calls AppendFamily once for each family with the
// values that name its lines and a callback that turns one value into points. AppendFamily writes
// the label and passes the points to AppendLine, which appends them to the same output string.
// Nothing is kept between calls.
struct TPoint {
    double Temperature;
    double Pressure;
};

std::vector<double> Pressures(double bottom, double top) {
    std::vector<double> levels;
    // The small tolerance keeps the top level in the list despite rounding: 1050 down to 100 gives
    // 39 levels. A top that is not a whole number of 25 hPa steps away is not added itself.
    for (double p = bottom; p >= top - 1e-9; p -= 25.0)
        levels.push_back(p);
    return levels;
}

void AppendLine(std::string& out, const std::string& label, const std::vector<TPoint>& points) {
    out += "{\"label\":";
    AppendJsonString(out, label);
    out += ",\"points\":[";
    // A flag rather than an index decides on the comma, because the first points of a line may be
    // skipped below.
    bool first = true;
    for (const TPoint& point : points) {
        if (!std::isfinite(point.Temperature))
            continue;
        if (!first)
            out += ',';
        first = false;
        out += '[';
        AppendJsonNumber(out, point.Temperature, 2);
        out += ',';
        AppendJsonNumber(out, point.Pressure, 1);
        out += ']';
    }
    out += "]}";
}

std::string Label(double value) {
    std::string text;
    // Whole values are labelled without decimals and others with one, so 20 asks for 0 decimals
    // and 0.5 for 1.
    AppendJsonNumber(text, value, value == std::floor(value) ? 0 : 1);
    return text;
}

void AppendFamily(std::string& out, const char* name, const std::vector<double>& values,
                  const std::function<std::vector<TPoint>(double)>& line) {
    out += '"';
    out += name;
    out += "\":[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendLine(out, Label(values[i]), line(values[i]));
    }
    out += ']';
}

std::vector<double> Steps(double from, double to, double step) {
    std::vector<double> values;
    // The tolerance saves the last value from a rounding error in the sum: -120 to 50 by 10 gives
    // 18 values. The step must be positive for the loop to end.
    for (double v = from; v <= to + 1e-9; v += step)
        values.push_back(v);
    return values;
}

} // namespace

std::string DiagramLinesJson() {
    const std::vector<double> all = Pressures(1050, 100);
    const std::vector<double> low = Pressures(1050, diagram::MixingRatioTop);
    const std::vector<double> moist = Pressures(1050, diagram::MoistAdiabatTop);
    std::string out = "{";
    AppendFamily(out, "isotherms", Steps(-120, 50, 10), [](double t) {
        // The temperature is constant along an isotherm, so its two ends describe it.
        return std::vector<TPoint>{{t, 1050}, {t, 100}};
    });
    out += ',';
    AppendFamily(out, "dryAdiabats", diagram::DryAdiabats(), [&](double theta) {
        std::vector<TPoint> points;
        for (const double p : all)
            points.push_back({thermo::DryAdiabatTemperature(theta, p), p});
        return points;
    });
    out += ',';
    AppendFamily(out, "moistAdiabats", diagram::MoistAdiabatStarts(), [&](double start) {
        // The whole level list is handed over in one call, and the loop below pairs the results
        // with the levels by index.
        const std::vector<double> temperatures =
            thermo::MoistAdiabat(start, diagram::MoistAdiabatBase, moist);
        std::vector<TPoint> points;
        for (std::size_t i = 0; i < moist.size(); ++i)
            points.push_back({temperatures[i], moist[i]});
        return points;
    });
    out += ',';
    AppendFamily(out, "mixingRatios", {diagram::MixingRatios.begin(), diagram::MixingRatios.end()},
                 [&](double ratio) {
                     std::vector<TPoint> points;
                     for (const double p : low)
                         points.push_back({thermo::MixingRatioLineTemperature(ratio, p), p});
                     return points;
                 });
    out += '}';
    return out;
}
