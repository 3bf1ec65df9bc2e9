// A whole simulated flight through the sonde's frames, the codec and the altitude integration:
// the summary must find the standard atmosphere the sonde flew through.
#include "codec/UlvaneEdu.h"
#include "datafile/DataFile.h"
#include "decoder/MorseCode.h"
#include "decoder/SondeSimulator.h"
#include "sounding/FlightSounding.h"
#include "tests/datafile/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

constexpr double Wpm = 20.0;
constexpr double Elevation = 350.0;
// The isothermal layer of the 1976 standard atmosphere starts at 11 km geopotential, which is
// 11,019 m geometric.
constexpr double TrueTropopause = 11019.0;
constexpr double TrueLapseRate = 6.5;
// Noon on a day in 2026, in the days-since-1899 time of the records.
constexpr double LaunchDay = 46000.5;

// The frames as a receiver would record them, next to the burst read from the simulator's own
// truth file. Config is kept because the saved-file test needs it for the header.
struct TSimulatedFlight {
    TUlvaneResult Config;
    TUlvaneResultList Records;
    double TrueBurstAltitude = 0.0;
    double TrueBurstSeconds = 0.0;
};

TSimulatedFlight Simulate(const std::string& truthPath) {
    SimulatorOptions options;
    options.Config = "4BR:TPUVNNNF";
    options.ElevationMetres = Elevation;
    options.Seed = 11;
    options.TruthFile = truthPath;
    SondeSimulator sonde(options);
    TSimulatedFlight flight;
    flight.Config.SetConfigString(options.Config);
    for (double t = 0.0; !sonde.Landed();) {
        const std::string transmission = sonde.NextTransmission(t);
        auto record = std::make_unique<TUlvaneResult>();
        record->Assign(flight.Config);
        record->SetTelemetry(transmission.substr(1, transmission.size() - 2));
        record->Time = LaunchDay + t / 86400.0;
        if (record->FrameKind == fkData)
            flight.Records.push_back(std::move(record));
        t += KeyingSeconds(transmission + " ", Wpm);
    }
    std::ifstream truth(truthPath);
    std::string line;
    std::getline(truth, line);
    while (std::getline(truth, line)) {
        std::istringstream fields(line);
        double seconds = 0.0, altitude = 0.0;
        fields >> seconds >> altitude;
        if (altitude > flight.TrueBurstAltitude) {
            flight.TrueBurstAltitude = altitude;
            flight.TrueBurstSeconds = seconds;
        }
    }
    return flight;
}

// The flight is simulated once for the whole suite, so tests may only read it; a change made by
// one would reach the others.
class SimulatedFlight : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder must exist before Simulate, which writes the truth file into it. Teardown
        // goes in reverse.
        Folder = std::make_unique<TTempFolder>();
        Flight = std::make_unique<TSimulatedFlight>(Simulate(Folder->File("truth.txt")));
    }
    static void TearDownTestSuite() {
        Flight.reset();
        Folder.reset();
    }
    static std::unique_ptr<TTempFolder> Folder;
    static std::unique_ptr<TSimulatedFlight> Flight;
};

std::unique_ptr<TTempFolder> SimulatedFlight::Folder;
std::unique_ptr<TSimulatedFlight> SimulatedFlight::Flight;

// The live sounding, fed a few frames per tick as the capture would.
TLiveSounding Capture(const TUlvaneResultList& records) {
    TLiveSounding live;
    live.Reset(Elevation);
    for (std::size_t i = 0; i < records.size(); i += 3) {
        TUlvaneResultList tick;
        // The bound keeps the last tick within the list: of 10 records, it holds only the one at
        // index 9.
        for (std::size_t j = i; j < std::min(records.size(), i + 3); ++j) {
            // Each tick gets copies, since the records belong to the shared flight and are used
            // again by other tests.
            tick.push_back(std::make_unique<TUlvaneResult>());
            tick.back()->Assign(*records[j]);
        }
        live.Append(tick);
    }
    return live;
}

TEST_F(SimulatedFlight, SummaryMatchesTheTruth) {
    const TLiveSounding live = Capture(Flight->Records);
    const TFlightSummary s = live.Sounding().Summary();
    std::cout << "tropopause " << s.TropopauseAltitude << " m (" << s.TropopausePressure << " hPa), burst "
              << s.BurstAltitude << " m (truth " << Flight->TrueBurstAltitude << "), lapse "
              << s.MeanLapseRate << " K/km, launch " << (s.LaunchTime / 86400.0 - LaunchDay) * 86400.0
              << " s, ascent " << s.MeanAscentRate << " m/s, frames " << s.FramesReceived << ", LCL "
              << s.LclAltitude << " m\n";
    // Every data frame must be counted, including those sent on the ground and during the fall.
    EXPECT_EQ(s.FramesReceived, Flight->Records.size());
    EXPECT_NEAR(s.TropopauseAltitude, TrueTropopause, 300.0);
    EXPECT_NEAR(s.TropopauseTemperature, -56.5, 1.0);
    EXPECT_NEAR(s.MeanLapseRate, TrueLapseRate, 0.3);
    // A negative index means that no burst was found, and the burst checks below would then have
    // nothing to compare.
    ASSERT_GE(s.BurstIndex, 0);
    // The altitude comes from pressure by the hypsometric equation, so it can differ from the
    // simulator's geometric altitude by a few tenths of a percent at 30 km.
    EXPECT_NEAR(s.BurstAltitude, Flight->TrueBurstAltitude, 0.01 * Flight->TrueBurstAltitude);
    // Summary times are in seconds and LaunchDay in days, so this converts to days, takes off the
    // start and returns to seconds since switch-on.
    EXPECT_NEAR((s.BurstTime / 86400.0 - LaunchDay) * 86400.0, Flight->TrueBurstSeconds, 60.0);
    // The sonde waits 120 s on the ground after switch-on.
    EXPECT_NEAR((s.LaunchTime / 86400.0 - LaunchDay) * 86400.0, 120.0, 45.0);
    EXPECT_NEAR(s.MeanAscentRate, 5.0, 0.3);
    EXPECT_NEAR(s.MinTemperature, -56.5, 0.5);
    EXPECT_GT(s.LclAltitude, Elevation);
}

TEST_F(SimulatedFlight, SavedFileGivesTheLiveSounding) {
    const std::string path = Folder->File("flight.txt");
    WriteDataFileHeader(path, Flight->Config, Elevation);
    {
        // Append mode keeps the header just written, and binary mode keeps "\r\n" from being
        // altered on Windows. The enclosing block closes the stream, so all rows are on disk
        // before the load.
        std::ofstream out(path, std::ios::app | std::ios::binary);
        for (const auto& record : Flight->Records)
            out << record->GetDataLine() << "\r\n";
    }
    const TLoadedSounding loaded = LoadSoundingFile(path);
    ASSERT_EQ(loaded.File.Outcome, TLoadOutcome::Loaded);
    const TLiveSounding live = Capture(Flight->Records);
    const auto& a = loaded.Sounding.Points();
    const auto& b = live.Sounding().Points();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(loaded.File.Rows.size(), a.size());
    // The file stores one decimal of each reading, so the values agree to that.
    for (std::size_t i = 0; i < a.size(); i += 7) {
        EXPECT_NEAR(a[i].Time, b[i].Time, 0.01) << i;
        // Rounding to one decimal moves a value by at most 0.05; the extra 0.001 leaves room for
        // floating-point error.
        EXPECT_NEAR(a[i].Pressure, b[i].Pressure, 0.051) << i;
        // Altitude follows from pressure, so rounding weighs more the thinner the air: near 12
        // hPa, an error of 0.05 hPa is worth about 28 m.
        EXPECT_NEAR(a[i].Altitude, b[i].Altitude, 30.0) << i;
    }
    // Rounding in the file must not move the burst to a neighbouring row.
    EXPECT_EQ(loaded.Sounding.Summary().BurstIndex, live.Sounding().Summary().BurstIndex);
}

// A file that opens but has an unreadable configuration is reported through Outcome, with no rows;
// a file that is missing throws instead. Callers have to handle both.
TEST(SavedSounding, CorruptFileGivesTheLoaderOutcomeAndNoRows) {
    TTempFolder folder;
    const std::string path = folder.File("bad.txt");
    std::ofstream(path)
        << "Ulvane data\t4B\r\nConfiguration\tnonsense\r\nLaunch Elevation (m):\t0\r\nTime\r\n1\t2\r\n";
    const TLoadedSounding loaded = LoadSoundingFile(path);
    EXPECT_EQ(loaded.File.Outcome, TLoadOutcome::CorruptConfiguration);
    EXPECT_TRUE(loaded.Sounding.Points().empty());
    EXPECT_THROW(LoadSoundingFile(folder.File("missing.txt")), EDataFileError);
}

} // namespace
