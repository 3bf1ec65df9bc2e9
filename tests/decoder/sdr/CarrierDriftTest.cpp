// The drift's line through the channel's carrier readings: what it follows, what it leaves out, and that
// it moves without steps.
#include "decoder/sdr/CarrierDrift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double StartHz = -20000.0;
constexpr double SlopeHz = 50.0; // a second: 3 kHz a minute
constexpr double Every = 0.25;   // seconds between readings

double Truth(double seconds) {
    return StartHz + SlopeHz * seconds;
}

// At a weak signal most readings rest on little key-down time and scatter to one side or the other; the
// few taken over long key-down runs are the ones to follow.
TEST(CarrierDriftTest, FollowsTheWeightyReadingsAndLeavesOutNoisePeaks) {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 2.0);
    CarrierDrift drift;
    for (int i = 0; i < 160; ++i) {
        const double t = i * Every;
        if (i % 5 == 4)
            drift.Add({t, Truth(t) + (i % 2 == 0 ? 100.0 : -140.0), 1.0}); // a noise peak
        else if (i % 5 >= 2)
            drift.Add({t, Truth(t) + 7.0, 0.02}); // a little key-down, and off to one side
        else
            drift.Add({t, Truth(t) + noise(random), 1.0});
    }
    for (const double t : {20.0, 30.0, 37.0}) {
        drift.Forget(t);
        const std::optional<double> hz = drift.At(t);
        ASSERT_TRUE(hz.has_value());
        EXPECT_NEAR(*hz, Truth(t), 0.7) << "at " << t << " s";
    }
}

TEST(CarrierDriftTest, KnowsNothingWithoutReadingsInTheWindow) {
    CarrierDrift drift;
    EXPECT_FALSE(drift.At(0.0).has_value());
    drift.Add({1.0, 500.0, 0.0}); // no key-down behind it: not a reading
    EXPECT_FALSE(drift.At(1.0).has_value());
    drift.Add({1.0, 500.0, 1.0});
    EXPECT_DOUBLE_EQ(drift.At(1.0).value_or(0.0), 500.0);
    drift.Forget(40.0);
    EXPECT_EQ(drift.Size(), 0u);
    EXPECT_FALSE(drift.At(40.0).has_value());
}

// A reading leaving the window would move the line at once if it counted in full to the last: the Morse
// chain would see the tone jump.
TEST(CarrierDriftTest, MovesWithoutAStepAsTheOldestReadingsLeave) {
    const CarrierDriftOptions options;
    CarrierDrift drift(options);
    for (int i = 0; i < 200; ++i) {
        const double t = i * Every;
        drift.Add({t, Truth(t) + (i == 40 ? 7.0 : 0.0), 1.0});
    }
    // The reading 7 Hz off leaves the window between these two moments, 1 ms apart.
    const double leaves = 40 * Every + options.BackSeconds;
    const double before = drift.At(leaves - 0.0005).value_or(0.0) - Truth(leaves - 0.0005);
    const double after = drift.At(leaves + 0.0005).value_or(0.0) - Truth(leaves + 0.0005);
    EXPECT_NEAR(after, before, 0.005);
}

} // namespace
