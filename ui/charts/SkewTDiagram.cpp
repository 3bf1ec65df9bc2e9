// Drawing the thermodynamic diagram and reading values off it under the pointer.
#include "ui/charts/SkewTDiagram.h"

#include "sounding/DiagramLines.h"
#include "sounding/Thermo.h"

#include <QFontInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Draws a thermodynamic diagram with the flight's traces, its marks and reference soundings, and
// reads values back under the pointer. Drawing and reading both start from Frame, which lays out
// the plot for a size and fits the temperature range to the trace; Map and Unmap then convert
// between pressure with temperature and pixels. On screen the costly background is kept in a
// pixmap until Invalidate or a resize drops it, while traces and marks are drawn at each paint.
// DrawTo runs the same steps straight onto another device, without the pixmap. NaN stands for a
// mark that is not there.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const QColor IsothermColour(150, 150, 150);
const QColor IsobarColour(170, 170, 170);
const QColor DryAdiabatColour(205, 130, 40);
const QColor MoistAdiabatColour(40, 150, 70);
const QColor MixingRatioColour(150, 90, 190);
const QColor TemperatureColour(214, 39, 40);
const QColor DewPointColour(31, 119, 180);
const QColor TropopauseColour(120, 40, 120);

// The pressure levels that the axis names, in hPa, and in inches of mercury: round values of each
// unit, as printed diagrams of that unit have them.
constexpr std::array<double, 15> LabelledPressures{1000, 850, 700, 500, 400, 300, 250, 200,
                                                   150,  100, 70,  50,  30,  20,  10};
constexpr std::array<double, 14> LabelledInches{30, 25, 20, 15, 12, 10, 8, 6, 4, 3, 2, 1.5, 1, 0.5};
// Half the width of the bottom edge's temperature range at least, and the room kept around the
// traces, degC.
constexpr double TemperatureStep = 10.0;
constexpr double TraceRoom = 3.0;
using diagram::DryAdiabats;
using diagram::MixingRatios;
using diagram::MixingRatioTop;
using diagram::MoistAdiabatBase;
using diagram::MoistAdiabatStarts;
using diagram::MoistAdiabatTop;

// Pressures from the bottom of the diagram to its top, evenly spaced in log-pressure.
std::vector<double> PressureSteps(const TSkewTFrame& frame, double top, int steps = 48) {
    // With the default 48 steps this gives 49 pressures, both ends included. Equal steps of the
    // logarithm are equal steps up the plot: halfway between 1000 and 10 hPa comes 100 hPa, not
    // 505.
    std::vector<double> pressures;
    const double span = std::log(frame.BottomPressure / top);
    for (int i = 0; i <= steps; ++i)
        pressures.push_back(frame.BottomPressure * std::exp(-span * i / steps));
    return pressures;
}

// Draws a polyline cut at the box's edges by its geometry: an SVG file ignores a painter's clipping,
// so a saved diagram would otherwise spill over its axes and labels.
void DrawClipped(QPainter& painter, const QPolygonF& line, const QRectF& box) {
    // The run gathers the joined pieces that lie inside the box. It is drawn as one polyline
    // rather than segment by segment, so that a dash pattern carries on across the points.
    QPolygonF run;
    // Draws what has been gathered and starts afresh; a run of fewer than two points has no line
    // to draw.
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
        // For the left, right, top and bottom edge in turn, the point at t is on the inner side
        // while t * p <= q.
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                             box.bottom() - a.y()};
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
            // The segment runs parallel to this edge: it is either wholly on the outer side or not
            // limited by this edge at all, and a division by zero is avoided.
            if (p[k] == 0.0) {
                outside = q[k] < 0.0;
                continue;
            }
            // A negative p means that the segment crosses this edge inwards, a positive one
            // outwards. With a box from x = 0 to 100 and a segment from x = -50 to 150, the left
            // edge gives enter = 50/200 = 0.25 and the right edge leave = 150/200 = 0.75.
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
        // A piece that begins where the last one ended carries the run on; otherwise the line has
        // come in again elsewhere, and joining the two would draw a false stroke along the edge.
        if (run.isEmpty() || run.back() != from) {
            flush();
            run.append(from);
        }
        run.append(a + leave * d);
        // The line leaves the box within this segment, so whatever follows inside belongs to a new
        // run.
        if (leave < 1.0)
            flush();
    }
    flush();
}

// One curve of the background, broken where a temperature cannot be computed, cut at the plot.
void DrawCurve(QPainter& painter, const TSkewTFrame& frame, const std::vector<double>& pressures,
               const std::vector<double>& temperatures) {
    QPolygonF run;
    // The two lists run alongside each other, so temperatures must hold at least as many values as
    // pressures.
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

// The user's decimal point, without group separators, which only clutter axis labels.
QString Number(double value, int decimals) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// Names the lines of the background one after the other, each at the first spot along its line
// where the name lies inside the plot and clear of the legend and of the names already placed.
class TLabelPlacer {
public:
    // The plot shrinks and the legend grows by the margin, so the checks in Fits need no margin of
    // their own for them. The font must be the one the names are later drawn with, or the boxes
    // will not match the text.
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
            // A segment of no length offers no spot at all, which also keeps the division by
            // length below from meeting zero.
            for (double along = 0.0; along < length && travelled <= reach; along += Stride) {
                const QPointF at = a + d * (along / length);
                if (!Room.contains(at))
                    continue;
                // Only spots inside the plot use up the reach. A line that starts far outside
                // therefore still has its whole reach from where it enters.
                travelled += Stride;
                const QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
                // The first spot that fits is taken; if none does within reach, the line stays
                // without a name.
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
        // Growing the earlier label by the margin keeps names at least three pixels apart. Earlier
        // calls of Place therefore win over later ones.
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
    // Points that cannot be computed are left out and their neighbours joined, unlike in
    // DrawCurve; the result only serves to find a place for a name.
    for (std::size_t i = 0; i < pressures.size(); ++i)
        if (std::isfinite(temperatures[i]))
            line.append(frame.Map(pressures[i], temperatures[i]));
    if (fromTop)
        std::reverse(line.begin(), line.end());
    return line;
}
} // namespace

// The labelled isobars in hPa for the unit shown.
std::vector<double> PressureLabels(const TDisplayUnits& units) {
    // The result is in hPa for either unit, ready for Map; DrawAxes converts back to the unit
    // shown when it writes the label.
    if (units.Pressure == TPressureUnit::Millibar)
        return {LabelledPressures.begin(), LabelledPressures.end()};
    std::vector<double> pressures;
    for (double inches : LabelledInches)
        pressures.push_back(units.MillibarFrom(inches));
    return pressures;
}

// Moves the bottom edge's temperature range in steps of ten degrees, widening it when it must, until
// every point of the traces lies inside the plot: a point's place across the plot is its
// temperature plus the skew of its height, in degrees.
void FitTemperatures(TSkewTFrame& frame, const std::vector<TSkewTLevel>& trace) {
    const double span = std::log(frame.BottomPressure / frame.TopPressure);
    // The loop starts from the range already set in the frame and only ever widens it, so the
    // caller must have set the plot, the pressures and the skew before.
    for (double width = frame.RightTemperature - frame.LeftTemperature;; width += TemperatureStep) {
        // The shift that Map gives a point at the top edge, turned from pixels into degrees and
        // divided by the log span. It grows with the width, so it is worked out anew on each pass:
        // in a square plot with skew 1 and 80 degrees of width, a point of -60 at the top lies
        // where +20 lies on the bottom edge.
        const double skew = frame.Skew * frame.Plot.height() / frame.Plot.width() * width / span;
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -lowest;
        for (const TSkewTLevel& level : trace) {
            // Written as a negation so that a NaN pressure is skipped too, along with levels below
            // or above the diagram.
            if (!(level.Pressure <= frame.BottomPressure && level.Pressure >= frame.TopPressure))
                continue;
            for (double t : {level.Temperature, level.DewPoint})
                if (std::isfinite(t)) {
                    const double across = t + skew * std::log(frame.BottomPressure / level.Pressure);
                    lowest = std::min(lowest, across);
                    highest = std::max(highest, across);
                }
        }
        if (lowest > highest)
            return; // no trace yet: the standard range
        // Left edges on whole steps that keep every point inside; none: a wider range.
        const double lowestLeft =
            std::ceil((highest + TraceRoom - width) / TemperatureStep) * TemperatureStep;
        // With points from -25 to 20 across and a width of 80, the left edge may lie from ceil((20
        // + 3 - 80) / 10) * 10 = -50 to floor((-25 - 3) / 10) * 10 = -30. A left edge of -40 then
        // stays as it is, while one of -20 moves to -30.
        const double highestLeft = std::floor((lowest - TraceRoom) / TemperatureStep) * TemperatureStep;
        // The limit on the width ends the search for traces that no range can hold. The limit from
        // the warm side then wins, and the cold side may be cut.
        if (lowestLeft > highestLeft && width < 400.0)
            continue;
        // As close to the standard range as the traces allow.
        frame.LeftTemperature = std::max(lowestLeft, std::min(frame.LeftTemperature, highestLeft));
        // The right edge follows from the left one, so the width that was found to fit is kept.
        frame.RightTemperature = frame.LeftTemperature + width;
        return;
    }
}

// The height is linear in the logarithm of the pressure, and the skew moves a point right by Skew
// pixels for each pixel up. From 1000 to 100 hPa on a plot 600 pixels high, 316 hPa lies 300
// pixels up and, with skew 1, is moved 300 pixels right, so isotherms rise at 45 degrees.
QPointF TSkewTFrame::Map(double pressure, double temperature) const {
    const double up =
        std::log(BottomPressure / pressure) / std::log(BottomPressure / TopPressure) * Plot.height();
    const double x = Plot.left() +
                     (temperature - LeftTemperature) / (RightTemperature - LeftTemperature) * Plot.width() +
                     Skew * up;
    return {x, Plot.bottom() - up};
}

// The inverse of Map, and to be changed together with it. The height gives the pressure by itself
// and must come first, since the skew to take off the x position depends on it.
std::pair<double, double> TSkewTFrame::Unmap(const QPointF& point) const {
    const double up = Plot.bottom() - point.y();
    const double pressure =
        BottomPressure * std::exp(-up / Plot.height() * std::log(BottomPressure / TopPressure));
    const double temperature = LeftTemperature + (point.x() - Skew * up - Plot.left()) / Plot.width() *
                                                     (RightTemperature - LeftTemperature);
    return {pressure, temperature};
}

// The top drops in steps as the flight climbs, so the background need not change with each level:
// a lowest pressure of 230 hPa gives 100, 63 gives 50, 35 gives 20 and 15 gives 10. Levels above
// 10 hPa in height lie beyond the diagram and are cut.
double DiagramTopPressure(double lowestPressure) {
    for (double top : {100.0, 50.0, 20.0})
        if (lowestPressure >= top)
            return top;
    return 10.0;
}

TSkewTDiagram::TSkewTDiagram(QWidget* parent)
    : QWidget(parent), TropopausePressure(NaN), TropopauseAltitude(NaN), LclPressure(NaN),
      LclTemperature(NaN) {
    // Without tracking, Qt reports pointer moves only while a button is held, and the hover text
    // would not appear.
    setMouseTracking(true);
    setMinimumSize(360, 360);
    // Qt then does not clear the widget before painting, so paintEvent has to cover all of it; the
    // background pixmap does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSkewTDiagram::SetEmagram(bool emagram) {
    // Skew 1 tilts the isotherms by 45 degrees, and 0 leaves them upright, which is the emagram.
    const double skew = emagram ? 0.0 : 1.0;
    if (skew == Skew)
        return;
    Skew = skew;
    Invalidate();
}

void TSkewTDiagram::SetUnits(const TDisplayUnits& units) {
    if (units == Units)
        return;
    // The spacing and names of the lines depend on the units, so the kept background no longer
    // fits.
    Units = units;
    Invalidate();
}

void TSkewTDiagram::ClearLevels() {
    Trace.clear();
    SetMarks(NaN, NaN, NaN, NaN);
    // The start value lies above each top that DiagramTopPressure can choose, so a cleared diagram
    // goes back to a top of 100 hPa. A background drawn for a higher flight has to go with it.
    if (LowestPressure != 1050.0) {
        LowestPressure = 1050.0;
        Invalidate();
    }
    update();
}

void TSkewTDiagram::AppendLevels(const std::vector<TSkewTLevel>& levels) {
    // Taken before the loop, because Frame reads the trace and the lowest pressure that the loop
    // changes.
    const TSkewTFrame before = Frame(size());
    for (const TSkewTLevel& level : levels) {
        Trace.push_back(level);
        // The order of the arguments matters: with a NaN pressure as the second one, std::min
        // returns the first, so the lowest pressure so far survives.
        LowestPressure = std::min(LowestPressure, level.Pressure);
    }
    // The background only changes when the flight climbs past the diagram's top or leaves its range.
    const TSkewTFrame after = Frame(size());
    // At an unchanged size, skew and font these three are all that new levels can alter in a
    // frame. The traces are drawn at each paint anyway, so without such a change an update is
    // enough.
    if (after.TopPressure != before.TopPressure || after.LeftTemperature != before.LeftTemperature ||
        after.RightTemperature != before.RightTemperature)
        Invalidate();
    update();
}

void TSkewTDiagram::SetMarks(double tropopausePressure, double tropopauseAltitude, double lclPressure,
                             double lclTemperature) {
    // The marks are drawn over the background at each paint, so the pixmap stays valid. A NaN
    // pressure leaves the mark out.
    TropopausePressure = tropopausePressure;
    TropopauseAltitude = tropopauseAltitude;
    LclPressure = lclPressure;
    LclTemperature = lclTemperature;
    update();
}

void TSkewTDiagram::Invalidate() {
    // A null pixmap is the sign for paintEvent to draw the background again; several changes
    // before the next paint cost one redraw.
    Background = QPixmap();
    update();
}

TSkewTFrame TSkewTDiagram::Frame(const QSize& size) const {
    TSkewTFrame frame;
    const QFontMetricsF metrics(font());
    // Room for a pressure label and, left of it, the axis title turned on its side, whose height
    // counts as width here.
    const double left = metrics.horizontalAdvance(QStringLiteral("00.00")) + metrics.height() + 14;
    const double bottom = 2 * metrics.height() + 12;
    // Above the plot there is a line for the title, below it one for the temperatures and one for
    // the axis title. The space taken follows the font, so a larger font leaves a smaller plot.
    frame.Plot = QRectF(left, metrics.height() + 12, size.width() - left - 12,
                        size.height() - bottom - metrics.height() - 12);
    frame.TopPressure = DiagramTopPressure(LowestPressure);
    frame.Skew = Skew;
    if (Skew == 0.0) {
        // Without the skew the cold upper air needs a wider range to the left.
        frame.LeftTemperature = -90.0;
        frame.RightTemperature = 40.0;
    }
    // Comes last, because the fit reads the plot, the top pressure and the skew and starts from
    // the temperature range set above.
    FitTemperatures(frame, Trace);
    return frame;
}

void TSkewTDiagram::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No update is asked for here, as Qt repaints a resized widget by itself.
    Background = QPixmap();
}

void TSkewTDiagram::paintEvent(QPaintEvent*) {
    const TSkewTFrame frame = Frame(size());
    // The pixmap is sized in device pixels but painted in the widget's own: at a ratio of 2, a
    // widget of 400 by 300 gets 800 by 600 pixels, and lines and text stay sharp. The ratio has to
    // be set before the painter opens.
    const qreal ratio = devicePixelRatioF();
    if (Background.isNull()) {
        Background = QPixmap(size() * ratio);
        Background.setDevicePixelRatio(ratio);
        // The painter lives only in this block, so it has finished with the pixmap before the
        // pixmap is drawn to the widget.
        QPainter backgroundPainter(&Background);
        DrawBackground(backgroundPainter, frame, size());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, Background);
    // The order is that of the layers: references lie under the flight's traces, and the marks
    // over both.
    DrawReferences(painter, frame);
    DrawTraces(painter, frame);
    DrawMarks(painter, frame);
}

void TSkewTDiagram::DrawTo(QPaintDevice& device, const QSize& size) const {
    // The frame is worked out for the size asked for, not for the widget's, so a copy may have
    // another temperature range than the screen. The pixmap is left alone, which lets vector
    // devices receive real lines.
    const TSkewTFrame frame = Frame(size);
    QPainter painter(&device);
    // Frame measures with the widget's font, so the device has to draw with the same one for
    // labels to fit their margins.
    painter.setFont(font());
    DrawBackground(painter, frame, size);
    DrawReferences(painter, frame);
    DrawTraces(painter, frame);
    DrawMarks(painter, frame);
}

void TSkewTDiagram::DrawBackground(QPainter& painter, const TSkewTFrame& frame, const QSize& size) const {
    // Counts the copies drawn by DrawTo as well as the redraws of the pixmap.
    ++BackgroundDraws;
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    // The clip holds for the three families of lines only. It must be lifted again before the
    // axes, whose labels lie outside the plot.
    painter.setClipRect(frame.Plot);
    DrawIsotherms(painter, frame);
    DrawAdiabats(painter, frame);
    DrawMixingRatioLines(painter, frame);
    painter.restore();
    // The names come after the lines, as each wipes a white box out of them; the legend comes last
    // and covers what runs beneath it.
    DrawLineLabels(painter, frame);
    DrawAxes(painter, frame);
    DrawLegend(painter, frame);
}

void TSkewTDiagram::DrawIsotherms(QPainter& painter, const TSkewTFrame& frame) const {
    painter.setPen(QPen(IsothermColour, 0.8));
    // Every 10 degrees of the unit shown, across the whole range that the skew brings into view.
    const double step = Units.Temperature == TTemperatureUnit::Celsius ? 10.0 : 20.0;
    // Isotherms colder than the left edge still enter through the left side higher up, because the
    // skew carries them right. With a left edge of -40 the search starts at -200 degrees Celsius,
    // and DrawClipped drops those that never reach the plot.
    const double lowest = Units.TemperatureValue(frame.LeftTemperature - 160.0);
    const double highest = Units.TemperatureValue(frame.RightTemperature);
    for (double value = std::ceil(lowest / step) * step; value <= highest; value += step) {
        const double celsius = Units.CelsiusFrom(value);
        DrawClipped(painter,
                    {frame.Map(frame.BottomPressure, celsius), frame.Map(frame.TopPressure, celsius)},
                    frame.Plot);
    }
    painter.setPen(QPen(IsobarColour, 0.8));
    for (double pressure : PressureLabels(Units))
        if (pressure <= frame.BottomPressure && pressure >= frame.TopPressure) {
            // The temperature given to Map does not matter here, since the height depends on the
            // pressure alone.
            const double y = frame.Map(pressure, 0).y();
            painter.drawLine(QPointF(frame.Plot.left(), y), QPointF(frame.Plot.right(), y));
        }
}

void TSkewTDiagram::DrawAdiabats(QPainter& painter, const TSkewTFrame& frame) const {
    const std::vector<double> pressures = PressureSteps(frame, frame.TopPressure);
    painter.setPen(QPen(DryAdiabatColour, 0.9));
    // One buffer serves all the dry adiabats; each pass overwrites every entry before DrawCurve
    // reads it.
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
    // The temperatures are computed for the same pressures that go to DrawCurve, so the two lists
    // match entry by entry.
    for (double start : MoistAdiabatStarts())
        DrawCurve(painter, frame, moistPressures,
                  thermo::MoistAdiabat(start, MoistAdiabatBase, moistPressures));
}

void TSkewTDiagram::DrawMixingRatioLines(QPainter& painter, const TSkewTFrame& frame) const {
    // These lines end at MixingRatioTop whatever the top of the diagram is, and thirteen points
    // are enough as they bend very little.
    const std::vector<double> pressures = PressureSteps(frame, MixingRatioTop, 12);
    std::vector<double> temperatures(pressures.size());
    painter.setPen(QPen(MixingRatioColour, 0.9, Qt::DotLine));
    for (double ratio : MixingRatios) {
        for (std::size_t i = 0; i < pressures.size(); ++i)
            temperatures[i] = thermo::MixingRatioLineTemperature(ratio, pressures[i]);
        DrawCurve(painter, frame, pressures, temperatures);
    }
}

QFont TSkewTDiagram::LabelFont() const {
    // The size the font really has: a font may be given in points or in pixels.
    QFont small = font();
    // Five sixths of the size in whole pixels, but at least nine: 13 pixels give 10, and 10 pixels
    // would give 8 and are raised to 9.
    small.setPixelSize(std::max(9, QFontInfo(font()).pixelSize() * 5 / 6));
    return small;
}

std::vector<TSkewTLineLabel> TSkewTDiagram::LineLabels(const TSkewTFrame& frame) const {
    // One placer serves all the families, so the order below is an order of precedence: isotherms,
    // mixing ratios, moist adiabats, then dry adiabats, which have to make do with the room left.
    TLabelPlacer placer(frame.Plot, LegendBox(frame), LabelFont());
    // A third of the plot's height keeps each name near the end of its line; a line that finds no
    // room by then goes unnamed.
    const double reach = frame.Plot.height() / 3;
    // Isotherms that meet the bottom edge are named under it; the others where they enter at the left.
    const double step = Units.Temperature == TTemperatureUnit::Celsius ? 10.0 : 20.0;
    const double coldest = Units.TemperatureValue(frame.LeftTemperature - 160.0);
    const double warmest = Units.TemperatureValue(frame.LeftTemperature);
    // Stops short of the left edge's own value, because DrawAxes names the isotherms from there
    // on. With a left edge of -40 degrees Celsius, -50 is the last one named here and -40 the
    // first under the axis.
    for (double value = std::ceil(coldest / step) * step; value < warmest; value += step) {
        const double celsius = Units.CelsiusFrom(value);
        // The line is given from the bottom up, so the first spot inside the plot is where it
        // comes in from the left.
        placer.Place(Number(value, 0), IsothermColour,
                     {frame.Map(frame.BottomPressure, celsius), frame.Map(frame.TopPressure, celsius)},
                     reach);
    }
    // The other families are named near their top ends, where they spread apart.
    const std::vector<double> mixingPressures = PressureSteps(frame, MixingRatioTop, 12);
    // The same pressures as in DrawMixingRatioLines, so that a name lies on the line as it is
    // drawn there.
    std::vector<double> temperatures(mixingPressures.size());
    for (double ratio : MixingRatios) {
        for (std::size_t i = 0; i < mixingPressures.size(); ++i)
            temperatures[i] = thermo::MixingRatioLineTemperature(ratio, mixingPressures[i]);
        // Ratios below one need their decimal, or 0.4 would be named 0.
        placer.Place(Number(ratio, ratio < 1.0 ? 1 : 0), MixingRatioColour,
                     Curve(frame, mixingPressures, temperatures, true), reach);
    }
    const std::vector<double> moistPressures =
        PressureSteps(frame, std::max(frame.TopPressure, MoistAdiabatTop));
    // The starting temperatures are named in the unit shown, as the legend says for this family.
    for (double start : MoistAdiabatStarts())
        placer.Place(
            Number(Units.TemperatureValue(start), 0), MoistAdiabatColour,
            Curve(frame, moistPressures, thermo::MoistAdiabat(start, MoistAdiabatBase, moistPressures), true),
            reach);
    const std::vector<double> pressures = PressureSteps(frame, frame.TopPressure);
    // The buffer still has the thirteen entries of the mixing ratio lines, while the dry adiabats
    // need 49.
    temperatures.resize(pressures.size());
    for (double theta : DryAdiabats()) {
        for (std::size_t i = 0; i < pressures.size(); ++i)
            temperatures[i] = thermo::DryAdiabatTemperature(theta, pressures[i]);
        // Named in kelvin whatever the unit of temperature, to agree with the legend.
        placer.Place(Number(theta, 0), DryAdiabatColour, Curve(frame, pressures, temperatures, true), reach);
    }
    return placer.Labels;
}

void TSkewTDiagram::DrawLineLabels(QPainter& painter, const TSkewTFrame& frame) const {
    painter.save();
    painter.setFont(LabelFont());
    // The boxes were measured with LabelFont, which is why the same font is set on the painter
    // first.
    for (const TSkewTLineLabel& label : LineLabels(frame)) {
        // The line breaks under its name, as on a printed diagram.
        painter.fillRect(label.Box, Qt::white);
        painter.setPen(label.Colour);
        painter.drawText(label.Box, Qt::AlignCenter, label.Text);
    }
    painter.restore();
}

void TSkewTDiagram::DrawAxes(QPainter& painter, const TSkewTFrame& frame) const {
    const QFontMetricsF metrics(painter.font());
    painter.setPen(QPen(Qt::black, 1.0));
    painter.drawRect(frame.Plot);
    for (double pressure : PressureLabels(Units)) {
        if (pressure > frame.BottomPressure || pressure < frame.TopPressure)
            continue;
        const double y = frame.Map(pressure, 0).y();
        const double value = Units.PressureValue(pressure);
        // A round number of inches that went to hPa and back may miss its value by a rounding
        // error, so whole numbers are recognised with a tolerance: 30 is written without decimals,
        // 1.5 with one.
        const QString label = Number(value, std::abs(value - std::round(value)) < 1e-9 ? 0 : 1);
        painter.drawText(QRectF(0, y - metrics.height() / 2, frame.Plot.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // The isotherms are named where they meet the bottom edge.
    const double step = Units.Temperature == TTemperatureUnit::Celsius ? 10.0 : 20.0;
    // The first multiple of the step at or right of the left edge: -50 degrees Celsius is -58
    // Fahrenheit, so with steps of 20 the first label is -40.
    const double first = std::ceil(Units.TemperatureValue(frame.LeftTemperature) / step) * step;
    for (double value = first; value <= Units.TemperatureValue(frame.RightTemperature); value += step) {
        // On the bottom edge the skew adds nothing, so the position follows from the temperature
        // alone.
        const double x = frame.Map(frame.BottomPressure, Units.CelsiusFrom(value)).x();
        painter.drawText(QRectF(x - 30, frame.Plot.bottom() + 2, 60, metrics.height()), Qt::AlignCenter,
                         Number(value, 0));
    }
    painter.drawText(QRectF(frame.Plot.left(), frame.Plot.bottom() + metrics.height() + 4, frame.Plot.width(),
                            metrics.height()),
                     Qt::AlignCenter,
                     QStringLiteral("Temperature (%1)").arg(QString::fromUtf8(Units.TemperatureSymbol())));
    painter.drawText(QRectF(frame.Plot.left(), 2, frame.Plot.width(), metrics.height() + 8), Qt::AlignCenter,
                     Emagram() ? QStringLiteral("Emagram") : QStringLiteral("Skew-T log-p diagram"));
    painter.save();
    // The origin moves to the middle of the plot's left margin before the turn, so the text box is
    // centred on it. After the turn its width runs along the plot's height.
    painter.translate(metrics.height() / 2 + 2, frame.Plot.center().y());
    painter.rotate(-90);
    painter.drawText(
        QRectF(-frame.Plot.height() / 2, -metrics.height() / 2, frame.Plot.height(), metrics.height()),
        Qt::AlignCenter, QStringLiteral("Pressure (%1)").arg(QString::fromUtf8(Units.PressureSymbol())));
    painter.restore();
}

std::vector<TSkewTDiagram::TLegendEntry> TSkewTDiagram::LegendEntries() const {
    // The lines' labels are in these units.
    const QString degrees = QString::fromUtf8(Units.TemperatureSymbol());
    // LegendBox and DrawLegend both take their rows from this list, so the box fits the entries
    // when one is added.
    return {
        {QStringLiteral("Temperature"), QPen(TemperatureColour, 2.0)},
        {QStringLiteral("Dew point"), QPen(DewPointColour, 2.0)},
        {QStringLiteral("Dry adiabat (K)"), QPen(DryAdiabatColour, 1.0)},
        {QStringLiteral("Moist adiabat (%1)").arg(degrees), QPen(MoistAdiabatColour, 1.0, Qt::DashLine)},
        {QStringLiteral("Mixing ratio (g/kg)"), QPen(MixingRatioColour, 1.0, Qt::DotLine)},
        {QStringLiteral("Isotherm (%1)").arg(degrees), QPen(IsothermColour, 1.0)},
    };
}

QRectF TSkewTDiagram::LegendBox(const TSkewTFrame& frame) const {
    // Measured with the widget's font because LineLabels needs the box without a painter, to keep
    // names clear of the legend.
    const QFontMetricsF metrics(font());
    double width = 0;
    const std::vector<TLegendEntry> entries = LegendEntries();
    for (const TLegendEntry& entry : entries)
        width = std::max(width, metrics.horizontalAdvance(entry.Name));
    const double line = metrics.height() + 2;
    // The widths add up to a right edge six pixels inside the plot: 44 pixels are taken off on the
    // left and 38 given back. The extra eight in height are four above the rows and four below.
    return {frame.Plot.right() - width - 44, frame.Plot.top() + 6, width + 38,
            line * static_cast<double>(entries.size()) + 8};
}

void TSkewTDiagram::DrawLegend(QPainter& painter, const TSkewTFrame& frame) const {
    const std::vector<TLegendEntry> entries = LegendEntries();
    const QFontMetricsF metrics(painter.font());
    double width = 0;
    for (const TLegendEntry& entry : entries)
        width = std::max(width, metrics.horizontalAdvance(entry.Name));
    const double line = metrics.height() + 2;
    const QRectF box = LegendBox(frame);
    painter.setPen(QPen(Qt::gray, 0.8));
    // Slightly transparent, so the lines behind show faintly without disturbing the text.
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    // The middle of the first row, below four pixels of padding; both the sample line and the text
    // are centred on it.
    double y = box.top() + 4 + line / 2;
    for (const TLegendEntry& entry : entries) {
        painter.setPen(entry.Pen);
        painter.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 28, y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.left() + 34, y - line / 2, width + 4, line),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.Name);
        y += line;
    }
}

void TSkewTDiagram::DrawTraces(QPainter& painter, const TSkewTFrame& frame) const {
    painter.save();
    painter.setClipRect(frame.Plot);
    painter.setRenderHint(QPainter::Antialiasing);
    // Tens of thousands of levels crowd into a few hundred pixel rows: of the levels that fall into one
    // row, the leftmost and the rightmost show all that the row can show.
    struct TExtreme {
        QPointF Point;
        // The place in the trace, needed to put the two extremes of a row back into the order of
        // the flight.
        std::size_t Index;
    };
    // The quantity is chosen by a member pointer, so temperature and dew point are thinned and
    // broken by the same rules.
    const auto trace = [&](double TSkewTLevel::*member, const QColor& colour) {
        QPolygonF line;
        std::optional<TExtreme> left;
        std::optional<TExtreme> right;
        // No point falls into this row, so the first one always opens a new row; flushRow then
        // finds nothing gathered and returns.
        int row = std::numeric_limits<int>::min();
        const auto flushRow = [&] {
            if (!left)
                return;
            // In the order the sonde met them, so that the line does not double back on itself.
            const bool leftFirst = left->Index <= right->Index;
            // If the rightmost point of a row is level 9 and the leftmost is level 12, the right
            // one goes into the line first.
            line.append(leftFirst ? left->Point : right->Point);
            // A row with a single level, or with all its levels at one x position, gives one point
            // and not the same one twice.
            if (left->Index != right->Index)
                line.append(leftFirst ? right->Point : left->Point);
            left.reset();
            right.reset();
        };
        // The pending row has to be added before the line is drawn, or the last points before a
        // gap would be lost.
        const auto flushLine = [&] {
            flushRow();
            DrawClipped(painter, line, frame.Plot);
            line.clear();
        };
        painter.setPen(QPen(colour, 2.0));
        for (std::size_t i = 0; i < Trace.size(); ++i) {
            const TSkewTLevel& level = Trace[i];
            const double value = level.*member;
            // A missing value ends the line, so the gap stays open instead of being bridged by a
            // straight stroke.
            if (!std::isfinite(value) || !std::isfinite(level.Pressure)) {
                flushLine();
                continue;
            }
            const QPointF point = frame.Map(level.Pressure, value);
            // Rounded down rather than towards zero, which would merge the rows on either side of
            // y = 0.
            const int pointRow = static_cast<int>(std::floor(point.y()));
            // Only consecutive levels share a row. A sonde that sinks back into an earlier row
            // starts it anew, which keeps the path in its true order.
            if (pointRow != row) {
                flushRow();
                row = pointRow;
            }
            // Empty at the start of a row, and also after a gap within one row, so this has to be
            // tested before the point is read.
            if (!left || point.x() < left->Point.x())
                left = TExtreme{point, i};
            if (!right || point.x() > right->Point.x())
                right = TExtreme{point, i};
        }
        // The last row and line have nothing after them to flush them.
        flushLine();
    };
    trace(&TSkewTLevel::Temperature, TemperatureColour);
    trace(&TSkewTLevel::DewPoint, DewPointColour);
    painter.restore();
}

void TSkewTDiagram::DrawMarks(QPainter& painter, const TSkewTFrame& frame) const {
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (std::isfinite(TropopausePressure)) {
        const double y = frame.Map(TropopausePressure, 0).y();
        painter.setPen(QPen(TropopauseColour, 1.6, Qt::DashDotLine));
        painter.drawLine(QPointF(frame.Plot.left(), y), QPointF(frame.Plot.right(), y));
        const QString label = QStringLiteral("Tropopause %1 %2")
                                  .arg(Number(Units.AltitudeValue(TropopauseAltitude), 0),
                                       QString::fromUtf8(Units.AltitudeSymbol()));
        painter.drawText(QPointF(frame.Plot.left() + 6, y - 4), label);
    }
    // The mark is a point, so it needs both its pressure and its temperature; the tropopause above
    // is a level line and needs its pressure only.
    if (std::isfinite(LclPressure) && std::isfinite(LclTemperature)) {
        const QPointF point = frame.Map(LclPressure, LclTemperature);
        painter.setPen(QPen(Qt::black, 1.6));
        // A short bar of 28 pixels, centred on the point and with its name to the right.
        painter.drawLine(point - QPointF(14, 0), point + QPointF(14, 0));
        painter.drawText(point + QPointF(18, metrics.ascent() / 2 - 1), QStringLiteral("LCL"));
    }
    painter.restore();
}

QString TSkewTDiagram::TextAt(const QPointF& pos) const {
    // Worked out as in paintEvent, so the values read match the diagram on screen.
    const TSkewTFrame frame = Frame(size());
    // An empty text tells the callers that the pointer is over the margins, where Unmap would give
    // values beyond the diagram.
    if (!frame.Plot.contains(pos))
        return {};
    const auto [pressure, temperature] = frame.Unmap(pos);
    QString text =
        QStringLiteral("%1 %2, %3 %4")
            .arg(Number(Units.PressureValue(pressure), Units.PressureDecimals() + 1),
                 QString::fromUtf8(Units.PressureSymbol()), Number(Units.TemperatureValue(temperature), 1),
                 QString::fromUtf8(Units.TemperatureSymbol()));
    const TSkewTLevel* nearest = nullptr;
    // Nearness is measured in log-pressure, as distances on the plot are: for a pointer at 100
    // hPa, a level at 111 is nearer than one at 90. The search goes through the whole trace, which
    // need not be sorted.
    for (const TSkewTLevel& level : Trace)
        if (nearest == nullptr ||
            std::abs(std::log(level.Pressure / pressure)) < std::abs(std::log(nearest->Pressure / pressure)))
            nearest = &level;
    // Only a level within a few pixels of the pointer's height describes the air there.
    if (nearest != nullptr && std::abs(frame.Map(nearest->Pressure, 0).y() - pos.y()) < 8) {
        // A level may lack one of its values, such as the dew point, and still be shown; the
        // missing one reads as a dash.
        const auto value = [&](double celsius) {
            return std::isfinite(celsius) ? Number(Units.TemperatureValue(celsius), 1) +
                                                QString::fromUtf8(Units.TemperatureSymbol())
                                          : QStringLiteral("-");
        };
        text += QStringLiteral("; sounding at %1 %2: temperature %3, dew point %4, altitude %5 %6")
                    .arg(Number(Units.PressureValue(nearest->Pressure), Units.PressureDecimals() + 1),
                         QString::fromUtf8(Units.PressureSymbol()), value(nearest->Temperature),
                         value(nearest->DewPoint), Number(Units.AltitudeValue(nearest->Altitude), 0),
                         QString::fromUtf8(Units.AltitudeSymbol()));
    }
    return text;
}

void TSkewTDiagram::mouseMoveEvent(QMouseEvent* event) {
    const QString text = TextAt(event->position());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    // Sent with an empty text as well, so that a listener can clear what it showed for the last
    // position.
    emit Hovered(text);
}

void TSkewTDiagram::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // No move event follows once the pointer is outside, so the text has to be cleared from here.
    emit Hovered(QString());
}

void TSkewTDiagram::SetReferences(std::vector<TSkewTReference> references) {
    // Replaces the whole set. The fit of the temperature range looks at the flight's trace alone,
    // so references leave the background valid and are cut where they run out of the plot.
    ReferenceTraces = std::move(references);
    update();
}

// Reference soundings as dashed lines under the flight's traces: temperature in the reference's
// colour, dew point in a lighter one.
void TSkewTDiagram::DrawReferences(QPainter& painter, const TSkewTFrame& frame) const {
    // Without references the small legend at the bottom left is left out too, rather than drawn as
    // an empty box.
    if (ReferenceTraces.empty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const TSkewTReference& reference : ReferenceTraces) {
        // Temperature first, then dew point, each as a line of its own, so a gap in one does not
        // break the other.
        for (const auto member : {&TSkewTLevel::Temperature, &TSkewTLevel::DewPoint}) {
            QColor colour = reference.Colour;
            if (member == &TSkewTLevel::DewPoint)
                colour.setAlpha(140);
            painter.setPen(QPen(colour, 1.5, Qt::DashLine));
            QPolygonF line;
            for (const TSkewTLevel& level : reference.Levels) {
                if (std::isfinite(level.*member)) {
                    line.append(frame.Map(level.Pressure, level.*member));
                    continue;
                }
                // A missing value ends the piece drawn so far. Several in a row are harmless,
                // since DrawClipped draws nothing for an empty line.
                DrawClipped(painter, line, frame.Plot);
                line.clear();
            }
            DrawClipped(painter, line, frame.Plot);
        }
    }
    painter.restore();
    // Drawn after all the lines, so that none of them crosses the names.
    DrawReferenceLegend(painter, frame);
}

// The references' names with their station and time, at the bottom left where the diagram's own
// legend (top right) leaves room.
void TSkewTDiagram::DrawReferenceLegend(QPainter& painter, const TSkewTFrame& frame) const {
    painter.save();
    const QFontMetricsF metrics(painter.font());
    double width = 0;
    for (const TSkewTReference& reference : ReferenceTraces)
        width = std::max(width, metrics.horizontalAdvance(reference.Name));
    const double line = metrics.height() + 2;
    const double height = line * static_cast<double>(ReferenceTraces.size()) + 8;
    // The box grows upwards from six pixels above the bottom edge: two references with rows of 17
    // pixels make it 2 * 17 + 8 = 42 pixels high.
    const QRectF box(frame.Plot.left() + 6, frame.Plot.bottom() - height - 6, width + 42, height);
    painter.setPen(QPen(Qt::gray, 0.8));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);
    double y = box.top() + 4 + line / 2;
    for (const TSkewTReference& reference : ReferenceTraces) {
        painter.setPen(QPen(reference.Colour, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 28, y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(box.left() + 34, y - line / 2, width + 4, line),
                         Qt::AlignLeft | Qt::AlignVCenter, reference.Name);
        y += line;
    }
    painter.restore();
}
