// The smoothed curves of a sounding's rows, as the shared page receives them.
#include "sounding/Smoothing.h"

namespace {

template <typename TPointAt>
std::optional<TCurvePoint> Smoothed(const std::vector<TSoundingPoint>& points, std::size_t index,
                                    const TPointAt& point) {
    const TCurvePoint smoothed = SmoothedPoint(points.size(), index, point);
    // SmoothedPoint hands a gap at index back unchanged, so testing its result is enough to find a
    // missing point.
    if (IsCurveGap(smoothed))
        return std::nullopt;
    return smoothed;
}

} // namespace

TSmoothedRow SmoothedRow(const std::vector<TSoundingPoint>& points, std::size_t index) {
    // Needs at least one row; if the first has no time, Altitude stays empty for every index.
    const double first = points.front().Time;
    // Each curve breaks at its own gaps: with only row 7's dew point missing, row 5 averages dew
    // point over rows 4 to 6 but temperature over 3 to 7.
    return {
        Smoothed(points, index,
                 [&](std::size_t i) { return TCurvePoint(points[i].Time - first, points[i].Altitude); }),
        Smoothed(points, index,
                 [&](std::size_t i) { return TCurvePoint(points[i].Temperature, points[i].Altitude); }),
        Smoothed(points, index,
                 [&](std::size_t i) { return TCurvePoint(points[i].DewPoint, points[i].Altitude); }),
    };
}
