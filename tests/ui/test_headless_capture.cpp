// Headless capture against the window's capture on the same received characters: the same data file.
#include "support/MainWindowFixture.h"

#include "capture/CaptureEngine.h"

namespace {

class HeadlessCaptureTest : public MainWindowFixture {};

// The raw time and the clock time that open a data line are the moment of reception, which differs
// between the two captures (by a second when they straddle one).
std::vector<std::string> WithoutReceptionTimes(std::vector<std::string> lines) {
    for (std::size_t i = 4; i < lines.size(); ++i)
        lines[i] = lines[i].substr(lines[i].find('\t', lines[i].find('\t') + 1));
    return lines;
}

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
    const QString windowFile = PathInFolder(QStringLiteral("window.txt"));
    StartFlight(FlightConfigString, QStringLiteral("150"), windowFile);
    for (const std::string& text : Received)
        Tick(text);

    const QString headlessFile = PathInFolder(QStringLiteral("headless.txt"));
    TCaptureEngine engine(std::make_unique<TUlvaneReceiver>(Decoder.LibraryPath()));
    engine.ConfigureFlight(Main->FlightConfig(), 150);
    engine.StartCapture(headlessFile.toStdString(), 0.0);
    std::size_t frames = 0;
    for (const std::string& text : Received) {
        Decoder.Send(text);
        frames += engine.Tick(1.0).DataFrames.size();
    }

    const std::vector<std::string> lines = FileLines(windowFile);
    ASSERT_GE(lines.size(), 4u + 5u);
    EXPECT_EQ(WithoutReceptionTimes(FileLines(headlessFile)), WithoutReceptionTimes(lines));
    EXPECT_EQ(frames, lines.size() - 4);
    EXPECT_EQ(engine.Sounding().Points().size(), frames);
    EXPECT_EQ(engine.DataWriter().WaitingCount(), 0u);
}

} // namespace
