// The status channel between a decoder's emitter and the program's client over a real socket: what the
// input measures, the program's wishes reaching every decoder, and garbage that harms neither side.
#include "decoder/StatusEmitter.h"
#include "exchange/StatusClient.h"
#include "tests/decoder/TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr double Rate = 8000.0;

std::vector<float> Sine(double hz, double amplitude, std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / Rate));
    return samples;
}

// Polls until the client has a status, serving the emitter meanwhile.
std::optional<DecoderStatus> Receive(StatusClient& client, StatusEmitter& emitter) {
    for (int i = 0; i < 200; ++i) {
        emitter.TakeRequests();
        if (auto status = client.Poll())
            return status;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

std::vector<DecoderRequest> Requests(StatusClient& client, StatusEmitter& emitter) {
    for (int i = 0; i < 200; ++i) {
        client.Poll();
        if (auto requests = emitter.TakeRequests(); !requests.empty())
            return requests;
        std::this_thread::sleep_for(5ms);
    }
    return {};
}

struct Channel : ::testing::Test {
    TemporaryFolder Folder;
    TimePoint Time = std::chrono::steady_clock::now();
    StatusEmitter::Clock Clock = [this] { return Time; };
    std::string Path = Folder.File("decoder.status.sock");
};

TEST_F(Channel, LineCarriesLevelClippingAndTheToneInTheSpectrum) {
    StatusEmitter emitter(Path, Rate, Clock);
    StatusClient client(Path, Clock);
    client.Poll();
    emitter.TakeRequests(); // accepts the client
    std::vector<float> block = Sine(1000.0, 0.5, 800);
    block[10] = 1.0f;
    block[11] = -1.0f;
    emitter.Take(block);
    Time += 100ms;
    ASSERT_TRUE(emitter.Due());
    DecoderStatus decoded;
    decoded.ToneHz = 1000.0;
    emitter.Send(decoded);
    EXPECT_FALSE(emitter.Due());

    const auto status = Receive(client, emitter);
    ASSERT_TRUE(status);
    EXPECT_DOUBLE_EQ(status->LevelDbfs, 0.0);
    EXPECT_EQ(status->Clipped, 2u);
    ASSERT_EQ(status->SpectrumDb.size(), SpectrumBins);
    EXPECT_DOUBLE_EQ(status->SpectrumHighHz, SpectrumHighHz);
    const auto peak = std::max_element(status->SpectrumDb.begin(), status->SpectrumDb.end());
    const double peakHz =
        static_cast<double>(peak - status->SpectrumDb.begin()) * SpectrumHighHz / SpectrumBins;
    EXPECT_NEAR(peakHz, 1000.0, SpectrumHighHz / SpectrumBins);
    EXPECT_NEAR(*peak, 20.0 * std::log10(0.5), 1.5);  // a sine of half full scale
    EXPECT_LT(status->SpectrumDb[40], *peak - 40.0f); // 470 Hz: far from it

    // The next line measures only what came after.
    emitter.Take(Sine(1000.0, 0.01, 800));
    Time += 100ms;
    emitter.Send({});
    const auto quieter = Receive(client, emitter);
    ASSERT_TRUE(quieter);
    EXPECT_NEAR(quieter->LevelDbfs, -40.0, 0.5);
    EXPECT_EQ(quieter->Clipped, 0u);
}

TEST_F(Channel, WishesReachTheDecoderAndTheOneStartedAfterIt) {
    StatusClient client(Path, Clock);
    client.SetConfiguration("4BR:TPUVNNNF"); // before any decoder listens
    client.SetTone(812.5);
    {
        StatusEmitter first(Path, Rate, Clock);
        Time += 1s; // the client looks again at most once a second
        const auto requests = Requests(client, first);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Configuration, "4BR:TPUVNNNF");
        EXPECT_EQ(requests[0].ToneHz, 812.5);
    }
    StatusEmitter second(Path, Rate, Clock);
    client.Poll(); // notices the first one gone
    Time += 1s;
    const auto again = Requests(client, second);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Configuration, "4BR:TPUVNNNF");
}

TEST_F(Channel, GarbageFromEitherSideIsCountedAndHarmsNothing) {
    StatusEmitter emitter(Path, Rate, Clock);
    // A raw client sends nonsense, an endless line and then a good request.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::string junk =
        "hello\n{\"tone\":\"x\"}\n" + std::string(MaxStatusLineBytes + 10, '{') + "\n" + "{\"tone\":900}\n";
    std::size_t sent = 0;
    std::vector<DecoderRequest> requests;
    for (int i = 0; i < 2000 && requests.empty(); ++i) {
        if (sent < junk.size()) {
            const ssize_t n = send(fd, junk.data() + sent, junk.size() - sent, MSG_DONTWAIT);
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        requests = emitter.TakeRequests();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ToneHz, 900.0);
    EXPECT_EQ(emitter.Dropped(), 3u);
    close(fd);
    emitter.TakeRequests();
    EXPECT_EQ(emitter.Dropped(), 3u); // still counted after the client left
}

} // namespace
