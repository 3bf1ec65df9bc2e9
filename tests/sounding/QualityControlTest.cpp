// Quality control: the trend check's cases, and its hit and false-mark rates on simulated flights
// whose frames had one or two hex digits changed, as a frame the decoder misheard arrives.
#include "WrongDigitFlights.h"
#include "codec/UlvaneEdu.h"
#include "sounding/FlightSounding.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <span>

namespace {

// A row every 20 s climbing at 5 m/s through a 6.5 K/km troposphere, after a minute on the ground.
TSoundingSample Climb(int i) {
    const double t = 20.0 * i;
    const double z = 100.0 + 5.0 * std::max(0.0, t - 60.0);
    return {4e9 + t, z, 15.0 - 0.0065 * z, 1013.25 * std::exp(-z / 8000.0), 60.0 + 0.001 * z};
}

// The values as frames carry them, in counts of a 10-bit transmission.
TSoundingSample InCounts(TSoundingSample s) {
    const auto counted = [](double value, double count) { return count * std::round(value / count); };
    s.Temperature = counted(s.Temperature, 0.42);
    s.Pressure = counted(s.Pressure, 1.24);
    s.Humidity = counted(s.Humidity, 0.167);
    return s;
}

std::vector<std::uint8_t> Flags(const std::vector<TSoundingSample>& rows) {
    TSounding sounding;
    sounding.Append(rows);
    std::vector<std::uint8_t> flags;
    for (const TSoundingPoint& point : sounding.Points())
        flags.push_back(point.Doubtful);
    return flags;
}

TEST(QualityControl, MarksSpikesPerValueAndAcceptsWhatCarriesOn) {
    struct TCase {
        const char* Name;
        std::function<void(std::vector<TSoundingSample>&)> Change;
        std::vector<std::pair<int, std::uint8_t>> Marked;
    };
    const std::vector<TCase> cases = {
        {"clean climb with its launch", [](auto&) {}, {}},
        {"temperature spike", [](auto& r) { r[20].Temperature += 3.0; }, {{20, DoubtfulTemperature}}},
        {"pressure rising during the ascent",
         [](auto& r) { r[20].Pressure += 15.0; },
         {{20, DoubtfulPressure}}},
        // Within what the climb's bending trend allows ahead, far off the line between its neighbours.
        {"small pressure spike on a steep climb",
         [](auto& r) { r[20].Pressure -= 6.0; },
         {{20, DoubtfulPressure}}},
        {"humidity and temperature of one frame",
         [](auto& r) {
             r[30].Humidity = 12.0;
             r[30].Temperature -= 6.0;
         },
         {{30, DoubtfulTemperature | DoubtfulHumidity}}},
        {"two wrong frames in a row",
         [](auto& r) {
             r[20].Pressure -= 40.0;
             r[21].Pressure += 30.0;
         },
         {{20, DoubtfulPressure}, {21, DoubtfulPressure}}},
        // Each alone carries on from the other; the row after them returns to the trend.
        {"two wrong frames in a row with the same change",
         [](auto& r) {
             r[20].Pressure -= 40.0;
             r[21].Pressure -= 40.0;
             r[40].Temperature += 5.0;
             r[41].Temperature += 5.0;
         },
         {{20, DoubtfulPressure},
          {21, DoubtfulPressure},
          {40, DoubtfulTemperature},
          {41, DoubtfulTemperature}}},
        // Within the bands of the trend and of the line between its neighbours, off the curve
        // through the rows around it.
        {"small humidity spike", [](auto& r) { r[30].Humidity += 2.3; }, {{30, DoubtfulHumidity}}},
        // Its own change must not widen the band it is judged by.
        {"wrong value in the first rows", [](auto& r) { r[1].Pressure -= 300.0; }, {{1, DoubtfulPressure}}},
        // A real step: the rows after it carry on from it, so it is not in doubt.
        {"humidity steps into a cloud",
         [](auto& r) {
             for (std::size_t i = 25; i < r.size(); ++i)
                 r[i].Humidity += 30.0;
         },
         {}},
        // Small steps too: the row before a step is level with the rows before it.
        {"humidity steps by a little",
         [](auto& r) {
             for (std::size_t i = 25; i < r.size(); ++i)
                 r[i].Humidity += 3.0;
         },
         {}},
        {"temperature inversion",
         [](auto& r) {
             for (std::size_t i = 35; i < r.size(); ++i)
                 r[i].Temperature += 2.0;
         },
         {}},
        {"beyond physics", [](auto& r) { r[5].Humidity = 140.0; }, {{5, DoubtfulHumidity}}},
        {"missing values are not doubtful", [](auto& r) { r[20].Temperature = NoValue; }, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TSoundingSample> rows;
        for (int i = 0; i < 60; ++i)
            rows.push_back(Climb(i));
        c.Change(rows);
        std::vector<std::uint8_t> expected(rows.size(), 0);
        for (const auto& [row, flags] : c.Marked)
            expected[static_cast<std::size_t>(row)] = flags;
        EXPECT_EQ(Flags(rows), expected);
    }
}

// A spike of three counts that only the rows on both sides show is marked once the second row after
// it is there;
// the flight state takes a row only then, so the doubtful pressure never joined the ascent.
TEST(QualityControl, MarksTwoRowsLateAndTheFlightStateWaits) {
    std::vector<TSoundingSample> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(InCounts(Climb(i)));
    rows[30].Pressure += 3.0 * 1.24;
    TSounding sounding;
    std::size_t revision = 0;
    for (std::size_t i = 0; i <= 32; ++i) {
        if (i == 32)
            revision = sounding.Revision();
        sounding.Append(std::span(rows).subspan(i, 1));
        EXPECT_EQ(sounding.SettledRows(), i < 1 ? 0 : i - 1) << i;
        if (i >= 30) {
            EXPECT_EQ(sounding.Points()[30].Doubtful, i == 32 ? DoubtfulPressure : 0) << i;
        }
    }
    EXPECT_LE(sounding.RevisedFrom(revision), 30u);
    EXPECT_TRUE(std::isnan(sounding.Points()[30].Altitude));
    EXPECT_FALSE(sounding.IsAscentRow(30));
    EXPECT_TRUE(sounding.IsAscentRow(29));
}

TEST(QualityControl, DoubtfulValuesStayOutOfDerivedValuesAndTheAscent) {
    std::vector<TSoundingSample> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back(Climb(i));
    rows[40].Pressure += 50.0;
    rows[40].Altitude -= 450.0;
    rows[41].Temperature = 30.0;
    TSounding sounding;
    sounding.Append(rows);
    sounding.Finish();
    const TSoundingPoint& wrongPressure = sounding.Points()[40];
    EXPECT_TRUE(std::isnan(wrongPressure.Pressure));
    EXPECT_TRUE(std::isnan(wrongPressure.Altitude));
    EXPECT_TRUE(std::isnan(wrongPressure.PotentialTemperature));
    EXPECT_DOUBLE_EQ(wrongPressure.Received.Pressure, rows[40].Pressure);
    EXPECT_FALSE(sounding.IsAscentRow(40));
    const TSoundingPoint& wrongTemperature = sounding.Points()[41];
    EXPECT_TRUE(std::isnan(wrongTemperature.DewPoint));
    EXPECT_DOUBLE_EQ(wrongTemperature.Received.Temperature, 30.0);
    EXPECT_NEAR(sounding.Summary().MinTemperature, rows.back().Temperature, 1e-9);
    EXPECT_EQ(DoubtfulValueNames(DoubtfulTemperature | DoubtfulHumidity), "temperature, humidity");
}

TEST(QualityControl, GridColumnsOfDoubtfulValues) {
    TUlvaneResult config;
    config.SetConfigString("4BR:TPUVNNNF"); // time, T, P, U, V, F, altitude
    EXPECT_EQ(DoubtfulColumns(config, DoubtfulPressure), (std::vector<int>{2, 6}));
    EXPECT_EQ(DoubtfulColumns(config, DoubtfulTemperature | DoubtfulHumidity), (std::vector<int>{1, 3}));
    EXPECT_TRUE(DoubtfulColumns(config, 0).empty());
}

// On simulated flights with wrong digits (seeds other than these give the figures in the guide,
// from bench/sounding/QualityFigures).
TEST(QualityControl, MarksWrongDigitsOnSimulatedFlights) {
    TWrongDigitFigures figures;
    for (std::uint64_t seed = 1; seed <= 30; ++seed)
        FlyWithWrongDigits(seed, figures);
    std::cout << figures.Table();
    // Errors within one and a half times the noise can pass for noise now and then; those beyond are
    // nearly all marked.
    EXPECT_GE(figures.MarkedShare(0), 0.95);
    EXPECT_GE(figures.MarkedShare(1), 0.98);
    EXPECT_LT(figures.GoodRowsMarkedShare(), 0.005);
}

} // namespace
