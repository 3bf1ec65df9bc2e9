// A chart of measured points and their smoothed line, grown as rows arrive.
#include "ui/charts/FlightPlot.h"

#include "sounding/Smoothing.h"

#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Points nearer than this to the pointer, in pixels, are described.
constexpr double HoverDistance = 12.0;

QColor Faded(QColor colour) {
    colour.setAlpha(120);
    return colour;
}

// A small translucent disc, drawn once: blitting it for thousands of points is far cheaper than
// drawing as many ellipses.
QPixmap Dot(const QColor& colour) {
    constexpr int Size = 5;
    QPixmap dot(Size, Size);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Faded(colour));
    painter.drawEllipse(QRectF(0, 0, Size, Size));
    return dot;
}

} // namespace

TFlightPlot::TFlightPlot(QWidget* parent) : QCustomPlot(parent) {
    setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
    setNoAntialiasingOnDrag(true);
    xAxis->grid()->setSubGridVisible(false);
    yAxis2->setVisible(false);
    setMouseTracking(true);
    setMinimumSize(320, 240);
    // The legend sits below the plot, where it can never hide the newest points.
    auto* legendRow = new QCPLayoutGrid;
    plotLayout()->addElement(1, 0, legendRow);
    legendRow->setMargins(QMargins(0, 0, 0, 4));
    legendRow->addElement(0, 0, legend);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    plotLayout()->setRowStretchFactor(1, 0.001);
    // The points to draw are chosen for the axes and the size of the moment, once the layout has
    // given the axes their size for this drawing (before it, a resized chart still has its old size).
    connect(this, &QCustomPlot::afterLayout, this, &TFlightPlot::ThinForDrawing);
}

// Returns the index by which ReplaceFrom and the point getters find the series. ClearSeries
// empties the series but keeps them in place, so the index stays good.
int TFlightPlot::AddSeries(const TSeriesStyle& style) {
    TSeries series;
    series.Style = style;
    QCPAxis* valueAxis = style.RightAxis ? yAxis2 : yAxis;
    if (style.RightAxis) {
        yAxis2->setVisible(true);
        yAxis2->setTickLabels(true);
    }
    if (!style.LineOnly) {
        series.Dots = addGraph(xAxis, valueAxis);
        series.Dots->setLineStyle(QCPGraph::lsNone);
        series.Dots->setScatterStyle(QCPScatterStyle(Dot(style.Colour)));
        series.Dots->setName(style.Name + QStringLiteral(" (frames)"));
        series.Dots->removeFromLegend();
        series.DoubtfulRings = addGraph(xAxis, valueAxis);
        series.DoubtfulRings->setLineStyle(QCPGraph::lsNone);
        series.DoubtfulRings->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(style.Colour, 1.5), Qt::NoBrush, 8.0));
        series.DoubtfulRings->setName(style.Name + QStringLiteral(" (doubtful, left out)"));
        series.DoubtfulRings->removeFromLegend();
    }
    // A curve orders its points by a parameter, not by x as a graph does, so the line can run back
    // in x or hold one x at several heights.
    series.Line = new QCPCurve(xAxis, valueAxis);
    // A pen of one pixel takes the painter's fast path for thin lines: thicker ones cost
    // several times more with thousands of points.
    series.Line->setPen(QPen(style.Colour, 1.0));
    series.Line->setName(style.Name);
    Series.push_back(std::move(series));
    legend->setVisible(true);
    return static_cast<int>(Series.size() - 1);
}

// Rebuilds the items only when a position or a name differs, so repeated calls with the same marks
// cost little. It does not replot.
void TFlightPlot::SetMarks(const std::vector<TMark>& marks) {
    const bool same =
        marks.size() == ShownMarks.size() &&
        std::equal(marks.begin(), marks.end(), ShownMarks.begin(),
                   [](const TMark& a, const TMark& b) { return a.X == b.X && a.Name == b.Name; });
    if (same)
        return;
    for (QCPAbstractItem* item : MarkItems)
        removeItem(item);
    MarkItems.clear();
    ShownMarks = marks;
    for (const TMark& mark : marks) {
        if (!std::isfinite(mark.X))
            continue;
        auto* line = new QCPItemStraightLine(this);
        line->setPen(QPen(QColor(90, 90, 90), 1.0, Qt::DashLine));
        line->point1->setCoords(mark.X, 0.0);
        line->point2->setCoords(mark.X, 1.0);
        auto* label = new QCPItemText(this);
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setCoords(mark.X, 0.02);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setPadding(QMargins(4, 0, 0, 0));
        label->setText(mark.Name);
        label->setColor(QColor(60, 60, 60));
        MarkItems.push_back(line);
        MarkItems.push_back(label);
    }
}

void TFlightPlot::ClearSeries() {
    XBounds = YBounds = Y2Bounds = TBounds();
    for (TSeries& series : Series) {
        series.Raw.clear();
        series.Doubtful.clear();
    }
    Thinned = false;
}

void TFlightPlot::ReplaceFrom(int index, std::size_t from, const std::vector<QPointF>& points,
                              const std::vector<QPointF>& doubtful) {
    TSeries& series = Series.at(static_cast<std::size_t>(index));
    from = std::min(from, series.Raw.size());
    series.Raw.resize(from);
    series.Raw.insert(series.Raw.end(), points.begin(), points.end());
    // Doubtful values stay out of the axes' fit: one wrong digit must not squash the flight.
    const auto kept = std::lower_bound(series.Doubtful.begin(), series.Doubtful.end(), from,
                                       [](const auto& entry, std::size_t at) { return entry.first < at; });
    series.Doubtful.erase(kept, series.Doubtful.end());
    for (std::size_t i = 0; i < std::min(doubtful.size(), points.size()); ++i)
        if (!IsCurveGap(doubtful[i]))
            series.Doubtful.emplace_back(from + i, doubtful[i]);
    TBounds& valueBounds = series.Style.RightAxis ? Y2Bounds : YBounds;
    const bool logX = xAxis->scaleType() == QCPAxis::stLogarithmic;
    const bool logY = ValueAxis(series)->scaleType() == QCPAxis::stLogarithmic;
    for (const QPointF& point : points) {
        if (IsCurveGap(point))
            continue;
        XBounds.Add(point.x(), logX);
        valueBounds.Add(point.y(), logY);
    }
    if (series.Style.LineOnly)
        valueBounds.Add(0.0, logY);
    Thinned = false;
}

QPointF TFlightPlot::Pixel(const TSeries& series, const QPointF& point) const {
    return {xAxis->coordToPixel(point.x()), ValueAxis(series)->coordToPixel(point.y())};
}

QPointF TFlightPlot::LinePoint(const TSeries& series, std::size_t index) const {
    return series.Style.LineOnly ? series.Raw[index] : SmoothedPoint(series.Raw, index);
}

QVector<QCPGraphData> TFlightPlot::ThinnedDots(const TSeries& series) const {
    // One dot per cell of two pixels: the dots are wider than that and would only overlap.
    const QRect area = axisRect()->rect();
    const double cellSize = 2.0 / Detail;
    const int columns = static_cast<int>(area.width() / cellSize) + 2;
    const int rows = static_cast<int>(area.height() / cellSize) + 2;
    std::vector<bool> taken(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    QVector<QCPGraphData> dots;
    for (const QPointF& point : series.Raw) {
        if (IsCurveGap(point))
            continue;
        const QPointF at = Pixel(series, point);
        const double column = std::floor((at.x() - area.left()) / cellSize);
        const double row = std::floor((at.y() - area.top()) / cellSize);
        // Outside the axes: a saved SVG file would draw it over them, since it ignores clipping.
        if (!(column >= 0 && row >= 0 && column < columns && row < rows))
            continue;
        const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                                 static_cast<std::size_t>(column);
        if (taken[cell])
            continue;
        taken[cell] = true;
        dots.append(QCPGraphData(point.x(), point.y()));
    }
    return dots;
}

QVector<QCPCurveData> TFlightPlot::ThinnedLine(const TSeries& series) const {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    struct TKept {
        std::size_t Index;
        QPointF Point;
        double Across;
    };
    // The points of one pixel along the flight, met one after the other.
    struct TRun {
        double Along;
        TKept First, Last, Lowest, Highest;
    };
    QVector<QCPCurveData> line;
    std::optional<TRun> run;
    const auto keep = [&](const TKept& kept) {
        line.append(QCPCurveData(static_cast<double>(kept.Index), kept.Point.x(), kept.Point.y()));
    };
    const auto flush = [&] {
        if (!run)
            return;
        // In the order the sonde met them, so that the line does not double back on itself.
        std::array<TKept, 4> kept{run->First, run->Lowest, run->Highest, run->Last};
        std::sort(kept.begin(), kept.end(), [](const TKept& a, const TKept& b) { return a.Index < b.Index; });
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (k == 0 || kept[k].Index != kept[k - 1].Index)
                keep(kept[k]);
        run.reset();
    };
    const bool up = RunsAlong == Qt::Vertical;
    bool inGap = false;
    for (std::size_t i = 0; i < series.Raw.size(); ++i) {
        const QPointF point = LinePoint(series, i);
        if (IsCurveGap(point)) {
            flush();
            // One break in the line is enough for a stretch of missing points.
            if (!inGap)
                line.append(QCPCurveData(static_cast<double>(i), NaN, NaN));
            inGap = true;
            continue;
        }
        inGap = false;
        const QPointF at = Pixel(series, point);
        // A point far outside the axes shares its pixel with its neighbours out there.
        const double along = std::floor(std::clamp(up ? at.y() : at.x(), -1e6, 1e6) * Detail);
        const TKept here{i, point, up ? at.x() : at.y()};
        if (!run || run->Along != along) {
            flush();
            run = TRun{along, here, here, here, here};
        }
        run->Last = here;
        if (here.Across < run->Lowest.Across)
            run->Lowest = here;
        if (here.Across > run->Highest.Across)
            run->Highest = here;
    }
    flush();
    return line;
}

void TFlightPlot::ThinForDrawing() {
    const QSize area = axisRect()->rect().size();
    if (Thinned && area == ThinnedArea && xAxis->range() == ThinnedX && yAxis->range() == ThinnedY &&
        yAxis2->range() == ThinnedY2)
        return;
    for (TSeries& series : Series) {
        if (series.Dots != nullptr) {
            series.Dots->data()->set(ThinnedDots(series), false);
            const QCPAxis* valueAxis = ValueAxis(series);
            QVector<QCPGraphData> rings;
            for (const auto& [index, point] : series.Doubtful)
                if (xAxis->range().contains(point.x()) && valueAxis->range().contains(point.y()))
                    rings.append(QCPGraphData(point.x(), point.y()));
            series.DoubtfulRings->data()->set(rings, false);
        }
        series.Line->data()->set(ThinnedLine(series), true);
    }
    Thinned = true;
    ThinnedArea = area;
    ThinnedX = xAxis->range();
    ThinnedY = yAxis->range();
    ThinnedY2 = yAxis2->range();
}

std::size_t TFlightPlot::PointCount(int series) const {
    return Series.at(static_cast<std::size_t>(series)).Raw.size();
}

const std::vector<QPointF>& TFlightPlot::Points(int series) const {
    return Series.at(static_cast<std::size_t>(series)).Raw;
}

std::vector<QPointF> TFlightPlot::DoubtfulPoints(int index) const {
    const TSeries& series = Series.at(static_cast<std::size_t>(index));
    std::vector<QPointF> points(series.Raw.size(), QPointF(std::numeric_limits<double>::quiet_NaN(), 0.0));
    for (const auto& [at, point] : series.Doubtful)
        points[at] = point;
    return points;
}

std::vector<QPointF> TFlightPlot::SmoothedLine(int index) const {
    const TSeries& series = Series.at(static_cast<std::size_t>(index));
    std::vector<QPointF> line;
    line.reserve(series.Raw.size());
    for (std::size_t i = 0; i < series.Raw.size(); ++i)
        line.push_back(LinePoint(series, i));
    return line;
}

QCPAxis* TFlightPlot::ValueAxis(const TSeries& series) const {
    return series.Style.RightAxis ? yAxis2 : yAxis;
}

void TFlightPlot::TBounds::Add(double value, bool logarithmic) {
    // One such value would pull the lower bound to zero or less, which a logarithmic axis cannot
    // show.
    if (logarithmic && value <= 0)
        return;
    Lower = std::min(Lower, value);
    Upper = std::max(Upper, value);
}

void TFlightPlot::Fit(QCPAxis* axis, const TBounds& bounds) {
    if (bounds.Empty())
        return;
    if (axis->scaleType() == QCPAxis::stLogarithmic) {
        // A factor, not a difference, keeps the lower limit above zero: 100 to 1000 becomes about
        // 95 to 1050.
        axis->setRange(bounds.Lower / 1.05, bounds.Upper * 1.05);
        return;
    }
    // A single value still gets a span around it.
    const double margin = bounds.Upper > bounds.Lower ? (bounds.Upper - bounds.Lower) * 0.04 : 1.0;
    // Bounds of 0 to 100 have a margin of 4 and give -4 to 104; a single value of 20 gives 19 to
    // 21.
    axis->setRange(bounds.Lower - margin, bounds.Upper + margin);
}

// A hidden chart is just marked stale, and showEvent replots it when it appears. Queued replots
// are merged, so several calls in one turn of the event loop cost one drawing.
void TFlightPlot::FitAndRedraw() {
    Fit(xAxis, XBounds);
    Fit(yAxis, YBounds);
    Fit(yAxis2, Y2Bounds);
    if (isVisible())
        replot(rpQueuedReplot);
    else
        Stale = true;
}

void TFlightPlot::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    if (Stale) {
        Stale = false;
        replot(rpQueuedReplot);
    }
}

QString TFlightPlot::TextNear(const QPointF& pos) const {
    double best = HoverDistance * HoverDistance;
    QString text;
    for (const TSeries& series : Series) {
        const QCPAxis* valueAxis = ValueAxis(series);
        for (const QPointF& point : series.Raw) {
            if (IsCurveGap(point))
                continue;
            const double dx = xAxis->coordToPixel(point.x()) - pos.x();
            const double dy = valueAxis->coordToPixel(point.y()) - pos.y();
            const double distance = dx * dx + dy * dy;
            if (distance < best) {
                best = distance;
                text = series.Style.Name + QStringLiteral(": ") + series.Style.Describe(point.x(), point.y());
            }
        }
    }
    return text;
}

void TFlightPlot::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    const QString text = TextNear(event->position());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    emit Hovered(text);
}

void TFlightPlot::leaveEvent(QEvent* event) {
    QCustomPlot::leaveEvent(event);
    emit Hovered(QString());
}

void TFlightPlot::DrawTo(QPaintDevice& device, const QSize& size) {
    QCPPainter painter(&device);
    DrawTo(painter, size);
}

void TFlightPlot::DrawTo(QCPPainter& painter, const QSize& size) {
    // A saved chart is drawn once, at a size of its own, its dots as vector discs. It is thinned at
    // that size like the screen, but finely enough for a copy enlarged SavedDetail times to show
    // all that a screen would: a million points drawn as they are would take a drawing program
    // seconds and tens of megabytes for a picture of a thousand pixels.
    Detail = SavedDetail;
    Thinned = false;
    for (TSeries& series : Series)
        if (series.Dots != nullptr)
            series.Dots->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssDisc, Faded(series.Style.Colour), 4));
    toPainter(&painter, size.width(), size.height());
    for (TSeries& series : Series)
        if (series.Dots != nullptr)
            series.Dots->setScatterStyle(QCPScatterStyle(Dot(series.Style.Colour)));
    Detail = 1;
    Thinned = false;
}

// Replaces the earlier dashed lines; removePlottable also deletes the curve it is given. The new
// ones use the left axis and stay outside Series, so hovering and the axis fit ignore them.
void TFlightPlot::SetReferenceLines(const std::vector<TReferenceLine>& lines) {
    for (QCPCurve* curve : ReferenceCurves)
        removePlottable(curve);
    ReferenceCurves.clear();
    for (const TReferenceLine& line : lines) {
        auto* curve = new QCPCurve(xAxis, yAxis);
        curve->setPen(QPen(line.Colour, 1.5, Qt::DashLine));
        curve->setName(line.Name);
        QVector<QCPCurveData> curvePoints;
        for (const QPointF& point : line.Points)
            curvePoints.append(QCPCurveData(static_cast<double>(curvePoints.size()), point.x(), point.y()));
        curve->data()->set(curvePoints, true);
        ReferenceCurves.push_back(curve);
    }
}
