// The decoder program's Unix socket: a safe folder, one listener, and one stream all clients read.
#include "decoder/CharacterServer.h"

#include "exchange/ExchangeClient.h"
#include "exchange/SocketPath.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A client that falls this far behind is stuck, not slow; it is dropped so memory stays bounded.
constexpr std::size_t MaxQueuedBytes = 16u << 20;
// A producer that can wait holds back while a reading client has more than this waiting.
constexpr std::size_t ComfortableBacklog = 1u << 20;
// A client that took nothing for this long no longer holds a waiting producer back.
constexpr std::chrono::seconds StallTime{2};
// Out of descriptors, the listener rests this long instead of failing accept() in a tight loop;
// waiting clients stay in the backlog meanwhile.
constexpr std::chrono::milliseconds AcceptPause{500};

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("Socket path is empty or longer than " +
                                 std::to_string(sizeof(address.sun_path) - 1) + " characters: " + path);
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// The folder must exist (we create it private when missing), be ours, and be closed to others.
void CheckFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw SystemError("Cannot create the socket folder " + folder);
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0)
        throw SystemError("Cannot examine the socket folder " + folder);
    if (!S_ISDIR(status.st_mode))
        throw std::runtime_error("The socket folder " + folder + " is not a folder");
    if (status.st_uid != getuid())
        throw std::runtime_error("The socket folder " + folder + " belongs to another user");
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw std::runtime_error("The socket folder " + folder +
                                 " is writable by others; use a private folder (mode 0700)");
}

// The lock beside the socket decides which decoder serves the path: connecting to the socket cannot
// tell a dead decoder's file from a live one's in the moment between its bind() and listen().
// Held until the descriptor closes, also when the decoder dies.
int LockPath(const std::string& path) {
    const std::string lockPath = path + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw SystemError("Cannot open the lock file " + lockPath);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        const auto error = SystemError("Cannot lock " + lockPath);
        close(fd);
        if (held)
            throw std::runtime_error("Another decoder already listens on " + path);
        throw error; // NOLINT(misc-throw-by-value-catch-by-reference): made before close() changes errno
    }
    return fd;
}

// Removes a socket file left behind by a decoder that died (only the lock holder gets here); still
// refuses a path on which something else listens.
void ClearPath(const std::string& path, const sockaddr_un& address) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return;
    if (!S_ISSOCK(status.st_mode))
        throw std::runtime_error(path + " exists and is not a socket; not replacing it");
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0)
        throw SystemError("Cannot create a socket");
    // A listener with a full backlog answers EAGAIN: it is alive all the same.
    const bool answered =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 || errno == EAGAIN;
    close(probe);
    if (answered)
        throw std::runtime_error("Another decoder already listens on " + path);
    if (unlink(path.c_str()) != 0)
        throw SystemError("Cannot remove the stale socket " + path);
}

// A client's place in the stream: it has been handed everything before Position.
struct Client {
    int Fd;
    std::size_t Position;
    SteadyClock::time_point LastProgress;
    std::uint64_t Number;
};

} // namespace

std::string DefaultSocketPath() {
    return ExchangeSocketPath();
}

// Every client reads from one copy of the stream; what all of them have taken is discarded.
struct CharacterServer::Impl {
    std::string Path;
    int ListenFd = -1;
    int LockFd = -1;
    ino_t Inode = 0;
    std::vector<Client> Clients;
    // Stream bytes from position Base on that some client has not taken yet.
    std::string Pending;
    std::size_t Base = 0;
    SteadyClock::time_point ListenerRestsUntil{};
    bool OutOfDescriptors = false;
    std::uint64_t NextNumber = 0;
    CharacterServer::ReceiveHandler Received;

    std::size_t End() const { return Base + Pending.size(); }
    std::size_t Behind(const Client& client) const { return End() - client.Position; }

    bool ListenerResting() const { return SteadyClock::now() < ListenerRestsUntil; }

    void Accept() {
        while (!ListenerResting()) {
            const int fd = accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    RestListener();
                else if (errno == EAGAIN || errno == EWOULDBLOCK)
                    OutOfDescriptors = false; // every waiting client is in: the shortage is over
                return;
            }
            if (!PeerRunsAs(fd, getuid())) {
                std::fprintf(stderr, "caldrine-cw: refused a client that runs as another user\n");
                close(fd);
                continue;
            }
            Clients.push_back({fd, End(), SteadyClock::now(), NextNumber++});
        }
    }

    void RestListener() {
        ListenerRestsUntil = SteadyClock::now() + AcceptPause;
        if (OutOfDescriptors)
            return;
        OutOfDescriptors = true;
        std::fprintf(stderr, "caldrine-cw: out of file descriptors; new clients wait until some close\n");
    }

    // Sends the client what it has not had, as far as its socket takes it; false when it is gone.
    bool Flush(Client& client) {
        while (client.Position < End()) {
            const char* from = Pending.data() + (client.Position - Base);
            const ssize_t sent = send(client.Fd, from, End() - client.Position, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            client.Position += static_cast<std::size_t>(sent);
            client.LastProgress = SteadyClock::now();
        }
        return true;
    }

    // Readable means closed, or bytes for the receive handler (dropped without one).
    bool StillThere(const Client& client) const {
        char scratch[4096];
        for (;;) {
            const ssize_t count = recv(client.Fd, scratch, sizeof(scratch), MSG_DONTWAIT);
            if (count > 0) {
                if (Received)
                    Received(client.Number, std::string_view(scratch, static_cast<std::size_t>(count)));
                continue;
            }
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
    }

    void Drop(std::size_t index) {
        if (Received)
            Received(Clients[index].Number, {});
        close(Clients[index].Fd);
        Clients.erase(Clients.begin() + static_cast<std::ptrdiff_t>(index));
    }

    // Forgets what every client has taken; the copy happens once the taken part is half the
    // buffer, so each byte moves a bounded number of times.
    void Discard() {
        std::size_t oldest = End();
        for (const Client& client : Clients)
            oldest = std::min(oldest, client.Position);
        const std::size_t taken = oldest - Base;
        if (taken == Pending.size()) {
            Pending.clear();
        } else if (taken > 0 && taken >= Pending.size() / 2) {
            Pending.erase(0, taken);
        } else {
            return;
        }
        Base = oldest;
    }
};

CharacterServer::CharacterServer(const std::string& socketPath) : Self(std::make_unique<Impl>()) {
    Self->Path = socketPath;
    const sockaddr_un address = AddressOf(socketPath);
    CheckFolder(FolderOf(socketPath));
    Self->LockFd = LockPath(socketPath);
    try {
        ClearPath(socketPath, address);
        Self->ListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (Self->ListenFd < 0)
            throw SystemError("Cannot create a socket");
        if (bind(Self->ListenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(Self->ListenFd, 16) != 0) {
            const auto error = SystemError("Cannot listen on " + socketPath);
            close(Self->ListenFd);
            throw error; // NOLINT(misc-throw-by-value-catch-by-reference): made before close() changes errno
        }
    } catch (...) {
        close(Self->LockFd);
        throw;
    }
    struct stat status {};
    if (stat(socketPath.c_str(), &status) == 0)
        Self->Inode = status.st_ino;
}

CharacterServer::~CharacterServer() {
    for (const Client& client : Self->Clients)
        close(client.Fd);
    close(Self->ListenFd);
    // Only our own socket file is removed, never one that replaced it; the lock goes last.
    struct stat status {};
    if (lstat(Self->Path.c_str(), &status) == 0 && status.st_ino == Self->Inode)
        unlink(Self->Path.c_str());
    close(Self->LockFd);
}

void CharacterServer::Service(int timeoutMs) {
    const bool listening = !Self->ListenerResting();
    std::vector<pollfd> fds{{listening ? Self->ListenFd : -1, POLLIN, 0}};
    for (const Client& client : Self->Clients)
        fds.push_back(
            {client.Fd, static_cast<short>(POLLIN | (client.Position < Self->End() ? POLLOUT : 0)), 0});
    if (poll(fds.data(), fds.size(), timeoutMs) > 0) {
        // Walk backwards so that dropping a client keeps the indexes of the ones still to visit.
        for (std::size_t i = Self->Clients.size(); i-- > 0;) {
            const short events = fds[i + 1].revents;
            Client& client = Self->Clients[i];
            bool keep = true;
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0)
                keep = Self->StillThere(client);
            if (keep && (events & POLLOUT) != 0)
                keep = Self->Flush(client);
            if (!keep)
                Self->Drop(i);
        }
        Self->Discard();
    }
    if (!listening || (fds[0].revents & POLLIN) != 0)
        Self->Accept();
}

void CharacterServer::Send(std::string_view characters) {
    Self->Accept();
    Self->Pending.append(characters);
    for (std::size_t i = Self->Clients.size(); i-- > 0;) {
        Client& client = Self->Clients[i];
        if (!Self->Flush(client) || Self->Behind(client) > MaxQueuedBytes)
            Self->Drop(i);
    }
    Self->Discard();
}

bool CharacterServer::Flushed() const {
    return std::ranges::all_of(Self->Clients,
                               [&](const Client& client) { return client.Position >= Self->End(); });
}

bool CharacterServer::Backlogged() const {
    const auto stalledBefore = SteadyClock::now() - StallTime;
    return std::ranges::any_of(Self->Clients, [&](const Client& client) {
        return Self->Behind(client) > ComfortableBacklog && client.LastProgress > stalledBefore;
    });
}

std::size_t CharacterServer::ClientCount() const {
    return Self->Clients.size();
}

const std::string& CharacterServer::Path() const {
    return Self->Path;
}

void CharacterServer::OnReceive(ReceiveHandler handler) {
    Self->Received = std::move(handler);
}
