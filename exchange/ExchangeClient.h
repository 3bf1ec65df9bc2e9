// The client side of the exchange: a non-blocking byte stream from the decoder program's socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// True when the process at the other end of the connected Unix socket runs under the given user id.
bool PeerRunsAs(int socketFd, uid_t uid);

class ExchangeClient {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit ExchangeClient(std::string socketPath, Clock clock = std::chrono::steady_clock::now);
    ~ExchangeClient();
    ExchangeClient(const ExchangeClient&) = delete;
    ExchangeClient& operator=(const ExchangeClient&) = delete;

    // Connects; true only when connected to a peer of our own user id. Without `keepLooking` a failed
    // first attempt is final; with it, a peer that appears later is found as a lost one is.
    bool Open(bool keepLooking = false);
    // The next received byte (0 to 255), or -1 when nothing is waiting; never blocks. After Open has
    // succeeded once, a lost decoder is looked for again at most once a second.
    std::int32_t NextSymbol();
    // Every byte waiting now (reconnecting as NextSymbol does); empty when nothing came.
    std::string TakeAvailable();
    // Sends the bytes whole without blocking; false when not connected or the peer takes no more now.
    bool Send(std::string_view bytes);
    bool Connected() const { return Fd >= 0; }
    // How many times a connection was made: a new one means a new peer, which knows nothing yet.
    std::uint64_t Connections() const { return ConnectionCount; }

private:
    bool Connect();
    void Disconnect();
    // Reads what the socket holds into the buffer; false when nothing came.
    bool Refill();

    std::string SocketPath;
    Clock Now;
    int Fd = -1;
    bool Opened = false;
    std::chrono::steady_clock::time_point LastAttempt{};
    std::vector<unsigned char> Buffer;
    std::size_t Next = 0;
    std::uint64_t ConnectionCount = 0;
};
