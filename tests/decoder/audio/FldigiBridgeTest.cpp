// The fldigi bridge against a small fake XML-RPC server: the call it makes, the answers it understands,
// the characters it relays, and fldigi missing.
#include "decoder/audio/FldigiBridge.h"
#include "tests/decoder/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Stands in for fldigi with a small HTTP server on the loopback address that hands out prepared
// XML-RPC answers. Its thread serves one connection at a time: it reads the call up to the closing
// tag, sends the next answer and hangs up. The count of finished calls both selects the answer and
// lets a test decide when the relay stops; it is atomic, and the first request is behind a mutex,
// because the test's thread reads them while the server runs. The relay tests put a real
// CharacterServer behind the client.
std::string Response(const std::string& value) {
    const std::string body = "<?xml version=\"1.0\"?>\n<methodResponse><params><param><value>" + value +
                             "</value></param></params></methodResponse>\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Answers each connection with the next of the given responses (the last one again when they run
// out) and keeps the requests it got.
class FakeFldigi {
public:
    explicit FakeFldigi(std::vector<std::string> responses) : Responses(std::move(responses)) {
        Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The port was left at 0, so the system picks a free one and getsockname reads it back;
        // parallel test runs do not collide.
        if (bind(Listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(Listener, 8) != 0 ||
            getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        PortNumber = ntohs(address.sin_port);
        // Started only once the socket listens. A client may connect before accept runs, as the
        // system queues the connection.
        Server = std::thread([this] { Serve(); });
    }
    ~FakeFldigi() {
        // The order matters: the flag is set first, shutdown then wakes a blocked accept, and the
        // descriptor is closed only after the join, so the thread cannot use a number that was
        // closed under it.
        Stopping = true;
        shutdown(Listener, SHUT_RDWR);
        Server.join();
        close(Listener);
    }
    FakeFldigi(const FakeFldigi&) = delete;
    FakeFldigi& operator=(const FakeFldigi&) = delete;

    int Port() const { return PortNumber; }
    std::size_t Calls() const { return CallCount; }
    std::string FirstRequest() {
        const std::lock_guard lock(Mutex);
        return First;
    }

private:
    void Serve() {
        while (!Stopping) {
            const int client = accept(Listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            // The call is small: read until its XML ends.
            while (request.find("</methodCall>") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            {
                const std::lock_guard lock(Mutex);
                if (First.empty())
                    First = request;
            }
            // With five answers the sixth call takes index min(5, 4) = 4, the last one again. The
            // list must not be empty, or size() - 1 would wrap around.
            const std::string& answer = Responses[std::min(CallCount.load(), Responses.size() - 1)];
            // Without the flag, a client that has already hung up would raise SIGPIPE and end the
            // test program.
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
            // Counted after the answer is out, so Calls() >= 5 means that the fifth answer has
            // been sent.
            ++CallCount;
        }
    }

    std::vector<std::string> Responses;
    int Listener = -1;
    int PortNumber = 0;
    std::atomic<bool> Stopping{false};
    std::atomic<std::size_t> CallCount{0};
    std::mutex Mutex;
    std::string First;
    std::thread Server;
};

TEST(FldigiBridgeTest, CallsRxGetDataAndDecodesTheAnswer) {
    FakeFldigi fldigi({Response("<base64>LzFBMjNGRi8g</base64>")}); // "/1A23FF/ "
    FldigiClient client("127.0.0.1", fldigi.Port());
    EXPECT_EQ(client.FetchNewCharacters(), "/1A23FF/ ");
    const std::string request = fldigi.FirstRequest();
    EXPECT_EQ(request.rfind("POST /RPC2 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("<methodName>rx.get_data</methodName>"), std::string::npos) << request;
}

TEST(FldigiBridgeTest, UnderstandsEveryFormOfTheValue) {
    struct Case {
        std::string Value;
        std::string Text;
    };
    // The rows cover base64, a string with named and numeric entities (&#47; is the slash), a bare
    // value, which XML-RPC treats as a string, and both ways to write an empty one.
    for (const Case& c : std::vector<Case>{{"<base64>LzEyLDMuNC8=</base64>", "/12,3.4/"},
                                           {"<string>/4BR&amp;&lt;&#47;</string>", "/4BR&</"},
                                           {"/12/", "/12/"},
                                           {"<string></string>", ""},
                                           {"<base64/>", ""}})
        EXPECT_EQ(XmlRpcResponseValue("<methodResponse><params><param><value>" + c.Value +
                                      "</value></param></params></methodResponse>"),
                  c.Text)
            << c.Value;
    for (const std::string bad :
         {"<methodResponse><fault><value><struct><member><name>faultString</name><value><string>no such "
          "method</string></value></member></struct></value></fault></methodResponse>",
          "<html>not fldigi</html>",
          "<methodResponse><params><param><value><i4>3</i4></value></param></params>"
          "</methodResponse>",
          "<methodResponse><params><param><value><base64>@@</base64></value></param></params></"
          "methodResponse>"})
        EXPECT_THROW(XmlRpcResponseValue(bad), std::runtime_error) << bad;
}

TEST(FldigiBridgeTest, RelaysNewCharactersToTheSocket) {
    FakeFldigi fldigi({Response("<base64>LzFB</base64>"), Response("<string></string>"),
                       Response("<string>MjM=</string>"), Response("<base64>RkYv</base64>"),
                       Response("<string></string>")});
    TemporaryFolder folder;
    CharacterServer server(folder.File("decoder.sock"));
    // Connected before the relay starts, so the listener is there for the first characters.
    SocketClient listener(folder.File("decoder.sock"));
    ASSERT_TRUE(listener.Connected());
    FldigiClient client("127.0.0.1", fldigi.Port());
    RelayOptions options;
    options.Interval = std::chrono::milliseconds(5);
    options.MessagesTo = nullptr;
    options.Stop = [&] { return fldigi.Calls() >= 5; };
    // The answers bring 3 + 0 + 4 + 3 + 0 = 10 characters. "MjM=" is marked as a string, so it is
    // relayed as it stands although it would also pass for base64.
    EXPECT_EQ(RelayFldigi(client, server, options), 10u);
    EXPECT_EQ(listener.ReadUntil("FF/"), "/1AMjM=FF/");
}

TEST(FldigiBridgeTest, SaysOnceThatFldigiIsMissingAndKeepsTrying) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        FakeFldigi probe({Response("")});
        port = probe.Port();
    }
    TemporaryFolder folder;
    CharacterServer server(folder.File("decoder.sock"));
    FldigiClient client("127.0.0.1", port);
    // A single fetch throws when nobody answers; the relay below has to catch the same failure and
    // go on.
    EXPECT_THROW(client.FetchNewCharacters(), std::runtime_error);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* messages = open_memstream(&text, &size);
    RelayOptions options;
    options.Interval = std::chrono::milliseconds(2);
    options.MessagesTo = messages;
    int polls = 0;
    // False for the first five questions and true at the sixth, so the relay goes through several
    // failed attempts before it ends.
    options.Stop = [&] { return ++polls > 5; };
    EXPECT_EQ(RelayFldigi(client, server, options), 0u);
    // The stream sets text and size for good only when it is closed, so both are read after this;
    // the buffer is then the caller's to free.
    std::fclose(messages);
    const std::string said(text, size);
    std::free(text);
    EXPECT_NE(said.find("fldigi does not answer on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said; // one line only
    EXPECT_GE(polls, 5);
}

} // namespace
