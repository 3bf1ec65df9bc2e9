// The shared page's server: connection limits, the token, the routes and the flight stream.
#include "web/WebServer.h"

#include "sounding/Export.h"
#include "sounding/FlightSounding.h"
#include "web/ConnectionGate.h"
#include "web/DiagramLines.h"
#include "web/PageAssets.h"
#include "web/ReferenceLines.h"
#include "web/SocketStream.h"
#include "web/Token.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Serves the shared page over HTTP, with the token as the first part of the path. A connection
// gate accepts the sockets and passes them on in two ways: ordinary requests go through the HTTP
// library to Route, while event streams get a thread of their own that copies news from the feed
// to the viewer. Start builds a fresh TImpl with a new token, and Stop ends its sockets and
// threads before destroying it. Stopping and the set of registered sockets are what let a stop
// reach threads that are blocked.
constexpr const char* TextType = "text/plain; charset=utf-8";

// Throws when the file cannot be opened; an empty file gives an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "/data/a.txt" gives "a.txt", a bare name comes back unchanged, and a path ending in a slash
// gives an empty name.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file name for Content-Disposition: characters that could break the header become '_'.
std::string SafeFileName(std::string name) {
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. The casts keep bytes
    // from 0x80 up from counting as negative where char is signed.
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

// Holds all that belongs to one run of the server, so a restart begins with a new token, no
// viewers and no remembered errors.
class TWebServer::TImpl {
public:
    TImpl(TWebServer& owner, TWebServerOptions options)
        : Owner(owner), Options(std::move(options)), Token(NewShareToken()) {}

    // The library reads each request and writes its answer; the connections are the gate's.
    class THttp final : public httplib::Server {
    public:
        // Opens the library's protected request handling to TImpl. The library never listens
        // itself here; it is given a stream over a socket that the gate accepted. The false leaves
        // it to the request whether the connection closes.
        bool Answer(httplib::Stream& stream, bool& closed) {
            return process_request(stream, false, closed, nullptr);
        }
    };

    void Configure();
    void Listen();
    void StopServing();
    void Report(const std::string& message);

    httplib::Server::HandlerResponse Route(const httplib::Request& req, httplib::Response& res);
    void ServeDownload(TFlightSlot slot, bool csv, httplib::Response& res);
    bool ServeRequest(TConnection& connection);
    void ServeStream(TConnection connection);
    void StreamEvents(TConnection connection);

    // Sockets being answered, so that stopping can end every one at once; false when stopping.
    bool Register(int socket);
    void Unregister(int socket);

    // Done is shared between the thread and this entry, so the flag stays in place when the vector
    // moves its entries.
    struct TStreamThread {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };

    TWebServer& Owner;
    TWebServerOptions Options;
    std::string Token;
    // This and Diagram are filled before Listen and not changed afterwards, so request threads
    // read them without a lock.
    std::string ChartScript;
    std::string Diagram;
    THttp Http;
    std::unique_ptr<TConnectionGate> Gate;
    std::vector<TStreamThread> Streams;
    std::atomic<bool> Stopping{false};
    // Places taken by streams, counted before the thread starts and given back when it ends.
    std::atomic<std::size_t> Viewers{0};

    std::mutex ConnectionsLock;
    std::set<int> Connections;

    std::mutex ReportedLock;
    std::set<std::string> Reported;
};

// Stopping is tested under the same lock that StopServing takes after setting it. A socket is
// therefore either in the set in time to be shut down or turned away here; testing outside the
// lock would let one slip between.
bool TWebServer::TImpl::Register(int socket) {
    const std::lock_guard guard(ConnectionsLock);
    if (Stopping)
        return false;
    Connections.insert(socket);
    return true;
}

void TWebServer::TImpl::Unregister(int socket) {
    // Unregistered before it is closed, so that stopping never shuts down a reused descriptor.
    const std::lock_guard guard(ConnectionsLock);
    Connections.erase(socket);
}

// True means the request was answered and the library did not ask to close, so the connection can
// carry another one.
bool TWebServer::TImpl::ServeRequest(TConnection& connection) {
    const int socket = connection.Socket.Get();
    if (!Register(socket))
        return false;
    TSocketStream stream(socket, {Options.MaxRequestBytes, Options.ReadTimeout, Options.StallTimeout},
                         std::move(connection.Unread));
    bool closed = false;
    const bool answered = Http.Answer(stream, closed);
    // A client may send its next request early. Bytes already read beyond this one go back to the
    // connection, or the start of that request would be lost.
    connection.Unread = stream.TakeUnread();
    Unregister(socket);
    return answered && !closed;
}

void TWebServer::TImpl::ServeStream(TConnection connection) {
    const std::string_view path = TargetPath(connection.Head.Target);
    // Takes for granted that the path ends in "/events". For "/abc/events", 11 characters less 7
    // and 1 leaves 3, which gives "abc". The view points into the connection's own target, so it
    // must not be used after the connection is moved.
    const std::string_view given = path.substr(1, path.size() - std::string_view("/events").size() - 1);
    if (!TokensEqual(given, Token)) {
        // The page tells a viewer whose sharing was restarted to open the new address.
        Gate->Refuse(std::move(connection), 403, "",
                     "This address needs the full link shown by the program.");
        return;
    }
    // The place is taken first and given back if there was none, so two viewers arriving together
    // cannot both get the last one. With a limit of 5 the fifth sees 4 and stays; the sixth sees 5
    // and is refused.
    if (Viewers.fetch_add(1) >= Options.MaxViewers) {
        --Viewers;
        Gate->Refuse(std::move(connection), 503, "Retry-After: 10\r\n",
                     "Too many viewers; the page tries again by itself.");
        return;
    }
    // Joins the threads that have ended, so the list does not grow with each reconnect. Done is
    // the last thing a thread sets, so the join hardly waits.
    std::erase_if(Streams, [](TStreamThread& stream) {
        if (!*stream.Done)
            return false;
        stream.Thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    Streams.push_back({std::thread([this, done, owned = std::move(connection)]() mutable {
                           StreamEvents(std::move(owned));
                           --Viewers;
                           *done = true;
                       }),
                       done});
}

// Runs on the stream's own thread until the client is gone or stalls, or the server stops.
void TWebServer::TImpl::StreamEvents(TConnection connection) {
    const int socket = connection.Socket.Get();
    if (!Register(socket))
        return;
    // Sent whole and ended by closing, for HTTP/1.0 and 1.1 alike: no chunks for a stream.
    bool open = SendAll(socket,
                        connection.Head.Version +
                            " 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n"
                            // Reconnect soon after a dropped connection; the new stream starts from scratch.
                            "retry: 2000\n\n" +
                            ClockEvent(),
                        Options.StallTimeout);
    // A new cursor has sent nothing, so the first calls bring the flight as it stands, in
    // portions, and later ones just the news.
    TFlightFeed::TCursor cursor;
    while (open && !Stopping) {
        std::string text = Owner.Feed.NextEvents(cursor, Options.StreamKeepAlive, Stopping);
        // NextEvents also returns an empty text when stopping; without this test that would be
        // taken for a quiet spell and a clock event sent.
        if (Stopping)
            break;
        // The server's clock with each quiet spell lets a page tell how old the last frame is.
        if (text.empty())
            text = ClockEvent();
        open = SendAll(socket, text, Options.StallTimeout);
    }
    Unregister(socket);
}

void TWebServer::TImpl::Configure() {
    Http.set_payload_max_length(Options.MaxRequestBytes);
    // Runs ahead of the library's own routing, and Route always reports the request as handled.
    // The headers are set first so that refusals and missing pages carry them too.
    Http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header(
            "Content-Security-Policy",
            "default-src 'self'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'");
        return Route(req, res);
    });
    // Gives the details to the program through Report, while the viewer gets a general text
    // without file paths.
    Http.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string message = "Unknown error";
            try {
                std::rethrow_exception(std::move(error));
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
    // Only GET comes this far: the connection gate answers every other method.
    // "/<token>" then the resource; anything else, including no token, is forbidden.
    const std::string& path = req.path;
    // For "/abc/app.js" the second slash is at 4, so the token is "abc" and the resource "app.js".
    // The size test below keeps substr within an empty path.
    const std::size_t tokenEnd = path.find('/', 1);
    const std::string_view given =
        path.size() > 1 ? std::string_view(path).substr(1, tokenEnd == std::string::npos ? std::string::npos
                                                                                         : tokenEnd - 1)
                        : std::string_view();
    if (path.empty() || path[0] != '/' || !TokensEqual(given, Token)) {
        Plain(res, 403, "This address needs the full link shown by the program.");
        return R::Handled;
    }
    // Without the closing slash the page's relative links would lose the token. This comes after
    // the token check, so the redirect never tells the token to someone who did not send it.
    if (tokenEnd == std::string::npos) {
        res.set_redirect("/" + Token + "/", 301);
        return R::Handled;
    }
    const std::string resource = path.substr(tokenEnd + 1);
    if (resource.empty() || resource == "index.html") {
        // The result is used without a test, so index.html must stay among the built-in assets.
        // The content type is passed as a C string and must therefore end in a null character, as
        // a literal does.
        const TPageAsset* page = FindPageAsset("index.html");
        res.set_content(page->Body.data(), page->Body.size(), page->ContentType.data());
    } else if (resource == "chart.min.js" && !ChartScript.empty()) {
        res.set_content(ChartScript, "text/javascript; charset=utf-8");
    } else if (resource == "diagram.json") {
        res.set_content(Diagram, "application/json");
    } else if (resource == "live/reference.json" || resource == "saved/reference.json") {
        // The first letter is enough to tell the slots apart, as the condition has let just these
        // two names through.
        res.set_content(ReferenceLinesJson(
                            Owner.Feed.DataFile(resource[0] == 'l' ? TFlightSlot::Live : TFlightSlot::Saved)),
                        "application/json");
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

void TWebServer::TImpl::ServeDownload(TFlightSlot slot, bool csv, httplib::Response& res) {
    // The file comes from the feed and never from the request, so a viewer can choose the slot but
    // not a path.
    const std::string file = Owner.Feed.DataFile(slot);
    if (file.empty()) {
        Plain(res, 404, "There is no flight file to download.");
        return;
    }
    std::string name = BaseName(file);
    if (csv) {
        // Built from the file, so the server thread shares nothing with the capture.
        const TLoadedSounding loaded = LoadSoundingFile(file);
        // Ends in the exception handler, which answers 500 and reports the file and the reason to
        // the program.
        if (loaded.File.Outcome != TLoadOutcome::Loaded)
            throw std::runtime_error(file + ": " + LoadOutcomeMessage(loaded.File.Outcome));
        std::ostringstream text;
        WriteSoundingCsv(text, loaded.Sounding);
        // "a.b.txt" becomes "a.b.csv". Without a dot the position is npos, so the whole name is
        // kept and ".csv" added.
        const std::size_t dot = name.find_last_of('.');
        name = name.substr(0, dot) + ".csv";
        res.set_content(text.str(), "text/csv; charset=utf-8");
    } else {
        res.set_content(ReadWholeFile(file), TextType);
    }
    res.set_header("Content-Disposition", "attachment; filename=\"" + SafeFileName(name) + "\"");
}

void TWebServer::TImpl::Listen() {
    TGateOptions gate;
    gate.BindAddress = Options.BindAddress;
    gate.Port = Options.Port;
    gate.MaxConnections = Options.MaxConnections;
    gate.MaxRequestBytes = Options.MaxRequestBytes;
    gate.HeadDeadline = Options.HeadDeadline;
    gate.IdleTimeout = Options.IdleTimeout;
    gate.PerClientInService = Options.PerClientInService;
    // The handlers hold this, so the gate must be stopped before TImpl is destroyed.
    Gate = std::make_unique<TConnectionGate>(
        gate,
        TConnectionGate::THandlers{[this](TConnection connection) { ServeStream(std::move(connection)); },
                                   [this](TConnection& connection) { return ServeRequest(connection); }});
    Gate->Start();
}

// The order matters. The flag is set first, so that threads woken next see it; WakeAll then
// reaches streams waiting for news, and the shutdowns reach those blocked on a socket. The gate
// stops before the streams are joined because its handler adds to the list.
void TWebServer::TImpl::StopServing() {
    Stopping = true;
    Owner.Feed.WakeAll();
    {
        const std::lock_guard guard(ConnectionsLock);
        for (const int socket : Connections)
            ::shutdown(socket, SHUT_RDWR);
    }
    if (Gate)
        Gate->Stop();
    for (TStreamThread& stream : Streams)
        stream.Thread.join();
    Streams.clear();
}

// Passes on each distinct message once per run, so a page that keeps asking does not flood the
// program. OnError may be called from a server thread, and after the lock is released, so a slow
// handler does not hold up other reports.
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

// Joins the server's threads while the feed reference and OnError are still there. The feed has to
// outlive this object.
TWebServer::~TWebServer() {
    Stop();
}

// Stops a running server first, so links given out earlier end here. If a later step throws, the
// server is left stopped.
void TWebServer::Start(const TWebServerOptions& options) {
    Stop();
    std::unique_ptr<TImpl> impl;
    try {
        impl = std::make_unique<TImpl>(*this, options);
    } catch (const std::system_error& error) {
        throw EWebServerError(error.what());
    }
    if (!options.ChartScriptPath.empty()) {
        // A missing script is reported but does not keep the server from starting.
        try {
            impl->ChartScript = ReadWholeFile(options.ChartScriptPath);
        } catch (const std::exception& error) {
            // The page still shows the latest row and summary without its charts.
            impl->Report(std::string("The shared page has no charts: ") + error.what());
        }
    }
    impl->Diagram = DiagramLinesJson();
    // All that a request reads must be ready before Listen, since requests can arrive as soon as
    // the gate starts.
    impl->Configure();
    impl->Listen();
    // Set only once listening has succeeded, so Running is not true after a failed start. Handlers
    // that run before this use TImpl directly and do not need it.
    Impl = std::move(impl);
}

// Does nothing when already stopped, so Start and the destructor can call it freely.
void TWebServer::Stop() {
    if (!Impl)
        return;
    Impl->StopServing();
    Impl.reset();
}

bool TWebServer::Running() const {
    return Impl != nullptr;
}

// 0 while stopped.
int TWebServer::Port() const {
    return Impl ? Impl->Gate->Port() : 0;
}

// The reference is to the running server's own string and ends with the next Stop or Start; copy
// it to keep it. While stopped it refers to a lasting empty string.
const std::string& TWebServer::Token() const {
    static const std::string none;
    return Impl ? Impl->Token : none;
}

// A token "abc" gives "/abc/". While stopped the token is empty, so ask Running first.
std::string TWebServer::PagePath() const {
    return "/" + Token() + "/";
}

// A momentary count: it may include a viewer about to be refused, and a dropped one until its
// stream notices.
std::size_t TWebServer::Viewers() const {
    return Impl ? Impl->Viewers.load() : 0;
}
