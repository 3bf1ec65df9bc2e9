// The simulated sonde: whole flights that decode cleanly, its broadcasts, its randomness and its errors.
#include "decoder/SondeSimulator.h"
#include "codec/CommonUtilities.h"
#include "codec/UlvaneEdu.h"
#include "decoder/Atmosphere.h"
#include "decoder/MorseCode.h"
#include "decoder/SensorFrames.h"
#include "tests/decoder/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Drives the simulator without a process or a real clock: the tests pass in the time in seconds
// and get back one transmission per call. Whole flights are keyed end to end, decoded again by the
// codec in TUlvaneResult and compared with the truth file that the simulator writes. Other tests
// check the seed, the broadcast schedule and the garbling of a weak signal. The last ones test the
// atmosphere model and the frame encoder on their own against fixed values.
constexpr double Wpm = 20.0;

// Every transmission of a flight, from switch-on to the landing, keyed back to back.
std::vector<std::string> Fly(SondeSimulator& sonde, std::size_t limit = 100000) {
    std::vector<std::string> transmissions;
    for (double t = 0.0; !sonde.Landed() && transmissions.size() < limit;) {
        transmissions.push_back(sonde.NextTransmission(t));
        t += KeyingSeconds(transmissions.back() + " ", Wpm);
    }
    return transmissions;
}

std::string Body(const std::string& transmission) {
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_GE(transmission.size(), 2u);
    EXPECT_EQ(transmission.front(), '/');
    EXPECT_EQ(transmission.back(), '/');
    return transmission.substr(1, transmission.size() - 2);
}

// The fields stand in the order of the truth file's columns, after the leading time, which
// ReadTruth reads and drops.
struct TruthRow {
    double Altitude, Pressure, Temperature, Humidity;
};

std::vector<TruthRow> ReadTruth(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line); // column titles
    std::vector<TruthRow> rows;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        double seconds = 0.0;
        TruthRow row{};
        fields >> seconds >> row.Altitude >> row.Pressure >> row.Temperature >> row.Humidity;
        rows.push_back(row);
    }
    return rows;
}

struct FlightCase {
    std::string Name;
    std::string Config;
    double Elevation;
};

// Prints the configuration, since the case's name is already part of the test's name.
void PrintTo(const FlightCase& row, std::ostream* out) {
    *out << row.Config;
}

class WholeFlightTest : public ::testing::TestWithParam<FlightCase> {};

// Each frame must decode without an error value under the configuration the sonde broadcast, and
// the primary readings must come back as the atmosphere the sonde flew through.
TEST_P(WholeFlightTest, EveryFrameDecodesToTheTrueAtmosphere) {
    TemporaryFolder folder;
    SimulatorOptions options;
    options.Config = GetParam().Config;
    options.ElevationMetres = GetParam().Elevation;
    // A fixed seed makes every run fly the same flight, so a failure can be repeated.
    options.Seed = 7;
    options.TruthFile = folder.File("truth.txt");
    SondeSimulator sonde(options);
    const std::vector<std::string> transmissions = Fly(sonde);
    ASSERT_TRUE(sonde.Landed());

    TUlvaneResult given;
    given.SetConfigString(GetParam().Config);
    TUlvaneResult broadcast;
    broadcast.SetConfigString(Body(transmissions.front()));
    EXPECT_EQ(broadcast.GetConfigString(), given.GetConfigString());
    // For example, 4BR:TPUVNNNF is broadcast as 4BR:_T_P_UVNNNF.
    EXPECT_EQ(Body(transmissions.front()), given.GetConfigString()) << "broadcast in canonical form";

    // The simulator still exists here, so its rows must have reached the file by the landing and
    // not only on destruction.
    const std::vector<TruthRow> truth = ReadTruth(options.TruthFile);
    std::size_t row = 0;
    double highest = 0.0;
    for (const std::string& transmission : transmissions) {
        TUlvaneResult record;
        // A fresh record for each transmission, set up from the broadcast as a receiver would do
        // it, so no reading can carry over from the frame before.
        record.Assign(broadcast);
        record.SetTelemetry(Body(transmission));
        // Broadcasts have no row in the truth file; counting them would shift every later
        // comparison.
        if (record.FrameKind == fkConfiguration)
            continue;
        ASSERT_EQ(record.FrameKind, fkData) << transmission;
        ASSERT_FALSE(record.HasErrorValue()) << transmission;
        // Stops the test before the index below could run past the last row.
        ASSERT_LT(row, truth.size());
        const TruthRow& expected = truth[row++];
        highest = std::max(highest, expected.Altitude);
        // Not every configuration measures everything: 4AR:TUF, for one, has no pressure channel.
        // The margin is 12.1 mbar at 1013.25 mbar and still 2.1 mbar at 11.97 mbar, where 1% alone
        // would be very tight.
        if (record.HasPressure()) {
            EXPECT_NEAR(record.GetPressure(), expected.Pressure, 2.0 + 0.01 * expected.Pressure)
                << transmission;
        }
        if (record.HasTemperature()) {
            EXPECT_NEAR(record.GetTemperature(), expected.Temperature, 1.0) << transmission;
        }
        if (record.HasHumidity()) {
            EXPECT_NEAR(record.GetHumidity(), expected.Humidity, 3.0) << transmission;
        }
    }
    // Rows left over would mean that the simulator recorded a frame it did not send.
    EXPECT_EQ(row, truth.size());
    EXPECT_GT(row, 150u) << "frames all through the flight";
    // The altitude is known only at the moments of the frames, so the highest one seen may miss
    // the peak of the flight.
    EXPECT_NEAR(highest, 30000.0, 1500.0);
    EXPECT_NEAR(truth.back().Altitude, GetParam().Elevation, 1.0);
}

// Sites above sea level check that a flight ends at its own elevation, not at zero. The lower-case
// row checks that the configuration is brought into canonical form.
INSTANTIATE_TEST_SUITE_P(Models, WholeFlightTest,
                         ::testing::Values(FlightCase{"Raw4A", "4AR:TUF", 0.0},
                                           FlightCase{"Processed4A", "4AP:PTN", 350.0},
                                           FlightCase{"Raw4B", "4BR:TPUVNNNF", 1500.0},
                                           FlightCase{"Processed4B", "4bp:t_tpuvnnf", 0.0},
                                           FlightCase{"Raw4C", "4CR:TUVPVNFFB", 120.0},
                                           FlightCase{"Processed4C", "4CP:_TPUVTVFNB", 0.0},
                                           FlightCase{"Processed6B", "6BP:TPUVCCCC", 800.0}),
                         [](const auto& test) { return test.param.Name; });

// Every type on every channel of every model, raw and processed: near the ground and high up,
// each frame decodes without an error value.
TEST(SondeSimulatorTest, EveryChannelTypeOfEveryModelDecodes) {
    for (const std::string model : {"4A", "4B", "4C", "6B"}) {
        for (const char transmission : {'R', 'P'}) {
            if (model == "6B" && transmission == 'R')
                continue;        // model 6B sends processed frames only
            TUlvaneResult probe; // tells which channels the model has and what they allow
            // One N for each channel: 9 for 4C, 3 for 4A and 8 for the others, so 4A gives
            // "4AP:NNN". The P is used for all, as 6B has no raw form.
            probe.SetConfigString(model + "P:" + std::string(model == "4C" ? 9 : model == "4A" ? 3 : 8, 'N'));
            for (int channel = FirstChannel; channel <= LastChannel; ++channel) {
                for (const char letter : std::string("VTPUFBC")) {
                    if (!probe.GetAllowedChannelTypes(channel).Contains(
                            StrToChannelType(std::string(1, letter))))
                        continue;
                    // Only the channel under test gets the letter: U on channel 2 of model 4A
                    // gives "NUN".
                    std::string letters;
                    for (int other = FirstChannel; other <= LastChannel; ++other)
                        if (probe.IsChannelAvailable(other))
                            letters += other == channel ? letter : 'N';
                    SimulatorOptions options;
                    options.Config = model + transmission + ":" + letters;
                    SondeSimulator sonde(options);
                    TUlvaneResult config;
                    config.SetConfigString(options.Config);
                    // The first four calls use up the four broadcasts after switch-on. With the
                    // default launch at 120 s, 200 s is soon after it and 6000 s is much later in
                    // the flight, and only these two are checked as data.
                    for (const double t : {0.0, 10.0, 20.0, 30.0, 200.0, 6000.0}) {
                        TUlvaneResult record;
                        record.Assign(config);
                        record.SetTelemetry(Body(sonde.NextTransmission(t)));
                        if (t > 100.0) {
                            EXPECT_EQ(record.FrameKind, fkData) << options.Config << " at " << t;
                            EXPECT_FALSE(record.HasErrorValue()) << options.Config << " at " << t;
                        }
                    }
                }
            }
        }
    }
}

TEST(SondeSimulatorTest, OneSeedGivesOneFlight) {
    SimulatorOptions options;
    options.Seed = 42;
    SondeSimulator first(options), second(options);
    options.Seed = 43;
    SondeSimulator other(options);
    // 400 transmissions are compared as text, which is enough to tell flights apart without flying
    // to the landing. The third flight must differ, or the seed would have no effect.
    const auto flight = Fly(first, 400);
    EXPECT_EQ(Fly(second, 400), flight);
    EXPECT_NE(Fly(other, 400), flight);
}

TEST(SondeSimulatorTest, BroadcastsAfterSwitchOnAndInPairsWhileOnTheGround) {
    SimulatorOptions options;
    options.GroundSeconds = 600.0;
    options.RebroadcastSeconds = 120.0;
    SondeSimulator sonde(options);
    const std::string broadcast = "/4BR:_T_P_UVNNNF/";

    std::vector<double> broadcastTimes;
    double t = 0.0;
    for (int i = 0; i < 200; ++i) {
        const std::string transmission = sonde.NextTransmission(t);
        if (transmission == broadcast)
            broadcastTimes.push_back(t);
        t += KeyingSeconds(transmission + " ", Wpm);
    }
    ASSERT_GE(broadcastTimes.size(), 8u);
    EXPECT_LT(broadcastTimes[3], 80.0) << "four broadcasts right after switch-on";
    EXPECT_LT(broadcastTimes.back(), 600.0) << "no broadcast after the launch";
    for (std::size_t i = 4; i + 1 < broadcastTimes.size(); i += 2)
        EXPECT_LT(broadcastTimes[i + 1] - broadcastTimes[i], 20.0) << "rebroadcasts come in pairs";

    sonde.Restart();
    EXPECT_EQ(sonde.NextTransmission(0.0), broadcast) << "switching on again starts over";
}

TEST(SondeSimulatorTest, WeakSignalLosesOrGarblesAboutTheGivenShare) {
    SimulatorOptions options;
    // Both sondes have the same seed and are asked at the same times, so they may differ only
    // through the error rate.
    SondeSimulator clean(options);
    options.ErrorRate = 0.05;
    SondeSimulator weak(options);
    std::size_t sent = 0, differing = 0;
    // Steps of 10 s from 0 to 2990 make the 300 transmissions that the share is divided by.
    for (double t = 0.0; t < 3000.0; t += 10.0) {
        const std::string expected = clean.NextTransmission(t);
        const std::string heard = weak.NextTransmission(t);
        sent += expected.size();
        // Errors may drop or replace characters but not add any.
        EXPECT_LE(heard.size(), expected.size());
        for (char c : heard)
            EXPECT_FALSE(MorseCodeOf(c).empty()) << "a decoder only prints Morse characters";
        // Length of the common start. If it ends before the expected text does, the transmission
        // counts once, however many characters are wrong; one that lost only its last character
        // counts too.
        std::size_t common = 0;
        while (common < heard.size() && heard[common] == expected[common])
            ++common;
        differing += common < expected.size() ? 1 : 0;
    }
    const double share = static_cast<double>(differing) / 300.0;
    // The chance of at least one hit in 20 characters is 1 - 0.95^20, about 0.64, well inside the
    // limits of 0.3 and 0.9.
    EXPECT_GT(share, 0.3) << "with 5% of about 20 characters, most transmissions are hit";
    EXPECT_LT(share, 0.9);
    // More than 5000 characters in 300 transmissions is over 16 each, which keeps the estimate
    // above valid.
    EXPECT_GT(sent, 5000u);
}

TEST(SondeSimulatorTest, RejectsABadConfigurationWithTheCodecsMessage) {
    SimulatorOptions options;
    options.Config = "4AR:TFN";
    try {
        // The constructor itself must throw; FAIL is reached only if it accepts the configuration.
        SondeSimulator sonde(options);
        FAIL();
    } catch (const EUlvaneConfigStringError& error) {
        EXPECT_STREQ(error.what(), "Channel type F is not valid for model 4A, channel 2");
    }
}

struct AtmosphereCase {
    double Altitude, Kelvin, Mbar;
};

TEST(AtmosphereTest, FollowsTheStandardTables) {
    for (const AtmosphereCase& row : std::vector<AtmosphereCase>{{0, 288.15, 1013.25},
                                                                 {5000, 255.68, 540.48},
                                                                 {11000, 216.77, 226.99},
                                                                 {20000, 216.65, 55.293},
                                                                 {30000, 226.51, 11.970},
                                                                 {40000, 250.35, 2.871}}) {
        const AtmosphereState state = StandardAtmosphere(row.Altitude);
        EXPECT_NEAR(state.TemperatureKelvin, row.Kelvin, 0.02) << row.Altitude;
        // The margin is relative because pressure falls from 1013 to under 3 mbar over the table.
        EXPECT_NEAR(state.PressureMbar, row.Mbar, row.Mbar * 0.001) << row.Altitude;
    }
}

struct FrameCase {
    std::string Name, Config;
    // Channel number, counted from 1, and the reading in physical units; channels marked N are not
    // listed.
    std::vector<std::pair<int, double>> Readings;
    std::string Frame;
};

void PrintTo(const FrameCase& row, std::ostream* out) {
    *out << row.Name;
}

class SensorFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SensorFrameTest, EncodesReadingsAsTheSondeSendsThem) {
    TUlvaneResult config;
    config.SetConfigString(GetParam().Config);
    TChannelArray<double> readings;
    for (const auto& [channel, value] : GetParam().Readings)
        readings[channel] = value;
    EXPECT_EQ(EncodeDataFrame(config, readings), GetParam().Frame);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SensorFrameTest,
    ::testing::Values(
        // The counts of the worked example come back from the values they decode to.
        FrameCase{"RawCountsRound",
                  "4BR:TPUVNNNF",
                  {{1, -15.484}, {2, 1138.669}, {3, 39.594}, {4, 0.9765625}, {8, 8000}},
                  "1A23FF1900C81F40"},
        // Sea-level pressure is beyond the 4.096 V input of model 4C's first channels: it clips.
        FrameCase{"RawCountsClipToTheConverter", "4CR:PVNNNNNNN", {{1, 1013.25}, {2, -1.0}}, "FFF000"},
        FrameCase{
            "RawByteAndFrequencyClip", "4CR:NNNNNNFFB", {{8, 70000}, {9, 1234}, {10, 300}}, "FFFF04D2FF"},
        FrameCase{"ProcessedUnits",
                  "4BP:TPUVNNNF",
                  {{1, -15.25}, {2, 1013.25}, {3, 45}, {4, 3.3}, {8, 8000}},
                  "-15.2,1013.2,45.0,3300,8000"},
        FrameCase{"ProcessedKelvinOn6B", "6BP:TNNNNNNC", {{1, 19.85}, {8, 12}}, "293.0,12"}),
    [](const auto& test) { return test.param.Name; });

} // namespace
