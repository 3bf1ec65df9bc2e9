// The capture engine: what a tick takes in each mode, the file and rows of a flight, write failures,
// the warnings and the shared page's feed.
#include "capture/CaptureEngine.h"

#include "codec/CommonUtilities.h"
#include "datafile/DataFile.h"
#include "flight/InFlightStart.h"
#include "tests/datafile/TempFolder.h"
#include "tests/reception/ExchangeDouble.h"
#include "web/FlightFeed.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const std::string Config = "4BR:TPUVNNNF";
const std::string DataFrame = "1A23FF1900C81F40";
// Differs from DataFrame only in its third byte, E0 instead of FF. Sent straight after DataFrame,
// it must give a higher altitude than that row, which the altitude checks below depend on.
const std::string LowerPressureFrame = "1A23E01900C81F40";

// Queues the text for the next Tick, one symbol per character. The cast through unsigned char
// keeps a character above 127 from widening to a negative symbol.
void Receive(const std::string& text) {
    std::vector<std::int32_t> symbols;
    for (char c : text)
        symbols.push_back(static_cast<unsigned char>(c));
    ExchangeDoubleQueue(symbols.data(), static_cast<std::int32_t>(symbols.size()));
}

// getline removes only the LF, so a line that ends in CR LF keeps its "\r", and the header checks
// below include it. A file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class CaptureEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ExchangeDoubleReset(1);
        FlightConfig.SetConfigString(Config);
    }

    // An engine reading from the exchange double, set to a launch elevation of 150 m but with no
    // capture started. A test passes its own write function to make the data file fail.
    std::unique_ptr<TCaptureEngine> Engine(const TWriteFunction& write = ::write) {
        auto engine =
            std::make_unique<TCaptureEngine>(std::make_unique<TUlvaneReceiver>(EXCHANGE_DOUBLE_PATH), write);
        engine->ConfigureFlight(FlightConfig, 150.0);
        return engine;
    }

    TTempFolder Folder;
    TUlvaneResult FlightConfig;
};

TEST_F(CaptureEngineTest, WithoutAFlightATickReadsTheDecoderButCapturesNothing) {
    const auto engine = Engine();
    Receive("/4BR:TPUVNNNF/ /" + DataFrame + "/ /4CR:TPUVNNNNNN/");
    const TCaptureTick tick = engine->Tick(10.0);
    // The spaces between the frames are gone from the text: "/ /" comes out as "//".
    EXPECT_EQ(tick.Text, "/4BR:TPUVNNNF//" + DataFrame + "//4CR:TPUVNNNNNN/");
    EXPECT_TRUE(tick.DataFrames.empty());
    EXPECT_TRUE(tick.Rows.empty());
    EXPECT_TRUE(engine->Sounding().Points().empty());
    // Fatal on null, because the next line dereferences the pointer. Both configuration frames
    // came in one tick, so the earlier must be the previous one and the later the last.
    ASSERT_NE(engine->PrevConfigFrame(), nullptr);
    EXPECT_EQ(engine->PrevConfigFrame()->RawData, "4BR:TPUVNNNF");
    EXPECT_EQ(engine->LastConfigFrame()->RawData, "4CR:TPUVNNNNNN");
    engine->ForgetConfigFrames();
    EXPECT_EQ(engine->LastConfigFrame(), nullptr);
}

TEST_F(CaptureEngineTest, CapturesIntoOneFileAcrossPauseAndResumeUntilCleared) {
    const auto engine = Engine();
    const std::string path = Folder.File("flight.txt");
    EXPECT_EQ(engine->StartCapture(path, 0.0), "");
    EXPECT_EQ(engine->Mode(), TCaptureMode::Capturing);

    // Neighbouring frames share one slash, so "/A/B/" must still count as two frames.
    Receive("/" + DataFrame + "/" + LowerPressureFrame + "/");
    const TCaptureTick first = engine->Tick(1.0);
    ASSERT_EQ(first.DataFrames.size(), 2u);
    ASSERT_EQ(first.Rows.size(), 2u);
    // The first pressure is tied to the launch elevation, 150 m, whatever its value; the lower
    // pressure after it then gives a climb. Altitude() follows the newest row.
    EXPECT_EQ(first.Rows[0].LastCell(), AltitudeToStr(150.0));
    EXPECT_GT(engine->Altitude(), 150.0);
    EXPECT_EQ(first.Rows[1].LastCell(), AltitudeToStr(engine->Altitude()));

    engine->Pause();
    Receive("/" + DataFrame + "/");
    // This tick takes in the frame that arrived during the pause without capturing it, so the tick
    // after Resume yields one frame and not two.
    EXPECT_TRUE(engine->Tick(2.0).DataFrames.empty());
    engine->Resume(3.0);
    Receive("/" + DataFrame + "/");
    EXPECT_EQ(engine->Tick(4.0).DataFrames.size(), 1u);

    const std::vector<std::string> lines = Lines(path);
    // Four header lines, then two rows from before the pause and one from after it. Resume adds no
    // second header.
    ASSERT_EQ(lines.size(), 4u + 3u);
    EXPECT_EQ(lines[0].rfind("Ulvane data", 0), 0u);
    EXPECT_EQ(engine->FramesCaptured(), 3u);
    EXPECT_EQ(engine->Sounding().Points().size(), 3u);

    engine->Clear();
    EXPECT_EQ(engine->Mode(), TCaptureMode::NoFlight);
    EXPECT_EQ(engine->Altitude(), 150.0);
    EXPECT_TRUE(engine->Sounding().Points().empty());
    Receive("/" + DataFrame + "/");
    EXPECT_TRUE(engine->Tick(5.0).DataFrames.empty());
    // Clear ends the flight in memory but leaves the file as it was, and the frame received
    // afterwards adds no line: still 4 + 3.
    EXPECT_EQ(Lines(path).size(), 7u);
}

TEST_F(CaptureEngineTest, RowsStayWhenTheDiskFailsAndTheWaitingLinesFollowOnRecovery) {
    bool full = false;
    // Captures the flag by reference, so the test can fill and empty the disk after the engine is
    // built. Returning -1 with errno set to ENOSPC is how write itself reports a full disk.
    const auto engine = Engine([&full](int fd, const char* data, std::size_t size) -> ssize_t {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    });
    const std::string path = Folder.File("flight.txt");
    engine->StartCapture(path, 0.0);
    // Set only after StartCapture, so the four header lines are already in the file and the row is
    // the first write to fail.
    full = true;
    Receive("/" + DataFrame + "/");
    const TCaptureTick failed = engine->Tick(1.0);
    EXPECT_EQ(failed.Append.Status, TAppendStatus::FailureBegan);
    EXPECT_EQ(failed.Rows.size(), 1u);
    EXPECT_EQ(engine->DataWriter().WaitingCount(), 1u);

    // Stopped, a tick without frames still writes what waits.
    engine->Pause();
    full = false;
    EXPECT_EQ(engine->Tick(2.0).Append.Status, TAppendStatus::Recovered);
    EXPECT_EQ(engine->DataWriter().WaitingCount(), 0u);
    // The four header lines and the one row that waited, written once.
    EXPECT_EQ(Lines(path).size(), 5u);
}

TEST_F(CaptureEngineTest, WarnsOfADifferentBroadcastAndOfSilenceWhileCapturing) {
    const auto engine = Engine();
    Receive("/4AR:TUF/");
    engine->Tick(0.0);
    // The broadcast already differs from the configured 4BR:TPUVNNNF, but without a flight there
    // is nothing to warn about.
    EXPECT_EQ(engine->WarningText(0.0), "");
    engine->StartCapture(Folder.File("flight.txt"), 0.0);
    Receive("/4AR:TUF/");
    engine->Tick(1.0);
    EXPECT_NE(engine->WarningText(1.0).find("The sonde broadcasts configuration"), std::string::npos);
    // The matching configuration withdraws the warning, and as a frame it also restarts the
    // silence count at 2.0 s.
    Receive("/4BR:TPUVNNNF/");
    engine->Tick(2.0);
    // 61 - 2 = 59 s of silence is still accepted; at 62 the full 60 s are reached and the warning
    // appears. The text depends on the time passed in, with no tick needed between.
    EXPECT_EQ(engine->WarningText(61.0), "");
    EXPECT_EQ(engine->WarningText(62.0), "No frame has arrived for 1 minute.");
    engine->Pause();
    EXPECT_EQ(engine->WarningText(500.0), "");
}

// The test frame's 1138.7 mbar is far from the 995 mbar of the ground at 150 m.
TEST_F(CaptureEngineTest, FirstPressureFarFromTheGroundsWarnsOrStartsTheAltitudesInFlight) {
    const std::string ground = Folder.File("ground.txt");
    auto engine = Engine();
    engine->StartCapture(ground, 0.0);
    Receive("/" + DataFrame + "/");
    const TCaptureTick onGround = engine->Tick(1.0);
    ASSERT_EQ(onGround.Rows.size(), 1u);
    // Begun on the ground: the rows as always, and a warning at once.
    EXPECT_EQ(onGround.Rows[0].LastCell(), AltitudeToStr(150.0));
    EXPECT_NE(engine->WarningText(1.0).find("seems to be flying already"), std::string::npos)
        << engine->WarningText(1.0);
    EXPECT_EQ(Lines(ground)[2], "Launch Elevation (m):\t150\r");

    // Already flying: the altitudes start from the standard atmosphere's height of that pressure, and
    // the header records it.
    const std::string flying = Folder.File("flying.txt");
    // The third argument says that the sonde is already flying. The ground flight is still running
    // here and is not cleared first, so this also checks that a new flight can follow directly.
    engine->ConfigureFlight(FlightConfig, 150.0, true);
    engine->StartCapture(flying, 2.0);
    Receive("/" + DataFrame + "/" + LowerPressureFrame + "/");
    const TCaptureTick inFlight = engine->Tick(3.0);
    ASSERT_EQ(inFlight.Rows.size(), 2u);
    // This pressure exceeds the standard sea-level 1013.25 hPa, so the starting height is
    // negative, clearly distinct from the configured 150 m.
    const double start = StandardAltitudeOf(inFlight.DataFrames[0]->GetPressure());
    EXPECT_EQ(inFlight.Rows[0].LastCell(), AltitudeToStr(start));
    // Compared as numbers, since text would order negative altitudes wrongly.
    EXPECT_GT(std::stod(std::string(inFlight.Rows[1].LastCell())), start);
    EXPECT_EQ(Lines(flying)[2], "Launch Elevation (m):\t" + ElevationToFileText(start) + "\r");
    // Four header lines and two rows; the row of the ground flight went to its own file.
    EXPECT_EQ(Lines(flying).size(), 6u);
    EXPECT_NE(engine->WarningText(3.0).find("began in flight"), std::string::npos);
    // The first point belongs to the new flight: had the sounding carried on from the ground
    // flight, it would be at 150 m.
    EXPECT_DOUBLE_EQ(engine->Sounding().Points()[0].Altitude, start);
}

TEST_F(CaptureEngineTest, PublishesTheLiveFlightToTheFeed) {
    TFlightFeed feed;
    const auto engine = Engine();
    engine->ShareOn(&feed);
    const std::string path = Folder.File("flight.txt");
    engine->StartCapture(path, 0.0);
    // The path is published when the capture starts, before a row exists.
    EXPECT_EQ(feed.DataFile(TFlightSlot::Live), path);
    Receive("/" + DataFrame + "/" + LowerPressureFrame + "/");
    engine->Tick(1.0);
    EXPECT_EQ(feed.RowCount(TFlightSlot::Live), 2u);

    // A feed attached during a flight gets the rows so far.
    TFlightFeed later;
    // No tick follows, so the two rows can only come from ShareOn handing over what the flight
    // already holds.
    engine->ShareOn(&later);
    EXPECT_EQ(later.RowCount(TFlightSlot::Live), 2u);

    engine->Clear();
    EXPECT_EQ(later.DataFile(TFlightSlot::Live), "");
    EXPECT_EQ(later.RowCount(TFlightSlot::Live), 0u);
}

// Needs no fixture: with a null receiver the engine has no exchange to read, and a tick must
// return an empty result.
TEST(CaptureEngineWithoutDecoder, TicksDoNothing) {
    TCaptureEngine engine(nullptr);
    EXPECT_FALSE(engine.HasReceiver());
    const TCaptureTick tick = engine.Tick(0.0);
    EXPECT_EQ(tick.Text, "");
    EXPECT_TRUE(tick.DataFrames.empty());
}

} // namespace
