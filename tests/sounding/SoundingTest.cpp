// The sounding of synthetic flights: derived rows, ascent rates, flight events and the summary.
#include "sounding/Sounding.h"
#include "sounding/FlightSounding.h"
#include "sounding/Thermo.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <vector>

namespace {

// A textbook atmosphere: 6.5 K/km from 15 degC at sea level up to 11 km, isothermal above.
double TemperatureAt(double z) {
    return z < 11000.0 ? 15.0 - 0.0065 * z : -56.5;
}
double PressureAt(double z) {
    constexpr double g = 9.80665;
    if (z < 11000.0)
        return 1013.25 * std::pow(1.0 - 0.0065 * z / 288.15, g / (0.0065 * thermo::Rd));
    return PressureAt(10999.999) * std::exp(-g * (z - 11000.0) / (thermo::Rd * 216.65));
}

struct TFlightShape {
    double GroundSeconds = 300.0;
    double Elevation = 200.0;
    double AscentRate = 5.0;
    double BurstAltitude = 25000.0;
    double FallRate = 20.0;
    double Step = 10.0;
    // Alternating altitude error of the rows, as pressure quantisation gives near the ground.
    double Jitter = 10.0;
};

std::vector<TSoundingSample> Fly(const TFlightShape& shape) {
    std::vector<TSoundingSample> rows;
    const double climb = (shape.BurstAltitude - shape.Elevation) / shape.AscentRate;
    const double fall = (shape.BurstAltitude - shape.Elevation) / shape.FallRate;
    const double end = shape.GroundSeconds + climb + fall;
    int n = 0;
    for (double t = 0.0; t <= end; t += shape.Step, ++n) {
        double z = shape.Elevation;
        if (t > shape.GroundSeconds + climb)
            z = shape.BurstAltitude - shape.FallRate * (t - shape.GroundSeconds - climb);
        else if (t > shape.GroundSeconds)
            z = shape.Elevation + shape.AscentRate * (t - shape.GroundSeconds);
        TSoundingSample s;
        s.Time = 1e9 + t;
        s.Altitude = z + (n % 2 == 0 ? shape.Jitter : -shape.Jitter) * (z < 3000.0 ? 1.0 : 0.0);
        s.Temperature = TemperatureAt(z);
        s.Pressure = PressureAt(z);
        s.Humidity = 60.0;
        rows.push_back(s);
    }
    return rows;
}

TSounding SoundingOf(const std::vector<TSoundingSample>& rows) {
    TSounding sounding;
    sounding.Append(rows);
    return sounding;
}

bool SameValue(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST(Sounding, SummaryOfAFlightFindsItsEvents) {
    const TFlightShape shape;
    const std::vector<TSoundingSample> rows = Fly(shape);
    const TFlightSummary s = SoundingOf(rows).Summary();
    EXPECT_EQ(s.FramesReceived, rows.size());
    EXPECT_NEAR(s.LaunchTime - 1e9, shape.GroundSeconds, shape.Step);
    EXPECT_NEAR(s.LaunchAltitude, shape.Elevation, shape.Jitter);
    ASSERT_GE(s.BurstIndex, 0);
    EXPECT_NEAR(s.BurstAltitude, shape.BurstAltitude, 1.0);
    EXPECT_EQ(s.BurstAltitude, s.MaxAltitude);
    EXPECT_NEAR(s.TropopauseAltitude, 11000.0, 250.0);
    EXPECT_NEAR(s.TropopauseTemperature, -56.5, 1.0);
    EXPECT_NEAR(s.MeanLapseRate, 6.5, 0.2);
    EXPECT_NEAR(s.MinTemperature, -56.5, 1e-9);
    EXPECT_NEAR(s.MeanAscentRate, shape.AscentRate, 0.05);
    EXPECT_NEAR(s.Duration, rows.back().Time - s.LaunchTime, 1e-9);
    const thermo::TLcl lcl = thermo::LiftingCondensationLevel(
        rows.front().Temperature, thermo::DewPoint(rows.front().Temperature, 60.0), rows.front().Pressure);
    EXPECT_NEAR(s.LclPressure, lcl.Pressure, 0.5);
    // 60 % at 13.7 degC: about 125 m per degree of dew-point depression, so near 1 km up.
    EXPECT_NEAR(s.LclAltitude,
                shape.Elevation +
                    122.0 * (rows.front().Temperature - thermo::DewPoint(rows.front().Temperature, 60.0)),
                150.0);
}

TEST(Sounding, NoEventsBeforeTheyHappen) {
    TFlightShape shape;
    std::vector<TSoundingSample> rows = Fly(shape);
    // Still on the ground, then climbing to 12 km: no burst, and no tropopause until 2 km above it.
    std::vector<TSoundingSample> ground(rows.begin(), rows.begin() + 25);
    EXPECT_LT(SoundingOf(ground).Summary().LaunchIndex, 0);
    std::vector<TSoundingSample> climbing;
    for (const TSoundingSample& row : rows)
        if (row.Time - 1e9 < shape.GroundSeconds + 2400.0)
            climbing.push_back(row);
    const TFlightSummary s = SoundingOf(climbing).Summary();
    EXPECT_GE(s.LaunchIndex, 0);
    EXPECT_LT(s.BurstIndex, 0);
    EXPECT_TRUE(std::isnan(s.TropopauseAltitude));
    EXPECT_NEAR(s.MeanAscentRate, shape.AscentRate, 0.1);
}

TEST(Sounding, AscentRateSmoothsJitterAndRespectsGaps) {
    TFlightShape shape;
    shape.Jitter = 12.0;
    std::vector<TSoundingSample> rows = Fly(shape);
    // A reception gap of five minutes in the climb, and one lone row in the middle of it.
    const double gapStart = 1e9 + shape.GroundSeconds + 600.0;
    std::vector<TSoundingSample> kept;
    for (const TSoundingSample& row : rows)
        if (row.Time < gapStart || row.Time > gapStart + 300.0 || row.Time == gapStart + 150.0)
            kept.push_back(row);
    const TSounding sounding = SoundingOf(kept);
    const double burst = shape.GroundSeconds + (shape.BurstAltitude - shape.Elevation) / shape.AscentRate;
    for (const TSoundingPoint& p : sounding.Points()) {
        const double t = p.Time - 1e9;
        if (p.Time == gapStart + 150.0) {
            EXPECT_TRUE(std::isnan(p.AscentRate));
        } else if (t > shape.GroundSeconds + 60.0 && t < shape.GroundSeconds + 2000.0) {
            EXPECT_NEAR(p.AscentRate, shape.AscentRate, 0.8) << "at " << t << " s";
        } else if (t > burst + 60.0 && p.Altitude > shape.Elevation + 500.0) {
            EXPECT_NEAR(p.AscentRate, -shape.FallRate, 0.5) << "at " << t << " s";
        }
    }
}

// The sliding sums give each row the least-squares slope of its own window, fitted directly here:
// rows every 20 s, a burst of 300 rows within three seconds (a replay), missing altitudes and a gap.
TEST(Sounding, AscentRateIsTheFitOfEachRowsWindow) {
    std::vector<TSoundingSample> rows;
    double t = 1e9;
    for (int i = 0; i < 900; ++i) {
        t += i >= 300 && i < 600 ? 0.01 : (i == 700 ? 400.0 : 20.0);
        const double z = 100.0 + 5.0 * (t - 1e9) + 15.0 * std::sin(i * 1.7);
        rows.push_back({t, i % 13 == 5 ? NoValue : z, NoValue, NoValue, NoValue});
    }
    TSounding sounding;
    for (std::size_t i = 0; i < rows.size(); i += 7)
        sounding.Append(std::span(rows).subspan(i, std::min<std::size_t>(7, rows.size() - i)));
    const auto& points = sounding.Points();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto inWindow = [&](std::size_t j) {
            return std::abs(rows[j].Time - rows[i].Time) <= AscentRateHalfWindow;
        };
        std::size_t lo = i, hi = i + 1;
        while (lo > 0 && i - lo < AscentRateMaxRows && inWindow(lo - 1))
            --lo;
        while (hi < rows.size() && hi - i <= AscentRateMaxRows && inWindow(hi))
            ++hi;
        double n = 0, st = 0, sz = 0, stt = 0, stz = 0, earliest = 1e300, latest = -1e300;
        for (std::size_t j = lo; j < hi; ++j) {
            if (std::isnan(rows[j].Altitude))
                continue;
            const double dt = rows[j].Time - rows[i].Time;
            n += 1;
            st += dt;
            sz += rows[j].Altitude;
            stt += dt * dt;
            stz += dt * rows[j].Altitude;
            earliest = std::min(earliest, dt);
            latest = std::max(latest, dt);
        }
        SCOPED_TRACE(i);
        if (n < 2 || latest - earliest < MinimumRateSpan) {
            EXPECT_TRUE(std::isnan(points[i].AscentRate));
            continue;
        }
        EXPECT_NEAR(points[i].AscentRate, (n * stz - st * sz) / (n * stt - st * st), 1e-6);
    }
}

// The launch rule walked out plainly for every candidate row: the first row from which the altitude
// gains 100 m within 120 s without sinking 20 m below it; the launch is the last row of that stretch
// within 20 m of its lowest.
long LaunchByWalkingEveryRow(const std::vector<TSoundingSample>& rows) {
    const auto known = [](const TSoundingSample& row) {
        return std::isfinite(row.Altitude) && std::isfinite(row.Time);
    };
    for (std::size_t c = 0; c < rows.size(); ++c) {
        if (!known(rows[c]))
            continue;
        double lowest = rows[c].Altitude;
        for (std::size_t i = c + 1; i < rows.size(); ++i) {
            if (!known(rows[i]))
                continue;
            if (rows[i].Time - rows[c].Time > 120.0 || rows[i].Altitude < rows[c].Altitude - 20.0)
                break;
            lowest = std::min(lowest, rows[i].Altitude);
            if (rows[i].Altitude >= rows[c].Altitude + 100.0) {
                long launch = static_cast<long>(c);
                for (std::size_t j = c; j < i; ++j)
                    if (std::isfinite(rows[j].Altitude) && rows[j].Altitude <= lowest + 20.0)
                        launch = static_cast<long>(j);
                return launch;
            }
        }
    }
    return -1;
}

// Ground waits with false starts (a gust lifting the balloon, a hand raising the sonde), gaps in
// reception and clock steps, then a climb or none: the launch found as rows arrive, one by one or
// in batches, is the one the plain rule finds in the whole flight.
TEST(Sounding, LaunchIsTheFirstSustainedClimbHoweverTheRowsArrive) {
    std::mt19937 random(7);
    for (int flight = 0; flight < 300; ++flight) {
        std::vector<TSoundingSample> rows;
        double time = 1e9;
        double altitude = 200.0;
        const int count = 20 + static_cast<int>(random() % 120);
        for (int i = 0; i < count; ++i) {
            time += std::uniform_real_distribution<double>(0.0, 25.0)(random);
            altitude +=
                std::uniform_real_distribution<double>(-15.0, random() % 4 == 0 ? 60.0 : 15.0)(random);
            TSoundingSample row;
            row.Time = random() % 15 == 0 ? NoValue : time;
            row.Altitude = random() % 10 == 0 ? NoValue : altitude;
            row.Pressure = 900.0;
            row.Temperature = 10.0;
            row.Humidity = 50.0;
            rows.push_back(row);
        }
        TSounding whole;
        whole.Append(rows);
        whole.Finish();
        TSounding arriving;
        for (std::size_t i = 0; i < rows.size();) {
            const std::size_t batch = std::min<std::size_t>(1 + random() % 4, rows.size() - i);
            arriving.Append(std::span(rows).subspan(i, batch));
            i += batch;
        }
        arriving.Finish();
        // Quality control may leave an altitude out: the rule sees what the sounding kept.
        std::vector<TSoundingSample> kept(whole.Points().begin(), whole.Points().end());
        EXPECT_EQ(whole.Summary().LaunchIndex, LaunchByWalkingEveryRow(kept)) << "flight " << flight;
        EXPECT_EQ(arriving.Summary().LaunchIndex, whole.Summary().LaunchIndex) << "flight " << flight;
    }
}

TEST(Sounding, RowByRowEqualsOneBatch) {
    const std::vector<TSoundingSample> rows = Fly(TFlightShape{});
    TSounding incremental;
    for (const TSoundingSample& row : rows)
        incremental.Append(row);
    const TSounding whole = SoundingOf(rows);
    ASSERT_EQ(incremental.Points().size(), whole.Points().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(SameValue(incremental.Points()[i].AscentRate, whole.Points()[i].AscentRate)) << i;
        EXPECT_TRUE(SameValue(incremental.Points()[i].EquivalentPotentialTemperature,
                              whole.Points()[i].EquivalentPotentialTemperature));
    }
    const TFlightSummary a = incremental.Summary();
    const TFlightSummary b = whole.Summary();
    EXPECT_EQ(a.LaunchIndex, b.LaunchIndex);
    EXPECT_EQ(a.BurstIndex, b.BurstIndex);
    EXPECT_TRUE(SameValue(a.TropopauseAltitude, b.TropopauseAltitude));
    EXPECT_TRUE(SameValue(a.LclAltitude, b.LclAltitude));
}

bool SameRow(const TSoundingPoint& a, const TSoundingPoint& b) {
    return SameValue(a.AscentRate, b.AscentRate) && SameValue(a.Temperature, b.Temperature) &&
           SameValue(a.Pressure, b.Pressure) && SameValue(a.Altitude, b.Altitude) && a.Doubtful == b.Doubtful;
}

// Two readers who took the rows at different times each find every row changed since in what
// RevisedFrom gives them: rows arriving one at a time, in bursts faster than one a second, after a
// gap, with a spike that the next row clears or confirms, and across Clear.
TEST(Sounding, RevisedFromCoversEveryChangedRow) {
    std::vector<TSoundingSample> rows = Fly(TFlightShape{.Step = 1.0});
    rows.resize(900);
    for (std::size_t i = 400; i < 500; ++i)
        rows[i].Time = rows[400].Time + 0.1 * static_cast<double>(i - 400);
    for (std::size_t i = 500; i < rows.size(); ++i)
        rows[i].Time += 300.0;
    rows[700].Temperature += 15.0;
    TSounding sounding;
    std::vector<TSoundingPoint> seenA, seenB;
    std::size_t revisionA = 0, revisionB = 0;
    const auto check = [&](std::vector<TSoundingPoint>& seen, std::size_t& revision, std::size_t at) {
        const std::size_t from = sounding.RevisedFrom(revision);
        ASSERT_LE(from, seen.size()) << at;
        for (std::size_t i = 0; i < from; ++i)
            ASSERT_TRUE(SameRow(seen[i], sounding.Points()[i])) << "row " << i << " changed unseen at " << at;
        seen = sounding.Points();
        revision = sounding.Revision();
    };
    for (std::size_t i = 0; i < rows.size();) {
        const std::size_t count = i % 7 + 1;
        sounding.Append(std::span(rows).subspan(i, std::min(count, rows.size() - i)));
        i += count;
        check(seenA, revisionA, i);
        if (i % 3 == 0)
            check(seenB, revisionB, i);
    }
    EXPECT_EQ(sounding.RevisedFrom(sounding.Revision()), sounding.Points().size());
    sounding.Clear();
    sounding.Append(rows.front());
    EXPECT_EQ(sounding.RevisedFrom(revisionA), 0u);
}

TEST(Sounding, MissingValuesStayMissing) {
    TSoundingSample full{1e9, 500.0, 10.0, 950.0, 50.0};
    TSoundingSample noHumidity{1e9 + 10, 550.0, 9.7, 944.0, NoValue};
    TSoundingSample noPressure{1e9 + 20, NoValue, 9.4, NoValue, 50.0};
    TSounding sounding;
    sounding.Append(std::vector{full, noHumidity, noPressure});
    const auto& p = sounding.Points();
    EXPECT_FALSE(std::isnan(p[0].EquivalentPotentialTemperature));
    EXPECT_TRUE(std::isnan(p[1].DewPoint));
    EXPECT_TRUE(std::isnan(p[1].MixingRatio));
    EXPECT_TRUE(std::isnan(p[1].EquivalentPotentialTemperature));
    EXPECT_FALSE(std::isnan(p[1].PotentialTemperature));
    EXPECT_FALSE(std::isnan(p[2].DewPoint));
    EXPECT_TRUE(std::isnan(p[2].PotentialTemperature));
    EXPECT_FALSE(sounding.IsAscentRow(2));
    EXPECT_EQ(sounding.Summary().FramesReceived, 3u);
}

TEST(FlightSounding, RecordsGiveSamplesWithoutErrorValues) {
    TUlvaneResult record;
    record.SetConfigString("4BR:TPUVNNNF");
    record.Time = 46000.5; // noon
    for (int channel = FirstChannel; channel <= LastChannel; ++channel)
        record.Values[channel] = 1.0;
    record.Values[record.TemperaturePrimary] = -12.5;
    record.Values[record.PressurePrimary] = 612.3;
    record.Values[record.HumidityPrimary] = ErrorValue;
    const TSoundingSample sample = SampleFromRecord(record, 4100.0);
    EXPECT_DOUBLE_EQ(sample.Time, 46000.5 * 86400.0);
    EXPECT_DOUBLE_EQ(sample.Temperature, -12.5);
    EXPECT_DOUBLE_EQ(sample.Pressure, 612.3);
    EXPECT_TRUE(std::isnan(sample.Humidity));
    // The altitude integration skipped this record, so its altitude is not its own.
    EXPECT_TRUE(std::isnan(sample.Altitude));
    record.Values[record.HumidityPrimary] = 40.0;
    EXPECT_DOUBLE_EQ(SampleFromRecord(record, 4100.0).Altitude, 4100.0);
}

} // namespace
