// A drag over a chart, the line fitted there, and its text on the chart and the clipboard.
#include "ui/charts/ChartMeasure.h"

#include "ui/EventHandler.h"
#include "ui/charts/FlightPlot.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <cmath>

namespace {

// A drag shorter than this, in pixels, is a click.
constexpr int ShortestDrag = 4;

} // namespace

// The plot becomes the QObject parent, so this object is deleted along with it and the Plot
// reference stays valid for as long as it is needed.
TChartMeasure::TChartMeasure(TFlightPlot& plot, TAlong along, TFit fit)
    : QObject(&plot), Plot(plot), Along(along), Fit(std::move(fit)) {
    // In custom mode QCustomPlot draws the rectangle and reports it, but neither zooms nor selects
    // data with it.
    Plot.setSelectionRectMode(QCP::srmCustom);
    Plot.selectionRect()->setBrush(QColor(255, 200, 0, 50));
    Plot.selectionRect()->setPen(QPen(QColor(200, 140, 0), 1.0, Qt::DashLine));
    connect(Plot.selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { RunHandler([&] { Dragged(rect); }); });
    Plot.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&Plot, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { RunHandler([&] { ShowMenu(pos); }); });
}

void TChartMeasure::Dragged(const QRect& rect) {
    const QRect drag = rect.normalized();
    if (Along == TAlong::X) {
        if (drag.width() >= ShortestDrag)
            Measure(Plot.xAxis->pixelToCoord(drag.left()), Plot.xAxis->pixelToCoord(drag.right()));
    } else if (drag.height() >= ShortestDrag) {
        // Pixels count downwards, so the rectangle's bottom is the lower value on an upward axis.
        Measure(Plot.yAxis->pixelToCoord(drag.bottom()), Plot.yAxis->pixelToCoord(drag.top()));
    }
}

// Clears the previous measurement first, so one band, line and label exist at most. The ends may
// come in either order: Measure(30, 10) calls Fit(10, 30).
void TChartMeasure::Measure(double from, double to) {
    Clear();
    const TResult result = Fit(std::min(from, to), std::max(from, to));
    Shown = result.Text;
    const QColor colour(200, 120, 0);
    Band = new QCPItemRect(&Plot);
    Band->setPen(Qt::NoPen);
    Band->setBrush(QColor(255, 200, 0, 45));
    Band->setClipToAxisRect(true);
    const bool alongX = Along == TAlong::X;
    // Along the measured axis the corners hold chart coordinates, so the band stays on its stretch
    // when the axis range changes. Across it they hold fractions of the axis rectangle, 0 to 1, so
    // the band fills the chart whatever the other axis shows.
    for (QCPItemPosition* corner : {Band->topLeft, Band->bottomRight}) {
        corner->setTypeX(alongX ? QCPItemPosition::ptPlotCoords : QCPItemPosition::ptAxisRectRatio);
        corner->setTypeY(alongX ? QCPItemPosition::ptAxisRectRatio : QCPItemPosition::ptPlotCoords);
    }
    if (alongX) {
        Band->topLeft->setCoords(std::min(from, to), 0.0);
        Band->bottomRight->setCoords(std::max(from, to), 1.0);
    } else {
        // The larger value goes to the top corner, since chart coordinates grow upwards while the
        // fractions used for x run from left to right.
        Band->topLeft->setCoords(0.0, std::max(from, to));
        Band->bottomRight->setCoords(1.0, std::min(from, to));
    }
    // When the fit gives NaN ends, the band and the text still appear, without a line.
    if (std::isfinite(result.From.x()) && std::isfinite(result.To.x())) {
        Line = new QCPItemLine(&Plot);
        Line->setPen(QPen(colour, 2.5));
        Line->setClipToAxisRect(true);
        Line->start->setCoords(result.From);
        Line->end->setCoords(result.To);
    }
    Label = new QCPItemText(&Plot);
    Label->position->setType(QCPItemPosition::ptAxisRectRatio);
    // Placed by fractions of the axis rectangle, so the text keeps to the top left corner when the
    // chart's ranges change.
    Label->position->setCoords(0.02, 0.03);
    Label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label->setTextAlignment(Qt::AlignLeft);
    Label->setPadding(QMargins(6, 4, 6, 4));
    Label->setBrush(QColor(255, 255, 255, 230));
    Label->setPen(QPen(colour));
    Label->setColor(QColor(60, 40, 0));
    // Two lines at the first comma after the rate, so the box stays narrow on a small chart.
    QString text = Shown;
    // Only the label's copy is split: "a, b, c" shows as "a" above "b, c", while Shown keeps the
    // single line for the clipboard.
    if (const qsizetype comma = text.indexOf(QStringLiteral(", ")); comma > 0)
        text.replace(comma, 2, QLatin1Char('\n'));
    Label->setText(text);
    Plot.replot(QCustomPlot::rpQueuedReplot);
}

void TChartMeasure::Clear() {
    for (QCPAbstractItem* item : {static_cast<QCPAbstractItem*>(Band), static_cast<QCPAbstractItem*>(Line),
                                  static_cast<QCPAbstractItem*>(Label)})
        if (item != nullptr)
            Plot.removeItem(item);
    // removeItem has deleted the items, so the pointers must be reset or the next Clear would use
    // them again.
    Band = nullptr;
    Line = nullptr;
    Label = nullptr;
    // Tested before Shown is emptied, because the text tells whether there was a measurement to
    // redraw without.
    if (!Shown.isEmpty())
        Plot.replot(QCustomPlot::rpQueuedReplot);
    Shown.clear();
}

bool TChartMeasure::Copy() const {
    if (Shown.isEmpty())
        return false;
    QApplication::clipboard()->setText(Shown);
    return true;
}

void TChartMeasure::ShowMenu(const QPoint& pos) {
    QMenu menu(&Plot);
    QAction* copy = menu.addAction(QStringLiteral("&Copy measurement"));
    copy->setEnabled(!Shown.isEmpty());
    QAction* clear = menu.addAction(QStringLiteral("C&lear measurement"));
    clear->setEnabled(!Shown.isEmpty());
    if (Shown.isEmpty())
        menu.addAction(QStringLiteral("Drag over a stretch of the chart to measure it"))->setEnabled(false);
    // Blocks until the menu closes; dismissing it returns null, which matches neither action.
    const QAction* chosen = menu.exec(Plot.mapToGlobal(pos));
    if (chosen == copy)
        Copy();
    else if (chosen == clear)
        Clear();
}
