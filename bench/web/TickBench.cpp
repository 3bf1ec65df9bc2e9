// The capture tick's cost of sharing: publishing one tick's rows of a growing flight to the page's
// feed while viewers hold live streams open and read them. Prints median, 99th percentile and worst.
// Usage: web_tick_bench [VIEWERS...]   (default: 0 30)
#include "sounding/Sounding.h"
#include "web/FlightFeed.h"
#include "web/FlightPublisher.h"
#include "web/WebServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A viewer on a thread of its own that reads its live stream until the server closes it.
class TViewer {
public:
    TViewer(int port, const std::string& path) : Socket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(Socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            std::perror("connect");
            std::exit(1);
        }
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: bench\r\n\r\n";
        if (send(Socket, request.data(), request.size(), 0) < 0)
            std::perror("send");
        Reader = std::thread([socket = Socket] {
            std::vector<char> buffer(65536);
            while (recv(socket, buffer.data(), buffer.size(), 0) > 0) {
            }
        });
    }
    ~TViewer() {
        shutdown(Socket, SHUT_RDWR);
        Reader.join();
        close(Socket);
    }
    TViewer(const TViewer&) = delete;
    TViewer& operator=(const TViewer&) = delete;

private:
    int Socket;
    std::thread Reader;
};

// One row a second of a 5 m/s climb through a standard-like atmosphere.
TSoundingSample Sample(int second) {
    const double altitude = 150.0 + 5.0 * second;
    const double temperature = 15.0 - 0.0065 * altitude;
    return {static_cast<double>(second), altitude, temperature, 1013.25 * std::exp(-altitude / 8000.0),
            std::max(5.0, 80.0 - altitude / 400.0)};
}

void Measure(std::size_t viewerCount) {
    TFlightFeed feed;
    TWebServer server(feed);
    TWebServerOptions options;
    options.Port = 0;
    options.BindAddress = "127.0.0.1";
    server.Start(options);
    std::vector<std::unique_ptr<TViewer>> viewers;
    for (std::size_t i = 0; i < viewerCount; ++i)
        viewers.push_back(std::make_unique<TViewer>(server.Port(), server.PagePath() + "events"));
    while (server.Viewers() < viewerCount)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    TFlightPublisher publisher(feed, TFlightSlot::Live);
    publisher.Start({"bench", "4BR:TPUVNNNF", 150.0, ""});
    TSounding sounding;
    constexpr int Ticks = 2000;
    constexpr int RowsPerTick = 3;
    std::vector<double> micros;
    for (int tick = 0; tick < Ticks; ++tick) {
        const auto start = Clock::now();
        for (int row = 0; row < RowsPerTick; ++row)
            sounding.Append(Sample(tick * RowsPerTick + row));
        publisher.Publish(sounding);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Leave the streams time to carry the tick away, as the one-second timer would.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%2zu viewers: tick (append %d rows, publish) median %.0f us, p99 %.0f us, worst %.0f us; "
                "%zu rows at the end\n",
                viewerCount, RowsPerTick, micros[micros.size() / 2], micros[micros.size() * 99 / 100],
                micros.back(), feed.RowCount(TFlightSlot::Live));
    server.Stop();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    if (counts.empty())
        counts = {0, 30};
    for (std::size_t count : counts)
        Measure(count);
}
