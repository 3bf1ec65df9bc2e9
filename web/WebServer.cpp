// The shared page's server: connection limits, the token, the routes and the flight stream.
#include "web/WebServer.h"

#include "sounding/Export.h"
#include "sounding/FlightSounding.h"
#include "web/DiagramLines.h"
#include "web/PageAssets.h"
#include "web/SocketStream.h"
#include "web/Token.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* TextType = "text/plain; charset=utf-8";

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name for Content-Disposition: characters that could break the header become '_'.
std::string SafeFileName(std::string name) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\' ||
            static_cast<unsigned char>(c) >= 0x7f)
            c = '_';
    return name.empty() ? std::string("flight") : name;
}

void Plain(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", TextType);
}

} // namespace

class TWebServer::TImpl {
public:
    TImpl(TWebServer& owner, const TWebServerOptions& options)
        : Owner(owner), Options(options), Token(NewShareToken()), Http(*this) {}

    // The library's server with our own connection handling: a limit on connections, the
    // stream limits, and a registry of sockets so that stopping can close every one at once.
    class THttp final : public httplib::Server {
    public:
        explicit THttp(TImpl& impl) : Impl(impl) {}

    private:
        bool process_and_close_socket(socket_t sock) override;
        TImpl& Impl;
    };

    void Configure();
    void Listen(const std::string& address, int port);
    void StopServing();
    void Report(const std::string& message);

    httplib::Server::HandlerResponse Route(const httplib::Request& req, httplib::Response& res);
    void ServeEvents(httplib::Response& res);
    void ServeDownload(TFlightSlot slot, bool csv, httplib::Response& res);

    bool Admit(int socket);
    void Release(int socket);
    static void RefuseBusy(int socket);

    TWebServer& Owner;
    TWebServerOptions Options;
    std::string Token;
    std::string ChartScript;
    std::string Diagram;
    THttp Http;
    int BoundPort = 0;
    std::thread Listener;
    std::atomic<bool> Stopping{false};
    std::atomic<bool> ListenerEnded{false};
    std::atomic<std::size_t> Viewers{0};

    std::mutex ConnectionsLock;
    std::set<int> Connections;

    std::mutex ReportedLock;
    std::set<std::string> Reported;
};

bool TWebServer::TImpl::THttp::process_and_close_socket(socket_t sock) {
    if (Impl.Admit(sock)) {
        TSocketStream stream(
            sock, {Impl.Options.MaxRequestBytes, Impl.Options.ReadTimeout, Impl.Options.StallTimeout});
        for (std::size_t left = keep_alive_max_count_; left > 0 && !Impl.Stopping; --left) {
            if (!stream.WaitForRequest(std::chrono::seconds(keep_alive_timeout_sec_)) || Impl.Stopping)
                break;
            stream.StartRequest();
            bool closed = false;
            if (!process_request(stream, left == 1, closed, nullptr) || closed)
                break;
        }
        Impl.Release(sock);
    } else {
        RefuseBusy(sock);
    }
    ::close(sock);
    return true;
}

bool TWebServer::TImpl::Admit(int socket) {
    const std::lock_guard guard(ConnectionsLock);
    if (Stopping || Connections.size() >= Options.MaxConnections)
        return false;
    Connections.insert(socket);
    return true;
}

void TWebServer::TImpl::Release(int socket) {
    // Unregistered before it is closed, so that stopping never shuts down a reused descriptor.
    const std::lock_guard guard(ConnectionsLock);
    Connections.erase(socket);
    ::shutdown(socket, SHUT_RDWR);
}

void TWebServer::TImpl::RefuseBusy(int socket) {
    static constexpr char Busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                                   "Content-Length: 22\r\nRetry-After: 5\r\nConnection: close\r\n\r\n"
                                   "Too many connections.\n";
    [[maybe_unused]] const ssize_t sent = ::send(socket, Busy, sizeof Busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(socket, SHUT_WR);
    // Reading what the client sent lets it see the answer instead of a reset.
    char scratch[1024];
    while (WaitForSocket(socket, POLLIN, std::chrono::milliseconds(100)) &&
           ::recv(socket, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
}

void TWebServer::TImpl::Configure() {
    Http.new_task_queue = [this] { return new httplib::ThreadPool(Options.MaxConnections + 4); };
    // The library's default shares the port with any other program that asks (SO_REUSEPORT), which
    // would hand some of the class's connections to it; only a quick restart's reuse is wanted.
    Http.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    Http.set_keep_alive_max_count(100);
    Http.set_keep_alive_timeout(2);
    Http.set_payload_max_length(Options.MaxRequestBytes);
    Http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header(
            "Content-Security-Policy",
            "default-src 'self'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'");
        return Route(req, res);
    });
    Http.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string message = "Unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
            Report("The shared page failed: " + message);
            Plain(res, 500, "The program could not answer this request.");
        });
}

httplib::Server::HandlerResponse TWebServer::TImpl::Route(const httplib::Request& req,
                                                          httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    if (req.method != "GET") {
        res.set_header("Allow", "GET");
        Plain(res, 405, "This page is read-only.");
        return R::Handled;
    }
    // "/<token>" then the resource; anything else, including no token, is forbidden.
    const std::string& path = req.path;
    const std::size_t tokenEnd = path.find('/', 1);
    const std::string_view given =
        path.size() > 1 ? std::string_view(path).substr(1, tokenEnd == std::string::npos ? std::string::npos
                                                                                         : tokenEnd - 1)
                        : std::string_view();
    if (path.empty() || path[0] != '/' || !TokensEqual(given, Token)) {
        Plain(res, 403, "This address needs the full link shown by the program.");
        return R::Handled;
    }
    if (tokenEnd == std::string::npos) {
        res.set_redirect("/" + Token + "/", 301);
        return R::Handled;
    }
    const std::string resource = path.substr(tokenEnd + 1);
    if (resource.empty() || resource == "index.html") {
        const TPageAsset* page = FindPageAsset("index.html");
        res.set_content(page->Body.data(), page->Body.size(), page->ContentType.data());
    } else if (resource == "events") {
        ServeEvents(res);
    } else if (resource == "chart.min.js" && !ChartScript.empty()) {
        res.set_content(ChartScript, "text/javascript; charset=utf-8");
    } else if (resource == "diagram.json") {
        res.set_content(Diagram, "application/json");
    } else if (resource == "live/data.txt" || resource == "saved/data.txt") {
        ServeDownload(resource[0] == 'l' ? TFlightSlot::Live : TFlightSlot::Saved, false, res);
    } else if (resource == "live/flight.csv" || resource == "saved/flight.csv") {
        ServeDownload(resource[0] == 'l' ? TFlightSlot::Live : TFlightSlot::Saved, true, res);
    } else if (const TPageAsset* asset = FindPageAsset(resource); asset != nullptr) {
        res.set_content(asset->Body.data(), asset->Body.size(), asset->ContentType.data());
    } else {
        Plain(res, 404, "No such page.");
    }
    return R::Handled;
}

void TWebServer::TImpl::ServeEvents(httplib::Response& res) {
    if (Viewers.fetch_add(1) >= Options.MaxViewers) {
        --Viewers;
        res.set_header("Retry-After", "10");
        Plain(res, 503, "Too many viewers; try again later.");
        return;
    }
    auto cursor = std::make_shared<TFlightFeed::TCursor>();
    auto first = std::make_shared<bool>(true);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor, first](std::size_t, httplib::DataSink& sink) {
            std::string text;
            if (*first) {
                // Reconnect soon after a dropped connection; the new stream starts from scratch.
                text = "retry: 2000\n\n";
                *first = false;
            }
            text += Owner.Feed.NextEvents(*cursor, Options.StreamKeepAlive, Stopping);
            if (Stopping)
                return false;
            if (text.empty())
                text = ": still here\n\n";
            return sink.write(text.data(), text.size());
        },
        [this](bool) { --Viewers; });
}

void TWebServer::TImpl::ServeDownload(TFlightSlot slot, bool csv, httplib::Response& res) {
    const std::string file = Owner.Feed.DataFile(slot);
    if (file.empty()) {
        Plain(res, 404, "There is no flight file to download.");
        return;
    }
    std::string name = BaseName(file);
    if (csv) {
        // Built from the file, so the server thread shares nothing with the capture.
        const TLoadedSounding loaded = LoadSoundingFile(file);
        if (loaded.File.Outcome != TLoadOutcome::Loaded)
            throw std::runtime_error(file + ": " + LoadOutcomeMessage(loaded.File.Outcome));
        std::ostringstream text;
        WriteSoundingCsv(text, loaded.Sounding);
        const std::size_t dot = name.find_last_of('.');
        name = name.substr(0, dot) + ".csv";
        res.set_content(text.str(), "text/csv; charset=utf-8");
    } else {
        res.set_content(ReadWholeFile(file), TextType);
    }
    res.set_header("Content-Disposition", "attachment; filename=\"" + SafeFileName(name) + "\"");
}

void TWebServer::TImpl::Listen(const std::string& address, int port) {
    errno = 0;
    if (port == 0) {
        BoundPort = Http.bind_to_any_port(address);
    } else {
        BoundPort = Http.bind_to_port(address, port) ? port : -1;
    }
    if (BoundPort <= 0) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "not an address of this computer";
        throw EWebServerError("Cannot share on " + address + " port " + std::to_string(port) + ": " + reason);
    }
    Listener = std::thread([this] {
        if (!Http.listen_after_bind() && !Stopping)
            Report("The shared page stopped accepting connections.");
        ListenerEnded = true;
    });
    // The library's stop() does nothing until its loop has begun, and a stop in that moment would leave
    // the loop accepting for ever: started means listening.
    while (!Http.is_running() && !ListenerEnded)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void TWebServer::TImpl::StopServing() {
    Stopping = true;
    Owner.Feed.WakeAll();
    {
        const std::lock_guard guard(ConnectionsLock);
        for (const int socket : Connections)
            ::shutdown(socket, SHUT_RDWR);
    }
    Http.stop();
    if (Listener.joinable())
        Listener.join();
}

void TWebServer::TImpl::Report(const std::string& message) {
    {
        const std::lock_guard guard(ReportedLock);
        if (!Reported.insert(message).second)
            return;
    }
    if (Owner.OnError)
        Owner.OnError(message);
}

TWebServer::TWebServer(TFlightFeed& feed) : Feed(feed) {}

TWebServer::~TWebServer() {
    Stop();
}

void TWebServer::Start(const TWebServerOptions& options) {
    Stop();
    std::unique_ptr<TImpl> impl;
    try {
        impl = std::make_unique<TImpl>(*this, options);
    } catch (const std::system_error& error) {
        throw EWebServerError(error.what());
    }
    if (!options.ChartScriptPath.empty()) {
        try {
            impl->ChartScript = ReadWholeFile(options.ChartScriptPath);
        } catch (const std::exception& error) {
            // The page still shows the latest row and summary without its charts.
            impl->Report(std::string("The shared page has no charts: ") + error.what());
        }
    }
    impl->Diagram = DiagramLinesJson();
    impl->Configure();
    impl->Listen(options.BindAddress, options.Port);
    Impl = std::move(impl);
}

void TWebServer::Stop() {
    if (!Impl)
        return;
    Impl->StopServing();
    Impl.reset();
}

bool TWebServer::Running() const {
    return Impl != nullptr;
}

int TWebServer::Port() const {
    return Impl ? Impl->BoundPort : 0;
}

const std::string& TWebServer::Token() const {
    static const std::string none;
    return Impl ? Impl->Token : none;
}

std::string TWebServer::PagePath() const {
    return "/" + Token() + "/";
}

std::size_t TWebServer::Viewers() const {
    return Impl ? Impl->Viewers.load() : 0;
}
