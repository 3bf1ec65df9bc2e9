// The read-only web server of the shared page: its own threads, a token in every address.
#pragma once

#include "web/ConnectionGate.h"
#include "web/FlightFeed.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

struct TWebServerOptions {
    // "0.0.0.0" for every IPv4 interface, "::" for every interface, else one address of this machine
    // (IPv4 or IPv6).
    std::string BindAddress = "0.0.0.0";
    // 0 picks a free port.
    int Port = 8770;
    // Pages following the flight at once, each on a thread of its own; one more gets 503 and retries.
    std::size_t MaxViewers = 100;
    // Open connections of every kind; one more is answered 503 and closed.
    std::size_t MaxConnections = 900;
    // A request's head must be whole this long after its first byte.
    std::chrono::milliseconds HeadDeadline{5000};
    // A connection that starts no request for this long is closed.
    std::chrono::milliseconds IdleTimeout{5000};
    // Page and script requests of one client address answered at once; its others wait.
    std::size_t PerClientInService = 3;
    // Request line and headers together; a longer request is cut off.
    std::size_t MaxRequestBytes = 16 * 1024;
    // A client that takes no data for this long is dropped.
    std::chrono::milliseconds StallTimeout{3000};
    // A worker waits this long for more of a request than the gate read (heads come whole).
    std::chrono::milliseconds ReadTimeout{3000};
    // Comment lines keep idle streams open and find closed pages.
    std::chrono::milliseconds StreamKeepAlive{5000};
    // The charting script, read once at start.
    std::string ChartScriptPath;
};

// Serves the page, its scripts, the flight stream and the downloads of the flights in a feed.
// Start and Stop are called from one thread; the feed may be published to at any time.
class TWebServer {
public:
    explicit TWebServer(TFlightFeed& feed);
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // Chooses a new token, binds and serves in threads of its own. Raises EWebServerError.
    void Start(const TWebServerOptions& options);
    // Closes every connection and waits for the server's threads; the page's streams end.
    void Stop();
    bool Running() const;

    // The port bound (useful with Port 0) and the token of this sharing.
    int Port() const;
    const std::string& Token() const;
    // "/<token>/": the page's path on this server.
    std::string PagePath() const;
    std::size_t Viewers() const;

    // Called from a server thread once per distinct fault while serving (not for a client's own
    // faults such as a dropped connection); the program shows it in its status area.
    std::function<void(const std::string&)> OnError;

private:
    class TImpl;
    TFlightFeed& Feed;
    std::unique_ptr<TImpl> Impl;
};
