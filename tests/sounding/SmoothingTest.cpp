// The curves' smoothing: jitter calmed, trends kept, stretches broken at gaps, and a sounding's rows
// smoothed each curve on its own.
#include "sounding/Smoothing.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Smoothing, CalmsJitterKeepsTrendsAndStopsAtGaps) {
    const double gap = std::nan("");
    struct TCase {
        const char* Name;
        std::vector<double> Values;
        std::size_t Index;
        double Expected;
    };
    const std::vector<TCase> cases = {
        {"steady climb stays on its line", {0, 10, 20, 30, 40, 50, 60}, 3, 30.0},
        {"jitter is averaged over five", {0, 10, 0, 10, 0, 10, 0}, 3, 6.0},
        {"first point stays as measured", {5, 10, 20, 30}, 0, 5.0},
        {"second point averages three", {5, 10, 30, 30}, 1, 15.0},
        {"last point stays as measured", {5, 10, 20, 30}, 3, 30.0},
        {"a gap beside the point narrows the window", {0, 100, gap, 20, 10, 0, 0}, 3, 20.0},
        {"a gap two away narrows it to three", {100, gap, 0, 30, 60, 0, 0}, 3, 30.0},
        {"a gap stays a gap", {0, 10, gap, 30, 40}, 2, gap},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TCurvePoint> points;
        for (std::size_t i = 0; i < c.Values.size(); ++i)
            points.emplace_back(static_cast<double>(i), c.Values[i]);
        const TCurvePoint smoothed = SmoothedPoint(points, c.Index);
        if (std::isnan(c.Expected)) {
            EXPECT_TRUE(std::isnan(smoothed.y()));
        } else {
            EXPECT_NEAR(smoothed.y(), c.Expected, 1e-9);
            EXPECT_NEAR(smoothed.x(), static_cast<double>(c.Index), 1e-9);
        }
    }
}

// Each curve breaks at its own gaps: a missing temperature narrows the temperature curve's window
// around it but not the altitude curve's, and the altitude that a curve's point is drawn at is
// averaged over that curve's window.
TEST(Smoothing, RowsSmoothEachCurveOverItsOwnStretch) {
    std::vector<TSoundingPoint> points(7);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double n = static_cast<double>(i);
        points[i].Time = 1000.0 + 10.0 * n;
        points[i].Altitude = 100.0 + 50.0 * n + (i % 2 == 0 ? 4.0 : -4.0);
        points[i].Temperature = 15.0 - n;
        points[i].DewPoint = 5.0 - 2.0 * n;
    }
    points[2].Temperature = NoValue;

    const TSmoothedRow middle = SmoothedRow(points, 3);
    ASSERT_TRUE(middle.Altitude && middle.Temperature && middle.DewPoint);
    EXPECT_NEAR(middle.Altitude->x(), 30.0, 1e-9);
    EXPECT_NEAR(middle.Altitude->y(), (146.0 + 204.0 + 246.0 + 304.0 + 346.0) / 5.0, 1e-9);
    // Row 3 alone: the gap at row 2 leaves no room on its left.
    EXPECT_NEAR(middle.Temperature->x(), 12.0, 1e-9);
    EXPECT_NEAR(middle.Temperature->y(), points[3].Altitude, 1e-9);
    EXPECT_NEAR(middle.DewPoint->x(), -1.0, 1e-9);
    EXPECT_NEAR(middle.DewPoint->y(), middle.Altitude->y(), 1e-9);

    const TSmoothedRow missing = SmoothedRow(points, 2);
    EXPECT_TRUE(missing.Altitude.has_value());
    EXPECT_FALSE(missing.Temperature.has_value());
    points[5].Altitude = NoValue;
    const TSmoothedRow noHeight = SmoothedRow(points, 5);
    EXPECT_FALSE(noHeight.Altitude || noHeight.Temperature || noHeight.DewPoint);
}

} // namespace
