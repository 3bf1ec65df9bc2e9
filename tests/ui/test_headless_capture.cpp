// Headless capture against the window's capture on the same received characters: the same data file.
#include "support/MainWindowFixture.h"

#include "capture/CaptureCycle.h"

namespace {

class HeadlessCaptureTest : public MainWindowFixture {};

// Data frames whole and split over ticks, a rejected frame, a configuration broadcast, blanks and a
// frame with implausible values.
const std::vector<std::string> Received = {
    "/" + DataFrame + "/",
    "/" + LowerPressureFrame.substr(0, 7),
    LowerPressureFrame.substr(7) + "/ /" + InvalidFrame + "/",
    "",
    "/4BR:TPUVNNNF/ \r\n/" + DataFrame + "/" + LowerPressureFrame + "/",
    "/1A23E019FFFF1F40/",
};

TEST_F(HeadlessCaptureTest, WritesTheSameFileAsTheWindow) {
    const auto frameClock = [] { return 46000.5; };
    const QString windowFile = PathInFolder(QStringLiteral("window.txt"));
    StartFlight(FlightConfigString, QStringLiteral("150"), windowFile);
    Main->Receiver->Clock = frameClock;
    for (const std::string& text : Received)
        Tick(text);

    const QString headlessFile = PathInFolder(QStringLiteral("headless.txt"));
    auto receiver = std::make_unique<TUlvaneReceiver>(Decoder.LibraryPath());
    receiver->Clock = frameClock;
    TCaptureCycle cycle(std::move(receiver), Main->FlightConfig, 150, headlessFile.toStdString());
    std::size_t frames = 0;
    for (const std::string& text : Received) {
        Decoder.Send(text);
        frames += cycle.Tick().DataFrames;
    }

    const std::vector<std::string> lines = FileLines(windowFile);
    ASSERT_GE(lines.size(), 4u + 5u);
    EXPECT_EQ(FileLines(headlessFile), lines);
    EXPECT_EQ(frames, lines.size() - 4);
    EXPECT_EQ(cycle.Sounding().Points().size(), frames);
    EXPECT_EQ(cycle.WaitingLines(), 0u);
}

} // namespace
