// Accepting, reading request heads against a deadline, and handing whole requests on.
#include "web/ConnectionGate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A refused connection is read from this long so that the client sees the answer, not a reset.
constexpr std::chrono::milliseconds DrainTime{1000};
// Beyond the limit a few more are told that the server is full; past these they are simply closed.
constexpr std::size_t RefusalRoom = 64;

// Supplies the text for the status line that Refuse builds. A code without a case of its own still
// gets a word, "Error".
const char* Reason(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// The port is left out, so all connections from one address get the same text; Work counts
// requests in service by it. A family other than the two below gives an empty string.
std::string PeerAddress(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        // Copied into a variable of its own type, since reading it through a cast pointer would
        // break the language's aliasing rules.
        sockaddr_in v4{};
        std::memcpy(&v4, &address, sizeof v4);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &address, sizeof v6);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return text;
}

// The size check must come first: with a text shorter than the ending the subtraction would wrap
// round and substr would throw. For "/live/events" and "/events" the comparison starts at 12 - 7 =
// 5.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

TOpenSocket& TOpenSocket::operator=(TOpenSocket&& other) noexcept {
    // Without this check an object assigned to itself would close its own socket.
    if (this != &other) {
        Close();
        // The source is left with -1, on which Close does nothing, so a descriptor is closed and
        // counted off once however often its owner changes.
        Fd = std::exchange(other.Fd, -1);
        Open = other.Open;
    }
    return *this;
}

void TOpenSocket::Close() {
    if (Fd < 0)
        return;
    ::close(Fd);
    Fd = -1;
    if (Open != nullptr)
        --*Open;
}

TConnectionGate::TConnectionGate(TGateOptions options, THandlers handlers)
    : Options(std::move(options)), Handlers(std::move(handlers)) {
    WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (WakeFd < 0)
        throw EWebServerError(std::string("Cannot share: ") + std::strerror(errno));
    // The destructor does not run when a constructor throws, so the wake descriptor has to be
    // closed here. Bind closes its own listener before it throws.
    try {
        Bind();
    } catch (...) {
        ::close(WakeFd);
        throw;
    }
}

// The threads must have ended before the descriptors are closed: the loop still polls them, and a
// closed number may soon belong to another file.
TConnectionGate::~TConnectionGate() {
    Stop();
    if (Listener >= 0)
        ::close(Listener);
    ::close(WakeFd);
}

// Either leaves a listening socket and its port number behind, or throws with no listener open.
// Only the first address found is tried.
void TConnectionGate::Bind() {
    const std::string where =
        "Cannot share on " + Options.BindAddress + " port " + std::to_string(Options.Port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric only: a host name is turned down instead of being looked up, which could block.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(Options.BindAddress.c_str(), std::to_string(Options.Port).c_str(), &hints, &found) !=
            0 ||
        found == nullptr)
        throw EWebServerError(where + ": not an IPv4 or IPv6 address");
    // Frees the list on every way out, the throws below included.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    Listener = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Listener < 0)
        throw EWebServerError(where + ": " + std::strerror(errno));
    // Only a quick restart's reuse of the port; no sharing it with another program (SO_REUSEPORT).
    const int yes = 1;
    const int no = 0;
    ::setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // "::" takes IPv4 clients as well, whatever the system's default.
    if (found->ai_family == AF_INET6)
        ::setsockopt(Listener, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    if (::bind(Listener, found->ai_addr, found->ai_addrlen) != 0 ||
        ::listen(Listener, Options.Backlog) != 0) {
        // Kept before close, which may overwrite errno and so spoil the message.
        const int error = errno;
        ::close(Listener);
        Listener = -1;
        throw EWebServerError(
            where + ": " +
            (error == EADDRNOTAVAIL ? "not an address of this computer" : std::strerror(error)));
    }
    // Port 0 lets the system choose, so the real number is asked for after binding. It comes in
    // network byte order, and from the structure that fits the family.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(Listener, reinterpret_cast<sockaddr*>(&bound), &length);
    BoundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

// To be called once: assigning to a thread that is still running would end the program. Stopping
// is never set back either, so a stopped gate cannot be started again.
void TConnectionGate::Start() {
    for (std::size_t i = 0; i < Options.Workers; ++i)
        Workers.emplace_back([this] { Work(); });
    Thread = std::thread([this] { Loop(); });
}

// Can be called again, as the destructor does: the thread is then no longer joinable and the lists
// are empty. Lock must not be held during the joins, because the threads take it on their way out.
// Clearing the lists last closes whatever the threads left in them.
void TConnectionGate::Stop() {
    {
        // Set under the lock: a worker between its check of the flag and its wait would miss the
        // notification and never end.
        const std::lock_guard guard(Lock);
        Stopping = true;
    }
    Wake();
    Ready.notify_all();
    if (Thread.joinable())
        Thread.join();
    for (std::thread& worker : Workers)
        worker.join();
    Workers.clear();
    const std::lock_guard guard(Lock);
    Queue.clear();
    Returned.clear();
    Refused.clear();
}

// Makes the poll in Loop return. The eventfd adds the writes up, so several wakes may be seen as
// one; that is why Loop takes over the whole lists each time.
void TConnectionGate::Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(WakeFd, &one, sizeof one);
}

// Runs on whichever thread calls it and takes Lock itself, so the caller must not hold it. After
// the answer only the sending side is shut down; the connection then goes through Refused to Loop,
// which reads it out and closes it.
void TConnectionGate::Refuse(TConnection connection, int status, const std::string& extraHeaders,
                             const std::string& text) {
    const std::string body = text + "\n";
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nCache-Control: no-store\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
    const int fd = connection.Socket.Get();
    // A short answer fits the socket's empty buffer: it never waits.
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    // The loop is ending and would not drain it, so the connection is closed on return.
    if (Stopping)
        return;
    {
        const std::lock_guard guard(Lock);
        Refused.push_back(std::move(connection));
    }
    Wake();
}

// Each round polls, reads, applies the deadlines, takes in what other threads handed over and
// accepts last. The list of connections being read belongs to this thread alone and needs no lock;
// those still in it are closed when the loop ends.
void TConnectionGate::Loop() {
    std::vector<TReading> reading;
    std::vector<pollfd> polled;
    auto listenPausedUntil = Clock::now();
    while (!Stopping) {
        polled.clear();
        polled.push_back({WakeFd, POLLIN, 0});
        const bool listening = Clock::now() >= listenPausedUntil;
        // Poll ignores a negative descriptor, so a pause keeps this slot in place: 0 is the wake
        // descriptor, 1 the listener, and entry i of the reading list is at i + 2.
        polled.push_back({listening ? Listener : -1, POLLIN, 0});
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const TReading& entry : reading) {
            polled.push_back({entry.Connection.Socket.Get(), POLLIN, 0});
            next = std::min(next, entry.Deadline);
        }
        // The cast cuts off fractions, so 1 ms is added below: a deadline 0.4 ms away gives 0 + 1
        // = 1, where a wait of 0 would spin until it had passed.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        if (::poll(polled.data(), polled.size(), static_cast<int>(std::clamp<long>(wait, 0, 1000)) + 1) < 0 &&
            errno != EINTR)
            break;
        const auto now = Clock::now();
        // Finished entries are only marked during the pass; removing them at once would shift the
        // others away from their poll slots.
        std::vector<bool> done(reading.size(), false);
        for (std::size_t i = 0; i < reading.size(); ++i) {
            TReading& entry = reading[i];
            if (polled[i + 2].revents != 0)
                done[i] = !ReadMore(entry);
            // Checked after reading, because a first byte has just moved the deadline: a request
            // that begins as the idle time runs out still gets its full time.
            if (!done[i] && now >= entry.Deadline) {
                // A head still trickling in when its time is up is answered; an idle connection just closed.
                if (entry.Started && !entry.Draining)
                    Refuse(std::move(entry.Connection), 408, "", "The request took too long to arrive.");
                done[i] = true;
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < reading.size(); ++i)
            if (!done[i])
                reading[kept++] = std::move(reading[i]);
        reading.resize(kept);

        if (polled[0].revents != 0) {
            std::uint64_t count = 0;
            // The counter is emptied before the lists are taken. The other way round, a connection
            // added in between would have its signal swallowed and would lie there until the next
            // wake.
            [[maybe_unused]] const ssize_t got = ::read(WakeFd, &count, sizeof count);
            std::vector<TConnection> returned;
            std::vector<TConnection> refused;
            {
                const std::lock_guard guard(Lock);
                returned.swap(Returned);
                refused.swap(Refused);
            }
            // Marked as draining, so its bytes are thrown away and it gets no second answer.
            // Arriving bytes do not extend its deadline.
            for (TConnection& connection : refused)
                reading.push_back({std::move(connection), now + DrainTime, true, true, 0});
            for (TConnection& connection : returned) {
                TReading entry{std::move(connection), now + Options.IdleTimeout, false, false, 0};
                // A request that came pipelined behind the last one is looked at now: no bytes may come.
                if (!entry.Connection.Unread.empty()) {
                    entry.Started = true;
                    entry.Deadline = now + Options.HeadDeadline;
                    if (HeadArrived(entry))
                        continue;
                }
                reading.push_back(std::move(entry));
            }
        }
        if (polled[1].revents != 0 && !AcceptAll(reading))
            listenPausedUntil = now + std::chrono::milliseconds(100);
    }
}

bool TConnectionGate::AcceptAll(std::vector<TReading>& reading) {
    // Bounded so that a rush of new clients cannot keep the loop from those it is already reading;
    // poll reports the listener again for the rest.
    for (int round = 0; round < 256; ++round) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(Listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            // Out of descriptors: pause accepting for a moment instead of spinning on the listener.
            return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
        // Answers go out at once instead of waiting for the client's delayed acknowledgement.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        TConnection connection{TOpenSocket(fd, Open), PeerAddress(address), {}, {}};
        // Open already counts this connection. With the default limit of 900, the 901st to the
        // 964th are answered 503, and from the 965th on they are closed by leaving the scope.
        if (Open > Options.MaxConnections + RefusalRoom)
            continue;
        if (Open > Options.MaxConnections) {
            Refuse(std::move(connection), 503, "Retry-After: 5\r\n",
                   "Too many connections; the page tries again by itself.");
            continue;
        }
        reading.push_back({std::move(connection), Clock::now() + Options.IdleTimeout, false, false, 0});
    }
    return true;
}

// Reads at most one buffer a round, so a busy sender does not hold up the others; poll reports
// what remains. An end of stream drops the connection, even in the middle of a head.
bool TConnectionGate::ReadMore(TReading& entry) {
    char buffer[4096];
    ssize_t got = 0;
    do {
        got = ::recv(entry.Connection.Socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0)
        return false;
    if (entry.Draining)
        return true;
    // Set at the first byte only. Later bytes leave the deadline alone, or a slow sender could put
    // it off for ever.
    if (!entry.Started) {
        entry.Started = true;
        entry.Deadline = Clock::now() + Options.HeadDeadline;
    }
    entry.Connection.Unread.append(buffer, static_cast<std::size_t>(got));
    return !HeadArrived(entry);
}

// True means the entry is finished with, whether handed on or refused, and its connection has been
// moved away; false means more bytes are needed.
bool TConnectionGate::HeadArrived(TReading& entry) {
    TConnection& connection = entry.Connection;
    if (entry.HeadLength == 0) {
        const std::size_t length = RequestHeadLength(connection.Unread);
        // A length of 0 counts as a head not yet whole. By default 16384 bytes without an end
        // still wait for more, while 16385 are refused.
        if (length == 0 && connection.Unread.size() <= Options.MaxRequestBytes)
            return false;
        if (length == 0 || length > Options.MaxRequestBytes) {
            Refuse(std::move(connection), 431, "", "The request is too large.");
            return true;
        }
        std::optional<TRequestHead> head =
            ParseRequestHead(std::string_view(connection.Unread).substr(0, length));
        if (!head) {
            Refuse(std::move(connection), 400, "", "The request could not be read.");
            return true;
        }
        if (head->Method != "GET") {
            Refuse(std::move(connection), 405, "Allow: GET\r\n", "This page is read-only.");
            return true;
        }
        // The limit on the length also keeps the sum of head and body below from overflowing.
        if (head->Encoded || head->ContentLength > Options.MaxRequestBytes) {
            Refuse(std::move(connection), head->Encoded ? 400 : 413, "",
                   "A request for the page carries no body.");
            return true;
        }
        connection.Head = std::move(*head);
        // No longer 0, so later calls skip the parsing and its checks and only wait for the rest
        // of the body.
        entry.HeadLength = length;
    }
    // A GET's body means nothing here; it is dropped so that it is never read as the next request.
    if (connection.Unread.size() < entry.HeadLength + connection.Head.ContentLength)
        return false;
    // Only the body is cut out; the head stays at the front of Unread. With a head of 200 bytes, a
    // body of 10 and 260 read, 250 remain: the head and 50 bytes of what follows.
    connection.Unread.erase(entry.HeadLength, connection.Head.ContentLength);
    // Stream runs on the loop's own thread, so a handler that blocks would stop all reading and
    // accepting.
    if (EndsWith(TargetPath(connection.Head.Target), "/events"))
        Handlers.Stream(std::move(connection));
    else
        Dispatch(std::move(connection));
    return true;
}

// Waking one worker is enough: the choice in Work rests on shared state, so another would decide
// the same.
void TConnectionGate::Dispatch(TConnection connection) {
    {
        const std::lock_guard guard(Lock);
        Queue.push_back(std::move(connection));
    }
    Ready.notify_one();
}

void TConnectionGate::Work() {
    for (;;) {
        TConnection connection;
        {
            std::unique_lock guard(Lock);
            auto next = Queue.end();
            Ready.wait(guard, [&] {
                // Takes the oldest request whose client is below its limit and passes over the
                // others. With a limit of 3, three of A in service and A, A, B waiting, B is
                // served next. The iterator stays valid because Lock is held from here until the
                // erase.
                next = std::find_if(Queue.begin(), Queue.end(), [&](const TConnection& waiting) {
                    const auto served = InService.find(waiting.Client);
                    return served == InService.end() || served->second < Options.PerClientInService;
                });
                return Stopping || next != Queue.end();
            });
            if (Stopping)
                return;
            connection = std::move(*next);
            Queue.erase(next);
            ++InService[connection.Client];
        }
        // Called without Lock, so that the workers answer side by side. The handler must leave
        // Client as it was, since the count is looked up by it afterwards.
        const bool keep = Handlers.Request(connection);
        {
            const std::lock_guard guard(Lock);
            const auto served = InService.find(connection.Client);
            // Entries at zero are removed, or the map would grow with every address ever served.
            if (--served->second == 0)
                InService.erase(served);
            // A connection not handed back is closed when this turn of the loop ends.
            if (keep && !Stopping)
                Returned.push_back(std::move(connection));
        }
        // The client's next request may now be served.
        Ready.notify_all();
        if (keep)
            Wake();
    }
}
