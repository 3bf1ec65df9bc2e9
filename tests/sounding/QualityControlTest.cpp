// Quality control: the trend check's cases, and its hit and false-mark rates on simulated flights
// whose frames had one or two hex digits changed, as a frame the decoder misheard arrives.
#include "codec/UlvaneEdu.h"
#include "decoder/MorseCode.h"
#include "decoder/SondeSimulator.h"
#include "sounding/FlightSounding.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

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
        // A real step: the rows after it carry on from it, so it is not in doubt.
        {"humidity steps into a cloud",
         [](auto& r) {
             for (std::size_t i = 25; i < r.size(); ++i)
                 r[i].Humidity += 30.0;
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

// ---- The figures on simulated flights ----

constexpr double Wpm = 20.0;
constexpr const char* Config = "4BR:TPUVNNNF";
// The share of frames given wrong digits.
constexpr double WrongFrameShare = 0.05;

double KeyingSeconds(const std::string& text) {
    double units = 4.0;
    for (char c : text)
        units += MorseUnitsOf(c);
    return units * DotSeconds(Wpm);
}

// How far noise alone moves a value of this configuration between two frames: three deviations of
// the simulator's sensor noise and one count of the 10-bit transmission (0.42 K, 1.24 mbar, 0.17 %RH),
// since a reading rounded to counts flickers by one.
double Noise(int value, double pressure) {
    constexpr double Step[] = {0.42, 1.24, 0.167};
    const double sensor = value == 0 ? 0.1 : value == 1 ? 0.001 * pressure : 0.5;
    return 3.0 * sensor + Step[value];
}

std::array<double, 3> Values(const TSoundingSample& s) {
    return {s.Temperature, s.Pressure, s.Humidity};
}

struct TFigures {
    // Per multiple of the noise that an error moved a value by: errors and how many were marked.
    std::array<long, 4> Errors{};
    std::array<long, 4> Marked{};
    long GoodRows = 0;
    long GoodRowsMarked = 0;
};
constexpr std::array<double, 4> Multiples = {1.0, 1.5, 2.0, 3.0};

void Fly(std::uint64_t seed, TFigures& figures) {
    SimulatorOptions options;
    options.Config = Config;
    options.ElevationMetres = 150.0;
    options.Seed = seed;
    SondeSimulator sonde(options);
    TUlvaneResult config;
    config.SetConfigString(Config);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const std::string hex = "0123456789ABCDEF";
    TLiveSounding live;
    live.Reset(options.ElevationMetres);
    std::vector<TSoundingSample> truth;
    std::vector<bool> wrong;
    for (double t = 0.0; !sonde.Landed();) {
        const std::string transmission = sonde.NextTransmission(t);
        t += KeyingSeconds(transmission);
        std::string frame = transmission.substr(1, transmission.size() - 2);
        auto clean = std::make_unique<TUlvaneResult>();
        clean->Assign(config);
        clean->SetTelemetry(frame);
        if (clean->FrameKind != fkData)
            continue;
        const bool corrupt = uniform(random) < WrongFrameShare;
        if (corrupt) {
            const int digits = uniform(random) < 0.5 ? 1 : 2;
            for (int d = 0; d < digits; ++d) {
                const auto at = static_cast<std::size_t>(uniform(random) * static_cast<double>(frame.size()));
                char other = frame[at];
                while (other == frame[at])
                    other = hex[static_cast<std::size_t>(uniform(random) * 16.0)];
                frame[at] = other;
            }
        }
        TUlvaneResultList tick;
        tick.push_back(std::make_unique<TUlvaneResult>());
        tick.back()->Assign(config);
        tick.back()->SetTelemetry(frame);
        tick.back()->Time = 46000.5 + t / 86400.0;
        // A frame the codec refuses, or whose values it calls "Error", makes no row of doubt.
        if (tick.back()->FrameKind != fkData || tick.back()->HasErrorValue())
            continue;
        truth.push_back(SampleFromRecord(*clean, 0.0));
        wrong.push_back(corrupt);
        live.Append(tick);
    }
    const auto& points = live.Sounding().Points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::array<double, 3> received = Values(points[i].Received);
        const std::array<double, 3> real = Values(truth[i]);
        if (!wrong[i]) {
            ++figures.GoodRows;
            figures.GoodRowsMarked += points[i].Doubtful != 0 ? 1 : 0;
            continue;
        }
        for (int v = 0; v < 3; ++v) {
            const double moved =
                std::abs(received[static_cast<std::size_t>(v)] - real[static_cast<std::size_t>(v)]);
            const bool marked = (points[i].Doubtful & (1 << v)) != 0;
            for (std::size_t m = 0; m < Multiples.size(); ++m)
                if (moved > Multiples[m] * Noise(v, real[1])) {
                    ++figures.Errors[m];
                    figures.Marked[m] += marked ? 1 : 0;
                }
        }
    }
}

TEST(QualityControl, MarksWrongDigitsOnSimulatedFlights) {
    TFigures figures;
    for (std::uint64_t seed = 1; seed <= 30; ++seed)
        Fly(seed, figures);
    for (std::size_t m = 0; m < Multiples.size(); ++m)
        std::cout << "errors over " << Multiples[m] << " x noise: " << figures.Marked[m] << " of "
                  << figures.Errors[m] << " marked ("
                  << 100.0 * static_cast<double>(figures.Marked[m]) / static_cast<double>(figures.Errors[m])
                  << " %)\n";
    const double falseShare =
        static_cast<double>(figures.GoodRowsMarked) / static_cast<double>(figures.GoodRows);
    std::cout << "good rows marked: " << figures.GoodRowsMarked << " of " << figures.GoodRows << " ("
              << 100.0 * falseShare << " %)\n";
    // Errors within one and a half times the noise band can pass for noise; those beyond are nearly
    // all marked.
    EXPECT_GE(static_cast<double>(figures.Marked[1]), 0.95 * static_cast<double>(figures.Errors[1]));
    EXPECT_GE(static_cast<double>(figures.Marked[0]), 0.90 * static_cast<double>(figures.Errors[0]));
    EXPECT_LT(falseShare, 0.005);
}

} // namespace
