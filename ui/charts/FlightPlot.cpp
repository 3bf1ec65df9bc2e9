// A chart of measured points and their smoothed line, grown as rows arrive.
#include "ui/charts/FlightPlot.h"

#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool IsGap(const QPointF& point) {
    return !std::isfinite(point.x()) || !std::isfinite(point.y());
}

// Points nearer than this to the pointer, in pixels, are described.
constexpr double HoverDistance = 12.0;

QColor Faded(QColor colour) {
    colour.setAlpha(110);
    return colour;
}

} // namespace

QPointF SmoothedPoint(const std::vector<QPointF>& points, std::size_t index) {
    if (IsGap(points[index]))
        return points[index];
    std::size_t left = 0;
    while (left < SmoothingHalfWidth && left < index && !IsGap(points[index - left - 1]))
        ++left;
    std::size_t right = 0;
    while (right < SmoothingHalfWidth && index + right + 1 < points.size() && !IsGap(points[index + right + 1]))
        ++right;
    // Symmetric about the point, so that a steady trend is not shifted; shorter at ends and gaps.
    const std::size_t reach = std::min(left, right);
    QPointF sum;
    for (std::size_t i = index - reach; i <= index + reach; ++i)
        sum += points[i];
    return sum / static_cast<double>(2 * reach + 1);
}

TFlightPlot::TFlightPlot(QWidget* parent) : QCustomPlot(parent) {
    setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
    setNoAntialiasingOnDrag(true);
    xAxis->grid()->setSubGridVisible(false);
    yAxis2->setVisible(false);
    setMouseTracking(true);
    setMinimumSize(320, 240);
}

int TFlightPlot::AddSeries(const TSeriesStyle& style) {
    TSeries series;
    series.Style = style;
    QCPAxis* valueAxis = style.RightAxis ? yAxis2 : yAxis;
    if (style.RightAxis) {
        yAxis2->setVisible(true);
        yAxis2->setTickLabels(true);
    }
    if (!style.LineOnly) {
        series.Dots = new QCPCurve(xAxis, valueAxis);
        series.Dots->setLineStyle(QCPCurve::lsNone);
        series.Dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, Faded(style.Colour), 4));
        series.Dots->setName(style.Name + QStringLiteral(" (frames)"));
        series.Dots->removeFromLegend();
    }
    series.Line = new QCPCurve(xAxis, valueAxis);
    series.Line->setPen(QPen(style.Colour, 1.6));
    series.Line->setName(style.Name);
    Series.push_back(std::move(series));
    legend->setVisible(true);
    return static_cast<int>(Series.size() - 1);
}

void TFlightPlot::ClearSeries() {
    for (TSeries& series : Series) {
        series.Raw.clear();
        if (series.Dots != nullptr)
            series.Dots->data()->clear();
        series.Line->data()->clear();
    }
}

void TFlightPlot::ReplaceFrom(int index, std::size_t from, const std::vector<QPointF>& points) {
    TSeries& series = Series.at(static_cast<std::size_t>(index));
    from = std::min(from, series.Raw.size());
    series.Raw.resize(from);
    series.Raw.insert(series.Raw.end(), points.begin(), points.end());
    if (series.Dots != nullptr) {
        series.Dots->data()->removeAfter(static_cast<double>(from) - 0.5);
        QVector<QCPCurveData> dots;
        dots.reserve(static_cast<qsizetype>(points.size()));
        for (std::size_t i = from; i < series.Raw.size(); ++i)
            if (!IsGap(series.Raw[i]))
                dots.append(QCPCurveData(static_cast<double>(i), series.Raw[i].x(), series.Raw[i].y()));
        series.Dots->data()->add(dots, true);
    }
    // The smoothed points within reach of the new ones change too.
    Resmooth(series, from >= SmoothingHalfWidth ? from - SmoothingHalfWidth : 0);
}

void TFlightPlot::Resmooth(TSeries& series, std::size_t from) {
    series.Line->data()->removeAfter(static_cast<double>(from) - 0.5);
    QVector<QCPCurveData> line;
    line.reserve(static_cast<qsizetype>(series.Raw.size() - std::min(from, series.Raw.size())));
    for (std::size_t i = from; i < series.Raw.size(); ++i) {
        const QPointF point = series.Style.LineOnly ? series.Raw[i] : SmoothedPoint(series.Raw, i);
        // A NaN value makes the curve break its line there.
        line.append(IsGap(point) ? QCPCurveData(static_cast<double>(i), std::numeric_limits<double>::quiet_NaN(),
                                                std::numeric_limits<double>::quiet_NaN())
                                 : QCPCurveData(static_cast<double>(i), point.x(), point.y()));
    }
    series.Line->data()->add(line, true);
}

std::size_t TFlightPlot::PointCount(int series) const {
    return Series.at(static_cast<std::size_t>(series)).Raw.size();
}

const std::vector<QPointF>& TFlightPlot::Points(int series) const {
    return Series.at(static_cast<std::size_t>(series)).Raw;
}

std::vector<QPointF> TFlightPlot::SmoothedLine(int index) const {
    std::vector<QPointF> line;
    const TSeries& series = Series.at(static_cast<std::size_t>(index));
    for (auto it = series.Line->data()->constBegin(); it != series.Line->data()->constEnd(); ++it)
        line.emplace_back(it->key, it->value);
    return line;
}

QCPAxis* TFlightPlot::ValueAxis(const TSeries& series) const {
    return series.Style.RightAxis ? yAxis2 : yAxis;
}

void TFlightPlot::FitAndRedraw() {
    // rescaleAxes would let an empty or single-valued axis collapse; keep a sensible span instead.
    rescaleAxes(true);
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2}) {
        QCPRange range = axis->range();
        if (axis->scaleType() == QCPAxis::stLogarithmic) {
            axis->setRange(range.lower / 1.05, range.upper * 1.05);
            continue;
        }
        const double margin = std::max(range.size() * 0.04, 1.0);
        axis->setRange(range.lower - margin, range.upper + margin);
    }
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
            if (IsGap(point))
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
    toPainter(&painter, size.width(), size.height());
}
