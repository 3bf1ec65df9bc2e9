// The shared page's server on a loopback port: the token, read-only methods, paths that try to
// leave the page, oversized requests, many clients, a client that never reads, and stopping.
#include "web/WebServer.h"
#include "datafile/DataFile.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A connected loopback socket, closed with the object.
class TSocket {
public:
    // Connects at once but does not throw on failure: the result stays in Connected, which a test
    // has to check itself. On loopback the kernel completes the connection from the listening
    // queue, so success does not mean that the server has accepted it yet.
    explicit TSocket(int port, bool ipv6 = false) : Fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0)) {
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(static_cast<std::uint16_t>(port));
            address.sin6_addr = in6addr_loopback;
            Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
    }
    ~TSocket() { ::close(Fd); }
    // A copy would close the same descriptor twice. Without copy or move the tests keep sockets in
    // vectors through unique_ptr.
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    // The server may already have refused the request and closed. MSG_NOSIGNAL turns the resulting
    // SIGPIPE, which would end the whole test program, into an error that is ignored here, since
    // the tests judge by the answer.
    void Send(const std::string& text) const {
        [[maybe_unused]] const ssize_t sent = ::send(Fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // What arrives until the peer closes, nothing came for quiet, enough bytes came, or the time is up.
    std::string Receive(std::chrono::milliseconds quiet = 2000ms, std::size_t enough = SIZE_MAX,
                        std::chrono::milliseconds time = 5000ms) const {
        std::string text;
        char buffer[4096];
        pollfd entry{Fd, POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + time;
        // The quiet time starts anew with each poll, while the end is fixed. A poll begun just
        // before the end may still wait its full quiet time, so the defaults allow about 5 s + 2 s
        // = 7 s at worst.
        while (text.size() < enough && std::chrono::steady_clock::now() < end &&
               ::poll(&entry, 1, static_cast<int>(quiet.count())) > 0) {
            const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result an error such as a reset. Both end
            // the reading and keep what came before.
            if (got <= 0)
                break;
            // The wanted size is a threshold, not a cap: a caller asking for 1 byte may get up to
            // 4096 from the first read.
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    // True when the peer closed (or reset) the connection within the time.
    bool ClosedWithin(std::chrono::milliseconds time) const {
        const auto end = std::chrono::steady_clock::now() + time;
        char buffer[4096];
        // Bytes still waiting are read and thrown away, because the close shows only after them.
        // The short poll of 50 ms lets the loop look at the deadline again.
        while (std::chrono::steady_clock::now() < end) {
            pollfd entry{Fd, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) {
                const ssize_t got = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got <= 0)
                    return true;
            }
        }
        return false;
    }

    // Open to the tests because one of them shrinks the receive buffer of its socket.
    int Fd;
    bool Connected = false;
};

// Gives 0 for anything that does not start like an answer, the empty text of a silently closed
// connection included. The prefix has 9 characters, so "HTTP/1.1 404 Not Found" yields the three
// digits at position 9, 404.
int Status(const std::string& response) {
    if (response.rfind("HTTP/1.1 ", 0) != 0 && response.rfind("HTTP/1.0 ", 0) != 0)
        return 0;
    return std::stoi(response.substr(9, 3));
}

// The statuses of the answers in a text of several, in order.
std::vector<int> Statuses(const std::string& text) {
    std::vector<int> found;
    // Each place where "HTTP/1." occurs counts as the start of an answer, so this suits only texts
    // whose bodies do not contain it.
    for (std::size_t at = text.find("HTTP/1."); at != std::string::npos; at = text.find("HTTP/1.", at + 1))
        found.push_back(Status(text.substr(at)));
    return found;
}

class WebServerTest : public ::testing::Test {
protected:
    // Only fills in the options and starts nothing, so that a test can still change limits or the
    // address before it calls Start().
    void SetUp() override {
        // Port 0 lets the system choose a free port, which the tests then ask for with
        // Server.Port(). Test programs running side by side do not collide.
        Options.Port = 0;
        Options.BindAddress = "127.0.0.1";
        Options.StreamKeepAlive = 100ms;
        Options.ChartScriptPath = CALDRINE_CHART_SCRIPT;
        // Errors can be reported from the server's own threads while the test runs, hence the lock
        // around the list.
        Server.OnError = [this](const std::string& message) {
            const std::lock_guard guard(ErrorsLock);
            Errors.push_back(message);
        };
    }

    // The token changes with every start, so it is read again here. A test that restarts the
    // server must come through this method, or Page() would go on building paths with the old
    // token.
    void Start() {
        Server.Start(Options);
        Token = Server.Token();
    }

    // Uses a new connection for each request and closes it on return. If the request leaves the
    // connection open, the answer is complete only after two seconds of silence.
    std::string Raw(const std::string& request, std::size_t enough = SIZE_MAX) const {
        TSocket socket(Server.Port());
        socket.Send(request);
        return socket.Receive(2000ms, enough);
    }
    // The status of a request whose answer may be an endless stream.
    int StatusOf(const std::string& target) const {
        // "HTTP/1.1 200" is 12 bytes, just what Status() needs. Reading stops there because an
        // event stream would not end by itself, and closing the socket then gives up the viewer's
        // place.
        return Status(Raw("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 12));
    }
    // "Connection: close" makes the server end the connection after its answer, so reading stops
    // at the close instead of waiting out the quiet time.
    std::string Get(const std::string& target) const {
        return Raw("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }
    std::string Page(const std::string& resource) const { return "/" + Token + "/" + resource; }

    // The condition is tested once more after the deadline, and at least twice when it holds at
    // once, so it must have no side effects.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds time = 5000ms) const {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        return done();
    }

    // Declared before the server that is built on it, so it exists first and is destroyed after
    // it.
    TFlightFeed Feed;
    TWebServer Server{Feed};
    TWebServerOptions Options;
    std::string Token;
    std::mutex ErrorsLock;
    std::vector<std::string> Errors;
};

TEST_F(WebServerTest, TokenIsRandomAndRequiredEverywhere) {
    Start();
    const std::string first = Token;
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);

    struct TCase {
        std::string Target;
        int Status;
    };
    // The token is judged before the rest of the path: with the right one an unknown name is a
    // 404, without it even a nonexistent path is a 403. A token one character short or long fails
    // too. A parent step in front of the right token is not resolved first, or those rows would
    // reach the page.
    const std::vector<TCase> cases = {
        {Page(""), 200},
        {Page("index.html"), 200},
        {Page("app.js"), 200},
        {Page("style.css"), 200},
        {Page("chart.min.js"), 200},
        {Page("diagram.json"), 200},
        {"/" + Token, 301},
        {"/", 403},
        {"/index.html", 403},
        {"/app.js", 403},
        {"/" + Token.substr(0, 31) + "/", 403},
        {"/" + Token + "0/", 403},
        {"/" + std::string(32, '0') + "/", 403},
        // Attempts to leave the page's few files.
        {Page("../../../../etc/passwd"), 404},
        {Page("%2e%2e/%2e%2e/%2e%2e/etc/passwd"), 404},
        {Page("%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"), 404},
        {"/" + Token + "//etc/passwd", 404},
        {Page("/etc/passwd"), 404},
        {Page("app.js%00.html"), 404},
        {Page("app.js/"), 404},
        {"/etc/passwd", 403},
        {"/../" + Token + "/", 403},
        {"/%2e%2e/" + Token + "/", 403},
        {Page("live/data.txt"), 404},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Status(Get(c.Target)), c.Status) << c.Target;

    const std::string page = Get(Page(""));
    EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
    EXPECT_NE(page.find("Cache-Control: no-store"), std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
    EXPECT_EQ(page.find("/etc/"), std::string::npos);
    EXPECT_NE(Get(Page("chart.min.js")).find("Chart.js v"), std::string::npos);

    // Sharing again chooses another token; the old one no longer opens the page.
    Server.Stop();
    // Start() stores the new token, so the old one has to be saved in first beforehand.
    Start();
    EXPECT_NE(Token, first);
    EXPECT_EQ(Status(Get("/" + first + "/")), 403);
}

TEST_F(WebServerTest, OnlyGetIsAnswered) {
    Start();
    for (const std::string method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "HEAD", "TRACE"}) {
        // Both the page and a path without a token must give 405, so the method is judged before
        // the token. HEAD is refused like the others.
        for (const std::string& target : {Page(""), std::string("/")}) {
            const std::string response =
                Raw(method + " " + target +
                    " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            EXPECT_EQ(Status(response), 405) << method << " " << target;
            EXPECT_NE(response.find("Allow: GET"), std::string::npos) << method;
        }
    }
    EXPECT_EQ(Status(Raw("POST " + Page("") +
                         " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello")),
              405);
}

TEST_F(WebServerTest, OversizedRequestsAreRefusedAndTheServerGoesOn) {
    // The limit is 8192 bytes. The path below has 20000, the filler headers at least 2000 * 34 =
    // 68000, and the single header 50000, so each exceeds it clearly.
    Options.MaxRequestBytes = 8 * 1024;
    Start();
    // A long path, many headers, one huge header, and a body bigger than allowed.
    EXPECT_NE(Status(Get(Page(std::string(20000, 'a')))), 200);
    // The blank line that ends the head is added only when the request is sent.
    std::string headers = "GET " + Page("") + " HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 2000; ++i)
        headers += "X-Filler-" + std::to_string(i) + ": " + std::string(20, 'b') + "\r\n";
    EXPECT_NE(Status(Raw(headers + "\r\n")), 200);
    EXPECT_NE(Status(Raw("GET " + Page("") + " HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(50000, 'c') +
                         "\r\n\r\n")),
              200);
    // Only two bytes of the announced hundred million follow, so it is the length given in the
    // head that is tested. The checks ask for "not 200" because a connection closed without an
    // answer, which Status() reports as 0, is a refusal as well.
    EXPECT_NE(Status(Raw("POST " + Page("") + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nxx")),
              200);
    EXPECT_NE(Status(Raw("GET " + Page("") + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nxx")),
              200);
    // An ordinary request must still succeed after all the refusals.
    EXPECT_EQ(Status(Get(Page(""))), 200);
}

TEST_F(WebServerTest, ViewersAndConnectionsAreLimited) {
    // Ten connections more than viewers, so that with every stream taken there is still room for
    // ordinary requests.
    Options.MaxViewers = 60;
    Options.MaxConnections = 70;
    Start();
    std::vector<std::unique_ptr<TSocket>> viewers;
    for (int i = 0; i < 60; ++i) {
        viewers.push_back(std::make_unique<TSocket>(Server.Port()));
        viewers.back()->Send("GET " + Page("events") + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // Waiting for the first byte makes sure that this stream has been answered before the next
        // one is opened.
        ASSERT_NE(viewers.back()->Receive(2000ms, 1).size(), 0u) << "viewer " << i;
    }
    // The count changes on the server's side, not in step with this thread, so it is waited for
    // rather than read once.
    EXPECT_TRUE(WaitFor([&] { return Server.Viewers() == 60; }));
    EXPECT_EQ(StatusOf(Page("events")), 503);
    // The page itself still loads for the 61st.
    EXPECT_EQ(Status(Get(Page(""))), 200);

    // Connections beyond the limit are answered at once and closed.
    std::vector<std::unique_ptr<TSocket>> idle;
    // 60 streams and these 10 silent connections fill the limit of 70; the request after them is
    // the 71st.
    for (int i = 0; i < 10; ++i)
        idle.push_back(std::make_unique<TSocket>(Server.Port()));
    // A connect succeeds before the server accepts it, so the server gets a moment to count the
    // idle connections.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Status(Get(Page(""))), 503);

    // Pages that close free their places.
    viewers.clear();
    idle.clear();
    // The server has to notice the closed sockets first; only then is there a place for the new
    // stream.
    EXPECT_TRUE(WaitFor([&] { return Server.Viewers() == 0; }));
    EXPECT_EQ(StatusOf(Page("events")), 200);
}

// A class of students opening the page at once: the page, its scripts and its stream for every one
// of them, all connecting before the server answers the first.
TEST_F(WebServerTest, WholeClassArrivingAtOnceIsServed) {
    Start();
    Feed.StartFlight(TFlightSlot::Live, R"({"name":"f"})", "");
    // Rows are given as JSON texts, with the index of the first one before them.
    Feed.PublishRows(TFlightSlot::Live, 0, {"[1]", "[2]"}, "");
    constexpr int Students = 60;
    const std::vector<std::string> resources = {"", "app.js", "style.css", "chart.min.js", "events"};
    std::vector<std::unique_ptr<TSocket>> sockets;
    // All 60 * 5 = 300 requests are sent before any answer is read, so no client waits for
    // another.
    for (int student = 0; student < Students; ++student)
        for (const std::string& resource : resources) {
            sockets.push_back(std::make_unique<TSocket>(Server.Port()));
            ASSERT_TRUE(sockets.back()->Connected);
            sockets.back()->Send("GET " + Page(resource) +
                                 " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // The stream is the last of the five resources, so i = 4, 9, 14 and so on are streams.
        // They do not end by themselves and are read up to a threshold of 200 bytes or for two
        // seconds; the others are read to the close.
        const bool stream = i % resources.size() == resources.size() - 1;
        const std::string text = sockets[i]->Receive(2000ms, stream ? 200 : SIZE_MAX, 2000ms);
        EXPECT_EQ(Status(text), 200) << "request " << i << ": " << text.substr(0, 100);
        if (stream) {
            EXPECT_NE(text.find("event: rows"), std::string::npos) << "stream " << i << ": " << text;
        }
    }
    // The sockets are still open in the vector, so every student's stream must still be counted.
    EXPECT_EQ(Server.Viewers(), static_cast<std::size_t>(Students));
}

// Clients that send their heads a byte at a time hold no worker: visitors are served meanwhile, and
// each trickling head is cut off at its deadline however steadily its bytes come.
TEST_F(WebServerTest, TricklingClientsNeitherStarveVisitorsNorStayForEver) {
    Options.HeadDeadline = 1500ms;
    Start();
    std::vector<std::unique_ptr<TSocket>> trickling;
    for (int i = 0; i < 150; ++i)
        trickling.push_back(std::make_unique<TSocket>(Server.Port()));
    // The head deliberately lacks its final blank line and can never be complete. It has 166
    // bytes, which at one every 100 ms take over 16 s, far longer than the deadline of 1.5 s.
    const std::string request =
        "GET " + Page("") + " HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(100, 'z');
    std::atomic<bool> done{false};
    // While this thread runs the checks must be EXPECT, not ASSERT: an early return would destroy
    // a joinable thread and end the program.
    std::thread trickle([&] {
        for (std::size_t at = 0; at < request.size() && !done; ++at) {
            for (const auto& socket : trickling)
                socket->Send(request.substr(at, 1));
            std::this_thread::sleep_for(100ms);
        }
    });
    // Lets every trickling client get a few bytes in before the first visitor comes.
    std::this_thread::sleep_for(300ms);
    // How fast they are served is measured by bench/web/class_load.py.
    for (int visitor = 0; visitor < 5; ++visitor) {
        EXPECT_EQ(Status(Get(Page("app.js"))), 200) << "visitor " << visitor;
        EXPECT_EQ(StatusOf(Page("events")), 200) << "visitor " << visitor;
    }
    // Still trickling when the deadline comes: told so and closed.
    const std::string answer = trickling.front()->Receive(3000ms, 12, 3000ms);
    EXPECT_EQ(Status(answer), 408) << answer;
    for (const auto& socket : trickling)
        EXPECT_TRUE(socket->ClosedWithin(1000ms));
    // Has to be set before the join, which would otherwise wait until the rest of the request has
    // been sent.
    done = true;
    trickle.join();
}

// Small answers on a kept-alive connection go out at once, not after the client's delayed acknowledgement
// (40 ms each): the bound is far above an answer's time and far below the stall's.
TEST_F(WebServerTest, KeptAliveConnectionAnswersWithoutDelay) {
    Start();
    TSocket socket(Server.Port());
    std::vector<std::chrono::steady_clock::duration> times;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        socket.Send("GET " + Page("style.css") + " HTTP/1.1\r\nHost: x\r\n\r\n");
        std::string text;
        // The connection stays open, so no close marks the end of the answer. Reading stops at the
        // first line that begins with a closing brace, at 100000 bytes or after two seconds of
        // silence.
        while (text.find("\n}") == std::string::npos && text.size() < 100000) {
            // Asking for a single byte returns as soon as something arrives; a larger wish would
            // add the quiet time to the measurement.
            const std::string more = socket.Receive(2000ms, 1, 2000ms);
            if (more.empty())
                break;
            text += more;
        }
        ASSERT_EQ(Status(text), 200) << "request " << i;
        times.push_back(std::chrono::steady_clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    // The median, element 7 of 15, is compared, so a few answers slowed by a busy machine do not
    // fail the test.
    EXPECT_LT(times[times.size() / 2], 20ms);
}

TEST_F(WebServerTest, OldClientsAndRequestBodiesAreAnsweredCorrectly) {
    Start();
    Feed.StartFlight(TFlightSlot::Live, R"({"name":"f"})", "");
    // An HTTP/1.0 client gets its stream whole, without chunks, ended by closing.
    TSocket old(Server.Port());
    old.Send("GET " + Page("events") + " HTTP/1.0\r\n\r\n");
    const std::string stream = old.Receive(500ms, SIZE_MAX, 500ms);
    EXPECT_EQ(stream.rfind("HTTP/1.0 200", 0), 0u) << stream;
    EXPECT_EQ(stream.find("chunked"), std::string::npos) << stream;
    // The first event field directly follows the blank line of the head; a chunk size would stand
    // between them if the stream were chunked.
    EXPECT_NE(stream.find("\r\n\r\nretry: 2000\n\nevent: "), std::string::npos) << stream;
    const std::string page = Raw("GET " + Page("style.css") + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(Status(page), 200);

    // A GET's body is read and dropped: the next request on the connection is the next one sent.
    TSocket socket(Server.Port());
    // The body looks like a request itself. If its 25 bytes were not skipped, they would bring an
    // extra answer between the two expected ones.
    const std::string body = "GET /nothing HTTP/1.1\r\n\r\n";
    socket.Send("GET " + Page("style.css") +
                " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
                "GET " + Page("app.js") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Statuses(socket.Receive()), (std::vector<int>{200, 200}));
    // A body of unknown length cannot be skipped: the request is refused and the connection closed.
    EXPECT_EQ(Statuses(Raw("GET " + Page("") + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           "5\r\nhello\r\n0\r\n\r\nGET " + Page("") + " HTTP/1.1\r\n\r\n")),
              std::vector<int>{400});
    // A stream with a stale token is refused, so that the page can say sharing was restarted.
    EXPECT_EQ(StatusOf("/" + std::string(32, '0') + "/events"), 403);
}

TEST_F(WebServerTest, ServesOnIpv6AndOnEveryInterface) {
    Options.BindAddress = "::1";
    // A machine without IPv6 fails already at binding, which skips the test instead of failing it.
    try {
        Start();
    } catch (const EWebServerError& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    TSocket v6(Server.Port(), true);
    ASSERT_TRUE(v6.Connected);
    v6.Send("GET " + Page("") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Status(v6.Receive()), 200);
    // "::" takes IPv4 clients too.
    Server.Stop();
    // The address is read when the server starts, so it is changed between Stop() and Start(),
    // which also fetches the new token for Page().
    Options.BindAddress = "::";
    Start();
    EXPECT_EQ(Status(Get(Page(""))), 200);
    TSocket both(Server.Port(), true);
    both.Send("GET " + Page("") + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Status(both.Receive()), 200);
}

TEST_F(WebServerTest, StalledViewerIsDroppedWhilePublishingGoesOn) {
    Options.StallTimeout = 300ms;
    Start();
    TSocket stalled(Server.Port());
    // A tiny receive buffer fills at once.
    const int small = 1024;
    ::setsockopt(stalled.Fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    stalled.Send("GET " + Page("events") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // Without this wait the loop below could find no viewer yet and end before anything had been
    // published.
    ASSERT_TRUE(WaitFor([&] { return Server.Viewers() == 1; }));

    Feed.StartFlight(TFlightSlot::Live, "{}", "");
    // A row has 2002 bytes, so each round publishes about 100 kB, which soon fills the buffers
    // between the server and a client that does not read.
    const std::string row = "[" + std::string(2000, '1') + "]";
    std::size_t rows = 0;
    // Publishing never waits for the stalled viewer; it is dropped after the stall timeout.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Server.Viewers() > 0 && std::chrono::steady_clock::now() < end) {
        Feed.PublishRows(TFlightSlot::Live, rows, std::vector<std::string>(50, row), "");
        // The next batch must start where the last one ended: 0, 50, 100 and so on.
        rows += 50;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(Server.Viewers(), 0u);
    // Dropping a slow viewer is ordinary operation and not reported as an error.
    EXPECT_TRUE(Errors.empty());
}

TEST_F(WebServerTest, StreamSendsTheFlightAndStoppingClosesEveryConnection) {
    Start();
    Feed.StartFlight(TFlightSlot::Live, R"({"name":"f"})", "");
    Feed.PublishRows(TFlightSlot::Live, 0, {"[1]", "[2]"}, "");
    TSocket viewer(Server.Port());
    viewer.Send("GET " + Page("events") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // The stream stays open, so the limit of 400 ms ends the reading. The rows were published
    // before this viewer came and must reach it all the same.
    std::string text = viewer.Receive(500ms, SIZE_MAX, 400ms);
    EXPECT_NE(text.find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_NE(text.find(R"("rows":[[1],[2]])"), std::string::npos) << text;
    // Only the new row is expected now, with its index 2 as the first.
    Feed.PublishRows(TFlightSlot::Live, 2, {"[3]"}, "");
    text = viewer.Receive(500ms, SIZE_MAX, 400ms);
    EXPECT_NE(text.find(R"("first":2,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("rows":[[3]])"), std::string::npos) << text;

    // With the open stream this makes three kinds of connection for Stop() to close: one
    // streaming, one kept alive between requests, and one whose head is unfinished.
    TSocket idle(Server.Port());
    idle.Send("GET " + Page("style.css") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(Status(idle.Receive(300ms)), 200);
    TSocket half(Server.Port());
    half.Send("GET / HTTP/1.1\r\n");

    const auto start = std::chrono::steady_clock::now();
    Server.Stop();
    // Stopping must not wait for the clients, none of which closes its connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (const TSocket* socket : {&viewer, &idle, &half})
        EXPECT_TRUE(socket->ClosedWithin(1000ms));
}

TEST_F(WebServerTest, DownloadsServeTheFlightsFilesOnly) {
    // The process number keeps test programs running at the same time out of each other's folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("web-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Quotes in the name would end the quoted file name in the answer's header early, so the
    // download is expected to carry underscores instead.
    const std::string file = (folder / "Ulvane \"odd\".txt").string();
    TUlvaneResult config;
    config.SetConfigString("4BR:TPUVNNNF");
    WriteDataFileHeader(file, config, 150);
    const std::string corrupt = (folder / "corrupt.txt").string();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // server reads it.
    std::ofstream(corrupt) << "Ulvane data\r\nnot a configuration\r\n150\r\nheaders\r\n";
    Start();
    Feed.StartFlight(TFlightSlot::Live, "{}", file);
    const std::string data = Get(Page("live/data.txt"));
    EXPECT_EQ(Status(data), 200);
    EXPECT_NE(data.find("\r\n\r\nUlvane data\t"), std::string::npos);
    EXPECT_NE(data.find("Content-Disposition: attachment; filename=\"Ulvane _odd_.txt\""), std::string::npos);
    const std::string csv = Get(Page("live/flight.csv"));
    EXPECT_EQ(Status(csv), 200);
    EXPECT_NE(csv.find("Content-Type: text/csv"), std::string::npos);
    EXPECT_NE(csv.find("filename=\"Ulvane _odd_.csv\""), std::string::npos);
    // No flight has been started in this slot yet, which is a 404; a flight whose file cannot be
    // read is a 500.
    EXPECT_EQ(Status(Get(Page("saved/data.txt"))), 404);

    // A file that fails is a 500 and one report, however often it is asked for.
    Feed.StartFlight(TFlightSlot::Saved, "{}", (folder / "missing.txt").string());
    EXPECT_EQ(Status(Get(Page("saved/data.txt"))), 500);
    EXPECT_EQ(Status(Get(Page("saved/data.txt"))), 500);
    Feed.StartFlight(TFlightSlot::Saved, "{}", corrupt);
    EXPECT_EQ(Status(Get(Page("saved/flight.csv"))), 500);
    {
        const std::lock_guard guard(ErrorsLock);
        // Three requests fail but only two reports come, as the missing file was asked for twice.
        // ASSERT protects the two accesses by index below.
        ASSERT_EQ(Errors.size(), 2u);
        EXPECT_NE(Errors[0].find("missing.txt"), std::string::npos) << Errors[0];
        EXPECT_NE(Errors[1].find("Corrupt file!"), std::string::npos) << Errors[1];
    }
    std::filesystem::remove_all(folder);
}

TEST_F(WebServerTest, ReferenceIsTheFlightsOwnOrElseTheStandardAtmosphere) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("web-reference-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "flight.txt").string();
    Start();
    // The flight's file is only named, never written: the reference is looked for beside it, and
    // none exists yet.
    Feed.StartFlight(TFlightSlot::Live, "{}", file);
    const std::string standard = Get(Page("live/reference.json"));
    EXPECT_EQ(Status(standard), 200);
    EXPECT_NE(standard.find("{\"name\":\"Standard atmosphere (1976)\",\"levels\":[[1013.25,0.0,15.00,null]"),
              std::string::npos)
        << standard;

    // Written after the flight started, so the next request shows that the reference is looked up
    // anew. The station line becomes the name, with its quotes escaped for JSON, and the last
    // value of each level is null because the file has three columns.
    std::ofstream(file + ".reference")
        << "# station: Field \"A\"\npressure,height,temperature\n1000,100,15\n900,1000,8\n";
    const std::string remembered = Get(Page("live/reference.json"));
    EXPECT_NE(
        remembered.find("{\"name\":\"Field \\\"A\\\"\",\"levels\":[[1000.00,100.0,15.00,null],[900.00,"),
        std::string::npos)
        << remembered;
    std::filesystem::remove_all(folder);
}

// Stopping at once after starting once left the listening loop running for ever now and then.
TEST_F(WebServerTest, StopsRightAfterStarting) {
    // The failure depended on timing, so a single round would seldom show it. The token is not
    // needed, hence the direct calls.
    for (int round = 0; round < 50; ++round) {
        Server.Start(Options);
        Server.Stop();
        ASSERT_FALSE(Server.Running());
    }
}

TEST_F(WebServerTest, PortInUseIsAnError) {
    Start();
    TFlightFeed other;
    TWebServer second(other);
    TWebServerOptions options = Options;
    // The copied options ask for port 0, which would always find a free one; the port in use has
    // to be set explicitly.
    options.Port = Server.Port();
    try {
        second.Start(options);
        FAIL() << "started on a port in use";
    } catch (const EWebServerError& error) {
        EXPECT_NE(std::string(error.what()).find(std::to_string(Server.Port())), std::string::npos)
            << error.what();
    }
    // A failed start must leave the server stopped, so the same object can be tried again below.
    EXPECT_FALSE(second.Running());
    // The first two lie in ranges reserved for documentation, so no interface should have them;
    // the third is no address at all, and the fourth carries a port that does not belong there.
    for (const std::string address : {"192.0.2.1", "2001:db8::1", "not-an-address", "127.0.0.1:80"}) {
        options.BindAddress = address;
        EXPECT_THROW(second.Start(options), EWebServerError) << address;
    }
}

} // namespace
