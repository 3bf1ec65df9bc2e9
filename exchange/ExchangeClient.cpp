// Connecting to the decoder program, checking who it is, and reading its bytes without blocking.
#include "exchange/ExchangeClient.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t ReadSize = 4096;
constexpr std::chrono::seconds RetryInterval{1};

} // namespace

bool PeerRunsAs(int socketFd, uid_t uid) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return false;
    return credentials.uid == uid;
}

ExchangeClient::ExchangeClient(std::string socketPath, Clock clock)
    : SocketPath(std::move(socketPath)), Now(std::move(clock)) {}

ExchangeClient::~ExchangeClient() {
    Disconnect();
}

bool ExchangeClient::Open(bool keepLooking) {
    Disconnect();
    const bool connected = Connect();
    Opened = connected || keepLooking;
    return connected;
}

std::int32_t ExchangeClient::NextSymbol() {
    if (Next == Buffer.size() && !Refill())
        return -1;
    return Buffer[Next++];
}

std::string ExchangeClient::TakeAvailable() {
    std::string bytes(Buffer.begin() + static_cast<std::ptrdiff_t>(Next), Buffer.end());
    Next = Buffer.size();
    while (Refill()) {
        bytes.append(Buffer.begin(), Buffer.end());
        Next = Buffer.size();
    }
    return bytes;
}

bool ExchangeClient::Send(std::string_view bytes) {
    if (Fd < 0)
        return false;
    // Requests are a few dozen bytes: a socket that cannot take one whole has a peer that stopped reading.
    ssize_t sent = 0;
    do {
        sent = send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        Disconnect();
    return sent == static_cast<ssize_t>(bytes.size());
}

bool ExchangeClient::Connect() {
    LastAttempt = Now();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (SocketPath.empty() || SocketPath.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, SocketPath.data(), SocketPath.size());

    Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return false;
    // A Unix socket connects at once or not at all; a full backlog (EAGAIN) counts as not now.
    if (connect(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        !PeerRunsAs(Fd, getuid())) {
        Disconnect();
        return false;
    }
    ++ConnectionCount;
    return true;
}

void ExchangeClient::Disconnect() {
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}

bool ExchangeClient::Refill() {
    if (!Opened)
        return false;
    if (Fd < 0 && (Now() - LastAttempt < RetryInterval || !Connect()))
        return false;
    Buffer.resize(ReadSize);
    Next = 0;
    ssize_t count = 0;
    do {
        count = recv(Fd, Buffer.data(), Buffer.size(), MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
        Buffer.resize(static_cast<std::size_t>(count));
        return true;
    }
    Buffer.clear();
    // End of stream or a broken connection: the decoder went away; look for it again later.
    if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        Disconnect();
    return false;
}
