// One connection's socket as the HTTP library reads and writes it, with the server's limits.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// Reads through a small buffer, cuts off a request that grows past the byte limit, and gives up
// on a client that sends nothing or takes nothing for the timeouts. Never raises SIGPIPE.
class TSocketStream final : public httplib::Stream {
public:
    struct TLimits {
        std::size_t MaxRequestBytes;
        std::chrono::milliseconds ReadTimeout;
        std::chrono::milliseconds StallTimeout;
    };

    // received: what the connection layer already read from the socket; it is read first.
    TSocketStream(int socket, const TLimits& limits, std::string received)
        : Socket(socket), Limits(limits), Pending(std::move(received)) {}

    // What was read from the socket and not yet taken: the start of the next request.
    std::string TakeUnread() { return Pending.substr(Start); }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return Socket; }

private:
    bool Buffered() const { return Start < Pending.size(); }

    int Socket;
    TLimits Limits;
    std::string Pending;
    std::size_t Start = 0;
    std::size_t RequestBytes = 0;
};

// Waits up to timeout for events (POLLIN, POLLOUT) on the socket.
bool WaitForSocket(int socket, short events, std::chrono::milliseconds timeout);
// Sends the whole text, waiting at most stall for room each time; false when the client is gone or stalled.
bool SendAll(int socket, std::string_view text, std::chrono::milliseconds stall);
