// The decoder program's socket: every connected client receives the characters sent from the
// moment it connected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The socket path the exchange library and the decoder program agree on: $DXSOFTEX_SOCKET, else
// $XDG_RUNTIME_DIR/caldrine/decoder.sock, else /tmp/caldrine-<uid>/decoder.sock.
std::string DefaultSocketPath();

class CharacterServer {
public:
    // Creates the socket's folder (mode 0700) when missing, refuses a folder that is not the
    // user's own or that others may write, takes the lock file beside the socket (refusing a path
    // another decoder holds), replaces a stale socket file, then listens. Clients that run as another
    // user are turned away. Raises std::runtime_error with a clear message.
    explicit CharacterServer(const std::string& socketPath);
    // Closes every connection and removes the socket file.
    ~CharacterServer();
    CharacterServer(const CharacterServer&) = delete;
    CharacterServer& operator=(const CharacterServer&) = delete;

    // Accepts waiting clients and forgets clients that went away; waits at most timeoutMs for a
    // new client (0: does not wait).
    void Service(int timeoutMs);
    // Sends the characters to every connected client (accepting waiting clients first).
    void Send(std::string_view characters);
    // True when every client has been handed everything sent to it so far.
    bool Flushed() const;
    // True while a client that keeps reading has much still to take: a producer that can wait
    // should serve clients before sending more. A client that stopped reading holds nobody back; it
    // is dropped once 16 MB behind.
    bool Backlogged() const;
    std::size_t ClientCount() const;
    // What clients send goes to the handler with the client's number (never reused); an empty piece
    // says the client went away. Without a handler it is dropped.
    using ReceiveHandler = std::function<void(std::uint64_t client, std::string_view bytes)>;
    void OnReceive(ReceiveHandler handler);
    const std::string& Path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Self;
};
