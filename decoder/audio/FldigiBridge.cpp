// The fldigi bridge: one short HTTP connection per call, as fldigi's own XML-RPC clients do.
#include "decoder/audio/FldigiBridge.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Polls fldigi for newly decoded text and passes it on to a character server. Each fetch resolves
// the host, sends a fixed XML-RPC request, reads until the peer closes, checks the HTTP status and
// then unwraps the value from the XML. Failures at any of these steps surface as
// std::runtime_error, which the relay loop catches, reports once and answers by trying again at
// the next interval. Nothing is kept between fetches but the host and port; the loop alone
// remembers whether fldigi was last seen answering.
constexpr int TimeoutSeconds = 2;
constexpr std::size_t MaxResponseBytes = 1 << 20;

const std::string Call = "<?xml version=\"1.0\"?>\n<methodCall><methodName>rx.get_data</methodName>"
                         "<params></params></methodCall>\n";

// Sole owner of a descriptor: copying is deleted because two owners would close the same number
// twice, the second time perhaps hitting an unrelated file. A negative descriptor, from a failed
// socket call, is held but not closed.
class Socket {
public:
    explicit Socket(int fd) : Fd(fd) {}
    ~Socket() {
        if (Fd >= 0)
            close(Fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return Fd; }

private:
    int Fd;
};

struct FreeAddresses {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// Tries the resolved addresses in order, IPv4 or IPv6, and returns the first socket that connects.
// A failed attempt's socket closes at the end of its loop pass; if none connects, the exception
// carries the last connect error.
std::unique_ptr<Socket> Connect(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0)
        throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(resolved));
    const std::unique_ptr<addrinfo, FreeAddresses> addresses(found);
    std::string reason = "no address";
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        auto socket =
            std::make_unique<Socket>(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (socket->Get() < 0)
            continue;
        // The timeouts must be set before connect: on Linux the send timeout also bounds the
        // connection attempt, so an unresponsive host cannot hold the relay for the system's much
        // longer default.
        const timeval timeout{TimeoutSeconds, 0};
        setsockopt(socket->Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        setsockopt(socket->Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        if (connect(socket->Get(), a->ai_addr, a->ai_addrlen) == 0)
            return socket;
        // Read errno here, before the socket's destructor calls close, which may overwrite it.
        reason = std::strerror(errno);
    }
    throw std::runtime_error(reason);
}

void SendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // send may accept only part of the data, so the loop resumes at `done`. MSG_NOSIGNAL turns
        // a connection closed by the peer into an error return; otherwise SIGPIPE would by default
        // end the process.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("sending failed: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

// Takes the peer's close as the end of the answer, so it depends on the request asking for
// "Connection: close". A receive timeout makes recv return a negative value and ends in an
// exception, discarding what had arrived.
std::string ReceiveAll(int fd) {
    std::string data;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::string("no answer: ") + std::strerror(errno));
        if (n == 0)
            return data;
        data.append(buffer.data(), static_cast<std::size_t>(n));
        if (data.size() > MaxResponseBytes)
            throw std::runtime_error("the answer is too long");
    }
}

// Text between the first `open` at or after `from` and the next `close`. A missing `open` gives an
// empty string, but an `open` without its `close` throws.
std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t from = 0) {
    const std::size_t start = text.find(open, from);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos)
        throw std::runtime_error("malformed XML-RPC response: no " + close);
    return text.substr(start + open.size(), end - start - open.size());
}

std::string DecodeBase64(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=' || c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        else
            throw std::runtime_error("malformed XML-RPC response: bad base64");
        // Each character adds six bits, and a byte is taken from the top once eight are waiting.
        // "SGk=" gives 18, 6, 36: after 12 bits 'H' leaves and 4 remain, after 10 'i' leaves and
        // the last 2 are dropped as padding. Older bits shifted out of the unsigned value no
        // longer matter.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFFu);
        }
    }
    return out;
}

// A single pass, so resolved text is not resolved again: "&amp;lt;" becomes "&lt;", not "<".
std::string ResolveEntities(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string::npos)
            throw std::runtime_error("malformed XML-RPC response: bad entity");
        const std::string name = text.substr(i + 1, end - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            // "&#65;" and "&#x41;" both give 'A'. Codes outside 1 to 127 are dropped without an
            // error.
            const long code = std::strtol(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            if (code > 0 && code < 128)
                out += static_cast<char>(code); // the sonde's characters are all ASCII
        } else
            throw std::runtime_error("malformed XML-RPC response: unknown entity &" + name + ";");
        i = end;
    }
    return out;
}

} // namespace

std::string XmlRpcResponseValue(const std::string& body) {
    // Faults come first because a fault response carries a <value> too, which would otherwise pass
    // for received text.
    if (body.find("<fault>") != std::string::npos)
        throw std::runtime_error("fldigi reports a fault: " +
                                 ResolveEntities(Between(body, "<string>", "</string>")));
    if (body.find("<methodResponse>") == std::string::npos)
        throw std::runtime_error("not an XML-RPC response");
    const std::size_t value = body.find("<value>");
    if (value == std::string::npos)
        throw std::runtime_error("malformed XML-RPC response: no value");
    const std::string inner = Between(body, "<value>", "</value>", value);
    if (inner.find("<base64>") != std::string::npos)
        return DecodeBase64(Between(inner, "<base64>", "</base64>"));
    if (inner.find("<string>") != std::string::npos)
        return ResolveEntities(Between(inner, "<string>", "</string>"));
    if (inner.find("<string/>") != std::string::npos || inner.find("<base64/>") != std::string::npos)
        return {};
    // A literal '<' in text arrives escaped, so one left here belongs to another type's tag, such
    // as <int>.
    if (inner.find('<') != std::string::npos)
        throw std::runtime_error("the XML-RPC response holds no text");
    return ResolveEntities(inner);
}

FldigiClient::FldigiClient(std::string host, int port) : Host(std::move(host)), Port(port) {}

std::string FldigiClient::Address() const {
    return Host + ":" + std::to_string(Port);
}

std::string FldigiClient::FetchNewCharacters() {
    const std::unique_ptr<Socket> socket = Connect(Host, Port);
    SendAll(socket->Get(), "POST /RPC2 HTTP/1.1\r\nHost: " + Address() +
                               "\r\nUser-Agent: caldrine-cw\r\nContent-Type: text/xml\r\nContent-Length: " +
                               std::to_string(Call.size()) + "\r\nConnection: close\r\n\r\n" + Call);
    const std::string response = ReceiveAll(socket->Get());
    const std::size_t headerEnd = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.", 0) != 0 || headerEnd == std::string::npos)
        throw std::runtime_error("not an HTTP answer");
    // "HTTP/1.1 " takes nine characters, so the status code starts at index 9.
    const std::string statusCode = response.substr(9, 3);
    if (statusCode != "200")
        throw std::runtime_error("HTTP status " + response.substr(9, response.find("\r\n") - 9));
    return XmlRpcResponseValue(response.substr(headerEnd + 4));
}

std::size_t RelayFldigi(FldigiClient& client, CharacterServer& server, const RelayOptions& options) {
    using Clock = std::chrono::steady_clock;
    std::size_t sent = 0;
    bool answering = false;
    bool told = false;
    auto due = Clock::now();
    while (!options.Stop()) {
        try {
            const std::string characters = client.FetchNewCharacters();
            if (!answering && options.MessagesTo != nullptr)
                std::fprintf(options.MessagesTo, "caldrine-cw: fldigi answers on %s\n",
                             client.Address().c_str());
            answering = true;
            told = false;
            // An empty answer is a normal poll with nothing new. The count grows only after Send
            // has returned.
            if (!characters.empty()) {
                server.Send(characters);
                sent += characters.size();
                if (options.Echo && options.EchoTo != nullptr) {
                    std::fwrite(characters.data(), 1, characters.size(), options.EchoTo);
                    std::fflush(options.EchoTo);
                }
            }
        } catch (const std::runtime_error& error) {
            if (!told && options.MessagesTo != nullptr)
                std::fprintf(options.MessagesTo,
                             "caldrine-cw: fldigi does not answer on %s (%s); trying again every second\n",
                             client.Address().c_str(), error.what());
            answering = false;
            told = true;
        }
        if (options.MessagesTo != nullptr)
            std::fflush(options.MessagesTo);
        due += options.Interval;
        // The wait is spent serving the server's clients. Rounding up matters: with 0.4 ms left,
        // truncation would pass 0 instead of 1. Stop is checked again after every Service call.
        for (auto now = Clock::now(); now < due && !options.Stop(); now = Clock::now())
            server.Service(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
        // With a 1000 ms interval, a poll taking 1500 ms keeps the schedule and the next starts at
        // once; one taking 2500 ms passes the 2000 ms limit, so the schedule restarts from now.
        if (Clock::now() > due + options.Interval)
            due = Clock::now(); // after a stall, poll again at once rather than in a burst
    }
    return sent;
}
