// The background of the thermodynamic diagram: isotherms and isobars, dry and moist adiabats and
// mixing-ratio lines, and the names written on them.
#include "ui/charts/SkewTLines.h"

#include "sounding/DiagramLines.h"
#include "sounding/Thermo.h"

#include <QFontMetricsF>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The pressure levels that the axis names, in hPa, and in inches of mercury: round values of each
// unit, as printed diagrams of that unit have them.
constexpr std::array<double, 15> LabelledPressures{1000, 850, 700, 500, 400, 300, 250, 200,
                                                   150,  100, 70,  50,  30,  20,  10};
constexpr std::array<double, 14> LabelledInches{30, 25, 20, 15, 12, 10, 8, 6, 4, 3, 2, 1.5, 1, 0.5};
using diagram::DryAdiabats;
using diagram::MixingRatios;
using diagram::MixingRatioTop;
using diagram::MoistAdiabatBase;
using diagram::MoistAdiabatStarts;
using diagram::MoistAdiabatTop;

// One curve of the background, broken where a temperature cannot be computed, cut at the plot.
void DrawCurve(QPainter& painter, const TSkewTFrame& frame, const std::vector<double>& pressures,
               const std::vector<double>& temperatures) {
    QPolygonF run;
    for (std::size_t i = 0; i < pressures.size(); ++i) {
        if (!std::isfinite(temperatures[i])) {
            DrawClipped(painter, run, frame.Plot);
            run.clear();
            continue;
        }
        run.append(frame.Map(pressures[i], temperatures[i]));
    }
    DrawClipped(painter, run, frame.Plot);
}

// Names the lines of the background one after the other, each at the first spot along its line
// where the name lies inside the plot and clear of the legend and of the names already placed.
class TLabelPlacer {
public:
    TLabelPlacer(const QRectF& plot, const QRectF& legend, const QFont& font)
        : Room(plot.adjusted(Margin, Margin, -Margin, -Margin)),
          Legend(legend.adjusted(-Margin, -Margin, Margin, Margin)), Metrics(font) {}

    // The line as drawn, from the end where its name belongs; the name stays within reach (pixels
    // along the line) of that end, so that the names of a family of lines form a row.
    void Place(const QString& text, const QColor& colour, const QPolygonF& line, double reach) {
        const QSizeF size(Metrics.horizontalAdvance(text) + 4, Metrics.height());
        double travelled = 0.0;
        for (qsizetype i = 1; i < line.size() && travelled <= reach; ++i) {
            const QPointF a = line[i - 1];
            const QPointF d = line[i] - a;
            const double length = std::hypot(d.x(), d.y());
            for (double along = 0.0; along < length && travelled <= reach; along += Stride) {
                const QPointF at = a + d * (along / length);
                if (!Room.contains(at))
                    continue;
                travelled += Stride;
                const QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
                if (Fits(box)) {
                    Labels.push_back({text, box, colour});
                    return;
                }
            }
        }
    }

    std::vector<TSkewTLineLabel> Labels;

private:
    static constexpr double Margin = 3.0;
    // Pixels between the spots tried along a line.
    static constexpr double Stride = 4.0;

    bool Fits(const QRectF& box) const {
        if (!Room.contains(box) || box.intersects(Legend))
            return false;
        return std::none_of(Labels.begin(), Labels.end(), [&](const TSkewTLineLabel& label) {
            return label.Box.adjusted(-Margin, -Margin, Margin, Margin).intersects(box);
        });
    }

    QRectF Room;
    QRectF Legend;
    QFontMetricsF Metrics;
};

// A background curve as drawn, optionally from its top end down.
QPolygonF Curve(const TSkewTFrame& frame, const std::vector<double>& pressures,
                const std::vector<double>& temperatures, bool fromTop) {
    QPolygonF line;
    for (std::size_t i = 0; i < pressures.size(); ++i)
        if (std::isfinite(temperatures[i]))
            line.append(frame.Map(pressures[i], temperatures[i]));
    if (fromTop)
        std::reverse(line.begin(), line.end());
    return line;
}

void DrawIsotherms(QPainter& painter, const TSkewTFrame& frame, const TDisplayUnits& units) {
    painter.setPen(QPen(IsothermColour, 0.8));
    // Every 10 degrees of the unit shown, across the whole range that the skew brings into view.
    const double step = units.Temperature == TTemperatureUnit::Celsius ? 10.0 : 20.0;
    const double lowest = units.TemperatureValue(frame.LeftTemperature - 160.0);
    const double highest = units.TemperatureValue(frame.RightTemperature);
    for (double value = std::ceil(lowest / step) * step; value <= highest; value += step) {
        const double celsius = units.CelsiusFrom(value);
        DrawClipped(painter,
                    {frame.Map(frame.BottomPressure, celsius), frame.Map(frame.TopPressure, celsius)},
                    frame.Plot);
    }
    painter.setPen(QPen(IsobarColour, 0.8));
    for (double pressure : PressureLabels(units))
        if (pressure <= frame.BottomPressure && pressure >= frame.TopPressure) {
            const double y = frame.Map(pressure, 0).y();
            painter.drawLine(QPointF(frame.Plot.left(), y), QPointF(frame.Plot.right(), y));
        }
}

void DrawAdiabats(QPainter& painter, const TSkewTFrame& frame) {
    const std::vector<double> pressures = PressureSteps(frame, frame.TopPressure);
    painter.setPen(QPen(DryAdiabatColour, 0.9));
    std::vector<double> temperatures(pressures.size());
    for (double theta : DryAdiabats()) {
        for (std::size_t i = 0; i < pressures.size(); ++i)
            temperatures[i] = thermo::DryAdiabatTemperature(theta, pressures[i]);
        DrawCurve(painter, frame, pressures, temperatures);
    }
    // Saturated parcels from 1000 hPa; above 200 hPa they run along the dry adiabats and only clutter.
    const std::vector<double> moistPressures =
        PressureSteps(frame, std::max(frame.TopPressure, MoistAdiabatTop));
    painter.setPen(QPen(MoistAdiabatColour, 0.9, Qt::DashLine));
    for (double start : MoistAdiabatStarts())
        DrawCurve(painter, frame, moistPressures,
                  thermo::MoistAdiabat(start, MoistAdiabatBase, moistPressures));
}

void DrawMixingRatioLines(QPainter& painter, const TSkewTFrame& frame) {
    const std::vector<double> pressures = PressureSteps(frame, MixingRatioTop, 12);
    std::vector<double> temperatures(pressures.size());
    painter.setPen(QPen(MixingRatioColour, 0.9, Qt::DotLine));
    for (double ratio : MixingRatios) {
        for (std::size_t i = 0; i < pressures.size(); ++i)
            temperatures[i] = thermo::MixingRatioLineTemperature(ratio, pressures[i]);
        DrawCurve(painter, frame, pressures, temperatures);
    }
}

} // namespace

void DrawClipped(QPainter& painter, const QPolygonF& line, const QRectF& box) {
    QPolygonF run;
    const auto flush = [&] {
        if (run.size() > 1)
            painter.drawPolyline(run);
        run.clear();
    };
    for (qsizetype i = 1; i < line.size(); ++i) {
        // Liang-Barsky: the part of the segment a + t (b - a), 0 <= t <= 1, inside the box.
        const QPointF a = line[i - 1];
        const QPointF d = line[i] - a;
        double enter = 0.0, leave = 1.0;
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                             box.bottom() - a.y()};
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
            if (p[k] == 0.0) {
                outside = q[k] < 0.0;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0.0)
                enter = std::max(enter, t);
            else
                leave = std::min(leave, t);
            outside = enter > leave;
        }
        if (outside) {
            flush();
            continue;
        }
        const QPointF from = a + enter * d;
        if (run.isEmpty() || run.back() != from) {
            flush();
            run.append(from);
        }
        run.append(a + leave * d);
        if (leave < 1.0)
            flush();
    }
    flush();
}

QString DiagramNumber(double value, int decimals) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

std::vector<double> PressureLabels(const TDisplayUnits& units) {
    if (units.Pressure == TPressureUnit::Millibar)
        return {LabelledPressures.begin(), LabelledPressures.end()};
    std::vector<double> pressures;
    for (double inches : LabelledInches)
        pressures.push_back(units.MillibarFrom(inches));
    return pressures;
}

void DrawLineFamilies(QPainter& painter, const TSkewTFrame& frame, const TDisplayUnits& units) {
    DrawIsotherms(painter, frame, units);
    DrawAdiabats(painter, frame);
    DrawMixingRatioLines(painter, frame);
}

std::vector<TSkewTLineLabel> PlaceLineLabels(const TSkewTFrame& frame, const TDisplayUnits& units,
                                             const QRectF& legend, const QFont& font) {
    TLabelPlacer placer(frame.Plot, legend, font);
    const double reach = frame.Plot.height() / 3;
    // Isotherms that meet the bottom edge are named under it; the others where they enter at the left.
    const double step = units.Temperature == TTemperatureUnit::Celsius ? 10.0 : 20.0;
    const double coldest = units.TemperatureValue(frame.LeftTemperature - 160.0);
    const double warmest = units.TemperatureValue(frame.LeftTemperature);
    for (double value = std::ceil(coldest / step) * step; value < warmest; value += step) {
        const double celsius = units.CelsiusFrom(value);
        placer.Place(DiagramNumber(value, 0), IsothermColour,
                     {frame.Map(frame.BottomPressure, celsius), frame.Map(frame.TopPressure, celsius)},
                     reach);
    }
    // The other families are named near their top ends, where they spread apart.
    const std::vector<double> mixingPressures = PressureSteps(frame, MixingRatioTop, 12);
    std::vector<double> temperatures(mixingPressures.size());
    for (double ratio : MixingRatios) {
        for (std::size_t i = 0; i < mixingPressures.size(); ++i)
            temperatures[i] = thermo::MixingRatioLineTemperature(ratio, mixingPressures[i]);
        placer.Place(DiagramNumber(ratio, ratio < 1.0 ? 1 : 0), MixingRatioColour,
                     Curve(frame, mixingPressures, temperatures, true), reach);
    }
    const std::vector<double> moistPressures =
        PressureSteps(frame, std::max(frame.TopPressure, MoistAdiabatTop));
    for (double start : MoistAdiabatStarts())
        placer.Place(
            DiagramNumber(units.TemperatureValue(start), 0), MoistAdiabatColour,
            Curve(frame, moistPressures, thermo::MoistAdiabat(start, MoistAdiabatBase, moistPressures), true),
            reach);
    const std::vector<double> pressures = PressureSteps(frame, frame.TopPressure);
    temperatures.resize(pressures.size());
    for (double theta : DryAdiabats()) {
        for (std::size_t i = 0; i < pressures.size(); ++i)
            temperatures[i] = thermo::DryAdiabatTemperature(theta, pressures[i]);
        placer.Place(DiagramNumber(theta, 0), DryAdiabatColour, Curve(frame, pressures, temperatures, true),
                     reach);
    }
    return placer.Labels;
}

void DrawLineLabels(QPainter& painter, const std::vector<TSkewTLineLabel>& labels, const QFont& font) {
    painter.save();
    painter.setFont(font);
    for (const TSkewTLineLabel& label : labels) {
        // The line breaks under its name, as on a printed diagram.
        painter.fillRect(label.Box, Qt::white);
        painter.setPen(label.Colour);
        painter.drawText(label.Box, Qt::AlignCenter, label.Text);
    }
    painter.restore();
}
