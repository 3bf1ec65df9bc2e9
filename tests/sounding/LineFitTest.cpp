// Straight lines through stretches of a flight: known slopes, noisy points, too few points, and the
// ascent and lapse rates measured on a synthetic climb.
#include "sounding/LineFit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct TLineCase {
    const char* Name;
    std::vector<double> X;
    std::vector<double> Y;
    std::size_t Points;
    double Slope;
    double Intercept;
    double Spread;
    double SlopeError;
};

// Expected NaN: the fit must give none; infinity: not checked.
void ExpectNear(double actual, double expected, double tolerance, const char* what, const char* name) {
    if (std::isinf(expected))
        return;
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << name << ": " << what << " " << actual;
    else
        EXPECT_NEAR(actual, expected, tolerance) << name << ": " << what;
}

TEST(FitLine, KnownSlopesSpreadsAndTooFewPoints) {
    const double nan = NAN;
    const double any = INFINITY;
    // Residuals +1 -1 -1 +1 are square to both the constant and the slope: the line stays y = 2x + 3,
    // the spread is sqrt(4 / (4 - 2)), the slope's error sqrt(2 / 5).
    const std::vector<TLineCase> cases = {
        {"rising line", {0, 1, 2, 3, 4}, {100, 105, 110, 115, 120}, 5, 5.0, 100.0, 0.0, 0.0},
        {"falling line", {0.5, 1.5, 3.0}, {11.75, 5.25, -4.5}, 3, -6.5, 15.0, 0.0, 0.0},
        {"flat line", {1, 2, 3}, {7, 7, 7}, 3, 0.0, 7.0, 0.0, 0.0},
        {"noisy points", {0, 1, 2, 3}, {4, 4, 6, 10}, 4, 2.0, 3.0, std::sqrt(2.0), std::sqrt(0.4)},
        // Flight times are seconds since 1899: about 4e9, where sums of squares would lose the slope.
        {"large offsets",
         {4e9, 4e9 + 10, 4e9 + 20, 4e9 + 30},
         {500, 551, 599, 650},
         4,
         4.98,
         any,
         0.9487,
         0.0424},
        {"missing values left out", {0, nan, 2, 3, 4}, {1, 5, nan, 4, 5}, 3, 1.0, 1.0, 0.0, 0.0},
        {"two points: a slope, no spread", {0, 10}, {0, 50}, 2, 5.0, 0.0, nan, nan},
        {"one point", {3}, {4}, 1, nan, nan, nan, nan},
        {"no points", {}, {}, 0, nan, nan, nan, nan},
        {"all at one x", {2, 2, 2}, {1, 2, 3}, 3, nan, nan, nan, nan},
    };
    for (const TLineCase& c : cases) {
        const TLineFit fit = FitLine(c.X, c.Y);
        EXPECT_EQ(fit.Points, c.Points) << c.Name;
        ExpectNear(fit.Slope, c.Slope, 1e-4, "slope", c.Name);
        ExpectNear(fit.Intercept, c.Intercept, 1e-6, "intercept", c.Name);
        ExpectNear(fit.Spread, c.Spread, 1e-4, "spread", c.Name);
        ExpectNear(fit.SlopeError, c.SlopeError, 1e-4, "slope error", c.Name);
    }
}

// A climb at 5 m/s from 200 m through 6.5 K/km to 11 km and isothermal above, with 10 m of
// alternating altitude jitter, then a fall at 20 m/s through air 3 K warmer.
TSounding Climb() {
    std::vector<TSoundingSample> rows;
    const double top = 15000.0;
    for (int n = 0;; ++n) {
        const double t = 10.0 * n;
        const double climbing = 200.0 + 5.0 * t;
        const double z = climbing <= top ? climbing : top - 20.0 * (t - (top - 200.0) / 5.0);
        if (z < 200.0)
            break;
        TSoundingSample s;
        s.Time = 4e9 + t;
        s.Altitude = z + (n % 2 == 0 ? 10.0 : -10.0);
        s.Temperature = (z < 11000.0 ? 15.0 - 0.0065 * z : -56.5) + (climbing <= top ? 0.0 : 3.0);
        s.Pressure = 1013.25 * std::exp(-z / 7400.0);
        s.Humidity = 50.0;
        rows.push_back(s);
    }
    TSounding sounding;
    sounding.Append(rows);
    sounding.Finish();
    return sounding;
}

TEST(StretchFit, AscentAndLapseRatesOfASyntheticClimb) {
    const TSounding sounding = Climb();
    // Ten minutes of the climb: 61 rows, the jitter their spread about the line.
    const TStretchFit ascent = FitAscentRate(sounding, 4e9 + 600.0, 4e9 + 1200.0);
    EXPECT_EQ(ascent.Line.Points, 61u);
    EXPECT_NEAR(ascent.Rate, 5.0, 0.02);
    EXPECT_NEAR(ascent.Line.Spread, 10.0, 0.3);
    EXPECT_GT(ascent.RateError, 0.0);
    EXPECT_LT(ascent.RateError, 0.05);
    // The stretch may be dragged either way.
    EXPECT_DOUBLE_EQ(FitAscentRate(sounding, 4e9 + 1200.0, 4e9 + 600.0).Rate, ascent.Rate);
    // The descent through the same heights, 3 K warmer, stays out of the lapse rate.
    const TStretchFit troposphere = FitLapseRate(sounding, 2000.0, 8000.0);
    EXPECT_NEAR(troposphere.Rate, 6.5, 0.1);
    EXPECT_GT(troposphere.Line.Points, 100u);
    EXPECT_NEAR(FitLapseRate(sounding, 12000.0, 14000.0).Rate, 0.0, 0.05);
    // Too narrow a stretch: no rate, and the text says why.
    const TStretchFit narrow = FitAscentRate(sounding, 4e9 + 600.0, 4e9 + 605.0);
    EXPECT_TRUE(std::isnan(narrow.Rate));
    EXPECT_EQ(AscentRateText(narrow, TDisplayUnits(), 4e9),
              "Ascent rate: too few points to fit a line (1); drag over a longer stretch");
}

TEST(StretchFit, TextsInTheChosenUnits) {
    TStretchFit ascent{{42, 5.0, 0.0, 8.0, 0.02}, 5.0, 0.02, 4e9 + 630.0, 4e9 + 1440.0};
    EXPECT_EQ(
        AscentRateText(ascent, TDisplayUnits(), 4e9),
        "Ascent rate 5.00 m/s \u00b1 0.02 m/s (points spread 8 m about the line), 42 points from 10.5 to "
        "24.0 min");
    TStretchFit lapse{{35, -6.4, 15.0, 0.4, 0.1}, 6.4, 0.1, 5400.0, 1200.0};
    EXPECT_EQ(
        LapseRateText(lapse, TDisplayUnits()),
        "Lapse rate 6.4 K/km \u00b1 0.10 K/km (points spread 0.4 K about the line), 35 points from 1200 to "
        "5400 m (positive: cooler higher up)");
    const TDisplayUnits imperial{TTemperatureUnit::Fahrenheit, TAltitudeUnit::Feet, TPressureUnit::Millibar};
    EXPECT_EQ(LapseRateText(lapse, imperial), "Lapse rate 3.5 \u00b0F/1000 ft \u00b1 0.05 \u00b0F/1000 ft "
                                              "(points spread 0.7 \u00b0F about the line), "
                                              "35 points from 3937 to 17717 ft (positive: cooler higher up)");
}

} // namespace
