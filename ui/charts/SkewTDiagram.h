// The skew-T log-p diagram of a sounding (or, with no skew, the emagram): the background of
// isotherms, dry and moist adiabats and mixing-ratio lines, drawn once per size and option, and the
// temperature and dew-point traces with the tropopause and the lifting condensation level on top.
#pragma once

#include "ui/charts/DisplayUnits.h"
#include "ui/charts/SkewTFrame.h"
#include "ui/charts/SkewTLines.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

// A reference sounding drawn dashed beside the flight, named in its own legend.
struct TSkewTReference {
    QString Name;
    QColor Colour;
    std::vector<TSkewTLevel> Levels;
};

class TSkewTDiagram : public QWidget {
    Q_OBJECT

public:
    explicit TSkewTDiagram(QWidget* parent = nullptr);

    void SetEmagram(bool emagram);
    bool Emagram() const { return Skew == 0.0; }
    void SetUnits(const TDisplayUnits& units);

    void ClearLevels();
    void AppendLevels(const std::vector<TSkewTLevel>& levels);
    const std::vector<TSkewTLevel>& Levels() const { return Trace; }
    // The tropopause (hPa, m) and the lifting condensation level (hPa, degC); NaN for none.
    void SetMarks(double tropopausePressure, double tropopauseAltitude, double lclPressure,
                  double lclTemperature);

    void SetReferences(std::vector<TSkewTReference> references);
    const std::vector<TSkewTReference>& References() const { return ReferenceTraces; }

    TSkewTFrame Frame(const QSize& size) const;
    // Where the legend of the lines lies, and the names written on the lines: inside the plot, apart
    // from each other and from the legend; a line without room for its name goes unnamed.
    QRectF LegendBox(const TSkewTFrame& frame) const;
    std::vector<TSkewTLineLabel> LineLabels(const TSkewTFrame& frame) const;
    // The whole diagram at a size, without the cached background: for images and SVG files.
    void DrawTo(QPaintDevice& device, const QSize& size) const;
    // The same with a painter that is already drawing (a page of a report), from its origin.
    void DrawTo(QPainter& painter, const QSize& size) const;
    // What lies under a point of the widget: the diagram's pressure and temperature there and the
    // nearest level of the sounding; empty outside the plot.
    QString TextAt(const QPointF& pos) const;
    // How often the background has been drawn, so that its caching can be checked.
    int BackgroundDrawCount() const { return BackgroundDraws; }

signals:
    void Hovered(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawBackground(QPainter& painter, const TSkewTFrame& frame, const QSize& size) const;
    void DrawAxes(QPainter& painter, const TSkewTFrame& frame) const;
    struct TLegendEntry {
        QString Name;
        QPen Pen;
    };
    std::vector<TLegendEntry> LegendEntries() const;
    void DrawLegend(QPainter& painter, const TSkewTFrame& frame) const;
    QFont LabelFont() const;
    void DrawTraces(QPainter& painter, const TSkewTFrame& frame) const;
    void DrawMarks(QPainter& painter, const TSkewTFrame& frame) const;
    void DrawReferences(QPainter& painter, const TSkewTFrame& frame) const;
    void DrawReferenceLegend(QPainter& painter, const TSkewTFrame& frame) const;
    void Invalidate();

    std::vector<TSkewTLevel> Trace;
    std::vector<TSkewTReference> ReferenceTraces;
    double LowestPressure = 1050.0;
    double TropopausePressure;
    double TropopauseAltitude;
    double LclPressure;
    double LclTemperature;
    double Skew = 1.0;
    TDisplayUnits Units;
    QPixmap Background;
    mutable int BackgroundDraws = 0;
};
