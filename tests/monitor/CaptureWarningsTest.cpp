// The capture warnings: reception silence counted from the last frame, and broadcasts that disagree.
#include "monitor/CaptureWarnings.h"

#include <gtest/gtest.h>

namespace {

TUlvaneResult Config(const std::string& text) {
    TUlvaneResult config;
    config.SetConfigString(text);
    return config;
}

TEST(CaptureWarnings, SilenceCountsFromTheLastFrameWhileCapturing) {
    TCaptureWarnings warnings;
    warnings.StartFlight(Config("4BR:TPUVNNNF"));
    warnings.CaptureStarted(1000.0);
    EXPECT_EQ(warnings.Text(1059.9), "");
    EXPECT_EQ(warnings.Text(1060.0), "No frame has arrived for 1 minute.");
    warnings.FrameArrived(1070.0);
    EXPECT_EQ(warnings.Text(1129.0), "");
    EXPECT_EQ(warnings.Text(1200.0), "No frame has arrived for 2 minutes.");
    // Stopped, nothing is expected; resumed, the silence counts from the resumption.
    warnings.CaptureStopped();
    EXPECT_EQ(warnings.Text(5000.0), "");
    warnings.CaptureStarted(5000.0);
    EXPECT_EQ(warnings.Text(5030.0), "");
    EXPECT_EQ(warnings.Text(5065.0), "No frame has arrived for 1 minute.");
    // A second start while capturing keeps counting.
    warnings.CaptureStarted(5066.0);
    EXPECT_EQ(warnings.Text(5067.0), "No frame has arrived for 1 minute.");
}

TEST(CaptureWarnings, BroadcastThatDiffersFromTheFlightUntilOneAgrees) {
    TCaptureWarnings warnings;
    // Before a flight is configured there is nothing to compare with.
    warnings.BroadcastSeen("4AR:TUF");
    EXPECT_EQ(warnings.Text(0.0), "");

    warnings.StartFlight(Config("4BR:TPUVNNNF"));
    warnings.BroadcastSeen("4AR:TUF");
    const std::string expected = "The sonde broadcasts configuration " + Config("4AR:TUF").GetConfigString() +
                                 ", but this flight is configured as " +
                                 Config("4BR:TPUVNNNF").GetConfigString() +
                                 ": its readings may be decoded wrongly.";
    EXPECT_EQ(warnings.Text(0.0), expected);
    // The same configuration written another way agrees.
    warnings.BroadcastSeen("4br:tpuvnnnf");
    EXPECT_EQ(warnings.Text(0.0), "");
    // A garbled broadcast neither raises nor clears the warning.
    warnings.BroadcastSeen("4AR:TUF");
    warnings.BroadcastSeen("4XR:T?");
    EXPECT_EQ(warnings.Text(0.0), expected);

    warnings.BroadcastSeen("4AR:TUF");
    warnings.CaptureStarted(0.0);
    EXPECT_EQ(warnings.Text(61.0), expected + "  No frame has arrived for 1 minute.");
    warnings.StartFlight(Config("4AR:TUF"));
    EXPECT_EQ(warnings.Text(61.0), "");
    warnings.Clear();
    warnings.BroadcastSeen("4BR:TPUVNNNF");
    EXPECT_EQ(warnings.Text(61.0), "");
}

} // namespace
