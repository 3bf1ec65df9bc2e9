// The receiver: the decoder's command line per source, the capture devices, the supervision of a child
// that dies, refuses or finishes, and the practice decoder started, told the configuration and restarted.
#include "receiver/Receiver.h"
#include "receiver/CaptureDevices.h"
#include "receiver/RadioDevices.h"
#include "tests/decoder/TestSupport.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Kind = SupervisorEvent::Kind;

// An accepted source may give no arguments at all, as external does, so an empty list cannot also
// mean refusal; the marker {"?"} is kept apart for that.
struct SourceCase {
    const char* Text;
    std::vector<std::string> Arguments; // empty: External; {"?"}: refused
};

TEST(ReceiverSettings, SourcesGiveTheDecodersCommandLine) {
    const std::vector<SourceCase> cases{
        {"practice",
         {"practice", "--speedup", "6", "--ground", "1200", "--rebroadcast", "600", "--snr", "12"}},
        {"external", {}},
        {"audio", {"audio", "--device", "default"}},
        {"audio:hw:CARD=PCH,DEV=0@812.5", {"audio", "--device", "hw:CARD=PCH,DEV=0", "--tone", "812.5"}},
        {"wav:/data/flight@home.wav", {"wav", "/data/flight@home.wav", "--realtime"}},
        {"wav:/data/f.wav@700", {"wav", "/data/f.wav", "--realtime", "--tone", "700"}},
        {"audio:", {"?"}},
        {"wav:", {"?"}},
        {"practice:x", {"?"}},
        {"audio@20", {"?"}},
        {"radio", {"?"}},
        {"sdr:403.02M", {"sdr", "--freq", "403020000", "--gain", "auto"}},
        {"sdr:403020k;gain=29.7;ppm=-1.5;device=driver=rtlsdr,serial=00000001",
         {"sdr", "--freq", "403020000", "--gain", "29.7", "--ppm", "-1.5", "--device",
          "driver=rtlsdr,serial=00000001"}},
        {"sdr:1680000000;gain=auto;rtl-tcp=[::1]:1234",
         {"sdr", "--freq", "1680000000", "--gain", "auto", "--rtl-tcp", "[::1]:1234"}},
        {"sdr:", {"?"}},
        {"sdr:403M;gain=loud", {"?"}},
        {"sdr:403M;gain=200", {"?"}},
        {"sdr:403M;ppm=900", {"?"}},
        {"sdr:50k", {"?"}},
        {"sdr:403M;rtl-tcp=host", {"?"}},
        {"sdr:403M;rtl-tcp=::1:1234", {"?"}},
        {"sdr:403M;rtl-tcp=host:70000", {"?"}},
        {"sdr:403M;colour=red", {"?"}},
    };
    for (const SourceCase& c : cases) {
        const auto settings = ParseReceiverSource(c.Text);
        // A refused text has no settings to look at, so the loop moves on before anything
        // dereferences them.
        if (c.Arguments == std::vector<std::string>{"?"}) {
            EXPECT_FALSE(settings) << c.Text;
            continue;
        }
        ASSERT_TRUE(settings) << c.Text;
        EXPECT_EQ(DecoderArguments(*settings), c.Arguments) << c.Text;
        // Settings written out as text must parse back to the same kind of source. Only the kind
        // is compared here; the next test compares the radio's fields.
        EXPECT_EQ(ParseReceiverSource(ReceiverSourceText(*settings))->Source, settings->Source) << c.Text;
    }
}

TEST(ReceiverSettings, RadioIsRememberedAsItWasChosen) {
    ReceiverSettings settings;
    settings.Source = ReceiverSource::Radio;
    // The device string holds a semicolon, the character that also separates sdr options, so it
    // survives only if writer and parser agree on where the device ends. The frequency is uneven
    // to the last hertz, which would show any rounding to kHz.
    settings.Radio = {"driver=remote,remote=tcp://10.0.0.2;x", "", 403500123.0, 12.5, 0.25};
    const auto back = ParseReceiverSource(ReceiverSourceText(settings));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Source, ReceiverSource::Radio);
    EXPECT_EQ(back->Radio.Device, settings.Radio.Device) << "the device's arguments come back whole";
    EXPECT_EQ(back->Radio.FrequencyHz, 403500123.0);
    EXPECT_EQ(back->Radio.GainDb, 12.5);
    EXPECT_EQ(back->Radio.Ppm, 0.25);

    // The results are compared exactly, which works because the parser rounds to whole hertz:
    // 403.0200004M is 403020000.4 Hz and must give 403020000.
    for (const auto& [text, hz] : std::vector<std::pair<const char*, double>>{{"403.5M", 403.5e6},
                                                                              {"137100k", 137.1e6},
                                                                              {"403020000", 403.02e6},
                                                                              {"403.0200004M", 403020000.0}})
        EXPECT_EQ(ParseRadioFrequency(text), hz) << text;
    // A lower-case m is not taken for M, and nanM must fail although common number parsers accept
    // nan.
    for (const char* bad : {"", "M", "403 M", "403m", "-403M", "20G", "1e12", "nanM"})
        EXPECT_FALSE(ParseRadioFrequency(bad)) << bad;
    // The text drops trailing zeros but no hertz: 403020001 keeps its last digit as 403.020001M.
    // Below 1 MHz the suffix becomes k.
    EXPECT_EQ(RadioFrequencyText(403.02e6), "403.02M");
    EXPECT_EQ(RadioFrequencyText(403020001.0), "403.020001M");
    EXPECT_EQ(RadioFrequencyText(137500.0), "137.5k");
}

TEST(RadioDevices, ListingIsReadLineByLine) {
    // The tab parts arguments from label. Of these five lines the empty one and the one with only
    // blanks before its tab give no device, which leaves three.
    const auto devices = ParseRadioDeviceList("driver=rtlsdr,serial=1\tGeneric RTL2832U :: 1\n"
                                              "\n  \t orphan label\n"
                                              "driver=hackrf\n"
                                              "driver=airspy\t\r\n");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].Arguments, "driver=rtlsdr,serial=1");
    EXPECT_EQ(devices[0].Label, "Generic RTL2832U :: 1");
    EXPECT_EQ(devices[1].Label, "driver=hackrf");
    // Only a carriage return follows the tab here; it counts as no label, so the arguments stand
    // in for it.
    EXPECT_EQ(devices[2].Label, "driver=airspy");
    EXPECT_TRUE(ParseRadioDeviceList("").empty());
}

TEST(RadioDevices, TheDecoderListsNoneWithoutModulesAndAFailureSaysSo) {
    TemporaryFolder folder;
    // Both variables point SoapySDR at an empty folder, so radio modules installed on the machine
    // cannot change the result. The decoder inherits them as a child process.
    setenv("SOAPY_SDR_PLUGIN_PATH", folder.Path().c_str(), 1);
    setenv("SOAPY_SDR_ROOT", folder.Path().c_str(), 1);
    // Starts non-empty so that the check below proves a successful listing clears the text.
    std::string problem = "not yet";
    EXPECT_TRUE(ListRadioDevices(CALDRINE_CW_PATH, problem).empty());
    // The environment belongs to the whole test process; left set, it would reach the decoders
    // that later tests start.
    unsetenv("SOAPY_SDR_PLUGIN_PATH");
    unsetenv("SOAPY_SDR_ROOT");
    EXPECT_EQ(problem, "");

    // The program false runs and exits with a failure, whereas the missing path below cannot be
    // run at all; the two give different messages.
    EXPECT_TRUE(ListRadioDevices("false", problem).empty());
    EXPECT_NE(problem.find("could not list"), std::string::npos) << problem;
    EXPECT_TRUE(ListRadioDevices(folder.File("no-such-program"), problem).empty());
    EXPECT_NE(problem.find("cannot run"), std::string::npos) << problem;
}

TEST(CaptureDevices, OnlyDevicesThatRecordDefaultFirst) {
    // An empty direction means the device does both, so only the one marked Output is dropped. The
    // second null is a duplicate and goes too: six entries become four, default moved to the front
    // and the rest in their old order.
    const auto devices = CaptureDevicesOf({{"null", "Discard all samples", ""},
                                           {"sysdefault:CARD=PCH", "HDA Intel PCH\nDefault Audio Device", ""},
                                           {"front:CARD=PCH,DEV=0", "Front output", "Output"},
                                           {"default", "Default ALSA device", ""},
                                           {"dsnoop:CARD=PCH,DEV=0", "Direct sample snooping", "Input"},
                                           {"null", "again", ""}});
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].Name, "default");
    EXPECT_EQ(devices[1].Name, "null");
    EXPECT_EQ(devices[2].Description, "HDA Intel PCH Default Audio Device");
    EXPECT_EQ(devices[3].Name, "dsnoop:CARD=PCH,DEV=0");
}

TEST(CaptureDevices, AlsaListsItsNullDevice) {
    // ALSA's stock configuration defines the null device, so no sound card is needed.
    const auto devices = ListCaptureDevices();
    EXPECT_TRUE(
        std::any_of(devices.begin(), devices.end(), [](const CaptureDevice& d) { return d.Name == "null"; }))
        << devices.size() << " devices";
}

// Polls until an event of the kind comes; gives every event seen.
std::vector<SupervisorEvent> Until(DecoderSupervisor& supervisor, Kind kind,
                                   std::chrono::seconds limit = 10s) {
    std::vector<SupervisorEvent> seen;
    // The deadline runs on the real clock even when the supervisor was given a clock of the test's
    // own, because the child processes are real.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (SupervisorEvent& event : supervisor.Poll()) {
            seen.push_back(std::move(event));
            // The event has been moved from, so its kind is read from the copy in seen. Returning
            // here drops later events of the same Poll.
            if (seen.back().What == kind)
                return seen;
        }
        std::this_thread::sleep_for(10ms);
    }
    // Marks the test as failed without ending it; the caller goes on with what was seen.
    ADD_FAILURE() << "no event of the kind came";
    return seen;
}

TEST(DecoderSupervisor, RestartsADecoderThatDiesWithGrowingPauses) {
    // The supervisor reads this variable through the lambda, so its time moves only where the test
    // adds to it and the pauses need no real waiting.
    auto now = std::chrono::steady_clock::now();
    DecoderSupervisor supervisor("/bin/sh", [&] { return now; });
    supervisor.Start({"-c", "echo listening; echo 'sound card gone' >&2; exit 1"});
    auto events = Until(supervisor, Kind::Died);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].Text, "listening");
    // The reason joins the exit status with what the child wrote to stderr.
    EXPECT_EQ(events.back().Text,
              "The decoder stopped (exit status 1: sound card gone); it is started again in 1 s.");
    EXPECT_TRUE(supervisor.Poll().empty()); // not before the pause is over
    // Exactly the announced second is enough; the restart comes with the next Poll.
    now += 1s;
    EXPECT_EQ(supervisor.Poll().at(0).What, Kind::Started);
    events = Until(supervisor, Kind::Died);
    // A second death in a row doubles the pause from 1 s to 2 s.
    EXPECT_NE(events.back().Text.find("again in 2 s"), std::string::npos) << events.back().Text;
}

TEST(DecoderSupervisor, GivesUpOnRefusedOptionsAndAFinishedSource) {
    DecoderSupervisor supervisor("/bin/sh");
    // Status 2 means the options were refused. The same arguments would be refused again, so
    // unlike status 1 it leads to no restart.
    supervisor.Start({"-c", "echo 'caldrine-cw: --device needs a value' >&2; exit 2"});
    auto events = Until(supervisor, Kind::Refused);
    EXPECT_NE(events.back().Text.find("--device needs a value"), std::string::npos);
    EXPECT_FALSE(supervisor.Supervising());
    // A supervisor that gave up can be started anew. Without SourceEnd::Endless, status 0 means
    // the source came to its end.
    supervisor.Start({"-c", "exit 0"});
    Until(supervisor, Kind::Finished);
    EXPECT_FALSE(supervisor.Supervising());
}

TEST(DecoderSupervisor, ADecoderOfAnEndlessSourceThatEndsCleanlyIsStartedAgain) {
    auto now = std::chrono::steady_clock::now();
    DecoderSupervisor supervisor("/bin/sh", [&] { return now; });
    // A practice decoder stopped by someone's SIGTERM ends with status 0.
    supervisor.Start({"-c", "exit 0"}, SourceEnd::Endless);
    // The same script counts as Finished in the test before; only SourceEnd::Endless turns a clean
    // exit into a death with a restart.
    const auto events = Until(supervisor, Kind::Died);
    EXPECT_EQ(events.back().Text, "The decoder stopped (exit status 0); it is started again in 1 s.");
    EXPECT_TRUE(supervisor.Supervising());
    now += 1s;
    EXPECT_EQ(supervisor.Poll().at(0).What, Kind::Started);
}

TEST(DecoderSupervisor, StopEndsEvenADecoderThatIgnoresTheRequest) {
    DecoderSupervisor supervisor("/bin/sh");
    // The shell prints ready only after it has set SIGTERM to be ignored, so waiting for that
    // output ensures Stop meets a child that will not obey.
    supervisor.Start({"-c", "trap '' TERM; echo ready; while :; do sleep 0.1; done"});
    Until(supervisor, Kind::Output);
    const pid_t pid = supervisor.Pid();
    supervisor.Stop();
    EXPECT_FALSE(supervisor.Running());
    // Signal 0 only asks whether the process exists. An ended child that nobody waited for would
    // still count, so the failure shows it was collected.
    EXPECT_NE(kill(pid, 0), 0); // reaped
}

TEST(DecoderSupervisor, AProgramThatIsNotThereSaysSo) {
    DecoderSupervisor supervisor("/nonexistent/caldrine-cw");
    supervisor.Start(std::vector<std::string>{});
    const auto events = Until(supervisor, Kind::Died);
    // 127 is the shell's usual status for a command not found. A missing program thus arrives as a
    // death, not as a refusal.
    EXPECT_NE(events.back().Text.find("exit status 127"), std::string::npos) << events.back().Text;
}

// The practice decoder end to end: started for the settings, heard on the status channel, told the
// flight's configuration before any broadcast, killed and started again.
TEST(Receiver, PracticeDecoderIsStartedToldAndRestarted) {
    TemporaryFolder folder;
    // A socket in a fresh folder has no decoder listening yet, so Apply has to start one.
    const std::string socket = folder.File("decoder.sock");
    Receiver receiver(socket, CALDRINE_CW_PATH);
    std::string message;
    ReceiverSettings settings;
    ASSERT_EQ(receiver.Apply(settings, message), Receiver::Outcome::Started) << message;
    ASSERT_TRUE(receiver.WaitUntilListening(5s));
    receiver.SetConfiguration("4BR:TPUVNNNF");

    std::vector<std::string> log;
    // Tick both drives the receiver and hands out its events, so waiting for a condition must keep
    // calling it. The texts are kept in log for later checks and failure messages.
    const auto until = [&](auto done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const SupervisorEvent& event : receiver.Tick())
                log.push_back(event.Text);
            if (done())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    // Status is empty until something has been heard, so that is tested before its fields. The SNR
    // must lie between 9 and 15 dB, around the 12 the practice decoder is started with.
    const auto heard = [&] {
        // The first estimates of the SNR come from the spectrum alone: the decoder's own follow soon.
        return receiver.Status() && receiver.Status()->Signal &&
               receiver.Status()->Form == "4BR:_T_P_UVNNNF" &&
               std::abs(receiver.Status()->SnrDb - 12.0) < 3.0;
    };
    ASSERT_TRUE(until(heard, 20s)) << ::testing::PrintToString(log);
    EXPECT_NEAR(receiver.Status()->ToneHz, 700.0, 5.0);
    EXPECT_EQ(receiver.Status()->SpectrumDb.size(), 256u);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "caldrine-cw reads the frames by 4BR:TPUVNNNF, as the program asks"),
              log.end());

    // A second Apply finds the decoder it started gone and starts another; a foreign one would be used.
    ReceiverSettings external;
    external.Source = ReceiverSource::External;
    EXPECT_EQ(receiver.Apply(external, message), Receiver::Outcome::External);
    EXPECT_FALSE(receiver.Supervising());
    // Started rather than Listening shows that the switch to External really ended the first
    // decoder.
    ASSERT_EQ(receiver.Apply(settings, message), Receiver::Outcome::Started);
    ASSERT_TRUE(receiver.WaitUntilListening(5s));
    // This receiver's program does not exist, so it can only succeed by finding the decoder
    // already on the socket. It is destroyed at once and must leave that decoder running, as the
    // test goes on with it.
    EXPECT_EQ(Receiver(socket, "/nonexistent").Apply(settings, message), Receiver::Outcome::Listening);

    // Killed, it is started again, and the new decoder is told the configuration too.
    ASSERT_TRUE(until([&] { return receiver.Status().has_value(); }, 10s));
    // The first decoder's confirmation is still in the log and would satisfy the wait below before
    // the new decoder had said anything.
    log.clear();
    // SIGKILL cannot be caught, so the decoder has no chance to end with status 0.
    ASSERT_EQ(kill(receiver.DecoderPid(), SIGKILL), 0);
    const auto said = [&](const std::string& start) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.starts_with(start); });
    };
    ASSERT_TRUE(until([&] { return said("The decoder stopped (signal Killed"); }, 10s))
        << ::testing::PrintToString(log);
    ASSERT_TRUE(until([&] { return said("caldrine-cw reads the frames by 4BR:TPUVNNNF"); }, 15s))
        << ::testing::PrintToString(log);
    // Needs no wait of its own: the confirmation above came from the new decoder, so its start is
    // already in the log.
    EXPECT_TRUE(said("The decoder was started again."));
}

} // namespace
