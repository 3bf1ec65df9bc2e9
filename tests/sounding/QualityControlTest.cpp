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
        {"small temperature spike", [](auto& r) { r[30].Temperature += 0.95; }, {{30, DoubtfulTemperature}}},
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

// Marks that are settled two rows late: a temperature spike that only the curve through the rows
// around it shows, and two wrong pressures in a row with the same change (their altitudes with them) that the
// row after them shows. The flight state takes a row only once the two rows after it are there, so
// the wrong altitudes never joined the ascent.
TEST(QualityControl, MarksTwoRowsLateAndTheFlightStateWaits) {
    std::vector<TSoundingSample> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(Climb(i));
    for (std::size_t i : {20u, 21u}) {
        rows[i].Pressure -= 40.0;
        rows[i].Altitude += 400.0;
    }
    rows[30].Temperature += 0.95;
    TSounding sounding;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t revision = sounding.Revision();
        sounding.Append(std::span(rows).subspan(i, 1));
        EXPECT_EQ(sounding.SettledRows(), i < 1 ? 0 : i - 1) << i;
        if (i == 22 || i == 32) {
            EXPECT_LE(sounding.RevisedFrom(revision), i - 2) << i;
        }
        if (i >= 32) {
            EXPECT_EQ(sounding.Points()[30].Doubtful, DoubtfulTemperature) << i;
        }
    }
    const std::vector<TSoundingPoint>& points = sounding.Points();
    EXPECT_EQ(points[20].Doubtful, DoubtfulPressure);
    EXPECT_EQ(points[21].Doubtful, DoubtfulPressure);
    EXPECT_TRUE(std::isnan(points[30].DewPoint));
    EXPECT_FALSE(sounding.IsAscentRow(20));
    EXPECT_FALSE(sounding.IsAscentRow(21));
    EXPECT_TRUE(sounding.IsAscentRow(22));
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
