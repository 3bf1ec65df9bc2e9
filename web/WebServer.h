// The read-only web server of the shared page: its own threads, a token in every address.
#pragma once

#include "web/FlightFeed.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// The server could not start (address in use, no such address, no random numbers).
class EWebServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TWebServerOptions {
    // "0.0.0.0" for every IPv4 interface, else one address of this machine.
    std::string BindAddress = "0.0.0.0";
    // 0 picks a free port.
    int Port = 8770;
    // Pages following the flight at once; one more gets 503.
    std::size_t MaxViewers = 60;
    // Open connections (a page briefly opens a few); one more is answered 503 and closed.
    std::size_t MaxConnections = 100;
    // Request line and headers together; a longer request is cut off.
    std::size_t MaxRequestBytes = 16 * 1024;
    // A client that takes no data for this long is dropped.
    std::chrono::milliseconds StallTimeout{3000};
    // A client that sends nothing for this long is dropped.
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
