// The decoder program's Unix socket: a safe folder, one listener, and a queue for every client.
#include "decoder/CharacterServer.h"

#include "exchange/SocketPath.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// A client that falls this far behind is stuck, not slow; it is dropped so memory stays bounded.
constexpr std::size_t MaxQueuedBytes = 16u << 20;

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

// Removes a socket file left behind by a decoder that died; refuses a path another decoder serves.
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

struct Client {
    int Fd;
    std::string Queued;
};

} // namespace

std::string DefaultSocketPath() {
    return ExchangeSocketPath();
}

struct CharacterServer::Impl {
    std::string Path;
    int ListenFd = -1;
    ino_t Inode = 0;
    std::vector<Client> Clients;

    void Accept() {
        for (;;) {
            const int fd = accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            Clients.push_back({fd, {}});
        }
    }

    // Sends what the client's queue holds as far as its socket takes it; false when it is gone.
    static bool Flush(Client& client) {
        while (!client.Queued.empty()) {
            const ssize_t sent =
                send(client.Fd, client.Queued.data(), client.Queued.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            client.Queued.erase(0, static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Clients send nothing; readable means closed (or noise, which is dropped).
    static bool StillThere(const Client& client) {
        char scratch[256];
        for (;;) {
            const ssize_t count = recv(client.Fd, scratch, sizeof(scratch), MSG_DONTWAIT);
            if (count > 0)
                continue;
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    void Drop(std::size_t index) {
        close(Clients[index].Fd);
        Clients.erase(Clients.begin() + static_cast<std::ptrdiff_t>(index));
    }
};

CharacterServer::CharacterServer(const std::string& socketPath) : Self(std::make_unique<Impl>()) {
    Self->Path = socketPath;
    const sockaddr_un address = AddressOf(socketPath);
    CheckFolder(FolderOf(socketPath));
    ClearPath(socketPath, address);

    Self->ListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Self->ListenFd < 0)
        throw SystemError("Cannot create a socket");
    if (bind(Self->ListenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(Self->ListenFd, 16) != 0) {
        const auto error = SystemError("Cannot listen on " + socketPath);
        close(Self->ListenFd);
        throw error;
    }
    struct stat status {};
    if (stat(socketPath.c_str(), &status) == 0)
        Self->Inode = status.st_ino;
}

CharacterServer::~CharacterServer() {
    for (const Client& client : Self->Clients)
        close(client.Fd);
    if (Self->ListenFd < 0)
        return;
    close(Self->ListenFd);
    // Only our own socket file is removed, never one that replaced it.
    struct stat status {};
    if (lstat(Self->Path.c_str(), &status) == 0 && status.st_ino == Self->Inode)
        unlink(Self->Path.c_str());
}

void CharacterServer::Service(int timeoutMs) {
    std::vector<pollfd> fds{{Self->ListenFd, POLLIN, 0}};
    for (const Client& client : Self->Clients)
        fds.push_back({client.Fd, static_cast<short>(POLLIN | (client.Queued.empty() ? 0 : POLLOUT)), 0});
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return;
    // Walk backwards so that dropping a client keeps the indexes of the ones still to visit.
    for (std::size_t i = Self->Clients.size(); i-- > 0;) {
        const short events = fds[i + 1].revents;
        Client& client = Self->Clients[i];
        bool keep = true;
        if ((events & (POLLIN | POLLHUP | POLLERR)) != 0)
            keep = Impl::StillThere(client);
        if (keep && (events & POLLOUT) != 0)
            keep = Impl::Flush(client);
        if (!keep)
            Self->Drop(i);
    }
    if ((fds[0].revents & POLLIN) != 0)
        Self->Accept();
}

void CharacterServer::Send(std::string_view characters) {
    Self->Accept();
    for (std::size_t i = Self->Clients.size(); i-- > 0;) {
        Client& client = Self->Clients[i];
        client.Queued.append(characters);
        if (!Impl::Flush(client) || client.Queued.size() > MaxQueuedBytes)
            Self->Drop(i);
    }
}

bool CharacterServer::Flushed() const {
    for (const Client& client : Self->Clients)
        if (!client.Queued.empty())
            return false;
    return true;
}

std::size_t CharacterServer::ClientCount() const {
    return Self->Clients.size();
}

const std::string& CharacterServer::Path() const {
    return Self->Path;
}
