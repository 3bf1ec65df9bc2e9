// Socket reads and writes with timeouts and a request size limit.
#include "web/SocketStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Carries one connection's bytes between the socket and the HTTP library. Each transfer first
// waits in WaitForSocket and then uses a non-blocking call, so a silent or stalled client holds
// the thread no longer than the wait allows. Reads go through Pending, with Start marking how much
// was handed out; the rest can be taken for the next request. SendAll does the same waiting for
// callers that write without the stream.
void AddressText(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &address, sizeof v4);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &address, sizeof v6);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

} // namespace

bool WaitForSocket(int socket, short events, std::chrono::milliseconds timeout) {
    pollfd entry{socket, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        // A signal starts the wait again with the full timeout, so the total can exceed it.
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up or error counts as ready: the read or write that follows reports it.
        return ready > 0;
    }
}

bool SendAll(int socket, std::string_view text, std::chrono::milliseconds stall) {
    while (!text.empty()) {
        if (!WaitForSocket(socket, POLLOUT, stall))
            return false;
        // Without MSG_DONTWAIT a long text could block in send once the free room is used up, and
        // the stall limit would not apply.
        const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // These three errors only mean that nothing was sent this time; the loop waits again.
        if (sent < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (sent > 0)
            text.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool TSocketStream::is_readable() const {
    return Buffered() || WaitForSocket(Socket, POLLIN, Limits.ReadTimeout);
}

bool TSocketStream::is_writable() const {
    return WaitForSocket(Socket, POLLOUT, Limits.StallTimeout);
}

ssize_t TSocketStream::read(char* ptr, size_t size) {
    if (!Buffered()) {
        if (RequestBytes >= Limits.MaxRequestBytes || !WaitForSocket(Socket, POLLIN, Limits.ReadTimeout))
            return -1;
        char buffer[4096];
        // Never receives past the limit: with 10000 allowed and 8192 received, at most 1808 more
        // are read.
        const std::size_t room = std::min(sizeof buffer, Limits.MaxRequestBytes - RequestBytes);
        ssize_t got = 0;
        do {
            got = ::recv(Socket, buffer, room, MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        // 0 means that the client closed its side, -1 that the read failed.
        if (got <= 0)
            return got < 0 ? -1 : 0;
        Pending.assign(buffer, static_cast<std::size_t>(got));
        Start = 0;
        RequestBytes += Pending.size();
    }
    // May return less than was asked for; what is left in Pending serves the next call without
    // touching the socket.
    const std::size_t count = std::min(size, Pending.size() - Start);
    std::memcpy(ptr, Pending.data() + Start, count);
    Start += count;
    return static_cast<ssize_t>(count);
}

ssize_t TSocketStream::write(const char* ptr, size_t size) {
    if (!WaitForSocket(Socket, POLLOUT, Limits.StallTimeout))
        return -1;
    ssize_t sent = 0;
    do {
        sent = ::send(Socket, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    // A full send buffer is no failure: 0 says that nothing was taken and leaves the retry to the
    // caller.
    if (sent < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    return sent;
}

void TSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When the call fails, ip and port keep the values the caller gave them.
    if (::getpeername(Socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        AddressText(address, ip, port);
}

void TSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        AddressText(address, ip, port);
}
