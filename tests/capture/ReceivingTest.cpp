// Capture from the program's own receiver: the practice decoder started with no decoder running, rows
// captured, the decoder killed and started again, and the flight going on without a frame twice or a
// whole frame lost. Also what the shared page learns from the receiver.
#include "capture/CaptureEngine.h"
#include "capture/ReceiverOnPage.h"
#include "tests/decoder/TestSupport.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The whole data frames in the characters received, in order: 16 hexadecimal digits between slashes.
std::vector<std::string> WholeDataFrames(const std::string& text) {
    static const std::regex frame("/([0-9A-F]{16})(?=/)");
    std::vector<std::string> frames;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), frame); it != std::sregex_iterator(); ++it)
        frames.push_back((*it)[1].str());
    return frames;
}

std::size_t LineCount(const std::string& path) {
    std::ifstream in(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

class ReceivingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The exchange library and the decoder meet on the test's own socket.
        setenv("DXSOFTEX_SOCKET", Socket.c_str(), 1);
        Config.SetConfigString("4BR:TPUVNNNF");
    }
    void TearDown() override { unsetenv("DXSOFTEX_SOCKET"); }

    // Ticks the engine and the receiver as the program's timers do, until done or the limit.
    template <typename Done>
    bool Run(TCaptureEngine& engine, Done done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            TCaptureTick tick = engine.Tick(Seconds());
            Received += tick.Text;
            for (const auto& frame : tick.DataFrames)
                Captured.push_back(frame->RawData);
            for (const SupervisorEvent& event : Decoder.Tick())
                Log.push_back(event.Text);
            if (done())
                return true;
            std::this_thread::sleep_for(250ms);
        }
        return false;
    }

    bool Said(const std::string& start) const {
        return std::any_of(Log.begin(), Log.end(),
                           [&](const std::string& line) { return line.starts_with(start); });
    }

    TemporaryFolder Folder;
    std::string Socket = Folder.File("decoder.sock");
    Receiver Decoder{Socket, CALDRINE_CW_PATH};
    TUlvaneResult Config;
    std::string Received;
    std::vector<std::string> Captured;
    std::vector<std::string> Log;
};

TEST_F(ReceivingTest, RowsGoOnAcrossAKilledDecoderWithNoFrameTwiceAndNoneLost) {
    std::string message;
    ASSERT_EQ(Decoder.Apply(ReceiverSettings(), message), Receiver::Outcome::Started) << message;
    ASSERT_TRUE(Decoder.WaitUntilListening(5s));
    Decoder.SetConfiguration(Config.GetConfigString());
    TCaptureEngine engine(std::make_unique<TUlvaneReceiver>(DXSOFTEX_PATH));
    engine.ConfigureFlight(Config, 150.0);
    const std::string file = Folder.File("flight.txt");
    engine.StartCapture(file, Seconds());

    ASSERT_TRUE(Run(
        engine, [&] { return !Captured.empty(); }, 150s))
        << Received << "\n"
        << ::testing::PrintToString(Log);
    const std::size_t beforeKill = Captured.size();
    const std::size_t receivedBeforeKill = Received.size();
    const pid_t first = Decoder.DecoderPid();
    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_TRUE(Run(
        engine, [&] { return Said("The decoder was started again."); }, 15s))
        << ::testing::PrintToString(Log);
    EXPECT_TRUE(Said("The decoder stopped (signal Killed")) << ::testing::PrintToString(Log);
    EXPECT_NE(Decoder.DecoderPid(), first);
    ASSERT_TRUE(Run(
        engine, [&] { return Captured.size() >= beforeKill + 2; }, 90s))
        << Received.substr(receivedBeforeKill) << "\n"
        << ::testing::PrintToString(Log);

    // Every whole frame the decoders sent is a row, once, and in the file; the restarted sonde goes on
    // with its flight rather than repeating what the first one sent.
    EXPECT_EQ(Captured, WholeDataFrames(Received)) << Received;
    EXPECT_EQ(std::set<std::string>(Captured.begin(), Captured.end()).size(), Captured.size())
        << ::testing::PrintToString(Captured);
    EXPECT_EQ(engine.FramesCaptured(), Captured.size());
    EXPECT_EQ(engine.DataWriter().WaitingCount(), 0u);
    EXPECT_EQ(LineCount(file), 4 + Captured.size()); // after the header's four lines
}

// The page's source label and signal from what the program itself started.
TEST_F(ReceivingTest, ThePageLearnsTheSourceAndTheSignal) {
    using State = TSignalReading::TState;
    struct Case {
        ReceiverSettings Settings;
        std::string Label;
    };
    const std::vector<Case> cases{
        {*ParseReceiverSource("practice"), "simulated, 6 x faster"},
        {*ParseReceiverSource("wav:/data/f.wav"), "a recording"},
        {*ParseReceiverSource("audio:hw:1"), ""},
        {*ParseReceiverSource("external"), ""},
    };
    // A stand-in that starts and ends at once: only what the receiver was set to matters here.
    Receiver stand(Socket, "/bin/true");
    std::string message;
    for (const Case& c : cases) {
        stand.Apply(c.Settings, message);
        EXPECT_EQ(ReceiverSourceLabel(stand), c.Label) << ReceiverSourceText(c.Settings);
        EXPECT_EQ(ReceiverSignal(stand).State, State::Unknown); // no status ever came
    }

    ASSERT_EQ(Decoder.Apply(ReceiverSettings(), message), Receiver::Outcome::Started) << message;
    ASSERT_TRUE(Decoder.WaitUntilListening(5s));
    // A decoder the program did not start may hear anything: a receiver, as far as the page knows.
    Receiver other(Socket, "/nonexistent");
    EXPECT_EQ(other.Apply(ReceiverSettings(), message), Receiver::Outcome::Listening);
    EXPECT_EQ(ReceiverSourceLabel(other), "");

    TCaptureEngine engine(nullptr);
    ASSERT_TRUE(Run(
        engine, [&] { return ReceiverSignal(Decoder).State == State::Heard; }, 20s))
        << ::testing::PrintToString(Log);
    EXPECT_NEAR(ReceiverSignal(Decoder).SnrDb, 12.0, 6.0);
    Decoder.Apply(*ParseReceiverSource("external"), message);
    EXPECT_TRUE(Run(
        engine, [&] { return ReceiverSignal(Decoder).State == State::NoSignal; }, 5s));
}

} // namespace
