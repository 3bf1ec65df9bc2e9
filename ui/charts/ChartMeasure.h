// Measuring on a chart: dragging over a stretch of it fits a straight line there, drawn over the
// stretch with its text, which the chart's menu (and Ctrl+C in the Charts window) copies.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>

class QCPItemLine;
class QCPItemRect;
class QCPItemText;
class TFlightPlot;

class TChartMeasure : public QObject {
    Q_OBJECT

public:
    // Which of the chart's axes the stretch runs along: time across the altitude chart, altitude up
    // the temperature chart.
    enum class TAlong { X, Y };
    struct TResult {
        QString Text;
        // The fitted line's ends in the chart's coordinates; NaN when no line could be fitted.
        QPointF From;
        QPointF To;
    };
    // Fits over the stretch from..to, in the chart's coordinates along that axis.
    using TFit = std::function<TResult(double from, double to)>;

    TChartMeasure(TFlightPlot& plot, TAlong along, TFit fit);

    // What a drag over that stretch does.
    void Measure(double from, double to);
    // Takes the measurement off the chart (the flight or its units changed).
    void Clear();
    QString Text() const { return Shown; }
    // Puts the text on the clipboard; false when there is none.
    bool Copy() const;

private:
    void Dragged(const QRect& rect);
    void ShowMenu(const QPoint& pos);

    TFlightPlot& Plot;
    TAlong Along;
    TFit Fit;
    QString Shown;
    QCPItemRect* Band = nullptr;
    QCPItemLine* Line = nullptr;
    QCPItemText* Label = nullptr;
};
