// The one smoothing of a flight's curves, which the window's charts and the shared page both draw.
#pragma once

#include "sounding/Sounding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

// A point of a curve in the plane of a chart; the window's QPointF has the same shape.
class TCurvePoint {
public:
    TCurvePoint() = default;
    TCurvePoint(double x, double y) : X(x), Y(y) {}
    double x() const { return X; }
    double y() const { return Y; }
    TCurvePoint& operator+=(const TCurvePoint& other) {
        X += other.X;
        Y += other.Y;
        return *this;
    }
    friend TCurvePoint operator/(const TCurvePoint& point, double divisor) {
        return {point.X / divisor, point.Y / divisor};
    }

private:
    double X = 0.0;
    double Y = 0.0;
};

// The centred moving average over SmoothingHalfWidth points either side, taken over the points of
// an unbroken stretch only (a point with a missing coordinate breaks it): enough to calm the ~10 m
// jitter of altitudes from single frames, little enough to keep every real layer.
inline constexpr std::size_t SmoothingHalfWidth = 2;

template <typename TPoint>
bool IsCurveGap(const TPoint& point) {
    return !std::isfinite(point.x()) || !std::isfinite(point.y());
}

// The smoothed point at index of a curve of count points, point(i) giving the i-th; a gap stays a
// gap. Works for any point type with x(), y(), += and division by a number.
template <typename TPointAt>
auto SmoothedPoint(std::size_t count, std::size_t index, const TPointAt& point) {
    const auto here = point(index);
    if (IsCurveGap(here))
        return here;
    std::size_t left = 0;
    while (left < SmoothingHalfWidth && left < index && !IsCurveGap(point(index - left - 1)))
        ++left;
    std::size_t right = 0;
    while (right < SmoothingHalfWidth && index + right + 1 < count && !IsCurveGap(point(index + right + 1)))
        ++right;
    // Symmetric about the point, so that a steady trend is not shifted; shorter at ends and gaps.
    const std::size_t reach = std::min(left, right);
    std::decay_t<decltype(here)> sum{};
    for (std::size_t i = index - reach; i <= index + reach; ++i)
        sum += point(i);
    return sum / static_cast<double>(2 * reach + 1);
}

template <typename TPoint>
TPoint SmoothedPoint(const std::vector<TPoint>& points, std::size_t index) {
    return SmoothedPoint(points.size(), index, [&points](std::size_t i) { return points[i]; });
}

// The smoothed curves of one row of a sounding as the charts draw them, in its own units: altitude
// (m) over the seconds since the flight's first row, and temperature and dew point (degC) over
// altitude; empty where the row's point is a gap.
struct TSmoothedRow {
    std::optional<TCurvePoint> Altitude;
    std::optional<TCurvePoint> Temperature;
    std::optional<TCurvePoint> DewPoint;
};

TSmoothedRow SmoothedRow(const std::vector<TSoundingPoint>& points, std::size_t index);
