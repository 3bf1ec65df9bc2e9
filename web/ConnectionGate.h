// The shared page's accept and admission layer: one thread gathers every request's head, so that
// slow or idle clients hold no worker; whole requests go to a few workers or to a stream of their own.
#pragma once

#include "web/RequestHead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The server could not start (address in use, no such address, no random numbers).
class EWebServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A connection's socket, closed with the object; it counts itself among the gate's open connections.
class TOpenSocket {
public:
    TOpenSocket() = default;
    TOpenSocket(int fd, std::atomic<std::size_t>& open) : Fd(fd), Open(&open) { ++open; }
    ~TOpenSocket() { Close(); }
    TOpenSocket(TOpenSocket&& other) noexcept : Fd(std::exchange(other.Fd, -1)), Open(other.Open) {}
    TOpenSocket& operator=(TOpenSocket&& other) noexcept;
    TOpenSocket(const TOpenSocket&) = delete;
    TOpenSocket& operator=(const TOpenSocket&) = delete;

    int Get() const { return Fd; }
    void Close();

private:
    int Fd = -1;
    std::atomic<std::size_t>* Open = nullptr;
};

// One whole request head and the connection it came on.
struct TConnection {
    TOpenSocket Socket;
    std::string Client; // the peer's address, for fairness between clients
    TRequestHead Head;
    // What was read past the head: the start of a pipelined request.
    std::string Unread;
};

struct TGateOptions {
    std::string BindAddress;
    int Port = 0;
    // Connections the kernel holds before they are accepted: a class arrives within seconds.
    int Backlog = 512;
    // Connections open at once, in every state; one more is answered 503 and closed.
    std::size_t MaxConnections = 900;
    std::size_t MaxRequestBytes = 16 * 1024;
    // A request's head must be whole this long after its first byte, however slowly it trickles.
    std::chrono::milliseconds HeadDeadline{5000};
    // A connection that starts no request for this long is closed.
    std::chrono::milliseconds IdleTimeout{5000};
    // Threads that answer page, script and download requests.
    std::size_t Workers = 6;
    // Requests of one client address answered at once; its others wait their turn.
    std::size_t PerClientInService = 3;
};

class TConnectionGate {
public:
    // Stream: called on the gate's thread with a request for the event stream; it takes the connection.
    // Request: called on a worker; true when the connection stays open for the next request, with
    // Unread set to what the worker read past its request.
    struct THandlers {
        std::function<void(TConnection)> Stream;
        std::function<bool(TConnection&)> Request;
    };

    // Binds and listens; raises EWebServerError.
    TConnectionGate(TGateOptions options, THandlers handlers);
    ~TConnectionGate();
    TConnectionGate(const TConnectionGate&) = delete;
    TConnectionGate& operator=(const TConnectionGate&) = delete;

    void Start();
    // Ends the gate's thread and its workers; connections waiting for them are closed. Requests
    // being answered end when their handlers return.
    void Stop();

    int Port() const { return BoundPort; }
    std::atomic<std::size_t>& OpenCount() { return Open; }
    // Sends a short complete answer and closes the connection gently after it.
    void Refuse(TConnection connection, int status, const std::string& extraHeaders, const std::string& text);

private:
    struct TReading {
        TConnection Connection;
        std::chrono::steady_clock::time_point Deadline;
        bool Started = false;  // a byte of the request has come
        bool Draining = false; // answered; reading what is left before closing
        std::size_t HeadLength = 0;
    };

    void Bind();
    void Loop();
    // False when accepting must pause: the process is out of descriptors.
    bool AcceptAll(std::vector<TReading>& reading);
    // False when the connection is finished with (closed, handed on or refused).
    bool ReadMore(TReading& entry);
    bool HeadArrived(TReading& entry);
    void Dispatch(TConnection connection);
    void Work();
    void Wake() const;

    TGateOptions Options;
    THandlers Handlers;
    std::atomic<std::size_t> Open{0};
    int Listener = -1;
    int WakeFd = -1;
    int BoundPort = 0;
    std::atomic<bool> Stopping{false};
    std::thread Thread;
    std::vector<std::thread> Workers;

    std::mutex Lock;
    std::condition_variable Ready;
    std::deque<TConnection> Queue;
    std::map<std::string, std::size_t> InService;
    // Connections that workers hand back for their next request, and refused ones to drain.
    std::vector<TConnection> Returned;
    std::vector<TConnection> Refused;
};
