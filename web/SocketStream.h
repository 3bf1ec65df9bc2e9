// One connection's socket as the HTTP library reads and writes it, with the server's limits.
#pragma once

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

// Reads through a small buffer, cuts off a request that grows past the byte limit, and gives up
// on a client that sends nothing or takes nothing for the timeouts. Never raises SIGPIPE.
class TSocketStream final : public httplib::Stream {
public:
    struct TLimits {
        std::size_t MaxRequestBytes;
        std::chrono::milliseconds ReadTimeout;
        std::chrono::milliseconds StallTimeout;
    };

    TSocketStream(int socket, const TLimits& limits) : Socket(socket), Limits(limits) {}

    // Waits up to timeout for the next request to begin; false on timeout or a closed connection.
    bool WaitForRequest(std::chrono::milliseconds timeout) const;
    // Counts the byte limit from here: each request may use the whole of it.
    void StartRequest() { RequestBytes = 0; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return Socket; }

private:
    bool Buffered() const { return Start < End; }

    int Socket;
    TLimits Limits;
    std::array<char, 4096> Buffer{};
    std::size_t Start = 0;
    std::size_t End = 0;
    std::size_t RequestBytes = 0;
};

// Waits up to timeout for events (POLLIN, POLLOUT) on the socket.
bool WaitForSocket(int socket, short events, std::chrono::milliseconds timeout);
