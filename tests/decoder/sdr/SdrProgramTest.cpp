// The radio commands as a user runs them: the command line; a simulated dongle recording decoded from a
// file and streamed by a fake rtl_tcp server (whose commands are checked); and `sdr` on a machine without
// any SoapySDR module.
#include "decoder/CwCommandLine.h"
#include "decoder/sdr/RtlTcpSource.h"
#include "exchange/StatusClient.h"
#include "tests/decoder/TestSupport.h"
#include "tests/decoder/audio/AudioTestSupport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Checks the option parser in this process, then runs the whole program as child processes on
// recordings it simulates itself. A recording reaches the decoder as a file, from the fake rtl_tcp
// server or through the SoapySDR test module, and the text it prints is compared with the text the
// simulator says it sent. The order matters throughout: the writer must have exited before its
// files are used, the decoder's first output line is taken before the rest counts as decoded text,
// and environment variables are set before the child that inherits them starts.
std::string ReadFile(const std::string& path) {
    // Binary mode, as this also loads IQ samples, whose bytes must arrive unchanged. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SdrCommandLineTest, ReadsTheRadioOptions) {
    const CwCommandLine sdr = ParseCommandLine({"sdr", "--freq", "403.02M", "--gain", "29.7", "--ppm", "-12",
                                                "--span", "30k", "--rtl-tcp", "host:1234"});
    EXPECT_TRUE(sdr.Sdr);
    // Compared exactly, so the number with its suffix must parse to the very double the literal
    // gives.
    EXPECT_EQ(sdr.Radio.FrequencyHz, 403.02e6);
    EXPECT_EQ(sdr.Radio.GainDb, 29.7);
    EXPECT_EQ(sdr.Radio.Ppm, -12.0);
    EXPECT_EQ(sdr.Radio.SpanHz, 30000.0);
    EXPECT_EQ(sdr.Radio.RtlTcp, "host:1234");
    // The word auto is accepted in place of a number and leaves the gain without a value.
    EXPECT_FALSE(ParseCommandLine({"sdr", "--freq", "403M", "--gain", "auto"}).Radio.GainDb);

    // Values such as -30000,15 begin with a dash and must still be read as values, not as options.
    // A repeated --spur adds a carrier, in the order given.
    const CwCommandLine simulate = ParseCommandLine(
        {"simulate", "--iq", "x.sigmf-data", "--rate", "2.048M", "--drift", "3000", "--spur", "-30000,15",
         "--spur", "12000,10", "--dc", "20", "--snr", "-4", "--rayleigh", "0.2", "--format", "s16"});
    // Sdr is set for simulate with --iq too, so it does not stand for the sdr command alone.
    EXPECT_TRUE(simulate.Sdr);
    const IqSimulationOptions& iq = simulate.Radio.Simulation;
    EXPECT_EQ(iq.Path, "x.sigmf-data");
    EXPECT_EQ(iq.SampleRate, 2048000.0);
    EXPECT_EQ(iq.DriftHzPerMinute, 3000.0);
    ASSERT_EQ(iq.Carriers.size(), 2u);
    EXPECT_EQ(iq.Carriers[0].OffsetHz, -30000.0);
    EXPECT_EQ(iq.Carriers[1].LevelDb, 10.0);
    EXPECT_EQ(iq.DcLevelDb, 20.0);
    EXPECT_EQ(iq.Tone.SnrDb, -4.0);
    EXPECT_EQ(iq.Tone.Fading.RayleighDopplerHz, 0.2);
    EXPECT_EQ(iq.Format, IqFormat::S16);
}

TEST(SdrCommandLineTest, RefusesBadRadioCommandLines) {
    // Each case pairs a command line with a piece of the message it must produce. At 64k samples a
    // second a complex recording reaches 32 kHz to either side of its centre, so an offset of 40
    // kHz falls outside. The last two cases give a radio option to a command that does not take
    // it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"sdr"}, "needs --freq"},
        {{"sdr", "--freq", "fast"}, "--freq needs a number"},
        {{"sdr", "--freq", "403M", "--gain", "loud"}, "--gain needs a number"},
        {{"iq"}, "iq needs the recording"},
        {{"iq", "x", "--format", "u12"}, "u8, s8, s16 or f32"},
        {{"simulate", "--iq", "x", "--spur", "100"}, "two numbers joined by a comma"},
        {{"simulate", "--iq", "x", "--wav", "y"}, "either --wav or --iq"},
        {{"simulate", "--iq", "x", "--rate", "64k", "--offset", "40k"}, "--offset must lie within"},
        {{"wav", "x", "--freq", "403M"}, "is an option of"},
        {{"simulate", "--offset", "1k"}, "is an option of"},
    };
    for (const auto& [arguments, why] : cases) {
        // Some cases are a single word, hence the size check before the second argument is used.
        SCOPED_TRACE(arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
        try {
            ParseCommandLine(arguments);
            // Reached only if the parser returns normally. An exception of another type passes the
            // catch below and fails the test through gtest.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(why), std::string::npos) << error.what();
        }
    }
}

// A dongle's recording of the sonde with everything a dongle adds: the carrier drifting 3 kHz a minute away
// from the centre, the DC spike and a steady carrier stronger than the sonde, 8-bit samples.
std::string SimulateRecording(const TemporaryFolder& folder, const std::string& name) {
    // In the one minute the carrier moves by 3000 Hz, from -9000 to -6000 Hz. The steady carrier
    // at 12 kHz lies inside the 25 kHz span the tests search, so the decoder has to tell the keyed
    // carrier from a stronger one.
    DecoderProcess writer({"simulate", "--iq",     folder.File(name),
                           "--rate",   "64k",      "--minutes",
                           "1",        "--snr",    "6",
                           "--offset", "-9000",    "--drift",
                           "3000",     "--dc",     "20",
                           "--spur",   "12000,15", "--imbalance",
                           "0.5,2",    "--sent",   folder.File("sent.txt")});
    EXPECT_NE(writer.ReadLine().find("characters of a simulated Ulvane"), std::string::npos);
    // The exit is awaited before sent.txt is read, as the text could be incomplete until then.
    EXPECT_EQ(writer.Wait(std::chrono::seconds(60)), 0) << writer.ErrorOutput();
    return ReadFile(folder.File("sent.txt"));
}

// The sonde's transmissions after the first: the first may start before the carrier is found.
void ExpectDecoded(const std::string& decoded, const std::string& sent) {
    // Blanks are taken out on both sides, so a misjudged word gap does not count as an error.
    const std::string want = WithoutBlanks(sent);
    const std::string got = WithoutBlanks(decoded);
    // Keeps an empty or very short sent text from passing as a good match.
    ASSERT_GT(want.size(), 60u);
    // The edit distance covers the whole sent text, so characters missed before the carrier was
    // found use up the same allowance. With 125 characters sent, the integer division allows 12
    // edits.
    EXPECT_LE(EditDistance(want, got), want.size() / 10) << "sent " << want << "\ngot  " << got;
}

TEST(SdrProgramTest, FindsAndDecodesTheSondeInASigmfRecording) {
    TemporaryFolder folder;
    const std::string sent = SimulateRecording(folder, "sonde.sigmf-data");
    // Given the metadata file and neither --rate nor --freq, unlike the raw .cu8 recordings, which
    // need both on the command line.
    DecoderProcess decoder({"iq", folder.File("sonde.sigmf-meta"), "--span", "25k", "--echo", "--socket",
                            folder.File("decoder.sock"), "--config", "4BR:TPUVNNNF"});
    EXPECT_NE(decoder.ReadLine().find("listens on " + folder.File("decoder.sock")), std::string::npos);
    ASSERT_EQ(decoder.Wait(std::chrono::seconds(60)), 0);
    ExpectDecoded(decoder.RestOfOutput(), sent);
    // Where it was found: 9 kHz below the recording's 403 MHz, and drifted a little upwards meanwhile.
    const std::string report = decoder.ErrorOutput();
    // The carrier runs from 402.991 to 402.994 MHz over the recording, so these digits hold
    // whenever within it the carrier is found.
    EXPECT_NE(report.find("carrier found at 402.99"), std::string::npos) << report;
}

// At the weakest signal it is meant for, the sonde's drifting carrier is followed smoothly enough for the
// Morse chain's coherent detection: nearly all of it is read, as from a sound card at that SNR.
TEST(SdrProgramTest, DecodesAWeakDriftingSonde) {
    // Several seeds, so that the result does not hang on one lucky run of noise.
    for (const std::string seed : {"1", "2", "3"}) {
        TemporaryFolder folder;
        // Over a minute and a half the drift adds up to 4500 Hz, taking the carrier from -9000 to
        // -4500 Hz.
        DecoderProcess writer({"simulate", "--iq",     folder.File("weak.sigmf-data"),
                               "--rate",   "64k",      "--minutes",
                               "1.5",      "--snr",    "-4",
                               "--offset", "-9000",    "--drift",
                               "3000",     "--dc",     "20",
                               "--spur",   "12000,15", "--seed",
                               seed,       "--sent",   folder.File("sent.txt")});
        ASSERT_EQ(writer.Wait(std::chrono::seconds(60)), 0) << writer.ErrorOutput();
        DecoderProcess decoder({"iq", folder.File("weak.sigmf-data"), "--span", "25k", "--echo", "--socket",
                                folder.File("decoder.sock"), "--config", "4BR:TPUVNNNF"});
        decoder.ReadLine();
        ASSERT_EQ(decoder.Wait(std::chrono::seconds(60)), 0);
        const std::string want = WithoutBlanks(ReadFile(folder.File("sent.txt")));
        const std::string got = WithoutBlanks(decoder.RestOfOutput());
        // A tighter allowance than ExpectDecoded's tenth: of 150 characters sent, 10 edits are let
        // through.
        EXPECT_LE(EditDistance(want, got), want.size() / 15)
            << "seed " << seed << "\nsent " << want << "\ngot  " << got;
    }
}

// A weak sonde takes seconds to find (these 4 to 7 s after they start keying); its keying meanwhile is
// held, and read again once the carrier's drift is known, so that even its first transmission is decoded
// whole.
TEST(SdrProgramTest, DecodesWhatAWeakSondeSentBeforeItWasFound) {
    for (const std::string seed : {"5", "12", "17", "31"}) {
        TemporaryFolder folder;
        // No --sent here: the check below is against the fixed text of the first transmission.
        DecoderProcess writer({"simulate", "--iq", folder.File("weak.sigmf-data"), "--rate", "64k",
                               "--minutes", "0.5", "--snr", "-4", "--offset", "-9000", "--drift", "3000",
                               "--dc", "20", "--spur", "12000,15", "--seed", seed});
        ASSERT_EQ(writer.Wait(std::chrono::seconds(60)), 0) << writer.ErrorOutput();
        DecoderProcess decoder({"iq", folder.File("weak.sigmf-data"), "--span", "25k", "--echo", "--socket",
                                folder.File("decoder.sock"), "--config", "4BR:TPUVNNNF"});
        decoder.ReadLine();
        ASSERT_EQ(decoder.Wait(std::chrono::seconds(60)), 0);
        const std::string report = decoder.ErrorOutput();
        const std::size_t after = report.find(" after ");
        ASSERT_NE(after, std::string::npos) << report;
        // Adding 7 steps over " after " with both its spaces, to the number of seconds that
        // follows. A carrier found sooner would leave little held keying to read again, and the
        // seed would prove nothing.
        EXPECT_GE(std::stod(report.substr(after + 7)), 4.0) << "found too soon to show it: " << report;
        // The opening 17 characters must match exactly, with no edits allowed. If less was
        // decoded, substr returns what there is and the comparison fails.
        EXPECT_EQ(WithoutBlanks(decoder.RestOfOutput()).substr(0, 17), "/4BR:_T_P_UVNNNF/")
            << "seed " << seed;
    }
}

// An rtl_tcp server on a free local port that greets, records the commands it gets and streams a file.
class FakeRtlTcp {
public:
    explicit FakeRtlTcp(std::string samples) : Samples(std::move(samples)) {
        Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // Port 0 in the address lets the system choose a free port, and getsockname then writes
        // the chosen one back. As the socket listens before the constructor returns, a client can
        // connect even if the thread has not reached accept4 yet.
        if (bind(Listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(Listener, 1) != 0 ||
            getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen";
        Port = ntohs(address.sin_port);
        // Started in the constructor's body, when all members exist: Received is declared after
        // Server, so a thread started in the initialiser list could use it too early.
        Server = std::thread([this] { Serve(); });
    }
    ~FakeRtlTcp() {
        // On Linux this wakes an accept4 still waiting for a client, without which the join would
        // hang in a test whose decoder did not connect. The descriptor is closed only after the
        // join, as the thread may use it until then.
        shutdown(Listener, SHUT_RDWR);
        Server.join();
        close(Listener);
    }
    int PortNumber() const { return Port; }
    // Each command as its byte and value, in the order received.
    std::vector<std::pair<int, std::uint32_t>> Commands() {
        // Waits for Serve to finish, after which Received is complete and no other thread touches
        // it. Call it once the client has gone or is sure to go.
        Server.join();
        // Puts a joinable thread back, because the destructor joins again and joining a finished,
        // already joined thread throws.
        Server = std::thread([] {});
        return Received;
    }

private:
    void Serve() {
        const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // The rtl_tcp header: the mark RTL0, then two big-endian 32-bit numbers, the tuner type (5
        // is the R820T, which the test expects to see named) and the count of gain steps.
        const std::array<std::uint8_t, 12> greeting{'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};
        send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        // The client configures the dongle before it reads: take its commands, then stream.
        std::array<std::uint8_t, 5> command{};
        // A second of silence is taken as the end of the commands: recv then fails and the loop
        // below stops.
        timeval wait{1, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        // TCP may split a command, so MSG_WAITALL collects all five bytes: one for the command and
        // four for its value, highest first. A rate of 64000 arrives as 0, 0, 250, 0, and 250 << 8
        // gives it back.
        while (recv(client, command.data(), command.size(), MSG_WAITALL) == 5)
            Received.emplace_back(command[0], static_cast<std::uint32_t>(command[1]) << 24 |
                                                  static_cast<std::uint32_t>(command[2]) << 16 |
                                                  static_cast<std::uint32_t>(command[3]) << 8 | command[4]);
        for (std::size_t sent = 0; sent < Samples.size();) {
            // send may take fewer bytes than offered, so the loop advances by what it returns.
            // MSG_NOSIGNAL turns a vanished client into an error; the signal would otherwise end
            // the whole test program.
            const ssize_t n = send(client, Samples.data() + sent,
                                   std::min<std::size_t>(65536, Samples.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        close(client);
    }

    std::string Samples;
    int Listener = -1;
    int Port = 0;
    std::thread Server;
    // Written by the server thread without a lock; read it only after joining, as Commands does.
    std::vector<std::pair<int, std::uint32_t>> Received;
};

TEST(SdrProgramTest, TunesAnRtlTcpServerAndDecodesWhatItStreams) {
    TemporaryFolder folder;
    const std::string sent = SimulateRecording(folder, "sonde.cu8");
    FakeRtlTcp server(ReadFile(folder.File("sonde.cu8")));
    // The server streams the same samples whatever it is tuned to, so the carrier stays 9 kHz
    // below the centre and 403.02M matters only for the command checked below.
    DecoderProcess decoder({"sdr", "--rtl-tcp", "127.0.0.1:" + std::to_string(server.PortNumber()), "--freq",
                            "403.02M", "--rate", "64k", "--gain", "29.7", "--span", "25k", "--echo",
                            "--socket", folder.File("decoder.sock"), "--config", "4BR:TPUVNNNF"});
    EXPECT_NE(decoder.ReadLine().find("the R820T dongle at 127.0.0.1"), std::string::npos);
    // The server closing its connection ends the stream: decoded, and said, as a damaged input.
    ASSERT_EQ(decoder.Wait(std::chrono::seconds(60)), 3);
    ExpectDecoded(decoder.RestOfOutput(), sent);
    EXPECT_NE(decoder.ErrorOutput().find("closed the connection"), std::string::npos);
    // The order counts as well as the values: manual gain mode comes before the gain, which is
    // sent in tenths of a decibel, 29.7 dB as 297.
    const std::vector<std::pair<int, std::uint32_t>> expected{{RtlTcpCommand::SampleRate, 64000},
                                                              {RtlTcpCommand::Frequency, 403020000},
                                                              {RtlTcpCommand::GainMode, 1},
                                                              {RtlTcpCommand::Gain, 297}};
    EXPECT_EQ(server.Commands(), expected);
}

TEST(SdrProgramTest, TunesASoapySdrDeviceAndDecodesWhatItStreams) {
    TemporaryFolder folder;
    const std::string sent = SimulateRecording(folder, "sonde.cu8");
    setenv("SOAPY_SDR_PLUGIN_PATH", TEST_SOAPY_MODULES, 1);
    DecoderProcess decoder(
        {"sdr", "--device",
         "driver=caldrinefile,file=" + folder.File("sonde.cu8") + ",log=" + folder.File("log"), "--freq",
         "403M", "--rate", "64k", "--gain", "29.7", "--span", "25k", "--echo", "--socket",
         folder.File("decoder.sock"), "--config", "4BR:TPUVNNNF"});
    // The child has its own copy of the environment by now; clearing ours keeps the setting from
    // later tests.
    unsetenv("SOAPY_SDR_PLUGIN_PATH");
    // The name is the label the module's Find adds to the arguments.
    EXPECT_NE(decoder.ReadLine().find("test recording tuned to 403.0000 MHz"), std::string::npos);
    // The recording's end is the device failing: decoded, and said, as a damaged input.
    ASSERT_EQ(decoder.Wait(std::chrono::seconds(60)), 3);
    ExpectDecoded(decoder.RestOfOutput(), sent);
    const std::string report = decoder.ErrorOutput();
    EXPECT_NE(report.find("carrier found at 402.99"), std::string::npos) << report;
    EXPECT_NE(report.find("the SDR device stopped streaming"), std::string::npos) << report;
    // The whole log is compared, so a setting made twice, left out or out of order fails. The
    // folder is new, so nothing from an earlier run precedes these lines.
    EXPECT_EQ(ReadFile(folder.File("log")), "rate 64000\nfrequency 403000000\ngain manual\ngain 29.7\n");
}

TEST(SdrProgramTest, StatusChannelCarriesTheSpanAndTheCarrier) {
    TemporaryFolder folder;
    SimulateRecording(folder, "sonde.cu8");
    DecoderProcess decoder({"iq", folder.File("sonde.cu8"), "--rate", "64k", "--freq", "403M", "--span",
                            "25k", "--realtime", "--socket", folder.File("decoder.sock")});
    EXPECT_NE(decoder.ReadLine().find("listens on"), std::string::npos);
    // Connects only after the decoder has printed its first line.
    StatusClient client(StatusSocketPath(folder.File("decoder.sock")));
    std::optional<DecoderStatus> locked;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!locked && std::chrono::steady_clock::now() < until) {
        // Keeps the first status that reports a locked carrier. The tests go from left to right,
        // so neither an empty status nor a missing radio part is dereferenced.
        if (auto status = client.Poll(); status && status->Radio && status->Radio->Locked)
            locked = std::move(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(locked);
    EXPECT_EQ(client.DroppedRadio(), 0u);
    const RadioStatus& radio = *locked->Radio;
    // The carrier starts 9 kHz below the tuning and drifts up by 50 Hz a second; it is found within seconds.
    EXPECT_NEAR(radio.OffsetHz, -9000.0 + 50.0 * 5.0, 500.0);
    EXPECT_NEAR(radio.CarrierHz, 403e6 + radio.OffsetHz, 1.0);
    EXPECT_EQ(radio.TuningHz, 403e6);
    EXPECT_EQ(radio.SpanHz, 25000.0);
    EXPECT_EQ(radio.RateHz, 64000.0);
    EXPECT_EQ(radio.Ppm, 0.0);
    EXPECT_FALSE(radio.GainDb);
    EXPECT_EQ(radio.Overflows, 0u);
    // The span thinned for a waterfall, with the steady carrier 12 kHz up standing far out of the floor.
    ASSERT_EQ(radio.SpectrumDb.size(), 512u);
    // One of the 512 bins is about 98 Hz wide (50000 / 512), so the edges may be off by roughly a
    // bin.
    EXPECT_NEAR(radio.LowHz, -25000.0, 100.0);
    EXPECT_NEAR(radio.HighHz, 25000.0, 100.0);
    // Scales a frequency linearly to its bin. With edges at ±25000 Hz, 12000 gives 37000 / 50000 *
    // 512 = 378.9, so bin 378. The frequency must lie below HighHz, which itself would give 512,
    // one past the end.
    const auto bin = [&](double hz) {
        return radio
            .SpectrumDb[static_cast<std::size_t>((hz - radio.LowHz) / (radio.HighHz - radio.LowHz) * 512)];
    };
    EXPECT_GT(static_cast<double>(bin(12000.0)), radio.NoiseFloorDb + 20.0);
    // Nothing was simulated near -20 kHz, so this bin shows the floor. It guards against a
    // spectrum that is high everywhere, which the check above alone would accept.
    EXPECT_LT(static_cast<double>(bin(-20000.0)), radio.NoiseFloorDb + 10.0);
}

TEST(SdrProgramTest, ListsTheDevicesSoapySdrFinds) {
    TemporaryFolder folder;
    setenv("SOAPY_SDR_PLUGIN_PATH", TEST_SOAPY_MODULES, 1);
    // Find puts this path into its answer without opening it.
    setenv("CALDRINE_TEST_SOAPY_LISTED", "/tmp/x.cu8", 1);
    DecoderProcess listing({"sdr", "--list"});
    unsetenv("CALDRINE_TEST_SOAPY_LISTED");
    unsetenv("SOAPY_SDR_PLUGIN_PATH");
    EXPECT_EQ(listing.Wait(std::chrono::seconds(30)), 0);
    // The arguments come in alphabetical order because SoapySDR keeps them in a std::map; the
    // label is set apart after a tab.
    EXPECT_EQ(listing.RestOfOutput(), "driver=caldrinefile,file=/tmp/x.cu8,log=/dev/null\ttest recording\n");

    // Both variables are needed: the first adds a folder to search, while the second moves the
    // library's default place, where modules installed on this machine would still be found.
    setenv("SOAPY_SDR_PLUGIN_PATH", folder.Path().c_str(), 1);
    setenv("SOAPY_SDR_ROOT", folder.Path().c_str(), 1);
    DecoderProcess none({"sdr", "--list"});
    unsetenv("SOAPY_SDR_PLUGIN_PATH");
    unsetenv("SOAPY_SDR_ROOT");
    // An empty list still counts as success, with the explanation on the error output and nothing
    // on the standard one.
    EXPECT_EQ(none.Wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(none.RestOfOutput(), "");
    EXPECT_NE(none.ErrorOutput().find("SoapySDR finds no device"), std::string::npos) << none.ErrorOutput();
}

TEST(SdrProgramTest, SaysWhatIsMissingWithoutADongle) {
    TemporaryFolder folder;
    // No SoapySDR module where the test points the library: as on a machine with none installed.
    setenv("SOAPY_SDR_PLUGIN_PATH", folder.Path().c_str(), 1);
    setenv("SOAPY_SDR_ROOT", folder.Path().c_str(), 1);
    DecoderProcess soapy({"sdr", "--freq", "403M", "--socket", folder.File("decoder.sock")});
    // A source that cannot be opened exits with 1, unlike the 3 for a stream that breaks off after
    // it began.
    EXPECT_EQ(soapy.Wait(std::chrono::seconds(30)), 1);
    const std::string missing = soapy.ErrorOutput();
    EXPECT_NE(missing.find("no SDR device found"), std::string::npos) << missing;
    EXPECT_NE(missing.find("soapysdr-module-rtlsdr"), std::string::npos) << missing;

    // Going through rtl_tcp gives its own message, whatever SoapySDR finds. Port 1 on the local
    // machine is expected to have no listener, so the connection is refused.
    DecoderProcess tcp(
        {"sdr", "--rtl-tcp", "127.0.0.1:1", "--freq", "403M", "--socket", folder.File("decoder.sock")});
    EXPECT_EQ(tcp.Wait(std::chrono::seconds(30)), 1);
    const std::string refused = tcp.ErrorOutput();
    EXPECT_NE(refused.find("cannot connect to the rtl_tcp server 127.0.0.1:1"), std::string::npos) << refused;
}

} // namespace
