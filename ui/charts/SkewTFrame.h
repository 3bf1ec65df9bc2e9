// The thermodynamic diagram's mapping on a widget's plot: pressure and temperature to a point and back.
#pragma once

#include "sounding/SkewTMapping.h"

#include <QPointF>
#include <QRectF>
#include <utility>

struct TSkewTFrame : TSkewTMapping {
    QRectF Plot;

    TPlotBox Box() const { return {Plot.left(), Plot.top(), Plot.width(), Plot.height()}; }
    QPointF Map(double pressure, double temperature) const;
    // The pressure (hPa) and temperature (degC) at a point of the plot.
    std::pair<double, double> Unmap(const QPointF& point) const;
};
