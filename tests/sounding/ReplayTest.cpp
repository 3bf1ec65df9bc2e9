// Playing a flight again: its rows arrive by the replay's clock at the chosen speed, pause, seek and
// end, and the replayed sounding is the flight's own once every row is in.
#include "sounding/Replay.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A row every 10 s: a climb at 5 m/s with a burst at 30 rows, then a fall at 15 m/s.
std::vector<TSoundingSample> Flight(int rows) {
    std::vector<TSoundingSample> samples;
    for (int n = 0; n < rows; ++n) {
        const double z = n <= 30 ? 300.0 + 50.0 * n : 1800.0 - 150.0 * (n - 30);
        samples.push_back({3e9 + 10.0 * n, z, 15.0 - 0.0065 * z, 1013.25 * std::exp(-z / 7400.0), 60.0});
    }
    return samples;
}

TSounding Loaded(const std::vector<TSoundingSample>& samples) {
    TSounding flight;
    flight.Append(samples);
    flight.Finish();
    return flight;
}

TEST(SoundingReplay, RowsArriveAtTheChosenSpeed) {
    struct TCase {
        double Speed;
        double WallSeconds;
        double Position;
        std::size_t Rows;
    };
    // The first row is there at once; a row arrives when the clock reaches its time.
    const TCase cases[] = {
        {1.0, 25.0, 25.0, 3},     {10.0, 2.0, 20.0, 3}, {60.0, 1.0, 60.0, 7},
        {600.0, 0.5, 300.0, 31},  {0.2, 10.0, 10.0, 2}, // slower than real time is not offered
        {5000.0, 1.0, 430.0, 44},                       // kept at 600 x, then to the end
    };
    const TSounding flight = Loaded(Flight(44));
    for (const TCase& c : cases) {
        TSoundingReplay replay;
        replay.Load(flight);
        EXPECT_TRUE(replay.Paused());
        EXPECT_EQ(replay.ArrivedRows(), 1u);
        replay.SetSpeed(c.Speed);
        EXPECT_FALSE(replay.Advance(c.WallSeconds)) << "paused: the clock stands";
        replay.Play();
        EXPECT_TRUE(replay.Advance(c.WallSeconds)) << c.Speed;
        EXPECT_DOUBLE_EQ(replay.Position(), c.Position) << c.Speed;
        EXPECT_EQ(replay.ArrivedRows(), c.Rows) << c.Speed;
    }
}

TEST(SoundingReplay, SeekingBackTakesRowsBackAndTheEndIsTheLoadedFlight) {
    const std::vector<TSoundingSample> samples = Flight(44);
    const TSounding flight = Loaded(samples);
    TSoundingReplay replay;
    replay.Load(flight);
    replay.SetSpeed(600.0);
    replay.Play();
    replay.Advance(0.4); // 240 s: 25 rows, the burst not yet seen
    EXPECT_EQ(replay.ArrivedRows(), 25u);
    EXPECT_TRUE(std::isnan(replay.Sounding().Summary().BurstAltitude));

    // Back to 95 s: the rows are those of a flight that had sent ten, ascent rates and all.
    EXPECT_TRUE(replay.Seek(95.0));
    TSounding ten;
    ten.Append(std::span(samples).first(10));
    ASSERT_EQ(replay.ArrivedRows(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(replay.Sounding().Points()[i].AscentRate, ten.Points()[i].AscentRate) << i;
    EXPECT_FALSE(replay.Seek(99.0)) << "no row between";

    // Played to the end it stops there with the flight as loaded: burst found, every row settled.
    EXPECT_TRUE(replay.Advance(10.0));
    EXPECT_TRUE(replay.Ended());
    EXPECT_TRUE(replay.Paused());
    EXPECT_DOUBLE_EQ(replay.Position(), 430.0);
    EXPECT_EQ(replay.Sounding().SettledRows(), 44u);
    const TFlightSummary replayed = replay.Sounding().Summary();
    const TFlightSummary loaded = flight.Summary();
    EXPECT_DOUBLE_EQ(replayed.BurstAltitude, loaded.BurstAltitude);
    EXPECT_DOUBLE_EQ(replayed.MeanAscentRate, loaded.MeanAscentRate);
    EXPECT_EQ(replayed.FramesReceived, 44u);

    // Playing on from the end starts again from the first row.
    replay.Play();
    EXPECT_FALSE(replay.Paused());
    EXPECT_DOUBLE_EQ(replay.Position(), 0.0);
    EXPECT_EQ(replay.ArrivedRows(), 1u);
    EXPECT_EQ(replay.Sounding().SettledRows(), 0u);
}

TEST(SoundingReplay, RowsWithoutTimeOrOutOfOrderArriveWithTheRowBefore) {
    std::vector<TSoundingSample> samples = Flight(6);
    samples[2].Time = NAN;
    samples[4].Time = samples[1].Time; // a clock set back
    TSoundingReplay replay;
    replay.Load(Loaded(samples));
    EXPECT_DOUBLE_EQ(replay.Duration(), 50.0);
    replay.Seek(10.0);
    EXPECT_EQ(replay.ArrivedRows(), 3u);
    replay.Seek(30.0);
    EXPECT_EQ(replay.ArrivedRows(), 5u);

    // An empty flight never plays.
    TSoundingReplay empty;
    empty.Load(TSounding());
    empty.Play();
    EXPECT_TRUE(empty.Paused());
    EXPECT_FALSE(empty.Advance(1.0));
    EXPECT_EQ(empty.ArrivedRows(), 0u);
}

TEST(SoundingReplay, Label) {
    EXPECT_EQ(ReplayLabel(60.0, false), "replay, 60 x");
    EXPECT_EQ(ReplayLabel(1.0, true), "replay, 1 x, paused");
}

} // namespace
