// One chart of a flight: series drawn as their measured points with a lightly smoothed line through
// them, grown row by row, with the values under the pointer and vector or raster copies for saving.
#pragma once

#include <QColor>
#include <QString>
#include <cstddef>
#include <functional>
#include <limits>
#include <qcustomplot.h>
#include <vector>

class TFlightPlot : public QCustomPlot {
    Q_OBJECT

public:
    struct TSeriesStyle {
        QString Name;
        QColor Colour;
        // Against the right-hand value axis instead of the left one.
        bool RightAxis = false;
        // Only a line through the values, for a quantity that is already smoothed; its axis
        // reaches down (or up) to zero, so that a rate reads against standing still.
        bool LineOnly = false;
        // The hover text of one point, in the chart's own units.
        std::function<QString(double x, double y)> Describe;
    };

    explicit TFlightPlot(QWidget* parent = nullptr);

    int AddSeries(const TSeriesStyle& style);
    // Empties every series.
    void ClearSeries();
    // Replaces the points of series `index` from position `from` on (up to its current size) by points; a NaN
    // coordinate leaves a gap in the line. doubtful, when given, runs alongside points: the values
    // as received of the rows whose own point is left out as doubtful (NaN elsewhere), drawn as
    // hollow rings outside the line and the axes' fit.
    void ReplaceFrom(int index, std::size_t from, const std::vector<QPointF>& points,
                     const std::vector<QPointF>& doubtful = {});
    void Append(int series, const std::vector<QPointF>& points) {
        ReplaceFrom(series, PointCount(series), points);
    }

    std::size_t PointCount(int series) const;
    const std::vector<QPointF>& Points(int series) const;
    // The doubtful values of a series, one per point (NaN where the point is not doubtful).
    std::vector<QPointF> DoubtfulPoints(int index) const;
    // The smoothed line through the points, before the drawing leaves out what no pixel would show.
    std::vector<QPointF> SmoothedLine(int index) const;

    // The axis the flight runs along: time across (the default), or height upwards for a profile.
    // Of the points of a line that fall within one pixel along it, the drawing keeps the first, the
    // last and the two farthest apart across it, which is all that pixel can show.
    void SetRunsAlong(Qt::Orientation axis) { RunsAlong = axis; }

    // Named moments along the x axis (the launch, the burst), drawn as dashed upright lines.
    struct TMark {
        double X;
        QString Name;
    };
    void SetMarks(const std::vector<TMark>& marks);
    const std::vector<TMark>& Marks() const { return ShownMarks; }

    // Reference soundings drawn as dashed lines, named in the legend; they leave the axes' fit to
    // the flight, so that a reference reaching 32 km does not squash a flight still near the ground.
    struct TReferenceLine {
        QString Name;
        QColor Colour;
        std::vector<QPointF> Points;
    };
    void SetReferenceLines(const std::vector<TReferenceLine>& lines);
    std::size_t ReferenceLineCount() const { return ReferenceCurves.size(); }

    // Fits the axes to the data, with a margin, and redraws when the chart is visible.
    void FitAndRedraw();
    // The text for the point nearest to pos (in pixels, within a small distance); empty when none.
    QString TextNear(const QPointF& pos) const;
    // Draws the chart at the given size onto a device: an image, a printer, an SVG generator.
    void DrawTo(QPaintDevice& device, const QSize& size);
    // The same with a painter that is already drawing (a page of a report), from its origin.
    void DrawTo(QCPPainter& painter, const QSize& size);

signals:
    void Hovered(const QString& text);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TSeries {
        TSeriesStyle Style;
        std::vector<QPointF> Raw;
        // The few doubtful values, by the index of their point; the smoothed line is computed from
        // Raw as it is drawn, so that a long flight is held once.
        std::vector<std::pair<std::size_t, QPointF>> Doubtful;
        QCPGraph* DoubtfulRings = nullptr;
        // What is drawn: at most one dot per small cell of pixels and at most four points of the
        // line per pixel along the flight, chosen afresh before each redraw (a million points drawn
        // as they are would cost seconds, and as much memory again as the flight).
        QCPGraph* Dots = nullptr;
        QCPCurve* Line = nullptr;
    };

    // The span of the values on one axis, grown as points arrive, so that fitting the axes after a
    // tick costs nothing for the points already there.
    struct TBounds {
        double Lower = std::numeric_limits<double>::infinity();
        double Upper = -std::numeric_limits<double>::infinity();
        void Add(double value, bool logarithmic);
        bool Empty() const { return Lower > Upper; }
    };

    void ThinForDrawing();
    QVector<QCPGraphData> ThinnedDots(const TSeries& series) const;
    QVector<QCPCurveData> ThinnedLine(const TSeries& series) const;
    QPointF LinePoint(const TSeries& series, std::size_t index) const;
    QPointF Pixel(const TSeries& series, const QPointF& point) const;
    QCPAxis* ValueAxis(const TSeries& series) const;
    static void Fit(QCPAxis* axis, const TBounds& bounds);

    std::vector<TSeries> Series;
    std::vector<TMark> ShownMarks;
    std::vector<QCPCurve*> ReferenceCurves;
    std::vector<QCPAbstractItem*> MarkItems;
    TBounds XBounds;
    TBounds YBounds;
    TBounds Y2Bounds;
    Qt::Orientation RunsAlong = Qt::Horizontal;
    bool Stale = false;
    // How many parts of a pixel the drawn points are chosen for: finer while saving.
    static constexpr int SavedDetail = 4;
    int Detail = 1;
    // The axes and size that the drawn points were chosen for.
    bool Thinned = false;
    QSize ThinnedArea;
    QCPRange ThinnedX;
    QCPRange ThinnedY;
    QCPRange ThinnedY2;
};
