// The thermodynamic diagram's mapping on a widget's plot.
#include "ui/charts/SkewTFrame.h"

QPointF TSkewTFrame::Map(double pressure, double temperature) const {
    const auto [x, y] = TSkewTMapping::Map(Box(), pressure, temperature);
    return {x, y};
}

std::pair<double, double> TSkewTFrame::Unmap(const QPointF& point) const {
    return TSkewTMapping::Unmap(Box(), point.x(), point.y());
}
